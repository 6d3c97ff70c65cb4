// The platform's thread class and what goes with it: thread ids and the main thread's id, the
// queue of calls that other threads hand to the main thread (Synchronize, Queue, ForceQueue,
// drained by CheckSynchronize), thread names for debuggers, the processor count and load, and
// the wait results of the platform's synchronisation objects.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

using TThreadMethod = TEvent<void()>;
using TThreadProcedure = std::function<void()>;

enum class TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };
using enum TWaitResult;

// Processor time since boot, in clock ticks, as the kernel counts it. KernelTime leaves idle out.
struct TSystemTimes {
  UInt64 IdleTime = 0;
  UInt64 UserTime = 0;
  UInt64 KernelTime = 0;
  UInt64 NiceTime = 0;
};

namespace ThreadConst {
inline constexpr const char16_t* SCheckSynchronizeError =
    u"CheckSynchronize called from thread $%x, which is NOT the main thread";
inline constexpr const char16_t* SThreadWaitForSelf = u"A thread cannot wait for itself";
inline constexpr const char16_t* SThreadCannotSuspend = u"A running thread cannot be suspended";
inline constexpr const char16_t* SThreadCreateError = u"Thread creation error: %s";
inline constexpr const char16_t* SMainThreadEnded = u"The main thread no longer runs synchronized calls";
}  // namespace ThreadConst

// The kernel's id of the calling thread; never 0.
Cardinal CurrentThreadId() noexcept;
inline Cardinal GetCurrentThreadId() noexcept {
  return CurrentThreadId();
}
// The id recorded by InitializeThreads; 0 before.
Cardinal MainThreadID() noexcept;

// Set once more than one thread may run; the run time reads it to know it must be thread-safe.
extern std::atomic<Boolean> IsMultiThread;

// The number of processors. Tests may replace it (SetCPUCount with a positive count); 0 gives the
// machine's count back.
Integer CPUCount() noexcept;
void SetCPUCount(Integer Count) noexcept;

// Signalled whenever a call is queued for the main thread; CheckSynchronize resets it.
HANDLE SyncEvent();
// Called after a call was queued for the main thread, so that a message loop can wake up and
// synchronize; the message core installs it. nullptr for none.
using TWakeMainThreadProc = void (*)();
void SetWakeMainThread(TWakeMainThreadProc Proc) noexcept;
// How the main thread waits for a thread to end while it keeps serving the messages other
// threads send it (a worker may be blocked in SendMessage to a main-thread window): Wait waits
// for the handles or for a sent message (WAIT_OBJECT_0 + Count), Deliver handles the sent
// messages. The message core installs both; nullptr for none.
struct TMessageWaitHooks {
  Cardinal (*Wait)(Cardinal Count, const HANDLE* Handles, Cardinal Milliseconds) = nullptr;
  void (*Deliver)() = nullptr;
};
void SetMessageWaitHooks(const TMessageWaitHooks& Hooks) noexcept;

// Runs the calls queued for the main thread, first in first out; main thread only (else EThread
// with SCheckSynchronizeError). Timeout > 0 first waits that long for a call to arrive. True when
// a call ran. A queued call that raises stops the drain: the calls behind it stay queued and the
// exception reaches the caller.
Boolean CheckSynchronize(Integer Timeout = 0);

class TThread : public TObject {
  OXC_CLASS(TThread, TObject)
 public:
  // Made through CreateObject (or MakeOwned): AfterConstruction starts the thread unless it was
  // created suspended.
  explicit TThread(Boolean CreateSuspended = false);
  ~TThread() override;
  void AfterConstruction() override;
  // Clears FreeOnTerminate and stops the thread (Terminate, then WaitFor) before any destructor
  // runs, since Execute belongs to the derived class. A thread created suspended and never
  // started is released without running Execute.
  void BeforeDestruction() override;

  void Start();
  void Terminate();
  // Waits until Execute has ended and returns ReturnValue. On the main thread the calls that
  // the thread synchronizes keep running meanwhile. EThread when called by the thread itself.
  Integer WaitFor();

