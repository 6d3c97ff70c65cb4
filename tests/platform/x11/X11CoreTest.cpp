// The X11 back end's core in a real X server: peers, presenting, events, keys, screen reads and
// the lost connection. The tests read the server through a connection of their own, and drive
// input through xpeer (XTEST), as another program would.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/backend/headless/Headless.h"
#include "platform/backend/x11/X11.h"
#include "platform/win/GdiTestSupport.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTestSupport.h"
#include "platform/x11/X11TestSupport.h"

// Xlib last: its macros (Expose, Status, None) would rewrite names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace wintest;
using namespace x11test;

namespace {

constexpr COLORREF Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255),
                   Yellow = RGB(255, 255, 0);

// Runs a program to its end (setxkbmap); its exit status.
int RunProgram(std::vector<std::string> Args) {
  std::vector<char*> Argv;
  for (std::string& A : Args)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid;
  if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Code = 0;
  waitpid(Pid, &Code, 0);
  return WIFEXITED(Code) ? WEXITSTATUS(Code) : -1;
}

// The fixture: a connection of the test's own (the root painted black, as our screen's desktop
// is), an empty log, and every window gone at the end.
class X11Core : public testing::Test {
 protected:
  void SetUp() override {
    TLogWindow::EnsureClasses();
    Log().clear();
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
    XSetWindowBackground(Dpy, DefaultRootWindow(Dpy), BlackPixel(Dpy, DefaultScreen(Dpy)));
    XClearWindow(Dpy, DefaultRootWindow(Dpy));
    XSync(Dpy, False);
  }
  void TearDown() override {
    PumpFor(std::chrono::milliseconds(20));
    if (Dpy) XCloseDisplay(Dpy);
  }

  // Runs xpeer's input steps to their end.
  void Input(std::vector<std::string> Steps) {
    Steps.insert(Steps.begin(), "input");
    TXPeer Peer(Steps);
    ASSERT_TRUE(Peer.Started());
    EXPECT_TRUE(Peer.WaitFor("done")) << "xpeer did not finish its input";
    EXPECT_EQ(Peer.Wait(), 0);
  }

  // The root's pixels within R as 0xFFRRGGBB.
  Headless::TImage ReadRoot(const RECT& R) {
    Headless::TImage I;
    XImage* X = XGetImage(Dpy, DefaultRootWindow(Dpy), R.left, R.top, unsigned(R.right - R.left),
                          unsigned(R.bottom - R.top), AllPlanes, ZPixmap);
    if (!X) return I;
    I.Width = R.right - R.left;
    I.Height = R.bottom - R.top;
    for (Integer Y = 0; Y < I.Height; ++Y)
      for (Integer Xp = 0; Xp < I.Width; ++Xp)
        I.Pixels.push_back(Cardinal(XGetPixel(X, Xp, Y)) | 0xFF000000u);
    XDestroyImage(X);
    return I;
  }

  // Waits until the window's X window shows Colour at (X, Y) of the root.
  bool Shows(Integer X, Integer Y, Cardinal Colour) {
    return PumpUntil([&] {
      const Headless::TImage I = ReadRoot({X, Y, X + 1, Y + 1});
      return !I.Pixels.empty() && I.Pixels[0] == Colour;
    });
  }

  Display* Dpy = nullptr;
};

TEST_F(X11Core, ATopLevelWindowIsAnArgbWindowAtItsBoundsAndAPopupIsOverrideRedirect) {
  EXPECT_EQ(std::getenv("OXC_BACKEND"), nullptr);
  EXPECT_STREQ(Headless::BackendName(), "x11");
  TLogWindow Popup(WS_POPUP, nullptr, {30, 40, 130, 90});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Popup, {0, 0, 5, 5});
  EXPECT_EQ(X11::WindowOf(Popup), 0u) << "hidden: no X window";
  ShowWindow(Popup, SW_SHOWNOACTIVATE);
  const unsigned long Xid = X11::WindowOf(Popup);
  ASSERT_NE(Xid, 0u);
  EXPECT_EQ(X11::WindowOf(Child), Xid) << "children draw into their top-level window";
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes A;
    return XGetWindowAttributes(Dpy, Xid, &A) && A.map_state == IsViewable;
  }));
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(Dpy, Xid, &A));
  EXPECT_EQ(A.depth, 32);
  EXPECT_TRUE(A.override_redirect);
  EXPECT_EQ((RECT{A.x, A.y, A.x + A.width, A.y + A.height}), (RECT{30, 40, 130, 90}));
  ShowWindow(Popup, SW_HIDE);
  EXPECT_EQ(X11::WindowOf(Popup), 0u);
  // The X window went with the peer.
  XSync(Dpy, False);
  const auto Old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_FALSE(XGetWindowAttributes(Dpy, Xid, &A));
  XSetErrorHandler(Old);
}

