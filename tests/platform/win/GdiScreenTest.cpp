/*
 * Checks the screen's device contexts: the one surface they draw on, the capabilities they report
 * and the requests that are refused. SetScreenSurface sets size and DPI, GetDC and GetDCEx hand
 * out contexts for that surface, and ReleaseDC takes them back, while memory contexts go through
 * DeleteDC. The screen's settings outlast a test, so the fixture restores the defaults after each
 * one.
 */
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"


namespace {

// Every test leaves the screen at its defaults.
class TScreenTest : public TGdiTest {
 protected:
  // DeviceCapsAnswerTheScreenForEveryDC reads the default size and DPI before it sets its own, so
  // it would fail after another test without this reset.
  void TearDown() override {
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    TGdiTest::TearDown();
  }
};

RECT ClipBoxOf(HDC DC) {
  RECT Box{};
  GetClipBox(DC, &Box);
  return Box;
}

TEST_F(TScreenTest, ScreenDCsShareOneSurfaceOfTheScreensSize) {
  ASSERT_TRUE(SetScreenSurface(40, 30, 96));
  const DWORD Start = LiveObjects();
  HDC A = GetDC(nullptr);
  // Asks for the screen by the desktop window's handle, where the call above uses null; both must
  // lead to the same surface.
  HDC B = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  EXPECT_NE(A, B) << "a DC of its own for every call";
  EXPECT_EQ(LiveObjects(), Start + 2);
  EXPECT_EQ(ClipBoxOf(A), (RECT{0, 0, 40, 30}));

  HBRUSH Brush = CreateSolidBrush(RGB(9, 8, 7));
  RECT R{1, 1, 2, 2};
  FillRect(A, &R, Brush);
  EXPECT_EQ(GetPixel(B, 1, 1), RGB(9, 8, 7)) << "one surface";
  // Columns run from 0 to 39, so 40 is the first one outside.
  EXPECT_EQ(GetPixel(B, 40, 0), CLR_INVALID);

  // The DC keeps its surface: no bitmap goes in, a brush does, and a save level keeps it too.
  HBITMAP Bitmap = CreateCompatibleBitmap(A, 3, 2);
  BITMAP Info;
  ASSERT_EQ(GetObject(Bitmap, sizeof Info, &Info), Integer(sizeof Info));
  EXPECT_EQ(Info.bmWidth, 3);
  EXPECT_EQ(Info.bmBitsPixel, 32);
  SetLastError(0);
  EXPECT_EQ(SelectObject(A, Bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HGDIOBJ Old = SelectObject(A, Brush);
  EXPECT_EQ(Old, GetStockObject(BLACK_BRUSH));
  // The first save is level 1. Restoring it must bring back the screen's surface too, which the 40
  // x 30 clip box then shows.
  EXPECT_EQ(SaveDC(A), 1);
  EXPECT_TRUE(RestoreDC(A, 1));
  EXPECT_EQ(ClipBoxOf(A), (RECT{0, 0, 40, 30}));
  SelectObject(A, Old);

  // A memory DC made from the screen's starts with the stock bitmap, as one made from 0.
  HDC Memory = CreateCompatibleDC(A);
  ASSERT_NE(Memory, nullptr);
  EXPECT_EQ(ClipBoxOf(Memory), (RECT{0, 0, 1, 1}));
  EXPECT_EQ(CreateCompatibleDC(Memory), nullptr) << "a memory DC is not the screen's";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Each goes back its own way.
  EXPECT_FALSE(DeleteDC(A));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReleaseDC(nullptr, Memory), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The refusal leaves A in use, which is why the next release of it still answers 1.
  EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(NativeUInt(0x7FFF0000)), A), 0) << "not the DC's window";
  EXPECT_EQ(ReleaseDC(nullptr, A), 1);
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), B), 1);
  EXPECT_EQ(ReleaseDC(nullptr, A), 0) << "stale";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(DeleteDC(Memory));
  DeleteObject(Bitmap);
  DeleteObject(Brush);
  EXPECT_EQ(LiveObjects(), Start);
}

TEST_F(TScreenTest, DeviceCapsAnswerTheScreenForEveryDC) {
  // Taken before the screen changes, to set two rules apart: capabilities follow the current
  // screen, while the drawing surface stays the one the DC was given.
  HDC Before = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(Before, LOGPIXELSY), 96) << "the default";
  EXPECT_EQ(GetDeviceCaps(Before, HORZRES), DefaultScreenWidth);
  ASSERT_TRUE(SetScreenSurface(800, 600, 144));
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(nullptr);
  HDC FromScreen = CreateCompatibleDC(Screen);
  struct TCase {
    Integer Index;
    Integer Value;
  } const Cases[] = {
      {LOGPIXELSX, 144}, {LOGPIXELSY, 144}, {HORZRES, 800},
      {VERTRES, 600},    {BITSPIXEL, 32},   {2, 0},  // an index we do not answer
  };
  // Before is in the list on purpose: it must report 144 DPI and 800 x 600 although it still draws
  // on a surface of the default size.
  for (HDC DC : {Before, Screen, Memory, FromScreen})
    for (const TCase& C : Cases)
      EXPECT_EQ(GetDeviceCaps(DC, C.Index), C.Value) << "index " << C.Index;
  // A DC given out before the change keeps drawing on the old surface.
  EXPECT_EQ(ClipBoxOf(Before), (RECT{0, 0, DefaultScreenWidth, DefaultScreenHeight}));
  EXPECT_EQ(ClipBoxOf(Screen), (RECT{0, 0, 800, 600}));
  ReleaseDC(nullptr, Before);
  EXPECT_EQ(GetDeviceCaps(Before, LOGPIXELSY), 0) << "stale";
  ReleaseDC(nullptr, Screen);
  DeleteDC(FromScreen);
  DeleteDC(Memory);
}

TEST_F(TScreenTest, RefusedRequests) {
  SetLastError(0);
  EXPECT_EQ(GetDCEx(nullptr, nullptr, DCX_CACHE | 0x4), nullptr) << "a flag we do not take";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(NativeUInt(0x7FFF0000))), nullptr) << "a handle that names no window";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // One field is out of range in each: a zero width, a negative height, a zero DPI.
  struct TBadSize {
    Integer Width, Height, Dpi;
  } const Bad[] = {{0, 10, 96}, {10, -1, 96}, {10, 10, 0}};
  for (const TBadSize& S : Bad) {
    SetLastError(0);
    EXPECT_FALSE(SetScreenSurface(S.Width, S.Height, S.Dpi));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }

  // The surface is made on first use; when that fails, the next use tries again.
  ASSERT_TRUE(SetScreenSurface(10, 10, 96));
  // Armed after SetScreenSurface, so the first GetDC is what uses up the single failure. The
  // second one succeeds, and the 10 x 10 size set earlier still holds.
  SetGdiAllocationFailures(1);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HDC DC = GetDC(nullptr);
  ASSERT_NE(DC, nullptr);
  EXPECT_EQ(ClipBoxOf(DC), (RECT{0, 0, 10, 10}));
  ReleaseDC(nullptr, DC);
}

}  // namespace
