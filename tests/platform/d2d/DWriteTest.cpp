// The DirectWrite stand-in: the factory through run-time loading, text formats and their refusals,
// and text layouts measured against the GDI text of the same font: alignment, wrapping, trailing
// whitespace and line height.
#include "platform/d2d/DWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "D2DTestSupport.h"
#include "platform/win/Gdi.h"
#include "platform/win/Libraries.h"

namespace {


// Resolves the creator by name from the loaded module, so the tests take the route of a caller
// that does not link DWRITE.DLL. The creator hands back an IUnknown, hence the cast, and the
// adopted pointer releases its reference when it goes out of scope. The count of live objects at
// the end of the first test depends on that release.
TIntfPtr<IDWriteFactory> MakeFactory() {
  const HMODULE M = LoadLibraryW(u"DWRITE.DLL");
  EXPECT_NE(M, nullptr);
  const auto Create = reinterpret_cast<TDWriteCreateFactory>(GetProcAddress(M, "DWriteCreateFactory"));
  EXPECT_NE(Create, nullptr);
  IUnknown* F = nullptr;
  EXPECT_EQ(Create(DWRITE_FACTORY_TYPE_SHARED, IDWriteFactory::IID, &F), S_OK);
  FreeLibrary(M);
  return Adopt(dynamic_cast<IDWriteFactory*>(F));
}

TIntfPtr<IDWriteTextFormat> MakeFormat(IDWriteFactory* F, Single Size,
                                       DWRITE_FONT_WEIGHT Weight = DWRITE_FONT_WEIGHT_NORMAL,
                                       DWRITE_FONT_STYLE Style = DWRITE_FONT_STYLE_NORMAL) {
  IDWriteFontCollection* C = nullptr;
  EXPECT_EQ(F->GetSystemFontCollection(&C), S_OK);
  // Owns the collection until the function returns, so the raw C passed to CreateTextFormat stays
  // valid through that call.
  const TIntfPtr<IDWriteFontCollection> Collection = Adopt(C);
  IDWriteTextFormat* T = nullptr;
  EXPECT_EQ(
      F->CreateTextFormat(u"DejaVu Sans", C, Weight, Style, DWRITE_FONT_STRETCH_NORMAL, Size, u"en-us", &T),
      S_OK);
  return Adopt(T);
}

// The text goes in by pointer and length, so an empty string is a valid text of length 0. Width
// and Height give the box the text is laid out in, not the size it is expected to take.
TIntfPtr<IDWriteTextLayout> MakeLayout(IDWriteFactory* F, IDWriteTextFormat* Format,
                                       const std::u16string& Text, Single Width, Single Height) {
  IDWriteTextLayout* L = nullptr;
  EXPECT_EQ(F->CreateTextLayout(Text.data(), UINT(Text.size()), Format, Width, Height, &L), S_OK);
  return Adopt(L);
}

// The GDI text of the same font: the extent of a string and the line height.
struct TGdiMeasure {
  explicit TGdiMeasure(Integer Size, Integer Weight = FW_NORMAL, Boolean Italic = false) {
    LOGFONTW Log;
    // A negative lfHeight asks GDI for the character height, which is what a DirectWrite font size
    // means. A positive one would ask for the cell height, and the widths of the two sides would
    // no longer be comparable. Size 14 becomes -14.
    Log.lfHeight = -Size;
    Log.lfWeight = Weight;
    Log.lfItalic = Italic;
    // sizeof of the literal counts its terminator, so the face name arrives ended: 12 units of two
    // bytes, 24 bytes in all.
    std::memcpy(Log.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    DC = CreateCompatibleDC(nullptr);
    Font = CreateFontIndirectW(&Log);
    Old = SelectObject(DC, Font);
  }
  // GDI does not allow deleting a font that is still selected into a DC, so the old object goes
  // back first, then the font is deleted, then the DC.
  ~TGdiMeasure() {
    SelectObject(DC, Old);
    DeleteObject(Font);
    DeleteDC(DC);
  }
  Integer Width(const std::u16string& S) const {
    SIZE Z;
    EXPECT_TRUE(GetTextExtentPoint32W(DC, S.data(), Integer(S.size()), &Z));
    return Z.cx;
  }
  Integer LineHeight() const {
    TEXTMETRICW M;
    EXPECT_TRUE(GetTextMetricsW(DC, &M));
    return M.tmHeight;
  }
  HDC DC = nullptr;
  HFONT Font = nullptr;
  HGDIOBJ Old = nullptr;
};

TEST(DWriteTest, TheFactoryIsLoadedAtRunTimeAndRefusesWhatItDoesNotMake) {
  EXPECT_TRUE(MakeFactory());
  // A value that is not null, so that finding null afterwards proves the refused call cleared the
  // result and did not just leave it alone.
  IUnknown* F = reinterpret_cast<IUnknown*>(NativeUInt(0x10));
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IDWriteTextFormat::IID, &F), E_NOINTERFACE);
  EXPECT_EQ(F, nullptr);
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE(7), IDWriteFactory::IID, &F), E_INVALIDARG);
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IDWriteFactory::IID, nullptr), E_INVALIDARG);
  // Removed under a lower-case name and asked for in upper case: the match has to ignore case for
  // the load to fail.
  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"dwrite.dll", true));
  EXPECT_EQ(LoadLibraryW(u"DWRITE.DLL"), nullptr);
  // The removal would otherwise outlast this test, and later calls of MakeFactory would find no
  // module.
  LibraryTesting::RestoreAll();
  EXPECT_EQ(DWriteTesting::LiveObjects(), 0);
}

