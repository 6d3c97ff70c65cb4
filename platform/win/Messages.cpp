// The message queues of the threads: sending, posting, retrieval, dispatch, timers and the waits
// on events plus the queue.
#include "platform/win/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

thread_local Integer GInSendDepth = 0;

HWND const ThreadMessagesOnly = reinterpret_cast<HWND>(NativeInt(-1));

Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// Closes a thread's queue when the thread ends: its windows go without a message, and the
// threads waiting on messages sent to them go on with 0.
void CloseQueue(const TQueueRef& Q) {
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    auto It = S.Queues.find(Q->ThreadId);
    if (It != S.Queues.end() && It->second == Q) S.Queues.erase(It);
    if (S.MainQueue == Q) S.MainQueue = nullptr;
  }
  ForgetWindows(Q->ThreadId);
  std::deque<TSentRef> Pending;
  {
    std::lock_guard G(Q->Lock);
    Q->Closed = true;
    Pending.swap(Q->Sent);
    Q->Posted.clear();
    Q->Timers.clear();
  }
  for (const TSentRef& P : Pending)
    CompleteSent(*P, 0);
}

struct TQueueHolder {
  TQueueRef Queue;
  ~TQueueHolder() {
    if (Queue) CloseQueue(Queue);
  }
};
thread_local TQueueHolder GQueueHolder;

// The application's answer to a lost display (SetDisplayLostHandler).
std::atomic<TDisplayLostHandler> GDisplayLost{nullptr};

Boolean IsMainQueue(const TThreadQueue& Q) {
  return Q.ThreadId == MainThreadID();
}

// The main thread's looks let the back end read what the system sent first, without a lock.
void LookAtSystem(TThreadQueue& Q) {
  if (!IsMainQueue(Q)) return;
  {
    std::lock_guard G(Q.Lock);
    Q.SystemPending = false;
  }
  Backend().Look();
}

// Runs the calls queued for the main thread when a queued call has woken it. True when it did.
Boolean SynchronizeIfPending(TThreadQueue& Q) {
  if (!IsMainQueue(Q)) return false;
  {
    std::lock_guard G(Q.Lock);
    if (!Q.SyncPending) return false;
    Q.SyncPending = false;
  }
  CheckSynchronize(0);
  return true;
}

struct TInSendScope {
  TInSendScope() { ++GInSendDepth; }
  ~TInSendScope() { --GInSendDepth; }
};

// Handles every message that other threads have sent to this one.
void DeliverSentMessages(TThreadQueue& Q) {
  for (;;) {
    TSentRef Sent;
    {
      std::lock_guard G(Q.Lock);
      if (Q.Sent.empty()) return;
      Sent = std::move(Q.Sent.front());
      Q.Sent.pop_front();
    }
    WNDPROC Proc = nullptr;
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      if (TWindowRef W = FindWindowLocked(S, Sent->Wnd)) Proc = W->Proc;
    }
    LRESULT Result = 0;
    // Also when the procedure raises: the sender goes on (with 0); the error belongs to the
    // thread whose procedure raised.
    TScopeExit Complete([&] { CompleteSent(*Sent, Result); });
    if (Proc) {
      TInSendScope Scope;
      Result = CallWindowProcW(Proc, Sent->Wnd, Sent->Msg, Sent->wParam, Sent->lParam);
    }
  }
}

// The window and message filter of the retrieval routines.
struct TFilter {
  Boolean ThreadOnly = false;
  Boolean AnyWindow = true;
  std::vector<HWND> Family;  // the filter window and its descendants
  UINT Min = 0;
  UINT Max = 0;

  Boolean WindowMatches(HWND Wnd) const {
    if (ThreadOnly) return Wnd == nullptr;
    return AnyWindow || std::find(Family.begin(), Family.end(), Wnd) != Family.end();
  }
  Boolean RangeMatches(UINT Msg) const {
    return (Min == 0 && Max == 0) || (Msg >= Min && Msg <= Max) || Msg == WM_QUIT;
  }
};

