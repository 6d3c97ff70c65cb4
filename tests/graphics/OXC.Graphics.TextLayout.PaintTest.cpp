// Painting of text layouts on the GDI stand-in with the tests' fonts: the colours of links and of
// colour switches nested in them, joined underlines, background cells and the order of the passes
// under a shadow, the shadow's offsets, 32-bit text with its alpha, the colouring of text masks and
// the DrawText-style entry with its accelerators. Pictures are read back as pixels of a DIB and
// checked for what the case is about (a colour present in a word's cell, a line unbroken across a
// gap), so that no result hangs on a glyph's exact shape.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.TextLayout.Paint.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "platform/win/Gdi.h"

namespace {

constexpr Integer SurfaceWidth = 240;
constexpr Integer SurfaceHeight = 60;
constexpr DWORD White = 0xFFFFFF;
constexpr DWORD Black = 0x000000;

// The pixel's colour as 0xRRGGBB, alpha dropped (GDI text and fills leave it 0).
DWORD Rgb(const TOXCPixel32& P) {
  return (DWORD(P.R) << 16) | (DWORD(P.G) << 8) | P.B;
}
DWORD Rgb(TColor Color) {
  const TColor C = ColorToRGB(Color);
  return ((DWORD(C) & 0xFF) << 16) | (DWORD(C) & 0xFF00) | ((DWORD(C) >> 16) & 0xFF);
}

// The tests' font: DejaVu Sans of 13 pixels, black, opaque, no shadow.
void UseTestFont(TFont* Font) {
  Font->SetName(u"DejaVu Sans");
  Font->SetHeight(-13);
  Font->SetColor(clBlack);
}

// A DIB of white opaque paper, a font and a layout of either kind over the whole DIB.
class TPaintCase {
 public:
  explicit TPaintCase(Boolean Layered = false, DWORD Paper = 0xFFFFFFFF)
      : Dib(TOXCDib::Create(SurfaceWidth, SurfaceHeight)), Font(TOXCFont::Create()) {
    std::fill_n(reinterpret_cast<DWORD*>(Dib->Colors()), Dib->ColorCount(), Paper);
    UseTestFont(Font.get());
    Layout = Layered ? TOwned<TOXCTextLayout>(TOXCTextLayout32::Create(Font.get()))
                     : TOXCTextLayout::Create(Font.get());
    Layout->SetBounds(TRect(0, 0, SurfaceWidth, SurfaceHeight));
  }

  void Draw(const UnicodeString& Text) {
    Layout->SetText(Text, TOXCTextImportSettings::WithTags());
    Layout->Draw(Dib->Canvas());
  }

  const TOXCPixel32& At(Integer X, Integer Y) const { return Dib->Colors()[Y * SurfaceWidth + X]; }

  // The laid-out words in row order.
  std::vector<TOXCTextLayoutBlockText*> Words() const {
    std::vector<TOXCTextLayoutBlockText*> All;
    TOXCTextLayoutRows* Rows = Layout->Layout();
    for (Integer R = 0; R < Rows->Count(); ++R) {
      TOXCTextLayoutRow* Row = Rows->GetItem(R);
      for (Integer I = 0; I < Row->Count(); ++I)
        if (Row->GetItem(I)->Kind() == bkText)
          All.push_back(static_cast<TOXCTextLayoutBlockText*>(Row->GetItem(I)));
    }
    return All;
  }
  TRect WordCell(size_t Index) const { return Words().at(Index)->GetBounds(); }

  // The colours found inside a rectangle.
  std::set<DWORD> Colours(const TRect& Rect) const {
    std::set<DWORD> Found;
    for (Integer Y = std::max(Rect.Top, 0); Y < std::min(Rect.Bottom, SurfaceHeight); ++Y)
      for (Integer X = std::max(Rect.Left, 0); X < std::min(Rect.Right, SurfaceWidth); ++X)
        Found.insert(Rgb(At(X, Y)));
    return Found;
  }
  Boolean Holds(const TRect& Rect, DWORD Colour) const { return Colours(Rect).count(Colour) > 0; }
  // Whether some pixel row from Left to Right (excluded) is the colour all through, within the
  // rectangle's height.
  Boolean HasLine(Integer Left, Integer Right, const TRect& Rows, DWORD Colour) const {
    for (Integer Y = Rows.Top; Y < Rows.Bottom; ++Y) {
      Boolean Whole = true;
      for (Integer X = Left; X < Right && Whole; ++X)
        Whole = Rgb(At(X, Y)) == Colour;
      if (Whole) return true;
    }
    return false;
  }

