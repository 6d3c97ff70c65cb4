// DrawTextW of the raster stand-in: the sizes DT_CALCRECT answers, the flags that place and
// shorten lines, prefixes, and bad rectangles and texts.
#include <algorithm>
#include <string>

#include "platform/win/Gdi.h"
#include "platform/win/GdiTestSupport.h"

namespace {

// A grey that is neither the DC's default black text nor its default white background, so both
// count as drawn.
constexpr DWORD Paper = 0xFF808080;

// The font stays selected in the surface's DC for the whole test, so TM, Width and DrawTextW all
// speak of the same face and size.
class GdiDrawText : public TGdiTest {
 protected:
  void SetUp() override {
    TGdiTest::SetUp();
    LOGFONTW F;
    // A negative height asks for the character height without internal leading. The line height
    // therefore has to be read from TM.
    F.lfHeight = -13;
    const std::u16string Face = u"DejaVu Sans";
    std::copy(Face.begin(), Face.end(), F.lfFaceName);
    Font = CreateFontIndirectW(&F);
    Surface = new TSurface(200, 100);
    Old = SelectObject(Surface->DC, Font);
    Surface->Fill(Paper);
    SetBkMode(Surface->DC, TRANSPARENT);
    GetTextMetricsW(Surface->DC, &TM);
  }
  void TearDown() override {
    // The font is deselected before it is deleted, and the surface with its DC goes before the
    // base class's tear-down.
    SelectObject(Surface->DC, Old);
    delete Surface;
    DeleteObject(Font);
    TGdiTest::TearDown();
  }
  // Expected widths are measured with the font itself, so the tests contain no glyph widths of
  // their own.
  Integer Width(const std::u16string& Text) const {
    SIZE S;
    GetTextExtentPoint32W(Surface->DC, Text.data(), Integer(Text.size()), &S);
    return S.cx;
  }
  // The bounds of the pixels drawn.
  RECT Touched() const {
    // The bounds start inside out, so that the first pixel found sets all four. If nothing was
    // drawn they stay 200, 100, 0, 0, which the tests compare with. Right and bottom are
    // exclusive.
    RECT B{200, 100, 0, 0};
    for (Integer Y = 0; Y < 100; ++Y)
      for (Integer X = 0; X < 200; ++X)
        if (Surface->Word(X, Y) != Paper)
          B = {std::min(B.left, X), std::min(B.top, Y), std::max(B.right, X + 1), std::max(B.bottom, Y + 1)};
    return B;
  }