Boolean MakeFilter(HWND Wnd, UINT Min, UINT Max, TFilter& F) {
  F.Min = Min;
  F.Max = Max;
  if (Wnd == ThreadMessagesOnly) {
    F.ThreadOnly = true;
  } else if (Wnd) {
    F.AnyWindow = false;
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    CollectFamilyLocked(S, Wnd, F.Family);
    if (F.Family.empty()) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  return true;
}

enum class TLook : uint8_t { Found, Empty, Busy, Paint, Input };

Cardinal MillisecondsUntil(UInt64 Due, UInt64 Now) {
  const UInt64 Left = Due > Now ? Due - Now : 0;
  return static_cast<Cardinal>(std::min<UInt64>(Left, INFINITE - 1));
}

// One look at the queue, with its lock held: the first posted message of the filter, a pending
// WM_QUIT, then the earliest due timer of the filter. Busy when sent messages or queued calls
// must be served first. Empty gives in Wait how long until a timer of the filter falls due.
TLook LookLocked(TThreadQueue& Q, const TFilter& F, UINT Remove, MSG& Out, Cardinal& Wait,
                 Boolean PaintDone) {
  if (!Q.Sent.empty() || (Q.SyncPending && IsMainQueue(Q)) || Q.SystemPending) return TLook::Busy;
  Q.Changes = 0;
  const UInt64 Now = GetTickCount64();
  for (TTimer& T : Q.Timers)
    if (T.Due <= Now) T.Seen = true;
  const Boolean Removing = (Remove & PM_REMOVE) != 0;

  for (auto It = Q.Posted.begin(); It != Q.Posted.end(); ++It) {
    if (!F.WindowMatches(It->hwnd) && It->message != WM_QUIT) continue;
    if (!F.RangeMatches(It->message)) continue;
    Out = *It;
    if (Removing) Q.Posted.erase(It);
    return TLook::Found;
  }
  // Input comes after the posted messages: one device event at a time is turned into its
  // message, so that what a handler of the last one changed (capture, focus) routes the next.
  if (!F.ThreadOnly) {
    for (auto It = Q.InputReady.begin(); It != Q.InputReady.end(); ++It) {
      if (!F.WindowMatches(It->hwnd) || !F.RangeMatches(It->message)) continue;
      Out = *It;
      if (Removing) Q.InputReady.erase(It);
      return TLook::Found;
    }
    if (Q.InputReady.empty() && !Q.Input.empty()) return TLook::Input;
  }
  if (Q.QuitPending) {
    Out = MSG{};
    Out.message = WM_QUIT;
    Out.wParam = static_cast<WPARAM>(Q.QuitCode);
    Out.time = static_cast<DWORD>(Now);
    Out.pt = CursorPoint();
    if (Removing) Q.QuitPending = false;
    return TLook::Found;
  }
  // WM_PAINT comes from the windows' state, which the caller reads without this lock.
  if (!PaintDone && Q.PaintPending && !F.ThreadOnly && F.RangeMatches(WM_PAINT)) return TLook::Paint;

  Wait = INFINITE;
  TTimer* Best = nullptr;
  if (F.RangeMatches(WM_TIMER)) {
    for (TTimer& T : Q.Timers) {
      if (!F.WindowMatches(T.Wnd)) continue;
      if (T.Due <= Now) {
        if (!Best || T.Due < Best->Due) Best = &T;
      } else {
        Wait = std::min(Wait, MillisecondsUntil(T.Due, Now));
      }
    }
  }
  if (!Best) return TLook::Empty;
  Out = MSG{};
  Out.hwnd = Best->Wnd;
  Out.message = WM_TIMER;
  Out.wParam = Best->Id;
  Out.lParam = reinterpret_cast<LPARAM>(Best->Proc);
  Out.time = static_cast<DWORD>(Now);
  Out.pt = CursorPoint();
  if (Removing) {
    // The next tick comes a whole period after this one was taken: ticks never pile up.
    Best->Due = Now + Best->Period;
    Best->Seen = false;
  }
  return TLook::Found;
}

// The WM_PAINT of the look, when a window of the filter needs one; otherwise the look goes on to
// the timers (PaintDone).
MSG MakeMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// What the paints of the last looks drew is presented once no paint is left to hand out, so that
// a window and its children show together.
void PresentUnlessPainting(const TQueueRef& Q) {
  {
    std::lock_guard G(Q->Lock);
    if (Q->PaintPending) return;
  }
  PresentPendingWindows(Q);
}

Boolean TakePaint(const TQueueRef& Q, const TFilter& F, UINT Remove, MSG& Out, Boolean& PaintDone,
                  Boolean& Deferred) {
  HWND Wnd = nullptr;
  if (FindPaintWindow(Q, F.AnyWindow ? nullptr : &F.Family, Wnd, (Remove & PM_REMOVE) != 0, Deferred)) {
    Out = MakeMessage(Wnd, WM_PAINT, 0, 0);
    return true;
  }
  PaintDone = true;
  return false;
}

// Whether the queue holds input of the mask for MsgWaitForMultipleObjectsEx; with its lock held.
Boolean InputWaitsLocked(const TThreadQueue& Q, DWORD Mask, DWORD Flags) {
  if ((Mask & QS_SENDMESSAGE) && !Q.Sent.empty()) return true;
  const Boolean Available = (Flags & MWMO_INPUTAVAILABLE) != 0;
  DWORD Bits = Q.Changes & ~QS_SENDMESSAGE;
  if (Q.SyncPending || (Available && (!Q.Posted.empty() || Q.QuitPending)))
    Bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (Available && Q.PaintPending) Bits |= QS_PAINT;
  if (Available && (!Q.Input.empty() || !Q.InputReady.empty())) Bits |= QS_INPUT;
  if (Bits & Mask) return true;
  if (Mask & QS_TIMER) {
    const UInt64 Now = GetTickCount64();
    for (const TTimer& T : Q.Timers)
      if (T.Due <= Now && (Available || !T.Seen)) return true;
  }
  return false;
}

// How long until a timer of the queue that the thread has not seen due yet falls due.
Cardinal NextUnseenTimerLocked(const TThreadQueue& Q) {
  const UInt64 Now = GetTickCount64();
  Cardinal Wait = INFINITE;
  for (const TTimer& T : Q.Timers)
    if (!T.Seen) Wait = std::min(Wait, MillisecondsUntil(T.Due, Now));
  return Wait;
}

Boolean PostTo(const TQueueRef& Q, const MSG& Msg, Cardinal ClosedError) {
  std::lock_guard G(Q->Lock);
  if (Q->Closed) return Fail(ClosedError);
  if (Q->Posted.size() >= MaxPostedMessages) return Fail(ERROR_NOT_ENOUGH_QUOTA);
  Q->Posted.push_back(Msg);
  Q->Changes |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  Q->Wake();
  return true;
}

MSG MakeMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  MSG M;
  M.hwnd = Wnd;
  M.message = Msg;
  M.wParam = wParam;
  M.lParam = lParam;
  M.time = GetTickCount();
  M.pt = CursorPoint();
  return M;
}

