// Monitors and DPI: the monitor list the back end supplies (each with its bounds, work area,
// effective DPI and whether it is the primary one), the queries over it, and each top-level
// window's DPI. Until a back end sets a list there is one primary monitor, the raster stand-in's
// screen, whose work area is the whole screen.
//
// A top-level window's DPI is its monitor's, the monitor nearest to its centre. When a move
// brings the centre to a monitor of another DPI, or the list changes the DPI under it, the
// window gets WM_DPICHANGED: the new DPI in both words of wParam and in lParam a suggested
// window rectangle, the old one scaled about its centre. Its DPI is the new one from that
// message on; moves the window makes inside its own WM_DPICHANGED answer the message and report
// nothing again, so a handler that moves its window back across the edge never starts a
// ping-pong. A change of the list also sends WM_DISPLAYCHANGE to every top-level window, and a
// window of the calling thread left on no monitor moves onto the nearest one's work area.
#pragma once

#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

struct HMONITOR__;
// A key into the monitor list; a list change makes new keys, and old ones name nothing.
using HMONITOR = HMONITOR__*;

inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;

// MonitorFrom*.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
inline constexpr Integer CCHDEVICENAME = 32;

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};

// The monitor's device name follows, "\\.\DISPLAY1" for the first monitor of the list.
struct MONITORINFOEXW : MONITORINFO {
  MONITORINFOEXW() { cbSize = sizeof(MONITORINFOEXW); }
  char16_t szDevice[CCHDEVICENAME] = {};
};

using MONITORENUMPROC = Boolean (*)(HMONITOR Monitor, HDC DC, RECT* Rect, LPARAM Data);

enum MONITOR_DPI_TYPE {
  MDT_EFFECTIVE_DPI = 0,
  MDT_ANGULAR_DPI = 1,
  MDT_RAW_DPI = 2,
  MDT_DEFAULT = MDT_EFFECTIVE_DPI
};

// A monitor's bounds hold a point when it lies at or right of and below their top left and left
// of and above their bottom right. Off every monitor: nullptr, the primary, or the monitor
// nearest (by the distance to its bounds), as Flags asks.
HMONITOR MonitorFromPoint(POINT Point, DWORD Flags);
// The monitor sharing the most area with the rectangle; none shared, as MonitorFromPoint.
HMONITOR MonitorFromRect(const RECT* Rect, DWORD Flags);
// The monitor of the window's top-level window rectangle; for a window that does not exist
// nullptr (ERROR_INVALID_WINDOW_HANDLE).
HMONITOR MonitorFromWindow(HWND Wnd, DWORD Flags);
// Fills a MONITORINFO or MONITORINFOEXW by cbSize; False (ERROR_INVALID_PARAMETER) for another
// size, ERROR_INVALID_HANDLE for a key of no monitor.
Boolean GetMonitorInfoW(HMONITOR Monitor, MONITORINFO* Info);
// Every monitor (within Clip, screen coordinates, when given) in list order, the rectangle the
// part of it within Clip, until Proc answers False. A DC's clipping is not looked at.
Boolean EnumDisplayMonitors(HDC DC, const RECT* Clip, MONITORENUMPROC Proc, LPARAM Data);
// The monitor's effective DPI in both values, whatever the type; E_INVALIDARG for a key of no
// monitor or a null output.
HRESULT GetDpiForMonitor(HMONITOR Monitor, MONITOR_DPI_TYPE Type, UINT* DpiX, UINT* DpiY);
// The window's DPI (its top-level window's); 0 for a window that does not exist.
UINT GetDpiForWindow(HWND Wnd);
// The screen's DPI: the screen DC's LOGPIXELSY.
UINT GetDpiForSystem();
// The effective DPI of the monitor at a screen point, the primary monitor's when no monitor is
// there; S_OK.
HRESULT MonitorDpiAtPoint(POINT Point, Integer& Dpi);

namespace win_detail {

struct TMonitorSpec {
  RECT Bounds;
  RECT WorkArea;  // within Bounds
  Integer Dpi = 96;
  Boolean Primary = false;
};

// The back end's monitor list: one primary, each DPI in 24..2400, non-empty bounds holding their
// work areas; False (ERROR_INVALID_PARAMETER) for any other, which changes nothing. An empty
// list returns to the screen's one monitor. On a change, as the header says.
Boolean SetMonitorList(const std::vector<TMonitorSpec>& Monitors);
// After a top-level window moved or sized, from OldBounds (screen coordinates): sends
// WM_DPICHANGED when its DPI changed; no lock held.
void CheckWindowDpi(HWND Wnd, const RECT& OldBounds);

}  // namespace win_detail
