#include "platform/rtl/System.Zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace {

TZipLimits GLimits;

UnicodeString ZipErrorText(TZipErrorCause Cause, const UnicodeString& Name) {
  switch (Cause) {
    case zcNotAnArchive:
      return u"The stream is not a valid ZIP archive";
    case zcDamaged:
      return u"The data of the ZIP member " + Name + u" is damaged";
    case zcSizeMismatch:
      return u"The data of the ZIP member " + Name + u" does not have its declared size";
    case zcCRCMismatch:
      return u"The data of the ZIP member " + Name + u" does not match its CRC";
    case zcUnsupportedMethod:
      return u"The ZIP member " + Name + u" uses an unsupported method";
    case zcEncrypted:
      return u"The ZIP member " + Name + u" is encrypted";
    case zcTooManyEntries:
      return u"The ZIP archive has too many entries";
    case zcMemberTooLarge:
      return u"The ZIP member " + Name + u" is too large";
    case zcArchiveTooLarge:
      return u"The ZIP archive is too large from the member " + Name + u" on";
    case zcNameTooLong:
      return u"The name of the ZIP member " + Name + u" is too long";
    case zcUnsafeName:
      return u"The name of the ZIP member " + Name + u" is not safe";
    case zcDuplicateName:
      return u"The ZIP member " + Name + u" appears more than once";
    case zcWriteFailed:
      return Name.empty() ? UnicodeString(u"The ZIP archive could not be written")
                          : u"The ZIP archive could not be written at the member " + Name;
  }
  return u"ZIP error";
}

[[noreturn]] void RaiseZip(TZipErrorCause Cause, const UnicodeString& Name) {
  throw EZipError(Cause, Name);
}

}  // namespace

EZipError::EZipError(TZipErrorCause ACause, UnicodeString AMemberName)
    : Exception(ZipErrorText(ACause, AMemberName)), FCause(ACause), FMemberName(std::move(AMemberName)) {}

const TZipLimits& ZipLimits() noexcept {
  return GLimits;
}
void SetZipLimits(const TZipLimits& Limits) noexcept {
  GLimits = Limits;
}

// ---------------------------------------------------------------------------------------------
bool IsSafeZipMemberName(const UnicodeString& Name) noexcept {
  if (Name.empty() || Name.front() == u'\\') return false;
  size_t SegmentStart = 0;
  for (size_t I = 0; I <= Name.size(); ++I) {
    if (I == Name.size() || Name[I] == u'\\') {
      const std::u16string_view Segment(Name.data() + SegmentStart, I - SegmentStart);
      if (Segment.empty() || Segment == u"." || Segment == u"..") return false;
      SegmentStart = I + 1;
      continue;
    }
    // ":" would name a drive or a stream on the platform the player runs on.
    if (Name[I] < u' ' || Name[I] == u':') return false;
  }
  return true;
}

void CheckZipMemberName(const UnicodeString& Name) {
  if (!IsSafeZipMemberName(Name)) RaiseZip(zcUnsafeName, Name);
}

// ---------------------------------------------------------------------------------------------
// The Deflate64 inflater. Deflate64 is Deflate with a 64 KiB window, length code 285 meaning
// 3 + 16 extra bits, and distance codes 30 and 31 in use. The whole output is kept, so the window
// is the output itself and every distance is checked against what has been written.
namespace {

class TInflate64 {
 public:
  TInflate64(const Byte* In, size_t InSize, size_t Limit, TBytes& Out, const UnicodeString& Name)
      : FIn(In), FInSize(InSize), FLimit(Limit), FOut(Out), FName(Name) {}

  void Run() {
    FOut.clear();
    FSize = 0;
    try {
      bool Last = false;
      while (!Last) {
        Last = Bits(1) != 0;
        switch (Bits(2)) {
          case 0:
            Stored();
            break;
          case 1:
            Fixed();
            break;
          case 2:
            Dynamic();
            break;
          default:
            Damaged();
        }
      }
    } catch (...) {
      FOut.resize(FSize);
      throw;
    }
    FOut.resize(FSize);
  }

