#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"

#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.SysUtils.h"

// ---------------------------------------------------------------------------------------------
// The demo album art

namespace {
TOwned<TOXCImage>& DemoAlbumArt() {
  static TOwned<TOXCImage> Image;
  return Image;
}
}  // namespace

TOXCImage* EKODemoAlbumArt() noexcept {
  return DemoAlbumArt().get();
}

void InitializeDemoAlbumArt() {
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromResource(HInstance, u"DEFAULT_ALBUM_ART", u"PNG");
  DemoAlbumArt() = std::move(Image);
}

void FinalizeDemoAlbumArt() noexcept {
  DemoAlbumArt().reset();
}

// ---------------------------------------------------------------------------------------------
// TEKOListBasedWindowInfo

TEKOWindowInfoClass TEKOListBasedWindowInfo::Class() noexcept {
  static const TEKOListBasedWindowInfo Instance;
  return &Instance;
}

void TEKOListBasedWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                    TEKOActivityController* Controller) const {
  TEKOCustomDialogWindowInfo::Setup(Filer, Root, Controller);
}

void TEKOListBasedWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const {
  TEKOCustomDialogWindowInfo::PopulateItemElements(ItemViewName, Map);
}

void TEKOListBasedWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateActions(Callback);
}

void TEKOListBasedWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateLinks(Callback);
}

void TEKOListBasedWindowInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOCustomDialogWindowInfo::PopulateValues(Callback);
}

void TEKOListBasedWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  TEKOCustomDialogWindowInfo::Validate(Root, Callback);
}

void TEKOListBasedWindowInfo::AfterLoad(TEKOBaseControl* Root, Integer Mode) const {
  TEKOCustomDialogWindowInfo::AfterLoad(Root, Mode);
}

Integer TEKOListBasedWindowInfo::DefaultMode() const {
  return EKOPreviewModeDefault;
}

Boolean TEKOListBasedWindowInfo::IsAddDialogAvailable(Integer) const {
  return true;
}

Boolean TEKOListBasedWindowInfo::IsSortingTemplatesAvailable(Integer Mode) const {
  return Mode == EKOPreviewModeSorting;
}

Boolean TEKOListBasedWindowInfo::IsToggleSortingModeAvailable(Integer Mode) const {
  return DefaultMode() != EKOPreviewModeSorting && (Mode == EKOPreviewModeDefault || Mode == EKOPreviewModeSorting);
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

void TEKOCommonPlaylistWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  TEKOListBasedWindowInfo::Validate(Root, Callback);
}

void TEKOCommonPlaylistWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOListBasedWindowInfo::FillDemoData(Root, Controller);
}

Boolean TEKOCommonPlaylistWindowInfo::SupportsMode(Integer) const {
  return true;
}

Boolean TEKOCommonPlaylistWindowInfo::IsSortingTemplatesAvailable(Integer) const {
  return false;
}

// ---------------------------------------------------------------------------------------------
// TEKOMainWindowPartInfo

TEKOWindowInfoClass TEKOMainWindowPartInfo::Class() noexcept {
  static const TEKOMainWindowPartInfo Instance;
  return &Instance;
}

UnicodeString TEKOMainWindowPartInfo::GetFileName() const {
  throw EAbstractError(u"Abstract Error");
}

void TEKOMainWindowPartInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOListBasedWindowInfo::PopulateElements(Map);
}

void TEKOMainWindowPartInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateActions(Callback);
}

void TEKOMainWindowPartInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateLinks(Callback);
}

void TEKOMainWindowPartInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOListBasedWindowInfo::PopulateValues(Callback);
}

void TEKOMainWindowPartInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOListBasedWindowInfo::FillDemoData(Root, Controller);
}

Boolean TEKOMainWindowPartInfo::SupportsMode(Integer) const {
  return true;
}

void TEKOMainWindowPartInfo::FillPlayerLinks(TEKOActivityController*) {}

void TEKOMainWindowPartInfo::TogglePlay(TEKOActivityController*) {}

void TEKOMainWindowPartInfo::InitializePartRepeat(TEKOBaseControl*) {}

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

void TEKOMainMusicLibraryWindowInfo::Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root,
                                           TEKOActivityController* Controller) const {
  TEKOMainWindowPartInfo::Setup(Filer, Root, Controller);
}

void TEKOMainMusicLibraryWindowInfo::PopulateItemElements(const UnicodeString& ItemViewName,
                                                          TEKOElementMap* Map) const {
  TEKOMainWindowPartInfo::PopulateItemElements(ItemViewName, Map);
}

void TEKOMainMusicLibraryWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateActions(Callback);
}

void TEKOMainMusicLibraryWindowInfo::PopulateLinks(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateLinks(Callback);
}

void TEKOMainMusicLibraryWindowInfo::PopulateValues(const TEKONameCallback& Callback) const {
  TEKOMainWindowPartInfo::PopulateValues(Callback);
}

void TEKOMainMusicLibraryWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  TEKOMainWindowPartInfo::FillDemoData(Root, Controller);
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
  return TEKOMainWindowPartInfo::LoadView(Filer, Controller, Target);
}

void TEKOMainWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOMainWindowPartInfo::PopulateElements(Map);
}

void TEKOMainWindowInfo::Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const {
  TEKOMainWindowPartInfo::Validate(Root, Callback);
}

void TEKOMainWindowInfo::SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const {
  TEKOMainWindowPartInfo::SaveView(Filer, Root);
}
