// The reader's input side: encodings, byte-order marks, the declared encoding, the character
// limit, long texts and documents that arrive in pieces.
#include <gtest/gtest.h>

#include <string>

#include "OXC.FileFormats.XML.ReaderSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"

namespace {

using namespace xmltest;

// Splits each UTF-16 unit into two bytes and adds no mark, so callers put one in front where they
// want it. For example U+00E9 becomes E9 00, or 00 E9 in big-endian order.
std::string UTF16(const std::string& UTF8, bool BigEndian) {
  std::string R;
  for (Char C : UTF8ToString(UTF8)) {
    const char Hi = static_cast<char>(C >> 8), Lo = static_cast<char>(C & 0xFF);
    R += BigEndian ? std::string{Hi, Lo} : std::string{Lo, Hi};
  }
  return R;
}

TEST(XMLReaderInputTest, Encodings) {
  const std::string Doc = "<a>\xC3\xA9\xE2\x82\xAC</a>";  // é€
  // The trace is UTF-8 whatever the input was, so one expected text serves each encoding of Doc
  // that can be read.
  const std::string Expected = "<a> T(\xC3\xA9\xE2\x82\xAC) </a>";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
  } Cases[] = {
      {"UTF-8", Doc, Expected},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + Doc, Expected},
      {"UTF-8 beyond ASCII at once", "<\xC3\xA9/>", "<\xC3\xA9/>"},
      {"UTF-16 LE with its mark", "\xFF\xFE" + UTF16(Doc, false), Expected},
      {"UTF-16 LE without mark", UTF16(Doc, false), Expected},
      {"UTF-16 BE without mark", UTF16(Doc, true), Expected},
      {"UTF-16 BE with its mark", "\xFE\xFF" + UTF16(Doc, true), "!Not implemented"},
      {"UTF-16 LE of one character", std::string("<\0", 2), "!Not implemented"},
      {"UCS-4", std::string("\0\0\0<", 4), "!Not implemented"},
      {"EBCDIC", "\x4C\x6F\xA7\x94", "!UnknownEncoding: ebcdic Line 1, position 1"},
      {"declared code page", "<?xml version='1.0' encoding='windows-1251'?><a>\xC0\xE1</a>",
       "?xml(version='1.0' encoding='windows-1251') <a> T(\xD0\x90\xD0\xB1) </a>"},
      {"declared Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
       "?xml(version='1.0' encoding='ISO-8859-1') <a> T(\xC3\xA9) </a>"},
      {"declared utf-8 in UTF-8", "<?xml version='1.0' encoding='utf-8'?>" + Doc,
       "?xml(version='1.0' encoding='utf-8') " + Expected},
      // The encoding read from a mark or from UTF-16 first bytes wins over the declaration.
      {"UTF-16 declaring utf-8", "\xFF\xFE" + UTF16("<?xml version='1.0' encoding='utf-8'?>" + Doc, false),
       "?xml(version='1.0' encoding='utf-8') " + Expected},
      {"UTF-16 BE declaring utf-16", UTF16("<?xml version='1.0' encoding='utf-16'?>" + Doc, true),
       "?xml(version='1.0' encoding='utf-16') " + Expected},
      {"UTF-8 mark declaring a code page", "\xEF\xBB\xBF<?xml version='1.0' encoding='windows-1251'?>" + Doc,
       "?xml(version='1.0' encoding='windows-1251') " + Expected},
      {"invalid UTF-8", "<a>x\xFF</a>", "<a>  !Invalid character in the given encoding. Line 1, position 5"},
      {"UTF-8 surrogate bytes", "<a>\xED\xA0\x80</a>",
       "<a> !Invalid character in the given encoding. Line 1, position 4"},
      {"cut UTF-8 at the end", "<a/>\xE2\x82", "<a/>"},
      {"invalid bytes of a code page", "<?xml version='1.0' encoding='Shift_JIS'?><a>\x82\xA0\x82</a>",
       "?xml(version='1.0' encoding='Shift_JIS') <a>  !Invalid character in the given encoding. Line 1, "
       "position 47"},
  };
  // Positions in the expected errors count characters, not bytes. In the Shift_JIS case the
  // declaration takes columns 1 to 42, "<a>" 43 to 45 and the two-byte character 46, so the lone
  // byte after it is reported at 47.
  for (const TCase& C : Cases)
    EXPECT_EQ(Trace(C.Bytes), C.Expected) << C.Name;
}

