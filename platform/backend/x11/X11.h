// The X11 back end's test interface: which X window shows a window of ours, and the state of the
// connection. Meaningful only when the X11 back end is the one in use (Headless::BackendName()
// answers "x11"). No Xlib type appears here: an X window is its 32-bit id.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

namespace X11 {

// The X window of a shown top-level window (a child's: its top-level window's); 0 without one.
unsigned long WindowOf(HWND Wnd);
// Whether the connection to the server was lost.
Boolean ConnectionLost();
// Whether presents go through MIT-SHM (else XPutImage in bands); Use false makes them take the
// bands from now on, true goes back to MIT-SHM where the server has it.
Boolean PresentsThroughSharedMemory();
void UseSharedMemory(Boolean Use);
// Waits until the server has handled every request made so far (XSync); for measurements.
void Sync();

}  // namespace X11
