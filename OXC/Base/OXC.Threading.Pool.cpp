#include "OXC/Base/OXC.Threading.Pool.h"

#include "OXC/Base/OXC.Utils.Logger.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Timers.h"
#include "platform/rtl/System.Scope.h"

namespace {

constexpr Cardinal CpuUsageInterval = 1000;
constexpr Integer BusyUsage = 95;  // an average at or above it takes one task away
constexpr Integer IdleUsage = 80;  // an average at or below it adds one

// An exception of a task's Execute or Complete goes to the log under "ThreadPool"; logging
// must never raise into the dispatcher.
void LogTaskException(std::exception_ptr Error) noexcept {
  try {
    TOXCLogFile::WriteException(LogFileName(), u"ThreadPool", Error, u"", u"");
  } catch (...) {
  }
}

void LogCurrentException() noexcept {
  LogTaskException(std::current_exception());
}

// The platform's thread priorities of the task priorities: idle, normal, highest.
constexpr Integer ThreadPriorities[] = {-15, 0, 2};

// Gives the calling thread the nice value of a thread priority for a scope. The old value comes
// back at the end, so a pool thread does not keep a task's priority; a priority that the process
// could not undo (an unprivileged process cannot raise its priority again) is not taken at all.
class TThreadPriorityScope {
 public:
  explicit TThreadPriorityScope(Integer Priority) : FThread(static_cast<id_t>(CurrentThreadId())) {
    errno = 0;
    const int Old = ::getpriority(PRIO_PROCESS, FThread);
    if (errno != 0) return;
    // Idle is the lowest nice value; normal and highest keep their distance (0 and -2).
    const int Wanted = Priority <= -15 ? 19 : -Priority;
    if (Wanted == Old || (Wanted > Old && !CanComeBackTo(Old))) return;
    if (::setpriority(PRIO_PROCESS, FThread, Wanted) == 0) {
      FOld = Old;
      FChanged = true;
    }
  }
  ~TThreadPriorityScope() {
    if (FChanged) ::setpriority(PRIO_PROCESS, FThread, FOld);
  }
  TThreadPriorityScope(const TThreadPriorityScope&) = delete;
  TThreadPriorityScope& operator=(const TThreadPriorityScope&) = delete;

 private:
  static bool CanComeBackTo(int Nice) {
    if (::geteuid() == 0) return true;
    rlimit Limit{};
    if (::getrlimit(RLIMIT_NICE, &Limit) != 0) return false;
    return Limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(20 - Nice) <= Limit.rlim_cur;
  }

