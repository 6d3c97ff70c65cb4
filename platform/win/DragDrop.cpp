// Drag and drop in process: the drop targets registered on windows, the drag loop behind
// DoDragDrop, the hand-over of a drag started on another thread to the main thread, and the steps
// of other programs' drags over our windows.
//
// The loop always runs on the main thread, nested, holding capture on a hidden window of its own:
// every pointer and key message of the thread comes to it and none goes on to a window; the other
// messages are dispatched as usual, so the program keeps painting and running its timers. Each
// change of the pointer or the key state asks the source whether to go on; the target is the
// registered window at or above the window under the pointer, which hears DragEnter, DragOver (on
// every change and, while the pointer rests, on a 50 ms timer) and DragLeave when the pointer
// goes to another target. Over no window of ours the back end may take the drag outside.
//
// A drag started on another thread runs the same loop on the main thread with stand-ins for the
// data object and the source that make each call on the starting thread, through a message-only
// window of that thread: the starting thread waits for the drag's end handling its messages, so
// the providers run there while the targets run on the main thread.
#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Cursors.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Registered targets

struct TTargetTable {
  std::mutex Lock;
  std::unordered_map<HWND, TIntfPtr<IDropTarget>> Targets;
};

TTargetTable& Registered() {
  static auto* T = new TTargetTable;  // windows may still go while the process ends
  return *T;
}

TIntfPtr<IDropTarget> TargetOf(HWND Wnd) {
  TTargetTable& T = Registered();
  std::lock_guard G(T.Lock);
  auto It = T.Targets.find(Wnd);
  return It == T.Targets.end() ? nullptr : It->second;
}

// The window a drop at a point goes to and its target; none over a window of ours that has no
// registered window at or above it.
struct TFound {
  HWND Wnd = nullptr;
  TIntfPtr<IDropTarget> Target;
};

TFound TargetAt(POINT Screen, Boolean& OverOurs) {
  HWND W = WindowFromPoint(Screen);
  OverOurs = W != nullptr;
  while (W) {
    if (TIntfPtr<IDropTarget> T = TargetOf(W)) return {W, T};
    W = (DWORD(GetWindowLongPtrW(W, GWL_STYLE)) & WS_CHILD) ? GetParent(W) : nullptr;
  }
  return {};
}

// A call into a target or source of another module: false when it raised.
template <class F>
Boolean Guarded(F&& Call) noexcept {
  try {
    Call();
    return true;
  } catch (...) {
    return false;
  }
}

DWORD Usable(DWORD Effect, DWORD Allowed) {
  return Effect & (Allowed | DROPEFFECT_SCROLL);
}

// The key state of the drag calls, as the devices leave it now.
DWORD DragKeyState() {
  auto Down = [](Integer Vk) { return (GetKeyState(Vk) & 0x8000) != 0; };
  DWORD K = 0;
  if (Down(VK_LBUTTON)) K |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) K |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) K |= MK_MBUTTON;
  if (Down(VK_SHIFT)) K |= MK_SHIFT;
  if (Down(VK_CONTROL)) K |= MK_CONTROL;
  if (Down(VK_MENU)) K |= MK_ALT;
  return K;
}

// ---------------------------------------------------------------------------------------------
// The target side of a drag: which registered target is under the pointer and what it answered.
// Shared by our own drags and by other programs' drags over our windows.

// A target that revokes itself or loses its window on each call could keep the step going; after
// this many changes in one step the step ends with no target.
constexpr Integer MaxRetargets = 16;

class TTargetTracker {
 public:
  TTargetTracker(IDataObject* Data, DWORD Allowed) : FData(Data), FAllowed(Allowed) {}
  TTargetTracker(const TTargetTracker&) = delete;
  TTargetTracker& operator=(const TTargetTracker&) = delete;

  DWORD Effect() const { return FEffect; }
  // A target raised: the drag ends.
  Boolean Faulted() const { return FFaulted; }
  // The last step was at the point.
  Boolean TrackedAt(POINT Screen) const { return FTracked && FLast.x == Screen.x && FLast.y == Screen.y; }

