// xpeer's drag and drop (XDND version 5), as another program speaks it:
//   dnd-drop X Y [OPTION...] PATH...   a source that drags a text/uri-list of the paths (file URIs,
//                   percent-encoded) to the XdndAware window at the root point X Y (or its
//                   XdndProxy): XdndEnter, two XdndPosition, then XdndDrop once a status accepts,
//                   else XdndLeave. It answers the conversions of XdndSelection meanwhile and
//                   prints "status ACCEPT ACTION" for each XdndStatus, then "finished ACCEPTED
//                   ACTION" (or "left" after a leave, "timeout", "no-target"). With --list, three
//                   other types come first, so that the types travel in XdndTypeList; with
//                   --bad-list that list is of the wrong type. --action NAME suggests that action
//                   (XdndActionCopy by default); XdndActionList names copy and link.
//   dnd-position WINDOW X Y   sends XdndEnter and one XdndPosition at the root point to the window
//                   (its id in decimal or 0x hex), prints "sent", then the "status ACCEPT ACTION"
//                   that comes back (or "timeout"), and leaves; with --vanish it ends there instead,
//                   as a source that dies does.
//   dnd-target X Y W H [--proxy] [--no-finish]   shows an XdndAware window there (with --proxy, XdndAware
//   sits
//                   on a hidden window the shown one names as XdndProxy), prints "ready", accepts
//                   drags that offer UTF8_STRING with XdndActionCopy ("enter N" with the number of
//                   types, "leave"), and on the drop converts XdndSelection to UTF8_STRING, prints
//                   "text BYTES" (or "no-text"), sends XdndFinished (copy) and prints "finished";
//                   with --no-finish it sends nothing more.
//   dnd-junk WINDOW X Y   sends the window Xdnd messages no drag makes: a position and a drop that
//                   never entered, a version too old, type lists on no window, a window gone and
//                   the root, atoms the server never made, answers nobody asked for, a message of
//                   the wrong format; prints "sent".
//   grabs           prints "pointer free" or "pointer grabbed", and the same of the keyboard, as
//                   a grab of its own finds them.
#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XPeer.h"

namespace {

int Quiet(Display*, XErrorEvent*) {
  return 0;
}

Atom Intern(Display* Dpy, const char* Name) {
  return XInternAtom(Dpy, Name, False);
}

// The next event within the time left; false at the deadline.
bool NextEvent(Display* Dpy, XEvent& E, std::chrono::steady_clock::time_point Deadline) {
  const auto Left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now())
          .count();
  return Left > 0 && XPeerWaitEvent(Dpy, E, int(Left), [](const XEvent&) { return true; });
}

void Send(Display* Dpy, Window To, Window Named, Atom Type, long L0, long L1, long L2, long L3, long L4) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Named;
  E.xclient.message_type = Type;
  E.xclient.format = 32;
  E.xclient.data.l[0] = L0;
  E.xclient.data.l[1] = L1;
  E.xclient.data.l[2] = L2;
  E.xclient.data.l[3] = L3;
  E.xclient.data.l[4] = L4;
  XSendEvent(Dpy, To, False, NoEventMask, &E);
  XFlush(Dpy);
}

// One 32-bit item of a window's property, or 0.
unsigned long Item(Display* Dpy, Window W, Atom Property, Atom Type) {
  Atom Actual;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  unsigned long V = 0;
  if (XGetWindowProperty(Dpy, W, Property, 0, 1, False, Type, &Actual, &Format, &Count, &After, &Data) ==
          Success &&
      Data && Actual == Type && Format == 32 && Count == 1)
    V = reinterpret_cast<unsigned long*>(Data)[0];
  if (Data) XFree(Data);
  return V;
}

