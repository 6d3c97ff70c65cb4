// The skin image's stream forms: the chunked form it writes, the two older record forms and plain
// pictures it reads. All integers are little-endian. Every size read from a stream is checked
// against the caps, the chunk and the stream before anything is allocated for it; a picture's
// size is checked against the same caps once its decoder has read it.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "OXC/Base/OXC.Utils.Stream.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.Scope.h"

using namespace OXCSkinImageConst;

namespace {

constexpr Cardinal ChunkBits = oxSkinImageChunkId("bits");
constexpr Cardinal ChunkBitz = oxSkinImageChunkId("bitz");
constexpr Cardinal ChunkDraw = oxSkinImageChunkId("draw");
constexpr Cardinal ChunkLayt = oxSkinImageChunkId("layt");
constexpr Cardinal ChunkFram = oxSkinImageChunkId("fram");
constexpr Cardinal ChunkIfam = oxSkinImageChunkId("ifam");

// Each form opens with eight of these characters and a 32-bit version, twelve bytes in all; the
// zero that ends the array is neither written nor compared.
constexpr char MagicChunked[] = "OXCIMG32";
constexpr char MagicOlder[] = "VYNIMG32";
constexpr char MagicOldest[] = "RiVudAdo";
constexpr Integer Version = 1;
// The last field ReadOlderForm picks out, the height, starts at offset 54 and takes four bytes,
// which gives 58.
constexpr Integer OlderRecordSize = 58;

// The value is built from bytes by shifts, so the host's byte order does not matter. ReadBuffer
// raises when the stream ends early, so callers need no test of their own.
Integer ReadInt32(TStream* Stream) {
  Byte B[4];
  Stream->ReadBuffer(B, 4);
  return Integer(Cardinal(B[0]) | Cardinal(B[1]) << 8 | Cardinal(B[2]) << 16 | Cardinal(B[3]) << 24);
}

Byte ReadByte(TStream* Stream) {
  Byte B;
  Stream->ReadBuffer(&B, 1);
  return B;
}

TRect ReadRect(TStream* Stream) {
  TRect R;
  R.Left = ReadInt32(Stream);
  R.Top = ReadInt32(Stream);
  R.Right = ReadInt32(Stream);
  R.Bottom = ReadInt32(Stream);
  return R;
}

Integer Int32At(const Byte* P) {
  return Integer(Cardinal(P[0]) | Cardinal(P[1]) << 8 | Cardinal(P[2]) << 16 | Cardinal(P[3]) << 24);
}

TRect RectAt(const Byte* P) {
  return {Int32At(P), Int32At(P + 4), Int32At(P + 8), Int32At(P + 12)};
}

void WriteInt32(TStream* Stream, Integer Value) {
  const Cardinal V = Cardinal(Value);
  const Byte B[4] = {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)};
  Stream->WriteBuffer(B, 4);
}

void WriteByte(TStream* Stream, Byte Value) {
  Stream->WriteBuffer(&Value, 1);
}

void WriteRect(TStream* Stream, const TRect& R) {
  WriteInt32(Stream, R.Left);
  WriteInt32(Stream, R.Top);
  WriteInt32(Stream, R.Right);
  WriteInt32(Stream, R.Bottom);
}

// The two caps are loaded and stored separately with relaxed order, so a reader running beside a
// change may see one new and one old value.
std::atomic<Integer> CapSide{MaxSide};
std::atomic<Int64> CapPixels{MaxPixels};

// The byte count of a Width x Height image read from a stream, refused (as a short stream is)
// when a side is negative or the image passes the caps.
Int64 CheckedPixelBytes(Integer Width, Integer Height) {
  const Integer Side = CapSide.load(std::memory_order_relaxed);
  // A side of zero passes and gives 0 bytes; callers then have no pixels to read.
  if (Width < 0 || Height < 0 || Width > Side || Height > Side) RaiseReadError();
  // Widened before multiplying: 70000 x 70000 is 4,900,000,000, which 32 bits cannot hold, and a
  // wrapped product could slip under the cap.
  const Int64 Pixels = Int64(Width) * Int64(Height);
  if (Pixels > CapPixels.load(std::memory_order_relaxed)) RaiseReadError();
  return Pixels * 4;
}

// Up to Count bytes, through short reads; fewer only at the stream's end.
Int64 ReadUpTo(TStream* Stream, void* Buffer, Int64 Count) {
  Int64 Total = 0;
  while (Total < Count) {
    const Int64 N = Stream->Read(static_cast<Byte*>(Buffer) + Total, Count - Total);
    if (N <= 0) break;
    Total += N;
  }
  return Total;
}

