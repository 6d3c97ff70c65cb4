// TOXCImage loading and saving through the GDI+ stand-in against the libraries it sits on, each
// doing the same decode or encode from memory:
// - PngAtlas_ and PngPalette_: a 2048 x 2048 RGBA atlas and a 1024 x 1024 palette image read by
//   TOXCImage.LoadFromStream and locked for reading, against png_image_finish_read to BGRA into a
//   buffer of its own (goal: at most 1.15 times);
// - PngEncode_: the atlas written by TOXCImage.SaveToStream as PNG, against
//   png_image_write_to_memory of the same straight BGRA pixels, at the same zlib settings, into a
//   buffer of the most it may need (goal: at most 1.1 times);
// - JpegBaseline_ and JpegProgressive_: 3000 x 2000 colour images read by LoadFromStream, which
//   includes the image's conversion to premultiplied 32 bits, against jpeg_read_scanlines to
//   BGRX into a buffer of its own (goal: at most 1.15 times);
// - Gif_: the first frame of a 1024 x 768 GIF read by LoadFromStream (again with the conversion),
//   against DGifGetLine of that frame and its colour map looked up into BGRA, so that both sides
//   end with 32-bit pixels in memory (goal: at most 1.3 times).
// The inputs are made at start-up by the libraries themselves from pictures drawn here:
// gradients, noise and flat shapes, which compress as art does. Before timing, the program checks
// that both sides decode the same pixels, and ends if they do not. Report the ratio of each Ours_
// median to its Lib_ median.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Startup.h"

namespace {

constexpr Integer AtlasSide = 2048;
constexpr Integer PaletteSide = 1024;
constexpr Integer JpegWidth = 3000, JpegHeight = 2000;
constexpr Integer GifWidth = 1024, GifHeight = 768;
constexpr Integer JpegQuality = 90;

// A small deterministic generator, so that every run decodes the same files.
struct TNoise {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
};

// A picture as art is drawn: a diagonal gradient with a little noise, and on it flat discs and
// bars. Straight B, G, R, A; with Alpha, each disc fades out towards its rim and the gaps between
// the atlas cells are clear, as sprites on a sheet are.
std::vector<Byte> DrawPicture(Integer Width, Integer Height, Boolean Alpha, uint32_t Seed) {
  std::vector<Byte> Pixels(size_t(Width) * size_t(Height) * 4);
  TNoise Noise{Seed};
  constexpr Integer Cell = 128;
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      Byte* P = Pixels.data() + (size_t(Y) * size_t(Width) + size_t(X)) * 4;
      const Integer N = Integer(Noise.Next() % 9) - 4;
      const Integer CX = X % Cell - Cell / 2, CY = Y % Cell - Cell / 2;
      const Integer Distance2 = CX * CX + CY * CY;
      const Integer Kind = (X / Cell * 7 + Y / Cell * 3) % 5;
      Integer B = X * 255 / Width + N, G = Y * 255 / Height + N, R = (X + Y) * 255 / (Width + Height) + N;
      Integer A = 255;
      if (Kind == 0 && Distance2 < 40 * 40) {
        B = 0x20, G = 0x80 + Kind * 20, R = 0xE0;  // a flat disc
        if (Alpha) A = Distance2 < 30 * 30 ? 255 : 255 - (Distance2 - 900) * 255 / 700;
      } else if (Kind == 1 && CY > -10 && CY < 10) {
        B = 0xF0, G = 0x40, R = 0x10;  // a bar
      } else if (Alpha && (X % Cell < 4 || Y % Cell < 4)) {
        A = 0, B = G = R = 0;  // the gaps between cells
      }
      P[0] = Byte(std::clamp(B, 0, 255));
      P[1] = Byte(std::clamp(G, 0, 255));
      P[2] = Byte(std::clamp(R, 0, 255));
      P[3] = Byte(std::clamp(A, 0, 255));
    }
  return Pixels;
}

// Palette indexes of the same kind of picture: bands of a 200-colour ramp with dither and flat
// shapes.
std::vector<Byte> DrawIndexes(Integer Width, Integer Height, Integer Colours, uint32_t Seed) {
  std::vector<Byte> Indexes(size_t(Width) * size_t(Height));
  TNoise Noise{Seed};
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      Integer I = ((X + Y) * (Colours - 8) / (Width + Height) + Integer(Noise.Next() % 3)) % (Colours - 8);
      const Integer CX = X % 96 - 48, CY = Y % 96 - 48;
      if (CX * CX + CY * CY < 30 * 30) I = Colours - 8 + (X / 96 + Y / 96) % 8;
      Indexes[size_t(Y) * size_t(Width) + size_t(X)] = Byte(I);
    }
  return Indexes;
}

