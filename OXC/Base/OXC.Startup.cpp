#include "OXC/Base/OXC.Startup.h"

#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

void InitializeFoundation() {
  InitializeUtilsCommon();
  InitializeThreading();
  InitializeFastCode();
  InitializeStrings();
}

void FinalizeFoundation() {
  FinalizeStrings();
  FinalizeThreading();
  FinalizeUtilsCommon();
}
