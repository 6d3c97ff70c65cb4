// The control tree core: the tree operations, the ID rules, the change reports a designer hears,
// hit tests, painting, the class registry and the depth guard, over a small control class of the
// tests' own that records what the tree asks of it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.MUI.h"
#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.Classes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::Note;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// Makes a string Variant, the form in which an expression such as a.right reaches a placement
// value; a plain number is passed as Variant(30) instead.
Variant Text(const char16_t* S) {
  return Variant(UnicodeString(S));
}

}  // namespace

// A control of the tests: paints its ID as a log entry and writes down layout and tree reactions.
class TEKOTestBox : public TEKOBaseControl {
  // The class name decides the element name: TEKOTestBox is found by elements ending in TestBox
  // and is written back as such.
  OXC_CLASS(TEKOTestBox, TEKOBaseControl)
 public:
  // Fills its own bounds in opaque black, so the render's log shows the area of each control
  // painted, while the note gives the order of painting by ID.
  void DrawContent(TOXC2DRender* Render) override {
    Render->FillRectangle(static_cast<Single>(Bounds().Left), static_cast<Single>(Bounds().Top),
                          static_cast<Single>(Bounds().Right), static_cast<Single>(Bounds().Bottom),
                          0xFF000000u);
    Note("draw " + Utf8(ID()));
  }
  void AlignChildren() override {
    // The note is made before the inherited layout runs, so a parent's entry stands ahead of those
    // of its children.
    Note("align " + Utf8(ID()));
    TEKOBaseControl::AlignChildren();
  }
  // The child count is taken at the moment of the call, which shows whether a child that leaves or
  // joins is already out of or in the list.
  void ChildrenChanged() override { Note("children " + Utf8(ID()) + " " + std::to_string(ControlCount())); }
};

// Takes no TEKOTestBox as a child.
class TEKOTestPicky : public TEKOTestBox {
  OXC_CLASS(TEKOTestPicky, TEKOTestBox)
 public:
  // Compares the exact class, so descendants of the box, this class among them, are let in. The
  // refusal has to come before the tree is changed; the insertion tests rely on that.
  void InsertCheck(TEKOBaseControl* AControl) override {
    if (AControl->ClassType() == TEKOTestBox::StaticClass()) throw EInvalidInsert(u"Only pickies here");
  }
};

// Loads the view its "page" attribute names as its last child, as the pagers do, and names it
// among the linked views.
class TEKOTestPager : public TEKOTestBox {
  OXC_CLASS(TEKOTestPager, TEKOTestBox)
 public:
  // The page name has to be read together with the attributes, because BeforeLoadChildren uses it
  // afterwards.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override {
    TEKOTestBox::LoadProperties(Filer, Node);
    FPage = Node->Attributes()->GetValue(u"page");
  }
  void BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode*) override {
    TEKOViewTarget Target = Filer->Target();
    // This pager is handed over as the parent, so the page's root becomes its child. When that
    // page holds a pager too, the loading re-enters here through it, which is how a chain of
    // views, or a ring, comes about.
    if (!FPage.empty()) LoadView(Filer, FPage, Controller(), this, Target);
  }
  void GetLinkedViews(TOXCStringList* List) override {
    // Adds its own page before the inherited walk collects those further down, so outer views are
    // listed ahead of inner ones.
    if (!FPage.empty()) List->Add(FPage);
    TEKOTestBox::GetLinkedViews(List);
  }

 private:
  UnicodeString FPage;
};

// Stands in for the list view where the model has none registered yet.
class TTestListView : public TEKOTestBox {
  OXC_CLASS_NAMED(TTestListView, u"TEKOSkinnedListView", TEKOTestBox)
};

// Named as the drag-sort element would name a class, which the alias must not reach.
class TTestDragSortListView : public TEKOTestBox {
  OXC_CLASS_NAMED(TTestDragSortListView, u"TEKOSkinnedDragSortListView", TEKOTestBox)
};

// A class whose name lacks the prefix every element name is built from.
class TTestNoPrefix : public TEKOTestBox {
  OXC_CLASS(TTestNoPrefix, TEKOTestBox)
};

// A drawable of neither kind a view element knows.
class TEKOPlainDrawable : public TEKODrawable {
  OXC_CLASS(TEKOPlainDrawable, TEKODrawable)
 public:
  TOwned<TEKODrawable> Clone() const override { return nullptr; }
  // The drawable calls itself empty, yet the test of the drawables still expects SaveDrawable to
  // refuse it for its class.
  Boolean IsEmpty() const override { return true; }
  TSize GetDefaultSize() const override { return TSize(0, 0); }
  void Draw(TOXC2DRender*, const TRect&) override {}
  void LoadFromXML(const TOXCXMLNode*, const UnicodeString&) override {}
  void SaveToXML(TOXCXMLNode*, const UnicodeString&, Boolean) const override {}
  Boolean Equals(const TEKODrawable*) const override { return false; }
};

namespace {

// Each override only writes a note and does not call the inherited method, so the tests see what
// the tree tells its controller without any effect of it.
class TRecordingController : public TEKOActivityController {
 public:
  void Rebind(const UnicodeString& NewText, const UnicodeString& OldText, Byte Kind,
              TEKOBaseControl* Control) override {
    // Besides new text, old text and kind, the note ends with the visibility link the control
    // holds at that moment. It shows that the controller is told while the old value is still in
    // place.
    Note("rebind " + Utf8(NewText) + " " + Utf8(OldText) + " " + std::to_string(Kind) + " " +
         Utf8(Control->Bindings()->LinkVisibility()));
  }
  void RenameInteract(const UnicodeString& OldID, const UnicodeString& NewID) override {
    Note("rename " + Utf8(OldID) + " " + Utf8(NewID));
  }
  void ApplyBinder(const UnicodeString& Binder, TEKOBaseControl* Control) override {
    Note("apply " + Utf8(Binder) + " " + Utf8(Control->ID()));
  }
};

class ControlTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Views name their controls by element, so the classes have to be in the registry before any
    // view is loaded or a name looked up.
    RegisterClasses({TEKOTestBox::StaticClass(), TEKOTestPicky::StaticClass(), TEKOTestPager::StaticClass()});
    // Note writes through this global pointer into the fixture's own list, so it has to be cleared
    // again before the list is destroyed.
    GEvents = &Events;
  }
  void TearDown() override {
    GEvents = nullptr;
    // The designer and the ID switch are global too. Resetting them here covers tests that set
    // them and end early on a failed assertion.
    SetEKODesigner(nullptr);
    IgnoreIDRules = false;
    UnRegisterClass(TEKOTestPager::StaticClass());
    UnRegisterClass(TEKOTestPicky::StaticClass());
    UnRegisterClass(TEKOTestBox::StaticClass());
  }

  TOwned<TEKOBaseControl> Root(const UnicodeString& ID = u"root",
                               TEKOActivityController* Controller = nullptr) {
    auto R = TEKOBaseControl::CreateOfClass(TEKOTestBox::StaticClass(), nullptr, Controller);
    // Names such as "root" lack the underscore that SetID asks for, so the rules are suspended
    // just for this call.
    IgnoreIDRules = true;
    R->SetID(ID);
    IgnoreIDRules = false;
    return R;
  }
  // Creates a box unless a class is given. The parent owns the child, and the pointer is only
  // borrowed. CreateChild accepts IDs such as "a" that SetID would refuse.
  static TEKOBaseControl* Child(TEKOBaseControl* Parent, const UnicodeString& ID, TClass Class = nullptr) {
    return TEKOBaseControl::CreateChild(Class ? Class : TEKOTestBox::StaticClass(), Parent, ID);
  }
  // Lists the direct children from the bottom to the top of the z-order, not the whole subtree.
  static std::vector<std::string> IDs(const TEKOBaseControl* Parent) {
    std::vector<std::string> R;
    for (Integer I = 0; I < Parent->ControlCount(); ++I)
      R.push_back(Utf8(Parent->Controls(I)->ID()));
    return R;
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, ChildrenAreOwnedByTheirParentAndLeaveItBeforeTheyGo) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* B = Child(R.get(), u"b");
  Child(A, u"a1");
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(A->Parent(), R.get());
  // A child is counted as a component of its parent too, so it is owned there and not merely
  // listed.
  EXPECT_EQ(R->ComponentCount(), 2);
  EXPECT_TRUE(R->ContainsControl(A->Controls(0)));
  EXPECT_FALSE(A->ContainsControl(B));
  Events.clear();
  FreeObject(A);
  // The parent reacts while the leaving control is still whole, before any destructor; the
  // children leave their parent the same way.
  EXPECT_EQ(Events, (std::vector<std::string>{"children root 1", "children a 0"}));
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(R->ComponentCount(), 1);
}

