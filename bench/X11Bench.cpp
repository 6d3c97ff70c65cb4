// The X11 back end under a real server (run it through scripts/xvfb-tests.sh): a full repaint of
// a 1920 x 1080 window with 50 children through our paint cycle and the present (MIT-SHM where
// the server is local) against a bare cairo-xlib surface on an ARGB window filling the same 51
// rectangles, both ended by XSync; a 100 x 100 rectangle drawn and presented against that full
// frame; and an XTEST button press until our WM_LBUTTONDOWN is dispatched against a bare
// XNextEvent loop waiting for the same press.
// Report X11_FullRepaint / CairoXlib_FullRepaint (goal <= 1.5), X11_DirtyRect / X11_FullRepaint
// (goal <= 0.05), and X11_PressToDispatch / Xlib_PressToNextEvent (no goal); CairoImageShm_FullRepaint
// is the cost of any client-side drawing of the frame, for comparison.
#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backend/headless/Headless.h"
#include "platform/backend/x11/X11.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

// Xlib and cairo-xlib last: Xlib's macros would rewrite names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <cairo-xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr Integer Width = 1920, Height = 1080, Children = 50;

RECT ChildRect(Integer I) {
  const Integer X = (I % 10) * 190 + 5, Y = (I / 10) * 210 + 5;
  return {X, Y, X + 180, Y + 200};
}

Boolean GPressed = false;

LRESULT FillProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_LBUTTONDOWN) GPressed = true;
  if (Msg != WM_PAINT) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  PAINTSTRUCT P;
  HDC DC = BeginPaint(Wnd, &P);
  static HBRUSH Brush = CreateSolidBrush(RGB(40, 120, 200));
  RECT R;
  GetClientRect(Wnd, &R);
  FillRect(DC, &R, Brush);
  EndPaint(Wnd, &P);
  return 0;
}

HWND Top = nullptr;
Display* Peer = nullptr;  // the bench's own connection: XTEST and the bare sides
Window PeerWindow = 0;
cairo_surface_t* PeerSurface = nullptr;
Window PressWindow = 0;
Visual* PeerVisual = nullptr;

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

void BM_X11_FullRepaint(benchmark::State& State) {
  for (auto _ : State) {
    RedrawWindow(Top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Pump();
    X11::Sync();
  }
}

void BM_CairoXlib_FullRepaint(benchmark::State& State) {
  cairo_t* Cr = cairo_create(PeerSurface);
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  for (auto _ : State) {
    cairo_set_source_rgb(Cr, 0.5, 0.5, 0.5);
    cairo_rectangle(Cr, 0, 0, Width, Height);
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 40 / 255.0, 120 / 255.0, 200 / 255.0);
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      cairo_rectangle(Cr, R.left, R.top, R.right - R.left, R.bottom - R.top);
      cairo_fill(Cr);
    }
    cairo_surface_flush(PeerSurface);
    XSync(Peer, False);
  }
  cairo_destroy(Cr);
}

// 100 x 100 pixels invalidated, painted (by the window and the child under them) and presented.
void BM_X11_DirtyRect(benchmark::State& State) {
  Integer N = 0;
  for (auto _ : State) {
    const Integer X = (N * 97) % (Width - 100), Y = (N * 61) % (Height - 100);
    ++N;
    const RECT R{X, Y, X + 100, Y + 100};
    RedrawWindow(Top, &R, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Pump();
    X11::Sync();
  }
}

// For the record: the same rectangles drawn into a cairo image surface by the client and sent
// whole through MIT-SHM, as any client-side drawing must (cairo-xlib above fills on the server).
void BM_CairoImageShm_FullRepaint(benchmark::State& State) {
  XShmSegmentInfo Info{};
  XImage* Image = XShmCreateImage(Peer, PeerVisual, 32, ZPixmap, nullptr, &Info, Width, Height);
  Info.shmid = shmget(IPC_PRIVATE, size_t(Image->bytes_per_line) * Height, IPC_CREAT | 0600);
  Info.shmaddr = Image->data = static_cast<char*>(shmat(Info.shmid, nullptr, 0));
  Info.readOnly = True;
  XShmAttach(Peer, &Info);
  XSync(Peer, False);
  shmctl(Info.shmid, IPC_RMID, nullptr);
  cairo_surface_t* Surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Image->data), CAIRO_FORMAT_ARGB32,
                                          Width, Height, Image->bytes_per_line);
  cairo_t* Cr = cairo_create(Surface);
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  const GC Gc = XCreateGC(Peer, PeerWindow, 0, nullptr);
  for (auto _ : State) {
    cairo_set_source_rgb(Cr, 0.5, 0.5, 0.5);
    cairo_rectangle(Cr, 0, 0, Width, Height);
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 40 / 255.0, 120 / 255.0, 200 / 255.0);
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      cairo_rectangle(Cr, R.left, R.top, R.right - R.left, R.bottom - R.top);
      cairo_fill(Cr);
    }
    cairo_surface_flush(Surface);
    XShmPutImage(Peer, PeerWindow, Gc, Image, 0, 0, 0, 0, Width, Height, False);
    XSync(Peer, False);
  }
  XFreeGC(Peer, Gc);
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
  XShmDetach(Peer, &Info);
  XSync(Peer, False);
  shmdt(Info.shmaddr);
  Image->data = nullptr;
  XDestroyImage(Image);
}