  TOwned<TOXCDib> Dib;
  TOwned<TOXCFont> Font;
  TOwned<TOXCTextLayout> Layout;
};

// ---------------------------------------------------------------------------------------------
// Colours of links and colour switches

TEST(TextLayoutPaintTest, LinkColourAndInnerColourSwitches) {
  TPaintCase Case;
  // Words of stems only, so that every word has pixels of full coverage in its exact colour.
  Case.Draw(u"[COLOR=clBlue]HH [URL=http://a]HH [COLOR=clRed]HH[/URL] HH[/COLOR] HH[/COLOR] HH");
  const DWORD Link = Rgb(Case.Layout->GetHyperlinkColor());
  ASSERT_EQ(Case.Words().size(), 6u);
  struct TRow {
    const char* What;
    DWORD Colour;
    Boolean Underlined;
  };
  const TRow Expected[] = {
      {"before the link: its own colour", Rgb(clBlue), false},
      {"inside the link: the link's colour", Link, true},
      {"a colour opened inside the link wins", Rgb(clRed), true},
      {"closing the link leaves the inner colour open", Rgb(clRed), false},
      {"the colour open before the link is back", Rgb(clBlue), false},
      {"after every switch: the default colour", Black, false},
  };
  for (size_t I = 0; I < std::size(Expected); ++I) {
    SCOPED_TRACE(Expected[I].What);
    const TRect Cell = Case.WordCell(I);
    EXPECT_TRUE(Case.Holds(Cell, Expected[I].Colour));
    for (const TRow& Other : Expected) {
      if (Other.Colour == Expected[I].Colour) continue;
      EXPECT_FALSE(Case.Holds(Cell, Other.Colour));
    }
    EXPECT_EQ(Case.HasLine(Cell.Left, Cell.Right, Cell, Expected[I].Colour), Expected[I].Underlined);
  }
  // The link colour is no colour of the text around it.
  EXPECT_NE(Link, Black);
}

TEST(TextLayoutPaintTest, SpacesJoinTheUnderlinesOfTheirNeighbours) {
  TPaintCase Case;
  Case.Draw(u"[U]HH   HH[/U] HH");
  const TRect First = Case.WordCell(0), Second = Case.WordCell(1), Third = Case.WordCell(2);
  // One line from the first word's left edge to the second's right edge, through the spaces.
  EXPECT_TRUE(Case.HasLine(First.Left, Second.Right, First, Black));
  // The space after the underline is not underlined.
  EXPECT_FALSE(Case.HasLine(Second.Right, Third.Left, First, Black));
}

// ---------------------------------------------------------------------------------------------
// Backgrounds and the order of the passes

TEST(TextLayoutPaintTest, BackgroundCellsOfWordsAndSpaces) {
  TPaintCase Case;
  Case.Draw(u"HH [BACKCOLOR=clYellow]HH HH[/BACKCOLOR] HH");
  const auto Words = Case.Words();
  ASSERT_EQ(Words.size(), 4u);
  const DWORD Yellow = Rgb(clYellow);
  // The cells of the two words and of the space between them, corner pixels included.
  const TRect Filled(Words[1]->GetBounds().Left, Words[1]->GetBounds().Top, Words[2]->GetBounds().Right,
                     Words[1]->GetBounds().Bottom);
  for (const TPoint P : {Filled.TopLeft(), TPoint(Filled.Right - 1, Filled.Bottom - 1),
                         TPoint(Words[1]->GetBounds().Right + 1, Filled.Top)})
    EXPECT_EQ(Rgb(Case.At(P.X, P.Y)), Yellow) << P.X << ", " << P.Y;
  EXPECT_FALSE(Case.Holds(Words[0]->GetBounds(), Yellow));
  EXPECT_FALSE(Case.Holds(Words[3]->GetBounds(), Yellow));
  // The spaces outside the switch are not filled.
  EXPECT_FALSE(
      Case.Holds(TRect(Words[0]->GetBounds().Right, Filled.Top, Filled.Left, Filled.Bottom), Yellow));
}

TEST(TextLayoutPaintTest, ShadowGoesBetweenTheBackgroundAndTheText) {
  TPaintCase Case;
  Case.Font->Shadow()->SetColor(0xFFFF0000);  // opaque red, no blur
  Case.Font->Shadow()->SetDirection(7);
  Case.Font->Shadow()->SetSize(1);
  Case.Draw(u"[BACKCOLOR=clYellow]HH[/BACKCOLOR]");
  const TRect Cell = Case.WordCell(0);
  const std::set<DWORD> Inside = Case.Colours(Cell);
  // The background shows where neither text nor shadow lie, the shadow where the text does not
  // cover it, and the text over both: the text pass draws transparently.
  EXPECT_TRUE(Inside.count(Rgb(clYellow)));
  EXPECT_TRUE(Inside.count(0xFF0000));
  EXPECT_TRUE(Inside.count(Black));
  // Right of and below every fully covered text pixel lies the shadow, or text again.
  for (Integer Y = Cell.Top; Y < Cell.Bottom - 1; ++Y)
    for (Integer X = Cell.Left; X < Cell.Right - 1; ++X)
      if (Rgb(Case.At(X, Y)) == Black && Rgb(Case.At(X + 1, Y + 1)) != Black) {
        // Red, or red under the edge of a glyph: no background shows there.
        const TOXCPixel32 P = Case.At(X + 1, Y + 1);
        EXPECT_TRUE(P.R > 0 && P.G == 0 && P.B == 0) << X << ", " << Y << ": " << Rgb(P);
      }
}

// ---------------------------------------------------------------------------------------------
// The shadow's offsets, through a render that records where words are drawn

struct TDrawCall {
  Boolean OnDib;
  Integer X, Y;
  friend bool operator<(const TDrawCall& A, const TDrawCall& B) {
    return std::tie(A.OnDib, A.X, A.Y) < std::tie(B.OnDib, B.X, B.Y);
  }
  friend bool operator==(const TDrawCall& A, const TDrawCall& B) = default;
};

class TRecordingRender : public TOXCTextLayoutCanvasRender {
 public:
  TRecordingRender(TCanvas* ACanvas, std::vector<TDrawCall>* ALog, Boolean AOnDib)
      : TOXCTextLayoutCanvasRender(ACanvas), FLog(ALog), FOnDib(AOnDib) {}
  TOwned<TOXCTextLayoutRender> CreateForDib(TOXCDib* Dib) override {
    return MakeOwned<TRecordingRender>(Dib->Canvas(), FLog, true);
  }
  void DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) override {
    FLog->push_back({FOnDib, X, Y});
    TOXCTextLayoutCanvasRender::DrawText(Block, X, Y);
  }