std::vector<Byte> PaletteColours(Integer Colours) {
  std::vector<Byte> Map(size_t(Colours) * 4);  // B, G, R, A
  for (Integer I = 0; I < Colours; ++I) {
    Map[size_t(I) * 4 + 0] = Byte(I * 255 / Colours);
    Map[size_t(I) * 4 + 1] = Byte(255 - I * 255 / Colours);
    Map[size_t(I) * 4 + 2] = Byte((I * 37) & 0xFF);
    Map[size_t(I) * 4 + 3] = I == 3 ? 0 : 255;  // one clear entry, written as tRNS
  }
  return Map;
}

std::vector<Byte> WritePng(const void* Pixels, Integer Width, Integer Height, png_uint_32 Format,
                           const void* Colormap, Integer Colours, Integer RowStride) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = png_uint_32(Width);
  Png.height = png_uint_32(Height);
  Png.format = Format;
  Png.colormap_entries = png_uint_32(Colours);
  png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Png);
  std::vector<Byte> File(Size);
  if (!png_image_write_to_memory(&Png, File.data(), &Size, 0, Pixels, RowStride, Colormap)) File.clear();
  File.resize(Size);
  png_image_free(&Png);
  return File;
}

std::vector<Byte> WriteJpeg(const std::vector<Byte>& Pixels, Integer Width, Integer Height,
                            Boolean Progressive) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Error;
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Out, &Size);
  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  Info.input_components = 4;
  Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, JpegQuality, TRUE);
  if (Progressive) jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<Byte*>(Pixels.data()) + size_t(Info.next_scanline) * size_t(Width) * 4;
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<Byte> File(Out, Out + Size);
  std::free(Out);
  return File;
}

int AppendGif(GifFileType* Gif, const GifByteType* Buffer, int Count) {
  auto* Out = static_cast<std::vector<Byte>*>(Gif->UserData);
  Out->insert(Out->end(), Buffer, Buffer + Count);
  return Count;
}

// One frame over the whole screen with a global 256-colour map, index 3 transparent.
std::vector<Byte> WriteGif(const std::vector<Byte>& Indexes, const std::vector<Byte>& Map) {
  std::vector<GifColorType> Colors(256);
  for (size_t I = 0; I < 256; ++I)
    Colors[I] = GifColorType{Map[I * 4 + 2], Map[I * 4 + 1], Map[I * 4 + 0]};
  std::vector<Byte> File;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&File, AppendGif, &Error);
  ColorMapObject* ColorMap = GifMakeMapObject(256, Colors.data());
  EGifSetGifVersion(Gif, true);
  EGifPutScreenDesc(Gif, GifWidth, GifHeight, 8, 0, ColorMap);
  GraphicsControlBlock Control{DISPOSAL_UNSPECIFIED, false, 0, 3};
  GifByteType Block[4];
  EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&Control, Block)), Block);
  EGifPutImageDesc(Gif, 0, 0, GifWidth, GifHeight, false, nullptr);
  for (Integer Y = 0; Y < GifHeight; ++Y)
    EGifPutLine(Gif, const_cast<GifPixelType*>(Indexes.data() + size_t(Y) * GifWidth), GifWidth);
  EGifCloseFile(Gif, &Error);
  GifFreeMapObject(ColorMap);
  return File;
}

struct TInputs {
  std::vector<Byte> AtlasPixels;  // straight BGRA, what the encoders take
  std::vector<Byte> Atlas, Palette, Baseline, Progressive, Gif;
  // The files as streams for TOXCImage, rewound before each load.
  TMemoryStream AtlasStream, PaletteStream, BaselineStream, ProgressiveStream, GifStream;
  TOXCImage AtlasImage;  // what PngEncode_ saves
};

std::unique_ptr<TInputs> Inputs;

void Fill(TMemoryStream& Stream, const std::vector<Byte>& File) {
  Stream.Write(File.data(), Int64(File.size()));
  Stream.SetPosition(0);
}

// ---------------------------------------------------------------------------------------------
// The libraries' sides. Each answers the decoded pixels, 4 bytes each, top-down.

