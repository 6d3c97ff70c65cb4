// What the tests of the drawing classes share: a fixture that checks every test gives back the
// GDI objects it made, a drawing target with its pixels at hand, and bitmaps filled from text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

inline DWORD LiveGdiObjects() {
  return GetGuiResources(nullptr, GR_GDIOBJECTS);
}

// Every test ends with as many live GDI objects as it began with.
class VclGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { FStart = LiveGdiObjects(); }
  void TearDown() override { EXPECT_EQ(LiveGdiObjects(), FStart) << "GDI objects left behind"; }

 private:
  DWORD FStart = 0;
};

// A pixel as the word it reads as in memory: 0xAARRGGBB.
inline DWORD Argb(Byte A, Byte R, Byte G, Byte B) {
  return (DWORD(A) << 24) | (DWORD(R) << 16) | (DWORD(G) << 8) | B;
}

// A memory DC over a DIB section of its own, with a canvas on it and the pixels at hand.
class TTarget {
 public:
  TTarget(Integer Width, Integer Height, DWORD Fill = 0) : FWidth(Width), FHeight(Height) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    FOld = SelectObject(DC, Bitmap);
    for (Integer I = 0; I < Width * Height; ++I)
      std::memcpy(FBits + I * 4, &Fill, 4);
    Canvas = MakeOwned<TCanvas>();
    Canvas->SetHandle(DC);
  }
  ~TTarget() {
    Canvas.reset();
    SelectObject(DC, FOld);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;

  DWORD At(Integer X, Integer Y) const {
    DWORD W;
    std::memcpy(&W, FBits + (std::size_t(Y) * FWidth + X) * 4, 4);
    return W;
  }
  std::vector<DWORD> Pixels() const {
    std::vector<DWORD> R(std::size_t(FWidth) * FHeight);
    std::memcpy(R.data(), FBits, R.size() * 4);
    return R;
  }

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  TOwned<TCanvas> Canvas;

 private:
  Byte* FBits = nullptr;
  HGDIOBJ FOld = nullptr;
  Integer FWidth;
  Integer FHeight;
};

// Writes the pixels of a bitmap through its own DIB section, row by row from the top.
inline void SetBitmapPixels(TBitmap& Bitmap, const std::vector<DWORD>& Pixels) {
  BITMAP Info;
  ASSERT_EQ(GetObject(Bitmap.Handle(), sizeof Info, &Info), Integer(sizeof Info));
  ASSERT_NE(Info.bmBits, nullptr);
  ASSERT_EQ(Pixels.size(), std::size_t(Bitmap.Width()) * Bitmap.Height());
  std::memcpy(Info.bmBits, Pixels.data(), Pixels.size() * 4);
}

inline std::vector<DWORD> BitmapPixels(TBitmap& Bitmap) {
  std::vector<DWORD> Pixels(std::size_t(Bitmap.Width()) * Bitmap.Height());
  if (Pixels.empty()) return Pixels;
  BITMAP Info;
  EXPECT_EQ(GetObject(Bitmap.Handle(), sizeof Info, &Info), Integer(sizeof Info));
  if (Info.bmBits) std::memcpy(Pixels.data(), Info.bmBits, Pixels.size() * 4);
  return Pixels;
}

// A bitmap of the size and formats with the pixels given (taken as they are, unconverted).
inline TOwned<TBitmap> MakeBitmap(Integer Width, Integer Height, TPixelFormat Format,
                                  const std::vector<DWORD>& Pixels, TAlphaFormat Alpha = afIgnored) {
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  Bitmap->SetPixelFormat(Format);
  Bitmap->SetAlphaFormat(Alpha);
  Bitmap->SetSize(Width, Height);
  SetBitmapPixels(*Bitmap, Pixels);
  return Bitmap;
}
