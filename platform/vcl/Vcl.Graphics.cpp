#include "platform/vcl/Vcl.Graphics.h"

#include <cstdlib>

#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Gdi.h"

namespace {

// A * B / C to the nearest integer, halves away from zero, as the system's MulDiv rounds.
Integer RoundedMulDiv(Integer A, Integer B, Integer C) {
  if (C == 0) return -1;
  Int64 Product = static_cast<Int64>(A) * B;
  Int64 Divisor = std::llabs(static_cast<Int64>(C));
  Int64 Quotient = (std::llabs(Product) + Divisor / 2) / Divisor;
  if (Quotient > INT32_MAX) return -1;
  return static_cast<Integer>((Product < 0) != (C < 0) ? -Quotient : Quotient);
}

struct TColorIdent {
  TColor Color;
  const char16_t* Name;
};

constexpr TColorIdent ColorIdents[] = {
    {clBlack, u"clBlack"},
    {clMaroon, u"clMaroon"},
    {clGreen, u"clGreen"},
    {clOlive, u"clOlive"},
    {clNavy, u"clNavy"},
    {clPurple, u"clPurple"},
    {clTeal, u"clTeal"},
    {clGray, u"clGray"},
    {clSilver, u"clSilver"},
    {clRed, u"clRed"},
    {clLime, u"clLime"},
    {clYellow, u"clYellow"},
    {clBlue, u"clBlue"},
    {clFuchsia, u"clFuchsia"},
    {clAqua, u"clAqua"},
    {clWhite, u"clWhite"},
    {clMoneyGreen, u"clMoneyGreen"},
    {clSkyBlue, u"clSkyBlue"},
    {clCream, u"clCream"},
    {clMedGray, u"clMedGray"},
    {clActiveBorder, u"clActiveBorder"},
    {clActiveCaption, u"clActiveCaption"},
    {clAppWorkSpace, u"clAppWorkSpace"},
    {clBackground, u"clBackground"},
    {clBtnFace, u"clBtnFace"},
    {clBtnHighlight, u"clBtnHighlight"},
    {clBtnShadow, u"clBtnShadow"},
    {clBtnText, u"clBtnText"},
    {clCaptionText, u"clCaptionText"},
    {clDefault, u"clDefault"},
    {clGradientActiveCaption, u"clGradientActiveCaption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption"},
    {clGrayText, u"clGrayText"},
    {clHighlight, u"clHighlight"},
    {clHighlightText, u"clHighlightText"},
    {clHotLight, u"clHotLight"},
    {clInactiveBorder, u"clInactiveBorder"},
    {clInactiveCaption, u"clInactiveCaption"},
    {clInactiveCaptionText, u"clInactiveCaptionText"},
    {clInfoBk, u"clInfoBk"},
    {clInfoText, u"clInfoText"},
    {clMenu, u"clMenu"},
    {clMenuBar, u"clMenuBar"},
    {clMenuHighlight, u"clMenuHighlight"},
    {clMenuText, u"clMenuText"},
    {clNone, u"clNone"},
    {clScrollBar, u"clScrollBar"},
    {cl3DDkShadow, u"cl3DDkShadow"},
    {cl3DLight, u"cl3DLight"},
    {clWindow, u"clWindow"},
    {clWindowFrame, u"clWindowFrame"},
    {clWindowText, u"clWindowText"},
};

}  // namespace

void TGraphicsObject::Changed() {
  if (FOnChange) FOnChange(this);
}

void TFont::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TFont*>(Source);
  if (!Other) {
    inherited::Assign(Source);
    return;
  }
  if (Other == this) return;
  FName = Other->FName;
  FHeight = Other->FPixelsPerInch == FPixelsPerInch ? Other->FHeight
                                                    : -RoundedMulDiv(Other->Size(), FPixelsPerInch, 72);
  FStyle = Other->FStyle;
  FCharset = Other->FCharset;
  FColor = Other->FColor;
  FPitch = Other->FPitch;
  FOrientation = Other->FOrientation;
  Changed();
}

void TFont::SetName(const TFontName& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

Integer TFont::Size() const noexcept {
  return -RoundedMulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(Integer Value) {
  SetHeight(-RoundedMulDiv(Value, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(Integer Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

TColor ColorToRGB(TColor Color) {
  if (Color < 0) return static_cast<TColor>(GetSysColor(Color & 0xFF));
  return Color;
}

Boolean IdentToColor(const UnicodeString& Ident, Integer& Color) {
  for (const TColorIdent& Entry : ColorIdents)
    if (SameText(Ident, Entry.Name)) {
      Color = Entry.Color;
      return true;
    }
  return false;
}

Boolean ColorToIdent(Integer Color, UnicodeString& Ident) {
  for (const TColorIdent& Entry : ColorIdents)
    if (Entry.Color == Color) {
      Ident = Entry.Name;
      return true;
    }
  return false;
}
