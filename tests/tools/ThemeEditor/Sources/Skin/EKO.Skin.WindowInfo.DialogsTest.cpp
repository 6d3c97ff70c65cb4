// The dialog screens and the navigator: their registration, the names and elements they offer,
// the rows and demo texts their previews get, the page links following the pager (also after the
// tree they watched is gone, run under the sanitizers), the equaliser style button, the
// sound-effects button given to views without it, and the navigator's own root, badge and saving.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Dialogs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

using TNames = std::vector<std::string>;

// The ID is put in as the first attribute and Attributes is appended to it as it stands, so a
// caller's Attributes must begin with a space. An ID of "a" with ` binder="b"` gives ` name="a"
// binder="b"`. Nothing is escaped.
std::string Named(const char* Class, const std::string& ID, const std::string& Inner = "",
                  const std::string& Attributes = "") {
  return Element(Class, " name=\"" + ID + "\"" + Attributes, Inner);
}
// An element with no inner markup that has both an ID and a binder. The tests use it to show that
// a text or an action reaches a control by its binder while the ID is something else, such as
// "_path".
std::string Bound(const char* Class, const std::string& ID, const std::string& Binder) {
  return Named(Class, ID, "", " binder=\"" + Binder + "\"");
}
// The usual root of a test view, and also the stand-alone row or page when Inner is left empty.
std::string Container(const std::string& ID, const std::string& Inner = "") {
  return Named("SkinnedContainer", ID, Inner);
}

// The names a descriptor hands its callback, in order.
TNames Offered(TEKOWindowInfoClass Info, void (TEKOWindowInfo::*Populate)(const TEKONameCallback&) const) {
  // Repeats are kept on purpose: the catalogue test compares this list with a set made from it to
  // find a name that was offered twice.
  TNames Names;
  (Info->*Populate)([&](const UnicodeString& Name) { Names.push_back(Utf8(Name)); });
  return Names;
}

// An exact match that heeds case, so a name that differs in one capital letter counts as absent.
Boolean Has(const TNames& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// The base of the screen fixtures below. A test writes view files with PutView, opens the screen
// with Create and then reads the tree and the controller. The trees are locals of the test body,
// so they are freed before the controller and the files held by the fixture.
class DialogScreens : public ::testing::Test, protected TViewFiles {
 protected:
  // Every test starts from the state a fresh editor has: no remembered roots, the first style.
  void SetUp() override { ResetDialogWindowInfos(); }
  // The remembered roots and the equaliser style belong to the process, not to the fixture, so
  // they are also put back afterwards; otherwise a test from another fixture in the same run would
  // start with them.
  void TearDown() override { ResetDialogWindowInfos(); }

  // Opens a screen through its descriptor, so the tree comes back with its rows, demo texts and
  // links set up. Load, in contrast, reads a view without a screen's set-up. The target is a local
  // here and is dropped; the navigator test that checks it calls LoadView itself.
  TOwned<TEKOBaseControl> Create(TEKOWindowInfoClass Info) {
    TEKOViewTarget Target = Filer.Target();
    return Info->CreateView(&Filer, &Controller, Target);
  }
  // A missing control and one of another class both end as null and record a failure that names
  // the ID. The test goes on after that, so a caller that must not dereference null has to assert
  // on the result.
  template <class T = TEKOBaseControl>
  static T* Find(TEKOBaseControl* Root, const UnicodeString& ID) {
    auto* Found = dynamic_cast<T*>(Root->FindControl(ID));
    EXPECT_NE(Found, nullptr) << Utf8(ID);
    return Found;
  }
  // Reads the demo text of an edit or a label, not its stored text. A missing control falls
  // through both casts and is reported like one of a wrong class; the empty result then fails the
  // caller's comparison as well.
  static std::string Preview(TEKOBaseControl* Root, const UnicodeString& ID) {
    TEKOBaseControl* C = Root->FindControl(ID);
    if (auto* Edit = dynamic_cast<TEKOSkinnedEdit*>(C)) return Utf8(Edit->PreviewText());
    if (auto* Label = dynamic_cast<TEKOSkinnedLabel*>(C)) return Utf8(Label->PreviewText());
    ADD_FAILURE() << "no label or edit " << Utf8(ID);
    return {};
  }
  // A full click at a point just inside the control. It returns nothing because ASSERT_NE needs a
  // void function; a failed assertion leaves this helper only, and the calling test continues.
  static void Press(TEKOBaseControl* Control) {
    auto* Skinned = dynamic_cast<TEKOSkinnedControl*>(Control);
    ASSERT_NE(Skinned, nullptr);
    Skinned->MouseDown(1, 1);
    Skinned->MouseUp();
  }
  // Lists the direct children in order, without going deeper. Rows turn up here under the name of
  // the view they were loaded from: the view whose own root is named "banner" is listed as
  // "filedialog.files.banner".
  static TNames ItemIDs(TEKOBaseControl* List) {
    TNames IDs;
    for (Integer I = 0; I < List->ControlCount(); ++I)
      IDs.push_back(Utf8(List->Controls(I)->ID()));
    return IDs;
  }
  // Packs several link states into one string so that a single comparison covers them and a
  // failure shows them together. The digits follow the order of Names: "01" means the first link
  // is off and the second on.
  static std::string Links(const TEKOActivityController& C, const TNames& Names) {
    std::string Result;
    for (const std::string& Name : Names)
      Result += C.GetLink(UTF8ToString(Name)) ? '1' : '0';
    return Result;
  }

  // Shared by the views a test opens one after another. Tests clear it between two views, so that
  // a link or text left by the first cannot pass for the work of the second.
  TEKOActivityController Controller;
};

// ---------------------------------------------------------------------------------------------
// The catalogue

TEST_F(DialogScreens, AreRegisteredInTheirOrderAndFoundByFileNameIgnoringCase) {
  // Asked is FileName in other capitals, so finding the descriptor by it proves that the lookup
  // ignores case.
  struct TCase {
    TEKOWindowInfoClass Info;
    const char16_t* ClassName;
    const char16_t* FileName;
    const char16_t* Asked;
  };
  // The order of the rows matters: it is the order in which the screens are expected to stand in
  // the repository.
  const TCase Cases[] = {
      {TEKONavigatorWindowInfo::Class(), u"TEKONavigatorWindowInfo", u"navigator", u"NAVIGATOR"},
      {TEKOFileAddingWindowInfo::Class(), u"TEKOFileAddingWindowInfo", u"filedialog.files",
       u"FileDialog.Files"},
      {TEKOFileInfoWindowInfo::Class(), u"TEKOFileInfoWindowInfo", u"fileinfo", u"FileInfo"},
      {TEKODSPManagerWindowInfo::Class(), u"TEKODSPManagerWindowInfo", u"dspmanager", u"DSPManager"},
  };
  // One below the first valid index, so the first screen may stand at 0. A screen missing from the
  // repository keeps Index at -1 and fails the comparison too, since Previous is at least -1.
  Integer Previous = -1;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.ClassName));
    EXPECT_EQ(Case.Info->ClassName(), Case.ClassName);
    EXPECT_EQ(Case.Info->GetFileName(), Case.FileName);
    TEKOWindowInfoClass Found = nullptr;
    // An assertion, because there is nothing to compare when the lookup fails.
    ASSERT_TRUE(TEKOWindowInfoRepository::Find(Case.Asked, Found));
    EXPECT_EQ(Found, Case.Info);
    Integer Index = -1;
    for (Integer I = 0; I < TEKOWindowInfoRepository::Count(); ++I)
      if (TEKOWindowInfoRepository::Items(I) == Case.Info) Index = I;
    // Only the relative order is checked. Other screens may be registered between two of these, so
    // indexes such as 2, 5, 6, 9 would pass.
    EXPECT_GT(Index, Previous);
    Previous = Index;
    // Only the list screens have preview modes.
    EXPECT_TRUE(Case.Info->SupportsMode(0));
    EXPECT_FALSE(Case.Info->SupportsMode(1));
  }
}

