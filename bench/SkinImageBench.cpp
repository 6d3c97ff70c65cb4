// Skin images against the libraries doing the same work on the same pixels.
//
// Drawing: a 64 x 64 frame with nine-slice margins of 10 at constant alpha 200 into 512 x 512,
// against pixman compositing the same nine parts (OVER through a solid mask of alpha 200, each part
// scaled by a transform with the NEAREST filter); and an 8 x 8 frame tiled into 512 x 512 (4,096
// tiles, so ours pre-tiles into a temporary DIB and blends once), against pixman compositing every
// tile OVER at its place. Both frames have varying alpha, so neither side can copy instead of
// blend. Every iteration starts from the same opaque target pixels, restored outside the timing.
//
// Dormant pixels: loading a 2,048 x 2,048 image from its "bitz" stream and drawing it (which
// unpacks it) against zlib's uncompress of the same compressed bytes; and packing the image's pixels
// (MakeDormant) against compress2 at level 1, the level the images pack at from the start. The
// picture is opaque, made of gradients with noise in the low bits, so that it packs about as well
// as a real texture.
//
// Report the ratio of each Ours_ case to its peer case.
#include "BenchMain.h"

#include <pixman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "graphics/OXC.Graphics.Startup.h"

namespace {

constexpr Integer TargetSide = 512;
constexpr Integer BigSide = 2048;
constexpr Integer Margin = 10;
constexpr Byte NineSliceAlpha = 200;

// A DIB with its canvas and a pixman image over the same pixels, and the pixels to start from.
struct TTarget {
  explicit TTarget(Integer Side) : Dib(Side, Side) {
    Image = pixman_image_create_bits(PIXMAN_a8r8g8b8, Side, Side, reinterpret_cast<uint32_t*>(Dib.Colors()),
                                     Side * 4);
    for (Integer I = 0; I < Side * Side; ++I)
      Dib.Colors()[I] = {Byte(I), Byte(I >> 3), Byte(I >> 6), 255};
    Start.assign(Dib.Colors(), Dib.Colors() + Dib.ColorCount());
  }
  ~TTarget() { pixman_image_unref(Image); }
  void Restore() { std::memcpy(Dib.Colors(), Start.data(), Start.size() * sizeof(TOXCPixel32)); }

  TOXCDib Dib;
  pixman_image_t* Image = nullptr;
  std::vector<TOXCPixel32> Start;
};

// Premultiplied pixels of varying alpha (never all 0, never all 255).
void FillTexture(TOXCSkinImage& Image, Integer Width, Integer Height, uint32_t Seed) {
  Image.SetSize(Width, Height);
  uint32_t State = Seed;
  TOXCPixel32* P = Image.Pixels();
  for (Integer I = 0; I < Width * Height; ++I) {
    State = State * 1664525u + 1013904223u;
    const Byte A = Byte(64 + (State >> 24) % 192);
    auto Channel = [A](uint32_t V) { return Byte((V & 255) * A / 255); };
    P[I] = {Channel(State), Channel(State >> 8), Channel(State >> 16), A};
  }
  Image.SetPremultiplied(true);
  Image.Changed();
}

// Opaque gradients with a little noise: what a large texture looks like to zlib.
void FillPicture(TOXCPixel32* P, Integer Side) {
  uint32_t State = 7;
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X) {
      State = State * 1664525u + 1013904223u;
      const Byte Noise = Byte((State >> 29) & 3);
      P[Y * Side + X] = {Byte(X / 8 + Noise), Byte(Y / 8 + Noise), Byte((X + Y) / 16), 255};
    }
}

struct TCases {
  TTarget Small{TargetSide};
  TTarget Big{BigSide};
  TOXCSkinImage NineSlice, Tile;
  pixman_image_t* NineSliceSource = nullptr;
  pixman_image_t* TileSource = nullptr;
  pixman_image_t* Mask = nullptr;
  std::vector<TOXCPixel32> Picture;  // the big image's pixels
  std::vector<Byte> Stream;          // its stream, with a "bitz" chunk
  std::vector<Byte> Packed;          // the zlib bytes of that chunk
  std::vector<Byte> Unpacked;        // uncompress's output buffer
  std::vector<Byte> Compressed;      // compress2's output buffer
};

