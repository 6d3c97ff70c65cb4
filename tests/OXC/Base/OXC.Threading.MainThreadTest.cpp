#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "platform/rtl/System.Clock.h"

#include "TestSupport.h"

namespace {

// A body run on a thread of its own, joined at the end of the scope.
class TWorker {
 public:
  explicit TWorker(std::function<void()> Body) : FThread(std::move(Body)) {}
  ~TWorker() { FThread.join(); }

 private:
  std::thread FThread;
};

// Records which calls ran, in order, and on which thread.
struct TCallLog {
  std::mutex Lock;
  std::vector<int> Calls;
  std::vector<Cardinal> Threads;
  void Add(int Id) {
    std::lock_guard G(Lock);
    Calls.push_back(Id);
    Threads.push_back(CurrentThreadId());
  }
  std::vector<int> Snapshot() {
    std::lock_guard G(Lock);
    return Calls;
  }
};

// Methods to queue: their identity is the member function, their data the object.
struct TTarget {
  TCallLog* Log;
  int Id;
  void M() { Log->Add(Id); }
  void N() { Log->Add(Id + 100); }
  void Raise() {
    Log->Add(Id);
    throw EInvalidOperation(u"queued call failed");
  }
};

TProc Logging(TCallLog& Log, int Id) {
  return [&Log, Id] { Log.Add(Id); };
}

class OXCMainThread : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oxIsMainThread());
    Serve();  // nothing of earlier tests is left to run
  }
  // Runs what waits for the main thread, as the message loop would at its synchronization point.
  static void Serve() {
    while (CheckSynchronize(0)) {
    }
  }
  // Lets a worker run while the main thread keeps serving, as its waits do.
  static void RunWorker(const std::function<void()>& Body) {
    auto Done = MakeOwned<TOXCEvent>();
    {
      TWorker W([&] {
        Body();
        Done->Signal();
      });
      ASSERT_TRUE(Done->WaitFor(10000));
    }
    Serve();
  }
  // Runs a worker to its end while the main thread serves nothing.
  static void QueueFromWorker(const std::function<void()>& Body) { TWorker W(Body); }
  TCallLog Log;
};

TEST_F(OXCMainThread, OnTheMainThreadOnlyAWaitingCallRunsInsideItsCaller) {
  TTarget A{&Log, 1};
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::M));
  TOXCMainThread::RunAsyncProc(Logging(Log, 2));
  TOXCMainThread::Run(Logging(Log, 3), false, nullptr);
  EXPECT_TRUE(Log.Snapshot().empty()) << "asynchronous calls wait for the synchronization point";

  TOXCMainThread::Run(TThreadMethod(&A, &TTarget::N), true, nullptr);
  TOXCMainThread::Run(Logging(Log, 4));
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{101, 4})) << "waiting calls run at once";

  Serve();
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{101, 4, 1, 2, 3}));
  for (Cardinal Thread : Log.Threads)
    EXPECT_EQ(Thread, CurrentThreadId());
}

TEST_F(OXCMainThread, CallsOfAWorkerRunOnTheMainThreadFirstInFirstOut) {
  TTarget A{&Log, 1};
  QueueFromWorker([&] {
    TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::M));
    TOXCMainThread::RunAsyncProc(Logging(Log, 2));
    // A call queued by a running call is run by the same drain, after those before it.
    TOXCMainThread::RunAsyncProc([this] {
      Log.Add(3);
      TOXCMainThread::RunAsyncProc(Logging(Log, 5));
    });
    TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::N));
  });
  EXPECT_TRUE(Log.Snapshot().empty());
  Serve();
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{1, 2, 3, 101, 5}));
  for (Cardinal Thread : Log.Threads)
    EXPECT_EQ(Thread, CurrentThreadId());
  EXPECT_FALSE(CheckSynchronize(0)) << "the drain requests left behind find nothing";
}

