#include "graphics/OXC.Graphics.Startup.h"

#include "graphics/OXC.Graphics.Canvas.h"

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/win/Gdi.h"

// The start-up installs the screen's DPI query over the raster stand-in's screen, and the end
// takes it away again.
TEST(GraphicsStartup, TheScreenDpiComesFromTheScreenSurface) {
  ASSERT_TRUE(SetScreenSurface(64, 48, 144));
  // Back to the defaults, and a fresh start so that the DPI read here is forgotten.
  TScopeExit Restore([] {
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    FinalizeGraphics();
    InitializeGraphics();
  });
  FinalizeGraphics();
  // Counted after the end, which frees what the library made (the shared canvases).
  const DWORD Live = GetGuiResources(nullptr, GR_GDIOBJECTS);
  EXPECT_EQ(oxGetSystemDpi(), oxDesignDpi) << "no query after the end";
  InitializeGraphics();
  EXPECT_EQ(oxGetSystemDpi(), 144);
  EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), Live) << "the screen DC went back";
}

TEST(GraphicsStartup, TheEndFreesTheSharedCanvasesAndThePooledRegions) {
  TScopeExit Restart([] { InitializeGraphics(); });
  TOXCRegionManager::Finalize();  // whatever earlier tests left in the pool
  oxMeasureCanvas()->Handle();
  oxScreenCanvas()->Handle();
  HRGN First = TOXCRegionManager::Acquire();
  HRGN Second = TOXCRegionManager::Acquire();
  TOXCRegionManager::Release(First);
  TOXCRegionManager::Release(Second);
  const DWORD Live = GetGuiResources(nullptr, GR_GDIOBJECTS);
  FinalizeGraphics();
  EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), Live - 9)
      << "the measuring DC, its bitmap, brush and font, the screen DC, its brush and font, two pooled "
         "regions";
}

// The monitor DPI at a point is the window core's, per monitor.
TEST(GraphicsStartup, TheMonitorDpiComesFromTheMonitorList) {
  TScopeExit Restore([] { Headless::SetMonitors({}); });
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true},
                                     {{800, 0, 1600, 600}, {800, 0, 1600, 600}, 144, false}}));
  struct {
    TPoint Point;
    Integer Dpi;
  } const Cases[] = {
      {TPoint(10, 10), 96},
      {TPoint(900, 10), 144},
      {TPoint(5000, 5000), 96},  // off every monitor: the primary's
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxGetMonitorDpi(C.Point), C.Dpi) << C.Point.X << "," << C.Point.Y;
}

// The control tree answers the other two queries: a window control's place (the monitor at its
// centre) and a control's current DPI, which an owned component takes from its owner.
TEST(GraphicsStartup, TheControlTreeAnswersTheWindowAndControlDpiQueries) {
  TScopeExit Restore([] { Headless::SetMonitors({}); });
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true},
                                     {{800, 0, 1600, 600}, {800, 0, 1600, 600}, 144, false}}));
  auto Window = MakeOwned<TWinControl>();
  Window->SetBounds(900, 100, 200, 100);
  EXPECT_EQ(oxGetWindowDpi(Window.get()), 144) << "without a window: its bounds";
  Window->HandleNeeded();
  EXPECT_EQ(oxGetWindowDpi(Window.get()), 144);
  Window->SetBounds(100, 100, 200, 100);
  EXPECT_EQ(oxGetWindowDpi(Window.get()), 96);
  auto* Child = CreateObject<TGraphicControl>(Window.get());
  Child->SetParent(Window.get());
  Window->ScaleForPPI(120);
  EXPECT_EQ(oxGetCurrentDpi(Child), 120);
  auto* Owned = CreateObject<TComponent>(Child);
  EXPECT_EQ(oxGetCurrentDpi(Owned), 120) << "through its owner";
  auto Plain = MakeOwned<TComponent>();
  EXPECT_EQ(oxGetCurrentDpi(Plain.get()), 0);
  EXPECT_EQ(oxGetWindowDpi(Plain.get()), oxGetSystemDpi());
}
