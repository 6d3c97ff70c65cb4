// Inside the GDI+ stand-in: what the decoders and encoders of images share with the calls that
// use them. Each decoder takes the whole encoded file in memory and either fills a decoded
// image or answers a status, having checked the caps before it allocated the pixels. Only
// platform/gdiplus includes this.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdiplus/GdiPlusObjects.h"

namespace gdiplus_detail {

// Whether an image of these sides may be allocated: both positive, neither over the side cap,
// their product not over the pixel cap.
Boolean WithinCaps(Int64 Width, Int64 Height);

// A decoded image: rows of Stride bytes, top-down, in Format.
struct TDecoded {
  Integer Width = 0;
  Integer Height = 0;
  Integer Stride = 0;
  GpPixelFormat Format = 0;
  TPixelBlock Bits;
  std::vector<ARGB> Palette;
  TGUID RawFormat;
};

// Ok, OutOfMemory (over the caps, or memory ran out) or GenericError (damaged or truncated).
GpStatus DecodePng(const Byte* Data, size_t Size, TDecoded& Image);
GpStatus DecodeJpeg(const Byte* Data, size_t Size, TDecoded& Image);
GpStatus DecodeGif(const Byte* Data, size_t Size, TDecoded& Image);

// The encoders take straight B, G, R, A top-down rows of 4 * Width bytes and append the file.
GpStatus EncodePng(const Byte* Pixels, Integer Width, Integer Height, std::vector<Byte>& File);
// Quality 0 to 100; alpha is dropped.
GpStatus EncodeJpeg(const Byte* Pixels, Integer Width, Integer Height, Integer Quality,
                    std::vector<Byte>& File);
GpStatus EncodeGif(const Byte* Pixels, Integer Width, Integer Height, std::vector<Byte>& File);

// A palette of at most 256 straight colours for the pixels, and each pixel's index. Alpha
// below 128 takes the transparent index (then the last entry, with alpha 0), the rest count as
// opaque. The exact colours when they fit, else a median cut of them.
struct TQuantized {
  std::vector<ARGB> Palette;
  std::vector<Byte> Indexes;
  Integer Transparent = -1;
};
TQuantized Quantize(const Byte* Pixels, Integer Width, Integer Height);

}  // namespace gdiplus_detail
