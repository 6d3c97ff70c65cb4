// Nine-patch textures of the skin model through the GDI+ back end against plain cairo calls on the
// same pixels:
// - Gdiplus_NinePatchTextures: 10,000 draws of one atlas texture with sizing margins on a 1024 x 768
//   DIB in one paint session, each at another place and size, so that every draw splits, looks
//   its tint up and draws nine parts from the atlas;
// - Cairo_NinePatchImages: the same nine parts of each draw (split once, before timing), each filled
//   from a sub-surface of a cairo surface over the same atlas pixels, padded at its edges and scaled
//   to its target, as an image draw of a source rectangle paints.
// Both sides use bilinear filtering, the render's default. Goal: the first at most 1.3 times the
// second; report the ratio of the medians.
#include <cairo.h>

#include <array>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"
#include "SkinBenchSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Integer DrawCount = 10000;
constexpr Integer TargetWidth = 1024;
constexpr Integer TargetHeight = 768;
constexpr Integer AtlasSide = 256;
constexpr Integer PlaceCount = 97;  // places and sizes cycle with a period prime to the draw count
const TRect Place(64, 32, 112, 80);
const TRect Margins(8, 10, 8, 10);

// The atlas: opaque and translucent stripes, premultiplied, so that blending has work to do.
std::vector<TOXCPixel32> AtlasPixels() {
  std::vector<TOXCPixel32> Pixels(size_t(AtlasSide) * AtlasSide);
  for (Integer Y = 0; Y < AtlasSide; ++Y)
    for (Integer X = 0; X < AtlasSide; ++X) {
      const Byte A = (X / 8 + Y / 8) % 3 == 0 ? 128 : 255;
      const Byte V = static_cast<Byte>((X * 7 + Y * 3) % 256);
      Pixels[size_t(Y) * AtlasSide + X] = {static_cast<Byte>(V * A / 255),
                                           static_cast<Byte>((255 - V) * A / 255), static_cast<Byte>(A / 2),
                                           A};
    }
  return Pixels;
}

TRect TargetOf(Integer I) {
  const Integer K = I % PlaceCount;
  const Integer W = 40 + (K * 13) % 120, H = 30 + (K * 7) % 90;
  const Integer X = (K * 37) % (TargetWidth - W), Y = (K * 53) % (TargetHeight - H);
  return TRect(X, Y, X + W, Y + H);
}

void Gdiplus_NinePatchTextures(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TargetWidth, TargetHeight);
  const std::vector<TOXCPixel32> Pixels = AtlasPixels();
  TEKOSkin Skin;
  Skin.Texture()->LoadFromBits(Pixels.data(), AtlasSide, AtlasSide, afPremultiplied);
  TEKOTexture Texture(&Skin);
  Texture.Place()->SetRect(Place);
  Texture.SizingMargins()->SetRect(Margins);
  TOXCGdiplusRender Render;
  for (auto _ : State) {
    Render.BeginPaint(Target->Handle());
    for (Integer I = 0; I < DrawCount; ++I)
      Texture.Draw(&Render, TargetOf(I));
    Render.EndPaint();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Gdiplus_NinePatchTextures)->Unit(benchmark::kMillisecond);

void Cairo_NinePatchImages(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TargetWidth, TargetHeight);
  std::vector<TOXCPixel32> Pixels = AtlasPixels();
  cairo_surface_t* Surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Target->Colors()),
                                          CAIRO_FORMAT_ARGB32, TargetWidth, TargetHeight, TargetWidth * 4);
  cairo_surface_t* Atlas =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels.data()),
                                          CAIRO_FORMAT_ARGB32, AtlasSide, AtlasSide, AtlasSide * 4);
  struct TPair {
    TRect Target, Source;
  };
  std::vector<std::array<TPair, 9>> Draws(PlaceCount);
  const TRect Reference(0, 0, Place.Width(), Place.Height());
  TOXCNinePatchRects Sources;
  oxCalculateNinePatchRects(Sources, Margins, Place, isStretch, Place);
  for (Integer K = 0; K < PlaceCount; ++K) {
    TOXCNinePatchRects Targets;
    oxCalculateNinePatchRects(Targets, Margins, TargetOf(K), isStretch, Reference);
    for (size_t P = 0; P < 9; ++P)
      Draws[size_t(K)][P] = {Targets[P], Sources[P]};
  }
  for (auto _ : State) {
    cairo_t* C = cairo_create(Surface);
    for (Integer I = 0; I < DrawCount; ++I)
      for (const TPair& Part : Draws[size_t(I % PlaceCount)]) {
        const TRect& T = Part.Target;
        const TRect& S = Part.Source;
        if (T.IsEmpty() || S.IsEmpty()) continue;
        // The part alone, padded at its edges: a stretched part never samples its neighbours in the
        // atlas, as an image draw of a source rectangle does not.
        cairo_surface_t* Sub =
            cairo_surface_create_for_rectangle(Atlas, S.Left, S.Top, S.Width(), S.Height());
        cairo_pattern_t* Pattern = cairo_pattern_create_for_surface(Sub);
        cairo_surface_destroy(Sub);
        cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(Pattern, CAIRO_FILTER_BILINEAR);
        const double SX = double(S.Width()) / T.Width(), SY = double(S.Height()) / T.Height();
        cairo_matrix_t M;
        cairo_matrix_init(&M, SX, 0, 0, SY, -T.Left * SX, -T.Top * SY);
        cairo_pattern_set_matrix(Pattern, &M);
        cairo_set_source(C, Pattern);
        cairo_pattern_destroy(Pattern);
        cairo_rectangle(C, T.Left, T.Top, T.Width(), T.Height());
        cairo_fill(C);
      }
    cairo_destroy(C);
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_surface_destroy(Atlas);
  cairo_surface_destroy(Surface);
}
BENCHMARK(Cairo_NinePatchImages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("cairo ") + cairo_version_string();
  return oxSkinBenchMain(argc, argv, Peer.c_str(), [] { return 0; });
}