// A queued call for the main thread wakes its retrieval routines.
void WakeMainThread();

}  // namespace

namespace win_detail {

void WakeForSystem() {
  const TQueueRef Q = MainThreadQueue();
  if (!Q) return;
  std::lock_guard G(Q->Lock);
  Q->SystemPending = true;
  Q->Wake();
}

void CallDisplayLostHandler() {
  if (TDisplayLostHandler H = GDisplayLost.load())
    H();
  else
    PostQuitMessage(1);
}

}  // namespace win_detail

namespace {

void WakeMainThread() {
  const TQueueRef Q = MainThreadQueue();
  if (!Q) return;
  std::lock_guard G(Q->Lock);
  Q->SyncPending = true;
  Q->Wake();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the window routines

namespace win_detail {

TThreadQueue::TThreadQueue(Cardinal AThreadId) : ThreadId(AThreadId), WakeEvent(CreateEvent(true, false)) {
  if (!WakeEvent) throw std::bad_alloc();
}

TThreadQueue::~TThreadQueue() {
  CloseHandle(WakeEvent);
}

void TThreadQueue::Wake() {
  SetEvent(WakeEvent);
}

TWindowSystem& Tables() {
  static TWindowSystem& S = *new TWindowSystem;
  return S;
}

TQueueRef MainThreadQueue() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  return S.MainQueue;
}

TQueueRef CurrentQueue() {
  if (!GQueueHolder.Queue) {
    auto Q = std::make_shared<TThreadQueue>(CurrentThreadId());
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    S.Queues[Q->ThreadId] = Q;
    GQueueHolder.Queue = std::move(Q);
  }
  return GQueueHolder.Queue;
}

void CompleteSent(TSentMessage& Sent, LRESULT Result) {
  std::lock_guard G(Sent.Sender->Lock);
  if (Sent.Done) return;
  Sent.Result = Result;
  Sent.Done = true;
  Sent.Sender->Wake();
}

void PurgeWindowMessages(TThreadQueue& Queue, HWND Wnd) {
  std::deque<TSentRef> Gone;
  {
    std::lock_guard G(Queue.Lock);
    std::erase_if(Queue.Posted, [Wnd](const MSG& M) { return M.hwnd == Wnd; });
    std::erase_if(Queue.InputReady, [Wnd](const MSG& M) { return M.hwnd == Wnd; });
    std::erase_if(Queue.Timers, [Wnd](const TTimer& T) { return T.Wnd == Wnd; });
    for (auto It = Queue.Sent.begin(); It != Queue.Sent.end();) {
      if ((*It)->Wnd == Wnd) {
        Gone.push_back(std::move(*It));
        It = Queue.Sent.erase(It);
      } else {
        ++It;
      }
    }
  }
  for (const TSentRef& S : Gone)
    CompleteSent(*S, 0);
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// Sending and posting

LRESULT SendMessageW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TQueueRef Me = CurrentQueue();
  TQueueRef Target;
  WNDPROC Proc = nullptr;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    Target = W->Queue;
    Proc = W->Proc;
  }
  if (Target == Me) return CallWindowProcW(Proc, Wnd, Msg, wParam, lParam);

  auto Sent = std::make_shared<TSentMessage>();
  Sent->Wnd = Wnd;
  Sent->Msg = Msg;
  Sent->wParam = wParam;
  Sent->lParam = lParam;
  Sent->Sender = Me;
  {
    std::lock_guard G(Target->Lock);
    if (Target->Closed) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    Target->Sent.push_back(Sent);
    Target->Changes |= QS_SENDMESSAGE;
    Target->Wake();
  }
  // Meanwhile this thread handles what others send to it, so that two threads sending to each
  // other both go on.
  for (;;) {
    DeliverSentMessages(*Me);
    {
      std::lock_guard G(Me->Lock);
      if (Sent->Done) return Sent->Result;
      if (!Me->Sent.empty()) continue;
      ResetEvent(Me->WakeEvent);
    }
    WaitForSingleObject(Me->WakeEvent, INFINITE);
  }
}

Boolean InSendMessage() noexcept {
  return GInSendDepth > 0;
}

Boolean PostMessageW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TQueueRef Q;
  if (!Wnd) {
    Q = CurrentQueue();
  } else {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    Q = W->Queue;
  }
  return PostTo(Q, MakeMessage(Wnd, Msg, wParam, lParam), ERROR_INVALID_WINDOW_HANDLE);
}

