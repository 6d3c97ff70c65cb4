// The reader walks the stream once, front to back: headers, masks, colour table, then the bits
// row by row (compressed data through a small buffer). The only large allocation is the decoded
// image, made after the headers have passed every check and the bits are known to be there.
// Fields are read byte by byte in little-endian order, so no record of the file's layout is
// needed and nothing depends on the host's alignment.
#include "platform/win/BmpCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr Int64 MaxSide = 16384;
constexpr Int64 MaxPixels = Int64(1) << 26;

constexpr Int64 FileHeaderSize = 14;
constexpr DWORD CoreHeaderSize = 12;
constexpr DWORD InfoHeaderSize = 40;
// The header sizes from which the colour masks (V2) and the alpha mask (V3) are part of the header.
constexpr DWORD ColorMasksHeaderSize = 52;
constexpr DWORD AlphaMaskHeaderSize = 56;
// The longest header we know (V5); what a longer one adds is skipped.
constexpr DWORD LongestHeaderSize = 124;
constexpr Int64 WrittenHeadersSize = FileHeaderSize + InfoHeaderSize;

// The info header's compression codes besides BI_RGB.
constexpr DWORD CompressionRle8 = 1;
constexpr DWORD CompressionRle4 = 2;
constexpr DWORD CompressionBitFields = 3;
constexpr DWORD CompressionAlphaBitFields = 6;

// Compressed data is read through a buffer of this size.
constexpr Int64 RunBufferSize = 0x10000;

[[noreturn]] void RaiseBmp(const char16_t* Message) {
  throw EBmpError(UnicodeString(Message));
}
[[noreturn]] void RaiseTruncated() {
  RaiseBmp(u"The bitmap is truncated");
}
[[noreturn]] void RaiseRunPastImage() {
  RaiseBmp(u"The bitmap's compressed data runs past the image");
}

Word Get16(const Byte* P) {
  return static_cast<Word>(P[0] | (P[1] << 8));
}
DWORD Get32(const Byte* P) {
  return DWORD(P[0]) | (DWORD(P[1]) << 8) | (DWORD(P[2]) << 16) | (DWORD(P[3]) << 24);
}
void Put16(Byte* P, Word Value) {
  P[0] = Byte(Value);
  P[1] = Byte(Value >> 8);
}
void Put32(Byte* P, DWORD Value) {
  for (Integer I = 0; I < 4; ++I)
    P[I] = Byte(Value >> (8 * I));
}

// The stream from the image's start, with the bytes left in it known, so that every count can be
// checked before it is believed. Offsets are from the image's start.
class TBmpInput {
 public:
  explicit TBmpInput(TStream& Stream)
      : FStream(Stream), FStart(Stream.Position()), FPos(FStart), FEnd(std::max(Stream.Size(), FStart)) {}

  Int64 Offset() const { return FPos - FStart; }
  Int64 Length() const { return FEnd - FStart; }
  Int64 Left() const { return FEnd - FPos; }

  // Exactly Count bytes; "truncated" when the stream ends first.
  void Read(void* Buffer, Int64 Count) {
    if (Count > Left()) RaiseTruncated();
    Byte* P = static_cast<Byte*>(Buffer);
    while (Count > 0) {
      const Int64 Moved = FStream.Read(P, Count);
      if (Moved <= 0) RaiseTruncated();
      P += Moved;
      Count -= Moved;
      FPos += Moved;
    }
  }
  void Skip(Int64 Count) {
    if (Count > Left()) RaiseTruncated();
    if (Count <= 0) return;
    FPos += Count;
    FStream.Seek(FPos, soBeginning);
  }
  // Steps back over bytes read ahead but not used.
  void Unread(Int64 Count) {
    if (Count <= 0) return;
    FPos -= Count;
    FStream.Seek(FPos, soBeginning);
  }

 private:
  TStream& FStream;
  Int64 FStart;
  Int64 FPos;
  Int64 FEnd;
};

