/*
 * Keeps one process-wide registry of timers under one lock and turns elapsed time into handler
 * calls. A timer's setters lead to Register, which lists it and starts a window timer or the
 * scanning thread. Window timers come back through TimerProc; the thread marks due timers with
 * CheckTimers and sends message 0, on which ProcessTimers clears the marks and runs the handlers.
 * Before InitializeTimers and after FinalizeTimers, Register just resets the timer's fields.
 */
#include "OXC/Base/OXC.Timers.h"

#include <algorithm>
#include <memory>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Utils.Messaging.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.TypInfo.Register.h"

namespace {

// The lists hold plain pointers and own no timer, so a timer has to leave them before it is freed.
// Members are destroyed in reverse order, the lock last.
struct TManagerState {
  TOwned<TOXCCriticalSection> Lock;
  TOwned<TOXCListOf<TOXCTimer*>> Timers;
  TOwned<TOXCListOf<TOXCTimer*>> HighResolutionTimers;
  TOwned<TOXCTimerManagerHighResolutionThread> Thread;
};

std::unique_ptr<TManagerState> GState;
std::atomic<HWND> GHandle{nullptr};
// Raised by each registration and set back to 0 by ProcessTimers: it tells that the lists changed
// since the last look, not how often in total.
std::atomic<Integer> GListVersion{0};
std::atomic<Int64> GPerformanceFrequency{0};

constexpr Cardinal HighResolutionLimit = 1000;  // from this interval on a window timer serves
constexpr Int64 IdleScan = 1000;                // the thread looks at least this often

}  // namespace

// With a frequency of 10,000,000 and a counter of 25,000,000 the whole part gives 2000 and the
// rest 5,000,000 * 1000 / 10,000,000 = 500, together 2500 ms.
Int64 oxGetPreciseTickCount() {
  // The frequency is read every time: the clock can be replaced, and with it the counter.
  Int64 Frequency = 0;
  if (!QueryPerformanceFrequency(Frequency) || Frequency <= 0) {
    GPerformanceFrequency = -1;
    return GetTickCount();
  }
  GPerformanceFrequency = Frequency;
  Int64 Counter = 0;
  if (!QueryPerformanceCounter(Counter)) return GetTickCount();
  // Split, so that a counter of nanoseconds since boot does not overflow when scaled.
  return Counter / Frequency * 1000 + Counter % Frequency * 1000 / Frequency;
}

// ---------------------------------------------------------------------------------------------
// TOXCTimer

OXC_PUBLISHED(
    TOXCTimer, OXC_PROPERTY(Enabled, &TOXCTimer::Enabled, &TOXCTimer::SetEnabled).Default(true),
    OXC_PROPERTY(HighResolution, &TOXCTimer::HighResolution, &TOXCTimer::SetHighResolution).Default(false),
    OXC_PROPERTY(Interval, &TOXCTimer::Interval, &TOXCTimer::SetInterval).Default(1000),
    OXC_PROPERTY(OnTimer, &TOXCTimer::OnTimer, &TOXCTimer::SetOnTimer))

TOXCTimer::TOXCTimer(TComponent* AOwner) : TComponent(AOwner) {}

TOwned<TOXCTimer> TOXCTimer::CreateEx(Cardinal AInterval, TNotifyEvent AOnTimer) {
  auto Timer = MakeOwned<TOXCTimer>(nullptr);
  Timer->FEnabled = false;
  Timer->FInterval = std::max<Cardinal>(AInterval, 1);
  Timer->FOnTimer = std::move(AOnTimer);
  return Timer;
}

void TOXCTimer::BeforeDestruction() {
  inherited::BeforeDestruction();
  SetEnabled(false);
}

void TOXCTimer::SetEnabled(Boolean Value) {
  if (Value == FEnabled) return;
  // Stored before Register, which reads it through CanSetTimer. This also ends a recursion:
  // pausing the thread disables the heartbeat, whose own registration pauses the thread again and
  // then finds the flag unchanged.
  FEnabled = Value;
  TOXCTimerManager::Register(this);
}

