// TIcon's reader of icon files. The file comes from outside (a language file carries one), so
// every count, offset and size is checked against the bytes the stream holds before anything is
// read or allocated, and a file that fails any check leaves the icon as it was.
//
// The entry taken is the one nearest 32 x 32: the smallest |width - 32| + |height - 32| by the
// directory, then the greater bit depth by the directory, then the earlier entry. A damaged
// chosen entry fails the load; no other entry is tried in its place.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/GdiPlusStream.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

constexpr Int64 HeaderSize = 6;
constexpr Int64 EntrySize = 16;
constexpr Int64 InfoHeaderSize = 40;
constexpr Integer MaxSide = 16384;
constexpr Int64 MaxPixels = Int64(1) << 26;
constexpr Byte PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Where the AND mask has a bit set the target shows through: a white mask pixel.
constexpr DWORD MaskSet = 0x00FFFFFF;

[[noreturn]] void Damaged(const char16_t* Why) {
  throw EInvalidGraphic(UnicodeString(VclConst::SInvalidIcon) + u": " + Why);
}

Word U16(const Byte* P) {
  return Word(P[0] | (P[1] << 8));
}
DWORD U32(const Byte* P) {
  return DWORD(P[0]) | (DWORD(P[1]) << 8) | (DWORD(P[2]) << 16) | (DWORD(P[3]) << 24);
}

// As many of Count bytes as the stream gives, however it cuts its reads.
Int64 ReadUpTo(TStream& Stream, Byte* Buffer, Int64 Count) {
  Int64 Done = 0;
  while (Done < Count) {
    const Int64 Got = Stream.Read(Buffer + Done, Count - Done);
    if (Got <= 0) break;
    Done += Got;
  }
  return Done;
}

struct TEntry {
  Integer Width = 0;  // the directory's, a 0 byte read as 256
  Integer Height = 0;
  Word BitCount = 0;
  Int64 Size = 0;
  Int64 Offset = 0;
};

Integer Distance(const TEntry& E) {
  return std::abs(E.Width - 32) + std::abs(E.Height - 32);
}

// The pictures of an icon: top-down rows of B, G, R, A words, the colour premultiplied when it
// has alpha (else its alpha bytes are 0), and the AND mask as black or white words.
struct TIconPixels {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<DWORD> Color;
  std::vector<DWORD> Mask;
};

Byte Premultiplied(Byte Channel, Byte Alpha) {
  return Byte((Integer(Channel) * Alpha + 127) / 255);
}