// One table drives the three kinds of names. Each row picks a descriptor and the populate method
// to run on it, so a new screen or kind needs a row and no new code.
TEST_F(DialogScreens, OfferTheirActionsLinksAndValuesEachOnce) {
  // The pointers are to the base class's methods, yet a call through them reaches the version of
  // the descriptor it is made on, which is how one type of pointer serves all rows.
  auto Actions = &TEKOWindowInfo::PopulateActions;
  auto LinksOf = &TEKOWindowInfo::PopulateLinks;
  auto Values = &TEKOWindowInfo::PopulateValues;
  // Count is the exact total, while Present and Absent are samples. A name added to a screen must
  // therefore raise the count here even if it is not listed.
  struct TCase {
    const char* Name;
    TEKOWindowInfoClass Info;
    void (TEKOWindowInfo::*Populate)(const TEKONameCallback&) const;
    size_t Count;
    TNames Present;
    TNames Absent;
  };
  // Sums are written out where a screen adds to the dialogs' own names: 2 + 31 gives 33 for the
  // file information and 2 + 11 gives 13 for the sound effects. The file chooser has a plain 8, as
  // it does not take over the dialogs' two.
  const TCase Cases[] = {
      // The file chooser's own list replaces the dialogs' one.
      {"file chooser actions",
       TEKOFileAddingWindowInfo::Class(),
       Actions,
       8,
       {"dialogs.fileChooser.action.menu", "dialogs.fileChooser.label.path"},
       {"dialogs.action.menu", "dialogs.value.info"}},
      {"file chooser links",
       TEKOFileAddingWindowInfo::Class(),
       LinksOf,
       2,
       {"dialogs.fileChooser.links.isRoot", "dialogs.fileChooser.state.multiselect"},
       {}},
      // The dialogs' two and the screen's 31.
      {"file information actions",
       TEKOFileInfoWindowInfo::Class(),
       Actions,
       2 + 31,
       {"dialogs.action.menu", "dialogs.value.info", "dialogs.fileinfo.action.copyToClipboard",
        "dialogs.fileinfo.label.adddate", "dialogs.fileinfo.value.albumArt",
        "dialogs.fileinfo.value.lyricist"},
       {"dialogs.fileinfo.label.albumArt", "dialogs.fileinfo.label.filepath"}},
      {"file information links",
       TEKOFileInfoWindowInfo::Class(),
       LinksOf,
       6,
       {"dialogs.fileinfo.links.isBasicVisible", "dialogs.fileinfo.links.isLyricsVisible"},
       {}},
      // The page links follow the pager: the user cannot switch them.
      {"file information values",
       TEKOFileInfoWindowInfo::Class(),
       Values,
       4,
       {"dialogs.fileinfo.links.hasAlbumArt", "dialogs.fileinfo.links.isURL"},
       {"dialogs.fileinfo.links.isBasicVisible", "dialogs.fileinfo.links.isLyricsVisible"}},
      {"sound effects actions",
       TEKODSPManagerWindowInfo::Class(),
       Actions,
       2 + 11,
       {"dialogs.value.info", "dialogs.dsp.label.balance_title", "dialogs.dsp.action.toggleEqStyle"},
       {}},
      {"sound effects links",
       TEKODSPManagerWindowInfo::Class(),
       LinksOf,
       4,
       {"dialogs.dsp.links.isNewEqStyle", "dialogs.dsp.links.hasMusicFX"},
       {}},
      {"sound effects values", TEKODSPManagerWindowInfo::Class(), Values, 0, {}, {}},
      {"navigator actions",
       TEKONavigatorWindowInfo::Class(),
       Actions,
       2,
       {"dialogs.action.menu", "dialogs.player.action.managePlaylists"},
       {"dialogs.value.info"}},
      {"navigator links", TEKONavigatorWindowInfo::Class(), LinksOf, 0, {}, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The names are gathered once, and the total, the repeats and the samples are all checked
    // against the same list.
    const TNames Names = Offered(Case.Info, Case.Populate);
    EXPECT_EQ(Names.size(), Case.Count);
    // The total alone would not show this: one name offered twice and another forgotten still add
    // up to the right number.
    EXPECT_EQ(std::set<std::string>(Names.begin(), Names.end()).size(), Names.size())
        << "a name offered twice";
    for (const std::string& Name : Case.Present)
      EXPECT_TRUE(Has(Names, Name)) << Name;
    for (const std::string& Name : Case.Absent)
      EXPECT_FALSE(Has(Names, Name)) << Name;
  }
  // Every value is one of the screen's links.
  const TNames Links = Offered(TEKOFileInfoWindowInfo::Class(), LinksOf);
  // Together with the table this settles the whole split: six links, four of them values the user
  // can switch, and the two page links that are left.
  for (const std::string& Value : Offered(TEKOFileInfoWindowInfo::Class(), Values))
    EXPECT_TRUE(Has(Links, Value)) << Value;
}

// Checks which controls the editor offers for each screen, with the class each is created as and,
// for the pagers, the page views that go with it.
TEST_F(DialogScreens, StandardElementsOfTheScreens) {
  // SubElements is compared as a whole and in order. For a pager it holds the page views, so the
  // first name belongs to the first page; for the other elements it must be empty.
  struct TExpected {
    const char16_t* ID;
    TClass ControlClass;
    TNames SubElements;
  };
  // Count is the size of the whole map, with the dialogs' three shared elements included for the
  // three dialogs. Elements lists only some of them.
  struct TCase {
    TEKOWindowInfoClass Info;
    Integer Count;
    std::vector<TExpected> Elements;
    TNames Absent;
  };
  // The totals are 3 for the file chooser, 3 + 5 = 8 for the file information and 3 + 7 + 20 = 30
  // for the sound effects, the 20 being ten bands times two controls. Bands count from 1 to 10,
  // which is why band0 and band11 are expected to be absent.
  const TCase Cases[] = {
      {TEKOFileAddingWindowInfo::Class(),
       3,
       {{u"dialogs.title", TEKOSkinnedLabel::StaticClass(), {}},
        {u"dialogs.action.back", TEKOSkinnedButton::StaticClass(), {}}},
       {}},
      {TEKOFileInfoWindowInfo::Class(),
       3 + 5,
       {{u"dialogs.fileinfo.tabs", TEKOSkinnedPager::StaticClass(), {"fileinfo.basic", "fileinfo.lyrics"}},
        {u"dialogs.fileinfo.tabs.tab2", TEKOSkinnedButton::StaticClass(), {}},
        {u"dialogs.fileinfo.tags", TEKOSkinnedListView::StaticClass(), {}},
        {u"dialogs.fileinfo.lyrics", TEKOSkinnedListView::StaticClass(), {}},
        {u"dialogs.description", TEKOSkinnedLabel::StaticClass(), {}}},
       {}},
      // Seven and ten bands of a slider and a label each.
      {TEKODSPManagerWindowInfo::Class(),
       3 + 7 + 20,
       {{u"dialogs.dsp.tabs", TEKOSkinnedPager::StaticClass(), {"dspmanager.basic", "dspmanager.equalizer"}},
        {u"dialogs.dsp.tabs.tab1", TEKOSkinnedButton::StaticClass(), {}},
        {u"dialogs.dsp.value.curve", TEKOSkinnedEqualizerDisplay::StaticClass(), {}},
        {u"dialogs.dsp.value.preamp", TEKOSkinnedSlider::StaticClass(), {}},
        {u"dialogs.dsp.label.preamp_title", TEKOSkinnedLabel::StaticClass(), {}},
        {u"dialogs.dsp.value.band1", TEKOSkinnedSlider::StaticClass(), {}},
        {u"dialogs.dsp.value.band10", TEKOSkinnedSlider::StaticClass(), {}},
        {u"dialogs.dsp.label.band10", TEKOSkinnedLabel::StaticClass(), {}}},
       {"dialogs.dsp.value.band0", "dialogs.dsp.value.band11"}},
      // No dialog: none of the dialogs' elements.
      {TEKONavigatorWindowInfo::Class(),
       1,
       {{u"navigator.action.settings", TEKOSkinnedButton::StaticClass(), {}}},
       {"dialogs.title", "dialogs.action.back"}},
  };
  // A bare container serves all four descriptors, because the offer asked for below does not
  // depend on what the view already holds.
  PutView(u"plain", Container("_root"));
  auto Root = Load(u"plain");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.Info->ClassName()));
    // With false the map holds the whole offer. With true, as in the tag row test further down, it
    // is cut to the elements still missing.
    TOwned<TEKOElementMap> Map = Case.Info->GetStandardElements(Root.get(), false);
    EXPECT_EQ(Map->Count(), Case.Count);
    for (const TExpected& E : Case.Elements) {
      TEKOElementMap::TElementInfo Info;
      // Info is read right after this, so a missing element has to end the test here.
      ASSERT_TRUE(Map->TryGetInfo(E.ID, Info)) << Utf8(E.ID);
      EXPECT_EQ(Info.ControlClass, E.ControlClass) << Utf8(E.ID);
      TNames Subs;
      for (const UnicodeString& S : Info.SubElements)
        Subs.push_back(Utf8(S));
      EXPECT_EQ(Subs, E.SubElements) << Utf8(E.ID);
    }
    for (const std::string& ID : Case.Absent)
      EXPECT_FALSE(Map->Contains(UTF8ToString(ID))) << ID;
  }
}

