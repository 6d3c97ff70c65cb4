// What the tests of the canvas routines share: the DC's clip as the tests read it, and the word a
// GDI fill leaves.
#pragma once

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
