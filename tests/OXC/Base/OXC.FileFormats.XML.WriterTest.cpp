/*
 * Drives the XML writer through sequences of calls and compares the bytes, exceptions and write
 * states that result. Most tests make a writer over a memory stream, run calls on it and read the
 * stream once the writer is gone, because output stays buffered until a flush, Close or release.
 * The raw writer is tested for its state table, escaping, indentation and flush boundaries; the
 * checking layer above it for names, namespaces and arguments. Calls are kept as lambdas in
 * tables, so adding a case usually means adding a row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Writer.h"
#include "platform/rtl/System.Encoding.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

using TCalls = std::function<void(TOXCXMLWriter&)>;
// The class name and message of what a call raised; both empty when it raised nothing.
using TRaised = std::pair<std::string, std::string>;

// Holds no line end, because the new-line text belongs to whatever follows. That is why the
// expected texts add "\r\n" before the root, and why a document without a root is exactly this
// string.
const std::string Decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A memory stream that keeps every block written to it.
class TBlockStream : public TMemoryStream {
 public:
  // One entry per call shows the tests where the writer cut its output. The bytes are still passed
  // on to the memory stream, so Text returns the joined result.
  Int64 Write(const void* Buffer, Int64 Count) override {
    Blocks.emplace_back(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    return TMemoryStream::Write(Buffer, Count);
  }
  // Reads from the start of the memory up to the size, so the stream position does not matter and
  // a test may call it between writes.
  std::string Text() const {
    return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(FSize));
  }

  std::vector<std::string> Blocks;
};

// A stream that takes nothing: every block written to it raises the write error.
class TRefusingStream : public TStream {
 public:
  Int64 Read(void*, Int64) override { return 0; }
  // Reports zero bytes taken and raises nothing itself; the EWriteError expected in StreamErrors
  // is raised by the code that called for the bytes to be written.
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64, TSeekOrigin) override { return 0; }
};

// The bytes a writer made of the settings leaves after the calls and its release.
std::string Write(const TOXCXMLWriterSettings& Settings, const TCalls& Calls) {
  auto Stream = MakeOwned<TBlockStream>();
  {
    // The inner scope releases the writer before the stream is read. Without it the bytes still in
    // the writer's buffer would be absent from the result. The stream is declared outside because
    // the release writes to it.
    TOwned<TOXCXMLWriter> Writer = TOXCXMLWriter::CreateWriter(Stream.get(), Settings);
    Calls(*Writer);
  }
  return Stream->Text();
}

// Runs the call and turns an exception into a pair of texts that can be compared and printed. Only
// exceptions derived from Exception are caught; others pass through and fail the test. An empty
// pair means that nothing was raised, so comparing with TRaised() checks for success.
template <class F>
TRaised Raised(F&& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return {StringToUTF8(E.ClassName()), StringToUTF8(E.Message())};
  }
  return {};
}

// Writes through a writer kept by the test, so that its state can be read after an error.
struct TWriterRun {
  explicit TWriterRun(const TOXCXMLWriterSettings& Settings)
      : Stream(MakeOwned<TBlockStream>()), Writer(TOXCXMLWriter::CreateWriter(Stream.get(), Settings)) {}
  // Releases the writer first, so that buffered output is included. The Writer member is null
  // afterwards; a test that still needs the writer reads Stream->Text() directly and sees just
  // what has been flushed.
  std::string Text() {
    Writer.reset();
    return Stream->Text();
  }
  // Must stay declared before Writer. Members are initialised in this order and destroyed in
  // reverse, so the stream exists when the writer is created and is still there when the writer's
  // release flushes into it.
  TOwned<TBlockStream> Stream;
  TOwned<TOXCXMLWriter> Writer;
};

// Leaves the other settings at their defaults, so the declaration is still written and disallowed
// characters still raise. Tests use it to reach the raw writer's own errors without the checking
// layer refusing the call first.
const TOXCXMLWriterSettings RawOnly{.CheckWellFormed = false};

// ---------------------------------------------------------------------------------------------
// Byte-exact output of call sequences

struct TOutputCase {
  const char* Name;
  TOXCXMLWriterSettings Settings;
  TCalls Calls;
  std::string Expected;
  bool WellFormed = true;  // the checking layer lets the calls through unchanged
};

// A null Text skips WriteString altogether, so the element ends as a short tag such as <c2/>.
// Since the text is passed as a pointer, it stops at the first NUL character.
void Element(TOXCXMLWriter& W, const char16_t* Name, const char16_t* Text = nullptr) {
  W.WriteStartElement(Name);
  if (Text) W.WriteString(Text);
  W.WriteEndElement();
}

// r holding c1 with text, an empty c2 and c3 with an empty d.
void Tree(TOXCXMLWriter& W) {
  // The three children cover the ways an end tag can be placed when indenting: after text it stays
  // on the line, as in <c1>x</c1>; an empty element has none; after a child tag it goes on its own
  // line, as for c3 and r.
  W.WriteStartElement(u"r");
  Element(W, u"c1", u"x");
  Element(W, u"c2");
  W.WriteStartElement(u"c3");
  Element(W, u"d");
  W.WriteEndElement();
  W.WriteEndElement();
}

// r with attributes a and b, holding c with attribute d.
void AttributedTree(TOXCXMLWriter& W) {
  // Attributes on two levels make the depth of attribute lines visible. They lie one level below
  // their element: a and b follow one tab under r, and d follows two tabs under c.
  W.WriteStartElement(u"r");
  W.WriteAttributeString(u"a", u"1");
  W.WriteAttributeString(u"b", u"2");
  W.WriteStartElement(u"c");
  W.WriteAttributeString(u"d", u"3");
  W.WriteEndElement();
  W.WriteEndElement();
}

const std::vector<TOutputCase>& OutputCases() {
  // Built on the first call and shared afterwards. Empty braces stand for default settings, which
  // the expected texts show to be "\r\n" and a tab, with no indentation. Designated initialisers
  // must name the fields in the order in which the settings type declares them.
  static const std::vector<TOutputCase> Cases = {
      {"empty root", {}, [](TOXCXMLWriter& W) { Element(W, u"a"); }, Decl + "\r\n<a/>"},
      {"nothing written", {}, [](TOXCXMLWriter&) {}, ""},
      {"empty document is the declaration alone",
       {},
       [](TOXCXMLWriter& W) {
         // No root is written between the two calls. The end of the document is accepted all the
         // same, and nothing follows the declaration, not even a line end.
         W.WriteStartDocument();
         W.WriteEndDocument();
       },
       Decl},
      {"standalone yes",
       {},
       [](TOXCXMLWriter& W) {
         // The argument decides the standalone part: 1 gives "yes", the 7 in the next case gives
         // "no", and a call without an argument leaves the part out.
         W.WriteStartDocument(1);
         Element(W, u"a");
       },
       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<a/>"},
      {"standalone no for any other value",
       {},
       [](TOXCXMLWriter& W) {
         W.WriteStartDocument(7);
         Element(W, u"a");
       },
       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<a/>"},
      {"declaration omitted",
       {.OmitXmlDeclaration = true},
       [](TOXCXMLWriter& W) {
         // With the declaration omitted this call is still accepted but writes nothing, not even
         // its standalone value. No line end comes before the root either, since there is no
         // earlier output to part it from.
         W.WriteStartDocument(1);
         W.WriteStartElement(u"a");
         W.WriteAttributeString(u"b", u"1");
         W.WriteString(u"t");
         W.WriteEndElement();
         W.WriteEndDocument();
       },
       "<a b=\"1\">t</a>"},
      {"no indentation", {}, Tree, Decl + "\r\n<r><c1>x</c1><c2/><c3><d/></c3></r>"},
      {"indentation",
       {.Indent = true},
       Tree,
       Decl + "\r\n<r>\r\n\t<c1>x</c1>\r\n\t<c2/>\r\n\t<c3>\r\n\t\t<d/>\r\n\t</c3>\r\n</r>"},
      {"indentation without declaration",
       {.Indent = true, .OmitXmlDeclaration = true},
       Tree,
       "<r>\r\n\t<c1>x</c1>\r\n\t<c2/>\r\n\t<c3>\r\n\t\t<d/>\r\n\t</c3>\r\n</r>"},
      {"indentation with own texts",
       {.IndentChars = u"  ", .NewLineChars = u"\n", .Indent = true},
       Tree,
       Decl + "\n<r>\n  <c1>x</c1>\n  <c2/>\n  <c3>\n    <d/>\n  </c3>\n</r>"},
      {"new line on attributes",
       {.NewLineOnAttributes = true},
       AttributedTree,
       Decl + "\r\n<r\r\n\t a=\"1\"\r\n\t b=\"2\"><c\r\n\t\t d=\"3\"/></r>"},
      {"new line on attributes with indentation",
       {.NewLineOnAttributes = true, .Indent = true},
       AttributedTree,
       Decl + "\r\n<r\r\n\t a=\"1\"\r\n\t b=\"2\">\r\n\t<c\r\n\t\t d=\"3\"/>\r\n</r>"},
      {"full end tag of an empty element",
       {},
       [](TOXCXMLWriter& W) {
         // WriteEndElement would give <a/> here. The full form closes the start tag with ">" and
         // then writes a separate end tag.
         W.WriteStartElement(u"a");
         W.WriteFullEndElement();
       },
       Decl + "\r\n<a></a>"},
      {"full end tag after a tag goes on a new line with indentation",
       {.Indent = true},
       [](TOXCXMLWriter& W) {
         W.WriteStartElement(u"r");
         W.WriteStartElement(u"a");
         // The character written last is the ">" of a's own start tag, and that is enough to put
         // the end tag on a new line. With indentation, an element ended this way holds white
         // space instead of being empty.
         W.WriteFullEndElement();
         W.WriteEndElement();
       },
       Decl + "\r\n<r>\r\n\t<a>\r\n\t</a>\r\n</r>"},
      {"prefixes are written unchecked by the raw writer", RawOnly,
       [](TOXCXMLWriter& W) {
         // Neither p nor q is declared. The checking layer would refuse them, so this case asks
         // for the raw writer and is marked false at its end to skip the second run.
         W.WriteStartElement(u"p", u"a");
         W.WriteStartAttribute(u"q", u"b");
         W.WriteString(u"v");
         W.WriteEndAttribute();
         W.WriteStartElement(u"p", u"c");
         W.WriteEndElement();
         W.WriteEndElement();
       },
       Decl + "\r\n<p:a q:b=\"v\"><p:c/></p:a>", false},
      {"declared prefixes",
       {},
       [](TOXCXMLWriter& W) {
         W.WriteStartElement(u"p", u"a");
         // The element uses p before this declaration is written. That is allowed because the
         // checking layer resolves prefixes only when the start tag ends, by which time p is bound
         // to "urn:p".
         W.WriteStartAttribute(u"xmlns", u"p");
         W.WriteString(u"urn:p");
         W.WriteEndAttribute();
         W.WriteStartAttribute(u"p", u"b");
         W.WriteEndAttribute();
         W.WriteStartElement(u"p", u"c");
         W.WriteEndElement();
         W.WriteEndElement();
       },
       Decl + "\r\n<p:a xmlns:p=\"urn:p\" p:b=\"\"><p:c/></p:a>"},
      {"content kinds",
       {},
       [](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         // A comment may not hold "--" nor end in "-", so a space follows a hyphen that is
         // followed by another hyphen or by the end: "c--d-" becomes "c- -d- ".
         W.WriteComment(u"c--d-");
         W.WriteCData(u"x");
         W.WriteCharEntity(u'A');
         W.WriteEntityRef(u"amp");
         // The low surrogate is passed first. The pair becomes a single reference to the joined
         // code, 1f600, while a single character such as 'A' is padded to four hex digits.
         W.WriteSurrogateCharEntity(0xDE00, 0xD83D);
         W.WriteRaw(u"<b/>");
         const std::u16string Array = u"xyz<>";
         // Index 1 and count 3 pick y, z and "<" from "xyz<>". Raw text is not escaped, so the "<"
         // arrives as it is.
         W.WriteRaw(std::span<const Char>(Array.data(), Array.size()), 1, 3);
         W.WriteEndElement();
       },
       Decl + "\r\n<a><!--c- -d- --><![CDATA[x]]>&#x0041;&amp;&#x1f600;<b/>yz<</a>"},
      {"text in an attribute value opened without text",
       {},
       [](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         // The quotes come from the start and the end of the attribute rather than from its text,
         // so a value without any WriteString is still written as b="".
         W.WriteStartAttribute(u"", u"b");
         W.WriteEndAttribute();
         W.WriteEndElement();
       },
       Decl + "\r\n<a b=\"\"/>"},
      {"text in pieces",
       {},
       [](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteStartAttribute(u"", u"b");
         W.WriteString(u"1");
         // A value may be built from several calls, and each piece is escaped by itself: "1"
         // followed by "&2" gives 1&amp;2.
         W.WriteString(u"&2");
         W.WriteEndAttribute();
         W.WriteString(u"x");
         // The second argument is the number of characters to take, so only the y of "yz" is
         // written.
         W.WriteChars(u"yz", 1);
         W.WriteEndElement();
       },
       Decl + "\r\n<a b=\"1&amp;2\">xy</a>"},
      {"UTF-8 without byte-order mark",
       {.OmitXmlDeclaration = true},
       [](TOXCXMLWriter& W) { Element(W, u"\u00E9", u"\u00E9\u20AC\U0001F600"); },
       "<\xC3\xA9>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</\xC3\xA9>"},
  };
  return Cases;
}

TEST(XMLWriter, OutputOfCallSequences) {
  for (const TOutputCase& C : OutputCases()) {
    EXPECT_EQ(Write(C.Settings, C.Calls), C.Expected) << C.Name;
    // Sequences marked as not well formed stop here, since the checking layer would raise for them
    // and leave no comparable output.
    if (!C.WellFormed) continue;
    // The other layer gives the same bytes.
    TOXCXMLWriterSettings Other = C.Settings;
    Other.CheckWellFormed = !Other.CheckWellFormed;
    EXPECT_EQ(Write(Other, C.Calls), C.Expected) << C.Name << " (checking layer switched)";
  }
}

TEST(XMLWriter, CreateWriterPicksTheLayer) {
  // Two writers can share one stream here because neither is given anything to write, and a writer
  // released without any calls leaves no bytes, as the "nothing written" case shows.
  auto Stream = MakeOwned<TMemoryStream>();
  auto Checked = TOXCXMLWriter::CreateWriter(Stream.get(), {});
  auto Raw = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
  EXPECT_EQ(Checked->ClassName(), u"TOXCXMLWellFormedWriter");
  EXPECT_EQ(Raw->ClassName(), u"TOXCXMLRawWriter");
  EXPECT_EQ(Checked->GetWriteState(), TOXCXMLWriteState::Start);
}

TEST(XMLWriter, FlushWritesWhatIsBufferedAndCloseEndsTheWriter) {
  TWriterRun Run(TOXCXMLWriterSettings{});
  Run.Writer->WriteStartElement(u"a");
  // The declaration and the start tag are still in the writer's buffer at this point.
  EXPECT_EQ(Run.Stream->Size(), 0);
  Run.Writer->Flush();
  // The flushed text ends in "<a" without its ">". The writer holds that back until it knows what
  // follows, so the WriteEndElement below can still turn the tag into <a/>.
  EXPECT_EQ(Run.Stream->Text(), Decl + "\r\n<a");
  Run.Writer->WriteEndElement();
  Run.Writer->Close();
  EXPECT_EQ(Run.Writer->GetWriteState(), TOXCXMLWriteState::Closed);
  EXPECT_EQ(Run.Stream->Text(), Decl + "\r\n<a/>");
  Run.Writer->Close();
  Run.Writer->Flush();
  // A repeated Close and a late Flush are accepted silently, but content is refused. The message
  // shows internal state 7 (closed) and token 6 (content).
  EXPECT_EQ(Raised([&] { Run.Writer->WriteString(u"x"); }),
            TRaised("Exception", "Invalid state (FState = 7, AToken = 6)"));
}

// ---------------------------------------------------------------------------------------------
// The state table

// Brings a raw writer into one of its nine internal states.
void EnterState(TOXCXMLWriter& W, int State) {
  // The numbers are those the error messages print as FState. State 0 needs no case, since a new
  // writer is already in it. The calls must run on a fresh raw writer, because they assume that
  // nothing has been written.
  switch (State) {
    case 1:
      // A whole root element is written, after which no further element or content is accepted.
      Element(W, u"a");
      break;
    case 2:
      W.WriteStartDocument();
      break;
    case 3:
      W.WriteStartElement(u"a");
      break;
    case 4:
      W.WriteStartElement(u"a");
      W.WriteString(u"x");
      break;
    case 5:
      W.WriteStartElement(u"a");
      W.WriteStartAttribute(u"", u"b");
      break;
    case 6:
      W.WriteStartElement(u"a");
      W.WriteStartAttribute(u"", u"b");
      W.WriteString(u"v");
      break;
    case 7:
      W.Close();
      break;
    case 8:
      W.WriteStartDocument();
      (void)Raised([&] { W.WriteStartDocument(); });
      break;
  }
}

TEST(XMLWriter, StateTable) {
  // The numbers are those the messages print as AToken. The order of the entries must match the
  // columns of Expected below, since both are indexed by the same T.
  const std::vector<std::pair<int, TCalls>> Tokens = {
      {0, [](TOXCXMLWriter& W) { W.WriteStartDocument(); }},
      {2, [](TOXCXMLWriter& W) { W.WriteStartElement(u"e"); }},
      {3, [](TOXCXMLWriter& W) { W.WriteEndElement(); }},
      {4, [](TOXCXMLWriter& W) { W.WriteStartAttribute(u"", u"t"); }},
      {5, [](TOXCXMLWriter& W) { W.WriteEndAttribute(); }},
      {6, [](TOXCXMLWriter& W) { W.WriteString(u"s"); }},
  };
  using S = TOXCXMLWriteState;
  // The public state after each (state, token), or Error where the pair is refused.
  const S E = S::Error;
  // Rows follow the internal state numbers and columns follow Tokens. Internal and public states
  // are not one to one: ending the root from row 3 reports Content although the writer is then in
  // internal state 1, where row 1 refuses all these tokens.
  const S Expected[9][6] = {
      {S::Prolog, S::Element, E, E, E, E},                       // start
      {E, E, E, E, E, E},                                        // after the root
      {E, S::Element, E, E, E, E},                               // prolog
      {E, S::Element, S::Content, S::Attribute, E, S::Content},  // in a start tag (of the root)
      {E, S::Element, S::Content, E, E, S::Content},             // content (of the root)
      {E, E, E, E, S::Element, S::Attribute},                    // attribute name
      {E, E, E, E, S::Element, S::Attribute},                    // attribute value
      {E, E, E, E, E, E},                                        // closed
      {E, E, E, E, E, E}};                                       // error
  for (int State = 0; State <= 8; ++State)
    for (std::size_t T = 0; T < Tokens.size(); ++T) {
      // A new writer for each pair keeps them apart, because a refused token leaves the writer in
      // error and row 8 shows that none of these tokens leads out of it.
      auto Stream = MakeOwned<TMemoryStream>();
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
      EnterState(*W, State);
      TRaised Got = Raised([&] { Tokens[T].second(*W); });
      int Token = Tokens[T].first;
      // A refused pair must name both numbers in its message. State 2 with token 6, for example,
      // gives "Invalid state (FState = 2, AToken = 6)".
      if (Expected[State][T] == E) {
        std::string Message =
            "Invalid state (FState = " + std::to_string(State) + ", AToken = " + std::to_string(Token) + ")";
        EXPECT_EQ(Got, TRaised("Exception", Message)) << State << "/" << Token;
      } else {
        EXPECT_EQ(Got, TRaised()) << State << "/" << Token;
      }
      // Checked after both outcomes, so a call that raises must also have moved the public state
      // to Error.
      EXPECT_EQ(W->GetWriteState(), Expected[State][T]) << State << "/" << Token;
    }
}

TEST(XMLWriter, EndOfANestedElementReturnsToContentAndTheRootEndsTheDocument) {
  TWriterRun Run(RawOnly);
  TOXCXMLWriter& W = *Run.Writer;
  // The public state is Content after the end of b and again after the end of a, so it cannot tell
  // the two apart. The refusal at the end can: its message shows internal state 1, reached only by
  // ending the root.
  W.WriteStartElement(u"a");
  W.WriteStartElement(u"b");
  W.WriteEndElement();
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Content);
  W.WriteString(u"x");
  W.WriteEndElement();
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Content);
  // After the root nothing more: no second root, no content.
  EXPECT_EQ(Raised([&] { W.WriteStartElement(u"c"); }),
            TRaised("Exception", "Invalid state (FState = 1, AToken = 2)"));
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Error);
}

TEST(XMLWriter, EveryContentOperationAnnouncesTheContentToken) {
  // Each call is made in the prolog, where content is not allowed. All of them must fail with the
  // same state 2 and token 6, which shows that they go through the same state check, whatever they
  // would have written.
  const std::vector<TCalls> Content = {
      [](TOXCXMLWriter& W) { W.WriteCData(u"x"); },
      [](TOXCXMLWriter& W) { W.WriteComment(u"x"); },
      [](TOXCXMLWriter& W) { W.WriteString(u"x"); },
      [](TOXCXMLWriter& W) { W.WriteCharEntity(u'x'); },
      [](TOXCXMLWriter& W) { W.WriteEntityRef(u"x"); },
      [](TOXCXMLWriter& W) { W.WriteRaw(u"x"); },
      [](TOXCXMLWriter& W) {
        const Char X[] = {u'x'};
        W.WriteRaw(std::span<const Char>(X), 0, 1);
      },
      [](TOXCXMLWriter& W) { W.WriteSurrogateCharEntity(0xDC00, 0xD800); },
  };
  for (std::size_t I = 0; I < Content.size(); ++I) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
    W->WriteStartDocument();
    EXPECT_EQ(Raised([&] { Content[I](*W); }), TRaised("Exception", "Invalid state (FState = 2, AToken = 6)"))
        << I;
  }
}

// The raw writer treats an empty name, CDATA section or comment as a caller's mistake and raises
// an assertion. The checking layer answers an empty name with EOXCXMLArgumentException instead, as
// NameErrors shows. Only the exception class is compared, not the text.
TEST(XMLWriter, RawWriterAssertsOnEmptyNamesAndTexts) {
  const std::vector<TCalls> Calls = {
      [](TOXCXMLWriter& W) { W.WriteStartElement(u""); },
      [](TOXCXMLWriter& W) {
        W.WriteStartElement(u"a");
        W.WriteStartAttribute(u"p", u"");
      },
      [](TOXCXMLWriter& W) {
        W.WriteStartElement(u"a");
        W.WriteCData(u"");
      },
      [](TOXCXMLWriter& W) {
        W.WriteStartElement(u"a");
        W.WriteComment(u"");
      },
      [](TOXCXMLWriter& W) {
        W.WriteStartElement(u"a");
        W.WriteEntityRef(u"");
      },
  };
  for (std::size_t I = 0; I < Calls.size(); ++I) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
    EXPECT_EQ(Raised([&] { Calls[I](*W); }).first, "EAssertionFailed") << I;
  }
}

// ---------------------------------------------------------------------------------------------
// Escaping

struct TEscapeCase {
  std::u16string Input;
  // The table shows what the values do in text. 0 turns each kind of line end into the new-line
  // text. 1 keeps a line feed and writes a carriage return as &#xD;. 2 leaves both alone. In
  // attribute values 0 and 1 write tabs and line ends as references, and 2 keeps them as they are.
  Byte NewLineHandling;
  std::string InText;
  std::string InAttribute;
};

TEST(XMLWriter, EscapingOfTextAndAttributeValues) {
  // Holds a tab, a lone line feed, a lone carriage return and a CR LF pair. In mode 0 the pair
  // counts as one line end, so three line ends come out in text rather than four.
  const std::u16string Lines = u"a\tb\nc\rd\r\ne";
  // Double quotes are escaped only in attribute values, where they would end the value, and single
  // quotes never, since values are written in double quotes. ">" is escaped in text as well, so
  // "]]>" cannot appear there. In "\r\n\n\r" the first two characters make one line end and the
  // others one each, three in all.
  const std::vector<TEscapeCase> Cases = {
      {u"&<>\"'", 0, "&amp;&lt;&gt;\"'", "&amp;&lt;&gt;&quot;'"},
      {u"&<>\"'", 2, "&amp;&lt;&gt;\"'", "&amp;&lt;&gt;&quot;'"},
      {Lines, 0, "a\tb\r\nc\r\nd\r\ne", "a&#x9;b&#xA;c&#xD;d&#xD;&#xA;e"},
      {Lines, 1, "a\tb\nc&#xD;d&#xD;\ne", "a&#x9;b&#xA;c&#xD;d&#xD;&#xA;e"},
      {Lines, 2, "a\tb\nc\rd\r\ne", "a\tb\nc\rd\r\ne"},
      // A line feed after the new-line text is not absorbed twice.
      {u"\r\n\n\r", 0, "\r\n\r\n\r\n", "&#xD;&#xA;&#xA;&#xD;"},
      {u"\u00E9\u20AC\U0001F600 ]]>", 0, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ]]&gt;",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ]]&gt;"},
  };
  for (const TEscapeCase& C : Cases) {
    TOXCXMLWriterSettings Settings{.NewLineHandling = C.NewLineHandling, .OmitXmlDeclaration = true};
    EXPECT_EQ(Write(Settings, [&](TOXCXMLWriter& W) { Element(W, u"a", C.Input.c_str()); }),
              "<a>" + C.InText + "</a>")
        << StringToUTF8(C.Input) << " " << int(C.NewLineHandling);
    EXPECT_EQ(Write(Settings,
                    [&](TOXCXMLWriter& W) {
                      W.WriteStartElement(u"a");
                      W.WriteAttributeString(u"v", C.Input);
                      W.WriteEndElement();
                    }),
              "<a v=\"" + C.InAttribute + "\"/>")
        << StringToUTF8(C.Input) << " " << int(C.NewLineHandling);
  }
}

// Plain runs are copied and encoded in blocks of characters: a character that needs escaping or
// more than one byte must come out right wherever it falls in a long run.
TEST(XMLWriter, SpecialCharactersAtEveryPlaceInALongRun) {
  struct TProbe {
    std::u16string Input;
    std::string InText;
    std::string InAttribute;
  };
  // Beside the characters to escape, the probes sit on the borders between UTF-8 lengths: U+007F
  // takes one byte, U+0080 and U+07FF two, U+0800 three. U+D7FF and U+E000 lie on either side of
  // the surrogates. U+001F and U+FFFE come out as _x001f_ and _xfffe_ because character checks are
  // off in the settings below.
  const std::vector<TProbe> Probes = {
      {u"&", "&amp;", "&amp;"},
      {u"\"", "\"", "&quot;"},
      {u"'", "'", "'"},
      {u"<>", "&lt;&gt;", "&lt;&gt;"},
      {u"\t", "\t", "&#x9;"},
      {u"\n", "\r\n", "&#xA;"},
      {std::u16string(1, Char(0x1F)), "_x001f_", "_x001f_"},
      {u"\u007F\u0080", "\x7F\xC2\x80", "\x7F\xC2\x80"},
      {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80", "\xDF\xBF\xE0\xA0\x80"},
      {u"\uD7FF\uE000\uFFFD", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {std::u16string(1, Char(0xFFFE)), "_xfffe_", "_xfffe_"},
  };
  const TOXCXMLWriterSettings Settings{.CheckCharacters = false, .OmitXmlDeclaration = true};
  for (const TProbe& P : Probes)
    for (std::size_t Before = 0; Before < 20; ++Before) {
      // Keeps the plain characters at 40 in all while the probe moves from position 0 to 19, so a
      // failure depends on the place and not on the length.
      const std::size_t After = 40 - Before;
      const std::u16string Input = std::u16string(Before, u'a') + P.Input + std::u16string(After, u'b');
      const std::string Head(Before, 'a'), Tail(After, 'b');
      EXPECT_EQ(Write(Settings, [&](TOXCXMLWriter& W) { Element(W, u"e", Input.c_str()); }),
                "<e>" + Head + P.InText + Tail + "</e>")
          << P.InText << " after " << Before;
      EXPECT_EQ(Write(Settings,
                      [&](TOXCXMLWriter& W) {
                        W.WriteStartElement(u"e");
                        W.WriteAttributeString(u"v", Input);
                        W.WriteEndElement();
                      }),
                "<e v=\"" + Head + P.InAttribute + Tail + "\"/>")
          << P.InAttribute << " after " << Before;
    }
}

TEST(XMLWriter, DisallowedCharactersWithoutCharacterChecks) {
  // Four disallowed characters stand next to each other after an ordinary one, so a mistake in
  // stepping past one of them would show in the next.
  const std::u16string Bad = std::u16string(u"a") + Char(1) + u"\u001F\uFFFE\uFFFF";
  struct TCase {
    bool EncodeInvalidChars;
    std::string Expected;
  };
  // The two ways to write a character that XML does not allow: as a name-like text, so U+0001
  // becomes _x0001_, or as a numeric reference, &#x0001;. Both use four lower-case hex digits, and
  // text and attribute values are treated alike.
  for (const TCase& C :
       {TCase{true, "a_x0001__x001f__xfffe__xffff_"}, TCase{false, "a&#x0001;&#x001f;&#xfffe;&#xffff;"}}) {
    TOXCXMLWriterSettings Settings{
        .CheckCharacters = false, .EncodeInvalidChars = C.EncodeInvalidChars, .OmitXmlDeclaration = true};
    EXPECT_EQ(Write(Settings, [&](TOXCXMLWriter& W) { Element(W, u"a", Bad.c_str()); }),
              "<a>" + C.Expected + "</a>");
    EXPECT_EQ(Write(Settings,
                    [&](TOXCXMLWriter& W) {
                      W.WriteStartElement(u"a");
                      W.WriteAttributeString(u"v", Bad);
                      W.WriteEndElement();
                    }),
              "<a v=\"" + C.Expected + "\"/>");
  }
  // CDATA, comments and raw text take such characters as they are; character entities become
  // references.
  TOXCXMLWriterSettings Settings{.CheckCharacters = false, .OmitXmlDeclaration = true};
  const std::u16string Control(1, Char(1));
  EXPECT_EQ(Write(Settings,
                  [&](TOXCXMLWriter& W) {
                    W.WriteStartElement(u"a");
                    W.WriteCData(Control);
                    W.WriteComment(Control);
                    W.WriteRaw(Control);
                    W.WriteCharEntity(Char(1));
                    W.WriteCharEntity(Char(0xFFFF));
                    W.WriteEndElement();
                  }),
            "<a><![CDATA[\x01]]><!--\x01-->\x01&#x0001;&#xffff;</a>");
}

// Used for CDATA, comments and raw text. Expected includes the delimiters the writer adds, so that
// splits and added spaces can be seen in full.
struct TBlockCase {
  std::u16string Input;
  Byte NewLineHandling;
  std::string Expected;
};

TEST(XMLWriter, CDataSections) {
  // A section cannot hold "]]>", so it is closed after the brackets and a new one opened for the
  // ">": "]]>" gives <![CDATA[]]]]><![CDATA[>]]>. Brackets with a line end between them need no
  // split, and neither does "]]" at the end of the text. Modes 1 and 2 both keep line ends, since
  // a reference would be read as plain text inside CDATA.
  const std::vector<TBlockCase> Cases = {
      {u"&<>\"'\t]", 0, "<![CDATA[&<>\"'\t]]]>"},
      {u"a\nb\rc\r\nd", 0, "<![CDATA[a\r\nb\r\nc\r\nd]]>"},
      {u"a\nb\rc\r\nd", 1, "<![CDATA[a\nb\rc\r\nd]]>"},
      {u"a\nb\rc\r\nd", 2, "<![CDATA[a\nb\rc\r\nd]]>"},
      {u"]]>", 0, "<![CDATA[]]]]><![CDATA[>]]>"},
      {u"a]]>b]]>", 0, "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"},
      {u"]]]>", 0, "<![CDATA[]]]]]><![CDATA[>]]>"},
      {u"]>]\n]>", 0, "<![CDATA[]>]\r\n]>]]>"},
      {u"]]", 0, "<![CDATA[]]]]>"},
  };
  for (const TBlockCase& C : Cases) {
    TOXCXMLWriterSettings Settings{.NewLineHandling = C.NewLineHandling, .OmitXmlDeclaration = true};
    EXPECT_EQ(Write(Settings,
                    [&](TOXCXMLWriter& W) {
                      W.WriteStartElement(u"a");
                      W.WriteCData(C.Input);
                      W.WriteEndElement();
                    }),
              "<a>" + C.Expected + "</a>")
        << StringToUTF8(C.Input) << " " << int(C.NewLineHandling);
  }
}

TEST(XMLWriter, CommentsAndRawText) {
  // A space is added after a hyphen when another hyphen or the end follows, so "a-b---c" becomes
  // "a-b- - -c" and the single hyphen stays as it is. Markup characters are not escaped, because
  // they have no meaning in a comment.
  const std::vector<TBlockCase> Comments = {
      {u"-", 0, "<!--- -->"},
      {u"a--", 0, "<!--a- - -->"},
      {u"a-b---c", 0, "<!--a-b- - -c-->"},
      {u"<&]>\"'\t", 0, "<!--<&]>\"'\t-->"},
      {u"a\nb\rc\r\nd", 0, "<!--a\r\nb\r\nc\r\nd-->"},
      {u"a\nb\rc\r\nd", 1, "<!--a\nb\rc\r\nd-->"},
  };
  // Raw text keeps its markup, references and even "]]>" unchanged. The line ends are the
  // exception: mode 0 still replaces them with the new-line text.
  const std::vector<TBlockCase> Raw = {
      {u"<b x=\"&amp;\">]]></b>\t'", 0, "<b x=\"&amp;\">]]></b>\t'"},
      {u"a\nb\rc\r\nd", 0, "a\r\nb\r\nc\r\nd"},
      {u"a\nb\rc\r\nd", 1, "a\nb\rc\r\nd"},
      {u"a\nb\rc\r\nd", 2, "a\nb\rc\r\nd"},
  };
  for (bool IsComment : {true, false})
    for (const TBlockCase& C : IsComment ? Comments : Raw) {
      TOXCXMLWriterSettings Settings{.NewLineHandling = C.NewLineHandling, .OmitXmlDeclaration = true};
      EXPECT_EQ(Write(Settings,
                      [&](TOXCXMLWriter& W) {
                        W.WriteStartElement(u"a");
                        IsComment ? W.WriteComment(C.Input) : W.WriteRaw(C.Input);
                        W.WriteEndElement();
                      }),
                "<a>" + C.Expected + "</a>")
          << StringToUTF8(C.Input) << " " << int(C.NewLineHandling);
    }
}

// ---------------------------------------------------------------------------------------------
// Character errors

// Each way into the writer that carries characters, given the characters.
const std::vector<std::pair<const char*, std::function<void(TOXCXMLWriter&, const std::u16string&)>>>&
Paths() {
  // The order of the rows matters, because DisallowedCharactersRaiseWithCharacterChecks matches
  // them with its own table by index. "attribute" passes the characters as the value, while
  // "attribute name" passes them as the name with an empty value. "prefix" adds the valid local
  // name b, so that only the prefix can fail.
  static const std::vector<std::pair<const char*, std::function<void(TOXCXMLWriter&, const std::u16string&)>>>
      P = {
          {"text", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteString(S); }},
          {"attribute", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteAttributeString(u"v", S); }},
          {"cdata", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteCData(S); }},
          {"comment", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteComment(S); }},
          {"raw", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteRaw(S); }},
          {"element name", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartElement(S); }},
          {"prefix", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartElement(S, u"b"); }},
          {"attribute name",
           [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteAttributeString(S, u""); }},
          {"entity name", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteEntityRef(S); }},
      };
  return P;
}

TEST(XMLWriter, BrokenSurrogatesRaiseOnEveryPath) {
  const std::string SMissing = "The surrogate pair is invalid. Missing a low surrogate character.";
  // The four ways a pair can be broken: a low surrogate alone, a high one before an ordinary
  // character, a high one before another high one, and a high one at the end of the text. The last
  // has its own message because there is no second character to name.
  const std::vector<std::pair<std::u16string, TRaised>> Cases = {
      {u"x\xDC00",
       {"EOXCXMLArgumentException",
        "Invalid high surrogate character (dc00). A high surrogate character must have a value from range "
        "(0xD800 - 0xDBFF)."}},
      {u"x\xD83Dy",
       {"EOXCXMLInvalidSurrogatePairException",
        "The surrogate pair (d83d, 0079) is invalid. A high surrogate character (0xD800 - 0xDBFF) must "
        "always be "
        "paired with a low surrogate character (0xDC00 - 0xDFFF)."}},
      {u"x\xD83D\xD83D",
       {"EOXCXMLInvalidSurrogatePairException",
        "The surrogate pair (d83d, d83d) is invalid. A high surrogate character (0xD800 - 0xDBFF) must "
        "always be "
        "paired with a low surrogate character (0xDC00 - 0xDFFF)."}},
      {u"x\xD83D", {"EOXCXMLArgumentException", SMissing}},
  };
  // Character checks off: surrogates are checked all the same.
  for (bool Check : {true, false})
    for (const auto& [Name, Path] : Paths())
      for (const auto& [Input, Expected] : Cases) {
        auto Stream = MakeOwned<TMemoryStream>();
        auto W =
            TOXCXMLWriter::CreateWriter(Stream.get(), {.CheckCharacters = Check, .CheckWellFormed = false});
        // An open start tag accepts content, attributes and child elements alike. An error on any
        // path therefore comes from the characters and not from the state table.
        W->WriteStartElement(u"a");
        EXPECT_EQ(Raised([&] { Path(*W, Input); }), Expected) << Name << " " << Check;
      }
}

TEST(XMLWriter, WellFormedPairsPassEveryPath) {
  TOXCXMLWriterSettings Settings{.CheckWellFormed = false, .OmitXmlDeclaration = true};
  EXPECT_EQ(
      Write(Settings,
            [](TOXCXMLWriter& W) {
              // Each path gets a different character, so a mix-up would show in the output. The
              // checking layer is switched off because it does not accept these characters in
              // names, as NameErrors shows for "a" followed by U+1F600.
              W.WriteStartElement(u"\U0001F600");
              W.WriteAttributeString(u"\U0001F601", u"\U0001F602");
              W.WriteCData(u"\U0001F603");
              W.WriteComment(u"\U0001F604");
              W.WriteRaw(u"\U0001F605");
              W.WriteEntityRef(u"\U0001F606");
              W.WriteEndElement();
            }),
      "<\U0001F600 \U0001F601=\"\U0001F602\"><![CDATA[\U0001F603]]><!--\U0001F604-->\U0001F605&\U0001F606;</"
      "\U0001F600>");
}

TEST(XMLWriter, EscapesAndSurrogatesAtEveryPlaceOfTheVectorBlocks) {
  // Text and attribute values are copied eight characters at a time; a block with characters above
  // U+D7FF is looked at together with the character after it. Each probe goes to every offset of
  // the first blocks, after plain text or after pairs (so that a pair may straddle two blocks), and
  // is followed by more text outside the basic plane.
  struct TCase {
    std::u16string Probe;
    std::string InText, InAttribute;  // empty: the writer raises that class
    std::string Raises;
  };
  // Valid pairs appear here beside broken ones, so a check that simply refuses surrogates would
  // fail too. In the row with U+1F601 followed by 0xDC00, the extra low surrogate comes right
  // after a complete pair and must not be taken as part of it. U+FFFE raises because character
  // checks are on by default.
  const std::vector<TCase> Cases = {
      {u"\U0001F601", "\U0001F601", "\U0001F601", ""},
      {u"\U0001F601\U0001F602", "\U0001F601\U0001F602", "\U0001F601\U0001F602", ""},
      {u"\uE000\uFFFD", "\uE000\uFFFD", "\uE000\uFFFD", ""},
      {u"\u4E2D\U0001F601", "\u4E2D\U0001F601", "\u4E2D\U0001F601", ""},
      {u"&", "&amp;", "&amp;", ""},
      {u"<", "&lt;", "&lt;", ""},
      {u">", "&gt;", "&gt;", ""},
      {u"\"'", "\"'", "&quot;'", ""},
      {u"\n", "\r\n", "&#xA;", ""},
      {u"\t", "\t", "&#x9;", ""},
      {u"\U0001F601&", "\U0001F601&amp;", "\U0001F601&amp;", ""},
      {u"\xDC00", "", "", "EOXCXMLArgumentException"},
      {u"\xD83Dy", "", "", "EOXCXMLInvalidSurrogatePairException"},
      {u"\xD83D\xD83D", "", "", "EOXCXMLInvalidSurrogatePairException"},
      {u"\U0001F601\xDC00", "", "", "EOXCXMLArgumentException"},
      {u"\xFFFE", "", "", "EOXCXMLArgumentException"},
  };
  const std::u16string Tail = u"\u00E9\U0001F600yz\u4E2D\U0001F600\U0001F600 plain text that goes on";
  // The same text as Tail in a narrow literal. It gives the UTF-8 bytes only when the compiler's
  // execution character set is UTF-8. The two must be changed together.
  const std::string TailBytes = "\u00E9\U0001F600yz\u4E2D\U0001F600\U0001F600 plain text that goes on";
  const TOXCXMLWriterSettings Settings{.CheckWellFormed = false, .OmitXmlDeclaration = true};
  for (const TCase& C : Cases)
    for (bool AfterPairs : {false, true})
      for (std::size_t Offset = 0; Offset < 26; ++Offset) {
        std::u16string Head;
        std::string HeadBytes;
        // A pair takes two units, so an odd offset needs one plain character in front. Offset 5,
        // for example, is "x" and two pairs, and the loop below then ends exactly on the offset.
        // Offsets up to 25 cover three blocks of eight and the start of a fourth.
        if (AfterPairs && Offset % 2 == 1) {
          Head = u"x";
          HeadBytes = "x";
        }
        while (Head.size() < Offset) {
          Head += AfterPairs ? u"\U0001F600" : u"x";
          HeadBytes += AfterPairs ? "\U0001F600" : "x";
        }
        const std::u16string Input = Head + C.Probe + Tail;
        for (bool InAttribute : {false, true}) {
          const auto Call = [&](TOXCXMLWriter& W) {
            W.WriteStartElement(u"a");
            if (InAttribute)
              W.WriteAttributeString(u"v", Input);
            else
              W.WriteString(Input);
            W.WriteEndElement();
          };
          const std::string Where = StringToUTF8(C.Probe) + (AfterPairs ? " after pairs" : "") + " at " +
                                    std::to_string(Offset) + (InAttribute ? " in an attribute" : " in text");
          if (!C.Raises.empty()) {
            auto Stream = MakeOwned<TMemoryStream>();
            auto W = TOXCXMLWriter::CreateWriter(Stream.get(), Settings);
            // A fresh writer is used because the error ends its use. Such cases have no output to
            // compare, so the loop goes on to the next one.
            EXPECT_EQ(Raised([&] { Call(*W); }).first, C.Raises) << Where;
            continue;
          }
          const std::string Body = HeadBytes + (InAttribute ? C.InAttribute : C.InText) + TailBytes;
          EXPECT_EQ(Write(Settings, Call), InAttribute ? "<a v=\"" + Body + "\"/>" : "<a>" + Body + "</a>")
              << Where;
        }
      }
}

TEST(XMLWriter, DisallowedCharactersRaiseWithCharacterChecks) {
  // The control character stands for those that XML forbids but the name paths let through. U+FFFE
  // is refused on all paths, hence the two messages with different codes.
  const std::u16string Control = std::u16string(u"a") + Char(1);
  const TRaised Invalid0001{"EOXCXMLArgumentException", "The 0001 is an invalid character."};
  const TRaised InvalidFFFE{"EOXCXMLArgumentException", "The fffe is an invalid character."};
  const TRaised None;
  // Names take control characters as they are; only U+FFFE and U+FFFF are refused in them.
  const std::vector<std::pair<TRaised, TRaised>> Expected = {
      {Invalid0001, InvalidFFFE}, {Invalid0001, InvalidFFFE}, {Invalid0001, InvalidFFFE},
      {Invalid0001, InvalidFFFE}, {Invalid0001, InvalidFFFE}, {None, InvalidFFFE},
      {None, InvalidFFFE},        {None, InvalidFFFE},        {None, InvalidFFFE},
  };
  // The rows of Expected are tied to Paths() by index alone. This stops the test when a path is
  // added there without a row here, before the loop could read past the end.
  ASSERT_EQ(Expected.size(), Paths().size());
  for (std::size_t I = 0; I < Paths().size(); ++I)
    for (bool Fffe : {false, true}) {
      auto Stream = MakeOwned<TMemoryStream>();
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
      W->WriteStartElement(u"a");
      EXPECT_EQ(Raised([&] { Paths()[I].second(*W, Fffe ? u"a\uFFFE" : Control); }),
                Fffe ? Expected[I].second : Expected[I].first)
          << Paths()[I].first << " " << Fffe;
    }
  // A character entity names the character itself.
  for (Char Ch : {Char(1), Char(0xFFFE), Char(0xD800)}) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
    W->WriteStartElement(u"a");
    // Content errors give the code in hex, such as 0001, but here the message holds the character
    // itself. Both sides go through StringToUTF8, so even the lone surrogate D800 is converted in
    // the same way before the comparison.
    EXPECT_EQ(Raised([&] { W->WriteCharEntity(Ch); }),
              TRaised("EOXCXMLArgumentException",
                      "The " + StringToUTF8(std::u16string(1, Ch)) + " is an invalid character."));
  }
}

// A name that cannot be written is refused before the call changes anything: the writer goes on
// as if the call had not been made, its element stack in step with the tags written.
TEST(XMLWriter, ANameThatCannotBeWrittenChangesNothing) {
  const std::vector<std::pair<const char*, std::function<void(TOXCXMLWriter&, const std::u16string&)>>>
      Calls = {
          {"element name", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartElement(S); }},
          {"prefix", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartElement(S, u"b"); }},
          {"attribute name",
           [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartAttribute(u"", S); }},
          {"attribute prefix",
           [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteStartAttribute(S, u"b"); }},
          {"entity name", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteEntityRef(S); }},
      };
  for (const auto& [Name, Call] : Calls)
    for (const std::u16string& Bad : {std::u16string(u"a\uFFFE"), std::u16string(u"x\xD83D")}) {
      TRaised Got;
      const std::string Text =
          Write({.CheckWellFormed = false, .OmitXmlDeclaration = true}, [&](TOXCXMLWriter& W) {
            // The bad call is made while the tag of c is still open. If it had closed the tag, the
            // attribute k would be refused; if it had put a name on the element stack, the two end
            // calls would close the wrong elements. The result <r><c k="v"/></r> rules out both.
            W.WriteStartElement(u"r");
            W.WriteStartElement(u"c");
            Got = Raised([&] { Call(W, Bad); });
            W.WriteAttributeString(u"k", u"v");
            W.WriteEndElement();
            W.WriteEndElement();
            EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Content);
          });
      // Makes sure the call really raised, since an accepted name would mean that the comparison
      // below tests nothing of interest.
      EXPECT_FALSE(Got.first.empty()) << Name;
      EXPECT_EQ(Text, "<r><c k=\"v\"/></r>") << Name << " " << StringToUTF8(Bad);
    }
}

// ---------------------------------------------------------------------------------------------
// The buffer

// Pads the text given to Path so that the output of Probe comes to lie on every position around
// the first flush, and checks the output whole and block by block.
void ExpectAcrossFlush(const char* Kind,
                       const std::function<void(TOXCXMLWriter&, const std::u16string&)>& Path,
                       const std::u16string& Probe, const std::string& Prefix,
                       const std::string& ExpectedProbe, const std::string& Suffix) {
  const std::string Head = Decl + "\r\n<a>" + Prefix;
  // The number of bytes left in the buffer once the head is written. The padding is plain x, one
  // byte each, so this is also the padding that places the probe exactly at the end of the buffer.
  const Integer Near = TOXCXMLRawWriter::BufferSize - static_cast<Integer>(Head.size());
  int Straddled = 0;
  // Moves the probe one byte at a time, from ending eight bytes before the buffer's end to
  // starting seven bytes after it. For a probe of 9 bytes that is Near - 17 to Near + 7, or 25
  // positions.
  for (Integer Pad = Near - static_cast<Integer>(ExpectedProbe.size()) - 8; Pad < Near + 8; ++Pad) {
    auto Stream = MakeOwned<TBlockStream>();
    {
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), RawOnly);
      W->WriteStartElement(u"a");
      Path(*W, std::u16string(Pad, u'x') + Probe);
      W->WriteEndElement();
    }
    ASSERT_EQ(Stream->Text(), Head + std::string(Pad, 'x') + ExpectedProbe + Suffix)
        << Kind << " pad " << Pad;
    // A block must be valid UTF-8 by itself, which fails if a flush cuts through the bytes of one
    // character. The joined text alone would not reveal such a cut.
    for (const std::string& Block : Stream->Blocks)
      ASSERT_TRUE(TEncoding::UTF8()->IsValidBytes(reinterpret_cast<const Byte*>(Block.data()),
                                                  static_cast<Integer>(Block.size())))
          << Kind << " pad " << Pad;
    std::size_t ProbeStart = Head.size() + static_cast<std::size_t>(Pad);
    std::size_t FirstBlock = Stream->Blocks.front().size();
    // Counts the runs in which the first block ends inside the probe. The check after the loop
    // needs at least one, otherwise the padding would no longer match the buffer and the test
    // would pass without testing the boundary.
    if (Stream->Blocks.size() > 1 && FirstBlock > ProbeStart &&
        FirstBlock < ProbeStart + ExpectedProbe.size())
      ++Straddled;
  }
  EXPECT_GT(Straddled, 0) << Kind;
}

TEST(XMLWriter, SurrogatePairsAcrossTheFlush) {
  // Two pairs in a row give a flush the chance to fall before, between or after them. The writer
  // may end its block between the pairs but not within the four bytes of one.
  const std::string Pair = "\xF0\x9F\x98\x80";
  ExpectAcrossFlush(
      "text", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteString(S); }, u"\U0001F600\U0001F600y",
      "", Pair + Pair + "y", "</a>");
  ExpectAcrossFlush(
      "cdata", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteCData(S); }, u"\U0001F600\U0001F600y",
      "<![CDATA[", Pair + Pair + "y", "]]></a>");
  ExpectAcrossFlush(
      "raw", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteRaw(S); }, u"\U0001F600\U0001F600y", "",
      Pair + Pair + "y", "</a>");
  ExpectAcrossFlush(
      "entity name", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteEntityRef(S); },
      u"\U0001F600\U0001F600y", "&", Pair + Pair + "y", ";</a>");
}

TEST(XMLWriter, SurrogatePairOfTheIndentTextAcrossTheFlush) {
  // The indent text is copied in runs that stop at the end of the buffer, wherever that falls.
  const std::string Pair = "\xF0\x9F\x98\x80";
  int Straddled = 0;
  // The bytes around the padding come to 58: 38 for the declaration, 2 for a line end, 3 for <r>,
  // 2 for a line end, 4 for the indent, 3 for <c>, 4 for </c> and 2 for a line end. The head
  // therefore ends between 12 bytes before the buffer's end and 7 bytes after it, and the indent
  // before d crosses that point.
  for (Integer Pad = TOXCXMLRawWriter::BufferSize - 70; Pad < TOXCXMLRawWriter::BufferSize - 50; ++Pad) {
    auto Stream = MakeOwned<TBlockStream>();
    {
      // The indent text is one character of two UTF-16 units and four UTF-8 bytes, so copying it
      // unit by unit up to the end of the buffer could split it.
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {.IndentChars = u"\U0001F600", .Indent = true});
      W->WriteStartElement(u"r");
      Element(*W, u"c", std::u16string(Pad, u'x').c_str());
      Element(*W, u"d");
      W->WriteEndElement();
    }
    std::string Head = Decl + "\r\n<r>\r\n" + Pair + "<c>" + std::string(Pad, 'x') + "</c>\r\n";
    ASSERT_EQ(Stream->Text(), Head + Pair + "<d/>\r\n</r>") << Pad;
    for (const std::string& Block : Stream->Blocks)
      ASSERT_TRUE(TEncoding::UTF8()->IsValidBytes(reinterpret_cast<const Byte*>(Block.data()),
                                                  static_cast<Integer>(Block.size())))
          << Pad;
    // The first block may end just before or just after the indent of d, but not inside it. Either
    // end shows that the flush fell at the indent text, and at least one padding must bring that
    // about.
    if (Stream->Blocks.front().size() == Head.size() + 4 || Stream->Blocks.front().size() == Head.size())
      ++Straddled;
  }
  EXPECT_GT(Straddled, 0);
}

TEST(XMLWriter, CDataSplitAcrossTheFlush) {
  // The text "]]>]]>" needs two splits, and the flush is moved across both. The split must not
  // depend on whether the brackets are still in the buffer when the ">" arrives, so the expected
  // bytes are the same for every padding.
  ExpectAcrossFlush(
      "cdata", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteCData(S); }, u"]]>]]>", "<![CDATA[",
      "]]]]><![CDATA[>]]]]><![CDATA[>", "]]></a>");
  // Brackets that a line end separates stay apart.
  ExpectAcrossFlush(
      "cdata", [](TOXCXMLWriter& W, const std::u16string& S) { W.WriteCData(S); }, u"]\n]>", "<![CDATA[",
      "]\r\n]>", "]]></a>");
}

TEST(XMLWriter, EndTagIndentationAcrossTheFlush) {
  // The previous character is still known after a flush: the ">" of the child's end tag puts the
  // parent's end tag on a new line wherever the flush falls.
  for (Integer Pad = TOXCXMLRawWriter::BufferSize - 70; Pad < TOXCXMLRawWriter::BufferSize - 40; ++Pad) {
    // The text up to the end of </c> takes 53 bytes besides the padding, so it ends exactly at the
    // buffer's end when Pad is BufferSize - 53, and the range lies on both sides of that value. A
    // writer that forgot the last character at a flush would leave </r> on the line of </c>.
    std::string Text = Write({.Indent = true}, [&](TOXCXMLWriter& W) {
      W.WriteStartElement(u"r");
      Element(W, u"c", std::u16string(Pad, u'x').c_str());
      W.WriteEndElement();
    });
    ASSERT_EQ(Text, Decl + "\r\n<r>\r\n\t<c>" + std::string(Pad, 'x') + "</c>\r\n</r>") << Pad;
  }
}

TEST(XMLWriter, IndentationStopsGrowingAtItsDeepestLevel) {
  // A chain of Depth elements, each with an attribute, the deepest one empty: the bytes the writer
  // gives with indentation never deeper than Cap levels.
  auto Expected = [](Integer Depth, const TOXCXMLWriterSettings& S, Integer Cap) {
    // A line end followed by one indent text per level, but never more than Cap of them. Levels
    // beyond the cap all start in the same column.
    auto Line = [&](Integer Level) {
      std::string T = StringToUTF8(S.NewLineChars);
      for (Integer I = 0; I < std::min(Level, Cap); ++I)
        T += StringToUTF8(S.IndentChars);
      return T;
    };
    std::string Text = Decl;
    for (Integer L = 0; L < Depth; ++L) {
      Text += Line(L) + "<e";
      // An attribute line lies one level deeper than its element, so it reaches the cap one
      // element earlier. This decides which rows below are marked as capped.
      if (S.NewLineOnAttributes) Text += Line(L + 1);
      Text += " k=\"" + std::to_string(L) + "\"" + (L + 1 < Depth ? ">" : "/>");
    }
    // Starts at Depth - 2 because the deepest element is empty and was already closed with "/>".
    // With a depth of 1 the loop does not run.
    for (Integer L = Depth - 2; L >= 0; --L)
      Text += Line(L) + "</e>";
    return Text;
  };
  constexpr Integer Max = TOXCXMLRawWriter::MaxIndentLevel;
  // Larger than any level used here, so std::min returns the level itself and Line gives the
  // indentation without a cap.
  constexpr Integer Unbounded = std::numeric_limits<Integer>::max();
  const TOXCXMLWriterSettings Tabs{.Indent = true};
  const TOXCXMLWriterSettings OwnTexts{.IndentChars = u"  ", .NewLineChars = u"\n", .Indent = true};
  const TOXCXMLWriterSettings AttributeLines{.NewLineOnAttributes = true, .Indent = true};
  struct TCase {
    Integer Depth;
    TOXCXMLWriterSettings Settings;
    // Whether a line lies deeper than the cap, so that the bytes differ from the unbounded form.
    bool Capped;
  };
  // The root is at level 0, so the deepest of Max + 1 elements is at level Max and still fits. Its
  // attribute line would be at Max + 1, which is why the same depth is capped with
  // NewLineOnAttributes and not without it. From Max + 2 on, the element itself is too deep.
  for (const TCase& C : std::vector<TCase>{{1, Tabs, false},
                                           {3, Tabs, false},
                                           {3, AttributeLines, false},
                                           {Max, Tabs, false},
                                           {Max, AttributeLines, false},
                                           {Max + 1, Tabs, false},
                                           {Max + 1, OwnTexts, false},
                                           {Max + 1, AttributeLines, true},
                                           {Max + 2, Tabs, true},
                                           {Max + 5, OwnTexts, true},
                                           {Max + 5, AttributeLines, true}}) {
    SCOPED_TRACE(testing::Message() << C.Depth << (C.Settings.NewLineOnAttributes ? " attribute lines" : ""));
    const std::string Text = Write(C.Settings, [&](TOXCXMLWriter& W) {
      for (Integer L = 0; L < C.Depth; ++L) {
        W.WriteStartElement(u"e");
        W.WriteAttributeString(u"k", IntToStr(L));
      }
      for (Integer L = 0; L < C.Depth; ++L)
        W.WriteEndElement();
    });
    EXPECT_EQ(Text, Expected(C.Depth, C.Settings, C.Capped ? Max : Unbounded));
    // Tests the table as well as the writer: a row marked as capped must really differ from the
    // unbounded form, and the others must be equal to it. A wrong mark would otherwise go
    // unnoticed.
    EXPECT_EQ(Text == Expected(C.Depth, C.Settings, Unbounded), !C.Capped);
  }
}

TEST(XMLWriter, LongOutputIsStreamedInBlocks) {
  auto Stream = MakeOwned<TBlockStream>();
  std::string Expected = Decl + "\r\n<r>";
  auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {});
  W->WriteStartElement(u"r");
  for (Integer I = 0; I < 150000; ++I) {
    UnicodeString N = IntToStr(I);
    W->WriteStartElement(u"e");
    // The quote after the number forces an escape in each attribute, and the text below mixes
    // characters of two, three and four bytes with a "<". Flushes thus fall among many different
    // sequences.
    W->WriteAttributeString(u"i", N + u"\"");
    W->WriteString(u"\u00E9\u20AC\U0001F600<" + N);
    W->WriteEndElement();
    std::string N8 = StringToUTF8(N);
    Expected += "<e i=\"" + N8 + "&quot;\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&lt;" + N8 + "</e>";
  }
  // Output reaches the stream while the document is written, not only at the end.
  EXPECT_GT(Stream->Size(), 5'000'000);
  W->WriteEndElement();
  W.reset();
  Expected += "</r>";
  EXPECT_EQ(Stream->Text(), Expected);
  // With about 6.2 million bytes in all, more than 75 blocks means that they average less than
  // about 82,000 bytes.
  EXPECT_GT(Stream->Blocks.size(), 75u);
  for (const std::string& Block : Stream->Blocks)
    EXPECT_TRUE(TEncoding::UTF8()->IsValidBytes(reinterpret_cast<const Byte*>(Block.data()),
                                                static_cast<Integer>(Block.size())));
}

TEST(XMLWriter, StreamErrors) {
  // During writing: the error passes on and the writer is in error.
  auto Refusing = MakeOwned<TRefusingStream>();
  // The stream is declared before the writers, so it is still there when they are released and
  // flush into it once more.
  auto W = TOXCXMLWriter::CreateWriter(Refusing.get(), RawOnly);
  W->WriteStartElement(u"a");
  // The text is long enough to force a flush inside WriteString, so the stream's error comes out
  // of this call and not of a later one.
  EXPECT_EQ(Raised([&] { W->WriteString(std::u16string(70000, u'x')); }).first, "EWriteError");
  EXPECT_EQ(W->GetWriteState(), TOXCXMLWriteState::Error);
  // During the last flush of Close: caught, the writer stays in error.
  auto Small = TOXCXMLWriter::CreateWriter(Refusing.get(), RawOnly);
  Small->WriteStartElement(u"a");
  // Close swallows the error of its flush, so the caller learns of the failure only from the
  // state, which is Error and not Closed.
  EXPECT_EQ(Raised([&] { Small->Close(); }), TRaised());
  EXPECT_EQ(Small->GetWriteState(), TOXCXMLWriteState::Error);
  // Freeing a writer whose last flush fails raises nothing either.
  auto Freed = TOXCXMLWriter::CreateWriter(Refusing.get(), {});
  Freed->WriteStartElement(u"a");
  // This writer has the checking layer, unlike the two above. A release must not raise, since an
  // exception leaving a destructor would normally end the program.
  EXPECT_EQ(Raised([&] { Freed.reset(); }), TRaised());
}

// ---------------------------------------------------------------------------------------------
// The checking layer

TEST(XMLWellFormedWriter, NameErrors) {
  const TRaised EmptyLocal{"EOXCXMLArgumentException", "The empty string is not a valid local name."};
  // Index counts UTF-16 units from zero, and Hex is the unit found there. In "a:b" the colon is at
  // 1 with value 003a. For "a" followed by U+1F600 it is the high surrogate, d83d, that is
  // reported and not the joined code.
  auto BadName = [](const char* Name, int Index, const char* Hex) {
    return TRaised("EOXCXMLException", std::string("Invalid name character in \"") + Name + "\". The " +
                                           std::to_string(Index) + " character, hexadecimal value " + Hex +
                                           ", cannot be included in a name.");
  };
  // A colon is refused inside a local name because the prefix has its own parameter. An entity
  // name must also start like a name, so "#38" fails at its first character and cannot be used to
  // write a character reference.
  const std::vector<std::pair<TCalls, TRaised>> Cases = {
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u""); }, EmptyLocal},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"p", u""); }, EmptyLocal},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"1a"); }, BadName("1a", 0, "0031")},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"a:b"); }, BadName("a:b", 1, "003a")},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"a b"); }, BadName("a b", 1, "0020")},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"-p", u"a"); }, BadName("-p", 0, "002d")},
      {[](TOXCXMLWriter& W) { W.WriteStartElement(u"a\U0001F600"); }, BadName("a\U0001F600", 1, "d83d")},
      {[](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteStartAttribute(u"", u"");
       },
       EmptyLocal},
      {[](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteStartAttribute(u"p<", u"b");
       },
       BadName("p<", 1, "003c")},
      {[](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteEntityRef(u"");
       },
       {"EOXCXMLArgumentException", "The empty string is not a valid name."}},
      {[](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteEntityRef(u"#38");
       },
       BadName("#38", 0, "0023")},
  };
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {});
    EXPECT_EQ(Raised([&] { Cases[I].first(*W); }), Cases[I].second) << I;
    // With the checking layer a refused name puts the writer in error. The raw writer differs: in
    // ANameThatCannotBeWrittenChangesNothing it goes on as if the call had not been made.
    EXPECT_EQ(W->GetWriteState(), TOXCXMLWriteState::Error) << I;
  }
  // Names made of name characters pass: "_" starts one, digits, "." and "-" continue one.
  EXPECT_EQ(Write({.OmitXmlDeclaration = true}, [](TOXCXMLWriter& W) { Element(W, u"_a.1-\u00B7"); }),
            "<_a.1-\xC2\xB7/>");
}

TEST(XMLWellFormedWriter, StructureAndNamespaceErrors) {
  const TRaised None;
  // The two helpers differ only in the class. The class is part of the expected result: an end
  // without a start raises the argument error from WriteEndElement but the general one from
  // WriteFullEndElement, with the same message.
  auto Xml = [](const char* Message) { return TRaised("EOXCXMLException", Message); };
  auto Arg = [](const char* Message) { return TRaised("EOXCXMLArgumentException", Message); };
  auto Attr = [](TOXCXMLWriter& W, const char16_t* Prefix, const char16_t* Local, const char16_t* Value) {
    W.WriteStartAttribute(Prefix, Local);
    W.WriteString(Value);
    W.WriteEndAttribute();
  };
  const std::vector<std::pair<TCalls, TRaised>> Cases = {
      {[](TOXCXMLWriter& W) { W.WriteEndElement(); }, Arg("There was no XML start tag open.")},
      {[](TOXCXMLWriter& W) { W.WriteFullEndElement(); }, Xml("There was no XML start tag open.")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         // The names xml and xmlns cannot be declared as prefixes. Both are refused with an
         // argument error that names the one that was used.
         Attr(W, u"xmlns", u"xml", u"u");
       },
       Arg("The xml is invalid for local name")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         Attr(W, u"xmlns", u"xmlns", u"u");
       },
       Arg("The xmlns is invalid for local name")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         Attr(W, u"", u"b", u"1");
         Attr(W, u"", u"b", u"2");
       },
       Xml("\"b\" is a duplicate attribute name.")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         // The prefix xml needs no declaration, so the second attribute fails as a duplicate and
         // not for a missing namespace. The message gives the name with its prefix.
         Attr(W, u"xml", u"lang", u"1");
         Attr(W, u"xml", u"lang", u"2");
       },
       Xml("\"xml:lang\" is a duplicate attribute name.")},
      // Prefixes are resolved when the start tag ends: by content, a child or the end.
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         Attr(W, u"p", u"b", u"1");
         W.WriteString(u"x");
       },
       Xml("Unable to find namespace for the \"p\" prefix")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"p", u"a");
         W.WriteEndElement();
       },
       Xml("Unable to find namespace for the \"p\" prefix")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         Attr(W, u"p", u"b", u"1");
         W.WriteStartElement(u"c");
       },
       Xml("Unable to find namespace for the \"p\" prefix")},
      // Two prefixes of one namespace make the same attribute.
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         Attr(W, u"xmlns", u"p", u"urn:u");
         Attr(W, u"xmlns", u"q", u"urn:u");
         Attr(W, u"p", u"x", u"1");
         Attr(W, u"q", u"x", u"2");
         // As written, p:x and q:x are different names. They turn out to be the same when the
         // start tag ends and both prefixes resolve to urn:u, so the error is raised here and
         // names the later attribute.
         W.WriteEndElement();
       },
       Xml("\"q:x\" is a duplicate attribute name.")},
      // A declaration holds for its element and below, not after it.
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         W.WriteStartElement(u"b");
         Attr(W, u"xmlns", u"p", u"urn:u");
         W.WriteStartElement(u"p", u"c");
         W.WriteEndElement();
         W.WriteEndElement();
         // The element c could use p inside b, where it is declared. Once b has ended the binding
         // is gone, so d fails when its own start tag ends.
         W.WriteStartElement(u"p", u"d");
         W.WriteEndElement();
       },
       Xml("Unable to find namespace for the \"p\" prefix")},
      {[&](TOXCXMLWriter& W) {
         W.WriteStartElement(u"a");
         // A case that must pass: the built-in prefix xml on an attribute and on an element, along
         // with a default namespace, none of which needs a declared prefix.
         Attr(W, u"xml", u"space", u"preserve");
         Attr(W, u"", u"xmlns", u"urn:d");
         W.WriteStartElement(u"xml", u"b");
         W.WriteEndElement();
         W.WriteEndElement();
       },
       None},
  };
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {});
    EXPECT_EQ(Raised([&] { Cases[I].first(*W); }), Cases[I].second) << I;
    // The writer must be in error exactly when the case raised something, so the passing case also
    // checks that the state stays good.
    EXPECT_EQ(W->GetWriteState() == TOXCXMLWriteState::Error, !Cases[I].second.first.empty()) << I;
  }
}

TEST(XMLWellFormedWriter, InsideANamespaceDeclaration) {
  auto Expected = [](const char* Specified) {
    return TRaised("EOXCXMLArgumentException",
                   std::string("The Namespace expected, but ") + Specified + " specified.");
  };
  const Char Array[] = {u'x'};
  // Inside a namespace declaration these calls are refused, and the message names the kind of
  // content. A surrogate pair is reported as CharEntity, like a single character, and both forms
  // of WriteRaw as Raw.
  const std::vector<std::pair<TCalls, TRaised>> Cases = {
      {[](TOXCXMLWriter& W) { W.WriteEntityRef(u"amp"); }, Expected("EntityRef")},
      {[](TOXCXMLWriter& W) { W.WriteCharEntity(u'x'); }, Expected("CharEntity")},
      {[](TOXCXMLWriter& W) { W.WriteSurrogateCharEntity(0xDE00, 0xD83D); }, Expected("CharEntity")},
      {[](TOXCXMLWriter& W) { W.WriteRaw(u"x"); }, Expected("Raw")},
      {[&](TOXCXMLWriter& W) { W.WriteRaw(std::span<const Char>(Array), 0, 1); }, Expected("Raw")},
  };
  for (const char16_t* Prefix : {u"xmlns", u""})
    for (std::size_t I = 0; I < Cases.size(); ++I) {
      auto Stream = MakeOwned<TMemoryStream>();
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {});
      W->WriteStartElement(u"a");
      // The two forms of a declaration: xmlns:p, with xmlns as the prefix, and the default
      // namespace, where xmlns is the local name and the prefix is empty.
      W->WriteStartAttribute(Prefix, *Prefix ? u"p" : u"xmlns");
      EXPECT_EQ(Raised([&] { Cases[I].first(*W); }), Cases[I].second) << I;
    }
  // Outside one the same calls pass, and the declared value binds its prefix.
  EXPECT_EQ(Write({.OmitXmlDeclaration = true},
                  [](TOXCXMLWriter& W) {
                    W.WriteStartElement(u"a");
                    W.WriteStartAttribute(u"xmlns", u"p");
                    // The value arrives in two pieces and is bound as a whole, "urn:p", when the
                    // start tag ends; the element p:b below depends on it.
                    W.WriteString(u"urn:");
                    W.WriteString(u"p");
                    W.WriteEndAttribute();
                    W.WriteStartAttribute(u"", u"v");
                    W.WriteEntityRef(u"amp");
                    W.WriteCharEntity(u'x');
                    W.WriteEndAttribute();
                    W.WriteStartElement(u"p", u"b");
                    W.WriteEndElement();
                    W.WriteEndElement();
                  }),
            "<a xmlns:p=\"urn:p\" v=\"&amp;&#x0078;\"><p:b/></a>");
}

TEST(XMLWellFormedWriter, ArgumentErrors) {
  const Char Array[] = {u'a', u'b', u'c'};
  const std::span<const Char> Buffer(Array);
  // The buffer holds three characters. Index 1 with count 3 would need four, so the count is at
  // fault; an index of 4 is also reported as a wrong count, and only a negative index as a wrong
  // index. A default span has no data and counts as a missing buffer. WriteSurrogateCharEntity
  // takes the low surrogate first, but its message names the high one first.
  const std::vector<std::pair<TCalls, TRaised>> Cases = {
      {[](TOXCXMLWriter& W) { W.WriteRaw(std::span<const Char>(), 0, 0); },
       {"EOXCXMLArgumentNullException", "buffer"}},
      {[&](TOXCXMLWriter& W) { W.WriteRaw(Buffer, -1, 1); }, {"EOXCXMLArgumentOutOfRangeException", "index"}},
      {[&](TOXCXMLWriter& W) { W.WriteRaw(Buffer, 0, -1); }, {"EOXCXMLArgumentOutOfRangeException", "count"}},
      {[&](TOXCXMLWriter& W) { W.WriteRaw(Buffer, 1, 3); }, {"EOXCXMLArgumentOutOfRangeException", "count"}},
      {[&](TOXCXMLWriter& W) { W.WriteRaw(Buffer, 4, 1); }, {"EOXCXMLArgumentOutOfRangeException", "count"}},
      {[](TOXCXMLWriter& W) { W.WriteCharEntity(Char(0xD800)); },
       {"EOXCXMLArgumentException", "The surrogate pair is invalid. Missing a low surrogate character."}},
      {[](TOXCXMLWriter& W) { W.WriteCharEntity(Char(0xDC00)); },
       {"EOXCXMLArgumentException", "The surrogate pair is invalid. Missing a low surrogate character."}},
      {[](TOXCXMLWriter& W) { W.WriteSurrogateCharEntity(u'a', Char(0xD800)); },
       {"EOXCXMLInvalidSurrogatePairException",
        "The surrogate pair (d800, 0061) is invalid. A high surrogate character (0xD800 - 0xDBFF) must "
        "always be "
        "paired with a low surrogate character (0xDC00 - 0xDFFF)."}},
      {[](TOXCXMLWriter& W) { W.WriteSurrogateCharEntity(Char(0xDC00), Char(0xDC00)); },
       {"EOXCXMLInvalidSurrogatePairException",
        "The surrogate pair (dc00, dc00) is invalid. A high surrogate character (0xD800 - 0xDBFF) must "
        "always be "
        "paired with a low surrogate character (0xDC00 - 0xDFFF)."}},
  };
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    auto Stream = MakeOwned<TMemoryStream>();
    auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {});
    W->WriteStartElement(u"a");
    EXPECT_EQ(Raised([&] { Cases[I].first(*W); }), Cases[I].second) << I;
  }
  EXPECT_EQ(Write({.OmitXmlDeclaration = true},
                  [&](TOXCXMLWriter& W) {
                    W.WriteStartElement(u"a");
                    W.WriteRaw(Buffer, 1, 2);
                    // An index at the very end with a count of 0 is valid and writes nothing,
                    // which marks the limit of the range check.
                    W.WriteRaw(Buffer, 3, 0);
                    W.WriteEndElement();
                  }),
            "<a>bc</a>");
}

TEST(XMLWellFormedWriter, AnErrorStaysButWhatWasWrittenIsFlushedOnRelease) {
  TWriterRun Run({.OmitXmlDeclaration = true});
  TOXCXMLWriter& W = *Run.Writer;
  W.WriteStartElement(u"a");
  W.WriteString(u"x");
  // The name is refused before any of it is written, so the buffer still ends after the text x.
  EXPECT_EQ(Raised([&] { W.WriteStartElement(u"1"); }).first, "EOXCXMLException");
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Error);
  // Later calls that succeed do not clear the error; Close does nothing.
  W.WriteString(u"y");
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Error);
  W.Close();
  EXPECT_EQ(W.GetWriteState(), TOXCXMLWriteState::Error);
  // The release writes what the buffer holds and adds no end tag, so the element a stays open. The
  // y is there because the call after the error was still carried out.
  EXPECT_EQ(Run.Text(), "<a>xy");
}

// ---------------------------------------------------------------------------------------------
// Checks before writing

TEST(XMLWriterChecks, NamesWithColonsAsNameCharacters) {
  const TRaised None;
  auto BadName = [](const std::string& Name, int Index, const char* Hex) {
    return TRaised("EOXCXMLException", "Invalid name character in \"" + Name + "\". The " +
                                           std::to_string(Index) + " character, hexadecimal value " + Hex +
                                           ", cannot be included in a name.");
  };
  // Unlike the writer's start calls, this check takes a whole name and accepts colons anywhere, so
  // "a:b" and even ":a:" pass. Other rules stay the same: "." may continue a name but not start
  // one, and positions count from zero.
  const std::vector<std::pair<std::u16string, TRaised>> Cases = {
      {u"a", None},
      {u"a:b", None},
      {u"xmlns:p", None},
      {u":a:", None},
      {u"_.-9\u00B7", None},
      {u"", {"EOXCXMLArgumentException", "The empty string is not a valid local name."}},
      {u"1a", BadName("1a", 0, "0031")},
      {u"a b", BadName("a b", 1, "0020")},
      {u"a\"", BadName("a\"", 1, "0022")},
      {u"a<", BadName("a<", 1, "003c")},
      {u".a", BadName(".a", 0, "002e")},
      {u"a\U0001F600", BadName("a\U0001F600", 1, "d83d")},
  };
  for (const auto& [Name, Expected] : Cases)
    EXPECT_EQ(Raised([&] { oxXMLCheckName(Name); }), Expected) << StringToUTF8(Name);
}

TEST(XMLWriterChecks, SurrogatesInText) {
  // One literal is split in two because b is a hex digit and would otherwise be read as part of
  // the escape before it. An empty text passes, since it holds nothing to pair.
  const std::vector<std::pair<std::u16string, std::string>> Cases = {
      {u"", ""},
      {u"a\U0001F600b\U0001F600", ""},
      {u"\xDC00", "EOXCXMLArgumentException"},
      {u"a\xD800"
       u"b",
       "EOXCXMLInvalidSurrogatePairException"},
      {u"a\xD800", "EOXCXMLArgumentException"},
  };
  for (const auto& [Text, Expected] : Cases) {
    TRaised Got = Raised([&] { oxXMLCheckSurrogates(Text); });
    EXPECT_EQ(Got.first, Expected);
    // The same error the writer raises for the text.
    if (!Expected.empty()) {
      auto Stream = MakeOwned<TMemoryStream>();
      auto W = TOXCXMLWriter::CreateWriter(Stream.get(), {.CheckCharacters = false});
      W->WriteStartElement(u"a");
      // Class and message must both match, so a caller that checks a text beforehand sees the same
      // failure as one that lets the writer find it. Character checks are off so that the
      // surrogate check alone can raise.
      EXPECT_EQ(Raised([&] { W->WriteString(Text); }), Got);
    }
  }
}

}  // namespace