TEST_F(OXCMainThread, AWaitingWorkerBlocksUntilTheMainThreadHasRunItsCall) {
  std::atomic<bool> RanBeforeReturn{false};
  std::atomic<Cardinal> CallThread{0};
  int Owner = 0;
  auto Done = MakeOwned<TOXCEvent>();
  {
    TWorker W([&] {
      std::atomic<bool> Ran{false};
      TOXCMainThread::Run(TProc([&] {
                            CallThread = CurrentThreadId();
                            Ran = true;
                          }),
                          true, &Owner);
      RanBeforeReturn = Ran.load();
      Done->Signal();
    });
    // The platform's event tells that the worker's call waits for the main thread.
    ASSERT_EQ(WaitForSingleObject(SyncEvent(), 10000), WAIT_OBJECT_0);
    // A waited-for call never enters the queue, so withdrawing by its owner cannot lose it.
    TOXCMainThread::UnsubscribeOwner(&Owner);
    ASSERT_TRUE(Done->WaitFor(10000));
  }
  EXPECT_TRUE(RanBeforeReturn.load());
  EXPECT_EQ(CallThread.load(), CurrentThreadId());
}

TEST_F(OXCMainThread, AMainThreadWaitServesTheQueueUntilItTimesOut) {
  // Each call lets 100 ms of virtual time pass; a wait of 250 ms ends after the third.
  auto Clock = std::make_shared<TVirtualClock>(5000);
  TClockOverride Override(Clock);
  auto Step = [&](int Id) {
    return TProc([this, Clock, Id] {
      Log.Add(Id);
      Clock->Advance(100);
    });
  };
  auto Never = MakeOwned<TOXCEvent>();
  std::atomic<bool> BlockingCallReturned{false};
  TWaitResult Result;
  {
    TWorker W([&] {
      TOXCMainThread::RunAsyncProc(Step(1));
      TOXCMainThread::Run(Step(2));
      BlockingCallReturned = true;
      TOXCMainThread::RunAsyncProc(Step(3));
    });
    Result = oxWaitForObject(Never->Handle(), 250);
  }
  EXPECT_EQ(Result, wrTimeout);
  EXPECT_EQ(Clock->TickCount64(), 5300u);
  EXPECT_TRUE(BlockingCallReturned.load());
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{1, 2, 3}));
  for (Cardinal Thread : Log.Threads)
    EXPECT_EQ(Thread, CurrentThreadId());
}

TEST_F(OXCMainThread, UnsubscribeOwnerWithdrawsOnlyThatOwnersCalls) {
  int X = 0, Y = 0;
  TTarget A{&Log, 1};
  auto Held = std::make_shared<int>(0);
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::M), &X);
  TOXCMainThread::RunAsyncProc(Logging(Log, 2), &Y);
  TOXCMainThread::RunAsyncProc([&Log = Log, Held] { Log.Add(3); }, &X);
  TOXCMainThread::RunAsyncProc(Logging(Log, 4));
  ASSERT_EQ(Held.use_count(), 2);

  TOXCMainThread::UnsubscribeOwner(&X);
  EXPECT_EQ(Held.use_count(), 1) << "a withdrawn call releases its procedure";
  int Nobody = 0;
  TOXCMainThread::UnsubscribeOwner(&Nobody);
  TOXCMainThread::UnsubscribeOwner(nullptr);  // withdraws the calls queued without an owner
  Serve();
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{2}));
}

TEST_F(OXCMainThread, UnsubscribeWithdrawsAMethodBoundToAnyObject) {
  TTarget A{&Log, 1}, B{&Log, 2};
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::M));
  TOXCMainThread::RunAsync(TThreadMethod(&B, &TTarget::M), &B);
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::N));
  TOXCMainThread::RunAsyncProc(Logging(Log, 3));
  TOXCMainThread::RunAsync(TThreadMethod(&B, &TTarget::M));

  TOXCMainThread::Unsubscribe(TThreadMethod(&A, &TTarget::M));
  // An empty method matches nothing, not even the procedure calls that carry no method.
  TOXCMainThread::Unsubscribe(TThreadMethod());
  Serve();
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{101, 3}));
}

