// Start-up and shutdown of the track-information modules, after the foundation library's
// (InitializeFoundation); shutdown runs before the foundation's end.
#pragma once

void InitializeAudio();
void FinalizeAudio();
