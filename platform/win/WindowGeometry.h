// Where windows are and how they stand: the window and client rectangles, positions and sizes
// with their messages, deferred batches of positions, placement (maximised, minimised), showing
// and hiding, the enabled state, window text, the window tree and z-order with its look-ups, the
// window at a point, layered attributes and the window region. A child's rectangle is in its
// parent's client coordinates, a top-level window's on the screen.
//
// Every routine but the look-ups refuses another thread's window (ERROR_ACCESS_DENIED) and a
// handle that names no window (ERROR_INVALID_WINDOW_HANDLE). Coordinates are held within
// -32767 .. 32767 and negative sizes taken as 0. A top-level window whose surface would pass
// 16384 pixels a side or 2^26 pixels is refused with ERROR_NOT_ENOUGH_MEMORY, nothing changed.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

// ---------------------------------------------------------------------------------------------
// Styles and class styles that act here (the others are in Windows.h). A window that changes
// size is drawn again whole, whatever CS_HREDRAW and CS_VREDRAW say: a top-level window's surface
// is made again at the new size. CS_DBLCLKS waits for input; CS_DROPSHADOW is recorded and no
// shadow is drawn.
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
// A window with a caption (a border and a dialog frame) is one the desktop's window manager
// manages; a WS_POPUP window without one is a popup that it leaves alone.
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
// A sizing frame: the user may size the window, within the track sizes of WM_GETMINMAXINFO.
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
// The caption's buttons: the system menu's place with the close button, minimise and maximise.
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

inline constexpr UINT CS_VREDRAW = 0x0001u;
inline constexpr UINT CS_HREDRAW = 0x0002u;
inline constexpr UINT CS_DBLCLKS = 0x0008u;
inline constexpr UINT CS_DROPSHADOW = 0x00020000u;

// CreateWindowExW's default position and size.
inline constexpr Integer CW_USEDEFAULT = Integer(0x80000000u);
// Where the first window placed by default goes, and the step to the next; its default size is
// three quarters of the screen's.
inline constexpr Integer CascadeStep = 26;
inline constexpr Integer CascadeCount = 8;

// Limits.
inline constexpr Integer MaxCoordinate = 32767;
inline constexpr Integer MaxSurfaceSide = 16384;
inline constexpr Int64 MaxSurfacePixels = Int64(1) << 26;

// ---------------------------------------------------------------------------------------------
// Positions

