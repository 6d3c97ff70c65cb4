// The equalizer display painted, against what it sits on. One display of 520 x 360 pixels read from
// its view file at start-up (a background colour, content offsets of 48 left and right and 30 above and
// below, a frame of 1, knobs of radius 4, lines 1.5 wide, labels of 11 pixels above and below), drawn through
// the cairo back end into a 520 x 360 DIB, one session per iteration:
// - Ours_Repaint: the display after its layout (the layout was made by the paint before timing)
//   against
//   - Peer_CairoDirect: the same background rectangle, preamp line, frame, 28 curve segments, 29
//     knob circles and label texts drawn with cairo alone on the same surface, from the points,
//     label positions and bars the display's layout made, the texts through cairo's scaled-font
//     glyph API in the same face (DejaVu Sans) and size, each placed by its own extents for the
//     bar's alignment (goal: at most 1.3 times);
// - Ours_FirstPaint: the same paint after SetBounds asks for a new layout, so the curve's points,
//   the label positions and bars are made again and "22.0k" is measured on the shared canvas,
//   against Ours_Repaint (goal: at most 3 times);
// - Ours_RepaintVertical: the display turned up and down, reported only.
// Before timing the program checks that the display was read as written and laid out with labels,
// and ends if not. Report the ratio of each goal's median to its peer's, with the spread of the
// repetitions.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/rtl/System.Classes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr int Width = 520;
constexpr int Height = 360;
constexpr int TextSize = 11;
const UnicodeString ViewName = u"equalizer";

std::string GenerateView(bool Vertical) {
  return std::string("<com.orvo.skinengine.controls.SkinnedEqualizerDisplay name=\"_eq\"") +
         " background_color0=\"255 250 250 255\" content_frame_color=\"255 90 100 130\"" +
         " color_preamp=\"255 160 160 160\" color_curve=\"255 30 110 220\" knob_color=\"255 230 90 40\"" +
         " legend_text_color=\"255 40 40 40\" content_offsets=\"48 30 48 30\" content_frame_size=\"1\"" +
         " knob_size=\"4\" thickness=\"1.5\" legend_text_size=\"" + std::to_string(TextSize) +
         "\" legend_offset=\"2\" legend_line_spacing=\"1.1\"" + (Vertical ? " vertical=\"1\"" : "") + "/>\n";
}

struct TView {
  TOwned<TEKOSkin> Skin;
  TOwned<TEKOBaseControl> Root;
  TEKOSkinnedEqualizerDisplay* Display() const {
    return static_cast<TEKOSkinnedEqualizerDisplay*>(Root.get());
  }
};

std::unique_ptr<TView> Across, Up;
TOwned<TOXCDib> Target;

std::unique_ptr<TView> LoadView(bool Vertical) {
  auto View = std::make_unique<TView>();
  View->Skin = MakeOwned<TEKOSkin>();
  View->Skin->Details()->SetDensity(1.0f);
  const std::string Text = GenerateView(Vertical);
  TMemoryStream* Member =
      View->Skin->Files()->OpenWrite(TEKOViewTarget::GetFileName(ViewName, TEKOViewTarget::Default()));
  Member->WriteBuffer(Text.data(), Int64(Text.size()));
  Member->SetPosition(0);
  TEKOSkinFiler Filer(View->Skin.get(), TEKOViewTarget::Default());
  TEKOViewTarget Target = Filer.Target();
  View->Root.reset(TEKOBaseControl::LoadView(&Filer, ViewName, nullptr, nullptr, Target));
  View->Root->SetBounds(TRect(0, 0, Width, Height));
  return View;
}

void Paint(TOXCCairoRender& Render, TEKOBaseControl* Root) {
  Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
  Root->Draw(&Render);
  Render.EndPaint();
  benchmark::DoNotOptimize(Target->Colors()[0]);
}

// ---------------------------------------------------------------------------------------------
void Ours_Repaint(benchmark::State& State) {
  TOXCCairoRender Render;
  for (auto _ : State)
    Paint(Render, Across->Root.get());
}
BENCHMARK(Ours_Repaint)->Unit(benchmark::kMicrosecond);

void Ours_RepaintVertical(benchmark::State& State) {
  TOXCCairoRender Render;
  for (auto _ : State)
    Paint(Render, Up->Root.get());
}
BENCHMARK(Ours_RepaintVertical)->Unit(benchmark::kMicrosecond);

void Ours_FirstPaint(benchmark::State& State) {
  TOXCCairoRender Render;
  for (auto _ : State) {
    Across->Root->SetBounds(TRect(0, 0, Width, Height));
    Paint(Render, Across->Root.get());
  }
}
BENCHMARK(Ours_FirstPaint)->Unit(benchmark::kMicrosecond);

