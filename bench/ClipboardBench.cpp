// The clipboard under a real server (run it through scripts/xvfb-tests.sh): 10 MiB of text we
// copied, read as UTF8_STRING through CLIPBOARD by another connection (a reader thread of the
// bench with a bare Xlib loop), while our main thread runs its message loop and answers in
// pieces; against the same reader taking the same bytes from a bare Xlib owner on a third
// connection (a thread of its own) that answers in pieces of the same size.
// Report Ours_Clipboard10MiB / Xlib_Selection10MiB (goal <= 1.5). The first read of an ownership
// makes the answer from the clipboard's text; later reads of the same ownership send it as made.
#include "BenchMain.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Messages.h"

// Xlib last: its macros would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace {

constexpr std::size_t Size = std::size_t(10) << 20;
constexpr std::size_t Piece = std::size_t(256) << 10;  // as our owner's pieces

std::string Text;  // the ASCII bytes both owners give

// Waits for the next event of the connection, at most 5 s; false at the deadline.
bool NextEvent(Display* D, XEvent& E) {
  while (!XPending(D)) {
    pollfd P{ConnectionNumber(D), POLLIN, 0};
    if (poll(&P, 1, 5000) <= 0) return false;
  }
  XNextEvent(D, &E);
  return true;
}

// The reader: converts Selection to UTF8_STRING on its own connection and takes the answer,
// whole or in pieces; the bytes it got.
std::size_t Read(const char* Selection) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return 0;
  TScopeExit Close([D] { XCloseDisplay(D); });
  const Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(D, W, PropertyChangeMask);
  const Atom Sel = XInternAtom(D, Selection, False), Utf8 = XInternAtom(D, "UTF8_STRING", False);
  const Atom Prop = XInternAtom(D, "BENCH_READ", False), Incr = XInternAtom(D, "INCR", False);
  XConvertSelection(D, Sel, Utf8, Prop, W, CurrentTime);
  XFlush(D);
  XEvent E;
  do {
    if (!NextEvent(D, E)) return 0;
  } while (E.type != SelectionNotify);
  if (E.xselection.property == None) return 0;
  auto Take = [&](Atom& Type) {
    unsigned long Count = 0, After = 0;
    int Format;
    unsigned char* Data = nullptr;
    XGetWindowProperty(D, W, Prop, 0, long(Size), True, AnyPropertyType, &Type, &Format, &Count, &After,
                       &Data);
    if (Data) XFree(Data);
    return std::size_t(Count);
  };
  Atom Type;
  std::size_t Got = Take(Type);
  if (Type != Incr) return Got;
  Got = 0;
  for (;;) {
    if (!NextEvent(D, E)) return 0;
    if (E.type != PropertyNotify || E.xproperty.atom != Prop || E.xproperty.state != PropertyNewValue)
      continue;
    const std::size_t N = Take(Type);
    if (N == 0) return Got;
    Got += N;
  }
}

// The bare owner: a connection of its own owning a selection, answering UTF8_STRING with Text,
// in pieces of the same size as ours.
class TBareOwner {
 public:
  TBareOwner() : FThread([this] { Run(); }) {
    while (!FReady)
      std::this_thread::yield();
  }
  ~TBareOwner() {
    FStop = true;
    FThread.join();
  }

 private:
  void Run() {
    Display* D = XOpenDisplay(nullptr);
    if (!D) {
      FReady = true;
      return;
    }
    const Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
    const Atom Incr = XInternAtom(D, "INCR", False);
    XSetSelectionOwner(D, XInternAtom(D, "BENCH_BARE", False), W, CurrentTime);
    XSync(D, False);
    FReady = true;
    Window Requestor = None;
    Atom Property = None, Type = None;
    std::size_t Offset = 0;
    while (!FStop) {
      if (!XPending(D)) {
        pollfd P{ConnectionNumber(D), POLLIN, 0};
        poll(&P, 1, 20);
        continue;
      }
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == SelectionRequest) {
        const XSelectionRequestEvent& R = E.xselectionrequest;
        XSelectInput(D, R.requestor, PropertyChangeMask);
        const long Announced = long(Text.size());
        XChangeProperty(D, R.requestor, R.property, Incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&Announced), 1);
        Requestor = R.requestor;
        Property = R.property;
        Type = R.target;
        Offset = 0;
        XEvent N{};
        N.xselection.type = SelectionNotify;
        N.xselection.requestor = R.requestor;
        N.xselection.selection = R.selection;
        N.xselection.target = R.target;
        N.xselection.property = R.property;
        N.xselection.time = R.time;
        XSendEvent(D, R.requestor, False, NoEventMask, &N);
        XFlush(D);
      } else if (E.type == PropertyNotify && E.xproperty.state == PropertyDelete &&
                 E.xproperty.window == Requestor && E.xproperty.atom == Property) {
        const std::size_t N = std::min(Piece, Text.size() - Offset);
        XChangeProperty(D, Requestor, Property, Type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(Text.data() + Offset), int(N));
        Offset += N;
        if (N == 0) Requestor = None;
        XFlush(D);
      }
    }
    XCloseDisplay(D);
  }

  std::atomic<bool> FReady{false};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Runs our message loop until the reader is done.
std::size_t ReadWhilePumping(const char* Selection) {
  std::atomic<bool> Done{false};
  std::size_t Got = 0;
  std::thread Reader([&] {
    Got = Read(Selection);
    Done = true;
  });
  while (!Done) {
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&M);
    MsgWaitForMultipleObjects(0, nullptr, false, 1, QS_ALLINPUT);
  }
  Reader.join();
  return Got;
}

void BM_Ours_Clipboard10MiB(benchmark::State& State) {
  for (auto _ : State)
    if (ReadWhilePumping("CLIPBOARD") != Size) State.SkipWithError("the clipboard gave other bytes");
  State.SetBytesProcessed(Int64(State.iterations()) * Int64(Size));
}

void BM_Xlib_Selection10MiB(benchmark::State& State) {
  TBareOwner Owner;
  for (auto _ : State)
    if (ReadWhilePumping("BENCH_BARE") != Size) State.SkipWithError("the bare owner gave other bytes");
  State.SetBytesProcessed(Int64(State.iterations()) * Int64(Size));
}

BENCHMARK(BM_Ours_Clipboard10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xlib_Selection10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  auto Prepare = [] {
    Text.resize(Size);
    for (std::size_t I = 0; I < Size; ++I)
      Text[I] = char('a' + I % 26);
    if (!OpenClipboard(nullptr)) return 1;
    TScopeExit Close([] { CloseClipboard(); });
    EmptyClipboard();
    const UnicodeString Wide = UTF8ToString(Text);
    HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, (Wide.size() + 1) * sizeof(Char));
    std::memcpy(GlobalLock(Mem), Wide.c_str(), (Wide.size() + 1) * sizeof(Char));
    GlobalUnlock(Mem);
    return SetClipboardData(CF_UNICODETEXT, Mem) ? 0 : 1;
  };
  return oxBenchMain(argc, argv, "a bare Xlib selection owner", Prepare, [] {});
}
