#include "platform/rtl/System.Init.h"

#include "platform/rtl/System.SysUtils.h"

void InitializeRuntime() {
  InitializeSysUtils();
}

void FinalizeRuntime() {
  FinalizeSysUtils();
}
