// ExtTextOutW of the raster stand-in: where the pen goes, what is filled, clipped and turned,
// and the alpha 0 every touched pixel keeps; several threads drawing at once.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/GdiTestSupport.h"

namespace {

constexpr DWORD Paper = 0xFF808080;  // opaque grey: any pixel text touches loses its alpha
constexpr COLORREF Ink = RGB(0, 0, 255);
constexpr COLORREF Back = RGB(255, 255, 0);

LOGFONTW Font(LONG Height, LONG Escapement = 0) {
  LOGFONTW F;
  F.lfHeight = Height;
  F.lfEscapement = Escapement;
  const std::u16string Face = u"DejaVu Sans";
  std::copy(Face.begin(), Face.end(), F.lfFaceName);
  return F;
}

// A surface with a font of its own selected and the test's colours.
class TTextSurface : public TSurface {
 public:
  TTextSurface(Integer W, Integer H, const LOGFONTW& F, Integer BkMode = TRANSPARENT)
      : TSurface(W, H), Width(W), Height(H), FFont(CreateFontIndirectW(&F)) {
    FOldFont = SelectObject(DC, FFont);
    Fill(Paper);
    SetTextColor(DC, Ink);
    SetBkColor(DC, Back);
    SetBkMode(DC, BkMode);
  }
  ~TTextSurface() {
    SelectObject(DC, FOldFont);
    DeleteObject(FFont);
  }
  Integer Extent(const std::u16string& Text) const {
    SIZE S;
    GetTextExtentPoint32W(DC, Text.data(), Integer(Text.size()), &S);
    return S.cx;
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW TM;
    GetTextMetricsW(DC, &TM);
    return TM;
  }
  Boolean Out(Integer X, Integer Y, const std::u16string& Text, UINT Options = 0, const RECT* R = nullptr,
              const Integer* Dx = nullptr) const {
    return ExtTextOutW(DC, X, Y, Options, R, Text.data(), UINT(Text.size()), Dx);
  }
  // The bounds of the changed pixels, and whether every changed one has alpha 0.
  RECT Touched(Boolean& AlphaZero) const {
    RECT B{Width, Height, 0, 0};
    AlphaZero = true;
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X) {
        DWORD W = Word(X, Y);
        if (W == Paper) continue;
        if (W >> 24) AlphaZero = false;
        B = {std::min(B.left, X), std::min(B.top, Y), std::max(B.right, X + 1), std::max(B.bottom, Y + 1)};
      }
    return B;
  }

  Integer Width, Height;

 private:
  HFONT FFont;
  HGDIOBJ FOldFont;
};

class GdiText : public TGdiTest {};

TEST_F(GdiText, ThePenMovesByTheExtents) {
  const std::u16string Text = u"Hamburgefonstiv W\U0001D400!";
  for (Integer Mode : {TRANSPARENT, OPAQUE}) {
    TTextSurface Whole(200, 30, Font(-14), Mode), Parts(200, 30, Font(-14), Mode);
    ASSERT_TRUE(Whole.Out(3, 4, Text));
    // Unit by unit at the running extents, a pair as one: the same pixels.
    std::vector<Integer> E(Text.size());
    SIZE Size;
    GetTextExtentExPointW(Parts.DC, Text.data(), Integer(Text.size()), 0, nullptr, E.data(), &Size);
    for (size_t I = 0; I < Text.size(); ++I) {
      Boolean Pair = Text[I] >= 0xD800 && Text[I] < 0xDC00;
      Parts.Out(3 + (I ? E[I - 1] : 0), 4, Text.substr(I, Pair ? 2 : 1));
      if (Pair) ++I;
    }
    // With an opaque background each part's cell would cover its neighbour's overhang.
    if (Mode == TRANSPARENT) {
      EXPECT_EQ(Whole.Words(), Parts.Words());
    }
    Boolean AlphaZero = false;
    RECT B = Whole.Touched(AlphaZero);
    EXPECT_TRUE(AlphaZero);
    EXPECT_GE(B.left, 3);
    EXPECT_GE(B.top, 4);
    EXPECT_LE(B.bottom, 4 + Whole.Metrics().tmHeight);
    if (Mode == OPAQUE) {
      EXPECT_EQ(B, (RECT{3, 4, 3 + Size.cx, 4 + Size.cy}));
    } else {
      EXPECT_LE(B.right, 3 + Size.cx + 2);  // a glyph may overhang its advance a little
    }
  }
}

