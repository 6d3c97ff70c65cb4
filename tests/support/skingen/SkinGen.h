// The archive generator of the tests, fuzz seeds and benchmarks: it writes ZIP archives byte by
// byte (zlib only for Deflate and the CRC), so that the product's ZIP layer is never checked
// against itself. An archive is a list of members in the order given, each with its own options,
// and a few options of the whole archive; the result is the archive's bytes.
//
// Besides well-formed archives it makes the hostile forms a reader has to refuse: sizes and CRCs
// that lie, names that would escape a folder, entries that share their data, methods and flags we
// do not read, truncations, bytes that are no archive at all, a huge directory, a zip bomb and
// Deflate64 streams that reach back before their start. Every lie is an explicit option of a
// member, so a test says exactly which field is wrong.
//
// Names are bytes as they go into the archive: UTF-8 (the UTF-8 flag is set for names that are
// not ASCII unless the member says otherwise) or, with the flag cleared, code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skingen {

using TBytes = std::vector<uint8_t>;

enum class TMethod : uint8_t { Stored, Deflate, Deflate64 };

enum class TUtf8Flag : uint8_t { Auto, Set, Clear };

// The fields of a member that lie on request. Every value left empty is written truthfully.
struct TLies {
  // The method field (e.g. 99 or 14 for methods we do not read); the data is still written with
  // the member's own method.
  std::optional<uint16_t> MethodId;
  // The CRC written in both headers and the data descriptor.
  std::optional<uint32_t> Crc;
  // Sizes of one header only: the other header and the data descriptor keep the true ones.
  std::optional<uint64_t> LocalSize, LocalCompressedSize;
  std::optional<uint64_t> CentralSize, CentralCompressedSize;
  // The compressed bytes written in place of the compressed Data (hostile streams); the sizes
  // written are this payload's size and the size of Data.
  std::optional<TBytes> Payload;
  // The name of the local header, when it differs from the central one.
  std::optional<std::string> LocalName;
  // Sets the encryption flag; the data is written as it is.
  bool Encrypted = false;
  // No local record of its own: the central entry points at the local record of the member with
  // this index (earlier in the list), so two entries share one stretch of data.
  std::optional<size_t> SharesLocalOf;
};

struct TMember {
  std::string Name;
  TBytes Data;
  TMethod Method = TMethod::Deflate;
  // A folder entry: no data, marked as a folder in the external attributes. The name is written
  // as given, so that a test can also make a folder whose name does not end with "/".
  bool Folder = false;
  // The CRC and sizes follow the data in a descriptor; the local header holds zeros.
  bool DataDescriptor = false;
  // Sizes in zip64 extra fields (the header fields hold 0xFFFFFFFF), also where they would fit.
  bool Zip64 = false;
  TUtf8Flag Utf8Flag = TUtf8Flag::Auto;
  std::string Comment;
  int Level = 6;  // zlib's level for Deflate
  TLies Lies;
};

struct TArchiveOptions {
  std::string Comment;
  // The zip64 end record and its locator, also when the directory would not need them (they are
  // written anyway for more than 65,535 entries or offsets beyond 4 GiB).
  bool Zip64End = false;
  // Bytes before the first local record (a self-extractor's stub); offsets count from the file's
  // start, as they do in such archives.
  TBytes Prefix;
};

// The archive of Members in their order.
TBytes WriteZip(const std::vector<TMember>& Members, const TArchiveOptions& Options = {});

// A stored or deflated member of the given text or bytes.
TMember Member(std::string Name, std::string_view Text, TMethod Method = TMethod::Deflate);
TMember Member(std::string Name, TBytes Data, TMethod Method = TMethod::Deflate);
TMember FolderMember(std::string Name);

// ---------------------------------------------------------------------------------------------
// Compression and content

uint32_t Crc32(const uint8_t* Data, size_t Size);
inline uint32_t Crc32(const TBytes& Data) {
  return Crc32(Data.data(), Data.size());
}
// Raw Deflate (no zlib header) through zlib.
TBytes Deflate(const TBytes& Data, int Level = 6);
// Raw Deflate64 from our own encoder: fixed-Huffman blocks, greedy matches over the whole 64 KiB
// window, lengths up to 65,538 through length code 285 (16 extra bits) and distances beyond
// 32 KiB through distance codes 30 and 31.
TBytes Deflate64(const TBytes& Data);

TBytes Bytes(std::string_view Text);
// Bytes that do not compress: a fixed generator seeded by Seed.
TBytes NoisyBytes(size_t Size, uint64_t Seed);

// ---------------------------------------------------------------------------------------------
// Hostile forms

// A deflated member that inflates to Inflated bytes of zeros while both headers say Declared
// (and the CRC is that of Declared zeros). Built in pieces: Inflated may be gigabytes.
TMember ZipBomb(std::string Name, uint64_t Inflated, uint64_t Declared);
// Names a safe reader refuses: "..", a leading "/" or "\", a drive letter, ":", control
// characters, empty segments.
std::vector<std::string> UnsafeNames();
// "a/b" beside "a\b": two entries that map to one member once "/" becomes "\".
std::vector<TMember> DuplicateAfterMapping();
// Two central entries over one local record.
std::vector<TMember> OverlappingEntries();
// The first At bytes of Archive.
TBytes Truncate(const TBytes& Archive, size_t At);
// Size bytes with no ZIP signature anywhere.
TBytes NotAZip(size_t Size, uint64_t Seed);
// An archive of Count one-byte stored entries ("d/000000.txt", ...), with the zip64 end record
// once Count passes 65,535.
TBytes HugeDirectory(size_t Count = 100000);
// A raw Deflate64 stream of Literals literal bytes followed by a match at Distance (length
// Length): with Distance greater than Literals it reaches before the output's start.
TBytes Deflate64WithDistance(size_t Literals, uint32_t Distance, uint32_t Length = 3);

// ---------------------------------------------------------------------------------------------
// The catalogue: every form the command line writes, by name (well-formed ones first). Fuzz
// seeds and manual checks draw from it. Generated skins ("skin-...", SkinGenSkin.h) are among the
// well-formed ones; the big skin of the benchmarks is not, since every test that walks the
// catalogue would make its 60 MB: the command line writes it by name only ("skin-big").
struct TNamedArchive {
  std::string Name;
  std::string Description;
  bool WellFormed;
  TBytes Archive;
};
std::vector<TNamedArchive> Catalogue();

}  // namespace skingen
