// xpeer's window-manager side: a minimal window manager that maps and configures as asked,
// advertises what it supports and records the client messages it gets; a reader of a window's
// properties; the protocol messages a manager sends to a client (close, ping); and a state change a
// manager makes of its own accord.
//
// Every line goes to standard output, flushed at once, so that the test reading it sees each
// event as it happens.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XPeer.h"

namespace {

void Say(const std::string& Line) {
  XPeerSay(Line);
}

std::string AtomName(Display* D, Atom A) {
  if (A == 0) return "None";
  char* N = XGetAtomName(D, A);
  if (!N) return "?";
  std::string S = N;
  XFree(N);
  return S;
}

Atom Intern(Display* D, const char* Name) {
  return XInternAtom(D, Name, False);
}

std::string Hex(unsigned long V) {
  char B[32];
  std::snprintf(B, sizeof B, "0x%lx", V);
  return B;
}

// A window id given as decimal or 0x hexadecimal.
Window ParseWindow(const char* Text) {
  return Window(std::strtoul(Text, nullptr, 0));
}

// The value of a property as words: atoms by name, numbers in decimal (windows in hex), texts
// as they are.
std::string PropertyText(Display* D, Window W, Atom Property) {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(D, W, Property, 0, 65536, False, AnyPropertyType, &Type, &Format, &Count, &After,
                         &Data) != Success ||
      !Data)
    return "";
  std::string S = AtomName(D, Type);
  if (Format == 8) {
    std::string T(reinterpret_cast<const char*>(Data), Count);
    for (char& C : T)
      if (C == '\0') C = '|';
    S += " " + T;
  } else if (Format == 32) {
    const long* L = reinterpret_cast<const long*>(Data);  // 32-bit items come as longs
    for (unsigned long I = 0; I < Count; ++I) {
      if (Type == XA_ATOM)
        S += " " + AtomName(D, Atom(L[I]));
      else if (Type == XA_WINDOW)
        S += " " + Hex(static_cast<unsigned long>(L[I]));
      else
        S += " " + std::to_string(static_cast<long>(static_cast<int>(L[I])));
    }
  } else if (Format == 16) {
    const short* H = reinterpret_cast<const short*>(Data);
    for (unsigned long I = 0; I < Count; ++I)
      S += " " + std::to_string(H[I]);
  }
  XFree(Data);
  return S;
}

// The top-level window whose _NET_WM_NAME is Name; 0 when there is none.
Window FindNamed(Display* D, const std::string& Name) {
  Window RootBack, Parent, *Children = nullptr;
  unsigned Count = 0;
  if (!XQueryTree(D, DefaultRootWindow(D), &RootBack, &Parent, &Children, &Count)) return 0;
  const Atom NetName = Intern(D, "_NET_WM_NAME");
  Window Found = 0;
  for (unsigned I = 0; I < Count && !Found; ++I) {
    Atom Type;
    int Format;
    unsigned long N, After;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(D, Children[I], NetName, 0, 1024, False, AnyPropertyType, &Type, &Format, &N,
                           &After, &Data) == Success &&
        Data) {
      if (Format == 8 && std::string(reinterpret_cast<const char*>(Data), N) == Name) Found = Children[I];
      XFree(Data);
    }
  }
  if (Children) XFree(Children);
  return Found;
}