TEST_F(ControlTree, ControlsOutsideTheRangeNameIndexCountClassAndID) {
  auto R = Root(u"_top");
  Child(R.get(), u"a");
  // With one child the only valid index is 0, so -1, the count itself and a number well past it
  // must all fail. The message gives the index and the count as (1/1).
  for (Integer Index : {-1, 1, 7}) {
    ExpectRaises<EInvalidArgument>([&] { (void)R->Controls(Index); },
                                   Format(u"Index out of bounds (%d/1), (TEKOTestBox._top)", {Index}));
  }
}

TEST_F(ControlTree, SetParentRefusesItselfAndDescendantsSilently) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* A1 = Child(A, u"a1");
  TEKOBaseControl* B = Child(R.get(), u"b");
  // The designer is set only after the tree is built, so the reports of the building do not mix
  // with those of the moves.
  SetEKODesigner(&Designer);
  Events.clear();
  // Moves onto itself, into its own child and to the parent it already has are dropped without any
  // event.
  A->SetParent(A);
  A->SetParent(A1);
  A->SetParent(R.get());
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(A->CanSetParent(nullptr));
  EXPECT_FALSE(A->CanSetParent(A1));
  EXPECT_TRUE(A1->CanSetParent(B));
  A->SetParent(B);
  EXPECT_EQ(A->Parent(), B);
  EXPECT_EQ(A->Controls(0), A1);
  // The old parent reacts first, already without the control, then the new one, and the designer
  // hears a single report for the control moved. Its child travels along without one.
  EXPECT_EQ(Events, (std::vector<std::string>{"children root 1", "children b 1", "changed a 1"}));
}

TEST_F(ControlTree, ARefusedInsertionLeavesTheControlWhereItWas) {
  auto R = Root();
  TEKOBaseControl* Picky = Child(R.get(), u"p", TEKOTestPicky::StaticClass());
  TEKOBaseControl* A = Child(R.get(), u"a");
  ExpectRaises<EInvalidInsert>([&] { (void)A->SetParent(Picky); }, u"Only pickies here");
  // The new parent is asked before the old one lets go, so after the refusal the control still has
  // its parent and its place among the siblings.
  EXPECT_EQ(A->Parent(), R.get());
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"p", "a"}));
  // A control made for a parent that refuses it is freed on the way out (the leak check sees it).
  ExpectRaises<EInvalidInsert>([&] { (void)Child(Picky, u"x"); }, u"Only pickies here");
  EXPECT_EQ(Picky->ControlCount(), 0);
  EXPECT_EQ(Child(Picky, u"q", TEKOTestPicky::StaticClass())->Parent(), Picky);
}

TEST_F(ControlTree, ZOrderMovesWithinTheParentOnly) {
  auto R = Root();
  for (const char16_t* ID : {u"a", u"b", u"c"})
    Child(R.get(), ID);
  TEKOBaseControl* A = R->Controls(0);
  EXPECT_EQ(R->ZOrder(), 0);
  // A root has no siblings to be ordered among, so its position stays 0 and this call has no
  // effect.
  R->SetZOrder(2);
  SetEKODesigner(&Designer);
  Events.clear();
  // With three children 5 and -1 lie outside the range, and 0 is where the control already stands;
  // none of them may move or report anything.
  for (Integer Ignored : {5, -1, 0})
    A->SetZOrder(Ignored);
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"a", "b", "c"}));
  // The position is counted after the control is taken out: a moved to 2 gives b, c, a.
  A->SetZOrder(2);
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(A->ZOrder(), 2);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 1"}));
  R->Controls(2)->SetZOrder(0);
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ControlTree, FindControlSearchesDescendantsDepthFirstIgnoringCase) {
  // The root carries the searched name as well, to show that a search starts below the control it
  // is called on.
  auto R = Root(u"_Twin");
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* Deep = Child(A, u"_twin");
  TEKOBaseControl* Later = Child(R.get(), u"_TWIN");
  Child(R.get(), u"_twins");
  // The root is not among its own descendants; a child's subtree comes before its next sibling.
  EXPECT_EQ(R->FindControl(u"_TWIN"), Deep);
  EXPECT_EQ(A->FindControl(u"_twin"), Deep);
  EXPECT_EQ(Later->FindControl(u"_twin"), nullptr);
  // The ID must match as a whole; the first letters of a longer one are not enough.
  EXPECT_EQ(R->FindControl(u"_twi"), nullptr);
  // The context only says which tree is meant. The search runs from that tree's root, so a control
  // deep in one branch finds one in another.
  EXPECT_EQ(TEKOBaseControl::FindInView(Deep, u"_Twins"), R->Controls(2));
  EXPECT_EQ(TEKOBaseControl::FindInView(Later, u"A"), A);
  EXPECT_EQ(TEKOBaseControl::FindInView(nullptr, u"a"), nullptr);
  // A colour is no control and has no tree, so it gets the same empty answer as a null context.
  TEKOColor NoControl(nullptr);
  EXPECT_EQ(TEKOBaseControl::FindInView(&NoControl, u"a"), nullptr);
}

