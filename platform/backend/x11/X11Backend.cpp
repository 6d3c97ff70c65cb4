// The X11 back end's core: the one connection, its error handlers and watcher thread, the peers of
// shown top-level windows, presenting their pixels, the screen read, the cursor and the lost
// connection.
// The back end's private header first: it brings the window core's headers in before Xlib's.
#include "platform/backend/x11/X11Internal.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/backend/x11/X11.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Cursors.h"

namespace win_detail {

// The shared-memory image of a peer: the window's size, written by us, read by the server.
struct TX11Peer::TShm {
  XShmSegmentInfo Info{};
  XImage* Image = nullptr;
  // The request of the last put: until the server has handled it, it may still read the
  // segment, so a write before syncs first.
  unsigned long LastPut = 0;
  ~TShm() {
    if (X11().Dpy && !X11().Lost && Image) {
      XShmDetach(X11().Dpy, &Info);
      XSync(X11().Dpy, False);
    }
    if (Image) {
      Image->data = nullptr;
      XDestroyImage(Image);
    }
    if (Info.shmaddr) shmdt(Info.shmaddr);
  }
};

TX11Peer::~TX11Peer() = default;

namespace {

TX11Connection GConnection;
TX11ErrorTrap* GTrap = nullptr;
std::unordered_map<Window, TX11Peer*> GPeers;
GC GGc = nullptr;  // for the ARGB windows
// The lost connection is told once, at the look after it was found.
Boolean GLossTold = false;

int OnProtocolError(Display* Dpy, XErrorEvent* E) {
  char Text[128] = {};
  XGetErrorText(Dpy, E->error_code, Text, sizeof Text);
  X11Debug("X protocol error " + std::to_string(int(E->error_code)) + " (" + Text + ") of request " +
           std::to_string(int(E->request_code)) + "." + std::to_string(int(E->minor_code)));
  X11TrapError(E->error_code);
  return 0;
}

// The connection broke: Xlib calls this, then the exit handler, which returns, so that the
// process goes on; from now on no Xlib call is made.
int OnConnectionError(Display*) {
  GConnection.Lost = true;
  return 0;
}

void OnConnectionExit(Display*, void*) {
  GConnection.Lost = true;
  WakeForSystem();
}

// Whether Xlib may be called from here: the connection lives and this is the UI thread.
Boolean Usable() {
  return GConnection.Dpy && !GConnection.Lost && CurrentThreadId() == MainThreadID();
}

// The watcher: polls the connection's descriptor (never calling Xlib) and wakes the main queue
// when the server has written; then waits until the main thread has read before polling again.
// A round trip made outside a look may leave events in Xlib's queue with nothing left on the
// descriptor: Poke wakes the main queue for those (the caller may hold the window table lock,
// which waking takes, so the watcher wakes it).
class TWatcher {
 public:
  explicit TWatcher(int Fd) : FFd(Fd), FPoke(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    std::thread([this] { Run(); }).detach();
  }
  void Poke() {
    if (FPoke < 0) return;
    const uint64_t One = 1;
    ssize_t N = write(FPoke, &One, sizeof One);
    (void)N;
  }
  // Set by the watcher, taken by the main thread's look.
  std::atomic<bool> Readable{false};
  void Rearm() {
    std::lock_guard G(FLock);
    FArmed = true;
    FChanged.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock L(FLock);
        FChanged.wait(L, [this] { return FArmed; });
        FArmed = false;
      }
      pollfd P[2] = {{FFd, POLLIN, 0}, {FPoke, POLLIN, 0}};
      int R;
      do {
        R = poll(P, FPoke < 0 ? 1 : 2, -1);
      } while (R < 0 && errno == EINTR);
      if (P[1].revents & POLLIN) {
        uint64_t Count;
        ssize_t N = read(FPoke, &Count, sizeof Count);
        (void)N;
      }
      Readable = true;
      WakeForSystem();
      // A broken descriptor stays readable: the main thread's read finds the loss.
      if (R < 0 || (P[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    }
  }

  const int FFd;
  const int FPoke;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FArmed = true;
};

TWatcher* GWatcher = nullptr;  // lives as long as the process

// After a round trip outside a look: events it read wait in Xlib's queue; the next look takes them.
void NoteQueued() {
  if (GWatcher && GConnection.Dpy && !GConnection.Lost && XQLength(GConnection.Dpy) > 0) GWatcher->Poke();
}
std::atomic<int> GBells{0};

// I * J / 255 rounded to the nearest, the raster stand-in's blend arithmetic.
inline unsigned Mul(unsigned I, unsigned J) {
  const unsigned T = I * J + 128;
  return (T + (T >> 8)) >> 8;
}

// One row of our premultiplied pixels as the window shows them: opaque (alpha 255), or multiplied
// by a constant alpha (C < 255), with their own alpha when PerPixel.
void ConvertRow(const Cardinal* In, Cardinal* Out, Integer Count, unsigned C, Boolean PerPixel) {
  if (C >= 255) {
    if (PerPixel) {
      std::memcpy(Out, In, size_t(Count) * 4);
    } else {
      for (Integer I = 0; I < Count; ++I)
        Out[I] = In[I] | 0xFF000000u;
    }
    return;
  }
  for (Integer I = 0; I < Count; ++I) {
    const Cardinal P = PerPixel ? In[I] : (In[I] | 0xFF000000u);
    Out[I] = Cardinal(Mul(P >> 24, C)) << 24 | Cardinal(Mul((P >> 16) & 0xFF, C)) << 16 |
             Cardinal(Mul((P >> 8) & 0xFF, C)) << 8 | Cardinal(Mul(P & 0xFF, C));
  }
}

Region MakeRegion(const gdi_detail::TRegion& R) {
  Region X = XCreateRegion();
  for (const RECT& B : R.Rects()) {
    XRectangle XR{short(B.left), short(B.top), (unsigned short)(B.right - B.left),
                  (unsigned short)(B.bottom - B.top)};
    XUnionRectWithRegion(&XR, X, X);
  }
  return X;
}

// A cursor of the theme by name, or of the core font's arrow when the theme has none.
Cursor ThemeCursor(const char* Name) {
  Cursor C = XcursorLibraryLoadCursor(GConnection.Dpy, Name);
  if (C == None) C = XcursorLibraryLoadCursor(GConnection.Dpy, "left_ptr");
  return C;
}

class TX11Backend : public TWindowBackend {
 public:
  const char* Name() const override { return "x11"; }

