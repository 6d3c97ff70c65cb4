// Window and client rectangles, positions with their messages, deferred batches, placement,
// showing, the enabled state, text, the tree and z-order, and the window at a point.
#include "platform/win/WindowGeometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/rtl/System.Thread.h"
#include "platform/win/Monitors.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowFrame.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;
using gdi_detail::TRegion;

namespace {

// Stores the last error and gives back false, so a failing path is a single return. Functions that
// return an Integer use it too, where false becomes 0.
Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// Callers widen to Int64 before they add, so a sum of two large coordinates is clamped to the
// limits here instead of wrapping round.
LONG Coordinate(Int64 V) {
  return LONG(std::clamp<Int64>(V, -MaxCoordinate, MaxCoordinate));
}

// Whether a window has a frame to draw: WS_BORDER, WS_EX_CLIENTEDGE or a frame of ours.
Boolean HasFrame(DWORD Style, DWORD ExStyle) {
  return (Style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (ExStyle & WS_EX_CLIENTEDGE);
}

// A plain difference: an inverted rectangle gives a negative width, which callers such as
// Requested raise to 0.
Integer Width(const RECT& R) {
  return R.right - R.left;
}
Integer Height(const RECT& R) {
  return R.bottom - R.top;
}

// Each edge is clamped by itself, so a rectangle pushed against the coordinate limit shrinks
// instead of keeping its size.
RECT Offset(RECT R, Integer DX, Integer DY) {
  return {Coordinate(Int64(R.left) + DX), Coordinate(Int64(R.top) + DY), Coordinate(Int64(R.right) + DX),
          Coordinate(Int64(R.bottom) + DY)};
}

// Having no parent is not enough: a message-only window may have none either, yet it belongs to no
// z-order.
Boolean IsTopLevel(const TWindowObject& W) {
  return !W.Parent && !W.MessageOnly;
}

// The siblings of a window in z-order: its parent's children, or the top-level windows;
// nullptr for a message-only window.
std::vector<HWND>* SiblingsLocked(TWindowSystem& S, const TWindowObject& W) {
  if (W.MessageOnly) return nullptr;
  if (!W.Parent) return &S.TopLevels;
  TWindowRef P = FindWindowLocked(S, W.Parent);
  // The result points into the live tables, so it is good only while S.Lock is held. The front of
  // the list is the top of the z-order.
  return P ? &P->Children : nullptr;
}

// Where a top-level window of the normal band or of the topmost one goes when it comes on top.
size_t BandStartLocked(TWindowSystem& S, Boolean Topmost) {
  if (Topmost) return 0;
  size_t I = 0;
  // Counts the topmost windows at the front of the list, which relies on them standing together
  // there. With two topmost windows followed by three normal ones the normal band starts at 2. A
  // handle that names no window ends the count too.
  for (; I < S.TopLevels.size(); ++I) {
    TWindowRef O = FindWindowLocked(S, S.TopLevels[I]);
    if (!O || !(O->ExStyle & WS_EX_TOPMOST)) break;
  }
  return I;
}

// Moves the window in z-order after InsertAfter (a sibling or one of the HWND_ values).
void PlaceLocked(TWindowSystem& S, const TWindowRef& W, HWND InsertAfter, Boolean OwnedFollow = true) {
  std::vector<HWND>* L = SiblingsLocked(S, *W);
  if (!L) return;
  // The window leaves the list first, so the positions below are counted without it. A window not
  // yet in the list is simply inserted, which is how SetParent uses this.
  std::erase(*L, W->Handle);
  if (IsTopLevel(*W)) {
    // The band values change WS_EX_TOPMOST and then mean the top of the new band. HWND_BOTTOM also
    // takes a window out of the topmost band, as the end of the list belongs to the normal one.
    if (InsertAfter == HWND_TOPMOST) {
      W->ExStyle |= WS_EX_TOPMOST;
      InsertAfter = HWND_TOP;
    } else if (InsertAfter == HWND_NOTOPMOST) {
      W->ExStyle &= ~WS_EX_TOPMOST;
      InsertAfter = HWND_TOP;
    } else if (InsertAfter == HWND_BOTTOM) {
      W->ExStyle &= ~WS_EX_TOPMOST;
    }
    // Read after the style change above, so that the window goes into the band it now belongs to.
    const Boolean Topmost = (W->ExStyle & WS_EX_TOPMOST) != 0;
    size_t At = BandStartLocked(S, Topmost);
    if (InsertAfter == HWND_BOTTOM) {
      At = L->size();
    } else if (InsertAfter != HWND_TOP) {
      auto It = std::find(L->begin(), L->end(), InsertAfter);
      // An InsertAfter that is not in the list leaves At at the start of the window's band.
      if (It != L->end()) At = size_t(It - L->begin()) + 1;
      // A window stays in its band whatever it is put after.
      const size_t Normal = BandStartLocked(S, false);
      // With topmost T1, T2 and normal N1, N2 the normal band starts at 2. A normal window put
      // after T1 asks for 1 and gets 2; a topmost one put after N1 asks for 3 and gets 2 as well.
      At = Topmost ? std::min(At, Normal) : std::max(At, Normal);
    }
    L->insert(L->begin() + std::ptrdiff_t(std::min(At, L->size())), W->Handle);
    // The windows it owns (of its band) stay above it, in their order.
    std::vector<HWND> Owned;
    // Collected from the list in its present order, so the owned windows keep their order among
    // themselves when they are put back.
    for (HWND H : *L)
      if (TWindowRef O = FindWindowLocked(S, H);
          O && O->Owner == W->Handle && ((O->ExStyle & WS_EX_TOPMOST) != 0) == Topmost)
        Owned.push_back(H);
    if (OwnedFollow && !Owned.empty()) {
      std::erase_if(*L, [&](HWND H) { return std::find(Owned.begin(), Owned.end(), H) != Owned.end(); });
      // Searched again because taking the owned windows out shifts the positions. A list of W, A,
      // B in which W owns B becomes B, W, A.
      auto Self = std::find(L->begin(), L->end(), W->Handle);
      L->insert(Self, Owned.begin(), Owned.end());
    }
    return;
  }
  // Children have no topmost band: both band values mean the top here and leave the style alone. A
  // sibling that is not found leaves the window on top too.
  size_t At = 0;
  if (InsertAfter == HWND_BOTTOM) {
    At = L->size();
  } else if (InsertAfter != HWND_TOP && InsertAfter != HWND_TOPMOST && InsertAfter != HWND_NOTOPMOST) {
    auto It = std::find(L->begin(), L->end(), InsertAfter);
    if (It != L->end()) At = size_t(It - L->begin()) + 1;
  }
  L->insert(L->begin() + std::ptrdiff_t(At), W->Handle);
}

// Screen position of a window's client origin.
POINT ClientOnScreenLocked(TWindowSystem& S, const TWindowRef& W) {
  // A window's Bounds are relative to its parent's client area, and its Client to its own
  // top-left, so both are added at each level. A child at (10,20) without a frame, in a top-level
  // window at (100,100) whose client area starts at (8,31), gives (118,151).
  Int64 X = 0, Y = 0;
  for (TWindowRef C = W; C; C = FindWindowLocked(S, C->Parent)) {
    X += Int64(C->Bounds.left) + C->Client.left;
    Y += Int64(C->Bounds.top) + C->Client.top;
  }
  return {Coordinate(X), Coordinate(Y)};
}

RECT ScreenRectLocked(TWindowSystem& S, const TWindowRef& W) {
  // A top-level window's Bounds are screen coordinates already. A child's are moved by its
  // parent's client origin, or returned as they are when the parent can't be found.
  if (!W->Parent) return W->Bounds;
  TWindowRef P = FindWindowLocked(S, W->Parent);
  if (!P) return W->Bounds;
  const POINT O = ClientOnScreenLocked(S, P);
  return Offset(W->Bounds, O.x, O.y);
}

// Whether a top-level window's surface may be made at that size.
Boolean SurfaceFits(Integer W, Integer H) {
  // The area is multiplied in 64 bits, so it can't wrap round to a small number and pass the
  // limit.
  return W <= MaxSurfaceSide && H <= MaxSurfaceSide && Int64(W) * H <= MaxSurfacePixels;
}

// The whole window (client and frame) invalidated, and the parent's area of Old and New.
void ExposeLocked(TWindowSystem& S, const TWindowRef& W, const RECT* Old, const RECT* New) {
  // For a child the work is done in the parent's client coordinates, and RDW_ALLCHILDREN carries
  // it down to the window itself and to whatever else lies under the area.
  if (TWindowRef P = FindWindowLocked(S, W->Parent)) {
    TRegion Area;
    if (Old) Area.Combine(Area, TRegion(*Old), RGN_OR);
    if (New) Area.Combine(Area, TRegion(*New), RGN_OR);
    InvalidateLocked(S, P, Area, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return;
  }
  // A top-level window has no parent to repaint, so Old plays no part and the window alone is
  // invalidated, in its own client coordinates.
  if (New)
    InvalidateLocked(S, W, TRegion(WindowAreaOf(*W)),
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The rectangle SetWindowPos is asked for, held to the limits.
RECT Requested(Integer X, Integer Y, Integer Cx, Integer Cy) {
  // The position is clamped first and the size is added to the clamped value, so a far-off
  // position does not eat the size unless the far edge meets the limit too. A negative size
  // becomes an empty rectangle at that position.
  const LONG L = Coordinate(X), T = Coordinate(Y);
  return {L, T, Coordinate(Int64(L) + std::max(Cx, 0)), Coordinate(Int64(T) + std::max(Cy, 0))};
}

// A top-level window with a sizing frame, about to be shown or whose frame changes, asks
// WM_GETMINMAXINFO for its track sizes, which its peer hands to the system as the sizes a user may
// give it. The limits start at 0 (none), so that only what the window sets reaches the system.
// False when the window went meanwhile.
Boolean NoteTrackSizes(const TWindowRef& W, UINT Flags) {
  {
    // The lock covers just the tests. It is let go before WM_GETMINMAXINFO is sent, as the handler
    // may call functions of this file that take it.
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    if (!IsTopLevel(*W) || W->MessageOnly || !(W->Style & WS_THICKFRAME)) return true;
    // Must be asked before SetPosition sets WS_VISIBLE; afterwards a first showing could not be
    // told from a window that was visible already.
    const Boolean Showing = (Flags & SWP_SHOWWINDOW) && !(W->Style & WS_VISIBLE);
    if (!Showing && !(Flags & SWP_FRAMECHANGED)) return true;
  }
  MINMAXINFO Info{};
  Info.ptMaxSize = {DefaultScreenWidth, DefaultScreenHeight};
  SendMessageW(W->Handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Info));
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  // The handler may have destroyed the window, so the handle is looked up again before the sizes
  // are stored.
  if (!FindWindowLocked(S, W->Handle)) return false;
  W->MinTrack = {std::max<LONG>(Info.ptMinTrackSize.x, 0), std::max<LONG>(Info.ptMinTrackSize.y, 0)};
  W->MaxTrack = {std::max<LONG>(Info.ptMaxTrackSize.x, 0), std::max<LONG>(Info.ptMaxTrackSize.y, 0)};
  return true;
}

// One SetWindowPos.
Boolean SetPosition(HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer Cx, Integer Cy, UINT Flags) {
  // The course of a move: WM_WINDOWPOSCHANGING may edit the request, WM_NCCALCSIZE gives the
  // client area, the new state is stored under the lock, the peers are synchronised and
  // WM_WINDOWPOSCHANGED reports the result. No message is sent with the lock held, and the handle
  // is tested after the ones before the commit, because a handler may destroy the window.
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  WINDOWPOS Pos;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    Pos.hwnd = Wnd;
    Pos.hwndInsertAfter = InsertAfter;
    // SWP_NOMOVE and SWP_NOSIZE are filled in with the current values, so the handler sees a
    // complete position and the code below needs no special case for them.
    Pos.x = (Flags & SWP_NOMOVE) ? W->Bounds.left : X;
    Pos.y = (Flags & SWP_NOMOVE) ? W->Bounds.top : Y;
    Pos.cx = (Flags & SWP_NOSIZE) ? Width(W->Bounds) : Cx;
    Pos.cy = (Flags & SWP_NOSIZE) ? Height(W->Bounds) : Cy;
    // These two flags are results, worked out after the commit, so a caller's values are dropped.
    Pos.flags = Flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
    const RECT R = Requested(Pos.x, Pos.y, Pos.cx, Pos.cy);
    // Refused before a message goes out, so a window does not hear of a size that can't be made.
    if (IsTopLevel(*W) && !SurfaceFits(Width(R), Height(R))) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!(Flags & SWP_NOSENDCHANGING)) {
    SendMessageW(Wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&Pos));
    if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  if (!NoteTrackSizes(W, Pos.flags)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Taken from Pos and not from the arguments, as the handler may have changed position, size or
  // flags.
  RECT NewBounds = Requested(Pos.x, Pos.y, Pos.cx, Pos.cy);
  RECT OldBounds, OldClient;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // Tested a second time because the handler may have asked for a larger size than the caller
    // did.
    if (IsTopLevel(*W) && !SurfaceFits(Width(NewBounds), Height(NewBounds)))
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Read only now: a handler may have moved the window by a nested call, and the comparisons
    // below must use where it stands at this point.
    OldBounds = W->Bounds;
    OldClient = W->Client;
  }
  const Boolean Sized = Width(NewBounds) != Width(OldBounds) || Height(NewBounds) != Height(OldBounds);
  const Boolean Moved = NewBounds.left != OldBounds.left || NewBounds.top != OldBounds.top;
  RECT NewClient = OldClient;
  Boolean Hidden = false;
  if (Sized || (Pos.flags & SWP_FRAMECHANGED)) {
    // All three rectangles are in the coordinates of Bounds: the new window, the old window and
    // the old client area. The handler turns the first into the new client area.
    NCCALCSIZE_PARAMS P;
    P.rgrc[0] = NewBounds;
    P.rgrc[1] = OldBounds;
    P.rgrc[2] = Offset(OldClient, OldBounds.left, OldBounds.top);
    P.lppos = &Pos;
    SendMessageW(Wnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&P));
    if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    RECT C = P.rgrc[0];
    // Back to window coordinates. New bounds (100,100,500,400) with a returned (108,131,492,392)
    // store a client area of (8,31,392,292).
    C = Offset(C, -NewBounds.left, -NewBounds.top);
    // A frame larger than the window leaves an empty client area, not one of negative size.
    C.right = std::max(C.right, C.left);
    C.bottom = std::max(C.bottom, C.top);
    NewClient = C;
  }
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    if (!FindWindowLocked(S, Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // Visibility here counts the ancestors as well, so a shown child of a hidden parent causes no
    // repainting.
    const Boolean WasVisible = IsVisibleLocked(S, W);
    const Boolean Redraw = !(Pos.flags & SWP_NOREDRAW);
    // Only a child uncovers something of its parent when it moves. Its old place is invalidated
    // before Bounds is overwritten, while the tree still matches what was drawn.
    if (Redraw && WasVisible && (Moved || Sized) && W->Parent) ExposeLocked(S, W, &OldBounds, nullptr);
    W->Bounds = NewBounds;
    W->Client = NewClient;
    // ShowWindow sets Zoomed and Iconic before it calls here, so a maximised or minimised
    // rectangle does not replace the one to restore to.
    if (!W->Zoomed && !W->Iconic) W->NormalBounds = NewBounds;
    if (!(Pos.flags & SWP_NOZORDER)) PlaceLocked(S, W, Pos.hwndInsertAfter, !(Pos.flags & SWP_NOOWNERZORDER));
    if (Pos.flags & SWP_SHOWWINDOW) W->Style |= WS_VISIBLE;
    // Applied after the show flag, so hiding wins when both are given.
    if (Pos.flags & SWP_HIDEWINDOW) W->Style &= ~WS_VISIBLE;
    const Boolean Visible = IsVisibleLocked(S, W);
    Hidden = WasVisible && !Visible;
    if (WasVisible && !Visible && W->Parent) ExposeLocked(S, W, &OldBounds, nullptr);
    if (Visible && Redraw &&
        (Sized || Moved || !WasVisible || (Pos.flags & SWP_FRAMECHANGED) || !(Pos.flags & SWP_NOZORDER)))
      ExposeLocked(S, W, nullptr, &W->Bounds);
    if (Visible && (Pos.flags & SWP_FRAMECHANGED)) W->FramePending = true;
    // The client area stays put only if neither its offset in the window nor the window itself
    // changed.
    if (NewClient.left == OldClient.left && NewClient.top == OldClient.top && !Moved)
      Pos.flags |= SWP_NOCLIENTMOVE;
    if (Width(NewClient) == Width(OldClient) && Height(NewClient) == Height(OldClient))
      Pos.flags |= SWP_NOCLIENTSIZE;
  }
  // Called once the lock is let go and the new state is stored, and before the window hears of it,
  // so that its handler finds the peers synchronised.
  SyncPeers();
  if (Hidden) WindowLosesInput(Wnd, false);
  // The message reports what was stored, after clamping, and not what was asked for.
  Pos.x = NewBounds.left;
  Pos.y = NewBounds.top;
  Pos.cx = Width(NewBounds);
  Pos.cy = Height(NewBounds);
  SendMessageW(Wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&Pos));
  // A top-level window whose centre went onto a monitor of another DPI hears of it.
  if ((Moved || Sized) && IsWindow(Wnd) && IsTopLevel(*W)) CheckWindowDpi(Wnd, OldBounds);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Deferred batches

struct TDeferred {
  HWND Wnd;
  HWND InsertAfter;
  Integer X, Y, Cx, Cy;
  UINT Flags;
};

// The steps wait here in the order they were added. Parent is the one they all share, taken from
// the first step.
struct TBatch {
  std::vector<TDeferred> Steps;
  HWND Parent = nullptr;
};

// A batch's handle is a key into Open and not a pointer, so a stale or made-up handle is simply
// not found.
struct TBatches {
  std::mutex Lock;
  std::unordered_map<NativeUInt, std::shared_ptr<TBatch>> Open;
  NativeUInt LastKey = 0x8000000;
};

// Allocated once and not freed, so the table still exists while other static objects are destroyed
// at exit.
TBatches& Batches() {
  static TBatches* B = new TBatches;
  return *B;
}

// Looks up and removes under one lock, so a handle gives up its batch once and a second call gets
// nullptr.
std::shared_ptr<TBatch> TakeBatch(HDWP Handle) {
  TBatches& B = Batches();
  std::lock_guard G(B.Lock);
  auto It = B.Open.find(reinterpret_cast<NativeUInt>(Handle));
  if (It == B.Open.end()) return nullptr;
  auto Batch = It->second;
  B.Open.erase(It);
  return Batch;
}

// The rectangle a maximised window takes: the parent's client area or the work area of its
// monitor (screen coordinates), as WM_GETMINMAXINFO leaves it.
RECT MaximizedBounds(HWND Wnd) {
  // The default screen size stands in when no monitor information can be had.
  RECT Area{0, 0, DefaultScreenWidth, DefaultScreenHeight};
  HWND Parent = GetAncestor(Wnd, GA_PARENT);
  if (Parent && Parent != GetDesktopWindow()) {
    // A client rectangle starts at (0,0), which is the coordinate system a child's Bounds use, so
    // it needs no conversion.
    GetClientRect(Parent, &Area);
  } else {
    MONITORINFO Monitor;
    if (GetMonitorInfoW(MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST), &Monitor)) Area = Monitor.rcWork;
  }
  // The area is offered as the default and the window may change it. A work area of
  // (0,0,1920,1040) goes out as size 1920 by 1040 at (0,0), and comes back as that same rectangle
  // when the handler leaves it alone.
  MINMAXINFO Info;
  Info.ptMaxSize = {Width(Area), Height(Area)};
  Info.ptMaxPosition = {Area.left, Area.top};
  Info.ptMaxTrackSize = Info.ptMaxSize;
  SendMessageW(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Info));
  return Requested(Info.ptMaxPosition.x, Info.ptMaxPosition.y, std::max<LONG>(Info.ptMaxSize.x, 0),
                   std::max<LONG>(Info.ptMaxSize.y, 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the other files of the window core

namespace win_detail {

// The gate for functions that change a window: an unknown handle and a window of another thread
// fail with different errors. The lock is released on return, so callers take it again to read or
// write the state, and test the handle again after sending messages.
TWindowRef OwnWindow(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (W->ThreadId != CurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return W;
}

// In the window's own client coordinates, so it starts at (0,0).
RECT ClientAreaOf(const TWindowObject& W) {
  return {0, 0, Width(W.Client), Height(W.Client)};
}

// The whole window in client coordinates, with the frame left of and above zero. Bounds of 400 by
// 300 with a client area starting at (8,31) give (-8,-31,392,269).
RECT WindowAreaOf(const TWindowObject& W) {
  return {-W.Client.left, -W.Client.top, Width(W.Bounds) - W.Client.left, Height(W.Bounds) - W.Client.top};
}

// Climbs as far as parents can be found; if one is missing, the last window reached stands for the
// top.
TWindowRef TopLevelLocked(TWindowSystem& S, const TWindowRef& W) {
  TWindowRef C = W;
  while (C && C->Parent) {
    TWindowRef P = FindWindowLocked(S, C->Parent);
    if (!P) break;
    C = P;
  }
  return C;
}

// Where the window's top-left, frame included, lies relative to the top-left of its top-level
// window. A child at (10,20) under a client area starting at (8,31) gives (18,51); a top-level
// window gives (0,0).
POINT SurfaceOriginLocked(TWindowSystem& S, const TWindowRef& W) {
  Int64 X = 0, Y = 0;
  TWindowRef C = W;
  while (C && C->Parent) {
    X += C->Bounds.left;
    Y += C->Bounds.top;
    C = FindWindowLocked(S, C->Parent);
    if (C) {
      X += C->Client.left;
      Y += C->Client.top;
    }
  }
  return {Coordinate(X), Coordinate(Y)};
}

Boolean IsVisibleLocked(TWindowSystem& S, const TWindowRef& W) {
  for (TWindowRef C = W; C; C = FindWindowLocked(S, C->Parent))
    if (!(C->Style & WS_VISIBLE)) return false;
  // Reached when no window of the chain was hidden, or when there was no window at all, which
  // counts as not visible.
  return W != nullptr;
}

// Stricter than IsVisibleLocked: redrawing switched off, or a message-only window, anywhere up the
// chain stops drawing too.
Boolean IsDrawableLocked(TWindowSystem& S, const TWindowRef& W) {
  for (TWindowRef C = W; C; C = FindWindowLocked(S, C->Parent))
    if (!(C->Style & WS_VISIBLE) || C->RedrawOff || C->MessageOnly) return false;
  return W != nullptr;
}

// Area is in W's client coordinates. The window's own state is updated first, then the call
// repeats for the children under the area. RDW_INVALIDATE takes precedence over RDW_VALIDATE when
// both are given.
void InvalidateLocked(TWindowSystem& S, const TWindowRef& W, const TRegion& Area, UINT Flags) {
  if (!IsDrawableLocked(S, W)) return;
  const RECT Client = ClientAreaOf(*W);
  const RECT Box = Area.Box();
  const Boolean Empty = Area.Complexity() == NULLREGION;
  // Most areas lie inside the client area: they are taken as they are.
  const Boolean Inside = !Empty && Box.left >= Client.left && Box.top >= Client.top &&
                         Box.right <= Client.right && Box.bottom <= Client.bottom;
  // Filled only when the area sticks out of the client area, so the common case makes no second
  // region.
  std::optional<TRegion> Cut;
  if (!Inside && !Empty) {
    Cut.emplace();
    Cut->Combine(Area, TRegion(Client), RGN_AND);
  }
  const TRegion& Part = Cut ? *Cut : Area;
  const Boolean Touched = !Empty && (Inside || Part.Complexity() != NULLREGION);
  if (Flags & RDW_INVALIDATE) {
    if (Touched) {
      W->Update.Combine(W->Update, Part, RGN_OR);
      if (Flags & RDW_ERASE) W->ErasePending = true;
    }
    // Does not depend on Touched, as the frame lies outside the client area: an area that misses
    // the client area still gets the frame drawn.
    if ((Flags & RDW_FRAME) && HasFrame(W->Style, W->ExStyle)) W->FramePending = true;
    if (Flags & RDW_INTERNALPAINT) W->InternalPaint = true;
  } else if (Flags & RDW_VALIDATE) {
    W->Update.Combine(W->Update, Part, RGN_DIFF);
    // With nothing left to paint there is nothing left to erase.
    if (W->Update.Complexity() == NULLREGION) W->ErasePending = false;
    if (Flags & RDW_NOFRAME) W->FramePending = false;
    if (Flags & RDW_NOINTERNALPAINT) W->InternalPaint = false;
  }
  if (Flags & RDW_NOERASE) W->ErasePending = false;
  if (Flags & RDW_NOFRAME) W->FramePending = false;
  if ((Flags & RDW_INVALIDATE) && (Touched || W->InternalPaint || W->FramePending)) {
    W->PaintOffered = false;
    // The queue's lock is taken while S.Lock is held. Code that needs both must keep this order,
    // or two threads can block each other.
    std::lock_guard Q(W->Queue->Lock);
    // The owner is woken once for a burst of invalidations, until its look takes the paints.
    if (!W->Queue->PaintPending || !(W->Queue->Changes & QS_PAINT)) {
      W->Queue->PaintPending = true;
      W->Queue->Changes |= QS_PAINT;
      W->Queue->Wake();
    }
  }
  if (Flags & RDW_NOCHILDREN) return;
  // A parent that clips its children does not draw over them, so they are left out unless
  // RDW_ALLCHILDREN asks for them.
  if (!(Flags & RDW_ALLCHILDREN) && (W->Style & WS_CLIPCHILDREN)) return;
  if (Empty) return;
  for (HWND H : W->Children) {
    TWindowRef C = FindWindowLocked(S, H);
    if (!C || !(C->Style & WS_VISIBLE)) continue;
    // Only the children under the area: its box first, then the area itself.
    const RECT B = C->Bounds;
    // Right and bottom edges are exclusive, so a child that merely touches the box is skipped.
    if (B.right <= Box.left || B.left >= Box.right || B.bottom <= Box.top || B.top >= Box.bottom) continue;
    if (!Area.Intersects(B)) continue;
    TRegion InChild = Area;
    // From the parent's client coordinates to the child's: with the child at left 10 and its
    // client area 2 further in, x = 30 becomes 18.
    InChild.Offset(-(C->Bounds.left + C->Client.left), -(C->Bounds.top + C->Client.top));
    // An internal paint is for the window that was asked, so the flag is not passed down.
    InvalidateLocked(S, C, InChild, Flags & ~RDW_INTERNALPAINT);
  }
}

// Works in the coordinates of the top-level window's surface. It starts with the window or its
// client area and then takes away what covers or cuts it. Other top-level windows are not
// considered. A window that can't be drawn has an empty region.
TRegion VisibleRegionLocked(TWindowSystem& S, const TWindowRef& W, Boolean WholeWindow, Boolean ClipChildren,
                            Boolean ClipSiblings) {
  TRegion Empty;
  if (!IsDrawableLocked(S, W)) return Empty;
  const POINT O = SurfaceOriginLocked(S, W);
  // Both rectangles are relative to the window's top-left, so the same offset O places either of
  // them on the surface.
  RECT Own = WholeWindow ? RECT{0, 0, Width(W->Bounds), Height(W->Bounds)} : W->Client;
  TRegion R(Offset(Own, O.x, O.y));
  if (auto Shape = WindowShapeLocked(*W)) {
    Shape->Offset(O.x, O.y);
    R.Combine(R, *Shape, RGN_AND);
  }
  if (ClipChildren || (W->Style & WS_CLIPCHILDREN)) {
    for (HWND H : W->Children) {
      TWindowRef C = FindWindowLocked(S, H);
      if (!C || !(C->Style & WS_VISIBLE)) continue;
      // A child's Bounds count from the client origin, hence the client offset on top of O.
      R.Combine(R, TRegion(Offset(C->Bounds, O.x + W->Client.left, O.y + W->Client.top)), RGN_DIFF);
    }
  }
  // Up the tree: each ancestor's client area and region, and the siblings above each window
  // on the way that clips its siblings.
  TWindowRef C = W;
  Boolean First = true;
  while (C->Parent) {
    TWindowRef P = FindWindowLocked(S, C->Parent);
    if (!P) break;
    const POINT PO = SurfaceOriginLocked(S, P);
    // ClipSiblings speaks for the window itself only; on the way up each ancestor's own
    // WS_CLIPSIBLINGS decides.
    if ((First && ClipSiblings) || (C->Style & WS_CLIPSIBLINGS)) {
      for (HWND H : P->Children) {
        // Children are listed from the top down, so those before the window cover it and the rest
        // lie beneath.
        if (H == C->Handle) break;
        TWindowRef Sib = FindWindowLocked(S, H);
        if (!Sib || !(Sib->Style & WS_VISIBLE)) continue;
        R.Combine(R, TRegion(Offset(Sib->Bounds, PO.x + P->Client.left, PO.y + P->Client.top)), RGN_DIFF);
      }
    }
    // Intersected at each level, so a part that any ancestor's client area cuts off is gone from
    // the result.
    R.Combine(R, TRegion(Offset(P->Client, PO.x, PO.y)), RGN_AND);
    if (auto Shape = WindowShapeLocked(*P)) {
      Shape->Offset(PO.x, PO.y);
      R.Combine(R, *Shape, RGN_AND);
    }
    C = P;
    First = false;
  }
  return R;
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// Rectangles and positions

Boolean GetWindowRect(HWND Wnd, RECT* Rect) {
  if (!Rect) return Fail(ERROR_INVALID_PARAMETER);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  *Rect = ScreenRectLocked(S, W);
  return true;
}

Boolean MoveWindow(HWND Wnd, Integer X, Integer Y, Integer Width, Integer Height, Boolean Repaint) {
  return SetWindowPos(Wnd, nullptr, X, Y, Width, Height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (Repaint ? 0 : SWP_NOREDRAW));
}

Boolean SetWindowPos(HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer Width, Integer Height,
                     UINT Flags) {
  return SetPosition(Wnd, InsertAfter, X, Y, Width, Height, Flags);
}

HDWP BeginDeferWindowPos(Integer NumWindows) {
  if (NumWindows < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  TBatches& B = Batches();
  std::lock_guard G(B.Lock);
  // Advanced under the lock for each batch, so batches open together have different handles.
  B.LastKey += 4;
  auto Batch = std::make_shared<TBatch>();
  // The count is a hint: a huge one reserves no more than 64 steps, and a longer batch grows as it
  // is filled.
  Batch->Steps.reserve(size_t(std::min(NumWindows, 64)));
  B.Open.emplace(B.LastKey, Batch);
  return reinterpret_cast<HDWP>(B.LastKey);
}

HDWP DeferWindowPos(HDWP WinPosInfo, HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer Width,
                    Integer Height, UINT Flags) {
  std::shared_ptr<TBatch> Batch;
  {
    TBatches& B = Batches();
    std::lock_guard G(B.Lock);
    auto It = B.Open.find(reinterpret_cast<NativeUInt>(WinPosInfo));
    // The batch stays in the table, so it can take more steps until it is ended or dropped.
    if (It != B.Open.end()) Batch = It->second;
  }
  if (!Batch) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND Parent = nullptr;
  Cardinal Error = 0;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) {
      Error = ERROR_INVALID_WINDOW_HANDLE;
    } else if (W->ThreadId != CurrentThreadId()) {
      Error = ERROR_ACCESS_DENIED;
    } else {
      Parent = W->Parent;
      // The first step fixes the parent and each later one must match it, as a batch arranges
      // siblings.
      if (!Batch->Steps.empty() && Parent != Batch->Parent) Error = ERROR_INVALID_PARAMETER;
    }
  }
  if (Error) {
    TakeBatch(WinPosInfo);  // a failed batch is dropped: nothing of it moves
    SetLastError(Error);
    return nullptr;
  }
  Batch->Parent = Parent;
  Batch->Steps.push_back({Wnd, InsertAfter, X, Y, Width, Height, Flags});
  return WinPosInfo;
}

Boolean EndDeferWindowPos(HDWP WinPosInfo) {
  // Taken out before the steps run, so the handle is already spent when their handlers are called.
  std::shared_ptr<TBatch> Batch = TakeBatch(WinPosInfo);
  if (!Batch) return Fail(ERROR_INVALID_PARAMETER);
  for (const TDeferred& D : Batch->Steps) {
    if (!IsWindow(D.Wnd)) continue;  // gone through an earlier step's handler
    // Each step is a complete SetPosition with its own messages, run in the order added. One that
    // fails does not stop the rest.
    SetPosition(D.Wnd, D.InsertAfter, D.X, D.Y, D.Cx, D.Cy, D.Flags);
  }
  return true;
}

// Takes the insets from the layout of a large sample window and adds them around Rect. Insets of 8
// at the sides and bottom and 31 on top turn (0,0,400,300) into (-8,-31,408,308). The menu
// argument has no name and no effect.
Boolean AdjustWindowRectExForDpi(RECT* Rect, DWORD Style, Boolean, DWORD ExStyle, UINT Dpi) {
  if (!Rect || Dpi == 0) return Fail(ERROR_INVALID_PARAMETER);
  // The frame's insets do not hang on the size, but for one too small for its caption.
  const TFrameLayout L = FrameLayoutFor(Style, ExStyle, !(Style & WS_CHILD), false, Dpi, 4096, 4096);
  *Rect = {Coordinate(Int64(Rect->left) - L.Client.left), Coordinate(Int64(Rect->top) - L.Client.top),
           Coordinate(Int64(Rect->right) + (L.Window.right - L.Client.right)),
           Coordinate(Int64(Rect->bottom) + (L.Window.bottom - L.Client.bottom))};
  return true;
}

Boolean AdjustWindowRectEx(RECT* Rect, DWORD Style, Boolean Menu, DWORD ExStyle) {
  return AdjustWindowRectExForDpi(Rect, Style, Menu, ExStyle, GetDpiForSystem());
}

namespace {

// On failure the last error is set and Origin is left as it was.
Boolean ClientOrigin(HWND Wnd, POINT& Origin) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  Origin = ClientOnScreenLocked(S, W);
  return true;
}

}  // namespace

// Fails without touching the point when the handle names no window.
Boolean ClientToScreen(HWND Wnd, POINT* Point) {
  POINT O;
  if (!Point) return Fail(ERROR_INVALID_PARAMETER);
  if (!ClientOrigin(Wnd, O)) return false;
  *Point = {Coordinate(Int64(Point->x) + O.x), Coordinate(Int64(Point->y) + O.y)};
  return true;
}

Boolean ScreenToClient(HWND Wnd, POINT* Point) {
  POINT O;
  if (!Point) return Fail(ERROR_INVALID_PARAMETER);
  if (!ClientOrigin(Wnd, O)) return false;
  *Point = {Coordinate(Int64(Point->x) - O.x), Coordinate(Int64(Point->y) - O.y)};
  return true;
}

Integer MapWindowPoints(HWND From, HWND To, POINT* Points, UINT Count) {
  // A null handle or the desktop stands for the screen, whose origin is (0,0).
  POINT A{0, 0}, B{0, 0};
  if (From && From != GetDesktopWindow() && !ClientOrigin(From, A)) return 0;
  if (To && To != GetDesktopWindow() && !ClientOrigin(To, B)) return 0;
  // Both origins are on the screen, so their difference carries a point across. From (118,151) to
  // (100,100) the shift is (18,51), and the point (1,2) becomes (19,53).
  const Integer DX = A.x - B.x, DY = A.y - B.y;
  for (UINT I = 0; Points && I < Count; ++I)
    Points[I] = {Coordinate(Int64(Points[I].x) + DX), Coordinate(Int64(Points[I].y) + DY)};
  // A result of 0 also means that both origins agree, so the last error is cleared for callers to
  // tell that from failure.
  SetLastError(0);
  // The low 16 bits of each shift are packed, across in the low word and down in the high one:
  // (18,51) gives 51 * 65536 + 18 = 3342354.
  return Integer(DWORD(Word(DX)) | (DWORD(Word(DY)) << 16));
}

// ---------------------------------------------------------------------------------------------
// Showing and placement

Boolean ShowWindow(HWND Wnd, Integer CmdShow) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  // The state as it was before any message: the decisions below compare with it, and WasVisible is
  // the return value.
  Boolean WasVisible, Zoomed, Iconic;
  RECT Normal;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // The window's own style bit, whatever its ancestors are, unlike IsWindowVisible.
    WasVisible = (W->Style & WS_VISIBLE) != 0;
    Zoomed = W->Zoomed;
    Iconic = W->Iconic;
    Normal = W->NormalBounds;
  }
  const Boolean Show = CmdShow != SW_HIDE;
  // WM_SHOWWINDOW goes out only when the visibility is about to change, and before it does.
  if (Show != WasVisible) {
    SendMessageW(Wnd, WM_SHOWWINDOW, Show ? 1 : 0, 0);
    if (!IsWindow(Wnd)) return WasVisible;
  }
  UINT Flags = SWP_NOACTIVATE | SWP_NOZORDER | (Show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  RECT Target{};
  Boolean Place = false;
  // Used before SetPosition, which looks at Zoomed and Iconic to decide whether the new rectangle
  // is the normal one.
  auto SetState = [&](Boolean Z, Boolean I) {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // Must come before Zoomed is overwritten. The test on Iconic keeps a second minimise from
    // replacing what was noted.
    if (I && !W->Iconic) W->RestoreToMaximized = W->Zoomed;
    W->Zoomed = Z;
    W->Iconic = I;
  };
  switch (CmdShow) {
    case SW_MAXIMIZE:
      if (!Zoomed || Iconic) {
        Target = MaximizedBounds(Wnd);
        SetState(true, false);
        Place = true;
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!Iconic) {
        // Zoomed is kept while the window is minimised, so both flags can be set at once; readers
        // have to look at Iconic first.
        SetState(Zoomed, true);
        Target = Requested(MinimizedPosition, MinimizedPosition, MinimizedWidth, MinimizedHeight);
        Place = true;
      }
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // Only SW_RESTORE goes back to the maximised state; SW_SHOWNORMAL takes the same window to
      // its normal rectangle.
      if (Iconic && CmdShow == SW_RESTORE && W->RestoreToMaximized) {
        SetState(true, false);
        Target = MaximizedBounds(Wnd);
        Place = true;
      } else if (Iconic || Zoomed) {
        SetState(false, false);
        Target = Normal;
        Place = true;
      }
      break;
    default:
      break;
  }
  // No change of state: SetPosition only shows or hides, and the empty Target is not used.
  if (!Place) Flags |= SWP_NOMOVE | SWP_NOSIZE;
  SetPosition(Wnd, nullptr, Target.left, Target.top, Width(Target), Height(Target),
              Flags | (Place ? SWP_FRAMECHANGED : 0));
  // After a normal placement the rectangle really given is recorded, as a handler may have changed
  // it. Otherwise the saved one is put back, so that a later restore finds it.
  if (Place) {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    if (!W->Zoomed && !W->Iconic)
      W->NormalBounds = W->Bounds;
    else
      W->NormalBounds = Normal;
  }
  return WasVisible;
}

Boolean IsWindowVisible(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W && IsVisibleLocked(S, W);
}

Boolean IsZoomed(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  // A window minimised from the maximised state has both flags set and counts as minimised, not
  // zoomed.
  return W && W->Zoomed && !W->Iconic;
}

Boolean IsIconic(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W && W->Iconic;
}

Boolean GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT* Placement) {
  // The caller must fill in length beforehand, as it is checked before anything is written.
  if (!Placement || Placement->length != sizeof(WINDOWPLACEMENT)) return Fail(ERROR_INVALID_PARAMETER);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  Placement->flags = (W->Iconic && W->RestoreToMaximized) ? WPF_RESTORETOMAXIMIZED : 0;
  // The order of the tests matters: hidden goes before everything, and minimised before maximised
  // because both flags may be set.
  Placement->showCmd = !(W->Style & WS_VISIBLE) ? UINT(SW_HIDE)
                       : W->Iconic              ? UINT(SW_SHOWMINIMIZED)
                       : W->Zoomed              ? UINT(SW_SHOWMAXIMIZED)
                                                : UINT(SW_SHOWNORMAL);
  Placement->ptMinPosition = {-1, -1};
  Placement->ptMaxPosition = {-1, -1};
  Placement->rcNormalPosition = (W->Zoomed || W->Iconic) ? W->NormalBounds : W->Bounds;
  return true;
}

Boolean SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT* Placement) {
  if (!Placement || Placement->length != sizeof(WINDOWPLACEMENT)) return Fail(ERROR_INVALID_PARAMETER);
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  const RECT N = Placement->rcNormalPosition;
  Boolean Restored;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // Stored before ShowWindow is called, which reads NormalBounds as the rectangle to restore to.
    W->NormalBounds = Requested(N.left, N.top, Width(N), Height(N));
    W->RestoreToMaximized = (Placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
    Restored = !W->Zoomed && !W->Iconic;
  }
  // A window in its normal state moves at once. For a maximised or minimised one the rectangle
  // waits in NormalBounds until it is restored.
  if (Restored) SetPosition(Wnd, nullptr, N.left, N.top, Width(N), Height(N), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(Wnd, Integer(Placement->showCmd));
  return true;
}

Boolean EnableWindow(HWND Wnd, Boolean Enable) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  Boolean WasDisabled;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    WasDisabled = (W->Style & WS_DISABLED) != 0;
    if (Enable)
      W->Style &= ~WS_DISABLED;
    else
      W->Style |= WS_DISABLED;
  }
  // Input is taken away once the style is set and before WM_ENABLE is sent, and only when the
  // window was enabled until now.
  if (!Enable && !WasDisabled) WindowLosesInput(Wnd, false);
  // A dialog whose owner is disabled is modal: the peers of the windows it owns hear of it.
  if (WasDisabled == Enable) SyncPeers();
  // WasDisabled equal to Enable means a real change: a disabled window being enabled, or an
  // enabled one being disabled. Repeating the present state sends nothing.
  if (WasDisabled == Enable) SendMessageW(Wnd, WM_ENABLE, Enable ? 1 : 0, 0);
  return WasDisabled;
}

Boolean IsWindowEnabled(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W && !(W->Style & WS_DISABLED);
}

Boolean SetWindowTextW(HWND Wnd, const char16_t* Text) {
  if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // The text travels as a message, so a window procedure that handles WM_SETTEXT itself decides
  // what becomes of it.
  return SendMessageW(Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text)) != 0;
}

