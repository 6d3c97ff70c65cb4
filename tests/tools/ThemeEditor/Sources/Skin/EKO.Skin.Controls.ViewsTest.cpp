// The screen roots: the main view's pages of every kind read from its element and written back,
// its bad pages and the cycles its pages' views make raising the guard's errors; the content
// host's placeholder picture; the navigator's settings kept in the skin's variables and glyphs,
// its badge preview and its drag-sort mark; and the goldens of the content host and the
// navigator.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Container;
using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;


// Attributes is passed on just as it comes, so callers start it with a blank, as in "
// view0=\"v1\"".
std::string Pager(const std::string& Attributes) {
  return Element("SkinnedPager", Attributes);
}

// The colour comes back owned by the result, ready to be handed straight to SetColor of the skin's
// colours.
TOwned<TEKOSkinColor> ColorOf(TAlphaColor Value) {
  auto C = MakeOwned<TEKOSkinColor>();
  C->SetColor(Value);
  return C;
}

// The class and message of what Action raises.
template <class F>
std::string Raised(F&& Action) {
  // Only the runtime library's Exception is turned into text; anything else thrown passes through
  // and fails the test on its own. When Action returns normally the result is a text no case
  // expects, so a missing error shows up as a readable mismatch.
  try {
    Action();
  } catch (const Exception& E) {
    // The class name goes in front of the message, so the right text raised as the wrong class
    // still fails the comparison.
    return Utf8(E.ClassName() + u": " + E.Message());
  }
  return "(nothing raised)";
}

// A recording render that also notes the pixel height of every text's font.
class TFontRecordingRender : public TRecordingRender {
 public:
  // The height is noted first and the call is then passed on, so Drawn() keeps its usual entries
  // and FontHeights runs in the same order as the texts among them. A text drawn without a font is
  // noted as 0.
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override {
    FontHeights.push_back(Font ? Font->Height() : 0);
    TRecordingRender::DrawText(Text, R, Color, Font, HorzAlign, VertAlign, WordWrap);
  }
  std::vector<Integer> FontHeights;
};

// The fixture adds the making and loading of root views to the skin, filer and view files of
// TViewFiles. Its set-up and tear-down keep the density and the active palette from depending on
// whichever test ran before.
class ViewRoots : public ::testing::Test, protected TViewFiles {
 protected:
  // At density 1 a scaled size equals the unscaled one, so the pixel numbers expected below can be
  // read directly against the sizes set.
  void SetUp() override { Skin.Details()->SetDensity(1.0f); }
  // UsePalette makes this fixture's own skin the active palette. The pointer has to be cleared
  // here, before the fixture and its skin are destroyed, or later painting would read a dead skin.
  void TearDown() override { SetActiveColorPalette(nullptr); }

  template <class T>
  TOwned<T> Make(TEKOActivityController* Controller = nullptr) {
    // The control is created through its class reference, so it starts with the fixture's skin and
    // the given controller, but it comes back typed as the base class.
    TOwned<TEKOBaseControl> Control = TEKOBaseControl::CreateOfClass(T::StaticClass(), &Skin, Controller);
    // Ownership moves from the base pointer to the typed one. The static cast holds because the
    // object was created from T's own class.
    return TOwned<T>(static_cast<T*>(Control.release()));
  }

  // A main view read from the element stored as the view file "main".
  TOwned<TEKOMainView> LoadMain(const std::string& Text, TEKOActivityController* Controller = nullptr) {
    PutView(u"main", Text);
    auto Main = Make<TEKOMainView>(Controller);
    // The parsed document is a temporary that lives until the end of this statement, so the
    // element is valid during Load and must not be used afterwards.
    Main->Load(&Filer, Document(u"main")->GetSubNode(0));
    return Main;
  }