void BM_X11_PressToDispatch(benchmark::State& State) {
  XTestFakeMotionEvent(Peer, DefaultScreen(Peer), Width / 2, Height / 2, CurrentTime);
  XSync(Peer, False);
  Pump();
  for (auto _ : State) {
    GPressed = false;
    XTestFakeButtonEvent(Peer, 1, True, CurrentTime);
    XFlush(Peer);
    while (!GPressed)
      Pump();
    State.PauseTiming();
    XTestFakeButtonEvent(Peer, 1, False, CurrentTime);
    XSync(Peer, False);
    X11::Sync();
    Pump();
    State.ResumeTiming();
  }
}

void BM_Xlib_PressToNextEvent(benchmark::State& State) {
  XRaiseWindow(Peer, PressWindow);
  XTestFakeMotionEvent(Peer, DefaultScreen(Peer), Width / 2, Height / 2, CurrentTime);
  XSync(Peer, False);
  for (auto _ : State) {
    XTestFakeButtonEvent(Peer, 1, True, CurrentTime);
    XFlush(Peer);
    XEvent E;
    do
      XNextEvent(Peer, &E);
    while (E.type != ButtonPress);
    State.PauseTiming();
    XTestFakeButtonEvent(Peer, 1, False, CurrentTime);
    do
      XNextEvent(Peer, &E);
    while (E.type != ButtonRelease);
    State.ResumeTiming();
  }
  XLowerWindow(Peer, PressWindow);
  XSync(Peer, False);
}

}  // namespace

BENCHMARK(BM_X11_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoXlib_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoImageShm_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11_DirtyRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11_PressToDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xlib_PressToNextEvent)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "x11_bench: run it through scripts/xvfb-tests.sh\n");
    return 1;
  }
  auto Prepare = [] {
    if (std::string(Headless::BackendName()) != "x11") return 1;
    WNDCLASSW C{};
    C.lpfnWndProc = FillProc;
    C.hInstance = HInstance;
    C.hbrBackground = reinterpret_cast<HBRUSH>(NativeUInt(COLOR_BTNFACE + 1));
    C.lpszClassName = u"X11Bench";
    if (!RegisterClassW(&C)) return 1;
    Top = CreateWindowExW(0, u"X11Bench", u"", WS_POPUP | WS_VISIBLE, 0, 0, Width, Height, nullptr, nullptr,
                          HInstance, nullptr);
    if (!Top) return 1;
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      if (!CreateWindowExW(0, u"X11Bench", u"", WS_CHILD | WS_VISIBLE, R.left, R.top, R.right - R.left,
                           R.bottom - R.top, Top, nullptr, HInstance, nullptr))
        return 1;
    }
    Pump();
    Peer = XOpenDisplay(nullptr);
    if (!Peer) return 1;
    int Event, Error, Major, Minor;
    if (!XTestQueryExtension(Peer, &Event, &Error, &Major, &Minor)) return 1;
    const Window Root = DefaultRootWindow(Peer);
    XVisualInfo Info;
    if (!XMatchVisualInfo(Peer, DefaultScreen(Peer), 32, TrueColor, &Info)) return 1;
    XSetWindowAttributes A{};
    A.colormap = XCreateColormap(Peer, Root, Info.visual, AllocNone);
    A.border_pixel = 0;
    A.background_pixmap = None;
    A.override_redirect = True;
    // The bare side's window lies below ours: the server draws it all the same, as ours.
    PeerWindow = XCreateWindow(Peer, Root, 0, 0, Width, Height, 0, 32, InputOutput, Info.visual,
                               CWColormap | CWBorderPixel | CWBackPixmap | CWOverrideRedirect, &A);
    XMapWindow(Peer, PeerWindow);
    XLowerWindow(Peer, PeerWindow);
    PeerSurface = cairo_xlib_surface_create(Peer, PeerWindow, Info.visual, Width, Height);
    PeerVisual = Info.visual;
    A.event_mask = ButtonPressMask | ButtonReleaseMask;
    PressWindow =
        XCreateWindow(Peer, Root, 0, 0, Width, Height, 0, 32, InputOutput, Info.visual,
                      CWColormap | CWBorderPixel | CWBackPixmap | CWOverrideRedirect | CWEventMask, &A);
    XMapWindow(Peer, PressWindow);
    XLowerWindow(Peer, PressWindow);
    XSync(Peer, False);
    benchmark::AddCustomContext("shared memory", X11::PresentsThroughSharedMemory() ? "yes" : "no");
    return 0;
  };
  auto Finish = [] {
    if (Top) DestroyWindow(Top);
    if (PeerSurface) cairo_surface_destroy(PeerSurface);
    if (Peer) XCloseDisplay(Peer);
  };
  return oxBenchMain(argc, argv, "cairo-xlib and Xlib", Prepare, Finish);
}