Integer GetWindowTextW(HWND Wnd, char16_t* Text, Integer MaxCount) {
  if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!Text || MaxCount <= 0) return 0;
  return Integer(SendMessageW(Wnd, WM_GETTEXT, WPARAM(MaxCount), reinterpret_cast<LPARAM>(Text)));
}

Integer GetWindowTextLengthW(HWND Wnd) {
  if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  return Integer(SendMessageW(Wnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// The tree

HWND SetParent(HWND Wnd, HWND NewParent) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return nullptr;
  HWND Old = nullptr;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // The desktop is stored as no parent, which makes the window top-level.
    if (NewParent == GetDesktopWindow()) NewParent = nullptr;
    TWindowRef P = FindWindowLocked(S, NewParent);
    if (NewParent && !P) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Climbs from the new parent itself. Meeting W means it would become its own ancestor, and
    // every walk up the tree would then run for ever.
    for (TWindowRef C = P; C; C = FindWindowLocked(S, C->Parent))
      if (C == W) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    if (P && P->ThreadId != W->ThreadId) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    Old = W->Parent;
    // Done while the window still hangs on its old parent, whose area it uncovers.
    if (IsVisibleLocked(S, W) && W->Parent) ExposeLocked(S, W, &W->Bounds, nullptr);
    // SiblingsLocked goes by W->Parent, so the window has to leave its old list before Parent
    // changes.
    if (std::vector<HWND>* L = SiblingsLocked(S, *W)) std::erase(*L, Wnd);
    // Must be cleared before PlaceLocked, which finds no list for a message-only window and would
    // leave it out of the z-order.
    if (W->MessageOnly && !P) W->MessageOnly = false;
    W->Parent = NewParent;
    // The styles stay as they are, as the platform leaves them.
    if (P)
      P->Children.insert(P->Children.begin(), Wnd);
    else
      PlaceLocked(S, W, HWND_TOP);
    if (IsVisibleLocked(S, W)) ExposeLocked(S, W, nullptr, &W->Bounds);
  }
  SyncPeers();
  // A window that had no parent reports the desktop, which keeps nullptr for failure.
  return Old ? Old : GetDesktopWindow();
}

HWND GetAncestor(HWND Wnd, UINT Flags) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  switch (Flags) {
    case GA_PARENT:
      return W->Parent ? W->Parent : GetDesktopWindow();
    case GA_ROOT:
      return TopLevelLocked(S, W)->Handle;
    case GA_ROOTOWNER: {
      TWindowRef R = TopLevelLocked(S, W);
      // An owner may itself be a child, so each step goes to the owner and then up to its
      // top-level window. The count ends the walk should owners form a circle.
      for (int Guard = 0; R && R->Owner && Guard < 10000; ++Guard) {
        TWindowRef O = FindWindowLocked(S, R->Owner);
        if (!O) break;
        R = TopLevelLocked(S, O);
      }
      return R->Handle;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetWindow(HWND Wnd, UINT Cmd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (Cmd == GW_OWNER) return W->Owner;
  // The front of the list is the topmost child.
  if (Cmd == GW_CHILD) return W->Children.empty() ? nullptr : W->Children.front();
  std::vector<HWND>* L = SiblingsLocked(S, *W);
  if (!L || L->empty()) return nullptr;
  auto It = std::find(L->begin(), L->end(), Wnd);
  switch (Cmd) {
    case GW_HWNDFIRST:
      return L->front();
    case GW_HWNDLAST:
      return L->back();
    case GW_HWNDNEXT:
      // Next is one place further down the z-order; the bottom window has none.
      return (It == L->end() || It + 1 == L->end()) ? nullptr : *(It + 1);
    case GW_HWNDPREV:
      return (It == L->end() || It == L->begin()) ? nullptr : *(It - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND Wnd) {
  if (!Wnd || Wnd == GetDesktopWindow()) {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    return S.TopLevels.empty() ? nullptr : S.TopLevels.front();
  }
  return GetWindow(Wnd, GW_CHILD);
}

// Looks up from Wnd through its parents, so a descendant of any depth counts, while a window is
// not its own child.
Boolean IsChild(HWND Parent, HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  while (W && W->Parent) {
    if (W->Parent == Parent) return true;
    W = FindWindowLocked(S, W->Parent);
  }
  return false;
}

namespace {

// The windows to enumerate are taken first, so that Proc may change the tree; windows that went
// meanwhile are passed over.
Boolean Enumerate(const std::vector<HWND>& List, WNDENUMPROC Proc, LPARAM Param) {
  if (!Proc) return Fail(ERROR_INVALID_PARAMETER);
  // Runs without the lock, so Proc may call window functions. False means that Proc stopped the
  // enumeration, or that there was none to call.
  for (HWND H : List)
    if (IsWindow(H) && !Proc(H, Param)) return false;
  return true;
}

// Each child is listed before its own descendants, and siblings come from the top down.
void DescendantsLocked(TWindowSystem& S, const TWindowRef& W, std::vector<HWND>& Out) {
  for (HWND H : W->Children) {
    Out.push_back(H);
    if (TWindowRef C = FindWindowLocked(S, H)) DescendantsLocked(S, C, Out);
  }
}

}  // namespace

Boolean EnumChildWindows(HWND Parent, WNDENUMPROC Proc, LPARAM Param) {
  std::vector<HWND> List;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    if (!Parent || Parent == GetDesktopWindow()) {
      for (HWND H : S.TopLevels) {
        List.push_back(H);
        if (TWindowRef W = FindWindowLocked(S, H)) DescendantsLocked(S, W, List);
      }
    } else {
      TWindowRef W = FindWindowLocked(S, Parent);
      if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
      DescendantsLocked(S, W, List);
    }
  }
  return Enumerate(List, Proc, Param);
}

Boolean EnumWindows(WNDENUMPROC Proc, LPARAM Param) {
  std::vector<HWND> List;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // A copy, so changes that Proc makes to the z-order do not disturb the enumeration.
    List = S.TopLevels;
  }
  return Enumerate(List, Proc, Param);
}

Boolean EnumThreadWindows(DWORD ThreadId, WNDENUMPROC Proc, LPARAM Param) {
  std::vector<HWND> List;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    for (HWND H : S.TopLevels)
      if (TWindowRef W = FindWindowLocked(S, H); W && W->ThreadId == ThreadId) List.push_back(H);
  }
  return Enumerate(List, Proc, Param);
}

namespace {

// Only the letters A to Z are folded, so "Button" matches "BUTTON" but accented letters must agree
// exactly.
Boolean SameName(const UnicodeString& A, const char16_t* B) {
  const size_t N = std::char_traits<char16_t>::length(B);
  if (A.size() != N) return false;
  for (size_t I = 0; I < N; ++I) {
    char16_t X = A[I], Y = B[I];
    if (X >= u'A' && X <= u'Z') X = char16_t(X + 32);
    if (Y >= u'A' && Y <= u'Z') Y = char16_t(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

}  // namespace

HWND FindWindowW(const char16_t* ClassName, const char16_t* WindowName) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  // Goes down the z-order, so the uppermost match wins. A null class or window name matches any;
  // the window's text is compared with case.
  for (HWND H : S.TopLevels) {
    TWindowRef W = FindWindowLocked(S, H);
    if (!W) continue;
    if (ClassName && !SameName(W->Class->Name, ClassName)) continue;
    if (WindowName && W->Text != WindowName) continue;
    return H;
  }
  // Nothing found is not an error, so an older error code is cleared.
  SetLastError(0);
  return nullptr;
}

Integer GetClassNameW(HWND Wnd, char16_t* ClassName, Integer MaxCount) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!ClassName || MaxCount <= 0) return Fail(ERROR_INVALID_PARAMETER);
  // One place is kept for the terminator: "Button" with room for 4 gives "But" and returns 3.
  const Integer N = std::min<Integer>(Integer(W->Class->Name.size()), MaxCount - 1);
  std::copy_n(W->Class->Name.data(), N, ClassName);
  ClassName[N] = 0;
  return N;
}

namespace {

// Whether a point of the parent's client coordinates lies in the window: in its rectangle and
// in its window region.
Boolean HitsLocked(const TWindowObject& W, POINT P) {
  // Right and bottom are exclusive, so a point on the edge shared by two neighbours belongs to one
  // of them.
  if (P.x < W.Bounds.left || P.x >= W.Bounds.right || P.y < W.Bounds.top || P.y >= W.Bounds.bottom)
    return false;
  // The region is in window coordinates, hence the shift by the window's corner. A point in a part
  // cut away counts as a miss and falls through to what lies below.
  if (auto Shape = WindowShapeLocked(W)) return Shape->Contains(P.x - W.Bounds.left, P.y - W.Bounds.top);
  return true;
}

// The deepest shown, enabled child under a point of W's client coordinates, or W.
HWND DeepestLocked(TWindowSystem& S, const TWindowRef& W, POINT P) {
  // The first child hit from the top decides: siblings beneath it are not tried, even when it is
  // disabled and the point goes to the parent.
  for (HWND H : W->Children) {
    TWindowRef C = FindWindowLocked(S, H);
    if (!C || !(C->Style & WS_VISIBLE) || !HitsLocked(*C, P)) continue;
    if (C->Style & WS_DISABLED) return W->Handle;
    // To the child's client coordinates: (30,40) in a child at (10,20) whose client area starts at
    // (2,2) becomes (18,18).
    const POINT Inner{P.x - C->Bounds.left - C->Client.left, P.y - C->Bounds.top - C->Client.top};
    return DeepestLocked(S, C, Inner);
  }
  return W->Handle;
}

}  // namespace

HWND WindowFromPoint(POINT Point) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  for (HWND H : S.TopLevels) {
    TWindowRef W = FindWindowLocked(S, H);
    if (!W || !(W->Style & WS_VISIBLE) || W->Iconic || !HitsLocked(*W, Point)) continue;
    // Unlike a disabled child, a disabled top-level window lets the search go on to the windows
    // below it.
    if (W->Style & WS_DISABLED) continue;
    return DeepestLocked(
        S, W, {Point.x - W->Bounds.left - W->Client.left, Point.y - W->Bounds.top - W->Client.top});
  }
  return nullptr;
}

HWND ChildWindowFromPointEx(HWND Parent, POINT Point, UINT Flags) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef P = FindWindowLocked(S, Parent);
  if (!P) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const RECT Client = ClientAreaOf(*P);
  // Outside the client area the answer is nullptr; inside it, with no child there, it is Parent.
  if (Point.x < Client.left || Point.x >= Client.right || Point.y < Client.top || Point.y >= Client.bottom)
    return nullptr;
  // Direct children only, from the top down. A child skipped by a flag lets the one beneath it be
  // found.
  for (HWND H : P->Children) {
    TWindowRef C = FindWindowLocked(S, H);
    if (!C || !HitsLocked(*C, Point)) continue;
    if ((Flags & CWP_SKIPINVISIBLE) && !(C->Style & WS_VISIBLE)) continue;
    if ((Flags & CWP_SKIPDISABLED) && (C->Style & WS_DISABLED)) continue;
    if ((Flags & CWP_SKIPTRANSPARENT) && (C->ExStyle & WS_EX_TRANSPARENT)) continue;
    return H;
  }
  return Parent;
}

