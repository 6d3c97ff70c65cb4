#include "graphics/OXC.Graphics.Canvas.h"

namespace {

TOwned<TOXCMeasureCanvas> MeasureCanvas;

}  // namespace

TOXCMeasureCanvas::~TOXCMeasureCanvas() {
  if (!FDC) return;
  // The canvas takes its tools out of the DC before the DC goes.
  SetHandle(nullptr);
  SelectObject(FDC, FOldBitmap);
  DeleteObject(FBitmap);
  DeleteDC(FDC);
}

void TOXCMeasureCanvas::CreateHandle() {
  if (FDC) {
    SetHandle(FDC);
    return;
  }
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) return;  // Handle raises: the canvas cannot draw
  HBITMAP Bitmap = CreateCompatibleBitmap(DC, 1, 1);
  if (!Bitmap) {
    DeleteDC(DC);
    return;
  }
  FDC = DC;
  FBitmap = Bitmap;
  FOldBitmap = SelectObject(DC, Bitmap);
  SetHandle(DC);
}

TOXCMeasureCanvas* oxMeasureCanvas() {
  if (!MeasureCanvas) MeasureCanvas = MakeOwned<TOXCMeasureCanvas>();
  return MeasureCanvas.get();
}

void FinalizeCanvas() {
  MeasureCanvas.reset();
}
