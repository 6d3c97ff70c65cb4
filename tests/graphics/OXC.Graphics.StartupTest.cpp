#include "graphics/OXC.Graphics.Startup.h"

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

// The start-up installs the screen's DPI query over the raster stand-in's screen, and the end
// takes it away again.
TEST(GraphicsStartup, TheScreenDpiComesFromTheScreenSurface) {
  const DWORD Live = GetGuiResources(nullptr, GR_GDIOBJECTS);
  ASSERT_TRUE(SetScreenSurface(64, 48, 144));
  // Back to the defaults, and a fresh start so that the DPI read here is forgotten.
  TScopeExit Restore([] {
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    FinalizeGraphics();
    InitializeGraphics();
  });
  FinalizeGraphics();
  EXPECT_EQ(oxGetSystemDpi(), oxDesignDpi) << "no query after the end";
  InitializeGraphics();
  EXPECT_EQ(oxGetSystemDpi(), 144);
  EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), Live) << "the screen DC went back";
}
