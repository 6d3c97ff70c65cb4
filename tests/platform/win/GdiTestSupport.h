// What the tests of the raster stand-in share: the live-object check every test ends with, DIB
// headers, a memory DC over a DIB section of its own, and pictures of its pixels as text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/Gdi.h"

inline DWORD LiveObjects() {
  return GetGuiResources(nullptr, GR_GDIOBJECTS);
}

// Every test ends with as many live objects as it began with.
class TGdiTest : public ::testing::Test {
 protected:
  void SetUp() override { FStart = LiveObjects(); }
  void TearDown() override { EXPECT_EQ(LiveObjects(), FStart) << "objects left behind"; }

 private:
  DWORD FStart = 0;
};

inline BITMAPINFO TopDownInfo(Integer Width, Integer Height) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  return Info;
}

// A memory DC over a DIB section of its own, with the pixels at hand.
class TSurface {
 public:
  TSurface(Integer Width, Integer Height) : FWidth(Width) {
    BITMAPINFO Info = TopDownInfo(Width, Height);
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    Old = SelectObject(DC, Bitmap);
  }
  ~TSurface() {
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  Byte* Pixel(Integer X, Integer Y) const { return Bits + (size_t(Y) * FWidth + X) * 4; }
  void Set(Integer X, Integer Y, Byte B, Byte G, Byte R, Byte A) const {
    const Byte P[4] = {B, G, R, A};
    std::memcpy(Pixel(X, Y), P, 4);
  }
  DWORD Word(Integer X, Integer Y) const {
    DWORD W;
    std::memcpy(&W, Pixel(X, Y), 4);
    return W;
  }

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  Byte* Bits = nullptr;

 private:
  HGDIOBJ Old = nullptr;
  Integer FWidth;
};

// The rows of a surface as text, one character a pixel: '.' untouched (0), 'f' the Fill
// value (a fill's colour with alpha 0), else '?'.
inline std::string Picture(const TSurface& S, Integer Width, Integer Height, DWORD Fill) {
  std::string Text;
  for (Integer Y = 0; Y < Height; ++Y) {
    for (Integer X = 0; X < Width; ++X) {
      DWORD W = S.Word(X, Y);
      Text += W == 0 ? '.' : W == Fill ? 'f' : '?';
    }
    Text += '\n';
  }
  return Text;
}