  Boolean Terminated() const noexcept { return FTerminated.load(); }
  Boolean Started() const noexcept { return FStarted.load(); }
  Boolean Finished() const noexcept { return FFinished.load(); }
  // Only a thread that has not started yet is suspended; False starts it.
  Boolean Suspended() const noexcept { return !FStarted.load(); }
  void SetSuspended(Boolean Value);
  // The thread frees itself when Execute has ended. Such a thread must not be freed by others.
  Boolean FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(Boolean Value) noexcept { FFreeOnTerminate = Value; }
  Cardinal ThreadID() const noexcept { return FThreadID; }
  Integer ReturnValue() const noexcept { return FReturnValue.load(); }
  // The exception that ended Execute, or nullptr.
  std::exception_ptr FatalException() const;
  // Called on the main thread (through Synchronize) when Execute has ended.
  const TNotifyEvent& OnTerminate() const noexcept { return FOnTerminate; }
  void SetOnTerminate(TNotifyEvent Value) { FOnTerminate = std::move(Value); }

  // Runs the call on the main thread and waits for it; on the main thread it runs at once. An
  // exception of the call is raised again in the waiting thread.
  static void Synchronize(TThread* Thread, const TThreadMethod& Method);
  static void Synchronize(TThread* Thread, const TThreadProcedure& Proc);
  // Hands the call to the main thread without waiting; on the main thread it runs at once.
  static void Queue(TThread* Thread, const TThreadMethod& Method);
  static void Queue(TThread* Thread, const TThreadProcedure& Proc);
  // Like Queue, but the call always waits for the next CheckSynchronize, even on the main thread.
  static void ForceQueue(TThread* Thread, const TThreadMethod& Method);
  static void ForceQueue(TThread* Thread, const TThreadProcedure& Proc);
  // Withdraws queued calls (not the ones a thread waits for) of a thread, or of a method.
  static void RemoveQueuedEvents(TThread* Thread);
  static void RemoveQueuedEvents(const TThreadMethod& Method);

  // Names a thread for debuggers (the kernel keeps 15 bytes of it); the calling thread by default.
  static void NameThreadForDebugging(const UnicodeString& Name, Cardinal ThreadID = Cardinal(-1));
  static Cardinal GetTickCount();
  static Integer ProcessorCount() { return CPUCount(); }
  // The processor load in percent since the previous reading, which it stores in PrevSystemTimes.
  static Integer GetCPUUsage(TSystemTimes& PrevSystemTimes);
  // The object of the calling thread, or nullptr on a thread not made by TThread.
  static TThread* CurrentThread() noexcept;

 protected:
  virtual void Execute() = 0;
  // Calls OnTerminate through Synchronize.
  virtual void DoTerminate();
  // Called by Terminate, so that a thread blocked in a wait of its own can be woken.
  virtual void TerminatedSet() {}
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  void Synchronize(const TThreadProcedure& Proc) { Synchronize(this, Proc); }
  void Queue(const TThreadMethod& Method) { Queue(this, Method); }
  void Queue(const TThreadProcedure& Proc) { Queue(this, Proc); }
  void SetReturnValue(Integer Value) noexcept { FReturnValue = Value; }

 private:
  enum class TStartState : uint8_t { Pending, Run, Abandon };
  void ThreadMain();
  void Release(TStartState State);
  void JoinThread();
  void CallOnTerminate();

  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FStateChanged;
  TStartState FStartState = TStartState::Pending;
  Cardinal FThreadID = 0;
  HANDLE FFinishedEvent = nullptr;
  std::atomic<Boolean> FCreateSuspended{false};
  std::atomic<Boolean> FTerminated{false};
  std::atomic<Boolean> FStarted{false};
  std::atomic<Boolean> FFinished{false};
  std::atomic<Boolean> FFreeOnTerminate{false};
  std::atomic<Integer> FReturnValue{0};
  std::exception_ptr FFatalException;
  TNotifyEvent FOnTerminate;
};

// Reads the processor times of the machine (the "cpu" line of /proc/stat); False when absent.
Boolean GetSystemTimes(TSystemTimes& Times);
// Parses the text of /proc/stat; False when it holds no "cpu" line.
Boolean ParseSystemTimes(std::string_view ProcStat, TSystemTimes& Times);
// The busy share of the processor time between two readings in percent, 0 when none passed.
Integer CPUUsageBetween(const TSystemTimes& Prev, const TSystemTimes& Now);

// Module start and end: the main thread's id and the queue of calls for the main thread. The
// pool lies above this module (its threads synchronize), so the run-time's start-up shuts it
// down first.
void InitializeThreads();
void FinalizeThreads();
