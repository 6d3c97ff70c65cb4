// Fonts from a LOGFONTW, string formats, and where strings are placed, wrapped, clipped and
// measured, checked against the ink they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gdiplus/GdiPlusTestSupport.h"

namespace {

class TGdiplusTextTest : public TGdiplusTest {
 protected:
  void SetUp() override {
    TGdiplusTest::SetUp();
    LOGFONTW Log;
    Log.lfHeight = -12;
    std::memcpy(Log.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    HDC DC = CreateCompatibleDC(nullptr);
    ASSERT_EQ(GdipCreateFontFromLogfontW(DC, &Log, &Font), Ok);
    DeleteDC(DC);
  }
  void TearDown() override {
    if (Font) {
      EXPECT_EQ(GdipDeleteFont(Font), Ok);
    }
    for (GpStringFormat* F : Formats)
      GdipDeleteStringFormat(F);
    TGdiplusTest::TearDown();
  }
  GpStringFormat* Format(Integer Flags, GpStringAlignment Align = StringAlignmentNear,
                         GpStringAlignment LineAlign = StringAlignmentNear) {
    GpStringFormat* F = nullptr;
    EXPECT_EQ(GdipCreateStringFormat(Flags, 0, &F), Ok);
    EXPECT_EQ(GdipSetStringFormatAlign(F, Align), Ok);
    EXPECT_EQ(GdipSetStringFormatLineAlign(F, LineAlign), Ok);
    Formats.push_back(F);
    return F;
  }
  GpRectF Measure(GpGraphics* G, const char16_t* Text, const GpRectF& Layout, GpStringFormat* F,
                  Integer* Lines = nullptr) {
    GpRectF Box;
    EXPECT_EQ(GdipMeasureString(G, Text, -1, Font, &Layout, F, &Box, nullptr, Lines), Ok);
    return Box;
  }

  GpFont* Font = nullptr;
  std::vector<GpStringFormat*> Formats;
};

// The bounds of the pixels that text touched, as left, top, right, bottom (exclusive).
RECT Ink(const TSurface& S, Integer Width, Integer Height) {
  RECT R{Width, Height, 0, 0};
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X)
      if (S.Pixel(X, Y)[3])
        R = {std::min<LONG>(R.left, X), std::min<LONG>(R.top, Y), std::max<LONG>(R.right, X + 1),
             std::max<LONG>(R.bottom, Y + 1)};
  return R;
}

TEST_F(TGdiplusTextTest, FontsComeFromALogfont) {
  TSurface S(4, 4);
  TGraphics G(S.DC);
  LOGFONTW Log;
  ASSERT_EQ(GdipGetLogFontW(Font, G, &Log), Ok);
  EXPECT_EQ(std::u16string(Log.lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(Log.lfHeight, -12);
  GpFont* Other = nullptr;
  // A face that is not installed is drawn by fontconfig's substitute and keeps its name.
  std::memcpy(Log.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
  ASSERT_EQ(GdipCreateFontFromLogfontW(S.DC, &Log, &Other), Ok);
  LOGFONTW Kept;
  ASSERT_EQ(GdipGetLogFontW(Other, G, &Kept), Ok);
  EXPECT_EQ(std::u16string(Kept.lfFaceName), u"Tahoma");
  TSolid Brush(0xFF000000);
  const GpRectF Layout{0, 0, 4, 4};
  EXPECT_EQ(GdipDrawString(G, u"T", 1, Other, &Layout, nullptr, Brush), Ok);
  EXPECT_NE(S.Words(), std::vector<DWORD>(16, 0));
  ASSERT_EQ(GdipDeleteFont(Other), Ok);
  Other = nullptr;
  EXPECT_EQ(GdipCreateFontFromLogfontW(nullptr, &Log, &Other), InvalidParameter);
  EXPECT_EQ(GdipCreateFontFromLogfontW(S.DC, nullptr, &Other), InvalidParameter);
  EXPECT_EQ(Other, nullptr);
}

// A family installed only as raster faces is refused as no TrueType font, in any case of its
// name, with no font made; a face with outlines and a face fontconfig does not know (which takes
// the substitute) are fonts. The fixture checks that nothing is left behind.
TEST_F(TGdiplusTextTest, AFaceWithoutOutlinesIsNoTrueTypeFont) {
  const struct {
    const char16_t* Face;
    GpStatus Status;
  } Cases[] = {
      {u"OXC Test Bitmap", NotTrueTypeFont},
      {u"oxc test BITMAP", NotTrueTypeFont},
      {u"DejaVu Sans", Ok},
      {u"DejaVu Sans Mono", Ok},
      {u"No Such Face Here", Ok},
      {u"", Ok},
  };
  TSurface S(4, 4);
  for (const auto& C : Cases) {
    const std::u16string Face = C.Face;
    SCOPED_TRACE(testing::Message() << "face " << std::string(Face.begin(), Face.end()));
    LOGFONTW Log;
    Log.lfHeight = -8;
    std::memcpy(Log.lfFaceName, Face.c_str(), (Face.size() + 1) * sizeof(char16_t));
    GpFont* Made = reinterpret_cast<GpFont*>(&Log);
    EXPECT_EQ(GdipCreateFontFromLogfontW(S.DC, &Log, &Made), C.Status);
    if (C.Status != Ok) {
      EXPECT_EQ(Made, nullptr);
      continue;
    }
    ASSERT_NE(Made, nullptr);
    // A font that was made draws.
    TGraphics G(S.DC);
    TSolid Brush(0xFF000000);
    const GpRectF Layout{0, 0, 4, 4};
    EXPECT_EQ(GdipDrawString(G, u"W", 1, Made, &Layout, nullptr, Brush), Ok);
    EXPECT_EQ(GdipDeleteFont(Made), Ok);
  }
  // What GDI draws with the raster family is unchanged: a substitute with outlines.
  LOGFONTW Log;
  Log.lfHeight = -8;
  std::memcpy(Log.lfFaceName, u"OXC Test Bitmap", sizeof(u"OXC Test Bitmap"));
  HFONT Gdi = CreateFontIndirectW(&Log);
  ASSERT_NE(Gdi, nullptr);
  HGDIOBJ Old = SelectObject(S.DC, Gdi);
  char16_t Face[LF_FACESIZE] = {};
  EXPECT_GT(GetTextFaceW(S.DC, LF_FACESIZE, Face), 0);
  EXPECT_EQ(std::u16string(Face), u"DejaVu Sans");
  SelectObject(S.DC, Old);
  DeleteObject(Gdi);
}

// Near, Center and Far on both axes place the measured box, and the ink lies within it.
TEST_F(TGdiplusTextTest, AlignmentPlacesTheStringInTheLayout) {
  const GpRectF Layout{0, 0, 80, 40};
  const GpStringAlignment Aligns[] = {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar};
  for (GpStringAlignment H : Aligns)
    for (GpStringAlignment V : Aligns) {
      SCOPED_TRACE(testing::Message() << "horizontal " << H << " vertical " << V);
      TSurface S(80, 40);
      TGraphics G(S.DC);
      TSolid Brush(0xFF000000);
      GpStringFormat* F = Format(0, H, V);
      const GpRectF Box = Measure(G, u"Hi", Layout, F);
      EXPECT_GT(Box.Width, 5);
      EXPECT_GT(Box.Height, 10);
      const REAL X = H == StringAlignmentNear     ? 0
                     : H == StringAlignmentCenter ? (80 - Box.Width) / 2
                                                  : 80 - Box.Width;
      const REAL Y = V == StringAlignmentNear     ? 0
                     : V == StringAlignmentCenter ? (40 - Box.Height) / 2
                                                  : 40 - Box.Height;
      EXPECT_FLOAT_EQ(Box.X, X);
      EXPECT_FLOAT_EQ(Box.Y, Y);
      ASSERT_EQ(GdipDrawString(G, u"Hi", -1, Font, &Layout, F, Brush), Ok);
      const RECT R = Ink(S, 80, 40);
      EXPECT_GE(R.left, std::floor(Box.X) - 1);
      EXPECT_LE(R.right, std::ceil(Box.X + Box.Width) + 1);
      EXPECT_GE(R.top, std::floor(Box.Y));
      EXPECT_LE(R.bottom, std::ceil(Box.Y + Box.Height));
      EXPECT_LT(R.left, R.right);
    }
}

// Flags 0 wrap before a word that would pass the width; NoWrap keeps one line; a width of 0
// does not wrap. MeasureTrailingSpaces counts the spaces at a line's end.
TEST_F(TGdiplusTextTest, WrappingAndTrailingSpaces) {
  TSurface S(4, 4);
  TGraphics G(S.DC);
  const GpRectF Wide{0, 0, 0, 0};
  const REAL Word = Measure(G, u"wide", Wide, Format(0)).Width;
  const GpRectF Narrow{0, 0, Word * 1.5f, 100};
  Integer Lines = 0;
  const GpRectF Wrapped = Measure(G, u"wide wide wide", Narrow, Format(0), &Lines);
  EXPECT_EQ(Lines, 3);
  EXPECT_FLOAT_EQ(Wrapped.Width, Word);
  const REAL LineHeight = Wrapped.Height / 3;
  Measure(G, u"wide wide wide", Narrow, Format(StringFormatFlagsNoWrap), &Lines);
  EXPECT_EQ(Lines, 1);
  Measure(G, u"wide wide\nwide", Wide, Format(0), &Lines);
  EXPECT_EQ(Lines, 2);
  // A word wider than the layout is cut between characters.
  const GpRectF Tiny{0, 0, Word / 2, 100};
  const GpRectF Cut = Measure(G, u"wide", Tiny, Format(0), &Lines);
  EXPECT_GE(Lines, 2);
  EXPECT_LE(Cut.Width, Word / 2);
  EXPECT_FLOAT_EQ(Measure(G, u"wide  ", Wide, Format(0)).Width, Word);
  EXPECT_GT(Measure(G, u"wide  ", Wide, Format(StringFormatFlagsMeasureTrailingSpaces)).Width, Word);
  EXPECT_FLOAT_EQ(Measure(G, u"", Wide, Format(0)).Height, 0);
  EXPECT_GT(LineHeight, 12);
}

// Drawing keeps to the layout rectangle when it has a size; the single-bit hints leave no
// partial pixels.
TEST_F(TGdiplusTextTest, DrawingIsClippedAndFollowsTheHint) {
  TSolid Brush(0xFF000000);
  {
    TSurface S(60, 20);
    TGraphics G(S.DC);
    const GpRectF Layout{0, 0, 10, 20};
    ASSERT_EQ(GdipDrawString(G, u"WWWWWW", -1, Font, &Layout, Format(StringFormatFlagsNoWrap), Brush), Ok);
    const RECT R = Ink(S, 60, 20);
    EXPECT_GT(R.right, 0);
    EXPECT_LE(R.right, 10);
  }
  for (GpTextRenderingHint Hint : {TextRenderingHintSingleBitPerPixel, TextRenderingHintAntiAlias}) {
    SCOPED_TRACE(Hint);
    TSurface S(60, 20);
    TGraphics G(S.DC);
    ASSERT_EQ(GdipSetTextRenderingHint(G, Hint), Ok);
    const GpRectF Layout{0, 0, 60, 20};
    ASSERT_EQ(GdipDrawString(G, u"Sox", 3, Font, &Layout, nullptr, Brush), Ok);
    Integer Partial = 0, Full = 0;
    for (DWORD W : S.Words()) {
      Partial += (W >> 24) != 0 && (W >> 24) != 255;
      Full += (W >> 24) == 255;
    }
    EXPECT_GT(Full, 0);
    if (Hint == TextRenderingHintSingleBitPerPixel)
      EXPECT_EQ(Partial, 0);
    else
      EXPECT_GT(Partial, 0);
  }
  TSurface S(4, 4);
  TGraphics G(S.DC);
  const GpRectF Layout{0, 0, 4, 4};
  EXPECT_EQ(GdipDrawString(G, nullptr, 3, Font, &Layout, nullptr, Brush), InvalidParameter);
  EXPECT_EQ(GdipDrawString(G, u"a", -2, Font, &Layout, nullptr, Brush), InvalidParameter);
  EXPECT_EQ(GdipDrawString(G, u"a", 1, nullptr, &Layout, nullptr, Brush), InvalidParameter);
  EXPECT_EQ(GdipDrawString(G, u"a", 1, Font, nullptr, nullptr, Brush), InvalidParameter);
}

// Underline and strike-out come with the font and run under the whole line: the underline below
// the letters' feet, the strike-out through them, both as wide as the line.
TEST_F(TGdiplusTextTest, UnderlineAndStrikeOutRunUnderTheWholeLine) {
  TSolid Brush(0xFF000000);
  struct TResult {
    RECT Ink;
    Integer Pixels;
  };
  auto Draw = [&](Byte Underline, Byte StrikeOut) {
    LOGFONTW Log;
    Log.lfHeight = -12;
    Log.lfUnderline = Underline;
    Log.lfStrikeOut = StrikeOut;
    std::memcpy(Log.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    HDC DC = CreateCompatibleDC(nullptr);
    GpFont* Styled = nullptr;
    EXPECT_EQ(GdipCreateFontFromLogfontW(DC, &Log, &Styled), Ok);
    DeleteDC(DC);
    TSurface S(60, 20);
    {
      TGraphics G(S.DC);
      const GpRectF Layout{0, 0, 60, 20};
      EXPECT_EQ(GdipDrawString(G, u"xxx", -1, Styled, &Layout, nullptr, Brush), Ok);
    }
    GdipDeleteFont(Styled);
    TResult R{Ink(S, 60, 20), 0};
    for (DWORD W : S.Words())
      R.Pixels += (W >> 24) != 0;
    return R;
  };
  const TResult Plain = Draw(0, 0), Under = Draw(1, 0), Strike = Draw(0, 1);
  ASSERT_GT(Plain.Pixels, 0);
  EXPECT_GT(Under.Ink.bottom, Plain.Ink.bottom);
  EXPECT_LE(Under.Ink.left, Plain.Ink.left);
  EXPECT_GE(Under.Ink.right, Plain.Ink.right - 1);
  EXPECT_GT(Strike.Pixels, Plain.Pixels);
  EXPECT_EQ(Strike.Ink.top, Plain.Ink.top);
  EXPECT_EQ(Strike.Ink.bottom, Plain.Ink.bottom);
}

}  // namespace
