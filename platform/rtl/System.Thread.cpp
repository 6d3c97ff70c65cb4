/*
 * Runs calls from other threads on the main thread, manages the life of thread objects and
 * measures processor load. Calls travel as entries through one locked list: a caller appends an
 * entry and signals an event, and the main thread swaps the list out and runs it in order. A
 * waiting caller sleeps on a waiter in its own stack frame until the main thread stores the
 * outcome there. A thread object starts its system thread in the constructor but holds it at a
 * gate, which opens once, either to run or to give up. InitializeThreads has to run on the main
 * thread before any of this, because its caller's id decides who may drain the list.
 */
#include "platform/rtl/System.Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <deque>
#include <fstream>
#include <sstream>

#include "platform/rtl/System.Clock.h"

std::atomic<Boolean> IsMultiThread{false};

namespace {

// While this is 0 no thread counts as the main one, so CheckSynchronize raises for every caller.
std::atomic<Cardinal> GMainThreadID{0};
std::atomic<Integer> GCPUCountOverride{0};
std::atomic<TWakeMainThreadProc> GWakeMainThread{nullptr};
thread_local TThread* GCurrentThread = nullptr;

// ---------------------------------------------------------------------------------------------
// The queue of calls for the main thread.

struct TSyncWaiter {
  // Lock guards Done and Error. Done is the wait's predicate, so a spurious wake-up, or a finish
  // that comes before the wait begins, does no harm.
  std::mutex Lock;
  std::condition_variable DoneChanged;
  bool Done = false;
  std::exception_ptr Error;
};

// Normally one of Method and Proc is set; with neither, Run does nothing. Thread is only a key for
// RemoveQueuedEvents and is not dereferenced here.
struct TSyncEntry {
  TThread* Thread = nullptr;
  TThreadMethod Method;
  TThreadProcedure Proc;
  TSyncWaiter* Waiter = nullptr;  // set for a call that a thread waits for

  void Run() const {
    if (Method)
      Method();
    else if (Proc)
      Proc();
  }
};

// Guards both GSyncList and GSyncEvent, so that the event's state and the list's content change
// together.
std::mutex GSyncLock;
std::deque<TSyncEntry> GSyncList;
HANDLE GSyncEvent = nullptr;

// The caller must hold GSyncLock; otherwise two threads could each create an event on first use.
HANDLE SyncEventLocked() {
  if (!GSyncEvent) GSyncEvent = CreateEvent(true, false);
  return GSyncEvent;
}

void FinishWaiter(TSyncWaiter& W, std::exception_ptr Error) {
  // Notifying under the lock matters: the waiter lives on the waiting thread's stack and may be
  // gone as soon as that thread can see Done. W must not be touched after this function.
  std::lock_guard G(W.Lock);
  W.Error = std::move(Error);
  W.Done = true;
  W.DoneChanged.notify_all();
}

void Enqueue(TSyncEntry Entry) {
  {
    std::lock_guard G(GSyncLock);
    GSyncList.push_back(std::move(Entry));
    SetEvent(SyncEventLocked());
  }
  // Called after GSyncLock is left, so the hook may itself use the queue without deadlocking.
  if (TWakeMainThreadProc Wake = GWakeMainThread.load()) Wake();
}

bool OnMainThread() {
  return CurrentThreadId() == GMainThreadID.load();
}

void SynchronizeEntry(TSyncEntry Entry) {
  if (OnMainThread()) {
    Entry.Run();
    return;
  }
  // The entry points into this stack frame, so the function may not leave before Done is set. For
  // that reason RemoveQueued passes over entries with a waiter, and FinalizeThreads finishes those
  // still in the list.
  TSyncWaiter Waiter;
  Entry.Waiter = &Waiter;
  Enqueue(std::move(Entry));
  std::unique_lock L(Waiter.Lock);
  Waiter.DoneChanged.wait(L, [&] { return Waiter.Done; });
  if (Waiter.Error) std::rethrow_exception(Waiter.Error);
}

void QueueEntry(TSyncEntry Entry, bool Force) {
  if (!Force && OnMainThread()) {
    Entry.Run();
    return;
  }
  Enqueue(std::move(Entry));
}

// Withdraws the matching entries that nobody waits for. Dropping one with a waiter would leave its
// thread asleep for good.
template <class Pred>
void RemoveQueued(Pred Matches) {
  std::deque<TSyncEntry> Removed;  // their closures are released after the lock is left
  std::lock_guard G(GSyncLock);
  for (auto It = GSyncList.begin(); It != GSyncList.end();) {
    if (!It->Waiter && Matches(*It)) {
      Removed.push_back(std::move(*It));
      It = GSyncList.erase(It);
    } else {
      ++It;
    }
  }
}

}  // namespace

