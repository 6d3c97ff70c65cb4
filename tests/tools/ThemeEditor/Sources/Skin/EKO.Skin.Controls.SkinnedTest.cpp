// The skinned control bases and the containers: which state drawable is painted, the owned
// drawable setter's reports, the paginated container's pages, clamping and moving background,
// their attributes and whole views holding them, against a recording designer, controller and
// render.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::ColorOf;
using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::MakeControl;
using skincontrols_test::Note;
using skincontrols_test::THook;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

}  // namespace

// A drawable of a chosen natural size that writes down the rectangle it is drawn into.
class TEKOProbeDrawable : public TEKODrawable {
  OXC_CLASS(TEKOProbeDrawable, TEKODrawable)
 public:
  explicit TEKOProbeDrawable(TSize ASize = TSize(0, 0)) : FSize(ASize) {}
  // The size is the only state, so a clone logs the same rectangles as its source but isn't equal
  // to it under the identity test in Equals.
  TOwned<TEKODrawable> Clone() const override { return MakeOwned<TEKOProbeDrawable>(FSize); }
  // Not empty even when a side of the natural size is 0, so a case such as 0 x 50 can still reach
  // Draw.
  Boolean IsEmpty() const override { return false; }
  TSize GetDefaultSize() const override { return FSize; }
  // Ignores the render and writes to the event list, so tests with a probe look at Events and not
  // at the render's log.
  void Draw(TOXC2DRender*, const TRect& R) override { Note("probe " + RecordingText::Rect(R)); }
  void LoadFromXML(const TOXCXMLNode*, const UnicodeString&) override {}
  void SaveToXML(TOXCXMLNode*, const UnicodeString&, Boolean) const override {}
  Boolean Equals(const TEKODrawable* Other) const override { return Other == this; }

 private:
  TSize FSize;
};

namespace {

// Hears the pager registrations; the other calls are the binding's own.
class TPagerController : public TEKOActivityController {
 public:
  // Logs the ID of the control passed as root, then the pager's ID, and adds a word for a handler
  // or captions if given. The inherited method isn't called, so nothing is actually bound.
  void AttachPager(TEKOBaseControl* Root, const UnicodeString& ID, TNotifyEvent OnChange,
                   TOXCStringList* Captions) override {
    Note("pager " + Utf8(Root->ID()) + " " + Utf8(ID) + (OnChange ? " handler" : "") +
         (Captions ? " captions" : ""));
  }
};

// Builds controls directly or from view files and collects what they report in Events. Make
// returns an owned root, while Child returns a plain pointer to a control that its parent owns.
class SkinnedControls : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    // The bases are no element of the player's views; the tests name them as if they were.
    RegisterClasses({TEKOSkinnedControl::StaticClass(), TEKOSkinnedSimpleControl::StaticClass()});
    GEvents = &Events;
  }
  // Undoes SetUp and also clears the designer, which single tests install. Both globals point at
  // fixture members, and the two classes must not stay registered for tests that follow.
  void TearDown() override {
    GEvents = nullptr;
    SetEKODesigner(nullptr);
    UnRegisterClass(TEKOSkinnedSimpleControl::StaticClass());
    UnRegisterClass(TEKOSkinnedControl::StaticClass());
  }

  // The control is made with the fixture's skin and has no parent, so the caller owns it. Without
  // a controller it stands alone.
  template <class T>
  TOwned<T> Make(const UnicodeString& ID, TEKOActivityController* Controller = nullptr) {
    return MakeControl<T>(&Skin, ID, Controller);
  }
  // The parent owns the new control; the pointer is valid until the child is freed or the parent
  // ends.
  template <class T>
  static T* Child(TEKOBaseControl* Parent, const UnicodeString& ID) {
    return static_cast<T*>(TEKOBaseControl::CreateChild(T::StaticClass(), Parent, ID));
  }
  // A paginated container with Count pages, each filled with its own colour.
  TOwned<TEKOSkinnedPaginatedContainer> Pages(Integer Count, const TRect& Bounds) {
    auto Pager = Make<TEKOSkinnedPaginatedContainer>(u"pager");
    for (Integer I = 0; I < Count; ++I)
      Child<TEKOSkinnedContainer>(Pager.get(), u"p" + IntToStr(I))
          ->SetSkin(ColorOf(static_cast<Integer>(0xFF000000u + I)).release());
    Pager->SetBounds(Bounds);
    return Pager;
  }


  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedControls, TheStateIndexChoosesTheDrawablePainted) {
  auto Control = Make<TEKOSkinnedControl>(u"c");
  // Three drawables, FF000010 to FF000012, make 2 the highest state index.
  for (Integer I = 0; I < 3; ++I)
    Control->Skins()->Add(ColorOf(static_cast<Integer>(0xFF000010u + I)));
  Control->SetBounds(TRect(0, 0, 10, 10));
  EXPECT_EQ(Control->GetMaxStateIndex(), 2);
  struct TCase {
    Integer Set;
    Integer Stored;
    std::vector<std::string> Drawn;
  };
  // An index above the last drawable is kept as it is and paints nothing: 5 stays 5 with only
  // three drawables. Below, -1 is the floor, so -2 is stored as -1.
  const TCase Cases[] = {
      {0, 0, {"FillRectangle 0 0 10 10 FF000010"}},
      {2, 2, {"FillRectangle 0 0 10 10 FF000012"}},
      {5, 5, {}},
      {-2, -1, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Set);
    Control->SetStateIndex(Case.Set);
    EXPECT_EQ(Control->StateIndex(), Case.Stored);
    TRecordingRender Render;
    Control->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
  }
  // The highest index is the count less one, so an empty list gives -1, the same value that stands
  // for no state.
  Control->Skins()->Clear();
  EXPECT_EQ(Control->GetMaxStateIndex(), -1);
}