  HFONT Font = nullptr;
  TSurface* Surface = nullptr;
  HGDIOBJ Old = nullptr;
  TEXTMETRICW TM;
};

TEST_F(GdiDrawText, CalcRectSizes) {
  const Integer H = TM.tmHeight;
  struct TCase {
    const char* Name;
    std::u16string Text;
    UINT Format;
    RECT Given;
    Integer Lines;
    Integer Right;  // from the left edge
  };
  // Right is the width of the widest line left after breaking. In the edit control case the
  // rectangle is two and a half lines high, so the third line does not fit and 2 are counted.
  const TCase Cases[] = {
      {"one line ends at its text", u"Short", 0, {5, 5, 200, 100}, 1, Width(u"Short")},
      {"a line wider than the rectangle widens it", u"Short", 0, {5, 5, 8, 100}, 1, Width(u"Short")},
      {"CR LF, CR and LF break", u"a\r\nbb\rccc\nd", 0, {0, 0, 200, 100}, 4, Width(u"ccc")},
      {"single line ignores breaks",
       u"a\r\nbb\rccc",
       DT_SINGLELINE,
       {0, 0, 200, 100},
       1,
       Width(u"a\r\nbb\rccc")},
      {"word break",
       u"one two three four",
       DT_WORDBREAK,
       {0, 0, Width(u"one two") + 1, 100},
       3,
       Width(u"one two")},
      {"a long word stands alone",
       u"a incomprehensibilities b",
       DT_WORDBREAK,
       {0, 0, 20, 100},
       3,
       Width(u"incomprehensibilities")},
      {"empty text", u"", 0, {3, 4, 50, 60}, 1, 0},
      {"edit control drops the partial line",
       u"1\n2\n3",
       DT_EDITCONTROL,
       {0, 0, 100, 2 * H + H / 2},
       2,
       Width(u"1")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // DT_CALCRECT writes its answer into the rectangle, so each case works on a copy. Right and
    // bottom move while left and top stay: 5, 5, 8, 100 becomes 5, 5, 5 + width, 5 + height.
    RECT R = C.Given;
    EXPECT_EQ(DrawTextW(Surface->DC, C.Text.data(), Integer(C.Text.size()), &R, C.Format | DT_CALCRECT),
              C.Lines * H);
    EXPECT_EQ(R.bottom, C.Given.top + C.Lines * H);
    EXPECT_EQ(R.right, C.Given.left + C.Right);
  }
  EXPECT_EQ(Touched(), (RECT{200, 100, 0, 0}));  // nothing drawn
}

TEST_F(GdiDrawText, FlagsPlaceTheLines) {
  const Integer H = TM.tmHeight;
  const std::u16string Text = u"Mid";
  const Integer W = Width(Text);
  struct TCase {
    const char* Name;
    UINT Format;
    Integer Left, Top;  // where the line's cell starts
  };
  // The rectangle used below is 100 wide and 60 high from 10, 10, so centring leaves (100 - W) / 2
  // on the left and (60 - H) / 2 above.
  const TCase Cases[] = {
      {"left top", 0, 10, 10},
      {"centre", DT_CENTER, 10 + (100 - W) / 2, 10},
      {"right", DT_RIGHT, 110 - W, 10},
      {"vcentre without single line stays at the top", DT_VCENTER, 10, 10},
      {"bottom without single line stays at the top", DT_BOTTOM, 10, 10},
      {"vcentre", DT_VCENTER | DT_SINGLELINE, 10, 10 + (60 - H) / 2},
      {"bottom", DT_BOTTOM | DT_SINGLELINE, 10, 70 - H},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Surface->Fill(Paper);
    // An opaque background fills the text's whole cell. The bounds found are then the cell's and
    // not those of the glyphs, whose edges depend on their shapes.
    SetBkMode(Surface->DC, OPAQUE);
    RECT R{10, 10, 110, 70};
    DrawTextW(Surface->DC, Text.data(), -1, &R, C.Format);
    EXPECT_EQ(Touched(), (RECT{C.Left, C.Top, C.Left + W, C.Top + H}));
  }
}

TEST_F(GdiDrawText, PrefixesEllipsesAndClipping) {
  // A new DC draws its background opaque, and the comparison surface below keeps that mode. This
  // one has to match it, or the cells would differ.
  SetBkMode(Surface->DC, OPAQUE);
  struct TCase {
    const char* Name;
    std::u16string Text;
    UINT Format;
    std::u16string Drawn;  // the same pixels as this text drawn plainly, but for the underline
    Boolean Underline;
  };
  const TCase Cases[] = {
      {"prefix", u"&File", 0, u"File", true},
      {"hidden prefix", u"&File", DT_HIDEPREFIX, u"File", false},
      {"no prefix", u"&File", DT_NOPREFIX, u"&File", false},
      {"doubled", u"a&&b", 0, u"a&b", false},
      {"final ampersand", u"ab&", 0, u"ab", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Surface->Fill(Paper);
    RECT R{0, 0, 200, 40};
    DrawTextW(Surface->DC, C.Text.data(), Integer(C.Text.size()), &R, C.Format);
    // The reference is drawn by ExtTextOutW, which knows no prefixes, so it shows the expected
    // text without an underline.
    TSurface Plain(200, 100);
    Plain.Fill(Paper);
    HGDIOBJ O = SelectObject(Plain.DC, Font);
    ExtTextOutW(Plain.DC, 0, 0, 0, nullptr, C.Drawn.data(), UINT(C.Drawn.size()), nullptr);
    SelectObject(Plain.DC, O);
    // The text starts at the top of the surface, so its baseline is tmAscent rows down and the
    // underline is looked for one row below that. Differences there are counted apart: elsewhere
    // none is allowed.
    const Integer Row = TM.tmAscent + 1;
    Integer Differ = 0, UnderRow = 0;
    for (Integer Y = 0; Y < 100; ++Y)
      for (Integer X = 0; X < 200; ++X)
        if (Surface->Word(X, Y) != Plain.Word(X, Y)) (Y == Row ? UnderRow : Differ)++;
    EXPECT_EQ(Differ, 0);
    EXPECT_EQ(UnderRow > 0, C.Underline);
  }
  // The ellipsis: the line ends with "…" within the rectangle, which clips.
  Surface->Fill(Paper);
  const std::u16string Long = u"A rather long line of text";
  RECT R{0, 0, 60, 40};
  DrawTextW(Surface->DC, Long.data(), -1, &R, DT_END_ELLIPSIS);
  RECT B = Touched();
  EXPECT_LE(B.right, 60);
  // The shortened text must also use the room it has: the gap on the right stays below the width
  // of an ellipsis and a W together.
  EXPECT_GT(B.right, 60 - Width(u"\u2026") - Width(u"W"));
  // Narrower than the ellipsis: "…" alone, clipped.
  Surface->Fill(Paper);
  R = {0, 0, 2, 40};
  DrawTextW(Surface->DC, Long.data(), -1, &R, DT_END_ELLIPSIS);
  EXPECT_LE(Touched().right, 2);
  // Without DT_NOCLIP the rectangle clips; with it the text runs on.
  Surface->Fill(Paper);
  R = {0, 0, 30, 40};
  DrawTextW(Surface->DC, Long.data(), -1, &R, 0);
  // Exactly 30, not merely at most: the opaque background reaches the clip's edge even where a
  // glyph does not.
  EXPECT_EQ(Touched().right, 30);
  Surface->Fill(Paper);
  DrawTextW(Surface->DC, Long.data(), -1, &R, DT_NOCLIP);
  EXPECT_EQ(Touched().right, Width(Long));
}

TEST_F(GdiDrawText, BadRectanglesAndTextsDrawNothingWrong) {
  SetBkMode(Surface->DC, OPAQUE);
  RECT Swapped{50, 50, 10, 10};
  // No width to wrap in: each word stands alone on its line, and nothing is drawn.
  EXPECT_EQ(DrawTextW(Surface->DC, u"two words", -1, &Swapped, DT_WORDBREAK), TM.tmHeight * 2);
  // An empty rectangle clips everything. The texts try a lone ampersand and unpaired surrogates
  // around prefixes, through the ellipsis and wrapping code as well.
  RECT Empty{10, 10, 10, 10};
  DrawTextW(Surface->DC, u"&", -1, &Empty, 0);
  DrawTextW(Surface->DC, u"\xD800&\xDC00&", -1, &Empty, DT_END_ELLIPSIS | DT_WORDBREAK);
  EXPECT_EQ(Touched(), (RECT{200, 100, 0, 0}));
  RECT R{0, 0, 100, 50};
  EXPECT_EQ(DrawTextW(Surface->DC, nullptr, 3, &R, 0), 0);
  EXPECT_EQ(DrawTextW(Surface->DC, u"a", 1, nullptr, 0), 0);
  // A null text is accepted with a count of 0 and measures as one empty line; with a count of 3 it
  // is refused.
  EXPECT_EQ(DrawTextW(Surface->DC, nullptr, 0, &R, 0), TM.tmHeight);
}

}  // namespace
