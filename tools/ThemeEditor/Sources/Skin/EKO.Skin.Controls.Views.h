// The roots of whole screens of the player rather than widgets. The main view is the root of the
// main screen: a pager whose pages its own element lists by name, each loaded from a view file of
// its own, one of them possibly the content host, the
// placeholder where the player shows its other screens inside the main screen; the navigator is
// the root of the navigator screen, whose settings are no attributes of its view file but
// switches and sizes kept in the skin's variables, and whose glyphs are the skin's. The screen
// catalogue makes these roots: none of them is found by an element name.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

// The ID the content host is made with.
inline constexpr const char16_t* SContentHostID = u"main.content.host";

// ---------------------------------------------------------------------------------------------
// The main screen's root. Its pages are listed as child elements, each by its "name": none gives
// an empty container, "main.content.host" the content host, any other the root of the view file
// of that name. It keeps no row count and no default page in its element and is no pager the
// preview's buttons switch.
class TEKOMainView : public TEKOSkinnedPager {
  OXC_CLASS(TEKOMainView, TEKOSkinnedPager)
 public:
  // Only the main view's own attributes, then the pages in document order, whatever the child
  // elements are called. Each page joins through SetParent, so the insert checks apply: a view
  // file whose root is no container is refused, and a tree grown too deep raises the view
  // loading's depth error. A page naming a view being loaded further out raises the guard's
  // error, a missing view the filer's; the page being read is freed with the error.
  void Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The own attributes, then one child "view" per page: with "name" = the page's ID when it has
  // one, and that page saved as the view file of the name unless it is the content host.
  void Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  // Only the paginated container's rule: a page without ID is the main view's own empty page,
  // saved in its element rather than as a view file, so it is welcome here.
  void InsertCheck(TEKOBaseControl* AControl) override;
  // The pages of Load and Save above, in place of the pager's "view" + N attributes.
  void LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
};

// ---------------------------------------------------------------------------------------------
// Made with the ID "main.content.host" and anchored on all four sides.
class TEKOContentHostView : public TEKOSkinnedContainer {
  OXC_CLASS(TEKOContentHostView, TEKOSkinnedContainer)
 public:
  TEKOContentHostView();

  // With w = GetRenderScaledValue (Render, 2) and c = the palette's "foreground" at alpha $32:
  // the bounds filled with the palette's "background", the bounds shrunk by 1 outlined in c, w
  // wide; three lines in c, w wide; "(content host)" centred on one line in c, with a copy of
  // the application's default font at a pixel height of W div 10.
  void DrawContent(TOXC2DRender* Render) override;
};

// ---------------------------------------------------------------------------------------------
// Every property is backed by the skin (variables and glyphs), none by a field: without a skin
// the getters answer their defaults (no glyph) and the setters do nothing.
class TEKONavigatorView : public TEKOSkinnedContainer {
  OXC_PUBLISHED_CLASS(TEKONavigatorView, TEKOSkinnedContainer)
 public:
  // The sub id of the badge the maximum badge value previews on.
  static constexpr const char16_t* BadgeID = u"navigator.tab.badge";

  // The background, then a dotted red line 1 wide at L + DragSortAreaSize from top to bottom.
  void DrawContent(TOXC2DRender* Render) override;

  // "navigator.dragSortAreaSize", 36 when missing. The setter stores a negative value as 0; no
  // report.
  Integer DragSortAreaSize() const;
  void SetDragSortAreaSize(Integer Value);
  // "navigator.maxBadgeValue", 100 when missing. The setter raises values below 10 to 10, removes
  // the variable for 100 and stores any other value; then the badge in the navigator's subtree
  // shows (value - 1) followed by "+".
  Integer MaxBadgeValue() const;
  void SetMaxBadgeValue(Integer Value);

  // The switches: Default when the variable is missing or negative, else False for 0 and True
  // otherwise. Default removes the variable; False and True store 0 and 1.
  TOXCBoolean ShowBookmarks() const { return GetSwitch(u"navigator.showBookmarks"); }
  void SetShowBookmarks(TOXCBoolean Value) { SetSwitch(u"navigator.showBookmarks", Value); }
  TOXCBoolean ShowFavorites() const { return GetSwitch(u"navigator.showFavorites"); }
  void SetShowFavorites(TOXCBoolean Value) { SetSwitch(u"navigator.showFavorites", Value); }
  TOXCBoolean ShowMusicLibrarySubMenu() const { return GetSwitch(u"navigator.showMLSubMenu"); }
  void SetShowMusicLibrarySubMenu(TOXCBoolean Value) { SetSwitch(u"navigator.showMLSubMenu", Value); }
  TOXCBoolean ShowQueue() const { return GetSwitch(u"navigator.showQueue"); }
  void SetShowQueue(TOXCBoolean Value) { SetSwitch(u"navigator.showQueue", Value); }
  TOXCBoolean ShowSettings() const { return GetSwitch(u"navigator.showSettings"); }
  void SetShowSettings(TOXCBoolean Value) { SetSwitch(u"navigator.showSettings", Value); }
  TOXCBoolean ShowSleepTimer() const { return GetSwitch(u"navigator.showSleepTimer"); }
  void SetShowSleepTimer(TOXCBoolean Value) { SetSwitch(u"navigator.showSleepTimer", Value); }
  TOXCBoolean ShowSoundEffects() const { return GetSwitch(u"navigator.showSoundEffects"); }
  void SetShowSoundEffects(TOXCBoolean Value) { SetSwitch(u"navigator.showSoundEffects", Value); }

  // Read-only: the skin's glyph of the name, made empty when the skin has none.
  TEKOTexture* GlyphHome() const { return GetGlyph(u"glyph.home"); }
  TEKOTexture* GlyphDSPManager() const { return GetGlyph(u"glyph.dspManager"); }
  TEKOTexture* GlyphBookmarks() const { return GetGlyph(u"glyph.bookmarks"); }
  TEKOTexture* GlyphQueue() const { return GetGlyph(u"glyph.queue"); }
  TEKOTexture* GlyphSettings() const { return GetGlyph(u"glyph.settings"); }
  TEKOTexture* GlyphPlaylist() const { return GetGlyph(u"glyph.playlist"); }
  TEKOTexture* GlyphFavorites() const { return GetGlyph(u"glyph.favorites"); }
  TEKOTexture* GlyphSleepTimer() const { return GetGlyph(u"glyph.sleepTimer"); }
  TEKOTexture* GlyphMusicLibrary() const { return GetGlyph(u"glyph.musiclibrary"); }
  TEKOTexture* GlyphPlaylistGroup() const { return GetGlyph(u"glyph.playlistgroup"); }

 private:
  TOXCBoolean GetSwitch(const UnicodeString& Name) const;
  void SetSwitch(const UnicodeString& Name, TOXCBoolean Value);
  TEKOTexture* GetGlyph(const UnicodeString& Name) const;
};
