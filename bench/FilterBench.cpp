// The two pixel filters over DIBs against pixman doing the same work on the same pixels.
//
// Stack blur of a 1024 x 1024 DIB at radii 2, 8 and 32, against pixman's CONVOLUTION filter with
// the same triangle kernel (weights r + 1 - |offset| over (r + 1)^2), in two one-dimensional
// passes, edges repeated (PAD). The stack blur costs the same at every radius; the convolution
// grows with it.
//
// Blend modes bmMultiply, bmScreen and bmNormal of two DIBs at the opacity 200, against
// PIXMAN_OP_MULTIPLY, PIXMAN_OP_SCREEN and PIXMAN_OP_OVER with a solid mask of alpha 200 on one
// thread. At 2000 x 2000 our side splits over the pool (one chunk per processor); at 600 x 600 it
// stays below the split, on the calling thread. Every iteration starts from the same target
// pixels, restored outside the timing.
//
// Before any timing the program compares the sides and ends if they disagree: bmNormal and OVER
// give the same bytes; the blur and the convolution differ by rounding (pixman rounds each pass,
// the stack blur rounds down, and pixman's kernel is in 16.16 fixed point), so their bytes may
// differ by a little; multiply and screen are the same formulas on opaque pixels up to rounding
// (our tables shift by 8 where pixman divides by 255, which puts a screen up to 2 above it, and
// pixman rounds each of its terms). Wall-clock time on both sides, since ours
// works on pool threads. Report the ratio of each Ours_ case to its Pixman_ case.
#include "BenchMain.h"

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/OXC.Graphics.BlendModes.h"
#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Startup.h"

namespace {

constexpr Integer BlurSide = 1024;
constexpr Byte Opacity = 200;

// Premultiplied pixels of every alpha, with transparent and opaque runs among them.
void FillPixels(TOXCBaseDib& Dib, uint32_t Seed, Boolean Opaque) {
  std::mt19937 Random(Seed);
  for (Integer I = 0; I < Dib.ColorCount(); ++I) {
    const uint32_t Bits = Random();
    const Integer Kind = (I / 4096) % 5;
    const Byte A = Opaque || Kind == 1 ? 255 : Kind == 0 ? 0 : Byte(Bits >> 24);
    auto Channel = [A](uint32_t V) { return TOXCColors::Mul(Byte(V), A); };
    Dib.Colors()[I] = {Channel(Bits), Channel(Bits >> 8), Channel(Bits >> 16), A};
  }
}

pixman_image_t* ImageOf(TOXCBaseDib& Dib) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, Dib.Width(), Dib.Height(),
                                  reinterpret_cast<uint32_t*>(Dib.Colors()), Dib.Width() * 4);
}

// A DIB and a pixman image over its pixels.
struct TImage {
  TImage(Integer Width, Integer Height) : Dib(TOXCBaseDib::Create(Width, Height)), Image(ImageOf(*Dib)) {}
  ~TImage() { pixman_image_unref(Image); }
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  size_t Bytes() const { return size_t(Dib->ColorCount()) * 4; }
  Byte* Bits() const { return reinterpret_cast<Byte*>(Dib->Colors()); }

  TOwned<TOXCBaseDib> Dib;
  pixman_image_t* Image;
};

// The convolution kernels of one radius: a row of 2r + 1 and a column of 2r + 1, each headed by
// its width and height as pixman wants them.
std::vector<pixman_fixed_t> Kernel(Integer Radius, Boolean Horizontal) {
  const Integer Size = 2 * Radius + 1;
  const double Sum = double(Radius + 1) * (Radius + 1);
  std::vector<pixman_fixed_t> Params{pixman_int_to_fixed(Horizontal ? Size : 1),
                                     pixman_int_to_fixed(Horizontal ? 1 : Size)};
  for (Integer Offset = -Radius; Offset <= Radius; ++Offset)
    Params.push_back(pixman_double_to_fixed((Radius + 1 - std::abs(Offset)) / Sum));
  return Params;
}

