// A list of 500 playlist rows through the skin model against cairo drawing the same rectangles and
// texts itself:
// - Ours_PlaylistRows: a navigator list view holding 500 rows, each loaded by AddItem from a view
//   file of its own (a container with a background, holding a playlist item with a time and a
//   queue area), laid out (SetBounds of the list, which places every row and lays its content out)
//   and painted by TEKOBaseControl::Draw through the cairo render back end, one paint session on a
//   480 x 20,000 DIB per run;
// - Cairo_PlaylistRows: the same 500 background rectangles and 2,000 texts (time and queue right-
//   aligned, the two title lines left-aligned, every one centred vertically in its box, in DejaVu
//   Sans of the rows' pixel sizes) drawn by plain cairo calls on an image surface over a DIB of
//   the same size: the rectangles worked out in the loop, the texts already in UTF-8, the font face
//   selected once, its extents taken once per size (goal: ours at most 1.5 times).
// Before timing the program draws each side once on a DIB of its own and ends when the two differ
// in more than 2 % of their pixels, so that both sides draw the same picture. Report the ratio of
// the Ours_ median to the Cairo_ median, with the spread of the repetitions.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SkinBenchSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Integer RowCount = 500;
constexpr Integer RowHeight = 40;
constexpr Integer ListWidth = 480;
constexpr Integer ListHeight = RowCount * RowHeight;
constexpr Integer TimeWidth = 60;
constexpr Integer QueueWidth = 40;
// Line 1, line 2, time, queue.
constexpr Integer Sizes[] = {14, 11, 11, 11};
constexpr TAlphaColor TextColors[] = {0xFF202020u, 0xFF606060u, 0xFF204080u, 0xFF802020u};

TAlphaColor RowColor(Integer I) {
  return I % 2 ? 0xFFF0F0F0u : 0xFFE0E8F0u;
}

std::string ColorText(TAlphaColor C) {
  return std::to_string(C >> 24) + " " + std::to_string((C >> 16) & 0xFF) + " " +
         std::to_string((C >> 8) & 0xFF) + " " + std::to_string(C & 0xFF);
}

std::string RowView(Integer I) {
  const std::string Prefix = "com.orvo.skinengine.controls.";
  return "<" + Prefix + "SkinnedContainer name=\"_row" + std::to_string(I) +
         "\" placement_anchors=\"1 1 1 0\" placement_height=\"" + std::to_string(RowHeight) +
         "\" background_color=\"" + ColorText(RowColor(I)) + "\"><" + Prefix +
         "SkinnedPlaylistItem name=\"_item" + std::to_string(I) +
         "\" placement_anchors=\"1 1 1 1\" line1_text_size=\"" + std::to_string(Sizes[0]) +
         "\" line2_text_size=\"" + std::to_string(Sizes[1]) + "\" time1_text_size=\"" +
         std::to_string(Sizes[2]) + "\" queue_text_size=\"" + std::to_string(Sizes[3]) +
         "\" line1_text_color=\"" + ColorText(TextColors[0]) + "\" line2_text_color=\"" +
         ColorText(TextColors[1]) + "\" time1_text_color=\"" + ColorText(TextColors[2]) +
         "\" queue_text_color=\"" + ColorText(TextColors[3]) + "\" time_area_size=\"" +
         std::to_string(TimeWidth) + "\" queue_area_size=\"" + std::to_string(QueueWidth) + "\"/></" +
         Prefix + "SkinnedContainer>";
}

// The skin with the 500 row views and the list holding them.
struct TOurs {
  TOurs() {
    for (Integer I = 0; I < RowCount; ++I) {
      const std::string Text = RowView(I);
      TMemoryStream* Member = Skin.Files()->OpenWrite(u"views\\row" + IntToStr(I) + u".xml");
      Member->WriteBuffer(Text.data(), Int64(Text.size()));
    }
    List.reset(static_cast<TEKOSkinnedCustomListView*>(
        TEKOBaseControl::CreateOfClass(TEKOSkinnedNavigatorListView::StaticClass(), &Skin, nullptr)
            .release()));
    for (Integer I = 0; I < RowCount; ++I)
      List->AddItem(&Filer, u"row" + IntToStr(I));
  }
  void Draw(TOXC2DRender& Render, TOXCDib& Target) {
    List->SetBounds(TRect(0, 0, ListWidth, ListHeight));
    Render.BeginPaintDC(Target.Handle(), Target.ClientRect());
    List->Draw(&Render);
    Render.EndPaint();
  }

  TEKOSkin Skin;
  TEKOSkinFiler Filer{&Skin, TEKOViewTarget::Default()};
  TOwned<TEKOSkinnedCustomListView> List;
};

