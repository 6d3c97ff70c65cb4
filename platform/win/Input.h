// Input of the window system: the pointer, its buttons and wheel routed to the window under it
// or to the capture window, the keyboard with its key state routed to the focus window, the
// translation of keys into characters by our US layout, the focus and the activation of
// top-level windows, and the injection of input records.
//
// The back end delivers device events (WindowBackend.h) to the main thread's queue; the look
// of that queue turns them into messages, one event at a time, after the posted messages and
// before WM_QUIT, WM_PAINT and the timers. A mouse event is hit-tested when it is turned into a
// message: the topmost shown top-level window under the point (by z-order and window region), its
// deepest shown child there, then WM_NCHITTEST (HTTRANSPARENT passes it to the window below of the
// same thread); a disabled child gives its parent the message, a disabled top-level window takes
// none. Then WM_MOUSEACTIVATE for a press in a window that is not active, WM_SETCURSOR, and the
// message itself: a client message in client coordinates for HTCLIENT, the non-client form with
// the hit-test code and the screen point otherwise. Moves pile up into one. The capture window
// gets every mouse message as a client message.
#pragma once

#include "platform/win/WindowGeometry.h"
#include "platform/win/Windows.h"

// ---------------------------------------------------------------------------------------------
// Message numbers of input.
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_APPCOMMAND = 0x0319;

// WM_NCHITTEST's answers.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTREDUCE = HTMINBUTTON;
inline constexpr LRESULT HTZOOM = HTMAXBUTTON;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;

// WM_MOUSEACTIVATE's answers.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// The key state of mouse messages (wParam; the low word of the wheel's).
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// One notch of the wheel.
inline constexpr Integer WHEEL_DELTA = 120;

// WM_ACTIVATE's low word.
inline constexpr Word WA_INACTIVE = 0;
inline constexpr Word WA_ACTIVE = 1;
inline constexpr Word WA_CLICKACTIVE = 2;

constexpr WPARAM MAKEWPARAM(Integer Low, Integer High) {
  return WPARAM(DWORD(Word(Low)) | (DWORD(Word(High)) << 16));
}
constexpr Word LOWORD(NativeUInt V) {
  return Word(V & 0xFFFF);
}
constexpr Word HIWORD(NativeUInt V) {
  return Word((V >> 16) & 0xFFFF);
}
// A pointer message (client or non-client) or a key message: what the loops of ours that take
// the input themselves (the frame's move loop, the drag loop) keep from the windows.
constexpr Boolean IsMouseMessage(UINT Msg) {
  return (Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST) ||
         (Msg >= WM_NCMOUSEMOVE && Msg <= WM_NCMBUTTONDBLCLK);
}
constexpr Boolean IsKeyMessage(UINT Msg) {
  return Msg >= WM_KEYFIRST && Msg <= WM_KEYLAST;
}
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM W) {
  return short(HIWORD(W));
}

// ---------------------------------------------------------------------------------------------
// Virtual keys.
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_F24 = 0x87;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4;
inline constexpr UINT VK_RMENU = 0xA5;
inline constexpr UINT VK_OEM_1 = 0xBA;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;
inline constexpr UINT VK_OEM_2 = 0xBF;
inline constexpr UINT VK_OEM_3 = 0xC0;
inline constexpr UINT VK_OEM_4 = 0xDB;
inline constexpr UINT VK_OEM_5 = 0xDC;
inline constexpr UINT VK_OEM_6 = 0xDD;
inline constexpr UINT VK_OEM_7 = 0xDE;
// A character without a key: its key messages carry the character in the high word of wParam.
inline constexpr UINT VK_PACKET = 0xE7;

// ---------------------------------------------------------------------------------------------
// The pointer. Positions are screen points; GetMessagePos answers the point of the calling
// thread's last retrieved message (x in the low word), GetMessageTime its time. SetCursorPos
// moves the pointer as the device would: a move event follows.
Boolean GetCursorPos(POINT* Point);
Boolean SetCursorPos(Integer X, Integer Y);
DWORD GetMessagePos();
LONG GetMessageTime();

// Capture: the window gets every mouse message until it releases it, is hidden, disabled or
// destroyed, or the application loses activation. SetCapture answers the previous capture
// window and sends it WM_CAPTURECHANGED with the new one in lParam; ReleaseCapture sends the
// window WM_CAPTURECHANGED with 0. A window that is destroyed gets no WM_CAPTURECHANGED.
HWND SetCapture(HWND Wnd);
Boolean ReleaseCapture();
HWND GetCapture();

