/*
 * Exercises the thread pool from outside: tests queue items with QueueUserWorkItem, poll with
 * WaitUntil until counters reach the expected number, and compare ThreadPoolInfo with what must
 * follow. TBlockers supplies items that hold their threads until an event is set, so a test can
 * fill the pool and inspect it while nothing moves. The pool outlives a single test, so its size
 * is read at run time instead of being assumed.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TestWait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.ThreadPool.h"

namespace {

// Items that block until released, counting how many have started and ended.
struct TBlockers {
  std::atomic<int> Started{0};
  std::atomic<int> Ended{0};
  // Plain int, since the test's own thread alone touches it; the two counters above are atomic
  // because pool threads write them.
  int Queued = 0;
  // The event stays set once signalled, so a single SetEvent frees all the blockers.
  HANDLE Release = CreateEvent(true, false);
  // An assertion may leave the test early while items still hold this object's address, so they
  // are released and awaited before the handle and counters go away.
  ~TBlockers() {
    SetEvent(Release);
    WaitUntil([this] { return Ended.load() == Queued; });
    CloseHandle(Release);
  }
  bool Queue(Cardinal Flags) {
    if (!QueueUserWorkItem(Run, this, Flags)) return false;
    ++Queued;
    return true;
  }
  static Cardinal Run(void* P) {
    auto* B = static_cast<TBlockers*>(P);
    ++B->Started;
    WaitForSingleObject(B->Release, 10000);
    ++B->Ended;
    return 0;
  }
};

TEST(ThreadPool, EveryItemRunsOnceWithItsContextOffTheCaller) {
  constexpr int Items = 50;
  struct TItem {
    std::atomic<int> Runs{0};
    Cardinal Thread = 0;
  };
  std::vector<TItem> Data(Items);
  auto Work = [](void* P) -> Cardinal {
    auto* I = static_cast<TItem*>(P);
    // Stored before Runs is raised: the atomic increment makes this plain field visible to the
    // test once it has read a nonzero Runs.
    I->Thread = CurrentThreadId();
    ++I->Runs;
    return 0;
  };
  for (int I = 0; I < Items; ++I)
    ASSERT_TRUE(QueueUserWorkItem(Work, &Data[I], I % 2 ? WT_EXECUTELONGFUNCTION : WT_EXECUTEDEFAULT));
  ASSERT_TRUE(WaitUntil([&] {
    for (TItem& I : Data)
      if (I.Runs.load() == 0) return false;
    return true;
  }));
  for (TItem& I : Data) {
    EXPECT_EQ(I.Runs.load(), 1);
    EXPECT_NE(I.Thread, CurrentThreadId());
  }
}

TEST(ThreadPool, LongItemsGetThreadsOfTheirOwn) {
  // More blocking items than the default size: they all run at once only if the pool grows.
  TBlockers B;
  const int Count = ThreadPoolInfo().DefaultSize + 4;
  for (int I = 0; I < Count; ++I)
    ASSERT_TRUE(B.Queue(WT_EXECUTELONGFUNCTION));
  EXPECT_TRUE(WaitUntil([&] { return B.Started.load() == Count; }));
  EXPECT_EQ(B.Ended.load(), 0);
  EXPECT_GE(ThreadPoolInfo().Threads, Count);
  SetEvent(B.Release);
  EXPECT_TRUE(WaitUntil([&] { return B.Ended.load() == Count; }));
}

TEST(ThreadPool, OrdinaryItemsWaitForABusyPool) {
  TBlockers B;
  const TThreadPoolInfo Before = ThreadPoolInfo();
  // Every thread that exists, or may still be made for ordinary items, gets a blocker; the
  // three items beyond them must queue.
  const int Busy = std::max(Before.Threads, Before.DefaultSize);
  for (int I = 0; I < Busy + 3; ++I)
    ASSERT_TRUE(B.Queue(WT_EXECUTEDEFAULT));
  ASSERT_TRUE(WaitUntil([&] { return B.Started.load() == Busy; }));
  const TThreadPoolInfo During = ThreadPoolInfo();
  EXPECT_EQ(During.Queued, 3);
  EXPECT_EQ(During.Threads, Busy);
  SetEvent(B.Release);
  EXPECT_TRUE(WaitUntil([&] { return B.Ended.load() == Busy + 3; }));
}

TEST(ThreadPool, AFailingItemDoesNotStopThePool) {
  auto Throws = [](void*) -> Cardinal { throw std::runtime_error("item failed"); };
  std::atomic<int> After{0};
  auto Counts = [](void* P) -> Cardinal {
    ++*static_cast<std::atomic<int>*>(P);
    return 0;
  };
  const Integer Threads = ThreadPoolInfo().Threads;
  // Two failures per existing thread, and at least two in all: if a failure cost the pool its
  // thread, none would remain for the counting item.
  for (int I = 0; I < 2 * std::max<Integer>(Threads, 1); ++I)
    ASSERT_TRUE(QueueUserWorkItem(Throws, nullptr, WT_EXECUTEDEFAULT));
  ASSERT_TRUE(QueueUserWorkItem(Counts, &After, WT_EXECUTEDEFAULT));
  EXPECT_TRUE(WaitUntil([&] { return After.load() == 1; }));
}

TEST(ThreadPool, AForkedChildStartsAPoolOfItsOwnWithoutTheParentsQueue) {
  // Every ordinary thread of the parent blocks and one item more waits in its queue while the
  // child is forked.
  TBlockers B;
  const TThreadPoolInfo Before = ThreadPoolInfo();
  const int Busy = std::max(Before.Threads, Before.DefaultSize);
  for (int I = 0; I < Busy; ++I)
    ASSERT_TRUE(B.Queue(WT_EXECUTEDEFAULT));
  ASSERT_TRUE(WaitUntil([&] { return B.Started.load() == Busy; }));
  // Static, so the pointer held by the queued item outlives an early return; the reset covers a
  // repeated run of the test.
  static std::atomic<int> ParentsItemRuns{0};
  ParentsItemRuns = 0;
  auto CountsRun = [](void* P) -> Cardinal {
    ++*static_cast<std::atomic<int>*>(P);
    return 0;
  };
  ASSERT_TRUE(QueueUserWorkItem(CountsRun, &ParentsItemRuns, WT_EXECUTEDEFAULT));
  ASSERT_EQ(ThreadPoolInfo().Queued, 1);

  const TChildOutcome Child = RunInChild(
      [&]() -> std::string {
        // A fork carries over just the calling thread, so counts taken from the parent would
        // describe threads the child does not have.
        const TThreadPoolInfo Inherited = ThreadPoolInfo();
        if (Inherited.Threads != 0 || Inherited.Queued != 0 || Inherited.Idle != 0)
          return "inherited " + std::to_string(Inherited.Threads) + " threads, " +
                 std::to_string(Inherited.Queued) + " queued";
        std::atomic<int> Runs{0};
        for (Cardinal Flags : {WT_EXECUTEDEFAULT, WT_EXECUTELONGFUNCTION})
          if (!QueueUserWorkItem(CountsRun, &Runs, Flags)) return "an item was refused";
        if (!WaitUntil([&] { return Runs.load() == 2; })) return "the child's items did not run";
        // Shutting down lets every queued item end, so a parent's item carried over would run.
        ShutdownThreadPool();
        // After the fork this is the child's own copy of the counter; the parent's copy is checked
        // separately below.
        if (ParentsItemRuns.load() != 0) return "the parent's queued item ran in the child";
        return "";
      },
      20);
  EXPECT_FALSE(Child.Killed) << "the child hung";
  EXPECT_TRUE(Child.Exited);
  EXPECT_EQ(Child.Report, "");

  // The parent's pool is untouched: its queued item runs once the blockers end.
  EXPECT_EQ(ParentsItemRuns.load(), 0);
  SetEvent(B.Release);
  EXPECT_TRUE(WaitUntil([&] { return ParentsItemRuns.load() == 1; }));
}

TEST(ThreadPool, ItemWithoutFunctionIsRefused) {
  // Cleared first, so that EINVAL can only stem from the refused call.
  SetLastError(0);
  EXPECT_FALSE(QueueUserWorkItem(nullptr, nullptr, WT_EXECUTELONGFUNCTION));
  EXPECT_EQ(GetLastError(), Cardinal(EINVAL));
}

}  // namespace
