// Fonts of the raster stand-in: what a font answers about itself, its metrics and measuring, on
// the tests' own font configuration (the DejaVu faces alone).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/GdiTestSupport.h"

namespace {

// Copies at most LF_FACESIZE units, so a name of 32 units fills lfFaceName and leaves no
// terminating zero; the over-long case below relies on that.
LOGFONTW Font(LONG Height, const std::u16string& Face = u"DejaVu Sans") {
  LOGFONTW F;
  F.lfHeight = Height;
  std::copy(Face.begin(), Face.begin() + std::min<size_t>(Face.size(), LF_FACESIZE), F.lfFaceName);
  return F;
}

// Stops at the first zero or at the end of the array, so a name that fills the array is still read
// within bounds.
std::u16string FaceOf(const LOGFONTW& F) {
  return std::u16string(F.lfFaceName, std::find(F.lfFaceName, F.lfFaceName + LF_FACESIZE, u'\0'));
}

// A memory DC with a font of its own selected; both go at the end.
class TFontDC {
 public:
  // DC and Handle are declared in this order and initialised before the body runs, so the body can
  // select the font and keep the one it replaces.
  explicit TFontDC(const LOGFONTW& F) : DC(CreateCompatibleDC(nullptr)), Handle(CreateFontIndirectW(&F)) {
    FOld = SelectObject(DC, Handle);
  }
  ~TFontDC() {
    // A font that is still selected refuses deletion, so the old font must go back before Handle
    // is deleted; the DC goes last because the first step needs it.
    SelectObject(DC, FOld);
    DeleteObject(Handle);
    DeleteDC(DC);
  }
  // A copy would put back, and delete, the same handles a second time.
  TFontDC(const TFontDC&) = delete;
  TFontDC& operator=(const TFontDC&) = delete;

  TEXTMETRICW Metrics() const {
    TEXTMETRICW TM;
    EXPECT_TRUE(GetTextMetricsW(DC, &TM));
    return TM;
  }
  std::u16string Face() const {
    // Zeroed first, so a call that writes nothing gives an empty string rather than stray units.
    char16_t Name[LF_FACESIZE] = {};
    GetTextFaceW(DC, LF_FACESIZE, Name);
    return Name;
  }
  std::vector<Integer> Extents(const std::u16string& Text) const {
    std::vector<Integer> E(Text.size());
    SIZE Size;
    // With no fit count asked for, the limit of 0 cuts nothing off: E still gets the running
    // extent of every unit.
    EXPECT_TRUE(GetTextExtentExPointW(DC, Text.data(), Integer(Text.size()), 0, nullptr, E.data(), &Size));
    return E;
  }

  HDC DC;
  HFONT Handle;

