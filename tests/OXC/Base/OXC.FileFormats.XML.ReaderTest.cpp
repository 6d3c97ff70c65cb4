/*
 * Compares what the XML reader reports for small documents with fixed expectations. The
 * table-driven tests turn a whole document into one string with Trace or ErrorOf, so that kinds,
 * names, values, order and error positions are checked together. Other tests drive a reader by
 * hand to see its state, depth, attributes and scopes between calls to Read. Two tests near the
 * end use the name table and the namespace manager without a reader. The settings functions at the
 * top each start from the defaults and change only what their cases need.
 */
#include "OXC/Base/OXC.FileFormats.XML.Reader.h"

#include <gtest/gtest.h>

#include <string>

#include "OXC.FileFormats.XML.ReaderSupport.h"
#include "platform/rtl/System.Encoding.h"

namespace {

using namespace xmltest;

// Allows text, CDATA and several elements at the top level, and also an empty input, which is an
// error by default.
TOXCXMLReaderSettings Fragment() {
  TOXCXMLReaderSettings S;
  S.ConformanceLevel = TOXCXMLConformanceLevel::Fragment;
  return S;
}
// Leaves it to the content whether the input is a document or a fragment: "x<a/><b/>" reads
// without error although it has text and two elements at the top.
TOXCXMLReaderSettings Auto() {
  TOXCXMLReaderSettings S;
  S.ConformanceLevel = TOXCXMLConformanceLevel::Auto;
  return S;
}
// Names are kept whole, colons included. Since no prefix is known then, xml:space loses its effect
// too, and text in such an element is trimmed as usual.
TOXCXMLReaderSettings NoNamespaces() {
  TOXCXMLReaderSettings S;
  S.Namespaces = false;
  return S;
}
// The ignored nodes are not reported but still count for the grammar: a blank before the XML
// declaration remains an error with these settings.
TOXCXMLReaderSettings Ignoring() {
  TOXCXMLReaderSettings S;
  S.IgnoreComments = true;
  S.IgnoreProcessingInstructions = true;
  S.IgnoreWhitespace = true;
  return S;
}
// Lifts the check for character references, comments and CDATA only. A literal 0x01 in text, in an
// attribute value or in a name is refused all the same, as the error cases show.
TOXCXMLReaderSettings Unchecked() {
  TOXCXMLReaderSettings S;
  S.CheckCharacters = false;
  return S;
}

// Expected is written in the notation of NodeText; Name only labels a failure.
struct TTraceCase {
  const char* Name;
  std::string Document;
  TOXCXMLReaderSettings Settings;
  std::string Expected;
};

TEST(XMLReaderTest, NodeSequences) {
  // Some rules are easy to miss in the strings. In an attribute, a literal tab, CR or LF becomes a
  // blank and CR LF a single one, while "&#9;" stays a tab. An ampersand that starts no known
  // reference is kept as text. A document type declaration gives no node. A lone surrogate from a
  // reference shows as U+FFFD, because the trace is converted to UTF-8.
  const TTraceCase Cases[] = {
      {"trimmed text, untrimmed attribute", "<a b=\" 1 \"> t </a>", {}, "<a b= 1 > T(t) </a>"},
      {"declaration and all kinds",
       "<?xml version=\"1.0\"?><a><!--x--><![CDATA[y]]><?p d?><b/></a>",
       {},
       "?xml(version=\"1.0\") <a> #(x) C(y) ?p(d) <b/> </a>"},
      {"whitespace nodes", "<a> <b/>\n</a>", {}, "<a> W( ) <b/> W(\\n) </a>"},
      {"whitespace ignored", "<a> <!--c--><?p?> <b/> </a>", Ignoring(), "<a> <b/> </a>"},
      {"preserve",
       "<a xml:space=\"preserve\"> t <b> </b></a>",
       {},
       "<a xml:space=preserve> T( t ) <b> S( ) </b> </a>"},
      {"preserve needs namespaces", "<a xml:space=\"preserve\"> t </a>", NoNamespaces(),
       "<a xml:space=preserve> T(t) </a>"},
      {"default mode ends preserve",
       "<a xml:space='preserve'><b xml:space='default'> </b></a>",
       {},
       "<a xml:space=preserve> <b xml:space=default> W( ) </b> </a>"},
      {"references",
       "<a>&amp;&apos;&gt;&lt;&quot;&#65;&#x42;&#x1F600;</a>",
       {},
       "<a> T(&'><\"AB\xF0\x9F\x98\x80) </a>"},
      {"literal ampersands", "<a>a&nbsp;b 1 &lt 2 &</a>", {}, "<a> T(a&nbsp;b 1 &lt 2 &) </a>"},
      {"attribute normalisation",
       "<a x=\"a\tb\r\nc\rd\ne\" y=\"&#9;&#13;&#10;&amp;\"/>",
       {},
       "<a x=a b c d e y=\\t\\r\\n&/>"},
      {"other quote and > in values", "<a x='\">' y=\"'\"/>", {}, "<a x=\"> y='/>"},
      {"duplicate attributes kept", "<a x='1' x='2'/>", {}, "<a x=1 x=2/>"},
      {"line ends in text", "<a>x\r\ny\rz\n</a>", {}, "<a> T(x\\ny\\nz) </a>"},
      {"CDATA with brackets", "<a><![CDATA[a]]]></a>", {}, "<a> C(a]) </a>"},
      {"single bracket in text", "<a>a]b]]c</a>", {}, "<a> T(a]b]]c) </a>"},
      {"comment before and after root", "<?p x?><!--c--><a/><!--d-->", {}, "?p(x) #(c) <a/> #(d)"},
      {"doctype skipped", "<!DOCTYPE a [<!-- it's --> <!ENTITY x 'y]'> <?p x?>]><a/>", {}, "<a/>"},
      {"doctype with ids", "<!DOCTYPE a PUBLIC \"p\" 's'><!DOCTYPE b SYSTEM \"x\"><a/>", {}, "<a/>"},
      {"processing instruction data",
       "<a><?p   d ?><?q?><?xml-stylesheet x?></a>",
       {},
       "<a> ?p(d) ?q() ?xml-stylesheet(x) </a>"},
      {"skip over nested", "<r><a><b/>t</a><c/></r>", {}, "<r> <a> <b/> T(t) </a> <c/> </r>"},
      {"fragment roots and text", "<a/>x<b/>", Fragment(), "<a/> T(x) <b/>"},
      {"fragment of text only", "just text", Fragment(), "T(just text)"},
      {"auto with text", "x<a/><b/>", Auto(), "T(x) <a/> <b/>"},
      {"auto with one root", "<a/> ", Auto(), "<a/> W( )"},
      {"fragment CDATA at the root", "<![CDATA[x]]>", Fragment(), "C(x)"},
      {"names stay whole without namespaces", "<a:b:c x:y='1'/>", NoNamespaces(), "<a:b:c x:y=1/>"},
      {"leading colon without namespaces", "<:a/>", NoNamespaces(), "<:a/>"},
      {"namespaces",
       "<a:b xmlns:a='u' xmlns='d'><c a:x='1'/></a:b>",
       {},
       "<a:b xmlns:a=u xmlns=d> <c a:x=1/> </a:b>"},
      {"empty default namespace", "<a xmlns=''/>", {}, "<a xmlns=/>"},
      {"unchecked characters in comments", "<a><!--\xEF\xBF\xBE--><![CDATA[\xEF\xBF\xBF]]></a>", Unchecked(),
       "<a> #(\xEF\xBF\xBE) C(\xEF\xBF\xBF) </a>"},
      {"unchecked surrogate reference", "<a>&#xD800;</a>", Unchecked(), "<a> T(\xEF\xBF\xBD) </a>"},
      {"empty input in a fragment", "", Fragment(), ""},
  };
  // A mismatch does not end the loop, so one run lists each failing case by its name.
  for (const TTraceCase& C : Cases)
    EXPECT_EQ(Trace(C.Document, C.Settings), C.Expected) << C.Name;
}

// The reader tries the names of the element before (same depth, same element name) first. An
// element after an alike one must read exactly as after an unlike one: same nodes, names,
// positions and errors, however the input is cut.
TEST(XMLReaderTest, NamesAlikeToTheOnesBeforeReadAsAnyOther) {
  // The elements that follow "<a x='1' yy='2'/>". Some repeat its names in order, others swap
  // them, lengthen them, add a prefix or break off in an error, so that a guess taken from the
  // element before goes wrong at different points.
  const char* Seconds[] = {
      "<a x='3' yy='4'/>",
      "<a yy='3' x='4'/>",
      "<a xx='3' y='4'/>",
      "<a x='3' yy='4' zz='5'/>",
      "<a\n x='3'\n\tyy='4' />",
      "<a x:y='3' xmlns:x='u'/>",
      "<a x.y='3' yy:='4'/>",
      "<aa x='3'/>",
      "<a:b xmlns:a='u' x='3'/>",
      "<a><a x='1'/><a yy='2'/></a>",
      "<a x\x01='3'/>",
      "<a x/>",
      "<a yy='3' x='4' x='5' x/>",
  };
  // Both settings are needed because a colon splits a name in one and is a plain character in the
  // other.
  const TOXCXMLReaderSettings Settings[] = {{}, NoNamespaces()};
  for (const char* Second : Seconds)
    for (const TOXCXMLReaderSettings& S : Settings)
      for (const Int64 Step : {Int64(1), Int64(3), Int64(1) << 20}) {
        // Here the element before has the same name and depth as the second one, so its attribute
        // names are the ones tried first.
        const std::string Alike = Trace("<r><a x='1' yy='2'/>" + std::string(Second) + "</r>", S, Step, true);
        std::string Unlike = Trace("<r><b x='1' yy='2'/>" + std::string(Second) + "</r>", S, Step, true);
        // The only wanted difference is the name of the first element, so it is put back in the
        // trace before comparing. "a" and "b" have the same length, which keeps every position
        // equal.
        Unlike.replace(Unlike.find("<b "), 3, "<a ");
        EXPECT_EQ(Alike, Unlike) << Second << " step " << Step << (S.Namespaces ? "" : " without namespaces");
      }
}

// Text and attribute values are scanned several characters a step; each character that needs a
// closer look must be found wherever it falls in a step, and the plain ones around it kept.
TEST(XMLReaderTest, EveryCharacterIsSeenWhereverItFallsInALongRun) {
  // One character or sequence to place in a run, with its trace in each of the two surroundings.
  // They differ because literal whitespace in an attribute becomes a blank.
  struct TStop {
    const char* Text;     // in the document
    const char* InText;   // in the text node's trace
    const char* InValue;  // in the attribute value's trace
  };
  // Besides characters with a meaning in markup, the list holds the ends of allowed ranges, such
  // as U+D7FF and U+E000 on either side of the surrogates, and one character that takes a
  // surrogate pair. The "!" is no expected value but a sign, replaced below, that the other quote
  // was used.
  const TStop Stops[] = {
      {"&amp;", "&", "&"},
      {"\t", "\\t", " "},
      {"\r\n", "\\n", " "},
      {"\r", "\\n", " "},
      {"]", "]", "]"},
      {">", ">", ">"},
      {"'", "'", "!"},
      {"\x7F", "\x7F", "\x7F"},
      {"\xC2\x80", "\xC2\x80", "\xC2\x80"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},  // U+D7FF
      {"\xEE\x80\x80", "\xEE\x80\x80", "\xEE\x80\x80"},  // U+E000
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
  };
  // Eleven characters, so the stop falls on eleven offsets in a row. If a step took eight
  // characters, for example, that would cover each place in it.
  const std::string Before = "abcdefghijk";
  // Long enough that plain scanning has to start again after the stop, and its characters all
  // differ, so a lost or doubled one shows.
  const std::string After = "lmnopqrstuvwxyz0123";
  for (const TStop& Stop : Stops)
    // From 1: a blank character first would be trimmed off the text.
    for (size_t K = 1; K <= Before.size(); ++K) {
      const std::string Head = Before.substr(0, K);
      // A quote of the value's own kind ends it, so the value takes the other one in its place.
      const std::string InAttribute = std::string(Stop.Text) == "'" ? "\"" : Stop.Text;
      // The same run is used as attribute value and as text, so one document tests both scans.
      const std::string Document =
          "<a v='" + Head + InAttribute + After + "'>" + Head + Stop.Text + After + "</a>";
      const std::string Value = std::string(Stop.InValue) == "!" ? "\"" : Stop.InValue;
      const std::string Expected =
          "<a v=" + Head + Value + After + "> T(" + Head + Stop.InText + After + ") </a>";
      EXPECT_EQ(Trace(Document), Expected) << Stop.Text << " after " << K;
    }
}

// Has no name, because the document itself labels a failure.
struct TErrorCase {
  std::string Document;
  TOXCXMLReaderSettings Settings;
  std::string Expected;
};

TEST(XMLReaderTest, ErrorsAtTheirPositions) {
  // Columns count from 1, and an error in a name is reported where the name starts or at the
  // offending character: in "<a/></a>" the second "a" is column 7. Messages are compared letter by
  // letter, so a change of wording has to be made here too. The large references guard against
  // overflow: 0x100000041 cut to 32 bits would be 0x41, a harmless "A". For 0x110000 the message
  // shows 0xDC00, which is 0xD800 + ((0x110000 - 0x10000) >> 10).
  const TErrorCase Cases[] = {
      // Document level.
      {"</a>", {}, "Unexpected end tag. Line 1, position 3"},
      {"<a/></a>", {}, "Unexpected end tag. Line 1, position 7"},
      {"<a/><b/>", {}, "There are multiple root elements. Line 1, position 6"},
      {"", {}, "Root element is missing."},
      {" <!--c--> ", {}, "Root element is missing."},
      {"&x", {}, "Data at the root level is invalid. Line 1, position 1"},
      {"x<a/>", {}, "Data at the root level is invalid. Line 1, position 1"},
      {"<a/>x", {}, "Data at the root level is invalid. Line 1, position 5"},
      {"<a/>&", Fragment(), "Data at the root level is invalid. Line 1, position 5"},
      {"<a>", {}, "Data at the root level is invalid. Line 1, position 1"},
      {"<a/>\x01", {}, "'\x01', hexadecimal value 0x 1, is an invalid character. Line 1, position 5"},
      {"<![CDATA[x]]><a/>", {}, "InvalidRootData Line 1, position 1"},
      // Tags.
      {"<a></b>",
       {},
       "The 'a' start tag on line '1' position '2' does not match the end tag of 'b'. Line 1, position 6"},
      {"<r>\n <p:a xmlns:p='u'></q:a></r>",
       {},
       "The 'p:a' start tag on line '2' position '3' does not match the end tag of 'q:a'. Line 2, position "
       "21"},
      {"<a></a x>", {}, "'x' is an unexpected token. The expected token is '>'. Line 1, position 8"},
      {"<a></a", {}, "UnclosedElements Line 1, position 7"},
      {"<a><b>",
       {},
       "Unexpected end of file has occurred. The following elements are not closed: b, a. Line 1, position "
       "7"},
      {"<a b='1'",
       {},
       "Unexpected end of file has occurred. The following elements are not closed: . Line 1, position 9"},
      {"<a b", {}, "Unexpected end of file while parsing Name has occurred. Line 1, position 5"},
      {"<a/", {}, "Data at the root level is invalid. Line 1, position 1"},
      {"<r><a/", {}, "Unexpected end of file while parsing > has occurred. Line 1, position 7"},
      {"<a/ >", {}, "' ' is an unexpected token. The expected token is '>'. Line 1, position 4"},
      {"<a b=1/>", {}, "'1' is an unexpected token. The expected token is '\"' or '''. Line 1, position 6"},
      {"<a b c/>", {}, "'c' is an unexpected token. The expected token is '='. Line 1, position 6"},
      {"<a b=\"1\"c=\"2\"/>", {}, "'c' is an unexpected token. Expecting white space. Line 1, position 9"},
      {"<a b=\"<\"/>",
       {},
       "'<', hexadecimal value 0x3C, is an invalid attribute character. Line 1, position 7"},
      {"<a b=\"\x01\"/>", Unchecked(),
       "'\x01', hexadecimal value 0x 1, is an invalid character. Line 1, position 7"},
      {"<a b=\"x", {}, "There is an unclosed literal string. Line 1, position 8"},
      {"<1a/>", {}, "Name cannot begin with the '1' character, hexadecimal value 0x31. Line 1, position 2"},
      {"<a $='1'/>",
       {},
       "Name cannot begin with the '$' character, hexadecimal value 0x24. Line 1, position 4"},
      {"<a:b:c/>",
       {},
       "The ':' character, hexadecimal value 0x3A, cannot be included in a name. Line 1, position 5"},
      {"<a:1/>", {}, "Name cannot begin with the '1' character, hexadecimal value 0x31. Line 1, position 4"},
      {"<a$/>",
       {},
       "The '$' character, hexadecimal value 0x24, cannot be included in a name. Line 1, position 3"},
      // Text and references.
      {"<a>]]></a>", {}, "']]&gt;' is not allowed in character data. Line 1, position 4"},
      {"<a>\x01</a>", Unchecked(),
       "'\x01', hexadecimal value 0x 1, is an invalid character. Line 1, position 4"},
      {"<a>&#xZ;</a>", {}, "Invalid syntax for a hexadecimal numeric entity reference. Line 1, position 7"},
      {"<a>&#;</a>", {}, "Invalid syntax for a decimal numeric entity reference. Line 1, position 6"},
      {"<a>&#12x;</a>", {}, "Invalid syntax for a decimal numeric entity reference. Line 1, position 8"},
      {"<a>&#9999999999;</a>", {}, "Invalid value of a character entity reference. Line 1, position 15"},
      {"<a>&#x100000041;</a>", {}, "Invalid value of a character entity reference. Line 1, position 15"},
      {"<a>&#xD800;</a>",
       {},
       "'\xEF\xBF\xBD', hexadecimal value 0xD800, is an invalid character. Line 1, position 7"},
      {"<a>&#1;</a>", {}, "'\x01', hexadecimal value 0x 1, is an invalid character. Line 1, position 6"},
      {"<a>&#x110000;</a>", Unchecked(),
       "'\xEF\xBF\xBD', hexadecimal value 0xDC00, is an invalid character. Line 1, position 7"},
      {"<a>&#65", {}, "Unexpected end of file while parsing  has occurred. Line 1, position 8"},
      // Comments, CDATA, PIs.
      {"<a><!-- a -- b --></a>",
       {},
       "An XML comment cannot contain '--', and '-' cannot be the last character. Line 1, position 11"},
      {"<a><!-- a ---></a>",
       {},
       "An XML comment cannot contain '--', and '-' cannot be the last character. Line 1, position 11"},
      {"<a><!-- x", {}, "Unexpected end of file while parsing Comment has occurred. Line 1, position 10"},
      {"<a><!--\x01--></a>",
       {},
       "'\x01', hexadecimal value 0x 1, is an invalid character. Line 1, position 8"},
      {"<a><![CDATA[ x", {}, "Unexpected end of file while parsing CDATA has occurred. Line 1, position 15"},
      {"<a><?p x", {}, "Unexpected end of file while parsing PI has occurred. Line 1, position 9"},
      {"<a><?p\x01?></a>", Unchecked(),
       "The '\x01' character, hexadecimal value 0x 1, cannot be included in a name. Line 1, position 7"},
      {"<a><?XML x?></a>",
       {},
       "Unexpected XML declaration. The XML declaration must be the first node in the document, and no white "
       "space "
       "characters are allowed to appear before it. Line 1, position 6"},
      {"<a><!-x--></a>", {}, "'x--' is an unexpected token. The expected token is '-'. Line 1, position 7"},
      {"<a><![CDAT[x]]></a>",
       {},
       "'CDAT' is an unexpected token. The expected token is 'CDATA['. Line 1, position 7"},
      {"<a><!foo></a>",
       {},
       "'foo' is an unexpected token. The expected token is '<!--' or '<[CDATA['. Line 1, position 6"},
      // Document type.
      {"<a><!DOCTYPE a></a>", {}, "Unexpected DTD declaration. Line 1, position 4"},
      {"<!DOCTYPE a><a/><!DOCTYPE b>", {}, "Unexpected DTD declaration. Line 1, position 17"},
      {"<!DOCTYPE a X><a/>", {}, "Expecting external ID, '[' or '&gt;'. Line 1, position 13"},
      {"<!DOCTYPE a [] x><a/>",
       {},
       "'x' is an unexpected token. The expected token is '>'. Line 1, position 16"},
      {"<!DOCTYPE a SYSTEM \"x\" y><a/>",
       {},
       "Expecting an internal subset or the end of the DOCTYPE declaration. Line 1, position 24"},
      {"<!DOCTYPE a SYSTEM x><a/>",
       {},
       "'x' is an unexpected token. The expected token is '\", ''. Line 1, position 20"},
      {"<!DOCTYPE a PUBLIC \"p\"\"s\"><a/>",
       {},
       "'\"' is an unexpected token. Expecting white space. Line 1, position 23"},
      {"<!DOCTYPEa><a/>", {}, "'a' is an unexpected token. Expecting white space. Line 1, position 10"},
      {"<!DOCTYPE a [ <!-- ]", {}, "Unexpected end of file has occurred. Line 1, position 21"},
      {"<!DOC", {}, "Unexpected end of file while parsing DOCTYPE has occurred. Line 1, position 6"},
      // Namespaces and xml attributes.
      {"<p:a/>", {}, "'p' is an undeclared namespace. Line 1, position 2"},
      {"<a p:b='1'/>", {}, "'p' is an undeclared namespace. Line 1, position 4"},
      {"<a xmlns:p=''/>", {}, "Invalid namespace declaration. Line 1, position 12"},
      {"<a xmlns:xmlns='u'/>", {}, "Prefix 'xmlns' is reserved for use by XML. Line 1, position 4"},
      {"<a xmlns:p='http://www.w3.org/2000/xmlns/'/>",
       {},
       "Prefix '&s' cannot be mapped to namespace name reserved for 'xml' or 'xmlns'. Line 1, position 13"},
      {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
       {},
       "Prefix '&s' cannot be mapped to namespace name reserved for 'xml' or 'xmlns'. Line 1, position 13"},
      {"<a xmlns:xml='u'/>",
       {},
       "Prefix 'xml' is reserved for use by XML and can be mapped only to namespace name "
       "'http://www.w3.org/XML/1998/namespace'. Line 1, position 4"},
      {"<a xml:space='x'/>", {}, "'x' is an invalid xml:space value. Line 1, position 4"},
      {"<r><p:a xmlns:p='u'/><p:b/></r>", {}, "'p' is an undeclared namespace. Line 1, position 23"},
      // The declaration.
      {"<?xml encoding=\"utf-8\"?><a/>", {}, "Syntax for an XML declaration is invalid. Line 1, position 7"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"x\"?><a/>",
       {},
       "Syntax for an XML declaration is invalid. Line 1, position 38"},
      {"<?xml version=\"1.0\" foo=\"x\"?><a/>",
       {},
       "Syntax for an XML declaration is invalid. Line 1, position 21"},
      {"<?xml version=\"1.0\" version=\"1.0\"?><a/>",
       {},
       "Syntax for an XML declaration is invalid. Line 1, position 21"},
      {"<?xml ?><a/>", {}, "Syntax for an XML declaration is invalid. Line 1, position 9"},
      {"<?xml version=\"1<\"?><a/>", {}, "Syntax for an XML declaration is invalid. Line 1, position 17"},
      {"<?xml version=\"1.0\"encoding=\"utf-8\"?><a/>",
       {},
       "'encoding' is an unexpected token. The expected token is '?>'. Line 1, position 20"},
      {"<?xml version \"1.0\"?><a/>",
       {},
       "'\"' is an unexpected token. The expected token is '='. Line 1, position 15"},
      {"<?xml version=1.0?><a/>",
       {},
       "'1.0' is an unexpected token. The expected token is '\"' or '''. Line 1, position 15"},
      {"<?xml version=\"1.0\"?a",
       {},
       "'a' is an unexpected token. The expected token is ''>''. Line 1, position 21"},
      {"<?xml version=\"1.0", {}, "There is an unclosed literal string. Line 1, position 19"},
      {"<?xml version=\"1.0\"", {}, "Unexpected end of file has occurred. Line 1, position 20"},
      {"<?xml ver:sion=\"1.0\"?><a/>",
       {},
       "The ':' character, hexadecimal value 0x3A, cannot be included in a name. Line 1, position 10"},
      {" <?xml version=\"1.0\"?><a/>", Ignoring(),
       "Unexpected XML declaration. The XML declaration must be the first node in the document, and no white "
       "space "
       "characters are allowed to appear before it. Line 1, position 4"},
  };
  // ErrorOf gives an empty string if nothing went wrong, so a document that is wrongly accepted
  // fails here as well.
  for (const TErrorCase& C : Cases)
    EXPECT_EQ(ErrorOf(C.Document, C.Settings), C.Expected) << C.Document;
}

TEST(XMLReaderTest, UnclosedElementsNameTheInnermostTenAndCountTheRest) {
  // Opens elements a0, a1 and so on without closing them; the highest number is the innermost.
  auto Open = [](int Levels) {
    std::string S;
    for (int I = 0; I < Levels; ++I)
      S += "<a" + std::to_string(I) + ">";
    return S;
  };
  const std::string Start = "Unexpected end of file has occurred. The following elements are not closed: ";
  // Ten tags of four characters fill columns 1 to 40, so the end of the input is at 41. All ten
  // names fit and no rest is mentioned.
  EXPECT_EQ(ErrorOf(Open(10)), Start + "a9, a8, a7, a6, a5, a4, a3, a2, a1, a0. Line 1, position 41");
  // The eleventh tag, "<a10>", adds five columns. Now the outermost element, a0, is the one left
  // out and only counted.
  EXPECT_EQ(ErrorOf(Open(11)),
            Start + "a10, a9, a8, a7, a6, a5, a4, a3, a2, a1 and 1 more. Line 1, position 46");
  // Deep enough that a full list would run to megabytes.
  const std::string Deep = ErrorOf(Open(300000));
  EXPECT_EQ(Deep.substr(0, Start.size()), Start);
  // The names run from the innermost, a299999, down to a299990, which leaves 299990 to be counted.
  EXPECT_NE(Deep.find("a299999, a299998, "), std::string::npos) << Deep;
  EXPECT_NE(Deep.find(", a299990 and 299990 more. Line 1, position "), std::string::npos) << Deep;
  // Keeps the message short whatever the depth; each further name in the list would cost about
  // nine characters.
  EXPECT_LT(Deep.size(), 300u);
}

// Outside the letter of the declaration's grammar, yet accepted: skins may rely on each.
TEST(XMLReaderTest, LenientDeclarationsAreAccepted) {
  // Neither "utf:8" nor " UTF-8" stops the reader, although an unknown name such as
  // "no-such-encoding" does. The two-byte character in these documents shows that the input is
  // still read as UTF-8.
  const TTraceCase Cases[] = {
      {"encoding with a colon",
       "<?xml version='1.0' encoding='utf:8'?><a>\xC3\xA9</a>",
       {},
       "?xml(version='1.0' encoding='utf:8') <a> T(\xC3\xA9) </a>"},
      {"encoding with a blank before it",
       "<?xml version='1.0' encoding=' UTF-8'?><a>\xC3\xA9</a>",
       {},
       "?xml(version='1.0' encoding=' UTF-8') <a> T(\xC3\xA9) </a>"},
      {"standalone in capitals",
       "<?xml version='1.0' standalone='YES'?><a/>",
       {},
       "?xml(version='1.0' standalone='YES') <a/>"},
      {"element prefixed xmlns", "<xmlns:a/>", {}, "<xmlns:a/>"},
  };
  for (const TTraceCase& C : Cases)
    EXPECT_EQ(Trace(C.Document, C.Settings), C.Expected) << C.Name;
}

TEST(XMLReaderTest, ErrorStateIsSticky) {
  // The tag "</a>" starts at column 7 while b is still open. The error is placed at its name,
  // column 9.
  TStepStream Stream("<a><b></a>", 100);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  EXPECT_TRUE(Reader->Read());
  EXPECT_TRUE(Reader->Read());
  try {
    Reader->Read();
    // Reached only if the third Read does not throw; without it a missing error would go unnoticed
    // until the state is checked.
    FAIL() << "no error";
  } catch (const EOXCXMLException& E) {
    EXPECT_EQ(E.LineNumber(), 1);
    EXPECT_EQ(E.LinePosition(), 9);
  }
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::Error);
  // The reader's own position is that of the error, so a caller can ask for it after the exception
  // is gone.
  EXPECT_EQ(Reader->LineNumber(), 1);
  EXPECT_EQ(Reader->LinePosition(), 9);
  // After an XML error Read neither throws again nor goes on with the rest of the input; asking
  // twice shows that the state lasts.
  EXPECT_FALSE(Reader->Read());
  EXPECT_FALSE(Reader->Read());
}

