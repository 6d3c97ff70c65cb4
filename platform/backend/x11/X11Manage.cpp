// The window manager's side of the X11 back end. A managed window (a captioned form, a dialog, a
// tool window) tells the desktop's window manager its class, title, process, protocols, owner,
// type, state, size hints and whether it takes the keyboard; its frame stays ours, so the
// manager's decorations are switched off. A move or size started on our caption or border goes
// to the manager (_NET_WM_MOVERESIZE) when it offers that, so that the desktop's snapping works.
// Maximising and minimising go through the manager when one runs; without one a maximised window
// just takes its work area (the window core sizes it) and a minimised one is unmapped. A popup
// (WS_POPUP without a caption) is override-redirect: the manager leaves it alone, and it says
// what kind of popup it is for the compositor's effects.
//
// On the way back the manager's messages (close, take focus, ping) and its changes of the state
// become messages of the window core, posted to the window's queue.
//
// Every property we read comes from another program: its type, format and length are checked, and
// anything else counts as absent.
#include "platform/backend/x11/X11Internal.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace win_detail {

namespace {

// What this side keeps of a shown window beyond its peer: whether it is managed, the state atoms
// it last asked for and those the manager last reported, and the X window of each shown top-level
// window by its handle, for the owners of transient windows.
struct TManaged {
  Window Xid = None;
  Boolean Popup = false;
  std::vector<Atom> Asked;
  std::vector<Atom> Reported;
};
std::unordered_map<HWND, TManaged> GManaged;

// The window the manager moves or sizes now, and the timer that looks at the button.
Window GMoving = None;
HWND GMovingWnd = nullptr;
UINT_PTR GMoveTimer = 0;
// The popup window that holds the pointer grab.
Window GGrab = None;

// How often, while the manager moves a window, the button is looked at: a manager that lets go
// without a crossing event is found out by then.
constexpr UINT MoveCheckPeriod = 50;

Boolean Usable() {
  const TX11Connection& C = X11();
  return C.Dpy && !C.Lost;
}

// The X window of a window's owner while the owner is shown; None otherwise (an owner that is never
// shown owns nothing the desktop could see).
Window OwnerOf(const TPeerState& S) {
  if (!S.Owner) return None;
  auto It = GManaged.find(S.Owner);
  return It == GManaged.end() ? None : It->second.Xid;
}

void ChangeLongs(Window W, Atom Property, Atom Type, const std::vector<long>& Values) {
  XChangeProperty(X11().Dpy, W, Property, Type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Values.data()), Integer(Values.size()));
}

void ChangeAtoms(Window W, Atom Property, const std::vector<Atom>& Values) {
  ChangeLongs(W, Property, XA_ATOM, std::vector<long>(Values.begin(), Values.end()));
}

void ChangeText(Window W, Atom Property, Atom Type, const std::string& Text) {
  XChangeProperty(X11().Dpy, W, Property, Type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Text.data()), Integer(Text.size()));
}

Boolean Has(const std::vector<Atom>& List, Atom A) {
  return std::find(List.begin(), List.end(), A) != List.end();
}

// The window's _NET_WM_STATE as the manager left it: a list of at most 64 atoms; a property of
// another type, format or length reads as no state.
std::vector<Atom> ReadStates(Window W) {
  std::vector<Atom> R;
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  TX11ErrorTrap Trap;
  const int Got = XGetWindowProperty(X11().Dpy, W, X11().Atoms._NET_WM_STATE, 0, 64, False, XA_ATOM, &Type,
                                     &Format, &Count, &After, &Data);
  if (Got == Success && Data && Type == XA_ATOM && Format == 32 && After == 0 && Count <= 64)
    for (unsigned long I = 0; I < Count; ++I)
      R.push_back(Atom(reinterpret_cast<const unsigned long*>(Data)[I]));
  if (Data) XFree(Data);
  return R;
}