// What the info header says, in one shape for both header forms.
struct TDibHeader {
  DWORD HeaderSize = 0;
  Int64 Width = 0;
  Int64 Height = 0;
  Boolean TopDown = false;
  Word Planes = 0;
  Word BitCount = 0;
  DWORD Compression = BI_RGB;
  DWORD SizeImage = 0;
  DWORD ColorsUsed = 0;
  // Red, green, blue and alpha, as far as the header holds them.
  std::array<DWORD, 4> Masks{};
  Integer MasksHeld = 0;
  // Bytes per colour table entry: 3 in 12-byte headers.
  Integer EntrySize = 4;

  Boolean Core() const { return HeaderSize == CoreHeaderSize; }
  Boolean BitFields() const {
    return Compression == CompressionBitFields || Compression == CompressionAlphaBitFields;
  }
  Boolean Runs() const { return Compression == CompressionRle8 || Compression == CompressionRle4; }
};

TDibHeader ReadHeader(TBmpInput& Input) {
  std::array<Byte, LongestHeaderSize> Bytes{};
  Input.Read(Bytes.data(), 4);
  TDibHeader Header;
  Header.HeaderSize = Get32(Bytes.data());
  if (Header.Core()) {
    // The OS/2 form: unsigned 16-bit sides, always bottom-up, never compressed.
    Input.Read(Bytes.data() + 4, CoreHeaderSize - 4);
    Header.Width = Get16(&Bytes[4]);
    Header.Height = Get16(&Bytes[6]);
    Header.Planes = Get16(&Bytes[8]);
    Header.BitCount = Get16(&Bytes[10]);
    Header.EntrySize = 3;
    return Header;
  }
  if (Header.HeaderSize < InfoHeaderSize) RaiseBmp(u"The bitmap's header is not supported");
  const DWORD Kept = std::min(Header.HeaderSize, LongestHeaderSize);
  Input.Read(Bytes.data() + 4, Kept - 4);
  Input.Skip(Int64(Header.HeaderSize) - Kept);
  Header.Width = static_cast<LONG>(Get32(&Bytes[4]));
  // 64 bits, so that the negation of the lowest height cannot overflow.
  const Int64 Height = static_cast<LONG>(Get32(&Bytes[8]));
  Header.TopDown = Height < 0;
  Header.Height = Header.TopDown ? -Height : Height;
  Header.Planes = Get16(&Bytes[12]);
  Header.BitCount = Get16(&Bytes[14]);
  Header.Compression = Get32(&Bytes[16]);
  Header.SizeImage = Get32(&Bytes[20]);
  Header.ColorsUsed = Get32(&Bytes[32]);
  Header.MasksHeld = Header.HeaderSize >= AlphaMaskHeaderSize    ? 4
                     : Header.HeaderSize >= ColorMasksHeaderSize ? 3
                                                                 : 0;
  for (Integer I = 0; I < Header.MasksHeld; ++I)
    Header.Masks[I] = Get32(&Bytes[InfoHeaderSize + 4 * I]);
  return Header;
}

void CheckHeader(const TDibHeader& Header) {
  if (Header.Planes != 1) RaiseBmp(u"The bitmap's plane count is not 1");
  const Word Depth = Header.BitCount;
  const Boolean KnownDepth =
      Header.Core() ? Depth == 1 || Depth == 4 || Depth == 8 || Depth == 24
                    : Depth == 1 || Depth == 4 || Depth == 8 || Depth == 16 || Depth == 24 || Depth == 32;
  if (!KnownDepth) RaiseBmp(u"The bitmap's bit count is not supported");
  switch (Header.Compression) {
    case BI_RGB:
      break;
    case CompressionRle8:
    case CompressionRle4:
      if (Depth != (Header.Compression == CompressionRle8 ? 8 : 4))
        RaiseBmp(u"The bitmap's compression does not match its bit count");
      break;
    case CompressionBitFields:
    case CompressionAlphaBitFields:
      if (Depth != 16 && Depth != 32) RaiseBmp(u"The bitmap's compression does not match its bit count");
      break;
    default:
      RaiseBmp(u"The bitmap's compression is not supported");
  }
  if (Header.Width < 0) RaiseBmp(u"The bitmap's size is not valid");
  if (Header.Width > MaxSide || Header.Height > MaxSide || Header.Width * Header.Height > MaxPixels)
    RaiseBmp(u"The bitmap's size is beyond the limits");
  if (Header.Runs() && Header.TopDown) RaiseBmp(u"The bitmap's compressed rows must be bottom-up");
}