 private:
  std::vector<TDrawCall>* FLog;
  Boolean FOnDib;
};

TEST(TextLayoutPaintTest, ShadowOffsetsByDirection) {
  struct TRow {
    const char* What;
    Byte Direction;
    Integer Size;
    std::vector<TPoint> Offsets;
  };
  const TRow Rows[] = {
      {"right and down, size 2: one and two pixels", 7, 2, {{1, 1}, {2, 2}}},
      {"left, size 3", 1, 3, {{-1, 0}, {-2, 0}, {-3, 0}}},
      {"all around, size 1: six of nine, the diagonal left out",
       8,
       1,
       {{-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TPaintCase Case;
    Case.Font->Shadow()->SetColor(0xFF000080);
    Case.Font->Shadow()->SetDirection(Row.Direction);
    Case.Font->Shadow()->SetSize(Row.Size);
    Case.Layout->SetBounds(TRect(20, 10, SurfaceWidth, SurfaceHeight));
    Case.Layout->SetText(u"HH", TOXCTextImportSettings::Plain());
    std::vector<TDrawCall> Log;
    TRecordingRender Render(Case.Dib->Canvas(), &Log, false);
    Case.Layout->DrawCore(&Render);
    const TPoint Word = Case.Words().at(0)->Position;
    // The shadow's DIB starts at the rows' bounds grown by the margins.
    const TRect Margins = Case.Font->Shadow()->GetMargins();
    const TPoint Origin(Case.Layout->Layout()->GetBoundingRect().Left - Margins.Left,
                        Case.Layout->Layout()->GetBoundingRect().Top - Margins.Top);
    std::vector<TDrawCall> Expected;
    for (const TPoint& O : Row.Offsets)
      Expected.push_back({true, Word.X + O.X - Origin.X, Word.Y + O.Y - Origin.Y});
    Expected.push_back({false, Word.X, Word.Y});  // the text, after the shadow
    std::vector<TDrawCall> Shadow(Log.begin(), Log.end() - 1);
    std::vector<TDrawCall> ExpectedShadow(Expected.begin(), Expected.end() - 1);
    std::sort(Shadow.begin(), Shadow.end());
    std::sort(ExpectedShadow.begin(), ExpectedShadow.end());
    EXPECT_EQ(Shadow, ExpectedShadow);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), Expected.back());
  }
}

// A shadow that does not show adds no pass: only the text is drawn.
TEST(TextLayoutPaintTest, InvisibleShadowDrawsTheTextOnce) {
  TPaintCase Case;
  Case.Font->Shadow()->SetSize(2);  // the colour stays None
  Case.Layout->SetText(u"HH HH", TOXCTextImportSettings::Plain());
  std::vector<TDrawCall> Log;
  TRecordingRender Render(Case.Dib->Canvas(), &Log, false);
  Case.Layout->DrawCore(&Render);
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_FALSE(Log[0].OnDib);
  EXPECT_FALSE(Log[1].OnDib);
}

// Words outside the clip box are skipped, and the walk ends at the first word below it.
TEST(TextLayoutPaintTest, WordsOutsideTheClipAreSkipped) {
  TPaintCase Case;
  Case.Layout->SetOptions(TOXCTextLayoutOptions{tloWordWrap});
  Case.Layout->SetBounds(TRect(0, 0, 40, 200));
  Case.Layout->SetText(u"HH HH HH HH HH HH HH HH", TOXCTextImportSettings::Plain());
  Case.Layout->Calculate(Case.Dib->Canvas());
  const auto Words = Case.Words();
  ASSERT_GT(Words.size(), 4u);
  ASSERT_GT(Words[2]->Position.Y, Words[0]->Position.Y);
  // A clip from the second row's top to its bottom.
  const TRect Second = Words[2]->GetBounds();
  HRGN Saved = nullptr;
  ASSERT_TRUE(oxCanvasIntersectClip(Case.Dib->Canvas(), TRect(0, Second.Top, 40, Second.Bottom), Saved));
  std::vector<TDrawCall> Log;
  {
    TRecordingRender Render(Case.Dib->Canvas(), &Log, false);
    Case.Layout->DrawCore(&Render);
  }
  oxCanvasRestoreClip(Case.Dib->Canvas(), Saved);
  std::vector<TDrawCall> Expected;
  for (auto* W : Words)
    if (W->Position.Y == Second.Top) Expected.push_back({false, W->Position.X, W->Position.Y});
  EXPECT_EQ(Log, Expected);
}

// ---------------------------------------------------------------------------------------------
// Pictures: shadows are best judged by eye, so their cases are kept as PNG files of our own under
// tests/fixtures/textlayout/ (straight alpha). OX_WRITE_GOLDENS=1 writes them anew from the
// drawing; otherwise every pixel must match.

UnicodeString GoldenPath(const char* Name) {
  const std::string Path = std::string(OX_FIXTURES_DIR) + "/textlayout/" + Name + ".png";
  return UnicodeString(Path.begin(), Path.end());
}

// The DIB's pixels in straight alpha, as 0xAARRGGBB words. GDI text leaves alpha 0 on an opaque
// surface, so there every pixel is taken as opaque.
std::vector<uint32_t> StraightWords(const TOXCDib& Dib, Boolean Opaque) {
  std::vector<TOXCPixel32> Pixels(Dib.Colors(), Dib.Colors() + Dib.ColorCount());
  if (Opaque)
    TOXCColors::MakeOpaque(Pixels.data(), Integer(Pixels.size()));
  else
    TOXCColors::Unpremultiply(Pixels.data(), Integer(Pixels.size()));
  std::vector<uint32_t> Words;
  for (const TOXCPixel32& P : Pixels)
    Words.push_back(uint32_t(P.A) << 24 | uint32_t(P.R) << 16 | uint32_t(P.G) << 8 | P.B);
  return Words;
}

void ExpectGolden(const TOXCDib& Dib, const char* Name, Boolean Opaque) {
  const std::string Path = U8(GoldenPath(Name));
  std::vector<uint32_t> Words = StraightWords(Dib, Opaque);
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (const char* Write = std::getenv("OX_WRITE_GOLDENS"); Write && *Write == '1') {
    Image.width = png_uint_32(Dib.Width());
    Image.height = png_uint_32(Dib.Height());
    Image.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&Image, Path.c_str(), 0, Words.data(), 0, nullptr)) << Path;
    return;
  }
  ASSERT_TRUE(png_image_begin_read_from_file(&Image, Path.c_str())) << Path << ": " << Image.message;
  Image.format = PNG_FORMAT_BGRA;
  ASSERT_EQ(Integer(Image.width), Dib.Width());
  ASSERT_EQ(Integer(Image.height), Dib.Height());
  std::vector<uint32_t> Golden(Words.size());
  ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Golden.data(), 0, nullptr)) << Image.message;
  Integer Different = 0;
  for (size_t I = 0; I < Words.size(); ++I)
    Different += Words[I] != Golden[I];
  EXPECT_EQ(Different, 0) << Name;
}

