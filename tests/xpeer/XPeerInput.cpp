// xpeer's input through XTEST, and the windows it shows to cover ours:
//   input STEP...   runs the steps in order, syncing after each, then prints "done":
//     move X Y | down B | up B | click B | key-down K | key-up K | key K | hold K MS | wait MS
//     | repeat DELAY INTERVAL (the server's auto-repeat, in milliseconds)
//   K is a keysym name (a, Shift_L, dead_acute) looked up in the current keymap, or #keycode.
//   cover X Y W H   shows a plain window there, prints "ready" once it is mapped, then waits to
//                   be stopped (its window goes with it).
//   compositor      owns _NET_WM_CM_S<screen> as a compositing manager does (and composites
//                   nothing), announces it (MANAGER), prints "ready", then waits to be stopped.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "XPeer.h"

namespace {

bool KeyCodeOf(Display* Dpy, const std::string& Name, KeyCode& Code) {
  if (!Name.empty() && Name[0] == '#') {
    Code = KeyCode(std::atoi(Name.c_str() + 1));
    return Code != 0;
  }
  const KeySym Sym = XStringToKeysym(Name.c_str());
  if (Sym == NoSymbol) return false;
  Code = XKeysymToKeycode(Dpy, Sym);
  return Code != 0;
}

int Input(Display* Dpy, const TXPeerArgs& Args) {
  int Event, Error, Major, Minor;
  if (!XTestQueryExtension(Dpy, &Event, &Error, &Major, &Minor)) {
    std::fprintf(stderr, "xpeer: no XTEST\n");
    return 3;
  }
  auto Need = [&](size_t I, size_t N) {
    if (I + N >= Args.size() + 1) {
      std::fprintf(stderr, "xpeer: %s needs %zu arguments\n", Args[I - 1].c_str(), N);
      std::exit(2);
    }
  };
  for (size_t I = 0; I < Args.size();) {
    const std::string Step = Args[I++];
    KeyCode Code = 0;
    if (Step == "move") {
      Need(I, 2);
      XTestFakeMotionEvent(Dpy, DefaultScreen(Dpy), std::atoi(Args[I].c_str()),
                           std::atoi(Args[I + 1].c_str()), CurrentTime);
      I += 2;
    } else if (Step == "down" || Step == "up" || Step == "click") {
      Need(I, 1);
      const unsigned B = unsigned(std::atoi(Args[I++].c_str()));
      if (Step != "up") XTestFakeButtonEvent(Dpy, B, True, CurrentTime);
      if (Step != "down") XTestFakeButtonEvent(Dpy, B, False, CurrentTime);
    } else if (Step == "key-down" || Step == "key-up" || Step == "key" || Step == "hold") {
      Need(I, Step == "hold" ? 2 : 1);
      if (!KeyCodeOf(Dpy, Args[I++], Code)) {
        std::fprintf(stderr, "xpeer: no key %s\n", Args[I - 1].c_str());
        return 2;
      }
      if (Step != "key-up") XTestFakeKeyEvent(Dpy, Code, True, CurrentTime);
      if (Step == "hold") {
        XSync(Dpy, False);
        usleep(useconds_t(std::atoi(Args[I++].c_str())) * 1000);
      }
      if (Step != "key-down") XTestFakeKeyEvent(Dpy, Code, False, CurrentTime);
    } else if (Step == "wait") {
      Need(I, 1);
      XSync(Dpy, False);
      usleep(useconds_t(std::atoi(Args[I++].c_str())) * 1000);
    } else if (Step == "repeat") {
      Need(I, 2);
      XkbSetAutoRepeatRate(Dpy, XkbUseCoreKbd, unsigned(std::atoi(Args[I].c_str())),
                           unsigned(std::atoi(Args[I + 1].c_str())));
      I += 2;
    } else {
      std::fprintf(stderr, "xpeer: unknown step %s\n", Step.c_str());
      return 2;
    }
    XSync(Dpy, False);
  }
  XPeerSay("done");
  return 0;
}

int Cover(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() != 4) return 2;
  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.background_pixel = WhitePixel(Dpy, DefaultScreen(Dpy));
  A.event_mask = StructureNotifyMask;
  const Window W = XCreateWindow(Dpy, DefaultRootWindow(Dpy), std::atoi(Args[0].c_str()),
                                 std::atoi(Args[1].c_str()), unsigned(std::atoi(Args[2].c_str())),
                                 unsigned(std::atoi(Args[3].c_str())), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &A);
  XMapRaised(Dpy, W);
  XEvent E;
  do
    XNextEvent(Dpy, &E);
  while (E.type != MapNotify);
  XSync(Dpy, False);
  XPeerSay("ready");
  for (;;)
    pause();
}

int Compositor(Display* Dpy, const TXPeerArgs&) {
  const Window Root = DefaultRootWindow(Dpy);
  const Window Owner = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
  const std::string Name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(Dpy));
  const Atom Selection = XInternAtom(Dpy, Name.c_str(), False);
  XSetSelectionOwner(Dpy, Selection, Owner, CurrentTime);
  if (XGetSelectionOwner(Dpy, Selection) != Owner) return 3;
  XPeerAnnounceManager(Dpy, Selection, Owner, CurrentTime);
  XPeerSay("ready");
  for (;;)
    pause();
}

}  // namespace

const TXPeerEntry XPeerInputCommands[] = {
    {"input", Input}, {"cover", Cover}, {"compositor", Compositor}, {nullptr, nullptr}};
