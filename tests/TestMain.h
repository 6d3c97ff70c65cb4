// The shared entry of the test programs: the modules' start-up runs before the tests, their
// shutdown after, as in the program.
#pragma once

#include <gtest/gtest.h>

#include "platform/win/Startup.h"

// Start and Stop run the start-up and shutdown of the layers above the platform.
inline int RunTestProgram(int argc, char** argv, void (*Start)() = nullptr, void (*Stop)() = nullptr) {
  testing::InitGoogleTest(&argc, argv);
  InitializePlatform();
  if (Start) Start();
  int Result = RUN_ALL_TESTS();
  if (Stop) Stop();
  FinalizePlatform();
  return Result;
}
