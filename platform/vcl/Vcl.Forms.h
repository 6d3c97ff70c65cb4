// Forms and the application. A form is a top-level windowed control, hidden until shown, with the
// focus bookkeeping of its controls (the active control, CM_ENTER and CM_EXIT, CM_FOCUSCHANGED),
// the dialog keys that move the focus (Tab, Shift+Tab, the arrows within a group), key preview and
// the short-cut test that the menus and action lists hook into; its border, border icons, position,
// stacking and state become window styles and placements, it closes through CloseQuery and OnClose,
// runs modally in a nested loop of the application's, and scales itself to a new DPI. Its window is
// made on first need, and at the latest when it is sent a message through Perform.
//
// The application (Application()) runs the message loop (HandleMessage: the hint logic, OnMessage,
// the short-cut and key order, translation and dispatch, or the idle work), keeps the main form,
// the modal level, the activation of the program and the hint settings, shows the exceptions that
// reach the loop, and ends the program on WM_QUIT, on Terminate, when the main form closes or when
// the display is lost. TApplicationEvents components hear its events, several at once.
#pragma once
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Hints.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Messages.h"

// ---------------------------------------------------------------------------------------------
// Types

enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;
OXC_ENUM_TYPE(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
using TBorderStyle = TFormBorderStyle;

enum class TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using enum TBorderIcon;
OXC_ENUM_TYPE(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = TSet<TBorderIcon, 3>;
OXC_SET_TYPE(TBorderIcons)

enum class TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
using enum TPosition;
OXC_ENUM_TYPE(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
              poDesktopCenter, poMainFormCenter, poOwnerFormCenter)

// The monitor a form is placed on when it first shows (dmDesktop: wherever its bounds say).
enum class TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
using enum TDefaultMonitor;
OXC_ENUM_TYPE(TDefaultMonitor, dmDesktop, dmPrimary, dmMainForm, dmActiveForm)

enum class TFormStyle : uint8_t { fsNormal, fsStayOnTop };
using enum TFormStyle;
OXC_ENUM_TYPE(TFormStyle, fsNormal, fsStayOnTop)

enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
OXC_ENUM_TYPE(TWindowState, wsNormal, wsMinimized, wsMaximized)

enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;
OXC_ENUM_TYPE(TCloseAction, caNone, caHide, caFree, caMinimize)

// Who owns the form's window: pmNone the main form (nobody without one, and nobody the main form),
// pmAuto the form active when the window is made, pmExplicit PopupParent. A modal form is owned
// by the window active when it starts.
enum class TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };
using enum TPopupMode;
OXC_ENUM_TYPE(TPopupMode, pmNone, pmAuto, pmExplicit)

enum class TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsActivated };
using enum TFormStateItem;
using TFormState = TSet<TFormStateItem, 4>;

// The answer of a modal form, in the platform's numbers (those of the message box's IDOK .. IDNO,
// and IDCLOSE).
using TModalResult = Integer;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, Boolean& CanClose)>;
OXC_EVENT_TYPE(TCloseEvent)
OXC_EVENT_TYPE(TCloseQueryEvent)

// Our texts.
inline constexpr const char16_t* SVisibleShowModal = u"A visible form cannot be shown modally";
inline constexpr const char16_t* STooManyModalLoops = u"More than 64 modal loops nested";

// ---------------------------------------------------------------------------------------------
class TCustomForm : public TWinControl {
  OXC_CLASS(TCustomForm, TWinControl)
 public:
  // Create: forms are made in code, so reading the form's state reads nothing.
  explicit TCustomForm(TComponent* AOwner = nullptr);
  // CreateNew: the same form without the (empty) read of its state.
  TCustomForm(TComponent* AOwner, Integer Dummy);
  ~TCustomForm() override;
  // InitializeNewForm, then (for Create) the read of the state, then OnCreate.
  void AfterConstruction() override;
  // OnDestroy, while the form is whole.
  void BeforeDestruction() override;

