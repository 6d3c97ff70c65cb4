// Graphics, their state and the geometry rules the render back end stands on: the start count,
// statuses, the half-pixel rule, the DC's origin and clip, the transform's order, clips, dashes,
// brushes, splines and paths, all read back in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/gdiplus/GdiPlusTestSupport.h"

namespace {

const ARGB Red = 0xFFFF0000;

TEST_F(TGdiTest, GdiplusStartsCountedAndMakesNothingWhileStopped) {
  GpSolidFill* Brush = nullptr;
  EXPECT_EQ(GdipCreateSolidFill(Red, &Brush), GdiplusNotInitialized);
  EXPECT_EQ(Brush, nullptr);
  GdiplusStartupInput Input;
  NativeUInt First = 0, Second = 0;
  ASSERT_EQ(GdiplusStartup(&First, &Input, nullptr), Ok);
  ASSERT_EQ(GdiplusStartup(&Second, &Input, nullptr), Ok);
  GdiplusShutdown(First);
  GdiplusShutdown(First);  // given back already: ignored, the second start still holds
  ASSERT_EQ(GdipCreateSolidFill(Red, &Brush), Ok);
  EXPECT_EQ(GdipDeleteBrush(Brush), Ok);
  GdiplusShutdown(Second);
  EXPECT_EQ(GdipCreateSolidFill(Red, &Brush), GdiplusNotInitialized);

  Input.GdiplusVersion = 2;
  NativeUInt Token = 0;
  EXPECT_EQ(GdiplusStartup(&Token, &Input, nullptr), UnsupportedGdiplusVersion);
  Input.GdiplusVersion = 1;
  Input.SuppressBackgroundThread = true;
  EXPECT_EQ(GdiplusStartup(&Token, &Input, nullptr), InvalidParameter);
  EXPECT_EQ(GdiplusStartup(nullptr, &Input, nullptr), InvalidParameter);
}

using TGdiplusGraphicsTest = TGdiplusTest;

TEST_F(TGdiplusGraphicsTest, BadArgumentsAnswerTheirStatus) {
  TSurface S(8, 8);
  TGraphics G(S.DC);
  TPen Pen(Red);
  GpSolidFill* Gone = nullptr;
  ASSERT_EQ(GdipCreateSolidFill(Red, &Gone), Ok);
  ASSERT_EQ(GdipDeleteBrush(Gone), Ok);
  int NotAnObject = 0;
  auto* Bogus = reinterpret_cast<GpGraphics*>(&NotAnObject);
  GpGraphics* None = nullptr;
  GpPointF One[1] = {{0, 0}};
  const struct {
    const char* Name;
    GpStatus Got;
    GpStatus Expected;
  } Cases[] = {
      {"null DC", GdipCreateFromHDC(nullptr, &None), InvalidParameter},
      {"null graphics", GdipFillRectangle(nullptr, Gone, 0, 0, 1, 1), InvalidParameter},
      {"bogus graphics", GdipDeleteGraphics(Bogus), InvalidParameter},
      {"deleted brush", GdipFillRectangle(G, Gone, 0, 0, 1, 1), InvalidParameter},
      {"deleted brush again", GdipDeleteBrush(Gone), InvalidParameter},
      {"a pen is no brush", GdipDeleteBrush(reinterpret_cast<GpBrush*>(Pen.P)), InvalidParameter},
      {"NaN coordinate", GdipDrawLine(G, Pen, NAN, 0, 1, 1), InvalidParameter},
      {"one point", GdipDrawLines(G, Pen, One, 1), InvalidParameter},
      {"smoothing out of range", GdipSetSmoothingMode(G, GpSmoothingMode(9)), InvalidParameter},
      {"interpolation not offered", GdipSetInterpolationMode(G, InterpolationModeBicubic), InvalidParameter},
      {"pixel offset not offered", GdipSetPixelOffsetMode(G, PixelOffsetModeHighQuality), InvalidParameter},
      {"source copy", GdipSetCompositingMode(G, CompositingModeSourceCopy), NotImplemented},
      {"singular transform", GdipScaleWorldTransform(G, 0, 1, MatrixOrderPrepend), InvalidParameter},
      {"bad order", GdipTranslateWorldTransform(G, 1, 1, GpMatrixOrder(2)), InvalidParameter},
      {"union clip", GdipSetClipRect(G, 0, 0, 1, 1, CombineModeUnion), NotImplemented},
      {"custom dash", GdipSetPenDashStyle(Pen, DashStyleCustom), NotImplemented},
      {"negative pen", GdipCreatePen1(Red, -1, UnitPixel, nullptr), InvalidParameter},
      {"string format flag not offered", GdipCreateStringFormat(0x4000, 0, nullptr), InvalidParameter},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(C.Got, C.Expected) << C.Name;
  EXPECT_EQ(None, nullptr);
  GpStringFormat* Format = nullptr;
  EXPECT_EQ(GdipCreateStringFormat(0x4000, 0, &Format), NotImplemented);
  GpLineGradient* Diagonal = nullptr;
  const GpRectF R{0, 0, 4, 4};
  EXPECT_EQ(
      GdipCreateLineBrushFromRect(&R, Red, Red, LinearGradientModeForwardDiagonal, WrapModeTile, &Diagonal),
      NotImplemented);
  EXPECT_EQ(Diagonal, nullptr);
}

TEST_F(TGdiplusGraphicsTest, ModesAnswerWhatWasSet) {
  TSurface S(4, 4);
  TGraphics G(S.DC);
  GpSmoothingMode Smoothing;
  for (GpSmoothingMode M : {SmoothingModeNone, SmoothingModeHighQuality, SmoothingModeDefault}) {
    ASSERT_EQ(GdipSetSmoothingMode(G, M), Ok);
    ASSERT_EQ(GdipGetSmoothingMode(G, &Smoothing), Ok);
    EXPECT_EQ(Smoothing, M);
  }
  GpInterpolationMode Interpolation;
  for (GpInterpolationMode M : {InterpolationModeNearestNeighbor, InterpolationModeHighQuality,
                                InterpolationModeLowQuality, InterpolationModeDefault}) {
    ASSERT_EQ(GdipSetInterpolationMode(G, M), Ok);
    ASSERT_EQ(GdipGetInterpolationMode(G, &Interpolation), Ok);
    EXPECT_EQ(Interpolation, M);
  }
  GpPixelOffsetMode Offset;
  for (GpPixelOffsetMode M : {PixelOffsetModeHalf, PixelOffsetModeNone, PixelOffsetModeDefault}) {
    ASSERT_EQ(GdipSetPixelOffsetMode(G, M), Ok);
    ASSERT_EQ(GdipGetPixelOffsetMode(G, &Offset), Ok);
    EXPECT_EQ(Offset, M);
  }
  GpTextRenderingHint Hint;
  ASSERT_EQ(GdipSetTextRenderingHint(G, TextRenderingHintAntiAliasGridFit), Ok);
  ASSERT_EQ(GdipGetTextRenderingHint(G, &Hint), Ok);
  EXPECT_EQ(Hint, TextRenderingHintAntiAliasGridFit);
  GpCompositingMode Compositing;
  ASSERT_EQ(GdipSetCompositingMode(G, CompositingModeSourceOver), Ok);
  ASSERT_EQ(GdipGetCompositingMode(G, &Compositing), Ok);
  EXPECT_EQ(Compositing, CompositingModeSourceOver);
}

// Pixel centres on whole coordinates: a one-pixel pen along x = 0 covers pixel 0 exactly, and a
// fill from 0 to 10 covers pixels 0 to 9. With the Half mode, pixel edges lie on whole
// coordinates, so the same pen straddles two pixels and shows only in part.
TEST_F(TGdiplusGraphicsTest, PixelCentresLieOnWholeCoordinatesUnlessHalf) {
  // The shift is half a device pixel whatever the scale: under 2x the same rectangle is half as
  // big in world units, with a pen half as wide.
  for (REAL Scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(Scale);
    TSurface S(12, 12);
    TGraphics G(S.DC);
    TPen Pen(Red, 1 / Scale);
    ASSERT_EQ(GdipScaleWorldTransform(G, Scale, Scale, MatrixOrderPrepend), Ok);
    ASSERT_EQ(GdipDrawRectangle(G, Pen, 0, 0, 9 / Scale, 9 / Scale), Ok);
    EXPECT_EQ(Coverage(S, 0, 0, 11, 11),
              "##########.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "#........#.\n"
              "##########.\n"
              "...........\n");
  }
  for (Boolean Smooth : {false, true}) {
    SCOPED_TRACE(Smooth);
    TSurface F(12, 12);
    TGraphics G(F.DC);
    TSolid Brush(Red);
    if (Smooth) {
      ASSERT_EQ(GdipSetSmoothingMode(G, SmoothingModeHighQuality), Ok);
    }
    // Antialiased, a fill from 0 to 10 covers half of pixels 0 and 10 without the Half mode.
    if (Smooth) {
      ASSERT_EQ(GdipSetPixelOffsetMode(G, PixelOffsetModeHalf), Ok);
    }
    ASSERT_EQ(GdipFillRectangle(G, Brush, 0, 0, 10, 10), Ok);
    EXPECT_EQ(Coverage(F, 0, 0, 11, 1), "##########.\n");
    EXPECT_EQ(Coverage(F, 0, 9, 1, 2), "#\n.\n");
  }
  TSurface H(12, 12);
  TGraphics G(H.DC);
  TPen Pen(Red);
  ASSERT_EQ(GdipSetSmoothingMode(G, SmoothingModeHighQuality), Ok);
  ASSERT_EQ(GdipDrawLine(G, Pen, 2, 0, 2, 10), Ok);
  EXPECT_EQ(Coverage(H, 1, 5, 3, 1), ".#.\n");
  ASSERT_EQ(GdipSetPixelOffsetMode(G, PixelOffsetModeHalf), Ok);
  ASSERT_EQ(GdipDrawLine(G, Pen, 6, 0, 6, 10), Ok);
  EXPECT_EQ(Coverage(H, 5, 5, 2, 1), "++\n");
}

TEST_F(TGdiplusGraphicsTest, HonoursTheWindowOriginAndClipOfTheDC) {
  TSurface S(10, 10);
  SetWindowOrgEx(S.DC, 5, 5, nullptr);
  IntersectClipRect(S.DC, 5, 5, 9, 8);  // device 0..3 x 0..2
  TGraphics G(S.DC);
  TSolid Brush(Red);
  // A clip of our own that is wider does not lift the DC's.
  ASSERT_EQ(GdipSetClipRect(G, 0, 0, 100, 100, CombineModeReplace), Ok);
  ASSERT_EQ(GdipFillRectangle(G, Brush, 0, 0, 100, 100), Ok);
  EXPECT_EQ(Coverage(S, 0, 0, 6, 4),
            "####..\n"
            "####..\n"
            "####..\n"
            "......\n");
  Boolean Visible = true;
  ASSERT_EQ(GdipIsVisibleRect(G, 9, 5, 3, 3, &Visible), Ok);
  EXPECT_FALSE(Visible);
  ASSERT_EQ(GdipIsVisibleRect(G, 8, 7, 3, 3, &Visible), Ok);
  EXPECT_TRUE(Visible);
}

// Prepend puts a step before the transform there is, Append after it.
TEST_F(TGdiplusGraphicsTest, TransformsCombineInTheirOrder) {
  TSurface S(16, 4);
  TGraphics G(S.DC);
  const struct {
    GpMatrixOrder Order;
    REAL X, Y;
  } Cases[] = {{MatrixOrderPrepend, 12, 2}, {MatrixOrderAppend, 22, 2}};
  for (const auto& C : Cases) {
    ASSERT_EQ(GdipResetWorldTransform(G), Ok);
    ASSERT_EQ(GdipTranslateWorldTransform(G, 10, 0, MatrixOrderPrepend), Ok);
    ASSERT_EQ(GdipScaleWorldTransform(G, 2, 2, C.Order), Ok);
    GpPointF P[1] = {{1, 1}};
    ASSERT_EQ(GdipTransformPoints(G, CoordinateSpaceDevice, CoordinateSpaceWorld, P, 1), Ok);
    EXPECT_FLOAT_EQ(P[0].X, C.X) << C.Order;
    EXPECT_FLOAT_EQ(P[0].Y, C.Y) << C.Order;
    ASSERT_EQ(GdipTransformPoints(G, CoordinateSpaceWorld, CoordinateSpaceDevice, P, 1), Ok);
    EXPECT_FLOAT_EQ(P[0].X, 1);
  }
  // A matrix multiplied in, read back, and drawn with: translate 3, then scale 2 before it.
  GpMatrix* M = nullptr;
  ASSERT_EQ(GdipCreateMatrix2(2, 0, 0, 2, 0, 0, &M), Ok);
  ASSERT_EQ(GdipResetWorldTransform(G), Ok);
  ASSERT_EQ(GdipTranslateWorldTransform(G, 3, 0, MatrixOrderPrepend), Ok);
  ASSERT_EQ(GdipMultiplyWorldTransform(G, M, MatrixOrderPrepend), Ok);
  ASSERT_EQ(GdipGetWorldTransform(G, M), Ok);
  REAL E[6];
  ASSERT_EQ(GdipGetMatrixElements(M, E), Ok);
  EXPECT_EQ(std::vector<REAL>(E, E + 6), (std::vector<REAL>{2, 0, 0, 2, 3, 0}));
  ASSERT_EQ(GdipDeleteMatrix(M), Ok);
  TSolid Brush(Red);
  ASSERT_EQ(GdipFillRectangle(G, Brush, 0, 0, 1, 1), Ok);
  EXPECT_EQ(Coverage(S, 0, 0, 7, 3), "...##..\n...##..\n.......\n");
}

// The clip as the back end saves and restores it: read into a region, narrowed by a rectangle,
// and put back.
TEST_F(TGdiplusGraphicsTest, ClipIsReadNarrowedAndReplaced) {
  TSurface S(10, 10);
  TGraphics G(S.DC);
  TSolid Brush(Red);
  GpRegion* Saved = nullptr;
  ASSERT_EQ(GdipCreateRegion(&Saved), Ok);
  ASSERT_EQ(GdipTranslateWorldTransform(G, 1, 1, MatrixOrderPrepend), Ok);
  ASSERT_EQ(GdipSetClipRect(G, 0, 0, 6, 6, CombineModeReplace), Ok);
  ASSERT_EQ(GdipGetClip(G, Saved), Ok);
  GpRectF Bounds;
  ASSERT_EQ(GdipGetRegionBounds(Saved, G, &Bounds), Ok);
  EXPECT_EQ(std::vector<REAL>({Bounds.X, Bounds.Y, Bounds.Width, Bounds.Height}),
            (std::vector<REAL>{0, 0, 6, 6}));
  ASSERT_EQ(GdipSetClipRect(G, 2, 2, 10, 10, CombineModeIntersect), Ok);
  Boolean Visible = true;
  ASSERT_EQ(GdipIsVisibleRect(G, 0, 0, 2, 2, &Visible), Ok);
  EXPECT_FALSE(Visible);
  ASSERT_EQ(GdipFillRectangle(G, Brush, 0, 0, 10, 10), Ok);
  EXPECT_EQ(Coverage(S, 0, 0, 8, 8),
            "........\n"
            "........\n"
            "........\n"
            "...####.\n"
            "...####.\n"
            "...####.\n"
            "...####.\n"
            "........\n");
  ASSERT_EQ(GdipSetClipRegion(G, Saved, CombineModeReplace), Ok);
  ASSERT_EQ(GdipIsVisibleRect(G, 0, 0, 2, 2, &Visible), Ok);
  EXPECT_TRUE(Visible);
  ASSERT_EQ(GdipResetClip(G), Ok);
  ASSERT_EQ(GdipGetClip(G, Saved), Ok);
  Boolean Infinite = false;
  ASSERT_EQ(GdipIsInfiniteRegion(Saved, G, &Infinite), Ok);
  EXPECT_TRUE(Infinite);
  ASSERT_EQ(GdipDeleteRegion(Saved), Ok);
}

TEST_F(TGdiplusGraphicsTest, DashStylesAreMultiplesOfTheWidth) {
  const struct {
    GpDashStyle Style;
    REAL Width;
    const char* Row;
  } Cases[] = {
      {DashStyleSolid, 1, "############\n"},      {DashStyleDash, 1, "###.###.###.\n"},
      {DashStyleDot, 1, "#.#.#.#.#.#.\n"},        {DashStyleDashDot, 1, "###.#.###.#.\n"},
      {DashStyleDashDotDot, 1, "###.#.#.###.\n"}, {DashStyleDash, 2, "######..####\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Style << " width " << C.Width);
    TSurface S(14, 4);
    TGraphics G(S.DC);
    TPen Pen(Red, C.Width, C.Style);
    ASSERT_EQ(GdipDrawLine(G, Pen, 0, 1, 12, 1), Ok);
    EXPECT_EQ(Coverage(S, 0, 1, 12, 1), C.Row);
  }
}

// A gradient has its first colour at the rectangle's start and its second at the end, then
// starts again; a texture repeats from the world origin wherever the fill lies.
TEST_F(TGdiplusGraphicsTest, BrushesAnchorTheirPatternsInTheWorld) {
  for (GpLinearGradientMode Mode : {LinearGradientModeHorizontal, LinearGradientModeVertical}) {
    SCOPED_TRACE(Mode);
    const Boolean Vertical = Mode == LinearGradientModeVertical;
    TSurface S(20, 20);
    TGraphics G(S.DC);
    const GpRectF R{0, 0, 10, 10};
    GpLineGradient* Brush = nullptr;
    ASSERT_EQ(GdipCreateLineBrushFromRect(&R, 0xFFFF0000, 0xFF0000FF, Mode, WrapModeTile, &Brush), Ok);
    ASSERT_EQ(GdipFillRectangle(G, Brush, 0, 0, 20, 20), Ok);
    ASSERT_EQ(GdipDeleteBrush(Brush), Ok);
    auto At = [&](Integer I) { return Vertical ? S.Pixel(3, I) : S.Pixel(I, 3); };
    EXPECT_GT(At(0)[2], 230);
    EXPECT_LT(At(0)[0], 25);
    EXPECT_GT(At(9)[0], 230);
    EXPECT_LT(At(9)[2], 25);
    EXPECT_EQ(std::vector<Byte>(At(10), At(10) + 4), std::vector<Byte>(At(0), At(0) + 4));
    // Across the other axis nothing changes.
    EXPECT_EQ(std::vector<Byte>(At(4), At(4) + 4),
              std::vector<Byte>(Vertical ? S.Pixel(15, 4) : S.Pixel(4, 15),
                                (Vertical ? S.Pixel(15, 4) : S.Pixel(4, 15)) + 4));
  }
  // A 2 x 2 texture from the top-right of a 3 x 2 image.
  const DWORD A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000, D = 0xFFFFFFFF;
  TBitmap Image(3, 2, {0, A, B, 0, C, D});
  GpTexture* Texture = nullptr;
  ASSERT_EQ(GdipCreateTexture2I(Image, WrapModeTile, 1, 0, 2, 2, &Texture), Ok);
  TSurface S(8, 8);
  TGraphics G(S.DC);
  ASSERT_EQ(GdipFillRectangle(G, Texture, 1, 1, 4, 3), Ok);
  EXPECT_EQ(S.Words()[1 * 8 + 1], D);
  EXPECT_EQ(S.Words()[1 * 8 + 2], C);
  EXPECT_EQ(S.Words()[2 * 8 + 2], A);
  EXPECT_EQ(S.Words()[2 * 8 + 3], B);
  EXPECT_EQ(S.Words()[0], 0u);
  // Moving the world origin moves the pattern with it.
  ASSERT_EQ(GdipTranslateWorldTransform(G, 1, 0, MatrixOrderPrepend), Ok);
  ASSERT_EQ(GdipFillRectangle(G, Texture, 0, 5, 2, 1), Ok);
  EXPECT_EQ(S.Words()[5 * 8 + 1], C);
  EXPECT_EQ(S.Words()[5 * 8 + 2], D);
  ASSERT_EQ(GdipDeleteBrush(Texture), Ok);
}

// A tension of 0 draws the polyline; another tension bends through the same points. Closed
// curves fill by the winding rule, so a star's middle is filled; polygons alternate.
TEST_F(TGdiplusGraphicsTest, CardinalSplinesFollowTheirTension) {
  const GpPointF Zigzag[] = {{1, 1}, {8, 14}, {15, 1}, {22, 14}};
  for (Boolean Smooth : {false, true}) {
    SCOPED_TRACE(Smooth);
    TSurface Curve(24, 16), Lines(24, 16), Bent(24, 16);
    for (auto* S : {&Curve, &Lines, &Bent}) {
      TGraphics G(S->DC);
      TPen Pen(Red, 1.5f);
      if (Smooth) {
        ASSERT_EQ(GdipSetSmoothingMode(G, SmoothingModeHighQuality), Ok);
      }
      if (S == &Lines) {
        ASSERT_EQ(GdipDrawLines(G, Pen, Zigzag, 4), Ok);
      }
      if (S == &Curve) {
        ASSERT_EQ(GdipDrawCurve2(G, Pen, Zigzag, 4, 0), Ok);
      }
      if (S == &Bent) {
        ASSERT_EQ(GdipDrawCurve2(G, Pen, Zigzag, 4, 0.5f), Ok);
      }
    }
    EXPECT_EQ(Curve.Words(), Lines.Words());
    EXPECT_NE(Bent.Words(), Lines.Words());
    // Still through the points.
    EXPECT_NE(Bent.Pixel(8, 14)[3], 0);
    EXPECT_NE(Bent.Pixel(15, 1)[3], 0);
  }
  const GpPointF Star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  TSurface S(20, 20);
  TGraphics G(S.DC);
  TSolid Brush(Red);
  ASSERT_EQ(GdipFillPolygon(G, Brush, Star, 5, FillModeAlternate), Ok);
  EXPECT_EQ(S.Pixel(10, 10)[3], 0);
  EXPECT_EQ(S.Pixel(10, 3)[3], 255);
  ASSERT_EQ(GdipFillClosedCurve2(G, Brush, Star, 5, 0, FillModeWinding), Ok);
  EXPECT_EQ(S.Pixel(10, 10)[3], 255);
}

// Arcs turn clockwise from the positive x axis (y grows downwards); rectangles are figures of
// their own; a path fills by the alternate rule.
TEST_F(TGdiplusGraphicsTest, PathsAddArcsLinesAndRectangles) {
  TSurface S(20, 20);
  TGraphics G(S.DC);
  TSolid Brush(Red);
  GpPath* Path = nullptr;
  ASSERT_EQ(GdipCreatePath(FillModeAlternate, &Path), Ok);
  ASSERT_EQ(GdipAddPathArc(Path, 0, 0, 20, 20, 0, 90), Ok);
  ASSERT_EQ(GdipAddPathLine(Path, 10, 10, 10, 10), Ok);  // joined to the arc's end
  ASSERT_EQ(GdipClosePathFigure(Path), Ok);
  ASSERT_EQ(GdipFillPath(G, Brush, Path), Ok);
  EXPECT_EQ(S.Pixel(14, 14)[3], 255);
  EXPECT_EQ(S.Pixel(14, 5)[3], 0);
  EXPECT_EQ(S.Pixel(5, 14)[3], 0);
  ASSERT_EQ(GdipDeletePath(Path), Ok);

  TSurface R(12, 12);
  TGraphics H(R.DC);
  ASSERT_EQ(GdipCreatePath(FillModeAlternate, &Path), Ok);
  ASSERT_EQ(GdipAddPathRectangle(Path, 0, 0, 10, 10), Ok);
  ASSERT_EQ(GdipAddPathRectangle(Path, 3, 3, 4, 4), Ok);
  ASSERT_EQ(GdipStartPathFigure(Path), Ok);
  ASSERT_EQ(GdipFillPath(H, Brush, Path), Ok);
  EXPECT_EQ(Coverage(R, 0, 5, 11, 1), "###....###.\n");
  TPen Pen(0xFF00FF00);
  ASSERT_EQ(GdipDrawPath(H, Pen, Path), Ok);
  EXPECT_EQ(R.Word(3, 5), 0xFF00FF00u);
  ASSERT_EQ(GdipDeletePath(Path), Ok);
}

TEST_F(TGdiplusGraphicsTest, EllipsesFillTheirBox) {
  TSurface S(12, 12);
  TGraphics G(S.DC);
  TSolid Brush(Red);
  ASSERT_EQ(GdipFillEllipse(G, Brush, 0, 0, 10, 10), Ok);
  EXPECT_EQ(Coverage(S, 0, 5, 11, 1), "##########.\n");
  EXPECT_EQ(S.Pixel(0, 0)[3], 0);
  EXPECT_EQ(S.Pixel(5, 0)[3], 255);
  TPen Pen(0xFF00FF00);
  ASSERT_EQ(GdipDrawEllipse(G, Pen, 0, 0, 10, 10), Ok);
  EXPECT_EQ(S.Word(10, 5), 0xFF00FF00u);
  EXPECT_EQ(S.Word(5, 5), 0xFFFF0000u);
}

// While the DC is out nothing draws; a graphics on a bitmap gives out a DC over a copy of its
// pixels and takes back what GDI drew.
TEST_F(TGdiplusGraphicsTest, GetDCAnswersTheDCUntilReleased) {
  TSurface S(4, 4);
  TGraphics G(S.DC);
  TSolid Brush(Red);
  HDC DC = nullptr;
  ASSERT_EQ(GdipGetDC(G, &DC), Ok);
  EXPECT_EQ(DC, S.DC);
  EXPECT_EQ(GdipFillRectangle(G, Brush, 0, 0, 4, 4), ObjectBusy);
  EXPECT_EQ(GdipGetDC(G, &DC), ObjectBusy);
  EXPECT_EQ(GdipReleaseDC(G, nullptr), InvalidParameter);
  ASSERT_EQ(GdipReleaseDC(G, DC), Ok);
  EXPECT_EQ(GdipFillRectangle(G, Brush, 0, 0, 4, 4), Ok);

  TBitmap Image(4, 4, std::vector<DWORD>(16, 0));
  {
    TGraphics B(static_cast<GpImage*>(Image));
    ASSERT_EQ(GdipFillRectangle(B, Brush, 0, 0, 2, 4), Ok);
    ASSERT_EQ(GdipGetDC(B, &DC), Ok);
    EXPECT_EQ(GetPixel(DC, 0, 0), RGB(255, 0, 0));
    HBRUSH Green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT R{3, 0, 4, 4};
    FillRect(DC, &R, Green);
    DeleteObject(Green);
    ASSERT_EQ(GdipReleaseDC(B, DC), Ok);
  }
  EXPECT_EQ(Image.Words[0], 0xFFFF0000u);
  EXPECT_EQ(Image.Words[3], 0x0000FF00u);  // GDI's fill, alpha 0
}

// Coordinates far beyond any surface, tiny pens and huge scales draw what they can, quickly.
TEST_F(TGdiplusGraphicsTest, ExtremeGeometryDrawsWithoutHarm) {
  TSurface S(8, 8);
  TGraphics G(S.DC);
  TPen Dotted(Red, 0, DashStyleDot);
  TSolid Brush(Red);
  EXPECT_EQ(GdipDrawLine(G, Dotted, -1e9f, 3, 1e9f, 3), Ok);
  EXPECT_EQ(GdipFillRectangle(G, Brush, -1e30f, -1e30f, 2e30f, 2e30f), Ok);
  EXPECT_EQ(GdipFillEllipse(G, Brush, -1e7f, -1e7f, 2e7f, 2e7f), Ok);
  EXPECT_EQ(GdipScaleWorldTransform(G, 1e-20f, 1e-20f, MatrixOrderPrepend), Ok);
  EXPECT_EQ(GdipFillRectangle(G, Brush, 0, 0, 1, 1), Ok);
  for (Integer I = 0; I < 3; ++I)
    EXPECT_EQ(GdipScaleWorldTransform(G, 1e30f, 1e30f, MatrixOrderPrepend), Ok);
  GdipDrawLine(G, Dotted, 0, 0, 1e9f, 1);
  GdipFillRectangle(G, Brush, 0, 0, 1, 1);
  // Whatever cairo made of that, the graphics draws on.
  ASSERT_EQ(GdipResetWorldTransform(G), Ok);
  S.Fill(0);
  ASSERT_EQ(GdipFillRectangle(G, Brush, 2, 2, 2, 1), Ok);
  EXPECT_EQ(Coverage(S, 1, 1, 4, 3), "....\n.##.\n....\n");
}

}  // namespace

// A solid rectangle without antialiasing is filled as a box of whole pixels; it must cover
// exactly the pixels that the same rectangle drawn as a path covers, at any position, size,
// scale, origin and pixel offset mode.
TEST_F(TGdiplusGraphicsTest, RectangleFillsCoverWhatTheSameRectangleAsAPathCovers) {
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Place(-3.0f, 20.0f), Size(0.01f, 12.0f);
  const REAL Scales[] = {1.0f, 2.0f, 0.5f, 1.3f, -1.0f};
  for (Integer Round = 0; Round < 300; ++Round) {
    const REAL X = Round % 3 == 0 ? std::round(Place(Random)) : Place(Random);
    const REAL Y = Round % 3 == 0 ? std::round(Place(Random)) : Place(Random);
    const REAL W = Round % 3 == 0 ? std::round(Size(Random)) + 1 : Size(Random);
    const REAL H = Round % 3 == 0 ? std::round(Size(Random)) + 1 : Size(Random);
    const REAL Scale = Scales[Round % 5];
    const Boolean Half = Round % 2 == 1;
    SCOPED_TRACE(testing::Message() << "rectangle " << X << ", " << Y << ", " << W << ", " << H << " scale "
                                    << Scale << (Half ? " half" : ""));
    auto Draw = [&](Boolean AsPath) {
      TSurface S(24, 24);
      SetWindowOrgEx(S.DC, 1, 2, nullptr);
      TGraphics G(S.DC);
      TSolid Brush(Red);
      EXPECT_EQ(GdipTranslateWorldTransform(G, Scale < 0 ? 20 : 0, 0, MatrixOrderPrepend), Ok);
      EXPECT_EQ(GdipScaleWorldTransform(G, Scale, std::abs(Scale), MatrixOrderPrepend), Ok);
      if (Half) {
        EXPECT_EQ(GdipSetPixelOffsetMode(G, PixelOffsetModeHalf), Ok);
      }
      if (AsPath) {
        GpPath* Path = nullptr;
        EXPECT_EQ(GdipCreatePath(FillModeAlternate, &Path), Ok);
        EXPECT_EQ(GdipAddPathRectangle(Path, X, Y, W, H), Ok);
        EXPECT_EQ(GdipFillPath(G, Brush, Path), Ok);
        GdipDeletePath(Path);
      } else {
        EXPECT_EQ(GdipFillRectangle(G, Brush, X, Y, W, H), Ok);
      }
      return S.Words();
    };
    const auto Box = Draw(false), Path = Draw(true);
    if (Box != Path) {
      std::string A, B;
      for (Integer Y2 = 0; Y2 < 24; ++Y2) {
        for (Integer X2 = 0; X2 < 24; ++X2) {
          A += Box[size_t(Y2 * 24 + X2)] ? '#' : '.';
          B += Path[size_t(Y2 * 24 + X2)] ? '#' : '.';
        }
        A += '\n';
        B += '\n';
      }
      ADD_FAILURE() << "box\n" << A << "path\n" << B;
      return;
    }
  }
}
