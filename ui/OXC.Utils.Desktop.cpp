/*
 * Answers each desktop question afresh from the system, caching no result. Lookups by point go
 * through MonitorBoundsAt or GetMonitorInfoAt and end in GetMonitorInfo, which reads the
 * rectangles; fitting a rectangle and finding the free area build on these. Taskbar questions pass
 * through AskTaskbar, which picks the installed query or the shell's. That installed query is the
 * one piece of shared state here, and QueryLock guards it.
 */
#include "ui/OXC.Utils.Desktop.h"

#include <mutex>

#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowGeometry.h"

namespace {

TRect ToRect(const RECT& R) {
  return TRect(R.left, R.top, R.right, R.bottom);
}

// The shell's own answer: its taskbar window, then the two appbar queries.
Boolean ShellTaskbarQuery(TRect& Bounds, UINT& Edge, UINT& State) {
  if (!FindWindowW(u"Shell_TrayWnd", nullptr)) return false;
  APPBARDATA Data;
  Data.cbSize = sizeof(Data);
  SHAppBarMessage(ABM_GETTASKBARPOS, &Data);
  Bounds = ToRect(Data.rc);
  Edge = Data.uEdge;
  State = UINT(SHAppBarMessage(ABM_GETSTATE, &Data));
  return true;
}

std::mutex QueryLock;
TOXCTaskbarQuery& InstalledQuery() {
  // Allocated once and never deleted, so the query stays usable while other static objects are
  // being destroyed at exit.
  static TOXCTaskbarQuery& Query = *new TOXCTaskbarQuery;
  return Query;
}

Boolean AskTaskbar(TRect& Bounds, UINT& Edge, UINT& State) {
  TOXCTaskbarQuery Query;
  {
    // The query is copied under the lock and called after its release, so a query may itself call
    // oxSetTaskbarQuery without deadlocking. A replaced query can therefore still be running when
    // the swap returns.
    std::lock_guard G(QueryLock);
    Query = InstalledQuery();
  }
  return Query ? Query(Bounds, Edge, State) : ShellTaskbarQuery(Bounds, Edge, State);
}

TRect MonitorBoundsAt(const TPoint& Point) {
  TOXCMonitorInfo Info;
  GetMonitorInfoAt(Point, Info);
  return Info.BoundsRect;
}

Int64 Area(const TRect& R) {
  // Widened before multiplying, since 65536 by 65536 would overflow 32 bits. The empty test comes
  // first because two negative sides would give a positive area.
  return R.IsEmpty() ? 0 : Int64(R.Width()) * Int64(R.Height());
}

}  // namespace

TOXCTaskbarQuery oxSetTaskbarQuery(TOXCTaskbarQuery Query) {
  std::lock_guard G(QueryLock);
  TOXCTaskbarQuery Old = std::move(InstalledQuery());
  InstalledQuery() = std::move(Query);
  return Old;
}

void GetMonitorInfo(TMonitor* Monitor, TOXCMonitorInfo& Info) {
  if (!Monitor) {
    GetPrimaryMonitorInfo(Info);
    return;
  }
  Info = TOXCMonitorInfo();
  MONITORINFO System;
  if (GetMonitorInfoW(Monitor->Handle(), &System)) {
    Info.BoundsRect = ToRect(System.rcMonitor);
    Info.WorkAreaRect = ToRect(System.rcWork);
  }
  Info.MonitorNum = Monitor->MonitorNum();
}

void GetPrimaryMonitorInfo(TOXCMonitorInfo& Info) {
  TScreen* S = Screen();
  const Integer Count = S->MonitorCount();
  if (Count > 1)
    GetMonitorInfo(S->PrimaryMonitor(), Info);
  else if (Count == 1)
    GetMonitorInfo(S->Monitors(0), Info);
  else
    Info = TOXCMonitorInfo();
}

void GetMonitorInfoAt(const TPoint& Point, TOXCMonitorInfo& Info) {
  TMonitor* Monitor = Screen()->MonitorFromPoint(Point, mdNearest);
  if (Monitor)
    GetMonitorInfo(Monitor, Info);
  else
    Info = TOXCMonitorInfo();
}

TRect FitRectToMonitor(const TRect& Rect) {
  const TRect M = MonitorBoundsAt(Rect.CenterPoint());
  TRect R = Rect;
  if (R.Top < M.Top) R.Offset(0, M.Top - R.Top);
  // The later shift wins when both edges stick out: on a monitor from 0 to 1920, a rectangle from
  // -100 to 2000 moves to 0..2100 here, then to -180..1920 below.
  if (R.Left < M.Left) R.Offset(M.Left - R.Left, 0);
  if (R.Right > M.Right) R.Offset(M.Right - R.Right, 0);
  if (R.Bottom > M.Bottom) R.Offset(0, M.Bottom - R.Bottom);
  return R;
}

void GetTaskbarInfo(TOXCTaskbarInfo& Info) {
  Info = TOXCTaskbarInfo();
  TRect Bounds;
  UINT Edge = 0;
  UINT State = 0;
  if (!AskTaskbar(Bounds, Edge, State)) return;
  Info.BoundsRect = Bounds;
  Info.Edge = Byte(Edge);
  Info.AutoHide = (State & ABS_AUTOHIDE) != 0;
  Info.MonitorRect = MonitorBoundsAt(Bounds.CenterPoint());
}

void GetFreeMonitorArea(const TPoint& Point, TRect& Rect) {
  const TRect M = MonitorBoundsAt(Point);
  Rect = M;
  TOXCTaskbarInfo Taskbar;
  GetTaskbarInfo(Taskbar);
  const TRect& T = Taskbar.BoundsRect;
  if (Taskbar.AutoHide || T.IsEmpty() || !T.IntersectsWith(M)) return;
  // Worked out from the rectangles alone, without the reported edge. For a 1920x1080 monitor with
  // a taskbar from y 1040 down, the part above is 1920x1040 and the other three are empty.
  const TRect Parts[] = {
      TRect(M.Left, M.Top, M.Right, T.Top),        // above, full width
      TRect(M.Left, M.Top, T.Left, M.Bottom),      // left
      TRect(T.Right, M.Top, M.Right, M.Bottom),    // right
      TRect(M.Left, T.Bottom, M.Right, M.Bottom),  // below, full width
  };
  // Below zero, so that the first part is taken even when its area is 0.
  Int64 Best = -1;
  for (const TRect& Part : Parts)
    if (Area(Part) > Best) {
      Best = Area(Part);
      Rect = Part;
    }
}

HWND WindowFromCursor() {
  TPoint P;
  // A failed reading doesn't stop the lookup, which then runs at (-1, -1).
  GetCursorPosSafe(P);
  return WindowFromPoint(POINT{P.X, P.Y});
}

TSize GetCursorSize() {
  return TSize(GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR));
}

void GetCursorPosSafe(TPoint& Point) {
  POINT P;
  if (GetCursorPos(&P))
    Point = TPoint(P.x, P.y);
  else
    Point = TPoint(-1, -1);
}
