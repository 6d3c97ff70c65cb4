/*
 * Builds ZIP archives in memory, sound ones and deliberately wrong ones, by appending fields to
 * one growing byte vector whose size doubles as the current file offset. WriteZip first works out
 * each member's payload, CRC, sizes and flags, writes the local records, and only then the central
 * directory, because that needs the offsets the first pass recorded; the end records come last,
 * since they need the directory's place and size. Compression goes through zlib, or through a
 * hash-chain encoder over a bit writer for Deflate64. The helpers further down set a member's lies
 * or payload and leave the writing to WriteZip, and Catalogue runs them all under fixed names.
 */
#include "support/skingen/SkinGen.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/skingen/SkinGenSkin.h"

namespace skingen {

namespace {

// ---------------------------------------------------------------------------------------------
// Little-endian fields

void Put16(TBytes& Out, uint32_t Value) {
  // Bits above the low 16 are dropped without a word, so callers clamp or check a value before it
  // gets here.
  Out.push_back(static_cast<uint8_t>(Value));
  Out.push_back(static_cast<uint8_t>(Value >> 8));
}
void Put32(TBytes& Out, uint32_t Value) {
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}
void Put64(TBytes& Out, uint64_t Value) {
  Put32(Out, static_cast<uint32_t>(Value));
  Put32(Out, static_cast<uint32_t>(Value >> 32));
}
void PutBytes(TBytes& Out, const void* Data, size_t Size) {
  const auto* P = static_cast<const uint8_t*>(Data);
  Out.insert(Out.end(), P, P + Size);
}
void PutText(TBytes& Out, const std::string& Text) {
  PutBytes(Out, Text.data(), Text.size());
}

constexpr uint32_t LocalSignature = 0x04034b50;
constexpr uint32_t CentralSignature = 0x02014b50;
constexpr uint32_t DescriptorSignature = 0x08074b50;
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t Zip64EndSignature = 0x06064b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t Max32 = 0xFFFFFFFF;

// 2026-01-01 00:00: a fixed stamp, so that the same members always give the same bytes.
constexpr uint16_t DosTime = 0;
// Year since 1980 from bit 9, month from bit 5, day below: 46 * 512 + 32 + 1 = 23585, or 0x5C21.
constexpr uint16_t DosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;

// The cast matters: where char is signed, a byte such as 0xC3 is negative and would pass as
// smaller than 0x80.
bool IsAscii(const std::string& Text) {
  return std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

// A 16-bit length field; a longer field would silently wrap into another archive than asked for.
uint32_t Length16(size_t Size, const char* What) {
  if (Size > 0xFFFF)
    throw std::invalid_argument(std::string("skingen: ") + What + " longer than 65,535 bytes");
  return static_cast<uint32_t>(Size);
}

// Clamps instead of truncating: anything from 4 GiB up becomes 0xFFFFFFFF, the mark that sends a
// reader to the zip64 record for the real value.
uint32_t Field32(uint64_t Value) {
  return static_cast<uint32_t>(std::min<uint64_t>(Value, Max32));
}

// What one member's records need, worked out once for its local and central record.
struct TPrepared {
  TBytes Payload;
  uint32_t Crc = 0;
  uint64_t Size = 0, CompressedSize = 0;
  // Needed is the version a reader must support, times ten: 10 for plain stored files, 20 for
  // Deflate and folders, 21 for Deflate64, 45 for zip64.
  uint16_t Method = 0, Flags = 0, Needed = 20;
  // Filled in by WriteZip just before the local record is written; it stays 0 for a member that
  // borrows another one's record.
  uint64_t LocalOffset = 0;
};

// Size and CRC come from Data even when a lie replaces the payload, while the compressed size is
// that of the payload really written. This keeps every field truthful unless its own lie is set.
TPrepared Prepare(const TMember& M) {
  TPrepared P;
  const TBytes Empty;
  // Both arms are const lvalues, so the reference binds without copying the data.
  const TBytes& Data = M.Folder ? Empty : M.Data;
  switch (M.Method) {
    case TMethod::Stored:
      P.Method = 0;
      P.Needed = M.Folder ? 20 : 10;
      if (!M.Lies.Payload) P.Payload = Data;
      break;
    case TMethod::Deflate:
      P.Method = 8;
      if (!M.Lies.Payload) P.Payload = Deflate(Data, M.Level);
      break;
    case TMethod::Deflate64:
      P.Method = 9;
      P.Needed = 21;
      if (!M.Lies.Payload) P.Payload = Deflate64(Data);
      break;
  }
  if (M.Lies.Payload) P.Payload = *M.Lies.Payload;
  // Replaced only after compression, so the bytes remain in the member's own method, and Needed
  // still reflects that method too.
  if (M.Lies.MethodId) P.Method = *M.Lies.MethodId;
  // Has to follow the switch, which would otherwise put 10 or 21 back.
  if (M.Zip64) P.Needed = 45;
  P.Crc = M.Lies.Crc ? *M.Lies.Crc : Crc32(Data);
  P.Size = Data.size();
  P.CompressedSize = P.Payload.size();
  // Auto looks at the central name only; a differing LocalName has no say in the flag that both
  // headers share.
  const bool Utf8 = M.Utf8Flag == TUtf8Flag::Set || (M.Utf8Flag == TUtf8Flag::Auto && !IsAscii(M.Name));
  // Bit 0 marks encryption, bit 3 a data descriptor, bit 11 a UTF-8 name. A UTF-8 name with a
  // descriptor gives 0x0808.
  if (M.Lies.Encrypted) P.Flags |= 1u << 0;
  if (M.DataDescriptor) P.Flags |= 1u << 3;
  if (Utf8) P.Flags |= 1u << 11;
  return P;
}

// Appends header, name, extra field, payload and, if asked for, the descriptor. The caller must
// note Out.size() beforehand, as that is the offset the central record points to.
void PutLocal(TBytes& Out, const TMember& M, const TPrepared& P) {
  const std::string& Name = M.Lies.LocalName ? *M.Lies.LocalName : M.Name;
  // With a descriptor the local header carries zeros, as a streaming writer leaves it; a lie
  // given for the local header still goes in.
  const uint32_t Crc = M.DataDescriptor && !M.Lies.Crc ? 0 : P.Crc;
  uint64_t Size = M.DataDescriptor ? 0 : P.Size;
  uint64_t Compressed = M.DataDescriptor ? 0 : P.CompressedSize;
  // Applied after the descriptor's zeros, so a size lie shows up even in a header that would
  // otherwise hold 0.
  if (M.Lies.LocalSize) Size = *M.Lies.LocalSize;
  if (M.Lies.LocalCompressedSize) Compressed = *M.Lies.LocalCompressedSize;
  // Judged on the values after the lies, so a lie of 4 GiB or more moves into the extra field by
  // itself. The comparison includes 0xFFFFFFFF, because in a 32-bit field that value is the zip64
  // mark and cannot stand for a size.
  const bool Zip64 = M.Zip64 || Size >= Max32 || Compressed >= Max32;
  TBytes Extra;
  if (Zip64) {
    Put16(Extra, 0x0001);
    Put16(Extra, 16);
    // The extra field puts the uncompressed size first, the reverse of the order in the fixed
    // header below.
    Put64(Extra, Size);
    Put64(Extra, Compressed);
  }
  Put32(Out, LocalSignature);
  Put16(Out, Zip64 ? 45 : P.Needed);
  Put16(Out, P.Flags);
  Put16(Out, P.Method);
  Put16(Out, DosTime);
  Put16(Out, DosDate);
  Put32(Out, Crc);
  Put32(Out, Zip64 ? Max32 : static_cast<uint32_t>(Compressed));
  Put32(Out, Zip64 ? Max32 : static_cast<uint32_t>(Size));
  Put16(Out, Length16(Name.size(), "name"));
  // At most 20 bytes here (4 of header, 16 of sizes), so this length needs no check.
  Put16(Out, static_cast<uint32_t>(Extra.size()));
  PutText(Out, Name);
  PutBytes(Out, Extra.data(), Extra.size());
  PutBytes(Out, P.Payload.data(), P.Payload.size());
  // Takes the prepared values, so size lies told in the headers do not reach the descriptor, but a
  // CRC lie does, being already part of P.Crc.
  if (M.DataDescriptor) {
    Put32(Out, DescriptorSignature);
    Put32(Out, P.Crc);
    // Zip64 widens both sizes to 8 bytes, which makes the descriptor 24 bytes long instead of 16.
    if (M.Zip64) {
      Put64(Out, P.CompressedSize);
      Put64(Out, P.Size);
    } else {
      Put32(Out, static_cast<uint32_t>(P.CompressedSize));
      Put32(Out, static_cast<uint32_t>(P.Size));
    }
  }
}

// LocalOffset is passed separately from P because an entry that shares a record needs the offset
// of another member.
void PutCentral(TBytes& Out, const TMember& M, const TPrepared& P, uint64_t LocalOffset) {
  const uint64_t Size = M.Lies.CentralSize ? *M.Lies.CentralSize : P.Size;
  const uint64_t Compressed = M.Lies.CentralCompressedSize ? *M.Lies.CentralCompressedSize : P.CompressedSize;
  const bool SizesInExtra = M.Zip64 || Size >= Max32 || Compressed >= Max32;
  const bool OffsetInExtra = LocalOffset >= Max32;
  TBytes Extra;
  if (SizesInExtra || OffsetInExtra) {
    Put16(Extra, 0x0001);
    // Counts only what follows: 16 for the sizes, 8 for the offset, 24 for both. The order is
    // fixed (size, compressed size, offset), and a reader expects just the values whose header
    // fields hold 0xFFFFFFFF.
    Put16(Extra, (SizesInExtra ? 16 : 0) + (OffsetInExtra ? 8 : 0));
    if (SizesInExtra) {
      Put64(Extra, Size);
      Put64(Extra, Compressed);
    }
    if (OffsetInExtra) Put64(Extra, LocalOffset);
  }
  const uint16_t Needed = SizesInExtra || OffsetInExtra ? 45 : P.Needed;
  Put32(Out, CentralSignature);
  Put16(Out, (3u << 8) | 45);  // made on Unix, by a writer that knows zip64
  Put16(Out, Needed);
  Put16(Out, P.Flags);
  Put16(Out, P.Method);
  Put16(Out, DosTime);
  Put16(Out, DosDate);
  Put32(Out, P.Crc);
  Put32(Out, SizesInExtra ? Max32 : static_cast<uint32_t>(Compressed));
  Put32(Out, SizesInExtra ? Max32 : static_cast<uint32_t>(Size));
  Put16(Out, Length16(M.Name.size(), "name"));
  Put16(Out, static_cast<uint32_t>(Extra.size()));
  Put16(Out, Length16(M.Comment.size(), "entry comment"));
  Put16(Out, 0);  // disk
  Put16(Out, 0);  // internal attributes
  // Unix modes in the high half; the low byte's 0x10 is the DOS folder bit.
  Put32(Out, M.Folder ? (040755u << 16) | 0x10 : 0100644u << 16);
  Put32(Out, OffsetInExtra ? Max32 : static_cast<uint32_t>(LocalOffset));
  PutText(Out, M.Name);
  PutBytes(Out, Extra.data(), Extra.size());
  PutText(Out, M.Comment);
}

// ---------------------------------------------------------------------------------------------
// Deflate64: fixed Huffman codes, written least significant bit first as Deflate packs them.

class TBitWriter {
 public:
  // Keeps a reference, so the output must outlive the writer. Whole bytes are appended at once; up
  // to 7 bits wait in FBuffer until more arrive or Flush is called.
  explicit TBitWriter(TBytes& AOut) : FOut(AOut) {}
  // Value must not have bits set at or above Count: they would be ORed into the place of the next
  // field.
  void Bits(uint32_t Value, unsigned Count) {
    // At most 7 bits are pending on entry, so even a 32-bit value fits the 64-bit buffer.
    FBuffer |= static_cast<uint64_t>(Value) << FCount;
    FCount += Count;
    while (FCount >= 8) {
      FOut.push_back(static_cast<uint8_t>(FBuffer));
      FBuffer >>= 8;
      FCount -= 8;
    }
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t Code, unsigned Length) {
    // Bits sends the lowest bit first, so the code is mirrored beforehand: distance code 30, 11110
    // in five bits, goes in as 01111.
    uint32_t Reversed = 0;
    for (unsigned I = 0; I < Length; ++I)
      Reversed |= ((Code >> I) & 1u) << (Length - 1 - I);
    Bits(Reversed, Length);
  }
  void Flush() {
    // Zero bits fill up the last byte; on a byte boundary nothing is added.
    if (FCount > 0) Bits(0, 8 - FCount);
  }

 private:
  TBytes& FOut;
  uint64_t FBuffer = 0;
  unsigned FCount = 0;
};

// Maps a literal (0 to 255), the end of block (256) or a length code (257 and up) to its fixed
// Huffman code. 'a' is 97, giving 0x30 + 97 = 0x91 in 8 bits; 256 is seven zero bits; 285 is 0xC0
// + 5 = 0xC5 in 8 bits.
void FixedLiteral(TBitWriter& W, unsigned Symbol) {
  if (Symbol < 144)
    W.Code(0x30 + Symbol, 8);
  else if (Symbol < 256)
    W.Code(0x190 + Symbol - 144, 9);
  else if (Symbol < 280)
    W.Code(Symbol - 256, 7);
  else
    W.Code(0xC0 + Symbol - 280, 8);
}

constexpr std::array<uint16_t, 28> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                                 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr std::array<uint8_t, 28> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// The last two entries are the ones Deflate64 adds: 14 extra bits take code 30 from 32,769 to
// 49,152 and code 31 from 49,153 to 65,536.
constexpr std::array<uint32_t, 32> DistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> DistanceExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// The base 3 of code 285 plus the largest 16-bit extra value, 65,535.
constexpr uint32_t Deflate64MaxLength = 65538;
constexpr uint32_t Deflate64Window = 65536;

// Length must lie in 3 to 65,538 and Distance in 1 to 65,536: smaller values would index before
// the tables, larger ones overflow their extra bits.
void FixedMatch(TBitWriter& W, uint32_t Length, uint32_t Distance) {
  if (Length > 258) {
    // Code 285 of Deflate64: base 3, 16 extra bits.
    FixedLiteral(W, 285);
    W.Bits(Length - 3, 16);
  } else {
    // upper_bound finds the first base above Length, so the entry before it covers the length. For
    // 20 that is base 19 at index 12: symbol 269, then 1 in 2 extra bits.
    const auto Code = static_cast<unsigned>(std::upper_bound(LengthBase.begin(), LengthBase.end(), Length) -
                                            LengthBase.begin() - 1);
    FixedLiteral(W, 257 + Code);
    W.Bits(Length - LengthBase[Code], LengthExtra[Code]);
  }
  // Same search as for lengths: 40,000 falls to base 32,769, code 30, with 7,231 in 14 extra bits.
  const auto Code = static_cast<unsigned>(
      std::upper_bound(DistanceBase.begin(), DistanceBase.end(), Distance) - DistanceBase.begin() - 1);
  W.Code(Code, 5);
  W.Bits(Distance - DistanceBase[Code], DistanceExtra[Code]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Archives

TBytes WriteZip(const std::vector<TMember>& Members, const TArchiveOptions& Options) {
  // Starting from the prefix makes every later Out.size() an offset from the start of the file.
  TBytes Out = Options.Prefix;
  std::vector<TPrepared> Prepared;
  Prepared.reserve(Members.size());
  for (const TMember& M : Members) {
    // Pushed for sharing members as well, so that Prepared and Members stay parallel by index for
    // the directory pass.
    Prepared.push_back(Prepare(M));
    if (M.Lies.SharesLocalOf) {
      // Prepared already contains this member, so size() - 1 is its own index; the test refuses
      // the member itself and everything after it. Member 1 may share 0, but not 1 or 2.
      if (*M.Lies.SharesLocalOf >= Prepared.size() - 1)
        throw std::invalid_argument("skingen: a shared local record must come earlier");
      continue;
    }
    Prepared.back().LocalOffset = Out.size();
    PutLocal(Out, M, Prepared.back());
  }
  const uint64_t DirectoryOffset = Out.size();
  for (size_t I = 0; I < Members.size(); ++I) {
    const auto& Shared = Members[I].Lies.SharesLocalOf;
    // A sharing entry keeps its own name, CRC and sizes and borrows nothing but the offset.
    PutCentral(Out, Members[I], Prepared[I], Prepared[Shared ? *Shared : I].LocalOffset);
  }
  const uint64_t DirectorySize = Out.size() - DirectoryOffset;
  const uint64_t Count = Members.size();
  const bool Zip64End =
      Options.Zip64End || Count > 0xFFFF || DirectoryOffset >= Max32 || DirectorySize >= Max32;
  if (Zip64End) {
    // Taken before the record is written, since the locator after it must point at its first byte.
    const uint64_t RecordOffset = Out.size();
    Put32(Out, Zip64EndSignature);
    // Two 16-bit, two 32-bit and four 64-bit fields follow: 4 + 8 + 32 = 44. Adding a field means
    // changing this number.
    Put64(Out, 44);  // the record's size after this field
    Put16(Out, (3u << 8) | 45);
    Put16(Out, 45);
    Put32(Out, 0);
    Put32(Out, 0);
    Put64(Out, Count);
    Put64(Out, Count);
    Put64(Out, DirectorySize);
    Put64(Out, DirectoryOffset);
    Put32(Out, Zip64LocatorSignature);
    Put32(Out, 0);
    Put64(Out, RecordOffset);
    Put32(Out, 1);
  }
  // The classic record keeps the true values where they fit, so that readers that compare both
  // records find them equal.
  Put32(Out, EndSignature);
  Put16(Out, 0);
  Put16(Out, 0);
  // With 100,000 members this holds 0xFFFF, and the real count stands in the zip64 record.
  Put16(Out, static_cast<uint32_t>(std::min<uint64_t>(Count, 0xFFFF)));
  Put16(Out, static_cast<uint32_t>(std::min<uint64_t>(Count, 0xFFFF)));
  Put32(Out, Field32(DirectorySize));
  Put32(Out, Field32(DirectoryOffset));
  Put16(Out, Length16(Options.Comment.size(), "archive comment"));
  PutText(Out, Options.Comment);
  return Out;
}

TMember Member(std::string Name, std::string_view Text, TMethod Method) {
  return Member(std::move(Name), Bytes(Text), Method);
}

TMember Member(std::string Name, TBytes Data, TMethod Method) {
  TMember M;
  M.Name = std::move(Name);
  M.Data = std::move(Data);
  M.Method = Method;
  return M;
}

TMember FolderMember(std::string Name) {
  TMember M;
  M.Name = std::move(Name);
  M.Folder = true;
  // Stored keeps the entry at zero bytes; Deflate would write an empty block even for no data.
  M.Method = TMethod::Stored;
  return M;
}

// ---------------------------------------------------------------------------------------------
// Compression and content

uint32_t Crc32(const uint8_t* Data, size_t Size) {
  // Asks zlib for the start value. Empty input skips the loop and yields 0, whatever Data points
  // to.
  uLong Crc = crc32(0L, Z_NULL, 0);
  // zlib takes sizes as uInt: feed large buffers in pieces.
  while (Size > 0) {
    const auto Piece = static_cast<uInt>(std::min<size_t>(Size, 1u << 30));
    Crc = crc32(Crc, Data, Piece);
    Data += Piece;
    Size -= Piece;
  }
  return static_cast<uint32_t>(Crc);
}

TBytes Deflate(const TBytes& Data, int Level) {
  z_stream Z{};
  // The negative window size selects a raw stream, without zlib header or checksum, as ZIP entries
  // require; 15 means a 32 KiB window.
  if (deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("skingen: deflateInit2 failed");
  // Must come after deflateInit2, as the bound depends on the stream's settings. With that much
  // room, a single Z_FINISH call can complete the stream.
  TBytes Out(deflateBound(&Z, static_cast<uLong>(Data.size())));
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  const int Result = deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  // Released before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&Z);
  if (Result != Z_STREAM_END) throw std::runtime_error("skingen: deflate failed");
  return Out;
}

// Finds matches through hash chains: Head gives the latest position for a hash of three bytes,
// Previous the one before it, stored by position modulo the window. At each position the longest
// match found is taken at once, or else one literal is written.
TBytes Deflate64(const TBytes& Data) {
  TBytes Out;
  TBitWriter W(Out);
  constexpr unsigned HashBits = 16;
  constexpr int MaxChain = 48;
  std::vector<int64_t> Head(size_t{1} << HashBits, -1);
  std::vector<int64_t> Previous(Deflate64Window, -1);
  const size_t Size = Data.size();
  // Reads three bytes, so I + 3 must not exceed Size. Different triples may share a hash, which is
  // why the search still compares the bytes themselves.
  auto HashAt = [&](size_t I) {
    const uint32_t V = Data[I] | (Data[I + 1] << 8) | (Data[I + 2] << 16);
    return (V * 2654435761u) >> (32 - HashBits);
  };
  auto Insert = [&](size_t I) {
    if (I + 3 > Size) return;
    const uint32_t H = HashAt(I);
    // The old head must be saved before the next line replaces it, or the chain would be cut.
    Previous[I % Deflate64Window] = Head[H];
    Head[H] = static_cast<int64_t>(I);
  };
  // One fixed block per MiB of input, so that readers also cross block ends.
  constexpr size_t BlockInput = size_t{1} << 20;
  size_t Position = 0;
  // A do loop, so that empty input still gets its final block: 10 bits, written as the bytes 03
  // 00.
  do {
    const size_t BlockEnd = std::min(Size, Position + BlockInput);
    // The first bit of a block tells whether it is the last one.
    W.Bits(BlockEnd == Size ? 1 : 0, 1);
    W.Bits(1, 2);  // fixed Huffman codes
    while (Position < BlockEnd) {
      uint32_t BestLength = 0, BestDistance = 0;
      if (Position + 3 <= BlockEnd) {
        // Ending matches at the block end keeps Position from running past BlockEnd, and the
        // comparison below within Data.
        const size_t Limit = std::min<size_t>(BlockEnd - Position, Deflate64MaxLength);
        int64_t Candidate = Head[HashAt(Position)];
        // Looking at no more than 48 candidates bounds the time on input that repeats a lot, at
        // the cost of missing some longer matches.
        for (int Chain = 0; Chain < MaxChain && Candidate >= 0; ++Chain) {
          const auto C = static_cast<size_t>(Candidate);
          // Older candidates lie further back still, so the first one outside the window ends the
          // search. A distance of exactly 65,536 is allowed, the most code 31 can express.
          if (C >= Position || Position - C > Deflate64Window) break;
          size_t Length = 0;
          // The source may run into the bytes being matched: in a run of zeros the candidate one
          // byte back matches up to Limit, which Deflate permits.
          while (Length < Limit && Data[C + Length] == Data[Position + Length])
            ++Length;
          // Candidates come nearest first, so asking for a strictly longer match keeps the shorter
          // distance when lengths are equal.
          if (Length >= 3 && Length > BestLength) {
            BestLength = static_cast<uint32_t>(Length);
            BestDistance = static_cast<uint32_t>(Position - C);
            if (Length == Limit) break;
          }
          const int64_t Next = Previous[C % Deflate64Window];
          // Positions must fall strictly along a chain, which guarantees that the walk ends; -1
          // passes here and stops the loop condition.
          if (Next >= Candidate) break;
          Candidate = Next;
        }
      }
      if (BestLength >= 3) {
        FixedMatch(W, BestLength, BestDistance);
        // Positions inside the match are entered too, so that later matches can start in the
        // middle of it.
        for (size_t I = 0; I < BestLength; ++I)
          Insert(Position + I);
        Position += BestLength;
      } else {
        FixedLiteral(W, Data[Position]);
        Insert(Position);
        ++Position;
      }
    }
    // Ends the block only. The hash tables live on, so matches in the next block may reach back
    // into this one.
    FixedLiteral(W, 256);
  } while (Position < Size);
  // Once, after the last block: blocks follow each other without byte alignment, so flushing
  // between them would break the stream.
  W.Flush();
  return Out;
}

TBytes Bytes(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

TBytes NoisyBytes(size_t Size, uint64_t Seed) {
  TBytes Out(Size);
  // The added 1 gives seed 0 the state 1; a state of zero would stay zero through all the shifts
  // and XORs below.
  uint64_t State = Seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t I = 0; I < Size; ++I) {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    Out[I] = static_cast<uint8_t>(State >> 24);
  }
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Hostile forms

TMember ZipBomb(std::string Name, uint64_t Inflated, uint64_t Declared) {
  // Compresses the same 64 KiB of zeros again and again, so memory grows with the compressed
  // payload and not with Inflated.
  z_stream Z{};
  if (deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("skingen: deflateInit2 failed");
  const TBytes Zeros(1u << 16, 0);
  TBytes Payload;
  std::array<uint8_t, 1u << 16> Buffer;
  uint64_t Left = Inflated;
  int Result = Z_OK;
  do {
    const auto Piece = static_cast<uInt>(std::min<uint64_t>(Left, Zeros.size()));
    // Reduced before the flush mode is chosen, so the last piece is the one sent with Z_FINISH.
    // For Inflated of 0 the only pass has an empty piece and still closes the stream.
    Left -= Piece;
    Z.next_in = const_cast<Bytef*>(Zeros.data());
    Z.avail_in = Piece;
    const int Flush = Left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer may mean that zlib holds more output, so the call is repeated
    // until some room is left.
    do {
      Z.next_out = Buffer.data();
      Z.avail_out = static_cast<uInt>(Buffer.size());
      Result = deflate(&Z, Flush);
      Payload.insert(Payload.end(), Buffer.data(), Buffer.data() + (Buffer.size() - Z.avail_out));
    } while (Z.avail_out == 0);
  } while (Left > 0);
  deflateEnd(&Z);
  // Only the last call is judged, the one that had to finish the stream; an error from an earlier
  // call would keep it from reaching Z_STREAM_END.
  if (Result != Z_STREAM_END) throw std::runtime_error("skingen: deflate failed");
  TMember M;
  M.Name = std::move(Name);
  M.Method = TMethod::Deflate;
  M.Lies.Payload = std::move(Payload);
  // Data stays empty, so without these lies both headers would give a size of 0.
  M.Lies.LocalSize = Declared;
  M.Lies.CentralSize = Declared;
  // Allocates Declared bytes at once, so unlike Inflated this value should stay modest.
  M.Lies.Crc = Crc32(TBytes(Declared, 0));
  return M;
}

std::vector<std::string> UnsafeNames() {
  // Catalogue numbers its archives by position in this list, so inserting in the middle renames
  // those after it. The name with an embedded zero needs its explicit length, or it would end
  // after the first letter.
  return {"views/../../x.xml",
          "../x.xml",
          "/etc/x",
          "\\x.xml",
          "C:/x.xml",
          "c:x.xml",
          "skin.xml:stream",
          "views//a.xml",
          "./a.xml",
          "views/.",
          "a\x01.xml",
          "a\x1f.xml",
          std::string("a\0b", 3),
          ""};
}

std::vector<TMember> DuplicateAfterMapping() {
  return {Member("a/b", "first"), Member("a\\b", "second")};
}

std::vector<TMember> OverlappingEntries() {
  std::vector<TMember> Members = {Member("views/a.xml", "<view/>"), Member("views/b.xml", "<view/>")};
  // Both members hold the same text, so the second entry's CRC and sizes agree with the shared
  // record; the overlap and the differing name are what is wrong.
  Members[1].Lies.SharesLocalOf = 0;
  return Members;
}

TBytes Truncate(const TBytes& Archive, size_t At) {
  // A cut beyond the end returns the whole archive.
  return TBytes(Archive.begin(), Archive.begin() + static_cast<std::ptrdiff_t>(std::min(At, Archive.size())));
}

TBytes NotAZip(size_t Size, uint64_t Seed) {
  // Changing K to k below cannot form a new pair, so one pass is enough.
  TBytes Out = NoisyBytes(Size, Seed);
  // No "PK" anywhere, so that no signature can be found by chance.
  for (size_t I = 0; I + 1 < Out.size(); ++I)
    if (Out[I] == 'P' && Out[I + 1] == 'K') Out[I + 1] = 'k';
  return Out;
}

TBytes HugeDirectory(size_t Count) {
  std::vector<TMember> Members;
  Members.reserve(Count);
  char Name[32];
  for (size_t I = 0; I < Count; ++I) {
    // The longest size_t has 20 digits, making 27 bytes with the terminator, so the buffer
    // suffices for any count.
    std::snprintf(Name, sizeof Name, "d/%06zu.txt", I);
    Members.push_back(Member(Name, TBytes{static_cast<uint8_t>('a' + I % 26)}, TMethod::Stored));
  }
  return WriteZip(Members);
}

// Writes one final fixed block by hand, past the encoder, which would only produce distances that
// exist. Length and Distance must still be within FixedMatch's ranges.
TBytes Deflate64WithDistance(size_t Literals, uint32_t Distance, uint32_t Length) {
  TBytes Out;
  TBitWriter W(Out);
  W.Bits(1, 1);
  W.Bits(1, 2);
  for (size_t I = 0; I < Literals; ++I)
    FixedLiteral(W, 'a' + I % 26);
  FixedMatch(W, Length, Distance);
  FixedLiteral(W, 256);
  W.Flush();
  return Out;
}

// ---------------------------------------------------------------------------------------------
// The catalogue

namespace {

TBytes SkinLike() {
  std::vector<TMember> Members = {
      Member("skin.xml", "<skin version=\"1\"><details name=\"Gen\"/></skin>"),
      FolderMember("views/"),
      Member("views/main.xml", "<view name=\"main\"/>"),
      Member("views/phone/portrait/a.xml", "<view name=\"a\"/>"),
      Member("views/phone/landscape/a.xml", "<view name=\"a\"/>"),
      Member("themes/default/skin.png", NoisyBytes(4096, 1), TMethod::Stored),
      Member("empty.txt", ""),
  };
  TArchiveOptions Options;
  Options.Comment = "skingen";
  return WriteZip(Members, Options);
}

TBytes Every(TMethod Method, bool Descriptor, bool Zip64) {
  // The 70,000 noisy bytes exceed the 65,536-byte window, so the Deflate64 encoder's position ring
  // wraps around; the empty member covers a payload without data.
  std::vector<TMember> Members = {Member("a.txt", "alpha alpha alpha alpha", Method),
                                  Member("views\\b.xml", "<view/>", Method), Member("empty", "", Method),
                                  Member("noise.bin", NoisyBytes(70000, 2), Method)};
  for (TMember& M : Members) {
    M.DataDescriptor = Descriptor;
    M.Zip64 = Zip64;
  }
  TArchiveOptions Options;
  Options.Zip64End = Zip64;
  return WriteZip(Members, Options);
}

TBytes Deflate64Reach() {
  // A block repeated past 32 KiB and one past 48 KiB reach codes 30 and 31; the zeros, code 285.
  TBytes Data = NoisyBytes(40000, 3);
  Data.insert(Data.end(), Data.begin(), Data.begin() + 40000);
  const TBytes Far = NoisyBytes(50000, 4);
  Data.insert(Data.end(), Far.begin(), Far.end());
  Data.insert(Data.end(), Far.begin(), Far.end());
  // Three matches of the full 65,538 bytes at distance 1 cover 196,614 of these zeros. The input
  // totals 380,000 bytes and so stays within one block.
  Data.insert(Data.end(), 200000, 0);
  return WriteZip({Member("reach.bin", Data, TMethod::Deflate64)});
}

// Takes a plain function pointer, so only lambdas without captures fit.
TMember Lying(std::string Name, void (*Lie)(TMember&)) {
  TMember M = Member(std::move(Name), "<view name=\"lie\"/>");
  Lie(M);
  return M;
}

}  // namespace

std::vector<TNamedArchive> Catalogue() {
  std::vector<TNamedArchive> Out;
  auto Add = [&](std::string Name, std::string Description, bool WellFormed, TBytes Archive) {
    Out.push_back({std::move(Name), std::move(Description), WellFormed, std::move(Archive)});
  };
  Add("skin", "a small skin-like archive: a folder entry, an empty entry, views, a comment", true,
      SkinLike());
  for (const TNamedSkin& Skin : SkinPresets())
    Add(Skin.Name, Skin.Description, true, WriteSkin(Skin.Spec));
  Add("stored", "stored members", true, Every(TMethod::Stored, false, false));
  Add("deflate", "deflated members", true, Every(TMethod::Deflate, false, false));
  Add("deflate64", "Deflate64 members", true, Every(TMethod::Deflate64, false, false));
  Add("deflate64-reach", "Deflate64 with distance codes 30 and 31 and length code 285", true,
      Deflate64Reach());
  Add("descriptor", "deflated members with data descriptors", true, Every(TMethod::Deflate, true, false));
  Add("zip64", "zip64 sizes and the zip64 end record", true, Every(TMethod::Deflate, false, true));
  Add("zip64-descriptor", "zip64 with data descriptors", true, Every(TMethod::Deflate, true, true));
  {
    TMember Utf8 = Member("views/\xC3\xA9t\xC3\xA9.xml", "<view/>");
    // 0x81 is u with diaeresis in code page 437.
    TMember Cp437 = Member(
        "views/\x81"
        "ber.xml",
        "<view/>");
    // Auto would set the flag, because 0x81 is not ASCII. The literal above is split since the
    // letters b and e would otherwise be read as part of the hex escape.
    Cp437.Utf8Flag = TUtf8Flag::Clear;
    Add("names", "a UTF-8 name with its flag and a code page 437 name without", true,
        WriteZip({Utf8, Cp437}));
    // 0x82 is e with acute accent: the same name once flagged as UTF-8, once in code page 437.
    TMember Same = Member("views/\x82t\x82.xml", "<view/>");
    Same.Utf8Flag = TUtf8Flag::Clear;
    // The names differ as bytes and become equal only once each is decoded by its own flag.
    Add("duplicate-decoded", "one name in UTF-8 and again in code page 437", false, WriteZip({Utf8, Same}));
  }
  Add("bomb", "inflates to 64 MiB while its headers say 1 KiB", false,
      WriteZip({ZipBomb("bomb.bin", 64u << 20, 1024)}));
  // The text is 18 bytes long and the central header says so; only the local one claims 5.
  Add("lying-local", "the local header's size lies", false,
      WriteZip({Lying("a.xml", [](TMember& M) { M.Lies.LocalSize = 5; })}));
  // 1 GiB is below the zip64 limit, so the lie sits in the ordinary 32-bit field.
  Add("lying-central", "the central header's size lies", false,
      WriteZip({Lying("a.xml", [](TMember& M) { M.Lies.CentralSize = 1u << 30; })}));
  // Both headers carry the same wrong value, so comparing them shows nothing; only a CRC over the
  // data does.
  Add("bad-crc", "a wrong CRC", false,
      WriteZip({Lying("a.xml", [](TMember& M) { M.Lies.Crc = 0x12345678; })}));
  Add("duplicate", "a/b beside a\\b", false, WriteZip(DuplicateAfterMapping()));
  {
    const auto Names = UnsafeNames();
    // Flagged as UTF-8, so that a control byte means the control character: without the flag a
    // reader takes the name as code page 437, where bytes below 0x20 are printable glyphs.
    for (size_t I = 0; I < Names.size(); ++I) {
      TMember Unsafe = Member(Names[I], "x");
      Unsafe.Utf8Flag = TUtf8Flag::Set;
      Add("unsafe-" + std::to_string(I), "an unsafe name", false, WriteZip({Unsafe}));
    }
  }
  Add("overlap", "two entries over one local record", false, WriteZip(OverlappingEntries()));
  // 98 is PPMd, which archivers do write and we do not read.
  Add("unsupported", "method 98", false,
      WriteZip({Lying("a.xml", [](TMember& M) { M.Lies.MethodId = 98; })}));
  Add("encrypted", "the encryption flag", false,
      WriteZip({Lying("a.xml", [](TMember& M) { M.Lies.Encrypted = true; })}));
  {
    const TBytes Whole = SkinLike();
    // Gives cuts at 1, 5, 9 and 13 sixteenths. The archive holds over 4,096 bytes, so even the
    // last cut removes the whole end record.
    for (int Sixteenth = 1; Sixteenth < 16; Sixteenth += 4)
      Add("truncated-" + std::to_string(Sixteenth), "cut at a sixteenth of the skin archive", false,
          Truncate(Whole, Whole.size() * Sixteenth / 16));
  }
  Add("not-a-zip", "noise without a signature", false, NotAZip(4096, 5));
  Add("huge-directory", "100,000 entries", false, HugeDirectory());
  {
    // These 100 bytes supply only the size and CRC in the headers. The payload is 10 literals and
    // a 3-byte match at distance 40,000, which points 39,990 bytes before the start of the output.
    TMember Far = Member("far.bin", TBytes(100, 'a'), TMethod::Deflate64);
    Far.Lies.Payload = Deflate64WithDistance(10, 40000);
    Add("deflate64-far", "a Deflate64 distance beyond its output", false, WriteZip({Far}));
  }
  return Out;
}

}  // namespace skingen
