// What the tests of the GDI+ stand-in share: a fixture that starts the stand-in and checks that
// every test leaves as many GDI and GDI+ objects as it found, owners of the objects that a test
// makes, and the pixels of a surface as text.
#pragma once

#include <string>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/win/GdiTestSupport.h"

class TGdiplusTest : public TGdiTest {
 protected:
  void SetUp() override {
    TGdiTest::SetUp();
    GdiplusStartupInput Input;
    ASSERT_EQ(GdiplusStartup(&FToken, &Input, nullptr), Ok);
    FLive = GdiplusLiveObjects();
  }
  void TearDown() override {
    EXPECT_EQ(GdiplusLiveObjects(), FLive) << "GDI+ objects left behind";
    GdiplusShutdown(FToken);
    TGdiTest::TearDown();
  }

 private:
  NativeUInt FToken = 0;
  Integer FLive = 0;
};

// Owners: each deletes its object, so a failed assertion leaves nothing behind.
struct TGraphics {
  explicit TGraphics(HDC DC) { EXPECT_EQ(GdipCreateFromHDC(DC, &G), Ok); }
  explicit TGraphics(GpImage* Image) { EXPECT_EQ(GdipGetImageGraphicsContext(Image, &G), Ok); }
  ~TGraphics() {
    if (G) GdipDeleteGraphics(G);
  }
  TGraphics(const TGraphics&) = delete;
  TGraphics& operator=(const TGraphics&) = delete;
  operator GpGraphics*() const { return G; }
  GpGraphics* G = nullptr;
};

struct TSolid {
  explicit TSolid(ARGB Color) { EXPECT_EQ(GdipCreateSolidFill(Color, &B), Ok); }
  ~TSolid() { GdipDeleteBrush(B); }
  TSolid(const TSolid&) = delete;
  TSolid& operator=(const TSolid&) = delete;
  operator GpBrush*() const { return B; }
  GpSolidFill* B = nullptr;
};

struct TPen {
  explicit TPen(ARGB Color, REAL Width = 1, GpDashStyle Dash = DashStyleSolid) {
    EXPECT_EQ(GdipCreatePen1(Color, Width, UnitPixel, &P), Ok);
    EXPECT_EQ(GdipSetPenDashStyle(P, Dash), Ok);
  }
  ~TPen() { GdipDeletePen(P); }
  TPen(const TPen&) = delete;
  TPen& operator=(const TPen&) = delete;
  operator GpPen*() const { return P; }
  GpPen* P = nullptr;
};

// A bitmap over words of ours (0xAARRGGBB, rows of Width).
struct TBitmap {
  TBitmap(Integer Width, Integer Height, std::vector<DWORD> AWords,
          GpPixelFormat Format = PixelFormat32bppPARGB)
      : Words(std::move(AWords)) {
    EXPECT_EQ(GdipCreateBitmapFromScan0(Width, Height, Width * 4, Format,
                                        reinterpret_cast<Byte*>(Words.data()), &B),
              Ok);
  }
  ~TBitmap() { GdipDisposeImage(B); }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  operator GpImage*() const { return B; }
  std::vector<DWORD> Words;
  GpBitmap* B = nullptr;
};

// Rows of the surface by alpha: '#' opaque, '+' partly covered, '.' untouched.
inline std::string Coverage(const TSurface& S, Integer X0, Integer Y0, Integer Width, Integer Height) {
  std::string Text;
  for (Integer Y = Y0; Y < Y0 + Height; ++Y) {
    for (Integer X = X0; X < X0 + Width; ++X) {
      const Byte A = S.Pixel(X, Y)[3];
      Text += A == 255 ? '#' : A == 0 ? '.' : '+';
    }
    Text += '\n';
  }
  return Text;
}