  std::shared_ptr<TPeer> Create(const TPeerState& State) override {
    if (!Usable()) return nullptr;
    TX11Connection& X = GConnection;
    auto P = std::make_shared<TX11Peer>();
    P->State = State;
    P->OverrideRedirect = X11IsPopup(State);
    XSetWindowAttributes A{};
    A.colormap = X.ArgbColormap;
    A.border_pixel = 0;
    A.background_pixmap = None;
    A.bit_gravity = NorthWestGravity;
    A.override_redirect = P->OverrideRedirect;
    A.event_mask = EventMask;
    A.cursor = FCursor;
    const Integer W = std::max<Integer>(1, State.Bounds.right - State.Bounds.left);
    const Integer H = std::max<Integer>(1, State.Bounds.bottom - State.Bounds.top);
    P->Xid = XCreateWindow(X.Dpy, X.Root, State.Bounds.left, State.Bounds.top, unsigned(W), unsigned(H), 0,
                           X.Depth, InputOutput, X.ArgbVisual,
                           CWColormap | CWBorderPixel | CWBackPixmap | CWBitGravity | CWOverrideRedirect |
                               CWEventMask | CWCursor,
                           &A);
    if (P->Xid == None) return nullptr;
    GPeers[P->Xid] = P.get();
    P->Configured = State.Bounds;
    if (X.InputMethod) {
      P->Context = XCreateIC(X.InputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                             XNClientWindow, P->Xid, XNFocusWindow, P->Xid, nullptr);
      if (P->Context) {
        long Filter = 0;
        XGetICValues(P->Context, XNFilterEvents, &Filter, nullptr);
        XSelectInput(X.Dpy, P->Xid, EventMask | Filter);
      }
    }
    X11ApplyManagerState(*P, nullptr, State);
    X11DndPeerMade(*P);
    ApplyShape(*P);
    if (!State.Iconic) {
      XMapWindow(X.Dpy, P->Xid);
      P->Mapped = true;
    }
    XFlush(X.Dpy);
    return P;
  }

  void Destroy(TPeer& Peer) override {
    auto& P = static_cast<TX11Peer&>(Peer);
    X11ForgetManaged(P);
    GPeers.erase(P.Xid);
    if (!Usable() || P.Xid == None) return;
    P.Shm.reset();
    if (P.Context) XDestroyIC(P.Context);
    P.Context = nullptr;
    XDestroyWindow(GConnection.Dpy, P.Xid);
    XFlush(GConnection.Dpy);
    std::erase(FStack, P.Xid);
    P.Xid = None;
  }

  void Update(TPeer& Peer, const TPeerState& State) override {
    auto& P = static_cast<TX11Peer&>(Peer);
    const TPeerState Old = P.State;
    P.State = State;
    if (!Usable() || P.Xid == None) return;
    Display* D = GConnection.Dpy;
    const RECT& B = State.Bounds;
    if (!X11SameRect(B, P.Configured)) {
      const Integer W = std::max<Integer>(1, B.right - B.left), H = std::max<Integer>(1, B.bottom - B.top);
      XMoveResizeWindow(D, P.Xid, B.left, B.top, unsigned(W), unsigned(H));
      P.Configured = B;
      P.Requested.push_back(B);
      if (P.Requested.size() > 32) P.Requested.erase(P.Requested.begin());
    }
    X11ApplyManagerState(P, &Old, State);
    if (Old.Shape.has_value() != State.Shape.has_value() ||
        (Old.Shape && Old.Shape->Rects() != State.Shape->Rects()))
      ApplyShape(P);
    // The constant alpha lives in the pixels alone: a compositing manager also honours
    // _NET_WM_WINDOW_OPACITY, and told both it would apply the alpha twice.
    if (Old.Alpha != State.Alpha) PresentWhole(P);
    // Without a manager a minimised window is unmapped; a manager minimises through its own
    // protocol (X11Manage.cpp).
    if (!GConnection.ManagerRuns || P.OverrideRedirect) {
      if (State.Iconic && P.Mapped) {
        XUnmapWindow(D, P.Xid);
        P.Mapped = false;
      } else if (!State.Iconic && !P.Mapped) {
        XMapWindow(D, P.Xid);
        P.Mapped = true;
      }
    }
    XFlush(D);
  }

  void Restack(const std::vector<TPeer*>& TopFirst) override {
    if (!Usable()) return;
    std::vector<Window> Order;
    for (TPeer* P : TopFirst) {
      auto* X = static_cast<TX11Peer*>(P);
      // With a manager, only the popups are ours to stack; the manager stacks the rest.
      if (X->Xid != None && (!GConnection.ManagerRuns || X->OverrideRedirect)) Order.push_back(X->Xid);
    }
    if (Order == FStack) return;
    FStack = Order;
    if (Order.empty()) return;
    TX11ErrorTrap Trap;
    if (Order.size() == 1 || GConnection.ManagerRuns) {
      for (auto It = Order.rbegin(); It != Order.rend(); ++It)
        XRaiseWindow(GConnection.Dpy, *It);
    } else {
      XRaiseWindow(GConnection.Dpy, Order.front());
      XRestackWindows(GConnection.Dpy, Order.data(), int(Order.size()));
    }
  }

