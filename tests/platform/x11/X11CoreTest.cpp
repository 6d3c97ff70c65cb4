// The X11 back end's core in a real X server: peers, presenting, events, keys, screen reads and
// the lost connection. The tests read the server through a connection of their own, and drive
// input through xpeer (XTEST), as another program would.
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/backend/GoldenSceneTestSupport.h"
#include "platform/backend/headless/Headless.h"
#include "platform/backend/x11/X11.h"
#include "platform/win/GdiTestSupport.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTestSupport.h"
#include "platform/x11/X11TestSupport.h"

// Xlib last: its macros (Expose, Status, None) would rewrite names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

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

  // The window's bounding shape as the server holds it, in the window's own coordinates.
  std::vector<RECT> BoundingShape(unsigned long Xid) {
    int Count = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, Xid, ShapeBounding, &Count, &Ordering);
    std::vector<RECT> Out;
    for (int I = 0; I < Count; ++I)
      Out.push_back({R[I].x, R[I].y, R[I].x + R[I].width, R[I].y + R[I].height});
    if (R) XFree(R);
    return Out;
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

// Both ways of presenting: MIT-SHM (the server is local) and XPutImage in bands, here over a
// window tall enough for several bands.
TEST_F(X11Core, WhatIsPaintedShowsOnTheServerOpaqueWhateverTheAlphaBytesSay) {
  ASSERT_TRUE(X11::PresentsThroughSharedMemory()) << "Xvfb is local and has MIT-SHM";
  for (const Boolean Shared : {true, false}) {
    SCOPED_TRACE(Shared ? "MIT-SHM" : "XPutImage");
    X11::UseSharedMemory(Shared);
    TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {200, 200, 1000, 600});
    TLogWindow A(WS_CHILD | WS_VISIBLE, Top, {0, 0, 30, 40});
    TLogWindow Low(WS_CHILD | WS_VISIBLE, Top, {700, 300, 800, 400});
    A.OnMessage(Filler(Red));
    Low.OnMessage(Filler(Green));
    Top.OnMessage(Filler(Blue));
    EXPECT_TRUE(Shows(205, 205, Opaque(Red)));
    EXPECT_TRUE(Shows(250, 230, Opaque(Blue)));
    EXPECT_TRUE(Shows(999, 420, Opaque(Blue)));
    EXPECT_TRUE(Shows(999, 599, Opaque(Green)));
    EXPECT_TRUE(Shows(950, 550, Opaque(Green)));
    // Drawing through a DC shows at the next look, the dirty part alone.
    HDC DC = GetDC(A);
    TBrush G(Green);
    RECT R{0, 0, 10, 10};
    FillRect(DC, &R, G);
    ReleaseDC(A, DC);
    EXPECT_TRUE(Shows(205, 205, Opaque(Green)));
    EXPECT_EQ(ReadRoot({215, 215, 216, 216}).Pixels[0], Opaque(Red));
  }
  X11::UseSharedMemory(true);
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

// A window of ours with the X focus and the window core's focus, for keys.
class X11Keys : public X11Core {
 protected:
  void SetUp() override {
    X11Core::SetUp();
    Top = std::make_unique<TLogWindow>(WS_POPUP | WS_VISIBLE, nullptr, RECT{400, 400, 500, 460});
    SetForegroundWindow(*Top);
    SetFocus(*Top);
    const unsigned long Xid = X11::WindowOf(*Top);
    ASSERT_NE(Xid, 0u);
    ASSERT_TRUE(PumpUntil([&] {
      XWindowAttributes A;
      return XGetWindowAttributes(Dpy, Xid, &A) && A.map_state == IsViewable;
    }));
    XSetInputFocus(Dpy, Xid, RevertToPointerRoot, CurrentTime);
    XSync(Dpy, False);
    PumpFor(std::chrono::milliseconds(30));
    Log().clear();
  }
  void TearDown() override {
    Top.reset();
    if (Layout != "us") RunProgram({"setxkbmap", "us"});
    X11Core::TearDown();
  }
  void UseLayout(const std::string& Name) {
    Layout = Name;
    ASSERT_EQ(RunProgram({"setxkbmap", Name}), 0);
    // The keymap's change reaches us as MappingNotify.
    PumpFor(std::chrono::milliseconds(200));
  }
  std::u16string Chars() {
    std::u16string S;
    for (const TLogged& L : Log())
      if (L.Wnd == *Top && L.Msg == WM_CHAR) S.push_back(char16_t(L.W));
    return S;
  }
  std::vector<WPARAM> KeysDown() {
    std::vector<WPARAM> K;
    for (const TLogged& L : Log())
      if (L.Wnd == *Top && L.Msg == WM_KEYDOWN) K.push_back(L.W);
    return K;
  }

