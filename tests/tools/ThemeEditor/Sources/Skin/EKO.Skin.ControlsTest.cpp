// The control tree core: the tree operations, the ID rules, the change reports a designer hears,
// hit tests, painting, the class registry and the depth guard, over a small control class of the
// tests' own that records what the tree asks of it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.MUI.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.Classes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

std::vector<std::string>* GEvents = nullptr;

void Note(const std::string& Event) {
  if (GEvents) GEvents->push_back(Event);
}

std::string Utf8(const UnicodeString& S) {
  return StringToUTF8(S);
}

}  // namespace

// A control of the tests: paints its ID as a log entry and writes down layout and tree reactions.
class TEKOTestBox : public TEKOBaseControl {
  OXC_CLASS(TEKOTestBox, TEKOBaseControl)
 public:
  void DrawContent(TOXC2DRender* Render) override {
    Render->FillRectangle(static_cast<Single>(Bounds().Left), static_cast<Single>(Bounds().Top),
                          static_cast<Single>(Bounds().Right), static_cast<Single>(Bounds().Bottom),
                          0xFF000000u);
    Note("draw " + Utf8(ID()));
  }
  void AlignChildren() override {
    Note("align " + Utf8(ID()));
    TEKOBaseControl::AlignChildren();
  }
  void ChildrenChanged() override { Note("children " + Utf8(ID()) + " " + std::to_string(ControlCount())); }
};

// Takes no TEKOTestBox as a child.
class TEKOTestPicky : public TEKOTestBox {
  OXC_CLASS(TEKOTestPicky, TEKOTestBox)
 public:
  void InsertCheck(TEKOBaseControl* AControl) override {
    if (AControl->ClassType() == TEKOTestBox::StaticClass()) throw EInvalidInsert(u"Only pickies here");
  }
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
  Boolean IsEmpty() const override { return true; }
  TSize GetDefaultSize() const override { return TSize(0, 0); }
  void Draw(TOXC2DRender*, const TRect&) override {}
  void LoadFromXML(const TOXCXMLNode*, const UnicodeString&) override {}
  void SaveToXML(TOXCXMLNode*, const UnicodeString&, Boolean) const override {}
  Boolean Equals(const TEKODrawable*) const override { return false; }
};

namespace {

class TRecordingDesigner : public IEKODesigner {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void Changed(TEKOBaseControl* Control, TEKOChangeKind Kind) override {
    Note("changed " + Utf8(Control->ID()) + " " + std::to_string(Kind));
  }
  Boolean IsCurrent(TEKOBaseControl*) override { return false; }
};

class TRecordingController : public TEKOActivityController {
 public:
  void Rebind(const UnicodeString& NewText, const UnicodeString& OldText, Byte Kind,
              TEKOBaseControl* Control) override {
    Note("rebind " + Utf8(NewText) + " " + Utf8(OldText) + " " + std::to_string(Kind) + " " +
         Utf8(Control->Bindings()->LinkVisibility()));
  }
  void RenameBindings(const UnicodeString& OldID, const UnicodeString& NewID) override {
    Note("rename " + Utf8(OldID) + " " + Utf8(NewID));
  }
  void ApplyBinder(const UnicodeString& Binder, TEKOBaseControl* Control) override {
    Note("apply " + Utf8(Binder) + " " + Utf8(Control->ID()));
  }
};

class ControlTree : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClasses({TEKOTestBox::StaticClass(), TEKOTestPicky::StaticClass()});
    GEvents = &Events;
  }
  void TearDown() override {
    GEvents = nullptr;
    SetEKODesigner(nullptr);
    IgnoreIDRules = false;
    UnRegisterClass(TEKOTestPicky::StaticClass());
    UnRegisterClass(TEKOTestBox::StaticClass());
  }

  TOwned<TEKOBaseControl> Root(const UnicodeString& ID = u"root",
                               TEKOActivityController* Controller = nullptr) {
    auto R = TEKOBaseControl::CreateOfClass(TEKOTestBox::StaticClass(), nullptr, Controller);
    IgnoreIDRules = true;
    R->SetID(ID);
    IgnoreIDRules = false;
    return R;
  }
  static TEKOBaseControl* Child(TEKOBaseControl* Parent, const UnicodeString& ID, TClass Class = nullptr) {
    return TEKOBaseControl::CreateChild(Class ? Class : TEKOTestBox::StaticClass(), Parent, ID);
  }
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
  SetEKODesigner(&Designer);
  Events.clear();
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
  EXPECT_EQ(Events, (std::vector<std::string>{"children root 1", "children b 1", "changed a 1"}));
}