void TOXCTimer::SetInterval(Cardinal Value) {
  // Raised to 1 before the comparison, so setting 0 on a timer of 1 ms does not start its period
  // over.
  Value = std::max<Cardinal>(Value, 1);
  if (Value == FInterval) return;
  FInterval = Value;
  TOXCTimerManager::Register(this);
}

void TOXCTimer::SetHighResolution(Boolean Value) {
  if (Value == FHighResolution) return;
  FHighResolution = Value;
  TOXCTimerManager::Register(this);
}

void TOXCTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  TOXCTimerManager::Register(this);
}

void TOXCTimer::Restart() {
  SetEnabled(false);
  SetEnabled(true);
}

Boolean TOXCTimer::CanSetTimer() {
  return FInterval > 0 && FEnabled && FOnTimer.Assigned();
}

void TOXCTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

// ---------------------------------------------------------------------------------------------
// TOXCTimerManagerHighResolutionThread

TOXCTimerManagerHighResolutionThread::TOXCTimerManagerHighResolutionThread()
    : TOXCPauseableThread(false),
      FHeartbeatTimer(TOXCTimer::CreateEx(
          HeartbeatInterval, TNotifyEvent(this, &TOXCTimerManagerHighResolutionThread::Heartbeat))),
      FWakeEvent(MakeOwned<TOXCEvent>(false, false)) {}

// Register calls this with the manager's lock held, and switching the heartbeat calls Register
// again on the same thread, so the lock has to be re-entrant.
void TOXCTimerManagerHighResolutionThread::SetPaused(Boolean Value) {
  if (FHeartbeatTimer) {
    // A fresh heartbeat: the main thread is not late before it had a chance to beat.
    if (!Value && !FEnding) FLastHeartbeat = oxGetPreciseTickCount();
    FHeartbeatTimer->SetEnabled(!Value && !FEnding);
  }
  inherited::SetPaused(Value);
}

void TOXCTimerManagerHighResolutionThread::TerminateRequest() {
  // Set first, because the inherited request unpauses the thread through SetPaused, which would
  // otherwise switch the heartbeat on.
  FEnding = true;
  inherited::TerminateRequest();
}

void TOXCTimerManagerHighResolutionThread::TerminatedSet() {
  inherited::TerminatedSet();
  if (FWakeEvent) FWakeEvent->Signal();
}

void TOXCTimerManagerHighResolutionThread::Heartbeat(TObject*) {
  FLastHeartbeat = oxGetPreciseTickCount();
}

// With a last beat at 1000, Now = 1100 is still in time and 1101 is late: 33 becomes 37. Once
// beats arrive again, 33 falls to 16, 8, 4, 2, 1 and 0.
Integer TOXCTimerManagerHighResolutionThread::NextDelayCorrection(Integer Correction, Int64 LastHeartbeat,
                                                                  Int64 Now) {
  if (LastHeartbeat + HeartbeatInterval < Now) return Correction + 4;
  return Correction > 0 ? Correction >> 1 : Correction;
}

// A correction of 33 with the next timer due in 50 ms gives 83; a due time already past counts as
// 1 ms and gives 34.
Cardinal TOXCTimerManagerHighResolutionThread::SleepTime(Integer Correction, Int64 NextDue, Int64 Now) {
  const Int64 Wait = std::max<Int64>(NextDue - Now, 1);
  return static_cast<Cardinal>(std::clamp<Int64>(Int64(Correction) + Wait, 0, MaxSleep));
}

void TOXCTimerManagerHighResolutionThread::Execute() {
  NameThreadForDebugging(u"HighResolutionTimers");
  while (!Terminated()) {
    Int64 Now;
    Int64 Next;
    Boolean NewlyDue = false;
    {
      TOXCLockGuard G(TOXCTimerManager::Lock());
      Now = oxGetPreciseTickCount();
      Next = TOXCTimerManager::CheckTimers(Now, NewlyDue);
    }
    // Sent after the lock is left: the main thread takes it to run the timers.
    if (NewlyDue) {
      oxWndSendMessage(TOXCTimerManager::Handle(), 0, 0, 0);
      // Read again, so that time spent in the send shortens the sleep: due at 1010 and back at
      // 1008 leaves 2 ms plus the correction.
      Now = oxGetPreciseTickCount();
    }
    const Integer Correction = NextDelayCorrection(FDelayCorrection, FLastHeartbeat, Now);
    FDelayCorrection = Correction;
    FWakeEvent->WaitForNoSynchronize(SleepTime(Correction, Next, Now));
    // A pause takes effect here, between rounds. On termination the wait returns False and the
    // loop condition ends the thread.
    WaitForUnpause(INFINITE);
  }
}