 private:
  HGDIOBJ FOld;
};

class GdiFonts : public TGdiTest {};

TEST_F(GdiFonts, GetObjectWAnswersTheLogFontAsMade) {
  struct TCase {
    const char* Name;
    LOGFONTW Given;
    std::u16string Face;  // the face GetObjectW answers
  };
  // Sets many fields away from what Font leaves, since GetObjectW must hand back even those that
  // do not change which face is used.
  LOGFONTW Styled = Font(-13, u"DejaVu Serif");
  Styled.lfWeight = FW_BOLD;
  Styled.lfItalic = 1;
  Styled.lfUnderline = 1;
  Styled.lfStrikeOut = 1;
  Styled.lfCharSet = 1;
  Styled.lfPitchAndFamily = FIXED_PITCH;
  Styled.lfEscapement = 900;
  Styled.lfOrientation = 900;
  LOGFONTW Unknown = Font(20, u"No Such Face");
  // 32 units without a zero: the face is cut to 31.
  LOGFONTW Long = Font(0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  const TCase Cases[] = {
      {"styled", Styled, u"DejaVu Serif"},
      {"unknown face", Unknown, u"No Such Face"},
      {"empty face", Font(-11, u""), u""},
      {"over-long face", Long, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    HFONT F = CreateFontIndirectW(&C.Given);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(GetObjectW(F, 0, nullptr), Integer(sizeof(LOGFONTW)));
    LOGFONTW Back;
    EXPECT_EQ(GetObjectW(F, sizeof Back, &Back), Integer(sizeof(LOGFONTW)));
    LOGFONTW Expected = C.Given;
    // The memcmp below also compares the units after the name's end, so the whole array is cleared
    // before the expected face goes in. For the over-long name that leaves 31 units and a zero in
    // the last place.
    std::fill(std::begin(Expected.lfFaceName), std::end(Expected.lfFaceName), u'\0');
    std::copy(C.Face.begin(), C.Face.end(), Expected.lfFaceName);
    EXPECT_EQ(std::memcmp(&Back, &Expected, sizeof Back), 0);
    EXPECT_EQ(FaceOf(Back), C.Face);
    // One byte short answers 0, not the number of bytes that would have fitted.
    EXPECT_EQ(GetObjectW(F, sizeof Back - 1, &Back), 0);
    EXPECT_TRUE(DeleteObject(F));
  }
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST_F(GdiFonts, TheFaceUsedComesFromTheTestConfiguration) {
  struct TCase {
    LOGFONTW Given;
    std::u16string Used;
  };
  // With no face name the pitch decides: FIXED_PITCH leads to the Mono face, while the same empty
  // name without it gives DejaVu Sans.
  LOGFONTW Mono = Font(-12, u"");
  Mono.lfPitchAndFamily = FIXED_PITCH;
  const TCase Cases[] = {
      {Font(-12, u"DejaVu Serif"), u"DejaVu Serif"},
      {Font(-12, u"No Such Face"), u"DejaVu Sans"},
      // Our bitmap font is listed by the configuration, but fonts draw with outline faces only.
      {Font(-12, u"OXC Test Bitmap"), u"DejaVu Sans"},
      {Font(-12, u""), u"DejaVu Sans"},
      {Mono, u"DejaVu Sans Mono"},
  };
  for (const TCase& C : Cases) {
    TFontDC F(C.Given);
    EXPECT_EQ(F.Face(), C.Used);
    // TMPF_FIXED_PITCH is set for a variable pitch.
    EXPECT_EQ((F.Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, C.Used == u"DejaVu Sans Mono");
  }
  TFontDC F(Font(-12));
  // Filled with x so that the zero after "Dej" can only have come from the call.
  char16_t Short[4] = {u'x', u'x', u'x', u'x'};
  // Without a buffer the answer counts the terminator, 11 + 1 = 12. With room for 4 units it is
  // the 3 units copied, without the zero.
  EXPECT_EQ(GetTextFaceW(F.DC, 0, nullptr), Integer(std::u16string(u"DejaVu Sans").size()) + 1);
  EXPECT_EQ(GetTextFaceW(F.DC, 4, Short), 3);
  EXPECT_EQ(std::u16string(Short), u"Dej");
}

TEST_F(GdiFonts, TheStockFontIsSansSerifAtMinusEleven) {
  HGDIOBJ Stock = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(Stock, nullptr);
  LOGFONTW Log;
  ASSERT_EQ(GetObjectW(Stock, sizeof Log, &Log), Integer(sizeof Log));
  EXPECT_EQ(Log.lfHeight, -11);
  EXPECT_EQ(FaceOf(Log), u"DejaVu Sans");
  EXPECT_FALSE(DeleteObject(Stock));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A new DC draws in it.
  HDC DC = CreateCompatibleDC(nullptr);
  // SelectObject answers the object it replaces, so getting Stock back shows that the new DC
  // already held it.
  EXPECT_EQ(SelectObject(DC, Stock), Stock);
  TEXTMETRICW TM;
  ASSERT_TRUE(GetTextMetricsW(DC, &TM));
  // The cell height less the internal leading is the em height, so lfHeight -11 must come out as
  // 11.
  EXPECT_EQ(TM.tmHeight - TM.tmInternalLeading, 11);
  DeleteDC(DC);
}

TEST_F(GdiFonts, PositiveHeightsAreCellsAndNegativeOnesEms) {
  for (const char16_t* Face : {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"}) {
    for (LONG Height : {1, 8, 10, 13, 16, 27, 64, -1, -8, -11, -13, -16, -27, -64, 0}) {
      SCOPED_TRACE(testing::Message() << Height);
      TFontDC F(Font(Height, Face));
      TEXTMETRICW TM = F.Metrics();
      EXPECT_EQ(TM.tmAscent + TM.tmDescent, TM.tmHeight);
      EXPECT_GE(TM.tmInternalLeading, 0);
      EXPECT_GT(TM.tmAveCharWidth, 0);
      EXPECT_GE(TM.tmMaxCharWidth, TM.tmAveCharWidth);
      // Height 16 must give a cell of exactly 16, with the em inside it. Height -16 must give an
      // em of 16 and a cell that is strictly taller. Height 0 takes the default em of 12.
      if (Height > 0) {
        EXPECT_EQ(TM.tmHeight, Height);
        // The character height of a cell is never more than the cell.
        EXPECT_LE(TM.tmHeight - TM.tmInternalLeading, Height);
      } else {
        EXPECT_EQ(TM.tmHeight - TM.tmInternalLeading, Height == 0 ? 12 : -Height);
        EXPECT_GT(TM.tmHeight, Height == 0 ? 12 : -Height);
      }
    }
  }
  // The styles show in the metrics.
  LOGFONTW Bold = Font(-13);
  Bold.lfWeight = FW_BOLD;
  Bold.lfItalic = 1;
  Bold.lfUnderline = 1;
  TFontDC F(Bold);
  TEXTMETRICW TM = F.Metrics();
  EXPECT_EQ(TM.tmWeight, FW_BOLD);
  EXPECT_EQ(TM.tmItalic, 1);
  EXPECT_EQ(TM.tmUnderlined, 1);
  // lfStrikeOut was left alone, which shows that the style flags are reported one by one.
  EXPECT_EQ(TM.tmStruckOut, 0);
  EXPECT_EQ(F.Face(), u"DejaVu Sans");
}

TEST_F(GdiFonts, SelectedFontsAreKeptAsOtherObjects) {
  HDC DC = CreateCompatibleDC(nullptr);
  LOGFONTW A = Font(-20), B = Font(-30);
  HFONT FA = CreateFontIndirectW(&A);
  HFONT FB = CreateFontIndirectW(&B);
  HGDIOBJ Stock = SelectObject(DC, FA);
  EXPECT_EQ(Stock, GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_FALSE(DeleteObject(FA));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The em height tells which font the DC holds: 20 for FA, 30 for FB and 11 for the stock font.
  auto EmOf = [DC] {
    TEXTMETRICW TM;
    GetTextMetricsW(DC, &TM);
    return TM.tmHeight - TM.tmInternalLeading;
  };
  // The saved state remembers FA, so restoring it undoes the later selection of FB.
  Integer Level = SaveDC(DC);
  EXPECT_EQ(SelectObject(DC, FB), FA);
  EXPECT_EQ(EmOf(), 30);
  EXPECT_TRUE(RestoreDC(DC, Level));
  EXPECT_EQ(EmOf(), 20);
  // A font deleted since the save gives way to the stock font.
  Level = SaveDC(DC);
  SelectObject(DC, FB);
  // FA is now known only to the saved state, and that does not protect it from deletion as a
  // current selection does.
  EXPECT_TRUE(DeleteObject(FA));
  EXPECT_TRUE(RestoreDC(DC, Level));
  EXPECT_EQ(EmOf(), 11);
  // The restore took FB out of the DC, so it can be deleted. After that its handle is refused both
  // for a second deletion and for selection.
  EXPECT_TRUE(DeleteObject(FB));
  EXPECT_FALSE(DeleteObject(FB));
  EXPECT_EQ(SelectObject(DC, FB), nullptr);
  DeleteDC(DC);
  // Deleting the DC lets its font go.
  DC = CreateCompatibleDC(nullptr);
  HFONT FC = CreateFontIndirectW(&A);
  SelectObject(DC, FC);
  DeleteDC(DC);
  EXPECT_TRUE(DeleteObject(FC));
}

TEST_F(GdiFonts, RunningExtentsAndFitCounts) {
  TFontDC F(Font(-13));
  const std::u16string Text = u"Wide and thin: il";
  std::vector<Integer> E = F.Extents(Text);
  // Each unit must add width, spaces included; the fit cases below need E[4] - 1 to separate a fit
  // of 4 from a fit of 5.
  for (size_t I = 1; I < E.size(); ++I)
    EXPECT_GT(E[I], E[I - 1]) << I;
  SIZE Size;
  ASSERT_TRUE(GetTextExtentPoint32W(F.DC, Text.data(), Integer(Text.size()), &Size));
  EXPECT_EQ(Size.cx, E.back());
  EXPECT_EQ(Size.cy, F.Metrics().tmHeight);
  // Measuring a prefix answers the running extent.
  for (size_t N : {size_t(1), size_t(5), Text.size()}) {
    ASSERT_TRUE(GetTextExtentPoint32W(F.DC, Text.data(), Integer(N), &Size));
    EXPECT_EQ(Size.cx, E[N - 1]);
  }
  struct TCase {
    Integer Max;
    Integer Fit;
  };
  // E[N - 1] is the width of the first N units and the limit is inclusive: E[4] admits 5 units,
  // one less admits 4. A negative limit admits none.
  const TCase Cases[] = {
      {-1, 0},
      {0, 0},
      {E[0] - 1, 0},
      {E[0], 1},
      {E[4] - 1, 4},
      {E[4], 5},
      {E[4] + 1, 5},
      {E.back(), Integer(Text.size())},
      {1 << 30, Integer(Text.size())},
  };
  for (const TCase& C : Cases) {
    // No right answer is -7, so a count that was never written shows up, even where 0 is expected.
    Integer Fit = -7;
    ASSERT_TRUE(GetTextExtentExPointW(F.DC, Text.data(), Integer(Text.size()), C.Max, &Fit, nullptr, &Size));
    EXPECT_EQ(Fit, C.Fit) << C.Max;
  }
  // Empty text: no width, the cell's height.
  Integer Fit = -7;
  ASSERT_TRUE(GetTextExtentExPointW(F.DC, u"", 0, 10, &Fit, nullptr, &Size));
  EXPECT_EQ(Fit, 0);
  EXPECT_EQ(Size.cx, 0);
  EXPECT_EQ(Size.cy, F.Metrics().tmHeight);
  // Null text with a count above zero, a negative count and a null DC are all refused.
  EXPECT_FALSE(GetTextExtentPoint32W(F.DC, nullptr, 3, &Size));
  EXPECT_FALSE(GetTextExtentPoint32W(F.DC, u"a", -1, &Size));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"a", 1, &Size));
}

TEST_F(GdiFonts, SurrogatePairsAdvanceOnTheirFirstUnit) {
  TFontDC F(Font(-16));
  // U+1D400 (a mathematical bold A) as a pair between two letters.
  const std::u16string Pair = u"a\U0001D400b";
  // Four units: a, the two halves of the pair, and b. The pair's whole advance is counted at E[1],
  // so E[2] repeats it.
  std::vector<Integer> E = F.Extents(Pair);
  ASSERT_EQ(E.size(), 4u);
  EXPECT_GT(E[1], E[0]);
  EXPECT_EQ(E[2], E[1]);
  EXPECT_GT(E[3], E[2]);
  // The pair fits as a whole or not at all, by its first unit's extent.
  Integer Fit = 0;
  SIZE Size;
  // As E[2] equals E[1], a limit of E[1] admits units 0 to 2, a fit of 3. One less leaves only the
  // a.
  GetTextExtentExPointW(F.DC, Pair.data(), 4, E[1], &Fit, nullptr, &Size);
  EXPECT_EQ(Fit, 3);
  GetTextExtentExPointW(F.DC, Pair.data(), 4, E[1] - 1, &Fit, nullptr, &Size);
  EXPECT_EQ(Fit, 1);
  // Lone surrogates, leading or trailing, and a pair cut by the count: one unit each.
  for (const std::u16string& Lone : {std::u16string(u"a\xD800"
                                                    u"b"),
                                     std::u16string(u"a\xDC00"
                                                    u"b"),
                                     std::u16string(u"\xDC00\xD800")}) {
    // The literals above are split before the b because b is a hex digit and would be read as part
    // of the escape.
    std::vector<Integer> L = F.Extents(Lone);
    for (size_t I = 1; I < L.size(); ++I)
      EXPECT_GT(L[I], L[I - 1]);
    // The loop starts at the second unit, so the first one's width is checked here.
    EXPECT_GT(L[0], 0);
  }
  // A count of 2 ends the text between the halves, so the first half is measured as a lone
  // surrogate with a width of its own.
  std::vector<Integer> Cut(2);
  GetTextExtentExPointW(F.DC, Pair.data(), 2, 0, nullptr, Cut.data(), &Size);
  EXPECT_GT(Cut[1], Cut[0]);
}

}  // namespace
