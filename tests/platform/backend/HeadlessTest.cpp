/*
 * Checks what the headless back end shows: which windows get a peer, how their pictures are
 * stacked, mixed, cut by regions and counted as presents, and how requests from outside become
 * messages. A test creates TLogWindow objects, usually gives them a handler that fills them with
 * one colour, and pumps so that the paints run before it reads a pixel or a peer's image. The
 * message log is shared, so a test clears it where just the later messages matter. The last test
 * builds the scene of GoldenSceneTestSupport.h and compares the whole screen with its stored
 * image.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/backend/GoldenSceneTestSupport.h"
#include "platform/win/GdiTestSupport.h"
#include "platform/win/WindowTestSupport.h"

using namespace wintest;

namespace {

using HeadlessScreen = WindowCore;

constexpr COLORREF Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255),
                   Yellow = RGB(255, 255, 0);
// Opaque black: what a screenshot holds where no window covers the desktop, and the base a layered
// window is mixed over.
constexpr Cardinal Desktop = 0xFF000000u;

// Takes a screenshot of one pixel. An empty image gives 0xDEADBEEF, whose alpha of 0xDE matches
// none of the opaque colours the tests expect, so a failed screenshot fails the comparison.
Cardinal ScreenPixel(Integer X, Integer Y) {
  const Headless::TImage I = Headless::Screenshot({X, Y, X + 1, Y + 1});
  return I.Pixels.empty() ? 0xDEADBEEF : I.Pixels[0];
}

TEST_F(HeadlessScreen, TheBackEndInUseIsTheHeadlessOneAndOnlyShownTopLevelWindowsHavePeers) {
  EXPECT_STREQ(Headless::BackendName(), "headless");
  EXPECT_STREQ(std::getenv("OXC_BACKEND"), "headless");
  TLogWindow Top(WS_POPUP, nullptr, {0, 0, 20, 20});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {0, 0, 5, 5});
  TLogWindow Message(WS_POPUP | WS_VISIBLE, HWND_MESSAGE, {0, 0, 5, 5});
  EXPECT_FALSE(Headless::HasPeer(Top)) << "hidden";
  ShowWindow(Top, SW_SHOW);
  EXPECT_TRUE(Headless::HasPeer(Top));
  EXPECT_FALSE(Headless::HasPeer(Child)) << "children draw into their top-level window";
  EXPECT_FALSE(Headless::HasPeer(Message));
  ShowWindow(Top, SW_HIDE);
  EXPECT_FALSE(Headless::HasPeer(Top));
  ShowWindow(Top, SW_SHOW);
  // The handle is copied before the window goes, so that the last check asks about the old value
  // whatever Top converts to by then.
  const HWND Gone = Top;
  DestroyWindow(Top);
  EXPECT_FALSE(Headless::HasPeer(Gone));
}

TEST_F(HeadlessScreen, ScreenshotsComposeTheWindowsInZOrderOverTheDesktop) {
  TLogWindow Below(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
  TLogWindow Above(WS_POPUP | WS_VISIBLE, nullptr, {20, 20, 60, 60}, WS_EX_TOPMOST);
  TLogWindow Later(WS_POPUP | WS_VISIBLE, nullptr, {30, 0, 70, 25});
  Below.OnMessage(Filler(Red));
  Above.OnMessage(Filler(Blue));
  Later.OnMessage(Filler(Green));
  Pump();
  struct TCase {
    POINT P;
    Cardinal Expected;
  };
  // Below, Above and Later all cover (35, 22): Above wins because it is topmost, though Later was
  // created after it. At (35, 10) just Below and Later overlap, and the later one is in front.
  const TCase Cases[] = {
      {{5, 5}, Opaque(Red)},     {{25, 25}, Opaque(Blue)}, {{35, 22}, Opaque(Blue)},
      {{35, 10}, Opaque(Green)}, {{100, 100}, Desktop},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ScreenPixel(C.P.x, C.P.y), C.Expected) << C.P.x << "," << C.P.y;

  // The screen DC reads the same composition.
  TSurface Copy(4, 4);
  HDC Screen = GetDC(nullptr);
  // The copy starts at screen (24, 24), so word (1, 1) of the surface is screen pixel (25, 25),
  // which the cases above found blue.
  ASSERT_TRUE(BitBlt(Copy.DC, 0, 0, 4, 4, Screen, 24, 24, SRCCOPY));
  ReleaseDC(nullptr, Screen);
  EXPECT_EQ(Copy.Word(1, 1), Opaque(Blue));
  // A minimised window shows nothing; what was under it shows again.
  ShowWindow(Above, SW_MINIMIZE);
  EXPECT_EQ(ScreenPixel(25, 25), Opaque(Red));
}

TEST_F(HeadlessScreen, ALayeredWindowIsMixedSourceOverAtItsAlpha) {
  TLogWindow Below(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
  TLogWindow Layered(WS_POPUP | WS_VISIBLE, nullptr, {10, 10, 30, 30}, WS_EX_LAYERED);
  Below.OnMessage(Filler(Red));
  Layered.OnMessage(Filler(Blue));
  ASSERT_TRUE(SetLayeredWindowAttributes(Layered, 0, 150, LWA_ALPHA));
  Pump();
  // Each byte: T * (255 - 150) / 255 + S * 150 / 255, rounded: red 105, blue 150, alpha 255.
  EXPECT_EQ(ScreenPixel(20, 20), 0xFF690096u);
  EXPECT_EQ(ScreenPixel(5, 5), Opaque(Red));
  // Over the desktop alone.
  SetWindowPos(Layered, nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The desktop adds no colour, so what is left is the window's share: blue 255 * 150 / 255 = 150,
  // which is 0x96, with the alpha opaque again.
  EXPECT_EQ(ScreenPixel(55, 55), 0xFF000096u);
  Byte Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Layered, nullptr, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 150);
  EXPECT_EQ(Flags, LWA_ALPHA);
  // Cleared first, so that the code read below can come from the failing call alone.
  SetLastError(0);
  EXPECT_FALSE(SetLayeredWindowAttributes(Below, 0, 10, LWA_ALPHA)) << "not layered";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(HeadlessScreen, UpdateLayeredWindowBitsShowWithoutAPaint) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10}, WS_EX_LAYERED);
  Pump();
  TSurface Bits(4, 2);
  Bits.Fill(0x80800000u);  // red at half alpha, premultiplied
  Bits.SetWord(0, 0, 0xFF00FF00u);
  const POINT Pos{50, 60}, From{0, 0};
  const SIZE Size{4, 2};
  const BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The log is emptied after the first pump, so that messages from showing the window do not count
  // against the picture set next.
  Log().clear();
  ASSERT_TRUE(UpdateLayeredWindow(W, nullptr, &Pos, &Size, Bits.DC, &From, 0, &Blend, ULW_ALPHA));
  Pump();
  EXPECT_TRUE(MessagesOf(W, {WM_PAINT, WM_ERASEBKGND}).empty());
  RECT R;
  GetWindowRect(W, &R);
  EXPECT_EQ(R, (RECT{50, 60, 54, 62})) << "placed and sized as its picture";
  EXPECT_EQ(ScreenPixel(50, 60), 0xFF00FF00u);
  // Half-alpha red over the black desktop: alpha 127 + 128, red 128.
  EXPECT_EQ(ScreenPixel(51, 61), 0xFF800000u);
  // An invalidation does not bring a paint either.
  InvalidateRect(W, nullptr, true);
  Pump();
  EXPECT_TRUE(MessagesOf(W, {WM_PAINT}).empty());
  // ULW_OPAQUE shows the bits as they are, opaque.
  ASSERT_TRUE(UpdateLayeredWindow(W, nullptr, &Pos, &Size, Bits.DC, &From, 0, nullptr, ULW_OPAQUE));
  EXPECT_EQ(ScreenPixel(51, 61), 0xFF800000u);
}

TEST_F(HeadlessScreen, AWindowRegionCutsTheWindowForTheScreenAndForHitTests) {
  TLogWindow Below(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
  TLogWindow Above(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
  Below.OnMessage(Filler(Red));
  Above.OnMessage(Filler(Blue));
  Pump();
  EXPECT_EQ(ScreenPixel(30, 30), Opaque(Blue));
  // The window owns the region once SetWindowRgn has succeeded, so it is not deleted here. The
  // region handed to GetWindowRgn below is a copy the test keeps and deletes.
  ASSERT_NE(SetWindowRgn(Above, CreateRectRgn(0, 0, 20, 20), true), 0);
  Pump();
  EXPECT_EQ(ScreenPixel(10, 10), Opaque(Blue));
  EXPECT_EQ(ScreenPixel(30, 30), Opaque(Red)) << "the window below shows outside the region";
  EXPECT_EQ(WindowFromPoint({30, 30}), Below.Handle());
  EXPECT_EQ(WindowFromPoint({10, 10}), Above.Handle());
  HRGN Copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(Above, Copy), SIMPLEREGION);
  EXPECT_EQ(GetWindowRgn(Below, Copy), ERROR) << "no region";
  DeleteObject(Copy);
  // A child's region clips its drawing in its top-level window.
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Below, {20, 20, 40, 40});
  Child.OnMessage(Filler(Green));
  // Region coordinates count from the child's own corner. The child starts at (20, 20), so the
  // region leaves it screen pixels 30 to 39 each way: (35, 35) is green and (25, 25) still shows
  // its parent's red.
  SetWindowRgn(Child, CreateRectRgn(10, 10, 20, 20), true);
  SetWindowRgn(Above, nullptr, true);
  ShowWindow(Above, SW_HIDE);
  Pump();
  EXPECT_EQ(ScreenPixel(35, 35), Opaque(Green));
  EXPECT_EQ(ScreenPixel(25, 25), Opaque(Red));
}

TEST_F(HeadlessScreen, EachLookPresentsWhatWasDrawnOnceAndHiddenWindowsPresentNothing) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  TLogWindow A(WS_CHILD | WS_VISIBLE, W, {0, 0, 5, 5});
  TLogWindow B(WS_CHILD | WS_VISIBLE, W, {5, 5, 10, 10});
  A.OnMessage(Filler(Red));
  B.OnMessage(Filler(Blue));
  Pump();
  const Integer First = Headless::PresentCount(W);
  EXPECT_GE(First, 1);
  // Invalidating the parent makes it and both children paint again; the peer belongs to the
  // top-level window, so its count rises by one for all three.
  InvalidateRect(W, nullptr, true);
  Pump();
  EXPECT_EQ(Headless::PresentCount(W), First + 1) << "three paints, one present";
  Pump();
  EXPECT_EQ(Headless::PresentCount(W), First + 1) << "nothing drawn, nothing presented";
  Headless::TImage Shown;
  ASSERT_TRUE(Headless::PeerImage(W, Shown));
  EXPECT_EQ(Shown.Pixel(7, 7), Pixel(Blue));
  // Drawing through a DC presents what the DC could touch, once, at the next look.
  const Integer Drawn = Headless::PresentCount(W);
  HDC DC = GetDC(A);
  TBrush G(Green);
  RECT R{0, 0, 5, 5};
  FillRect(DC, &R, G);
  ReleaseDC(A, DC);
  EXPECT_EQ(Headless::PresentCount(W), Drawn) << "not before the look";
  Pump();
  EXPECT_EQ(Headless::PresentCount(W), Drawn + 1);
  EXPECT_EQ(Headless::LastPresented(W), (RECT{0, 0, 5, 5})) << "the child's area alone";
  EXPECT_EQ(ScreenPixel(2, 2), Opaque(Green));
  // Redraw off: its DCs touch nothing, so nothing is presented.
  SendMessageW(W, WM_SETREDRAW, 0, 0);
  // The count is read again here, after redraw was switched off, so that just the drawing below
  // could change it.
  const Integer Before = Headless::PresentCount(W);
  DC = GetDC(A);
  TBrush Bl(Blue);
  FillRect(DC, &R, Bl);
  ReleaseDC(A, DC);
  Pump();
  EXPECT_EQ(Headless::PresentCount(W), Before);
  EXPECT_EQ(ScreenPixel(2, 2), Opaque(Green));
}

TEST_F(HeadlessScreen, TheSystemsRequestsEnterTheQueue) {
  auto W = std::make_unique<TLogWindow>(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 20, 20});
  // Closing destroys the window while the object W still exists, so the checks afterwards use this
  // copy of the handle.
  const HWND Wnd = *W;
  Pump();
  Log().clear();
  ASSERT_TRUE(Headless::Expose(Wnd, {0, 0, 5, 5}));
  Pump();
  EXPECT_EQ(MessagesOf(Wnd, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  // The request travels as WM_SYSCOMMAND, then WM_CLOSE, then WM_DESTROY. The window is gone after
  // one pump, and the log must show the three in that order.
  ASSERT_TRUE(Headless::RequestClose(Wnd));
  Pump();
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_EQ(MessagesOf(Wnd, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
            (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

// ---------------------------------------------------------------------------------------------
// The golden image

TEST_F(HeadlessScreen, TheSceneMatchesItsGoldenImage) {
  // The screen's size and DPI are set before the scene is built, so that the picture does not
  // depend on what an earlier test left. The popup ends at (150, 100), inside the 160 x 110 that
  // is compared.
  SetScreenSurface(160, 110, 96);
  const goldentest::TWindowCoreScene Scene;
  Pump();
  const Headless::TImage Actual = Headless::Screenshot({0, 0, 160, 110});
  EXPECT_TRUE(
      golden::MatchesGolden(goldentest::GoldenName, goldentest::ToGolden(Actual), golden::ExactTolerance));
}

}  // namespace
