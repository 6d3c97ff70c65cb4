/*
 * Implements the life of a form: registration with the screen object, its window and styles,
 * placement on a monitor, showing, modal loops, focus and DPI scaling. Property setters store a
 * value and, where the window's look depends on it, go through UpdateStyles, which reuses
 * CreateParams so that a new window and a changed one follow the same rules. Messages enter at
 * Dispatch, which handles the form's own and passes most others to TWinControl. Event handlers may
 * free the form, so code that runs after one checks that the form is still alive before touching
 * its fields.
 */
#include "platform/vcl/Vcl.Forms.h"

#include <algorithm>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.ActnList.h"
#include "platform/win/Input.h"
#include "platform/win/ModalWindows.h"
#include "platform/win/Monitors.h"
#include "platform/win/WindowGeometry.h"

// The accessors belong to TCustomForm but are registered for TForm. Writing a property by name
// runs its setter, so it has the same effects as a call from code.
OXC_PUBLISHED(TForm, OXC_PROPERTY(Caption, &TCustomForm::Caption, &TCustomForm::SetCaption),
              OXC_PROPERTY(BorderStyle, &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle),
              OXC_PROPERTY(BorderIcons, &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons),
              OXC_PROPERTY(FormStyle, &TCustomForm::FormStyle, &TCustomForm::SetFormStyle),
              OXC_PROPERTY(Position, &TCustomForm::Position, &TCustomForm::SetPosition),
              OXC_PROPERTY(DefaultMonitor, &TCustomForm::DefaultMonitor, &TCustomForm::SetDefaultMonitor),
              OXC_PROPERTY(WindowState, &TCustomForm::WindowState, &TCustomForm::SetWindowState),
              OXC_PROPERTY(PopupMode, &TCustomForm::PopupMode, &TCustomForm::SetPopupMode),
              OXC_PROPERTY(AlphaBlend, &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend),
              OXC_PROPERTY(KeyPreview, &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview))

namespace {

// The nested modal loops a program may run; one more is a runaway recursion.
constexpr Integer MaxModalLevel = 64;

// The style bits the form's properties decide; the others (shown, disabled, minimised, maximised)
// belong to the window's state.
constexpr DWORD FormStyleMask =
    WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The extended-style counterpart of FormStyleMask. UpdateStyles replaces just these bits and
// leaves other extended bits of the live window as they are.
constexpr DWORD FormExStyleMask = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW |
                                  WS_EX_CONTEXTHELP | WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED;

RECT ToRECT(const TRect& R) {
  return RECT{R.Left, R.Top, R.Right, R.Bottom};
}

TRect ToTRect(const RECT& R) {
  return TRect(R.left, R.top, R.right, R.bottom);
}

// GetMonitorInfoW fails unless cbSize is filled in first. False means that Info holds no usable
// rectangles, which includes the case of a null monitor.
Boolean MonitorInfoOf(HMONITOR M, MONITORINFO& Info) {
  Info.cbSize = sizeof(MONITORINFO);
  return M && GetMonitorInfoW(M, &Info);
}

// The union of every monitor's bounds.
Boolean AddMonitor(HMONITOR, HDC, RECT* R, LPARAM Data) {
  auto& U = *reinterpret_cast<RECT*>(Data);
  // An empty union means that no monitor has been added yet, so the first one replaces it. Merging
  // with the zero rectangle instead would always draw in the origin. Monitors spanning 0..1920 and
  // -1280..0 give -1280..1920.
  if (U.right <= U.left) {
    U = *R;
  } else {
    U.left = std::min(U.left, R->left);
    U.top = std::min(U.top, R->top);
    U.right = std::max(U.right, R->right);
    U.bottom = std::max(U.bottom, R->bottom);
  }
  // True keeps the enumeration going to the next monitor.
  return true;
}

TRect DesktopRect() {
  RECT U{0, 0, 0, 0};
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&U));
  return ToTRect(U);
}

// The size is kept even when it exceeds Area, in which case the result sticks out on both sides. A
// 320 x 240 form in a 1920 x 1040 area at the origin gets Left 800 and Top 400.
TRect CenteredIn(const TRect& Area, Integer W, Integer H) {
  const Integer L = Area.Left + (Area.Width() - W) / 2;
  const Integer T = Area.Top + (Area.Height() - H) / 2;
  return TRect(L, T, L + W, T + H);
}