TEST_F(SkinnedControls, ANewStateIndexReachesTheHookAndTheDesigner) {
  auto Control = Make<TEKOSkinnedControl>(u"c");
  THook Hook;
  Control->SetInteractEvent(&Hook);
  SetEKODesigner(&Designer);
  Control->SetStateIndex(3);
  Control->SetStateIndex(3);
  Control->SetStateIndex(-1);
  // Below -1 is -1 again: no change.
  Control->SetStateIndex(-7);
  // Four calls give two pairs: 3 and -1 are changes, the repeated 3 and the -7 aren't. The hook
  // hears of each change before the designer does.
  EXPECT_EQ(Events, (std::vector<std::string>{"interact c", "changed c 0", "interact c", "changed c 0"}));
}

TEST_F(SkinnedControls, TheMouseActionCallsOnClickOnRelease) {
  auto Control = Make<TEKOSkinnedControl>(u"c");
  // The design desktop reaches the two calls through the interface alone.
  IEKOMouseAction* Action = Supports<IEKOMouseAction>(static_cast<TObject*>(Control.get()));
  ASSERT_NE(Action, nullptr);
  // A press and release without a handler must pass quietly.
  Action->MouseDown(1, 2);
  Action->MouseUp();
  EXPECT_TRUE(Events.empty());
  Control->SetOnClick(
      [](TObject* Sender) { Note("click " + Utf8(static_cast<TEKOBaseControl*>(Sender)->ID())); });
  Action->MouseDown(1, 2);
  EXPECT_TRUE(Events.empty());
  Action->MouseUp();
  EXPECT_EQ(Events, (std::vector<std::string>{"click c"}));
  // Plain containers don't offer the interface, so a caller has to expect nullptr from the query.
  EXPECT_EQ(Supports<IEKOMouseAction>(static_cast<TObject*>(Make<TEKOSkinnedContainer>(u"x").get())),
            nullptr);
}