// The XdndAware window at the root point, and where its messages go.
bool FindAware(Display* Dpy, int X, int Y, Window& Target, Window& Deliver) {
  const Window Root = DefaultRootWindow(Dpy);
  const Atom Aware = Intern(Dpy, "XdndAware"), Proxy = Intern(Dpy, "XdndProxy");
  Window W = Root;
  for (int Depth = 0; Depth < 32; ++Depth) {
    Window Child = None;
    int Wx, Wy;
    if (!XTranslateCoordinates(Dpy, Root, W, X, Y, &Wx, &Wy, &Child) || Child == None) return false;
    W = Child;
    Window To = W;
    if (const Window P = Window(Item(Dpy, W, Proxy, XA_WINDOW)); P && Item(Dpy, P, Proxy, XA_WINDOW) == P)
      To = P;
    if (Item(Dpy, To, Aware, XA_ATOM) >= 3) {
      Target = W;
      Deliver = To;
      return true;
    }
  }
  return false;
}

// A file URI of a path: every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(const std::string& Path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string U = "file://";
  for (unsigned char C : Path) {
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '/' || C == '-' ||
        C == '_' || C == '.' || C == '~') {
      U += char(C);
    } else {
      U += '%';
      U += Hex[C >> 4];
      U += Hex[C & 15];
    }
  }
  return U;
}

// Answers a conversion of ours: the bytes for Offered, the targets for TARGETS, else a refusal.
void Answer(Display* Dpy, const XSelectionRequestEvent& R, Atom Offered, const std::string& Bytes,
            const std::vector<Atom>& Types) {
  XEvent N = XPeerSelectionNotify(R, None);
  const Atom Property = R.property != None ? R.property : R.target;
  if (R.target == Offered) {
    XChangeProperty(Dpy, R.requestor, Property, Offered, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Bytes.data()), int(Bytes.size()));
    N.xselection.property = Property;
  } else if (R.target == Intern(Dpy, "TARGETS")) {
    std::vector<unsigned long> List(Types.begin(), Types.end());
    XChangeProperty(Dpy, R.requestor, Property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(List.data()), int(List.size()));
    N.xselection.property = Property;
  }
  XSendEvent(Dpy, R.requestor, False, NoEventMask, &N);
  XFlush(Dpy);
}

