// The screen surface: the desktop window's DCs over one 32-bit bitmap of the screen's size, and
// the device capabilities every DC answers from the screen. A stopgap that the window core takes
// over when top-level windows get surfaces of their own.
#include <mutex>

#include "platform/win/GdiObjects.h"
#include "platform/win/Monitors.h"
#include "platform/win/WindowObjects.h"

using namespace gdi_detail;

namespace {

HWND DesktopWindow() {
  return reinterpret_cast<HWND>(win_detail::DesktopWindowKey);
}

struct TScreen {
  std::mutex Lock;
  Integer Width = DefaultScreenWidth;
  Integer Height = DefaultScreenHeight;
  Integer Dpi = DefaultScreenDpi;
  std::shared_ptr<TGdiBitmap> Surface;  // made on first use
};

// Never destroyed, like the object table.
TScreen& Screen() {
  static TScreen* S = new TScreen;
  return *S;
}

// The surface, made on first use; nullptr with the last error when it cannot be made.
std::shared_ptr<TGdiBitmap> ScreenSurface() {
  TScreen& S = Screen();
  std::lock_guard G(S.Lock);
  if (!S.Surface) {
    S.Surface = NewBitmap(S.Width, S.Height);
    // Held by every screen DC at once and by no handle, as the stock bitmap is by memory DCs.
    if (S.Surface) S.Surface->Stock = true;
  }
  return S.Surface;
}

Boolean IsScreen(HWND Wnd) {
  return !Wnd || Wnd == DesktopWindow();
}

}  // namespace

namespace gdi_detail {

void ForgetScreenSurface() {
  std::shared_ptr<TGdiBitmap> Old;  // freed outside the lock
  TScreen& S = Screen();
  std::lock_guard G(S.Lock);
  S.Width = DefaultScreenWidth;
  S.Height = DefaultScreenHeight;
  S.Dpi = DefaultScreenDpi;
  Old.swap(S.Surface);
}

void ScreenMetrics(Integer& Width, Integer& Height, Integer& Dpi) {
  TScreen& S = Screen();
  std::lock_guard G(S.Lock);
  Width = S.Width;
  Height = S.Height;
  Dpi = S.Dpi;
}

}  // namespace gdi_detail

HWND GetDesktopWindow() {
  return DesktopWindow();
}

HDC GetDC(HWND Wnd) {
  return GetDCEx(Wnd, nullptr, DCX_CACHE);
}

HDC GetDCEx(HWND Wnd, HRGN Clip, DWORD Flags) {
  // DCX_WINDOW, DCX_CLIPCHILDREN, DCX_CLIPSIBLINGS, DCX_PARENTCLIP, DCX_EXCLUDERGN and
  // DCX_INTERSECTRGN (Painting.h) are the window core's.
  if ((Flags & ~(DCX_CACHE | DCX_LOCKWINDOWUPDATE | 0x1u | 0x8u | 0x10u | 0x20u | 0x40u | 0x80u)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsScreen(Wnd)) return win_detail::WindowDC(Wnd, Clip, Flags);
  auto Surface = ScreenSurface();
  if (!Surface) return nullptr;
  // The screen shows the top-level windows as the back end composes them.
  win_detail::ComposeScreen(*Surface);
  return reinterpret_cast<HDC>(AddDC(Surface, DesktopWindow())->Key);
}

Integer ReleaseDC(HWND Wnd, HDC DC) {
  if (!IsScreen(Wnd)) return win_detail::ReleaseWindowDC(Wnd, DC);
  return RemoveDC(DC, DesktopWindow()) ? 1 : 0;
}

Integer GetDeviceCaps(HDC DC, Integer Index) {
  auto Found = Find<TGdiDC>(DC, TGdiKind::DC);
  if (!Found) return 0;
  // A window's DC draws at its monitor's DPI.
  if ((Index == LOGPIXELSX || Index == LOGPIXELSY) && Found->Window && !IsScreen(Found->Window)) {
    const UINT Dpi = GetDpiForWindow(Found->Window);
    if (Dpi) return Integer(Dpi);
  }
  TScreen& S = Screen();
  std::lock_guard G(S.Lock);
  switch (Index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return S.Dpi;
    case HORZRES:
      return S.Width;
    case VERTRES:
      return S.Height;
    case BITSPIXEL:
      return 32;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

Boolean SetScreenSurface(Integer Width, Integer Height, Integer Dpi) {
  if (Width <= 0 || Height <= 0 || Dpi <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<TGdiBitmap> Old;  // DCs given out before may still hold it
  TScreen& S = Screen();
  std::lock_guard G(S.Lock);
  S.Width = Width;
  S.Height = Height;
  S.Dpi = Dpi;
  Old.swap(S.Surface);
  return true;
}