  // Writes the direct children as "Class:ID" joined by blanks, in child order. A child without an
  // ID ends in a bare colon, which is how the tests tell an unnamed page from a named one.
  std::string ClassesOf(const TEKOBaseControl* Root) {
    std::string Text;
    for (Integer I = 0; I < Root->ControlCount(); ++I)
      Text += (I ? " " : "") + Utf8(Root->Controls(I)->ClassName()) + ":" + Utf8(Root->Controls(I)->ID());
    return Text;
  }

  // These two colours are the ones the content host's picture shows: the background as the fill
  // FF203040, the foreground as 32E0C080, with its red, green and blue kept and its alpha
  // replaced.
  void UsePalette() {
    Skin.Colors()->SetColor(u"background", ColorOf(0xFF203040u));
    Skin.Colors()->SetColor(u"foreground", ColorOf(0xFFE0C080u));
    SetActiveColorPalette(&Skin);
  }
};

// ---------------------------------------------------------------------------------------------
TEST_F(ViewRoots, TheMainViewReadsItsPagesByNameAndWritesThemBack) {
  // The view file is called "home" but its root names itself "_home". The page therefore gets the
  // ID "_home", and saving refers to it and stores it under that ID, not under the name it was
  // loaded by.
  PutView(u"home", Container(R"( name="_home" background_color="255 1 2 3")"));
  // A view without ID takes its file's name.
  PutView(u"library", Container(""));
  // row_count and default_page_index belong to other paginated containers; child element names
  // do not matter.
  auto Main = LoadMain(
      R"(<main name="_main" background_color="255 9 9 9" row_count="2" default_page_index="3">)"
      R"(<view/><view name="home"/><anything name="main.content.host"/><view name="library"/></main>)");
  // Four child elements give four pages. The unnamed one becomes an empty container, and the name
  // main.content.host yields the built-in content host although no view file of that name was
  // stored.
  EXPECT_EQ(ClassesOf(Main.get()),
            "TEKOSkinnedContainer: TEKOSkinnedContainer:_home TEKOContentHostView:main.content.host "
            "TEKOSkinnedContainer:library");
  EXPECT_EQ(Main->ID(), u"_main");
  EXPECT_EQ(Main->RowCount(), 1);
  EXPECT_EQ(Main->DefaultPageIndex(), 0);
  EXPECT_EQ(Main->ActivePageIndex(), 0);
  for (Integer I = 0; I < Main->PageCount(); ++I)
    EXPECT_EQ(Main->Controls(I)->Parent(), Main.get());

  // Saved: its own attributes, an empty "view" for the page without ID, the names of the others;
  // the named pages as view files of their own except the content host.
  Skin.Files()->Clear();
  // The files were cleared just before, so a view found in the checks below can only have been
  // written by this Save.
  TOXCXMLDocument Saved;
  Main->Save(&Filer, Saved.Add(u"main"));
  PutView(u"expected",
          R"(<main background_color="255 9 9 9" name="_main">)"
          R"(<view/><view name="_home"/><view name="main.content.host"/><view name="library"/></main>)");
  EXPECT_TRUE(Saved.Equals(Document(u"expected").get()));
  // The expected element is stored as a view of its own and parsed back, so both sides of the
  // comparison come from the same reader. The temporary documents live until the whole expression
  // is done.
  EXPECT_TRUE(Document(u"_home")->Equals([&] {
    PutView(u"x", Container(R"( background_color="255 1 2 3" name="_home")"));
    return Document(u"x");
  }()
                                             .get()));
  EXPECT_TRUE(Skin.Files()->Contains(TEKOViewTarget::GetFileName(u"library", TEKOViewTarget::Default())));
  // The main view's element names the content host, yet no file is written for it; loading finds
  // it by its name alone.
  EXPECT_FALSE(
      Skin.Files()->Contains(TEKOViewTarget::GetFileName(u"main.content.host", TEKOViewTarget::Default())));

  // What was written reads back to the same pages and the same element.
  PutView(u"main", "");
  auto Again = Make<TEKOMainView>();
  // The main element comes from Saved, while the pages _home and library are loaded from the view
  // files the first Save wrote after the clearing.
  Again->Load(&Filer, Saved.GetSubNode(0));
  EXPECT_EQ(ClassesOf(Again.get()), ClassesOf(Main.get()));
  TOXCXMLDocument SavedAgain;
  Again->Save(&Filer, SavedAgain.Add(u"main"));
  // A second save has to give the same document as the first, so a round trip neither loses an
  // attribute nor adds one.
  EXPECT_TRUE(SavedAgain.Equals(&Saved));
}

