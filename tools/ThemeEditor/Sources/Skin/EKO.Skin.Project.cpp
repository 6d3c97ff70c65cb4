#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"

#include <algorithm>
#include <exception>

#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Word Versions[] = {2500, 2600, 2700, 2800, 2850, 2900, 3000, 3200, 4000, 4200, 4300};

UnicodeString& ProgramFolderOverride() {
  static UnicodeString Folder;
  return Folder;
}

}  // namespace

std::span<const Word> TEKOSkinProject::AcceptedVersions() noexcept {
  return Versions;
}

TEKOSkinProject::TEKOSkinProject(IEKOSkinProjectListener* AListener)
    : FHistory(MakeOwned<TOXCHistoryManager>(2147483647)), FListener(AListener) {}

TEKOSkinProject::~TEKOSkinProject() {
  // A project freed without Free (one on the stack) skips its Close; the palette must still not
  // be left pointing at the skin that goes with it.
  if (FSkin && ActiveColorPalette() == static_cast<IEKOColorPalette*>(FSkin.get()))
    SetActiveColorPalette(nullptr);
}

void TEKOSkinProject::BeforeDestruction() {
  Close();
  TObject::BeforeDestruction();
}

UnicodeString TEKOSkinProject::ProgramFolder() {
  const UnicodeString& Folder = ProgramFolderOverride();
  return Folder.empty() ? oxSelfPath() : oxIncludeTrailingPathDelimiter(Folder);
}

void TEKOSkinProject::SetProgramFolder(const UnicodeString& Value) {
  ProgramFolderOverride() = Value;
}

UnicodeString TEKOSkinProject::TemplateFileName() {
  return ProgramFolder() + u"Data/Template.oxsm";
}

UnicodeString TEKOSkinProject::NoSkinLoadedText() {
  return oxLangGet(u"Common", u"NoSkinLoaded", u"No skin is loaded");
}

void TEKOSkinProject::New() {
  {
    FOpeningTemplate = true;
    TScopeExit Restore([this] { FOpeningTemplate = false; });
    Open(TemplateFileName());
  }
  FFileName.clear();
  FLoaded = true;
  NotifyLoaded();
}

void TEKOSkinProject::Open(const UnicodeString& AFileName) {
  Close();
  FFileName = AFileName;
  FSkin = MakeOwned<TEKOSkin>();
  try {
    FSkin->LoadFromFile(AFileName);
  } catch (...) {
    // The partly read skin stays until the next Close, but nothing may save it: the project is
    // not loaded (Save refuses) and not modified (the save question that follows asks nothing).
    SetModified(false);
    throw;
  }
  try {
    CheckVersion();
    Upgrade();
    SetActiveColorPalette(FSkin.get());
    FLoaded = true;
    NotifyLoaded();
  } catch (...) {
    const std::exception_ptr Failure = std::current_exception();
    if (FOpeningTemplate) {
      // Resetting would open this very template again, and fail again, without end.
      SetActiveColorPalette(nullptr);
      FLoaded = false;
      SetModified(false);
      std::rethrow_exception(Failure);
    }
    try {
      New();
    } catch (...) {
      // The template failed too and left the project closed and unmodified; the caller learns
      // why its own file did not open, which is the error that matters to it.
    }
    std::rethrow_exception(Failure);
  }
  SetModified(false);
}

void TEKOSkinProject::Save() {
  SaveAs(FFileName);
}

void TEKOSkinProject::SaveAs(const UnicodeString& AFileName) {
  if (AFileName.empty()) return;
  if (!FLoaded || !FSkin) throw EInvalidOperation(NoSkinLoadedText());
  FFileName = AFileName;
  FSkin->SaveToFile(AFileName);
  SetModified(false);
}

void TEKOSkinProject::Close() {
  FLoaded = false;
  SetActiveColorPalette(nullptr);
  FHistory->Clear();
  NotifyClosed();
  FSkin.reset();
}

void TEKOSkinProject::SetModified(Boolean Value) {
  if (FModified == Value) return;
  FModified = Value;
  NotifyModified();
}

void TEKOSkinProject::CheckVersion() {
  const Integer Version = FSkin->Details()->Version();
  if (std::find(std::begin(Versions), std::end(Versions), Version) == std::end(Versions))
    throw ENotSupportedException(u"Skin has unsupported version");
}

void TEKOSkinProject::Upgrade() {
  TEKOSkinDetails* Details = FSkin->Details();
  const Integer OldVersion = Details->Version();
  if (OldVersion != CurrentVersion) {
    // 4200 has no step of its own: only the stamp below brings it to the current version, but its
    // view folders are still normalised and the listener still hears of the upgrade.
    TEKOSkinConverter::Execute(FSkin.get(), CurrentVersion);
    FSkin->Files()->NormalizeViewFolders();
    Details->SetVersion(CurrentVersion);
    NotifyVersionUpgraded(OldVersion, CurrentVersion);
  }
  FSkin->Colors()->EnsureStandardColors();
  FSkin->Glyphs()->EnsureStandardGlyphs();
}

void TEKOSkinProject::NotifyLoaded() {
  if (FListener) FListener->Loaded();
  FHistory->Clear();
}

void TEKOSkinProject::NotifyModified() {
  if (FListener) FListener->ModifiedChanged();
}

void TEKOSkinProject::NotifyClosed() {
  if (FListener) FListener->Closed();
}

void TEKOSkinProject::NotifyVersionUpgraded(Integer OldVersion, Integer NewVersion) {
  if (FListener) FListener->VersionUpgraded(OldVersion, NewVersion);
}
