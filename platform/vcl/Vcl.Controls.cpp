/*
 * Implements the control tree: windowless controls, which draw and take the mouse through their
 * parent, and windowed ones with a platform window. Window messages enter at InitWndProc, which
 * finds the control by its handle, and pass through MainWndProc, WndProc and Dispatch; RouteMouse
 * hands mouse messages to windowless children on the way. Size and position changes go through
 * SetBounds, which repaints, moves the window and has the parent align its children again.
 * Handlers may free the control they run on, so dispatch records hold its memory until the
 * outermost dispatch ends, and code asks WasFreed before touching members again.
 */
#include "platform/vcl/Vcl.Controls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Cursors.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowClient.h"

OXC_PUBLISHED(TMargins, OXC_PROPERTY(Left, &TMargins::Left, &TMargins::SetLeft),
              OXC_PROPERTY(Top, &TMargins::Top, &TMargins::SetTop),
              OXC_PROPERTY(Right, &TMargins::Right, &TMargins::SetRight),
              OXC_PROPERTY(Bottom, &TMargins::Bottom, &TMargins::SetBottom))
OXC_PUBLISHED(TSizeConstraints,
              OXC_PROPERTY(MaxHeight, &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight),
              OXC_PROPERTY(MaxWidth, &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth),
              OXC_PROPERTY(MinHeight, &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight),
              OXC_PROPERTY(MinWidth, &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth))
OXC_PUBLISHED(TControl, OXC_PROPERTY(Left, &TControl::Left, &TControl::SetLeft),
              OXC_PROPERTY(Top, &TControl::Top, &TControl::SetTop),
              OXC_PROPERTY(Width, &TControl::Width, &TControl::SetWidth),
              OXC_PROPERTY(Height, &TControl::Height, &TControl::SetHeight))
OXC_PUBLISHED(TWinControl)

namespace {

// The largest value a signed 16-bit word holds, which is also the limit of a coordinate packed
// into an lParam.
constexpr Integer MaxControlSize = 32767;
// Bounds the loop in RunAlignPasses: a resize handler that asks for alignment in each pass would
// otherwise keep it running forever.
constexpr Integer MaxAlignPasses = 3;
const char16_t* const SControlParentSetToSelf = u"A control cannot have itself or a descendant as its parent";
const char16_t* const SHandleOnOtherThread =
    u"A control's window can only be made on the thread that runs the controls";
const char16_t* const SNotAnAncestor = u"The control is not a parent of this control";

// ---- Dispatch records: which controls are being dispatched to, and which of them were freed
// meanwhile. Keyed by the object's address, which is where its memory starts (a control class
// has the control as its first base); the controls live on the UI thread only. The address is
// only compared, never followed, once the object is destroyed.
// One record a running dispatch, on the dispatch's own stack frame and linked to the one it runs
// inside (innermost first); GDestroyed counts the records of freed controls, so that the question
// "was it freed?" costs nothing while none was.
using vcl_detail::TDispatchRecord;
TDispatchRecord* GInnermost = nullptr;
Integer GDestroyed = 0;

// Marks every record of the object; false when no dispatch runs on it.
Boolean MarkDestroyed(const void* Object, std::size_t Size) {
  Boolean Found = false;
  for (TDispatchRecord* R = GInnermost; R; R = R->Outer)
    if (R->Object == Object && !R->Destroyed) {
      R->Destroyed = true;
      // The size is kept in each record because whichever guard leaves last has to hand it to the
      // sized deallocation.
      R->Size = Size;
      ++GDestroyed;
      Found = true;
    }
  return Found;
}

// Counts records of destroyed controls too, unlike WasFreed: the guard's destructor needs that to
// learn whether an outer dispatch still holds the memory.
Boolean InAnyDispatch(const void* Object) {
  for (const TDispatchRecord* R = GInnermost; R; R = R->Outer)
    if (R->Object == Object) return true;
  return false;
}

using TDispatchScope = TDispatchGuard;

// Whether the control was freed during a dispatch that still runs on it.
Boolean WasFreed(const TControl* Control) {
  if (GDestroyed == 0) return false;
  const void* Object = static_cast<const void*>(Control);
  // A new control cannot have taken the same address meanwhile, because operator delete keeps the
  // block for as long as a record on it exists.
  for (const TDispatchRecord* R = GInnermost; R; R = R->Outer)
    if (R->Object == Object && R->Destroyed) return true;
  return false;
}

// csAligning set or cleared for a scope and put back after it (unless the control went meanwhile).
// A guard of its own rather than TScopeExit: it sits on the alignment's hot path, where asking for
// the exceptions in flight costs more than the placing itself, and putting a flag back cannot fail.
class TAligningState {
 public:
  // The former state is read before Set overwrites it, so nested scopes unwind correctly: the
  // scope with false around Resize in SetBounds, run inside the scope with true of
  // SetAlignedBounds, puts true back.
  TAligningState(TControl* Control, Boolean Value)
      : FControl(Control), FWas(Control->ControlState().Contains(csAligning)) {
    Set(Value);
  }
  TAligningState(const TAligningState&) = delete;
  TAligningState& operator=(const TAligningState&) = delete;
  ~TAligningState() {
    // After a free the fields are no longer those of a live object, so the flag must not be
    // written.
    if (!WasFreed(FControl)) Set(FWas);
  }

 private:
  void Set(Boolean Value) {
    TControlState S = FControl->ControlState();
    if (Value)
      S.Include(csAligning);
    else
      S.Exclude(csAligning);
    FControl->SetControlState(S);
  }
  TControl* FControl;
  Boolean FWas;
};

// The static_cast relies on IsWindowed being true only for TWinControl and its descendants, whose
// constructor sets FWindowed. A null control gives nullptr, so callers can test the result alone.
TWinControl* AsWinControl(TControl* C) noexcept {
  return C && C->IsWindowed() ? static_cast<TWinControl*>(C) : nullptr;
}
const TWinControl* AsWinControl(const TControl* C) noexcept {
  return C && C->IsWindowed() ? static_cast<const TWinControl*>(C) : nullptr;
}

// ---- Windows of ours
std::unordered_map<HWND, TWinControl*>& WindowControls() {
  // Holds the live windows: InitWndProc or CreateHandle enters a handle and DestroyWnd takes it
  // out. FindControl and InitWndProc find controls through it.
  static std::unordered_map<HWND, TWinControl*> Map;
  return Map;
}

// The control whose CreateWindowExW call is running. Windows sends the first messages before that
// call returns the handle, so InitWndProc takes the control from here and binds the handle to it.
TWinControl*& CreatingControl() {
  static TWinControl* Creating = nullptr;
  return Creating;
}

Integer ClampSize(Integer V) {
  return std::clamp(V, 0, MaxControlSize);
}

// The result is four distances, not a rectangle: its Width and Height mean nothing. They are all 0
// while AlignWithMargins is off, so callers can add them without asking.
TRect MarginsOf(const TControl* C) {
  if (!C->AlignWithMargins()) return {};
  const TMargins* M = C->Margins();
  return {M->Left(), M->Top(), M->Right(), M->Bottom()};
}

// Double clicks count as presses because Windows sends the double-click message in place of the
// second button-down.
Boolean IsMouseButtonDown(UINT Msg) {
  return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN || Msg == WM_LBUTTONDBLCLK ||
         Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
}

Boolean IsMouseButtonUp(UINT Msg) {
  return Msg == WM_LBUTTONUP || Msg == WM_RBUTTONUP || Msg == WM_MBUTTONUP;
}

// Climbs to the topmost parent. A control without a parent is its own root when it is windowed; a
// windowless one without a parent gives nullptr.
TWinControl* RootOf(TControl* C) {
  TWinControl* Root = C->Parent();
  if (!Root) return AsWinControl(C);
  while (Root->Parent())
    Root = Root->Parent();
  return Root;
}

void LogAlignLoopOnce() {
  static Boolean Logged = false;
  if (Logged) return;
  Logged = true;
  std::fprintf(stderr, "controls: alignment kept asking for itself; stopped after %d passes\n",
               MaxAlignPasses);
}

// The dialog code a control must answer to keep a dialog key for itself; 0 for the other keys.
LRESULT DialogKeyMask(WPARAM Key) noexcept {
  // CNKeyDown and the CN_KEYUP case test this bit against the WM_GETDLGCODE answer. A control that
  // answers DLGC_WANTARROWS | DLGC_WANTCHARS (0x81) keeps VK_LEFT, since 0x81 & 0x01 is not 0, but
  // not VK_TAB, since 0x81 & 0x02 is 0.
  switch (Key) {
    case VK_TAB:
      return DLGC_WANTTAB;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return DLGC_WANTARROWS;
    case VK_RETURN:
    case VK_ESCAPE:
      return DLGC_WANTALLKEYS;
    default:
      return 0;
  }
}

}  // namespace

// Multiplies in 64 bits and rounds to the nearest, halves away from zero. For 5 * 3 / 2 the
// product is 15, the quotient 7 and the remainder 1; 2 * 1 >= 2 makes it 8, and -5 * 3 / 2 gives
// -8 in the same way. A zero divisor gives -1, so callers that can meet one check it first.
Integer MulDiv(Integer A, Integer B, Integer C) noexcept {
  if (C == 0) return -1;
  const int64_t P = int64_t(A) * int64_t(B);
  int64_t Q = P / C;
  const int64_t R = P % C;
  if (R != 0 && 2 * std::llabs(R) >= std::llabs(int64_t(C))) Q += ((P < 0) != (C < 0)) ? -1 : 1;
  return Integer(Q);
}

TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState S;
  if (Keys & MK_SHIFT) S.Include(ssShift);
  if (Keys & MK_CONTROL) S.Include(ssCtrl);
  if (Keys & MK_LBUTTON) S.Include(ssLeft);
  if (Keys & MK_RBUTTON) S.Include(ssRight);
  if (Keys & MK_MBUTTON) S.Include(ssMiddle);
  // The key flags of a mouse message have no bit for Alt, so it is read from the keyboard state,
  // where a negative value means held down.
  if (GetKeyState(Integer(VK_MENU)) < 0) S.Include(ssAlt);
  return S;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState S;
  // A key message's lParam tells about Alt but not about Shift and Ctrl, which therefore come from
  // the keyboard state.
  if (GetKeyState(Integer(VK_SHIFT)) < 0) S.Include(ssShift);
  if (GetKeyState(Integer(VK_CONTROL)) < 0) S.Include(ssCtrl);
  if (KeyData & AltMask) S.Include(ssAlt);
  return S;
}

// ---------------------------------------------------------------------------------------------
// TMargins, TSizeConstraints

void TMargins::SetBounds(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom) {
  // The four sides change with a single notification, and with none when they are the same, so an
  // owner that realigns on FOnChange does it once rather than four times.
  if (ALeft == FLeft && ATop == FTop && ARight == FRight && ABottom == FBottom) return;
  FLeft = ALeft;
  FTop = ATop;
  FRight = ARight;
  FBottom = ABottom;
  if (FOnChange) FOnChange(this);
}

void TMargins::Assign(TPersistent* Source) {
  if (auto* M = dynamic_cast<TMargins*>(Source)) {
    SetBounds(M->FLeft, M->FTop, M->FRight, M->FBottom);
    return;
  }
  TPersistent::Assign(Source);
}