// A DIB entry: the info header with twice the icon's height, the palette, the colour rows and
// the AND mask, both bottom-up with rows padded to 4 bytes.
TIconPixels ReadDib(const TEntry& E, const Byte* Data) {
  if (E.Size < InfoHeaderSize) Damaged(u"the entry's header is truncated");
  const Int64 HeaderBytes = U32(Data);
  const Integer Width = Integer(U32(Data + 4));
  const Integer Height = Integer(U32(Data + 8));
  const Word Planes = U16(Data + 12);
  const Word Bits = U16(Data + 14);
  const DWORD Compression = U32(Data + 16);
  const Int64 ColorsUsed = U32(Data + 32);
  if (HeaderBytes < InfoHeaderSize || HeaderBytes > E.Size || Planes != 1)
    Damaged(u"the entry's header is damaged");
  if (Width != E.Width || Int64(Height) != 2 * Int64(E.Height))
    Damaged(u"the entry's size differs from the directory's");
  if ((Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32) || Compression != 0)
    Damaged(u"the entry's pixel format is not supported");
  const Integer H = E.Height;
  const Int64 PaletteSize = Bits <= 8 ? (ColorsUsed ? ColorsUsed : Int64(1) << Bits) : ColorsUsed;
  if (Bits <= 8 && PaletteSize > (Int64(1) << Bits)) Damaged(u"the entry's palette is too large");
  const Int64 ColorStride = (Int64(Width) * Bits + 31) / 32 * 4;
  const Int64 MaskStride = (Int64(Width) + 31) / 32 * 4;
  const Int64 PaletteAt = HeaderBytes;
  const Int64 ColorAt = PaletteAt + 4 * PaletteSize;
  const Int64 MaskAt = ColorAt + ColorStride * H;
  if (MaskAt + MaskStride * H > E.Size) Damaged(u"the entry is truncated");

  TIconPixels P;
  P.Width = Width;
  P.Height = H;
  const size_t Count = size_t(Width) * size_t(H);
  P.Color.resize(Count);
  P.Mask.resize(Count);
  Boolean AnyAlpha = false;
  for (Integer Y = 0; Y < H; ++Y) {
    const Byte* Row = Data + ColorAt + ColorStride * (H - 1 - Y);
    const Byte* MaskRow = Data + MaskAt + MaskStride * (H - 1 - Y);
    DWORD* To = P.Color.data() + size_t(Y) * Width;
    for (Integer X = 0; X < Width; ++X) {
      DWORD Pixel = 0;
      if (Bits <= 8) {
        const Integer Shift = 8 - Bits - (X * Bits) % 8;
        const Int64 Index = (Row[X * Bits / 8] >> Shift) & ((1 << Bits) - 1);
        // An index past a short palette reads as black rather than failing the whole file.
        if (Index < PaletteSize) Pixel = U32(Data + PaletteAt + 4 * Index) & 0x00FFFFFF;
      } else if (Bits == 24) {
        Pixel = DWORD(Row[X * 3]) | (DWORD(Row[X * 3 + 1]) << 8) | (DWORD(Row[X * 3 + 2]) << 16);
      } else {
        Pixel = U32(Row + X * 4);
        AnyAlpha = AnyAlpha || (Pixel >> 24) != 0;
      }
      To[X] = Pixel;
      P.Mask[size_t(Y) * Width + X] = (MaskRow[X / 8] >> (7 - X % 8)) & 1 ? MaskSet : 0;
    }
  }
  // Alpha counts only when some pixel has it; a 32-bit entry of alpha 0 is drawn through its mask.
  for (DWORD& Pixel : P.Color) {
    const Byte A = AnyAlpha ? Byte(Pixel >> 24) : 0;
    Byte C[4];
    std::memcpy(C, &Pixel, 4);
    if (AnyAlpha)
      for (Integer K = 0; K < 3; ++K)
        C[K] = Premultiplied(C[K], A);
    C[3] = A;
    std::memcpy(&Pixel, C, 4);
  }
  return P;
}

// A PNG entry through the GDI+ stand-in, premultiplied. Its sides are the directory's, except
// that a directory side of 256 (a 0 byte) stands for 256 or more. The mask is set where the
// image is transparent, so that it draws through the mask too.
TIconPixels ReadPng(const TEntry& E, const Byte* Data) {
  NativeUInt Token = 0;
  GdiplusStartupInput Input;
  if (GdiplusStartup(&Token, &Input, nullptr) != Ok) Damaged(u"the entry's PNG image cannot be read");
  TScopeExit Shutdown([&] { GdiplusShutdown(Token); });
  auto* Memory = new TMemoryStream;
  TIntfPtr<IStream> Stream(new TStreamAdapter(Memory, soOwned));
  Memory->Write(Data, E.Size);
  Memory->SetPosition(0);
  GpBitmap* Bitmap = nullptr;
  const GpStatus Status = GdipCreateBitmapFromStream(Stream.Get(), &Bitmap);
  if (Status == OutOfMemory) Damaged(u"the entry's PNG image is too large");
  if (Status != Ok) Damaged(u"the entry's PNG image is damaged");
  TScopeExit Dispose([&] { GdipDisposeImage(Bitmap); });
  UINT Width = 0, Height = 0;
  GdipGetImageWidth(Bitmap, &Width);
  GdipGetImageHeight(Bitmap, &Height);
  const auto Fits = [](UINT Side, Integer Directory) {
    return Directory == 256 ? Side >= 256 : Side == UINT(Directory);
  };
  if (!Fits(Width, E.Width) || !Fits(Height, E.Height))
    Damaged(u"the entry's size differs from the directory's");
  if (Width > UINT(MaxSide) || Height > UINT(MaxSide) || Int64(Width) * Height > MaxPixels)
    Damaged(u"the entry's PNG image is too large");
  BitmapData Locked;
  if (GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &Locked) != Ok)
    Damaged(u"the entry's PNG image is damaged");
  TIconPixels P;
  P.Width = Integer(Width);
  P.Height = Integer(Height);
  P.Color.resize(size_t(Width) * Height);
  P.Mask.resize(P.Color.size());
  for (UINT Y = 0; Y < Height; ++Y)
    std::memcpy(P.Color.data() + size_t(Y) * Width,
                static_cast<const Byte*>(Locked.Scan0) + Int64(Y) * Locked.Stride, size_t(Width) * 4);
  GdipBitmapUnlockBits(Bitmap, &Locked);
  for (size_t I = 0; I < P.Color.size(); ++I)
    P.Mask[I] = (P.Color[I] >> 24) == 0 ? MaskSet : 0;
  return P;
}

