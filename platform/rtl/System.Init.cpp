#include "platform/rtl/System.Init.h"

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.ThreadPool.h"

void InitializeRuntime() {
  InitializeSysUtils();
  InitializeEncodings();
  InitializeThreads();
}

void FinalizeRuntime() {
  // The pool's items may still wait for the main thread's queue, so the pool ends before it.
  ShutdownThreadPool();
  FinalizeThreads();
  FinalizeEncodings();
  FinalizeSysUtils();
}
