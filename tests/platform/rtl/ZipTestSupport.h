// Archives for the ZIP layer's tests, written byte by byte here (zlib only for Deflate and the
// CRC), so that the reader is never tested with libzip's own writer, and a small fixed-Huffman
// Deflate64 encoder that uses what plain Deflate lacks: length code 285 with its 16 extra bits and
// distance codes 30 and 31.
#pragma once

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace ziptest {

inline void Put16(TBytes& B, uint32_t V) {
  B.push_back(static_cast<Byte>(V));
  B.push_back(static_cast<Byte>(V >> 8));
}
inline void Put32(TBytes& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

inline uint32_t Crc32(const TBytes& Data) {
  return static_cast<uint32_t>(crc32(0, Data.data(), static_cast<uInt>(Data.size())));
}

// Raw Deflate (no zlib header) of the data at the given level.
inline TBytes RawDeflate(const TBytes& Data, int Level = 6) {
  z_stream Z{};
  deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  TBytes Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16);
  Z.next_in = const_cast<Byte*>(Data.data());
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// One entry as it goes into the archive; the optional fields make it lie.
struct TRawEntry {
  TRawEntry(std::string AName, TBytes AData = {}, Word AMethod = 8, std::optional<TBytes> ACompressed = {},
            std::optional<uint32_t> ASize = {}, std::optional<uint32_t> ACrc = {}, Word AFlags = 0)
      : Name(std::move(AName)),
        Data(std::move(AData)),
        Method(AMethod),
        Compressed(std::move(ACompressed)),
        Size(ASize),
        Crc(ACrc),
        Flags(AFlags) {}

  std::string Name;  // the stored bytes of the name
  TBytes Data;       // the uncompressed content
  Word Method = 8;   // 0 and 8 are compressed here; for others Compressed must be given
  std::optional<TBytes> Compressed;
  std::optional<uint32_t> Size;  // the declared uncompressed size, in both headers
  std::optional<uint32_t> Crc;
  Word Flags = 0;
};

inline TBytes BuildZip(const std::vector<TRawEntry>& Entries) {
  TBytes Out, Central;
  for (const TRawEntry& E : Entries) {
    const TBytes Packed = E.Compressed ? *E.Compressed : E.Method == 8 ? RawDeflate(E.Data) : E.Data;
    const uint32_t Crc = E.Crc.value_or(Crc32(E.Data));
    const uint32_t Size = E.Size.value_or(static_cast<uint32_t>(E.Data.size()));
    const uint32_t Offset = static_cast<uint32_t>(Out.size());
    auto Common = [&](TBytes& B) {
      Put16(B, 20);
      Put16(B, E.Flags);
      Put16(B, E.Method);
      Put16(B, 0);     // time
      Put16(B, 0x21);  // date: 1980-01-01
      Put32(B, Crc);
      Put32(B, static_cast<uint32_t>(Packed.size()));
      Put32(B, Size);
      Put16(B, static_cast<uint32_t>(E.Name.size()));
      Put16(B, 0);  // extra
    };
    Put32(Out, 0x04034B50);
    Common(Out);
    Out.insert(Out.end(), E.Name.begin(), E.Name.end());
    Out.insert(Out.end(), Packed.begin(), Packed.end());
    Put32(Central, 0x02014B50);
    Put16(Central, 20);  // made by
    Common(Central);
    Put16(Central, 0);  // comment
    Put16(Central, 0);  // disk
    Put16(Central, 0);  // internal attributes
    Put32(Central, 0);  // external attributes
    Put32(Central, Offset);
    Central.insert(Central.end(), E.Name.begin(), E.Name.end());
  }
  const uint32_t CentralOffset = static_cast<uint32_t>(Out.size());
  Out.insert(Out.end(), Central.begin(), Central.end());
  Put32(Out, 0x06054B50);
  Put16(Out, 0);
  Put16(Out, 0);
  Put16(Out, static_cast<uint32_t>(Entries.size()));
  Put16(Out, static_cast<uint32_t>(Entries.size()));
  Put32(Out, static_cast<uint32_t>(Central.size()));
  Put32(Out, CentralOffset);
  Put16(Out, 0);
  return Out;
}

// A Deflate64 stream of one final fixed-Huffman block, built from literals and matches given in
// order; Output() is what it inflates to, worked out here by copying, independently of the
// inflater.
class TDeflate64Writer {
 public:
  TDeflate64Writer() { PutBits(0b011, 3); }  // final block, fixed codes

  void Literals(const TBytes& Bytes) {
    for (Byte B : Bytes) {
      if (B < 144)
        PutCode(0x30 + B, 8);
      else
        PutCode(0x190 + (B - 144), 9);
      FOutput.push_back(B);
    }
  }
  // A match of up to 65,538 bytes at a distance of up to 65,536; the distance may reach beyond
  // the output when a test asks for damage.
  void Match(uint32_t Length, uint32_t Distance) {
    static constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                67, 83, 99, 115, 131, 163, 195, 227, 3};
    static constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
    static constexpr uint32_t DistBase[32] = {
        1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
    static constexpr uint8_t DistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                              7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
    // Lengths up to 227 + 31 take their own codes; longer ones take code 285.
    int L = 28;
    if (Length < 227 + 32)
      for (L = 27; L > 0 && LengthBase[L] > Length; --L) {
      }
    const int Symbol = 257 + L;
    if (Symbol < 280)
      PutCode(Symbol - 256, 7);
    else
      PutCode(0xC0 + (Symbol - 280), 8);
    PutBits(Length - LengthBase[L], LengthExtra[L]);
    int D = 31;
    while (DistBase[D] > Distance)
      --D;
    PutCode(static_cast<uint32_t>(D), 5);
    PutBits(Distance - DistBase[D], DistExtra[D]);
    for (uint32_t I = 0; I < Length; ++I)
      FOutput.push_back(Distance <= FOutput.size() ? FOutput[FOutput.size() - Distance] : 0);
  }
  TBytes Finish() {
    PutCode(0, 7);  // end of block
    if (FCount > 0) FBytes.push_back(static_cast<Byte>(FBits));
    FBits = 0;
    FCount = 0;
    return FBytes;
  }
  const TBytes& Output() const { return FOutput; }

 private:
  void PutBits(uint32_t Value, int Count) {
    for (int I = 0; I < Count; ++I) {
      FBits |= ((Value >> I) & 1u) << FCount;
      if (++FCount == 8) {
        FBytes.push_back(static_cast<Byte>(FBits));
        FBits = 0;
        FCount = 0;
      }
    }
  }
  // Huffman codes go most significant bit first.
  void PutCode(uint32_t Code, int Length) {
    for (int I = Length - 1; I >= 0; --I)
      PutBits((Code >> I) & 1u, 1);
  }

  TBytes FBytes, FOutput;
  uint32_t FBits = 0;
  int FCount = 0;
};

// Noise that Deflate cannot shrink, from a fixed seed.
inline TBytes Noise(size_t Count, uint32_t Seed) {
  TBytes R(Count);
  for (Byte& B : R) {
    Seed = Seed * 1664525u + 1013904223u;
    B = static_cast<Byte>(Seed >> 24);
  }
  return R;
}

// A Deflate64 stream whose output needs everything Deflate lacks: 40,000 bytes of noise, a match
// of 60,000 bytes at distance 40,000 (code 30), one at distance 50,000 (code 31), short ones.
inline TDeflate64Writer WideDeflate64() {
  TDeflate64Writer W;
  W.Literals(Noise(40000, 7));
  W.Match(60000, 40000);
  W.Match(300, 50000);
  W.Literals(BytesOf("abc"));
  W.Match(10, 3);
  W.Match(65538, 65536);
  return W;
}

}  // namespace ziptest