TEST(XMLReaderTest, StatesAndPositions) {
  TStepStream Stream("<a b=' 1 '> t </a>", 100);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  // Creating the reader does not move it to a node: until the first Read there is no current one.
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::Initial);
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::None);
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::Interactive);
  ASSERT_TRUE(Reader->MoveToNextAttribute());
  EXPECT_EQ(U8(Reader->CurrentNode()->GetValue()), " 1 ");
  // An attribute is one level deeper than its element, which is at depth 0 here.
  EXPECT_EQ(Reader->Depth(), 1);
  EXPECT_EQ(Reader->CurrentNode()->QuoteChar(), u'\'');
  // The value starts after the quote: "b" is at column 4, "=" at 5, the quote at 6 and the blank
  // that opens the value at 7.
  EXPECT_EQ(Reader->CurrentNode()->ValueLinePosition(), 7);
  // Read may be called while the reader stands on an attribute. It goes on behind the whole start
  // tag, without MoveToElement before it.
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::Text);
  EXPECT_EQ(U8(Reader->GetValue()), "t");
  EXPECT_EQ(Reader->Depth(), 1);
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::EndElement);
  // An end tag has the depth of its start tag, not that of the content before it.
  EXPECT_EQ(Reader->Depth(), 0);
  // Reaching the end clears the current node, so type and value are those of a reader without one,
  // not of the last end tag.
  EXPECT_FALSE(Reader->Read());
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::EndOfFile);
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::None);
  EXPECT_EQ(U8(Reader->GetValue()), "");

  // A node's position is that of its content or name, not of its opening bracket: "<a>" is at
  // column 2, the comment at its first character after "<!--", and "</b>" at the name after "</".
  EXPECT_EQ(Trace("<a>\n <b x='1'\n y='2'>z</b><!--c-->\r\n<?p?></a>", {}, 1 << 20, true),
            "<a>@1:2 W(\\n )@1:4 <b x=1 y=2>@2:3 T(z)@3:8 </b>@3:11 #(c)@3:17 W(\\n)@3:21 ?p()@4:3 </a>@4:8");
  TOXCXMLReaderSettings Offsets;
  // The line offset applies to all lines, the position offset only to the first one: "<a>" moves
  // from 1:2 to 11:7, but "<b/>" only from 2:2 to 12:2.
  Offsets.LineNumberOffset = 10;
  Offsets.LinePositionOffset = 5;
  EXPECT_EQ(Trace("<a>\n<b/></a>", Offsets, 1 << 20, true), "<a>@11:7 W(\\n)@11:9 <b/>@12:2 </a>@12:7");
  // The declaration is placed at the name after "<?". It has 21 characters, so the name in "<a/>"
  // is at column 23.
  EXPECT_EQ(Trace("<?xml version='1.0'?><a/>", {}, 1 << 20, true), "?xml(version='1.0')@1:3 <a/>@1:23");
}

