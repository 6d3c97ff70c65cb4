// xpeer's selection commands: another program that reads a selection or owns one.
//
//   sel-read <selection> <target> [file] [timeout-ms]
//     Converts the selection to the target and prints "incr yes|no", "type <atom>",
//     "format <bits>", "size <bytes>", "ms <transfer time>", then "target <name>" for each atom of a
//     TARGETS answer, else the bytes in hex ("hex <digits>") unless they went to the file; "none"
//     when there is no answer, "end" last.
//   sel-own <selection> <mode> [<target> <file>]...
//     Owns the selection with the targets, each answered with the file's bytes (INCR above 256 KiB),
//     prints "ready", then "served <target>" for each answer, until it is stopped or loses the
//     selection ("lost"). Modes: "answer" answers; "silent" never answers; "incr-1g" announces INCR
//     of 1 GiB and sends nothing more; "format16" answers with the right type in 16-bit items;
//     "junk-targets" answers, listing atoms that do not exist among its TARGETS.
//   sel-vanish <selection> <target>
//     Asks for a conversion and destroys its window at once.
//   sel-manager
//     A clipboard manager for one SAVE_TARGETS (see Manager below).
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "XPeer.h"

#include <X11/Xatom.h>

namespace {

constexpr size_t Piece = size_t(256) << 10;

using TClock = std::chrono::steady_clock;

Atom Intern(Display* Dpy, const std::string& Name) {
  return XInternAtom(Dpy, Name.c_str(), False);
}

std::string Hex(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Line;
  for (unsigned char C : Bytes) {
    Line += Digits[C >> 4];
    Line += Digits[C & 15];
  }
  return Line;
}

Window MakeWindow(Display* Dpy) {
  const Window W = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(Dpy, W, PropertyChangeMask);
  return W;
}

int Read(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() < 2) return 2;
  const int Timeout = Args.size() > 3 ? std::stoi(Args[3]) : 5000;
  const Window W = MakeWindow(Dpy);
  const Atom Target = Intern(Dpy, Args[1]);
  const auto Start = TClock::now();
  Atom Type;
  int Format;
  std::string Bytes;
  bool Incr;
  if (!XPeerConvert(Dpy, W, Intern(Dpy, Args[0]), Target, Timeout, Type, Format, Bytes, Incr)) {
    XPeerSay("none");
    XPeerSay("end");
    return 0;
  }
  const auto Ms = std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  XPeerSay(std::string("incr ") + (Incr ? "yes" : "no"));
  XPeerSay("type " + XPeerAtomName(Dpy, Type));
  XPeerSay("format " + std::to_string(Format));
  XPeerSay("size " + std::to_string(Bytes.size()));
  XPeerSay("ms " + std::to_string(Ms));
  if (Target == Intern(Dpy, "TARGETS")) {
    for (size_t I = 0; I + 4 <= Bytes.size(); I += 4) {
      uint32_t A;
      std::memcpy(&A, Bytes.data() + I, 4);
      XPeerSay("target " + XPeerAtomName(Dpy, Atom(A)));
    }
  } else if (Args.size() > 2 && Args[2] != "-") {
    std::ofstream(Args[2], std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  } else {
    XPeerSay("hex " + Hex(Bytes));
  }
  XPeerSay("end");
  return 0;
}

// Asks for the selection and goes at once, leaving the owner a requestor that is gone.
int Vanish(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() < 2) return 2;
  const Window W = MakeWindow(Dpy);
  XConvertSelection(Dpy, Intern(Dpy, Args[0]), Intern(Dpy, Args[1]), Intern(Dpy, "XPEER_SEL"), W,
                    CurrentTime);
  XDestroyWindow(Dpy, W);
  XSync(Dpy, False);
  XPeerSay("gone");
  return 0;
}

