// The text state of a DC: what text drawing will read (colours, background mode, alignment).
// It lives in the DC's state, so SaveDC and RestoreDC carry it with the rest.
#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

// Sets one field of the DC's text state and answers its old value, or Failure for a bad DC.
template <class T>
T Exchange(HDC DC, T TTextState::*Field, T Value, T Failure) {
  auto Object = FindDC(DC);
  if (!Object) return Failure;
  T Old = Object->State.Text.*Field;
  Object->State.Text.*Field = Value;
  return Old;
}

template <class T>
T Read(HDC DC, T TTextState::*Field, T Failure) {
  auto Object = FindDC(DC);
  return Object ? Object->State.Text.*Field : Failure;
}

}  // namespace

COLORREF SetTextColor(HDC DC, COLORREF Color) {
  return Exchange(DC, &TTextState::TextColor, Color, CLR_INVALID);
}

COLORREF GetTextColor(HDC DC) {
  return Read(DC, &TTextState::TextColor, CLR_INVALID);
}

COLORREF SetBkColor(HDC DC, COLORREF Color) {
  return Exchange(DC, &TTextState::BkColor, Color, CLR_INVALID);
}

COLORREF GetBkColor(HDC DC) {
  return Read(DC, &TTextState::BkColor, CLR_INVALID);
}

Integer SetBkMode(HDC DC, Integer Mode) {
  if (Mode != TRANSPARENT && Mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange(DC, &TTextState::BkMode, Mode, 0);
}

Integer GetBkMode(HDC DC) {
  return Read(DC, &TTextState::BkMode, 0);
}

UINT SetTextAlign(HDC DC, UINT Align) {
  return Exchange(DC, &TTextState::TextAlign, Align, GDI_ERROR);
}

UINT GetTextAlign(HDC DC) {
  return Read(DC, &TTextState::TextAlign, GDI_ERROR);
}
