#include "ui/OXC.UI.Startup.h"

#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Resources.h"

void InitializeUI() {
  // Exception catching on, the settings timer and window, and one reading of the system theme.
  InitializeApplication();
  // The crash-report filter, which asks the application whether to catch, comes here.
  // The theme resource classes, found by name when collections are streamed.
  InitializeResources();
}

void FinalizeUI() {
  // In the reverse order: the root theme collection and the resource classes, the filter, then
  // the application's settings window and timer.
  FinalizeResources();
  FinalizeApplication();
}