  id_t FThread;
  int FOld = 0;
  bool FChanged = false;
};

Integer ThreadPriorityOf(TOXCTask& Task) {
  const Integer Index = Task.GetPriority() & 0x7F;
  return ThreadPriorities[std::min<Integer>(Index, 2)];
}

// Runs a canceled pending task's completion and frees the task, outside the dispatcher's lock.
void CompleteCanceled(TOXCTask* Task) noexcept {
  try {
    Task->Complete();
  } catch (...) {
    LogCurrentException();
  }
  try {
    Task->Free();
  } catch (...) {
    LogCurrentException();
  }
}

std::mutex GDispatcherLock;
std::atomic<TOXCTaskDispatcher*> GDispatcher{nullptr};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCTaskEvent

TOXCTaskEvent::TOXCTaskEvent() : FHandle(CreateEvent(true, false)) {
  RegisterInterface<IOXCTaskEvent>();
  if (!FHandle) RaiseLastOSError(static_cast<Integer>(GetLastError()));
}

TOXCTaskEvent::~TOXCTaskEvent() {
  if (FHandle) CloseHandle(FHandle);
}

Boolean TOXCTaskEvent::Signal() {
  return SetEvent(FHandle);
}

TWaitResult TOXCTaskEvent::WaitFor(Cardinal Timeout) {
  return oxWaitForObject(FHandle, Timeout);
}

// ---------------------------------------------------------------------------------------------
// Tasks

void TOXCTask::Complete() {
  oxRunMethod(FOnComplete, FCompleteMode);
}

Boolean TOXCTask::IsCanceled() const {
  if (FCanceled.load() != 0) return true;
  return FParent && FParent->IsCanceled();
}

void TOXCSimpleTask::Execute() {
  if (FProc) FProc(TOXCTaskCanceledFunc(static_cast<const TOXCTask*>(this), &TOXCTask::IsCanceled));
}

Integer TOXCTaskComparer::Compare(TOXCTask* const& Left, TOXCTask* const& Right) {
  return (Right->GetPriority() & 0x7F) - (Left->GetPriority() & 0x7F);
}

// ---------------------------------------------------------------------------------------------
// TOXCTaskDispatcher

TOXCTaskDispatcher::TOXCTaskDispatcher()
    : FRunningList(MakeOwned<TOXCListOf<TOXCTask*>>()),
      FLock(MakeOwned<TOXCCriticalSection>(this, u"TaskLock")),
      FPendingList(MakeOwned<TOXCObjectListOf<TOXCTask>>(true)) {
  IsMultiThread = true;
  SetMaxActiveTasks(4 * CPUCount());
  SetUseCpuUsageMonitor(true);
}

TOXCTaskDispatcher::~TOXCTaskDispatcher() = default;

void TOXCTaskDispatcher::BeforeDestruction() {
  FCpuUsageMonitor.reset();
  FDefaultMaxActiveTasks = 0;
  FMaxActiveTasks = 0;
  CancelAll();
  inherited::BeforeDestruction();
}

Integer TOXCTaskDispatcher::IndexOfHandle(const TOXCListOf<TOXCTask*>& List, TObjHandle Handle) const {
  for (Integer I = 0; I < List.Count(); ++I)
    if (List[I]->Handle() == Handle) return I;
  return -1;
}

TObjHandle TOXCTaskDispatcher::Run(TOXCTask* Task, Byte CompleteMode, const TThreadMethod& OnComplete) {
  if (!Task) return 0;
  const TObjHandle Handle = Task->Handle();
  {
    TOXCLockGuard Guard(*FLock);
    Task->FOnComplete = OnComplete;
    Task->FCompleteMode = CompleteMode;
    try {
      FPendingList->Add(Task);
    } catch (...) {
      Task->Free();
      throw;
    }
    FPendingList->Sort(TIntfPtr<IComparer<TOXCTask*>>(CreateObject<TOXCTaskComparer>()));
  }
  ProcessQueue();
  return Handle;
}

TObjHandle TOXCTaskDispatcher::Run(TOXCTaskProc Proc) {
  return Run(CreateObject<TOXCSimpleTask>(std::move(Proc)));
}

void TOXCTaskDispatcher::ProcessQueue() {
  TOXCLockGuard Guard(*FLock);
  if (FRunningList->Count() < FMaxActiveTasks.load() && FPendingList->Count() > 0) StartTask(0);
}

void TOXCTaskDispatcher::StartTask(Integer PendingIndex) {
  TOXCLockGuard Guard(*FLock);
  TOXCTask* Task = FPendingList->GetItem(PendingIndex);
  Task->FDispatcher = this;
  Task->FEvent = TIntfPtr<IOXCTaskEvent>(CreateObject<TOXCTaskEvent>());
  FPendingList->ExtractAt(PendingIndex);
  FRunningList->Add(Task);
  try {
    oxQueueWorkItem(&TOXCTaskDispatcher::RunTask, Task);
  } catch (...) {
    // The pool refused it: the task waits again where it was, rather than staying "running"
    // with an event that nobody would ever signal.
    FRunningList->Delete(FRunningList->Count() - 1);
    Task->FEvent = nullptr;
    FPendingList->Insert(PendingIndex, Task);
    throw;
  }
}

Cardinal TOXCTaskDispatcher::RunTask(Pointer Context) {
  auto* Task = static_cast<TOXCTask*>(Context);
  try {
    TThread::NameThreadForDebugging(u"ThreadPool - " + Task->ClassName());
  } catch (...) {
    // A thread without its name still works.
  }
  Task->FDispatcher->ExecuteTask(Task);
  try {
    TThread::NameThreadForDebugging(u"ThreadPool - Idle");
  } catch (...) {
  }
  return 0;
}

void TOXCTaskDispatcher::ExecuteTask(TOXCTask* Task) {
  const TIntfPtr<IOXCTaskEvent> Event = Task->FEvent;
  try {
    Task->FThreadID = CurrentThreadId();
    TThreadPriorityScope Priority(ThreadPriorityOf(*Task));
    std::exception_ptr Error;
    try {
      Task->Execute();
    } catch (...) {
      Error = std::current_exception();
    }
    try {
      Task->Complete();
    } catch (...) {
      Error = std::current_exception();  // Complete's error is the one that is told
    }
    if (Error) LogTaskException(Error);
  } catch (...) {
    LogCurrentException();
  }
  try {
    TOXCLockGuard Guard(*FLock);
    if (Integer I = IndexOfHandle(*FRunningList, Task->Handle()); I >= 0) FRunningList->Delete(I);
    ProcessQueue();
  } catch (...) {
    LogCurrentException();
  }
  // Freed before the event tells that it has ended: a waiter, or the dispatcher's end at module
  // end, must not return while the task's destructor still runs on this thread.
  try {
    Task->Free();
  } catch (...) {
    LogCurrentException();
  }
  if (Event) Event->Signal();
}

Boolean TOXCTaskDispatcher::Cancel(TObjHandle Handle, Boolean Wait) {
  return CancelCore(Handle, Wait ? INFINITE : 0) != wrError;
}

TWaitResult TOXCTaskDispatcher::CancelCore(TObjHandle Handle, Cardinal Timeout) {
  if (Handle == 0) return wrSignaled;
  TOXCTask* Canceled = nullptr;
  TIntfPtr<IOXCTaskEvent> Event;
  {
    TOXCLockGuard Guard(*FLock);
    if (Integer I = IndexOfHandle(*FPendingList, Handle); I >= 0) {
      // The test only tells g++ that the slot is never empty; it warns of a write through nil.
      if ((Canceled = FPendingList->ExtractAt(I))) Canceled->FCanceled = 1;
    } else if (Integer R = IndexOfHandle(*FRunningList, Handle); R >= 0) {
      TOXCTask* Running = (*FRunningList)[R];
      Running->FCanceled.exchange(1);
      Event = Running->FEvent;
    }
  }
  if (Canceled) {
    // After the lock: a completion delivered on the main thread with waiting would otherwise
    // hold the lock until the main thread, perhaps waiting for that lock, had run it.
    CompleteCanceled(Canceled);
    return wrSignaled;
  }
  const TWaitResult Result = Event ? Event->WaitFor(Timeout) : wrAbandoned;
  if (oxIsMainThread()) CheckSynchronize(0);
  return Result;
}

Boolean TOXCTaskDispatcher::WaitFor(TObjHandle Handle) {
  TIntfPtr<IOXCTaskEvent> Event;
  {
    TOXCLockGuard Guard(*FLock);
    if (Integer I = IndexOfHandle(*FPendingList, Handle); I >= 0) StartTask(I);
    if (Integer R = IndexOfHandle(*FRunningList, Handle); R >= 0) Event = (*FRunningList)[R]->FEvent;
  }
  if (!Event) return true;
  return Event->WaitFor(INFINITE) == wrSignaled;
}

void TOXCTaskDispatcher::CancelAll() {
  std::vector<TOXCTask*> Canceled;
  {
    TOXCLockGuard Guard(*FLock);
    for (Integer I = FPendingList->Count() - 1; I >= 0; --I) {
      TOXCTask* Task = FPendingList->ExtractAt(I);
      Task->FCanceled = 1;
      Canceled.push_back(Task);
    }
    for (Integer I = FRunningList->Count() - 1; I >= 0; --I)
      (*FRunningList)[I]->FCanceled.exchange(1);
  }
  for (TOXCTask* Task : Canceled)
    CompleteCanceled(Task);
  for (;;) {
    TObjHandle First;
    {
      TOXCLockGuard Guard(*FLock);
      if (FRunningList->Count() == 0) break;
      First = (*FRunningList)[0]->Handle();
    }
    Cancel(First, true);
  }
}

void TOXCTaskDispatcher::SetMaxActiveTasks(Integer Value) {
  {
    TOXCLockGuard Guard(*FLock);
    FDefaultMaxActiveTasks = std::max(Value, 1);
    FMaxActiveTasks = FDefaultMaxActiveTasks.load();
  }
  ProcessQueue();
}

void TOXCTaskDispatcher::SetUseCpuUsageMonitor(Boolean Value) {
  if (!oxIsMainThread()) throw EInvalidOperation(OXCThreadingPoolConst::SCpuUsageMonitorMainThread);
  if (Value == UseCpuUsageMonitor()) return;
  if (!Value) {
    FCpuUsageMonitor.reset();
    return;
  }
  TOwned<TOXCTimer> Timer =
      TOXCTimer::CreateEx(CpuUsageInterval, TNotifyEvent(this, &TOXCTaskDispatcher::CpuUsageMonitorTimer));
  Timer->SetEnabled(true);
  FCpuUsageMonitor = std::move(Timer);
}

void TOXCTaskDispatcher::SetCpuUsageReader(TCpuUsageReader Reader) {
  FCpuUsageReader = std::move(Reader);
}

void TOXCTaskDispatcher::CpuUsageMonitorTimer(TObject*) {
  SampleCpuUsage();
}

void TOXCTaskDispatcher::SampleCpuUsage() {
  const Integer Usage =
      FCpuUsageReader ? FCpuUsageReader(FPrevSystemTimes) : TThread::GetCPUUsage(FPrevSystemTimes);
  bool Changed = false;
  {
    TOXCLockGuard Guard(*FLock);
    std::copy_backward(FCpuUsageSamples, FCpuUsageSamples + CpuUsageSampleSize - 1,
                       FCpuUsageSamples + CpuUsageSampleSize);
    FCpuUsageSamples[0] = Usage;
    FCpuUsageSampleCount = std::min(FCpuUsageSampleCount + 1, CpuUsageSampleSize);
    if (FCpuUsageSampleCount < CpuUsageSampleSize) return;
    Integer Sum = 0;
    for (Integer Sample : FCpuUsageSamples)
      Sum += Sample;
    const Integer Average = Sum / CpuUsageSampleSize;
    const Integer Default = FDefaultMaxActiveTasks.load();
    Integer Target = FRunningList->Count();
    if (FPendingList->Count() == 0)
      Target = Default;
    else if (Average >= BusyUsage)
      --Target;
    else if (Average <= IdleUsage)
      ++Target;
    const Integer Upper = 8 * CPUCount();
    if (Target < Default)
      Target = Default;
    else if (Target > Upper)
      Target = Upper;
    if (Target != FMaxActiveTasks.load()) {
      FMaxActiveTasks = Target;
      FCpuUsageSampleCount = 0;  // ten fresh readings before the next step
      Changed = true;
    }
  }
  if (Changed) ProcessQueue();
}

UnicodeString TOXCTaskDispatcher::ToString() const {
  TOXCLockGuard Guard(*FLock);
  UnicodeString S = Format(OXCThreadingPoolConst::SActiveTasks, {FRunningList->Count()});
  if (FPendingList->Count() > 0) S += Format(OXCThreadingPoolConst::SPendingTasks, {FPendingList->Count()});
  return S;
}

// The locks are held across a fork, so the child does not inherit one that a worker held then.
// They are taken before the thread pool's, as StartTask takes them.
void TOXCTaskDispatcher::LockForFork() noexcept {
  GDispatcherLock.lock();
  if (TOXCTaskDispatcher* D = GDispatcher.load()) D->FLock->Enter();
}

void TOXCTaskDispatcher::UnlockInParent() noexcept {
  try {
    if (TOXCTaskDispatcher* D = GDispatcher.load()) D->FLock->Leave();
  } catch (...) {
  }
  GDispatcherLock.unlock();
}

// The running tasks' threads are not in the child, so those tasks would hold their places for
// ever; the waiting ones are the parent's work. Both are dropped without being freed or
// completed: what they hold and whom they tell belong to the parent.
void TOXCTaskDispatcher::ForgetTasksInChild() noexcept {
  try {
    if (TOXCTaskDispatcher* D = GDispatcher.load()) {
      while (D->FRunningList->Count() > 0)
        D->FRunningList->ExtractAt(D->FRunningList->Count() - 1);
      while (D->FPendingList->Count() > 0)
        D->FPendingList->ExtractAt(D->FPendingList->Count() - 1);
      D->FLock->Leave();
    }
  } catch (...) {
  }
  GDispatcherLock.unlock();
}

TOXCTaskDispatcher* TaskDispatcher() {
  if (TOXCTaskDispatcher* D = GDispatcher.load()) return D;
  // Registered after the thread pool's, whose handlers run at static start-up, so that the
  // dispatcher's locks are taken first before a fork.
  static std::once_flag ForkHandlers;
  std::call_once(ForkHandlers, [] {
    ::pthread_atfork(&TOXCTaskDispatcher::LockForFork, &TOXCTaskDispatcher::UnlockInParent,
                     &TOXCTaskDispatcher::ForgetTasksInChild);
  });
  // Made under a lock by the main thread alone: the constructor refuses other threads.
  std::lock_guard G(GDispatcherLock);
  if (!GDispatcher.load()) GDispatcher = CreateObject<TOXCTaskDispatcher>();
  return GDispatcher.load();
}

void FinalizeThreadingPool() {
  TOXCTaskDispatcher* D;
  {
    std::lock_guard G(GDispatcherLock);
    D = GDispatcher.exchange(nullptr);
  }
  FreeObject(D);
}

// ---------------------------------------------------------------------------------------------
// TOXCTaskGroup

TOXCTaskGroup::TOXCTaskGroup()
    : FEvent(MakeOwned<TOXCEvent>(true, true)), FHandles(MakeOwned<TOXCListOf<TObjHandle>>()) {}

TOXCTaskGroup::~TOXCTaskGroup() = default;

void TOXCTaskGroup::BeforeDestruction() {
  Cancel(true);
  inherited::BeforeDestruction();
}

void TOXCTaskGroup::Initialize() {
  Cancel(true);
  FEvent->Reset();
  FHandles->Clear();
  FPendingCount = 1;
  FHeld = true;
}

void TOXCTaskGroup::Add(TOXCTask* Task) {
  if (!Task) return;
  ++FPendingCount;
  TOXCTaskDispatcher* Dispatcher;
  try {
    Dispatcher = TaskDispatcher();
  } catch (...) {
    --FPendingCount;
    Task->Free();
    throw;
  }
  FHandles->Add(Dispatcher->Run(Task, 0, TThreadMethod(this, &TOXCTaskGroup::TaskComplete)));
}

void TOXCTaskGroup::TaskComplete() {
  if (--FPendingCount != 0) return;
  TScopeExit SignalAfter([this] { FEvent->Signal(); });
  if (FOnComplete) FOnComplete(this);
}

void TOXCTaskGroup::ReleaseHold() {
  if (FHeld.exchange(false)) TaskComplete();
}

void TOXCTaskGroup::Run(Boolean Wait) {
  ReleaseHold();
  if (Wait) WaitFor();
}

Boolean TOXCTaskGroup::WaitFor() {
  return FEvent->WaitFor(INFINITE);
}

void TOXCTaskGroup::Cancel(Boolean Wait) {
  if (FHandles->Count() > 0) {
    TOXCTaskDispatcher* Dispatcher = TaskDispatcher();
    for (Integer I = FHandles->Count() - 1; I >= 0; --I)
      Dispatcher->Cancel((*FHandles)[I], false);
  }
  if (!Wait) return;
  // A batch that was opened and never run would otherwise wait for its own hold for ever.
  ReleaseHold();
  FEvent->WaitFor(INFINITE);
}