 private:
  static constexpr int MaxBits = 15;
  // Codes up to this many bits are looked up in one step; longer ones (rare in real data) are
  // decoded bit by bit from the canonical counts.
  static constexpr int FastBits = 10;
  struct THuffman {
    std::array<uint16_t, MaxBits + 1> Count{};
    std::array<uint16_t, 288> Symbol{};
    // By the next FastBits input bits: the symbol in the low 12 bits, its code length above; 0
    // where the code is longer or unused.
    std::array<uint16_t, 1 << FastBits> Fast{};
  };

  [[noreturn]] void Damaged() const { RaiseZip(zcDamaged, FName); }

  // Tops the bit buffer up from the input as far as it goes; running out is not an error here.
  void Refill() {
    while (FBitCount <= 56 && FPos < FInSize) {
      FBitBuf |= static_cast<uint64_t>(FIn[FPos++]) << FBitCount;
      FBitCount += 8;
    }
  }

  uint32_t Bits(int Need) {
    if (FBitCount < Need) {
      Refill();
      if (FBitCount < Need) Damaged();
    }
    const uint32_t Value = static_cast<uint32_t>(FBitBuf & ((uint64_t(1) << Need) - 1));
    FBitBuf >>= Need;
    FBitCount -= Need;
    return Value;
  }

  // The output is kept at its full size ahead of what is written (FSize), so that writing a byte
  // needs no growth check beyond the limit's; it doubles as it fills and never passes the limit.
  Byte* Room(size_t Count) {
    if (Count > FLimit - FSize) RaiseZip(zcSizeMismatch, FName);
    if (Count > FOut.size() - FSize) {
      const size_t Want = std::max(FSize + Count, std::max<size_t>(FOut.size() * 2, size_t(1) << 16));
      FOut.resize(std::min(Want, FLimit));
    }
    return FOut.data() + FSize;
  }

  void Stored() {
    // The rest of the current byte is dropped; whole bytes already in the buffer go back.
    FBitBuf >>= FBitCount % 8;
    FBitCount -= FBitCount % 8;
    FPos -= static_cast<size_t>(FBitCount / 8);
    FBitBuf = 0;
    FBitCount = 0;
    if (FInSize - FPos < 4) Damaged();
    const size_t Len = FIn[FPos] | (FIn[FPos + 1] << 8);
    const size_t NLen = FIn[FPos + 2] | (FIn[FPos + 3] << 8);
    FPos += 4;
    if (Len != (~NLen & 0xFFFF)) Damaged();
    if (FInSize - FPos < Len) Damaged();
    if (Len > 0) std::memcpy(Room(Len), FIn + FPos, Len);
    FSize += Len;
    FPos += Len;
  }

  // Builds the canonical code from lengths; a code that claims more than its bits can hold is
  // damage, an incomplete one is allowed and fails only when an unused code is met.
  void Build(THuffman& H, const uint8_t* Lengths, int N) const {
    H.Count.fill(0);
    H.Fast.fill(0);
    for (int S = 0; S < N; ++S)
      ++H.Count[Lengths[S]];
    if (H.Count[0] == N) return;
    int Left = 1;
    for (int Len = 1; Len <= MaxBits; ++Len) {
      Left = (Left << 1) - H.Count[Len];
      if (Left < 0) Damaged();
    }
    std::array<uint16_t, MaxBits + 2> Offsets{};
    for (int Len = 1; Len < MaxBits; ++Len)
      Offsets[Len + 1] = Offsets[Len] + H.Count[Len];
    for (int S = 0; S < N; ++S)
      if (Lengths[S] != 0) H.Symbol[Offsets[Lengths[S]]++] = static_cast<uint16_t>(S);
    // The canonical codes in symbol order; the stream sends a code's first bit first, so the
    // table is indexed by the code's bits reversed.
    std::array<uint32_t, MaxBits + 1> Next{};
    uint32_t Code = 0;
    for (int Len = 1; Len <= MaxBits; ++Len) {
      Next[Len] = Code;
      Code = (Code + H.Count[Len]) << 1;
    }
    for (int S = 0; S < N; ++S) {
      const int Len = Lengths[S];
      if (Len == 0) continue;
      const uint32_t C = Next[Len]++;
      if (Len > FastBits) continue;
      uint32_t Reversed = 0;
      for (int B = 0; B < Len; ++B)
        Reversed |= ((C >> B) & 1u) << (Len - 1 - B);
      const auto Entry = static_cast<uint16_t>(S | (Len << 12));
      for (uint32_t Fill = Reversed; Fill < (1u << FastBits); Fill += 1u << Len)
        H.Fast[Fill] = Entry;
    }
  }

