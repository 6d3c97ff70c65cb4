// The X11 tests' entry: the platform starts on the display DISPLAY names (the script gives each
// run an Xvfb of its own), so the back end in use is the X11 one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win/Startup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "platform_x11_tests: DISPLAY is not set; run it through scripts/xvfb-tests.sh\n");
    return 1;
  }
  setenv("FONTCONFIG_FILE", OX_TEST_FONTS_CONF, 1);
  InitializePlatform();
  const int Result = RUN_ALL_TESTS();
  FinalizePlatform();
  return Result;
}
