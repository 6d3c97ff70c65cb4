// The client size (the cx and cy of CreateWindowExW) and the frames a swap chain copies onto the
// window's surface: the rectangle copied and nothing else, clipped to the frame and the window,
// the frame's stride, a hidden window taking nothing, and the errors for windows that do not exist.
#include "platform/win/WindowClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Events.h"
#include "platform/win/Messages.h"

namespace {

constexpr const char16_t* ClientClass = u"WindowClientTest.Window";

HWND MakeWindow(Integer Width, Integer Height, HWND Parent = nullptr, DWORD Style = 0) {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClientClass, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClientClass;
    EXPECT_NE(RegisterClassW(&C), 0);
  }
  return CreateWindowExW(0, ClientClass, nullptr, Style, 5, 7, Width, Height, Parent, nullptr, HInstance,
                         nullptr);
}

TEST(WindowClientTest, GetClientRectAnswersTheSizeGivenAtCreation) {
  const HWND Top = MakeWindow(320, 200);
  const struct {
    const char* Why;
    HWND Parent;
    DWORD Style;
    Integer Width, Height;
    RECT Expected;
  } Cases[] = {
      {"a top-level window, its position left out", nullptr, 0, 320, 200, {0, 0, 320, 200}},
      {"a child window", Top, WS_CHILD, 40, 30, {0, 0, 40, 30}},
      {"no size", nullptr, 0, 0, 0, {0, 0, 0, 0}},
      {"a negative size is none", nullptr, 0, -5, 12, {0, 0, 0, 12}},
      {"a message-only window", HWND_MESSAGE, 0, 8, 9, {0, 0, 8, 9}},
  };
  for (const auto& C : Cases) {
    const HWND W = MakeWindow(C.Width, C.Height, C.Parent, C.Style);
    ASSERT_NE(W, nullptr) << C.Why;
    RECT R{1, 2, 3, 4};
    EXPECT_TRUE(GetClientRect(W, &R)) << C.Why;
    EXPECT_EQ(R, C.Expected) << C.Why;
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(W, nullptr)) << C.Why;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << C.Why;
    DestroyWindow(W);
  }
  const HWND Gone = MakeWindow(10, 10);
  DestroyWindow(Gone);
  for (const HWND W : {Gone, HWND(nullptr)}) {
    RECT R{};
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(W, &R));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  }
  DestroyWindow(Top);
}

// A Width by Height image whose every pixel tells its place and the frame: F << 24 | Y << 12 | X.
std::vector<Cardinal> Frame(Integer Width, Integer Height, Cardinal F) {
  std::vector<Cardinal> P(std::size_t(Width) * std::size_t(Height));
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X)
      P[std::size_t(Y * Width + X)] = F << 24 | Cardinal(Y) << 12 | Cardinal(X);
  return P;
}

// The window's top-level surface as it stands; all transparent black before anything was drawn.
Headless::TImage SurfaceOf(HWND Wnd, Integer Width, Integer Height) {
  Headless::TImage Shot;
  if (!Headless::WindowSurface(Wnd, Shot)) {
    Shot.Width = Width;
    Shot.Height = Height;
    Shot.Pixels.assign(std::size_t(Width) * std::size_t(Height), 0);
  }
  return Shot;
}