  void Present(TPeer& Peer, const std::shared_ptr<gdi_detail::TGdiBitmap>& Surface,
               const gdi_detail::TRegion& Dirty) override {
    auto& P = static_cast<TX11Peer&>(Peer);
    P.Surface = Surface;
    if (!Usable() || P.Xid == None || !Surface || P.ShowsBits) return;
    PutPixels(P, reinterpret_cast<const Cardinal*>(Surface->Bits.get()), Surface->Width, Surface->Height,
              Surface->Stride / 4, Dirty.Rects(), false, 255);
  }

  void ShowBits(TPeer& Peer, const TBytes& Bits, Integer Width, Integer Height, Byte Alpha,
                Boolean PerPixel) override {
    auto& P = static_cast<TX11Peer&>(Peer);
    P.ShowsBits = true;
    P.Bits.assign(size_t(std::max(0, Width)) * size_t(std::max(0, Height)) * 4, 0);
    std::memcpy(P.Bits.data(), Bits.data(), std::min(Bits.size(), P.Bits.size()));
    P.BitsWidth = Width;
    P.BitsHeight = Height;
    P.BitsAlpha = Alpha;
    P.PerPixel = PerPixel;
    if (!Usable() || P.Xid == None) return;
    ApplyShape(P);
    PresentWhole(P);
  }

  void Compose(gdi_detail::TGdiBitmap& Screen) override {
    auto* Out = reinterpret_cast<Cardinal*>(Screen.Bits.get());
    std::fill_n(Out, size_t(Screen.Height) * size_t(Screen.Stride / 4), 0xFF000000u);
    if (!Usable()) return;
    ReadRoot(Screen, RECT{0, 0, Screen.Width, Screen.Height});
  }

  void ShowPointer(HCURSOR Handle) override {
    if (!Usable()) return;
    const Cursor C = CursorFor(Handle);
    if (C == FCursor) return;
    FCursor = C;
    for (auto& [Xid, P] : GPeers)
      XDefineCursor(GConnection.Dpy, Xid, C);
    X11DndCursorShown(C);
    XFlush(GConnection.Dpy);
  }

  void Look() override;

  Boolean StartMoveSize(TPeer& Peer, Integer HitCode, POINT Screen) override {
    return X11StartMoveSize(static_cast<TX11Peer&>(Peer), HitCode, Screen);
  }
  void Foreground(TPeer& Peer) override { X11Foreground(static_cast<TX11Peer&>(Peer)); }
  void CaptureChanged(TPeer* Holder) override { X11CaptureChanged(static_cast<TX11Peer*>(Holder)); }

  Boolean OutsideDragBegin(IDataObject* Data, DWORD Allowed) override { return X11DndBegin(Data, Allowed); }
  DWORD OutsideDragMove(POINT Screen, DWORD KeyState) override { return X11DndMove(Screen, KeyState); }
  DWORD OutsideDragDrop(POINT Screen, DWORD KeyState) override { return X11DndDrop(Screen, KeyState); }
  void OutsideDragEnd() override { X11DndEnd(); }

  Boolean ComposesDesktop() const override { return true; }

  // The clipboard and the primary selection (X11Selections.cpp).
  void ClipboardChanged(const std::vector<Cardinal>& Formats) override { X11ClipboardChanged(Formats); }
  Boolean OutsideClipboardFormats(std::vector<Cardinal>& Formats) override {
    return X11OutsideClipboardFormats(Formats);
  }
  Boolean OutsideClipboardData(Cardinal Format, TBytes& Block) override {
    return X11OutsideClipboardData(Format, Block);
  }
  void ClipboardEnd() override { X11ClipboardEnd(); }
  void SetPrimaryText(const UnicodeString* Text) override { X11SetPrimaryText(Text); }
  Boolean PrimaryText(UnicodeString& Text) override { return X11PrimaryText(Text); }

  Boolean PointerPosition(POINT& Point) override {
    if (!Usable()) return false;
    Window Root, Child;
    int RX, RY, WX, WY;
    unsigned Mask;
    const Bool Found =
        XQueryPointer(GConnection.Dpy, GConnection.Root, &Root, &Child, &RX, &RY, &WX, &WY, &Mask);
    NoteQueued();
    if (!Found) return false;
    Point = {RX, RY};
    return true;
  }

