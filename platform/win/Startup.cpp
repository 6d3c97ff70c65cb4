#include "platform/win/Startup.h"

#include "platform/d2d/D2D1.h"
#include "platform/d2d/D3D11.h"
#include "platform/d2d/DWrite.h"
#include "platform/rtl/System.Init.h"
#include "platform/win/Cursors.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/Messages.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowBackend.h"

void InitializePlatform() {
  InitializeRuntime();
  InitializeMessages();
  InitializeGdi();
  win_detail::InitializeSystemSettings();
  // The back end is chosen now, with no lock held: opening a display fills the settings record
  // and the monitor list.
  win_detail::Backend();
  RegisterOle32Library();
  RegisterD3D11Library();
  RegisterD2D1Library();
  RegisterDWriteLibrary();
}

void FinalizePlatform() {
  FinalizeGdi();
  FinalizeMessages();
  FinalizeRuntime();
}
