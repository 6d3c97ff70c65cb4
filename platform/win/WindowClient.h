// A window's client rectangle, and the copy of a swap chain's frame into the window. GetClientRect
// answers the client area that WM_NCCALCSIZE left of the window rectangle (WindowGeometry.h).
// A swap chain (the Direct2D stand-in) has no DC: presenting copies its frame straight into the
// top-level window's surface at the window's client origin, within what drawing in the window may
// touch, and marks that part drawn, as giving back a window DC does (Painting.h); the next look
// at the queue presents it to the peer. Frames are 32-bit premultiplied B, G, R, A (a 32-bit
// DIB's), rows top first, in the window's client coordinates.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

// Left and top 0, right and bottom the client area's size. False (ERROR_INVALID_WINDOW_HANDLE) for a
// window that does not exist, ERROR_INVALID_PARAMETER for a null Rect.
Boolean GetClientRect(HWND Wnd, RECT* Rect);

namespace WindowFrames {
// Copies the part of R inside the frame Bits (Width by Height pixels, Stride bytes a row) onto the
// window's top-level surface at the window's client origin, cut to the window's visible region
// (its client area within its ancestors and window regions, without the siblings and children
// its clip styles keep off). A hidden or minimised window, or one whose redraw is off, takes
// nothing. False (ERROR_INVALID_WINDOW_HANDLE) for a window that does not exist,
// ERROR_NOT_ENOUGH_MEMORY when its top-level surface cannot be made.
Boolean Present(HWND Wnd, const RECT& R, const void* Bits, Integer Width, Integer Height, Integer Stride);
}  // namespace WindowFrames