TEST_F(ControlTree, ARefusedInsertionLeavesTheControlWhereItWas) {
  auto R = Root();
  TEKOBaseControl* Picky = Child(R.get(), u"p", TEKOTestPicky::StaticClass());
  TEKOBaseControl* A = Child(R.get(), u"a");
  ExpectRaises<EInvalidInsert>([&] { (void)A->SetParent(Picky); }, u"Only pickies here");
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
  R->SetZOrder(2);
  SetEKODesigner(&Designer);
  Events.clear();
  for (Integer Ignored : {5, -1, 0})
    A->SetZOrder(Ignored);
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"a", "b", "c"}));
  A->SetZOrder(2);
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(A->ZOrder(), 2);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 1"}));
  R->Controls(2)->SetZOrder(0);
  EXPECT_EQ(IDs(R.get()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ControlTree, FindControlSearchesDescendantsDepthFirstIgnoringCase) {
  auto R = Root(u"_Twin");
  TEKOBaseControl* A = Child(R.get(), u"a");
  TEKOBaseControl* Deep = Child(A, u"_twin");
  TEKOBaseControl* Later = Child(R.get(), u"_TWIN");
  Child(R.get(), u"_twins");
  // The root is not among its own descendants; a child's subtree comes before its next sibling.
  EXPECT_EQ(R->FindControl(u"_TWIN"), Deep);
  EXPECT_EQ(A->FindControl(u"_twin"), Deep);
  EXPECT_EQ(Later->FindControl(u"_twin"), nullptr);
  EXPECT_EQ(R->FindControl(u"_twi"), nullptr);
  EXPECT_EQ(TEKOBaseControl::FindInView(Deep, u"_Twins"), R->Controls(2));
  EXPECT_EQ(TEKOBaseControl::FindInView(Later, u"A"), A);
  EXPECT_EQ(TEKOBaseControl::FindInView(nullptr, u"a"), nullptr);
  TEKOColor NoControl(nullptr);
  EXPECT_EQ(TEKOBaseControl::FindInView(&NoControl, u"a"), nullptr);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, IDRules) {
  struct TCase {
    const char16_t* From;
    const char16_t* To;
    bool Ignore;
    const char16_t* Error;  // nullptr: accepted
  };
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
      EXPECT_EQ(R->ID(), Case.From);
    } else {
      R->SetID(Case.To);
      EXPECT_EQ(R->ID(), Case.To);
    }
    IgnoreIDRules = false;
  }
}

TEST_F(ControlTree, BuiltInIDs) {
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
  EXPECT_EQ(A->Controller(), &Controller);
  SetEKODesigner(&Designer);
  Events.clear();
  A->SetID(u"_b");
  A->SetID(u"");
  A->SetID(u"_c");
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
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 3", "changed a 0", "changed a 4", "changed a 4"}));
  EXPECT_FALSE(A->IsVisible());
  A->SetVisible(true);
  EXPECT_FALSE(A->IsVisible());
  A->SetAutoHidden(false);
  EXPECT_TRUE(A->IsVisible());
}

TEST_F(ControlTree, APlacementReportLaysOutTheSiblingsBetweenItsTwoReports) {
  auto R = Root();
  TEKOBaseControl* A = Child(R.get(), u"a");
  SetEKODesigner(&Designer);
  Events.clear();
  A->Changed(ckPlacement);
  R->Changed(ckPlacement);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed a 0", "align root", "changed a 2", "changed root 0",
                                              "changed root 2"}));
  // Without a designer the layout still happens.
  SetEKODesigner(nullptr);
  Events.clear();
  A->Changed(ckPlacement);
  EXPECT_EQ(Events, (std::vector<std::string>{"align root"}));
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
  EXPECT_EQ(Events, (std::vector<std::string>{"rebind play  0 ", "rebind hl  1 ", "rebind vis  2 ",
                                              "changed _a 4", "rebind  vis 2 vis", "changed _a 4"}));
  EXPECT_TRUE(A->Visible());
  EXPECT_EQ(Utf8(B->ToString()), "play");
  B->SetBinder(u"");
  EXPECT_EQ(Utf8(B->ToString()), "TEKOBindings");
  Events.clear();
  A->ApplyBinder();
  B->SetBinder(u"seek");
  A->ApplyBinder();
  EXPECT_EQ(Events, (std::vector<std::string>{"rebind seek  0 ", "apply seek _a"}));
}