// An undecodable byte sequence is an error only once the scan needs a character there: an XML
// error before it wins, and where the bytes arrive in pieces changes nothing.
TEST(XMLReaderInputTest, EncodingErrorsComeWhereTheScanReachesThem) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so it cannot be decoded. NotAChar, in contrast,
  // decodes well but is not allowed in XML. Putting the two side by side shows which of the errors
  // is reported first.
  const std::string Bad = "\xFF";
  const std::string NotAChar = "\xEF\xBF\xBE";  // U+FFFE
  // Longer than the 8192-byte reads used below, so the first read ends inside the text. In the
  // first case the bad reference has its "Z" at 3 + 9000 + 4 = 9007, while the undecodable byte
  // follows 18000 characters later.
  const std::string Long(9000, 'x');
  const std::string SInvalid = "Invalid character in the given encoding.";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
  } Cases[] = {
      {"a reference error long before", "<a>" + Long + "&#xZ;" + Long + Long + Bad + "</a>",
       "<a>  !Invalid syntax for a hexadecimal numeric entity reference. Line 1, position 9007"},
      {"an end tag that does not match, just before", "<abc></ab>" + Bad,
       "<abc> !The 'abc' start tag on line '1' position '2' does not match the end tag of 'ab'. Line 1, "
       "position 8"},
      {"an end tag at the root, just before", "</" + Bad, "!Unexpected end tag. Line 1, position 3"},
      {"a start tag just before", "<a>" + Bad, "<a> !" + SInvalid + " Line 1, position 4"},
      {"after \"<!\" in content", "<r><!>" + Bad,
       "<r> !'>' is an unexpected token. The expected token is '<!--' or '<[CDATA['. Line 1, position 6"},
      {"a cut CDATA keyword", "<r><![CD>" + Bad,
       "<r> !'CD' is an unexpected token. The expected token is 'CDATA['. Line 1, position 7"},
      {"a cut DOCTYPE keyword", "<!DOC>" + Bad,
       "!'DOC' is an unexpected token. The expected token is 'DOCTYPE'. Line 1, position 3"},
      {"a processing instruction without blank", "<?pi>" + Bad,
       "!The '>' character, hexadecimal value 0x3E, cannot be included in a name. Line 1, position 5"},
      {"\"]\" in text", "<r>]" + NotAChar + Bad,
       "<r> !'\xEF\xBF\xBE', hexadecimal value 0xFFFE, is an invalid character. Line 1, position 5"},
      {"\"-\" in a comment", "<r><!---" + NotAChar + Bad,
       "<r> !'\xEF\xBF\xBE', hexadecimal value 0xFFFE, is an invalid character. Line 1, position 9"},
      {"\"<\" in the internal subset", "<!DOCTYPE r [<" + NotAChar + Bad,
       "!'\xEF\xBF\xBE', hexadecimal value 0xFFFE, is an invalid character. Line 1, position 15"},
      {"no declaration after a mark", std::string("\xEF\xBB\xBF") + "ab" + Bad,
       "!Data at the root level is invalid. Line 1, position 1"},
      {"the start of a declaration", "\xEF\xBB\xBF<?xm" + Bad, "!" + SInvalid + " Line 1, position 5"},
      {"after line ends", "<r>\n\n" + Bad, "<r> !" + SInvalid + " Line 3, position 1"},
      {"after a CR that waits for an LF", "<r>x\r" + Bad, "<r>  !" + SInvalid + " Line 2, position 1"},
      {"in a long text", "<r>" + Long + Bad, "<r>  !" + SInvalid + " Line 1, position 9004"},
      {"of a code page, after an XML error",
       "<?xml version='1.0' encoding='Shift_JIS'?><a><!>\x82\xA0\x82<</a>",
       "?xml(version='1.0' encoding='Shift_JIS') <a> !'>' is an unexpected token. The expected token is "
       "'<!--' or '<[CDATA['. Line 1, position 48"},
  };
  // Each document is read byte by byte, in blocks and in one piece, and has to give the same
  // trace, down to the number of blanks before the error.
  for (const TCase& C : Cases)
    for (Int64 Step : {Int64(1), Int64(8192), Int64(1) << 30})
      EXPECT_EQ(Trace(C.Bytes, {}, Step), C.Expected) << C.Name << ", reads of " << Step;
}

