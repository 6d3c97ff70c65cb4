// Scroll views and pagers: the accent colour read and written with the filer's colours only; a
// pager's pages loaded from their own view files, numbered without a gap, saved back as view files
// of their own and listed as linked views before what the pages link; the insert rule for pages;
// the guard errors for pages that lead back to a view being loaded or too deep; and the golden of
// a pager on two pages with its tab buttons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

class ScrollViews : public ::testing::Test, protected TViewFiles {
 protected:
  std::vector<std::string> LinkedViews(TEKOBaseControl* Root) {
    TOXCStringList List;
    Root->GetLinkedViews(&List);
    std::vector<std::string> Names;
    for (Integer I = 0; I < List.Count(); ++I)
      Names.push_back(Utf8(List.GetString(I)));
    return Names;
  }
  static std::string Page(const std::string& ID, const std::string& Inner = "") {
    return Element("SkinnedContainer", ID.empty() ? "" : " name=\"" + ID + "\"", Inner);
  }
};

// ---------------------------------------------------------------------------------------------
// The accent colour.

TEST_F(ScrollViews, BothKindsReadAndWriteTheAccentColourWithTheColoursOnly) {
  struct TCase {
    const char* Class;
    std::string Attributes;
  };
  const TCase Cases[] = {
      {"SkinnedScrollView", R"( accent_color="255 10 20 30")"},
      {"SkinnedHorizontalScrollView", R"( accent_color="@accent" accent_color_opacity="128")"},
      {"SkinnedScrollView", ""},
      {"SkinnedHorizontalScrollView", R"( accent_color="128 1 2 3" background_color="255 9 9 9")"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Class + Case.Attributes);
    PutView(u"x", Element(Case.Class, " name=\"_s\"" + Case.Attributes));
    auto Root = Load(u"x");
    ASSERT_NE(dynamic_cast<TEKOSkinnedCustomScrollView*>(Root.get()), nullptr);
    EXPECT_EQ(Case.Attributes.empty(),
              static_cast<TEKOSkinnedCustomScrollView*>(Root.get())->AccentColor()->IsEmpty());
    TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
    EXPECT_TRUE(Document(u"x")->Equals(Document(u"y").get()));
  }
  // Without the colours the attribute is neither read nor written.
  PutView(u"x", Element("SkinnedScrollView", R"( name="_s" accent_color="255 10 20 30")"));
  Filer.SetParts(EKOAllSkinFilerParts - TEKOSkinFilerParts{sfpColors});
  auto Root = Load(u"x");
  EXPECT_TRUE(static_cast<TEKOSkinnedCustomScrollView*>(Root.get())->AccentColor()->IsEmpty());
  static_cast<TEKOSkinnedCustomScrollView*>(Root.get())->AccentColor()->SetColor(0xFF112233);
  TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
  EXPECT_FALSE(Document(u"y")->GetSubNode(0)->Attributes()->Contains(u"accent_color"));
}

