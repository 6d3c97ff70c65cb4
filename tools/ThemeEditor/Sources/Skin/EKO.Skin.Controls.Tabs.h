// The strip of playlist tabs. Its preview always shows three tabs captioned "Tab 1", "Tab 2" and
// "Tab 3", each the size of the first caption, side by side or stacked (Vertical), with a drawable,
// a text colour and a typeface by tab state; the third tab stands for the playlist that is playing.
// In the interactive preview a pressed tab becomes the active one.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.TextParams.h"

// The states of a tab, the indices into SkinTabs and TextColors.
inline constexpr Integer EKOTabNormal = 0;
inline constexpr Integer EKOTabActive = 1;
inline constexpr Integer EKOTabPressed = 2;
inline constexpr Integer EKOTabPlaying = 3;
inline constexpr Integer EKOTabPlayingActive = 4;

// ---------------------------------------------------------------------------------------------
class TEKOSkinnedTabs : public TEKOSkinnedSimpleControl, public IEKOMouseAction {
  OXC_PUBLISHED_CLASS(TEKOSkinnedTabs, TEKOSkinnedSimpleControl)
 public:
  TEKOSkinnedTabs();
  ~TEKOSkinnedTabs() override;

  // The text parameters and the tab drawables are made here, when the skin is known.
  void AfterConstruction() override;

  // Any report but a property one may have changed what a tab measures: the cached size goes.
  void Changed(TEKOChangeKind Kind) override;
  // The background, then the three tabs from the bounds less ContentOffset.
  void DrawContent(TOXC2DRender* Render) override;
  // "content_offsets" and "vertical" before the simple control's attributes, then the rest.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The inherited attributes first, then the strip's own.
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // X and Y are relative to the control's top-left corner. The press picks PressedTab; the
  // release makes it the active tab. Either index reports a property change when it changes.
  void MouseDown(Integer X, Integer Y) override;
  void MouseUp() override;

  // The tab under the point (along Y when Vertical, else along X, the content offset not taken
  // into account): 0, 1 or 2, or -1 for none. A strip whose tabs have no extent (or a negative
  // indent that eats it) answers at once.
  Integer TabAt(Integer X, Integer Y) const;
  // The cached size of one tab, or the size of "Tab 1" measured in the bounds on one line (then
  // kept until the next report that is no property change).
  TSize TabSize() const;

  Integer ActiveTab() const noexcept { return FActiveTab; }
  Integer PressedTab() const noexcept { return FPressedTab; }

  // Published. The offset, colours, padding and shadow take the value handed in (it stays the
  // caller's); the others store a different value and report a placement change.
  TOXCRect* ContentOffset() const noexcept { return FContentOffset; }
  void SetContentOffset(TOXCRect* Value) { FContentOffset->Assign(Value); }
  TEKODrawableList* SkinTabs() const noexcept { return FSkinTabs; }
  void SetSkinTabs(TEKODrawableList* Value);
  Integer TabsIndent() const noexcept { return FTabsIndent; }
  void SetTabsIndent(Integer Value);
  TEKOTextParams* TextParams() const noexcept { return FTextParams; }
  TEKOTextColorList* TextColors() const noexcept;
  void SetTextColors(TEKOTextColorList* Value);
  TOXCRect* TextPadding() const noexcept;
  void SetTextPadding(TOXCRect* Value);
  TEKOTextShadow* TextShadow() const noexcept;
  void SetTextShadow(TEKOTextShadow* Value);
  Integer TextSize() const;
  void SetTextSize(Integer Value);
  TEKOFontStyles TypefaceStyle() const noexcept;
  void SetTypefaceStyle(TEKOFontStyles Value);
  TEKOFontStyles TypefaceStyleActive() const noexcept { return FTypefaceStyleActive; }
  void SetTypefaceStyleActive(TEKOFontStyles Value);
  TEKOFontStyles TypefaceStylePlaying() const noexcept { return FTypefaceStylePlaying; }
  void SetTypefaceStylePlaying(TEKOFontStyles Value);
  Boolean Vertical() const noexcept { return FVertical; }
  void SetVertical(Boolean Value);

 private:
  void PartChanged(TObject* Sender);
  // The index of the first of State and Fallback that Count items hold, else the last item; -1
  // for no items.
  static Integer FallbackIndex(Integer State, Integer Fallback, Integer Count) noexcept;

  Integer FActiveTab = 0;
  TOXCRect* FContentOffset;  // owned
  Integer FPressedTab = -1;
  TEKODrawableList* FSkinTabs = nullptr;  // owned
  Integer FTabsIndent = 0;
  mutable TSize FTabSize{0, 0};
  TEKOTextParams* FTextParams = nullptr;  // owned
  TEKOFontStyles FTypefaceStyleActive;
  TEKOFontStyles FTypefaceStylePlaying;
  Boolean FVertical = false;
};
