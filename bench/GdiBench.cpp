// The raster stand-in's bulk pixel routines against pixman doing the same work on the same
// buffers: AlphaBlend with the source's alpha against OVER with a solid mask, BitBlt against SRC,
// and FillRect under a clip of 100 rectangles against fill_rectangles over those rectangles; and
// the region of a DIB's pixels (oxCreateRegionFromDib, scanning included) against pixman making
// the region from the same runs, already found.
// Each pair of cases shares its buffers; before timing, the program checks that both sides give
// the same bytes, and ends if they do not. Report the ratio of each Gdi_ case to its Pixman_ case.
#include "BenchMain.h"

#include <malloc.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/OXC.Graphics.Dib.h"
#include "platform/win/Gdi.h"

namespace {

constexpr Integer Side = 1024;
constexpr Integer Cells = 10, Pitch = 102, Cell = 96;  // the clip: 10 x 10 squares

// A DC over a DIB section and a pixman image over the same pixels.
class TBuffer {
 public:
  TBuffer() {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Side;
    Info.bmiHeader.biHeight = -Side;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    Old = SelectObject(DC, Bitmap);
    Image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, Side, Side, reinterpret_cast<uint32_t*>(Bits), Side * 4);
  }
  ~TBuffer() {
    pixman_image_unref(Image);
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  size_t Bytes() const { return size_t(Side) * Side * 4; }

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  Byte* Bits = nullptr;
  pixman_image_t* Image = nullptr;

 private:
  HGDIOBJ Old = nullptr;
};

struct TBuffers {
  TBuffer Source, Target;
  std::vector<Byte> Start;  // the target's first pixels, for the checks
  std::vector<pixman_rectangle16_t> Rects;
  HRGN Clip = nullptr;
  HBRUSH Brush = nullptr;
  pixman_image_t* Masks[2] = {};     // solid alphas 255 and 128
  TOXCBaseDib Dithered{Side, Side};  // magenta where an ordered dither of a diagonal ramp says so
  std::vector<pixman_box32_t> Runs;  // its rows' runs of other pixels, one pixel high
};

std::unique_ptr<TBuffers> Buffers;

// Premultiplied pixels of every alpha, transparent and opaque runs among them, so that neither
// side can skip its way through.
void FillPixels(Byte* Bits, uint32_t Seed, Boolean Premultiplied) {
  uint32_t State = Seed;
  for (size_t I = 0; I < size_t(Side) * Side; ++I) {
    State = State * 1664525u + 1013904223u;
    const Byte A = (I / 4096) % 5 == 0 ? 0 : (I / 4096) % 5 == 1 ? 255 : Byte(State >> 24);
    Byte* P = Bits + I * 4;
    for (Integer C = 0; C < 3; ++C) {
      const Byte V = Byte(State >> (8 * C));
      P[C] = Premultiplied ? Byte(V * A / 255) : V;
    }
    P[3] = A;
  }
}

// An 8 x 8 ordered dither of a ramp from the top-left corner (all kept) to the bottom-right one
// (all masked): runs of every length, from hundreds of pixels to single ones, and neighbouring
// rows that differ, so that bands are one row high and the region has every run to sort.
void FillDithered(TOXCBaseDib& Dib, std::vector<pixman_box32_t>& Runs) {
  static constexpr Byte Bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                       {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                       {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                       {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  const TOXCPixel32 Magenta{0xFF, 0x00, 0xFF, 0xFF}, Kept{0x10, 0x20, 0x30, 0xFF};
  for (Integer Y = 0; Y < Side; ++Y) {
    Integer RunStart = -1;
    for (Integer X = 0; X <= Side; ++X) {
      const Boolean Masked = X < Side && (X + Y) * 64 / (2 * Side) > Bayer[Y % 8][X % 8];
      if (X < Side) Dib.Colors()[Y * Side + X] = Masked ? Magenta : Kept;
      if (X < Side && !Masked) {
        if (RunStart < 0) RunStart = X;
      } else if (RunStart >= 0) {
        Runs.push_back({RunStart, Y, X, Y + 1});
        RunStart = -1;
      }
    }
  }
}

int CheckCases();

int Prepare() {
  // The region cases free blocks of megabytes every run. glibc hands such blocks back to the
  // system and, by heuristics that follow the sizes freed before, makes one side or the other
  // fault in fresh pages on each run; kept memory lets both sides measure their work instead.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  Buffers = std::make_unique<TBuffers>();
  TBuffers& B = *Buffers;
  FillPixels(B.Source.Bits, 1, true);
  FillPixels(B.Target.Bits, 2, false);
  B.Start.assign(B.Target.Bits, B.Target.Bits + B.Target.Bytes());
  B.Clip = CreateRectRgn(0, 0, 0, 0);
  for (Integer Y = 0; Y < Cells; ++Y)
    for (Integer X = 0; X < Cells; ++X) {
      const Integer Left = 6 + X * Pitch, Top = 6 + Y * Pitch;
      B.Rects.push_back({int16_t(Left), int16_t(Top), uint16_t(Cell), uint16_t(Cell)});
      HRGN Square = CreateRectRgn(Left, Top, Left + Cell, Top + Cell);
      CombineRgn(B.Clip, B.Clip, Square, RGN_OR);
      DeleteObject(Square);
    }
  B.Brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  for (Integer I = 0; I < 2; ++I) {
    const pixman_color_t Alpha{0, 0, 0, uint16_t(I == 0 ? 0xFFFF : 128 * 257)};
    B.Masks[I] = pixman_image_create_solid_fill(&Alpha);
  }
  FillDithered(B.Dithered, B.Runs);
  return CheckCases();
}

void Finish() {
  if (!Buffers) return;
  for (pixman_image_t* Mask : Buffers->Masks)
    pixman_image_unref(Mask);
  DeleteObject(Buffers->Brush);
  DeleteObject(Buffers->Clip);
  Buffers.reset();
}

// ---------------------------------------------------------------------------------------------
// The two sides of each case

Byte AlphaOf(const benchmark::State& State) {
  return Byte(State.range(0));
}

void GdiAlphaBlend(Byte Alpha) {
  TBuffers& B = *Buffers;
  AlphaBlend(B.Target.DC, 0, 0, Side, Side, B.Source.DC, 0, 0, Side, Side,
             {AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA});
}

void PixmanAlphaBlend(Byte Alpha) {
  TBuffers& B = *Buffers;
  pixman_image_composite32(PIXMAN_OP_OVER, B.Source.Image, B.Masks[Alpha == 255 ? 0 : 1], B.Target.Image, 0,
                           0, 0, 0, 0, 0, Side, Side);
}

void GdiBitBlt() {
  TBuffers& B = *Buffers;
  BitBlt(B.Target.DC, 0, 0, Side, Side, B.Source.DC, 0, 0, SRCCOPY);
}

void PixmanBitBlt() {
  TBuffers& B = *Buffers;
  pixman_image_composite32(PIXMAN_OP_SRC, B.Source.Image, nullptr, B.Target.Image, 0, 0, 0, 0, 0, 0, Side,
                           Side);
}

void GdiFillRect() {
  TBuffers& B = *Buffers;
  const RECT All{0, 0, Side, Side};
  FillRect(B.Target.DC, &All, B.Brush);
}

void PixmanFillRect() {
  TBuffers& B = *Buffers;
  // The brush's colour with alpha 0, as GDI's fills write it.
  const pixman_color_t Color{0x1212, 0x3434, 0x5656, 0};
  pixman_image_fill_rectangles(PIXMAN_OP_SRC, B.Target.Image, &Color, Integer(B.Rects.size()),
                               B.Rects.data());
}

HRGN GdiRegion() {
  return oxCreateRegionFromDib(&Buffers->Dithered);
}

void PixmanRegion(pixman_region32_t& Region) {
  pixman_region32_init_rects(&Region, Buffers->Runs.data(), Integer(Buffers->Runs.size()));
}

// The rectangles of both regions, band by band.
Boolean SameRegions() {
  HRGN Ours = GdiRegion();
  std::vector<Byte> Data(GetRegionData(Ours, 0, nullptr));
  GetRegionData(Ours, DWORD(Data.size()), reinterpret_cast<RGNDATA*>(Data.data()));
  DeleteObject(Ours);
  pixman_region32_t Theirs;
  PixmanRegion(Theirs);
  Integer Count = 0;
  const pixman_box32_t* Boxes = pixman_region32_rectangles(&Theirs, &Count);
  const Boolean Same =
      Data.size() == sizeof(RGNDATAHEADER) + size_t(Count) * sizeof(RECT) &&
      std::memcmp(Data.data() + sizeof(RGNDATAHEADER), Boxes, size_t(Count) * sizeof(RECT)) == 0;
  pixman_region32_fini(&Theirs);
  return Same && Count > 0;
}

// Runs both sides from the same start and compares the bytes.
template <class TGdi, class TPixman>
Boolean SameBytes(TGdi Gdi, TPixman Pixman) {
  TBuffers& B = *Buffers;
  std::memcpy(B.Target.Bits, B.Start.data(), B.Target.Bytes());
  Gdi();
  const std::vector<Byte> Ours(B.Target.Bits, B.Target.Bits + B.Target.Bytes());
  std::memcpy(B.Target.Bits, B.Start.data(), B.Target.Bytes());
  Pixman();
  return std::memcmp(Ours.data(), B.Target.Bits, Ours.size()) == 0;
}

// Each side starts its run from the same target pixels; repeated blends drift them, which
// both sides see alike. The clip is the squares for the fills and none for the rest.
template <class TRun>
void Measure(benchmark::State& State, TRun Run, Boolean Clipped = false) {
  SelectClipRgn(Buffers->Target.DC, Clipped ? Buffers->Clip : nullptr);
  std::memcpy(Buffers->Target.Bits, Buffers->Start.data(), Buffers->Target.Bytes());
  for (auto _ : State) {
    Run();
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * Int64(Side) * Side * 4);
}

void BM_Gdi_AlphaBlend(benchmark::State& State) {
  const Byte Alpha = AlphaOf(State);
  Measure(State, [Alpha] { GdiAlphaBlend(Alpha); });
}

void BM_Pixman_AlphaBlend(benchmark::State& State) {
  const Byte Alpha = AlphaOf(State);
  Measure(State, [Alpha] { PixmanAlphaBlend(Alpha); });
}

void BM_Gdi_BitBlt(benchmark::State& State) {
  Measure(State, GdiBitBlt);
}

void BM_Pixman_BitBlt(benchmark::State& State) {
  Measure(State, PixmanBitBlt);
}

void BM_Gdi_FillRectClipped(benchmark::State& State) {
  Measure(State, GdiFillRect, true);
}

void BM_Pixman_FillRectClipped(benchmark::State& State) {
  Measure(State, PixmanFillRect);
}

void BM_Gdi_RegionFromDib(benchmark::State& State) {
  for (auto _ : State) {
    HRGN Region = GdiRegion();
    benchmark::DoNotOptimize(Region);
    DeleteObject(Region);
  }
  State.counters["runs"] = double(Buffers->Runs.size());
}

void BM_Pixman_RegionFromDib(benchmark::State& State) {
  for (auto _ : State) {
    pixman_region32_t Region;
    PixmanRegion(Region);
    benchmark::DoNotOptimize(Region);
    pixman_region32_fini(&Region);
  }
  State.counters["runs"] = double(Buffers->Runs.size());
}

// Before any timing: both sides of every case give the same bytes, or the program ends.
int CheckCases() {
  HDC Target = Buffers->Target.DC;
  int Result = 0;
  auto Check = [&Result](const char* Name, Boolean Same) {
    if (Same) return;
    std::fprintf(stderr, "%s: the two sides give different bytes\n", Name);
    Result = 1;
  };
  SelectClipRgn(Target, nullptr);
  Check("AlphaBlend at 255", SameBytes([] { GdiAlphaBlend(255); }, [] { PixmanAlphaBlend(255); }));
  Check("AlphaBlend at 128", SameBytes([] { GdiAlphaBlend(128); }, [] { PixmanAlphaBlend(128); }));
  Check("BitBlt", SameBytes(GdiBitBlt, PixmanBitBlt));
  SelectClipRgn(Target, Buffers->Clip);
  Check("FillRect", SameBytes(GdiFillRect, PixmanFillRect));
  SelectClipRgn(Target, nullptr);
  Check("The region of a DIB", SameRegions());
  return Result;
}

BENCHMARK(BM_Gdi_AlphaBlend)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_AlphaBlend)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gdi_BitBlt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_BitBlt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gdi_FillRectClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_FillRectClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gdi_RegionFromDib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_RegionFromDib)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("pixman ") + pixman_version_string() + " on the same buffers";
  return oxBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
