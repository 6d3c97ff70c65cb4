// xpeer's commands: each module registers the commands of its role in the dispatch table of
// xpeer.cpp. A command gets the connection and the arguments after its name, prints its results
// as lines on stdout (flushed), "ready" once it has taken its role, and answers the exit status.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

using TXPeerArgs = std::vector<std::string>;
using TXPeerCommand = int (*)(Display* Dpy, const TXPeerArgs& Args);

struct TXPeerEntry {
  const char* Name;
  TXPeerCommand Run;
};

// Prints a line of results and flushes it, so that a test reading the pipe sees it at once.
void XPeerSay(const std::string& Line);

// Sends W a client message of Type in the 32-bit format with the three data words, as the
// protocols of managers and window managers put them, to the clients that select EventMask on W.
void XPeerSendClientMessage(Display* Dpy, Window W, Atom Type, long EventMask, long L0, long L1, long L2);

// The answer to the conversion R asks for, naming Property (None: refused); the caller sends it
// to R's requestor.
XEvent XPeerSelectionNotify(const XSelectionRequestEvent& R, Atom Property);

// The announcement every manager makes when it takes over Selection with Owner at T: a MANAGER
// message to the root window, sent before the connection is synced.
void XPeerAnnounceManager(Display* Dpy, Atom Selection, Window Owner, Time T);

// An atom's name: "None" for None, empty for an atom the server does not know.
std::string XPeerAtomName(Display* Dpy, Atom A);

// Waits at most Ms for an event that Match accepts (into E); the events it passes over are
// dropped. False when none came in time.
template <class F>
bool XPeerWaitEvent(Display* Dpy, XEvent& E, int Ms, F Match) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  for (;;) {
    while (XPending(Dpy)) {
      XNextEvent(Dpy, &E);
      if (Match(E)) return true;
    }
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now()).count();
    if (Left <= 0) return false;
    pollfd P{ConnectionNumber(Dpy), POLLIN, 0};
    poll(&P, 1, int(Left));
  }
}

// The whole property of W, deleted; 32-bit items as 4 bytes each.
bool XPeerTakeProperty(Display* Dpy, Window W, Atom P, Atom& Type, int& Format, std::string& Bytes);

// One conversion of the selection onto a property of our window W (which selects
// PropertyChangeMask), assembled when it comes in pieces (Incr); false when no answer comes in
// Timeout ms or the owner refuses.
bool XPeerConvert(Display* Dpy, Window W, Atom Sel, Atom Target, int Timeout, Atom& Type, int& Format,
                  std::string& Bytes, bool& Incr, Time When = CurrentTime);

// The commands of each module (a table ended by {nullptr, nullptr}).
extern const TXPeerEntry XPeerInputCommands[];
extern const TXPeerEntry XPeerManagerCommands[];
extern const TXPeerEntry XPeerEnvironmentCommands[];
extern const TXPeerEntry XPeerClipboardCommands[];
extern const TXPeerEntry XPeerDndCommands[];