TEST(DWriteTest, TextFormatsKeepWhatTheyWereGivenAndRefuseWhatCannotBeDrawn) {
  const TIntfPtr<IDWriteFactory> F = MakeFactory();
  const TIntfPtr<IDWriteTextFormat> T =
      MakeFormat(F.Get(), 13, DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STYLE_ITALIC);
  EXPECT_EQ(T->GetFontWeight(), DWRITE_FONT_WEIGHT_BOLD);
  EXPECT_EQ(T->GetFontStyle(), DWRITE_FONT_STYLE_ITALIC);
  EXPECT_EQ(T->GetFontSize(), 13.0f);
  EXPECT_EQ(T->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);
  EXPECT_EQ(T->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
  EXPECT_EQ(T->GetWordWrapping(), DWRITE_WORD_WRAPPING_WRAP);
  // The value just past each enumeration's accepted ones is refused: alignments run from 0 to 2
  // and wrapping from 0 to 1. The read at the end shows that a refused setter leaves the earlier
  // value in place.
  EXPECT_EQ(T->SetTextAlignment(DWRITE_TEXT_ALIGNMENT(3)), E_INVALIDARG);
  EXPECT_EQ(T->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT(3)), E_INVALIDARG);
  EXPECT_EQ(T->SetWordWrapping(DWRITE_WORD_WRAPPING(2)), E_INVALIDARG);
  EXPECT_EQ(T->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);

  // Each row departs from a valid call in one argument, so the refusal can be put down to that
  // argument. Weights 0 and 1000 sit just outside the range 1 to 999.
  const struct {
    const char* Why;
    const char16_t* Family;
    DWRITE_FONT_WEIGHT Weight;
    DWRITE_FONT_STYLE Style;
    Single Size;
    const char16_t* Locale;
  } Bad[] = {
      {"no family", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, 12, u"en-us"},
      {"an empty family", u"", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, 12, u"en-us"},
      {"weight 0", u"DejaVu Sans", DWRITE_FONT_WEIGHT(0), DWRITE_FONT_STYLE_NORMAL, 12, u"en-us"},
      {"weight 1000", u"DejaVu Sans", DWRITE_FONT_WEIGHT(1000), DWRITE_FONT_STYLE_NORMAL, 12, u"en-us"},
      {"an unknown style", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE(3), 12, u"en-us"},
      {"size 0", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, 0, u"en-us"},
      {"a negative size", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, -12, u"en-us"},
      {"a size not a number", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, NAN,
       u"en-us"},
      {"an infinite size", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, INFINITY,
       u"en-us"},
      {"no locale", u"DejaVu Sans", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, 12, nullptr},
  };
  for (const auto& C : Bad) {
    // Set again for each row, since the call before has cleared its own copy; null afterwards
    // means this row's call did it.
    IDWriteTextFormat* R = reinterpret_cast<IDWriteTextFormat*>(NativeUInt(0x10));
    EXPECT_EQ(F->CreateTextFormat(C.Family, nullptr, C.Weight, C.Style, DWRITE_FONT_STRETCH_NORMAL, C.Size,
                                  C.Locale, &R),
              E_INVALIDARG)
        << C.Why;
    EXPECT_EQ(R, nullptr) << C.Why;
  }
  IDWriteTextLayout* L = nullptr;
  EXPECT_EQ(F->CreateTextLayout(u"a", 1, nullptr, 10, 10, &L), E_INVALIDARG);
  EXPECT_EQ(F->CreateTextLayout(nullptr, 1, T.Get(), 10, 10, &L), E_INVALIDARG);
  EXPECT_EQ(F->CreateTextLayout(u"a", 1, T.Get(), -1, 10, &L), E_INVALIDARG);
  // NaN compares false with everything, so a check for a negative size alone would let it through.
  // The null check that follows covers all four refused layouts.
  EXPECT_EQ(F->CreateTextLayout(u"a", 1, T.Get(), 10, NAN, &L), E_INVALIDARG);
  EXPECT_EQ(L, nullptr);
}