int DndDrop(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() < 3) return 2;
  XSetErrorHandler(Quiet);
  const int X = std::atoi(Args[0].c_str()), Y = std::atoi(Args[1].c_str());
  bool List = false, BadList = false;
  std::string Action = "XdndActionCopy";
  std::string Uris;
  for (size_t I = 2; I < Args.size(); ++I) {
    if (Args[I] == "--list") {
      List = true;
    } else if (Args[I] == "--bad-list") {
      List = BadList = true;
    } else if (Args[I] == "--action" && I + 1 < Args.size()) {
      Action = Args[++I];
    } else {
      Uris += FileUri(Args[I]) + "\r\n";
    }
  }
  const Atom UriList = Intern(Dpy, "text/uri-list"), Selection = Intern(Dpy, "XdndSelection");
  std::vector<Atom> Types;
  if (List)
    for (const char* Other : {"text/x-xpeer-a", "text/x-xpeer-b", "text/x-xpeer-c"})
      Types.push_back(Intern(Dpy, Other));
  Types.push_back(UriList);
  const Window Self = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), -10, -10, 1, 1, 0, 0, 0);
  std::vector<unsigned long> TypeItems(Types.begin(), Types.end());
  // A damaged list says it holds integers.
  XChangeProperty(Dpy, Self, Intern(Dpy, "XdndTypeList"), BadList ? XA_INTEGER : XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(TypeItems.data()), int(TypeItems.size()));
  // What XdndActionAsk offers.
  const unsigned long Offered[] = {Intern(Dpy, "XdndActionCopy"), Intern(Dpy, "XdndActionLink")};
  XChangeProperty(Dpy, Self, Intern(Dpy, "XdndActionList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Offered), 2);
  XSetSelectionOwner(Dpy, Selection, Self, CurrentTime);
  Window Target = None, Deliver = None;
  if (!FindAware(Dpy, X, Y, Target, Deliver)) {
    XPeerSay("no-target");
    return 1;
  }
  const Atom Suggested = Intern(Dpy, Action.c_str()), StatusAtom = Intern(Dpy, "XdndStatus"),
             Finished = Intern(Dpy, "XdndFinished"), Position = Intern(Dpy, "XdndPosition");
  const long More = Types.size() > 3 ? 1 : 0;
  Send(Dpy, Deliver, Target, Intern(Dpy, "XdndEnter"), long(Self), (5L << 24) | More, long(Types[0]),
       Types.size() > 1 ? long(Types[1]) : 0, Types.size() > 2 ? long(Types[2]) : 0);
  Send(Dpy, Deliver, Target, Position, long(Self), 0, long(X) << 16 | Y, CurrentTime, long(Suggested));
  int Positions = 1;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  XEvent E;
  while (NextEvent(Dpy, E, Deadline)) {
    if (E.type == SelectionRequest) {
      Answer(Dpy, E.xselectionrequest, UriList, Uris, Types);
      continue;
    }
    if (E.type != ClientMessage || E.xclient.data.l[0] != long(Target)) continue;
    if (E.xclient.message_type == StatusAtom) {
      const bool Accept = E.xclient.data.l[1] & 1;
      XPeerSay("status " + std::to_string(Accept ? 1 : 0) + " " +
               XPeerAtomName(Dpy, Atom(E.xclient.data.l[4])));
      if (Positions < 2) {
        // A second position, a step further, as a moving pointer sends.
        ++Positions;
        Send(Dpy, Deliver, Target, Position, long(Self), 0, long(X + 1) << 16 | (Y + 1), CurrentTime,
             long(Suggested));
      } else if (Accept) {
        Send(Dpy, Deliver, Target, Intern(Dpy, "XdndDrop"), long(Self), 0, CurrentTime, 0, 0);
      } else {
        Send(Dpy, Deliver, Target, Intern(Dpy, "XdndLeave"), long(Self), 0, 0, 0, 0);
        XPeerSay("left");
        return 0;
      }
    } else if (E.xclient.message_type == Finished) {
      XPeerSay("finished " + std::to_string(E.xclient.data.l[1] & 1) + " " +
               XPeerAtomName(Dpy, Atom(E.xclient.data.l[2])));
      return 0;
    }
  }
  XPeerSay("timeout");
  return 1;
}

int DndPosition(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() != 3 && !(Args.size() == 4 && Args[3] == "--vanish")) return 2;
  const bool Vanish = Args.size() == 4;
  XSetErrorHandler(Quiet);
  const Window Target = Window(std::strtoul(Args[0].c_str(), nullptr, 0));
  const int X = std::atoi(Args[1].c_str()), Y = std::atoi(Args[2].c_str());
  const Window Self = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), -10, -10, 1, 1, 0, 0, 0);
  XSetSelectionOwner(Dpy, Intern(Dpy, "XdndSelection"), Self, CurrentTime);
  Send(Dpy, Target, Target, Intern(Dpy, "XdndEnter"), long(Self), 5L << 24,
       long(Intern(Dpy, "text/plain;charset=utf-8")), 0, 0);
  Send(Dpy, Target, Target, Intern(Dpy, "XdndPosition"), long(Self), 0, long(X) << 16 | Y, CurrentTime,
       long(Intern(Dpy, "XdndActionCopy")));
  XSync(Dpy, False);
  XPeerSay("sent");
  const Atom StatusAtom = Intern(Dpy, "XdndStatus");
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  XEvent E;
  while (NextEvent(Dpy, E, Deadline))
    if (E.type == ClientMessage && E.xclient.message_type == StatusAtom) {
      XPeerSay("status " + std::to_string(E.xclient.data.l[1] & 1) + " " +
               XPeerAtomName(Dpy, Atom(E.xclient.data.l[4])));
      if (Vanish) return 0;  // the window goes with the connection, and no leave is sent
      Send(Dpy, Target, Target, Intern(Dpy, "XdndLeave"), long(Self), 0, 0, 0, 0);
      XSync(Dpy, False);
      return 0;
    }
  XPeerSay("timeout");
  return 1;
}