// The state atoms a managed window asks for.
std::vector<Atom> WantedStates(const TPeerState& S, Boolean Owned) {
  const TX11Atoms& A = X11().Atoms;
  std::vector<Atom> R;
  if (S.ExStyle & WS_EX_TOPMOST) R.push_back(A._NET_WM_STATE_ABOVE);
  if ((Owned || (S.ExStyle & WS_EX_TOOLWINDOW)) && !(S.ExStyle & WS_EX_APPWINDOW)) {
    R.push_back(A._NET_WM_STATE_SKIP_TASKBAR);
    R.push_back(A._NET_WM_STATE_SKIP_PAGER);
  }
  if (S.Modal) R.push_back(A._NET_WM_STATE_MODAL);
  if (S.Zoomed) {
    R.push_back(A._NET_WM_STATE_MAXIMIZED_VERT);
    R.push_back(A._NET_WM_STATE_MAXIMIZED_HORZ);
  }
  if (S.Iconic) R.push_back(A._NET_WM_STATE_HIDDEN);
  return R;
}

// Asks the manager to add (1) or remove (0) a state of a mapped window, as an application (source 1).
void SendState(Window W, long Action, Atom State) {
  const TX11Connection& C = X11();
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = W;
  E.xclient.message_type = C.Atoms._NET_WM_STATE;
  E.xclient.format = 32;
  E.xclient.data.l[0] = Action;
  E.xclient.data.l[1] = long(State);
  E.xclient.data.l[2] = 0;
  E.xclient.data.l[3] = 1;
  XSendEvent(C.Dpy, C.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
}

std::string ProgramName() {
  const char* N = program_invocation_short_name;
  return N && *N ? N : "oxc";
}

std::string HostName() {
  char Name[256] = {};
  if (gethostname(Name, sizeof Name - 1) != 0) return "localhost";
  return Name;
}

// What never changes for a window: its class, process, protocols, and our own frame.
void ApplyFixed(TX11Peer& Peer) {
  const TX11Atoms& A = X11().Atoms;
  const Window W = Peer.Xid;
  std::string Name = ProgramName();
  std::string Class = Name;
  if (!Class.empty() && Class[0] >= 'a' && Class[0] <= 'z') Class[0] = char(Class[0] - 'a' + 'A');
  // WM_CLASS: the instance and the class, each ended by a zero.
  ChangeText(W, XA_WM_CLASS, XA_STRING, Name + '\0' + Class + '\0');
  ChangeText(W, XA_WM_CLIENT_MACHINE, XA_STRING, HostName());
  ChangeLongs(W, A._NET_WM_PID, XA_CARDINAL, {long(getpid())});
  ChangeAtoms(W, A.WM_PROTOCOLS, {A.WM_DELETE_WINDOW, A.WM_TAKE_FOCUS, A._NET_WM_PING});
  // _MOTIF_WM_HINTS: flags (decorations given), functions, decorations (none), input mode, status.
  ChangeLongs(W, A._MOTIF_WM_HINTS, A._MOTIF_WM_HINTS, {2, 0, 0, 0, 0});
}

// The size hints: our place and size stand as given, the track sizes of WM_GETMINMAXINFO bound
// what a user may give it.
void ApplySizeHints(TX11Peer& Peer, const TPeerState& S) {
  XSizeHints* H = XAllocSizeHints();
  if (!H) return;
  H->flags = USPosition | PPosition | USSize | PSize;
  H->x = S.Bounds.left;
  H->y = S.Bounds.top;
  H->width = S.Bounds.right - S.Bounds.left;
  H->height = S.Bounds.bottom - S.Bounds.top;
  if (S.MinTrack.x > 0 || S.MinTrack.y > 0) {
    H->flags |= PMinSize;
    H->min_width = std::max<LONG>(S.MinTrack.x, 1);
    H->min_height = std::max<LONG>(S.MinTrack.y, 1);
  }
  if (S.MaxTrack.x > 0 || S.MaxTrack.y > 0) {
    H->flags |= PMaxSize;
    H->max_width = S.MaxTrack.x > 0 ? S.MaxTrack.x : 32767;
    H->max_height = S.MaxTrack.y > 0 ? S.MaxTrack.y : 32767;
  }
  XSetWMNormalHints(X11().Dpy, Peer.Xid, H);
  XFree(H);
}

void ApplyInputHints(TX11Peer& Peer, const TPeerState& S) {
  XWMHints* H = XAllocWMHints();
  if (!H) return;
  H->flags = InputHint | StateHint;
  H->input = (S.ExStyle & WS_EX_NOACTIVATE) ? False : True;
  H->initial_state = S.Iconic ? IconicState : NormalState;
  XSetWMHints(X11().Dpy, Peer.Xid, H);
  XFree(H);
}

Atom PopupType(TWindowTypeHint Hint) {
  const TX11Atoms& A = X11().Atoms;
  switch (Hint) {
    case TWindowTypeHint::PopupMenu:
      return A._NET_WM_WINDOW_TYPE_POPUP_MENU;
    case TWindowTypeHint::DropdownMenu:
      return A._NET_WM_WINDOW_TYPE_DROPDOWN_MENU;
    case TWindowTypeHint::Tooltip:
      return A._NET_WM_WINDOW_TYPE_TOOLTIP;
    case TWindowTypeHint::Combo:
      return A._NET_WM_WINDOW_TYPE_COMBO;
    case TWindowTypeHint::Dnd:
      return A._NET_WM_WINDOW_TYPE_DND;
    default:
      return None;
  }
}

// Override-redirect follows the kind of window; a mapped window is unmapped for the change, as
// the manager only looks at the flag when a window is mapped.
void ApplyOverrideRedirect(TX11Peer& Peer, Boolean Popup) {
  if (Peer.OverrideRedirect == Popup) return;
  Display* D = X11().Dpy;
  const Boolean WasMapped = Peer.Mapped;
  if (WasMapped) XUnmapWindow(D, Peer.Xid);
  XSetWindowAttributes Attributes{};
  Attributes.override_redirect = Popup ? True : False;
  XChangeWindowAttributes(D, Peer.Xid, CWOverrideRedirect, &Attributes);
  Peer.OverrideRedirect = Popup;
  if (WasMapped) XMapWindow(D, Peer.Xid);
}

// The state of a managed window: written while it is unmapped or no manager runs, asked of the
// manager otherwise (the manager owns the property of a mapped window).
void ApplyStates(TX11Peer& Peer, TManaged& M, const TPeerState& New, Boolean Owned) {
  const TX11Connection& C = X11();
  std::vector<Atom> Wanted = WantedStates(New, Owned);
  if (!C.ManagerRuns || !Peer.Mapped) {
    ChangeAtoms(Peer.Xid, C.Atoms._NET_WM_STATE, Wanted);
  } else {
    // HIDDEN is the manager's to set; minimising goes through XIconifyWindow.
    for (Atom A : Wanted)
      if (A != C.Atoms._NET_WM_STATE_HIDDEN && !Has(M.Asked, A)) SendState(Peer.Xid, 1, A);
    for (Atom A : M.Asked)
      if (A != C.Atoms._NET_WM_STATE_HIDDEN && !Has(Wanted, A)) SendState(Peer.Xid, 0, A);
  }
  M.Asked = Wanted;
}

// Minimising and bringing back with a manager: through WM_CHANGE_STATE (XIconifyWindow) and a new
// map. Without one the connection core unmaps and maps the window itself.
void ApplyIconic(TX11Peer& Peer, const TPeerState* Old, const TPeerState& New) {
  if (!Old || Old->Iconic == New.Iconic || !X11().ManagerRuns || Peer.OverrideRedirect) return;
  Display* D = X11().Dpy;
  if (New.Iconic) {
    XIconifyWindow(D, Peer.Xid, X11().Screen);
    Peer.Mapped = false;
  } else {
    XMapWindow(D, Peer.Xid);
    Peer.Mapped = true;
  }
}

void ApplyManaged(TX11Peer& Peer, TManaged& M, const TPeerState& New) {
  const TX11Connection& C = X11();
  const TX11Atoms& A = C.Atoms;
  const Window W = Peer.Xid;
  const Window Owner = OwnerOf(New);
  if (Owner)
    ChangeLongs(W, XA_WM_TRANSIENT_FOR, XA_WINDOW, {long(Owner)});
  else
    XDeleteProperty(C.Dpy, W, XA_WM_TRANSIENT_FOR);
  const Atom Type = (New.ExStyle & WS_EX_TOOLWINDOW) ? A._NET_WM_WINDOW_TYPE_UTILITY
                    : Owner                          ? A._NET_WM_WINDOW_TYPE_DIALOG
                                                     : A._NET_WM_WINDOW_TYPE_NORMAL;
  ChangeAtoms(W, A._NET_WM_WINDOW_TYPE, {Type});
  ApplySizeHints(Peer, New);
  ApplyInputHints(Peer, New);
  // A window that must not take the keyboard says so by a user time of 0, which keeps a manager
  // from focusing it when it is mapped.
  const Time UserTime = (New.ExStyle & WS_EX_NOACTIVATE) ? 0 : C.LastUserTime;
  ChangeLongs(W, A._NET_WM_USER_TIME, XA_CARDINAL, {long(UserTime)});
  ApplyStates(Peer, M, New, Owner != None);
}

void ApplyPopup(TX11Peer& Peer, const TPeerState& New) {
  const TX11Atoms& A = X11().Atoms;
  const Window W = Peer.Xid;
  if (const Atom Type = PopupType(New.TypeHint))
    ChangeAtoms(W, A._NET_WM_WINDOW_TYPE, {Type});
  else
    XDeleteProperty(X11().Dpy, W, A._NET_WM_WINDOW_TYPE);
  if (const Window Owner = OwnerOf(New))
    ChangeLongs(W, XA_WM_TRANSIENT_FOR, XA_WINDOW, {long(Owner)});
  else
    XDeleteProperty(X11().Dpy, W, XA_WM_TRANSIENT_FOR);
  ApplyInputHints(Peer, New);
}

// Drops what we keep of windows whose peers went.
void Prune() {
  for (auto It = GManaged.begin(); It != GManaged.end();)
    if (!X11PeerOf(It->second.Xid))
      It = GManaged.erase(It);
    else
      ++It;
}

// ---------------------------------------------------------------------------------------------
// Moves and sizes by the manager

// The _NET_WM_MOVERESIZE direction of a hit code; -1 for none.
long MoveResizeDirection(Integer HitCode) {
  switch (HitCode) {
    case HTTOPLEFT:
      return 0;
    case HTTOP:
      return 1;
    case HTTOPRIGHT:
      return 2;
    case HTRIGHT:
      return 3;
    case HTBOTTOMRIGHT:
      return 4;
    case HTBOTTOM:
      return 5;
    case HTBOTTOMLEFT:
      return 6;
    case HTLEFT:
      return 7;
    case HTCAPTION:
      return 8;
    default:
      return -1;
  }
}

void EndMove() {
  if (!GMoving) return;
  const HWND Wnd = GMovingWnd;
  GMoving = None;
  GMovingWnd = nullptr;
  if (GMoveTimer) KillTimer(nullptr, GMoveTimer);
  GMoveTimer = 0;
  X11Debug("the manager let go of the move");
  EndSystemMoveSize(Wnd);
}

// The button check: a manager that never lets go, or lets go without a crossing event, has
// ended the move once the button is up.
void CheckMoveButton(HWND, UINT, UINT_PTR, DWORD) {
  if (!GMoving) return;
  if (!Usable()) {
    EndMove();
    return;
  }
  const TX11Connection& C = X11();
  Window RootBack, Child;
  int RootX, RootY, X, Y;
  unsigned Mask = 0;
  if (!XQueryPointer(C.Dpy, C.Root, &RootBack, &Child, &RootX, &RootY, &X, &Y, &Mask) ||
      !(Mask & Button1Mask))
    EndMove();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The hooks

void X11ApplyManagerState(TX11Peer& Peer, const TPeerState* Old, const TPeerState& New) {
  if (!Usable() || !Peer.Xid) return;
  if (!Old) Prune();
  TManaged& M = GManaged[New.Wnd];
  M.Xid = Peer.Xid;
  const Boolean Popup = X11IsPopup(New);
  if (!Old) ApplyFixed(Peer);
  ApplyOverrideRedirect(Peer, Popup);
  if (Popup != M.Popup || !Old) {
    // A window that changes kind starts its state afresh.
    M.Popup = Popup;
    M.Asked.clear();
    M.Reported.clear();
    if (Popup) XDeleteProperty(X11().Dpy, Peer.Xid, X11().Atoms._NET_WM_STATE);
  }
  if (!Old || Old->Title != New.Title) {
    // A popup has its title too: the desktop's tools (and our tests) find windows by it.
    const std::string Title = StringToUTF8(New.Title);
    ChangeText(Peer.Xid, X11().Atoms._NET_WM_NAME, X11().Atoms.UTF8_STRING, Title);
    ChangeText(Peer.Xid, XA_WM_NAME, X11().Atoms.UTF8_STRING, Title);
  }
  if (Popup)
    ApplyPopup(Peer, New);
  else
    ApplyManaged(Peer, M, New);
  ApplyIconic(Peer, Old, New);
}

Boolean X11HandleManagerEvent(const XEvent& E) {
  if (!Usable()) return false;
  const TX11Connection& C = X11();
  const TX11Atoms& A = C.Atoms;
  switch (E.type) {
    case ClientMessage: {
      const XClientMessageEvent& M = E.xclient;
      if (M.message_type != A.WM_PROTOCOLS || M.format != 32) return false;
      TX11Peer* Peer = X11PeerOf(M.window);
      if (!Peer) return true;  // a window destroyed meanwhile
      const Atom Protocol = Atom(M.data.l[0]);
      if (Protocol == A.WM_DELETE_WINDOW) {
        PostMessageW(Peer->State.Wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (Protocol == A._NET_WM_PING) {
        // The answer goes back to the root window, so that the manager knows we are alive.
        XEvent Reply = E;
        Reply.xclient.window = C.Root;
        XSendEvent(C.Dpy, C.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Reply);
        XFlush(C.Dpy);
      } else if (Protocol == A.WM_TAKE_FOCUS) {
        if (!(Peer->State.ExStyle & WS_EX_NOACTIVATE) && Peer->Mapped) {
          TX11ErrorTrap Trap;  // BadMatch when the window is no longer viewable
          XSetInputFocus(C.Dpy, Peer->Xid, RevertToParent, Time(M.data.l[1]));
        }
      }
      return true;
    }
    case PropertyNotify: {
      if (E.xproperty.atom != A._NET_WM_STATE || !C.ManagerRuns) return false;
      TX11Peer* Peer = X11PeerOf(E.xproperty.window);
      if (!Peer || Peer->OverrideRedirect) return true;
      auto It = GManaged.find(Peer->State.Wnd);
      if (It == GManaged.end()) return true;
      // The manager changes the state step by step, and a report may come while our own requests
      // are under way: only a change the manager made of its own accord (one that differs from its
      // last report and from what we asked) is told to the window core, as the window menu's
      // command that brings it about.
      TManaged& M = It->second;
      const std::vector<Atom> States = ReadStates(Peer->Xid);
      auto Maximized = [&](const std::vector<Atom>& L) {
        return Has(L, A._NET_WM_STATE_MAXIMIZED_VERT) && Has(L, A._NET_WM_STATE_MAXIMIZED_HORZ);
      };
      auto Hidden = [&](const std::vector<Atom>& L) { return Has(L, A._NET_WM_STATE_HIDDEN); };
      const Boolean NowMax = Maximized(States), NowHidden = Hidden(States);
      const Boolean WasMax = Maximized(M.Reported), WasHidden = Hidden(M.Reported);
      M.Reported = States;
      Peer->ManagerMaximized = NowMax;
      Peer->ManagerHidden = NowHidden;
      const HWND Wnd = Peer->State.Wnd;
      if (NowHidden != WasHidden && NowHidden != Hidden(M.Asked))
        PostMessageW(Wnd, WM_SYSCOMMAND, NowHidden ? SC_MINIMIZE : SC_RESTORE, 0);
      else if (!NowHidden && NowMax != WasMax && NowMax != Maximized(M.Asked))
        PostMessageW(Wnd, WM_SYSCOMMAND, NowMax ? SC_MAXIMIZE : SC_RESTORE, 0);
      return true;
    }
    case EnterNotify:
    case LeaveNotify:
      // The manager's grab of a move ended; the crossing event goes on to the connection core.
      if (GMoving && E.xcrossing.mode == NotifyUngrab) EndMove();
      return false;
    default:
      return false;
  }
}

Boolean X11StartMoveSize(TX11Peer& Peer, Integer HitCode, POINT Screen) {
  if (!Usable() || !Peer.Xid || !Peer.Mapped || Peer.OverrideRedirect) return false;
  const TX11Connection& C = X11();
  const long Direction = MoveResizeDirection(HitCode);
  if (Direction < 0 || !C.ManagerRuns || !C.Supports(C.Atoms._NET_WM_MOVERESIZE)) return false;
  if (GMoving) EndMove();
  // The press grabbed the pointer for us; the manager can only take it once we let it go.
  XUngrabPointer(C.Dpy, CurrentTime);
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Peer.Xid;
  E.xclient.message_type = C.Atoms._NET_WM_MOVERESIZE;
  E.xclient.format = 32;
  E.xclient.data.l[0] = Screen.x;
  E.xclient.data.l[1] = Screen.y;
  E.xclient.data.l[2] = Direction;
  E.xclient.data.l[3] = 1;  // button 1
  E.xclient.data.l[4] = 1;  // an application asks
  XSendEvent(C.Dpy, C.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
  XFlush(C.Dpy);
  GMoving = Peer.Xid;
  GMovingWnd = Peer.State.Wnd;
  GMoveTimer = SetTimer(nullptr, 0, MoveCheckPeriod, CheckMoveButton);
  return true;
}

void X11Foreground(TX11Peer& Peer) {
  if (!Usable() || !Peer.Xid) return;
  const TX11Connection& C = X11();
  if (C.ManagerRuns && !Peer.OverrideRedirect && C.Supports(C.Atoms._NET_ACTIVE_WINDOW)) {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = Peer.Xid;
    E.xclient.message_type = C.Atoms._NET_ACTIVE_WINDOW;
    E.xclient.format = 32;
    E.xclient.data.l[0] = 1;  // an application asks
    E.xclient.data.l[1] = long(C.LastUserTime);
    E.xclient.data.l[2] = 0;
    XSendEvent(C.Dpy, C.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
    XFlush(C.Dpy);
    return;
  }
  TX11ErrorTrap Trap;  // BadMatch while the window is not viewable
  XRaiseWindow(C.Dpy, Peer.Xid);
  if (!(Peer.State.ExStyle & WS_EX_NOACTIVATE) && Peer.Mapped)
    XSetInputFocus(C.Dpy, Peer.Xid, RevertToParent, CurrentTime);
}

void X11CaptureChanged(TX11Peer* Holder) {
  if (!Usable()) return;
  Display* D = X11().Dpy;
  const Window Wanted = Holder && Holder->OverrideRedirect && Holder->Mapped ? Holder->Xid : None;
  if (Wanted == GGrab) return;
  if (GGrab) XUngrabPointer(D, CurrentTime);
  GGrab = None;
  if (!Wanted) {
    XFlush(D);
    return;
  }
  // Owner events on: our own windows get their events as always, presses anywhere else come to
  // the popup, whose capture makes them close it.
  const int Grabbed = XGrabPointer(
      D, Wanted, True,
      ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (Grabbed == GrabSuccess)
    GGrab = Wanted;
  else
    X11Log("the pointer grab of a popup was refused (" + std::to_string(Grabbed) +
           "): it closes when it loses the activation only");
}

void X11ForgetManaged(TX11Peer& Peer) {
  if (Peer.Xid == GGrab) GGrab = None;  // the server let the grab go with the window
  if (Peer.Xid == GMoving) EndMove();
  GManaged.erase(Peer.State.Wnd);
}

}  // namespace win_detail
