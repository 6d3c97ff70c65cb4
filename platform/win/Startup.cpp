#include "platform/win/Startup.h"

#include "platform/d2d/D3D11.h"
#include "platform/rtl/System.Init.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/Messages.h"

void InitializePlatform() {
  InitializeRuntime();
  InitializeMessages();
  InitializeGdi();
  RegisterD3D11Library();
}

void FinalizePlatform() {
  FinalizeGdi();
  FinalizeMessages();
  FinalizeRuntime();
}
