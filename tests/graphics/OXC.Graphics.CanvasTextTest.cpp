// The canvas routines' text, fonts and colour swatches: measuring with the italic width, the
// three ways oxTextDraw draws, ellipsis, highlight and turned text, the font copies that keep the
// pixel height, and bad texts, rectangles and ranges. Drawings are compared with the GDI calls
// they must come to, drawn by hand on a second surface, so that no result hangs on a glyph's
// exact pixels.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CanvasTestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/win/GdiTestSupport.h"

namespace {

constexpr DWORD Paper = 0xFF808080;  // untouched pixels: opaque grey, unlike any text or fill
constexpr Integer SurfaceWidth = 200;
constexpr Integer SurfaceHeight = 120;

// Every test ends with as many live GDI objects as it began with; the measuring canvas and the
// pool are settled first, as in the other canvas tests.
class CanvasTextTest : public ::testing::Test {
 protected:
  // Asking the measuring canvas for its handle makes it create what it needs before the count is
  // taken; created inside a test, those objects would look like a leak. The count comes last,
  // after the region pool is emptied.
  void SetUp() override {
    oxMeasureCanvas()->Handle();
    TOXCRegionManager::Finalize();
    FStart = LiveObjects();
  }
  // The pool is emptied before counting here too, so that regions it keeps for reuse are not taken
  // for objects left behind by the test.
  void TearDown() override {
    TOXCRegionManager::Finalize();
    EXPECT_EQ(LiveObjects(), FStart) << "GDI objects left behind";
  }

 private:
  DWORD FStart = 0;
};

// The tests' font: DejaVu Sans of 13 pixels, black.
void UseTestFont(TFont* Font) {
  Font->SetName(u"DejaVu Sans");
  Font->SetHeight(-13);
  Font->SetColor(clBlack);
}

// A canvas over a grey surface with the tests' font and a clear brush, so that text draws its
// glyphs alone; the DC stays the surface's.
class TTextCanvas {
 public:
  // Surface is declared before Canvas, so its DC exists by the time the canvas is given it. The
  // font and brush are set after SetHandle; tests that need other settings change them on the
  // finished object.
  TTextCanvas() : Surface(SurfaceWidth, SurfaceHeight) {
    Surface.Fill(Paper);
    Canvas.SetHandle(Surface.DC);
    UseTestFont(Canvas.Font());
    Canvas.Brush()->SetStyle(bsClear);
  }
  // The canvas gives the DC up first, while the surface that owns it is still alive; the members
  // are destroyed after this body, Canvas before Surface.
  ~TTextCanvas() { Canvas.SetHandle(nullptr); }
  TTextCanvas(const TTextCanvas&) = delete;
  TTextCanvas& operator=(const TTextCanvas&) = delete;

