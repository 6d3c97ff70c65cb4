/*
 * Tests the GDI+ render and what surrounds it: image attributes, resource caches, the paint
 * canvas, the stream adapter and the saving of images by MIME type. A typical test makes a small
 * DIB, opens a session on its DC, draws, ends the session and then reads single pixels back, so
 * what is checked is the drawing itself and not the calls made. The shared conformance suites are
 * instantiated through a traits type. The other tests use a fixture that compares the numbers of
 * live GDI and GDI+ objects before and after, so whatever a test creates through the flat API it
 * must also delete before it returns.
 */
#include "graphics/OXC.Graphics.Render.Gdiplus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "TestWait.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/RenderConformance.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/GdiTestSupport.h"

// ---------------------------------------------------------------------------------------------
// The conformance suites, with the two differences GDI+ has: DrawRectangle's far edges pulled in
// by a pixel, and the checkerboard anchored at the world origin.

namespace {

// The typed suites take both the render and their expectations from here. The flag and the anchor
// must agree with what DrawRectangle and FillHatchRectangle do; two tests further down pin the
// same behaviour with pixel values.
struct TGdiplusRenderTraits : TRenderConformanceTraits {
  static TOwned<TOXC2DRender> Create() { return MakeOwned<TOXCGdiplusRender>(); }
  static constexpr bool PullsInRectangleEdges = true;
  static constexpr THatchAnchor HatchAnchor = THatchAnchor::AtWorldOrigin;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Gdiplus, RenderRules, TGdiplusRenderTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(Gdiplus, RenderPixels, TGdiplusRenderTraits);

namespace {

using namespace RenderConformanceSupport;

// Every test leaves as many GDI and GDI+ objects as it found. The measuring canvas, which lives
// until the graphics end, is made before counting; the caches and the shared attributes, which
// keep their objects between tests, are emptied on both sides.
class GdiplusRender : public ::testing::Test {
 protected:
  // The counts are taken last. Taken before the two Free calls, they would include objects cached
  // by an earlier test, and TearDown, which frees the caches again, would then find fewer than the
  // baseline.
  void SetUp() override {
    oxMeasureCanvas()->Handle();
    TOXCGdiplusResourcesCache::Free();
    TOXCGdiplusAlphaBlendAttributes::Free();
    FGdi = LiveObjects();
    FGdiplus = GdiplusLiveObjects();
  }
  // Runs after the test body has returned, so its local DIBs, renders and canvases are already
  // destroyed. What is still cached has to go first, or each cached brush, pen or font would count
  // as left behind.
  void TearDown() override {
    TOXCGdiplusResourcesCache::Free();
    TOXCGdiplusAlphaBlendAttributes::Free();
    EXPECT_EQ(LiveObjects(), FGdi) << "GDI objects left behind";
    EXPECT_EQ(GdiplusLiveObjects(), FGdiplus) << "GDI+ objects left behind";
  }
  // The baseline for tests that check an exact number of live objects in the middle of a session.
  Integer GdiplusStart() const { return FGdiplus; }

