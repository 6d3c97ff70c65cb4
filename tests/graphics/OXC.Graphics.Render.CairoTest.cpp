/*
 * Exercises the cairo render through real sessions: a test opens one over a DIB's DC or its bare
 * pixels, draws, closes it, then reads the DIB back and compares pixels with worked-out values.
 * Shared typed suites run in two setups, chosen by traits that differ in how a session opens. The
 * fixture's own tests cover sessions and locking, clips, dashes, image buffers, transforms and
 * recorded paths. They draw through a render held by the fixture, so begin and end calls must pair
 * up; the fixture checks afterwards that the lock and the GDI object count are back where they
 * started.
 */
#include "graphics/OXC.Graphics.Render.Cairo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "TestWait.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/RenderConformance.h"
#include "platform/win/GdiTestSupport.h"

// ---------------------------------------------------------------------------------------------
// The conformance suites, on sessions over a DC and over a DIB canvas without one, with the one
// difference cairo has: a clip that cannot tell what is visible. The checkerboard is anchored at
// its rectangle, as the contract asks.

namespace {

struct TCairoRenderTraits : TRenderConformanceTraits {
  static TOwned<TOXC2DRender> Create() { return MakeOwned<TOXCCairoRender>(); }
  // Overrides the suites' expectation about visibility tests: with cairo a rectangle outside the
  // clip is still reported as visible.
  static constexpr bool AlwaysVisible = true;
};

// The session straight over the DIB's pixels. The canvas is only read when the session opens.
struct TCairoDibCanvasTraits : TCairoRenderTraits {
  // Canvas dies when this function returns while the session stays open, so the session may depend
  // only on Target's pixels. Target therefore has to outlive the matching EndPaint.
  static void BeginPaint(TOXC2DRender& Render, TOXCDib& Target) {
    TOXCDibCanvas Canvas(&Target);
    Render.BeginPaintCanvas(&Canvas);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Cairo, RenderRules, TCairoRenderTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(Cairo, RenderPixels, TCairoRenderTraits);
// The prefix has to differ from the one above, because the same suites are instantiated twice in
// one program and googletest tells the instances apart by prefix.
INSTANTIATE_TYPED_TEST_SUITE_P(CairoDibCanvas, RenderRules, TCairoDibCanvasTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(CairoDibCanvas, RenderPixels, TCairoDibCanvasTraits);

namespace {

using namespace RenderConformanceSupport;

// The raw pixel, premultiplied as it lies in memory. Rows follow each other from the top without
// padding: in a DIB 8 wide, (3, 1) is index 1 * 8 + 3 = 11. Nothing checks the range, so X and Y
// must lie inside the DIB.
TOXCPixel32 PixelOf(const TOXCDib& Dib, Integer X, Integer Y) {
  return Dib.Colors()[Y * Dib.Width() + X];
}

// The pixel as a colour value, for comparison with constants such as Red. Tests of
// half-transparent results take PixelOf and Near instead, to allow for rounding.
TAlphaColor At(const TOXCDib& Dib, Integer X, Integer Y) {
  return oxAlphaColorFromPixel(PixelOf(Dib, X, Y));
}

// The bounds of the pixels that are not 0; empty when there are none.
TRect Painted(const TOXCDib& Dib) {
  // Right and bottom are exclusive, hence the X + 1 and Y + 1. Only the outline is told, not holes
  // or gaps: painted pixels at (2, 2) and (9, 9) alone already give (2, 2, 10, 10).
  TRect Bounds;
  bool Any = false;
  for (Integer Y = 0; Y < Dib.Height(); ++Y)
    for (Integer X = 0; X < Dib.Width(); ++X)
      if (At(Dib, X, Y) != 0) {
        // The first hit must replace Bounds rather than widen it; otherwise the initial rectangle
        // would be counted as painted.
        Bounds = Any ? TRect(std::min(Bounds.Left, X), std::min(Bounds.Top, Y), std::max(Bounds.Right, X + 1),
                             std::max(Bounds.Bottom, Y + 1))
                     : TRect(X, Y, X + 1, Y + 1);
        Any = true;
      }
  return Bounds;
}

// Every test leaves as many GDI objects as it found, and the render's lock free. The clip regions'
// pool, which keeps the handles given back to it, is emptied on both sides.
class CairoRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool is emptied before counting, so that handles kept from an earlier test do not enter
    // the starting number.
    TOXCRegionManager::Finalize();
    FGdi = LiveObjects();
  }
  // Runs after the test body's locals are gone, so their DIBs and canvases no longer count. R
  // itself is alive at both counts and cancels out.
  void TearDown() override {
    EXPECT_EQ(R.Lock().RecursionCount(), 0) << "a session left open";
    TOXCRegionManager::Finalize();
    EXPECT_EQ(LiveObjects(), FGdi) << "GDI objects left behind";
  }

  // One session over the whole of Target's DC.
  void Paint(TOXCDib& Target, const std::function<void(TOXCCairoRender&)>& Draw) {
    // A fatal assertion inside Draw returns only from the lambda, so EndPaint still runs and the
    // lock is released. An exception from Draw would skip it.
    R.BeginPaintDC(Target.Handle(), Target.ClientRect());
    Draw(R);
    R.EndPaint();
  }

  // Built before SetUp and destroyed after TearDown. Tests reuse it for several sessions, so state
  // carried from one session to the next shows up too.
  TOXCCairoRender R;

 private:
  // The number of GDI objects at the end of SetUp, which TearDown must find again.
  DWORD FGdi = 0;
};

// ---------------------------------------------------------------------------------------------
// The shared instance and the names

TEST_F(CairoRender, TheSharedInstanceLivesFromStartToEndAndTheClassMakesMore) {
  TOXCCairoRender* Shared = oxCairoRender();
  ASSERT_NE(Shared, nullptr);
  EXPECT_EQ(Shared->ClassName(), u"TOXCCairoRender");
  EXPECT_EQ(Shared->GetDisplayName(), u"Cairo Graphics");
  EXPECT_EQ(Shared->GetShortName(), u"Cairo");
  // The scene window makes its own renders the same way, by the class.
  TOwned<TObject> ByClass(TOXCCairoRender::StaticClass()->Factory());
  ASSERT_NE(ByClass, nullptr);
  EXPECT_TRUE(ByClass->Is<TOXCCairoRender>());
  // Two instances of the class must be distinguishable by their identifiers.
  EXPECT_NE(static_cast<TOXCCairoRender*>(ByClass.get())->RenderID(), Shared->RenderID());

  // The end frees it; a new start makes another.
  FinalizeCairoRender();
  // From here on Shared points to a freed object and must not be used; the accessor is asked again
  // instead.
  EXPECT_EQ(oxCairoRender(), nullptr);
  // Besides being checked, the restart leaves a shared instance in place for whatever runs later
  // in the process.
  InitializeCairoRender();
  ASSERT_NE(oxCairoRender(), nullptr);
  EXPECT_TRUE(oxCairoRender()->Is<TOXCCairoRender>());
}

// ---------------------------------------------------------------------------------------------
// Sessions

TEST_F(CairoRender, TheDCsWindowOriginBecomesTheRendersAndComesBackAtEndPaint) {
  // The DIB holds device pixels; a logical pixel p lies at device p - window origin.
  const struct {
    const char* Name;
    TPoint WindowOrigin;
    TRectF Fill;
    // Expected bounds in bitmap pixels: logical 10 under the origin 10 lands at 10 - 10 = 0, and
    // logical 0 under the origin -10 at 0 + 10 = 10. An empty rectangle means nothing lands on the
    // bitmap.
    TRect Device;
  } Cases[] = {
      {"origin (10, 20), logical 10..14 x 20..24", {10, 20}, {10, 20, 15, 25}, {0, 0, 5, 5}},
      {"origin (-10, -20), logical 0..4", {-10, -20}, {0, 0, 5, 5}, {10, 20, 15, 25}},
      {"origin (0, 0)", {0, 0}, {0, 0, 5, 5}, {0, 0, 5, 5}},
      // Logical 0..4 under the origin (10, 20) lie left of and above the bitmap, as GDI puts them.
      {"origin (10, 20), logical 0..4", {10, 20}, {0, 0, 5, 5}, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOwned<TOXCDib> Target = TOXCDib::Create(40, 40);
    HDC DC = Target->Handle();
    // Has to come before BeginPaint, which takes the origin over when the session opens.
    SetWindowOrgEx(DC, C.WindowOrigin.X, C.WindowOrigin.Y, nullptr);
    R.BeginPaint(DC);
    EXPECT_EQ(R.Origin(), C.WindowOrigin);
    POINT During{};
    // While the session is open the DC's origin is zero and the render does the shifting. Were
    // both to apply it, the drawing would be moved twice.
    GetWindowOrgEx(DC, &During);
    EXPECT_EQ(TPoint(During.x, During.y), TPoint(0, 0)) << "cairo does not follow the DC's origin";
    R.FillRectangle(C.Fill.Left, C.Fill.Top, C.Fill.Right, C.Fill.Bottom, Red);
    R.EndPaint();
    POINT After{};
    GetWindowOrgEx(DC, &After);
    EXPECT_EQ(TPoint(After.x, After.y), C.WindowOrigin);
    EXPECT_EQ(Painted(*Target), C.Device);
    // With nothing painted there is no corner pixel to probe.
    if (!C.Device.IsEmpty()) {
      EXPECT_EQ(At(*Target, C.Device.Left, C.Device.Top), Red);
    }
    SetWindowOrgEx(DC, 0, 0, nullptr);
  }
}

TEST_F(CairoRender, ASessionOnADCIsClippedToTheUpdateRectangleAlone) {
  TOwned<TOXCDib> Target = TOXCDib::Create(32, 32);
  HDC DC = Target->Handle();
  // The DC's own clip is not taken on this road, only the update rectangle, moved by the origin.
  IntersectClipRect(DC, 0, 0, 4, 4);
  // Set after the clip, so the clip stays at device 0..4. The update rectangle (12, 12, 20, 16)
  // minus the origin (2, 2) is (10, 10, 18, 14), which does not touch that clip: had the clip been
  // honoured, nothing would be painted.
  SetWindowOrgEx(DC, 2, 2, nullptr);
  R.BeginPaintRect(DC, TRect(0, 0, 100, 100), TRect(12, 12, 20, 16));
  R.FillRectangle(0, 0, 40, 40, Blue);
  R.EndPaint();
  EXPECT_EQ(Painted(*Target), TRect(10, 10, 18, 14));
}

TEST_F(CairoRender, ACanvasSessionTakesTheDCsClip) {
  HRGN Two = CreateRectRgn(2, 2, 6, 6);
  HRGN Second = CreateRectRgn(20, 10, 24, 30);
  // CombineRgn accepts its target as a source, so Two grows in place. Second has been copied into
  // it and can be deleted at once.
  CombineRgn(Two, Two, Second, RGN_OR);
  DeleteObject(Second);
  const struct {
    const char* Name;
    // Prepares the DC's clip before the session opens. SelectClipRgn works with a copy of the
    // region, so Two stays the test's to delete.
    std::function<void(HDC)> Clip;
    std::vector<TRect> Inside;  // the painted pixels are exactly these
  } Cases[] = {
      {"no clip region: the whole DIB", [](HDC) {}, {TRect(0, 0, 32, 32)}},
      {"an empty region clips everything away", [](HDC DC) { IntersectClipRect(DC, 5, 5, 5, 9); }, {}},
      {"a simple region clips to its box",
       [](HDC DC) { IntersectClipRect(DC, 3, 4, 9, 12); },
       {TRect(3, 4, 9, 12)}},
      {"a complex region to the union of its rectangles",
       [&](HDC DC) { SelectClipRgn(DC, Two); },
       {TRect(2, 2, 6, 6), TRect(20, 10, 24, 30)}},
      {"the clip in logical units of a moved origin",
       [](HDC DC) {
         // With the origin at (4, 4), the logical clip 8..12 is device 4..8 on both axes.
         SetWindowOrgEx(DC, 4, 4, nullptr);
         IntersectClipRect(DC, 8, 8, 12, 12);
       },
       {TRect(4, 4, 8, 8)}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOwned<TOXCDib> Target = TOXCDib::Create(32, 32);
    TOXCDibCanvas* Canvas = Target->Canvas();
    // The canvas must already have a DC here, since this test is about the clip held by that DC
    // and not about a session over bare pixels.
    ASSERT_TRUE(Canvas->HandleAllocated());
    C.Clip(Canvas->Handle());
    R.BeginPaintCanvas(Canvas);
    // Far larger than the DIB on all sides, so the clip and the bitmap's edges are the only limits
    // to what is painted.
    R.FillRectangle(-100, -100, 100, 100, Green);
    R.EndPaint();
    for (Integer Y = 0; Y < 32; ++Y)
      for (Integer X = 0; X < 32; ++X) {
        // Compared pixel by pixel because the bounds would not tell two separate rectangles from
        // the one box around them.
        bool Expected = false;
        for (const TRect& In : C.Inside)
          Expected = Expected || In.Contains(TPoint(X, Y));
        ASSERT_EQ(At(*Target, X, Y), Expected ? Green : 0u) << X << "," << Y;
      }
  }
  // The test created the region and has to free it, or the count in TearDown would be one too
  // high.
  DeleteObject(Two);
}

TEST_F(CairoRender, AHandleLessDibCanvasIsDrawnIntoDirectly) {
  TOwned<TOXCDib> Target = TOXCDib::Create(16, 16);
  // A canvas built directly on the DIB has no DC of its own yet, which is what selects the session
  // over the pixels.
  TOXCDibCanvas Canvas(Target.get());
  Canvas.SetClipRectangle(TRect(2, 2, 10, 10));
  R.ModifyOrigin(5, 5);  // a session over the pixels starts at origin 0,0
  // Counted after the DIB exists, so that only objects made by the session itself would change the
  // number.
  const DWORD Objects = LiveObjects();
  R.BeginPaintCanvas(&Canvas);
  EXPECT_EQ(R.Origin(), TPoint(0, 0));
  EXPECT_NE(R.Surface(), nullptr);
  // Half-transparent red: alpha 0x80 is 128, and red premultiplied is 255 * 128 / 255 = 128.
  // Stored in the order blue, green, red, alpha this is {0, 0, 128, 128}.
  R.FillRectangle(0, 0, 16, 16, 0x80FF0000);
  R.EndPaint();
  EXPECT_EQ(LiveObjects(), Objects) << "no DC was made";
  EXPECT_FALSE(Canvas.HandleAllocated());
  EXPECT_EQ(R.Surface(), nullptr);
  EXPECT_EQ(Painted(*Target), TRect(2, 2, 10, 10)) << "the canvas's clip rectangle";
  EXPECT_TRUE(Near(PixelOf(*Target, 5, 5), TOXCPixel32{0, 0, 128, 128}, 1))
      << "premultiplied: " << Text(PixelOf(*Target, 5, 5));

  // An empty DIB's canvas opens a session that draws nothing.
  TOwned<TOXCDib> Empty = TOXCDib::CreateEmpty();
  TOXCDibCanvas EmptyCanvas(Empty.get());
  // The session must still be closed although there is nothing to draw on, as it holds the lock
  // like any other; TearDown would see it left open.
  R.BeginPaintCanvas(&EmptyCanvas);
  R.FillRectangle(0, 0, 16, 16, Red);
  R.EndPaint();
}

TEST_F(CairoRender, ARecursiveSessionIsRefusedAndLeavesTheOpenOneAsItWas) {
  TOwned<TOXCDib> Target = TOXCDib::Create(8, 8);
  TOwned<TOXCDib> Other = TOXCDib::Create(8, 8);
  R.BeginPaintDC(Target->Handle(), Target->ClientRect());
  // Kept to show that a refused call neither replaces nor closes the context of the open session.
  cairo_t* Open = R.Context();
  ASSERT_EQ(R.Lock().RecursionCount(), 1);
  // Each way of opening a session is tried, on a DC as well as on pixels, since each must refuse
  // by itself.
  const struct {
    const char* Name;
    std::function<void()> Begin;
  } Cases[] = {
      {"BeginPaintDC", [&] { R.BeginPaintDC(Other->Handle(), Other->ClientRect()); }},
      {"BeginPaint", [&] { R.BeginPaint(Other->Handle()); }},
      {"BeginPaintCanvas over the pixels",
       [&] {
         TOXCDibCanvas Canvas(Other.get());
         R.BeginPaintCanvas(&Canvas);
       }},
  };
  for (const auto& C : Cases) {
    ExpectRaises<EInvalidGraphicOperation>(C.Begin, u"TOXCCairoRender recursive calls not yet supported",
                                           C.Name);
    // The lock lets its own thread in again, so a refused call has to take back its entry. A count
    // left at 2 would still be 1 after the single EndPaint below, and other threads would stay
    // shut out.
    EXPECT_EQ(R.Lock().RecursionCount(), 1) << C.Name;
    EXPECT_EQ(R.Context(), Open) << C.Name;
  }
  R.FillRectangle(0, 0, 2, 2, Red);
  R.EndPaint();
  EXPECT_EQ(R.Lock().RecursionCount(), 0);
  EXPECT_EQ(At(*Target, 1, 1), Red) << "the open session still drew into its own target";
  EXPECT_EQ(Painted(*Other), TRect());
}

TEST_F(CairoRender, ASecondThreadsSessionWaitsForTheFirstToEnd) {
  TOwned<TOXCDib> First = TOXCDib::Create(8, 8);
  TOwned<TOXCDib> Second = TOXCDib::Create(8, 8);
  R.BeginPaintDC(First->Handle(), First->ClientRect());
  // Atomic because both threads touch them without holding the render's lock. Started is set
  // before the blocking call and Entered just after it.
  std::atomic<bool> Started{false}, Entered{false};
  std::thread Other([&] {
    Started = true;
    TOXCDibCanvas Canvas(Second.get());
    R.BeginPaintCanvas(&Canvas);
    Entered = true;
    R.FillRectangle(0, 0, 8, 8, Blue);
    R.EndPaint();
  });
  // Without this wait the pause below might pass before the other thread runs at all, and Entered
  // would be false for the wrong reason.
  ASSERT_TRUE(WaitUntil([&] { return Started.load(); }));
  // However long the holder paints, the other session does not open.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Entered.load());
  R.FillRectangle(0, 0, 8, 8, Red);
  // Must come before the join: the other thread waits for this session to end, so joining first
  // would block both for good.
  R.EndPaint();
  EXPECT_TRUE(WaitUntil([&] { return Entered.load(); }));
  // Only after the join is Second finished and free to be read from this thread.
  Other.join();
  EXPECT_EQ(At(*First, 4, 4), Red);
  EXPECT_EQ(At(*Second, 4, 4), Blue);
}

TEST_F(CairoRender, ADCWithoutASurfaceRaisesAndLeavesTheLockFree) {
  // A null DC gives cairo nothing to draw on, so opening fails partway. The exception must leave
  // neither a context nor a held lock, and no EndPaint follows it.
  ExpectRaises<EInvalidGraphicOperation>([&] { R.BeginPaintDC(nullptr, TRect(0, 0, 4, 4)); },
                                         OXCCairoRenderConst::SNoSurface);
  EXPECT_EQ(R.Context(), nullptr);
  // A session opens afterwards as ever.
  TOwned<TOXCDib> Target = TOXCDib::Create(4, 4);
  Paint(*Target, [](TOXCCairoRender& Render) { Render.FillRectangle(0, 0, 4, 4, Red); });
  EXPECT_EQ(At(*Target, 2, 2), Red);
}

TEST_F(CairoRender, OperationsOutsideASessionDrawNothingAndDoNotFail) {
  TOwned<TOXCDib> Target = TOXCDib::Create(4, 4);
  TFont Font;
  // Without a session there is no transform to apply, so the point must come back unchanged.
  TPointF P(3, 4);
  R.FillRectangle(0, 0, 4, 4, Red);
  R.DrawText(u"Skin", TRect(0, 0, 4, 4), Red, &Font, taLeftJustify, taAlignTop, false);
  R.ScaleWorldTransform(2, 2);
  R.TransformPoints(&P, 1);
  EXPECT_EQ(P, TPointF(3, 4));
  // Only the top left corner is promised to stay; the size after measuring outside a session is
  // left open.
  TRect Measured(1, 2, 100, 100);
  R.MeasureText(u"Skin", &Font, Measured, false);
  EXPECT_EQ(Measured.TopLeft(), TPoint(1, 2));
  // An EndPaint without a session must not release a lock that was never taken; TearDown checks
  // that the count is 0.
  R.EndPaint();
  EXPECT_EQ(Painted(*Target), TRect());
}

// ---------------------------------------------------------------------------------------------
// The operations

TEST_F(CairoRender, BoxesWithoutWidthAndOnePointListsDrawNothing) {
  const TPoint One[] = {{5, 5}};
  const struct {
    const char* Name;
    std::function<void(TOXCCairoRender&)> Draw;
  } Cases[] = {
      {"DrawRectangle with X2 = X1",
       [](TOXCCairoRender& Render) { Render.DrawRectangle(5, 2, 5, 20, Red, 2, ssSolid); }},
      {"DrawRectangle with Y2 = Y1",
       [](TOXCCairoRender& Render) { Render.DrawRectangle(2, 5, 20, 5, Red, 2, ssSolid); }},
      {"FillRectangle with X2 = X1", [](TOXCCairoRender& Render) { Render.FillRectangle(5, 2, 5, 20, Red); }},
      {"FillRectangle reversed", [](TOXCCairoRender& Render) { Render.FillRectangle(20, 2, 5, 20, Red); }},
      {"DrawLines with one point",
       [&](TOXCCairoRender& Render) { Render.DrawLines(One, 1, Red, 2, ssSolid); }},
      {"DrawEllipse of no height",
       [](TOXCCairoRender& Render) { Render.DrawEllipse(2, 5, 20, 5, Red, 2, ssSolid); }},
      {"FillEllipse of an infinite box",
       [](TOXCCairoRender& Render) {
         Render.FillEllipse(0, 0, std::numeric_limits<Single>::infinity(), 9, Red);
       }},
      {"FillHatchRectangle of cell size 0",
       [](TOXCCairoRender& Render) { Render.FillHatchRectangle(TRect(0, 0, 9, 9), Red, Blue, 0); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOwned<TOXCDib> Target = TOXCDib::Create(24, 24);
    Paint(*Target, [&](TOXCCairoRender& Render) {
      // Errors in a cairo context stick: once its status is bad, later drawing on it is ignored.
      // The small green square that follows therefore proves that the degenerate call did not
      // spoil the context.
      C.Draw(Render);
      // The context still draws afterwards.
      Render.FillRectangle(22, 22, 24, 24, Green);
    });
    // The bounds are exactly the green square, so the call under test left no pixel outside it.
    EXPECT_EQ(Painted(*Target), TRect(22, 22, 24, 24));
  }
}

TEST_F(CairoRender, StrokeStylesDashInMultiplesOfTheWidth) {
  const struct {
    TOXC2DRenderStrokeStyle Style;
    // Lengths alternate between on and off. For a width of 3, a dash is 4 * 3 = 12 and a dot or
    // gap is 3. A single value, as for ssDot, makes cairo use it for both on and off.
    std::vector<Double> Dashes;  // for a width of 3
  } Cases[] = {
      {ssSolid, {}},
      {ssDash, {12, 3}},
      {ssDot, {3}},
      {ssDashDot, {12, 3, 3, 3}},
      {ssDashDotDot, {12, 3, 3, 3, 3, 3}},
  };
  TOwned<TOXCDib> Target = TOXCDib::Create(40, 8);
  Paint(*Target, [&](TOXCCairoRender& Render) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(static_cast<int>(C.Style));
      // The settings stay on the context after the line is drawn, which is why they can be read
      // back below. Each style must also clear the dashes of the one before.
      Render.DrawLine(0, 4, 40, 4, Red, 3, C.Style);
      ASSERT_EQ(cairo_get_dash_count(Render.Context()), Integer(C.Dashes.size()));
      std::vector<Double> Dashes(C.Dashes.size());
      // A value cairo would not return here, so the 0 expected below must have been written by the
      // call.
      Double Offset = -1;
      cairo_get_dash(Render.Context(), Dashes.data(), &Offset);
      EXPECT_EQ(Dashes, C.Dashes);
      EXPECT_EQ(Offset, 0);
      EXPECT_EQ(cairo_get_line_width(Render.Context()), 3);
    }
  });
  // A dash of 12 on, 3 off along the line from x = 0.
  Target->Reset();
  // With a width of 2 the pattern is 8 on and 2 off: x = 3 lies in the first dash, 9 in the gap
  // from 8 to 10 and 11 in the next dash. Centred on y = 4, the line covers rows 3 and 4.
  Paint(*Target, [](TOXCCairoRender& Render) { Render.DrawLine(0, 4, 40, 4, Red, 2, ssDash); });
  EXPECT_EQ(At(*Target, 3, 4), Red);
  EXPECT_EQ(At(*Target, 9, 4), 0u) << "the first gap, 8 to 10";
  EXPECT_EQ(At(*Target, 11, 4), Red);
}

TEST_F(CairoRender, StraightPixelsArePremultipliedOnlyInBuffersTheImageOwns) {
  const TOXCPixel32 Straight[] = {{200, 100, 50, 128}, {10, 20, 30, 0}, {40, 80, 120, 255}};
  // Each channel times alpha over 255: 200 * 128 / 255 is about 100. At alpha 0 the colour is lost
  // altogether, and at 255 it stays.
  const TOXCPixel32 Premultiplied[] = {{100, 50, 25, 128}, {0, 0, 0, 0}, {40, 80, 120, 255}};
  // Ignored alpha means that the stored alpha is replaced by 255 and the colours are kept, even
  // for the pixel whose alpha was 0.
  const TOXCPixel32 Opaque[] = {{200, 100, 50, 255}, {10, 20, 30, 255}, {40, 80, 120, 255}};
  const struct {
    const char* Name;
    TAlphaFormat Format;
    TOXC2DRenderSourceUsage Usage;
    const TOXCPixel32* Buffer;  // the caller's buffer afterwards
  } Cases[] = {
      {"straight, lent: copied, the buffer kept", afDefined, suReference, Straight},
      {"straight, copied", afDefined, suCopy, Straight},
      {"straight, given over: premultiplied in place", afDefined, suOwned, Premultiplied},
      {"ignored alpha, lent: copied", afIgnored, suReference, Straight},
      {"ignored alpha, given over: made opaque in place", afIgnored, suOwned, Opaque},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Buffer = TOXCColors::ClonePixels(Straight, 3, 1);
    TOXCPixel32* Pixels = Buffer.get();
    // Releasing prevents a double free, as the image now frees the buffer. Pixels may then be read
    // only while Image lives, which holds to the end of this round.
    if (C.Usage == suOwned) Buffer.release();  // the image takes it over
    TOwned<TOXC2DRenderImage> Image = R.CreateImage(Pixels, 3, 1, C.Format, C.Usage);
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->Data() == nullptr, false) << "a lent buffer that must change is copied";
    for (Integer I = 0; I < 3; ++I)
      EXPECT_TRUE(Near(Pixels[I], C.Buffer[I], 1)) << I << ": " << Text(Pixels[I]);
    // What the image reads is premultiplied in every case.
    const TOXCPixel32* Read = reinterpret_cast<const TOXCPixel32*>(
        cairo_image_surface_get_data(static_cast<TOXCCairoRenderImage*>(Image.get())->Surface()));
    const TOXCPixel32* Expected = C.Format == afIgnored ? Opaque : Premultiplied;
    for (Integer I = 0; I < 3; ++I)
      EXPECT_TRUE(Near(Read[I], Expected[I], 1)) << I << ": " << Text(Read[I]);
  }
  // Premultiplied pixels lent stay lent: the image reads the caller's buffer.
  TOXCPixel32 Lent[] = {{1, 2, 3, 4}};
  TOwned<TOXC2DRenderImage> Borrowing = R.CreateImage(Lent, 1, 1, afPremultiplied, suReference);
  // Data tells whether the image holds a buffer of its own; here it has none, so Lent must outlive
  // the image. Being declared first, it does.
  EXPECT_EQ(Borrowing->Data(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_data(static_cast<TOXCCairoRenderImage*>(Borrowing.get())->Surface()),
            reinterpret_cast<unsigned char*>(Lent));
  // A missing buffer or an empty size yields no image instead of an exception, so callers have to
  // expect null.
  EXPECT_EQ(R.CreateImage(nullptr, 3, 1, afPremultiplied, suCopy), nullptr);
  EXPECT_EQ(R.CreateImage(Lent, 0, 1, afPremultiplied, suCopy), nullptr);
}

TEST_F(CairoRender, ATintPaintsItsColourInTheImagesShape) {
  // A 4 x 4 opaque red square with a transparent hole at (1, 1).
  std::vector<TOXCPixel32> Pixels(16, oxAlphaColorToPixel(Red));
  // Row 1, column 1 of a square 4 wide: 1 * 4 + 1 = 5.
  Pixels[5] = {};
  TOwned<TOXC2DRenderImage> Image = R.CreateImage(Pixels.data(), 4, 4, afPremultiplied, suCopy);
  const struct {
    const char* Name;
    TAlphaColor Tint;
    Byte Alpha;
    TRect Target;
    TRect Source;
    // The image's red must not appear, as the tint replaces it. The tint's alpha and the
    // attributes' alpha multiply: 128 * 128 / 255 is about 64, for the alpha and the premultiplied
    // channel alike.
    TOXCPixel32 Expected;  // inside the shape
  } Cases[] = {
      {"a half-transparent tint, source of the target's size",
       0x800000FF,
       255,
       {0, 0, 4, 4},
       {0, 0, 4, 4},
       {128, 0, 0, 128}},
      {"opaque tint at half the attributes' alpha",
       0xFF0000FF,
       128,
       {0, 0, 4, 4},
       {0, 0, 4, 4},
       {128, 0, 0, 128}},
      {"both halves: a quarter", 0x800000FF, 128, {0, 0, 4, 4}, {0, 0, 4, 4}, {64, 0, 0, 64}},
      {"scaled to twice the size through a mask of the target's size",
       0x8000FF00,
       255,
       {0, 0, 8, 8},
       {0, 0, 4, 4},
       {0, 128, 0, 128}},
  };
  TOwned<TOXC2DRenderImageAttributes> Attributes = R.CreateImageAttributes();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Attributes->SetTintColor(C.Tint);
    Attributes->SetAlpha(C.Alpha);
    TOwned<TOXCDib> Target = TOXCDib::Create(20, 20);
    TRect Placed = C.Target;
    Placed.Offset(6, 6);
    Paint(*Target, [&](TOXCCairoRender& Render) {
      // The origin shift of -2 and the rectangle's shift of +2 cancel out, so the image still
      // lands at Placed. If the mask ignored the origin, it would sit 2 pixels away from the tint
      // and cut off its edges.
      const TPoint Saved = Render.ModifyOrigin(-2, -2);  // the mask moves with the origin
      TRect Moved = Placed;
      Moved.Offset(2, 2);
      Render.DrawImageAttributes(Image.get(), Moved, C.Source, Attributes.get());
      Render.RestoreOrigin(Saved);
    });
    // 1 or 2 here. At twice the size the hole in source pixel (1, 1) covers offsets 2 and 3 on
    // both axes, which the division by Scale maps back to 1.
    const Integer Scale = C.Target.Width() / C.Source.Width();
    EXPECT_EQ(Painted(*Target), Placed);
    for (Integer Y = 0; Y < Placed.Height(); ++Y)
      for (Integer X = 0; X < Placed.Width(); ++X) {
        const bool Hole = X / Scale == 1 && Y / Scale == 1;
        const TOXCPixel32 P = PixelOf(*Target, Placed.Left + X, Placed.Top + Y);
        ASSERT_TRUE(Near(P, Hole ? TOXCPixel32{} : C.Expected, 1)) << X << "," << Y << ": " << Text(P);
      }
  }
}

TEST_F(CairoRender, DrawDibWithoutACacheReadsTheDibsPixelsByTheNearestPixel) {
  // A red and a blue pixel stretched to 8 x 1: the nearest pixel gives a hard edge in the middle
  // even with smoothing asked; through a cached image the smoothing holds and the edge blends.
  TOwned<TOXCDib> Dib = TOXCDib::Create(2, 1);
  Dib->Colors()[0] = oxAlphaColorToPixel(Red);
  Dib->Colors()[1] = oxAlphaColorToPixel(Blue);
  TOwned<TOXCDib> Target = TOXCDib::Create(8, 2);
  // Starts empty and is filled by the first cached draw; the second session below draws from it
  // again.
  TOwned<TOXC2DRenderImage> Cache;
  Paint(*Target, [&](TOXCCairoRender& Render) {
    Render.SetImageSmoothing(TOXCBoolean::True);
    Render.DrawDib(Dib.get(), TRect(0, 0, 8, 1));
    Render.DrawDib(Dib.get(), TRect(0, 1, 8, 2), &Cache);
  });
  for (Integer X = 0; X < 8; ++X)
    EXPECT_EQ(At(*Target, X, 0), X < 4 ? Red : Blue) << X;
  // The centre of target pixel 3 is at 3.5 / 4 = 0.875 in the source. The nearest pixel is still
  // red, but a smoothing filter mixes in blue because the point is past red's centre at 0.5.
  const TOXCPixel32 Edge = PixelOf(*Target, 3, 1);
  EXPECT_GT(Edge.B, 0) << Text(Edge);
  EXPECT_GT(Edge.R, 0) << Text(Edge);
  // Smoothing goes back to Default with the next session.
  Target->Reset();
  Paint(*Target, [&](TOXCCairoRender& Render) {
    // The setting belongs to the session. With it back at Default, even the cached image is drawn
    // with a hard edge.
    EXPECT_EQ(Render.ImageSmoothing(), TOXCBoolean::Default);
    Render.DrawDib(Dib.get(), TRect(0, 1, 8, 2), &Cache);
  });
  for (Integer X = 0; X < 8; ++X)
    EXPECT_EQ(At(*Target, X, 1), X < 4 ? Red : Blue) << X;
}

TEST_F(CairoRender, SmoothingSwitchesCairosAntialiasing) {
  const struct {
    TOXCBoolean Value;
    cairo_antialias_t Expected;
  } Cases[] = {
      {TOXCBoolean::False, CAIRO_ANTIALIAS_NONE},
      {TOXCBoolean::True, CAIRO_ANTIALIAS_SUBPIXEL},
      {TOXCBoolean::Default, CAIRO_ANTIALIAS_DEFAULT},
  };
  TOwned<TOXCDib> Target = TOXCDib::Create(4, 4);
  Paint(*Target, [&](TOXCCairoRender& Render) {
    for (const auto& C : Cases) {
      Render.SetGeometrySmoothing(C.Value);
      // Read from the context itself, since a 4 x 4 picture would hardly tell the modes apart.
      EXPECT_EQ(cairo_get_antialias(Render.Context()), C.Expected) << static_cast<int>(C.Value);
    }
  });
}

TEST_F(CairoRender, TransformChangesOutliveAClippedSectionButLineSettingsDoNot) {
  TOwned<TOXCDib> Target = TOXCDib::Create(32, 16);
  Paint(*Target, [](TOXCCairoRender& Render) {
    // Receives whatever is needed to restore the clip. It stays null for this render, so success
    // is told by the return value and not by the pointer.
    Pointer Clip = nullptr;
    ASSERT_TRUE(Render.IntersectClipRect(TRect(0, 0, 4, 4), Clip));
    EXPECT_EQ(Clip, nullptr);
    // A cairo_restore brings back the matrix together with the clip and the line settings. A
    // transform changed inside the section has to survive RestoreClipRegion all the same, while
    // the antialiasing, dash and width set next must not.
    Render.TranslateWorldTransform(10, 0);
    Render.SetGeometrySmoothing(TOXCBoolean::False);
    Render.DrawLine(0, 0, 1, 1, Red, 5, ssDot);
    Render.RestoreClipRegion(Clip);
    TPointF P(0, 0);
    Render.TransformPoints(&P, 1);
    EXPECT_EQ(P, TPointF(10, 0));
    EXPECT_EQ(cairo_get_antialias(Render.Context()), CAIRO_ANTIALIAS_DEFAULT);
    EXPECT_EQ(cairo_get_dash_count(Render.Context()), 0);
    EXPECT_EQ(cairo_get_line_width(Render.Context()), 2) << "cairo's own default";
    Render.FillRectangle(0, 0, 4, 4, Blue);  // under the translation, and no longer clipped
  });
  // Logical 0..4 moved by 10 is 10..14, wholly outside the former clip of 0..4, so this pixel
  // shows both that the translation was kept and that the clip was lifted.
  EXPECT_EQ(At(*Target, 12, 2), Blue);
  EXPECT_EQ(At(*Target, 2, 2), 0u);
}

TEST_F(CairoRender, TransformsMapTheirFieldsAndRefuseWhatCannotBeInverted) {
  TOwned<TOXCDib> Target = TOXCDib::Create(16, 16);
  Paint(*Target, [](TOXCCairoRender& Render) {
    auto Map = [&Render](Single X, Single Y) {
      TPointF P(X, Y);
      Render.TransformPoints(&P, 1);
      return P;
    };
    // A point maps to x * first + y * third + fifth and x * second + y * fourth + sixth, so (1, 0)
    // goes to (0, 1).
    Render.SetWorldTransform(oxXForm(0, 1, -1, 0, 0, 0));
    EXPECT_EQ(Map(1, 0), TPointF(0, 1)) << "a quarter turn";
    cairo_matrix_t M;
    // Six different values, so that two swapped fields would show. The point (1, 1) maps to 1 + 3
    // + 5 = 9 and 2 + 4 + 6 = 12.
    Render.SetWorldTransform(oxXForm(1, 2, 3, 4, 5, 6));
    cairo_get_matrix(Render.Context(), &M);
    EXPECT_EQ((std::vector<Double>{M.xx, M.yx, M.xy, M.yy, M.x0, M.y0}),
              (std::vector<Double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Map(1, 1), TPointF(9, 12));
    // Back to identity, so that an unchanged (3, 4) below means the refused change had no effect.
    Render.SetWorldTransform(oxXFormIdentity());
    const struct {
      const char* Name;
      std::function<void()> Change;
    } Refused[] = {
        {"scale by 0", [&] { Render.ScaleWorldTransform(0, 0); }},
        {"set a flat transform", [&] { Render.SetWorldTransform(oxXForm(1, 1, 1, 1, 0, 0)); }},
        {"modify by a flat transform", [&] { Render.ModifyWorldTransform(oxXForm(0, 0, 0, 1, 0, 0)); }},
        {"translate by infinity",
         [&] { Render.TranslateWorldTransform(std::numeric_limits<Single>::infinity(), 0); }},
    };
    for (const auto& C : Refused) {
      C.Change();
      EXPECT_EQ(Map(3, 4), TPointF(3, 4)) << C.Name;
      EXPECT_EQ(cairo_status(Render.Context()), CAIRO_STATUS_SUCCESS) << C.Name;
    }
    Render.FillRectangle(0, 0, 2, 2, Red);
  });
  EXPECT_EQ(At(*Target, 1, 1), Red) << "the session still draws";
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST_F(CairoRender, PathsRecordFiguresOfMovesLinesAndArcs) {
  using TPath = TOXCCairoRenderPath;
  TOwned<TOXC2DRenderPath> Owned = R.CreatePath();
  auto& Path = static_cast<TPath&>(*Owned);
  Path.AddLine(0, 0, 10, 0);
  // Starts where the previous line ended, so it continues the figure and adds just one item,
  // without a second move.
  Path.AddLine(10, 0, 10, 10);
  Path.FigureClose();
  ASSERT_EQ(Path.Figures().size(), 1u);
  // No figure is open after closing, so the next item begins a new one.
  EXPECT_EQ(Path.Current(), nullptr);
  {
    const TPath::TFigure& Figure = *Path.Figures()[0];
    // One move, then three lines: the closing one back to the start.
    const struct {
      const char16_t* Class;
      TPointF At;
    } Items[] = {{u"TOXCCairoRenderPath.TMoveTo", {0, 0}},
                 {u"TOXCCairoRenderPath.TLineTo", {10, 0}},
                 {u"TOXCCairoRenderPath.TLineTo", {10, 10}},
                 {u"TOXCCairoRenderPath.TLineTo", {0, 0}}};
    ASSERT_EQ(Figure.size(), std::size(Items));
    for (size_t I = 0; I < Figure.size(); ++I) {
      EXPECT_EQ(Figure[I]->ClassName(), Items[I].Class) << I;
      EXPECT_EQ(TPointF(Figure[I]->X, Figure[I]->Y), Items[I].At) << I;
    }
  }

  // A figure that already ends at its start gets no closing line; FigureStart opens a new one.
  Path.AddLine(20, 20, 30, 20);
  Path.AddLine(30, 20, 20, 20);
  Path.FigureStart();
  ASSERT_EQ(Path.Figures().size(), 2u);
  // One move and two lines. FigureStart by itself adds no entry to the list, which is why the
  // count above is 2 and not 3.
  EXPECT_EQ(Path.Figures()[1]->size(), 3u);

  // An arc of 90 degrees clockwise from 0: from (10, 0) to (0, 10) around the origin; the figure
  // is moved to its start first.
  Path.AddArc(0, 0, 10, 10, 0, 90);
  ASSERT_EQ(Path.Figures().size(), 3u);
  // This reference stays good while items are added later, since the list holds its figures by
  // pointer.
  const TPath::TFigure& Arc = *Path.Figures()[2];
  ASSERT_EQ(Arc.size(), 2u);
  EXPECT_NEAR(Arc[0]->X, 10, 1e-4);
  EXPECT_NEAR(Arc[0]->Y, 0, 1e-4);
  const auto* Item = dynamic_cast<const TPath::TArc*>(Arc[1].get());
  ASSERT_NE(Item, nullptr);
  // The item's X and Y are the arc's end point, 10 * cos 90 = 0 and 10 * sin 90 = 10, the same
  // fields a line uses. That lets the next item tell whether it continues from here. Angles are
  // kept in radians.
  EXPECT_NEAR(Item->X, 0, 1e-4);
  EXPECT_NEAR(Item->Y, 10, 1e-4);
  EXPECT_NEAR(Item->StartAngle, 0, 1e-6);
  EXPECT_NEAR(Item->EndAngle, std::numbers::pi / 2, 1e-6);
  // A line that starts where the arc ended goes on in the same figure.
  Path.AddLine(Item->X, Item->Y, 0, 0);
  EXPECT_EQ(Arc.size(), 3u);
  EXPECT_EQ(Path.Current(), &Arc);
}

TEST_F(CairoRender, PathsReplayWithTheOriginAndFillByNonzeroWinding) {
  // Two squares wound the same way, one inside the other: nonzero winding fills the inner one
  // too. A pie of a quarter circle drawn clockwise from 0 degrees fills the lower right.
  TOwned<TOXC2DRenderPath> Squares = R.CreatePath();
  Squares->AddRect(TRectF(0, 0, 20, 20));
  Squares->AddRect(TRectF(5, 5, 15, 15));
  TOwned<TOXC2DRenderPath> Pie = R.CreatePath();
  // The outline runs from the centre (30, 10) to (40, 10), along the arc to (30, 20), and back to
  // the centre when the figure is closed.
  Pie->AddLine(30, 10, 40, 10);
  Pie->AddArc(30, 10, 10, 10, 0, 90);
  Pie->FigureClose();
  TOwned<TOXC2DRenderPath> Flat = R.CreatePath();
  Flat->AddArc(5, 5, 0, 4, 0, 180);  // an ellipse of no width
  TOwned<TOXCDib> Target = TOXCDib::Create(48, 32);
  Paint(*Target, [&](TOXCCairoRender& Render) {
    // Adds (2, 3) to logical coordinates, and is set after the paths were recorded, so it must
    // take effect when they are replayed.
    const TPoint Saved = Render.ModifyOrigin(2, 3);
    Render.FillPath(Squares.get(), Red);
    Render.FillPath(Pie.get(), Blue);
    // An arc scaled to zero width would need a matrix without an inverse. The green square drawn
    // afterwards shows that the context is still usable.
    Render.DrawPath(Flat.get(), Green, 1, ssSolid);
    Render.RestoreOrigin(Saved);
    Render.FillRectangle(46, 30, 48, 32, Green);
  });
  // Minus the origin this is logical (10, 10), inside both squares. An even-odd fill would leave
  // it empty.
  EXPECT_EQ(At(*Target, 12, 13), Red) << "inside the inner square";
  EXPECT_EQ(At(*Target, 3, 4), Red);
  EXPECT_EQ(At(*Target, 1, 1), 0u);
  // Logical (34, 13) is 4 right of and 3 below the centre, at distance 5 within the radius of 10.
  // The next two probes are logical (34, 7) and (26, 13), just beyond the straight edges.
  EXPECT_EQ(At(*Target, 36, 16), Blue) << "the lower right quarter";
  EXPECT_EQ(At(*Target, 36, 10), 0u) << "above the pie's first edge";
  EXPECT_EQ(At(*Target, 28, 16), 0u) << "left of its closing edge";
  EXPECT_EQ(At(*Target, 47, 31), Green) << "a flat arc leaves the context drawing";
}

// A path filled again is appended from what its first fill kept; a new item, another origin or
// another transform must not reuse what was kept for the old ones.
TEST_F(CairoRender, AKeptPathFollowsNewItemsTheOriginAndTheTransform) {
  // One path serves all the cases, so what an earlier case kept is there to be wrongly reused by
  // the next. The rectangle added by the second case also stays in it for those that follow.
  TOwned<TOXC2DRenderPath> Path = R.CreatePath();
  Path->AddRoundRect(TRectF(2, 2, 12, 12), 3, 3);
  struct TCase {
    const char* Title;
    std::function<void(TOXCCairoRender&)> Between;  // after the first fill, before the second
    TPoint Filled;                                  // a pixel only the second fill reaches
  };
  // In the first case both fills cover (7, 7) and blue shows as the later one. The moved cases
  // probe the same spot shifted: 7 + 14 = 21 down, and 7 + 34 = 41 to the right.
  const TCase Cases[] = {
      {"the same again", [](TOXCCairoRender&) {}, TPoint(7, 7)},
      {"a new figure", [&](TOXCCairoRender&) { Path->AddRect(TRectF(20, 2, 30, 12)); }, TPoint(25, 7)},
      {"another origin", [](TOXCCairoRender& Render) { Render.ModifyOrigin(0, 14); }, TPoint(7, 21)},
      {"another transform", [](TOXCCairoRender& Render) { Render.TranslateWorldTransform(34, 0); },
       TPoint(41, 7)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TOwned<TOXCDib> Target = TOXCDib::Create(48, 32);
    Paint(*Target, [&](TOXCCairoRender& Render) {
      Render.FillPath(Path.get(), Red);
      // Origin and transform are saved before Between runs, as a case may change either, and both
      // are put back before the session ends.
      const TPoint Origin = Render.Origin();
      Pointer Transform = nullptr;
      Render.SaveWorldTransform(Transform);
      Case.Between(Render);
      Render.FillPath(Path.get(), Blue);
      Render.RestoreWorldTransform(Transform);
      Render.RestoreOrigin(Origin);
    });
    // The corner pixel (2, 2) is only partly inside the rounding of radius 3 around (5, 5): its
    // own centre is about 3.5 away. A square corner would give it the full alpha of 255.
    EXPECT_EQ(At(*Target, Case.Filled.X, Case.Filled.Y), Blue);
    // The corner stays round: the kept path is the whole figure, arcs included.
    EXPECT_LT(PixelOf(*Target, 2, 2).A, 255);
  }
}

}  // namespace
