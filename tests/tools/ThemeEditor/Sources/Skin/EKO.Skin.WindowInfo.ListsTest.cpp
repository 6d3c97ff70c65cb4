// The list screens and the main screen: the names each descriptor offers, the hints of Validate,
// the sample rows of the list preview and the rows and links of each preview mode, the player's
// demo state with the play button, the part-repeat container the editor makes, and the main view
// read whatever its root element is called and written back as "mainView". The views are small
// files of our own put into an empty skin.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.MUI.h"
#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.Variants.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Messages.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Container;
using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// Attributes is passed on as it stands; the callers begin it with a space, as in ( name="_title"),
// so the helpers add no separator of their own.
std::string Label(const std::string& Attributes) {
  return Element("SkinnedLabel", Attributes);
}
std::string Image(const std::string& Attributes) {
  return Element("SkinnedImageDisplay", Attributes);
}
// The name is the one ListOf looks up, and the element has to be a SkinnedListView because ListOf
// casts what it finds without checking its class.
std::string PlaylistList() {
  return Element("SkinnedListView", R"( name="dialogs.playlist.list")");
}

// The order matters: the rows the preview makes for these three suffixes carry the tags 0, 1 and 2
// in the same order.
const char* const Suffixes[] = {"", ".delete", ".sort"};

// Populate is a pointer to member, so one helper reads actions, links and values alike; the three
// methods share a signature. Names are kept in the order they are offered and duplicates stay in,
// which the check for repeated names relies on.
std::vector<std::string> Names(void (TEKOWindowInfo::*Populate)(const TEKONameCallback&) const,
                               TEKOWindowInfoClass Info) {
  std::vector<std::string> Result;
  (Info->*Populate)([&](const UnicodeString& Name) { Result.push_back(Utf8(Name)); });
  return Result;
}

// What Info offers beyond Base, in order; every name of Base must come first, as inherited.
std::vector<std::string> Added(void (TEKOWindowInfo::*Populate)(const TEKONameCallback&) const,
                               TEKOWindowInfoClass Info, TEKOWindowInfoClass Base) {
  const std::vector<std::string> All = Names(Populate, Info);
  const std::vector<std::string> Inherited = Names(Populate, Base);
  EXPECT_GE(All.size(), Inherited.size());
  EXPECT_TRUE(std::equal(Inherited.begin(), Inherited.end(), All.begin()));
  // The part left after the inherited names; for the main playlist screen over the main part this
  // is the one action dialogs.playlist.tabs.
  return std::vector<std::string>(All.begin() + std::min(All.size(), Inherited.size()), All.end());
}

// The string list that ToStrings hands out belongs to the caller, hence TOwned. The tests compare
// the whole vector, so order counts as well as content; their expected IDs are written in
// alphabetical order.
std::vector<std::string> IDs(const TEKOElementMap* Map) {
  std::vector<std::string> Result;
  const TOwned<TOXCStringList> List = Map->ToStrings();
  for (Integer I = 0; I < List->Count(); ++I)
    Result.push_back(Utf8(List->GetString(I)));
  return Result;
}

// The fixture shared by the tests here. A test first puts its view files into the skin, then has a
// descriptor build the screen against Controller, and at the end reads the control tree and the
// links. googletest makes a new fixture for each test, so the controller's links and variables do
// not carry over from one to the next.
class ListScreens : public ::testing::Test, protected TViewFiles {
 protected:
  // Sets the density before a view is loaded, so that the sizes do not depend on the skin's own
  // default.
  void SetUp() override { Skin.Details()->SetDensity(1.0f); }
  // The localization is reached through a free function and outlives the fixture. Without this a
  // language loaded by one test, as the Validate test does, would still be in force in the next.
  void TearDown() override {
    auto Empty = MakeOwned<TStringStream>(u"");
    oxLocalization()->LoadFromStream(Empty.get());
    SetActiveColorPalette(nullptr);
  }

  // The nine sample row views, each a container named after its file with what the preview
  // fills in, plus the music library's summary and thumbnails.
  void PutRowViews() {
    // Three kinds of row times three suffixes give nine files; the summary and the two thumbnails
    // below bring them to the twelve rows the music library shows. Only the controls the preview
    // writes to are put in: two labels for a group, a picture for a card.
    for (const char* Suffix : Suffixes) {
      const std::string S = Suffix;
      PutView(UTF8ToString("common.playlist.group" + S),
              Container(R"( placement_height="20")",
                        Label(R"( name="playlist.label.text")") + Label(R"( name="playlist.label.count")")));
      PutView(UTF8ToString("common.playlist.item" + S), Container(R"( placement_height="30")"));
      PutView(UTF8ToString("common.playlist.card" + S),
              Container(R"( placement_height="40")", Image(R"( name="playlist.item.image")")));
    }
    // The summary has a single view with no suffixed variants, and carries the four elements the
    // music library fills with demo content.
    PutView(
        u"common.playlist.summary",
        Container(R"( placement_height="50")",
                  Image(R"( name="playlist.item.image")") + Label(R"( name="playlist.item.description")") +
                      Label(R"( name="playlist.item.details")") + Label(R"( name="playlist.item.text")")));
    // Thumbnails have no sorting variant, so the shared Suffixes array cannot be used here.
    for (const char* Suffix : {"", ".delete"})
      PutView(UTF8ToString(std::string("common.playlist.thumbnail") + Suffix),
              Container(R"( placement_height="60")", Image(R"( name="playlist.item.image")")));
  }

  // Runs CreateView, which also fills in the preview's demo content and links. They go to the
  // fixture's Controller, the one Link reads. The caller owns the returned root.
  TOwned<TEKOBaseControl> Create(TEKOWindowInfoClass Info) {
    TEKOViewTarget Target = Filer.Target();
    return Info->CreateView(&Filer, &Controller, Target);
  }

