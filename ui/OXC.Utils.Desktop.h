// Questions about the desktop that placing forms, popups and hints asks: the monitors with their
// full and work rectangles, the taskbar and the part of a monitor it leaves free, and the cursor.
// Monitors come from the screen's list, which follows the window core's. The taskbar is asked of
// the shell through one replaceable query: this desktop has none, so the shell's answer is
// "no taskbar" unless a test installs a query of its own.
#pragma once

#include <functional>

#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

class TMonitor;

// The screen edges of an application bar, and its auto-hide state bit.
inline constexpr Byte ABE_LEFT = 0;
inline constexpr Byte ABE_TOP = 1;
inline constexpr Byte ABE_RIGHT = 2;
inline constexpr Byte ABE_BOTTOM = 3;
inline constexpr UINT ABS_AUTOHIDE = 0x1;

struct TOXCMonitorInfo {
  TRect BoundsRect;  // the monitor's full rectangle
  Integer MonitorNum = 0;
  TRect WorkAreaRect;
};

struct TOXCTaskbarInfo {
  Boolean AutoHide = false;
  TRect BoundsRect;   // the taskbar's rectangle
  TRect MonitorRect;  // the full rectangle of the monitor that holds the taskbar's centre
  Byte Edge = ABE_LEFT;
};

// What the shell answers about its taskbar: False when there is no taskbar window; otherwise its
// rectangle and edge (the position query) and its state bits (the state query).
using TOXCTaskbarQuery = std::function<Boolean(TRect& Bounds, UINT& Edge, UINT& State)>;
// Installs a query (an empty one puts the shell's back) and returns the previous one.
TOXCTaskbarQuery oxSetTaskbarQuery(TOXCTaskbarQuery Query);

// The monitor's rectangles and number; when the system no longer knows the monitor, a cleared
// record with only the number. Nil: the primary monitor's.
void GetMonitorInfo(TMonitor* Monitor, TOXCMonitorInfo& Info);
// With more than one monitor the primary one, with one the first, with none a cleared record.
void GetPrimaryMonitorInfo(TOXCMonitorInfo& Info);
// The monitor nearest to the point.
void GetMonitorInfoAt(const TPoint& Point, TOXCMonitorInfo& Info);
// The rectangle moved, never resized, into the full rectangle of the monitor nearest its centre:
// down, then right, then left, then up, so that an oversized one ends on the right and bottom
// edges.
TRect FitRectToMonitor(const TRect& Rect);
// A cleared record, filled from the shell's answer when there is a taskbar.
void GetTaskbarInfo(TOXCTaskbarInfo& Info);
// The full rectangle of the monitor at the point, or, when a taskbar that is not auto-hidden lies
// on it, the largest of the four parts it leaves free (above, left, right, below; the first wins
// on equal areas).
void GetFreeMonitorArea(const TPoint& Point, TRect& Rect);
// The window under the cursor.
HWND WindowFromCursor();
// The system's cursor width and height.
TSize GetCursorSize();
// The cursor position, or (-1, -1) when the system cannot tell it.
void GetCursorPosSafe(TPoint& Point);