TEST(TextLayoutPaintTest, ShadowPictures) {
  struct TRow {
    const char* Name;
    Boolean Layered;
    DWORD Paper;
    TAlphaColor Shadow;
    Byte Direction;
    Integer Size, Blur;
  };
  const TRow Rows[] = {
      // Hard copies at one and two pixels right and below.
      {"shadow-down-right", false, 0xFFFFFFFF, 0xFF2060C0, 7, 2, 0},
      // Blurred all around, with the diagonal left out.
      {"shadow-all-around-blurred", false, 0xFFFFFFFF, 0xFFFF9020, 8, 1, 15},
      // 32-bit text on a transparent surface: the shadow's alpha under opaque text.
      {"shadow-layered", true, 0, 0xC0000000, 5, 1, 10},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TPaintCase Case(Row.Layered, Row.Paper);
    Case.Font->SetColor(clNavy);
    Case.Font->Shadow()->SetColor(Row.Shadow);
    Case.Font->Shadow()->SetDirection(Row.Direction);
    Case.Font->Shadow()->SetSize(Row.Size);
    Case.Font->Shadow()->SetBlur(Row.Blur);
    Case.Layout->SetBounds(TRect(8, 8, SurfaceWidth - 8, SurfaceHeight - 8));
    Case.Draw(u"Shadow [B]bold[/B] [U]under line[/U] [BACKCOLOR=clYellow]cell[/BACKCOLOR]");
    // The shadow shows: pixels of its colour, or of its tint over white where blurred (the navy
    // text, the yellow cell and the white paper have none of them).
    Integer Shadow = 0;
    const TOXCPixel32 Colour = oxAlphaColorToPixel(Row.Shadow);
    for (Integer I = 0; I < Case.Dib->ColorCount(); ++I) {
      TOXCPixel32 P = Case.Dib->Colors()[I];
      if (Row.Layered) TOXCColors::Unpremultiply(P);
      if (Row.Blur > 0 && !Row.Layered)
        Shadow += P.R == 255 && P.G < 250 && P.B < P.G;
      else
        Shadow += P.B == Colour.B && P.G == Colour.G && P.R == Colour.R && (!Row.Layered || P.A > 0);
    }
    EXPECT_GT(Shadow, 20);
    ExpectGolden(*Case.Dib, Row.Name, !Row.Layered);
  }
}

