// Labels painted and measured, against what they sit on. A view of 300 skinned labels (a grid of
// 15 x 20 cells of 120 x 40 pixels, the nine pairs of alignments in turn, text size 14, one line,
// no shadows) read from its view file at start-up:
// - Ours_PaintLabels: the whole view drawn through the cairo back end (one session on a 1800 x
//   800 DIB: the tree, its clipping, each label's text parameters and font) against
//   - Peer_CairoGlyphs: the same 300 texts drawn with cairo alone on the same surface through its
//     scaled-font glyph API (cairo_scaled_font_text_to_glyphs, then cairo_show_glyphs), the same
//     face (DejaVu Sans) and size, each text placed by its own extents for the same alignments
//     (goal: at most 1.5 times);
//   - Ours_RenderDrawText: the same 300 DrawText calls made straight through the cairo render in
//     one session, with the labels' rectangles, alignments, colour and font (goal: at most 1.3
//     times: the label's own cost over the render's);
//   - Ours_PaintLabelsShadowed: the view with every tenth label shadowed (radius 2, moved by 1, 1),
//     reported only.
// - Ours_AutoSize: 1,000 auto-sized labels (texts of 10 to 40 characters) measured through
//   CalcAutoSize, against Peer_MeasureText, the 1,000 MeasureText calls it makes, straight through
//   the shared paint render on the measuring canvas in one session, with the same font and box
//   (goal: at most 1.2 times).
// Before timing the program checks that every label of the view has its text, size and
// alignments, and ends if not. Report the ratio of each Ours_ median to its peer's, with the
// spread of the repetitions.
#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

// LabelBenchMeasure.cpp: the 1,000 MeasureText calls of the peer, apart from the skin model's
// headers, whose placement names clash with the canvas module's.
void MeasureOnPaintRender(benchmark::State& State, const std::vector<UnicodeString>& Texts, int TextSize);