// The rectangle moved (and, when larger, cut) into Area.
TRect FitInto(TRect R, const TRect& Area) {
  // Cutting the size first keeps the upper limit of each clamp below at or above its lower one,
  // which std::clamp requires. In an area 0..1920 a form at 1800..2120 has a limit of 1920 - 320 =
  // 1600 and ends up at 1600..1920.
  const Integer W = std::min(R.Width(), Area.Width());
  const Integer H = std::min(R.Height(), Area.Height());
  Integer L = std::clamp(R.Left, Area.Left, Area.Right - W);
  Integer T = std::clamp(R.Top, Area.Top, Area.Bottom - H);
  return TRect(L, T, L + W, T + H);
}

}  // namespace

// Climbs to the topmost control and tests just that one. A form placed inside another form
// therefore yields the outer form, and a tree whose root is not a form yields null.
TCustomForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  while (Control->Parent())
    Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

// For callers that cannot go on without a form: it throws where GetParentForm returns null, also
// for a null Control.
TCustomForm* ValidParentForm(TControl* Control) {
  TCustomForm* Form = GetParentForm(Control);
  if (!Form)
    throw EInvalidOperation(u"Control '" + (Control ? Control->Name() : UnicodeString()) +
                            u"' has no parent form");
  return Form;
}

// ---------------------------------------------------------------------------------------------
// Construction

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  InitForm(false);
}

TCustomForm::TCustomForm(TComponent* AOwner, Integer) : TWinControl(AOwner) {
  InitForm(true);
}

// Shared by both constructors. fsCreating stays set until AfterConstruction, which runs when the
// constructors of derived classes are done.
void TCustomForm::InitForm(Boolean CreatedNew) {
  FCreatedNew = CreatedNew;
  FFormState.Include(fsCreating);
  InitVisible(false);
  Screen()->AddForm(this);
}

// Repeats the clean-up of BeforeDestruction because C++ runs this destructor alone when a derived
// constructor throws. Without it the screen list and FMainForm would keep pointers to a dead form.
TCustomForm::~TCustomForm() {
  Screen()->RemoveForm(this);
  TApplication* App = Application();
  if (App->FMainForm == this) App->FMainForm = nullptr;
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // The default size comes before OnCreate, so a handler that sets its own size has the last word.
  InitializeNewForm();
  // Create reads the form's state here; made in code, a form has none to read.
  FFormState.Exclude(fsCreating);
  DoCreate();
}

void TCustomForm::InitializeNewForm() {
  SetBounds(Left(), Top(), 320, 240);
}

void TCustomForm::BeforeDestruction() {
  // OnDestroy runs once, whoever frees the form (its owner marks it destroying first).
  Destroying();
  // The flag is set before the handler runs, so a nested call cannot raise OnDestroy a second
  // time. The handler still finds the form in the screen list and its popup parent in place, as
  // both are dropped afterwards.
  if (!std::exchange(FDestroyed, true)) DoDestroy();
  if (FPopupParent) FPopupParent->RemoveFreeNotification(this);
  if (FModalOwner) FModalOwner->RemoveFreeNotification(this);
  FPopupParent = nullptr;
  FModalOwner = nullptr;
  Screen()->RemoveForm(this);
  TApplication* App = Application();
  if (App->FMainForm == this) App->FMainForm = nullptr;
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (FOnCreate) FOnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (FOnDestroy) FOnDestroy(this);
}

// Drops pointers to components that are going away. FPopupParent and FModalOwner are registered
// through FreeNotification, which is what brings their removal here.
void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPopupParent) {
    FPopupParent = nullptr;
    // pmExplicit stands for a chosen parent, so the mode falls back together with the pointer.
    if (FPopupMode == pmExplicit) FPopupMode = pmNone;
  }
  if (AComponent == FModalOwner) FModalOwner = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The window

HWND TCustomForm::WantedOwner() {
  TApplication* App = Application();
  TForm* Main = App->MainForm();
  if (Main == this) return nullptr;
  // A form cannot own itself, a form being destroyed would take the new window down with it, and a
  // form inside a parent is a child window and not a top-level one.
  auto Usable = [this](TCustomForm* F) {
    return F && F != this && !F->ComponentState().Contains(csDestroying) && !F->Parent();
  };
  if (FPopupMode == pmExplicit && Usable(FPopupParent)) return FPopupParent->Handle();
  if (FPopupMode == pmAuto || FFormState.Contains(fsModal)) {
    // The form active now; for a modal form the window active when it starts.
    if (TWinControl* Active = FindControl(GetActiveWindow())) {
      auto* F = dynamic_cast<TCustomForm*>(Active);
      if (Usable(F)) return F->Handle();
    }
    if (Usable(Screen()->ActiveCustomForm())) return Screen()->ActiveCustomForm()->Handle();
  }
  if (Usable(Main)) return Main->Handle();
  // Without a main form a form stands alone: the application's hidden window owns nothing, so
  // that no desktop sees a form as the transient of a window that never shows.
  return nullptr;
}

