// ImageList_DrawEx against a bare AlphaBlend of the same pixels: 10,000 images of 16 x 16 (64
// different ones, half-transparent) drawn over a 1,600 x 1,600 DIB, each once, from the list, and
// from a DIB strip of the same 64 images through AlphaBlend with the source alpha. The list's
// work beyond the blend is its look-up and its lock. Report the ratio of ImageList_DrawEx to
// AlphaBlend; expected at most 1.2.
#include "BenchMain.h"

#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/ImageList.h"

namespace {

constexpr Integer Side = 16, Kinds = 64, PerRow = 100, Draws = 10000;

// A 32-bit top-down DIB section selected into a memory DC of its own.
struct TDib {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  Cardinal* Bits = nullptr;
  void Make(Integer Width, Integer Height) {
    const BITMAPINFO Info = gdi_detail::TopDownInfo(Width, Height);
    DC = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
    Old = SelectObject(DC, Bitmap);
  }
  void Free() {
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
};

TDib GTarget, GStrip;
HIMAGELIST GList = nullptr;

// Image K's pixel (X, Y): premultiplied, alpha from 0 to 255 across the image.
Cardinal PixelOf(Integer K, Integer X, Integer Y) {
  const Cardinal A = Cardinal((X * 16 + Y) & 0xFF);
  const Cardinal C = A * Cardinal(K + 1) / Kinds;
  return (A << 24) | (C << 16) | ((A / 2) << 8) | (A - C);
}

void BM_ImageList_DrawEx(benchmark::State& State) {
  for (auto _ : State) {
    for (Integer I = 0; I < Draws; ++I)
      ImageList_DrawEx(GList, I % Kinds, GTarget.DC, (I % PerRow) * Side, (I / PerRow) * Side, 0, 0, CLR_NONE,
                       CLR_NONE, ILD_TRANSPARENT);
    benchmark::DoNotOptimize(GTarget.Bits[0]);
  }
  State.SetItemsProcessed(State.iterations() * Draws);
}

void BM_Plain_AlphaBlend(benchmark::State& State) {
  const BLENDFUNCTION Over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : State) {
    for (Integer I = 0; I < Draws; ++I)
      AlphaBlend(GTarget.DC, (I % PerRow) * Side, (I / PerRow) * Side, Side, Side, GStrip.DC, 0,
                 (I % Kinds) * Side, Side, Side, Over);
    benchmark::DoNotOptimize(GTarget.Bits[0]);
  }
  State.SetItemsProcessed(State.iterations() * Draws);
}

}  // namespace

BENCHMARK(BM_ImageList_DrawEx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_AlphaBlend)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    GTarget.Make(PerRow * Side, Draws / PerRow * Side);
    GStrip.Make(Side, Kinds * Side);
    for (Integer K = 0; K < Kinds; ++K)
      for (Integer Y = 0; Y < Side; ++Y)
        for (Integer X = 0; X < Side; ++X)
          GStrip.Bits[size_t((K * Side + Y) * Side + X)] = PixelOf(K, X, Y);
    // The same images side by side, as the list takes them.
    std::vector<Cardinal> Row(size_t(Kinds) * Side * Side);
    for (Integer K = 0; K < Kinds; ++K)
      for (Integer Y = 0; Y < Side; ++Y)
        for (Integer X = 0; X < Side; ++X)
          Row[size_t(Y * Kinds * Side + K * Side + X)] = PixelOf(K, X, Y);
    HBITMAP Images = CreateBitmap(Kinds * Side, Side, 1, 32, Row.data());
    GList = ImageList_Create(Side, Side, ILC_COLOR32, Kinds, 0);
    const Integer First = ImageList_Add(GList, Images, nullptr);
    DeleteObject(Images);
    return First == 0 && ImageList_GetImageCount(GList) == Kinds ? 0 : 1;
  };
  auto Finish = [] {
    ImageList_Destroy(GList);
    GStrip.Free();
    GTarget.Free();
  };
  return oxBenchMain(argc, argv, "a bare AlphaBlend of the same pixels", Prepare, Finish);
}
