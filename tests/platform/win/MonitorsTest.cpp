/*
 * Checks monitor lookup, DPI and window placement on a simulated desktop, driving Win32-style
 * calls and comparing what they report. The fixture installs the same two monitors before a test
 * and empties the list after it, so a test may replace the list without disturbing the next. The
 * first tests query points, rectangles, monitor details and rejected lists; the later ones create
 * windows, move or maximise them or swap the list, and look at the resulting messages and
 * positions. Rectangles are compared as text, so a mismatch prints its coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/win/Monitors.h"
#include "platform/win/SystemSettings.h"

namespace {

using namespace wintest;

// Two monitors side by side: A, the primary, at 96 DPI with a 40-pixel bar at its bottom, and B
// to its right at 144 DPI.
const Headless::TMonitor A{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, true};
const Headless::TMonitor B{{1000, 0, 2000, 800}, {1000, 0, 2000, 800}, 144, false};

class Monitors : public WindowCore {
 protected:
  void SetUp() override {
    WindowCore::SetUp();
    ASSERT_TRUE(Headless::SetMonitors({A, B}));
  }
  void TearDown() override {
    // The list outlives the fixture object, so it is emptied here, which brings back the single
    // default screen.
    Headless::SetMonitors({});
    WindowCore::TearDown();
  }

  // A failed query gives a rectangle that no monitor here has, so a comparison with real bounds
  // fails.
  static RECT BoundsOf(HMONITOR M) {
    MONITORINFO Info;
    return GetMonitorInfoW(M, &Info) ? Info.rcMonitor : RECT{-1, -1, -1, -1};
  }
};

std::string Text(const RECT& R) {
  return std::to_string(R.left) + "," + std::to_string(R.top) + "," + std::to_string(R.right) + "," +
         std::to_string(R.bottom);
}

// The WM_DPICHANGED messages of a window: the DPI of each and the rectangle it suggested.
struct TDpiChange {
  UINT Dpi;
  // Copied, since the message carries just a pointer to a rectangle lent while it is being
  // handled.
  RECT Suggested;
};

TEST_F(Monitors, MonitorAtAPointByItsFlags) {
  const RECT None{-1, -1, -1, -1};
  struct {
    POINT Point;
    DWORD Flags;
    RECT Expected;
  } const Cases[] = {
      {{10, 10}, MONITOR_DEFAULTTONULL, A.Bounds},       {{1500, 10}, MONITOR_DEFAULTTONULL, B.Bounds},
      {{1000, 0}, MONITOR_DEFAULTTONULL, B.Bounds},   // the left edge belongs to B
      {{999, 799}, MONITOR_DEFAULTTONULL, A.Bounds},  // the last pixel of A
      {{2000, 0}, MONITOR_DEFAULTTONULL, None},       // right of B: off every monitor
      {{-50, 10}, MONITOR_DEFAULTTONULL, None},          {{-50, 10}, MONITOR_DEFAULTTOPRIMARY, A.Bounds},
      {{-50, 10}, MONITOR_DEFAULTTONEAREST, A.Bounds},   {{2500, 900}, MONITOR_DEFAULTTONEAREST, B.Bounds},
      {{2500, 900}, MONITOR_DEFAULTTOPRIMARY, A.Bounds},
  };
  for (const auto& C : Cases) {
    HMONITOR M = MonitorFromPoint(C.Point, C.Flags);
    EXPECT_EQ(Text(M ? BoundsOf(M) : None), Text(C.Expected))
        << C.Point.x << "," << C.Point.y << " flags " << C.Flags;
  }
  // A rectangle goes to the monitor it shares most with.
  const RECT MostlyB{900, 100, 1300, 200};
  // Its left edge lies on A, yet 300 of its 400 columns are on B: 30000 square pixels against
  // 10000.
  EXPECT_EQ(Text(BoundsOf(MonitorFromRect(&MostlyB, MONITOR_DEFAULTTONULL))), Text(B.Bounds));
  const RECT Off{3000, 0, 3100, 100};
  // It shares no area with a monitor, so the flag decides: null here, B in the next check, being
  // 1000 pixels away against A's 2000.
  EXPECT_EQ(MonitorFromRect(&Off, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(Text(BoundsOf(MonitorFromRect(&Off, MONITOR_DEFAULTTONEAREST))), Text(B.Bounds));
}

TEST_F(Monitors, InfoWorkAreasAndTheVirtualScreen) {
  HMONITOR MA = MonitorFromPoint({1, 1}, MONITOR_DEFAULTTONULL);
  HMONITOR MB = MonitorFromPoint({1001, 1}, MONITOR_DEFAULTTONULL);
  MONITORINFOEXW Info;
  ASSERT_TRUE(GetMonitorInfoW(MB, &Info));
  EXPECT_EQ(Text(Info.rcWork), Text(B.WorkArea));
  EXPECT_EQ(Info.dwFlags, 0u);
  EXPECT_EQ(std::u16string(Info.szDevice), u"\\\\.\\DISPLAY2");
  MONITORINFO Plain;
  ASSERT_TRUE(GetMonitorInfoW(MA, &Plain));
  EXPECT_EQ(Text(Plain.rcWork), Text(A.WorkArea));
  EXPECT_EQ(Plain.dwFlags, MONITORINFOF_PRIMARY);
  // Neither the plain nor the extended struct has this size, so the call must refuse it.
  Plain.cbSize = 3;
  SetLastError(0);
  EXPECT_FALSE(GetMonitorInfoW(MA, &Plain));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  RECT Work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0));
  EXPECT_EQ(Text(Work), Text(A.WorkArea)) << "the primary's";
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1000);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2000);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 800);

  UINT X = 0, Y = 0;
  ASSERT_EQ(GetDpiForMonitor(MB, MDT_EFFECTIVE_DPI, &X, &Y), S_OK);
  EXPECT_EQ(X, 144u);
  EXPECT_EQ(Y, 144u);
  Integer Dpi = 0;
  EXPECT_EQ(MonitorDpiAtPoint({1500, 10}, Dpi), S_OK);
  EXPECT_EQ(Dpi, 144);
  // The point is off both monitors. Dpi still holds 144 from the call before, so reading 96 shows
  // it was written anew.
  EXPECT_EQ(MonitorDpiAtPoint({-500, -500}, Dpi), S_OK);
  EXPECT_EQ(Dpi, 96) << "the primary's off every monitor";

  // Within a clip only the monitors it touches, cut to it.
  std::vector<RECT> Seen;
  // Starts 500 pixels right of A and runs 500 past B's edge, so A is left out and B's part stops
  // at 2000.
  const RECT Clip{1500, 100, 2500, 200};
  EnumDisplayMonitors(
      nullptr, &Clip,
      [](HMONITOR, HDC, RECT* R, LPARAM P) -> Boolean {
        // The callback is a plain function pointer and can capture nothing, so the vector travels
        // through the LPARAM.
        reinterpret_cast<std::vector<RECT>*>(P)->push_back(*R);
        return true;
      },
      reinterpret_cast<LPARAM>(&Seen));
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Text(Seen[0]), "1500,100,2000,200");

  // A new list makes new keys: the old ones name nothing.
  ASSERT_TRUE(Headless::SetMonitors({A}));
  SetLastError(0);
  // Replaces the cbSize of 3 set above, with which the call could fail for its size rather than
  // for the outdated handle.
  Plain = MONITORINFO{};
  EXPECT_FALSE(GetMonitorInfoW(MB, &Plain));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetDpiForMonitor(MB, MDT_EFFECTIVE_DPI, &X, &Y), E_INVALIDARG);
}

TEST_F(Monitors, BadListsChangeNothing) {
  Headless::TMonitor NoPrimary = A;
  NoPrimary.Primary = false;
  Headless::TMonitor Empty = B;
  Empty.Bounds.right = Empty.Bounds.left;
  Headless::TMonitor WorkOutside = B;
  // The work area now reaches 2001, one pixel beyond bounds that end at 2000.
  WorkOutside.WorkArea.right += 1;
  Headless::TMonitor TinyDpi = B;
  TinyDpi.Dpi = 10;
  struct {
    const char* What;
    std::vector<Headless::TMonitor> List;
  } const Cases[] = {
      {"two primaries", {A, A}},       {"no primary", {NoPrimary, B}},
      {"empty bounds", {A, Empty}},    {"work area outside", {A, WorkOutside}},
      {"DPI too small", {A, TinyDpi}},
  };
  for (const auto& C : Cases) {
    SetLastError(0);
    EXPECT_FALSE(Headless::SetMonitors(C.List)) << C.What;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << C.What;
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << C.What;
  }
}

TEST_F(Monitors, MovingToAMonitorOfAnotherDpiSendsOneDpiChange) {
  TLogWindow Window(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 200});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Window, {0, 0, 10, 10});
  std::vector<TDpiChange> Changes;
  Window.OnMessage([&Changes](HWND, TMessage& M) {
    if (M.Msg == WM_DPICHANGED) {
      EXPECT_EQ(M.WParam >> 16, M.WParam & 0xFFFF) << "the DPI in both words";
      Changes.push_back({UINT(M.WParam & 0xFFFF), *reinterpret_cast<const RECT*>(M.LParam)});
    }
    return false;
  });
  EXPECT_EQ(GetDpiForWindow(Window), 96u);
  // Within A, and with the centre still on A: nothing.
  SetWindowPos(Window, nullptr, 400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The window is 200 wide and already reaches 50 pixels into B, but its centre decides, not its
  // edges.
  SetWindowPos(Window, nullptr, 850, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // centre at 950
  EXPECT_TRUE(Changes.empty());
  // The centre onto B.
  SetWindowPos(Window, nullptr, 1400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0].Dpi, 144u);
  // The window is 200 by 100 at 1400,100. Times 144/96 it is 300 by 150, so left is 1500 - 150 =
  // 1350 and top is 150 - 75 = 75.
  EXPECT_EQ(Text(Changes[0].Suggested), "1350,75,1650,225") << "scaled by 1.5 about the centre 1500,150";
  EXPECT_EQ(GetDpiForWindow(Window), 144u);
  EXPECT_EQ(GetDpiForWindow(Child), 144u) << "its top-level window's";
  HDC DC = GetDC(Child);
  EXPECT_EQ(GetDeviceCaps(DC, LOGPIXELSY), 144);
  ReleaseDC(Child, DC);
  HDC Screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(Screen, LOGPIXELSY), 96) << "the screen keeps the system DPI";
  ReleaseDC(nullptr, Screen);
  EXPECT_EQ(Text(BoundsOf(MonitorFromWindow(Child, MONITOR_DEFAULTTONULL))), Text(B.Bounds));
  // Back again.
  SetWindowPos(Window, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_EQ(Changes.size(), 2u);
  EXPECT_EQ(Changes[1].Dpi, 96u);
  EXPECT_EQ(GetDpiForWindow(Window), 96u);
}

TEST_F(Monitors, AHandlerMovingItsWindowBackStartsNoPingPong) {
  TLogWindow Window(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 200});
  Integer Count = 0;
  Window.OnMessage([&Count](HWND Wnd, TMessage& M) {
    if (M.Msg != WM_DPICHANGED) return false;
    ++Count;
    // Refuses every change by moving back across the edge.
    const RECT R = *reinterpret_cast<const RECT*>(M.LParam);
    // On the way to B the suggested left edge is 1350, so X becomes 100 and the window lands on A
    // again.
    const Integer X = R.left >= 1000 ? 100 : 1400;
    // Moves the window while the outer SetWindowPos is still delivering the message. If this
    // nested move sent another WM_DPICHANGED, the handler would answer with the opposite move, and
    // so on without end.
    SetWindowPos(Wnd, nullptr, X, 100, R.right - R.left, R.bottom - R.top, SWP_NOZORDER);
    return true;
  });
  SetWindowPos(Window, nullptr, 1400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Count, 1);
  RECT R;
  GetWindowRect(Window, &R);
  EXPECT_LT(R.left, 1000) << "the handler's move stands";
  // The window now stands on A with B's DPI. That mismatch, 144 against 96, makes the next move
  // report a change although it stays within A.
  EXPECT_EQ(GetDpiForWindow(Window), 144u) << "the DPI it was told";
  // The next move from outside is a change of its own.
  SetWindowPos(Window, nullptr, 150, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Count, 2);
}

TEST_F(Monitors, AChangedListIsAnnouncedAndStrandedWindowsComeBack) {
  TLogWindow OnA(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 200});
  TLogWindow OnB(WS_POPUP, nullptr, {1400, 100, 1600, 200});  // hidden ones too
  std::vector<std::pair<HWND, UINT>> Dpis;
  for (TLogWindow* W : {&OnA, &OnB})
    W->OnMessage([&Dpis](HWND Wnd, TMessage& M) {
      if (M.Msg == WM_DPICHANGED) Dpis.emplace_back(Wnd, UINT(M.WParam & 0xFFFF));
      return false;
    });
  EXPECT_EQ(GetDpiForWindow(OnB), 144u);
  Log().clear();
  // A at 120 DPI, and B taken away.
  Headless::TMonitor A120 = A;
  A120.Dpi = 120;
  ASSERT_TRUE(Headless::SetMonitors({A120}));
  for (HWND Wnd : {OnA.Handle(), OnB.Handle()}) {
    const std::vector<UINT> Got = MessagesOf(Wnd, {WM_DISPLAYCHANGE});
    EXPECT_EQ(Got.size(), 1u);
  }
  for (const TLogged& L : Log())
    if (L.Msg == WM_DISPLAYCHANGE) {
      EXPECT_EQ(L.W, 32u);
      EXPECT_EQ(L.L, MAKELPARAM(1000, 800));
    }
  RECT R;
  GetWindowRect(OnB, &R);
  // The window spanned 1400 to 1600. It goes left until its right edge meets 1000, so left is 800;
  // its top and its 200 by 100 size stay, though its DPI falls from 144 to 120.
  EXPECT_EQ(Text(R), "800,100,1000,200") << "moved onto the nearest monitor's work area";
  std::sort(Dpis.begin(), Dpis.end());  // in z-order, which is not the point here
  // Both are told once: OnA goes up from 96, OnB down from 144 because its monitor is gone.
  std::vector<std::pair<HWND, UINT>> Expected{{OnA, 120}, {OnB, 120}};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Dpis, Expected);
  EXPECT_EQ(GetDpiForWindow(OnA), 120u);
}

TEST_F(Monitors, AMaximisedWindowFillsItsMonitorsWorkArea) {
  struct {
    RECT Start;
    RECT Work;
  } const Cases[] = {
      {{100, 100, 300, 200}, A.WorkArea},  // without the bar at A's bottom
      {{1400, 100, 1600, 200}, B.WorkArea},
      {{2100, 100, 2300, 200}, B.WorkArea},  // off every monitor: the nearest
  };
  for (const auto& C : Cases) {
    TLogWindow Window(WS_POPUP | WS_VISIBLE, nullptr, C.Start);
    // The monitor is chosen from where the window stands now. The third start is 100 pixels right
    // of B and touches no monitor, yet must still get B's work area.
    ShowWindow(Window, SW_MAXIMIZE);
    RECT R;
    GetWindowRect(Window, &R);
    EXPECT_EQ(Text(R), Text(C.Work)) << Text(C.Start);
  }
}

TEST_F(Monitors, WithoutAListTheScreenIsTheOneMonitor) {
  // An empty list is accepted, unlike one that has monitors but no primary: it selects the default
  // screen of 320 by 200.
  ASSERT_TRUE(Headless::SetMonitors({}));
  HMONITOR M = MonitorFromPoint({5, 5}, MONITOR_DEFAULTTONULL);
  MONITORINFO Info;
  ASSERT_TRUE(GetMonitorInfoW(M, &Info));
  EXPECT_EQ(Text(Info.rcMonitor), "0,0,320,200");
  EXPECT_EQ(Text(Info.rcWork), "0,0,320,200");
  EXPECT_EQ(Info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetDpiForSystem(), 96u);
  // A made-up handle: the DPI is 0, and MonitorFromWindow gives null even with the flag that
  // otherwise falls back to the primary.
  EXPECT_EQ(GetDpiForWindow(reinterpret_cast<HWND>(NativeUInt(0x123))), 0u);
  EXPECT_EQ(MonitorFromWindow(reinterpret_cast<HWND>(NativeUInt(0x123)), MONITOR_DEFAULTTOPRIMARY), nullptr);
}

}  // namespace