struct TBlurCase {
  TBlurCase() : Source(BlurSide, BlurSide), Middle(BlurSide, BlurSide), Target(BlurSide, BlurSide) {
    FillPixels(*Source.Dib, 1, false);
    pixman_image_set_repeat(Source.Image, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(Middle.Image, PIXMAN_REPEAT_PAD);
  }
  TImage Source, Middle, Target;
  std::vector<pixman_fixed_t> Kernels[33][2];
};

struct TBlendCase {
  TBlendCase(Integer Side, uint32_t Seed, Boolean Opaque) : Source(Side, Side), Target(Side, Side) {
    FillPixels(*Source.Dib, Seed, Opaque);
    FillPixels(*Target.Dib, Seed + 1, Opaque);
    Start.assign(Target.Bits(), Target.Bits() + Target.Bytes());
  }
  void Restore() const { std::memcpy(Target.Bits(), Start.data(), Start.size()); }

  TImage Source, Target;
  std::vector<Byte> Start;
};

std::unique_ptr<TBlurCase> Blur;
std::unique_ptr<TBlendCase> Blends[2];  // 2000 and 600
pixman_image_t* Mask = nullptr;

// ---------------------------------------------------------------------------------------------
// The two sides of each case

void OursBlur(Integer Radius) {
  Blur->Target.Dib->Blur(Radius);
}

void PixmanBlur(Integer Radius) {
  TBlurCase& B = *Blur;
  std::vector<pixman_fixed_t>* Kernels = B.Kernels[Radius];
  if (Kernels[0].empty()) {
    Kernels[0] = Kernel(Radius, true);
    Kernels[1] = Kernel(Radius, false);
  }
  pixman_image_set_filter(B.Target.Image, PIXMAN_FILTER_CONVOLUTION, Kernels[0].data(),
                          Integer(Kernels[0].size()));
  pixman_image_set_repeat(B.Target.Image, PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, B.Target.Image, nullptr, B.Middle.Image, 0, 0, 0, 0, 0, 0, BlurSide,
                           BlurSide);
  pixman_image_set_filter(B.Middle.Image, PIXMAN_FILTER_CONVOLUTION, Kernels[1].data(),
                          Integer(Kernels[1].size()));
  pixman_image_composite32(PIXMAN_OP_SRC, B.Middle.Image, nullptr, B.Target.Image, 0, 0, 0, 0, 0, 0, BlurSide,
                           BlurSide);
  pixman_image_set_filter(B.Target.Image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

constexpr TOXCBlendMode Modes[] = {TOXCBlendMode::bmMultiply, TOXCBlendMode::bmScreen,
                                   TOXCBlendMode::bmNormal};
constexpr pixman_op_t Ops[] = {PIXMAN_OP_MULTIPLY, PIXMAN_OP_SCREEN, PIXMAN_OP_OVER};
constexpr const char* ModeNames[] = {"Multiply", "Screen", "Normal"};

void OursBlend(const TBlendCase& C, Integer Mode) {
  TOXCSoftwareImplBlendMode::Blend(Modes[Mode], C.Target.Dib.get(), C.Source.Dib.get(), Opacity);
}

void PixmanBlend(const TBlendCase& C, Integer Mode) {
  const Integer Side = C.Target.Dib->Width();
  pixman_image_composite32(Ops[Mode], C.Source.Image, Mask, C.Target.Image, 0, 0, 0, 0, 0, 0, Side, Side);
}

// ---------------------------------------------------------------------------------------------
// The checks

// The largest difference of one byte between the two sides' results from the same start.
template <class TOurs, class TPixman>
Integer Difference(Byte* Bits, size_t Bytes, TOurs Ours, TPixman Pixman) {
  const std::vector<Byte> Start(Bits, Bits + Bytes);
  Ours();
  const std::vector<Byte> Mine(Bits, Bits + Bytes);
  std::memcpy(Bits, Start.data(), Bytes);
  Pixman();
  Integer Largest = 0;
  for (size_t I = 0; I < Bytes; ++I)
    Largest = std::max(Largest, std::abs(Integer(Mine[I]) - Integer(Bits[I])));
  std::memcpy(Bits, Start.data(), Bytes);
  return Largest;
}

int CheckCases() {
  int Result = 0;
  auto Check = [&Result](const std::string& Name, Integer Largest, Integer Allowed) {
    std::fprintf(stderr, "%s: bytes differ by at most %d\n", Name.c_str(), Largest);
    if (Largest <= Allowed) return;
    std::fprintf(stderr, "%s: more than the %d that rounding explains\n", Name.c_str(), Allowed);
    Result = 1;
  };
  TImage& Target = Blur->Target;
  std::memcpy(Target.Bits(), Blur->Source.Bits(), Target.Bytes());
  for (Integer Radius : {2, 8, 32})
    Check(
        "Blur at r " + std::to_string(Radius),
        Difference(
            Target.Bits(), Target.Bytes(), [Radius] { OursBlur(Radius); }, [Radius] { PixmanBlur(Radius); }),
        2);
  // bmNormal against OVER on pixels of every alpha; multiply and screen on opaque ones.
  for (Integer Mode = 0; Mode < 3; ++Mode) {
    TBlendCase C(256, 7, Mode != 2);
    Check(std::string("Blend ") + ModeNames[Mode],
          Difference(
              C.Target.Bits(), C.Target.Bytes(), [&C, Mode] { OursBlend(C, Mode); },
              [&C, Mode] { PixmanBlend(C, Mode); }),
          Mode == 2 ? 0 : 3);
  }
  return Result;
}

int Prepare() {
  InitializeGraphics();
  Blur = std::make_unique<TBlurCase>();
  Blends[0] = std::make_unique<TBlendCase>(2000, 3, false);
  Blends[1] = std::make_unique<TBlendCase>(600, 5, false);
  const pixman_color_t Alpha{0, 0, 0, uint16_t(Opacity * 257)};
  Mask = pixman_image_create_solid_fill(&Alpha);
  return CheckCases();
}

void Finish() {
  if (Mask) pixman_image_unref(Mask);
  Mask = nullptr;
  Blends[0].reset();
  Blends[1].reset();
  Blur.reset();
  FinalizeGraphics();
}

// ---------------------------------------------------------------------------------------------
// The benchmarks: blur by radius; blends by mode (0 multiply, 1 screen, 2 normal) and side.

template <class TRun>
void MeasureBlur(benchmark::State& State, TRun Run) {
  const Integer Radius = Integer(State.range(0));
  std::memcpy(Blur->Target.Bits(), Blur->Source.Bits(), Blur->Target.Bytes());
  for (auto _ : State) {
    Run(Radius);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(BlurSide) * BlurSide * 4);
}

template <class TRun>
void MeasureBlend(benchmark::State& State, TRun Run) {
  const Integer Mode = Integer(State.range(0));
  const TBlendCase& C = *Blends[State.range(1) == 2000 ? 0 : 1];
  State.SetLabel(ModeNames[Mode]);
  for (auto _ : State) {
    State.PauseTiming();
    C.Restore();
    State.ResumeTiming();
    Run(C, Mode);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Target.Bytes()));
}

void BM_Ours_StackBlur(benchmark::State& State) {
  MeasureBlur(State, OursBlur);
}

void BM_Pixman_Convolution(benchmark::State& State) {
  MeasureBlur(State, PixmanBlur);
}

void BM_Ours_Blend(benchmark::State& State) {
  MeasureBlend(State, OursBlend);
}

void BM_Pixman_Blend(benchmark::State& State) {
  MeasureBlend(State, PixmanBlend);
}

void BlendArgs(benchmark::internal::Benchmark* B) {
  for (Integer Side : {2000, 600})
    for (Integer Mode = 0; Mode < 3; ++Mode)
      B->Args({Mode, Side});
}

BENCHMARK(BM_Ours_StackBlur)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pixman_Convolution)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Blend)->Apply(BlendArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pixman_Blend)->Apply(BlendArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("pixman ") + pixman_version_string() +
                           " on the same pixels (convolution in two passes; blends on one thread)";
  return oxBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
