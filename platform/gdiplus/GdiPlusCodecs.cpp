// Decoded images: the stream loads that pick a decoder by the first bytes, the caps, pixels of
// every format as straight colours, clones, locks with their conversions, bitmaps to and from
// HBITMAPs, and the encoders with the stream save.
#include "platform/gdiplus/GdiPlusCodecs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdiplus/GdiPlusStream.h"
#include "platform/win/BmpCodec.h"

using namespace gdiplus_detail;

namespace {

// The two caps work together through WithinCaps: a wide but shallow image can pass the pixel cap
// and still fail on its side. They are plain globals with no lock, so they must not be changed
// while another thread is checking an image.
Integer GMaxSide = 16384;
Int64 GMaxPixels = Int64(1) << 26;

// The most a stream may hold for a decoder: far beyond any image within the caps.
constexpr Int64 MaxFileSize = Int64(1) << 30;

// The formats a lock may convert to. They share one layout of four bytes per pixel and differ only
// in how the fourth byte and the colour scaling are read.
Boolean Flat32(GpPixelFormat F) {
  return F == PixelFormat32bppRGB || F == PixelFormat32bppARGB || F == PixelFormat32bppPARGB;
}

// Whatever is neither indexed nor 24-bit counts as four bytes, so a new format with another depth
// needs its own case here.
Integer BytesPerPixel(GpPixelFormat F) {
  return F == PixelFormat8bppIndexed ? 1 : F == PixelFormat24bppRGB ? 3 : 4;
}

// The rest of the stream from its position, or a status: GenericError when it fails to read.
GpStatus ReadAll(IStream& Stream, std::vector<Byte>& Data) {
  // A stream that tells its size and position gets room for the rest at once, which the first
  // read then fills; the reads still go on until the stream gives nothing.
  STATSTG Stat;
  UInt64 Position = 0;
  // STATFLAG_NONAME keeps the stream from allocating a name that we would have to free, and the
  // seek by 0 only asks for the position. The extra byte leaves room for the read that finds the
  // end: with 1000 bytes left, the first read asks for 1001 and gets 1000, the second asks for 1
  // and gets 0, and the buffer need not grow.
  if (Stream.Stat(&Stat, STATFLAG_NONAME) == S_OK && Stream.Seek(0, STREAM_SEEK_CUR, &Position) == S_OK &&
      Stat.cbSize > Position)
    Data.reserve(size_t(std::min<UInt64>(Stat.cbSize - Position, UInt64(MaxFileSize))) + 1);
  constexpr DWORD Chunk = 1 << 16;
  for (;;) {
    const size_t At = Data.size();
    // Checked before each request, so a stream that never ends or that misstates its size is still
    // stopped.
    if (Int64(At) >= MaxFileSize) return OutOfMemory;
    // What the buffer holds already, so that the read that finds the end moves nothing.
    const size_t Room = Data.capacity() - At;
    // The bound of 2^30 keeps the request within a DWORD. Once the buffer is full, it grows by at
    // least a chunk of 64 KiB.
    const DWORD Ask = Room > 0 ? DWORD(std::min<size_t>(Room, size_t(1) << 30)) : Chunk;
    Data.resize(At + Ask);
    DWORD Done = 0;
    const HRESULT R = Stream.Read(Data.data() + At, Ask, &Done);
    // S_FALSE is a success code that a stream may give for a short read, so it goes on to the
    // count below.
    if (R != S_OK && R != S_FALSE) return GenericError;
    // Trims the buffer to what really arrived. The minimum guards against a stream that reports
    // more than was asked, which would otherwise add zero bytes that it never delivered.
    Data.resize(At + std::min<DWORD>(Done, Ask));
    // A stream may hand out less than asked before its end: only nothing at all ends it.
    if (Done == 0) return Ok;
  }
}

// Built byte by byte, so neither the alignment of P nor the machine's byte order matters. The
// bytes are widened to unsigned before the shift, and FE FF FF FF comes out as -2.
int32_t Le32(const Byte* P) {
  return int32_t(DWORD(P[0]) | DWORD(P[1]) << 8 | DWORD(P[2]) << 16 | DWORD(P[3]) << 24);
}

// BMP through our codec, after the caps are checked on the header's sides (the codec has caps
// of its own, which these never exceed).
GpStatus DecodeBmp(const Byte* Data, size_t Size, TDecoded& Image) {
  // The info header starts at byte 14 and its two sides end at byte 26 in the longer form. Shorter
  // data skips this check and is left to the codec.
  if (Size >= 26) {
    const int32_t HeaderSize = Le32(Data + 14);
    Int64 Width, Height;
    // The 12-byte header stores its sides as unsigned 16-bit values, the longer headers as signed
    // 32-bit ones.
    if (HeaderSize == 12) {
      Width = Data[18] | Data[19] << 8, Height = Data[20] | Data[21] << 8;
    } else {
      Width = Le32(Data + 18), Height = Le32(Data + 22);
    }
    // A negative height marks rows stored from the top down, so only its size counts for the caps.
    // The 64-bit type lets even -2^31 be negated without overflow.
    Width = Width < 0 ? -Width : Width, Height = Height < 0 ? -Height : Height;
    // Only sides that are too large are refused here. A zero side goes on to the codec, and the
    // check after decoding turns it into GenericError if the codec lets it through.
    if (Width > 0 && Height > 0 && !WithinCaps(Width, Height)) return OutOfMemory;
  }
  TBmpImage Bmp;
  // Exceptions stop here and become statuses, as the callers of the flat calls expect no throw.
  try {
    TMemoryStream Stream;
    Stream.Write(Data, Int64(Size));
    Stream.SetPosition(0);
    Bmp = ReadBmp(Stream);
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  } catch (const Exception&) {
    return GenericError;
  }
  if (!WithinCaps(Bmp.Width, Bmp.Height)) return Bmp.Width > 0 && Bmp.Height > 0 ? OutOfMemory : GenericError;
  Image.Width = Bmp.Width;
  Image.Height = Bmp.Height;
  Image.Stride = Bmp.Width * 4;
  // The alpha byte is kept in memory either way; the format decides whether later reads use it or
  // take the pixel as opaque.
  Image.Format = Bmp.HasAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
  Image.Bits = NewPixels(Bmp.Pixels.size());
  if (!Image.Bits) return OutOfMemory;
  std::memcpy(Image.Bits.get(), Bmp.Pixels.data(), Bmp.Pixels.size());
  Image.RawFormat = ImageFormatBMP;
  return Ok;
}

// Each test checks the length before it touches the bytes, so empty or very short data falls
// through to UnknownImageFormat. No signature is the start of another, so the order of the tests
// does not affect the result.
GpStatus Decode(const std::vector<Byte>& Data, TDecoded& Image) {
  static constexpr Byte Png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Byte* D = Data.data();
  const size_t N = Data.size();
  if (N >= 8 && std::memcmp(D, Png, 8) == 0) return DecodePng(D, N, Image);
  if (N >= 3 && D[0] == 0xFF && D[1] == 0xD8 && D[2] == 0xFF) return DecodeJpeg(D, N, Image);
  if (N >= 6 && std::memcmp(D, "GIF", 3) == 0) return DecodeGif(D, N, Image);
  if (N >= 2 && D[0] == 'B' && D[1] == 'M') return DecodeBmp(D, N, Image);
  return UnknownImageFormat;
}

GpStatus Load(IStream* Stream, TGpBitmap** Result) {
  // The result is cleared before anything else can fail, so a caller never finds a stale pointer
  // beside an error status.
  if (!Result) return InvalidParameter;
  *Result = nullptr;
  if (!Stream) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  std::vector<Byte> Data;
  TDecoded Image;
  try {
    if (GpStatus S = ReadAll(*Stream, Data); S != Ok) return S;
    if (GpStatus S = Decode(Data, Image); S != Ok) return S;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  // Made only after decoding has succeeded, so damaged data never leaves a half-filled object in
  // the register of live ones.
  auto B = std::make_unique<TGpBitmap>();
  B->Width = Image.Width;
  B->Height = Image.Height;
  B->Stride = Image.Stride;
  B->Format = Image.Format;
  B->Own = std::move(Image.Bits);
  // Bits is a plain pointer to the pixels that Own frees. It must be taken after the move, and set
  // again whenever Own is replaced.
  B->Bits = B->Own.get();
  B->Palette = std::move(Image.Palette);
  B->RawFormat = Image.RawFormat;
  *Result = B.release();
  return Ok;
}

// Straight colour to the pixel in format F, and back.
void Store(ARGB C, GpPixelFormat F, Byte* P) {
  // Premultiply fills all four bytes of P, so nothing below applies to this format.
  if (F == PixelFormat32bppPARGB) return Premultiply(C, P);
  // Byte() keeps the low eight bits, which puts blue first: 0x80FF4020 is stored as 20 40 FF,
  // followed by 80 in the straight alpha format.
  P[0] = Byte(C), P[1] = Byte(C >> 8), P[2] = Byte(C >> 16);
  if (F == PixelFormat32bppARGB) P[3] = Byte(C >> 24);
  // The ignored byte is filled as opaque, so that code reading it as alpha sees a solid pixel.
  if (F == PixelFormat32bppRGB) P[3] = 0xFF;
}

// P must point at a pixel of at least three bytes, so indexed pixels cannot come through here;
// PixelOf looks those up in the palette. Formats without alpha come back fully opaque, whatever
// their fourth byte holds.
ARGB Fetch(const Byte* P, GpPixelFormat F) {
  if (F == PixelFormat32bppPARGB) return Unpremultiply(P);
  const ARGB Rgb = (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0];
  return F == PixelFormat32bppARGB ? Rgb | ARGB(P[3]) << 24 : Rgb | 0xFF000000u;
}

// The whole image as straight B, G, R, A rows of 4 * Width bytes: its own pixels when they are
// that already (a straight bitmap nobody paints on, without gaps between rows), else a copy made
// in Copy.
const Byte* Straight(const TGpBitmap& I, std::vector<Byte>& Copy) {
  // The pointer returned belongs either to the image or to Copy, so both must outlive its use.
  // While a graphics paints on the image its pixels are premultiplied, and PixelOf then has to
  // undo that for each one.
  if (I.Format == PixelFormat32bppARGB && I.Painters == 0 && I.Stride == I.Width * 4) return I.Bits;
  Copy.resize(size_t(I.Width) * size_t(I.Height) * 4);
  Byte* P = Copy.data();
  for (Integer Y = 0; Y < I.Height; ++Y)
    for (Integer X = 0; X < I.Width; ++X, P += 4)
      Store(PixelOf(I, X, Y), PixelFormat32bppARGB, P);
  return Copy.data();
}

// Our encoders, told apart by their class identifiers.
struct TEncoder {
  // Clsid is what a caller passes to choose the encoder; Format is the raw format, which the save
  // branches on.
  TGUID Clsid;
  TGUID Format;
  const char16_t* Name;
  const char16_t* Description;
  const char16_t* Extensions;
  const char16_t* Mime;
};

// This order is the one callers see in the list. The Clsids differ from the raw format identifiers
// in their first group, so a raw format passed as a Clsid matches no encoder. A new entry also
// needs its own branch in GdipSaveImageToStream, where whatever is not JPEG, PNG or GIF is written
// as BMP.
constexpr TEncoder Encoders[] = {
    {TGUID::Parse("{6F7C1A41-2B57-4E0F-9A0B-3C0A7D5E0002}"), ImageFormatBMP, u"OXC BMP encoder", u"BMP",
     u"*.BMP;*.DIB;*.RLE", u"image/bmp"},
    {TGUID::Parse("{6F7C1A41-2B57-4E0F-9A0B-3C0A7D5E0003}"), ImageFormatJPEG, u"OXC JPEG encoder", u"JPEG",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
    {TGUID::Parse("{6F7C1A41-2B57-4E0F-9A0B-3C0A7D5E0005}"), ImageFormatGIF, u"OXC GIF encoder", u"GIF",
     u"*.GIF", u"image/gif"},
    {TGUID::Parse("{6F7C1A41-2B57-4E0F-9A0B-3C0A7D5E0004}"), ImageFormatPNG, u"OXC PNG encoder", u"PNG",
     u"*.PNG", u"image/png"},
};
constexpr UINT EncoderCount = sizeof Encoders / sizeof Encoders[0];

// The JPEG quality of the parameters: 75 without one; a parameter that is not one long in 0 to
// 100 answers InvalidParameter.
GpStatus QualityOf(const EncoderParameters* Parameters, Integer& Quality) {
  // Set before any check, so the caller has a usable value even when there are no parameters.
  Quality = 75;
  if (!Parameters) return Ok;
  for (UINT I = 0; I < Parameters->Count; ++I) {
    const EncoderParameter& P = Parameters->Parameter[I];
    // Parameters of other kinds are skipped, not refused. If the quality is given twice, the last
    // one counts.
    if (!(P.Guid == EncoderQuality)) continue;
    if (P.Type != EncoderParameterValueTypeLong || P.NumberOfValues != 1 || !P.Value) return InvalidParameter;
    // The platform's long is 32 bits wide, so exactly four bytes are read.
    const int32_t V = *static_cast<const int32_t*>(P.Value);
    if (V < 0 || V > 100) return InvalidParameter;
    Quality = V;
  }
  return Ok;
}

}  // namespace

namespace gdiplus_detail {

Boolean WithinCaps(Int64 Width, Int64 Height) {
  // With the default caps 16,384 by 4,096 is exactly 2^26 pixels and passes, while 16,384 by 4,097
  // does not. The sides are tested first, which keeps the 64-bit product from overflowing.
  return Width > 0 && Height > 0 && Width <= GMaxSide && Height <= GMaxSide && Width * Height <= GMaxPixels;
}

// X and Y are not checked, so the caller must keep them within the image. This is the one place
// that turns every format into a straight colour; locks, saves and the HBITMAP conversion rely on
// it.
ARGB PixelOf(const TGpBitmap& Image, Integer X, Integer Y) {
  const Byte* Row = Image.Bits + size_t(Y) * size_t(Image.Stride);
  switch (Image.Format) {
    case PixelFormat8bppIndexed: {
      const Byte I = Row[X];
      // An index past the end of the palette reads as opaque black, so a short palette never leads
      // to a read outside it.
      return I < Image.Palette.size() ? Image.Palette[I] : 0xFF000000u;
    }
    case PixelFormat24bppRGB: {
      const Byte* P = Row + size_t(X) * 3;
      return 0xFF000000u | (ARGB(P[2]) << 16) | (ARGB(P[1]) << 8) | P[0];
    }
    case PixelFormat32bppARGB:
      // A graphics on it holds premultiplied pixels while it draws.
      return Image.Painters > 0 ? Unpremultiply(Row + size_t(X) * 4)
                                : Fetch(Row + size_t(X) * 4, Image.Format);
    default:
      return Fetch(Row + size_t(X) * 4, Image.Format);
  }
}

}  // namespace gdiplus_detail

// ---------------------------------------------------------------------------------------------
// Loading and asking

GpStatus GdipLoadImageFromStreamICM(IStream* Stream, GpImage** Image) {
  TGpBitmap* B = nullptr;
  // Load makes a TGpBitmap, and the address of a pointer to the base kind cannot stand in for the
  // address of a pointer to the derived one, hence the local. A null Image is passed on as null,
  // so Load gives the status for it.
  const GpStatus S = Load(Stream, Image ? &B : nullptr);
  if (Image) *Image = B;
  return S;
}

GpStatus GdipLoadImageFromStream(IStream* Stream, GpImage** Image) {
  return GdipLoadImageFromStreamICM(Stream, Image);
}

GpStatus GdipCreateBitmapFromStream(IStream* Stream, GpBitmap** Bitmap) {
  TGpBitmap* B = nullptr;
  const GpStatus S = Load(Stream, Bitmap ? &B : nullptr);
  if (Bitmap) *Bitmap = B;
  return S;
}

GpStatus GdipCloneImage(GpImage* Image, GpImage** Clone) {
  if (!Clone) return InvalidParameter;
  *Clone = nullptr;
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I) return InvalidParameter;
  // Under a graphics the pixels may be premultiplied and half drawn, and under a lock a pending
  // write may not have arrived yet, so neither state is copied.
  if (I->Painters > 0 || I->Locked) return ObjectBusy;
  if (!Started()) return GdiplusNotInitialized;
  auto B = std::make_unique<TGpBitmap>();
  const size_t Size = size_t(I->Stride) * size_t(I->Height);
  B->Own = NewPixels(Size);
  if (!B->Own) return OutOfMemory;
  // Copies whole rows with their padding, so the stride can be kept as it is. The clone owns its
  // pixels even when the source only borrows its own from the caller.
  std::memcpy(B->Own.get(), I->Bits, Size);
  B->Bits = B->Own.get();
  B->Width = I->Width;
  B->Height = I->Height;
  B->Stride = I->Stride;
  B->Format = I->Format;
  B->Palette = I->Palette;
  B->RawFormat = I->RawFormat;
  *Clone = B.release();
  return Ok;
}

GpStatus GdipGetImageDimension(GpImage* Image, REAL* Width, REAL* Height) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Width || !Height) return InvalidParameter;
  *Width = REAL(I->Width);
  *Height = REAL(I->Height);
  return Ok;
}