  // Gives nullptr when the view has no list. The cast is unchecked, so the control of that name
  // has to be a list view.
  static TEKOSkinnedListView* ListOf(TEKOBaseControl* Root) {
    return static_cast<TEKOSkinnedListView*>(Root->FindControl(u"dialogs.playlist.list"));
  }

  // "id:tag" of every row, "+" when it is visible.
  static std::vector<std::string> Rows(TEKOBaseControl* Root) {
    // A hidden deletion row reads "common.playlist.item.delete:1" and a shown normal one
    // "common.playlist.item:0+". The view must contain the playlist list, as it is used without a
    // null check.
    std::vector<std::string> Result;
    TEKOBaseControl* List = ListOf(Root);
    for (Integer I = 0; I < List->ControlCount(); ++I) {
      TEKOBaseControl* Row = List->Controls(I);
      Result.push_back(Utf8(Row->ID()) + ":" + std::to_string(Row->Tag()) + (Row->Visible() ? "+" : ""));
    }
    return Result;
  }

  // EXPECT_NE records the failure but does not leave the function, so the null case still needs a
  // return value and the test goes on. The cast is unchecked: ID must name a label.
  static std::string TextOf(TEKOBaseControl* Root, const UnicodeString& ID) {
    TEKOBaseControl* Found = Root->FindControl(ID);
    EXPECT_NE(Found, nullptr) << Utf8(ID);
    return Found ? Utf8(static_cast<TEKOSkinnedLabel*>(Found)->DisplayText()) : "";
  }

  // A null result can mean an image control without a picture or no control at all. The
  // expectation tells them apart: a missing control fails the test even where the caller expects
  // nullptr.
  static TOXCImage* PictureOf(TEKOBaseControl* Root, const UnicodeString& ID) {
    TEKOBaseControl* Found = Root->FindControl(ID);
    EXPECT_NE(Found, nullptr) << Utf8(ID);
    return Found ? static_cast<TEKOSkinnedImageDisplay*>(Found)->Picture() : nullptr;
  }

  // Takes the full link name and asks the fixture's Controller only; a test that builds screens on
  // controllers of its own has to query those directly.
  Boolean Link(const char* Name) { return Controller.GetLink(UTF8ToString(Name)); }

  // Shared by all the screens a test builds through Create, so a link or variable set for one is
  // still there when the next is made.
  TEKOActivityController Controller;
};

// ---------------------------------------------------------------------------------------------
TEST_F(ListScreens, EachScreenIsRegisteredUnderItsFileName) {
  // Two of the names are written in a different case on purpose: "MAIN" and "Main.MusicLibrary"
  // must find the same descriptors as their lower-case file names.
  const std::pair<const char16_t*, TEKOWindowInfoClass> Cases[] = {
      {u"MAIN", TEKOMainWindowInfo::Class()},
      {u"main.playlist", TEKOMainPlaylistWindowInfo::Class()},
      {u"Main.MusicLibrary", TEKOMainMusicLibraryWindowInfo::Class()},
      {u"common.playlist", TEKOCommonPlaylistWindowInfo::Class()},
  };
  for (const auto& [Name, Info] : Cases) {
    SCOPED_TRACE(Utf8(Name));
    TEKOWindowInfoClass Found = nullptr;
    // An assertion rather than an expectation, since Found means nothing for the comparison below
    // when the lookup fails.
    ASSERT_TRUE(TEKOWindowInfoRepository::Find(Name, Found));
    EXPECT_EQ(Found, Info);
  }
  // The abstract ones have no view of their own.
  EXPECT_THROW(TEKOListBasedWindowInfo::Class()->GetFileName(), EAbstractError);
  EXPECT_THROW(TEKOMainWindowPartInfo::Class()->GetFileName(), EAbstractError);
}