Boolean PostThreadMessageW(DWORD ThreadId, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TQueueRef Q;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    auto It = S.Queues.find(ThreadId);
    if (It == S.Queues.end()) return Fail(ERROR_INVALID_THREAD_ID);
    Q = It->second;
  }
  return PostTo(Q, MakeMessage(nullptr, Msg, wParam, lParam), ERROR_INVALID_THREAD_ID);
}

TDisplayLostHandler SetDisplayLostHandler(TDisplayLostHandler Handler) {
  return GDisplayLost.exchange(Handler);
}

void PostQuitMessage(Integer ExitCode) {
  TQueueRef Q = CurrentQueue();
  std::lock_guard G(Q->Lock);
  Q->QuitPending = true;
  Q->QuitCode = ExitCode;
  Q->Changes |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  Q->Wake();
}

// ---------------------------------------------------------------------------------------------
// Retrieval and dispatch

Boolean PeekMessageW(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax, UINT RemoveMsg) {
  if (!Msg) return Fail(ERROR_INVALID_PARAMETER);
  TFilter F;
  if (!MakeFilter(Wnd, FilterMin, FilterMax, F)) return false;
  TQueueRef Q = CurrentQueue();
  Boolean PaintDone = false, Deferred = false;
  for (;;) {
    LookAtSystem(*Q);
    DeliverSentMessages(*Q);
    SynchronizeIfPending(*Q);
    Cardinal Wait;
    TLook Look;
    {
      std::lock_guard G(Q->Lock);
      Look = LookLocked(*Q, F, RemoveMsg, *Msg, Wait, PaintDone);
    }
    switch (Look) {
      case TLook::Found:
        NoteRetrieved(*Msg);
        PresentUnlessPainting(Q);
        return true;
      case TLook::Empty:
        PresentPendingWindows(Q);
        return false;
      case TLook::Busy:
        break;
      case TLook::Input:
        TakeDeviceEvent(Q);
        break;
      case TLook::Paint:
        if (TakePaint(Q, F, RemoveMsg, *Msg, PaintDone, Deferred)) return true;
        break;
    }
  }
}