void TSizeConstraints::Set(Integer& Field, Integer Value) {
  // Negative limits become 0 before the comparison, so setting -5 on a field that is 0 already
  // notifies nobody.
  Value = std::max(Value, 0);
  if (Field == Value) return;
  Field = Value;
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FMargins(MakeOwned<TMargins>()), FFont(MakeOwned<TFont>()) {
  FWindowProc = TWndMethod(this, &TControl::WndProc);
  // Margins play no part in the layout while FAlignWithMargins is off, so a change then needs no
  // alignment; switching the flag on asks for one itself.
  FMargins->SetOnChange([this](TObject*) {
    if (FAlignWithMargins) RequestAlign();
  });
  FConstraints.SetOnChange([this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); });
  FFont->SetOnChange([this](TObject*) { FontChanged(); });
  // Negative sizes mean that no parent size was recorded; AnchorControls passes over such a
  // control.
  FAnchorParentSize = {-1, -1};
}

TControl::~TControl() = default;

// Leaves the parent here and not in the destructor, because RemoveControl calls virtual methods
// such as Invalidate, and inside ~TControl those would no longer reach the derived class.
void TControl::BeforeDestruction() {
  TComponent::BeforeDestruction();
  if (FParent) FParent->RemoveControl(this);
}

[[gnu::noinline]] void* TControl::operator new(std::size_t Size) {
  return TObject::operator new(Size);
}

// The destructors have run by now. When a dispatch still runs on the object its block is only
// marked and kept, and the last guard on it frees it; this is what lets a method ask
// WasFreed(this) after its control is gone.
void TControl::operator delete(void* Memory, std::size_t Size) noexcept {
  if (MarkDestroyed(Memory, Size)) return;
  TObject::operator delete(Memory, Size);
}

TDispatchGuard::TDispatchGuard(TControl* Control) noexcept
    : FRecord{static_cast<const void*>(Control), GInnermost, false, 0} {
  GInnermost = &FRecord;
}

TDispatchGuard::~TDispatchGuard() {
  // Unlinks itself first, so that InAnyDispatch below sees only the outer records. If one of those
  // has the same object, the memory is left for that one to free.
  GInnermost = FRecord.Outer;
  if (!FRecord.Destroyed) return;
  // Takes back the one that MarkDestroyed added for this record, so WasFreed returns to its quick
  // answer when the last such record leaves.
  --GDestroyed;
  // The destructor ran inside the dispatch; its memory goes once the outermost one returns.
  if (!InAnyDispatch(FRecord.Object))
    TObject::operator delete(const_cast<void*>(FRecord.Object), FRecord.Size);
}

Boolean ControlFreedInDispatch(const TControl* Control) noexcept {
  return WasFreed(Control);
}