TEST_F(ListScreens, EachDescriptorAddsItsNamesOnceAfterTheInheritedOnes) {
  // Each row names a descriptor and its direct base, and the counts cover only what it adds. They
  // add up along the chain: the main playlist has 13 + 40 + 1 = 54 actions beyond those of the
  // custom dialog. A name added to a descriptor means raising its count here, and changing the
  // first or last name if it goes at an end.
  struct {
    const char* Name;
    TEKOWindowInfoClass Info;
    TEKOWindowInfoClass Base;
    size_t Actions, Links, Values;
    const char* FirstAction;
    const char* LastAction;
    const char* FirstLink;
    const char* LastLink;
  } Cases[] = {
      {"list based", TEKOListBasedWindowInfo::Class(), TEKOCustomDialogWindowInfo::Class(), 13, 14, 1,
       "dialogs.playlist.action.add", "dialogs.playlist.value.progress",
       "dialogs.playlist.links.isDefaultMode", "dialogs.playlist.links.isSummaryVisible"},
      {"common playlist", TEKOCommonPlaylistWindowInfo::Class(), TEKOListBasedWindowInfo::Class(), 0, 0, 0,
       "", "", "", ""},
      {"main part", TEKOMainWindowPartInfo::Class(), TEKOListBasedWindowInfo::Class(), 40, 20, 3,
       "dialogs.playlist.action.showPlaylistChooser", "dialogs.player.value.trackInfo",
       "dialogs.player.links.canSeek", "dialogs.player.links.isURL"},
      {"main playlist", TEKOMainPlaylistWindowInfo::Class(), TEKOMainWindowPartInfo::Class(), 1, 0, 0,
       "dialogs.playlist.tabs", "dialogs.playlist.tabs", "", ""},
      {"music library", TEKOMainMusicLibraryWindowInfo::Class(), TEKOMainWindowPartInfo::Class(), 8, 1, 1,
       "dialogs.musiclibrary.action.chooseLayout", "dialogs.musiclibrary.tabs",
       "dialogs.musiclibrary.links.isRoot", "dialogs.musiclibrary.links.isRoot"},
      {"main", TEKOMainWindowInfo::Class(), TEKOMainWindowPartInfo::Class(), 0, 0, 0, "", "", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Actions = Added(&TEKOWindowInfo::PopulateActions, C.Info, C.Base);
    const auto Links = Added(&TEKOWindowInfo::PopulateLinks, C.Info, C.Base);
    const auto Values = Added(&TEKOWindowInfo::PopulateValues, C.Info, C.Base);
    EXPECT_EQ(Actions.size(), C.Actions);
    EXPECT_EQ(Links.size(), C.Links);
    EXPECT_EQ(Values.size(), C.Values);
    // front and back need a non-empty vector, so a descriptor that adds nothing skips this and its
    // first and last names in the table are not read.
    if (!Actions.empty()) {
      EXPECT_EQ(Actions.front(), C.FirstAction);
      EXPECT_EQ(Actions.back(), C.LastAction);
    }
    if (!Links.empty()) {
      EXPECT_EQ(Links.front(), C.FirstLink);
      EXPECT_EQ(Links.back(), C.LastLink);
    }
    // No name twice, and every value is a link the screen offers.
    for (auto Populate : {&TEKOWindowInfo::PopulateActions, &TEKOWindowInfo::PopulateLinks,
                          &TEKOWindowInfo::PopulateValues}) {
      // The full list is used, not only the additions, so a descendant that repeats an inherited
      // name is caught too: the set would then be smaller than the vector.
      const auto All = Names(Populate, C.Info);
      EXPECT_EQ(std::set<std::string>(All.begin(), All.end()).size(), All.size());
    }
    // Again the full lists, so that a value may belong to a link that was inherited rather than
    // added by the same descriptor.
    const auto AllLinks = Names(&TEKOWindowInfo::PopulateLinks, C.Info);
    for (const std::string& Value : Names(&TEKOWindowInfo::PopulateValues, C.Info))
      EXPECT_NE(std::find(AllLinks.begin(), AllLinks.end(), Value), AllLinks.end()) << Value;
  }
  // The player's actions are those the play button and the demo texts bind to.
  const auto Player = Names(&TEKOWindowInfo::PopulateActions, TEKOMainWindowPartInfo::Class());
  for (const char* Name : {"dialogs.action.navigator", "dialogs.player.action.playPause",
                           "dialogs.player.action.tempo", "dialogs.player.value.albumArt"})
    EXPECT_NE(std::find(Player.begin(), Player.end(), Name), Player.end()) << Name;
}

TEST_F(ListScreens, ItemElementsFollowTheRowViewsName) {
  // The kind of row is read from the view's name, whatever its case and suffix:
  // "common.playlist.Group.delete" counts as a group and "common.playlist.CARD" as a card. The
  // summary and thumbnail cases show that a name a descriptor has no special rule for gets the
  // menu alone.
  struct {
    TEKOWindowInfoClass Info;
    const char16_t* ItemView;
    std::vector<std::string> Elements;
  } Cases[] = {
      {TEKOCommonPlaylistWindowInfo::Class(), u"common.playlist.Group.delete", {}},
      {TEKOCommonPlaylistWindowInfo::Class(), u"common.playlist.item.sort", {"playlist.item.menu"}},
      {TEKOCommonPlaylistWindowInfo::Class(),
       u"common.playlist.CARD",
       {"playlist.item.image", "playlist.item.menu"}},
      // A name holding both: no menu for a group, the picture for a card.
      {TEKOMainPlaylistWindowInfo::Class(), u"groupcard", {"playlist.item.image"}},
      {TEKOMainMusicLibraryWindowInfo::Class(),
       u"common.playlist.Summary",
       {"playlist.item.description", "playlist.item.details", "playlist.item.image", "playlist.item.text"}},
      {TEKOMainMusicLibraryWindowInfo::Class(), u"common.playlist.thumbnail", {"playlist.item.menu"}},
      // Only the music library knows the summary.
      {TEKOMainPlaylistWindowInfo::Class(), u"common.playlist.summary", {"playlist.item.menu"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Utf8(C.Info->ClassName() + u" " + C.ItemView));
    // A new map for each case, since PopulateItemElements adds to the map it is given.
    TEKOElementMap Map;
    C.Info->PopulateItemElements(C.ItemView, &Map);
    EXPECT_EQ(IDs(&Map), C.Elements);
    TEKOElementMap::TElementInfo Info;
    // Which elements are present was settled by the comparison above, so an absent one is simply
    // passed over here and only the control class of a present one is checked.
    if (Map.TryGetInfo(u"playlist.item.image", Info)) {
      EXPECT_EQ(Info.ControlClass, TEKOSkinnedImageDisplay::StaticClass());
    }
    if (Map.TryGetInfo(u"playlist.item.menu", Info)) {
      EXPECT_EQ(Info.ControlClass, TEKOSkinnedButton::StaticClass());
    }
  }
}

TEST_F(ListScreens, TheMainScreenNeedsTheContentHostButNoBackButton) {
  // Both descriptors come from the main part, yet the sets differ by one name each way: the main
  // screen has main.content.host and lacks dialogs.action.back, and the playlist the reverse.
  TEKOElementMap Main, Part;
  TEKOMainWindowInfo::Class()->PopulateElements(&Main);
  TEKOMainPlaylistWindowInfo::Class()->PopulateElements(&Part);
  EXPECT_EQ(IDs(&Main), (std::vector<std::string>{"dialogs.description", "dialogs.title", "main.content.host",
                                                  "player.partRepeat.floatView"}));
  EXPECT_EQ(IDs(&Part), (std::vector<std::string>{"dialogs.action.back", "dialogs.description",
                                                  "dialogs.title", "player.partRepeat.floatView"}));
  TEKOElementMap::TElementInfo Info;
  ASSERT_TRUE(Main.TryGetInfo(u"main.content.host", Info));
  EXPECT_EQ(Info.ControlClass, TEKOContentHostView::StaticClass());
  ASSERT_TRUE(Part.TryGetInfo(u"player.partRepeat.floatView", Info));
  EXPECT_EQ(Info.ControlClass, TEKOSkinnedFloatContainer::StaticClass());
  // The float container gets its colour, size and labels from this initializer, so an entry
  // without one would give the editor a bare container.
  EXPECT_TRUE(static_cast<bool>(Info.Initializer));
}

TEST_F(ListScreens, ValidateReportsTheHintsInOrderAndTheMissingContentHost) {
  // Loaded before Validate runs, because the reports are compared by their text. The %s takes the
  // ID of the missing element, so "need %s" becomes "need main.content.host".
  auto Language = MakeOwned<TStringStream>(
      u"[Common]\nsWarningCommonPlaylistElements=rows\nsWarningCommonPlaylistScreen=screen\n"
      u"sWarningStandardElementNeeded=need %s\n");
  oxLocalization()->LoadFromStream(Language.get());
  PutView(u"main", R"(<mainView><view name="main.content.host"/></mainView>)");
  PutView(u"bare", Container(""));
  TEKOViewTarget Target = Filer.Target();
  auto WithHost = TEKOMainWindowInfo::Class()->LoadView(&Filer, &Controller, Target);
  // One bare root serves four cases: the three list screens give their hints without needing any
  // particular content, and the main screen finds its host missing.
  auto Bare = Load(u"bare");
  struct {
    const char* Name;
    TEKOWindowInfoClass Info;
    TEKOBaseControl* Root;
    // Each entry is the text followed by its severity: hints come with 4, the missing element with
    // 3. The order counts too, as the common playlist gives its screen hint before the one on
    // rows.
    std::vector<std::string> Reports;
  } Cases[] = {
      {"common playlist", TEKOCommonPlaylistWindowInfo::Class(), Bare.get(), {"screen 4", "rows 4"}},
      {"main playlist", TEKOMainPlaylistWindowInfo::Class(), Bare.get(), {"rows 4"}},
      {"music library", TEKOMainMusicLibraryWindowInfo::Class(), Bare.get(), {"rows 4"}},
      {"main with its host", TEKOMainWindowInfo::Class(), WithHost.get(), {}},
      {"main without", TEKOMainWindowInfo::Class(), Bare.get(), {"need main.content.host 3"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Reports;
    // The callback writes into the vector of this iteration, so it is complete once Validate
    // returns.
    C.Info->Validate(C.Root, [&](const UnicodeString& Text, Integer Severity) {
      Reports.push_back(Utf8(Text) + " " + std::to_string(Severity));
    });
    EXPECT_EQ(Reports, C.Reports);
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListScreens, SetupLoadsTheSampleRowsWithTheirTagsAndDemoContent) {
  // The row files have to exist before the screen is created: with a list in the view, a missing
  // row view makes CreateView throw.
  PutRowViews();
  PutView(u"common.playlist", Container("", PlaylistList()));
  auto Root = Create(TEKOCommonPlaylistWindowInfo::Class());
  EXPECT_EQ(Utf8(Root->ID()), "common.playlist");
  // Rows come kind by kind and by tag within a kind, so the index is 3 * kind + tag: the card's
  // deletion row is 3 * 2 + 1 = 7. A new screen is in the default mode, which shows only tag 0.
  EXPECT_EQ(Rows(Root.get()),
            (std::vector<std::string>{
                "common.playlist.group:0+", "common.playlist.group.delete:1", "common.playlist.group.sort:2",
                "common.playlist.item:0+", "common.playlist.item.delete:1", "common.playlist.item.sort:2",
                "common.playlist.card:0+", "common.playlist.card.delete:1", "common.playlist.card.sort:2"}));
  TEKOBaseControl* List = ListOf(Root.get());
  // Needed before the picture comparisons, which would also hold if both sides were null.
  ASSERT_NE(EKODemoAlbumArt(), nullptr);
  // Groups are at 0 to 2 and cards at 6 to 8. Two rows of each kind are hidden in this mode but
  // must have their demo content already, since a change of mode only shows and hides rows.
  for (Integer I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(TextOf(List->Controls(I), u"playlist.label.text"), "Group Title");
    EXPECT_EQ(TextOf(List->Controls(I), u"playlist.label.count"), "9999");
    EXPECT_EQ(PictureOf(List->Controls(6 + I), u"playlist.item.image"), EKODemoAlbumArt());
  }
}

TEST_F(ListScreens, TheMusicLibraryAddsItsSummaryFirstAndTwoThumbnailsLast) {
  PutRowViews();
  PutView(u"main.musiclibrary", Container("", PlaylistList() + Label(R"( name="dialogs.title")")));
  auto Root = Create(TEKOMainMusicLibraryWindowInfo::Class());
  const auto All = Rows(Root.get());
  // 1 summary + 9 common rows + 2 thumbnails. It is asserted because the indices 10 and 11 are
  // used below.
  ASSERT_EQ(All.size(), 12u);
  // The tag -1 matches no mode's tag, which sets the summary apart from the rows that come and go
  // with the mode.
  EXPECT_EQ(All.front(), "common.playlist.summary:-1+");
  EXPECT_EQ(All[1], "common.playlist.group:0+");
  EXPECT_EQ(All[10], "common.playlist.thumbnail:0+");
  EXPECT_EQ(All[11], "common.playlist.thumbnail.delete:1");
  TEKOBaseControl* List = ListOf(Root.get());
  auto* Summary = static_cast<TEKOSkinnedListViewItem*>(List->Controls(0));
  EXPECT_FALSE(Summary->Thumbnail());
  EXPECT_EQ(PictureOf(Summary, u"playlist.item.image"), EKODemoAlbumArt());
  EXPECT_EQ(TextOf(Summary, u"playlist.item.description"), "Artist - Album");
  EXPECT_EQ(TextOf(Summary, u"playlist.item.details"), "123 / 1:23:55.600");
  EXPECT_EQ(TextOf(Summary, u"playlist.item.text"), "Title");
  // The summary at index 0 moves the nine common rows to 1 to 9, which leaves 10 and 11 for the
  // thumbnails. They must be marked as thumbnails; the summary and an ordinary row must not be.
  for (Integer I : {10, 11}) {
    auto* Thumbnail = static_cast<TEKOSkinnedListViewItem*>(List->Controls(I));
    EXPECT_TRUE(Thumbnail->Thumbnail());
    EXPECT_EQ(PictureOf(Thumbnail, u"playlist.item.image"), EKODemoAlbumArt());
  }
  EXPECT_FALSE(static_cast<TEKOSkinnedListViewItem*>(List->Controls(1))->Thumbnail());
  // The music library has a title of its own, where the main playlist and the main screen show
  // "Playlist Name".
  EXPECT_EQ(TextOf(Root.get(), u"dialogs.title"), "Albums View");
  EXPECT_TRUE(Link("dialogs.musiclibrary.links.isRoot"));
}

TEST_F(ListScreens, ARowViewTheSkinLacksStopsTheScreen) {
  // The screen's own view is there and has a list, so what cannot be found is a row view. The rows
  // are not optional once there is a list to hold them.
  PutView(u"common.playlist", Container("", PlaylistList()));
  TEKOViewTarget Target = Filer.Target();
  EXPECT_THROW(TEKOCommonPlaylistWindowInfo::Class()->CreateView(&Filer, &Controller, Target),
               EEKONotFoundException);
}

TEST_F(ListScreens, APlaylistWithoutListStillGetsItsModeLinks) {
  // The row views are left out as well: without a list they are not loaded, so their absence does
  // not stop the screen as it does in the test before.
  PutView(u"common.playlist", Container("", Label(R"( name="dialogs.title")")));
  auto Root = Create(TEKOCommonPlaylistWindowInfo::Class());
  EXPECT_EQ(Root->FindControl(u"dialogs.playlist.list"), nullptr);
  for (const char* Name : {"isDefaultMode", "isDefaultOrSelectionMode", "isDeletionAvailable",
                           "isToggleSortingModeAvailable", "isSummaryVisible"})
    EXPECT_TRUE(Link((std::string("dialogs.playlist.links.") + Name).c_str())) << Name;
  EXPECT_FALSE(Link("dialogs.playlist.links.isSearchMode"));
  // Runs on the tree already built, as when the preview mode is switched. The new mode's link must
  // be set and the old mode's cleared.
  TEKOCommonPlaylistWindowInfo::Class()->AfterLoad(Root.get(), EKOPreviewModeSearch);
  EXPECT_TRUE(Link("dialogs.playlist.links.isSearchMode"));
  EXPECT_FALSE(Link("dialogs.playlist.links.isDefaultMode"));
}

TEST_F(ListScreens, EachModeShowsItsRowsAndSetsItsLinks) {
  PutRowViews();
  PutView(u"common.playlist", Container("", PlaylistList()));
  PutView(u"main.playlist", Container("", PlaylistList()));
  PutView(u"main.musiclibrary", Container("", PlaylistList()));
  auto Common = Create(TEKOCommonPlaylistWindowInfo::Class());
  // Each screen gets its own controller because they set the same link names, and
  // isSortingTemplatesAvailable differs between them. On a shared controller the last AfterLoad
  // would hide what the others had set.
  TEKOActivityController MainController, LibraryController;
  TEKOViewTarget Target = Filer.Target();
  auto Main = TEKOMainPlaylistWindowInfo::Class()->CreateView(&Filer, &MainController, Target);
  auto Library = TEKOMainMusicLibraryWindowInfo::Class()->CreateView(&Filer, &LibraryController, Target);
  // The links: default, default or selection, default or sorting, default or search, selection,
  // sorting, search, sorting templates (common, main), toggle sorting.
  struct {
    Integer Mode;
    // The tag of the rows to be shown. It is not the mode itself: mode 3, the search, shows the
    // rows with tag 1, as mode 1 does.
    Integer ShownTag;
    // One digit for each entry of Names, in the same order; the two literals join into one string
    // of eight. For mode 2 it is "00100101", so the links at 2, 5 and 7 are on:
    // isDefaultOrSortingMode, isSortingMode and isToggleSortingModeAvailable.
    const char* Links;
    // Sorting templates are offered only by the main playlist and only in mode 2; the common
    // playlist goes without them in all four modes.
    Boolean TemplatesCommon, TemplatesMain;
  } Cases[] = {
      {0, 0,
       "1111000"
       "1",
       false, false},
      {1, 1,
       "0100100"
       "0",
       false, false},
      {2, 2,
       "0010010"
       "1",
       false, true},
      {3, 1,
       "0001001"
       "0",
       false, false},
  };
  const char* const Names[] = {"isDefaultMode",          "isDefaultOrSelectionMode",
                               "isDefaultOrSortingMode", "isDefaultOrSearchMode",
                               "isSelectionMode",        "isSortingMode",
                               "isSearchMode",           "isToggleSortingModeAvailable"};
  // The three screens are built once and taken through the modes in turn, so a link left on or a
  // row left visible by the mode before shows up as a failure.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    EXPECT_TRUE(TEKOCommonPlaylistWindowInfo::Class()->SupportsMode(C.Mode));
    EXPECT_TRUE(TEKOMainMusicLibraryWindowInfo::Class()->SupportsMode(C.Mode));
    TEKOCommonPlaylistWindowInfo::Class()->AfterLoad(Common.get(), C.Mode);
    TEKOMainPlaylistWindowInfo::Class()->AfterLoad(Main.get(), C.Mode);
    TEKOMainMusicLibraryWindowInfo::Class()->AfterLoad(Library.get(), C.Mode);
    TEKOBaseControl* List = ListOf(Common.get());
    // Checked in both directions: rows with the shown tag are visible and all others hidden. The
    // common playlist has no row with a negative tag, so no exception is needed here.
    for (Integer I = 0; I < List->ControlCount(); ++I)
      EXPECT_EQ(List->Controls(I)->Visible(), List->Controls(I)->Tag() == C.ShownTag) << I;
    for (size_t I = 0; I < std::size(Names); ++I) {
      const UnicodeString Name = UTF8ToString(std::string("dialogs.playlist.links.") + Names[I]);
      EXPECT_EQ(Controller.GetLink(Name), C.Links[I] == '1') << Names[I];
      EXPECT_EQ(MainController.GetLink(Name), C.Links[I] == '1') << Names[I];
    }
    // These five do not depend on the mode and must stay on through every change.
    for (const char* Name : {"isAddDialogAvailable", "isDeletionAvailable", "isSearchAvailable",
                             "isSummaryAvailable", "isSummaryVisible"})
      EXPECT_TRUE(Controller.GetLink(UTF8ToString(std::string("dialogs.playlist.links.") + Name))) << Name;
    EXPECT_EQ(Controller.GetLink(u"dialogs.playlist.links.isSortingTemplatesAvailable"), C.TemplatesCommon);
    EXPECT_EQ(MainController.GetLink(u"dialogs.playlist.links.isSortingTemplatesAvailable"), C.TemplatesMain);
    // The summary row has a negative tag: shown whatever the mode.
    TEKOBaseControl* Summary = ListOf(Library.get())->Controls(0);
    EXPECT_EQ(Utf8(Summary->ID()), "common.playlist.summary");
    EXPECT_TRUE(Summary->Visible());
    // The first thumbnail has tag 0 and follows the mode like any other row, so it is seen in mode
    // 0 only.
    EXPECT_EQ(ListOf(Library.get())->Controls(10)->Visible(), C.ShownTag == 0);
  }
  // The abstract base does not accept this mode; the concrete list descriptors take it up
  // themselves.
  EXPECT_FALSE(TEKOListBasedWindowInfo::Class()->SupportsMode(1));
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListScreens, ThePlayersDemoDataFillsTheBoundControls) {
  // Demo texts arrive in two ways: the title and the description are found by their own names, the
  // underscored controls through their binder. The underscored names serve only to find the
  // controls again in this test.
  PutView(u"main.playlist",
          Container("", Label(R"( name="dialogs.title")") + Label(R"( name="dialogs.description")") +
                            Label(R"( name="_title" binder="dialogs.player.value.title")") +
                            Label(R"( name="_lyrics" binder="dialogs.player.value.lyrics")") +
                            Label(R"( name="_live" binder="dialogs.player.value.liveLyrics")") +
                            Label(R"( name="_tempo" binder="dialogs.player.action.tempo")") +
                            Label(R"( name="_a" binder="dialogs.player.action.partRepeatA")") +
                            Element("SkinnedEdit",
                                    R"( name="_find" binder="dialogs.playlist.action.searchEdit")")));
  auto Root = Create(TEKOMainPlaylistWindowInfo::Class());
  EXPECT_EQ(TextOf(Root.get(), u"dialogs.title"), "Playlist Name");
  EXPECT_EQ(TextOf(Root.get(), u"dialogs.description"), "31 / 0:00:00 / 70 MB");
  EXPECT_EQ(TextOf(Root.get(), u"_title"), "Title");
  EXPECT_EQ(TextOf(Root.get(), u"_lyrics"), "lyrics line 1\r\nlyrics line 2\r\nlyrics line 3");
  // The live lyrics are the last two of the three lines shown as full lyrics.
  EXPECT_EQ(TextOf(Root.get(), u"_live"), "lyrics line 2\r\nlyrics line 3");
  EXPECT_EQ(TextOf(Root.get(), u"_tempo"), "x1.25 / +9.5 st");
  EXPECT_EQ(TextOf(Root.get(), u"_a"), "A: 1:23");
  // Read from the controller because TextOf casts to a label and this control is an edit.
  EXPECT_EQ(Controller.GetController(u"dialogs.playlist.action.searchEdit")->Text(), u"Text to find");
  // No control in this view is bound to the sleep timer, so the demo text has to be held by the
  // controller itself, ready for whatever binds to it.
  EXPECT_EQ(Controller.GetController(u"dialogs.player.value.sleepTimer")->Text(), u"-00:10:59");
  EXPECT_TRUE(Controller.GetController(u"dialogs.player.value.trackInfo")
                  ->InheritsFrom(TEKOControllerTrackInfo::StaticClass()));
  EXPECT_TRUE(Controller.GetController(u"dialogs.player.value.albumArt")
                  ->InheritsFrom(TEKOControllerAlbumArt::StaticClass()));
  // Not playing unless the preview was already playing.
  EXPECT_FALSE(Controller.GetVariable(u"IsPlaying").AsBoolean());
  for (const char* Name : {"canSeek", "hasLyrics", "hasPartRepeatB", "isLoaded", "isPaused"})
    EXPECT_TRUE(Link((std::string("dialogs.player.links.") + Name).c_str())) << Name;
  // hasAlbumArt is off because the player is not playing; the play button tests show it going on
  // and off together with isPlaying.
  for (const char* Name : {"isPlaying", "hasAlbumArt", "isURL", "isEqActive", "isSleepTimerActive"})
    EXPECT_FALSE(Link((std::string("dialogs.player.links.") + Name).c_str())) << Name;
}

TEST_F(ListScreens, PlayClickedTwiceReturnsToPausedWithoutAlbumArt) {
  // The picture is bound to the album art so that the effect of a click is seen on a control as
  // well as in the links.
  PutView(
      u"main.playlist",
      Container("", Element("SkinnedButton", R"( name="_play" binder="dialogs.player.action.playPause")") +
                        Image(R"( name="_art" binder="dialogs.player.value.albumArt")")));
  auto Root = Create(TEKOMainPlaylistWindowInfo::Class());
  auto* Play = static_cast<TEKOSkinnedControl*>(Root->FindControl(u"_play"));
  EXPECT_EQ(PictureOf(Root.get(), u"_art"), nullptr);
  // A release of the mouse is enough to trigger the button's action; no press has to come first.
  Play->MouseUp();
  EXPECT_TRUE(Controller.GetVariable(u"IsPlaying").AsBoolean());
  EXPECT_TRUE(Link("dialogs.player.links.isPlaying"));
  EXPECT_FALSE(Link("dialogs.player.links.isPaused"));
  EXPECT_TRUE(Link("dialogs.player.links.hasAlbumArt"));
  EXPECT_EQ(PictureOf(Root.get(), u"_art"), EKODemoAlbumArt());
  // The second click must undo all of the first: the variable, the three links and the picture on
  // the bound control.
  Play->MouseUp();
  EXPECT_FALSE(Controller.GetVariable(u"IsPlaying").AsBoolean());
  EXPECT_FALSE(Link("dialogs.player.links.isPlaying"));
  EXPECT_TRUE(Link("dialogs.player.links.isPaused"));
  EXPECT_FALSE(Link("dialogs.player.links.hasAlbumArt"));
  EXPECT_EQ(PictureOf(Root.get(), u"_art"), nullptr);
}

TEST_F(ListScreens, ThePlayStateCarriesOverAndFillPlayerLinksFollowsIt) {
  PutView(u"main.playlist", Container("", Image(R"( name="_art" binder="dialogs.player.value.albumArt")")));
  // Set before the screen is created: setting up the demo data must take over an existing play
  // state and not reset it to paused.
  Controller.SetVariable(u"IsPlaying", Variant(true));
  auto Root = Create(TEKOMainPlaylistWindowInfo::Class());
  EXPECT_TRUE(Controller.GetVariable(u"IsPlaying").AsBoolean());
  EXPECT_TRUE(Link("dialogs.player.links.isPlaying"));
  EXPECT_EQ(PictureOf(Root.get(), u"_art"), EKODemoAlbumArt());
  // The editor sets the variable and calls the class-level operation on its own.
  Controller.SetVariable(u"IsPlaying", Variant(false));
  // Works from the controller alone, with no root or descriptor passed in. The image bound to the
  // album art follows without the view being loaded again.
  TEKOMainWindowPartInfo::FillPlayerLinks(&Controller);
  EXPECT_TRUE(Link("dialogs.player.links.isPaused"));
  EXPECT_EQ(PictureOf(Root.get(), u"_art"), nullptr);
  // A value that is no Boolean reads as not playing rather than stopping the preview.
  Controller.SetVariable(u"IsPlaying", Variant(u"loud"));
  TEKOMainWindowPartInfo::FillPlayerLinks(&Controller);
  EXPECT_TRUE(Link("dialogs.player.links.isPaused"));
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListScreens, ThePartRepeatContainerTakesTheBackgroundOfThatMomentAndThreeLabels) {
  struct {
    const char* Name;
    Boolean WithBackground;
    // The colour the container should end up with: the skin's own background if it has one,
    // otherwise opaque white.
    TAlphaColor Expected;
  } Cases[] = {
      {"with a background", true, 0xFF203040u},
      {"without", false, 0xFFFFFFFFu},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A separate skin for each case, so that the second one starts without the background colour
    // set in the first.
    TEKOSkin Own;
    if (C.WithBackground)
      Own.Colors()->SetColor(u"background", [] {
        auto Color = MakeOwned<TEKOSkinColor>();
        Color->SetColor(0xFF203040u);
        return Color;
      }());
    // Confirms the setup before the container is made. The second argument comes back only when
    // the skin has no such colour, and it differs from white, so it cannot be mistaken for the
    // container's own fallback.
    ASSERT_EQ(Own.GetColor(u"background", 0x01020304u), C.WithBackground ? 0xFF203040u : 0x01020304u);
    TEKOElementMap Map;
    TEKOMainWindowInfo::Class()->PopulateElements(&Map);
    TEKOElementMap::TElementInfo Info;
    ASSERT_TRUE(Map.TryGetInfo(u"player.partRepeat.floatView", Info));
    auto Float = TEKOBaseControl::CreateOfClass(Info.ControlClass, &Own, nullptr);
    // Creating the control does not run the initializer; it is called here by hand, and while the
    // background colour still has its first value, since it reads the skin at this moment.
    Info.Initializer(Float.get());
    // A literal colour: a later change of the palette leaves it alone.
    if (C.WithBackground) Own.Colors()->SetColor(u"background", MakeOwned<TEKOSkinColor>());
    auto* Background = static_cast<TEKOSkinnedSimpleControl*>(Float.get())->Skin();
    ASSERT_NE(Background, nullptr);
    ASSERT_TRUE(Background->InheritsFrom(TEKOColor::StaticClass()));
    // Holding a value and not a reference is what keeps 0xFF203040 in the container although the
    // skin's background has just been replaced.
    EXPECT_FALSE(static_cast<TEKOColor*>(Background)->Value()->IsReference());
    EXPECT_EQ(static_cast<TEKOColor*>(Background)->Value()->Resolve(), C.Expected);
    EXPECT_EQ(Float->PlaceInfo()->Size()->GetSize().cy, 200);

    ASSERT_EQ(Float->ControlCount(), 3);
    // The left margin of 332 places the second label beside the first: 16 margin + 300 width + 16
    // gap. The third is anchored to the right instead, so its left margin of 16 does not decide
    // its position.
    const struct {
      const char* Binder;
      Integer Left;
      TEKOAnchors Anchors;
    } Labels[] = {
        {"dialogs.player.action.partRepeatA", 16, akLeft | akTop | akBottom},
        {"dialogs.player.action.partRepeatB", 332, akLeft | akTop | akBottom},
        {"dialogs.player.action.partRepeat", 16, akTop | akRight | akBottom},
    };
    for (Integer I = 0; I < 3; ++I) {
      SCOPED_TRACE(I);
      auto* L = static_cast<TEKOSkinnedLabel*>(Float->Controls(I));
      // Asserted before any label member is used, because the cast above does not check the class.
      ASSERT_TRUE(L->InheritsFrom(TEKOSkinnedLabel::StaticClass()));
      EXPECT_EQ(Utf8(L->Bindings()->Binder()), Labels[I].Binder);
      EXPECT_EQ(L->PlaceInfo()->Anchors(), Labels[I].Anchors);
      TEKOPlaceMargins* M = L->PlaceInfo()->Margins();
      EXPECT_EQ(M->Left().AsInteger(), Labels[I].Left);
      EXPECT_EQ(M->Top().AsInteger(), 16);
      EXPECT_EQ(M->Right().AsInteger(), 16);
      EXPECT_EQ(M->Bottom().AsInteger(), 16);
      EXPECT_EQ(L->PlaceInfo()->Size()->GetSize().cx, 300);
      ASSERT_EQ(L->Skins()->Count(), 1);
      auto* Fill = static_cast<TEKOColor*>((*L->Skins())[0]);
      // Unlike the container's background, the label colours are references by name, so they
      // follow the skin's palette when it changes.
      EXPECT_EQ(Utf8(Fill->Value()->ReferenceName()), "foreground");
      EXPECT_EQ(Fill->Value()->Opacity(), 10);
      // The order of the two colours matters: foreground comes first and accent second.
      ASSERT_EQ(L->TextColors()->Count(), 2);
      EXPECT_EQ(Utf8(static_cast<TEKOColor*>((*L->TextColors())[0])->Value()->ReferenceName()), "foreground");
      EXPECT_EQ(Utf8(static_cast<TEKOColor*>((*L->TextColors())[1])->Value()->ReferenceName()), "accent");
      EXPECT_EQ(L->TextParams()->TextAlign(), TEKOTextHorzAlignment::Center);
      EXPECT_EQ(L->TextParams()->TextAlignVert(), TEKOTextVertAlignment::Center);
      EXPECT_EQ(L->TextParams()->TypefaceStyle(), TEKOFontStyles{TEKOFontStyle::Bold});
      EXPECT_EQ(L->TextParams()->TextSize(), 40);
    }
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(ListScreens, TheMainViewIsReadWhateverItsRootIsCalledAndWrittenAsMainView) {
  PutView(u"page", Container(R"( placement_height="10")", Label(R"( name="dialogs.title")")));
  for (const char* RootName : {"mainView", "com.orvo.skinengine.controls.SkinnedContainer", "anything"}) {
    SCOPED_TRACE(RootName);
    // The root has a name of its own and three children: a reference to the page view, the content
    // host and a view without a name. The closing tag is built from the same RootName, so the file
    // stays well formed for each of the three names.
    PutView(u"main", std::string("<") + RootName + R"( name="_own">)" + R"(<view name="page"/>)" +
                         R"(<view name="main.content.host"/><view/></)" + RootName + ">");
    TEKOViewTarget Target = Filer.Target();
    auto Root = TEKOMainWindowInfo::Class()->CreateView(&Filer, &Controller, Target);
    ASSERT_TRUE(Root->InheritsFrom(TEKOMainView::StaticClass()));
    // The ID comes from the view file; the name "_own" on the root element is not used.
    EXPECT_EQ(Utf8(Root->ID()), "main");
    // The view without a name counts as a child too and must not be dropped, neither here nor on
    // saving.
    ASSERT_EQ(Root->ControlCount(), 3);
    EXPECT_EQ(Utf8(Root->Controls(0)->ID()), "page");
    EXPECT_TRUE(Root->Controls(1)->InheritsFrom(TEKOContentHostView::StaticClass()));
    // The demo title reaches the page's label.
    EXPECT_EQ(TextOf(Root.get(), u"dialogs.title"), "Playlist Name");

    // Overwrites the main view in the skin, so Document and LoadView below read the saved form.
    // The next round puts its own file in place again.
    TEKOMainWindowInfo::Class()->SaveView(&Filer, Root.get());
    auto Saved = Document(u"main");
    // From here to the end of the loop body this variable hides the Element helper that builds
    // markup.
    const TOXCXMLNode* Element = Saved->GetSubNode(0);
    ASSERT_NE(Element, nullptr);
    EXPECT_EQ(Utf8(Element->NodeName()), "mainView");
    // The page is written as a single child with its name, and all three children keep their
    // places.
    ASSERT_EQ(Element->Count(), 3);
    EXPECT_EQ(Utf8(Element->GetSubNode(0)->Attributes()->GetValue(u"name")), "page");
    EXPECT_EQ(Utf8(Element->GetSubNode(1)->Attributes()->GetValue(u"name")), "main.content.host");
    // Read again, the written view gives the same tree.
    auto Again = TEKOMainWindowInfo::Class()->LoadView(&Filer, &Controller, Target);
    EXPECT_EQ(Again->ControlCount(), 3);
  }
}

TEST_F(ListScreens, AMainViewThatCannotBeReadRaisesAndMakesNoScreen) {
  TEKOViewTarget Target = Filer.Target();
  // Missing everywhere: the filer's error.
  EXPECT_THROW(TEKOMainWindowInfo::Class()->CreateView(&Filer, &Controller, Target), Exception);
  PutView(u"main", "");
  EXPECT_THROW(TEKOMainWindowInfo::Class()->CreateView(&Filer, &Controller, Target), Exception);
  // This main view is well formed, but it refers to a view that no file defines. The failure of a
  // nested view must stop the whole screen rather than leave a gap in it.
  PutView(u"main", R"(<mainView><view name="missing"/></mainView>)");
  EXPECT_THROW(TEKOMainWindowInfo::Class()->CreateView(&Filer, &Controller, Target), Exception);
}

TEST_F(ListScreens, TheDemoAlbumArtIsLoadedAtStartUp) {
  // The other tests only compare pictures with this pointer, so the image itself is checked here:
  // that it is there, its size and its format.
  TOXCImage* Art = EKODemoAlbumArt();
  ASSERT_NE(Art, nullptr);
  EXPECT_EQ(Art->Width(), 512);
  EXPECT_EQ(Art->Height(), 512);
  EXPECT_EQ(Art->Format(), TOXCImageFormatPNG::Instance());
}

}  // namespace
