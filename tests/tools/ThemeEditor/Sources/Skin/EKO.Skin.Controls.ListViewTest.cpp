// List views and their rows: AddItem with its errors and the wrapping of a root that is no
// container, the stacking of the rows, the defaults a list view writes back, the attribute table
// read and written again, the rows saved into their own files, the fast-scroll bar and refresh
// indicator on a recording render, and the playlist row's sample texts.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/win/Gdi.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Container;
using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::MakeControl;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;


// A container row of that placement height.
std::string Row(Integer Height) {
  return Container(" placement_height=\"" + std::to_string(Height) + "\"");
}

class ListViews : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    Skin.Details()->SetDensity(1.0f);
    GEvents = &Events;
  }
  void TearDown() override {
    GEvents = nullptr;
    SetEKODesigner(nullptr);
    SetActiveColorPalette(nullptr);
  }

  template <class T>
  TOwned<T> Make(const UnicodeString& ID = u"list") {
    return MakeControl<T>(&Skin, ID);
  }
  template <class T>
  TOwned<T> LoadAs(const std::string& Text) {
    PutView(u"x", Text);
    TOwned<TEKOBaseControl> Root = Load(u"x");
    EXPECT_TRUE(Root->InheritsFrom(T::StaticClass()));
    return TOwned<T>(static_cast<T*>(Root.release()));
  }
  // The saved view's root element, read back.
  TOwned<TOXCXMLDocument> SavedDocument(const TEKOBaseControl* Root) {
    TEKOBaseControl::SaveView(&Filer, u"saved", Root);
    return Document(u"saved");
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(ListViews, AddItemLoadsTheRowViewOnceAsTheLastChild) {
  PutView(u"row", Container(R"( name="_r" placement_height="60")", Container(R"( name="_inner")")));
  auto List = Make<TEKOSkinnedListView>();
  TEKOSkinnedListViewItem* Item = List->AddItem(&Filer, u"row");
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->ID(), u"row");
  EXPECT_EQ(Item->Parent(), List.get());
  ASSERT_EQ(Item->ControlCount(), 1);
  // A container root stays as it is.
  EXPECT_EQ(Item->Controls(0)->ID(), u"_r");
  EXPECT_EQ(Item->Controls(0)->ControlCount(), 1);
  EXPECT_TRUE(Item->IsAutoHidden());
  EXPECT_NE(Supports<IEKOGhostContainer>(static_cast<TObject*>(Item)), nullptr);
  // Asked again, under any case, the same item answers and nothing is read.
  Skin.Files()->Remove(TEKOViewTarget::GetFileName(u"row", TEKOViewTarget::Default()));
  EXPECT_EQ(List->AddItem(&Filer, u"ROW"), Item);
  EXPECT_EQ(List->ControlCount(), 1);
  PutView(u"second", Row(10));
  TEKOSkinnedListViewItem* Second = List->AddItem(&Filer, u"second");
  EXPECT_EQ(Second, List->Controls(1));
  // The list depends on the two row views, in its order.
  TOXCStringList Linked;
  List->GetLinkedViews(&Linked);
  ASSERT_EQ(Linked.Count(), 2);
  EXPECT_EQ(Linked.GetString(0), u"row");
  EXPECT_EQ(Linked.GetString(1), u"second");
}

TEST_F(ListViews, AddItemErrorsLeaveTheListAsItWas) {
  PutView(u"blank", "");
  PutView(u"nothing", "<?xml version=\"1.0\"?>");
  PutView(u"bad", Element("NoSuchControl", ""));
  struct TCase {
    const char* Title;
    const char16_t* View;
    std::function<void(const std::function<void()>&)> Check;
  };
  const TCase Cases[] = {
      {"missing file", u"absent",
       [](const std::function<void()>& Act) {
         ExpectRaises<EEKONotFoundException>(Act, u"The views\\absent.xml was not found");
       }},
      {"empty file", u"blank",
       [](const std::function<void()>& Act) { ExpectRaises<EEKONotFoundException>(Act, u"blank is empty"); }},
      // A text that is no document is the reader's error, passed on.
      {"no element", u"nothing",
       [](const std::function<void()>& Act) { ExpectRaises<Exception>(Act, u"Root element is missing."); }},
      {"unknown class", u"bad",
       [](const std::function<void()>& Act) {
         ExpectRaises<EInvalidArgument>(
             Act, u"Class \"com.orvo.skinengine.controls.NoSuchControl\" was not found");
       }},
  };
  auto List = Make<TEKOSkinnedNavigatorListView>();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Case.Check([&] { List->AddItem(&Filer, Case.View); });
    EXPECT_EQ(List->ControlCount(), 0);
  }
}

TEST_F(ListViews, AnExistingDescendantThatIsNoItemRaisesInvalidCast) {
  PutView(u"row", Container(R"( name="_r")", Container(R"( name="_taken")")));
  auto List = Make<TEKOSkinnedListView>();
  List->AddItem(&Filer, u"row");
  // "_taken" is the row's content, found below the item: it is no item, so no cast is made.
  ExpectRaises<EInvalidCast>([&] { List->AddItem(&Filer, u"_taken"); }, u"Invalid class typecast");
  EXPECT_EQ(List->ControlCount(), 1);
  // The layout takes every child as an item, and checks that too.
  TEKOBaseControl::CreateChild(TEKOSkinnedContainer::StaticClass(), List.get(), u"stray");
  ExpectRaises<EInvalidCast>([&] { List->SetBounds(TRect(0, 0, 100, 100)); }, u"Invalid class typecast");
}

