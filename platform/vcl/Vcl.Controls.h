// The control tree that every control of the program derives from. TControl is a rectangle in its
// parent with the common state (bounds, visibility, enabled state, alignment, anchors, margins,
// constraints, caption, colour, font, cursor, hint) and a replaceable window procedure through
// which every message reaches it; TWinControl adds a window of ours made on demand, children, tab
// order, focus and keys; TGraphicControl is drawn in its parent's window, TCustomControl in its
// own, each through a Canvas.
//
// Messages keep the window system's shape: Perform hands a message to WindowProc (WndProc unless
// replaced), WndProc to Dispatch, Dispatch to the handler of the message number, which may call
// the inherited Dispatch, and whatever nobody takes ends in DefaultHandler (the window's default
// procedure for a windowed control). A control freed while a message is being handled on it is
// destroyed at once, but its memory is kept until the outermost dispatch on it returns, and that
// dispatch stops where it is.
#pragma once

#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Controls.Messages.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/vcl/Vcl.Menus.h"

class TWinControl;
class TControlCanvas;
class TControlActionLink;

// ---------------------------------------------------------------------------------------------
// Types

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;
OXC_ENUM_TYPE(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)

// Written with the type's name (TAnchorKind::akLeft): the canvas routines' arrow kinds share two of
// the names.
enum class TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
OXC_ENUM_TYPE(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind, 3>;
OXC_SET_TYPE(TAnchors)

enum class TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using enum TShiftStateItem;
OXC_ENUM_TYPE(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
using TShiftState = TSet<TShiftStateItem, 6>;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;
OXC_ENUM_TYPE(TMouseButton, mbLeft, mbRight, mbMiddle)

// TAlignment and TVerticalAlignment come with the run-time's classes.

enum class TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;
OXC_ENUM_TYPE(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

// Drag-and-dock properties: kept and published by the controls, used by no drag engine.
enum class TDragMode : uint8_t { dmManual, dmAutomatic };
using enum TDragMode;
OXC_ENUM_TYPE(TDragMode, dmManual, dmAutomatic)
enum class TDragKind : uint8_t { dkDrag, dkDock };
using enum TDragKind;
OXC_ENUM_TYPE(TDragKind, dkDrag, dkDock)

enum class TBiDiMode : uint8_t { bdLeftToRight };
using enum TBiDiMode;
OXC_ENUM_TYPE(TBiDiMode, bdLeftToRight)

// The scroll codes of WM_HSCROLL and WM_VSCROLL, in their numbers.
inline constexpr Integer SB_LINEUP = 0;
inline constexpr Integer SB_LINELEFT = 0;
inline constexpr Integer SB_LINEDOWN = 1;
inline constexpr Integer SB_LINERIGHT = 1;
inline constexpr Integer SB_PAGEUP = 2;
inline constexpr Integer SB_PAGELEFT = 2;
inline constexpr Integer SB_PAGEDOWN = 3;
inline constexpr Integer SB_PAGERIGHT = 3;
inline constexpr Integer SB_THUMBPOSITION = 4;
inline constexpr Integer SB_THUMBTRACK = 5;
inline constexpr Integer SB_TOP = 6;
inline constexpr Integer SB_LEFT = 6;
inline constexpr Integer SB_BOTTOM = 7;
inline constexpr Integer SB_RIGHT = 7;
inline constexpr Integer SB_ENDSCROLL = 8;
enum class TScrollCode : uint8_t {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
using enum TScrollCode;
OXC_ENUM_TYPE(TScrollCode, scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom,
              scEndScroll)
enum class TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
using enum TScrollBarKind;
OXC_ENUM_TYPE(TScrollBarKind, sbHorizontal, sbVertical)
using TScrollEvent = TEvent<void(TObject* Sender, TScrollCode ScrollCode, Integer& ScrollPos)>;
OXC_EVENT_TYPE(TScrollEvent)

// Cursors, in the platform's numbers.
using TCursor = short;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

enum class TControlStyleItem : uint8_t {
  csAcceptsControls,
  csCaptureMouse,
  csClickEvents,
  csDoubleClicks,
  csOpaque,
  csSetCaption,
  csPaintCopy,
  csGlassPaint,
  csPaintBlackOpaqueOnGlass,
  csParentBackground
};
using enum TControlStyleItem;
using TControlStyle = TSet<TControlStyleItem, 9>;

enum class TControlStateItem : uint8_t {
  csLButtonDown,
  csClicked,
  csFocusing,
  csCreating,
  csDestroyingHandle,
  csAligning,
  csPaintCopyState
};
using enum TControlStateItem;
using TControlState = TSet<TControlStateItem, 6>;

// The shift state of a mouse message's MK_ flags, and of a key message's lParam with the
// keyboard's state now.
TShiftState KeysToShiftState(WPARAM Keys);
TShiftState KeyDataToShiftState(LPARAM KeyData);

using TMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
using TMouseWheelEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, Integer WheelDelta, TPoint MousePos, Boolean& Handled)>;
using TMouseWheelUpDownEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, Boolean& Handled)>;
using TKeyEvent = TEvent<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char16_t& Key)>;
using TCanResizeEvent = TEvent<void(TObject* Sender, Integer& NewWidth, Integer& NewHeight, Boolean& Resize)>;
using TContextPopupEvent = TEvent<void(TObject* Sender, TPoint MousePos, Boolean& Handled)>;
OXC_EVENT_TYPE(TMouseEvent)
OXC_EVENT_TYPE(TMouseMoveEvent)
OXC_EVENT_TYPE(TMouseWheelEvent)
OXC_EVENT_TYPE(TMouseWheelUpDownEvent)
OXC_EVENT_TYPE(TKeyEvent)
OXC_EVENT_TYPE(TKeyPressEvent)
OXC_EVENT_TYPE(TCanResizeEvent)
OXC_EVENT_TYPE(TContextPopupEvent)

// A gesture as the platform reports it; no back end makes one yet.
struct TGestureEventInfo {
  Integer GestureID = 0;
  TPoint Location;
  Integer Distance = 0;
  Integer Flags = 0;
};

// ---------------------------------------------------------------------------------------------
// Margins (outer spacing, used when AlignWithMargins) and padding (inner spacing of a windowed
// control's client area). Each change tells OnChange once.
class TMargins : public TPersistent {
  OXC_PUBLISHED_CLASS(TMargins, TPersistent)
 public:
  static constexpr Integer DefaultMargin = 3;
  TMargins() : TMargins(DefaultMargin) {}
  explicit TMargins(Integer Default) : FLeft(Default), FTop(Default), FRight(Default), FBottom(Default) {}

  Integer Left() const noexcept { return FLeft; }
  Integer Top() const noexcept { return FTop; }
  Integer Right() const noexcept { return FRight; }
  Integer Bottom() const noexcept { return FBottom; }
  void SetLeft(Integer Value) { SetBounds(Value, FTop, FRight, FBottom); }
  void SetTop(Integer Value) { SetBounds(FLeft, Value, FRight, FBottom); }
  void SetRight(Integer Value) { SetBounds(FLeft, FTop, Value, FBottom); }
  void SetBottom(Integer Value) { SetBounds(FLeft, FTop, FRight, Value); }
  void SetBounds(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom);
  void Assign(TPersistent* Source) override;

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  Integer FLeft, FTop, FRight, FBottom;
  TNotifyEvent FOnChange;
};

class TPadding : public TMargins {
  OXC_CLASS(TPadding, TMargins)
 public:
  TPadding() : TMargins(0) {}
};

// Size limits; 0 is no limit. Each change tells OnChange once.
class TSizeConstraints : public TPersistent {
  OXC_PUBLISHED_CLASS(TSizeConstraints, TPersistent)
 public:
  Integer MinWidth() const noexcept { return FMinWidth; }
  Integer MinHeight() const noexcept { return FMinHeight; }
  Integer MaxWidth() const noexcept { return FMaxWidth; }
  Integer MaxHeight() const noexcept { return FMaxHeight; }
  void SetMinWidth(Integer Value) { Set(FMinWidth, Value); }
  void SetMinHeight(Integer Value) { Set(FMinHeight, Value); }
  void SetMaxWidth(Integer Value) { Set(FMaxWidth, Value); }
  void SetMaxHeight(Integer Value) { Set(FMaxHeight, Value); }
  // The size held within the limits.
  void Apply(Integer& Width, Integer& Height) const noexcept {
    if (FMaxWidth > 0 && Width > FMaxWidth) Width = FMaxWidth;
    if (FMinWidth > 0 && Width < FMinWidth) Width = FMinWidth;
    if (FMaxHeight > 0 && Height > FMaxHeight) Height = FMaxHeight;
    if (FMinHeight > 0 && Height < FMinHeight) Height = FMinHeight;
  }

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  void Set(Integer& Field, Integer Value);
  Integer FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
  TNotifyEvent FOnChange;
};

// ---------------------------------------------------------------------------------------------
class TControl : public TComponent {
  OXC_PUBLISHED_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* AOwner = nullptr);
  ~TControl() override;
  void BeforeDestruction() override;

  // The memory of a control that is being dispatched to stays until that dispatch returns.
  static void* operator new(std::size_t Size);
  static void operator delete(void* Memory, std::size_t Size) noexcept;

  // ---- The tree
  TWinControl* Parent() const noexcept { return FParent; }
  // Raises EInvalidOperation when the parent is the control itself or one of its descendants.
  virtual void SetParent(TWinControl* AParent);
  // Index in the parent's z-order: 0 lies at the bottom.
  void BringToFront();
  void SendToBack();

  // ---- Geometry (in the parent's client coordinates; a top-level control's on the screen)
  Integer Left() const noexcept { return FLeft; }
  Integer Top() const noexcept { return FTop; }
  Integer Width() const noexcept { return FWidth; }
  Integer Height() const noexcept { return FHeight; }
  void SetLeft(Integer Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(Integer Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(Integer Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(Integer Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Sizes pass CanResize and the constraints and are held to 0 .. 32767.
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TRect BoundsRect() const noexcept { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  virtual TRect ClientRect() const;
  Integer ClientWidth() const { return ClientRect().Width(); }
  Integer ClientHeight() const { return ClientRect().Height(); }
  void SetClientSize(Integer AWidth, Integer AHeight);
  // The screen point of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(const TPoint& P) const;
  TPoint ScreenToClient(const TPoint& P) const;
  // From this control's client coordinates to AParent's (the direct parent by default); raises
  // EInvalidOperation when AParent is no ancestor.
  TPoint ClientToParent(const TPoint& P, TWinControl* AParent = nullptr) const;

  // ---- Alignment
  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);
  Boolean AlignWithMargins() const noexcept { return FAlignWithMargins; }
  void SetAlignWithMargins(Boolean Value);
  TMargins* Margins() const noexcept { return FMargins.get(); }
  void SetMargins(TMargins* Value) { FMargins->Assign(Value); }
  TAnchors Anchors() const noexcept { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints* Constraints() const noexcept { return &FConstraints; }
  Boolean AutoSize() const noexcept { return FAutoSize; }
  virtual void SetAutoSize(Boolean Value);
  // Asks the parent to align its controls again.
  void RequestAlign();
  // Applies AutoSize: CanAutoSize proposes the size, the constraints hold it.
  virtual void AdjustSize();
  // The control's place kept for anchoring: taken when the control is placed, not when anchoring
  // moves it.
  TRect AnchorOrigin() const noexcept { return FAnchorOrigin; }
  TPoint AnchorParentSize() const noexcept { return FAnchorParentSize; }
  // Takes the current bounds and the parent's client size as the anchoring reference.
  void UpdateAnchorRules();

  // ---- State
  Boolean Visible() const noexcept { return FVisible; }
  void SetVisible(Boolean Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent visible.
  virtual Boolean Showing() const;
  Boolean Enabled() const noexcept { return FEnabled; }
  virtual void SetEnabled(Boolean Value);
  const UnicodeString& Caption() const noexcept { return FText; }
  void SetCaption(const UnicodeString& Value) { SetText(Value); }
  const UnicodeString& Text() const noexcept { return FText; }
  virtual void SetText(const UnicodeString& Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  Boolean ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(Boolean Value);
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  Boolean ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(Boolean Value);
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);
  const UnicodeString& Hint() const noexcept { return FHint; }
  void SetHint(const UnicodeString& Value) { FHint = Value; }
  Boolean ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(Boolean Value);
  Boolean ParentShowHint() const noexcept { return FParentShowHint; }
  void SetParentShowHint(Boolean Value);
  TBiDiMode BiDiMode() const noexcept { return bdLeftToRight; }
  // Shown on WM_CONTEXTMENU when OnContextPopup did not take the request; forgotten when freed.
  TPopupMenu* PopupMenu() const noexcept { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  TDragMode DragMode() const noexcept { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TDragKind DragKind() const noexcept { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
  TCursor DragCursor() const noexcept { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  TControlStyle ControlStyle() const noexcept { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState ControlState() const noexcept { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }
  // The windowless capture of the parent's window, or the window's own capture.
  Boolean MouseCapture() const;
  void SetMouseCapture(Boolean Value);

  // ---- Messages
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  const TWndMethod& WindowProc() const noexcept { return FWindowProc; }
  // nullptr puts WndProc back.
  void SetWindowProc(TWndMethod Value);
  virtual void WndProc(TMessage& Message);
  // The handler of the message's number; what it does not take goes to DefaultHandler.
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // ---- Painting
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }

  // ---- Scaling
  Integer CurrentPPI() const noexcept { return FCurrentPPI; }
  Integer PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value; }
  Boolean Scaled() const noexcept { return FScaled; }
  void SetScaled(Boolean Value) { FScaled = Value; }
  virtual void ScaleForPPI(Integer NewPPI);

  // ---- Action: its Caption, Enabled, Hint and Visible are copied to the control while linked,
  // and Click executes it instead of OnClick.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TControlActionLink* ActionLink() const noexcept { return FActionLink.get(); }
  // The linked action's Update.
  virtual void InitiateAction();

  // ---- Mouse
  virtual void Click();
  virtual void DblClick();
  virtual Boolean DoGesture(const TGestureEventInfo&) { return false; }

  // ---- Events
  const TNotifyEvent& OnClick() const noexcept { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  const TNotifyEvent& OnDblClick() const noexcept { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent Value) { FOnDblClick = std::move(Value); }
  const TMouseEvent& OnMouseDown() const noexcept { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent Value) { FOnMouseDown = std::move(Value); }
  const TMouseEvent& OnMouseUp() const noexcept { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent Value) { FOnMouseUp = std::move(Value); }
  const TMouseMoveEvent& OnMouseMove() const noexcept { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent Value) { FOnMouseMove = std::move(Value); }
  const TMouseWheelEvent& OnMouseWheel() const noexcept { return FOnMouseWheel; }
  void SetOnMouseWheel(TMouseWheelEvent Value) { FOnMouseWheel = std::move(Value); }
  const TMouseWheelUpDownEvent& OnMouseWheelDown() const noexcept { return FOnMouseWheelDown; }
  void SetOnMouseWheelDown(TMouseWheelUpDownEvent Value) { FOnMouseWheelDown = std::move(Value); }
  const TMouseWheelUpDownEvent& OnMouseWheelUp() const noexcept { return FOnMouseWheelUp; }
  void SetOnMouseWheelUp(TMouseWheelUpDownEvent Value) { FOnMouseWheelUp = std::move(Value); }
  const TNotifyEvent& OnResize() const noexcept { return FOnResize; }
  void SetOnResize(TNotifyEvent Value) {
    FOnResize = std::move(Value);
    FHasOnResize = bool(FOnResize);
  }
  const TCanResizeEvent& OnCanResize() const noexcept { return FOnCanResize; }
  void SetOnCanResize(TCanResizeEvent Value) {
    FOnCanResize = std::move(Value);
    FHasOnCanResize = bool(FOnCanResize);
  }
  const TContextPopupEvent& OnContextPopup() const noexcept { return FOnContextPopup; }
  void SetOnContextPopup(TContextPopupEvent Value) { FOnContextPopup = std::move(Value); }

  // A TWinControl (told without a cast, on the hot paths of painting and routing).
  Boolean IsWindowed() const noexcept { return FWindowed; }

  // Whether a dispatch on the control runs now (it is then freed only when that dispatch returns).
  Boolean InDispatch() const noexcept;

 protected:
  friend class TWinControl;

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual Boolean DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos);
  virtual Boolean DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual Boolean DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
  virtual void DoContextPopup(TPoint MousePos, Boolean& Handled);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The size AutoSize would give; false keeps the size.
  virtual Boolean CanAutoSize(Integer& NewWidth, Integer& NewHeight);
  virtual Boolean CanResize(Integer& NewWidth, Integer& NewHeight);
  virtual void Resize();
  // Scales bounds, font, margins and constraints by M / D; nothing for D = 0.
  virtual void ChangeScale(Integer M, Integer D);
  // Applies new bounds without asking anyone (alignment and anchoring call it).
  void UpdateBoundsRect(const TRect& R);
  // The bounds given by the aligning parent, with csAligning set.
  void SetAlignedBounds(const TRect& R);
  virtual void SetZOrder(Boolean TopMost);
  void InvalidateControl(Boolean IsVisible, Boolean IsOpaque);
  virtual void FontChanged();
  void ChangedParentFont();
  // After the bounds changed: a windowed control moves its window and aligns its children.
  virtual void BoundsSet(Boolean SizeChanged);
  // For controls that start hidden (forms).
  void InitVisible(Boolean Value) noexcept { FVisible = Value; }
  // The link a new action gets: controls that show more of an action (a check state, an image)
  // give a link of their own; ActionChange copies the action's state when it is set.
  virtual TOwned<TControlActionLink> CreateActionLink();
  virtual void ActionChange(TBasicAction* Sender);

  // The fields that every message, paint and alignment pass reads come first, right after the
  // component's own, so that walking a thousand children touches two or three cache lines of each
  // rather than lines spread over the whole object: what a message reads, then what alignment reads.
  Boolean FWindowed = false;

 private:
  Boolean FWindowProcReplaced = false;
  Boolean FVisible = true;
  Boolean FEnabled = true;
  TAlign FAlign = alNone;
  Boolean FAlignWithMargins = false;
  TWinControl* FParent = nullptr;

 protected:
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState FControlState;

 private:
  Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAnchors FAnchors{TAnchorKind::akLeft, TAnchorKind::akTop};
  Boolean FAutoSize = false;
  // Whether OnCanResize and OnResize are set, read here rather than in the events themselves.
  Boolean FHasOnCanResize = false;
  Boolean FHasOnResize = false;
  TOwned<TMargins> FMargins;
  // Held in the control, not apart: every placing reads the limits.
  mutable TSizeConstraints FConstraints;

  // Perform's body, inlined into the walks over many children (Broadcast, NotifyControls, the
  // windowless paint) in the control tree's own source.
  inline LRESULT Deliver(UINT Msg, WPARAM WParam, LPARAM LParam);
  void WMMouse(TMessage& Message);
  void WMMouseWheel(TMessage& Message);
  void WMContextMenu(TMessage& Message);
  void CMMouseWheel(TMessage& Message);
  void ParentChanged();

  TRect FAnchorOrigin;
  TPoint FAnchorParentSize;
  UnicodeString FText;
  TColor FColor = clWindow;
  Boolean FParentColor = true;
  TOwned<TFont> FFont;
  Boolean FParentFont = true;
  Boolean FUpdatingParentFont = false;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TDragMode FDragMode = dmManual;
  TDragKind FDragKind = dkDrag;
  TCursor FDragCursor = crDrag;
  UnicodeString FHint;
  Boolean FShowHint = false;
  Boolean FParentShowHint = true;
  Integer FCurrentPPI = 96;
  Integer FPixelsPerInch = 96;
  Boolean FScaled = true;
  TWndMethod FWindowProc;
  TNotifyEvent FOnClick, FOnDblClick, FOnResize;
  TMouseEvent FOnMouseDown, FOnMouseUp;
  TMouseMoveEvent FOnMouseMove;
  TMouseWheelEvent FOnMouseWheel;
  TMouseWheelUpDownEvent FOnMouseWheelDown, FOnMouseWheelUp;
  TCanResizeEvent FOnCanResize;
  TContextPopupEvent FOnContextPopup;
  TOwned<TControlActionLink> FActionLink;
};

// The link of a control to an action.
class TControlActionLink : public TActionLink {
  OXC_CLASS(TControlActionLink, TActionLink)
 public:
  explicit TControlActionLink(TControl* AClient) : TActionLink(AClient), FClient(AClient) {}
  TControl* ControlClient() const noexcept { return FClient; }
  Boolean IsCaptionLinked() const override;
  Boolean IsHintLinked() const override;
  Boolean IsEnabledLinked() const override;
  Boolean IsVisibleLinked() const override;
  void SetCaption(const UnicodeString& Value) override;
  void SetHint(const UnicodeString& Value) override;
  void SetEnabled(Boolean Value) override;
  void SetVisible(Boolean Value) override;

 private:
  TControl* FClient;
};

namespace vcl_detail {
struct TDispatchRecord {
  const void* Object;
  TDispatchRecord* Outer;
  Boolean Destroyed;
  std::size_t Size;
};
}  // namespace vcl_detail

// Whether the control was freed while a dispatch (or a TDispatchGuard) on it still runs; only its
// address is looked at, so it may be asked of a control that is gone.
Boolean ControlFreedInDispatch(const TControl* Control) noexcept;

// A dispatch on a control that runs outside its window procedure (a modal loop on a form): while
// the guard lives, a control freed meanwhile is destroyed at once and its memory kept, and Alive
// tells whether that happened.
class TDispatchGuard {
 public:
  explicit TDispatchGuard(TControl* Control) noexcept;
  ~TDispatchGuard();
  TDispatchGuard(const TDispatchGuard&) = delete;
  TDispatchGuard& operator=(const TDispatchGuard&) = delete;
  Boolean Alive() const noexcept { return !FRecord.Destroyed; }

 private:
  vcl_detail::TDispatchRecord FRecord;
};

// ---------------------------------------------------------------------------------------------
// What CreateWindowHandle makes the window from.
struct TCreateParams {
  UnicodeString Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  Integer X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  WNDCLASSW WindowClass;
  UnicodeString WinClassName;
};

class TWinControl : public TControl {
  OXC_PUBLISHED_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* AOwner = nullptr);
  ~TWinControl() override;
  void BeforeDestruction() override;

  // ---- The window
  // Makes the window (and its parents') on first use; EInvalidOperation on another thread than
  // the one that runs the controls.
  HWND Handle();
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }
  void HandleNeeded() { (void)Handle(); }
  // Destroys the window and makes it again; inside the window's own handler it is posted as
  // CM_RECREATEWND and done when that arrives.
  void RecreateWnd();
  // The window's children's handles go too.
  void DestroyHandle();

  // ---- Children, bottom of the z-order first
  Integer ControlCount() const noexcept { return static_cast<Integer>(FControls.size()); }
  TControl* Controls(Integer Index) const { return FControls.at(static_cast<size_t>(Index)); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // Whether AControl is a descendant (or the control itself).
  Boolean ContainsControl(const TControl* AControl) const;
  // The visible windowless child on top at the client point that answers CM_HITTEST; windowed ones
  // too with AllowWinControls; disabled ones with AllowDisabled.
  TControl* ControlAtPos(const TPoint& Pos, Boolean AllowDisabled, Boolean AllowWinControls = false);
  // A direct child by name (ignoring ASCII case), or with Recurse any descendant.
  TControl* FindChildControl(const UnicodeString& ControlName, Boolean Recurse = false) const;
  // Sends the message to every child until one answers non-zero.
  void Broadcast(TMessage& Message);
  // Sends the message to every child.
  void NotifyControls(UINT Msg);

  // ---- Alignment
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  Boolean AlignDisabled() const noexcept { return FAlignLevel > 0; }
  void Realign();
  TPadding* Padding() const noexcept { return FPadding.get(); }
  void SetPadding(TPadding* Value) { FPadding->Assign(Value); }
  // The client rectangle less the padding: what alignment fills.
  virtual void AdjustClientRect(TRect& Rect);

  // ---- Tab order and focus
  Boolean TabStop() const noexcept { return FTabStop; }
  void SetTabStop(Boolean Value) { FTabStop = Value; }
  // The position among the parent's windowed children; -1 without a parent.
  Integer TabOrder() const;
  void SetTabOrder(Integer Value);
  // Every windowed descendant in tab order, each control before its children.
  void GetTabOrderList(std::vector<TWinControl*>& List);
  TWinControl* FindNextControl(TWinControl* CurControl, Boolean GoForward, Boolean CheckTabStop,
                               Boolean CheckParent);
  void SelectNext(TWinControl* CurControl, Boolean GoForward, Boolean CheckTabStop);
  virtual Boolean CanFocus() const;
  Boolean Focused() const;
  virtual void SetFocus();
  Boolean DoubleBuffered() const noexcept { return FDoubleBuffered; }
  void SetDoubleBuffered(Boolean Value);
  Boolean ParentDoubleBuffered() const noexcept { return FParentDoubleBuffered; }
  void SetParentDoubleBuffered(Boolean Value);
  Boolean ParentBackground() const noexcept { return FControlStyle.Contains(csParentBackground); }
  void SetParentBackground(Boolean Value);

  // ---- Painting
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  // Paints the window's client area and its windowless children into DC.
  void PaintTo(HDC DC, Integer X, Integer Y);

  Boolean Showing() const override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void ScaleForPPI(Integer NewPPI) override;
  void SetEnabled(Boolean Value) override;

  // ---- Keys
  const TKeyEvent& OnKeyDown() const noexcept { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent Value) { FOnKeyDown = std::move(Value); }
  const TKeyEvent& OnKeyUp() const noexcept { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent Value) { FOnKeyUp = std::move(Value); }
  const TKeyPressEvent& OnKeyPress() const noexcept { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent Value) { FOnKeyPress = std::move(Value); }
  const TNotifyEvent& OnEnter() const noexcept { return FOnEnter; }
  void SetOnEnter(TNotifyEvent Value) { FOnEnter = std::move(Value); }
  const TNotifyEvent& OnExit() const noexcept { return FOnExit; }
  void SetOnExit(TNotifyEvent Value) { FOnExit = std::move(Value); }

  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  // The windowless child holding this window's mouse capture.
  TControl* CaptureControl() const noexcept { return FCaptureControl; }

 protected:
  friend class TControl;
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  void CreateHandle();
  virtual void DestroyWnd();
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  // Places one aligned child in Rect (through its margins and constraints) and takes its part
  // off Rect: the step every alignment order is made of.
  void AlignSingleControl(TControl* AControl, TRect& Rect);
  // Moves the anchored alNone children for the parent's new client size.
  void AnchorControls();
  Boolean CanAutoSize(Integer& NewWidth, Integer& NewHeight) override;
  void ChangeScale(Integer M, Integer D) override;
  void SetZOrder(Boolean TopMost) override;
  void BoundsSet(Boolean SizeChanged) override;
  void ClientSizeChanged();
  virtual void PaintWindow(HDC DC);
  void PaintHandler(TMessage& Message);
  void PaintControls(HDC DC, TControl* First);
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(char16_t& Key);
  virtual void DoEnter();
  virtual void DoExit();
  // Reflected key messages: the dialog-key order.
  void CNKeyDown(TMessage& Message);
  void CNChar(TMessage& Message);
  void FontChanged() override;

 private:
  static LRESULT InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void MainWndProc(TMessage& Message);
  void AlignControl(TControl* AControl);
  void RunAlignPasses();
  Boolean RouteMouse(TMessage& Message);
  void DoubleBufferedPaint(TMessage& Message);
  void EraseBackground(HDC DC);
  void ChildrenHandlesNeeded();
  // Sets DoubleBuffered here and in the children that follow their parent.
  void ApplyDoubleBuffered(Boolean Value);
  void UpdateShowing();

  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  TOwned<TPadding> FPadding;
  Integer FAlignLevel = 0;
  Boolean FAlignPending = false;
  Boolean FAligning = false;
  Boolean FAlignRequested = false;
  Boolean FTabStop = false;
  Boolean FDoubleBuffered = false;
  Boolean FParentDoubleBuffered = true;
  Boolean FRecreatePosted = false;
  Boolean FShowing = false;
  Boolean FSettingBounds = false;
  Integer FInOwnHandler = 0;
  TPoint FLastClientSize{-1, -1};
  TControl* FCaptureControl = nullptr;
  TKeyEvent FOnKeyDown, FOnKeyUp;
  TKeyPressEvent FOnKeyPress;
  TNotifyEvent FOnEnter, FOnExit;
};

// ---------------------------------------------------------------------------------------------
// The canvas of a control: the control's DC when asked outside a paint, or the paint's DC. A
// windowless control's canvas draws in its parent's window with the origin at the control's
// top-left and clipped to its bounds.
class TControlCanvas : public TCanvas {
  OXC_CLASS(TControlCanvas, TCanvas)
 public:
  ~TControlCanvas() override;
  TControl* Control() const noexcept { return FControl; }
  void SetControl(TControl* Value);
  // Gives the window DC back; a DC set from outside is only let go.
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

class TGraphicControl : public TControl {
  OXC_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* AOwner = nullptr);
  ~TGraphicControl() override;
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }
  void Dispatch(TMessage& Message) override;

 protected:
  virtual void Paint() {}

 private:
  TOwned<TControlCanvas> FCanvas;
};

class TCustomControl : public TWinControl {
  OXC_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* AOwner = nullptr);
  ~TCustomControl() override;
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

 protected:
  // Fills nothing: descendants paint the whole client area.
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;

 private:
  TOwned<TControlCanvas> FCanvas;
};

// ---------------------------------------------------------------------------------------------
// Look-ups

// The control of one of our windows; nullptr for a foreign window or none.
TWinControl* FindControl(HWND Wnd);
// The windowed control at a screen point.
TWinControl* FindVCLWindow(const TPoint& Pos);
// The windowed control at a screen point, then its windowless child there (disabled ones only when
// allowed).
TControl* FindDragTarget(const TPoint& Pos, Boolean AllowDisabled);
// Whether the character is the "&" accelerator of the caption (ignoring case).
Boolean IsAccel(Word VK, const UnicodeString& Str);
// The key order before a key message is dispatched: the focused control's reflected key (CN_*)
// with the dialog keys and accelerators; true when it was handled and must not be dispatched.
Boolean IsKeyMsg(MSG& Msg);
// The platform's MulDiv: A * B / C rounded half away from zero; -1 for C = 0.
Integer MulDiv(Integer A, Integer B, Integer C) noexcept;

// The DPI queries the control tree answers for the DPI helpers: a windowed control's screen
// rectangle and a control's current pixels per inch.
bool ControlWindowRect(TObject* Control, TRect& ScreenRect);
bool ControlCurrentDpi(TObject* Obj, Integer& Dpi);