  // The root's pixels within R (root coordinates) written at the same place into Screen; what
  // lies outside the root stays as it is.
  void ReadRoot(gdi_detail::TGdiBitmap& Screen, const RECT& R) {
    TX11Connection& X = GConnection;
    const RECT C{std::max<LONG>(R.left, 0), std::max<LONG>(R.top, 0), std::min<LONG>(R.right, X.RootWidth),
                 std::min<LONG>(R.bottom, X.RootHeight)};
    if (C.right <= C.left || C.bottom <= C.top) return;
    TX11ErrorTrap Trap;
    XImage* I = XGetImage(X.Dpy, X.Root, C.left, C.top, unsigned(C.right - C.left),
                          unsigned(C.bottom - C.top), AllPlanes, ZPixmap);
    NoteQueued();
    if (!I) return;
    auto Shift = [](unsigned long Mask) {
      int S = 0;
      while (Mask && !(Mask & 1)) {
        Mask >>= 1;
        ++S;
      }
      return S;
    };
    const int RS = Shift(I->red_mask), GS = Shift(I->green_mask), BS = Shift(I->blue_mask);
    const unsigned long RM = I->red_mask >> RS, GM = I->green_mask >> GS, BM = I->blue_mask >> BS;
    auto Scale = [](unsigned long V, unsigned long Max) {
      return Max == 0 ? 0u : unsigned((V * 255 + Max / 2) / Max);
    };
    const Boolean Direct = I->bits_per_pixel == 32 && I->byte_order == LSBFirst && I->red_mask == 0xFF0000 &&
                           I->green_mask == 0xFF00 && I->blue_mask == 0xFF;
    for (Integer Y = 0; Y < C.bottom - C.top && C.top + Y < Screen.Height; ++Y) {
      auto* Row = reinterpret_cast<Cardinal*>(Screen.Bits.get() + size_t(C.top + Y) * size_t(Screen.Stride));
      for (Integer Xp = 0; Xp < C.right - C.left && C.left + Xp < Screen.Width; ++Xp) {
        Cardinal V;
        if (Direct) {
          std::memcpy(&V, I->data + size_t(Y) * size_t(I->bytes_per_line) + size_t(Xp) * 4, 4);
          V |= 0xFF000000u;
        } else {
          const unsigned long Px = XGetPixel(I, Xp, Y);
          V = 0xFF000000u | Scale((Px >> RS) & RM, RM) << 16 | Scale((Px >> GS) & GM, GM) << 8 |
              Scale((Px >> BS) & BM, BM);
        }
        Row[C.left + Xp] = V;
      }
    }
    XDestroyImage(I);
  }

  static constexpr long EventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask |
                                    ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                                    EnterWindowMask | LeaveWindowMask | PropertyChangeMask;

 private:
  // The window shows its pixels at the constant alpha only under a compositing manager;
  // otherwise it is opaque.
  static unsigned ConstantAlpha(const TX11Peer& P) {
    if (!GConnection.Compositing) return 255;
    return P.ShowsBits ? Mul(P.BitsAlpha, P.State.Alpha) : P.State.Alpha;
  }

  void PresentWhole(TX11Peer& P) {
    if (P.ShowsBits) {
      PutPixels(P, reinterpret_cast<const Cardinal*>(P.Bits.data()), P.BitsWidth, P.BitsHeight, P.BitsWidth,
                {RECT{0, 0, P.BitsWidth, P.BitsHeight}}, P.PerPixel, 255);
    } else if (P.Surface) {
      PutPixels(P, reinterpret_cast<const Cardinal*>(P.Surface->Bits.get()), P.Surface->Width,
                P.Surface->Height, P.Surface->Stride / 4, {RECT{0, 0, P.Surface->Width, P.Surface->Height}},
                false, 255);
    }
  }

  // Sends the rectangles of the pixels (Width by Height, Pitch pixels a row) to the window:
  // through the shared-memory image when there is one, else in bands of XPutImage.
  void PutPixels(TX11Peer& P, const Cardinal* Pixels, Integer Width, Integer Height, Integer Pitch,
                 const std::vector<RECT>& Rects, Boolean PerPixel, unsigned) {
    TX11Connection& X = GConnection;
    const unsigned C = ConstantAlpha(P);
    const Boolean OwnAlpha = PerPixel && X.Compositing;
    const Integer WW = std::min<Integer>(Width, P.State.Bounds.right - P.State.Bounds.left);
    const Integer WH = std::min<Integer>(Height, P.State.Bounds.bottom - P.State.Bounds.top);
    if (WW <= 0 || WH <= 0) return;
    TX11Peer::TShm* Shm = X.Shm ? ShmFor(P, WW, WH) : nullptr;
    if (Shm && Shm->LastPut && LastKnownRequestProcessed(X.Dpy) < Shm->LastPut) {
      XSync(X.Dpy, False);
      NoteQueued();
    }
    for (RECT R : Rects) {
      R.left = std::max<LONG>(R.left, 0);
      R.top = std::max<LONG>(R.top, 0);
      R.right = std::min<LONG>(R.right, WW);
      R.bottom = std::min<LONG>(R.bottom, WH);
      if (R.right <= R.left || R.bottom <= R.top) continue;
      const Integer RW = R.right - R.left;
      if (Shm) {
        for (Integer Y = R.top; Y < R.bottom; ++Y)
          ConvertRow(
              Pixels + size_t(Y) * size_t(Pitch) + size_t(R.left),
              reinterpret_cast<Cardinal*>(Shm->Image->data + size_t(Y) * size_t(Shm->Image->bytes_per_line)) +
                  R.left,
              RW, C, OwnAlpha);
        Shm->LastPut = NextRequest(X.Dpy);
        XShmPutImage(X.Dpy, P.Xid, GGc, Shm->Image, R.left, R.top, R.left, R.top, unsigned(RW),
                     unsigned(R.bottom - R.top), False);
        continue;
      }
      // Bands of at most 64 Ki pixels, so that no copy of a whole window is made.
      const Integer Rows = std::max<Integer>(1, 65536 / RW);
      FBand.resize(size_t(RW) * size_t(Rows));
      for (Integer Y = R.top; Y < R.bottom; Y += Rows) {
        const Integer N = std::min<Integer>(Rows, R.bottom - Y);
        for (Integer I = 0; I < N; ++I)
          ConvertRow(Pixels + size_t(Y + I) * size_t(Pitch) + size_t(R.left),
                     FBand.data() + size_t(I) * size_t(RW), RW, C, OwnAlpha);
        XImage* Img =
            XCreateImage(X.Dpy, X.ArgbVisual, unsigned(X.Depth), ZPixmap, 0,
                         reinterpret_cast<char*>(FBand.data()), unsigned(RW), unsigned(N), 32, RW * 4);
        if (!Img) break;
        Img->byte_order = LSBFirst;
        XPutImage(X.Dpy, P.Xid, GGc, Img, 0, 0, R.left, Y, unsigned(RW), unsigned(N));
        Img->data = nullptr;
        XDestroyImage(Img);
      }
    }
    XFlush(X.Dpy);
  }

