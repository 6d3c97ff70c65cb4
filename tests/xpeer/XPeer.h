// xpeer's commands: each module registers the commands of its role in the dispatch table of
// xpeer.cpp. A command gets the connection and the arguments after its name, prints its results
// as lines on stdout (flushed), "ready" once it has taken its role, and answers the exit status.
#pragma once

#include <X11/Xlib.h>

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

// The announcement every manager makes when it takes over Selection with Owner at T: a MANAGER
// message to the root window, sent before the connection is synced.
void XPeerAnnounceManager(Display* Dpy, Atom Selection, Window Owner, Time T);

// The commands of each module (a table ended by {nullptr, nullptr}).
extern const TXPeerEntry XPeerInputCommands[];
extern const TXPeerEntry XPeerManagerCommands[];
extern const TXPeerEntry XPeerEnvironmentCommands[];
extern const TXPeerEntry XPeerClipboardCommands[];
extern const TXPeerEntry XPeerDndCommands[];
