// The rich-text layout against Pango on the same face and size (DejaVu Sans at an em of 13
// pixels, found through the tests' own font configuration on both sides), over one text of 50,000
// words of 1 to 10 letters with every tenth word bold ("[B]...[/B]" for us, "<b>...</b>" for
// Pango), wrapped at 400 pixels:
// - import and calculation (SetText and Calculate, then MeasureSize), against
//   pango_layout_set_markup, pango_layout_set_width and pango_layout_get_pixel_size;
// - painting the calculated text into a 400 x 4096 DIB, against pango_cairo_show_layout onto an
//   image surface of the same size (both paint from the top; what lies below the surface is
//   clipped away on both sides);
// - 100,000 hit tests at points spread over the laid-out text, against pango_layout_xy_to_index;
// - and, ours alone, ReplaceText of one character in the middle of the text, and an insertion with
//   its deletion there, against SetText of the whole text.
// Before any timing the program checks that both sides wrap the text into rows of at most the
// width, and that our hit tests find blocks. Report each Ours_ case as a ratio of its peer's
// median.
#include "BenchMain.h"

#include <cairo.h>
#ifdef OX_BENCH_PANGO
#include <pango/pangocairo.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "graphics/OXC.Graphics.TextLayout.HitTest.h"
#include "graphics/OXC.Graphics.TextLayout.h"

namespace {

constexpr Integer WordCount = 50000;
constexpr Integer TagEvery = 10;
constexpr Integer WrapWidth = 400;
constexpr Integer PaintHeight = 4096;
constexpr Integer HitCount = 100000;
constexpr Integer EmPixels = 13;

struct TTexts {
  UnicodeString Ours;  // with bracket tags
  std::string Pango;   // the same words with Pango markup, UTF-8
  Integer Middle = 0;  // the index of a letter near the middle of Ours
};

TTexts MakeTexts() {
  TTexts T;
  uint32_t State = 2024;
  auto Next = [&State] {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  };
  for (Integer I = 0; I < WordCount; ++I) {
    if (I > 0) {
      T.Ours += u' ';
      T.Pango += ' ';
    }
    std::string Word;
    const Integer Length = 1 + Integer(Next() % 10);
    for (Integer J = 0; J < Length; ++J)
      Word += char('a' + Next() % 26);
    const Boolean Bold = I % TagEvery == TagEvery - 1;
    if (Bold) {
      T.Ours += u"[B]";
      T.Pango += "<b>";
    }
    T.Ours += UnicodeString(Word.begin(), Word.end());
    T.Pango += Word;
    if (Bold) {
      T.Ours += u"[/B]";
      T.Pango += "</b>";
    }
  }
  T.Middle = Integer(T.Ours.size() / 2);
  while (!(T.Ours[size_t(T.Middle)] >= u'a' && T.Ours[size_t(T.Middle)] <= u'z') ||
         T.Ours[size_t(T.Middle) - 1] == u'[' || T.Ours[size_t(T.Middle) - 1] == u'/')
    ++T.Middle;
  return T;
}

struct TOurs {
  TOwned<TOXCFont> Font = TOXCFont::Create();
  TOwned<TOXCDib> Dib = TOXCDib::Create(WrapWidth, PaintHeight);
  TOwned<TOXCTextLayout> Layout;   // calculated once, for painting and hit tests
  TOwned<TOXCTextLayout> Scratch;  // imported and calculated by the timed cases
  TSize Size;

  TOurs() {
    Font->SetName(u"DejaVu Sans");
    Font->SetHeight(-EmPixels);
    Font->SetColor(clBlack);
    Layout = Make();
    Scratch = Make();
  }
  TOwned<TOXCTextLayout> Make() {
    auto L = TOXCTextLayout::Create(Font.get());
    L->SetOptions(TOXCTextLayoutOptions{tloWordWrap, tloAutoHeight});
    L->SetBounds(TRect(0, 0, WrapWidth, INT_MAX / 2));
    return L;
  }
  TCanvas* Canvas() { return Dib->Canvas(); }
};

#ifdef OX_BENCH_PANGO
struct TPango {
  PangoFontMap* Map = nullptr;
  PangoContext* Context = nullptr;
  PangoFontDescription* Description = nullptr;
  cairo_font_options_t* Options = nullptr;
  PangoLayout* Layout = nullptr;   // set up once, for painting and hit tests
  PangoLayout* Scratch = nullptr;  // laid out by the timed case
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cairo = nullptr;

