/*
 * Checks the encodings that turn UTF-16 strings into bytes and back, together with their lookup,
 * argument checks, copying and use from several threads. Two kinds of object appear.
 * TEncoding::UTF8 and its siblings hand out shared objects that the caller must not free, while
 * GetEncoding, Clone and the constructors give new ones, which the tests pass to an owner. Broken
 * input is either replaced or raises an error, depending on the flags an encoding was built with.
 * The last test renews the shared objects and therefore runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.Encoding.h"

#include "TestSupport.h"

namespace {

// Takes over a raw pointer that the caller owns, so it must not be given one of the shared
// standard encodings.
TOwned<TEncoding> Owned(TEncoding* E) {
  return TOwned<TEncoding>(E);
}

// The encoding of a code page, lenient or strict in both directions.
TOwned<TEncoding> Make(Integer CodePage, bool Strict) {
  // The two directions have separate flags: the first governs bytes to text, the second text to
  // bytes.
  Cardinal MB = Strict ? MB_ERR_INVALID_CHARS : 0;
  Cardinal WC = Strict ? WC_ERR_INVALID_CHARS : 0;
  // UTF-8 has its own class; the other code pages go through the general multi-byte one.
  if (CodePage == 65001) return Owned(new TUTF8Encoding(MB, WC));
  return Owned(new TMBCSEncoding(CodePage, MB, WC));
}

}  // namespace

TEST(EncodingTest, StandardEncodings) {
  struct TCase {
    // Holds the accessor and not its result, so the loop can call it again and compare the
    // pointers.
    std::function<TEncoding*()> Get;
    Cardinal CodePage;
    TBytes Preamble;
    bool SingleByte;
    const char16_t* ClassName;
  };
  const TCase Cases[] = {
      {TEncoding::ANSI, 1252, {}, true, u"TMBCSEncoding"},
      {TEncoding::Default, 1252, {}, true, u"TMBCSEncoding"},
      {TEncoding::ASCII, 20127, {}, true, u"TMBCSEncoding"},
      {TEncoding::UTF7, 65000, {}, false, u"TUTF7Encoding"},
      {TEncoding::UTF8, 65001, {0xEF, 0xBB, 0xBF}, false, u"TUTF8Encoding"},
      {TEncoding::Unicode, 1200, {0xFF, 0xFE}, false, u"TUnicodeEncoding"},
      {TEncoding::BigEndianUnicode, 1201, {0xFE, 0xFF}, false, u"TBigEndianUnicodeEncoding"},
  };
  for (const TCase& C : Cases) {
    TEncoding* E = C.Get();
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(C.Get(), E);  // one object for the process
    EXPECT_EQ(E->CodePage(), C.CodePage);
    EXPECT_EQ(E->GetPreamble(), C.Preamble) << C.CodePage;
    EXPECT_EQ(E->IsSingleByte(), C.SingleByte) << C.CodePage;
    EXPECT_EQ(E->ClassName(), C.ClassName);
    EXPECT_TRUE(TEncoding::IsStandardEncoding(E));
    TEncoding::FreeEncoding(E);  // never frees a standard one
    // Fetching and using the object again after FreeEncoding shows that it is still alive.
    EXPECT_EQ(C.Get()->GetString(TBytes{}), u"");
  }
  EXPECT_EQ(TEncoding::Default(), TEncoding::ANSI());
  EXPECT_FALSE(TEncoding::IsStandardEncoding(nullptr));
  EXPECT_EQ(TEncoding::UTF8()->EncodingName(), u"65001 (UTF-8)");
  // The two blanks after the number belong to the expected name.
  EXPECT_EQ(TEncoding::ANSI()->EncodingName(), u"1252  (ANSI - Latin I)");
}

TEST(EncodingTest, RoundTripsInEachEncoding) {
  struct TCase {
    std::function<TEncoding*()> Get;
    Integer CodePage;  // used when Get is empty
    // Lengths count UTF-16 units, so U+1F600 takes two: the UTF-8 row has 5 units and 10 bytes.
    UnicodeString Text;
    TBytes Bytes;
  };
  // U+1F600 is the surrogate pair D83D DE00, which little-endian UTF-16 stores as 3D D8 00 DE. In
  // page 932 the bytes 83 41 are one katakana whose second byte equals the letter A, so a decoder
  // that looked at single bytes would split it; the half-width B1 beside it stands alone.
  const TCase Cases[] = {
      {TEncoding::ANSI, 0, u"A\u00E9\u20AC\u0152", {0x41, 0xE9, 0x80, 0x8C}},
      {TEncoding::ASCII, 0, u"Az~", {0x41, 0x7A, 0x7E}},
      {TEncoding::UTF8,
       0,
       u"a\u00E9\u20AC\U0001F600",
       {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}},
      {TEncoding::Unicode, 0, u"A\u20AC\U0001F600", {0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}},
      {TEncoding::BigEndianUnicode,
       0,
       u"A\u20AC\U0001F600",
       {0x00, 0x41, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}},
      {nullptr, 1251, u"\u041F\u0440\u0438\u0432\u0435\u0442", {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}},
      {nullptr, 1252, u"\u00FF\u2122", {0xFF, 0x99}},
      {nullptr, 437, u"\u00E9\u2591\u00DF", {0x82, 0xB0, 0xE1}},
      {nullptr, 932, u"\u65E5\u672C\u30A2\uFF71A", {0x93, 0xFA, 0x96, 0x7B, 0x83, 0x41, 0xB1, 0x41}},
      {nullptr, 28591, u"\u00E9", {0xE9}},
      {nullptr, 20866, u"\u044F", {0xD1}},
  };
  for (const TCase& C : Cases) {
    // Keeps an encoding made for this row alive until the end of the pass; for a standard one it
    // stays empty.
    TOwned<TEncoding> Made;
    TEncoding* E = C.Get ? C.Get() : (Made = Owned(TEncoding::GetEncoding(C.CodePage))).get();
    SCOPED_TRACE(E->CodePage());
    EXPECT_EQ(E->GetBytes(C.Text), C.Bytes);
    EXPECT_EQ(E->GetString(C.Bytes), C.Text);
    EXPECT_EQ(E->GetByteCount(C.Text), Integer(C.Bytes.size()));
    EXPECT_EQ(E->GetCharCount(C.Bytes), Integer(C.Text.size()));
    // The maximum counts are upper bounds for sizing buffers, so they may exceed the real size but
    // not fall below it.
    EXPECT_LE(Integer(C.Bytes.size()), E->GetMaxByteCount(Integer(C.Text.size())));
    EXPECT_LE(Integer(C.Text.size()), E->GetMaxCharCount(Integer(C.Bytes.size())));
    // The raw forms agree with the array forms.
    std::vector<Byte> Raw(C.Bytes.size());
    // The target has exactly the needed size, which shows that the call asks for no spare room,
    // such as for a terminator.
    EXPECT_EQ(E->GetBytes(C.Text.data(), Integer(C.Text.size()), Raw.data(), Integer(Raw.size())),
              Integer(Raw.size()));
    EXPECT_EQ(TBytes(Raw.begin(), Raw.end()), C.Bytes);
    UnicodeString Chars(C.Text.size(), u'\0');
    EXPECT_EQ(E->GetChars(C.Bytes.data(), Integer(C.Bytes.size()), Chars.data(), Integer(Chars.size())),
              Integer(Chars.size()));
    EXPECT_EQ(Chars, C.Text);
  }
  // UTF-7 has no fixed bytes to compare; its text survives.
  UnicodeString Text = u"Hi Mom -\u263A-! \u65E5\u672C";
  EXPECT_EQ(TEncoding::UTF7()->GetString(TEncoding::UTF7()->GetBytes(Text)), Text);
  TBytes Seven = TEncoding::UTF7()->GetBytes(Text);
  for (Byte B : Seven)
    EXPECT_LT(B, 0x80);
}

TEST(EncodingTest, LenientAndStrictDecodingOfBrokenInput) {
  struct TCase {
    Integer CodePage;
    TBytes Bytes;
    UnicodeString Lenient;
    bool StrictRaises;
  };
  // Lenient UTF-8 decoding gives one U+FFFD for a cut but so far valid start, so E2 82 yields one.
  // ED A0 80 yields three, because A0 may not follow ED and each byte then fails alone. In page
  // 932 a bad pair loses just its lead byte: 82 20 becomes U+FFFD and a blank.
  const TCase Cases[] = {
      {65001, {0x61, 0xC3, 0x28}, u"a\uFFFD(", true},            // a lead byte without its follower
      {65001, {0x41, 0xE2, 0x82}, u"A\uFFFD", true},             // cut at the end
      {65001, {0xC0, 0xAF}, u"\uFFFD\uFFFD", true},              // over-long form
      {65001, {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD", true},  // an encoded surrogate
      {65001, {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD", true},  // beyond U+10FFFF
      {65001, {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA", false},                  // a mark is text here
      {20127, {0x41, 0xE9}, u"A\uFFFD", true},
      {932, {0x82, 0x20, 0x41}, u"\uFFFD A", true},  // a lead byte before a byte that cannot follow
      {932, {0x41, 0x82}, u"A\uFFFD", true},         // cut after a lead byte
      {1252, {0x81, 0x8D}, u"\u0081\u008D", false},  // every byte of 1252 decodes
      {1253, {0x41, 0xD2}, u"A\uFFFD", true},        // a hole in the Greek code page
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.CodePage);
    EXPECT_EQ(Make(C.CodePage, false)->GetString(C.Bytes), C.Lenient);
    TOwned<TEncoding> Strict = Make(C.CodePage, true);
    if (C.StrictRaises) {
      EXPECT_EQ(
          RaisedBy([&] { Strict->GetString(C.Bytes); }),
          "EEncodingError: No mapping for the Unicode character exists in the target multi-byte code page");
      // Counting raises as well, so a caller that measures first meets the error before
      // converting.
      EXPECT_THROW(Strict->GetCharCount(C.Bytes), EEncodingError);
      EXPECT_FALSE(Strict->IsValidBytes(C.Bytes.data(), Integer(C.Bytes.size())));
      // Validity does not depend on the flags: a lenient encoding also reports these bytes as
      // invalid, though it decodes them with replacements.
      EXPECT_FALSE(Make(C.CodePage, false)->IsValidBytes(C.Bytes.data(), Integer(C.Bytes.size())));
    } else {
      // Where nothing is broken, both kinds must give the same text.
      EXPECT_EQ(Strict->GetString(C.Bytes), C.Lenient);
      EXPECT_TRUE(Strict->IsValidBytes(C.Bytes.data(), Integer(C.Bytes.size())));
    }
    // The converter recovers after a failure.
    EXPECT_EQ(Strict->GetString(TBytes{0x41}), u"A");
  }
  // The standard UTF-8 decodes strictly, the standard ANSI and ASCII leniently.
  EXPECT_THROW(TEncoding::UTF8()->GetString(TBytes{0xFF}), EEncodingError);
  // ASCII stops at 7F, so FF has no character and is replaced.
  EXPECT_EQ(TEncoding::ASCII()->GetString(TBytes{0xFF}), u"\uFFFD");
}

TEST(EncodingTest, UnmappableCharactersOnEncoding) {
  struct TCase {
    Integer CodePage;
    UnicodeString Text;
    TBytes Lenient;
  };
  // Code pages fall back to a question mark, 3F. UTF-8 can express U+FFFD and writes it as EF BF
  // BD. The emoji row expects a single 3F, because a surrogate pair is one character although it
  // takes two units.
  const TCase Cases[] = {
      {1252, u"A\u0100", {0x41, 0x3F}},
      {20127, u"\u00E9x", {0x3F, 0x78}},
      {932, u"\u00E9\u65E5", {0x3F, 0x93, 0xFA}},
      {1251, u"\U0001F600", {0x3F}},
      {1252, UnicodeString(1, Char(0xD800)), {0x3F}},  // a lone surrogate
      {65001, UnicodeString(u"a") + Char(0xDC00), {0x61, 0xEF, 0xBF, 0xBD}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.CodePage);
    EXPECT_EQ(Make(C.CodePage, false)->GetBytes(C.Text), C.Lenient);
    EXPECT_THROW(Make(C.CodePage, true)->GetBytes(C.Text), EEncodingError);
    // The strict count raises too, so it cannot be used to size a buffer for text that would not
    // convert.
    EXPECT_THROW(Make(C.CodePage, true)->GetByteCount(C.Text), EEncodingError);
  }
  // EBCDIC substitutes its own question mark.
  EXPECT_EQ(Owned(TEncoding::GetEncoding(37))->GetBytes(u"a\u20AC"), (TBytes{0x81, 0x6F}));
  // UTF-16 passes lone surrogates through in both directions.
  UnicodeString Lone(1, Char(0xDC01));
  EXPECT_EQ(TEncoding::Unicode()->GetBytes(Lone), (TBytes{0x01, 0xDC}));
  // Two bytes make a unit in big-endian order, DC 01; the third has no partner.
  EXPECT_EQ(TEncoding::BigEndianUnicode()->GetString(TBytes{0xDC, 0x01, 0x00}), Lone);  // odd byte dropped
}

TEST(EncodingTest, GetEncodingByCodePageAndName) {
  struct TCase {
    UnicodeString Name;
    Cardinal CodePage;
    const char16_t* ClassName;
  };
  // Names match in any letter case and with blanks around them, and several spellings may lead to
  // one page: "ISO-8859-1" and "latin1" are both 28591. The three Unicode forms with classes of
  // their own must come back as those classes.
  const TCase Cases[] = {
      {u"utf-8", 65001, u"TUTF8Encoding"},      {u"UTF8", 65001, u"TUTF8Encoding"},
      {u"utf-16", 1200, u"TUnicodeEncoding"},   {u"UTF-16BE", 1201, u"TBigEndianUnicodeEncoding"},
      {u"Shift_JIS", 932, u"TMBCSEncoding"},    {u"windows-1251", 1251, u"TMBCSEncoding"},
      {u"cp437", 437, u"TMBCSEncoding"},        {u"ISO-8859-1", 28591, u"TMBCSEncoding"},
      {u"latin1", 28591, u"TMBCSEncoding"},     {u"iso-8859-2", 28592, u"TMBCSEncoding"},
      {u" us-ascii ", 20127, u"TMBCSEncoding"}, {u"KOI8-R", 20866, u"TMBCSEncoding"},
      {u"utf-7", 65000, u"TUTF7Encoding"},      {u"GB18030", 54936, u"TMBCSEncoding"},
  };
  for (const TCase& C : Cases) {
    TOwned<TEncoding> E = Owned(TEncoding::GetEncoding(C.Name));
    EXPECT_EQ(E->CodePage(), C.CodePage) << StringToUTF8(C.Name);
    EXPECT_EQ(E->ClassName(), C.ClassName);
    EXPECT_FALSE(TEncoding::IsStandardEncoding(E.get()));  // the caller's own object
  }
  // Code page 0 stands for the default ANSI page, expected to be 1252.
  EXPECT_EQ(Owned(TEncoding::GetEncoding(0))->CodePage(), 1252u);
  TOwned<TEncoding> A = Owned(TEncoding::GetEncoding(65001));
  TOwned<TEncoding> B = Owned(TEncoding::GetEncoding(65001));
  // Two requests for one page give two objects, and neither is the shared one, so each caller can
  // free its own.
  EXPECT_NE(A.get(), B.get());
  EXPECT_NE(A.get(), TEncoding::UTF8());

  const Integer BadPages[] = {-1, 1, 99999, 65002};
  for (Integer P : BadPages) {
    // FreeObject takes the result in case no error is raised, so that a failing test does not leak
    // it.
    EXPECT_EQ(RaisedBy([&] { FreeObject(TEncoding::GetEncoding(P)); }), "EEncodingError: Invalid code page")
        << P;
    // The constructor checks the page itself, so going around GetEncoding does not help.
    EXPECT_THROW(TMBCSEncoding E(P), EEncodingError);
  }
  // The rows cover empty and blank names, a known name with a stray non-ASCII letter, a
  // well-formed number without a page, and a prefix without a number.
  const UnicodeString BadNames[] = {u"",        u"   ",     u"no-such-encoding", u"utf-8\u00E9",
                                    u"cp99999", u"windows-"};
  for (const UnicodeString& N : BadNames)
    EXPECT_EQ(RaisedBy([&] { FreeObject(TEncoding::GetEncoding(N)); }), "EEncodingError: Invalid code page")
        << StringToUTF8(N);
  TEncoding::FreeEncoding(nullptr);
}

TEST(EncodingTest, GetBufferEncodingDetectsMarks) {
  TEncoding* Cp1251 = TEncoding::GetEncoding(1251);
  // Owns the object that the table below refers to by plain pointer, and outlives the table.
  TOwned<TEncoding> Keep(Cp1251);
  struct TCase {
    TBytes Buffer;
    // What the caller passes in. Null asks for detection; otherwise the encoding is kept and just
    // its own mark is looked for, so FF FE with UTF-8 given counts as 0 bytes.
    TEncoding* Given;
    // The fallback for a buffer without a mark. If this is null as well, TEncoding::Default() is
    // expected.
    TEncoding* Default;
    TEncoding* Expected;
    // The size of the mark, which is the number of bytes to skip before the text.
    Integer Length;
  };
  const TCase Cases[] = {
      {{0xEF, 0xBB, 0xBF, 0x41}, nullptr, nullptr, TEncoding::UTF8(), 3},
      {{0xFF, 0xFE, 0x41, 0x00}, nullptr, nullptr, TEncoding::Unicode(), 2},
      {{0xFF, 0xFE, 0x00, 0x00}, nullptr, nullptr, TEncoding::Unicode(), 2},  // no UTF-32 here
      {{0xFE, 0xFF}, nullptr, nullptr, TEncoding::BigEndianUnicode(), 2},
      {{0xEF, 0xBB}, nullptr, nullptr, TEncoding::Default(), 0},  // a cut mark is no mark
      {{0x41, 0x42}, nullptr, Cp1251, Cp1251, 0},
      {{}, nullptr, nullptr, TEncoding::Default(), 0},
      {{0xEF, 0xBB, 0xBF}, TEncoding::UTF8(), nullptr, TEncoding::UTF8(), 3},
      {{0xFF, 0xFE}, TEncoding::UTF8(), nullptr, TEncoding::UTF8(), 0},  // a given encoding stays
      {{0xFF, 0xFE}, Cp1251, nullptr, Cp1251, 0},
  };
  for (const TCase& C : Cases) {
    // A copy, because the call writes its choice back through this argument.
    TEncoding* E = C.Given;
    EXPECT_EQ(TEncoding::GetBufferEncoding(C.Buffer, E, C.Default), C.Length);
    EXPECT_EQ(E, C.Expected);
  }
}

TEST(EncodingTest, IndexAndCountChecks) {
  TEncoding* E = TEncoding::UTF8();
  const TBytes Bytes{0x61, 0x62, 0x63, 0x64};
  const UnicodeString S = u"abcd";
  // Three slots are too few for the four letters of S, which the array check below relies on.
  TBytes Dest(3);
  struct TCase {
    std::function<void()> Call;
    const char* Expected;
  };
  // Start and count are checked against the four elements together: start 1 with count 4 would end
  // at 5. A start past the end is reported as a bad count, as with 5 and 0, while a negative start
  // is reported as such. A null pointer with a count above 0 raises its own error class.
  const TCase Cases[] = {
      {[&] { E->GetString(Bytes, -1, 1); }, "EArgumentOutOfRangeException: Start index out of bounds (-1)"},
      {[&] { E->GetString(Bytes, 0, -1); }, "EArgumentOutOfRangeException: Invalid count (-1)"},
      {[&] { E->GetString(Bytes, 2, 3); }, "EArgumentOutOfRangeException: Invalid count (3)"},
      {[&] { E->GetString(Bytes, 5, 0); }, "EArgumentOutOfRangeException: Invalid count (0)"},
      {[&] { E->GetCharCount(Bytes, 1, 4); }, "EArgumentOutOfRangeException: Invalid count (4)"},
      {[&] { E->GetBytes(S, -2, 1); }, "EArgumentOutOfRangeException: Character index out of bounds (-2)"},
      {[&] { E->GetBytes(S, 1, 4); }, "EArgumentOutOfRangeException: Invalid count (4)"},
      {[&] { E->GetByteCount(S, 0, -3); }, "EArgumentOutOfRangeException: Invalid count (-3)"},
      {[&] { E->GetBytes(S, 0, 1, Dest, 4); }, "EArgumentOutOfRangeException: Invalid destination index (4)"},
      {[&] { E->GetBytes(S, 0, 1, Dest, -1); },
       "EArgumentOutOfRangeException: Invalid destination index (-1)"},
      {[&] { E->GetBytes(S, 0, 4, Dest, 0); }, "EArgumentOutOfRangeException: Invalid destination array"},
      {[&] {
         Char One[1];
         E->GetChars(Bytes.data(), 4, One, 1);
       },
       "EArgumentOutOfRangeException: Invalid destination array"},
      {[&] { E->GetString(nullptr, 2); }, "EArgumentNilException: Argument must not be nil"},
      {[&] { E->GetMaxByteCount(-1); }, "EArgumentOutOfRangeException: Invalid count (-1)"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(RaisedBy(C.Call), C.Expected);

  EXPECT_EQ(E->GetString(Bytes, 1, 2), u"bc");
  // A start equal to the length is allowed as long as the count is 0.
  EXPECT_EQ(E->GetString(Bytes, 4, 0), u"");
  EXPECT_EQ(E->GetBytes(S, 2, 2), (TBytes{0x63, 0x64}));
  // The result is the number of bytes written, not the index after them.
  EXPECT_EQ(E->GetBytes(S, 1, 2, Dest, 1), 2);
  // The first slot is still 0, so neither this call nor the failed ones above wrote to it.
  EXPECT_EQ(Dest, (TBytes{0x00, 0x62, 0x63}));
  // Null is accepted for an empty range, in contrast to the count of 2 above.
  EXPECT_EQ(E->GetString(nullptr, 0), u"");
}

TEST(EncodingTest, IsValidBytesFindsCutSequences) {
  struct TCase {
    TEncoding* Encoding;
    TBytes Bytes;
    bool Valid;
  };
  TOwned<TEncoding> Sjis = Owned(TEncoding::GetEncoding(932));
  // Validity is stricter than decoding for UTF-16. An odd byte or a lone surrogate such as 3D D8
  // is invalid here, whereas GetString drops the one and passes the other through. In page 932 the
  // third byte, 93, is a lead byte left without its partner.
  const TCase Cases[] = {
      {TEncoding::UTF8(), {0x41, 0xE2, 0x82, 0xAC}, true},
      {TEncoding::UTF8(), {0x41, 0xE2, 0x82}, false},
      {Sjis.get(), {0x93, 0xFA}, true},
      {Sjis.get(), {0x93, 0xFA, 0x93}, false},
      {TEncoding::ANSI(), {0x80, 0xFF}, true},
      {TEncoding::Unicode(), {0x41, 0x00}, true},
      {TEncoding::Unicode(), {0x41, 0x00, 0x42}, false},
      {TEncoding::Unicode(), {0x3D, 0xD8}, false},
      {TEncoding::Unicode(), {0x3D, 0xD8, 0x00, 0xDE}, true},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(C.Encoding->IsValidBytes(C.Bytes.data(), Integer(C.Bytes.size())), C.Valid)
        << C.Encoding->CodePage() << " " << C.Bytes.size();
}

TEST(EncodingTest, CloneAndConvert) {
  TOwned<TEncoding> Strict = Owned(new TMBCSEncoding(1251, MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS));
  // Page 1251 has no such letter, so the strict flag has something to refuse.
  EXPECT_THROW(Strict->GetBytes(u"\u00E9"), EEncodingError);
  TOwned<TEncoding> Copy = Owned(Strict->Clone());
  EXPECT_NE(Copy.get(), Strict.get());
  EXPECT_EQ(Copy->ClassName(), u"TMBCSEncoding");
  EXPECT_EQ(Copy->CodePage(), 1251u);
  EXPECT_THROW(Copy->GetBytes(u"\u00E9"), EEncodingError);  // the flags come along
  const std::function<TEncoding*()> Standards[] = {
      TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode, TEncoding::UTF7, TEncoding::ASCII};
  for (const auto& Get : Standards) {
    // The copy of a shared encoding belongs to the caller, which is why it is wrapped here and
    // must not count as standard.
    TOwned<TEncoding> C = Owned(Get()->Clone());
    EXPECT_EQ(C->ClassName(), Get()->ClassName());
    EXPECT_EQ(C->CodePage(), Get()->CodePage());
    EXPECT_EQ(C->GetPreamble(), Get()->GetPreamble());
    EXPECT_FALSE(TEncoding::IsStandardEncoding(C.get()));
  }

  const TBytes Cyrillic{0x41, 0xCF, 0xF0, 0xE8};
  // Conversion goes through text: CF is U+041F in page 1251, and that is D0 9F in UTF-8.
  EXPECT_EQ(TEncoding::Convert(Copy.get(), TEncoding::UTF8(), Cyrillic),
            (TBytes{0x41, 0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8}));
  // Start 1 and count 1 select CF alone. The result 04 1F holds just the letter, with no byte
  // order mark in front.
  EXPECT_EQ(TEncoding::Convert(Copy.get(), TEncoding::BigEndianUnicode(), Cyrillic, 1, 1),
            (TBytes{0x04, 0x1F}));
  // Start 3 plus count 2 reaches 5 in an array of 4 bytes.
  EXPECT_THROW(TEncoding::Convert(Copy.get(), TEncoding::UTF8(), Cyrillic, 3, 2),
               EArgumentOutOfRangeException);
  EXPECT_THROW(TEncoding::Convert(nullptr, TEncoding::UTF8(), Cyrillic), EArgumentNilException);
}

TEST(EncodingTest, SharedEncodingsAcrossThreads) {
  // Fresh singletons made by racing threads: all see the same object, and conversions through one
  // shared converter stay correct. Run in a child process, so that the singletons this program
  // already handed out stay valid.
  auto Race = [] {
    // Drops the existing shared objects, so the threads below compete to create them; pointers
    // fetched earlier must not be used after this.
    FinalizeEncodings();
    const UnicodeString Text = u"\u041F\u0440\u0438\u0432\u0435\u0442, \u65E5\u672C";
    // Every thread writes to its own slot of Seen and Good, so these need no lock.
    std::vector<TEncoding*> Seen(8);
    std::vector<int> Good(8, 0);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 8; ++T)
      Threads.emplace_back([&, T] {
        Seen[T] = TEncoding::UTF8();
        for (int I = 0; I < 200; ++I) {
          TBytes B = TEncoding::UTF8()->GetBytes(Text);
          if (TEncoding::UTF8()->GetString(B) == Text &&
              TEncoding::ANSI()->GetString(TBytes{0x80}) == u"\u20AC")
            ++Good[T];
        }
      });
    // The results may be read once all threads are joined, not before.
    for (std::thread& T : Threads)
      T.join();
    // The main thread asks once more and must get the object that the threads saw.
    bool Ok = TEncoding::UTF8() == Seen[0];
    for (int T = 0; T < 8; ++T)
      Ok = Ok && Seen[T] == Seen[0] && Good[T] == 200;
    // Leaves the child at once with the verdict as its exit code, without running static
    // destructors or exit handlers.
    std::_Exit(Ok ? 0 : 1);
  };
  // EXPECT_EXIT runs the statement in a child process and checks its exit code, so the parent's
  // shared encodings are untouched.
  EXPECT_EXIT(Race(), testing::ExitedWithCode(0), "");
}
