// Canvas routines. For now the shared measuring canvas: a memory DC over a 1 x 1 bitmap for the
// routines that need a DC but draw nothing visible, such as reading a bitmap's pixels. It is made
// on first use, belongs to the UI thread and lives until the graphics library ends.
#pragma once

#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

// Its handle is a compatible memory DC with a 1 x 1 compatible bitmap selected; both are
// deleted with the canvas.
class TOXCMeasureCanvas : public TCanvas {
  OXC_CLASS(TOXCMeasureCanvas, TCanvas)
 public:
  TOXCMeasureCanvas() = default;
  ~TOXCMeasureCanvas() override;

 protected:
  void CreateHandle() override;

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

// The shared measuring canvas, made on first use.
TOXCMeasureCanvas* oxMeasureCanvas();

// Frees the shared canvases; the graphics shutdown runs it. A later use makes them again.
void FinalizeCanvas();
