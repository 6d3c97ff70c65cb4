// GIF through giflib: the first frame only, read as 8-bit palette indexes over the logical
// screen, the transparent index of the frame's graphic control becoming alpha 0; written as one
// frame over the palette of our quantiser. giflib reports its failures by return values, so
// nothing here jumps.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdiplus/GdiPlusCodecs.h"

namespace gdiplus_detail {
namespace {

// Decodes and encodes GIF in memory: giflib pulls its input through ReadGif from a cursor over the
// caller's bytes and pushes its output through WriteGif into the caller's vector. DecodeGif walks
// the records up to the first image, remembering the transparent index met on the way, then lays
// the frame's rows over a filled, screen-sized index buffer and hands the image over once
// everything has succeeded. EncodeGif quantises the pixels, then writes screen, optional
// transparency block, image descriptor and rows, in that order.
struct TGifInput {
  const Byte* Data;
  size_t Size;
  size_t At;
};

// Near the end of the data it copies what is left, and the short count tells giflib so: with 10
// bytes wanted and 4 left it returns 4. At never passes Size, so the subtraction cannot wrap.
int ReadGif(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* In = static_cast<TGifInput*>(Gif->UserData);
  const size_t N = std::min(size_t(Count < 0 ? 0 : Count), In->Size - In->At);
  std::memcpy(Buffer, In->Data + In->At, N);
  In->At += N;
  return int(N);
}

int WriteGif(GifFileType* Gif, const GifByteType* Buffer, int Count) {
  auto* Out = static_cast<std::vector<Byte>*>(Gif->UserData);
  Out->insert(Out->end(), Buffer, Buffer + Count);
  return Count;
}

// Closes the file when the decoding leaves.
struct TGifCloser {
  GifFileType* Gif;
  ~TGifCloser() {
    int Error = 0;
    if (Gif) DGifCloseFile(Gif, &Error);
  }
};

// The rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<Integer> RowOrder(Integer Height, Boolean Interlaced) {
  std::vector<Integer> Rows;
  Rows.reserve(size_t(Height));
  if (!Interlaced) {
    for (Integer Y = 0; Y < Height; ++Y)
      Rows.push_back(Y);
    return Rows;
  }
  static constexpr Integer Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
  // Together the passes visit each row once: 10 rows come as 0 8, then 4, then 2 6, then 1 3 5 7
  // 9.
  for (Integer Pass = 0; Pass < 4; ++Pass)
    for (Integer Y = Start[Pass]; Y < Height; Y += Step[Pass])
      Rows.push_back(Y);
  return Rows;
}

}  // namespace

