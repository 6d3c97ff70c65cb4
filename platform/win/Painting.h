// The paint cycle: an update region per window, invalidation and validation, WM_PAINT made by a
// look at the queue, the paint session of BeginPaint and EndPaint, window DCs over the top-level
// window's surface, printing a window into a DC, and buffered painting.
//
// A look at the queue (PeekMessageW, GetMessageW) first presents what the thread's top-level
// windows drew since the last look, each its dirty region once; then it takes posted messages and
// WM_QUIT, then WM_PAINT for the first window of the filter with an update region (parents before
// their children, children bottom to top), then timers. A WM_PAINT is made from that state, never
// queued, so paints never pile up; a window that neither validates nor calls BeginPaint is
// offered the paint again at the look after next, and the timers come in between.
//
// A window DC draws into its top-level window's surface through the window's own origin and
// clip: its client area (or the whole window for GetWindowDC), within its ancestors, without the
// siblings above it where WS_CLIPSIBLINGS asks and without its children where WS_CLIPCHILDREN
// asks. Giving the DC back marks what it may have touched as drawn: the next look presents it.
// Hidden and minimised windows, and windows whose redraw is switched off, draw nothing.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  Boolean fErase = false;
  RECT rcPaint;
  Boolean fRestore = false;
  Boolean fIncUpdate = false;
  Byte rgbReserved[32] = {};
};

// Sends WM_NCPAINT while the frame is owed, then WM_ERASEBKGND while an erase is pending (fErase
// is set when the window did not erase), gives a DC clipped to the update region within the
// visible region, with rcPaint the update region's box, and validates the window. The DC goes
// back with EndPaint. nullptr for a window of another thread.
HDC BeginPaint(HWND Wnd, PAINTSTRUCT* Paint);
Boolean EndPaint(HWND Wnd, const PAINTSTRUCT* Paint);

// Rect and Rgn in client coordinates; nullptr is the whole client area. Any thread may
// invalidate. A hidden window or one whose redraw is off takes nothing.
Boolean InvalidateRect(HWND Wnd, const RECT* Rect, Boolean Erase);
Boolean InvalidateRgn(HWND Wnd, HRGN Rgn, Boolean Erase);
Boolean ValidateRect(HWND Wnd, const RECT* Rect);
Boolean ValidateRgn(HWND Wnd, HRGN Rgn);
// The update region's box (nullptr Rect only asks); whether it is not empty. With Erase and an
// erase pending, WM_ERASEBKGND is sent first.
Boolean GetUpdateRect(HWND Wnd, RECT* Rect, Boolean Erase);
Integer GetUpdateRgn(HWND Wnd, HRGN Rgn, Boolean Erase);
// Sends WM_PAINT at once when the window's update region is not empty (or a paint was asked for
// with RDW_INTERNALPAINT).
Boolean UpdateWindow(HWND Wnd);

// GetDCEx's flags.
inline constexpr DWORD DCX_WINDOW = 0x1;
inline constexpr DWORD DCX_PARENTCLIP = 0x20;
inline constexpr DWORD DCX_CLIPCHILDREN = 0x8;
inline constexpr DWORD DCX_CLIPSIBLINGS = 0x10;
inline constexpr DWORD DCX_EXCLUDERGN = 0x40;
inline constexpr DWORD DCX_INTERSECTRGN = 0x80;

// The window's DC, whole window with DCX_WINDOW (also GetWindowDC); its drawing lands on the
// top-level window's surface. nullptr for the desktop window is the screen's DC (Gdi.h).
HDC GetWindowDC(HWND Wnd);
// The window a window DC draws in (the desktop window for a screen DC); nullptr for other DCs.
HWND WindowFromDC(HDC DC);

// WM_PRINT and WM_PRINTCLIENT's flags.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x01;
inline constexpr LPARAM PRF_NONCLIENT = 0x02;
inline constexpr LPARAM PRF_CLIENT = 0x04;
inline constexpr LPARAM PRF_ERASEBKGND = 0x08;
inline constexpr LPARAM PRF_CHILDREN = 0x10;
inline constexpr LPARAM PRF_OWNED = 0x20;

// ---------------------------------------------------------------------------------------------
// Buffered painting: a memory DC over a 32-bit DIB of a rectangle of a target DC, painted and
// then copied back.

struct HPAINTBUFFER__;
using HPAINTBUFFER = HPAINTBUFFER__*;
enum BP_BUFFERFORMAT : Integer {
  BPBF_COMPATIBLEBITMAP = 0,
  BPBF_DIB = 1,
  BPBF_TOPDOWNDIB = 2,
  BPBF_TOPDOWNMONODIB = 3
};
struct BP_PAINTPARAMS {
  DWORD cbSize = sizeof(BP_PAINTPARAMS);
  DWORD dwFlags = 0;
  const RECT* prcExclude = nullptr;
  const BLENDFUNCTION* pBlendFunction = nullptr;
};

// Counted: each Init asks for one UnInit. Begin works without Init as well.
HRESULT BufferedPaintInit();
HRESULT BufferedPaintUnInit();
// A memory DC (in *Target's place) over a 32-bit top-down DIB of Rect (logical coordinates of
// Target), transparent black, its window origin at Rect's top-left, so that drawing at Rect's
// coordinates lands in the buffer. nullptr for a bad DC, an empty rectangle or a format we do not
// take (the monochrome one).
HPAINTBUFFER BeginBufferedPaint(HDC Target, const RECT* Rect, BP_BUFFERFORMAT Format,
                                const BP_PAINTPARAMS* Params, HDC* BufferDC);
// Sets the alpha of the buffer's pixels in Rect (logical; nullptr: the whole buffer).
HRESULT BufferedPaintSetAlpha(HPAINTBUFFER Buffer, const RECT* Rect, Byte Alpha);
// With UpdateTarget the buffer is copied (all 32 bits) to the target at the rectangle; the buffer
// and its DC go either way.
HRESULT EndBufferedPaint(HPAINTBUFFER Buffer, Boolean UpdateTarget);