Cardinal CurrentThreadId() noexcept {
  // Cached per thread, so the system call is made once in each thread.
  thread_local const Cardinal Id = static_cast<Cardinal>(::syscall(SYS_gettid));
  return Id;
}

Cardinal MainThreadID() noexcept {
  return GMainThreadID.load();
}

Integer CPUCount() noexcept {
  if (Integer Override = GCPUCountOverride.load(); Override > 0) return Override;
  static const Integer Machine = [] {
    long N = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; one processor is then assumed.
    return N > 0 ? static_cast<Integer>(N) : 1;
  }();
  return Machine;
}

void SetCPUCount(Integer Count) noexcept {
  GCPUCountOverride = Count > 0 ? Count : 0;
}

HANDLE SyncEvent() {
  std::lock_guard G(GSyncLock);
  return SyncEventLocked();
}

namespace {
std::mutex GMessageWaitHooksLock;
TMessageWaitHooks GMessageWaitHooks;

// Returns a copy, so the lock is not held while a hook runs, which may take long.
TMessageWaitHooks MessageWaitHooks() {
  std::lock_guard G(GMessageWaitHooksLock);
  return GMessageWaitHooks;
}
}  // namespace

void SetMessageWaitHooks(const TMessageWaitHooks& Hooks) noexcept {
  std::lock_guard G(GMessageWaitHooksLock);
  GMessageWaitHooks = Hooks;
}

void SetWakeMainThread(TWakeMainThreadProc Proc) noexcept {
  GWakeMainThread = Proc;
}