  // Delivers a message synchronously to WindowProc, making the window first.
  LRESULT Perform(UINT Msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  // Sees every message the form's window procedure took, after its handling.
  const TEvent<void(TMessage&)>& OnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TEvent<void(TMessage&)> Value) { FOnMessage = std::move(Value); }

  // ---- Appearance (each change reaches the window at once)
  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const noexcept { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TFormStyle FormStyle() const noexcept { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  Boolean AlphaBlend() const noexcept { return FAlphaBlend; }
  void SetAlphaBlend(Boolean Value);
  Byte AlphaBlendValue() const noexcept { return FAlphaBlendValue; }
  void SetAlphaBlendValue(Byte Value);
  // No form scrolls: AutoScroll stays False and the scroll bars' ranges 0.
  Boolean AutoScroll() const noexcept { return false; }
  void SetAutoScroll(Boolean) {}
  Integer HorzScrollBarRange() const noexcept { return 0; }
  Integer VertScrollBarRange() const noexcept { return 0; }

  // ---- Place
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TDefaultMonitor DefaultMonitor() const noexcept { return FDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor Value) { FDefaultMonitor = Value; }
  TWindowState WindowState() const noexcept { return FWindowState; }
  void SetWindowState(TWindowState Value);
  // The monitor that shows most of the form.
  TMonitor* Monitor();
  // Moves the form into its monitor's work area (sizes it down when it is larger).
  void MakeFullyVisible(TMonitor* AMonitor = nullptr);
  // Owner window rules (see TPopupMode); a change remakes the window with its new owner.
  TPopupMode PopupMode() const noexcept { return FPopupMode; }
  void SetPopupMode(TPopupMode Value);
  TCustomForm* PopupParent() const noexcept { return FPopupParent; }
  // Also sets PopupMode to pmExplicit (nullptr: back to pmNone).
  void SetPopupParent(TCustomForm* Value);

  // ---- Showing and closing
  void Show();
  void Hide() { SetVisible(false); }
  // Through CloseQuery and OnClose; a modal form only gets ModalResult mrCancel.
  void Close();
  // OnCloseQuery's answer (true without one).
  virtual Boolean CloseQuery();
  // Frees the form from a posted CM_RELEASE, once the handlers that run on it returned.
  void Release();
  // CM_CANCELMODE to the active control and the mouse capture released.
  void SendCancelMode(TControl* Sender);
  TFormState FormState() const noexcept { return FFormState; }

  // ---- Modal
  // Runs the form in a nested loop of the application until ModalResult is set or the
  // application terminates; answers ModalResult (mrCancel when terminating).
  virtual TModalResult ShowModal();
  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  Boolean Active() const noexcept { return FActive; }

  // ---- Focus
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TWinControl* Control) { FocusControl(Control); }
  // Makes the control the active one and, while the form shows, gives its window the focus.
  void FocusControl(TWinControl* Control);
  // The focus moved to Control: CM_EXIT to the control that had it, CM_ENTER to Control, then
  // CM_FOCUSCHANGED to the form's controls.
  Boolean SetFocusedControl(TWinControl* Control);
  // Forgets a control (or one inside it) that leaves the form.
  void DefocusControl(TControl* Control);

  // ---- Keys
  Boolean KeyPreview() const noexcept { return FKeyPreview; }
  void SetKeyPreview(Boolean Value) { FKeyPreview = Value; }
  // The short-cut test before a key reaches the focused control; true when taken. OnShortCut is
  // the hook of the menus and action lists.
  virtual Boolean IsShortCut(TMessage& Message);
  using TShortCutEvent = TEvent<void(TMessage& Message, Boolean& Handled)>;
  const TShortCutEvent& OnShortCut() const noexcept { return FOnShortCut; }
  void SetOnShortCut(TShortCutEvent Value) { FOnShortCut = std::move(Value); }

  // ---- Scaling
  // Scales the form and its controls to NewPPI; the window keeps its frame and gets the client
  // area scaled (a maximised one keeps its bounds).
  void ScaleForPPI(Integer NewPPI) override;
  // To the DPI of the form's monitor, when Scaled.
  virtual void ScaleForCurrentDPI();
  const TEvent<void(TObject*, Integer, Integer)>& OnBeforeMonitorDpiChanged() const noexcept {
    return FOnBeforeMonitorDpiChanged;
  }
  void SetOnBeforeMonitorDpiChanged(TEvent<void(TObject*, Integer, Integer)> Value) {
    FOnBeforeMonitorDpiChanged = std::move(Value);
  }
  const TEvent<void(TObject*, Integer, Integer)>& OnAfterMonitorDpiChanged() const noexcept {
    return FOnAfterMonitorDpiChanged;
  }
  void SetOnAfterMonitorDpiChanged(TEvent<void(TObject*, Integer, Integer)> Value) {
    FOnAfterMonitorDpiChanged = std::move(Value);
  }
  // The menu loops open on the form (WM_ENTERMENULOOP .. WM_EXITMENULOOP).
  Integer MenuLoopLevel() const noexcept { return FMenuLoopLevel; }

  // ---- Events
  const TNotifyEvent& OnCreate() const noexcept { return FOnCreate; }
  void SetOnCreate(TNotifyEvent Value) { FOnCreate = std::move(Value); }
  const TNotifyEvent& OnDestroy() const noexcept { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent Value) { FOnDestroy = std::move(Value); }
  const TNotifyEvent& OnShow() const noexcept { return FOnShow; }
  void SetOnShow(TNotifyEvent Value) { FOnShow = std::move(Value); }
  const TNotifyEvent& OnHide() const noexcept { return FOnHide; }
  void SetOnHide(TNotifyEvent Value) { FOnHide = std::move(Value); }
  const TNotifyEvent& OnActivate() const noexcept { return FOnActivate; }
  void SetOnActivate(TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const TNotifyEvent& OnDeactivate() const noexcept { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = std::move(Value); }
  const TCloseEvent& OnClose() const noexcept { return FOnClose; }
  void SetOnClose(TCloseEvent Value) { FOnClose = std::move(Value); }
  const TCloseQueryEvent& OnCloseQuery() const noexcept { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent Value) { FOnCloseQuery = std::move(Value); }

 protected:
  // The defaults of a new form: hidden, 320 x 240, sizeable with all three icons, placed by the
  // system, at the screen's DPI.
  virtual void InitializeNewForm();
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoBeforeMonitorDpiChanged(Integer OldDPI, Integer NewDPI);
  virtual void DoAfterMonitorDpiChanged(Integer OldDPI, Integer NewDPI);

 private:
  friend class TWinControl;
  friend class TApplication;
  void InitForm(Boolean CreatedNew);
  // The window's styles as the properties say, on the window now.
  void UpdateStyles();
  void ApplyAlpha();
  void ApplyStayOnTop();
  // The window that should own the form's window now.
  HWND WantedOwner();
  void PlaceOnShow();
  void CloseModal();
  void ScaleCore(Integer NewPPI, const TRect* Suggested);
  void WMActivate(TMessage& Message);
  void WMDpiChanged(TMessage& Message);

  TEvent<void(TMessage&)> FOnMessage;
  TShortCutEvent FOnShortCut;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  Boolean FKeyPreview = false;
  Boolean FCreatedNew = false;
  Boolean FDestroyed = false;
  Boolean FActive = false;
  Boolean FAlphaBlend = false;
  Boolean FScaling = false;
  Byte FAlphaBlendValue = 255;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDefaultPosOnly;
  TDefaultMonitor FDefaultMonitor = dmActiveForm;
  TWindowState FWindowState = wsNormal;
  TPopupMode FPopupMode = pmNone;
  TCustomForm* FPopupParent = nullptr;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  Integer FMenuLoopLevel = 0;
  // The component owner set aside while the form runs modally (see ShowModal).
  TComponent* FModalOwner = nullptr;
  TNotifyEvent FOnCreate, FOnDestroy, FOnShow, FOnHide, FOnActivate, FOnDeactivate;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;
  TEvent<void(TObject*, Integer, Integer)> FOnBeforeMonitorDpiChanged, FOnAfterMonitorDpiChanged;
};

// The form the program's windows derive from: TCustomForm with its properties published.
class TForm : public TCustomForm {
  OXC_PUBLISHED_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* AOwner = nullptr) : TCustomForm(AOwner) {}
  TForm(TComponent* AOwner, Integer Dummy) : TCustomForm(AOwner, Dummy) {}
};

// The form at the top of the control's parent chain (the control itself when it is one); nullptr
// when there is none. ValidParentForm raises EInvalidOperation instead.
TCustomForm* GetParentForm(TControl* Control);
TCustomForm* ValidParentForm(TControl* Control);

// ---------------------------------------------------------------------------------------------
class TApplicationEvents;

using TMessageEvent = TEvent<void(MSG& Msg, Boolean& Handled)>;
using TIdleEvent = TEvent<void(TObject* Sender, Boolean& Done)>;
using TExceptionEvent = TEvent<void(TObject* Sender, const Exception& E)>;
using TAppShortCutEvent = TEvent<void(MSG& Msg, Boolean& Handled)>;
// TIdleEvent has TCloseQueryEvent's type, TAppShortCutEvent TMessageEvent's.
OXC_EVENT_TYPE(TMessageEvent)
OXC_EVENT_TYPE(TExceptionEvent)

class TApplication : public TComponent {
  OXC_CLASS(TApplication, TComponent)
 public:
  TApplication();
  ~TApplication() override;