// One channel of a bit-field pixel, scaled from its width to 8 bits with rounding.
class TBitField {
 public:
  TBitField() = default;
  explicit TBitField(DWORD Mask) : FMask(Mask) {
    if (Mask == 0) return;
    FShift = std::countr_zero(Mask);
    FMax = Mask >> FShift;
    if (FMax <= 0xFF)
      for (DWORD Value = 0; Value <= FMax; ++Value)
        FTable[Value] = Scale(Value);
  }

  // Contiguous bits inside the depth (or none).
  static Boolean Valid(DWORD Mask, Word Depth) {
    if (Depth < 32 && (Mask >> Depth) != 0) return false;
    const uint64_t Run = Mask == 0 ? 0 : uint64_t(Mask >> std::countr_zero(Mask));
    return (Run & (Run + 1)) == 0;
  }

  Byte Of(DWORD Pixel) const {
    const DWORD Value = (Pixel & FMask) >> FShift;
    return FMax <= 0xFF ? FTable[Value] : Scale(Value);
  }

 private:
  Byte Scale(DWORD Value) const { return Byte((uint64_t(Value) * 255 + FMax / 2) / FMax); }

  DWORD FMask = 0;
  Integer FShift = 0;
  DWORD FMax = 0;
  std::array<Byte, 256> FTable{};
};

// How the stored pixels become B, G, R, A.
struct TPixelFormat {
  // The colour table as pixels (alpha 0); entries past the stored table stay black.
  std::array<std::array<Byte, 4>, 256> Colors{};
  // Red, green, blue, alpha, for 16 bits and bit fields.
  std::array<TBitField, 4> Fields;
  Boolean FieldsUsed = false;
};