TEST_F(SkinnedControls, SkinsAndAnimationAreReadFromTheirAttributes) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    TEKOAnimation Animation;
    std::vector<std::string> Skins;  // class names in order
  };
  // Each index gives one drawable, the texture going before the colour. For the animation,
  // "animation" outranks "allow_animation": 2 with 0 gives Ripple. Alone, "allow_animation"
  // switches between Fading and None, and an unknown 9 leaves the default Fading.
  const TCase Cases[] = {
      // Reading stops at the first missing index, whatever follows.
      {"gap at 2",
       R"( skin0="1 2 3 4" background_color1="255 1 2 3" skin3="5 6 7 8")",
       TEKOAnimation::Fading,
       {"TEKOTexture", "TEKOColor"}},
      {"texture before colour",
       R"( skin0="1 2 3 4" background_color0="255 1 2 3")",
       TEKOAnimation::Fading,
       {"TEKOTexture"}},
      {"none at 0", R"( skin1="1 2 3 4")", TEKOAnimation::Fading, {}},
      {"animation", R"( animation="2" allow_animation="0")", TEKOAnimation::Ripple, {}},
      {"animation none", R"( animation="0")", TEKOAnimation::None, {}},
      {"allowed", R"( allow_animation="1")", TEKOAnimation::Fading, {}},
      {"not allowed", R"( allow_animation="0")", TEKOAnimation::None, {}},
      {"unknown animation", R"( animation="9")", TEKOAnimation::Fading, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"x", Element("SkinnedControl", Case.Attributes));
    auto Root = Load(u"x");
    auto* Control = static_cast<TEKOSkinnedControl*>(Root.get());
    EXPECT_EQ(Control->Animation(), Case.Animation);
    std::vector<std::string> Skins;
    for (TEKODrawable* Item : *Control->Skins()) {
      Skins.push_back(Utf8(Item->ClassName()));
      // Every drawable that is read must be tied to the skin of the view it was loaded for.
      EXPECT_EQ(Item->Skin(), &Skin);
    }
    EXPECT_EQ(Skins, Case.Skins);
  }
}

TEST_F(SkinnedControls, SkinsAreWrittenForEveryItemAndAnimationOnlyWhenNotFading) {
  auto Control = Make<TEKOSkinnedControl>(u"_c");
  Control->Skins()->Add(MakeOwned<TEKOTexture>());
  Control->Skins()->Add(ColorOf(static_cast<Integer>(0xFF010203)));
  Control->Skins()->Add(MakeOwned<TEKOColor>());
  // Empty drawables are written too, as four zeros under the attribute name of their own kind, so
  // index 2 stays a colour. Fading is the default and leaves no attribute.
  EXPECT_EQ(SavedAttributes(Control.get()),
            (std::vector<std::string>{"placement_anchors=1 1 0 0", "name=_c", "skin0=0 0 0 0",
                                      "background_color1=255 1 2 3", "background_color2=0 0 0 0"}));
  Control->SetAnimation(TEKOAnimation::None);
  // With this part alone, the placement, the name and the drawables are left out and only the
  // animation remains.
  Filer.SetParts(TEKOSkinFilerParts{sfpOther});
  EXPECT_EQ(SavedAttributes(Control.get()), (std::vector<std::string>{"animation=0"}));
  // The empty items come back, so the indices after them keep their places.
  Filer.SetParts(EKOAllSkinFilerParts);
  TEKOBaseControl::SaveView(&Filer, u"y", Control.get());
  auto Back = Load(u"y");
  TEKODrawableList* Skins = static_cast<TEKOSkinnedControl*>(Back.get())->Skins();
  // An assertion that stops the test, since the lines below index all three items.
  ASSERT_EQ(Skins->Count(), 3);
  EXPECT_TRUE(Skins->GetItem(0)->Equals(Control->Skins()->GetItem(0)));
  EXPECT_TRUE(Skins->GetItem(1)->Equals(Control->Skins()->GetItem(1)));
  EXPECT_TRUE(Skins->GetItem(2)->IsEmpty());
}

