// The skinned edit: the player's text input field, a background drawable and one line of text with
// its own colours, padding, alignments and size (it has no share in the label's text parameters).
// In the preview it shows only the text the preview binding gives it; what a view file says of it
// is colours and layout.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

// The text size an edit element without "text_size" reads: a fixed number of pixels, so that a
// file saved on any machine says the same (the default font's height at 96 pixels per inch).
inline constexpr Integer EKODefaultEditTextSize = 12;

class TEKOSkinnedEdit : public TEKOSkinnedSimpleControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedEdit, TEKOSkinnedSimpleControl)
 public:
  TEKOSkinnedEdit();
  ~TEKOSkinnedEdit() override;

  // The background, then the preview text in the bounds less the padding, drawn with TextColor
  // only: a disabled edit keeps its disabled colour for the player, the preview does not use it.
  void DrawContent(TOXC2DRender* Render) override;
  // After the simple control's attributes: the colours (filer part colours), the alignments and
  // the padding (other), "text_size" (fonts and text). Bad texts read as the defaults.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The colours when not empty; the padding, the two alignments and "text_size" always.
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // The own virtual operation: the text is one line.
  virtual Boolean GetWordWrap() const;

  // Set by the preview binding; empty after construction. A new text is reported as a placement
  // change.
  const UnicodeString& PreviewText() const noexcept { return FPreviewText; }
  void SetPreviewText(const UnicodeString& Value);

  // Published. The owned colours and the padding take the value handed in (it stays the
  // caller's) and report their own changes as placement changes, as the setters below do for a
  // new value. An ordinal outside an alignment's names (written through the type record) is
  // ignored; a negative TextSize becomes 0.
  TEKOSkinColor* SelectionColor() const noexcept { return FSelectionColor; }
  void SetSelectionColor(TEKOSkinColor* Value) { FSelectionColor->Assign(Value); }
  TEKOTextHorzAlignment TextAlign() const noexcept { return FTextAlign; }
  void SetTextAlign(TEKOTextHorzAlignment Value);
  TEKOTextVertAlignment TextAlignVert() const noexcept { return FTextAlignVert; }
  void SetTextAlignVert(TEKOTextVertAlignment Value);
  TEKOSkinColor* TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TEKOSkinColor* Value) { FTextColor->Assign(Value); }
  TEKOSkinColor* TextColorDisabled() const noexcept { return FTextColorDisabled; }
  void SetTextColorDisabled(TEKOSkinColor* Value) { FTextColorDisabled->Assign(Value); }
  TOXCRect* TextPadding() const noexcept { return FTextPadding; }
  void SetTextPadding(TOXCRect* Value) { FTextPadding->Assign(Value); }
  Integer TextSize() const noexcept { return FTextSize; }
  void SetTextSize(Integer Value);

 private:
  void ColorChanged(TEKOSkinColor* Sender);
  void PaddingChanged(TObject* Sender);

  TEKOSkinColor* FSelectionColor;     // owned
  TEKOSkinColor* FTextColor;          // owned
  TEKOSkinColor* FTextColorDisabled;  // owned
  TOXCRect* FTextPadding;             // owned
  UnicodeString FPreviewText;
  TEKOTextHorzAlignment FTextAlign = TEKOTextHorzAlignment::Left;
  TEKOTextVertAlignment FTextAlignVert = TEKOTextVertAlignment::Center;
  Integer FTextSize = 0;
};