Boolean TControl::InDispatch() const noexcept {
  return InAnyDispatch(static_cast<const void*>(this));
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Meeting this control on the way up would close a loop in the tree, and walks such as RootOf or
  // ClientOrigin would not end. The check comes before RemoveControl, so a refused parent leaves
  // the control where it was.
  for (TControl* P = AParent; P; P = P->FParent)
    if (P == this) throw EInvalidOperation(SControlParentSetToSelf);
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::ParentChanged() {
  // InsertControl calls this once FParent is set, so the anchors are measured against the new
  // parent. The messages below make Dispatch copy the parent's font, colour and hint setting while
  // the matching flag is on.
  UpdateAnchorRules();
  if (!FParent) return;
  if (FParentFont) Perform(CM_PARENTFONTCHANGED);
  if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
  if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::BringToFront() {
  SetZOrder(true);
}

void TControl::SendToBack() {
  SetZOrder(false);
}

void TControl::SetZOrder(Boolean TopMost) {
  if (!FParent) return;
  auto& List = FParent->FControls;
  auto It = std::find(List.begin(), List.end(), this);
  if (It == List.end()) return;
  List.erase(It);
  // The end of FControls is the top of the z-order: PaintControls paints it last and ControlAtPos
  // asks it first.
  if (TopMost)
    List.push_back(this);
  else
    List.insert(List.begin(), this);
  Invalidate();
  // Aligned siblings at the same position keep their list order, so a new place in the list can
  // change the layout.
  if (FAlign != alNone) RequestAlign();
}

// Works in a fixed order: clamp, ask CanResize, apply the constraints, store, then report through
// BoundsSet and Resize. When CanResize refuses, the old size stays but the new position is still
// taken.
void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  AWidth = ClampSize(AWidth);
  AHeight = ClampSize(AHeight);
  if (AWidth != FWidth || AHeight != FHeight) {
    Integer W = AWidth, H = AHeight;
    if (CanResize(W, H)) {
      FConstraints.Apply(W, H);
      // Clamped a second time because the handler behind CanResize and the constraints may both
      // have changed the numbers.
      AWidth = ClampSize(W);
      AHeight = ClampSize(H);
    } else {
      AWidth = FWidth;
      AHeight = FHeight;
    }
  }
  const Boolean SizeChanged = AWidth != FWidth || AHeight != FHeight;
  // Ends here when nothing changes, so placing a control again where it already is neither
  // repaints it nor calls its handlers.
  if (!SizeChanged && ALeft == FLeft && ATop == FTop) return;
  // True while the parent is placing this control. The anchor base then stays as it was and no
  // further alignment is asked for.
  const Boolean Aligning = FControlState.Contains(csAligning);
  // Marks the old rectangle while the fields still hold it; the second call below marks the new
  // one.
  InvalidateControl(Visible(), false);
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // Only the control's own moves make a new anchor base. If the parent's placing did so too, the
  // rounding of each resize would add to that of the one before.
  if (!Aligning) UpdateAnchorRules();
  BoundsSet(SizeChanged);
  if (WasFreed(this)) return;
  InvalidateControl(Visible(), false);
  if (SizeChanged) {
    // What the resize handlers change is the control's own wish again, not the parent's placing.
    TAligningState Own(this, false);
    Resize();
  }
  if (WasFreed(this)) return;
  // An alignment is worth asking for only when this control takes part in it or when the parent
  // sizes itself by its children.
  if (FParent && !Aligning && (FAlign != alNone || FParent->AutoSize())) RequestAlign();
}

void TControl::BoundsSet(Boolean) {}

// Takes over bounds the window already has: it applies no constraints, repaints nothing, asks for
// no alignment and leaves the anchor base alone. The WM_WINDOWPOSCHANGED case reports a change of
// size itself.
void TControl::UpdateBoundsRect(const TRect& R) {
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = ClampSize(R.Width());
  FHeight = ClampSize(R.Height());
}

void TControl::SetAlignedBounds(const TRect& R) {
  // With csAligning set, SetBounds keeps the anchor base and does not ask the parent to align
  // again, which would add a pass for each child placed.
  TAligningState Aligning(this, true);
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

TRect TControl::ClientRect() const {
  return {0, 0, FWidth, FHeight};
}

// Adds the present difference between outer and client size to what is wanted: with a width of
// 200, a client width of 184 and 300 wanted, the new width is 200 - 184 + 300 = 316.
void TControl::SetClientSize(Integer AWidth, Integer AHeight) {
  const TRect C = ClientRect();
  SetBounds(FLeft, FTop, FWidth - C.Width() + AWidth, FHeight - C.Height() + AHeight);
}

// Adds up the offsets along the parent chain. A parent that has a window answers from the
// platform, which ends the climb there; at the top the control's own position counts as the screen
// position.
TPoint TControl::ClientOrigin() const {
  if (!FParent) return {FLeft, FTop};
  const TPoint P = FParent->ClientOrigin();
  return {P.X + FLeft, P.Y + FTop};
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
  const TPoint O = ClientOrigin();
  return {P.X + O.X, P.Y + O.Y};
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
  const TPoint O = ClientOrigin();
  return {P.X - O.X, P.Y - O.Y};
}

// Adds the offset of each control passed on the way up. The test for AParent comes before the
// adding, so its own offset is left out. A null AParent means the direct parent; a control without
// a parent then throws, as it does for a control that is not above it.
TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) const {
  if (!AParent) AParent = FParent;
  TPoint R = P;
  for (const TControl* C = this; C; C = C->FParent) {
    if (C == AParent) return R;
    if (!C->FParent) break;
    R.X += C->FLeft;
    R.Y += C->FTop;
  }
  throw EInvalidOperation(SNotAnAncestor);
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  const TAlign Old = FAlign;
  FAlign = Value;
  // An aligned control is held to the sides it sticks to.
  switch (Value) {
    case alTop:
      FAnchors = {TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight};
      break;
    case alBottom:
      FAnchors = {TAnchorKind::akLeft, TAnchorKind::akRight, TAnchorKind::akBottom};
      break;
    case alLeft:
      FAnchors = {TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akBottom};
      break;
    case alRight:
      FAnchors = {TAnchorKind::akRight, TAnchorKind::akTop, TAnchorKind::akBottom};
      break;
    case alClient:
      FAnchors = {TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight, TAnchorKind::akBottom};
      break;
    default:
      // Goes back to left and top only when leaving an alignment that set the anchors itself.
      // Those chosen under alNone or alCustom are kept.
      if (Old != alNone && Old != alCustom) FAnchors = {TAnchorKind::akLeft, TAnchorKind::akTop};
      break;
  }
  RequestAlign();
}

void TControl::SetAlignWithMargins(Boolean Value) {
  if (FAlignWithMargins == Value) return;
  FAlignWithMargins = Value;
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (FAnchors == Value) return;
  FAnchors = Value;
  // New anchors count from the present place and parent size, so setting them does not move the
  // control.
  UpdateAnchorRules();
}

// The rectangle and the parent's client size belong together: AnchorControls works with how far
// the parent has grown since this size was taken, so both must be recorded at the same moment.
void TControl::UpdateAnchorRules() {
  FAnchorOrigin = BoundsRect();
  if (FParent)
    FAnchorParentSize = {FParent->ClientWidth(), FParent->ClientHeight()};
  else
    FAnchorParentSize = {-1, -1};
}

void TControl::SetAutoSize(Boolean Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

// Does nothing unless an override of CanAutoSize supplies a size, as the version in this class
// answers false. The position stays, and the constraints are applied before the comparison, so a
// size they hold back causes no SetBounds.
void TControl::AdjustSize() {
  if (!FAutoSize) return;
  Integer W = FWidth, H = FHeight;
  if (!CanAutoSize(W, H)) return;
  FConstraints.Apply(W, H);
  if (W != FWidth || H != FHeight) SetBounds(FLeft, FTop, W, H);
}

Boolean TControl::CanAutoSize(Integer&, Integer&) {
  return false;
}

// A handler can refuse the change through Result, or alter the size through the two references;
// SetBounds goes on with the numbers left here.
Boolean TControl::CanResize(Integer& NewWidth, Integer& NewHeight) {
  Boolean Result = true;
  if (FHasOnCanResize) FOnCanResize(this, NewWidth, NewHeight, Result);
  return Result;
}

void TControl::Resize() {
  if (FHasOnResize) FOnResize(this);
}

void TControl::SetVisible(Boolean Value) {
  if (FVisible == Value) return;
  // Marks the area before the flag changes and whatever its value: once the control is hidden,
  // Invalidate returns without doing anything and the place it leaves would not be repainted.
  InvalidateControl(true, false);
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, WPARAM(Value));
  if (WasFreed(this)) return;
  RequestAlign();
}

Boolean TControl::Showing() const {
  return FVisible && (!FParent || FParent->Showing());
}

void TControl::SetEnabled(Boolean Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const UnicodeString& Value) {
  if (FText == Value) return;
  FText = Value;
  Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor Value) {
  // The same colour still goes through while FParentColor is on, because a colour of its own has
  // to end the following of the parent.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(Boolean Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(Boolean Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::FontChanged() {
  // A font change that does not come from ChangedParentFont is the control's own choice and ends
  // the following of the parent's font.
  if (!FUpdatingParentFont) FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::ChangedParentFont() {
  if (!FParent || !FParentFont) return;
  // Tells FontChanged, which runs inside Assign, that this is the parent's font, so FParentFont
  // stays on. The scope puts the flag back even when Assign throws.
  FUpdatingParentFont = true;
  TScopeExit Restore([this] { FUpdatingParentFont = false; });
  FFont->Assign(FParent->Font());
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(Boolean Value) {
  FShowHint = Value;
  // A value of its own ends the following, or the parent's next change would overwrite it.
  FParentShowHint = false;
}

void TControl::SetParentShowHint(Boolean Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value && FParent) Perform(CM_PARENTSHOWHINTCHANGED);
}

// A windowed control asks the platform whether its window has the capture. A windowless one has no
// window to ask about and looks at its parent's FCaptureControl.
Boolean TControl::MouseCapture() const {
  if (auto* W = AsWinControl(this)) return W->HandleAllocated() && GetCapture() == W->FHandle;
  return FParent && FParent->FCaptureControl == this;
}

void TControl::SetMouseCapture(Boolean Value) {
  if (MouseCapture() == Value) return;
  if (auto* W = AsWinControl(this)) {
    if (Value)
      SetCapture(W->Handle());
    else
      ReleaseCapture();
    return;
  }
  if (!FParent) return;
  if (Value) {
    // A windowless control cannot hold the platform's capture. Its parent's window takes it
    // instead, and RouteMouse passes the mouse messages on to FCaptureControl.
    FParent->FCaptureControl = this;
    SetCapture(FParent->Handle());
  } else {
    FParent->FCaptureControl = nullptr;
    // Releases the capture only while the parent's window still has it, so that one taken by
    // another window in the meantime is not dropped.
    if (FParent->HandleAllocated() && GetCapture() == FParent->FHandle) ReleaseCapture();
  }
}

[[gnu::always_inline]] inline LRESULT TControl::Deliver(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage Message{Msg, WParam, LParam, 0};
  // Keeps the control's memory until this call returns, so a handler may free the control. Message
  // lies on the stack, so its Result can be read even then.
  TDispatchScope Scope(this);
  // The method pointer is used only when a window procedure was set from outside; otherwise
  // WndProc is called directly.
  if (FWindowProcReplaced)
    FWindowProc(Message);
  else
    WndProc(Message);
  return Message.Result;
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Deliver(Msg, WParam, LParam);
}

void TControl::SetWindowProc(TWndMethod Value) {
  // Setting WndProc itself does not count as a replacement. The flag has to be worked out first,
  // because the next line moves Value away; an empty Value puts WndProc back.
  FWindowProcReplaced = Value && !(Value == TWndMethod(this, &TControl::WndProc));
  FWindowProc = Value ? std::move(Value) : TWndMethod(this, &TControl::WndProc);
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // WMMouse calls Dispatch itself after the mouse events, so the message must not go on to the
      // Dispatch below as well.
      WMMouse(Message);
      return;
    case WM_MOUSEWHEEL:
      WMMouseWheel(Message);
      return;
    default:
      break;
  }
  Dispatch(Message);
}

void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_HITTEST:
      Message.Result = 1;
      return;  // HTCLIENT: the whole rectangle takes the mouse
    case CM_DESIGNHITTEST:
      Message.Result = 0;
      return;
    case CM_MOUSEWHEEL:
      CMMouseWheel(Message);
      return;
    case CM_PARENTFONTCHANGED:
      ChangedParentFont();
      return;
    case CM_PARENTCOLORCHANGED:
      if (FParentColor && FParent) {
        SetColor(FParent->Color());
        // SetColor has just cleared the flag, as it does for a colour set by hand. It goes back on
        // so that the next change of the parent's colour arrives too.
        FParentColor = true;
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
      return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      Invalidate();
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(Message);
      // A message nobody handled goes on to DefaultHandler. For a windowed control that is
      // DefWindowProcW, which passes WM_CONTEXTMENU to the parent window.
      if (Message.Result != 0 || WasFreed(this)) return;
      break;
    default:
      break;
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage&) {}

// Turns a mouse message into events and then hands it to Dispatch. Events may free the control, so
// each step that goes on to use it afterwards asks WasFreed first.
void TControl::WMMouse(TMessage& Message) {
  const TWMMouse M(Message);
  TShiftState Shift = KeysToShiftState(M.Keys());
  TMouseButton Button = mbLeft;
  switch (Message.Msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      Button = mbRight;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      Button = mbMiddle;
      break;
    default:
      break;
  }
  // Only windowed controls take the capture here. For a windowless one its parent has done so in
  // RouteMouse before passing the message on.
  const Boolean Windowed = AsWinControl(this) != nullptr;
  if (Message.Msg == WM_MOUSEMOVE) {
    MouseMove(Shift, M.XPos(), M.YPos());
  } else if (IsMouseButtonDown(Message.Msg)) {
    const Boolean Double =
        Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK;
    if (Button == mbLeft) {
      if (Windowed && FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      FControlState.Include(csLButtonDown);
      // Remembers that the press was on this control: a release without it makes no click. A
      // double click arrives as press, release, double click, release, so a control with
      // csClickEvents and csDoubleClicks gets Click, DblClick and Click.
      if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
    }
    if (Double) {
      Shift.Include(ssDouble);
      if (FControlStyle.Contains(csDoubleClicks)) {
        DblClick();
        if (WasFreed(this)) return;
      }
    }
    MouseDown(Button, Shift, M.XPos(), M.YPos());
  } else {
    if (Button == mbLeft) {
      if (Windowed && FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      FControlState.Exclude(csLButtonDown);
      if (FControlState.Contains(csClicked)) {
        // Cleared before Click runs, so that a release arriving while the handler shows a dialog
        // does not click a second time.
        FControlState.Exclude(csClicked);
        // With the capture on, the release may come from outside the control. Dragging off before
        // letting go thus cancels the click, while MouseUp is still called.
        if (ClientRect().Contains(M.Pos())) {
          Click();
          if (WasFreed(this)) return;
        }
      }
    }
    MouseUp(Button, Shift, M.XPos(), M.YPos());
  }
  if (WasFreed(this)) return;
  Dispatch(Message);
}

void TControl::WMMouseWheel(TMessage& Message) {
  const TPoint P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  // Unlike the other mouse messages the wheel carries a screen point, so it can be looked up as it
  // is. The control under the pointer gets the wheel even when the message came to another window;
  // this control takes it when none is found.
  TControl* Target = FindDragTarget(P, false);
  if (!Target) Target = this;
  Message.Result = Target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TControl::CMMouseWheel(TMessage& Message) {
  const TCMMouseWheel W(Message);
  const TShiftState Shift = KeysToShiftState(W.ShiftState());
  if (DoMouseWheel(Shift, W.WheelDelta(), W.Pos())) {
    Message.Result = 1;
    return;
  }
  if (WasFreed(this)) return;
  // What nobody handled climbs from parent to parent until a DoMouseWheel answers true. At the top
  // the result stays 0.
  if (FParent) Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseDown) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseMove) FOnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseUp) FOnMouseUp(this, Button, Shift, X, Y);
}

// A linked action takes the click in place of FOnClick, which is called only when there is none.
void TControl::Click() {
  if (FActionLink && FActionLink->Action())
    FActionLink->Execute(this);
  else if (FOnClick)
    FOnClick(this);
}

TBasicAction* TControl::Action() const {
  return FActionLink ? FActionLink->Action() : nullptr;
}

void TControl::SetAction(TBasicAction* Value) {
  if (!Value) {
    // Dropping the link leaves the caption, hint and other values the action gave in place.
    FActionLink.reset();
    return;
  }
  // The link is made once and kept for later actions, which replace each other in it.
  if (!FActionLink) FActionLink = CreateActionLink();
  FActionLink->SetAction(Value);
  ActionChange(Value);
}

TOwned<TControlActionLink> TControl::CreateActionLink() {
  return MakeOwned<TControlActionLink>(this);
}

void TControl::ActionChange(TBasicAction* Sender) {
  SetCaption(Sender->Caption());
  SetHint(Sender->Hint());
  // Enabled and Visible come only from actions of the TCustomAction kind; for others the control
  // keeps its own.
  if (auto* A = dynamic_cast<TCustomAction*>(Sender)) {
    SetEnabled(A->Enabled());
    SetVisible(A->Visible());
  }
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// A value counts as linked while the control still shows the same as the action; one set
// differently on the control does not. The other three tests work alike, and without an action
// they answer false.
Boolean TControlActionLink::IsCaptionLinked() const {
  return Action() && FClient->Caption() == Action()->Caption();
}
Boolean TControlActionLink::IsHintLinked() const {
  return Action() && FClient->Hint() == Action()->Hint();
}
Boolean TControlActionLink::IsEnabledLinked() const {
  return CustomAction() && FClient->Enabled() == CustomAction()->Enabled();
}
Boolean TControlActionLink::IsVisibleLinked() const {
  return CustomAction() && FClient->Visible() == CustomAction()->Visible();
}
void TControlActionLink::SetCaption(const UnicodeString& Value) {
  FClient->SetCaption(Value);
}
void TControlActionLink::SetHint(const UnicodeString& Value) {
  FClient->SetHint(Value);
}
void TControlActionLink::SetEnabled(Boolean Value) {
  FClient->SetEnabled(Value);
}
void TControlActionLink::SetVisible(Boolean Value) {
  FClient->SetVisible(Value);
}

void TControl::DblClick() {
  if (FOnDblClick) FOnDblClick(this);
}

Boolean TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  Boolean Handled = false;
  if (FOnMouseWheel) FOnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  // The general handler comes first. The up and down handlers are asked only when it left the
  // movement unhandled: a negative delta goes to Down, a positive one to Up, and 0 stays
  // unhandled.
  if (Handled || WasFreed(this)) return Handled;
  if (WheelDelta < 0) return DoMouseWheelDown(Shift, MousePos);
  if (WheelDelta > 0) return DoMouseWheelUp(Shift, MousePos);
  return false;
}

Boolean TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  Boolean Handled = false;
  if (FOnMouseWheelDown) FOnMouseWheelDown(this, Shift, MousePos, Handled);
  return Handled;
}

Boolean TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  Boolean Handled = false;
  if (FOnMouseWheelUp) FOnMouseWheelUp(this, Shift, MousePos, Handled);
  return Handled;
}

void TControl::WMContextMenu(TMessage& Message) {
  TPoint P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  // From the keyboard (-1, -1): the middle of the control.
  if (P.X == -1 && P.Y == -1) P = ClientToScreen(ClientRect().CenterPoint());
  // A windowless child under the point is asked first.
  if (auto* W = AsWinControl(this)) {
    if (TControl* Child = W->ControlAtPos(ScreenToClient(P), false)) {
      // The child gets the point worked out above, so a request from the keyboard reaches it as
      // the real middle of this control and not as (-1, -1).
      Message.Result = Child->Perform(WM_CONTEXTMENU, Message.WParam, MAKELPARAM(P.X, P.Y));
      if (Message.Result != 0 || WasFreed(this)) return;
    }
  }
  Boolean Handled = false;
  DoContextPopup(ScreenToClient(P), Handled);
  if (WasFreed(this)) return;
  // The handler can set Handled to keep the menu from showing, for example after showing one of
  // its own.
  if (!Handled && FPopupMenu && FPopupMenu->AutoPopup()) {
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(P.X, P.Y);
    Handled = true;
  }
  Message.Result = Handled ? 1 : 0;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu == Value) return;
  // Takes back the request made for the former menu. The one made for the new menu has it report
  // its destruction to Notification, which clears the pointer before it can dangle.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::DoContextPopup(TPoint MousePos, Boolean& Handled) {
  if (FOnContextPopup) FOnContextPopup(this, MousePos, Handled);
}