namespace {

constexpr int Columns = 15;
constexpr int Rows = 20;
constexpr int LabelCount = Columns * Rows;
constexpr int CellWidth = 120;
constexpr int CellHeight = 40;
constexpr int ViewWidth = Columns * CellWidth;
constexpr int ViewHeight = Rows * CellHeight;
constexpr int TextSize = 14;
constexpr TAlphaColor TextColor = 0xFF203040;
constexpr int AutoSizeCount = 1000;
const UnicodeString ViewName = u"labels";

std::string LabelText(int I) {
  static const char* const Words[] = {"Track", "Album", "Artist", "Volume", "Playlist", "Time"};
  return std::string(Words[I % 6]) + " " + std::to_string(I) + " of the view";
}

// The view: a container holding the grid of labels; every tenth one shadowed when Shadowed.
std::string GenerateView(bool Shadowed) {
  std::string Out = "<com.orvo.skinengine.controls.SkinnedContainer name=\"_root\">\n";
  for (int I = 0; I < LabelCount; ++I) {
    const int X = (I % Columns) * CellWidth, Y = (I / Columns) * CellHeight;
    Out += "\t<com.orvo.skinengine.controls.SkinnedLabel name=\"_l" + std::to_string(I) +
           "\" placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " +
           std::to_string(Y) + " 0 0\" placement_size=\"" + std::to_string(CellWidth) + " " +
           std::to_string(CellHeight) + "\" text=\"" + LabelText(I) + "\" text_size=\"" +
           std::to_string(TextSize) + "\" text_align=\"" + std::to_string(I % 3) + "\" text_align_vert=\"" +
           std::to_string(I / 3 % 3) + "\" text_color=\"255 32 48 64\" text_padding=\"0 0 0 0\"";
    if (Shadowed && I % 10 == 0) Out += " shadow=\"255 0 0 0\" shadowX=\"1\" shadowY=\"1\" shadowR=\"2\"";
    Out += "/>\n";
  }
  return Out + "</com.orvo.skinengine.controls.SkinnedContainer>\n";
}

struct TView {
  TOwned<TEKOSkin> Skin;
  TOwned<TEKOBaseControl> Root;
};

std::unique_ptr<TView> Plain, Shadowed;

std::unique_ptr<TView> LoadView(bool WithShadows) {
  auto View = std::make_unique<TView>();
  View->Skin = MakeOwned<TEKOSkin>();
  const std::string Text = GenerateView(WithShadows);
  TMemoryStream* Member =
      View->Skin->Files()->OpenWrite(TEKOViewTarget::GetFileName(ViewName, TEKOViewTarget::Default()));
  Member->WriteBuffer(Text.data(), Int64(Text.size()));
  Member->SetPosition(0);
  TEKOSkinFiler Filer(View->Skin.get(), TEKOViewTarget::Default());
  TEKOViewTarget Target = Filer.Target();
  View->Root.reset(TEKOBaseControl::LoadView(&Filer, ViewName, nullptr, nullptr, Target));
  View->Root->SetBounds(TRect(0, 0, ViewWidth, ViewHeight));
  View->Root->Realign();
  return View;
}

TEKOSkinnedLabel* LabelAt(const TView& View, int I) {
  return static_cast<TEKOSkinnedLabel*>(View.Root->Controls(I));
}

TAlignment HorzOf(int I) {
  static const TAlignment A[] = {taLeftJustify, taCenter, taRightJustify};
  return A[I % 3];
}

TVerticalAlignment VertOf(int I) {
  static const TVerticalAlignment A[] = {taAlignTop, taVerticalCenter, taAlignBottom};
  return A[I / 3 % 3];
}

TRect CellOf(int I) {
  const int X = (I % Columns) * CellWidth, Y = (I / Columns) * CellHeight;
  return TRect(X, Y, X + CellWidth, Y + CellHeight);
}

void PaintView(benchmark::State& State, const TView& View) {
  TOwned<TOXCDib> Target = TOXCDib::Create(ViewWidth, ViewHeight);
  TOXCCairoRender Render;
  for (auto _ : State) {
    Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
    View.Root->Draw(&Render);
    Render.EndPaint();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}

// ---------------------------------------------------------------------------------------------
void Ours_PaintLabels(benchmark::State& State) {
  PaintView(State, *Plain);
}
BENCHMARK(Ours_PaintLabels)->Unit(benchmark::kMillisecond);

void Ours_PaintLabelsShadowed(benchmark::State& State) {
  PaintView(State, *Shadowed);
}
BENCHMARK(Ours_PaintLabelsShadowed)->Unit(benchmark::kMillisecond);

void Ours_RenderDrawText(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(ViewWidth, ViewHeight);
  TOXCCairoRender Render;
  std::vector<UnicodeString> Texts;
  for (int I = 0; I < LabelCount; ++I)
    Texts.push_back(UTF8ToString(LabelText(I)));
  TFont Font;
  Font.SetHeight(-TextSize);
  for (auto _ : State) {
    Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
    for (int I = 0; I < LabelCount; ++I)
      Render.DrawText(Texts[size_t(I)], CellOf(I), TextColor, &Font, HorzOf(I), VertOf(I), false);
    Render.EndPaint();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Ours_RenderDrawText)->Unit(benchmark::kMillisecond);

void Peer_CairoGlyphs(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(ViewWidth, ViewHeight);
  cairo_surface_t* Surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Target->Colors()),
                                          CAIRO_FORMAT_ARGB32, ViewWidth, ViewHeight, ViewWidth * 4);
  cairo_t* C = cairo_create(Surface);
  cairo_select_font_face(C, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(C, TextSize);
  cairo_scaled_font_t* Font = cairo_scaled_font_reference(cairo_get_scaled_font(C));
  cairo_font_extents_t Extents;
  cairo_scaled_font_extents(Font, &Extents);
  std::vector<std::string> Texts;
  for (int I = 0; I < LabelCount; ++I)
    Texts.push_back(LabelText(I));
  for (auto _ : State) {
    cairo_set_source_rgba(C, 32 / 255.0, 48 / 255.0, 64 / 255.0, 1);
    for (int I = 0; I < LabelCount; ++I) {
      const std::string& Text = Texts[size_t(I)];
      const TRect R = CellOf(I);
      cairo_text_extents_t Size;
      cairo_scaled_font_text_extents(Font, Text.c_str(), &Size);
      double X = R.Left, Y = R.Top + Extents.ascent;
      if (HorzOf(I) == taCenter) X += (R.Width() - Size.x_advance) / 2;
      if (HorzOf(I) == taRightJustify) X += R.Width() - Size.x_advance;
      if (VertOf(I) == taVerticalCenter) Y += (R.Height() - Extents.height) / 2;
      if (VertOf(I) == taAlignBottom) Y += R.Height() - Extents.height;
      cairo_glyph_t* Glyphs = nullptr;
      int Count = 0;
      cairo_scaled_font_text_to_glyphs(Font, X, Y, Text.c_str(), int(Text.size()), &Glyphs, &Count, nullptr,
                                       nullptr, nullptr);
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
BENCHMARK(Peer_CairoGlyphs)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
std::unique_ptr<TView> AutoSized;

std::string AutoSizeText(int I) {
  std::string Text = "Auto " + std::to_string(I);
  while (Text.size() < size_t(10 + I % 31))
    Text += " word";
  return Text.substr(0, size_t(10 + I % 31));
}

std::unique_ptr<TView> MakeAutoSized() {
  auto View = std::make_unique<TView>();
  View->Skin = MakeOwned<TEKOSkin>();
  View->Root = TEKOBaseControl::CreateOfClass(TEKOSkinnedContainer::StaticClass(), View->Skin.get(), nullptr);
  View->Root->SetBounds(TRect(0, 0, ViewWidth, ViewHeight));
  for (int I = 0; I < AutoSizeCount; ++I) {
    auto* Label = static_cast<TEKOSkinnedLabel*>(
        TEKOBaseControl::CreateChild(TEKOSkinnedLabel::StaticClass(), View->Root.get(), u"_a" + IntToStr(I)));
    Label->SetTextSize(TextSize);
    Label->SetText(UTF8ToString(AutoSizeText(I)));
    Label->SetAutoSize(true);
  }
  return View;
}

void Ours_AutoSize(benchmark::State& State) {
  for (auto _ : State)
    for (int I = 0; I < AutoSizeCount; ++I)
      benchmark::DoNotOptimize(static_cast<TEKOSkinnedLabel*>(AutoSized->Root->Controls(I))->CalcAutoSize());
}
BENCHMARK(Ours_AutoSize)->Unit(benchmark::kMillisecond);

void Peer_MeasureText(benchmark::State& State) {
  std::vector<UnicodeString> Texts;
  for (int I = 0; I < AutoSizeCount; ++I)
    Texts.push_back(UTF8ToString(AutoSizeText(I)));
  MeasureOnPaintRender(State, Texts, TextSize);
}
BENCHMARK(Peer_MeasureText)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
int Prepare() {
  Plain = LoadView(false);
  Shadowed = LoadView(true);
  AutoSized = MakeAutoSized();
  for (const TView* View : {Plain.get(), Shadowed.get()}) {
    if (View->Root->ControlCount() != LabelCount) {
      std::fprintf(stderr, "the view holds %d controls, not %d\n", int(View->Root->ControlCount()),
                   LabelCount);
      return 1;
    }
    for (int I = 0; I < LabelCount; ++I) {
      const TEKOSkinnedLabel* Label = LabelAt(*View, I);
      if (Label->ClassType() != TEKOSkinnedLabel::StaticClass() ||
          Label->Text() != UTF8ToString(LabelText(I)) || Label->TextSize() != TextSize ||
          static_cast<int>(Label->TextAlign()) != I % 3 ||
          static_cast<int>(Label->TextAlignVert()) != I / 3 % 3 || Label->Bounds() != CellOf(I)) {
        std::fprintf(stderr, "label %d was not read as written\n", I);
        return 1;
      }
    }
  }
  return 0;
}

void Finish() {
  AutoSized.reset();
  Shadowed.reset();
  Plain.reset();
}

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration: both sides draw DejaVu Sans.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  setenv("OXC_BACKEND", "headless", 1);
  const std::string Peer =
      std::string("cairo ") + cairo_version_string() + " glyphs; the render's own DrawText and MeasureText";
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
