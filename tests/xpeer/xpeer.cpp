// xpeer: the first argument names a command, the rest are its arguments (see XPeer.h).
#include <cstdio>
#include <cstring>

#include "XPeer.h"

void XPeerSay(const std::string& Line) {
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xpeer <command> [arguments]\n");
    return 2;
  }
  const TXPeerEntry* Tables[] = {XPeerInputCommands, XPeerManagerCommands, XPeerEnvironmentCommands};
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