// Turns the form's properties into window styles. UpdateStyles calls it for a live window too, so
// it must only compute and not change the form.
void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Inside a parent the form is an ordinary child control and keeps the parameters of the base
  // class.
  if (Parent()) return;
  DWORD Style = 0, Ex = 0;
  Boolean Caption = true, Buttons = false;
  switch (FBorderStyle) {
    case bsNone:
      Style = WS_POPUP;
      Caption = false;
      break;
    case bsSingle:
      Style = WS_CAPTION;
      Buttons = true;
      break;
    case bsSizeable:
      Style = WS_CAPTION | WS_THICKFRAME;
      Buttons = true;
      break;
    case bsDialog:
      Style = WS_POPUP | WS_CAPTION;
      Ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      Style = WS_CAPTION;
      Ex = WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      Style = WS_CAPTION | WS_THICKFRAME;
      Ex = WS_EX_TOOLWINDOW;
      break;
  }
  // The system menu gates the other icons: without biSystemMenu no caption button appears,
  // whatever else the set holds. A bsDialog form with biSystemMenu, biMinimize and biHelp gets the
  // close and help buttons but no minimise button, since Buttons is false for that style.
  if (Caption && FBorderIcons.Contains(biSystemMenu)) {
    Style |= WS_SYSMENU;
    if (Buttons && FBorderIcons.Contains(biMinimize)) Style |= WS_MINIMIZEBOX;
    if (Buttons && FBorderIcons.Contains(biMaximize)) Style |= WS_MAXIMIZEBOX;
    // The help button only shows where no minimise and maximise buttons are.
    if (FBorderIcons.Contains(biHelp) &&
        (!(Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) || FBorderStyle == bsDialog))
      Ex |= WS_EX_CONTEXTHELP;
  }
  Params.Style = (Params.Style & ~FormStyleMask) | Style;
  Params.ExStyle = (Params.ExStyle & ~FormExStyleMask) | Ex;
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (FAlphaBlend) Params.ExStyle |= WS_EX_LAYERED;
  Params.WndParent = WantedOwner();
  // A window without an owner gets its own taskbar button here; an owned one is represented by its
  // owner.
  if (!Params.WndParent && Application()->MainFormOnTaskBar()) Params.ExStyle |= WS_EX_APPWINDOW;
  // The system places (and sizes) the window the first time it is made, never when it is made
  // again.
  if (!FFormState.Contains(fsVisible)) {
    if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
    if (FPosition == poDefault || FPosition == poDefaultSizeOnly)
      Params.Width = Params.Height = CW_USEDEFAULT;
  }
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (Parent() || !HandleAllocated()) return;
  // fsVisible marks a form placed once: the system's default place is taken over here.
  if (!FFormState.Contains(fsVisible)) {
    // Set after the base call, because CreateParams tests this flag to decide whether the system
    // chooses the place. From here on a recreated window uses the stored bounds.
    FFormState.Include(fsVisible);
    if (FPosition == poDefault || FPosition == poDefaultPosOnly || FPosition == poDefaultSizeOnly) {
      RECT R;
      GetWindowRect(Handle(), &R);
      // Takes the bounds the system chose into the form's own fields, so that Left, Top, Width and
      // Height agree with the window.
      UpdateBoundsRect(ToTRect(R));
    }
  }
  // The alpha value belongs to the window, not to its styles, so each new window needs it again. A
  // layered window stays invisible until its attributes are set.
  ApplyAlpha();
}

