#include "platform/vcl/Vcl.Graphics.h"

#include <cstdlib>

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