TEST_F(ScrollViews, TheAccentSetterCopiesAndEveryColourChangeIsReported) {
  std::vector<std::string> Events;
  skincontrols_test::GEvents = &Events;
  skincontrols_test::TRecordingDesigner Designer;
  SetEKODesigner(&Designer);
  PutView(u"x", Element("SkinnedScrollView", R"( name="_s")"));
  auto Root = Load(u"x");
  auto* View = static_cast<TEKOSkinnedCustomScrollView*>(Root.get());
  Events.clear();
  TEKOSkinColor Value;
  Value.SetColor(0xFF010203);
  View->SetAccentColor(&Value);
  EXPECT_NE(View->AccentColor(), &Value);
  EXPECT_TRUE(View->AccentColor()->Equals(&Value));
  View->AccentColor()->SetReference(u"accent");
  // Each as a placement change, with the notice before the re-layout.
  EXPECT_EQ(Events,
            (std::vector<std::string>{"changed _s 0", "changed _s 2", "changed _s 0", "changed _s 2"}));
  SetEKODesigner(nullptr);
  skincontrols_test::GEvents = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pages.

TEST_F(ScrollViews, PagesComeFromTheNumberedViewsUntilTheFirstGap) {
  PutView(u"a", Page("", Element("SkinnedLabel", R"( name="_in_a")")));
  PutView(u"b", Page("_own_b"));
  PutView(u"c", Page(""));
  struct TCase {
    std::string Attributes;
    std::vector<std::string> Pages;
  };
  const TCase Cases[] = {
      {R"( view0="a" view1="b")", {"a", "_own_b"}},
      // "view2" without "view1" is never read.
      {R"( view0="a" view2="c")", {"a"}},
      {R"( view1="a")", {}},
      // Child elements of a pager are no pages.
      {R"( view0="c")", {"c"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Attributes);
    PutView(u"p", Element("SkinnedPager", " name=\"_p\"" + Case.Attributes, Page("_child")));
    auto Root = Load(u"p");
    ASSERT_EQ(Root->ClassType(), TEKOSkinnedPager::StaticClass());
    std::vector<std::string> Pages;
    for (Integer I = 0; I < Root->ControlCount(); ++I)
      Pages.push_back(Utf8(Root->Controls(I)->ID()));
    EXPECT_EQ(Pages, Case.Pages);
    // The active page is clamped to what was loaded.
    EXPECT_EQ(static_cast<TEKOSkinnedPager*>(Root.get())->ActivePageIndex(), Case.Pages.empty() ? -1 : 0);
  }
  PutView(u"p", Element("SkinnedPager", R"( name="_p" view0="a")"));
  EXPECT_NE(Load(u"p")->FindControl(u"_in_a"), nullptr);
}

TEST_F(ScrollViews, SavingWritesEachPageByIdAndAsItsOwnView) {
  PutView(u"a", Page("", Element("SkinnedLabel", R"( name="_in_a" text="A")")));
  PutView(u"_b", Page("_b", Element("SkinnedLabel", R"( name="_in_b" text="B")")));
  PutView(u"p", Element("SkinnedPager", R"( name="_p" row_count="1" view0="a" view1="_b")"));
  auto Root = Load(u"p");
  // Edits on a page reach its own view file, not the pager's.
  static_cast<TEKOSkinnedLabel*>(Root->FindControl(u"_in_b"))->SetText(u"B2");
  const auto A = Document(u"a");
  TEKOBaseControl::SaveView(&Filer, u"p2", Root.get());
  EXPECT_TRUE(Document(u"p")->Equals(Document(u"p2").get()));
  // The page "a" had no ID of its own in its file: it is written back with the name it got.
  const auto A2 = Document(u"a");
  EXPECT_EQ(A2->GetSubNode(0)->Attributes()->GetValue(u"name"), u"a");
  EXPECT_EQ(A2->GetSubNode(0)->GetSubNode(0)->Attributes()->GetValue(u"text"), u"A");
  EXPECT_EQ(Document(u"_b")->GetSubNode(0)->GetSubNode(0)->Attributes()->GetValue(u"text"), u"B2");
  // A page renamed in the editor is written under its new name.
  Root->Controls(1)->SetID(u"_b_renamed");
  TEKOBaseControl::SaveView(&Filer, u"p3", Root.get());
  EXPECT_EQ(Document(u"p3")->GetSubNode(0)->Attributes()->GetValue(u"view1"), u"_b_renamed");
  EXPECT_EQ(Document(u"_b_renamed")->GetSubNode(0)->GetSubNode(0)->Attributes()->GetValue(u"text"), u"B2");
}

TEST_F(ScrollViews, LinkedViewsListThePagesFirstThenWhatThePagesLink) {
  // The first page holds a pager of its own: its page comes after both outer pages.
  PutView(u"a", Page("a", Element("SkinnedPager", R"( name="_inner" view0="c")")));
  PutView(u"b", Page("b"));
  PutView(u"c", Page("c"));
  PutView(u"p", Element("SkinnedContainer", R"( name="_root")",
                        Element("SkinnedPager", R"( name="_p" view0="a" view1="b")")));
  auto Root = Load(u"p");
  EXPECT_EQ(LinkedViews(Root.get()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ScrollViews, APageNeedsAContainerWithAnID) {
  PutView(u"p", Element("SkinnedContainer", R"( name="_root")",
                        Element("SkinnedPager", R"( name="_p")") + Page("") + Element("SkinnedLabel", "") +
                            Page("_named")));
  auto Root = Load(u"p");
  TEKOBaseControl* Pager = Root->Controls(0);
  ExpectRaises<EInvalidInsert>([&] { Root->Controls(1)->SetParent(Pager); },
                               u"Custom containers cannot be placed here.");
  ExpectRaises<EInvalidInsert>([&] { Root->Controls(2)->SetParent(Pager); },
                               u"Only TEKOSkinnedContainer can be placed here");
  // Refused moves leave both where they were; a named container joins.
  EXPECT_EQ(Root->ControlCount(), 4);
  Root->Controls(3)->SetParent(Pager);
  EXPECT_EQ(Pager->ControlCount(), 1);
  EXPECT_EQ(Pager->Controls(0)->ID(), u"_named");
}

// ---------------------------------------------------------------------------------------------
// Bad pages: a cycle, a chain too deep or a missing view raises, returns nothing and leaves the
// files as they were.

TEST_F(ScrollViews, CyclesChainsAndMissingPagesRaiseAndLoadNothing) {
  PutView(u"self", Element("SkinnedPager", R"( view0="SELF")"));
  PutView(u"a", Element("SkinnedPager", R"( view0="b")"));
  PutView(u"b", Page("b", Element("SkinnedPager", R"( view0="a")")));
  PutView(u"outer", Page("", Element("SkinnedPager", R"( view0="a")")));
  PutView(u"lost", Element("SkinnedPager", R"( view0="b" view1="nowhere")"));
  struct TCase {
    const char16_t* View;
    const char16_t* Message;
  };
  const TCase Cases[] = {
      // Names compare ignoring case.
      {u"self", u"The view \"SELF\" refers to itself"},
      {u"a", u"The view \"a\" refers to itself"},
      // A ring reached from further out raises where it closes.
      {u"outer", u"The view \"a\" refers to itself"},
      // b names a, which names b again: the ring is found before the missing page is looked for.
      {u"lost", u"The view \"b\" refers to itself"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.View));
    const skin_test::TContent Before = skin_test::ContentOf(*Skin.Files());
    ExpectRaises<EInvalidArgument>([&] { Load(Case.View); }, Case.Message);
    EXPECT_EQ(skin_test::ContentOf(*Skin.Files()), Before);
  }
  PutView(u"lost", Element("SkinnedPager", R"( view0="c" view1="nowhere")"));
  PutView(u"c", Page("c"));
  ExpectRaises<Exception>([&] { Load(u"lost"); }, u"The views\\nowhere.xml was not found");
}

TEST_F(ScrollViews, AChainOfPagersDeeperThanTheLimitRaisesTheDepthError) {
  // Each view is a pager whose one page is the next view: view i hangs at level i + 1.
  const Integer Last = EKOMaxViewDepth + 4;
  for (Integer I = 0; I < Last; ++I)
    PutView(u"v" + IntToStr(I), Element("SkinnedPager", " view0=\"v" + std::to_string(I + 1) + "\""));
  PutView(u"v" + IntToStr(Last), Page(""));
  ExpectRaises<EInvalidArgument>([&] { Load(u"v0"); },
                                 u"The view \"v" + IntToStr(EKOMaxViewDepth) + u"\" is nested too deeply");
  // Within the limit the whole chain loads.
  PutView(u"v" + IntToStr(EKOMaxViewDepth - 1), Page(""));
  EXPECT_EQ(Load(u"v0")->Height(), EKOMaxViewDepth);
}

// ---------------------------------------------------------------------------------------------
// Golden: a pager on its two pages, switched by its tab buttons through the preview's pager
// controller, which gives the tabs their captions and shows the active page's tab in its state.

std::string At(Integer X, Integer Y, Integer W, Integer H) {
  return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " + std::to_string(Y) +
         " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
}

TEST_F(ScrollViews, GoldenPagerOnTwoPagesWithItsTabs) {
  // Five states make two groups of two (normal, pressed) and a spare: the active page's tab
  // shows the second group.
  const std::string Tab =
      " background_color0=\"255 200 200 210\" background_color1=\"255 150 150 160\""
      " background_color2=\"255 40 90 170\" background_color3=\"255 20 50 110\" background_color4=\"255 0 0 "
      "0\""
      " text_size=\"12\" text_color0=\"255 30 30 30\" text_color1=\"255 30 30 30\""
      " text_color2=\"255 255 255 255\" text_color3=\"255 255 255 255\" text_color4=\"255 0 0 0\"";
  PutView(u"first", Page("first", Element("SkinnedContainer",
                                          " background_color=\"255 230 120 40\"" + At(10, 10, 60, 40))));
  PutView(u"second", Page("second", Element("SkinnedContainer",
                                            " background_color=\"255 60 160 90\"" + At(90, 30, 60, 40))));
  PutView(u"golden",
          Element("SkinnedContainer", " name=\"_root\" background_color=\"255 250 250 250\"",
                  Element("SkinnedButton", " name=\"pages.tab1\"" + Tab + At(4, 4, 76, 22)) +
                      Element("SkinnedButton", " name=\"pages.tab2\"" + Tab + At(84, 4, 76, 22)) +
                      Element("SkinnedPager",
                              " name=\"pages\" background_color=\"255 210 220 235\" view0=\"first\""
                              " view1=\"second\"" +
                                  At(4, 30, 156, 86))));
  TEKOActivityController Controller;
  auto Root = Load(u"golden", &Controller);
  Root->SetBounds(TRect(0, 0, 164, 120));
  Root->Realign();
  Controller.AttachInteractControllers(Root.get());
  TOXCStringList Captions;
  Captions.Add(u"Tab one");
  Captions.Add(u"Tab two");
  Controller.AttachPager(Root.get(), u"pages", nullptr, &Captions);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_pager_first", 164, 120,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
  auto* Second = static_cast<TEKOSkinnedButton*>(Root->FindControl(u"pages.tab2"));
  Second->MouseDown(2, 2);
  Second->MouseUp();
  EXPECT_EQ(static_cast<TEKOSkinnedPager*>(Root->FindControl(u"pages"))->ActivePageIndex(), 1);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_pager_second", 164, 120,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