void SetSource(cairo_t* C, TAlphaColor Color) {
  cairo_set_source_rgba(C, ((Color >> 16) & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0,
                        (Color & 0xFF) / 255.0, (Color >> 24) / 255.0);
}

// The plain side: a context over the DIB, the face selected once, the extents of each size.
struct TPlain {
  explicit TPlain(TOXCDib& Target)
      : Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Target.Colors()),
                                                    CAIRO_FORMAT_ARGB32, Target.Width(), Target.Height(),
                                                    Target.Width() * 4)),
        C(cairo_create(Surface)) {
    cairo_select_font_face(C, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (Integer I = 0; I < 4; ++I) {
      cairo_set_font_size(C, Sizes[I]);
      cairo_font_extents(C, &Extents[I]);
    }
  }
  ~TPlain() {
    cairo_destroy(C);
    cairo_surface_destroy(Surface);
  }
  TPlain(const TPlain&) = delete;
  TPlain& operator=(const TPlain&) = delete;

  void Text(Integer Area, const char* Utf8, double Left, double Top, double Right, double Bottom,
            bool AlignRight) {
    cairo_set_font_size(C, Sizes[Area]);
    double X = Left;
    if (AlignRight) {
      cairo_text_extents_t E;
      cairo_text_extents(C, Utf8, &E);
      X = Right - E.x_advance;
    }
    // Centred as the render's text layout centres: the line height to a tenth of a pixel, the top
    // truncated.
    const cairo_font_extents_t& F = Extents[Area];
    const double Height = std::nearbyint(F.height * 10) / 10;
    SetSource(C, TextColors[Area]);
    cairo_move_to(C, X, std::trunc((Top + Bottom - Height) * 0.5) + Height - F.descent);
    cairo_show_text(C, Utf8);
  }

  void Draw() {
    for (Integer I = 0; I < RowCount; ++I) {
      const double Top = I * RowHeight, Bottom = Top + RowHeight;
      SetSource(C, RowColor(I));
      cairo_rectangle(C, 0, Top, ListWidth, RowHeight);
      cairo_fill(C);
      const double BandTop = Top + RowHeight / 4, BandBottom = BandTop + RowHeight / 2;
      Text(2, "1:23:45", ListWidth - TimeWidth, BandTop, ListWidth, BandBottom, true);
      Text(3, "[99+]", ListWidth - TimeWidth - QueueWidth, BandTop, ListWidth - TimeWidth, BandBottom, true);
      const double Right = ListWidth - TimeWidth - QueueWidth;
      Text(0, "Artist - Title", 0, Top, Right, Top + RowHeight / 2, false);
      Text(1, "Some additional information", 0, Top + RowHeight / 2, Right, Bottom, false);
    }
    cairo_surface_flush(Surface);
  }

  cairo_surface_t* Surface;
  cairo_t* C;
  cairo_font_extents_t Extents[4];
};

void Ours_PlaylistRows(benchmark::State& State) {
  TOurs Ours;
  TOwned<TOXCDib> Target = TOXCDib::Create(ListWidth, ListHeight);
  TOXCCairoRender Render;
  for (auto _ : State) {
    Ours.Draw(Render, *Target);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Ours_PlaylistRows)->Unit(benchmark::kMillisecond);

void Cairo_PlaylistRows(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(ListWidth, ListHeight);
  TPlain Plain(*Target);
  for (auto _ : State) {
    Plain.Draw();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Cairo_PlaylistRows)->Unit(benchmark::kMillisecond);

// Both sides once; the share of pixels in which they differ by more than a little.
int CheckSamePicture() {
  TOwned<TOXCDib> A = TOXCDib::Create(ListWidth, ListHeight);
  TOwned<TOXCDib> B = TOXCDib::Create(ListWidth, ListHeight);
  {
    TOurs Ours;
    TOXCCairoRender Render;
    Ours.Draw(Render, *A);
  }
  {
    TPlain Plain(*B);
    Plain.Draw();
  }
  const size_t Count = size_t(ListWidth) * ListHeight;
  size_t Differ = 0, Untouched = 0;
  const TOXCPixel32* PA = A->Colors();
  const TOXCPixel32* PB = B->Colors();
  for (size_t I = 0; I < Count; ++I) {
    const int D = std::abs(PA[I].R - PB[I].R) + std::abs(PA[I].G - PB[I].G) + std::abs(PA[I].B - PB[I].B) +
                  std::abs(PA[I].A - PB[I].A);
    if (D > 48) ++Differ;
    if (PA[I].A == 0) ++Untouched;
  }
  const double Share = double(Differ) / double(Count);
  std::fprintf(stderr, "pixels differing: %.3f %%, left empty by ours: %zu\n", Share * 100, Untouched);
  if (Share > 0.02 || Untouched > 0) {
    std::fprintf(stderr, "the two sides do not draw the same picture\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration: both sides draw DejaVu Sans.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  const std::string Peer = std::string("cairo ") + cairo_version_string();
  return oxSkinBenchMain(argc, argv, Peer.c_str(), [] { return CheckSamePicture(); });
}
