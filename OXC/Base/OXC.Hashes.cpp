/*
 * Computes ELF, lookup3, CRC-32 and message-digest hashes over raw bytes, text and streams. In the
 * hash classes, the overloads for text, byte arrays and streams all narrow down to the virtual
 * Update(State, Data, Count), which each algorithm implements. A run goes Initialize, Updates,
 * Finalize, and everything it accumulates lives in the caller's TOXCHashState: Value for the
 * 32-bit hashes, a record for CRC-32 and the digests. Finalize drops that record, so those two
 * need Initialize again before the state can take more data.
 */
#include "OXC/Base/OXC.Hashes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <utility>

#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

// A record of the class at hand, or EArgumentException for a state that this class did not
// initialize (or that was finalized already): never a read through a stale or foreign record.
template <class R>
R& RecordOf(TOXCHashState& State) {
  // The cast gives null both for an empty state and for a record of another hash class, so one
  // test covers the two cases.
  auto* Record = dynamic_cast<R*>(State.Record.get());
  if (!Record) throw EArgumentException(SysConst::SArgumentInvalid);
  return *Record;
}

// ---------------------------------------------------------------------------------------------
// ELF hash

Integer ElfHashCore(const Char* Chars, Integer Length) noexcept {
  Cardinal H = 0;
  for (Integer I = 0; I < Length; ++I) {
    // G is the top nibble, folded back into bits 4 to 7 and then cleared. H therefore stays below
    // 0x10000000: the next shift loses no bits and the final cast is never negative. For "ab", H
    // is 0x61, then 0x610 + 0x62 = 0x672.
    H = (H << 4) + Chars[I];
    const Cardinal G = H & 0xF0000000u;
    H = (H ^ (G >> 24)) & ~G;
  }
  return static_cast<Integer>(H);
}

// Upper-cases short texts into a buffer without touching the heap, as the platform's locale
// mapping does: code point by code point, keeping the length (a pair maps only to a pair).
void MapUpperCase(const Char* Source, Integer Length, Char* Dest) noexcept {
  Integer I = 0;
  while (I < Length) {
    const Char C = Source[I];
    if (U16_IS_LEAD(C) && I + 1 < Length && U16_IS_TRAIL(Source[I + 1])) {
      const UChar32 Upper = u_toupper(U16_GET_SUPPLEMENTARY(C, Source[I + 1]));
      // A mapping that leaves the supplementary range would need one unit instead of two, so the
      // pair is kept as it is and Dest stays as long as Source.
      if (Upper > 0xFFFF) {
        Dest[I] = U16_LEAD(Upper);
        Dest[I + 1] = U16_TRAIL(Upper);
      } else {
        Dest[I] = C;
        Dest[I + 1] = Source[I + 1];
      }
      I += 2;
      continue;
    }
    // Unpaired surrogates also come through here. A result that does not fit one unit is dropped
    // in favour of the original character.
    const UChar32 Upper = u_toupper(C);
    Dest[I] = Upper <= 0xFFFF ? static_cast<Char>(Upper) : C;
    ++I;
  }
}

// ---------------------------------------------------------------------------------------------
// lookup3

constexpr Cardinal Rot(Cardinal X, int K) noexcept {
  return std::rotl(X, K);
}

// One lookup3 round for a full 12-byte block that has more data after it. The order of the steps
// and the rotation counts define the hash: changing one changes the results for longer input. The
// arithmetic relies on unsigned wrap-around.
inline void Mix(Cardinal& A, Cardinal& B, Cardinal& C) noexcept {
  A -= C;
  A ^= Rot(C, 4);
  C += B;
  B -= A;
  B ^= Rot(A, 6);
  A += C;
  C -= B;
  C ^= Rot(B, 8);
  B += A;
  A -= C;
  A ^= Rot(C, 16);
  C += B;
  B -= A;
  B ^= Rot(A, 19);
  A += C;
  C -= B;
  C ^= Rot(B, 4);
  B += A;
}

// Closing lookup3 step, run once after the last 1 to 12 bytes were added. It spreads A and B into
// C, the only word that oxHashLittle returns.
inline void Final(Cardinal& A, Cardinal& B, Cardinal& C) noexcept {
  C ^= B;
  C -= Rot(B, 14);
  A ^= C;
  A -= Rot(C, 11);
  B ^= A;
  B -= Rot(A, 25);
  C ^= B;
  C -= Rot(B, 16);
  A ^= C;
  A -= Rot(C, 4);
  B ^= A;
  B -= Rot(A, 14);
  C ^= B;
  C -= Rot(B, 24);
}