// ---------------------------------------------------------------------------------------------
// TOXCTimerManager

HWND TOXCTimerManager::Handle() noexcept {
  return GHandle.load();
}

TOXCCriticalSection& TOXCTimerManager::Lock() {
  return *GState->Lock;
}

const TOXCListOf<TOXCTimer*>& TOXCTimerManager::Timers() {
  return *GState->Timers;
}

const TOXCListOf<TOXCTimer*>& TOXCTimerManager::HighResolutionTimers() {
  return *GState->HighResolutionTimers;
}

TOXCTimerManagerHighResolutionThread* TOXCTimerManager::HighResolutionThread() noexcept {
  return GState ? GState->Thread.get() : nullptr;
}

Integer TOXCTimerManager::ListVersion() noexcept {
  return GListVersion.load();
}

Int64 TOXCTimerManager::PerformanceFrequency() noexcept {
  return GPerformanceFrequency.load();
}

// 3 gives 10, 25 gives 20 (2 is even), 35 gives 40 (3 is odd) and 26 gives 30.
Cardinal TOXCTimerManager::WindowTimerPeriod(Cardinal Interval) noexcept {
  UInt64 Steps = Interval / 10;
  const Cardinal Rest = Interval % 10;
  if (Rest > 5 || (Rest == 5 && (Steps & 1) != 0)) ++Steps;
  // Counted in 64 bits: near the top of the range ten steps more would wrap to a tiny period.
  return static_cast<Cardinal>(std::min<UInt64>(std::max<UInt64>(Steps, 1) * 10, USER_TIMER_MAXIMUM));
}

void TOXCTimerManager::Register(TOXCTimer* Timer) {
  GListVersion.fetch_add(1);
  if (!GState) {
    Timer->FNextDueTime = 0;
    Timer->FTimerID = 0;
    return;
  }
  TManagerState& S = *GState;
  TOXCLockGuard G(*S.Lock);
  if (S.Timers->Remove(Timer) >= 0 && Timer->FTimerID != 0) KillTimer(Handle(), Timer->FTimerID);
  S.HighResolutionTimers->Remove(Timer);
  if (S.HighResolutionTimers->Count() == 0 && S.Thread) S.Thread->SetPaused(true);
  // With a due time of 0 the next scan finds a high-resolution timer due at once, and its interval
  // counts from that scan.
  Timer->FNextDueTime = 0;
  Timer->FTimerID = 0;
  if (!Timer->CanSetTimer()) return;

  // High-resolution timers go into both lists: CheckTimers scans the other one, ProcessTimers
  // walks this one.
  S.Timers->Add(Timer);
  if (Timer->FHighResolution && Timer->FInterval < HighResolutionLimit) {
    // Listed before the thread is unpaused: that enables the heartbeat, whose nested registration
    // would pause the thread again if it found this list empty.
    S.HighResolutionTimers->Add(Timer);
    if (!S.Thread) S.Thread = MakeOwned<TOXCTimerManagerHighResolutionThread>();
    S.Thread->SetPaused(false);
    return;
  }
  const Cardinal Period = WindowTimerPeriod(Timer->FInterval);
  // TimerProc finds the timer by its id. With a window the id is chosen here; without one,
  // SetTimer returns an id of its own.
  if (const HWND Wnd = Handle()) {
    Timer->FTimerID = reinterpret_cast<UINT_PTR>(Timer);
    SetTimer(Wnd, Timer->FTimerID, Period, nullptr);
  } else {
    Timer->FTimerID = SetTimer(nullptr, 0, Period, TimerProc);
  }
}