  // The peer's shared-memory image at the window's size; nullptr (and MIT-SHM given up for the
  // connection) when the server refuses to attach a segment.
  TX11Peer::TShm* ShmFor(TX11Peer& P, Integer W, Integer H) {
    TX11Connection& X = GConnection;
    if (P.Shm && P.Shm->Image->width >= W && P.Shm->Image->height >= H &&
        P.Shm->Image->width == P.State.Bounds.right - P.State.Bounds.left)
      return P.Shm.get();
    P.Shm.reset();
    auto S = std::make_unique<TX11Peer::TShm>();
    S->Image = XShmCreateImage(X.Dpy, X.ArgbVisual, unsigned(X.Depth), ZPixmap, nullptr, &S->Info,
                               unsigned(W), unsigned(H));
    if (!S->Image) {
      X.Shm = false;
      return nullptr;
    }
    S->Info.shmid = shmget(IPC_PRIVATE, size_t(S->Image->bytes_per_line) * size_t(H), IPC_CREAT | 0600);
    if (S->Info.shmid < 0) {
      X.Shm = false;
      return nullptr;
    }
    S->Info.shmaddr = S->Image->data = static_cast<char*>(shmat(S->Info.shmid, nullptr, 0));
    if (S->Info.shmaddr == reinterpret_cast<char*>(-1)) {
      S->Info.shmaddr = S->Image->data = nullptr;
      shmctl(S->Info.shmid, IPC_RMID, nullptr);
      X.Shm = false;
      return nullptr;
    }
    S->Info.readOnly = True;
    Boolean Attached;
    {
      TX11ErrorTrap Trap;
      XShmAttach(X.Dpy, &S->Info);
      Attached = !Trap.Failed();
    }
    // Marked for removal at once: it goes when both sides have detached, even if we end abruptly.
    shmctl(S->Info.shmid, IPC_RMID, nullptr);
    if (!Attached) {
      X11Debug("MIT-SHM refused; presenting through XPutImage");
      X.Shm = false;
      S->Image->data = nullptr;
      XDestroyImage(S->Image);
      S->Image = nullptr;
      return nullptr;
    }
    P.Shm = std::move(S);
    return P.Shm.get();
  }

  // The window region and, without a compositing manager, the per-pixel alpha of a layered
  // window's bits (shown where alpha > 0) become the bounding shape.
  void ApplyShape(TX11Peer& P) {
    if (!GConnection.ShapeExtension) return;
    Display* D = GConnection.Dpy;
    const Boolean FromAlpha = P.ShowsBits && P.PerPixel && !GConnection.Compositing;
    if (!P.State.Shape && !FromAlpha) {
      if (P.Shaped) XShapeCombineMask(D, P.Xid, ShapeBounding, 0, 0, None, ShapeSet);
      P.Shaped = false;
      return;
    }
    P.Shaped = true;
    if (FromAlpha) {
      std::vector<XRectangle> Runs;
      const auto* Px = reinterpret_cast<const Cardinal*>(P.Bits.data());
      for (Integer Y = 0; Y < P.BitsHeight; ++Y) {
        Integer X = 0;
        while (X < P.BitsWidth) {
          while (X < P.BitsWidth && (Px[size_t(Y) * size_t(P.BitsWidth) + size_t(X)] >> 24) == 0)
            ++X;
          const Integer Start = X;
          while (X < P.BitsWidth && (Px[size_t(Y) * size_t(P.BitsWidth) + size_t(X)] >> 24) != 0)
            ++X;
          if (X > Start) Runs.push_back({short(Start), short(Y), (unsigned short)(X - Start), 1});
        }
      }
      XShapeCombineRectangles(D, P.Xid, ShapeBounding, 0, 0, Runs.data(), int(Runs.size()), ShapeSet,
                              YXBanded);
      if (P.State.Shape) {
        Region R = MakeRegion(*P.State.Shape);
        XShapeCombineRegion(D, P.Xid, ShapeBounding, 0, 0, R, ShapeIntersect);
        XDestroyRegion(R);
      }
      return;
    }
    Region R = MakeRegion(*P.State.Shape);
    XShapeCombineRegion(D, P.Xid, ShapeBounding, 0, 0, R, ShapeSet);
    XDestroyRegion(R);
  }

  Cursor CursorFor(HCURSOR Handle);