Integer GetMessageW(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax) {
  if (!Msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  TFilter F;
  if (!MakeFilter(Wnd, FilterMin, FilterMax, F)) return -1;
  TQueueRef Q = CurrentQueue();
  Boolean PaintDone = false, Deferred = false;
  for (;;) {
    LookAtSystem(*Q);
    DeliverSentMessages(*Q);
    SynchronizeIfPending(*Q);
    Cardinal Wait = INFINITE;
    TLook Look;
    {
      std::lock_guard G(Q->Lock);
      Look = LookLocked(*Q, F, PM_REMOVE, *Msg, Wait, PaintDone);
      if (Look == TLook::Empty) {
        // A paint passed over for the timers' turn comes at once at the next look.
        if (Deferred) {
          PaintDone = Deferred = false;
          continue;
        }
        ResetEvent(Q->WakeEvent);
      }
    }
    switch (Look) {
      case TLook::Found:
        NoteRetrieved(*Msg);
        PresentUnlessPainting(Q);
        return Msg->message == WM_QUIT ? 0 : 1;
      case TLook::Busy:
        continue;
      case TLook::Input:
        TakeDeviceEvent(Q);
        continue;
      case TLook::Paint:
        if (TakePaint(Q, F, PM_REMOVE, *Msg, PaintDone, Deferred)) return 1;
        continue;
      case TLook::Empty:
        PresentPendingWindows(Q);
        break;
    }
    PaintDone = false;
    WaitForSingleObject(Q->WakeEvent, Wait);
  }
}

LRESULT DispatchMessageW(const MSG* Msg) {
  if (!Msg) return Fail(ERROR_INVALID_PARAMETER);
  if (Msg->message == WM_TIMER && Msg->lParam) {
    // Only the procedure of a live timer of this thread is called, never a value from a message.
    TIMERPROC Proc = nullptr;
    {
      TQueueRef Q = CurrentQueue();
      std::lock_guard G(Q->Lock);
      for (const TTimer& T : Q->Timers)
        if (T.Wnd == Msg->hwnd && T.Id == Msg->wParam && reinterpret_cast<LPARAM>(T.Proc) == Msg->lParam)
          Proc = T.Proc;
    }
    if (Proc) Proc(Msg->hwnd, WM_TIMER, Msg->wParam, GetTickCount());
    return 0;
  }
  if (!Msg->hwnd) return 0;
  WNDPROC Proc = nullptr;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Msg->hwnd);
    if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (W->ThreadId != CurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    Proc = W->Proc;
  }
  return CallWindowProcW(Proc, Msg->hwnd, Msg->message, Msg->wParam, Msg->lParam);
}