// Brings a live window in line with the properties without making it anew where possible. Before
// the handle exists there is nothing to do, as CreateWnd will use the current values.
void TCustomForm::UpdateStyles() {
  if (!HandleAllocated() || Parent()) return;
  TCreateParams P;
  CreateParams(P);
  const HWND Wnd = Handle();
  if (GetWindow(Wnd, GW_OWNER) != P.WndParent) {
    // The owner of a window is fixed when it is made.
    RecreateWnd();
    return;
  }
  const DWORD OldStyle = DWORD(GetWindowLongPtrW(Wnd, GWL_STYLE));
  const DWORD OldEx = DWORD(GetWindowLongPtrW(Wnd, GWL_EXSTYLE));
  // Bits outside the mask come from the live window. A form that is maximised and shown keeps
  // WS_MAXIMIZE and WS_VISIBLE while its border changes.
  const DWORD NewStyle = (OldStyle & ~FormStyleMask) | (P.Style & FormStyleMask);
  const DWORD NewEx = (OldEx & ~FormExStyleMask) | (P.ExStyle & FormExStyleMask);
  if (NewStyle == OldStyle && NewEx == OldEx) return;
  SetWindowLongPtrW(Wnd, GWL_STYLE, LONG_PTR(NewStyle));
  SetWindowLongPtrW(Wnd, GWL_EXSTYLE, LONG_PTR(NewEx));
  HWND After = nullptr;
  // Windows caches the frame, so changed styles take full effect only after SWP_FRAMECHANGED. The
  // other flags keep place, size, activation and, unless topmost changes, the stacking order.
  UINT Flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOZORDER;
  // Moving a window into or out of the topmost group is a change of stacking order, so
  // SWP_NOZORDER has to be cleared for that one case.
  if ((NewEx ^ OldEx) & WS_EX_TOPMOST) {
    After = (NewEx & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST;
    Flags &= ~SWP_NOZORDER;
  }
  SetWindowPos(Wnd, After, 0, 0, 0, 0, Flags);
  if ((NewEx ^ OldEx) & WS_EX_LAYERED) ApplyAlpha();
}

void TCustomForm::ApplyAlpha() {
  if (!HandleAllocated() || !FAlphaBlend) return;
  SetLayeredWindowAttributes(Handle(), 0, FAlphaBlendValue, LWA_ALPHA);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  UpdateStyles();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  UpdateStyles();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  UpdateStyles();
}

void TCustomForm::SetAlphaBlend(Boolean Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  UpdateStyles();
}

// No style depends on the value, so the window needs no UpdateStyles. While blending is off the
// value is just stored, and is applied once AlphaBlend is switched on.
void TCustomForm::SetAlphaBlendValue(Byte Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  ApplyAlpha();
}

void TCustomForm::SetPopupMode(TPopupMode Value) {
  if (FPopupMode == Value) return;
  FPopupMode = Value;
  // A popup parent is kept only in explicit mode. Leaving that mode also ends the notification
  // that was registered for it.
  if (Value != pmExplicit && FPopupParent) {
    FPopupParent->RemoveFreeNotification(this);
    FPopupParent = nullptr;
  }
  UpdateStyles();
}

void TCustomForm::SetPopupParent(TCustomForm* Value) {
  // A form given itself as parent counts as having none. Setting a parent switches the mode to
  // pmExplicit and clearing one switches it to pmNone, so pointer and mode change together.
  if (Value == this) Value = nullptr;
  if (FPopupParent == Value) return;
  if (FPopupParent) FPopupParent->RemoveFreeNotification(this);
  FPopupParent = Value;
  if (Value) Value->FreeNotification(this);
  FPopupMode = Value ? pmExplicit : pmNone;
  UpdateStyles();
}

// ---------------------------------------------------------------------------------------------
// Place and state

void TCustomForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  // A form that is not showing only remembers the state; the CM_VISIBLECHANGED branch of Dispatch
  // applies it when the form appears.
  if (!HandleAllocated() || Parent() || !Showing()) return;
  // Indexed by the enum's value, so the order must match TWindowState: normal, minimised,
  // maximised.
  static constexpr Integer Commands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
  ShowWindow(Handle(), Commands[Integer(Value)]);
}

TMonitor* TCustomForm::Monitor() {
  return Screen()->MonitorFromWindow(Handle(), mdNearest);
}

// Works against the monitor's work area, which leaves out the taskbar. Without a monitor argument
// the one nearest to the form's bounds is taken. A form larger than the work area is cut to it.
void TCustomForm::MakeFullyVisible(TMonitor* AMonitor) {
  MONITORINFO Info;
  const HMONITOR M =
      AMonitor ? AMonitor->Handle()
               : MonitorFromRect(&static_cast<const RECT&>(ToRECT(BoundsRect())), MONITOR_DEFAULTTONEAREST);
  if (!MonitorInfoOf(M, Info)) return;
  const TRect R = FitInto(BoundsRect(), ToTRect(Info.rcWork));
  if (R != BoundsRect()) SetBoundsRect(R);
}