void ReadMasks(TBmpInput& Input, const TDibHeader& Header, TPixelFormat& Format, TBmpImage& Image) {
  std::array<DWORD, 4> Masks{};
  if (Header.BitFields()) {
    // Masks the header does not hold follow it: three for BI_BITFIELDS, four with alpha.
    const Integer Needed = Header.Compression == CompressionAlphaBitFields ? 4 : 3;
    Masks = Header.Masks;
    for (Integer I = Header.MasksHeld; I < Needed; ++I) {
      Byte Bytes[4];
      Input.Read(Bytes, 4);
      Masks[I] = Get32(Bytes);
    }
    for (DWORD Mask : Masks)
      if (!TBitField::Valid(Mask, Header.BitCount)) RaiseBmp(u"The bitmap's bit fields are not valid");
    Image.HasAlpha = Masks[3] != 0;
  } else if (Header.BitCount == 16) {
    Masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else {
    return;
  }
  for (Integer I = 0; I < 4; ++I)
    Format.Fields[I] = TBitField(Masks[I]);
  Format.FieldsUsed = true;
}

void ReadColorTable(TBmpInput& Input, const TDibHeader& Header, TPixelFormat& Format, TBmpImage& Image) {
  const Int64 EntrySize = Header.EntrySize;
  if (Header.BitCount > 8) {
    // A table kept only as a hint for palette displays.
    if (Int64(Header.ColorsUsed) * EntrySize > Input.Left())
      RaiseBmp(u"The bitmap's colour table is larger than the file");
    Input.Skip(Int64(Header.ColorsUsed) * EntrySize);
    return;
  }
  const Int64 Slots = Int64(1) << Header.BitCount;
  const Int64 Stored = Header.ColorsUsed == 0 ? Slots : Int64(Header.ColorsUsed);
  if (Stored * EntrySize > Input.Left()) RaiseBmp(u"The bitmap's colour table is larger than the file");
  const Int64 Kept = std::min(Stored, Slots);
  std::vector<Byte> Table(static_cast<size_t>(Kept * EntrySize));
  Input.Read(Table.data(), Kept * EntrySize);
  Input.Skip((Stored - Kept) * EntrySize);
  Image.Palette.resize(static_cast<size_t>(Kept));
  for (Int64 I = 0; I < Kept; ++I) {
    const Byte* Entry = &Table[static_cast<size_t>(I * EntrySize)];
    RGBQUAD& Color = Image.Palette[static_cast<size_t>(I)];
    Color.rgbBlue = Entry[0];
    Color.rgbGreen = Entry[1];
    Color.rgbRed = Entry[2];
    Color.rgbReserved = EntrySize == 4 ? Entry[3] : 0;
    Format.Colors[static_cast<size_t>(I)] = {Entry[0], Entry[1], Entry[2], 0};
  }
}

// One stored row of uncompressed bits into Width pixels.
void ConvertRow(const Byte* Row, Byte* Out, Int64 Width, const TDibHeader& Header, const TPixelFormat& Format,
                Boolean& AnyAlpha) {
  const auto PutFields = [&](Byte* P, DWORD Pixel) {
    P[0] = Format.Fields[2].Of(Pixel);
    P[1] = Format.Fields[1].Of(Pixel);
    P[2] = Format.Fields[0].Of(Pixel);
    P[3] = Format.Fields[3].Of(Pixel);
  };
  for (Int64 X = 0; X < Width; ++X) {
    Byte* P = Out + 4 * X;
    switch (Header.BitCount) {
      case 1:
        std::memcpy(P, Format.Colors[(Row[X >> 3] >> (7 - (X & 7))) & 1].data(), 4);
        break;
      case 4:
        std::memcpy(P, Format.Colors[(Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 0xF].data(), 4);
        break;
      case 8:
        std::memcpy(P, Format.Colors[Row[X]].data(), 4);
        break;
      case 16:
        PutFields(P, Get16(Row + 2 * X));
        break;
      case 24:
        P[0] = Row[3 * X];
        P[1] = Row[3 * X + 1];
        P[2] = Row[3 * X + 2];
        break;
      default:
        if (Format.FieldsUsed) {
          PutFields(P, Get32(Row + 4 * X));
        } else {
          std::memcpy(P, Row + 4 * X, 4);
          AnyAlpha = AnyAlpha || P[3] != 0;
        }
    }
  }
}

void ReadRows(TBmpInput& Input, const TDibHeader& Header, const TPixelFormat& Format, TBmpImage& Image) {
  const Int64 RowBits = Header.Width * Header.BitCount;
  const Int64 RowBytes = (RowBits + 7) / 8;
  const Int64 Stride = (RowBits + 31) / 32 * 4;
  // Some writers leave out the padding of the last row; nothing needs it.
  if (Stride * (Header.Height - 1) + RowBytes > Input.Left()) RaiseTruncated();
  Image.Pixels.resize(static_cast<size_t>(Header.Width * Header.Height * 4));
  std::vector<Byte> Row(static_cast<size_t>(Stride));
  Boolean AnyAlpha = false;
  for (Int64 I = 0; I < Header.Height; ++I) {
    Input.Read(Row.data(), I == Header.Height - 1 ? RowBytes : Stride);
    const Int64 Y = Header.TopDown ? I : Header.Height - 1 - I;
    ConvertRow(Row.data(), &Image.Pixels[static_cast<size_t>(Y * Header.Width * 4)], Header.Width, Header,
               Format, AnyAlpha);
  }
  Input.Skip(std::min(Stride - RowBytes, Input.Left()));
  if (Header.BitCount == 32 && !Format.FieldsUsed) Image.HasAlpha = AnyAlpha;
}

// Compressed data handed out byte by byte through a buffer, up to a limit.
class TRunInput {
 public:
  TRunInput(TBmpInput& Input, Int64 Limit)
      : FInput(Input), FLeft(Limit), FBuffer(static_cast<size_t>(std::min(Limit, RunBufferSize))) {}

  Boolean AtEnd() const { return FPos == FCount && FLeft == 0; }
  Byte Next() {
    if (FPos == FCount) Refill();
    return FBuffer[static_cast<size_t>(FPos++)];
  }
  // Leaves the stream right after the bytes used.
  void Finish() { FInput.Unread(FCount - FPos); }

 private:
  void Refill() {
    if (FLeft == 0) RaiseTruncated();
    FCount = std::min(FLeft, static_cast<Int64>(FBuffer.size()));
    FInput.Read(FBuffer.data(), FCount);
    FLeft -= FCount;
    FPos = 0;
  }

  TBmpInput& FInput;
  Int64 FLeft;
  std::vector<Byte> FBuffer;
  Int64 FPos = 0;
  Int64 FCount = 0;
};

// BI_RLE8 and BI_RLE4: pairs of a count and a value (a run of one index, or of two alternating
// nibbles), or a 0 and an escape: 0 end of line, 1 end of bitmap, 2 a delta of two bytes, 3 and
// more an absolute run of that many pixels padded to a 16-bit boundary.
void ReadRuns(TBmpInput& Input, const TDibHeader& Header, const TPixelFormat& Format, TBmpImage& Image) {
  // The shortest data that closes an image is two bytes (an end mark, or a last end of line).
  if (Input.Left() < 2) RaiseTruncated();
  const Int64 Limit =
      Header.SizeImage > 0 && Header.SizeImage <= Input.Left() ? Int64(Header.SizeImage) : Input.Left();
  TRunInput Runs(Input, Limit);
  const Int64 Width = Header.Width;
  const Int64 Height = Header.Height;
  const Boolean Nibbles = Header.Compression == CompressionRle4;
  Image.Pixels.resize(static_cast<size_t>(Width * Height * 4));
  // Y counts rows from the bottom, as the data does.
  Int64 X = 0;
  Int64 Y = 0;
  const auto Put = [&](Byte Index) {
    std::memcpy(&Image.Pixels[static_cast<size_t>(((Height - 1 - Y) * Width + X) * 4)],
                Format.Colors[Index].data(), 4);
    ++X;
  };
  const auto CheckRun = [&](Int64 Count) {
    if (Y >= Height || X + Count > Width) RaiseRunPastImage();
  };
  for (;;) {
    if (Y == Height && X == 0 && Runs.AtEnd()) break;
    const Byte Count = Runs.Next();
    const Byte Value = Runs.Next();
    if (Count > 0) {
      CheckRun(Count);
      for (Integer I = 0; I < Count; ++I)
        Put(!Nibbles ? Value : I % 2 == 0 ? Value >> 4 : Value & 0xF);
    } else if (Value == 0) {
      if (Y >= Height) RaiseRunPastImage();
      X = 0;
      ++Y;
    } else if (Value == 1) {
      break;
    } else if (Value == 2) {
      const Byte Right = Runs.Next();
      const Byte Up = Runs.Next();
      if (X + Right > Width || Y + Up > Height)
        RaiseBmp(u"The bitmap's compressed data moves past the image");
      X += Right;
      Y += Up;
    } else {
      CheckRun(Value);
      Byte Pair = 0;
      for (Integer I = 0; I < Value; ++I) {
        if (!Nibbles) {
          Put(Runs.Next());
        } else {
          if (I % 2 == 0) Pair = Runs.Next();
          Put(I % 2 == 0 ? Pair >> 4 : Pair & 0xF);
        }
      }
      const Integer Bytes = Nibbles ? (Value + 1) / 2 : Value;
      if (Bytes % 2 != 0) Runs.Next();
    }
  }
  Runs.Finish();
}

// The info header and all after it. BitsOffset, from the image's start, is the file header's.
TBmpImage ReadImage(TBmpInput& Input, const DWORD* BitsOffset) {
  const TDibHeader Header = ReadHeader(Input);
  CheckHeader(Header);
  TBmpImage Image;
  Image.Width = static_cast<Integer>(Header.Width);
  Image.Height = static_cast<Integer>(Header.Height);
  Image.BitCount = Header.BitCount;
  Image.ColorsUsed = Header.ColorsUsed;
  TPixelFormat Format;
  ReadMasks(Input, Header, Format, Image);
  ReadColorTable(Input, Header, Format, Image);
  if (BitsOffset) {
    // Writers that forget the colour table, or write 0, point into the headers: the bits follow
    // the table then. One past the stream cannot be right in any reading.
    if (Int64(*BitsOffset) > Input.Length()) RaiseBmp(u"The bitmap's bits offset is beyond the file");
    if (Int64(*BitsOffset) > Input.Offset()) Input.Skip(Int64(*BitsOffset) - Input.Offset());
  }
  if (Header.Width == 0 || Header.Height == 0) return Image;
  if (Header.Runs())
    ReadRuns(Input, Header, Format, Image);
  else
    ReadRows(Input, Header, Format, Image);
  return Image;
}

}  // namespace

TBmpImage ReadBmp(TStream& Stream) {
  TBmpInput Input(Stream);
  Byte Header[FileHeaderSize];
  Input.Read(Header, FileHeaderSize);
  if (Header[0] != 'B' || Header[1] != 'M') RaiseBmp(u"The file is not a bitmap");
  const DWORD BitsOffset = Get32(Header + 10);
  return ReadImage(Input, &BitsOffset);
}

TBmpImage ReadDib(TStream& Stream) {
  TBmpInput Input(Stream);
  return ReadImage(Input, nullptr);
}

void WriteBmp(TStream& Stream, Integer Width, Integer Height, const Byte* Pixels, Word BitCount) {
  if (BitCount != 24 && BitCount != 32) RaiseBmp(u"The bitmap's bit count cannot be written");
  if (Width < 0 || Height < 0) RaiseBmp(u"The bitmap's size is not valid");
  if (Width > MaxSide || Height > MaxSide || Int64(Width) * Height > MaxPixels)
    RaiseBmp(u"The bitmap's size is beyond the limits");
  const Int64 PixelBytes = BitCount / 8;
  const Int64 Stride = (Width * PixelBytes + 3) / 4 * 4;
  const Int64 ImageSize = Stride * Height;
  Byte Header[WrittenHeadersSize] = {};
  Header[0] = 'B';
  Header[1] = 'M';
  Put32(Header + 2, DWORD(WrittenHeadersSize + ImageSize));
  Put32(Header + 10, DWORD(WrittenHeadersSize));
  Byte* Info = Header + FileHeaderSize;
  Put32(Info, InfoHeaderSize);
  Put32(Info + 4, DWORD(Width));
  Put32(Info + 8, DWORD(Height));
  Put16(Info + 12, 1);
  Put16(Info + 14, BitCount);
  Put32(Info + 16, BI_RGB);
  Put32(Info + 20, DWORD(ImageSize));
  Stream.WriteBuffer(Header, WrittenHeadersSize);
  // An empty image has rows of no bytes, or none; Pixels may be null then.
  if (Width == 0) return;
  std::vector<Byte> Row(static_cast<size_t>(Stride));
  for (Int64 Y = Height - 1; Y >= 0; --Y) {
    const Byte* In = Pixels + Y * Width * 4;
    if (BitCount == 32) {
      std::memcpy(Row.data(), In, static_cast<size_t>(Width * 4));
    } else {
      for (Int64 X = 0; X < Width; ++X)
        std::memcpy(&Row[static_cast<size_t>(3 * X)], In + 4 * X, 3);
    }
    Stream.WriteBuffer(Row.data(), Stride);
  }
}
