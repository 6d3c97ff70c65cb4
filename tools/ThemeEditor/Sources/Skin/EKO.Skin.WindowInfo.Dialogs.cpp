/*
 * Prepares the theme editor's previews of the file chooser, file info, DSP manager and navigator
 * windows. One constant object per window lists the elements, actions and links its views may use,
 * then fills a loaded control tree with sample rows, texts and link values. The two tabbed dialogs
 * share file-wide state: Setup records the root there, and FillDemoData attaches a pager handler
 * that later receives only the controller and finds its pager through that record. Setup therefore
 * has to run before FillDemoData, or the refresh looks at an older tree or at none. The navigator
 * instead loads and saves its view itself.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Dialogs.h"

#include <initializer_list>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// The roots the page refreshes look at. A refresh may come long after its screen was replaced
// (a pager of an older tree, a style click), so each root is watched and forgotten when it is
// freed instead of being read afterwards.
class TRememberedRoots : public TComponent {
  OXC_CLASS(TRememberedRoots, TComponent)
 public:
  // It has no owner: the TOwned in TDialogsState frees it, and a component owner would be a second
  // one.
  TRememberedRoots() : TComponent(nullptr) {}

  TEKOBaseControl* FileInfo() const noexcept { return FFileInfo; }
  TEKOBaseControl* DSPManager() const noexcept { return FDSPManager; }
  // A null Root is accepted and just empties the field; the refresh then behaves as if the view
  // had no pager.
  void SetFileInfo(TEKOBaseControl* Root) { Replace(FFileInfo, Root); }
  void SetDSPManager(TEKOBaseControl* Root) { Replace(FDSPManager, Root); }

 protected:
  // Runs while a watched control is being freed. The control is compared by address only and never
  // read, since it is already partly destroyed. The two tests are independent, without an else,
  // because one control may stand in both fields and both must be emptied.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FFileInfo) FFileInfo = nullptr;
    if (AComponent == FDSPManager) FDSPManager = nullptr;
  }

 private:
  // The field is overwritten before the old control is tested, so the test sees the new state of
  // both fields. With A in both, putting B into the first leaves A in the second and A stays
  // watched; putting B into the second as well leaves A in neither, and its watch ends. Testing
  // before the assignment would always find Old in its own field and never end a watch.
  void Replace(TEKOBaseControl*& Field, TEKOBaseControl* Root) {
    TEKOBaseControl* Old = Field;
    Field = Root;
    // The same control may stand in both fields: it stays watched while either holds it.
    if (Old && Old != FFileInfo && Old != FDSPManager) Old->RemoveFreeNotification(this);
    if (Root) Root->FreeNotification(this);
  }

  TEKOBaseControl* FFileInfo = nullptr;    // borrowed, watched
  TEKOBaseControl* FDSPManager = nullptr;  // borrowed, watched
};

// State shared by all previews of the process, not kept per window or per controller.
struct TDialogsState {
  TOwned<TRememberedRoots> Roots;  // made on first use
  // 0 or 1; ToggleEqStyle switches between them, and 1 turns the isNewEqStyle link on.
  Integer EqStyle = 0;
};

// The static is built on the first call, so it does not depend on the order in which other files'
// static objects are set up.
TDialogsState& State() {
  static TDialogsState S;
  return S;
}

// The result is borrowed and dies with ResetDialogWindowInfos. Callers fetch it anew each time
// instead of keeping it; the first call after a reset makes a new object with both roots empty.
TRememberedRoots* Roots() {
  TDialogsState& S = State();
  if (!S.Roots) S.Roots = MakeOwned<TRememberedRoots>();
  return S.Roots.get();
}

// The pager of that ID under the root, when it is one.
TEKOSkinnedPager* FindPager(TEKOBaseControl* Root, const UnicodeString& ID) {
  // A null root, an ID that is not found and a control of another class all give nullptr, which
  // the refreshes read as "this view has no tabs".
  return Root ? dynamic_cast<TEKOSkinnedPager*>(Root->FindControl(ID)) : nullptr;
}

// For names that share no useful prefix; each is passed on in full and in the order given.
void OfferAll(const TEKONameCallback& Callback, std::initializer_list<const char16_t*> Names) {
  for (const char16_t* Name : Names)
    Callback(Name);
}

// The prefix is joined as it stands, so it has to end with its dot: "dialogs.dsp.links." and
// "isEqActive" make "dialogs.dsp.links.isEqActive".
void OfferAll(const TEKONameCallback& Callback, const UnicodeString& Prefix,
              std::initializer_list<const char16_t*> Names) {
  for (const char16_t* Name : Names)
    Callback(Prefix + Name);
}

// The caller owns the list. Both callers hand AttachPager a plain pointer to it, which is good
// only until their FillDemoData returns.
TOwned<TOXCStringList> Captions(std::initializer_list<const char16_t*> Titles) {
  auto List = MakeOwned<TOXCStringList>();
  for (const char16_t* Title : Titles)
    List->Add(Title);
  return List;
}

// Both pointers refer to string literals, so nothing here is owned or freed.
struct TDemoText {
  const char16_t* ID;
  const char16_t* Text;
};

// The IDs repeat those that TEKOFileInfoWindowInfo::PopulateActions offers, and the two lists are
// kept in step by hand. The one offered value without a sample text here is albumArt.
const TDemoText FileInfoDemoTexts[] = {
    {u"dialogs.fileinfo.label.album", u"Album:"},
    {u"dialogs.fileinfo.label.artist", u"Artist:"},
    {u"dialogs.fileinfo.label.duration", u"Duration:"},
    {u"dialogs.fileinfo.label.format", u"Format:"},
    {u"dialogs.fileinfo.label.genre", u"Genre:"},
    {u"dialogs.fileinfo.label.quality", u"Quality:"},
    {u"dialogs.fileinfo.label.size", u"Size:"},
    {u"dialogs.fileinfo.label.title", u"Title:"},
    {u"dialogs.fileinfo.label.year", u"Year:"},
    {u"dialogs.fileinfo.label.adddate", u"Added to library:"},
    {u"dialogs.fileinfo.label.playdate", u"Last played date:"},
    {u"dialogs.fileinfo.label.playcount", u"Played:"},
    {u"dialogs.fileinfo.value.album", u"Album"},
    {u"dialogs.fileinfo.value.artist", u"Artist"},
    {u"dialogs.fileinfo.value.duration", u"1:12:32"},
    {u"dialogs.fileinfo.value.filepath", u"/storage/sdcard/Music/artist/album 1/1 track.mp3"},
    {u"dialogs.fileinfo.value.format", u"MP3"},
    {u"dialogs.fileinfo.value.genre", u"Genre"},
    {u"dialogs.fileinfo.value.quality", u"44 KHz, 1411 kbps, 16 bit, Stereo"},
    {u"dialogs.fileinfo.value.size", u"139.84 MB"},
    {u"dialogs.fileinfo.value.title", u"Title"},
    {u"dialogs.fileinfo.value.year", u"2021"},
    {u"dialogs.fileinfo.value.lyricist", u"Lyrics Author"},
    {u"dialogs.fileinfo.value.lyrics", u"Here is displaying lyrics for the song"},
    {u"dialogs.fileinfo.value.adddate", u"2022.12.11 10:00:10"},
    {u"dialogs.fileinfo.value.playdate", u"2022.12.11 10:00:10"},
    {u"dialogs.fileinfo.value.playcount", u"152"},
};

}  // namespace

// Frees the watcher but not the controls, which it only borrowed. A refresh that still arrives
// afterwards finds no root, so it turns the links of both pages on, and the equalizer is back at
// style 0.
void ResetDialogWindowInfos() noexcept {
  TDialogsState& S = State();
  S.Roots.reset();
  S.EqStyle = 0;
}

// ---------------------------------------------------------------------------------------------
// TEKOFileAddingWindowInfo

TEKOWindowInfoClass TEKOFileAddingWindowInfo::Class() noexcept {
  // One object for the whole run: its address is the class value, so two calls compare equal.
  static const TEKOFileAddingWindowInfo Instance;
  return &Instance;
}

// The list is optional: when it is missing or of another class only the sample rows are skipped,
// and the labels still get their texts.
void TEKOFileAddingWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                     TEKOActivityController* Controller) const {
  if (auto* List = dynamic_cast<TEKOSkinnedCustomListView*>(Root->FindControl(u"dialogs.fileChooser.list"))) {
    // One row for each row view the chooser has, so that all three can be seen in the preview at
    // once.
    List->AddItem(Filer, u"filedialog.files.banner");
    List->AddItem(Filer, u"filedialog.files.item");
    List->AddItem(Filer, u"filedialog.files.item.checked");
  }
  Controller->SetText(u"dialogs.fileChooser.label.name", u"Folder Name");
  Controller->SetText(u"dialogs.fileChooser.label.path", u"Full path to current folder");
  TEKOCustomDialogWindowInfo::Setup(Filer, Root, Controller);
}

void TEKOFileAddingWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  // Not the inherited list: the file chooser has no menu action of the dialogs and no info value.
  OfferAll(Callback, u"dialogs.fileChooser.",
           {u"action.add", u"action.apply", u"action.levelUp", u"action.select", u"action.home",
            u"action.menu", u"label.name", u"label.path"});
}

void TEKOFileAddingWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateLinks(Callback);
  // The two names lie under different branches, "links." and "state.", so they are written out in
  // full.
  OfferAll(Callback, {u"dialogs.fileChooser.links.isRoot", u"dialogs.fileChooser.state.multiselect"});
}

void TEKOFileAddingWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOCustomDialogWindowInfo::FillDemoData(Root, Controller);
  // Parts linked to isRoot are previewed with the link off, those linked to multiselect with it
  // on.
  Controller->SetLink(u"dialogs.fileChooser.links.isRoot", false);
  Controller->SetLink(u"dialogs.fileChooser.state.multiselect", true);
  TEKOActivityController::SetControlText(Root, u"dialogs.title", u"Folder Name");
  TEKOActivityController::SetControlText(Root, u"dialogs.description", u"Full path to current folder");
}

// ---------------------------------------------------------------------------------------------
// TEKOFileInfoWindowInfo

TEKOWindowInfoClass TEKOFileInfoWindowInfo::Class() noexcept {
  static const TEKOFileInfoWindowInfo Instance;
  return &Instance;
}

void TEKOFileInfoWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                   TEKOActivityController* Controller) const {
  // Recorded before anything else, because RefreshPages is given no root: from here on it looks at
  // this tree and no longer at the one it replaces.
  Roots()->SetFileInfo(Root);
  if (auto* List = dynamic_cast<TEKOSkinnedCustomListView*>(Root->FindControl(u"dialogs.fileinfo.tags"))) {
    // Both rows use the same control IDs, so the texts are set through each new Item. A search
    // from Root could not tell the two rows apart.
    for (const char16_t* View : {u"fileinfo.tag", u"fileinfo.tag.edit"}) {
      TEKOSkinnedListViewItem* Item = List->AddItem(Filer, View);
      TEKOActivityController::SetControlText(Item, u"dialogs.fileinfo.tag.title", u"Title for value:");
      TEKOActivityController::SetControlText(Item, u"dialogs.fileinfo.tag.value", u"Value");
    }
  }
  TEKOCustomDialogWindowInfo::Setup(Filer, Root, Controller);
}

void TEKOFileInfoWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOCustomDialogWindowInfo::PopulateElements(Map);
  // The two names with the pager stand in the same order as the captions in FillDemoData and the
  // page numbers in RefreshPages: basic is 0, lyrics is 1. Changing the order in one place means
  // changing all three.
  Map->Add(u"dialogs.fileinfo.tabs", TEKOSkinnedPager::StaticClass(), nullptr,
           {u"fileinfo.basic", u"fileinfo.lyrics"});
  Map->Add(u"dialogs.fileinfo.tabs.tab1", TEKOSkinnedButton::StaticClass());
  Map->Add(u"dialogs.fileinfo.tabs.tab2", TEKOSkinnedButton::StaticClass());
  Map->Add(u"dialogs.fileinfo.tags", TEKOSkinnedListView::StaticClass());
  Map->Add(u"dialogs.fileinfo.lyrics", TEKOSkinnedListView::StaticClass());
}

void TEKOFileInfoWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName,
                                                  TEKOElementMap* Map) const {
  TEKOCustomDialogWindowInfo::PopulateItemElements(ItemViewName, Map);
  Map->Add(u"dialogs.fileinfo.tag.title", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"dialogs.fileinfo.tag.type", TEKOSkinnedControl::StaticClass());
  // "fileinfo.tag.edit" is the row the player edits a tag in; the match is exact in case.
  const Boolean Editing = ItemViewName.find(u"edit") != UnicodeString::npos;
  // "fileinfo.tag" gives a label and "fileinfo.tag.edit" an edit. The test looks for the text
  // anywhere in the name, so any other row view whose name contains "edit" gets an edit too.
  Map->Add(u"dialogs.fileinfo.tag.value",
           Editing ? TEKOSkinnedEdit::StaticClass() : TEKOSkinnedLabel::StaticClass());
}

void TEKOFileInfoWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateActions(Callback);
  OfferAll(Callback, u"dialogs.fileinfo.action.", {u"copyToClipboard", u"edit", u"save"});
  OfferAll(Callback, u"dialogs.fileinfo.label.",
           {u"adddate", u"album", u"artist", u"duration", u"format", u"genre", u"playcount", u"playdate",
            u"quality", u"size", u"title", u"year"});
  // Four values have no label of their own: albumArt, filepath, lyricist and lyrics.
  OfferAll(Callback, u"dialogs.fileinfo.value.",
           {u"adddate", u"album", u"albumArt", u"artist", u"duration", u"filepath", u"format", u"genre",
            u"lyricist", u"lyrics", u"playcount", u"playdate", u"quality", u"size", u"title", u"year"});
}

void TEKOFileInfoWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateLinks(Callback);
  OfferAll(Callback, u"dialogs.fileinfo.links.",
           {u"hasAlbumArt", u"hasStat", u"isBasicVisible", u"isEditing", u"isLyricsVisible", u"isURL"});
}

// isBasicVisible and isLyricsVisible are offered as links but not here: RefreshPages works them
// out from the active page.
void TEKOFileInfoWindowInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateValues(Callback);
  OfferAll(Callback, u"dialogs.fileinfo.links.", {u"hasAlbumArt", u"hasStat", u"isEditing", u"isURL"});
}

// Of the elements this class adds, only the tag list is checked for; a view may do without the
// tabs and the lyrics.
void TEKOFileInfoWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  TEKOCustomDialogWindowInfo::Validate(Root, Callback);
  CheckElement(Root, u"dialogs.fileinfo.tags", Callback);
}

void TEKOFileInfoWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOCustomDialogWindowInfo::FillDemoData(Root, Controller);
  const TOwned<TOXCStringList> Titles = Captions({u"Basic", u"Lyrics"});
  // The pager belongs to Controller, so the handler never outlives the controller it names.
  Controller->AttachPager(
      Root, u"dialogs.fileinfo.tabs", [Controller](TObject*) { RefreshPages(Controller); }, Titles.get());
  for (const TDemoText& Demo : FileInfoDemoTexts)
    Controller->SetText(Demo.ID, Demo.Text);
  // Sets the links for the first display, without waiting for a tab change. It comes after
  // AttachPager so that it reads the page of the attached pager.
  RefreshPages(Controller);
}

// On page 0 only the basic link is on, on page 1 only the lyrics link. Without a pager both are
// on, so a view that has no tabs shows all its parts. The pager is looked up again on every call,
// because the tree may have been replaced or freed since the last one.
void TEKOFileInfoWindowInfo::RefreshPages(TEKOActivityController* Controller) {
  const TEKOSkinnedPager* Pager = FindPager(Roots()->FileInfo(), u"dialogs.fileinfo.tabs");
  // The -1 matches neither page; without a pager it is the !Pager test that turns both links on.
  const Integer Page = Pager ? Pager->ActivePageIndex() : -1;
  // The fixed links are set again on each refresh, so a value changed in between lasts only until
  // the next tab change.
  Controller->SetLink(u"dialogs.fileinfo.links.hasAlbumArt", true);
  Controller->SetLink(u"dialogs.fileinfo.links.hasStat", true);
  Controller->SetLink(u"dialogs.fileinfo.links.isBasicVisible", !Pager || Page == 0);
  Controller->SetLink(u"dialogs.fileinfo.links.isLyricsVisible", !Pager || Page == 1);
  Controller->SetLink(u"dialogs.fileinfo.links.isEditing", false);
  Controller->SetLink(u"dialogs.fileinfo.links.isURL", false);
}

// ---------------------------------------------------------------------------------------------
// TEKODSPManagerWindowInfo

TEKOWindowInfoClass TEKODSPManagerWindowInfo::Class() noexcept {
  static const TEKODSPManagerWindowInfo Instance;
  return &Instance;
}

void TEKODSPManagerWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                     TEKOActivityController* Controller) const {
  // RefreshEqualizer receives only the controller and finds the pager through this record.
  Roots()->SetDSPManager(Root);
  // Views older than the sound-effects button lack it; the player shows it whenever the
  // device has sound effects of its own.
  TEKOConvertView::EnsureElement(Root, TEKOSkinnedButton::StaticClass(), u"dialogs.dsp.links.hasMusicFX",
                                 u"dialogs.dsp.action.musicFX");
  TEKOCustomDialogWindowInfo::Setup(Filer, Root, Controller);
}

void TEKODSPManagerWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOCustomDialogWindowInfo::PopulateElements(Map);
  Map->Add(u"dialogs.dsp.tabs", TEKOSkinnedPager::StaticClass(), nullptr,
           {u"dspmanager.basic", u"dspmanager.equalizer"});
  Map->Add(u"dialogs.dsp.tabs.tab1", TEKOSkinnedButton::StaticClass());
  Map->Add(u"dialogs.dsp.tabs.tab2", TEKOSkinnedButton::StaticClass());
  Map->Add(u"dialogs.dsp.value.curve", TEKOSkinnedEqualizerDisplay::StaticClass());
  Map->Add(u"dialogs.dsp.value.preamp", TEKOSkinnedSlider::StaticClass());
  Map->Add(u"dialogs.dsp.label.preamp", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"dialogs.dsp.label.preamp_title", TEKOSkinnedLabel::StaticClass());
  // Ten bands counted from 1 without leading zeros, "band1" to "band10", each with a slider and a
  // label: twenty entries in all.
  for (Integer N = 1; N <= 10; ++N) {
    Map->Add(u"dialogs.dsp.value.band" + IntToStr(N), TEKOSkinnedSlider::StaticClass());
    Map->Add(u"dialogs.dsp.label.band" + IntToStr(N), TEKOSkinnedLabel::StaticClass());
  }
}

void TEKODSPManagerWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateActions(Callback);
  // These names are offered without a fixed control class, unlike the preamp and the bands, which
  // PopulateElements ties to sliders and labels.
  OfferAll(Callback, u"dialogs.dsp.",
           {u"label.balance", u"label.balance_title", u"value.balance", u"label.speed", u"label.speed_title",
            u"value.speed", u"label.tracking", u"action.auto", u"action.musicFX", u"action.switch",
            u"action.toggleEqStyle"});
}

void TEKODSPManagerWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateLinks(Callback);
  OfferAll(Callback, u"dialogs.dsp.links.", {u"isEqActive", u"isEqVisible", u"isNewEqStyle", u"hasMusicFX"});
}

void TEKODSPManagerWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOCustomDialogWindowInfo::FillDemoData(Root, Controller);
  const TOwned<TOXCStringList> Titles = Captions({u"Basic", u"Equalizer"});
  Controller->AttachPager(
      Root, u"dialogs.dsp.tabs", [Controller](TObject*) { RefreshEqualizer(Controller); }, Titles.get());
  TEKOActivityController::SetControlText(Root, u"dialogs.title", u"Title");
  TEKOActivityController::SetControlText(Root, u"dialogs.description", u"Description");
  Controller->SetText(u"dialogs.dsp.label.balance", u"0");
  Controller->SetText(u"dialogs.dsp.label.balance_title", u"Balance");
  Controller->SetText(u"dialogs.dsp.label.speed_title", u"Playback Speed");
  Controller->SetText(u"dialogs.dsp.label.speed", u"x1.0");
  Controller->SetLink(u"dialogs.dsp.links.isEqActive", true);
  // A plain function that captures nothing: it is handed the controller when the action runs and
  // keeps its result in the shared state.
  Controller->SetAction(u"dialogs.dsp.action.toggleEqStyle", &TEKODSPManagerWindowInfo::ToggleEqStyle);
  // The player leaves this title to the skin: the preview writes it into the view itself, so it
  // is saved with the view rather than shown only while designing.
  if (auto* Title = dynamic_cast<TEKOSkinnedLabel*>(Root->FindControl(u"dialogs.dsp.label.preamp_title")))
    Title->SetText(u"Preamp");
  // Comes last to set the starting links. The style is read from the shared state, so one chosen
  // in an earlier preview still holds here until ResetDialogWindowInfos.
  RefreshEqualizer(Controller);
}

// Page 1 is the equalizer: with page 0 active isEqVisible is off, with page 1 it is on, and
// without a pager it is on as well, so that a view with no tabs still shows the equalizer.
void TEKODSPManagerWindowInfo::RefreshEqualizer(TEKOActivityController* Controller) {
  const TEKOSkinnedPager* Pager = FindPager(Roots()->DSPManager(), u"dialogs.dsp.tabs");
  Controller->SetLink(u"dialogs.dsp.links.isEqVisible", !Pager || Pager->ActivePageIndex() == 1);
  Controller->SetLink(u"dialogs.dsp.links.isNewEqStyle", State().EqStyle == 1);
  Controller->SetLink(u"dialogs.dsp.links.hasMusicFX", true);
}

// Goes from 0 to 1 and from 1, by (1 + 1) % 2, back to 0. The style is stored before the refresh,
// which reads it to set isNewEqStyle.
void TEKODSPManagerWindowInfo::ToggleEqStyle(TEKOActivityController* Controller) {
  State().EqStyle = (State().EqStyle + 1) % 2;
  RefreshEqualizer(Controller);
}

// 0 until the first toggle and again after a reset.
Integer TEKODSPManagerWindowInfo::EqStyle() noexcept {
  return State().EqStyle;
}

// ---------------------------------------------------------------------------------------------
// TEKONavigatorWindowInfo

TEKOWindowInfoClass TEKONavigatorWindowInfo::Class() noexcept {
  static const TEKONavigatorWindowInfo Instance;
  return &Instance;
}

// The caller owns the returned root. A document without any element ends in EInvalidArgument
// before a control is made.
TOwned<TEKOBaseControl> TEKONavigatorWindowInfo::LoadView(TEKOSkinFiler* Filer,
                                                          TEKOActivityController* Controller,
                                                          TEKOViewTarget& Target) const {
  // Element points into Document, so the document has to stay alive until Root->Load has read it.
  TOwned<TOXCXMLDocument> Document = Filer->Load(GetFileName(), Target);
  const TOXCXMLNode* Element = Document->GetSubNode(0);
  if (!Element) throw EInvalidArgument(Format(u"Unable to load %s view. XML is empty", {GetFileName()}));
  // The navigator's root is always the navigator view, whatever element its file names.
  TOwned<TEKOBaseControl> Root =
      TEKOBaseControl::CreateOfClass(TEKONavigatorView::StaticClass(), Filer->Skin(), Controller);
  Root->Load(Filer, Element);
  Root->InitBuiltInID(GetFileName());
  return Root;
}

void TEKONavigatorWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                    TEKOActivityController* Controller) const {
  // The inherited Setup runs first here, while the dialogs above call theirs last.
  TEKOWindowInfo::Setup(Filer, Root, Controller);
  if (auto* List = dynamic_cast<TEKOSkinnedNavigatorListView*>(Root->FindControl(u"navigator.list"))) {
    // The command row and the tab row use the same title ID, so each text is set on the row
    // AddItem has just returned and not through Root.
    TEKOActivityController::SetControlText(List->AddItem(Filer, u"navigator.command"), u"navigator.tab.title",
                                           u"Home");
    List->AddItem(Filer, u"navigator.separator");
    TEKOActivityController::SetControlText(List->AddItem(Filer, u"navigator.tab"), u"navigator.tab.title",
                                           u"Playlist 1");
    List->AddItem(Filer, u"navigator.tab.new");
  }
  TEKOActivityController::SetControlText(Root, u"navigator.action.exit", u"Exit");
  TEKOSkin* Skin = Root->Skin();
  // 100 stands in when there is no skin and is also the fallback passed to Get. It yields the text
  // "99+"; a skin value of 10 would yield "9+". The text is set after the rows were added, because
  // the badge is an element of the command row.
  const Integer MaxBadge = Skin ? Skin->Variables()->Get(u"navigator.maxBadgeValue", 100) : 100;
  // The badge shows the first count that no longer fits.
  TEKOActivityController::SetControlText(Root, TEKONavigatorView::BadgeID, IntToStr(MaxBadge - 1) + u"+");
}

void TEKONavigatorWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOWindowInfo::PopulateElements(Map);
  Map->Add(u"navigator.action.settings", TEKOSkinnedButton::StaticClass());
}

void TEKONavigatorWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName,
                                                   TEKOElementMap* Map) const {
  TEKOWindowInfo::PopulateItemElements(ItemViewName, Map);
  // The whole name has to match, so the separator and both tab rows are offered no badge.
  if (ItemViewName == u"navigator.command")
    Map->Add(TEKONavigatorView::BadgeID, TEKOSkinnedLabel::StaticClass());
}

void TEKONavigatorWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOWindowInfo::PopulateActions(Callback);
  Callback(u"dialogs.player.action.managePlaylists");
}

// The class is checked before anything is written, so a wrong or null root throws and leaves the
// stored view as it was.
void TEKONavigatorWindowInfo::SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const {
  // Only LoadView makes the navigator's roots: another class here is a fault of the caller.
  if (!dynamic_cast<const TEKONavigatorView*>(Root)) throw EInvalidCast(SysConst::SInvalidCast);
  TOXCXMLDocument Document;
  // The root is written under the element name of a plain container, not of the navigator view.
  // LoadView can still read it back, because it makes a navigator view without looking at the
  // element's name.
  Root->Save(Filer, Document.Add(TEKOBaseControl::GetElementName(TEKOSkinnedContainer::StaticClass())));
  Filer->Save(GetFileName(), &Document, Filer->Target());
}
