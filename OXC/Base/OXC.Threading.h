// The system's threading layer: the event whose wait keeps the main thread responsive, the bases
// of the system's own threads, the split-and-wait operation over the thread pool, and the free
// wait, time-out and work-item routines. The spin lock is OXC.Threading.Lock, the queue of calls
// for the main thread OXC.Threading.MainThread.
#pragma once

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.ThreadPool.h"
#include "platform/rtl/System.h"

// An event object that it owns and closes.
class TOXCEvent : public TObject {
  OXC_CLASS(TOXCEvent, TObject)
 public:
  // Manual reset, unsignalled.
  TOXCEvent() : TOXCEvent(true, false) {}
  TOXCEvent(Boolean ManualReset, Boolean InitialState);
  ~TOXCEvent() override;

  // True when signalled within the time-out; a wait on the main thread keeps serving the calls
  // queued for it (oxWaitForObject).
  Boolean WaitFor(Cardinal Timeout = INFINITE);
  // A plain wait that serves nothing.
  Boolean WaitForNoSynchronize(Cardinal Timeout = INFINITE);
  void Signal();
  void Reset();
  HANDLE Handle() const noexcept { return FHandle; }

 private:
  HANDLE FHandle = nullptr;
};

// The base of the system's threads. It answers interfaces without reference counting.
class TOXCThread : public TThread, public virtual IInterface {
  OXC_CLASS(TOXCThread, TThread)
 public:
  using TThread::TThread;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // Unless already terminated: starts a thread that has not started, then terminates it.
  virtual void TerminateRequest();
  // Clears FreeOnTerminate, asks the thread to stop (TerminateRequest), then the platform's
  // BeforeDestruction waits for it, before any destructor runs.
  void BeforeDestruction() override;
};

// A thread that can be paused between two passes of its work: it runs while PauseEvent is
// signalled and pauses while it is reset.
class TOXCPauseableThread : public TOXCThread {
  OXC_CLASS(TOXCPauseableThread, TOXCThread)
 public:
  explicit TOXCPauseableThread(Boolean CreateSuspended);

  virtual void SetPaused(Boolean Value);
  // Unpauses first, so that a paused thread wakes up to see it is terminated.
  void TerminateRequest() override;
  // False at once when terminated; else waits up to Timeout for the thread to be unpaused.
  Boolean WaitForUnpause(Cardinal Timeout);

 protected:
  TOXCEvent& PauseEvent() const noexcept { return *FPauseEvent; }

 private:
  TOwned<TOXCEvent> FPauseEvent;
};

// Runs one procedure over the items of an array on the thread pool and returns when every call
// has ended. One operation runs at a time in the whole process; a second caller waits for the
// first. The caller's thread is blocked meanwhile and serves nothing (not even on the main
// thread). An exception raised by a call is dropped; that call still counts as done. A call
// must not start an operation of its own from a pool thread: it would wait for the one it is
// part of.
class TOXCMultithreadedOperation {
 public:
  using TProc = void (*)(Pointer Item);
  // Count <= 0 does nothing; a single item runs on the calling thread.
  static void Run(Pointer* Items, Integer Count, TProc Proc);
};

// True on the thread whose id the platform recorded as the main thread's.
Boolean oxIsMainThread();

// Waits for an object. On the main thread the calls queued for it keep running while it waits,
// in slices of at most 100 ms, and so do sent messages once the message core installs its wait.
TWaitResult oxWaitForObject(HANDLE Handle, Cardinal Timeout);

// The time-out test on the 32-bit tick count: whether Timeout ms have passed since StartTick
// (a Timeout of 0 or INFINITE never passes). This form moves StartTick to now when they have.
Boolean oxIsTimeout(Cardinal& StartTick, Cardinal Timeout);
// The form that only compares; a constant or temporary start tick chooses it.
Boolean oxIsTimeout(const Cardinal& StartTick, Cardinal Timeout);

// Hands Routine(Context) to the thread pool as a long function; EOSError when the pool refuses.
void oxQueueWorkItem(LPTHREAD_START_ROUTINE Routine, Pointer Context);

// One slice of the main thread's wait, in the manner of MsgWaitForMultipleObjects for sent
// messages: WAIT_OBJECT_0 + i when handle i is signalled, WAIT_OBJECT_0 + Count when a sent message
// waits, WAIT_TIMEOUT, WAIT_ABANDONED_0 + i or WAIT_FAILED. Until the message core installs its own
// (together with oxDeliverSentMessages), it waits for the handles only.
using TOXCMainThreadWaitProc = Cardinal (*)(Cardinal Count, const HANDLE* Handles, Cardinal Milliseconds);
extern TOXCMainThreadWaitProc oxMainThreadWait;
// Lets the sent messages that are waiting be delivered; nothing until the message core sets it.
extern void (*oxDeliverSentMessages)();

// Module start and end: the operation lock, the multithreaded flag and the main thread's name.
void InitializeThreading();
void FinalizeThreading();
