// The pager's interact controller: which tab buttons it hooks, pressing a tab switching the page
// and the buttons following the active page, the captions, what Detach and the controller's
// destruction give back, hooked controls freed while watched (run under the sanitizers: a dangling
// pointer shows), and the whole path from a loaded view through the activity controller.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.PagerController.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

std::string Named(const char* Class, const std::string& ID, const std::string& Inner = "") {
  return Element(Class, " name=\"" + ID + "\"", Inner);
}

// A paginated container of three pages.
std::string Pages(const std::string& ID) {
  return Named("SkinnedPaginatedContainer", ID,
               Named("SkinnedContainer", ID + "_page0") + Named("SkinnedContainer", ID + "_page1") +
                   Named("SkinnedContainer", ID + "_page2"));
}

std::string Buttons(const std::string& Prefix, Integer Count) {
  std::string Text;
  for (Integer N = 1; N <= Count; ++N)
    Text += Named("SkinnedButton", Prefix + std::to_string(N));
  return Text;
}

class PagerController : public ::testing::Test, protected TViewFiles {
 protected:
  TOwned<TEKOBaseControl> LoadView(const std::string& Inner) {
    PutView(u"v", Named("SkinnedContainer", "_root", Inner));
    return Load(u"v");
  }
  TOwned<TEKOPagerInteractController> Attached(TEKOBaseControl* Root, const UnicodeString& ID) {
    auto Pager = MakeOwned<TEKOPagerInteractController>(&Controller, ID);
    Pager->SetOnChange(TNotifyEvent([this](TObject*) { ++Changes; }));
    Pager->Attach(Root);
    return Pager;
  }
  static TEKOSkinnedButton* Button(TEKOBaseControl* Root, const UnicodeString& ID) {
    auto* Found = dynamic_cast<TEKOSkinnedButton*>(Root->FindControl(ID));
    EXPECT_NE(Found, nullptr) << Utf8(ID);
    return Found;
  }
  static void Press(TEKOSkinnedButton* Button) {
    Button->MouseDown(1, 1);
    Button->MouseUp();
  }
  static std::vector<Integer> States(const TEKOPagerInteractController& Pager) {
    std::vector<Integer> Result;
    for (TEKOSkinnedButton* B : Pager.Buttons())
      Result.push_back(B->StateIndex());
    return Result;
  }
  static std::vector<std::string> IDs(const TEKOPagerInteractController& Pager) {
    std::vector<std::string> Result;
    for (TEKOSkinnedButton* B : Pager.Buttons())
      Result.push_back(Utf8(B->ID()));
    return Result;
  }

  TEKOActivityController Controller;
  Integer Changes = 0;
};

TEST_F(PagerController, HooksTheTabButtonsNamedByItsIDUntilTheFirstGap) {
  struct TCase {
    const char* Name;
    std::string View;
    const char16_t* ID;
    Boolean Found;
    std::vector<std::string> Hooked;
  };
  const TCase Cases[] = {
      {"dot separator, stops at the missing 3",
       Pages("p") + Buttons("p.tab", 2) + Named("SkinnedButton", "p.tab4"),
       u"p",
       true,
       {"p.tab1", "p.tab2"}},
      {"underscore for a leading _",
       Pages("_p") + Buttons("_p_tab", 2) + Named("SkinnedButton", "_p.tab3"),
       u"_p",
       true,
       {"_p_tab1", "_p_tab2"}},
      {"the dot form is not the _ form", Pages("_p") + Buttons("_p.tab", 2), u"_p", true, {}},
      {"a label is no button and ends the search",
       Pages("p") + Buttons("p.tab", 1) + Named("SkinnedLabel", "p.tab2") + Named("SkinnedButton", "p.tab3"),
       u"p",
       true,
       {"p.tab1"}},
      {"IDs ignore case",
       Pages("Pages") + Buttons("pages.TAB", 2),
       u"pages",
       true,
       {"pages.TAB1", "pages.TAB2"}},
      {"no container, no buttons", Buttons("q.tab", 2), u"q", false, {}},
      {"a plain container is no pager",
       Named("SkinnedContainer", "p") + Buttons("p.tab", 2),
       u"p",
       false,
       {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Root = LoadView(Case.View);
    auto Pager = Attached(Root.get(), Case.ID);
    EXPECT_EQ(Pager->Container() != nullptr, Case.Found);
    if (Pager->Container()) {
      EXPECT_EQ(Pager->Container()->InteractEvent(), Pager.get());
    }
    EXPECT_EQ(IDs(*Pager), Case.Hooked);
    for (TEKOSkinnedButton* B : Pager->Buttons())
      EXPECT_EQ(B->InteractEvent(), Pager.get());
    // Attaching raises the change event once, found or not.
    EXPECT_EQ(Changes, 1);
    Changes = 0;
  }
}

TEST_F(PagerController, PressingATabSwitchesThePageAndTheButtonsFollowTheActivePage) {
  auto Root = LoadView(Pages("p") + Buttons("p.tab", 3));
  auto Pager = Attached(Root.get(), u"p");
  auto* Container = Pager->Container();
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{1, 0, 0}));
  Changes = 0;
  Press(Button(Root.get(), u"p.tab2"));
  EXPECT_EQ(Container->ActivePageIndex(), 1);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{0, 1, 0}));
  // The press, the release and their reports each update once; the update's own state changes
  // do not come back round.
  EXPECT_EQ(Changes, 2);
  // A page set from elsewhere reaches the buttons too.
  Container->SetActivePageIndex(2);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{0, 0, 1}));
  Press(Button(Root.get(), u"p.tab1"));
  EXPECT_EQ(Container->ActivePageIndex(), 0);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{1, 0, 0}));
}