GpStatus GdipGetImageRawFormat(GpImage* Image, TGUID* Format) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Format) return InvalidParameter;
  *Format = I->RawFormat;
  return Ok;
}

GpStatus GdipGetImagePaletteEntries(GpImage* Image, ARGB* Entries, UINT Size, UINT* Count) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Count) return InvalidParameter;
  *Count = UINT(I->Palette.size());
  if (!Entries) return Ok;
  // Count is set by now, so a caller refused here knows how much room to bring.
  if (Size < I->Palette.size()) return InsufficientBuffer;
  std::copy(I->Palette.begin(), I->Palette.end(), Entries);
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Locks

GpStatus GdipBitmapLockBits(GpBitmap* Bitmap, const GpRect* Rect, UINT Flags, GpPixelFormat Format,
                            BitmapData* Data) {
  TGpBitmap* B = Live<TGpBitmap>(Bitmap);
  if (!B || !Data) return InvalidParameter;
  if (Flags & ImageLockModeUserInputBuf) return NotImplemented;
  // The 3 is the read and write bits together; a call with neither of them, or with any other bit,
  // is refused.
  if (!(Flags & (ImageLockModeRead | ImageLockModeWrite)) || (Flags & ~UINT(3))) return InvalidParameter;
  const GpRect R = Rect ? *Rect : GpRect{0, 0, B->Width, B->Height};
  // The position is compared with what the size leaves over, because X + Width could overflow. In
  // an image 100 wide, a rectangle 40 wide may start at 60 but not at 61.
  if (R.X < 0 || R.Y < 0 || R.Width <= 0 || R.Height <= 0 || R.X > B->Width - R.Width ||
      R.Y > B->Height - R.Height)
    return InvalidParameter;
  if (Format != B->Format && !Flat32(Format)) return InvalidParameter;
  // A 32-bit colour has no palette index to go back to, so the write is refused before the caller
  // has put any work into it.
  if (Format != B->Format && (Flags & ImageLockModeWrite) && B->Format == PixelFormat8bppIndexed)
    return NotImplemented;
  if (B->Locked) return WrongState;
  if (B->Painters > 0) return ObjectBusy;
  const Integer Bpp = BytesPerPixel(Format);
  if (Format == B->Format) {
    // Its own format: the pixels themselves.
    Data->Stride = B->Stride;
    // No copy is made, so writes reach the image at once, and LockBuffer stays empty. With a
    // stride of 400 and four bytes per pixel, the corner (10, 2) lies at 2 * 400 + 10 * 4 = 840.
    Data->Scan0 = B->Bits + size_t(R.Y) * size_t(B->Stride) + size_t(R.X) * size_t(Bpp);
  } else {
    // A write-only lock is filled from the image as well, since the unlock writes the whole
    // rectangle back and pixels the caller never touched must keep their colours.
    B->LockBuffer.reset(new (std::nothrow) Byte[size_t(R.Width) * size_t(R.Height) * 4]);
    if (!B->LockBuffer) return OutOfMemory;
    Byte* P = B->LockBuffer.get();
    for (Integer Y = 0; Y < R.Height; ++Y)
      for (Integer X = 0; X < R.Width; ++X, P += 4)
        Store(PixelOf(*B, R.X + X, R.Y + Y), Format, P);
    Data->Stride = R.Width * 4;
    Data->Scan0 = B->LockBuffer.get();
  }
  Data->Width = UINT(R.Width);
  Data->Height = UINT(R.Height);
  Data->PixelFormat = Format;
  Data->Reserved = 0;
  // Set only once nothing can fail any more, so a refused lock leaves the bitmap unlocked. The
  // rectangle, format and flags are kept for the unlock.
  B->Locked = true;
  B->LockRect = R;
  B->LockFormat = Format;
  B->LockFlags = Flags;
  return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* Bitmap, BitmapData* Data) {
  TGpBitmap* B = Live<TGpBitmap>(Bitmap);
  // Data is only checked for null. The unlock works from what the lock saved in the bitmap, so
  // changes the caller makes to the record have no effect.
  if (!B || !Data) return InvalidParameter;
  if (!B->Locked) return WrongState;
  B->Locked = false;
  // Without a buffer the caller worked on the pixels themselves, and there is nothing to write
  // back.
  if (!B->LockBuffer) return Ok;
  // After a read-only lock, changes made in the buffer are dropped.
  if (B->LockFlags & ImageLockModeWrite) {
    const GpRect& R = B->LockRect;
    const Byte* P = B->LockBuffer.get();
    for (Integer Y = 0; Y < R.Height; ++Y) {
      // The image's rows follow its own stride, while P runs through the buffer without gaps,
      // since the lock packed its rows.
      Byte* Row = B->Bits + size_t(R.Y + Y) * size_t(B->Stride);
      for (Integer X = 0; X < R.Width; ++X, P += 4) {
        const ARGB C = Fetch(P, B->LockFormat);
        // Three bytes per pixel and no place for alpha, so only the colour is kept.
        if (B->Format == PixelFormat24bppRGB) {
          Byte* To = Row + size_t(R.X + X) * 3;
          To[0] = Byte(C), To[1] = Byte(C >> 8), To[2] = Byte(C >> 16);
        } else {
          Store(C, B->Format, Row + size_t(R.X + X) * 4);
        }
      }
    }
  }
  // Frees the copy, and also resets the sign by which the next unlock tells a converted lock from
  // a direct one.
  B->LockBuffer.reset();
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// HBITMAPs

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP Source, HPALETTE /*Palette*/, GpBitmap** Bitmap) {
  if (!Bitmap) return InvalidParameter;
  *Bitmap = nullptr;
  BITMAP Info;
  if (!Source || GetObject(Source, sizeof Info, &Info) != Integer(sizeof Info)) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  // The caps are checked before the pixels are allocated. A bitmap without a positive width and
  // height is a bad argument rather than too large.
  if (!WithinCaps(Info.bmWidth, Info.bmHeight))
    return Info.bmWidth > 0 && Info.bmHeight > 0 ? OutOfMemory : InvalidParameter;
  auto B = std::make_unique<TGpBitmap>();
  B->Width = Info.bmWidth;
  B->Height = Info.bmHeight;
  B->Stride = Info.bmWidth * 4;
  B->Format = PixelFormat32bppRGB;
  B->Own = NewPixels(size_t(B->Stride) * size_t(B->Height));
  if (!B->Own) return OutOfMemory;
  B->Bits = B->Own.get();
  BITMAPINFO Header;
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = B->Width;
  // A negative height asks for rows from the top down, which is how our bitmaps keep theirs.
  Header.bmiHeader.biHeight = -B->Height;
  Header.bmiHeader.biPlanes = 1;
  Header.bmiHeader.biBitCount = 32;
  Header.bmiHeader.biCompression = BI_RGB;
  HDC DC = CreateCompatibleDC(nullptr);
  const Integer Rows = GetDIBits(DC, Source, 0, UINT(B->Height), B->Bits, &Header, DIB_RGB_COLORS);
  // Deleted before the result is looked at, so the failure path has no DC left to free; the bitmap
  // is freed by its unique_ptr.
  DeleteDC(DC);
  if (Rows != B->Height) return Win32Error;
  *Bitmap = B.release();
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* Bitmap, HBITMAP* Result, ARGB Background) {
  if (!Result) return InvalidParameter;
  *Result = nullptr;
  TGpBitmap* B = Live<TGpBitmap>(Bitmap);
  if (!B) return InvalidParameter;
  BITMAPINFO Header;
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = B->Width;
  Header.bmiHeader.biHeight = -B->Height;
  Header.bmiHeader.biPlanes = 1;
  Header.bmiHeader.biBitCount = 32;
  Header.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP H = CreateDIBSection(nullptr, &Header, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!H || !Bits) return OutOfMemory;
  // The image over the background, premultiplied: each channel is the source's premultiplied
  // value plus the background's, premultiplied, times what the source leaves uncovered.
  Byte Under[4];
  // The background is the same for every pixel, so it is premultiplied once, outside the loops.
  Premultiply(Background, Under);
  auto* P = static_cast<Byte*>(Bits);
  for (Integer Y = 0; Y < B->Height; ++Y)
    for (Integer X = 0; X < B->Width; ++X, P += 4) {
      Byte Over[4];
      Premultiply(PixelOf(*B, X, Y), Over);
      // Adding 127 rounds the division to the nearest value. A source channel of 100 at alpha 128
      // over a background channel of 255 gives 100 + (255 * 127 + 127) / 255 = 100 + 127 = 227. An
      // opaque source leaves the background no share. Alpha itself goes through the same sum.
      for (Integer C = 0; C < 4; ++C)
        P[C] = Byte(Over[C] + (Under[C] * (255 - Over[3]) + 127) / 255);
    }
  *Result = H;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Encoders

GpStatus GdipGetImageEncodersSize(UINT* Count, UINT* Size) {
  if (!Count || !Size) return InvalidParameter;
  *Count = EncoderCount;
  *Size = EncoderCount * UINT(sizeof(ImageCodecInfo));
  return Ok;
}

GpStatus GdipGetImageEncoders(UINT Count, UINT Size, ImageCodecInfo* List) {
  // A count or size that is too small answers InsufficientBuffer, even with a null list; a null
  // list with enough room, or numbers that are too large, answer InvalidParameter.
  if (!List || Count != EncoderCount || Size != EncoderCount * UINT(sizeof(ImageCodecInfo)))
    return Count < EncoderCount || Size < EncoderCount * UINT(sizeof(ImageCodecInfo)) ? InsufficientBuffer
                                                                                      : InvalidParameter;
  for (UINT I = 0; I < EncoderCount; ++I) {
    // A fresh record for each entry, so the fields not set here, such as DllName and the
    // signature, keep their defaults. Only pointers to the strings are copied, and the caller must
    // not free them.
    ImageCodecInfo Info;
    Info.Clsid = Encoders[I].Clsid;
    Info.FormatID = Encoders[I].Format;
    Info.CodecName = Encoders[I].Name;
    Info.FormatDescription = Encoders[I].Description;
    Info.FilenameExtension = Encoders[I].Extensions;
    Info.MimeType = Encoders[I].Mime;
    List[I] = Info;
  }
  return Ok;
}

GpStatus GdipSaveImageToStream(GpImage* Image, IStream* Stream, const TGUID* Clsid,
                               const EncoderParameters* Parameters) {
  TGpBitmap* I = Live<TGpBitmap>(Image);
  if (!I || !Stream || !Clsid) return InvalidParameter;
  const TEncoder* E = nullptr;
  for (const TEncoder& Each : Encoders)
    if (Each.Clsid == *Clsid) E = &Each;
  if (!E) return FileNotFound;
  // A converted write lock has not put its pixels back yet. A graphics on the image is no
  // obstacle, since Straight makes straight colours of its pixels.
  if (I->Locked) return ObjectBusy;
  // The whole file is built in memory first, so a failing encoder leaves the stream untouched.
  std::vector<Byte> File;
  try {
    std::vector<Byte> Copy;
    const Byte* Pixels = Straight(*I, Copy);
    GpStatus S = Ok;
    if (E->Format == ImageFormatJPEG) {
      Integer Quality = 75;
      S = QualityOf(Parameters, Quality);
      if (S == Ok) S = EncodeJpeg(Pixels, I->Width, I->Height, Quality, File);
    } else if (E->Format == ImageFormatPNG) {
      S = EncodePng(Pixels, I->Width, I->Height, File);
    } else if (E->Format == ImageFormatGIF) {
      S = EncodeGif(Pixels, I->Width, I->Height, File);
    } else {
      const size_t Size = size_t(I->Width) * size_t(I->Height) * 4;
      Boolean Opaque = true;
      // K starts at the first alpha byte and moves from pixel to pixel, stopping at the first that
      // is not opaque. One such pixel is enough for the 32-bit form, as 24 bits would lose its
      // alpha.
      for (size_t K = 3; K < Size && Opaque; K += 4)
        Opaque = Pixels[K] == 0xFF;
      TMemoryStream Bmp;
      WriteBmp(Bmp, I->Width, I->Height, Pixels, Opaque ? 24 : 32);
      File.assign(static_cast<const Byte*>(Bmp.Memory()),
                  static_cast<const Byte*>(Bmp.Memory()) + Bmp.GetSize());
    }
    if (S != Ok) return S;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  } catch (const Exception&) {
    return GenericError;
  }
  for (size_t At = 0; At < File.size();) {
    // Written in pieces of at most 1 MiB, which also keeps the count within a DWORD: a file of 2.5
    // MiB takes three writes.
    const DWORD Count = DWORD(std::min<size_t>(File.size() - At, 1 << 20));
    DWORD Done = 0;
    // A short write counts as a failure even when the stream reports success. The pieces written
    // before it stay in the stream, and its position is not put back.
    if (Stream->Write(File.data() + At, Count, &Done) != S_OK || Done != Count) return Win32Error;
    At += Count;
  }
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Test support

void GdiplusSetImageCaps(Integer MaxSide, Int64 MaxPixels) {
  // The values are taken as they come. A side cap of zero or less makes WithinCaps refuse every
  // image, and the new caps hold for the whole program until they are set again.
  GMaxSide = MaxSide;
  GMaxPixels = MaxPixels;
}