std::unique_ptr<TCases> Cases;

pixman_image_t* PixmanOver(TOXCSkinImage& Image) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, Image.Width(), Image.Height(),
                                  reinterpret_cast<uint32_t*>(Image.Pixels()), Image.Width() * 4);
}

// The nine parts along one axis: the margins fixed, the middle stretched.
struct TSpan {
  Integer Start, Size;
};
std::array<TSpan, 3> Spans(Integer Length) {
  return {TSpan{0, Margin}, TSpan{Margin, Length - 2 * Margin}, TSpan{Length - Margin, Margin}};
}

void PixmanNineSlice() {
  TCases& C = *Cases;
  const auto Source = Spans(64), Target = Spans(TargetSide);
  for (Integer Row = 0; Row < 3; ++Row)
    for (Integer Column = 0; Column < 3; ++Column) {
      const TSpan SX = Source[size_t(Column)], SY = Source[size_t(Row)];
      const TSpan TX = Target[size_t(Column)], TY = Target[size_t(Row)];
      const double ScaleX = double(SX.Size) / TX.Size, ScaleY = double(SY.Size) / TY.Size;
      pixman_transform_t Transform;
      pixman_transform_init_identity(&Transform);
      Transform.matrix[0][0] = pixman_double_to_fixed(ScaleX);
      Transform.matrix[0][2] = pixman_double_to_fixed(SX.Start - TX.Start * ScaleX);
      Transform.matrix[1][1] = pixman_double_to_fixed(ScaleY);
      Transform.matrix[1][2] = pixman_double_to_fixed(SY.Start - TY.Start * ScaleY);
      pixman_image_set_transform(C.NineSliceSource, &Transform);
      pixman_image_composite32(PIXMAN_OP_OVER, C.NineSliceSource, C.Mask, C.Small.Image, TX.Start, TY.Start,
                               0, 0, TX.Start, TY.Start, TX.Size, TY.Size);
    }
}

void PixmanTiles() {
  TCases& C = *Cases;
  for (Integer Y = 0; Y < TargetSide; Y += 8)
    for (Integer X = 0; X < TargetSide; X += 8)
      pixman_image_composite32(PIXMAN_OP_OVER, C.TileSource, nullptr, C.Small.Image, 0, 0, 0, 0, X, Y, 8, 8);
}

int Prepare() {
  InitializeGraphics();
  Cases = std::make_unique<TCases>();
  TCases& C = *Cases;

  FillTexture(C.NineSlice, 64, 64, 1);
  C.NineSlice.SetMargins(TRect(Margin, Margin, Margin, Margin));
  FillTexture(C.Tile, 8, 8, 2);
  C.Tile.SetStretchMode(TOXCStretchMode::isTile);
  // Analysed before timing, as a texture that has been drawn once is.
  C.NineSlice.GetFrameState(0);
  C.Tile.GetFrameState(0);
  C.NineSliceSource = PixmanOver(C.NineSlice);
  pixman_image_set_filter(C.NineSliceSource, PIXMAN_FILTER_NEAREST, nullptr, 0);
  C.TileSource = PixmanOver(C.Tile);
  const pixman_color_t Alpha{0, 0, 0, uint16_t(NineSliceAlpha * 257)};
  C.Mask = pixman_image_create_solid_fill(&Alpha);

  TOXCSkinImage Big;
  Big.SetSize(BigSide, BigSide);
  FillPicture(Big.Pixels(), BigSide);
  C.Picture.assign(Big.Pixels(), Big.Pixels() + Big.PixelCount());
  Big.Changed();
  TBytesStream Stream;
  Big.SaveToStream(&Stream);
  const Byte* Bytes = static_cast<const Byte*>(Stream.Memory());
  C.Stream.assign(Bytes, Bytes + Stream.Size());
  Big.MakeDormant();
  if (!Big.IsDormant()) {
    std::fprintf(stderr, "the big image did not pack\n");
    return 1;
  }
  C.Packed = Big.DormantData()->Bytes();
  C.Unpacked.resize(size_t(BigSide) * BigSide * 4);
  C.Compressed.resize(compressBound(uLong(C.Unpacked.size())));
  // The stream must hold the same bytes that the peer unpacks.
  if (std::search(C.Stream.begin(), C.Stream.end(), C.Packed.begin(), C.Packed.end()) == C.Stream.end()) {
    std::fprintf(stderr, "the stream does not hold the packed pixels\n");
    return 1;
  }
  std::fprintf(stderr, "the %d x %d picture packs from %zu to %zu bytes\n", BigSide, BigSide,
               C.Unpacked.size(), C.Packed.size());
  return 0;
}

