// What the generator's tests read its archives back with: a small ZIP parser of their own (the
// end records, the central entries, the local records they point at), a reference inflater for
// stored and fixed-Huffman blocks of Deflate and Deflate64, zlib's raw inflate, and unzip and 7z
// where they are installed.
#pragma once

#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/skingen/SkinGen.h"

namespace skingen_test {

using skingen::TBytes;

struct TParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline uint64_t Get(const TBytes& B, uint64_t At, unsigned Size) {
  if (At + Size > B.size()) throw TParseError("read beyond the end at " + std::to_string(At));
  uint64_t V = 0;
  for (unsigned I = 0; I < Size; ++I)
    V |= static_cast<uint64_t>(B[At + I]) << (8 * I);
  return V;
}

struct TLocal {
  uint16_t Needed = 0, Flags = 0, Method = 0;
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0, Size = 0;
  std::string Name;
  uint64_t DataOffset = 0;
};

struct TEntry {
  uint16_t MadeBy = 0, Needed = 0, Flags = 0, Method = 0;
  uint32_t Crc = 0, External = 0;
  uint64_t CompressedSize = 0, Size = 0, LocalOffset = 0;
  std::string Name, Comment;
  TLocal Local;
  // The descriptor's CRC and sizes where flag bit 3 is set.
  std::optional<uint32_t> DescriptorCrc;
  std::optional<uint64_t> DescriptorCompressedSize, DescriptorSize;
};

struct TZipView {
  std::vector<TEntry> Entries;
  std::string Comment;
  bool Zip64End = false;
  uint64_t DirectoryOffset = 0;
};

// Reads the zip64 extra field (id 1) for the header fields that hold their marker.
inline void ReadZip64(const TBytes& B, uint64_t Extra, uint64_t ExtraSize, uint64_t* Size,
                      uint64_t* Compressed, uint64_t* Offset) {
  for (uint64_t At = Extra; At + 4 <= Extra + ExtraSize;) {
    const auto Id = Get(B, At, 2), Length = Get(B, At + 2, 2);
    uint64_t Field = At + 4;
    if (Id == 1) {
      for (uint64_t* Target : {Size, Compressed, Offset})
        if (Target && *Target == 0xFFFFFFFF) {
          *Target = Get(B, Field, 8);
          Field += 8;
        }
      return;
    }
    At += 4 + Length;
  }
}

// The archive's directory with every entry's local record; throws TParseError on what it cannot
// follow.
inline TZipView Parse(const TBytes& B) {
  if (B.size() < 22) throw TParseError("shorter than an end record");
  uint64_t End = B.size() - 22;
  while (Get(B, End, 4) != 0x06054b50) {
    if (End == 0 || B.size() - End > 22 + 0xFFFF) throw TParseError("no end record");
    --End;
  }
  TZipView View;
  uint64_t Count = Get(B, End + 10, 2);
  uint64_t DirectoryOffset = Get(B, End + 16, 4);
  View.Comment.assign(reinterpret_cast<const char*>(&B[End + 22]), Get(B, End + 20, 2));
  if (End >= 20 && Get(B, End - 20, 4) == 0x07064b50) {
    const uint64_t Record = Get(B, End - 20 + 8, 8);
    if (Get(B, Record, 4) != 0x06064b50) throw TParseError("zip64 locator points at no record");
    View.Zip64End = true;
    Count = Get(B, Record + 32, 8);
    DirectoryOffset = Get(B, Record + 48, 8);
  }
  View.DirectoryOffset = DirectoryOffset;
  uint64_t At = DirectoryOffset;
  for (uint64_t I = 0; I < Count; ++I) {
    if (Get(B, At, 4) != 0x02014b50) throw TParseError("no central entry at " + std::to_string(At));
    TEntry E;
    E.MadeBy = Get(B, At + 4, 2);
    E.Needed = Get(B, At + 6, 2);
    E.Flags = Get(B, At + 8, 2);
    E.Method = Get(B, At + 10, 2);
    E.Crc = Get(B, At + 16, 4);
    E.CompressedSize = Get(B, At + 20, 4);
    E.Size = Get(B, At + 24, 4);
    const uint64_t NameSize = Get(B, At + 28, 2), ExtraSize = Get(B, At + 30, 2),
                   CommentSize = Get(B, At + 32, 2);
    E.External = Get(B, At + 38, 4);
    E.LocalOffset = Get(B, At + 42, 4);
    Get(B, At + 46, NameSize + ExtraSize + CommentSize > 0 ? 1 : 0);
    if (At + 46 + NameSize + ExtraSize + CommentSize > B.size()) throw TParseError("central entry cut");
    E.Name.assign(reinterpret_cast<const char*>(&B[At + 46]), NameSize);
    ReadZip64(B, At + 46 + NameSize, ExtraSize, &E.Size, &E.CompressedSize, &E.LocalOffset);
    E.Comment.assign(reinterpret_cast<const char*>(&B[At + 46 + NameSize + ExtraSize]), CommentSize);
    At += 46 + NameSize + ExtraSize + CommentSize;

    const uint64_t L = E.LocalOffset;
    if (Get(B, L, 4) != 0x04034b50) throw TParseError("no local record for " + E.Name);
    E.Local.Needed = Get(B, L + 4, 2);
    E.Local.Flags = Get(B, L + 6, 2);
    E.Local.Method = Get(B, L + 8, 2);
    E.Local.Crc = Get(B, L + 14, 4);
    E.Local.CompressedSize = Get(B, L + 18, 4);
    E.Local.Size = Get(B, L + 22, 4);
    const uint64_t LocalNameSize = Get(B, L + 26, 2), LocalExtraSize = Get(B, L + 28, 2);
    if (L + 30 + LocalNameSize + LocalExtraSize > B.size()) throw TParseError("local record cut");
    E.Local.Name.assign(reinterpret_cast<const char*>(&B[L + 30]), LocalNameSize);
    ReadZip64(B, L + 30 + LocalNameSize, LocalExtraSize, &E.Local.Size, &E.Local.CompressedSize, nullptr);
    E.Local.DataOffset = L + 30 + LocalNameSize + LocalExtraSize;
    if (E.Local.Flags & 8) {
      // The central sizes say where the data ends; zip64 entries carry 8-byte sizes there.
      uint64_t D = E.Local.DataOffset + E.CompressedSize;
      if (Get(B, D, 4) == 0x08074b50) D += 4;
      E.DescriptorCrc = static_cast<uint32_t>(Get(B, D, 4));
      const bool Wide = E.Local.Size == 0xFFFFFFFF || E.Needed >= 45;
      E.DescriptorCompressedSize = Get(B, D + 4, Wide ? 8 : 4);
      E.DescriptorSize = Get(B, D + 4 + (Wide ? 8 : 4), Wide ? 8 : 4);
    }
    View.Entries.push_back(std::move(E));
  }
  return View;
}

// The entry's compressed bytes, by the central directory's compressed size.
inline TBytes PayloadOf(const TBytes& B, const TEntry& E) {
  if (E.Local.DataOffset + E.CompressedSize > B.size()) throw TParseError("data cut for " + E.Name);
  return TBytes(B.begin() + static_cast<std::ptrdiff_t>(E.Local.DataOffset),
                B.begin() + static_cast<std::ptrdiff_t>(E.Local.DataOffset + E.CompressedSize));
}

// zlib's raw inflate, refusing more than Limit bytes of output.
inline TBytes ZlibInflate(const TBytes& In, size_t Limit = size_t{1} << 31) {
  z_stream Z{};
  if (inflateInit2(&Z, -15) != Z_OK) throw TParseError("inflateInit2");
  TBytes Out;
  std::vector<uint8_t> Buffer(1 << 16);
  Z.next_in = const_cast<Bytef*>(In.data());
  Z.avail_in = static_cast<uInt>(In.size());
  int Result = Z_OK;
  while (Result == Z_OK) {
    Z.next_out = Buffer.data();
    Z.avail_out = static_cast<uInt>(Buffer.size());
    Result = inflate(&Z, Z_NO_FLUSH);
    Out.insert(Out.end(), Buffer.data(), Buffer.data() + (Buffer.size() - Z.avail_out));
    if (Out.size() > Limit) break;
    if (Result == Z_BUF_ERROR && Z.avail_in == 0) break;
  }
  inflateEnd(&Z);
  if (Result != Z_STREAM_END && Out.size() <= Limit) throw TParseError("zlib: stream does not end");
  return Out;
}

// What the reference inflater met on its way, so that a test can see which codes an encoder used.
struct TInflateTrace {
  bool UsedLength285 = false;
  bool UsedDistance30 = false, UsedDistance31 = false;
  uint32_t LongestMatch = 0;
  unsigned Blocks = 0;
};

// A reference inflater for stored and fixed-Huffman blocks, written from the format's tables:
// Deflate64 when Wide (64 KiB window, code 285 = 3 + 16 extra bits, distance codes 30 and 31),
// else plain Deflate. Throws TParseError on anything else or on a distance beyond the output.
inline TBytes ReferenceInflate(const TBytes& In, bool Wide, TInflateTrace* Trace = nullptr) {
  size_t Bit = 0;
  auto Bits = [&](unsigned Count) {
    uint32_t V = 0;
    for (unsigned I = 0; I < Count; ++I, ++Bit) {
      if (Bit / 8 >= In.size()) throw TParseError("input ends inside the stream");
      V |= ((In[Bit / 8] >> (Bit % 8)) & 1u) << I;
    }
    return V;
  };
  // Fixed codes are read most significant bit first, one bit at a time.
  auto Symbol = [&]() -> unsigned {
    uint32_t Code = 0;
    for (unsigned Length = 1; Length <= 9; ++Length) {
      Code = (Code << 1) | Bits(1);
      if (Length == 7 && Code <= 0x17) return 256 + Code;
      if (Length == 8 && Code >= 0x30 && Code <= 0xBF) return Code - 0x30;
      if (Length == 8 && Code >= 0xC0 && Code <= 0xC7) return 280 + Code - 0xC0;
      if (Length == 9 && Code >= 0x190) return 144 + Code - 0x190;
    }
    throw TParseError("no fixed code");
  };
  static const uint16_t LBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t LExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  TBytes Out;
  bool Last = false;
  while (!Last) {
    Last = Bits(1) != 0;
    const unsigned Type = Bits(2);
    if (Trace) ++Trace->Blocks;
    if (Type == 0) {
      Bit = (Bit + 7) / 8 * 8;
      const uint32_t Length = Bits(16), Complement = Bits(16);
      if ((Length ^ 0xFFFF) != Complement) throw TParseError("stored length check");
      for (uint32_t I = 0; I < Length; ++I)
        Out.push_back(static_cast<uint8_t>(Bits(8)));
      continue;
    }
    if (Type != 1) throw TParseError("only stored and fixed blocks are read here");
    for (;;) {
      const unsigned S = Symbol();
      if (S < 256) {
        Out.push_back(static_cast<uint8_t>(S));
        continue;
      }
      if (S == 256) break;
      if (S > 285) throw TParseError("length code beyond 285");
      uint32_t Length;
      if (S == 285 && Wide) {
        Length = 3 + Bits(16);
        if (Trace) Trace->UsedLength285 = true;
      } else {
        Length = LBase[S - 257] + Bits(LExtra[S - 257]);
      }
      uint32_t Code = 0;
      for (int I = 0; I < 5; ++I)
        Code = (Code << 1) | Bits(1);
      if (Code >= (Wide ? 32u : 30u)) throw TParseError("distance code beyond the table");
      const uint32_t Extra = Code < 4 ? 0 : Code / 2 - 1;
      const uint32_t Base = Code < 4 ? Code + 1 : ((2u + Code % 2) << Extra) + 1;
      const uint32_t Distance = Base + Bits(Extra);
      if (Trace) {
        Trace->UsedDistance30 |= Code == 30;
        Trace->UsedDistance31 |= Code == 31;
        Trace->LongestMatch = std::max(Trace->LongestMatch, Length);
      }
      if (Distance > Out.size()) throw TParseError("distance beyond the output");
      if (Distance > (Wide ? 65536u : 32768u)) throw TParseError("distance beyond the window");
      for (uint32_t I = 0; I < Length; ++I)
        Out.push_back(Out[Out.size() - Distance]);
    }
  }
  return Out;
}

// unzip where it is installed.
inline bool HaveUnzip() {
  return std::system("command -v unzip >/dev/null 2>&1") == 0;
}

// 7-Zip where it is installed: an archiver with a Deflate64 decoder of its own.
inline bool HaveSevenZip() {
  return std::system("command -v 7z >/dev/null 2>&1") == 0;
}

// The exit status of Command (given the archive's path) on Archive, written to a temporary file.
inline int RunOn(const TBytes& Archive, const std::string& Stem, const std::string& Command) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("skingen_" + Stem + "_" + std::to_string(::getpid()) + ".zip");
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Archive.data()), static_cast<std::streamsize>(Archive.size()));
  }
  const int Status = std::system((Command + " '" + Path.string() + "' >/dev/null 2>&1").c_str());
  std::filesystem::remove(Path);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// unzip -t's exit status on Archive.
inline int UnzipTest(const TBytes& Archive, const std::string& Stem) {
  return RunOn(Archive, Stem, "unzip -tqq");
}

// 7z t's exit status on Archive.
inline int SevenZipTest(const TBytes& Archive, const std::string& Stem) {
  return RunOn(Archive, Stem, "7z t");
}

}  // namespace skingen_test
