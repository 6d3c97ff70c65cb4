// Start-up and shutdown of the run-time's modules, in dependency order. Nothing relies on the
// order of C++ static initialisation. The run-time starts nothing of the layers above it: the
// program and the test programs call InitializePlatform (platform/win/Startup.h), which runs
// this first; a program of the run-time alone may call these directly.
#pragma once

void InitializeRuntime();
void FinalizeRuntime();
