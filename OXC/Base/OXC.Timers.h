// The system's timers. TOXCTimerManager drives every TOXCTimer of the process from one hidden
// message-only window on the main thread: ordinary timers are window timers of that window, and
// high-resolution ones are scanned by a background thread that hands each due round to the main
// thread. Handlers always run on the main thread, never under the manager's lock, and what they
// raise is dropped.
#pragma once

#include <atomic>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.h"
#include "platform/win/Messages.h"

class TOXCTimerManager;
class TOXCTimerManagerHighResolutionThread;

// Milliseconds of the precise counter.
Int64 oxGetPreciseTickCount();

// A timer component. It is registered with the manager whenever one of its properties changes,
// and ticks while it is enabled with a handler. Published: Enabled, HighResolution, Interval and
// OnTimer.
class TOXCTimer : public TComponent {
  OXC_PUBLISHED_CLASS(TOXCTimer, TComponent)
 public:
  // Interval 1000 ms, enabled; not registered until a property changes.
  explicit TOXCTimer(TComponent* AOwner = nullptr);
  // Without owner and disabled, with the interval and the handler stored as they are: the timer
  // starts when it is enabled.
  static TOwned<TOXCTimer> CreateEx(Cardinal AInterval, TNotifyEvent AOnTimer);
  // Disables (unregisters) the timer while it is whole.
  void BeforeDestruction() override;

  Boolean Enabled() const noexcept { return FEnabled; }
  void SetEnabled(Boolean Value);
  // In milliseconds; 0 is stored as 1.
  Cardinal Interval() const noexcept { return FInterval; }
  void SetInterval(Cardinal Value);
  // Served by the high-resolution thread when the interval is below 1000 ms.
  Boolean HighResolution() const noexcept { return FHighResolution; }
  void SetHighResolution(Boolean Value);
  const TNotifyEvent& OnTimer() const noexcept { return FOnTimer; }
  // Always registers again, which starts the period over.
  void SetOnTimer(TNotifyEvent Value);

  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // Disables and enables again, so that the interval starts over.
  void Restart();

  // The window timer's id (the timer's own address with the manager's window), 0 when none.
  UINT_PTR TimerID() const noexcept { return FTimerID; }
  // High-resolution timers: when the next tick is due, in precise milliseconds, and whether the
  // scan found one that has not run yet.
  Int64 NextDueTime() const noexcept { return FNextDueTime; }
  Boolean Due() const noexcept { return FDue; }

 protected:
  // Whether the timer is to tick: an interval, enabled, and a handler.
  virtual Boolean CanSetTimer();
  // One tick: the handler with the timer as sender.
  virtual void Timer();

 private:
  friend class TOXCTimerManager;
  Int64 FNextDueTime = 0;
  UINT_PTR FTimerID = 0;
  Boolean FDue = false;
  Boolean FEnabled = true;
  Boolean FHighResolution = false;
  Cardinal FInterval = 1000;
  TNotifyEvent FOnTimer;
};

// A timer that walks a list of items on every tick, from the last to the first, so that an item
// may remove itself. It needs no handler, and it stops when its last item is removed.
template <class T>
class TOXCTimerListOf : public TOXCTimer {
  OXC_CLASS_NAMED(TOXCTimerListOf, u"TOXCTimerListOf", TOXCTimer)
 public:
  TOXCTimerListOf() : TOXCTimer(nullptr), FList(MakeOwned<TOXCListOf<T>>()) {}

  // Nothing when the item is listed already; else, when CanAddItem accepts it, appends it and
  // starts the timer (which changes nothing while it is enabled already).
  void Add(const T& Item);
  // When the item is listed: deletes it, and stops the timer once the list is empty.
  void Remove(const T& Item);
  TOXCListOf<T>& List() const noexcept { return *FList; }

 protected:
  Boolean CanSetTimer() override { return Enabled() && Interval() > 0; }
  void Timer() override;
  virtual Boolean CanAddItem(const T&) { return true; }
  virtual void ProcessItem(const T& Item) = 0;

 private:
  TOwned<TOXCListOf<T>> FList;
};

// The high-resolution timers' thread: it scans them, sends the main thread one message per round
// in which a timer fell due, and sleeps until the next due time. It backs off while the main
// thread's heartbeat (a 100 ms window timer) is late, and pauses while no high-resolution timer
// is registered.
class TOXCTimerManagerHighResolutionThread : public TOXCPauseableThread {
  OXC_CLASS(TOXCTimerManagerHighResolutionThread, TOXCPauseableThread)
 public:
  static constexpr Integer InitialDelayCorrection = 33;
  static constexpr Int64 HeartbeatInterval = 100;
  static constexpr Cardinal MaxSleep = 1000;

