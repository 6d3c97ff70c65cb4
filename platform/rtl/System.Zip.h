// The run-time's ZIP archives, over libzip: a reader that lists the entries of an archive held in
// any seekable stream and reads one entry at a time, and a writer that builds a new archive of
// Deflate entries in memory and hands it to its target only when it is complete. Archives come
// from outside, so the reader trusts nothing: the directory is checked against the limits before
// any entry is read, an entry yields exactly its declared size with a matching CRC or raises, and
// Deflate64 entries, which libzip cannot inflate, go through an inflater of our own.
#pragma once

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"

#include <vector>

// What went wrong, for callers and tests that must tell the causes apart; the message says the
// same in words.
enum class TZipErrorCause : uint8_t {
  zcNotAnArchive,       // the bytes are no ZIP archive (or one libzip's checks refuse)
  zcDamaged,            // an entry's data does not inflate
  zcSizeMismatch,       // an entry's data is shorter or longer than its declared size
  zcCRCMismatch,        // an entry's data does not match its CRC
  zcUnsupportedMethod,  // neither stored, Deflate nor Deflate64
  zcEncrypted,          // the entry is encrypted
  zcTooManyEntries,     // more entries than the limits allow
  zcMemberTooLarge,     // an entry's declared size is beyond the limit per member
  zcArchiveTooLarge,    // the declared sizes together are beyond the limit for the archive
  zcNameTooLong,        // a name longer than the limit
  zcUnsafeName,         // a name that could leave the folder it is extracted into
  zcDuplicateName,      // two entries that map to one member
  zcWriteFailed,        // the archive could not be built or its target refused it
};
using enum TZipErrorCause;

// The ZIP layer's one exception: it names the member (empty when the fault is the archive's
// as a whole) and the cause; the message is a fixed English text with the member's name.
class EZipError : public Exception {
  OXC_CLASS(EZipError, Exception)
 public:
  EZipError() = default;
  EZipError(TZipErrorCause ACause, UnicodeString AMemberName);

  TZipErrorCause Cause() const noexcept { return FCause; }
  const UnicodeString& MemberName() const noexcept { return FMemberName; }

 private:
  TZipErrorCause FCause = zcNotAnArchive;
  UnicodeString FMemberName;
};

// How much an archive may demand. The defaults are generous for any real skin and small enough
// that a hostile archive cannot exhaust the machine; tests and fuzzers set smaller ones.
struct TZipLimits {
  static constexpr Integer DefaultMaxEntries = 65536;
  static constexpr Int64 DefaultMaxMemberSize = Int64(256) << 20;  // uncompressed, per member
  static constexpr Int64 DefaultMaxTotalSize = Int64(1) << 30;     // uncompressed, all members
  static constexpr Integer DefaultMaxNameLength = 1024;            // UTF-16 characters

  Integer MaxEntries = DefaultMaxEntries;
  Int64 MaxMemberSize = DefaultMaxMemberSize;
  Int64 MaxTotalSize = DefaultMaxTotalSize;
  Integer MaxNameLength = DefaultMaxNameLength;
};

// The limits that readers made without their own take. Set them only while no reader is being
// made (tests and fuzzers set them at start-up or around a case).
const TZipLimits& ZipLimits() noexcept;
void SetZipLimits(const TZipLimits& Limits) noexcept;

// ZIP's method numbers as they appear in the directory.
inline constexpr Word ZipMethodStored = 0;
inline constexpr Word ZipMethodDeflate = 8;
inline constexpr Word ZipMethodDeflate64 = 9;

// One entry of the directory. Name is as stored, decoded into UTF-16 ("/" between folders).
struct TZipEntry {
  UnicodeString Name;
  Int64 Size = 0;            // uncompressed, as declared
  Int64 CompressedSize = 0;  // as declared
  Word Method = ZipMethodStored;
  Cardinal CRC = 0;
  bool IsFolder = false;  // the name ends with "/"
  bool Encrypted = false;
};

// A member name in memory form ("\" between folders) that is safe to keep: not empty, not
// starting with "\", no empty, "." or ".." segment, no ":" and no character below U+0020.
bool IsSafeZipMemberName(const UnicodeString& Name) noexcept;
// Raises EZipError (zcUnsafeName, naming the member) unless the name is safe.
void CheckZipMemberName(const UnicodeString& Name);

// Reads an archive from a seekable stream, which it borrows and which must outlive it; the whole
// stream is the archive, whatever its position, and its bytes are read in place, never copied. Making a reader checks the whole directory
// against the limits; it raises EZipError (zcNotAnArchive) for anything that is no archive.
class TZipReader : public TObject {
  OXC_CLASS(TZipReader, TObject)
 public:
  explicit TZipReader(TStream* Stream);
  TZipReader(TStream* Stream, const TZipLimits& Limits);
  ~TZipReader() override;
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FEntries.size()); }
  // The entry at Index (EArgumentOutOfRangeException outside 0..Count-1).
  const TZipEntry& Entry(Integer Index) const;
  const std::vector<TZipEntry>& Entries() const noexcept { return FEntries; }

  // Raises EZipError naming the entry when it could not be read: encrypted, or a method other
  // than stored, Deflate or Deflate64. Reading checks this too; a caller that must refuse a whole
  // archive before changing anything checks it for every entry it will read first.
  void CheckReadable(Integer Index) const;

  // Writes exactly the entry's declared size of uncompressed bytes to Target from its position,
  // or raises EZipError naming the entry; the CRC is checked at the end.
  void ReadEntry(Integer Index, TStream* Target) const;
  // The entry's bytes in a new memory stream at position 0.
  TOwned<TMemoryStream> ReadEntry(Integer Index) const;

 private:
  struct TSourceState;
  std::unique_ptr<TSourceState> FSource;
  std::vector<TZipEntry> FEntries;
  TZipLimits FLimits;
};

// Builds a new archive of Deflate entries, in the order added, named in UTF-8 (flagged as such
// when not ASCII). Nothing reaches the target before the archive is complete.
class TZipWriter : public TObject {
  OXC_CLASS(TZipWriter, TObject)
 public:
  TZipWriter();
  ~TZipWriter() override;
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds the whole of Source, read from its start, under Name (archive form, "/" between
  // folders). The bytes are taken now, so Source may go afterwards. Raises EZipError naming the
  // member for an unsafe name (after "/" becomes "\") or one already added.
  void Add(const UnicodeString& Name, TStream* Source);
  Integer Count() const noexcept { return static_cast<Integer>(FNames.size()); }

  // Writes the archive to Target at its position. Raises EZipError (zcWriteFailed) when the
  // archive cannot be built or Target refuses it; Target is given back its former size then.
  void SaveToStream(TStream* Target);

 private:
  std::vector<UnicodeString> FNames;
  std::vector<TBytes> FData;
};

// The Deflate64 inflater on its own: inflates the raw stream Input (no header) into Output, which
// it replaces. Raises EZipError (zcDamaged, naming MemberName) for damaged data and for output
// (zcSizeMismatch) beyond OutputLimit bytes; it never reads or writes outside its buffers.
void InflateDeflate64(const Byte* Input, size_t InputSize, size_t OutputLimit, TBytes& Output,
                      const UnicodeString& MemberName = UnicodeString());