GpStatus DecodeGif(const Byte* Data, size_t Size, TDecoded& Image) {
  // Declared before File and so destroyed after it: giflib holds a pointer to it until the file is
  // closed.
  TGifInput In{Data, Size, 0};
  int Error = 0;
  TGifCloser File{DGifOpen(&In, ReadGif, &Error)};
  GifFileType* Gif = File.Gif;
  if (!Gif) return GenericError;
  Integer Transparent = -1;
  for (;;) {
    GifRecordType Type;
    if (DGifGetRecordType(Gif, &Type) != GIF_OK) return GenericError;
    if (Type == TERMINATE_RECORD_TYPE) return GenericError;  // no frame at all
    if (Type == EXTENSION_RECORD_TYPE) {
      int Code = 0;
      GifByteType* Block = nullptr;
      if (DGifGetExtension(Gif, &Code, &Block) != GIF_OK) return GenericError;
      while (Block) {
        GraphicsControlBlock Control;
        // The first byte of a block is its length, and the data follows it. A control block
        // without transparency sets -1 again, so the last one before the frame decides.
        if (Code == GRAPHICS_EXT_FUNC_CODE && Block[0] >= 4 &&
            DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
          Transparent = Control.TransparentColor;
        // The remaining sub-blocks have to be read through, or the next record would start in the
        // middle of this extension.
        if (DGifGetExtensionNext(Gif, &Block) != GIF_OK) return GenericError;
      }
      continue;
    }
    if (Type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(Gif) != GIF_OK) return GenericError;
    break;
  }
  const GifImageDesc& Frame = Gif->Image;
  if (Frame.Left < 0 || Frame.Top < 0 || Frame.Width <= 0 || Frame.Height <= 0) return GenericError;
  // A screen without a size takes the frame's extent.
  Int64 Width = Gif->SWidth, Height = Gif->SHeight;
  if (Width <= 0 || Height <= 0)
    Width = Int64(Frame.Left) + Frame.Width, Height = Int64(Frame.Top) + Frame.Height;
  if (!WithinCaps(Width, Height) || !WithinCaps(Frame.Width, Frame.Height)) return OutOfMemory;
  const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
  if (!Map || Map->ColorCount <= 0 || Map->ColorCount > 256 || !Map->Colors) return GenericError;

  std::vector<ARGB> Palette(size_t(Map->ColorCount));
  for (size_t I = 0; I < Palette.size(); ++I) {
    const GifColorType& C = Map->Colors[I];
    Palette[I] = 0xFF000000u | (ARGB(C.Red) << 16) | (ARGB(C.Green) << 8) | C.Blue;
  }
  // Indexes beyond the colour map read as opaque black; the transparent one too if it lies there.
  Integer Highest = Integer(Palette.size()) - 1;
  const Integer Stride = Integer((Width + 3) & ~Int64(3));
  TPixelBlock Bits = NewPixels(size_t(Stride) * size_t(Height));
  std::unique_ptr<GifPixelType[]> Line(new (std::nothrow) GifPixelType[size_t(Frame.Width)]);
  if (!Bits || !Line) return OutOfMemory;
  // Outside the frame: the transparent index when there is one, else the background colour.
  const Integer Fill =
      Transparent >= 0 ? Transparent : (Gif->SBackGroundColor < 256 ? Gif->SBackGroundColor : 0);
  std::memset(Bits.get(), Fill, size_t(Stride) * size_t(Height));
  // Fill may lie beyond the colour map, and the palette must still cover it: 4 colours with
  // transparent index 7 end as 8 entries, the last with alpha 0.
  Highest = std::max(Highest, Fill);
  for (Integer Y : RowOrder(Frame.Height, Frame.Interlace)) {
    // Rows are decoded even when they fall below the screen, since the frame's data is one
    // continuous stream.
    if (DGifGetLine(Gif, Line.get(), Frame.Width) != GIF_OK) return GenericError;
    const Int64 Row = Int64(Frame.Top) + Y;
    if (Row >= Height) continue;
    // A frame 100 wide at Left 60 on a screen 120 wide keeps 60 pixels; one that starts beyond the
    // right edge gives zero or less.
    const Integer Count = Integer(std::min<Int64>(Frame.Width, Width - Frame.Left));
    if (Count <= 0) continue;
    Byte* To = Bits.get() + size_t(Row) * size_t(Stride) + size_t(Frame.Left);
    for (Integer X = 0; X < Count; ++X) {
      To[X] = Line[size_t(X)];
      Highest = std::max<Integer>(Highest, Line[size_t(X)]);
    }
  }
  Palette.resize(size_t(Highest) + 1, 0xFF000000u);
  if (Transparent >= 0 && size_t(Transparent) < Palette.size()) Palette[size_t(Transparent)] &= 0x00FFFFFFu;
  Image.Width = Integer(Width);
  Image.Height = Integer(Height);
  Image.Stride = Stride;
  Image.Format = PixelFormat8bppIndexed;
  Image.Bits = std::move(Bits);
  Image.Palette = std::move(Palette);
  Image.RawFormat = ImageFormatGIF;
  return Ok;
}

GpStatus EncodeGif(const Byte* Pixels, Integer Width, Integer Height, std::vector<Byte>& File) {
  const TQuantized Q = Quantize(Pixels, Width, Height);
  // GIF colour tables hold a power of two entries, at least 2 here: 5 colours take 3 bits, and
  // entries 5 to 7 stay black.
  Integer Bits = 1;
  while ((1 << Bits) < Integer(Q.Palette.size()))
    ++Bits;
  std::vector<GifColorType> Colors(size_t(1) << Bits, GifColorType{0, 0, 0});
  for (size_t I = 0; I < Q.Palette.size(); ++I)
    Colors[I] = GifColorType{Byte(Q.Palette[I] >> 16), Byte(Q.Palette[I] >> 8), Byte(Q.Palette[I])};
  ColorMapObject* Map = GifMakeMapObject(1 << Bits, Colors.data());
  if (!Map) return OutOfMemory;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&File, WriteGif, &Error);
  if (!Gif) {
    GifFreeMapObject(Map);
    return OutOfMemory;
  }
  Boolean Good = true;
  // Extension blocks belong to GIF89a, and the version goes out with the screen descriptor, so it
  // has to be set first.
  if (Q.Transparent >= 0) EGifSetGifVersion(Gif, true);
  Good = EGifPutScreenDesc(Gif, Width, Height, Bits, 0, Map) == GIF_OK;
  if (Good && Q.Transparent >= 0) {
    GraphicsControlBlock Control;
    Control.DisposalMode = DISPOSAL_UNSPECIFIED;
    Control.UserInputFlag = false;
    Control.DelayTime = 0;
    Control.TransparentColor = Q.Transparent;
    GifByteType Block[4];
    const size_t Length = EGifGCBToExtension(&Control, Block);
    Good = EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(Length), Block) == GIF_OK;
  }
  Good = Good && EGifPutImageDesc(Gif, 0, 0, Width, Height, false, nullptr) == GIF_OK;
  for (Integer Y = 0; Good && Y < Height; ++Y)
    Good = EGifPutLine(Gif, const_cast<GifPixelType*>(Q.Indexes.data() + size_t(Y) * size_t(Width)), Width) ==
           GIF_OK;
  // Closing writes the trailer, so its failure spoils the file too. It also runs after an earlier
  // error, to release Gif.
  if (EGifCloseFile(Gif, &Error) != GIF_OK) Good = false;
  GifFreeMapObject(Map);
  return Good ? Ok : GenericError;
}

}  // namespace gdiplus_detail