  // Runs at once, with the heartbeat disabled until the first SetPaused(false).
  TOXCTimerManagerHighResolutionThread();

  // Enables the heartbeat while the thread runs and disables it while it is paused.
  void SetPaused(Boolean Value) override;
  // The heartbeat stays off while the thread ends.
  void TerminateRequest() override;

  Integer DelayCorrection() const noexcept { return FDelayCorrection.load(); }
  Int64 LastHeartbeat() const noexcept { return FLastHeartbeat.load(); }
  TOXCTimer& HeartbeatTimer() const noexcept { return *FHeartbeatTimer; }

  // The back-off after a round that ended at Now: 4 ms more while the heartbeat is late, else
  // half of it.
  static Integer NextDelayCorrection(Integer Correction, Int64 LastHeartbeat, Int64 Now);
  // The sleep after a round: the correction plus the time until the next due time (at least
  // 1 ms), at most a second.
  static Cardinal SleepTime(Integer Correction, Int64 NextDue, Int64 Now);

 protected:
  void Execute() override;
  // Wakes the sleep, so that the thread sees at once that it must end.
  void TerminatedSet() override;

 private:
  void Heartbeat(TObject* Sender);

  Boolean FEnding = false;
  std::atomic<Integer> FDelayCorrection{InitialDelayCorrection};
  TOwned<TOXCTimer> FHeartbeatTimer;
  std::atomic<Int64> FLastHeartbeat{0};
  TOwned<TOXCEvent> FWakeEvent;
};

// Drives the timers of the process. Class operations over process-wide state made at module
// start (InitializeTimers) and freed at its end.
class TOXCTimerManager {
 public:
  // The manager's message-only window; nullptr outside the module's life.
  static HWND Handle() noexcept;
  // Takes the timer out of the lists (and kills its window timer), then lists it again as its
  // properties say: a window timer of WindowTimerPeriod(Interval), or a high-resolution timer.
  static void Register(TOXCTimer* Timer);
  // A WM_TIMER of the manager: the timer with the id runs, its NextDueTime set from Time.
  static void TimerProc(HWND Wnd, UINT Msg, UINT_PTR IDEvent, DWORD Time);
  // Runs every due high-resolution timer once, one at a time outside the lock; a registration
  // made meanwhile starts the scan over.
  static void ProcessTimers();
  // Marks the high-resolution timers due at Now (each NextDueTime moves to Now + Interval) and
  // returns the earliest next due time, at most Now + 1000. NewlyDue tells whether a timer became
  // due that had not been due. With the lock held.
  static Int64 CheckTimers(Int64 Now, Boolean& NewlyDue);

  // The manager window's procedure: message 0 (from the high-resolution thread) runs
  // ProcessTimers, WM_TIMER runs TimerProc, the rest goes to the default procedure. Whatever a
  // handler raises is dropped.
  static void WndProc(TMessage& Message);

  // Interval / 10 rounded to the nearest, halves to the even neighbour, at least 1, times 10;
  // at most USER_TIMER_MAXIMUM.
  static Cardinal WindowTimerPeriod(Cardinal Interval) noexcept;

  static TOXCCriticalSection& Lock();
  // Registered timers, and the high-resolution ones among them; read them with the lock held.
  static const TOXCListOf<TOXCTimer*>& Timers();
  static const TOXCListOf<TOXCTimer*>& HighResolutionTimers();
  static TOXCTimerManagerHighResolutionThread* HighResolutionThread() noexcept;
  static Integer ListVersion() noexcept;
  // 0 until first read, -1 when there is no performance counter.
  static Int64 PerformanceFrequency() noexcept;
};

// Module start and end: the lists, the lock and the manager's window; at the end the window
// goes first, then the thread, the lists and the lock.
void InitializeTimers();
void FinalizeTimers();

// ---------------------------------------------------------------------------------------------

template <class T>
void TOXCTimerListOf<T>::Add(const T& Item) {
  if (FList->Contains(Item)) return;
  if (!CanAddItem(Item)) return;
  FList->Add(Item);
  Start();
}

template <class T>
void TOXCTimerListOf<T>::Remove(const T& Item) {
  if (FList->Remove(Item) >= 0 && FList->Count() == 0) Stop();
}

template <class T>
void TOXCTimerListOf<T>::Timer() {
  for (Integer I = FList->Count() - 1; I >= 0; --I) {
    if (I >= FList->Count()) continue;  // items behind this one removed themselves
    const T Item = FList->GetItem(I);
    ProcessItem(Item);
  }
}