Boolean CheckSynchronize(Integer Timeout) {
  if (!OnMainThread()) throw EThread(ThreadConst::SCheckSynchronizeError, {CurrentThreadId()});
  // The result is not needed: after a timeout the list is simply found empty and the function
  // returns false.
  if (Timeout > 0) WaitForSingleObject(SyncEvent(), static_cast<Cardinal>(Timeout));
  std::deque<TSyncEntry> Work;
  {
    std::lock_guard G(GSyncLock);
    // Reset before taking the list: a call queued after this point signals the event again.
    ResetEvent(SyncEventLocked());
    // Running from a private list keeps GSyncLock free, so a call may queue further calls; those
    // wait for the next drain.
    Work.swap(GSyncList);
  }
  if (Work.empty()) return false;
  while (!Work.empty()) {
    // Taken off the list before it runs, so a call that raises is not queued again with the rest.
    TSyncEntry Entry = std::move(Work.front());
    Work.pop_front();
    if (Entry.Waiter) {
      // An exception of a waited-for call belongs to the waiting thread, so it is passed over
      // there and the drain goes on.
      std::exception_ptr Error;
      try {
        Entry.Run();
      } catch (...) {
        Error = std::current_exception();
      }
      FinishWaiter(*Entry.Waiter, std::move(Error));
      continue;
    }
    try {
      Entry.Run();
    } catch (...) {
      // The calls behind the failed one keep their place at the head of the queue.
      std::lock_guard G(GSyncLock);
      // Moved from the back to the front to keep the order: if A fails with B and C behind it and
      // D was queued meanwhile, C and then B go in front, giving B, C, D.
      while (!Work.empty()) {
        GSyncList.push_front(std::move(Work.back()));
        Work.pop_back();
      }
      // The event was reset when the list was taken, so without this signal the returned calls
      // could lie unnoticed until another one is queued.
      if (!GSyncList.empty()) SetEvent(SyncEventLocked());
      throw;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TThread

TThread::TThread(Boolean CreateSuspended) : FCreateSuspended(CreateSuspended) {
  IsMultiThread = true;
  FFinishedEvent = CreateEvent(true, false);
  if (!FFinishedEvent)
    throw EThread(ThreadConst::SThreadCreateError, {SysErrorMessage(Integer(GetLastError()))});
  try {
    // The system thread starts here but stops in ThreadMain until Release, so Execute cannot run
    // on a half-constructed derived object.
    FThread = std::thread([this] { ThreadMain(); });
  } catch (const std::system_error& E) {
    // The destructor does not run for a constructor that throws, so the event is closed here.
    CloseHandle(FFinishedEvent);
    throw EThread(ThreadConst::SThreadCreateError, {SysErrorMessage(E.code().value())});
  }
  // The id is the new thread's own, so wait until it has told it.
  std::unique_lock L(FLock);
  FStateChanged.wait(L, [this] { return FThreadID != 0; });
}

TThread::~TThread() {
  // Normally the thread was stopped in BeforeDestruction; this is the path of a derived
  // constructor that failed, or of a thread that frees itself.
  Release(TStartState::Abandon);
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  // A second pass, for calls the thread queued after BeforeDestruction had made the first one.
  RemoveQueuedEvents(this);
  CloseHandle(FFinishedEvent);
}

void TThread::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FCreateSuspended) Start();
}

void TThread::BeforeDestruction() {
  // ThreadMain reads this flag after DoTerminate; clearing it keeps the thread from freeing an
  // object that is already being destroyed.
  FFreeOnTerminate = false;
  inherited::BeforeDestruction();
  RemoveQueuedEvents(this);
  if (FThread.get_id() == std::this_thread::get_id()) return;  // freeing itself on termination
  if (!FStarted) {
    // Only opens the gate; the destructor joins the thread.
    Release(TStartState::Abandon);
    return;
  }
  if (!FFinished) {
    Terminate();
    WaitFor();
  }
}

void TThread::Release(TStartState State) {
  std::lock_guard G(FLock);
  // The first decision is final: a Start after Abandon, or a second Start, has no effect.
  if (FStartState != TStartState::Pending) return;
  FStartState = State;
  if (State == TStartState::Run) FStarted = true;
  FStateChanged.notify_all();
}

void TThread::Start() {
  Release(TStartState::Run);
}

void TThread::SetSuspended(Boolean Value) {
  if (!Value) {
    Start();
    return;
  }
  // FStarted is not cleared when the thread ends, so this raises for a finished thread too.
  // Suspending one that has not started changes nothing.
  if (FStarted) throw EThread(ThreadConst::SThreadCannotSuspend);
}

void TThread::Terminate() {
  // The flag is set before the hook is called, so a thread woken by TerminatedSet already finds
  // Terminated true. Execute has to check the flag itself; nothing stops it by force.
  FTerminated = true;
  TerminatedSet();
}

Integer TThread::WaitFor() {
  if (FThread.get_id() == std::this_thread::get_id()) throw EThread(ThreadConst::SThreadWaitForSelf);
  if (!FStarted) Release(TStartState::Abandon);  // nothing will run; the thread only has to end
  if (OnMainThread()) {
    // The thread may be blocked in Synchronize or in a SendMessage to a main-thread window: keep
    // running what it queues and handling what it sends.
    HANDLE Handles[2] = {FFinishedEvent, SyncEvent()};
    const TMessageWaitHooks Hooks = MessageWaitHooks();
    for (;;) {
      Cardinal R =
          Hooks.Wait ? Hooks.Wait(2, Handles, INFINITE) : WaitForMultipleObjects(2, Handles, false, INFINITE);
      // Index 1 is the queue's event and 2, the handle count, reports a sent message. Any other
      // result, such as 0 for the finished event or a failed wait, ends the loop, and JoinThread
      // then waits for the real end.
      if (R == WAIT_OBJECT_0 + 1)
        CheckSynchronize(0);
      else if (R == WAIT_OBJECT_0 + 2 && Hooks.Deliver)
        Hooks.Deliver();
      else
        break;
    }
  } else {
    WaitForSingleObject(FFinishedEvent, INFINITE);
  }
  JoinThread();
  return FReturnValue;
}

void TThread::JoinThread() {
  // The lock lets several threads wait for the same one: the first joins, the others then find it
  // no longer joinable.
  std::lock_guard G(FLock);
  if (FThread.joinable()) FThread.join();
}

std::exception_ptr TThread::FatalException() const {
  // The thread writes FFatalException before it sets FFinished, so the pointer is read only once
  // it can no longer change.
  return FFinished ? FFatalException : nullptr;
}

void TThread::DoTerminate() {
  // Without a handler the trip to the main thread is saved. CallOnTerminate tests again, since the
  // handler may be cleared before the call runs.
  if (FOnTerminate) Synchronize(TThreadMethod(this, &TThread::CallOnTerminate));
}

void TThread::CallOnTerminate() {
  if (FOnTerminate) FOnTerminate(this);
}

void TThread::ThreadMain() {
  {
    std::unique_lock L(FLock);
    FThreadID = CurrentThreadId();
    FStateChanged.notify_all();
    FStateChanged.wait(L, [this] { return FStartState != TStartState::Pending; });
    // An abandoned thread skips Execute, OnTerminate and freeing itself, but still reports that it
    // has finished.
    if (FStartState == TStartState::Abandon) {
      L.unlock();
      FFinished = true;
      SetEvent(FFinishedEvent);
      return;
    }
  }
  GCurrentThread = this;
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  try {
    DoTerminate();
  } catch (...) {
    // OnTerminate failing leaves the thread's own result as it is.
  }
  GCurrentThread = nullptr;
  // Copied before the event is signalled: from then on a waiting owner may destroy the object, so
  // members may no longer be read unless the thread frees itself.
  const bool FreeSelf = FFreeOnTerminate;
  FFinished = true;
  SetEvent(FFinishedEvent);
  if (FreeSelf) Free();
}

void TThread::Synchronize(TThread* Thread, const TThreadMethod& Method) {
  SynchronizeEntry(TSyncEntry{Thread, Method, {}, nullptr});
}

void TThread::Synchronize(TThread* Thread, const TThreadProcedure& Proc) {
  SynchronizeEntry(TSyncEntry{Thread, {}, Proc, nullptr});
}

void TThread::Queue(TThread* Thread, const TThreadMethod& Method) {
  QueueEntry(TSyncEntry{Thread, Method, {}, nullptr}, false);
}

void TThread::Queue(TThread* Thread, const TThreadProcedure& Proc) {
  QueueEntry(TSyncEntry{Thread, {}, Proc, nullptr}, false);
}

void TThread::ForceQueue(TThread* Thread, const TThreadMethod& Method) {
  QueueEntry(TSyncEntry{Thread, Method, {}, nullptr}, true);
}

void TThread::ForceQueue(TThread* Thread, const TThreadProcedure& Proc) {
  QueueEntry(TSyncEntry{Thread, {}, Proc, nullptr}, true);
}

void TThread::RemoveQueuedEvents(TThread* Thread) {
  // Calls queued without a thread carry nullptr, so a null argument would withdraw all of those.
  if (!Thread) return;
  RemoveQueued([Thread](const TSyncEntry& E) { return E.Thread == Thread; });
}

void TThread::RemoveQueuedEvents(const TThreadMethod& Method) {
  // Entries that hold a Proc have an empty Method, so an empty argument must not be used for
  // matching.
  if (!Method) return;
  RemoveQueued([&Method](const TSyncEntry& E) { return E.Method == Method; });
}

void TThread::NameThreadForDebugging(const UnicodeString& Name, Cardinal ThreadID) {
  std::string Text = StringToUTF8(Name);
  if (Text.size() > 15) Text.resize(15);  // the kernel's limit; cut bytes, not characters
  if (ThreadID == Cardinal(-1) || ThreadID == CurrentThreadId()) {
    ::pthread_setname_np(::pthread_self(), Text.c_str());
    return;
  }
  // Another thread of this process: the kernel takes its name from the task's comm file.
  std::ofstream Comm("/proc/self/task/" + std::to_string(ThreadID) + "/comm");
  if (Comm) Comm << Text;
}

Cardinal TThread::GetTickCount() {
  return ::GetTickCount();
}

Integer TThread::GetCPUUsage(TSystemTimes& PrevSystemTimes) {
  TSystemTimes Now;
  // A failed reading gives 0 and leaves PrevSystemTimes as it was. With a zeroed PrevSystemTimes
  // the result is the average since boot.
  if (!GetSystemTimes(Now)) return 0;
  Integer Usage = CPUUsageBetween(PrevSystemTimes, Now);
  PrevSystemTimes = Now;
  return Usage;
}

TThread* TThread::CurrentThread() noexcept {
  return GCurrentThread;
}

// ---------------------------------------------------------------------------------------------
// Processor load

Boolean ParseSystemTimes(std::string_view ProcStat, TSystemTimes& Times) {
  // "cpu  user nice system idle iowait irq softirq steal ..." summed over all processors.
  size_t Start = 0;
  while (Start < ProcStat.size()) {
    size_t End = ProcStat.find('\n', Start);
    if (End == std::string_view::npos) End = ProcStat.size();
    std::string_view Line = ProcStat.substr(Start, End - Start);
    Start = End + 1;
    // The space after "cpu" picks the summary line and passes over "cpu0", "cpu1" and so on.
    if (Line.size() < 4 || Line.substr(0, 4) != "cpu ") continue;
    UInt64 V[8] = {};
    const char* P = Line.data() + 4;
    const char* Stop = Line.data() + Line.size();
    int Read = 0;
    for (; Read < 8; ++Read) {
      while (P < Stop && *P == ' ')
        ++P;
      auto [Next, Err] = std::from_chars(P, Stop, V[Read]);
      if (Err != std::errc()) break;
      P = Next;
    }
    // The first four numbers are required; later ones that are absent count as 0. Times is left
    // unchanged on failure.
    if (Read < 4) return false;
    Times.UserTime = V[0];
    Times.NiceTime = V[1];
    // For "cpu  10 2 5 80 3 1 1 0" the kernel time is 5+1+1+0 = 7 and the idle time 80+3 = 83,
    // since waiting for I/O counts as idle.
    Times.KernelTime = V[2] + V[5] + V[6] + V[7];
    Times.IdleTime = V[3] + V[4];
    return true;
  }
  return false;
}

Boolean GetSystemTimes(TSystemTimes& Times) {
  std::ifstream Stat("/proc/stat");
  if (!Stat) return false;
  std::ostringstream Text;
  Text << Stat.rdbuf();
  return ParseSystemTimes(Text.str(), Times);
}

Integer CPUUsageBetween(const TSystemTimes& Prev, const TSystemTimes& Now) {
  // A counter that went backwards counts as 0; the unsigned difference would otherwise wrap to a
  // huge value.
  auto Delta = [](UInt64 A, UInt64 B) { return B >= A ? B - A : 0; };
  const UInt64 Idle = Delta(Prev.IdleTime, Now.IdleTime);
  const UInt64 Busy = Delta(Prev.UserTime, Now.UserTime) + Delta(Prev.NiceTime, Now.NiceTime) +
                      Delta(Prev.KernelTime, Now.KernelTime);
  const UInt64 Total = Idle + Busy;
  // Rounded down: with 60 idle and 40 busy ticks the result is 4000 / 100 = 40.
  return Total == 0 ? 0 : static_cast<Integer>(Busy * 100 / Total);
}

// ---------------------------------------------------------------------------------------------
// Module start and end

void InitializeThreads() {
  GMainThreadID = CurrentThreadId();
  SyncEvent();
}

void FinalizeThreads() {
  // Declared outside the locked block, so the dropped closures are destroyed without GSyncLock
  // held.
  std::deque<TSyncEntry> Left;
  HANDLE Event;
  {
    std::lock_guard G(GSyncLock);
    Left.swap(GSyncList);
    Event = std::exchange(GSyncEvent, nullptr);
  }
  // Queued calls are dropped; a thread still waiting for its call is let go with an error.
  for (TSyncEntry& E : Left)
    if (E.Waiter) FinishWaiter(*E.Waiter, std::make_exception_ptr(EThread(ThreadConst::SMainThreadEnded)));
  if (Event) CloseHandle(Event);
}
