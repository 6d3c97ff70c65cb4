// Start-up and shutdown of the run-time's modules, in dependency order. Nothing relies on the
// order of C++ static initialisation: the program entry and each test program call these.
#pragma once

void InitializeRuntime();
void FinalizeRuntime();
