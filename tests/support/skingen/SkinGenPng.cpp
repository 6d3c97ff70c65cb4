// libpng leaves a failure by longjmp to the setjmp of the function that started the work. Those
// functions (RawWrite, RawRead) hold only trivially destructible locals and raw pointers they free
// themselves, and the callbacks they hand libpng catch everything, so the jump crosses no C++
// frame with something to destroy. The C++ callers turn a failure into an exception afterwards.
#include "support/skingen/SkinGenPng.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace skingen {

namespace {

// CheckSize applies this to pictures that are made or written; RawRead does not consult it.
constexpr uint32_t MaxSide = 65536;

// Where libpng's message goes before the jump.
struct TPngError {
  // Zero-filled, so the message reads as empty text when a failure comes back without passing
  // through OnError. Longer messages are cut to 255 characters plus the terminator.
  char Text[256] = {};
};

// libpng requires that an error handler does not return. The message is copied into the TPngError
// given at creation, because after the jump the libpng struct that raised it is destroyed.
[[noreturn]] void OnError(png_structp Png, png_const_charp Message) {
  auto* Error = static_cast<TPngError*>(png_get_error_ptr(Png));
  if (Error) std::snprintf(Error->Text, sizeof Error->Text, "%s", Message ? Message : "libpng failed");
  png_longjmp(Png, 1);
}

// Passing no handler would make libpng print its warnings to stderr, so this one swallows them.
void OnWarning(png_structp, png_const_charp) {}

struct TSink {
  TBytes* Out;
};

// libpng hands the file over in pieces, and each is appended to Out. A C++ exception must not
// travel through libpng's C frames, so a failed insert becomes a libpng error.
void SinkWrite(png_structp Png, png_bytep Data, size_t Size) {
  auto* Sink = static_cast<TSink*>(png_get_io_ptr(Png));
  try {
    Sink->Out->insert(Sink->Out->end(), Data, Data + Size);
  } catch (...) {
    png_error(Png, "out of memory");
  }
}

// Nothing is buffered here, but the function is needed: given a null flush callback, libpng may
// fall back to its stdio default, which would treat the TSink as a FILE.
void SinkFlush(png_structp) {}

// Has to agree with the channel count WritePng packs for the same colour: 4, 3, 1 and 2 samples a
// pixel. A mismatch would make libpng read rows of the wrong length.
int ColorType(TPngColor Color) {
  switch (Color) {
    case TPngColor::Rgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case TPngColor::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case TPngColor::Gray:
      return PNG_COLOR_TYPE_GRAY;
    case TPngColor::GrayAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
  }
  return PNG_COLOR_TYPE_RGB_ALPHA;
}

// These are libpng's mask flags, which can be combined, not the filter numbers stored in a row.
// The full mask lets libpng pick one filter per row.
int FilterFlags(TPngFilter Filter) {
  switch (Filter) {
    case TPngFilter::None:
      return PNG_FILTER_NONE;
    case TPngFilter::Sub:
      return PNG_FILTER_SUB;
    case TPngFilter::Up:
      return PNG_FILTER_UP;
    case TPngFilter::Average:
      return PNG_FILTER_AVG;
    case TPngFilter::Paeth:
      return PNG_FILTER_PAETH;
    case TPngFilter::Adaptive:
      return PNG_ALL_FILTERS;
  }
  return PNG_ALL_FILTERS;
}

// Everything that varies is fixed here, so that one libpng gives one file for one input.
bool RawWrite(TSink* Sink, TPngError* Error, png_bytepp Rows, uint32_t Width, uint32_t Height,
              const TPngOptions* Options) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, Error, OnError, OnWarning);
  if (!Png) return false;
  png_infop Info = png_create_info_struct(Png);
  if (!Info) {
    png_destroy_write_struct(&Png, nullptr);
    return false;
  }
  // An error in the calls below lands here with a nonzero result. Png and Info are not assigned
  // after this point, so their values are still defined after the jump without volatile.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_set_write_fn(Png, Sink, SinkWrite, SinkFlush);
  png_set_compression_level(Png, Options->Level);
  // Memory level and window are pinned instead of left to the library, since both influence the
  // compressed bytes. The strategy follows the filter: Z_FILTERED suits the small differences that
  // filtered rows consist of.
  png_set_compression_mem_level(Png, 8);
  png_set_compression_window_bits(Png, 15);
  png_set_compression_strategy(Png, Options->Filter == TPngFilter::None ? Z_DEFAULT_STRATEGY : Z_FILTERED);
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, FilterFlags(Options->Filter));
  png_set_IHDR(Png, Info, Width, Height, 8, ColorType(Options->Color),
               Options->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(Png, Info);
  // Takes the whole row table at once, because for Adam7 libpng walks the same rows in seven
  // passes.
  png_write_image(Png, Rows);
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

// A read cursor over borrowed bytes; At stays at or below Size, which SourceRead's subtraction
// relies on.
struct TSource {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

void SourceRead(png_structp Png, png_bytep Buffer, size_t Count) {
  auto* In = static_cast<TSource*>(png_get_io_ptr(Png));
  // Compared with what is left, not as At + Count, which could wrap. With Size 100 and At 90, a
  // request for 20 exceeds the remaining 10 and fails; png_error does not return, so the copy is
  // not reached.
  if (Count > In->Size - In->At) png_error(Png, "the file ends early");
  std::memcpy(Buffer, In->Data + In->At, Count);
  In->At += Count;
}

// On success *Bits is a malloc'ed Width * Height * 4 bytes the caller frees.
bool RawRead(TSource* Source, TPngError* Error, uint8_t** Bits, uint32_t* Width, uint32_t* Height) {
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Error, OnError, OnWarning);
  if (!Png) return false;
  png_infop Info = png_create_info_struct(Png);
  if (!Info) {
    png_destroy_read_struct(&Png, nullptr, nullptr);
    return false;
  }
  // Both are assigned after setjmp, and without volatile their values would be indeterminate once
  // libpng jumps back. They start as null so that the branch below can free them whether or not
  // the allocations happened.
  uint8_t* volatile Pixels = nullptr;
  png_bytepp volatile Rows = nullptr;
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::free(Pixels);
    std::free(Rows);
    return false;
  }
  png_set_read_fn(Png, Source, SourceRead);
  png_read_info(Png, Info);
  const png_uint_32 W = png_get_image_width(Png, Info);
  const png_uint_32 H = png_get_image_height(Png, Info);
  const int Type = png_get_color_type(Png, Info);
  // Asked before the transforms are set up: expanding turns tRNS into an alpha channel, so such a
  // picture must not get a filler channel as well.
  const bool Trns = png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
  png_set_expand(Png);
  png_set_strip_16(Png);
  // A palette type carries the colour bit too, so this picks out the gray types alone. Palettes
  // become RGB through png_set_expand.
  if (!(Type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(Png);
  if (!(Type & PNG_COLOR_MASK_ALPHA) && !Trns) png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(Png);
  // Applies the transforms to Info, so the row size read next describes the output, not the file.
  // Transforms must be requested before this call.
  png_read_update_info(Png, Info);
  // The buffer below is laid out for exactly four bytes a pixel; a longer row would make libpng
  // write past its slot.
  if (png_get_rowbytes(Png, Info) != size_t(W) * 4) png_error(Png, "not 8-bit RGBA after the transforms");
  // Plain malloc and not a vector, because a jump out of libpng would skip the destructor. A
  // failed allocation goes through png_error to share the cleanup above.
  Pixels = static_cast<uint8_t*>(std::malloc(size_t(W) * H * 4));
  Rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * H));
  if (!Pixels || !Rows) png_error(Png, "out of memory");
  for (png_uint_32 Y = 0; Y < H; ++Y)
    Rows[Y] = Pixels + size_t(Y) * W * 4;
  png_read_image(Png, Rows);
  // Reads on to the end chunk, so a file cut off after its last pixel still fails.
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  // The row table goes, but Pixels passes to the caller through Bits.
  std::free(Rows);
  *Bits = Pixels;
  *Width = W;
  *Height = H;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Colour helpers of the pictures

struct TRgb {
  uint8_t R, G, B;
};

// Hue 0..359, saturation and value 0..255, in integers so the pictures are the same everywhere.
TRgb Hsv(uint32_t Hue, uint32_t Saturation, uint32_t Value) {
  // Rest is the position within a 60-degree sector, scaled to 0..254. Hue 90, saturation 200,
  // value 120 gives sector 1 and Rest 127, so P is 25, Q is 73 and the result is (73, 120, 25).
  // Value must not exceed 255, or the narrowing to a byte wraps.
  Hue %= 360;
  const uint32_t Sector = Hue / 60, Rest = (Hue % 60) * 255 / 60;
  const auto P = uint8_t(Value * (255 - Saturation) / 255);
  const auto Q = uint8_t(Value * (255 - Saturation * Rest / 255) / 255);
  const auto T = uint8_t(Value * (255 - Saturation * (255 - Rest) / 255) / 255);
  const auto V = uint8_t(Value);
  switch (Sector) {
    case 0:
      return {V, T, P};
    case 1:
      return {Q, V, P};
    case 2:
      return {P, V, T};
    case 3:
      return {P, Q, V};
    case 4:
      return {T, P, V};
    default:
      return {V, P, Q};
  }
}

// Does no bounds check; X and Y must lie inside Out.
void Put(TPixels& Out, uint32_t X, uint32_t Y, TRgb C, uint8_t A) {
  uint8_t* P = Out.At(X, Y);
  P[0] = C.R;
  P[1] = C.G;
  P[2] = C.B;
  P[3] = A;
}

// The picture functions call this before constructing TPixels, so a refused size allocates
// nothing.
void CheckSize(uint32_t Width, uint32_t Height) {
  if (Width == 0 || Height == 0 || Width > MaxSide || Height > MaxSide)
    throw std::invalid_argument("skingen: a picture of " + std::to_string(Width) + " x " +
                                std::to_string(Height));
}

}  // namespace

