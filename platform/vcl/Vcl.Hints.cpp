#include "platform/vcl/Vcl.Hints.h"

#include <algorithm>
#include <unordered_map>

#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowGeometry.h"

// ---------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  InitVisible(false);
  SetColor(clInfoBk);
  Font()->Assign(Screen()->HintFont());
  Font()->SetColor(clInfoText);
}

THintWindow::~THintWindow() = default;

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP;
  Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
}

void THintWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  // The desktop treats it as a tooltip (no shadow of a menu, no focus, no taskbar entry).
  if (HandleAllocated()) SetWindowTypeHint(Handle(), TWindowTypeHint::Tooltip);
}

void THintWindow::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST) {
    Message.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::WndProc(Message);
}

TRect THintWindow::CalcHintRect(Integer MaxWidth, const UnicodeString& AHint, void*) {
  const HDC DC = GetDC(nullptr);
  if (!DC) return TRect(0, 0, 0, 0);
  TScopeExit Release([DC] { ReleaseDC(nullptr, DC); });
  const HGDIOBJ Old = SelectObject(DC, Font()->Handle());
  TScopeExit Restore([DC, Old] { SelectObject(DC, Old); });
  const Integer Inset = FrameWidth + PaddingX;
  RECT R{0, 0, std::max(MaxWidth - 2 * Inset, 1), 0};
  DrawTextW(DC, AHint.c_str(), -1, &R, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  return TRect(0, 0, R.right + 2 * Inset, R.bottom + 2 * (FrameWidth + PaddingY));
}

void THintWindow::ActivateHint(const TRect& Rect, const UnicodeString& AHint) {
  ActivateHintData(Rect, AHint, nullptr);
}

void THintWindow::ActivateHintData(const TRect& Rect, const UnicodeString& AHint, void*) {
  SetCaption(AHint);
  TRect R = Rect;
  // Kept on the monitor the rectangle lies most on: moved, not resized, the top-left corner
  // winning when the hint is larger than the monitor.
  if (TMonitor* M = Screen()->MonitorFromRect(Rect, mdNearest)) {
    const TRect B = M->BoundsRect();
    const Integer DX = R.Right > B.Right ? B.Right - R.Right : 0;
    const Integer DY = R.Bottom > B.Bottom ? B.Bottom - R.Bottom : 0;
    R.Offset(DX, DY);
    R.Offset(R.Left < B.Left ? B.Left - R.Left : 0, R.Top < B.Top ? B.Top - R.Top : 0);
  }
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  const HWND Wnd = Handle();
  SetWindowPos(Wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(Wnd, SW_SHOWNOACTIVATE);
  // The control's state follows the window's; the window already shows, so this changes nothing.
  SetVisible(true);
  Invalidate();
}

void THintWindow::HideHint() {
  SetVisible(false);
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

Boolean THintWindow::HintShowing() const {
  return HandleAllocated() && IsWindowVisible(const_cast<THintWindow*>(this)->Handle());
}

void THintWindow::ReleaseHandle() {
  SetVisible(false);
  DestroyHandle();
}

void THintWindow::Paint() {
  const HDC DC = Canvas()->Handle();
  const TRect Client = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(Client);
  const HGDIOBJ Old = SelectObject(DC, Font()->Handle());
  TScopeExit Restore([DC, Old] { SelectObject(DC, Old); });
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, COLORREF(ColorToRGB(Font()->Color())));
  RECT R{Client.Left + FrameWidth + PaddingX, Client.Top + FrameWidth + PaddingY,
         Client.Right - FrameWidth - PaddingX, Client.Bottom - FrameWidth - PaddingY};
  DrawTextW(DC, Caption().c_str(), -1, &R, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

void THintWindow::NCPaint(HDC DC) {
  const Integer W = Width(), H = Height();
  const HBRUSH Brush = CreateSolidBrush(COLORREF(ColorToRGB(clWindowFrame)));
  TScopeExit Free([Brush] { DeleteObject(Brush); });
  const RECT Sides[] = {
      {0, 0, W, FrameWidth}, {0, H - FrameWidth, W, H}, {0, 0, FrameWidth, H}, {W - FrameWidth, 0, W, H}};
  for (const RECT& S : Sides)
    FillRect(DC, &S, Brush);
}

void THintWindow::PaintWindow(HDC DC) {
  TCustomControl::PaintWindow(DC);
  NCPaint(DC);
}

// ---------------------------------------------------------------------------------------------
// Hint texts

UnicodeString GetShortHint(const UnicodeString& Hint) {
  const size_t Bar = Hint.find(u'|');
  return Bar == UnicodeString::npos ? Hint : Hint.substr(0, Bar);
}

UnicodeString GetLongHint(const UnicodeString& Hint) {
  const size_t Bar = Hint.find(u'|');
  return Bar == UnicodeString::npos ? Hint : Hint.substr(Bar + 1);
}

// ---------------------------------------------------------------------------------------------
// THintMonitor

// Forgets the hint control when it is freed: the monitor is no component, so a component of
// its own listens for it.
class THintMonitor::TControlWatch : public TComponent {
 public:
  explicit TControlWatch(THintMonitor* Monitor) : FMonitor(Monitor) {}
  void Watch(TControl* Old, TControl* New) {
    if (Old) RemoveFreeNotification(Old);
    if (New) FreeNotification(New);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FMonitor->FHintControl) {
      FMonitor->FHintControl = nullptr;
      FMonitor->StopTimers();
      FMonitor->HideWindow();
      FMonitor->FHintDone = false;
    }
  }

 private:
  THintMonitor* FMonitor;
};

namespace {

// The thread timers of the monitors: which monitor and which of its timers each one is. Never
// destroyed: the application's monitor may be destroyed among the statics after this would be.
struct TTimerEntry {
  THintMonitor* Monitor;
  Integer Kind;
};
std::unordered_map<UINT_PTR, TTimerEntry>& HintTimers() {
  static auto* Timers = new std::unordered_map<UINT_PTR, TTimerEntry>;
  return *Timers;
}

}  // namespace

void HintTimerTick(THintMonitor* Monitor, Integer Kind) {
  Monitor->TimerFired(static_cast<THintMonitor::TTimerKind>(Kind));
}

namespace {

void HintTimerProc(HWND, UINT, UINT_PTR IDEvent, DWORD) {
  auto It = HintTimers().find(IDEvent);
  if (It == HintTimers().end()) return;
  const TTimerEntry E = It->second;
  HintTimerTick(E.Monitor, E.Kind);
}

// The control under the pointer for a mouse message of one of our windows: its windowless child
// there, else the window's control.
TControl* ControlOfMouseMessage(const MSG& Msg) {
  TWinControl* W = FindControl(Msg.hwnd);
  if (!W) return nullptr;
  const TPoint P(static_cast<short>(LOWORD(Msg.lParam)), static_cast<short>(HIWORD(Msg.lParam)));
  if (TControl* C = W->ControlAtPos(P, false)) return C;
  return W;
}

// The first control up the chain that shows hints.
TControl* HintControlOf(TControl* C) {
  while (C && !C->ShowHint())
    C = C->Parent();
  return C;
}

// The first hint text up the chain.
UnicodeString HintTextOf(TControl* C) {
  for (; C; C = C->Parent())
    if (!C->Hint().empty()) return C->Hint();
  return UnicodeString();
}

Boolean IsCancellingMessage(UINT Msg) {
  switch (Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return true;
    default:
      return false;
  }
}

}  // namespace

THintMonitor::THintMonitor() : FWatch(MakeOwned<TControlWatch>(this)) {}

THintMonitor::~THintMonitor() {
  StopTimers();
  FWatch->Watch(FHintControl, nullptr);
  FHintControl = nullptr;
}

void THintMonitor::SetShowHint(Boolean Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  if (!Value) {
    CancelHint();
    // The window goes with the hints; switched on again, the next hint makes a new one.
    FHintWindow.reset();
    FHintWindowMadeBy = nullptr;
  }
}

void THintMonitor::SetHintWindowClass(THintWindowClass Value) {
  FHintWindowClass = Value ? Value : HintWindowClassOf<THintWindow>;
}

void THintMonitor::SetHint(const UnicodeString& Value) {
  if (FHint == Value) return;
  FHint = Value;
  if (FOnHintChanged) FOnHintChanged();
}

Boolean THintMonitor::HintShowing() const {
  return FHintWindow && FHintWindow->HintShowing();
}

void THintMonitor::SetHintControl(TControl* Control) {
  if (Control == FHintControl) return;
  FWatch->Watch(FHintControl, Control);
  FHintControl = Control;
  FHintDone = false;
}

void THintMonitor::StartTimer(TTimerKind Kind, Integer Elapse) {
  StopTimer(Kind);
  const UINT_PTR Id = ::SetTimer(nullptr, 0, UINT(std::max(Elapse, 1)), &HintTimerProc);
  if (!Id) return;
  FTimers[Integer(Kind)] = Id;
  HintTimers()[Id] = TTimerEntry{this, Integer(Kind)};
}

void THintMonitor::StopTimer(TTimerKind Kind) {
  UINT_PTR& Id = FTimers[Integer(Kind)];
  if (!Id) return;
  ::KillTimer(nullptr, Id);
  HintTimers().erase(Id);
  Id = 0;
}

void THintMonitor::StopTimers() {
  StopTimer(TTimerKind::Show);
  StopTimer(TTimerKind::Hide);
  StopTimer(TTimerKind::Reshow);
}

void THintMonitor::HideWindow() {
  StopTimer(TTimerKind::Hide);
  StopTimer(TTimerKind::Reshow);
  if (FHintWindow) FHintWindow->HideHint();
}

void THintMonitor::MessageSeen(const MSG& Msg) {
  if (Msg.message == WM_MOUSEMOVE) {
    MouseMoved(Msg);
  } else if (Msg.message == WM_NCMOUSEMOVE) {
    // Over a frame or a caption: no control's hint.
    MSG Outside = Msg;
    Outside.hwnd = nullptr;
    MouseMoved(Outside);
  } else if (IsCancellingMessage(Msg.message)) {
    CancelHint();
  }
}

void THintMonitor::MouseMoved(const MSG& Msg) {
  TControl* Under = ControlOfMouseMessage(Msg);
  SetHint(GetLongHint(HintTextOf(Under)));
  TControl* Control = FShowHint ? HintControlOf(Under) : nullptr;
  if (Control && Control->Hint().empty()) Control = nullptr;
  const TPoint Pos(Msg.pt.x, Msg.pt.y);

  if (Control != FHintControl) {
    const Boolean WasShowing = HintShowing();
    HideWindow();
    StopTimer(TTimerKind::Show);
    SetHintControl(Control);
    if (!Control) {
      FHintActive = false;
      return;
    }
    FHintActive = FHintActive || WasShowing;
  } else if (!Control || FHintDone) {
    return;
  } else if (HintShowing()) {
    if (FCursorRect.Contains(Pos)) return;
    // Out of the part the hint was for: the next part's hint follows after the short pause.
    HideWindow();
    FHintActive = true;
  }
  // The pointer must rest: each move starts the pause again.
  Integer Pause = FHintActive ? FHintShortPause : FHintPause;
  Control->Perform(CM_HINTSHOWPAUSE, WPARAM(FHintActive), LPARAM(&Pause));
  if (FHintControl != Control) return;  // freed, or the handler moved the pointer
  StartTimer(TTimerKind::Show, Pause);
}

void THintMonitor::TimerFired(TTimerKind Kind) {
  StopTimer(Kind);
  switch (Kind) {
    case TTimerKind::Show:
    case TTimerKind::Reshow: {
      POINT P;
      if (!GetCursorPos(&P)) return;
      const TPoint Pos(P.x, P.y);
      // The pointer went where none of our windows tells us of it (the desktop, another
      // program's window): the pause ends with no hint.
      if (Kind == TTimerKind::Show && HintControlOf(FindDragTarget(Pos, false)) != FHintControl) return;
      if (!ShowHintNow(Pos) && Kind == TTimerKind::Show) FHintDone = true;
      return;
    }
    case TTimerKind::Hide:
      HideHint();
      return;
  }
}

THintWindow* THintMonitor::WindowOfClass(THintWindowClass Class) {
  if (!Class) Class = HintWindowClassOf<THintWindow>;
  if (!FHintWindow || FHintWindowMadeBy != Class) {
    FHintWindow.reset(Class(nullptr));
    FHintWindowMadeBy = Class;
  }
  return FHintWindow.get();
}

Boolean THintMonitor::ShowHintNow(const TPoint& CursorPos) {
  TControl* Control = FHintControl;
  if (!Control || !FShowHint) return false;
  THintInfo Info;
  Info.HintControl = Control;
  Info.HintWindowClass = FHintWindowClass;
  // Below the cursor's box, whose top is the hot spot of the arrow.
  Info.HintPos = TPoint(CursorPos.X, CursorPos.Y + GetSystemMetrics(SM_CYCURSOR));
  Info.HintMaxWidth = Screen()->Width();
  Info.HintColor = FHintColor;
  Info.CursorRect = Control->ClientRect();
  Info.CursorPos = Control->ScreenToClient(CursorPos);
  Info.ReshowTimeout = 0;
  Info.HideTimeout = FHintHidePause;
  Info.HintStr = GetShortHint(Control->Hint());
  Info.HintData = nullptr;
  const LRESULT Refused = Control->Perform(CM_HINTSHOW, 0, LPARAM(&Info));
  if (FHintControl != Control) return false;  // freed in its handler
  if (Refused != 0 || Info.HintStr.empty()) {
    HideWindow();
    return false;
  }
  THintWindow* Window = WindowOfClass(Info.HintWindowClass);
  Window->SetColor(Info.HintColor);
  TRect R = Window->CalcHintRect(Info.HintMaxWidth, Info.HintStr, Info.HintData);
  R.Offset(Info.HintPos.X, Info.HintPos.Y);
  Window->ActivateHintData(R, Info.HintStr, Info.HintData);
  const TPoint TopLeft = Control->ClientToScreen(Info.CursorRect.TopLeft());
  FCursorRect =
      TRect(TopLeft.X, TopLeft.Y, TopLeft.X + Info.CursorRect.Width(), TopLeft.Y + Info.CursorRect.Height());
  FHintActive = true;
  if (Info.HideTimeout > 0) StartTimer(TTimerKind::Hide, Info.HideTimeout);
  if (Info.ReshowTimeout > 0) StartTimer(TTimerKind::Reshow, Info.ReshowTimeout);
  return true;
}

void THintMonitor::ActivateHint(const TPoint& CursorPos) {
  TControl* Under = FindDragTarget(CursorPos, false);
  TControl* Control = FShowHint ? HintControlOf(Under) : nullptr;
  StopTimers();
  HideWindow();
  SetHintControl(Control);
  if (Control && !Control->Hint().empty()) ShowHintNow(CursorPos);
}

void THintMonitor::CancelHint() {
  StopTimers();
  HideWindow();
  FHintActive = false;
  SetHintControl(nullptr);
}

void THintMonitor::HideHint() {
  StopTimers();
  HideWindow();
  FHintActive = false;
  FHintDone = FHintControl != nullptr;
}
