/*
 * Pins down the behaviour of TThread and of the call queue that worker threads use to reach the
 * main thread. The test's thread plays the main thread: it creates a TTestThread with a lambda as
 * its body, then either waits with WaitFor, which also serves synchronized calls, or drains the
 * queue itself with CheckSynchronize. Values a worker writes into plain locals are read after
 * WaitFor has returned; what is polled while the worker still runs is atomic. The last tests cover
 * thread names, the processor count and the load computed from kernel times.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"

namespace {

// Serves the calls queued for the main thread (the test's thread) until Done holds.
template <class Pred>
bool PumpUntil(Pred Done) {
  return WaitUntil([&] {
    CheckSynchronize(0);
    return Done();
  });
}

// A thread whose body is given by the test.
class TTestThread : public TThread {
  OXC_CLASS(TTestThread, TThread)
 public:
  using TBody = std::function<void(TTestThread&)>;
  // An empty Body is allowed, and Execute then just records its run. Destroyed, when given, must
  // outlive the thread object, because the destructor writes to it.
  TTestThread(Boolean CreateSuspended, TBody Body, std::atomic<bool>* Destroyed = nullptr)
      : TThread(CreateSuspended), FBody(std::move(Body)), FDestroyed(Destroyed) {}
  ~TTestThread() override {
    if (FDestroyed) *FDestroyed = true;
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;
  std::atomic<int> Runs{0};
  std::atomic<Cardinal> RanOn{0};

 protected:
  void Execute() override {
    // Recorded before the body is called, so both values are there even when the body throws.
    ++Runs;
    RanOn = CurrentThreadId();
    if (FBody) FBody(*this);
  }

 private:
  TBody FBody;
  std::atomic<bool>* FDestroyed;
};

TEST(Thread, ExecuteRunsOnItsOwnThreadAndWaitForGivesTheResult) {
  // A plain pointer written by the worker; reading it is in order because WaitFor comes first.
  TTestThread* Seen = nullptr;
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread& Self) {
    Seen = TThread::CurrentThread() == &Self ? &Self : nullptr;
    Self.SetReturnValue(42);
  });
  EXPECT_EQ(T->WaitFor(), 42);
  EXPECT_TRUE(T->Finished());
  EXPECT_EQ(T->RanOn.load(), T->ThreadID());
  EXPECT_NE(T->ThreadID(), CurrentThreadId());
  EXPECT_EQ(Seen, T.get());
  // The test's thread was not started through TThread, so it has no thread object.
  EXPECT_EQ(TThread::CurrentThread(), nullptr);
  EXPECT_EQ(MainThreadID(), CurrentThreadId());
  EXPECT_EQ(T->WaitFor(), 42) << "a second wait returns at once";
}

TEST(Thread, ASuspendedThreadRunsOnlyAfterStart) {
  auto T = MakeOwned<TTestThread>(true, nullptr);
  EXPECT_TRUE(T->Suspended());
  EXPECT_NE(T->ThreadID(), 0u) << "the id is known before the start";
  EXPECT_EQ(T->Runs.load(), 0);
  T->SetSuspended(false);
  T->WaitFor();
  EXPECT_EQ(T->Runs.load(), 1);
  // Suspension exists before the start only: asking for it afterwards raises.
  EXPECT_THROW(T->SetSuspended(true), EThread);
}

TEST(Thread, FreeStopsARunningThreadAndReleasesAnUnstartedOne) {
  std::atomic<bool> Looping{false};
  // Created without an owner, because Free below destroys the object; an owning pointer would
  // destroy it a second time.
  TThread* Running = CreateObject<TTestThread>(false, [&](TTestThread& Self) {
    Looping = true;
    while (!Self.Terminated())
      std::this_thread::yield();
  });
  // Without this wait Free could arrive before Execute has begun, and stopping a running loop
  // would not be tested.
  ASSERT_TRUE(WaitUntil([&] { return Looping.load(); }));
  Running->Free();  // returns only once Execute has seen Terminated

  auto* Unstarted = CreateObject<TTestThread>(true, nullptr);
  Unstarted->Free();  // must neither hang nor run Execute, which the object no longer has
}

TEST(Thread, FreeOnTerminateFreesTheThreadWhenItEnds) {
  std::atomic<bool> Destroyed{false};
  // Created suspended, so the free-on-end flag and the Destroyed pointer are in place before the
  // thread can finish. T must not be used after Start, as the object may already be gone.
  auto* T = CreateObject<TTestThread>(true, nullptr, &Destroyed);
  T->SetFreeOnTerminate(true);
  T->Start();
  EXPECT_TRUE(WaitUntil([&] { return Destroyed.load(); }));
}

TEST(Thread, AnExceptionEndingExecuteIsKept) {
  auto T = MakeOwned<TTestThread>(false, [](TTestThread&) { throw EConvertError(u"bad"); });
  // The exception does not leave WaitFor; it is kept as an exception pointer and rethrown below to
  // check its type and text.
  T->WaitFor();
  ASSERT_TRUE(T->FatalException());
  try {
    std::rethrow_exception(T->FatalException());
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"bad");
  }
}

TEST(Thread, AThreadCannotWaitForItself) {
  std::atomic<bool> Raised{false};
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread& Self) {
    try {
      // Waiting for itself could not end, so the call raises EThread, which the body catches and
      // reports.
      Self.WaitFor();
    } catch (const EThread&) {
      Raised = true;
    }
  });
  T->WaitFor();
  EXPECT_TRUE(Raised.load());
}

TEST(Thread, SynchronizeRunsOnTheMainThreadAndRaisesThereBackInTheWorker) {
  std::atomic<Cardinal> RanOn{0};
  std::atomic<bool> GotError{false};
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread& Self) {
    Self.Synchronize(TThreadProcedure([&] { RanOn = CurrentThreadId(); }));
    try {
      // The procedure throws on the main thread, yet the exception surfaces here in the worker, at
      // the call that asked for it.
      TThread::Synchronize(nullptr, TThreadProcedure([] { throw EConvertError(u"in main"); }));
    } catch (const EConvertError& E) {
      GotError = E.Message() == u"in main";
    }
  });
  // WaitFor on the main thread serves the calls the thread waits for: no pumping needed.
  T->WaitFor();
  EXPECT_EQ(RanOn.load(), CurrentThreadId());
  EXPECT_TRUE(GotError.load());

  bool Direct = false;
  TThread::Synchronize(nullptr, TThreadProcedure([&] { Direct = true; }));
  EXPECT_TRUE(Direct) << "on the main thread the call runs at once";
}

TEST(Thread, QueuedCallsRunInOrderAtTheNextCheckSynchronize) {
  // Needs no lock: the worker merely queues the procedures, and they touch the vector when the
  // main thread runs them.
  std::vector<int> Order;
  std::atomic<bool> Queued{false};
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread&) {
    for (int I = 1; I <= 3; ++I)
      TThread::Queue(nullptr, TThreadProcedure([&Order, I] { Order.push_back(I); }));
    Queued = true;
  });
  // Waits without pumping, so the three calls are still queued when the checks below begin.
  ASSERT_TRUE(WaitUntil([&] { return Queued.load(); }));
  EXPECT_TRUE(Order.empty()) << "nothing runs before the main thread synchronizes";
  // A zero timeout just polls the event: queued work has already signalled it.
  EXPECT_EQ(WaitForSingleObject(SyncEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
  // False means that no call was waiting; the previous pass took all three.
  EXPECT_FALSE(CheckSynchronize(0));

  TThread::Queue(nullptr, TThreadProcedure([&] { Order.push_back(4); }));
  EXPECT_EQ(Order.size(), 4u) << "Queue on the main thread runs at once";
  TThread::ForceQueue(nullptr, TThreadProcedure([&] { Order.push_back(5); }));
  EXPECT_EQ(Order.size(), 4u) << "ForceQueue always waits";
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Order.back(), 5);
}

// Two instances share one method, which shows that a queued method is matched by its object as
// well as by its function.
struct TTarget {
  int Calls = 0;
  void Hit() { ++Calls; }
};

TEST(Thread, RemoveQueuedEventsWithdrawsByMethodAndByThread) {
  TTarget A;
  TTarget B;
  TThread::ForceQueue(nullptr, TThreadMethod(&A, &TTarget::Hit));
  TThread::ForceQueue(nullptr, TThreadMethod(&B, &TTarget::Hit));
  TThread::ForceQueue(nullptr, TThreadMethod(&A, &TTarget::Hit));
  // Takes out the first and third entries; the one for B stays and runs in the next pass.
  TThread::RemoveQueuedEvents(TThreadMethod(&A, &TTarget::Hit));
  CheckSynchronize(0);
  EXPECT_EQ(A.Calls, 0);
  EXPECT_EQ(B.Calls, 1);

  // Not started at all: it serves as the owner by which a queued call can be withdrawn.
  auto T = MakeOwned<TTestThread>(true, nullptr);
  TThread::ForceQueue(T.get(), TThreadMethod(&A, &TTarget::Hit));
  TThread::ForceQueue(nullptr, TThreadMethod(&B, &TTarget::Hit));
  // Drops the call tied to T and leaves the one queued with a null thread, so B.Calls goes from 1
  // to 2.
  TThread::RemoveQueuedEvents(T.get());
  CheckSynchronize(0);
  EXPECT_EQ(A.Calls, 0);
  EXPECT_EQ(B.Calls, 2);
}

TEST(Thread, AFailingQueuedCallKeepsTheCallsBehindIt) {
  std::vector<int> Order;
  TThread::ForceQueue(nullptr, TThreadProcedure([&] { Order.push_back(1); }));
  TThread::ForceQueue(nullptr, TThreadProcedure([] { throw EConvertError(u"queued"); }));
  TThread::ForceQueue(nullptr, TThreadProcedure([&] { Order.push_back(3); }));
  // Call 1 runs, call 2 throws out of the pass, and call 3 stays queued for the next one.
  EXPECT_THROW(CheckSynchronize(0), EConvertError);
  EXPECT_EQ(Order, (std::vector<int>{1}));
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Order, (std::vector<int>{1, 3}));
}

TEST(Thread, CheckSynchronizeBelongsToTheMainThread) {
  UnicodeString Message;
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread&) {
    try {
      CheckSynchronize(0);
    } catch (const EThread& E) {
      Message = E.Message();
    }
  });
  T->WaitFor();
  EXPECT_EQ(Message, Format(ThreadConst::SCheckSynchronizeError, {T->ThreadID()}));
  EXPECT_NE(Message.find(u"NOT the main thread"), UnicodeString::npos);
}

TEST(Thread, OnTerminateRunsOnTheMainThread) {
  std::atomic<Cardinal> RanOn{0};
  TObject* Sender = nullptr;
  auto T = MakeOwned<TTestThread>(true, nullptr);
  T->SetOnTerminate([&](TObject* S) {
    RanOn = CurrentThreadId();
    Sender = S;
  });
  T->Start();
  // The handler needs the main thread, which is blocked here; WaitFor serves it while waiting, so
  // Sender is set when it returns.
  T->WaitFor();
  EXPECT_EQ(RanOn.load(), CurrentThreadId());
  EXPECT_EQ(Sender, T.get());
}

std::string ThreadName(pthread_t T) {
  // Linux limits a thread name to 15 characters and a terminating zero, so 32 bytes are ample.
  char Buffer[32] = {};
  pthread_getname_np(T, Buffer, sizeof(Buffer));
  return Buffer;
}

TEST(Thread, NamesForDebuggersAreSetAndCut) {
  // The main thread keeps its name beyond this test, so the old one is saved and put back at the
  // end.
  const std::string Saved = ThreadName(pthread_self());
  TThread::NameThreadForDebugging(u"Main");
  EXPECT_EQ(ThreadName(pthread_self()), "Main");

  std::atomic<bool> Named{false};
  std::string Seen;
  auto T = MakeOwned<TTestThread>(false, [&](TTestThread&) {
    // Holds the thread alive until it has been named from outside; otherwise it could end first.
    WaitUntil([&] { return Named.load(); });
    Seen = ThreadName(pthread_self());
  });
  TThread::NameThreadForDebugging(u"ThreadPool - Idle and more", T->ThreadID());
  Named = true;
  T->WaitFor();
  // The first 15 characters: ten for ThreadPool, three for the dash and its spaces, two of Idle.
  EXPECT_EQ(Seen, "ThreadPool - Id");
  TThread::NameThreadForDebugging(UTF8ToString(Saved));
}

TEST(Thread, ProcessorCountCanBeReplaced) {
  const Integer Machine = CPUCount();
  EXPECT_GE(Machine, 1);
  SetCPUCount(4);
  EXPECT_EQ(TThread::ProcessorCount(), 4);
  // Zero drops the replacement and brings back the machine's own count, so later tests are not
  // affected.
  SetCPUCount(0);
  EXPECT_EQ(CPUCount(), Machine);
}

TEST(Thread, ProcessorLoadComesFromTheKernelTimes) {
  TSystemTimes Prev;
  // The summary line is found between other lines. Idle time is the fourth field plus the fifth,
  // the wait for I/O: 800 + 50 = 850.
  ASSERT_TRUE(ParseSystemTimes("intr 5\ncpu  100 20 30 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n", Prev));
  EXPECT_EQ(Prev.UserTime, 100u);
  EXPECT_EQ(Prev.NiceTime, 20u);
  EXPECT_EQ(Prev.KernelTime, 30u);
  EXPECT_EQ(Prev.IdleTime, 850u);
  TSystemTimes Now;
  // Idle is 920 + 60 = 980, so 130 idle and 60 user ticks have passed since Prev: 60 * 100 / 190
  // gives 31 with the fraction dropped.
  ASSERT_TRUE(ParseSystemTimes("cpu  160 20 30 920 60\n", Now));  // older kernels: fewer fields
  EXPECT_EQ(CPUUsageBetween(Prev, Now), 31);                      // 60 busy of 190 ticks
  // No ticks have passed, so the result is 0 and not a division by zero.
  EXPECT_EQ(CPUUsageBetween(Now, Now), 0);
  // Lines for a single processor do not count as the summary, and a summary with too few fields is
  // refused as well.
  EXPECT_FALSE(ParseSystemTimes("cpu0 1 2 3 4\n", Now));
  EXPECT_FALSE(ParseSystemTimes("cpu  1 2\n", Now));

  TSystemTimes Times;
  const Integer SinceBoot = TThread::GetCPUUsage(Times);
  // The real load depends on the machine, so only its range can be checked.
  EXPECT_GE(SinceBoot, 0);
  EXPECT_LE(SinceBoot, 100);
  EXPECT_GT(Times.IdleTime + Times.UserTime + Times.KernelTime, 0u);
}

}  // namespace