std::unique_ptr<Byte[]> LibPng(const std::vector<Byte>& File, Integer& Width, Integer& Height) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Png, File.data(), File.size())) return nullptr;
  Png.format = PNG_FORMAT_BGRA;
  std::unique_ptr<Byte[]> Pixels(new Byte[PNG_IMAGE_SIZE(Png)]);
  if (!png_image_finish_read(&Png, nullptr, Pixels.get(), 0, nullptr)) return nullptr;
  Width = Integer(Png.width), Height = Integer(Png.height);
  return Pixels;
}

std::unique_ptr<Byte[]> LibJpeg(const std::vector<Byte>& File, Integer& Width, Integer& Height) {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&Info, TRUE);
  Info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&Info);
  Width = Integer(Info.output_width), Height = Integer(Info.output_height);
  std::unique_ptr<Byte[]> Pixels(new Byte[size_t(Width) * size_t(Height) * 4]);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Pixels.get() + size_t(Info.output_scanline) * size_t(Width) * 4;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return Pixels;
}

struct TGifInput {
  const Byte* Data;
  size_t Size;
  size_t At;
};

int ReadGifInput(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* In = static_cast<TGifInput*>(Gif->UserData);
  const size_t N = std::min(size_t(Count), In->Size - In->At);
  std::memcpy(Buffer, In->Data + In->At, N);
  In->At += N;
  return int(N);
}

