/*
 * Checks the desktop helpers for monitors, the taskbar and the cursor against a headless desktop
 * instead of the real one. The fixture installs two monitors before each test, and a test that
 * needs a taskbar replaces the shell query with a fixed answer; both are global state, so TearDown
 * puts them back. Expected rectangles are written as text and compared through one formatting
 * helper. The cursor test adds a real window and moves the headless pointer over it and away.
 */
#include "ui/OXC.Utils.Desktop.h"

#include <gtest/gtest.h>

#include <optional>

#include "UITestSupport.h"
#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"

namespace {

// Gives "left,top,right,bottom", so the case tables can hold plain literals and a failed
// comparison prints all four edges.
std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

// Two monitors side by side: the primary on the left with a work area above a strip of 40
// pixels, the other on the right.
class TDesktop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true},
                                       {{800, 0, 1600, 600}, {800, 0, 1600, 600}, 144, false}}));
  }
  void TearDown() override {
    oxSetTaskbarQuery(nullptr);
    Headless::SetMonitors({});
  }
  // The shell's answer from now on.
  static void SetTaskbar(const TRect& Bounds, UINT Edge, Boolean AutoHide) {
    // Captured by value because the query runs after SetTaskbar has returned, when references to
    // its parameters would dangle. The three reference arguments carry the answer out, and true
    // says that there is a taskbar.
    oxSetTaskbarQuery([=](TRect& B, UINT& E, UINT& State) {
      B = Bounds;
      E = Edge;
      State = AutoHide ? ABS_AUTOHIDE : 0;
      return true;
    });
  }
};

TEST_F(TDesktop, MonitorInformationComesFromTheScreensList) {
  TOXCMonitorInfo Info;
  GetMonitorInfoAt(TPoint(900, 10), Info);
  EXPECT_EQ(Text(Info.BoundsRect), "800,0,1600,600");
  EXPECT_EQ(Text(Info.WorkAreaRect), "800,0,1600,600");
  EXPECT_EQ(Info.MonitorNum, 1);
  GetMonitorInfoAt(TPoint(-500, 300), Info);  // off every monitor: the nearest
  EXPECT_EQ(Text(Info.BoundsRect), "0,0,800,600");
  EXPECT_EQ(Text(Info.WorkAreaRect), "0,0,800,560");
  EXPECT_EQ(Info.MonitorNum, 0);
  GetMonitorInfo(nullptr, Info);
  EXPECT_EQ(Text(Info.BoundsRect), "0,0,800,600") << "nil: the primary";

  // The primary second in the list.
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 600}, 96, false},
                                     {{800, 0, 1600, 600}, {800, 40, 1600, 600}, 96, true}}));
  // The primary is found by its flag, not by its place in the list, hence number 1 here.
  GetPrimaryMonitorInfo(Info);
  EXPECT_EQ(Text(Info.WorkAreaRect), "800,40,1600,600");
  EXPECT_EQ(Info.MonitorNum, 1);

  // A monitor of an older list: its number alone.
  TMonitor* Old = Screen()->Monitors(1);
  // Old has to be fetched before this call: the new list has a single monitor and so no index 1.
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 96, true}}));
  GetMonitorInfo(Old, Info);
  EXPECT_EQ(Text(Info.BoundsRect), "0,0,0,0");
  EXPECT_EQ(Text(Info.WorkAreaRect), "0,0,0,0");
  EXPECT_EQ(Info.MonitorNum, 1);
  GetPrimaryMonitorInfo(Info);
  EXPECT_EQ(Text(Info.BoundsRect), "0,0,1024,768") << "one monitor: the first";
}

// An overhanging rectangle is moved and keeps its size. In "right", 650 to 850 sticks out by 50
// and becomes 600 to 800. The oversized one is 950 x 750, so with its far edges at 800 and 600 it
// starts at -150, -150. In the last case the centre is at x = 1600, nearest to the second monitor,
// which gives 1400 to 1600.
TEST_F(TDesktop, FitRectToMonitorMovesIntoTheFullRectangle) {
  struct TCase {
    const char* Name;
    TRect Rect;
    const char* Expected;
  } const Cases[] = {
      {"inside", TRect(100, 100, 300, 200), "100,100,300,200"},
      {"above", TRect(100, -20, 300, 80), "100,0,300,100"},
      {"left", TRect(-30, 100, 170, 200), "0,100,200,200"},
      {"right", TRect(650, 100, 850, 200), "600,100,800,200"},
      {"below, into the taskbar's strip", TRect(100, 550, 300, 650), "100,500,300,600"},
      {"oversized: right and bottom edges on the monitor", TRect(-50, -50, 900, 700), "-150,-150,800,600"},
      {"the monitor nearest the centre", TRect(1500, 100, 1700, 200), "1400,100,1600,200"},
  };
  // The pass without a taskbar must come first, as the installed answer stays until TearDown.
  for (Boolean Taskbar : {false, true}) {
    // The taskbar's strip takes nothing away: the full rectangle counts.
    if (Taskbar) SetTaskbar(TRect(0, 560, 800, 600), ABE_BOTTOM, false);
    for (const TCase& C : Cases)
      EXPECT_EQ(Text(FitRectToMonitor(C.Rect)), C.Expected) << C.Name << (Taskbar ? ", with a taskbar" : "");
  }
}

