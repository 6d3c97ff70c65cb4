// The open project of the editor: the skin being edited, the archive it came from, the undo/redo
// history every edit runs through, and the loaded and modified flags. It makes new projects from
// the template archive beside the program, opens archives (checking the format version and
// upgrading older skins to the current one), saves and closes them, publishes the open skin as
// the process-wide colour palette, and tells its one listener, the main window, of each change.
//
// The project never lets a failure cost the user a file. A skin that did not load completely is
// never saved: Save and SaveAs of a project that is not loaded raise and touch nothing, and a
// failed open leaves the project unmodified, so that the save question that follows has nothing
// to write. Saving goes through the skin's file save, which puts the new archive in place only
// once it is complete. An open that fails after the archive was read resets the project to the
// template; a template that fails itself raises once, without resetting again.
#pragma once

#include <span>

#include "OXC/Base/OXC.UndoRedo.h"
#include "platform/rtl/System.h"

class TEKOSkin;

// The project's one listener: the four notifications in this order.
class IEKOSkinProjectListener : public virtual IInterface {
  OXC_INTERFACE("{7D3A95C1-2B4E-4F08-9C6A-E15B30D7F284}")
 public:
  virtual void Loaded() = 0;
  virtual void ModifiedChanged() = 0;
  virtual void Closed() = 0;
  virtual void VersionUpgraded(Integer OldVersion, Integer NewVersion) = 0;

 protected:
  ~IEKOSkinProjectListener() = default;
};

class TEKOSkinProject : public TObject {
  OXC_CLASS(TEKOSkinProject, TObject)
 public:
  // The format version every open skin is brought to.
  static constexpr Integer CurrentVersion = 4300;
  // 2500, 2600, 2700, 2800, 2850, 2900, 3000, 3200, 4000, 4200, 4300.
  static std::span<const Word> AcceptedVersions() noexcept;

  // Stores the listener (may be nullptr) and creates the unbounded history; nothing is open.
  explicit TEKOSkinProject(IEKOSkinProjectListener* AListener);
  ~TEKOSkinProject() override;
  TEKOSkinProject(const TEKOSkinProject&) = delete;
  TEKOSkinProject& operator=(const TEKOSkinProject&) = delete;
  // Closes the project (the listener hears Closed) before the history goes.
  void BeforeDestruction() override;

  // Opens the template archive, then leaves the project untitled and tells the listener Loaded
  // again. A template that cannot be read raises the file's error.
  void New();
  // Closes the current project and opens FileName: the archive read, the version checked, an older
  // skin upgraded, the standard colours and glyphs ensured, the palette published. A file that
  // cannot be read raises its error and leaves the project closed and unmodified; a failure after
  // that (an unsupported version raises ENotSupportedException "Skin has unsupported version", a
  // member the upgrade cannot parse raises the parser's error) resets the project to the template
  // and raises that same error.
  void Open(const UnicodeString& FileName);
  // SaveAs (FileName).
  void Save();
  // Nothing for an empty name. A project that is not loaded raises EInvalidOperation "No skin is
  // loaded" and writes nothing. Otherwise FileName becomes the name (kept when the save fails),
  // the skin is saved there, and only then the project becomes unmodified.
  void SaveAs(const UnicodeString& AFileName);
  // Not loaded; no active palette; the history cleared; the listener told (also when nothing was
  // open); the skin freed. FileName and Modified stay.
  void Close();
  // Stores the value and tells the listener, only when it differs.
  void SetModified(Boolean Value);

  const UnicodeString& FileName() const noexcept { return FFileName; }
  TOXCHistoryManager* History() const noexcept { return FHistory.get(); }
  Boolean Loaded() const noexcept { return FLoaded; }
  Boolean Modified() const noexcept { return FModified; }
  TEKOSkin* Skin() const noexcept { return FSkin.get(); }
  IEKOSkinProjectListener* Listener() const noexcept { return FListener; }

  // The folder the program's Data/ folder lies in, with its trailing "/": the program's own
  // folder unless a test put another in (an empty value restores the program's).
  static UnicodeString ProgramFolder();
  static void SetProgramFolder(const UnicodeString& Value);
  // ProgramFolder + "Data/Template.oxsm".
  static UnicodeString TemplateFileName();
  // The text of the refused save, from the language file's "Common" section.
  static UnicodeString NoSkinLoadedText();

 protected:
  // ENotSupportedException "Skin has unsupported version" for a version outside the list.
  void CheckVersion();
  // An older skin converted to the current version, its view folders normalised, the version
  // stamped and the listener told; every skin gets the standard colours and glyphs.
  void Upgrade();

  // The listener's Loaded, then the history cleared (only the clearing without a listener).
  void NotifyLoaded();
  void NotifyModified();
  void NotifyClosed();
  void NotifyVersionUpgraded(Integer OldVersion, Integer NewVersion);

 private:
  UnicodeString FFileName;
  TOwned<TOXCHistoryManager> FHistory;
  Boolean FLoaded = false;
  Boolean FModified = false;
  TOwned<TEKOSkin> FSkin;
  IEKOSkinProjectListener* FListener;  // borrowed, for the project's life
  // Set while New opens the template: a template that fails must not reset to itself.
  Boolean FOpeningTemplate = false;
};