  // Measuring and reference drawing take the DC through the canvas and not from Surface, so that a
  // font changed a moment earlier, such as an italic style or an orientation of 900, is the one in
  // effect.
  HDC DC() { return Canvas.Handle(); }
  // The plain GDI advance width, without the extra that oxTextSize adds for italics. S starts at
  // zero, so a failed call measures 0 instead of leaving an unset value.
  Integer Width(const std::u16string& Text) {
    SIZE S{};
    GetTextExtentPoint32W(DC(), Text.data(), Integer(Text.size()), &S);
    return S.cx;
  }
  TEXTMETRICW Metrics() {
    TEXTMETRICW M;
    GetTextMetricsW(DC(), &M);
    return M;
  }
  // What the GDI draws by itself, for comparing.
  void ExtTextOut(Integer X, Integer Y, const std::u16string& Text, const TRect* Clip) {
    // Without a clip the flags are 0 and the rectangle pointer is null; the empty RECT merely
    // gives the conditional a value and is not passed on.
    const RECT R = Clip ? RECT{Clip->Left, Clip->Top, Clip->Right, Clip->Bottom} : RECT{};
    ExtTextOutW(DC(), X, Y, Clip ? ETO_CLIPPED : 0, Clip ? &R : nullptr, Text.data(), UINT(Text.size()),
                nullptr);
  }
  void DrawText(const std::u16string& Text, const TRect& Rect, UINT Flags) {
    // DrawTextW takes a rectangle it may write to, so it gets a copy and the caller's rectangle
    // stays as it was.
    RECT R{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    DrawTextW(DC(), Text.data(), Integer(Text.size()), &R, Flags);
  }

  // The bounds of the pixels drawn on; the empty rectangle when none is.
  TRect Ink() const {
    // The box starts inside out, (200, 120, 0, 0), so the first drawn pixel sets all four sides: a
    // single pixel at (3, 4) gives (3, 4, 4, 5), right and bottom being exclusive. If nothing was
    // drawn it is still inside out, which counts as empty, and TRect() is returned so that tests
    // can compare with that one value.
    TRect Box(SurfaceWidth, SurfaceHeight, 0, 0);
    for (Integer Y = 0; Y < SurfaceHeight; ++Y)
      for (Integer X = 0; X < SurfaceWidth; ++X)
        if (Surface.Word(X, Y) != Paper)
          Box = {std::min(Box.Left, X), std::min(Box.Top, Y), std::max(Box.Right, X + 1),
                 std::max(Box.Bottom, Y + 1)};
    return Box.IsEmpty() ? TRect() : Box;
  }
  // Whether some pixel drawn on has an alpha other than 0.
  Boolean AnyAlphaLeft() const {
    // GDI text and solid fills write 0 into the alpha byte of a 32-bit surface, while Paper has
    // 255. A pixel that has changed and still has an alpha was therefore not written by plain GDI
    // drawing.
    for (DWORD W : Surface.Words())
      if (W != Paper && (W >> 24) != 0) return true;
    return false;
  }
  std::vector<DWORD> Words() const { return Surface.Words(); }

  TSurface Surface;
  TCanvas Canvas;
};

Integer Count(const std::vector<DWORD>& Words, DWORD Word) {
  return Integer(std::count(Words.begin(), Words.end(), Word));
}

// ---------------------------------------------------------------------------------------------
// Measuring

TEST_F(CanvasTextTest, TextSizeAddsHalfTheAverageWidthForItalicFonts) {
  for (Boolean Italic : {false, true}) {
    SCOPED_TRACE(Italic ? "italic" : "upright");
    TTextCanvas T;
    if (Italic) T.Canvas.Font()->SetStyle({fsItalic});
    const TEXTMETRICW M = T.Metrics();
    // Integer division rounds down: an average width of 7 adds 3. The extra is one amount for the
    // whole text, not one for each character, which is why the three-character measurement below
    // adds the same number.
    const Integer Extra = Italic ? Integer(M.tmAveCharWidth / 2) : 0;
    // An average width of 1 would make the extra 0, and the italic run could then not be told from
    // the upright one.
    ASSERT_GT(M.tmAveCharWidth, 1);
    EXPECT_EQ(oxTextSize(&T.Canvas, u"Hello"), TSize(T.Width(u"Hello") + Extra, Integer(M.tmHeight)));
    // The length argument limits the measuring to the first three characters, so the result must
    // be that of "Hel" although the buffer goes on.
    EXPECT_EQ(oxTextSizeBuffer(&T.Canvas, u"Hello", 3), TSize(T.Width(u"Hel") + Extra, Integer(M.tmHeight)));
    EXPECT_EQ(oxCanvasTextHeight(&T.Canvas), Integer(M.tmHeight));

    // With DT_CALCRECT the right edge grows by the same width; without it nothing changes.
    const std::u16string Lines = u"one\ntwo three";
    RECT Plain{5, 5, 150, 100};
    // DrawTextW writes the bounds of both lines into Plain. They are the reference for Calc, whose
    // right side alone may differ, by Extra.
    DrawTextW(T.DC(), Lines.data(), Integer(Lines.size()), &Plain, DT_CALCRECT);
    TRect Calc(5, 5, 150, 100);
    oxDrawTextFlags(&T.Canvas, Calc, Lines, DT_CALCRECT);
    EXPECT_EQ(Calc, TRect(5, 5, Integer(Plain.right) + Extra, Integer(Plain.bottom)));
    TRect Drawn(5, 5, 150, 100);
    oxDrawTextFlags(&T.Canvas, Drawn, Lines, DT_LEFT);
    EXPECT_EQ(Drawn, TRect(5, 5, 150, 100));
    EXPECT_FALSE(T.Ink().IsEmpty()) << "drawn without DT_CALCRECT";
  }
}

TEST_F(CanvasTextTest, AnEmptyTextIsNothingWideAndIsNotMeasured) {
  // A canvas without a DC raises as soon as anything asks for its handle.
  TCanvas NoDC;
  // None of these three calls may throw: an empty text and a length of zero or less have to be
  // answered before the handle is asked for. The last expectation is the control, showing that
  // this canvas does raise once there is a character to measure.
  EXPECT_EQ(oxTextSize(&NoDC, u""), TSize(0, 0));
  EXPECT_EQ(oxTextSizeBuffer(&NoDC, u"abc", 0), TSize(0, 0));
  EXPECT_EQ(oxTextSizeBuffer(&NoDC, u"abc", -4), TSize(0, 0));
  EXPECT_THROW(oxTextSize(&NoDC, u"a"), EInvalidOperation);
}

TEST_F(CanvasTextTest, WrappedSizes) {
  TTextCanvas T;
  const Integer H = T.Metrics().tmHeight;
  const std::u16string Text = u"one two three four";
  // One pixel more than "one two" needs, so these words share a line and "three" has to go to the
  // next. "three four" is wider than that again, which makes three lines: "one two", "three" and
  // "four". The size returned is the widest line's width, not the width asked for.
  const Integer Narrow = T.Width(u"one two") + 1;
  EXPECT_EQ(oxTextSizeWrapped(&T.Canvas, Text, Narrow), TSize(T.Width(u"one two"), 3 * H));
  // A width below 1 stands for 65535: one line, as wide as the text.
  EXPECT_EQ(oxTextSizeWrapped(&T.Canvas, Text, 0), TSize(T.Width(Text), H));
  EXPECT_EQ(oxTextSizeWrapped(&T.Canvas, Text, -20), TSize(T.Width(Text), H));
  EXPECT_EQ(T.Ink(), TRect()) << "measuring draws nothing";
}

TEST_F(CanvasTextTest, FontSizesComeFromTheMeasuringCanvasAtTheFontsExactHeight) {
  TTextCanvas T;
  const TSize Expected = oxTextSize(&T.Canvas, u"Quantity");
  // A font of another resolution keeps its pixel height on the measuring canvas.
  TFont Font;
  // The resolution is set before the height, so -13 is the height this font has at 144 dots per
  // inch. Converted by point size to 96 it would come to about -9, and the sizes would no longer
  // match those of the 96 dpi canvas.
  Font.SetPixelsPerInch(144);
  UseTestFont(&Font);
  EXPECT_EQ(oxFontTextSize(&Font, u"Quantity"), Expected);
  EXPECT_EQ(oxFontTextHeight(&Font), oxCanvasTextHeight(&T.Canvas));
  EXPECT_EQ(oxMeasureCanvas()->Font()->Height(), -13);
  // Changing the same font object afterwards must show in the next measurement; a size remembered
  // from the first call would fail here.
  Font.SetHeight(-26);
  EXPECT_GT(oxFontTextHeight(&Font), oxCanvasTextHeight(&T.Canvas));
}

TEST_F(CanvasTextTest, Ellipsize) {
  TTextCanvas T;
  const std::u16string Ellipsis = u"\u2026";
  const Integer E = T.Width(Ellipsis);
  const std::u16string Text = u"Hello World";
  const std::u16string Pair = u"a\U0001F600bcdefgh";  // a, a surrogate pair, more
  struct TCase {
    const char* Name;
    std::u16string Text;
    Integer MaxWidth;
    // Result is the text as it is left in the caller's string, with the ellipsis. Kept counts the
    // UTF-16 units left of the original text and leaves the ellipsis out: "a" and a surrogate pair
    // give 3.
    std::u16string Result;
    Integer Kept;
  } Cases[] = {
      {"wide enough", u"Hello", T.Width(u"Hello"), u"Hello", 5},
      {"cut after the characters that fit with the ellipsis", Text, T.Width(u"Hel") + E, u"Hel\u2026", 3},
      {"one pixel less", Text, T.Width(u"Hel") + E - 1, u"He\u2026", 2},
      {"narrower than the ellipsis", Text, E - 1, Ellipsis, 0},
      {"no width at all", Text, -1000, Ellipsis, 0},
      {"the empty text", u"", -5, u"", 0},
      {"a surrogate pair is not split", Pair, T.Width(u"a\U0001F600") + E - 1, u"a\u2026", 1},
      {"a surrogate pair kept whole", Pair, T.Width(u"a\U0001F600") + E, u"a\U0001F600\u2026", 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::u16string Cut = C.Text;
    // Size goes both ways: it has to hold the measured size of the text on entry, and is replaced
    // when the text is shortened.
    TSize Size = oxTextSize(&T.Canvas, Cut);
    EXPECT_EQ(oxTextEllipsize(&T.Canvas, Cut, Size, C.MaxWidth), C.Kept);
    EXPECT_EQ(Cut, C.Result);
    EXPECT_EQ(Size, oxTextSize(&T.Canvas, Cut)) << "the size is the new text's";
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(CanvasTextTest, SeveralLinesGoThroughDrawTextWithoutSingleLine) {
  // DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE: had it been added, a carriage return
  // would be drawn as a character and the line centred.
  const TRect Rect(10, 10, 190, 110);
  struct TCase {
    const char* Name;
    std::u16string Text;
    TAlignment Horizontal;
    TVerticalAlignment Vertical;
    Boolean Ellipsis, WordWrap;
    UINT Flags;  // the DrawTextW it comes to
  } Cases[] = {
      {"a carriage return, centred", u"Top\rNext", taCenter, taVerticalCenter, false, false,
       DT_CENTER | DT_VCENTER},
      {"CR LF, at the bottom right", u"Top\r\nNext", taRightJustify, taAlignBottom, false, false,
       DT_RIGHT | DT_BOTTOM},
      {"word wrap without a break in the text", u"one two three four five six seven eight", taLeftJustify,
       taVerticalCenter, false, true, DT_WORDBREAK | DT_VCENTER},
      {"ellipsis on the lines", u"a rather long first line that will not fit\rsecond", taLeftJustify,
       taAlignTop, true, false, DT_END_ELLIPSIS},
      {"a prefix is taken as one", u"&File\rE&xit", taLeftJustify, taAlignTop, false, false, DT_LEFT},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Both surfaces begin with the same grey, font and clear brush, so any differing word comes
    // from the drawing calls. The comparison covers the whole surface and so catches stray pixels
    // outside the rectangle too.
    TTextCanvas Got, Want;
    oxTextDraw(&Got.Canvas, C.Text, Rect, C.Horizontal, C.Vertical, C.Ellipsis, true, C.WordWrap);
    // The vertical flags are passed on in the reference as well, although they have no effect on
    // several lines; the two ink checks below show independently that the text did start at the
    // top and took more than one line.
    Want.DrawText(C.Text, Rect, C.Flags);
    EXPECT_EQ(Got.Words(), Want.Words());
    const Integer H = Got.Metrics().tmHeight;
    EXPECT_LT(Got.Ink().Top, Rect.Top + H) << "not centred or put at the bottom";
    EXPECT_GT(Got.Ink().Height(), H) << "more than one line";
    EXPECT_FALSE(Got.AnyAlphaLeft());
  }
}

TEST_F(CanvasTextTest, OneLineIsPlacedByItsAlignments) {
  const TRect Rect(20, 10, 180, 70);
  const std::u16string Text = u"Middle";
  struct TCase {
    const char* Name;
    TAlignment Horizontal;
    TVerticalAlignment Vertical;
    // The expected sides are spelt as letters and not derived from the alignment values, so the
    // table says by itself where the text should be.
    char X, Y;  // l left, r right, c centre; t top, b bottom, c centre
  } Cases[] = {
      {"left top", taLeftJustify, taAlignTop, 'l', 't'},
      {"right top", taRightJustify, taAlignTop, 'r', 't'},
      {"centre", taCenter, taVerticalCenter, 'c', 'c'},
      {"left bottom", taLeftJustify, taAlignBottom, 'l', 'b'},
      {"right bottom", taRightJustify, taAlignBottom, 'r', 'b'},
      {"centre top", taCenter, taAlignTop, 'c', 't'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextCanvas Got, Want;
    oxTextDraw(&Got.Canvas, Text, Rect, C.Horizontal, C.Vertical, false, true, false);
    const Integer W = Want.Width(Text), H = Want.Metrics().tmHeight;
    // Centring adds the two sides and halves once, rounding down: with a width of 45 in 20 to 180,
    // (200 - 45) / 2 gives 77. Rounding in another way would move the text by a pixel and fail the
    // comparison.
    const Integer X = C.X == 'l' ? Rect.Left : C.X == 'r' ? Rect.Right - W : (Rect.Left + Rect.Right - W) / 2;
    const Integer Y = C.Y == 't' ? Rect.Top : C.Y == 'b' ? Rect.Bottom - H : (Rect.Top + Rect.Bottom - H) / 2;
    Want.ExtTextOut(X, Y, Text, &Rect);
    EXPECT_EQ(Got.Words(), Want.Words());
    EXPECT_FALSE(Got.AnyAlphaLeft());
  }
}

TEST_F(CanvasTextTest, ATextWiderThanItsRectangle) {
  const std::u16string Text = u"Wide text that cannot fit";
  struct TCase {
    const char* Name;
    TAlignment Horizontal;
    TVerticalAlignment Vertical;
    Boolean Ellipsis, KeepInside;
  } Cases[] = {
      {"centred, kept inside: starts at the left", taCenter, taVerticalCenter, false, true},
      {"centred, not kept inside: starts left of it", taCenter, taVerticalCenter, false, false},
      {"right, kept inside", taRightJustify, taAlignBottom, false, true},
      {"right, not kept inside", taRightJustify, taAlignBottom, false, false},
      {"left top: clipped to the rectangle", taLeftJustify, taAlignTop, false, true},
      {"with ellipsis: shortened to the width", taLeftJustify, taAlignTop, true, true},
      {"with ellipsis, centred", taCenter, taAlignTop, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextCanvas Got, Want;
    const Integer H = Want.Metrics().tmHeight;
    // Lower than a line, too, so that kept inside moves both ways.
    const TRect Rect(60, 20, 60 + Want.Width(Text) / 2, 20 + H - 4);
    oxTextDraw(&Got.Canvas, Text, Rect, C.Horizontal, C.Vertical, C.Ellipsis, C.KeepInside, false);
    std::u16string Shown = Text;
    // Shortening comes before placing, because the alignment has to use the width of the text that
    // is shown and not that of the full text.
    if (C.Ellipsis) {
      TSize Size = oxTextSize(&Want.Canvas, Shown);
      oxTextEllipsize(&Want.Canvas, Shown, Size, Rect.Width());
      ASSERT_LT(Shown.size(), Text.size());
    }
    const Integer W = Want.Width(Shown);
    Integer X = C.Horizontal == taLeftJustify    ? Rect.Left
                : C.Horizontal == taRightJustify ? Rect.Right - W
                                                 : (Rect.Left + Rect.Right - W) / 2;
    Integer Y = C.Vertical == taAlignTop      ? Rect.Top
                : C.Vertical == taAlignBottom ? Rect.Bottom - H
                                              : (Rect.Top + Rect.Bottom - H) / 2;
    // Only the left and top are held; the far ends may still run over, and the clip cuts them off.
    // The beginning of the text stays readable this way.
    if (C.KeepInside) {
      X = std::max(X, Rect.Left);
      Y = std::max(Y, Rect.Top);
    }
    // A shortened text fits the width, so its start is not left of the rectangle even when it is
    // not kept inside; the ellipsis cases are left out for that reason.
    if (!C.KeepInside && !C.Ellipsis) {
      EXPECT_LT(X, Rect.Left) << "the case shows a start left of the rectangle";
    }
    Want.ExtTextOut(X, Y, Shown, &Rect);
    EXPECT_EQ(Got.Words(), Want.Words());
    const TRect Ink = Got.Ink();
    EXPECT_FALSE(Ink.IsEmpty());
    EXPECT_TRUE(TRect::Intersect(Ink, Rect) == Ink) << "clipped to the rectangle";
  }
  {
    SCOPED_TRACE("the leftmost ink column");
    // A full block, which inks its whole advance, and spaces after it: kept inside, the block
    // starts at the rectangle's left edge; not kept inside, it starts so far left of it that the
    // clip leaves nothing.
    const std::u16string Block = u"\u2588          ";
    TTextCanvas Inside, Outside;
    const TRect Rect(60, 20, 60 + Inside.Width(Block) / 2, 60);
    // Centred in half its width, a text of width W starts W / 4 left of the rectangle. The block
    // must be narrower than that to vanish entirely: with W = 50 the text starts at 47 and the
    // block, less than 12 wide, ends before 60.
    ASSERT_LT(Inside.Width(u"\u2588"), Inside.Width(Block) / 4);
    oxTextDraw(&Inside.Canvas, Block, Rect, taCenter, taAlignTop, false, true, false);
    oxTextDraw(&Outside.Canvas, Block, Rect, taCenter, taAlignTop, false, false, false);
    EXPECT_EQ(Inside.Ink().Left, Rect.Left);
    EXPECT_EQ(Outside.Ink(), TRect());
  }
}

TEST_F(CanvasTextTest, NothingIsDrawnWhereTheRectangleIsNotVisible) {
  // A DIB canvas before its DC is made answers from its clip rectangle, and keeps without a DC.
  TOXCDib Dib(40, 20);
  TOXCDibCanvas Canvas(&Dib);
  // The clip rectangle ends at x = 10 and the texts begin at x = 20. All three routines must find
  // this out before they touch the font or measure anything, since either would create the DC that
  // the check below expects to be absent.
  Canvas.SetClipRectangle({0, 0, 10, 10});
  oxTextDraw(&Canvas, u"Hidden", {20, 0, 40, 20}, taCenter, taVerticalCenter, true, true, false);
  oxTextDrawHighlighted(&Canvas, u"Hidden", {20, 0, 40, 20}, taLeftJustify, taAlignTop, false, 0, 3, clRed,
                        clWhite);
  oxTextDrawVertical(&Canvas, u"Hidden", {20, 0, 40, 20}, taLeftJustify, taAlignTop, false);
  EXPECT_FALSE(Canvas.HandleAllocated());
  // On a DC, a rectangle outside the clip.
  TTextCanvas T;
  IntersectClipRect(T.DC(), 0, 0, 50, 50);
  oxTextDraw(&T.Canvas, u"Hidden", {60, 0, 150, 40}, taLeftJustify, taAlignTop, false, false, false);
  EXPECT_EQ(T.Ink(), TRect());
}

// ---------------------------------------------------------------------------------------------
// Highlight

// Draws "Hello World" in (10, 10, 190, 40) centred down, with the given range highlighted in blue
// and white.
void DrawHighlighted(TTextCanvas& T, Integer Start, Integer End, TAlignment Horizontal = taLeftJustify,
                     Boolean Ellipsis = false, const TRect& Rect = {10, 10, 190, 40}) {
  oxTextDrawHighlighted(&T.Canvas, u"Hello World", Rect, Horizontal, taVerticalCenter, Ellipsis, Start, End,
                        clBlue, clWhite);
}

TEST_F(CanvasTextTest, TheHighlightIsFilledAndItsTextDrawnOverInTheHighlightColour) {
  const TRect Rect(10, 10, 190, 40);
  for (TAlignment Horizontal : {taLeftJustify, taRightJustify, taCenter}) {
    SCOPED_TRACE(Integer(Horizontal));
    TTextCanvas T;
    // A clip of its own, larger than the text's rectangle, so that it cuts nothing but can be
    // recognised afterwards. It reaches to 195, five pixels past the rectangle, so a fill running
    // over on the right would still show.
    IntersectClipRect(T.DC(), 0, 0, 195, 100);
    DrawHighlighted(T, 6, 11, Horizontal);
    const Integer Whole = T.Width(u"Hello World");
    const Integer X = Horizontal == taLeftJustify    ? Rect.Left
                      : Horizontal == taRightJustify ? Rect.Right - Whole
                                                     : (Rect.Left + Rect.Right - Whole) / 2;
    // The range is half open: 6 to 11 covers "World", from the advance of "Hello " to the end of
    // the text. Measuring from the start of the whole text keeps the fill in line with the glyphs
    // for all three alignments.
    const TRect Highlight(X + T.Width(u"Hello "), Rect.Top, X + Whole, Rect.Bottom);
    // The fill spans the rectangle's height and the highlighted characters' advances exactly.
    EXPECT_EQ(T.Surface.Word(Highlight.Left, Highlight.Top), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(Highlight.Right - 1, Highlight.Bottom - 1), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(Highlight.Left - 1, Highlight.Top), Paper);
    EXPECT_EQ(T.Surface.Word(Highlight.Right, Highlight.Top), Paper);
    EXPECT_EQ(T.Surface.Word(Highlight.Left, Highlight.Top - 1), Paper);
    EXPECT_EQ(T.Surface.Word(Highlight.Left, Highlight.Bottom), Paper);
    // Inside, white glyphs on blue and nothing of the black text; outside, black glyphs on paper.
    Integer White = 0, Black = 0, Wrong = 0;
    for (Integer Y = 0; Y < SurfaceHeight; ++Y)
      for (Integer X2 = 0; X2 < SurfaceWidth; ++X2) {
        const DWORD W = T.Surface.Word(X2, Y);
        // Only pure colours are counted, as the blended edges of smoothed glyphs match none of
        // them. White outside the highlight, black inside it and bare paper inside it are wrong;
        // the last would mean a gap in the fill.
        const Boolean In = Highlight.Contains(TPoint(X2, Y));
        if (W == Filled(clWhite)) ++(In ? White : Wrong);
        if (W == Filled(clBlack)) ++(In ? Wrong : Black);
        if (In && W == Paper) ++Wrong;
      }
    EXPECT_GT(White, 0);
    EXPECT_GT(Black, 0);
    EXPECT_EQ(Wrong, 0);
    EXPECT_FALSE(T.AnyAlphaLeft());
    EXPECT_EQ(T.Canvas.Font()->Color(), clBlack) << "the font colour is put back";
    RECT Box;
    GetClipBox(T.DC(), &Box);
    EXPECT_EQ(Box, (RECT{0, 0, 195, 100})) << "the clip is put back";
  }
  {
    SCOPED_TRACE("without a background the text under the highlight is not drawn twice");
    TTextCanvas T, Want;
    // With clNone there is no fill to cover the first drawing, so black glyphs under the white
    // ones would show at the smoothed edges. The range covers the whole text, and the result must
    // equal the text drawn once in white.
    oxTextDrawHighlighted(&T.Canvas, u"Hello World", Rect, taLeftJustify, taVerticalCenter, false, 0, 11,
                          clNone, clWhite);
    Want.Canvas.Font()->SetColor(clWhite);
    Want.ExtTextOut(Rect.Left, (Rect.Top + Rect.Bottom - Want.Metrics().tmHeight) / 2, u"Hello World", &Rect);
    EXPECT_EQ(T.Words(), Want.Words());
  }
  {
    SCOPED_TRACE("a highlight past the rectangle is cut to it");
    TTextCanvas T;
    // As wide as "Hello", while the range 3 to 11 runs on through "World": the fill starts after
    // "Hel" and must stop at the rectangle's right side, not at the end of the text.
    const TRect Narrow(10, 10, 10 + T.Width(u"Hello"), 40);
    DrawHighlighted(T, 3, 11, taLeftJustify, false, Narrow);
    EXPECT_TRUE(TRect::Intersect(T.Ink(), Narrow) == T.Ink());
    EXPECT_EQ(T.Surface.Word(10 + T.Width(u"Hel"), 10), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(Narrow.Right - 1, 10), Filled(clBlue));
    EXPECT_FALSE(HasClip(T.DC())) << "a DC without a clip is left without one";
  }
}

TEST_F(CanvasTextTest, TheHighlightRangeIsCutToTheText) {
  struct TCase {
    const char* Name;
    Integer Start, End;
    // Both ends are limited to 0 to 11, the length of the text: -50 to 5 becomes 0 to 5, and 20 to
    // 30 becomes 11 to 11, which is empty. Reversed ends count as empty too and are not swapped.
    // The INT_MIN to INT_MAX case also requires that no length is computed from the raw ends,
    // where it would overflow.
    Integer SameAsStart, SameAsEnd;  // the range it draws like; equal: no highlight
    Boolean Ellipsis = false;
  } Cases[] = {
      {"an end beyond the text", 6, 1000, 6, 11},
      {"a start before the text", -50, 5, 0, 5},
      {"the whole integer range", INT_MIN, INT_MAX, 0, 11},
      {"a range after the text", 20, 30, 0, 0},
      {"a range before the text", -9, -2, 0, 0},
      {"an end before the start", 7, 3, 0, 0},
      {"an empty range", 4, 4, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextCanvas Got, Want;
    DrawHighlighted(Got, C.Start, C.End);
    if (C.SameAsStart < C.SameAsEnd)
      DrawHighlighted(Want, C.SameAsStart, C.SameAsEnd);
    else
      oxTextDraw(&Want.Canvas, u"Hello World", {10, 10, 190, 40}, taLeftJustify, taVerticalCenter, false,
                 false, false);
    EXPECT_EQ(Got.Words(), Want.Words());
    // Equal pictures alone would also pass if neither had a highlight, so the presence of blue is
    // checked against the expected range.
    EXPECT_EQ(Count(Got.Words(), Filled(clBlue)) > 0, C.SameAsStart < C.SameAsEnd);
  }
  {
    SCOPED_TRACE("an ellipsis that cuts the range away leaves no highlight");
    TTextCanvas T;
    const TRect Narrow(10, 10, 10 + T.Width(u"Hello"), 40);
    // At the width of "Hello" the shortened text keeps fewer than 8 characters, so the range from
    // 8 to 11 lies wholly in the part cut away.
    DrawHighlighted(T, 8, 11, taLeftJustify, true, Narrow);
    EXPECT_EQ(Count(T.Words(), Filled(clBlue)), 0);
    EXPECT_FALSE(T.Ink().IsEmpty());
  }
  {
    SCOPED_TRACE("an ellipsis keeps the part of the range it keeps");
    TTextCanvas T;
    std::u16string Shown = u"Hello World";
    TSize Size = oxTextSize(&T.Canvas, Shown);
    const TRect Narrow(10, 10, 10 + T.Width(u"Hello W\u2026"), 40);
    // Exactly 7 characters are kept, so the range 4 to 11 shrinks to 4 to 7, "o W". The shown text
    // is 8 units long with its ellipsis; limiting the range to that length instead of the kept
    // count would colour the ellipsis as well.
    ASSERT_EQ(oxTextEllipsize(&T.Canvas, Shown, Size, Narrow.Width()), 7);
    DrawHighlighted(T, 4, 11, taLeftJustify, true, Narrow);
    const Integer From = 10 + T.Width(u"Hell"), To = 10 + T.Width(u"Hello W");
    EXPECT_EQ(T.Surface.Word(From, 10), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(To - 1, 10), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(To, 10), Paper) << "the ellipsis is not highlighted";
  }
}

// ---------------------------------------------------------------------------------------------
// Turned text

TEST_F(CanvasTextTest, VerticalTextReadsUpwardsAndTheOrientationGoesBackToZero) {
  const TRect Rect(20, 5, 60, 115);
  const std::u16string Text = u"Vertical";
  struct TCase {
    const char* Name;
    TAlignment Along;
    TVerticalAlignment Vertical;
    char X, Y;  // l left, r right, c centre; t top, b bottom, c centre
  } Cases[] = {
      {"left-justified at the bottom, top at the left", taLeftJustify, taAlignTop, 'l', 'b'},
      {"right-justified at the top, bottom at the right", taRightJustify, taAlignBottom, 'r', 't'},
      {"centred both ways", taCenter, taVerticalCenter, 'c', 'c'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextCanvas Got, Want;
    // An orientation of 450 beforehand shows that the routine sets 0 when it is done and does not
    // restore what it found.
    Got.Canvas.Font()->SetOrientation(450);
    oxTextDrawVertical(&Got.Canvas, Text, Rect, C.Along, C.Vertical, false);
    EXPECT_EQ(Got.Canvas.Font()->Orientation(), 0);
    // Turned, the text is as wide as a line is high and as high as its advances.
    const Integer W = Want.Metrics().tmHeight, H = Want.Width(Text);
    const Integer X = C.X == 'l' ? Rect.Left : C.X == 'r' ? Rect.Right - W : (Rect.Left + Rect.Right - W) / 2;
    const Integer Y = C.Y == 't' ? Rect.Top : C.Y == 'b' ? Rect.Bottom - H : (Rect.Top + Rect.Bottom - H) / 2;
    Want.Canvas.Font()->SetOrientation(900);
    // At 900, tenths of a degree, the text runs upwards from its reference point, which therefore
    // lies at the bottom left of the turned box and not at its top. With a height of 50,
    // left-justified text has Y = 65 and is drawn from 115.
    Want.ExtTextOut(X, Y + H, Text, nullptr);
    EXPECT_EQ(Got.Words(), Want.Words());
    const TRect Ink = Got.Ink();
    EXPECT_GT(Ink.Height(), 2 * Ink.Width()) << "taller than wide";
    EXPECT_TRUE(TRect::Intersect(Ink, Rect) == Ink);
    EXPECT_FALSE(Got.AnyAlphaLeft());
  }
  {
    SCOPED_TRACE("with ellipsis, shortened to the rectangle's height");
    TTextCanvas T;
    const TRect Low(20, 5, 60, 45);
    // Turned text is not clipped, so the ink stays inside because the text was shortened to the 40
    // pixels of height; drawn in full it would run out past the top.
    oxTextDrawVertical(&T.Canvas, u"A text far longer than forty pixels", Low, taLeftJustify, taAlignTop,
                       true);
    const TRect Ink = T.Ink();
    EXPECT_FALSE(Ink.IsEmpty());
    EXPECT_TRUE(TRect::Intersect(Ink, Low) == Ink);
    EXPECT_EQ(T.Canvas.Font()->Orientation(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Fonts

void Describe(TFont* Font, const char16_t* Name, Integer Height, TFontStyles Style, TColor Color) {
  // Sets the properties that ExpectDescription compares. The resolution is in neither helper, as
  // it belongs to the target and must survive a copy; the tests check it by itself.
  Font->SetName(Name);
  Font->SetHeight(Height);
  Font->SetStyle(Style);
  Font->SetColor(Color);
  Font->SetCharset(0);
  Font->SetPitch(fpFixed);
}

void ExpectDescription(TFont* Font, const char16_t* Name, Integer Height, TFontStyles Style, TColor Color) {
  EXPECT_EQ(Font->Name(), Name);
  EXPECT_EQ(Font->Height(), Height);
  EXPECT_EQ(Font->Style(), Style);
  EXPECT_EQ(Font->Color(), Color);
  EXPECT_EQ(Font->Charset(), 0);
  EXPECT_EQ(Font->Pitch(), fpFixed);
}

TEST_F(CanvasTextTest, FontCopiesKeepTheExactPixelHeight) {
  TFont Source;
  Describe(&Source, u"DejaVu Serif", -12, {fsBold}, clRed);
  {
    SCOPED_TRACE("assign to a font of another resolution, with a colour");
    TFont Target;
    Target.SetPixelsPerInch(144);  // a plain Assign would keep 9 points: -18 pixels
    oxAssignFont(&Target, &Source, clGreen);
    ExpectDescription(&Target, u"DejaVu Serif", -12, {fsBold}, clGreen);
    EXPECT_EQ(Target.PixelsPerInch(), 144);
  }
  {
    SCOPED_TRACE("assign to itself sets the colour alone");
    TFont Font;
    Font.SetPixelsPerInch(144);
    Describe(&Font, u"DejaVu Serif", -12, {fsBold}, clRed);
    // With source and target the same object, nothing may be reset before it is read; the name,
    // height and style have to come through, and the colour argument still applies.
    oxAssignFont(&Font, &Font, clBlue);
    ExpectDescription(&Font, u"DejaVu Serif", -12, {fsBold}, clBlue);
  }
  {
    SCOPED_TRACE("clone");
    TFont Font;
    Font.SetPixelsPerInch(144);
    Describe(&Font, u"DejaVu Sans Mono", -20, {fsItalic, fsUnderline}, clNavy);
    TOwned<TFont> Clone = oxCloneFont(&Font);
    EXPECT_EQ(Clone->PixelsPerInch(), 144);
    ExpectDescription(Clone.get(), u"DejaVu Sans Mono", -20, {fsItalic, fsUnderline}, clNavy);
    // A different handle shows that the clone has a GDI font of its own and does not share the one
    // of the font it came from.
    EXPECT_NE(Clone->Handle(), Font.Handle());
  }
  {
    SCOPED_TRACE("the canvas's font, through both entries");
    TTextCanvas T;
    TFont Big;
    Big.SetPixelsPerInch(144);
    Describe(&Big, u"DejaVu Serif", -30, {}, clRed);
    oxAssignCanvasFont(&T.Canvas, &Big);
    ExpectDescription(T.Canvas.Font(), u"DejaVu Serif", -30, {}, clRed);
    // The canvas keeps 96 dots per inch while taking the height of -30 unchanged. Carried over by
    // point size from 144, it would have become -20.
    EXPECT_EQ(T.Canvas.Font()->PixelsPerInch(), 96);
    EXPECT_EQ(oxCanvasTextHeight(&T.Canvas), oxFontTextHeight(&Big))
        << "the canvas measures with the new font";
    TFont Back;
    Describe(&Back, u"DejaVu Sans", -11, {fsStrikeOut}, clBlack);
    oxFontAssign(T.Canvas.Font(), &Back);
    ExpectDescription(T.Canvas.Font(), u"DejaVu Sans", -11, {fsStrikeOut}, clBlack);
  }
}

TEST_F(CanvasTextTest, ScaledAssignTakesTheHeightBackTo96DpiAndOnToTheTarget) {
  // The height is multiplied by 96 / SourceDpi and then by TargetDpi / 96: -15 at 120 is -12 at 96
  // and -24 at 192. -7 from 96 to 120 gives -8.75, rounded to -9. The sign is kept, so a positive
  // height of 20 doubles to 40. The resolutions come from the arguments; no font's own is set
  // here.
  struct TCase {
    Integer Height, SourceDpi, TargetDpi, Expected;
  } Cases[] = {
      {-12, 96, 144, -18},  {-18, 144, 96, -12}, {-12, 96, 96, -12}, {-15, 120, 120, -15},
      {-15, 120, 192, -24}, {-7, 96, 120, -9},   {20, 96, 192, 40},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Height << " from " << C.SourceDpi << " to " << C.TargetDpi);
    TFont Source, Target;
    Describe(&Source, u"DejaVu Serif", C.Height, {fsItalic}, clRed);
    oxAssignFontScaled(&Target, &Source, C.SourceDpi, C.TargetDpi);
    ExpectDescription(&Target, u"DejaVu Serif", C.Expected, {fsItalic}, clRed);
    EXPECT_EQ(Source.Height(), C.Height);
    // One font scaled in place keeps its description and takes the new height.
    oxAssignFontScaled(&Source, &Source, C.SourceDpi, C.TargetDpi);
    ExpectDescription(&Source, u"DejaVu Serif", C.Expected, {fsItalic}, clRed);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour swatches

TEST_F(CanvasTextTest, ColourSwatches) {
  // Frame red, inner frame blue, cells green, so that each part shows.
  const std::vector<std::pair<DWORD, char>> Keys = {
      {Filled(clRed), 'r'}, {Filled(clBlue), 'b'}, {Filled(clLime), 'g'}};
  // Turns the corner of the surface into text, one letter a pixel and a bar between rows, so that
  // a failure shows the picture. The leading :: is needed because the lambda has the same name as
  // the helper it calls.
  auto Rows = [&](const TSurface& S, Integer Width, Integer Height) {
    return ::Rows(S, Width, Height, Paper, Keys);
  };
  {
    SCOPED_TRACE("a colour: 4-pixel cells inside the two frames");
    TTextCanvas T;
    // A colour of alpha 0 leaves the cells as they are, so that they show.
    oxDrawColorSwatchEx(&T.Canvas, {1, 1, 15, 15}, 0x00336699, clRed, clBlue, clLime);
    // The swatch covers 1 to 15: red at 1, blue at 2, and 10 pixels inside from 3 to 12. Those
    // hold cells of 4, 4 and 2, the last cut off by the frame. The cells alternate between the
    // cell colour and the inner frame colour, beginning with the cell colour at the top left.
    EXPECT_EQ(Rows(T.Surface, 16, 16),
              "................|.rrrrrrrrrrrrrr.|.rbbbbbbbbbbbbr.|.rbggggbbbbggbr.|.rbggggbbbbggbr.|"
              ".rbggggbbbbggbr.|.rbggggbbbbggbr.|.rbbbbbggggbbbr.|.rbbbbbggggbbbr.|.rbbbbbggggbbbr.|"
              ".rbbbbbggggbbbr.|.rbggggbbbbggbr.|.rbggggbbbbggbr.|.rbbbbbbbbbbbbr.|.rrrrrrrrrrrrrr.|"
              "................");
    // The swatch is out of the clip now.
    oxFillRect(&T.Canvas, {0, 0, 16, 16}, clWhite);
    EXPECT_EQ(T.Surface.Word(0, 0), Filled(clWhite));
    EXPECT_EQ(T.Surface.Word(1, 1), Filled(clRed));
    EXPECT_EQ(T.Surface.Word(2, 2), Filled(clBlue));
  }
  {
    SCOPED_TRACE("the Default colour: a question mark in the frame colour");
    TTextCanvas T;
    T.Canvas.Font()->SetColor(clNavy);
    // A solid brush is set beforehand so that the check for bsClear below shows the swatch itself
    // leaving the brush clear, in contrast to the font colour, which is restored.
    T.Canvas.Brush()->SetStyle(bsSolid);
    const TRect Rect(10, 10, 34, 34);
    oxDrawColorSwatchEx(&T.Canvas, Rect, oxAlphaColorDefault, clRed, clBlue, clLime);
    const std::string Picture = Rows(T.Surface, 40, 40);
    EXPECT_EQ(Picture.find('g'), std::string::npos) << "no cells";
    EXPECT_EQ(T.Surface.Word(10, 10), Filled(clRed));
    EXPECT_EQ(T.Surface.Word(11, 11), Filled(clBlue));
    EXPECT_EQ(T.Surface.Word(12, 12), Filled(clBlue)) << "the inside in the inner frame colour";
    // The glyph's full-coverage pixels are the frame colour; its box is centred in the inside.
    TRect Glyph(40, 40, 0, 0);
    for (Integer Y = 12; Y < 32; ++Y)
      for (Integer X = 12; X < 32; ++X)
        if (T.Surface.Word(X, Y) != Filled(clBlue))
          Glyph = {std::min(Glyph.Left, X), std::min(Glyph.Top, Y), std::max(Glyph.Right, X + 1),
                   std::max(Glyph.Bottom, Y + 1)};
    ASSERT_FALSE(Glyph.IsEmpty());
    // Compares the left margin with the right one. Two pixels are allowed because centring goes by
    // the advance width, and a glyph's ink need not lie in the middle of that.
    EXPECT_LE(std::abs((Glyph.Left - 12) - (32 - Glyph.Right)), 2);
    // Blended towards the frame's red, not the font's navy.
    Boolean Reddish = false;
    for (Integer Y = Glyph.Top; Y < Glyph.Bottom; ++Y)
      for (Integer X = Glyph.Left; X < Glyph.Right; ++X)
        if (T.Surface.Pixel(X, Y)[2] > T.Surface.Pixel(X, Y)[0]) Reddish = true;
    EXPECT_TRUE(Reddish) << "the question mark is in the frame colour";
    EXPECT_EQ(T.Canvas.Font()->Color(), clNavy) << "the font colour is put back";
    EXPECT_EQ(T.Canvas.Brush()->Style(), bsClear);
    oxFillRect(&T.Canvas, {0, 0, 40, 40}, clLime);
    EXPECT_EQ(Rows(T.Surface, 40, 40).find('g'), 0u);
    EXPECT_EQ(T.Surface.Word(20, 12), Filled(clBlue)) << "the swatch is out of the clip";
  }
  {
    SCOPED_TRACE("the usual colours");
    TTextCanvas T;
    oxDrawColorSwatch(&T.Canvas, {0, 0, 12, 12}, 0x80FF0000);
    EXPECT_EQ(T.Surface.Word(0, 0), 0x00808080u);
    EXPECT_EQ(T.Surface.Word(1, 1), 0x00FFFFFFu);
    // Half red over the grey and white cells (GDI pixels of alpha 0): the cells still show.
    EXPECT_EQ(T.Surface.Word(2, 2), 0x80DF5F5Fu);
    EXPECT_EQ(T.Surface.Word(6, 2), 0x80FF7F7Fu);
  }
  {
    SCOPED_TRACE("too small for anything inside, or empty");
    TTextCanvas T;
    // In 3 by 3 pixels the frame takes the border and the inner frame the middle, so there is no
    // room for a question mark. The second rectangle has its right and bottom before its left and
    // top and must add nothing to the ink.
    oxDrawColorSwatch(&T.Canvas, {0, 0, 3, 3}, oxAlphaColorDefault);
    oxDrawColorSwatch(&T.Canvas, {10, 10, 5, 5}, 0xFF000000);
    EXPECT_EQ(T.Ink(), TRect(0, 0, 3, 3));
  }
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(CanvasTextTest, BadTextsRectanglesAndRangesDrawNothingWrong) {
  // The ways through the drawing routines that each bad input is sent down: one line plain, one
  // line with ellipsis kept inside, several lines, word wrap, highlight and turned text.
  enum TWay { Plain, Centred, Lines, Wrapped, Highlighted, Vertical };
  struct TCase {
    const char* Name;
    std::u16string Text;
    TRect Rect;
    Boolean Nothing;  // nothing at all is drawn
  } Cases[] = {
      {"a lone high surrogate", u"a\xD800", {10, 10, 150, 60}, false},
      {"a lone low surrogate", u"\xDC00z", {10, 10, 150, 60}, false},
      {"surrogates the wrong way round", u"\xDC00\xD800\r\xD800", {10, 10, 150, 60}, false},
      {"a final ampersand", u"File&", {10, 10, 150, 60}, false},
      {"a final ampersand after a line break", u"a\r&", {10, 10, 150, 60}, false},
      {"only an ampersand", u"&", {10, 10, 150, 60}, false},
      {"the empty text", u"", {10, 10, 150, 60}, true},
      {"an empty rectangle", u"Text", {40, 10, 40, 60}, true},
      {"a rectangle with its sides swapped", u"Text", {150, 60, 10, 10}, true},
      {"a rectangle of no height", u"Text\rmore", {10, 30, 150, 30}, true},
      {"a rectangle off the surface", u"Text", {-300, -300, -200, -250}, true},
      {"the widest rectangle", u"Centre\xD800", {INT_MIN, 10, INT_MAX, 60}, false},
  };
  for (const TCase& C : Cases)
    for (TWay Way : {Plain, Centred, Lines, Wrapped, Highlighted, Vertical}) {
      SCOPED_TRACE(testing::Message() << C.Name << ", way " << Integer(Way));
      TTextCanvas T;
      switch (Way) {
        case Plain:
          oxTextDraw(&T.Canvas, C.Text, C.Rect, taLeftJustify, taAlignTop, false, false, false);
          break;
        case Centred:
          oxTextDraw(&T.Canvas, C.Text, C.Rect, taCenter, taVerticalCenter, true, true, false);
          break;
        case Lines:
          // Joining the text to itself with a carriage return forces the way for several lines
          // whatever the case holds. The empty text becomes a lone carriage return, which must
          // draw nothing either.
          oxTextDraw(&T.Canvas, C.Text + u"\r" + C.Text, C.Rect, taRightJustify, taAlignBottom, true, false,
                     false);
          break;
        case Wrapped:
          oxTextDraw(&T.Canvas, C.Text, C.Rect, taCenter, taAlignTop, false, false, true);
          break;
        case Highlighted:
          // The four ranges are drawn over one another on the same surface. Some split a surrogate
          // pair or lie partly outside the shorter texts, and the clip and font colour have to be
          // right again after the last.
          for (auto [Start, End] : {std::pair{1, 2}, {-3, 1}, {2, 99}, {INT_MIN, INT_MAX}})
            oxTextDrawHighlighted(&T.Canvas, C.Text, C.Rect, taCenter, taAlignBottom, true, Start, End, clRed,
                                  clWhite);
          break;
        case Vertical:
          oxTextDrawVertical(&T.Canvas, C.Text, C.Rect, taCenter, taVerticalCenter, true);
          break;
      }
      const TRect Ink = T.Ink();
      if (C.Nothing) {
        EXPECT_EQ(Ink, TRect());
      } else if (Way != Vertical) {
        // The turned text is not clipped; every other way keeps inside its rectangle.
        EXPECT_TRUE(TRect::Intersect(Ink, C.Rect) == Ink) << Ink.Left << "," << Ink.Top;
      }
      EXPECT_FALSE(T.AnyAlphaLeft());
      // Checked for every way and input, including those that draw nothing: a routine that returns
      // early must not leave a clip, a highlight colour or an orientation behind on the DC or
      // font.
      EXPECT_FALSE(HasClip(T.DC()));
      EXPECT_EQ(T.Canvas.Font()->Color(), clBlack);
      EXPECT_EQ(T.Canvas.Font()->Orientation(), 0);
    }
  {
    SCOPED_TRACE("measuring bad texts");
    TTextCanvas T;
    for (const std::u16string& Text :
         {std::u16string(u"\xD800"), std::u16string(u"&"), std::u16string(u"\xDFFF\xD800")}) {
      std::u16string Cut = Text;
      TSize Size = oxTextSize(&T.Canvas, Cut);
      EXPECT_GT(Size.cx, 0) << "a lone surrogate is one unit of the missing glyph";
      // A limit of one pixel is narrower than the ellipsis, so the text is cut down and ends in
      // it. The count returned may not exceed the length of the original text.
      EXPECT_LE(oxTextEllipsize(&T.Canvas, Cut, Size, 1), Integer(Text.size()));
      EXPECT_EQ(Cut.back(), u'\u2026');
      // No character fits in one pixel; wrapping must still come to an end and report a height.
      EXPECT_GT(oxTextSizeWrapped(&T.Canvas, Text, 1).cy, 0);
    }
  }
}

}  // namespace