TEST(DWriteTest, LayoutMetricsAgreeWithTheGdiTextOfTheSameFont) {
  const TIntfPtr<IDWriteFactory> F = MakeFactory();
  const TGdiMeasure G(14);
  const Single Line = Single(G.LineHeight());
  ASSERT_GT(Line, 0);
  const Integer Hello = G.Width(u"Hello"), World = G.Width(u"world"), Space = G.Width(u" ");
  ASSERT_GT(Hello, 0);
  // In the wrapped row the box is one pixel narrower than the three measured pieces together, so
  // "world" moves to a second line. The space stays at the end of the first line: it counts in the
  // full width, max(Hello + Space, World), but not in the trimmed one, max(Hello, World).
  const struct {
    const char* Why;
    std::u16string Text;
    Single Width;
    DWRITE_WORD_WRAPPING Wrap;
    Single ExpectWidth, ExpectFull;
    // "\r\n" is one break, and the final "\n" opens an empty third line, so that row expects 3.
    // Empty text still has one line and its height.
    UINT Lines;
  } Cases[] = {
      {"one word", u"Hello", 500, DWRITE_WORD_WRAPPING_WRAP, Single(Hello), Single(Hello), 1},
      {"trailing spaces", u"Hello  ", 500, DWRITE_WORD_WRAPPING_WRAP, Single(Hello),
       Single(Hello + 2 * Space), 1},
      {"two words that fit", u"Hello world", 500, DWRITE_WORD_WRAPPING_WRAP, Single(G.Width(u"Hello world")),
       Single(G.Width(u"Hello world")), 1},
      {"wrapped before the second word", u"Hello world", Single(Hello + Space + World - 1),
       DWRITE_WORD_WRAPPING_WRAP, Single(std::max(Hello, World)), Single(std::max(Hello + Space, World)), 2},
      {"not wrapped when asked not to", u"Hello world", Single(Hello), DWRITE_WORD_WRAPPING_NO_WRAP,
       Single(G.Width(u"Hello world")), Single(G.Width(u"Hello world")), 1},
      {"line breaks", u"Hello\r\nworld\n", 500, DWRITE_WORD_WRAPPING_WRAP, Single(std::max(Hello, World)),
       Single(std::max(Hello, World)), 3},
      {"empty", u"", 500, DWRITE_WORD_WRAPPING_WRAP, 0, 0, 1},
  };
  const TIntfPtr<IDWriteTextFormat> T = MakeFormat(F.Get(), 14);
  for (const auto& C : Cases) {
    // One format serves all rows, so wrapping is set before the layout is made from it.
    ASSERT_EQ(T->SetWordWrapping(C.Wrap), S_OK);
    const TIntfPtr<IDWriteTextLayout> L = MakeLayout(F.Get(), T.Get(), C.Text, C.Width, 100);
    DWRITE_TEXT_METRICS M;
    ASSERT_EQ(L->GetMetrics(&M), S_OK) << C.Why;
    EXPECT_EQ(M.width, C.ExpectWidth) << C.Why;
    EXPECT_EQ(M.widthIncludingTrailingWhitespace, C.ExpectFull) << C.Why;
    EXPECT_EQ(M.lineCount, C.Lines) << C.Why;
    // The height follows from the lines alone; the box height of 100 plays no part in it.
    EXPECT_EQ(M.height, Line * Single(C.Lines)) << C.Why;
    EXPECT_EQ(M.layoutWidth, C.Width) << C.Why;
  }
  // Bold is wider than regular, as the GDI text has it.
  const TIntfPtr<IDWriteTextLayout> Bold =
      MakeLayout(F.Get(), MakeFormat(F.Get(), 14, DWRITE_FONT_WEIGHT_BOLD).Get(), u"Hello", 500, 100);
  DWRITE_TEXT_METRICS M;
  ASSERT_EQ(Bold->GetMetrics(&M), S_OK);
  EXPECT_EQ(M.width, Single(TGdiMeasure(14, FW_BOLD).Width(u"Hello")));
  EXPECT_GT(M.width, Single(Hello));
}

