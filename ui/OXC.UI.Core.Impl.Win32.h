// The few calls of the UI framework that depend on the window system: the system cursors in the
// screen's cursor table, the stay-on-top switch of a window, the thin non-client border of a
// control and whether translucent popups can be shown.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Messages.h"
#include "platform/win/Windows.h"

class TWinControl;

// Puts the system's cursors into the screen's table under the platform's cursor numbers; the drag
// cursor is the one of "ole32.dll". An entry whose cursor does not load keeps what the table had.
// The root theme collection runs it on its first use.
void InstallSystemCursors();
// Makes the window topmost or not; a window already in the wanted state is left alone, without a
// call to the window core.
void SetStayOnTop(HWND Window, Boolean Value);
// The thin border of a control: WM_NCCALCSIZE shrinks the proposed client rectangle by 2 pixels
// a side; WM_NCPAINT hands the control's window DC, as the message's WParam, to the control's
// Dispatch (so call this from WndProc, not from the WM_NCPAINT handler) and releases it after.
// Other messages are left alone.
void HandleThinBorder(TWinControl* Control, TMessage& Message);
// Layered windows are there, so menus may draw translucent popups.
Boolean oxTranslucentWindowsSupported();
