/*
 * Tests how a TOXCXMLDocument is written to and read from its binary forms: "SXML", which saving
 * produces and loading accepts, and the older "BXML", which appears here only as input. Small
 * helpers assemble the expected or malformed streams byte by byte, and the tests compare them with
 * saved output or load them and check the resulting tree or the raised error. The expected name
 * bytes are those of Windows-1252, so the system's ANSI code page has to be that one. Two tests
 * change the process-wide oxDefaultCodePage and must put it back, or later tests would run under a
 * different setting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "OXC.FileFormats.XMLSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Strings.h"

#include "TestSupport.h"

using namespace xmldoctest;

namespace {

// Taking int lets a case list values such as 0xE9 or 0 directly, and appending one char at a time
// keeps zero bytes that a C string literal would end at.
std::string B(std::initializer_list<int> Values) {
  std::string S;
  for (int V : Values)
    S += static_cast<char>(V);
  return S;
}

// Emits the lowest byte first and drops whatever does not fit in Size: LE(300, 2) gives 2C 01.
std::string LE(uint64_t Value, int Size) {
  std::string S;
  for (int I = 0; I < Size; ++I, Value >>= 8)
    S += static_cast<char>(Value & 0xFF);
  return S;
}

// "SXML", the tree length, the tree block and the string table.
std::string SXML(const std::string& Tree, const std::string& Table) {
  // The length counts the tree block alone, so a reader finds the string table at offset 12 plus
  // that length.
  return "SXML" + LE(Tree.size(), 8) + Tree + Table;
}

std::string Hex(const std::string& S) {
  std::string R;
  char Buf[4];
  // The loop variable is unsigned because a negative char would be widened to FFFFFFE9 and overrun
  // the two digits that Buf has room for beside the space and the terminator.
  for (unsigned char C : S) {
    std::snprintf(Buf, sizeof(Buf), "%02X ", C);
    R += Buf;
  }
  return R;
}

std::string SaveBinary(TOXCXMLDocument& Doc) {
  return Save(Doc, TOXCXMLDocumentFormatSettings::Binary());
}

// What loading the bytes raised ("" when nothing), with the document checked empty after a raise.
std::string LoadError(const std::string& Data) {
  TOXCXMLDocument Doc;
  // The earlier content is there so that a failed load has something to clear; without it the
  // emptiness check would pass trivially.
  Doc.Add(u"old");
  const std::string Raised = RaisedBy([&] { Load(Doc, Data); });
  // The suffix makes the result differ from the bare error text, so callers check both the message
  // and the emptied document with one comparison.
  return Raised.empty() || !Doc.Count() ? Raised : Raised + " (not empty)";
}

const std::string ReadError = "EReadError: Stream read error";

// A BXML name: its byte count, then the bytes.
std::string BName(const std::string& Name) {
  return LE(Name.size(), 2) + Name;
}

}  // namespace

TEST(XMLBinary, ExactBytes) {
  using TBuild = std::function<void(TOXCXMLDocument&)>;
  struct TCase {
    const char* What;
    TBuild Build;
    std::string Tree;
    std::string Table;
  };
  // A tree is a node count, then for each node a name index, a flags byte and the parts the flags
  // announce. "Value only" reads as one node, name 0, flags 4, one UTF-16 unit, then 76 00 for the
  // unit itself.
  for (const TCase& C : std::vector<TCase>{
           {"empty document", [](TOXCXMLDocument&) {}, B({0}), B({0})},
           {"a bare root", [](TOXCXMLDocument& D) { D.Add(u"r"); }, B({1, 0, 0}), B({1, 1, 'r'})},
           {"value only", [](TOXCXMLDocument& D) { D.Add(u"r")->SetNodeValue(u"v"); },
            B({1, 0, 4, 1, 'v', 0}), B({1, 1, 'r'})},
           {"an attribute with an empty value",
            [](TOXCXMLDocument& D) { D.Add(u"r")->Attributes()->Add(u"a", u""); }, B({1, 0, 1, 1, 1, 0}),
            B({2, 1, 'r', 1, 'a'})},
           {"children only", [](TOXCXMLDocument& D) { D.Add(u"r")->Add(u"c"); }, B({1, 0, 2, 1, 1, 0}),
            B({2, 1, 'r', 1, 'c'})},
           // Flags 1 attributes, 2 children, 4 value; the body runs value, attributes, children.
           {"everything",
            [](TOXCXMLDocument& D) {
              // Child, attribute and value are added in the reverse of the order they are written
              // in, so the expected bytes show that the layout does not follow the order of the
              // calls.
              TOXCXMLNode* R = D.Add(u"r");
              R->Add(u"c");
              R->Attributes()->Add(u"a", u"b");
              R->SetNodeValue(u"v");
            },
            B({1, 0, 7, 1, 'v', 0, 1, 1, 1, 'b', 0, 1, 2, 0}), B({3, 1, 'r', 1, 'a', 1, 'c'})},
           {"names once by first use, case told apart",
            [](TOXCXMLDocument& D) {
              // The table becomes r=0, a=1, A=2. The attribute and the child named "a" share index
              // 1, and the child's attribute "r" reuses the root's index 0.
              TOXCXMLNode* R = D.Add(u"r");
              R->Attributes()->Add(u"a", u"");
              R->Add(u"a")->Attributes()->Add(u"r", u"");
              R->Add(u"A");
            },
            B({1, 0, 3, 1, 1, 0, 2, 1, 1, 1, 0, 0, 2, 0}), B({3, 1, 'r', 1, 'a', 1, 'A'})},
           {"names in the ANSI code page, values in UTF-16",
            [](TOXCXMLDocument& D) {
              // In Windows-1252 the euro sign is the single byte 80, while the Cyrillic letter has
              // no place there and turns into '?'. The same letter survives as a value, as 36 04.
              TOXCXMLNode* R = D.Add(u"caf\u00E9");
              R->Attributes()->Add(u"\u20AC\u0436", u"\u0436");
            },
            B({1, 0, 1, 1, 1, 1, 0x36, 0x04}), B({2, 4, 'c', 'a', 'f', 0xE9, 2, 0x80, '?'})},
       }) {
    SCOPED_TRACE(C.What);
    TOXCXMLDocument Doc;
    C.Build(Doc);
    EXPECT_EQ(Hex(SaveBinary(Doc)), Hex(SXML(C.Tree, C.Table)));
  }
  TOXCXMLDocument Empty;
  // Four bytes of signature, eight of length, one zero node count and one zero string count.
  EXPECT_EQ(SaveBinary(Empty).size(), 14u);

  TOXCXMLDocument Long;
  Long.Add(u"r")->SetNodeValue(UnicodeString(200, u'x'));
  // Counts are varints of seven bits per byte, lowest first: 200 is 0x48 with the continuation bit
  // set, giving C8, then 01. Offset 12 skips the signature and the length.
  EXPECT_EQ(Hex(SaveBinary(Long).substr(12, 5)), Hex(B({1, 0, 4, 0xC8, 0x01})));
}

TEST(XMLBinary, WritesAtThePositionAndReadsToTheEndOfTheTreeBlock) {
  TOXCXMLDocument Doc;
  Doc.Add(u"r")->Add(u"c")->SetNodeValue(u"v");
  TMemoryStream Stream;
  // Leading bytes put the document at offset 3, so code that counted offsets from the start of the
  // stream would be caught.
  Stream.WriteBuffer("xyz", 3);
  Doc.SaveToStream(&Stream, TOXCXMLDocumentFormatSettings::Binary());
  const std::string Written = Bytes(Stream).substr(3);
  Stream.WriteBuffer("TAIL", 4);
  Int64 TreeLength = 0;
  std::memcpy(&TreeLength, Written.data() + 4, 8);

  Stream.SetPosition(3);
  TOXCXMLDocument Back;
  Back.LoadFromStream(&Stream);
  EXPECT_TRUE(Back.Equals(&Doc));
  // The names come from the table behind the tree block, yet the position is left at the block's
  // end, so a caller cannot go on reading at "TAIL" straight away.
  EXPECT_EQ(Stream.Position(), 3 + 12 + TreeLength);  // not after the string table

  // BXML stands right after its last node.
  const std::string Legacy = "BXML" + LE(1, 4) + BName("r") + B({0}) + "TAIL";
  xmltest::TStepStream Step(Legacy, 3);
  Back.LoadFromStream(&Step);
  EXPECT_EQ(DumpDocument(Back), "r");
  EXPECT_EQ(Step.Seek(0, soCurrent), static_cast<Int64>(Legacy.size() - 4));
}

TEST(XMLBinary, RoundTripsGiveEqualDocuments) {
  TOXCXMLDocument Doc;
  Load(Doc,
       "<skin version=\"4300\" a=\"\" A=\"x\"><colors><color name=\"Back\" value=\"#FF000000\"/>"
       "<color name=\"Fore\">  text &amp; more\r\nlines  </color></colors><views><v:x xmlns:v=\"u\"/></views>"
       "<empty></empty><deep><er><est>&#x1F600;</est></er></deep></skin>");
  // Values keep every code unit, also those that text XML cannot carry.
  Doc.FindNode({u"skin", u"empty"}, false)->SetNodeValue(u"\u0001\xD800\uFFFF");
  const std::string Data = SaveBinary(Doc);
  TOXCXMLDocument Back;
  Load(Back, Data);
  EXPECT_TRUE(Back.Equals(&Doc)) << DumpDocument(Back);
  // Read in small steps too.
  TOXCXMLDocument Stepped;
  Load(Stepped, Data, 5);
  EXPECT_TRUE(Stepped.Equals(&Doc));
  // Saving the loaded copy must give identical bytes, which also fixes the order of the string
  // table.
  EXPECT_EQ(SaveBinary(Back), Data);
}

TEST(XMLBinary, NamesAreReadThroughTheSystemAnsiCodePage) {
  const std::string Data = SXML(B({1, 0, 0}), B({1, 1, 0xE6}));
  TOXCXMLDocument Doc;
  Load(Doc, Data);
  EXPECT_EQ(Doc.GetSubNode(0)->NodeName(), u"\u00E6");  // Windows-1252
  // Byte E6 is a different letter, a Cyrillic one, in Windows-1251, so a reader that followed this
  // setting would give another name.
  const Integer Saved = oxDefaultCodePage.exchange(1251);
  Load(Doc, Data);
  oxDefaultCodePage.store(Saved);
  EXPECT_EQ(Doc.GetSubNode(0)->NodeName(), u"\u00E6") << "not Windows-1251, which the language set";
}

TEST(XMLBinary, ReadsTheLegacyForm) {
  // The legacy form writes names inline and uses fixed-width counts: four bytes for values,
  // attributes and children, two for names and attribute values. The last node, "d", has a value
  // count of -1, which reads as no value.
  const std::string Root = BName("r") + B({7}) + LE(1, 4) + "v" + B({0}) +    // value
                           LE(1, 4) + BName("a") + LE(1, 2) + "b" + B({0}) +  // attributes
                           LE(2, 4) +                                         // children
                           BName("c") + B({0}) + BName("d") + B({4}) + LE(0xFFFFFFFF, 4);
  struct TCase {
    std::string Data;
    std::string Tree;
  };
  for (const TCase& C : std::vector<TCase>{
           {"BXML" + LE(1, 4) + Root, "r[a=b]{v}(c d)"},
           {"BXML" + LE(0, 4), ""},
           {"BXML" + LE(0xFFFFFFFB, 4), ""},  // a negative count is no node
           {"BXML" + LE(1, 4) + BName("\xE9") + B({1}) + LE(0xFFFFFFFF, 4), "\u00E9"},
       }) {
    SCOPED_TRACE(Hex(C.Data));
    TOXCXMLDocument Doc;
    Load(Doc, C.Data);
    EXPECT_EQ(DumpDocument(Doc), C.Tree);
  }
}

TEST(XMLBinary, EveryTruncationRaisesTheReadError) {
  TOXCXMLDocument Doc;
  TOXCXMLNode* R = Doc.Add(u"r");
  R->Attributes()->Add(u"k", u"value");
  R->Add(u"c")->SetNodeValue(u"text");
  R->Add(u"d");
  const std::string Data = SaveBinary(Doc);
  // The attribute value has two units and the child has a value, so the cuts also fall inside a
  // UTF-16 unit and inside nested parts.
  const std::string Legacy = "BXML" + LE(1, 4) + BName("r") + B({3}) + LE(1, 4) + BName("k") + LE(2, 2) +
                             "v" + B({0}) + "w" + B({0}) + LE(1, 4) + BName("c") + B({4}) + LE(1, 4) + "t" +
                             B({0});
  for (const std::string* Full : {&Data, &Legacy}) {
    // The uncut stream has to load first; otherwise the errors below could come from a badly built
    // sample.
    ASSERT_EQ(LoadError(*Full), "");
    // Starts at 4 so that the signature is always whole and the form is recognised.
    for (size_t Length = 4; Length < Full->size(); ++Length)
      EXPECT_EQ(LoadError(Full->substr(0, Length)), ReadError) << Length << " of " << Hex(*Full);
  }
}

TEST(XMLBinary, HostileStreamsRaiseAtOnce) {
  const std::string R = B({1, 1, 'r'});
  // The largest 32-bit varint: four bytes of seven set bits plus four bits in the fifth.
  const std::string Huge = B({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  // Each node announces 100,000 children, which the rest of the block could hold on its own:
  // only the sum of what is owed shows that it cannot, before each level reserves its list.
  std::string Greedy = B({1});
  // A0 8D 06 is 32 + 13 * 128 + 6 * 16384 = 100,000. A node takes at least two bytes, so the first
  // claim of 200,000 fits in the 400,001-byte block. After the second node 199,999 nodes are owed,
  // at least 399,998 bytes, with only 399,990 left.
  for (int I = 0; I < 80000; ++I)
    Greedy += B({0, 2, 0xA0, 0x8D, 0x06});

  struct TCase {
    const char* What;
    std::string Data;
    std::string Raised;
  };
  const std::string OneRoot = "EOXCXMLDocument: Only one Root available";
  // Most cases break one rule in an otherwise readable stream. In "counts against the block" three
  // units need six bytes, and exactly six follow in the string table, so a check against the
  // stream's size alone would let it through.
  for (const TCase& C : std::vector<TCase>{
           {"negative tree length", "SXML" + LE(uint64_t(-1), 8) + B({0, 0}), ReadError},
           {"tree beyond the stream", "SXML" + LE(1000, 8) + B({0, 0}), ReadError},
           {"top count", SXML(Huge, R), ReadError},
           {"value count", SXML(B({1, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F}), R), ReadError},
           {"attribute count", SXML(B({1, 0, 1}) + Huge, R), ReadError},
           {"child count", SXML(B({1, 0, 2}) + Huge, R), ReadError},
           {"six-byte varint", SXML(B({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), R), ReadError},
           {"varint beyond 32 bits", SXML(B({0x80, 0x80, 0x80, 0x80, 0x10}), R), ReadError},
           {"name index outside the table", SXML(B({1, 1, 0}), R), ReadError},
           {"attribute name index outside the table", SXML(B({1, 0, 1, 1, 9, 0}), R), ReadError},
           {"string count", SXML(B({0}), Huge), ReadError},
           {"string length", SXML(B({0}), B({1, 0xFF, 0xFF, 0x03, 'r'})), ReadError},
           // The child's bytes would be in the string table: counts end at the block's end.
           // The value's units would be in the string table: counts end at the block's end.
           {"counts against the block", SXML(B({1, 0, 4, 3}), R + "xxx"), ReadError},
           {"owed bytes add up", SXML(Greedy, R), ReadError},
           {"two roots", SXML(B({2, 0, 0, 0, 0}), R), OneRoot},
           {"legacy top count", "BXML" + LE(0x7FFFFFFF, 4) + BName("r") + B({0}), ReadError},
           {"legacy name length", "BXML" + LE(1, 4) + LE(0xFFFF, 2) + "r", ReadError},
           {"legacy value count", "BXML" + LE(1, 4) + BName("r") + B({4}) + LE(0x7FFFFFFF, 4) + "ab",
            ReadError},
           {"legacy attribute count", "BXML" + LE(1, 4) + BName("r") + B({1}) + LE(0x7FFFFFFF, 4) + "abcd",
            ReadError},
           {"legacy attribute value",
            "BXML" + LE(1, 4) + BName("r") + B({1}) + LE(1, 4) + BName("k") + LE(0xFFFF, 2), ReadError},
           {"legacy child count", "BXML" + LE(1, 4) + BName("r") + B({2}) + LE(0x7FFFFFFF, 4) + "abc",
            ReadError},
           {"legacy two roots", "BXML" + LE(2, 4) + BName("r") + B({0}) + BName("s") + B({0}), OneRoot},
       }) {
    SCOPED_TRACE(C.What);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadError(C.Data), C.Raised);
    // The time limit catches a reader that works through a huge count before rejecting it.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
  }
}

// Saving, loading, comparing and destroying must all cope with this depth, where a recursive call
// per level could exhaust the stack.
TEST(XMLBinary, TwoHundredThousandLevelsWriteReadAndFree) {
  constexpr int Depth = 200000;
  TOXCXMLDocument Doc;
  // The document serves as the starting node, so the first Add makes the root and each later one
  // goes a level deeper.
  TOXCXMLNode* Node = &Doc;
  for (int I = 0; I < Depth; ++I)
    Node = Node->Add(u"a");
  Node->SetNodeValue(u"bottom");
  TOXCXMLDocument Back;
  Load(Back, SaveBinary(Doc));
  EXPECT_TRUE(Back.Equals(&Doc));

  std::string Legacy = "BXML" + LE(1, 4);
  // Starts at 1 because the innermost node is appended after the loop with a value in place of a
  // child, which makes Depth nodes in all.
  for (int I = 1; I < Depth; ++I)
    Legacy += BName("a") + B({2}) + LE(1, 4);
  Legacy += BName("a") + B({4}) + LE(6, 4);
  for (char C : std::string("bottom"))
    Legacy += B({C, 0});
  TOXCXMLDocument FromLegacy;
  Load(FromLegacy, Legacy);
  EXPECT_TRUE(FromLegacy.Equals(&Doc));
}

// Names move in the system's ANSI code page whatever code page a language set, so that a file
// saved under one language reads back under any other, and files saved so far read as before.
TEST(XMLBinary, NamesKeepTheSystemAnsiCodePageWhateverTheLanguageSets) {
  // A destructor restores the setting even when a load or save throws out of the loop.
  struct TRestore {
    const Integer Saved = oxDefaultCodePage.load();
    ~TRestore() { oxDefaultCodePage = Saved; }
  } Restore;
  for (const Integer CodePage : {0, 1251, 1253, 874, 65001, 1200, 42, -1}) {
    SCOPED_TRACE(CodePage);
    oxDefaultCodePage = CodePage;
    TOXCXMLDocument Doc;
    Doc.Add(u"caf\u00E9")->Attributes()->Add(u"\u00FC", u"\u0436");
    const std::string Bytes = SaveBinary(Doc);
    // The exact table bytes matter: under 65001, for example, the accented letter would take two
    // bytes and the name's length would be 5, and a round trip alone would not reveal that.
    EXPECT_NE(Bytes.find(B({2, 4, 'c', 'a', 'f', 0xE9, 1, 0xFC})), std::string::npos) << Hex(Bytes);
    TOXCXMLDocument Back;
    Load(Back, Bytes);
    EXPECT_EQ(DumpDocument(Back), DumpDocument(Doc));
    TOXCXMLDocument Legacy;
    Load(Legacy, "BXML" + LE(1, 4) + BName("caf\xE9") + B({1}) + LE(1, 4) + BName("\xFC") + LE(0, 2));
    EXPECT_EQ(DumpDocument(Legacy), U8(u"caf\u00E9[\u00FC=]"));
  }
}