// The look-ups of placement expressions answer from an index of the tree: every kind of change
// must show in the next answer, as a walk over the tree would give it.
TEST_F(ControlTree, FindInViewFollowsEveryChangeOfTheTree) {
  auto R = Root(u"_r");
  TEKOBaseControl* A = Child(R.get(), u"_a");
  TEKOBaseControl* B = Child(R.get(), u"_b");
  TEKOBaseControl* Inner = Child(B, u"_twin");
  TEKOBaseControl* Outer = Child(R.get(), u"_Twin");
  auto Find = [](const TEKOBaseControl* Context, const char16_t* ID) {
    return TEKOBaseControl::FindInView(Context, ID);
  };
  // Two controls share the name. The one under _b is found because the subtree of _b comes before
  // the later sibling _Twin.
  EXPECT_EQ(Find(A, u"_TWIN"), Inner);
  EXPECT_EQ(Find(A, u"_r"), nullptr);
  // Reordered: the sibling placed first now comes before the other's subtree.
  Outer->SetZOrder(0);
  EXPECT_EQ(Find(A, u"_twin"), Outer);
  // Renamed.
  Outer->SetID(u"_other");
  EXPECT_EQ(Find(A, u"_twin"), Inner);
  EXPECT_EQ(Find(A, u"_OTHER"), Outer);
  // Moved into another tree, with look-ups in both trees taking turns.
  auto S = Root(u"_s");
  // Moving _b takes its child along. The other control of that name is called _other by now, so
  // the first tree has no match left.
  B->SetParent(S.get());
  EXPECT_EQ(Find(A, u"_twin"), nullptr);
  EXPECT_EQ(Find(S.get(), u"_twin"), Inner);
  EXPECT_EQ(Find(A, u"_b"), nullptr);
  // The search from the inner control reaches its own parent, since it starts at the root and not
  // at the context.
  EXPECT_EQ(Find(Inner, u"_b"), B);
  // Made and freed.
  TEKOBaseControl* Made = Child(A, u"_made");
  EXPECT_EQ(Find(R.get(), u"_made"), Made);
  FreeObject(Made);
  EXPECT_EQ(Find(R.get(), u"_made"), nullptr);
  // The new root may be given the memory of the one freed here. An index that went by the address
  // alone would then answer with controls that no longer exist.
  S.reset();
  auto T = Root(u"_t");
  TEKOBaseControl* Again = Child(T.get(), u"_twin");
  EXPECT_EQ(Find(T.get(), u"_twin"), Again);
  // Only ASCII letters fold, as in FindControl.
  TEKOBaseControl* Accented = Child(R.get(), u"_\u00e9");
  // The small accented letter finds itself, but its capital does not find it, though an A would
  // find an a.
  EXPECT_EQ(Find(A, u"_\u00e9"), Accented);
  EXPECT_EQ(Find(A, u"_\u00c9"), nullptr);
  EXPECT_EQ(R->FindControl(u"_\u00c9"), nullptr);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, IDRules) {
  struct TCase {
    const char16_t* From;
    const char16_t* To;
    bool Ignore;
    const char16_t* Error;  // nullptr: accepted
  };
  // A built-in ID stays fixed even with the rules suspended; only setting it to the value it
  // already has is accepted. For custom IDs the switch lifts both the underscore rule and the
  // check of the characters. An ID may be made empty or set from empty without the switch.
  const TCase Cases[] = {
      {u"playButton", u"_mine", false, u"You cannot change an ID of built-in object"},
      {u"playButton", u"_mine", true, u"You cannot change an ID of built-in object"},
      {u"playButton", u"", true, u"You cannot change an ID of built-in object"},
      {u"playButton", u"playButton", false, nullptr},
      {u"id/custom:x", u"_renamed", false, nullptr},
      {u"_old", u"_new_1", false, nullptr},
      {u"", u"_first", false, nullptr},
      {u"_old", u"", false, nullptr},
      {u"_old", u"mine", false, u"Custom ID must start with \"_\" character"},
      {u"_old", u"_my id", false, u"The \"_my id\" is invalid for ID"},
      {u"_old", u"_1a-", false, u"The \"_1a-\" is invalid for ID"},
      {u"_old", u"_\u00e9", false, u"The \"_\u00e9\" is invalid for ID"},
      {u"_old", u"mine", true, nullptr},
      {u"_old", u"my id", true, nullptr},
      {u"id/custom:x", u"id/custom:y", true, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.From) + " -> " + Utf8(Case.To) + (Case.Ignore ? " ignoring" : ""));
    auto R = Root(Case.From);
    IgnoreIDRules = Case.Ignore;
    if (Case.Error) {
      ExpectRaises<EInvalidInsert>([&] { (void)R->SetID(Case.To); }, Case.Error);
      // A refused name has to leave the old one in place, whichever rule turned it down.
      EXPECT_EQ(R->ID(), Case.From);
    } else {
      R->SetID(Case.To);
      EXPECT_EQ(R->ID(), Case.To);
    }
    // Root uses the same switch for the next case, and the checks after a case must not run with
    // the rules suspended.
    IgnoreIDRules = false;
  }
}

TEST_F(ControlTree, BuiltInIDs) {
  // Built in is whatever is neither empty nor starts with an underscore or with the exact text
  // id/custom: in small letters. A capital I, a missing colon or a blank before the underscore is
  // enough to make it built in.
  const std::pair<const char16_t*, bool> Cases[] = {
      {u"", false},           {u"play", true},      {u"_play", false}, {u"id/custom:play", false},
      {u"Id/custom:p", true}, {u"id/custom", true}, {u" _x", true},
  };
  for (const auto& [ID, BuiltIn] : Cases) {
    SCOPED_TRACE(Utf8(ID));
    EXPECT_EQ(Root(ID)->IsBuiltInID(), BuiltIn);
  }
}

TEST_F(ControlTree, RenamingTellsTheControllerBeforeTheReport) {
  TRecordingController Controller;
  auto R = Root(u"_old", &Controller);
  TEKOBaseControl* A = Child(R.get(), u"_a");
  // The child was created without naming a controller and takes over its parent's.
  EXPECT_EQ(A->Controller(), &Controller);
  SetEKODesigner(&Designer);
  Events.clear();
  A->SetID(u"_b");
  A->SetID(u"");
  A->SetID(u"_c");
  // Each renaming reaches the controller ahead of the designer's report. Clearing the ID is
  // reported to the designer only, while setting one again tells the controller a rename from the
  // empty text.
  EXPECT_EQ(Events, (std::vector<std::string>{"rename _a _b", "changed _b 1", "changed  1", "rename  _c",
                                              "changed _c 1"}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, SettersReportTheirKindOnlyOnAChange) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  SetEKODesigner(&Designer);
  Events.clear();
  A->SetDescription(u"text");
  A->SetDescription(u"text");
  A->SetEnabled(false);
  A->SetEnabled(false);
  A->SetVisible(false);
  A->SetVisible(false);
  A->SetAutoHidden(true);
  A->SetAutoHidden(true);
  // Each setter is called twice with the same value and reports once. Description is kind 3,
  // enabled is kind 0, and both ways of hiding share kind 4.
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 3", "changed a 0", "changed a 4", "changed a 4"}));
  EXPECT_FALSE(A->IsVisible());
  A->SetVisible(true);
  // Visible and auto-hidden are kept apart, and a control shows only when it is set visible and
  // not auto-hidden; here the second still holds it back.
  EXPECT_FALSE(A->IsVisible());
  A->SetAutoHidden(false);
  EXPECT_TRUE(A->IsVisible());
}

TEST_F(ControlTree, APlacementReportLaysOutTheSiblingsBetweenItsTwoReports) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  SetEKODesigner(&Designer);
  Events.clear();
  // Kind 0 comes before the layout and kind 2 after it, so a listener can look at the old and the
  // new bounds. The layout starts at the parent, as the siblings may depend on the control.
  A->Changed(ckPlacement);
  // The root has no parent to lay it out, so only its two reports appear and no layout runs.
  R->Changed(ckPlacement);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 0", "align root", "align a", "changed a 2",
                                              "changed root 0", "changed root 2"}));
  // Without a designer the layout still happens.
  SetEKODesigner(nullptr);
  Events.clear();
  A->Changed(ckPlacement);
  EXPECT_EQ(Events, (std::vector<std::string>{"align root", "align a"}));
}

