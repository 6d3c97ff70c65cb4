// The mains of the benchmark programs over the skin model: the graphics (and, for the programs
// that read whole skins, the audio) and the skin model started after the flags are read and ended
// after the run, around the program's own Prepare and Finish (see oxBenchMain).
#pragma once

#include "BenchMain.h"
#include "audio/OXR.Startup.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

// Graphics, then the skin model, before Prepare; ended in the reverse order after Finish.
template <class TPrepare, class TFinish>
int oxSkinBenchMain(int argc, char** argv, const char* Peer, TPrepare Prepare, TFinish Finish) {
  return oxBenchMain(
      argc, argv, Peer,
      [&] {
        InitializeGraphics();
        InitializeSkinModel();
        return Prepare();
      },
      [&] {
        Finish();
        FinalizeSkinModel();
        FinalizeGraphics();
      });
}

template <class TPrepare>
int oxSkinBenchMain(int argc, char** argv, const char* Peer, TPrepare Prepare) {
  return oxSkinBenchMain(argc, argv, Peer, Prepare, [] {});
}

// As oxSkinBenchMain, with the audio started between the graphics and the skin model.
template <class TPrepare, class TFinish>
int oxSkinAudioBenchMain(int argc, char** argv, const char* Peer, TPrepare Prepare, TFinish Finish) {
  return oxBenchMain(
      argc, argv, Peer,
      [&] {
        InitializeGraphics();
        InitializeAudio();
        InitializeSkinModel();
        return Prepare();
      },
      [&] {
        Finish();
        FinalizeSkinModel();
        FinalizeAudio();
        FinalizeGraphics();
      });
}
