#include "platform/rtl/System.Init.h"

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Messages.h"

void InitializeRuntime() {
  InitializeSysUtils();
  InitializeEncodings();
  InitializeThreads();
  InitializeMessages();
}

void FinalizeRuntime() {
  FinalizeMessages();
  FinalizeThreads();
  FinalizeEncodings();
  FinalizeSysUtils();
}