TEST_F(ControlTree, BindingsTellTheControllerFirst) {
  TRecordingController Controller;
  auto R = Root(u"_r", &Controller);
  TEKOBaseControl* A = Child(R.get(), u"_a");
  SetEKODesigner(&Designer);
  TEKOBindings* B = A->Bindings();
  Events.clear();
  B->SetBinder(u"play");
  B->SetBinder(u"play");
  B->SetLinkHighlight(u"hl");
  B->SetLinkVisibility(u"vis");
  A->SetVisible(false);
  B->SetLinkVisibility(u"");
  // Kinds 0, 1 and 2 are the binder, the highlight link and the visibility link. The entry "rebind
  // vis 2 vis" has an empty new text and shows the old link still in place at the time of the
  // call.
  EXPECT_EQ(Events, (std::vector<std::string>{"rebind play  0 ", "rebind hl  1 ", "rebind vis  2 ",
                                              "changed _a 4", "rebind  vis 2 vis", "changed _a 4"}));
  // Clearing the visibility link makes the hidden control visible again, which is the second
  // report of kind 4.
  EXPECT_TRUE(A->Visible());
  // The text is the binder's name, or the class name when no binder is set.
  EXPECT_EQ(Utf8(B->ToString()), "play");
  B->SetBinder(u"");
  EXPECT_EQ(Utf8(B->ToString()), "TEKOBindings");
  Events.clear();
  // Without a binder there is nothing to apply and the controller is not called; with "seek" set
  // it is.
  A->ApplyBinder();
  B->SetBinder(u"seek");
  A->ApplyBinder();
  EXPECT_EQ(Events, (std::vector<std::string>{"rebind seek  0 ", "apply seek _a"}));
}

TEST_F(ControlTree, NotifyInteractReachesTheHook) {
  // The hook lives on the stack, so it counts no references: its fixed -1 keeps the interface from
  // ever freeing it.
  struct THook : IEKOInteractEvent {
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void Interact(TEKOBaseControl* Control) override { Note("interact " + Utf8(Control->ID())); }
  } Hook;
  auto R = Root();
  // With no hook set the call does nothing, so only the second one leaves an entry.
  R->NotifyInteract();
  R->SetInteractEvent(&Hook);
  R->NotifyInteract();
  EXPECT_EQ(Events, (std::vector<std::string>{"interact root"}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, HitTestsTakeTheLastVisibleChildAndMissTheFarEdges) {
  auto R = Root();
  TEKOBaseControl* Under = Child(R.get(), u"under");
  TEKOBaseControl* Over = Child(R.get(), u"over");
  TEKOBaseControl* Hidden = Child(R.get(), u"hidden");
  TEKOBaseControl* InHidden = Child(Hidden, u"inHidden");
  R->SetBounds(TRect(0, 0, 100, 100));
  Under->SetBounds(TRect(10, 10, 50, 50));
  Over->SetBounds(TRect(30, 30, 70, 70));
  Hidden->SetBounds(TRect(0, 0, 100, 100));
  InHidden->SetBounds(TRect(0, 0, 100, 100));
  // This child lies on top and covers the whole root, so while it is hidden neither it nor its
  // visible child may catch a point.
  Hidden->SetVisible(false);
  struct TCase {
    TPoint P;
    TEKOBaseControl* Expected;
  };
  // Left and top belong to a control, right and bottom do not: (30,30) is already Over, (70,70) is
  // past it, and (50,20) just misses Under. Where both overlap, as at (49,49), the later sibling
  // wins.
  const TCase Cases[] = {
      {TPoint(10, 10), Under},    {TPoint(29, 29), Under},    {TPoint(30, 30), Over},
      {TPoint(49, 49), Over},     {TPoint(69, 69), Over},     {TPoint(70, 70), R.get()},
      {TPoint(50, 20), R.get()},  {TPoint(0, 0), R.get()},    {TPoint(99, 99), R.get()},
      {TPoint(100, 50), nullptr}, {TPoint(50, 100), nullptr}, {TPoint(-1, 5), nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.P.X) + "," + std::to_string(Case.P.Y));
    EXPECT_EQ(R->HitTest(Case.P), Case.Expected);
  }
  Hidden->SetVisible(true);
  // Set visible but auto-hidden, the child is passed over just as if it were not visible.
  Hidden->SetAutoHidden(true);
  EXPECT_EQ(R->HitTest(TPoint(40, 40)), Over);
  Hidden->SetAutoHidden(false);
  // With both states cleared the topmost child is found again, and the search goes on into it to
  // its innermost control.
  EXPECT_EQ(R->HitTest(TPoint(40, 40)), InHidden);
  EXPECT_EQ(R->ControlAtPos(TPoint(200, 200)), nullptr);
}

TEST_F(ControlTree, DrawClipsEachControlAndSkipsHiddenOnesWithTheirSubtree) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* A1 = Child(A, u"a1");
  TEKOBaseControl* Gone = Child(R.get(), u"gone");
  Child(Gone, u"inGone");
  TEKOBaseControl* Out = Child(R.get(), u"out");
  R->SetBounds(TRect(0, 0, 100, 100));
  A->SetBounds(TRect(10, 10, 40, 40));
  A1->SetBounds(TRect(20, 20, 30, 30));
  Gone->SetBounds(TRect(0, 0, 100, 100));
  Gone->SetVisible(false);
  // The empty rectangle makes the clip report False, so the control and its children are not
  // painted, but the clip it opened is still closed.
  Out->SetBounds(TRect(0, 0, 0, 0));
  TRecordingRender Render;
  Events.clear();
  R->Draw(&Render);
  EXPECT_EQ(Events, (std::vector<std::string>{"draw root", "draw a", "draw a1"}));
  // Clips nest as the tree does: a1 is painted inside the clip of a, both are restored, and only
  // then comes the next sibling. The hidden control leaves no clip entry at all.
  EXPECT_EQ(Render.Log(), (std::vector<std::string>{
                              "IntersectClipRect (0,0,100,100) True", "FillRectangle 0 0 100 100 FF000000",
                              "IntersectClipRect (10,10,40,40) True", "FillRectangle 10 10 40 40 FF000000",
                              "IntersectClipRect (20,20,30,30) True", "FillRectangle 20 20 30 30 FF000000",
                              "RestoreClipRegion", "RestoreClipRegion", "IntersectClipRect (0,0,0,0) False",
                              "RestoreClipRegion"}));
  EXPECT_EQ(Render.ClipDepth(), 0);
}

TEST_F(ControlTree, APaintThatRaisesRestoresTheClip) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  R->SetBounds(TRect(0, 0, 10, 10));
  A->SetBounds(TRect(1, 1, 5, 5));
  TRecordingRender Render;
  // The raise comes in the child's fill, when the clips of the root and the child are both open;
  // each has to be restored while the error passes through.
  Render.OnCall = [](const TRecordedCall& Call) {
    if (Call.Text.starts_with("FillRectangle 1 1")) throw EInvalidGraphicOperation(u"failing library");
  };
  EXPECT_THROW(R->Draw(&Render), EInvalidGraphicOperation);
  EXPECT_EQ(Render.ClipDepth(), 0);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, ElementNamesFindTheirClassWhateverThePrefixAndCase) {
  // Only the part after the last dot counts, and it is matched against the class names without
  // regard to case. Writing goes the other way with the full prefix and the class's own spelling.
  const std::pair<const char16_t*, TClass> Cases[] = {
      {u"com.orvo.skinengine.controls.TestBox", TEKOTestBox::StaticClass()},
      {u"com.orvo.skinengine.controls.testbox", TEKOTestBox::StaticClass()},
      {u"any.prefix.TESTPICKY", TEKOTestPicky::StaticClass()},
      {u".TestBox", TEKOTestBox::StaticClass()},
      {u"TestBox", TEKOTestBox::StaticClass()},
  };
  for (const auto& [Name, Class] : Cases) {
    SCOPED_TRACE(Utf8(Name));
    EXPECT_EQ(TEKOBaseControl::FindControlClass(Name), Class);
  }
  EXPECT_EQ(Utf8(TEKOBaseControl::GetElementName(TEKOTestPicky::StaticClass())),
            "com.orvo.skinengine.controls.TestPicky");
}