TEST_F(GdiText, AdvancesGivenPlaceEachUnit) {
  TTextSurface Given(120, 30, Font(-14)), Placed(120, 30, Font(-14));
  const Integer Dx[] = {30, 7, 0, 25};
  ASSERT_TRUE(Given.Out(2, 2, u"AbcD", 0, nullptr, Dx));
  Integer X = 2;
  const std::u16string Units = u"AbcD";
  for (size_t I = 0; I < Units.size(); ++I) {
    Placed.Out(X, 2, Units.substr(I, 1));
    X += Dx[I];
  }
  EXPECT_EQ(Given.Words(), Placed.Words());
  // Underline and strike-out run along the given advances.
  LOGFONTW Lined = Font(-14);
  Lined.lfUnderline = 1;
  Lined.lfStrikeOut = 1;
  TTextSurface Line(120, 30, Lined);
  const Integer Wide[] = {40, 40};
  Line.Out(2, 2, u"..", 0, nullptr, Wide);
  Boolean AlphaZero = false;
  RECT B = Line.Touched(AlphaZero);
  EXPECT_TRUE(AlphaZero);
  EXPECT_EQ(B.left, 2);
  EXPECT_EQ(B.right, 82);
  const TEXTMETRICW TM = Line.Metrics();
  Integer Rows = 0;  // rows drawn all along: the underline and the strike-out
  for (Integer Y = 0; Y < 30; ++Y) {
    Boolean Full = true;
    for (Integer X2 = 2; X2 < 82; ++X2)
      Full = Full && Line.Word(X2, Y) != Paper;
    if (Full) {
      ++Rows;
      EXPECT_LT(Y, 2 + TM.tmHeight);
    }
  }
  EXPECT_GE(Rows, 2);
}