NativeUInt SHAppBarMessage(DWORD, APPBARDATA*) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Popup kinds

Boolean SetWindowTypeHint(HWND Wnd, TWindowTypeHint Hint) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  if (Hint > TWindowTypeHint::Dnd) return Fail(ERROR_INVALID_PARAMETER);
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // An unchanged hint returns early and spares the synchronising of the peers.
    if (W->TypeHint == Hint) return true;
    W->TypeHint = Hint;
  }
  SyncPeers();
  return true;
}

TWindowTypeHint GetWindowTypeHint(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W ? W->TypeHint : TWindowTypeHint::None;
}

// ---------------------------------------------------------------------------------------------
// Layered attributes

Boolean SetLayeredWindowAttributes(HWND Wnd, COLORREF, Byte Alpha, DWORD Flags) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  // Accepts LWA_ALPHA or no flag at all; a colour key is refused, and so is any unknown bit.
  if (Flags & ~(LWA_ALPHA | LWA_COLORKEY) || (Flags & LWA_COLORKEY)) return Fail(ERROR_INVALID_PARAMETER);
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // The window must have WS_EX_LAYERED already; this call does not add it.
    if (!(W->ExStyle & WS_EX_LAYERED)) return Fail(ERROR_INVALID_PARAMETER);
    W->LayeredAlpha = Alpha;
    W->LayeredFlags = Flags;
  }
  SyncPeers();
  return true;
}

Boolean GetLayeredWindowAttributes(HWND Wnd, COLORREF* Key, Byte* Alpha, DWORD* Flags) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Flags of 0 count as no attributes set, so the call fails then, even on a layered window.
  if (!(W->ExStyle & WS_EX_LAYERED) || !W->LayeredFlags) return Fail(ERROR_INVALID_PARAMETER);
  // Each output may be null. The key reads 0, as SetLayeredWindowAttributes accepts none.
  if (Key) *Key = 0;
  if (Alpha) *Alpha = W->LayeredAlpha;
  if (Flags) *Flags = W->LayeredFlags;
  return true;
}

Integer GetWindowRgn(HWND Wnd, HRGN Rgn) {
  auto Target = gdi_detail::FindRegion(Rgn);
  if (!Target) return ERROR;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERROR;
  }
  auto Shape = WindowShapeLocked(*W);
  if (!Shape) return ERROR;
  // The shape is copied into the caller's own region object, whose handle stays the same. A window
  // without a region returned ERROR above and left that object alone.
  Target->Region = *Shape;
  return Target->Region.Complexity();
}