TEST(XMLReaderTest, AttributeAccess) {
  // The two attributes with the local name x differ only in their namespace, so each lookup below
  // has to pick the right one.
  TStepStream Stream("<a xmlns:p='u' p:x='1' x='2' y='3'><b/></a>", 100);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  ASSERT_TRUE(Reader->Read());
  UnicodeString V;
  // With a single argument the name is compared as written, prefix included, so "x" finds the
  // attribute without a prefix and not p:x.
  EXPECT_TRUE(Reader->TryGetAttribute(u"p:x", V));
  EXPECT_EQ(U8(V), "1");
  EXPECT_TRUE(Reader->TryGetAttribute(u"x", V));
  EXPECT_EQ(U8(V), "2");
  EXPECT_FALSE(Reader->TryGetAttribute(u"z", V));
  // A failed lookup empties the variable, so the "2" from the call before does not survive.
  EXPECT_EQ(U8(V), "");
  // A namespace without a prefix is enough to find p:x, and so is a prefix without a namespace in
  // the next lookup.
  EXPECT_TRUE(Reader->TryGetAttribute(u"", u"x", u"u", V));
  EXPECT_EQ(U8(V), "1");
  EXPECT_TRUE(Reader->TryGetAttribute(u"p", u"x", u"", V));
  EXPECT_EQ(U8(V), "1");
  EXPECT_EQ(U8(Reader->GetAttribute(u"x", u"u")), "1");
  EXPECT_EQ(U8(Reader->GetAttribute(u"x", u"")), "2");
  // A missing attribute gives an empty string, just like one with an empty value; only
  // TryGetAttribute tells them apart.
  EXPECT_EQ(U8(Reader->GetAttribute(u"never", u"")), "");
  EXPECT_EQ(U8(Reader->LookupNamespace(u"p")), "u");
  EXPECT_EQ(U8(Reader->LookupNamespace(u"q")), "");
  // The result says whether the reader moved. It already stands on the element, so it is false
  // here and true further down, after two attributes.
  EXPECT_FALSE(Reader->MoveToElement());
  // Namespace declarations are walked like other attributes, in document order, so xmlns:p comes
  // first.
  ASSERT_TRUE(Reader->MoveToNextAttribute());
  EXPECT_EQ(U8(Reader->NamespaceURI()), "http://www.w3.org/2000/xmlns/");
  ASSERT_TRUE(Reader->MoveToNextAttribute());
  EXPECT_EQ(U8(Reader->LocalName()), "x");
  EXPECT_EQ(U8(Reader->Prefix()), "p");
  EXPECT_EQ(U8(Reader->NamespaceURI()), "u");
  EXPECT_TRUE(Reader->MoveToElement());
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::Element);
  ASSERT_TRUE(Reader->Read());
  // An element without attributes leaves the reader where it was, still on the element.
  EXPECT_FALSE(Reader->MoveToNextAttribute());
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::Element);

  TStepStream Plain("<a xmlns:p='u'><p:b/></a>", 100);
  TOXCXMLReaderSettings S;
  S.Namespaces = false;
  auto NoNs = TOXCXMLReader::CreateReader(S, &Plain);
  ASSERT_TRUE(NoNs->Read());
  // Without namespace support the declaration is a plain attribute and binds nothing, so p stays
  // unknown and "p:b" below is a local name without a prefix.
  EXPECT_EQ(U8(NoNs->LookupNamespace(u"p")), "");
  ASSERT_TRUE(NoNs->Read());
  EXPECT_EQ(U8(NoNs->LocalName()), "p:b");
  EXPECT_EQ(U8(NoNs->Prefix()), "");
}