TEST_F(GdiText, OptionsClipAndFill) {
  const std::u16string Text = u"Clipped text";
  struct TCase {
    const char* Name;
    UINT Options;
    Integer BkMode;
    RECT Rect;
    RECT Expected;  // the touched bounds; {0,0,0,0} for "within Rect"
  };
  const TCase Cases[] = {
      {"clipped", ETO_CLIPPED, TRANSPARENT, {10, 5, 40, 12}, {}},
      {"clipped, opaque mode", ETO_CLIPPED, OPAQUE, {10, 5, 40, 12}, {10, 5, 40, 12}},
      {"opaque rectangle", ETO_OPAQUE | ETO_CLIPPED, TRANSPARENT, {0, 0, 70, 25}, {0, 0, 70, 25}},
      {"empty clip", ETO_CLIPPED, OPAQUE, {30, 30, 10, 10}, {100, 40, 0, 0}},
      // Sides further apart than an int holds.
      {"clip as wide as the coordinates",
       ETO_CLIPPED,
       TRANSPARENT,
       {-0x7FFFFFFF - 1, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
       {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextSurface S(100, 40, Font(-14), C.BkMode);
    ASSERT_TRUE(S.Out(4, 2, Text, C.Options, &C.Rect));
    Boolean AlphaZero = false;
    RECT B = S.Touched(AlphaZero);
    EXPECT_TRUE(AlphaZero);
    if (C.Expected == RECT{}) {
      EXPECT_GE(B.left, C.Rect.left);
      EXPECT_GE(B.top, C.Rect.top);
      EXPECT_LE(B.right, C.Rect.right);
      EXPECT_LE(B.bottom, C.Rect.bottom);
      EXPECT_LT(B.left, B.right);
    } else {
      EXPECT_EQ(B, C.Expected);
    }
  }
  // The origin and the DC's clip hold as for every drawing.
  TTextSurface S(100, 40, Font(-14), OPAQUE);
  SetWindowOrgEx(S.DC, -10, -5, nullptr);
  IntersectClipRect(S.DC, 0, 0, 20, 100);
  S.Out(0, 0, Text);
  Boolean AlphaZero = false;
  EXPECT_EQ(S.Touched(AlphaZero), (RECT{10, 5, 30, 5 + S.Metrics().tmHeight}));
  EXPECT_FALSE(ExtTextOutW(S.DC, 0, 0, ETO_CLIPPED, nullptr, u"a", 1, nullptr));
  EXPECT_FALSE(ExtTextOutW(S.DC, 0, 0, 0, nullptr, nullptr, 1, nullptr));
  EXPECT_TRUE(ExtTextOutW(S.DC, 0, 0, 0, nullptr, nullptr, 0, nullptr));
}

TEST_F(GdiText, AClipKeepsTheUnclippedPixelsWithinIt) {
  // Clips that cut glyphs at each of their sides: inside the clip every pixel is as drawn
  // without one, outside it the paper is left. A rectangle and a region of several rectangles
  // take different paths through the drawing.
  const std::u16string Text = u"Wavy \u00c5gjq|";
  TTextSurface Whole(90, 30, Font(-16), TRANSPARENT);
  Whole.Out(3, 4, Text);
  struct TCase {
    const char* Name;
    std::vector<RECT> Clip;  // their union
  };
  const TCase Cases[] = {
      {"rectangle", {{7, 9, 61, 15}}},
      {"left and top edges", {{0, 0, 12, 10}}},
      {"region of two bands", {{5, 6, 30, 12}, {20, 12, 80, 19}}},
      {"off the surface", {{-10, -10, 200, 200}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextSurface Clipped(90, 30, Font(-16), TRANSPARENT);
    HRGN Region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& R : C.Clip) {
      HRGN Part = CreateRectRgn(R.left, R.top, R.right, R.bottom);
      CombineRgn(Region, Region, Part, RGN_OR);
      DeleteObject(Part);
    }
    SelectClipRgn(Clipped.DC, Region);
    DeleteObject(Region);
    Clipped.Out(3, 4, Text);
    Integer Wrong = 0, Inked = 0;
    for (Integer Y = 0; Y < 30; ++Y)
      for (Integer X = 0; X < 90; ++X) {
        const Boolean Inside = std::any_of(C.Clip.begin(), C.Clip.end(), [X, Y](const RECT& R) {
          return X >= R.left && X < R.right && Y >= R.top && Y < R.bottom;
        });
        Wrong += Clipped.Word(X, Y) != (Inside ? Whole.Word(X, Y) : Paper);
        Inked += Inside && Whole.Word(X, Y) != Paper;
      }
    EXPECT_EQ(Wrong, 0);
    EXPECT_GT(Inked, 0);
  }
}

TEST_F(GdiText, AlignmentMovesTheReference) {
  const std::u16string Text = u"Align";
  struct TCase {
    UINT Align;
    Integer DX;  // the cell's left from X, in text widths: 0, -1/2 or -1
    Integer DY;  // 0 top, 1 baseline, 2 bottom
  };
  const TCase Cases[] = {
      {TA_TOP | TA_LEFT, 0, 0},    {TA_BASELINE | TA_LEFT, 0, 1},   {TA_BOTTOM | TA_RIGHT, -2, 2},
      {TA_TOP | TA_CENTER, -1, 0}, {TA_BASELINE | TA_RIGHT, -2, 1},
  };
  for (const TCase& C : Cases) {
    TTextSurface S(160, 80, Font(-14), OPAQUE);
    SetTextAlign(S.DC, C.Align);
    S.Out(80, 40, Text);
    const TEXTMETRICW TM = S.Metrics();
    const Integer W = S.Extent(Text);
    const Integer Left = 80 + (C.DX == 0 ? 0 : C.DX == -1 ? -W / 2 : -W);
    const Integer Top = 40 - (C.DY == 0 ? 0 : C.DY == 1 ? TM.tmAscent : TM.tmHeight);
    Boolean AlphaZero = false;
    EXPECT_EQ(S.Touched(AlphaZero), (RECT{Left, Top, Left + W, Top + TM.tmHeight})) << C.Align;
  }
}

TEST_F(GdiText, OrientationNineHundredTurnsCounterClockwise) {
  const std::u16string Text = u"Up we go";
  for (Integer Mode : {TRANSPARENT, OPAQUE}) {
    TTextSurface Flat(80, 20, Font(-14), Mode);
    Flat.Out(0, 0, Text);
    const Integer W = 80, H = 20;
    // Turned about (0, W): the flat picture's pixel (U, V) lands on (V, W - U - 1).
    TTextSurface Turned(H, W, Font(-14, 900), Mode);
    Turned.Out(0, W, Text);
    Integer Differ = 0;
    for (Integer V = 0; V < H; ++V)
      for (Integer U = 0; U < W; ++U)
        Differ += Flat.Word(U, V) != Turned.Word(V, W - U - 1);
    EXPECT_EQ(Differ, 0) << Mode;
    Boolean AlphaZero = false;
    Turned.Touched(AlphaZero);
    EXPECT_TRUE(AlphaZero);
  }
}

TEST_F(GdiText, ThreadsMeasureAndDrawAtOnce) {
  const std::u16string Text = u"Threads share faces \U0001D400";
  TTextSurface Reference(200, 24, Font(-15), OPAQUE);
  Reference.Out(1, 1, Text);
  const std::vector<DWORD> Expected = Reference.Words();
  const Integer Width = Reference.Extent(Text);
  std::vector<Integer> Wrong(6, 0);
  std::vector<std::thread> Threads;
  for (size_t T = 0; T < Wrong.size(); ++T)
    Threads.emplace_back([&, T] {
      // Each thread's own font of the same face and size, so the face is shared; and the stock
      // font as well, shared by all.
      TTextSurface S(200, 24, Font(-15), OPAQUE);
      for (Integer Round = 0; Round < 20; ++Round) {
        S.Fill(Paper);
        S.Out(1, 1, Text);
        if (S.Words() != Expected || S.Extent(Text) != Width) ++Wrong[T];
        HDC DC = CreateCompatibleDC(nullptr);
        SIZE Size;
        GetTextExtentPoint32W(DC, Text.data(), Integer(Text.size()), &Size);
        if (Size.cx <= 0) ++Wrong[T];
        DeleteDC(DC);
      }
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Wrong, std::vector<Integer>(Wrong.size(), 0));
}

TEST_F(GdiText, BadTextDrawsNothingWrong) {
  // Lone surrogates are drawn as one unit each, within the cell and the surface.
  TTextSurface S(60, 20, Font(-12), OPAQUE);
  const std::u16string Lone = u"\xD800x\xDC00\xD800";
  ASSERT_TRUE(S.Out(0, 0, Lone));
  Boolean AlphaZero = false;
  EXPECT_EQ(S.Touched(AlphaZero), (RECT{0, 0, std::min(60, S.Extent(Lone)), S.Metrics().tmHeight}));
  // Far outside the surface, with huge advances and origins: nothing drawn, nothing read beyond.
  const Integer Huge[] = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, 5};
  TTextSurface Far(20, 20, Font(-12), OPAQUE);
  EXPECT_TRUE(Far.Out(0x7FFFFFF0, -0x7FFFFFF0, u"abcd", 0, nullptr, Huge));
  SetWindowOrgEx(Far.DC, -0x7FFFFFFF, 0x7FFFFFFF, nullptr);
  EXPECT_TRUE(Far.Out(0x7FFFFFFF, 0, u"abcd", 0, nullptr, Huge));
  EXPECT_EQ(Far.Touched(AlphaZero), (RECT{20, 20, 0, 0}));
}

}  // namespace