// The declaration names an encoding that does not exist. The error for that comes from the
// platform's encoding support and has to reach the caller as it is, not turned into an XML error.
TEST(XMLReaderInputTest, EncodingErrorsOfThePlatformPassThrough) {
  TStepStream Stream("<?xml version='1.0' encoding='no-such-encoding'?><a/>", 1 << 20);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  try {
    Reader->Read();
    FAIL();
  } catch (const EOXCXMLException&) {
    // This handler has to stand before the one for Exception, which would take an XML error as
    // well and let the test pass.
    FAIL() << "not the platform's error";
  } catch (const Exception&) {
  }
  // An XML error would have set the state to Error, as ErrorStateIsSticky in the main reader test
  // shows. Here the state stays Interactive, yet the next Read gives false instead of going on
  // with the document.
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::Interactive);
  EXPECT_FALSE(Reader->Read());
}

TEST(XMLReaderInputTest, ForcedEncoding) {
  TOXCXMLReaderSettings S;
  // The encoding set here is used without any declaration in the document: 0xC0 is U+0410 in code
  // page 1251, which is D0 90 in UTF-8.
  S.Encoding = TOXCEncodings::Get(1251);
  EXPECT_EQ(Trace("<a>\xC0</a>", S), "<a> T(\xD0\x90) </a>");
  // A mark that fits the forced encoding is still dropped and does not turn up as a character
  // before the root.
  S.Encoding = TEncoding::Unicode();
  EXPECT_EQ(Trace("\xFF\xFE" + UTF16("<a>x</a>", false), S), "<a> T(x) </a>");
}

TEST(XMLReaderInputTest, CharacterLimit) {
  TOXCXMLReaderSettings S;
  S.MaxCharactersInDocument = 10;
  // Eleven characters against a limit of ten. The error comes with the first Read, before any
  // node, and carries no position.
  EXPECT_EQ(Trace("<a>xxxx</a>", S),
            "!The input document has exceeded a limit set by MaxCharactersInDocument.");
  // Exactly ten characters: the limit itself is still allowed.
  EXPECT_EQ(Trace("<a>xxx</a>", S), "<a> T(xxx) </a>");
  // The characters given back at the encoding switch are not counted twice.
  S.MaxCharactersInDocument = 26;
  // The document has 25 characters, 21 of them in the declaration, so counting just two of them
  // again would go beyond 26.
  EXPECT_EQ(Trace("<?xml version='1.0'?><a/>", S), "?xml(version='1.0') <a/>");
  S.MaxCharactersInDocument = 0;
  // Zero means no limit. The 12 extra characters are the "<a> T(" before the text and the ") </a>"
  // after it.
  EXPECT_EQ(Trace("<a>" + std::string(100000, 'x') + "</a>", S).size(), 100000 + 12);
}

// ---------------------------------------------------------------------------------------------
// Long texts and documents in pieces.

