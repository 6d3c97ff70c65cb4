// Start-up and shutdown of the platform as a whole: the run-time's modules, then the message
// system, which needs the main thread's id and queue of calls, then the raster stand-in's object
// table with its stock objects, then the stand-ins' modules in the table of run-time loading.
// Shutdown runs in the reverse order. The program entry, the test programs, the benchmarks and
// the fuzz targets call these before the start-up of the layers above the platform.
#pragma once

void InitializePlatform();
void FinalizePlatform();
