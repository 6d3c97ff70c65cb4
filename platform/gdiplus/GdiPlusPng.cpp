// PNG through libpng: every colour type, palettes with tRNS, 16-bit channels (scaled to 8 bits)
// and interlacing, read into straight 8-bit B, G, R, A; no gamma or colour profile is applied,
// so the samples are the file's own. libpng leaves a failure by longjmp to the setjmp of the
// function that started the work. That function (PngRead) holds only trivially destructible
// locals, and the callbacks it hands libpng own nothing, so the jump crosses no C++ frame with
// something to destroy; the pixels and row pointers are raw pointers it frees itself. Writing
// goes through libpng's simplified interface, which catches its own errors inside libpng.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gdiplus/GdiPlusCodecs.h"

namespace gdiplus_detail {
namespace {

struct TPngInput {
  const Byte* Data;
  size_t Size;
  size_t At;
};

void PngReadData(png_structp Png, png_bytep Buffer, size_t Count) {
  auto* In = static_cast<TPngInput*>(png_get_io_ptr(Png));
  if (Count > In->Size - In->At) png_error(Png, "truncated");
  std::memcpy(Buffer, In->Data + In->At, Count);
  In->At += Count;
}

[[noreturn]] void PngFail(png_structp Png, png_const_charp) {
  png_longjmp(Png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

struct TPngPixels {
  Byte* Bits = nullptr;  // malloc'ed, 4 * Width * Height bytes
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
};

GpStatus PngRead(const Byte* Data, size_t Size, TPngPixels* Out) {
  TPngInput In{Data, Size, 0};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!Png) return OutOfMemory;
  png_infop Info = png_create_info_struct(Png);
  if (!Info) {
    png_destroy_read_struct(&Png, nullptr, nullptr);
    return OutOfMemory;
  }
  Byte* volatile Bits = nullptr;
  png_bytep* volatile Rows = nullptr;
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::free(Bits);
    delete[] Rows;
    return GenericError;
  }
  png_set_read_fn(Png, &In, PngReadData);
  png_read_info(Png, Info);
  const png_uint_32 Width = png_get_image_width(Png, Info), Height = png_get_image_height(Png, Info);
  if (!WithinCaps(Width, Height)) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return OutOfMemory;
  }
  const int Type = png_get_color_type(Png, Info);
  png_colorp Colors = nullptr;
  int Count = 0;
  if (Type == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(Png, Info) == 8 &&
      png_get_interlace_type(Png, Info) == PNG_INTERLACE_NONE && png_get_PLTE(Png, Info, &Colors, &Count) &&
      Count > 0) {
    // Whole-byte indexes in one pass: each row is read into the last quarter of its pixels and
    // looked up from the front, where a pixel written never reaches an index not yet read. The
    // colours are those libpng's expansion gives: tRNS alpha, opaque without one, and indexes
    // past the palette opaque black.
    uint32_t Lookup[256];
    int Clear = 0;
    png_bytep Alpha = nullptr;
    if (!png_get_tRNS(Png, Info, &Alpha, &Clear, nullptr) || !Alpha) Clear = 0;
    for (int I = 0; I < 256; ++I)
      Lookup[I] = I < Count ? uint32_t(I < Clear ? Alpha[I] : 0xFF) << 24 | uint32_t(Colors[I].red) << 16 |
                                  uint32_t(Colors[I].green) << 8 | Colors[I].blue
                            : 0xFF000000u;
    png_read_update_info(Png, Info);
    if (png_get_rowbytes(Png, Info) != size_t(Width)) png_error(Png, "unexpected row size");
    Bits = static_cast<Byte*>(std::malloc(size_t(Width) * Height * 4));
    if (!Bits) png_error(Png, "out of memory");
    for (png_uint_32 Y = 0; Y < Height; ++Y) {
      Byte* Row = Bits + size_t(Y) * Width * 4;
      const Byte* Indexes = Row + size_t(Width) * 3;
      png_read_row(Png, Row + size_t(Width) * 3, nullptr);
      for (png_uint_32 X = 0; X < Width; ++X) {
        const uint32_t C = Lookup[Indexes[X]];
        std::memcpy(Row + size_t(X) * 4, &C, 4);
      }
    }
  } else {
    // Palettes, tRNS and grey below 8 bits expand; 16 bits scale with rounding; grey becomes
    // three channels; a fourth opaque channel is added where there is no alpha.
    png_set_expand(Png);
    png_set_scale_16(Png);
    if (!(Type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(Png);
    png_set_bgr(Png);
    if (!(Type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(Png, Info, PNG_INFO_tRNS))
      png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    if (png_get_rowbytes(Png, Info) != size_t(Width) * 4) png_error(Png, "unexpected row size");
    Bits = static_cast<Byte*>(std::malloc(size_t(Width) * Height * 4));
    Rows = new (std::nothrow) png_bytep[Height];
    if (!Bits || !Rows) png_error(Png, "out of memory");
    for (png_uint_32 Y = 0; Y < Height; ++Y)
      Rows[Y] = Bits + size_t(Y) * Width * 4;
    png_read_image(Png, Rows);
  }
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  delete[] Rows;
  Out->Bits = Bits;
  Out->Width = Width;
  Out->Height = Height;
  return Ok;
}

}  // namespace

GpStatus DecodePng(const Byte* Data, size_t Size, TDecoded& Image) {
  TPngPixels Pixels;
  if (GpStatus S = PngRead(Data, Size, &Pixels); S != Ok) return S;
  Image.Bits.reset(Pixels.Bits);
  Image.Width = Integer(Pixels.Width);
  Image.Height = Integer(Pixels.Height);
  Image.Stride = Image.Width * 4;
  Image.Format = PixelFormat32bppARGB;
  Image.RawFormat = ImageFormatPNG;
  return Ok;
}

GpStatus EncodePng(const Byte* Pixels, Integer Width, Integer Height, std::vector<Byte>& File) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = png_uint_32(Width);
  Png.height = png_uint_32(Height);
  Png.format = PNG_FORMAT_BGRA;
  // Room for the most the image can take, so that one pass compresses it; should libpng still
  // ask for more, it says how much, and a second pass has that.
  png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Png);
  const size_t At = File.size();
  for (Integer Pass = 0; Pass < 2; ++Pass) {
    const png_alloc_size_t Room = Size;
    File.resize(At + Room);
    if (png_image_write_to_memory(&Png, File.data() + At, &Size, 0, Pixels, Width * 4, nullptr)) {
      File.resize(At + Size);
      return Ok;
    }
    if (Size <= Room) break;
  }
  png_image_free(&Png);
  File.resize(At);
  return GenericError;
}

}  // namespace gdiplus_detail