 private:
  DWORD FGdi = 0;
  Integer FGdiplus = 0;
};

// Rows are stored from the top, one after another: pixel (9, 5) of a DIB 32 wide is element 5 * 32
// + 9 = 169. There is no range check, so X and Y must lie inside the DIB. A pixel nobody painted
// reads as 0.
TAlphaColor At(const TOXCDib& Dib, Integer X, Integer Y) {
  return oxAlphaColorFromPixel(Dib.Colors()[Y * Dib.Width() + X]);
}

// ---------------------------------------------------------------------------------------------
// The render's own rules

TEST_F(GdiplusRender, DrawRectanglePullsItsFarEdgesInByOnePixelSize) {
  TOwned<TOXCDib> Target = TOXCDib::Create(32, 32);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  // The pixel size is 1 here, so the far edges move from 10 to 9: columns and rows 0 and 9 carry
  // the line, while 10 and the inside stay empty.
  R.DrawRectangle(0, 0, 10, 10, Red, 1, ssSolid);
  R.EndPaint();
  EXPECT_EQ(At(*Target, 0, 5), Red);
  EXPECT_EQ(At(*Target, 9, 5), Red) << "the right edge on pixel 9";
  EXPECT_EQ(At(*Target, 5, 9), Red) << "the bottom edge on pixel 9";
  EXPECT_EQ(At(*Target, 10, 5), 0u);
  EXPECT_EQ(At(*Target, 5, 10), 0u);
  EXPECT_EQ(At(*Target, 5, 5), 0u);

  // Under 2x one pixel is half a world unit: the far edge lies on 9.5, device 19, and the pen of
  // one world unit covers device pixels 18 and 19.
  Target->Reset();
  R.BeginPaint(Target->Handle());
  R.ScaleWorldTransformUniform(2);
  EXPECT_FLOAT_EQ(R.PixelSize(), 0.5f);
  R.DrawRectangle(0, 0, 10, 10, Red, 1, ssSolid);
  R.EndPaint();
  EXPECT_EQ(At(*Target, 18, 10), Red);
  EXPECT_EQ(At(*Target, 19, 10), Red);
  EXPECT_EQ(At(*Target, 20, 10), 0u);
  EXPECT_EQ(At(*Target, 10, 19), Red);
  EXPECT_EQ(At(*Target, 10, 20), 0u);
}

// The pixel size is the world length that covers one device pixel. The steps share one render and
// build on each other: scale 4 gives 1/4, a translation leaves that alone, a further factor of 2
// makes the scale 8 and the size 1/8, and Set replaces all of it, so 0.5 gives 2. Reordering the
// table changes the expected values.
TEST_F(GdiplusRender, PixelSizeFollowsEveryTransformChangeButATranslation) {
  TOwned<TOXCDib> Target = TOXCDib::Create(8, 8);
  TOXCGdiplusRender R;
  EXPECT_FLOAT_EQ(R.PixelSize(), 1.0f);
  R.BeginPaint(Target->Handle());
  Pointer Saved = nullptr;
  // Saved before any step, so the last step brings back the untouched transform and with it the
  // size 1.
  R.SaveWorldTransform(Saved);
  const struct {
    const char* Name;
    std::function<void()> Step;
    Single Expected;
  } Steps[] = {
      {"Scale", [&] { R.ScaleWorldTransform(4, 4); }, 0.25f},
      {"Translate", [&] { R.TranslateWorldTransform(7, 3); }, 0.25f},
      {"Modify", [&] { R.ModifyWorldTransform(oxXFormScale(2, 2)); }, 0.125f},
      {"Set", [&] { R.SetWorldTransform(oxXFormScale(0.5f, 0.5f)); }, 2.0f},
      // Unequal scales: the diagonal (1, 1) becomes (3, 1), of length sqrt(10).
      {"Set unequal", [&] { R.SetWorldTransform(oxXFormScale(3, 1)); }, Single(std::sqrt(2.0 / 10.0))},
      {"Restore", [&] { R.RestoreWorldTransform(Saved); }, 1.0f},
  };
  for (const auto& S : Steps) {
    S.Step();
    // The size is the length of the diagonal (1, 1) divided by its length after the transform. For
    // scales 3 and 1 that is sqrt(2) / sqrt(10), about 0.447; for an equal scale of 4 it is
    // sqrt(2) / sqrt(32) = 0.25.
    EXPECT_NEAR(R.PixelSize(), S.Expected, 1e-6) << S.Name;
  }
  R.EndPaint();
}

TEST_F(GdiplusRender, SessionsDoNotNestAndCreateForDCPaintsUntilItIsFreed) {
  TOwned<TOXCDib> Target = TOXCDib::Create(8, 8);
  TOXCGdiplusRender R;
  EXPECT_EQ(R.GetShortName(), u"GDI+");
  EXPECT_EQ(R.GetDisplayName(), u"GDI+");
  EXPECT_NE(Supports<IOXC2DRenderGdiCompatible>(static_cast<TObject*>(&R)), nullptr);
  R.BeginPaintDC(Target->Handle(), TRect(0, 0, 2, 2));
  try {
    // The refused call must leave the first session as it was, because the fill and the EndPaint
    // below still belong to it.
    R.BeginPaint(Target->Handle());
    ADD_FAILURE() << "a second session opened";
  } catch (const EInvalidGraphicOperation& E) {
    EXPECT_EQ(E.Message(), u"Render is already in paint stage");
  }
  // Both rectangles are ignored: the whole DC is painted.
  R.FillRectangle(0, 0, 8, 8, Blue);
  R.EndPaint();
  EXPECT_EQ(At(*Target, 7, 7), Blue);

  {
    // No BeginPaint and no EndPaint here: the session is open from creation, which is why another
    // BeginPaint raises, and it ends when Bound is destroyed. The inner block makes that happen
    // before the pixel is read.
    TOwned<TOXCGdiplusRender> Bound = TOXCGdiplusRender::CreateForDC(Target->Handle());
    ASSERT_NE(Bound->Graphics(), nullptr);
    EXPECT_THROW(Bound->BeginPaint(Target->Handle()), EInvalidGraphicOperation);
    Bound->FillRectangle(0, 0, 2, 2, Red);
  }
  EXPECT_EQ(At(*Target, 1, 1), Red);
}

TEST_F(GdiplusRender, FailuresRaiseWithTheirMessagesAndStatuses) {
  EXPECT_NO_THROW(GpCheck(Ok));
  // The status must come through twice, as a value and as a decimal number in the text:
  // InvalidParameter is 2, so its message ends in "(Code: 2)".
  for (GpStatus Status : {InvalidParameter, WrongState, NotTrueTypeFont}) {
    try {
      GpCheck(Status);
      ADD_FAILURE() << "no exception for " << Status;
    } catch (const EGdipException& E) {
      EXPECT_EQ(E.Status(), Status);
      EXPECT_EQ(E.Message(), u"Invalid operation in GDI+ (Code: " + IntToStr(Status) + u")");
    }
  }
  // A DC that names nothing: GDI+ makes no graphics.
  TOXCGdiplusRender R;
  EXPECT_THROW(R.BeginPaint(reinterpret_cast<HDC>(uintptr_t(0x7777))), EGdipException);
  // A failed start leaves no graphics behind, so the render does not look as if it were painting.
  EXPECT_EQ(R.Graphics(), nullptr);

  TOXCGdiplusPaintCanvas Canvas;
  try {
    // A null DC is refused as a bad argument, under the method's own name, and does not surface as
    // a GDI+ status.
    Canvas.BeginPaint(nullptr);
    ADD_FAILURE() << "BeginPaint(0) opened a session";
  } catch (const EInvalidArgument& E) {
    EXPECT_EQ(E.Message(), u"TOXCGdiplusPaintCanvas.BeginPaint(0)");
  }
  // This handle is not null, so it gets past the argument check and fails in GDI+, hence the other
  // exception type.
  EXPECT_THROW(Canvas.BeginPaint(reinterpret_cast<HDC>(uintptr_t(0x7777))), EGdipException);
  // Sessions of one canvas hold its lock. If a failed start kept it, every other thread would wait
  // for an EndPaint that nobody owes.
  EXPECT_EQ(Canvas.Lock().RecursionCount(), 0) << "a failed session does not keep the lock";
}

TEST_F(GdiplusRender, IntersectClipRectSavesNothingForAnInvisibleRectangle) {
  TOwned<TOXCDib> Target = TOXCDib::Create(16, 16);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  // A marker other than null, so that writing null into Data would be noticed as well.
  Pointer Data = reinterpret_cast<Pointer>(uintptr_t(1));
  // The rectangle starts at 40 and the target ends at 16. False tells the caller that there is
  // nothing to draw and nothing to hand to RestoreClipRegion.
  EXPECT_FALSE(R.IntersectClipRect(TRect(40, 40, 50, 50), Data));
  EXPECT_EQ(Data, reinterpret_cast<Pointer>(uintptr_t(1))) << "nothing saved";
  // A saved clip region would be a second object above the baseline.
  EXPECT_EQ(GdiplusLiveObjects(), GdiplusStart() + 1) << "only the graphics lives";
  R.EndPaint();
}

// A rectangle wider than an Integer can hold (a control from a view file may be) is asked about
// and clipped to without its width overflowing.
TEST_F(GdiplusRender, RectanglesWiderThanAnIntegerAreVisibleAndClipWhereTheyLie) {
  TOwned<TOXCDib> Target = TOXCDib::Create(16, 16);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  // Each coordinate fits an Integer, but the width is 4000000000, above the limit of 2147483647. A
  // width computed as Right - Left would overflow.
  const TRect Huge(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_TRUE(R.IsVisible(Huge));
  // Just as wide, but its top is at 20, below a target 16 pixels high. It must be found invisible
  // by its position, not be taken for visible because of its size.
  EXPECT_FALSE(R.IsVisible(TRect(-2000000000, 20, 2000000000, 2000000000)));
  Pointer Data = nullptr;
  // On success Data receives the earlier clip, and it has to be given back through
  // RestoreClipRegion.
  ASSERT_TRUE(R.IntersectClipRect(Huge, Data));
  EXPECT_TRUE(R.IsVisible(TRect(4, 4, 8, 8)));
  R.RestoreClipRegion(Data);
  R.EndPaint();
}

TEST_F(GdiplusRender, PointListsMoveTheTransformByTheOriginAndBack) {
  TOwned<TOXCDib> Target = TOXCDib::Create(32, 32);
  TOXCGdiplusRender R;
  TOwned<TOXC2DRenderPath> Path = R.CreatePath();
  Path->AddRect(TRectF(0, 0, 4, 4));
  const TPoint Triangle[] = {{0, 0}, {6, 0}, {0, 6}};
  // Set once, before any session, and it stays in force through the sessions of all four cases.
  // The corner (0, 0) lands on (10, 20), so the triangle covers pixel (11, 21), and the two-unit
  // line along its top edge covers (13, 20).
  R.ModifyOrigin(10, 20);
  // Sends (1, 1) through the current transform. Getting (1, 1) back means that the origin was only
  // added for the duration of the drawing call; if it stayed behind, the result would be (11, 21).
  auto Map = [&R] {
    TPointF P(1, 1);
    R.TransformPoints(&P, 1);
    return P;
  };
  const struct {
    const char* Name;
    std::function<void()> Draw;
    TPoint Inside;
  } Cases[] = {
      {"FillPolygon", [&] { R.FillPolygon(Triangle, Red); }, {11, 21}},
      {"DrawLines", [&] { R.DrawLinesArray(Triangle, Red, 2); }, {13, 20}},
      {"FillPath", [&] { R.FillPath(Path.get(), Red); }, {12, 22}},
      {"FillCurve", [&] { R.FillCurve(Red, Triangle, 0); }, {11, 21}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Target->Reset();
    R.BeginPaint(Target->Handle());
    C.Draw();
    EXPECT_EQ(Map(), TPointF(1, 1)) << "the transform came back";
    R.EndPaint();
    EXPECT_EQ(At(*Target, C.Inside.X, C.Inside.Y), Red);
    // This pixel would be red if the shape had been drawn without the origin.
    EXPECT_EQ(At(*Target, 1, 1), 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// Images and attributes

TEST_F(GdiplusRender, ConstantAlphaSetsTheSharedMatrixOnlyWhenTheAlphaChanges) {
  TOwned<TOXCDib> Target = TOXCDib::Create(16, 4);
  TOXCGdiplusRender R;
  // Two by two opaque pixels. The suCopy image has a buffer of its own and does not depend on this
  // array.
  TOXCPixel32 Opaque[4];
  std::fill(std::begin(Opaque), std::end(Opaque), oxAlphaColorToPixel(Red));
  TOwned<TOXC2DRenderImage> Image = R.CreateImage(Opaque, 2, 2, afPremultiplied, suCopy);
  R.BeginPaint(Target->Handle());
  // The counter runs on through the whole process, so only its differences mean anything.
  const Integer Before = TOXCGdiplusAlphaBlendAttributes::MatrixSets();
  // At full alpha the image is drawn without the shared attributes. That is why the matrix counter
  // stays put and no third GDI+ object appears.
  R.DrawImageWhole(Image.get(), TRect(0, 0, 2, 2), 255);
  EXPECT_EQ(TOXCGdiplusAlphaBlendAttributes::MatrixSets(), Before);
  EXPECT_EQ(GdiplusLiveObjects(), GdiplusStart() + 2) << "the graphics and the image's bitmap only";
  R.DrawImageWhole(Image.get(), TRect(4, 0, 6, 2), 128);
  R.DrawImageWhole(Image.get(), TRect(8, 0, 10, 2), 128);
  EXPECT_EQ(TOXCGdiplusAlphaBlendAttributes::MatrixSets(), Before + 1) << "built once for two draws";
  // A new alpha needs a new matrix; the one for 128 served both draws before it.
  R.DrawImageWhole(Image.get(), TRect(12, 0, 14, 2), 64);
  EXPECT_EQ(TOXCGdiplusAlphaBlendAttributes::MatrixSets(), Before + 2);
  R.EndPaint();
  EXPECT_EQ(At(*Target, 1, 1), Red);
  // Half-transparent red over an empty target. The pixels are premultiplied, so red is scaled
  // along with alpha, 255 * 128 / 255 = 128, and blue and green stay 0. The tolerance of 2 leaves
  // room for rounding. Index 1 * 16 + 5 is pixel (5, 1), inside the second copy.
  EXPECT_TRUE(Near(Target->Colors()[1 * 16 + 5], {0, 0, 128, 128}, 2));
  EXPECT_TRUE(Near(Target->Colors()[1 * 16 + 9], {0, 0, 128, 128}, 2));
  EXPECT_TRUE(Near(Target->Colors()[1 * 16 + 13], {0, 0, 64, 64}, 2));
}

TEST_F(GdiplusRender, AttributesMatrixHoldsTheTintInTheTranslationRowAndTheAlphaAt33) {
  TOXCGdiplusRender R;
  TOwned<TOXC2DRenderImageAttributes> Owned = R.CreateImageAttributes();
  auto& A = static_cast<TOXCGdiplusRenderImageAttributes&>(*Owned);
  const struct {
    const char* Name;
    TAlphaColor Tint;
    Byte Alpha;
  } Cases[] = {
      {"no tint", oxAlphaColorNone, 255},
      {"a tint", 0x80336699, 255},
      {"a tint, faded", 0xFF336699, 51},
      {"the default colour is no tint", oxAlphaColorDefault, 102},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // One attributes object serves all the cases, so the matrix must be rebuilt on each change.
    // The last case follows a tinted one and must find the tint gone from the translation row.
    A.SetTintColor(C.Tint);
    A.SetAlpha(C.Alpha);
    const ColorMatrix& M = A.Matrix();
    const bool Tinted = oxAlphaColorIsValid(C.Tint);
    for (Integer Row = 0; Row < 5; ++Row)
      for (Integer Column = 0; Column < 5; ++Column) {
        // Without a tint the matrix is the identity apart from alpha. With one, the diagonal ones
        // for the colours vanish, so the source's own colours no longer count and the result comes
        // from row 4.
        Single Expected = !Tinted && Row == Column ? 1.0f : 0.0f;
        // The shifts 16, 8 and 0 pick red, green and blue for columns 0, 1 and 2. The tint
        // 0x80336699 gives 0x33 / 255 = 0.2, then 0.4 and 0.6, and its alpha 0x80 puts about 0.502
        // at the end of the row.
        if (Tinted && Row == 4 && Column < 3) Expected = Single((C.Tint >> (16 - 8 * Column)) & 0xFF) / 255;
        if (Tinted && Row == 4 && Column == 4) Expected = Single(C.Tint >> 24) / 255;
        // Comes last because it replaces the 1 that the identity put there. An alpha of 51 gives
        // 0.2 and one of 102 gives 0.4, with or without a tint.
        if (Row == 3 && Column == 3) Expected = Single(C.Alpha) / 255;
        EXPECT_FLOAT_EQ(M.m[Row][Column], Expected) << Row << "," << Column;
      }
  }
}

TEST_F(GdiplusRender, CreateImageTakesItsPixelFormatFromTheAlphaFormatAndKeepsPixelsAsAsked) {
  TOXCGdiplusRender R;
  // Lent by reference to the images in the loop, each of which is destroyed at the end of its
  // pass, long before this array goes.
  TOXCPixel32 Lent[4] = {};
  const struct {
    TAlphaFormat Format;
    GpPixelFormat Expected;
  } Formats[] = {{afIgnored, PixelFormat32bppRGB},
                 {afDefined, PixelFormat32bppARGB},
                 {afPremultiplied, PixelFormat32bppPARGB}};
  for (const auto& F : Formats) {
    TOwned<TOXC2DRenderImage> Image = R.CreateImage(Lent, 2, 2, F.Format, suReference);
    GpPixelFormat Format = 0;
    ASSERT_EQ(GdipGetImagePixelFormat(static_cast<TOXCGdiplusRenderImage*>(Image.get())->Handle(), &Format),
              Ok);
    EXPECT_EQ(Format, F.Expected);
    EXPECT_EQ(Image->Data(), nullptr) << "a borrowed buffer stays the caller's";
  }
  TOwned<TOXC2DRenderImage> Copy = R.CreateImage(Lent, 2, 2, afPremultiplied, suCopy);
  EXPECT_NE(Copy->Data(), nullptr);
  EXPECT_NE(Copy->Data(), Lent);
  // release() gives up the smart pointer's claim, and with suOwned the image takes over the
  // buffer. The test must therefore not delete Given.
  TOXCPixel32* Given = TOXCColors::ClonePixels(Lent, 2, 2).release();
  TOwned<TOXC2DRenderImage> Owned = R.CreateImage(Given, 2, 2, afPremultiplied, suOwned);
  EXPECT_EQ(Owned->Data(), Given);
  // No bitmap of no pixels: the caller keeps its buffer.
  TOXCPixel32* Kept = TOXCColors::ClonePixels(Lent, 2, 2).release();
  // A width of 0 makes the creation fail. Ownership passes only on success, so the buffer is still
  // the test's and is deleted below.
  EXPECT_THROW(R.CreateImage(Kept, 0, 2, afPremultiplied, suOwned), EGdipException);
  delete[] Kept;
}

// Ten columns and rows of blue with a red last column and row.
std::vector<DWORD> BlueWithRedEdges() {
  std::vector<DWORD> Words(100, 0xFF0000FF);
  for (Integer I = 0; I < 10; ++I) {
    // The last column is element I * 10 + 9 and the last row is 90 + I. They meet in element 99,
    // which is simply set twice.
    Words[size_t(I) * 10 + 9] = 0xFFFF0000;
    Words[90 + size_t(I)] = 0xFFFF0000;
  }
  return Words;
}

TEST_F(GdiplusRender, AStretchWithoutHalfPixelOffsetSamplesOneSourcePixelLess) {
  std::vector<DWORD> Words = BlueWithRedEdges();
  GpBitmap* Bitmap = GpCreateBitmap(10, 10, reinterpret_cast<Byte*>(Words.data()), PixelFormat32bppPARGB);
  ASSERT_NE(Bitmap, nullptr);
  const struct {
    const char* Name;
    TOXCBoolean PixelOffset;
    bool SeesRed;
  } Cases[] = {
      {"default offset", TOXCBoolean::Default, false},
      {"no offset", TOXCBoolean::True, false},
      {"half-pixel offset", TOXCBoolean::False, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOwned<TOXCDib> Target = TOXCDib::Create(24, 24);
    TOXCGdiplusRender R;
    R.BeginPaint(Target->Handle());
    // False selects the half-pixel mode and True selects none, so the switch runs opposite to what
    // its name suggests.
    R.SetPixelOffset(C.PixelOffset);
    // Ten source pixels are stretched over twenty. Without the half-pixel offset the last source
    // column and row are left out, so the red edge must not show; with it the whole source is
    // used.
    GpDrawImage(R.Graphics(), Bitmap, TRect(0, 0, 20, 20), TRect(0, 0, 10, 10), false, 255);
    R.EndPaint();
    // The whole stretched area is searched, because interpolation decides where the red ends up
    // and how strong it is. The threshold of 64 keeps a faint trace from counting as the edge.
    Integer MostRed = 0;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 20; ++X)
        MostRed = std::max<Integer>(MostRed, Target->Colors()[Y * 24 + X].R);
    EXPECT_EQ(MostRed > 64, C.SeesRed) << "reddest " << MostRed;
    // Blue in the middle shows that the image was drawn at all; without this check an empty target
    // would pass the two cases that expect no red.
    EXPECT_EQ(At(*Target, 10, 10), Blue);
    EXPECT_EQ(At(*Target, 20, 10), 0u);
  }
  GdipDisposeImage(Bitmap);
}

TEST_F(GdiplusRender, TilingByTextureAndCellByCellGiveTheSamePixels) {
  // 4 x 3 cells of distinct colours, tiled into 11 x 8, so that the last column and row are cut.
  std::vector<DWORD> Words(12);
  // Red climbs by 20 per cell while blue falls by 20, from 0 and 255 in cell 0 to 220 and 35 in
  // cell 11. All twelve colours differ, so a misplaced cell cannot go unnoticed.
  for (Integer I = 0; I < 12; ++I)
    Words[size_t(I)] = 0xFF000000 | DWORD(I * 20) << 16 | DWORD(255 - I * 20);
  GpBitmap* Bitmap = GpCreateBitmap(4, 3, reinterpret_cast<Byte*>(Words.data()), PixelFormat32bppPARGB);
  ASSERT_NE(Bitmap, nullptr);
  TOXCGdiplusRender Owner;
  TOwned<TOXC2DRenderImageAttributes> Identity = Owner.CreateImageAttributes();
  const TRect Target(1, 2, 12, 10);
  // Makes a fresh DIB for each run, so the results can be compared. The graphics is deleted before
  // the DIB is returned, while the DC it was made from still exists.
  auto Tile = [&](const GpImageAttributes* Attributes) {
    TOwned<TOXCDib> Dib = TOXCDib::Create(16, 12);
    GpGraphics* G = nullptr;
    EXPECT_EQ(GdipCreateFromHDC(Dib->Handle(), &G), Ok);
    GpDrawImageWithAttributes(G, Bitmap, Attributes, true, TRect(0, 0, 4, 3), Target);
    GdipDeleteGraphics(G);
    return Dib;
  };
  TOwned<TOXCDib> ByTexture = Tile(nullptr);
  // An identity matrix changes no colour. The attributes are passed only to bring about tiling
  // cell by cell in place of the texture.
  TOwned<TOXCDib> ByCells = Tile(static_cast<TOXCGdiplusRenderImageAttributes*>(Identity.get())->Handle());
  for (Integer Y = 0; Y < 12; ++Y)
    for (Integer X = 0; X < 16; ++X) {
      // The pattern starts at the target's corner (1, 2), not at the DIB's. Pixel (11, 9) is
      // column 10 % 4 = 2 and row 7 % 3 = 1 of the tile, which is element 1 * 4 + 2 = 6. Outside
      // the target nothing may be painted.
      const TAlphaColor Expected =
          Target.Contains(TPoint(X, Y)) ? TAlphaColor(Words[size_t((Y - 2) % 3 * 4 + (X - 1) % 4)]) : 0u;
      ASSERT_EQ(At(*ByTexture, X, Y), Expected) << "texture " << X << "," << Y;
      ASSERT_EQ(At(*ByCells, X, Y), Expected) << "cells " << X << "," << Y;
    }
  // Nothing at all for a zero-sized source or target, tiled or not.
  for (const auto& [Source, Target0] :
       {std::pair(TRect(0, 0, 0, 3), TRect(0, 0, 8, 8)), std::pair(TRect(0, 0, 4, 3), TRect(0, 0, 8, 0))})
    for (const GpImageAttributes* Attributes :
         {static_cast<const GpImageAttributes*>(nullptr),
          static_cast<const GpImageAttributes*>(
              static_cast<TOXCGdiplusRenderImageAttributes*>(Identity.get())->Handle())}) {
      TOwned<TOXCDib> Dib = TOXCDib::Create(16, 12);
      GpGraphics* G = nullptr;
      ASSERT_EQ(GdipCreateFromHDC(Dib->Handle(), &G), Ok);
      // A source of width 0 gives a tile that cannot advance, and a target of height 0 gives
      // nowhere to paint. The calls must return without drawing on both paths, and the fresh DIB
      // must stay fully transparent.
      GpDrawImageWithAttributes(G, Bitmap, Attributes, true, Source, Target0);
      GpDrawImageWithAttributes(G, Bitmap, Attributes, false, Source, Target0);
      GdipDeleteGraphics(G);
      for (Integer I = 0; I < 16 * 12; ++I)
        ASSERT_EQ(Dib->Colors()[I].A, 0) << "pixel " << I;
    }
  GdipDisposeImage(Bitmap);
}

TEST_F(GdiplusRender, TheCheckerboardStaysAtTheWorldOriginWhenItsRectangleMoves) {
  // The second rectangle starts inside a cell, at (2, 1). Counted from there, pixel (4, 3) would
  // still be in the first cell and blue; counted from the world origin it is in column cell 1 and
  // must be red.
  for (const TRect& R : {TRect(0, 0, 16, 16), TRect(2, 1, 18, 17)}) {
    SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top));
    TOwned<TOXCDib> Target = TOXCDib::Create(20, 20);
    TOXCGdiplusRender Render;
    Render.BeginPaint(Target->Handle());
    Render.FillHatchRectangle(R, Red, Blue, 4);
    Render.EndPaint();
    for (Integer Y = R.Top; Y < R.Bottom; ++Y)
      for (Integer X = R.Left; X < R.Right; ++X)
        ASSERT_EQ(At(*Target, X, Y), (X / 4 + Y / 4) % 2 == 0 ? Blue : Red) << X << "," << Y;
    EXPECT_EQ(At(*Target, 3, 3), Blue) << "Color2 in the top-left cell";
    EXPECT_EQ(At(*Target, 4, 3), Red) << "Color1 right of it";
  }
}

TEST_F(GdiplusRender, TheGradientRunsOverItsRectangleGrownByOnePixel) {
  TOwned<TOXCDib> Target = TOXCDib::Create(64, 4);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  // Grown by one pixel on each side, the ramp is 66 units long. The centre of the first pixel is
  // 1.5 / 66 along it, about 6 of 255, and that of the last 64.5 / 66, about 249. Over the bare 64
  // units they would be about 2 and 253, outside both limits.
  R.FillRectangleByGradient(TRect(0, 0, 64, 4), Black, White, false);
  R.EndPaint();
  // Over -1..65 the first pixel is a step past black and the last a step short of white.
  EXPECT_GE(Target->Colors()[0].R, 3);
  EXPECT_LE(Target->Colors()[63].R, 252);
}

// ---------------------------------------------------------------------------------------------
// Text

TEST_F(GdiplusRender, TextMeasuresTrailingSpacesAndWrapsOnlyWhenAsked) {
  TFont Font;
  TOwned<TOXCDib> Target = TOXCDib::Create(120, 80);
  TOXCGdiplusRender R;
  // Outside a session the measuring canvas measures.
  TRect Idle(0, 0, 200, 100);
  R.MeasureText(u"Skin", &Font, Idle, false);
  EXPECT_GT(Idle.Width(), 0);
  R.BeginPaint(Target->Handle());
  TRect Plain(2, 3, 200, 100), Spaced(2, 3, 200, 100);
  R.MeasureText(u"Skin", &Font, Plain, false);
  R.MeasureText(u"Skin   ", &Font, Spaced, false);
  // Idle was measured from the corner (0, 0) and Plain from (2, 3). Measuring keeps the corner it
  // is given, so after this shift the two boxes must be equal.
  Idle.Offset(2, 3);
  EXPECT_EQ(Plain, Idle) << "the same box in and out of a session";
  EXPECT_GT(Spaced.Width(), Plain.Width()) << "trailing spaces are measured";
  TRect Wrapped(0, 0, 40, 100), OneLine(0, 0, 40, 100);
  R.MeasureText(u"one two three four", &Font, Wrapped, true);
  R.MeasureText(u"one two three four", &Font, OneLine, false);
  EXPECT_GT(Wrapped.Height(), OneLine.Height());
  EXPECT_GT(OneLine.Width(), 40) << "without wrapping the line runs on";

  // The two texts go into separate columns, 0 to 40 and 60 to 100, so that their ink can be told
  // apart afterwards.
  R.DrawText(u"one two three four", TRect(0, 0, 40, 80), Black, &Font, taLeftJustify, taAlignTop, true);
  R.DrawText(u"one two three four", TRect(60, 0, 100, 80), Black, &Font, taLeftJustify, taAlignTop, false);
  R.EndPaint();
  // Returns the lowest row with any ink between the two columns, or -1 if there is none. The last
  // check of the test relies on the -1: without it, an unwrapped text that was not drawn at all
  // would satisfy the comparison.
  auto LastInkRow = [&](Integer Left, Integer Right) {
    Integer Last = -1;
    for (Integer Y = 0; Y < 80; ++Y)
      for (Integer X = Left; X < Right; ++X)
        if (Target->Colors()[Y * 120 + X].A) Last = Y;
    return Last;
  };
  EXPECT_GT(LastInkRow(0, 40), LastInkRow(60, 100)) << "wrapped lines go further down";
  EXPECT_GE(LastInkRow(60, 100), 0);
}

TEST_F(GdiplusRender, ARasterFaceGivesAFontNamedTahoma) {
  TFont Font;
  Font.SetName(u"OXC Test Bitmap");
  LOGFONTW LogFont{};
  GetObjectW(Font.Handle(), sizeof(LogFont), &LogFont);
  GpFont* Direct = nullptr;
  // Confirms first that GDI+ itself refuses this face. Otherwise the cache would have no reason to
  // fall back and the test would show nothing.
  const GpStatus Status = GdipCreateFontFromLogfontW(oxMeasureCanvas()->Handle(), &LogFont, &Direct);
  // Deleted before the assertion, because a failing ASSERT returns from the test at once and would
  // leave the font behind.
  if (Direct) GdipDeleteFont(Direct);
  ASSERT_EQ(Status, NotTrueTypeFont) << "the bitmap fixture face has no outlines";
  // The font belongs to the cache, so it is not deleted here; TearDown releases it.
  GpFont* Made = TOXCGdiplusResourcesCache::Font(&Font);
  ASSERT_NE(Made, nullptr);
  GpGraphics* Graphics = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(oxMeasureCanvas()->Handle(), &Graphics), Ok);
  LOGFONTW Read{};
  EXPECT_EQ(GdipGetLogFontW(Made, Graphics, &Read), Ok);
  GdipDeleteGraphics(Graphics);
  EXPECT_EQ(UnicodeString(Read.lfFaceName), u"Tahoma");
}

// ---------------------------------------------------------------------------------------------
// The caches and the quality switches

TEST_F(GdiplusRender, CachesHandOutOneObjectPerKeyAndEvictTheOldest) {
  const struct {
    const char* Name;
    Integer Capacity;
    // Turns a number into a key of its own. The object handed out stays the property of the cache
    // and is gone after Free, so these pointers are compared but not released.
    std::function<void*(Integer)> Get;
  } Cases[] = {
      {"brushes", TOXCGdiplusResourcesCache::BrushCapacity,
       [](Integer I) -> void* { return TOXCGdiplusResourcesCache::Brush(0xFF000000 | TAlphaColor(I)); }},
      {"pens", TOXCGdiplusResourcesCache::PenCapacity,
       [](Integer I) -> void* { return TOXCGdiplusResourcesCache::Pen(Red, ssDash, Single(I + 1)); }},
      {"fonts", TOXCGdiplusResourcesCache::FontCapacity,
       [](Integer I) -> void* {
         TFont Font;
         // Each number gives another height and so another key. The TFont is destroyed on return,
         // so the cached font cannot depend on it.
         Font.SetHeight(-(8 + I));
         return TOXCGdiplusResourcesCache::Font(&Font);
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Counted anew for each cache. Every key costs exactly one GDI+ object, so a full cache shows
    // as Start plus its capacity.
    const Integer Start = GdiplusLiveObjects();
    void* First = C.Get(0);
    EXPECT_EQ(C.Get(0), First);
    for (Integer I = 1; I < C.Capacity; ++I)
      C.Get(I);
    EXPECT_EQ(GdiplusLiveObjects(), Start + C.Capacity);
    EXPECT_EQ(C.Get(0), First) << "still cached while the cache is not over full";
    C.Get(C.Capacity);  // evicts the first
    // From here on only counts are compared. A new object may be given the address of a deleted
    // one, so an equal pointer would not prove that the object was still cached.
    EXPECT_EQ(GdiplusLiveObjects(), Start + C.Capacity);
    C.Get(0);  // made again, evicting the second
    EXPECT_EQ(GdiplusLiveObjects(), Start + C.Capacity);
    TOXCGdiplusResourcesCache::Free();
    EXPECT_EQ(GdiplusLiveObjects(), Start);
  }
  GpPen* Pen = TOXCGdiplusResourcesCache::Pen(Red, ssDashDot, 2);
  GpDashStyle Dash = DashStyleSolid;
  ASSERT_EQ(GdipGetPenDashStyle(Pen, &Dash), Ok);
  EXPECT_EQ(Dash, DashStyleDashDot);
}

TEST_F(GdiplusRender, QualitySwitchesMapToTheGraphicsModes) {
  TOwned<TOXCDib> Target = TOXCDib::Create(4, 4);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  const struct {
    TOXCBoolean Value;
    GpSmoothingMode Smoothing;
    GpTextRenderingHint Hint;
    GpInterpolationMode Interpolation;
    GpPixelOffsetMode Offset;
  } Cases[] = {
      {TOXCBoolean::Default, SmoothingModeDefault, TextRenderingHintSystemDefault, InterpolationModeDefault,
       PixelOffsetModeDefault},
      {TOXCBoolean::False, SmoothingModeNone, TextRenderingHintSingleBitPerPixel,
       InterpolationModeNearestNeighbor, PixelOffsetModeHalf},
      {TOXCBoolean::True, SmoothingModeHighQuality, TextRenderingHintAntiAliasGridFit,
       InterpolationModeHighQuality, PixelOffsetModeNone},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Value));
    // Three switches control four modes: the text hint has no switch of its own here and changes
    // along with the others. All are set to the same value before the modes are read back from the
    // graphics.
    R.SetGeometrySmoothing(C.Value);
    R.SetImageSmoothing(C.Value);
    R.SetPixelOffset(C.Value);
    GpSmoothingMode Smoothing{};
    GpTextRenderingHint Hint{};
    GpInterpolationMode Interpolation{};
    GpPixelOffsetMode Offset{};
    GdipGetSmoothingMode(R.Graphics(), &Smoothing);
    GdipGetTextRenderingHint(R.Graphics(), &Hint);
    GdipGetInterpolationMode(R.Graphics(), &Interpolation);
    GdipGetPixelOffsetMode(R.Graphics(), &Offset);
    EXPECT_EQ(Smoothing, C.Smoothing);
    EXPECT_EQ(Hint, C.Hint);
    EXPECT_EQ(Interpolation, C.Interpolation);
    EXPECT_EQ(Offset, C.Offset);
  }
  R.EndPaint();
}

TEST_F(GdiplusRender, GdiDrawGivesTheDCBackAlsoWhenTheProcedureRaises) {
  TOwned<TOXCDib> Target = TOXCDib::Create(8, 8);
  TOXCGdiplusRender R;
  R.BeginPaint(Target->Handle());
  HDC Lent = nullptr;
  // GDI+ refuses to draw on a graphics while its DC is lent out. GdiDraw must therefore release
  // the DC on the way out of an exception too, and let the exception through to the caller.
  EXPECT_THROW(R.GdiDraw([&](HDC DC, TRect&) {
    Lent = DC;
    throw std::runtime_error("drawing failed");
  }),
               std::runtime_error);
  // Shows that the procedure really ran and had a DC when it raised.
  EXPECT_NE(Lent, nullptr);
  // A DC not given back would keep the graphics busy and this fill would be lost.
  R.FillRectangle(0, 0, 4, 4, Red);
  R.GdiDraw([](HDC DC, TRect& Changed) {
    Changed = TRect(4, 4, 8, 8);
    RECT Box{4, 4, 8, 8};
    HBRUSH Brush = CreateSolidBrush(0x00FF0000);  // blue as a TColor
    FillRect(DC, &Box, Brush);
    DeleteObject(Brush);
  });
  // Checks the return of the DC a second time, now after a procedure that ended normally.
  R.FillRectangle(0, 4, 4, 8, Green);
  R.EndPaint();
  EXPECT_EQ(At(*Target, 1, 1), Red);
  // Plain GDI fills do not maintain the alpha byte, so only the colour part is compared.
  EXPECT_EQ(At(*Target, 5, 5) & 0xFFFFFF, Blue & 0xFFFFFF) << "GDI drew through the lent DC";
  EXPECT_EQ(At(*Target, 1, 5), Green);
}

// ---------------------------------------------------------------------------------------------
// The paint canvas

TEST_F(GdiplusRender, PaintCanvasSessionsNestAndEndInReverse) {
  TOwned<TOXCDib> Outer = TOXCDib::Create(4, 4);
  TOwned<TOXCDib> Inner = TOXCDib::Create(4, 4);
  TOXCGdiplusPaintCanvas Canvas;
  Canvas.BeginPaint(Outer->Handle());
  GpGraphics* First = Canvas.Graphics();
  ASSERT_NE(First, nullptr);
  Canvas.BeginPaintRect(Inner->Handle(), TRect(), TRect());
  EXPECT_NE(Canvas.Graphics(), First);
  // Depth counts the outer sessions put aside, which is 1 with two sessions open, while the lock
  // is taken once for each session and stands at 2.
  EXPECT_EQ(Canvas.Depth(), 1);
  EXPECT_EQ(Canvas.Lock().RecursionCount(), 2);
  Canvas.FillRectangle(0, 0, 2, 2, Red);
  Canvas.EndPaint();
  EXPECT_EQ(Canvas.Graphics(), First) << "the outer session is current again";
  Canvas.FillRectangle(2, 2, 4, 4, Blue);
  Canvas.EndPaint();
  EXPECT_EQ(Canvas.Graphics(), nullptr);
  EXPECT_EQ(Canvas.Depth(), 0);
  EXPECT_EQ(Canvas.Lock().RecursionCount(), 0);
  EXPECT_EQ(At(*Inner, 1, 1), Red);
  // This check and the one on the outer DIB's (1, 1) show that neither fill ended up in the other
  // session's target.
  EXPECT_EQ(At(*Inner, 3, 3), 0u);
  EXPECT_EQ(At(*Outer, 3, 3), Blue);
  EXPECT_EQ(At(*Outer, 1, 1), 0u);
}

TEST_F(GdiplusRender, AnotherThreadsSessionWaitsUntilTheHolderEndsItsOwn) {
  TOwned<TOXCDib> Mine = TOXCDib::Create(4, 4);
  TOwned<TOXCDib> Theirs = TOXCDib::Create(4, 4);
  TOXCGdiplusPaintCanvas Canvas;
  Canvas.BeginPaint(Mine->Handle());
  // Opened twice by the same thread, which the lock allows, so that the first EndPaint can show
  // that closing the inner session does not yet let anyone else in.
  Canvas.BeginPaint(Mine->Handle());
  std::atomic<bool> Started{false}, Entered{false};
  std::thread Other([&] {
    // Set before the call that is expected to block, so the main thread knows that the other one
    // is running before it starts checking that it stays out.
    Started = true;
    Canvas.BeginPaint(Theirs->Handle());
    Entered = true;
    Canvas.FillRectangle(0, 0, 4, 4, Green);
    Canvas.EndPaint();
  });
  ASSERT_TRUE(WaitUntil([&] { return Started.load(); }));
  // Gives the other thread time to get in if the lock did not hold it. Started alone says nothing
  // about that, since it is set before BeginPaint.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Entered) << "entered while the first thread painted";
  Canvas.EndPaint();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Entered) << "entered while the outer session was still open";
  Canvas.EndPaint();
  EXPECT_TRUE(WaitUntil([&] { return Entered.load(); }));
  // Joined before the pixels are read: Entered is set before the fill, so it does not mean that
  // the drawing is finished.
  Other.join();
  EXPECT_EQ(At(*Theirs, 2, 2), Green);
  EXPECT_EQ(Canvas.Graphics(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The stream adapter

TEST_F(GdiplusRender, StreamStatClearsTheWholeRecord) {
  auto* Memory = new TMemoryStream;
  Memory->SetSize(Int64(37));
  // With soOwned the adapter takes over the memory stream, and the interface pointer releases the
  // adapter, so neither is deleted by hand.
  TIntfPtr<IStream> Stream(new TOXCGdiplusStream(Memory, soOwned));
  STATSTG Stat;
  // Filled with a pattern first, so that any field Stat leaves untouched shows up as 0xABABABAB
  // and not as a zero that happened to be there.
  std::memset(static_cast<void*>(&Stat), 0xAB, sizeof(Stat));
  ASSERT_EQ(Stream->Stat(&Stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(Stat.type, STGTY_STREAM);
  EXPECT_EQ(Stat.cbSize, 37u);
  EXPECT_EQ(Stat.pwcsName, nullptr);
  EXPECT_EQ(Stat.grfMode, 0u);
  EXPECT_EQ(Stat.mtime.dwLowDateTime, 0u);
  EXPECT_EQ(Stat.reserved, 0u);
  // A null record must be answered with an error code, as COM callers expect, and not be written
  // to.
  EXPECT_EQ(Stream->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Encoders by MIME type

TEST_F(GdiplusRender, EncodersAreFoundByMimeTypeAndImagesSavedThroughThem) {
  TGUID Jpeg, Jpg, Png, Upper;
  ASSERT_TRUE(GpGetEncoderClsid(u"image/jpeg", Jpeg));
  ASSERT_TRUE(GpGetEncoderClsid(u"image/jpg", Jpg)) << "image/jpg falls back to image/jpeg";
  EXPECT_EQ(Jpg, Jpeg);
  ASSERT_TRUE(GpGetEncoderClsid(u"image/png", Png));
  ASSERT_TRUE(GpGetEncoderClsid(u"IMAGE/Png", Upper)) << "without regard to case";
  EXPECT_EQ(Upper, Png);
  EXPECT_NE(Png, Jpeg);
  TGUID None;
  EXPECT_FALSE(GpGetEncoderClsid(u"image/tiff", None));
  EXPECT_FALSE(GpGetEncoderClsid(u"", None));

  // Valid as premultiplied: no colour channel is larger than the alpha of 0x80.
  std::vector<DWORD> Words(4 * 3, 0x80402010u);
  GpBitmap* Bitmap = GpCreateBitmap(4, 3, Words.data(), PixelFormat32bppPARGB);
  ASSERT_NE(Bitmap, nullptr);
  // Disposes the bitmap on every way out, including a failing ASSERT, which returns early.
  TScopeExit Dispose([Bitmap] { GdipDisposeImage(Bitmap); });
  TMemoryStream Stream;
  GpSaveImageToStream(Bitmap, &Stream, u"image/png", nullptr);
  ASSERT_GT(Stream.Size(), 8);
  // The PNG signature opens with the byte 0x89 and the letters PNG. The hex escape ends before the
  // P, since P is not a hex digit.
  EXPECT_EQ(std::memcmp(Stream.Memory(), "\x89PNG", 4), 0);

  // A JPEG through image/jpg with its quality parameter.
  TMemoryStream Jpegs;
  Integer Quality = 90;
  EncoderParameters Parameters;
  Parameters.Count = 1;
  Parameters.Parameter[0].Guid = EncoderQuality;
  Parameters.Parameter[0].NumberOfValues = 1;
  Parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
  // Only the address is stored, so Quality must live until the save has finished. The type Long
  // stands for a 32-bit value, which is what an Integer holds.
  Parameters.Parameter[0].Value = &Quality;
  GpSaveImageToStream(Bitmap, &Jpegs, u"image/jpg", &Parameters);
  ASSERT_GT(Jpegs.Size(), 2);
  // FF D8 is the marker that starts a JPEG, so the parameters and the image/jpg alias did lead to
  // the JPEG encoder.
  EXPECT_EQ(std::memcmp(Jpegs.Memory(), "\xFF\xD8", 2), 0);

  TMemoryStream Nothing;
  ExpectRaises<EOXCImageFormatError>([&] { GpSaveImageToStream(Bitmap, &Nothing, u"image/tiff", nullptr); },
                                     u"GDI+ has no codec for the \"image/tiff\" mime-type");
  // The encoder is looked up before anything is written, so an unknown type leaves the stream
  // empty.
  EXPECT_EQ(Nothing.Size(), 0);
  // A failed save raises with GDI+'s status.
  try {
    // The type is known here, so the lookup succeeds and it is GDI+ that refuses the null image.
    // That gives the exception carrying a status, not the one about a missing codec.
    GpSaveImageToStream(nullptr, &Nothing, u"image/png", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EGdipException& E) {
    EXPECT_EQ(E.Status(), InvalidParameter);
  }
}
