// The process-wide queue of calls that any thread hands to the main thread, tagged with an owner
// so that an object can withdraw its pending calls before it dies. Calls run on the main thread,
// one at a time, first in first out; an exception of a call is logged and goes no further.
#pragma once

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.h"

class TOXCMainThread {
 public:
  // One call: a method or a procedure, and the tag it can be withdrawn by.
  struct TSynchronizeRecord {
    TThreadMethod Method;
    TProc Proc;
    Pointer Owner = nullptr;
  };

  // With Wait, the call has run when Run returns: at once on the main thread, else the caller
  // blocks until the main thread has run it (such a call is never queued, so it cannot be
  // withdrawn). Without Wait the call is queued and runs at the next synchronization point of
  // the main thread, also when the caller is the main thread itself.
  static void Run(const TThreadMethod& Method, Boolean Wait, Pointer Owner);
  static void Run(const TProc& Proc, Boolean Wait, Pointer Owner);
  static void Run(const TProc& Proc) { Run(Proc, true, nullptr); }
  static void RunAsync(const TThreadMethod& Method, Pointer Owner = nullptr) { Run(Method, false, Owner); }
  static void RunAsyncProc(const TProc& Proc, Pointer Owner = nullptr) { Run(Proc, false, Owner); }

  // Withdraws every queued call of that member function, whatever object it is bound to.
  static void Unsubscribe(const TThreadMethod& Method);
  // Withdraws every queued call registered with that owner.
  static void UnsubscribeOwner(Pointer Owner);
};

// TOXCMainThread::Run with the method, the wait flag and no owner.
void oxRunInMainThread(const TThreadMethod& Method, Boolean Wait);
// Nothing for an empty method; mode 0 calls it at once on the calling thread, 1 on the main
// thread waiting for it, any other mode on the main thread without waiting.
void oxRunMethod(const TThreadMethod& Method, Byte Mode);

// Module start and end: the queue is made empty; at the end pending calls are discarded unrun.
void InitializeMainThreadQueue();
void FinalizeMainThreadQueue();
