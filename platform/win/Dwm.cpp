// The desktop window manager's attributes that the frame of ours keeps.
#include "platform/win/Dwm.h"

#include <cstring>

#include "platform/win/WindowFrame.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// Shared by the setter and the getter, so both refuse the same attributes and sizes; the range of
// a value is left to the setter.
HRESULT Check(DWORD Attribute, const void* Value, DWORD Size) {
  if (Attribute != DWMWA_USE_IMMERSIVE_DARK_MODE && Attribute != DWMWA_WINDOW_CORNER_PREFERENCE)
    return E_INVALIDARG;
  if (!Value || Size != sizeof(DWORD)) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

HRESULT DwmSetWindowAttribute(HWND Wnd, DWORD Attribute, const void* Value, DWORD Size) {
  if (!IsWindow(Wnd)) return E_HANDLE;
  if (const HRESULT Bad = Check(Attribute, Value, Size); Bad != S_OK) return Bad;
  DWORD V;
  // Check has ruled out null and any size but four bytes; copying bytes asks no alignment of the
  // caller's pointer.
  std::memcpy(&V, Value, sizeof V);
  if (Attribute == DWMWA_WINDOW_CORNER_PREFERENCE && V > DWMWCP_ROUNDSMALL) return E_INVALIDARG;
  Boolean Repaint = false;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    // The window may have gone since IsWindow, so it is looked up again under the lock.
    if (!W) return E_HANDLE;
    if (Attribute == DWMWA_USE_IMMERSIVE_DARK_MODE) {
      // Compared before the store below: on a light frame, 1 repaints, and 5 after it does not, as
      // both mean dark.
      Repaint = W->FrameDark != (V != 0);
      W->FrameDark = V != 0;
    } else {
      W->FrameCorners = V;
    }
  }
  if (Repaint) RedrawWindowFrame(Wnd);
  return S_OK;
}

HRESULT DwmGetWindowAttribute(HWND Wnd, DWORD Attribute, void* Value, DWORD Size) {
  if (!IsWindow(Wnd)) return E_HANDLE;
  if (const HRESULT Bad = Check(Attribute, Value, Size); Bad != S_OK) return Bad;
  DWORD V = 0;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return E_HANDLE;
    // Dark reads back as 0 or 1, so a 5 that was set answers 1.
    V = Attribute == DWMWA_USE_IMMERSIVE_DARK_MODE ? DWORD(W->FrameDark ? 1 : 0) : W->FrameCorners;
  }
  std::memcpy(Value, &V, sizeof V);
  return S_OK;
}