TEST_F(ControlTree, TheDragSortListViewIsTheListView) {
  TClass ListView = GetClass(u"TEKOSkinnedListView");
  // When the list view is not registered yet, a test class takes its name for this test only. Own
  // remembers that, so a class registered elsewhere is not removed at the end.
  const bool Own = ListView == nullptr;
  if (Own) RegisterClass(ListView = TTestListView::StaticClass());
  RegisterClass(TTestDragSortListView::StaticClass());
  // The exact element name leads to the list view although a class of the matching name is
  // registered, so the alias is looked at before the registry.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedDragSortListView"),
            ListView);
  // Only the exact name is the alias.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"x.SkinnedDragSortListView"),
            TTestDragSortListView::StaticClass());
  // The alias works only for reading: the list view is written under its own name.
  EXPECT_EQ(Utf8(TEKOBaseControl::GetElementName(ListView)), "com.orvo.skinengine.controls.SkinnedListView");
  UnRegisterClass(TTestDragSortListView::StaticClass());
  if (Own) UnRegisterClass(ListView);
}

TEST_F(ControlTree, RegistryErrorsNameTheElementOrClass) {
  ExpectRaises<EInvalidArgument>(
      [&] { (void)TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.Nothing"); },
      u"Class \"com.orvo.skinengine.controls.Nothing\" was not found");
  // Nothing follows the last dot, so there is no class name to look for; the error repeats the
  // element name in full.
  ExpectRaises<EInvalidArgument>([&] { (void)TEKOBaseControl::FindControlClass(u"TestBox."); },
                                 u"Class \"TestBox.\" was not found");
  // The drawables share the registry but are no controls.
  ExpectRaises<EInvalidArgument>([&] { (void)TEKOBaseControl::FindControlClass(u"x.Color"); },
                                 u"Class \"x.Color\" is not valid class");
  // The element name is the class name without its prefix, so a class lacking the prefix has none
  // and is refused.
  ExpectRaises<EInvalidArgument>([&] { (void)TEKOBaseControl::GetElementName(TTestNoPrefix::StaticClass()); },
                                 u"The TTestNoPrefix is incorrect class name");
  ExpectRaises<EInvalidArgument>(
      [&] { (void)TEKOBaseControl::CreateOfClass(TEKOColor::StaticClass(), nullptr, nullptr); },
      u"Class \"TEKOColor\" is not valid class");
}

TEST_F(ControlTree, ScaleRoundsHalvesToEven) {
  TEKOSkin Skin;
  struct TCase {
    Single Density;
    Integer Value;
    Integer Expected;
  };
  // Halves go to the even neighbour: 2.5 becomes 2 and 1.5 becomes 2, while 0.5 x 7 = 3.5 becomes
  // 4. Three times two thousand million does not fit an Integer and stops at its limit. The lowest
  // value is written as a subtraction because its positive counterpart is no valid Integer.
  const TCase Cases[] = {{1.5f, 10, 15},
                         {2.5f, 1, 2},
                         {1.5f, 1, 2},
                         {0.5f, 5, 2},
                         {0.5f, 7, 4},
                         {3.0f, -3, -9},
                         // A product beyond the Integer range stops at its end.
                         {3.0f, 2000000000, 2147483647},
                         {3.0f, -2000000000, -2147483647 - 1}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Density) + " x " + std::to_string(Case.Value));
    Skin.Details()->SetDensity(Case.Density);
    auto Control = TEKOBaseControl::CreateOfClass(TEKOTestBox::StaticClass(), &Skin, nullptr);
    EXPECT_EQ(Control->Skin(), &Skin);
    EXPECT_EQ(Control->Scale(Case.Value), Case.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, DrawablesOfAnElement) {
  TOXCXMLDocument Document;
  TOXCXMLNode* Node = Document.Add(u"e");
  Node->Attributes()->Add(u"skin", u"1 2 3 4");
  Node->Attributes()->Add(u"skin_color", u"@accent");
  Node->Attributes()->Add(u"bg_color", u"@accent");
  auto R = Root();
  // The element has both skin and skin_color; the attribute of the plain name wins and gives a
  // texture.
  EXPECT_NE(dynamic_cast<TEKOTexture*>(R->LoadDrawable(Node, u"skin").get()), nullptr);
  EXPECT_NE(dynamic_cast<TEKOColor*>(R->LoadDrawable(Node, u"bg").get()), nullptr);
  // The colour attribute can be named outright when it does not follow the usual pattern of the
  // name with _color added.
  EXPECT_NE(dynamic_cast<TEKOColor*>(R->LoadDrawable(Node, u"none", u"bg_color").get()), nullptr);
  EXPECT_EQ(R->LoadDrawable(Node, u"other").get(), nullptr);

  TOXCXMLDocument Out;
  TOXCXMLNode* Saved = Out.Add(u"e");
  // A colour goes to the name with _color and leaves the plain name free, matching what
  // LoadDrawable reads.
  TEKOBaseControl::SaveDrawable(Saved, u"a", true, R->LoadDrawable(Node, u"bg").get());
  TEKOBaseControl::SaveDrawable(Saved, u"b", true, nullptr);
  // An empty colour is treated like no drawable at all: no attribute is written for it.
  TEKOColor Empty(nullptr);
  TEKOBaseControl::SaveDrawable(Saved, u"c", true, &Empty);
  // For a texture the separate colour name is left unused, and the value goes under the plain
  // name.
  TEKOBaseControl::SaveDrawable(Saved, u"t", true, R->LoadDrawable(Node, u"skin").get(), u"tc");
  EXPECT_TRUE(Saved->Attributes()->Contains(u"a_color"));
  EXPECT_FALSE(Saved->Attributes()->Contains(u"a"));
  EXPECT_FALSE(Saved->Attributes()->Contains(u"b_color"));
  EXPECT_FALSE(Saved->Attributes()->Contains(u"c_color"));
  EXPECT_TRUE(Saved->Attributes()->Contains(u"t"));
  EXPECT_FALSE(Saved->Attributes()->Contains(u"tc"));

  TEKOPlainDrawable Plain;
  ExpectRaises<ENotSupportedException>(
      [&] { (void)TEKOBaseControl::SaveDrawable(Saved, u"p", false, &Plain); },
      u"The TEKOPlainDrawable was not supported");
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, NoTreeGrowsDeeperThanTheLimit) {
  auto R = Root(u"_deep");
  TEKOBaseControl* Last = R.get();
  // The root is level 1, so the loop starts at 2 and the last child made stands exactly on the
  // limit.
  for (Integer Level = 2; Level <= EKOMaxViewDepth; ++Level)
    Last = Child(Last, u"");
  EXPECT_EQ(Last->Level(), EKOMaxViewDepth);
  EXPECT_EQ(R->Height(), EKOMaxViewDepth);
  ExpectRaises<EInvalidInsert>([&] { (void)Child(Last, u""); }, u"The view \"_deep\" is nested too deeply");
  // A subtree of two levels fits below level 254 and not below level 255.
  auto Pair = Root(u"_pair");
  Child(Pair.get(), u"");
  TEKOBaseControl* At255 = Last->Parent();
  // The whole subtree counts, not just its root: below level 255 two more levels would reach 257,
  // below level 254 they end at 256. The error names the tree being joined, not the one refused.
  ExpectRaises<EInvalidInsert>([&] { (void)Pair->SetParent(At255); },
                               u"The view \"_deep\" is nested too deeply");
  EXPECT_EQ(Pair->Parent(), nullptr);
  Pair->SetParent(At255->Parent());
  // The tree owns the pair from here on, and its root sits on level 255 with its child on the last
  // one allowed.
  EXPECT_EQ(Pair.release()->Level(), EKOMaxViewDepth - 1);
}

TEST_F(ControlTree, GuardTextsComeFromTheCommonSection) {
  EXPECT_EQ(Utf8(EKOViewRefersToItselfText()), "The view \"%s\" refers to itself");
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "The view \"%s\" is nested too deeply");
  auto Stream = MakeOwned<TStringStream>(
      u"[Common]\nViewRefersToItself=Die Ansicht \"%s\" verweist auf sich\nViewNestedTooDeeply=Zu tief: "
      u"%s\n");
  // The texts are looked up at each call, so the loaded language shows at once without anything
  // being rebuilt.
  oxLocalization()->LoadFromStream(Stream.get());
  EXPECT_EQ(Utf8(EKOViewRefersToItselfText()), "Die Ansicht \"%s\" verweist auf sich");
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "Zu tief: %s");
  auto Empty = MakeOwned<TStringStream>(u"");
  // The localisation is shared by the whole program. Loading an empty text brings the built-in
  // wording back, which other tests compare against.
  oxLocalization()->LoadFromStream(Empty.get());
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "The view \"%s\" is nested too deeply");
}

