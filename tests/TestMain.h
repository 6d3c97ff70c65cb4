// The shared entry of the test programs: the modules' start-up runs before the tests, their
// shutdown after, as in the program.
#pragma once

#include <gtest/gtest.h>

#include "platform/rtl/System.Init.h"

inline int RunTestProgram(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  InitializeRuntime();
  int Result = RUN_ALL_TESTS();
  FinalizeRuntime();
  return Result;
}