  TPango() {
    Map = pango_cairo_font_map_new();
    Context = pango_font_map_create_context(Map);
    Options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(Context, Options);
    Description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(Description, EmPixels * PANGO_SCALE);
    Layout = Make();
    Scratch = Make();
    Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WrapWidth, PaintHeight);
    Cairo = cairo_create(Surface);
  }
  ~TPango() {
    cairo_destroy(Cairo);
    cairo_surface_destroy(Surface);
    g_object_unref(Scratch);
    g_object_unref(Layout);
    pango_font_description_free(Description);
    cairo_font_options_destroy(Options);
    g_object_unref(Context);
    g_object_unref(Map);
  }
  TPango(const TPango&) = delete;
  TPango& operator=(const TPango&) = delete;

  PangoLayout* Make() {
    PangoLayout* L = pango_layout_new(Context);
    pango_layout_set_font_description(L, Description);
    pango_layout_set_wrap(L, PANGO_WRAP_WORD);
    return L;
  }
};
#endif

struct TWorld {
  TTexts Texts = MakeTexts();
  TOurs Ours;
  std::vector<TPoint> Points;
#ifdef OX_BENCH_PANGO
  TPango Pango;
#endif
};

std::unique_ptr<TWorld> World;

// ---------------------------------------------------------------------------------------------
// The two sides of each case

TSize OursLayOut(TOXCTextLayout* Layout) {
  Layout->SetText(World->Texts.Ours, TOXCTextImportSettings::WithTags());
  Layout->Calculate(World->Ours.Canvas());
  TSize Size;
  Layout->MeasureSize(Size);
  return Size;
}

#ifdef OX_BENCH_PANGO
TSize PangoLayOut(PangoLayout* Layout) {
  const std::string& Text = World->Texts.Pango;
  pango_layout_set_markup(Layout, Text.data(), Integer(Text.size()));
  pango_layout_set_width(Layout, WrapWidth * PANGO_SCALE);
  TSize Size;
  pango_layout_get_pixel_size(Layout, &Size.cx, &Size.cy);
  return Size;
}
#endif

void FillWhite() {
  std::fill_n(reinterpret_cast<DWORD*>(World->Ours.Dib->Colors()), World->Ours.Dib->ColorCount(),
              0xFFFFFFFFu);
}

void BM_Ours_ImportAndCalculate(benchmark::State& State) {
  TSize Size;
  for (auto _ : State) {
    Size = OursLayOut(World->Ours.Scratch.get());
    benchmark::DoNotOptimize(Size);
  }
  State.counters["height"] = Size.cy;
}

void BM_Ours_Paint(benchmark::State& State) {
  TCanvas* Canvas = World->Ours.Canvas();
  for (auto _ : State) {
    State.PauseTiming();
    FillWhite();
    State.ResumeTiming();
    World->Ours.Layout->Draw(Canvas);
    benchmark::ClobberMemory();
  }
}

void BM_Ours_HitTests(benchmark::State& State) {
  auto Hit = TOXCTextLayoutHitTest::Create(World->Ours.Layout.get());
  Integer Found = 0;
  for (auto _ : State) {
    Found = 0;
    for (const TPoint& P : World->Points) {
      Hit->Calculate(P, false);
      Found += Hit->HitPosition >= 0;
    }
    benchmark::DoNotOptimize(Found);
  }
  State.counters["found"] = Found;
  State.SetItemsProcessed(State.iterations() * HitCount);
}

void BM_Ours_SetTextWhole(benchmark::State& State) {
  TOXCTextLayout* Layout = World->Ours.Scratch.get();
  for (auto _ : State) {
    Layout->SetText(World->Texts.Ours, TOXCTextImportSettings::WithTags());
    benchmark::DoNotOptimize(Layout->Blocks()->Count());
  }
}

void BM_Ours_ReplaceTextMiddle(benchmark::State& State) {
  TOXCTextLayout* Layout = World->Ours.Scratch.get();
  Layout->SetText(World->Texts.Ours, TOXCTextImportSettings::WithTags());
  Integer Round = 0;
  for (auto _ : State) {
    Layout->ReplaceText(World->Texts.Middle, 1, ++Round % 2 ? u"q" : u"z",
                        TOXCTextImportSettings::WithTags());
    benchmark::DoNotOptimize(Layout->Blocks()->Count());
  }
}