TEST(XMLReaderInputTest, LongTexts) {
  // The lengths lie just below, at and just above 8192, and then at several times that size.
  for (size_t Length : {8191, 8192, 8193, 20000, 70000}) {
    const std::string Text(Length, 'x');
    EXPECT_EQ(Trace("<a>" + Text + "</a>"), "<a> T(" + Text + ") </a>") << Length;
    // Puts a reference and a line end before the long run and a reference after it, so that the
    // value has to be put together from changed and unchanged parts. "a&amp;b" and CR LF become
    // "a&b" and one line feed, and "&#x41;" becomes "A".
    const std::string Mixed = "a&amp;b\r\n" + Text + "&#x41;";
    EXPECT_EQ(Trace("<a>" + Mixed + "<b/></a>"), "<a> T(a&b\\n" + Text + "A) <b/> </a>") << Length;
    EXPECT_EQ(Trace("<a x='" + Text + "'/>"), "<a x=" + Text + "/>") << Length;
    EXPECT_EQ(Trace("<a><!--" + Text + "--><![CDATA[" + Text + "]]></a>"),
              "<a> #(" + Text + ") C(" + Text + ") </a>")
        << Length;
  }
  // A whitespace-only run is Whitespace however long it is.
  const std::string Blanks(20000, ' ');
  EXPECT_EQ(Trace("<a>" + Blanks + "</a>"), "<a> W(" + Blanks + ") </a>");
  // With IgnoreWhitespace the long run gives no node at all, not even an empty one.
  EXPECT_EQ(Trace("<a>" + Blanks + "</a>",
                  [] {
                    TOXCXMLReaderSettings S;
                    S.IgnoreWhitespace = true;
                    return S;
                  }()),
            "<a> </a>");
  // A single other character at the end turns the whole run into Text, and the reader's value then
  // loses the 20000 blanks in front.
  EXPECT_EQ(Trace("<a>" + Blanks + "x</a>"), "<a> T(x) </a>");
}