// props <window> | props name=<title>: "id <window>", one line per property ("<name> <type>
// <values>"), the window's override-redirect flag, map state and geometry, then "end".
int Props(Display* D, Window W) {
  XWindowAttributes A;
  if (!W || !XGetWindowAttributes(D, W, &A)) {
    Say("error no such window");
    return 2;
  }
  Say("id " + Hex(W));
  int N = 0;
  Atom* List = XListProperties(D, W, &N);
  for (int I = 0; I < N; ++I)
    Say(AtomName(D, List[I]) + " " + PropertyText(D, W, List[I]));
  if (List) XFree(List);
  Say("override_redirect " + std::to_string(A.override_redirect ? 1 : 0));
  Say(std::string("map_state ") + (A.map_state == IsViewable   ? "viewable"
                                   : A.map_state == IsUnmapped ? "unmapped"
                                                               : "unviewable"));
  Say("geometry " + std::to_string(A.x) + " " + std::to_string(A.y) + " " + std::to_string(A.width) + " " +
      std::to_string(A.height));
  Say("end");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Protocol messages

void SendProtocol(Display* D, Window W, Atom Protocol, Time T) {
  XPeerSendClientMessage(D, W, Intern(D, "WM_PROTOCOLS"), NoEventMask, long(Protocol), long(T), long(W));
  XFlush(D);
}

// close <window>: WM_DELETE_WINDOW, as a manager's close button sends it.
int Close(Display* D, Window W) {
  SendProtocol(D, W, Intern(D, "WM_DELETE_WINDOW"), CurrentTime);
  Say("sent");
  return 0;
}

// take-focus <window>: WM_TAKE_FOCUS, as a manager offers a window the keyboard.
int TakeFocus(Display* D, Window W) {
  SendProtocol(D, W, Intern(D, "WM_TAKE_FOCUS"), CurrentTime);
  Say("sent");
  return 0;
}

// ping <window> <timestamp>: _NET_WM_PING; waits up to 5 s for the answer on the root window
// and prints "pong <timestamp> <window>", else "no pong".
int Ping(Display* D, Window W, Time T) {
  const Window Root = DefaultRootWindow(D);
  XSelectInput(D, Root, SubstructureNotifyMask);
  const Atom Protocols = Intern(D, "WM_PROTOCOLS"), PingAtom = Intern(D, "_NET_WM_PING");
  SendProtocol(D, W, PingAtom, T);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < Deadline) {
    while (XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == ClientMessage && E.xclient.window == Root && E.xclient.message_type == Protocols &&
          Atom(E.xclient.data.l[0]) == PingAtom) {
        Say("pong " + std::to_string(static_cast<unsigned long>(E.xclient.data.l[1])) + " " +
            Hex(static_cast<unsigned long>(E.xclient.data.l[2])));
        return 0;
      }
    }
    pollfd P{ConnectionNumber(D), POLLIN, 0};
    poll(&P, 1, 50);
  }
  Say("no pong");
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The window manager

struct TManager {
  Display* D = nullptr;
  Window Root = 0;
  Window Check = 0;
  Atom WmState = 0, NetWmState = 0, Hidden = 0, MaxVert = 0, MaxHorz = 0, ChangeState = 0, MoveResize = 0,
       ActiveWindow = 0, Protocols = 0;
  // The move or size in progress: the window, where the pointer was and the window's geometry.
  Window Moving = 0;
  int StartX = 0, StartY = 0, WinX = 0, WinY = 0;
  unsigned WinW = 0, WinH = 0;
  long Direction = 0;
  // A manager that never lets go of a move's grab (the client's button check must end it).
  bool KeepGrab = false;
  // Where a maximised window goes.
  int AreaW = 0, AreaH = 0;
};

void SetWmState(TManager& M, Window W, long State) {
  long Data[2] = {State, 0};
  XChangeProperty(M.D, W, M.WmState, M.WmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(Data),
                  2);
}

// The window's _NET_WM_STATE with Atom added or taken away.
void ChangeNetState(TManager& M, Window W, Atom A, bool Add) {
  std::vector<long> States;
  Atom Type;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(M.D, W, M.NetWmState, 0, 64, False, XA_ATOM, &Type, &Format, &Count, &After,
                         &Data) == Success &&
      Data) {
    if (Type == XA_ATOM && Format == 32)
      for (unsigned long I = 0; I < Count; ++I)
        States.push_back(reinterpret_cast<long*>(Data)[I]);
    XFree(Data);
  }
  std::vector<long> Out;
  for (long S : States)
    if (Atom(S) != A) Out.push_back(S);
  if (Add) Out.push_back(long(A));
  XChangeProperty(M.D, W, M.NetWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(Out.data()), int(Out.size()));
}