TEST_F(ViewRoots, TheMainViewIsNoPagerOfTheControllerWhileItsPagesMayHoldPagers) {
  // Declared before the view so that it is destroyed after it; the controls hold on to the
  // controller for as long as they live.
  TEKOActivityController Controller;
  PutView(u"home", Container(R"( name="_home")", Pager(R"( name="_inner")")));
  auto Main = LoadMain(R"(<main name="_main"><view name="home"/></main>)", &Controller);
  std::vector<std::string> Ids;
  for (const auto& Interact : Controller.InteractControllers())
    Ids.push_back(Utf8(Interact->Id()));
  // The main view has the ID "_main" and a controller, yet only the pager inside its page is found
  // among the interact controllers.
  EXPECT_EQ(Ids, std::vector<std::string>{"_inner"});
  // Its linked views are its named pages first.
  TOXCStringList Linked;
  // Only the first entry is fixed. The list may hold more names after the main view's own pages,
  // so the count is checked as a lower bound.
  Main->GetLinkedViews(&Linked);
  ASSERT_GE(Linked.Count(), 1);
  EXPECT_EQ(Linked.GetString(0), u"_home");
}

// Each case stores a different view under the name "missing", which is the second of three pages.
// The good page before it and the plain page after it show where the reading stopped.
TEST_F(ViewRoots, BadPagesAndCyclesRaiseAndLeaveThePagesReadBefore) {
  struct TCase {
    const char* Title;
    std::vector<std::pair<const char16_t*, std::string>> Views;
    const char16_t* Message;
  };
  // In the last case "missing" holds a pager showing "other", and "other" is a pager showing
  // "MISSING". The names match without regard to case, and the error quotes the name as the
  // closing reference spells it.
  const TCase Cases[] = {
      {"a missing view", {}, u"EEKONotFoundException: The views\\missing.xml was not found"},
      {"a root that is no container",
       {{u"missing", Element("SkinnedLabel", "")}},
       u"EInvalidInsert: Only TEKOSkinnedContainer can be placed here"},
      {"a page naming itself through a pager",
       {{u"missing", Container("", Pager(R"( name="_p" view0="missing")"))}},
       u"EInvalidArgument: The view \"missing\" refers to itself"},
      {"a chain back to the first page",
       {{u"missing", Container("", Pager(R"( name="_p" view0="other")"))},
        {u"other", Pager(R"( name="_q" view0="MISSING")")}},
       u"EInvalidArgument: The view \"MISSING\" refers to itself"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Views left by the previous case must go: a "missing" or "other" still stored would change
    // which error the next case meets.
    Skin.Files()->Clear();
    PutView(u"home", Container(R"( name="_home")"));
    for (const auto& [Name, Text] : Case.Views)
      PutView(Name, Text);
    PutView(u"main", R"(<main><view name="home"/><view name="missing"/><view/></main>)");
    auto Main = Make<TEKOMainView>();
    EXPECT_EQ(Raised([&] { Main->Load(&Filer, Document(u"main")->GetSubNode(0)); }), Utf8(Case.Message));
    // The page read before stays; the failing one is freed, and nothing after it is read.
    EXPECT_EQ(ClassesOf(Main.get()), "TEKOSkinnedContainer:_home");
  }
}

TEST_F(ViewRoots, AChainOfPagersTooDeepUnderTheMainViewRaisesTheDepthError) {
  struct TCase {
    Integer Views;
    std::string Raised;
  };
  // With a limit of 256 the first case stores v0 to v257; v255 sits on level 256, so v256 is the
  // first refused. The second stores v0 to v255, a chain of exactly 256 levels that loads whole,
  // but under the main view it would reach level 257. That is an insertion error and carries the
  // name of the tree's root.
  const TCase Cases[] = {
      // Too deep already while the page is read on its own: the guard of the view loading.
      {EKOMaxViewDepth + 2, "EInvalidArgument: The view \"v256\" is nested too deeply"},
      // Whole on its own, but one level too deep under the main view: refused as it joins.
      {EKOMaxViewDepth, "EInvalidInsert: The view \"_main\" is nested too deeply"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Views);
    Skin.Files()->Clear();
    // Each view a pager whose page is the next view: every view adds one level.
    for (Integer I = 0; I < Case.Views; ++I)
      PutView(U16("v" + std::to_string(I)),
              I + 1 < Case.Views ? Pager(" view0=\"v" + std::to_string(I + 1) + "\"") : Container(""));
    PutView(u"main", R"(<main name="_main"><view name="v0"/></main>)");
    auto Main = Make<TEKOMainView>();
    EXPECT_EQ(Raised([&] { Main->Load(&Filer, Document(u"main")->GetSubNode(0)); }), Case.Raised);
    // Whether the page failed while it was read or while it joined, the main view is left without
    // any child.
    EXPECT_EQ(Main->ControlCount(), 0);
  }
}

TEST_F(ViewRoots, OnlyContainersArePagesButOneWithoutIDIsWelcome) {
  auto Main = Make<TEKOMainView>();
  auto Label = Make<TEKOSkinnedLabel>();
  // The refused label was never taken over, so it still belongs to its local owner, which frees
  // it.
  ExpectRaises<EInvalidInsert>([&] { Label->SetParent(Main.get()); },
                               u"Only TEKOSkinnedContainer can be placed here");
  auto Page = Make<TEKOSkinnedContainer>();
  Page->SetParent(Main.get());
  // Once the page has joined, its parent frees it, so the local owner lets go of it here.
  EXPECT_EQ(Page.release()->Parent(), Main.get());
  // A pager refuses the same page.
  auto Plain = Make<TEKOSkinnedPager>();
  auto Other = Make<TEKOSkinnedContainer>();
  ExpectRaises<EInvalidInsert>([&] { Other->SetParent(Plain.get()); },
                               u"Custom containers cannot be placed here.");
}

// ---------------------------------------------------------------------------------------------
TEST_F(ViewRoots, TheContentHostIsBuiltInAndAnchoredOnEverySide) {
  auto Host = Make<TEKOContentHostView>();
  // The host was only created and not loaded, so its ID is set on creation. It counts as built in
  // because it is not empty and has no custom prefix.
  EXPECT_EQ(Host->ID(), u"main.content.host");
  EXPECT_TRUE(Host->IsBuiltInID());
  EXPECT_EQ(Host->PlaceInfo()->Anchors(), akLeft | akTop | akRight | akBottom);
  // It fills whatever holds it.
  auto Main = Make<TEKOMainView>();
  Host->SetParent(Main.get());
  // Setting the bounds of the main view lays out its children as well; the host, anchored to all
  // four sides without margins, takes over the whole rectangle.
  Main->SetBounds(TRect(0, 0, 120, 90));
  EXPECT_EQ(Host.release()->Bounds(), TRect(0, 0, 120, 90));
}

TEST_F(ViewRoots, TheContentHostPaintsItsPlaceholder) {
  struct TCase {
    TRect Bounds;
    Boolean Palette;
    std::vector<std::string> Drawn;
    Integer FontHeight;
  };
  // The first picture halves 300 x 200 at 150 and 100, and its outline lies one pixel inside the
  // bounds for a pen two wide. The second is 109 x 51: 109 / 2 gives 54 and -5 + 54 = 49, 51 / 2
  // gives 25 and 10 + 25 = 35. The font heights agree with a tenth of the width, 300 / 10 = 30 and
  // 109 / 10 = 10 in whole numbers.
  const TCase Cases[] = {
      // 300 x 200: the caption 30 pixels high; the outline, lines and text at alpha $32.
      {TRect(0, 0, 300, 200),
       true,
       {"FillRectangle 0 0 300 200 FF203040", "DrawRectangle 1 1 299 199 32E0C080 2 ssSolid",
        "DrawLine 0 100 150 0 32E0C080 2 ssSolid", "DrawLine 0 200 300 0 32E0C080 2 ssSolid",
        "DrawLine 150 200 300 100 32E0C080 2 ssSolid",
        "DrawText \"(content host)\" (0,0,300,200) 32E0C080 taCenter taVerticalCenter"},
       -30},
      // Odd sizes away from the origin halve toward the left and top; without a palette nothing
      // but the transparent fill and lines result.
      {TRect(-5, 10, 104, 61),
       false,
       {"DrawRectangle -4 11 103 60 32000000 2 ssSolid", "DrawLine -5 35 49 10 32000000 2 ssSolid",
        "DrawLine -5 61 104 10 32000000 2 ssSolid", "DrawLine 49 61 104 35 32000000 2 ssSolid",
        "DrawText \"(content host)\" (-5,10,104,61) 32000000 taCenter taVerticalCenter"},
       -10},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FontHeight);
    if (Case.Palette) UsePalette();
    auto Host = Make<TEKOContentHostView>();
    Host->SetBounds(Case.Bounds);
    TFontRecordingRender Render;
    Host->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
    EXPECT_EQ(Render.FontHeights, std::vector<Integer>{Case.FontHeight});
    // The second case expects no palette, so the one set for the first must not stay active.
    SetActiveColorPalette(nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(ViewRoots, TheNavigatorsSizesLiveInTheSkinsVariables) {
  auto Navigator = Make<TEKONavigatorView>();
  TEKOSkinVariables* Variables = Skin.Variables();
  // The navigator shows its largest badge through the label with this ID in its subtree, so the
  // label is created as a child under exactly that name. The navigator owns it.
  auto Badge =
      TEKOBaseControl::CreateChild(TEKOSkinnedLabel::StaticClass(), Navigator.get(), u"navigator.tab.badge");
  auto* Label = static_cast<TEKOSkinnedLabel*>(Badge);
  // With neither variable in the skin, both getters answer with their defaults, 36 and 100.
  EXPECT_EQ(Navigator->DragSortAreaSize(), 36);
  EXPECT_EQ(Navigator->MaxBadgeValue(), 100);
  struct TCase {
    Integer Set;
    Integer Stored;  // -1: no variable
    const char16_t* Badge;
  };
  // Values below 10 are raised to 10, and the badge reads one less than the maximum plus a sign:
  // 250 gives 249+. The order matters: 100 comes after a stored 250, which shows that setting the
  // default removes the variable instead of writing 100.
  const TCase Badges[] = {
      {5, 10, u"9+"}, {250, 250, u"249+"}, {100, -1, u"99+"}, {10, 10, u"9+"}, {-7, 10, u"9+"}};
  for (const TCase& Case : Badges) {
    SCOPED_TRACE(Case.Set);
    Navigator->SetMaxBadgeValue(Case.Set);
    // The stored values here are at least 10, so the fallback -1 tells a missing variable from a
    // stored one.
    EXPECT_EQ(Variables->Get(u"navigator.maxBadgeValue", -1), Case.Stored);
    EXPECT_EQ(Navigator->MaxBadgeValue(), Case.Stored < 0 ? 100 : Case.Stored);
    EXPECT_EQ(GetOrdProp(Navigator.get(), u"MaxBadgeValue"), Navigator->MaxBadgeValue());
    EXPECT_EQ(Label->PreviewText(), Case.Badge);
    // The setter changes the preview text only; whether the label shows it is left as it was.
    EXPECT_FALSE(Label->UsePreviewText());
  }
  // A negative size becomes 0. Unlike the badge value, the default of 36 is stored when it is set
  // and does not remove the variable.
  const TCase Sizes[] = {{50, 50, nullptr}, {-3, 0, nullptr}, {36, 36, nullptr}};
  for (const TCase& Case : Sizes) {
    SCOPED_TRACE(Case.Set);
    SetOrdProp(Navigator.get(), u"DragSortAreaSize", Case.Set);
    EXPECT_EQ(Variables->Get(u"navigator.dragSortAreaSize", -1), Case.Stored);
    EXPECT_EQ(Navigator->DragSortAreaSize(), Case.Stored);
  }
  // Without a badge in the subtree the value is still stored.
  Badge->Free();
  Navigator->SetMaxBadgeValue(20);
  EXPECT_EQ(Variables->Get(u"navigator.maxBadgeValue", -1), 20);
}

TEST_F(ViewRoots, TheNavigatorsSwitchesAreThreeWayVariables) {
  auto Navigator = Make<TEKONavigatorView>();
  TEKOSkinVariables* Variables = Skin.Variables();
  // The variables cannot be derived from the property names by rule: ShowMusicLibrarySubMenu is
  // kept as navigator.showMLSubMenu, so each pair is spelled out.
  const std::pair<const char16_t*, const char16_t*> Switches[] = {
      {u"ShowBookmarks", u"navigator.showBookmarks"},
      {u"ShowFavorites", u"navigator.showFavorites"},
      {u"ShowMusicLibrarySubMenu", u"navigator.showMLSubMenu"},
      {u"ShowQueue", u"navigator.showQueue"},
      {u"ShowSettings", u"navigator.showSettings"},
      {u"ShowSleepTimer", u"navigator.showSleepTimer"},
      {u"ShowSoundEffects", u"navigator.showSoundEffects"},
  };
  for (const auto& [Property, Variable] : Switches) {
    SCOPED_TRACE(Utf8(Property));
    auto Get = [&] { return static_cast<TOXCBoolean>(GetOrdProp(Navigator.get(), Property)); };
    EXPECT_EQ(Get(), TOXCBoolean::Default);
    EXPECT_EQ(GetEnumProp(Navigator.get(), Property), u"Default");
    SetOrdProp(Navigator.get(), Property, static_cast<Int64>(TOXCBoolean::True));
    EXPECT_EQ(Variables->Get(Variable, -1), 1);
    SetOrdProp(Navigator.get(), Property, static_cast<Int64>(TOXCBoolean::False));
    EXPECT_EQ(Variables->Get(Variable, -1), 0);
    EXPECT_EQ(Get(), TOXCBoolean::False);
    // True is stored as 1 and False as 0, while Default has no number of its own: setting it takes
    // the variable out of the skin.
    SetOrdProp(Navigator.get(), Property, static_cast<Int64>(TOXCBoolean::Default));
    EXPECT_FALSE(Variables->ContainsKey(Variable));
    // A value the skin file holds: any positive one is True, a negative one Default.
    Variables->AddOrSetValue(Variable, 7);
    EXPECT_EQ(Get(), TOXCBoolean::True);
    Variables->AddOrSetValue(Variable, -2);
    EXPECT_EQ(Get(), TOXCBoolean::Default);
    Variables->Remove(Variable);
  }
  // The direct setter takes the same path as the property. True comes first so that Default has a
  // variable to remove.
  Navigator->SetShowQueue(TOXCBoolean::True);
  Navigator->SetShowQueue(TOXCBoolean::Default);
  EXPECT_FALSE(Variables->ContainsKey(u"navigator.showQueue"));
}

TEST_F(ViewRoots, TheNavigatorsGlyphsAreTheSkinsMadeWhenMissing) {
  auto Navigator = Make<TEKONavigatorView>();
  const std::pair<const char16_t*, const char16_t*> Glyphs[] = {
      {u"GlyphHome", u"glyph.home"},
      {u"GlyphDSPManager", u"glyph.dspManager"},
      {u"GlyphBookmarks", u"glyph.bookmarks"},
      {u"GlyphQueue", u"glyph.queue"},
      {u"GlyphSettings", u"glyph.settings"},
      {u"GlyphPlaylist", u"glyph.playlist"},
      {u"GlyphFavorites", u"glyph.favorites"},
      {u"GlyphSleepTimer", u"glyph.sleepTimer"},
      {u"GlyphMusicLibrary", u"glyph.musiclibrary"},
      {u"GlyphPlaylistGroup", u"glyph.playlistgroup"},
  };
  for (const auto& [Property, Name] : Glyphs) {
    SCOPED_TRACE(Utf8(Property));
    // A glyph that may already be in the skin is taken out first, so the read that follows has to
    // make it.
    Skin.Glyphs()->Remove(Name);
    TObject* Glyph = GetObjectProp(Navigator.get(), Property);
    ASSERT_NE(Glyph, nullptr);
    TEKOTexture* Stored = nullptr;
    EXPECT_TRUE(Skin.Glyphs()->TryGetValue(Name, Stored));
    // The property hands out the very object stored in the skin, and a second read returns it
    // again. The skin keeps it, so nothing is freed here.
    EXPECT_EQ(Glyph, Stored);
    EXPECT_EQ(GetObjectProp(Navigator.get(), Property), Stored);
  }
}

TEST_F(ViewRoots, TheNavigatorPaintsItsBackgroundAndTheDragSortMark) {
  PutView(u"navigator", Container(R"( background_color="255 16 32 48")"));
  auto Navigator = Make<TEKONavigatorView>();
  Navigator->Load(&Filer, Document(u"navigator")->GetSubNode(0));
  Navigator->SetBounds(TRect(10, 5, 210, 105));
  TRecordingRender Render;
  Navigator->Draw(&Render);
  // The mark stands at the left edge plus the default drag-sort size, 10 + 36 = 46, from top to
  // bottom, and is drawn after the background.
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 10 5 210 105 FF102030",
                                                      "DrawLine 46 5 46 105 FFFF0000 1 ssDot"}));
  Navigator->SetDragSortAreaSize(0);
  TRecordingRender Again;
  Navigator->Draw(&Again);
  // With a size of 0 the mark is still drawn, now on the left edge itself: 10 + 0 = 10.
  EXPECT_EQ(Again.Drawn().back(), "DrawLine 10 5 10 105 FFFF0000 1 ssDot");
}

