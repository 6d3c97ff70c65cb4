// The paint cycle, window DCs, printing, buffered painting, and the peers and presenting of
// top-level windows through the back end.
#include "platform/win/Painting.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Input.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowFrame.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;
using gdi_detail::TGdiBitmap;
using gdi_detail::TGdiDC;
using gdi_detail::TRegion;

namespace {

// Sets the last error and answers false, so that a routine can fail in a single return statement.
Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// Copies the window core's view of a top-level window into what its peer is told.
TPeerState PeerStateLocked(TWindowSystem& S, const TWindowRef& W) {
  // The caller holds S.Lock, since the window and its owner are read straight from the tables.
  TPeerState P;
  P.Wnd = W->Handle;
  P.Bounds = W->Bounds;
  P.Style = W->Style;
  P.ExStyle = W->ExStyle;
  P.Owner = W->Owner;
  P.Title = W->Text;
  // Opacity counts just for a layered window with LWA_ALPHA set; anything else is told 255, fully
  // opaque.
  P.Alpha = ((W->ExStyle & WS_EX_LAYERED) && (W->LayeredFlags & LWA_ALPHA)) ? W->LayeredAlpha : 255;
  P.Shape = WindowShapeLocked(*W);
  P.Iconic = W->Iconic;
  // A window can be marked zoomed and iconic at once. The peer is then told iconic alone, and
  // zoomed again once the icon state ends.
  P.Zoomed = W->Zoomed && !W->Iconic;
  // An owned window counts as modal while its owner is disabled, the state a modal dialog puts its
  // owner in.
  if (W->Owner)
    if (TWindowRef O = FindWindowLocked(S, W->Owner)) P.Modal = (O->Style & WS_DISABLED) != 0;
  P.TypeHint = W->TypeHint;
  P.MinTrack = W->MinTrack;
  P.MaxTrack = W->MaxTrack;
  return P;
}

// How many UpdateLayeredWindow calls a peer has shown, beside the peer.
std::unordered_map<const TPeer*, Integer>& ShownBits() {
  // Keyed by the peer's address, so an entry must be erased together with its peer. Otherwise a
  // later peer at the same address would inherit the old count and its first bits could be
  // skipped. The map is never deleted, so no static destructor takes it away at exit.
  static auto* M = new std::unordered_map<const TPeer*, Integer>;
  return *M;
}

// Brings the back end in line with the window tables: creates a peer for a top-level window that
// became visible, updates one that exists, destroys one whose window is hidden or going, then
// restacks them all. The caller holds S.Lock.
void SyncPeersLocked(TWindowSystem& S) {
  TWindowBackend& B = Backend();
  std::vector<TPeer*> Order;
  for (HWND H : S.TopLevels) {
    TWindowRef W = FindWindowLocked(S, H);
    if (!W) continue;
    const Boolean Shown = (W->Style & WS_VISIBLE) && !W->MessageOnly && !W->Destroying;
    if (!Shown) {
      if (W->Peer) {
        B.Destroy(*W->Peer);
        ShownBits().erase(W->Peer.get());
        W->Peer.reset();
      }
      continue;
    }
    TPeerState State = PeerStateLocked(S, W);
    if (!W->Peer) {
      // If the back end makes no peer, the window is left out of the stacking and tried again at
      // the next sync.
      W->Peer = B.Create(State);
      if (!W->Peer) continue;
      // What the surface holds now shows at once; later drawing comes with the presents.
      W->Dirty = TRegion(RECT{0, 0, W->Bounds.right - W->Bounds.left, W->Bounds.bottom - W->Bounds.top});
      // The queue's lock is taken inside S.Lock. Code that needs both keeps this order; the
      // reverse order on another thread could deadlock.
      std::lock_guard Q(W->Queue->Lock);
      W->Queue->PresentPending = true;
    } else {
      B.Update(*W->Peer, State);
    }
    if (const TLayeredWindowRecord* L = LayeredBitsLocked(*W)) {
      // A new entry starts at 0, so with Updates at 3 the bits are shown and 3 is noted, and the
      // next sync at 3 sends nothing. The count is noted just when bits were really shown, so an
      // empty record is looked at again later.
      Integer& Seen = ShownBits()[W->Peer.get()];
      if (Seen != L->Updates && !L->Bits.empty()) {
        const Byte Alpha = L->Blend.SourceConstantAlpha;
        B.ShowBits(*W->Peer, L->Bits, L->Size.cx, L->Size.cy, Alpha,
                   (L->Blend.AlphaFormat & AC_SRC_ALPHA) != 0);
        Seen = L->Updates;
      }
    }
    Order.push_back(W->Peer.get());
  }
  // The z-order of the tables already keeps the topmost band first and owned windows above their
  // owners.
  B.Restack(Order);
}

// A window DC: the top-level surface, the window's origin on it and its visible region.
HDC MakeWindowDC(TWindowSystem& S, const TWindowRef& W, DWORD Flags, const TRegion* Limit) {
  // The caller holds S.Lock. Limit is relative to the DC's own origin: the client area's corner,
  // or the window's corner with DCX_WINDOW.
  TWindowRef Top = TopLevelLocked(S, W);
  auto Surface = SurfaceLocked(S, Top);
  if (!Surface) return nullptr;
  const Boolean Whole = (Flags & DCX_WINDOW) != 0;
  TRegion Visible =
      VisibleRegionLocked(S, W, Whole, (Flags & DCX_CLIPCHILDREN) != 0, (Flags & DCX_CLIPSIBLINGS) != 0);
  POINT O = SurfaceOriginLocked(S, W);
  // Client is relative to the window's corner. With the window at (30, 20) on the surface and
  // Client starting at (4, 24), the client DC's origin is (34, 44).
  if (!Whole) O = {O.x + W->Client.left, O.y + W->Client.top};
  if (Limit) {
    TRegion L = *Limit;
    // The visible region is in surface coordinates, so the limit has to be moved there before the
    // two are intersected.
    L.Offset(O.x, O.y);
    Visible.Combine(Visible, L, RGN_AND);
  }
  // Under a minimized window the caller still gets a valid DC, but its empty clip lets nothing be
  // drawn.
  if (W->Iconic || (Top && Top->Iconic)) Visible = TRegion();
  auto DC = gdi_detail::AddDC(Surface, W->Handle);
  DC->State.DeviceOrigin = O;
  DC->State.WindowOrg = {-O.x, -O.y};
  DC->State.BrushOrg = O;
  DC->State.SystemClip = std::make_shared<const TRegion>(std::move(Visible));
  return gdi_detail::HandleOf<HDC>(*DC);
}

// The DC goes back; what it could touch is marked drawn on its top-level window.
Boolean GiveBackWindowDC(HWND Wnd, HDC DC) {
  // Fails for an unknown DC and for one that belongs to another window; the second case also sets
  // ERROR_ACCESS_DENIED.
  auto Object = gdi_detail::FindDC(DC);
  if (!Object || Object->Window != Wnd) {
    if (Object) SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The clip and the surface are noted before RemoveDC gives the DC up. The clip stands for what
  // was drawn: the whole of it is marked dirty, even if the caller touched one pixel.
  TRegion Touched;
  if (Object->State.SystemClip) Touched = *Object->State.SystemClip;
  std::shared_ptr<TGdiBitmap> Surface = Object->State.Bitmap;
  if (!gdi_detail::RemoveDC(DC, Wnd)) return false;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  // A window destroyed while its DC was out has nothing left to mark, yet the DC has been
  // returned, so this is a success.
  if (!W) return true;
  TWindowRef Top = TopLevelLocked(S, W);
  // A resize while the DC was out replaces the surface. The drawing then went to the old bitmap,
  // and SurfaceLocked has already marked the new one dirty as a whole.
  if (Top && Top->Surface == Surface) MarkDirtyLocked(S, Top, Touched);
  return true;
}

// The update region or rectangle given in client coordinates; the whole client area without one.
Boolean AreaOf(const TWindowObject& W, const RECT* Rect, HRGN Rgn, TRegion& Area) {
  // A region takes precedence over a rectangle when both are given. An unknown region handle fails
  // and leaves Area alone.
  if (Rgn) {
    auto R = gdi_detail::FindRegion(Rgn);
    if (!R) return false;
    Area = R->Region;
  } else if (Rect) {
    // Corners may come in either order: {50, 40, 10, 5} becomes {10, 5, 50, 40}.
    RECT Ordered{std::min(Rect->left, Rect->right), std::min(Rect->top, Rect->bottom),
                 std::max(Rect->left, Rect->right), std::max(Rect->top, Rect->bottom)};
    Area = TRegion(Ordered);
  } else {
    Area = TRegion(ClientAreaOf(W));
  }
  return true;
}

// Any thread may invalidate; the rest of the paint routines are the owner's.
Boolean ChangeUpdate(HWND Wnd, const RECT* Rect, HRGN Rgn, UINT Flags) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  TRegion Area;
  if (!AreaOf(*W, Rect, Rgn, Area)) return false;
  InvalidateLocked(S, W, Area, Flags);
  return true;
}

// What the paint and erase steps need of a window.
struct TPaintState {
  // False means that the window is gone, and the other fields then stay false as well.
  Boolean Exists = false;
  Boolean Erase = false;
  Boolean Frame = false;
  // An update region or an internal paint is waiting. A frame or an erase that is due doesn't
  // count here, so callers test those fields themselves.
  Boolean Needs = false;
};

// Takes a snapshot under the lock. Any message sent afterwards can make it stale, so callers read
// it again after sending one.
TPaintState PaintStateOf(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  TPaintState P;
  if (!W) return P;
  P.Exists = true;
  P.Erase = W->ErasePending;
  P.Frame = W->FramePending;
  P.Needs = W->Update.Complexity() != NULLREGION || W->InternalPaint;
  return P;
}

// The flag is cleared before the message goes out, so a nested call doesn't send it twice and a
// frame invalidated by the handler stays pending. The lock is released first because the window
// procedure may call back into routines that take it.
void SendNcPaint(HWND Wnd) {
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W || !W->FramePending) return;
    W->FramePending = false;
  }
  SendMessageW(Wnd, WM_NCPAINT, 1, 0);
}

