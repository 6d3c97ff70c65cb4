// Who gets input: the capture window, the focus window and the active window, with their
// messages, and what happens to them when a window is hidden, disabled or destroyed or another
// program takes the focus.
//
// Every change is made in the state first and announced after, with no lock held; a handler that
// changes the state again while it is told (SetFocus in WM_KILLFOCUS, SetCapture in
// WM_CAPTURECHANGED) is carried out at once, and the outer change then tells no window that has
// lost what it was about to be told it has.
#include <atomic>
#include <cstdio>

#include "platform/rtl/System.Thread.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// Nested focus changes beyond this are refused: two handlers that hand the focus to each other
// would otherwise never end.
constexpr Integer MaxFocusNesting = 64;
thread_local Integer GFocusNesting = 0;
std::atomic<bool> GFocusLoopLogged{false};

struct TNesting {
  TNesting() { ++GFocusNesting; }
  ~TNesting() { --GFocusNesting; }
};

// The back end hears where capture went (nullptr: nowhere), so that it can make presses outside
// the process's windows reach a popup that holds it.
void TellBackendCapture(HWND Holder) {
  std::shared_ptr<TPeer> Peer = Holder ? PeerOfWindow(Holder) : nullptr;
  Backend().CaptureChanged(Peer.get());
}

Boolean InFamilyLocked(TWindowSystem& S, HWND Root, HWND Wnd) {
  for (TWindowRef W = FindWindowLocked(S, Wnd); W; W = FindWindowLocked(S, W->Parent))
    if (W->Handle == Root) return true;
  return false;
}

HWND RootLocked(TWindowSystem& S, HWND Wnd) {
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return nullptr;
  return TopLevelLocked(S, W)->Handle;
}

// The focus moves to Wnd (nullptr: nowhere): WM_KILLFOCUS to the window that was told it had it,
// then WM_SETFOCUS to Wnd, unless the focus moved on meanwhile.
void MoveFocus(HWND Wnd) {
  HWND Old, Told;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    Old = I.Focus;
    I.Focus = Wnd;
    Told = I.Told;
    if (Told == Wnd) return;
    I.Told = nullptr;
  }
  if (Told && IsWindow(Told)) SendMessageW(Told, WM_KILLFOCUS, reinterpret_cast<WPARAM>(Wnd), 0);
  if (!Wnd) return;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    if (I.Focus != Wnd || I.Told || !FindWindowLocked(S, Wnd)) return;
    I.Told = Wnd;
  }
  SendMessageW(Wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(Told ? Told : Old), 0);
}

std::vector<HWND> ThreadTopLevels(Cardinal Thread) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  std::vector<HWND> R;
  for (HWND H : S.TopLevels)
    if (TWindowRef W = FindWindowLocked(S, H); W && W->ThreadId == Thread) R.push_back(H);
  return R;
}

void TellApplication(Boolean Active, HWND Except = nullptr) {
  for (HWND H : ThreadTopLevels(CurrentThreadId()))
    if (H != Except && IsWindow(H)) SendMessageW(H, WM_ACTIVATEAPP, Active ? 1 : 0, 0);
}

// Deactivates Old for New: remembers its focus child, tells it.
void Deactivate(HWND Old, HWND New) {
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Old);
    if (!W) return;
    if (S.Input.Focus && InFamilyLocked(S, Old, S.Input.Focus)) W->LastFocus = S.Input.Focus;
  }
  SendMessageW(Old, WM_NCACTIVATE, 0, reinterpret_cast<LPARAM>(New));
  if (IsWindow(Old))
    SendMessageW(Old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(Old) ? 1 : 0),
                 reinterpret_cast<LPARAM>(New));
}

}  // namespace

namespace win_detail {

void ActivateWindow(HWND Wnd, Word How) {
  HWND Old;
  Boolean WasAppActive;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    if (Wnd) {
      TWindowRef W = FindWindowLocked(S, Wnd);
      if (!W || (W->ExStyle & WS_EX_NOACTIVATE)) return;
      Wnd = TopLevelLocked(S, W)->Handle;
    }
    Old = FindWindowLocked(S, I.Active) ? I.Active : nullptr;
    WasAppActive = I.AppActive;
    if (Old == Wnd && (WasAppActive || !Wnd)) return;
    I.Active = Wnd;
    if (Wnd) I.AppActive = true;
  }
  if (Old && Old != Wnd) Deactivate(Old, Wnd);
  if (Wnd && !WasAppActive) TellApplication(true);
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    if (S.Input.Active != Wnd) return;  // activation moved on meanwhile
  }
  if (!Wnd) {
    MoveFocus(nullptr);
    return;
  }
  SetWindowPos(Wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!IsWindow(Wnd)) return;
  SendMessageW(Wnd, WM_NCACTIVATE, 1, reinterpret_cast<LPARAM>(Old));
  if (IsWindow(Wnd))
    SendMessageW(Wnd, WM_ACTIVATE, MAKEWPARAM(How, IsIconic(Wnd) ? 1 : 0), reinterpret_cast<LPARAM>(Old));
}