  std::vector<Cardinal> FBand;
  std::vector<Window> FStack;
  Cursor FCursor = None;
  Cursor FBlank = None;
  std::unordered_map<HCURSOR, Cursor> FCursors;
};

TX11Backend* GBackend = nullptr;

// The system's cursors by the names of the cursor theme.
struct TThemeCursor {
  const char16_t* Id;
  const char* Name;
};
const TThemeCursor ThemeCursors[] = {
    {IDC_ARROW, "left_ptr"},
    {IDC_IBEAM, "xterm"},
    {IDC_WAIT, "watch"},
    {IDC_APPSTARTING, "left_ptr_watch"},
    {IDC_CROSS, "crosshair"},
    {IDC_HAND, "hand2"},
    {IDC_NO, "not-allowed"},
    {IDC_SIZEALL, "fleur"},
    {IDC_SIZENWSE, "size_fdiag"},
    {IDC_SIZENESW, "size_bdiag"},
    {IDC_SIZEWE, "sb_h_double_arrow"},
    {IDC_SIZENS, "sb_v_double_arrow"},
    {IDC_UPARROW, "left_ptr"},
    {IDC_HELP, "left_ptr"},
};

Cursor TX11Backend::CursorFor(HCURSOR Handle) {
  Display* D = GConnection.Dpy;
  if (!Handle) {
    // No cursor: an empty one.
    if (FBlank == None) {
      static const char Zero[1] = {0};
      const Pixmap Empty = XCreateBitmapFromData(D, GConnection.Root, Zero, 1, 1);
      XColor Black{};
      FBlank = XCreatePixmapCursor(D, Empty, Empty, &Black, &Black, 0, 0);
      XFreePixmap(D, Empty);
    }
    return FBlank;
  }
  if (auto It = FCursors.find(Handle); It != FCursors.end()) return It->second;
  Cursor C = None;
  for (const TThemeCursor& T : ThemeCursors)
    if (LoadCursorW(nullptr, T.Id) == Handle) C = ThemeCursor(T.Name);
  Boolean Shared = C != None;
  if (C == None) {
    auto Icon = gdi_detail::Find<gdi_detail::TGdiIcon>(Handle, gdi_detail::TGdiKind::Icon);
    if (Icon && Icon->Color && Icon->Width > 0 && Icon->Height > 0 && !Icon->Monochrome) {
      XcursorImage* Image = XcursorImageCreate(Icon->Width, Icon->Height);
      if (Image) {
        Image->xhot = std::min<XcursorDim>(Icon->HotspotX, XcursorDim(Icon->Width - 1));
        Image->yhot = std::min<XcursorDim>(Icon->HotspotY, XcursorDim(Icon->Height - 1));
        const gdi_detail::TGdiBitmap& B = *Icon->Color;
        for (Integer Y = 0; Y < Icon->Height && Y < B.Height; ++Y)
          for (Integer X = 0; X < Icon->Width && X < B.Width; ++X) {
            Cardinal V;
            std::memcpy(&V, B.Bits.get() + size_t(Y) * size_t(B.Stride) + size_t(X) * 4, 4);
            if (!Icon->HasAlpha) V |= 0xFF000000u;
            Image->pixels[size_t(Y) * size_t(Icon->Width) + size_t(X)] = V;
          }
        C = XcursorImageLoadCursor(D, Image);
        XcursorImageDestroy(Image);
      }
    }
    if (C == None) C = ThemeCursor("left_ptr");
  }
  // Shared cursors are kept for good; a program's own are kept until the cache grows large, as
  // their handles may be used again by new cursors.
  if (!Shared && FCursors.size() > 64) FCursors.clear();
  if (Shared || FCursors.size() <= 64) FCursors[Handle] = C;
  return C;
}

}  // namespace

int X11TrapError(int Code) {
  if (GTrap && GTrap->FCode == 0) GTrap->FCode = Code;
  return 0;
}

TX11Connection& X11() {
  return GConnection;
}

Boolean TX11Connection::Supports(Atom A) const {
  return std::find(Supported.begin(), Supported.end(), A) != Supported.end();
}

TX11Peer* X11PeerOf(Window Xid) {
  auto It = GPeers.find(Xid);
  return It == GPeers.end() ? nullptr : It->second;
}

std::vector<TX11Peer*> X11Peers() {
  std::vector<TX11Peer*> All;
  for (auto& [Xid, P] : GPeers)
    All.push_back(P);
  return All;
}

TX11ErrorTrap::TX11ErrorTrap() : FOuter(GTrap) {
  if (Usable()) XSync(GConnection.Dpy, False);
  GTrap = this;
}

TX11ErrorTrap::~TX11ErrorTrap() {
  Failed();
  GTrap = FOuter;
  if (FOuter && FCode && !FOuter->FCode) FOuter->FCode = FCode;
}

Boolean TX11ErrorTrap::Failed() {
  if (Usable()) {
    XSync(GConnection.Dpy, False);
    NoteQueued();
  }
  return FCode != 0;
}

void X11Log(const std::string& Message) {
  std::fprintf(stderr, "oxc x11: %s\n", Message.c_str());
}

void X11Debug(const std::string& Message) {
  static const Boolean On = std::getenv("OXC_X11_DEBUG") != nullptr;
  if (On) X11Log(Message);
}

namespace {

// Whether a window manager runs: _NET_SUPPORTING_WM_CHECK of the root names a window whose own
// property names itself; then what its _NET_SUPPORTED lists (at most 4096 atoms).
void ReadManager() {
  TX11Connection& X = GConnection;
  X.ManagerRuns = false;
  X.Supported.clear();
  auto ReadWindow = [&](Window W, Window& Out) {
    Atom Type;
    int Format;
    unsigned long Count, After;
    unsigned char* Data = nullptr;
    Out = None;
    TX11ErrorTrap Trap;
    if (XGetWindowProperty(X.Dpy, W, X.Atoms._NET_SUPPORTING_WM_CHECK, 0, 1, False, XA_WINDOW, &Type, &Format,
                           &Count, &After, &Data) == Success &&
        Type == XA_WINDOW && Format == 32 && Count == 1 && Data)
      Out = Window(reinterpret_cast<unsigned long*>(Data)[0]);
    if (Data) XFree(Data);
    if (Trap.Failed()) Out = None;
  };
  Window Check, Self;
  ReadWindow(X.Root, Check);
  if (Check == None) return;
  ReadWindow(Check, Self);
  if (Self != Check) return;
  X.ManagerRuns = true;
  Atom Type;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(X.Dpy, X.Root, X.Atoms._NET_SUPPORTED, 0, 4096, False, XA_ATOM, &Type, &Format,
                         &Count, &After, &Data) == Success &&
      Type == XA_ATOM && Format == 32 && Data)
    X.Supported.assign(reinterpret_cast<unsigned long*>(Data),
                       reinterpret_cast<unsigned long*>(Data) + Count);
  if (Data) XFree(Data);
}

void ReadCompositing() {
  TX11Connection& X = GConnection;
  const Window Owner = XGetSelectionOwner(X.Dpy, X.Atoms._NET_WM_CM_Sn);
  X.Compositing = Owner != None;
  if (Owner != None) {
    // Its end (DestroyNotify) tells us the compositing manager went.
    TX11ErrorTrap Trap;
    XSelectInput(X.Dpy, Owner, StructureNotifyMask);
  }
}

}  // namespace

void X11InternAtoms(Display* Dpy, std::span<const TX11AtomName> Names) {
  std::vector<char*> List;
  for (const TX11AtomName& N : Names)
    List.push_back(const_cast<char*>(N.Name));
  std::vector<Atom> Out(List.size(), None);
  XInternAtoms(Dpy, List.data(), int(List.size()), False, Out.data());
  for (size_t I = 0; I < List.size(); ++I)
    *Names[I].Into = Out[I];
}

namespace {

void InternAtoms() {
  TX11Connection& X = GConnection;
  TX11Atoms& A = X.Atoms;
  const std::string Cm = "_NET_WM_CM_S" + std::to_string(X.Screen);
  const std::string Xs = "_XSETTINGS_S" + std::to_string(X.Screen);
  const TX11AtomName Names[] = {
      {"WM_PROTOCOLS", &A.WM_PROTOCOLS},
      {"WM_DELETE_WINDOW", &A.WM_DELETE_WINDOW},
      {"WM_TAKE_FOCUS", &A.WM_TAKE_FOCUS},
      {"WM_STATE", &A.WM_STATE},
      {"WM_CHANGE_STATE", &A.WM_CHANGE_STATE},
      {"UTF8_STRING", &A.UTF8_STRING},
      {"_NET_WM_PING", &A._NET_WM_PING},
      {"_NET_WM_NAME", &A._NET_WM_NAME},
      {"_NET_WM_PID", &A._NET_WM_PID},
      {"_NET_WM_USER_TIME", &A._NET_WM_USER_TIME},
      {"_NET_WM_WINDOW_TYPE", &A._NET_WM_WINDOW_TYPE},
      {"_NET_WM_WINDOW_TYPE_NORMAL", &A._NET_WM_WINDOW_TYPE_NORMAL},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &A._NET_WM_WINDOW_TYPE_DIALOG},
      {"_NET_WM_WINDOW_TYPE_UTILITY", &A._NET_WM_WINDOW_TYPE_UTILITY},
      {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &A._NET_WM_WINDOW_TYPE_POPUP_MENU},
      {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", &A._NET_WM_WINDOW_TYPE_DROPDOWN_MENU},
      {"_NET_WM_WINDOW_TYPE_TOOLTIP", &A._NET_WM_WINDOW_TYPE_TOOLTIP},
      {"_NET_WM_WINDOW_TYPE_COMBO", &A._NET_WM_WINDOW_TYPE_COMBO},
      {"_NET_WM_WINDOW_TYPE_DND", &A._NET_WM_WINDOW_TYPE_DND},
      {"_NET_WM_STATE", &A._NET_WM_STATE},
      {"_NET_WM_STATE_ABOVE", &A._NET_WM_STATE_ABOVE},
      {"_NET_WM_STATE_SKIP_TASKBAR", &A._NET_WM_STATE_SKIP_TASKBAR},
      {"_NET_WM_STATE_SKIP_PAGER", &A._NET_WM_STATE_SKIP_PAGER},
      {"_NET_WM_STATE_MODAL", &A._NET_WM_STATE_MODAL},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &A._NET_WM_STATE_MAXIMIZED_VERT},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &A._NET_WM_STATE_MAXIMIZED_HORZ},
      {"_NET_WM_STATE_HIDDEN", &A._NET_WM_STATE_HIDDEN},
      {"_NET_WM_MOVERESIZE", &A._NET_WM_MOVERESIZE},
      {"_NET_ACTIVE_WINDOW", &A._NET_ACTIVE_WINDOW},
      {"_NET_SUPPORTED", &A._NET_SUPPORTED},
      {"_NET_SUPPORTING_WM_CHECK", &A._NET_SUPPORTING_WM_CHECK},
      {"_NET_WORKAREA", &A._NET_WORKAREA},
      {"_NET_CURRENT_DESKTOP", &A._NET_CURRENT_DESKTOP},
      {"_MOTIF_WM_HINTS", &A._MOTIF_WM_HINTS},
      {Cm.c_str(), &A._NET_WM_CM_Sn},
      {Xs.c_str(), &A._XSETTINGS_Sn},
      {"_XSETTINGS_SETTINGS", &A._XSETTINGS_SETTINGS},
      {"RESOURCE_MANAGER", &A.RESOURCE_MANAGER},
      {"MANAGER", &A.MANAGER},
  };
  X11InternAtoms(X.Dpy, Names);
}

