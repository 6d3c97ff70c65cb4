/*
 * Tests the XML document model from its attribute lists and nodes up to whole documents loaded
 * from and saved to streams and files. Most cases build a tree through Add or Load, act on it, and
 * compare its compact Dump text, its saved bytes or the text of the exception raised. Loading
 * tests go through Outcome, which folds the tree or the error with its position into one string,
 * so tables of inputs can be compared directly. Small stream classes defined between the tests
 * fail at a chosen byte or claim a size they do not hold. The file tests share a fixture whose
 * temporary folder is listed after a save, so leftover files show.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OXC.FileFormats.XMLSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.Writer.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "TestLocale.h"

#include "TestSupport.h"

using namespace xmldoctest;

namespace {

// What a text save starts with. It ends without a line break: an empty document saves as exactly
// these bytes, and expected texts with a root add "\r\n" themselves.
const std::string Decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// r(a(a1(x) a2) b(b1)): a small tree with two levels below the root.
TOwned<TOXCXMLDocument> SampleTree() {
  auto Doc = MakeOwned<TOXCXMLDocument>();
  TOXCXMLNode* R = Doc->Add(u"r");
  TOXCXMLNode* A = R->Add(u"a");
  // Add returns the new child, so a chained call goes one level down: x lands below a1, not beside
  // it.
  A->Add(u"a1")->Add(u"x");
  A->Add(u"a2");
  R->Add(u"b")->Add(u"b1");
  return Doc;
}

}  // namespace

// =============================================================================================
// Attributes

TEST(XMLAttributes, LookUpTakesTheFirstMatchFoldingOnlyAsciiCase) {
  // The list ends up as a=1, A=2, ä=3. Both spellings of a therefore read 1, the entry that was
  // added first.
  TOXCXMLAttributes L;
  L.Add(u"a", u"1");
  L.Add(u"A", u"2");
  L.Add(u"\u00E4", u"3");
  EXPECT_EQ(L.Count(), 3);  // no duplicate check
  EXPECT_EQ(L.GetValue(u"a"), u"1");
  EXPECT_EQ(L.GetValue(u"A"), u"1");
  EXPECT_EQ(L.GetValue(u"\u00C4", u"none"), u"none");  // only a-z fold
  EXPECT_EQ(L.GetValue(u"ab", u"none"), u"none");
  // Find hands back the entry itself, not a copy, so the pointer equals that of item 0.
  TOXCXMLAttribute* Found = nullptr;
  ASSERT_TRUE(L.Find(u"A", Found));
  EXPECT_EQ(Found, L.GetItem(0));
  EXPECT_FALSE(L.Contains(u"b"));
  // With three entries the valid indexes are 0 to 2; an index off either end gives null and does
  // not raise.
  EXPECT_EQ(L.GetItem(3), nullptr);
  EXPECT_EQ(L.GetItem(-1), nullptr);
  EXPECT_EQ(L.Add(u"n", 42)->Value, u"42");
  EXPECT_EQ(L.Add()->Name, u"");
}

// A boolean read takes a number as true unless it is 0, and "true" in any case. Text that is
// neither, such as "yes", "1.5" or an empty value, falls back to the default, and an integer read
// does the same.
TEST(XMLAttributes, TypedReads) {
  TOXCXMLAttributes L;
  for (auto [Name, Value] : std::vector<std::pair<const char16_t*, const char16_t*>>{{u"one", u"1"},
                                                                                     {u"zero", u"0"},
                                                                                     {u"two", u"2"},
                                                                                     {u"true", u"TRUE"},
                                                                                     {u"yes", u"yes"},
                                                                                     {u"empty", u""},
                                                                                     {u"half", u"1.5"},
                                                                                     {u"neg", u"-7"},
                                                                                     {u"word", u"abc"}})
    L.Add(Name, Value);

  // No value in the list is -99, so that result shows the default was used. A false in AsBoolean
  // can come from a read 0 or from the default.
  struct TCase {
    const char16_t* Name;
    Boolean AsBoolean;  // with default false
    Integer AsInteger;  // with default -99
  };
  for (const TCase& C : {TCase{u"one", true, 1}, TCase{u"zero", false, 0}, TCase{u"two", true, 2},
                         TCase{u"true", true, -99}, TCase{u"yes", false, -99}, TCase{u"empty", false, -99},
                         TCase{u"half", false, -99}, TCase{u"neg", true, -7}, TCase{u"word", false, -99}}) {
    SCOPED_TRACE(U8(C.Name));
    EXPECT_EQ(L.GetValueAsBoolean(C.Name, false), C.AsBoolean);
    EXPECT_EQ(L.GetValueAsInteger(C.Name, -99), C.AsInteger);
  }
  // A missing name gives the default as well, here with values that differ from those in the
  // table.
  EXPECT_TRUE(L.GetValueAsBoolean(u"absent", true));
  EXPECT_EQ(L.GetValueAsInteger(u"absent", 5), 5);
}

TEST(XMLAttributes, DoublesUseThePointInEveryLocaleAndRaiseOnText) {
  // German writes the decimal separator as a comma. A conversion that followed the locale would
  // accept "1,5" and refuse "1.5", the reverse of what is expected below.
  TPinnedLocale German("de_DE.UTF-8");
  TOXCXMLAttributes L;
  L.Add(u"x", u"1.5");
  L.Add(u"comma", u"1,5");
  L.Add(u"word", u"abc");
  L.Add(u"empty", u"");
  EXPECT_EQ(L.GetValueAsDouble(u"x", 0), 1.5);
  EXPECT_EQ(L.GetValueAsDouble(u"absent", 2.5), 2.5);
  // A value that is there but no number raises: the default is no stand-in for it.
  for (const char16_t* Name : {u"comma", u"word", u"empty"}) {
    SCOPED_TRACE(U8(Name));
    EXPECT_THROW(L.GetValueAsDouble(Name, 2.5), EConvertError);
  }

  // Doubles are written with up to 15 significant digits and no padding: 0.1 stays "0.1" and a
  // third becomes fifteen threes. The second text no longer reads back as exactly the same double.
  L.SetValueAsDouble(u"x", 0.1);
  EXPECT_EQ(L.GetValue(u"x"), u"0.1");
  L.SetValueAsDouble(u"x", 1.0 / 3);
  EXPECT_EQ(L.GetValue(u"x"), u"0.333333333333333");
}

TEST(XMLAttributes, WritesReplaceTheFirstMatchOrAppend) {
  TOXCXMLAttributes L;
  L.Add(u"a", u"1");
  L.Add(u"a", u"2");
  // A folds onto the first a, so item 0 changes and the duplicate behind it keeps 2.
  L.SetValue(u"A", u"x");
  EXPECT_EQ(L.GetItem(0)->Value, u"x");
  EXPECT_EQ(L.GetItem(1)->Value, u"2");
  // None of these four names is in the list yet, so each call appends: two entries become the six
  // counted below.
  L.SetValueAsInteger(u"i", -5);
  L.SetValueAsBoolean(u"t", true);
  L.SetValueAsBoolean(u"f", false);
  // A rectangle is stored as one value in the order left, top, right, bottom, joined by commas.
  L.SetValueAsRect(u"r", TRect{1, 2, 3, 4});
  EXPECT_EQ(L.Count(), 6);
  EXPECT_EQ(L.GetValue(u"i"), u"-5");
  EXPECT_EQ(L.GetValue(u"t"), u"1");
  EXPECT_EQ(L.GetValue(u"f"), u"0");
  EXPECT_EQ(L.GetValue(u"r"), u"1,2,3,4");
  const TRect R = L.GetValueAsRect(u"r");
  EXPECT_EQ(R.Left, 1);
  EXPECT_EQ(R.Bottom, 4);
  // The rectangle read takes no default here; a missing name gives four zeros.
  const TRect None = L.GetValueAsRect(u"absent");
  EXPECT_TRUE(None.Left == 0 && None.Top == 0 && None.Right == 0 && None.Bottom == 0);
}

TEST(XMLAttributes, RemoveAndRename) {
  TOXCXMLAttributes L;
  L.Add(u"a", u"1");
  L.Add(u"b", u"2");
  L.Add(u"a", u"3");
  // This leaves b=2, a=3. The later steps rely on that order, with b at index 0.
  EXPECT_TRUE(L.Remove(u"A"));
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.GetValue(u"a"), u"3");  // only the first went
  EXPECT_FALSE(L.Remove(u"zz"));

  // A refused rename must leave the entry as it was, which the next line checks. Renaming to a
  // name already taken would make one of the two unreachable by name.
  EXPECT_FALSE(L.Rename(u"b", u"A"));  // the new name is taken (in any ASCII case)
  EXPECT_EQ(L.GetItem(0)->Name, u"b");
  EXPECT_FALSE(L.Rename(u"zz", u"c"));
  EXPECT_TRUE(L.Rename(u"B", u"c"));
  EXPECT_EQ(L.GetItem(0)->Name, u"c");

  // Foreign has the same name and value as item 0 but is another object. Removal by pointer goes
  // by identity, so nothing is removed for it.
  TOXCXMLAttribute Foreign(u"c", u"2");
  EXPECT_FALSE(L.Remove(&Foreign));
  EXPECT_TRUE(L.Remove(L.GetItem(1)));
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0)->Name, u"c");
}

TEST(XMLAttributes, EqualsLooksEachUpByNameAndComparesValuesExactly) {
  using TList = std::vector<std::pair<const char16_t*, const char16_t*>>;
  // The two lists are given as name and value pairs in the order they are added.
  struct TCase {
    TList A, B;
    bool Equal;
  };
  for (const TCase& C :
       std::vector<TCase>{{{}, {}, true},
                          {{{u"a", u"1"}, {u"b", u"2"}}, {{u"b", u"2"}, {u"a", u"1"}}, true},  // order free
                          {{{u"a", u"1"}}, {{u"A", u"1"}}, true},                              // names fold
                          {{{u"a", u"x"}}, {{u"a", u"X"}}, false},  // values do not
                          {{{u"a", u"1"}}, {{u"a", u"1"}, {u"b", u"2"}}, false},
                          {{{u"a", u"1"}}, {{u"b", u"1"}}, false},
                          // Names that differ only in case pair one to one, so a list equals its copy.
                          {{{u"a", u"1"}, {u"A", u"2"}}, {{u"a", u"1"}, {u"A", u"2"}}, true},
                          {{{u"a", u"1"}, {u"A", u"2"}}, {{u"A", u"2"}, {u"a", u"1"}}, true},
                          {{{u"a", u"1"}, {u"a", u"1"}}, {{u"a", u"1"}, {u"a", u"2"}}, false},
                          {{{u"a", u"1"}, {u"a", u"2"}}, {{u"a", u"1"}, {u"a", u"1"}}, false}}) {
    TOXCXMLAttributes A, B;
    for (auto [N, V] : C.A)
      A.Add(N, V);
    for (auto [N, V] : C.B)
      B.Add(N, V);
    // The last two rows hold the same pair of lists in both directions. For 1,1 against 1,2 a
    // plain first-match look-up would let both entries of A meet the a=1 of B and report equality,
    // so an entry once paired cannot serve again.
    EXPECT_EQ(A.Equals(&B), C.Equal) << A.Count() << " " << B.Count();
  }
  // Equals accepts any object; one of another class, or null, is unequal and does not raise.
  TOXCXMLAttributes L;
  TOXCXMLNode NotAList;
  EXPECT_FALSE(L.Equals(&NotAList));
  EXPECT_FALSE(L.Equals(nullptr));
}

// =============================================================================================
// Nodes

TEST(XMLNode, AddCreateAndClear) {
  TOXCXMLNode Root;
  EXPECT_EQ(Root.Count(), 0);
  TOXCXMLNode* A = Root.Add(u"a");
  EXPECT_EQ(A->Parent(), &Root);
  EXPECT_EQ(A->NodeName(), u"a");
  EXPECT_EQ(Root.GetSubNode(0), A);
  EXPECT_EQ(Root.GetSubNode(1), nullptr);
  EXPECT_EQ(Root.GetSubNode(-1), nullptr);

  // Made with a parent, the node only records it.
  {
    TOwned<TOXCXMLNode> Loose = MakeOwned<TOXCXMLNode>(&Root);
    EXPECT_EQ(Loose->Parent(), &Root);
    EXPECT_EQ(Root.Count(), 1);
    EXPECT_FALSE(Root.IsChild(Loose.get()));
  }
  // Loose was destroyed at the brace above while still naming Root as its parent. Its end must not
  // touch a child list it was never part of.
  EXPECT_EQ(Root.Count(), 1);

  Root.SetNodeName(u"r");
  Root.SetNodeValue(u"v");
  Root.Attributes()->Add(u"k", u"1");
  A->Add(u"deeper");
  // Clear drops the children with all that hangs below them, but keeps the node's own name, value
  // and attributes.
  Root.Clear();
  EXPECT_EQ(Root.Count(), 0);
  EXPECT_EQ(Dump(&Root), "r[k=1]{v}");
}

TEST(XMLNode, FreeingAChildLeavesItsParentsList) {
  TOXCXMLNode Root;
  Root.Add(u"a");
  TOXCXMLNode* B = Root.Add(u"b");
  Root.Add(u"c");
  B->Add(u"b1");
  // Freeing a node takes its subtree along and unhooks it from the parent, so no dangling pointer
  // stays in the list. Root has no name, hence the dump that starts with a parenthesis.
  B->Free();
  EXPECT_EQ(Dump(&Root), "(a c)");
}

TEST(XMLNode, FindNodeByNameAndPath) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  TOXCXMLNode* Found = nullptr;
  // This form reports success and gives the node through Found; the form without Found returns the
  // node or null. Both compare names without regard to ASCII case.
  EXPECT_TRUE(R->FindNode(u"B", Found));
  EXPECT_EQ(Found, R->GetSubNode(1));
  EXPECT_EQ(R->FindNode(u"x"), nullptr);  // direct children only

  // A path starts with a child of the node it is called on, so from the document its first step is
  // the root. The flag says whether missing steps are created.
  EXPECT_EQ(Doc->FindNode({u"r", u"a", u"A1", u"x"}, false), R->GetSubNode(0)->GetSubNode(0)->GetSubNode(0));
  // Found still points to b from the look-up above. A failed search has to reset it to null, or
  // the caller would go on with a stale node.
  EXPECT_FALSE(Doc->FindNode({u"r", u"zz", u"y"}, false, Found));
  EXPECT_EQ(Found, nullptr);
  EXPECT_EQ(Dump(R), "r(a(a1(x) a2) b(b1))");  // nothing was created

  // An empty path is no node, not the node itself.
  EXPECT_FALSE(Doc->FindNode(TOXCXMLPath(), true, Found));
  EXPECT_EQ(Found, nullptr);

  TOXCXMLDocument Empty;
  // With the flag set, both levels are created in the empty document and the last one is returned.
  TOXCXMLNode* Colors = Empty.FindNode({u"skin", u"colors"}, true);
  ASSERT_NE(Colors, nullptr);
  EXPECT_EQ(DumpDocument(Empty), "skin(colors)");
  // The match folds case before anything is created. If SKIN were not recognised as skin, the
  // document would need a second root and raise.
  EXPECT_EQ(Empty.FindNode({u"SKIN", u"colors"}, true), Colors);

  // The root here is r, so creating skin would need a second root. The path look-up is refused
  // with the same message as a direct Add.
  EXPECT_EQ(RaisedBy([&] {
              Doc->FindNode({u"skin", u"colors"}, true);
            }),
            "EOXCXMLDocument: Only one Root available");
  EXPECT_EQ(RaisedBy([&] { Doc->Add(u"second"); }), "EOXCXMLDocument: Only one Root available");
  EXPECT_EQ(Doc->Count(), 1);
}

TEST(XMLNode, SetParentMovesDetachesAndRefusesCycles) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  TOXCXMLNode* A = R->GetSubNode(0);
  TOXCXMLNode* B = R->GetSubNode(1);
  TOXCXMLNode* A1 = A->GetSubNode(0);

  // None of the four calls raises or changes the tree. Taking a1 or x as parent would cut a ring
  // of nodes loose from the root, and adding a to its own parent again would move it behind b.
  for (TOXCXMLNode* Target : {A, R, A1, A1->GetSubNode(0)})
    A->SetParent(Target);  // itself, its parent, its descendants
  EXPECT_EQ(Dump(R), "r(a(a1(x) a2) b(b1))");

  // A move appends to the end of the new parent's children, hence a1 after b1, and carries the
  // subtree along.
  A1->SetParent(B);
  EXPECT_EQ(A1->Parent(), B);
  EXPECT_EQ(Dump(R), "r(a(a2) b(b1 a1(x)))");

  // After a detach no parent frees the node any more, so the caller has to take it over, as the
  // next line does.
  A1->SetParent(nullptr);
  TOwned<TOXCXMLNode> Detached(A1);  // now the caller's
  EXPECT_EQ(A1->Parent(), nullptr);
  EXPECT_EQ(Dump(R), "r(a(a2) b(b1))");

  // A document keeps its one root also against moves.
  EXPECT_EQ(RaisedBy([&] { A1->SetParent(Doc.get()); }), "EOXCXMLDocument: Only one Root available");
  // The refusal comes before any change: the node still has no parent and Detached remains its one
  // owner.
  EXPECT_EQ(A1->Parent(), nullptr);
}

// A document's nodes come from its own storage; a node that leaves it, detached or moved into
// another document, must stay whole after the document is gone, and go cleanly later.
TEST(XMLNode, NodesOutliveTheDocumentTheyCameFrom) {
  // Detached and Target are declared outside the block so that they live on after Source is
  // destroyed at its closing brace.
  TOwned<TOXCXMLNode> Detached;
  TOXCXMLDocument Target;
  TOXCXMLNode* TargetRoot = Target.Add(u"t");
  {
    TOwned<TOXCXMLDocument> Source = SampleTree();
    TOXCXMLNode* R = Source->GetSubNode(0);
    R->Attributes()->Add(u"a-long-attribute-name", u"a value long enough for the heap");
    TOXCXMLNode* A = R->FindNode(u"a");
    A->Attributes()->Add(u"n", u"1");
    A->SetParent(TargetRoot);
    // Between these two lines both Source and Detached hold r. The detach has to happen before the
    // block ends, since Source would otherwise free r together with its tree.
    Detached.reset(R);
    R->SetParent(nullptr);
  }
  // Both grow after their document went, from the storage they still share.
  Detached->Add(u"c")->Attributes()->Add(u"x", u"y");
  for (int I = 0; I < 200; ++I)
    TargetRoot->FindNode(u"a")->Attributes()->Add(u"k" + IntToStr(I), I);
  // a was moved to Target before r was detached, so only b is left beside the new c.
  EXPECT_EQ(Dump(Detached.get()), "r[a-long-attribute-name=a value long enough for the heap](b(b1) c[x=y])");
  // The attribute n from before the move plus k0 to k199 make 201.
  EXPECT_EQ(TargetRoot->FindNode(u"a")->Attributes()->Count(), 201);
  EXPECT_EQ(Dump(TargetRoot->FindNode(u"a")->GetSubNode(0)), "a1(x)");
  // The two survivors go one after the other, both later than Source, so releasing one must not
  // depend on the other.
  Detached.reset();
  Target.Clear();
  EXPECT_EQ(Target.Count(), 0);
}

TEST(XMLNode, IsChildSearchesAllLevels) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  TOXCXMLNode* X = R->FindNode({u"a", u"a1", u"x"}, false);
  EXPECT_TRUE(Doc->IsChild(X));
  EXPECT_TRUE(R->IsChild(X));
  // x lies below a, so the search from b must not find it.
  EXPECT_FALSE(R->GetSubNode(1)->IsChild(X));
  EXPECT_FALSE(X->IsChild(R));
  // A node does not count as its own child, and null is nobody's child.
  EXPECT_FALSE(R->IsChild(R));
  EXPECT_FALSE(R->IsChild(nullptr));
}

TEST(XMLNode, AssignCopiesDeeplyAndEqualsComparesExactly) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  R->Attributes()->Add(u"k", u"v");
  R->FindNode({u"a", u"a2"}, false)->SetNodeValue(u"text");

  TOXCXMLDocument Copy;
  // This earlier content, root included, has to vanish in Assign. If it stayed, the copied root
  // would be a second one.
  Copy.Add(u"old")->Add(u"gone");
  Copy.Assign(Doc.get());
  EXPECT_EQ(DumpDocument(Copy), "r[k=v](a(a1(x) a2{text}) b(b1))");
  EXPECT_TRUE(Copy.Equals(Doc.get()));
  EXPECT_TRUE(Doc->Equals(&Copy));

  // Any difference anywhere, also of case in a value, or of the class.
  Copy.FindNode({u"r", u"a", u"a2"}, false)->SetNodeValue(u"Text");
  EXPECT_FALSE(Copy.Equals(Doc.get()));
  // Putting the old value back makes the extra node the one remaining difference, so the next
  // check fails for that reason alone.
  Copy.FindNode({u"r", u"a", u"a2"}, false)->SetNodeValue(u"text");
  Copy.FindNode({u"r", u"b", u"b1"}, false)->Add(u"extra");
  EXPECT_FALSE(Copy.Equals(Doc.get()));
  TOXCXMLNode Plain;
  // A plain node can take over a document's content. It gets no name, and r becomes its child.
  Plain.Assign(Doc.get());
  EXPECT_EQ(Dump(&Plain), "(r[k=v](a(a1(x) a2{text}) b(b1)))");
  EXPECT_FALSE(Plain.Equals(Doc.get()));  // same content, other class
  EXPECT_FALSE(R->Equals(nullptr));
}

TEST(XMLNode, AssignFromOwnDescendantOrIntoADocument) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  // The source lies in the subtree that Assign clears: it is copied first.
  R->Assign(R->GetSubNode(0));
  // The root took over the name and children of its own child a, so b and the old r are gone.
  EXPECT_EQ(Dump(R), "a(a1(x) a2)");
  // The source holds the target: the copy is of the source as it was.
  TOXCXMLNode* A2 = R->GetSubNode(1);
  A2->Assign(R);
  // The former a2 is now a copy of the whole tree, and inside that copy sits a2 as it was, still
  // empty. Copying while the target already grows would meet the new nodes again and never end.
  EXPECT_EQ(Dump(R), "a(a1(x) a(a1(x) a2))");

  // A document takes one top-level node at most.
  TOXCXMLDocument Target;
  // At this point R has two children, and Assign would give the document both as top-level nodes.
  EXPECT_EQ(RaisedBy([&] { Target.Assign(R); }), "EOXCXMLDocument: Only one Root available");
}

TEST(XMLNode, EnumVisitsChildrenBeforeTheirDescendants) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  std::string Seen;
  auto Collect = [&](TOXCXMLNode* N) { Seen += U8(N->NodeName()) + " "; };
  R->Enum(Collect, false);
  EXPECT_EQ(Seen, "a b ");
  Seen.clear();
  R->Enum(Collect, true);
  // The order is not strictly level by level. The direct children a and b come first, then
  // everything below a (a1, a2, then x), then everything below b. A level-by-level walk would show
  // b1 before x.
  EXPECT_EQ(Seen, "a b a1 a2 x b1 ");
}

TEST(XMLNode, EnumAbortEndsOnlyTheWalkInProgress) {
  auto Doc = SampleTree();
  TOXCXMLNode* R = Doc->GetSubNode(0);
  std::string Seen;
  // Makes a visitor that notes each name and then aborts at the given one, so the aborting node
  // itself still appears in Seen. The name is captured by value because the parameter is gone by
  // the time the visitor runs.
  auto AbortAt = [&](const char16_t* Name) {
    return [&Seen, Name](TOXCXMLNode* N) {
      Seen += U8(N->NodeName()) + " ";
      if (N->NodeName() == Name) Abort();
    };
  };
  // At the second direct child: the whole walk ends, quietly.
  R->Enum(AbortAt(u"b"), true);
  // The abort came while the direct children were being visited, so nothing below a or b was
  // reached.
  EXPECT_EQ(Seen, "a b ");
  // At a grandchild: the walk below a ends, b's descendants still come.
  Seen.clear();
  R->Enum(AbortAt(u"a1"), true);
  // The abort at a1 skips a2 and x, the rest of the walk below a, while b1 still follows.
  EXPECT_EQ(Seen, "a b a1 b1 ");

  Seen.clear();
  // An abort is swallowed by the walk, but any other exception reaches the caller.
  EXPECT_THROW(R->Enum([](TOXCXMLNode*) { throw EConvertError(u"other"); }, true), EConvertError);

  Seen.clear();
  // EnumByPath visits what lies below the node at the path, not that node. The abort at a1 ends it
  // quietly before a2.
  Doc->EnumByPath({u"r", u"a"}, AbortAt(u"a1"));
  EXPECT_EQ(Seen, "a1 ");
  // A path that leads nowhere visits nothing and does not raise.
  Doc->EnumByPath({u"r", u"none"}, [&](TOXCXMLNode*) { Seen += "!"; });
  EXPECT_EQ(Seen, "a1 ");
}

// =============================================================================================
// Loading text

TEST(XMLDocumentLoad, WhatATextLoadKeepsAndDrops) {
  struct TCase {
    const char* What;
    std::string Input;
    std::string Tree;
  };
  // An element holds one value, so of several runs of text the last wins: in "<a>x<b/>y</a>" y
  // replaces x. Blank text between tags counts as no run and leaves x alone, but a blank CDATA
  // section is a run and, once trimmed, empties the value.
  for (const TCase& C : std::vector<TCase>{
           {"each run replaces the one before", "<a>x<b/>y</a>", "a{y}(b)"},
           {"a comment splits runs", "<a>x<!--c-->y</a>", "a{y}"},
           {"comments and instructions leave nothing", "<a><!--c--><?p d?></a>", "a"},
           {"text is trimmed, preserve or not", "<a xml:space=\"preserve\">  x \n</a>",
            "a[xml:space=preserve]{x}"},
           {"blank runs between children are no runs", "<a>x<b/>  \n </a>", "a{x}(b)"},
           {"indentation only", "<a>\n  <b/>\n  </a>", "a(b)"},
           {"a blank CDATA section empties the value", "<a>x<![CDATA[ \n ]]></a>", "a"},
           {"CDATA is a run", "<a>x<![CDATA[<y>]]></a>", "a{<y>}"},
           {"references and line ends", "<a>1 &amp; 2 &lt; &#65;&#x42;\r\nz\rw</a>", "a{1 & 2 < AB\\nz\\nw}"},
           {"attribute values are normalised, not trimmed", "<a b=\" 1  2 \" c=\"x\ty\r\nz\"/>",
            "a[b= 1  2 ,c=x y z]"},
           {"duplicates in any case stay, in order", "<a A=\"1\" a=\"2\" A=\"3\"/>", "a[A=1,a=2,A=3]"},
           {"names stay whole", "<p:a xmlns:p=\"u\" p:b=\"1\"><p:c/></p:a>", "p:a[xmlns:p=u,p:b=1](p:c)"},
           {"declaration and document type leave nothing", "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a/>",
            "a"},
           {"an error after the root keeps the tree", "<a><b/></a>junk", "a(b)"},
           {"a second root is an error after the first", "<a/><b/>", "a"},
       }) {
    SCOPED_TRACE(C.What);
    // Line ends become one "\n" in text, for "\r\n" as for a lone "\r"; the dump shows it as a
    // backslash and n. In attribute values a tab or a line end becomes one blank instead, so
    // "x\ty\r\nz" reads "x y z".
    EXPECT_EQ(Outcome(C.Input), C.Tree);
  }
  // Element values hold no attribute: the document's own stay through a load.
  TOXCXMLDocument Doc;
  Doc.Attributes()->Add(u"own", u"1");
  Load(Doc, "<a/>");
  EXPECT_EQ(Doc.Attributes()->Count(), 1);
}

TEST(XMLDocumentLoad, ErrorsBeforeTheRootIsCompleteRaiseAndLeaveItEmpty) {
  struct TCase {
    const char* What;
    std::string Input;
    std::string Raised;  // the start of the outcome
  };
  // Raised needs to hold only as much of the outcome as is fixed. The last row asks for "!" alone,
  // so an exception of whatever class will do there.
  for (const TCase& C : std::vector<TCase>{
           {"input ends in the second level", "<a><b>",
            "!EOXCXMLException:Unexpected end of file has occurred. The following elements are not closed: "},
           {"]]> in text", "<a>x]]>z</a>", "!EOXCXMLException:']]&gt;' is not allowed in character data."},
           {"]]> in text that came in parts", "<a>x&amp;y]]>z</a>",
            "!EOXCXMLException:']]&gt;' is not allowed in character data."},
           {"a bad name deep down", "<a><b><c d=1/></b></a>", "!EOXCXMLException:"},
           {"no root", "    ", "!EOXCXMLException:Root element is missing."},
           {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>", "!"},
       }) {
    SCOPED_TRACE(C.What);
    const std::string Got = Outcome(C.Input);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the rest.
    EXPECT_EQ(Got.rfind(C.Raised, 0), 0u) << Got;
    // Outcome adds this suffix when the document still has nodes after the exception, so its
    // absence shows that no half-read tree was left.
    EXPECT_EQ(Got.find("(not empty)"), std::string::npos) << Got;
  }
  // The position comes along.
  const std::string Got = Outcome("<a>\n<b>x]]></b></a>");
  // The second line is "<b>x]]></b></a>". Its columns 1 to 3 hold the tag and 4 the x, so the
  // position names the first bracket of "]]>", at 5.
  EXPECT_NE(Got.find("@2:5"), std::string::npos) << Got;

  // A document that held a tree loses it.
  TOXCXMLDocument Doc;
  Load(Doc, "<old/>");
  EXPECT_THROW(Load(Doc, "<a><b>"), EOXCXMLException);
  EXPECT_EQ(Doc.Count(), 0);
}

namespace {

// Hands out its bytes one at a time, then raises the stream read error once FailAt have gone.
class TFailingStream : public xmltest::TStepStream {
 public:
  TFailingStream(std::string ABytes, Int64 AFailAt) : TStepStream(std::move(ABytes), 1), FFailAt(AFailAt) {}
  // The check comes before the read, so exactly FailAt bytes are delivered. With 5 the reader gets
  // "<a><b" and the next call raises, as does each call after it.
  Int64 Read(void* Buffer, Int64 Count) override {
    if (FDone >= FFailAt) throw EReadError(UnicodeString(SysConst::SReadError));
    const Int64 N = TStepStream::Read(Buffer, Count);
    FDone += N;
    return N;
  }

 private:
  Int64 FFailAt;
  Int64 FDone = 0;
};

}  // namespace

TEST(XMLDocumentLoad, StreamErrorsRaiseUntilTheRootIsCompleteAndAreLoggedAfter) {
  const TTempFolder Folder("xmldoc");
  const std::string Log = (Folder / "load.log").string();
  // The log file name is shared by the whole process. It is kept here and put back below, or later
  // tests would go on logging into a folder that is gone.
  const UnicodeString SavedLog = LogFileName();
  SetLogFileName(UTF8ToString(Log));

  // The reader reads ahead in blocks: the late failure lies far behind the root.
  const std::string Data = "<a><b/></a><!--" + std::string(200000, 'x') + "-->";
  TOXCXMLDocument Doc;
  // Five bytes end inside the second start tag, so the root is still open and the error goes to
  // the caller.
  TFailingStream Early(Data, 5);
  EXPECT_THROW(Doc.LoadFromStream(&Early), EReadError);
  EXPECT_EQ(Doc.Count(), 0);

  // The root "<a><b/></a>" is complete after 11 bytes, and byte 100000 lies deep in the comment
  // behind it. By then the tree stands, so the error goes to the log and the load succeeds.
  TFailingStream Late(Data, 100000);
  EXPECT_NO_THROW(Doc.LoadFromStream(&Late));
  EXPECT_EQ(DumpDocument(Doc), "a(b)");

  // A second root is an XML error after a complete root. It is logged in the same way and provides
  // the second entry searched for below.
  Load(Doc, "<a/><b/>");
  EXPECT_EQ(DumpDocument(Doc), "a");

  SetLogFileName(SavedLog);
  std::ifstream F(Log, std::ios::binary);
  const std::string Logged((std::istreambuf_iterator<char>(F)), {});
  EXPECT_NE(Logged.find("[EReadError] Stream read error"), std::string::npos) << Logged;
  EXPECT_NE(Logged.find("[EOXCXMLException]"), std::string::npos) << Logged;
}

TEST(XMLDocumentLoad, ShortStreamsGiveAnEmptyDocument) {
  // The shortest possible document, "<a/>", has four bytes. Anything shorter counts as empty
  // input, even a broken tag, and does not raise; the old tree is dropped all the same.
  for (const std::string& Input : {std::string(), std::string("<"), std::string("<a"), std::string("<a/")}) {
    TOXCXMLDocument Doc;
    Doc.Add(u"old");
    EXPECT_NO_THROW(Load(Doc, Input));
    EXPECT_EQ(Doc.Count(), 0);
  }
  // Counted from the position, not from the start.
  TMemoryStream Stream;
  // Seven bytes with the position at 4 leave three, "xyz", which is below the minimum. Counted
  // from the start, the stream would have held a valid document.
  Stream.WriteBuffer("<a/>xyz", 7);
  Stream.SetPosition(4);
  TOXCXMLDocument Doc;
  EXPECT_NO_THROW(Doc.LoadFromStream(&Stream));
  EXPECT_EQ(Doc.Count(), 0);
}

// Long blank runs cross the reader's buffer at places that depend on how the input arrives; the
// outcome must not.
TEST(XMLDocumentLoad, OutcomeDoesNotDependOnHowTheInputIsCut) {
  // Each run is longer than 8192 characters, so with that step no run fits into one piece of
  // input.
  const std::string S(9000, ' ');
  const std::string N(9000, '\n');
  for (const std::string& Input : std::vector<std::string>{
           "<a>" + S + "</a>",
           "<a>x<b/>" + S + "</a>",
           "<a>x<b/>" + N + "<c/>" + S + "</a>",
           "<a>" + S + "y" + S + "</a>",
           "<a><![CDATA[" + S + "]]></a>",
           "<a>x<![CDATA[" + S + "]]></a>",
           S + "<a/>" + S,
           "<a b=\"" + S + "\"/>",
           "<a>" + N + "&bad;</a>",
           "<a>" + S + "x]]></a>",
           "<a>" + N + S + "</b>",
           "<a/>" + S + "x",
           "<a>" + S,
       }) {
    // The default step of 1 << 20 is larger than any of these inputs. The others cut them at each
    // byte, at 8192 and at 4093, whose multiples fall elsewhere. For failing inputs the outcome
    // holds the error position too, so the line and column must also agree.
    const std::string Whole = Outcome(Input);
    EXPECT_EQ(Outcome(Input, 1), Whole);
    EXPECT_EQ(Outcome(Input, 8192), Whole);
    EXPECT_EQ(Outcome(Input, 4093), Whole);
  }
}

TEST(XMLDocumentLoad, FilesThatCannotBeReadGiveAnEmptyDocument) {
  const TTempFolder Folder("xmldoc-load");
  const std::filesystem::path& Dir = Folder.Path();
  const std::string Bad = (Dir / "bad.xml").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is loaded.
  std::ofstream(Bad) << "<a><b>";
  const std::string Good = (Dir / "good.xml").string();
  std::ofstream(Good) << "<a x=\"1\"><b/></a>";

  // Unlike LoadFromStream, loading from a file lets none of these errors out: broken XML, a
  // missing file and a folder all end in an empty document.
  for (const std::string& Name : {Bad, (Dir / "missing.xml").string(), Dir.string()}) {
    TOXCXMLDocument Doc;
    Doc.Add(u"old");
    EXPECT_NO_THROW(Doc.LoadFromFile(UTF8ToString(Name)));
    EXPECT_EQ(Doc.Count(), 0) << Name;
    // CreateFromFile follows the same rule: it gives back an empty document, not null.
    EXPECT_EQ(TOXCXMLDocument::CreateFromFile(UTF8ToString(Name))->Count(), 0);
  }
  EXPECT_EQ(DumpDocument(*TOXCXMLDocument::CreateFromFile(UTF8ToString(Good))), "a[x=1](b)");
}

namespace {

// Reports a size it does not hold: its bytes are the head given, then zero bytes.
class TSizedStream : public TStream {
 public:
  TSizedStream(std::string AHead, Int64 ASize) : FHead(std::move(AHead)), FSize(ASize) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    // What remains is counted against the claimed size, not the head. It can be zero or less after
    // a seek to or past the end, and both mean end of input.
    const Int64 N = std::min(Count, FSize - FPosition);
    if (N <= 0) return 0;
    // The whole piece is zeroed first and the part that overlaps the head is then laid over it. A
    // read of 10 bytes from position 0 with "<a/>" gives these 4 bytes and 6 zeros.
    std::memset(Buffer, 0, static_cast<size_t>(N));
    for (Int64 I = 0; I < N && FPosition + I < static_cast<Int64>(FHead.size()); ++I)
      static_cast<char*>(Buffer)[I] = FHead[static_cast<size_t>(FPosition + I)];
    FPosition += N;
    // Counts the reads that delivered bytes, which lets a test show that a stream was refused
    // untouched.
    ++Reads;
    return N;
  }
  Int64 Write(const void*, Int64) override { return 0; }
  // The position is not clamped to the size, so a seek can go past the end; Read then returns 0.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    FPosition = (Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize) + Offset;
    return FPosition;
  }
  int Reads = 0;

 private:
  std::string FHead;
  Int64 FSize;
  Int64 FPosition = 0;
};

}  // namespace

// The input is bounded, not the counts in it: past 256 MiB a load is refused before a byte is
// read, whatever the form.
TEST(XMLDocumentLoad, InputsPast256MiBAreRefusedBeforeReading) {
  // 256 shifted left by 20 is 268435456, the second number in the message below.
  constexpr Int64 Limit = Int64(256) << 20;
  // The heads stand for text and for two other forms. The same refusal for each shows that the
  // size is checked before the content is looked at.
  for (const char* Head : {"<a/>", "SXML", "BXML"}) {
    TSizedStream Huge(Head, Limit + 1);
    TOXCXMLDocument Doc;
    Doc.Add(u"old");
    EXPECT_EQ(RaisedBy([&] { Doc.LoadFromStream(&Huge); }),
              "EOXCXMLDocument: The document is too large: 268435457 bytes, at most 268435456 are read");
    EXPECT_EQ(Huge.Reads, 0);
    EXPECT_EQ(Doc.Count(), 0);
  }
  // Counted from the position; at the limit the bytes are read (and here refused as XML).
  TSizedStream Positioned("<a/>", Limit + 10);
  // Ten bytes skipped leave exactly Limit bytes, which is still allowed. The head ends at byte 4,
  // so what is read from here on is zero bytes, and the load fails on content, not on size.
  Positioned.Seek(10, soBeginning);
  TOXCXMLDocument Doc;
  const std::string AtLimit = RaisedBy([&] { Doc.LoadFromStream(&Positioned); });
  EXPECT_EQ(AtLimit.find("too large"), std::string::npos) << AtLimit;
  EXPECT_GT(Positioned.Reads, 0);

  // A file says its size first: a sparse one past the limit gives an empty document, quietly.
  const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("xmldoc-huge-" + std::to_string(getpid()) + ".xml");
  // The four bytes are written and the file is then extended; the added part reads as zeros and
  // normally takes no disk space. The process id in the name keeps parallel runs from sharing the
  // file.
  std::ofstream(Path) << "<a/>";
  std::filesystem::resize_file(Path, static_cast<uintmax_t>(Limit + 1));
  TOXCXMLDocument FromFile;
  FromFile.Add(u"old");
  EXPECT_NO_THROW(FromFile.LoadFromFile(UTF8ToString(Path.string())));
  EXPECT_EQ(FromFile.Count(), 0);
  std::filesystem::remove(Path);
}

// =============================================================================================
// Saving text

TEST(XMLDocumentSave, ExactBytes) {
  using TBuild = std::function<void(TOXCXMLDocument&)>;
  // As the expected bytes show, the second argument of Text turns indentation on and the third
  // puts each attribute on its own line.
  const auto Indented = TOXCXMLDocumentFormatSettings::Default();
  const auto Flat = TOXCXMLDocumentFormatSettings::Text(0, false, false);
  const auto AttrLines = TOXCXMLDocumentFormatSettings::Text(0, true, true);
  const auto AttrLinesFlat = TOXCXMLDocumentFormatSettings::Text(0, false, true);
  struct TCase {
    const char* What;
    TBuild Build;
    TOXCXMLDocumentFormatSettings Settings;
    std::string Bytes;
  };
  auto RC = [](TOXCXMLDocument& D) { D.Add(u"r")->Add(u"c")->SetNodeValue(u"v"); };
  auto Attrs = [](TOXCXMLDocument& D) {
    TOXCXMLNode* R = D.Add(u"r");
    R->Attributes()->Add(u"a", u"1");
    R->Attributes()->Add(u"b", u"2");
    R->Add(u"c")->Attributes()->Add(u"d", u"3");
  };
  auto Nested = [](TOXCXMLDocument& D) {
    TOXCXMLNode* R = D.Add(u"r");
    R->Add(u"a")->Add(u"b");
    R->Add(u"c")->SetNodeValue(u"v");
  };
  // An element with a value but no children stays on one line, while children get lines of their
  // own. An attribute line has one tab more than its element's level, then a blank: one tab under
  // the root, two under its child. No line break follows the root's end tag.
  for (const TCase& C : std::vector<TCase>{
           {"an empty document is the declaration", [](TOXCXMLDocument&) {}, Indented, Decl},
           {"root with a valued child", RC, Indented, Decl + "\r\n<r>\r\n\t<c>v</c>\r\n</r>"},
           {"empty-element tag without a blank",
            [](TOXCXMLDocument& D) { D.Add(u"a")->Attributes()->Add(u"x", u"1"); }, Flat,
            Decl + "\r\n<a x=\"1\"/>"},
           {"flat", Nested, Flat, Decl + "\r\n<r><a><b/></a><c>v</c></r>"},
           {"indented", Nested, Indented,
            Decl + "\r\n<r>\r\n\t<a>\r\n\t\t<b/>\r\n\t</a>\r\n\t<c>v</c>\r\n</r>"},
           {"value before the children",
            [](TOXCXMLDocument& D) {
              // The child is added before the value is set, yet the value comes first in the
              // output: the model does not record where text stood among the children.
              TOXCXMLNode* A = D.Add(u"a");
              A->Add(u"b");
              A->SetNodeValue(u"v");
            },
            Flat, Decl + "\r\n<a>v<b/></a>"},
           {"value before the children, indented",
            [](TOXCXMLDocument& D) {
              // The line break and tab written behind v become part of the text on reading, but a
              // load trims them off again, so the value survives.
              TOXCXMLNode* A = D.Add(u"a");
              A->Add(u"b");
              A->SetNodeValue(u"v");
            },
            Indented, Decl + "\r\n<a>v\r\n\t<b/>\r\n</a>"},
           {"attributes on lines", Attrs, AttrLines,
            Decl + "\r\n<r\r\n\t a=\"1\"\r\n\t b=\"2\">\r\n\t<c\r\n\t\t d=\"3\"/>\r\n</r>"},
           {"attributes on lines, not indented", Attrs, AttrLinesFlat,
            Decl + "\r\n<r\r\n\t a=\"1\"\r\n\t b=\"2\"><c\r\n\t\t d=\"3\"/></r>"},
           {"escaping",
            [](TOXCXMLDocument& D) {
              // In an attribute, tab and line ends are written as character references, because a
              // reader would turn the bare characters into blanks. The apostrophe stays, as values
              // are put in double quotes. In element text just &, < and > are replaced.
              TOXCXMLNode* A = D.Add(u"a");
              A->Attributes()->Add(u"x", u"\"&<>\t\n\r'");
              A->SetNodeValue(u"a&b<c>d\"e'f");
            },
            Flat, Decl + "\r\n<a x=\"&quot;&amp;&lt;&gt;&#x9;&#xA;&#xD;'\">a&amp;b&lt;c&gt;d\"e'f</a>"},
           {"line ends in values", [](TOXCXMLDocument& D) { D.Add(u"a")->SetNodeValue(u"1\n2\r\n3\r4"); },
            Flat, Decl + "\r\n<a>1\r\n2\r\n3\r\n4</a>"},
           {"characters XML does not allow",
            [](TOXCXMLDocument& D) {
              // A character that XML forbids even as a reference is spelled as _x, four lower-case
              // hex digits and an underscore, so U+001F becomes _x001f_.
              TOXCXMLNode* A = D.Add(u"a");
              A->Attributes()->Add(u"x", u"\u0001");
              A->SetNodeValue(u"\u0001\u001F\uFFFE\uFFFF");
            },
            Flat, Decl + "\r\n<a x=\"_x0001_\">_x0001__x001f__xfffe__xffff_</a>"},
           {"non-ASCII as UTF-8",
            [](TOXCXMLDocument& D) { D.Add(u"\u00E4")->SetNodeValue(u"\u20AC\U0001F600"); }, Flat,
            Decl + "\r\n<\xC3\xA4>\xE2\x82\xAC\xF0\x9F\x98\x80</\xC3\xA4>"},
       }) {
    SCOPED_TRACE(C.What);
    TOXCXMLDocument Doc;
    C.Build(Doc);
    // Both sides go through Escaped so that a mismatch prints control characters and line ends in
    // readable form.
    EXPECT_EQ(xmltest::Escaped(UTF8ToString(Save(Doc, C.Settings))), xmltest::Escaped(UTF8ToString(C.Bytes)));
  }
}

TEST(XMLDocumentSave, WhatIsSavedLoadsBackTheSame) {
  TOXCXMLDocument Doc;
  // The input holds what a round trip could lose: a line feed in an attribute, quotes, a Windows
  // line end, text behind a child, a prefixed name and a character outside the 16-bit range.
  Load(Doc,
       "<r a=\"x&#10;y\" b=\"&quot;'&lt;\"><c>line\r\nnext</c><d><e f=\"1\"/>text</d><p:g xmlns:p=\"u\"/>"
       "<h>&#x1F600;</h></r>");
  ASSERT_EQ(DumpDocument(Doc),
            "r[a=x\\ny,b=\"'<](c{line\\nnext} d{text}(e[f=1]) p:g[xmlns:p=u] h{\U0001F600})");
  for (auto Settings :
       {TOXCXMLDocumentFormatSettings::Default(), TOXCXMLDocumentFormatSettings::Text(0, false, false),
        TOXCXMLDocumentFormatSettings::Text(0, true, true)}) {
    TOXCXMLDocument Again;
    Load(Again, Save(Doc, Settings));
    // The line end in c is "\n" in the tree, "\r\n" in the file and "\n" again after loading.
    // Whitespace added by indentation does not become part of a value, so all three settings give
    // an equal tree.
    EXPECT_TRUE(Again.Equals(&Doc)) << DumpDocument(Again);
  }
}

TEST(XMLDocumentSave, ATreeThatCannotBeWrittenRaisesBeforeAnyByte) {
  using TBreak = std::function<void(TOXCXMLNode * Deep)>;
  struct TCase {
    const char* What;
    TBreak Break;
    std::string Raised;
  };
  // The message goes on with the name and the place of the bad character, counted from 0: in "a b"
  // the blank is character 1.
  const std::string BadName = "EOXCXMLException: Invalid name character in \"";
  for (const TCase& C : std::vector<TCase>{
           {"empty element name", [](TOXCXMLNode* N) { N->Add(u""); },
            "EOXCXMLArgumentException: The empty string is not a valid local name."},
           {"blank in a name", [](TOXCXMLNode* N) { N->Add(u"a b"); }, BadName + "a b\". The 1 character"},
           {"quote in an attribute name", [](TOXCXMLNode* N) { N->Attributes()->Add(u"x\"", u"1"); },
            BadName + "x\"\". The 1 character"},
           {"empty attribute name", [](TOXCXMLNode* N) { N->Attributes()->Add(u"", u"1"); },
            "EOXCXMLArgumentException: The empty string is not a valid local name."},
           {"lone high surrogate at a value's end", [](TOXCXMLNode* N) { N->SetNodeValue(u"x\xD800"); },
            "EOXCXMLArgumentException: The surrogate pair is invalid. Missing a low surrogate character."},
           {"lone low surrogate in an attribute value",
            [](TOXCXMLNode* N) { N->Attributes()->Add(u"k", u"\xDC00"); },
            "EOXCXMLArgumentException: Invalid high surrogate character (dc00)."},
           {"high surrogate before a non-surrogate", [](TOXCXMLNode* N) { N->SetNodeValue(u"\xD800x"); },
            "EOXCXMLInvalidSurrogatePairException: The surrogate pair (d800, 0078) is invalid."},
       }) {
    SCOPED_TRACE(C.What);
    TOXCXMLDocument Doc;
    // The node to be broken sits on the third level. A writer that sent its output straight to the
    // stream would already have written the declaration and two start tags on reaching it.
    TOXCXMLNode* Deep = Doc.FindNode({u"r", u"a", u"b"}, true);
    Deep->Attributes()->Add(u"xmlns:p", u"ok");  // colons are plain name characters
    Doc.FindNode({u"r", u"p:c"}, true);
    C.Break(Deep);
    TMemoryStream Stream;
    const std::string Got = RaisedBy([&] { Doc.SaveToStream(&Stream); });
    EXPECT_EQ(Got.substr(0, C.Raised.size()), C.Raised) << Got;
    // The size of 0 shows that not even the declaration went out before the error was found.
    EXPECT_EQ(Stream.Size(), 0);
  }
}

// =============================================================================================
// Saving files

namespace {

class XMLDocumentFile : public testing::Test {
 protected:
  std::string Path(const char* Name) const { return (FDir / Name).string(); }
  // Opened in binary so that the bytes come back as stored and "\r\n" can be compared exactly.
  static std::string Read(const std::string& Name) {
    std::ifstream F(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }
  // A folder is listed in no fixed order, so the names are sorted before they are compared.
  // Listing everything is what reveals a temporary file left behind by a save.
  std::vector<std::string> Entries() const {
    std::vector<std::string> R;
    for (const auto& E : std::filesystem::directory_iterator(FDir))
      R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }

  // Has to stay above FDir: members are initialised in the order of declaration, and FDir takes
  // its path from this one.
  TTempFolder FFolder{"xmldoc-save"};
  const std::filesystem::path FDir = FFolder.Path();
};

}  // namespace

TEST_F(XMLDocumentFile, SaveReplacesTheFileKeepingItsModeAndLink) {
  const std::string Target = Path("target.xml");
  // Since the old content is longer, overwriting it without cutting the file would leave a tail
  // that the comparison below catches.
  std::ofstream(Target) << "old content that is longer than the new one";
  ::chmod(Target.c_str(), 0640);
  std::filesystem::create_symlink(Target, Path("link.xml"));

  TOXCXMLDocument Doc;
  Doc.Add(u"a");
  // The save goes through the link: the target gets the new content and the link stays a link.
  Doc.SaveToFile(UTF8ToString(Path("link.xml")));
  EXPECT_EQ(Read(Target), Decl + "\r\n<a/>");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.xml")));
  struct stat St;
  ASSERT_EQ(::stat(Target.c_str(), &St), 0);
  // The mask drops the file-type bits and keeps the permissions, which must still be those set
  // above and not the defaults of a newly created file.
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.xml", "target.xml"}));

  Doc.SaveToFile(UTF8ToString(Path("new.sxml")), TOXCXMLDocumentFormatSettings::Binary());
  EXPECT_EQ(Read(Path("new.sxml")).substr(0, 4), "SXML");
  TOXCXMLDocument Back;
  // No format is given for the load; the form is recognised from the content.
  Back.LoadFromFile(UTF8ToString(Path("new.sxml")));
  EXPECT_TRUE(Back.Equals(&Doc));
}

TEST_F(XMLDocumentFile, AFailedSaveLeavesTheOldFileAsItWas) {
  const std::string Target = Path("target.xml");
  const std::string Old = Decl + "\r\n<old/>";
  std::ofstream(Target) << Old;

  // A tree larger than the file-size limit of a child process: the write fails half-way.
  TOXCXMLDocument Doc;
  TOXCXMLNode* R = Doc.Add(u"r");
  // One item takes at least 45 bytes: 6 for the start tag, 32 for the text, 7 for the end tag.
  // 20000 of them make 900000 bytes, nine times the limit set below.
  for (int I = 0; I < 20000; ++I)
    R->Add(u"item")->SetNodeValue(u"some text to make the file large");
  EXPECT_EQ(RaisedUnderFileSizeLimit(100000, [&] { Doc.SaveToFile(UTF8ToString(Target)); }),
            "EFCreateError: Cannot create file \"" + Target + "\". Writing failed: " + U8(SysErrorMessage(EFBIG)));
  EXPECT_EQ(Read(Target), Old);
  // No other entry in the folder means that what had been written before the failure was cleaned
  // up.
  EXPECT_EQ(Entries(), std::vector<std::string>{"target.xml"});

  // Errors that come before any file: a folder that is not there, a name check.
  const std::string Missing = Path("no-such-folder/x.xml");
  EXPECT_EQ(RaisedBy([&] {
              Doc.SaveToFile(UTF8ToString(Missing));
            }).rfind("EFCreateError: Cannot create file \"" + Missing + "\".", 0),
            0u);
  // The blank makes the name invalid. This error shows up as the XML exception, not as
  // EFCreateError, and the target is left alone.
  R->Add(u"bad name");
  EXPECT_THROW(Doc.SaveToFile(UTF8ToString(Target)), EOXCXMLException);
  EXPECT_EQ(Read(Target), Old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"target.xml"});
}

TEST_F(XMLDocumentFile, FilesItMayNotReplaceAreLeftAsTheyWere) {
  const std::string ReadOnly = Path("ro.xml");
  std::ofstream(ReadOnly) << "<kept/>";
  ::chmod(ReadOnly.c_str(), 0444);
  std::filesystem::create_symlink("gone.xml", Path("dangling.xml"));
  // The two links point at each other, so following them never reaches a file and the system
  // reports ELOOP.
  std::filesystem::create_symlink("loop2.xml", Path("loop1.xml"));
  std::filesystem::create_symlink("loop1.xml", Path("loop2.xml"));
  TOXCXMLDocument Doc;
  Doc.Add(u"a");
  // Step is the stage named in the message; together with the system's error text it tells which
  // part of the save failed.
  struct TCase {
    const char* Name;
    int Error;
    const char* Step;
  } Cases[] = {
      {"ro.xml", EACCES, "Replacing"},  // root too: the read-only attribute holds for everyone
      {"dangling.xml", ENOENT, "Resolving the link"},
      {"loop1.xml", ELOOP, "Resolving the link"},
  };
  for (const auto& C : Cases) {
    const std::string Name = Path(C.Name);
    EXPECT_EQ(RaisedBy([&] { Doc.SaveToFile(UTF8ToString(Name)); }),
              "EFCreateError: Cannot create file \"" + Name + "\". " + C.Step +
                  " failed: " + U8(SysErrorMessage(C.Error)));
  }
  EXPECT_EQ(Read(ReadOnly), "<kept/>");
  // A save that replaced the link instead of resolving it would have turned these into ordinary
  // files.
  for (const char* Link : {"dangling.xml", "loop1.xml", "loop2.xml"})
    EXPECT_TRUE(std::filesystem::is_symlink(Path(Link))) << Link;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.xml", "loop1.xml", "loop2.xml", "ro.xml"}));

  // A name of 250 bytes saves: the temporary names stay short.
  const std::string Long = Path(std::string(250, 'x').c_str());
  // Common file systems allow 255 bytes in a name, so a temporary name made by adding more than
  // five characters to this one could not be created.
  Doc.SaveToFile(UTF8ToString(Long));
  EXPECT_EQ(Read(Long), Decl + "\r\n<a/>");
}

// =============================================================================================
// Depth

TEST(XMLDocumentDepth, TwoHundredThousandLevelsLoadSaveCopyAndFree) {
  constexpr int Depth = 200000;
  std::string Text;
  // Each level needs three bytes for its start tag and four for its end tag.
  Text.reserve(Depth * 7);
  for (int I = 0; I < Depth; ++I)
    Text += "<a>";
  for (int I = 0; I < Depth; ++I)
    Text += "</a>";

  TOXCXMLDocument Doc;
  Load(Doc, Text);
  int Levels = 0;
  const TOXCXMLNode* Deepest = &Doc;
  // Goes down in a loop because Dump calls itself once per level and could run out of stack at
  // this depth. It stops at the node without children.
  while (Deepest->Count() == 1) {
    Deepest = Deepest->GetSubNode(0);
    ++Levels;
  }
  EXPECT_EQ(Levels, Depth);
  EXPECT_TRUE(Doc.IsChild(Deepest));

  // The deepest element is empty and is written as "<a/>", so the pairs of tags number Depth - 1,
  // not Depth.
  std::string Expected = Decl + "\r\n";
  for (int I = 1; I < Depth; ++I)
    Expected += "<a>";
  Expected += "<a/>";
  for (int I = 1; I < Depth; ++I)
    Expected += "</a>";
  // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of about 1.4 million
  // characters.
  EXPECT_TRUE(Save(Doc, TOXCXMLDocumentFormatSettings::Text(0, false, false)) == Expected);

  TOXCXMLDocument Copy;
  Copy.Assign(&Doc);
  EXPECT_TRUE(Copy.Equals(&Doc));
  int Visited = 0;
  Copy.Enum([&](TOXCXMLNode*) { ++Visited; }, true);
  EXPECT_EQ(Visited, Depth);
  // Clearing the copy and, at the end of the test, destroying both documents must also get by
  // without one nested call per level.
  Copy.Clear();
  EXPECT_EQ(Copy.Count(), 0);
}

TEST(XMLDocumentDepth, AHundredThousandLevelsSaveIndentedInLinearSpaceAndReadBackEqual) {
  // Indentation one step per level would make this chain gigabytes of tabs; capped, every element
  // costs at most three line breaks (its start tag, its attribute, its end tag) of bounded length.
  constexpr int Depth = 100000;
  TOXCXMLDocument Doc;
  TOXCXMLNode* Node = &Doc;
  for (int I = 0; I < Depth; ++I) {
    Node = Node->Add(u"a");
    // The remainder keeps the value to one digit, so each level costs the same 13 bytes when flat:
    // 9 for the start tag and 4 for the end tag.
    Node->Attributes()->Add(u"x", IntToStr(I % 10));
  }
  Node->SetNodeValue(u"v");

  const size_t Flat = Save(Doc, TOXCXMLDocumentFormatSettings::Text(0, false, false)).size();
  // A line break costs two bytes for "\r\n" plus at most MaxIndentLevel tabs, however deep the
  // element lies.
  const size_t Line = 2 + TOXCXMLRawWriter::MaxIndentLevel;
  for (const auto Settings :
       {TOXCXMLDocumentFormatSettings::Default(), TOXCXMLDocumentFormatSettings::Text(0, true, true)}) {
    SCOPED_TRACE(Settings.NewLineOnAttributes ? "attribute lines" : "indented");
    const std::string Text = Save(Doc, Settings);
    EXPECT_LE(Text.size(), Flat + 3 * Depth * Line);
    EXPECT_LT(Text.size(), 20 * Flat);
    TOXCXMLDocument Back;
    Load(Back, Text);
    // The cap changes whitespace between tags and attributes, not content, so the tree still comes
    // back equal.
    EXPECT_TRUE(Back.Equals(&Doc));
  }
}

TEST(XMLDocumentSave, AMemoryStreamKeepsWhatItHeldWhetherTheSavePassesOrFails) {
  // At its end the save goes straight into the stream's block, elsewhere through the held bytes:
  // both keep the bytes before it, and a failure leaves the stream exactly as it was.
  TOXCXMLDocument Good;
  // The value holds characters of two and three bytes in UTF-8, so the saved size differs from the
  // number of characters.
  Good.FindNode({u"r", u"a"}, true)->SetNodeValue(u"\u00E9\u8A9E x");
  TMemoryStream Alone;
  Good.SaveToStream(&Alone);
  const std::string Saved(static_cast<const char*>(Alone.Memory()), static_cast<size_t>(Alone.Size()));
  TOXCXMLDocument Bad;
  // The lone surrogate stands behind 100000 valid characters, so the save has much output behind
  // it before it meets the error.
  Bad.FindNode({u"r", u"a"}, true)->SetNodeValue(std::u16string(100000, u'y') + u"\xD800");
  // Position 5 is the end of "head.", position 2 lies inside it; these are the two ways described
  // above.
  for (Int64 At : {Int64(5), Int64(2)}) {
    SCOPED_TRACE(At);
    TMemoryStream Stream;
    Stream.WriteBuffer("head.", 5);
    Stream.SetPosition(At);
    EXPECT_FALSE(RaisedBy([&] { Bad.SaveToStream(&Stream); }).empty());
    EXPECT_EQ(std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size())),
              "head.");
    // The position is restored as well, so the good save that follows starts at the same place.
    EXPECT_EQ(Stream.Position(), At);
    Good.SaveToStream(&Stream);
    EXPECT_EQ(std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size())),
              std::string("head.").substr(0, static_cast<size_t>(At)) + Saved);
    EXPECT_EQ(Stream.Position(), Stream.Size());
  }
}