// The reader's GetValue trims a value where it lies, and a whitespace run longer than the buffer
// is held in compact form; the node still gives its value whole, exactly as read.
TEST(XMLReaderInputTest, ValuesKeptApartComeBackWhole) {
  // Two pairs of source and expected value. Raw holds only literal whitespace because it is also
  // used after the root element, where a reference is an error; Blanks may hold references too.
  std::string Raw, RawRead, Blanks, BlanksRead;
  auto Add = [](std::string& Source, std::string& Read, const std::string& S, const std::string& R) {
    Source += S;
    Read += R;
  };
  // Runs around the lengths where the repeat count takes another byte, and mixed runs.
  for (size_t N : {1, 2, 3, 4, 5, 127, 128, 129, 16383, 16384, 16385}) {
    Add(Raw, RawRead, std::string(N, ' ') + "\t", std::string(N, ' ') + "\t");
    Add(Blanks, BlanksRead, std::string(N, ' ') + "\t", std::string(N, ' ') + "\t");
  }
  for (int K = 0; K < 500; ++K) {
    // Every third piece has a CR LF, which is read as one line feed, so source and expected value
    // differ in length.
    Add(Raw, RawRead, K % 3 ? "\n\t" : " \r\n", K % 3 ? "\n\t" : " \n");
    Add(Blanks, BlanksRead, K % 3 ? "\n\t" : " \r\n", K % 3 ? "\n\t" : " \n");
  }
  // A CR written as a reference stays a CR, while the literal CR becomes a line feed: the six
  // characters read are CR, CR, LF, LF, tab and blank.
  Add(Blanks, BlanksRead, "&#13;&#13;&#10;\r&#9;&#32;", "\r\r\n\n\t ");
  struct TCase {
    const char* Name;
    std::string Document;
    TOXCXMLNodeType Kind;
    std::string ReaderValue;
    std::string NodeValue;
  } Cases[] = {
      {"whitespace only", "<a>" + Blanks + "</a>", TOXCXMLNodeType::Whitespace, "", BlanksRead},
      {"preserved whitespace", "<a xml:space='preserve'>" + Blanks + "</a>",
       TOXCXMLNodeType::SignificantWhitespace, BlanksRead, BlanksRead},
      {"text between long whitespace", "<a>" + Blanks + "x y" + Blanks + "</a>", TOXCXMLNodeType::Text, "x y",
       BlanksRead + "x y" + BlanksRead},
      {"whitespace at the root", "<a/>" + Raw, TOXCXMLNodeType::Whitespace, "", RawRead},
      {"a short text", "<a> x\r\n</a>", TOXCXMLNodeType::Text, "x", " x\n"},
      {"a long text", "<a>\n " + std::string(20000, 'x') + "&#13;</a>", TOXCXMLNodeType::Text,
       std::string(20000, 'x'), "\n " + std::string(20000, 'x') + "\r"},
  };
  for (const TCase& C : Cases) {
    TStepStream Stream(C.Document, 1 << 20);
    auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
    // Stops at the first node of the wanted kind. If there is none, the loop ends with the
    // document and the assertion below names the case.
    while (Reader->Read() && Reader->NodeType() != C.Kind) {
    }
    ASSERT_EQ(Reader->NodeType(), C.Kind) << C.Name;
    // For a long value the directly visible part has to be shorter than the value, which shows
    // that it is not simply stored whole. This is looked at before GetValue asks for all of it.
    if (C.NodeValue.size() > 8192) {
      EXPECT_LT(Reader->CurrentNode()->ValueView().size(), 8192u) << C.Name;
    }
    EXPECT_EQ(U8(Reader->GetValue()), C.ReaderValue) << C.Name;
    EXPECT_EQ(U8(Reader->CurrentNode()->GetValue()), C.NodeValue) << C.Name;
    // Both values are asked for a second time, in turn, because fetching the trimmed one must not
    // change the whole one, nor the other way round.
    EXPECT_EQ(U8(Reader->GetValue()), C.ReaderValue) << C.Name;
    EXPECT_EQ(U8(Reader->CurrentNode()->GetValue()), C.NodeValue) << C.Name;
  }

  // Characters below U+0021 that are not whitespace, from references, are trimmed and kept too;
  // so are the ends of an attribute value collected in pieces.
  TOXCXMLReaderSettings Unchecked;
  // Lets "&#1;" and "&#0;" through, which are errors by default.
  Unchecked.CheckCharacters = false;
  const UnicodeString Long(20000, u'x');
  TStepStream Stream("<a x=' &#10;v&#9;'>&#1; " + std::string(20000, 'x') + "\t&#0;</a>", 1 << 20);
  auto Reader = TOXCXMLReader::CreateReader(Unchecked, &Stream);
  ASSERT_TRUE(Reader->Read());
  ASSERT_TRUE(Reader->MoveToNextAttribute());
  EXPECT_EQ(Reader->GetValue(), u"v");
  // Whitespace from references is not turned into blanks, as literal whitespace in an attribute
  // would be, and the node keeps it at both ends.
  EXPECT_EQ(Reader->CurrentNode()->GetValue(), u" \nv\t");
  EXPECT_EQ(Reader->GetValue(), u"v");
  ASSERT_TRUE(Reader->MoveToElement());
  // GetAttribute gives the untrimmed value, unlike the reader's GetValue on the same attribute.
  EXPECT_EQ(Reader->GetAttribute(u"x", u""), u" \nv\t");
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(Reader->GetValue(), Long);
  // The length is given because the last character is a NUL, which would otherwise end the
  // literal.
  EXPECT_EQ(Reader->CurrentNode()->GetValue(), u"\x01 " + Long + UnicodeString(u"\t\0", 2));
}

TEST(XMLReaderInputTest, TextNotAskedForIsSkipped) {
  // The value of a long text is neither kept nor needed when nobody asks for it.
  const std::string Doc = "<a>" + std::string(300000, 'x') + "<b/></a>";
  TStepStream Stream(Doc, 1 << 20);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  ASSERT_TRUE(Reader->Read());
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::Text);
  // The text has 300000 characters, so a view this small proves that the text was reported before
  // it was read to its end.
  EXPECT_LT(Reader->CurrentNode()->ValueView().size(), 70000u);
  // Read has to pass over the unread rest of the text by itself and arrive at the next tag.
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(U8(Reader->Name()), "b");
}

