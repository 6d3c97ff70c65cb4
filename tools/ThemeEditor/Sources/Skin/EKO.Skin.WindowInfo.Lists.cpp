/*
 * Describes the list-based screens to the theme editor and fills their previews: the shared
 * playlist, the main screen and its playlist and music library parts. For each screen, Setup adds
 * sample rows for the preview modes, FillDemoData puts sample texts and a play state on the
 * controller, and AfterLoad shows the rows of the chosen mode and sets the links that depend on
 * it. The descriptors are shared constant instances without data of their own, so what changes
 * lives in the view, in the controller and in one process-wide demo album art.
 * InitializeDemoAlbumArt has to run before Setup or FillDemoData for the picture to appear.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"

#include <array>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Messages.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The names the descriptors offer, typed in as data.

constexpr std::array<const char16_t*, 13> ListActions = {
    u"dialogs.playlist.action.add",
    u"dialogs.playlist.action.delete",
    u"dialogs.playlist.action.randomize",
    u"dialogs.playlist.action.searchCancel",
    u"dialogs.playlist.action.searchEdit",
    u"dialogs.playlist.action.selectAll",
    u"dialogs.playlist.action.sortByDisplayText",
    u"dialogs.playlist.action.sortByDisplayTextInverted",
    u"dialogs.playlist.action.sortMenu",
    u"dialogs.playlist.action.toggleDeleteMode",
    u"dialogs.playlist.action.toggleSearchMode",
    u"dialogs.playlist.action.toggleSortingMode",
    u"dialogs.playlist.value.progress",
};

constexpr const char16_t* ListLinkPrefix = u"dialogs.playlist.links.";

// Suffixes to ListLinkPrefix. AfterLoad gives a value to the same 14 names from a table of its
// own, so a link added here needs an entry there too, or the preview offers it without setting it.
constexpr std::array<const char16_t*, 14> ListLinks = {
    u"isDefaultMode",
    u"isDefaultOrSelectionMode",
    u"isDefaultOrSortingMode",
    u"isDefaultOrSearchMode",
    u"isSelectionMode",
    u"isSortingMode",
    u"isSearchMode",
    u"isAddDialogAvailable",
    u"isDeletionAvailable",
    u"isSearchAvailable",
    u"isSortingTemplatesAvailable",
    u"isToggleSortingModeAvailable",
    u"isSummaryAvailable",
    u"isSummaryVisible",
};

// Full names, offered without a prefix because they belong to three different groups.
constexpr std::array<const char16_t*, 4> PlayerActionsPlain = {
    u"dialogs.playlist.action.showPlaylistChooser",
    u"dialogs.playlist.action.jumpToMainScreen",
    u"dialogs.player.action.showPlaylistChooser",
    u"dialogs.action.navigator",
};

constexpr std::array<const char16_t*, 27> PlayerActions = {
    u"playlist",      u"equalizer",   u"sleepTimer",     u"settings",         u"partRepeat",
    u"partRepeatA",   u"partRepeatB", u"bookmark",       u"deletePhysically", u"favorite",
    u"next",          u"nextGroup",   u"nextPlaylist",   u"playingTrackMenu", u"playPause",
    u"prev",          u"prevGroup",   u"prevPlaylist",   u"repeat",           u"rewindBackward",
    u"rewindForward", u"seeking",     u"sendToPlaylist", u"managePlaylists",  u"share",
    u"shuffle",       u"tempo",
};

// These are offered by PopulateActions, under "dialogs.player.value.", and not by PopulateValues.
constexpr std::array<const char16_t*, 9> PlayerValues = {
    u"albumArt", u"description", u"duration", u"position",  u"queue",
    u"title",    u"liveLyrics",  u"lyrics",   u"trackInfo",
};

constexpr const char16_t* PlayerLinkPrefix = u"dialogs.player.links.";

// FillPlayerLinks covers all 20: ten from PlayerLinksOn, seven from PlayerLinksOff, and isPlaying,
// isPaused and hasAlbumArt from the play state. A new link belongs in one of those places as well.
constexpr std::array<const char16_t*, 20> PlayerLinks = {
    u"canSeek",        u"hasAlbumArt",    u"hasLiveLyrics",      u"hasLyrics",   u"hasPartRepeat",
    u"hasPartRepeatA", u"hasPartRepeatB", u"hasTempoControl",    u"hasWaveform", u"isAlbumArtDark",
    u"isBalanceUsed",  u"isEqActive",     u"isFastForward",      u"isLoaded",    u"isPaused",
    u"isPlaying",      u"isRewind",       u"isSleepTimerActive", u"isTempoUsed", u"isURL",
};

// Full names of three links that PlayerLinks holds as suffixes; they are offered a second time as
// values.
constexpr std::array<const char16_t*, 3> PlayerValueLinks = {
    u"dialogs.player.links.hasPartRepeatA",
    u"dialogs.player.links.hasPartRepeatB",
    u"dialogs.player.links.isTempoUsed",
};

constexpr std::array<const char16_t*, 8> MusicLibraryActions = {
    u"dialogs.musiclibrary.action.chooseLayout", u"dialogs.musiclibrary.action.enqueue",
    u"dialogs.musiclibrary.action.goToParent",   u"dialogs.musiclibrary.action.goToRoot",
    u"dialogs.musiclibrary.action.play",         u"dialogs.musiclibrary.action.playShuffled",
    u"dialogs.musiclibrary.action.sendTo",       u"dialogs.musiclibrary.tabs",
};

// Offered both as a link and as a value by the music library screen, which also sets it for the
// preview.
constexpr const char16_t* MusicLibraryIsRoot = u"dialogs.musiclibrary.links.isRoot";

// The player's demo texts, one per binder.
struct TDemoText {
  const char16_t* Binder;
  const char16_t* Text;
};

// The outer braces are for the std::array and the inner ones for the array inside it; a list of
// braced structs needs both.
constexpr std::array<TDemoText, 13> PlayerDemoTexts = {{
    {u"dialogs.player.action.partRepeat", u"A-B"},
    {u"dialogs.player.action.partRepeatA", u"A: 1:23"},
    {u"dialogs.player.action.partRepeatB", u"B: 59:24"},
    {u"dialogs.player.value.title", u"Title"},
    {u"dialogs.player.value.description", u"Artist - Album"},
    {u"dialogs.player.value.queue", u"12 / 345"},
    {u"dialogs.player.value.sleepTimer", u"-00:10:59"},
    {u"dialogs.player.value.position", u"0:15:37"},
    {u"dialogs.player.value.duration", u"1:09:56"},
    {u"dialogs.playlist.action.searchEdit", u"Text to find"},
    {u"dialogs.player.value.liveLyrics", u"lyrics line 2\r\nlyrics line 3"},
    {u"dialogs.player.value.lyrics", u"lyrics line 1\r\nlyrics line 2\r\nlyrics line 3"},
    {u"dialogs.player.action.tempo", u"x1.25 / +9.5 st"},
}};

// The links FillPlayerLinks sets whatever the play state.
constexpr std::array<const char16_t*, 10> PlayerLinksOn = {
    u"canSeek",  u"hasLiveLyrics", u"hasLyrics",     u"hasTempoControl", u"hasWaveform",
    u"isLoaded", u"isTempoUsed",   u"hasPartRepeat", u"hasPartRepeatA",  u"hasPartRepeatB",
};
constexpr std::array<const char16_t*, 7> PlayerLinksOff = {
    u"isAlbumArtDark", u"isBalanceUsed",      u"isEqActive", u"isFastForward",
    u"isRewind",       u"isSleepTimerActive", u"isURL",
};

constexpr const char16_t* PlaylistListID = u"dialogs.playlist.list";
constexpr const char16_t* ItemImageID = u"playlist.item.image";
constexpr const char16_t* PlayPauseID = u"dialogs.player.action.playPause";
constexpr const char16_t* AlbumArtID = u"dialogs.player.value.albumArt";
constexpr const char16_t* TrackInfoID = u"dialogs.player.value.trackInfo";
constexpr const char16_t* IsPlayingVariable = u"IsPlaying";

// The item view suffixes of the preview modes 0, 1 and 2; the Tag of a row is the index.
constexpr std::array<const char16_t*, 3> ModeSuffixes = {u"", u".delete", u".sort"};

// Calls back once per name in table order. With the prefix "dialogs.player.action." the entry
// "next" arrives as "dialogs.player.action.next"; without a prefix the names pass unchanged, which
// suits the tables of full names.
template <size_t N>
void Offer(const TEKONameCallback& Callback, const std::array<const char16_t*, N>& Names,
           const UnicodeString& Prefix = UnicodeString()) {
  for (const char16_t* Name : Names)
    Callback(Prefix + Name);
}

// Whether Text contains Part, ignoring case.
Boolean ContainsText(const UnicodeString& Text, const UnicodeString& Part) {
  // Both sides are lowered, so "Common.Playlist.CARD" contains "card". An empty Part is found in
  // any text.
  return AnsiLowerCase(Text).find(AnsiLowerCase(Part)) != UnicodeString::npos;
}

// The list of the preview rows; none when the view has no list view under that ID.
TEKOSkinnedCustomListView* FindPlaylist(TEKOBaseControl* Root) {
  // The ID comes from the skin, which may give it to a control of another class, so the class is
  // checked before the cast. Callers take null as "no rows to add or filter".
  TEKOBaseControl* Found = Root->FindControl(PlaylistListID);
  return Found && Found->InheritsFrom(TEKOSkinnedCustomListView::StaticClass())
             ? static_cast<TEKOSkinnedCustomListView*>(Found)
             : nullptr;
}

// The tag decides in which preview modes AfterLoad shows the row: 0 and up is an index into
// ModeSuffixes, a negative tag keeps the row out of the filtering. Each new kind of row has to
// pick one of the two.
TEKOSkinnedListViewItem* AddRow(TEKOSkinFiler* Filer, TEKOSkinnedCustomListView* List,
                                const UnicodeString& ViewName, NativeInt Tag) {
  TEKOSkinnedListViewItem* Item = List->AddItem(Filer, ViewName);
  Item->SetTag(Tag);
  return Item;
}

// An unset or non-Boolean-convertible "IsPlaying" reads as not playing: the variable outlives the
// views, and a stray value must not stop the preview.
Boolean IsPlaying(TEKOActivityController* Controller) {
  // The variable is tested for being unset first; what remains is converted, and a conversion that
  // throws counts as false like the unset case.
  const Variant Value = Controller->GetVariable(IsPlayingVariable);
  if (VarIsClear(Value)) return false;
  try {
    return Value.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

// Names a palette entry instead of fixing its value, in contrast to the background that
// InitializePartRepeat reads once with GetColor.
TOwned<TEKOColor> PaletteColor(TEKOSkin* Skin, const UnicodeString& Name, Integer Opacity = 255) {
  auto Color = MakeOwned<TEKOColor>(Skin, Name);
  Color->Value()->SetOpacity(Opacity);
  return Color;
}

// A static inside a function is constructed at the first call, so the holder does not depend on
// the order in which other source files set up their statics. It is null until
// InitializeDemoAlbumArt fills it.
TOwned<TOXCImage>& DemoAlbumArt() {
  static TOwned<TOXCImage> Image;
  return Image;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The demo album art

TOXCImage* EKODemoAlbumArt() noexcept {
  // The pointer is borrowed: the holder keeps ownership. It is null before InitializeDemoAlbumArt
  // and after FinalizeDemoAlbumArt, and a pointer taken earlier dies when either of them replaces
  // or frees the image.
  return DemoAlbumArt().get();
}

void InitializeDemoAlbumArt() {
  // The image is loaded into a local and moved to the holder only afterwards, so a load that
  // throws leaves the previous image, or null, in place.
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromResource(HInstance, u"DEFAULT_ALBUM_ART", u"PNG");
  DemoAlbumArt() = std::move(Image);
}

void FinalizeDemoAlbumArt() noexcept {
  // Resetting an empty holder does nothing, so this may run twice or without a successful
  // initialisation.
  DemoAlbumArt().reset();
}

// ---------------------------------------------------------------------------------------------
// TEKOListBasedWindowInfo

TEKOWindowInfoClass TEKOListBasedWindowInfo::Class() noexcept {
  // One constant instance, made at the first call and shared by every user of the descriptor.
  // Whatever belongs to a single view has to be kept in its Root or Controller, never in the
  // descriptor.
  static const TEKOListBasedWindowInfo Instance;
  return &Instance;
}

// Adds the rows of all three suffixes at once, nine in total: three groups, three items and three
// cards. They are not chosen by mode here, because AfterLoad picks among them by tag and can do so
// again for another mode. A view without the list gets no rows but still goes through the base
// setup.
void TEKOListBasedWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                    TEKOActivityController* Controller) const {
  if (TEKOSkinnedCustomListView* List = FindPlaylist(Root)) {
    for (size_t I = 0; I < ModeSuffixes.size(); ++I) {
      // For I = 1 this is "common.playlist.group.delete" with the tag 1. The suffix and the tag
      // come from the same index, which is what lets AfterLoad match rows to modes.
      TEKOSkinnedListViewItem* Group =
          AddRow(Filer, List, UnicodeString(u"common.playlist.group") + ModeSuffixes[I], NativeInt(I));
      TEKOActivityController::SetControlText(Group, u"playlist.label.text", u"Group Title");
      TEKOActivityController::SetControlText(Group, u"playlist.label.count", u"9999");
    }
    for (size_t I = 0; I < ModeSuffixes.size(); ++I)
      AddRow(Filer, List, UnicodeString(u"common.playlist.item") + ModeSuffixes[I], NativeInt(I));
    for (size_t I = 0; I < ModeSuffixes.size(); ++I) {
      TEKOSkinnedListViewItem* Card =
          AddRow(Filer, List, UnicodeString(u"common.playlist.card") + ModeSuffixes[I], NativeInt(I));
      TEKOActivityController::SetControlImage(Card, ItemImageID, EKODemoAlbumArt());
    }
  }
  TEKOCustomDialogWindowInfo::Setup(Filer, Root, Controller);
}

// The name decides what the item view may hold: "common.playlist.card.delete" gets the menu button
// and the image, "common.playlist.item" the button alone, "common.playlist.group" neither of them.
// The elements of the base class are offered in each case.
void TEKOListBasedWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName,
                                                   TEKOElementMap* Map) const {
  TEKOCustomDialogWindowInfo::PopulateItemElements(ItemViewName, Map);
  if (!ContainsText(ItemViewName, u"group"))
    Map->Add(u"playlist.item.menu", TEKOSkinnedButton::StaticClass());
  if (ContainsText(ItemViewName, u"card")) Map->Add(ItemImageID, TEKOSkinnedImageDisplay::StaticClass());
}

void TEKOListBasedWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateActions(Callback);
  Offer(Callback, ListActions);
}

void TEKOListBasedWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateLinks(Callback);
  Offer(Callback, ListLinks, ListLinkPrefix);
}

void TEKOListBasedWindowInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateValues(Callback);
  // The same link that PopulateLinks offers, here as something a skin may also use as a value.
  Callback(UnicodeString(ListLinkPrefix) + u"isSummaryVisible");
}

void TEKOListBasedWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  TEKOCustomDialogWindowInfo::Validate(Root, Callback);
  // Reported on every validation whatever Root contains; it is information for the user and not
  // the result of a check.
  Callback(sWarningCommonPlaylistElements(), EKOSeverityInformation);
}

// Brings a loaded view into one preview mode. It filters the rows Setup added, then sets all the
// list links, so it has to run after Setup and again for each change of mode.
void TEKOListBasedWindowInfo::AfterLoad(TEKOBaseControl* Root, Integer Mode) const {
  TEKOCustomDialogWindowInfo::AfterLoad(Root, Mode);
  // A search has no rows of its own: it shows those of the selection (".delete").
  const Integer RowMode = Mode == EKOPreviewModeSelection || Mode == EKOPreviewModeSearch ? 1 : Mode;
  if (TEKOSkinnedCustomListView* List = FindPlaylist(Root))
    for (Integer I = 0; I < List->ControlCount(); ++I) {
      TEKOBaseControl* Row = List->Controls(I);
      // With RowMode 1, the rows tagged 1 are shown and those tagged 0 or 2 hidden. A negative tag
      // leaves the visibility as it is, which keeps the music library's summary in view in each
      // mode.
      if (Row->Tag() >= 0) Row->SetVisible(Row->Tag() == RowMode);
    }
  TEKOActivityController* Controller = Root->Controller();
  // A view without a controller still has its rows filtered; only the links are left out.
  if (!Controller) return;
  // Asked once through DefaultMode, so a screen with another default shifts all the isDefault
  // links together. If its default were sorting, isDefaultMode and isSortingMode would both be
  // true in that mode.
  const Integer Default = DefaultMode();
  const UnicodeString Prefix = ListLinkPrefix;
  // Each link gets a value on every call, false ones included, so nothing stays on from the
  // previous mode. In search mode with the usual default, isSearchMode and isDefaultOrSearchMode
  // are true, while isDefaultMode, isSelectionMode and isDefaultOrSelectionMode are false.
  const std::array<std::pair<const char16_t*, Boolean>, 14> Links = {{
      {u"isDefaultMode", Mode == Default},
      {u"isDefaultOrSelectionMode", Mode == Default || Mode == EKOPreviewModeSelection},
      {u"isDefaultOrSortingMode", Mode == Default || Mode == EKOPreviewModeSorting},
      {u"isDefaultOrSearchMode", Mode == Default || Mode == EKOPreviewModeSearch},
      {u"isSelectionMode", Mode == EKOPreviewModeSelection},
      {u"isSortingMode", Mode == EKOPreviewModeSorting},
      {u"isSearchMode", Mode == EKOPreviewModeSearch},
      {u"isAddDialogAvailable", IsAddDialogAvailable(Mode)},
      {u"isDeletionAvailable", true},
      {u"isSearchAvailable", true},
      {u"isSortingTemplatesAvailable", IsSortingTemplatesAvailable(Mode)},
      {u"isToggleSortingModeAvailable", IsToggleSortingModeAvailable(Mode)},
      {u"isSummaryAvailable", true},
      {u"isSummaryVisible", true},
  }};
  for (const auto& [Name, Value] : Links)
    Controller->SetLink(Prefix + Name, Value);
}

Integer TEKOListBasedWindowInfo::DefaultMode() const {
  return EKOPreviewModeDefault;
}

Boolean TEKOListBasedWindowInfo::IsAddDialogAvailable(Integer) const {
  return true;
}

Boolean TEKOListBasedWindowInfo::IsSortingTemplatesAvailable(Integer Mode) const {
  // Templates go with the sorting mode alone; TEKOCommonPlaylistWindowInfo turns them off there
  // too.
  return Mode == EKOPreviewModeSorting;
}

// Switching makes sense only between the default mode and sorting, so selection and search give
// false. A screen whose default already is sorting has nothing to switch to and gets false in
// every mode.
Boolean TEKOListBasedWindowInfo::IsToggleSortingModeAvailable(Integer Mode) const {
  return DefaultMode() != EKOPreviewModeSorting &&
         (Mode == EKOPreviewModeDefault || Mode == EKOPreviewModeSorting);
}

// ---------------------------------------------------------------------------------------------
// TEKOCommonPlaylistWindowInfo

TEKOWindowInfoClass TEKOCommonPlaylistWindowInfo::Class() noexcept {
  static const TEKOCommonPlaylistWindowInfo Instance;
  return &Instance;
}

UnicodeString TEKOCommonPlaylistWindowInfo::GetFileName() const {
  return u"common.playlist";
}

void TEKOCommonPlaylistWindowInfo::Validate(TEKOBaseControl* Root,
                                            const TEKOValidateCallback& Callback) const {
  // The note on the screen as a whole comes first, then the messages of the list-based class.
  Callback(sWarningCommonPlaylistScreen(), EKOSeverityInformation);
  TEKOListBasedWindowInfo::Validate(Root, Callback);
}

void TEKOCommonPlaylistWindowInfo::FillDemoData(TEKOBaseControl* Root,
                                                TEKOActivityController* Controller) const {
  TEKOListBasedWindowInfo::FillDemoData(Root, Controller);
  // This screen has no player demo texts, so it sets the search text itself; the main window parts
  // get the same text from PlayerDemoTexts.
  Controller->SetText(u"dialogs.playlist.action.searchEdit", u"Text to find");
}

Boolean TEKOCommonPlaylistWindowInfo::SupportsMode(Integer) const {
  return true;
}

Boolean TEKOCommonPlaylistWindowInfo::IsSortingTemplatesAvailable(Integer) const {
  // False even in sorting mode, where the list-based class answers true.
  return false;
}

// ---------------------------------------------------------------------------------------------
// TEKOMainWindowPartInfo

TEKOWindowInfoClass TEKOMainWindowPartInfo::Class() noexcept {
  static const TEKOMainWindowPartInfo Instance;
  return &Instance;
}

UnicodeString TEKOMainWindowPartInfo::GetFileName() const {
  // The class is only a common base for the parts of the main window and has no skin file. Class()
  // still yields an instance of it, so code that walks descriptors must not ask that one for its
  // file name; the derived screens override this.
  throw EAbstractError(u"Abstract Error");
}

void TEKOMainWindowPartInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOListBasedWindowInfo::PopulateElements(Map);
  // The third argument passes the routine that gives the float view its background, height and
  // three labels.
  Map->Add(u"player.partRepeat.floatView", TEKOSkinnedFloatContainer::StaticClass(), &InitializePartRepeat);
}

void TEKOMainWindowPartInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateActions(Callback);
  Offer(Callback, PlayerActionsPlain);
  Offer(Callback, PlayerActions, u"dialogs.player.action.");
  // The value names go out through the action callback too, next to the actions proper.
  Offer(Callback, PlayerValues, u"dialogs.player.value.");
}

void TEKOMainWindowPartInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateLinks(Callback);
  Offer(Callback, PlayerLinks, PlayerLinkPrefix);
}

void TEKOMainWindowPartInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateValues(Callback);
  Offer(Callback, PlayerValueLinks);
}

// Fills the controller with the player's sample state. The play state variable and the two
// controllers are dealt with before FillPlayerLinks at the end, which reads the variable and hands
// over the album art under AlbumArtID.
void TEKOMainWindowPartInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOListBasedWindowInfo::FillDemoData(Root, Controller);
  // Only when unset: the play state carries over from screen to screen.
  if (VarIsClear(Controller->GetVariable(IsPlayingVariable)))
    Controller->SetVariable(IsPlayingVariable, Variant(false));
  for (const TDemoText& Item : PlayerDemoTexts)
    Controller->SetText(Item.Binder, Item.Text);
  // The lambda captures nothing and works on the controller that sends the action, so it holds no
  // pointer to this call's Root or Controller.
  Controller->SetAction(PlayPauseID, [](TEKOActivityController* Sender) { TogglePlay(Sender); });
  Controller->GetController(AlbumArtID, &EKOCreateController<TEKOControllerAlbumArt>);
  Controller->GetController(TrackInfoID, &EKOCreateController<TEKOControllerTrackInfo>);
  // Title and description are set on the controls below Root and not as controller texts. A
  // derived screen can replace them after this call, as the music library does with "Albums View".
  TEKOActivityController::SetControlText(Root, u"dialogs.title", u"Playlist Name");
  TEKOActivityController::SetControlText(Root, u"dialogs.description", u"31 / 0:00:00 / 70 MB");
  FillPlayerLinks(Controller);
}

Boolean TEKOMainWindowPartInfo::SupportsMode(Integer) const {
  return true;
}

// Sets all the player links from scratch, so it can be called as often as needed: once when the
// demo data is filled and again after each toggle.
void TEKOMainWindowPartInfo::FillPlayerLinks(TEKOActivityController* Controller) {
  const UnicodeString Prefix = PlayerLinkPrefix;
  for (const char16_t* Name : PlayerLinksOn)
    Controller->SetLink(Prefix + Name, true);
  for (const char16_t* Name : PlayerLinksOff)
    Controller->SetLink(Prefix + Name, false);
  // Four things follow from this one flag and must agree. Playing gives isPlaying and hasAlbumArt
  // true, isPaused false and the demo picture; paused gives the reverse, with null as the picture.
  const Boolean Playing = IsPlaying(Controller);
  Controller->SetLink(Prefix + u"isPlaying", Playing);
  Controller->SetLink(Prefix + u"isPaused", !Playing);
  Controller->SetLink(Prefix + u"hasAlbumArt", Playing);
  Controller->SetAlbumArt(AlbumArtID, Playing ? EKODemoAlbumArt() : nullptr);
}

void TEKOMainWindowPartInfo::TogglePlay(TEKOActivityController* Controller) {
  // The variable is written first because FillPlayerLinks reads it back. An unset or unreadable
  // value counts as not playing, so the first toggle turns it into true and later ones alternate.
  Controller->SetVariable(IsPlayingVariable, Variant(!IsPlaying(Controller)));
  FillPlayerLinks(Controller);
}

// Builds the A-B repeat panel in code: a fixed background, a height, and three labels tied to the
// player's part repeat actions.
void TEKOMainWindowPartInfo::InitializePartRepeat(TEKOBaseControl* Control) {
  TEKOSkin* Skin = Control->Skin();
  // The colour as the palette gives it now, not a reference: the float view keeps the look it
  // was made with when the user later changes the theme's background.
  const TAlphaColor White = 0xFFFFFFFFu;
  // Without a skin, or when the skin has no "background" colour, GetColor's fallback or the other
  // branch gives opaque white.
  const TAlphaColor Background = Skin ? Skin->GetColor(u"background", White) : White;
  // Only a simple skinned control has SetSkin as used here, so other classes keep their look.
  // release() gives the colour up to the control. The cast to Integer keeps the bits: 0xFFFFFFFF
  // becomes -1.
  if (Control->InheritsFrom(TEKOSkinnedSimpleControl::StaticClass()))
    static_cast<TEKOSkinnedSimpleControl*>(Control)->SetSkin(
        MakeOwned<TEKOColor>(Skin, static_cast<Integer>(Background)).release());
  // The labels are anchored to top and bottom with margins of 16, which leaves them 200 - 16 - 16
  // = 168 of this height.
  Control->PlaceInfo()->Size()->SetHeight(200);

  struct TPartLabel {
    const char16_t* Binder;
    // Counts only for labels anchored to the left. The third is anchored to the right and is
    // placed by its right margin, which SetAll puts at 16.
    Integer LeftMargin;
    TEKOAnchors Anchors;
  };
  // The second stands right of the first (16 + 300 + 16), the third at the right edge.
  const std::array<TPartLabel, 3> Labels = {{
      {u"dialogs.player.action.partRepeatA", 16, akLeft | akTop | akBottom},
      {u"dialogs.player.action.partRepeatB", 332, akLeft | akTop | akBottom},
      {u"dialogs.player.action.partRepeat", 16, akTop | akRight | akBottom},
  }};
  for (const TPartLabel& Part : Labels) {
    // The cast matches the class passed to CreateChild; the two have to be changed together.
    auto* Label = static_cast<TEKOSkinnedLabel*>(
        TEKOBaseControl::CreateChild(TEKOSkinnedLabel::StaticClass(), Control, UnicodeString()));
    TEKODrawableList Backgrounds(Skin);
    // The label's backdrop uses the same palette entry as its text, at an opacity of 10 instead of
    // the default 255, so it stays a faint tint of the text colour.
    Backgrounds.Add(PaletteColor(Skin, u"foreground", 10));
    Label->SetSkins(&Backgrounds);
    Label->PlaceInfo()->SetAnchors(Part.Anchors);
    Label->PlaceInfo()->Margins()->SetAll(16);
    // Must follow SetAll, which sets the left margin as well. In the other order the second label
    // would fall back from 332 to 16 and cover the first.
    Label->PlaceInfo()->Margins()->SetLeft(Part.LeftMargin);
    // The second label's margin of 332 is worked out from this width; a new width needs a new
    // margin there.
    Label->PlaceInfo()->Size()->SetWidth(300);
    TEKOTextColorList TextColors(Skin);
    TextColors.Add(PaletteColor(Skin, u"foreground"));
    TextColors.Add(PaletteColor(Skin, u"accent"));
    Label->SetTextColors(&TextColors);
    Label->SetTextAlign(TEKOTextHorzAlignment::Center);
    Label->SetTextAlignVert(TEKOTextVertAlignment::Center);
    Label->SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Bold});
    Label->SetTextSize(40);
    // The binder connects the label to the controller's texts, so the preview shows "A: 1:23", "B:
    // 59:24" and "A-B" from PlayerDemoTexts.
    Label->Bindings()->SetBinder(Part.Binder);
  }
}

// ---------------------------------------------------------------------------------------------
// TEKOMainPlaylistWindowInfo

TEKOWindowInfoClass TEKOMainPlaylistWindowInfo::Class() noexcept {
  static const TEKOMainPlaylistWindowInfo Instance;
  return &Instance;
}

UnicodeString TEKOMainPlaylistWindowInfo::GetFileName() const {
  return u"main.playlist";
}

void TEKOMainPlaylistWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateActions(Callback);
  Callback(u"dialogs.playlist.tabs");
}

// ---------------------------------------------------------------------------------------------
// TEKOMainMusicLibraryWindowInfo

TEKOWindowInfoClass TEKOMainMusicLibraryWindowInfo::Class() noexcept {
  static const TEKOMainMusicLibraryWindowInfo Instance;
  return &Instance;
}

UnicodeString TEKOMainMusicLibraryWindowInfo::GetFileName() const {
  return u"main.musiclibrary";
}

// Adds rows around those of the base class to fix their order in the list: the summary on top,
// then the nine common rows, then two thumbnails. Of these 12, RowMode 0 shows five: the summary
// and one each of group, item, card and thumbnail.
void TEKOMainMusicLibraryWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                           TEKOActivityController* Controller) const {
  TEKOSkinnedCustomListView* List = FindPlaylist(Root);
  if (List) {
    // A negative tag: the summary shows in every mode.
    TEKOSkinnedListViewItem* Summary = AddRow(Filer, List, u"common.playlist.summary", -1);
    TEKOActivityController::SetControlImage(Summary, ItemImageID, EKODemoAlbumArt());
    TEKOActivityController::SetControlText(Summary, u"playlist.item.description", u"Artist - Album");
    TEKOActivityController::SetControlText(Summary, u"playlist.item.details", u"123 / 1:23:55.600");
    TEKOActivityController::SetControlText(Summary, u"playlist.item.text", u"Title");
  }
  TEKOMainWindowPartInfo::Setup(Filer, Root, Controller);
  if (List)
    for (size_t I = 0; I < 2; ++I) {
      TEKOSkinnedListViewItem* Thumbnail =
          AddRow(Filer, List, UnicodeString(u"common.playlist.thumbnail") + ModeSuffixes[I], NativeInt(I));
      Thumbnail->SetThumbnail(true);
      TEKOActivityController::SetControlImage(Thumbnail, ItemImageID, EKODemoAlbumArt());
    }
}

void TEKOMainMusicLibraryWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName,
                                                          TEKOElementMap* Map) const {
  // A summary view gets just the four elements below. The early return for other names keeps the
  // base's menu button and the rest of its elements out of the summary.
  if (!ContainsText(ItemViewName, u"summary")) {
    TEKOMainWindowPartInfo::PopulateItemElements(ItemViewName, Map);
    return;
  }
  Map->Add(u"playlist.item.description", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"playlist.item.details", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"playlist.item.text", TEKOSkinnedLabel::StaticClass());
  Map->Add(ItemImageID, TEKOSkinnedImageDisplay::StaticClass());
}

void TEKOMainMusicLibraryWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateActions(Callback);
  Offer(Callback, MusicLibraryActions);
}

void TEKOMainMusicLibraryWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateLinks(Callback);
  Callback(MusicLibraryIsRoot);
}

void TEKOMainMusicLibraryWindowInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateValues(Callback);
  Callback(MusicLibraryIsRoot);
}

void TEKOMainMusicLibraryWindowInfo::FillDemoData(TEKOBaseControl* Root,
                                                  TEKOActivityController* Controller) const {
  TEKOMainWindowPartInfo::FillDemoData(Root, Controller);
  // Replaces the "Playlist Name" that the base call has just set, so it has to come after it.
  TEKOActivityController::SetControlText(Root, u"dialogs.title", u"Albums View");
  Controller->SetLink(MusicLibraryIsRoot, true);
}

// ---------------------------------------------------------------------------------------------
// TEKOMainWindowInfo

TEKOWindowInfoClass TEKOMainWindowInfo::Class() noexcept {
  static const TEKOMainWindowInfo Instance;
  return &Instance;
}

UnicodeString TEKOMainWindowInfo::GetFileName() const {
  return u"main";
}

TOwned<TEKOBaseControl> TEKOMainWindowInfo::LoadView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                                     TEKOViewTarget& Target) const {
  const UnicodeString Name = GetFileName();
  // The document owns the nodes, so it has to stay alive until Root has finished loading from
  // Element.
  TOwned<TOXCXMLDocument> Document = Filer->Load(Name, Target);
  const TOXCXMLNode* Element = Document->GetSubNode(0);
  // A document without a root element ends here with "Unable to load main view. XML is empty";
  // errors from the filer itself pass through.
  if (!Element) throw EInvalidArgument(Format(u"Unable to load %s view. XML is empty", {Name}));
  // Older skins name the root element after a container class: the main screen's root is the
  // main view all the same.
  TOwned<TEKOBaseControl> Root =
      TEKOBaseControl::CreateOfClass(TEKOMainView::StaticClass(), Filer->Skin(), Controller);
  Root->Load(Filer, Element);
  // An ID given in the file wins; "main" is filled in only when the file has none.
  if (Root->ID().empty()) Root->InitBuiltInID(Name);
  return Root;
}

void TEKOMainWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOMainWindowPartInfo::PopulateElements(Map);
  // The main screen is where the player starts: there is nothing to go back to.
  Map->Remove(u"dialogs.action.back");
  Map->Add(SContentHostID, TEKOContentHostView::StaticClass());
}

// Leaves out the base validation on purpose of its content: the playlist note of the list-based
// class is not reported here, and the content host is the one element checked.
void TEKOMainWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  CheckElement(Root, SContentHostID, Callback);
}

void TEKOMainWindowInfo::SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const {
  TOXCXMLDocument Document;
  // The root is written as "mainView" whatever its element was called when it was loaded, so a
  // skin with an older root name gets the new one at its first save.
  Root->Save(Filer, Document.Add(u"mainView"));
  // Saves for the filer's current target, not for the one that LoadView passed to Load.
  Filer->Save(GetFileName(), &Document, Filer->Target());
}