// Little-endian words whatever the alignment; the tail is read byte by byte, never past the end.
inline Cardinal LoadLE(const Byte* P) noexcept {
  // Each byte is widened before its shift, because a plain byte would promote to a signed int and
  // P[3] << 24 could reach the sign bit. Bytes 01 02 03 04 load as 0x04030201.
  return static_cast<Cardinal>(P[0]) | static_cast<Cardinal>(P[1]) << 8 | static_cast<Cardinal>(P[2]) << 16 |
         static_cast<Cardinal>(P[3]) << 24;
}

// ---------------------------------------------------------------------------------------------
// CRC-32

constexpr Cardinal CRC32Polynomial = 0x04C11DB7u;

constexpr std::array<Cardinal, 256> MakeCRC32Table() {
  std::array<Cardinal, 256> Table{};
  for (Cardinal I = 0; I < 256; ++I) {
    Cardinal C = I << 24;
    for (int Bit = 0; Bit < 8; ++Bit)
      C = (C & 0x80000000u) ? (C << 1) ^ CRC32Polynomial : C << 1;
    Table[I] = C;
  }
  return Table;
}

// The table never changes, so every run shares one built at compile time.
constexpr std::array<Cardinal, 256> CRC32Table = MakeCRC32Table();

struct TCRC32Record : TOXCHashRecord {
  // Because the register starts at 0 and Table[0] is 0, leading zero bytes leave it at 0, and a
  // run without data ends as 0.
  Cardinal CRC = 0;
  const Cardinal* Table = CRC32Table.data();
};

// ---------------------------------------------------------------------------------------------
// Digests

struct TDigestRecord : TOXCHashRecord {
  // Null once Release has run; Update and Finalize take that as "no run in progress" and raise.
  EVP_MD_CTX* Hash = nullptr;
  // The algorithm as the chosen provider implements it.
  EVP_MD* Provider = nullptr;

  ~TDigestRecord() override { Release(); }
  // The pointers are cleared as they are freed, so a second call, such as the destructor's after
  // ReleaseState, only passes null, which the library's free functions ignore.
  void Release() noexcept {
    EVP_MD_CTX_free(std::exchange(Hash, nullptr));
    EVP_MD_free(std::exchange(Provider, nullptr));
  }
};

// The library keeps its own error queue; the caller sees the system error instead.
[[noreturn]] void RaiseCryptoError(int ErrorCode) {
  ERR_clear_error();
  RaiseLastOSError(ErrorCode);
}

// Maps an algorithm id to the name EVP_MD_fetch looks up. An id outside this list gives null,
// which Initialize turns into an EINVAL error.
const char* DigestName(Cardinal Algorithm) noexcept {
  switch (Algorithm) {
    case CALG_MD5:
      return "MD5";
    case CALG_SHA1:
      return "SHA1";
    case CALG_SHA_256:
      return "SHA2-256";
    case CALG_SHA_384:
      return "SHA2-384";
    case CALG_SHA_512:
      return "SHA2-512";
    default:
      return nullptr;
  }
}

