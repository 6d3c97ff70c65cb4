/*
 * Checks string, encoding, string builder and hexadecimal helpers against literal expected values,
 * many of them in tables whose loop adds the input or a row name to the failure message. Results
 * partly depend on process-wide state: the locale, oxSizeUnits and oxDefaultCodePage, which the
 * fixture sets up and puts back around a test. Encodings and pooled builders outlive a single
 * call, so their tests compare object addresses, and the pool test empties the pool first.
 * Positions in strings count from 1, while byte offsets and builder indexes count from 0.
 */
#include "OXC/Base/OXC.Utils.Strings.h"

#include <gtest/gtest.h>

#include "TestLocale.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/vcl/Vcl.Graphics.h"

#include "TestSupport.h"

namespace {

// Pins the user's locale to en_US (collation, user format settings) and puts back the module's
// process-wide values afterwards, so that no test depends on the machine or on another test.
class StringsTest : public TEnglishLocaleTest {
 protected:
  // The base class runs first, so the locale is already pinned when the unit names are saved and
  // when the test body starts.
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    FSavedUnits = oxSizeUnits;
  }
  // Undoes in reverse order: the module's own values first, then the locale. Resetting
  // oxDefaultCodePage to 0 lets tests such as the ANSI conversions assign 1251 without restoring
  // it themselves, even when an assertion fails midway.
  void TearDown() override {
    oxSizeUnits = FSavedUnits;
    oxDefaultCodePage = 0;
    TEnglishLocaleTest::TearDown();
  }

  // Copy of the four unit names (bytes, KB, MB, GB) taken before the test, because a test may
  // overwrite the whole global array.
  std::array<UnicodeString, 4> FSavedUnits;
};

// ---------------------------------------------------------------------------------------------
// Geometry and font text.

TEST_F(StringsTest, RectAndPointTextForms) {
  // The point is written as X,Y and the rectangle as left, top, right, bottom, with no blanks,
  // which is also the form oxStringToRect reads back.
  EXPECT_EQ(oxPointToString(TPoint{-3, 7}), u"-3,7");
  EXPECT_EQ(oxRectToString(TRect{1, -2, 300, 4}), u"1,-2,300,4");

  // A missing or unreadable part becomes 0 without disturbing its neighbours, and parts after the
  // fourth are ignored. The large value shows the cut to 32 bits: 4294967297 is 2^32 + 1, so 1
  // remains.
  struct TCase {
    const char16_t* Text;
    TRect Expected;
  } Cases[] = {
      {u"1,2", {1, 2, 0, 0}},
      {u"1,x,3,4", {1, 0, 3, 4}},
      {u"1,2,3,4,5,6", {1, 2, 3, 4}},
      {u"", {0, 0, 0, 0}},
      {u"-5,,7", {-5, 0, 7, 0}},
      {u"1, 2", {1, 0, 0, 0}},                    // a blank makes the part no number
      {u"99999999999999999999,4", {0, 4, 0, 0}},  // beyond 64 bits: not a number
      {u"4294967297,8", {1, 8, 0, 0}},            // 64-bit value cut to 32 bits
  };
  for (const TCase& C : Cases) {
    // Starts with nines so that a field the parser left alone would show up. Even the empty text
    // has to overwrite all four with 0.
    TRect R{9, 9, 9, 9};
    oxStringToRect(C.Text, R);
    EXPECT_EQ(oxRectToString(R), oxRectToString(C.Expected)) << U8(C.Text);
  }
}

TEST_F(StringsTest, FontStyleCodes) {
  // The codes are bit values: italic 1, bold 2, underline 4, strike-out 8. They are stored as
  // numbers in the font text, so changing one would alter the meaning of text already written.
  EXPECT_EQ(oxFontStylesToInt({}), 0);
  EXPECT_EQ(oxFontStylesToInt({fsItalic}), 1);
  EXPECT_EQ(oxFontStylesToInt({fsBold}), 2);
  EXPECT_EQ(oxFontStylesToInt({fsUnderline}), 4);
  EXPECT_EQ(oxFontStylesToInt({fsStrikeOut}), 8);
  // Sixteen codes cover every combination of the four bits, so the two functions must be exact
  // inverses in this range. Above it they are not: 0x32 comes back as bold alone.
  for (Integer Code = 0; Code < 16; ++Code)
    EXPECT_EQ(oxFontStylesToInt(oxIntToFontStyles(Code)), Code);
  // Other bits are ignored.
  EXPECT_EQ(oxIntToFontStyles(0x30 | 2), (TFontStyles{fsBold}));
}

TEST_F(StringsTest, FontTextRoundTripAndDamagedParts) {
  TOwned<TFont> Font(CreateObject<TFont>());
  Font->SetName(u"Arial");
  Font->SetColor(clWindowText);
  Font->SetHeight(-13);
  Font->SetStyle({fsBold, fsUnderline});
  // The order is name, colour, height, style. clWindowText is 0xFF000008, which as a signed 32-bit
  // number is -16777208, and bold plus underline gives 2 + 4 = 6.
  const UnicodeString Text = oxFontToString(Font.get());
  EXPECT_EQ(Text, u"Arial,-16777208,-13,6");

  TOwned<TFont> Copy(CreateObject<TFont>());
  oxStringToFont(Text, Copy.get());
  // Fonts are compared through their text form, so the round trip covers just the four properties
  // that form carries.
  EXPECT_EQ(oxFontToString(Copy.get()), Text);

  // Missing and damaged numbers become 0; whatever follows a fourth comma is dropped.
  struct TCase {
    const char16_t* Text;
    const char* Expected;
  } Cases[] = {
      {u"Tahoma", "Tahoma,0,0,0"},
      {u"Tahoma,255", "Tahoma,255,0,0"},
      {u"Tahoma,red,-11,x", "Tahoma,0,-11,0"},
      {u"Tahoma,1,-11,3,junk,more", "Tahoma,1,-11,3"},
      {u"", ",0,0,0"},
  };
  // The same font object is reused for the rows, so a property left over from the row before would
  // be seen. "Tahoma" alone must therefore reset colour, height and style to 0, not merely skip
  // them.
  for (const TCase& C : Cases) {
    oxStringToFont(C.Text, Copy.get());
    EXPECT_EQ(U8(oxFontToString(Copy.get())), C.Expected) << U8(C.Text);
  }
}

// ---------------------------------------------------------------------------------------------
// Numbers and sizes.

