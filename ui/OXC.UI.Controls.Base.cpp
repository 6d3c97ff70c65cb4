/*
 * Draws the backgrounds, borders, text colours and hatch that controls build their own styles on.
 * Each style names its colours by slot: InitializeResources ties every slot to a theme ID, and the
 * drawing methods resolve the slots anew at each call, so nothing is cached here when the theme
 * changes. Contents are painted before frames throughout, because both cover the same rectangle.
 */
#include "ui/OXC.UI.Controls.Base.h"

#include "graphics/OXC.Graphics.Canvas.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"

// The index of a property must equal the slot its accessor passes to GetColor, otherwise the
// published property would edit another colour than the one drawn. TOXCStyleContent goes on at 4
// because it inherits slots 0 to 3; TOXCStyleHatch derives from TOXCStyle directly and counts from
// 0 again.
OXC_PUBLISHED(TOXCStyleBackground,
              OXC_INDEXED_PROPERTY(ColorBorder1, 0, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorBorder2, 1, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorContent1, 2, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorContent2, 3, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored))

OXC_PUBLISHED(TOXCStyleContent,
              OXC_INDEXED_PROPERTY(ColorText, 4, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorTextDisabled, 5, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored))

OXC_PUBLISHED(TOXCStyleHatch,
              OXC_INDEXED_PROPERTY(ColorBorder, 0, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorContent1, 1, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored),
              OXC_INDEXED_PROPERTY(ColorContent2, 2, &TOXCStyle::GetColor, &TOXCStyle::SetColor)
                  .Stored(&TOXCStyle::IsColorStored))

namespace {

// A colour that is set (neither none nor the default marker) and not opaque.
Boolean IsSeeThrough(TAlphaColor Color) {
  // The alpha is the top byte: $80FFFFFF gives 128 and is see-through, $FF000000 gives 255 and is
  // not. The validity test is needed as well, since "none" is 0 and its alpha of 0 would otherwise
  // pass for fully transparent.
  return oxAlphaColorIsValid(Color) && (Color >> 24) < 255;
}

}  // namespace

// =============================================================================================
// TOXCStyleBackground

void TOXCStyleBackground::InitializeResources() {
  TOXCStyle::InitializeResources();
  ColorBorder1()->InitializeDefaults(u"Common.Colors.Border1", true);
  ColorBorder2()->InitializeDefaults(u"Common.Colors.Border2", true);
  ColorContent1()->InitializeDefaults(u"Common.Colors.Background1", true);
  ColorContent2()->InitializeDefaults(u"Common.Colors.Background2", true);
}

Boolean TOXCStyleBackground::IsTransparentBackground() {
  // One see-through end is enough, as the gradient then has to blend even if the other end is
  // opaque.
  return IsSeeThrough(ColorContent1()->GetValue()) || IsSeeThrough(ColorContent2()->GetValue());
}

void TOXCStyleBackground::Draw(TCanvas* Canvas, const TRect& Rect, TOXCBorders Borders, Boolean Transparent) {
  // The fill takes the whole Rect, the frame's pixels included, so it has to come before the
  // border.
  if (!Transparent) DrawContent(Canvas, Rect);
  DrawBorder(Canvas, Rect, Borders);
}

void TOXCStyleBackground::DrawBorder(TCanvas* Canvas, const TRect& Rect, TOXCBorders Borders) {
  oxDrawDoubleFrame(Canvas, Rect, ColorBorder1()->AsColor(), ColorBorder2()->AsColor(), Borders);
}

void TOXCStyleBackground::DrawContent(TCanvas* Canvas, const TRect& Rect) {
  // The gradient needs the raw values with their alpha, the plain fill only a TColor. When neither
  // content colour is see-through, ColorContent2 is not used at all, even if it differs from
  // ColorContent1.
  if (IsTransparentBackground())
    oxFillGradientAlpha(Canvas, Rect, ColorContent1()->GetValue(), ColorContent2()->GetValue(), true);
  else
    oxFillRect(Canvas, Rect, ColorContent1()->AsColor());
}

// =============================================================================================
// TOXCStyleContent

void TOXCStyleContent::InitializeResources() {
  // The base fills slots 0 to 3; only the two text slots are added here.
  TOXCStyleBackground::InitializeResources();
  ColorText()->InitializeDefaults(u"Common.Colors.Text", false);
  ColorTextDisabled()->InitializeDefaults(u"Common.Colors.TextDisabled", false);
}

TColor TOXCStyleContent::GetTextColor(Boolean Enabled) {
  return (Enabled ? ColorText() : ColorTextDisabled())->AsColor();
}

// =============================================================================================
// TOXCStyleHatch

void TOXCStyleHatch::InitializeResources() {
  TOXCStyle::InitializeResources();
  ColorBorder()->InitializeDefaults(u"Common.Colors.Border1", false);
  // The second argument is the colour used when the theme lacks the ID, so the hatch stays visible
  // with an empty theme.
  ColorContent1()->InitializeDefaultsEx(u"Common.Colors.Hatch1", clWhite);
  ColorContent2()->InitializeDefaultsEx(u"Common.Colors.Hatch2", TColor(0xBFBFBF));
}

void TOXCStyleHatch::Draw(TCanvas* Canvas, const TRect& Rect, Integer CellSize) {
  oxDrawCheckerboardEx(Canvas->Handle(), Rect, ColorContent1()->AsColor(), ColorContent2()->AsColor(),
                       CellSize);
}

void TOXCStyleHatch::DrawFramed(TCanvas* Canvas, const TRect& Rect, Integer CellSize, TOXCBorders Borders) {
  // The cells fill Rect up to its edges, so the frame goes over them afterwards.
  Draw(Canvas, Rect, CellSize);
  oxDrawFrameSides(Canvas, Rect, ColorBorder()->AsColor(), 1, Borders);
}

void TOXCStyleHatch::DrawColorPreview(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color) {
  oxDrawColorSwatchEx(Canvas, Rect, Color, ColorBorder()->AsColor(), ColorContent1()->AsColor(),
                      ColorContent2()->AsColor());
}
