#include "OXC/Base/OXC.Startup.h"
#include "TestMain.h"
#include "audio/OXR.Startup.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

namespace {

void Start() {
  InitializeFoundation();
  InitializeGraphics();
  InitializeAudio();
  InitializeSkinModel();
  // No test may depend on the optimisers this machine happens to have: saves run without them
  // unless a test names its own.
  ClearOptimizeTools();
}

void Stop() {
  FinalizeSkinModel();
  FinalizeAudio();
  FinalizeGraphics();
  FinalizeFoundation();
}

}  // namespace

int main(int argc, char** argv) {
  return RunTestProgram(argc, argv, Start, Stop);
}
