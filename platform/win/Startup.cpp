#include "platform/win/Startup.h"

#include "platform/rtl/System.Init.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/Messages.h"

void InitializePlatform() {
  InitializeRuntime();
  InitializeMessages();
  InitializeGdi();
}

void FinalizePlatform() {
  FinalizeGdi();
  FinalizeMessages();
  FinalizeRuntime();
}
