// The descriptors of the player's dialog screens and of its navigator: the file chooser
// ("filedialog.files"), the file information dialog ("fileinfo"), the sound-effects manager
// ("dspmanager") and the navigator ("navigator", the side list of pages and playlists). Each
// declares the element IDs, actions and links of its screen and fills the preview with demo
// texts. The file information and sound-effects screens keep their page links in step with the
// pager of the preview; the sound-effects screen also gives older views the button they lack.
//
// What these screens keep between calls is process-wide, as the class-level state it stands for:
// the root each page refresh looks at (watched, so that a freed root is forgotten rather than
// read) and the equaliser style of the preview. ResetDialogWindowInfos clears it.
#pragma once

#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"

// ---------------------------------------------------------------------------------------------
// The file chooser. Its actions replace the dialogs' list rather than extend it: the screen has
// neither the menu action nor the info value.
class TEKOFileAddingWindowInfo : public TEKOCustomDialogWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOFileAddingWindowInfo"; }
  UnicodeString GetFileName() const override { return u"filedialog.files"; }

  // The banner and the two file rows in "dialogs.fileChooser.list" when there is one; then the
  // folder's name and path as controller texts.
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;

 protected:
  TEKOFileAddingWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The file information dialog: a pager with the basic page and the lyrics page, the tag list and
// the lyrics list.
class TEKOFileInfoWindowInfo : public TEKOCustomDialogWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKOFileInfoWindowInfo"; }
  UnicodeString GetFileName() const override { return u"fileinfo"; }

  // Remembers the root for the page refresh; the two tag rows in "dialogs.fileinfo.tags" when
  // there is one.
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  void PopulateElements(TEKOElementMap* Map) const override;
  // The tag's value is an edit in an item view whose name contains "edit" (case-sensitive).
  void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  void PopulateValues(const TEKONameCallback& Callback) const override;
  void Validate(TEKOBaseControl* Root, const TEKOValidateCallback& Callback) const override;
  // The pager "dialogs.fileinfo.tabs" (pages "Basic" and "Lyrics", the page refresh on change),
  // the demo texts, then the page refresh.
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;

  // The links of the page the remembered root's pager "dialogs.fileinfo.tabs" shows (both pages
  // without a pager), set on Controller.
  static void RefreshPages(TEKOActivityController* Controller);

 protected:
  TEKOFileInfoWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The sound-effects manager: a pager with the basic page and the equaliser page.
class TEKODSPManagerWindowInfo : public TEKOCustomDialogWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKODSPManagerWindowInfo"; }
  UnicodeString GetFileName() const override { return u"dspmanager"; }

  // Remembers the root for the equaliser refresh; gives a view without the sound-effects button
  // one (TEKOConvertView::EnsureElement).
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  void PopulateElements(TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  void PopulateLinks(const TEKONameCallback& Callback) const override;
  // The pager "dialogs.dsp.tabs" (pages "Basic" and "Equalizer", the equaliser refresh on
  // change), the demo texts, the style button's action, the preamp title stored as the label's
  // own Text, then the equaliser refresh.
  void FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const override;

  // The equaliser links for the remembered root's pager "dialogs.dsp.tabs" and the current
  // equaliser style, set on Controller.
  static void RefreshEqualizer(TEKOActivityController* Controller);
  // The action of "dialogs.dsp.action.toggleEqStyle": the other style, then RefreshEqualizer.
  static void ToggleEqStyle(TEKOActivityController* Controller);
  // The process-wide equaliser style of the preview: 0 or 1, 0 at start-up.
  static Integer EqStyle() noexcept;

 protected:
  TEKODSPManagerWindowInfo() = default;
};

// ---------------------------------------------------------------------------------------------
// The navigator. Its root is a TEKONavigatorView whatever its file's root element is, and it is
// written back as a plain skinned container's element.
class TEKONavigatorWindowInfo : public TEKOWindowInfo {
 public:
  static TEKOWindowInfoClass Class() noexcept;
  UnicodeString ClassName() const override { return u"TEKONavigatorWindowInfo"; }
  UnicodeString GetFileName() const override { return u"navigator"; }

  // A TEKONavigatorView for the filer's skin and Controller, loaded from the document's root
  // element, with the ID "navigator". The filer's errors pass on.
  TOwned<TEKOBaseControl> LoadView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                   TEKOViewTarget& Target) const override;
  // The four item views in "navigator.list" when there is one; then "Exit" and the badge.
  void Setup(TEKOSkinFiler* Filer, TEKOBaseControl* Root, TEKOActivityController* Controller) const override;
  void PopulateElements(TEKOElementMap* Map) const override;
  void PopulateItemElements(const UnicodeString& ItemViewName, TEKOElementMap* Map) const override;
  void PopulateActions(const TEKONameCallback& Callback) const override;
  // Root must be a TEKONavigatorView (EInvalidCast otherwise): its element under the name
  // registered for TEKOSkinnedContainer, for the filer's own target.
  void SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const override;

 protected:
  TEKONavigatorWindowInfo() = default;
};

// Forgets the remembered roots and sets the equaliser style back to 0 (FinalizeSkinModel).
void ResetDialogWindowInfos() noexcept;
