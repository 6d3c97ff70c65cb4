/*
 * Checks a recursive lock, events, handle waits, pool operations and thread base classes, mostly
 * by letting the test's own thread meet a second one. Helper threads mostly live in a TWorker
 * inside an inner block: the closing brace joins them, and only then are their results read. The
 * slice tests swap the main thread's wait for a scripted one on a virtual clock, so time-outs and
 * tick wraps pass without real waiting. Pool tests hand over pointers to items that record their
 * own runs. The tests must run on the process's main thread, because waits there also serve queued
 * calls and several checks compare against its id.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Clock.h"

#include "TestSupport.h"

namespace {

// A body run on a thread of its own, joined at the end of the scope.
class TWorker {
 public:
  // The thread starts right here, so whatever the body captures by reference has to be declared
  // before the worker and outlive it. An exception that leaves the body ends the process, as with
  // any std::thread.
  explicit TWorker(std::function<void()> Body) : FThread(std::move(Body)) {}
  // Joining blocks until the body returns. It also makes the body's writes visible, which is why
  // some tests let a worker fill a plain variable and read it after the block.
  ~TWorker() { FThread.join(); }

 private:
  std::thread FThread;
};

// ---------------------------------------------------------------------------------------------
// TOXCCriticalSection

TEST(OXCCriticalSection, NestedEntersNeedAsManyLeaves) {
  auto S = MakeOwned<TOXCCriticalSection>(nullptr, u"TaskLock");
  S->Enter();
  S->Enter();
  EXPECT_EQ(S->OwnerThread(), CurrentThreadId());
  EXPECT_EQ(S->RecursionCount(), 2);
  S->Leave();
  EXPECT_EQ(S->OwnerThread(), CurrentThreadId());
  S->Leave();
  // Only the outermost Leave clears the owner. Id 0 stands for "nobody", and the message below
  // shows that same 0 in its brackets.
  EXPECT_EQ(S->OwnerThread(), 0u);
  EXPECT_EQ(S->RecursionCount(), 0);
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { S->Leave(); }), u"Section is not owned (0)");
  // The refused Leave changed nothing: the section still works.
  S->Enter();
  S->Leave();
}

// The number in the message is the owner's id, not that of the thread that tried to leave: the
// expected text is built on the test's thread, which holds the section. The count of 1 afterwards
// shows that the refused call left the owner's hold intact.
TEST(OXCCriticalSection, OnlyTheOwnerMayLeave) {
  auto S = MakeOwned<TOXCCriticalSection>();
  S->Enter();
  UnicodeString Message;
  {
    TWorker W([&] { Message = MessageOf<EInvalidOperation>([&] { S->Leave(); }); });
  }
  EXPECT_EQ(Message, U16("Section is not owned (" + std::to_string(CurrentThreadId()) + ")"));
  EXPECT_EQ(S->RecursionCount(), 1);
  S->Leave();
}

TEST(OXCCriticalSection, ASecondThreadWaitsUntilTheOwnerHasLeft) {
  auto S = MakeOwned<TOXCCriticalSection>();
  S->Enter();
  std::atomic<bool> Trying{false};
  std::atomic<bool> Released{false};
  std::atomic<bool> SawRelease{false};
  std::atomic<Cardinal> OwnerInside{0};
  {
    TWorker W([&] {
      // Set before Enter, because nothing after Enter can run while the test's thread holds the
      // section. It only says that the worker is about to try, hence the short sleep on the other
      // side.
      Trying = true;
      S->Enter();
      // Read inside the section. It can be false only if Enter let the worker in before the owner
      // left.
      SawRelease = Released.load();
      OwnerInside = S->OwnerThread();
      S->Leave();
    });
    ASSERT_TRUE(WaitUntil([&] { return Trying.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it spin a while
    // Must come before Leave. The other way round, the worker could enter in between and read
    // false although the lock had worked correctly.
    Released = true;
    S->Leave();
  }
  EXPECT_TRUE(SawRelease.load());
  EXPECT_NE(OwnerInside.load(), CurrentThreadId());
  EXPECT_NE(OwnerInside.load(), 0u);
}

TEST(OXCCriticalSection, KeepsCountsExactUnderContention) {
  auto S = MakeOwned<TOXCCriticalSection>();
  constexpr int Threads = 6;
  constexpr int Rounds = 2000;
  long Counter = 0;  // guarded by the section alone
  {
    // Held by pointer because a TWorker can be neither copied nor moved. Clearing the vector at
    // the end of the block joins all six threads before the total is read.
    std::vector<std::unique_ptr<TWorker>> Workers;
    for (int T = 0; T < Threads; ++T)
      Workers.push_back(std::make_unique<TWorker>([&] {
        for (int I = 0; I < Rounds; ++I) {
          // Two guards take the count to 2 and back in every round, so a Leave that gave the
          // section up too early would let another thread in between the read and the write below.
          TOXCLockGuard Outer(*S);
          TOXCLockGuard Inner(*S);  // recursion by the owner
          // Read and write are kept apart on purpose, with a yield between them in rounds 0, 64,
          // 128 and so on. Without mutual exclusion two threads would read the same value and one
          // increment would be lost, leaving the total below 6 * 2000 = 12000.
          long Seen = Counter;
          if (I % 64 == 0) std::this_thread::yield();
          Counter = Seen + 1;
        }
      }));
  }
  EXPECT_EQ(Counter, long(Threads) * Rounds);
  EXPECT_EQ(S->OwnerThread(), 0u);
}

TEST(OXCCriticalSection, AHeldSectionRefusesToBeFreedAndStays) {
  // A raw pointer, since the test calls Free itself: once while the section is held, which must
  // raise and keep the object, and once after Leave, which really frees it.
  TOXCCriticalSection* S = CreateObject<TOXCCriticalSection>();
  S->Enter();
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { S->Free(); }),
            U16("Atempt to destroy locked section (" + std::to_string(CurrentThreadId()) + ")"));
  EXPECT_EQ(S->RecursionCount(), 1) << "the object is still there";
  S->Leave();
  S->Free();
}

// Puts a section into the states that only a fault elsewhere can make.
class TDamagedSection : public TOXCCriticalSection {
 public:
  // Writes the fields directly, past Enter and Leave, so that flag, owner and count can disagree.
  void Damage(Integer Flag, Cardinal Owner, Integer Count) {
    FFlag = Flag;
    FOwner = Owner;
    FRecursionCount = Count;
  }
};

TEST(OXCCriticalSection, InconsistentStatesAreReported) {
  auto S = MakeOwned<TDamagedSection>();
  // Flipping one bit gives an id that is certain to differ from the calling thread's.
  const Cardinal Stranger = CurrentThreadId() ^ 0x40000000u;
  S->Damage(0, Stranger, 0);  // an owner without the flag
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { S->Enter(); }),
            U16("Section is locked by " + std::to_string(Stranger)));
  S->Damage(1, CurrentThreadId(), 0);  // the owner with a count of 0
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { S->Leave(); }), u"Section.RecursionCount < 0");
  // Back to the free state before S goes out of scope, because a section that counts as held
  // refuses to be freed.
  S->Damage(0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// TOXCEvent and the waits

TEST(OXCEvent, ResetModesAndStates) {
  // Created without arguments, the event starts unsignalled and needs a manual reset: both waits
  // after Signal succeed, and only Reset ends that.
  auto Manual = MakeOwned<TOXCEvent>();
  EXPECT_FALSE(Manual->WaitFor(0));
  Manual->Signal();
  EXPECT_TRUE(Manual->WaitFor(0));
  EXPECT_TRUE(Manual->WaitForNoSynchronize(0));
  Manual->Reset();
  EXPECT_FALSE(Manual->WaitForNoSynchronize(0));

  // Starts signalled and resets itself: the first wait takes the signal, so the second one, with
  // no time to wait, fails.
  auto Auto = MakeOwned<TOXCEvent>(false, true);
  EXPECT_TRUE(Auto->WaitForNoSynchronize(0));
  EXPECT_FALSE(Auto->WaitFor(0));
}

TEST(OXCEvent, AWorkerWaitEndsWhenAnotherThreadSignals) {
  auto E = MakeOwned<TOXCEvent>(false, false);
  std::atomic<bool> Got{false};
  {
    // Signal may come before or after this wait begins. Both orders work, because the event keeps
    // its signal until a wait takes it. The ten seconds only bound a failing run.
    TWorker W([&] { Got = E->WaitFor(10000); });
    E->Signal();
  }
  EXPECT_TRUE(Got.load());
}

TEST(OXCWait, ShortCutsAndErrorsOnAnyThread) {
  auto Signalled = MakeOwned<TOXCEvent>(true, true);
  auto Unsignalled = MakeOwned<TOXCEvent>();
  // Closed at once, to get a handle value that no longer names an object. Even an INFINITE wait on
  // it must return an error instead of blocking.
  HANDLE Closed = CreateEvent(true, true);
  CloseHandle(Closed);
  struct TCase {
    HANDLE Handle;
    Cardinal Timeout;
    TWaitResult Result;
  };
  const TCase Cases[] = {
      {Signalled->Handle(), 0, wrSignaled},
      {Signalled->Handle(), INFINITE, wrSignaled},
      {Unsignalled->Handle(), 0, wrTimeout},
      {Unsignalled->Handle(), 30, wrTimeout},
      {Closed, 0, wrError},
      {Closed, INFINITE, wrError},
  };
  // Each case runs on both kinds of thread, because the main thread has a slice wait of its own
  // that a worker's call need not share.
  for (const TCase& C : Cases) {
    EXPECT_EQ(oxWaitForObject(C.Handle, C.Timeout), C.Result) << "main thread, time-out " << C.Timeout;
    TWaitResult OnWorker;
    {
      TWorker W([&] { OnWorker = oxWaitForObject(C.Handle, C.Timeout); });
    }
    EXPECT_EQ(OnWorker, C.Result) << "worker, time-out " << C.Timeout;
  }
}

// Replaces the main thread's slice wait: each slice returns the next scripted result (then
// WAIT_TIMEOUT) and lets the given milliseconds pass on a virtual clock.
struct TScriptedWait {
  // The replacement hooks are lambdas without captures, so they find their script through this
  // pointer. Only one instance may therefore exist at a time.
  static inline TScriptedWait* Active = nullptr;
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>();
  // Has to stay below Clock: members are initialized in the order they are declared, and this one
  // is built from the clock.
  TClockOverride Override{Clock};
  std::deque<Cardinal> Script;
  std::vector<Cardinal> Slices;
  int Delivered = 0;
  // Default initializers run before the constructor's body, so the real hooks are saved here
  // before the body replaces them.
  TOXCMainThreadWaitProc SavedWait = oxMainThreadWait;
  void (*SavedDeliver)() = oxDeliverSentMessages;

  TScriptedWait() {
    Active = this;
    oxMainThreadWait = [](Cardinal, const HANDLE*, Cardinal Ms) -> Cardinal {
      TScriptedWait& W = *Active;
      W.Slices.push_back(Ms);
      // The clock moves on by the full slice whatever result follows, so a wait that keeps getting
      // WAIT_TIMEOUT reaches its limit without any real delay.
      W.Clock->Advance(Ms);
      if (W.Script.empty()) return WAIT_TIMEOUT;
      Cardinal R = W.Script.front();
      W.Script.pop_front();
      return R;
    };
    oxDeliverSentMessages = [] { ++Active->Delivered; };
  }
  ~TScriptedWait() {
    // The hooks go back first and Active is cleared last, so no replacement hook is left in place
    // with a null Active.
    oxMainThreadWait = SavedWait;
    oxDeliverSentMessages = SavedDeliver;
    Active = nullptr;
  }
};

TEST(OXCWait, MainThreadWaitsInSlicesOfAtMost100ms) {
  struct TCase {
    UInt64 StartTick;
    Cardinal Timeout;
    std::vector<Cardinal> Slices;
  };
  // The last slice is not cut down to the time that remains: with 250 ms to wait, 50 would be left
  // after two slices, yet the third is again 100. Only a time-out below 100 gives a shorter slice,
  // such as 40. In the wrap case the low 32 bits of the tick count go from 2^32 - 50 to 50 during
  // the first slice, and the number of slices must not change.
  const TCase Cases[] = {
      {1000, 250, {100, 100, 100}},  // times out after the third slice, at 300 ms
      {1000, 100, {100}},
      {1000, 40, {40}},
      {1000, 0, {}},  // a pure test: no slice at all
      // Across the wrap of the 32-bit tick count.
      {(UInt64(1) << 32) - 50, 250, {100, 100, 100}},
  };
  auto E = MakeOwned<TOXCEvent>();
  for (const TCase& C : Cases) {
    TScriptedWait W;
    W.Clock->SetTickCount(C.StartTick);
    EXPECT_EQ(oxWaitForObject(E->Handle(), C.Timeout), wrTimeout);
    EXPECT_EQ(W.Slices, C.Slices) << "time-out " << C.Timeout;
  }
}

TEST(OXCWait, MainThreadSliceResultsAreServedOrReturned) {
  auto E = MakeOwned<TOXCEvent>();
  struct TCase {
    std::vector<Cardinal> Script;
    TWaitResult Result;
    int Delivered;
  };
  // WAIT_OBJECT_0 and WAIT_ABANDONED_0 end the wait, and so does WAIT_FAILED. WAIT_OBJECT_0 + 2
  // delivers sent messages and goes on, so the second script, which holds it twice, expects 2
  // deliveries. WAIT_OBJECT_0 + 1 goes on without a delivery.
  const TCase Cases[] = {
      {{WAIT_OBJECT_0}, wrSignaled, 0},
      {{WAIT_OBJECT_0 + 2, WAIT_TIMEOUT, WAIT_OBJECT_0 + 2, WAIT_OBJECT_0}, wrSignaled, 2},
      {{WAIT_OBJECT_0 + 1, WAIT_ABANDONED_0}, wrAbandoned, 0},
      {{WAIT_FAILED}, wrError, 0},
      {{WAIT_ABANDONED_0 + 1, 12345, WAIT_OBJECT_0}, wrSignaled, 0},  // anything else goes on
  };
  for (const TCase& C : Cases) {
    TScriptedWait W;
    W.Script.assign(C.Script.begin(), C.Script.end());
    // With INFINITE only a scripted result can end the wait, so each script has to finish with one
    // that does; an exhausted script would yield WAIT_TIMEOUT for ever.
    EXPECT_EQ(oxWaitForObject(E->Handle(), INFINITE), C.Result);
    EXPECT_EQ(W.Delivered, C.Delivered);
    // An empty script shows that the wait did not stop at an earlier result.
    EXPECT_TRUE(W.Script.empty());
  }
}

TEST(OXCWait, MainThreadWaitRunsQueuedCallsAndGoesOnWaiting) {
  ASSERT_TRUE(oxIsMainThread());
  auto E = MakeOwned<TOXCEvent>();
  std::atomic<bool> CallRan{false};
  std::atomic<Cardinal> CallThread{0};
  std::atomic<bool> OrderKept{false};
  bool Signalled;
  {
    TWorker W([&] {
      EXPECT_FALSE(oxIsMainThread());
      // Only a main thread that serves its queue while it waits lets this worker go on.
      TThread::Queue(nullptr, TThreadProcedure([&] {
                       CallThread = CurrentThreadId();
                       CallRan = true;
                     }));
      // Synchronize returns only after the main thread has run the call, whereas Queue returns at
      // once. The flag is thus true only if the queued call ran first, and Signal is reached only
      // once both have been served.
      TThread::Synchronize(nullptr, TThreadProcedure([&] { OrderKept = CallRan.load(); }));
      E->Signal();
    });
    Signalled = E->WaitFor(10000);
  }
  EXPECT_TRUE(Signalled);
  EXPECT_TRUE(CallRan.load());
  EXPECT_TRUE(OrderKept.load());
  EXPECT_EQ(CallThread.load(), CurrentThreadId());
}

TEST(OXCWait, TimeoutTestCountsAcrossTheTickWrap) {
  const UInt64 Wrap = UInt64(1) << 32;
  struct TCase {
    Cardinal Start;
    Cardinal Timeout;
    UInt64 Now;
    bool Expired;
  };
  // Across the wrap the count comes out one below the plain difference: from 2^32 - 256 to 2^32 +
  // 256 are 512 ticks, counted as 511, so a time-out of 512 expires one tick later. Without a wrap
  // nothing is lost: 1500 - 1000 = 500 expires exactly.
  const TCase Cases[] = {
      {Cardinal(Wrap - 256), 512, Wrap + 256, false},  // counts 511 ms
      {Cardinal(Wrap - 256), 512, Wrap + 257, true},   // counts 512 ms
      {1000, 500, 1499, false},
      {1000, 500, 1500, true},
      {1000, 500, 1000, false},
      {1000, 0, 5000000, false},            // 0 never expires
      {1000, INFINITE, Wrap + 999, false},  // nor does INFINITE
  };
  auto Clock = std::make_shared<TVirtualClock>();
  TClockOverride Override(Clock);
  for (const TCase& C : Cases) {
    Clock->SetTickCount(C.Now);
    Cardinal Start = C.Start;
    // as_const selects the overload that only compares. The call further down passes a variable it
    // may change, and on expiry that form restarts the period by setting Start to the current
    // tick, cut to 32 bits: 2^32 + 257 becomes 257.
    EXPECT_EQ(oxIsTimeout(std::as_const(Start), C.Timeout), C.Expired) << C.Start << " + " << C.Timeout;
    EXPECT_EQ(Start, C.Start) << "the comparing form never moves the start";
    EXPECT_EQ(oxIsTimeout(Start, C.Timeout), C.Expired);
    EXPECT_EQ(Start, C.Expired ? Cardinal(C.Now) : C.Start);
  }
}

// ---------------------------------------------------------------------------------------------
// TOXCMultithreadedOperation

struct TItem {
  // Atomic because pool threads write it. This also makes the item impossible to copy or move, so
  // the vectors are created at their final size and the pointers into them stay valid.
  std::atomic<int> Runs{0};
  std::atomic<Cardinal> Thread{0};
  bool Raise = false;
};

void CountItem(Pointer P) {
  auto* I = static_cast<TItem*>(P);
  I->Thread = CurrentThreadId();
  // Counted before the raise below, so a part that fails still shows that it ran.
  ++I->Runs;
  if (I->Raise) throw EInvalidOperation(u"part failed");
}

std::vector<Pointer> PointersTo(std::vector<TItem>& Items) {
  std::vector<Pointer> P;
  for (TItem& I : Items)
    P.push_back(&I);
  return P;
}

TEST(OXCMultithreadedOperation, NoItemsDoNothingAndOneRunsOnTheCaller) {
  std::vector<TItem> Items(1);
  std::vector<Pointer> P = PointersTo(Items);
  TOXCMultithreadedOperation::Run(P.data(), 0, CountItem);
  // The array does hold one item, so a count of 0 or less that was not turned away would show up
  // as a run.
  TOXCMultithreadedOperation::Run(P.data(), -3, CountItem);
  EXPECT_EQ(Items[0].Runs.load(), 0);
  TOXCMultithreadedOperation::Run(P.data(), 1, CountItem);
  EXPECT_EQ(Items[0].Runs.load(), 1);
  EXPECT_EQ(Items[0].Thread.load(), CurrentThreadId());
}

TEST(OXCMultithreadedOperation, EveryItemRunsOnceOnThePoolBeforeRunReturns) {
  for (int Count : {2, 7, 100}) {
    std::vector<TItem> Items(static_cast<size_t>(Count));
    std::vector<Pointer> P = PointersTo(Items);
    TOXCMultithreadedOperation::Run(P.data(), Count, CountItem);
    // Checked right after Run with no further waiting: a Run that returned before its last part
    // had finished could be caught here with a count of 0.
    for (TItem& I : Items) {
      ASSERT_EQ(I.Runs.load(), 1) << Count << " items";
      EXPECT_NE(I.Thread.load(), CurrentThreadId());
    }
  }
}

TEST(OXCMultithreadedOperation, RaisingPartsAreDroppedAndStillCount) {
  // One item takes the path on the calling thread, five take the pool. Every second item raises,
  // which for five means 0, 2 and 4, so raising and normal parts are mixed.
  for (int Count : {1, 5}) {
    std::vector<TItem> Items(static_cast<size_t>(Count));
    for (size_t I = 0; I < Items.size(); I += 2)
      Items[I].Raise = true;
    std::vector<Pointer> P = PointersTo(Items);
    EXPECT_NO_THROW(TOXCMultithreadedOperation::Run(P.data(), Count, CountItem));
    for (TItem& I : Items)
      EXPECT_EQ(I.Runs.load(), 1);
  }
}

// Parts that stamp when they start and end, so that overlapping operations show.
struct TStamps {
  static inline std::atomic<int> Clock{0};
  static inline std::atomic<int> Running{0};
  static inline std::atomic<int> Overlaps{0};
  static inline TOXCEvent* Hold = nullptr;
  int Operation = 0;
};

void StampPart(Pointer P) {
  auto* S = static_cast<TStamps*>(P);
  static std::atomic<int> CurrentOperation{0};
  // The exchange yields the operation of the part that started just before. An overlap is counted
  // when that was another operation and some part is still running. If a part of operation 2
  // started while the four of operation 1 were held, it would see 1 with Running at 4 and count
  // one.
  int Seen = CurrentOperation.exchange(S->Operation);
  if (Seen != 0 && Seen != S->Operation && TStamps::Running.load() > 0) ++TStamps::Overlaps;
  ++TStamps::Running;
  // Only the first operation blocks here. The event needs a manual reset, so a single Signal
  // releases all four parts.
  if (S->Operation == 1) TStamps::Hold->WaitForNoSynchronize(10000);
  --TStamps::Running;
}

TEST(OXCMultithreadedOperation, OneOperationAtATimeInTheProcess) {
  auto Hold = MakeOwned<TOXCEvent>();
  TStamps::Hold = Hold.get();
  std::vector<TStamps> First(4), Second(4);
  for (TStamps& S : First)
    S.Operation = 1;
  for (TStamps& S : Second)
    S.Operation = 2;
  std::vector<Pointer> P1, P2;
  for (size_t I = 0; I < 4; ++I) {
    P1.push_back(&First[I]);
    P2.push_back(&Second[I]);
  }
  std::atomic<bool> SecondCalling{false};
  {
    TWorker A([&] { TOXCMultithreadedOperation::Run(P1.data(), 4, StampPart); });
    // Needs the pool to run four parts at the same moment, since none of them returns before the
    // signal.
    ASSERT_TRUE(WaitUntil([] { return TStamps::Running.load() == 4; }));
    TWorker B([&] {
      SecondCalling = true;
      TOXCMultithreadedOperation::Run(P2.data(), 4, StampPart);
    });
    ASSERT_TRUE(WaitUntil([&] { return SecondCalling.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // give the second a chance to cut in
    // Parts of the second operation do not block, so after cutting in they could be gone again by
    // now. The Overlaps count checked at the end keeps a trace of them.
    EXPECT_EQ(TStamps::Running.load(), 4) << "the second operation must wait for the first";
    // Has to happen inside the block: the workers are joined at its end, and the first operation
    // would otherwise sit out its ten-second limit.
    Hold->Signal();
  }
  EXPECT_EQ(TStamps::Overlaps.load(), 0);
  EXPECT_EQ(TStamps::Running.load(), 0);
  // The event is a local of this test, so the static pointer must not outlive it.
  TStamps::Hold = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Thread bases

class IProbe : public virtual IInterface {
  OXC_INTERFACE("{3C0F5B7A-2D14-4E59-9A61-7B2C8D9E0F13}")
 public:
  virtual int Probe() = 0;
};

// TProbeThread does not implement this one, which gives the query that must be refused.
class IOther : public virtual IInterface {
  OXC_INTERFACE("{9D8C7B6A-5F4E-4D3C-8B2A-1F0E9D8C7B6A}")
};

class TProbeThread : public TOXCThread, public IProbe {
  OXC_CLASS(TProbeThread, TOXCThread)
 public:
  using TBody = std::function<void(TProbeThread&)>;
  TProbeThread(Boolean CreateSuspended, TBody Body) : TOXCThread(CreateSuspended), FBody(std::move(Body)) {}
  int Probe() override { return 7; }
  std::atomic<bool> TerminatedAtStart{false};
  std::atomic<int> Runs{0};

 protected:
  void Execute() override {
    // Taken before anything else, to tell a thread that was terminated before it started from one
    // terminated while running.
    TerminatedAtStart = Terminated();
    ++Runs;
    if (FBody) FBody(*this);
  }

 private:
  TBody FBody;
};

TEST(OXCThread, AnswersItsInterfacesWithoutCounting) {
  RegisterInterface<IProbe>();
  RegisterInterface<IOther>();
  auto T = MakeOwned<TProbeThread>(true, nullptr);
  void* Obj = nullptr;
  ASSERT_EQ(T->QueryInterface(IProbe::IID, &Obj), S_OK);
  EXPECT_EQ(static_cast<IProbe*>(Obj)->Probe(), 7);
  // Any non-null value will do: it proves that the refused query itself writes the null.
  Obj = &Obj;
  EXPECT_EQ(T->QueryInterface(IOther::IID, &Obj), E_NOINTERFACE);
  EXPECT_EQ(Obj, nullptr);
  // -1 in both directions means that no count is kept. References therefore never own the thread,
  // and its lifetime stays with MakeOwned.
  EXPECT_EQ(T->_AddRef(), -1);
  EXPECT_EQ(T->_Release(), -1);
  { TIntfPtr<IProbe> Ref(T.get()); }  // a reference going away frees nothing
  EXPECT_EQ(T->Probe(), 7);
}

TEST(OXCThread, TerminateRequestStartsASuspendedThreadOnlyToEnd) {
  // Created suspended, the thread would never run by itself. The request sets the terminated flag
  // and then lets it start, so Execute runs once, sees the flag, and WaitFor can return.
  auto T = MakeOwned<TProbeThread>(true, nullptr);
  T->TerminateRequest();
  T->WaitFor();
  EXPECT_EQ(T->Runs.load(), 1);
  EXPECT_TRUE(T->TerminatedAtStart.load());
  T->TerminateRequest();  // already terminated: nothing more
  EXPECT_EQ(T->Runs.load(), 1);
}

TEST(OXCThread, FreeingAFreeOnTerminateThreadFreesItOnce) {
  std::atomic<bool> Running{false};
  auto* T = CreateObject<TProbeThread>(false, [&](TProbeThread& Self) {
    Running = true;
    while (!Self.Terminated())
      std::this_thread::yield();
  });
  // Set while the body is certain to be looping still, as nothing but the Free below terminates
  // it.
  T->SetFreeOnTerminate(true);
  ASSERT_TRUE(WaitUntil([&] { return Running.load(); }));
  T->Free();  // the sanitizer catches a second free by the thread itself
}

class TPauseThread : public TOXCPauseableThread {
  OXC_CLASS(TPauseThread, TOXCPauseableThread)
 public:
  // The counters belong to the test and are only referred to, so they can still be read after Free
  // has destroyed the thread.
  TPauseThread(std::atomic<int>& Passes, std::atomic<int>& FirstWait)
      : TOXCPauseableThread(true), FPasses(Passes), FFirstWait(FirstWait) {}
  using TOXCPauseableThread::PauseEvent;

 protected:
  void Execute() override {
    while (!Terminated()) {
      // True in the first pass only, so later passes cannot overwrite the result of the wait under
      // test.
      const bool First = ++FPasses == 1;
      const bool Unpaused = WaitForUnpause(10000);
      if (First) FFirstWait = Unpaused ? 1 : 0;
    }
  }

 private:
  std::atomic<int>& FPasses;
  std::atomic<int>& FFirstWait;
};

TEST(OXCPauseableThread, FreeingAPausedThreadWakesAndEndsIt) {
  std::atomic<int> Passes{0};
  std::atomic<int> FirstWait{-1};
  auto* T = CreateObject<TPauseThread>(Passes, FirstWait);
  EXPECT_TRUE(T->PauseEvent().WaitForNoSynchronize(0)) << "created running";
  // Paused before Start, so the first wait is sure to find the event unsignalled.
  T->SetPaused(true);
  EXPECT_FALSE(T->PauseEvent().WaitForNoSynchronize(0));
  T->Start();
  ASSERT_TRUE(WaitUntil([&] { return Passes.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block in its wait
  T->Free();
  // The paused wait ended by the unpause, not by its time-out. (Unpaused before it is
  // terminated, the thread may make a few more passes.)
  EXPECT_EQ(FirstWait.load(), 1);
}

TEST(OXCPauseableThread, WaitForUnpauseIsFalseAtOnceWhenTerminated) {
  std::atomic<int> Passes{0};
  std::atomic<int> FirstWait{-1};
  auto T = MakeOwned<TPauseThread>(Passes, FirstWait);
  EXPECT_TRUE(T->WaitForUnpause(0));
  T->Terminate();  // the event stays signalled: only the terminated check can say False
  EXPECT_FALSE(T->WaitForUnpause(10000));
  // Pausing clears the event again, so the check after TerminateRequest can pass only if the
  // request itself unpauses, even though the thread is already terminated.
  T->SetPaused(true);
  T->TerminateRequest();
  EXPECT_TRUE(T->PauseEvent().WaitForNoSynchronize(0)) << "a terminate request always unpauses";
}

TEST(OXCThreading, ModuleStartNamesTheMainThread) {
  char Name[32] = {};
  pthread_getname_np(pthread_self(), Name, sizeof(Name));
  EXPECT_STREQ(Name, "Main");
  EXPECT_TRUE(IsMultiThread.load());
  EXPECT_TRUE(oxIsMainThread());
}

TEST(OXCThreading, QueueWorkItemRunsOnThePool) {
  struct TContext {
    std::atomic<Cardinal> Thread{0};
  } C;
  oxQueueWorkItem(
      [](Pointer P) -> Cardinal {
        static_cast<TContext*>(P)->Thread = CurrentThreadId();
        return 0;
      },
      &C);
  // The context lives on this stack frame, so the test must not go on before the work item has
  // written to it. A thread id is never 0 here, which lets the field double as the sign that it
  // ran.
  ASSERT_TRUE(WaitUntil([&] { return C.Thread.load() != 0; }));
  EXPECT_NE(C.Thread.load(), CurrentThreadId());
  EXPECT_THROW(oxQueueWorkItem(nullptr, nullptr), EOSError);
}

}  // namespace