void ApplicationFocus(Boolean Gained) {
  if (Gained) {
    HWND Back;
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      if (S.Input.AppActive) return;
      Back = FindWindowLocked(S, S.Input.ActiveBeforeOut) ? S.Input.ActiveBeforeOut : nullptr;
      S.Input.ActiveBeforeOut = nullptr;
      if (!Back) S.Input.AppActive = true;
    }
    if (Back)
      ActivateWindow(Back, WA_ACTIVE);
    else
      TellApplication(true);
    return;
  }
  HWND Old;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    if (!I.AppActive) return;
    I.AppActive = false;
    Old = FindWindowLocked(S, I.Active) ? I.Active : nullptr;
    I.ActiveBeforeOut = Old;
    I.Active = nullptr;
  }
  if (GetCapture()) ReleaseCapture();
  if (Old) Deactivate(Old, nullptr);
  TellApplication(false);
  MoveFocus(nullptr);
}

void WindowLosesInput(HWND Wnd, Boolean Gone) {
  Boolean Capture, Focus, Active;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    Capture = I.Capture && InFamilyLocked(S, Wnd, I.Capture);
    Focus = I.Focus && InFamilyLocked(S, Wnd, I.Focus);
    Active = I.Active && InFamilyLocked(S, Wnd, I.Active);
    if (Gone) {
      if (Capture) I.Capture = nullptr;
      if (Focus) I.Focus = nullptr;
      if (I.Told && InFamilyLocked(S, Wnd, I.Told)) I.Told = nullptr;
      if (Active) I.Active = nullptr;
      if (I.ActiveBeforeOut && InFamilyLocked(S, Wnd, I.ActiveBeforeOut)) I.ActiveBeforeOut = nullptr;
      if (I.PressWnd && InFamilyLocked(S, Wnd, I.PressWnd)) I.PressWnd = nullptr;
    }
  }
  if (Gone) {
    if (Capture) TellBackendCapture(nullptr);
    return;
  }
  if (Capture) ReleaseCapture();
  if (Active)
    ActivateWindow(nullptr, WA_INACTIVE);
  else if (Focus)
    MoveFocus(nullptr);
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// Capture

HWND SetCapture(HWND Wnd) {
  if (!OwnWindow(Wnd)) return nullptr;
  HWND Old;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    Old = FindWindowLocked(S, S.Input.Capture) ? S.Input.Capture : nullptr;
    S.Input.Capture = Wnd;
  }
  TellBackendCapture(Wnd);
  if (Old && Old != Wnd) SendMessageW(Old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Wnd));
  return Old;
}

Boolean ReleaseCapture() {
  HWND Old;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    Old = FindWindowLocked(S, S.Input.Capture) ? S.Input.Capture : nullptr;
    S.Input.Capture = nullptr;
  }
  if (Old) TellBackendCapture(nullptr);
  if (Old) SendMessageW(Old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  return FindWindowLocked(S, S.Input.Capture) ? S.Input.Capture : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Focus and activation

HWND SetFocus(HWND Wnd) {
  HWND Old, Top = nullptr;
  Boolean Activate = false;
  {
    if (Wnd && !OwnWindow(Wnd)) return nullptr;
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    Old = FindWindowLocked(S, I.Focus) ? I.Focus : nullptr;
    if (Wnd) {
      Top = RootLocked(S, Wnd);
      TWindowRef T = FindWindowLocked(S, Top);
      if (T && (Top != I.Active || !I.AppActive) && !(T->ExStyle & WS_EX_NOACTIVATE)) {
        Activate = true;
        T->LastFocus = Wnd;  // the activation gives the focus to Wnd
      }
    }
  }
  if (GFocusNesting >= MaxFocusNesting) {
    if (!GFocusLoopLogged.exchange(true))
      std::fprintf(stderr, "focus: a loop of %d nested focus changes was cut\n", Integer(MaxFocusNesting));
    return nullptr;
  }
  TNesting Nesting;
  if (Activate) {
    ActivateWindow(Top, WA_ACTIVE);
    if (GetFocus() == Wnd) return Old;
  }
  MoveFocus(Wnd);
  return Old;
}

HWND GetFocus() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  return FindWindowLocked(S, S.Input.Focus) ? S.Input.Focus : nullptr;
}

HWND SetActiveWindow(HWND Wnd) {
  const HWND Old = GetActiveWindow();
  if (Wnd && !OwnWindow(Wnd)) return nullptr;
  ActivateWindow(Wnd, WA_ACTIVE);
  return Old;
}

HWND GetActiveWindow() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  return FindWindowLocked(S, S.Input.Active) ? S.Input.Active : nullptr;
}

Boolean SetForegroundWindow(HWND Wnd) {
  if (!OwnWindow(Wnd)) return false;
  ActivateWindow(Wnd, WA_ACTIVE);
  const HWND Root = GetAncestor(Wnd, GA_ROOT);
  if (GetActiveWindow() != Root) return false;
  // The desktop brings the window to the front and gives it the keyboard.
  if (std::shared_ptr<TPeer> Peer = PeerOfWindow(Root)) Backend().Foreground(*Peer);
  return true;
}

HWND GetForegroundWindow() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  if (!S.Input.AppActive) return nullptr;
  return FindWindowLocked(S, S.Input.Active) ? S.Input.Active : nullptr;
}