  // The pointer is at Screen with the keys: the target there hears DragEnter (and the one before
  // it DragLeave), or DragOver when it is the same. False when the point is over no window of ours.
  Boolean Track(POINT Screen, DWORD Keys) {
    FLast = Screen;
    FTracked = true;
    Boolean OverOurs = false;
    for (Integer Step = 0; Step < MaxRetargets; ++Step) {
      const TFound F = TargetAt(Screen, OverOurs);
      Boolean Raised;
      DWORD E = FAllowed;
      HRESULT R = S_OK;
      if (F.Wnd != FCurrent.Wnd || F.Target != FCurrent.Target) {
        Leave();
        if (!F.Target) return OverOurs;
        FCurrent = F;
        Raised = !Guarded([&] { R = FCurrent.Target->DragEnter(FData.Get(), Keys, Screen, &E); });
      } else if (F.Target) {
        Raised = !Guarded([&] { R = FCurrent.Target->DragOver(Keys, Screen, &E); });
      } else {
        FEffect = DROPEFFECT_NONE;
        return OverOurs;
      }
      FEffect = Raised || R != S_OK ? DROPEFFECT_NONE : Usable(E, FAllowed);
      if (Raised) {
        FFaulted = true;
        return OverOurs;
      }
      if (StillRegistered()) return OverOurs;
      // It revoked itself or its window went: no more calls to it; the window now under the
      // point is asked in its place.
      FCurrent = {};
      FEffect = DROPEFFECT_NONE;
    }
    return OverOurs;
  }

  // The current target hears DragLeave and is forgotten.
  void Leave() {
    FEffect = DROPEFFECT_NONE;
    if (!FCurrent.Target) return;
    const TIntfPtr<IDropTarget> T = std::move(FCurrent.Target);
    FCurrent = {};
    Guarded([&] { T->DragLeave(); });
  }

  // The drop at the point: the current target's Drop when it would take it, its effect answered;
  // else the target hears DragLeave and the answer is DROPEFFECT_NONE. Taken: Drop was called
  // and did not raise.
  DWORD Drop(POINT Screen, DWORD Keys, Boolean& Taken) {
    Taken = false;
    if (!FCurrent.Target || FFaulted || (FEffect & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
      Leave();
      return DROPEFFECT_NONE;
    }
    const TIntfPtr<IDropTarget> T = std::move(FCurrent.Target);
    FCurrent = {};
    DWORD E = FAllowed;
    HRESULT R = S_OK;
    if (!Guarded([&] { R = T->Drop(FData.Get(), Keys, Screen, &E); })) {
      FFaulted = true;
      Guarded([&] { T->DragLeave(); });
      return DROPEFFECT_NONE;
    }
    Taken = true;
    FEffect = R == S_OK ? E & FAllowed : DROPEFFECT_NONE;
    return FEffect;
  }

 private:
  Boolean StillRegistered() const {
    return IsWindow(FCurrent.Wnd) && TargetOf(FCurrent.Wnd) == FCurrent.Target;
  }

  TIntfPtr<IDataObject> FData;
  DWORD FAllowed;
  TFound FCurrent;
  DWORD FEffect = DROPEFFECT_NONE;
  Boolean FFaulted = false;
  POINT FLast{0, 0};
  Boolean FTracked = false;
};

// ---------------------------------------------------------------------------------------------
// The drag loop

std::atomic<Boolean> GDragging{false};

constexpr const char16_t* TrackerClass = u"OleDragTracker";
constexpr UINT_PTR RestTimer = 1;
// While the pointer rests over a target it hears DragOver this often, so that it can scroll.
constexpr UINT RestPeriod = 50;

LRESULT TrackerProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

// A window of the drag code's own class, which is registered on first use (a thread that
// registered it meanwhile is as good).
HWND MakeOwnWindow(const char16_t* ClassName, WNDPROC Proc, DWORD ExStyle, DWORD Style, HWND Parent) {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = Proc;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    RegisterClassW(&C);
  }
  return CreateWindowExW(ExStyle, ClassName, u"", Style, 0, 0, 0, 0, Parent, nullptr, HInstance, nullptr);
}

