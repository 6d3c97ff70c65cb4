#include "audio/OXR.Startup.h"

#include "audio/OXR.AudioTypes.h"

void InitializeAudio() {
  InitializeAudioTypes();
}

void FinalizeAudio() {
  FinalizeAudioTypes();
}