// ---------------------------------------------------------------------------------------------
// The keyboard. A key event goes to the focus window, or the active window when no window has
// the focus: WM_KEYDOWN and WM_KEYUP, or WM_SYSKEYDOWN and WM_SYSKEYUP while Alt is held
// without Ctrl and for Alt and F10 themselves. lParam holds the repeat count (bits 0-15), the
// scan code (16-23), the extended bit (24), Alt held (29), the key down before (30) and the key
// going up (31). The key state: bit 0x80 while down, bit 1 the toggle (Caps Lock, Num Lock,
// Scroll Lock, and every key's count of presses).
short GetKeyState(Integer VirtualKey);
short GetAsyncKeyState(Integer VirtualKey);
Boolean GetKeyboardState(Byte* KeyState);

// TranslateMessage (Messages.h) turns key-down messages into characters.

inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;
inline constexpr UINT MAPVK_VK_TO_CHAR = 2;
inline constexpr UINT MAPVK_VSC_TO_VK_EX = 3;
// Our US layout's scan codes and characters (MAPVK_VK_TO_CHAR: the unshifted character, upper
// case for letters); 0 for what it has not.
UINT MapVirtualKeyW(UINT Code, UINT MapType);
// The English name of the key of a key message's lParam (scan code and extended bit), with at
// most Size - 1 units and a zero; the units copied, 0 for a key without a name.
Integer GetKeyNameTextW(LONG lParam, char16_t* Name, Integer Size);

// ---------------------------------------------------------------------------------------------
// Injected input: mouse and keyboard records take the device path, as the back end's events.
inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;
inline constexpr DWORD INPUT_HARDWARE = 2;

inline constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr DWORD MOUSEEVENTF_HWHEEL = 0x1000;
inline constexpr DWORD MOUSEEVENTF_VIRTUALDESK = 0x4000;
inline constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

inline constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
inline constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

struct MOUSEINPUT {
  LONG dx = 0;
  LONG dy = 0;
  DWORD mouseData = 0;
  DWORD dwFlags = 0;
  DWORD time = 0;
  NativeUInt dwExtraInfo = 0;
};
struct KEYBDINPUT {
  Word wVk = 0;
  Word wScan = 0;
  DWORD dwFlags = 0;
  DWORD time = 0;
  NativeUInt dwExtraInfo = 0;
};
struct HARDWAREINPUT {
  DWORD uMsg = 0;
  Word wParamL = 0;
  Word wParamH = 0;
};
struct INPUT {
  DWORD type = INPUT_MOUSE;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
  INPUT() : mi() {}
};

// The records injected, in order; a record of another kind stops the run. Absolute moves are in
// 0 .. 65535 across the screen, relative ones in pixels; a mouse record without flags does
// nothing. Size must be sizeof(INPUT), else 0 with ERROR_INVALID_PARAMETER.
UINT SendInput(UINT Count, const INPUT* Inputs, Integer Size);
// Input belongs to the main thread: attaching is accepted and changes nothing.
Boolean AttachThreadInput(DWORD AttachFrom, DWORD AttachTo, Boolean Attach);

// ---------------------------------------------------------------------------------------------
// Focus and activation. SetFocus sends WM_KILLFOCUS to the window that had the focus (wParam
// the new one) and WM_SETFOCUS to the new one (wParam the old one), activating the new one's
// top-level window first; nullptr takes the focus away. A window that is hidden, disabled or
// destroyed loses the focus. A top-level window that is activated gets the focus back to the
// child that had it when it was deactivated (WM_ACTIVATE's default). Activation sends
// WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE) to the window that loses it, WM_ACTIVATEAPP to the
// thread's top-level windows when activation enters or leaves the process, then WM_NCACTIVATE
// and WM_ACTIVATE (WA_ACTIVE or WA_CLICKACTIVE, the minimised flag in the high word, the other
// window in lParam) to the new one, and brings it to the top. WS_EX_NOACTIVATE windows never
// take activation. The foreground window is the active one while the process has the focus.
HWND SetFocus(HWND Wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND Wnd);
HWND GetActiveWindow();
Boolean SetForegroundWindow(HWND Wnd);
HWND GetForegroundWindow();