  int Decode(const THuffman& H) {
    if (FBitCount < FastBits) Refill();
    const uint16_t Entry = H.Fast[FBitBuf & ((1u << FastBits) - 1)];
    const int Len = Entry >> 12;
    if (Len != 0 && Len <= FBitCount) {
      FBitBuf >>= Len;
      FBitCount -= Len;
      return Entry & 0xFFF;
    }
    int Code = 0, First = 0, Index = 0;
    for (int L = 1; L <= MaxBits; ++L) {
      Code |= static_cast<int>(Bits(1));
      const int Count = H.Count[L];
      if (Code - Count < First) return H.Symbol[Index + (Code - First)];
      Index += Count;
      First = (First + Count) << 1;
      Code <<= 1;
    }
    Damaged();
  }

  void Codes(const THuffman& Lit, const THuffman& Dist) {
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
    for (;;) {
      const int Symbol = Decode(Lit);
      if (Symbol < 256) {
        *Room(1) = static_cast<Byte>(Symbol);
        ++FSize;
      } else if (Symbol == 256) {
        return;
      } else {
        const int L = Symbol - 257;
        if (L >= 29) Damaged();
        const size_t Length = LengthBase[L] + Bits(LengthExtra[L]);
        const int D = Decode(Dist);
        if (D >= 32) Damaged();
        const size_t Distance = DistBase[D] + Bits(DistExtra[D]);
        if (Distance > FSize) Damaged();
        Byte* To = Room(Length);
        const Byte* From = To - Distance;
        if (Distance >= Length) {
          std::memcpy(To, From, Length);
        } else {
          // Byte by byte: the match overlaps what it writes.
          for (size_t I = 0; I < Length; ++I)
            To[I] = From[I];
        }
        FSize += Length;
      }
    }
  }

  void Fixed() {
    if (!FFixedBuilt) {
      uint8_t Lengths[288];
      std::fill(Lengths, Lengths + 144, 8);
      std::fill(Lengths + 144, Lengths + 256, 9);
      std::fill(Lengths + 256, Lengths + 280, 7);
      std::fill(Lengths + 280, Lengths + 288, 8);
      Build(FFixedLit, Lengths, 288);
      std::fill(Lengths, Lengths + 32, 5);
      Build(FFixedDist, Lengths, 32);
      FFixedBuilt = true;
    }
    Codes(FFixedLit, FFixedDist);
  }

  void Dynamic() {
    static constexpr uint8_t Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int NLen = static_cast<int>(Bits(5)) + 257;
    const int NDist = static_cast<int>(Bits(5)) + 1;
    const int NCode = static_cast<int>(Bits(4)) + 4;
    if (NLen > 286) Damaged();
    uint8_t Lengths[288 + 32] = {};
    for (int I = 0; I < NCode; ++I)
      Lengths[Order[I]] = static_cast<uint8_t>(Bits(3));
    THuffman LenCode;
    Build(LenCode, Lengths, 19);
    std::fill(Lengths, Lengths + 19, 0);
    int I = 0;
    while (I < NLen + NDist) {
      const int Symbol = Decode(LenCode);
      if (Symbol < 16) {
        Lengths[I++] = static_cast<uint8_t>(Symbol);
        continue;
      }
      uint8_t Value = 0;
      int Repeat;
      if (Symbol == 16) {
        if (I == 0) Damaged();
        Value = Lengths[I - 1];
        Repeat = 3 + static_cast<int>(Bits(2));
      } else if (Symbol == 17) {
        Repeat = 3 + static_cast<int>(Bits(3));
      } else {
        Repeat = 11 + static_cast<int>(Bits(7));
      }
      if (I + Repeat > NLen + NDist) Damaged();
      while (Repeat-- > 0)
        Lengths[I++] = Value;
    }
    // Without an end-of-block code the block could never end.
    if (Lengths[256] == 0) Damaged();
    THuffman Lit, Dist;
    Build(Lit, Lengths, NLen);
    Build(Dist, Lengths + NLen, NDist);
    Codes(Lit, Dist);
  }