TEST_F(OXCMainThread, ARaisingCallIsSwallowedAndTheNextOnesRun) {
  TTarget A{&Log, 1};
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::Raise));
  TOXCMainThread::RunAsyncProc([] { throw std::runtime_error("not even an Exception"); });
  TOXCMainThread::RunAsyncProc(Logging(Log, 2));
  EXPECT_NO_THROW(Serve());
  EXPECT_NO_THROW(TOXCMainThread::Run(TProc([] { throw EInvalidOperation(u"at once"); })));
  bool WorkerReturned = false;
  RunWorker([&] {
    TOXCMainThread::Run(TThreadMethod(&A, &TTarget::Raise), true, nullptr);
    WorkerReturned = true;
  });
  EXPECT_TRUE(WorkerReturned) << "the waiting worker never sees the call's exception";
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{1, 2, 1}));
}

TEST_F(OXCMainThread, ARaisingCallIsLoggedUnderAppWhenLoggingIsOn) {
  const TTempFolder Folder("oxc-mainthread");
  const std::string Path = (Folder / "app.log").string();
  const UnicodeString Saved = LogFileName();
  SetLogFileName(UTF8ToString(Path));
  TTarget A{&Log, 1};
  TOXCMainThread::RunAsync(TThreadMethod(&A, &TTarget::Raise));
  Serve();
  SetLogFileName(Saved);
  std::ifstream In(Path);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("App"), std::string::npos) << Text;
  EXPECT_NE(Text.find("TOXCMainThread: [EInvalidOperation] queued call failed"), std::string::npos) << Text;
}

TEST_F(OXCMainThread, RunMethodModes) {
  TTarget A{&Log, 1};
  // Nothing for an empty method, whatever the mode.
  for (Byte Mode : {0, 1, 2, 255})
    oxRunMethod(TThreadMethod(), Mode);

  Cardinal Worker = 0;
  std::vector<int> SeenByWorker;
  QueueFromWorker([&] {
    Worker = CurrentThreadId();
    oxRunMethod(TThreadMethod(&A, &TTarget::M), 0);
    oxRunMethod(TThreadMethod(&A, &TTarget::N), 2);
    SeenByWorker = Log.Snapshot();
  });
  EXPECT_EQ(SeenByWorker, (std::vector<int>{1})) << "mode 2 returns before the call has run";
  Serve();
  RunWorker([&] {
    oxRunMethod(TThreadMethod(&A, &TTarget::M), 1);
    SeenByWorker = Log.Snapshot();
  });
  EXPECT_EQ(SeenByWorker, (std::vector<int>{1, 101, 1})) << "mode 1 returns after the call has run";
  ASSERT_EQ(Log.Threads.size(), 3u);
  EXPECT_EQ(Log.Threads[0], Worker) << "mode 0 runs on the calling thread";
  EXPECT_EQ(Log.Threads[1], CurrentThreadId());
  EXPECT_EQ(Log.Threads[2], CurrentThreadId());

  oxRunInMainThread(TThreadMethod(&A, &TTarget::M), false);
  EXPECT_EQ(Log.Snapshot().size(), 3u);
  Serve();
  EXPECT_EQ(Log.Snapshot().size(), 4u);
}

TEST_F(OXCMainThread, ModuleEndDiscardsQueuedCallsAndTheirDrainRequests) {
  auto Held = std::make_shared<int>(0);
  TOXCMainThread::RunAsyncProc([&Log = Log, Held] { Log.Add(1); });
  TOXCMainThread::RunAsyncProc(Logging(Log, 2));
  FinalizeMainThreadQueue();
  EXPECT_EQ(Held.use_count(), 1);
  TOXCMainThread::RunAsyncProc(Logging(Log, 3));  // no queue: dropped as well
  InitializeMainThreadQueue();
  EXPECT_FALSE(CheckSynchronize(0)) << "no drain request is left in the platform's queue";
  EXPECT_TRUE(Log.Snapshot().empty());

  TOXCMainThread::RunAsyncProc(Logging(Log, 4));
  Serve();
  EXPECT_EQ(Log.Snapshot(), (std::vector<int>{4}));
}

}  // namespace
