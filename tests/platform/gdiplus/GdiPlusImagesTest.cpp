// Bitmaps over scan0, drawing a source rectangle into a destination with each interpolation
// mode, the pixel formats, and the colour matrix of image attributes, in pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gdiplus/GdiPlusTestSupport.h"

namespace {

using TGdiplusImagesTest = TGdiplusTest;

// Draws small bitmaps, given as literal words, through the flat GDI+ calls and compares what lands
// on a surface or in the bitmap with expected words. Owners from the support header release
// bitmaps, graphics and brushes at scope exit, before the fixture compares live object counts;
// image attributes and the self-allocated bitmap are released by hand. Surfaces hold premultiplied
// colour, so half-transparent red is expected there as 0x80800000, not 0x80FF0000.
const DWORD Black = 0xFF000000, White = 0xFFFFFFFF;

// Each byte of the two pixels lies within Slack of the other's.
testing::AssertionResult Near(DWORD A, DWORD B, Integer Slack) {
  // Bytes are compared one by one so that a rounding step in one channel cannot pass for a large
  // difference of the whole word. The casts make the subtraction signed: 0x7F - 0x80 is -1 here,
  // but would wrap as a DWORD.
  for (Integer Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(Integer((A >> Shift) & 0xFF) - Integer((B >> Shift) & 0xFF)) > Slack)
      return testing::AssertionFailure() << std::hex << A << " is not near " << B;
  return testing::AssertionSuccess();
}

// Nearest neighbour copies source pixels; the smooth modes blend neighbours where they meet.
// Beyond the source rectangle its own edge pixels count, never the image's other pixels.
TEST_F(TGdiplusImagesTest, InterpolationModeFiltersTheStretch) {
  // The outer red and blue are there to be caught: the source rectangle takes only the black and
  // white pixels, so unequal channels in the result mean a filter read outside it.
  TBitmap Image(4, 1, {0xFFFF0000, Black, White, 0xFF0000FF});
  const struct {
    GpInterpolationMode Mode;
    Boolean Sharp;
  } Cases[] = {{InterpolationModeNearestNeighbor, true},
               {InterpolationModeDefault, false},
               {InterpolationModeLowQuality, false},
               {InterpolationModeHighQuality, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    TSurface S(20, 2);
    TGraphics G(S.DC);
    ASSERT_EQ(GdipSetInterpolationMode(G, C.Mode), Ok);
    // Two source pixels become 20, ten for each, so the sharp edge falls between x = 9 and x = 10.
    // The surface's second row is outside the destination and must stay 0.
    ASSERT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 20, 1, 1, 0, 2, 1, UnitPixel, nullptr, nullptr, nullptr),
              Ok);
    EXPECT_EQ(S.Word(0, 0), Black);
    EXPECT_EQ(S.Word(19, 0), White);
    EXPECT_EQ(S.Word(0, 1), 0u);
    // The centre of pixel 9 maps to 0.95 in the source, between the pixel centres 0.5 and 1.5; a
    // linear blend would give about 0.45 of white. The smooth filters may differ, so just a value
    // strictly between black and white is asked for.
    const Byte Middle = S.Pixel(9, 0)[0];
    if (C.Sharp) {
      EXPECT_EQ(S.Word(9, 0), Black);
      EXPECT_EQ(S.Word(10, 0), White);
    } else {
      EXPECT_GT(Middle, 0);
      EXPECT_LT(Middle, 255);
    }
    // No red or blue from the image's other pixels.
    for (Integer X = 0; X < 20; ++X) {
      const Byte* P = S.Pixel(X, 0);
      EXPECT_TRUE(P[0] == P[1] && P[1] == P[2]) << X;
    }
  }
}

TEST_F(TGdiplusImagesTest, PixelFormatsAreReadAsTheySay) {
  // The first two rows are one colour in two encodings: 0xFF * 0x80 / 255 gives the premultiplied
  // red 0x80, and dividing by alpha gives 0xFF back. In the third, the alpha byte is 0 but
  // ignored, so the pixel is opaque.
  const struct {
    GpPixelFormat Format;
    DWORD Pixel;
    DWORD Drawn;  // premultiplied
    ARGB Read;    // straight
  } Cases[] = {
      {PixelFormat32bppPARGB, 0x80800000, 0x80800000, 0x80FF0000},
      {PixelFormat32bppARGB, 0x80FF0000, 0x80800000, 0x80FF0000},
      {PixelFormat32bppRGB, 0x00FF0000, 0xFFFF0000, 0xFFFF0000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Format);
    TBitmap Image(1, 1, {C.Pixel}, C.Format);
    ARGB Read = 0;
    ASSERT_EQ(GdipBitmapGetPixel(Image.B, 0, 0, &Read), Ok);
    EXPECT_EQ(Read, C.Read);
    TSurface S(2, 2);
    TGraphics G(S.DC);
    ASSERT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 2, 2, 0, 0, 1, 1, UnitPixel, nullptr, nullptr, nullptr),
              Ok);
    EXPECT_EQ(S.Word(1, 1), C.Drawn);
    GpPixelFormat Format = 0;
    ASSERT_EQ(GdipGetImagePixelFormat(Image, &Format), Ok);
    EXPECT_EQ(Format, C.Format);
  }
}