TEST_F(ControlTree, PublishedPropertiesGoThroughTheSetters) {
  auto R = Root(u"_r");
  std::vector<std::string> Names;
  for (PPropInfo Info : GetPropList(R.get()))
    Names.push_back(Utf8(Info->Name()));
  for (const char* Name : {"Bindings", "Description", "Enabled", "ID", "PlaceInfo", "ZOrder"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end()) << Name;
  // The z-order can be edited but is not stored, since the order of the children already says it.
  EXPECT_FALSE(IsStoredProp(R.get(), u"ZOrder"));
  EXPECT_TRUE(IsStoredProp(R.get(), u"ID"));
  // Writing by name runs the same setter as the code does, so the ID rules apply and the property
  // cannot slip past them.
  ExpectRaises<EInvalidInsert>([&] { SetPropValue(R.get(), u"ID", Text(u"plain")); },
                               u"Custom ID must start with \"_\" character");
  // The history command writes a stored value back with the rules suspended.
  IgnoreIDRules = true;
  SetPropValue(R.get(), u"ID", Text(u"plain"));
  IgnoreIDRules = false;
  EXPECT_EQ(R->ID(), u"plain");
  EXPECT_EQ(GetPropValue(R.get(), u"Enabled"), Variant(true));
}

// ---------------------------------------------------------------------------------------------
// Layout.

TEST_F(ControlTree, RealignPlacesEveryLevelInsideItsParent) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* A1 = Child(A, u"a1");
  A->PlaceInfo()->Margins()->SetRect(TRect(10, 20, 0, 0));
  A->PlaceInfo()->Size()->SetSize(TSize(50, 40));
  A1->PlaceInfo()->Margins()->SetRect(TRect(1, 2, 0, 0));
  A1->PlaceInfo()->Size()->SetSize(TSize(5, 4));
  R->SetBounds(TRect(100, 100, 300, 300));
  R->Realign();
  // The parent's origin is added to the margins, 100 + 10 = 110 and 100 + 20 = 120, and the size
  // of 50 x 40 gives the far corner (160,160). The child starts from there: 110 + 1 = 111 and 120
  // + 2 = 122.
  EXPECT_EQ(A->Bounds(), TRect(110, 120, 160, 160));
  // Bounds are in the view's coordinates, not the parent's.
  EXPECT_EQ(A1->Bounds(), TRect(111, 122, 116, 126));
}

TEST_F(ControlTree, APlacementChangeLaysOutTheSiblingsAgain) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* B = Child(R.get(), u"b");
  // Index 0 is the left margin. As an expression it ties b to the right edge of a, so b has to be
  // placed again whenever a changes.
  B->PlaceInfo()->Margins()->SetValue(0, Text(u"a.right"));
  R->SetBounds(TRect(0, 0, 200, 100));
  SetEKODesigner(&Designer);
  Events.clear();
  // The new width of 30 moves the right edge of a to 30. That b follows without being touched
  // shows that the parent laid out all of its children between the two reports.
  A->PlaceInfo()->Size()->SetValue(0, Variant(30));
  EXPECT_EQ(Events,
            (std::vector<std::string>{"changed a 0", "align root", "align a", "align b", "changed a 2"}));
  EXPECT_EQ(B->Bounds().Left, 30);
}

TEST_F(ControlTree, AutoHideConditionsHideAndAFailingOneLeavesTheControlShown) {
  auto R = Root();
  TEKOBaseControl* Small = Child(R.get(), u"small");
  TEKOBaseControl* Failing = Child(R.get(), u"failing");
  TEKOBaseControl* After = Child(R.get(), u"after");
  // The condition hides while it holds: a width of 300 hides the control, and 400 further down
  // shows it again.
  Small->PlaceInfo()->SetAutoHideCondition(Text(u"parent.width <= 320"));
  Failing->PlaceInfo()->SetAutoHideCondition(Text(u"parent.width + \"a\""));
  After->PlaceInfo()->Margins()->SetRect(TRect(7, 0, 0, 0));
  // Hidden beforehand, so the check below proves that a failing condition clears the state and
  // does not just leave it alone.
  Failing->SetAutoHidden(true);
  R->SetBounds(TRect(0, 0, 300, 100));
  // Evaluated directly, the condition raises; the layout run by SetBounds kept the same error to
  // itself.
  EXPECT_ANY_THROW(Failing->PlaceInfo()->EvaluateAutoHide());
  EXPECT_TRUE(Small->AutoHidden());
  EXPECT_FALSE(Failing->AutoHidden());
  EXPECT_TRUE(Failing->IsVisible());
  // The layout went on past the failing condition.
  EXPECT_EQ(After->Bounds().Left, 7);
  R->SetBounds(TRect(0, 0, 400, 100));
  EXPECT_FALSE(Small->AutoHidden());
  // Conditions that are no expression never hide.
  for (const Variant& Plain : {Text(u""), Variant(1), Text(u"5+5")}) {
    After->PlaceInfo()->SetAutoHideCondition(Plain);
    R->AlignChildren();
    EXPECT_FALSE(After->AutoHidden());
  }
}

// ---------------------------------------------------------------------------------------------
// Whole views through the filer.

constexpr const char* SBox = "com.orvo.skinengine.controls.TestBox";