void TOXCTimerManager::WndProc(TMessage& Message) {
  try {
    switch (Message.Msg) {
      case WM_NULL:
        ProcessTimers();
        break;
      case WM_TIMER:
        TimerProc(Handle(), WM_TIMER, Message.WParam, TThread::GetTickCount());
        break;
      default:
        oxWndDefaultProc(Handle(), Message);
        break;
    }
  } catch (...) {
    // The manager's window answers every message, whatever a timer does.
  }
}

void TOXCTimerManager::TimerProc(HWND, UINT, UINT_PTR IDEvent, DWORD Time) {
  if (!GState) return;
  TOXCTimer* Found = nullptr;
  {
    TOXCLockGuard G(*GState->Lock);
    const TOXCListOf<TOXCTimer*>& List = *GState->Timers;
    for (Integer I = 0; I < List.Count(); ++I) {
      TOXCTimer* T = List[I];
      if (T->FTimerID != IDEvent) continue;
      T->FNextDueTime = Int64(T->FInterval) + Time;
      T->FDue = false;
      Found = T;
      break;
    }
  }
  // A WM_TIMER posted before KillTimer can still arrive; its id then matches no listed timer.
  if (!Found) return;
  try {
    Found->Timer();
  } catch (...) {
    // A handler's error never stops the timer.
  }
}

// Say A, B and C are listed, A and B are due, and A's handler disables A. The list shrinks to B,
// C, where the next index, 1, would skip B; the changed version sends the scan back to 0.
void TOXCTimerManager::ProcessTimers() {
  if (!GState) return;
  Integer Index = 0;
  for (;;) {
    TOXCTimer* Found = nullptr;
    {
      TOXCLockGuard G(*GState->Lock);
      if (GListVersion.exchange(0) != 0) Index = 0;  // the lists changed: start over
      const TOXCListOf<TOXCTimer*>& List = *GState->Timers;
      for (; Index < List.Count(); ++Index) {
        TOXCTimer* T = List[Index];
        if (!T->FDue) continue;
        // Cleared before the handler runs, so that a restarted scan does not run it twice and a
        // mark set meanwhile is kept.
        T->FDue = false;
        Found = T;
        ++Index;
        break;
      }
    }
    if (!Found) return;
    try {
      Found->Timer();
    } catch (...) {
      // Dropped here, for each timer on its own: one that raises keeps no other waiting.
    }
  }
}

// The next due time counts from Now, not from the missed one: due at 4990 with interval 20 and
// scanned at 5000, a timer is next due at 5020. Missed ticks are not made up.
Int64 TOXCTimerManager::CheckTimers(Int64 Now, Boolean& NewlyDue) {
  NewlyDue = false;
  Int64 Next = Now + IdleScan;
  if (!GState) return Next;
  const TOXCListOf<TOXCTimer*>& List = *GState->HighResolutionTimers;
  for (Integer I = 0; I < List.Count(); ++I) {
    TOXCTimer* T = List[I];
    if (T->FNextDueTime <= Now) {
      if (!T->FDue) NewlyDue = true;
      T->FNextDueTime = Now + T->FInterval;
      T->FDue = true;
    }
    Next = std::min(Next, T->FNextDueTime);
  }
  return Next;
}

// ---------------------------------------------------------------------------------------------
// Module start and end

void InitializeTimers() {
  auto S = std::make_unique<TManagerState>();
  S->Lock = MakeOwned<TOXCCriticalSection>(nullptr, u"TimerLock");
  S->Timers = MakeOwned<TOXCListOf<TOXCTimer*>>();
  S->HighResolutionTimers = MakeOwned<TOXCListOf<TOXCTimer*>>();
  // In place before the window is created, since the window's procedure works on this state.
  GState = std::move(S);
  GPerformanceFrequency = 0;
  GHandle = oxWndCreate(u"TOXCTimerManager", true, {},
                        TWndMethod([](TMessage& M) { TOXCTimerManager::WndProc(M); }));
}

void FinalizeTimers() {
  if (!GState) return;
  oxWndFree(GHandle.exchange(nullptr));
  // The thread ends while the lists and the lock still exist: its heartbeat unregisters.
  GState->Thread.reset();
  // Moving empties GState before the lists go, so timers that outlive the module take Register's
  // path without state.
  std::unique_ptr<TManagerState> Gone = std::move(GState);
}
