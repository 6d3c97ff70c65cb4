// The screen catalogue's framework: the element map, the standard elements of a control (a screen's
// own, a list item's, the tab buttons of custom pagers, the missing-only filter), the check of a
// required element with translated texts that are no format for one ID, the view repair that adds
// a button, a screen's creation in its steps, and the language file holding every key the skin
// model reads.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.MUI.h"
#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Messages.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::MakeControl;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

std::vector<std::string> Names(const TEKOElementMap& Map) {
  std::vector<std::string> Result;
  const TOwned<TOXCStringList> IDs = Map.ToStrings();
  for (Integer I = 0; I < IDs->Count(); ++I)
    Result.push_back(Utf8(IDs->GetString(I)));
  return Result;
}

// A screen of the tests: two required elements, one item element per item view, and a record of
// the steps CreateView runs.
class TTestWindowInfo : public TEKOCustomDialogWindowInfo {
 public:
  static const TTestWindowInfo* Instance() {
    static const TTestWindowInfo Info;
    return &Info;
  }
  UnicodeString ClassName() const override { return u"TTestWindowInfo"; }
  UnicodeString GetFileName() const override { return u"test.screen"; }
  void PopulateElements(TEKOElementMap* Map) const override {
    TEKOCustomDialogWindowInfo::PopulateElements(Map);
    Map->Add(u"test.list", TEKOSkinnedListView::StaticClass());
  }
  void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const override {
    Map->Add(ItemViewName + u".menu", TEKOSkinnedButton::StaticClass());
    Map->Add(u"item.text", TEKOSkinnedLabel::StaticClass());
  }
  void Setup(TEKOSkinFiler*, TEKOBaseControl* Root, TEKOActivityController*) const override {
    Steps.push_back("setup " + Utf8(Root->ID()));
  }
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override {
    TEKOCustomDialogWindowInfo::FillDemoData(Root, Controller);
    Steps.push_back("demo");
  }
  void AfterLoad(TEKOBaseControl*, Integer Mode) const override {
    Steps.push_back("mode " + std::to_string(Mode));
  }
  inline static std::vector<std::string> Steps;

 protected:
  TTestWindowInfo() = default;
};

// A language folder of the test's own with the given "Common" texts, the current language emptied
// afterwards.
class TLanguage {
 public:
  explicit TLanguage(const std::string& Common) {
    oxSetLangFolder(UTF8ToString(Folder.Path().string() + "/"));
    std::ofstream(Folder.Path() / "english.lng", std::ios::binary) << "[Common]\n" << Common;
    oxLocalization()->LoadFromFile(u"english.lng");
  }
  ~TLanguage() {
    oxLocalization()->Clear();
    oxLocalization()->SetFileName(u"");
    oxSetLangFolder(u"");
  }

 private:
  TTempFolder Folder{"oxwindowinfo"};
};

class WindowInfo : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override { TTestWindowInfo::Steps.clear(); }

  // A screen view with the given children of its root container.
  TOwned<TEKOBaseControl> View(const std::string& Inner) {
    PutView(u"test.screen", Element("SkinnedContainer", "", Inner));
    return Load(u"test.screen", &Controller);
  }

  TEKOActivityController Controller;
};

TEST(ElementMap, AddReplacesRemoveForgetsAndTheIDsComeSorted) {
  TEKOElementMap Map;
  Map.Add(u"b", TEKOSkinnedLabel::StaticClass());
  Map.Add(u"a", TEKOSkinnedButton::StaticClass());
  Integer Initialized = 0;
  Map.Add(u"b", TEKOSkinnedContainer::StaticClass(), [&](TEKOBaseControl*) { ++Initialized; },
          {u"b.1", u"b.2"});
  EXPECT_EQ(Map.Count(), 2);
  TEKOElementMap::TElementInfo Info;
  ASSERT_TRUE(Map.TryGetInfo(u"b", Info));
  EXPECT_EQ(Info.ControlClass, TEKOSkinnedContainer::StaticClass());
  EXPECT_EQ(Info.SubElements, (std::vector<UnicodeString>{u"b.1", u"b.2"}));
  ASSERT_TRUE(Info.Initializer);
  Info.Initializer(nullptr);
  EXPECT_EQ(Initialized, 1);
  EXPECT_EQ(Names(Map), (std::vector<std::string>{"a", "b"}));
  Map.Remove(u"a");
  EXPECT_FALSE(Map.Contains(u"a"));
  EXPECT_FALSE(Map.TryGetInfo(u"a", Info));
  EXPECT_EQ(Info.ControlClass, nullptr);
}

