// Start-up and shutdown of the UI framework's modules, after the graphics library's
// (InitializeGraphics); shutdown runs before the graphics library's end, in the reverse order.
// Each module of the framework that registers something at start-up adds its step here, in the
// order the program needs them: the application object first (it reads the system theme before
// any window exists), then the crash-report filter, then the theme resource classes.
#pragma once

void InitializeUI();
void FinalizeUI();
