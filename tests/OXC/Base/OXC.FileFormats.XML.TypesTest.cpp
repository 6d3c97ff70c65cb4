/*
 * Table-driven checks of the building blocks under the XML code: exception texts and their
 * positions, the two arguments that describe a bad character, the flag table for characters, the
 * surrogate helpers and the text-to-boolean conversion. The tests share no state, so they can run
 * in any order. Texts are compared as UTF-8 through U8, with the input streamed along so that a
 * failing row can be found in its table.
 */
#include "OXC/Base/OXC.FileFormats.XML.Types.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XMLTypesTest, ExceptionMessagesCarryTheirPosition) {
  struct TCase {
    const char16_t* Message;
    Integer Line, Position;
    const char* Expected;
    Integer StoredLine, StoredPosition;
  } Cases[] = {
      {u"Unexpected end tag.", 3, 5, "Unexpected end tag. Line 3, position 5", 3, 5},
      {u"Unexpected end tag.", 0, 5, "Unexpected end tag.", 0, 5},
      {u"", 0, 0, "An XML error has occurred.", 0, 0},
      {u"", 2, 7, "An XML error has occurred. Line 2, position 7", 2, 7},
      {u"100% sure", 1, 1, "100% sure Line 1, position 1", 1, 1},  // never taken for a format
      {u"100% sure", 0, 0, "100% sure", 0, 0},
      {u"plain", -1, 0, "plain", 0, 0},
  };
  for (const TCase& C : Cases) {
    const EOXCXMLException E(C.Message, C.Line, C.Position);
    EXPECT_EQ(U8(E.Message()), C.Expected) << U8(C.Message);
    EXPECT_EQ(E.LineNumber(), C.StoredLine);
    EXPECT_EQ(E.LinePosition(), C.StoredPosition);
  }
}

TEST(XMLTypesTest, FormattedExceptionsAndTheirFamily) {
  const EOXCXMLException E(u"'%s' is an undeclared namespace.", {UnicodeString(u"p")}, 4, 2);
  EXPECT_EQ(E.Message(), u"'p' is an undeclared namespace. Line 4, position 2");
  // A format that does not fit its arguments gives an empty message, not a second error.
  const EOXCXMLException Bad(u"%d", {UnicodeString(u"x")}, 1, 1);
  EXPECT_EQ(Bad.Message(), u"");
  EXPECT_EQ(Bad.LineNumber(), 1);

  // The text given here is the name of the argument and makes up the whole message, with no
  // position after it.
  const EOXCXMLArgumentNullException Null(UnicodeString(u"input"));
  EXPECT_EQ(Null.Message(), u"input");
  EXPECT_EQ(Null.LineNumber(), 0);
  EXPECT_TRUE(Null.InheritsFrom(EOXCXMLException::StaticClass()));
  EXPECT_TRUE(EOXCXMLArgumentOutOfRangeException().InheritsFrom(EOXCXMLException::StaticClass()));
  EXPECT_EQ(EOXCXMLArgumentException().ClassName(), u"EOXCXMLArgumentException");
}

// The first argument is the character as text, the second its code in hex, padded with a space to
// two places, so 1 gives "0x 1". NUL is shown as "." in the text. A pair is joined into one code:
// 0xD83D and 0xDE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
TEST(XMLTypesTest, CharExceptionArgs) {
  struct TCase {
    Char Ch, Next;
    const char* Text;
    const char* Hex;
  } Cases[] = {
      {u'<', 0, "<", "0x3C"},
      {0x0001, 0, "\x01", "0x 1"},
      {0x0000, 0, ".", "0x 0"},
      {0xD83D, 0xDE00, "\xF0\x9F\x98\x80", "0x1F600"},
      {0xD83D, 0, "\xEF\xBF\xBD", "0xD83D"},  // a lone surrogate (shown as U+FFFD in UTF-8)
      {0xFFFE, 0, "\xEF\xBF\xBE", "0xFFFE"},
  };
  for (const TCase& C : Cases) {
    const TOXCXMLCharExceptionArgs A = oxXMLBuildCharExceptionArgs(C.Ch, C.Next);
    EXPECT_EQ(U8(A[0]), C.Text) << int(C.Ch);
    EXPECT_EQ(U8(A[1]), C.Hex) << int(C.Ch);
  }
  const Char Buffer[] = {u'a', 0xD83D, 0xDE00, 0xD83D};
  EXPECT_EQ(U8(oxXMLBuildCharExceptionArgs(Buffer, 4, 1)[1]), "0x1F600");
  // The next character is taken only below the valid length.
  EXPECT_EQ(U8(oxXMLBuildCharExceptionArgs(Buffer, 2, 1)[1]), "0xD83D");
  // Index 3 holds the last character, so there is no next one to pair with and the high surrogate
  // is reported alone.
  EXPECT_EQ(U8(oxXMLBuildCharExceptionArgs(Buffer, 4, 3)[1]), "0xD83D");
}