TEST(DWriteTest, AlignmentPlacesTheLinesInTheBox) {
  const TIntfPtr<IDWriteFactory> F = MakeFactory();
  const TGdiMeasure G(12);
  // The room left over is 100 - W across and 60 - H down. Leading uses none of it, trailing all
  // and centre half: a text 13 wide would start at 43.5 when centred.
  const Single W = Single(G.Width(u"Hi")), H = Single(G.LineHeight());
  const struct {
    DWRITE_TEXT_ALIGNMENT Align;
    DWRITE_PARAGRAPH_ALIGNMENT Paragraph;
    Single Left, Top;
  } Cases[] = {
      {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR, 0, 0},
      {DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_PARAGRAPH_ALIGNMENT_FAR, 100 - W, 60 - H},
      {DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_PARAGRAPH_ALIGNMENT_CENTER, (100 - W) / 2, (60 - H) / 2},
  };
  const TIntfPtr<IDWriteTextFormat> T = MakeFormat(F.Get(), 12);
  for (const auto& C : Cases) {
    ASSERT_EQ(T->SetTextAlignment(C.Align), S_OK);
    ASSERT_EQ(T->SetParagraphAlignment(C.Paragraph), S_OK);
    const TIntfPtr<IDWriteTextLayout> L = MakeLayout(F.Get(), T.Get(), u"Hi", 100, 60);
    DWRITE_TEXT_METRICS M;
    ASSERT_EQ(L->GetMetrics(&M), S_OK);
    EXPECT_FLOAT_EQ(M.left, C.Left) << C.Align;
    EXPECT_FLOAT_EQ(M.top, C.Top) << C.Align;
    // A layout keeps the format as it was; changing the layout re-lays it.
    ASSERT_EQ(L->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING), S_OK);
    ASSERT_EQ(L->GetMetrics(&M), S_OK);
    EXPECT_EQ(M.left, 0);
  }
  const TIntfPtr<IDWriteTextLayout> L = MakeLayout(F.Get(), T.Get(), u"Hi", 100, 60);
  EXPECT_EQ(L->SetUnderline(true, {0, 2}), S_OK);
  // A range may reach past the two characters of the text and is still accepted. What is refused
  // next is a range whose end does not fit in 32 bits: 0xFFFFFFF0 + 0x20 would wrap round to 0x10.
  EXPECT_EQ(L->SetUnderline(true, {1, 100}), S_OK);
  EXPECT_EQ(L->SetUnderline(true, {0xFFFFFFF0u, 0x20}), E_INVALIDARG);
  EXPECT_EQ(L->GetMetrics(nullptr), E_INVALIDARG);
}

}  // namespace
