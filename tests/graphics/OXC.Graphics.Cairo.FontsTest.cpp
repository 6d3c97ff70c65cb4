// Text on cairo, on an image surface of our own with the tests' fonts: DejaVu Sans Mono of 12
// pixels, whose glyphs all advance one cell, so that line widths read as counts of cells. The
// layout is checked through its lines and glyph positions, the measuring through the rectangle
// it answers and the drawing through the pixels it leaves, and a few pictures are kept as our own
// PNG files.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Hashes.h"
#include "TestSupport.h"
#include "TestWait.h"
#include "graphics/OXC.Graphics.Cairo.Fonts.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/win/Gdi.h"

namespace {

constexpr const char16_t* Mono = u"DejaVu Sans Mono";
// Opaque black, with the alpha in the top byte. On the transparent surface black can be told from
// no ink by its alpha alone, so the ink counts below look at that byte and not at the colour.
constexpr TAlphaColor Ink = 0xFF000000;

// An ARGB32 surface, transparent, with its context and the test font.
class TCairoText {
 public:
  explicit TCairoText(Integer AWidth = 160, Integer AHeight = 80) : Width(AWidth), Height(AHeight) {
    Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
    Context = cairo_create(Surface);
    Font = MakeOwned<TFont>();
    Font->SetName(Mono);
    Font->SetHeight(-12);
  }
  // The destructor gives back the raw cairo handles, so a copy would give the same ones back a
  // second time.
  TCairoText(const TCairoText&) = delete;
  TCairoText& operator=(const TCairoText&) = delete;
  ~TCairoText() {
    cairo_destroy(Context);
    cairo_surface_destroy(Surface);
  }

  // The advance of every glyph of the font, and the rounded line height.
  Double Cell() {
    TOXCLockGuard Guard(TCairoFonts::Lock());
    TCairoFonts::SelectFont(Context, Font.get());
    cairo_text_extents_t Extents;
    // The advance is taken and not the ink width: it is what moves the pen to the next glyph, and
    // "M" may stand for the others because the test font gives each of them the same cell.
    cairo_text_extents(Context, "M", &Extents);
    return Extents.x_advance;
  }
  // CairoGetFontMetrics reads whatever font the context has at that moment, so the test font is
  // selected first, under the same hold of the lock.
  TCairoFontMetrics Metrics() {
    TOXCLockGuard Guard(TCairoFonts::Lock());
    TCairoFonts::SelectFont(Context, Font.get());
    return CairoGetFontMetrics(Context);
  }

  // The lines of the text laid out in R, its glyphs placed in Glyphs.
  TCairoTextLines Layout(const UnicodeString& Text, const TRect& R, UINT Options, TCairoTextGlyphs& Glyphs) {
    // Converting and laying out happen under one hold of the lock, so no other thread that keeps
    // to the lock comes in between. Tests that check only lines or glyph numbers pass DT_CALCRECT;
    // those that compare exact glyph positions leave it out.
    TOXCLockGuard Guard(TCairoFonts::Lock());
    TCairoFonts::SelectFont(Context, Font.get());
    TCairoTextLines Lines;
    // An empty text makes no glyph array and CairoTextToGlyphs answers False; the result is then
    // no line at all, not one empty line.
    if (!CairoTextToGlyphs(Context, Text.data(), Integer(Text.size()), Glyphs)) return Lines;
    CairoLayoutText(Context, Glyphs, Lines, R, Options);
    return Lines;
  }
  TCairoTextLines Layout(const UnicodeString& Text, const TRect& R, UINT Options) {
    // The glyphs end with this call. The lines stay usable without them, as they refer to glyphs
    // by index and count and carry their own width.
    TCairoTextGlyphs Glyphs;
    return Layout(Text, R, Options, Glyphs);
  }

  TRect Measure(const UnicodeString& Text, TRect R, Boolean WordWrap = false) {
    // The call writes its answer into the rectangle it is given. R is a copy, so a test can still
    // compare the result with the rectangle it passed in.
    CairoMeasureText(Context, Text, Font.get(), R, WordWrap);
    return R;
  }
  void Draw(const UnicodeString& Text, const TRect& R, TAlignment Horz = taLeftJustify,
            TVerticalAlignment Vert = taAlignTop, Boolean WordWrap = false, TAlphaColor Color = Ink,
            TPoint Origin = {0, 0}) {
    CairoDrawText(Context, Origin, Text, R, Color, Font.get(), Horz, Vert, WordWrap);
  }

  // The pixels as premultiplied 0xAARRGGBB words.
  std::vector<uint32_t> Pixels() {
    // cairo may hold back drawing until a flush, so reading the data without one could give an
    // older picture.
    cairo_surface_flush(Surface);
    const unsigned char* Data = cairo_image_surface_get_data(Surface);
    // cairo chooses the stride, and a row may be longer than its pixels. Rows are therefore found
    // by the stride but copied Width words at a time, which makes the result tightly packed: pixel
    // (X, Y) is word Y * Width + X.
    const Integer Stride = cairo_image_surface_get_stride(Surface);
    std::vector<uint32_t> Words;
    for (Integer Y = 0; Y < Height; ++Y) {
      const uint32_t* Row = reinterpret_cast<const uint32_t*>(Data + size_t(Y) * size_t(Stride));
      Words.insert(Words.end(), Row, Row + Width);
    }
    return Words;
  }
  Byte AlphaAt(Integer X, Integer Y) { return Byte(Pixels()[size_t(Y) * size_t(Width) + size_t(X)] >> 24); }
  // The pixels with any ink within Area.
  Integer InkIn(const TRect& Area) {
    const std::vector<uint32_t> Words = Pixels();
    Integer Count = 0;
    // The area is clipped to the surface, so a test may name a rectangle that reaches past it. A
    // pixel with any alpha above 0 counts, the faint ones at a glyph's smoothed edge included.
    for (Integer Y = std::max(Area.Top, 0); Y < std::min(Area.Bottom, Height); ++Y)
      for (Integer X = std::max(Area.Left, 0); X < std::min(Area.Right, Width); ++X)
        Count += (Words[size_t(Y) * size_t(Width) + size_t(X)] >> 24) != 0;
    return Count;
  }
  Integer InkCount() { return InkIn(TRect(0, 0, Width, Height)); }
  // The smallest rectangle around the ink; empty without ink.
  TRect InkBounds() {
    const std::vector<uint32_t> Words = Pixels();
    TRect Bounds(Width, Height, 0, 0);
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X)
        if (Words[size_t(Y) * size_t(Width) + size_t(X)] >> 24) {
          Bounds.Left = std::min(Bounds.Left, X);
          Bounds.Top = std::min(Bounds.Top, Y);
          Bounds.Right = std::max(Bounds.Right, X + 1);
          Bounds.Bottom = std::max(Bounds.Bottom, Y + 1);
        }
    return Bounds;
  }

  // Constant, because the surface is made once for this size and the pixel indexing above relies
  // on the two staying equal to it.
  const Integer Width, Height;
  cairo_surface_t* Surface = nullptr;
  cairo_t* Context = nullptr;
  TOwned<TFont> Font;
};

std::string Bytes(const TCairoUtf8Text& Text) {
  // Copies by the length and not up to the zero, so a wrong length shows in the comparison. The
  // copy also outlives the next conversion, which writes the shared buffer again.
  return std::string(Text.Text, size_t(Text.Length));
}

// ---------------------------------------------------------------------------------------------
// Faces