// The controller's own updates move the buttons' states; those moves reach it as interactions,
// and must not make the moved button's page active.
TEST_F(PagerController, TheControllersOwnUpdatesSwitchNoPage) {
  auto Root = LoadView(Pages("p") + Buttons("p.tab", 3));
  auto* Container = static_cast<TEKOSkinnedPaginatedContainer*>(Root->FindControl(u"p"));
  Container->SetActivePageIndex(2);
  // A state left on the first tab from before (a highlight link, say).
  Button(Root.get(), u"p.tab1")->SetStateIndex(1);
  auto Pager = Attached(Root.get(), u"p");
  EXPECT_EQ(Container->ActivePageIndex(), 2);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{0, 0, 1}));
  EXPECT_EQ(Changes, 1);
  Pager->SetCaptions({u"One"});
  EXPECT_EQ(Container->ActivePageIndex(), 2);
  // Freeing the last tab moves nobody's page either.
  Container->SetActivePageIndex(1);
  FreeObject(Button(Root.get(), u"p.tab3"));
  FreeObject(Button(Root.get(), u"p.tab1"));
  EXPECT_EQ(Container->ActivePageIndex(), 1);
  // The one tab left stands for page 0.
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{0}));
}

TEST_F(PagerController, CaptionsReachOnlyTheButtonsThatHaveOne) {
  auto Root = LoadView(Pages("p") + Buttons("p.tab", 3));
  Button(Root.get(), u"p.tab3")->SetPreviewText(u"own", true);
  auto Pager = Attached(Root.get(), u"p");
  Pager->SetCaptions({u"One", u"Two"});
  for (const auto& [ID, Text, UsePreview] :
       {std::tuple{u"p.tab1", u"One", false}, std::tuple{u"p.tab2", u"Two", false},
        std::tuple{u"p.tab3", u"own", true}}) {
    SCOPED_TRACE(Utf8(ID));
    EXPECT_EQ(Button(Root.get(), ID)->PreviewText(), Text);
    EXPECT_EQ(Button(Root.get(), ID)->UsePreviewText(), UsePreview);
  }
  EXPECT_EQ(Button(Root.get(), u"p.tab2")->DisplayText(), u"Two");
}

