// What the tests of the drawing classes share, beside the GDI tests' own support: a drawing
// target with a canvas and its pixels at hand, and bitmaps filled from text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"
#include "platform/win/GdiTestSupport.h"

// Every test ends with as many live GDI objects as it began with.
using VclGraphicsTest = TGdiTest;

// A pixel as the word it reads as in memory: 0xAARRGGBB.
inline DWORD Argb(Byte A, Byte R, Byte G, Byte B) {
  return (DWORD(A) << 24) | (DWORD(R) << 16) | (DWORD(G) << 8) | B;
}

// A memory DC over a DIB section of its own, with a canvas on it and the pixels at hand.
class TTarget : public TSurface {
 public:
  TTarget(Integer Width, Integer Height, DWORD Fill = 0) : TSurface(Width, Height) {
    this->Fill(Fill);
    Canvas = MakeOwned<TCanvas>();
    Canvas->SetHandle(DC);
  }
  ~TTarget() { Canvas.reset(); }

  DWORD At(Integer X, Integer Y) const { return Word(X, Y); }
  std::vector<DWORD> Pixels() const { return Words(); }

  TOwned<TCanvas> Canvas;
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