  // Installs the display-lost handler and the hint logic's hook.
  void Initialize();
  // Makes a form owned by the application; the first TForm made so becomes the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = CreateObject<T>(this);
    FormCreated(Reference);
  }
  // Shows the main form and handles messages until the application terminates. Without a main
  // form it returns at once.
  void Run();
  // One message, or the idle work when none waits. An exception goes to HandleException.
  void HandleMessage();
  // Every message that waits (posted ones, timer ticks, the calls queued for the main thread).
  void ProcessMessages();
  // Ends the loops: WM_QUIT with ExitCode.
  void Terminate();
  Boolean Terminated() const noexcept { return FTerminated; }
  Integer ExitCode() const noexcept { return FExitCode; }
  void SetExitCode(Integer Value) { FExitCode = Value; }
  // A program that runs its loop again (the tests do) starts over: not terminated, exit code 0,
  // no main form, no modal loop, no display lost.
  void ResetState();

  TForm* MainForm() const noexcept { return FMainForm; }
  void SetMainForm(TForm* Value) { FMainForm = Value; }
  Boolean MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(Boolean Value) { FMainFormOnTaskBar = Value; }
  Boolean ShowMainForm() const noexcept { return FShowMainForm; }
  void SetShowMainForm(Boolean Value) { FShowMainForm = Value; }
  // The application's own hidden window (made on first use).
  HWND Handle();
  const UnicodeString& Title() const noexcept { return FTitle; }
  void SetTitle(const UnicodeString& Value);
  // Whether one of the program's windows has the activation.
  Boolean Active() const noexcept { return FActive; }
  void Minimize();
  void Restore();
  void BringToFront();
  // The modal loops that run now.
  Integer ModalLevel() const noexcept { return FModalLevel; }
  void ModalStarted();
  void ModalFinished();