inline HWND const HWND_TOP = reinterpret_cast<HWND>(NativeInt(0));
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(NativeInt(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(NativeInt(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(NativeInt(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001u;
inline constexpr UINT SWP_NOMOVE = 0x0002u;
inline constexpr UINT SWP_NOZORDER = 0x0004u;
inline constexpr UINT SWP_NOREDRAW = 0x0008u;
inline constexpr UINT SWP_NOACTIVATE = 0x0010u;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020u;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040u;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080u;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100u;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200u;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400u;
// Set by the window core in WM_WINDOWPOSCHANGED when the client area kept its size or place;
// the default procedure then leaves out WM_SIZE or WM_MOVE.
inline constexpr UINT SWP_NOCLIENTSIZE = 0x0800u;
inline constexpr UINT SWP_NOCLIENTMOVE = 0x1000u;

// What WM_WINDOWPOSCHANGING (which may change it) and WM_WINDOWPOSCHANGED carry.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  Integer x = 0;
  Integer y = 0;
  Integer cx = 0;
  Integer cy = 0;
  UINT flags = 0;
};

// WM_NCCALCSIZE with wParam 1: the new window rectangle (parent coordinates) in rgrc[0], which
// the window turns into its client rectangle; the old window and client rectangles after it.
// With wParam 0 (at creation) lParam is a RECT alone.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// lParam of WM_MOVE and WM_SIZE: two 16-bit values.
constexpr LPARAM MAKELPARAM(Integer Low, Integer High) {
  return LPARAM(DWORD(Word(Low)) | (DWORD(Word(High)) << 16));
}
constexpr short GET_X_LPARAM(LPARAM L) {
  return short(Word(DWORD(L)));
}
constexpr short GET_Y_LPARAM(LPARAM L) {
  return short(Word(DWORD(L) >> 16));
}

Boolean GetWindowRect(HWND Wnd, RECT* Rect);
// SetWindowPos without SWP_NOREDRAW or with it.
Boolean MoveWindow(HWND Wnd, Integer X, Integer Y, Integer Width, Integer Height, Boolean Repaint);
// Sends WM_WINDOWPOSCHANGING (unless SWP_NOSENDCHANGING; the handler may change the WINDOWPOS),
// WM_NCCALCSIZE when the size changes or with SWP_FRAMECHANGED, applies the change, then sends
// WM_WINDOWPOSCHANGED, whose default sends WM_MOVE and WM_SIZE. InsertAfter is a sibling, or
// HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST (top-level windows: the topmost band
// lies above the others). A window that went meanwhile ends the call (False).
Boolean SetWindowPos(HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer Width, Integer Height,
                     UINT Flags);

// A batch of positions of the children of one parent (or of top-level windows), applied in
// order by EndDeferWindowPos. A batch handle that is ended or unknown, a window of another parent
// than the batch's first and a window that names none fail with ERROR_INVALID_PARAMETER (the
// window's own error for a bad handle); the batch is then dropped and nothing of it moves. A
// window that goes while the batch is applied is passed over.
struct HDWP__;
using HDWP = HDWP__*;
HDWP BeginDeferWindowPos(Integer NumWindows);
HDWP DeferWindowPos(HDWP WinPosInfo, HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer Width,
                    Integer Height, UINT Flags);
Boolean EndDeferWindowPos(HDWP WinPosInfo);

// The window rectangle a client rectangle needs: WS_BORDER takes 1 pixel a side, WS_EX_CLIENTEDGE
// 2, and a window that is not WS_CHILD the frame of ours that DefWindowProcW draws for WS_CAPTION,
// WS_THICKFRAME and WS_DLGFRAME (WindowFrame.h), at the system's DPI or at Dpi. No window has a
// menu bar of the system, so Menu is not used.
Boolean AdjustWindowRectEx(RECT* Rect, DWORD Style, Boolean Menu, DWORD ExStyle);
Boolean AdjustWindowRectExForDpi(RECT* Rect, DWORD Style, Boolean Menu, DWORD ExStyle, UINT Dpi);
Boolean ClientToScreen(HWND Wnd, POINT* Point);
Boolean ScreenToClient(HWND Wnd, POINT* Point);
// From one window's client coordinates to another's (nullptr: the screen); answers the offset,
// horizontal in the low word and vertical in the high one.
Integer MapWindowPoints(HWND From, HWND To, POINT* Points, UINT Count);

// ---------------------------------------------------------------------------------------------
// Placement and showing

inline constexpr Integer SW_HIDE = 0;
inline constexpr Integer SW_SHOWNORMAL = 1;
inline constexpr Integer SW_NORMAL = 1;
inline constexpr Integer SW_SHOWMINIMIZED = 2;
inline constexpr Integer SW_SHOWMAXIMIZED = 3;
inline constexpr Integer SW_MAXIMIZE = 3;
inline constexpr Integer SW_SHOWNOACTIVATE = 4;
inline constexpr Integer SW_SHOW = 5;
inline constexpr Integer SW_MINIMIZE = 6;
inline constexpr Integer SW_SHOWMINNOACTIVE = 7;
inline constexpr Integer SW_SHOWNA = 8;
inline constexpr Integer SW_RESTORE = 9;

// Where a minimised window is put, out of sight, and its size there.
inline constexpr Integer MinimizedPosition = -32000;
inline constexpr Integer MinimizedWidth = 160;
inline constexpr Integer MinimizedHeight = 28;

// Sends WM_SHOWWINDOW when the visibility changes, then moves, sizes and shows or hides the
// window through SetWindowPos. SW_MAXIMIZE fills the parent's client area (the work area of its
// monitor for a top-level window, limited by WM_GETMINMAXINFO); SW_MINIMIZE moves the window out of sight;
// SW_RESTORE and SW_SHOWNORMAL put back the normal rectangle. Answers whether the window was
// visible before.
Boolean ShowWindow(HWND Wnd, Integer CmdShow);
// The window and its parent chain shown.
Boolean IsWindowVisible(HWND Wnd);
Boolean IsZoomed(HWND Wnd);
Boolean IsIconic(HWND Wnd);

inline constexpr UINT WPF_SETMINPOSITION = 0x0001u;
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002u;

struct WINDOWPLACEMENT {
  UINT length = 0;
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// length must be 44 (else ERROR_INVALID_PARAMETER). Get answers SW_SHOWNORMAL,
// SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED or SW_HIDE, the normal rectangle and, for a minimised
// window that will come back maximised, WPF_RESTORETOMAXIMIZED. Set keeps the normal rectangle
// and shows the window as showCmd says.
Boolean GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT* Placement);
Boolean SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT* Placement);

// Sends WM_ENABLE when the state changes; answers whether the window was disabled before.
Boolean EnableWindow(HWND Wnd, Boolean Enable);
Boolean IsWindowEnabled(HWND Wnd);

// Through WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH, whose defaults keep the text. Get copies
// at most MaxCount - 1 units and a zero and answers the units copied.
Boolean SetWindowTextW(HWND Wnd, const char16_t* Text);
Integer GetWindowTextW(HWND Wnd, char16_t* Text, Integer MaxCount);
Integer GetWindowTextLengthW(HWND Wnd);

// ---------------------------------------------------------------------------------------------
// The tree

// Makes the window a child of NewParent (nullptr: a top-level window), on top of its new
// siblings, keeping its rectangle's numbers; answers the old parent. A parent that is the window
// or one of its descendants is refused (ERROR_INVALID_PARAMETER).
HWND SetParent(HWND Wnd, HWND NewParent);

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
// GA_PARENT: the parent (the desktop window for a top-level one); GA_ROOT: the top-level window;
// GA_ROOTOWNER: that window's last owner.
HWND GetAncestor(HWND Wnd, UINT Flags);

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// Siblings in z-order (next is lower), the owner, the topmost child.
HWND GetWindow(HWND Wnd, UINT Cmd);
// The topmost child; of nullptr, the topmost top-level window.
HWND GetTopWindow(HWND Wnd);
Boolean IsChild(HWND Parent, HWND Wnd);

using WNDENUMPROC = Boolean (*)(HWND Wnd, LPARAM Param);
// Every descendant, each window before its children, topmost first; False from Proc stops.
Boolean EnumChildWindows(HWND Parent, WNDENUMPROC Proc, LPARAM Param);
// The top-level windows in z-order (message-only windows left out).
Boolean EnumWindows(WNDENUMPROC Proc, LPARAM Param);
Boolean EnumThreadWindows(DWORD ThreadId, WNDENUMPROC Proc, LPARAM Param);
// The topmost top-level window of the class (nullptr: any) and text (nullptr: any), names
// compared ignoring ASCII case, text exactly. There is no taskbar: "Shell_TrayWnd" finds nothing
// unless we made such a window.
HWND FindWindowW(const char16_t* ClassName, const char16_t* WindowName);
// Units copied without the zero, at most MaxCount - 1.
Integer GetClassNameW(HWND Wnd, char16_t* ClassName, Integer MaxCount);

// The topmost shown, enabled window under a screen point, down to the deepest child; windows
// whose window region leaves the point out are passed over.
HWND WindowFromPoint(POINT Point);
inline constexpr UINT CWP_ALL = 0;
inline constexpr UINT CWP_SKIPINVISIBLE = 1;
inline constexpr UINT CWP_SKIPDISABLED = 2;
inline constexpr UINT CWP_SKIPTRANSPARENT = 4;
// The child of Parent (one level) under a point of Parent's client coordinates, Parent itself
// when no child is there but the point is inside, nullptr outside.
HWND ChildWindowFromPointEx(HWND Parent, POINT Point, UINT Flags);

// ---------------------------------------------------------------------------------------------
// The taskbar: there is none.

inline constexpr DWORD ABM_GETSTATE = 4;
inline constexpr DWORD ABM_GETTASKBARPOS = 5;
struct APPBARDATA {
  DWORD cbSize = 0;
  HWND hWnd = nullptr;
  UINT uCallbackMessage = 0;
  UINT uEdge = 0;
  RECT rc;
  LPARAM lParam = 0;
};
// 0 for every message.
NativeUInt SHAppBarMessage(DWORD Message, APPBARDATA* Data);

// ---------------------------------------------------------------------------------------------
// Layered windows and the window region (the recording side of UpdateLayeredWindow and
// SetWindowRgn is in Gdi.h)

inline constexpr DWORD LWA_COLORKEY = 0x1u;
inline constexpr DWORD LWA_ALPHA = 0x2u;
inline constexpr DWORD ULW_OPAQUE = 0x4u;
// LWA_ALPHA only, for a WS_EX_LAYERED window: the whole window is shown at Alpha.
Boolean SetLayeredWindowAttributes(HWND Wnd, COLORREF Key, Byte Alpha, DWORD Flags);
Boolean GetLayeredWindowAttributes(HWND Wnd, COLORREF* Key, Byte* Alpha, DWORD* Flags);
// Copies the window region (window coordinates) into Rgn and answers its complexity; ERROR when
// the window has none.
Integer GetWindowRgn(HWND Wnd, HRGN Rgn);

// ---------------------------------------------------------------------------------------------
// The kind of a popup (a WS_POPUP window without caption): menus, drop-down lists, tooltips and
// drag images tell the desktop what they are, so that its effects (fading a menu, no shadow on a
// drag image) suit them. A window has no kind until one is set; a new kind reaches a shown
// window at once.

enum class TWindowTypeHint : uint8_t { None, PopupMenu, DropdownMenu, Tooltip, Combo, Dnd };
Boolean SetWindowTypeHint(HWND Wnd, TWindowTypeHint Hint);
// TWindowTypeHint::None for a window without a kind or a handle that names no window.
TWindowTypeHint GetWindowTypeHint(HWND Wnd);

// Aliases without the character-set suffix.
inline Boolean SetWindowText(HWND Wnd, const char16_t* Text) {
  return SetWindowTextW(Wnd, Text);
}