void TControl::InvalidateControl(Boolean IsVisible, Boolean IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  // The rectangle is in the parent's client coordinates, as a windowless control appears in the
  // parent's window. The last argument asks for the background to be erased, which an opaque
  // control does not need.
  const RECT R{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
  InvalidateRect(FParent->FHandle, &R, !IsOpaque);
}

void TControl::Invalidate() {
  // Most controls asked have no window to draw in yet: that is answered before the style is read.
  if (!FVisible || !FParent || !FParent->FHandle) return;
  InvalidateControl(true, FControlStyle.Contains(csOpaque));
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::ScaleForPPI(Integer NewPPI) {
  // For 144 with a current 96 this scales by 144 / 96, so a width of 100 becomes 150. The same or
  // a non-positive value changes nothing.
  if (!FScaled || NewPPI <= 0 || NewPPI == FCurrentPPI) return;
  ChangeScale(NewPPI, FCurrentPPI);
}

void TControl::ChangeScale(Integer M, Integer D) {
  if (D == 0 || M == D) return;
  // The limits are scaled before the bounds because SetBounds applies them: a control 100 wide
  // with MaxWidth 100 is to become 150 at 144 / 96, and the old maximum would hold it at 100.
  FConstraints.SetMinWidth(MulDiv(FConstraints.MinWidth(), M, D));
  FConstraints.SetMinHeight(MulDiv(FConstraints.MinHeight(), M, D));
  FConstraints.SetMaxWidth(MulDiv(FConstraints.MaxWidth(), M, D));
  FConstraints.SetMaxHeight(MulDiv(FConstraints.MaxHeight(), M, D));
  FMargins->SetBounds(MulDiv(FMargins->Left(), M, D), MulDiv(FMargins->Top(), M, D),
                      MulDiv(FMargins->Right(), M, D), MulDiv(FMargins->Bottom(), M, D));
  // A font that follows the parent is left alone: the parent's scaled font reaches it through
  // CM_PARENTFONTCHANGED, and scaling it here would scale it twice.
  if (!FParentFont) {
    FFont->SetHeight(MulDiv(FFont->Height(), M, D));
    FParentFont = false;
  }
  // Without a parent the position is a place on the screen and not part of a scaled layout, so it
  // stays.
  const Integer L = FParent ? MulDiv(FLeft, M, D) : FLeft;
  const Integer T = FParent ? MulDiv(FTop, M, D) : FTop;
  SetBounds(L, T, MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
  FCurrentPPI = MulDiv(FCurrentPPI, M, D);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FPadding(MakeOwned<TPadding>()) {
  // AsWinControl goes by this flag when it casts, so it is set before anything else can ask.
  FWindowed = true;
  FPadding->SetOnChange([this](TObject*) { Realign(); });
}

TWinControl::~TWinControl() = default;

void TWinControl::BeforeDestruction() {
  // Puts csDestroying on first. AlignControl and RemoveControl look at it, so children leaving one
  // by one cause neither alignments nor change messages.
  Destroying();
  // Children go with their parent, the last first; each leaves the list itself.
  while (!FControls.empty())
    FControls.back()->Free();
  DestroyHandle();
  TControl::BeforeDestruction();
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    // A window belongs to the thread that makes it, and its messages arrive only there, so making
    // one elsewhere would cut it off from the message loop that runs the controls.
    if (GetCurrentThreadId() != MainThreadID()) throw EInvalidOperation(SHandleOnOtherThread);
    CreateHandle();
  }
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = Text();
  Params.Style = FParent ? (WS_CHILD | WS_CLIPSIBLINGS) : WS_POPUP;
  // Keeps what the parent paints out of its child windows.
  Params.Style |= WS_CLIPCHILDREN;
  // A child window follows its own flag. A top-level one also needs FShowing, which UpdateShowing
  // sets before it asks for the window.
  if (Visible() && (FParent || Showing())) Params.Style |= WS_VISIBLE;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  // Handle makes the parent's window when there is none yet, so a child window is not created
  // without its parent.
  Params.WndParent = FParent ? FParent->Handle() : nullptr;
  Params.WindowClass = WNDCLASSW{};
  Params.WindowClass.lpfnWndProc = &TWinControl::InitWndProc;
  Params.WindowClass.hInstance = HInstance;
  Params.WinClassName = ClassName();
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  // The parent's window first: making it makes this one too, among its children.
  if (FParent) FParent->HandleNeeded();
  if (FHandle) return;
  CreateWnd();
  if (!FHandle) return;
  // InitWndProc has entered the same pair if the first messages came through it; writing it again
  // changes nothing.
  WindowControls()[FHandle] = this;
  // The window's place in its siblings' z-order follows the controls' order. A new window comes on
  // top of its siblings: where no later sibling has a window yet it is in its place already.
  auto LaterSiblingHasWindow = [this] {
    const auto& L = FParent->FControls;
    auto It = std::find(L.begin(), L.end(), static_cast<TControl*>(this));
    if (It == L.end()) return true;
    for (++It; It < L.end(); ++It)
      if (auto* W = AsWinControl(*It); W && W->FHandle) return true;
    return false;
  };
  if (FParent && LaterSiblingHasWindow()) {
    for (TControl* C : FParent->FControls) {
      auto* W = AsWinControl(C);
      if (W && W != this && W->FHandle)
        SetWindowPos(W->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Raises the windows in list order, so the last one raised ends on top: with A, B and C in the
    // list, C lies above B and B above A.
    for (TControl* C : FParent->FControls) {
      auto* W = AsWinControl(C);
      if (W && W->FHandle)
        SetWindowPos(W->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // Recorded before the Realign below, so that a later report of the same client size does not
  // align the children again.
  FLastClientSize = {ClientWidth(), ClientHeight()};
  ChildrenHandlesNeeded();
  Realign();
}

void TWinControl::ChildrenHandlesNeeded() {
  // Goes by index and reads the size at each step, because making a window can run handlers that
  // add or remove children, which would invalidate an iterator.
  for (size_t I = 0; I < FControls.size(); ++I)
    if (auto* W = AsWinControl(FControls[I])) W->HandleNeeded();
}

void TWinControl::CreateWnd() {
  TCreateParams Params;
  CreateParams(Params);
  WNDCLASSW Existing;
  // A window class is registered once per class name. What CreateParams puts into WindowClass thus
  // counts only for the first control of that class; later ones use the registered values.
  if (!GetClassInfoW(HInstance, Params.WinClassName.c_str(), &Existing)) {
    Params.WindowClass.lpszClassName = Params.WinClassName.c_str();
    RegisterClassW(&Params.WindowClass);
  }
  CreateWindowHandle(Params);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  // Making a window can lead to another control's window being made inside it. The outer control
  // is remembered and put back, also when the creation throws.
  TWinControl* Outer = CreatingControl();
  CreatingControl() = this;
  FControlState.Include(csCreating);
  TScopeExit Restore([this, Outer] {
    CreatingControl() = Outer;
    FControlState.Exclude(csCreating);
  });
  const HWND Wnd = CreateWindowExW(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(),
                                   Params.Style, Params.X, Params.Y, Params.Width, Params.Height,
                                   Params.WndParent, nullptr, HInstance, nullptr);
  if (!Wnd) {
    // The first messages may already have bound a handle to this control before the creation
    // failed. Entry and field are both cleared, so the control counts as having no window.
    WindowControls().erase(FHandle);
    FHandle = nullptr;
    throw EOSError(u"The control's window could not be made");
  }
  FHandle = Wnd;
}

LRESULT TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto& Map = WindowControls();
  auto It = Map.find(Wnd);
  TWinControl* Control = It != Map.end() ? It->second : nullptr;
  // The first message of a window being made: its handle is not in the map yet. Since the creating
  // control must still be without a handle, it takes one window only, and another window made
  // during the creation is not mistaken for its own.
  if (!Control && CreatingControl() && !CreatingControl()->FHandle) {
    Control = CreatingControl();
    Control->FHandle = Wnd;
    Map[Wnd] = Control;
  }
  if (!Control) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage Message{Msg, WParam, LParam, 0};
  Control->MainWndProc(Message);
  return Message.Result;
}

void TWinControl::MainWndProc(TMessage& Message) {
  TDispatchScope Scope(this);
  // Counts the handlers running on this window, nested ones included. RecreateWnd looks at it to
  // decide whether the window may be replaced now.
  ++FInOwnHandler;
  // Runs before Scope ends, as it is declared after it, so the record can still say whether the
  // control lives. A destroyed control's counter is not touched.
  TScopeExit Leave([this, &Scope] {
    if (Scope.Alive()) --FInOwnHandler;
  });
  if (FWindowProcReplaced)
    FWindowProc(Message);
  else
    WndProc(Message);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // The children go first, each clearing its own handle and map entry. Destroying this window
  // would take the child windows with it and leave those controls holding dead handles.
  for (TControl* C : FControls)
    if (auto* W = AsWinControl(C)) W->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  FControlState.Include(csDestroyingHandle);
  TScopeExit Restore([this] { FControlState.Exclude(csDestroyingHandle); });
  const HWND Wnd = FHandle;
  FCaptureControl = nullptr;
  DestroyWindow(Wnd);
  // The entry stays until DestroyWindow has returned, so the messages it sends while the window
  // goes still reach the control.
  WindowControls().erase(Wnd);
  FHandle = nullptr;
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  // Never under the window's own handler or paint: the window would go from under it.
  if (FInOwnHandler > 0) {
    // Several requests made inside one handler become a single posted message; the flag is cleared
    // when that message arrives.
    if (!FRecreatePosted) {
      FRecreatePosted = true;
      PostMessageW(FHandle, CM_RECREATEWND, 0, 0);
    }
    return;
  }
  DestroyHandle();
  HandleNeeded();
}

void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  for (TControl* P = this; P; P = P->FParent)
    if (P == AControl) throw EInvalidOperation(SControlParentSetToSelf);
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  // A new child comes to the end of the list, which is the top of the z-order.
  FControls.push_back(AControl);
  AControl->FParent = this;
  auto* W = AsWinControl(AControl);
  if (W) {
    FTabList.push_back(W);
    // ApplyDoubleBuffered, unlike SetDoubleBuffered, leaves FParentDoubleBuffered on, so the child
    // goes on following.
    if (W->FParentDoubleBuffered) W->ApplyDoubleBuffered(FDoubleBuffered);
  }
  AControl->ParentChanged();
  // Sent as soon as the child is in the list, before its window is made and it is aligned.
  // CM_CONTROLCHANGE below follows when both are done.
  Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 1);
  if (W && FHandle) W->HandleNeeded();
  if (W) W->UpdateShowing();
  AControl->Invalidate();
  // An unaligned child with the plain left and top anchors leaves the layout as it is, so only
  // other children, or a parent that sizes itself, need an alignment.
  if (AControl->Align() != alNone ||
      AControl->Anchors() != TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop} || AutoSize())
    Realign();
  Perform(CM_CONTROLCHANGE, WPARAM(AControl), 1);
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto It = std::find(FControls.begin(), FControls.end(), AControl);
  if (It == FControls.end()) return;
  AControl->Invalidate();
  if (auto* W = AsWinControl(AControl)) {
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), W), FTabList.end());
    // The window goes while FParent is still set, so handlers it calls find the control in its old
    // place.
    W->DestroyHandle();
  }
  if (FCaptureControl == AControl) {
    FCaptureControl = nullptr;
    if (FHandle && GetCapture() == FHandle) ReleaseCapture();
  }
  if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(AControl);
  // Looked up again instead of using It: the calls above can run handlers that change the list,
  // after which the first iterator would no longer be valid.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  if (!ComponentState().Contains(csDestroying)) {
    Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 0);
    Perform(CM_CONTROLCHANGE, WPARAM(AControl), 0);
    if (AControl->Align() != alNone || AutoSize()) Realign();
  }
}

