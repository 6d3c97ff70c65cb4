/*
 * Implements byte streams over memory, byte arrays, encoded text and POSIX descriptors, together
 * with the file calls beneath them. The base class builds its exact transfers, copying and
 * skipping on Read, Write and Seek, which the concrete streams supply and which may transfer less
 * than asked. Memory streams share a block pointer, size, capacity and position; a resize goes
 * through Realloc, which decides where the block lives, and SetCapacity then stores the result.
 * File calls report failure through a return value and errno, so errno has to be read before
 * another system call. The handle streams turn such a failure into a zero count, which ReadBuffer
 * and WriteBuffer turn into an exception.
 */
#include "platform/rtl/System.Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/System.Encoding.h"

namespace {

// Position arithmetic that saturates instead of overflowing on absurd offsets.
Int64 AddClamped(Int64 A, Int64 B) {
  Int64 R;
  // A sum can overflow only when both operands have the same sign, so the sign of B alone tells
  // which limit was passed. INT64_MAX plus 1 stays INT64_MAX.
  if (__builtin_add_overflow(A, B, &R)) return B > 0 ? INT64_MAX : INT64_MIN;
  return R;
}

int Descriptor(THandle Handle) {
  return static_cast<int>(static_cast<NativeInt>(Handle));
}

// The UTF-8 name for the system; false for names the system cannot take (empty or with U+0000).
bool SystemName(const UnicodeString& FileName, std::string& Name) {
  if (FileName.empty() || FileName.find(u'\0') != UnicodeString::npos) {
    // Set by hand because no system call runs for such a name, yet callers look for the reason in
    // errno.
    errno = ENOENT;
    return false;
  }
  Name = StringToUTF8(FileName);
  return true;
}

// One system call of at most 1 GiB, repeated when a signal interrupts it.
constexpr std::size_t MaxTransfer = 1u << 30;

}  // namespace

