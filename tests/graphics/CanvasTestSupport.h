// What the tests of the canvas routines share: the DC's clip as the tests read it, the word a GDI
// fill leaves, and the canvas routines' end that the tests after it can live with.
#pragma once

#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

// Whether the DC has a clip region at all.
inline Boolean HasClip(HDC DC) {
  HRGN Probe = CreateRectRgn(0, 0, 0, 0);
  const Integer Answer = GetClipRgn(DC, Probe);
  DeleteObject(Probe);
  return Answer == 1;
}

inline TRect ClipBox(HDC DC) {
  RECT B{};
  GetClipBox(DC, &B);
  return {Integer(B.left), Integer(B.top), Integer(B.right), Integer(B.bottom)};
}

// A GDI fill's pixel as a word: the colour's RGB with alpha 0.
inline DWORD Filled(TColor Color) {
  const COLORREF C = COLORREF(ColorToRGB(Color));
  return (DWORD(GetRValue(C)) << 16) | (DWORD(GetGValue(C)) << 8) | GetBValue(C);
}

// The canvas routines' end as the graphics' end runs it, but with the paint render that the
// start-up installed kept aside and put back: the tests share one process, and fills after this
// would otherwise paint nothing.
inline void FinalizeCanvasKeepingRender() {
  TOwned<TOXC2DRender> Render = oxSetPaintRender(nullptr);
  FinalizeCanvas();
  oxSetPaintRender(std::move(Render));
}
