// A window's client rectangle and its front image. GetClientRect answers the client area that
// WM_NCCALCSIZE left of the window rectangle (WindowGeometry.h). The front image, a stopgap until
// the Direct2D stand-in presents into the top-level surface, is what presenting a frame shows: a swap chain
// copies the rectangle it presents into it, and tests read it. Its pixels are 32-bit premultiplied B, G, R, A
// (a 32-bit DIB's), rows top first. It has the size of the image last written (a swap chain's buffers, which
// a resize may have made other than the client size); a write of another size starts it again, transparent
// black, at the new size.
#pragma once

#include <vector>

#include "platform/rtl/System.h"
#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

// Left and top 0, right and bottom the client area's size. False (ERROR_INVALID_WINDOW_HANDLE) for a
// window that does not exist, ERROR_INVALID_PARAMETER for a null Rect.
Boolean GetClientRect(HWND Wnd, RECT* Rect);

namespace WindowFrontImage {
// Copies the part of R inside the image from Bits (Width by Height pixels, Stride bytes a row)
// into the window's front image. False for a window that does not exist.
Boolean Write(HWND Wnd, const RECT& R, const void* Bits, Integer Width, Integer Height, Integer Stride);
// The front image as it stands: Width and Height 0 and no pixels before the first write.
struct TSnapshot {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Cardinal> Pixels;
  Cardinal Pixel(Integer X, Integer Y) const {
    return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
  }
};
// False for a window that does not exist.
Boolean Read(HWND Wnd, TSnapshot& Snapshot);
}  // namespace WindowFrontImage