TEST_F(PagerController, DetachAndDestructionGiveTheControlsBack) {
  auto Root = LoadView(Pages("p") + Buttons("p.tab", 3));
  for (const Boolean ByDestruction : {false, true}) {
    SCOPED_TRACE(ByDestruction);
    auto Pager = Attached(Root.get(), u"p");
    Pager->SetCaptions({u"One", u"Two", u"Three"});
    Press(Button(Root.get(), u"p.tab2"));
    TEKOSkinnedPaginatedContainer* Container = Pager->Container();
    if (ByDestruction) {
      Pager.reset();
    } else {
      Pager->Detach();
      EXPECT_TRUE(Pager->Buttons().empty());
      EXPECT_EQ(Pager->Container(), nullptr);
    }
    EXPECT_EQ(Container->InteractEvent(), nullptr);
    for (const char16_t* ID : {u"p.tab1", u"p.tab2", u"p.tab3"}) {
      SCOPED_TRACE(Utf8(ID));
      EXPECT_EQ(Button(Root.get(), ID)->InteractEvent(), nullptr);
      EXPECT_EQ(Button(Root.get(), ID)->StateIndex(), 0);
      EXPECT_EQ(Button(Root.get(), ID)->PreviewText(), u"");
    }
    // The page stays where it was; a press no longer switches it.
    EXPECT_EQ(Container->ActivePageIndex(), 1);
    Press(Button(Root.get(), u"p.tab3"));
    EXPECT_EQ(Container->ActivePageIndex(), 1);
    Container->SetActivePageIndex(0);
  }
}

TEST_F(PagerController, AFreedButtonOrContainerIsDroppedAndTheRestKeepsWorking) {
  auto Root = LoadView(Pages("p") + Buttons("p.tab", 3));
  auto Pager = Attached(Root.get(), u"p");
  Changes = 0;
  FreeObject(Button(Root.get(), u"p.tab1"));
  // Dropped, then one update: the remaining buttons now stand for pages 0 and 1.
  EXPECT_EQ(IDs(*Pager), (std::vector<std::string>{"p.tab2", "p.tab3"}));
  EXPECT_EQ(Changes, 1);
  Press(Button(Root.get(), u"p.tab3"));
  EXPECT_EQ(Pager->Container()->ActivePageIndex(), 1);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{0, 1}));
  // Without its container the buttons stay hooked, show page 0 and switch nothing.
  FreeObject(Root->FindControl(u"p"));
  EXPECT_EQ(Pager->Container(), nullptr);
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{1, 0}));
  Press(Button(Root.get(), u"p.tab3"));
  EXPECT_EQ(States(*Pager), (std::vector<Integer>{1, 0}));
  // The whole tree going first leaves the controller nothing to reach; its own end then touches
  // no freed control.
  Root.reset();
  EXPECT_TRUE(Pager->Buttons().empty());
  Pager.reset();
}

TEST_F(PagerController, ALoadedPagerRegistersAndTheActivityControllerAttachesItToTheTree) {
  // The start-up installs this controller class.
  PutView(u"first", Named("SkinnedContainer", "first"));
  PutView(u"second", Named("SkinnedContainer", "second"));
  PutView(u"v", Named("SkinnedContainer", "_root",
                      Element("SkinnedPager", R"( name="tabs" view0="first" view1="second")") +
                          Buttons("tabs.tab", 2)));
  auto Root = Load(u"v", &Controller);
  ASSERT_EQ(Controller.InteractControllers().size(), 1u);
  auto* Pager = dynamic_cast<TEKOPagerInteractController*>(Controller.FindInteractController(u"tabs"));
  ASSERT_NE(Pager, nullptr);
  // Registered from the pager itself: the buttons around it are not found yet.
  EXPECT_TRUE(Pager->Buttons().empty());
  Controller.AttachInteractControllers(Root.get());
  EXPECT_EQ(IDs(*Pager), (std::vector<std::string>{"tabs.tab1", "tabs.tab2"}));
  TOXCStringList Captions;
  Captions.Add(u"First");
  Controller.AttachPager(Root.get(), u"tabs", TNotifyEvent([this](TObject*) { ++Changes; }), &Captions);
  EXPECT_EQ(Button(Root.get(), u"tabs.tab1")->PreviewText(), u"First");
  Press(Button(Root.get(), u"tabs.tab2"));
  EXPECT_EQ(static_cast<TEKOSkinnedPager*>(Root->FindControl(u"tabs"))->ActivePageIndex(), 1);
  EXPECT_GT(Changes, 0);
  // The activity controller's clear frees the pager controller, which lets the tree go.
  Controller.Clear();
  EXPECT_EQ(Button(Root.get(), u"tabs.tab2")->InteractEvent(), nullptr);
  EXPECT_EQ(Root->FindControl(u"tabs")->InteractEvent(), nullptr);
}

}  // namespace
