// The image display of the skin model through the cairo back end against plain cairo on the same
// pixels. The display is 512 x 512, square, without padding, background or covers, showing a
// picture of 512 x 512 with blur 20, so that it paints through its composition; the target is a
// DIB of the same size.
// - Ours_Repaint: the display drawn in one paint session with its composition cached (made before
//   timing), against Peer_Repaint: a cairo context made over the target's pixels and the same
//   composed pixels painted from a cairo image surface prepared beforehand (goal: at most 1.1
//   times);
// - Ours_FirstPaint: the same paint with the cache dropped before each one (a change report), so
//   that the composition is made again: the DIB (the memory the dropped one leaves, cleared), the
//   picture drawn into it, the stack blur of radius 20, the render image, the paint; against
//   Peer_FirstPaint: the stack blur of a copy of that composition's unblurred pixels (copied in,
//   then TOXCBaseDib.Blur (20)) plus the cairo paint of Peer_Repaint from a surface over the
//   blurred pixels (goal: at most 1.2 times).
// Before timing the program checks that both sides leave the same pixels on the target and ends
// if they do not. Report the ratio of each Ours_ median to its peer's, with the spread of the
// repetitions.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SkinBenchSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Integer Side = 512;
constexpr Integer Radius = 20;

// An opaque picture with detail everywhere, so that the blur has work on every pixel.
TOwned<TOXCImage> MakePicture() {
  std::vector<TOXCPixel32> Pixels(size_t(Side) * Side);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      Pixels[size_t(Y) * Side + X] = {Byte((X * 7 + Y) & 0xFF), Byte((Y * 5) & 0xFF), Byte((X ^ Y) & 0xFF),
                                      255};
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromBits(Pixels.data(), Side, Side, afPremultiplied);
  return Image;
}

// The display and everything it paints with.
struct TScene {
  TEKOSkin Skin;
  TOwned<TOXCImage> Picture = MakePicture();
  TOwned<TEKOSkinnedImageDisplay> Display;
  TOwned<TOXCDib> Target = TOXCDib::Create(Side, Side);
  TOXCCairoRender Render;

  TScene() {
    TOwned<TEKOBaseControl> Control =
        TEKOBaseControl::CreateOfClass(TEKOSkinnedImageDisplay::StaticClass(), &Skin, nullptr);
    Display.reset(static_cast<TEKOSkinnedImageDisplay*>(Control.release()));
    Display->SetBlur(Radius);
    Display->SetPicture(Picture.get());
    Display->SetBounds(TRect(0, 0, Side, Side));
  }
  ~TScene() { Display->SetPicture(nullptr); }

  void Paint() {
    Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
    Display->Draw(&Render);
    Render.EndPaint();
  }
};

// The peer's side: a cairo surface over the target's pixels, and the paint of a source surface.
struct TPeer {
  TOwned<TOXCDib> Target = TOXCDib::Create(Side, Side);
  cairo_surface_t* TargetSurface = Over(Target.get());

  static cairo_surface_t* Over(TOXCBaseDib* Dib) {
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Dib->Colors()),
                                               CAIRO_FORMAT_ARGB32, Dib->Width(), Dib->Height(),
                                               Dib->Width() * 4);
  }
  ~TPeer() { cairo_surface_destroy(TargetSurface); }

  void Paint(cairo_surface_t* Source) {
    cairo_t* Cr = cairo_create(TargetSurface);
    cairo_set_source_surface(Cr, Source, 0, 0);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_flush(TargetSurface);
  }
};

// The composition's pixels before the blur: the picture drawn into a DIB as the display draws it.
TOwned<TOXCDib> Unblurred(TOXCImage* Picture) {
  TOwned<TOXCDib> Dib = TOXCDib::Create(Side, Side);
  Picture->Draw(Dib->Canvas(), Dib->ClientRect());
  return Dib;
}

void Ours_Repaint(benchmark::State& State) {
  TScene Scene;
  Scene.Paint();
  for (auto _ : State) {
    Scene.Paint();
    benchmark::DoNotOptimize(Scene.Target->Colors());
  }
  if (Scene.Display->CompositionsMade() != 1) State.SkipWithError("the cache was not kept");
}

void Peer_Repaint(benchmark::State& State) {
  TScene Scene;
  Scene.Paint();
  TPeer Peer;
  cairo_surface_t* Source = TPeer::Over(const_cast<TOXCDib*>(Scene.Display->Composition()));
  for (auto _ : State) {
    Peer.Paint(Source);
    benchmark::DoNotOptimize(Peer.Target->Colors());
  }
  cairo_surface_destroy(Source);
}

void Ours_FirstPaint(benchmark::State& State) {
  TScene Scene;
  for (auto _ : State) {
    Scene.Display->Changed(ckProperty);
    Scene.Paint();
    benchmark::DoNotOptimize(Scene.Target->Colors());
  }
}

void Peer_FirstPaint(benchmark::State& State) {
  TOwned<TOXCImage> Picture = MakePicture();
  TOwned<TOXCDib> Source = Unblurred(Picture.get());
  TOXCBaseDib Work(Side, Side);
  cairo_surface_t* Surface = TPeer::Over(&Work);
  TPeer Peer;
  for (auto _ : State) {
    std::memcpy(Work.Colors(), Source->Colors(), size_t(Side) * Side * sizeof(TOXCPixel32));
    Work.Blur(Radius);
    cairo_surface_mark_dirty(Surface);
    Peer.Paint(Surface);
    benchmark::DoNotOptimize(Peer.Target->Colors());
  }
  cairo_surface_destroy(Surface);
}

// Both sides of a first paint leave the same pixels.
bool SameResult() {
  TScene Scene;
  Scene.Paint();
  TOwned<TOXCDib> Source = Unblurred(Scene.Picture.get());
  Source->Blur(Radius);
  TPeer Peer;
  cairo_surface_t* Surface = TPeer::Over(Source.get());
  Peer.Paint(Surface);
  cairo_surface_destroy(Surface);
  return std::memcmp(Scene.Target->Colors(), Peer.Target->Colors(),
                     size_t(Side) * Side * sizeof(TOXCPixel32)) == 0;
}

BENCHMARK(Ours_Repaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_Repaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_FirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_FirstPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("cairo ") + cairo_version_string();
  return oxSkinBenchMain(argc, argv, Peer.c_str(), [] {
    if (!SameResult()) {
      std::fprintf(stderr, "the display and the peer leave different pixels\n");
      return 1;
    }
    return 0;
  });
}
