#include "support/skingen/SkinGenVersions.h"

#include <algorithm>

namespace skingen {

namespace {

const std::string Controls = "com.orvo.skinengine.controls.";

// One element: its class (without the controls' prefix), its attributes and its children.
struct TElement {
  std::string Class;
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::vector<TElement> Children;
};

void Write(std::string& Out, const TElement& E, int Depth) {
  const std::string Indent(size_t(Depth) * 2, ' ');
  Out += Indent + "<" + Controls + E.Class;
  for (const auto& [Name, Value] : E.Attributes)
    Out += " " + Name + "=\"" + Value + "\"";
  if (E.Children.empty()) {
    Out += "/>\n";
    return;
  }
  Out += ">\n";
  for (const TElement& Child : E.Children)
    Write(Out, Child, Depth + 1);
  Out += Indent + "</" + Controls + E.Class + ">\n";
}

TMember View(const std::string& Name, const TElement& Root) {
  std::string Text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  Write(Text, Root, 0);
  return Member(Name, Text);
}

TElement Button(const std::string& Name, std::vector<std::pair<std::string, std::string>> More = {}) {
  TElement E{"SkinnedButton", {{"name", Name}, {"placement_size", "48 48"}}, {}};
  E.Attributes.insert(E.Attributes.end(), More.begin(), More.end());
  return E;
}

TElement Container(std::vector<std::pair<std::string, std::string>> Attributes,
                   std::vector<TElement> Children) {
  return {"SkinnedContainer", std::move(Attributes), std::move(Children)};
}

// The main view: for the 2700 step the controls its four tables rename (a button it knows, the
// menu button whose binder depends on the member's name, a name it does not know with binder and
// links that go, the playlist's bottom panel with the two buttons whose visibility link depends
// on being inside it, and one of them outside); for the 3200 step a child whose name holds
// "playlist", which becomes the content host.
TMember MainView(int Version) {
  TElement Root = Container({{"placement_anchors", "1 1 1 1"}, {"background_color", "@background"}}, {});
  if (Version < 2800) {
    Root.Children.push_back(Button("btnPlay", {{"binder", "legacy.play"}}));
    Root.Children.push_back(Button("btnPause"));
    Root.Children.push_back(Button("btnMenu"));
    Root.Children.push_back(Button(
        "myButton",
        {{"binder", "legacy.binder"}, {"bVisibility", "legacy.visible"}, {"bHighlight", "legacy.on"}}));
    Root.Children.push_back(
        Container({{"name", "pnlPLBottom"}}, {Button("btnPLAdd"), Button("btnPLSearchMode")}));
    Root.Children.push_back(Button("btnPLAdd"));
  }
  if (Version < 4000)
    Root.Children.push_back(Container({{"name", "common.playlist"}, {"placement_anchors", "1 1 1 1"}}, {}));
  return View("views/main.xml", Root);
}

// A 2700 view whose name holds no "main": its menu button gets the dialogs' binder; the navigator
// list gets its new id; the search button outside the bottom panel its plain link.
TMember PlaylistView() {
  return View("views/playlist.xml",
              Container({}, {Button("btnMenu"), Button("btnPLSearchMode"), Button("btnPLSortMode"),
                             TElement{"SkinnedListView", {{"name", "lvNavigator"}}, {}}}));
}

// The file dialog's item: the 2850 step copies it to the banner and patches the copy (the mark
// goes, the label wraps, the root is renamed); the 2900 step turns its label into a playlist item
// with two lines. The checked variant is patched by the 2900 step only.
TMember FileItemView(const std::string& Name) {
  return View(
      Name,
      Container(
          {{"name", "filedialog.files.item"}, {"placement_size", "0 96"}},
          {TElement{"SkinnedImageDisplay", {{"name", "fileChooser.mark.type"}}, {}},
           TElement{"SkinnedLabel",
                    {{"name", "fileChooser.label.text"}, {"text_size", "40"}, {"text_color", "@foreground"}},
                    {}}}));
}

// The sleep timer: the 2900 step appends an "at the end of the queue" copy of its playlist
// choice; the 3000 step removes every sleep timer view.
TMember SleepTimerView() {
  return View("views/sleeptimer.xml",
              Container({}, {Container({{"name", "dialogs.sleepTimer.values"}},
                                       {TElement{"SkinnedButton",
                                                 {{"name", "dialogs.sleepTimer.value.atEndOfPlaylist"},
                                                  {"placement_size", "0 64"}},
                                                 {}}})}));
}

// The 3000 step: the navigator's list becomes a navigator list view; the balance label's binder
// of the sound effects view gets its title form.
TMember NavigatorView() {
  return View("views/navigator.xml",
              Container({}, {TElement{"SkinnedListView", {{"name", "navigator.list"}}, {}},
                             Button("navigator.action.exit")}));
}

TMember DspManagerView() {
  return View("views/dspmanager.xml",
              Container({}, {TElement{"SkinnedLabel", {{"binder", "dialogs.dsp.label.balance"}}, {}},
                             TElement{"SkinnedSlider", {{"binder", "dialogs.dsp.value.balance"}}, {}}}));
}

// The 3200 step: the playlist view (with a drag-sort list that becomes a list view) that the
// main view's host copies, a device's playlist view that gets a music library copy, the item
// view that gets card and thumbnail copies, and a player view whose playlist list moves out into
// views of its own.
std::vector<TMember> PlaylistViews() {
  return {View("views/common.playlist.xml",
               Container({{"name", "common.playlist"}},
                         {TElement{"SkinnedDragSortListView", {{"name", "dialogs.playlist.list"}}, {}}})),
          View("views/tablet/main.playlist.xml",
               Container({}, {TElement{"SkinnedDragSortListView", {{"placement_anchors", "1 1 1 1"}}, {}}})),
          View("views/common.playlist.item.xml",
               Container({{"name", "common.playlist.item"}, {"placement_size", "0 120"}},
                         {TElement{"SkinnedPlaylistItem", {{"name", "playlist.item.text"}}, {}}})),
          View("views/phone/main.player.xml",
               Container(
                   {}, {Container({{"name", "dialogs.player.panel"}}, {Button("dialogs.player.action.next")}),
                        TElement{"SkinnedListView",
                                 {{"name", "dialogs.playlist.list"}, {"placement_margins", "0 120 0 0"}},
                                 {}}}))};
}

// Views no step changes: no named element, no class any step renames.
TMember SettingsView() {
  return View("views/settings.xml",
              Container({{"background_color", "@background"}},
                        {TElement{"SkinnedLabel", {{"text_size", "32"}, {"text_color0", "@foreground"}}, {}},
                         TElement{"SkinnedImageDisplay", {{"placement_size", "64 64"}}, {}}}));
}

TMember AboutView(const std::string& Name) {
  return View(Name, Container({{"placement_anchors", "1 1 1 1"}},
                              {TElement{"SkinnedLabel", {{"text_size", "28"}}, {}}}));
}

TMember GridView(const std::string& Name, const std::string& Columns) {
  return View(Name, Container({{"row_count", Columns}}, {TElement{"SkinnedImageDisplay", {}, {}}}));
}

TThemeSpec Shrunk(TThemeSpec Theme) {
  if (Theme.SkinImage) Theme.SkinImage = Image(AtlasPicture(16, 16, 1));
  if (Theme.LogoImage) Theme.LogoImage = Image(LogoPicture(8, 8, 1));
  if (Theme.PreviewImage) Theme.PreviewImage = Image(PreviewPicture(6, 10, 1));
  return Theme;
}

TSkinSpec Base(TSkinLayout Layout, bool Small) {
  TSkinSpec S = Layout == TSkinLayout::Themed ? DefaultSkin() : RootLayoutSkin();
  if (Small)
    for (TThemeSpec& T : S.Themes)
      T = Shrunk(T);
  S.Extra.clear();
  return S;
}

void AddPlainMembers(TSkinSpec& S, bool Small) {
  S.Extra.push_back(Member(PlainTextMember, "Notes of the skin's author.\nNothing reads this file.\n"));
  S.Extra.push_back(Member(UnknownPngMember, WritePng(GrayPicture(Small ? 4 : 24, Small ? 4 : 24, 3))));
}

}  // namespace

const std::vector<int>& AcceptedSkinVersions() {
  static const std::vector<int> Versions = {2500, 2600, 2700, 2800, 2850, 2900, 3000, 3200, 4000, 4200, 4300};
  return Versions;
}

const std::vector<std::optional<std::string>>& RejectedSkinVersions() {
  static const std::vector<std::optional<std::string>> Versions = {"3100", "0", "4400", std::nullopt};
  return Versions;
}

TVersionedSkin VersionedSkin(int Version, TSkinLayout Layout, bool Small) {
  TVersionedSkin Result;
  Result.Version = Version;
  Result.Layout = Layout;
  Result.Name = "skin-v" + std::to_string(Version) + (Layout == TSkinLayout::Themed ? "-themed" : "-root");
  TSkinSpec& S = Result.Spec;
  S = Base(Layout, Small);
  S.Version = std::to_string(Version);
  S.Name = "Version " + std::to_string(Version);

  auto& Extra = S.Extra;
  // Every skin: views no step changes, and view variants the normalisation folds (an equal
  // portrait and landscape pair) or keeps apart (a landscape form that differs).
  Extra.push_back(SettingsView());
  Extra.push_back(AboutView("views/phone/portrait/about.xml"));
  Extra.push_back(AboutView("views/phone/landscape/about.xml"));
  Extra.push_back(GridView("views/tablet/portrait/grid.xml", "3"));
  Extra.push_back(GridView("views/tablet/landscape/grid.xml", "5"));
  Result.UnchangedViews = {{"views/settings.xml", "views/settings.xml"},
                           {"views/phone/portrait/about.xml", "views/phone/about.xml"},
                           {"views/tablet/portrait/grid.xml", "views/tablet/grid.xml"},
                           {"views/tablet/landscape/grid.xml", "views/tablet/landscape/grid.xml"}};
  Result.Removed = {"views/phone/portrait/about.xml", "views/phone/landscape/about.xml",
                    "views/tablet/portrait/grid.xml"};
  Result.Added = {"views/phone/about.xml", "views/tablet/grid.xml"};

  // The views of the steps this version's chain runs.
  if (Version < 4000) Extra.push_back(MainView(Version));
  if (Version < 2800) Extra.push_back(PlaylistView());
  if (Version < 3000) {
    Extra.push_back(FileItemView("views/filedialog.files.item.xml"));
    Extra.push_back(FileItemView("views/filedialog.files.item.checked.xml"));
  }
  if (Version < 2900) Result.AddedByUpgrade.push_back("views/filedialog.files.banner.xml");
  if (Version < 3200) {
    Extra.push_back(SleepTimerView());
    Result.RemovedByUpgrade.push_back("views/sleeptimer.xml");
    Extra.push_back(NavigatorView());
    Extra.push_back(DspManagerView());
  }
  if (Version < 4000) {
    for (TMember& M : PlaylistViews())
      Extra.push_back(std::move(M));
    for (const char* Name : {"views/common.playlist.summary.xml", "views/main.playlist.xml",
                             "views/main.musiclibrary.xml", "views/tablet/main.musiclibrary.xml",
                             "views/phone/main.playlist.xml", "views/phone/main.musiclibrary.xml",
                             "views/common.playlist.card.xml", "views/common.playlist.thumbnail.xml"})
      Result.AddedByUpgrade.push_back(Name);
  }
  // A view the chain has no rule for, in every skin up to 4200: the step to 4200 and every step
  // before it still parse and rewrite it, which must not change it as a document.
  if (Version < 4300) {
    Extra.push_back(View("views/equalizer.xml", Container({{"placement_size", "0 240"}}, {})));
    Result.UnchangedViews.push_back({"views/equalizer.xml", "views/equalizer.xml"});
  }
  AddPlainMembers(S, Small);
  return Result;
}

std::vector<TVersionedSkin> VersionedSkins(bool Small) {
  std::vector<TVersionedSkin> Result;
  for (int Version : AcceptedSkinVersions())
    for (TSkinLayout Layout : {TSkinLayout::Themed, TSkinLayout::Root})
      Result.push_back(VersionedSkin(Version, Layout, Small));
  return Result;
}

TSkinSpec RejectedSkin(const std::optional<std::string>& Version, bool Small) {
  TSkinSpec S = VersionedSkin(4300, TSkinLayout::Themed, Small).Spec;
  S.Version = Version;
  return S;
}

TBytes MemberRecords(const std::vector<TMember>& Members) {
  TBytes Out;
  auto Put = [&](uint64_t Value, int Bytes) {
    for (int I = 0; I < Bytes; ++I)
      Out.push_back(uint8_t(Value >> (8 * I)));
  };
  for (const TMember& M : Members) {
    Put(M.Name.size(), 2);
    Out.insert(Out.end(), M.Name.begin(), M.Name.end());
    Put(M.Data.size(), 4);
    Out.insert(Out.end(), M.Data.begin(), M.Data.end());
  }
  return Out;
}

std::vector<TMember> ReadMemberRecords(const uint8_t* Data, size_t Size) {
  std::vector<TMember> Members;
  size_t At = 0;
  auto Get = [&](int Bytes, uint64_t& Value) {
    if (Size - At < size_t(Bytes)) return false;
    Value = 0;
    for (int I = 0; I < Bytes; ++I)
      Value |= uint64_t(Data[At + size_t(I)]) << (8 * I);
    At += size_t(Bytes);
    return true;
  };
  for (;;) {
    uint64_t NameLength = 0, DataLength = 0;
    if (!Get(2, NameLength) || Size - At < NameLength) break;
    std::string Name(reinterpret_cast<const char*>(Data + At), NameLength);
    At += NameLength;
    if (!Get(4, DataLength) || Size - At < DataLength) break;
    Members.push_back(Member(std::move(Name), TBytes(Data + At, Data + At + DataLength), TMethod::Stored));
    At += DataLength;
  }
  return Members;
}

}  // namespace skingen