  std::unique_ptr<TLogWindow> Top;
  std::string Layout = "us";
};

TEST_F(X11Keys, KeysTypeTheCharactersOfTheLayoutAndKeepTheirLatinVirtualKeys) {
  struct TCase {
    const char* Layout;
    std::vector<std::string> Steps;
    std::u16string Typed;
    WPARAM LastKey;
  };
  const TCase Cases[] = {
      {"us", {"key-down", "Shift_L", "key", "a", "key-up", "Shift_L"}, u"A", 'A'},
      // The key labelled Y on a US board (keycode 29) types z under the German layout: VK_Z.
      {"de", {"key", "#29"}, u"z", 'Z'},
      // The dead acute waits for the e.
      {"de", {"key", "dead_acute", "key", "e"}, u"\u00E9", 'E'},
      // AltGr is the right Alt with Ctrl held: Ctrl and Alt go down before the Q, which types @.
      {"de", {"key-down", "ISO_Level3_Shift", "key", "q", "key-up", "ISO_Level3_Shift"}, u"@", 'Q'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Layout + (" " + C.Steps[1]));
    if (Layout != C.Layout) UseLayout(C.Layout);
    Log().clear();
    Input(C.Steps);
    ASSERT_TRUE(PumpUntil([&] { return Chars().size() >= C.Typed.size() && !KeysDown().empty(); },
                          std::chrono::seconds(3)))
        << "typed " << Chars().size() << " characters";
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(Chars(), C.Typed);
    EXPECT_EQ(KeysDown().back(), C.LastKey);
    if (C.Typed == u"@") {
      EXPECT_EQ(KeysDown(), (std::vector<WPARAM>{VK_CONTROL, VK_MENU, 'Q'}));
      EXPECT_EQ(GetKeyState(VK_RMENU) & 0x80, 0) << "released with AltGr";
    }
  }
}

TEST_F(X11Keys, AHeldKeyRepeatsItsPressesWithThePreviousStateBitAndIsReleasedOnce) {
  Input({"repeat", "200", "40", "hold", "a", "600"});
  ASSERT_TRUE(PumpUntil([&] { return !MessagesOf(*Top, {WM_KEYUP}).empty(); }));
  PumpFor(std::chrono::milliseconds(30));
  std::vector<LPARAM> Downs;
  Integer Ups = 0;
  for (const TLogged& L : Log()) {
    if (L.Wnd != *Top || L.W != 'A') continue;
    if (L.Msg == WM_KEYDOWN) Downs.push_back(L.L);
    if (L.Msg == WM_KEYUP) ++Ups;
  }
  EXPECT_EQ(Ups, 1) << "detectable auto-repeat: no release between the repeats";
  ASSERT_GE(Downs.size(), 3u) << "600 ms at a 200 ms delay and 40 ms interval";
  EXPECT_EQ(Downs.front() & (1 << 30), 0) << "the first press: the key was up";
  for (size_t I = 1; I < Downs.size(); ++I)
    EXPECT_NE(Downs[I] & (1 << 30), 0) << "repeat " << I;
  Input({"repeat", "660", "40"});
}

