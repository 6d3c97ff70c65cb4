// The message box: a modal window of the platform layer with an icon, a text and a row of one to
// three buttons, run in a message loop of its own until the user answers. It is made of plain
// windows (a captioned top-level window and small push buttons), so that everything above the
// window system, the exception display first, can tell the user something without the control
// library.
//
// What it looks like: the icon (StockIcons.h) at the left, the text wrapped at a width that
// reads well (at most MessageBoxTextWidth pixels at 96 DPI, and never wider than the work area),
// on the window colour; below it a strip in the button face colour with the buttons of equal
// width right-aligned. Everything is laid out at the owner's DPI (the system's without an owner),
// and again at the new DPI when the box is moved onto a monitor of another. The box stands
// centred on its owner, or on the primary monitor's work area, kept inside the work area of the
// monitor it lands on. A text too long for the work area is cut at its last whole line. An
// exception of a handler run inside the loop passes out, the box gone and the windows as before.
//
// What it answers to: a click on a button; Tab, Shift+Tab and the arrow keys move the focus
// between the buttons (the focused one is the default, drawn with an accent frame), Enter presses
// it, Space presses it when it goes up again; a button's "&" letter, with or without Alt, presses
// that button; Escape answers IDCANCEL when there is a Cancel button, IDOK for MB_OK alone, and
// does nothing otherwise. The close box (SC_CLOSE, WM_CLOSE) does what Escape does and is not
// offered (no system menu) where Escape does nothing.
//
// The loop: the thread's other enabled top-level windows are disabled while the box shows
// (ModalWindows.h) and enabled again after, the window that was active before active again. A
// WM_QUIT taken inside ends the box, with what Escape would answer (0 where Escape does nothing),
// and is posted again so that the loop outside ends too; a box destroyed from outside ends the
// same way. An owner destroyed meanwhile is forgotten.
#pragma once

#include "platform/win/SystemSettings.h"
#include "platform/win/Windows.h"

// The buttons (the low four bits of the type; MB_OK is in SystemSettings.h with the icons).
inline constexpr UINT MB_OKCANCEL = 0x00000001u;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002u;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003u;
inline constexpr UINT MB_YESNO = 0x00000004u;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005u;
inline constexpr UINT MB_TYPEMASK = 0x0000000Fu;

inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONMASK = 0x000000F0u;

// Which button starts focused (a button the box has not is taken as the first).
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000u;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100u;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200u;
inline constexpr UINT MB_DEFMASK = 0x00000F00u;

// MB_SYSTEMMODAL puts the box in the topmost band and brings it to the front.
inline constexpr UINT MB_APPLMODAL = 0x00000000u;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000u;
inline constexpr UINT MB_MODEMASK = 0x00003000u;

// The answers.
inline constexpr Integer IDOK = 1;
inline constexpr Integer IDCANCEL = 2;
inline constexpr Integer IDABORT = 3;
inline constexpr Integer IDRETRY = 4;
inline constexpr Integer IDIGNORE = 5;
inline constexpr Integer IDYES = 6;
inline constexpr Integer IDNO = 7;

// The widest the text runs before it wraps, in pixels at 96 DPI.
inline constexpr Integer MessageBoxTextWidth = 400;

// Shows the box and answers the button that closed it. Text may be null or empty (no text);
// Caption null is "Error". MessageBeep sounds the icon's kind once the box shows. Fails with 0
// and ERROR_INVALID_PARAMETER for a button code other than those above, with
// ERROR_INVALID_WINDOW_HANDLE for an owner that names no window, and with the window system's
// error when the box cannot be made; a WM_QUIT or an outside DestroyWindow during the box
// answers as the header says.
Integer MessageBoxW(HWND Owner, const char16_t* Text, const char16_t* Caption, UINT Type);