// Runs on each showing of a top-level form, before OnShow, so the handler sees the final place and
// may still change it. Centred positions are computed afresh each time; the other positions only
// move the form when DefaultMonitor asks for a different monitor.
void TCustomForm::PlaceOnShow() {
  if (Parent()) return;
  auto FormMonitor = [this]() -> HMONITOR {
    TCustomForm* Other = nullptr;
    switch (FDefaultMonitor) {
      case dmPrimary:
        return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
      case dmMainForm:
        Other = Application()->MainForm();
        break;
      case dmActiveForm:
        Other = Screen()->ActiveCustomForm();
        break;
      case dmDesktop:
        break;
    }
    // The other form only counts once it has a window. Otherwise, and for dmDesktop, the monitor
    // nearest to this form's own bounds is used.
    if (Other && Other != this && Other->HandleAllocated())
      return MonitorFromWindow(Other->Handle(), MONITOR_DEFAULTTONEAREST);
    const RECT Mine = ToRECT(BoundsRect());
    return MonitorFromRect(&Mine, MONITOR_DEFAULTTONEAREST);
  };
  auto WorkArea = [](HMONITOR M) {
    MONITORINFO Info;
    return MonitorInfoOf(M, Info) ? ToTRect(Info.rcWork) : TRect();
  };
  const Integer W = Width(), H = Height();
  TCustomForm* Center = nullptr;
  switch (FPosition) {
    case poScreenCenter:
      SetBoundsRect(CenteredIn(WorkArea(FormMonitor()), W, H));
      return;
    case poDesktopCenter:
      // The centre of all monitors together: with two equal monitors side by side the form
      // straddles the border between them.
      SetBoundsRect(CenteredIn(DesktopRect(), W, H));
      return;
    case poOwnerFormCenter:
      // During ShowModal the component owner is detached and held in FModalOwner, so that field
      // must be asked before Owner().
      Center = dynamic_cast<TCustomForm*>(FModalOwner ? FModalOwner : Owner());
      if (!Center) Center = Application()->MainForm();
      break;
    case poMainFormCenter:
      Center = Application()->MainForm();
      break;
    default:
      break;
  }
  if (FPosition == poOwnerFormCenter || FPosition == poMainFormCenter) {
    if (Center && Center != this && Center->Visible())
      SetBoundsRect(CenteredIn(Center->BoundsRect(), W, H));
    else
      SetBoundsRect(CenteredIn(WorkArea(FormMonitor()), W, H));
    // The form centred on may lie near a screen edge or be smaller than this one, which could
    // leave part of the result outside the work area.
    MakeFullyVisible();
    return;
  }
  // Placed by its bounds or by the system: moved onto the wanted monitor when it lies elsewhere.
  if (FDefaultMonitor == dmDesktop) return;
  const HMONITOR Want = FormMonitor();
  const RECT Mine = ToRECT(BoundsRect());
  const HMONITOR Now = MonitorFromRect(&Mine, MONITOR_DEFAULTTONEAREST);
  if (!Want || Want == Now) return;
  const TRect From = WorkArea(Now), To = WorkArea(Want);
  TRect R = BoundsRect();
  // Keeps the distance from the corner of the work area. With work areas starting at 0 and at
  // 1920, a form at Left 100 moves to 2020; FitInto then corrects it if the target is smaller.
  R.Offset(To.Left - From.Left, To.Top - From.Top);
  SetBoundsRect(FitInto(R, To));
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TCustomForm::Show() {
  // Becoming visible can run handlers that free the form, so the guard is asked before the window
  // is brought forward.
  TDispatchGuard Scope(this);
  SetVisible(true);
  if (!Scope.Alive()) return;
  BringToFront();
  if (HandleAllocated() && !Parent()) SetActiveWindow(Handle());
}

void TCustomForm::DoShow() {
  if (FOnShow) FOnShow(this);
}

void TCustomForm::DoHide() {
  if (FOnHide) FOnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (FOnClose) FOnClose(this, Action);
}

// Without a handler the form may close. The handler starts from true and has to set CanClose to
// false to refuse.
Boolean TCustomForm::CloseQuery() {
  Boolean CanClose = true;
  if (FOnCloseQuery) FOnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::Close() {
  // A modal form is not closed here. Setting the result makes the loop in ShowModal call
  // CloseModal, which asks CloseQuery and raises OnClose, so neither runs twice.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Action == caNone) return;
  // For the main form any action but caNone ends the program, so caMinimize and caFree have no
  // separate meaning there.
  if (Application()->MainForm() == this) {
    Application()->Terminate();
    return;
  }
  switch (Action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Release();
      break;
    case caNone:
      break;
  }
}

// Posts instead of freeing, so handlers still running on the form can finish. The form is freed
// when Dispatch receives CM_RELEASE.
void TCustomForm::Release() {
  PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SendCancelMode(TControl* Sender) {
  if (Active() && FActiveControl) FActiveControl->Perform(CM_CANCELMODE, 0, LPARAM(Sender));
  if (GetCapture()) ReleaseCapture();
}

// ---------------------------------------------------------------------------------------------
// Modal

TModalResult TCustomForm::ShowModal() {
  // These checks precede any change of state, so a refused call leaves the form as it was. The
  // level test lets 64 loops run and refuses the next one.
  if (Visible() || !Enabled() || FFormState.Contains(fsModal)) throw EInvalidOperation(SVisibleShowModal);
  TApplication* App = Application();
  if (App->ModalLevel() >= MaxModalLevel) throw EInvalidOperation(STooManyModalLoops);
  if (App->Terminated()) return mrCancel;
  if (GetCapture()) ReleaseCapture();
  // The component owner is set aside for the loop: an owner freed meanwhile leaves the form
  // ownerless instead of freeing it under its own loop.
  Integer OwnerIndex = -1;
  if (TComponent* O = Owner()) {
    OwnerIndex = ComponentIndex();
    FModalOwner = O;
    O->RemoveComponent(this);
    // Asked for after RemoveComponent, since from then on only this notification tells the form
    // that its former owner is gone.
    O->FreeNotification(this);
  }
  FFormState.Include(fsModal);
  App->ModalStarted();
  TDispatchGuard Scope(this);
  // Runs on every way out, exceptions included. Locals are destroyed in reverse order, so Disabled
  // goes first, then this block, while Scope is still valid for it. ModalFinished balances
  // ModalStarted even when the form has been freed.
  TScopeExit Finish([this, App, &Scope, OwnerIndex] {
    App->ModalFinished();
    if (!Scope.Alive()) return;
    FFormState.Exclude(fsModal);
    // If the owner was freed during the loop, Notification has already cleared FModalOwner and the
    // form stays ownerless. Otherwise it returns to its old index, so the order of the owner's
    // components is unchanged.
    if (TComponent* O = std::exchange(FModalOwner, nullptr)) {
      O->RemoveFreeNotification(this);
      O->InsertComponent(this);
      SetComponentIndex(OwnerIndex);
    }
  });
  // A window made before the form went modal may have another owner than the modal one.
  if (HandleAllocated()) UpdateStyles();
  TModalWindowsDisabled Disabled(Handle());
  // Reset before Show so that a result left by an earlier run does not end this one, while one set
  // in OnShow is kept.
  FModalResult = mrNone;
  Show();
  if (!Scope.Alive()) return mrCancel;
  do {
    App->HandleMessage();
    if (!Scope.Alive()) return mrCancel;
    // Termination overrides CloseQuery: the loop ends with mrCancel and CloseModal is not called.
    // In the normal case CloseModal may set the result back to mrNone, and the loop goes on.
    if (App->Terminated())
      FModalResult = mrCancel;
    else if (FModalResult != mrNone)
      CloseModal();
    if (!Scope.Alive()) return mrCancel;
  } while (FModalResult == mrNone);
  // Copied before Hide, whose handlers may change the field or free the form.
  const TModalResult Result = FModalResult;
  Hide();
  if (!Scope.Alive()) return Result;
  Disabled.End();
  return Result;
}

// Decides whether a result set by the user ends the loop. A refusal by CloseQuery and caNone from
// OnClose have the same effect: the result is cleared and ShowModal keeps running. Hiding is left
// to ShowModal.
void TCustomForm::CloseModal() {
  TCloseAction Action = caNone;
  if (CloseQuery()) {
    Action = caHide;
    DoClose(Action);
  }
  switch (Action) {
    case caNone:
      FModalResult = mrNone;
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Focus

void TCustomForm::FocusControl(TWinControl* Control) {
  // Controls outside this form are ignored. Null is allowed and clears the active control.
  if (Control && !ContainsControl(Control)) return;
  FActiveControl = Control;
  // Before the form is showing the choice is only recorded, and WMActivate gives that control the
  // focus later.
  if (Control && HandleAllocated() && Showing()) ::SetFocus(Control->Handle());
  Screen()->UpdateActiveControl();
}

Boolean TCustomForm::SetFocusedControl(TWinControl* Control) {
  Screen()->SetFocusedForm(this);
  if (FFocusedControl == Control) return true;
  TWinControl* Old = FFocusedControl;
  // The new control is recorded before CM_EXIT goes out. If the exit handler moves the focus
  // elsewhere, the field no longer equals Control and CM_ENTER is left out.
  FFocusedControl = Control;
  FActiveControl = Control;
  if (Old) Old->Perform(CM_EXIT);
  if (Control && FFocusedControl == Control) Control->Perform(CM_ENTER);
  Perform(CM_FOCUSCHANGED, 0, LPARAM(Control));
  Screen()->UpdateActiveControl();
  return true;
}

// Clears the focus fields when they point at the control or at something inside it, so neither
// outlives its place on the form. No exit or enter messages are sent.
void TCustomForm::DefocusControl(TControl* Control) {
  auto Inside = [Control](TWinControl* C) {
    if (!C) return false;
    auto* W = dynamic_cast<TWinControl*>(Control);
    return C == Control || (W && W->ContainsControl(C));
  };
  if (Inside(FActiveControl)) FActiveControl = nullptr;
  if (Inside(FFocusedControl)) FFocusedControl = nullptr;
}

Boolean TCustomForm::IsShortCut(TMessage& Message) {
  // OnShortCut first, then the menus and the action lists of the form and the main form.
  TWMKey Key(Message);
  return IsFormShortCut(this, Key);
}

void TCustomForm::Activate() {
  if (FOnActivate) FOnActivate(this);
}

void TCustomForm::Deactivate() {
  if (FOnDeactivate) FOnDeactivate(this);
}

// ---------------------------------------------------------------------------------------------
// Scaling

void TCustomForm::ScaleForPPI(Integer NewPPI) {
  ScaleCore(NewPPI, nullptr);
}

void TCustomForm::ScaleCore(Integer NewPPI, const TRect* Suggested) {
  // FScaling stops a nested call, which resizing during the scaling could cause, from scaling the
  // contents twice. Equal PPI values pass only with suggested bounds.
  if (NewPPI < 48 || FScaling) return;
  const Integer OldPPI = CurrentPPI();
  if (NewPPI == OldPPI && !Suggested) return;
  FScaling = true;
  TScopeExit Done([this] { FScaling = false; });
  const TRect OldBounds = BoundsRect();
  const Integer OldClientW = ClientWidth(), OldClientH = ClientHeight();
  const Boolean Zoomed = HandleAllocated() && !Parent() && IsZoomed(Handle());
  // Alignment is held back until fonts, children and form size have all changed, and Realign after
  // the block then lays the children out once against the final size.
  DisableAlign();
  {
    TScopeExit Enable([this] { EnableAlign(); });
    const Boolean WasScaled = Scaled();
    SetScaled(true);
    // The children, fonts, margins and constraints scale with the form's own size; the form's
    // size is set below from its client area.
    TWinControl::ScaleForPPI(NewPPI);
    SetScaled(WasScaled);
    SetPixelsPerInch(NewPPI);
    if (Suggested)
      SetBoundsRect(*Suggested);
    else if (Zoomed)
      SetBoundsRect(OldBounds);
    else if (OldPPI > 0)
      SetBounds(OldBounds.Left, OldBounds.Top,
                OldBounds.Width() - OldClientW + MulDiv(OldClientW, NewPPI, OldPPI),
                OldBounds.Height() - OldClientH + MulDiv(OldClientH, NewPPI, OldPPI));
  }
  Realign();
}

void TCustomForm::ScaleForCurrentDPI() {
  if (!Scaled() || Parent()) return;
  // Without a window the system DPI has to serve.
  const UINT Dpi = HandleAllocated() ? GetDpiForWindow(Handle()) : GetDpiForSystem();
  if (Dpi) ScaleForPPI(Integer(Dpi));
}

void TCustomForm::DoBeforeMonitorDpiChanged(Integer OldDPI, Integer NewDPI) {
  if (FOnBeforeMonitorDpiChanged) FOnBeforeMonitorDpiChanged(this, OldDPI, NewDPI);
}

void TCustomForm::DoAfterMonitorDpiChanged(Integer OldDPI, Integer NewDPI) {
  if (FOnAfterMonitorDpiChanged) FOnAfterMonitorDpiChanged(this, OldDPI, NewDPI);
}

void TCustomForm::WMDpiChanged(TMessage& Message) {
  Message.Result = 0;
  // The low word carries the new DPI, and LParam points to the window rectangle the system
  // suggests for it. Using that rectangle keeps the window on the monitor it was moved to.
  const Integer NewDPI = Integer(Word(Message.WParam));
  if (NewDPI == 0 || !Scaled() || NewDPI == CurrentPPI()) return;
  const Integer OldDPI = CurrentPPI();
  DoBeforeMonitorDpiChanged(OldDPI, NewDPI);
  if (ControlFreedInDispatch(this)) return;
  const auto* R = reinterpret_cast<const RECT*>(Message.LParam);
  const TRect Suggested = R ? ToTRect(*R) : BoundsRect();
  ScaleCore(NewDPI, &Suggested);
  DoAfterMonitorDpiChanged(OldDPI, NewDPI);
}

// ---------------------------------------------------------------------------------------------
// Messages

LRESULT TCustomForm::Perform(UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Makes sure that the window exists before a message is performed on the form.
  HandleNeeded();
  return TWinControl::Perform(Msg, wParam, lParam);
}

void TCustomForm::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  // OnMessage sees a message after the form has handled it, including the result. It is skipped
  // once the message has freed the form or its destruction has begun.
  if (!ControlFreedInDispatch(this) && FOnMessage && !ComponentState().Contains(csDestroying))
    FOnMessage(Message);
}

void TCustomForm::WMActivate(TMessage& Message) {
  // The low word tells active from inactive, while the high word holds the minimised state and
  // must not take part. Repeated notices are dropped next, so OnActivate and OnDeactivate
  // alternate.
  const Boolean Now = Word(Message.WParam) != WA_INACTIVE;
  if (Now == FActive) return;
  FActive = Now;
  if (Now) {
    Screen()->SetActiveCustomForm(this);
    // The activation brings the focus back to the control that had it.
    const HWND Focus = GetFocus();
    // Focus that is already on the active control or on a child window inside it, such as the edit
    // part of a combo box, is left alone.
    if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus() &&
        (!Focus || (Focus != FActiveControl->Handle() && !IsChild(FActiveControl->Handle(), Focus))))
      ::SetFocus(FActiveControl->Handle());
    if (ControlFreedInDispatch(this)) return;
    Activate();
  } else {
    Deactivate();
  }
}

// A case that returns has dealt with the message completely; one that breaks also lets TWinControl
// handle it.
void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_UPDATEACTIONS:
      UpdateFormActions(this);
      return;
    case CM_DIALOGKEY: {
      const Word Key = Word(Message.WParam);
      const TShiftState Shift = KeyDataToShiftState(Message.LParam);
      // With Alt or Ctrl held, Tab and the arrows are not navigation keys here and go on to the
      // base class.
      if (!Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
        switch (Key) {
          case VK_TAB:
            SelectNext(FActiveControl, !Shift.Contains(ssShift), true);
            Message.Result = 1;
            return;
          case VK_LEFT:
          case VK_UP:
          case VK_RIGHT:
          case VK_DOWN:
            if (FActiveControl) {
              // The arrows move within the active control's group: its siblings.
              if (TWinControl* Next =
                      FindNextControl(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false, true))
                Next->SetFocus();
              // The key counts as handled even when no sibling was found. Without an active
              // control it is passed on instead.
              Message.Result = 1;
              return;
            }
            break;
          default:
            break;
        }
      }
      break;
    }
    case CM_VISIBLECHANGED:
      if (Parent()) break;
      if (Visible()) {
        // Making and showing the window report it restored; the state asked for comes after.
        const TWindowState Wanted = FWindowState;
        HandleNeeded();
        PlaceOnShow();
        if (ControlFreedInDispatch(this)) return;
        DoShow();
        // OnShow may have hidden the form again, and going on would then show a window that should
        // stay hidden.
        if (ControlFreedInDispatch(this) || !Visible()) return;
        TWinControl::Dispatch(Message);
        if (ControlFreedInDispatch(this)) return;
        FWindowState = Wanted;
        if (Wanted != wsNormal && HandleAllocated())
          ShowWindow(Handle(), Wanted == wsMaximized ? SW_MAXIMIZE : SW_MINIMIZE);
      } else {
        // OnHide runs before the base class processes the change.
        DoHide();
        if (ControlFreedInDispatch(this)) return;
        TWinControl::Dispatch(Message);
      }
      return;
    case WM_ACTIVATE:
      WMActivate(Message);
      if (ControlFreedInDispatch(this)) return;
      break;
    case WM_ACTIVATEAPP:
      Application()->SetActive(Message.WParam != 0);
      break;
    case WM_SETFOCUS:
      Screen()->SetFocusedForm(this);
      break;
    case WM_SIZE:
      // Follows changes the user makes through the caption buttons, so WindowState reports what is
      // on screen. Other size codes leave the field alone.
      if (!Parent()) {
        if (Message.WParam == SIZE_MAXIMIZED)
          FWindowState = wsMaximized;
        else if (Message.WParam == SIZE_MINIMIZED)
          FWindowState = wsMinimized;
        else if (Message.WParam == SIZE_RESTORED)
          FWindowState = wsNormal;
      }
      break;
    case WM_CLOSE:
      Close();
      // Returning here keeps the message from the default processing, which would destroy the
      // window even when CloseQuery refused.
      return;
    case WM_DPICHANGED:
      WMDpiChanged(Message);
      return;
    case WM_ENTERMENULOOP:
      ++FMenuLoopLevel;
      Message.Result = 0;
      return;
    case WM_EXITMENULOOP:
      // The counter never drops below zero, even if an exit arrives without its enter.
      if (FMenuLoopLevel > 0) --FMenuLoopLevel;
      Message.Result = 0;
      return;
    case CM_RELEASE:
      // Inside the handler that freed it the form is destroyed at once and its memory kept until
      // the dispatch unwinds.
      Free();
      return;
    default:
      break;
  }
  TWinControl::Dispatch(Message);
}