void ClientMessageTo(TManager& M, const XClientMessageEvent& C) {
  std::string Line = "client " + AtomName(M.D, C.message_type) + " " + Hex(C.window);
  for (int I = 0; I < 5; ++I) {
    const long V = C.data.l[I];
    // Atoms print by name where the message carries them.
    if (C.message_type == M.NetWmState && (I == 1 || I == 2) && V)
      Line += " " + AtomName(M.D, Atom(V));
    else
      Line += " " + std::to_string(V);
  }
  Say(Line);
  if (C.message_type == M.NetWmState) {
    const long Action = C.data.l[0];  // 0 remove, 1 add, 2 toggle
    for (int I = 1; I <= 2; ++I) {
      const Atom A = Atom(C.data.l[I]);
      if (!A) continue;
      ChangeNetState(M, C.window, A, Action == 1);
    }
    if ((Atom(C.data.l[1]) == M.MaxVert || Atom(C.data.l[1]) == M.MaxHorz) && Action == 1)
      XMoveResizeWindow(M.D, C.window, 0, 0, unsigned(M.AreaW), unsigned(M.AreaH));
  } else if (C.message_type == M.ChangeState && C.data.l[0] == IconicState) {
    XUnmapWindow(M.D, C.window);
    SetWmState(M, C.window, IconicState);
    ChangeNetState(M, C.window, M.Hidden, true);
  } else if (C.message_type == M.ActiveWindow) {
    XRaiseWindow(M.D, C.window);
    XSetInputFocus(M.D, C.window, RevertToParent, CurrentTime);
  } else if (C.message_type == M.MoveResize && C.data.l[2] != 11) {  // 11: cancel
    XWindowAttributes A;
    if (!XGetWindowAttributes(M.D, C.window, &A)) return;
    const int Grab = XGrabPointer(M.D, M.Root, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
    Say("grab " + std::to_string(Grab));
    if (Grab != GrabSuccess) return;
    M.Moving = C.window;
    M.StartX = int(C.data.l[0]);
    M.StartY = int(C.data.l[1]);
    M.Direction = C.data.l[2];
    M.WinX = A.x;
    M.WinY = A.y;
    M.WinW = unsigned(A.width);
    M.WinH = unsigned(A.height);
  }
  XFlush(M.D);
}

// The pointer went to (X, Y) during a move (direction 8) or a size from the bottom-right corner
// (direction 4); other sides size like that corner, which is all the tests need.
void Track(TManager& M, int X, int Y) {
  const int DX = X - M.StartX, DY = Y - M.StartY;
  if (M.Direction == 8)
    XMoveWindow(M.D, M.Moving, M.WinX + DX, M.WinY + DY);
  else
    XResizeWindow(M.D, M.Moving, unsigned(std::max(1, int(M.WinW) + DX)),
                  unsigned(std::max(1, int(M.WinH) + DY)));
  XFlush(M.D);
}

// Stopped (SIGTERM), the manager clears what it advertised on the root, as a manager that ends
// cleanly does, so that clients learn at once that none runs.
volatile sig_atomic_t GStop = 0;
void OnStop(int) {
  GStop = 1;
}

bool NoOtherManager = true;
int RefuseOther(Display*, XErrorEvent* E) {
  if (E->error_code == BadAccess) NoOtherManager = false;
  return 0;
}

// wm [--no-moveresize] [--keep-grab]: takes the window manager's place on the root window, says "ready" and
// runs until killed, printing "map <window>", "configure <window> x y w h", "client <message>
// <window> <data...>", "grab <status>" and "release <window>".
int Manager(Display* D, bool MoveResize, bool KeepGrab) {
  TManager M;
  M.D = D;
  M.Root = DefaultRootWindow(D);
  M.KeepGrab = KeepGrab;
  M.WmState = Intern(D, "WM_STATE");
  M.NetWmState = Intern(D, "_NET_WM_STATE");
  M.Hidden = Intern(D, "_NET_WM_STATE_HIDDEN");
  M.MaxVert = Intern(D, "_NET_WM_STATE_MAXIMIZED_VERT");
  M.MaxHorz = Intern(D, "_NET_WM_STATE_MAXIMIZED_HORZ");
  M.ChangeState = Intern(D, "WM_CHANGE_STATE");
  M.MoveResize = Intern(D, "_NET_WM_MOVERESIZE");
  M.ActiveWindow = Intern(D, "_NET_ACTIVE_WINDOW");
  M.Protocols = Intern(D, "WM_PROTOCOLS");
  M.AreaW = DisplayWidth(D, DefaultScreen(D));
  M.AreaH = DisplayHeight(D, DefaultScreen(D));
  XSetErrorHandler(RefuseOther);
  XSelectInput(D, M.Root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(D, False);
  if (!NoOtherManager) {
    Say("error another window manager runs");
    return 2;
  }
  // The check window that says a manager runs, and what it supports.
  M.Check = XCreateSimpleWindow(D, M.Root, -10, -10, 1, 1, 0, 0, 0);
  long CheckId = long(M.Check);
  for (Window W : {M.Root, M.Check})
    XChangeProperty(D, W, Intern(D, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&CheckId), 1);
  XChangeProperty(D, M.Check, Intern(D, "_NET_WM_NAME"), Intern(D, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("xpeer"), 5);
  std::vector<long> Supported;
  for (const char* Name :
       {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_ACTIVE_WINDOW",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_PING", "_NET_WM_USER_TIME"})
    Supported.push_back(long(Intern(D, Name)));
  if (MoveResize) Supported.push_back(long(M.MoveResize));
  XChangeProperty(D, M.Root, Intern(D, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(Supported.data()), int(Supported.size()));
  XSync(D, False);
  signal(SIGTERM, OnStop);
  Say("ready");
  for (;;) {
    if (GStop) {
      XDeleteProperty(D, M.Root, Intern(D, "_NET_SUPPORTING_WM_CHECK"));
      XDeleteProperty(D, M.Root, Intern(D, "_NET_SUPPORTED"));
      XSync(D, False);
      return 0;
    }
    if (!XPending(D)) {
      pollfd P{ConnectionNumber(D), POLLIN, 0};
      poll(&P, 1, 20);
      continue;
    }
    XEvent E;
    XNextEvent(D, &E);
    switch (E.type) {
      case MapRequest: {
        const Window W = E.xmaprequest.window;
        SetWmState(M, W, NormalState);
        ChangeNetState(M, W, M.Hidden, false);
        XMapWindow(D, W);
        Say("map " + Hex(W));
        break;
      }
      case ConfigureRequest: {
        const XConfigureRequestEvent& R = E.xconfigurerequest;
        XWindowChanges C{};
        C.x = R.x;
        C.y = R.y;
        C.width = R.width;
        C.height = R.height;
        C.border_width = R.border_width;
        C.sibling = R.above;
        C.stack_mode = R.detail;
        XConfigureWindow(D, R.window, static_cast<unsigned>(R.value_mask), &C);
        Say("configure " + Hex(R.window) + " " + std::to_string(R.x) + " " + std::to_string(R.y) + " " +
            std::to_string(R.width) + " " + std::to_string(R.height));
        break;
      }
      case ClientMessage:
        ClientMessageTo(M, E.xclient);
        break;
      case MotionNotify:
        if (M.Moving) {
          while (XCheckTypedEvent(D, MotionNotify, &E)) {
          }
          Track(M, E.xmotion.x_root, E.xmotion.y_root);
        }
        break;
      case ButtonRelease:
        if (M.Moving) {
          Track(M, E.xbutton.x_root, E.xbutton.y_root);
          if (!M.KeepGrab) XUngrabPointer(D, CurrentTime);
          XFlush(D);
          Say("release " + Hex(M.Moving));
          M.Moving = 0;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

namespace {

int Quiet(Display*, XErrorEvent*) {
  return 0;
}

int RunProps(Display* D, const TXPeerArgs& Args) {
  if (Args.size() != 1) return 2;
  XSetErrorHandler(Quiet);
  const std::string& Which = Args[0];
  return Props(D, Which.rfind("name=", 0) == 0 ? FindNamed(D, Which.substr(5)) : ParseWindow(Which.c_str()));
}

int RunClose(Display* D, const TXPeerArgs& Args) {
  if (Args.size() != 1) return 2;
  return Close(D, ParseWindow(Args[0].c_str()));
}

int RunTakeFocus(Display* D, const TXPeerArgs& Args) {
  if (Args.size() != 1) return 2;
  return TakeFocus(D, ParseWindow(Args[0].c_str()));
}

int RunPing(Display* D, const TXPeerArgs& Args) {
  if (Args.size() != 2) return 2;
  return Ping(D, ParseWindow(Args[0].c_str()), Time(std::strtoul(Args[1].c_str(), nullptr, 0)));
}

// hold-grab: another program holds the pointer: grabs it on the root, says "ready" (or "error
// grab <status>") and keeps it until stopped.
int RunHoldGrab(Display* D, const TXPeerArgs&) {
  const int Grabbed = XGrabPointer(D, DefaultRootWindow(D), False, ButtonPressMask | ButtonReleaseMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XSync(D, False);
  if (Grabbed != GrabSuccess) {
    Say("error grab " + std::to_string(Grabbed));
    return 1;
  }
  Say("ready");
  for (;;)
    pause();
}

// focus: prints "focus <window>", the window that has the keyboard.
int RunFocus(Display* D, const TXPeerArgs&) {
  Window W = 0;
  int Revert = 0;
  XGetInputFocus(D, &W, &Revert);
  Say("focus " + Hex(W));
  return 0;
}

// state <window> <atom>...: sets the window's _NET_WM_STATE as a manager does of its own accord
// (the user maximised or minimised it through the desktop).
int RunState(Display* D, const TXPeerArgs& Args) {
  if (Args.empty()) return 2;
  std::vector<long> Atoms;
  for (size_t I = 1; I < Args.size(); ++I)
    Atoms.push_back(long(Intern(D, Args[I].c_str())));
  XChangeProperty(D, ParseWindow(Args[0].c_str()), Intern(D, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(Atoms.data()), int(Atoms.size()));
  XSync(D, False);
  Say("done");
  return 0;
}

int RunManager(Display* D, const TXPeerArgs& Args) {
  const bool MoveResize = std::find(Args.begin(), Args.end(), "--no-moveresize") == Args.end();
  const bool KeepGrab = std::find(Args.begin(), Args.end(), "--keep-grab") != Args.end();
  return Manager(D, MoveResize, KeepGrab);
}

}  // namespace

const TXPeerEntry XPeerManagerCommands[] = {
    {"wm", RunManager},           {"props", RunProps},        {"close", RunClose},
    {"take-focus", RunTakeFocus}, {"ping", RunPing},          {"state", RunState},
    {"focus", RunFocus},          {"hold-grab", RunHoldGrab}, {nullptr, nullptr}};