// A typed character and its deletion: both change the text's length, so every later block moves.
void BM_Ours_InsertAndDeleteMiddle(benchmark::State& State) {
  TOXCTextLayout* Layout = World->Ours.Scratch.get();
  Layout->SetText(World->Texts.Ours, TOXCTextImportSettings::WithTags());
  for (auto _ : State) {
    Layout->ReplaceText(World->Texts.Middle, 0, u"q", TOXCTextImportSettings::WithTags());
    Layout->ReplaceText(World->Texts.Middle, 1, u"", TOXCTextImportSettings::WithTags());
    benchmark::DoNotOptimize(Layout->Blocks()->Count());
  }
}

#ifdef OX_BENCH_PANGO
void BM_Pango_ImportAndCalculate(benchmark::State& State) {
  TSize Size;
  for (auto _ : State) {
    Size = PangoLayOut(World->Pango.Scratch);
    benchmark::DoNotOptimize(Size);
  }
  State.counters["height"] = Size.cy;
}

void BM_Pango_Paint(benchmark::State& State) {
  TPango& P = World->Pango;
  for (auto _ : State) {
    State.PauseTiming();
    cairo_set_source_rgb(P.Cairo, 1, 1, 1);
    cairo_paint(P.Cairo);
    State.ResumeTiming();
    cairo_set_source_rgb(P.Cairo, 0, 0, 0);
    cairo_move_to(P.Cairo, 0, 0);
    pango_cairo_show_layout(P.Cairo, P.Layout);
    cairo_surface_flush(P.Surface);
    benchmark::ClobberMemory();
  }
}

void BM_Pango_HitTests(benchmark::State& State) {
  Integer Found = 0;
  for (auto _ : State) {
    Found = 0;
    for (const TPoint& P : World->Points) {
      int Index = 0, Trailing = 0;
      Found += pango_layout_xy_to_index(World->Pango.Layout, P.X * PANGO_SCALE, P.Y * PANGO_SCALE, &Index,
                                        &Trailing);
    }
    benchmark::DoNotOptimize(Found);
  }
  State.counters["found"] = Found;
  State.SetItemsProcessed(State.iterations() * HitCount);
}
#endif

// ---------------------------------------------------------------------------------------------
// Before any timing

int Fail(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  return 1;
}

int Prepare() {
  InitializeGraphics();
  World = std::make_unique<TWorld>();
  TWorld& W = *World;
  W.Ours.Size = OursLayOut(W.Ours.Layout.get());
  if (W.Ours.Size.cx > WrapWidth || W.Ours.Layout->GetRowCount() < 1000)
    return Fail("Our side does not wrap the text");
  // Points over the whole laid-out text, the same for both sides.
  uint32_t State = 77;
  auto Next = [&State] {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  };
  for (Integer I = 0; I < HitCount; ++I)
    W.Points.push_back({Integer(Next() % WrapWidth), Integer(Next() % uint32_t(W.Ours.Size.cy))});
  auto Hit = TOXCTextLayoutHitTest::Create(W.Ours.Layout.get());
  Integer Found = 0;
  for (Integer I = 0; I < 1000; ++I) {
    Hit->Calculate(W.Points[size_t(I)], false);
    Found += Hit->HitBlock != nullptr;
  }
  if (Found < 500) return Fail("Our hit tests find too few blocks");
#ifdef OX_BENCH_PANGO
  const TSize Theirs = PangoLayOut(W.Pango.Layout);
  if (Theirs.cx > WrapWidth || pango_layout_get_line_count(W.Pango.Layout) < 1000)
    return Fail("Pango does not wrap the text");
  std::fprintf(stderr, "rows: ours %d, Pango %d; heights %d and %d\n", W.Ours.Layout->GetRowCount(),
               pango_layout_get_line_count(W.Pango.Layout), W.Ours.Size.cy, Theirs.cy);
#endif
  return 0;
}

void Finish() {
  World.reset();
  FinalizeGraphics();
}

BENCHMARK(BM_Ours_ImportAndCalculate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_HitTests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SetTextWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ReplaceTextMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_InsertAndDeleteMiddle)->Unit(benchmark::kMillisecond);
#ifdef OX_BENCH_PANGO
BENCHMARK(BM_Pango_ImportAndCalculate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_HitTests)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration, read when fontconfig starts: both sides see the DejaVu faces.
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