TEST_F(SkinnedControls, PublishedPropertiesGoThroughTheSetters) {
  auto Control = Make<TEKOSkinnedControl>(u"c");
  EXPECT_EQ(GetEnumProp(Control.get(), u"Animation"), u"Fading");
  SetEnumProp(Control.get(), u"Animation", u"Ripple");
  EXPECT_EQ(Control->Animation(), TEKOAnimation::Ripple);
  // No value outside the enumeration gets in, through the type record or the setter.
  EXPECT_THROW(SetOrdProp(Control.get(), u"Animation", 7), Exception);
  // The setter ignores a value outside the enumeration without raising, unlike the write through
  // the type record, and Ripple stays.
  Control->SetAnimation(static_cast<TEKOAnimation>(7));
  EXPECT_EQ(Control->Animation(), TEKOAnimation::Ripple);
  // The state index is published but not stored, so it counts as a running state and not as part
  // of the design.
  EXPECT_FALSE(IsStoredProp(Control.get(), u"StateIndex"));
  SetOrdProp(Control.get(), u"StateIndex", -9);
  EXPECT_EQ(Control->StateIndex(), -1);
  // A list written through the type record is copied; the control keeps its own.
  EXPECT_EQ(GetObjectProp(Control.get(), u"Skins"), Control->Skins());
  TEKODrawableList Other;
  Other.Add(ColorOf(5));
  SetObjectProp(Control.get(), u"Skins", &Other);
  ASSERT_EQ(Control->Skins()->Count(), 1);
  // The items are cloned as well, so the control doesn't share drawables with a list that ends
  // with this test.
  EXPECT_NE(Control->Skins()->GetItem(0), Other[0]);

  // A drawable written through the type record is taken over.
  auto Simple = Make<TEKOSkinnedSimpleControl>(u"s");
  // Released here because the control becomes the owner. This differs from the Skins list above,
  // which is copied: a drawable that still had another owner would be freed twice.
  auto* Color = ColorOf(6).release();
  SetObjectProp(Simple.get(), u"Skin", Color);
  EXPECT_EQ(Simple->Skin(), Color);

  auto Pager = Pages(2, TRect(0, 0, 10, 10));
  EXPECT_FALSE(IsStoredProp(Pager.get(), u"ActivePageIndex"));
  EXPECT_TRUE(IsStoredProp(Pager.get(), u"RowCount"));
  // With two pages, 5 is clamped to 1, and the new default page becomes the active one too.
  SetOrdProp(Pager.get(), u"DefaultPageIndex", 5);
  EXPECT_EQ(GetOrdProp(Pager.get(), u"ActivePageIndex"), 1);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedControls, TheSkinSetterReportsAPlacementChangeEveryTime) {
  auto Parent = Make<TEKOSkinnedContainer>(u"parent");
  auto* Control = Child<TEKOSkinnedSimpleControl>(Parent.get(), u"c");
  // Installed after the controls are built, so Events holds only the reports of the setter calls
  // below.
  SetEKODesigner(&Designer);
  const std::vector<std::string> Report = {"changed c 0", "changed c 2"};
  // Created without an owner, as SetSkin takes it over.
  auto* Texture = new TEKOTexture(&Skin);
  Control->SetSkin(Texture);
  EXPECT_EQ(Control->Skin(), Texture);
  EXPECT_EQ(Events, Report);
  // The same drawable again: nothing to replace, and still reported.
  Events.clear();
  // The held drawable must not be freed when it is set again, or the control would be left with a
  // dangling pointer.
  Control->SetSkin(Texture);
  EXPECT_EQ(Control->Skin(), Texture);
  EXPECT_EQ(Events, Report);
  // An edit inside the held drawable is reported as a placement change.
  Events.clear();
  Texture->SetOpacity(9);
  EXPECT_EQ(Events, Report);
  // A new one frees the old one (the sanitizer sees a leak or a double free otherwise); none clears.
  Events.clear();
  Control->SetSkin(ColorOf(1).release());
  Control->SetSkin(nullptr);
  EXPECT_EQ(Control->Skin(), nullptr);
  // Two calls with two reports each; setting nullptr reports like any other change.
  EXPECT_EQ(Events.size(), 4u);
}