Boolean WaitMessage() {
  TQueueRef Q = CurrentQueue();
  for (;;) {
    LookAtSystem(*Q);
    DeliverSentMessages(*Q);
    if (SynchronizeIfPending(*Q)) return true;
    Cardinal Wait;
    {
      std::lock_guard G(Q->Lock);
      if (!Q->Sent.empty() || (Q->SyncPending && IsMainQueue(*Q)) || Q->SystemPending) continue;
      if (Q->Changes & ~QS_SENDMESSAGE) return true;
      Wait = NextUnseenTimerLocked(*Q);
      if (Wait == 0) return true;
      ResetEvent(Q->WakeEvent);
    }
    WaitForSingleObject(Q->WakeEvent, Wait);
  }
}

DWORD MsgWaitForMultipleObjects(DWORD Count, const HANDLE* Handles, Boolean WaitAll, DWORD Milliseconds,
                                DWORD WakeMask) {
  return MsgWaitForMultipleObjectsEx(Count, Handles, Milliseconds, WakeMask, WaitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD Count, const HANDLE* Handles, DWORD Milliseconds, DWORD WakeMask,
                                  DWORD Flags) {
  if (Count > MAXIMUM_WAIT_OBJECTS - 1 || (Count > 0 && !Handles) || (Flags & MWMO_WAITALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (Count > 0) {
    // The objects come first, as in a wait for several objects.
    const DWORD R = WaitForMultipleObjects(Count, Handles, false, 0);
    if (R != WAIT_TIMEOUT) return R;
  }
  TQueueRef Q = CurrentQueue();
  std::vector<HANDLE> All(Handles, Handles + Count);
  All.push_back(Q->WakeEvent);

  using TSteady = std::chrono::steady_clock;
  const TSteady::time_point Deadline = TSteady::now() + std::chrono::milliseconds(Milliseconds);
  for (;;) {
    LookAtSystem(*Q);
    Cardinal Wait = Milliseconds;
    {
      std::lock_guard G(Q->Lock);
      if (InputWaitsLocked(*Q, WakeMask, Flags)) return WAIT_OBJECT_0 + Count;
      if (Q->SystemPending) continue;
      if (WakeMask & QS_TIMER) {
        const UInt64 Now = GetTickCount64();
        for (const TTimer& T : Q->Timers)
          if (T.Due > Now) Wait = std::min(Wait, MillisecondsUntil(T.Due, Now));
      }
      ResetEvent(Q->WakeEvent);
    }
    if (Milliseconds != INFINITE) {
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TSteady::now()).count();
      if (Left <= 0) return WAIT_TIMEOUT;
      Wait = std::min<Cardinal>(Wait, static_cast<Cardinal>(Left));
    }
    const DWORD R = WaitForMultipleObjects(Count + 1, All.data(), false, Wait);
    if (R < WAIT_OBJECT_0 + Count) return R;
    if (R == WAIT_OBJECT_0 + Count) continue;  // the queue changed: look again
    if (R == WAIT_TIMEOUT) {
      if (Milliseconds != INFINITE && TSteady::now() >= Deadline) return WAIT_TIMEOUT;
      continue;  // a timer may have fallen due
    }
    return R;
  }
}

// ---------------------------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse, TIMERPROC TimerFunc) {
  const UINT Period = std::clamp(Elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  TQueueRef Q = CurrentQueue();
  if (Wnd) {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (W->Queue != Q) return Fail(ERROR_ACCESS_DENIED);
  }
  std::lock_guard G(Q->Lock);
  auto Find = [&Q](HWND H, UINT_PTR Id) {
    return std::find_if(Q->Timers.begin(), Q->Timers.end(),
                        [H, Id](const TTimer& T) { return T.Wnd == H && T.Id == Id; });
  };
  auto It = Q->Timers.end();
  if (Wnd || IDEvent != 0) It = Find(Wnd, IDEvent);
  if (It == Q->Timers.end()) {
    if (Q->Timers.size() >= MaxTimers) return Fail(ERROR_NOT_ENOUGH_QUOTA);
    TTimer T;
    T.Wnd = Wnd;
    T.Id = IDEvent;
    if (!Wnd) {
      // A new thread timer: an id that no thread timer of this thread has.
      do {
        T.Id = ++Q->LastTimerId;
      } while (T.Id == 0 || Find(nullptr, T.Id) != Q->Timers.end());
    }
    Q->Timers.push_back(T);
    It = Q->Timers.end() - 1;
  }
  It->Period = Period;
  It->Proc = TimerFunc;
  It->Due = GetTickCount64() + Period;
  It->Seen = false;
  Q->Wake();
  if (!Wnd) return It->Id;
  return IDEvent ? IDEvent : 1;
}

Boolean KillTimer(HWND Wnd, UINT_PTR IDEvent) {
  TQueueRef Q = CurrentQueue();
  std::lock_guard G(Q->Lock);
  auto It = std::find_if(Q->Timers.begin(), Q->Timers.end(),
                         [Wnd, IDEvent](const TTimer& T) { return T.Wnd == Wnd && T.Id == IDEvent; });
  if (It == Q->Timers.end()) return Fail(ERROR_INVALID_PARAMETER);
  Q->Timers.erase(It);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Module start and end

void InitializeMessages() {
  TQueueRef Q = CurrentQueue();
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    S.MainQueue = Q;
  }
  SetWakeMainThread(WakeMainThread);
  SetMessageWaitHooks({[](DWORD Count, const HANDLE* Handles, DWORD Milliseconds) -> DWORD {
                         return MsgWaitForMultipleObjects(Count, Handles, false, Milliseconds,
                                                          QS_SENDMESSAGE);
                       },
                       [] {
                         MSG Msg;
                         PeekMessageW(&Msg, nullptr, 0, 0, PM_NOREMOVE);
                       }});
  // Calls queued before the hook was in place wake the first retrieval as well.
  if (WaitForSingleObject(SyncEvent(), 0) == WAIT_OBJECT_0) {
    std::lock_guard G(Q->Lock);
    Q->SyncPending = true;
    Q->Wake();
  }
}

void FinalizeMessages() {
  SetWakeMainThread(nullptr);
  SetMessageWaitHooks({});
  ForgetWindows(0);
  std::vector<TQueueRef> Queues;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    for (const auto& [Id, Q] : S.Queues)
      Queues.push_back(Q);
    S.MainQueue = nullptr;
  }
  for (const TQueueRef& Q : Queues) {
    std::deque<TSentRef> Pending;
    {
      std::lock_guard G(Q->Lock);
      Pending.swap(Q->Sent);
      Q->Posted.clear();
      Q->Input.clear();
      Q->InputReady.clear();
      Q->Timers.clear();
      Q->QuitPending = false;
      Q->SyncPending = false;
    }
    for (const TSentRef& P : Pending)
      CompleteSent(*P, 0);
  }
}
