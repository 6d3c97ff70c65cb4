// What the tests of the pixel filters share: DIBs filled from and read into plain pixel arrays,
// and random premultiplied pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.Dib.h"

using TPixels = std::vector<TOXCPixel32>;

// Random premultiplied pixels of every alpha, in runs of RunLength: transparent, opaque, then
// two runs of any alpha, so that edges and sliding windows meet sharp steps.
inline TPixels RandomPixels(Integer Count, uint32_t Seed, Integer RunLength = 5) {
  std::mt19937 Random(Seed);
  TPixels Pixels(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I) {
    const uint32_t Bits = Random();
    const Integer Kind = (I / RunLength) % 4;
    const Byte A = Kind == 0 ? 0 : Kind == 1 ? 255 : Byte(Bits >> 24);
    auto Channel = [A](uint32_t V) { return TOXCColors::Mul(Byte(V), A); };
    Pixels[size_t(I)] = {Channel(Bits), Channel(Bits >> 8), Channel(Bits >> 16), A};
  }
  return Pixels;
}

inline TOwned<TOXCBaseDib> DibOf(const TPixels& Pixels, Integer Width, Integer Height) {
  auto Dib = TOXCBaseDib::Create(Width, Height);
  std::copy(Pixels.begin(), Pixels.end(), Dib->Colors());
  return Dib;
}

inline TPixels PixelsOf(const TOXCBaseDib& Dib) {
  return TPixels(Dib.Colors(), Dib.Colors() + Dib.ColorCount());
}