TEST_F(SkinnedControls, TheSimpleSkinIsATextureElseAColourAndWrittenWhenNotEmpty) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    const char* Class;  // nullptr: none
  };
  const TCase Cases[] = {
      {"texture", R"( skin="1 2 3 4" background_color="255 1 2 3")", "TEKOTexture"},
      {"colour", R"( background_color="255 1 2 3")", "TEKOColor"},
      {"none", "", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"x", Element("SkinnedContainer", " name=\"_r\"" + Case.Attributes));
    auto Root = Load(u"x");
    TEKODrawable* Drawable = static_cast<TEKOSkinnedContainer*>(Root.get())->Skin();
    EXPECT_EQ(Drawable ? Utf8(Drawable->ClassName()) : "none", Case.Class ? Case.Class : "none");
  }
  auto Control = Make<TEKOSkinnedSimpleControl>(u"_c");
  // An empty texture leaves no attribute here, whereas the indexed list writes its empty items to
  // keep the places of the ones after them.
  Control->SetSkin(new TEKOTexture(&Skin));
  EXPECT_EQ(SavedAttributes(Control.get()),
            (std::vector<std::string>{"placement_anchors=1 1 0 0", "name=_c"}));
  Control->SetSkin(ColorOf(static_cast<Integer>(0xFF010203)).release());
  EXPECT_EQ(SavedAttributes(Control.get()),
            (std::vector<std::string>{"placement_anchors=1 1 0 0", "name=_c", "background_color=255 1 2 3"}));
}

TEST_F(SkinnedControls, AFloatContainerStartsAnchoredLeftTopAndRightUnreported) {
  // Installed before the container exists, so a report sent while it sets its own anchors would
  // show up in Events.
  SetEKODesigner(&Designer);
  auto Float = Make<TEKOSkinnedFloatContainer>(u"");
  EXPECT_EQ(Float->PlaceInfo()->Anchors(), akLeft | akTop | akRight);
  EXPECT_TRUE(Events.empty());
  // The handler is back in place afterwards.
  Float->PlaceInfo()->SetAnchors(akLeft);
  // The ID is empty, hence the two spaces in a row.
  EXPECT_EQ(Events, (std::vector<std::string>{"changed  0", "changed  2"}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedControls, WithoutPagesOnlyTheBackgroundIsDrawnAndAFirstPageBecomesActive) {
  auto Pager = Pages(0, TRect(0, 0, 40, 30));
  Pager->SetSkin(ColorOf(static_cast<Integer>(0xFFABCDEF)).release());
  // -1 stands for no page, and ActivePage is nullptr with it.
  EXPECT_EQ(Pager->ActivePageIndex(), -1);
  EXPECT_EQ(Pager->ActivePage(), nullptr);
  // A colour's natural 16 x 16 is scaled to cover the 40 x 30 container: 40 x 40, cut by the clip.
  TRecordingRender Render;
  Pager->Draw(&Render);
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 0 0 40 40 FFABCDEF"}));
  EXPECT_EQ(Pager->HitTest(TPoint(5, 5)), Pager.get());

  // The first page becomes active by itself, without a call to SetActivePageIndex.
  auto* Page = Child<TEKOSkinnedContainer>(Pager.get(), u"p0");
  Page->SetSkin(ColorOf(static_cast<Integer>(0xFF000001)).release());
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  EXPECT_EQ(Pager->ActivePage(), Page);
  // The page was added after the pager got its bounds, so it needs a layout before it can fill the
  // 40 x 30 area.
  Pager->Realign();
  Render.ClearLog();
  Pager->Draw(&Render);
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 0 0 40 40 FFABCDEF",
                                                      "FillRectangle 0 0 40 30 FF000001"}));
}

