// The platform's thread pool: work items handed over with QueueUserWorkItem run on a set of
// worker threads of the process. Ordinary items share a bounded number of threads (the default
// size); an item flagged WT_EXECUTELONGFUNCTION may block for long, so it gets a thread of its own
// when none is idle, up to a hard limit. Threads above the default size retire when idle.
#pragma once

#include "platform/rtl/System.h"

using LPTHREAD_START_ROUTINE = Cardinal (*)(void* Parameter);

inline constexpr Cardinal WT_EXECUTEDEFAULT = 0x00000000u;
inline constexpr Cardinal WT_EXECUTELONGFUNCTION = 0x00000010u;

// Queues Function(Context). False, with the last error set (GetLastError of System.Events.h), when no
// function is given or the pool cannot take the item (the pool is shut down, or no thread can be
// made and none exists). An exception that escapes the function is dropped.
Boolean QueueUserWorkItem(LPTHREAD_START_ROUTINE Function, void* Context, Cardinal Flags);

struct TThreadPoolInfo {
  Integer DefaultSize = 0;  // threads that ordinary items share: 2 x the processors, at least 4
  Integer MaxSize = 0;      // the hard limit that long items may grow the pool to
  Integer Threads = 0;      // threads alive now
  Integer Idle = 0;         // threads waiting for work
  Integer Queued = 0;       // items waiting for a thread
};
TThreadPoolInfo ThreadPoolInfo();

// Lets the queued and running items end, then ends every pool thread; items queued afterwards are
// refused. On the main thread the calls that items synchronize keep running meanwhile.
void ShutdownThreadPool();
