/*
 * Hands the test runner one start-up and one shutdown covering foundation, graphics and UI.
 */
#include "OXC/Base/OXC.Startup.h"
#include "TestMain.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "ui/OXC.UI.Startup.h"

namespace {

void Start() {
  InitializeFoundation();
  InitializeGraphics();
  InitializeUI();
}

void Stop() {
  // Reverse of Start's order: last up, first down.
  FinalizeUI();
  FinalizeGraphics();
  FinalizeFoundation();
}

}  // namespace

int main(int argc, char** argv) {
  return RunTestProgram(argc, argv, Start, Stop);
}
