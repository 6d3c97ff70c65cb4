/*
 * Checks four independent string helpers: search masks, clock-style time text, transliteration
 * between Cyrillic and Latin, and the steps that turn one sequence into another. Most tests walk a
 * table of inputs with expected results, so a new rule is usually one more row. Small helpers
 * prepare the input and flatten the outcome into something comparable: time text is parsed from a
 * buffer of exact length, and difference steps are written out as a short string. The mask tests
 * need the English locale of their fixture, while the others run without it. One test shares a
 * mask object between threads, and another compares the difference steps with a brute-force
 * search.
 */
#include <gtest/gtest.h>

#include "TestLocale.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

namespace {

// Pins the user's locale to en_US, as case mapping and collation go by it, and puts it back.
class SearchStringTest : public TEnglishLocaleTest {
 protected:
  void SetUp() override { TEnglishLocaleTest::SetUp(); }
  void TearDown() override { TEnglishLocaleTest::TearDown(); }
};

// ---------------------------------------------------------------------------------------------
// Search masks.

TEST_F(SearchStringTest, DefaultFlagsMatchEveryWordAsItsOwnSubstring) {
  struct Case {
    const char* Mask;
    const char* Text;
    bool Expected;
  };
  // A matched word uses up its characters, so words cannot overlap. In "aba" the mask "ab ab"
  // takes the first two characters and the remaining "a" cannot hold a second "ab", while "ab a"
  // is content with that rest. Order does not matter between words, only inside a quoted phrase.
  const Case Cases[] = {
      {"red car", "The Red Car", true},
      {"red car", "car, red", true},
      {"red car", "red", false},
      {"'red car'", "a red car", true},
      {"'red car'", "car red", false},
      {"\"red car\"", "a RED CAR!", true},
      {"\"red car\"", "car red", false},
      {"rock-n-roll", "Rock'n'roll", true},
      {"rock'n'roll", "ROCK-N-ROLL", true},
      {"", "anything", true},
      {"", "", true},
      {"red", "", false},
      // Each word consumes its own occurrence.
      {"ab ab", "xaby", false},
      {"ab ab", "abab", true},
      {"ab ab", "aba", false},
      {"ab a", "aba", true},
      // Consecutive separators give empty words, which every text satisfies.
      {"red  car", "a red car", true},
      {" red ", "red", true},
      // Diacritics removed on both sides.
      {"cafe", "Caf\xC3\xA9 Noir", true},
      {"caf\xC3\xA9", "CAFE", true},
      {"\xC3\x84rger", "aerger", false},
      // '_' separates words, '&' stands apart, '.' vanishes.
      {"big_red", "red big", true},
      {"my file", "my_file.txt", true},
      {"rock&roll", "Rock & Roll", true},
      {"rock&roll", "Rock and Roll", false},
      {"r.e.m.", "REM live", true},
      // A phrase keeps its inner spaces and is prepared like a word.
      {"'a-b c'", "AB C", true},
      {"'a-b c'", "AB  C", false},
  };
  for (const Case& C : Cases) {
    // Each row gets a fresh object with default flags, so no mask or setting leaks from one row to
    // the next.
    TOXCSearchString S;
    S.SetMask(U16(C.Mask));
    EXPECT_EQ(S.Compare(U16(C.Text)), C.Expected) << "mask '" << C.Mask << "' text '" << C.Text << "'";
  }
}

TEST_F(SearchStringTest, TurningFlagsOffKeepsThatDifference) {
  struct Case {
    bool IgnoreCase;
    bool IgnoreDiacritics;
    bool IgnorePunctuation;
    const char* Mask;
    const char* Text;
    bool Expected;
  };
  // Each group of rows turns off a single flag and leaves the other two on, so a changed result
  // can be put down to that flag. With punctuation kept, "big_red" stays one word: '_' no longer
  // separates, and "red big" does not contain it.
  const Case Cases[] = {
      {false, true, true, "Red", "The Red Car", true},
      {false, true, true, "Red", "the red car", false},
      {false, true, true, "red", "The Red Car", false},
      {true, false, true, "cafe", "caf\xC3\xA9", false},
      {true, false, true, "caf\xC3\xA9", "CAF\xC3\x89", true},
      {true, true, false, "rock-n-roll", "Rock'n'roll", false},
      {true, true, false, "rock-n-roll", "ROCK-N-ROLL", true},
      {true, true, false, "big_red", "red big", false},
      {true, true, false, "big_red", "BIG_RED", true},
      {true, true, false, "rock&roll", "Rock & Roll", false},
  };
  for (const Case& C : Cases) {
    TOXCSearchString S;
    // The flags go in before the mask here. The opposite order, where a stored mask has to be
    // prepared again, has its own test below.
    S.SetIgnoreCase(C.IgnoreCase);
    S.SetIgnoreDiacritics(C.IgnoreDiacritics);
    S.SetIgnorePunctuation(C.IgnorePunctuation);
    S.SetMask(U16(C.Mask));
    EXPECT_EQ(S.Compare(U16(C.Text)), C.Expected) << "mask '" << C.Mask << "' text '" << C.Text << "'";
  }
}

TEST_F(SearchStringTest, CreateWithMaskAndStateAccessors) {
  TOXCSearchString Plain;
  EXPECT_TRUE(Plain.IsEmpty());
  EXPECT_TRUE(Plain.IgnoreCase());
  EXPECT_TRUE(Plain.IgnoreDiacritics());
  EXPECT_TRUE(Plain.IgnorePunctuation());
  EXPECT_EQ(Plain.Separator(), u' ');
  EXPECT_TRUE(Plain.Words().empty());

  TOXCSearchString CaseSensitive(u"Red Car", false);
  EXPECT_FALSE(CaseSensitive.IgnoreCase());
  EXPECT_FALSE(CaseSensitive.IsEmpty());
  EXPECT_EQ(CaseSensitive.Mask(), u"Red Car");
  // With case kept, the words hold the spelling of the mask. When case is ignored they are stored
  // in capitals, as the next object shows.
  EXPECT_EQ(CaseSensitive.Words(), (std::vector<UnicodeString>{u"Red", u"Car"}));
  EXPECT_TRUE(CaseSensitive.Compare(u"Red Car"));
  EXPECT_FALSE(CaseSensitive.Compare(u"red car"));

  TOXCSearchString Words(u"a  b&c", true);
  // Two spaces leave an empty word between A and B, and '&' is cut out as a word of its own
  // although no space surrounds it. The empty word stays in the list but demands nothing of the
  // text.
  EXPECT_EQ(Words.Words(), (std::vector<UnicodeString>{u"A", u"", u"B", u"&", u"C"}));
  // The same object takes one mask after another, so SetMask must replace the old words and not
  // add to them. The quotes are dropped and the space inside them stays, which gives one word.
  Words.SetMask(u"'red car'");
  EXPECT_EQ(Words.Words(), std::vector<UnicodeString>{u"RED CAR"});
  Words.SetMask(u"");
  EXPECT_TRUE(Words.IsEmpty());
  EXPECT_TRUE(Words.Words().empty());
  // A pair of quotes around nothing is a mask of one empty phrase: not empty, matching all.
  Words.SetMask(u"''");
  EXPECT_FALSE(Words.IsEmpty());
  EXPECT_TRUE(Words.Compare(u"x"));
}

TEST_F(SearchStringTest, FlagChangedAfterTheMaskPreparesItAgain) {
  TOXCSearchString S(u"Red", true);
  EXPECT_TRUE(S.Compare(u"red"));
  S.SetIgnoreCase(false);
  // The words are derived again from the mask as it was given. Keeping only the prepared "RED"
  // would not do, as the small letters could not be recovered from it.
  EXPECT_EQ(S.Words(), std::vector<UnicodeString>{u"Red"});
  EXPECT_FALSE(S.Compare(u"red"));
  EXPECT_TRUE(S.Compare(u"Red"));
  // With punctuation kept, the word is "a-b", which "ab" does not contain. Turning the flag back
  // on must reduce the stored mask to "ab" without another call to SetMask.
  S.SetIgnorePunctuation(false);
  S.SetMask(u"a-b");
  EXPECT_FALSE(S.Compare(u"ab"));
  S.SetIgnorePunctuation(true);
  EXPECT_TRUE(S.Compare(u"ab"));
}

// The words are matched as UTF-16 units: a byte pattern that only occurs across two characters
// (U+4200 is the bytes 00 42, found inside "AB" = 41 00 42 00) is no match and consumes nothing.
TEST_F(SearchStringTest, WordsMatchWholeUnitsOnly) {
  const UnicodeString Straddling(1, Char(0x4200));
  TOXCSearchString S;
  S.SetMask(Straddling);
  EXPECT_FALSE(S.Compare(u"AB"));
  // The false hit at byte 1 must not end the search. The real character stands at unit 2, which is
  // byte 4, and has to be found from there.
  EXPECT_TRUE(S.Compare(u"AB" + Straddling));

  // Were the straddling match taken, zeroing it would destroy the B that the second word needs.
  S.SetMask(Straddling + u" B");
  EXPECT_TRUE(S.Compare(u"AB" + Straddling));
  // Here the character is absent, and the B alone does not satisfy a mask of two words.
  EXPECT_FALSE(S.Compare(u"AB"));
}

TEST_F(SearchStringTest, SharedBetweenThreads) {
  // The object is read by three threads while this one keeps changing its mask, so Compare has to
  // see either the old mask or the new one as a whole. A reader that caught an empty word list
  // halfway through a change would match "nothing here" and be counted.
  TOXCSearchString S(u"red car", true);
  std::atomic<bool> Stop{false};
  // Readers only count their errors, and the one expectation is made on the main thread after they
  // have ended. The counter is atomic because all three may raise it at once.
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Readers;
  for (int T = 0; T < 3; ++T)
    Readers.emplace_back([&] {
      while (!Stop) {
        // Both masks the writer sets match this text; the other never does.
        if (!S.Compare(u"the red car and the blue bike")) ++Wrong;
        if (S.Compare(u"nothing here")) ++Wrong;
      }
    });
  // Even rounds set the longer mask and odd rounds "red car", so the number of words changes each
  // time. The text holds "the" twice, as the longer mask needs one for each of its two.
  for (int I = 0; I < 2000; ++I)
    S.SetMask(I % 2 ? u"red car" : u"blue  bike the the");
  // The readers loop until they see this flag, so it must be set before the joins, which would
  // otherwise wait for ever.
  Stop = true;
  for (std::thread& T : Readers)
    T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Time positions.

using TP = TOXCTimePart;

TEST(TimeFormatTest, Format) {
  // The sets choose which parts are shown. The smallest one decides how far the value is rounded,
  // and the largest one shown takes what lies above it.
  const TOXCTimeParts HMS{TP::tpSeconds, TP::tpMinutes, TP::tpHours};
  const TOXCTimeParts MS{TP::tpSeconds, TP::tpMinutes};
  const TOXCTimeParts MSms{TP::tpMilliseconds, TP::tpSeconds, TP::tpMinutes};
  const TOXCTimeParts DHMS{TP::tpSeconds, TP::tpMinutes, TP::tpHours, TP::tpDays};
  struct Case {
    TOXCTimeParts Parts;
    const char16_t* Separator;
    Single Value;
    bool Trim;
    const char16_t* Expected;
  };
  // Rounding comes before the split into parts, so a carry can reach a higher part: 59.5 becomes
  // 60 seconds and then "1:00". In the days row, 90061 is 86400 + 3600 + 60 + 1, hence
  // "1:01:01:01". A negative value is rounded by its size and then gets its sign, so -0.25 gives
  // "-0:01", while -0.0 shows none. Milliseconds shown alone are an exception to taking all above:
  // 1.5 gives "500", not "1500".
  const Case Cases[] = {
      {HMS, u":", 5, true, u"0:05"},
      {HMS, u":", 125, true, u"2:05"},
      {HMS, u":", 3725, true, u"1:02:05"},
      {HMS, u":", 4.2f, true, u"0:05"},  // rounded up to whole seconds
      {HMS, u":", 59.5f, true, u"1:00"},
      {HMS, u":", 0, true, u"0:00"},
      {HMS, u":", 5, false, u"00:00:05"},
      {HMS, u":", 36000, false, u"10:00:00"},
      {HMS, u".", 3725, true, u"1.02.05"},
      {HMS, u" : ", 125, true, u"2 : 05"},
      {MS, u":", -65, true, u"-1:05"},
      {MS, u":", 3725, true, u"62:05"},  // the first part shown takes all above it
      {MS, u":", -0.0f, true, u"0:00"},
      {MS, u":", -0.25f, true, u"-0:01"},
      {MSms, u":", 65.25f, true, u"1:05.250"},
      {MSms, u":", 65.005f, true, u"1:05.005"},
      {MSms, u":", -65.25f, true, u"-1:05.250"},
      {MSms, u":", 1.9996f, true, u"0:02.000"},  // carried, not "0:01.1000"
      {TOXCTimeParts{TP::tpMilliseconds}, u":", 1.5f, true, u"500"},
      {TOXCTimeParts{TP::tpMinutes, TP::tpHours}, u":", 3599.5f, true, u"1:00"},  // up to minutes
      {TOXCTimeParts{TP::tpMinutes, TP::tpHours}, u":", 61, true, u"2"},
      {TOXCTimeParts{TP::tpSeconds}, u":", 125, true, u"125"},
      {TOXCTimeParts{TP::tpSeconds}, u":", 5, false, u"05"},
      {DHMS, u":", 90061, true, u"1:01:01:01"},
      {DHMS, u":", 3725, true, u"1:02:05"},
      {DHMS, u":", 3725, false, u"00:01:02:05"},
      {TOXCTimeParts{TP::tpHours}, u":", 1, true, u"1"},  // rounded up to a whole hour
      {TOXCTimeParts{TP::tpHours}, u":", 0, true, u""},   // zero hours trimmed away
      {TOXCTimeParts{TP::tpHours}, u":", 1, false, u"01"},
      {TOXCTimeParts{}, u":", 100, true, u""},
  };
  // Trim drops leading parts that are zero and the leading zero of the first one left. Minutes
  // survive as "0" when seconds follow, but a lone zero hour vanishes entirely.
  for (const Case& C : Cases)
    EXPECT_EQ(U8(TOXCTimeFormat::Format(C.Parts, C.Separator, C.Value, C.Trim)), U8(C.Expected))
        << "value " << C.Value << " parts " << C.Parts.Mask() << " trim " << C.Trim;
}

TEST(TimeFormatTest, FormatOfValuesWithoutATime) {
  const TOXCTimeParts HMS{TP::tpSeconds, TP::tpMinutes, TP::tpHours};
  // NaN and both infinities give an empty text, and the negative one leaves no stray minus sign
  // behind.
  EXPECT_EQ(TOXCTimeFormat::Format(HMS, u":", std::numeric_limits<Single>::quiet_NaN(), true), u"");
  EXPECT_EQ(TOXCTimeFormat::Format(HMS, u":", std::numeric_limits<Single>::infinity(), true), u"");
  EXPECT_EQ(TOXCTimeFormat::Format(HMS, u":", -std::numeric_limits<Single>::infinity(), true), u"");
  // Far beyond 64-bit integers: still the count in plain digits.
  const UnicodeString Huge =
      TOXCTimeFormat::Format(TOXCTimeParts{TP::tpSeconds}, u":", std::numeric_limits<Single>::max(), true);
  // Floats of this size are whole numbers, so rounding up changes nothing and the digits are the
  // exact value of the largest Single. Converting through a 64-bit integer on the way could not
  // give them.
  EXPECT_EQ(U8(Huge), "340282346638528859811704183484516925440");
}

// Each text is parsed from a buffer of exactly its length, so a read past Finish is caught.
struct ParseResult {
  bool Ok;
  Single Value;
  // Characters the parser moved past, counted from the start of the text. It is 0 when the
  // position was left alone.
  ptrdiff_t Consumed;
};

ParseResult ParseExact(const UnicodeString& Text, size_t FinishAt = std::string::npos) {
  const size_t N = Text.size();
  // An empty text still gets one element, but Finish then equals the start, so the range handed to
  // the parser is empty and that element is outside it.
  auto Buffer = std::make_unique<Char[]>(N ? N : 1);
  std::copy(Text.begin(), Text.end(), Buffer.get());
  const Char* P = Buffer.get();
  // FinishAt can only shorten the range. The default, npos, is cut down to the length of the text.
  const Char* Finish = Buffer.get() + std::min(N, FinishAt);
  // Starts at a value no case expects, so a parser that leaves it untouched on failure is told
  // apart from one that sets it to 0.
  Single Value = -1;
  const bool Ok = TOXCTimeFormat::Parse(P, Finish, Value);
  // Parse moves P itself through the reference, so the distance from the buffer start is what it
  // consumed, closing bracket included.
  return {Ok, Value, P - Buffer.get()};
}

TEST(TimeFormatTest, ParseAccepted) {
  struct Case {
    const char16_t* Text;
    Single Value;
    ptrdiff_t Consumed;
  };
  // Two groups are minutes and seconds, three are hours, minutes and seconds: 12:34:56 is 43200 +
  // 2040 + 56 = 45296. The digits after the point are a plain count of milliseconds, not a decimal
  // fraction, so ".5" adds 0.005 and ".0005" does the same.
  const Case Cases[] = {
      {u"1:05", 65, 4},           {u"01:05", 65, 5},
      {u"99:59", 5999, 5},        {u"[1:05]", 65, 6},
      {u"(1:05)", 65, 6},         {u"[1:05] more", 65, 6},
      {u"1:05 more", 65, 4},  // the space stays
      {u"12:34:56", 45296, 8},    {u"(1:02:03)", 3723, 9},
      {u"1:05.250", 65.25f, 8},   {u"1:05.5", 65.005f, 6},  // the digits count as milliseconds
      {u"1:05.999", 65.999f, 8},  {u"1:05.0", 65, 6},
      {u"1:05.0005", 65.005f, 9}, {u"[1:05:30.5]", 3930.005f, 11},
      {u"1:75", 135, 4},  // the groups are not range-checked
  };
  for (const Case& C : Cases) {
    ParseResult R = ParseExact(C.Text);
    EXPECT_TRUE(R.Ok) << U8(C.Text);
    // Values such as 65.005 have no exact Single, so the comparison allows a few units in the last
    // place.
    EXPECT_FLOAT_EQ(R.Value, C.Value) << U8(C.Text);
    EXPECT_EQ(R.Consumed, C.Consumed) << U8(C.Text);
  }
}

TEST(TimeFormatTest, ParseRejectedLeavesThePosition) {
  // The first group has one or two digits and the later ones exactly two. Without brackets the
  // time must be followed by a space or the end, and a tab does not do. Brackets must pair up in
  // kind. Milliseconds are limited by value: 1000 is refused although ".0005" has as many digits,
  // and the very long run of nines must not wrap round to a small number. A full-width digit is no
  // digit here.
  const char16_t* Cases[] = {
      u"",          u"1:",      u"12",     u"1:5",       u"1:05x",
      u"1:5 ",      u"123:45",  u"a1:05",  u":05",       u"[1:05",
      u"(1:05",     u"[1:05)",  u"(1:05]", u"1:05]",     u"1:05)",
      u"[ 1:05]",   u"1:05.",   u"1:05.x", u"1:05.1000", u"1:05.99999999999999999999",
      u"1:02:3",    u"1:02:3x", u"1:02:",  u"1-05",      u"1:05:",
      u"\uFF11:05", u"1:05\t",
  };
  for (const char16_t* Text : Cases) {
    ParseResult R = ParseExact(Text);
    EXPECT_FALSE(R.Ok) << U8(Text);
    EXPECT_EQ(R.Consumed, 0) << U8(Text);
    // A refused text sets the value to 0 and does not leave the caller's old one in place.
    EXPECT_EQ(R.Value, 0) << U8(Text);
  }
  // An empty range made of two null pointers is refused like an empty text, and the pointer stays
  // null.
  const Char* Null = nullptr;
  Single Value = 1;
  EXPECT_FALSE(TOXCTimeFormat::Parse(Null, Null, Value));
  EXPECT_EQ(Null, nullptr);
}

TEST(TimeFormatTest, ParseStopsAtFinish) {
  // The text goes on, but Finish ends it: at the end of the range an unbracketed time is complete.
  ParseResult R = ParseExact(u"1:05:30", 4);
  EXPECT_TRUE(R.Ok);
  EXPECT_FLOAT_EQ(R.Value, 65);
  EXPECT_EQ(R.Consumed, 4);
  // Too few characters left for the hours group: the ':' then ends nothing.
  EXPECT_FALSE(ParseExact(u"1:05:30", 6).Ok);
  // The range ends after "1:05.25", so the two digits left count as 25 milliseconds, not 250.
  R = ParseExact(u"1:05.250", 7);
  EXPECT_TRUE(R.Ok);
  EXPECT_FLOAT_EQ(R.Value, 65.025f);
  // The closing bracket lies just beyond the range and must not be seen, and in the next case the
  // seconds are cut off in the same way.
  EXPECT_FALSE(ParseExact(u"[1:05]", 5).Ok);
  EXPECT_FALSE(ParseExact(u"1:05", 2).Ok);
}

TEST(TimeFormatTest, FormatReadsBackThroughParse) {
  const TOXCTimeParts Parts{TP::tpMilliseconds, TP::tpSeconds, TP::tpMinutes, TP::tpHours};
  // The fractions are multiples of an eighth, which a Single holds exactly and three digits write
  // exactly, as in .875. The last value is 99:59:59.875, the most that a first group of two digits
  // can carry.
  for (Single Seconds : {0.0f, 65.25f, 3723.5f, 359999.875f}) {
    const UnicodeString Text = TOXCTimeFormat::Format(Parts, u":", Seconds, true);
    ParseResult R = ParseExact(Text);
    EXPECT_TRUE(R.Ok) << U8(Text);
    EXPECT_FLOAT_EQ(R.Value, Seconds) << U8(Text);
  }
}

// ---------------------------------------------------------------------------------------------
// Transliteration.

TEST(TranslitTest, ToLatin) {
  // Each letter is replaced by itself, without regard to its neighbours, so a capital that becomes
  // several letters has only the first one raised: "SchI", not "SCHI". Several letters share one
  // spelling, such as the hard and soft signs, which both become an apostrophe, so the way back
  // cannot restore every text.
  const std::pair<const char*, const char*> Cases[] = {
      {"\xD0\x96\xD1\x83\xD0\xBA", "Zhuk"},                            // Жук
      {"\xD1\x89\xD0\xB8", "schi"},                                    // щи
      {"\xD0\xA9\xD0\x98", "SchI"},                                    // ЩИ
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "Yolka"},                   // Ёлка
      {"\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82", "Ob'ekt"},  // Объект
      {"\xD0\xAA\xD0\xAC\xD1\x8B\xD1\x8D", "''ye"},                    // ЪЬыэ
      {"\xD0\xB9\xD1\x86\xD1\x8E\xD1\x8F", "i'tsyuya"},                // йцюя
      {"Hello, \xD0\xBC\xD0\xB8\xD1\x80!", "Hello, mir!"},             // Hello, мир!
      {"\xF0\x9F\x8E\xB5 \xD1\x85", "\xF0\x9F\x8E\xB5 h"},             // a surrogate pair stays whole
      {"", ""},
  };
  for (const auto& [Cyrillic, Latin] : Cases)
    EXPECT_EQ(U8(TOXCTranslit::ToLatin(U16(Cyrillic))), Latin) << Cyrillic;
}

TEST(TranslitTest, FromLatinIsGreedyAndTakesTheFirstRow) {
  // At each place the longest spelling wins, from left to right: "tsch" is read as ts + ch, not t
  // + sch. Where two letters share a spelling the earlier row is taken, so "e'" ends in a soft
  // sign. The case of the first Latin letter decides the case of the result. Letters without a
  // counterpart, such as w, q and x, pass through.
  const std::pair<const char*, const char*> Cases[] = {
      {"Zhuk", "\xD0\x96\xD1\x83\xD0\xBA"},           // Жук
      {"schi", "\xD1\x89\xD0\xB8"},                   // щи
      {"SCHI", "\xD0\xA9\xD0\x98"},                   // ЩИ
      {"sHch", "\xD1\x88\xD1\x87"},                   // шч: case ignored, s decides
      {"Yolka", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0"},  // Ёлка
      {"e'", "\xD0\xB5\xD1\x8C"},                     // еь, not э or ъ
      {"i'", "\xD0\xB9"},                             // й
      {"ii'", "\xD0\xB8\xD0\xB9"},                    // ий
      {"tsch", "\xD1\x86\xD1\x87"},                   // цч: greedy from the left
      {"Hello, world!", "\xD0\xA5\xD0\xB5\xD0\xBB\xD0\xBB\xD0\xBE, w\xD0\xBE\xD1\x80\xD0\xBB\xD0\xB4!"},
      {"q1x", "q1x"},
      {"", ""},
  };
  for (const auto& [Latin, Cyrillic] : Cases)
    EXPECT_EQ(U8(TOXCTranslit::FromLatin(U16(Latin))), Cyrillic) << Latin;
}

// ---------------------------------------------------------------------------------------------
// Sequence difference.

std::vector<std::string> Items(const char* Text) {
  std::vector<std::string> R;
  std::string Word;
  // The loop has no end condition because the closing zero must still pass through the body to
  // store the last word.
  for (const char* P = Text;; ++P) {
    if (*P == ' ' || *P == 0) {
      // Empty words are skipped, so repeated spaces add nothing and an empty text gives an empty
      // sequence.
      if (!Word.empty()) R.push_back(Word);
      Word.clear();
      if (*P == 0) break;
    } else {
      Word += *P;
    }
  }
  return R;
}

// The steps as "k0 r1 a1 k2" (kept, removed, added with their index).
std::string Difference(const std::vector<std::string>& A, const std::vector<std::string>& B, Integer MinRun) {
  // Collects the reported steps in order, so one string comparison checks the actions, their
  // indexes and their sequence together. Both sequences are read with at(), so an index out of
  // range throws and does not read stray memory.
  std::string Out;
  TOXCLCSCalculator::Calculate(
      static_cast<Integer>(A.size()), static_cast<Integer>(B.size()),
      [&](Integer I, Integer J) { return A.at(static_cast<size_t>(I)) == B.at(static_cast<size_t>(J)); },
      [&](Integer Index, Byte Action) {
        if (!Out.empty()) Out += ' ';
        Out += Action == TOXCLCSCalculator::Kept      ? 'k'
               : Action == TOXCLCSCalculator::Added   ? 'a'
               : Action == TOXCLCSCalculator::Removed ? 'r'
                                                      : '?';
        // The index belongs to A for kept and removed items and to B for added ones. In "r0 k1 k2
        // k3 a3" the kept items are 1 to 3 of A, though they stand at 0 to 2 in B.
        Out += std::to_string(Index);
      },
      MinRun);
  return Out;
}

TEST(LCSCalculatorTest, Steps) {
  struct Case {
    const char* A;
    const char* B;
    Integer MinRun;
    const char* Expected;
  };
  // With a MinRun of 2, "a b c d" to "a x c d" has the equal runs "a" and "c d". The first is too
  // short, so its pair comes out as r0 a0 although the items are equal, and "c d" is kept. Such a
  // pair is removed and added in one go, while a replaced block lists its removals first.
  const Case Cases[] = {
      {"a b c", "a x c", 1, "k0 r1 a1 k2"},
      {"a b c", "a b c", 1, "k0 k1 k2"},
      {"", "", 1, ""},
      {"", "a b", 1, "a0 a1"},
      {"a b", "", 1, "r0 r1"},
      {"a b", "c d", 1, "r0 r1 a0 a1"},  // a replaced block: removals first
      {"x", "x x", 1, "a0 k0"},          // the last equal pair is taken from the end
      {"a b c d", "b c d e", 1, "r0 k1 k2 k3 a3"},
      {"a b c d", "a x c d", 0, "k0 r1 a1 k2 k3"},
      // A lone equal pair is too short a run to count as kept.
      {"a b c d", "a x c d", 2, "r0 a0 r1 a1 k2 k3"},
      {"a b c d", "a b x d", 2, "k0 k1 r2 r3 a2 a3"},
      {"a b c", "a b c", 3, "k0 k1 k2"},
      {"a b c", "a b c", 4, "r0 a0 r1 a1 r2 a2"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Difference(Items(C.A), Items(C.B), C.MinRun), C.Expected)
        << "'" << C.A << "' to '" << C.B << "' run " << C.MinRun;
}

// Against every pair of short sequences over a small alphabet: the steps rebuild both sequences
// in order, and the kept items are a longest common subsequence (found here by brute force).
TEST(LCSCalculatorTest, StepsRebuildBothSequencesWithALongestCommonPart) {
  // The fixed seed gives the same sequences on every run, so a failure can be repeated.
  std::mt19937 Random(1135);
  auto BruteForceLCS = [](const std::vector<std::string>& A, const std::vector<std::string>& B) {
    size_t Best = 0;
    // Each bit pattern picks a subset of A, and the largest subset found in order within B is the
    // answer. With at most 8 items there are no more than 256 patterns.
    for (uint32_t Mask = 0; Mask < (1u << A.size()); ++Mask) {
      size_t J = 0, Taken = 0;
      bool Ok = true;
      for (size_t I = 0; I < A.size() && Ok; ++I) {
        if (!(Mask >> I & 1)) continue;
        // Taking the earliest equal item leaves the longest rest of B for the items that follow,
        // so this simple scan misses no possible match.
        while (J < B.size() && B[J] != A[I])
          ++J;
        if (J == B.size())
          Ok = false;
        else
          ++J, ++Taken;
      }
      if (Ok) Best = std::max(Best, Taken);
    }
    return Best;
  };
  for (int Round = 0; Round < 300; ++Round) {
    // Lengths run from 0 to 8, so empty sequences occur too. Three letters make repeats frequent,
    // which gives many equally long common parts to choose from.
    std::vector<std::string> A(Random() % 9), B(Random() % 9);
    for (auto& S : A)
      S = std::string(1, static_cast<char>('a' + Random() % 3));
    for (auto& S : B)
      S = std::string(1, static_cast<char>('a' + Random() % 3));
    std::vector<std::string> RebuiltA, RebuiltB;
    size_t Kept = 0;
    Integer NextA = 0, NextB = 0;
    TOXCLCSCalculator::Calculate(
        static_cast<Integer>(A.size()), static_cast<Integer>(B.size()),
        [&](Integer I, Integer J) { return A.at(static_cast<size_t>(I)) == B.at(static_cast<size_t>(J)); },
        [&](Integer Index, Byte Action) {
          if (Action == TOXCLCSCalculator::Added) {
            // Indexes must come without gaps or repeats. A failed assertion here leaves only the
            // callback, so the calculation still runs to its end.
            ASSERT_EQ(Index, NextB++);
            RebuiltB.push_back(B.at(static_cast<size_t>(Index)));
            return;
          }
          ASSERT_EQ(Index, NextA++);
          RebuiltA.push_back(A.at(static_cast<size_t>(Index)));
          if (Action == TOXCLCSCalculator::Kept) {
            ++Kept;
            // The item is taken from A, not B, so a pair wrongly reported as kept shows up as a
            // difference between RebuiltB and B.
            RebuiltB.push_back(A.at(static_cast<size_t>(Index)));
            ++NextB;
          }
        },
        1);
    ASSERT_EQ(RebuiltA, A);
    ASSERT_EQ(RebuiltB, B);
    // A MinRun of 1 lets every equal pair count, so the number kept must reach the longest
    // possible. Which of several equally long solutions was chosen is left open.
    ASSERT_EQ(Kept, BruteForceLCS(A, B));
  }
}

TEST(LCSCalculatorTest, LongSequencesNeedNoDeepRecursion) {
  const Integer N = 6000;
  std::vector<Integer> A(N), B(N);
  for (Integer I = 0; I < N; ++I) {
    A[I] = I;
    // Even places hold negative numbers, 0 becoming -1 and 2 becoming -3, which occur nowhere in
    // A. Only the odd places can match.
    B[I] = I % 2 ? I : -I - 1;  // every other item replaced
  }
  Integer Steps = 0, Kept = 0;
  TOXCLCSCalculator::Calculate(
      N, N, [&](Integer I, Integer J) { return A[I] == B[J]; },
      [&](Integer, Byte Action) {
        ++Steps;
        Kept += Action == TOXCLCSCalculator::Kept;
      },
      1);
  EXPECT_EQ(Kept, N / 2);
  // 3000 kept items plus 3000 removals and 3000 additions make 9000 steps, a depth that one
  // recursive call per step would have to reach.
  EXPECT_EQ(Steps, N / 2 + 2 * (N / 2));
}

TEST(LCSCalculatorTest, Errors) {
  // Set by either callback, so the last check can tell that every refused call stopped before
  // using them.
  bool Called = false;
  auto Equals = [&](Integer, Integer) {
    Called = true;
    return false;
  };
  auto Step = [&](Integer, Byte) { Called = true; };
  try {
    TOXCLCSCalculator::Calculate(-1, 2, Equals, Step, 1);
    // Reached only if nothing was thrown. The try block is used where the message matters as well,
    // since EXPECT_THROW looks at the type alone.
    ADD_FAILURE() << "no error for a negative count";
  } catch (const EArgumentOutOfRangeException& E) {
    EXPECT_EQ(E.Message(), u"Argument out of range");
  }
  EXPECT_THROW(TOXCLCSCalculator::Calculate(2, -5, Equals, Step, 1), EArgumentOutOfRangeException);
  try {
    TOXCLCSCalculator::Calculate(2, 2, nullptr, Step, 1);
    ADD_FAILURE() << "no error for a missing comparison";
  } catch (const EArgumentNilException& E) {
    EXPECT_EQ(E.Message(), u"Argument must not be nil");
  }
  EXPECT_THROW(TOXCLCSCalculator::Calculate(2, 2, Equals, nullptr, 1), EArgumentNilException);
  // A table too large is refused before any comparison.
  EXPECT_THROW(TOXCLCSCalculator::Calculate(1 << 15, 1 << 15, Equals, Step, 1), EOutOfMemory);
  // With a 32-bit Integer, the product of these counts would wrap round to 1 and look like a tiny
  // table, so the size has to be judged without such a wrap.
  EXPECT_THROW(TOXCLCSCalculator::Calculate(std::numeric_limits<Integer>::max(),
                                            std::numeric_limits<Integer>::max(), Equals, Step, 1),
               EOutOfMemory);
  EXPECT_FALSE(Called);
}

}  // namespace