// The 32-bit visual that carries alpha (Render says which channel); without one no window can
// be made, and the headless back end serves instead.
Boolean FindArgbVisual() {
  TX11Connection& X = GConnection;
  int Event, Error;
  if (!XRenderQueryExtension(X.Dpy, &Event, &Error)) return false;
  XVisualInfo Info;
  if (!XMatchVisualInfo(X.Dpy, X.Screen, 32, TrueColor, &Info)) return false;
  const XRenderPictFormat* F = XRenderFindVisualFormat(X.Dpy, Info.visual);
  if (!F || F->type != PictTypeDirect || F->direct.alphaMask == 0 || Info.red_mask != 0xFF0000 ||
      Info.green_mask != 0xFF00 || Info.blue_mask != 0xFF)
    return false;
  X.ArgbVisual = Info.visual;
  X.Depth = 32;
  X.ArgbColormap = XCreateColormap(X.Dpy, X.Root, Info.visual, AllocNone);
  return true;
}

// MIT-SHM serves only a server on this machine (a local socket).
Boolean LocalServer(Display* Dpy) {
  const char* Name = DisplayString(Dpy);
  return Name && (Name[0] == ':' || std::strncmp(Name, "unix:", 5) == 0);
}

}  // namespace

std::unique_ptr<TWindowBackend> MakeX11Backend() {
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) return nullptr;
  TX11Connection& X = GConnection;
  X.Dpy = Dpy;
  XSetErrorHandler(OnProtocolError);
  XSetIOErrorHandler(OnConnectionError);
  XSetIOErrorExitHandler(Dpy, OnConnectionExit, nullptr);
  X.Screen = DefaultScreen(Dpy);
  X.Root = RootWindow(Dpy, X.Screen);
  X.RootWidth = DisplayWidth(Dpy, X.Screen);
  X.RootHeight = DisplayHeight(Dpy, X.Screen);
  if (!FindArgbVisual()) {
    X11Log("no 32-bit visual with alpha on " + std::string(DisplayString(Dpy)) + "; windows stay headless");
    XCloseDisplay(Dpy);
    X.Dpy = nullptr;
    return nullptr;
  }
  InternAtoms();
  int Event, Error;
  X.ShapeExtension = XShapeQueryExtension(Dpy, &Event, &Error);
  X.Shm = X.ShmAvailable = LocalServer(Dpy) && XShmQueryExtension(Dpy);
  GGc = XCreateGC(Dpy, X.Root, 0, nullptr);
  // The GC is made on the root (depth 24 or so); ours draw on 32-bit windows, so one of that depth.
  {
    XFreeGC(Dpy, GGc);
    const Pixmap Probe = XCreatePixmap(Dpy, X.Root, 1, 1, unsigned(X.Depth));
    GGc = XCreateGC(Dpy, Probe, 0, nullptr);
    XFreePixmap(Dpy, Probe);
  }
  // The root tells of managers, settings and work areas through its properties.
  XSelectInput(Dpy, X.Root, PropertyChangeMask | StructureNotifyMask);
  ReadManager();
  ReadCompositing();
  X11InitInput();
  // The screen DC is the root's size.
  Integer W, H, Dpi;
  gdi_detail::ScreenMetrics(W, H, Dpi);
  SetScreenSurface(X.RootWidth, X.RootHeight, Dpi);
  X11InitEnvironment();
  X11InitSelections();
  X11InitDnd();
  SetMessageBeepSink([](UINT) {
    ++GBells;
    WakeForSystem();
  });
  auto B = std::make_unique<TX11Backend>();
  GBackend = B.get();
  GWatcher = new TWatcher(ConnectionNumber(Dpy));
  XFlush(Dpy);
  return B;
}

