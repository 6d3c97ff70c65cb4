// Start-up and shutdown of the skin model, after the foundation's (InitializeFoundation), the
// graphics library's (InitializeGraphics) and the track-information modules' (InitializeAudio);
// shutdown runs before theirs. Each module of the skin model that registers something at start-up
// adds its step here, lowest module first.
#pragma once

void InitializeSkinModel();
void FinalizeSkinModel();