TEST(CairoFontsTest, DescriptorsOfFonts) {
  struct TRow {
    const char* What;
    UnicodeString Name;
    TFontStyles Style;
    std::string Family;
    // Bold counts 1 and italic 2, so both together give 3.
    Byte Bits;
  };
  // The UTF-8 literal of the last row is written in two pieces because a hex escape takes in every
  // hex digit that follows: directly after \xBC, the letter d would become part of the number.
  const TRow Rows[] = {
      {"a plain name", u"DejaVu Sans", {}, "DejaVu Sans", 0},
      {"bold", u"DejaVu Sans", {fsBold}, "DejaVu Sans", 1},
      {"italic", u"DejaVu Sans", {fsItalic}, "DejaVu Sans", 2},
      {"bold italic", u"DejaVu Sans", {fsBold, fsItalic}, "DejaVu Sans", 3},
      // The bars are drawn by the text, not chosen with the face.
      {"underlined and struck out", u"DejaVu Sans", {fsUnderline, fsStrikeOut}, "DejaVu Sans", 0},
      {"an empty name", u"", {fsBold}, "", 1},
      {"the name default", u"default", {}, "", 0},
      {"Default in another case is a name", u"Default", {}, "Default", 0},
      {"a name beyond ASCII in UTF-8",
       u"S\u00FCd \u20AC",
       {},
       "S\xC3\xBC"
       "d \xE2\x82\xAC",
       0},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    // A new font for each row, so that no name or style carries over from the row before.
    TFont Font;
    Font.SetName(Row.Name);
    Font.SetStyle(Row.Style);
    const TCairoFontFaceDescriptor D = TCairoFontFaceDescriptor::Create(&Font);
    // An empty family in the table stands for the default font's name.
    EXPECT_EQ(D.Family, Row.Family.empty() ? U8(TCairoFonts::GetDefaultFontName()) : Row.Family);
    EXPECT_EQ(D.Style, Row.Bits);
  }
}

// The stock font's face, when it has one; else the VCL default font's name.
UnicodeString ExpectedDefaultName() {
  LOGFONTW Log;
  // GetObjectW answers the number of bytes it stored. Anything but the whole structure means the
  // face name cannot be relied on.
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), Integer(sizeof Log), &Log) != Integer(sizeof Log))
    return {};
  // The face name is an array of fixed length. The search ends at the first zero, or at the
  // array's end when there is none, so a name that fills it is not read past.
  const UnicodeString Face(Log.lfFaceName, std::find(Log.lfFaceName, Log.lfFaceName + LF_FACESIZE, Char(0)));
  return Face.empty() ? UnicodeString(TFont::DefaultName) : Face;
}

TEST(CairoFontsTest, DefaultsComeFromTheStockGuiFont) {
  // The stand-in's DEFAULT_GUI_FONT has a height of -11 and the face fontconfig chooses for no
  // name, if any.
  EXPECT_EQ(TCairoFonts::GetDefaultFontName(), ExpectedDefaultName());
  // ExpectedDefaultName gives an empty string when the stock font cannot be read, and two empty
  // names would pass the comparison above. This check rules that out.
  EXPECT_FALSE(TCairoFonts::GetDefaultFontName().empty());
  EXPECT_EQ(TCairoFonts::GetDefaultFontHeight(), -11);
}

TEST(CairoFontsTest, DescriptorEqualityAndHash) {
  const TIntfPtr<IEqualityComparer<TCairoFontFaceDescriptor>> Comparer =
      TCairoFontFaceDescriptorComparer::Shared();
  EXPECT_EQ(Comparer.Get(), TCairoFontFaceDescriptorComparer::Shared().Get()) << "one shared instance";
  struct TRow {
    const char* What;
    TCairoFontFaceDescriptor Left, Right;
    Boolean Equal;
  };
  const TRow Rows[] = {
      {"the same", {"DejaVu Sans", 1}, {"DejaVu Sans", 1}, true},
      {"another style", {"DejaVu Sans", 1}, {"DejaVu Sans", 3}, false},
      {"case counts", {"DejaVu Sans", 0}, {"dejavu sans", 0}, false},
      {"a longer family", {"DejaVu", 0}, {"DejaVu Sans", 0}, false},
      {"empty families", {"", 2}, {"", 2}, true},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    EXPECT_EQ(Comparer->Equals(Row.Left, Row.Right), Row.Equal);
    // Equal descriptors must have equal hashes. Nothing is asked of the unequal rows here, since
    // different descriptors may share a hash.
    if (Row.Equal) {
      EXPECT_EQ(Comparer->GetHashCode(Row.Left), Comparer->GetHashCode(Row.Right));
    }
    // lookup3 over the family's bytes, continued over the style byte.
    const TCairoFontFaceDescriptor& D = Row.Left;
    // The hash of the family is the starting value for the hash of the style byte. A row without a
    // family starts from 0 instead: for {"", 2} just the byte 2 is hashed.
    const Cardinal Expected =
        oxHashLittle(&D.Style, 1, D.Family.empty() ? 0 : oxHashLittle(D.Family.data(), D.Family.size(), 0));
    EXPECT_EQ(Cardinal(Comparer->GetHashCode(D)), Expected);
  }
}

TEST(CairoFontsTest, FacesAreCachedAndTheOldestOfTheFullCacheGoes) {
  auto Descriptor = [](Integer I) { return TCairoFontFaceDescriptor{"Family " + std::to_string(I), 0}; };
  // This pointer is used only up to the loop below, which pushes the face out of the cache.
  TCairoFontFace* First = TCairoFonts::GetFontFace(Descriptor(0));
  EXPECT_EQ(First->Descriptor(), Descriptor(0));
  EXPECT_EQ(TCairoFonts::GetFontFace(Descriptor(0)), First) << "found again, not made again";
  const TCairoFontFaceCache* Cache = TCairoFonts::FaceCache();
  ASSERT_NE(Cache, nullptr);
  // Whatever other cases left in it goes first: 256 new descriptors fill the cache with their own.
  for (Integer I = 1; I <= TCairoFonts::FaceCacheCapacity; ++I)
    TCairoFonts::GetFontFace(Descriptor(I));
  TCairoFontFace* Face = nullptr;
  // The question goes to the cache itself: GetFontFace would make the face anew and so hide that
  // it had been dropped.
  EXPECT_FALSE(Cache->Get(Descriptor(0), Face)) << "the 257th descriptor drops the first face";
  EXPECT_TRUE(Cache->Get(Descriptor(1), Face));
  EXPECT_TRUE(Cache->Get(Descriptor(TCairoFonts::FaceCacheCapacity), Face));
  // At least 257 descriptors have been through the cache by now, yet the count stands at its
  // capacity: each one beyond that took the place of another.
  EXPECT_EQ(Cache->Data().Count(), TCairoFonts::FaceCacheCapacity);
}

TEST(CairoFontsTest, OutsideTheModuleStartTheLockIsRefused) {
  FinalizeCairoFonts();
  ExpectRaises<EInvalidOperation>([] { TCairoFonts::Lock(); },
                                  OXCGraphicsCairoFontsConst::SCairoFontsNotInitialized);
  ExpectRaises<EInvalidOperation>([] { TCairoFonts::GetDefaultFontName(); },
                                  OXCGraphicsCairoFontsConst::SCairoFontsNotInitialized);
  // Unlike the lock and the default name, which raise, the cache is simply absent while the module
  // is stopped.
  EXPECT_EQ(TCairoFonts::FaceCache(), nullptr);
  // The module's state is shared by the whole test program. Left stopped, it would make later
  // tests fail, as the helpers that select a font begin by taking the lock.
  InitializeCairoFonts();
  EXPECT_EQ(TCairoFonts::GetDefaultFontName(), ExpectedDefaultName()) << "made again after a new start";
}

// ---------------------------------------------------------------------------------------------
// UTF-8

