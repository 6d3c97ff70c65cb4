// The window system's shared vocabulary: handle and parameter types, the message record, the
// window-class record, the platform's message numbers and the flags of the window and message
// routines (declared in Messages.h).
#pragma once

#include <cerrno>

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// Types. Handles are opaque: a window handle is a key into the window table, never a pointer
// the caller may follow.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMENU = void*;
struct HICON__;
using HICON = HICON__*;  // an object of the raster stand-in (Gdi.h)
using HCURSOR = void*;
using HBRUSH = void*;

using UINT = Cardinal;
using DWORD = Cardinal;
using LONG = Integer;
using ATOM = Word;
using WPARAM = NativeUInt;
using LPARAM = NativeInt;
using LRESULT = NativeInt;
using UINT_PTR = NativeUInt;
using LONG_PTR = NativeInt;

using WNDPROC = LRESULT (*)(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND Wnd, UINT Msg, UINT_PTR IDEvent, DWORD Time);

// The program's own module instance.
extern const HINSTANCE HInstance;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  Integer cbClsExtra = 0;
  Integer cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char16_t* lpszMenuName = nullptr;
  const char16_t* lpszClassName = nullptr;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTW {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  Integer cy = 0;
  Integer cx = 0;
  Integer y = 0;
  Integer x = 0;
  LONG style = 0;
  const char16_t* lpszName = nullptr;
  const char16_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// ---------------------------------------------------------------------------------------------
// Special window handles.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(NativeInt(-3));

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;

// Indices of GetWindowLongPtrW and SetWindowLongPtrW.
inline constexpr Integer GWLP_WNDPROC = -4;
inline constexpr Integer GWL_WNDPROC = GWLP_WNDPROC;
inline constexpr Integer GWLP_HINSTANCE = -6;
inline constexpr Integer GWLP_ID = -12;
inline constexpr Integer GWL_STYLE = -16;
inline constexpr Integer GWL_EXSTYLE = -20;
inline constexpr Integer GWLP_USERDATA = -21;

// PeekMessageW.
inline constexpr UINT PM_NOREMOVE = 0x0000u;
inline constexpr UINT PM_REMOVE = 0x0001u;
inline constexpr UINT PM_NOYIELD = 0x0002u;

// Queue status bits: what MsgWaitForMultipleObjects waits for.
inline constexpr DWORD QS_KEY = 0x0001u;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002u;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004u;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008u;
inline constexpr DWORD QS_TIMER = 0x0010u;
inline constexpr DWORD QS_PAINT = 0x0020u;
inline constexpr DWORD QS_SENDMESSAGE = 0x0040u;
inline constexpr DWORD QS_HOTKEY = 0x0080u;
inline constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100u;
inline constexpr DWORD QS_RAWINPUT = 0x0400u;
inline constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
inline constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
inline constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// MsgWaitForMultipleObjectsEx.
inline constexpr DWORD MWMO_WAITALL = 0x0001u;
inline constexpr DWORD MWMO_ALERTABLE = 0x0002u;
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004u;

// Window timer periods.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000Au;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFFu;

// The errors that the window routines leave in GetLastError. Like every platform error they
// are the C library's errno values, so SysErrorMessage gives their text.
inline constexpr Cardinal ERROR_INVALID_WINDOW_HANDLE = EBADF;
// A stale or wrong handle of another kind of object (a key, a GDI object).
inline constexpr Cardinal ERROR_INVALID_HANDLE = EBADF;
inline constexpr Cardinal ERROR_INVALID_PARAMETER = EINVAL;
inline constexpr Cardinal ERROR_INVALID_INDEX = ERANGE;
inline constexpr Cardinal ERROR_ACCESS_DENIED = EPERM;
inline constexpr Cardinal ERROR_CLASS_ALREADY_EXISTS = EEXIST;
inline constexpr Cardinal ERROR_CANNOT_FIND_WND_CLASS = ENOENT;
inline constexpr Cardinal ERROR_CLASS_HAS_WINDOWS = EBUSY;
inline constexpr Cardinal ERROR_INVALID_THREAD_ID = ESRCH;
inline constexpr Cardinal ERROR_TIMEOUT = ETIMEDOUT;
inline constexpr Cardinal ERROR_NOT_ENOUGH_MEMORY = ENOMEM;
// A queue holds at most 10000 posted messages and 10000 timers.
inline constexpr Cardinal ERROR_NOT_ENOUGH_QUOTA = EAGAIN;

// ---------------------------------------------------------------------------------------------
// Message numbers: the platform's own.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_WININICHANGE = WM_SETTINGCHANGE;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
// Sent by the menus to their form around a menu loop; the default does nothing.
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND's commands (the low four bits are the system's own: SC_SIZE carries the WMSZ_
// side there, SC_MOVE the hit code of a caption press).
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// The window menu opened by a press on its place (SC_MOUSEMENU) or by the keyboard (SC_KEYMENU:
// lParam ' ' for Alt+Space, 0 for Alt alone or F10, which menu bars take).
inline constexpr WPARAM SC_MOUSEMENU = 0xF090;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
// Sent while the user sizes (wParam the WMSZ_ side) or moves a window: lParam is the RECT (screen
// coordinates) the window is about to get, which the handler may change.
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr WPARAM WMSZ_LEFT = 1;
inline constexpr WPARAM WMSZ_RIGHT = 2;
inline constexpr WPARAM WMSZ_TOP = 3;
inline constexpr WPARAM WMSZ_TOPLEFT = 4;
inline constexpr WPARAM WMSZ_TOPRIGHT = 5;
inline constexpr WPARAM WMSZ_BOTTOM = 6;
inline constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
inline constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;
// Sent before and after the system moves or sizes a window for the user.
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_APP = 0x8000;