TEST(WindowClientTest, AFrameTakesOnlyTheRectangleGivenClippedToTheFrameAndTheWindow) {
  constexpr Integer W = 16, H = 10;
  const HWND Wnd = MakeWindow(W, H, nullptr, WS_VISIBLE);
  Headless::TImage Shot = SurfaceOf(Wnd, W, H);
  EXPECT_EQ(Shot.Pixels, std::vector<Cardinal>(std::size_t(W * H), 0)) << "nothing presented yet";

  const struct {
    const char* Why;
    RECT R;
    RECT Inside;  // what the frame should have reached
  } Cases[] = {
      {"inside", {2, 3, 6, 5}, {2, 3, 6, 5}},
      {"over the top-left corner", {-4, -2, 3, 2}, {0, 0, 3, 2}},
      {"over the bottom-right corner", {12, 8, 40, 30}, {12, 8, 16, 10}},
      {"empty", {5, 5, 5, 9}, {0, 0, 0, 0}},
      {"inverted", {9, 9, 3, 3}, {0, 0, 0, 0}},
      {"wholly outside", {20, 0, 30, 5}, {0, 0, 0, 0}},
  };
  Cardinal F = 1;
  std::vector<Cardinal> Expected(std::size_t(W * H), 0);
  for (const auto& C : Cases) {
    const std::vector<Cardinal> Image = Frame(W, H, F);
    ASSERT_TRUE(WindowFrames::Present(Wnd, C.R, Image.data(), W, H, W * 4)) << C.Why;
    for (Integer Y = C.Inside.top; Y < C.Inside.bottom; ++Y)
      for (Integer X = C.Inside.left; X < C.Inside.right; ++X)
        Expected[std::size_t(Y * W + X)] = Image[std::size_t(Y * W + X)];
    Shot = SurfaceOf(Wnd, W, H);
    ASSERT_EQ(Shot.Width, W) << C.Why;
    ASSERT_EQ(Shot.Height, H) << C.Why;
    EXPECT_EQ(Shot.Pixels, Expected) << C.Why << ": the rectangle of this frame over the earlier ones";
    ++F;
  }
  DestroyWindow(Wnd);
}

TEST(WindowClientTest, AFrameKeepsItsStrideAndShowsPixelForPixelWhateverItsSize) {
  const HWND Wnd = MakeWindow(8, 8, nullptr, WS_VISIBLE);
  // A stride wider than the row: the padding is never copied.
  constexpr Integer Stride = 8 * 4 + 12;
  std::vector<Byte> Padded(std::size_t(Stride) * 8, 0xEE);
  const std::vector<Cardinal> Rows = Frame(8, 8, 1);
  for (Integer Y = 0; Y < 8; ++Y)
    std::memcpy(&Padded[std::size_t(Y * Stride)], &Rows[std::size_t(Y * 8)], 8 * 4);
  ASSERT_TRUE(WindowFrames::Present(Wnd, RECT{0, 0, 8, 8}, Padded.data(), 8, 8, Stride));
  Headless::TImage Shot = SurfaceOf(Wnd, 8, 8);
  EXPECT_EQ(Shot.Pixels, Rows);

  // Buffers resized past the client size: the frame shows at the window's top-left, pixel for
  // pixel, cut to the window; what it does not cover keeps the earlier frame.
  const std::vector<Cardinal> Larger = Frame(12, 5, 2);
  ASSERT_TRUE(WindowFrames::Present(Wnd, RECT{6, 3, 12, 5}, Larger.data(), 12, 5, 12 * 4));
  Shot = SurfaceOf(Wnd, 8, 8);
  ASSERT_EQ(Shot.Width, 8);
  ASSERT_EQ(Shot.Height, 8);
  EXPECT_EQ(Shot.Pixel(0, 0), Rows[0]) << "the earlier frame outside the rectangle";
  EXPECT_EQ(Shot.Pixel(6, 4), Larger[4 * 12 + 6]);
  EXPECT_EQ(Shot.Pixel(7, 3), Larger[3 * 12 + 7]);
  EXPECT_EQ(Shot.Pixel(7, 5), Rows[5 * 8 + 7]) << "below the frame";
  RECT Client{};
  ASSERT_TRUE(GetClientRect(Wnd, &Client));
  EXPECT_EQ(Client, (RECT{0, 0, 8, 8})) << "the client size is the window's own";

  // A hidden window takes nothing.
  const HWND Hidden = MakeWindow(8, 8);
  ASSERT_TRUE(WindowFrames::Present(Hidden, RECT{0, 0, 8, 8}, Rows.data(), 8, 8, 32));
  EXPECT_EQ(SurfaceOf(Hidden, 8, 8).Pixels, std::vector<Cardinal>(64, 0));
  DestroyWindow(Hidden);

  DestroyWindow(Wnd);
  SetLastError(0);
  EXPECT_FALSE(WindowFrames::Present(Wnd, RECT{0, 0, 1, 1}, Rows.data(), 8, 8, 32));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
