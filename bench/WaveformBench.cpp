// The waveform slider of the skin model repainted through the cairo back end against plain cairo
// filling the same rounded rectangles:
// - Ours_WaveformRepaint: a seek bar 1000 x 48 with bars 3 wide, 2 apart and corners of 1 (200
//   bars), its path built by the first paint before timing; each repaint opens a session on a DIB,
//   draws the control (its clip, the right part and the left part each clipped and filled from
//   the kept path in its colour) and ends the session;
// - Cairo_PreparedPath: the same 200 rounded rectangles, made once with cairo's own path calls and
//   copied out as a prepared path; each repaint makes a context over the same DIB's pixels, clips
//   to the bounds and, for each part, clips to it, appends the prepared path and fills it in the
//   part's colour.
// Before timing the program checks that both sides leave the same pixels (within one step of
// antialiasing per channel) and ends if they do not. Goal: the first at most 1.1 times the
// second; report the ratio of the medians with the spread of the repetitions.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "SkinBenchSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Integer Width = 1000;
constexpr Integer Height = 48;
constexpr Integer Thickness = 3;
constexpr Integer Gap = 2;
constexpr Integer Radius = 1;
constexpr TAlphaColor BackColor = 0xFF808890u;
constexpr TAlphaColor ProgressColor = 0xFFE04020u;

// The samples both sides draw: fixed, so that every run paints the same bars.
Integer NextSample(Integer Range) {
  static uint32_t State = 12345;
  State = State * 1664525u + 1013904223u;
  return static_cast<Integer>((State >> 8) % static_cast<uint32_t>(Range));
}

struct TFixture {
  TFixture() {
    TEKOWaveformRandomSource Previous = SetEKOWaveformRandomSource(NextSample);
    TOwned<TEKOBaseControl> Control =
        TEKOBaseControl::CreateOfClass(TEKOSkinnedWaveformSlider::StaticClass(), &Skin, nullptr);
    SetEKOWaveformRandomSource(std::move(Previous));
    Slider.reset(static_cast<TEKOSkinnedWaveformSlider*>(Control.release()));
    Slider->SetThickness(Thickness);
    Slider->SetGap(Gap);
    Slider->SetRadius(Radius);
    Slider->SetSkinBackground(nullptr);
    Slider->SetSkinProgress(nullptr);
    Slider->WaveformColor()->Value()->SetColor(BackColor);
    Slider->WaveformColorProgress()->Value()->SetColor(ProgressColor);
    Slider->SetBounds(TRect(0, 0, Width, Height));
  }
  TEKOSkin Skin;
  TOwned<TEKOSkinnedWaveformSlider> Slider;
};

void PaintOurs(TOXCCairoRender& Render, TOXCDib* Target, TEKOSkinnedWaveformSlider* Slider) {
  Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
  Slider->Draw(&Render);
  Render.EndPaint();
}

// The bars as the slider's rule lays them out, as rounded rectangles in cairo's own path calls:
// the four corners as quarter circles, clockwise from the top edge.
cairo_path_t* PreparePath(const TEKOSkinnedWaveformSlider* Slider) {
  cairo_surface_t* Scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* C = cairo_create(Scratch);
  const Integer Half = Height / 2;
  for (Integer X = 0; X < Width; X += Thickness + Gap) {
    const Integer Index = oxMulDiv(X, EKOWaveformSampleCount - 1, Width);
    const double A = std::nearbyint(double(Half) * Slider->Samples()[size_t(Index)]);
    const double L = X, R = X + Thickness, T = Half - A, B = Half + A;
    const double RX = std::min<double>(Radius, (R - L) / 3), RY = std::min<double>(Radius, (B - T) / 3);
    if (RX <= 0.0001 || RY <= 0.0001) {
      cairo_rectangle(C, L, T, R - L, B - T);
      continue;
    }
    cairo_new_sub_path(C);
    cairo_save(C);
    // Quarter ellipses of radii RX, RY at the four corners.
    auto Corner = [&](double CX, double CY, double From) {
      cairo_save(C);
      cairo_translate(C, CX, CY);
      cairo_scale(C, RX, RY);
      cairo_arc(C, 0, 0, 1, From, From + std::numbers::pi / 2);
      cairo_restore(C);
    };
    Corner(R - RX, T + RY, -std::numbers::pi / 2);
    Corner(R - RX, B - RY, 0);
    Corner(L + RX, B - RY, std::numbers::pi / 2);
    Corner(L + RX, T + RY, std::numbers::pi);
    cairo_restore(C);
    cairo_close_path(C);
  }
  cairo_path_t* Path = cairo_copy_path(C);
  cairo_destroy(C);
  cairo_surface_destroy(Scratch);
  return Path;
}

