// A disabled image of an image list takes the grey of the colour routines, which the graphics
// start-up hands to the control library: the pixels worked out by hand from that arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/vcl/Vcl.Graphics.h"
#include "platform/vcl/Vcl.ImgList.h"
#include "platform/win/Gdi.h"

namespace {

// A 32-bit DIB of one colour with a canvas on it.
struct TTarget {
  HDC DC = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  DWORD* Bits = nullptr;
  TCanvas Canvas;
  TTarget(Integer Width, Integer Height, DWORD Fill) {
    const BITMAPINFO Info = gdi_detail::TopDownInfo(Width, Height);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    Old = SelectObject(DC, Bitmap);
    std::fill_n(Bits, size_t(Width) * size_t(Height), Fill);
    Canvas.SetHandle(DC);
  }
  ~TTarget() {
    Canvas.SetHandle(nullptr);
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;
};

}  // namespace

// Over the destination B 96, G 64, R 32, A 255, with MulDiv rounding throughout:
// - the half-transparent R 100, G 50, B 20 at alpha 128 unpremultiplies to 199, 100, 40; alpha
//   Mul(128, 128) = 64; grey Mul(199, 76) + Mul(100, 150) + Mul(40, 29) = 59 + 59 + 5 = 123,
//   premultiplied Mul(123, 64) = 31; over the destination B Mul(96, 191) + 31 = 103, G 48 + 31 = 79,
//   R 24 + 31 = 55, A 191 + 64 = 255.
// - the opaque R 10, G 20, B 250 keeps alpha Mul(255, 128) = 128; grey 3 + 12 + 28 = 43, Mul(43, 128)
//   = 22; over the destination B 48 + 22 = 70, G 32 + 22 = 54, R 16 + 22 = 38.
// - the clear pixel leaves the destination.
TEST(ImageListAgainstColors, ADisabledImageIsTheColourRoutinesGrey) {
  std::vector<DWORD> Words(256);
  for (Integer Y = 0; Y < 16; ++Y)
    for (Integer X = 0; X < 16; ++X)
      Words[size_t(Y * 16 + X)] = X < 8 ? 0x80643214 : X < 12 ? 0xFF0A14FA : 0;
  {
    TBitmap Image;
    Image.SetPixelFormat(pf32bit);
    Image.SetAlphaFormat(afPremultiplied);
    Image.SetSize(16, 16);
    BITMAP Info;
    ASSERT_EQ(GetObject(Image.Handle(), sizeof Info, &Info), Integer(sizeof Info));
    std::copy(Words.begin(), Words.end(), static_cast<DWORD*>(Info.bmBits));
    TImageList List;
    ASSERT_EQ(List.Add(&Image, nullptr), 0);
    TTarget Target(16, 16, 0xFF204060);
    List.Draw(&Target.Canvas, 0, 0, 0, false);
    EXPECT_EQ(Target.Bits[5 * 16 + 3], 0xFF374F67u);
    EXPECT_EQ(Target.Bits[5 * 16 + 9], 0xFF263646u);
    EXPECT_EQ(Target.Bits[5 * 16 + 14], 0xFF204060u);
  }
}