  // ---- Exceptions
  // Handles the exception being caught now: OnException (the application's and the events
  // components'), or else ShowException. EAbort is silent.
  void HandleException(TObject* Sender);
  // The default display: the log, then the error box.
  void ShowException(const Exception& E);
  // The error box, called with MB_OK | MB_ICONERROR, the text and the title: MessageBoxW unless
  // replaced (the tests put a recorder here, as nobody answers a modal box there).
  using TErrorBox = Integer (*)(HWND Owner, const char16_t* Text, const char16_t* Caption, UINT Type);
  TErrorBox ErrorBox;

  // ---- Hints (the hint logic's own settings)
  THintMonitor* HintMonitor() noexcept { return &FHints; }
  Boolean ShowHint() const noexcept { return FHints.ShowHint(); }
  void SetShowHint(Boolean Value) { FHints.SetShowHint(Value); }
  Integer HintPause() const noexcept { return FHints.HintPause(); }
  void SetHintPause(Integer Value) { FHints.SetHintPause(Value); }
  Integer HintShortPause() const noexcept { return FHints.HintShortPause(); }
  void SetHintShortPause(Integer Value) { FHints.SetHintShortPause(Value); }
  Integer HintHidePause() const noexcept { return FHints.HintHidePause(); }
  void SetHintHidePause(Integer Value) { FHints.SetHintHidePause(Value); }
  TColor HintColor() const noexcept { return FHints.HintColor(); }
  void SetHintColor(TColor Value) { FHints.SetHintColor(Value); }
  Boolean HintShortCuts() const noexcept { return FHints.HintShortCuts(); }
  void SetHintShortCuts(Boolean Value) { FHints.SetHintShortCuts(Value); }
  THintWindowClass HintWindowClass() const noexcept { return FHints.HintWindowClass(); }
  void SetHintWindowClass(THintWindowClass Value) { FHints.SetHintWindowClass(Value); }
  const UnicodeString& Hint() const noexcept { return FHints.Hint(); }
  void SetHint(const UnicodeString& Value) { FHints.SetHint(Value); }
  void ActivateHint(const TPoint& CursorPos) { FHints.ActivateHint(CursorPos); }
  void CancelHint() { FHints.CancelHint(); }
  void HideHint() { FHints.HideHint(); }

