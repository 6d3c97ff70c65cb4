#include "ui/OXC.UI.Startup.h"

#include <gtest/gtest.h>

#include "OXC/Base/OXC.Timers.h"
#include "UITestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "ui/OXC.UI.Application.h"

// The start reads the system theme once, before any window of the program exists, turns
// exception catching on and makes the settings window; the end takes the window and its timer.
TEST(UIStartup, TheApplicationStartsWithTheSystemThemeRead) {
  TFakeSystemTheme System;
  TScopeExit Restore([] {
    TOXCApplication::SetCatchExceptions(true);
    TOXCApplication::UpdateSettings();
  });
  TOXCApplication::SetCatchExceptions(false);
  const HWND Old = TOXCApplication::SettingsWindow()->Handle();
  FinalizeUI();
  EXPECT_FALSE(IsWindow(Old));
  EXPECT_EQ(TOXCApplication::SettingsWindow(), nullptr);
  EXPECT_EQ(TOXCApplication::SettingsTimer(), nullptr);

  System.Theme.AppsUseLightTheme = false;
  System.Theme.SystemUsesLightTheme = false;
  System.Theme.AccentColor = 0xFFD77800u;
  InitializeUI();
  System.Theme = {};
  EXPECT_TRUE(TOXCApplication::IsDarkMode());
  EXPECT_TRUE(TOXCApplication::IsSystemDarkMode());
  EXPECT_EQ(TOXCApplication::AccentColor(), 0xFF0078D7u);
  EXPECT_TRUE(TOXCApplication::CatchExceptions());
  ASSERT_NE(TOXCApplication::SettingsWindow(), nullptr);
  EXPECT_TRUE(IsWindow(TOXCApplication::SettingsWindow()->Handle()));
  EXPECT_FALSE(TOXCApplication::SettingsTimer()->Enabled());
}
