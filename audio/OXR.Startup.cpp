#include "audio/OXR.Startup.h"

#include "audio/OXR.AudioTypes.h"
#include "audio/OXR.FileInfo.Formatter.h"

void InitializeAudio() {
  InitializeAudioTypes();
}

void FinalizeAudio() {
  FinalizeFileInfoFormatter();  // the demo track, made on first use
  FinalizeAudioTypes();
}
