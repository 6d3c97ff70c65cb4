// The hit test and the character lookup of text layouts, on the fixed-advance render: every unit
// and every space is 10 pixels wide, a row 12 high. Points on spaces and characters, links, the
// nearest position beside, above and below the rows, row ends on trailing spaces and ellipses,
// surrogate pairs, broken words and the checks of a layout that still needs calculation.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TextLayoutTestSupport.h"
#include "graphics/OXC.Graphics.TextLayout.HitTest.h"

namespace {

constexpr TRect Wide{0, 0, 1000, 100};

struct THit {
  Integer Position;
  Integer RowIndex;
  Boolean AtRowEnd;
};

TOwned<TOXCTextLayoutHitTest> HitAt(TOXCTextLayout* Layout, const TPoint& Point, Boolean Nearest) {
  auto Hit = TOXCTextLayoutHitTest::Create(Layout);
  Hit->Calculate(Point, Nearest);
  return Hit;
}

THit SummaryOf(TOXCTextLayoutHitTest* Hit) {
  return {Hit->HitPosition, Hit->HitBlock || Hit->RowIndex >= 0 ? Hit->GetRowIndex() : -1, Hit->HitAtRowEnd};
}

// ---------------------------------------------------------------------------------------------
// Points on blocks

TEST(TextLayoutHitTest, HalvesOfSpacesAndCharacters) {
  TFixedLayout F;
  // "ab" at 0..20, the space at 20..30, "cd" at 30..50.
  F.Calc(u"ab cd", Wide, {});
  struct TRow {
    const char* What;
    Integer X;
    Integer Position;
    Integer BoundaryX;  // where the hit point's x lies afterwards
    TOXCTextLayoutBlockKind Kind;
  };
  const TRow Rows[] = {
      {"left half of the first character", 4, 0, 0, bkText},
      {"right half of the first character", 5, 1, 10, bkText},
      {"left half of the second character", 14, 1, 10, bkText},
      {"right half of the second character", 15, 2, 20, bkText},
      {"left half of the space", 24, 2, 24, bkSpace},
      {"right half of the space", 25, 3, 25, bkSpace},
      {"left half of the last character", 44, 4, 40, bkText},
      {"right half of the last character: the text's end", 49, 5, 50, bkText},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    auto Hit = HitAt(F.Layout.get(), TPoint(Row.X, 5), false);
    ASSERT_NE(Hit->HitBlock, nullptr);
    EXPECT_EQ(Hit->HitBlock->Kind(), Row.Kind);
    EXPECT_EQ(Hit->HitPosition, Row.Position);
    EXPECT_EQ(Hit->HitCharIndex, Row.Position);
    EXPECT_EQ(Hit->HitPoint.X, Row.BoundaryX);
    EXPECT_EQ(Hit->GetRowIndex(), 0);
  }
}

TEST(TextLayoutHitTest, LinksOpenAtTheHitBlock) {
  TFixedLayout F;
  // The switches take no room: "ab" at 0..20, "cd" at 30..50 inside a span of its own link,
  // "ef" after both.
  F.Calc(u"[URL=http://a]ab [URL=http://b]cd[/URL][/URL] ef", Wide, {});
  struct TRow {
    Integer X;
    const char16_t* Link;
  };
  const TRow Rows[] = {{5, u"http://a"}, {35, u"http://b"}, {65, nullptr}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.X);
    auto Hit = HitAt(F.Layout.get(), TPoint(Row.X, 5), false);
    ASSERT_NE(Hit->HitBlock, nullptr);
    if (Row.Link) {
      ASSERT_NE(Hit->GetHyperlink(), nullptr);
      EXPECT_EQ(Hit->GetHyperlink()->Hyperlink, UnicodeString(Row.Link));
    } else {
      EXPECT_EQ(Hit->GetHyperlink(), nullptr);
    }
  }
  // A miss keeps no links.
  auto Hit = HitAt(F.Layout.get(), TPoint(500, 5), false);
  EXPECT_EQ(Hit->HitBlock, nullptr);
  EXPECT_EQ(Hit->GetHyperlink(), nullptr);
  EXPECT_EQ(Hit->HitPosition, -1);
}

// A link opened in an earlier row is still open in the next one.
TEST(TextLayoutHitTest, LinksCarryAcrossRows) {
  TFixedLayout F;
  // Rows of 50 pixels: "ab cd" and "ef gh"; the link closes after "ef".
  F.Calc(u"[URL=http://a]ab cd ef[/URL] gh", TRect(0, 0, 50, 100), TOXCTextLayoutOptions{tloWordWrap});
  ASSERT_EQ(F.Layout->GetRowCount(), 2);
  auto Hit = HitAt(F.Layout.get(), TPoint(5, 17), false);
  ASSERT_NE(Hit->GetHyperlink(), nullptr);
  EXPECT_EQ(Hit->GetHyperlink()->Hyperlink, u"http://a");
  EXPECT_EQ(Hit->GetRowIndex(), 1);
  Hit = HitAt(F.Layout.get(), TPoint(35, 17), false);
  ASSERT_NE(Hit->HitBlock, nullptr);
  EXPECT_EQ(Hit->HitBlock->ToString(), u"gh");
  EXPECT_EQ(Hit->GetHyperlink(), nullptr);
}

