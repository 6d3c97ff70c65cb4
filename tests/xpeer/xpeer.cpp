// xpeer: the first argument names a command, the rest are its arguments (see XPeer.h).
#include <cstdio>
#include <cstring>

#include "XPeer.h"

// The newline goes out with the text and the flush follows at once. Stdout is fully buffered when
// it is a pipe, so without the flush a program waiting for the line would not see it until later.
void XPeerSay(const std::string& Line) {
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string XPeerAtomName(Display* Dpy, Atom A) {
  // None is no real atom: asking the server for its name raises BadAtom, which ends the process
  // under Xlib's default error handler.
  if (A == None) return "None";
  char* N = XGetAtomName(Dpy, A);
  std::string S = N ? N : "";
  if (N) XFree(N);
  return S;
}

// Reads the property and deletes it in the same request. A missing property still gives true, with
// Type None and empty Bytes; false means that the request itself failed.
bool XPeerTakeProperty(Display* Dpy, Window W, Atom P, Atom& Type, int& Format, std::string& Bytes) {
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  Bytes.clear();
  if (XGetWindowProperty(Dpy, W, P, 0, 0x7FFFFFFF / 4, True, AnyPropertyType, &Type, &Format, &Count, &After,
                         &Data) != Success)
    return false;
  if (Data) {
    if (Format == 32) {
      for (unsigned long I = 0; I < Count; ++I) {
        // Xlib hands format 32 items over as an array of long, 8 bytes each on 64-bit Linux. Only
        // the low 32 bits are kept, so three items give 12 bytes, in host order.
        const uint32_t V = uint32_t(reinterpret_cast<long*>(Data)[I]);
        Bytes.append(reinterpret_cast<const char*>(&V), 4);
      }
    } else {
      Bytes.assign(reinterpret_cast<char*>(Data), Count * size_t(Format / 8));
    }
    XFree(Data);
  }
  return true;
}

// Timeout applies to each wait anew, so an incremental transfer may take longer in total. W must
// have PropertyChangeMask selected for its chunks to be noticed. Incr stays true after such a
// transfer.
bool XPeerConvert(Display* Dpy, Window W, Atom Sel, Atom Target, int Timeout, Atom& Type, int& Format,
                  std::string& Bytes, bool& Incr, Time When) {
  const Atom Prop = XInternAtom(Dpy, "XPEER_SEL", False);
  XConvertSelection(Dpy, Sel, Target, Prop, W, When);
  XFlush(Dpy);
  XEvent E;
  if (!XPeerWaitEvent(Dpy, E, Timeout, [&](const XEvent& Ev) { return Ev.type == SelectionNotify; }) ||
      E.xselection.property == None)
    return false;
  // For INCR this read's deletion also tells the owner to start sending; each later read asks for
  // the next chunk in the same way.
  XPeerTakeProperty(Dpy, W, Prop, Type, Format, Bytes);
  Incr = Type == XInternAtom(Dpy, "INCR", False);
  if (!Incr) return true;
  std::string All, Chunk;
  for (;;) {
    if (!XPeerWaitEvent(Dpy, E, Timeout, [&](const XEvent& Ev) {
          // Our own deletions raise PropertyNotify too, with state PropertyDelete. Taking one for
          // a chunk would read an absent property and end the transfer early.
          return Ev.type == PropertyNotify && Ev.xproperty.atom == Prop &&
                 Ev.xproperty.state == PropertyNewValue;
        }))
      return false;
    XPeerTakeProperty(Dpy, W, Prop, Type, Format, Chunk);
    // A zero-length chunk marks the end of the data.
    if (Chunk.empty()) break;
    All += Chunk;
  }
  // Replaces the size hint that came with INCR by the joined chunks.
  Bytes.swap(All);
  return true;
}

void XPeerSendClientMessage(Display* Dpy, Window W, Atom Type, long EventMask, long L0, long L1, long L2) {
  // Zeroed, so the two data items not set below go out as 0.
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

// Only builds the reply; the caller sends it. A Property of None refuses the request, which
// XPeerConvert reports as false.
XEvent XPeerSelectionNotify(const XSelectionRequestEvent& R, Atom Property) {
  XEvent N{};
  N.xselection.type = SelectionNotify;
  N.xselection.requestor = R.requestor;
  N.xselection.selection = R.selection;
  N.xselection.target = R.target;
  N.xselection.time = R.time;
  N.xselection.property = Property;
  return N;
}

// The ICCCM announcement of a new manager: clients watching the root with StructureNotifyMask get
// the time, the selection and its owner, in that order.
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
  // Each table ends with an entry whose Name is null. The first match wins, in the order of the
  // tables.
  for (const TXPeerEntry* Table : Tables)
    for (const TXPeerEntry* E = Table; E->Name; ++E)
      if (std::strcmp(E->Name, argv[1]) == 0) {
        // Opened only once the name is known, so an unknown command gives 2 even without a
        // display.
        Display* Dpy = XOpenDisplay(nullptr);
        if (!Dpy) {
          std::fprintf(stderr, "xpeer: no display\n");
          return 3;
        }
        // "xpeer cmd a b" passes {a, b}; the command's result becomes the exit code.
        const int Code = E->Run(Dpy, TXPeerArgs(argv + 2, argv + argc));
        XCloseDisplay(Dpy);
        return Code;
      }
  std::fprintf(stderr, "xpeer: unknown command %s\n", argv[1]);
  return 2;
}