TBytes WritePng(const TPixels& Pixels, const TPngOptions& Options) {
  CheckSize(Pixels.Width, Pixels.Height);
  // Row pointers are computed from Width and Height alone, so a shorter buffer would be read past
  // its end.
  if (Pixels.Rgba.size() != size_t(Pixels.Width) * Pixels.Height * 4)
    throw std::invalid_argument("skingen: the pixels do not fill the picture");
  // This also refuses -1, zlib's code for its default level.
  if (Options.Level < 0 || Options.Level > 9)
    throw std::invalid_argument("skingen: a zlib level outside 0..9");
  // The samples of the chosen colour type, packed row by row.
  unsigned Channels = 4;
  switch (Options.Color) {
    case TPngColor::Rgba:
      Channels = 4;
      break;
    case TPngColor::Rgb:
      Channels = 3;
      break;
    case TPngColor::Gray:
      Channels = 1;
      break;
    case TPngColor::GrayAlpha:
      Channels = 2;
      break;
  }
  const size_t Count = size_t(Pixels.Width) * Pixels.Height;
  std::vector<uint8_t> Samples;
  if (Options.Color == TPngColor::Rgba) {
    Samples = Pixels.Rgba;
  } else {
    Samples.resize(Count * Channels);
    for (size_t I = 0; I < Count; ++I) {
      const uint8_t* P = Pixels.Rgba.data() + I * 4;
      uint8_t* S = Samples.data() + I * Channels;
      switch (Options.Color) {
        case TPngColor::Rgb:
          S[0] = P[0], S[1] = P[1], S[2] = P[2];
          break;
        case TPngColor::Gray:
          S[0] = P[0];
          break;
        case TPngColor::GrayAlpha:
          S[0] = P[0], S[1] = P[3];
          break;
        case TPngColor::Rgba:
          break;
      }
    }
  }
  // The row table and samples live here and not in RawWrite, where a jump would skip their
  // destructors. Rows are packed without padding: an RGB picture 3 pixels wide advances 9 bytes a
  // row.
  std::vector<png_bytep> Rows(Pixels.Height);
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    Rows[Y] = Samples.data() + size_t(Y) * Pixels.Width * Channels;
  TBytes Out;
  TSink Sink{&Out};
  TPngError Error;
  if (!RawWrite(&Sink, &Error, Rows.data(), Pixels.Width, Pixels.Height, &Options))
    throw std::runtime_error(std::string("skingen: libpng did not write the picture: ") + Error.Text);
  return Out;
}

