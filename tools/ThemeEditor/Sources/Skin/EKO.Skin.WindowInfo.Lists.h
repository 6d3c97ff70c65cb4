// The descriptors of the player's screens that show a playlist-like list: the common playlist,
// the main screen and the two parts of the main screen shown inside it, the main playlist and the
// music library. They share the list preview: the list "dialogs.playlist.list" of the loaded view
// is filled with sample rows loaded from the skin's item views (group headers, tracks, cards,
// thumbnails, a summary), and a preview mode shows the rows that belong to it and sets the mode's
// links. The main-screen parts also fill the player's demo state (texts, links, the play button
// that toggles it).
//
// The demo album art the cards, thumbnails and the playing player show is one picture built into
// the program, loaded at start-up and freed at shutdown.
#pragma once

#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"

class TOXCImage;

// ---------------------------------------------------------------------------------------------
// The base of the list screens: the list preview, the preview modes and their links. Four more
// class-level operations follow the thirteen of TEKOWindowInfo.
class TEKOListBasedWindowInfo : public TEKOCustomDialogWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOListBasedWindowInfo"; }

  // Loads the sample rows into "dialogs.playlist.list" when the view has one: the group, item
  // and card views with the suffixes "", ".delete" and ".sort" and Tag 0, 1, 2.
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  // "playlist.item.menu" in every item view but a group's, "playlist.item.image" in cards too.
  void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  void PopulateValues(const TEKONameCallback& Callback) const override;
  // The hint about the elements of playlist views.
  void Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const override;
  // Shows the rows of the mode (negative tags always) and sets the mode's links through the
  // root's activity controller.
  void AfterLoad(TEKOBaseControl* Root, Integer Mode) const override;

  // 14. The screen's own mode: 0.
  virtual Integer DefaultMode() const;
  // 15. True.
  virtual Boolean IsAddDialogAvailable(Integer Mode) const;
  // 16. Mode = 2.
  virtual Boolean IsSortingTemplatesAvailable(Integer Mode) const;
  // 17. True when DefaultMode is not 2 and the mode is 0 or 2.
  virtual Boolean IsToggleSortingModeAvailable(Integer Mode) const;

 protected:
  TEKOListBasedWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// "common.playlist": every preview mode, never sorting templates.
class TEKOCommonPlaylistWindowInfo : public TEKOListBasedWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOCommonPlaylistWindowInfo"; }
  UnicodeString GetFileName() const override;
  // Its own hint first, then the inherited one.
  void Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const override;
  // The inherited demo data and the search text.
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  Boolean SupportsMode(Integer Mode) const override;
  Boolean IsSortingTemplatesAvailable(Integer Mode) const override;

 protected:
  TEKOCommonPlaylistWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The abstract base of the main screen and its two parts: the player's elements, actions and
// links and its demo state.
class TEKOMainWindowPartInfo : public TEKOListBasedWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOMainWindowPartInfo"; }
  UnicodeString GetFileName() const override;
  // Adds "player.partRepeat.floatView" with the part-repeat initializer.
  void PopulateElements(TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  void PopulateValues(const TEKONameCallback& Callback) const override;
  // The player's demo texts, the play action, the album-art and track-info controllers, the
  // title and description, then FillPlayerLinks. "IsPlaying" is set to false when unset.
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  Boolean SupportsMode(Integer Mode) const override;

  // The player's links from the variable "IsPlaying", and the album art while playing. Also run
  // by the editor on its own after it has set "IsPlaying".
  static void FillPlayerLinks(TEKOActivityController* Controller);
  // What the play button does in the preview: IsPlaying := not IsPlaying, then FillPlayerLinks.
  static void TogglePlay(TEKOActivityController* Controller);
  // Gives a new "player.partRepeat.floatView" container its background and its three labels.
  static void InitializePartRepeat(TEKOBaseControl* Control);

 protected:
  TEKOMainWindowPartInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// "main.playlist".
class TEKOMainPlaylistWindowInfo : public TEKOMainWindowPartInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOMainPlaylistWindowInfo"; }
  UnicodeString GetFileName() const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;

 protected:
  TEKOMainPlaylistWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// "main.musiclibrary": a summary row above the sample rows and two thumbnails below them.
class TEKOMainMusicLibraryWindowInfo : public TEKOMainWindowPartInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOMainMusicLibraryWindowInfo"; }
  UnicodeString GetFileName() const override;
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  // The summary's elements in a view whose name contains "summary", else the inherited ones.
  void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  void PopulateValues(const TEKONameCallback& Callback) const override;
  // The inherited demo data, the title "Albums View" and isRoot.
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;

 protected:
  TEKOMainMusicLibraryWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// "main": its root is a TEKOMainView whatever its file's root element is called, and is written
// back as "mainView".
class TEKOMainWindowInfo : public TEKOMainWindowPartInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOMainWindowInfo"; }
  UnicodeString GetFileName() const override;
  TOwned<TEKOBaseControl> LoadView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                   TEKOViewTarget& Target) const override;
  // The inherited elements and "main.content.host", without "dialogs.action.back".
  void PopulateElements(TEKOElementMap* Map) const override;
  // The content host is required.
  void Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const override;
  void SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const override;

 protected:
  TEKOMainWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The demo album art (512 x 512), nil outside InitializeDemoAlbumArt .. FinalizeDemoAlbumArt.
TOXCImage* EKODemoAlbumArt() noexcept;
// Loads the built-in "DEFAULT_ALBUM_ART" (type "PNG"); a program without it raises EResNotFound.
void InitializeDemoAlbumArt();
void FinalizeDemoAlbumArt() noexcept;