  // ---- Idle work
  // The delay between two CM_UPDATEACTIONS rounds while idle; 0: every idle pass.
  Integer ActionUpdateDelay() const noexcept { return FActionUpdateDelay; }
  void SetActionUpdateDelay(Integer Value) { FActionUpdateDelay = Value; }
  // Kept for the programs that set it; nothing is drawn differently in a remote session.
  Boolean SingleBufferingInRemoteSessions() const noexcept { return FSingleBufferingInRemoteSessions; }
  void SetSingleBufferingInRemoteSessions(Boolean Value) { FSingleBufferingInRemoteSessions = Value; }

  // ---- Events
  const TNotifyEvent& OnActivate() const noexcept { return FOnActivate; }
  void SetOnActivate(TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const TNotifyEvent& OnDeactivate() const noexcept { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = std::move(Value); }
  const TExceptionEvent& OnException() const noexcept { return FOnException; }
  void SetOnException(TExceptionEvent Value) { FOnException = std::move(Value); }
  const TIdleEvent& OnIdle() const noexcept { return FOnIdle; }
  void SetOnIdle(TIdleEvent Value) { FOnIdle = std::move(Value); }
  const TNotifyEvent& OnHint() const noexcept { return FOnHint; }
  void SetOnHint(TNotifyEvent Value) { FOnHint = std::move(Value); }
  const TMessageEvent& OnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TMessageEvent Value) { FOnMessage = std::move(Value); }
  const TNotifyEvent& OnModalBegin() const noexcept { return FOnModalBegin; }
  void SetOnModalBegin(TNotifyEvent Value) { FOnModalBegin = std::move(Value); }
  const TNotifyEvent& OnModalEnd() const noexcept { return FOnModalEnd; }
  void SetOnModalEnd(TNotifyEvent Value) { FOnModalEnd = std::move(Value); }
  const TAppShortCutEvent& OnShortCut() const noexcept { return FOnShortCut; }
  void SetOnShortCut(TAppShortCutEvent Value) { FOnShortCut = std::move(Value); }
  // The display went away: fired once, before the application terminates with exit code 1.
  const TNotifyEvent& OnDisplayLost() const noexcept { return FOnDisplayLost; }
  void SetOnDisplayLost(TNotifyEvent Value) { FOnDisplayLost = std::move(Value); }