// A graphics on a bitmap draws into the caller's pixels; a straight-alpha bitmap has straight
// pixels again once the graphics is gone. A nil scan0 makes the bitmap allocate.
TEST_F(TGdiplusImagesTest, GraphicsOnABitmapDrawIntoItsPixels) {
  TSolid Half(0x80FF0000);
  for (GpPixelFormat Format : {PixelFormat32bppPARGB, PixelFormat32bppARGB}) {
    TBitmap Image(2, 1, {0, 0}, Format);
    {
      TGraphics G(static_cast<GpImage*>(Image));
      ASSERT_EQ(GdipFillRectangle(G, Half, 0, 0, 1, 1), Ok);
      // Disposal is refused while a graphics holds the bitmap, so the graphics must go first; the
      // inner block ends its life before the owner of the bitmap disposes it.
      EXPECT_EQ(GdipDisposeImage(Image), ObjectBusy);
    }
    // Read only after the block, because straight pixels are due back once the graphics is gone.
    // The slack of 1 allows for rounding.
    EXPECT_TRUE(Near(Image.Words[0], Format == PixelFormat32bppARGB ? 0x80FF0000 : 0x80800000, 1));
    EXPECT_EQ(Image.Words[1], 0u);
  }
  GpBitmap* Own = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppPARGB, nullptr, &Own), Ok);
  UINT Width = 0, Height = 0;
  ASSERT_EQ(GdipGetImageWidth(Own, &Width), Ok);
  ASSERT_EQ(GdipGetImageHeight(Own, &Height), Ok);
  EXPECT_EQ(Width, 3u);
  EXPECT_EQ(Height, 2u);
  {
    TGraphics G(static_cast<GpImage*>(Own));
    TSolid Red(0xFFFF0000);
    ASSERT_EQ(GdipFillRectangle(G, Red, 0, 0, 3, 2), Ok);
  }
  ARGB Pixel = 0;
  ASSERT_EQ(GdipBitmapGetPixel(Own, 2, 1, &Pixel), Ok);
  EXPECT_EQ(Pixel, 0xFFFF0000u);
  EXPECT_EQ(GdipBitmapGetPixel(Own, 3, 0, &Pixel), InvalidParameter);
  ASSERT_EQ(GdipDisposeImage(Own), Ok);

  Byte Bits[16];
  GpBitmap* Bad = nullptr;
  // The stride of 4 is too short for two pixels of 4 bytes, which need 8. The last call fails for
  // its width of 0, as a null scan0 with stride 0 was accepted above.
  EXPECT_EQ(GdipCreateBitmapFromScan0(2, 2, 4, PixelFormat32bppARGB, Bits, &Bad), InvalidParameter);
  EXPECT_EQ(GdipCreateBitmapFromScan0(2, 2, 8, 0x00021808, Bits, &Bad), InvalidParameter);
  EXPECT_EQ(GdipCreateBitmapFromScan0(0, 2, 0, PixelFormat32bppARGB, nullptr, &Bad), InvalidParameter);
  EXPECT_EQ(Bad, nullptr);
}