TEST_F(WindowInfo, TheScreensElementsWithOneTabButtonPerPageOfACustomPaginatedContainer) {
  const std::string Pages =
      Element("SkinnedContainer", "") + Element("SkinnedContainer", "") + Element("SkinnedContainer", "");
  auto Root = View(Element("SkinnedPaginatedContainer", " name=\"_pages\"", Pages) +
                   Element("SkinnedPaginatedContainer", " name=\"pages\"", Pages) +
                   // Only the paginated container itself makes tab buttons, no class derived from it.
                   Element("SkinnedPager", " name=\"_pager\"", Pages));
  auto Map = TTestWindowInfo::Instance()->GetStandardElements(Root.get(), false);
  EXPECT_EQ(Names(*Map),
            (std::vector<std::string>{"_pages_tab1", "_pages_tab2", "_pages_tab3", "dialogs.action.back",
                                      "dialogs.description", "dialogs.title", "test.list"}));
  TEKOElementMap::TElementInfo Info;
  ASSERT_TRUE(Map->TryGetInfo(u"_pages_tab2", Info));
  EXPECT_EQ(Info.ControlClass, TEKOSkinnedButton::StaticClass());
}

TEST_F(WindowInfo, MissingOnlyLeavesOutWhatTheScopeCarries) {
  auto Root = View(Element("SkinnedLabel", " name=\"dialogs.title\"") +
                   Element("SkinnedContainer", "", Element("SkinnedLabel", " name=\"DIALOGS.DESCRIPTION\"")));
  auto Map = TTestWindowInfo::Instance()->GetStandardElements(Root->Controls(0), true);
  EXPECT_EQ(Names(*Map), (std::vector<std::string>{"dialogs.action.back", "test.list"}));

  auto Complete = View(Element("SkinnedLabel", " name=\"dialogs.title\"") +
                       Element("SkinnedLabel", " name=\"dialogs.description\"") +
                       Element("SkinnedButton", " name=\"dialogs.action.back\"") +
                       Element("SkinnedListView", " name=\"test.list\""));
  EXPECT_EQ(TTestWindowInfo::Instance()->GetStandardElements(Complete.get(), true)->Count(), 0);
}

TEST_F(WindowInfo, AControlInsideAListItemGetsTheItemsElements) {
  PutView(u"row", Element("SkinnedContainer", "",
                          Element("SkinnedLabel", " name=\"item.text\"") +
                              Element("SkinnedContainer", " name=\"_box\"",
                                      Element("SkinnedLabel", " name=\"_deep\""))));
  auto Root = View(Element("SkinnedListView", " name=\"test.list\""));
  auto* List = static_cast<TEKOSkinnedListView*>(Root->FindControl(u"test.list"));
  TEKOSkinnedListViewItem* Item = List->AddItem(&Filer, u"row");
  TEKOBaseControl* Deep = Root->FindControl(u"_deep");
  ASSERT_NE(Deep, nullptr);
  EXPECT_EQ(Names(*TTestWindowInfo::Instance()->GetStandardElements(Deep, false)),
            (std::vector<std::string>{"item.text", "row.menu"}));
  EXPECT_EQ(Names(*TTestWindowInfo::Instance()->GetStandardElements(Item, true)),
            (std::vector<std::string>{"row.menu"}));
  // The list itself is outside every item: the screen's elements.
  EXPECT_TRUE(TTestWindowInfo::Instance()->GetStandardElements(List, false)->Contains(u"dialogs.title"));
}

