// Members and archives for the file container's tests, written byte by byte here (zlib only for Deflate and
// the CRC), so that the container is not tested with the ZIP layer's own writer alone.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace skinfiles_test {

using TContent = std::vector<std::pair<UnicodeString, std::string>>;

// The members in container order with their bytes; positions are left as they were.
inline TContent ContentOf(const TEKOSkinFiles& Files) {
  TContent Result;
  for (const UnicodeString& Name : Files.Names()) {
    TMemoryStream* Stream = nullptr;
    EXPECT_TRUE(Files.TryGetValue(Name, Stream));
    Result.emplace_back(
        Name, std::string(static_cast<const char*>(Stream->Memory()), static_cast<size_t>(Stream->Size())));
  }
  return Result;
}

// The member emptied (or made), then written with Bytes.
inline void Put(TEKOSkinFiles& Files, const UnicodeString& Name, std::string_view Bytes) {
  TMemoryStream* Stream = Files.OpenWrite(Name);
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
}

struct TFixtureEntry {
  std::string Name;  // the name's bytes as stored
  std::string Data;  // the uncompressed bytes
  uint16_t Method = 8;
  bool Utf8Flag = false;
  bool DataDescriptor = false;  // sizes and CRC after the data, zero in the local header
  int64_t DeclaredSize = -1;    // a lie about the uncompressed size, where not -1
  bool WrongCRC = false;
  std::string Packed{};  // the data as stored, where given; else Data packed by Method
};

inline void Put16(std::string& Out, uint32_t V) {
  Out += static_cast<char>(V & 0xFF);
  Out += static_cast<char>((V >> 8) & 0xFF);
}
inline void Put32(std::string& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// Raw Deflate (no zlib header) of Data.
inline std::string RawDeflate(std::string_view Data) {
  z_stream Z{};
  if (deflateInit2(&Z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  const int Result = deflate(&Z, Z_FINISH);
  deflateEnd(&Z);
  if (Result != Z_STREAM_END) throw std::runtime_error("deflate");
  Out.resize(Z.total_out);
  return Out;
}

inline uint32_t CRCOf(std::string_view Data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

// A whole archive of the entries in order, with its central directory and end record.
inline std::string MakeZip(const std::vector<TFixtureEntry>& Entries) {
  std::string Out, Directory;
  for (const TFixtureEntry& E : Entries) {
    const std::string Packed = !E.Packed.empty() ? E.Packed : E.Method == 8 ? RawDeflate(E.Data) : E.Data;
    uint32_t CRC = CRCOf(E.Data);
    if (E.WrongCRC) CRC ^= 0x5A5A5A5Au;
    const uint32_t Size =
        static_cast<uint32_t>(E.DeclaredSize >= 0 ? E.DeclaredSize : int64_t(E.Data.size()));
    const uint32_t Packed32 = static_cast<uint32_t>(Packed.size());
    const uint16_t Flags = static_cast<uint16_t>((E.Utf8Flag ? 0x800 : 0) | (E.DataDescriptor ? 0x8 : 0));
    const uint32_t Offset = static_cast<uint32_t>(Out.size());
    Put32(Out, 0x04034B50);
    Put16(Out, 20);
    Put16(Out, Flags);
    Put16(Out, E.Method);
    Put32(Out, 0);  // time and date
    Put32(Out, E.DataDescriptor ? 0 : CRC);
    Put32(Out, E.DataDescriptor ? 0 : Packed32);
    Put32(Out, E.DataDescriptor ? 0 : Size);
    Put16(Out, static_cast<uint32_t>(E.Name.size()));
    Put16(Out, 0);
    Out += E.Name;
    Out += Packed;
    if (E.DataDescriptor) {
      Put32(Out, 0x08074B50);
      Put32(Out, CRC);
      Put32(Out, Packed32);
      Put32(Out, Size);
    }
    Put32(Directory, 0x02014B50);
    Put16(Directory, 20);
    Put16(Directory, 20);
    Put16(Directory, Flags);
    Put16(Directory, E.Method);
    Put32(Directory, 0);
    Put32(Directory, CRC);
    Put32(Directory, Packed32);
    Put32(Directory, Size);
    Put16(Directory, static_cast<uint32_t>(E.Name.size()));
    Put32(Directory, 0);                                                  // extra and comment lengths
    Put32(Directory, 0);                                                  // disk, internal attributes
    Put32(Directory, E.Name.empty() || E.Name.back() != '/' ? 0 : 0x10);  // external attributes
    Put32(Directory, Offset);
    Directory += E.Name;
  }
  const uint32_t DirectoryOffset = static_cast<uint32_t>(Out.size());
  Out += Directory;
  Put32(Out, 0x06054B50);
  Put32(Out, 0);
  Put16(Out, static_cast<uint32_t>(Entries.size()));
  Put16(Out, static_cast<uint32_t>(Entries.size()));
  Put32(Out, static_cast<uint32_t>(Directory.size()));
  Put32(Out, DirectoryOffset);
  Put16(Out, 0);
  return Out;
}

}  // namespace skinfiles_test
