// xpeer: the first argument names a command, the rest are its arguments (see XPeer.h).
#include <cstdio>
#include <cstring>

#include "XPeer.h"

void XPeerSay(const std::string& Line) {
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void XPeerSendClientMessage(Display* Dpy, Window W, Atom Type, long EventMask, long L0, long L1, long L2) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = W;
  E.xclient.message_type = Type;
  E.xclient.format = 32;
  E.xclient.data.l[0] = L0;
  E.xclient.data.l[1] = L1;
  E.xclient.data.l[2] = L2;
  XSendEvent(Dpy, W, False, EventMask, &E);
}

void XPeerAnnounceManager(Display* Dpy, Atom Selection, Window Owner, Time T) {
  const Window Root = DefaultRootWindow(Dpy);
  XPeerSendClientMessage(Dpy, Root, XInternAtom(Dpy, "MANAGER", False), StructureNotifyMask, long(T),
                         long(Selection), long(Owner));
  XSync(Dpy, False);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xpeer <command> [arguments]\n");
    return 2;
  }
  const TXPeerEntry* Tables[] = {XPeerInputCommands, XPeerManagerCommands, XPeerEnvironmentCommands,
                                 XPeerClipboardCommands, XPeerDndCommands};
  for (const TXPeerEntry* Table : Tables)
    for (const TXPeerEntry* E = Table; E->Name; ++E)
      if (std::strcmp(E->Name, argv[1]) == 0) {
        Display* Dpy = XOpenDisplay(nullptr);
        if (!Dpy) {
          std::fprintf(stderr, "xpeer: no display\n");
          return 3;
        }
        const int Code = E->Run(Dpy, TXPeerArgs(argv + 2, argv + argc));
        XCloseDisplay(Dpy);
        return Code;
      }
  std::fprintf(stderr, "xpeer: unknown command %s\n", argv[1]);
  return 2;
}