void SetColor(cairo_t* C, TAlphaColor Color) {
  cairo_set_source_rgba(C, ((Color >> 16) & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0,
                        (Color & 0xFF) / 255.0, (Color >> 24) / 255.0);
}

void PaintPeer(cairo_surface_t* Surface, const cairo_path_t* Path) {
  cairo_t* C = cairo_create(Surface);
  cairo_rectangle(C, 0, 0, Width, Height);
  cairo_clip(C);
  const Integer Middle = Width / 2;
  const struct {
    double Left, Right;
    TAlphaColor Color;
  } Parts[] = {{double(Middle), double(Width), BackColor}, {0, double(Middle), ProgressColor}};
  for (const auto& Part : Parts) {
    cairo_save(C);
    cairo_rectangle(C, Part.Left, 0, Part.Right - Part.Left, Height);
    cairo_clip(C);
    cairo_new_path(C);
    cairo_append_path(C, Path);
    SetColor(C, Part.Color);
    cairo_set_fill_rule(C, CAIRO_FILL_RULE_WINDING);
    cairo_fill(C);
    cairo_restore(C);
  }
  cairo_destroy(C);
  cairo_surface_flush(Surface);
}

// Both sides' pixels, within one step of antialiasing per channel, or the program ends.
void CheckSamePixels() {
  TFixture F;
  TOwned<TOXCDib> Ours = TOXCDib::Create(Width, Height);
  TOXCCairoRender Render;
  PaintOurs(Render, Ours.get(), F.Slider.get());
  TOwned<TOXCDib> Theirs = TOXCDib::Create(Width, Height);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Theirs->Colors()), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  cairo_path_t* Path = PreparePath(F.Slider.get());
  PaintPeer(Surface, Path);
  cairo_path_destroy(Path);
  cairo_surface_destroy(Surface);
  Integer Differ = 0, Painted = 0;
  for (Integer I = 0; I < Width * Height; ++I) {
    const TOXCPixel32& A = Ours->Colors()[I];
    const TOXCPixel32& B = Theirs->Colors()[I];
    if (A.A) ++Painted;
    if (std::abs(A.A - B.A) > 1 || std::abs(A.R - B.R) > 1 || std::abs(A.G - B.G) > 1 ||
        std::abs(A.B - B.B) > 1)
      ++Differ;
  }
  if (Differ != 0 || Painted == 0) {
    std::fprintf(stderr, "The two sides paint differently: %d pixels differ, %d painted\n", Differ, Painted);
    std::exit(1);
  }
}

void Ours_WaveformRepaint(benchmark::State& State) {
  TFixture F;
  TOwned<TOXCDib> Target = TOXCDib::Create(Width, Height);
  TOXCCairoRender Render;
  // The first paint builds the path; the timed ones reuse it.
  PaintOurs(Render, Target.get(), F.Slider.get());
  for (auto _ : State) {
    PaintOurs(Render, Target.get(), F.Slider.get());
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Ours_WaveformRepaint)->Unit(benchmark::kMicrosecond);

void Cairo_PreparedPath(benchmark::State& State) {
  TFixture F;
  TOwned<TOXCDib> Target = TOXCDib::Create(Width, Height);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Target->Colors()), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  cairo_path_t* Path = PreparePath(F.Slider.get());
  for (auto _ : State) {
    PaintPeer(Surface, Path);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_path_destroy(Path);
  cairo_surface_destroy(Surface);
}
BENCHMARK(Cairo_PreparedPath)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("cairo ") + cairo_version_string();
  return oxSkinBenchMain(argc, argv, Peer.c_str(), [] {
    CheckSamePixels();
    return 0;
  });
}