// WM_ERASEBKGND with a DC clipped to the update region; answers whether the window erased.
Boolean SendErase(HWND Wnd) {
  // Answers true when no erase was due, which BeginPaint reports as a background already in order.
  // The update region is left in place, so BeginPaint can still clip its own DC to it.
  HDC DC = nullptr;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W || !W->ErasePending) return true;
    W->ErasePending = false;
    DC = MakeWindowDC(S, W, 0, &W->Update);
  }
  if (!DC) return false;
  // Runs after the message returns, even if the handler destroyed the window; GiveBackWindowDC
  // copes with that.
  TScopeExit GiveBack([&] { GiveBackWindowDC(Wnd, DC); });
  return SendMessageW(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0) != 0;
}

// The frame the default draws for WS_BORDER (one line of COLOR_WINDOWFRAME) and WS_EX_CLIENTEDGE
// (a sunken edge of two lines), in a DC whose origin is the window's top-left.
void DrawFrame(HDC DC, Integer Width, Integer Height, DWORD Style, DWORD ExStyle) {
  RECT R{0, 0, Width, Height};
  // Draws a ring one pixel wide and then shrinks R, so the next call lands just inside it. For a
  // 100 by 50 window with both styles, the border runs along {0, 0, 100, 50} and the sunken edge
  // along {1, 1, 99, 49} and {2, 2, 98, 48}. Bottom and right are filled last and so own the
  // corners they share with top and left.
  auto Edge = [&](COLORREF TopLeft, COLORREF BottomRight) {
    HBRUSH A = CreateSolidBrush(TopLeft), B = CreateSolidBrush(BottomRight);
    RECT T{R.left, R.top, R.right, R.top + 1}, L{R.left, R.top, R.left + 1, R.bottom};
    RECT Bt{R.left, R.bottom - 1, R.right, R.bottom}, Rt{R.right - 1, R.top, R.right, R.bottom};
    FillRect(DC, &T, A);
    FillRect(DC, &L, A);
    FillRect(DC, &Bt, B);
    FillRect(DC, &Rt, B);
    DeleteObject(A);
    DeleteObject(B);
    R = {R.left + 1, R.top + 1, R.right - 1, R.bottom - 1};
  };
  if (Style & WS_BORDER) Edge(GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
  if (ExStyle & WS_EX_CLIENTEDGE) {
    Edge(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    Edge(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
}

// The window's class brush: a brush handle, or a COLOR_ index plus one.
Boolean FillWithClassBrush(HWND Wnd, HDC DC) {
  // Brush and client area are copied under the lock and the filling is done without it.
  HBRUSH Brush = nullptr;
  RECT Client;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return false;
    Brush = W->Class->Record.hbrBackground;
    Client = ClientAreaOf(*W);
  }
  // Without a class brush nothing is filled. WM_ERASEBKGND then answers 0, and BeginPaint passes
  // that on as fErase.
  if (!Brush) return false;
  const NativeUInt Value = reinterpret_cast<NativeUInt>(Brush);
  // Small values are colour indexes, not handles. COLOR_WINDOW is 5, so a class stores 6 and the
  // colour looked up is 5 again. Zero has been ruled out above, which is why the indexes are
  // stored plus one.
  if (Value >= 1 && Value <= NativeUInt(COLOR_MENUBAR) + 1) {
    HBRUSH Sys = CreateSolidBrush(GetSysColor(Integer(Value) - 1));
    FillRect(DC, &Client, Sys);
    DeleteObject(Sys);
    return true;
  }
  return FillRect(DC, &Client, Brush) != 0;
}

// Shifts the logical origin by (DX, DY) from where it is now. From (0, 0), a move by (4, 24) sets
// the window origin to (-4, -24), so drawing at (0, 0) lands where (4, 24) was. Moves add up,
// which lets nested children be printed.
void MoveOrigin(HDC DC, Integer DX, Integer DY) {
  POINT Old;
  GetWindowOrgEx(DC, &Old);
  SetWindowOrgEx(DC, Old.x - DX, Old.y - DY, nullptr);
}

// WM_PRINT's default: the frame, the background and the client area through WM_PRINTCLIENT, then
// the children at their places, into a DC whose origin is the window's top-left.
void DefaultPrint(HWND Wnd, HDC DC, LPARAM Flags) {
  RECT Window, Client;
  DWORD Style, ExStyle;
  std::vector<HWND> Children;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return;
    if ((Flags & PRF_CHECKVISIBLE) && !IsVisibleLocked(S, W)) return;
    Window = W->Bounds;
    Client = W->Client;
    Style = W->Style;
    ExStyle = W->ExStyle;
    // The list is copied because the messages below run without the lock and may change the
    // family. Painting the bottom child first lets those above cover it.
    Children.assign(W->Children.rbegin(), W->Children.rend());  // bottom first
  }
  if ((Flags & PRF_NONCLIENT) && !DrawWindowFrame(Wnd, DC))
    DrawFrame(DC, Window.right - Window.left, Window.bottom - Window.top, Style, ExStyle);
  // The frame is drawn before this point, in window coordinates. From here on the DC works in
  // client coordinates, and the saved state is put back on return.
  const Integer Saved = SaveDC(DC);
  TScopeExit Restore([&] { RestoreDC(DC, Saved); });
  // The origin moves first because the clip rectangle below is given in the new client
  // coordinates.
  MoveOrigin(DC, Client.left, Client.top);
  IntersectClipRect(DC, 0, 0, Client.right - Client.left, Client.bottom - Client.top);
  if (Flags & PRF_ERASEBKGND) SendMessageW(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
  if (Flags & PRF_CLIENT) SendMessageW(Wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(DC), Flags);
  if (Flags & PRF_CHILDREN) {
    for (HWND H : Children) {
      RECT B;
      {
        TWindowSystem& S = Tables();
        std::lock_guard G(S.Lock);
        TWindowRef C = FindWindowLocked(S, H);
        // A child destroyed or hidden by an earlier message is passed over.
        if (!C || !(C->Style & WS_VISIBLE)) continue;
        B = C->Bounds;
      }
      const Integer Inner = SaveDC(DC);
      TScopeExit RestoreInner([&] { RestoreDC(DC, Inner); });
      // Here the clip comes before the move, since the child's bounds are in the parent's client
      // coordinates. The child then finds its own top-left at the origin, as WM_PRINT expects.
      IntersectClipRect(DC, B.left, B.top, B.right, B.bottom);
      MoveOrigin(DC, B.left, B.top);
      // The child's own WS_VISIBLE was tested just above, so the visibility check isn't passed
      // down.
      SendMessageW(H, WM_PRINT, reinterpret_cast<WPARAM>(DC), Flags & ~PRF_CHECKVISIBLE);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the rest of the window core

namespace win_detail {

// Gives the top-level window's drawing surface, making a new one when there is none or the size
// has changed. The old content isn't carried over, so the whole area becomes dirty. DCs handed out
// earlier keep the old bitmap alive through their own reference. The caller holds S.Lock.
std::shared_ptr<TGdiBitmap> SurfaceLocked(TWindowSystem&, const TWindowRef& Top) {
  // An empty window still gets a surface of at least 1 by 1.
  const Integer Width = std::max<Integer>(Top->Bounds.right - Top->Bounds.left, 1);
  const Integer Height = std::max<Integer>(Top->Bounds.bottom - Top->Bounds.top, 1);
  if (!Top->Surface || Top->Surface->Width != Width || Top->Surface->Height != Height) {
    auto Surface = gdi_detail::NewBitmap(Width, Height);
    if (!Surface) return nullptr;
    // Every window DC of the tree holds it at once, as screen DCs hold the screen.
    Surface->Stock = true;
    Top->Surface = Surface;
    Top->Dirty = TRegion(RECT{0, 0, Width, Height});
  }
  return Top->Surface;
}

// Area is in surface coordinates. An empty one returns early, so a DC that could draw nothing
// doesn't cause a present.
void MarkDirtyLocked(TWindowSystem&, const TWindowRef& Top, const TRegion& Area) {
  if (Area.Complexity() == NULLREGION) return;
  Top->Dirty.Combine(Top->Dirty, Area, RGN_OR);
  std::lock_guard Q(Top->Queue->Lock);
  Top->Queue->PresentPending = true;
}

void SyncPeers() {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  SyncPeersLocked(S);
}

// The answer tells whether some top-level window has a peer, not whether anything was composed: a
// back end that composes the desktop draws into Screen even when the answer is false.
Boolean ComposeScreen(TGdiBitmap& Screen) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  Boolean Any = false;
  for (HWND H : S.TopLevels)
    if (TWindowRef W = FindWindowLocked(S, H); W && W->Peer) Any = true;
  TWindowBackend& B = Backend();
  if (Any || B.ComposesDesktop()) B.Compose(Screen);
  return Any;
}

void ReleaseWindowCore(const TWindowRef& W) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  // The peer is destroyed here directly because SyncPeersLocked walks just the windows in
  // S.TopLevels and would miss one already taken off that list. The sync that follows restacks
  // those that remain.
  if (W->Peer) {
    Backend().Destroy(*W->Peer);
    ShownBits().erase(W->Peer.get());
    W->Peer.reset();
  }
  SyncPeersLocked(S);
}

// For a child window this is the peer of its top-level window. The shared pointer keeps the peer
// object allocated after the lock is released.
std::shared_ptr<TPeer> PeerOfWindow(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return nullptr;
  TWindowRef Top = TopLevelLocked(S, W);
  return Top ? Top->Peer : nullptr;
}

// Hands an interactive move or resize to the back end. WM_ENTERSIZEMOVE goes out after the back
// end has accepted, so a refusal leaves no window waiting for the end of a move that never began.
Boolean StartSystemMoveSize(HWND Wnd, Integer HitCode, POINT Screen) {
  const HWND Root = GetAncestor(Wnd, GA_ROOT);
  if (!Root || IsIconic(Root)) return false;
  std::shared_ptr<TPeer> Peer = PeerOfWindow(Root);
  if (!Peer || !Backend().StartMoveSize(*Peer, HitCode, Screen)) return false;
  SendMessageW(Root, WM_ENTERSIZEMOVE, 0, 0);
  return true;
}

void EndSystemMoveSize(HWND Wnd) {
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // Clears the down bit of the left button and keeps the others: 0x81 becomes 0x01.
    S.Input.Keys[VK_LBUTTON] &= Byte(~0x80);
  }
  PostMessageW(Wnd, WM_EXITSIZEMOVE, 0, 0);
}

void PresentPendingWindows(const TQueueRef& Queue) {
  {
    // The flag is cleared before the work, so drawing marked meanwhile sets it again and gets its
    // own present. This lock is dropped before S.Lock is taken, because elsewhere the queue's lock
    // is taken inside S.Lock.
    std::lock_guard Q(Queue->Lock);
    if (!Queue->PresentPending) return;
    Queue->PresentPending = false;
  }
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  for (HWND H : S.TopLevels) {
    TWindowRef W = FindWindowLocked(S, H);
    if (!W || W->ThreadId != Queue->ThreadId || W->Dirty.Complexity() == NULLREGION) continue;
    // A window showing its own layered bits gets them through ShowBits in SyncPeersLocked, so its
    // surface isn't presented.
    if (W->Peer && W->Surface && IsDrawableLocked(S, W) && !W->Iconic && !LayeredBitsLocked(*W))
      Backend().Present(*W->Peer, W->Surface, W->Dirty);
    // Emptied even when nothing was presented. A window without a peer loses nothing by this,
    // since SyncPeersLocked marks the whole of it dirty when it creates one.
    W->Dirty = TRegion();
  }
}

namespace {

// Parents first, the children of each bottom to top.
TWindowRef FirstToPaintLocked(TWindowSystem& S, const TWindowRef& W, const std::vector<HWND>* Family,
                              Boolean Removing, Boolean& Deferred) {
  // A hidden window, or one with redrawing off, hides its whole subtree from the search.
  if (!(W->Style & WS_VISIBLE) || W->RedrawOff) return nullptr;
  // A pending frame is enough here, unlike in PaintStateOf, because BeginPaint is what sends
  // WM_NCPAINT.
  const Boolean Needs = W->Update.Complexity() != NULLREGION || W->InternalPaint || W->FramePending;
  if (Needs && LayeredBitsLocked(*W)) {
    // A window that shows its own bits is never painted.
    W->Update = TRegion();
    W->InternalPaint = W->FramePending = W->ErasePending = false;
  } else if (Needs && (!Family || std::find(Family->begin(), Family->end(), W->Handle) != Family->end())) {
    // A window that was offered a paint and never called BeginPaint would come up first each time
    // and starve the rest. It is passed over once: the first removing search returns it, the
    // second skips it to look further and sets Deferred, and the third offers it again.
    if (Removing && W->PaintOffered) {
      W->PaintOffered = false;
      Deferred = true;
    } else {
      return W;
    }
  }
  for (auto It = W->Children.rbegin(); It != W->Children.rend(); ++It)
    if (TWindowRef C = FindWindowLocked(S, *It))
      if (TWindowRef Found = FirstToPaintLocked(S, C, Family, Removing, Deferred)) return Found;
  return nullptr;
}

}  // namespace

Boolean FindPaintWindow(const TQueueRef& Queue, const std::vector<HWND>* Family, HWND& Wnd, Boolean Removing,
                        Boolean& Deferred) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  Deferred = false;
  // From the bottom of the z-order up, limited to windows of the queue's own thread.
  for (auto It = S.TopLevels.rbegin(); It != S.TopLevels.rend(); ++It) {
    TWindowRef W = FindWindowLocked(S, *It);
    if (!W || W->ThreadId != Queue->ThreadId) continue;
    if (TWindowRef Found = FirstToPaintLocked(S, W, Family, Removing, Deferred)) {
      // A search that merely peeks leaves no mark, so it doesn't use up the window's turn.
      if (Removing) Found->PaintOffered = true;
      Wnd = Found->Handle;
      return true;
    }
  }
  // The flag may fall just when the whole thread was searched and nobody was passed over. A
  // deferred window, or one outside Family, may still need its paint.
  if (!Deferred && !Family) {
    std::lock_guard Q(Queue->Lock);
    Queue->PaintPending = false;
  }
  return false;
}

LRESULT DefaultPaintMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_SETREDRAW: {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      if (TWindowRef W = FindWindowLocked(S, Wnd)) {
        W->RedrawOff = wParam == 0;
        // Turning redraw off throws away the paint that was pending. Turning it on invalidates
        // nothing, so the caller has to ask for the repaint.
        if (W->RedrawOff) {
          W->Update = TRegion();
          W->ErasePending = W->FramePending = W->InternalPaint = false;
        }
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return wParam && FillWithClassBrush(Wnd, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PAINT: {
      if (wParam) return 0;  // painting into a given DC: nothing of ours to draw
      PAINTSTRUCT P;
      // BeginPaint empties the update region. Without it the window would still count as needing
      // paint and WM_PAINT would keep coming.
      if (!BeginPaint(Wnd, &P)) return 0;
      TScopeExit End([&] { EndPaint(Wnd, &P); });  // the window is validated; nothing of ours to draw
      return 0;
    }
    case WM_NCPAINT: {
      RECT R;
      DWORD Style = 0, ExStyle = 0;
      {
        TWindowSystem& S = Tables();
        std::lock_guard G(S.Lock);
        TWindowRef W = FindWindowLocked(S, Wnd);
        if (!W) return 0;
        R = W->Bounds;
        Style = W->Style;
        ExStyle = W->ExStyle;
      }
      const TFrameLayout Layout = FrameLayoutOf(Wnd);
      // Leaves before taking a DC when there is no frame to draw, since giving the DC back would
      // mark the window dirty and cause a present.
      if (!Layout.Ours && !(Style & WS_BORDER) && !(ExStyle & WS_EX_CLIENTEDGE)) return 0;
      if (HDC DC = GetWindowDC(Wnd)) {
        TScopeExit Release([&] { ReleaseDC(Wnd, DC); });
        if (!DrawWindowFrame(Wnd, DC)) DrawFrame(DC, R.right - R.left, R.bottom - R.top, Style, ExStyle);
      }
      return 0;
    }
    case WM_PRINT:
      if (wParam) DefaultPrint(Wnd, reinterpret_cast<HDC>(wParam), lParam);
      return 0;
    default:
      return 0;
  }
}

HDC WindowDC(HWND Wnd, HRGN Clip, DWORD Flags) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return nullptr;
  std::optional<TRegion> Limit;
  // Clip is ignored unless one of these two flags says how to use it.
  if (Clip && (Flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    auto R = gdi_detail::FindRegion(Clip);
    if (!R) return nullptr;
    Limit = R->Region;
  }
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  // MakeWindowDC can only intersect, so an exclusion is turned into its complement. Excluding {0,
  // 0, 100, 20} from a 100 by 80 client area leaves a limit of {0, 20, 100, 80}.
  if (Limit && (Flags & DCX_EXCLUDERGN)) {
    TRegion All((Flags & DCX_WINDOW) ? WindowAreaOf(*W) : ClientAreaOf(*W));
    // Moves the window's area from client coordinates to the window's corner, where a DCX_WINDOW
    // DC has its origin.
    if (Flags & DCX_WINDOW) All.Offset(W->Client.left, W->Client.top);
    All.Combine(All, *Limit, RGN_DIFF);
    Limit = All;
  }
  return MakeWindowDC(S, W, Flags, Limit ? &*Limit : nullptr);
}

Integer ReleaseWindowDC(HWND Wnd, HDC DC) {
  return GiveBackWindowDC(Wnd, DC) ? 1 : 0;
}

// Works in two stages: first the change to the update state, then, if asked for, the painting at
// once instead of through the queue.
Boolean RedrawWindowCore(HWND Wnd, const RECT* Update, HRGN UpdateRgn, UINT Flags) {
  if (Flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT | RDW_ERASE |
               RDW_NOERASE | RDW_FRAME | RDW_NOFRAME)) {
    UINT Change = Flags;
    if ((Flags & RDW_INTERNALPAINT) && !(Flags & RDW_INVALIDATE)) {
      // A paint asked for without a region.
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      TWindowRef W = FindWindowLocked(S, Wnd);
      if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
      // The empty region adds no area, so the window gets a WM_PAINT without anything being
      // invalidated. The flag is then taken out of Change because it has been dealt with.
      InvalidateLocked(S, W, TRegion(), RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_NOCHILDREN);
      Change &= ~RDW_INTERNALPAINT;
    }
    // The erase and frame flags take effect along with one of these two; alone they change
    // nothing.
    if (Change & (RDW_INVALIDATE | RDW_VALIDATE))
      if (!ChangeUpdate(Wnd, Update, UpdateRgn, Change)) return false;
  } else if (!IsWindow(Wnd)) {
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  if (Flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    // The window, then the children that have an update of their own, each frame and erase first.
    std::vector<HWND> Tree;
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      CollectFamilyLocked(S, Wnd, Tree);
    }
    // The window itself comes first in the list, so cutting after the first entry leaves it alone.
    if ((Flags & RDW_NOCHILDREN) && Tree.size() > 1) Tree.erase(Tree.begin() + 1, Tree.end());
    for (HWND H : Tree) {
      const TPaintState P = PaintStateOf(H);
      if (!P.Exists) continue;
      SendNcPaint(H);
      if (P.Erase) SendErase(H);
      // The state is read again because the frame and erase handlers may have validated or
      // destroyed the window. RDW_ERASENOW alone stops before this step.
      if ((Flags & RDW_UPDATENOW) && PaintStateOf(H).Needs) SendMessageW(H, WM_PAINT, 0, 0);
    }
  }
  return true;
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// Invalidation

Boolean InvalidateRect(HWND Wnd, const RECT* Rect, Boolean Erase) {
  return ChangeUpdate(Wnd, Rect, nullptr, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

Boolean InvalidateRgn(HWND Wnd, HRGN Rgn, Boolean Erase) {
  return ChangeUpdate(Wnd, nullptr, Rgn, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

// Children keep their own update regions; just this window's is reduced.
Boolean ValidateRect(HWND Wnd, const RECT* Rect) {
  return ChangeUpdate(Wnd, Rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

Boolean ValidateRgn(HWND Wnd, HRGN Rgn) {
  return ChangeUpdate(Wnd, nullptr, Rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

Boolean GetUpdateRect(HWND Wnd, RECT* Rect, Boolean Erase) {
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return false;
  // The erase goes out before the lock is taken and before the region is read, so the answer
  // includes what the handler changed.
  if (Erase) SendErase(Wnd);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const Boolean Any = W->Update.Complexity() != NULLREGION;
  // Rect may be null when the caller wants just the yes or no; with no update it is set to all
  // zeros.
  if (Rect) *Rect = Any ? W->Update.Box() : RECT{};
  return Any;
}

// Copies the update region into the caller's region, replacing what it held, and answers its
// complexity, or ERROR if the region or the window isn't found.
Integer GetUpdateRgn(HWND Wnd, HRGN Rgn, Boolean Erase) {
  auto Target = gdi_detail::FindRegion(Rgn);
  if (!Target) return ERROR;
  TWindowRef W = OwnWindow(Wnd);
  if (!W) return ERROR;
  if (Erase) SendErase(Wnd);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  Target->Region = W->Update;
  return Target->Region.Complexity();
}

Boolean UpdateWindow(HWND Wnd) {
  if (!OwnWindow(Wnd)) return false;
  // WM_PAINT is sent directly, past the queue, and not at all when nothing is due.
  if (PaintStateOf(Wnd).Needs || PaintStateOf(Wnd).Frame) SendMessageW(Wnd, WM_PAINT, 0, 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The paint session

HDC BeginPaint(HWND Wnd, PAINTSTRUCT* Paint) {
  // The order matters: frame, then background, then the update region is taken. The erase DC is
  // clipped to that region, so it must still be there when SendErase runs.
  if (!Paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *Paint = PAINTSTRUCT{};
  if (!OwnWindow(Wnd)) return nullptr;
  SendNcPaint(Wnd);
  // The frame handler may have destroyed the window; the lookup below guards against the same
  // during the erase.
  if (!IsWindow(Wnd)) return nullptr;
  const Boolean Erased = SendErase(Wnd);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  TRegion Update = W->Update;
  // The state is cleared before the caller draws, so an invalidation made during painting stays
  // for the next WM_PAINT. Clearing PaintOffered records that the window has answered its offer.
  W->Update = TRegion();
  W->InternalPaint = false;
  W->ErasePending = false;
  W->PaintOffered = false;
  HDC DC = MakeWindowDC(S, W, 0, &Update);
  if (!DC) return nullptr;
  Paint->hdc = DC;
  // Tells the caller that the background is still its job.
  Paint->fErase = !Erased;
  // For an internal paint the region is empty: rcPaint is all zeros and the DC is clipped to
  // nothing.
  Paint->rcPaint = Update.Complexity() == NULLREGION ? RECT{} : Update.Box();
  return DC;
}

Boolean EndPaint(HWND Wnd, const PAINTSTRUCT* Paint) {
  if (!Paint || !Paint->hdc) return Fail(ERROR_INVALID_PARAMETER);
  // A window gone meanwhile still gives its DC back.
  auto Object = gdi_detail::FindDC(Paint->hdc);
  // Checked here so that a DC of another window is reported as a bad parameter, not as the access
  // error of GiveBackWindowDC.
  if (!Object || Object->Window != Wnd) return Fail(ERROR_INVALID_PARAMETER);
  return GiveBackWindowDC(Wnd, Paint->hdc);
}

// ---------------------------------------------------------------------------------------------
// DCs

HDC GetWindowDC(HWND Wnd) {
  return GetDCEx(Wnd, nullptr, DCX_WINDOW | DCX_CACHE);
}

HWND WindowFromDC(HDC DC) {
  auto Object = gdi_detail::FindDC(DC);
  return Object ? Object->Window : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Buffered painting

namespace {

// One open buffered paint. Rect is in the target's coordinates, Bits points into Bitmap and is
// good for as long as the bitmap exists, and Old has to be selected back before the bitmap is
// deleted.
struct TPaintBuffer {
  HDC Target = nullptr;
  RECT Rect;
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  Byte* Bits = nullptr;
};

struct TPaintBuffers {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TPaintBuffer> Open;
  // Raised by 4 for each buffer, so a handle is a key and not a pointer: a closed one is simply
  // not found in Open.
  NativeUInt LastKey = 0x9000000;
  // Balances the init and uninit calls; beginning a buffer doesn't depend on it.
  Integer Inits = 0;
};

TPaintBuffers& PaintBuffers() {
  static auto* B = new TPaintBuffers;
  return *B;
}

}  // namespace

HRESULT BufferedPaintInit() {
  TPaintBuffers& B = PaintBuffers();
  std::lock_guard G(B.Lock);
  ++B.Inits;
  return S_OK;
}

HRESULT BufferedPaintUnInit() {
  TPaintBuffers& B = PaintBuffers();
  std::lock_guard G(B.Lock);
  // An uninit without a matching init fails, so the count never drops below zero.
  if (B.Inits == 0) return E_FAIL;
  --B.Inits;
  return S_OK;
}

HPAINTBUFFER BeginBufferedPaint(HDC Target, const RECT* Rect, BP_BUFFERFORMAT Format, const BP_PAINTPARAMS*,
                                HDC* BufferDC) {
  // Cleared before the checks, so a caller never finds an old DC there after a failure.
  if (BufferDC) *BufferDC = nullptr;
  if (!Rect || !BufferDC || !gdi_detail::FindDC(Target) || Format == BPBF_TOPDOWNMONODIB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Integer W = Rect->right - Rect->left, H = Rect->bottom - Rect->top;
  if (W <= 0 || H <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  TPaintBuffer P;
  P.Target = Target;
  P.Rect = *Rect;
  P.DC = CreateCompatibleDC(nullptr);
  if (!P.DC) return nullptr;
  const BITMAPINFO Info = gdi_detail::TopDownInfo(W, H);
  void* Bits = nullptr;
  P.Bitmap = CreateDIBSection(P.DC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!P.Bitmap) {
    DeleteDC(P.DC);
    return nullptr;
  }
  P.Bits = static_cast<Byte*>(Bits);
  P.Old = SelectObject(P.DC, P.Bitmap);
  // Lets the caller draw with the target's coordinates. For Rect {10, 20, 110, 70} the bitmap is
  // 100 by 50 and the point (10, 20) falls on its first pixel.
  SetWindowOrgEx(P.DC, Rect->left, Rect->top, nullptr);
  TPaintBuffers& B = PaintBuffers();
  std::lock_guard G(B.Lock);
  B.LastKey += 4;
  B.Open.emplace(B.LastKey, P);
  *BufferDC = P.DC;
  return reinterpret_cast<HPAINTBUFFER>(B.LastKey);
}

HRESULT BufferedPaintSetAlpha(HPAINTBUFFER Buffer, const RECT* Rect, Byte Alpha) {
  TPaintBuffer P;
  {
    TPaintBuffers& B = PaintBuffers();
    std::lock_guard G(B.Lock);
    auto It = B.Open.find(reinterpret_cast<NativeUInt>(Buffer));
    if (It == B.Open.end()) return E_FAIL;
    P = It->second;
  }
  const Integer W = P.Rect.right - P.Rect.left, H = P.Rect.bottom - P.Rect.top;
  RECT R = Rect ? *Rect : P.Rect;
  // Moves the rectangle into bitmap coordinates and cuts it to the bitmap. With the buffer at {10,
  // 20, 110, 70}, {0, 30, 60, 200} gives columns 0 to 49 and rows 10 to 49. Without an overlap the
  // loops don't run.
  const Integer L = std::max<Integer>(R.left - P.Rect.left, 0), T = std::max<Integer>(R.top - P.Rect.top, 0);
  const Integer Rr = std::min<Integer>(R.right - P.Rect.left, W),
                Bb = std::min<Integer>(R.bottom - P.Rect.top, H);
  // Rows are stored top down, four bytes to a pixel with alpha last. In a buffer 100 wide, the
  // pixel at column 2, row 1 has its alpha at (100 + 2) * 4 + 3 = 411. The colour bytes stay as
  // they are.
  for (Integer Y = T; Y < Bb; ++Y)
    for (Integer X = L; X < Rr; ++X)
      P.Bits[(size_t(Y) * size_t(W) + size_t(X)) * 4 + 3] = Alpha;
  return S_OK;
}

HRESULT EndBufferedPaint(HPAINTBUFFER Buffer, Boolean UpdateTarget) {
  TPaintBuffer P;
  {
    TPaintBuffers& B = PaintBuffers();
    std::lock_guard G(B.Lock);
    auto It = B.Open.find(reinterpret_cast<NativeUInt>(Buffer));
    if (It == B.Open.end()) return E_FAIL;
    P = It->second;
    // Taken out of the table before the work, so ending the same buffer twice fails the second
    // time and frees nothing again.
    B.Open.erase(It);
  }
  // Source and target use the same coordinates because the buffer's origin was set to the corner
  // of Rect. Without UpdateTarget the drawing is dropped.
  if (UpdateTarget)
    BitBlt(P.Target, P.Rect.left, P.Rect.top, P.Rect.right - P.Rect.left, P.Rect.bottom - P.Rect.top, P.DC,
           P.Rect.left, P.Rect.top, SRCCOPY);
  // GDI doesn't delete a bitmap that is still selected into a DC, so the old one goes back first.
  SelectObject(P.DC, P.Old);
  DeleteObject(P.Bitmap);
  DeleteDC(P.DC);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The back end of the process

namespace win_detail {

TWindowBackend& Backend() {
  // Chosen once: a display is looked for unless OXC_BACKEND asks for the headless back end.
  static TWindowBackend* B = [] {
    const char* Name = std::getenv("OXC_BACKEND");
    std::unique_ptr<TWindowBackend> Made;
    // The X11 maker may come back with nothing, and the headless back end then takes its place.
    if (!Name || std::string_view(Name) != "headless") Made = MakeX11Backend();
    if (!Made) Made = MakeHeadlessBackend();
    // Given up by the unique_ptr and never deleted, so the reference stays good until the process
    // ends.
    return Made.release();
  }();
  return *B;
}

}  // namespace win_detail
