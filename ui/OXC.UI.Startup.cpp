#include "ui/OXC.UI.Startup.h"

void InitializeUI() {
  // 1. The application object: exception catching on, the settings timer and window, and one
  //    reading of the system theme.
  // 2. The crash-report filter, which asks the application whether to catch.
  // 3. The theme resource classes, found by name when collections are streamed.
}

void FinalizeUI() {
  // In the reverse order: the root theme collection and the resource classes, the filter, then
  // the application's settings window and timer.
}