// ---------------------------------------------------------------------------------------------
// 32-bit text

TEST(TextLayoutPaintTest, OpaqueLayeredTextIsOpaque) {
  struct TRow {
    const char* What;
    TColor Colour;
    Byte Alpha;
    TOXCPixel32 Full;  // the pixel of full coverage, premultiplied
  };
  const TRow Rows[] = {
      {"black, opaque", clBlack, 255, {0, 0, 0, 255}},
      {"red, opaque", clRed, 255, {0, 0, 255, 255}},
      {"blue, half", clBlue, 128, {128, 0, 0, 128}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TPaintCase Case(true, 0);  // a transparent surface
    Case.Font->SetColor(Row.Colour);
    Case.Font->SetColorAlpha(Row.Alpha);
    Case.Draw(u"HHHH");
    const TRect Cell = Case.WordCell(0);
    Integer Full = 0;
    Byte Highest = 0;
    for (Integer Y = Cell.Top; Y < Cell.Bottom; ++Y)
      for (Integer X = Cell.Left; X < Cell.Right; ++X) {
        const TOXCPixel32 P = Case.At(X, Y);
        Highest = std::max(Highest, P.A);
        if (P.B == Row.Full.B && P.G == Row.Full.G && P.R == Row.Full.R && P.A == Row.Full.A) ++Full;
      }
    EXPECT_EQ(Highest, Row.Alpha);
    EXPECT_GT(Full, 8);  // the stems
  }
}

TEST(TextLayoutPaintTest, LayeredTextOfAlphaZeroStillFillsItsBackgrounds) {
  TPaintCase Case(true, 0);
  Case.Font->SetColorAlpha(0);
  Case.Draw(u"[BACKCOLOR=clYellow]HH HH[/BACKCOLOR]");
  const TRect Cells(Case.WordCell(0).Left, Case.WordCell(0).Top, Case.WordCell(1).Right,
                    Case.WordCell(0).Bottom);
  for (Integer Y = Cells.Top; Y < Cells.Bottom; ++Y)
    for (Integer X = Cells.Left; X < Cells.Right; ++X) {
      const TOXCPixel32 P = Case.At(X, Y);
      ASSERT_TRUE(P.R == 255 && P.G == 255 && P.B == 0 && P.A == 255) << X << ", " << Y;
    }
  // Nothing else is drawn.
  EXPECT_EQ(Case.Colours(TRect(Cells.Right, 0, SurfaceWidth, SurfaceHeight)), std::set<DWORD>{0});
}

TEST(TextLayoutPaintTest, ColorizeTextMask) {
  struct TRow {
    const char* What;
    TOXCPixel32 Mask;   // white text on black
    TOXCPixel32 Color;  // straight colour with its alpha
    TOXCPixel32 Result;
  };
  const TRow Rows[] = {
      {"black is transparent", {0, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}},
      {"full coverage is the colour's own alpha", {255, 255, 255, 0}, {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"full coverage at half alpha", {255, 255, 255, 0}, {255, 0, 0, 128}, {128, 0, 0, 128}},
      {"full coverage of a mixed colour", {255, 255, 255, 0}, {40, 120, 200, 255}, {40, 120, 200, 255}},
      // gamma(128) = 95: (95 * 256 + 128) * 255 / 65408 = 95
      {"half grey is darkened by the gamma", {128, 128, 128, 0}, {0, 0, 0, 255}, {0, 0, 0, 95}},
      {"a faint red fringe", {0, 0, 1, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}},
      // gamma(255) * 77 + 128 = 19763: * 255 / 65408 = 77
      {"pure red weighs 77", {0, 0, 255, 0}, {255, 255, 255, 255}, {77, 77, 77, 77}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    auto Dib = TOXCBaseDib::Create(1, 1);
    Dib->Colors()[0] = Row.Mask;
    oxColorizeTextMask(Dib.get(), Row.Color);
    const TOXCPixel32 P = Dib->Colors()[0];
    EXPECT_EQ(P.B, Row.Result.B);
    EXPECT_EQ(P.G, Row.Result.G);
    EXPECT_EQ(P.R, Row.Result.R);
    EXPECT_EQ(P.A, Row.Result.A);
  }
}

// Against the shift by 16 bits, every coverage moves by at most one step.
TEST(TextLayoutPaintTest, ColorizeTextMaskMovesEveryCoverageByAtMostOne) {
  auto Dib = TOXCBaseDib::Create(256, 1);
  for (Integer I = 0; I < 256; ++I)
    Dib->Colors()[I] = {Byte(I), Byte(I), Byte(I), 0};
  oxColorizeTextMask(Dib.get(), {0, 0, 0, 255});
  for (Integer I = 1; I < 256; ++I) {
    const Integer Gamma = Integer(255.0 * std::pow(I / 255.0, 10.0 / 7.0));
    const Integer Shifted = ((Gamma * 256 + 128) * 255) >> 16;
    const Integer A = Dib->Colors()[I].A;
    EXPECT_GE(A, Shifted) << I;
    EXPECT_LE(A, Shifted + 1) << I;
  }
  EXPECT_EQ(Dib->Colors()[255].A, 255);
}

// ---------------------------------------------------------------------------------------------
// Accelerators and the DrawText-style entry

TEST(TextLayoutPaintTest, AccelMarksBecomeUnderlineTags) {
  struct TRow {
    const char16_t* Text;
    Boolean HidePrefix;
    const char16_t* Result;
    Boolean Markup;
  };
  const TRow Rows[] = {
      {u"File", false, u"File", false},
      {u"&File", false, u"[u]F[/u]ile", true},
      {u"Fi&le", false, u"Fi[u]l[/u]e", true},
      {u"a&&b", false, u"a&b", false},
      {u"&a&b", false, u"[u]a[/u]b", true},  // only the first mark underlines
      {u"ab&", false, u"ab", false},         // a final lone mark is dropped
      {u"&File", true, u"File", false},      // hidden: the mark vanishes, nothing underlined
      {u"a&&b&c", true, u"a&bc", false},
      {u"&\U0001F600x", false, u"[u]\U0001F600[/u]x", true},  // the whole pair
  };
  for (const TRow& Row : Rows) {
    UnicodeString Text = Row.Text;
    TOXCRichTextOptions Options;
    oxTextAccelToTags(Text, Options, Row.HidePrefix);
    EXPECT_EQ(Text, UnicodeString(Row.Result)) << U8(Row.Text);
    EXPECT_EQ(Options.Contains(rtoMarkup), Row.Markup) << U8(Row.Text);
  }
}

// The pixels oxDrawRichText paints on white.
std::vector<DWORD> RichPixels(const UnicodeString& Text, Cardinal Flags, TOXCRichTextOptions Options = {}) {
  auto Dib = TOXCDib::Create(SurfaceWidth, SurfaceHeight);
  std::fill_n(reinterpret_cast<DWORD*>(Dib->Colors()), Dib->ColorCount(), 0xFFFFFFFF);
  TCanvas* Canvas = Dib->Canvas();
  UseTestFont(Canvas->Font());
  TRect Rect(4, 4, SurfaceWidth - 4, SurfaceHeight - 4);
  oxDrawRichText(Canvas, Text, Rect, Flags, Options);
  std::vector<DWORD> Pixels;
  for (Integer I = 0; I < Dib->ColorCount(); ++I)
    Pixels.push_back(Rgb(Dib->Colors()[I]));
  return Pixels;
}

TEST(TextLayoutPaintTest, RichTextAccelerators) {
  struct TRow {
    const char* What;
    const char16_t* Text;
    Cardinal Flags;
    const char16_t* SameAs;  // drawn with markup and without prefixes
  };
  const TRow Rows[] = {
      {"the mark underlines the first letter and is hidden", u"&File", 0, u"[u]F[/u]ile"},
      {"a doubled mark is one ampersand", u"R&&D", 0, u"R&D"},
      {"DT_HIDEPREFIX hides the mark and underlines nothing", u"&File", DT_HIDEPREFIX, u"File"},
      {"DT_NOPREFIX draws every ampersand", u"&File && more", DT_NOPREFIX, u"&File && more"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    EXPECT_EQ(RichPixels(Row.Text, Row.Flags), RichPixels(Row.SameAs, DT_NOPREFIX, {rtoMarkup}));
  }
  // And the underline is there at all.
  EXPECT_NE(RichPixels(u"&File", 0), RichPixels(u"File", 0));
}

TEST(TextLayoutPaintTest, RichTextCalcRectKeepsTheTopLeft) {
  auto Dib = TOXCDib::Create(SurfaceWidth, SurfaceHeight);
  TCanvas* Canvas = Dib->Canvas();
  UseTestFont(Canvas->Font());
  const TSize One = oxTextSize(Canvas, u"File & more");
  TEXTMETRICW Metrics;
  GetTextMetricsW(Canvas->Handle(), &Metrics);
  struct TRow {
    const char* What;
    const char16_t* Text;
    Cardinal Flags;
    Integer Width;
  };
  const TRow Rows[] = {
      {"a doubled mark measures as one", u"File && more", DT_CALCRECT, One.cx},
      {"DT_NOPREFIX measures both", u"File & more", DT_CALCRECT | DT_NOPREFIX, One.cx},
      {"centring is no matter of measuring", u"File && more", DT_CALCRECT | DT_CENTER | DT_VCENTER, One.cx},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TRect Rect(10, 20, 200, 100);
    oxDrawRichText(Canvas, Row.Text, Rect, Row.Flags);
    EXPECT_EQ(Rect, TRect(10, 20, 10 + Row.Width, 20 + Metrics.tmHeight + Metrics.tmExternalLeading));
  }
  // Nothing was drawn: the DIB is as it was made.
  for (Integer I = 0; I < Dib->ColorCount(); ++I)
    ASSERT_EQ(Rgb(Dib->Colors()[I]), 0u);
}

// The DrawText flags become layout options: word breaks wrap, an edit control keeps no partial
// row and, with word breaks, breaks words between characters; without it the height is free.
TEST(TextLayoutPaintTest, RichTextFlagTable) {
  auto Dib = TOXCDib::Create(SurfaceWidth, SurfaceHeight);
  TCanvas* Canvas = Dib->Canvas();
  UseTestFont(Canvas->Font());
  TEXTMETRICW Metrics;
  GetTextMetricsW(Canvas->Handle(), &Metrics);
  const Integer Line = Metrics.tmHeight + Metrics.tmExternalLeading;
  const Integer Width = 60, Height = 2 * Line + Line / 2;  // room for two whole rows
  const char16_t* Long = u"abcdefghijklmnopqrstuvwxyz";
  const char16_t* Words = u"ab cd ef gh ij kl mn op qr st uv wx yz";
  struct TRow {
    const char* What;
    const char16_t* Text;
    Cardinal Flags;
    Boolean Narrow;  // within the width
    Integer Rows;    // 0: more than two
  };
  const TRow Rows[] = {
      {"a long word without character breaks keeps its row", Long, DT_WORDBREAK, false, 1},
      {"an edit control breaks it between characters, whole rows only", Long, DT_WORDBREAK | DT_EDITCONTROL,
       true, 2},
      {"an edit control without word breaks does not wrap", Long, DT_EDITCONTROL, false, 1},
      {"word breaks alone take any height", Words, DT_WORDBREAK, true, 0},
      {"an edit control keeps only the rows that fit", Words, DT_WORDBREAK | DT_EDITCONTROL, true, 2},
      {"an end ellipsis keeps the height too", Words, DT_WORDBREAK | DT_END_ELLIPSIS, true, 3},
      {"a single line ignores word breaks", Words, DT_WORDBREAK | DT_SINGLELINE, false, 1},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TRect Rect(5, 7, 5 + Width, 7 + Height);
    oxDrawRichText(Canvas, Row.Text, Rect, Row.Flags | DT_CALCRECT);
    EXPECT_EQ(Rect.TopLeft(), TPoint(5, 7));
    EXPECT_EQ(Rect.Width() <= Width, Row.Narrow) << Rect.Width();
    if (Row.Rows == 0)
      EXPECT_GT(Rect.Height(), 3 * Line);
    else
      EXPECT_EQ(Rect.Height(), Row.Rows * Line);
  }
}

// The canvas's font is the layout's and is as it was after drawing.
TEST(TextLayoutPaintTest, RichTextLeavesTheCanvasFont) {
  auto Dib = TOXCDib::Create(SurfaceWidth, SurfaceHeight);
  TCanvas* Canvas = Dib->Canvas();
  UseTestFont(Canvas->Font());
  TRect Rect(0, 0, SurfaceWidth, SurfaceHeight);
  oxDrawRichText(Canvas, u"[B][COLOR=clRed][SIZE=20]big", Rect, 0, {rtoMarkup});
  EXPECT_EQ(Canvas->Font()->Height(), -13);
  EXPECT_EQ(Canvas->Font()->Color(), clBlack);
  EXPECT_FALSE(Canvas->Font()->Style().Contains(fsBold));
}

// The layered form draws through the alpha path: its text is opaque on a transparent surface.
TEST(TextLayoutPaintTest, RichTextLayeredDrawsWithAlpha) {
  auto Dib = TOXCDib::Create(SurfaceWidth, SurfaceHeight);
  TCanvas* Canvas = Dib->Canvas();
  UseTestFont(Canvas->Font());
  TRect Rect(0, 0, SurfaceWidth, SurfaceHeight);
  oxDrawRichText(Canvas, u"HH", Rect, 0, {rtoLayered});
  Byte Highest = 0;
  for (Integer I = 0; I < Dib->ColorCount(); ++I)
    Highest = std::max(Highest, Dib->Colors()[I].A);
  EXPECT_EQ(Highest, 255);
}

}  // namespace