HICON MakeIcon(const TIconPixels& P) {
  ICONINFO Info;
  Info.fIcon = true;
  Info.hbmColor = CreateBitmap(P.Width, P.Height, 1, 32, P.Color.data());
  Info.hbmMask = CreateBitmap(P.Width, P.Height, 1, 32, P.Mask.data());
  HICON Icon = Info.hbmColor && Info.hbmMask ? CreateIconIndirect(&Info) : nullptr;
  if (Info.hbmColor) DeleteObject(Info.hbmColor);
  if (Info.hbmMask) DeleteObject(Info.hbmMask);
  if (!Icon) throw EOutOfResources(VclConst::SOutOfResources);
  return Icon;
}

}  // namespace

void TIcon::LoadFromStream(TStream* Stream) {
  const Int64 Start = Stream->Position();
  const Int64 Available = std::max<Int64>(0, Stream->Size() - Start);
  Byte Header[HeaderSize];
  if (ReadUpTo(*Stream, Header, HeaderSize) < HeaderSize) Damaged(u"the header is truncated");
  if (U16(Header) != 0 || U16(Header + 2) != 1) Damaged(u"not an icon file");
  const Int64 Count = U16(Header + 4);
  if (Count == 0) Damaged(u"the directory has no entries");
  const Int64 DirectoryEnd = HeaderSize + EntrySize * Count;
  if (DirectoryEnd > Available) Damaged(u"the directory is truncated");
  std::vector<Byte> Directory(size_t(EntrySize * Count));
  if (ReadUpTo(*Stream, Directory.data(), EntrySize * Count) < EntrySize * Count)
    Damaged(u"the directory is truncated");

  TEntry Chosen;
  Int64 End = DirectoryEnd;
  for (Int64 I = 0; I < Count; ++I) {
    const Byte* D = Directory.data() + EntrySize * I;
    TEntry E;
    E.Width = D[0] ? D[0] : 256;
    E.Height = D[1] ? D[1] : 256;
    E.BitCount = U16(D + 6);
    E.Size = U32(D + 8);
    E.Offset = U32(D + 12);
    if (E.Size == 0 || E.Offset < DirectoryEnd || E.Offset + E.Size > Available)
      Damaged(u"an entry lies outside the file");
    End = std::max(End, E.Offset + E.Size);
    if (I == 0 || Distance(E) < Distance(Chosen) ||
        (Distance(E) == Distance(Chosen) && E.BitCount > Chosen.BitCount))
      Chosen = E;
  }

  std::vector<Byte> Data(size_t(Chosen.Size));
  Stream->SetPosition(Start + Chosen.Offset);
  if (ReadUpTo(*Stream, Data.data(), Chosen.Size) < Chosen.Size) Damaged(u"the entry is truncated");
  const Boolean IsPng = Chosen.Size >= Int64(sizeof PngSignature) &&
                        std::memcmp(Data.data(), PngSignature, sizeof PngSignature) == 0;
  const TIconPixels Pixels = IsPng ? ReadPng(Chosen, Data.data()) : ReadDib(Chosen, Data.data());
  HICON Icon = MakeIcon(Pixels);
  try {
    SetHandle(Icon);
  } catch (...) {
    DestroyIcon(Icon);
    throw;
  }
  Stream->SetPosition(Start + End);
}