// ---------------------------------------------------------------------------------------------
THandle FileOpen(const UnicodeString& FileName, Cardinal Mode) {
  static constexpr int Access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Only the two low bits of Mode choose the access and index the table; 3 has no entry there.
  // Higher bits, such as the sharing flags, have no effect here.
  if ((Mode & 3) == 3) {
    errno = EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  std::string Name;
  if (!SystemName(FileName, Name)) return INVALID_HANDLE_VALUE;
  int Fd;
  do
    Fd = ::open(Name.c_str(), Access[Mode & 3] | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return INVALID_HANDLE_VALUE;
  // A folder opens for reading on POSIX; as a file it is of no use.
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
    ::close(Fd);
    // Set after close, which may itself change errno; the TFileStream constructor builds its
    // message from this value.
    errno = EISDIR;
    return INVALID_HANDLE_VALUE;
  }
  return static_cast<THandle>(Fd);
}

// Opens for reading and writing and empties a file that already exists. Rights apply only when the
// file is new, and the process umask still narrows them.
THandle FileCreate(const UnicodeString& FileName, Cardinal Rights) {
  std::string Name;
  if (!SystemName(FileName, Name)) return INVALID_HANDLE_VALUE;
  int Fd;
  do
    Fd = ::open(Name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(Rights));
  while (Fd < 0 && errno == EINTR);
  return Fd < 0 ? INVALID_HANDLE_VALUE : static_cast<THandle>(Fd);
}

// Returns the bytes read, 0 at the end of the file, or -1 with errno set. The limit of 1 GiB keeps
// the count within Integer, and a larger request simply comes back short, so callers must loop.
Integer FileRead(THandle Handle, void* Buffer, Cardinal Count) {
  ssize_t N;
  do
    N = ::read(Descriptor(Handle), Buffer, std::min<std::size_t>(Count, MaxTransfer));
  while (N < 0 && errno == EINTR);
  return static_cast<Integer>(N);
}

Integer FileWrite(THandle Handle, const void* Buffer, Cardinal Count) {
  ssize_t N;
  do
    N = ::write(Descriptor(Handle), Buffer, std::min<std::size_t>(Count, MaxTransfer));
  while (N < 0 && errno == EINTR);
  return static_cast<Integer>(N);
}

Int64 FileSeek(THandle Handle, Int64 Offset, Integer Origin) {
  static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Origin indexes the table, so it is checked first: 0 is the start, 1 the current position, 2
  // the end. THandleStream::Seek casts its enum straight to this number.
  if (Origin < 0 || Origin > 2) {
    errno = EINVAL;
    return -1;
  }
  return ::lseek(Descriptor(Handle), static_cast<off_t>(Offset), Whence[Origin]);
}

void FileClose(THandle Handle) {
  if (Handle != INVALID_HANDLE_VALUE) ::close(Descriptor(Handle));
}

bool FileExists(const UnicodeString& FileName) {
  std::string Name;
  struct stat St;
  // Follows symbolic links and accepts regular files only, so a folder or a device gives false.
  return SystemName(FileName, Name) && ::stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// Puts the current folder before a relative name without resolving "." or "..": in /tmp, "a.txt"
// becomes "/tmp/a.txt". An empty name gives the folder with its closing slash, and the name comes
// back unchanged if the folder cannot be read.
UnicodeString ExpandFileName(const UnicodeString& FileName) {
  if (!FileName.empty() && FileName[0] == u'/') return FileName;
  char Buffer[PATH_MAX];
  if (!::getcwd(Buffer, sizeof(Buffer))) return FileName;
  UnicodeString Dir = UTF8ToString(Buffer);
  if (Dir.empty() || Dir.back() != u'/') Dir += u'/';
  return FileName.empty() ? Dir : Dir + FileName;
}

// ---------------------------------------------------------------------------------------------
Int64 TStream::GetSize() {
  // Measures by seeking to the end and back, so it needs a seekable stream. The position must be
  // taken before the seek to the end, or it could not be restored.
  Int64 Pos = Seek(0, soCurrent);
  Int64 Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(Int64) {}

void RaiseReadError() {
  throw EReadError(UnicodeString(SysConst::SReadError));
}

// Repeats Read until Count bytes have arrived, since one call may deliver fewer. When the stream
// ends early it raises, and by then part of the buffer is filled and the position has moved.
void TStream::ReadBuffer(void* Buffer, Int64 Count) {
  if (Count < 0) throw EReadError(UnicodeString(SysConst::SReadError));
  Int64 Total = 0;
  while (Total < Count) {
    Int64 N = Read(static_cast<Byte*>(Buffer) + Total, Count - Total);
    if (N <= 0) throw EReadError(UnicodeString(SysConst::SReadError));
    Total += N;
  }
}

void TStream::WriteBuffer(const void* Buffer, Int64 Count) {
  if (Count < 0) throw EWriteError(UnicodeString(SysConst::SWriteError));
  Int64 Total = 0;
  while (Total < Count) {
    Int64 N = Write(static_cast<const Byte*>(Buffer) + Total, Count - Total);
    if (N <= 0) throw EWriteError(UnicodeString(SysConst::SWriteError));
    Total += N;
  }
}

namespace {
void CheckArrayRange(std::size_t Length, Integer Offset, Integer Count) {
  // The signs are tested before the casts: an Offset of -1 with a Count of 1 would otherwise wrap
  // to a sum of 0 and pass.
  if (Offset < 0 || Count < 0 || static_cast<std::size_t>(Offset) + static_cast<std::size_t>(Count) > Length)
    throw EArgumentOutOfRangeException(UnicodeString(SysConst::SArgumentOutOfRange));
}
}  // namespace

void TStream::ReadBuffer(TBytes& Buffer, Integer Offset, Integer Count) {
  CheckArrayRange(Buffer.size(), Offset, Count);
  ReadBuffer(Buffer.data() + Offset, Count);
}

void TStream::WriteBuffer(const TBytes& Buffer, Integer Offset, Integer Count) {
  CheckArrayRange(Buffer.size(), Offset, Count);
  WriteBuffer(Buffer.data() + Offset, Count);
}

Int64 TStream::CopyFrom(TStream* Source, Int64 Count) {
  if (!Source) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
  if (Count < 0) throw EReadError(UnicodeString(SysConst::SReadError));
  // A Count of 0 means the whole source from its start; a positive Count copies from the source's
  // current position. An empty source leaves Count at 0, and nothing is written.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  constexpr Int64 MaxBufSize = 0xF000;
  TBytes Buffer(static_cast<std::size_t>(std::min(Count, MaxBufSize)));
  // Copies in blocks of at most 61440 bytes: a Count of 100000 moves 61440 and then 38560. An
  // exception midway leaves the earlier blocks written.
  for (Int64 Left = Count; Left > 0;) {
    Int64 N = std::min(Left, MaxBufSize);
    Source->ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return Count;
}

Int64 TStream::Skip(Int64 Amount) {
  if (Amount <= 0) return 0;
  Int64 P = Position();
  // Stops at the end of the stream: at position 90 of 100, skipping 50 moves to 100 and returns
  // 10. The max keeps a position already past the end where it is instead of pulling it back.
  Int64 Target = std::min(AddClamped(P, Amount), std::max(Size(), P));
  return Seek(Target, soBeginning) - P;
}

// ---------------------------------------------------------------------------------------------
Int64 TCustomMemoryStream::Read(void* Buffer, Int64 Count) {
  // Seek sets no bounds, so the position may be negative or past the end here; both read as the
  // end of the stream.
  if (FPosition < 0 || Count <= 0 || FPosition >= FSize) return 0;
  Int64 N = std::min(Count, FSize - FPosition);
  std::memmove(Buffer, FMemory + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

// Accepts no bytes, so WriteBuffer with a positive count raises EWriteError unless a derived class
// overrides this.
Int64 TCustomMemoryStream::Write(const void*, Int64) {
  return 0;
}

Int64 TCustomMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning:
      FPosition = Offset;
      break;
    case soCurrent:
      FPosition = AddClamped(FPosition, Offset);
      break;
    case soEnd:
      // Offsets from the end are normally negative: -4 on a stream of 10 bytes gives position 6.
      FPosition = AddClamped(FSize, Offset);
      break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (!Stream) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
  // Writes the whole content from the first byte, whatever the current position is.
  if (FSize > 0) Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const UnicodeString& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveToStream(&File);
}

// ---------------------------------------------------------------------------------------------
TMemoryStream::~TMemoryStream() {
  Clear();
}

void* TMemoryStream::Realloc(Int64& NewCapacity) {
  // Growth goes in whole steps; a capacity equal to the size trims the block exactly.
  if (NewCapacity > 0 && NewCapacity != FSize) {
    // Keeps the rounding below from overflowing.
    if (NewCapacity > INT64_MAX - (MemoryDelta - 1))
      throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
    // Rounds up to a multiple of MemoryDelta, which must be a power of two for the mask to work.
    // With a step of 4096, 5000 would become 8192. The result goes back to the caller through the
    // reference.
    NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  }
  if (NewCapacity == FCapacity) return FMemory;
  if (NewCapacity <= 0) {
    std::free(FMemory);
    NewCapacity = 0;
    return nullptr;
  }
  if (static_cast<UInt64>(NewCapacity) > SIZE_MAX)
    throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
  void* P = std::realloc(FMemory, static_cast<std::size_t>(NewCapacity));
  // A failed realloc leaves the old block valid, and the throw comes before SetCapacity changes a
  // member, so the stream keeps its content.
  if (!P) throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
  return P;
}

void TMemoryStream::SetCapacity(Int64 NewCapacity) {
  if (NewCapacity < 0) throw EArgumentOutOfRangeException(UnicodeString(SysConst::SArgumentOutOfRange));
  void* P = Realloc(NewCapacity);
  // A block smaller than the content cuts the content.
  SetPointer(P, std::min(FSize, NewCapacity));
  FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) throw EArgumentOutOfRangeException(UnicodeString(SysConst::SArgumentOutOfRange));
  Int64 OldSize = FSize;
  SetCapacity(NewSize);
  // Bytes beyond the old size are undefined after a realloc and may hold old data in spare
  // capacity, so growth clears them. Going from 10 to 25 zeroes bytes 10 to 24.
  if (NewSize > OldSize) std::memset(FMemory + OldSize, 0, static_cast<std::size_t>(NewSize - OldSize));
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

Int64 TMemoryStream::Write(const void* Buffer, Int64 Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 Pos = AddClamped(FPosition, Count);
  // AddClamped returns this limit when the sum overflows, so reaching it is treated as a stream
  // too large.
  if (Pos == INT64_MAX) throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
  if (Pos > FSize) {
    if (Pos > FCapacity) {
      // The source may lie in our own block, which the growth moves.
      const Byte* Src = static_cast<const Byte*>(Buffer);
      // Remembers the source as an offset, because its address is no longer valid once the block
      // has moved.
      bool Inside = FMemory && Src >= FMemory && Src < FMemory + FCapacity;
      std::ptrdiff_t Offset = Inside ? Src - FMemory : 0;
      // Pos is above FSize here, so Realloc takes its rounding branch and leaves room for further
      // small writes.
      SetCapacity(Pos);
      if (Inside) Buffer = FMemory + Offset;
    }
    // A gap between the old end and the position reads as zeros.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    FSize = Pos;
  }
  // memmove, because a source inside the block may overlap the target.
  std::memmove(FMemory + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = Pos;
  return Count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
  Stream->SetPosition(0);
  Int64 Count = Stream->Size();
  // Sizes the block first so that the read below can go straight into it. The old content is
  // already lost if that read then fails.
  SetSize(Count);
  FPosition = 0;
  if (Count > 0) Stream->ReadBuffer(FMemory, Count);
}

void TMemoryStream::LoadFromFile(const UnicodeString& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&File);
}

// ---------------------------------------------------------------------------------------------
TBytesStream::TBytesStream(TBytes ABytes) : FBytes(std::move(ABytes)) {
  // The array stays the owner and FMemory only points into it, so each resize of FBytes has to be
  // followed by a new SetPointer, as SetCapacity does.
  SetPointer(FBytes.data(), static_cast<Int64>(FBytes.size()));
  FCapacity = static_cast<Int64>(FBytes.size());
}

TBytesStream::~TBytesStream() {
  // Before the base destructor, which would free the block as its own.
  Clear();
}

void* TBytesStream::Realloc(Int64& NewCapacity) {
  if (NewCapacity < 0) NewCapacity = 0;
  if (static_cast<UInt64>(NewCapacity) > FBytes.max_size())
    throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
  try {
    // Sizes the array to exactly the requested capacity, without the stepwise rounding of the base
    // class, so FCapacity equals the array's length.
    FBytes.resize(static_cast<std::size_t>(NewCapacity));
  } catch (const std::bad_alloc&) {
    throw EStreamError(UnicodeString(SysConst::SMemoryStreamError));
  }
  return FBytes.empty() ? nullptr : FBytes.data();
}

// ---------------------------------------------------------------------------------------------
TStringStream::TStringStream() : TStringStream(UnicodeString(), TEncoding::Default(), false) {}

TStringStream::TStringStream(const UnicodeString& AString)
    : TStringStream(AString, TEncoding::Default(), false) {}

TStringStream::TStringStream(const UnicodeString& AString, TEncoding* AEncoding, bool AOwnsEncoding)
    : FEncoding(AEncoding ? AEncoding : TEncoding::Default()), FOwnsEncoding(AEncoding && AOwnsEncoding) {
  try {
    WriteString(AString);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so an owned encoding is
    // released here.
    if (FOwnsEncoding) TEncoding::FreeEncoding(FEncoding);
    throw;
  }
  // WriteString left the position at the end; reading should begin with the first byte.
  FPosition = 0;
}

TStringStream::TStringStream(const UnicodeString& AString, Integer ACodePage)
    : TStringStream(AString, TEncoding::GetEncoding(ACodePage), true) {}

TStringStream::TStringStream(TBytes ABytes)
    : TBytesStream(std::move(ABytes)), FEncoding(TEncoding::Default()) {}

TStringStream::~TStringStream() {
  if (FOwnsEncoding) TEncoding::FreeEncoding(FEncoding);
}

UnicodeString TStringStream::DataString() const {
  if (FSize <= 0) return {};
  return FEncoding->GetString(FMemory, static_cast<Integer>(std::min<Int64>(FSize, INT_MAX)));
}

// Count is in bytes, not characters, and is cut to what remains: asking for 10 at position 3 of 5
// decodes 2. A count that ends inside a multi-byte character splits it.
UnicodeString TStringStream::ReadString(Integer Count) {
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return {};
  Integer Len = static_cast<Integer>(std::min<Int64>(Count, FSize - FPosition));
  UnicodeString Result = FEncoding->GetString(FMemory + FPosition, Len);
  FPosition += Len;
  return Result;
}

void TStringStream::WriteString(const UnicodeString& AString) {
  TBytes Bytes = FEncoding->GetBytes(AString);
  if (!Bytes.empty()) WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
}

// ---------------------------------------------------------------------------------------------
Int64 THandleStream::Read(void* Buffer, Int64 Count) {
  if (Count <= 0) return 0;
  Integer N = FileRead(FHandle, Buffer, static_cast<Cardinal>(std::min<Int64>(Count, MaxTransfer)));
  if (N >= 0) return N;
  // The caller sees 0 both for an error and for the end of the file; FLastError keeps the reason
  // and is not cleared by a later success.
  FLastError = errno;
  return 0;
}

Int64 THandleStream::Write(const void* Buffer, Int64 Count) {
  if (Count <= 0) return 0;
  Integer N = FileWrite(FHandle, Buffer, static_cast<Cardinal>(std::min<Int64>(Count, MaxTransfer)));
  if (N >= 0) return N;
  FLastError = errno;
  return 0;
}

Int64 THandleStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  return FileSeek(FHandle, Offset, static_cast<Integer>(Origin));
}

Int64 THandleStream::GetSize() {
  struct stat St;
  // For a regular file the system knows the size, so the position need not move; other descriptors
  // fall back to seeking.
  if (::fstat(Descriptor(FHandle), &St) == 0 && S_ISREG(St.st_mode)) return St.st_size;
  return TStream::GetSize();
}

// Cuts the file or extends it with zeros, then moves the position to the new end, unlike
// TMemoryStream, which moves it only when it lies beyond the new size.
void THandleStream::SetSize(Int64 NewSize) {
  int Result;
  do
    Result = ::ftruncate(Descriptor(FHandle), static_cast<off_t>(NewSize));
  while (Result < 0 && errno == EINTR);
  if (Result < 0) RaiseLastOSError(errno);
  Seek(NewSize, soBeginning);
}

// ---------------------------------------------------------------------------------------------
int TFileDescriptor::Close() noexcept {
  if (FFd < 0) return 0;
  // Linux frees the descriptor also when close fails with EINTR: closing again could close a
  // descriptor another thread has just been given.
  const int R = ::close(FFd);
  // Cleared whether or not close succeeded, so a second call returns 0 and touches nothing.
  FFd = -1;
  return R;
}

// ---------------------------------------------------------------------------------------------
TFileStream::TFileStream(const UnicodeString& AFileName, Word Mode)
    : TFileStream(AFileName, Mode, DefaultFileRights) {}

TFileStream::TFileStream(const UnicodeString& AFileName, Word Mode, Cardinal Rights)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName) {
  // Compares all bits of fmCreate, so a mode that shares only some of them still opens an existing
  // file.
  bool Create = (Mode & fmCreate) == fmCreate;
  FHandle = Create ? FileCreate(AFileName, Rights) : FileOpen(AFileName, Mode);
  if (FHandle == INVALID_HANDLE_VALUE) {
    // Saved at once, because building the message calls functions that may change errno, such as
    // getcwd in ExpandFileName.
    int Error = errno;
    UnicodeString Reason = SysErrorMessage(Error);
    UnicodeString Name = ExpandFileName(AFileName);
    if (Create) throw EFCreateError(SysConst::SFCreateErrorEx, {Name, Reason});
    throw EFOpenError(SysConst::SFOpenErrorEx, {Name, Reason});
  }
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) FileClose(FHandle);
}
