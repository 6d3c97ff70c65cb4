// xpeer's the desktop: XSETTINGS, RESOURCE_MANAGER and RandR monitors.
//
//   xsettings SETTING...       owns _XSETTINGS_S<screen> with these settings, says "ready" and
//                              stays until it is stopped (or loses the selection)
//   xsettings-set SETTING...   replaces the settings the current owner publishes, says "done"
//   SETTING: Name=i:Integer | Name=s:Text | Name=c:Red,Green,Blue,Alpha | raw=HEX (the whole
//            property's bytes, for hostile ones) | serial=N
//   resources TEXT | resources --delete      sets or deletes RESOURCE_MANAGER on the root
//   monitors NAME=WxH+X+Y[*]... | monitors --clear   the RandR monitors we define (* primary);
//            the first takes the screen's output, so that the server adds no monitor of its own;
//            then a root property changes, since the server tells nobody of such monitors
//   workarea X,Y,W,H... [--desktop=N] [--manager] | workarea --delete   _NET_WORKAREA and the
//            current desktop; with --manager it also names itself the window manager by
//            _NET_SUPPORTING_WM_CHECK, says "ready" and stays until it is stopped
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "XPeer.h"
#include "XSettingsBytes.h"

namespace {

Atom Intern(Display* Dpy, const std::string& Name) {
  return XInternAtom(Dpy, Name.c_str(), False);
}

Atom SettingsSelection(Display* Dpy) {
  return Intern(Dpy, "_XSETTINGS_S" + std::to_string(DefaultScreen(Dpy)));
}

std::vector<uint8_t> FromHex(const std::string& Hex) {
  std::vector<uint8_t> Bytes;
  for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
    Bytes.push_back(uint8_t(std::stoul(Hex.substr(I, 2), nullptr, 16)));
  return Bytes;
}

// The property's bytes from the arguments; false (with a message) for one it cannot read.
bool SettingsBytes(const TXPeerArgs& Args, std::vector<uint8_t>& Bytes) {
  uint32_t Serial = 1;
  for (const std::string& A : Args)
    if (A.rfind("serial=", 0) == 0) Serial = uint32_t(std::stoul(A.substr(7)));
  xsettings_bytes::TWriter W(false, Serial);
  for (const std::string& A : Args) {
    const std::size_t Eq = A.find('=');
    if (Eq == std::string::npos) {
      std::fprintf(stderr, "xpeer: bad setting %s\n", A.c_str());
      return false;
    }
    const std::string Name = A.substr(0, Eq), Value = A.substr(Eq + 1);
    if (Name == "raw") {
      Bytes = FromHex(Value);
      return true;
    }
    if (Name == "serial") continue;
    if (Value.size() < 2 || Value[1] != ':') {
      std::fprintf(stderr, "xpeer: bad value %s\n", A.c_str());
      return false;
    }
    const std::string Text = Value.substr(2);
    switch (Value[0]) {
      case 'i':
        W.Integer(Name, int32_t(std::stol(Text)));
        break;
      case 's':
        W.String(Name, Text);
        break;
      case 'c': {
        unsigned R = 0, G = 0, B = 0, Al = 0;
        std::sscanf(Text.c_str(), "%u,%u,%u,%u", &R, &G, &B, &Al);
        W.Color(Name, uint16_t(R), uint16_t(G), uint16_t(B), uint16_t(Al));
        break;
      }
      default:
        std::fprintf(stderr, "xpeer: bad kind %s\n", A.c_str());
        return false;
    }
  }
  Bytes = W.Bytes();
  return true;
}

void PutSettings(Display* Dpy, Window W, const std::vector<uint8_t>& Bytes) {
  const Atom Property = Intern(Dpy, "_XSETTINGS_SETTINGS");
  XChangeProperty(Dpy, W, Property, Property, 8, PropModeReplace, Bytes.data(), int(Bytes.size()));
}

// A server time, from the property change it makes on our own window.
Time ServerTime(Display* Dpy, Window W) {
  const Atom Stamp = Intern(Dpy, "XPEER_TIMESTAMP");
  XSelectInput(Dpy, W, PropertyChangeMask);
  XChangeProperty(Dpy, W, Stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent E;
  XWindowEvent(Dpy, W, PropertyChangeMask, &E);
  return E.xproperty.time;
}

int OwnSettings(Display* Dpy, const TXPeerArgs& Args) {
  std::vector<uint8_t> Bytes;
  if (!SettingsBytes(Args, Bytes)) return 2;
  const Window Root = DefaultRootWindow(Dpy);
  const Window W = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
  const Time Now = ServerTime(Dpy, W);
  PutSettings(Dpy, W, Bytes);
  const Atom Selection = SettingsSelection(Dpy);
  XSetSelectionOwner(Dpy, Selection, W, Now);
  if (XGetSelectionOwner(Dpy, Selection) != W) {
    std::fprintf(stderr, "xpeer: the settings selection is taken\n");
    return 1;
  }
  // The announcement every settings manager makes when it takes over.
  XPeerAnnounceManager(Dpy, Selection, W, Now);
  XPeerSay("ready");
  for (;;) {
    XEvent E;
    XNextEvent(Dpy, &E);
    if (E.type == SelectionClear && E.xselectionclear.selection == Selection) return 0;
  }
}

int SetSettings(Display* Dpy, const TXPeerArgs& Args) {
  std::vector<uint8_t> Bytes;
  if (!SettingsBytes(Args, Bytes)) return 2;
  const Window Owner = XGetSelectionOwner(Dpy, SettingsSelection(Dpy));
  if (Owner == None) {
    std::fprintf(stderr, "xpeer: nobody owns the settings\n");
    return 1;
  }
  PutSettings(Dpy, Owner, Bytes);
  XSync(Dpy, False);
  XPeerSay("done");
  return 0;
}

int Resources(Display* Dpy, const TXPeerArgs& Args) {
  if (Args.size() != 1) return 2;
  const Window Root = DefaultRootWindow(Dpy);
  const Atom Property = Intern(Dpy, "RESOURCE_MANAGER");
  if (Args[0] == "--delete")
    XDeleteProperty(Dpy, Root, Property);
  else
    XChangeProperty(Dpy, Root, Property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Args[0].data()), int(Args[0].size()));
  XSync(Dpy, False);
  XPeerSay("done");
  return 0;
}

int Monitors(Display* Dpy, const TXPeerArgs& Args) {
  const Window Root = DefaultRootWindow(Dpy);
  int Count = 0;
  XRRMonitorInfo* Existing = XRRGetMonitors(Dpy, Root, False, &Count);
  // Ours are the ones the server did not make by itself.
  for (int I = 0; Existing && I < Count; ++I)
    if (!Existing[I].automatic) XRRDeleteMonitor(Dpy, Root, Existing[I].name);
  if (Existing) XRRFreeMonitors(Existing);
  if (!(Args.size() == 1 && Args[0] == "--clear")) {
    XRRScreenResources* Resources = XRRGetScreenResources(Dpy, Root);
    for (std::size_t I = 0; I < Args.size(); ++I) {
      const std::string& A = Args[I];
      const std::size_t Eq = A.find('=');
      unsigned W = 0, H = 0;
      int X = 0, Y = 0;
      if (Eq == std::string::npos || std::sscanf(A.c_str() + Eq + 1, "%ux%u%d%d", &W, &H, &X, &Y) != 4) {
        std::fprintf(stderr, "xpeer: bad monitor %s\n", A.c_str());
        return 2;
      }
      RROutput Output = None;
      XRRMonitorInfo* M = XRRAllocateMonitor(Dpy, 1);
      M->name = Intern(Dpy, A.substr(0, Eq));
      M->primary = A.back() == '*';
      M->x = X;
      M->y = Y;
      M->width = int(W);
      M->height = int(H);
      M->mwidth = int(W) * 254 / 960;  // 96 DPI in millimetres
      M->mheight = int(H) * 254 / 960;
      if (I == 0 && Resources && Resources->noutput > 0) {
        Output = Resources->outputs[0];
        M->outputs[0] = Output;
      }
      M->noutput = Output == None ? 0 : 1;
      XRRSetMonitor(Dpy, Root, M);
      XFree(M);
    }
    if (Resources) XRRFreeScreenResources(Resources);
  }
  // The server announces monitors a client defines to nobody; a change of a root property is
  // what makes the desktop's programs look again.
  XChangeProperty(Dpy, Root, Intern(Dpy, "XPEER_MONITORS"), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("changed"), 7);
  XSync(Dpy, False);
  XPeerSay("done");
  return 0;
}

int WorkArea(Display* Dpy, const TXPeerArgs& Args) {
  const Window Root = DefaultRootWindow(Dpy);
  const Atom Areas = Intern(Dpy, "_NET_WORKAREA"), Current = Intern(Dpy, "_NET_CURRENT_DESKTOP");
  const Atom Check = Intern(Dpy, "_NET_SUPPORTING_WM_CHECK");
  bool Manager = false;
  if (Args.size() == 1 && Args[0] == "--delete") {
    XDeleteProperty(Dpy, Root, Areas);
    XDeleteProperty(Dpy, Root, Current);
    XDeleteProperty(Dpy, Root, Check);
  } else {
    std::vector<long> Values;
    long Desktop = 0;
    for (const std::string& A : Args) {
      long X = 0, Y = 0, W = 0, H = 0;
      if (std::sscanf(A.c_str(), "--desktop=%ld", &Desktop) == 1) continue;
      if (A == "--manager") {
        Manager = true;
        continue;
      }
      if (std::sscanf(A.c_str(), "%ld,%ld,%ld,%ld", &X, &Y, &W, &H) != 4) return 2;
      Values.insert(Values.end(), {X, Y, W, H});
    }
    XChangeProperty(Dpy, Root, Areas, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Values.data()), int(Values.size()));
    XChangeProperty(Dpy, Root, Current, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Desktop), 1);
    if (Manager) {
      // A window manager in name only, which reserves these areas: its check window names itself.
      const long Self = long(XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0));
      for (Window W : {Window(Self), Root})
        XChangeProperty(Dpy, W, Check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&Self), 1);
      XSync(Dpy, False);
      XPeerSay("ready");
      for (;;) {
        XEvent E;
        XNextEvent(Dpy, &E);
      }
    }
  }
  XSync(Dpy, False);
  XPeerSay("done");
  return 0;
}

}  // namespace

const TXPeerEntry XPeerEnvironmentCommands[] = {
    {"xsettings", OwnSettings}, {"xsettings-set", SetSettings}, {"resources", Resources},
    {"monitors", Monitors},     {"workarea", WorkArea},         {nullptr, nullptr},
};