void Finish() {
  if (Cases) {
    pixman_image_unref(Cases->Mask);
    pixman_image_unref(Cases->TileSource);
    pixman_image_unref(Cases->NineSliceSource);
  }
  Cases.reset();
  FinalizeGraphics();
}

template <class TRun>
void MeasureDraw(benchmark::State& State, TRun Run) {
  TTarget& T = Cases->Small;
  for (auto _ : State) {
    State.PauseTiming();
    T.Restore();
    State.ResumeTiming();
    Run();
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(TargetSide) * TargetSide * 4);
}

void BM_Ours_NineSlice(benchmark::State& State) {
  MeasureDraw(State, [] {
    Cases->NineSlice.Draw(Cases->Small.Dib.Canvas(), TRect(0, 0, TargetSide, TargetSide), NineSliceAlpha, 0);
  });
}

void BM_Pixman_NineSlice(benchmark::State& State) {
  MeasureDraw(State, PixmanNineSlice);
}

void BM_Ours_Tile(benchmark::State& State) {
  MeasureDraw(State, [] {
    Cases->Tile.Draw(Cases->Small.Dib.Canvas(), TRect(0, 0, TargetSide, TargetSide), 255, 0);
  });
}

void BM_Pixman_Tile(benchmark::State& State) {
  MeasureDraw(State, PixmanTiles);
}

void BM_Ours_LoadAndDrawBitz(benchmark::State& State) {
  TCases& C = *Cases;
  TBytesStream Stream(TBytes(C.Stream.begin(), C.Stream.end()));
  for (auto _ : State) {
    TOXCSkinImage Image;
    Stream.SetPosition(0);
    Image.LoadFromStream(&Stream);
    Image.Draw(C.Big.Dib.Canvas(), TRect(0, 0, BigSide, BigSide), 255, 0);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Unpacked.size()));
}

void BM_Zlib_Uncompress(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    uLongf Length = uLongf(C.Unpacked.size());
    const int Result = uncompress(C.Unpacked.data(), &Length, C.Packed.data(), uLong(C.Packed.size()));
    if (Result != Z_OK || Length != C.Unpacked.size()) State.SkipWithError("uncompress failed");
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Unpacked.size()));
}

void BM_Ours_MakeDormant(benchmark::State& State) {
  TCases& C = *Cases;
  TOXCSkinImage Image;
  for (auto _ : State) {
    State.PauseTiming();
    Image.SetSize(BigSide, BigSide);
    std::memcpy(Image.Pixels(), C.Picture.data(), C.Picture.size() * sizeof(TOXCPixel32));
    State.ResumeTiming();
    Image.MakeDormant();
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Unpacked.size()));
}

void BM_Zlib_Compress2(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    uLongf Length = uLongf(C.Compressed.size());
    const int Result =
        compress2(C.Compressed.data(), &Length, reinterpret_cast<const Bytef*>(C.Picture.data()),
                  uLong(C.Unpacked.size()), 1);
    if (Result != Z_OK) State.SkipWithError("compress2 failed");
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Unpacked.size()));
}

BENCHMARK(BM_Ours_NineSlice)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Pixman_NineSlice)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Ours_Tile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Pixman_Tile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Ours_LoadAndDrawBitz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zlib_Uncompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_MakeDormant)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zlib_Compress2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("pixman ") + pixman_version_string() + " on the same pixels; zlib " +
                           zlibVersion() + " on the same bytes";
  return oxBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