TEST(CairoFontsTest, TextToUtf8) {
  struct TRow {
    const char* What;
    UnicodeString Text;
    std::string Utf8;
  };
  // A surrogate that has no partner becomes U+FFFD by itself, and reading goes on with the very
  // next unit: in D800 D83D DE00 the first unit is replaced and the other two still form U+1F600.
  // Literals are split before the letter b because it is a hex digit and would join the escape.
  const TRow Rows[] = {
      {"ASCII", u"a b\r\n", "a b\r\n"},
      {"two bytes", u"\u00E9", "\xC3\xA9"},
      {"three bytes", u"\u20AC\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},
      {"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"a lone low surrogate", std::u16string{char16_t(0xDC00), u'b'},
       "\xEF\xBF\xBD"
       "b"},
      {"a high surrogate at the end", std::u16string{u'a', char16_t(0xDBFF)}, "a\xEF\xBF\xBD"},
      {"two high surrogates, then a pair",
       std::u16string{char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"the reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // cairo refuses noncharacters as it refuses broken UTF-8.
      {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBD"},
      {"U+FDD0", u"\uFDD0", "\xEF\xBF\xBD"},
      {"U+FDEF", u"\uFDEF", "\xEF\xBF\xBD"},
      {"U+FDF0 is a character", u"\uFDF0", "\xEF\xB7\xB0"},
      {"U+1FFFE", u"\U0001FFFE", "\xEF\xBF\xBD"},
      {"U+10FFFF", u"\U0010FFFF", "\xEF\xBF\xBD"},
      {"empty", u"", ""},
  };
  // The lock is held for the whole loop because the text returned lies in a buffer that other
  // conversions use too.
  TOXCLockGuard Guard(TCairoFonts::Lock());
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    const TCairoUtf8Text Utf8 = TCairoFonts::TextToUtf8(Row.Text.data(), Integer(Row.Text.size()));
    EXPECT_EQ(Bytes(Utf8), Row.Utf8);
    EXPECT_EQ(Utf8.Text[Utf8.Length], 0) << "zero-terminated";
    // One UTF-16 unit takes at most three bytes, and a surrogate pair takes four for its two
    // units. Three bytes a unit and one for the zero are therefore enough for whatever the text
    // holds.
    EXPECT_GE(TCairoFonts::Utf8BufferSize(), 3 * Row.Text.size() + 1);
  }
}

TEST(CairoFontsTest, TheUtf8BufferGrowsAndNeverShrinks) {
  TOXCLockGuard Guard(TCairoFonts::Lock());
  // Lone surrogates throughout: the most bytes a unit can take.
  const std::u16string Long(1000, char16_t(0xDC00));
  const TCairoUtf8Text Utf8 = TCairoFonts::TextToUtf8(Long.data(), Integer(Long.size()));
  // Each of the 1000 units is replaced by U+FFFD, which is three bytes long.
  EXPECT_EQ(Utf8.Length, 3000);
  const size_t Size = TCairoFonts::Utf8BufferSize();
  EXPECT_GE(Size, size_t(3001));
  TCairoFonts::TextToUtf8(u"ab", 2);
  // Two letters need far less room than the 3001 bytes before, but the size must be exactly what
  // it was.
  EXPECT_EQ(TCairoFonts::Utf8BufferSize(), Size);
}

// ---------------------------------------------------------------------------------------------
// Glyphs and metrics

TEST(CairoFontsTest, GlyphsKeepTheirCharactersOffsets) {
  TCairoText Case;
  TCairoTextGlyphs Glyphs;
  // Six UTF-16 units but five characters, of 1, 2, 3, 4 and 1 bytes. Each glyph's offset is the
  // sum of the lengths before it, which gives 0, 1, 3, 6 and 10; the surrogate pair makes a single
  // glyph.
  const UnicodeString Text = u"a\u00E9\u20AC\U0001F600b";
  Case.Layout(Text, TRect(0, 0, 1000, 100), DT_CALCRECT, Glyphs);
  ASSERT_EQ(Glyphs.Count, 5);
  EXPECT_EQ(Glyphs.Mapping.Offsets, (std::vector<Integer>{0, 1, 3, 6, 10}));
  EXPECT_EQ(Glyphs.Mapping.CharOf(4), 'b');
  // DejaVu Sans Mono has the accented letter and the euro, but no emoji: that keeps glyph 0 and
  // no other face is asked.
  EXPECT_NE(Glyphs.Glyphs[1].index, 0u);
  EXPECT_NE(Glyphs.Glyphs[2].index, 0u);
  EXPECT_EQ(Glyphs.Glyphs[3].index, 0u);
}

TEST(CairoFontsTest, AnEmptyTextMapsToNoGlyphArray) {
  TCairoText Case;
  TOXCLockGuard Guard(TCairoFonts::Lock());
  TCairoFonts::SelectFont(Case.Context, Case.Font.get());
  TCairoTextGlyphs Glyphs;
  // False, a count of 0 and a null array go together: callers must look at the answer before they
  // index any glyph.
  EXPECT_FALSE(CairoTextToGlyphs(Case.Context, u"", 0, Glyphs));
  EXPECT_EQ(Glyphs.Count, 0);
  EXPECT_EQ(Glyphs.Glyphs, nullptr);
}

TEST(CairoFontsTest, Metrics) {
  struct TRow {
    const char* What;
    Double Size;
    Boolean HintMetrics;
    // The baseline is the height less the descent, measured from the line's top. The thickness is
    // a sixteenth of the height, rounded with halves to even, but at least 1: 14 / 16 = 0.875
    // gives 1, while 8 / 16 = 0.5 would round to 0 and is raised to 1.
    Double Height, Baseline, LineThickness;
  };
  // DejaVu Sans Mono's hinted heights at those sizes are 14, 8, 24 and 40; unhinted at 10 pixels
  // it is 11.640625, with a descent of 2.3583984375.
  const TRow Rows[] = {
      {"12 pixels", 12, true, 14, 11, 1},
      {"a thin bar is still one pixel", 7, true, 8, 6, 1},
      {"24 / 16 = 1.5 rounds to 2", 21, true, 24, 19, 2},
      {"40 / 16 = 2.5 rounds to even", 34, true, 40, 31, 2},
      {"the height to one decimal place", 10, false, 11.6, 11.6 - 2.3583984375, 1},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(Options,
                                        Row.HintMetrics ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(Case.Context, Options);
    // cairo_set_font_options copied the options into the context, so they can go at once.
    cairo_font_options_destroy(Options);
    // The face and size are set on the context directly, without SelectFont: the metrics have to
    // follow what the context holds, whoever put it there.
    cairo_select_font_face(Case.Context, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(Case.Context, Row.Size);
    TOXCLockGuard Guard(TCairoFonts::Lock());
    const TCairoFontMetrics M = CairoGetFontMetrics(Case.Context);
    EXPECT_DOUBLE_EQ(M.Height, Row.Height);
    EXPECT_DOUBLE_EQ(M.Baseline, Row.Baseline);
    EXPECT_DOUBLE_EQ(M.LineThickness, Row.LineThickness);
  }
}

TEST(CairoFontsTest, SelectFontSizesAndStyles) {
  struct TRow {
    const char* What;
    UnicodeString Name;
    // The magnitude of a negative height becomes the size, up to 65535. The smallest integer has
    // no positive counterpart of its own type, so its row checks that taking the magnitude copes
    // with that value as well.
    Integer Height;
    TFontStyles Style;
    Double Size;
    cairo_font_slant_t Slant;
    cairo_font_weight_t Weight;
  };
  const TRow Rows[] = {
      {"a character height", Mono, -12, {}, 12, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL},
      {"bold", Mono, -20, {fsBold}, 20, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD},
      {"italic", Mono, -9, {fsItalic}, 9, CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL},
      // Height 0 takes the default height's magnitude.
      {"the default height", Mono, 0, {}, 11, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL},
      {"the default face",
       u"default",
       -12,
       {fsBold, fsItalic},
       12,
       CAIRO_FONT_SLANT_ITALIC,
       CAIRO_FONT_WEIGHT_BOLD},
      // Beyond FreeType's largest face the context would fail for good.
      {"a huge height stops at the largest size",
       Mono,
       -100000,
       {},
       65535,
       CAIRO_FONT_SLANT_NORMAL,
       CAIRO_FONT_WEIGHT_NORMAL},
      {"the smallest integer",
       Mono,
       std::numeric_limits<Integer>::min(),
       {},
       65535,
       CAIRO_FONT_SLANT_NORMAL,
       CAIRO_FONT_WEIGHT_NORMAL},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    Case.Font->SetName(Row.Name);
    Case.Font->SetHeight(Row.Height);
    Case.Font->SetStyle(Row.Style);
    TOXCLockGuard Guard(TCairoFonts::Lock());
    TCairoFontFace* Face = TCairoFonts::SelectFont(Case.Context, Case.Font.get());
    ASSERT_NE(Face, nullptr);
    EXPECT_EQ(Face->Descriptor(), TCairoFontFaceDescriptor::Create(Case.Font.get()));
    cairo_matrix_t Matrix;
    cairo_get_font_matrix(Case.Context, &Matrix);
    // cairo keeps the font size as a scaling matrix, so an unslanted, undistorted size appears
    // equally in xx and yy.
    EXPECT_DOUBLE_EQ(Matrix.xx, Row.Size);
    EXPECT_DOUBLE_EQ(Matrix.yy, Row.Size);
    // This is the context's own reference, not a new one, so it is not destroyed here.
    cairo_font_face_t* Selected = cairo_get_font_face(Case.Context);
    EXPECT_EQ(cairo_toy_font_face_get_family(Selected), Face->Descriptor().Family);
    EXPECT_EQ(cairo_toy_font_face_get_slant(Selected), Row.Slant);
    EXPECT_EQ(cairo_toy_font_face_get_weight(Selected), Row.Weight);
    // A size that the font library refuses shows only when glyphs are really needed. Something is
    // therefore drawn before the status is read, and a cairo context that has once failed keeps
    // its error.
    CairoDrawText(Case.Context, TPoint(0, 0), u"Wg", TRect(0, 0, 100, 50), Ink, Case.Font.get(),
                  taLeftJustify, taAlignTop, false);
    EXPECT_EQ(cairo_status(Case.Context), CAIRO_STATUS_SUCCESS);
  }
  // A cell height: the character height oxFontCharHeight measures, which is smaller.
  TCairoText Case;
  // A positive height includes the space a font keeps above its characters, so the size selected
  // must come out below 16. How far below depends on the font, and the test asks only for the
  // bounds.
  Case.Font->SetHeight(16);
  TOXCLockGuard Guard(TCairoFonts::Lock());
  TCairoFonts::SelectFont(Case.Context, Case.Font.get());
  cairo_matrix_t Matrix;
  cairo_get_font_matrix(Case.Context, &Matrix);
  EXPECT_GT(Matrix.yy, 0);
  EXPECT_LT(Matrix.yy, 16);
}

// ---------------------------------------------------------------------------------------------
// Layout: lines

// A line as the tables give it: first glyph, count, width in cells.
struct TLineRow {
  // First and Count are glyph numbers, and a break character belongs to no line: in "ab\r\ncd" the
  // glyphs 2 and 3 are the break, so the second line begins at 4.
  Integer First, Count;
  Double Cells;
};

TEST(CairoFontsTest, LinesBreakAtCrAndLf) {
  struct TRow {
    const char* What;
    UnicodeString Text;
    std::vector<TLineRow> Lines;
  };
  // Only CR followed by LF is taken as a pair. In "ab\n\rcd" the LF at 2 ends the first line, the
  // CR at 3 ends an empty one that begins there, and "cd" begins at 4.
  const TRow Rows[] = {
      {"three words make one line, the spaces counted", u"one two six", {{0, 11, 11}}},
      {"CR LF is one break", u"ab\r\ncd", {{0, 2, 2}, {4, 2, 2}}},
      {"LF CR is two", u"ab\n\rcd", {{0, 2, 2}, {3, 0, 0}, {4, 2, 2}}},
      {"a lone CR", u"ab\rcd", {{0, 2, 2}, {3, 2, 2}}},
      {"a lone LF", u"ab\ncd", {{0, 2, 2}, {3, 2, 2}}},
      {"CR CR is two", u"ab\r\rcd", {{0, 2, 2}, {3, 0, 0}, {4, 2, 2}}},
      {"LF LF is two", u"ab\n\ncd", {{0, 2, 2}, {3, 0, 0}, {4, 2, 2}}},
      {"CR LF LF", u"a\r\n\nb", {{0, 1, 1}, {3, 0, 0}, {4, 1, 1}}},
      {"a final CR LF gives an empty line", u"ab\r\n", {{0, 2, 2}, {4, 0, 0}}},
      {"CR LF alone", u"\r\n", {{0, 0, 0}, {2, 0, 0}}},
      {"a TAB is a glyph of the line", u"a\tb", {{0, 3, 3}}},
      // No wrapping: a line passes the rectangle.
      {"a long line", u"abcdefghijklmnopqrstuvwxyz", {{0, 26, 26}}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    const Double Cell = Case.Cell();
    // The rectangle is narrower than two cells, but without DT_WORDBREAK its width has no say.
    const TCairoTextLines Lines = Case.Layout(Row.Text, TRect(0, 0, 10, 10), DT_CALCRECT);
    // This must stop the test on a difference, as the loop below indexes the expected lines with
    // the actual count.
    ASSERT_EQ(Lines.size(), Row.Lines.size());
    for (size_t I = 0; I < Lines.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(Lines[I].First, Row.Lines[I].First);
      EXPECT_EQ(Lines[I].Count, Row.Lines[I].Count);
      EXPECT_NEAR(Lines[I].Width, Row.Lines[I].Cells * Cell, 1e-9);
    }
  }
}

TEST(CairoFontsTest, WordWrap) {
  struct TRow {
    const char* What;
    UnicodeString Text;
    // How a row is traced: in "ab cdefgh" at 4 cells the d is the first glyph to pass the width,
    // so the line ends after its last space, with 3 glyphs. "cdef" then fills the next line, and
    // with no space to go back to it is cut before the g, which leaves "gh".
    Double WidthInCells;  // of the rectangle
    std::vector<TLineRow> Lines;
  };
  // Cells of 0.1 are narrower than any glyph.
  const TRow Rows[] = {
      {"no break characters: two glyphs a line", u"abcde", 0.1, {{0, 2, 2}, {2, 2, 2}, {4, 1, 1}}},
      {"a space ends its line after itself", u"a b", 0.1, {{0, 2, 2}, {2, 1, 1}}},
      {"a TAB too", u"a\tb", 0.1, {{0, 2, 2}, {2, 1, 1}}},
      {"after two glyphs", u"ab cd", 0.1, {{0, 3, 3}, {3, 2, 2}}},
      // The space that begins a line is no break: it stays with what follows.
      {"a space first on its line", u"a  b", 0.1, {{0, 2, 2}, {2, 2, 2}}},
      {"a space first of all", u" ab", 0.1, {{0, 2, 2}, {2, 1, 1}}},
      {"CR LF still breaks", u"a\r\nb", 0.1, {{0, 1, 1}, {3, 1, 1}}},
      {"all fits", u"abcde", 5, {{0, 5, 5}}},
      {"one cell short", u"abcde", 4.9, {{0, 4, 4}, {4, 1, 1}}},
      // The word that passes the width goes down whole; the space stays above and counts there.
      {"a word moves whole after a space", u"aaa bbb", 5, {{0, 4, 4}, {4, 3, 3}}},
      {"after a TAB", u"aaa\tbbb", 5, {{0, 4, 4}, {4, 3, 3}}},
      {"the last break of the line is taken", u"a b ccc", 5, {{0, 4, 4}, {4, 3, 3}}},
      {"a space that does not fit stays on its line", u"abcde fg", 5, {{0, 6, 6}, {6, 2, 2}}},
      {"a word longer than the line is cut", u"ab cdefgh", 4, {{0, 3, 3}, {3, 4, 4}, {7, 2, 2}}},
      {"a negative width", u"abc", -3, {{0, 2, 2}, {2, 1, 1}}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    const Double Cell = Case.Cell();
    // The rectangle has whole pixels: with cells of 7, 4.9 cells are 34.3 and become 34, one pixel
    // less than five glyphs need. The small addend keeps a product that falls just short of a
    // whole number from losing a pixel. The left edge is not 0, so that a limit taken from the
    // right edge instead of the width would show.
    const TRect R(5, 0, 5 + Integer(std::floor(Row.WidthInCells * Cell + 1e-6)), 10);
    const TCairoTextLines Lines = Case.Layout(Row.Text, R, DT_CALCRECT | DT_WORDBREAK);
    ASSERT_EQ(Lines.size(), Row.Lines.size());
    for (size_t I = 0; I < Lines.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(Lines[I].First, Row.Lines[I].First);
      EXPECT_EQ(Lines[I].Count, Row.Lines[I].Count);
      EXPECT_NEAR(Lines[I].Width, Row.Lines[I].Cells * Cell, 1e-9);
    }
  }
}

TEST(CairoFontsTest, GlyphsAreMovedOntoTheirLines) {
  TCairoText Case;
  const Double Cell = Case.Cell();
  const TCairoFontMetrics M = Case.Metrics();
  TCairoTextGlyphs Glyphs;
  // "aaa " above, "bbb" below: the glyphs placed before the break are placed again.
  const TRect R(10, 20, 10 + Integer(std::lround(5 * Cell)), 200);
  Case.Layout(u"aaa bbb", R, DT_WORDBREAK, Glyphs);
  ASSERT_EQ(Glyphs.Count, 7);
  // Each pair is a column and a line. The space, glyph 3, stays in the last column used above;
  // glyph 4, the first b, fits beside it in the width of five cells but goes to column 0 of the
  // next line with the rest of its word.
  const Double Expected[7][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (Integer I = 0; I < 7; ++I) {
    SCOPED_TRACE(I);
    EXPECT_NEAR(Glyphs.Glyphs[I].x, 10 + Expected[I][0] * Cell, 1e-9);
    // A glyph's y is its baseline and not its top. At 12 pixels that is 20 + 11 = 31 on the first
    // line and 31 + 14 = 45 on the second.
    EXPECT_DOUBLE_EQ(Glyphs.Glyphs[I].y, 20 + M.Baseline + Expected[I][1] * M.Height);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout: alignment

TEST(CairoFontsTest, Alignment) {
  // The rectangle is 50 pixels wide and the text 21, which leaves 29: aligned right the line moves
  // by 29, centred by 14.5. Vertically the result is a whole number: with a final CR LF the text
  // is 28 high, and (20 + 61 - 28) / 2 = 26.5 gives 26.
  struct TRow {
    const char* What;
    UnicodeString Text;
    TRect R;
    UINT Options;
    Double FirstX;    // the first glyph's x
    Double FirstTop;  // its line's top: its y minus the baseline
  };
  // Three cells of 7 pixels and lines of 14 at 12 pixels.
  const TRow Rows[] = {
      {"left and top", u"abc", TRect(10, 20, 60, 60), 0, 10, 20},
      {"centred keeps the half pixel", u"abc", TRect(10, 20, 60, 60), DT_CENTER, 10 + 14.5, 20},
      {"right", u"abc", TRect(10, 20, 60, 60), DT_RIGHT, 10 + 29, 20},
      {"bottom", u"abc", TRect(10, 20, 60, 60), DT_BOTTOM, 10, 60 - 14},
      // (20 + 55 - 14) / 2 = 30.5: the remainder lies below the text.
      {"vertically centred", u"abc", TRect(10, 20, 60, 55), DT_VCENTER, 10, 30},
      // (-15 + 0 - 14) / 2 = -14.5 truncates toward zero, to -14.
      {"vertically centred above zero", u"abc", TRect(10, -15, 60, 0), DT_VCENTER, 10, -14},
      // A final CR LF adds a line of its own to the height.
      {"a final CR LF at the bottom", u"abc\r\n", TRect(10, 20, 60, 60), DT_BOTTOM, 10, 60 - 28},
      {"a final CR LF centred", u"abc\r\n", TRect(10, 20, 60, 61), DT_VCENTER, 10, 26},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    // The table's numbers rest on a cell of 7 and, below, a height of 14. Should the font or its
    // hinting differ, the test stops here and does not report misplaced glyphs.
    ASSERT_NEAR(Case.Cell(), 7, 1e-9);
    const TCairoFontMetrics M = Case.Metrics();
    ASSERT_EQ(M.Height, 14);
    TCairoTextGlyphs Glyphs;
    Case.Layout(Row.Text, Row.R, Row.Options, Glyphs);
    ASSERT_GE(Glyphs.Count, 3);
    EXPECT_NEAR(Glyphs.Glyphs[0].x, Row.FirstX, 1e-9);
    EXPECT_DOUBLE_EQ(Glyphs.Glyphs[0].y - M.Baseline, Row.FirstTop);
    EXPECT_NEAR(Glyphs.Glyphs[2].x - Glyphs.Glyphs[0].x, 14, 1e-9) << "the line moves as one";
  }
}

TEST(CairoFontsTest, EachLineIsAlignedByItsOwnWidth) {
  TCairoText Case;
  const Double Cell = Case.Cell();
  TCairoTextGlyphs Glyphs;
  const TRect R(0, 0, Integer(std::lround(10 * Cell)), 100);
  const TCairoTextLines Lines = Case.Layout(u"abcd\nef", R, DT_RIGHT, Glyphs);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_NEAR(Glyphs.Glyphs[0].x, 6 * Cell, 1e-9);
  // Glyph 4 is the LF, so "ef" are glyphs 5 and 6. Two cells wide in a width of ten, they begin at
  // cell 8, while the four letters above begin at cell 6.
  EXPECT_NEAR(Glyphs.Glyphs[5].x, 8 * Cell, 1e-9);
  EXPECT_NEAR(Glyphs.Glyphs[6].x, 9 * Cell, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// MeasureText

TEST(CairoFontsTest, Measure) {
  struct TRow {
    const char* What;
    UnicodeString Text;
    Boolean WordWrap;
    Integer Right;  // of the rectangle given, from Left = 10
    Double Cells;   // the widest line
    Integer Lines;
  };
  // With cells of 7 pixels, 10 + 35 leaves room for five glyphs. "aaa bbb" then breaks after its
  // space, and the widest line is the upper one with 4 cells.
  const TRow Rows[] = {
      {"three words, one line with its spaces", u"one two six", false, 20, 11, 1},
      {"a final CR LF counts a line", u"one\r\n", false, 200, 3, 2},
      {"LF CR", u"a\n\rb", false, 200, 1, 3},
      {"wrapped: the space counts on the upper line", u"aaa bbb", true, 10 + 35, 4, 2},
      {"without wrapping the width does not limit", u"aaa bbb", false, 10 + 35, 7, 1},
      {"wrapped, narrower than a glyph", u"abcde", true, 11, 2, 3},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    const Double Cell = Case.Cell();
    const TCairoFontMetrics M = Case.Metrics();
    // The rectangle given is one pixel high, which neither limits the lines nor survives in the
    // answer.
    const TRect R = Case.Measure(Row.Text, TRect(10, 20, Row.Right, 21), Row.WordWrap);
    EXPECT_EQ(R.Left, 10);
    EXPECT_EQ(R.Top, 20);
    // The right edge is set from the widest line and can move either way. "one two six" takes 77
    // pixels and grows from 20 to 87, while the wrapped "aaa bbb" takes 28 and shrinks from 45 to
    // 38.
    EXPECT_EQ(R.Right, 10 + Integer(std::ceil(Row.Cells * Cell)));
    EXPECT_EQ(R.Bottom, 20 + Integer(std::ceil(Row.Lines * M.Height)));
  }
}

TEST(CairoFontsTest, MeasureRoundsUpFractionalWidthsAndHeights) {
  TCairoText Case;
  // Without hinted metrics the advances and the height are fractional.
  cairo_font_options_t* Options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(Case.Context, Options);
  cairo_font_options_destroy(Options);
  Case.Font->SetHeight(-10);
  const Double Cell = Case.Cell();
  const TCairoFontMetrics M = Case.Metrics();
  // Without these two checks the test could pass on whole numbers, where rounding up changes
  // nothing.
  ASSERT_NE(Cell, std::floor(Cell));
  ASSERT_NE(M.Height, std::floor(M.Height));
  const TRect R = Case.Measure(u"abc\ndef", TRect(0, 0, 0, 0));
  EXPECT_EQ(R.Right, Integer(std::ceil(3 * Cell)));
  // The lines are added up first and the sum is rounded: at this size a line is 11.6 high, as the
  // metrics test shows, so two make 23.2 and the bottom is 24.
  EXPECT_EQ(R.Bottom, Integer(std::ceil(2 * M.Height)));
}

TEST(CairoFontsTest, MeasureLeavesTheRectangleForNothingToMeasure) {
  TCairoText Case;
  const TRect Given(3, 4, 5, 6);
  EXPECT_EQ(Case.Measure(u"", Given), Given);
  EXPECT_EQ(Case.Measure(u"", Given, true), Given);
  TRect R = Given;
  // Called directly, because the helper passes the case's own font.
  CairoMeasureText(Case.Context, u"abc", nullptr, R, false);
  EXPECT_EQ(R, Given) << "no font";
}

TEST(CairoFontsTest, MeasureStopsAtTheEdgeOfTheIntegers) {
  TCairoText Case;
  constexpr Integer Max = std::numeric_limits<Integer>::max();
  // Three cells and two lines need 21 and 28 pixels where only 5 are left before the largest
  // integer. The edges have to stop there; wrapping round would make them negative.
  const TRect R = Case.Measure(u"abc\ndef", TRect(Max - 5, Max - 5, Max, Max));
  EXPECT_EQ(R.Right, Max);
  EXPECT_EQ(R.Bottom, Max);
}

// ---------------------------------------------------------------------------------------------
// DrawText

TEST(CairoFontsTest, NothingIsDrawnForNothingToDraw) {
  struct TRow {
    const char* What;
    UnicodeString Text;
    TRect R;
    TAlphaColor Color;
  };
  const TRow Rows[] = {
      {"an empty text", u"", TRect(0, 0, 100, 50), Ink},
      {"an empty rectangle", u"abc", TRect(0, 0, 0, 50), Ink},
      {"a rectangle without height", u"abc", TRect(0, 10, 100, 10), Ink},
      {"a rectangle turned over", u"abc", TRect(100, 50, 0, 0), Ink},
      {"the colour None", u"abc", TRect(0, 0, 100, 50), oxAlphaColorNone},
      {"the colour Default", u"abc", TRect(0, 0, 100, 50), oxAlphaColorDefault},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    Case.Draw(Row.Text, Row.R, taLeftJustify, taAlignTop, false, Row.Color);
    // The surface starts out transparent, so a count of 0 means that no pixel was touched.
    EXPECT_EQ(Case.InkCount(), 0);
  }
}

TEST(CairoFontsTest, DrawsInTheRectangleMinusTheOrigin) {
  TCairoText Moved, Plain;
  // Less the origin (20, 30) this rectangle is (10, 10, 80, 50), the one Plain is drawn in.
  Moved.Draw(u"abc\ndef", TRect(30, 40, 100, 80), taCenter, taAlignTop, false, Ink, TPoint(20, 30));
  Plain.Draw(u"abc\ndef", TRect(10, 10, 80, 50), taCenter, taAlignTop, false);
  // Two blank pictures would be equal too, so there has to be ink before the comparison means
  // anything.
  EXPECT_GT(Plain.InkCount(), 0);
  EXPECT_EQ(Moved.Pixels(), Plain.Pixels());
}

TEST(CairoFontsTest, LinesBreakAtCrAndLfWithoutWordWrap) {
  TCairoText Case;
  const TCairoFontMetrics M = Case.Metrics();
  Case.Draw(u"ab\r\ncd", TRect(0, 0, 160, 80));
  const Integer Line = Integer(M.Height);
  EXPECT_GT(Case.InkIn(TRect(0, 0, 160, Line)), 0);
  EXPECT_GT(Case.InkIn(TRect(0, Line, 160, 2 * Line)), 0);
  // CR LF is one break here as well: taken as two, it would put "cd" on a third line, below 28
  // pixels.
  EXPECT_EQ(Case.InkIn(TRect(0, 2 * Line, 160, 80)), 0);
}

TEST(CairoFontsTest, ARightAlignedWrappedLineEndsOneSpaceShort) {
  TCairoText Case;
  const Integer Cell = Integer(std::lround(Case.Cell()));
  const Integer Line = Integer(Case.Metrics().Height);
  const TRect R(0, 0, 5 * Cell, 60);
  Case.Draw(u"aaa bbb", R, taRightJustify, taAlignTop, true);
  // "aaa " fills cells 1 to 4, the space being the last; "bbb" cells 2 to 4.
  EXPECT_EQ(Case.InkIn(TRect(0, 0, Cell, Line)), 0);
  EXPECT_GT(Case.InkIn(TRect(Cell, 0, 4 * Cell, Line)), 0);
  EXPECT_EQ(Case.InkIn(TRect(4 * Cell, 0, 5 * Cell + 10, Line)), 0) << "one space short of the edge";
  // "bbb" has no space after it, so it begins at cell 2 and its last letter reaches the cell at
  // the edge, which the line above leaves blank.
  EXPECT_EQ(Case.InkIn(TRect(0, Line, 2 * Cell, 2 * Line)), 0);
  EXPECT_GT(Case.InkIn(TRect(4 * Cell, Line, 5 * Cell, 2 * Line)), 0);
}

TEST(CairoFontsTest, TheDefaultFaceAndSize) {
  struct TRow {
    const char* What;
    UnicodeString Name;
    Integer Height;
    UnicodeString SameAsName;
    Integer SameAsHeight;
  };
  const TRow Rows[] = {
      {"the name default", u"default", -12, TCairoFonts::GetDefaultFontName(), -12},
      {"an empty name", u"", -12, TCairoFonts::GetDefaultFontName(), -12},
      {"Height 0 at the default size", Mono, 0, Mono, -11},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case, Same, Other;
    Case.Font->SetName(Row.Name);
    Case.Font->SetHeight(Row.Height);
    Same.Font->SetName(Row.SameAsName);
    Same.Font->SetHeight(Row.SameAsHeight);
    // The control: were the font's settings ignored, the pictures would all be alike and the match
    // with Same would prove nothing.
    Other.Font->SetName(u"DejaVu Serif");
    const UnicodeString Text = u"Default 0123";
    for (TCairoText* C : {&Case, &Same, &Other})
      C->Draw(Text, TRect(0, 0, 160, 80));
    EXPECT_GT(Case.InkCount(), 0);
    EXPECT_EQ(Case.Pixels(), Same.Pixels());
    EXPECT_NE(Case.Pixels(), Other.Pixels()) << "the pictures tell faces apart";
  }
}

TEST(CairoFontsTest, ThreeByteCharactersAreDrawnInFull) {
  TCairoText Case;
  const Integer Cell = Integer(std::lround(Case.Cell()));
  // Four UTF-16 units make twelve bytes of UTF-8. A length counted in units would end the text
  // inside the second character, so each of the four cells is checked for ink.
  Case.Draw(u"\u20AC\u20AC\u20AC\u2211", TRect(0, 0, 160, 80));
  for (Integer I = 0; I < 4; ++I) {
    SCOPED_TRACE(I);
    EXPECT_GT(Case.InkIn(TRect(I * Cell, 0, (I + 1) * Cell, 20)), 0);
  }
  EXPECT_EQ(Case.InkIn(TRect(4 * Cell, 0, 160, 80)), 0);
}

TEST(CairoFontsTest, ALoneSurrogateDrawsTheReplacementCharacter) {
  struct TRow {
    const char* What;
    std::u16string Text;
  };
  const TRow Rows[] = {
      {"high", {u'a', char16_t(0xD800), u'b'}},
      {"low", {u'a', char16_t(0xDFFF), u'b'}},
      {"a noncharacter", {u'a', char16_t(0xFFFF), u'b'}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case, Replaced;
    Case.Draw(Row.Text, TRect(0, 0, 160, 80));
    Replaced.Draw(u"a\uFFFDb", TRect(0, 0, 160, 80));
    EXPECT_GT(Replaced.InkCount(), 0);
    EXPECT_EQ(Case.Pixels(), Replaced.Pixels());
    // The replaced unit takes one cell like the letters beside it, so measuring and drawing agree
    // on three cells.
    EXPECT_EQ(Case.Measure(Row.Text, TRect(0, 0, 0, 0)).Right, Integer(std::ceil(3 * Case.Cell())));
  }
}

TEST(CairoFontsTest, UnderlineAndStrikeOutBars) {
  struct TRow {
    const char* What;
    TFontStyles Style;
    Boolean Under, Through;
  };
  const TRow Rows[] = {
      {"underlined", {fsUnderline}, true, false},
      {"struck out", {fsStrikeOut}, false, true},
      {"both", {fsUnderline, fsStrikeOut}, true, true},
      {"neither", {}, false, false},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TCairoText Case;
    Case.Font->SetStyle(Row.Style);
    const TCairoFontMetrics M = Case.Metrics();
    const Integer Cell = Integer(std::lround(Case.Cell()));
    // Spaces have no ink: a bar is the only thing that can fill their rows. Their cells are taken
    // a pixel short at each end, where the letters' edges may reach.
    Case.Draw(u"a    b", TRect(0, 10, 160, 80));
    // With a height of 14, a baseline of 11 and a thickness of 1 the underline lies in row 10 + 11
    // + 1 = 22, one row below the baseline. The strike-out lies in row 10 + 7 = 17, half-way down
    // the line.
    const Integer UnderRow = Integer(10 + M.Baseline + M.LineThickness);
    const Integer ThroughRow = Integer(10 + M.Height / 2);
    // The four spaces are cells 1 to 4, pixels 7 to 34. Without one pixel at each end 8 to 33
    // remain, a span of 26.
    const TRect Spaces(Cell + 1, 0, 5 * Cell - 1, 80);
    const Integer Span = Spaces.Right - Spaces.Left;
    // A bar counts as present only when its row is inked over the whole span; a stray pixel or a
    // broken bar does not reach the count.
    EXPECT_EQ(Case.InkIn(TRect(Spaces.Left, UnderRow, Spaces.Right, UnderRow + 1)) == Span, Row.Under);
    EXPECT_EQ(Case.InkIn(TRect(Spaces.Left, ThroughRow, Spaces.Right, ThroughRow + 1)) == Span, Row.Through);
    // Nothing else in the spaces' cells, and the bars run the whole line.
    const Integer Bars = (Row.Under ? 1 : 0) + (Row.Through ? 1 : 0);
    // The total over all rows also fixes the thickness: a bar two pixels thick would pass the row
    // checks above but count twice here.
    EXPECT_EQ(Case.InkIn(Spaces), Bars * Span);
    if (Row.Under) {
      // The bar runs under the letters too, from the a to the end of the b: six cells, or 42
      // pixels.
      EXPECT_EQ(Case.InkIn(TRect(0, UnderRow, 160, UnderRow + 1)), 6 * Cell);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures, kept as PNG files of our own under tests/fixtures/cairotext/ (straight alpha).
// OX_WRITE_GOLDENS=1 writes them anew from the drawing; otherwise every pixel must match.

void ExpectGolden(TCairoText& Case, const char* Name) {
  const std::string Path = std::string(OX_FIXTURES_DIR) + "/cairotext/" + Name + ".png";
  // The surface holds premultiplied colours and the PNG files straight ones, so each pixel is
  // converted before it is written or compared.
  std::vector<uint32_t> Words = Case.Pixels();
  for (uint32_t& W : Words) {
    TOXCPixel32 P{Byte(W), Byte(W >> 8), Byte(W >> 16), Byte(W >> 24)};
    TOXCColors::Unpremultiply(&P, 1);
    // The bytes are widened before the shift: an alpha of 128 or more moved up by 24 bits would
    // not fit in the int that a Byte is promoted to.
    W = uint32_t(P.A) << 24 | uint32_t(P.R) << 16 | uint32_t(P.G) << 8 | P.B;
  }
  png_image Image{};
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  Image.version = PNG_IMAGE_VERSION;
  // Writing returns before any comparison, so a run with this variable set says nothing about
  // whether the drawing still matches.
  if (const char* Write = std::getenv("OX_WRITE_GOLDENS"); Write && *Write == '1') {
    Image.width = png_uint_32(Case.Width);
    Image.height = png_uint_32(Case.Height);
    // This format names the order of the bytes in memory. It fits words of 0xAARRGGBB on a
    // little-endian machine, where the blue byte comes first.
    Image.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&Image, Path.c_str(), 0, Words.data(), 0, nullptr)) << Path;
    return;
  }
  ASSERT_TRUE(png_image_begin_read_from_file(&Image, Path.c_str())) << Path << ": " << Image.message;
  // Beginning to read fills in the file's own format. It is replaced before the pixels are read,
  // so that libpng converts them to the layout of Words.
  Image.format = PNG_FORMAT_BGRA;
  // The sizes must agree before the pixels are read: libpng writes as many as the file has, while
  // the buffer is made for the size of the case.
  ASSERT_EQ(Integer(Image.width), Case.Width);
  ASSERT_EQ(Integer(Image.height), Case.Height);
  std::vector<uint32_t> Golden(Words.size());
  ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Golden.data(), 0, nullptr)) << Image.message;
  // Differences are counted first and reported once, instead of one message for each pixel.
  Integer Different = 0;
  for (size_t I = 0; I < Words.size(); ++I)
    Different += Words[I] != Golden[I];
  EXPECT_EQ(Different, 0) << Name;
}

TEST(CairoFontsTest, Pictures) {
  {
    // The three alignments across and down, each in its own box, in three colours.
    TCairoText Case(240, 120);
    // The box picture stands on opaque white, so its pixels are opaque and the text's smoothed
    // edges are mixed with the ground.
    cairo_set_source_rgb(Case.Context, 1, 1, 1);
    cairo_paint(Case.Context);
    Case.Font->SetName(u"DejaVu Sans");
    Case.Font->SetHeight(-13);
    Case.Draw(u"Left top\r\nsecond line", TRect(4, 4, 116, 56), taLeftJustify, taAlignTop, false, 0xFF2040A0);
    Case.Draw(u"centred\nin the middle", TRect(124, 4, 236, 56), taCenter, taVerticalCenter, false,
              0xFFA02020);
    Case.Draw(u"Wrapped to the right edge of its box", TRect(4, 60, 116, 116), taRightJustify, taAlignBottom,
              true, 0xC0208020);
    // The style is set on the font all the draws here share, so it has to come after the three
    // plain ones.
    Case.Font->SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
    Case.Draw(u"Bold italic, barred", TRect(124, 60, 236, 116), taLeftJustify, taAlignTop, true, 0xFF000000);
    ExpectGolden(Case, "alignments");
  }
  {
    // Text at half opacity on a transparent surface, beyond ASCII and with a lone surrogate.
    TCairoText Case(160, 40);
    Case.Font->SetName(u"DejaVu Serif");
    Case.Font->SetHeight(-16);
    // A lone surrogate cannot be written as a universal character name in a literal, so it is
    // added to the string as a single unit.
    Case.Draw(std::u16string(u"Caf\u00E9 \u20AC5 ") + char16_t(0xD800) + u"\u2211", TRect(2, 2, 158, 38),
              taCenter, taVerticalCenter, false, 0x80102030);
    // Here the ground is transparent and the pixels keep alphas below 255, so this picture also
    // depends on the conversion to straight colours; on the opaque one it changes nothing.
    ExpectGolden(Case, "translucent");
  }
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST(CairoFontsTest, ALongRunWithoutBreaksWrapsTwoGlyphsALine) {
  TCairoText Case;
  const std::u16string Text(20000, u'x');
  const TCairoTextLines Lines = Case.Layout(Text, TRect(0, 0, 1, 1), DT_CALCRECT | DT_WORDBREAK);
  ASSERT_EQ(Lines.size(), 10000u);
  for (size_t I = 0; I < Lines.size(); ++I)
    if (Lines[I].First != Integer(2 * I) || Lines[I].Count != 2) FAIL() << "line " << I;
  const TRect R = Case.Measure(Text, TRect(0, 0, 1, 1), true);
  EXPECT_EQ(R.Bottom, Integer(std::ceil(10000 * Case.Metrics().Height)));
}

// Random texts of breaks, letters, surrogates and noncharacters in random rectangles with every
// option: the lines cover the glyphs in order and never reach past them, and the measuring and
// drawing end.
TEST(CairoFontsTest, AnyTextInAnyRectangle) {
  // A fixed seed, with the generator's numbers used directly, gives the same cases on each run, so
  // the round named in a failure can be repeated.
  std::mt19937 Random(26);
  // The halves of a surrogate pair are separate entries: they meet as a pair only by chance and
  // otherwise stand alone. The zero character checks that the text is taken by its length and does
  // not end there.
  const char16_t Alphabet[] = {u'a',
                               u'W',
                               u' ',
                               u'\t',
                               u'\r',
                               u'\n',
                               u'\u20AC',
                               char16_t(0xD83D),
                               char16_t(0xDE00),
                               char16_t(0xDC00),
                               char16_t(0xFFFF),
                               u'\u0301',
                               u'\0'};
  // The edges are picked independently, so rectangles come out empty or turned over, and with both
  // extremes the width does not fit in an Integer.
  const Integer Edges[] = {
      0, 1, 7, 30, -30, 1000, std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::min()};
  TCairoText Case;
  for (Integer Round = 0; Round < 300; ++Round) {
    // From 0 to 39 characters, the empty text included.
    std::u16string Text(Random() % 40, u'a');
    for (char16_t& C : Text)
      C = Alphabet[Random() % std::size(Alphabet)];
    const TRect R(Edges[Random() % std::size(Edges)], Edges[Random() % std::size(Edges)],
                  Edges[Random() % std::size(Edges)], Edges[Random() % std::size(Edges)]);
    // Masking a random number gives any subset of the options, also pairs that contradict each
    // other, such as centred and right.
    const UINT Options =
        Random() & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK | DT_CALCRECT);
    SCOPED_TRACE(Round);
    TCairoTextGlyphs Glyphs;
    const TCairoTextLines Lines = Case.Layout(Text, R, Options, Glyphs);
    // The end of the line before. The next line may begin later than this, as break characters lie
    // between lines, but never earlier, so no glyph is on two lines.
    Integer Next = 0;
    for (const TCairoTextLine& Line : Lines) {
      ASSERT_GE(Line.First, Next);
      ASSERT_GE(Line.Count, 0);
      ASSERT_LE(Line.First + Line.Count, Glyphs.Count);
      ASSERT_GE(Line.Width, 0);
      Next = Line.First + Line.Count;
    }
    for (Integer I = 0; I < Glyphs.Count; ++I)
      ASSERT_TRUE(std::isfinite(Glyphs.Glyphs[I].x) && std::isfinite(Glyphs.Glyphs[I].y));
    TRect Measured = R;
    CairoMeasureText(Case.Context, Text, Case.Font.get(), Measured, (Options & DT_WORDBREAK) != 0);
    EXPECT_EQ(Measured.Left, R.Left);
    EXPECT_EQ(Measured.Top, R.Top);
    Case.Draw(Text, R, (Options & DT_CENTER) ? taCenter : taRightJustify, taVerticalCenter,
              (Options & DT_WORDBREAK) != 0);
    // A text far out must not put the context in an error state, which would end the session's
    // drawing.
    ASSERT_EQ(cairo_status(Case.Context), CAIRO_STATUS_SUCCESS);
  }
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST(CairoFontsTest, MeasuringWaitsForTheTextLock) {
  TCairoText Case;
  const TRect Expected = Case.Measure(u"abc", TRect(0, 0, 0, 0));
  std::atomic<Boolean> Started{false}, Done{false};
  TRect Measured;
  // Taken before the other thread exists, so that thread cannot get through its measuring first.
  TCairoFonts::Lock().Enter();
  std::thread Other([&] {
    // The other thread has a surface, context and font of its own. What the two share is the
    // module's state behind the lock.
    TCairoText Own;
    Started = true;
    Measured = Own.Measure(u"abc", TRect(0, 0, 0, 0));
    Done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Started.load(); }));
  // The pause gives a thread that ignored the lock time to finish. A slow machine cannot make the
  // check below fail: the other thread would then just be less far along.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Done) << "the other thread measured while this one held the lock";
  // The lock has to be left before the join, or each thread would wait for the other.
  TCairoFonts::Lock().Leave();
  Other.join();
  EXPECT_TRUE(Done);
  // Measured is an ordinary variable written by the other thread; it may be read here because the
  // join has ended that thread.
  EXPECT_EQ(Measured, Expected);
}

TEST(CairoFontsTest, TwoThreadsMeasureAndDrawInTurn) {
  auto Work = [](std::vector<TRect>& Results, std::vector<uint32_t>& Picture) {
    TCairoText Case;
    for (Integer I = 0; I < 200; ++I) {
      // Heights from -10 to -16 in turn, so nearly every call selects another size while the other
      // thread does the same. The last round, I = 199, leaves -13, the size the picture is drawn
      // in.
      Case.Font->SetHeight(-10 - I % 7);
      Results.push_back(Case.Measure(u"word wrap\r\nand lines", TRect(0, 0, 50, 0), true));
    }
    Case.Draw(u"word wrap\r\nand lines", TRect(0, 0, 50, 80), taCenter, taAlignTop, true);
    Picture = Case.Pixels();
  };
  std::vector<TRect> First, Second, Alone;
  std::vector<uint32_t> FirstPicture, SecondPicture, AlonePicture;
  // The reference is finished on this thread before the other two start, so it is what the work
  // gives when nothing interferes.
  Work(Alone, AlonePicture);
  std::thread A([&] { Work(First, FirstPicture); });
  std::thread B([&] { Work(Second, SecondPicture); });
  A.join();
  B.join();
  EXPECT_EQ(First, Alone);
  EXPECT_EQ(Second, Alone);
  EXPECT_EQ(FirstPicture, AlonePicture);
  EXPECT_EQ(SecondPicture, AlonePicture);
}

}  // namespace