// Brings the registered test classes and the event list together with the skin, filer and view
// files, so views of test boxes can be loaded and saved.
class ViewFiles : public ControlTree, protected TViewFiles {
 protected:
};

TEST_F(ViewFiles, ViewsSurviveASaveAndReload) {
  const std::string Views[] = {
      Element("TestBox", " name=\"_root\""),
      Element("TestBox", " name=\"_root\" description=\"the root\" enabled=\"0\" binder=\"play\"",
              Element("TestBox", " name=\"a\" bHighlight=\"hl\" bVisibility=\"vis\"") +
                  Element("TestPicky", " name=\"_p\"", Element("TestPicky", " name=\"_q\""))),
      Element("TestBox", " name=\"_r\"",
              Element("TestBox", "", Element("TestBox", "", Element("TestBox", " description=\"deep\""))) +
                  Element("TestBox", " enabled=\"1\"")),
  };
  for (const std::string& View : Views) {
    SCOPED_TRACE(View);
    // The helper leaves its saved copy under the view name "y", which is read back below for the
    // comparison.
    ExpectSavedAgainAlike(View);
    // What the base attributes read comes back as it was.
    TOXCXMLDocument Source;
    TStringStream Text(UTF8ToString(View));
    // Kept in a variable because the node taken from it belongs to the document and is used until
    // the end of the loop's turn.
    Source.LoadFromStream(&Text);
    auto SavedDocument = Document(u"y");
    const TOXCXMLNode* Saved = SavedDocument->GetSubNode(0);
    const TOXCXMLNode* Read = Source.GetSubNode(0);
    for (const char16_t* Name : {u"name", u"description", u"binder"})
      EXPECT_EQ(Saved->Attributes()->GetValue(Name), Read->Attributes()->GetValue(Name));
    // Only the number of direct children is compared here, next to the attributes of the root.
    EXPECT_EQ(Saved->Count(), Read->Count());
  }
}

// A control reading its element reports the placement values it sets, but no tree is laid out
// before the caller sets the root's bounds and realigns it.
TEST_F(ViewFiles, LoadingReportsPlacementButLaysNothingOut) {
  PutView(
      u"x",
      Element("TestBox", " name=\"_r\"",
              Element("TestBox", " name=\"_a\" placement_anchors=\"1 1 0 0\" placement_size=\"40 30\"",
                      Element("TestBox",
                              " name=\"_a1\" placement_anchors=\"1 1 0 0\" placement_margins=\"2 3 0 0\"")) +
                  Element("TestBox",
                          " name=\"_b\" placement_anchors=\"1 1 0 0\""
                          " placement_margin_left=\"obj('_a').right + 5\"")));
  // The designer has to be in place before the load, as the reports looked for are made while the
  // elements are read.
  SetEKODesigner(&Designer);
  auto Root = Load(u"x");
  EXPECT_EQ(std::count_if(Events.begin(), Events.end(),
                          [](const std::string& E) { return E.starts_with("align"); }),
            0);
  for (const char* Report : {"changed _a 0", "changed _a 2", "changed _b 2"})
    EXPECT_NE(std::find(Events.begin(), Events.end(), Report), Events.end()) << Report;
  SetEKODesigner(nullptr);
  // Before the first layout the bounds are still empty, which also shows that none ran while no
  // designer was listening.
  for (Integer I = 0; I < Root->ControlCount(); ++I)
    EXPECT_EQ(Root->Controls(I)->Bounds(), TRect());
  Root->SetBounds(TRect(0, 0, 200, 100));
  Root->Realign();
  // The size 40 x 30 puts the right edge of _a at 40, and _b starts at 40 + 5 = 45. The inner
  // control has margins but no size, so it comes out as an empty rectangle at (2,3).
  EXPECT_EQ(Root->Controls(0)->Bounds(), TRect(0, 0, 40, 30));
  EXPECT_EQ(Root->Controls(0)->Controls(0)->Bounds(), TRect(2, 3, 2, 3));
  EXPECT_EQ(Root->Controls(1)->Bounds().Left, 45);
}

TEST_F(ViewFiles, EveryChildIsWrittenUnderTheNameOfItsOwnClass) {
  auto R = Root(u"_r");
  // The classes alternate and repeat, so a name carried over from the sibling before would show up
  // at the third, fourth or fifth element.
  const TClass Classes[] = {TEKOTestBox::StaticClass(), TEKOTestBox::StaticClass(),
                            TEKOTestPicky::StaticClass(), TEKOTestBox::StaticClass(),
                            TEKOTestPicky::StaticClass()};
  for (TClass Class : Classes)
    Child(R.get(), u"", Class);
  TEKOBaseControl::SaveView(&Filer, u"y", R.get());
  auto Saved = Document(u"y");
  const TOXCXMLNode* Element = Saved->GetSubNode(0);
  // Ends the test on a wrong count, since the loop uses the same index for the elements and for
  // the array.
  ASSERT_EQ(Element->Count(), Integer(std::size(Classes)));
  for (Integer I = 0; I < Element->Count(); ++I)
    EXPECT_EQ(Element->GetSubNode(I)->NodeName(), TEKOBaseControl::GetElementName(Classes[I])) << I;
}

TEST_F(ViewFiles, TheBaseAttributesAndTheirDefaults) {
  // Attribute names are read without regard to case. For enabled, TRUE and -2 both mean on, while
  // false and 0 mean off.
  PutView(u"main", Element("TestBox", " enabled=\"TRUE\"",
                           Element("TestBox", " NAME=\"_a\" Enabled=\"false\" BINDER=\"b\"") +
                               Element("TestBox", " name=\"_b\" enabled=\"-2\"") +
                               Element("TestBox", " name=\"_c\" enabled=\"0\"")));
  auto Root = Load(u"main");
  // A root without a name takes the view's.
  EXPECT_EQ(Root->ID(), u"main");
  EXPECT_TRUE(Root->Enabled());
  EXPECT_EQ(IDs(Root.get()), (std::vector<std::string>{"_a", "_b", "_c"}));
  EXPECT_FALSE(Root->Controls(0)->Enabled());
  EXPECT_EQ(Root->Controls(0)->Bindings()->Binder(), u"b");
  EXPECT_TRUE(Root->Controls(1)->Enabled());
  EXPECT_FALSE(Root->Controls(2)->Enabled());
  // Children get the skin the view was loaded with, not just the root.
  EXPECT_EQ(Root->Controls(0)->Skin(), &Skin);
}

TEST_F(ViewFiles, TheFilersPartsChooseTheAttributeGroups) {
  PutView(u"x", Element("TestBox", " name=\"_r\" description=\"d\" binder=\"b\""));
  // Without the name part the stored name is passed over, and the root falls back to the name of
  // the view. The other attributes are read as usual.
  Filer.SetParts(EKOAllSkinFilerParts - TEKOSkinFilerParts{sfpName});
  auto Root = Load(u"x");
  EXPECT_EQ(Root->ID(), u"x");
  EXPECT_EQ(Root->Description(), u"d");
  Filer.SetParts(TEKOSkinFilerParts{sfpName});
  auto Named = Load(u"x");
  EXPECT_EQ(Named->ID(), u"_r");
  EXPECT_EQ(Named->Description(), u"");
  EXPECT_EQ(Named->Bindings()->Binder(), u"");
  // Saving honours the parts as well: of the loaded control only description and enabled are
  // written, while its name and its binder belong to other parts and stay out.
  Filer.SetParts(TEKOSkinFilerParts{sfpOther});
  Root->SetEnabled(false);
  TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
  auto SavedDocument = Document(u"y");
  const TOXCXMLNode* Saved = SavedDocument->GetSubNode(0);
  EXPECT_EQ(Saved->Attributes()->Count(), 2);
  EXPECT_EQ(Saved->Attributes()->GetValue(u"description"), u"d");
  EXPECT_EQ(Saved->Attributes()->GetValue(u"enabled"), u"0");
}

