/*
 * Drives the timer manager with a virtual clock: a test moves the clock, pumps the main thread's
 * messages and counts the ticks that arrived, so periods are checked to the millisecond. The
 * fixture installs the clock and empties the queue before and after each of its tests. Window
 * timers tick inside the pump. High-resolution timers are scanned by the manager's own thread, so
 * tests that call the scan themselves hold the manager's lock meanwhile. Handlers keep the address
 * of a recorder in the test, which therefore has to outlive the timer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Timers.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.TypInfo.h"

namespace {

// Handles everything the main thread's queue holds now: sent messages, posted ones and the
// ticks of due window timers.
void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

// The manager's list is shared with its high-resolution thread, hence the lock. T is looked up by
// address and not dereferenced here, so a test may ask about a timer it has already freed.
Boolean IsRegistered(TOXCTimer* T) {
  TOXCLockGuard G(TOXCTimerManager::Lock());
  return TOXCTimerManager::Timers().Contains(T);
}

Boolean IsHighResolution(TOXCTimer* T) {
  TOXCLockGuard G(TOXCTimerManager::Lock());
  return TOXCTimerManager::HighResolutionTimers().Contains(T);
}

// Counts the ticks of the timers it serves, and what each tick saw.
struct TTicks {
  std::vector<TObject*> Senders;
  std::vector<Cardinal> Threads;
  std::vector<Cardinal> LockOwners;  // the manager's lock during the tick
  std::function<void(TObject*)> Also;
  void OnTimer(TObject* Sender) {
    Senders.push_back(Sender);
    Threads.push_back(CurrentThreadId());
    LockOwners.push_back(TOXCTimerManager::Lock().OwnerThread());
    // Runs after the tick is recorded, so a hook that throws still leaves the tick counted.
    if (Also) Also(Sender);
  }
  // The event holds this object's address. Declaring the recorder before the timer makes the timer
  // go first at scope end. Two calls give equal events, which the CreateEx test relies on.
  TNotifyEvent Handler() { return TNotifyEvent(this, &TTicks::OnTimer); }
  size_t Count() const { return Senders.size(); }
};

class OXCTimers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oxIsMainThread());
    ASSERT_NE(TOXCTimerManager::Handle(), nullptr);
    Pump();
  }
  void TearDown() override { Pump(); }

  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(10000);
  TClockOverride Override{Clock};
};

TEST(OXCTimerPeriods, WindowTimerPeriodsRoundIntervalsToTensHalvesToEven) {
  struct TCase {
    Cardinal Interval, Period;
  };
  // The expected values divide the interval by ten, round with halves going to the even number,
  // and multiply back: 25 gives 2.5, then 2, then 20, while 35 gives 3.5, then 4, then 40. The
  // result is held between 10 and 0x7FFFFFFF, so 4 gives 10 instead of 0.
  const TCase Cases[] = {{1, 10},
                         {4, 10},
                         {5, 10},
                         {6, 10},
                         {14, 10},
                         {15, 20},
                         {16, 20},
                         {25, 20},
                         {26, 30},
                         {35, 40},
                         {45, 40},
                         {55, 60},
                         {994, 990},
                         {995, 1000},
                         {1000, 1000},
                         {1005, 1000},
                         {0x7FFFFFF0u, 2147483630u},
                         {0x7FFFFFFFu, 0x7FFFFFFFu},
                         {0xFFFFFFFFu, 0x7FFFFFFFu}};
  for (const TCase& C : Cases)
    EXPECT_EQ(TOXCTimerManager::WindowTimerPeriod(C.Interval), C.Period) << C.Interval;
}

TEST_F(OXCTimers, ATimerTicksOnItsRoundedPeriod) {
  struct TCase {
    Cardinal Interval;
    Cardinal Stored;
    UInt64 Period;
  };
  for (const TCase& C : {TCase{0, 1, 10}, TCase{25, 25, 20}, TCase{35, 35, 40}, TCase{1000, 1000, 1000}}) {
    TTicks Ticks;
    auto T = MakeOwned<TOXCTimer>();
    T->SetOnTimer(Ticks.Handler());
    T->SetInterval(C.Interval);
    EXPECT_EQ(T->Interval(), C.Stored);
    // The manager's window timer is named by the timer's own address.
    EXPECT_EQ(T->TimerID(), reinterpret_cast<UINT_PTR>(T.get()));
    Clock->Advance(C.Period - 1);
    Pump();
    EXPECT_EQ(Ticks.Count(), 0u) << C.Interval;
    Clock->Advance(1);
    Pump();
    ASSERT_EQ(Ticks.Count(), 1u) << C.Interval;
    EXPECT_EQ(Ticks.Senders[0], T.get());
    // The due time counts from the tick with the stored interval, not the rounded period: an
    // interval of 25 ticks after 20 ms and then notes now plus 25.
    EXPECT_EQ(T->NextDueTime(), Int64(GetTickCount()) + C.Stored);
    Clock->Advance(C.Period);
    Pump();
    EXPECT_EQ(Ticks.Count(), 2u) << C.Interval;
  }
}

TEST_F(OXCTimers, RegistrationFollowsTheProperties) {
  TTicks Ticks;
  auto T = MakeOwned<TOXCTimer>();
  EXPECT_TRUE(T->Enabled());
  EXPECT_EQ(T->Interval(), 1000u);
  EXPECT_FALSE(T->HighResolution());
  EXPECT_FALSE(IsRegistered(T.get()));  // nothing changed yet
  T->SetInterval(100);
  EXPECT_FALSE(IsRegistered(T.get()));  // no handler
  EXPECT_EQ(T->TimerID(), 0u);

  T->SetOnTimer(Ticks.Handler());
  EXPECT_TRUE(IsRegistered(T.get()));
  // A setter given the current value does nothing; the handler's setter always registers anew,
  // which starts the period over.
  const Integer Version = TOXCTimerManager::ListVersion();
  T->SetEnabled(true);
  T->SetInterval(100);
  T->SetHighResolution(false);
  EXPECT_EQ(TOXCTimerManager::ListVersion(), Version);
  Clock->Advance(60);
  // The period starts over 60 ms into its 100, so the next advance ends 120 ms after the first
  // registration but only 60 after this one, and no tick comes. The further 40 complete the new
  // period.
  T->SetOnTimer(Ticks.Handler());
  EXPECT_NE(TOXCTimerManager::ListVersion(), Version);
  Clock->Advance(60);
  Pump();
  EXPECT_EQ(Ticks.Count(), 0u);
  Clock->Advance(40);
  Pump();
  EXPECT_EQ(Ticks.Count(), 1u);

  // Restart starts the interval over; Stop takes the timer out.
  Clock->Advance(60);
  T->Restart();
  Clock->Advance(60);
  Pump();
  EXPECT_EQ(Ticks.Count(), 1u);
  T->Stop();
  EXPECT_FALSE(IsRegistered(T.get()));
  EXPECT_EQ(T->TimerID(), 0u);
  Clock->Advance(500);
  Pump();
  EXPECT_EQ(Ticks.Count(), 1u);

  // A timer freed while enabled leaves the manager.
  T->Start();
  TOXCTimer* Raw = T.get();
  ASSERT_TRUE(IsRegistered(Raw));
  T.reset();
  EXPECT_FALSE(IsRegistered(Raw));
  Clock->Advance(500);
  Pump();
  EXPECT_EQ(Ticks.Count(), 1u);
}

TEST_F(OXCTimers, ThePropertiesArePublishedAndGoThroughTheSetters) {
  std::vector<UnicodeString> Own;
  for (PPropInfo P : GetPropList(TOXCTimer::StaticClass()))
    if (P->Owner() == TOXCTimer::StaticClass()) Own.push_back(P->Name());
  EXPECT_EQ(Own, (std::vector<UnicodeString>{u"Enabled", u"HighResolution", u"Interval", u"OnTimer"}));
  PPropInfo Interval = GetPropInfo(TOXCTimer::StaticClass(), u"Interval");
  ASSERT_NE(Interval, nullptr);
  EXPECT_TRUE(Interval->HasDefault());
  EXPECT_EQ(Interval->Default(), 1000);

  TTicks Ticks;
  auto T = MakeOwned<TOXCTimer>();
  T->SetOnTimer(Ticks.Handler());
  // A write through the type information that went straight to the field would leave 0; the 1
  // shows that the setter's lower limit was applied.
  SetOrdProp(T.get(), u"Interval", 0);
  EXPECT_EQ(T->Interval(), 1u);
  EXPECT_EQ(GetOrdProp(T.get(), u"Enabled"), 1);
  SetOrdProp(T.get(), u"Enabled", 0);
  EXPECT_FALSE(IsRegistered(T.get()));
}

TEST_F(OXCTimers, CreateExStoresWithoutStartingAndHandlerErrorsAreDropped) {
  TTicks Ticks;
  int Raised = 0;
  Ticks.Also = [&](TObject*) {
    ++Raised;
    throw EInvalidOperation(u"tick failed");
  };
  auto T = TOXCTimer::CreateEx(50, Ticks.Handler());
  EXPECT_FALSE(T->Enabled());
  EXPECT_EQ(T->Interval(), 50u);
  EXPECT_TRUE(T->OnTimer() == Ticks.Handler());
  EXPECT_EQ(T->Owner(), nullptr);
  EXPECT_FALSE(IsRegistered(T.get()));
  T->Start();
  for (int I = 0; I < 3; ++I) {
    Clock->Advance(50);
    Pump();
  }
  EXPECT_EQ(Raised, 3);  // it keeps running
  // The manager's window answers what it does not handle through the default procedure.
  EXPECT_EQ(SendMessageW(TOXCTimerManager::Handle(), WM_NCCREATE, 0, 0), 1);
}

TEST_F(OXCTimers, HighResolutionBelowASecondUsesTheThread) {
  TTicks Ticks;
  auto T = MakeOwned<TOXCTimer>();
  T->SetOnTimer(Ticks.Handler());
  // At 1000 the interval is too long for the thread: the flag is set, yet the timer stays a window
  // timer. Going to 999 moves it over, and its window timer identifier drops to 0.
  T->SetInterval(1000);
  T->SetHighResolution(true);
  EXPECT_FALSE(IsHighResolution(T.get()));
  EXPECT_NE(T->TimerID(), 0u);  // a window timer
  T->SetInterval(999);
  EXPECT_TRUE(IsHighResolution(T.get()));
  EXPECT_TRUE(IsRegistered(T.get()));
  EXPECT_EQ(T->TimerID(), 0u);
  TOXCTimerManagerHighResolutionThread* Thread = TOXCTimerManager::HighResolutionThread();
  ASSERT_NE(Thread, nullptr);
  EXPECT_TRUE(Thread->HeartbeatTimer().Enabled());
  EXPECT_EQ(Thread->HeartbeatTimer().Interval(), 100u);
  EXPECT_TRUE(IsRegistered(&Thread->HeartbeatTimer()));

  // The last high-resolution timer going pauses the thread and its heartbeat.
  T->SetHighResolution(false);
  EXPECT_FALSE(IsHighResolution(T.get()));
  EXPECT_FALSE(Thread->HeartbeatTimer().Enabled());
  EXPECT_FALSE(Thread->WaitForUnpause(0));
  T->SetHighResolution(true);
  EXPECT_TRUE(Thread->HeartbeatTimer().Enabled());
  EXPECT_TRUE(Thread->WaitForUnpause(0));
  T.reset();
  EXPECT_FALSE(Thread->HeartbeatTimer().Enabled());
  EXPECT_EQ(TOXCTimerManager::HighResolutionThread(), Thread);  // kept, paused, until module end
}

TEST_F(OXCTimers, TheThreadHandsDueTimersToTheMainThreadAfterLeavingItsLock) {
  TTicks Ticks;
  auto T = MakeOwned<TOXCTimer>();
  T->SetOnTimer(Ticks.Handler());
  T->SetInterval(20);
  T->SetHighResolution(true);  // due at once, then every 20 ms of the virtual clock
  // The deadline uses real time, since the virtual clock stands still until a tick comes; without
  // it a lost tick would keep the loop going forever.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The thread scans on its own; each round in which the virtual clock moved on gives a tick.
  while (Ticks.Count() < 3 && std::chrono::steady_clock::now() < Deadline) {
    // The thread's hand-over arrives as a sent message, which this wait notices and Pump then lets
    // through. The 100 ms limit lets the loop look at the deadline again.
    if (MsgWaitForMultipleObjects(0, nullptr, false, 100, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
      const size_t Before = Ticks.Count();
      Pump();
      // Moving the clock only after a tick gives one new period per tick, so the loop ends with
      // exactly three whatever the pace of the thread.
      if (Ticks.Count() > Before) Clock->Advance(20);
    }
  }
  ASSERT_EQ(Ticks.Count(), 3u);
  for (size_t I = 0; I < Ticks.Count(); ++I) {
    EXPECT_EQ(Ticks.Threads[I], CurrentThreadId()) << "handlers run on the main thread";
    EXPECT_EQ(Ticks.LockOwners[I], 0u) << "no one holds the manager's lock while a handler runs";
  }
  T.reset();
}

TEST_F(OXCTimers, TheScanMarksDueTimersAndFindsTheNextDueTime) {
  TTicks Ticks;
  auto Fast = MakeOwned<TOXCTimer>();
  auto Slow = MakeOwned<TOXCTimer>();
  {
    // Held all along, so that the thread's own scans wait.
    TOXCLockGuard G(TOXCTimerManager::Lock());
    Boolean NewlyDue = true;
    // With no high-resolution timer listed, the scan asks to come back a second later: 5000 gives
    // 6000. NewlyDue starts as true to show that the scan itself writes false.
    EXPECT_EQ(TOXCTimerManager::CheckTimers(5000, NewlyDue), 6000);
    EXPECT_FALSE(NewlyDue);
    for (auto [Timer, Interval] : {std::pair{Fast.get(), 10u}, std::pair{Slow.get(), 30u}}) {
      Timer->SetOnTimer(Ticks.Handler());
      Timer->SetInterval(Interval);
      Timer->SetHighResolution(true);
    }
    struct TStep {
      Int64 Now;
      Int64 Next;
      Boolean NewlyDue;
      Boolean FastDue, SlowDue;
    };
    // Scan times are passed in and need not match the virtual clock. With intervals of 10 and 30,
    // the scan at 1000 sets the due times 1010 and 1030 and returns the nearer one. At 1010 Fast
    // moves on to 1020, but it is still marked from before, so nothing counts as newly due.
    const TStep Steps[] = {
        {1000, 1010, true, true, true},   // fresh timers are due at once
        {1005, 1010, false, true, true},  // nothing new
        {1010, 1020, false, true, true},  // Fast again, but it has not run yet
    };
    for (const TStep& S : Steps) {
      EXPECT_EQ(TOXCTimerManager::CheckTimers(S.Now, NewlyDue), S.Next) << S.Now;
      EXPECT_EQ(NewlyDue, S.NewlyDue) << S.Now;
      EXPECT_EQ(Fast->Due(), S.FastDue);
      EXPECT_EQ(Slow->Due(), S.SlowDue);
    }
    EXPECT_EQ(Fast->NextDueTime(), 1020);
    EXPECT_EQ(Slow->NextDueTime(), 1030);
    // Runs the marked timers and clears their marks, which is what allows the scan at 1020 to
    // report Fast as newly due again.
    TOXCTimerManager::ProcessTimers();
    EXPECT_EQ(Ticks.Senders, (std::vector<TObject*>{Fast.get(), Slow.get()}));
    EXPECT_FALSE(Fast->Due());
    EXPECT_EQ(TOXCTimerManager::CheckTimers(1020, NewlyDue), 1030);
    EXPECT_TRUE(NewlyDue);
  }
  Fast.reset();
  Slow.reset();
}

TEST_F(OXCTimers, AHandlerThatChangesTimersDuringTheScanLeavesTheOthersRunning) {
  std::vector<TObject*> Ran;
  TOwned<TOXCTimer> Timers[4];
  struct THandlers {
    std::vector<TObject*>* Ran;
    TOwned<TOXCTimer>* Timers;
    void First(TObject* Sender) {
      Ran->push_back(Sender);
      Timers[0]->SetEnabled(false);  // itself
      Timers[1]->SetEnabled(false);  // one behind it
    }
    void Plain(TObject* Sender) { Ran->push_back(Sender); }
    void Raise(TObject* Sender) {
      Ran->push_back(Sender);
      throw EInvalidOperation(u"tick failed");
    }
  } H{&Ran, Timers};
  for (auto& T : Timers)
    T = MakeOwned<TOXCTimer>();
  {
    // Keeps the thread from scanning between the setup and the scan below, which would mark the
    // timers early and leave NewlyDue false.
    TOXCLockGuard G(TOXCTimerManager::Lock());
    const TNotifyEvent Handlers[4] = {
        TNotifyEvent(&H, &THandlers::First), TNotifyEvent(&H, &THandlers::Plain),
        TNotifyEvent(&H, &THandlers::Raise), TNotifyEvent(&H, &THandlers::Plain)};
    for (int I = 0; I < 4; ++I) {
      Timers[I]->SetOnTimer(Handlers[I]);
      Timers[I]->SetInterval(50);
      Timers[I]->SetHighResolution(true);
    }
    Boolean NewlyDue;
    TOXCTimerManager::CheckTimers(1000, NewlyDue);
    ASSERT_TRUE(NewlyDue);
  }
  TOXCTimerManager::ProcessTimers();
  // All four were marked due. The first switches off itself and the second, which then loses its
  // turn; the third raises, and the fourth still runs.
  EXPECT_EQ(Ran, (std::vector<TObject*>{Timers[0].get(), Timers[2].get(), Timers[3].get()}));
  EXPECT_FALSE(IsRegistered(Timers[0].get()));
  EXPECT_TRUE(IsRegistered(Timers[2].get()));  // the one that raised keeps running
  // Timers is declared before H and would be destroyed after it, so the timers are freed here
  // while their handlers' object still exists.
  for (auto& T : Timers)
    T.reset();
}

TEST(OXCTimerThread, BackOffAndSleepFollowTheHeartbeat) {
  using TThreadT = TOXCTimerManagerHighResolutionThread;
  struct TBackOff {
    Integer Correction;
    Int64 LastHeartbeat, Now;
    Integer Next;
  };
  // The allowed gap is 100 ms, the same as the heartbeat's interval. A gap of 1100 - 1000 = 100
  // halves the correction in whole numbers, 33 to 16 and 1 to 0; a gap of 101 adds 4, 33 to 37.
  const TBackOff BackOffs[] = {
      {33, 1000, 1100, 16},  // on time: halved
      {33, 1000, 1101, 37},  // late: 4 ms more
      {1, 1000, 1000, 0},   {0, 1000, 1000, 0}, {0, 0, 5000, 4},
  };
  for (const TBackOff& B : BackOffs)
    EXPECT_EQ(TThreadT::NextDelayCorrection(B.Correction, B.LastHeartbeat, B.Now), B.Next)
        << B.Correction << " " << B.Now;
  struct TSleep {
    Integer Correction;
    Int64 Next, Now;
    Cardinal Sleep;
  };
  // The sleep is the correction plus the time left until the next due time, held between 1 and
  // 1000: 33 + 10 gives 43, an overdue timer gives 1, and 990 + 20 is cut to 1000.
  const TSleep Sleeps[] = {
      {33, 1010, 1000, 43},    {0, 1000, 1000, 1},    {0, 900, 1000, 1},
      {990, 1020, 1000, 1000}, {0, 3000, 1000, 1000},
  };
  for (const TSleep& S : Sleeps)
    EXPECT_EQ(TThreadT::SleepTime(S.Correction, S.Next, S.Now), S.Sleep) << S.Correction << " " << S.Next;
}

TEST_F(OXCTimers, TheHeartbeatStampsThePreciseTime) {
  auto T = MakeOwned<TOXCTimer>();
  T->SetOnTimer(TNotifyEvent([](TObject*) {}));
  T->SetInterval(500);
  T->SetHighResolution(true);
  TOXCTimerManagerHighResolutionThread* Thread = TOXCTimerManager::HighResolutionThread();
  ASSERT_NE(Thread, nullptr);
  EXPECT_EQ(Thread->LastHeartbeat(), oxGetPreciseTickCount());  // fresh when the thread resumes
  Clock->Advance(100);
  Pump();
  EXPECT_EQ(Thread->LastHeartbeat(), oxGetPreciseTickCount());
  T.reset();
}

TEST_F(OXCTimers, ThePreciseClockReadsTheReplaceableCounterWithoutOverflow) {
  Clock->SetTickCount(12345);
  EXPECT_EQ(oxGetPreciseTickCount(), 12345);
  EXPECT_EQ(TOXCTimerManager::PerformanceFrequency(), TVirtualClock::Frequency);
  // Ten billion seconds in microseconds: times 1000 it would not fit in 64 bits.
  Clock->SetTickCount(UInt64(10000000000000));
  EXPECT_EQ(oxGetPreciseTickCount(), Int64(10000000000000));
}

// A list timer whose items are integers; negative ones are refused.
class TTestListTimer : public TOXCTimerListOf<Integer> {
 public:
  std::vector<Integer> Processed;
  // The default matches no item, since CanAddItem refuses negative ones.
  Integer RemoveWhenProcessed = -1;

 protected:
  Boolean CanAddItem(const Integer& Item) override { return Item >= 0; }
  void ProcessItem(const Integer& Item) override {
    Processed.push_back(Item);
    if (Item == RemoveWhenProcessed) Remove(Item);
  }
};

TEST_F(OXCTimers, AListTimerWalksItsItemsFromTheLastAndStopsWhenEmpty) {
  auto L = MakeOwned<TTestListTimer>();
  // Never given an interval: Add starts nothing, since the timer is enabled already.
  L->Add(1);
  EXPECT_FALSE(IsRegistered(L.get()));
  Clock->Advance(2000);
  Pump();
  EXPECT_TRUE(L->Processed.empty());

  L->SetInterval(50);
  EXPECT_TRUE(IsRegistered(L.get()));
  L->Add(2);
  L->Add(3);
  L->Add(2);   // listed already
  L->Add(-1);  // refused
  EXPECT_EQ(L->List().Count(), 3);
  // The walk goes 3, 2, 1 by falling index. Removing 2 at index 1 shifts only 3, which has been
  // handled, and leaves 1 at index 0, so no item is skipped or repeated.
  L->RemoveWhenProcessed = 2;
  Clock->Advance(50);
  Pump();
  EXPECT_EQ(L->Processed, (std::vector<Integer>{3, 2, 1}));
  EXPECT_EQ(L->List().Count(), 2);

  L->Remove(3);
  EXPECT_TRUE(L->Enabled());
  L->Remove(1);
  EXPECT_FALSE(L->Enabled());
  EXPECT_FALSE(IsRegistered(L.get()));
  L->Remove(7);  // not listed: nothing
  L->Add(5);
  EXPECT_TRUE(IsRegistered(L.get()));
  L->Processed.clear();
  Clock->Advance(50);
  Pump();
  EXPECT_EQ(L->Processed, (std::vector<Integer>{5}));
}

}  // namespace
