// The task dispatcher: background work items (tasks) run on the thread pool under one
// process-wide dispatcher that limits how many run at once, starts waiting tasks by priority,
// cancels or waits for a task by its handle and delivers a completion in the worker or on the
// main thread. A CPU-usage monitor widens or narrows the limit while tasks wait. Task groups run
// batches of tasks and signal when a whole batch is done.
#pragma once

#include <atomic>
#include <functional>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.h"

class TOXCTimer;
class TOXCTaskDispatcher;

namespace OXCThreadingPoolConst {
inline constexpr const char16_t* SCpuUsageMonitorMainThread =
    u"SetUseCpuUsageMonitor must be called from MainThread";
inline constexpr const char16_t* SActiveTasks = u"Active: %d";
inline constexpr const char16_t* SPendingTasks = u" (Pending: %d)";
}  // namespace OXCThreadingPoolConst

// The event that a task signals when it has ended. Waiters hold their own counted reference, so
// it outlives the task.
class IOXCTaskEvent : public virtual IInterface {
  OXC_INTERFACE("{5C0F3A61-9E2B-4B7D-A8C4-2F61D93E07B5}")
 public:
  // True when the event could be set.
  virtual Boolean Signal() = 0;
  // A wait on the main thread keeps serving sent messages and main-thread calls.
  virtual TWaitResult WaitFor(Cardinal Timeout) = 0;

 protected:
  ~IOXCTaskEvent() = default;
};

// A manual-reset event, made unsignalled.
class TOXCTaskEvent : public TInterfacedObject, public IOXCTaskEvent {
  OXC_CLASS(TOXCTaskEvent, TInterfacedObject)
 public:
  TOXCTaskEvent();
  ~TOXCTaskEvent() override;
  Boolean Signal() override;
  TWaitResult WaitFor(Cardinal Timeout) override;

 private:
  HANDLE FHandle = nullptr;
};

// One work item. The dispatcher owns it from Run on and frees it when it has ended, so callers
// keep its handle, never the pointer.
class TOXCTask : public TOXCUnknownObject {
  OXC_CLASS(TOXCTask, TOXCUnknownObject)
 public:
  // Delivers OnComplete as CompleteMode says: 0 on this thread at once, 1 on the main thread
  // waiting for it, anything else on the main thread without waiting.
  virtual void Complete();
  virtual UnicodeString GetName() { return {}; }
  // 0 idle, 1 normal, 2 highest; only the low seven bits count. Higher priorities start first.
  virtual Integer GetPriority() { return 1; }

  // Canceled, or the parent is.
  Boolean IsCanceled() const;
  Integer Canceled() const noexcept { return FCanceled.load(); }
  TOXCTask* Parent() const noexcept { return FParent; }
  void SetParent(TOXCTask* Value) noexcept { FParent = Value; }
  // Set when the task starts.
  TOXCTaskDispatcher* Dispatcher() const noexcept { return FDispatcher; }
  const TIntfPtr<IOXCTaskEvent>& Event() const noexcept { return FEvent; }
  // The worker thread, set when Execute begins; 0 before.
  Cardinal ThreadID() const noexcept { return FThreadID.load(); }
  const TThreadMethod& OnComplete() const noexcept { return FOnComplete; }
  Byte CompleteMode() const noexcept { return FCompleteMode; }
  TObjHandle Handle() const noexcept { return reinterpret_cast<TObjHandle>(this); }

 protected:
  // The work, on a pool thread; a long task polls IsCanceled.
  virtual void Execute() = 0;

 private:
  friend class TOXCTaskDispatcher;
  std::atomic<Integer> FCanceled{0};
  TIntfPtr<IOXCTaskEvent> FEvent;
  TOXCTaskDispatcher* FDispatcher = nullptr;
  TOXCTask* FParent = nullptr;
  std::atomic<Cardinal> FThreadID{0};
  TThreadMethod FOnComplete;
  Byte FCompleteMode = 0;
};

// The question a running procedure asks to learn that its task was canceled.
using TOXCTaskCanceledFunc = TEvent<Boolean()>;
using TOXCTaskProc = std::function<void(const TOXCTaskCanceledFunc& IsCanceled)>;

// A task that runs a procedure.
class TOXCSimpleTask : public TOXCTask {
  OXC_CLASS(TOXCSimpleTask, TOXCTask)
 public:
  explicit TOXCSimpleTask(TOXCTaskProc AProc = nullptr) : FProc(std::move(AProc)) {}
  const TOXCTaskProc& Proc() const noexcept { return FProc; }

 protected:
  void Execute() override;

 private:
  TOXCTaskProc FProc;
};

// Higher priority first.
class TOXCTaskComparer : public TComparer<TOXCTask*> {
  OXC_CLASS(TOXCTaskComparer, TComparer<TOXCTask*>)
 public:
  Integer Compare(TOXCTask* const& Left, TOXCTask* const& Right) override;
};

class TOXCTaskDispatcher : public TObject {
  OXC_CLASS(TOXCTaskDispatcher, TObject)
 public:
  // Reads the processor load in percent since the reading that Prev holds, and stores the new
  // one there (TThread::GetCPUUsage by default).
  using TCpuUsageReader = std::function<Integer(TSystemTimes& Prev)>;
  static constexpr Integer CpuUsageSampleSize = 10;