int DndTarget(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() < 4) return 2;
  XSetErrorHandler(Quiet);
  bool Proxied = false, Finish = true;
  for (size_t I = 4; I < Args.size(); ++I) {
    Proxied = Proxied || Args[I] == "--proxy";
    Finish = Finish && Args[I] != "--no-finish";
  }
  const Window Root = DefaultRootWindow(Dpy);
  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.background_pixel = WhitePixel(Dpy, DefaultScreen(Dpy));
  A.event_mask = StructureNotifyMask | PropertyChangeMask;
  const Window Shown = XCreateWindow(Dpy, Root, std::atoi(Args[0].c_str()), std::atoi(Args[1].c_str()),
                                     unsigned(std::atoi(Args[2].c_str())),
                                     unsigned(std::atoi(Args[3].c_str())), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &A);
  Window Receiver = Shown;
  const Atom Proxy = Intern(Dpy, "XdndProxy");
  if (Proxied) {
    Receiver = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(Dpy, Receiver, PropertyChangeMask);
    XChangeProperty(Dpy, Shown, Proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Receiver), 1);
    XChangeProperty(Dpy, Receiver, Proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Receiver), 1);
  }
  const unsigned long Version = 5;
  XChangeProperty(Dpy, Receiver, Intern(Dpy, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Version), 1);
  XMapRaised(Dpy, Shown);
  XEvent E;
  do
    XNextEvent(Dpy, &E);
  while (E.type != MapNotify);
  XSync(Dpy, False);
  XPeerSay("ready");

  const Atom Utf8 = Intern(Dpy, "UTF8_STRING"), Copy = Intern(Dpy, "XdndActionCopy");
  const Atom Enter = Intern(Dpy, "XdndEnter"), Position = Intern(Dpy, "XdndPosition"),
             Leave = Intern(Dpy, "XdndLeave"), Drop = Intern(Dpy, "XdndDrop"),
             StatusAtom = Intern(Dpy, "XdndStatus"), Finished = Intern(Dpy, "XdndFinished");
  Window Source = None;
  bool Offered = false;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (NextEvent(Dpy, E, Deadline)) {
    if (E.type != ClientMessage) continue;
    const XClientMessageEvent& M = E.xclient;
    if (M.message_type == Enter) {
      Source = Window(M.data.l[0]);
      std::vector<Atom> Types;
      if (M.data.l[1] & 1) {
        Atom Actual;
        int Format;
        unsigned long Count, After;
        unsigned char* Data = nullptr;
        if (XGetWindowProperty(Dpy, Source, Intern(Dpy, "XdndTypeList"), 0, 256, False, XA_ATOM, &Actual,
                               &Format, &Count, &After, &Data) == Success &&
            Data && Format == 32)
          Types.assign(reinterpret_cast<unsigned long*>(Data),
                       reinterpret_cast<unsigned long*>(Data) + Count);
        if (Data) XFree(Data);
      } else {
        for (int I = 2; I < 5; ++I)
          if (M.data.l[I]) Types.push_back(Atom(M.data.l[I]));
      }
      Offered = false;
      for (Atom T : Types)
        Offered = Offered || T == Utf8;
      XPeerSay("enter " + std::to_string(Types.size()));
    } else if (M.message_type == Position && Window(M.data.l[0]) == Source) {
      Send(Dpy, Source, Source, StatusAtom, long(Shown), Offered ? 3 : 2, 0, 0, Offered ? long(Copy) : 0);
    } else if (M.message_type == Leave && Window(M.data.l[0]) == Source) {
      XPeerSay("leave");
      Source = None;
    } else if (M.message_type == Drop && Window(M.data.l[0]) == Source) {
      std::string Text;
      Atom Type = None;
      int Format = 0;
      bool Incr = false;
      const bool Got = XPeerConvert(Dpy, Receiver, Intern(Dpy, "XdndSelection"), Utf8, 5000, Type, Format,
                                    Text, Incr, Time(M.data.l[2])) &&
                       Type == Utf8 && Format == 8;
      XPeerSay(Got ? "text " + Text : "no-text");
      if (!Finish) {
        // A target that hangs: it never answers, and stays until it is stopped.
        for (;;)
          XNextEvent(Dpy, &E);
      }
      Send(Dpy, Source, Source, Finished, long(Shown), Got ? 1 : 0, Got ? long(Copy) : 0, 0, 0);
      XSync(Dpy, False);
      XPeerSay("finished");
      return 0;
    }
  }
  XPeerSay("timeout");
  return 1;
}