TEST_F(TDesktop, WithoutATaskbarTheRecordIsClearedAndTheMonitorIsFree) {
  // Filled with other values first, so that the checks prove the call resets the record rather
  // than leaving it alone.
  TOXCTaskbarInfo Info;
  Info.AutoHide = true;
  Info.Edge = ABE_BOTTOM;
  GetTaskbarInfo(Info);
  EXPECT_FALSE(Info.AutoHide);
  EXPECT_EQ(Text(Info.BoundsRect), "0,0,0,0");
  EXPECT_EQ(Text(Info.MonitorRect), "0,0,0,0");
  EXPECT_EQ(Info.Edge, ABE_LEFT);
  TRect Free;
  // The answer reaches down to 600, not to the 560 of the work area: only the taskbar record
  // reduces the free area.
  GetFreeMonitorArea(TPoint(10, 10), Free);
  EXPECT_EQ(Text(Free), "0,0,800,600");
}

TEST_F(TDesktop, TheTaskbarRecordTakesTheShellsAnswer) {
  // The centre of this taskbar is (1200, 580), which lies on the second monitor.
  SetTaskbar(TRect(800, 560, 1600, 600), ABE_BOTTOM, true);
  TOXCTaskbarInfo Info;
  GetTaskbarInfo(Info);
  EXPECT_TRUE(Info.AutoHide);
  EXPECT_EQ(Info.Edge, ABE_BOTTOM);
  EXPECT_EQ(Text(Info.BoundsRect), "800,560,1600,600");
  EXPECT_EQ(Text(Info.MonitorRect), "800,0,1600,600") << "the monitor of its centre";
}

// The parts beside the taskbar compete by area. In the last case the part above is 800 x 300 and
// the part to the left 400 x 600, both 240000, and above wins. A taskbar of zero width takes
// nothing away.
TEST_F(TDesktop, TheFreeAreaIsTheLargestPartTheTaskbarLeaves) {
  struct TCase {
    const char* Name;
    TRect Taskbar;
    UINT Edge;
    Boolean AutoHide;
    TPoint At;
    const char* Expected;
  } const Cases[] = {
      {"bottom", TRect(0, 560, 800, 600), ABE_BOTTOM, false, TPoint(10, 10), "0,0,800,560"},
      {"top", TRect(0, 0, 800, 40), ABE_TOP, false, TPoint(10, 10), "0,40,800,600"},
      {"left", TRect(0, 0, 60, 600), ABE_LEFT, false, TPoint(10, 10), "60,0,800,600"},
      {"right", TRect(740, 0, 800, 600), ABE_RIGHT, false, TPoint(10, 10), "0,0,740,600"},
      {"auto-hidden", TRect(0, 560, 800, 600), ABE_BOTTOM, true, TPoint(10, 10), "0,0,800,600"},
      {"on the other monitor", TRect(800, 560, 1600, 600), ABE_BOTTOM, false, TPoint(10, 10), "0,0,800,600"},
      {"asked on its monitor", TRect(800, 560, 1600, 600), ABE_BOTTOM, false, TPoint(900, 10),
       "800,0,1600,560"},
      {"empty", TRect(0, 560, 0, 600), ABE_BOTTOM, false, TPoint(10, 10), "0,0,800,600"},
      {"tie above and below: above", TRect(0, 280, 800, 320), ABE_TOP, false, TPoint(10, 10), "0,0,800,280"},
      {"tie left and right: left", TRect(380, 0, 420, 600), ABE_LEFT, false, TPoint(10, 10), "0,0,380,600"},
      {"tie above and left: above", TRect(400, 300, 800, 600), ABE_BOTTOM, false, TPoint(10, 10),
       "0,0,800,300"},
  };
  for (const TCase& C : Cases) {
    SetTaskbar(C.Taskbar, C.Edge, C.AutoHide);
    TRect Free;
    GetFreeMonitorArea(C.At, Free);
    EXPECT_EQ(Text(Free), C.Expected) << C.Name;
  }
}

TEST_F(TDesktop, TheCursorsWindowPositionAndSize) {
  WNDCLASSW Class;
  Class.lpfnWndProc = &DefWindowProcW;
  Class.hInstance = HInstance;
  Class.lpszClassName = u"DesktopTestWindow";
  RegisterClassW(&Class);
  const HWND Wnd = CreateWindowExW(0, u"DesktopTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100,
                                   nullptr, nullptr, HInstance, nullptr);
  ASSERT_TRUE(Wnd);
  // Declared right after the window is known to exist, so it is destroyed however the test ends.
  TScopeExit Destroy([&] { DestroyWindow(Wnd); });
  Headless::MovePointer(150, 120);
  Pump();
  TPoint P;
  GetCursorPosSafe(P);
  EXPECT_EQ(P, TPoint(150, 120));
  EXPECT_EQ(WindowFromCursor(), Wnd);
  // The window covers 100 to 300 by 100 to 200, so this point is well outside it.
  Headless::MovePointer(1000, 500);
  Pump();
  EXPECT_NE(WindowFromCursor(), Wnd);

  TScopeExit Restore([] { Headless::SetSettings(TSystemSettings{}); });
  TSystemSettings S;
  S.CursorSize = 48;
  Headless::SetSettings(S);
  EXPECT_EQ(GetCursorSize(), TSize(48, 48));
}

}  // namespace
