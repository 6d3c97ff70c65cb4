/*
 * Checks how a text layout splits its text into rows, places and measures the words, and how a
 * render measures and paints them. The first group works on a fixed render with round numbers, so
 * rows, positions and sizes can be worked out by hand; Calc feeds text, bounds and options in, and
 * the results are read back from the layout's rows and blocks. The second group runs the canvas
 * render against plain GDI calls on the same font and compares extents or pixels. The last tests
 * walk a layout's blocks with an exporter that logs the font state met at each word. Results may
 * be asked for only after a calculation, whereas the exporter needs no more than the text to be
 * set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CanvasTestSupport.h"
#include "TextLayoutTestSupport.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "platform/win/GdiTestSupport.h"

// The fixed render: 10 pixels a unit and a space, lines 12 high with the baseline at 10.

namespace {

using TWords = std::vector<std::pair<UnicodeString, Integer>>;

// Writes the laid-out words as one string for comparing: "text@x " for a word and " | " between
// rows, so two spaces stand before a bar that follows a word. A row without words leaves nothing
// after its bar. Units from 0x80 up become '~', which means that an ellipsis and a Hebrew letter
// look alike in the expected strings. Words come in the order F.Words gives them, not by x, so
// reordered right-to-left words show as positions that run backwards.
std::string Rows(const TFixedLayout& F) {
  std::string Out;
  for (Integer R = 0; R < F.Layout->GetRowCount(); ++R) {
    if (R) Out += " | ";
    for (const auto& [Text, X] : F.Words(R)) {
      std::string T;
      for (Char C : Text)
        T += C < 0x80 ? char(C) : '~';
      Out += T + "@" + std::to_string(X) + " ";
    }
  }
  return Out;
}

// GetRowCount and MeasureSize must throw while no calculation has been made, and the message
// carries the name of the object's own class, hence the second check on TOXCTextLayout32. An empty
// text that has been calculated is a valid result, not an error.
TEST(TextLayoutCalculate, ResultsNeedACalculation) {
  TFixedLayout F;
  F.Layout->SetText(u"abc", TOXCTextImportSettings::Plain());
  TSize Size;
  for (auto Call : {std::function<void()>([&] { F.Layout->GetRowCount(); }),
                    std::function<void()>([&] { F.Layout->MeasureSize(Size); })}) {
    try {
      Call();
      // Reached only if the call returned normally. An exception of another type passes the catch
      // below and fails the test through the framework.
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(E.Message(), u"TOXCTextLayout is not yet calculated");
    }
  }
  auto L32 = TOXCTextLayout32::Create(F.Font.get());
  try {
    L32->SetText(u"a", TOXCTextImportSettings::Plain());
    L32->GetRowCount();
    ADD_FAILURE();
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), u"TOXCTextLayout32 is not yet calculated");
  }
  // No blocks: no rows and no size.
  F.Calc(u"", {0, 0, 100, 100}, {});
  EXPECT_EQ(F.Layout->GetRowCount(), 0);
  F.Layout->MeasureSize(Size);
  EXPECT_EQ(Size, TSize(0, 0));
}

// One layout and its outcome: Expected is in the format of Rows(), and Truncated is what
// IsTruncated() must report. Bounds are left, top, right and bottom, not a width and a height.
struct TRowCase {
  const char* Name;
  UnicodeString Text;
  TRect Bounds;
  TOXCTextLayoutOptions Options;
  const char* Expected;
  Boolean Truncated;
};

// With 12-pixel lines, rows start at 0, 12, 24 and 36. In a height of 30 the third row is kept
// because its top, 24, lies above the limit, though it ends at 36; tloNoPartialRow drops it. The
// fourth row starts at 36 and goes either way, unless tloAutoHeight lifts the limit. A closing
// line break follows the same rule: its empty row would start at 12, which is cut in a height of
// 12 and kept in one of 30.
TEST(TextLayoutCalculate, RowsTable) {
  // Words that touch without a space, such as b, c and d split by tags, form a span that moves as
  // a whole: "aaa " takes 40, the span 30 more, and 70 exceeds 50. With tloCharBreak a span too
  // long for a row still starts on a fresh one, so "ab" leaves the row of "x" though 20 + 20 would
  // fit in 40. An ellipsis stands one pixel after the kept text, at 4 * 10 + 1 = 41. A word cut to
  // nothing stays in its row as an empty one, hence the bare "@40".
  const TRowCase Cases[] = {
      {"single line: a break is a space",
       u"a\nb",
       {0, 0, 100, 100},
       {tloSingleLine, tloWordWrap},
       "a@0 b@20 ",
       false},
      {"line breaks", u"a\nb", {0, 0, 100, 100}, {}, "a@0  | b@0 ", false},
      {"wraps a word that does not fit",
       u"aaa bbb",
       {0, 0, 50, 100},
       {tloWordWrap},
       "aaa@0  | bbb@0 ",
       false},
      {"both fit", u"aaa bb", {0, 0, 60, 100}, {tloWordWrap}, "aaa@0 bb@40 ", false},
      {"no wrap: content runs past the width", u"aaa bbb", {0, 0, 50, 100}, {}, "aaa@0 bbb@40 ", true},
      {"too wide a word: ellipsis",
       u"abcdefghij",
       {0, 0, 50, 100},
       {tloWordWrap, tloEndEllipsis},
       "abcd@0 ~@41 ",
       true},
      {"too wide a word without ellipsis stays whole",
       u"abcdefghij",
       {0, 0, 50, 100},
       {tloWordWrap},
       "abcdefghij@0 ",
       true},
      {"character break",
       u"abcdefghij",
       {0, 0, 40, 100},
       {tloWordWrap, tloCharBreak},
       "abcd@0  | efgh@0  | ij@0 ",
       false},
      {"character break keeps one character a row",
       u"abc",
       {0, 0, 5, 100},
       {tloWordWrap, tloCharBreak},
       "a@0  | b@0  | c@0 ",
       false},
      {"character break needs word wrap",
       u"abcdefghij",
       {0, 0, 40, 100},
       {tloCharBreak},
       "abcdefghij@0 ",
       true},
      {"span kept together",
       u"aaa b[b]c[/b]d",
       {0, 0, 50, 100},
       {tloWordWrap},
       "aaa@0  | b@0 c@10 d@20 ",
       false},
      {"span broken only with character break",
       u"x ab[b]cd[/b]ef",
       {0, 0, 40, 100},
       {tloWordWrap, tloCharBreak},
       "x@0  | ab@0 cd@20  | ef@0 ",
       false},
      {"no partial row with ellipsis",
       u"aaa bbb ccc",
       {0, 0, 35, 30},
       {tloWordWrap, tloNoPartialRow, tloEndEllipsis},
       "aaa@0  | bb@0 ~@21 ",
       true},
      {"no partial row", u"a\nb\nc", {0, 0, 35, 30}, {tloNoPartialRow}, "a@0  | b@0 ", true},
      // A row too tall for the rest of the height ends the calculation: the shorter row after it
      // would fit, but is not kept.
      {"a dropped row ends the calculation",
       u"a\n[SIZE=20]b[/SIZE]\nc",
       {0, 0, 100, 25},
       {tloNoPartialRow},
       "a@0 ",
       true},
      {"single line with ellipsis",
       u"abc def ghi",
       {0, 0, 50, 100},
       {tloSingleLine, tloEndEllipsis},
       "abc@0 @40 ~@41 ",
       true},
      {"partial row kept", u"aaa bbb ccc", {0, 0, 35, 30}, {tloWordWrap}, "aaa@0  | bbb@0  | ccc@0 ", false},
      {"rows below the height are cut", u"a\nb\nc\nd", {0, 0, 35, 30}, {}, "a@0  | b@0  | c@0 ", true},
      {"auto height", u"a\nb\nc\nd", {0, 0, 35, 30}, {tloAutoHeight}, "a@0  | b@0  | c@0  | d@0 ", false},
      {"a break at the height truncates", u"a\n", {0, 0, 100, 12}, {}, "a@0 ", true},
      {"a break above the height does not", u"a\n", {0, 0, 100, 30}, {}, "a@0  | ", false},
      {"two right-to-left words swap",
       u"a \u05D0\u05D1 \u05D2\u05D3 b",
       {0, 0, 200, 100},
       {},
       "a@0 ~~@50 ~~@20 b@80 ",
       false},
      {"one right-to-left word stays", u"a \u05D0\u05D1 b", {0, 0, 200, 100}, {}, "a@0 ~~@20 b@50 ", false},
      {"a right-to-left run across a number",
       u"\u05D0 12 \u05D1",
       {0, 0, 200, 100},
       {},
       "~@50 12@20 ~@0 ",
       false},
      {"left by default", u"ab", {0, 0, 100, 100}, {}, "ab@0 ", false},
  };
  for (const TRowCase& C : Cases) {
    // A new fixture for each case keeps options and truncation from carrying over to the next.
    TFixedLayout F;
    F.Calc(C.Text, C.Bounds, C.Options);
    EXPECT_EQ(Rows(F), C.Expected) << C.Name;
    EXPECT_EQ(F.Layout->IsTruncated(), C.Truncated) << C.Name;
  }
}

// The space after "aaa" would end at 40, beyond the width of 35, so its width becomes 0 and the
// row is 30 wide. The block itself stays in the row, and the row's text still ends in a space. A
// space that does fit before the wrap keeps its width, as MeasureSizeAddsTheShadowMargins shows
// with its row of 40.
TEST(TextLayoutCalculate, SpaceAtAWrapPointTakesNoRoom) {
  TFixedLayout F;
  F.Calc(u"aaa bbb", {0, 0, 35, 100}, {tloWordWrap});
  ASSERT_EQ(F.Layout->GetRowCount(), 2);
  TOXCTextLayoutRow* Row = F.Layout->Layout()->GetItem(0);
  ASSERT_EQ(Row->Count(), 2);
  // The cast is unchecked, so the kind is asserted before Width is read through it.
  auto* Space = static_cast<TOXCTextLayoutBlockSpace*>(Row->GetItem(1));
  ASSERT_EQ(Space->Kind(), bkSpace);
  EXPECT_EQ(Space->Width, 0);
  EXPECT_EQ(Row->Bounds, TRect(0, 0, 30, 12));
  EXPECT_EQ(F.Layout->Layout()->GetItem(1)->Bounds, TRect(0, 12, 30, 24));
  // The rows' text: a wrapped row ends before the next word, a row with a break before the break.
  EXPECT_EQ(Row->ToString(), u"aaa ");
}

// Row positions are half-open offsets into the text: the first row ends at 4, where the second
// starts, and the second covers 4 to 8. CharBroken gives the block with the remainder that a row
// begins with, here the part of the word from offset 4.
TEST(TextLayoutCalculate, CharacterBreakRemainderIsTheNextRowsCharBroken) {
  TFixedLayout F;
  F.Calc(u"abcdefghij", {0, 0, 40, 100}, {tloWordWrap, tloCharBreak});
  ASSERT_EQ(F.Layout->GetRowCount(), 3);
  TOXCTextLayoutRow* Second = F.Layout->Layout()->GetItem(1);
  ASSERT_NE(Second->CharBroken(), nullptr);
  EXPECT_EQ(Second->CharBroken()->PositionInText, 4);
  EXPECT_EQ(Second->StartPosition, 4);
  EXPECT_EQ(Second->EndPosition, 8);
  EXPECT_EQ(Second->ToString(), u"efgh");
  EXPECT_EQ(F.Layout->Layout()->GetItem(0)->EndPosition, 4);
  // The rest keeps the measured advances: the word was measured once.
  EXPECT_EQ(F.Render->MeasureCount, 1);
}

TEST(TextLayoutCalculate, SurrogatePairsStayWholeWhenBroken) {
  TFixedLayout F;
  // Each unit is 10 pixels: a row of 30 would split the pair after "a".
  F.Calc(u"ab\xD83D\xDE00", {0, 0, 30, 100}, {tloWordWrap, tloCharBreak});
  // Three units would fit in 30, but the third is the first half of the pair, so it moves down
  // together with its partner and the first row keeps only 20 pixels of text.
  ASSERT_EQ(F.Layout->GetRowCount(), 2);
  EXPECT_EQ(F.Words(0)[0].first, u"ab");
  EXPECT_EQ(F.Words(1)[0].first, u"\xD83D\xDE00");
}

// Tags are blocks of the row too and take up indices: a, space, [BIG], b, [/BIG], space, c are
// items 0 to 6. That is why "b" is item 3 and "c" item 6.
TEST(TextLayoutCalculate, BigInMidRowLinesUpTheBaselines) {
  TFixedLayout F;
  F.Calc(u"a [BIG]b[/BIG] c", {0, 0, 200, 100}, {});
  ASSERT_EQ(F.Layout->GetRowCount(), 1);
  TOXCTextLayoutRow* Row = F.Layout->Layout()->GetItem(0);
  // BIG: height -11, advance 11, baseline 11; the blocks before it move down by 1.
  EXPECT_EQ(Row->Baseline, 11);
  auto Y = [&](Integer I) { return Row->GetItem(I)->Position.Y; };
  EXPECT_EQ(Row->GetItem(0)->ToString(), u"a");
  EXPECT_EQ(Y(0), 1);
  EXPECT_EQ(Row->GetItem(3)->ToString(), u"b");
  EXPECT_EQ(Y(3), 0);
  EXPECT_EQ(Row->GetItem(3)->Position.X, 20);
  EXPECT_EQ(Row->GetItem(6)->ToString(), u"c");
  EXPECT_EQ(Y(6), 1);
  // "b" starts at 20 and is 11 wide, and the space after the closing tag is back to 10: 20 + 11 +
  // 10 = 41.
  EXPECT_EQ(Row->GetItem(6)->Position.X, 41);
}

// In the fixed render a letter is as wide as the font is high, so the width of "x" reveals the
// size in force, starting from 10. Twelve points give 12 * 96 / 72 = 16 pixels. A size or factor
// beyond reason ends at 1000 instead of overflowing.
TEST(TextLayoutCalculate, FontSizes) {
  const struct {
    const char* Name;
    UnicodeString Text;
    Integer Advance;  // of "x"
  } Cases[] = {
      {"factor", u"[SIZE=1.5]x", 15},
      {"factor rounds a half to even", u"[SIZE=1.25]x", 12},  // 12.5
      {"nested factors multiply", u"[BIG][BIG]x", 12},        // -11 * 1.1 = -12.1
      {"points at the target DPI", u"[SIZE=12]x", 16},
      {"closing restores", u"[BIG]a[/BIG]x", 10},
      {"stray closing keeps", u"[/BIG]x", 10},
      {"absurd sizes are bounded", u"[SIZE=2000000000]x", 1000},
      {"absurd factors are bounded", u"[SIZE=1e300]x", 1000},
  };
  for (const auto& C : Cases) {
    TFixedLayout F;
    // The bounds are far larger than the largest size allowed, so no wrap or cut can disturb the
    // row.
    F.Calc(C.Text, {0, 0, 100000, 100000}, {tloAutoWidth});
    const auto Words = F.Words(0);
    ASSERT_FALSE(Words.empty()) << C.Name;
    auto* Row = F.Layout->Layout()->GetItem(0);
    // "x" ends each text and the tags come before it, so the last item of the row is the word
    // whose width is wanted.
    auto* X = static_cast<TOXCTextLayoutBlockText*>(Row->GetItem(Row->Count() - 1));
    EXPECT_EQ(X->Width, C.Advance) << C.Name;
  }
}

// The free room is what the text leaves of the bounds: "ab" is 20 by 12, so right alignment starts
// at 100 - 20 = 80, the centre at 80 / 2 = 40, the bottom at 40 - 12 = 28 and the vertical centre
// at 28 / 2 = 14. When the text is larger than the bounds the room would be negative; the text
// then starts at the left or top edge instead of moving out beyond it.
TEST(TextLayoutCalculate, Alignment) {
  const struct {
    const char* Name;
    UnicodeString Text;
    TRect Bounds;
    TOXCTextLayoutOptions Options;
    TAlignment Horz;
    TVerticalAlignment Vert;
    TRect FirstRow;
  } Cases[] = {
      {"left top with offset bounds", u"ab", {5, 7, 105, 107}, {}, taLeftJustify, taAlignTop, {5, 7, 25, 19}},
      {"right", u"ab", {0, 0, 100, 100}, {}, taRightJustify, taAlignTop, {80, 0, 100, 12}},
      {"centre", u"ab", {0, 0, 100, 100}, {}, taCenter, taAlignTop, {40, 0, 60, 12}},
      {"bottom", u"ab", {0, 0, 100, 40}, {}, taLeftJustify, taAlignBottom, {0, 28, 20, 40}},
      {"vertical centre", u"ab", {0, 0, 100, 40}, {}, taLeftJustify, taVerticalCenter, {0, 14, 20, 26}},
      {"vertical centre of taller text starts at the top",
       u"a\nb\nc",
       {0, 5, 100, 25},
       {tloAutoHeight},
       taLeftJustify,
       taVerticalCenter,
       {0, 5, 10, 17}},
      {"wider text starts at the left edge",
       u"abcdefghijkl",
       {3, 0, 53, 100},
       {tloAutoWidth},
       taRightJustify,
       taAlignTop,
       {3, 0, 123, 12}},
      {"shorter rows align within the text's width",
       u"abcdefghijkl\nab",
       {3, 0, 53, 100},
       {tloAutoWidth},
       taRightJustify,
       taAlignTop,
       {3, 0, 123, 12}},
  };
  for (const auto& C : Cases) {
    TFixedLayout F;
    F.Layout->SetHorzAlignment(C.Horz);
    F.Layout->SetVertAlignment(C.Vert);
    F.Calc(C.Text, C.Bounds, C.Options);
    EXPECT_EQ(F.Layout->Layout()->GetItem(0)->Bounds, C.FirstRow) << C.Name;
    // Only the last case has two rows. Its short row aligns to the right within the text's 120
    // pixels, not the 50 of the bounds: 3 + 120 - 20 = 103.
    if (F.Layout->GetRowCount() == 2) {
      EXPECT_EQ(F.Layout->Layout()->GetItem(1)->Bounds.Left, 103) << C.Name;
    }
  }
}

// Empty and inverted rectangles, where the right or bottom lies before the left or top, must still
// give a finished layout. No exact rows are asked for, only a width that is not negative and a
// bounded number of rows.
TEST(TextLayoutCalculate, ZeroAndNegativeBounds) {
  const TRect Bounds[] = {{0, 0, 0, 0}, {10, 10, 0, 0}, {0, 0, -5, 100}, {0, 0, 100, -5}};
  for (const TRect& B : Bounds)
    for (TOXCTextLayoutOptions O : {TOXCTextLayoutOptions{}, TOXCTextLayoutOptions{tloWordWrap, tloCharBreak},
                                    TOXCTextLayoutOptions{tloWordWrap, tloEndEllipsis, tloNoPartialRow}}) {
      TFixedLayout F;
      F.Calc(u"ab cd\nef [b]g[/b]h", B, O);
      TSize Size;
      F.Layout->MeasureSize(Size);
      EXPECT_GE(Size.cx, 0);
      // The limit follows the text's length, so a loop that went on adding rows without using up
      // characters would show here.
      EXPECT_LE(F.Layout->GetRowCount(), static_cast<Integer>(F.Layout->Text().size()) + 1);
    }
}

// The shadow margins count twice: they are taken off the bounds before wrapping and added back to
// the measured size. "abc d" needs 50, which would fit in 51 but not in the 49 left. The size is
// then 40 + 2 by 2 * 12 + 2.
TEST(TextLayoutCalculate, MeasureSizeAddsTheShadowMargins) {
  TFixedLayout F(-10, true);
  auto* Font = static_cast<TOXCFont*>(F.Font.get());
  Font->Shadow()->SetColor(0xFF000000);
  Font->Shadow()->SetDirection(7);
  Font->Shadow()->SetSize(2);
  // The bounds shrink by the margins (right and bottom 2): "abc d" no longer fits in 51.
  F.Calc(u"abc d", {0, 0, 51, 100}, {tloWordWrap});
  EXPECT_EQ(F.Layout->GetRowCount(), 2);
  TSize Size;
  F.Layout->MeasureSize(Size);
  EXPECT_EQ(Size, TSize(42, 26));  // "abc " and "d", grown by 2 and 2
}

// Lengths and widths beyond 16 bits.
TEST(TextLayoutCalculate, WordsAndSpansBeyond65535) {
  // A length of 70000 kept in 16 bits would wrap to 4464, so any narrow field on the way would
  // show in the lengths, widths or positions below.
  const std::u16string Long(70000, u'a');
  {
    TFixedLayout F;
    F.Calc(Long, {0, 0, 100, 100}, {tloAutoWidth});
    auto* Word = static_cast<TOXCTextLayoutBlockText*>(F.Layout->Blocks()->GetItem(0));
    EXPECT_EQ(Word->Length, 70000);
    EXPECT_EQ(Word->Width, 700000);
    TSize Size;
    F.Layout->MeasureSize(Size);
    EXPECT_EQ(Size, TSize(700000, 12));
  }
  {
    TFixedLayout F;
    F.Calc(u"x[b]" + Long + u"[/b]y", {0, 0, 100, 100}, {tloAutoWidth, tloWordWrap});
    auto* Span = F.Layout->Blocks()->GetItem(0);
    ASSERT_EQ(Span->Kind(), bkSpan);
    // A span's length counts the tags' characters as well, 1 + 3 + 70000 + 4 + 1 = 70009, while
    // its width counts only the 70002 letters.
    EXPECT_EQ(Span->Length, 70009);
    TSize Size;
    F.Layout->MeasureSize(Size);
    EXPECT_EQ(Size, TSize(700020, 12));
  }
  {
    // Broken at characters: 100 units a row, 700 rows, without recursion or measuring again.
    TFixedLayout F;
    // Without tloAutoHeight the height of 100 would end the text after nine rows. Each row takes
    // 1000 / 10 = 100 units, so row 699 starts at 699 * 100 = 69900.
    F.Calc(Long, {0, 0, 1000, 100}, {tloAutoHeight, tloWordWrap, tloCharBreak});
    ASSERT_EQ(F.Layout->GetRowCount(), 700);
    TOXCTextLayoutRow* Last = F.Layout->Layout()->GetItem(699);
    EXPECT_EQ(Last->StartPosition, 69900);
    EXPECT_EQ(Last->EndPosition, 70000);
    EXPECT_EQ(Last->Bounds, TRect(0, 699 * 12, 1000, 700 * 12));
    EXPECT_EQ(F.Render->MeasureCount, 1);
  }
}

// The result is 1 for left-to-right, 2 for right-to-left and 0 for characters that set no
// direction, digits and combining marks among them. The embedding and override controls count by
// the direction they open.
TEST(TextLayoutCalculate, CharDirection) {
  const struct {
    Char C;
    Integer Expected;
  } Cases[] = {{u'a', 1},
               {0x05D0, 2},
               {0x0627, 2},
               {u'1', 0},
               {u' ', 0},
               {0x202A, 1},
               {0x202D, 1},
               {0x202B, 2},
               {0x202E, 2},
               {0x0300, 0},
               {u'.', 0},
               // a surrogate by itself: the class the bidirectional data gives a lone one
               {0xD800, 1},
               {0xDC00, 1}};
  for (const auto& C : Cases)
    EXPECT_EQ(oxCharDirection(C.C), C.Expected) << std::hex << int(C.C);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The render on GDI, over the GDI stand-in with the tests' fonts.

namespace {

// A canvas render drawing on a bitmap surface of its own. Members are destroyed in reverse order,
// so the render goes before the font and canvas it was given pointers to, and the surface goes
// last.
class TGdiRenderFixture {
 public:
  TGdiRenderFixture() : Surface(200, 60) {
    // Mid grey differs from the black, red and blue used by the tests, so a changed pixel can be
    // told from an untouched one.
    Surface.Fill(0xFF808080);
    Canvas.SetHandle(Surface.DC);
    Font.SetName(u"DejaVu Sans");
    Font.SetHeight(-13);
    Font.SetColor(clBlack);
    Render = TOXCTextLayoutCanvasRender::Create(&Canvas);
    Render->SetFont(&Font);
    Render->SetFillColor(clNone);
  }
  // The canvas lets go of the surface's DC here, before the destructors of the members run.
  ~TGdiRenderFixture() { Canvas.SetHandle(nullptr); }

  TSurface Surface;
  TCanvas Canvas;
  TFont Font;
  TOwned<TOXCTextLayoutRender> Render;
};

}  // namespace

// CharWidths holds the count of visible units at index 0 and their advances from index 1 on, hence
// N + 1 elements. GDI reports running totals instead, so the advances are summed up before they
// are compared.
TEST(TextLayoutCanvasRender, MeasureGivesEachUnitsAdvance) {
  TGdiRenderFixture G;
  const UnicodeString Text = u"Wahoo, fi\xD83D\xDE00!";
  TOXCTextLayoutBlockText Word(&Text, 0, static_cast<Integer>(Text.size()));
  G.Render->Measure(&Word);
  const Integer N = Word.Length;
  std::vector<Integer> Extents(static_cast<size_t>(N));
  Integer Fit = 0;
  SIZE Size{};
  // The huge maximum width makes all units fit, so that Extents is filled for the whole text.
  GetTextExtentExPointW(G.Surface.DC, Text.data(), N, 1 << 30, &Fit, Extents.data(), &Size);
  ASSERT_EQ(Word.CharWidths.size(), size_t(N) + 1);
  EXPECT_EQ(Word.CharWidths[0], N);
  EXPECT_EQ(Word.VisibleLength, N);
  EXPECT_EQ(Word.Width, Size.cx);
  EXPECT_EQ(Word.Height, Size.cy);
  Integer Sum = 0;
  for (Integer I = 0; I < N; ++I) {
    Sum += Word.CharWidths[size_t(I) + 1];
    EXPECT_EQ(Sum, Extents[size_t(I)]) << I;
  }
  // Measuring again reuses the array and gives the same.
  const auto Before = Word.CharWidths;
  G.Render->Measure(&Word);
  EXPECT_EQ(Word.CharWidths, Before);

  // Truncation drops advances from the end until the rest fits.
  G.Render->TruncateText(&Word, Extents[3]);
  EXPECT_EQ(Word.VisibleLength, 4);
  EXPECT_EQ(Word.CharWidths[0], 4);
  EXPECT_EQ(Word.Width, Extents[3]);
  G.Render->TruncateText(&Word, Extents[0] - 1);
  EXPECT_EQ(Word.VisibleLength, 0);
  EXPECT_EQ(Word.Width, 0);
}

// The expected metrics come from the same DC, so the render's font must already be selected there
// when GetMetrics returns. The baseline is the ascent, tmHeight - tmDescent, and the line height
// includes the external leading.
TEST(TextLayoutCanvasRender, MetricsFillColourAndClip) {
  TGdiRenderFixture G;
  Integer Baseline = 0, LineHeight = 0, SpaceWidth = 0;
  G.Render->GetMetrics(Baseline, LineHeight, SpaceWidth);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(G.Surface.DC, &Metrics);
  SIZE Space{};
  GetTextExtentPoint32W(G.Surface.DC, u" ", 1, &Space);
  EXPECT_EQ(Baseline, Metrics.tmHeight - Metrics.tmDescent);
  EXPECT_EQ(LineHeight, Metrics.tmHeight + Metrics.tmExternalLeading);
  EXPECT_EQ(SpaceWidth, Space.cx);
  EXPECT_GT(SpaceWidth, 0);

  G.Render->SetFillColor(clRed);
  EXPECT_EQ(G.Canvas.Brush()->Style(), bsSolid);
  EXPECT_EQ(G.Canvas.Brush()->Color(), clRed);
  for (TColor None : {clNone, clDefault}) {
    // Red is set first so that the clear style can only come from the call under test.
    G.Render->SetFillColor(clRed);
    G.Render->SetFillColor(None);
    EXPECT_EQ(G.Canvas.Brush()->Style(), bsClear);
  }
  // A clear brush fills nothing; a solid one fills the rectangle.
  G.Render->FillBackground({0, 0, 10, 10});
  EXPECT_EQ(G.Surface.Word(5, 5), 0xFF808080u);
  G.Render->SetFillColor(clBlue);
  G.Render->FillBackground({0, 0, 10, 10});
  EXPECT_EQ(G.Surface.Word(5, 5), Filled(clBlue));
  // The right edge is excluded: a rectangle from 0 to 10 leaves the pixel at 10 as it was.
  EXPECT_EQ(G.Surface.Word(10, 5), 0xFF808080u);

  TRect Clip;
  EXPECT_TRUE(G.Render->GetClipBox(Clip));
  EXPECT_EQ(Clip, TRect(0, 0, 200, 60));
}

// The drawing is compared with a direct ExtTextOutW call over the whole surface, so a difference
// in position, advances or background mode would show in some pixel.
TEST(TextLayoutCanvasRender, DrawTextAndUnderlineAreExtTextOutWithTheAdvances) {
  const UnicodeString Text = u"Tip top";
  TGdiRenderFixture G;
  TSurface Expected(200, 60);
  Expected.Fill(0xFF808080);
  TOXCTextLayoutBlockText Word(&Text, 0, 3);
  G.Render->Measure(&Word);
  // Wider advances than the face's: the drawing follows the measured ones.
  Word.CharWidths[1] += 7;
  G.Render->DrawText(&Word, 20, 10);
  HGDIOBJ Old = SelectObject(Expected.DC, G.Font.Handle());
  SetBkMode(Expected.DC, TRANSPARENT);
  ExtTextOutW(Expected.DC, 20, 10, 0, nullptr, Text.data(), 3, Word.CharWidths.data() + 1);
  EXPECT_EQ(G.Surface.Words(), Expected.Words());
  // A solid brush draws the word's cell in its colour.
  G.Render->SetFillColor(clRed);
  G.Render->DrawText(&Word, 20, 30);
  EXPECT_EQ(G.Surface.Word(21, 31), Filled(clRed));
  EXPECT_EQ(G.Surface.Word(19, 31), 0xFF808080u);
  // A brush left solid could hide a missing underline: a filled rectangle would touch x = 30 and x
  // = 89 just as the line should.
  G.Render->SetFillColor(clNone);

  // The underline of one space stretched over the rectangle, clipped to it.
  TFont Underlined;
  Underlined.Assign(&G.Font);
  Underlined.SetStyle({fsUnderline});
  G.Render->SetFont(&Underlined);
  G.Surface.Fill(0xFF808080);
  G.Render->DrawUnderline({30, 20, 90, 40});
  // Changed pixels must lie inside the half-open rectangle, and the line must reach its first
  // column, 30, and its last, 89. Its height within the rectangle is left open.
  Boolean Left = false, Right = false;
  for (Integer Y = 0; Y < 60; ++Y)
    for (Integer X = 0; X < 200; ++X) {
      const Boolean Changed = G.Surface.Word(X, Y) != 0xFF808080u;
      if (Changed) {
        EXPECT_TRUE(X >= 30 && X < 90 && Y >= 20 && Y < 40) << X << "," << Y;
        Left |= X == 30;
        Right |= X == 89;
      }
    }
  EXPECT_TRUE(Left && Right);
  // The earlier object goes back into the DC before the font and the surface are destroyed.
  SelectObject(Expected.DC, Old);
}

// Here the layout is handed only a canvas and makes its own render, of the class that
// GetRenderClass names; the 32-bit layout names a different one.
TEST(TextLayoutCanvasRender, LayoutCalculatesOnACanvas) {
  TGdiRenderFixture G;
  auto Layout = TOXCTextLayout::Create(&G.Font);
  Layout->SetText(u"one two three four five", TOXCTextImportSettings::Plain());
  Layout->SetBounds({0, 0, 60, 200});
  Layout->SetOptions({tloWordWrap});
  Layout->Calculate(&G.Canvas);
  EXPECT_GT(Layout->GetRowCount(), 1);
  TSize Size;
  Layout->MeasureSize(Size);
  EXPECT_LE(Size.cx, 60);
  EXPECT_EQ(Layout->GetRenderClass(), TOXCTextLayoutCanvasRender::RenderClass());
  EXPECT_EQ(TOXCTextLayout32::Create(&G.Font)->GetRenderClass().Class,
            TOXCTextLayoutCanvasRender32::StaticClass());
}

namespace {

// Records the font state that each word meets.
class TStateRecorder : public TOXCTextLayoutVisualExporter {
 public:
  using TOXCTextLayoutVisualExporter::TOXCTextLayoutVisualExporter;
  // Logs a word as its letter, then B, I, U and S for the styles set, in that order, then the font
  // height, as in "xB-10". Words of more than one unit are logged as "?", so the texts use single
  // letters. Returning true lets the walk go on to the words after it.
  Boolean OnText(TOXCTextLayoutBlockText* Block) override {
    std::string S = Block->TOXCTextLayoutBlock::ToString().size() == 1
                        ? std::string(1, char(Block->TOXCTextLayoutBlock::ToString()[0]))
                        : "?";
    const TFontStyles St = Font()->Style();
    S += St.Contains(fsBold) ? "B" : "";
    S += St.Contains(fsItalic) ? "I" : "";
    S += St.Contains(fsUnderline) ? "U" : "";
    S += St.Contains(fsStrikeOut) ? "S" : "";
    S += std::to_string(Font()->Height());
    Log.push_back(S);
    return true;
  }
  std::vector<std::string> Log;
};

}  // namespace

// Styles are counted: after [b][b] one [/b] takes bold from 2 to 1 and "y" stays bold. Sizes are
// stacked: in the mixed case 20 points give 26.67, so -27, [/BIG] pops back to -11 and the first
// [/SIZE] to -10. The last [/SIZE] finds no switch open and changes nothing.
TEST(TextLayoutVisualExporter, StylesCountAndSizesStack) {
  const struct {
    UnicodeString Text;
    std::vector<std::string> Expected;
  } Cases[] = {
      {u"[b][b]x[/b] y[/b] z[/b] w [b]v", {"xB-10", "yB-10", "z-10", "w-10", "vB-10"}},
      {u"[i][u]a[/i] b[/u] c [s]d", {"aIU-10", "bU-10", "c-10", "dS-10"}},
      {u"[URL=x]a[/URL] b", {"a-10", "b-10"}},  // a link is no style of the visitor's own
      // A closing size switch pops the last size pushed, whichever tag pushed it.
      {u"[BIG]a [SIZE=20]b [/BIG]c [/SIZE]d [/SIZE]e", {"a-11", "b-27", "c-11", "d-10", "e-10"}},
      {u"[SMALL]a [SIZE=0.5]b", {"a-9", "b-4"}},  // -4.5 goes to the even -4
  };
  for (const auto& C : Cases) {
    TFixedLayout F;
    // No calculation comes before the export: the walk runs over the blocks that SetText makes,
    // not over rows.
    F.Layout->SetText(C.Text, TOXCTextImportSettings::WithTags());
    auto Recorder = MakeOwned<TStateRecorder>(F.Layout.get(), F.Render.get());
    F.Layout->Blocks()->Export(Recorder.get());
    EXPECT_EQ(Recorder->Log, C.Expected);
    // The render follows the visitor's font.
    EXPECT_EQ(F.Render->FontHeight, Recorder->Font()->Height());
  }
}

TEST(TextLayoutVisualExporter, AssignCopiesTheFontState) {
  TFixedLayout F;
  F.Layout->SetText(u"[b][BIG]x", TOXCTextImportSettings::WithTags());
  auto A = MakeOwned<TStateRecorder>(F.Layout.get(), F.Render.get());
  F.Layout->Blocks()->Export(A.get());
  auto B = MakeOwned<TStateRecorder>(F.Layout.get(), F.Render.get());
  // B has walked no blocks, so the state checked below can only come from Assign.
  B->Assign(A.get());
  EXPECT_EQ(B->Font()->Height(), -11);
  EXPECT_TRUE(B->Font()->Style().Contains(fsBold));
  EXPECT_EQ(B->StyleCounter(fsBold), 1);
  // Two entries after a single [BIG]: the count is not the number of size switches still open.
  EXPECT_EQ(B->FontSizeStack()->Count(), 2);
  // Copies of a TOXCFont keep its kind, so a 32-bit render sees the alpha.
  TFixedLayout G(-10, true);
  static_cast<TOXCFont*>(G.Font.get())->SetColorAlpha(77);
  G.Layout->SetText(u"x", TOXCTextImportSettings::Plain());
  auto C = MakeOwned<TStateRecorder>(G.Layout.get(), G.Render.get());
  // The cast gives null if the exporter made a plain TFont, so it is asserted before the alpha is
  // read. No export has run; the copy is the one made on construction.
  auto* Copy = dynamic_cast<TOXCFont*>(C->Font());
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->ColorAlpha(), 77);
}