 private:
  friend class TCustomForm;
  friend class TApplicationEvents;
  void FormCreated(TCustomForm* Form);
  Boolean ProcessMessage(MSG& Msg);
  Boolean IsShortCut(MSG& Msg);
  void Idle();
  void UpdateActions();
  void SetActive(Boolean Value);
  void DisplayLost();
  static void DisplayLostHandler();
  static LRESULT WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void HintChanged();
  template <class F>
  void ForEvents(F&& Call);

  THintMonitor FHints;
  HWND FHandle = nullptr;
  TForm* FMainForm = nullptr;
  UnicodeString FTitle;
  Boolean FTerminated = false;
  Boolean FActive = false;
  Boolean FMainFormOnTaskBar = false;
  Boolean FShowMainForm = true;
  Boolean FDisplayLost = false;
  Boolean FSingleBufferingInRemoteSessions = true;
  Boolean FActionTimerRunning = false;
  Integer FExitCode = 0;
  Integer FModalLevel = 0;
  Integer FActionUpdateDelay = 0;
  std::vector<TApplicationEvents*> FEvents;
  TNotifyEvent FOnActivate, FOnDeactivate, FOnHint, FOnModalBegin, FOnModalEnd, FOnDisplayLost;
  TExceptionEvent FOnException;
  TIdleEvent FOnIdle;
  TMessageEvent FOnMessage;
  TAppShortCutEvent FOnShortCut;
};

TApplication* Application();

// Hears the application's events; every component made hears them, in the order they were made,
// until it is freed.
class TApplicationEvents : public TComponent {
  OXC_CLASS(TApplicationEvents, TComponent)
 public:
  explicit TApplicationEvents(TComponent* AOwner = nullptr);
  ~TApplicationEvents() override;

  const TNotifyEvent& OnActivate() const noexcept { return FOnActivate; }
  void SetOnActivate(TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const TNotifyEvent& OnDeactivate() const noexcept { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = std::move(Value); }
  const TExceptionEvent& OnException() const noexcept { return FOnException; }
  void SetOnException(TExceptionEvent Value) { FOnException = std::move(Value); }
  const TIdleEvent& OnIdle() const noexcept { return FOnIdle; }
  void SetOnIdle(TIdleEvent Value) { FOnIdle = std::move(Value); }
  const TNotifyEvent& OnHint() const noexcept { return FOnHint; }
  void SetOnHint(TNotifyEvent Value) { FOnHint = std::move(Value); }
  const TMessageEvent& OnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TMessageEvent Value) { FOnMessage = std::move(Value); }
  const TNotifyEvent& OnModalBegin() const noexcept { return FOnModalBegin; }
  void SetOnModalBegin(TNotifyEvent Value) { FOnModalBegin = std::move(Value); }
  const TNotifyEvent& OnModalEnd() const noexcept { return FOnModalEnd; }
  void SetOnModalEnd(TNotifyEvent Value) { FOnModalEnd = std::move(Value); }
  const TAppShortCutEvent& OnShortCut() const noexcept { return FOnShortCut; }
  void SetOnShortCut(TAppShortCutEvent Value) { FOnShortCut = std::move(Value); }

 private:
  friend class TApplication;
  TNotifyEvent FOnActivate, FOnDeactivate, FOnHint, FOnModalBegin, FOnModalEnd;
  TExceptionEvent FOnException;
  TIdleEvent FOnIdle;
  TMessageEvent FOnMessage;
  TAppShortCutEvent FOnShortCut;
};