TEST_F(X11Core, WhatIsPaintedShowsOnTheServerOpaqueWhateverTheAlphaBytesSay) {
  TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {200, 200, 260, 240});
  TLogWindow A(WS_CHILD | WS_VISIBLE, Top, {0, 0, 30, 40});
  A.OnMessage(Filler(Red));
  Top.OnMessage(Filler(Blue));
  EXPECT_TRUE(Shows(205, 205, Opaque(Red)));
  EXPECT_TRUE(Shows(250, 230, Opaque(Blue)));
  // Drawing through a DC shows at the next look, the dirty part alone.
  HDC DC = GetDC(A);
  TBrush G(Green);
  RECT R{0, 0, 10, 10};
  FillRect(DC, &R, G);
  ReleaseDC(A, DC);
  EXPECT_TRUE(Shows(205, 205, Opaque(Green)));
  EXPECT_EQ(ReadRoot({215, 215, 216, 216}).Pixels[0], Opaque(Red));
}

// The buttons of the X server and the messages they give; 8 and 9 (the side buttons) give none.
TEST_F(X11Core, XTestButtonsBecomeMouseMessagesAndTheWheelGivesNotches) {
  TLogWindow Other(WS_POPUP | WS_VISIBLE, nullptr, {600, 600, 620, 620});
  TLogWindow Top(WS_POPUP, nullptr, {100, 100, 300, 200});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {20, 30, 120, 90});
  ShowWindow(Top, SW_SHOWNOACTIVATE);
  ASSERT_NE(GetActiveWindow(), Top.Handle());
  PumpFor(std::chrono::milliseconds(50));
  Log().clear();
  // The click of the table: a press at the child's point (10, 5) of a window that is not active.
  Input({"move", "130", "135", "click", "1"});
  ASSERT_TRUE(PumpUntil([&] { return !MessagesOf(Child, {WM_LBUTTONUP}).empty(); }));
  EXPECT_EQ(MessagesOf(Child, {WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  for (const TLogged& L : Log()) {
    if (L.Wnd == Child && (L.Msg == WM_LBUTTONDOWN || L.Msg == WM_LBUTTONUP)) {
      EXPECT_EQ(L.L, MAKELPARAM(10, 5)) << "at the child's (10, 5)";
    }
  }
  POINT P{};
  ASSERT_TRUE(GetCursorPos(&P));
  EXPECT_EQ(P.x, 130);
  EXPECT_EQ(P.y, 135);

  struct TCase {
    const char* Button;
    UINT Message;
    short Delta;
  };
  const TCase Cases[] = {
      {"2", WM_MBUTTONDOWN, 0},   {"3", WM_RBUTTONDOWN, 0},    {"4", WM_MOUSEWHEEL, 120},
      {"5", WM_MOUSEWHEEL, -120}, {"6", WM_MOUSEHWHEEL, -120}, {"7", WM_MOUSEHWHEEL, 120},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Button);
    Log().clear();
    Input({"click", C.Button});
    ASSERT_TRUE(PumpUntil([&] { return !MessagesOf(Child, {C.Message}).empty(); }));
    for (const TLogged& L : Log()) {
      if (L.Wnd == Child && L.Msg == C.Message && C.Delta) {
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(L.W), C.Delta);
      }
    }
    EXPECT_EQ(MessagesOf(Child, {C.Message}).size(), 1u) << "a wheel's release says nothing";
  }
  Log().clear();
  Input({"click", "8", "click", "9", "click", "1"});
  ASSERT_TRUE(PumpUntil([&] { return !MessagesOf(Child, {WM_LBUTTONUP}).empty(); }));
  // The button messages (WM_LBUTTONDOWN .. WM_XBUTTONDBLCLK and the wheels): the left click alone.
  std::vector<UINT> Buttons;
  for (const TLogged& L : Log())
    if (L.Msg > WM_MOUSEMOVE && L.Msg <= 0x020E) Buttons.push_back(L.Msg);
  EXPECT_EQ(Buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP})) << "side buttons are dropped";
}

}  // namespace
