// The shared entry of the test programs: the modules' start-up runs before the tests, their
// shutdown after, as in the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/Startup.h"

// Start and Stop run the start-up and shutdown of the layers above the platform.
inline int RunTestProgram(int argc, char** argv, void (*Start)() = nullptr, void (*Stop)() = nullptr) {
  testing::InitGoogleTest(&argc, argv);
  // The tests' own font configuration, read by fontconfig when the first font is made: the DejaVu
  // faces and our bitmap font alone, so that no result depends on the machine's fonts.
  setenv("FONTCONFIG_FILE", OX_TEST_FONTS_CONF, 1);
  // Windows are shown on the in-memory screen, whose pixels the tests read, never on a display.
  setenv("OXC_BACKEND", "headless", 1);
  InitializePlatform();
  if (Start) Start();
  int Result = RUN_ALL_TESTS();
  if (Stop) Stop();
  FinalizePlatform();
  return Result;
}