  const Byte* FIn;
  size_t FInSize;
  size_t FLimit;
  TBytes& FOut;
  const UnicodeString& FName;
  size_t FPos = 0;
  size_t FSize = 0;  // bytes written to FOut, which may be longer
  uint64_t FBitBuf = 0;
  int FBitCount = 0;
  bool FFixedBuilt = false;
  THuffman FFixedLit, FFixedDist;
};

}  // namespace

void InflateDeflate64(const Byte* Input, size_t InputSize, size_t OutputLimit, TBytes& Output,
                      const UnicodeString& MemberName) {
  TInflate64(Input, InputSize, OutputLimit, Output, MemberName).Run();
}

// ---------------------------------------------------------------------------------------------
// libzip reads through this source straight from the stream, so a memory stream is never copied.
// Exceptions must not cross libzip's C code: the callback turns them into a read error.
struct TZipReader::TSourceState {
  TStream* Stream = nullptr;
  Int64 Size = 0;
  Int64 Position = 0;
  zip_error_t Error{};
  zip_t* Archive = nullptr;

  ~TSourceState() {
    if (Archive) zip_discard(Archive);
  }

  static zip_int64_t Callback(void* UserData, void* Data, zip_uint64_t Len, zip_source_cmd_t Cmd) {
    auto* S = static_cast<TSourceState*>(UserData);
    try {
      switch (Cmd) {
        case ZIP_SOURCE_OPEN:
          S->Position = 0;
          return 0;
        case ZIP_SOURCE_CLOSE:
          return 0;
        case ZIP_SOURCE_FREE:
          return 0;
        case ZIP_SOURCE_READ: {
          const Int64 Want = static_cast<Int64>(std::min<zip_uint64_t>(Len, S->Size - S->Position));
          if (Want <= 0) return 0;
          S->Stream->SetPosition(S->Position);
          Int64 Done = 0;
          while (Done < Want) {
            const Int64 Got = S->Stream->Read(static_cast<Byte*>(Data) + Done, Want - Done);
            if (Got <= 0) break;
            Done += Got;
          }
          S->Position += Done;
          return Done;
        }
        case ZIP_SOURCE_SEEK: {
          const zip_int64_t New =
              zip_source_seek_compute_offset(static_cast<zip_uint64_t>(S->Position),
                                             static_cast<zip_uint64_t>(S->Size), Data, Len, &S->Error);
          if (New < 0) return -1;
          S->Position = New;
          return 0;
        }
        case ZIP_SOURCE_TELL:
          return S->Position;
        case ZIP_SOURCE_STAT: {
          auto* St = static_cast<zip_stat_t*>(Data);
          if (Len < sizeof(*St)) {
            zip_error_set(&S->Error, ZIP_ER_INVAL, 0);
            return -1;
          }
          zip_stat_init(St);
          St->size = static_cast<zip_uint64_t>(S->Size);
          St->valid |= ZIP_STAT_SIZE;
          return sizeof(*St);
        }
        case ZIP_SOURCE_ERROR:
          return zip_error_to_data(&S->Error, Data, Len);
        case ZIP_SOURCE_SUPPORTS:
          return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
          zip_error_set(&S->Error, ZIP_ER_OPNOTSUPP, 0);
          return -1;
      }
    } catch (...) {
      zip_error_set(&S->Error, ZIP_ER_READ, 0);
      return -1;
    }
  }
};

TZipReader::TZipReader(TStream* Stream) : TZipReader(Stream, ZipLimits()) {}