TDragCursorKind CursorKindOf(DWORD Effect) {
  if (Effect & DROPEFFECT_MOVE) return TDragCursorKind::Move;
  if (Effect & DROPEFFECT_COPY) return TDragCursorKind::Copy;
  if (Effect & DROPEFFECT_LINK) return TDragCursorKind::Link;
  return TDragCursorKind::NoDrop;
}

enum class TDecision : uint8_t { Go, Drop, Cancel };

class TDragLoop {
 public:
  TDragLoop(IDataObject* Data, IDropSource* Source, DWORD Allowed)
      : FData(Data), FSource(Source), FAllowed(Allowed), FTargets(Data, Allowed) {}

  HRESULT Run(DWORD* Effect) {
    *Effect = DROPEFFECT_NONE;
    const HWND Tracker = MakeOwnWindow(TrackerClass, TrackerProc, WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
    if (!Tracker) return E_OUTOFMEMORY;
    TScopeExit DestroyTracker([&] {
      if (IsWindow(Tracker)) DestroyWindow(Tracker);
    });
    const HCURSOR CursorBefore = GetCursor();
    TScopeExit RestoreCursor([&] { SetCursor(CursorBefore); });
    SetCapture(Tracker);
    TScopeExit Release([&] {
      KillTimer(Tracker, RestTimer);
      if (GetCapture() == Tracker) ReleaseCapture();
    });
    SetTimer(Tracker, RestTimer, RestPeriod, nullptr);
    Boolean QuitTaken = false;
    WPARAM QuitCode = 0;
    TScopeExit PostQuitAgain([&] {
      if (QuitTaken) PostQuitMessage(Integer(QuitCode));
    });

    ReadState();
    TDecision D = Decide();
    if (D == TDecision::Go) Track();
    while (D == TDecision::Go && !FTargets.Faulted()) {
      if (GetCapture() != Tracker) {
        D = TDecision::Cancel;  // another window took capture
        break;
      }
      MSG M;
      if (!PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
        // Keys pressed with no window of ours focused reach the key state and no window.
        if (StateChanged()) {
          D = OnChange(Tracker);
          continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_ALLINPUT);
        continue;
      }
      if (M.message == WM_QUIT) {
        QuitTaken = true;  // also the way a lost display ends the loops
        QuitCode = M.wParam;
        D = TDecision::Cancel;
        break;
      }
      if (M.hwnd == Tracker && M.message == WM_TIMER && M.wParam == RestTimer) {
        Track();
        continue;
      }
      if (IsMouseMessage(M.message) || IsKeyMessage(M.message)) {
        if (StateChanged()) D = OnChange(Tracker);
        continue;
      }
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    // The target's Drop may open a menu or a box of its own: capture is given back first.
    KillTimer(Tracker, RestTimer);
    if (GetCapture() == Tracker) ReleaseCapture();
    if (D == TDecision::Drop && !FTargets.Faulted()) return Drop(Effect);
    FTargets.Leave();
    EndOutside();
    return DRAGDROP_S_CANCEL;
  }

 private:
  struct TState {
    POINT Point{0, 0};
    DWORD Keys = 0;
    Boolean Escape = false;
  };

  static TState ReadNow() {
    TState S;
    // The point of the last pointer event taken, so the loop follows the messages it reads (the
    // system's pointer may be ahead of them).
    S.Point = CursorPoint();
    S.Keys = DragKeyState();
    S.Escape = (GetKeyState(VK_ESCAPE) & 0x8000) != 0;
    return S;
  }
  void ReadState() { FState = ReadNow(); }
  Boolean StateChanged() {
    const TState S = ReadNow();
    const Boolean Changed = S.Point.x != FState.Point.x || S.Point.y != FState.Point.y ||
                            S.Keys != FState.Keys || S.Escape != FState.Escape;
    FMoved = S.Point.x != FState.Point.x || S.Point.y != FState.Point.y;
    FState = S;
    return Changed;
  }

  TDecision Decide() {
    HRESULT R = DRAGDROP_S_CANCEL;
    Guarded([&] { R = FSource->QueryContinueDrag(FState.Escape, FState.Keys); });
    return R == S_OK ? TDecision::Go : R == DRAGDROP_S_DROP ? TDecision::Drop : TDecision::Cancel;
  }

  TDecision OnChange(HWND Tracker) {
    const TDecision D = Decide();
    if (D == TDecision::Cancel) return D;
    // The rest timer counts from the last move.
    if (FMoved) SetTimer(Tracker, RestTimer, RestPeriod, nullptr);
    // The drop goes where the button was released, so the target there is found first.
    if (D == TDecision::Go || FMoved) Track();
    return D;
  }

  void Track() {
    const Boolean OverOurs = FTargets.Track(FState.Point, FState.Keys);
    if (FTargets.Faulted()) return;
    DWORD Effect = FTargets.Effect();
    if (OverOurs) {
      EndOutside();
    } else {
      if (!FOutside && !FOutsideAsked) {
        FOutsideAsked = true;
        FOutside = Backend().OutsideDragBegin(FData.Get(), FAllowed);
      }
      if (FOutside) Effect = Usable(Backend().OutsideDragMove(FState.Point, FState.Keys), FAllowed);
    }
    FEffect = Effect;
    Feedback();
  }

  void EndOutside() {
    FOutsideAsked = false;
    if (!FOutside) return;
    FOutside = false;
    Backend().OutsideDragEnd();
  }

  void Feedback() {
    HRESULT R = DRAGDROP_S_USEDEFAULTCURSORS;
    Guarded([&] { R = FSource->GiveFeedback(FEffect); });
    if (R == DRAGDROP_S_USEDEFAULTCURSORS) SetCursor(DefaultDragCursor(CursorKindOf(FEffect)));
  }

  HRESULT Drop(DWORD* Effect) {
    if (FOutside) {
      const DWORD E = Backend().OutsideDragDrop(FState.Point, FState.Keys) & FAllowed;
      EndOutside();
      *Effect = E;
      return E != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }
    Boolean Taken = false;
    const DWORD E = FTargets.Drop(FState.Point, FState.Keys, Taken);
    if (!Taken) return DRAGDROP_S_CANCEL;
    *Effect = E;
    return DRAGDROP_S_DROP;
  }

  TIntfPtr<IDataObject> FData;  // held for the drag's life, whatever the source does
  TIntfPtr<IDropSource> FSource;
  DWORD FAllowed;
  TTargetTracker FTargets;
  TState FState;
  Boolean FMoved = false;
  DWORD FEffect = DROPEFFECT_NONE;
  Boolean FOutside = false;       // the back end has the drag outside our windows
  Boolean FOutsideAsked = false;  // since the pointer left our windows
};

HRESULT RunDrag(IDataObject* Data, IDropSource* Source, DWORD Allowed, DWORD* Effect) {
  if (GDragging.exchange(true)) return E_UNEXPECTED;
  TScopeExit Done([] { GDragging = false; });
  TDragLoop Loop(Data, Source, Allowed);
  return Loop.Run(Effect);
}

// ---------------------------------------------------------------------------------------------
// A drag started on another thread

constexpr const char16_t* CallerClass = u"OleDragCaller";
constexpr UINT WM_RUNCALL = WM_USER + 1;

LRESULT CallerProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_RUNCALL) {
    (*reinterpret_cast<std::function<void()>*>(lParam))();
    return 1;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

// The thread that started a drag, reached through its message-only window. The window goes
// before the thread's DoDragDrop returns; later calls answer their failure.
class TCaller {
 public:
  explicit TCaller(HWND Wnd) : FWnd(Wnd), FThread(CurrentThreadId()) {}

  template <class F>
  HRESULT Call(F&& Body, HRESULT Failed) {
    if (CurrentThreadId() == FThread) return Body();
    const HWND Wnd = FWnd.load();
    if (!Wnd) return Failed;
    HRESULT R = Failed;
    std::function<void()> Job = [&] {
      try {
        R = Body();
      } catch (...) {
        R = Failed;
      }
    };
    SendMessageW(Wnd, WM_RUNCALL, 0, reinterpret_cast<LPARAM>(&Job));
    return R;
  }

  void Close() { FWnd = nullptr; }

 private:
  std::atomic<HWND> FWnd;
  const Cardinal FThread;
};

// The data object of a drag from another thread, as the main thread's targets see it. The real
// object is only touched on its thread, and let go there when the drag ends.
class TCallerData : public TInterfacedObject, public TDataObjectWithoutAdvise {
  OXC_CLASS(TCallerData, TInterfacedObject)
 public:
  TCallerData(std::shared_ptr<TCaller> Caller, IDataObject* Data) : FCaller(std::move(Caller)), FData(Data) {}

  // On the starting thread, at the drag's end.
  void Detach() { FData = nullptr; }

  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    return Run([&] { return FData->GetData(Format, Medium); });
  }
  HRESULT GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) override {
    return Run([&] { return FData->GetDataHere(Format, Medium); });
  }
  HRESULT QueryGetData(FORMATETC* Format) override {
    return Run([&] { return FData->QueryGetData(Format); });
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override {
    return Run([&] { return FData->GetCanonicalFormatEtc(In, Out); });
  }
  HRESULT SetData(FORMATETC* Format, STGMEDIUM* Medium, Boolean Release) override {
    return Run([&] { return FData->SetData(Format, Medium, Release); });
  }
  HRESULT EnumFormatEtc(Cardinal Direction, IEnumFORMATETC** Enum) override {
    // The enumerator only copies records, so it may be used on any thread.
    return Run([&] { return FData->EnumFormatEtc(Direction, Enum); });
  }

 private:
  template <class F>
  HRESULT Run(F&& Body) {
    return FCaller->Call(
        [&]() -> HRESULT {
          if (!FData) return E_UNEXPECTED;
          return Body();
        },
        E_UNEXPECTED);
  }

  std::shared_ptr<TCaller> FCaller;
  TIntfPtr<IDataObject> FData;
};

class TCallerSource : public TInterfacedObject, public IDropSource {
  OXC_CLASS(TCallerSource, TInterfacedObject)
 public:
  TCallerSource(std::shared_ptr<TCaller> Caller, IDropSource* Source)
      : FCaller(std::move(Caller)), FSource(Source) {}