// ---------------------------------------------------------------------------------------------
// The goldens (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), through both back ends.
TEST_F(ViewRoots, ContentHostGolden) {
  UsePalette();
  auto Host = Make<TEKOContentHostView>();
  Host->SetBounds(TRect(0, 0, 300, 200));
  // The same host is painted through the callback for each back end, so Draw must leave nothing
  // behind that would change a second painting.
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_content_host", 300, 200,
                                          [&](TOXC2DRender* Render) { Host->Draw(Render); }));
}

TEST_F(ViewRoots, NavigatorGolden) {
  // The child is anchored on all sides with the margins 60, 10, 10 and 10, so in 240 x 160 it
  // covers 60 to 230 across and 10 to 150 down. The drag-sort mark, set to 48 below, falls in the
  // free strip to its left.
  PutView(u"navigator",
          Container(R"( background_color="255 40 44 52")",
                    Element("SkinnedContainer",
                            R"( name="_list" background_color="255 70 80 96")"
                            R"( placement_anchors="1 1 1 1" placement_margins="60 10 10 10")")));
  auto Navigator = Make<TEKONavigatorView>();
  Navigator->Load(&Filer, Document(u"navigator")->GetSubNode(0));
  Navigator->SetDragSortAreaSize(48);
  Navigator->SetBounds(TRect(0, 0, 240, 160));
  Navigator->Realign();
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_navigator", 240, 160,
                                          [&](TOXC2DRender* Render) { Navigator->Draw(Render); }));
}

}  // namespace
