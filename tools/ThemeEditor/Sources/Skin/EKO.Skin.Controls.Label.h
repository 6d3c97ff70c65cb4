// The label and the button, the commonest skinned controls. A label paints its state's drawable,
// then a text (or, for a track-information label, the text the preview binding formats from its
// template) with the shared text parameters, and a per-state glyph over both. A button is a label
// whose state follows the preview mouse (pressed) and the preview binding's highlight link.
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

enum class TEKOSkinnedLabelLayout : Byte { SingleLine, Multiline, Marquee };
OXC_ENUM_TYPE(TEKOSkinnedLabelLayout, SingleLine, Multiline, Marquee)

// The text a label without its own text shows in the editor.
inline constexpr const char16_t* EKODefaultLabelPreviewText = u"Some long text in the label";

// The part of the render a control's painting can show: its bounds within those of all its
// ancestors, as Draw clips them.
TRect EKOVisibleArea(const TEKOBaseControl* Control);

// ---------------------------------------------------------------------------------------------
class TEKOSkinnedLabel : public TEKOSkinnedControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedLabel, TEKOSkinnedControl)
 public:
  TEKOSkinnedLabel();
  ~TEKOSkinnedLabel() override;

  // The text parameters and the glyph list are made here, when the skin is known.
  void AfterConstruction() override;

  // With AutoSize, a placement notice first sizes the placement to the text (a second notice
  // follows only when that size changed), then reports as usual.
  void Changed(TEKOChangeKind Kind) override;
  // The state drawable, the text when TextVisible, then the current glyph.
  void DrawContent(TOXC2DRender* Render) override;
  // After the skinned control's attributes: the layout first, then the text parameters (a
  // multi-line label's text sits at the top unless the file says otherwise), then the label's own.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The text parameters right after the inherited attributes, then the label's own.
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  // The largest of the skins, glyphs and text colours, minus 1.
  Integer GetMaxStateIndex() const override;

  // The own virtual operation: the size of DisplayText laid out in the bounds; a bottom-aligned
  // text keeps the placement height (only the width follows the text).
  virtual TSize CalcAutoSize();

  // Text when UsePreviewText is off and Text is not empty, else PreviewText.
  UnicodeString DisplayText() const;
  // Glyphs[state clamped to the list]; nullptr without glyphs.
  TEKODrawable* CurrentGlyph() const;
  // Where CurrentGlyph is drawn for these bounds (nothing about the glyph being there).
  TRect GlyphRect(const TRect& Bounds) const;
  // TextColorDisabled when not Enabled and that colour is not empty, else the state's colour.
  TAlphaColor CurrentTextColor() const;

  // The preview binding's text: when either value differs, both are stored and a placement notice
  // follows.
  const UnicodeString& PreviewText() const noexcept { return FPreviewText; }
  Boolean UsePreviewText() const noexcept { return FUsePreviewText; }
  void SetPreviewText(const UnicodeString& Text, Boolean UsePreview);

  // Published. A different Text is stored, noticed as a placement change, then the binder applies
  // itself (a track-information binder formats the new template). The other setters store a
  // different value and notice a placement change; owned objects take a copy of the value handed
  // in. An alignment or layout ordinal outside the names is ignored.
  Boolean AnimateGlyphs() const noexcept { return FAnimateGlyphs; }
  void SetAnimateGlyphs(Boolean Value) noexcept { FAnimateGlyphs = Value; }
  Boolean AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(Boolean Value);
  Boolean ClipToTextPadding() const noexcept { return FClipToTextPadding; }
  void SetClipToTextPadding(Boolean Value) noexcept { FClipToTextPadding = Value; }
  TEKOTextHorzAlignment GlyphAlign() const noexcept { return FGlyphAlign; }
  void SetGlyphAlign(TEKOTextHorzAlignment Value);
  TEKOTextVertAlignment GlyphAlignVert() const noexcept { return FGlyphAlignVert; }
  void SetGlyphAlignVert(TEKOTextVertAlignment Value);
  TOXCRect* GlyphPadding() const noexcept { return FGlyphPadding; }
  void SetGlyphPadding(TOXCRect* Value) { FGlyphPadding->Assign(Value); }
  TEKOTextureList* Glyphs() const noexcept { return FGlyphs; }
  void SetGlyphs(TEKOTextureList* Value);
  Boolean HitTestByText() const noexcept { return FHitTestByText; }
  void SetHitTestByText(Boolean Value) noexcept { FHitTestByText = Value; }
  TEKOSkinnedLabelLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TEKOSkinnedLabelLayout Value);
  const UnicodeString& Text() const noexcept { return FText; }
  void SetText(const UnicodeString& Value);
  TEKOTextParams* TextParams() const noexcept { return FTextParams; }
  TEKOTextHorzAlignment TextAlign() const noexcept;
  void SetTextAlign(TEKOTextHorzAlignment Value);
  TEKOTextVertAlignment TextAlignVert() const noexcept;
  void SetTextAlignVert(TEKOTextVertAlignment Value);
  TEKOTextColorList* TextColors() const noexcept;
  void SetTextColors(TEKOTextColorList* Value);
  TEKOSkinColor* TextColorDisabled() const noexcept;
  void SetTextColorDisabled(TEKOSkinColor* Value);
  TOXCRect* TextPadding() const noexcept;
  void SetTextPadding(TOXCRect* Value);
  TEKOTextShadow* TextShadow() const noexcept;
  void SetTextShadow(TEKOTextShadow* Value);
  Integer TextSize() const;
  void SetTextSize(Integer Value);
  TEKOFontStyles TypefaceStyle() const noexcept;
  void SetTypefaceStyle(TEKOFontStyles Value);
  // Published by the button only; a change is reported as a property change.
  Boolean TextVisible() const noexcept { return FTextVisible; }
  void SetTextVisible(Boolean Value);

 protected:
  // Set by a derived class's constructor, without a notice.
  void InitPreviewText(const UnicodeString& Value) { FPreviewText = Value; }

 private:
  void ParamsChanged(TObject* Sender);

  Boolean FAnimateGlyphs = true;
  Boolean FAutoSize = false;
  Boolean FClipToTextPadding = true;
  TEKOTextHorzAlignment FGlyphAlign = TEKOTextHorzAlignment::Center;
  TEKOTextVertAlignment FGlyphAlignVert = TEKOTextVertAlignment::Center;
  TOXCRect* FGlyphPadding;             // owned
  TEKOTextureList* FGlyphs = nullptr;  // owned
  Boolean FHitTestByText = true;
  TEKOSkinnedLabelLayout FLayout = TEKOSkinnedLabelLayout::SingleLine;
  UnicodeString FPreviewText = EKODefaultLabelPreviewText;
  Boolean FUsePreviewText = false;
  UnicodeString FText;
  TEKOTextParams* FTextParams = nullptr;  // owned
  Boolean FTextVisible = true;
  Boolean FAutoSizing = false;
};

// ---------------------------------------------------------------------------------------------
class TEKOSkinnedButton : public TEKOSkinnedLabel {
  OXC_PUBLISHED_CLASS(TEKOSkinnedButton, TEKOSkinnedLabel)
 public:
  // No preview text: an empty button shows only its drawables.
  TEKOSkinnedButton();

  // n := GetMaxStateIndex; the states come in groups of three (n >= 6) or two (n = 4), else one
  // group of n; within a group 0 is normal, 1 pressed, 2 highlighted; StateIndex picks the group.
  // The result is never above n.
  Integer GetStateIndex() const override;
  // Pressed until MouseUp; the interact hook hears of it and a property change is reported.
  void MouseDown(Integer X, Integer Y) override;
  // The inherited click first, then the pressed state ends as MouseDown began it.
  void MouseUp() override;

  Boolean Pressed() const noexcept { return FPressed; }
  Boolean Highlighted() const noexcept { return FHighlighted; }
  // Set by the preview binding's highlight link: a different value is stored, the interact hook
  // hears of it and a property change is reported.
  void SetHighlighted(Boolean Value);

 private:
  Boolean FPressed = false;
  Boolean FHighlighted = false;
};
