#include "OXC/Base/OXC.Startup.h"

#include "OXC/Base/OXC.Expressions.h"
#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.ObjectLinks.h"
#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Timers.h"
#include "OXC/Base/OXC.Utils.Clipboard.h"
#include "OXC/Base/OXC.Utils.CommandLine.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.Watcher.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Messaging.h"
#include "OXC/Base/OXC.Utils.Strings.UTF8.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "OXC/Base/ZombiesTrap.h"

void InitializeFoundation() {
  InitializeZombiesTrap();  // first: objects released during start-up are trapped too
  InitializeUtilsCommon();
  InitializeThreading();
  InitializeMessaging();
  InitializeMainThreadQueue();
  InitializeFastCode();
  InitializeUTF8Codec();
  InitializeStrings();
  InitializeObjectLinks();
  InitializeLogger();
  InitializeClipboard();
  InitializeTimers();
  InitializeDriveManager();
  InitializeCommandLine();
}

void FinalizeFoundation() {
  FinalizeThreadingPool();  // made on first use; its tasks may still use every module below
  FinalizeExpressions();    // the shared factories, made on first use
  FinalizeMUI();
  FinalizeCommandLine();
  FinalizeDriveManager();
  FinalizeTimers();
  FinalizeClipboard();
  FinalizeLogger();
  FinalizeObjectLinks();
  FinalizeStrings();
  FinalizeMainThreadQueue();
  FinalizeMessaging();
  FinalizeThreading();
  FinalizeUtilsCommon();
  FinalizeZombiesTrap();  // last: the others' released objects are held until here
}
