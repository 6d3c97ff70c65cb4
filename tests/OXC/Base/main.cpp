/*
 * Passes the command line to RunTestProgram and exits with its result.
 */
#include "TestMain.h"

int main(int argc, char** argv) {
  return RunTestProgram(argc, argv);
}