TEST_F(X11Core, UnmappingAWindowThatCoveredOursRepaintsJustTheUncoveredPartAndExposuresCoalesce) {
  TLogWindow W(WS_POPUP, nullptr, {300, 300, 400, 380});
  std::vector<RECT> Painted;
  W.OnMessage([&](HWND Wnd, TMessage& M) {
    if (M.Msg != WM_PAINT) return false;
    PAINTSTRUCT P;
    HDC DC = BeginPaint(Wnd, &P);
    Painted.push_back(P.rcPaint);
    TBrush B(Blue);
    FillRect(DC, &P.rcPaint, B);
    EndPaint(Wnd, &P);
    return true;
  });
  ShowWindow(W, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Shows(350, 350, Opaque(Blue)));
  {
    TXPeer Cover({"cover", "340", "320", "200", "30"});
    ASSERT_TRUE(Cover.WaitFor("ready"));
    ASSERT_TRUE(Shows(350, 330, 0xFFFFFFFFu)) << "xpeer's white window covers ours";
    PumpFor(std::chrono::milliseconds(30));
    Painted.clear();
  }
  // Its window goes with it: ours shows again where it was covered. The server may keep an ARGB
  // window's pixels itself (and expose nothing); what is repainted lies in the uncovered part.
  EXPECT_TRUE(Shows(350, 330, Opaque(Blue)));
  PumpFor(std::chrono::milliseconds(50));
  const RECT Uncovered{40, 20, 100, 50};
  for (const RECT& R : Painted) {
    EXPECT_TRUE(R.left >= Uncovered.left && R.top >= Uncovered.top && R.right <= Uncovered.right &&
                R.bottom <= Uncovered.bottom)
        << R.left << "," << R.top << " " << R.right << "," << R.bottom;
  }
  // Exposures of one series become one paint of their union.
  Painted.clear();
  const unsigned long Xid = X11::WindowOf(W);
  XClearArea(Dpy, Xid, 10, 10, 20, 20, True);
  XClearArea(Dpy, Xid, 50, 40, 10, 10, True);
  XSync(Dpy, False);
  ASSERT_TRUE(PumpUntil([&] { return !Painted.empty(); }));
  PumpFor(std::chrono::milliseconds(50));
  ASSERT_EQ(Painted.size(), 1u);
  EXPECT_EQ(Painted[0], (RECT{10, 10, 60, 50}));
}

TEST_F(X11Core, AMoveByAnotherClientBecomesWindowPosMessagesAndOurOwnEchoIsIgnored) {
  TLogWindow W(WS_POPUP, nullptr, {50, 50, 150, 100});
  ShowWindow(W, SW_SHOWNOACTIVATE);
  const unsigned long Xid = X11::WindowOf(W);
  ASSERT_NE(Xid, 0u);
  PumpFor(std::chrono::milliseconds(30));
  Log().clear();
  // Our own move: one WM_WINDOWPOSCHANGED, none more when the server echoes it.
  SetWindowPos(W, nullptr, 60, 70, 100, 50, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(MessagesOf(W, {WM_WINDOWPOSCHANGED}).size(), 1u);
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(Dpy, Xid, &A));
  EXPECT_EQ((RECT{A.x, A.y, A.x + A.width, A.y + A.height}), (RECT{60, 70, 160, 120}));
  // Another client's (as a manager's) move and size.
  Log().clear();
  XMoveResizeWindow(Dpy, Xid, 210, 220, 90, 40);
  XSync(Dpy, False);
  ASSERT_TRUE(PumpUntil([&] { return !MessagesOf(W, {WM_WINDOWPOSCHANGED}).empty(); }));
  RECT R;
  GetWindowRect(W, &R);
  EXPECT_EQ(R, (RECT{210, 220, 300, 260}));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(MessagesOf(W, {WM_WINDOWPOSCHANGED}).size(), 1u) << "the window core asked for nothing more";
  ASSERT_TRUE(XGetWindowAttributes(Dpy, Xid, &A));
  EXPECT_EQ((RECT{A.x, A.y, A.x + A.width, A.y + A.height}), (RECT{210, 220, 300, 260}));
}

