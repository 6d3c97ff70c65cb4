// Text of the font stand-in against cairo and Pango on the same face and size (DejaVu Sans at an
// em of 13 pixels, found by fontconfig through the tests' own configuration on both sides, with
// hinted whole-pixel advances and grey antialiasing):
// - GetTextExtentExPointW (running extents and the fitting count) over 10,000 texts of 20
//   characters, against cairo_scaled_font_text_to_glyphs and the advances it places the glyphs
//   by, with the last glyph's advance from cairo_scaled_font_glyph_extents;
// - ExtTextOutW of those texts into a 1024 x 1024 DIB, against the same text-to-glyphs step and
//   cairo_show_glyphs onto an image surface over the same pixels;
// - DrawTextW measuring a 2,000-word paragraph wrapped at 300 pixels (DT_WORDBREAK with
//   DT_CALCRECT: the layout without drawing, which is what the peer does), against a Pango
//   layout of the same text, width and word wrap and pango_layout_get_pixel_size. Pango is built
//   in only where it is found.
// Before any timing the program checks that both sides measure every text alike and draw the
// same colours, and ends if they do not. Report the ratio of each Gdi_ case to its peer.
#include "BenchMain.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#ifdef OX_BENCH_PANGO
#include <pango/pangocairo.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"

namespace {

constexpr Integer Side = 1024;
constexpr Integer EmPixels = 13;
constexpr Integer TextCount = 10000, TextLength = 20;
constexpr Integer MaxExtent = 100;  // about two thirds of a text: the fitting count has work
constexpr Integer WordCount = 2000, WrapWidth = 300;
// Where the drawn texts go: columns and rows over the whole DIB, round again when full.
constexpr Integer ColumnPitch = 170, RowPitch = 16;
constexpr Integer Columns = Side / ColumnPitch, Rows = Side / RowPitch;
constexpr DWORD Paper = 0xFFFFFFFF;

// Latin letters, a few accented ones and the space: all in one unit and one glyph each, so
// that units, characters and glyphs line up on both sides.
const char16_t Alphabet[] =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \u00e9\u00fc\u00e7,.";

std::string Utf8Of(const std::u16string& Text) {
  std::string Result;
  for (char16_t C : Text) {
    if (C < 0x80) {
      Result += char(C);
    } else if (C < 0x800) {
      Result += char(0xC0 | (C >> 6));
      Result += char(0x80 | (C & 0x3F));
    } else {
      Result += char(0xE0 | (C >> 12));
      Result += char(0x80 | ((C >> 6) & 0x3F));
      Result += char(0x80 | (C & 0x3F));
    }
  }
  return Result;
}

struct TTexts {
  std::vector<std::u16string> Short;  // TextCount texts of TextLength units
  std::vector<std::string> ShortUtf8;
  std::u16string Paragraph;  // WordCount words of 1 to 10 letters, one space apart
  std::string ParagraphUtf8;
};

TTexts MakeTexts() {
  TTexts T;
  uint32_t State = 12345;
  auto Next = [&State] {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  };
  const size_t Letters = sizeof(Alphabet) / sizeof(Alphabet[0]) - 1;
  for (Integer I = 0; I < TextCount; ++I) {
    std::u16string Text;
    for (Integer J = 0; J < TextLength; ++J)
      Text += Alphabet[Next() % Letters];
    T.ShortUtf8.push_back(Utf8Of(Text));
    T.Short.push_back(std::move(Text));
  }
  for (Integer I = 0; I < WordCount; ++I) {
    if (I > 0) T.Paragraph += u' ';
    const Integer Length = 1 + Integer(Next() % 10);
    for (Integer J = 0; J < Length; ++J)
      T.Paragraph += Alphabet[Next() % 26];
  }
  T.ParagraphUtf8 = Utf8Of(T.Paragraph);
  return T;
}

// Our side: a memory DC over a DIB section with the font selected, black text, transparent.
class TOurs {
 public:
  TOurs() {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Side;
    Info.bmiHeader.biHeight = -Side;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    OldBitmap = SelectObject(DC, Bitmap);
    LOGFONTW Log;
    Log.lfHeight = -EmPixels;
    const std::u16string Face = u"DejaVu Sans";
    std::copy(Face.begin(), Face.end(), Log.lfFaceName);
    Font = CreateFontIndirectW(&Log);
    OldFont = SelectObject(DC, Font);
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, RGB(0, 0, 0));
    GetTextMetricsW(DC, &Metrics);
  }
  ~TOurs() {
    SelectObject(DC, OldFont);
    DeleteObject(Font);
    SelectObject(DC, OldBitmap);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TOurs(const TOurs&) = delete;
  TOurs& operator=(const TOurs&) = delete;

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HFONT Font = nullptr;
  Byte* Bits = nullptr;
  TEXTMETRICW Metrics;

 private:
  HGDIOBJ OldBitmap = nullptr, OldFont = nullptr;
};

// cairo's side: the face fontconfig matches for "DejaVu Sans", scaled to the em, with hinted
// metrics, and a context over an image surface on the given pixels.
class TCairo {
 public:
  explicit TCairo(Byte* Bits) {
    FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Outcome = FcResultNoMatch;
    Match = FcFontMatch(nullptr, Pattern, &Outcome);
    FcPatternDestroy(Pattern);
    Face = cairo_ft_font_face_create_for_pattern(Match);
    cairo_matrix_t Size, Identity;
    cairo_matrix_init_scale(&Size, EmPixels, EmPixels);
    cairo_matrix_init_identity(&Identity);
    Options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    Font = cairo_scaled_font_create(Face, &Size, &Identity, Options);
    Surface = cairo_image_surface_create_for_data(Bits, CAIRO_FORMAT_ARGB32, Side, Side, Side * 4);
    Context = cairo_create(Surface);
    cairo_set_scaled_font(Context, Font);
    cairo_set_source_rgb(Context, 0, 0, 0);
    Glyphs = cairo_glyph_allocate(256);
  }
  ~TCairo() {
    cairo_glyph_free(Glyphs);
    cairo_destroy(Context);
    cairo_surface_destroy(Surface);
    cairo_scaled_font_destroy(Font);
    cairo_font_options_destroy(Options);
    cairo_font_face_destroy(Face);
    FcPatternDestroy(Match);
  }
  TCairo(const TCairo&) = delete;
  TCairo& operator=(const TCairo&) = delete;