TEST(XMLReaderTest, NamespacesOfElements) {
  TStepStream Stream("<a xmlns='d'><b xmlns=''><c/></b><e xml:lang='de'/></a>", 100);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  // XmlLang is asked through the concrete class. The unchecked cast relies on CreateReader
  // returning a TOXCXMLTextReader.
  auto* Text = static_cast<TOXCXMLTextReader*>(Reader.get());
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(U8(Reader->NamespaceURI()), "d");
  ASSERT_TRUE(Reader->Read());
  // The empty declaration on b takes away the default namespace of a, and c inherits that.
  EXPECT_EQ(U8(Reader->NamespaceURI()), "");
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(U8(Reader->NamespaceURI()), "");
  ASSERT_TRUE(Reader->Read());  // </b>
  ASSERT_TRUE(Reader->Read());  // <e/>
  // The declaration on b ended with its end tag, so e is back in the default namespace of a.
  EXPECT_EQ(U8(Reader->NamespaceURI()), "d");
  EXPECT_EQ(U8(Text->XmlLang()), "de");
  ASSERT_TRUE(Reader->Read());  // </a>
  // An empty element has no end tag of its own, yet its language must not stay in force for what
  // follows.
  EXPECT_EQ(U8(Text->XmlLang()), "");
}

TEST(XMLReaderTest, SkipReadsPastTheElement) {
  TStepStream Stream("<r><a><b/>t</a><c/></r>", 100);
  auto Reader = TOXCXMLReader::CreateReader({}, &Stream);
  Reader->Skip();  // not interactive yet: nothing happens
  EXPECT_EQ(Reader->ReadState(), TOXCXMLReadState::Initial);
  ASSERT_TRUE(Reader->Read());
  ASSERT_TRUE(Reader->Read());
  EXPECT_EQ(U8(Reader->Name()), "a");
  // Passes over b, the text and the matching end tag and stops on the node after it, so no further
  // Read is needed to reach c.
  Reader->Skip();
  EXPECT_EQ(U8(Reader->Name()), "c");
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::Element);
  Reader->Skip();  // an empty element: one Read
  EXPECT_EQ(Reader->NodeType(), TOXCXMLNodeType::EndElement);
}