TEST_F(WindowInfo, CheckElementWarnsWithTheTranslatedTextWhateverItsSpecifiers) {
  auto Root = View(Element("SkinnedLabel", " name=\"dialogs.title\""));
  struct {
    const char* Text;
    const char* Warning;
  } Cases[] = {
      {"Add \"%s\" to the view", "Add \"x.y\" to the view"},
      // A translation whose format does not fit one text: the text and the ID side by side.
      {"Add element number %d", "Add element number %d x.y"},
      {"%s needs %s", "%s needs %s x.y"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TLanguage Language(std::string("sWarningStandardElementNeeded=") + C.Text + "\n");
    std::vector<std::pair<std::string, Integer>> Warnings;
    auto Collect = [&](const UnicodeString& Text, Integer Severity) {
      Warnings.emplace_back(Utf8(Text), Severity);
    };
    EXPECT_NO_THROW(TTestWindowInfo::Instance()->CheckElement(Root.get(), u"x.y", Collect));
    TTestWindowInfo::Instance()->CheckElement(Root.get(), u"DIALOGS.TITLE", Collect);
    EXPECT_EQ(Warnings,
              (std::vector<std::pair<std::string, Integer>>{{C.Warning, EKOSeverityCriticalWarning}}));
  }
}

TEST(Messages, AKeyTheLanguageLacksGivesAnEmptyText) {
  TLanguage Language("sQuerySaveTheChanges=Keep it?\n");
  EXPECT_EQ(Utf8(sQuerySaveTheChanges()), "Keep it?");
  EXPECT_EQ(Utf8(sWarningProjectUpgraded()), "");
  EXPECT_EQ(Utf8(sWarningCommonPlaylistScreen()), "");
}

TEST_F(WindowInfo, EnsureElementAddsTheButtonOnlyWhereNoneHasTheBinder) {
  auto Root = View(Element("SkinnedContainer", "",
                           Element("SkinnedButton", " name=\"_b\" binder=\"Dialogs.DSP.Action.MusicFX\"")));
  TEKOConvertView::EnsureElement(Root.get(), TEKOSkinnedButton::StaticClass(),
                                 u"dialogs.dsp.links.hasMusicFX", u"dialogs.dsp.action.musicFX");
  EXPECT_EQ(Root->ControlCount(), 1);

  // A label with the binder is no button: the button is added as the root's last child.
  auto Other = View(Element("SkinnedLabel", " name=\"_l\" binder=\"dialogs.dsp.action.musicFX\"") +
                    Element("SkinnedContainer", " name=\"_c\""));
  TEKOConvertView::EnsureElement(Other.get(), TEKOSkinnedButton::StaticClass(),
                                 u"dialogs.dsp.links.hasMusicFX", u"dialogs.dsp.action.musicFX");
  ASSERT_EQ(Other->ControlCount(), 3);
  TEKOBaseControl* Added = Other->Controls(2);
  EXPECT_EQ(Added->ClassType(), TEKOSkinnedButton::StaticClass());
  EXPECT_EQ(Utf8(Added->Bindings()->Binder()), "dialogs.dsp.action.musicFX");
  EXPECT_EQ(Utf8(Added->Bindings()->LinkVisibility()), "dialogs.dsp.links.hasMusicFX");
  EXPECT_EQ(Added->PlaceInfo()->Size()->GetSize(), (TSize{80, 80}));
}

TEST_F(WindowInfo, CreateViewNamesTheRootAfterTheScreenAndRunsItsSteps) {
  // The file's own built-in ID gives way to the screen's name.
  PutView(u"test.screen", Element("SkinnedContainer", " name=\"something.else\""));
  TEKOViewTarget Target{2, 2};
  TEKOSkinFiler TabletFiler(&Skin, Target);
  auto Root = TTestWindowInfo::Instance()->CreateView(&TabletFiler, &Controller, Target);
  EXPECT_EQ(Utf8(Root->ID()), "test.screen");
  EXPECT_EQ(TTestWindowInfo::Steps, (std::vector<std::string>{"setup test.screen", "demo", "mode 0"}));
  // Read from the default folder, the less specific one.
  EXPECT_EQ(Target.DeviceType, 0);
  EXPECT_EQ(Target.Orientation, 0);
}

TEST_F(WindowInfo, AScreenWhoseViewIsMissingIsNotCreated) {
  TEKOViewTarget Target = Filer.Target();
  EXPECT_THROW(TTestWindowInfo::Instance()->CreateView(&Filer, &Controller, Target), Exception);
  EXPECT_TRUE(TTestWindowInfo::Steps.empty());
}

TEST(WindowInfoRepository, FindIgnoresCaseAndKnowsOnlyTheScreens) {
  TEKOWindowInfoClass Found = nullptr;
  ASSERT_TRUE(TEKOWindowInfoRepository::Find(u"MAIN.PLAYLIST", Found));
  EXPECT_EQ(Found, TEKOMainPlaylistWindowInfo::Class());
  // The main screen's name is no prefix match for its parts, nor theirs for it.
  ASSERT_TRUE(TEKOWindowInfoRepository::Find(u"Main", Found));
  EXPECT_EQ(Found, TEKOMainWindowInfo::Class());
  EXPECT_FALSE(TEKOWindowInfoRepository::Find(u"main.player", Found));
  EXPECT_EQ(Found, nullptr);
  EXPECT_THROW(TEKOWindowInfoRepository::Items(TEKOWindowInfoRepository::Count()),
               EArgumentOutOfRangeException);
}

// Every key of "Common" the skin model reads is in the English language file beside the program.
TEST(LanguageFile, HoldsEveryCommonKeyTheSkinModelReads) {
  std::set<std::string> Keys;
  // The lookups are written oxLangGet(u"Common", u"Key", ...) or, in the text accessors,
  // CommonText(u"Key").
  const char* const Openers[] = {"oxLangGet(u\"Common\", u\"", "CommonText(u\""};
  for (const auto& Entry : std::filesystem::directory_iterator(OX_SKIN_SOURCES_DIR)) {
    if (Entry.path().extension() != ".cpp") continue;
    std::ifstream File(Entry.path());
    std::stringstream Text;
    Text << File.rdbuf();
    const std::string Source = Text.str();
    for (const std::string Opener : Openers)
      for (size_t At = Source.find(Opener); At != std::string::npos; At = Source.find(Opener, At + 1)) {
        const size_t Start = At + Opener.size();
        Keys.insert(Source.substr(Start, Source.find('"', Start) - Start));
      }
  }
  EXPECT_GE(Keys.count("sWarningStandardElementNeeded"), 1u);
  oxLocalization()->LoadFromFile(u"english.lng");
  for (const std::string& Key : Keys) {
    SCOPED_TRACE(Key);
    EXPECT_NE(Utf8(oxLangGet(u"Common", UTF8ToString(Key), u"<missing>")), "<missing>");
  }
  oxLocalization()->Clear();
  oxLocalization()->SetFileName(u"");
}

}  // namespace