// Returns a context that is ready for data and belongs to the caller. Initialize and Reset both
// build theirs here.
EVP_MD_CTX* NewDigest(EVP_MD* Provider) {
  EVP_MD_CTX* Hash = EVP_MD_CTX_new();
  if (!Hash) RaiseCryptoError(ENOMEM);
  if (EVP_DigestInit_ex(Hash, Provider, nullptr) != 1) {
    // Freed before raising, since nothing else holds the context yet.
    EVP_MD_CTX_free(Hash);
    RaiseCryptoError(EINVAL);
  }
  return Hash;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Integer oxElfHash(const Char* Chars, Integer Length, bool IgnoreCase) {
  if (Length < 1 || !Chars) return 0;
  if (!IgnoreCase) return ElfHashCore(Chars, Length);
  constexpr Integer ShortText = 64;
  // The mapping keeps the length, so a text of up to 64 units fits the stack buffer exactly;
  // longer ones go through a heap string, and the length hashed is then that of the upper-cased
  // result.
  if (Length <= ShortText) {
    Char Buffer[ShortText];
    MapUpperCase(Chars, Length, Buffer);
    return ElfHashCore(Buffer, Length);
  }
  const UnicodeString Upper = oxUpperCase(UnicodeString(Chars, static_cast<size_t>(Length)));
  return ElfHashCore(Upper.data(), static_cast<Integer>(Upper.size()));
}

Integer oxElfHash(const UnicodeString& Text, bool IgnoreCase) {
  // Clamped so that the count cannot turn negative in the cast; only the first INT_MAX units of a
  // longer text count.
  return oxElfHash(Text.data(), static_cast<Integer>(std::min<size_t>(Text.size(), INT_MAX)), IgnoreCase);
}

Cardinal oxHashLittle(const void* Data, size_t Length, Cardinal InitVal) noexcept {
  const Byte* K = static_cast<const Byte*>(Data);
  Cardinal A, B, C;
  // The length is part of the seed, so inputs that differ only in trailing zero bytes still start
  // from different values. Zero bytes with InitVal 0 return 0xDEADBEEF.
  A = B = C = 0xDEADBEEFu + static_cast<Cardinal>(Length) + InitVal;
  // Strictly more than 12, so that a final full block is left for the switch and Final. 24 bytes
  // take one Mix and leave 12; 25 bytes take two and leave 1.
  while (Length > 12) {
    A += LoadLE(K);
    B += LoadLE(K + 4);
    C += LoadLE(K + 8);
    Mix(A, B, C);
    Length -= 12;
    K += 12;
  }
  // The last 1 to 12 bytes; none at all leaves C as it is.
  switch (Length) {
    // Entry is at the number of bytes left, and each case falls through to the lower ones. With 5
    // left, K[4] goes into B, then K[3] down to K[0] into A; nothing past the end is read.
    case 12:
      C += static_cast<Cardinal>(K[11]) << 24;
      [[fallthrough]];
    case 11:
      C += static_cast<Cardinal>(K[10]) << 16;
      [[fallthrough]];
    case 10:
      C += static_cast<Cardinal>(K[9]) << 8;
      [[fallthrough]];
    case 9:
      C += K[8];
      [[fallthrough]];
    case 8:
      B += static_cast<Cardinal>(K[7]) << 24;
      [[fallthrough]];
    case 7:
      B += static_cast<Cardinal>(K[6]) << 16;
      [[fallthrough]];
    case 6:
      B += static_cast<Cardinal>(K[5]) << 8;
      [[fallthrough]];
    case 5:
      B += K[4];
      [[fallthrough]];
    case 4:
      A += static_cast<Cardinal>(K[3]) << 24;
      [[fallthrough]];
    case 3:
      A += static_cast<Cardinal>(K[2]) << 16;
      [[fallthrough]];
    case 2:
      A += static_cast<Cardinal>(K[1]) << 8;
      [[fallthrough]];
    case 1:
      A += K[0];
      break;
    case 0:
      return C;
  }
  Final(A, B, C);
  return C;
}

// ---------------------------------------------------------------------------------------------
// TOXCHash

void TOXCHash::Reset(TOXCHashState& State) const {
  // Finalize comes first, so a class that keeps a record raises here when the state has no run to
  // end. The digest classes override this to keep their fetched algorithm.
  Variant Discarded;
  Finalize(State, Discarded);
  Initialize(State);
}

Variant TOXCHash::Calculate(const UnicodeString& Text, TEncoding* Encoding) const {
  // The state is local, so an exception from any step frees its record on the way out.
  TOXCHashState State;
  Initialize(State);
  Update(State, Text, Encoding);
  Variant Result;
  Finalize(State, Result);
  return Result;
}

void TOXCHash::UpdateLarge(TOXCHashState& State, const Byte* Data, size_t Count) const {
  // Chunks of the lookup3 chaining size, so that a long block hashes as one Update would.
  while (Count > 0) {
    // Must match the chunk size of TOXCHashBobJenkins::Update, whose result depends on where the
    // data is cut. A block of 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    const size_t Chunk = std::min<size_t>(Count, TOXCHashBobJenkins::ChunkSize);
    Update(State, Data, static_cast<Integer>(Chunk));
    Data += Chunk;
    Count -= Chunk;
  }
}

void TOXCHash::Update(TOXCHashState& State, const UnicodeString& Text, TEncoding* Encoding) const {
  if (Text.empty()) return;
  if (Encoding) {
    Update(State, Encoding->GetBytes(Text));
    return;
  }
  // Here the text in memory already is the UTF-16 LE byte sequence, so it is hashed in place
  // without a copy.
  if constexpr (std::endian::native == std::endian::little) {
    UpdateLarge(State, reinterpret_cast<const Byte*>(Text.data()), Text.size() * sizeof(Char));
  } else {
    // Little-endian units whatever the machine, in blocks.
    Byte Block[512];
    size_t Done = 0;
    while (Done < Text.size()) {
      const size_t N = std::min(Text.size() - Done, sizeof(Block) / 2);
      for (size_t I = 0; I < N; ++I) {
        Block[2 * I] = static_cast<Byte>(Text[Done + I]);
        Block[2 * I + 1] = static_cast<Byte>(Text[Done + I] >> 8);
      }
      Update(State, Block, static_cast<Integer>(2 * N));
      Done += N;
    }
  }
}

void TOXCHash::Update(TOXCHashState& State, const TBytes& Bytes) const {
  if (!Bytes.empty()) UpdateLarge(State, Bytes.data(), Bytes.size());
}

void TOXCHash::Update(TOXCHashState& State, const AnsiString& AnsiText) const {
  if (!AnsiText.empty()) UpdateLarge(State, reinterpret_cast<const Byte*>(AnsiText.data()), AnsiText.size());
}

void TOXCHash::Update(TOXCHashState& State, TStream* Stream, const TOXCHashProgressEvent& OnProgress) const {
  if (!Stream) return;
  // Hashing in place cuts the data differently from the 256-byte reads below. That makes no
  // difference to CRC-32 or the digests, but the chained lookup3 value of the same content can
  // differ between a memory stream and another stream.
  if (auto* Memory = dynamic_cast<TCustomMemoryStream*>(Stream)) {
    const Int64 Position = Memory->Position();
    const Int64 Size = Memory->Size();
    // A memory stream may stand before its start or past its end; there is nothing to read then.
    if (Memory->Memory() && Position >= 0 && Position < Size)
      UpdateLarge(State, static_cast<const Byte*>(Memory->Memory()) + Position,
                  static_cast<size_t>(Size - Position));
    return;
  }
  const Int64 Size = Stream->Size();
  Byte Buffer[256];
  for (;;) {
    // Position is taken after the read, so the progress includes the block at hand and counts from
    // the start of the stream, not from where reading began. With full reads, 600 bytes from
    // position 0 come as 256, 256 and 88, reporting about 42.7, 85.3 and 100.
    const Int64 Read = Stream->Read(Buffer, sizeof(Buffer));
    const Int64 Position = Stream->Position();
    if (Read > 0) Update(State, Buffer, static_cast<Integer>(Read));
    if (OnProgress) {
      // An empty stream is done at once; one without a known size reports no progress.
      const Single Progress = Size > 0    ? static_cast<Single>(static_cast<Double>(Position) / Size * 100)
                              : Size == 0 ? 100.0f
                                          : 0.0f;
      OnProgress(nullptr, Progress);
    }
    // A stream that cannot tell its size (a pipe answers -1 for both) runs until a read is empty.
    if (Read <= 0 || (Size >= 0 && Position == Size)) break;
  }
}

// ---------------------------------------------------------------------------------------------

void TOXCHash32Bit::Finalize(TOXCHashState& State, Variant& Result) const {
  // Values from 0x80000000 up come out negative: 0xFFFFFFFF gives -1. The state is left as it is.
  Result = static_cast<Integer>(State.Value);
}

void TOXCHash32Bit::Initialize(TOXCHashState& State) const {
  State.Value = 0;
  // Drops a record that another hash class may have left in the same state.
  State.Record.reset();
}

void TOXCHashBobJenkins::Update(TOXCHashState& State, const void* Data, Integer Count) const {
  // Empty input must not reach oxHashLittle, which would change the value even for zero bytes.
  if (!Data || Count < 1) return;
  const Byte* P = static_cast<const Byte*>(Data);
  while (Count > 0) {
    const Integer Chunk = std::min(Count, ChunkSize);
    State.Value = oxHashLittle(P, static_cast<size_t>(Chunk), State.Value);
    P += Chunk;
    Count -= Chunk;
  }
}

// ---------------------------------------------------------------------------------------------

void TOXCHashCRC32::Finalize(TOXCHashState& State, Variant& Result) const {
  // The value is copied out before the record that holds it is freed. A second Finalize finds no
  // record and raises.
  const Cardinal CRC = RecordOf<TCRC32Record>(State).CRC;
  State.Record.reset();
  Result = CRC;
}

void TOXCHashCRC32::Initialize(TOXCHashState& State) const {
  State.Value = 0;
  State.Record = std::make_unique<TCRC32Record>();
}

void TOXCHashCRC32::Update(TOXCHashState& State, const void* Data, Integer Count) const {
  // Checked ahead of the data, so a state without a run raises even when there is nothing to add.
  TCRC32Record& Record = RecordOf<TCRC32Record>(State);
  if (!Data || Count < 1) return;
  const Byte* P = static_cast<const Byte*>(Data);
  // The top byte of the register XOR the data byte picks the entry, so the index stays within 0 to
  // 255. From CRC 0, the byte 0x01 picks Table[1] and gives 0x04C11DB7. The register carries over
  // between calls, so splitting the data does not change the result.
  Cardinal CRC = Record.CRC;
  for (Integer I = 0; I < Count; ++I)
    CRC = Record.Table[(CRC >> 24) ^ P[I]] ^ (CRC << 8);
  Record.CRC = CRC;
}

// ---------------------------------------------------------------------------------------------

void TOXCHashCryptoApiBased::Initialize(TOXCHashState& State) const {
  // Built aside and moved into the state only at the end: if a step raises, the new record frees
  // what it already holds and the caller's state keeps its former content.
  auto Record = std::make_unique<TDigestRecord>();
  const char* Name = DigestName(GetAlgorithm());
  if (!Name) RaiseCryptoError(EINVAL);
  std::string Properties;
  if (const Char* Provider = GetProvider()) {
    // Quoted, so that a name with blanks stays one value; a quote inside cannot be expressed.
    const std::string Name8 = StringToUTF8(Provider);
    if (Name8.find('"') != std::string::npos) RaiseCryptoError(EINVAL);
    Properties = "provider=\"" + Name8 + "\"";
  }
  // The fetched algorithm stays in the record so that Reset can start a new context without
  // another lookup. Without a provider name, the library chooses by its defaults.
  Record->Provider = EVP_MD_fetch(nullptr, Name, Properties.empty() ? nullptr : Properties.c_str());
  if (!Record->Provider) RaiseCryptoError(EINVAL);
  Record->Hash = NewDigest(Record->Provider);
  State.Value = 0;
  State.Record = std::move(Record);
}

void TOXCHashCryptoApiBased::Reset(TOXCHashState& State) const {
  TDigestRecord& Record = RecordOf<TDigestRecord>(State);
  if (!Record.Provider) throw EArgumentException(SysConst::SArgumentInvalid);
  // The new context is made before the old one is freed, so a failure here leaves the running
  // digest intact.
  EVP_MD_CTX* Fresh = NewDigest(Record.Provider);
  EVP_MD_CTX_free(std::exchange(Record.Hash, Fresh));
}

void TOXCHashCryptoApiBased::Update(TOXCHashState& State, const void* Data, Integer Count) const {
  TDigestRecord& Record = RecordOf<TDigestRecord>(State);
  // A record without a context is what ReleaseState leaves behind; only Initialize makes such a
  // state usable again.
  if (!Record.Hash) throw EArgumentException(SysConst::SArgumentInvalid);
  if (!Data || Count < 1) return;
  if (EVP_DigestUpdate(Record.Hash, Data, static_cast<size_t>(Count)) != 1) RaiseCryptoError(EINVAL);
}

void TOXCHashCryptoApiBased::Finalize(TOXCHashState& State, Variant& Result) const {
  TDigestRecord& Record = RecordOf<TDigestRecord>(State);
  if (!Record.Hash) throw EArgumentException(SysConst::SArgumentInvalid);
  const int Size = EVP_MD_CTX_get_size(Record.Hash);
  // The digest is written into a buffer of EVP_MAX_MD_SIZE bytes, so the size is checked before
  // the library fills it.
  if (Size <= 0 || Size > EVP_MAX_MD_SIZE) RaiseCryptoError(EINVAL);
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (EVP_DigestFinal_ex(Record.Hash, Digest, &Length) != 1) RaiseCryptoError(EINVAL);
  // ReleaseState is virtual, so a derived class can take part in the clean-up while the record
  // still exists. The Record reference is dead after the reset that follows.
  ReleaseState(State);
  State.Record.reset();
  // Two characters per byte: the 16 bytes of an MD5 digest become 32. Result is assigned last, so
  // a failure above leaves it untouched.
  Result = TOXCHexcode::Encode(Digest, static_cast<Integer>(std::min<unsigned int>(Length, Size)));
}

// Unlike RecordOf, this quietly does nothing for an empty state or for another class's record.
void TOXCHashCryptoApiBased::ReleaseState(TOXCHashState& State) const {
  if (auto* Record = dynamic_cast<TDigestRecord*>(State.Record.get())) Record->Release();
}
