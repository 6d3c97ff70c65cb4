/*
 * Wraps events, stoppable and pausable threads, tick arithmetic and the thread pool, and runs
 * batches of items on that pool until the last one has ended. Waits come in two kinds: through
 * oxWaitForObject the main thread keeps serving synchronized calls, while the no-synchronize wait
 * simply blocks. Batches share one lock and one event, both created on demand, so they run one
 * after another. A batch's records live in its caller's frame, which must outlast every queued
 * part.
 */
#include "OXC/Base/OXC.Threading.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"

namespace {

constexpr Cardinal MainThreadSlice = 100;

Cardinal WaitHandlesOnly(Cardinal Count, const HANDLE* Handles, Cardinal Milliseconds) {
  return WaitForMultipleObjects(Count, Handles, false, Milliseconds);
}

// Fits waits on a single handle only: an index above WAIT_OBJECT_0 would come out as wrError.
TWaitResult WaitResultOf(Cardinal R) {
  switch (R) {
    case WAIT_OBJECT_0:
      return wrSignaled;
    case WAIT_ABANDONED_0:
      return wrAbandoned;
    case WAIT_TIMEOUT:
      return wrTimeout;
    default:
      return wrError;
  }
}

// Tick counts wrap at 32 bits: Start 0xFFFFFFF0 and Now 0x10 give 15 + 16 = 31.
Cardinal ElapsedTicks(Cardinal Start, Cardinal Now) {
  // The wrapped case counts one tick less than the true distance, as the system always has.
  return Now >= Start ? Now - Start : 0xFFFFFFFFu - Start + Now;
}

// ---------------------------------------------------------------------------------------------
// The state of the split-and-wait operation.

struct TOperation {
  TOXCMultithreadedOperation::TProc Proc = nullptr;
  std::atomic<Integer> Outstanding{0};
  TOXCEvent* Event = nullptr;
};

struct TOperationPart {
  TOperation* Operation;
  Pointer Item;
};

// Guards creation of the lock by a caller that came before module start.
std::mutex GOperationStateLock;
TOXCCriticalSection* GOperationLock = nullptr;
TOXCEvent* GOperationEvent = nullptr;

TOXCCriticalSection& OperationLock() {
  std::lock_guard G(GOperationStateLock);
  if (!GOperationLock) GOperationLock = CreateObject<TOXCCriticalSection>(nullptr, u"MultithreadedOperation");
  return *GOperationLock;
}

TOXCEvent& OperationEvent() {
  std::lock_guard G(GOperationStateLock);
  // Manual reset, initially unsignaled: once signaled it stays so until the next batch resets it.
  if (!GOperationEvent) GOperationEvent = CreateObject<TOXCEvent>(true, false);
  return *GOperationEvent;
}

void PartDone(TOperation& Op, Integer Parts) {
  // fetch_sub returns the count before the subtraction, so only the call that brings it to zero
  // signals.
  if (Op.Outstanding.fetch_sub(Parts) == Parts) Op.Event->Signal();
}

Cardinal RunPart(Pointer Context) {
  auto& Part = *static_cast<TOperationPart*>(Context);
  TOperation& Op = *Part.Operation;
  try {
    Op.Proc(Part.Item);
  } catch (...) {
    // A failing part still counts as done.
  }
  // Must come last: once the count reaches zero the caller may return, and Part and Op go with its
  // frame.
  PartDone(Op, 1);
  return 0;
}

}  // namespace

TOXCMainThreadWaitProc oxMainThreadWait = WaitHandlesOnly;
void (*oxDeliverSentMessages)() = nullptr;

// ---------------------------------------------------------------------------------------------
// TOXCEvent

TOXCEvent::TOXCEvent(Boolean ManualReset, Boolean InitialState)
    : FHandle(CreateEvent(ManualReset, InitialState)) {
  if (!FHandle) RaiseLastOSError(static_cast<Integer>(GetLastError()));
}

TOXCEvent::~TOXCEvent() {
  if (FHandle) CloseHandle(std::exchange(FHandle, nullptr));
}

Boolean TOXCEvent::WaitFor(Cardinal Timeout) {
  return oxWaitForObject(FHandle, Timeout) == wrSignaled;
}

Boolean TOXCEvent::WaitForNoSynchronize(Cardinal Timeout) {
  return WaitForSingleObject(FHandle, Timeout) == WAIT_OBJECT_0;
}

void TOXCEvent::Signal() {
  SetEvent(FHandle);
}

void TOXCEvent::Reset() {
  ResetEvent(FHandle);
}

// ---------------------------------------------------------------------------------------------
// TOXCThread

HRESULT TOXCThread::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

void TOXCThread::TerminateRequest() {
  if (Terminated()) return;
  // Terminated first, so that a thread started only to end sees it from its first step.
  Terminate();
  if (Suspended()) SetSuspended(false);
}

void TOXCThread::BeforeDestruction() {
  // The platform waits for the thread; it must be asked to stop first, and must no longer free
  // itself once it has.
  SetFreeOnTerminate(false);
  TerminateRequest();
  inherited::BeforeDestruction();
}

// The event is signaled while the thread may run, so a new thread starts unpaused.
TOXCPauseableThread::TOXCPauseableThread(Boolean CreateSuspended)
    : TOXCThread(CreateSuspended), FPauseEvent(CreateObject<TOXCEvent>(true, true)) {}

void TOXCPauseableThread::SetPaused(Boolean Value) {
  if (Value)
    FPauseEvent->Reset();
  else
    FPauseEvent->Signal();
}