TEST(XMLTypesTest, CharacterClasses) {
  // The table is indexed by the UTF-16 unit itself, so it needs entries up to 0xFFFF. Flags are
  // compared for equality, which means a surplus flag fails a row just as a missing one does.
  auto Flags = [](Char C) { return oxXMLCharProperties[C]; };
  struct TCase {
    Char Ch;
    Byte Expected;
  } Cases[] = {
      {0x0000, 0},
      {u'\t', oxXMLCharWhitespace | oxXMLCharData},
      {u'\n', oxXMLCharWhitespace | oxXMLCharData},
      {u'\r', oxXMLCharWhitespace | oxXMLCharData},
      {u' ', oxXMLCharWhitespace | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'a', oxXMLCharNameStart | oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'_', oxXMLCharNameStart | oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'-', oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'.', oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'7', oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u':', oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {u'&', oxXMLCharData},
      {u'<', oxXMLCharData},
      {u'>', oxXMLCharData | oxXMLCharText},
      {u']', oxXMLCharData | oxXMLCharAttrValue},
      {u'"', oxXMLCharData | oxXMLCharText},
      {u'\'', oxXMLCharData | oxXMLCharText},
      {0x00B7, oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {0x0001, 0},
      {0xD800, 0},
      {0xDFFF, 0},
      {0xFFFE, 0},
      {0xFFFF, 0},
      {0xFFFD, oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {0x4E00, oxXMLCharNameStart | oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {0x0300, oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {0x0660, oxXMLCharName | oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},
      {0x00D7, oxXMLCharData | oxXMLCharText | oxXMLCharAttrValue},  // the multiplication sign
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Flags(C.Ch), C.Expected) << std::hex << int(C.Ch);
}

TEST(XMLTypesTest, SurrogatesAndBooleans) {
  EXPECT_TRUE(oxXMLIsHighSurrogate(0xD800));
  EXPECT_TRUE(oxXMLIsHighSurrogate(0xDBFF));
  EXPECT_FALSE(oxXMLIsHighSurrogate(0xDC00));
  // The low surrogate comes first in the argument list. The second row is the upper end of the
  // range: 0x10000 + 0x3FF * 0x400 + 0x3FF = 0x10FFFF.
  EXPECT_EQ(oxXMLCombineSurrogateChar(0xDE00, 0xD83D), 0x1F600u);
  EXPECT_EQ(oxXMLCombineSurrogateChar(0xDFFF, 0xDBFF), 0x10FFFFu);

  // A number other than zero is true, including the Pascal hex form "$10", and so is the word
  // "true" in any letter case. The word must be the whole text: " true" and "truee" are false.
  struct TCase {
    const char16_t* Text;
    bool Expected;
  } Cases[] = {{u"1", true},  {u"-3", true},     {u"TRUE", true}, {u"tRuE", true},
               {u"0", false}, {u"yes", false},   {u"on", false},  {u" true", false},
               {u"", false},  {u"truee", false}, {u"$10", true},  {u" 0", false}};
  for (const TCase& C : Cases)
    EXPECT_EQ(oxXMLStringToBoolean(C.Text), C.Expected) << U8(C.Text);
}

}  // namespace
