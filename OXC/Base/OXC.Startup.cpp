#include "OXC/Base/OXC.Startup.h"

#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.Threading.h"

void InitializeFoundation() {
  InitializeThreading();
  InitializeFastCode();
}

void FinalizeFoundation() {
  FinalizeThreading();
}
