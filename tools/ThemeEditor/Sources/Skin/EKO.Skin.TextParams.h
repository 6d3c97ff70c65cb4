// The text attributes of labels and the controls built like them: the size, style, alignments,
// padding and per-state colours of a text and its optional blurred shadow, the painting and
// measuring of a text with them, and their attributes in view files. A control owns one
// TEKOTextParams and hears of every change of it through the change handler it gave.
#pragma once

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"

class TEKOSkin;
class TFont;

// In files a style set is an integer mask: Bold 1, Italic 2, Underline 4.
enum class TEKOFontStyle : Byte { Bold, Italic, Underline };
OXC_ENUM_TYPE(TEKOFontStyle, Bold, Italic, Underline)
using TEKOFontStyles = TSet<TEKOFontStyle, 2>;
OXC_SET_TYPE(TEKOFontStyles)

// The colour a shadow is switched off with besides 0: a value no skin paints with.
inline constexpr TAlphaColor EKOShadowOffColor = 0x00010203;

// ---------------------------------------------------------------------------------------------
// A text's shadow. Every change is reported with the flag 1 (the owner lays itself out again).
class TEKOTextShadow : public TOXCLockablePersistent {
  OXC_PUBLISHED_CLASS(TEKOTextShadow, TOXCLockablePersistent)
 public:
  explicit TEKOTextShadow(TNotifyEvent AOnChange = {});
  ~TEKOTextShadow() override;

  // Radius at least 1 and a colour that resolves to neither 0 nor EKOShadowOffColor.
  Boolean IsActive() const;

  // Published. Assigning a colour copies it into the owned one; a negative Radius becomes 0.
  TEKOSkinColor* Color() const noexcept { return FColor; }
  void SetColor(TEKOSkinColor* Value) { FColor->Assign(Value); }
  Integer OffsetX() const noexcept { return FOffsetX; }
  void SetOffsetX(Integer Value);
  Integer OffsetY() const noexcept { return FOffsetY; }
  void SetOffsetY(Integer Value);
  Integer Radius() const noexcept { return FRadius; }
  void SetRadius(Integer Value);

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  // Another shadow's Color, OffsetX, OffsetY and Radius, reported once; other sources are
  // ignored.
  void DoAssign(TPersistent* Source) override;
  void DoChanged(TOXCChanges Changes) override;

 private:
  void ColorChanged(TEKOSkinColor* Sender);

  TEKOSkinColor* FColor;  // owned
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  Integer FRadius = 0;
  TNotifyEvent FOnChange;
};

// ---------------------------------------------------------------------------------------------
class TEKOTextParams : public TObject {
  OXC_CLASS(TEKOTextParams, TObject)
 public:
  // The owned colours, padding and shadow report their changes through AOnChange (with the
  // parameters as the sender).
  explicit TEKOTextParams(TEKOSkin* ASkin = nullptr, TNotifyEvent AOnChange = {});
  ~TEKOTextParams() override;

  // The resolved colour of TextColors[State], the state clamped to the list; 0 for an empty list.
  TAlphaColor TextColor(Integer State) const;
  // The padding's two sides, plus OffsetX (OffsetY) + 2 x Radius + 1 while the shadow is active.
  Integer HorzPadding() const;
  Integer VertPadding() const;

  // The text into R less the padding, over its blurred shadow when that is active; nothing while
  // TextSize <= 0. Without WordWrap the line breaks are taken out first (of the shadow's text
  // too). This form makes the shadow's whole picture, the size of R less the padding.
  void DrawText(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text, TAlphaColor Color,
                Boolean WordWrap);
  // The same for a caller that knows the part of the render it can be seen in (a control: its
  // bounds within its ancestors'): the shadow's picture is made only for the part of it inside
  // VisibleArea, grown by the blur radius on every side, and shows the same pixels there, so a
  // huge rectangle paints in bounded memory.
  void DrawText(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text, TAlphaColor Color,
                Boolean WordWrap, const TRect& VisibleArea);
  // The size of the text laid out in R less the padding (one line of unlimited width without
  // WordWrap, R's width with it), plus HorzPadding and VertPadding; only the two paddings while
  // TextSize <= 0.
  TSize MeasureText(const UnicodeString& Text, const TRect& R, Boolean WordWrap) const;

  // The text attributes behind the inherited ones, each under its filer part; bad texts read as
  // the defaults. A missing "text_align_vert" reads as Top when TopByDefault, else Center. The
  // colours are written up to the last one that is not empty, empty ones before it included, so
  // that every colour reads back at its own index.
  void LoadFromXML(TEKOSkinFiler* Filer, const TOXCXMLNode* Node, Boolean TopByDefault);
  void SaveToXML(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const;

  // Font gets the pixel height TextSize and the style.
  void AssignFont(TFont* Font) const;

  // Fields. Setters store without a report: the owning control reports its own setters' changes.
  // An alignment ordinal outside the names is ignored.
  TEKOTextHorzAlignment TextAlign() const noexcept { return FTextAlign; }
  void SetTextAlign(TEKOTextHorzAlignment Value);
  TEKOTextVertAlignment TextAlignVert() const noexcept { return FTextAlignVert; }
  void SetTextAlignVert(TEKOTextVertAlignment Value);
  TEKOSkinColor* TextColorDisabled() const noexcept { return FTextColorDisabled; }
  TEKOTextColorList* TextColors() const noexcept { return FTextColors; }
  TOXCRect* TextPadding() const noexcept { return FTextPadding; }
  TEKOTextShadow* TextShadow() const noexcept { return FTextShadow; }
  Integer TextSize() const noexcept { return FTextSize; }
  void SetTextSize(Integer Value) noexcept { FTextSize = Value; }
  TEKOFontStyles TypefaceStyle() const noexcept { return FTypefaceStyle; }
  void SetTypefaceStyle(TEKOFontStyles Value) noexcept { FTypefaceStyle = Value; }

  TEKOSkin* Skin() const noexcept { return FSkin; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  // The blurred shadow of the text laid out in R (padding already off), drawn where the part of
  // it inside VisibleArea lands.
  void DrawShadow(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text, TFont* Font,
                  Boolean WordWrap, const TRect& VisibleArea);
  void PartChanged(TObject* Sender);
  void ColorChanged(TEKOSkinColor* Sender);
  // oxFontTextHeight of Font (made by AssignFont), kept for the size and style it was measured
  // for: an auto-sized label measures on every placement notice, and the height of its font
  // cost as much as measuring the text.
  Integer FontTextHeight(TFont* Font) const;

  TEKOSkin* FSkin;  // borrowed
  TNotifyEvent FOnChange;
  TEKOTextHorzAlignment FTextAlign = TEKOTextHorzAlignment::Left;
  TEKOTextVertAlignment FTextAlignVert = TEKOTextVertAlignment::Top;
  TEKOSkinColor* FTextColorDisabled;  // owned
  TEKOTextColorList* FTextColors;     // owned
  TOXCRect* FTextPadding;             // owned
  TEKOTextShadow* FTextShadow;        // owned
  Integer FTextSize = 24;
  TEKOFontStyles FTypefaceStyle;
  mutable Integer FHeightSize = -1;  // the size FHeight was measured for; -1 for none
  mutable TEKOFontStyles FHeightStyle;
  mutable Integer FHeight = 0;
};
