// The client-size and front-image stopgap over the window table.
#include "platform/win/WindowClient.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/System.Events.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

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

namespace WindowFrontImage {

Boolean Write(HWND Wnd, const RECT& R, const void* Bits, Integer Width, Integer Height, Integer Stride) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Width = std::max<Integer>(Width, 0);
  Height = std::max<Integer>(Height, 0);
  if (W->FrontWidth != Width || W->FrontHeight != Height) {
    W->FrontWidth = Width;
    W->FrontHeight = Height;
    W->FrontPixels.assign(std::size_t(W->FrontWidth) * std::size_t(W->FrontHeight), 0);
  }
  const Integer Left = std::max<Integer>(R.left, 0);
  const Integer Top = std::max<Integer>(R.top, 0);
  const Integer Right = std::min<Integer>(R.right, W->FrontWidth);
  const Integer Bottom = std::min<Integer>(R.bottom, W->FrontHeight);
  if (!Bits || Left >= Right || Top >= Bottom) return true;
  const auto* Source = static_cast<const Byte*>(Bits);
  for (Integer Y = Top; Y < Bottom; ++Y)
    std::memcpy(&W->FrontPixels[std::size_t(Y) * std::size_t(W->FrontWidth) + std::size_t(Left)],
                Source + std::ptrdiff_t(Y) * Stride + std::ptrdiff_t(Left) * 4,
                std::size_t(Right - Left) * 4);
  return true;
}

Boolean Read(HWND Wnd, TSnapshot& Snapshot) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Snapshot.Width = W->FrontWidth;
  Snapshot.Height = W->FrontHeight;
  Snapshot.Pixels = W->FrontPixels;
  return true;
}

}  // namespace WindowFrontImage