TEST(XMLReaderTest, NullStream) {
  try {
    // The error has to come from creating the reader, not from a first Read, and its message is
    // just the name of the argument.
    TOXCXMLReader::CreateReader({}, nullptr);
    FAIL();
  } catch (const EOXCXMLArgumentNullException& E) {
    EXPECT_EQ(U8(E.Message()), "input");
  }
}

// ---------------------------------------------------------------------------------------------
// Name table and namespace manager.

TEST(XMLReaderTest, NameTableInterns) {
  auto Table = MakeOwned<TOXCXMLNameTable>();
  TOXCXMLAtom A = Table->Add(u"name");
  const Char Buffer[] = u"xxnamexx";
  // Two characters are skipped and four taken, which is "name" again. Equal text gives the same
  // atom wherever it was read from.
  EXPECT_EQ(Table->Add(Buffer, 2, 4), A);
  EXPECT_EQ(Table->Get(u"name"), A);
  // Get only looks a name up and answers null for an unknown one. The count below shows that
  // neither this nor the second Add made an entry.
  EXPECT_EQ(Table->Get(u"other"), nullptr);
  EXPECT_EQ(Table->Count(), 1);
  // Many names: the table grows and keeps every atom where it was.
  std::vector<TOXCXMLAtom> Atoms;
  for (int I = 0; I < 5000; ++I)
    Atoms.push_back(Table->Add(UTF8ToString("n" + std::to_string(I))));
  // Atoms are compared as pointers, so this fails if growing the table had moved or copied an
  // entry made earlier.
  for (int I = 0; I < 5000; ++I)
    ASSERT_EQ(Table->Get(UTF8ToString("n" + std::to_string(I))), Atoms[static_cast<size_t>(I)]);
  EXPECT_EQ(*Atoms[42], u"n42");
}