  void Detach() { FSource = nullptr; }

  HRESULT QueryContinueDrag(Boolean EscapePressed, DWORD KeyState) override {
    return FCaller->Call(
        [&]() -> HRESULT {
          if (!FSource) return DRAGDROP_S_CANCEL;
          return FSource->QueryContinueDrag(EscapePressed, KeyState);
        },
        DRAGDROP_S_CANCEL);
  }
  HRESULT GiveFeedback(DWORD Effect) override {
    return FCaller->Call(
        [&]() -> HRESULT {
          if (!FSource) return DRAGDROP_S_USEDEFAULTCURSORS;
          return FSource->GiveFeedback(Effect);
        },
        DRAGDROP_S_USEDEFAULTCURSORS);
  }

 private:
  std::shared_ptr<TCaller> FCaller;
  TIntfPtr<IDropSource> FSource;
};

// What the main thread hands back to the starting thread. Whichever side lets go last closes the
// event, so the main thread's signal never meets a closed handle.
struct THandOver {
  THandOver() : Done(CreateEvent(true, false)) {}
  ~THandOver() {
    if (Done) CloseHandle(Done);
  }
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;
  HANDLE Done;
  HRESULT Result = E_UNEXPECTED;
  DWORD Effect = DROPEFFECT_NONE;
};

HRESULT DragFromThread(IDataObject* Data, IDropSource* Source, DWORD Allowed, DWORD* Effect) {
  auto Shared = std::make_shared<THandOver>();
  if (!Shared->Done) return E_OUTOFMEMORY;
  const HWND Wnd = MakeOwnWindow(CallerClass, CallerProc, 0, 0, HWND_MESSAGE);
  if (!Wnd) return E_OUTOFMEMORY;
  auto Caller = std::make_shared<TCaller>(Wnd);
  const TIntfPtr<TCallerData> ProxyData(new TCallerData(Caller, Data));
  const TIntfPtr<TCallerSource> ProxySource(new TCallerSource(Caller, Source));
  TScopeExit End([&] {
    // No call reaches the thread's objects once this returns.
    Caller->Close();
    ProxyData->Detach();
    ProxySource->Detach();
    DestroyWindow(Wnd);
  });
  TIntfPtr<IDataObject> D(ProxyData.Get());
  TIntfPtr<IDropSource> S(ProxySource.Get());
  TThread::Queue(nullptr, TThreadProcedure([Shared, D, S, Allowed] {
                   TScopeExit Signal([&] { SetEvent(Shared->Done); });
                   DWORD E = DROPEFFECT_NONE;
                   Shared->Result = RunDrag(D.Get(), S.Get(), Allowed, &E);
                   Shared->Effect = E;
                 }));
  Boolean QuitTaken = false;
  WPARAM QuitCode = 0;
  for (;;) {
    const DWORD W = MsgWaitForMultipleObjects(1, &Shared->Done, false, INFINITE, QS_ALLINPUT);
    if (W != WAIT_OBJECT_0 + 1) break;  // the drag's end (or a wait that cannot wait)
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      if (M.message == WM_QUIT) {
        QuitTaken = true;
        QuitCode = M.wParam;
        continue;
      }
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
  }
  if (QuitTaken) PostQuitMessage(Integer(QuitCode));
  *Effect = Shared->Effect;
  return Shared->Result;
}

// ---------------------------------------------------------------------------------------------
// Other programs' drags over our windows, one at a time, on the main thread

struct TQueuedStep {
  TOutsideStepKind Kind;
  POINT Screen;
  DWORD KeyState;
  DWORD Allowed;
  TIntfPtr<IDataObject> Data;
  std::function<void(DWORD Effect)> Answer;
};

struct TStepQueue {
  std::mutex Lock;
  std::deque<TQueuedStep> Steps;
  Boolean Queued = false;  // a drain waits on the main thread
};

TStepQueue& Steps() {
  static auto* Q = new TStepQueue;
  return *Q;
}

// The outside drag over our windows now (main thread only).
struct TOutsideState {
  std::unique_ptr<TTargetTracker> Targets;
};

TOutsideState& Outside() {
  static auto* S = new TOutsideState;
  return *S;
}

void Answer(const TQueuedStep& S, DWORD Effect) {
  if (S.Answer) Guarded([&] { S.Answer(Effect); });
}

// A step over our windows; a target that raises hears DragLeave and the rest of the drag answers
// DROPEFFECT_NONE.
DWORD TrackOutside(TTargetTracker& Targets, const TQueuedStep& S) {
  Targets.Track(S.Screen, S.KeyState);
  if (!Targets.Faulted()) return Targets.Effect() & ~DROPEFFECT_SCROLL;
  Targets.Leave();
  return DROPEFFECT_NONE;
}

void RunStep(TQueuedStep& S) {
  TOutsideState& O = Outside();
  switch (S.Kind) {
    case TOutsideStepKind::Enter: {
      if (O.Targets) O.Targets->Leave();
      O.Targets.reset();
      if (!S.Data) {
        Answer(S, DROPEFFECT_NONE);
        return;
      }
      O.Targets = std::make_unique<TTargetTracker>(S.Data.Get(), S.Allowed);
      Answer(S, TrackOutside(*O.Targets, S));
      return;
    }
    case TOutsideStepKind::Over:
      Answer(S, O.Targets && !O.Targets->Faulted() ? TrackOutside(*O.Targets, S) : DROPEFFECT_NONE);
      return;
    case TOutsideStepKind::Leave:
      if (O.Targets) O.Targets->Leave();
      O.Targets.reset();
      return;
    case TOutsideStepKind::Drop: {
      DWORD E = DROPEFFECT_NONE;
      if (O.Targets && !O.Targets->Faulted()) {
        // A drop away from the last position is a move there first.
        if (!O.Targets->TrackedAt(S.Screen)) O.Targets->Track(S.Screen, S.KeyState);
        Boolean Taken = false;
        if (!O.Targets->Faulted()) E = O.Targets->Drop(S.Screen, S.KeyState, Taken);
      }
      if (O.Targets) O.Targets->Leave();
      O.Targets.reset();
      Answer(S, E);
      return;
    }
  }
}

// Runs the queued steps in order. A step whose target runs a nested loop (a message box on a
// drop) leaves the steps behind it to this drain, not to the nested loop.
void DrainSteps() {
  static Boolean Draining = false;
  if (Draining) return;
  Draining = true;
  TScopeExit Done([] { Draining = false; });
  for (;;) {
    TQueuedStep S;
    {
      TStepQueue& Q = Steps();
      std::lock_guard G(Q.Lock);
      if (Q.Steps.empty()) {
        Q.Queued = false;
        return;
      }
      S = std::move(Q.Steps.front());
      Q.Steps.pop_front();
    }
    RunStep(S);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window core's side

namespace win_detail {

void ForgetDropTarget(HWND Wnd) {
  TIntfPtr<IDropTarget> Gone;  // released after the lock is left
  TTargetTable& T = Registered();
  std::lock_guard G(T.Lock);
  auto It = T.Targets.find(Wnd);
  if (It == T.Targets.end()) return;
  Gone = std::move(It->second);
  T.Targets.erase(It);
}

void OutsideDrag(TOutsideStep Step) {
  TQueuedStep S{Step.Kind, Step.Screen, Step.KeyState, Step.Allowed, Step.Data, std::move(Step.Answer)};
  {
    TStepQueue& Q = Steps();
    std::lock_guard G(Q.Lock);
    Q.Steps.push_back(std::move(S));
    if (Q.Queued) return;
    Q.Queued = true;
  }
  TThread::ForceQueue(nullptr, TThreadProcedure([] { DrainSteps(); }));
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// The routines

HRESULT RegisterDragDrop(HWND Wnd, IDropTarget* Target) {
  if (!IsWindow(Wnd)) return DRAGDROP_E_INVALIDHWND;
  if (!Target) return E_INVALIDARG;
  TTargetTable& T = Registered();
  std::lock_guard G(T.Lock);
  auto [It, Added] = T.Targets.try_emplace(Wnd, Target);
  return Added ? S_OK : DRAGDROP_E_ALREADYREGISTERED;
}

HRESULT RevokeDragDrop(HWND Wnd) {
  if (!IsWindow(Wnd)) return DRAGDROP_E_INVALIDHWND;
  if (!TargetOf(Wnd)) return DRAGDROP_E_NOTREGISTERED;
  ForgetDropTarget(Wnd);
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* Data, IDropSource* Source, DWORD Allowed, DWORD* Effect) {
  if (Effect) *Effect = DROPEFFECT_NONE;
  if (!Data || !Source || !Effect) return E_INVALIDARG;
  if (GDragging.load()) return E_UNEXPECTED;
  const Cardinal Main = MainThreadID();
  if (Main == 0 || Main == CurrentThreadId()) return RunDrag(Data, Source, Allowed, Effect);
  return DragFromThread(Data, Source, Allowed, Effect);
}