TEST_F(ViewFiles, ElementNamesAreNormalisedOnSave) {
  // The prefixes and the case are foreign on purpose. Loading accepts them, and saving builds both
  // names anew from the classes.
  PutView(u"x", "<any.thing.TESTBOX><x.y.testpicky/></any.thing.TESTBOX>");
  auto Root = Load(u"x");
  EXPECT_EQ(Root->Controls(0)->ClassType(), TEKOTestPicky::StaticClass());
  TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
  auto Saved = Document(u"y");
  EXPECT_EQ(Saved->GetSubNode(0)->NodeName(), UTF8ToString(SBox));
  EXPECT_EQ(Saved->GetSubNode(0)->GetSubNode(0)->NodeName(), u"com.orvo.skinengine.controls.TestPicky");
}

TEST_F(ViewFiles, AFailedLoadReturnsNothingAndLeavesNothing) {
  struct TCase {
    std::string View;
    const char16_t* Message;
  };
  // The errors strike at different depths: an unknown class two levels down, a child refused after
  // a sibling was already in, a root that is no control, and a view that shows itself through its
  // pager.
  const TCase Cases[] = {
      {Element("TestBox", "", Element("TestBox", "", Element("Missing", ""))),
       u"Class \"com.orvo.skinengine.controls.Missing\" was not found"},
      {Element("TestBox", "", Element("TestBox", "") + Element("TestPicky", "", Element("TestBox", ""))),
       u"Only pickies here"},
      {"<a.Color/>", u"Class \"a.Color\" is not valid class"},
      {Element("TestBox", " name=\"_r\"", Element("TestPager", " page=\"x\"")),
       u"The view \"x\" refers to itself"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.View);
    PutView(u"x", Case.View);
    const skin_test::TContent Before = skin_test::ContentOf(*Skin.Files());
    EXPECT_EQ(MessageOf<Exception>([&] { Load(u"x"); }), Case.Message);
    // A failed load may not leave anything in the skin's files, so their content is compared
    // before and after.
    EXPECT_EQ(skin_test::ContentOf(*Skin.Files()), Before);
  }
  // A root its parent refuses is freed on the way out, and the parent keeps what it had.
  auto Picky = TEKOBaseControl::CreateOfClass(TEKOTestPicky::StaticClass(), &Skin, nullptr);
  PutView(u"x", Element("TestBox", "", Element("TestBox", "")));
  TEKOViewTarget Target = Filer.Target();
  // The view itself loads without trouble; it is the parent that turns its finished root away. The
  // root then has no owner but the loader, which has to free it.
  ExpectRaises<EInvalidInsert>([&] { TEKOBaseControl::LoadView(&Filer, u"x", nullptr, Picky.get(), Target); },
                               u"Only pickies here");
  EXPECT_EQ(Picky->ControlCount(), 0);
  ExpectRaises<Exception>([&] { Load(u"none"); }, u"The views\\none.xml was not found");
  PutView(u"x", Element("TestBox", ""));
  ExpectRaises<EInvalidArgument>([&] { TEKOBaseControl::SaveView(&Filer, u"", Load(u"x").get()); },
                                 u"ViewName is not specified");
}

TEST_F(ViewFiles, PagesLoadFromTheirOwnViewsUnderTheirPager) {
  PutView(u"main", Element("TestBox", "", Element("TestPager", " name=\"_pager\" page=\"page\"")));
  PutView(u"page", Element("TestBox", "", Element("TestPager", " name=\"_inner\" page=\"leaf\"")));
  PutView(u"leaf", Element("TestBox", " name=\"_leaf\""));
  auto Root = Load(u"main");
  // The page's root has no name of its own and takes the view's, so it can be found as "page"
  // below the pager.
  TEKOBaseControl* Page = Root->FindControl(u"page");
  ASSERT_NE(Page, nullptr);
  EXPECT_EQ(Page->Parent()->ID(), u"_pager");
  // The views are counted through: the root of main is 1, its pager 2, the root of page 3, the
  // inner pager 4 and the leaf 5.
  EXPECT_EQ(Root->FindControl(u"_leaf")->Level(), 5);
  TOXCStringList Linked;
  Root->GetLinkedViews(&Linked);
  EXPECT_EQ(Linked.Count(), 2);
  EXPECT_EQ(Linked.GetString(0), u"page");
  EXPECT_EQ(Linked.GetString(1), u"leaf");
  // A view that names a view further out refers to itself, however far round the ring is.
  PutView(u"leaf", Element("TestPager", " name=\"_leaf\" page=\"PAGE\""));
  // The reference goes back over two views to page and in another spelling, so the guard has to
  // know all the views being loaded, not just the last one.
  ExpectRaises<EInvalidArgument>([&] { Load(u"main"); }, u"The view \"PAGE\" refers to itself");
}

// Builds the elements in two plain loops, all opening tags first and then all closing ones, so the
// helper can go as deep as asked without recursion. Leaf ends up in the innermost element.
std::string Nested(Integer Levels, const char* Leaf = "") {
  std::string Text;
  for (Integer I = 0; I < Levels; ++I)
    Text += std::string("<") + SBox + ">";
  Text += Leaf;
  for (Integer I = 0; I < Levels; ++I)
    Text += std::string("</") + SBox + ">";
  return Text;
}

TEST_F(ViewFiles, DepthCountsAcrossViewsAndStopsTheLoad) {
  PutView(u"x", Nested(EKOMaxViewDepth));
  EXPECT_EQ(Load(u"x")->Height(), EKOMaxViewDepth);
  PutView(u"x", Nested(EKOMaxViewDepth + 1));
  ExpectRaises<EInvalidArgument>([&] { Load(u"x"); }, u"The view \"x\" is nested too deeply");
  // The page's view hangs four levels down: 253 of its own levels fit, 254 do not.
  PutView(u"main", Element("TestBox", "", Element("TestBox", "", Element("TestPager", " page=\"page\""))));
  // Three levels of main stand above the page's root: 3 + 253 = 256 just fits, and 3 + 254 = 257
  // does not. Depth is therefore counted over the joined views, and the error names the view in
  // which the limit was passed.
  PutView(u"page", Nested(EKOMaxViewDepth - 3));
  EXPECT_EQ(Load(u"main")->Height(), EKOMaxViewDepth);
  PutView(u"page", Nested(EKOMaxViewDepth - 2));
  ExpectRaises<EInvalidArgument>([&] { Load(u"main"); }, u"The view \"page\" is nested too deeply");
}

TEST_F(ViewFiles, AViewNestedAHundredThousandLevelsRaisesTheDepthError) {
  // The guard has to raise at the first level past the limit. A loader that first went down all
  // hundred thousand levels could run out of stack before it had anything to report.
  PutView(u"deep", Nested(100000));
  ExpectRaises<EInvalidArgument>([&] { Load(u"deep"); }, u"The view \"deep\" is nested too deeply");
}

}  // namespace