TEST_F(ControlTree, NotifyInteractReachesTheHook) {
  struct THook : IEKOInteractEvent {
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void Interact(TEKOBaseControl* Control) override { Note("interact " + Utf8(Control->ID())); }
  } Hook;
  auto R = Root();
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
  Hidden->SetVisible(false);
  struct TCase {
    TPoint P;
    TEKOBaseControl* Expected;
  };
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
  Hidden->SetAutoHidden(true);
  EXPECT_EQ(R->HitTest(TPoint(40, 40)), Over);
  Hidden->SetAutoHidden(false);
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
  Out->SetBounds(TRect(0, 0, 0, 0));
  TRecordingRender Render;
  Events.clear();
  R->Draw(&Render);
  EXPECT_EQ(Events, (std::vector<std::string>{"draw root", "draw a", "draw a1"}));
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
  Child(R.get(), u"a")->SetBounds(TRect(1, 1, 5, 5));
  R->SetBounds(TRect(0, 0, 10, 10));
  TRecordingRender Render;
  Render.OnCall = [](const TRecordedCall& Call) {
    if (Call.Text.starts_with("FillRectangle 1 1")) throw EInvalidGraphicOperation(u"failing library");
  };
  EXPECT_THROW(R->Draw(&Render), EInvalidGraphicOperation);
  EXPECT_EQ(Render.ClipDepth(), 0);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ControlTree, ElementNamesFindTheirClassWhateverThePrefixAndCase) {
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

TEST_F(ControlTree, RegistryErrorsNameTheElementOrClass) {
  ExpectRaises<EInvalidArgument>(
      [&] { (void)TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.Nothing"); },
      u"Class \"com.orvo.skinengine.controls.Nothing\" was not found");
  ExpectRaises<EInvalidArgument>([&] { (void)TEKOBaseControl::FindControlClass(u"TestBox."); },
                                 u"Class \"TestBox.\" was not found");
  // The drawables share the registry but are no controls.
  ExpectRaises<EInvalidArgument>([&] { (void)TEKOBaseControl::FindControlClass(u"x.Color"); },
                                 u"Class \"x.Color\" is not valid class");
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
  const TCase Cases[] = {{1.5f, 10, 15}, {2.5f, 1, 2}, {1.5f, 1, 2},
                         {0.5f, 5, 2},   {0.5f, 7, 4}, {3.0f, -3, -9}};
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
  EXPECT_NE(dynamic_cast<TEKOTexture*>(R->LoadDrawable(Node, u"skin").get()), nullptr);
  EXPECT_NE(dynamic_cast<TEKOColor*>(R->LoadDrawable(Node, u"bg").get()), nullptr);
  EXPECT_NE(dynamic_cast<TEKOColor*>(R->LoadDrawable(Node, u"none", u"bg_color").get()), nullptr);
  EXPECT_EQ(R->LoadDrawable(Node, u"other").get(), nullptr);

  TOXCXMLDocument Out;
  TOXCXMLNode* Saved = Out.Add(u"e");
  TEKOBaseControl::SaveDrawable(Saved, u"a", true, R->LoadDrawable(Node, u"bg").get());
  TEKOBaseControl::SaveDrawable(Saved, u"b", true, nullptr);
  TEKOColor Empty(nullptr);
  TEKOBaseControl::SaveDrawable(Saved, u"c", true, &Empty);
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
  for (Integer Level = 2; Level <= EKOMaxViewDepth; ++Level)
    Last = Child(Last, u"");
  EXPECT_EQ(Last->Level(), EKOMaxViewDepth);
  EXPECT_EQ(R->Height(), EKOMaxViewDepth);
  ExpectRaises<EInvalidInsert>([&] { (void)Child(Last, u""); }, u"The view \"_deep\" is nested too deeply");
  // A subtree of two levels fits below level 254 and not below level 255.
  auto Pair = Root(u"_pair");
  Child(Pair.get(), u"");
  TEKOBaseControl* At255 = Last->Parent();
  ExpectRaises<EInvalidInsert>([&] { (void)Pair->SetParent(At255); },
                               u"The view \"_deep\" is nested too deeply");
  EXPECT_EQ(Pair->Parent(), nullptr);
  Pair->SetParent(At255->Parent());
  EXPECT_EQ(Pair.release()->Level(), EKOMaxViewDepth - 1);
}

TEST_F(ControlTree, GuardTextsComeFromTheCommonSection) {
  EXPECT_EQ(Utf8(EKOViewRefersToItselfText()), "The view \"%s\" refers to itself");
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "The view \"%s\" is nested too deeply");
  auto Stream = MakeOwned<TStringStream>(
      u"[Common]\nViewRefersToItself=Die Ansicht \"%s\" verweist auf sich\nViewNestedTooDeeply=Zu tief: "
      u"%s\n");
  oxLocalization()->LoadFromStream(Stream.get());
  EXPECT_EQ(Utf8(EKOViewRefersToItselfText()), "Die Ansicht \"%s\" verweist auf sich");
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "Zu tief: %s");
  auto Empty = MakeOwned<TStringStream>(u"");
  oxLocalization()->LoadFromStream(Empty.get());
  EXPECT_EQ(Utf8(EKOViewNestedTooDeeplyText()), "The view \"%s\" is nested too deeply");
}

}  // namespace
