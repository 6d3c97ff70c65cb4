// The client rectangle, and a swap chain's frames copied onto the top-level surface.
#include "platform/win/WindowClient.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/System.Events.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;
using gdi_detail::TRegion;

// Answers a window's client size and copies frames of pixels onto the surface of its top-level
// window. Both functions take the lock of the shared window tables before they look the handle up
// and keep it until they return. Present narrows the asked rectangle in steps, to the frame, the
// visible region and the surface, then copies what is left and marks just that part dirty.
Boolean GetClientRect(HWND Wnd, RECT* Rect) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!Rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *Rect = ClientAreaOf(*W);
  return true;
}

namespace WindowFrames {

Boolean Present(HWND Wnd, const RECT& R, const void* Bits, Integer Width, Integer Height, Integer Stride) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const Integer Left = std::max<Integer>(R.left, 0);
  const Integer Top = std::max<Integer>(R.top, 0);
  const Integer Right = std::min<Integer>(R.right, Width);
  const Integer Bottom = std::min<Integer>(R.bottom, Height);
  // Nothing to copy counts as success: a null frame, a message-only window or an R that misses the
  // frame sets no error.
  if (!Bits || W->MessageOnly || Left >= Right || Top >= Bottom) return true;
  const TWindowRef TopLevel = TopLevelLocked(S, W);
  if (!TopLevel || W->Iconic || TopLevel->Iconic) return true;
  TRegion Visible = VisibleRegionLocked(S, W, false, false, false);
  if (Visible.Complexity() == NULLREGION) return true;
  const auto Surface = SurfaceLocked(S, TopLevel);
  if (!Surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The frame's rectangle on the surface, then what of it the window may show.
  POINT O = SurfaceOriginLocked(S, W);
  // O becomes the client origin on the surface, so surface pixel (X, Y) comes from frame pixel (X
  // - O.x, Y - O.y).
  O = {O.x + W->Client.left, O.y + W->Client.top};
  TRegion Copied(RECT{Left + O.x, Top + O.y, Right + O.x, Bottom + O.y});
  Copied.Combine(Copied, Visible, RGN_AND);
  // The row copies below check no bounds themselves; this cut keeps their destination on the
  // surface.
  Copied.Combine(Copied, TRegion(RECT{0, 0, Surface->Width, Surface->Height}), RGN_AND);
  const auto* Source = static_cast<const Byte*>(Bits);
  for (const RECT& Band : Copied.Rects())
    for (Integer Y = Band.top; Y < Band.bottom; ++Y)
      std::memcpy(Surface->Bits.get() + std::ptrdiff_t(Y) * Surface->Stride + std::ptrdiff_t(Band.left) * 4,
                  Source + std::ptrdiff_t(Y - O.y) * Stride + std::ptrdiff_t(Band.left - O.x) * 4,
                  std::size_t(Band.right - Band.left) * 4);
  MarkDirtyLocked(S, TopLevel, Copied);
  return true;
}

}  // namespace WindowFrames
