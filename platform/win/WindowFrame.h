// Inside the window system: the frame of ours that DefWindowProcW gives a top-level window with
// a caption (WS_CAPTION), a sizing frame (WS_THICKFRAME) or a dialog frame (WS_DLGFRAME), on every
// back end (the X11 one switches the manager's decorations off, so this is the only frame there
// is). Its sizes follow the window's DPI through GetSystemMetricsForDpi: the sizing frame
// SM_CXSIZEFRAME a side, the dialog frame SM_CXFIXEDFRAME, the caption SM_CYCAPTION (a tool
// window's SM_CYSMCAPTION) with buttons SM_CXSIZE wide (SM_CXSMSIZE); a maximised window keeps its
// caption and loses its sides. WS_EX_CLIENTEDGE adds its two lines inside.
//
// The caption shows the system menu's place (a window with WS_SYSMENU, not a tool window), the
// window text ending in an ellipsis when it is too long, and the buttons the style has: close
// with WS_SYSMENU, maximise with WS_MAXIMIZEBOX and minimise with WS_MINIMIZEBOX (a tool window
// only closes). It is drawn flat, light or dark (DWMWA_USE_IMMERSIVE_DARK_MODE), active or not
// (WM_NCACTIVATE), a held button pressed while the pointer is over it.
//
// When the back end does not hand SC_MOVE and SC_SIZE to a window manager, our modal loop moves
// or sizes the window: by the pointer until the left button goes up, or by the arrow keys (the
// system menu's Move and Size) until Enter; Escape, or capture taken away, puts the window back.
// The window hears WM_ENTERSIZEMOVE, WM_MOVING or WM_SIZING with the rectangle it is about to get
// (which it may change), SetWindowPos's messages, and WM_EXITSIZEMOVE. WM_QUIT taken by a loop of
// ours (the move loop, a button's tracking, the system menu) ends it where it is and is posted
// again, so the loop outside ends too; a lost display posts it through its handler.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

namespace win_detail {

// Where the parts of a window's frame lie, in window coordinates (empty rectangles for the parts
// it does not have).
struct TFrameLayout {
  Boolean Ours = false;     // a frame of ours; False: at most the plain border and client edge
  Boolean Sizing = false;   // sizing borders (a thick frame, not maximised)
  Boolean Tool = false;     // a tool window's small caption
  Integer Border = 0;       // each side's frame, above the caption too
  Integer Caption = 0;      // the caption's height
  Integer Edge = 0;         // WS_EX_CLIENTEDGE's lines inside
  Integer Corner = 0;       // how far a sizing corner reaches along each side
  RECT Window{0, 0, 0, 0};  // the whole window
  RECT CaptionBand{0, 0, 0, 0};
  RECT SysMenu{0, 0, 0, 0};
  RECT MinButton{0, 0, 0, 0};
  RECT MaxButton{0, 0, 0, 0};
  RECT CloseButton{0, 0, 0, 0};
  RECT Client{0, 0, 0, 0};  // what WM_NCCALCSIZE leaves
};

// The frame of a window of that style, size and DPI (TopLevel: not WS_CHILD).
TFrameLayout FrameLayoutFor(DWORD Style, DWORD ExStyle, Boolean TopLevel, Boolean Zoomed, UINT Dpi,
                            Integer Width, Integer Height);
// The frame of a window as it stands; Ours is False for a handle that names none.
TFrameLayout FrameLayoutOf(HWND Wnd);

// The defaults DefWindowProcW gives the frame's messages: WM_NCCALCSIZE, WM_NCHITTEST, WM_NCPAINT,
// WM_NCACTIVATE, the caption's presses, releases and double clicks, WM_SYSCOMMAND's SC_MOVE,
// SC_SIZE, SC_MOUSEMENU and SC_KEYMENU. False: not a message of the frame's.
Boolean DefaultFrameMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result);
// Draws the frame into a DC whose origin is the window's top-left (WM_NCPAINT, WM_PRINT); False
// when the window has no frame of ours.
Boolean DrawWindowFrame(HWND Wnd, HDC DC);
// Draws the frame again now, as its state changed.
void RedrawWindowFrame(HWND Wnd);

}  // namespace win_detail