// A word that tags split is one span: its hit names the span, the piece and the characters.
TEST(TextLayoutHitTest, SpanAroundTheHitPiece) {
  TFixedLayout F;
  F.Calc(u"x ab[B]cd[/B]ef y", Wide, {});
  auto Hit = HitAt(F.Layout.get(), TPoint(45, 5), false);  // "cd" at 40..60
  ASSERT_NE(Hit->HitBlock, nullptr);
  EXPECT_EQ(Hit->HitBlock->ToString(), u"cd");
  ASSERT_NE(Hit->HitSpan, nullptr);
  EXPECT_EQ(Hit->HitSpan->Kind(), bkSpan);
  EXPECT_EQ(Hit->HitPosition, 8);  // after the "c" at index 7
  // A hit outside any span leaves none.
  Hit = HitAt(F.Layout.get(), TPoint(5, 5), false);
  EXPECT_EQ(Hit->HitSpan, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The nearest position

TEST(TextLayoutHitTest, NearestBesideAboveAndBelowTheRows) {
  struct TRow {
    const char* What;
    const char16_t* Text;
    TRect Bounds;
    TOXCTextLayoutOptions Options;
    TPoint Point;
    THit Expected;
  };
  const TOXCTextLayoutOptions Wrap{tloWordWrap};
  // Rows start at the bounds' left edge, 20; "ab cd" fills the 50 pixels of the wrapped rows.
  const TRow Rows[] = {
      {"left of a row: its start", u"ab cd\nef", TRect(20, 0, 1000, 100), {}, {5, 17}, {6, 1, false}},
      {"right of a wrapped row: its end, at the row's end",
       u"ab cd ef",
       TRect(20, 0, 70, 100),
       Wrap,
       {500, 5},
       {6, 0, true}},
      {"right of a row ending in a break: before the break",
       u"ab cd\nef",
       TRect(20, 0, 1000, 100),
       {},
       {500, 5},
       {5, 0, false}},
      {"right of the last row, which has no break: the text's end, at the row's end",
       u"ab cd\nef",
       TRect(20, 0, 1000, 100),
       {},
       {500, 17},
       {8, 1, true}},
      {"above the text: the start and the first row",
       u"ab cd\nef",
       TRect(20, 30, 1000, 100),
       {},
       {25, 10},
       {0, 0, false}},
      {"below the text: the end and the last row",
       u"ab cd\nef",
       TRect(20, 0, 1000, 100),
       {},
       {25, 90},
       {8, 1, false}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TFixedLayout F;
    F.Calc(Row.Text, Row.Bounds, Row.Options);
    const THit Hit = SummaryOf(HitAt(F.Layout.get(), Row.Point, true).get());
    EXPECT_EQ(Hit.Position, Row.Expected.Position);
    EXPECT_EQ(Hit.RowIndex, Row.Expected.RowIndex);
    EXPECT_EQ(Hit.AtRowEnd, Row.Expected.AtRowEnd);
    // Without Nearest the same points hit nothing.
    const THit Miss = SummaryOf(HitAt(F.Layout.get(), Row.Point, false).get());
    EXPECT_EQ(Miss.Position, -1);
  }
}

TEST(TextLayoutHitTest, TrailingSpacesAndTheEllipsisGiveTheRowEnd) {
  {
    SCOPED_TRACE("the right half of the last space before a break");
    TFixedLayout F;
    F.Calc(u"ab  \ncd", Wide, {});  // spaces at 20..30 and 30..40
    auto Hit = HitAt(F.Layout.get(), TPoint(36, 5), false);
    EXPECT_EQ(Hit->HitBlock->Kind(), bkSpace);
    EXPECT_EQ(Hit->HitPosition, 4);
    EXPECT_TRUE(Hit->HitAtRowEnd);
    // The left half is an ordinary position.
    Hit = HitAt(F.Layout.get(), TPoint(32, 5), false);
    EXPECT_EQ(Hit->HitPosition, 3);
    EXPECT_FALSE(Hit->HitAtRowEnd);
  }
  {
    SCOPED_TRACE("the ellipsis of a cut row");
    TFixedLayout F;
    F.Calc(u"abcdefgh ij", TRect(0, 0, 50, 12), TOXCTextLayoutOptions{tloEndEllipsis, tloSingleLine});
    TOXCTextLayoutRow* Row = F.Layout->Layout()->GetItem(0);
    ASSERT_NE(Row->EndEllipsis(), nullptr);
    const TRect E = Row->EndEllipsis()->GetBounds();
    auto Hit = HitAt(F.Layout.get(), TPoint(E.Left + 1, E.Top + 1), false);
    EXPECT_EQ(Hit->HitBlock, Row->EndEllipsis());
    EXPECT_EQ(Hit->HitPosition, Row->GetEndPosition(false));
    EXPECT_TRUE(Hit->HitAtRowEnd);
    EXPECT_EQ(Hit->GetRowIndex(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Characters and rows

TEST(TextLayoutHitTest, CharBoundsInASurrogatePair) {
  TFixedLayout F;
  // Units a, high, low, b at 0, 10, 20, 30.
  F.Calc(u"a\U0001F600b", Wide, {});
  struct TRow {
    const char* What;
    Integer Index;
    Boolean Found;
    Integer Left, Right;
  };
  const TRow Rows[] = {
      {"a plain character", 0, true, 0, 10},
      {"the high half covers the pair", 1, true, 10, 30},
      {"the low half is empty at the pair's right edge", 2, true, 30, 30},
      {"after the pair", 3, true, 30, 40},
      {"past the text", 4, false, 0, 0},
      {"before the text", -1, false, 0, 0},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TRect R(-7, -7, -7, -7);
    ASSERT_EQ(F.Layout->FindCharBounds(Row.Index, R), Row.Found);
    if (!Row.Found) continue;
    EXPECT_EQ(R.Left, Row.Left);
    EXPECT_EQ(R.Right, Row.Right);
    EXPECT_EQ(R.Top, 0);
    EXPECT_EQ(R.Bottom, 12);
  }
  // A point on the low half's left part still gives the position after the pair.
  auto Hit = HitAt(F.Layout.get(), TPoint(22, 5), false);
  EXPECT_EQ(Hit->HitPosition, 3);
  EXPECT_EQ(Hit->HitPoint.X, 30);
  Hit = HitAt(F.Layout.get(), TPoint(14, 5), false);
  EXPECT_EQ(Hit->HitPosition, 1);
}

TEST(TextLayoutHitTest, BrokenWordIsFoundInTheRowOfItsRemainder) {
  TFixedLayout F;
  F.Calc(u"abcdefgh", TRect(0, 0, 50, 100), TOXCTextLayoutOptions{tloWordWrap, tloCharBreak});
  ASSERT_EQ(F.Layout->GetRowCount(), 2);
  TOXCTextLayoutBlock* InRows = nullptr;
  TOXCTextLayoutBlock* InBlocks = nullptr;
  ASSERT_TRUE(F.Layout->FindCharBlock(6, InRows, true));
  ASSERT_TRUE(F.Layout->FindCharBlock(6, InBlocks, false));
  EXPECT_EQ(InRows, F.Layout->Layout()->GetItem(1)->CharBroken());
  EXPECT_EQ(InRows->PositionInText, 5);
  EXPECT_EQ(F.Layout->FindRowIndex(InRows), 1);
  // The block list knows the whole word only.
  EXPECT_EQ(InBlocks, F.Layout->Blocks()->GetItem(0));
  EXPECT_EQ(F.Layout->FindRowIndex(InBlocks), 0);
  // The character's place is in the second row.
  TRect R;
  ASSERT_TRUE(F.Layout->FindCharBounds(6, R));
  EXPECT_EQ(R, TRect(10, 12, 20, 24));
  ASSERT_TRUE(F.Layout->FindCharBounds(4, R));
  EXPECT_EQ(R, TRect(40, 0, 50, 12));
  // Out of range answers false and no block.
  EXPECT_FALSE(F.Layout->FindCharBlock(8, InRows, true));
  EXPECT_EQ(InRows, nullptr);
  EXPECT_FALSE(F.Layout->FindCharBlock(-1, InRows, false));
}

TEST(TextLayoutHitTest, ANotCalculatedLayoutRaises) {
  TFixedLayout F;
  F.Calc(u"ab cd", Wide, {});
  auto Hit = HitAt(F.Layout.get(), TPoint(5, 5), false);
  Hit->GetRowIndex();
  ASSERT_NE(Hit->HitBlock, nullptr);
  Hit->RowIndex = -1;
  F.Layout->SetBounds(TRect(0, 0, 500, 100));  // needs calculation again
  const UnicodeString Message = u"TOXCTextLayout is not yet calculated";
  ExpectRaises<EInvalidOperation>([&] { F.Layout->FindRowIndex(nullptr); }, Message, "FindRowIndex");
  ExpectRaises<EInvalidOperation>([&] { Hit->GetRowIndex(); }, Message, "GetRowIndex");
  ExpectRaises<EInvalidOperation>(
      [&] {
        auto Below = TOXCTextLayoutHitTest::Create(F.Layout.get());
        Below->Calculate(TPoint(5, 90), true);
      },
      Message, "a nearest point below the text");
}

}  // namespace