TZipReader::TZipReader(TStream* Stream, const TZipLimits& Limits)
    : FSource(std::make_unique<TSourceState>()), FLimits(Limits) {
  TSourceState& S = *FSource;
  S.Stream = Stream;
  try {
    S.Size = Stream->Size();
  } catch (const Exception&) {
    RaiseZip(zcNotAnArchive, UnicodeString());
  }
  // libzip takes no bytes for an empty archive; an archive has at least its end record.
  if (S.Size == 0) RaiseZip(zcNotAnArchive, UnicodeString());
  zip_error_init(&S.Error);
  zip_error_t OpenError;
  zip_error_init(&OpenError);
  zip_source_t* Source = zip_source_function_create(&TSourceState::Callback, &S, &OpenError);
  if (!Source) RaiseZip(zcNotAnArchive, UnicodeString());
  S.Archive = zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &OpenError);
  zip_error_fini(&OpenError);
  if (!S.Archive) {
    zip_source_free(Source);
    RaiseZip(zcNotAnArchive, UnicodeString());
  }
  const zip_int64_t N = zip_get_num_entries(S.Archive, 0);
  if (N < 0) RaiseZip(zcNotAnArchive, UnicodeString());
  if (N > FLimits.MaxEntries) RaiseZip(zcTooManyEntries, UnicodeString());
  FEntries.reserve(static_cast<size_t>(N));
  Int64 Total = 0;
  for (zip_int64_t I = 0; I < N; ++I) {
    zip_stat_t St;
    if (zip_stat_index(S.Archive, static_cast<zip_uint64_t>(I), 0, &St) != 0 || !(St.valid & ZIP_STAT_NAME))
      RaiseZip(zcNotAnArchive, UnicodeString());
    TZipEntry E;
    E.Name = UTF8ToString(St.name);
    E.Size = static_cast<Int64>(std::min<zip_uint64_t>(St.size, INT64_MAX));
    E.CompressedSize = static_cast<Int64>(std::min<zip_uint64_t>(St.comp_size, INT64_MAX));
    E.Method = static_cast<Word>(St.comp_method);
    E.CRC = St.crc;
    E.IsFolder = !E.Name.empty() && E.Name.back() == u'/';
    E.Encrypted = St.encryption_method != ZIP_EM_NONE;
    if (static_cast<Int64>(E.Name.size()) > FLimits.MaxNameLength) RaiseZip(zcNameTooLong, E.Name);
    if (E.Size > FLimits.MaxMemberSize) RaiseZip(zcMemberTooLarge, E.Name);
    Total += E.Size;
    if (Total > FLimits.MaxTotalSize) RaiseZip(zcArchiveTooLarge, E.Name);
    FEntries.push_back(std::move(E));
  }
}

TZipReader::~TZipReader() = default;

const TZipEntry& TZipReader::Entry(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FEntries[static_cast<size_t>(Index)];
}

void TZipReader::CheckReadable(Integer Index) const {
  const TZipEntry& E = Entry(Index);
  if (E.Encrypted) RaiseZip(zcEncrypted, E.Name);
  if (E.Method != ZipMethodStored && E.Method != ZipMethodDeflate && E.Method != ZipMethodDeflate64)
    RaiseZip(zcUnsupportedMethod, E.Name);
}

namespace {

// Reads up to Count bytes of an open entry; fewer only at its end. libzip's own checks (the CRC
// and the size of stored and Deflate data) come back as their causes.
size_t ReadSome(zip_file_t* File, Byte* Buffer, size_t Count, const UnicodeString& Name) {
  size_t Done = 0;
  while (Done < Count) {
    const zip_int64_t Got = zip_fread(File, Buffer + Done, Count - Done);
    if (Got < 0) {
      const int Code = zip_error_code_zip(zip_file_get_error(File));
      RaiseZip(Code == ZIP_ER_CRC ? zcCRCMismatch : Code == ZIP_ER_INCONS ? zcSizeMismatch : zcDamaged, Name);
    }
    if (Got == 0) break;
    Done += static_cast<size_t>(Got);
  }
  return Done;
}

struct TFileCloser {
  zip_file_t* File;
  ~TFileCloser() {
    if (File) zip_fclose(File);
  }
};

}  // namespace

