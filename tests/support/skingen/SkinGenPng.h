// PNG files for the generated skins, written and read through libpng's own calls and never through
// the product's codec, so that an image test does not check the codec against itself. Writing is
// deterministic: the same pixels and options give the same bytes on every run (no time, text or
// gamma chunks; a fixed zlib level, strategy and filter choice).
//
// Pixels are straight (not premultiplied) RGBA, four bytes a pixel in the order R, G, B, A, rows
// top-down without padding. The pictures below are fixed functions of their size and seed, so a
// test can make the same picture again to compare with what the model produced.
#pragma once

#include <cstdint>
#include <vector>

#include "support/skingen/SkinGen.h"

namespace skingen {

struct TPixels {
  uint32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // Width * Height * 4 bytes

  TPixels() = default;
  TPixels(uint32_t AWidth, uint32_t AHeight)
      : Width(AWidth), Height(AHeight), Rgba(size_t(AWidth) * AHeight * 4) {}
  uint8_t* At(uint32_t X, uint32_t Y) { return Rgba.data() + (size_t(Y) * Width + X) * 4; }
  const uint8_t* At(uint32_t X, uint32_t Y) const { return Rgba.data() + (size_t(Y) * Width + X) * 4; }
  bool operator==(const TPixels&) const = default;
};

// The colour type written: RGB drops the alpha bytes, the gray forms keep the red channel (give
// them gray pixels) and, for GrayAlpha, the alpha.
enum class TPngColor : uint8_t { Rgba, Rgb, Gray, GrayAlpha };

// The row filter libpng is told to use; Adaptive lets it choose among all five per row.
enum class TPngFilter : uint8_t { None, Sub, Up, Average, Paeth, Adaptive };

struct TPngOptions {
  TPngColor Color = TPngColor::Rgba;
  int Level = 6;  // zlib's level, 0..9
  TPngFilter Filter = TPngFilter::Adaptive;
  bool Interlaced = false;  // Adam7
};

// The PNG file of Pixels. Raises std::invalid_argument for an empty picture, one larger than
// 65,536 pixels a side, a pixel buffer of the wrong size or a level outside 0..9, and
// std::runtime_error when libpng itself fails.
TBytes WritePng(const TPixels& Pixels, const TPngOptions& Options = {});

// Any 8- or 16-bit PNG of any colour type, interlaced or not, as straight RGBA (16-bit samples
// keep their high byte, palettes and tRNS are expanded, opaque forms get alpha 255). Raises
// std::runtime_error with libpng's message for a damaged file.
TPixels ReadPng(const TBytes& File);

// ---------------------------------------------------------------------------------------------
// Pictures

// A texture atlas: cells of 32 x 32 pixels, each a gradient of its own hue with a darker one-pixel
// frame, every fifth cell half transparent. NoiseBits (0..8) replaces that many low bits of every
// channel of colour with noise, which makes the file larger and its decoding slower, as the
// atlases of real skins are.
TPixels AtlasPicture(uint32_t Width, uint32_t Height, uint32_t Seed, unsigned NoiseBits = 0);
// A logo: a disc with a radial gradient of the seed's hue, transparent outside, its edge blended
// over one pixel.
TPixels LogoPicture(uint32_t Width, uint32_t Height, uint32_t Seed);
// A preview: horizontal bands of the seed's colours, opaque.
TPixels PreviewPicture(uint32_t Width, uint32_t Height, uint32_t Seed);
// Shades of gray only (every pixel with R = G = B), opaque: a picture without colour.
TPixels GrayPicture(uint32_t Width, uint32_t Height, uint32_t Seed);

}  // namespace skingen
