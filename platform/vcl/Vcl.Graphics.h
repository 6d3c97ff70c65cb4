// The graphics unit of the control layer: colours, and the font object that text forms, renders and
// controls share. The font holds its description only; handles and rendering come with the GDI layer.
#pragma once

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or a system colour with the high byte 0xFF and the colour index below.
using TColor = Integer;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB of a colour: a system colour is the platform's GetSysColor of its index (a fixed light
// palette), every other value (clNone and clDefault too) comes back as it is.
TColor ColorToRGB(TColor Color);
// The colour-name table: "clRed" and its kin, the system colours, clNone and clDefault. Names are
// matched with ASCII case ignored; a value without a name answers False.
Boolean IdentToColor(const UnicodeString& Ident, Integer& Color);
Boolean ColorToIdent(Integer Color, UnicodeString& Ident);

// ---------------------------------------------------------------------------------------------
enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle, 3>;

enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

using TFontCharset = Byte;
using TFontName = UnicodeString;

inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;

// The base of the drawing tools: it tells OnChange after each change.
class TGraphicsObject : public TPersistent {
  OXC_CLASS(TGraphicsObject, TPersistent)
 public:
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  virtual void Changed();

 private:
  TNotifyEvent FOnChange;
};

// A font description. Height is in pixels (negative: the character height without internal
// leading, the usual form); Size is in points at PixelsPerInch, and the two are one value seen two
// ways. Every setter that changes something tells OnChange once.
class TFont : public TGraphicsObject {
  OXC_CLASS(TFont, TGraphicsObject)
 public:
  // The control layer's default font: 9 points at the screen's 96 pixels per inch.
  static constexpr const char16_t* DefaultName = u"Segoe UI";
  static constexpr Integer DefaultHeight = -12;
  static constexpr Integer ScreenPixelsPerInch = 96;

  // Another font copies its description; when the two differ in pixels per inch, the point size is
  // kept, so the copy looks the same size on its own device. One OnChange.
  void Assign(TPersistent* Source) override;

  const TFontName& Name() const noexcept { return FName; }
  void SetName(const TFontName& Value);
  Integer Height() const noexcept { return FHeight; }
  void SetHeight(Integer Value);
  // -Height * 72 / PixelsPerInch, rounded to the nearest point.
  Integer Size() const noexcept;
  void SetSize(Integer Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const noexcept { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TFontPitch Pitch() const noexcept { return FPitch; }
  void SetPitch(TFontPitch Value);
  // Escapement of the text in tenths of a degree.
  Integer Orientation() const noexcept { return FOrientation; }
  void SetOrientation(Integer Value);
  // The device resolution that relates Size and Height. Changing it keeps Height and tells nobody.
  Integer PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value > 0 ? Value : ScreenPixelsPerInch; }

 private:
  TFontName FName = DefaultName;
  Integer FHeight = DefaultHeight;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  Integer FOrientation = 0;
  Integer FPixelsPerInch = ScreenPixelsPerInch;
};
