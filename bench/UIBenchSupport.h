// The start-up of the UI framework's benchmarks: the graphics and UI libraries on the headless
// back end, with the root theme filled by the benchmark's own loader while they run.
#pragma once

#include <cstdlib>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "ui/OXC.UI.Resources.h"
#include "ui/OXC.UI.Startup.h"

inline int oxUIBenchMain(int argc, char** argv, const char* Peer, TOXCResourceCollectionLoader Loader) {
  setenv("OXC_BACKEND", "headless", 1);
  TOXCResourceCollectionLoader Previous = nullptr;
  auto Prepare = [&] {
    InitializeGraphics();
    InitializeUI();
    Previous = oxSetResourceCollectionLoader(Loader);
    return 0;
  };
  auto Finish = [&] {
    FinalizeUI();
    oxSetResourceCollectionLoader(Previous);
    FinalizeGraphics();
  };
  return oxBenchMain(argc, argv, Peer, Prepare, Finish);
}