  std::string File() const {
    FcChar8* Name = nullptr;
    return FcPatternGetString(Match, FC_FILE, 0, &Name) == FcResultMatch ? reinterpret_cast<char*>(Name) : "";
  }

  // The glyphs of a text placed from (X, Y) on the baseline, in the kept buffer (cairo hands out
  // a larger one when it does not fit, which is kept instead); their count.
  Integer ToGlyphs(const std::string& Text, double X, double Y) {
    cairo_glyph_t* Into = Glyphs;
    int Count = 256;
    cairo_scaled_font_text_to_glyphs(Font, X, Y, Text.data(), Integer(Text.size()), &Into, &Count, nullptr,
                                     nullptr, nullptr);
    if (Into != Glyphs) {
      cairo_glyph_free(Glyphs);
      Glyphs = Into;
    }
    return Count;
  }

  FcPattern* Match = nullptr;
  cairo_font_face_t* Face = nullptr;
  cairo_font_options_t* Options = nullptr;
  cairo_scaled_font_t* Font = nullptr;
  cairo_surface_t* Surface = nullptr;
  cairo_t* Context = nullptr;
  cairo_glyph_t* Glyphs = nullptr;
};

struct TWorld {
  TTexts Texts = MakeTexts();
  TOurs Ours;
  TCairo Cairo{Ours.Bits};
#ifdef OX_BENCH_PANGO
  PangoFontMap* Map = nullptr;
  PangoContext* Pango = nullptr;
  PangoFontDescription* Description = nullptr;
#endif
};

std::unique_ptr<TWorld> World;

void FillPaper() {
  std::fill_n(reinterpret_cast<DWORD*>(World->Ours.Bits), size_t(Side) * Side, Paper);
}

// ---------------------------------------------------------------------------------------------
// The two sides of each case

// The fitting count and the width of a text.
struct TMeasure {
  Integer Fit = 0;
  Integer Width = 0;
};

TMeasure GdiMeasure(const std::u16string& Text, Integer* Extents) {
  TMeasure M;
  SIZE Size;
  GetTextExtentExPointW(World->Ours.DC, Text.data(), Integer(Text.size()), MaxExtent, &M.Fit, Extents, &Size);
  M.Width = Size.cx;
  return M;
}

// The glyphs' running extents as cairo places them: each glyph starts where the one before it
// ended, and the last one's advance comes from its extents.
TMeasure CairoMeasure(const std::string& Text, Integer* Extents) {
  TCairo& C = World->Cairo;
  const Integer Count = C.ToGlyphs(Text, 0, 0);
  TMeasure M;
  for (Integer I = 0; I < Count; ++I) {
    double End;
    if (I + 1 < Count) {
      End = C.Glyphs[I + 1].x;
    } else {
      cairo_text_extents_t Last;
      cairo_scaled_font_glyph_extents(C.Font, C.Glyphs + I, 1, &Last);
      End = C.Glyphs[I].x + Last.x_advance;
    }
    Extents[I] = Integer(End + 0.5);
    if (Extents[I] <= MaxExtent && M.Fit == I) M.Fit = I + 1;
  }
  M.Width = Count > 0 ? Extents[Count - 1] : 0;
  return M;
}

// The cell's top-left of text I.
POINT CellOf(Integer I) {
  const Integer Slot = I % (Columns * Rows);
  return {4 + (Slot % Columns) * ColumnPitch, (Slot / Columns) * RowPitch};
}

void GdiDraw(Integer I) {
  const std::u16string& Text = World->Texts.Short[size_t(I)];
  const POINT P = CellOf(I);
  ExtTextOutW(World->Ours.DC, P.x, P.y, 0, nullptr, Text.data(), UINT(Text.size()), nullptr);
}

void CairoDraw(Integer I) {
  TCairo& C = World->Cairo;
  const POINT P = CellOf(I);
  const Integer Count =
      C.ToGlyphs(World->Texts.ShortUtf8[size_t(I)], P.x, P.y + World->Ours.Metrics.tmAscent);
  cairo_show_glyphs(C.Context, C.Glyphs, Count);
}

// The paragraph's wrapped size: width and height in pixels, and its lines.
struct TLayout {
  Integer Width = 0, Height = 0, Lines = 0;
};

TLayout GdiWrap() {
  const std::u16string& Text = World->Texts.Paragraph;
  RECT R{0, 0, WrapWidth, 0};
  const Integer Height =
      DrawTextW(World->Ours.DC, Text.data(), Integer(Text.size()), &R, DT_WORDBREAK | DT_CALCRECT);
  return {R.right - R.left, Height, Height / World->Ours.Metrics.tmHeight};
}

#ifdef OX_BENCH_PANGO
TLayout PangoWrap() {
  const std::string& Text = World->Texts.ParagraphUtf8;
  PangoLayout* Layout = pango_layout_new(World->Pango);
  pango_layout_set_font_description(Layout, World->Description);
  pango_layout_set_width(Layout, WrapWidth * PANGO_SCALE);
  pango_layout_set_wrap(Layout, PANGO_WRAP_WORD);
  pango_layout_set_text(Layout, Text.data(), Integer(Text.size()));
  TLayout L;
  pango_layout_get_pixel_size(Layout, &L.Width, &L.Height);
  L.Lines = pango_layout_get_line_count(Layout);
  g_object_unref(Layout);
  return L;
}
#endif

void BM_Gdi_TextExtents(benchmark::State& State) {
  std::vector<Integer> Extents(TextLength);
  for (auto _ : State) {
    Integer Sum = 0;
    for (const std::u16string& Text : World->Texts.Short)
      Sum += GdiMeasure(Text, Extents.data()).Fit;
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

void BM_Cairo_TextExtents(benchmark::State& State) {
  std::vector<Integer> Extents(TextLength);
  for (auto _ : State) {
    Integer Sum = 0;
    for (const std::string& Text : World->Texts.ShortUtf8)
      Sum += CairoMeasure(Text, Extents.data()).Fit;
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

void BM_Gdi_ExtTextOut(benchmark::State& State) {
  FillPaper();
  for (auto _ : State) {
    for (Integer I = 0; I < TextCount; ++I)
      GdiDraw(I);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

void BM_Cairo_ShowGlyphs(benchmark::State& State) {
  FillPaper();
  for (auto _ : State) {
    for (Integer I = 0; I < TextCount; ++I)
      CairoDraw(I);
    cairo_surface_flush(World->Cairo.Surface);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

void BM_Gdi_DrawTextWordBreak(benchmark::State& State) {
  TLayout L;
  for (auto _ : State) {
    L = GdiWrap();
    benchmark::DoNotOptimize(L);
  }
  State.counters["lines"] = L.Lines;
}

#ifdef OX_BENCH_PANGO
void BM_Pango_LayoutWordWrap(benchmark::State& State) {
  TLayout L;
  for (auto _ : State) {
    L = PangoWrap();
    benchmark::DoNotOptimize(L);
  }
  State.counters["lines"] = L.Lines;
}
#endif

// ---------------------------------------------------------------------------------------------
// Before any timing

int Fail(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  return 1;
}

// Both sides use the same file, measure every text to the same extents and fitting count, and
// paint the same pixels in the same colours (our text leaves alpha 0 where cairo leaves it
// opaque, so alpha is not compared).
int CheckCases() {
  TWorld& W = *World;
  std::u16string Used(64, u'\0');
  Used.resize(size_t(GetTextFaceW(W.Ours.DC, Integer(Used.size()), Used.data())));
  if (Used != u"DejaVu Sans" || W.Cairo.File().find("DejaVuSans.ttf") == std::string::npos)
    return Fail("The two sides do not use DejaVu Sans");
  std::vector<Integer> Ours(TextLength), Theirs(TextLength);
  for (Integer I = 0; I < TextCount; ++I) {
    const TMeasure A = GdiMeasure(W.Texts.Short[size_t(I)], Ours.data());
    const TMeasure B = CairoMeasure(W.Texts.ShortUtf8[size_t(I)], Theirs.data());
    if (A.Fit != B.Fit || A.Width != B.Width || Ours != Theirs) {
      std::fprintf(stderr, "Text %d: fit %d and %d, width %d and %d\n", I, A.Fit, B.Fit, A.Width, B.Width);
      return Fail("The two sides measure differently");
    }
  }
  const size_t Pixels = size_t(Side) * Side;
  auto Draw = [&](auto One) {
    FillPaper();
    for (Integer I = 0; I < Columns * Rows; ++I)
      One(I);
    cairo_surface_flush(W.Cairo.Surface);
    std::vector<DWORD> Colours(reinterpret_cast<DWORD*>(W.Ours.Bits),
                               reinterpret_cast<DWORD*>(W.Ours.Bits) + Pixels);
    for (DWORD& C : Colours)
      C &= 0x00FFFFFF;
    return Colours;
  };
  const std::vector<DWORD> Gdi = Draw(GdiDraw), Cairo = Draw(CairoDraw);
  // Where the ink of two neighbouring glyphs of one text overlaps, cairo adds their coverage in
  // one mask and we blend each glyph in turn, so cairo's pixel is the darker one there; those
  // pixels are few. Everywhere else the colours are the same, and so is the set painted.
  size_t Overlaps = 0, Painted = 0;
  const DWORD Blank = Paper & 0x00FFFFFF;
  for (size_t I = 0; I < Pixels; ++I) {
    if ((Gdi[I] == Blank) != (Cairo[I] == Blank)) return Fail("The two sides paint different pixels");
    Painted += Gdi[I] != Blank;
    if (Gdi[I] != Cairo[I]) {
      if ((Cairo[I] & 0xFF) > (Gdi[I] & 0xFF)) return Fail("cairo's ink is lighter than ours");
      ++Overlaps;
    }
  }
  if (Painted == 0 || Overlaps * 1000 > Painted) {
    std::fprintf(stderr, "%zu pixels painted, %zu differ\n", Painted, Overlaps);
    return Fail("The two sides draw differently");
  }
  const TLayout L = GdiWrap();
  if (L.Lines < 2 || L.Width > WrapWidth) return Fail("The paragraph is not wrapped");
#ifdef OX_BENCH_PANGO
  // Pango breaks by its own rules and kerns: the line counts are reported, not compared.
  if (PangoWrap().Lines < 2) return Fail("Pango does not wrap the paragraph");
#endif
  return 0;
}

int Prepare() {
  World = std::make_unique<TWorld>();
#ifdef OX_BENCH_PANGO
  World->Map = pango_cairo_font_map_new();
  World->Pango = pango_font_map_create_context(World->Map);
  pango_cairo_context_set_font_options(World->Pango, World->Cairo.Options);
  World->Description = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(World->Description, EmPixels * PANGO_SCALE);
#endif
  return CheckCases();
}

void Finish() {
  if (!World) return;
#ifdef OX_BENCH_PANGO
  pango_font_description_free(World->Description);
  g_object_unref(World->Pango);
  g_object_unref(World->Map);
#endif
  World.reset();
}

BENCHMARK(BM_Gdi_TextExtents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_TextExtents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gdi_ExtTextOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_ShowGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gdi_DrawTextWordBreak)->Unit(benchmark::kMicrosecond);
#ifdef OX_BENCH_PANGO
BENCHMARK(BM_Pango_LayoutWordWrap)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration, read when fontconfig starts: both sides then see the DejaVu
  // faces alone.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  std::string Peer = std::string("cairo ") + cairo_version_string();
#ifdef OX_BENCH_PANGO
  Peer += std::string(", Pango ") + pango_version_string();
#else
  Peer += " (Pango not found: its side is left out)";
#endif
  Peer += "; DejaVu Sans at 13 pixels";
  return oxBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