// The first frame's lines, each looked up in the colour map into straight BGRA, the graphic
// control's transparent index clear.
std::unique_ptr<Byte[]> LibGif(const std::vector<Byte>& File, Integer& Width, Integer& Height) {
  TGifInput In{File.data(), File.size(), 0};
  int Error = 0;
  GifFileType* Gif = DGifOpen(&In, ReadGifInput, &Error);
  if (!Gif) return nullptr;
  Integer Transparent = -1;
  std::unique_ptr<Byte[]> Pixels;
  for (;;) {
    GifRecordType Type;
    if (DGifGetRecordType(Gif, &Type) != GIF_OK || Type == TERMINATE_RECORD_TYPE) break;
    if (Type == EXTENSION_RECORD_TYPE) {
      int Code = 0;
      GifByteType* Block = nullptr;
      DGifGetExtension(Gif, &Code, &Block);
      while (Block) {
        GraphicsControlBlock Control;
        if (Code == GRAPHICS_EXT_FUNC_CODE && DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
          Transparent = Control.TransparentColor;
        DGifGetExtensionNext(Gif, &Block);
      }
      continue;
    }
    if (Type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(Gif) != GIF_OK) break;
    Width = Gif->Image.Width, Height = Gif->Image.Height;
    const ColorMapObject* Map = Gif->Image.ColorMap ? Gif->Image.ColorMap : Gif->SColorMap;
    uint32_t Lookup[256] = {};
    for (Integer I = 0; I < Map->ColorCount; ++I) {
      const GifColorType& C = Map->Colors[I];
      Lookup[I] =
          (I == Transparent ? 0u : 0xFF000000u) | uint32_t(C.Red) << 16 | uint32_t(C.Green) << 8 | C.Blue;
    }
    Pixels.reset(new Byte[size_t(Width) * size_t(Height) * 4]);
    std::unique_ptr<GifPixelType[]> Line(new GifPixelType[size_t(Width)]);
    for (Integer Y = 0; Y < Height; ++Y) {
      DGifGetLine(Gif, Line.get(), Width);
      auto* To = reinterpret_cast<uint32_t*>(Pixels.get() + size_t(Y) * size_t(Width) * 4);
      for (Integer X = 0; X < Width; ++X)
        To[X] = Lookup[Line[size_t(X)]];
    }
    break;
  }
  DGifCloseFile(Gif, &Error);
  return Pixels;
}

// ---------------------------------------------------------------------------------------------
// The checks: both sides decode the same pixels. Ours are compared as straight colours through a
// read lock in straight ARGB; the JPEG ones within the rounding of the premultiplied form, which
// for opaque pixels is none.

Boolean SameAs(TOXCImage& Image, const Byte* Theirs, Integer Width, Integer Height, const char* Name) {
  BitmapData Data;
  if (Image.Width() != Width || Image.Height() != Height || !Image.BeginLock(Data, PixelFormat32bppARGB)) {
    std::fprintf(stderr, "%s: the image did not load as %d x %d\n", Name, Width, Height);
    return false;
  }
  Boolean Same = true;
  for (Integer Y = 0; Y < Height && Same; ++Y) {
    const Byte* Row = static_cast<const Byte*>(Data.Scan0) + Int64(Y) * Data.Stride;
    for (Integer X = 0; X < Width && Same; ++X) {
      const Byte* A = Row + X * 4;
      const Byte* B = Theirs + (size_t(Y) * size_t(Width) + size_t(X)) * 4;
      // Clear pixels carry no colour.
      Same = A[3] == B[3] && (A[3] == 0 || std::memcmp(A, B, 3) == 0);
      if (!Same)
        std::fprintf(stderr, "%s: pixel %d, %d is %02X%02X%02X%02X, the library's %02X%02X%02X%02X\n", Name,
                     X, Y, A[3], A[2], A[1], A[0], B[3], B[2], B[1], B[0]);
    }
  }
  Image.EndLock(Data);
  return Same;
}

Boolean CheckDecode(TMemoryStream& Stream, const std::vector<Byte>& File,
                    std::unique_ptr<Byte[]> (*Lib)(const std::vector<Byte>&, Integer&, Integer&),
                    Boolean Opaque, const char* Name) {
  Integer Width = 0, Height = 0;
  std::unique_ptr<Byte[]> Theirs = Lib(File, Width, Height);
  if (!Theirs) {
    std::fprintf(stderr, "%s: the library did not read its own file\n", Name);
    return false;
  }
  if (Opaque)
    for (size_t I = 3; I < size_t(Width) * size_t(Height) * 4; I += 4)
      Theirs[I] = 0xFF;
  TOXCImage Image;
  Stream.SetPosition(0);
  Image.LoadFromStream(&Stream);
  return SameAs(Image, Theirs.get(), Width, Height, Name);
}

int Prepare() {
  Inputs = std::make_unique<TInputs>();
  TInputs& I = *Inputs;
  I.AtlasPixels = DrawPicture(AtlasSide, AtlasSide, true, 1);
  I.Atlas = WritePng(I.AtlasPixels.data(), AtlasSide, AtlasSide, PNG_FORMAT_BGRA, nullptr, 0, AtlasSide * 4);
  const std::vector<Byte> Map = PaletteColours(200);
  const std::vector<Byte> Indexes = DrawIndexes(PaletteSide, PaletteSide, 200, 2);
  I.Palette = WritePng(Indexes.data(), PaletteSide, PaletteSide, PNG_FORMAT_BGRA | PNG_FORMAT_FLAG_COLORMAP,
                       Map.data(), 200, PaletteSide);
  const std::vector<Byte> Photo = DrawPicture(JpegWidth, JpegHeight, false, 3);
  I.Baseline = WriteJpeg(Photo, JpegWidth, JpegHeight, false);
  I.Progressive = WriteJpeg(Photo, JpegWidth, JpegHeight, true);
  I.Gif = WriteGif(DrawIndexes(GifWidth, GifHeight, 256, 4), PaletteColours(256));
  if (I.Atlas.empty() || I.Palette.empty()) {
    std::fprintf(stderr, "libpng did not write the inputs\n");
    return 1;
  }
  Fill(I.AtlasStream, I.Atlas);
  Fill(I.PaletteStream, I.Palette);
  Fill(I.BaselineStream, I.Baseline);
  Fill(I.ProgressiveStream, I.Progressive);
  Fill(I.GifStream, I.Gif);
  std::fprintf(stderr, "inputs: atlas %zu, palette %zu, baseline %zu, progressive %zu, GIF %zu bytes\n",
               I.Atlas.size(), I.Palette.size(), I.Baseline.size(), I.Progressive.size(), I.Gif.size());
  if (!CheckDecode(I.AtlasStream, I.Atlas, LibPng, false, "atlas") ||
      !CheckDecode(I.PaletteStream, I.Palette, LibPng, false, "palette") ||
      !CheckDecode(I.BaselineStream, I.Baseline, LibJpeg, true, "baseline") ||
      !CheckDecode(I.ProgressiveStream, I.Progressive, LibJpeg, true, "progressive") ||
      !CheckDecode(I.GifStream, I.Gif, LibGif, false, "GIF"))
    return 1;
  // The encode case saves the atlas as loaded; what it writes must read back as the pixels.
  I.AtlasStream.SetPosition(0);
  I.AtlasImage.LoadFromStream(&I.AtlasStream);
  TMemoryStream Saved;
  I.AtlasImage.SaveToStream(&Saved, TOXCImageFormatPNG::Instance());
  const std::vector<Byte> SavedFile(static_cast<const Byte*>(Saved.Memory()),
                                    static_cast<const Byte*>(Saved.Memory()) + Saved.GetSize());
  Integer Width = 0, Height = 0;
  std::unique_ptr<Byte[]> Back = LibPng(SavedFile, Width, Height);
  if (!Back || !SameAs(I.AtlasImage, Back.get(), Width, Height, "saved atlas")) return 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The cases

// A load and a read lock of the pixels in the image's own form, which is where they are ready.
void LoadOurs(benchmark::State& State, TMemoryStream& Stream) {
  TOXCImage Image;
  for (auto _ : State) {
    Stream.SetPosition(0);
    Image.LoadFromStream(&Stream);
    BitmapData Data;
    if (!Image.BeginLock(Data)) State.SkipWithError("no lock");
    benchmark::DoNotOptimize(static_cast<const Byte*>(Data.Scan0)[0]);
    Image.EndLock(Data);
  }
  State.SetBytesProcessed(Int64(State.iterations()) * Image.Width() * Image.Height() * 4);
}

void LoadLib(benchmark::State& State, const std::vector<Byte>& File,
             std::unique_ptr<Byte[]> (*Lib)(const std::vector<Byte>&, Integer&, Integer&)) {
  Integer Width = 0, Height = 0;
  for (auto _ : State) {
    std::unique_ptr<Byte[]> Pixels = Lib(File, Width, Height);
    benchmark::DoNotOptimize(Pixels[0]);
  }
  State.SetBytesProcessed(Int64(State.iterations()) * Width * Height * 4);
}

void Ours_PngAtlas(benchmark::State& State) {
  LoadOurs(State, Inputs->AtlasStream);
}
void Lib_PngAtlas(benchmark::State& State) {
  LoadLib(State, Inputs->Atlas, LibPng);
}
void Ours_PngPalette(benchmark::State& State) {
  LoadOurs(State, Inputs->PaletteStream);
}
void Lib_PngPalette(benchmark::State& State) {
  LoadLib(State, Inputs->Palette, LibPng);
}
void Ours_JpegBaseline(benchmark::State& State) {
  LoadOurs(State, Inputs->BaselineStream);
}
void Lib_JpegBaseline(benchmark::State& State) {
  LoadLib(State, Inputs->Baseline, LibJpeg);
}
void Ours_JpegProgressive(benchmark::State& State) {
  LoadOurs(State, Inputs->ProgressiveStream);
}
void Lib_JpegProgressive(benchmark::State& State) {
  LoadLib(State, Inputs->Progressive, LibJpeg);
}
void Ours_Gif(benchmark::State& State) {
  LoadOurs(State, Inputs->GifStream);
}
void Lib_Gif(benchmark::State& State) {
  LoadLib(State, Inputs->Gif, LibGif);
}

void Ours_PngEncode(benchmark::State& State) {
  for (auto _ : State) {
    TMemoryStream Stream;
    Inputs->AtlasImage.SaveToStream(&Stream, TOXCImageFormatPNG::Instance());
    benchmark::DoNotOptimize(static_cast<const Byte*>(Stream.Memory())[0]);
  }
}

void Lib_PngEncode(benchmark::State& State) {
  for (auto _ : State) {
    png_image Png;
    std::memset(&Png, 0, sizeof Png);
    Png.version = PNG_IMAGE_VERSION;
    Png.width = png_uint_32(AtlasSide);
    Png.height = png_uint_32(AtlasSide);
    Png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Png);
    std::unique_ptr<Byte[]> File(new Byte[Size]);
    png_image_write_to_memory(&Png, File.get(), &Size, 0, Inputs->AtlasPixels.data(), AtlasSide * 4, nullptr);
    benchmark::DoNotOptimize(File[0]);
  }
}

BENCHMARK(Ours_PngAtlas)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_PngAtlas)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PngPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_PngPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_JpegBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_JpegBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_JpegProgressive)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_JpegProgressive)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Gif)->Unit(benchmark::kMillisecond);
BENCHMARK(Lib_Gif)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char Peer[128];
  std::snprintf(Peer, sizeof Peer, "libpng %s, libjpeg-turbo (libjpeg %d), giflib %d.%d.%d",
                png_get_libpng_ver(nullptr), JPEG_LIB_VERSION, GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
  return oxBenchMain(
      argc, argv, Peer,
      [] {
        InitializeGraphics();
        return Prepare();
      },
      [] {
        Inputs.reset();
        FinalizeGraphics();
      });
}