TEST_F(ListViews, ARootThatIsNoContainerIsWrappedInOneOfItsHeight) {
  struct TCase {
    const char* Title;
    std::string View;
    Variant Height;  // as written in the wrapper
    Integer Pixels;  // the row's height once laid out
  };
  const TCase Cases[] = {
      {"label of height 36", Element("SkinnedLabel", R"( name="_e" placement_height="36" text="Hi")"),
       Variant(36), 36},
      {"edit of height 44", Element("SkinnedEdit", R"( name="_e" placement_height="44")"), Variant(44), 44},
      // The value is copied as written: a text stays a text, evaluated where the wrapper stands,
      // against the item, whose width the layout before gave it.
      {"edit of height parent.width div 4",
       Element("SkinnedEdit", R"( name="_e" placement_height="parent.width div 4")"),
       Variant(UnicodeString(u"parent.width div 4")), 30},
      {"edit without height", Element("SkinnedEdit", R"( name="_e")"), Variant(), 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"row", Case.View);
    auto List = Make<TEKOSkinnedListView>();
    TEKOSkinnedListViewItem* Item = List->AddItem(&Filer, u"row");
    ASSERT_EQ(Item->ControlCount(), 1);
    TEKOBaseControl* Wrapper = Item->Controls(0);
    EXPECT_EQ(Wrapper->ClassType(), TEKOSkinnedContainer::StaticClass());
    EXPECT_EQ(Wrapper->ID(), u"row");
    EXPECT_EQ(Wrapper->PlaceInfo()->Anchors(), akLeft | akTop | akRight);
    EXPECT_TRUE(TEKONumeric::ValuesEqual(Wrapper->PlaceInfo()->Size()->Height(), Case.Height) ||
                (VarIsClear(Case.Height) && Wrapper->PlaceInfo()->Size()->Numeric(1).IsDefault()));
    ASSERT_EQ(Wrapper->ControlCount(), 1);
    EXPECT_EQ(Wrapper->Controls(0)->ID(), u"_e");
    List->SetBounds(TRect(0, 0, 120, 200));
    List->SetBounds(TRect(0, 0, 120, 200));
    EXPECT_EQ(Item->Bounds(), TRect(0, 0, 120, Case.Pixels));
    EXPECT_EQ(Wrapper->Bounds(), TRect(0, 0, 120, Case.Pixels));
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListViews, RowsAreStackedFromTheTopOfTheContentArea) {
  struct TRowCase {
    Integer Height;
    Boolean Thumbnail = false;
    Integer Width = 0;  // the content's placement width
    Boolean Hidden = false;
  };
  struct TCase {
    const char* Title;
    TRect Bounds;
    TRect Offset;
    std::vector<TRowCase> Rows;
    std::vector<TRect> Expected;  // of every row; a hidden one is not placed, so not looked at
  };
  const TCase Cases[] = {
      {"two rows below a top offset",
       TRect(0, 100, 200, 400),
       TRect(0, 10, 0, 0),
       {{60}, {80}},
       {TRect(0, 110, 200, 170), TRect(0, 170, 200, 250)}},
      {"side offsets narrow every row",
       TRect(10, 0, 210, 100),
       TRect(5, 0, 15, 3),
       {{20}, {30}},
       {TRect(15, 0, 195, 20), TRect(15, 20, 195, 50)}},
      {"a thumbnail of width 0 takes half of 301",
       TRect(0, 0, 301, 500),
       TRect(),
       {{40, true, 0}},
       {TRect(0, 0, 150, 40)}},
      {"a thumbnail keeps its own width",
       TRect(0, 0, 301, 500),
       TRect(),
       {{40, true, 77}, {5}},
       {TRect(0, 0, 77, 40), TRect(0, 40, 301, 45)}},
      {"a plain row ignores its content's width",
       TRect(0, 0, 100, 100),
       TRect(),
       {{40, false, 77}},
       {TRect(0, 0, 100, 40)}},
      {"a hidden row takes no room",
       TRect(0, 0, 100, 100),
       TRect(),
       {{30}, {30, false, 0, true}, {30}},
       {TRect(0, 0, 100, 30), TRect(), TRect(0, 30, 100, 60)}},
      {"rows run past the bottom",
       TRect(0, 0, 100, 50),
       TRect(),
       {{40}, {40}},
       {TRect(0, 0, 100, 40), TRect(0, 40, 100, 80)}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto List = Make<TEKOSkinnedCustomListView>();
    List->ContentOffset()->SetRect(Case.Offset);
    std::vector<TEKOSkinnedListViewItem*> Items;
    for (size_t I = 0; I < Case.Rows.size(); ++I) {
      const TRowCase& R = Case.Rows[I];
      const UnicodeString Name = u"row" + IntToStr(Integer(I));
      PutView(Name, Container(" placement_height=\"" + std::to_string(R.Height) + "\" placement_width=\"" +
                              std::to_string(R.Width) + "\""));
      TEKOSkinnedListViewItem* Item = List->AddItem(&Filer, Name);
      Item->SetThumbnail(R.Thumbnail);
      if (R.Hidden) Item->SetVisible(false);
      Items.push_back(Item);
    }
    List->SetBounds(Case.Bounds);
    for (size_t I = 0; I < Items.size(); ++I)
      if (!Case.Rows[I].Hidden) {
        EXPECT_EQ(Items[I]->Bounds(), Case.Expected[I]) << I;
      }
  }
}

TEST_F(ListViews, ARowWithoutContentIsOnePixelHighAndAChangeOfARowMovesTheOthers) {
  auto List = Make<TEKOSkinnedListView>();
  auto* Empty = static_cast<TEKOSkinnedListViewItem*>(
      TEKOBaseControl::CreateChild(TEKOSkinnedListViewItem::StaticClass(), List.get(), u"empty"));
  PutView(u"row", Row(20));
  TEKOSkinnedListViewItem* Item = List->AddItem(&Filer, u"row");
  List->SetBounds(TRect(0, 0, 50, 100));
  EXPECT_EQ(Empty->Bounds(), TRect(0, 0, 50, 1));
  EXPECT_EQ(Item->Bounds(), TRect(0, 1, 50, 21));
  // Hiding the first row is a state report of the item: the list lays the rows out again.
  Empty->SetVisible(false);
  EXPECT_EQ(Item->Bounds(), TRect(0, 0, 50, 20));
  // A new height of the content is the content's report, not the item's: the rows stay until
  // the item reports something, of any kind.
  Item->Controls(0)->PlaceInfo()->Size()->SetHeight(35);
  EXPECT_EQ(Item->Bounds(), TRect(0, 0, 50, 20));
  Item->SetDescription(u"row");
  EXPECT_EQ(Item->Bounds(), TRect(0, 0, 50, 35));
}

// Rows run past the list's bottom, as far as the view file says: the sides stop at the largest
// coordinate instead of wrapping round, in the list's layout and in the layout of the rows' content.
TEST_F(ListViews, RowsFarBelowTheBottomStopAtTheLargestCoordinate) {
  PutView(u"tall", Container(R"( placement_height="2147483000")"));
  PutView(u"next", Container(R"( placement_anchors="1 1 1 0" placement_height="1000")",
                             Container(R"( name="_c" placement_anchors="0 0 0 1" placement_height="10")"
                                       R"( placement_margin_bottom="-100")")));
  auto List = Make<TEKOSkinnedListView>();
  List->ContentOffset()->SetTop(500);
  TEKOSkinnedListViewItem* Tall = List->AddItem(&Filer, u"tall");
  TEKOSkinnedListViewItem* Next = List->AddItem(&Filer, u"next");
  List->SetBounds(TRect(0, 100, 100, 200));
  EXPECT_EQ(Tall->Bounds(), TRect(0, 600, 100, 2147483600));
  EXPECT_EQ(Next->Bounds(), TRect(0, 2147483600, 100, 2147483647));
  EXPECT_EQ(Next->Controls(0)->Bounds(), TRect(0, 2147483600, 100, 2147483647));
  // Centred horizontally in a box of width 0, pushed below the largest bottom.
  EXPECT_EQ(Next->FindControl(u"_c")->Bounds(), TRect(50, 2147483647, 50, 2147483647));
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListViews, ALoadedListWritesTheDefaultsOfTheRowsItDidNotName) {
  struct TCase {
    const char* Title;
    const char* Class;
    std::string Attributes;
    std::vector<std::string> Written;
  };
  const std::vector<std::string> Colours = {
      "selectedview_textcolor=@playlist_playable_track_text",
      "selectedview_tint_for_controls=@playlist_playable_track_tint_for_controls"};
  auto With = [&](std::vector<std::string> Drawables) {
    std::vector<std::string> All = {"name=_l"};
    All.insert(All.end(), Colours.begin(), Colours.end());
    All.insert(All.end(), Drawables.begin(), Drawables.end());
    return All;
  };
  const TCase Cases[] = {
      {"navigator list", "SkinnedNavigatorListView", R"( name="_l")",
       With({"pressedview_background_color=@navigator_pressed_background",
             "selectedview_background_color=@playlist_playable_track_background"})},
      {"list view", "SkinnedListView", R"( name="_l")",
       With({"pressedview_background_color=@listview_pressed_background",
             "selectedview_background_color=@playlist_playable_track_background"})},
      // The old element name of the player's sortable list reads as a list view.
      {"drag-sort list", "SkinnedDragSortListView", R"( name="_l")",
       With({"pressedview_background_color=@listview_pressed_background",
             "selectedview_background_color=@playlist_playable_track_background"})},
      {"named drawables are kept",
       "SkinnedListView",
       R"( name="_l" pressedview_background="1 2 3 4" selectedview_background_color="255 0 0 1")"
       R"( selectedview_textcolor="@t")",
       {"name=_l", "selectedview_textcolor=@t",
        "selectedview_tint_for_controls=@playlist_playable_track_tint_for_controls",
        "pressedview_background=1 2 3 4", "selectedview_background_color=255 0 0 1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"x", Element(Case.Class, Case.Attributes));
    auto List = Load(u"x");
    EXPECT_EQ(SavedAttributes(List.get()), Case.Written);
  }
}

// Every attribute of the table, read and written back in the table's order: the simple control's
// background first, then the offsets, the colours, the drawables and the list view's own colours.
TEST_F(ListViews, TheAttributeTableReadsAndWritesBackInItsOrder) {
  const std::string Defaults =
      R"( selectedview_textcolor="@playlist_playable_track_text")"
      R"( selectedview_tint_for_controls="@playlist_playable_track_tint_for_controls")"
      R"( pressedview_background_color="@navigator_pressed_background")"
      R"( selectedview_background_color="@playlist_playable_track_background")";
  struct TCase {
    const char* Title;
    const char* Class;
    std::string Given;
    std::string Written;  // the element saved
  };
  const TCase Cases[] = {
      {"nothing but the defaults", "SkinnedNavigatorListView", "", Defaults},
      {"offsets, all 0, are left out", "SkinnedNavigatorListView", R"( content_offsets="0 0 0 0")", Defaults},
      {"short offsets", "SkinnedNavigatorListView", R"( content_offsets="1 2")",
       R"( content_offsets="1 2 0 0")" + Defaults},
      {"bad offsets read as 0", "SkinnedNavigatorListView", R"( content_offsets="a b c d")", Defaults},
      {"everything of a custom list", "SkinnedNavigatorListView",
       R"( fastscroll_thumb_color="255 9 9 9" background_color="255 1 1 1" accent_color="@accent")"
       R"( content_offsets="1 -2 3 4" selectedview_textcolor="255 5 5 5")"
       R"( selectedview_tint_for_controls="@tint" floatview_background="0 0 8 8")"
       R"( pressedview_background_color="255 7 7 7" selectedview_background="8 8 16 16")",
       R"( background_color="255 1 1 1" content_offsets="1 -2 3 4" accent_color="@accent")"
       R"( selectedview_textcolor="255 5 5 5" selectedview_tint_for_controls="@tint")"
       R"( floatview_background="0 0 8 8" pressedview_background_color="255 7 7 7")"
       R"( selectedview_background="8 8 16 16")"},
      {"the list view's own colours come last", "SkinnedListView",
       R"( fastscroll_track_color="255 4 4 4" fastscroll_thumb_color="255 3 3 3")"
       R"( refreshview_foreground_color="@fg" refreshview_background_color="255 1 1 1")"
       R"( pressedview_background_color="255 7 7 7")",
       R"( selectedview_textcolor="@playlist_playable_track_text")"
       R"( selectedview_tint_for_controls="@playlist_playable_track_tint_for_controls")"
       R"( pressedview_background_color="255 7 7 7")"
       R"( selectedview_background_color="@playlist_playable_track_background")"
       R"( refreshview_background_color="255 1 1 1" refreshview_foreground_color="@fg")"
       R"( fastscroll_thumb_color="255 3 3 3" fastscroll_track_color="255 4 4 4")"},
      {"empty list view colours are left out", "SkinnedListView",
       R"( fastscroll_track_color="0 0 0 0" pressedview_background_color="@p")",
       R"( selectedview_textcolor="@playlist_playable_track_text")"
       R"( selectedview_tint_for_controls="@playlist_playable_track_tint_for_controls")"
       R"( pressedview_background_color="@p")"
       R"( selectedview_background_color="@playlist_playable_track_background")"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"x", Element(Case.Class, Case.Given));
    auto List = Load(u"x");
    PutView(u"expected", Element(Case.Class, R"( name="x")" + Case.Written));
    EXPECT_TRUE(SavedDocument(List.get())->Equals(Document(u"expected").get()))
        << testing::PrintToString(SavedAttributes(List.get()));
    EXPECT_EQ(SavedAttributes(List.get()), SavedAttributes(Load(u"saved").get()));
  }
}

TEST_F(ListViews, TheFilerPartsChooseTheAttributeGroups) {
  const std::string Given =
      R"( content_offsets="1 1 1 1" accent_color="@a" floatview_background_color="255 1 2 3")"
      R"( fastscroll_track_color="@t")";
  struct TCase {
    const char* Title;
    TEKOSkinFilerParts Parts;
    std::vector<std::string> Written;
  };
  const TCase Cases[] = {
      {"other", TEKOSkinFilerParts{sfpOther}, {"content_offsets=1 1 1 1"}},
      {"colours",
       TEKOSkinFilerParts{sfpColors},
       {"accent_color=@a", "selectedview_textcolor=@playlist_playable_track_text",
        "selectedview_tint_for_controls=@playlist_playable_track_tint_for_controls",
        "fastscroll_track_color=@t"}},
      {"graphics",
       TEKOSkinFilerParts{sfpGraphics},
       {"floatview_background_color=255 1 2 3", "pressedview_background_color=@listview_pressed_background",
        "selectedview_background_color=@playlist_playable_track_background"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Filer.SetParts(EKOAllSkinFilerParts);
    PutView(u"x", Element("SkinnedListView", Given));
    auto List = Load(u"x");
    Filer.SetParts(Case.Parts);
    EXPECT_EQ(SavedAttributes(List.get()), Case.Written);
  }
  Filer.SetParts(EKOAllSkinFilerParts);
}

TEST_F(ListViews, SavingAListWritesEveryRowIntoItsOwnViewFile) {
  PutView(u"row_a", Container(R"( name="_a" placement_height="30")"));
  PutView(u"row_b", Element("SkinnedEdit", R"( name="_b" placement_height="12")"));
  PutView(u"x", Element("SkinnedListView", R"( name="_l")"));
  auto List = Load(u"x");
  auto* Custom = static_cast<TEKOSkinnedCustomListView*>(List.get());
  Custom->AddItem(&Filer, u"row_a");
  Custom->AddItem(&Filer, u"row_b");
  auto Saved = SavedDocument(List.get());
  // The list's element holds no row.
  EXPECT_EQ(Saved->GetSubNode(0)->Count(), 0);
  // Each row's content went to the file its item names, the wrapped one with its wrapper.
  auto A = Document(u"row_a");
  EXPECT_EQ(A->GetSubNode(0)->NodeName(), u"com.orvo.skinengine.controls.SkinnedContainer");
  EXPECT_EQ(A->GetSubNode(0)->Attributes()->GetValue(u"name"), u"_a");
  auto B = Document(u"row_b");
  EXPECT_EQ(B->GetSubNode(0)->Attributes()->GetValue(u"name"), u"row_b");
  ASSERT_EQ(B->GetSubNode(0)->Count(), 1);
  EXPECT_EQ(B->GetSubNode(0)->GetSubNode(0)->NodeName(), u"com.orvo.skinengine.controls.SkinnedEdit");
  // A list loaded again has no rows: they come only through AddItem.
  EXPECT_EQ(Load(u"saved")->ControlCount(), 0);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListViews, TheListViewPaintsItsFastScrollBarAndRefreshIndicatorAfterTheRows) {
  struct TCase {
    const char* Title;
    Single Density;
    std::string Colours;
    std::vector<std::string> Drawn;
  };
  const TCase Cases[] = {
      {"own colours at density 1",
       1.0f,
       R"( fastscroll_track_color="200 10 20 30" fastscroll_thumb_color="255 1 2 3")"
       R"( refreshview_background_color="255 4 5 6" refreshview_foreground_color="255 7 8 9")",
       {"FillRectangle 0 0 200 300 FF111111", "FillRectangle 10 0 200 40 FF222222",
        // The track at 64 x 200 div 255 = 50 of alpha, the thumb 81 high.
        "FillRectangle 182 2 198 298 320A141E", "FillRectangle 184 4 196 85 FF010203",
        "FillEllipse 80 130 120 170 FF040506", "DrawEllipse 80 130 120 170 FF000000 4 ssSolid",
        "DrawEllipse 88 138 112 162 FF070809 4 ssSolid", "DrawLine 94 158 100 152 FF070809 4 ssSolid",
        "DrawLine 94 158 100 164 FF070809 4 ssSolid"}},
      {"palette fallbacks at density 2",
       2.0f,
       "",
       {"FillRectangle 0 0 200 300 FF111111", "FillRectangle 10 0 200 40 FF222222",
        // Default has no alpha and counts as opaque: 64 of alpha.
        "FillRectangle 164 4 196 296 40010203", "FillRectangle 168 8 192 170 FFAA0000",
        // The refresh background is Default too, which fills nothing; the outline still shows.
        "DrawEllipse 60 110 140 190 FF000000 4 ssSolid", "DrawEllipse 76 126 124 174 FF00BB00 4 ssSolid",
        "DrawLine 88 170 100 158 FF00BB00 4 ssSolid", "DrawLine 88 170 100 182 FF00BB00 4 ssSolid"}},
  };
  Skin.Colors()->SetColor(u"background", [] {
    auto C = MakeOwned<TEKOSkinColor>();
    C->SetColor(oxAlphaColorDefault);
    return C;
  }());
  Skin.Colors()->SetColor(u"accent", [] {
    auto C = MakeOwned<TEKOSkinColor>();
    C->SetColor(0xFFAA0000u);
    return C;
  }());
  Skin.Colors()->SetColor(u"foreground", [] {
    auto C = MakeOwned<TEKOSkinColor>();
    C->SetColor(0xFF00BB00u);
    return C;
  }());
  SetActiveColorPalette(&Skin);
  PutView(u"row", Container(R"( name="_r" background_color="255 34 34 34" placement_height="40")"
                            R"( placement_anchors="1 1 1 0" placement_margin_left="10")"));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Skin.Details()->SetDensity(Case.Density);
    PutView(u"x", Element("SkinnedListView", R"( background_color="255 17 17 17")" + Case.Colours));
    auto List = Load(u"x");
    static_cast<TEKOSkinnedListView*>(List.get())->AddItem(&Filer, u"row");
    List->SetBounds(TRect(0, 0, 200, 300));
    TRecordingRender Render;
    List->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
    EXPECT_EQ(Render.ClipDepth(), 0);
  }
}

TEST_F(ListViews, ANavigatorListPaintsOnlyItsBackgroundAndRows) {
  auto List = LoadAs<TEKOSkinnedNavigatorListView>(
      Element("SkinnedNavigatorListView", R"( background_color="255 17 17 17")"));
  List->SetBounds(TRect(0, 0, 100, 100));
  TRecordingRender Render;
  List->Draw(&Render);
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 0 0 100 100 FF111111"}));
}

TEST_F(ListViews, ColourAndDrawableSettersReportAPlacementChange) {
  auto List = Make<TEKOSkinnedListView>(u"l");
  SetEKODesigner(&Designer);
  const std::vector<std::string> Once = {"changed l 0", "changed l 2"};
  TEKOSkinColor Red;
  Red.SetColor(0xFFFF0000u);
  struct TCase {
    const char* Title;
    std::function<void()> Act;
  };
  const TCase Cases[] = {
      {"accent", [&] { List->SetAccentColor(&Red); }},
      {"offset side", [&] { List->ContentOffset()->SetTop(4); }},
      {"float drawable", [&] { List->SetItemFloatBackground(CreateObject<TEKOColor>(nullptr, 1)); }},
      {"inside a drawable",
       [&] { static_cast<TEKOColor*>(List->ItemFloatBackground())->Value()->SetColor(2); }},
      {"selected text", [&] { List->SetItemSelectedTextColor(&Red); }},
      {"thumb", [&] { List->SetFastScrollThumbColor(&Red); }},
      {"refresh fg", [&] { List->RefreshViewForegroundColor()->SetReference(u"x"); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Events.clear();
    Case.Act();
    EXPECT_EQ(Events, Once);
  }
  EXPECT_NE(List->AccentColor(), &Red);
  EXPECT_EQ(List->FastScrollThumbColor()->Resolve(), 0xFFFF0000u);
}

TEST_F(ListViews, PublishedPropertiesFollowTheClasses) {
  struct TCase {
    TClass Class;
    std::vector<const char16_t*> Present;
    std::vector<const char16_t*> Absent;
  };
  const TCase Cases[] = {
      {TEKOSkinnedCustomListView::StaticClass(),
       {u"AccentColor", u"ContentOffset", u"ItemFloatBackground", u"ItemPressedBackground"},
       {u"ItemSelectedBackground", u"ItemSelectedTextColor", u"FastScrollThumbColor"}},
      {TEKOSkinnedNavigatorListView::StaticClass(),
       {u"AccentColor", u"ItemSelectedBackground", u"ItemSelectedTextColor", u"ItemSelectedTintForControls"},
       {u"FastScrollThumbColor", u"RefreshViewBackgroundColor"}},
      {TEKOSkinnedListView::StaticClass(),
       {u"ItemSelectedBackground", u"FastScrollThumbColor", u"FastScrollTrackColor",
        u"RefreshViewBackgroundColor", u"RefreshViewForegroundColor"},
       {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.Class->ClassName()));
    for (const char16_t* Name : Case.Present)
      EXPECT_NE(GetPropInfo(Case.Class, Name), nullptr) << Utf8(Name);
    for (const char16_t* Name : Case.Absent)
      EXPECT_EQ(GetPropInfo(Case.Class, Name), nullptr) << Utf8(Name);
  }
  // The registry knows the two lists by their element names, and not the row template.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedListView"),
            TEKOSkinnedListView::StaticClass());
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedNavigatorListView"),
            TEKOSkinnedNavigatorListView::StaticClass());
  EXPECT_THROW(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedListViewItem"),
               EInvalidArgument);
}

// ---------------------------------------------------------------------------------------------
// The playlist row.

// Writes down the pixel height and the styles of the font of every text, beside the text.
class TFontRecordingRender : public TRecordingRender {
 public:
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override {
    std::string Styles;
    if (Font->Style().Contains(fsBold)) Styles += "B";
    if (Font->Style().Contains(fsItalic)) Styles += "I";
    if (Font->Style().Contains(fsUnderline)) Styles += "U";
    Fonts.push_back(Utf8(Text) + " " + std::to_string(-Font->Height()) + Styles);
    TRecordingRender::DrawText(Text, R, Color, Font, HorzAlign, VertAlign, WordWrap);
  }
  std::vector<std::string> Fonts;
};

std::string PlaylistItem(const std::string& Attributes) {
  return Element("SkinnedPlaylistItem", Attributes);
}

TEST_F(ListViews, ThePlaylistRowPaintsItsSampleTextsInTheirAreas) {
  const std::string Colours = R"( line1_text_color="255 1 1 1" line2_text_color="255 2 2 2")"
                              R"( time1_text_color="255 3 3 3" queue_text_color="255 4 4 4")"
                              R"( time_area_size="50" queue_area_size="30")";
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Drawn;
    std::vector<std::string> Fonts;
  };
  const TCase Cases[] = {
      {"two lines",
       R"( name="_row" line1_text_size="14" line1_typeface="1" line2_text_size="10" line2_typeface="6")"
       R"( time1_text_size="9" queue_text_size="8")",
       {"DrawText \"1:23:45\" (150,10,200,30) FF030303 taRightJustify taVerticalCenter",
        "DrawText \"[99+]\" (120,10,150,30) FF040404 taRightJustify taVerticalCenter",
        "DrawText \"Artist - Title\" (0,0,120,20) FF010101 taLeftJustify taVerticalCenter",
        "DrawText \"Some additional information\" (0,20,120,40) FF020202 taLeftJustify taVerticalCenter"},
       {"1:23:45 9", "[99+] 8", "Artist - Title 14B", "Some additional information 10IU"}},
      // A line 2 of size 0 leaves one line, in the middle band.
      {"one centred line",
       R"( name="_row" line2_text_size="0")",
       {"DrawText \"1:23:45\" (150,10,200,30) FF030303 taRightJustify taVerticalCenter",
        "DrawText \"[99+]\" (120,10,150,30) FF040404 taRightJustify taVerticalCenter",
        "DrawText \"Artist - Title\" (0,10,120,30) FF010101 taLeftJustify taVerticalCenter"},
       {"1:23:45 12", "[99+] 12", "Artist - Title 12"}},
      // The file chooser's row shows a mark for the time and no queue number.
      {"file chooser",
       R"( name="_fileChooserRow" line2_text_size="-3")",
       {"DrawText \"[!]\" (150,10,200,30) FF030303 taRightJustify taVerticalCenter",
        "DrawText \"Artist - Title\" (0,10,120,30) FF010101 taLeftJustify taVerticalCenter"},
       {"[!] 12", " 12", "Artist - Title 12"}},
      {"areas of size 0 draw nothing",
       R"( name="_row" time1_text_size="0" queue_text_size="0" line1_text_size="0")",
       {"DrawText \"Some additional information\" (0,20,120,40) FF020202 taLeftJustify taVerticalCenter"},
       {"Some additional information 12"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Row = LoadAs<TEKOSkinnedPlaylistItem>(PlaylistItem(Case.Attributes + Colours));
    Row->SetBounds(TRect(0, 0, 200, 40));
    TFontRecordingRender Render;
    Row->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
    EXPECT_EQ(Render.Fonts, Case.Fonts);
  }
}

TEST_F(ListViews, ThePlaylistRowsAttributesReadWithTheirDefaultsAndWriteBack) {
  struct TCase {
    const char* Title;
    std::string Given;
    std::vector<std::string> Written;  // after the name
  };
  const std::vector<std::string> Plain = {"line1_text_size=12", "line2_text_size=12", "time1_text_size=12",
                                          "queue_text_size=12", "line1_typeface=0",   "line2_typeface=0",
                                          "time1_typeface=0",   "queue_typeface=0",   "queue_area_size=0",
                                          "time_area_size=0"};
  const TCase Cases[] = {
      {"nothing", "", Plain},
      {"bad texts", R"( line1_text_size="big" queue_typeface="x" time_area_size="1.5")", Plain},
      // Only the three style bits mean something.
      {"unknown typeface bits",
       R"( line2_typeface="15" time1_typeface="-1")",
       {"line1_text_size=12", "line2_text_size=12", "time1_text_size=12", "queue_text_size=12",
        "line1_typeface=0", "line2_typeface=7", "time1_typeface=7", "queue_typeface=0", "queue_area_size=0",
        "time_area_size=0"}},
      {"everything",
       R"( time_area_size="60" queue_text_color="@q" line1_text_color="255 1 2 3" line2_text_size="0")"
       R"( queue_text_size="-2" line1_typeface="3" queue_area_size="25" time1_text_color="0 0 0 0")",
       {"line1_text_color=255 1 2 3", "queue_text_color=@q", "line1_text_size=12", "line2_text_size=0",
        "time1_text_size=12", "queue_text_size=-2", "line1_typeface=3", "line2_typeface=0",
        "time1_typeface=0", "queue_typeface=0", "queue_area_size=25", "time_area_size=60"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Row = LoadAs<TEKOSkinnedPlaylistItem>(PlaylistItem(R"( name="_p")" + Case.Given));
    std::vector<std::string> Expected = {"name=_p"};
    Expected.insert(Expected.end(), Case.Written.begin(), Case.Written.end());
    EXPECT_EQ(SavedAttributes(Row.get()), Expected);
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
}

// A missing size is a fixed 12 pixels, not the default font's height on the machine that reads
// it: a screen of 144 DPI would otherwise write 18.
TEST_F(ListViews, ThePlaylistRowsMissingSizesAreTwelveAtEveryScreenDpi) {
  for (const Integer Dpi : {96, 144, 192}) {
    SCOPED_TRACE(Dpi);
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, Dpi);
    auto Row = LoadAs<TEKOSkinnedPlaylistItem>(PlaylistItem(""));
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    for (Integer I = 0; I < TEKOSkinnedPlaylistItem::AreaCount; ++I)
      EXPECT_EQ(Row->TextSize(I), 12);
  }
}

TEST_F(ListViews, ThePlaylistRowsSettersReportRealChangesOnly) {
  auto Row = Make<TEKOSkinnedPlaylistItem>(u"p");
  SetEKODesigner(&Designer);
  const std::vector<std::string> Once = {"changed p 0", "changed p 2"};
  TEKOSkinColor Red;
  Red.SetColor(0xFFFF0000u);
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    std::vector<std::string> Report;
  };
  const TCase Cases[] = {
      {"queue width", [&] { Row->SetQueueAreaSize(20); }, Once},
      {"same queue width", [&] { Row->SetQueueAreaSize(20); }, {}},
      {"time width", [&] { Row->SetTimeAreaSize(-5); }, Once},
      {"size", [&] { SetOrdProp(Row.get(), u"Line2TextSize", 0); }, Once},
      {"same size", [&] { Row->SetTextSize(TEKOSkinnedPlaylistItem::Line2, 0); }, {}},
      {"typeface",
       [&] { Row->SetTypeface(TEKOSkinnedPlaylistItem::Queue, TEKOFontStyles{TEKOFontStyle::Bold}); }, Once},
      {"same typeface",
       [&] { Row->SetTypeface(TEKOSkinnedPlaylistItem::Queue, TEKOFontStyles{TEKOFontStyle::Bold}); },
       {}},
      {"colour", [&] { SetObjectProp(Row.get(), u"TimeTextColor", &Red); }, Once},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Events.clear();
    Case.Act();
    EXPECT_EQ(Events, Case.Report);
  }
  EXPECT_EQ(Row->TextColor(TEKOSkinnedPlaylistItem::Time)->Resolve(), 0xFFFF0000u);
  EXPECT_NE(Row->TextColor(TEKOSkinnedPlaylistItem::Time), &Red);
  EXPECT_EQ(GetOrdProp(Row.get(), u"Line2TextSize"), 0);
  for (const Integer Index : {-1, 4})
    EXPECT_THROW(Row->SetTextSize(Index, 1), EArgumentOutOfRangeException);
}

// ---------------------------------------------------------------------------------------------
// Golden images through both back ends (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites
// them). On the left a list view with its fast-scroll bar and refresh indicator over three
// playlist rows: two lines with a bold title, one centred line (line 2 of size 0), and the file
// chooser's row with its mark and no queue number. On the right a navigator list with content
// offsets: a tile of width 0 taking half the width, a tile of its own width, a plain row and one
// that runs past the bottom.
TEST_F(ListViews, GoldenListsAndPlaylistRows) {
  auto Playlist = [](const std::string& Name, const std::string& Background, const std::string& Sizes) {
    return Container(" name=\"_" + Name + "\" placement_anchors=\"1 1 1 0\" placement_height=\"36\"" +
                         " background_color=\"" + Background + "\"",
                     Element("SkinnedPlaylistItem",
                             " name=\"" + Name + "\" placement_anchors=\"1 1 1 1\" time_area_size=\"44\"" +
                                 " queue_area_size=\"30\" line1_text_color=\"255 20 20 20\"" +
                                 " line2_text_color=\"255 90 90 90\" time1_text_color=\"255 30 60 160\"" +
                                 " queue_text_color=\"255 160 30 30\"" + Sizes));
  };
  PutView(u"two_lines", Playlist("_two", "255 232 240 250",
                                 R"( line1_text_size="13" line1_typeface="1" line2_text_size="10")"
                                 R"( time1_text_size="10" queue_text_size="10")"));
  PutView(u"one_line", Playlist("_one", "255 250 244 232",
                                R"( line1_text_size="12" line2_text_size="0")"
                                R"( time1_text_size="10" queue_text_size="10")"));
  PutView(u"chooser", Playlist("_fileChooserRow", "255 236 250 236",
                               R"( line1_text_size="12" line1_typeface="4" line2_text_size="0")"
                               R"( time1_text_size="12" queue_text_size="10")"));
  auto Tile = [](const std::string& Background, Integer Width, Integer Height) {
    return Container(" placement_anchors=\"1 1 1 1\" placement_width=\"" + std::to_string(Width) +
                     "\" placement_height=\"" + std::to_string(Height) + "\" background_color=\"" +
                     Background + "\"");
  };
  PutView(u"tile_half", Tile("255 200 80 80", 0, 30));
  PutView(u"tile_own", Tile("255 80 160 80", 30, 20));
  PutView(u"plain", Tile("255 80 80 200", 0, 24));
  PutView(u"long", Tile("255 220 180 40", 0, 200));
  const std::string At =
      R"( placement_anchors="1 1 0 0" placement_size="%W %H" placement_margins="%X %Y 0 0")";
  auto Placed = [&](Integer X, Integer Y, Integer W, Integer H) {
    std::string Text = At;
    for (const auto& [Key, Value] :
         {std::pair<std::string, Integer>{"%W", W}, {"%H", H}, {"%X", X}, {"%Y", Y}})
      Text.replace(Text.find(Key), Key.size(), std::to_string(Value));
    return Text;
  };
  PutView(u"golden",
          Container(R"( name="_root" background_color="255 255 255 255")",
                    Element("SkinnedListView",
                            R"( name="_list" background_color="255 250 250 250")"
                            R"( fastscroll_track_color="255 40 40 40" fastscroll_thumb_color="255 0 120 215")"
                            R"( refreshview_background_color="255 255 255 255")"
                            R"( refreshview_foreground_color="255 0 120 215")" +
                                Placed(4, 4, 210, 150)) +
                        Element("SkinnedNavigatorListView",
                                R"( name="_nav" background_color="255 60 60 60" content_offsets="6 4 6 0")" +
                                    Placed(220, 4, 96, 150))));
  auto Root = Load(u"golden");
  auto* List = static_cast<TEKOSkinnedCustomListView*>(Root->FindControl(u"_list"));
  for (const char16_t* Row : {u"two_lines", u"one_line", u"chooser"})
    List->AddItem(&Filer, Row);
  auto* Nav = static_cast<TEKOSkinnedCustomListView*>(Root->FindControl(u"_nav"));
  for (const char16_t* Row : {u"tile_half", u"tile_own", u"plain", u"long"})
    Nav->AddItem(&Filer, Row);
  Nav->AddItem(&Filer, u"tile_half")->SetThumbnail(true);
  Nav->AddItem(&Filer, u"tile_own")->SetThumbnail(true);
  Root->SetBounds(TRect(0, 0, 320, 158));
  Root->Realign();
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_list_views", 320, 158,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
