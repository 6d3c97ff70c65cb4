// JPEG through libjpeg-turbo: baseline and progressive, grey and colour, decoded to 24-bit B, G,
// R rows; encoded from B, G, R, A rows with a quality. libjpeg leaves a failure by calling its
// error exit, which must not return: ours longjmps back to the setjmp of the function that
// started the work. Those two functions (JpegRead, JpegWrite) hold only trivially destructible
// locals and call nothing of ours that owns memory, so the jump crosses no C++ frame with
// something to destroy; what they allocate is a raw pointer they free themselves.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "platform/gdiplus/GdiPlusCodecs.h"

namespace gdiplus_detail {
namespace {

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

// Warnings of damaged data (level -1) fail the image: libjpeg would fill what is missing with
// grey and call it read. Trace messages are dropped, nothing is printed.
void JpegMessage(j_common_ptr Info, int Level) {
  if (Level < 0) std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

void JpegSilence(j_common_ptr) {}

void SetUp(TJpegError& Error) {
  jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JpegExit;
  Error.Manager.emit_message = JpegMessage;
  Error.Manager.output_message = JpegSilence;
}

// What JpegRead gives back.
struct TJpegPixels {
  Byte* Bits = nullptr;  // malloc'ed, Stride * Height bytes
  Integer Width = 0;
  Integer Height = 0;
  Integer Stride = 0;
};

GpStatus JpegRead(const Byte* Data, size_t Size, TJpegPixels* Out) {
  jpeg_decompress_struct Info;
  TJpegError Error;
  Byte* volatile Bits = nullptr;
  Info.err = &Error.Manager;
  SetUp(Error);
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    std::free(Bits);
    return GenericError;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(&Info, TRUE);
  if (!WithinCaps(Info.image_width, Info.image_height)) {
    jpeg_destroy_decompress(&Info);
    return OutOfMemory;
  }
  // libjpeg-turbo converts grey and YCbCr to B, G, R itself; CMYK files fail here.
  Info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&Info);
  const Integer Width = Integer(Info.output_width), Height = Integer(Info.output_height);
  const Integer Stride = (Width * 3 + 3) & ~3;
  Bits = static_cast<Byte*>(std::malloc(size_t(Stride) * size_t(Height)));
  if (!Bits) {
    jpeg_destroy_decompress(&Info);
    return OutOfMemory;
  }
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Bits + size_t(Info.output_scanline) * size_t(Stride);
    if (jpeg_read_scanlines(&Info, &Row, 1) != 1) JpegExit(reinterpret_cast<j_common_ptr>(&Info));
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  Out->Bits = Bits;
  Out->Width = Width;
  Out->Height = Height;
  Out->Stride = Stride;
  return Ok;
}

// Out gets libjpeg's malloc'ed file, which the caller frees with std::free.
GpStatus JpegWrite(const Byte* Pixels, Integer Width, Integer Height, Integer Quality, unsigned char** Out,
                   unsigned long* OutSize) {
  jpeg_compress_struct Info;
  TJpegError Error;
  Info.err = &Error.Manager;
  SetUp(Error);
  if (setjmp(Error.Jump)) {
    jpeg_destroy_compress(&Info);
    return GenericError;
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, Out, OutSize);
  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  Info.input_components = 4;
  Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<Byte*>(Pixels) + size_t(Info.next_scanline) * size_t(Width) * 4;
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  return Ok;
}

}  // namespace

GpStatus DecodeJpeg(const Byte* Data, size_t Size, TDecoded& Image) {
  TJpegPixels Pixels;
  if (GpStatus S = JpegRead(Data, Size, &Pixels); S != Ok) return S;
  Image.Bits.reset(Pixels.Bits);
  Image.Width = Pixels.Width;
  Image.Height = Pixels.Height;
  Image.Stride = Pixels.Stride;
  Image.Format = PixelFormat24bppRGB;
  Image.RawFormat = ImageFormatJPEG;
  return Ok;
}

GpStatus EncodeJpeg(const Byte* Pixels, Integer Width, Integer Height, Integer Quality,
                    std::vector<Byte>& File) {
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  const GpStatus S = JpegWrite(Pixels, Width, Height, Quality, &Out, &Size);
  if (S == Ok) File.insert(File.end(), Out, Out + Size);
  std::free(Out);
  return S;
}

}  // namespace gdiplus_detail