TEST_F(X11Core, AScreenReadShowsTheRootAndBlackBeyondIt) {
  // A screen surface larger than the root, as for a moment after the root shrinks.
  ASSERT_TRUE(SetScreenSurface(2000, 1100, 96));
  TLogWindow W(WS_POPUP, nullptr, {1880, 1040, 1920, 1080});
  W.OnMessage(Filler(Red));
  ShowWindow(W, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Shows(1900, 1060, Opaque(Red)));
  HDC Screen = GetDC(nullptr);
  ASSERT_NE(Screen, nullptr);
  HDC Mem = CreateCompatibleDC(Screen);
  HBITMAP B = CreateCompatibleBitmap(Screen, 40, 40);
  HGDIOBJ Old = SelectObject(Mem, B);
  TBrush G(Green);
  RECT All{0, 0, 40, 40};
  FillRect(Mem, &All, G);
  // From (1900, 1060): 20 by 20 pixels of the window, the rest beyond the root.
  ASSERT_TRUE(BitBlt(Mem, 0, 0, 40, 40, Screen, 1900, 1060, SRCCOPY));
  EXPECT_EQ(GetPixel(Mem, 5, 5), Red);
  EXPECT_EQ(GetPixel(Mem, 19, 19), Red);
  EXPECT_EQ(GetPixel(Mem, 25, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(Mem, 5, 25), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(Mem, 39, 39), RGB(0, 0, 0));
  SelectObject(Mem, Old);
  DeleteObject(B);
  DeleteDC(Mem);
  ReleaseDC(nullptr, Screen);
  ASSERT_TRUE(SetScreenSurface(1920, 1080, 96));
}

TEST_F(X11Core, AWindowRegionAndPerPixelAlphaWithoutACompositorBecomeTheBoundingShape) {
  TLogWindow W(WS_POPUP, nullptr, {500, 100, 540, 130});
  ShowWindow(W, SW_SHOWNOACTIVATE);
  const unsigned long Xid = X11::WindowOf(W);
  ASSERT_NE(Xid, 0u);
  auto Shape = [&] { return BoundingShape(Xid); };
  EXPECT_EQ(Shape(), (std::vector<RECT>{{0, 0, 40, 30}})) << "no shape: the whole window";
  SetWindowRgn(W, CreateRectRgn(5, 5, 25, 15), true);
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(Shape(), (std::vector<RECT>{{5, 5, 25, 15}}));
  SetWindowRgn(W, nullptr, true);
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(Shape(), (std::vector<RECT>{{0, 0, 40, 30}}));

  // A layered window's own bits: where their alpha is 0 the window is not there.
  TLogWindow L(WS_POPUP, nullptr, {500, 200, 504, 202}, WS_EX_LAYERED);
  ShowWindow(L, SW_SHOWNOACTIVATE);
  HDC Screen = GetDC(nullptr);
  HDC Mem = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = 4;
  Info.bmiHeader.biHeight = -2;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP B = CreateDIBSection(Mem, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  ASSERT_NE(B, nullptr);
  const Cardinal Pixels[8] = {0, 0xFF0000FFu, 0x80000080u, 0, 0xFFFF0000u, 0, 0, 0x01010101u};
  std::memcpy(Bits, Pixels, sizeof Pixels);
  HGDIOBJ Old = SelectObject(Mem, B);
  POINT Source{0, 0}, At{500, 200};
  SIZE Size{4, 2};
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(L, Screen, &At, &Size, Mem, &Source, 0, &Blend, ULW_ALPHA));
  PumpFor(std::chrono::milliseconds(20));
  const unsigned long LXid = X11::WindowOf(L);
  EXPECT_EQ(BoundingShape(LXid), (std::vector<RECT>{{1, 0, 3, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}}));
  SelectObject(Mem, Old);
  DeleteObject(B);
  DeleteDC(Mem);
  ReleaseDC(nullptr, Screen);
}

TEST_F(X11Core, UnderACompositingManagerConstantAlphaIsMultipliedInOnly) {
  TXPeer Manager({"compositor"});
  ASSERT_TRUE(Manager.WaitFor("ready"));
  PumpFor(std::chrono::milliseconds(50));
  TLogWindow W(WS_POPUP, nullptr, {600, 100, 640, 130}, WS_EX_LAYERED);
  W.OnMessage(Filler(Yellow));
  SetLayeredWindowAttributes(W, 0, 128, LWA_ALPHA);
  ShowWindow(W, SW_SHOWNOACTIVATE);
  // Nothing composites here: the server shows the window's premultiplied pixels as they are.
  EXPECT_TRUE(Shows(610, 110, 0xFF808000u));
  const unsigned long Xid = X11::WindowOf(W);
  // The manager is not told the alpha as well, or it would apply it a second time.
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  ASSERT_EQ(XGetWindowProperty(Dpy, Xid, XInternAtom(Dpy, "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                               XA_CARDINAL, &Type, &Format, &Count, &After, &Data),
            Success);
  EXPECT_EQ(Type, 0u);
  EXPECT_EQ(Count, 0u);
  if (Data) XFree(Data);
}

TEST_F(X11Core, MessageBeepRingsTheServersBell) {
  int Opcode, Event, Error, Major = XkbMajorVersion, Minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(Dpy, &Opcode, &Event, &Error, &Major, &Minor));
  XkbSelectEvents(Dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(Dpy, False);
  EXPECT_TRUE(MessageBeep(0));
  const Boolean Rang = PumpUntil([&] {
    while (XPending(Dpy)) {
      XEvent E;
      XNextEvent(Dpy, &E);
      if (E.type == Event && reinterpret_cast<XkbAnyEvent&>(E).xkb_type == XkbBellNotify) return true;
    }
    return false;
  });
  EXPECT_TRUE(Rang);
}

TEST_F(X11Core, EventsForAWindowDestroyedMeanwhileAreDropped) {
  auto W = std::make_unique<TLogWindow>(WS_POPUP, nullptr, RECT{700, 700, 760, 740});
  ShowWindow(*W, SW_SHOWNOACTIVATE);
  const HWND Wnd = *W;
  const unsigned long Xid = X11::WindowOf(Wnd);
  ASSERT_NE(Xid, 0u);
  PumpFor(std::chrono::milliseconds(30));
  Log().clear();
  // The server sends them before it hears of the window's end.
  XClearArea(Dpy, Xid, 0, 0, 10, 10, True);
  XMoveWindow(Dpy, Xid, 710, 710);
  XSync(Dpy, False);
  W.reset();
  EXPECT_FALSE(IsWindow(Wnd));
  Log().clear();
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(MessagesOf(Wnd).empty());
}

// ---------------------------------------------------------------------------------------------
// The golden image

// The window core's scene of the headless golden image, shown by the server: what XGetImage
// reads back is that image, but for the layered popup, which shows opaque while no compositing
// manager runs.
TEST_F(X11Core, TheSceneReadBackFromTheServerMatchesTheGoldenImage) {
  Input({"move", "1000", "1000"});
  const goldentest::TWindowCoreScene Scene;
  const std::string Golden = golden::GoldenPath(goldentest::GoldenName);
  golden::TGoldenImage Expected;
  ASSERT_TRUE(golden::ReadPng(Golden, Expected)) << Golden;
  for (int Y = 60; Y < 100; ++Y)
    for (int X = 70; X < 150; ++X)
      Expected.At(X, Y) = Opaque(Yellow);
  golden::TGoldenComparison Comparison;
  golden::TGoldenImage Actual;
  PumpUntil(
      [&] {
        Actual = goldentest::ToGolden(ReadRoot({0, 0, Expected.Width, Expected.Height}));
        Comparison = golden::CompareImages(Expected, Actual, golden::ExactTolerance);
        return Comparison.Matches;
      },
      std::chrono::seconds(3));
  if (!Comparison.Matches) {
    const std::string Out = golden::ActualPath("window_core.x11");
    golden::WritePng(Actual, Out);
    ADD_FAILURE() << "the server shows another image than " << Golden
                  << " (the popup opaque): " << Comparison.Message << "; it is " << Out;
  }
}

// ---------------------------------------------------------------------------------------------
// The lost connection

// A program run with its standard output and error read to its end.
struct TRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// The child's side: a window shown, then the message loop until WM_QUIT, as the program runs it.
// Run only by the test below, in a process of its own whose server it stops.
TEST(X11Lost, DISABLED_ChildRunsItsLoopUntilTheConnectionIsLost) {
  TLogWindow::EnsureClasses();
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {10, 10, 60, 60});
  W.OnMessage(Filler(Red));
  ASSERT_TRUE(PumpUntil([&] { return X11::WindowOf(W) != 0; }));
  PumpFor(std::chrono::milliseconds(50));
  std::printf("ready\n");
  std::fflush(stdout);
  MSG M;
  Integer Got;
  while ((Got = GetMessageW(&M, nullptr, 0, 0)) > 0) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
  std::printf("quit %d\n", int(M.wParam));
  // The window is kept as an object; what it does now reaches no server.
  std::printf("lost %d window %d\n", int(X11::ConnectionLost()), int(IsWindow(W)));
  InvalidateRect(W, nullptr, true);
  SetWindowPos(W, nullptr, 20, 20, 30, 30, SWP_NOZORDER);
  ShowWindow(W, SW_HIDE);
  ShowWindow(W, SW_SHOW);
  Pump();
  POINT P;
  GetCursorPos(&P);
  HDC Screen = GetDC(nullptr);
  ReleaseDC(nullptr, Screen);
  std::printf("went on\n");
  std::fflush(stdout);
}

TEST(X11Lost, AStoppedServerEndsTheLoopWithExitCodeOneAndTheProgramShutsDownNormally) {
  // A server of the child's own, which the test stops.
  int Fd[2];
  ASSERT_EQ(pipe(Fd), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addclose(&Actions, Fd[0]);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string DisplayFd = std::to_string(Fd[1]);
  std::vector<std::string> Server{"Xvfb", "-displayfd", DisplayFd, "-nolisten",
                                  "tcp",  "-screen",    "0",       "320x240x24"};
  std::vector<char*> Argv;
  for (std::string& A : Server)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t ServerPid;
  ASSERT_EQ(posix_spawnp(&ServerPid, "Xvfb", &Actions, nullptr, Argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&Actions);
  close(Fd[1]);
  std::string Number;
  char C;
  while (read(Fd[0], &C, 1) == 1 && C != '\n')
    Number.push_back(C);
  close(Fd[0]);
  ASSERT_FALSE(Number.empty()) << "the second Xvfb did not start";

  // The child: this program, running the test above on that server.
  int Out[2], Err[2];
  ASSERT_EQ(pipe(Out), 0);
  ASSERT_EQ(pipe(Err), 0);
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
  posix_spawn_file_actions_addclose(&Actions, Out[0]);
  posix_spawn_file_actions_addclose(&Actions, Err[0]);
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E)
    if (std::strncmp(*E, "DISPLAY=", 8) != 0 && std::strncmp(*E, "XAUTHORITY=", 11) != 0)
      Env.emplace_back(*E);
  Env.push_back("DISPLAY=:" + Number);
  std::vector<char*> Envp;
  for (std::string& E : Env)
    Envp.push_back(E.data());
  Envp.push_back(nullptr);
  std::vector<std::string> Child{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=X11Lost.DISABLED_ChildRunsItsLoopUntilTheConnectionIsLost"};
  Argv.clear();
  for (std::string& A : Child)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  char Self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", Self, sizeof Self - 1), 0);
  pid_t ChildPid;
  ASSERT_EQ(posix_spawn(&ChildPid, Self, &Actions, nullptr, Argv.data(), Envp.data()), 0);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  close(Err[1]);

  TRun Run;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Boolean Stopped = false;
  for (int Open = 2; Open > 0 && std::chrono::steady_clock::now() < Deadline;) {
    pollfd P[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
    if (poll(P, 2, 100) <= 0) continue;
    for (int I = 0; I < 2; ++I) {
      if (!(P[I].revents & (POLLIN | POLLHUP))) continue;
      char Chunk[512];
      const ssize_t N = read(P[I].fd, Chunk, sizeof Chunk);
      if (N <= 0) {
        P[I].fd = -1;
        --Open;
        (I == 0 ? Out[0] : Err[0]) = -1;
        continue;
      }
      (I == 0 ? Run.Out : Run.Err).append(Chunk, size_t(N));
    }
    if (!Stopped && Run.Out.find("ready\n") != std::string::npos) {
      Stopped = true;
      kill(ServerPid, SIGTERM);
      waitpid(ServerPid, nullptr, 0);
    }
    if (Out[0] < 0 && Err[0] < 0) break;
  }
  if (!Stopped) {
    kill(ServerPid, SIGTERM);
    waitpid(ServerPid, nullptr, 0);
  }
  int Code = 0;
  pid_t Ended = 0;
  while ((Ended = waitpid(ChildPid, &Code, WNOHANG)) == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (Ended != ChildPid) {
    kill(ChildPid, SIGKILL);
    waitpid(ChildPid, &Code, 0);
    ADD_FAILURE() << "the child did not end";
  }
  if (Out[0] >= 0) close(Out[0]);
  if (Err[0] >= 0) close(Err[0]);
  Run.Code = WIFEXITED(Code) ? WEXITSTATUS(Code) : 128 + WTERMSIG(Code);
  ASSERT_TRUE(Stopped) << Run.Out << Run.Err;
  EXPECT_EQ(Run.Code, 0) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find("quit 1\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("lost 1 window 1\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("went on\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Err.find("X connection lost"), std::string::npos) << Run.Err;
}

}  // namespace
