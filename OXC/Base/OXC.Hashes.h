// Hashes: the ELF string hash for name lookup, and a family of hash classes with one calling
// pattern (Initialize, any number of Update calls, Finalize into a Variant): Bob Jenkins' lookup3,
// a CRC-32 and MD5.
#pragma once

#include <memory>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

// The ELF (PJW) hash over UTF-16 code units; 0 for a length below 1. With IgnoreCase the
// characters are upper-cased first.
Integer oxElfHash(const Char* Chars, Integer Length, bool IgnoreCase);
Integer oxElfHash(const UnicodeString& Text, bool IgnoreCase);

// Bob Jenkins' lookup3 hashlittle of Length bytes, starting from InitVal.
Cardinal oxHashLittle(const void* Data, size_t Length, Cardinal InitVal) noexcept;

// ---------------------------------------------------------------------------------------------
// The per-run data of a hash class that needs more than a 32-bit value.
class TOXCHashRecord {
 public:
  TOXCHashRecord() = default;
  TOXCHashRecord(const TOXCHashRecord&) = delete;
  TOXCHashRecord& operator=(const TOXCHashRecord&) = delete;
  virtual ~TOXCHashRecord() = default;
};

// The state of one hash run, held by the caller and passed by reference. The 32-bit hashes keep
// their value in Value; the others keep a record that Finalize releases. A run that is abandoned
// (an update that raised) frees its record with the state.
struct TOXCHashState {
  Cardinal Value = 0;
  std::unique_ptr<TOXCHashRecord> Record;
};

// Progress of a stream update: the sender (always nil) and the percentage done.
using TOXCHashProgressEvent = TEvent<void(TObject* Sender, Single Progress)>;

// The hash classes hold no data: every run keeps its own state, so an instance (a temporary will
// do, TOXCHashMD5().Calculate(...)) only stands for its class and picks the algorithm through its
// virtual operations. Different threads may hash at the same time.
class TOXCHash : public TObject {
  OXC_CLASS(TOXCHash, TObject)
 public:
  virtual void Finalize(TOXCHashState& State, Variant& Result) const = 0;
  virtual void Initialize(TOXCHashState& State) const = 0;
  // Finalize into a discarded result, then Initialize.
  virtual void Reset(TOXCHashState& State) const;
  // Count bytes at Data; nothing for a Count below 1.
  virtual void Update(TOXCHashState& State, const void* Data, Integer Count) const = 0;

  // Initialize, Update(Text, Encoding), Finalize.
  Variant Calculate(const UnicodeString& Text, TEncoding* Encoding = nullptr) const;
  // The text's bytes in Encoding, or without one its UTF-16 LE units; nothing for an empty text.
  void Update(TOXCHashState& State, const UnicodeString& Text, TEncoding* Encoding = nullptr) const;
  void Update(TOXCHashState& State, const TBytes& Bytes) const;
  void Update(TOXCHashState& State, const AnsiString& AnsiText) const;
  // A memory stream in one pass over its memory from the position to the end (the position stays
  // and OnProgress is not called); any other stream read from its position in blocks of 256 bytes,
  // reporting the progress after each block.
  void Update(TOXCHashState& State, TStream* Stream, const TOXCHashProgressEvent& OnProgress = nullptr) const;

 protected:
  // Feeds a block of any size in chunks that fit Update's count.
  void UpdateLarge(TOXCHashState& State, const Byte* Data, size_t Count) const;
};

// A hash whose whole state is its 32-bit value, 0 at the start; the result is that value as a
// signed 32-bit integer.
class TOXCHash32Bit : public TOXCHash {
  OXC_CLASS(TOXCHash32Bit, TOXCHash)
 public:
  using TOXCHash::Update;
  void Finalize(TOXCHashState& State, Variant& Result) const override;
  void Initialize(TOXCHashState& State) const override;
};

// lookup3 hashlittle chained through the state: each Update hashes its bytes with the state as
// the initial value, in chunks of at most 1 GiB. So several Update calls give a chain of results,
// not the hash of the joined data: callers that compare hashes feed the data the same way.
class TOXCHashBobJenkins : public TOXCHash32Bit {
  OXC_CLASS(TOXCHashBobJenkins, TOXCHash32Bit)
 public:
  static constexpr Integer ChunkSize = 0x40000000;

  using TOXCHash32Bit::Update;
  void Update(TOXCHashState& State, const void* Data, Integer Count) const override;
};

// CRC-32 over the polynomial 0x04C11DB7, most significant bit first, starting from 0, with no
// final XOR or reflection ("123456789" gives 0x89A1897F). The result is an unsigned 32-bit integer.
class TOXCHashCRC32 : public TOXCHash {
  OXC_CLASS(TOXCHashCRC32, TOXCHash)
 public:
  using TOXCHash::Update;
  void Finalize(TOXCHashState& State, Variant& Result) const override;
  void Initialize(TOXCHashState& State) const override;
  void Update(TOXCHashState& State, const void* Data, Integer Count) const override;
};

// Algorithm ids and provider types of the digest classes, with the values of the platform's
// cryptography interface.
inline constexpr Cardinal CALG_MD5 = 0x8003;
inline constexpr Cardinal CALG_SHA1 = 0x8004;
inline constexpr Cardinal CALG_SHA_256 = 0x800C;
inline constexpr Cardinal CALG_SHA_384 = 0x800D;
inline constexpr Cardinal CALG_SHA_512 = 0x800E;
inline constexpr Cardinal PROV_RSA_FULL = 1;

// A message digest of the system's cryptography library (OpenSSL's libcrypto stands for the
// platform's). The result is the digest as lower-case hexadecimal text. Any failing library call
// raises EOSError.
class TOXCHashCryptoApiBased : public TOXCHash {
  OXC_CLASS(TOXCHashCryptoApiBased, TOXCHash)
 public:
  using TOXCHash::Update;
  void Finalize(TOXCHashState& State, Variant& Result) const override;
  void Initialize(TOXCHashState& State) const override;
  // Starts the digest over with the algorithm it has, on the same provider.
  void Reset(TOXCHashState& State) const override;
  void Update(TOXCHashState& State, const void* Data, Integer Count) const override;

  // Releases the library objects of the state's record (the record itself stays).
  virtual void ReleaseState(TOXCHashState& State) const;
  // One of the CALG_ ids above; an id the library cannot serve raises EOSError on Initialize.
  virtual Cardinal GetAlgorithm() const = 0;
  // The provider's name; nil for the default provider. A name selects the library's provider of
  // that name.
  virtual const Char* GetProvider() const { return nullptr; }
  // Kept for derived classes; the library needs no provider type.
  virtual Cardinal GetProviderType() const { return PROV_RSA_FULL; }
};

class TOXCHashMD5 : public TOXCHashCryptoApiBased {
  OXC_CLASS(TOXCHashMD5, TOXCHashCryptoApiBased)
 public:
  Cardinal GetAlgorithm() const override { return CALG_MD5; }
};