TEST_F(StringsTest, FormatSizeSteps) {
  // The unit is chosen from the unrounded size, in steps of 1024. 1048575 is still below 1 MB, so
  // it is shown in KB, and 1023.999 then rounds to "1024.00 KB". Without AllowGigabytes the steps
  // end at MB. Negative sizes pick their unit by magnitude; the smallest Int64 has no positive
  // counterpart in that type, and -2^63 / 2^30 gives -8589934592.
  struct TCase {
    Int64 Size;
    bool AllowGigabytes;
    const char* Expected;
  } Cases[] = {
      {0, false, "0 B"},
      {1023, false, "1023 B"},
      {1024, false, "1.00 KB"},
      {1536, true, "1.50 KB"},
      {1048575, false, "1024.00 KB"},
      {1048576, false, "1.00 MB"},
      {1073741824, true, "1.00 GB"},
      {1073741824, false, "1024.00 MB"},
      {2147483648LL, false, "2048.00 MB"},
      {-2048, false, "-2.00 KB"},
      {-512, true, "-512 B"},
      {std::numeric_limits<Int64>::min(), true, "-8589934592.00 GB"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(U8(oxFormatSize(C.Size, C.AllowGigabytes)), C.Expected) << C.Size;
}

TEST_F(StringsTest, FormatSizeFollowsTheUserSettingsAndUnitNames) {
  // The separator and the unit names are read at the time of the call, so changing the globals
  // here takes effect at once. Plain byte counts have no decimals and thus no separator.
  FormatSettings.DecimalSeparator = u',';
  oxSizeUnits = {u"o", u"Ko", u"Mo", u"Go"};
  EXPECT_EQ(oxFormatSize(1536, false), u"1,50 Ko");
  EXPECT_EQ(oxFormatSize(12, false), u"12 o");
  EXPECT_EQ(oxFormatSize(3 * 1073741824LL, true), u"3,00 Go");
  // The float form stays invariant whatever the user's settings say.
  EXPECT_EQ(oxFormatFloat(u"0.00", 1.5), u"1.50");
}

TEST_F(StringsTest, FormatTwoDigits) {
  // Pads to two characters and never cuts: 123 keeps its three digits. A minus sign counts towards
  // the width, so -1 is already wide enough and gets no zero.
  struct TCase {
    Integer Value;
    const char* Expected;
  } Cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {123, "123"}, {-1, "-1"}, {-10, "-10"}};
  for (const TCase& C : Cases)
    EXPECT_EQ(U8(oxFormatTwoDigits(C.Value)), C.Expected) << C.Value;
}

TEST_F(StringsTest, StrToInt64AcceptsOnlyDigitsAndRefusesOverflow) {
  // The limits are tested at their last valid and first invalid value. The negative side reaches
  // one further than the positive, so 9223372036854775808 is valid only with a minus sign.
  // 18446744073709551616 is 2^64, which unchecked 64-bit arithmetic would turn into 0 and accept.
  // Blanks and a plus sign are refused, not skipped.
  struct TCase {
    const char16_t* Text;
    bool Ok;
    Int64 Value;
  } Cases[] = {
      {u"0", true, 0},
      {u"-42", true, -42},
      {u"007", true, 7},
      {u"\uFF11\uFF12", true, 12},  // fullwidth digits
      {u"1\uFF10", true, 10},
      {u"9223372036854775807", true, std::numeric_limits<Int64>::max()},
      {u"-9223372036854775808", true, std::numeric_limits<Int64>::min()},
      {u"9223372036854775808", false, 0},
      {u"-9223372036854775809", false, 0},
      {u"18446744073709551616", false, 0},  // would wrap to 0
      {u"", false, 0},
      {u"-", false, 0},
      {u"+1", false, 0},
      {u" 1", false, 0},
      {u"1 ", false, 0},
      {u"12a", false, 0},
      {u"--1", false, 0},
  };
  for (const TCase& C : Cases) {
    // The start value differs from the expected ones, so a success that stores nothing is noticed.
    // After a failure the content of Value is not checked, so callers should not rely on it.
    Int64 Value = 12345;
    EXPECT_EQ(oxStrToInt64(UnicodeString(C.Text), Value), C.Ok) << U8(C.Text);
    if (C.Ok) {
      EXPECT_EQ(Value, C.Value) << U8(C.Text);
    }
    // The default form must agree with the strict one: wherever that one returns false, the
    // caller's -7 comes back.
    EXPECT_EQ(oxStrToInt64Def(UnicodeString(C.Text), -7), C.Ok ? C.Value : -7) << U8(C.Text);
  }
  // The length limits the parse, whatever follows.
  Int64 Value = 0;
  // Only the first two units are parsed, so the "x" that would make the text invalid is never
  // looked at.
  EXPECT_TRUE(oxStrToInt64(u"12x", 2, Value));
  EXPECT_EQ(Value, 12);
  // A null pointer counts as a failed parse even when the length claims three units.
  EXPECT_FALSE(oxStrToInt64(nullptr, 3, Value));
}

// ---------------------------------------------------------------------------------------------
// Conversions.

TEST_F(StringsTest, AnsiConversionsByCodePage) {
  // Without a code page the system ANSI page is used. A character it lacks becomes "?", so the
  // conversion can lose text without reporting it.
  EXPECT_EQ(oxStringToAnsi(u"caf\u00E9"), "caf\xE9");
  EXPECT_EQ(oxStringToAnsi(u"\u0416", 1251), "\xC6");
  EXPECT_EQ(oxStringToAnsi(u"\u0416"), "?");  // not in the ANSI code page
  EXPECT_EQ(oxAnsiToString("caf\xE9", 1252), u"caf\u00E9");
  EXPECT_EQ(oxAnsiToString("\xC6", 1251), u"\u0416");
  EXPECT_EQ(oxAnsiToString("\xC3\xA9", 65001), u"\u00E9");
  // The literal is split because a hexadecimal escape takes as many digits as follow: written
  // together, the "b" would become part of the \xFF escape.
  EXPECT_EQ(oxAnsiToString("a\xFF"
                           "b",
                           65001),
            u"a\uFFFD"
            "b");                                             // broken UTF-8 substituted
  EXPECT_EQ(oxAnsiToString(std::string("ab"), 123456), u"");  // unknown code page
  EXPECT_EQ(oxStringToAnsi(u"ab", 123456), "");
  // Null input gives an empty string although the length says 4, so the pointer is checked before
  // the length is used.
  EXPECT_EQ(oxAnsiToString(nullptr, 4, 1252), u"");

  // The default code page serves the forms that name none; the form of oxStringToAnsi without a
  // code page stays with the system ANSI code page.
  oxDefaultCodePage = 1251;
  EXPECT_EQ(oxAnsiToString("\xC6"), u"\u0416");
  // An explicit -1 asks for oxDefaultCodePage, whereas leaving the argument out does not. The same
  // letter therefore gives \xC6 here and "?" on the next line.
  EXPECT_EQ(oxStringToAnsi(u"\u0416", -1), "\xC6");
  EXPECT_EQ(oxStringToAnsi(u"\u0416"), "?");
}

TEST_F(StringsTest, RawConversionsAndNonAscii) {
  const Char Units[] = {0x0041, 0x01E9, 0x00FF, 0x0000};
  // Each unit is cut to its low byte without any code page, so 0x01E9 becomes E9. The expected
  // string is built with a length of 4 because the last byte is a zero that would otherwise end
  // it.
  EXPECT_EQ(oxStringToAnsiRaw(Units, 4), std::string("A\xE9\xFF\0", 4));
  EXPECT_EQ(oxStringToAnsiRaw(Units, 0), "");
  // The reverse direction widens each byte to the code point of the same number, so bytes survive
  // a raw round trip, but units above 0xFF do not.
  EXPECT_EQ(oxAnsiRawToString("\x41\xE9\xFF", 3), u"A\u00E9\u00FF");
  EXPECT_EQ(oxAnsiRawToString("abc", 0), u"");
  // A negative length is treated as nothing to convert; it does not mean "up to the terminator"
  // here.
  EXPECT_EQ(oxAnsiRawToString("abc", -1), u"");

  // The border lies between "~" (0x7E) and 0x7F: the delete character already counts as non-ASCII.
  EXPECT_FALSE(oxHasNonAsciiChars(u"plain text ~"));
  EXPECT_TRUE(oxHasNonAsciiChars(u"a\u007F"));
  EXPECT_TRUE(oxHasNonAsciiChars(u"caf\u00E9"));
  EXPECT_FALSE(oxHasNonAsciiChars(u""));
}

TEST_F(StringsTest, UTF8CharLengthByLeadByte) {
  // The length comes from the lead byte alone and says nothing about validity: 0xC0 gives 2 and
  // 0xF7 gives 4, though the decoder rejects sequences starting with them. Continuation bytes and
  // 0xF8 upwards give 1, so a loop stepping by this length moves on even through damaged text.
  struct TCase {
    Byte Lead;
    Integer Length;
  } Cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
               {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1}, {0xFF, 1}};
  for (const TCase& C : Cases)
    EXPECT_EQ(oxUTF8CharLength(C.Lead), C.Length) << int(C.Lead);
}

TEST_F(StringsTest, UTF8DecoderResultsAndErrors) {
  // Any malformed sequence makes the whole result -1, even after good characters. The overlong
  // rows would decode to values that have a shorter form: C1 BF to 0x7F, F0 8F BF BF to 0xFFFF. F4
  // 90 80 80 would be 0x110000, one past the last code point. The result counts UTF-16 units, so a
  // four-byte sequence gives 2.
  struct TCase {
    const char* Name;
    TBytes Bytes;
    Integer Result;
    UnicodeString Units;
  } Cases[] = {
      {"ascii", BytesOf({'a', 'b'}), 2, u"ab"},
      {"two bytes", BytesOf({0xC3, 0xA9}), 1, u"\u00E9"},
      {"three bytes", BytesOf({0xE2, 0x82, 0xAC}), 1, u"\u20AC"},
      {"pair", BytesOf({0xF0, 0x9F, 0x98, 0x80}), 2, u"\U0001F600"},
      {"last code point", BytesOf({0xF4, 0x8F, 0xBF, 0xBF}), 2, u"\U0010FFFF"},
      {"cut lead", BytesOf({0xC3}), -1, u""},
      {"cut three", BytesOf({'a', 0xE2, 0x82}), -1, u""},
      {"stray continuation", BytesOf({0x80}), -1, u""},
      {"broken continuation", BytesOf({0xC3, 0x28}), -1, u""},
      {"overlong two", BytesOf({0xC0, 0x80}), -1, u""},
      {"overlong slash", BytesOf({0xC1, 0xBF}), -1, u""},
      {"overlong three", BytesOf({0xE0, 0x80, 0x80}), -1, u""},
      {"overlong four", BytesOf({0xF0, 0x8F, 0xBF, 0xBF}), -1, u""},
      {"above last code point", BytesOf({0xF4, 0x90, 0x80, 0x80}), -1, u""},
      {"lead F7", BytesOf({0xF7, 0xBF, 0xBF, 0xBF}), -1, u""},
      {"lead F8", BytesOf({0xF8, 0x88, 0x80, 0x80, 0x80}), -1, u""},
      {"lead FF", BytesOf({0xFF}), -1, u""},
      {"empty", TBytes(), 0, u""},
  };
  for (const TCase& C : Cases) {
    Char Dest[8];
    // Filled with a visible mark so that the zeroing of the unused tail can be told from memory
    // that happened to be zero.
    std::fill(std::begin(Dest), std::end(Dest), u'#');
    // An empty vector may return a null data pointer. The literal keeps the "empty" row a test of
    // zero length, apart from the null source tested after the loop.
    const void* Source = C.Bytes.empty() ? static_cast<const void*>("") : C.Bytes.data();
    Integer N = oxUTF8ToUnicode(Dest, 8, Source, static_cast<Integer>(C.Bytes.size()));
    EXPECT_EQ(N, C.Result) << C.Name;
    if (N >= 0) {
      EXPECT_EQ(UnicodeString(Dest, static_cast<size_t>(N)), C.Units) << C.Name;
      // The rest of the destination is zeroed.
      for (Integer I = N; I < 8; ++I)
        EXPECT_EQ(Dest[I], 0) << C.Name;
    }
    // Counting alone gives the same result.
    EXPECT_EQ(oxUTF8ToUnicode(nullptr, 0, Source, static_cast<Integer>(C.Bytes.size())), C.Result) << C.Name;
    // oxDecodeUTF8 returns an empty string both for empty and for malformed input. A caller that
    // has to tell them apart needs the count from oxUTF8ToUnicode.
    EXPECT_EQ(oxDecodeUTF8(C.Bytes), C.Result > 0 ? C.Units : UnicodeString()) << C.Name;
  }
  // A null source yields 0 and not the error value -1, whatever length is passed.
  EXPECT_EQ(oxUTF8ToUnicode(nullptr, 0, nullptr, 5), 0);
}

