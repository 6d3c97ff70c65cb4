// PNG through libpng: every colour type, palettes with tRNS, 16-bit channels (scaled to 8 bits)
// and interlacing. Palette images keep their form (8bppIndexed, indexes below 8 bits unpacked,
// the tRNS alpha in the palette), colour without alpha or tRNS becomes 24bppRGB, everything else
// straight 8-bit B, G, R, A; no gamma or colour profile is applied, so the samples are the
// file's own. libpng leaves a failure by longjmp to the setjmp of the
// function that started the work. That function (PngRead) holds only trivially destructible
// locals, and the callbacks it hands libpng own nothing, so the jump crosses no C++ frame with
// something to destroy; the pixels and row pointers are raw pointers it frees itself. Writing
// goes through libpng's simplified interface, which catches its own errors inside libpng.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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
  Byte* Bits = nullptr;  // calloc'ed, Stride * Height bytes
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  size_t Stride = 0;
  GpPixelFormat Format = PixelFormat32bppARGB;
  ARGB Palette[256] = {};  // straight, for 8bppIndexed
  int PaletteCount = 0;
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
  const bool HasTrns = png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
  size_t PixelBytes = 4;
  if (Type == PNG_COLOR_TYPE_PALETTE) {
    // The indexes one to a byte, the palette with the tRNS alpha (opaque past its end).
    png_colorp Colors = nullptr;
    int Count = 0;
    if (!png_get_PLTE(Png, Info, &Colors, &Count) || Count <= 0) png_error(Png, "no palette");
    png_bytep Alpha = nullptr;
    int AlphaCount = 0;
    png_color_16p Unused = nullptr;
    if (HasTrns) png_get_tRNS(Png, Info, &Alpha, &AlphaCount, &Unused);
    Out->PaletteCount = Count > 256 ? 256 : Count;
    for (int I = 0; I < Out->PaletteCount; ++I) {
      const ARGB A = Alpha && I < AlphaCount ? Alpha[I] : 0xFF;
      Out->Palette[I] =
          (A << 24) | (ARGB(Colors[I].red) << 16) | (ARGB(Colors[I].green) << 8) | Colors[I].blue;
    }
    png_set_packing(Png);
    Out->Format = PixelFormat8bppIndexed;
    PixelBytes = 1;
  } else if (Type == PNG_COLOR_TYPE_RGB && !HasTrns) {
    png_set_scale_16(Png);
    png_set_bgr(Png);
    Out->Format = PixelFormat24bppRGB;
    PixelBytes = 3;
  } else {
    // tRNS and grey below 8 bits expand; 16 bits scale with rounding; grey becomes three
    // channels; a fourth opaque channel is added where there is no alpha.
    png_set_expand(Png);
    png_set_scale_16(Png);
    if (!(Type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(Png);
    png_set_bgr(Png);
    if (!(Type & PNG_COLOR_MASK_ALPHA) && !HasTrns) png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != size_t(Width) * PixelBytes) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return GenericError;
  }
  // Rows of the narrower forms are padded to 4 bytes, as the platform's bitmaps are.
  const size_t Stride = (size_t(Width) * PixelBytes + 3) & ~size_t(3);
  Bits = static_cast<Byte*>(std::calloc(Stride * Height, 1));
  Rows = new (std::nothrow) png_bytep[Height];
  if (!Bits || !Rows) png_error(Png, "out of memory");
  for (png_uint_32 Y = 0; Y < Height; ++Y)
    Rows[Y] = Bits + size_t(Y) * Stride;
  png_read_image(Png, Rows);
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  delete[] Rows;
  Out->Bits = Bits;
  Out->Width = Width;
  Out->Height = Height;
  Out->Stride = Stride;
  return Ok;
}

}  // namespace

GpStatus DecodePng(const Byte* Data, size_t Size, TDecoded& Image) {
  // Its palette makes it large for a stack frame that libpng may jump through.
  auto Pixels = std::make_unique<TPngPixels>();
  if (GpStatus S = PngRead(Data, Size, Pixels.get()); S != Ok) return S;
  Image.Bits.reset(Pixels->Bits);
  Image.Width = Integer(Pixels->Width);
  Image.Height = Integer(Pixels->Height);
  Image.Stride = Integer(Pixels->Stride);
  Image.Format = Pixels->Format;
  Image.Palette.assign(Pixels->Palette, Pixels->Palette + Pixels->PaletteCount);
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
