#include "OXC/Base/OXC.Startup.h"
#include "TestMain.h"
#include "audio/OXR.Startup.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

namespace {

void Start() {
  InitializeFoundation();
  InitializeGraphics();
  InitializeAudio();
  InitializeSkinModel();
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