Boolean TWinControl::ContainsControl(const TControl* AControl) const {
  for (const TControl* C = AControl; C; C = C->FParent)
    if (C == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, Boolean AllowDisabled, Boolean AllowWinControls) {
  // Goes from the end of the list, so the topmost child answers first. Hidden children are passed
  // over, disabled ones unless allowed, and one that answers CM_HITTEST with 0 lets the search go
  // on to what lies beneath.
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* C = *It;
    if (!AllowWinControls && AsWinControl(C)) continue;
    if (!C->Visible() || (!C->Enabled() && !AllowDisabled)) continue;
    if (!C->BoundsRect().Contains(Pos)) continue;
    const TPoint Local{Pos.X - C->Left(), Pos.Y - C->Top()};
    if (C->Perform(CM_HITTEST, 0, MAKELPARAM(Local.X, Local.Y)) != 0) return C;
  }
  return nullptr;
}

TControl* TWinControl::FindChildControl(const UnicodeString& ControlName, Boolean Recurse) const {
  // Looks through its own children before going deeper, so a direct child is found ahead of a
  // nested one with the same name.
  for (TControl* C : FControls)
    if (SameText(C->Name(), ControlName)) return C;
  if (Recurse)
    for (TControl* C : FControls)
      if (auto* W = AsWinControl(C))
        if (TControl* Found = W->FindChildControl(ControlName, true)) return Found;
  return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
  for (size_t I = 0; I < FControls.size(); ++I) {
    TControl* C = FControls[I];
    Message.Result = C->Deliver(Message.Msg, Message.WParam, Message.LParam);
    // The first non-zero answer ends the round, so later children do not see a message that was
    // already taken.
    if (WasFreed(this) || Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  for (size_t I = 0; I < FControls.size(); ++I) {
    // Sends to the children regardless of what they answer; each one decides by its own flag
    // whether it follows the change.
    FControls[I]->Deliver(Msg, 0, 0);
    if (WasFreed(this)) return;
  }
}

// ---- Alignment

void TWinControl::EnableAlign() {
  // Calls to DisableAlign nest, and only the last EnableAlign aligns. Requests made in between
  // merely set FAlignPending and so end in a single Realign. A surplus call does not take the
  // level below 0.
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignPending) {
    FAlignPending = false;
    Realign();
  }
}

void TWinControl::Realign() {
  AlignControl(nullptr);
}

void TWinControl::AlignControl(TControl*) {
  // A request is dropped while the control is being destroyed, kept for EnableAlign while
  // alignment is off, and turned into one more pass while an alignment is running. Otherwise all
  // children are aligned now, whichever of them asked.
  if (ComponentState().Contains(csDestroying)) return;
  if (AlignDisabled()) {
    FAlignPending = true;
    return;
  }
  if (FAligning) {
    FAlignRequested = true;
    return;
  }
  RunAlignPasses();
}

void TWinControl::RunAlignPasses() {
  FAligning = true;
  {
    TScopeExit Done([this] {
      if (!WasFreed(this)) FAligning = false;
    });
    Integer Passes = 0;
    do {
      // Cleared before the pass, so that a request made by a resize handler during it is seen
      // afterwards and brings another pass, up to MaxAlignPasses.
      FAlignRequested = false;
      TRect R = ClientRect();
      AlignControls(nullptr, R);
      if (WasFreed(this)) return;
      ++Passes;
    } while (FAlignRequested && Passes < MaxAlignPasses);
    if (FAlignRequested) {
      FAlignRequested = false;
      LogAlignLoopOnce();
    }
  }
  // Comes after the scope that clears FAligning, so the size chosen here can cause an alignment of
  // its own. It is left out while the parent is placing this control, whose size is the parent's
  // to decide.
  if (AutoSize() && !FControlState.Contains(csAligning)) AdjustSize();
}

void TWinControl::AdjustClientRect(TRect& Rect) {
  Rect.Left += FPadding->Left();
  Rect.Top += FPadding->Top();
  Rect.Right -= FPadding->Right();
  Rect.Bottom -= FPadding->Bottom();
}

void TWinControl::AlignControls(TControl*, TRect& Rect) {
  AdjustClientRect(Rect);
  // The scratch lists live on between calls; a nested call finds them taken and makes its own.
  static std::array<std::vector<TControl*>, 5> Scratch;
  std::array<std::vector<TControl*>, 5> Lists;
  std::swap(Lists, Scratch);
  TScopeExit GiveBack([&Lists] { std::swap(Scratch, Lists); });
  // In the kinds' order (alTop, alBottom, alLeft, alRight, alClient), each kind in creation order
  // first, then by its position. One walk over the children puts each aligned one in its kind's
  // list.
  constexpr uint8_t NoKind = 0xFF;
  constexpr uint8_t KindOrder[] = {NoKind, 0, 1, 2, 3, 4, NoKind};  // by TAlign
  static_assert(sizeof(KindOrder) == size_t(alCustom) + 1);
  for (auto& L : Lists)
    L.clear();
  for (TControl* C : FControls) {
    const uint8_t K = KindOrder[size_t(C->FAlign)];
    // A hidden child takes no room, which is why SetVisible asks for an alignment.
    if (K != NoKind && C->FVisible) Lists[K].push_back(C);
  }
  auto Sort = [](std::vector<TControl*>& L, auto Before) {
    // Once aligned, the children stay in this order: most passes only check it. Those placed from
    // the far side (alBottom, alRight) usually come in creation order exactly reversed, with no
    // two at one position, where reversing them is the stable sort.
    if (std::is_sorted(L.begin(), L.end(), Before)) return;
    // Finds no pair only when each control belongs strictly before its neighbour to the left.
    // Bottom-aligned children with tops 60, 70 and 80 are such a list, and reversing it gives the
    // wanted 80, 70, 60.
    if (std::adjacent_find(L.begin(), L.end(), [&Before](const TControl* A, const TControl* B) {
          return !Before(B, A);
        }) == L.end()) {
      std::reverse(L.begin(), L.end());
      return;
    }
    std::stable_sort(L.begin(), L.end(), Before);
  };
  // The present position decides the order within a kind: with top-aligned children at 0, 20 and
  // 40, setting the third one's Top to 10 moves it between the other two.
  Sort(Lists[0], [](const TControl* A, const TControl* B) { return A->FTop < B->FTop; });
  Sort(Lists[1], [](const TControl* A, const TControl* B) { return A->FTop > B->FTop; });
  Sort(Lists[2], [](const TControl* A, const TControl* B) { return A->FLeft < B->FLeft; });
  Sort(Lists[3], [](const TControl* A, const TControl* B) { return A->FLeft > B->FLeft; });
  // Each child takes its strip off Rect and the next kinds share the rest. In 200 x 100, a top
  // child 20 high leaves 80 in height, a left child 50 wide gets those 80, and a client child is
  // placed at (50, 20) with 150 x 80.
  for (const auto& L : Lists)
    for (TControl* C : L) {
      AlignSingleControl(C, Rect);
      if (WasFreed(this)) return;
    }
  AnchorControls();
}

void TWinControl::AlignSingleControl(TControl* C, TRect& Rect) {
  const TRect M = MarginsOf(C);
  Integer W = C->Width(), H = C->Height();
  switch (C->Align()) {
    case alTop:
    case alBottom:
      W = Rect.Width() - M.Left - M.Right;
      break;
    case alLeft:
    case alRight:
      H = Rect.Height() - M.Top - M.Bottom;
      break;
    case alClient:
      W = Rect.Width() - M.Left - M.Right;
      H = Rect.Height() - M.Top - M.Bottom;
      break;
    default:
      break;
  }
  // Earlier children may have used up more than there was, which leaves Rect with a negative size.
  W = std::max(W, 0);
  H = std::max(H, 0);
  // Applied before the placing, so the strip taken off Rect has the size the child really gets.
  C->Constraints()->Apply(W, H);
  TRect Placed;
  switch (C->Align()) {
    case alTop:
      Placed = TRect(Rect.Left + M.Left, Rect.Top + M.Top, Rect.Left + M.Left + W, Rect.Top + M.Top + H);
      // The strip includes both margins: a child 20 high with margins of 3 above and below is
      // placed 3 down and takes 26.
      Rect.Top += H + M.Top + M.Bottom;
      break;
    case alBottom:
      Placed = TRect(Rect.Left + M.Left, Rect.Bottom - M.Bottom - H, Rect.Left + M.Left + W,
                     Rect.Bottom - M.Bottom);
      Rect.Bottom -= H + M.Top + M.Bottom;
      break;
    case alLeft:
      Placed = TRect(Rect.Left + M.Left, Rect.Top + M.Top, Rect.Left + M.Left + W, Rect.Top + M.Top + H);
      Rect.Left += W + M.Left + M.Right;
      break;
    case alRight:
      // Right-aligned children are placed back from the right edge, so a width the constraints
      // changed still ends at the margin.
      Placed = TRect(Rect.Right - M.Right - W, Rect.Top + M.Top, Rect.Right - M.Right, Rect.Top + M.Top + H);
      Rect.Right -= W + M.Left + M.Right;
      break;
    // A client child leaves Rect as it is, so several of them lie over each other on the same
    // area.
    default:
      Placed = TRect(Rect.Left + M.Left, Rect.Top + M.Top, Rect.Left + M.Left + W, Rect.Top + M.Top + H);
      break;
  }
  // A child already in its place is left alone: setting the same bounds changes nothing.
  if (Placed == C->BoundsRect()) return;
  C->SetAlignedBounds(Placed);
}

void TWinControl::AnchorControls() {
  const Integer CW = ClientWidth(), CH = ClientHeight();
  for (size_t I = 0; I < FControls.size(); ++I) {
    TControl* C = FControls[I];
    // With the plain left and top anchors the parent's size has no influence, so nothing has to be
    // worked out.
    if (C->Align() != alNone || C->Anchors() == TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop}) continue;
    const TPoint Ref = C->AnchorParentSize();
    if (Ref.X < 0 || Ref.Y < 0) continue;
    const TRect O = C->AnchorOrigin();
    const TAnchors A = C->Anchors();
    Integer L = O.Left, T = O.Top, W = O.Width(), H = O.Height();
    // Take a recorded parent width of 200, now 260, and a child at 10 with width 50. Held on both
    // sides it becomes 110 wide; held on the right alone it moves to 70. Held on neither, its
    // middle 35 is scaled to 45.5, rounded to 46, and less half the width its left is 21. The
    // vertical side follows the same rules.
    if (A.Contains(TAnchorKind::akLeft) && A.Contains(TAnchorKind::akRight))
      W = O.Width() + CW - Ref.X;
    else if (A.Contains(TAnchorKind::akRight))
      L = O.Left + CW - Ref.X;
    else if (!A.Contains(TAnchorKind::akLeft) && Ref.X > 0)
      L = MulDiv(O.Left + O.Width() / 2, CW, Ref.X) - O.Width() / 2;
    if (A.Contains(TAnchorKind::akTop) && A.Contains(TAnchorKind::akBottom))
      H = O.Height() + CH - Ref.Y;
    else if (A.Contains(TAnchorKind::akBottom))
      T = O.Top + CH - Ref.Y;
    else if (!A.Contains(TAnchorKind::akTop) && Ref.Y > 0)
      T = MulDiv(O.Top + O.Height() / 2, CH, Ref.Y) - O.Height() / 2;
    // The numbers start from the recorded rectangle and not from the present one, so a child
    // squeezed to width 0 gets its width back when the parent grows again.
    C->SetAlignedBounds(TRect(L, T, L + std::max(W, 0), T + std::max(H, 0)));
    if (WasFreed(this)) return;
  }
}

