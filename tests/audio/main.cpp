/*
 * Hands the test runner hooks that set up and tear down audio.
 */
#include "OXC/Base/OXC.Startup.h"
#include "TestMain.h"
#include "audio/OXR.Startup.h"

namespace {

void Start() {
  InitializeFoundation();
  InitializeAudio();
}

void Stop() {
  // Reverse of Start's order: audio ends while the foundation is still up.
  FinalizeAudio();
  FinalizeFoundation();
}

}  // namespace

int main(int argc, char** argv) {
  return RunTestProgram(argc, argv, Start, Stop);
}