int DndJunk(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() != 3) return 2;
  XSetErrorHandler(Quiet);
  const Window Target = Window(std::strtoul(Args[0].c_str(), nullptr, 0));
  const int X = std::atoi(Args[1].c_str()), Y = std::atoi(Args[2].c_str());
  const Window Self = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), -10, -10, 1, 1, 0, 0, 0);
  const Window Root = DefaultRootWindow(Dpy);
  const Atom Enter = Intern(Dpy, "XdndEnter"), Position = Intern(Dpy, "XdndPosition"),
             Drop = Intern(Dpy, "XdndDrop"), Leave = Intern(Dpy, "XdndLeave"),
             StatusAtom = Intern(Dpy, "XdndStatus"), Finished = Intern(Dpy, "XdndFinished"),
             Copy = Intern(Dpy, "XdndActionCopy");
  const long At = long(X) << 16 | Y;
  // A position and a drop of a drag that never entered.
  Send(Dpy, Target, Target, Position, long(Self), 0, At, CurrentTime, long(Copy));
  Send(Dpy, Target, Target, Drop, long(Self), 0, CurrentTime, 0, 0);
  // A version too old to speak, then its position.
  Send(Dpy, Target, Target, Enter, long(Self), 2L << 24, long(XA_STRING), 0, 0);
  Send(Dpy, Target, Target, Position, long(Self), 0, At, CurrentTime, long(Copy));
  // Type lists on windows that are none, gone or the root; atoms the server never made.
  const Window Gone = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
  XDestroyWindow(Dpy, Gone);
  for (const Window Source : {Window(None), Gone, Root}) {
    Send(Dpy, Target, Target, Enter, long(Source), (5L << 24) | 1, 0, 0, 0);
    Send(Dpy, Target, Target, Position, long(Source), 0, At, CurrentTime, long(Copy));
  }
  Send(Dpy, Target, Target, Enter, long(Self), 5L << 24, 0x7FFFFFF0, 0x7FFFFFF1, long(XA_STRING));
  Send(Dpy, Target, Target, Position, long(Self), 0, At, CurrentTime, 0x7FFFFFF2);
  Send(Dpy, Target, Target, Leave, long(Self), 0, 0, 0, 0);
  // Answers nobody asked for, and a message of the wrong format.
  Send(Dpy, Target, Target, StatusAtom, long(Target), 1, 0, 0, long(Copy));
  Send(Dpy, Target, Target, Finished, long(Target), 1, long(Copy), 0, 0);
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Target;
  E.xclient.message_type = Enter;
  E.xclient.format = 8;
  XSendEvent(Dpy, Target, False, NoEventMask, &E);
  XSync(Dpy, False);
  XPeerSay("sent");
  return 0;
}

int Grabs(Display* Dpy, const TXPeerArgs&) {
  const Window Root = DefaultRootWindow(Dpy);
  const int Pointer =
      XGrabPointer(Dpy, Root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (Pointer == GrabSuccess) XUngrabPointer(Dpy, CurrentTime);
  const int Keyboard = XGrabKeyboard(Dpy, Root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (Keyboard == GrabSuccess) XUngrabKeyboard(Dpy, CurrentTime);
  XSync(Dpy, False);
  XPeerSay(Pointer == GrabSuccess ? "pointer free" : "pointer grabbed");
  XPeerSay(Keyboard == GrabSuccess ? "keyboard free" : "keyboard grabbed");
  return 0;
}

}  // namespace

const TXPeerEntry XPeerDndCommands[] = {{"dnd-drop", DndDrop},     {"dnd-position", DndPosition},
                                        {"dnd-target", DndTarget}, {"dnd-junk", DndJunk},
                                        {"grabs", Grabs},          {nullptr, nullptr}};
