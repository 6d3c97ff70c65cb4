/*
 * Drives a task dispatcher and task groups from the main thread and checks how tasks start, wait,
 * complete, get canceled and are freed. A probe task takes its script from a state object and
 * writes what happened back into it, so the state has to live longer than the task, which the
 * dispatcher frees. Gated tasks keep their places under the limit until they are released, which
 * makes the counts of active and pending tasks predictable. The main thread serves its own call
 * queue while it waits, because completions may be queued there or block a pool thread until they
 * run. The dispatcher fixture uses an instance of its own, while the group fixture borrows the
 * shared one and sets its limit and monitor again afterwards.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.Pool.h"
#include "TestSupport.h"

namespace {

// A body run on a thread of its own, joined at the end of the scope.
class TWorker {
 public:
  explicit TWorker(std::function<void()> Body) : FThread(std::move(Body)) {}
  // The join serves no queued calls. A body that blocks on a main-thread call must have been
  // served before the scope ends, or both threads wait for each other.
  ~TWorker() { FThread.join(); }

 private:
  std::thread FThread;
};

// Waits for Done on the main thread while serving the calls queued for it, as its waits do;
// false when it still does not hold after ten seconds.
template <class Pred>
bool Eventually(Pred Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // A completion in mode 1 blocks its pool thread until the main thread runs it, so polling
    // without serving would keep Done false until the deadline.
    if (oxIsMainThread()) CheckSynchronize(0);
    if (Done()) return true;
    // Checked after Done, so the condition is tested at least once, and a condition that has just
    // become true wins over an expired deadline.
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::yield();
  }
}

// What one task did; it outlives the task, which the dispatcher frees.
struct TTaskState {
  // Quick returns at once, Gate holds its place until Release or ten seconds, and UntilCanceled
  // polls for its cancellation.
  enum class TWork { Quick, Gate, UntilCanceled };
  TWork Work = TWork::Quick;
  Integer Priority = 1;
  bool RaiseInExecute = false;
  bool RaiseInComplete = false;
  TOXCTaskDispatcher* Dispatcher = nullptr;  // for the lock check of the completion
  TOwned<TOXCEvent> Gate = MakeOwned<TOXCEvent>();
  std::atomic<bool> Started{false};
  std::atomic<bool> Executed{false};  // Execute returned or raised
  std::atomic<bool> Freed{false};
  std::atomic<int> Completions{0};
  std::atomic<Cardinal> CompleteThread{0};
  std::atomic<bool> LockHeldInComplete{false};
  std::atomic<bool> CanceledInExecute{false};
  std::function<void()> OnStart;

  void Complete() {
    CompleteThread = CurrentThreadId();
    // True only when the completing thread itself owns the dispatcher's lock; another thread
    // holding it at that moment does not count.
    if (Dispatcher) LockHeldInComplete = Dispatcher->Lock().OwnerThread() == CurrentThreadId();
    // Counted before the raise, so a completion that fails is still seen as delivered.
    ++Completions;
    if (RaiseInComplete) throw EInvalidOperation(u"completion failed");
  }
  // Bound to the state and not to the task, so the handler does not depend on the task's lifetime.
  TThreadMethod Handler() { return TThreadMethod(this, &TTaskState::Complete); }
  void Release() { Gate->Signal(); }
};

class TProbeTask : public TOXCTask {
 public:
  explicit TProbeTask(TTaskState& State) : FState(State) {}
  // The last thing a task writes. Tests wait for this flag before they rely on the task being
  // gone.
  ~TProbeTask() override { FState.Freed = true; }
  Integer GetPriority() override { return FState.Priority; }

 protected:
  void Execute() override {
    FState.Started = true;
    // Runs on the pool thread, before the scripted work.
    if (FState.OnStart) FState.OnStart();
    switch (FState.Work) {
      case TTaskState::TWork::Quick:
        break;
      case TTaskState::TWork::Gate:
        FState.Gate->WaitFor(10000);
        break;
      case TTaskState::TWork::UntilCanceled:
        // The round limit ends the task even when no cancellation comes, so a failing test does
        // not hang in the dispatcher's destructor.
        for (int I = 0; I < 10000 && !IsCanceled(); ++I)
          FState.Gate->WaitFor(1);
        break;
    }
    // Read after the work, so a gated task also reports a cancellation that arrived while it was
    // held.
    FState.CanceledInExecute = IsCanceled();
    FState.Executed = true;
    // Raised last, when the flags above are already set; Executed therefore means "ended", not
    // "succeeded".
    if (FState.RaiseInExecute) throw EInvalidOperation(u"execute failed");
  }

 private:
  TTaskState& FState;
};

// A dispatcher of the test's own, without the monitor's timer, and states for its tasks.
class OXCTaskDispatcher : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oxIsMainThread());
    D = MakeOwned<TOXCTaskDispatcher>();
    // With the monitor off, the limit moves only when a test sets it or takes a sample itself.
    D->SetUseCpuUsageMonitor(false);
    while (CheckSynchronize(0)) {
    }  // nothing queued for the main thread is left over, so its event is reset
  }
  // The order matters: the gates open first, because destroying the dispatcher waits for running
  // tasks, and the dispatcher goes before the states its tasks refer to.
  void TearDown() override {
    for (auto& S : States)
      S->Release();
    D.reset();
    SetCPUCount(0);
  }
  // The vector holds pointers, so references handed out earlier stay valid when it grows.
  TTaskState& NewState(TTaskState::TWork Work, Integer Priority = 1) {
    States.push_back(std::make_unique<TTaskState>());
    States.back()->Work = Work;
    States.back()->Priority = Priority;
    States.back()->Dispatcher = D.get();
    return *States.back();
  }
  // The dispatcher takes over the task. Mode selects where the completion runs: 0 on the thread
  // that ends the task, 1 on the main thread with the ending thread waiting, 2 on the main thread
  // without waiting.
  TObjHandle RunTask(TTaskState& S, Byte Mode = 0) {
    return D->Run(CreateObject<TProbeTask>(S), Mode, S.Handler());
  }
  // Counts the tasks that ever started, including those that have ended since.
  int CountStarted() const {
    return static_cast<int>(
        std::count_if(States.begin(), States.end(), [](auto& S) { return S->Started.load(); }));
  }

  // Declared before States and so destroyed after it, which is why TearDown resets it explicitly
  // instead of leaving it to the fixture's destructor.
  TOwned<TOXCTaskDispatcher> D;
  std::vector<std::unique_ptr<TTaskState>> States;
};

TEST_F(OXCTaskDispatcher, LimitOfTwoRunsTwoOfFiveAndEachEndStartsOneMore) {
  D->SetMaxActiveTasks(2);
  std::vector<TTaskState*> Tasks;
  for (int I = 0; I < 5; ++I)
    RunTask(*Tasks.emplace_back(&NewState(TTaskState::TWork::Gate)));
  // Exact at once, since a task counts as active when it is given a thread. Its Execute may begin
  // later, hence the wait that follows.
  EXPECT_EQ(D->ToString(), u"Active: 2 (Pending: 3)");
  ASSERT_TRUE(Eventually([&] { return CountStarted() == 2; }));

  // Releases three of the five tasks in turn. Each end lets a pending one in, so two stay active
  // while the pending count goes 2, 1, 0; the last two are released after the loop.
  for (int Pending = 2; Pending >= 0; --Pending) {
    auto Running = Tasks.end();
    ASSERT_TRUE(Eventually([&] {
      Running =
          std::find_if(Tasks.begin(), Tasks.end(), [](TTaskState* S) { return S->Started && !S->Freed; });
      // Which tasks run is not assumed; any that has started and is not yet freed will do.
      return Running != Tasks.end();
    }));
    (*Running)->Release();
    // The ending task starts its successor before it is freed.
    ASSERT_TRUE(Eventually([&] { return (*Running)->Freed.load(); }));
    Tasks.erase(Running);
    EXPECT_EQ(D->ToString(), Pending ? Format(u"Active: 2 (Pending: %d)", {Pending}) : u"Active: 2");
  }
  for (TTaskState* S : Tasks)
    S->Release();
  ASSERT_TRUE(Eventually([&] { return D->ToString() == u"Active: 0"; }));
  EXPECT_EQ(CountStarted(), 5);
}

TEST_F(OXCTaskDispatcher, LimitIsAtLeastOne) {
  // Values below one are raised to one: 0 and -7 both give 1, while 3 stays 3. Setting the limit
  // also sets the default that the monitor later uses as its floor.
  const struct { Integer Value, Limit; } Cases[] = {{0, 1}, {-7, 1}, {1, 1}, {3, 3}};
  for (const auto& C : Cases) {
    D->SetMaxActiveTasks(C.Value);
    EXPECT_EQ(D->MaxActiveTasks(), C.Limit) << C.Value;
    EXPECT_EQ(D->DefaultMaxActiveTasks(), C.Limit) << C.Value;
  }
  SetCPUCount(3);
  EXPECT_EQ(MakeOwned<TOXCTaskDispatcher>()->MaxActiveTasks(), 12) << "four tasks per processor";
}

TEST_F(OXCTaskDispatcher, WaitingTasksStartByPriority) {
  D->SetMaxActiveTasks(1);
  TTaskState& Blocker = NewState(TTaskState::TWork::Gate);
  // Fills the only place, so the five tasks below are all waiting when the choice between them is
  // made.
  RunTask(Blocker);
  std::mutex Lock;
  std::vector<Integer> Order;
  // Masked with 0x7F, 0x82 becomes 2 and 0x100 becomes 0, so the levels queued are 0, 2, 1, 2, 0
  // and must start as 2, 2, 1, 0, 0.
  for (Integer Priority : {0, 2, 1, 0x82, 0x100}) {  // only the low seven bits count
    TTaskState& S = NewState(TTaskState::TWork::Quick, Priority);
    S.OnStart = [&, Priority] {
      std::lock_guard G(Lock);
      Order.push_back(Priority);
    };
    RunTask(S);
  }
  Blocker.Release();
  ASSERT_TRUE(Eventually([&] { return D->ToString() == u"Active: 0"; }));
  ASSERT_EQ(Order.size(), 5u);
  std::vector<Integer> Levels;
  // Compares levels and not the raw values, so the order among tasks of equal level is left open.
  for (Integer P : Order)
    Levels.push_back(P & 0x7F);
  EXPECT_EQ(Levels, (std::vector<Integer>{2, 2, 1, 0, 0}));
}

TEST_F(OXCTaskDispatcher, APoolThreadDoesNotKeepAnIdleTasksPriority) {
  const int Base = ::getpriority(PRIO_PROCESS, 0);
  TTaskState& Idle = NewState(TTaskState::TWork::Quick, 0);
  std::atomic<id_t> Worker{0};
  std::atomic<int> NiceInside{0};
  Idle.OnStart = [&] {
    Worker = static_cast<id_t>(CurrentThreadId());
    // On Linux a thread id is accepted here and gives the nice value of that one thread.
    NiceInside = ::getpriority(PRIO_PROCESS, Worker);
  };
  EXPECT_TRUE(D->WaitFor(RunTask(Idle)));
  // A higher nice value means a lower priority. Equality is allowed because a process without the
  // right to lower its nice value again could not restore the thread.
  EXPECT_GE(NiceInside.load(), Base) << "idle, as far as the process could come back from it";
  // The pool keeps the thread for later tasks; it must be back at the process's priority.
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, Worker.load()), Base);
  // A nice value of -1 is legitimate and looks like the error return, so errno tells them apart.
  // It would also be set if the pool thread no longer existed.
  EXPECT_EQ(errno, 0);
}

TEST_F(OXCTaskDispatcher, WaitForStartsAPendingTaskPastTheLimit) {
  D->SetMaxActiveTasks(1);
  TTaskState& Blocker = NewState(TTaskState::TWork::Gate);
  RunTask(Blocker);
  TTaskState& Waited = NewState(TTaskState::TWork::Quick);
  const TObjHandle H = RunTask(Waited);
  EXPECT_EQ(D->ToString(), u"Active: 1 (Pending: 1)");
  // The only place is held by the blocker, so merely waiting would last until its gate times out.
  // WaitFor starts the pending task itself instead.
  EXPECT_TRUE(D->WaitFor(H));
  EXPECT_TRUE(Waited.Executed.load());
  EXPECT_EQ(Waited.Completions.load(), 1);
  // The blocker is still at its gate, so the waited task ran beside it and not after it.
  EXPECT_FALSE(Blocker.Executed.load());
  // Finished and unknown handles are harmless.
  EXPECT_TRUE(D->WaitFor(H));
  EXPECT_TRUE(D->WaitFor(0));
  EXPECT_TRUE(D->Cancel(H, true));
  EXPECT_TRUE(D->Cancel(0, false));
}

// A pending task has no thread of its own, so the canceling thread delivers the completion and
// frees the task. It completes without ever having started, and the wait argument makes no
// difference.
TEST_F(OXCTaskDispatcher, CancelPendingCompletesAndFreesItAtOnceOutsideTheLock) {
  D->SetMaxActiveTasks(1);
  TTaskState& Blocker = NewState(TTaskState::TWork::Gate);
  RunTask(Blocker);
  for (Boolean Wait : {false, true}) {
    TTaskState& Pending = NewState(TTaskState::TWork::Quick);
    const TObjHandle H = RunTask(Pending);
    EXPECT_TRUE(D->Cancel(H, Wait));
    EXPECT_EQ(Pending.Completions.load(), 1);
    EXPECT_EQ(Pending.CompleteThread.load(), CurrentThreadId()) << "mode 0: on the canceling thread";
    EXPECT_FALSE(Pending.LockHeldInComplete.load());
    EXPECT_TRUE(Pending.Freed.load());
    EXPECT_FALSE(Pending.Started.load());
    EXPECT_EQ(D->ToString(), u"Active: 1");
  }
}

TEST_F(OXCTaskDispatcher, CancelRunningTellsItAndWaitsOnlyWhenAsked) {
  TTaskState& Running = NewState(TTaskState::TWork::Gate);
  const TObjHandle H = RunTask(Running);
  ASSERT_TRUE(Eventually([&] { return Running.Started.load(); }));
  // A gated task does not poll, so it is still executing when this returns. The flag it reads
  // after its release shows that the request reached it.
  EXPECT_TRUE(D->Cancel(H, false));
  EXPECT_FALSE(Running.Executed.load()) << "no wait";
  Running.Release();
  ASSERT_TRUE(Eventually([&] { return Running.Freed.load(); }));
  EXPECT_TRUE(Running.CanceledInExecute.load());

  // With wait; the completion, queued for the main thread, is delivered before Cancel returns.
  TTaskState& Polling = NewState(TTaskState::TWork::UntilCanceled);
  const TObjHandle P = RunTask(Polling, 2);
  ASSERT_TRUE(Eventually([&] { return Polling.Started.load(); }));
  EXPECT_TRUE(D->Cancel(P, true));
  EXPECT_TRUE(Polling.Executed.load());
  EXPECT_TRUE(Polling.CanceledInExecute.load());
  // Checked without serving the queue in between, so a count of one shows that Cancel itself ran
  // the queued completion.
  EXPECT_EQ(Polling.Completions.load(), 1);
  EXPECT_EQ(Polling.CompleteThread.load(), CurrentThreadId());
}

TEST_F(OXCTaskDispatcher, CancelingAPendingTaskFromAWorkerDoesNotHoldTheLockForTheMainThread) {
  D->SetMaxActiveTasks(1);
  TTaskState& Blocker = NewState(TTaskState::TWork::Gate);
  RunTask(Blocker);
  TTaskState& Pending = NewState(TTaskState::TWork::Quick);
  const TObjHandle H = RunTask(Pending, 1);  // completion on the main thread, the canceler waiting
  Boolean Result = false;
  Cardinal LockOwner = 0;
  {
    TWorker W([&] { Result = D->Cancel(H, false); });
    // Waits for the event without serving, which freezes the worker inside its mode 1 completion
    // while the lock's owner is read.
    ASSERT_EQ(WaitForSingleObject(SyncEvent(), 10000), WAIT_OBJECT_0);
    // The worker waits for the main thread now, which may need the lock meanwhile.
    LockOwner = D->Lock().OwnerThread();
    // Must stay inside the scope: it runs the completion that the worker is blocked on, and the
    // join would otherwise not return.
    ASSERT_TRUE(Eventually([&] { return Pending.Completions.load() == 1; }));
  }
  EXPECT_EQ(LockOwner, 0u) << "the completion is delivered outside the dispatcher's lock";
  EXPECT_EQ(D->ToString(), u"Active: 1");
  // A plain variable written by the worker; the join before this line makes reading it sound.
  EXPECT_TRUE(Result);
  EXPECT_EQ(Pending.CompleteThread.load(), CurrentThreadId());
  EXPECT_TRUE(Pending.Freed.load());
}

TEST_F(OXCTaskDispatcher, CompletionModes) {
  const struct {
    Byte Mode;
    bool OnMainThread;
  } Cases[] = {{0, false}, {1, true}, {2, true}, {7, true}};
  // Mode 7 behaves like mode 2: the completion goes to the main thread without the pool thread
  // waiting for it.
  for (const auto& C : Cases) {
    TTaskState& S = NewState(TTaskState::TWork::Quick);
    // In mode 1 the worker waits for the main thread, which waits for the task: the wait
    // serves the worker's call.
    EXPECT_TRUE(D->WaitFor(RunTask(S, C.Mode)));
    // Modes 0 and 1 finish the completion before the task ends, so it must be there already.
    // Higher modes only queue it, and it may arrive after WaitFor returns.
    if (C.Mode <= 1) {
      EXPECT_EQ(S.Completions.load(), 1) << "delivered before the task ended";
    }
    ASSERT_TRUE(Eventually([&] { return S.Completions.load() == 1; })) << int(C.Mode);
    EXPECT_EQ(S.CompleteThread.load() == CurrentThreadId(), C.OnMainThread) << int(C.Mode);
  }
}

TEST_F(OXCTaskDispatcher, FailuresOfExecuteAndCompleteAreSwallowed) {
  const struct { bool InExecute, InComplete; } Cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& C : Cases) {
    TTaskState& S = NewState(TTaskState::TWork::Quick);
    S.RaiseInExecute = C.InExecute;
    S.RaiseInComplete = C.InComplete;
    EXPECT_TRUE(D->WaitFor(RunTask(S)));
    EXPECT_EQ(S.Completions.load(), 1) << "Complete runs after a failed Execute";
    EXPECT_TRUE(S.Freed.load()) << "freed before its end is told";
  }
  EXPECT_EQ(D->ToString(), u"Active: 0");
  // A further task shows that the failures cost the dispatcher neither its place under the limit
  // nor its ability to run tasks.
  TTaskState& After = NewState(TTaskState::TWork::Quick);
  EXPECT_TRUE(D->WaitFor(RunTask(After)));
  EXPECT_TRUE(After.Executed.load());
}

TEST_F(OXCTaskDispatcher, SimpleTaskProcedurePollsCancellation) {
  std::atomic<bool> SawCancel{false};
  std::atomic<bool> Started{false};
  const TObjHandle H = D->Run([&](const TOXCTaskCanceledFunc& IsCanceled) {
    Started = true;
    for (int I = 0; I < 10000 && !IsCanceled(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SawCancel = IsCanceled();
  });
  ASSERT_TRUE(Eventually([&] { return Started.load(); }));
  // Waiting is required here, since the procedure refers to local variables of this test until it
  // returns.
  EXPECT_TRUE(D->Cancel(H, true));
  EXPECT_TRUE(SawCancel.load());
}

TEST_F(OXCTaskDispatcher, AParentsCancellationCountsForTheChild) {
  TTaskState& ParentState = NewState(TTaskState::TWork::Gate);
  TTaskState& ChildState = NewState(TTaskState::TWork::Quick);
  // Owned by the test and not given to the dispatcher; it exists to ask its parent. The parent
  // belongs to the dispatcher once it is run.
  auto Child = MakeOwned<TProbeTask>(ChildState);
  TProbeTask* Parent = CreateObject<TProbeTask>(ParentState);
  Child->SetParent(Parent);
  const TObjHandle H = D->Run(Parent);
  ASSERT_TRUE(Eventually([&] { return ParentState.Started.load(); }));
  EXPECT_FALSE(Child->IsCanceled());
  D->Cancel(H, false);
  EXPECT_TRUE(Child->IsCanceled());
  EXPECT_EQ(Child->Canceled(), 0) << "the child's own flag stays clear";
  Child->SetParent(nullptr);  // the parent is freed when it ends
  ParentState.Release();
  EXPECT_TRUE(D->WaitFor(H));
}

TEST_F(OXCTaskDispatcher, DestructionCancelsPendingAndWaitsForRunningTasks) {
  D->SetMaxActiveTasks(1);
  TTaskState& Running = NewState(TTaskState::TWork::UntilCanceled);
  RunTask(Running, 2);
  ASSERT_TRUE(Eventually([&] { return Running.Started.load(); }));
  TTaskState& P1 = NewState(TTaskState::TWork::Quick);
  TTaskState& P2 = NewState(TTaskState::TWork::Quick);
  RunTask(P1, 1);
  RunTask(P2);
  // No queue is served after this, so the destructor itself must deliver the running task's mode 2
  // completion and those of both pending tasks.
  D.reset();
  for (TTaskState* S : {&Running, &P1, &P2}) {
    EXPECT_TRUE(S->Freed.load());
    EXPECT_EQ(S->Completions.load(), 1);
  }
  EXPECT_TRUE(Running.CanceledInExecute.load());
  EXPECT_FALSE(P1.Started.load());
  EXPECT_FALSE(P2.Started.load());
}

TEST_F(OXCTaskDispatcher, CpuUsageMonitorMovesTheLimitOneStepPerTenReadings) {
  SetCPUCount(1);  // upper bound 8
  D->SetMaxActiveTasks(2);
  std::deque<Integer> Readings;
  // Each sample takes one reading from the front, so a reading must be pushed before every sample;
  // the queue may not be empty here.
  D->SetCpuUsageReader([&](TSystemTimes&) {
    Integer R = Readings.front();
    Readings.pop_front();
    return R;
  });
  auto Feed = [&](Integer Value, int Count) {
    for (int I = 0; I < Count; ++I) {
      Readings.push_back(Value);
      D->SampleCpuUsage();
    }
  };
  std::vector<TObjHandle> Handles;
  for (int I = 0; I < 5; ++I)
    Handles.push_back(RunTask(NewState(TTaskState::TWork::Gate)));
  ASSERT_EQ(D->ToString(), u"Active: 2 (Pending: 3)");

  Feed(50, 9);
  EXPECT_EQ(D->MaxActiveTasks(), 2) << "nothing before the tenth reading";
  // The sum is 9 * 50 + 80 = 530, which averages 53. With tasks pending and the processor far from
  // busy, the limit goes from 2 to 3 and the count of samples starts again at zero.
  Feed(80, 1);  // average 53: one more
  EXPECT_EQ(D->MaxActiveTasks(), 3);
  EXPECT_EQ(D->CpuUsageSampleCount(), 0);
  EXPECT_EQ(D->ToString(), u"Active: 3 (Pending: 2)") << "the new limit starts a task at once";

  Feed(100, 9);
  // The sum is 9 * 100 + 50 = 950, which averages 95. The limit drops to 2, but the three running
  // tasks are not stopped.
  Feed(50, 1);  // average 95: one less
  EXPECT_EQ(D->MaxActiveTasks(), 2);
  Feed(100, 10);
  EXPECT_EQ(D->MaxActiveTasks(), 2) << "never below the default";
  // Three tasks are still active under a limit of 2, so an average of 90 brings the limit up to 3.
  // No pending task starts, because those three already fill it.
  Feed(90, 10);  // between the marks the limit follows the running tasks
  EXPECT_EQ(D->MaxActiveTasks(), 3);
  EXPECT_EQ(D->ToString(), u"Active: 3 (Pending: 2)");

  // Nothing waits any more: back to the default.
  for (TObjHandle H : Handles)
    D->Cancel(H, false);
  // The two pending tasks left at once, while the three running ones are still held at their
  // gates.
  EXPECT_EQ(D->ToString(), u"Active: 3");
  // An average of 10 would allow another step up, but with nothing pending the limit returns to
  // the default of 2.
  Feed(10, 10);
  EXPECT_EQ(D->MaxActiveTasks(), 2);
}

TEST_F(OXCTaskDispatcher, CpuUsageMonitorStaysBetweenDefaultAndEightPerProcessor) {
  SetCPUCount(1);
  const struct {
    Integer Default;
    int Tasks;
    Integer Limit;
  } Cases[] = {
      {8, 10, 8},   // eight running and an idle machine: the upper bound holds
      {10, 12, 8},  // the bound is checked after the floor, so it wins over a larger default
  };
  // With one processor the bound is 8. In the first case an idle reading would move 8 to 9 and is
  // capped; in the second the floor gives 10, and the bound then cuts it to 8.
  for (const auto& C : Cases) {
    std::vector<std::unique_ptr<TTaskState>> Local;  // outlives the dispatcher's tasks
    auto Own = MakeOwned<TOXCTaskDispatcher>();
    Own->SetUseCpuUsageMonitor(false);
    Own->SetMaxActiveTasks(C.Default);
    Own->SetCpuUsageReader([](TSystemTimes&) { return 0; });
    for (int I = 0; I < C.Tasks; ++I) {
      Local.push_back(std::make_unique<TTaskState>());
      // Such tasks end through the cancellation sent by the dispatcher's destructor, so no gate
      // has to be released before Own goes out of scope.
      Local.back()->Work = TTaskState::TWork::UntilCanceled;
      Own->Run(CreateObject<TProbeTask>(*Local.back()));
    }
    for (int I = 0; I < 10; ++I)
      Own->SampleCpuUsage();
    EXPECT_EQ(Own->MaxActiveTasks(), C.Limit) << C.Default;
  }
}

TEST_F(OXCTaskDispatcher, MonitorSwitchIsForTheMainThreadOnly) {
  EXPECT_FALSE(D->UseCpuUsageMonitor());
  D->SetUseCpuUsageMonitor(true);
  EXPECT_TRUE(D->UseCpuUsageMonitor());
  // Switching on what is already on must change nothing.
  D->SetUseCpuUsageMonitor(true);
  EXPECT_TRUE(D->UseCpuUsageMonitor());
  UnicodeString Message;
  {
    TWorker W([&] {
      // Caught inside the body, because an exception leaving a std::thread ends the process.
      try {
        D->SetUseCpuUsageMonitor(false);
      } catch (const EInvalidOperation& E) {
        Message = E.Message();
      }
    });
  }
  EXPECT_EQ(Message, u"SetUseCpuUsageMonitor must be called from MainThread");
  // The refused call left the monitor as it was.
  EXPECT_TRUE(D->UseCpuUsageMonitor());
  D->SetUseCpuUsageMonitor(false);
  EXPECT_FALSE(D->UseCpuUsageMonitor());
}

TEST(OXCTaskDispatcherShared, IsMadeOnFirstUseByTheMainThreadOnly) {
  // Drops the shared dispatcher, so that the next request for it counts as the first use.
  FinalizeThreadingPool();
  UnicodeString Message;
  {
    TWorker W([&] {
      try {
        // Making the shared dispatcher switches its monitor on, which is refused off the main
        // thread. The message is therefore that of the switch.
        TaskDispatcher();
      } catch (const EInvalidOperation& E) {
        Message = E.Message();
      }
    });
  }
  EXPECT_EQ(Message, u"SetUseCpuUsageMonitor must be called from MainThread");
  TOXCTaskDispatcher* Main = TaskDispatcher();
  ASSERT_NE(Main, nullptr);
  EXPECT_TRUE(Main->UseCpuUsageMonitor());
  TOXCTaskDispatcher* Seen = nullptr;
  {
    // Once it exists, any thread may fetch it, and gets the same instance.
    TWorker W([&] { Seen = TaskDispatcher(); });
  }
  EXPECT_EQ(Seen, Main);
}

// ---------------------------------------------------------------------------------------------
// Task groups, on the shared dispatcher with a limit of one so that tasks wait.

class OXCTaskGroup : public testing::Test {
 protected:
  void SetUp() override {
    TaskDispatcher()->SetUseCpuUsageMonitor(false);
    TaskDispatcher()->SetMaxActiveTasks(1);
    G = MakeOwned<TOXCTaskGroup>();
    // Self is a copy of the pointer, so the handler does not read G, which is in the middle of a
    // reset when the group's destructor completes a batch.
    G->SetOnComplete(TNotifyEvent([this, Self = G.get()](TObject* Sender) {
      EXPECT_EQ(Sender, Self);
      ++Completions;
    }));
  }
  void TearDown() override {
    G.reset();
    // The group ends in the last task's completion, before that task is freed.
    EXPECT_TRUE(Eventually(
        [&] { return std::all_of(States.begin(), States.end(), [](auto& S) { return S->Freed.load(); }); }));
    // Returns the shared dispatcher to four tasks per processor, for the tests that follow.
    TaskDispatcher()->SetMaxActiveTasks(4 * CPUCount());
    TaskDispatcher()->SetUseCpuUsageMonitor(true);
  }
  TTaskState& Add(TTaskState::TWork Work) {
    States.push_back(std::make_unique<TTaskState>());
    // Set before the task is added, because Add passes it to the dispatcher at once and it may be
    // running before Run is called.
    States.back()->Work = Work;
    G->Add(CreateObject<TProbeTask>(*States.back()));
    return *States.back();
  }

  TOwned<TOXCTaskGroup> G;
  std::atomic<int> Completions{0};
  std::vector<std::unique_ptr<TTaskState>> States;
};

TEST_F(OXCTaskGroup, AnEmptyBatchCompletesInRun) {
  G->Initialize();
  // Initialize puts a hold of one on the batch, which Run releases. Without it, quick tasks could
  // bring the count to zero between two Adds and complete the batch too early.
  EXPECT_EQ(G->PendingCount(), 1);
  G->Run(true);
  EXPECT_EQ(Completions.load(), 1);
  EXPECT_EQ(G->PendingCount(), 0);
  EXPECT_TRUE(G->WaitFor());
  G->Run(true);  // a second Run without Initialize has no hold to release
  EXPECT_EQ(Completions.load(), 1);
  EXPECT_EQ(G->PendingCount(), 0);
}

TEST_F(OXCTaskGroup, RunWaitsForEveryTaskAndCompletesOnce) {
  for (int Round = 0; Round < 2; ++Round) {
    G->Initialize();
    for (int I = 0; I < 4; ++I)
      Add(TTaskState::TWork::Quick);
    // Four in the second round as well, so Initialize has dropped the handles of the first batch.
    EXPECT_EQ(G->Handles().Count(), 4);
    G->Run(true);
    EXPECT_EQ(Completions.load(), Round + 1);
    for (auto& S : States)
      EXPECT_TRUE(S->Executed.load());
  }
}

TEST_F(OXCTaskGroup, CancelEndsRunningAndPendingTasks) {
  G->Initialize();
  TTaskState& Running = Add(TTaskState::TWork::UntilCanceled);
  TTaskState& Waiting = Add(TTaskState::TWork::UntilCanceled);
  G->Run(false);
  ASSERT_TRUE(Eventually([&] { return Running.Started.load(); }));
  EXPECT_EQ(Completions.load(), 0);
  // With a limit of one, the first task is running and the second pending. Both are ended, yet the
  // batch completes once.
  G->Cancel(true);
  EXPECT_EQ(Completions.load(), 1);
  EXPECT_EQ(G->PendingCount(), 0);
  EXPECT_TRUE(Running.CanceledInExecute.load());
  EXPECT_FALSE(Waiting.Started.load());
}

TEST_F(OXCTaskGroup, ABatchThatIsNeverRunDoesNotHangItsEnd) {
  // Initialize of the next batch and the destructor both end a batch whose Run never came.
  G->Initialize();
  TTaskState& First = Add(TTaskState::TWork::UntilCanceled);
  // Has to cancel the first batch and wait for it, since its task would otherwise poll on; the
  // results are checked directly afterwards.
  G->Initialize();
  EXPECT_TRUE(First.CanceledInExecute.load());
  EXPECT_EQ(Completions.load(), 1);
  TTaskState& Second = Add(TTaskState::TWork::UntilCanceled);
  Add(TTaskState::TWork::UntilCanceled);
  G.reset();
  EXPECT_EQ(Completions.load(), 2);
  // It may still have waited behind the first task, which leaves the dispatcher after its batch.
  EXPECT_TRUE(Second.CanceledInExecute.load() || !Second.Started.load());
}

TEST_F(OXCTaskGroup, AChildForkedAfterTheGroupsRanRunsABatchOfItsOwn) {
  // The pool's threads of the parent exist when the child is forked, but not in the child.
  G->Initialize();
  Add(TTaskState::TWork::Quick);
  G->Run(true);
  ASSERT_EQ(Completions.load(), 1);
  // The batch completes before its last task has left the dispatcher; a task still listed as
  // running at the fork would take the child's only slot for ever.
  ASSERT_TRUE(Eventually([&] { return States.back()->Freed.load(); }));
  // The child reports through its returned string, because a failed expectation there would not
  // reach the parent's results. An empty string means success.
  const TChildOutcome Child = RunInChild(
      [&]() -> std::string {
        G->Initialize();
        for (int I = 0; I < 3; ++I)
          Add(TTaskState::TWork::Quick);
        G->Run(true);
        // The child starts with a copy of the parent's count, which is 1, so exactly one
        // completion of its own makes 2.
        if (Completions.load() != 2)
          return "the batch completed " + std::to_string(Completions.load() - 1) + " times";
        for (auto& S : States)
          if (!S->Executed.load()) return "a task did not run";
        return "";
      },
      20);
  EXPECT_FALSE(Child.Killed) << "the child hung";
  EXPECT_TRUE(Child.Exited);
  EXPECT_EQ(Child.Report, "");
}

TEST_F(OXCTaskGroup, AChildForkedWhileATaskRunsDoesNotWaitForIt) {
  // The only place under the limit is taken by a task whose thread the child does not have.
  G->Initialize();
  TTaskState& Running = Add(TTaskState::TWork::Gate);
  TTaskState& Waiting = Add(TTaskState::TWork::Quick);
  G->Run(false);
  ASSERT_TRUE(Eventually([&] { return Running.Started.load(); }));
  const TChildOutcome Child = RunInChild(
      [&]() -> std::string {
        std::atomic<int> Runs{0};
        {
          // The inner scope ends the group before the checks, so its destructor has to return in
          // the child as well.
          TOwned<TOXCTaskGroup> Own = MakeOwned<TOXCTaskGroup>();
          Own->Initialize();
          for (int I = 0; I < 2; ++I)
            Own->Add(CreateObject<TOXCSimpleTask>([&](const TOXCTaskCanceledFunc&) { ++Runs; }));
          Own->Run(true);
        }
        if (Runs.load() != 2) return "the child's batch ran " + std::to_string(Runs.load()) + " tasks";
        // Reads the child's copy of the state: the pending task belongs to the parent and must not
        // be started by the child's dispatcher.
        if (Waiting.Started.load()) return "the parent's waiting task ran in the child";
        return "";
      },
      20);
  EXPECT_FALSE(Child.Killed) << "the child hung";
  EXPECT_TRUE(Child.Exited);
  EXPECT_EQ(Child.Report, "");
  // The parent's batch goes on as before.
  Running.Release();
  // The hold was released by the first Run, so this call merely waits for the two tasks, and the
  // batch still completes once.
  G->Run(true);
  EXPECT_EQ(Completions.load(), 1);
  EXPECT_TRUE(Waiting.Executed.load());
}

}  // namespace