// An empty file fails at libpng's first read with "the file ends early". When RawRead fails it has
// already freed its buffers and left Bits null, so the throw has nothing to release.
TPixels ReadPng(const TBytes& File) {
  TSource Source{File.data(), File.size(), 0};
  TPngError Error;
  uint8_t* Bits = nullptr;
  uint32_t Width = 0, Height = 0;
  if (!RawRead(&Source, &Error, &Bits, &Width, &Height))
    throw std::runtime_error(std::string("skingen: libpng did not read the picture: ") + Error.Text);
  TPixels Out;
  Out.Width = Width;
  Out.Height = Height;
  Out.Rgba.assign(Bits, Bits + size_t(Width) * Height * 4);
  std::free(Bits);
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Pictures

TPixels AtlasPicture(uint32_t Width, uint32_t Height, uint32_t Seed, unsigned NoiseBits) {
  CheckSize(Width, Height);
  if (NoiseBits > 8) throw std::invalid_argument("skingen: more than 8 noise bits");
  TPixels Out(Width, Height);
  // Rounded up so that a partial last column has its own cell number: width 100 gives 4 columns,
  // and pixel (70, 40) falls in cell 1 * 4 + 2 = 6.
  const uint32_t Columns = (Width + 31) / 32;
  // Mask of the bits that stay: 2 noise bits give 0xFC, 8 give 0x00.
  const uint8_t Keep = uint8_t(0xFF << NoiseBits);
  // The + 1 matters for seed 0: the xorshift below would stay at zero forever if it started there.
  uint64_t State = uint64_t(Seed) * 0x9E3779B97F4A7C15ull + 1;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const uint32_t Cell = (Y / 32) * Columns + X / 32;
      const uint32_t LX = X % 32, LY = Y % 32;
      const bool Frame = LX == 0 || LY == 0 || LX == 31 || LY == 31;
      const uint32_t Hue = Seed * 97 + Cell * 37;
      // Inside the frame LY runs from 1 to 30, so the value goes from 124 to 240 and stays within
      // a byte.
      TRgb C = Hsv(Hue, 200, Frame ? 90 : 120 + LY * 4);
      if (NoiseBits > 0) {
        // One xorshift step a pixel, in row order, so changing the loop order would change the
        // noise. The three channels take different bytes of the state.
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        const auto Noise = uint8_t(~Keep);
        C.R = uint8_t((C.R & Keep) | (uint8_t(State >> 8) & Noise));
        C.G = uint8_t((C.G & Keep) | (uint8_t(State >> 16) & Noise));
        C.B = uint8_t((C.B & Keep) | (uint8_t(State >> 24) & Noise));
      }
      Put(Out, X, Y, C, Cell % 5 == 4 ? 128 : 255);
    }
  return Out;
}

