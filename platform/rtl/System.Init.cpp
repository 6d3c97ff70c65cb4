#include "platform/rtl/System.Init.h"

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"

void InitializeRuntime() {
  InitializeSysUtils();
  InitializeEncodings();
  InitializeThreads();
}

void FinalizeRuntime() {
  FinalizeThreads();
  FinalizeEncodings();
  FinalizeSysUtils();
}