// A clipboard manager: owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS, reads each target the
// requestor lists from CLIPBOARD ("saved <target> <hex>") before it answers; once, then it ends.
int Manager(Display* Dpy, const TXPeerArgs&) {
  const Window W = MakeWindow(Dpy);
  const Atom Manager = Intern(Dpy, "CLIPBOARD_MANAGER");
  XSetSelectionOwner(Dpy, Manager, W, CurrentTime);
  if (XGetSelectionOwner(Dpy, Manager) != W) return 1;
  XPeerSay("ready");
  XEvent E;
  for (;;) {
    XNextEvent(Dpy, &E);
    if (E.type != SelectionRequest || E.xselectionrequest.target != Intern(Dpy, "SAVE_TARGETS")) continue;
    const XSelectionRequestEvent R = E.xselectionrequest;
    Atom Type;
    int Format;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    std::vector<Atom> Targets;
    if (R.property != None &&
        XGetWindowProperty(Dpy, R.requestor, R.property, 0, 1024, False, XA_ATOM, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data && Format == 32)
      Targets.assign(reinterpret_cast<long*>(Data), reinterpret_cast<long*>(Data) + Count);
    if (Data) XFree(Data);
    for (Atom T : Targets) {
      std::string Bytes;
      bool Incr;
      if (XPeerConvert(Dpy, W, Intern(Dpy, "CLIPBOARD"), T, 5000, Type, Format, Bytes, Incr))
        XPeerSay("saved " + XPeerAtomName(Dpy, T) + " " + Hex(Bytes));
    }
    XEvent N = XPeerSelectionNotify(R, R.property);
    XSendEvent(Dpy, R.requestor, False, NoEventMask, &N);
    XSync(Dpy, False);
    XPeerSay("done");
    return 0;
  }
}

struct TOutgoing {
  Window Requestor;
  Atom Property, Type;
  std::string Data;
  size_t Offset;
};

int Own(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() < 2) return 2;
  const std::string Mode = Args[1];
  const Window W = MakeWindow(Dpy);
  const Atom Sel = Intern(Dpy, Args[0]), Targets = Intern(Dpy, "TARGETS"), Incr = Intern(Dpy, "INCR");
  std::map<Atom, std::string> Data;
  std::vector<Atom> Offered = {Targets};
  for (size_t I = 2; I + 1 < Args.size(); I += 2) {
    std::ifstream In(Args[I + 1], std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    const Atom A = Intern(Dpy, Args[I]);
    Data[A] = S.str();
    Offered.push_back(A);
  }
  // A time stamp of the server's: a change of a property of ours.
  XChangeProperty(Dpy, W, Intern(Dpy, "XPEER_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent E;
  XPeerWaitEvent(Dpy, E, 2000, [&](const XEvent& Ev) { return Ev.type == PropertyNotify; });
  XSetSelectionOwner(Dpy, Sel, W, E.xproperty.time);
  if (XGetSelectionOwner(Dpy, Sel) != W) return 1;
  XPeerSay("ready");
  std::vector<TOutgoing> Out;
  for (;;) {
    XNextEvent(Dpy, &E);
    if (E.type == SelectionClear) {
      XPeerSay("lost");
      return 0;
    }
    if (E.type == PropertyNotify && E.xproperty.state == PropertyDelete) {
      for (auto It = Out.begin(); It != Out.end(); ++It) {
        if (It->Requestor != E.xproperty.window || It->Property != E.xproperty.atom) continue;
        const size_t N = std::min(Piece, It->Data.size() - It->Offset);
        XChangeProperty(Dpy, It->Requestor, It->Property, It->Type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(It->Data.data() + It->Offset), int(N));
        It->Offset += N;
        if (N == 0) Out.erase(It);
        XFlush(Dpy);
        break;
      }
      continue;
    }
    if (E.type != SelectionRequest || Mode == "silent") continue;
    const XSelectionRequestEvent& R = E.xselectionrequest;
    XEvent N = XPeerSelectionNotify(R, R.property);
    if (R.target == Targets) {
      std::vector<long> List(Offered.begin(), Offered.end());
      // Atoms that do not exist, and None, among the real ones.
      if (Mode == "junk-targets") List.insert(List.begin(), {0x7FFFFFF0L, 0L, 0x12345678L, long(Incr)});
      XChangeProperty(Dpy, R.requestor, R.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(List.data()), int(List.size()));
    } else if (auto It = Data.find(R.target); It == Data.end()) {
      N.xselection.property = None;
    } else if (Mode == "incr-1g") {
      const long Size = 1L << 30;
      XChangeProperty(Dpy, R.requestor, R.property, Incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&Size), 1);
    } else if (Mode == "format16") {
      std::string Bytes = It->second;
      if (Bytes.size() % 2) Bytes += '\0';
      XChangeProperty(Dpy, R.requestor, R.property, R.target, 16, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Bytes.data()), int(Bytes.size() / 2));
    } else if (It->second.size() > Piece) {
      XSelectInput(Dpy, R.requestor, PropertyChangeMask);
      const long Size = long(It->second.size());
      XChangeProperty(Dpy, R.requestor, R.property, Incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&Size), 1);
      Out.push_back({R.requestor, R.property, R.target, It->second, 0});
    } else {
      XChangeProperty(Dpy, R.requestor, R.property, R.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(It->second.data()), int(It->second.size()));
    }
    XSendEvent(Dpy, R.requestor, False, NoEventMask, &N);
    XFlush(Dpy);
    XPeerSay("served " + XPeerAtomName(Dpy, R.target));
  }
}

}  // namespace

const TXPeerEntry XPeerClipboardCommands[] = {
    {"sel-read", Read},     {"sel-own", Own},   {"sel-manager", Manager},
    {"sel-vanish", Vanish}, {nullptr, nullptr},
};