// Item elements are asked for by the name of the item view alone; no tree is loaded. The name also
// decides the class of the tag value: a label for display or an edit for typing.
TEST_F(DialogScreens, ItemElementsDependOnTheItemViewsName) {
  // Each row asks about one ID, so the same item view appears twice where two of its elements
  // matter.
  struct TCase {
    TEKOWindowInfoClass Info;
    const char16_t* ItemView;
    const char16_t* ID;
    TClass Expected;  // nullptr: not offered
  };
  // The word "edit" may stand anywhere in the name: "fileinfo.tag.editor" gives an edit as
  // "fileinfo.tag.edit" does. The title is offered even for an item view called "anything", so the
  // file information screen does not limit its item elements to known names.
  const TCase Cases[] = {
      {TEKOFileInfoWindowInfo::Class(), u"fileinfo.tag", u"dialogs.fileinfo.tag.value",
       TEKOSkinnedLabel::StaticClass()},
      {TEKOFileInfoWindowInfo::Class(), u"fileinfo.tag.edit", u"dialogs.fileinfo.tag.value",
       TEKOSkinnedEdit::StaticClass()},
      {TEKOFileInfoWindowInfo::Class(), u"fileinfo.tag.editor", u"dialogs.fileinfo.tag.value",
       TEKOSkinnedEdit::StaticClass()},
      // The word is matched in its case.
      {TEKOFileInfoWindowInfo::Class(), u"fileinfo.tag.Edit", u"dialogs.fileinfo.tag.value",
       TEKOSkinnedLabel::StaticClass()},
      {TEKOFileInfoWindowInfo::Class(), u"fileinfo.tag.Edit", u"dialogs.fileinfo.tag.type",
       TEKOSkinnedControl::StaticClass()},
      {TEKOFileInfoWindowInfo::Class(), u"anything", u"dialogs.fileinfo.tag.title",
       TEKOSkinnedLabel::StaticClass()},
      {TEKONavigatorWindowInfo::Class(), u"navigator.command", u"navigator.tab.badge",
       TEKOSkinnedLabel::StaticClass()},
      // Only the item named exactly so.
      {TEKONavigatorWindowInfo::Class(), u"Navigator.Command", u"navigator.tab.badge", nullptr},
      {TEKONavigatorWindowInfo::Class(), u"navigator.command.big", u"navigator.tab.badge", nullptr},
      {TEKONavigatorWindowInfo::Class(), u"navigator.tab", u"navigator.tab.badge", nullptr},
      {TEKODSPManagerWindowInfo::Class(), u"fileinfo.tag", u"dialogs.fileinfo.tag.value", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.ItemView) + " " + Utf8(Case.ID));
    TEKOElementMap Map;
    Case.Info->PopulateItemElements(Case.ItemView, &Map);
    // Declared anew for each case, since for an ID that is not offered the class must still be
    // null when it is compared below. An Info kept from the case before would carry that case's
    // class along.
    TEKOElementMap::TElementInfo Info;
    EXPECT_EQ(Map.TryGetInfo(Case.ID, Info), Case.Expected != nullptr);
    EXPECT_EQ(Info.ControlClass, Case.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The file chooser

TEST_F(DialogScreens, TheFileChooserGetsItsRowsWhenItHasTheListAndItsTextsAndLinksAlways) {
  // The views of the three rows have to be there before the screen is opened, because set-up loads
  // them into the list. Their roots have short names, so the IDs checked below must come from the
  // view names.
  PutView(u"filedialog.files.banner", Container("banner"));
  PutView(u"filedialog.files.item", Container("item"));
  PutView(u"filedialog.files.item.checked", Container("checked"));
  // The same two texts are expected twice: on the dialogs' title and description, found by ID, and
  // on two labels that are known only by their binder.
  const std::string Common = Named("SkinnedLabel", "dialogs.title") +
                             Named("SkinnedLabel", "dialogs.description") +
                             Bound("SkinnedLabel", "_name", "dialogs.fileChooser.label.name") +
                             Bound("SkinnedLabel", "_path", "dialogs.fileChooser.label.path");
  // The second round drops the list but keeps the labels, which shows that the texts and links do
  // not hang on the rows having been made.
  for (const Boolean WithList : {true, false}) {
    SCOPED_TRACE(WithList ? "with the list" : "without the list");
    // Without this the second round could find the links and texts of the first still in place and
    // pass without any work of its own.
    Controller.Clear();
    // Written under the same name in both rounds, so the second view replaces the first.
    PutView(u"filedialog.files",
            Container("x", Common + (WithList ? Named("SkinnedListView", "dialogs.fileChooser.list") : "")));
    auto Root = Create(TEKOFileAddingWindowInfo::Class());
    if (WithList) {
      // The order is part of the check: the banner first, then the plain item, then the checked
      // one.
      EXPECT_EQ(
          ItemIDs(Find(Root.get(), u"dialogs.fileChooser.list")),
          (TNames{"filedialog.files.banner", "filedialog.files.item", "filedialog.files.item.checked"}));
    }
    EXPECT_EQ(Preview(Root.get(), u"dialogs.title"), "Folder Name");
    EXPECT_EQ(Preview(Root.get(), u"dialogs.description"), "Full path to current folder");
    EXPECT_EQ(Preview(Root.get(), u"_name"), "Folder Name");
    EXPECT_EQ(Preview(Root.get(), u"_path"), "Full path to current folder");
    // The preview stands in a folder that is not the root and has multiple selection switched on,
    // hence "01".
    EXPECT_EQ(
        Links(Controller, {"dialogs.fileChooser.links.isRoot", "dialogs.fileChooser.state.multiselect"}),
        "01");
  }
}

// The list asks for three rows but only the banner exists, so the first row loads and the item row
// fails. The error has to come out of opening the screen and not leave a list with fewer rows.
TEST_F(DialogScreens, AFileChooserRowThatCannotBeLoadedRaisesTheFilersError) {
  PutView(u"filedialog.files.banner", Container("banner"));
  PutView(u"filedialog.files", Container("x", Named("SkinnedListView", "dialogs.fileChooser.list")));
  EXPECT_THROW(Create(TEKOFileAddingWindowInfo::Class()), EEKONotFoundException);
}

// ---------------------------------------------------------------------------------------------
// The file information screen

class FileInfoScreen : public DialogScreens {
 protected:
  // Writes the screen with its two pages, two tabs and tag list. The views named by the pager and
  // by the list must exist, or opening the screen raises. Neither tag row holds the "type"
  // element; the test of missing item elements depends on that gap.
  void PutPagedView() {
    PutView(u"fileinfo.basic", Container("basic"));
    PutView(u"fileinfo.lyrics", Container("lyrics"));
    PutView(u"fileinfo.tag", Container("tag", Named("SkinnedLabel", "dialogs.fileinfo.tag.title") +
                                                  Named("SkinnedLabel", "dialogs.fileinfo.tag.value")));
    // The editing row uses the same IDs as the plain one but has an edit for its value, so both
    // rows can be checked by the same loop and Preview has to handle either class.
    PutView(u"fileinfo.tag.edit",
            Container("tag_edit", Named("SkinnedLabel", "dialogs.fileinfo.tag.title") +
                                      Named("SkinnedEdit", "dialogs.fileinfo.tag.value")));
    // The raw string starts with a space because Named appends it straight after the name
    // attribute. The tabs are siblings of the pager and are tied to it by their IDs: the pager's
    // ID plus ".tab1" and ".tab2".
    PutView(u"fileinfo", Container("x", Named("SkinnedPager", "dialogs.fileinfo.tabs", "",
                                              R"( view0="fileinfo.basic" view1="fileinfo.lyrics")") +
                                            Named("SkinnedButton", "dialogs.fileinfo.tabs.tab1") +
                                            Named("SkinnedButton", "dialogs.fileinfo.tabs.tab2") +
                                            Named("SkinnedListView", "dialogs.fileinfo.tags")));
  }
  // isBasicVisible, isLyricsVisible.
  std::string Pages() const {
    // Gives "10" on the first page, "01" on the second and "11" when there is no pager to choose
    // between them.
    return Links(Controller,
                 {"dialogs.fileinfo.links.isBasicVisible", "dialogs.fileinfo.links.isLyricsVisible"});
  }
};

// The links are read straight after each click, so they must have changed by the time the click
// returns. Going to the second tab and back shows that both links are rewritten at each switch:
// "10", "01", "10".
TEST_F(FileInfoScreen, ThePageLinksFollowThePager) {
  PutPagedView();
  auto Root = Create(TEKOFileInfoWindowInfo::Class());
  auto* Pager = Find<TEKOSkinnedPager>(Root.get(), u"dialogs.fileinfo.tabs");
  ASSERT_NE(Pager, nullptr);
  // The first page is active without any click, so set-up itself must bring the links in line with
  // the pager.
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  EXPECT_EQ(Pages(), "10");
  // The tabs carry the page titles.
  EXPECT_EQ(Preview(Root.get(), u"dialogs.fileinfo.tabs.tab1"), "Basic");
  EXPECT_EQ(Preview(Root.get(), u"dialogs.fileinfo.tabs.tab2"), "Lyrics");
  // The tab is pressed and not the pager's index set, which takes the path the user takes: button,
  // pager, then links.
  Press(Root->FindControl(u"dialogs.fileinfo.tabs.tab2"));
  EXPECT_EQ(Pager->ActivePageIndex(), 1);
  EXPECT_EQ(Pages(), "01");
  Press(Root->FindControl(u"dialogs.fileinfo.tabs.tab1"));
  EXPECT_EQ(Pages(), "10");
  // Whatever the page, the other links stay.
  EXPECT_EQ(Links(Controller, {"dialogs.fileinfo.links.hasAlbumArt", "dialogs.fileinfo.links.hasStat",
                               "dialogs.fileinfo.links.isEditing", "dialogs.fileinfo.links.isURL"}),
            "1100");
}

// With nothing to switch pages, hiding one of them would leave its controls out of reach, so both
// links are on.
TEST_F(FileInfoScreen, WithoutAPagerBothPagesShow) {
  struct TCase {
    const char* Name;
    std::string Inner;
  };
  // The second case has two children, as a pager with two pages would, to show that the class
  // decides and not the shape of the tree.
  const TCase Cases[] = {
      {"no control of the ID", ""},
      // A container of the ID that is no pager counts as none.
      {"a plain container", Container("dialogs.fileinfo.tabs", Container("one") + Container("two"))},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Clears the "11" left by the first case, which would otherwise satisfy the second one as
    // well.
    Controller.Clear();
    PutView(u"fileinfo", Container("x", Case.Inner));
    auto Root = Create(TEKOFileInfoWindowInfo::Class());
    EXPECT_EQ(Pages(), "11");
  }
}

// The page refresh remembers the root it was set up with, while the tree belongs to the caller.
// This test frees the tree and then calls the refresh; a pointer kept too long would show as a
// stale "01" or as a sanitizer report.
TEST_F(FileInfoScreen, AFreedRootIsForgottenByThePageRefresh) {
  PutPagedView();
  {
    // The block ends the life of the tree while the controller lives on, which is the state the
    // refresh below has to cope with.
    auto Root = Create(TEKOFileInfoWindowInfo::Class());
    // The second page is chosen so that the three states can be told apart: "01" from the old
    // tree, "11" without a pager and "10" from a new screen.
    Press(Root->FindControl(u"dialogs.fileinfo.tabs.tab2"));
    EXPECT_EQ(Pages(), "01");
  }
  // The pager of the freed tree is gone with it: a refresh now sees no pager.
  TEKOFileInfoWindowInfo::RefreshPages(&Controller);
  EXPECT_EQ(Pages(), "11");
  // A new screen is looked at instead of the old one.
  Controller.Clear();
  // The new pager starts on its first page, so "10" can come neither from the freed tree nor from
  // the refresh that found no pager.
  auto Again = Create(TEKOFileInfoWindowInfo::Class());
  EXPECT_EQ(Pages(), "10");
}

// Covers the two ways a demo text is seen here: through a control of the view, and through the
// controller alone for IDs that this view has no control for.
TEST_F(FileInfoScreen, TagRowsAndDemoTexts) {
  PutPagedView();
  auto Root = Create(TEKOFileInfoWindowInfo::Class());
  auto* Tags = Find(Root.get(), u"dialogs.fileinfo.tags");
  // An assertion, because the loop below takes the rows by index.
  ASSERT_EQ(ItemIDs(Tags), (TNames{"fileinfo.tag", "fileinfo.tag.edit"}));
  // Both rows use the same IDs, so the search starts at the row. From the root it could not tell
  // the two titles apart.
  for (Integer I = 0; I < 2; ++I) {
    EXPECT_EQ(Preview(Tags->Controls(I), u"dialogs.fileinfo.tag.title"), "Title for value:");
    EXPECT_EQ(Preview(Tags->Controls(I), u"dialogs.fileinfo.tag.value"), "Value");
  }
  // The demo texts: one controller each, and nothing else makes one in this view.
  EXPECT_EQ(Controller.ControllerCount(), 27);
  // A pair of an ID and the text its controller must hold.
  struct TText {
    const char16_t* ID;
    const char16_t* Text;
  };
  // None of these IDs has a control in the view, so the texts are read from the controller. They
  // stand for the labels and values a skin may or may not show. TText is spelled out because a
  // bare braced list gives the loop no type to deduce.
  for (const TText& T :
       {TText{u"dialogs.fileinfo.label.adddate", u"Added to library:"},
        TText{u"dialogs.fileinfo.label.playcount", u"Played:"},
        TText{u"dialogs.fileinfo.value.filepath", u"/storage/sdcard/Music/artist/album 1/1 track.mp3"},
        TText{u"dialogs.fileinfo.value.quality", u"44 KHz, 1411 kbps, 16 bit, Stereo"},
        TText{u"dialogs.fileinfo.value.playdate", u"2022.12.11 10:00:10"}})
    EXPECT_EQ(Controller.GetController(T.ID)->Text(), T.Text) << Utf8(T.ID);
}

// The warning goes by the ID and not by the class: a list view is present in both cases, but the
// lyrics list does not stand in for the tags.
TEST_F(FileInfoScreen, ValidationAsksForTheTagList) {
  struct TCase {
    const char* Name;
    std::string Inner;
    size_t Warnings;
  };
  const TCase Cases[] = {
      {"without the list", Named("SkinnedListView", "dialogs.fileinfo.lyrics"), 1},
      {"with the list", Named("SkinnedListView", "dialogs.fileinfo.tags"), 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Loaded as an ordinary view and not through Create, so validation sees just what is in the
    // file, with no rows or texts added by set-up.
    PutView(u"v", Container("x", Case.Inner));
    auto Root = Load(u"v");
    // Collects one severity per message. The wording is left out of the test, so it can change
    // freely, while the number and the level cannot.
    std::vector<Integer> Severities;
    TEKOFileInfoWindowInfo::Class()->Validate(
        Root.get(), [&](const UnicodeString&, Integer S) { Severities.push_back(S); });
    EXPECT_EQ(Severities.size(), Case.Warnings);
    for (Integer S : Severities)
      EXPECT_EQ(S, EKOSeverityCriticalWarning);
  }
}

// Asking from a control inside a row gives the elements of that row's item view. The elements of
// the whole screen do not appear, although this view lacks several of them, "dialogs.title" among
// them.
TEST_F(FileInfoScreen, AControlInsideATagRowIsOfferedTheMissingItemElements) {
  PutPagedView();
  auto Root = Create(TEKOFileInfoWindowInfo::Class());
  auto* Tags = Find(Root.get(), u"dialogs.fileinfo.tags");
  // Guards the index 1 used for the editing row, which comes after the plain one.
  ASSERT_EQ(Tags->ControlCount(), 2);
  // The edit row: its title is there, the type and the value (an edit) are not asked of the label.
  TEKOBaseControl* Title = Tags->Controls(1)->FindControl(u"dialogs.fileinfo.tag.title");
  ASSERT_NE(Title, nullptr);
  // With true, what the row already has is left out. It has the title and the value, so of the
  // three item elements just the type remains.
  TOwned<TEKOElementMap> Missing = TEKOFileInfoWindowInfo::Class()->GetStandardElements(Title, true);
  const TOwned<TOXCStringList> IDs = Missing->ToStrings();
  ASSERT_EQ(IDs->Count(), 1);
  EXPECT_EQ(IDs->GetString(0), u"dialogs.fileinfo.tag.type");
  // With false the full offer comes back. The value is an edit in it because the row is named
  // "fileinfo.tag.edit", so the name is carried from the loaded row to the choice of class.
  TOwned<TEKOElementMap> All = TEKOFileInfoWindowInfo::Class()->GetStandardElements(Title, false);
  TEKOElementMap::TElementInfo Info;
  ASSERT_TRUE(All->TryGetInfo(u"dialogs.fileinfo.tag.value", Info));
  EXPECT_EQ(Info.ControlClass, TEKOSkinnedEdit::StaticClass());
}

// ---------------------------------------------------------------------------------------------
// The sound-effects manager

class DSPManagerScreen : public DialogScreens {
 protected:
  // Extra goes behind the pager and its tabs as further children of the root, which lets each test
  // add the controls it needs to the same paged screen.
  void PutPagedView(const std::string& Extra = "") {
    PutView(u"dspmanager.basic", Container("basic"));
    PutView(u"dspmanager.equalizer", Container("equalizer"));
    PutView(u"dspmanager", Container("x", Named("SkinnedPager", "dialogs.dsp.tabs", "",
                                                R"( view0="dspmanager.basic" view1="dspmanager.equalizer")") +
                                              Named("SkinnedButton", "dialogs.dsp.tabs.tab1") +
                                              Named("SkinnedButton", "dialogs.dsp.tabs.tab2") + Extra));
  }
  // The controls of the tree whose binder is the sound-effects button's, ignoring case.
  static std::vector<TEKOBaseControl*> MusicFXButtons(TEKOBaseControl* Control) {
    // Walks the tree depth first and starts with the control it was given, so the root itself is
    // looked at too.
    std::vector<TEKOBaseControl*> Found;
    // Only the binder is compared, not the class, so a label with this binder is found as well.
    // That is why the number found is checked just in the case where no button is added.
    if (SameText(Control->Bindings()->Binder(), u"dialogs.dsp.action.musicFX")) Found.push_back(Control);
    for (Integer I = 0; I < Control->ControlCount(); ++I)
      for (TEKOBaseControl* C : MusicFXButtons(Control->Controls(I)))
        Found.push_back(C);
    return Found;
  }
};

// The search for an existing button covers nested controls and ignores case in the binder, but the
// control must be a button. A label that merely carries the binder does not stop a new button from
// being added.
TEST_F(DSPManagerScreen, AViewWithoutTheSoundEffectsButtonGetsOneAndOnlyOne) {
  // Added also decides how many children are expected: the view's own control, plus the new button
  // where one was needed, so 2 or 1.
  struct TCase {
    const char* Name;
    std::string Inner;
    Boolean Added;
  };
  const TCase Cases[] = {
      {"none", Named("SkinnedLabel", "_label"), true},
      // A label of the binder is no button.
      {"a label of the binder", Bound("SkinnedLabel", "_label", "dialogs.dsp.action.musicFX"), true},
      {"a nested button, the binder in other case",
       Container("_box", Bound("SkinnedButton", "_fx", "DIALOGS.DSP.ACTION.MUSICFX")), false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases share the controller and the view name; clearing makes each one start without the
    // links of the case before.
    Controller.Clear();
    PutView(u"dspmanager", Container("x", Case.Inner));
    auto Root = Create(TEKODSPManagerWindowInfo::Class());
    // Each view holds one control of its own.
    ASSERT_EQ(Root->ControlCount(), Case.Added ? 2 : 1);
    const std::vector<TEKOBaseControl*> Buttons = MusicFXButtons(Root.get());
    if (!Case.Added) {
      EXPECT_EQ(Buttons.size(), 1u);
      // The checks that follow concern a button made by set-up, and this view kept its own.
      continue;
    }
    // The new button is expected behind the controls the view came with, so it is the last child
    // and the order of the others is left alone.
    TEKOBaseControl* Added = Root->Controls(Root->ControlCount() - 1);
    EXPECT_EQ(Added->ClassType(), TEKOSkinnedButton::StaticClass());
    EXPECT_EQ(Added->Bindings()->Binder(), u"dialogs.dsp.action.musicFX");
    // Tying its visibility to this link means the button goes away together with the sound
    // effects, as a button from the skin could.
    EXPECT_EQ(Added->Bindings()->LinkVisibility(), u"dialogs.dsp.links.hasMusicFX");
    EXPECT_EQ(Added->PlaceInfo()->Size()->GetSize(), (TSize{80, 80}));
    // The button shows: the screen says the device has sound effects.
    EXPECT_TRUE(Added->IsVisible());
    // Set up once more (the desktop opens the view again), it stays one.
    TEKODSPManagerWindowInfo::Class()->Setup(&Filer, Root.get(), &Controller);
    // The second set-up has to recognise the button made by the first one. If it did not, the
    // count would be 3 and would grow at each opening.
    EXPECT_EQ(Root->ControlCount(), 2);
  }
}

// Follows the style from the click to the two places it is kept: the link of the controller, which
// the view shows, and the value of the process, which outlives the view.
TEST_F(DSPManagerScreen, TheStyleButtonTogglesTheNewEqualizerStyle) {
  PutPagedView(Bound("SkinnedButton", "_style", "dialogs.dsp.action.toggleEqStyle"));
  auto Root = Create(TEKODSPManagerWindowInfo::Class());
  // Reads the link afresh at each call, so the same helper serves after the controller has been
  // cleared and for the second screen.
  const auto Style = [&] { return Controller.GetLink(u"dialogs.dsp.links.isNewEqStyle"); };
  EXPECT_FALSE(Style());
  // An odd number of clicks leaves the new style on. After an even number the next screen could
  // not be told from one that starts with the default.
  for (const Boolean Expected : {true, false, true}) {
    Press(Root->FindControl(u"_style"));
    EXPECT_EQ(Style(), Expected);
    // The link and the stored number must move together; if one lagged behind, the next screen
    // would open in another style than this one showed.
    EXPECT_EQ(TEKODSPManagerWindowInfo::EqStyle(), Expected ? 1 : 0);
  }
  // The style is the process's, not the view's: a new screen starts with it.
  Root.reset();
  // Removes the link set by the clicks, so the true found below can only have been put there by
  // opening the new screen.
  Controller.Clear();
  auto Again = Create(TEKODSPManagerWindowInfo::Class());
  EXPECT_TRUE(Style());
  // Puts the first style back, which is what SetUp and TearDown count on between tests.
  ResetDialogWindowInfos();
  EXPECT_EQ(TEKODSPManagerWindowInfo::EqStyle(), 0);
}

// The equaliser is on the second page, so its link is off at the start, on after the second tab
// and off again after the first. A view without a pager shows it straight away.
TEST_F(DSPManagerScreen, TheEqualizerShowsOnItsPageOrWithoutAPager) {
  PutPagedView();
  auto Root = Create(TEKODSPManagerWindowInfo::Class());
  const auto Visible = [&] { return Controller.GetLink(u"dialogs.dsp.links.isEqVisible"); };
  EXPECT_FALSE(Visible());
  EXPECT_EQ(Preview(Root.get(), u"dialogs.dsp.tabs.tab2"), "Equalizer");
  Press(Root->FindControl(u"dialogs.dsp.tabs.tab2"));
  EXPECT_TRUE(Visible());
  Press(Root->FindControl(u"dialogs.dsp.tabs.tab1"));
  EXPECT_FALSE(Visible());
  // Neither link depends on the page: the equaliser counts as active and the sound effects as
  // present even while the first page is showing.
  EXPECT_EQ(Links(Controller, {"dialogs.dsp.links.isEqActive", "dialogs.dsp.links.hasMusicFX"}), "11");

  Root.reset();
  // The link was off when the first screen was left. Clearing makes sure the value below is the
  // second screen's own.
  Controller.Clear();
  // Replaces the paged view under the same name, so the same descriptor now finds a screen without
  // a pager.
  PutView(u"dspmanager", Container("x"));
  auto Plain = Create(TEKODSPManagerWindowInfo::Class());
  EXPECT_TRUE(Visible());
}

TEST_F(DSPManagerScreen, DemoTextsAndThePreampTitleStoredWithTheView) {
  // The speed label is reached through its binder, while the preamp title must have its exact ID.
  // No text is given in the markup, so what is read later was put in by set-up.
  PutPagedView(Named("SkinnedLabel", "dialogs.title") + Named("SkinnedLabel", "dialogs.description") +
               Bound("SkinnedLabel", "_speed", "dialogs.dsp.label.speed_title") +
               Named("SkinnedLabel", "dialogs.dsp.label.preamp_title"));
  auto Root = Create(TEKODSPManagerWindowInfo::Class());
  EXPECT_EQ(Preview(Root.get(), u"dialogs.title"), "Title");
  EXPECT_EQ(Preview(Root.get(), u"dialogs.description"), "Description");
  EXPECT_EQ(Preview(Root.get(), u"_speed"), "Playback Speed");
  // The view has no control for these two, so their texts are asked of the controller.
  EXPECT_EQ(Controller.GetController(u"dialogs.dsp.label.balance")->Text(), u"0");
  EXPECT_EQ(Controller.GetController(u"dialogs.dsp.label.speed")->Text(), u"x1.0");
  // The title is the label's own text, so it is written with the view.
  auto* Preamp = Find<TEKOSkinnedLabel>(Root.get(), u"dialogs.dsp.label.preamp_title");
  ASSERT_NE(Preamp, nullptr);
  // Text and not PreviewText: a demo text lives only as long as the preview, while this one has to
  // be part of the label.
  EXPECT_EQ(Preamp->Text(), u"Preamp");
  TEKODSPManagerWindowInfo::Class()->SaveView(&Filer, Root.get());
  Controller.Clear();
  // Read back with Load, which does none of the screen's set-up. The title can then only come from
  // the saved file, since the view first written had none.
  auto Reloaded = Load(u"dspmanager");
  EXPECT_EQ(Find<TEKOSkinnedLabel>(Reloaded.get(), u"dialogs.dsp.label.preamp_title")->Text(), u"Preamp");
}

// ---------------------------------------------------------------------------------------------
// The navigator

class NavigatorScreen : public DialogScreens {
 protected:
  // The four row views the navigator list asks for. The badge is in the command row alone, so a
  // search for its ID from the root of the screen has one possible result.
  void PutRows() {
    PutView(u"navigator.command", Container("command", Named("SkinnedLabel", "navigator.tab.title") +
                                                           Named("SkinnedLabel", "navigator.tab.badge")));
    PutView(u"navigator.separator", Container("separator"));
    PutView(u"navigator.tab", Container("tab", Named("SkinnedLabel", "navigator.tab.title")));
    PutView(u"navigator.tab.new", Container("tab_new"));
  }
};

// A skin may have any container as the root of its navigator file. Loading makes it a navigator
// view of the fixed name and carries the children over, so the code behind the screen can rely on
// both.
TEST_F(NavigatorScreen, TheRootIsANavigatorViewNamedNavigatorWhateverTheFileSays) {
  struct TCase {
    const char* Name;
    std::string View;
  };
  // Three roots that differ from what is wanted: in class and name, in another container class,
  // and in having no name though the class is right.
  const TCase Cases[] = {
      {"a container of another name", Container("other", Named("SkinnedLabel", "_label"))},
      {"a float container", Named("SkinnedFloatContainer", "_float", Named("SkinnedLabel", "_label"))},
      {"a navigator of no name", Element("NavigatorView", "", Named("SkinnedLabel", "_label"))},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Controller.Clear();
    PutView(u"navigator", Case.View);
    // Starts away from the default variant, so the comparison at the end shows that loading wrote
    // back where the file was found.
    TEKOViewTarget Target = TEKOViewTarget::Create(2, 2);
    // LoadView stops before the rows and texts are added, so the tree checked here is the file's
    // content under the new root and nothing else.
    TOwned<TEKOBaseControl> Root = TEKONavigatorWindowInfo::Class()->LoadView(&Filer, &Controller, Target);
    EXPECT_EQ(Root->ClassType(), TEKONavigatorView::StaticClass());
    EXPECT_EQ(Root->ID(), u"navigator");
    // A root that takes the place of the loaded one must still be joined to the controller and the
    // skin; otherwise the children under it would have neither to turn to.
    EXPECT_EQ(Root->Controller(), &Controller);
    EXPECT_EQ(Root->Skin(), &Skin);
    // The one label of the file must have moved to the new root, neither lost nor doubled; the
    // index below relies on it.
    ASSERT_EQ(Root->ControlCount(), 1);
    EXPECT_EQ(Root->Controls(0)->ID(), u"_label");
    // Found where the filer found it: the default variant.
    EXPECT_EQ(Target, TEKOViewTarget::Default());
  }
}

// The navigator class exists for the screen, while the file keeps an ordinary container. A round
// trip through saving and loading must therefore change the class on the way out and restore it on
// the way in.
TEST_F(NavigatorScreen, IsSavedAsAPlainContainersElement) {
  PutView(u"navigator", Element("NavigatorView", "", Named("SkinnedLabel", "_label")));
  auto Root = Create(TEKONavigatorWindowInfo::Class());
  TEKONavigatorWindowInfo::Class()->SaveView(&Filer, Root.get());
  auto Saved = Document(u"navigator");
  // The root element of the saved document. From here on the name hides the markup helper Element
  // for the rest of this test, so the view above had to be built first.
  const TOXCXMLNode* Element = Saved->GetSubNode(0);
  ASSERT_NE(Element, nullptr);
  EXPECT_EQ(Element->NodeName(), u"com.orvo.skinengine.controls.SkinnedContainer");
  ASSERT_EQ(Element->Count(), 1);
  // Read back, it is the navigator again.
  auto Again = Create(TEKONavigatorWindowInfo::Class());
  EXPECT_EQ(Again->ClassType(), TEKONavigatorView::StaticClass());
  EXPECT_EQ(Again->Controls(0)->ID(), u"_label");

  PutView(u"plain", Container("_root"));
  // Loaded without the descriptor, the root stays a plain container. Saving it as a navigator must
  // fail on the cast instead of writing a tree that did not come from this screen.
  auto Plain = Load(u"plain");
  ExpectRaises<EInvalidCast>([&] { TEKONavigatorWindowInfo::Class()->SaveView(&Filer, Plain.get()); },
                             u"Invalid class typecast");
}

// The badge shows the largest number that still fits, followed by a plus: one less than the
// variable's value.
TEST_F(NavigatorScreen, RowsExitAndTheBadgeFromTheMaximumBadgeValue) {
  PutRows();
  // The list has the navigator's own class, which is what makes set-up fill it; the next test
  // shows the same ID on another class.
  PutView(u"navigator", Container("x", Named("SkinnedNavigatorListView", "navigator.list") +
                                           Named("SkinnedButton", "navigator.action.exit")));
  struct TCase {
    const char* Name;
    // With -1 the variable is left out altogether, which is a different case from storing a small
    // value.
    Integer Stored;  // -1: no variable
    const char* Badge;
  };
  // 10 gives 10 - 1 = 9 and so "9+", and 1000 gives "999+". Without the variable the result is
  // "99+", the same as a stored 100 would give.
  const TCase Cases[] = {{"ten", 10, "9+"}, {"none", -1, "99+"}, {"a large one", 1000, "999+"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Controller.Clear();
    // The skin lives through all rounds, so the 10 of the first one would still be there in the
    // round that wants no variable.
    Skin.Variables()->Remove(u"navigator.maxBadgeValue");
    if (Case.Stored >= 0) Skin.Variables()->AddOrSetValue(u"navigator.maxBadgeValue", Case.Stored);
    auto Root = Create(TEKONavigatorWindowInfo::Class());
    auto* List = Find(Root.get(), u"navigator.list");
    ASSERT_EQ(ItemIDs(List),
              (TNames{"navigator.command", "navigator.separator", "navigator.tab", "navigator.tab.new"}));
    // Rows 0 and 2 are the command and the tab, which have title labels of the same ID but
    // different texts, so each is searched from its own row.
    EXPECT_EQ(Preview(List->Controls(0), u"navigator.tab.title"), "Home");
    EXPECT_EQ(Preview(List->Controls(2), u"navigator.tab.title"), "Playlist 1");
    EXPECT_EQ(Preview(Root.get(), u"navigator.action.exit"), "Exit");
    // The view has no badge outside the list, so this search from the root has to go down into the
    // command row.
    EXPECT_EQ(Preview(Root.get(), u"navigator.tab.badge"), Case.Badge);
  }
}

// Three ways a navigator can lack something: a list of the wrong class, a page that leads back to
// the screen, and no file at all. The first still gives a usable preview; the other two raise.
TEST_F(NavigatorScreen, WithoutTheListTheTextsStillComeAndViewsThatCannotBeLoadedRaise) {
  PutView(u"navigator", Container("x", Named("SkinnedLabel", "navigator.tab.badge") +
                                           Named("SkinnedListView", "navigator.list")));
  // A list of the other class is not the navigator's list: no rows are asked for.
  auto Root = Create(TEKONavigatorWindowInfo::Class());
  // No row views were written in this test, so asking for even one row would have raised while the
  // screen was being opened.
  EXPECT_EQ(Find(Root.get(), u"navigator.list")->ControlCount(), 0);
  EXPECT_EQ(Preview(Root.get(), u"navigator.tab.badge"), "99+");

  Root.reset();
  // The screen is opened again with another view, so nothing of the badge text above should be
  // left over.
  Controller.Clear();
  // A page naming the navigator itself ends in the view loading's guard, not in an endless load.
  PutView(u"navigator", Container("x", Named("SkinnedPager", "_pages", "", R"( view0="navigator")")));
  // The text is checked along with the class, with the view's name filled in, so that some other
  // invalid argument error cannot pass for the guard.
  ExpectRaises<EInvalidArgument>([&] { Create(TEKONavigatorWindowInfo::Class()); },
                                 Format(EKOViewRefersToItselfText(), {UnicodeString(u"navigator")}));
  // Takes away every view file, so that the navigator's own is missing and not just one it refers
  // to.
  Skin.Files()->Clear();
  EXPECT_THROW(Create(TEKONavigatorWindowInfo::Class()), EEKONotFoundException);
}

}  // namespace