void TX11Backend::Look() {
  TX11Connection& X = GConnection;
  if (!X.Dpy || CurrentThreadId() != MainThreadID()) return;
  if (!X.Lost) {
    const Boolean Signalled = GWatcher && GWatcher->Readable.exchange(false);
    for (int N = GBells.exchange(0); N > 0 && !X.Lost; --N)
      XBell(X.Dpy, 0);
    if (Signalled || XQLength(X.Dpy) > 0) X11ReadEvents();
    if (!X.Lost) X11SelectionsLook();
    if (!X.Lost) XFlush(X.Dpy);
    if (Signalled && !X.Lost) GWatcher->Rearm();
  }
  if (X.Lost && !GLossTold) {
    GLossTold = true;
    // The peers are forgotten: their windows went with the server; the window objects stay.
    for (auto& [Xid, P] : GPeers) {
      P->Xid = None;
      P->Context = nullptr;
    }
    GPeers.clear();
    X11Log("X connection lost");
    CallDisplayLostHandler();
  }
}

// After a root property changed: a manager may have come or gone.
void X11RootPropertyChanged(Atom A) {
  TX11Connection& X = GConnection;
  if (A == X.Atoms._NET_SUPPORTING_WM_CHECK || A == X.Atoms._NET_SUPPORTED) ReadManager();
}

void X11CompositingMayHaveChanged() {
  ReadCompositing();
}

}  // namespace win_detail

namespace X11 {

unsigned long WindowOf(HWND Wnd) {
  using namespace win_detail;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return 0;
  TWindowRef Top = TopLevelLocked(S, W);
  if (!Top || !Top->Peer) return 0;
  auto* P = dynamic_cast<TX11Peer*>(Top->Peer.get());
  return P ? P->Xid : 0;
}

Boolean ConnectionLost() {
  return win_detail::X11().Lost;
}

Boolean PresentsThroughSharedMemory() {
  return win_detail::X11().Shm;
}

void UseSharedMemory(Boolean Use) {
  win_detail::TX11Connection& X = win_detail::X11();
  X.Shm = Use && X.ShmAvailable;
}

void Sync() {
  win_detail::TX11Connection& X = win_detail::X11();
  if (X.Dpy && !X.Lost && CurrentThreadId() == MainThreadID()) {
    XSync(X.Dpy, False);
    win_detail::NoteQueued();
  }
}

}  // namespace X11