void SetSource(cairo_t* C, TAlphaColor Color) {
  cairo_set_source_rgba(C, ((Color >> 16) & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0,
                        (Color & 0xFF) / 255.0, (Color >> 24) / 255.0);
}

void Peer_CairoDirect(benchmark::State& State) {
  const TEKOSkinnedEqualizerDisplay* D = Across->Display();
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Target->Colors()), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  cairo_t* C = cairo_create(Surface);
  cairo_select_font_face(C, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(C, TextSize);
  cairo_scaled_font_t* Font = cairo_scaled_font_reference(cairo_get_scaled_font(C));
  cairo_font_extents_t Extents;
  cairo_scaled_font_extents(Font, &Extents);
  // What the layout made, taken once: the peer draws, it does not lay out.
  const TRect Content = D->ContentRect(), Inner = D->InnerRect();
  const auto& Points = D->CurvePoints();
  const TSize Label = D->LabelSize();
  struct TText {
    std::string Text;
    TRect Box;
    TAlignment Alignment;
  };
  std::vector<TText> Texts;
  for (int I = 0; I < EKOEqualizerBandCount; ++I)
    if (const auto& P = D->LabelPositions()[size_t(I)])
      for (const auto* Bar : D->Bars()) {
        const int Top = int(std::nearbyint(Bar->Position() - Label.cy / 2.0));
        Texts.push_back(
            {StringToUTF8(Bar->GetText(I)), TRect(*P, Top, *P + Label.cx, Top + Label.cy), Bar->Alignment()});
      }
  const double PreampY = Inner.Top + (Inner.Bottom - Inner.Top) * 0.5;
  for (auto _ : State) {
    SetSource(C, 0xFFFAFAFFu);
    cairo_rectangle(C, 0, 0, Width, Height);
    cairo_fill(C);
    SetSource(C, 0xFFA0A0A0u);
    cairo_set_line_width(C, 1.5);
    cairo_move_to(C, Content.Left, PreampY);
    cairo_line_to(C, Content.Right, PreampY);
    cairo_stroke(C);
    SetSource(C, 0xFF5A6482u);
    cairo_set_line_width(C, 1);
    cairo_rectangle(C, Content.Left - 1, Content.Top - 1, Content.Width() + 2, Content.Height() + 2);
    cairo_stroke(C);
    SetSource(C, 0xFF1E6EDCu);
    cairo_set_line_width(C, 1.5);
    for (size_t I = 2; I < Points.size(); I += 2) {
      cairo_move_to(C, Points[I - 2], Points[I - 1]);
      cairo_line_to(C, Points[I], Points[I + 1]);
      cairo_stroke(C);
    }
    SetSource(C, 0xFFE65A28u);
    for (size_t I = 0; I < Points.size(); I += 2) {
      cairo_new_sub_path(C);
      cairo_arc(C, Points[I], Points[I + 1], 4, 0, 2 * M_PI);
      cairo_fill(C);
    }
    SetSource(C, 0xFF282828u);
    for (const TText& T : Texts) {
      cairo_text_extents_t Size;
      cairo_scaled_font_text_extents(Font, T.Text.c_str(), &Size);
      double X = T.Box.Left;
      if (T.Alignment == taCenter) X += (T.Box.Width() - Size.x_advance) / 2;
      if (T.Alignment == taRightJustify) X += T.Box.Width() - Size.x_advance;
      const double Y = T.Box.Top + Extents.ascent + (T.Box.Height() - Extents.height) / 2;
      cairo_glyph_t* Glyphs = nullptr;
      int Count = 0;
      cairo_scaled_font_text_to_glyphs(Font, X, Y, T.Text.c_str(), int(T.Text.size()), &Glyphs, &Count,
                                       nullptr, nullptr, nullptr);
      cairo_show_glyphs(C, Glyphs, Count);
      cairo_glyph_free(Glyphs);
    }
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_scaled_font_destroy(Font);
  cairo_destroy(C);
  cairo_surface_destroy(Surface);
}
BENCHMARK(Peer_CairoDirect)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
int Prepare() {
  Target = TOXCDib::Create(Width, Height);
  Across = LoadView(false);
  Up = LoadView(true);
  TOXCCairoRender Render;
  for (const TView* View : {Across.get(), Up.get()}) {
    TEKOSkinnedEqualizerDisplay* D = View->Display();
    if (View->Root->ClassType() != TEKOSkinnedEqualizerDisplay::StaticClass() ||
        D->LegendTextSize() != TextSize || D->ContentOffsets()->Value() != TRect(48, 30, 48, 30)) {
      std::fprintf(stderr, "the display was not read as written\n");
      return 1;
    }
    Paint(Render, View->Root.get());
    if (D->NeedsLayout() || D->LabelSize().cx <= 0 || D->Bars().size() != 2) {
      std::fprintf(stderr, "the display was not laid out with labels on both sides\n");
      return 1;
    }
  }
  return 0;
}

void Finish() {
  Up.reset();
  Across.reset();
  Target.reset();
}

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration: both sides draw DejaVu Sans.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  setenv("OXC_BACKEND", "headless", 1);
  const std::string Peer = std::string("cairo ") + cairo_version_string() + " lines, arcs and glyphs";
  return oxBenchMain(
      argc, argv, Peer.c_str(),
      [] {
        InitializeGraphics();
        InitializeSkinModel();
        return Prepare();
      },
      [] {
        Finish();
        FinalizeSkinModel();
        FinalizeGraphics();
      });
}