Boolean TWinControl::CanAutoSize(Integer& NewWidth, Integer& NewHeight) {
  Integer Right = 0, Bottom = 0;
  Boolean Any = false;
  for (TControl* C : FControls) {
    if (!C->Visible()) continue;
    const TRect M = MarginsOf(C);
    Right = std::max(Right, C->Left() + C->Width() + M.Right);
    Bottom = std::max(Bottom, C->Top() + C->Height() + M.Bottom);
    Any = true;
  }
  // Without a visible child there is nothing to measure, and the size stays instead of shrinking
  // to nothing.
  if (!Any) return false;
  const TRect Client = ClientRect();
  // The children's positions already count from the client's left edge, so only the right padding
  // is added, then the difference between outer and client width. With the last child ending at
  // 80, a padding of 5 and a frame of 16, the width becomes 101.
  NewWidth = Right + FPadding->Right() + (Width() - Client.Width());
  NewHeight = Bottom + FPadding->Bottom() + (Height() - Client.Height());
  return true;
}

// ---- Geometry

void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TWinControl::BoundsSet(Boolean SizeChanged) {
  if (FHandle) {
    // SetWindowPos sends WM_WINDOWPOSCHANGED before it returns. With this flag on, Dispatch does
    // not read the bounds back or report the same resize a second time.
    FSettingBounds = true;
    TScopeExit Done([this] {
      if (!WasFreed(this)) FSettingBounds = false;
    });
    SetWindowPos(FHandle, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (WasFreed(this)) return;
  }
  if (SizeChanged) ClientSizeChanged();
}

void TWinControl::ClientSizeChanged() {
  const TPoint Size{ClientWidth(), ClientHeight()};
  // One change of size can be reported from BoundsSet and from WM_WINDOWPOSCHANGED; comparing with
  // the last client size aligns the children once for it.
  if (Size.X == FLastClientSize.X && Size.Y == FLastClientSize.Y) return;
  FLastClientSize = Size;
  Realign();
}

TRect TWinControl::ClientRect() const {
  RECT R;
  // With a window this is the platform's client area, without borders and scroll bars. Before
  // there is one the whole size stands in for it.
  if (FHandle && GetClientRect(FHandle, &R)) return {R.left, R.top, R.right, R.bottom};
  return TControl::ClientRect();
}

TPoint TWinControl::ClientOrigin() const {
  if (FHandle) {
    POINT P{0, 0};
    ::ClientToScreen(FHandle, &P);
    return {P.x, P.y};
  }
  return TControl::ClientOrigin();
}

Boolean TWinControl::Showing() const {
  // A stored answer, kept up to date by UpdateShowing, so asking does not climb the parent chain.
  return FShowing;
}

void TWinControl::UpdateShowing() {
  const Boolean Now = Visible() && (!FParent || FParent->Showing());
  if (Now == FShowing) return;
  // Stored before the window is made below, because CreateParams asks Showing to decide on
  // WS_VISIBLE.
  FShowing = Now;
  if (Now && !FParent) HandleNeeded();
  Perform(CM_SHOWINGCHANGED);
  if (WasFreed(this)) return;
  for (size_t I = 0; I < FControls.size(); ++I) {
    auto* W = AsWinControl(FControls[I]);
    // A hidden child counts as not showing whatever its parent does, so its part of the tree needs
    // no visit.
    if (W && W->Visible()) W->UpdateShowing();
  }
}

void TWinControl::SetEnabled(Boolean Value) {
  TControl::SetEnabled(Value);
}

void TWinControl::ScaleForPPI(Integer NewPPI) {
  if (!Scaled() || NewPPI <= 0 || NewPPI == CurrentPPI()) return;
  DisableAlign();
  TScopeExit Enable([this] { EnableAlign(); });
  ChangeScale(NewPPI, CurrentPPI());
}

void TWinControl::ChangeScale(Integer M, Integer D) {
  if (D == 0 || M == D) return;
  // The children are scaled from their own numbers, and an alignment in between would move them on
  // top of that. Ending the scope brings the one alignment that is needed.
  DisableAlign();
  TScopeExit Enable([this] { EnableAlign(); });
  FPadding->SetBounds(MulDiv(FPadding->Left(), M, D), MulDiv(FPadding->Top(), M, D),
                      MulDiv(FPadding->Right(), M, D), MulDiv(FPadding->Bottom(), M, D));
  // This control's bounds come before the children's: a child whose bounds change records its
  // parent's client size as its anchor base, and that has to be the scaled size, or the closing
  // alignment would stretch it again.
  TControl::ChangeScale(M, D);
  for (size_t I = 0; I < FControls.size(); ++I)
    FControls[I]->ChangeScale(M, D);
}

void TWinControl::SetZOrder(Boolean TopMost) {
  TControl::SetZOrder(TopMost);
  // Moves the window as the list was changed, so painting, hit testing and the platform's z-order
  // agree.
  if (FHandle)
    SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- Tab order and focus

Integer TWinControl::TabOrder() const {
  if (!FParent) return -1;
  const auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : Integer(It - L.begin());
}

void TWinControl::SetTabOrder(Integer Value) {
  if (!FParent) return;
  auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  if (It == L.end()) return;
  L.erase(It);
  // Clamped after the control was taken out, so the upper end is its last possible place: with
  // three siblings the list now holds two, and 10 becomes 2.
  Value = std::clamp(Value, 0, Integer(L.size()));
  L.insert(L.begin() + Value, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* W : FTabList) {
    // A control comes before its own children, and those before its next sibling, so tabbing goes
    // through a container before it moves on.
    List.push_back(W);
    W->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, Boolean GoForward, Boolean CheckTabStop,
                                          Boolean CheckParent) {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  const Integer Count = Integer(List.size());
  auto It = std::find(List.begin(), List.end(), CurControl);
  // When CurControl is not in the list the search starts one step outside it: forward from Count -
  // 1, so the first step comes to 0, and backward from 0, so the first step comes to Count - 1.
  Integer Start = It == List.end() ? (GoForward ? Count - 1 : 0) : Integer(It - List.begin());
  Integer I = Start;
  // Looks at each entry at most once, going round the end of the list, and gives nullptr when it
  // is back at CurControl or nothing fits.
  for (Integer Step = 0; Step < Count; ++Step) {
    I = GoForward ? (I + 1) % Count : (I + Count - 1) % Count;
    TWinControl* C = List[size_t(I)];
    if (C == CurControl) break;
    if (CheckTabStop && !C->TabStop()) continue;
    if (CheckParent && CurControl && C->Parent() != CurControl->Parent()) continue;
    if (C->CanFocus()) return C;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, Boolean GoForward, Boolean CheckTabStop) {
  // With tab stops the search covers controls at all depths; without them it is held to the
  // siblings of CurControl.
  if (TWinControl* Next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop))
    Next->SetFocus();
}

Boolean TWinControl::CanFocus() const {
  // A hidden or disabled control anywhere up the chain rules out the focus, even when this one is
  // visible and enabled itself.
  for (const TControl* C = this; C; C = C->Parent())
    if (!C->Visible() || !C->Enabled()) return false;
  return true;
}

Boolean TWinControl::Focused() const {
  return FHandle && GetFocus() == FHandle;
}

void TWinControl::SetFocus() {
  // Inside a form the form moves the focus, so that its record of the focused control stays right.
  // Without a form the window is focused directly.
  if (TCustomForm* Form = GetParentForm(this)) {
    Form->FocusControl(this);
    return;
  }
  ::SetFocus(Handle());
}

void TWinControl::DoEnter() {
  if (FOnEnter) FOnEnter(this);
}

void TWinControl::DoExit() {
  if (FOnExit) FOnExit(this);
}

void TWinControl::SetDoubleBuffered(Boolean Value) {
  // A value of its own ends the following of the parent; ApplyDoubleBuffered leaves that flag
  // alone, so it can also hand the parent's value down.
  FParentDoubleBuffered = false;
  ApplyDoubleBuffered(Value);
}

void TWinControl::ApplyDoubleBuffered(Boolean Value) {
  FDoubleBuffered = Value;
  for (TControl* C : FControls)
    if (auto* W = AsWinControl(C); W && W->FParentDoubleBuffered) W->ApplyDoubleBuffered(Value);
}

void TWinControl::SetParentDoubleBuffered(Boolean Value) {
  FParentDoubleBuffered = Value;
  if (Value && FParent) ApplyDoubleBuffered(FParent->DoubleBuffered());
}

void TWinControl::SetParentBackground(Boolean Value) {
  if (Value == ParentBackground()) return;
  if (Value)
    FControlStyle.Include(csParentBackground);
  else
    FControlStyle.Exclude(csParentBackground);
  Invalidate();
}

// ---- Painting

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::PaintTo(HDC DC, Integer X, Integer Y) {
  const Integer Saved = SaveDC(DC);
  TScopeExit Restore([DC, Saved] { RestoreDC(DC, Saved); });
  POINT Org;
  GetWindowOrgEx(DC, &Org);
  // Lowering the origin by X and Y moves the drawing right and down: with an origin of 0 and X =
  // 10, logical 0 lands on device 10. The clip below is in logical coordinates and so has to come
  // after this.
  SetWindowOrgEx(DC, Org.x - X, Org.y - Y, nullptr);
  IntersectClipRect(DC, 0, 0, ClientWidth(), ClientHeight());
  Perform(WM_ERASEBKGND, WPARAM(DC), LPARAM(DC));
  Perform(WM_PRINTCLIENT, WPARAM(DC), PRF_CLIENT);
}

void TWinControl::EraseBackground(HDC DC) {
  const TRect C = ClientRect();
  if (ParentBackground() && FParent) {
    // What the parent shows under this control: its erase and client paint, moved so that the
    // parent's point under our top-left lands on our (0, 0).
    const Integer Saved = SaveDC(DC);
    TScopeExit Restore([DC, Saved] { RestoreDC(DC, Saved); });
    // Clipped before the origin moves, while coordinates still count from this control's corner.
    // The parent can then draw its whole area and only this part shows.
    IntersectClipRect(DC, 0, 0, C.Width(), C.Height());
    POINT Org;
    GetWindowOrgEx(DC, &Org);
    SetWindowOrgEx(DC, Org.x + Left(), Org.y + Top(), nullptr);
    FParent->Perform(WM_ERASEBKGND, WPARAM(DC), LPARAM(DC));
    FParent->Perform(WM_PRINTCLIENT, WPARAM(DC), PRF_CLIENT);
    return;
  }
  const HBRUSH Brush = CreateSolidBrush(COLORREF(ColorToRGB(Color())));
  const RECT R{C.Left, C.Top, C.Right, C.Bottom};
  FillRect(DC, &R, Brush);
  DeleteObject(Brush);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintHandler(TMessage& Message) {
  HDC DC = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT PS;
  // A non-zero WParam is a device context the caller supplied, as DoubleBufferedPaint does.
  // BeginPaint and EndPaint then both stay out, since they belong together and to the window's own
  // paint.
  if (!DC) DC = BeginPaint(FHandle, &PS);
  TScopeExit End([this, &Message, &PS] {
    if (!Message.WParam && !WasFreed(this)) EndPaint(FHandle, &PS);
  });
  if (!DC) return;
  {
    // A scope of its own: the exclusions must be undone before PaintControls, because the opaque
    // children draw in just those rectangles.
    const Integer Saved = SaveDC(DC);
    TScopeExit Restore([DC, Saved] { RestoreDC(DC, Saved); });
    // Opaque windowless children cover their rectangles: the window does not paint under them.
    for (TControl* C : FControls)
      if (!AsWinControl(C) && C->Visible() && C->ControlStyle().Contains(csOpaque))
        ExcludeClipRect(DC, C->Left(), C->Top(), C->Left() + C->Width(), C->Top() + C->Height());
    PaintWindow(DC);
  }
  if (WasFreed(this)) return;
  PaintControls(DC, nullptr);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  size_t Start = 0;
  if (First) {
    // Painting starts with First and goes on to what lies above it; when First is not a child of
    // this control, all are painted.
    auto It = std::find(FControls.begin(), FControls.end(), First);
    if (It != FControls.end()) Start = size_t(It - FControls.begin());
  }
  RECT Clip;
  GetClipBox(DC, &Clip);
  const TRect ClipRect{Clip.left, Clip.top, Clip.right, Clip.bottom};
  // The opaque windowless children, by their z-order index: what they cover below them is theirs.
  std::vector<size_t> Opaque;
  for (size_t I = Start; I < FControls.size(); ++I) {
    const TControl* C = FControls[I];
    if (!C->IsWindowed() && C->Visible() && C->ControlStyle().Contains(csOpaque)) Opaque.push_back(I);
  }
  // Each child's paint is wrapped in SaveDC and RestoreDC, so the origin is the same for all of
  // them: asked once.
  POINT Org;
  GetWindowOrgEx(DC, &Org);
  for (size_t I = Start; I < FControls.size(); ++I) {
    TControl* C = FControls[I];
    if (C->IsWindowed() || !C->Visible()) continue;
    const TRect B = C->BoundsRect();
    if (!B.IntersectsWith(ClipRect)) continue;
    const Integer Saved = SaveDC(DC);
    TScopeExit Restore([DC, Saved] { RestoreDC(DC, Saved); });
    IntersectClipRect(DC, B.Left, B.Top, B.Right, B.Bottom);
    for (size_t J : Opaque) {
      const TControl* Above = FControls[J];
      // Only a child higher in the z-order covers this one. Cutting its rectangle out keeps the
      // lower child from drawing where it would be painted over at once, which would flicker.
      if (J > I && Above->BoundsRect().IntersectsWith(B))
        ExcludeClipRect(DC, Above->Left(), Above->Top(), Above->Left() + Above->Width(),
                        Above->Top() + Above->Height());
    }
    // Puts the child's top-left corner at its own (0, 0). The clips above are in the parent's
    // coordinates and so have to be set first.
    SetWindowOrgEx(DC, Org.x - B.Left, Org.y - B.Top, nullptr);
    C->Deliver(WM_PAINT, WPARAM(DC), 0);
    if (WasFreed(this)) return;
  }
}

void TWinControl::DoubleBufferedPaint(TMessage& Message) {
  PAINTSTRUCT PS;
  const HDC DC = BeginPaint(FHandle, &PS);
  TScopeExit End([this, &PS] {
    if (!WasFreed(this)) EndPaint(FHandle, &PS);
  });
  if (!DC) return;
  const RECT R = PS.rcPaint;
  const Integer W = R.right - R.left, H = R.bottom - R.top;
  // Nothing needs painting, and a bitmap without a size would be of no use; EndPaint still runs at
  // the end of the scope.
  if (W <= 0 || H <= 0) return;
  const HDC MemDC = CreateCompatibleDC(DC);
  const HBITMAP Bitmap = CreateCompatibleBitmap(DC, W, H);
  const HGDIOBJ Old = SelectObject(MemDC, Bitmap);
  TScopeExit Free([MemDC, Bitmap, Old] {
    // A bitmap cannot be deleted while it is selected into a device context, so the former one
    // goes back first.
    SelectObject(MemDC, Old);
    DeleteObject(Bitmap);
    DeleteDC(MemDC);
  });
  // The bitmap covers just the area to repaint, yet the handlers draw in the window's coordinates.
  // For an area from (40, 30) to (100, 80) the bitmap is 60 x 50 and the window's point (40, 30)
  // falls on its first pixel. For the same reason BitBlt reads from R.left and R.top.
  SetWindowOrgEx(MemDC, R.left, R.top, nullptr);
  Perform(WM_ERASEBKGND, WPARAM(MemDC), LPARAM(MemDC));
  if (WasFreed(this)) return;
  // The device context in WParam makes Dispatch choose PaintHandler; with 0 it would come back to
  // this method without end.
  Perform(WM_PAINT, WPARAM(MemDC), 0);
  if (WasFreed(this)) return;
  BitBlt(DC, R.left, R.top, W, H, MemDC, R.left, R.top, SRCCOPY);
  (void)Message;
}

// ---- Messages

namespace {

// WM_SETCURSOR of the window the pointer is in: the screen's cursor while one is set, else the
// cursor of the deepest enabled control under the pointer (a windowless child, or the control
// itself), the first one up its parent chain within this window that names one. False leaves
// the choice to the window's default: a parent's choice, the class cursor, the borders' sizing
// cursors.
Boolean SetCursorOfControls(TWinControl* Control, const TMessage& Message) {
  // DefWindowProcW offers a child window's WM_SETCURSOR to its parents first, with the child's
  // handle in WParam. A parent declines it here, so the child's own controls make the choice.
  if (!Control->HandleAllocated() || reinterpret_cast<HWND>(Message.WParam) != Control->Handle())
    return false;
  TCursor Cursor = Screen()->Cursor();
  if (Cursor == crDefault) {
    if (static_cast<short>(LOWORD(Message.LParam)) != HTCLIENT) return false;
    POINT P;
    if (!GetCursorPos(&P)) return false;
    TControl* C = Control->ControlAtPos(Control->ScreenToClient(TPoint(P.x, P.y)), true);
    if (!C) C = Control;
    // Climbs until a control names a cursor and stops after Control, as the windows further up are
    // not asked here. Disabled controls are passed over, though ControlAtPos may have found one.
    for (; C && Cursor == crDefault; C = C == Control ? nullptr : C->Parent())
      if (C->Enabled()) Cursor = C->Cursor();
    if (Cursor == crDefault) return false;
  }
  ::SetCursor(Screen()->Cursors(Cursor));
  return true;
}

}  // namespace

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      if (RouteMouse(Message)) return;
      break;
    default:
      break;
  }
  TControl::WndProc(Message);
}

Boolean TWinControl::RouteMouse(TMessage& Message) {
  const TWMMouse M(Message);
  // A child that holds the capture gets the message wherever the pointer is; otherwise the topmost
  // enabled windowless child under it does.
  TControl* Target = FCaptureControl;
  if (!Target) Target = ControlAtPos(M.Pos(), false);
  if (!Target) return false;
  if (IsMouseButtonDown(Message.Msg) && Target->ControlStyle().Contains(csCaptureMouse)) {
    FCaptureControl = Target;
    if (GetCapture() != Handle()) SetCapture(FHandle);
  }
  // The coordinates are made to count from the child's corner. They can be negative while the
  // child holds the capture: with X at 30 and the child at 50 it gets -20, which the signed
  // reading of the lParam restores.
  const LPARAM Local = MAKELPARAM(M.XPos() - Target->Left(), M.YPos() - Target->Top());
  Message.Result = Target->Perform(Message.Msg, Message.WParam, Local);
  if (WasFreed(this)) return true;
  // On a release WParam tells which buttons are still down. The capture ends with the last of
  // them, so letting go of the left button while the right one is held does not break it off.
  if (IsMouseButtonUp(Message.Msg) && FCaptureControl &&
      (Message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
    FCaptureControl = nullptr;
    if (GetCapture() == FHandle) ReleaseCapture();
  }
  return true;
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETCURSOR:
      if (SetCursorOfControls(this, Message)) {
        Message.Result = 1;
        return;
      }
      DefaultHandler(Message);
      // Neither a parent nor the window class chose one: the arrow, not the last one shown.
      if (Message.Result == 0 && reinterpret_cast<HWND>(Message.WParam) == FHandle &&
          static_cast<short>(LOWORD(Message.LParam)) == HTCLIENT) {
        ::SetCursor(Screen()->DefaultCursor());
        Message.Result = 1;
      }
      return;
    case WM_PAINT:
      // Double buffering is for the window's own paint. A paint into a given device context,
      // including the second step of DoubleBufferedPaint, is drawn straight into it.
      if (Message.WParam == 0 && FDoubleBuffered)
        DoubleBufferedPaint(Message);
      else
        PaintHandler(Message);
      return;
    case WM_PRINTCLIENT:
      if (Message.LParam & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, Message.WParam, Message.WParam);
      if (WasFreed(this)) return;
      PaintHandler(Message);
      return;
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(Message.WParam));
      Message.Result = 1;
      return;
    case WM_WINDOWPOSCHANGED: {
      const auto* Pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
      // Takes over a place the window got from elsewhere, such as the user dragging its border.
      // Bounds this control is just setting are known already, and with both flags on neither size
      // nor position has changed.
      if (!FSettingBounds && Pos && !(Pos->flags & SWP_NOSIZE && Pos->flags & SWP_NOMOVE)) {
        RECT R;
        GetWindowRect(FHandle, &R);
        if (FParent) {
          POINT P{R.left, R.top};
          ::ScreenToClient(FParent->Handle(), &P);
          // A child's bounds count from its parent's client area while GetWindowRect answers in
          // screen coordinates. Only the corner is converted; width and height are carried over.
          R = RECT{P.x, P.y, P.x + R.right - R.left, P.y + R.bottom - R.top};
        }
        // Compared before UpdateBoundsRect overwrites the old size.
        const Boolean SizeChanged = R.right - R.left != Width() || R.bottom - R.top != Height();
        UpdateBoundsRect(TRect(R.left, R.top, R.right, R.bottom));
        if (SizeChanged) {
          ClientSizeChanged();
          if (WasFreed(this)) return;
          Resize();
          if (WasFreed(this)) return;
        }
      }
      break;
    }
    case WM_SETFOCUS:
      if (TCustomForm* Form = GetParentForm(this)) {
        // Has the form record the focus however it came here, also by a mouse click or from the
        // platform. The form itself is not entered as its own focused control.
        if (Form != this) Form->SetFocusedControl(this);
        if (WasFreed(this)) return;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      Word Key = Word(Message.WParam);
      // The handler gets Key by reference: 0 swallows the key, and any other value goes on to the
      // default handling in place of the original. Key-up and characters follow the same rule.
      KeyDown(Key, KeyDataToShiftState(Message.LParam));
      if (WasFreed(this)) return;
      if (Key == 0) return;
      Message.WParam = Key;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      Word Key = Word(Message.WParam);
      KeyUp(Key, KeyDataToShiftState(Message.LParam));
      if (WasFreed(this)) return;
      if (Key == 0) return;
      Message.WParam = Key;
      break;
    }
    case WM_CHAR: {
      char16_t Ch = char16_t(Message.WParam);
      KeyPress(Ch);
      if (WasFreed(this)) return;
      if (Ch == 0) return;
      Message.WParam = Ch;
      break;
    }
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      CNKeyDown(Message);
      return;
    case CN_CHAR:
      CNChar(Message);
      return;
    case CN_SYSCHAR: {
      // Offers Alt with a character to the whole tree from the root down, so an accelerator can be
      // found anywhere in it. The space is left out because Alt+Space opens the window's system
      // menu.
      TWinControl* Root = RootOf(this);
      Message.Result =
          (Message.WParam != VK_SPACE && Root->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0);
      return;
    }
    case CN_KEYUP: {
      // The key-up of a dialog key the control did not want goes nowhere, as its key-down did.
      const LRESULT Mask = DialogKeyMask(Message.WParam);
      Message.Result = Mask != 0 && Perform(CM_WANTSPECIALKEY, Message.WParam, Message.LParam) == 0 &&
                       (Perform(WM_GETDLGCODE) & Mask) == 0;
      return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll bar's notification goes back to the scroll bar as CN_HSCROLL or CN_VSCROLL.
      if (TWinControl* Bar = FindControl(reinterpret_cast<HWND>(Message.LParam))) {
        Message.Result = Bar->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
    case CM_CHILDKEY:
      // Climbs towards the top, so each parent can take the key before the control does.
      if (FParent) Message.Result = FParent->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      Broadcast(Message);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CM_FOCUSCHANGED:
      for (size_t I = 0; I < FControls.size(); ++I) {
        FControls[I]->Perform(CM_FOCUSCHANGED, Message.WParam, Message.LParam);
        if (WasFreed(this)) return;
      }
      return;
    case CM_RECREATEWND:
      FRecreatePosted = false;
      if (FInOwnHandler > 1) {  // a nested handler still runs on the window: later
        RecreateWnd();
        return;
      }
      // This message's own handler is counted too. It is taken off while the window is replaced
      // and put back after, so that the decrement in MainWndProc still balances.
      --FInOwnHandler;
      {
        TScopeExit Back([this] {
          if (!WasFreed(this)) ++FInOwnHandler;
        });
        DestroyHandle();
        HandleNeeded();
      }
      return;
    case CM_FONTCHANGED:
      Invalidate();
      NotifyControls(CM_PARENTFONTCHANGED);
      return;
    case CM_COLORCHANGED:
      Invalidate();
      NotifyControls(CM_PARENTCOLORCHANGED);
      return;
    case CM_PARENTSHOWHINTCHANGED:
      // First takes the parent's value over into this control, because the children then copy it
      // from here.
      TControl::Dispatch(Message);
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_ENABLEDCHANGED:
      if (FHandle) EnableWindow(FHandle, Enabled());
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
      // A child is shown without being activated, so making one visible does not take the
      // activation from the window in use.
      if (FHandle) ShowWindow(FHandle, Visible() ? (FParent ? SW_SHOWNOACTIVATE : SW_SHOW) : SW_HIDE);
      if (WasFreed(this)) return;
      // FShowing is still false at this point, so the new window comes without WS_VISIBLE. It is
      // shown two steps below, when UpdateShowing has brought the children up to date.
      if (!FHandle && Visible() && !FParent) HandleNeeded();
      UpdateShowing();
      if (FHandle && Visible() && !FParent) ShowWindow(FHandle, SW_SHOW);
      return;
    case CM_TEXTCHANGED:
      if (FHandle) SetWindowTextW(FHandle, Text().c_str());
      Invalidate();
      return;
    default:
      break;
  }
  TControl::Dispatch(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (FHandle) Message.Result = DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::CNKeyDown(TMessage& Message) {
  // Set at the start, so each early return means the key was taken; IsKeyMsg reports that to its
  // caller. The 0 at the end lets the key go on as an ordinary key message.
  Message.Result = 1;
  const Word Key = Word(Message.WParam);
  TCustomForm* Form = GetParentForm(this);
  // The order decides who wins: the form's shortcuts, then the parents through CM_CHILDKEY, then
  // dialog keys such as Tab, and the control itself last.
  if (Form && Form->IsShortCut(Message)) return;
  if (WasFreed(this)) return;
  if (Perform(CM_CHILDKEY, Key, LPARAM(this)) != 0) return;
  if (WasFreed(this)) return;
  const LRESULT Mask = DialogKeyMask(Key);
  // A dialog key goes to the root only when the control claims it neither through
  // CM_WANTSPECIALKEY nor through its dialog code. A letter has a mask of 0 and passes this step
  // by.
  if (Mask != 0 && Perform(CM_WANTSPECIALKEY, Key, Message.LParam) == 0 &&
      (Perform(WM_GETDLGCODE) & Mask) == 0) {
    TWinControl* Root = RootOf(this);
    if (Root->Perform(CM_DIALOGKEY, Key, Message.LParam) != 0) return;
  }
  if (WasFreed(this)) return;
  Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 1;
  // A control that wants characters, such as one for typing text, keeps them. For the others the
  // character is first offered to the whole tree through CM_DIALOGCHAR, so it can work as an
  // accelerator.
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
    if (WasFreed(this)) return;
    if (RootOf(this)->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
  }
  if (WasFreed(this)) return;
  Message.Result = 0;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  TCustomForm* Form = GetParentForm(this);
  // A form with KeyPreview sees the key first and can change it or set it to 0, in which case this
  // control's handler is not called. The test against this keeps the form from previewing its own
  // keys without end. KeyUp and KeyPress do the same.
  if (Form && Form != this && Form->KeyPreview()) {
    static_cast<TWinControl*>(Form)->KeyDown(Key, Shift);
    if (Key == 0 || WasFreed(this)) return;
  }
  if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  TCustomForm* Form = GetParentForm(this);
  if (Form && Form != this && Form->KeyPreview()) {
    static_cast<TWinControl*>(Form)->KeyUp(Key, Shift);
    if (Key == 0 || WasFreed(this)) return;
  }
  if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char16_t& Key) {
  TCustomForm* Form = GetParentForm(this);
  if (Form && Form != this && Form->KeyPreview()) {
    static_cast<TWinControl*>(Form)->KeyPress(Key);
    if (Key == 0 || WasFreed(this)) return;
  }
  if (FOnKeyPress) FOnKeyPress(this, Key);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
}

// ---------------------------------------------------------------------------------------------
// Canvases, graphic and custom controls

TControlCanvas::~TControlCanvas() {
  FreeHandle();
}

void TControlCanvas::SetControl(TControl* Value) {
  if (FControl == Value) return;
  // The device context belongs to the former control's window, so it is given back before the
  // control changes.
  FreeHandle();
  FControl = Value;
}

void TControlCanvas::FreeHandle() {
  // FDeviceContext is set only by CreateHandle. A context that a paint handler lent through
  // SetHandle leaves it null and so is not released here.
  if (!FDeviceContext) return;
  // The canvas lets go of the context before it is released, so it does not keep a handle that is
  // no longer valid.
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  if (auto* W = AsWinControl(FControl)) {
    FWindowHandle = W->Handle();
    FDeviceContext = GetDC(FWindowHandle);
  } else {
    TWinControl* P = FControl->Parent();
    if (!P) return;
    FWindowHandle = P->Handle();
    FDeviceContext = GetDC(FWindowHandle);
    if (!FDeviceContext) return;
    // A windowless control draws in its parent's window. For a control at 30 the origin becomes
    // -30, so its own 0 falls on the parent's 30. The clip keeps it inside its rectangle, as no
    // window border would.
    SetWindowOrgEx(FDeviceContext, -FControl->Left(), -FControl->Top(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->Width(), FControl->Height());
  }
  if (FDeviceContext) SetHandle(FDeviceContext);
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(MakeOwned<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& Message) {
  // PaintControls sends this with the device context in WParam, already moved and clipped to this
  // control.
  if (Message.Msg == WM_PAINT && Message.WParam != 0) {
    FCanvas->Lock();
    // The context belongs to the sender, so the canvas must let go of it when the painting ends,
    // also when Paint throws.
    TScopeExit Done([this] {
      FCanvas->SetHandle(nullptr);
      FCanvas->Unlock();
    });
    // Releases a context the canvas got for drawing outside a paint, before the lent one takes its
    // place.
    FCanvas->FreeHandle();
    FCanvas->SetHandle(reinterpret_cast<HDC>(Message.WParam));
    Paint();
    return;
  }
  TControl::Dispatch(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(MakeOwned<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC DC) {
  FCanvas->Lock();
  TScopeExit Done([this] {
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  });
  // As in TGraphicControl::Dispatch, a context of the canvas's own is released first, and the lent
  // one is detached by the scope at the end.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(DC);
  Paint();
}

// ---------------------------------------------------------------------------------------------
// Look-ups

TWinControl* FindControl(HWND Wnd) {
  if (!Wnd) return nullptr;
  auto& Map = WindowControls();
  auto It = Map.find(Wnd);
  return It == Map.end() ? nullptr : It->second;
}

TWinControl* FindVCLWindow(const TPoint& Pos) {
  // The window under the point may not belong to a control, such as one made inside a control's
  // window; climbing its parents finds the nearest one that does.
  for (HWND Wnd = WindowFromPoint(POINT{Pos.X, Pos.Y}); Wnd; Wnd = GetParent(Wnd))
    if (TWinControl* C = FindControl(Wnd)) return C;
  return nullptr;
}

TControl* FindDragTarget(const TPoint& Pos, Boolean AllowDisabled) {
  TWinControl* Window = FindVCLWindow(Pos);
  if (!Window) return nullptr;
  // A windowless child comes before the window it lies in. Without one the window itself is the
  // answer, whether it is enabled or not.
  if (TControl* Child = Window->ControlAtPos(Window->ScreenToClient(Pos), AllowDisabled)) return Child;
  return Window;
}

Boolean IsAccel(Word VK, const UnicodeString& Str) {
  for (size_t I = 0; I + 1 < Str.size(); ++I) {
    if (Str[I] != u'&') continue;
    if (Str[I + 1] == u'&') {
      ++I;  // "&&" is a plain ampersand
      continue;
    }
    // The first single ampersand decides. In "Save && &Exit" the pair is skipped and the E after
    // the next one is compared without regard to case. An ampersand at the very end marks nothing,
    // as the loop stops before it.
    return UpperCase(UnicodeString(1, Str[I + 1])) == UpperCase(UnicodeString(1, char16_t(VK)));
  }
  return false;
}

Boolean IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  TWinControl* Control = nullptr;
  // The focused window may be one made inside a control, so the nearest control up its parents
  // gets the key.
  for (HWND Wnd = Msg.hwnd; Wnd && !Control; Wnd = GetParent(Wnd))
    Control = FindControl(Wnd);
  if (!Control) return false;
  // Adding CN_BASE turns the message into its reflected form: WM_KEYDOWN, 0x0100, becomes
  // CN_KEYDOWN, 0xBD00. Non-zero means that a control took the key.
  return Control->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool ControlWindowRect(TObject* Control, TRect& ScreenRect) {
  auto* W = dynamic_cast<TWinControl*>(Control);
  if (!W) return false;
  if (W->HandleAllocated()) {
    // A top-level window's restored place, whatever its state; a child's window rectangle.
    WINDOWPLACEMENT P;
    P.length = sizeof(P);
    if (!W->Parent() && GetWindowPlacement(W->Handle(), &P)) {
      const RECT& N = P.rcNormalPosition;
      ScreenRect = TRect(N.left, N.top, N.right, N.bottom);
      return true;
    }
    RECT R;
    if (GetWindowRect(W->Handle(), &R)) {
      ScreenRect = TRect(R.left, R.top, R.right, R.bottom);
      return true;
    }
  }
  // Without a window the place is worked out from the stored positions along the parent chain, and
  // it covers the client area.
  const TPoint O = W->ClientOrigin();
  ScreenRect = TRect(O.X, O.Y, O.X + W->ClientWidth(), O.Y + W->ClientHeight());
  return true;
}

bool ControlCurrentDpi(TObject* Obj, Integer& Dpi) {
  auto* C = dynamic_cast<TControl*>(Obj);
  // Dpi keeps the caller's value when the object is not a control.
  if (!C) return false;
  Dpi = C->CurrentPPI();
  return true;
}