TEST(XMLReaderTest, NamespaceManagerScopesAndIndex) {
  auto Table = MakeOwned<TOXCXMLNameTable>();
  // The manager gets a bare pointer. The table is declared first and therefore destroyed last, so
  // it outlives the manager.
  auto M = MakeOwned<TOXCXMLNamespaceManager>(Table.get());
  // There is no scope to leave yet, and the call says so instead of removing the built-in
  // prefixes.
  EXPECT_FALSE(M->PopScope());
  EXPECT_EQ(U8(M->LookupNamespace(u"xml")), "http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(U8(M->LookupNamespace(u"xmlns")), "http://www.w3.org/2000/xmlns/");
  M->PushScope();
  M->AddNamespace(u"p", u"u1");
  M->AddNamespace(u"p", u"u2");  // same scope: replaced
  EXPECT_EQ(U8(M->LookupNamespace(u"p")), "u2");
  M->PushScope();
  M->AddNamespace(u"p", u"u3");
  EXPECT_EQ(U8(M->LookupNamespace(u"p")), "u3");
  M->AddNamespace(u"q", u"");  // an empty binding is never found
  EXPECT_EQ(U8(M->LookupNamespace(u"q")), "");
  // Leaving the scope drops u3 and the binding of q and uncovers u2 from the scope outside.
  EXPECT_TRUE(M->PopScope());
  EXPECT_EQ(U8(M->LookupNamespace(u"p")), "u2");
  // Both reserved prefixes are refused when the namespace is not their own.
  EXPECT_THROW(M->AddNamespace(u"xmlns", u"x"), EOXCXMLArgumentException);
  EXPECT_THROW(M->AddNamespace(u"xml", u"x"), EOXCXMLArgumentException);

  // Fourteen declarations in force switch to the index; answers stay the same.
  M->PushScope();
  // With p bound outside, thirteen more reach index 16.
  for (int I = 0; I < 13; ++I) {
    // On the last pass p and twelve others are bound, thirteen in all, and the index is still off;
    // the fourteenth declaration, made in that pass, turns it on.
    EXPECT_FALSE(M->UsesIndex()) << I;
    M->PushScope();
    M->AddNamespace(UTF8ToString("n" + std::to_string(I)), UTF8ToString("v" + std::to_string(I)));
  }
  EXPECT_TRUE(M->UsesIndex());
  EXPECT_EQ(U8(M->LookupNamespace(u"p")), "u2");
  EXPECT_EQ(U8(M->LookupNamespace(u"n12")), "v12");
  // Binds n0 again in the innermost scope, the one that holds n12. The index has to give this
  // newer binding and still find the others.
  M->AddNamespace(u"n0", u"w0");
  EXPECT_EQ(U8(M->LookupNamespace(u"n0")), "w0");
  EXPECT_EQ(U8(M->LookupNamespace(u"n11")), "v11");
  // Removes n12 and the second binding of n0 together, so the index must go back to v0 and not
  // just forget the prefix.
  EXPECT_TRUE(M->PopScope());
  EXPECT_EQ(U8(M->LookupNamespace(u"n12")), "");
  EXPECT_EQ(U8(M->LookupNamespace(u"n0")), "v0");
  EXPECT_EQ(U8(M->LookupNamespace(u"xml")), "http://www.w3.org/XML/1998/namespace");
  // Thirteen declarations are left, fewer than it took to turn the index on, yet it stays in use.
  EXPECT_TRUE(M->UsesIndex());

  // Through a document: sixteen prefixes declared on nested elements.
  std::string Doc, Ends;
  // Each element uses the prefix that it declares itself. End tags are put in front of the earlier
  // ones, so the innermost element is closed first.
  for (int I = 0; I < 16; ++I) {
    Doc += "<p" + std::to_string(I) + ":e xmlns:p" + std::to_string(I) + "='u" + std::to_string(I) + "'>";
    Ends = "</p" + std::to_string(I) + ":e>" + Ends;
  }
  // Inside all sixteen elements p3 is still known, so there is no error and the message is empty.
  EXPECT_EQ(ErrorOf(Doc + "<p3:x/>" + Ends), "");
  // After the end tags p3 is out of scope. Before its name come "<r>", both strings and one "<",
  // which puts it at their lengths plus 5.
  EXPECT_EQ(
      ErrorOf("<r>" + Doc + Ends + "<p3:x/></r>"),
      "'p3' is an undeclared namespace. Line 1, position " + std::to_string(Doc.size() + Ends.size() + 5));
}

}  // namespace