// A position past the end counts as nothing left, so that a size compared with it is refused
// rather than measured against a negative number.
Int64 Remaining(TStream* Stream) {
  return std::max<Int64>(0, Stream->Size() - Stream->Position());
}

TOXCSkinImageLayout LayoutOf(Byte Value) {
  // The writer writes only 0 and 1; anything else reads as horizontal.
  return Value == 1 ? TOXCSkinImageLayout::Vertical : TOXCSkinImageLayout::Horizontal;
}

TOXCStretchMode StretchModeOf(Byte Value) {
  return Value <= 2 ? TOXCStretchMode(Value) : isStretch;
}

}  // namespace

void oxSetSkinImageStreamCaps(Integer ASide, Int64 APixels) noexcept {
  CapSide.store(ASide, std::memory_order_relaxed);
  CapPixels.store(APixels, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Writing

void TOXCSkinImage::SaveToStream(TStream* Stream) {
  // The result is magic, version, chunk count, then the chunks.
  Stream->WriteBuffer(MagicChunked, 8);
  WriteInt32(Stream, Version);
  // The count is known only once the chunks are out, so a zero holds its place and is overwritten
  // afterwards. The stream must therefore be able to seek, and its position is put back to the
  // end.
  const Int64 CountPosition = Stream->Position();
  WriteInt32(Stream, 0);
  Integer Count = 0;
  WriteChunks(Stream, Count);
  const Int64 End = Stream->Position();
  Stream->SetPosition(CountPosition);
  WriteInt32(Stream, Count);
  Stream->SetPosition(End);
}

// Adds one to Count for each chunk written. The order matters to the reader: pixels come first
// because the frame count is clamped to the image's size, and the layout comes before the frame
// chunk because the number of states read there is the frame count.
void TOXCSkinImage::WriteChunks(TStream* Stream, Integer& Count) {
  Int64 Start = 0;
  if (FPixelCount > 0) {
    // HasAlpha first: it may unpack dormant pixels, and then they are compressed afresh.
    const Boolean Alpha = HasAlpha();
    const Integer Flags = (Alpha ? 1 : 0) | (FPremultiplied ? 2 : 0);
    const Boolean Compressed = CompressionLevel() != TOXCSkinImageCompressionLevel::None;
    // With compression on, the test stops before CheckUnpacked, so dormant pixels go out as they
    // are packed. With it off they are unpacked for a raw chunk, and only an image that has no
    // pixels at all still takes this branch.
    if (Compressed || !CheckUnpacked()) {
      oxStreamBeginWriteChunk(Stream, Integer(ChunkBitz), Start);
      WriteInt32(Stream, Flags);
      WriteInt32(Stream, FWidth);
      WriteInt32(Stream, FHeight);
      // A size without pixel data is written as it was read: the chunk ends after the size.
      if (FDormantData) {
        WriteInt32(Stream, FDormantData->Size());
        Stream->WriteBuffer(FDormantData->Data(), FDormantData->Size());
      } else if (FPixels) {
        const std::vector<Byte> Data = Compress();
        WriteInt32(Stream, Integer(Data.size()));
        Stream->WriteBuffer(Data.data(), Int64(Data.size()));
      }
    } else {
      oxStreamBeginWriteChunk(Stream, Integer(ChunkBits), Start);
      WriteInt32(Stream, Flags);
      WriteInt32(Stream, FWidth);
      WriteInt32(Stream, FHeight);
      Stream->WriteBuffer(FPixels, Int64(FPixelCount) * 4);
    }
    oxStreamEndWriteChunk(Stream, Start);
    ++Count;
  }

  oxStreamBeginWriteChunk(Stream, Integer(ChunkDraw), Start);
  // Bit 1 is coloration, 2 margins, 4 tiled areas; automatic sizing sets neither of the last two.
  // Margins with coloration gives 3.
  Integer DrawFlags = FAllowColoration ? 1 : 0;
  if (FSizingMode == TOXCSkinImageSizingMode::Margins) DrawFlags |= 2;
  if (FSizingMode == TOXCSkinImageSizingMode::TiledAreas) DrawFlags |= 4;
  WriteInt32(Stream, DrawFlags);
  WriteByte(Stream, Byte(FStretchMode));
  oxStreamEndWriteChunk(Stream, Start);
  ++Count;

  oxStreamBeginWriteChunk(Stream, Integer(ChunkLayt), Start);
  WriteByte(Stream, FLayout == TOXCSkinImageLayout::Vertical ? 1 : 0);
  WriteInt32(Stream, FFrameCount);
  WriteRect(Stream, FMargins);
  WriteRect(Stream, FAuxRect);
  WriteByte(Stream, FTiledAreasMode == TOXCSkinImageLayout::Vertical ? 1 : 0);
  WriteInt32(Stream, FTiledAreas.Area1Start);
  WriteInt32(Stream, FTiledAreas.Area1Size);
  WriteInt32(Stream, FTiledAreas.Area2Start);
  WriteInt32(Stream, FTiledAreas.Area2Size);
  oxStreamEndWriteChunk(Stream, Start);
  ++Count;

  // States are stored only when they are current and there is one of each kind per frame.
  // Otherwise the shorter chunk is written, and the reader's image analyses its pixels on first
  // use.
  const Boolean States = FStatesValid && FFrameStates.size() == size_t(FFrameCount) &&
                         FInnerFrameStates.size() == size_t(FFrameCount);
  oxStreamBeginWriteChunk(Stream, Integer(States ? ChunkIfam : ChunkFram), Start);
  WriteByte(Stream, FFrameByte);
  WriteInt32(Stream, FFrameValue);
  if (States) {
    for (TOXCSkinImageFrameState State : FFrameStates)
      WriteInt32(Stream, State);
    for (TOXCSkinImageFrameState State : FInnerFrameStates)
      WriteInt32(Stream, State);
  }
  oxStreamEndWriteChunk(Stream, Start);
  ++Count;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TOXCSkinImage::LoadFromStream(TStream* Stream) {
  // While this is set, Changed() leaves the frame states and the alpha answer alone; without it
  // each setter called below would throw away what the stream has just supplied.
  FLoading = true;
  BeginUpdate();
  // The listeners hear one change, while Loading still keeps the states read.
  TScopeExit Done([this] {
    TScopeExit Clear([this] { FLoading = false; });
    EndUpdate();
  });
  if (!IsEmpty()) Clear();

  Byte Header[12];
  // Too short for any header: the image stays cleared and no error is raised.
  if (ReadUpTo(Stream, Header, 12) < 12) return;
  const Integer HeaderVersion = Int32At(Header + 8);
  if (HeaderVersion == Version && std::memcmp(Header, MagicChunked, 8) == 0) {
    const Integer Count = ReadInt32(Stream);
    for (Integer I = 0; I < Count; ++I) {
      const Cardinal ID = Cardinal(ReadInt32(Stream));
      const Integer Size = ReadInt32(Stream);
      if (Size < 0) break;
      // The next chunk is found from this position and the stated size, not from where ReadChunk
      // stopped. Unknown chunks and extra bytes at a chunk's end are skipped that way.
      const Int64 DataStart = Stream->Position();
      ReadChunk(Stream, ID, Size);
      Stream->SetPosition(DataStart + Size);
    }
  } else if (HeaderVersion == Version && std::memcmp(Header, MagicOlder, 8) == 0) {
    ReadOlderForm(Stream, true);
  } else if (HeaderVersion == Version && std::memcmp(Header, MagicOldest, 8) == 0) {
    ReadOlderForm(Stream, false);
  } else {
    // No header of ours, so the twelve bytes belong to the picture and its decoder must see them
    // again.
    Stream->Seek(-12, soCurrent);
    LoadPicture(Stream);
  }
}

// Both older forms share one fixed record followed by the pixels. WithFrameBytes marks the newer
// of the two, which has one more byte per frame after the pixels and numbers its stretch modes as
// the enum does.
void TOXCSkinImage::ReadOlderForm(TStream* Stream, Boolean WithFrameBytes) {
  Byte Record[OlderRecordSize];
  Stream->ReadBuffer(Record, OlderRecordSize);
  const Integer PixelBytes = Int32At(Record + 0);
  const Boolean Premultiplied = Record[4] != 0;
  const Boolean Alpha = Record[5] != 0;
  const Integer Frames = Int32At(Record + 6);
  const Byte AFrameByte = Record[10];
  const Integer AFrameValue = Int32At(Record + 11);
  const Byte ALayout = Record[15];
  const TRect AMargins = RectAt(Record + 16);
  Byte AStretch = Record[32];
  const TOXCSkinImageTiledAreas Areas{Int32At(Record + 33), Int32At(Record + 37), Int32At(Record + 41),
                                      Int32At(Record + 45)};
  const Byte AAreasMode = Record[49];
  const Integer AWidth = Int32At(Record + 50);
  const Integer AHeight = Int32At(Record + 54);
  // The oldest form counts stretch modes one higher: 0 and 1 become 0, 2 becomes 1, 3 becomes 2,
  // and 4 or more ends as isStretch in StretchModeOf.
  if (!WithFrameBytes) AStretch = AStretch <= 1 ? 0 : Byte(AStretch - 1);

  const Int64 Bytes = CheckedPixelBytes(AWidth, AHeight);
  if (PixelBytes < 0 || PixelBytes > Remaining(Stream)) RaiseReadError();
  // SetSize zeroes the new pixels, so whatever the stream does not fill stays transparent. For a
  // 10 x 10 image (400 bytes), a count of 300 leaves the last 100 bytes zero; a count of 500 reads
  // 400 and skips 100.
  SetSize(AWidth, AHeight);
  // A count unlike the image's fills what fits and skips the rest.
  const Int64 Taken = std::min<Int64>(PixelBytes, Bytes);
  if (Taken > 0) Stream->ReadBuffer(FPixels, Taken);
  if (PixelBytes > Taken) Stream->Seek(PixelBytes - Taken, soCurrent);

  // Layout goes before the frame count, which is clamped to the height or the width depending on
  // it.
  SetLayout(LayoutOf(ALayout));
  SetFrameCount(Frames);
  SetTiledAreas(Areas);
  SetTiledAreasMode(LayoutOf(AAreasMode));
  SetMargins(AMargins);
  SetFrameValue(AFrameValue);
  SetFrameByte(AFrameByte);
  SetStretchMode(StretchModeOf(AStretch));
  // Set after SetSize, which resets both flags through Clear().
  FHasAlpha = Alpha ? TOXCBoolean::True : TOXCBoolean::False;
  FPremultiplied = Premultiplied;
  // The skip uses the count as stored, not the clamped one the image holds, because the stream has
  // a byte for each stored frame.
  if (WithFrameBytes && Frames > 0) Stream->Seek(Frames, soCurrent);
  Byte Aux[16];
  // A stream that ends before these sixteen bytes is accepted and gives a default rectangle.
  SetAuxRect(ReadUpTo(Stream, Aux, 16) < 16 ? TRect() : RectAt(Aux));
}

// Two bytes are enough to choose the decoder: "BM" goes to the bitmap reader, anything else to the
// general image reader. The position is put back after the peek so that the decoder starts at the
// signature.
void TOXCSkinImage::LoadPicture(TStream* Stream) {
  Byte Signature[2] = {0, 0};
  const Int64 Start = Stream->Position();
  const Int64 Got = ReadUpTo(Stream, Signature, 2);
  Stream->SetPosition(Start);
  // A picture passes the same caps as our own forms do: what is read here is written back in the
  // chunked form, and that must read again. The decoders keep caps of their own (the start values
  // of ours), so the picture is measured once decoded, before any pixels of ours are taken for it.
  if (Got == 2 && Signature[0] == 'B' && Signature[1] == 'M') {
    TOXCBitmap Bitmap;
    Bitmap.LoadFromStream(Stream);
    CheckedPixelBytes(Bitmap.Width(), Bitmap.Height());
    LoadFromBitmap(&Bitmap);
    return;
  }
  TOXCImage Image;
  Image.LoadFromStream(Stream);
  if (Image.Empty()) return;
  CheckedPixelBytes(Image.Width(), Image.Height());
  TOwned<TOXCBitmap> Bitmap = Image.ToBitmap(afPremultiplied);
  LoadFromBitmap(Bitmap.get());
}

// Reads one chunk's data from the current position. It may stop early or leave bytes unread, since
// LoadFromStream moves to the chunk's end itself.
void TOXCSkinImage::ReadChunk(TStream* Stream, Cardinal ID, Integer Size) {
  switch (ID) {
    case ChunkBits: {
      if (Size < 12) RaiseReadError();
      const Integer Flags = ReadInt32(Stream);
      const Integer AWidth = ReadInt32(Stream);
      const Integer AHeight = ReadInt32(Stream);
      const Int64 Bytes = CheckedPixelBytes(AWidth, AHeight);
      // Twelve bytes of the chunk are flags, width and height. A 2 x 2 image needs 16 bytes of
      // pixels, so its chunk must be at least 28 long.
      if (Bytes > Int64(Size) - 12 || Bytes > Remaining(Stream)) RaiseReadError();
      SetSize(AWidth, AHeight);
      if (Bytes > 0) Stream->ReadBuffer(FPixels, Bytes);
      FHasAlpha = (Flags & 1) ? TOXCBoolean::True : TOXCBoolean::False;
      FPremultiplied = (Flags & 2) != 0;
      return;
    }
    case ChunkBitz: {
      // Packed data may not follow pixels that are already unpacked in this image.
      if (FPixels) throw EOXCSkinImageException(SInvalidState);
      if (Size < 12) RaiseReadError();
      const Integer Flags = ReadInt32(Stream);
      const Integer AWidth = ReadInt32(Stream);
      const Integer AHeight = ReadInt32(Stream);
      CheckedPixelBytes(AWidth, AHeight);
      TOwned<TOXCSkinFrameDormantData> Data;
      // A chunk of exactly 12 bytes is a size without pixel data, as the writer makes it. For 13
      // to 15 the bound Size - 16 is negative, so every length is refused.
      if (Size > 12) {
        const Integer Compressed = ReadInt32(Stream);
        if (Compressed < 0 || Compressed > Size - 16 || Compressed > Remaining(Stream)) RaiseReadError();
        std::vector<Byte> Bytes(static_cast<size_t>(Compressed));
        if (Compressed > 0) Stream->ReadBuffer(Bytes.data(), Compressed);
        Data = MakeOwned<TOXCSkinFrameDormantData>(std::move(Bytes));
      }
      // The old content goes only after the new data has been read in full. The flags are set
      // below because Clear() resets them.
      Clear();
      if (AWidth > 0 && AHeight > 0) {
        FWidth = AWidth;
        FHeight = AHeight;
        FPixelCount = AWidth * AHeight;
        // The bytes are kept packed here; whether they really unpack to this size is checked by
        // Unpack() on first use.
        FDormantData = std::move(Data);
      }
      FHasAlpha = (Flags & 1) ? TOXCBoolean::True : TOXCBoolean::False;
      FPremultiplied = (Flags & 2) != 0;
      return;
    }
    case ChunkDraw: {
      const Integer Flags = ReadInt32(Stream);
      const Byte Stretch = ReadByte(Stream);
      SetAllowColoration((Flags & 1) != 0);
      SetStretchMode(StretchModeOf(Stretch));
      SetSizingMode((Flags & 2)   ? TOXCSkinImageSizingMode::Margins
                    : (Flags & 4) ? TOXCSkinImageSizingMode::TiledAreas
                                  : TOXCSkinImageSizingMode::Auto);
      return;
    }
    case ChunkLayt: {
      SetLayout(LayoutOf(ReadByte(Stream)));
      SetFrameCount(ReadInt32(Stream));
      SetMargins(ReadRect(Stream));
      SetAuxRect(ReadRect(Stream));
      SetTiledAreasMode(LayoutOf(ReadByte(Stream)));
      TOXCSkinImageTiledAreas Areas;
      Areas.Area1Start = ReadInt32(Stream);
      Areas.Area1Size = ReadInt32(Stream);
      Areas.Area2Start = ReadInt32(Stream);
      Areas.Area2Size = ReadInt32(Stream);
      SetTiledAreas(Areas);
      return;
    }
    case ChunkFram:
      SetFrameByte(ReadByte(Stream));
      SetFrameValue(ReadInt32(Stream));
      return;
    case ChunkIfam: {
      SetFrameByte(ReadByte(Stream));
      SetFrameValue(ReadInt32(Stream));
      // This is the count after clamping by the layout chunk, so the arrays below cannot outgrow
      // the image's side.
      const Int64 Frames = FFrameCount;
      // The states count only when the chunk holds them all; the inner ones are copies of the
      // frame states when they are missing.
      if (Int64(Size) < 5 + 4 * Frames) return;
      TOXCSkinImageFrameStateArray States(static_cast<size_t>(Frames)), Inner;
      for (auto& State : States)
        State = ReadInt32(Stream);
      // The frame byte and value take 5 bytes, each state 4. With 3 frames, 17 bytes hold the
      // frame states and 29 hold the inner ones too.
      if (Int64(Size) >= 5 + 8 * Frames) {
        Inner.resize(size_t(Frames));
        for (auto& State : Inner)
          State = ReadInt32(Stream);
      } else {
        Inner = States;
      }
      FFrameStates = std::move(States);
      FInnerFrameStates = std::move(Inner);
      // From here on the states are used without scanning the pixels, until a change made outside
      // loading drops them.
      FStatesValid = true;
      return;
    }
    default:
      return;
  }
}
