/*
 * Runs the linked tests between InitializeFoundation and FinalizeFoundation, inside the platform's
 * own start-up and shutdown.
 */
#include "OXC/Base/OXC.Startup.h"
#include "TestMain.h"

int main(int argc, char** argv) {
  return RunTestProgram(argc, argv, InitializeFoundation, FinalizeFoundation);
}
