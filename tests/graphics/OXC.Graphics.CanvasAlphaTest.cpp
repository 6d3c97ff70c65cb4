/*
 * Checks the alpha-drawing routines of the canvas by swapping a recording render in as the shared
 * paint render, and comparing the calls it logs with exact expected lists. A draw goes from a
 * canvas over a memory surface into a routine, then either to GDI, which changes the surface's
 * pixels, or to the render, which just logs. The fixture installs the render before a test and
 * puts the found one back afterwards, counting GDI objects on both sides. Hooks on the log let
 * tests look at the clip or raise an exception in mid-call. A second fixture checks real pixels
 * and skips itself when the installed render paints none.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CanvasTestSupport.h"
#include "RecordingRender.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "platform/win/GdiTestSupport.h"

namespace {

// A canvas over a surface's DC; the DC stays the surface's.
class TSurfaceCanvas {
 public:
  // The canvas borrows the DC, so the destructor detaches it first; otherwise the canvas would
  // still hold a handle that the surface is about to give up.
  TSurfaceCanvas(Integer Width, Integer Height) : Surface(Width, Height) { Canvas.SetHandle(Surface.DC); }
  ~TSurfaceCanvas() { Canvas.SetHandle(nullptr); }

  // Declaration order matters here: the surface is built before the canvas that uses its DC and
  // destroyed after it.
  TSurface Surface;
  TCanvas Canvas;
};

// Asks GDI about a rectangle of one pixel. Right and bottom edges are exclusive, hence the + 1,
// and the coordinates are logical, so a window origin on the DC would shift the answer.
Boolean PixelVisible(HDC DC, Integer X, Integer Y) {
  const RECT R{X, Y, X + 1, Y + 1};
  return RectVisible(DC, &R);
}

// The pixels of the DC's clip as rows joined by '|': 'x' visible, '.' not.
std::string ClipPicture(HDC DC, Integer Width, Integer Height) {
  // The separator goes in front of each row but the first, so nothing trails: a fully visible 3 by
  // 2 area reads "xxx|xxx".
  std::string Text;
  for (Integer Y = 0; Y < Height; ++Y) {
    if (Y) Text += '|';
    for (Integer X = 0; X < Width; ++X)
      Text += PixelVisible(DC, X, Y) ? 'x' : '.';
  }
  return Text;
}

constexpr DWORD Paper = 0xFF808080;  // untouched pixels: opaque grey, unlike any fill

// The recording render as the shared paint render, and the log reduced to what these routines
// decide: a session is "Begin" .. "End" (its clip box is the DC's business).
class TSessionRender : public TRecordingRender {
  OXC_CLASS(TSessionRender, TRecordingRender)
 public:
  // The begin line is matched by its prefix because more text follows it in the log, while the end
  // line must match whole. Other lines pass through unchanged and in order, so two sessions in a
  // row show up as two Begin and End pairs.
  std::vector<std::string> Sessions() const {
    std::vector<std::string> R;
    for (const std::string& Line : Log())
      R.push_back(Line.starts_with("BeginPaintRect") ? "Begin" : Line == "EndPaint" ? "End" : Line);
    return R;
  }
  // The figure steps of every path filled, in order.
  void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) override {
    // The steps are copied before the base call, so they can be read after the path object is
    // gone. The base still logs the call, which keeps FillPath visible in the list of calls.
    if (auto* Own = dynamic_cast<TRecordingRenderPath*>(Path)) FilledSteps = Own->Steps;
    TRecordingRender::FillPath(Path, Color);
  }
  // Holds the steps of the latest path filled; a new path replaces them. Nothing in this class
  // empties it between cases, so a test can read it after a whole table of draws.
  std::vector<std::string> FilledSteps;
};

// Every test ends with as many live GDI objects as it began with, and with the paint render it
// found installed again. The measuring canvas, which lives until the graphics end, is made before
// counting, and the region pool is emptied on both sides.
class CanvasAlphaTest : public ::testing::Test {
 protected:
  // The order is part of the count: the measuring canvas gets its DC and the pool is emptied
  // first, then the objects are counted, and the render is installed last.
  void SetUp() override {
    oxMeasureCanvas()->Handle();
    TOXCRegionManager::Finalize();
    FStart = LiveObjects();
    auto Own = MakeOwned<TSessionRender>();
    // The raw pointer has to be taken before the move, which leaves Own empty.
    Render = Own.get();
    FFound = oxSetPaintRender(std::move(Own));
  }
  // Swaps the found render back in and expects to receive the test's own in return, so a test that
  // takes the render out must reinstall it before it ends.
  void TearDown() override {
    EXPECT_FALSE(Render->Painting()) << "a session was left open";
    TOwned<TOXC2DRender> Ours = oxSetPaintRender(std::move(FFound));
    EXPECT_EQ(Ours.get(), Render) << "the test's render was still installed";
    // The test's render is freed and the pool emptied before counting, so that anything they hold
    // is not mistaken for a leak.
    Ours.reset();
    TOXCRegionManager::Finalize();
    EXPECT_EQ(LiveObjects(), FStart) << "GDI objects left behind";
  }

  // Takes a new starting count, for a test that tears down and rebuilds the shared canvases and so
  // makes the count from SetUp meaningless.
  void Recount() { FStart = LiveObjects(); }

  // Not an owner: the shared slot holds the render during a test, or a local of the test while it
  // is taken out. The pointer stays valid until TearDown resets it.
  TSessionRender* Render = nullptr;

 private:
  DWORD FStart = 0;
  // The render that was installed before the test, possibly none, kept alive here until TearDown
  // gives it back.
  TOwned<TOXC2DRender> FFound;
};

using TDraw = std::function<void(TCanvas*)>;

// ---------------------------------------------------------------------------------------------
// Calls on the paint render

TEST_F(CanvasAlphaTest, FillsFramesSelectionsAndArrowsMakeTheseCalls) {
  struct TCase {
    const char* Name;
    TDraw Draw;
    // The complete list expected, so an extra call or an extra session fails the case as surely as
    // a missing one.
    std::vector<std::string> Calls;
  } Cases[] = {
      {"a plain fill takes the edges as they are",
       [](TCanvas* C) {
         oxFillRectAlpha(C, {1, 2, 5, 7}, 0x80FF0000);
       },
       {"Begin", "FillRectangle 1 2 5 7 80FF0000", "End"}},
      {"a negative radius is a plain fill",
       [](TCanvas* C) {
         oxFillRectAlpha(C, {1, 2, 5, 7}, 0x80FF0000, -3);
       },
       {"Begin", "FillRectangle 1 2 5 7 80FF0000", "End"}},
      {"an empty rectangle is left to the render",
       [](TCanvas* C) {
         // Left 5 lies beyond right 1. The routine neither swaps nor drops the edges but passes
         // them on as given, unlike the selection further down, which stops at an empty rectangle.
         oxFillRectAlpha(C, {5, 2, 1, 7}, 0x80FF0000);
       },
       {"Begin", "FillRectangle 5 2 1 7 80FF0000", "End"}},
      {"a rounded fill is a smoothed path on whole pixels",
       [](TCanvas* C) {
         oxFillRectAlpha(C, {0, 0, 20, 12}, 0xFF00FF00, 3);
       },
       {"Begin", "CreatePath path1", "SetGeometrySmoothing True", "SetPixelOffset False",
        "FillPath path1 FF00FF00", "End"}},
      {"a frame is one fill of the whole rectangle",
       [](TCanvas* C) {
         oxDrawFrameAlpha(C, {2, 2, 10, 10}, 0x40000080);
       },
       {"Begin", "FillRectangle 2 2 10 10 40000080", "End"}},
      {"a double frame is two",
       [](TCanvas* C) {
         // The second frame lies one pixel further in on all four sides: 2 + 1 = 3 and 10 - 1 = 9.
         // Each frame has a session of its own.
         oxDrawDoubleFrameAlpha(C, {2, 2, 10, 10}, 0xFF111111, 0xFF222222);
       },
       {"Begin", "FillRectangle 2 2 10 10 FF111111", "End", "Begin", "FillRectangle 3 3 9 9 FF222222",
        "End"}},
      {"a selection fills at alpha 100 and frames opaque, whatever the colour's alpha",
       [](TCanvas* C) {
         // The given alpha 0x33 is replaced twice: by 100, which is 0x64 in the first call, and by
         // 0xFF in the second.
         oxDrawSelectionRect(C, {1, 1, 9, 7}, 0x330000FF);
       },
       {"Begin", "FillRectangle 1 1 9 7 640000FF", "End", "Begin", "FillRectangle 1 1 9 7 FF0000FF", "End"}},
      {"an empty selection draws nothing",
       [](TCanvas* C) {
         oxDrawSelectionRect(C, {9, 1, 1, 7}, 0xFF0000FF);
       },
       {}},
      {"an arrow's lines share one session",
       [](TCanvas* C) {
         // At 96 dpi the arrow is 7 by 4, so in a 9 by 9 box it starts at x = (9 - 7) / 2 = 1 and,
         // rounding down, y = (9 - 4) / 2 = 2. Each following line is one pixel shorter at both
         // ends: 7, 5, 3 and 1 wide.
         oxDrawArrowAlpha(C, {0, 0, 9, 9}, 0xFFABCDEF, akDown, 96);
       },
       {"Begin", "FillRectangle 1 2 8 3 FFABCDEF", "FillRectangle 2 3 7 4 FFABCDEF",
        "FillRectangle 3 4 6 5 FFABCDEF", "FillRectangle 4 5 5 6 FFABCDEF", "End"}},
      {"a swatch fills its colour inside the two frames",
       [](TCanvas* C) {
         // Two frames of one pixel leave (2, 2, 10, 8) of the 12 by 10 box for the colour. The
         // frames and cells are drawn without the render, so one session is all the log shows.
         oxDrawColorSwatch(C, {0, 0, 12, 10}, 0x80FF0000);
       },
       {"Begin", "FillRectangle 2 2 10 8 80FF0000", "End"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // One render serves the whole table, so the log of the previous case has to go before each
    // draw.
    Render->ClearLog();
    TSurfaceCanvas S(24, 16);
    C.Draw(&S.Canvas);
    EXPECT_EQ(Render->Sessions(), C.Calls);
  }
  // The rounded rectangle carries the radius on both axes and the edges as they are.
  ASSERT_GE(Render->FilledSteps.size(), 3u);
  // One case in the table fills a path, so these are the steps of the rectangle (0, 0, 20, 12)
  // with radius 3. The top edge runs from x = 3 to 20 - 3 = 17, and the next arc is centred on
  // (17, 3), starting at 270 degrees and sweeping 90.
  EXPECT_EQ(Render->FilledSteps[0], "FigureStart");
  EXPECT_EQ(Render->FilledSteps[1], "AddLine 3 0 17 0");
  EXPECT_EQ(Render->FilledSteps[2], "AddArc 17 3 3 3 270 90");
  EXPECT_EQ(Render->FilledSteps.back(), "FigureClose");
}

// Both special colour values must stop a routine before it does anything: no session in the log,
// no pixel changed by GDI and no clip region left on the DC.
TEST_F(CanvasAlphaTest, InvalidColoursDrawNothingAndOpenNoSession) {
  const TRect R{1, 1, 11, 9};
  struct TCase {
    const char* Name;
    std::function<void(TCanvas*, TAlphaColor)> Draw;
  } Cases[] = {
      {"fill", [R](TCanvas* C, TAlphaColor A) { oxFillRectAlpha(C, R, A); }},
      {"rounded fill", [R](TCanvas* C, TAlphaColor A) { oxFillRectAlpha(C, R, A, 4); }},
      {"frame", [R](TCanvas* C, TAlphaColor A) { oxDrawFrameAlpha(C, R, A, 2); }},
      {"frame sides", [R](TCanvas* C, TAlphaColor A) { oxDrawFrameSidesAlpha(C, R, A, 1, {mTop}); }},
      {"double frame", [R](TCanvas* C, TAlphaColor A) { oxDrawDoubleFrameAlpha(C, R, A, A); }},
      {"gradient", [R](TCanvas* C, TAlphaColor A) { oxFillGradientAlpha(C, R, A, A, true); }},
      {"gradient of both kinds",
       [R](TCanvas* C, TAlphaColor A) {
         // Pairs the invalid colour with the other invalid one, so the outer loop covers None with
         // Default and Default with None. The plain gradient case above covers the equal pairs.
         oxFillGradientAlpha(C, R, A, A == oxAlphaColorNone ? oxAlphaColorDefault : oxAlphaColorNone, false);
       }},
      {"selection", [R](TCanvas* C, TAlphaColor A) { oxDrawSelectionRect(C, R, A); }},
      {"arrow", [R](TCanvas* C, TAlphaColor A) { oxDrawArrowAlpha(C, R, A, akLeft, 96); }},
  };
  for (const TAlphaColor Invalid : {oxAlphaColorNone, oxAlphaColorDefault}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + " in " + RecordingText::Color(Invalid));
      Render->ClearLog();
      TSurfaceCanvas S(12, 10);
      S.Surface.Fill(Paper);
      C.Draw(&S.Canvas, Invalid);
      EXPECT_EQ(Render->Sessions(), std::vector<std::string>{});
      // All 120 pixels are compared, which catches GDI drawing that the render's log would not
      // show.
      EXPECT_EQ(S.Surface.Words(), std::vector<DWORD>(12 * 10, Paper));
      EXPECT_FALSE(HasClip(S.Surface.DC));
    }
  }
  // The swatch of no colour shows its cells alone, and that of Default its "?": no session either.
  for (const TAlphaColor Invalid : {oxAlphaColorNone, oxAlphaColorDefault}) {
    Render->ClearLog();
    TSurfaceCanvas S(12, 10);
    // The pixels are not compared here, because a swatch without a valid colour still paints its
    // own picture through GDI.
    oxDrawColorSwatch(&S.Canvas, {0, 0, 12, 10}, Invalid);
    EXPECT_EQ(Render->Sessions(), std::vector<std::string>{}) << RecordingText::Color(Invalid);
  }
}

// ---------------------------------------------------------------------------------------------
// Gradients

TEST_F(CanvasAlphaTest, TheGradientSwitches) {
  const TRect R{1, 2, 9, 6};
  struct TCase {
    const char* Name;
    TAlphaColor Color1;
    TAlphaColor Color2;
    Boolean Vertical;
    // The two outcomes are told apart by the logged call: a plain FillRectangle when one usable
    // colour remains, and FillRectangleByGradient with a direction when there are two different
    // ones.
    std::vector<std::string> Calls;
  } Cases[] = {
      {"equal colours make one plain fill",
       0x80102030,
       0x80102030,
       true,
       {"Begin", "FillRectangle 1 2 9 6 80102030", "End"}},
      {"no first colour fills with the second",
       oxAlphaColorNone,
       0xFF0000FF,
       true,
       {"Begin", "FillRectangle 1 2 9 6 FF0000FF", "End"}},
      {"a Default first colour fills with the second",
       oxAlphaColorDefault,
       0xFF0000FF,
       false,
       {"Begin", "FillRectangle 1 2 9 6 FF0000FF", "End"}},
      {"no second colour fills with the first",
       0xFFFF0000,
       oxAlphaColorNone,
       true,
       {"Begin", "FillRectangle 1 2 9 6 FFFF0000", "End"}},
      {"a Default second colour fills with the first",
       0xFFFF0000,
       oxAlphaColorDefault,
       false,
       {"Begin", "FillRectangle 1 2 9 6 FFFF0000", "End"}},
      {"two colours down",
       0xFFFF0000,
       0x400000FF,
       true,
       {"Begin", "FillRectangleByGradient (1,2,9,6) FFFF0000 400000FF Vertical", "End"}},
      {"two colours across",
       0xFFFF0000,
       0x400000FF,
       false,
       {"Begin", "FillRectangleByGradient (1,2,9,6) FFFF0000 400000FF Horizontal", "End"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Render->ClearLog();
    TSurfaceCanvas S(10, 8);
    oxFillGradientAlpha(&S.Canvas, R, C.Color1, C.Color2, C.Vertical);
    EXPECT_EQ(Render->Sessions(), C.Calls);
  }
}

// A gradient that comes down to a single colour is filled by GDI and logs nothing. With two
// different colours the render is called and, since it just records, the surface keeps its paper.
TEST_F(CanvasAlphaTest, TheGdiGradientPaintsOnlyTwoColoursThroughTheRender) {
  const TRect R{1, 1, 5, 3};
  struct TCase {
    const char* Name;
    TColor Color1;
    TColor Color2;
    Boolean Vertical;
    std::vector<std::string> Calls;
    // The point lies inside the rectangle (1, 1, 5, 3), so it tells whether GDI filled that area.
    DWORD Pixel;  // at (2, 2)
  } Cases[] = {
      {"equal colours", clRed, clRed, true, {}, Filled(clRed)},
      {"no first colour", clNone, clBlue, true, {}, Filled(clBlue)},
      {"no second colour", clRed, clNone, false, {}, Filled(clRed)},
      {"two colours, both made opaque",
       clRed,
       clBlue,
       true,
       {"Begin", "FillRectangleByGradient (1,1,5,3) FFFF0000 FF0000FF Vertical", "End"},
       Paper},
      {"a system colour is resolved",
       clBtnFace,
       clRed,
       false,
       {"Begin",
        "FillRectangleByGradient (1,1,5,3) " + RecordingText::Color(oxAlphaColorFromColor(clBtnFace, 255)) +
            " FFFF0000 Horizontal",
        "End"},
       Paper},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Render->ClearLog();
    TSurfaceCanvas S(6, 4);
    S.Surface.Fill(Paper);
    oxFillGradient(&S.Canvas, R, C.Color1, C.Color2, C.Vertical);
    EXPECT_EQ(Render->Sessions(), C.Calls);
    EXPECT_EQ(S.Surface.Word(2, 2), C.Pixel);
  }
}

// ---------------------------------------------------------------------------------------------
// Frames, swatches and arrows

TEST_F(CanvasAlphaTest, FramesFillThroughTheClipWithTheInnerPartCutOutAndPutTheClipBack) {
  // The frames are not drawn as four strips: each is one fill of the whole rectangle while the
  // clip leaves out its inner part. The hook takes a picture of the clip at the moment of each
  // fill, since it is put back by the time the routine returns.
  struct TCase {
    const char* Name;
    TDraw Draw;
    // The DC's clip at each fill, over (0, 0, 8, 7): the fill's own rectangle bounds the rest.
    std::vector<std::string> Clips;
  } Cases[] = {
      {"frame",
       [](TCanvas* C) {
         // One pixel off each side of (1, 1, 7, 6) cuts out (2, 2, 6, 5), which is columns 2 to 5
         // in rows 2 to 4. Pixels outside the frame stay visible, as the fill does not reach them.
         oxDrawFrameAlpha(C, {1, 1, 7, 6}, 0xFF000000);
       },
       {"xxxxxxxx|xxxxxxxx|xx....xx|xx....xx|xx....xx|xxxxxxxx|xxxxxxxx"}},
      {"frame two thick",
       [](TCanvas* C) {
         // Two pixels off each side leave (3, 3, 5, 4), a hole of two pixels in a single row.
         oxDrawFrameAlpha(C, {1, 1, 7, 6}, 0xFF000000, 2);
       },
       {"xxxxxxxx|xxxxxxxx|xxxxxxxx|xxx..xxx|xxxxxxxx|xxxxxxxx|xxxxxxxx"}},
      {"left and bottom",
       [](TCanvas* C) {
         // A side that is not drawn is not inset, so the hole reaches the top and right edges of
         // the rectangle: (2, 1, 7, 5).
         oxDrawFrameSidesAlpha(C, {1, 1, 7, 6}, 0xFF000000, 1, {mLeft, mBottom});
       },
       {"xxxxxxxx|xx.....x|xx.....x|xx.....x|xx.....x|xxxxxxxx|xxxxxxxx"}},
      {"double frame",
       [](TCanvas* C) {
         // The second picture has nothing of the first hole (1, 1, 7, 6) beyond its own (2, 2, 6,
         // 5), which shows that the clip is put back between the two frames.
         oxDrawDoubleFrameAlpha(C, {0, 0, 8, 7}, 0xFF000000, 0xFFFFFFFF);
       },
       {"xxxxxxxx|x......x|x......x|x......x|x......x|x......x|xxxxxxxx",
        "xxxxxxxx|xxxxxxxx|xx....xx|xx....xx|xx....xx|xxxxxxxx|xxxxxxxx"}},
      {"double frame on the top",
       [](TCanvas* C) {
         // With the top side alone the inner frame moves down one row but keeps the full width:
         // the first hole starts at row 1, the second at row 2.
         oxDrawDoubleFrameAlpha(C, {0, 0, 8, 7}, 0xFF000000, 0xFFFFFFFF, {mTop});
       },
       {"xxxxxxxx|........|........|........|........|........|........",
        "xxxxxxxx|xxxxxxxx|........|........|........|........|........"}},
      {"selection frame",
       [](TCanvas* C) {
         // The first picture is the translucent fill, for which nothing is cut out; the second is
         // the opaque frame on top of it.
         oxDrawSelectionRect(C, {1, 1, 7, 6}, 0xFF000000);
       },
       {"xxxxxxxx|xxxxxxxx|xxxxxxxx|xxxxxxxx|xxxxxxxx|xxxxxxxx|xxxxxxxx",
        "xxxxxxxx|xxxxxxxx|xx....xx|xx....xx|xx....xx|xxxxxxxx|xxxxxxxx"}},
  };
  // The two states are restored differently: a DC that had no clip region must end with none, not
  // with one that happens to cover the surface.
  for (const Boolean Clipped : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Clipped ? " in a clip" : " without a clip"));
      Render->ClearLog();
      TSurfaceCanvas S(8, 7);
      // A clip of the whole surface takes nothing away; the frames must put either state back.
      if (Clipped) IntersectClipRect(S.Surface.DC, 0, 0, 8, 7);
      std::vector<std::string> Clips;
      // The hook runs while the routine is inside its call to the render, so it sees the DC just
      // as the fill would.
      Render->OnCall = [&](const TRecordedCall& Call) {
        if (Call.Text.starts_with("FillRectangle")) Clips.push_back(ClipPicture(S.Surface.DC, 8, 7));
      };
      C.Draw(&S.Canvas);
      // The hook refers to Clips and S, which die at the end of this pass, so it must be removed
      // while they still exist.
      Render->OnCall = nullptr;
      EXPECT_EQ(Clips, C.Clips);
      EXPECT_EQ(HasClip(S.Surface.DC), Clipped) << "the clip is put back";
      if (Clipped) {
        EXPECT_EQ(ClipBox(S.Surface.DC), TRect(0, 0, 8, 7));
      }
    }
  }
}

TEST_F(CanvasAlphaTest, TheSwatchFillsItsColourOverTheCells) {
  TSurfaceCanvas S(12, 10);
  S.Surface.Fill(Paper);
  // Filled by the hook at the moment the colour is drawn, which proves the order: frames and cells
  // first, colour afterwards.
  std::string CellsAtFill;
  Render->OnCall = [&](const TRecordedCall& Call) {
    if (Call.Text.starts_with("FillRectangle"))
      CellsAtFill = Rows(S.Surface, 12, 10, Paper,
                         {{Filled(clGreen), 'F'}, {Filled(clWhite), 'I'}, {Filled(clBlue), 'c'}});
  };
  // As the picture shows, the three colours after the fill colour are those of the outer frame, of
  // the inner frame together with the light cells, and of the dark cells.
  oxDrawColorSwatchEx(&S.Canvas, {0, 0, 12, 10}, 0x80FF0000, clGreen, clWhite, clBlue);
  Render->OnCall = nullptr;
  EXPECT_EQ(Render->Sessions(),
            (std::vector<std::string>{"Begin", "FillRectangle 2 2 10 8 80FF0000", "End"}));
  // The frames and the 4-pixel cells are there before the colour goes over them.
  EXPECT_EQ(CellsAtFill,
            "FFFFFFFFFFFF|FIIIIIIIIIIF|FIccccIIIIIF|FIccccIIIIIF|FIccccIIIIIF|FIccccIIIIIF|FIIIIIccccIF|"
            "FIIIIIccccIF|FIIIIIIIIIIF|FFFFFFFFFFFF");
  // Unlike the frames, the swatch leaves the clip changed on purpose of its contract: its area
  // stays excluded, so whatever is drawn later goes around it.
  EXPECT_FALSE(PixelVisible(S.Surface.DC, 5, 5)) << "the swatch is taken out of the clip";
}

// Compares the two arrows as sets of pixels: GDI's is read from the surface, the render's is
// rebuilt from the logged rectangles. This must hold in every direction and at a dpi of 0 as well,
// where the arrow shrinks to its tip.
TEST_F(CanvasAlphaTest, TheAlphaArrowFillsTheLinesOfTheGdiArrow) {
  for (const TOXCArrowKind Kind : {akLeft, akRight, akUp, akDown}) {
    for (const Integer Dpi : {96, 144, 0}) {
      SCOPED_TRACE(std::to_string(Integer(Kind)) + " at " + std::to_string(Dpi));
      TSurfaceCanvas S(16, 16);
      S.Surface.Fill(Paper);
      oxDrawArrow(&S.Canvas, {1, 2, 15, 15}, clRed, Kind, Dpi);
      std::set<std::pair<Integer, Integer>> Gdi;
      for (Integer Y = 0; Y < 16; ++Y)
        for (Integer X = 0; X < 16; ++X)
          if (S.Surface.Word(X, Y) == Filled(clRed)) Gdi.insert({X, Y});
      Render->ClearLog();
      oxDrawArrowAlpha(&S.Canvas, {1, 2, 15, 15}, 0xFFFF0000, Kind, Dpi);
      std::set<std::pair<Integer, Integer>> Lines;
      Integer Sessions = 0;
      for (const TRecordedCall& Call : Render->Calls()) {
        // The comparison gives a bool that adds 0 or 1, so this counts the sessions.
        Sessions += Call.Text.starts_with("BeginPaintRect");
        Single L, T, R, B;
        // Lines that are not plain fills give fewer than four numbers and are skipped. The %f
        // conversion writes a float, so the four variables have to be of that type.
        if (std::sscanf(Call.Text.c_str(), "FillRectangle %f %f %f %f", &L, &T, &R, &B) != 4) continue;
        for (Integer Y = Integer(T); Y < Integer(B); ++Y)
          for (Integer X = Integer(L); X < Integer(R); ++X)
            EXPECT_TRUE(Lines.insert({X, Y}).second) << "lines overlap at " << X << "," << Y;
      }
      EXPECT_EQ(Sessions, 1);
      EXPECT_EQ(Lines, Gdi);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Failures and the render's installation

TEST_F(CanvasAlphaTest, ASessionEndsAndTheClipComesBackWhenDrawingRaises) {
  // Makes the render raise in the middle of a session and checks that the exception gets out to
  // the caller, yet the session is closed and the clip restored on the way.
  struct TCase {
    const char* Name;
    const char* Failing;  // the call that raises
    TDraw Draw;
  } Cases[] = {
      {"fill", "FillRectangle",
       [](TCanvas* C) {
         oxFillRectAlpha(C, {1, 1, 5, 5}, 0xFF000000);
       }},
      {"rounded fill", "FillPath",
       [](TCanvas* C) {
         oxFillRectAlpha(C, {1, 1, 9, 9}, 0xFF000000, 2);
       }},
      {"frame", "FillRectangle",
       [](TCanvas* C) {
         oxDrawFrameAlpha(C, {1, 1, 9, 9}, 0xFF000000);
       }},
      {"gradient", "FillRectangleByGradient",
       [](TCanvas* C) {
         oxFillGradientAlpha(C, {1, 1, 9, 9}, 0xFF000000, 0xFFFFFFFF, true);
       }},
      {"arrow", "FillRectangle",
       [](TCanvas* C) {
         oxDrawArrowAlpha(C, {0, 0, 10, 10}, 0xFF000000, akUp, 96);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Render->ClearLog();
    TSurfaceCanvas S(10, 10);
    // Leaves out the last row, so the clip to be restored can be told both from no clip at all and
    // from one narrowed by a frame.
    IntersectClipRect(S.Surface.DC, 0, 0, 10, 9);
    const std::string Failing = C.Failing;
    Render->OnCall = [Failing](const TRecordedCall& Call) {
      // The space after the name keeps "FillRectangle" from matching "FillRectangleByGradient" as
      // well.
      if (Call.Text.starts_with(Failing + " ")) throw Exception(u"the library failed");
    };
    EXPECT_THROW(C.Draw(&S.Canvas), Exception);
    Render->OnCall = nullptr;
    EXPECT_FALSE(Render->Painting()) << "the session is ended";
    // The end must be the last thing logged: the session closes after the failure, and nothing is
    // drawn afterwards.
    EXPECT_EQ(Render->Log().back(), "EndPaint");
    std::string Expected;
    for (Integer Y = 0; Y < 9; ++Y)
      Expected += "xxxxxxxxxx|";
    // Nine visible rows of ten pixels, then a tenth that is hidden, just as the clip was set
    // before drawing.
    EXPECT_EQ(ClipPicture(S.Surface.DC, 10, 10), Expected + "..........") << "the clip is put back";
  }
}

TEST_F(CanvasAlphaTest, WithoutARenderTheAlphaRoutinesDrawNothing) {
  // Ours now owns the render, so Render still points to a live object and its log can be checked
  // at the end.
  TOwned<TOXC2DRender> Ours = oxSetPaintRender(nullptr);
  EXPECT_EQ(Ours.get(), Render);
  EXPECT_EQ(oxPaintRender(), nullptr);
  TSurfaceCanvas S(12, 10);
  S.Surface.Fill(Paper);
  oxFillRectAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000);
  oxFillRectAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000, 3);
  oxDrawFrameAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000);
  oxDrawDoubleFrameAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000, 0xFF00FF00);
  oxFillGradientAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000, 0xFF00FF00, true);
  // The GDI gradient belongs in this list because two different colours send it to the render too;
  // with one colour it would have filled the rectangle by itself.
  oxFillGradient(&S.Canvas, {0, 0, 12, 10}, clRed, clBlue, true);
  oxDrawSelectionRect(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000);
  oxDrawArrowAlpha(&S.Canvas, {0, 0, 12, 10}, 0xFFFF0000, akDown, 96);
  EXPECT_EQ(Rows(S.Surface, 12, 10, Paper, {}),
            "............|............|............|............|............|............|............|"
            "............|............|............");
  EXPECT_FALSE(HasClip(S.Surface.DC));
  EXPECT_TRUE(Render->Log().empty());
  // Goes back in for TearDown, which expects to take this very render out. The null answer shows
  // that nothing else was installed in the meantime.
  EXPECT_EQ(oxSetPaintRender(std::move(Ours)).get(), nullptr);
}

// A render that tells when it goes.
class TWatchedRender : public TRecordingRender {
  OXC_CLASS(TWatchedRender, TRecordingRender)
 public:
  // Keeps a reference, so the flag must outlive the render; the destructor writes to it.
  explicit TWatchedRender(Boolean& AGone) : FGone(AGone) {}
  ~TWatchedRender() override { FGone = true; }

 private:
  Boolean& FGone;
};

TEST_F(CanvasAlphaTest, TheCanvasRoutinesOwnTheInstalledRender) {
  // The graphics' end frees the shared canvases too: counting starts again without them.
  TOwned<TOXC2DRender> Ours = oxSetPaintRender(nullptr);
  // The test's render was taken out above, so this frees the shared canvases but not that render.
  FinalizeCanvas();
  oxMeasureCanvas()->Handle();
  Recount();
  Boolean Gone = false;
  EXPECT_EQ(oxSetPaintRender(MakeOwned<TWatchedRender>(Gone)).get(), nullptr);
  // Installing a second render hands back the first. Both report to the same flag, so it has to
  // stay false until Replaced is reset.
  TOwned<TOXC2DRender> Replaced = oxSetPaintRender(MakeOwned<TWatchedRender>(Gone));
  EXPECT_FALSE(Gone) << "the replaced render is handed back, not freed";
  Replaced.reset();
  EXPECT_TRUE(Gone);
  // Cleared so that the next change can come from the second render alone, which is still
  // installed.
  Gone = false;
  FinalizeCanvas();
  EXPECT_TRUE(Gone) << "the graphics' end frees the installed render";
  EXPECT_EQ(oxPaintRender(), nullptr);
  oxMeasureCanvas()->Handle();  // made again, as counted
  EXPECT_EQ(oxSetPaintRender(std::move(Ours)).get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pixels, on a render that paints. The recording render draws nothing, so these wait for a
// pixel render installed by the graphics' start-up; they leave that render installed.

class CanvasAlphaPixelTest : public ::testing::Test {
 protected:
  // Leaves early when there is no render or just a recording one, before anything is counted.
  // Nothing is swapped in here: the tests draw through whatever render is installed.
  void SetUp() override {
    TOXC2DRender* Installed = oxPaintRender();
    if (!Installed || dynamic_cast<TRecordingRender*>(Installed))
      GTEST_SKIP() << "no render that paints pixels is installed as the shared paint render";
    oxMeasureCanvas()->Handle();
    TOXCRegionManager::Finalize();
    FStart = LiveObjects();
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skip in SetUp too, and FStart is then still 0, so the
    // comparison would fail for no reason.
    if (IsSkipped()) return;
    TOXCRegionManager::Finalize();
    EXPECT_EQ(LiveObjects(), FStart) << "GDI objects left behind";
  }

 private:
  DWORD FStart = 0;
};

constexpr DWORD White = 0xFFFFFFFF;
constexpr DWORD OpaqueBlue = 0xFF0000FF;

// The cast keeps the lowest byte of the shifted word: 0xFF9B9BFF shifted by 8 gives 0x9B. Shift 0
// is blue, 8 green, 16 red and 24 alpha.
Byte Channel(DWORD Word, Integer Shift) {
  return Byte(Word >> Shift);
}

// Each channel within Tolerance of the expected word's.
::testing::AssertionResult Near(DWORD Actual, DWORD Expected, Integer Tolerance = 2) {
  // Compares byte by byte, because a difference between whole words would be dominated by the high
  // channels. The limit is inclusive: with the default of 2, 0x7F passes against 0x81 but not
  // against 0x82.
  for (const Integer Shift : {0, 8, 16, 24})
    if (std::abs(Integer(Channel(Actual, Shift)) - Integer(Channel(Expected, Shift))) > Tolerance)
      return ::testing::AssertionFailure() << std::hex << Actual << " is not near " << Expected;
  return ::testing::AssertionSuccess();
}

TEST_F(CanvasAlphaPixelTest, RoundedFillsAreAntialiasedWithSharpStraightEdges) {
  TSurfaceCanvas S(24, 24);
  S.Surface.Fill(White);
  // Right and bottom are exclusive, so the last covered column and row are 21, and 22 must stay
  // white.
  oxFillRectAlpha(&S.Canvas, {2, 2, 22, 22}, OpaqueBlue, 6);
  EXPECT_EQ(S.Surface.Word(12, 12), OpaqueBlue);
  // Half-pixel alignment: the straight sides cover whole pixels up to the edges and none beyond.
  for (const auto& [X, Y] : std::vector<std::pair<Integer, Integer>>{{12, 2}, {2, 12}, {12, 21}, {21, 12}})
    EXPECT_EQ(S.Surface.Word(X, Y), OpaqueBlue) << X << "," << Y;
  for (const auto& [X, Y] : std::vector<std::pair<Integer, Integer>>{{12, 1}, {1, 12}, {12, 22}, {22, 12}})
    EXPECT_EQ(S.Surface.Word(X, Y), White) << X << "," << Y;
  EXPECT_EQ(S.Surface.Word(2, 2), White) << "the corner is rounded off";
  // Antialiasing: the arc leaves pixels partly covered in each corner.
  for (const auto& [CX, CY] : std::vector<std::pair<Integer, Integer>>{{2, 2}, {16, 2}, {2, 16}, {16, 16}}) {
    // Each corner is a square of 6 by 6 pixels, the size of the radius; those on the right and
    // bottom start at 22 - 6 = 16. A pixel that is neither white nor full blue is partly covered.
    Integer Partial = 0;
    for (Integer Y = CY; Y < CY + 6; ++Y)
      for (Integer X = CX; X < CX + 6; ++X)
        Partial += S.Surface.Word(X, Y) != White && S.Surface.Word(X, Y) != OpaqueBlue;
    EXPECT_GT(Partial, 0) << "corner at " << CX << "," << CY;
  }
}

TEST_F(CanvasAlphaPixelTest, FillsBlendTheirAlphaAndSelectionsFrameOpaque) {
  TSurfaceCanvas S(16, 12);
  S.Surface.Fill(White);
  oxFillRectAlpha(&S.Canvas, {0, 0, 4, 4}, 0x80FF0000);
  // Alpha 0x80 is 128, so white keeps 255 - 128 = 127, or 0x7F, in green and blue, while red stays
  // at 255.
  EXPECT_TRUE(Near(S.Surface.Word(2, 2), 0xFFFF7F7F));
  // The alpha 0x20 given here must not matter: the frame comes out opaque and the inside at alpha
  // 100.
  oxDrawSelectionRect(&S.Canvas, {4, 2, 14, 10}, 0x200000FF);
  for (const auto& [X, Y] :
       std::vector<std::pair<Integer, Integer>>{{4, 2}, {13, 2}, {4, 9}, {13, 9}, {8, 2}})
    EXPECT_EQ(S.Surface.Word(X, Y), OpaqueBlue) << X << "," << Y;
  // Blue at alpha 100 over white.
  EXPECT_TRUE(Near(S.Surface.Word(8, 6), 0xFF9B9BFF));
  for (const auto& [X, Y] : std::vector<std::pair<Integer, Integer>>{{3, 6}, {14, 6}, {8, 1}, {8, 10}})
    EXPECT_EQ(S.Surface.Word(X, Y), White) << X << "," << Y;
}

TEST_F(CanvasAlphaPixelTest, TheArrowAndTheSwatchShowTheirShapes) {
  TSurfaceCanvas S(16, 16);
  S.Surface.Fill(White);
  oxDrawArrow(&S.Canvas, {0, 0, 16, 16}, clRed, akRight, 96);
  std::vector<DWORD> Gdi = S.Surface.Words();
  S.Surface.Fill(White);
  oxDrawArrowAlpha(&S.Canvas, {0, 0, 16, 16}, 0xFFFF0000, akRight, 96);
  std::vector<DWORD> Alpha = S.Surface.Words();
  // Compares whether each pixel was touched, not its word, so the shapes must agree even where GDI
  // and the render write different alpha bytes.
  for (size_t I = 0; I < Gdi.size(); ++I)
    EXPECT_EQ(Alpha[I] == White, Gdi[I] == White) << "pixel " << I % 16 << "," << I / 16;

  TSurfaceCanvas Swatch(12, 10);
  Swatch.Surface.Fill(Paper);
  oxDrawColorSwatch(&Swatch.Canvas, {0, 0, 12, 10}, 0xFFFF0000);
  EXPECT_EQ(Swatch.Surface.Word(5, 5), 0xFFFF0000u) << "an opaque colour hides the cells";
  EXPECT_EQ(Swatch.Surface.Word(1, 1), Filled(clWhite)) << "the inner frame stays";
  TSurfaceCanvas Half(12, 10);
  oxDrawColorSwatch(&Half.Canvas, {0, 0, 12, 10}, 0x80FF0000);
  // The cells are 4 pixels wide and start at x = 2, so x = 2 and x = 6 fall in neighbouring cells.
  // Under the same half-transparent red they can differ just because the cells beneath do.
  EXPECT_NE(Half.Surface.Word(2, 2), Half.Surface.Word(6, 2)) << "the cells show through";
}

// Every routine over the same logical rectangle, to be drawn under a clip and a window origin.
struct TRoutine {
  const char* Name;
  std::function<void(TCanvas*, const TRect&)> Draw;
};

// Both tests below run through this list, so a routine added here is checked against the clip and
// the window origin at once. The rectangle is a parameter because each test uses its own.
std::vector<TRoutine> Routines() {
  return {
      {"fill", [](TCanvas* C, const TRect& R) { oxFillRectAlpha(C, R, OpaqueBlue); }},
      {"rounded fill", [](TCanvas* C, const TRect& R) { oxFillRectAlpha(C, R, OpaqueBlue, 2); }},
      {"frame", [](TCanvas* C, const TRect& R) { oxDrawFrameAlpha(C, R, OpaqueBlue, 3); }},
      {"double frame",
       [](TCanvas* C, const TRect& R) { oxDrawDoubleFrameAlpha(C, R, OpaqueBlue, 0xFFFF0000); }},
      {"gradient",
       [](TCanvas* C, const TRect& R) { oxFillGradientAlpha(C, R, OpaqueBlue, 0xFFFF0000, true); }},
      {"selection", [](TCanvas* C, const TRect& R) { oxDrawSelectionRect(C, R, OpaqueBlue); }},
      {"swatch", [](TCanvas* C, const TRect& R) { oxDrawColorSwatch(C, R, 0xC0FF0000); }},
      {"arrow", [](TCanvas* C, const TRect& R) { oxDrawArrowAlpha(C, R, OpaqueBlue, akDown, 96); }},
  };
}

TEST_F(CanvasAlphaPixelTest, EveryRoutineHonoursTheClipOfTheDC) {
  for (const TRoutine& Routine : Routines()) {
    SCOPED_TRACE(Routine.Name);
    TSurfaceCanvas S(20, 20);
    S.Surface.Fill(White);
    // The rectangle drawn next is larger than this clip on all four sides, so a routine that
    // ignored the clip would leave marks outside it.
    IntersectClipRect(S.Surface.DC, 2, 1, 10, 10);
    Routine.Draw(&S.Canvas, {0, 0, 20, 20});
    SelectClipRgn(S.Surface.DC, nullptr);  // the swatch leaves itself excluded
    // Counts changed pixels inside the clip; without it, a routine that drew nothing at all would
    // pass.
    Integer Inside = 0;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 20; ++X) {
        // Matches the clip (2, 1, 10, 10) with its right and bottom edges exclusive.
        const Boolean InClip = X >= 2 && X < 10 && Y >= 1 && Y < 10;
        if (InClip)
          Inside += S.Surface.Word(X, Y) != White;
        else
          EXPECT_EQ(S.Surface.Word(X, Y), White) << "outside the clip at " << X << "," << Y;
      }
    EXPECT_GT(Inside, 0);
  }
}

TEST_F(CanvasAlphaPixelTest, EveryRoutineHonoursTheWindowOriginOfTheDC) {
  for (const TRoutine& Routine : Routines()) {
    SCOPED_TRACE(Routine.Name);
    TSurfaceCanvas S(24, 24);
    S.Surface.Fill(White);
    SetWindowOrgEx(S.Surface.DC, -7, -5, nullptr);  // logical (0, 0) is device (7, 5)
    // The 12 by 12 box has to land on device pixels 7 to 18 across and 5 to 16 down. A render that
    // took logical coordinates for device ones would paint from (0, 0) and fail outside the box.
    Routine.Draw(&S.Canvas, {0, 0, 12, 12});
    SetWindowOrgEx(S.Surface.DC, 0, 0, nullptr);
    SelectClipRgn(S.Surface.DC, nullptr);
    Integer Inside = 0;
    for (Integer Y = 0; Y < 24; ++Y)
      for (Integer X = 0; X < 24; ++X) {
        const Boolean InBox = X >= 7 && X < 19 && Y >= 5 && Y < 17;
        if (InBox)
          Inside += S.Surface.Word(X, Y) != White;
        else
          EXPECT_EQ(S.Surface.Word(X, Y), White) << "outside the shifted rectangle at " << X << "," << Y;
      }
    EXPECT_GT(Inside, 0);
  }
}

}  // namespace