TEST(XMLReaderInputTest, TheCutOfTheInputChangesNothing) {
  std::string Long(9000, 'y');
  std::string Lines;
  for (int I = 0; I < 3000; ++I)
    Lines += "ab\r\n";
  // Lines has 12000 bytes and Long 9000, so each document is longer than one 8192-byte read. Two
  // of them end in an error, a wrong end tag and an undecodable byte, since errors and their
  // positions must not depend on the cut either.
  const std::string Docs[] = {
      "<?xml version='1.0'?>\r\n<a x='1'\r\n y='\xC3\xA9'>t&amp;u<!--c\r\n--><b/>" + Long + "</a>",
      "<a>" + Lines + "</a>",
      "<a>" + Lines + "<b x='" + Lines + "'/>" + Long + "]]></a>",
      "<a>" + std::string(8190, ' ') + "\r\n" + std::string(9000, '\t') + "</a>",
      "<a>" + Long + "&#x1F600;" + Long + "\xF0\x9F\x98\x80</a>",
      "<!DOCTYPE a [" + Lines + "]><a><![CDATA[" + Lines + "]]>" + Long + "</b>",
      "<a>" + Lines + "\xFF</a>",
      "\xFF\xFE" + UTF16("<a>" + Lines + "</a>", false),
  };
  for (const std::string& Doc : Docs) {
    // Positions are part of the trace, so a line end counted twice or missed at a cut shows up as
    // well.
    const std::string Whole = Trace(Doc, {}, 1 << 30, true);
    // One byte at a time separates CR from LF, the bytes of one UTF-8 character and the two halves
    // of a UTF-16 unit.
    EXPECT_EQ(Trace(Doc, {}, 1, true), Whole);
    EXPECT_EQ(Trace(Doc, {}, 8192, true), Whole);
    // An odd size, so that in the UTF-16 document a read ends in the middle of a unit.
    EXPECT_EQ(Trace(Doc, {}, 4099, true), Whole);
  }
  TStepStream Counting("<a/>", 1);
  auto Reader = TOXCXMLReader::CreateReader({}, &Counting);
  while (Reader->Read()) {
  }
  // Four bytes arrive in four reads: a short read is not taken for the end of the input.
  EXPECT_EQ(Counting.Reads(), 4);
}

TEST(XMLReaderInputTest, LineEndsAcrossBufferEnds) {
  // Every line counted once, wherever the buffer ends.
  for (size_t Pad : {8187, 8188, 8189, 8190, 8191, 8192}) {
    const std::string Doc = "<a>" + std::string(Pad, 'x') + "\r\n\r\n<b/></a>";
    EXPECT_EQ(Trace(Doc, {}, 1 << 20, true).substr(Trace(Doc, {}, 1 << 20, true).find("<b/>")),
              "<b/>@3:2 </a>@3:7")
        << Pad;
  }
}

TEST(XMLReaderInputTest, WideAndDeepDocuments) {
  std::string Wide = "<a";
  for (int I = 0; I < 100000; ++I)
    Wide += " a" + std::to_string(I) + "='v" + std::to_string(I) + "'";
  Wide += "/>";
  TStepStream Stream(Wide, 1 << 20);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  ASSERT_TRUE(Reader->Read());
  int Count = 0;
  std::string Last;
  // The names all differ, so a search for duplicates that compared each name with every other
  // would take billions of steps here.
  while (Reader->MoveToNextAttribute()) {
    ++Count;
    Last = U8(Reader->CurrentNode()->GetValue());
  }
  EXPECT_EQ(Count, 100000);
  EXPECT_EQ(Last, "v99999");

  // Deep enough that one nested call per level could exhaust the stack.
  const int Depth = 200000;
  std::string Deep;
  for (int I = 0; I < Depth; ++I)
    Deep += "<a>";
  for (int I = 0; I < Depth; ++I)
    Deep += "</a>";
  TStepStream DeepStream(Deep, 1 << 20);
  auto DeepReader = TOXCXMLReader::CreateReader({}, &DeepStream);
  int Nodes = 0, MaxDepth = 0;
  while (DeepReader->Read()) {
    ++Nodes;
    MaxDepth = std::max(MaxDepth, DeepReader->Depth());
  }
  // One node for each start tag and one for each end tag.
  EXPECT_EQ(Nodes, 2 * Depth);
  // The root has depth 0, so the innermost element is at one less than the number of levels.
  EXPECT_EQ(MaxDepth, Depth - 1);
}

}  // namespace