TEST_F(StringsTest, UTF8DecoderStopsAtTheCapacity) {
  const TBytes Text = BytesOf({'a', 'b', 'c', 0xFF});
  Char Dest[4] = {u'#', u'#', u'#', u'#'};
  // Full before the bad byte: no error, and only the capacity is written.
  EXPECT_EQ(oxUTF8ToUnicode(Dest, 2, Text.data(), 4), 2);
  // The two marks behind the capacity must survive: the zeroing of the tail ends at the capacity
  // given, not at the end of the caller's array.
  EXPECT_EQ(UnicodeString(Dest, 4), u"ab##");

  // A pair that no longer fits is not started.
  const TBytes Pair = BytesOf({'x', 0xF0, 0x9F, 0x98, 0x80});
  // After "x" one unit is free but the pair needs two. The decoder stops with a count of 1 and
  // zeroes the free unit, so no half of a pair is left in the buffer.
  Char Small[2] = {u'#', u'#'};
  EXPECT_EQ(oxUTF8ToUnicode(Small, 2, Pair.data(), 5), 1);
  EXPECT_EQ(Small[0], u'x');
  EXPECT_EQ(Small[1], 0);
}

TEST_F(StringsTest, CodePointOfAUTF8Sequence) {
  // A broken sequence gives code point 0, but Length still follows the lead byte: C3 28 reports 2
  // and FF reports 1. No size is passed in, so the caller must make sure that as many bytes as the
  // lead byte promises can be read.
  struct TCase {
    TBytes Bytes;
    Cardinal CodePoint;
    Integer Length;
  } Cases[] = {
      {BytesOf({'A'}), 0x41, 1},
      {BytesOf({0xC3, 0xA9}), 0xE9, 2},
      {BytesOf({0xE2, 0x82, 0xAC}), 0x20AC, 3},
      {BytesOf({0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
      {BytesOf({0xC3, 0x28}), 0, 2},
      {BytesOf({0xFF}), 0, 1},
  };
  for (const TCase& C : Cases) {
    Integer Length = -1;
    EXPECT_EQ(oxGetCodePoint(C.Bytes.data(), Length), C.CodePoint);
    EXPECT_EQ(Length, C.Length);
  }
}

// ---------------------------------------------------------------------------------------------
// Characters and positions.

TEST_F(StringsTest, CharacterLengthsAndCodePointsWithSurrogates) {
  const UnicodeString Text = u"a\U0001F600b";  // a, D83D, DE00, b
  // Lengths count UTF-16 units, so the emoji takes two of the four.
  EXPECT_EQ(oxLength(Text), 4);
  // A pair is recognised only from its high half. Starting at the low half, one unit further on,
  // gives 1.
  EXPECT_EQ(oxCharLength(Text.data() + 1), 2);
  EXPECT_EQ(oxCharLength(Text.data() + 2), 1);

  // Indexes count from 1. At 4 the step back is 2 because units 2 and 3 form a pair; at 3 it is 1,
  // since the index already stands inside that pair. Outside the text the code point is 0 but the
  // length stays 1, so a loop that adds it still advances.
  struct TCase {
    Integer Index;
    Integer Length;
    Integer PrevLength;
    Cardinal CodePoint;
  } Cases[] = {
      {0, 1, 0, 0},    {1, 1, 0, 0x61}, {2, 2, 1, 0x1F600}, {3, 1, 1, 0xDE00},
      {4, 1, 2, 0x62}, {5, 1, 1, 0},    {9, 1, 1, 0},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(oxCharLengthAt(Text, C.Index), C.Length) << C.Index;
    EXPECT_EQ(oxPrevCharLength(Text, C.Index), C.PrevLength) << C.Index;
    EXPECT_EQ(oxCodePointAt(Text, C.Index), C.CodePoint) << C.Index;
  }
  // A lone low surrogate at the start is a character of its own: stepping back stays in the text.
  EXPECT_EQ(oxPrevCharLength(u"\xDC00x", 2), 1);
  // A high surrogate without its partner is itself.
  EXPECT_EQ(oxCodePointAt(u"\xD83Dx", 1), 0xD83Du);
  EXPECT_EQ(oxCodePointAt(u"\xD83D", 1), 0xD83Du);
}

TEST_F(StringsTest, MakeCopyAndFindCharacters) {
  const UnicodeString Text = u"hello";
  const Char* P = Text.data();
  EXPECT_EQ(oxMakeString(P + 1, P + 4), u"ell");
  // An end before the start gives an empty string, not a negative length.
  EXPECT_EQ(oxMakeString(P + 4, P + 1), u"");
  EXPECT_EQ(oxMakeString(P + 1, 3), u"ell");
  EXPECT_EQ(oxMakeString(P, 0), u"");
  EXPECT_EQ(oxMakeString(nullptr, 3), u"");
  EXPECT_EQ(oxCopy(Text, 2, 3), u"ell");
  // The count is clipped to what is left: from the fourth character of "hello" only "lo" remains.
  EXPECT_EQ(oxCopy(Text, 4, 10), u"lo");

  EXPECT_EQ(oxFindChar(P, 5, u'l'), P + 2);
  EXPECT_EQ(oxFindChar(P, 2, u'l'), nullptr);  // only the first Count units
  EXPECT_EQ(oxFindChar(P, 0, u'h'), nullptr);
  EXPECT_EQ(oxFindChar(nullptr, 5, u'h'), nullptr);
  const char* A = "bytes";
  EXPECT_EQ(oxFindAnsiChar(A, 5, 't'), A + 2);
  EXPECT_EQ(oxFindAnsiChar(A, 2, 't'), nullptr);
  EXPECT_EQ(oxFindAnsiChar(nullptr, 5, 't'), nullptr);

  EXPECT_EQ(oxPosChar(u'l', Text), 3);
  EXPECT_EQ(oxPosChar(u'z', Text), 0);
  EXPECT_TRUE(oxContainsChar(u'o', Text));
  EXPECT_FALSE(oxContainsChar(u'O', Text));

  const UnicodeString Mixed = u"a1b2\u01003";
  EXPECT_EQ(oxCountChars(Mixed.data(), oxLength(Mixed), TOXCCharSet{u'1', u'2', u'3'}), 3);
  // U+0100 has the low byte of U+0000 but is not in a set of 8-bit characters.
  EXPECT_EQ(oxCountChars(Mixed.data(), oxLength(Mixed), TOXCCharSet{u'\0'}), 0);
  // Only the first two units, "a1", are examined; the "b" in third place is not counted.
  EXPECT_EQ(oxCountChars(Mixed.data(), 2, TOXCCharSet{u'a', u'b'}), 1);
}

TEST_F(StringsTest, PositionsWithCaseOffsetAndWholeWords) {
  // Whole words need a boundary on both sides, and "_", brackets and guillemets are boundaries, so
  // "cat_x" matches at 1 while "cats" does not match. The search starts at Offset, yet the result
  // counts from the start of the text: "cat cat" from 2 gives 5. An empty search text is never
  // found.
  struct TCase {
    const char16_t* Sub;
    const char16_t* Text;
    bool IgnoreCase;
    bool WholeWords;
    Integer Offset;
    Integer Expected;
  } Cases[] = {
      {u"cat", u"concat cat", false, true, 1, 8}, {u"cat", u"cats", false, true, 1, 0},
      {u"cat", u"cat_x", false, true, 1, 1},      {u"cat", u"concat cat", false, false, 1, 4},
      {u"CAT", u"the Cat.", true, true, 1, 5},    {u"CAT", u"the Cat.", false, true, 1, 0},
      {u"cat", u"(cat)", false, true, 1, 2},      {u"cat", u"\u00ABcat\u00BB", false, true, 1, 2},
      {u"cat", u"cat cat", false, true, 2, 5},    {u"cat", u"xcat", false, true, 1, 0},
      {u"a", u"aaa", false, false, 3, 3},         {u"", u"abc", false, false, 1, 0},
      {u"abc", u"", false, false, 1, 0},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(oxPosEx(C.Sub, C.Text, C.IgnoreCase, C.WholeWords, C.Offset), C.Expected)
        << U8(C.Sub) << " in " << U8(C.Text);
    // oxPos has no whole-word option, so it can be held against the same expected values only in
    // the rows that do not use it.
    if (!C.WholeWords) {
      EXPECT_EQ(oxPos(C.Sub, C.Text, C.IgnoreCase, C.Offset), C.Expected)
          << U8(C.Sub) << " in " << U8(C.Text);
    }
  }
  // Ignoring case does not ignore accents: the plain "E" at position 1 is no match for the
  // accented letter, so the first hit is at 3.
  EXPECT_EQ(oxPos(u"\u00E9T\u00C9", u"Et\u00C9T\u00E9", true), 3);
  EXPECT_TRUE(oxContains(u"LO W", u"hello world", true));
  EXPECT_FALSE(oxContains(u"LO W", u"hello world", false));
}

TEST_F(StringsTest, FindBytesTestsEveryCandidate) {
  const Byte Buffer[] = {'a', 'b', 'a', 'x', 'a', 'b', 'c', 'a', 'b', 'c'};
  Integer Position = -1;
  // "a?c" candidates: first and last bytes agree at 4 ("abc"); the middle byte decides.
  EXPECT_TRUE(oxFindBytes("abc", Buffer, 3, 10, 0, Position));
  // Positions are offsets from the start of the buffer, not from the start offset of the search:
  // the next call begins at 5 and still reports 7.
  EXPECT_EQ(Position, 4);
  EXPECT_TRUE(oxFindBytes("abc", Buffer, 3, 10, 5, Position));
  EXPECT_EQ(Position, 7);
  // "axc" agrees with the buffer in first and last byte at 4 and at 7, but the middle byte there
  // is "b". A search comparing only the ends would wrongly succeed.
  EXPECT_FALSE(oxFindBytes("axc", Buffer, 3, 10, 0, Position));
  // The end offset is exclusive.
  EXPECT_FALSE(oxFindBytes("abc", Buffer, 3, 6, 0, Position));
  // With the end at 7 the match in bytes 4 to 6 just fits; with 6 its last byte lies outside.
  EXPECT_TRUE(oxFindBytes("abc", Buffer, 3, 7, 0, Position));
  // Empty pattern, pattern longer than the range, bad ranges.
  EXPECT_FALSE(oxFindBytes("abc", Buffer, 0, 10, 0, Position));
  // Three bytes from offset 8 would end at 11, beyond the range of 10, so no comparison may start.
  EXPECT_FALSE(oxFindBytes("abc", Buffer, 3, 10, 8, Position));
  EXPECT_FALSE(oxFindBytes("abc", Buffer, 3, 2, 0, Position));
  EXPECT_FALSE(oxFindBytes("abc", Buffer, 3, 10, -1, Position));
  EXPECT_FALSE(oxFindBytes(nullptr, Buffer, 3, 10, 0, Position));
  // Single-byte pattern at the last byte.
  EXPECT_TRUE(oxFindBytes("c", Buffer, 1, 10, 7, Position));
  EXPECT_EQ(Position, 9);
}

TEST_F(StringsTest, FindStringMatchesOnlyWholeCharacters) {
  // Units 4100 0000 0041: the bytes 00 41 00 00 41 00 hold the bytes of "A" (41 00) at offset 1
  // (half of two characters) and at offset 4 (the character itself).
  const Char Units[] = {0x4100, 0x0000, 0x0041};
  Integer Position = -1;
  EXPECT_TRUE(oxFindBytes(u"A", Units, 2, 6, 0, Position));
  EXPECT_EQ(Position, 1);
  // The byte search stops at the hit at offset 1. The string search has to discard that odd offset
  // and carry on, not give up, to reach the real character at 4.
  EXPECT_TRUE(oxFindString(u"A", Units, 6, 0, Position));
  EXPECT_EQ(Position, 4);
  // The first four bytes hold only the misaligned hit, so nothing is found.
  EXPECT_FALSE(oxFindString(u"A", Units, 4, 0, Position));

  const UnicodeString Text = u"one two two";
  // The limits are bytes although the data are UTF-16 units: 11 units make 22 bytes, and "two" at
  // units 4 and 8 is reported at 8 and 16. Starting from 9 skips the first of them.
  EXPECT_TRUE(oxFindString(u"two", Text.data(), 22, 0, Position));
  EXPECT_EQ(Position, 8);
  EXPECT_TRUE(oxFindString(u"two", Text.data(), 22, 9, Position));
  EXPECT_EQ(Position, 16);
  EXPECT_FALSE(oxFindString(u"", Text.data(), 22, 0, Position));
}

TEST_F(StringsTest, CopyToBufferZeroesFirst) {
  Char Buffer[6];
  std::fill(std::begin(Buffer), std::end(Buffer), u'#');
  oxCopyToBuffer(Buffer, u"ab", 5);
  // The sixth unit lies outside the capacity of 5 and must keep its mark. The expected text needs
  // an explicit length because it contains zeros.
  EXPECT_EQ(UnicodeString(Buffer, 6), UnicodeString(u"ab\0\0\0#", 6));
  // The capacity is now 4, so the zero in the fifth unit is left from the first call. A caller who
  // needs a terminator must pass one unit less than the buffer holds.
  oxCopyToBuffer(Buffer, u"abcdefgh", 4);
  EXPECT_EQ(UnicodeString(Buffer, 6), UnicodeString(u"abcd\0#", 6));  // no terminator when full
}

// ---------------------------------------------------------------------------------------------
// Splitting.

TEST_F(StringsTest, SplitFlags) {
  // Bit 1 of Flags trims the parts and bit 2 drops empty ones. Trimming comes first, so with 3 the
  // blank part of "a, ,b" becomes empty and disappears. Delimiters is a set of single characters,
  // not one separator text. A lone delimiter yields two empty parts, while an empty text yields
  // none at all.
  struct TCase {
    const char16_t* Text;
    const char16_t* Delimiters;
    Integer Flags;
    std::vector<UnicodeString> Parts;
  } Cases[] = {
      {u"a, ,b", u",", 3, {u"a", u"b"}},
      {u"a, ,b", u",", 0, {u"a", u" ", u"b"}},
      {u"a, ,b", u",", 1, {u"a", u"", u"b"}},
      {u"a,,b", u",", 0, {u"a", u"", u"b"}},
      {u"a,,b", u",", 2, {u"a", u"b"}},
      {u"a,b,", u",", 0, {u"a", u"b", u""}},
      {u"a,b,", u",", 2, {u"a", u"b"}},
      {u",", u",", 0, {u"", u""}},
      {u",", u",", 2, {}},
      {u"", u",", 0, {}},
      {u"a;b c", u"; ", 0, {u"a", u"b", u"c"}},
      {u"\t x \r\n", u",", 1, {u"x"}},
      {u"abc", u"", 0, {u"abc"}},
  };
  for (const TCase& C : Cases) {
    // The list starts with an entry that must be gone afterwards: the function replaces the
    // content and does not append to it.
    std::vector<UnicodeString> Parts{u"stale"};
    Integer N = oxSplitString(C.Text, C.Delimiters, Parts, C.Flags);
    EXPECT_EQ(N, static_cast<Integer>(C.Parts.size())) << U8(C.Text) << " flags " << C.Flags;
    EXPECT_EQ(Parts, C.Parts) << U8(C.Text) << " flags " << C.Flags;
  }
}

TEST_F(StringsTest, SplitIntoIntegers) {
  Integer Values[3] = {-1, -1, -1};
  // The result is the number of parts in the text, 5, although only 3 values fit and are stored.
  // It may exceed the array size, so a caller must not use it unchecked as a loop limit.
  EXPECT_EQ(oxSplitStringAsIntegerArray(u"5,x,-7,9,10", u',', Values, 3), 5);
  EXPECT_EQ(Values[0], 5);
  EXPECT_EQ(Values[1], 0);
  EXPECT_EQ(Values[2], -7);

  Integer One[1] = {-1};
  EXPECT_EQ(oxSplitStringAsIntegerArray(u"", u',', One, 1), 0);
  EXPECT_EQ(oxSplitStringAsIntegerArray(u"1,2", u',', nullptr, 1), 0);
  EXPECT_EQ(oxSplitStringAsIntegerArray(u"1,2", u',', One, 0), 0);
  // Checked once for the three calls above: an empty text, a null array and a capacity of 0 write
  // nothing.
  EXPECT_EQ(One[0], -1);
}

// ---------------------------------------------------------------------------------------------
// Case and comparison.

TEST_F(StringsTest, CaseMappingKeepsTheLength) {
  // Sharp s has no single-unit upper-case form in the simple mapping and stays as it is. Expanding
  // it to "SS" would shift every position behind it.
  EXPECT_EQ(oxUpperCase(u"stra\u00DFe \u00E9t\u00E9 \u03C3"), u"STRA\u00DFE \u00C9T\u00C9 \u03A3");
  // The full lower-case form of U+0130 has two units; the simple one keeps the length.
  EXPECT_EQ(oxLowerCase(u"\u0130STANBUL \u00C9"), u"istanbul \u00E9");
  EXPECT_EQ(oxLowerCase(u"ABC \u0416 \U00010400"), u"abc \u0436 \U00010428");  // Deseret pair stays a pair
  EXPECT_EQ(oxUpperCase(u"\xD801"), u"\xD801");                                // lone surrogate kept
  EXPECT_EQ(oxUpperCaseChar(u'\u00E9'), u'\u00C9');
  EXPECT_EQ(oxUpperCaseChar(u'\u00DF'), u'\u00DF');
  EXPECT_EQ(oxUpperCaseChar(u'1'), u'1');
}

TEST_F(StringsTest, Capitalization) {
  // The letter after a blank, hyphen, underscore, bracket, dot or opening guillemet is raised, but
  // not the one after an apostrophe, hence "O'neil". KeepCase leaves the other letters alone;
  // without it they are lowered.
  struct TCase {
    const char16_t* Text;
    bool KeepCase;
    const char16_t* Expected;
  } Words[] = {
      {u"o'neil smith-jones", false, u"O'neil Smith-Jones"},
      {u"HELLO wORLD", false, u"Hello World"},
      {u"HELLO wORLD", true, u"HELLO WORLD"},
      {u"a_b(c)d.e", false, u"A_B(C)D.E"},
      {u"\u00E9t\u00E9 \u00AB\u00E0 la\u00BB", false, u"\u00C9t\u00E9 \u00AB\u00C0 La\u00BB"},
      {u"", false, u""},
  };
  for (const TCase& C : Words)
    EXPECT_EQ(oxCapitalizeWords(C.Text, C.KeepCase), C.Expected) << U8(C.Text);

  // The first letter is raised, not the first character: digits, blanks and hyphens in front are
  // passed over, so "123 abc DEF" becomes "123 Abc def". The remaining text is lowered.
  struct TFirstCase {
    const char16_t* Text;
    const char16_t* Expected;
  } Firsts[] = {
      {u"HELLO WORLD", u"Hello world"},
      {u"123 abc DEF", u"123 Abc def"},
      {u"  -x", u"  -X"},
      {u"42", u"42"},
      {u"", u""},
  };
  for (const TFirstCase& C : Firsts)
    EXPECT_EQ(oxCapitalizeFirst(C.Text), C.Expected) << U8(C.Text);
}

TEST_F(StringsTest, LocaleComparisonAndItsRelatives) {
  // The locale's order, not the code units': "a" < "B" < "c"; accents come after the base letter.
  EXPECT_EQ(oxCompareStrings(u"a", u"B", false), -1);
  EXPECT_EQ(oxCompareStrings(u"B", u"c", false), -1);
  EXPECT_EQ(oxCompareStrings(u"\u00E9", u"f", false), -1);
  EXPECT_EQ(oxCompareStrings(u"abc", u"abc", false), 0);
  EXPECT_NE(oxCompareStrings(u"abc", u"ABC", false), 0);
  EXPECT_EQ(oxCompareStrings(u"abc", u"ABC", true), 0);
  EXPECT_EQ(oxCompareStrings(u"b", u"A", true), 1);
  const Char A[] = {u'x', u'a', u'b', u'z'};
  const Char B[] = {u'A', u'B', 0};
  // The buffers are compared by the counts given, so the "x" before and the "z" after the piece
  // play no part.
  EXPECT_EQ(oxCompareStringBuffers(A + 1, B, 2, 2, true), 0);
  EXPECT_EQ(oxCompareStringBuffers(A + 1, B, 2, -1, true), 0);  // up to the terminator
  // With three units the first side is "abz", which is longer than "AB" with an otherwise equal
  // beginning and therefore greater.
  EXPECT_EQ(oxCompareStringBuffers(A + 1, B, 3, 2, true), 1);

  EXPECT_TRUE(oxSameText(u"Stra\u00DFe", u"STRA\u00DFE"));
  EXPECT_FALSE(oxSameText(u"abc", u"abcd"));
  EXPECT_FALSE(oxSameText(u"abc", u"abd"));

  // An empty affix matches any text, the empty one included, and an affix longer than the text is
  // simply no match.
  struct TAffixCase {
    const char16_t* Text;
    const char16_t* Affix;
    bool IgnoreCase;
    bool Begins;
    bool Ends;
  } Affixes[] = {
      {u"Hello.txt", u"hello", true, true, false},
      {u"Hello.txt", u"hello", false, false, false},
      {u"Hello.txt", u".TXT", true, false, true},
      {u"Hello.txt", u".txt", false, false, true},
      {u"ab", u"abc", true, false, false},
      {u"ab", u"", false, true, true},
      {u"", u"", false, true, true},
  };
  for (const TAffixCase& C : Affixes) {
    EXPECT_EQ(oxBeginsWith(C.Text, C.Affix, C.IgnoreCase), C.Begins) << U8(C.Text) << " " << U8(C.Affix);
    EXPECT_EQ(oxEndsWith(C.Text, C.Affix, C.IgnoreCase), C.Ends) << U8(C.Text) << " " << U8(C.Affix);
  }

  const std::vector<UnicodeString> Items{u"Alpha", u"beta"};
  EXPECT_TRUE(oxStringInArray(u"beta", Items, false));
  EXPECT_FALSE(oxStringInArray(u"BETA", Items, false));
  EXPECT_TRUE(oxStringInArray(u"BETA", Items, true));
  EXPECT_FALSE(oxStringInArray(u"gamma", Items, true));
  EXPECT_TRUE(oxStringInArray(u"alpha", {u"x", u"ALPHA"}, true));
  EXPECT_FALSE(oxStringInArray(u"a", std::vector<UnicodeString>(), true));
}

TEST_F(StringsTest, LogicalCompare) {
  // Runs of digits compare by value and the rest as text. Leading zeros do not count, so "a01"
  // equals "a1" and the comparison moves on to what follows. A result of 0 thus does not mean that
  // the texts are identical. For very long runs, 20 nines still rank below a 1 with 20 zeros,
  // since that number has more digits.
  struct TCase {
    const char16_t* A;
    const char16_t* B;
    bool IgnoreCase;
    Integer Expected;
  } Cases[] = {
      {u"file9", u"file10", false, -1},
      {u"file10", u"file10", false, 0},
      {u"a01", u"a1", false, 0},
      {u"a01b", u"a1c", false, -1},
      {u"", u"", false, 0},
      {u"", u"a", false, -1},
      {u"a", u"", false, 1},
      {u"ABC", u"abc", true, 0},
      {u"2", u"10", false, -1},
      {u"x2y", u"x2", false, 1},
      {u"file\uFF11\uFF10", u"file9", false, 1},  // fullwidth digits count by value
      {u"v\uFF10\uFF12", u"v2", false, 0},
      // Runs beyond 64 bits compare by their digits instead of wrapping.
      {u"x18446744073709551616", u"x1", false, 1},
      {u"x99999999999999999999", u"x100000000000000000000", false, -1},
      {u"x12345678901234567890", u"x12345678901234567891", false, -1},
      {u"x000000000000000000000000042", u"x42", false, 0},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(oxLogicalCompare(C.A, C.B, C.IgnoreCase), C.Expected) << U8(C.A) << " vs " << U8(C.B);
    // Swapping the arguments must reverse the sign, a property sorting depends on.
    EXPECT_EQ(oxLogicalCompare(C.B, C.A, C.IgnoreCase), -C.Expected) << U8(C.B) << " vs " << U8(C.A);
  }
  // Case decides without IgnoreCase, and the locale orders the letters.
  EXPECT_NE(oxLogicalCompare(u"ABC", u"abc", false), 0);
  EXPECT_EQ(oxLogicalCompare(u"item a", u"item B", false), -1);
}

// ---------------------------------------------------------------------------------------------
// Replacing and trimming.

TEST_F(StringsTest, StringReplace) {
  // Matches are taken from the left and do not overlap: in "aaa" the first two letters become "b"
  // and the last one stays. The replacement is inserted literally, so "[$0]" has no special
  // meaning, and an empty pattern leaves the text unchanged.
  struct TCase {
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* Replacement;
    bool IgnoreCase;
    bool WholeWords;
    const char16_t* Expected;
  } Cases[] = {
      {u"cat, CAT.", u"Cat", u"dog", true, true, u"dog, dog."},
      {u"cat, CAT.", u"Cat", u"dog", false, true, u"cat, CAT."},
      {u"concat cat cats", u"cat", u"X", false, true, u"concat X cats"},
      {u"concat cat cats", u"cat", u"X", false, false, u"conX X Xs"},
      {u"aaa", u"aa", u"b", false, false, u"ba"},
      {u"abc", u"", u"x", false, false, u"abc"},
      {u"", u"a", u"x", false, false, u""},
      {u"abab", u"ab", u"", false, false, u""},
      {u"xABy", u"ab", u"[$0]", true, false, u"x[$0]y"},
      // The upper-case form of sharp s is itself here, so positions found ignoring case hold.
      {u"Stra\u00DFe und STRASSE", u"UND", u"&", true, false, u"Stra\u00DFe & STRASSE"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(oxStringReplace(C.Text, C.Pattern, C.Replacement, C.IgnoreCase, C.WholeWords), C.Expected)
        << U8(C.Text) << " / " << U8(C.Pattern);
}

TEST_F(StringsTest, ReplaceAndRemoveCharacters) {
  EXPECT_EQ(oxReplaceChar(u"a-b-c", u'-', u'+'), u"a+b+c");
  EXPECT_EQ(oxReplaceChar(u"abc", u'x', u'+'), u"abc");
  // Built with an explicit length of 6, because the zero in the middle would otherwise end the
  // string and hide the second hyphen.
  const UnicodeString WithNull(u"a-b\0-c", 6);
  EXPECT_EQ(oxReplaceChar(WithNull, u'-', u'+'), UnicodeString(u"a+b\0-c", 6));  // stops at U+0000
  // The second argument is a set: each character in it is replaced on its own by the single
  // replacement character.
  EXPECT_EQ(oxReplaceChars(u"a/b\\c:d", u"/\\:", u'_'), u"a_b_c_d");
  EXPECT_EQ(oxRemoveChar(u"a b  c ", u' '), u"abc");
  EXPECT_EQ(oxRemoveChar(u"abc", u'x'), u"abc");
}

TEST_F(StringsTest, RemoveDiacritics) {
  // The rows probe the first and last code of the accented ranges and the codes just beyond them.
  // One unit always maps to one unit, so U+00C6 becomes a plain "A", not "AE". The mapping is not
  // symmetric in case: U+010D is converted but its capital U+010C is not.
  struct TCase {
    Char From;
    Char To;
  } Cases[] = {
      {0x00C0, u'A'},
      {0x00C6, u'A'},
      {0x00C8, u'E'},
      {0x00CB, u'E'},
      {0x00CC, u'I'},
      {0x00CF, u'I'},
      {0x00D2, u'O'},
      {0x00D6, u'O'},
      {0x00D9, u'U'},
      {0x00DC, u'U'},
      {0x00E0, u'a'},
      {0x00E6, u'a'},
      {0x00E8, u'e'},
      {0x00EB, u'e'},
      {0x00EC, u'i'},
      {0x00EF, u'i'},
      {0x00F2, u'o'},
      {0x00F6, u'o'},
      {0x00F9, u'u'},
      {0x00FC, u'u'},
      {0x010D, u'c'},
      {0x0159, u'r'},
      {0x017E, u'z'},
      {0x0401, 0x0415},
      {0x0451, 0x0435},
      // Outside the table: unchanged.
      {0x00C7, 0x00C7},
      {0x00D1, 0x00D1},
      {0x00D8, 0x00D8},
      {0x00DD, 0x00DD},
      {0x00E7, 0x00E7},
      {0x00F1, 0x00F1},
      {0x00BF, 0x00BF},
      {0x00F7, 0x00F7},
      {0x010C, 0x010C},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(oxRemoveDiacritics(UnicodeString(1, C.From)), UnicodeString(1, C.To)) << int(C.From);
  EXPECT_EQ(oxRemoveDiacritics(u"Dvo\u0159\u00E1k \u2013 \u00C9t\u00E9"), u"Dvorak \u2013 Ete");
  EXPECT_EQ(oxRemoveDiacritics(u""), u"");
}

TEST_F(StringsTest, LineBreaks) {
  // CR LF in this order is one break. LF CR is two, which leaves an empty piece between the
  // separators before "e".
  EXPECT_EQ(oxReplaceLineBreaks(u"a\r\nb\rc\nd\n\re", u" | "), u"a | b | c | d |  | e");
  EXPECT_EQ(oxRemoveLineBreaks(u"a\r\nb\r\n"), u"ab");
  // The two characters backslash and "n" turn into CR LF. Other escapes and a backslash at the end
  // are kept as they are.
  EXPECT_EQ(oxUnescapeLineBreaks(u"one\\ntwo\\n"), u"one\r\ntwo\r\n");
  EXPECT_EQ(oxUnescapeLineBreaks(u"a\\tb\\"), u"a\\tb\\");
}

TEST_F(StringsTest, DupeAndTrim) {
  EXPECT_EQ(oxDupeString(u"ab", 3), u"ababab");
  EXPECT_EQ(oxDupeString(u"ab", 0), u"");
  EXPECT_EQ(oxDupeString(u"ab", -2), u"");
  EXPECT_EQ(oxDupeString(u"", 5), u"");

  EXPECT_EQ(oxTrim(u" \t\r\nab c\x01 "), u"ab c");
  EXPECT_EQ(oxTrim(u"abc"), u"abc");
  // A text made up only of blanks trims to nothing. 0x1F counts as a blank because the test is for
  // codes below 33, not for particular characters.
  EXPECT_EQ(oxTrim(u" \t \x1F"), u"");
  EXPECT_EQ(oxTrim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");  // only characters below 33 are blanks
}

// =============================================================================================
// Encodings.

TEST_F(StringsTest, EncodingsAreCachedByCodePage) {
  // Code page 0 stands for the system ANSI encoding and yields the same object as
  // TEncoding::ANSI().
  TEncoding* Ansi = TOXCEncodings::Get(0);
  EXPECT_EQ(Ansi, TEncoding::ANSI());
  EXPECT_TRUE(Ansi->IsSingleByte());

  TEncoding* Cyrillic = TOXCEncodings::Get(1251);
  EXPECT_EQ(Cyrillic->CodePage(), 1251u);
  // The address is compared, not just the code page: asking again, by number or by name in any
  // case, must return the one cached object. Code elsewhere can then compare encodings by pointer,
  // as the tests below do.
  EXPECT_EQ(TOXCEncodings::Get(1251), Cyrillic);
  EXPECT_EQ(TOXCEncodings::Get(u"windows-1251"), Cyrillic);
  EXPECT_EQ(TOXCEncodings::Get(u"WINDOWS-1251"), Cyrillic);

  EXPECT_EQ(TOXCEncodings::Get(u"UTF-8"), TEncoding::UTF8());
  EXPECT_EQ(TOXCEncodings::Get(u"utf-16"), TEncoding::Unicode());
  EXPECT_EQ(TOXCEncodings::Get(u"Utf-16BE"), TEncoding::BigEndianUnicode());

  // Unknown ones raise and leave the cache as it was.
  EXPECT_THROW(TOXCEncodings::Get(987654), EEncodingError);
  EXPECT_THROW(TOXCEncodings::Get(u"no-such-encoding"), EEncodingError);
  EXPECT_EQ(TOXCEncodings::Get(1251), Cyrillic);

  // The default is looked up on each call, so it follows oxDefaultCodePage straight away: ANSI
  // while that is 0, then the cached 1251 object.
  EXPECT_EQ(TOXCEncodings::Default(), Ansi);
  oxDefaultCodePage = 1251;
  EXPECT_EQ(TOXCEncodings::Default(), Cyrillic);
  EXPECT_EQ(oxEncodingASCII(), TEncoding::ASCII());
}

TEST_F(StringsTest, EncodingsAreSharedBetweenThreads) {
  constexpr int ThreadCount = 6;
  // Each thread writes only to its own slot, so the array needs no lock, and it is read only after
  // the threads have been joined.
  TEncoding* Seen[ThreadCount] = {};
  std::vector<std::thread> Threads;
  for (int I = 0; I < ThreadCount; ++I)
    Threads.emplace_back([I, &Seen] {
      // Alternating between two code pages makes the threads ask for the same entries at the same
      // time, including the moment when one may still have to be created.
      for (int K = 0; K < 200; ++K)
        Seen[I] = TOXCEncodings::Get(K % 2 ? 1250 : 866);
      Seen[I] = TOXCEncodings::Get(1250);
    });
  for (auto& T : Threads)
    T.join();
  // If two threads had each created an encoding for 1250, at least one slot would differ from the
  // cached object.
  for (TEncoding* E : Seen)
    EXPECT_EQ(E, TOXCEncodings::Get(1250));
}

TEST_F(StringsTest, DetectEncodingByMark) {
  TEncoding* Fallback = TOXCEncodings::Get(1251);
  // The returned length is the number of bytes to skip before the text. An incomplete mark such as
  // EF BB counts as none: length 0 and the default encoding. When no default is passed either, the
  // choice falls to ANSI, because oxDefaultCodePage is 0 here.
  struct TCase {
    TBytes Bytes;
    TEncoding* Default;
    TEncoding* Expected;
    Integer Length;
  } Cases[] = {
      {BytesOf({0xEF, 0xBB, 0xBF, 'x'}), Fallback, TEncoding::UTF8(), 3},
      {BytesOf({0xFF, 0xFE}), Fallback, TEncoding::Unicode(), 2},
      {BytesOf({0xFE, 0xFF, 0, 'a'}), Fallback, TEncoding::BigEndianUnicode(), 2},
      {BytesOf({0xEF, 0xBB}), Fallback, Fallback, 0},
      {BytesOf({0xFF, 0xFE, 0, 0}), Fallback, TEncoding::Unicode(), 2},  // no UTF-32 mark
      {BytesOf({'a', 'b'}), Fallback, Fallback, 0},
      {TBytes(), nullptr, TEncoding::ANSI(), 0},
  };
  for (const TCase& C : Cases) {
    TEncoding* Found = nullptr;
    EXPECT_EQ(oxDetectEncoding(C.Bytes, Found, C.Default), C.Length);
    EXPECT_EQ(Found, C.Expected);
  }
}

TEST_F(StringsTest, LoadTextCases) {
  TEncoding* Fallback = TOXCEncodings::Get(1251);
  // The mark overrides the default passed in and is not part of the text. An odd last byte in
  // UTF-16 is dropped. The fallback after broken UTF-8 goes to TOXCEncodings::Default(), not to
  // the encoding the caller named: in the row "fallback after mark" that is 1251, yet the result
  // is read as ANSI.
  struct TCase {
    const char* Name;
    TBytes Bytes;
    TEncoding* Default;
    UnicodeString Text;
    TEncoding* Encoding;
  } Cases[] = {
      {"utf-16 le", BytesOf({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}), Fallback, u"AB", TEncoding::Unicode()},
      {"odd last byte", BytesOf({0xFF, 0xFE, 0x41, 0x00, 0x42}), Fallback, u"A", TEncoding::Unicode()},
      {"mark alone", BytesOf({0xEF, 0xBB, 0xBF}), Fallback, u"", TEncoding::UTF8()},
      {"utf-8", BytesOf({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), Fallback, u"\u00E9", TEncoding::UTF8()},
      {"utf-16 be", BytesOf({0xFE, 0xFF, 0x04, 0x16}), Fallback, u"\u0416", TEncoding::BigEndianUnicode()},
      {"no mark", BytesOf({0xC6, 'a'}), Fallback, u"\u0416a", Fallback},
      {"no mark, no default", BytesOf({0xE9}), nullptr, u"\u00E9", TEncoding::ANSI()},
      {"empty", TBytes(), Fallback, u"", Fallback},
      // Broken UTF-8 falls back once to the default encoding (the ANSI one here).
      {"fallback after mark", BytesOf({0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xE9}), Fallback, u"caf\u00E9",
       TEncoding::ANSI()},
      {"fallback of default", BytesOf({'c', 'a', 'f', 0xE9}), TEncoding::UTF8(), u"caf\u00E9",
       TEncoding::ANSI()},
  };
  for (const TCase& C : Cases) {
    // A new stream for each row, because loading reads from the current position and leaves the
    // stream at its end.
    TOwned<TBytesStream> Stream(CreateObject<TBytesStream>(C.Bytes));
    TEncoding* Used = nullptr;
    UnicodeString Text = u"stale";
    oxLoadText(Stream.get(), C.Default, Used, Text);
    EXPECT_EQ(Text, C.Text) << C.Name;
    EXPECT_EQ(Used, C.Encoding) << C.Name;
    EXPECT_EQ(Stream->Position(), Stream->Size()) << C.Name;
  }
  // The fallback is the default encoding of the moment.
  oxDefaultCodePage = 1251;
  // C6 opens a two-byte sequence that FF cannot continue, so UTF-8 fails and both bytes are read
  // again in code page 1251.
  TOwned<TBytesStream> Stream(CreateObject<TBytesStream>(BytesOf({0xC6, 0xFF})));
  TEncoding* Used = nullptr;
  UnicodeString Text;
  oxLoadText(Stream.get(), TEncoding::UTF8(), Used, Text);
  EXPECT_EQ(Used, TOXCEncodings::Get(1251));
  EXPECT_EQ(Text, u"\u0416\u044F");
}

TEST_F(StringsTest, DetectionStartsAtThePosition) {
  TOwned<TBytesStream> Stream(CreateObject<TBytesStream>(BytesOf({'x', 'y', 0xFF, 0xFE, 'A', 0})));
  // The mark stands at offset 2, behind two other bytes. It must be looked for at the current
  // position, and the stream then moves past it, to 4.
  Stream->SetPosition(2);
  EXPECT_EQ(oxDetectEncoding(Stream.get(), nullptr), TEncoding::Unicode());
  EXPECT_EQ(Stream->Position(), 4);

  // Without a mark the stream goes back to where it was; fewer than 3 bytes are fine.
  Stream->SetPosition(4);
  EXPECT_EQ(oxDetectEncoding(Stream.get(), TEncoding::UTF8()), TEncoding::UTF8());
  EXPECT_EQ(Stream->Position(), 4);

  Stream->SetPosition(2);
  UnicodeString Text;
  oxLoadText(Stream.get(), nullptr, Text);
  EXPECT_EQ(Text, u"A");

  TEncoding* Used = nullptr;
  // Without a stream the text is cleared, so the "A" from before must not remain, and the encoding
  // reported is the one passed in.
  oxLoadText(nullptr, TEncoding::UTF8(), Used, Text);
  EXPECT_EQ(Text, u"");
  EXPECT_EQ(Used, TEncoding::UTF8());
}

// =============================================================================================
// String builder.

// Empties the pool by taking its builders and freeing them outright.
void DrainBuilderPool() {
  // Free is used because Release would put the builder straight back. If the pool holds fewer
  // builders, Get supplies new ones, which are freed as well, so the pool is empty afterwards in
  // either case.
  for (int I = 0; I < TOXCStringBuilder::PoolSize; ++I)
    TOXCStringBuilder::Get(0)->Free();
}

TEST_F(StringsTest, BuilderAppendsAndGrows) {
  TOwned<TOXCStringBuilder> B(CreateObject<TOXCStringBuilder>(4));
  // The cast selects the form that appends a number as decimal text. An empty piece and a null
  // pointer add nothing, even with a count of 3.
  B->Append(u"ab").Append(u'c').Append(Integer(-12)).Append(u"", 0).Append(nullptr, 3);
  EXPECT_EQ(B->ToString(), u"abc-12");
  EXPECT_EQ(B->Length(), 6);
  EXPECT_EQ(B->Capacity(), 6);  // 4 * 3 / 2 holds the 6 units needed

  // Growth takes one and a half times the capacity if that is enough, otherwise twice the need.
  // From 10, a need of 15 gives 15, but 16 gives 32. From 1 the half step rounds down to 1, so a
  // need of 2 gives 4.
  struct TGrowCase {
    Integer Capacity;
    Integer Needed;
    Integer Expected;
  } Grows[] = {{10, 11, 15}, {10, 15, 15}, {10, 16, 32}, {0, 1, 2}, {1, 2, 4}};
  for (const TGrowCase& C : Grows) {
    TOXCStringBuilder G(C.Capacity);
    G.Grow(C.Needed);
    EXPECT_EQ(G.Capacity(), C.Expected) << C.Capacity << " " << C.Needed;
  }

  // Appending a piece of the builder's own buffer survives the growth that moves it.
  TOXCStringBuilder Self(3);
  Self.Append(u"xyz");
  Self.Append(Self.Data(), 3);
  EXPECT_EQ(Self.ToString(), u"xyzxyz");

  // Builder indexes count from 0, and an insert at the length appends. The steps give ">abc-12",
  // ">abc-12<" and ">ab--c-12<"; Length is taken after the first insert, so it is 7.
  B->Insert(0, u">").Insert(B->Length(), u"<").Insert(3, u"--").Insert(2, u"");
  EXPECT_EQ(B->ToString(), u">ab--c-12<");
  // A count of -1 means up to the end of the part's source: "234" comes first, then "56". A start
  // at the very end is allowed with a count of 0 and adds nothing.
  B->AppendPart(u"0123456", 2, 3).AppendPart(u"0123456", 5, -1).AppendPart(u"0123456", 7, 0);
  EXPECT_EQ(B->ToString(), u">ab--c-12<23456");
  EXPECT_EQ(B->ToString(1, 2), u"ab");
  // With a count of 0 the start is not checked, so 99 does not raise. With a count of 1 even a
  // start equal to the length does, as the range test shows.
  EXPECT_EQ(B->ToString(99, 0), u"");

  B->SetLength(3);
  EXPECT_EQ(B->ToString(), u">ab");
  // The capacity may shrink down to the current length without losing text; below it, an error is
  // raised.
  B->SetCapacity(3);
  EXPECT_EQ(B->Capacity(), 3);
  EXPECT_EQ(B->ToString(), u">ab");
  B->SetLength(0);
  EXPECT_EQ(B->ToString(), u"");
}

TEST_F(StringsTest, BuilderRangeErrors) {
  TOXCStringBuilder B(8);
  B.Append(u"abcd");
  // The builder holds 4 units with a capacity of 8. Inserting at 4 would be valid, so 5 is the
  // first bad index. The number in the message varies by method: AppendPart names the start of the
  // part, whereas ToString(2, 3) names the last index it would need, 2 + 3 - 1 = 4.
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    const char* Message;
  } Cases[] = {
      {"part start negative", [&] { B.AppendPart(u"xyz", -1, 1); }, "List index out of bounds (-1)"},
      {"part too long", [&] { B.AppendPart(u"xyz", 1, 3); }, "List index out of bounds (1)"},
      {"part start beyond", [&] { B.AppendPart(u"xyz", 4, -1); }, "List index out of bounds (4)"},
      {"insert negative", [&] { B.Insert(-1, u"x"); }, "Parameter Index cannot be a negative value"},
      {"insert beyond", [&] { B.Insert(5, u"x"); }, "List index out of bounds (5)"},
      {"length negative", [&] { B.SetLength(-1); }, "Parameter Value cannot be a negative value"},
      {"capacity below length", [&] { B.SetCapacity(3); }, "List capacity out of bounds (3)"},
      {"count negative", [&] { (void)B.ToString(0, -1); }, "Parameter ACount cannot be a negative value"},
      {"start negative", [&] { (void)B.ToString(-1, 1); }, "List index out of bounds (-1)"},
      {"start at length", [&] { (void)B.ToString(4, 1); }, "List index out of bounds (4)"},
      {"range beyond", [&] { (void)B.ToString(2, 3); }, "List index out of bounds (4)"},
      {"negative capacity", [] { TOXCStringBuilder N(-1); }, "List capacity out of bounds (-1)"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(U8(MessageOf<ERangeError>(C.Action)), C.Message) << C.Name;
  // Nothing of it changed the builder.
  EXPECT_EQ(B.ToString(), u"abcd");
  // Growing before the arguments are checked would leave a larger capacity behind even though the
  // text stayed the same.
  EXPECT_EQ(B.Capacity(), 8);
}

TEST_F(StringsTest, BuilderPoolOrderAndLimit) {
  // Builders left in the pool by other tests would disturb the order checked here.
  DrainBuilderPool();
  TOXCStringBuilder* Made[5];
  for (auto& M : Made)
    M = TOXCStringBuilder::Get(16);
  for (auto* M : Made)
    M->Release();  // the first one released falls out of the four slots and is freed

  // The most recently released comes back first, with the length cleared and exactly the capacity
  // asked for.
  for (int I = 4; I >= 1; --I) {
    // A smaller capacity than the 16 the builder was made with is requested, to show that reuse
    // sets it again instead of keeping the old buffer size.
    TOXCStringBuilder* B = TOXCStringBuilder::Get(7);
    EXPECT_EQ(B, Made[I]);
    EXPECT_EQ(B->Length(), 0);
    EXPECT_EQ(B->Capacity(), 7);
    // The builders stay in use during the loop, so each further Get has to reach the next older
    // one.
    B->Append(u"used");
    Made[I] = B;
  }
  TOXCStringBuilder* Fresh = TOXCStringBuilder::Get(3);
  // The pool is empty now, so this must be a new object. The comparison holds because the other
  // four are still alive and their addresses cannot be handed out again.
  for (int I = 1; I <= 4; ++I)
    EXPECT_NE(Fresh, Made[I]);
  Fresh->Free();

  // Just below the limit a builder is pooled; at the limit it is freed.
  for (int I = 1; I <= 4; ++I)
    Made[I]->Free();
  // The pool is empty at this point, as the four were freed and not released, so the next Get can
  // only return this builder if it was really pooled.
  TOXCStringBuilder* Large = TOXCStringBuilder::Get(TOXCStringBuilder::MaxPooledCapacity - 1);
  Large->Release();
  TOXCStringBuilder* Again = TOXCStringBuilder::Get(1);
  EXPECT_EQ(Again, Large);
  Again->SetCapacity(TOXCStringBuilder::MaxPooledCapacity);
  Again->Release();
  TOXCStringBuilder* Other = TOXCStringBuilder::Get(1);
  EXPECT_NE(Other, Again);
  Other->Free();
  DrainBuilderPool();
}

TEST_F(StringsTest, BuilderPoolUnderThreads) {
  std::vector<std::thread> Threads;
  for (int T = 0; T < 6; ++T)
    Threads.emplace_back([T] {
      for (int K = 0; K < 500; ++K) {
        // The lease takes a builder for one round. If two threads were given the same one, or if
        // it came with old text, the string read back would hold foreign pieces. The many short
        // rounds keep the pool changing hands.
        auto B = TOXCStringBuilder::Lease(8);
        B->Append(Integer(T)).Append(u':').Append(Integer(K));
        EXPECT_EQ(B->ToString(), IntToStr(T) + u":" + IntToStr(K));
      }
    });
  for (auto& T : Threads)
    T.join();
}

// =============================================================================================
// Hexadecimal codes.

// A stream that is not a memory stream, over a byte array.
class TPlainStream : public TStream {
 public:
  explicit TPlainStream(TBytes ABytes) : FBytes(std::move(ABytes)) {}
  // Reads at most what is left: with 4 bytes and the position at 3, a request for 8 returns 1.
  // Seek does not limit the position, so the rest can be negative, such as 4 - 6 = -2; the lower
  // bound of 0 turns that into an empty read.
  Int64 Read(void* Buffer, Int64 Count) override {
    Int64 N = std::max<Int64>(0, std::min<Int64>(Count, static_cast<Int64>(FBytes.size()) - FPosition));
    if (N > 0) std::memcpy(Buffer, FBytes.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  // Reports that nothing was written, so the source bytes stay unchanged whatever a caller
  // attempts.
  Int64 Write(const void*, Int64) override { return 0; }
  // From the end, the offset is added to the size, so a negative value moves back into the data.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    FPosition = Origin == soBeginning ? Offset
                : Origin == soCurrent ? FPosition + Offset
                                      : static_cast<Int64>(FBytes.size()) + Offset;
    return FPosition;
  }

 private:
  TBytes FBytes;
  Int64 FPosition = 0;
};

TEST_F(StringsTest, HexEncoding) {
  const TBytes Bytes = BytesOf({0x00, 0xFF, 0x10, 0xA5});
  EXPECT_EQ(TOXCHexcode::Encode(Bytes.data(), 3), u"00ff10");
  EXPECT_EQ(TOXCHexcode::Encode(Bytes.data(), 0), u"");
  EXPECT_EQ(TOXCHexcode::Encode(nullptr, 3), u"");

  // A memory stream: all of it, wherever it stands, and it stays there.
  TOwned<TBytesStream> Memory(CreateObject<TBytesStream>(Bytes));
  Memory->SetPosition(2);
  EXPECT_EQ(TOXCHexcode::Encode(Memory.get()), u"00ff10a5");
  EXPECT_EQ(Memory->Position(), 2);
  // Another stream is read from its start and left at its end.
  TOwned<TPlainStream> Plain(CreateObject<TPlainStream>(Bytes));
  // Placed near the end, so that an encoder reading on from the current position would deliver
  // just "a5".
  Plain->SetPosition(3);
  EXPECT_EQ(TOXCHexcode::Encode(Plain.get()), u"00ff10a5");
  EXPECT_EQ(Plain->Position(), 4);
  // The cast picks the stream form, which treats a missing stream as empty.
  EXPECT_EQ(TOXCHexcode::Encode(static_cast<TStream*>(nullptr)), u"");

  // The fifth unit guards the end: EncodeWord writes exactly four digits, high one first and with
  // leading zeros, and adds no terminator. The pointer it returns is where the next digits would
  // go.
  Char Dest[5] = {0, 0, 0, 0, u'#'};
  EXPECT_EQ(TOXCHexcode::EncodeWord(0xBEEF, Dest), Dest + 4);
  EXPECT_EQ(UnicodeString(Dest, 5), u"beef#");
  TOXCHexcode::EncodeWord(0x0A01, Dest);
  EXPECT_EQ(UnicodeString(Dest, 4), u"0a01");
}

TEST_F(StringsTest, HexDigits) {
  // The rejected characters are mostly direct neighbours of the valid ranges: "/" and ":" around
  // the digits, "@" before "A", "`" before "a". U+0130 has the low byte 0x30, the code of "0", so
  // cutting the character to 8 bits before the test would accept it.
  struct TCase {
    Char C;
    bool Ok;
    Byte Nibble;
  } Cases[] = {{u'0', true, 0},  {u'9', true, 9},  {u'a', true, 10},   {u'f', true, 15},  {u'A', true, 10},
               {u'F', true, 15}, {u'g', false, 0}, {u'G', false, 0},   {u'/', false, 0},  {u':', false, 0},
               {u'@', false, 0}, {u'`', false, 0}, {0xFF10, false, 0}, {0x0130, false, 0}};
  for (const TCase& C : Cases) {
    // 0x77 is no possible nibble, so a success that leaves the result unset cannot pass.
    Byte Nibble = 0x77;
    EXPECT_EQ(TOXCHexcode::TryDecodeDigit(C.C, Nibble), C.Ok) << int(C.C);
    if (C.Ok) {
      EXPECT_EQ(Nibble, C.Nibble) << int(C.C);
    }
  }
  Byte Value = 0;
  EXPECT_TRUE(TOXCHexcode::TryDecodeByte(u'A', u'5', Value));
  EXPECT_EQ(Value, 0xA5);
  EXPECT_FALSE(TOXCHexcode::TryDecodeByte(u'A', u'x', Value));
  EXPECT_EQ(TOXCHexcode::DecodeByte(u'f', u'0'), 0xF0);
  // DecodeByte answers bad digits with 0, the same as for "00". Only TryDecodeByte tells the two
  // apart.
  EXPECT_EQ(TOXCHexcode::DecodeByte(u'x', u'0'), 0);
}

TEST_F(StringsTest, HexDecodingIntoAStream) {
  // Overwrites at the position and extends the stream; the position ends after the bytes.
  TOwned<TBytesStream> Stream(CreateObject<TBytesStream>(BytesOf({1, 2, 3})));
  Stream->SetPosition(2);
  EXPECT_TRUE(TOXCHexcode::Decode(u"0A1f", Stream.get()));
  // The byte 3 at offset 2 is overwritten by 0A, and 1F lands behind the old end.
  EXPECT_EQ(BytesOf(*Stream), BytesOf({1, 2, 0x0A, 0x1F}));
  EXPECT_EQ(Stream->Position(), 4);

  // A bad pair anywhere, an odd length or nothing at all: false, and the stream as it was,
  // content after the position included.
  for (const char16_t* Bad : {u"0a1G", u"zz00", u"0a1", u""}) {
    // The row "0a1G" begins with a valid pair, so writing while decoding would already have
    // replaced the 2. The whole text has to be checked before the stream is touched.
    TOwned<TBytesStream> S(CreateObject<TBytesStream>(BytesOf({1, 2, 3, 4})));
    S->SetPosition(1);
    EXPECT_FALSE(TOXCHexcode::Decode(Bad, S.get())) << U8(Bad);
    EXPECT_EQ(BytesOf(*S), BytesOf({1, 2, 3, 4})) << U8(Bad);
    EXPECT_EQ(S->Position(), 1) << U8(Bad);
  }
  EXPECT_FALSE(TOXCHexcode::Decode(u"00", nullptr));

  // Encode and decode are each other's reverse.
  TBytes All;
  for (int B = 0; B < 256; ++B)
    All.push_back(static_cast<Byte>(B));
  TOwned<TBytesStream> Round(CreateObject<TBytesStream>());
  // Encode produces lower-case digits; raising them first makes the round trip of all 256 byte
  // values cover the upper-case ones in Decode too.
  EXPECT_TRUE(TOXCHexcode::Decode(oxUpperCase(TOXCHexcode::Encode(All.data(), 256)), Round.get()));
  EXPECT_EQ(BytesOf(*Round), All);
}

}  // namespace