void TZipReader::ReadEntry(Integer Index, TStream* Target) const {
  CheckReadable(Index);
  const TZipEntry& E = FEntries[static_cast<size_t>(Index)];
  const auto ZipIndex = static_cast<zip_uint64_t>(Index);
  if (E.Method == ZipMethodDeflate64) {
    // libzip hands out the raw bytes; size and CRC are ours to check.
    TBytes Raw;
    {
      TFileCloser File{zip_fopen_index(FSource->Archive, ZipIndex, ZIP_FL_COMPRESSED)};
      if (!File.File) RaiseZip(zcDamaged, E.Name);
      // The compressed size cannot exceed the archive, which is in the stream already.
      Raw.resize(static_cast<size_t>(std::min<Int64>(E.CompressedSize, FSource->Size)));
      if (ReadSome(File.File, Raw.data(), Raw.size(), E.Name) != Raw.size()) RaiseZip(zcSizeMismatch, E.Name);
    }
    TBytes Out;
    InflateDeflate64(Raw.data(), Raw.size(), static_cast<size_t>(E.Size), Out, E.Name);
    if (static_cast<Int64>(Out.size()) != E.Size) RaiseZip(zcSizeMismatch, E.Name);
    const uLong Crc = crc32_z(crc32(0, nullptr, 0), Out.data(), Out.size());
    if (static_cast<Cardinal>(Crc) != E.CRC) RaiseZip(zcCRCMismatch, E.Name);
    if (!Out.empty()) Target->WriteBuffer(Out.data(), static_cast<Int64>(Out.size()));
    return;
  }
  TFileCloser File{zip_fopen_index(FSource->Archive, ZipIndex, 0)};
  if (!File.File) RaiseZip(zcDamaged, E.Name);
  constexpr size_t Chunk = 1 << 16;
  std::vector<Byte> Buffer(Chunk);
  Int64 Left = E.Size;
  uLong Crc = crc32(0, nullptr, 0);
  while (Left > 0) {
    const size_t Want = static_cast<size_t>(std::min<Int64>(Left, Chunk));
    const size_t Got = ReadSome(File.File, Buffer.data(), Want, E.Name);
    if (Got < Want) RaiseZip(zcSizeMismatch, E.Name);
    Crc = crc32_z(Crc, Buffer.data(), Got);
    Target->WriteBuffer(Buffer.data(), static_cast<Int64>(Got));
    Left -= static_cast<Int64>(Got);
  }
  // One byte more than declared means the data is longer than its header says.
  Byte Extra;
  if (ReadSome(File.File, &Extra, 1, E.Name) != 0) RaiseZip(zcSizeMismatch, E.Name);
  if (static_cast<Cardinal>(Crc) != E.CRC) RaiseZip(zcCRCMismatch, E.Name);
}

TOwned<TMemoryStream> TZipReader::ReadEntry(Integer Index) const {
  auto Result = MakeOwned<TMemoryStream>();
  const TZipEntry& E = Entry(Index);
  CheckReadable(Index);
  if (E.Method == ZipMethodDeflate64 || E.Size <= 0) {
    Result->SetCapacity(E.Size);
    ReadEntry(Index, Result.get());
  } else {
    // Stored and Deflate data go straight into the member's memory, without a buffer between.
    // The stream's size is set once, so its memory is allocated once.
    TFileCloser File{zip_fopen_index(FSource->Archive, static_cast<zip_uint64_t>(Index), 0)};
    if (!File.File) RaiseZip(zcDamaged, E.Name);
    Result->SetSize(E.Size);
    Byte* Data = static_cast<Byte*>(Result->Memory());
    const auto Size = static_cast<size_t>(E.Size);
    if (ReadSome(File.File, Data, Size, E.Name) < Size) RaiseZip(zcSizeMismatch, E.Name);
    Byte Extra;
    if (ReadSome(File.File, &Extra, 1, E.Name) != 0) RaiseZip(zcSizeMismatch, E.Name);
    // libzip checks the CRC of stored and Deflate data itself once the whole entry is read (the
    // read past its end above), and ReadSome reports it as zcCRCMismatch: a second pass over
    // the bytes would only repeat it.
  }
  Result->SetPosition(0);
  return Result;
}