void TOXCPauseableThread::TerminateRequest() {
  // Wakes a thread blocked in WaitForUnpause, which could not notice the termination otherwise.
  // That wait may thus return true just before Terminated is set.
  SetPaused(false);
  inherited::TerminateRequest();
}

// False means either terminated or timed out.
Boolean TOXCPauseableThread::WaitForUnpause(Cardinal Timeout) {
  if (Terminated()) return false;
  return FPauseEvent->WaitFor(Timeout);
}

// ---------------------------------------------------------------------------------------------
// TOXCMultithreadedOperation

void TOXCMultithreadedOperation::Run(Pointer* Items, Integer Count, TProc Proc) {
  if (Count <= 0) return;
  // Held for the whole batch because the event is shared. A Proc on a pool thread must not call
  // Run with items: it would wait for this lock while the outer Run waits for it.
  TOXCLockGuard Guard(OperationLock());
  TOperation Op;
  Op.Proc = Proc;
  Op.Outstanding = Count;
  Op.Event = &OperationEvent();
  // Sized once, since the pool gets the addresses of its elements.
  std::vector<TOperationPart> Parts(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I)
    Parts[static_cast<size_t>(I)] = TOperationPart{&Op, Items[I]};
  if (Count == 1) {
    RunPart(&Parts[0]);
    return;
  }
  // Clears the signal of an earlier batch. After queueing it could erase this batch's own signal.
  Op.Event->Reset();
  for (Integer I = 0; I < Count; ++I) {
    try {
      oxQueueWorkItem(RunPart, &Parts[static_cast<size_t>(I)]);
    } catch (...) {
      // The parts already queued use this frame: let them end before the error goes up.
      PartDone(Op, Count - I);
      // The refused part and those after it were counted off above: with 8 parts and a refusal at
      // index 3, that is 5, leaving the 3 queued ones to signal.
      Op.Event->WaitForNoSynchronize(INFINITE);
      throw;
    }
  }
  Op.Event->WaitForNoSynchronize(INFINITE);
}

// ---------------------------------------------------------------------------------------------
// Free routines

Boolean oxIsMainThread() {
  return CurrentThreadId() == MainThreadID();
}

TWaitResult oxWaitForObject(HANDLE Handle, Cardinal Timeout) {
  if (!oxIsMainThread()) return WaitResultOf(WaitForSingleObject(Handle, Timeout));

  const Cardinal First = WaitForSingleObject(Handle, 0);
  // A handle that is not open fails here, whatever the time-out.
  if (First != WAIT_TIMEOUT || Timeout == 0) return WaitResultOf(First);

  const Cardinal StartTick = TThread::GetTickCount();
  const Cardinal Slice = std::min(Timeout, MainThreadSlice);
  // The order fixes the result codes below: the handle first, then the event for pending
  // synchronized calls.
  const HANDLE Handles[2] = {Handle, SyncEvent()};
  for (;;) {
    switch (const Cardinal R = oxMainThreadWait(2, Handles, Slice)) {
      case WAIT_OBJECT_0:
        return wrSignaled;
      case WAIT_OBJECT_0 + 1:
        CheckSynchronize(0);
        break;
      // Two handles alone cannot give this index; it is for a replacement wait routine.
      case WAIT_OBJECT_0 + 2:
        if (oxDeliverSentMessages) oxDeliverSentMessages();
        break;
      case WAIT_ABANDONED_0:
        return wrAbandoned;
      case WAIT_FAILED:
        return wrError;
      default:
        (void)R;
        break;
    }
    // Checked after every round, with slices not shortened at the end: a time-out of 250 in quiet
    // slices of 100 ends after about 300.
    if (oxIsTimeout(StartTick, Timeout)) return wrTimeout;
  }
}

// On a time-out StartTick moves to now, which starts the next interval. Zero and INFINITE never
// time out.
Boolean oxIsTimeout(Cardinal& StartTick, Cardinal Timeout) {
  if (Timeout == 0 || Timeout == INFINITE) return false;
  const Cardinal Now = TThread::GetTickCount();
  if (ElapsedTicks(StartTick, Now) < Timeout) return false;
  StartTick = Now;
  return true;
}

// Chosen for a const start tick, which stays put, so later calls measure from the same start.
Boolean oxIsTimeout(const Cardinal& StartTick, Cardinal Timeout) {
  if (Timeout == 0 || Timeout == INFINITE) return false;
  return Timeout <= ElapsedTicks(StartTick, TThread::GetTickCount());
}

void oxQueueWorkItem(LPTHREAD_START_ROUTINE Routine, Pointer Context) {
  if (!QueueUserWorkItem(Routine, Context, WT_EXECUTELONGFUNCTION))
    RaiseLastOSError(static_cast<Integer>(GetLastError()));
}

// ---------------------------------------------------------------------------------------------
// Module start and end

void InitializeThreading() {
  OperationLock();
  IsMultiThread = true;
  TThread::NameThreadForDebugging(u"Main");
}

void FinalizeThreading() {
  TOXCEvent* Event;
  TOXCCriticalSection* Lock;
  {
    // Only the pointers are taken under the mutex; the objects are freed after it is released. The
    // event is null if no batch ever ran.
    std::lock_guard G(GOperationStateLock);
    Event = std::exchange(GOperationEvent, nullptr);
    Lock = std::exchange(GOperationLock, nullptr);
  }
  FreeObject(Event);
  FreeObject(Lock);
}