TPixels LogoPicture(uint32_t Width, uint32_t Height, uint32_t Seed) {
  CheckSize(Width, Height);
  TPixels Out(Width, Height);
  const double CX = Width / 2.0, CY = Height / 2.0;
  const double Radius = std::min(CX, CY) - 1;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const double D = std::sqrt((X + 0.5 - CX) * (X + 0.5 - CX) + (Y + 0.5 - CY) * (Y + 0.5 - CY));
      // Distance is taken from the pixel's middle. In a 64 x 64 logo Radius is 31: up to 30.5 a
      // pixel is opaque, from 31.5 on it is transparent, and at exactly 31 the coverage 0.5 rounds
      // to alpha 128.
      const double Coverage = std::clamp(Radius - D + 0.5, 0.0, 1.0);
      const auto Alpha = uint8_t(std::lround(Coverage * 255));
      const auto Value = uint32_t(255 - std::min(D / (Radius + 1), 1.0) * 120);
      // Fully transparent pixels get black, so their hidden colour does not depend on the seed.
      Put(Out, X, Y, Alpha ? Hsv(Seed * 53 + 200, 180, Value) : TRgb{0, 0, 0}, Alpha);
    }
  return Out;
}

TPixels PreviewPicture(uint32_t Width, uint32_t Height, uint32_t Seed) {
  CheckSize(Width, Height);
  TPixels Out(Width, Height);
  // At least 1, or a height below 8 would divide by zero. Height 160 gives eight bands of 20 rows;
  // height 100 gives bands of 12 and a short ninth, whose hue is back at the first one's because 8
  // * 45 is 360.
  const uint32_t Band = std::max<uint32_t>(1, Height / 8);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X)
      Put(Out, X, Y, Hsv(Seed * 71 + (Y / Band) * 45, 160, 200 - (X * 55) / Width), 255);
  return Out;
}

TPixels GrayPicture(uint32_t Width, uint32_t Height, uint32_t Seed) {
  CheckSize(Width, Height);
  TPixels Out(Width, Height);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      // Wraps at 256 on purpose of the cast: with seed 0, X = 90 and Y = 0 give 270, stored as 14.
      const auto V = uint8_t(X * 3 + Y * 5 + Seed * 11);
      Put(Out, X, Y, {V, V, V}, 255);
    }
  return Out;
}

}  // namespace skingen