// ---------------------------------------------------------------------------------------------
TZipWriter::TZipWriter() = default;
TZipWriter::~TZipWriter() = default;

void TZipWriter::Add(const UnicodeString& Name, TStream* Source) {
  UnicodeString MemoryName = Name;
  std::replace(MemoryName.begin(), MemoryName.end(), u'/', u'\\');
  if (!IsSafeZipMemberName(MemoryName)) RaiseZip(zcUnsafeName, Name);
  if (std::find(FNames.begin(), FNames.end(), Name) != FNames.end()) RaiseZip(zcDuplicateName, Name);
  TBytes Data(static_cast<size_t>(std::max<Int64>(0, Source->Size())));
  Source->SetPosition(0);
  if (!Data.empty()) Source->ReadBuffer(Data.data(), static_cast<Int64>(Data.size()));
  FNames.push_back(Name);
  FData.push_back(std::move(Data));
}

void TZipWriter::SaveToStream(TStream* Target) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_error_fini(&Error);
  if (!Memory) RaiseZip(zcWriteFailed, UnicodeString());
  struct TMemoryFree {
    zip_source_t* Source;
    ~TMemoryFree() { zip_source_free(Source); }
  } MemoryFree{Memory};
  // The buffer source must outlive the archive, so that its bytes can be taken after closing.
  zip_source_keep(Memory);
  zip_t* Archive = zip_open_from_source(Memory, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  if (!Archive) {
    zip_source_free(Memory);
    RaiseZip(zcWriteFailed, UnicodeString());
  }
  for (size_t I = 0; I < FNames.size(); ++I) {
    const std::string Name = StringToUTF8(FNames[I]);
    zip_source_t* Data = zip_source_buffer(Archive, FData[I].data(), FData[I].size(), 0);
    if (!Data) {
      zip_discard(Archive);
      RaiseZip(zcWriteFailed, FNames[I]);
    }
    const zip_int64_t Index = zip_file_add(Archive, Name.c_str(), Data, ZIP_FL_ENC_UTF_8);
    if (Index < 0) {
      zip_source_free(Data);
      zip_discard(Archive);
      RaiseZip(zcWriteFailed, FNames[I]);
    }
    if (zip_set_file_compression(Archive, static_cast<zip_uint64_t>(Index), ZIP_CM_DEFLATE, 0) != 0) {
      zip_discard(Archive);
      RaiseZip(zcWriteFailed, FNames[I]);
    }
  }
  if (zip_close(Archive) != 0) {
    zip_discard(Archive);
    RaiseZip(zcWriteFailed, UnicodeString());
  }
  // libzip writes nothing for an archive without entries; an empty archive is its end record alone.
  TBytes Bytes;
  if (FNames.empty()) {
    Bytes = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  } else {
    if (zip_source_open(Memory) != 0) RaiseZip(zcWriteFailed, UnicodeString());
    zip_source_seek(Memory, 0, SEEK_END);
    const zip_int64_t Size = zip_source_tell(Memory);
    zip_source_seek(Memory, 0, SEEK_SET);
    if (Size > 0) {
      Bytes.resize(static_cast<size_t>(Size));
      if (zip_source_read(Memory, Bytes.data(), Bytes.size()) != Size) Bytes.clear();
    }
    zip_source_close(Memory);
    if (Bytes.empty()) RaiseZip(zcWriteFailed, UnicodeString());
  }
  // The archive is complete: only now does the target see it. A target that refuses part of it is
  // given back its former size.
  const Int64 OldSize = Target->Size();
  const Int64 OldPosition = Target->Position();
  try {
    if (!Bytes.empty()) Target->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  } catch (const Exception&) {
    try {
      Target->SetSize(OldSize);
      Target->SetPosition(OldPosition);
    } catch (const Exception&) {
    }
    RaiseZip(zcWriteFailed, UnicodeString());
  }
}
