// The common ground of the controls: the basic styles every control builds its own on. A
// background with a double border, the same with text colours, and a hatch (a checkerboard, as
// behind see-through colours).
#pragma once

#include "OXC/Base/OXC.Geometry.h"
#include "ui/OXC.UI.Resources.h"

class TCanvas;

// Borders "Common.Colors.Border1" and "Border2", contents "Common.Colors.Background1" and
// "Background2"; all four may be translucent.
class TOXCStyleBackground : public TOXCStyle {
  OXC_PUBLISHED_CLASS(TOXCStyleBackground, TOXCStyle)
 public:
  using TOXCStyle::TOXCStyle;

  TOXCResourceColor* ColorBorder1() { return GetColor(0); }
  TOXCResourceColor* ColorBorder2() { return GetColor(1); }
  TOXCResourceColor* ColorContent1() { return GetColor(2); }
  TOXCResourceColor* ColorContent2() { return GetColor(3); }

  // DrawContent unless Transparent, then DrawBorder.
  void Draw(TCanvas* Canvas, const TRect& Rect, TOXCBorders Borders, Boolean Transparent = false);
  // A double frame on Borders: the outer pixel in ColorBorder1, the inner one in ColorBorder2.
  void DrawBorder(TCanvas* Canvas, const TRect& Rect, TOXCBorders Borders);
  // See-through contents: a vertical gradient from ColorContent1 to ColorContent2; otherwise
  // ColorContent1, opaque.
  void DrawContent(TCanvas* Canvas, const TRect& Rect);
  // A content colour that is set (neither 0 nor the default marker) with alpha below 255.
  Boolean IsTransparentBackground();

 protected:
  void InitializeResources() override;
};

// Adds the text colours "Common.Colors.Text" and "Common.Colors.TextDisabled" (opaque).
class TOXCStyleContent : public TOXCStyleBackground {
  OXC_PUBLISHED_CLASS(TOXCStyleContent, TOXCStyleBackground)
 public:
  using TOXCStyleBackground::TOXCStyleBackground;

  TOXCResourceColor* ColorText() { return GetColor(4); }
  TOXCResourceColor* ColorTextDisabled() { return GetColor(5); }
  // ColorText when Enabled, else ColorTextDisabled.
  TColor GetTextColor(Boolean Enabled);

 protected:
  void InitializeResources() override;
};

// A checkerboard of ColorContent1 and ColorContent2 ("Common.Colors.Hatch1" and "Hatch2", white
// and $BFBFBF where the theme has none) framed in ColorBorder ("Common.Colors.Border1").
class TOXCStyleHatch : public TOXCStyle {
  OXC_PUBLISHED_CLASS(TOXCStyleHatch, TOXCStyle)
 public:
  using TOXCStyle::TOXCStyle;

  TOXCResourceColor* ColorBorder() { return GetColor(0); }
  TOXCResourceColor* ColorContent1() { return GetColor(1); }
  TOXCResourceColor* ColorContent2() { return GetColor(2); }

  // Square cells of CellSize pixels aligned to Rect; ColorContent2 in the corner cell.
  void Draw(TCanvas* Canvas, const TRect& Rect, Integer CellSize);
  // The checkerboard, then a 1-pixel frame in ColorBorder on Borders.
  void DrawFramed(TCanvas* Canvas, const TRect& Rect, Integer CellSize, TOXCBorders Borders);
  // A swatch of Color over the hatch: frame ColorBorder, inner frame ColorContent1, cells of
  // ColorContent1 and ColorContent2.
  void DrawColorPreview(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color);

 protected:
  void InitializeResources() override;
};