// The matrix works on straight colours: [3][3] scales alpha, the translation row adds, and the
// fifth column changes nothing.
TEST_F(TGdiplusImagesTest, ColourMatrixScalesAlphaAndTranslates) {
  TBitmap Image(1, 1, {0xFFFF0000});
  ColorMatrix Identity;
  for (Integer I = 0; I < 5; ++I)
    Identity.m[I][I] = 1;
  ColorMatrix HalfAlpha = Identity;
  // Alpha becomes 0.5 * 255 = 127.5, which may round either way; the comparison below allows for
  // that.
  HalfAlpha.m[3][3] = 0.5f;
  ColorMatrix FifthColumn = HalfAlpha;
  for (Integer I = 0; I < 5; ++I)
    FifthColumn.m[I][4] = 0.7f;
  ColorMatrix Tint;  // all 0 but the tint's colour in the translation row
  // Red input is multiplied by 0 and green comes from the translation alone: straight 0x8000FF00,
  // premultiplied 0x80008000. The 0.3 in the corner must not scale the translation.
  Tint.m[4][1] = 1;
  Tint.m[3][3] = 0.5f;
  Tint.m[4][4] = 0.3f;
  ColorMatrix AddAlpha = Identity;
  // Alpha no longer depends on the source: 0.25 * 255 is about 0x40, and full red premultiplies to
  // the same 0x40.
  AddAlpha.m[3][3] = 0;
  AddAlpha.m[4][3] = 0.25f;
  const struct {
    const char* Name;
    const ColorMatrix* Matrix;
    DWORD Drawn;
  } Cases[] = {
      {"no matrix", nullptr, 0xFFFF0000},
      {"half alpha", &HalfAlpha, 0x80800000},
      {"fifth column", &FifthColumn, 0x80800000},
      {"tint", &Tint, 0x80008000},
      {"alpha from the translation", &AddAlpha, 0x40400000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    GpImageAttributes* A = nullptr;
    ASSERT_EQ(GdipCreateImageAttributes(&A), Ok);
    // A null matrix is accepted here because the enable flag is false with it; enabling without a
    // matrix is refused below.
    ASSERT_EQ(GdipSetImageAttributesColorMatrix(A, ColorAdjustTypeDefault, C.Matrix != nullptr, C.Matrix,
                                                nullptr, ColorMatrixFlagsDefault),
              Ok);
    TSurface S(1, 1);
    TGraphics G(S.DC);
    EXPECT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 1, 1, 0, 0, 1, 1, UnitPixel, A, nullptr, nullptr), Ok);
    EXPECT_TRUE(Near(S.Word(0, 0), C.Drawn, 1));
    ASSERT_EQ(GdipDisposeImageAttributes(A), Ok);
  }
  GpImageAttributes* A = nullptr;
  ASSERT_EQ(GdipCreateImageAttributes(&A), Ok);
  EXPECT_EQ(GdipSetImageAttributesColorMatrix(A, ColorAdjustTypeDefault, true, nullptr, nullptr,
                                              ColorMatrixFlagsDefault),
            InvalidParameter);
  EXPECT_EQ(GdipSetImageAttributesColorMatrix(A, ColorAdjustTypeBitmap, true, &Identity, nullptr,
                                              ColorMatrixFlagsDefault),
            NotImplemented);
  ASSERT_EQ(GdipDisposeImageAttributes(A), Ok);
}

TEST_F(TGdiplusImagesTest, DrawImageRefusesWhatItCannotDraw) {
  TBitmap Image(2, 2, {Black, Black, Black, Black});
  TSurface S(4, 4);
  TGraphics G(S.DC);
  // The source starts at 1 and is 2 wide, so it ends at 3 in an image of 2.
  EXPECT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 4, 4, 1, 1, 2, 2, UnitPixel, nullptr, nullptr, nullptr),
            InvalidParameter);
  EXPECT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 4, 4, 0, 0, 2, 2, UnitWorld, nullptr, nullptr, nullptr),
            InvalidParameter);
  EXPECT_EQ(GdipDrawImageRectRectI(G, nullptr, 0, 0, 4, 4, 0, 0, 2, 2, UnitPixel, nullptr, nullptr, nullptr),
            InvalidParameter);
  // Empty rectangles draw nothing and succeed.
  EXPECT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 0, 4, 0, 0, 2, 2, UnitPixel, nullptr, nullptr, nullptr),
            Ok);
  EXPECT_EQ(GdipDrawImageRectRectI(G, Image, 0, 0, 4, 4, 0, 0, 2, 0, UnitPixel, nullptr, nullptr, nullptr),
            Ok);
  // One check covers all the calls above. The image is opaque black, 0xFF000000, so even a black
  // pixel drawn by mistake would differ from 0.
  EXPECT_EQ(S.Words(), std::vector<DWORD>(16, 0));
  GpTexture* Texture = nullptr;
  EXPECT_EQ(GdipCreateTexture2I(Image, WrapModeTile, 1, 0, 2, 2, &Texture), InvalidParameter);
  EXPECT_EQ(GdipCreateTexture2I(Image, WrapModeClamp, 0, 0, 2, 2, &Texture), NotImplemented);
  EXPECT_EQ(Texture, nullptr);
}

}  // namespace