TEST_F(SkinnedControls, TheBackgroundMovesWithThePage) {
  struct TCase {
    const char* Title;
    TRect Bounds;
    Integer PageCount;
    Integer Rows;
    TSize Image;
    Integer Page;
    const char* Drawn;
  };
  // With four columns, 40 more pixels for each further column give 400 + 120 = 520. The scale is
  // the larger of 520 / 100 and 300 / 50, so 6. The spare 600 - 400 = 200 is spread over three
  // steps: page 1 moves by 66, page 3 by 200. With two columns and two rows there is one step each
  // way, 260 and 30, and page 3 takes three of them: -780 and -90. A side of 0 can't be scaled, so
  // the image is stretched over the container and stays put.
  const TCase Cases[] = {
      // 520 x 300 to cover; the 100 x 50 image is scaled by 6 to 600 x 300.
      {"first page", TRect(0, 0, 400, 300), 4, 1, TSize(100, 50), 0, "probe (0,0,600,300)"},
      {"page 1", TRect(0, 0, 400, 300), 4, 1, TSize(100, 50), 1, "probe (-66,0,534,300)"},
      {"last page", TRect(0, 0, 400, 300), 4, 1, TSize(100, 50), 3, "probe (-200,0,400,300)"},
      {"offset container", TRect(10, 20, 410, 320), 4, 1, TSize(100, 50), 3, "probe (-190,20,410,320)"},
      // Two rows of two: 440 x 330 to cover, the height decides: 660 x 330; both offsets grow with
      // the page index itself.
      {"two rows, page 1", TRect(0, 0, 400, 300), 4, 2, TSize(100, 50), 1, "probe (-260,-30,400,300)"},
      {"two rows, page 3", TRect(0, 0, 400, 300), 4, 2, TSize(100, 50), 3, "probe (-780,-90,-120,240)"},
      // Halves of the scaled side go to even: 13 x (5 / 10) = 6.5 gives 6.
      {"halves to even", TRect(0, 0, 5, 6), 1, 1, TSize(10, 13), 0, "probe (0,0,5,6)"},
      {"one page", TRect(0, 0, 400, 300), 1, 1, TSize(100, 50), 0, "probe (0,0,600,300)"},
      {"no natural size", TRect(0, 0, 400, 300), 4, 1, TSize(0, 50), 3, "probe (0,0,400,300)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Pager = Pages(Case.PageCount, Case.Bounds);
    // The rows are clamped to the page count and the page index to the last page, so both are set
    // once the pages exist.
    Pager->SetRowCount(Case.Rows);
    Pager->SetActivePageIndex(Case.Page);
    Pager->SetSkin(new TEKOProbeDrawable(Case.Image));
    // The setters before this may have logged; only the probe's rectangle is to remain.
    Events.clear();
    TRecordingRender Render;
    Pager->DrawContent(&Render);
    EXPECT_EQ(Events, (std::vector<std::string>{Case.Drawn}));
  }
}

TEST_F(SkinnedControls, OnlyTheActivePageIsLaidOutOverDrawnAndHit) {
  auto Pager = Pages(3, TRect(10, 10, 110, 60));
  // The pages' own placement is not used: each fills the container.
  Pager->Controls(1)->PlaceInfo()->Size()->SetWidth(5);
  auto* Button = Child<TEKOSkinnedSimpleControl>(Pager->Controls(0), u"button");
  Button->PlaceInfo()->Size()->SetWidth(20);
  Button->PlaceInfo()->Size()->SetHeight(20);
  Pager->Realign();
  // The hidden pages get the container's bounds too, so switching pages needs no new layout, as
  // the checks below show.
  for (Integer I = 0; I < 3; ++I)
    EXPECT_EQ(Pager->Controls(I)->Bounds(), TRect(10, 10, 110, 60));
  EXPECT_EQ(Button->Bounds(), TRect(10, 10, 30, 30));
  EXPECT_EQ(Pager->HitTest(TPoint(15, 15)), Button);

  // Page 1 on top: the button of the hidden page 0 answers no hit, and it is not drawn.
  Pager->SetActivePageIndex(1);
  EXPECT_EQ(Pager->HitTest(TPoint(15, 15)), Pager->Controls(1));
  EXPECT_EQ(Pager->ControlAtPos(TPoint(15, 15)), Pager->Controls(1));
  // The right edge doesn't belong to the container: x 110 is already outside 10..110.
  EXPECT_EQ(Pager->HitTest(TPoint(110, 15)), nullptr);
  TRecordingRender Render;
  Pager->Draw(&Render);
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 10 10 110 60 FF000001"}));
}

TEST_F(SkinnedControls, PageIndicesAreClampedAndOnlyANewOneIsReported) {
  auto Pager = Pages(3, TRect(0, 0, 10, 10));
  THook Hook;
  Pager->SetInteractEvent(&Hook);
  SetEKODesigner(&Designer);
  // Three pages, so 7 becomes 2. The 9 that follows is 2 as well and reports nothing, and -3
  // becomes 0, which makes two changes in all. Again the hook comes before the designer.
  Pager->SetActivePageIndex(7);
  EXPECT_EQ(Pager->ActivePageIndex(), 2);
  Pager->SetActivePageIndex(9);
  Pager->SetActivePageIndex(-3);
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  EXPECT_EQ(Events, (std::vector<std::string>{"interact pager", "changed pager 4", "interact pager",
                                              "changed pager 4"}));
  // The default page, clamped the same way, becomes the active one.
  Pager->SetDefaultPageIndex(7);
  EXPECT_EQ(Pager->DefaultPageIndex(), 2);
  EXPECT_EQ(Pager->ActivePageIndex(), 2);
  Pager->SetActivePageIndex(0);
  // The default page is 2 already, so nothing changes and the active page isn't pulled back to it.
  Pager->SetDefaultPageIndex(2);
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  // Rows: at most the page count, at least 1; the columns follow.
  const std::pair<Integer, Integer> Rows[] = {{0, 1}, {2, 2}, {5, 3}, {-4, 1}};
  for (const auto& [Set, Expected] : Rows) {
    Pager->SetRowCount(Set);
    EXPECT_EQ(Pager->RowCount(), Expected);
  }
  Pager->SetRowCount(2);
  // The division drops the rest: 3 pages in 2 rows give 3 / 2 = 1 column.
  EXPECT_EQ(Pager->ColumnCount(), 1);
  Pager->SetRowCount(1);
  EXPECT_EQ(Pager->ColumnCount(), 3);
}

TEST_F(SkinnedControls, OnlyContainersBecomePages) {
  auto Pager = Pages(1, TRect(0, 0, 10, 10));
  auto Other = Make<TEKOSkinnedContainer>(u"other");
  auto* Simple = Child<TEKOSkinnedSimpleControl>(Other.get(), u"simple");
  // The move is refused before the old parent lets go, so the control is still where it was.
  ExpectRaises<EInvalidInsert>([&] { Simple->SetParent(Pager.get()); },
                               u"Only TEKOSkinnedContainer can be placed here");
  EXPECT_EQ(Simple->Parent(), Other.get());
  EXPECT_EQ(Pager->PageCount(), 1);
  // Creating a control inside the pager goes through the same rule, and a refused child must not
  // remain among the pages.
  ExpectRaises<EInvalidInsert>(
      [&] { TEKOBaseControl::CreateChild(TEKOSkinnedControl::StaticClass(), Pager.get(), u"c"); },
      u"Only TEKOSkinnedContainer can be placed here");
  EXPECT_EQ(Pager->PageCount(), 1);
  // Any kind of container will do.
  Child<TEKOSkinnedFloatContainer>(Pager.get(), u"float");
  Child<TEKOSkinnedPaginatedContainer>(Pager.get(), u"nested");
  EXPECT_EQ(Pager->PageCount(), 3);
}

TEST_F(SkinnedControls, APageThatGoesOrMovesAwayReclampsTheIndexAndTheRows) {
  auto Pager = Pages(3, TRect(0, 0, 10, 10));
  Pager->SetRowCount(3);
  Pager->SetActivePageIndex(2);
  SetEKODesigner(&Designer);
  // Freeing the last of three pages brings the index down from 2 to 1 and the rows from 3 to 2.
  // The pager reports its new page first, then the page reports that it is going.
  FreeObject(Pager->Controls(2));
  EXPECT_EQ(Pager->ActivePageIndex(), 1);
  EXPECT_EQ(Pager->RowCount(), 2);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed pager 4", "changed p2 1"}));
  auto Elsewhere = Make<TEKOSkinnedContainer>(u"elsewhere");
  // Moving a page to another parent has the same effect as freeing it; the new parent owns it from
  // here.
  Pager->Controls(1)->SetParent(Elsewhere.get());
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  EXPECT_EQ(Pager->RowCount(), 1);
  // Takes ownership first, because a page without a parent has no one else to free it.
  TOwned<TEKOBaseControl> Orphan(Pager->Controls(0));
  Orphan->SetParent(nullptr);
  EXPECT_EQ(Pager->ActivePageIndex(), -1);
  EXPECT_EQ(Pager->ActivePage(), nullptr);
  // The container's own end reports nothing of its pages leaving, only the pages do.
  Events.clear();
  Child<TEKOSkinnedContainer>(Pager.get(), u"late");
  // Drops what adding the page reported, so that only the destruction is looked at.
  Events.clear();
  Pager.reset();
  EXPECT_EQ(Events, (std::vector<std::string>{"changed late 1"}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedControls, ThePagerAttributesAreReadAfterThePagesWhateverTheParts) {
  // Both numbers are too high for three pages. They come out as 2 and 3 only if they are applied
  // once the children are loaded; with no page there yet, they would be clamped further down.
  PutView(u"x", Element("SkinnedPaginatedContainer", R"( default_page_index="7" row_count="9")",
                        Element("SkinnedContainer", "") + Element("SkinnedContainer", "") +
                            Element("SkinnedContainer", "")));
  // Runs with all parts and with none, since neither attribute depends on the parts chosen for
  // reading.
  for (const TEKOSkinFilerParts Parts : {EKOAllSkinFilerParts, TEKOSkinFilerParts{}}) {
    Filer.SetParts(Parts);
    auto Root = Load(u"x");
    auto* Pager = static_cast<TEKOSkinnedPaginatedContainer*>(Root.get());
    EXPECT_EQ(Pager->DefaultPageIndex(), 2);
    EXPECT_EQ(Pager->ActivePageIndex(), 2);
    EXPECT_EQ(Pager->RowCount(), 3);
    // Written whatever the parts: the rows always, the default page when above 0.
    Filer.SetParts(TEKOSkinFilerParts{});
    EXPECT_EQ(SavedAttributes(Root.get()), (std::vector<std::string>{"row_count=3", "default_page_index=2"}));
    // A default page of 0 isn't written, while the row count is written even at 1.
    Pager->SetDefaultPageIndex(0);
    Pager->SetRowCount(1);
    EXPECT_EQ(SavedAttributes(Root.get()), (std::vector<std::string>{"row_count=1"}));
  }
}

TEST_F(SkinnedControls, ALoadedPagerRegistersWithTheControllerUnderItsID) {
  PutView(u"x",
          Element("SkinnedContainer", "",
                  Element("SkinnedPaginatedContainer", R"( name="_pages")", Element("SkinnedContainer", "")) +
                      Element("SkinnedPaginatedContainer", "")));
  TPagerController Controller;
  // The log shows the pager's own ID twice, so the pager passes itself as the root. It gives
  // neither a handler nor captions.
  auto Root = Load(u"x", &Controller);
  // The unnamed pager registers nothing.
  EXPECT_EQ(Events, (std::vector<std::string>{"pager _pages _pages"}));
  Events.clear();
  // Without a controller there is nothing to register with, and loading must still work.
  Load(u"x");
  EXPECT_TRUE(Events.empty());
}

TEST_F(SkinnedControls, ViewsWithContainersSurviveASaveAndReload) {
  // The views mix empty drawables between filled ones, pagers with and without attributes, and
  // containers nested in pages. These are the places where an index or a page count could shift on
  // a reload.
  const std::string Views[] = {
      Element("SkinnedContainer", R"( name="_r" skin="0 0 8 8" skin_sizing_margins="1 1 1 1")",
              Element("SkinnedFloatContainer", R"( background_color="@accent")") +
                  Element("SkinnedControl",
                          R"( skin0="1 1 2 2" background_color1="" skin2="0 0 0 0" animation="2")")),
      Element("SkinnedPaginatedContainer",
              R"( name="_p" row_count="2" default_page_index="1" background_color="255 1 2 3")",
              Element("SkinnedContainer", "") + Element("SkinnedFloatContainer", R"( name="_f")") +
                  Element("SkinnedContainer", "", Element("SkinnedControl", R"( allow_animation="0")"))),
      Element(
          "SkinnedFloatContainer", "",
          Element("SkinnedPaginatedContainer", "") + Element("SkinnedSimpleControl", R"( skin="4 4 4 4")")),
  };
  for (const std::string& View : Views) {
    SCOPED_TRACE(View);
    ExpectSavedAgainAlike(View);
    // And the first save holds what the source said, in the same shape.
    EXPECT_EQ(Document(u"y")->GetSubNode(0)->Count(), Document(u"x")->GetSubNode(0)->Count());
  }
}

}  // namespace