  // The limit starts at 4 x the processors and the monitor is on, so it is made on the main
  // thread; elsewhere EInvalidOperation (SCpuUsageMonitorMainThread).
  TOXCTaskDispatcher();
  ~TOXCTaskDispatcher() override;
  // Stops the monitor, lets nothing start any more and cancels every task, waiting for the
  // running ones.
  void BeforeDestruction() override;

  // Takes the task over and queues it; the handle names it until it has ended.
  TObjHandle Run(TOXCTask* Task, Byte CompleteMode, const TThreadMethod& OnComplete);
  TObjHandle Run(TOXCTask* Task) { return Run(Task, 0, nullptr); }
  TObjHandle Run(TOXCTaskProc Proc);

  // A pending task is completed and freed at once; a running one is told to stop and, with
  // Wait, waited for. True unless the wait failed. An unknown handle is harmless.
  Boolean Cancel(TObjHandle Handle, Boolean Wait);
  // Starts a pending task at once, even past the limit, and waits for it. True when it ended
  // or is not known.
  Boolean WaitFor(TObjHandle Handle);

  Integer MaxActiveTasks() const noexcept { return FMaxActiveTasks.load(); }
  Integer DefaultMaxActiveTasks() const noexcept { return FDefaultMaxActiveTasks.load(); }
  // Both limits := max(Value, 1); then one task may start.
  void SetMaxActiveTasks(Integer Value);
  Boolean UseCpuUsageMonitor() const noexcept { return static_cast<bool>(FCpuUsageMonitor); }
  // Main thread only: a 1000 ms timer takes the readings while it is on.
  void SetUseCpuUsageMonitor(Boolean Value);
  // One reading of the monitor, as its timer takes it; after ten readings the limit may move
  // one step towards the load.
  void SampleCpuUsage();
  void SetCpuUsageReader(TCpuUsageReader Reader);
  Integer CpuUsageSampleCount() const noexcept { return FCpuUsageSampleCount; }

  // "Active: 3 (Pending: 5)"; the part in parentheses only while tasks wait.
  UnicodeString ToString() const override;
  // The lock that guards the lists and the limit.
  TOXCCriticalSection& Lock() const noexcept { return *FLock; }

 private:
  static Cardinal RunTask(Pointer Context);
  void ExecuteTask(TOXCTask* Task);
  void ProcessQueue();
  void StartTask(Integer PendingIndex);
  TWaitResult CancelCore(TObjHandle Handle, Cardinal Timeout);
  void CancelAll();
  void CpuUsageMonitorTimer(TObject* Sender);
  Integer IndexOfHandle(const TOXCListOf<TOXCTask*>& List, TObjHandle Handle) const;
  // Around a fork of the process, for the process-wide dispatcher, which registers them.
  friend TOXCTaskDispatcher* TaskDispatcher();
  static void LockForFork() noexcept;
  static void UnlockInParent() noexcept;
  static void ForgetTasksInChild() noexcept;

  TOwned<TOXCListOf<TOXCTask*>> FRunningList;
  std::atomic<Integer> FMaxActiveTasks{0};
  Integer FCpuUsageSamples[CpuUsageSampleSize] = {};
  TOwned<TOXCTimer> FCpuUsageMonitor;
  Integer FCpuUsageSampleCount = 0;
  TOwned<TOXCCriticalSection> FLock;
  std::atomic<Integer> FDefaultMaxActiveTasks{0};
  TSystemTimes FPrevSystemTimes;
  TOwned<TOXCObjectListOf<TOXCTask>> FPendingList;
  TCpuUsageReader FCpuUsageReader;
};

// The process-wide dispatcher, made on first use, which must be on the main thread.
TOXCTaskDispatcher* TaskDispatcher();

// A batch of tasks on the process-wide dispatcher: Initialize, Add ..., Run. OnComplete is
// called once per batch, on the thread that completes it.
class TOXCTaskGroup : public TObject {
  OXC_CLASS(TOXCTaskGroup, TObject)
 public:
  TOXCTaskGroup();
  ~TOXCTaskGroup() override;
  // Cancels the batch and waits for it.
  void BeforeDestruction() override;

  // Ends the previous batch (canceled, waited for) and opens a new one.
  void Initialize();
  // Runs the task in the batch; the group takes it over, also when it cannot be run.
  void Add(TOXCTask* Task);
  // Closes the batch; with Wait, returns when every task of it has completed.
  void Run(Boolean Wait);
  Boolean WaitFor();
  // Cancels every task of the batch; with Wait, returns when the batch has completed. A batch
  // that was opened and never run is closed here.
  void Cancel(Boolean Wait);

  Integer PendingCount() const noexcept { return FPendingCount.load(); }
  const TOXCListOf<TObjHandle>& Handles() const noexcept { return *FHandles; }
  const TNotifyEvent& OnComplete() const noexcept { return FOnComplete; }
  void SetOnComplete(TNotifyEvent Value) { FOnComplete = std::move(Value); }

 private:
  void TaskComplete();
  // Drops the batch's own hold, once per Initialize.
  void ReleaseHold();

  std::atomic<Integer> FPendingCount{0};
  TOwned<TOXCEvent> FEvent;
  TOwned<TOXCListOf<TObjHandle>> FHandles;
  TNotifyEvent FOnComplete;
  std::atomic<Boolean> FHeld{false};
};

// Module end: the dispatcher, when it was made, is freed.
void FinalizeThreadingPool();
