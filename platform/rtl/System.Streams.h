// Streams of the run-time: the stream base, memory, bytes, string, handle and file streams, and the
// plain file-handle routines they stand on.
#pragma once

#include <type_traits>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

class TEncoding;

// ---------------------------------------------------------------------------------------------
// File handles: POSIX file descriptors carried in the platform's handle type.
using THandle = NativeUInt;
inline constexpr THandle INVALID_HANDLE_VALUE = static_cast<THandle>(-1);

// Open modes: access in the low two bits, sharing in bits 4 to 7, fmCreate on its own. Sharing
// is accepted and ignored: POSIX has no share modes.
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmShareCompat = 0x0000;
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;
inline constexpr Word fmCreate = 0xFF00;

// Access rights of created files (before the umask).
inline constexpr Cardinal DefaultFileRights = 0666;

// File names are UTF-16 and passed to the system as UTF-8. Failures return INVALID_HANDLE_VALUE
// or -1 and leave errno set. Directories are never opened as files.
THandle FileOpen(const UnicodeString& FileName, Cardinal Mode);
THandle FileCreate(const UnicodeString& FileName, Cardinal Rights = DefaultFileRights);
Integer FileRead(THandle Handle, void* Buffer, Cardinal Count);
Integer FileWrite(THandle Handle, const void* Buffer, Cardinal Count);
// Origin 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
Int64 FileSeek(THandle Handle, Int64 Offset, Integer Origin);
void FileClose(THandle Handle);
// A regular file (or a link to one) exists under the name.
bool FileExists(const UnicodeString& FileName);
// The name made absolute against the current folder; absolute names stay as they are.
UnicodeString ExpandFileName(const UnicodeString& FileName);

// The input is damaged: EReadError with the stream read error text, as a short ReadBuffer raises.
// Every reader of stored forms raises this for lengths, counts and codes that cannot be right.
[[noreturn]] void RaiseReadError();

// ---------------------------------------------------------------------------------------------
enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

// The stream base. Read and Write move up to Count bytes and return how many moved; the Buffer
// forms raise when fewer bytes move than asked for.
class TStream : public TObject {
  OXC_CLASS(TStream, TObject)
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  virtual Int64 Read(void* Buffer, Int64 Count) = 0;
  virtual Int64 Write(const void* Buffer, Int64 Count) = 0;
  virtual Int64 Seek(Int64 Offset, TSeekOrigin Origin) = 0;
  // By default found by seeking to the end and back.
  virtual Int64 GetSize();
  // Does nothing by default: streams that can change their size override it.
  virtual void SetSize(Int64 NewSize);

  Int64 Size() { return GetSize(); }
  Int64 Position() { return Seek(0, soCurrent); }
  void SetPosition(Int64 Pos) { Seek(Pos, soBeginning); }

  // EReadError / EWriteError when fewer than Count bytes move; a negative Count raises too.
  void ReadBuffer(void* Buffer, Int64 Count);
  void WriteBuffer(const void* Buffer, Int64 Count);
  // Bytes from Offset of the array; the range must lie inside it (EArgumentOutOfRangeException).
  void ReadBuffer(TBytes& Buffer, Integer Offset, Integer Count);
  void WriteBuffer(const TBytes& Buffer, Integer Offset, Integer Count);
  void WriteBuffer(const TBytes& Buffer) { WriteBuffer(Buffer, 0, static_cast<Integer>(Buffer.size())); }

  // Values of trivially copyable types, in memory order: Read/WriteData report the bytes moved,
  // Read/WriteBufferData raise like the Buffer forms.
  template <class T>
  requires std::is_trivially_copyable_v<T> Int64 ReadData(T& Value) { return Read(&Value, sizeof(T)); }
  template <class T>
  requires std::is_trivially_copyable_v<T> Int64 WriteData(const T& Value) {
    return Write(&Value, sizeof(T));
  }
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void ReadBufferData(T& Value) { ReadBuffer(&Value, sizeof(T)); }
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void WriteBufferData(const T& Value) { WriteBuffer(&Value, sizeof(T)); }

  // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  // Returns the bytes copied. A negative Count or a short Source raises EReadError.
  Int64 CopyFrom(TStream* Source, Int64 Count);
  // Moves the position forward by up to Amount bytes, never past the end; returns the move.
  Int64 Skip(Int64 Amount);
};

// ---------------------------------------------------------------------------------------------
// A stream over a block of memory. The position may be set anywhere, also before 0 or past the
// end: reads there return nothing, and writes past the end grow the stream.
class TCustomMemoryStream : public TStream {
  OXC_CLASS(TCustomMemoryStream, TStream)
 public:
  Int64 Read(void* Buffer, Int64 Count) override;
  // The block is someone else's and has a fixed size: nothing is written.
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 GetSize() override { return FSize; }

  void* Memory() const noexcept { return FMemory; }
  void SaveToStream(TStream* Stream);
  void SaveToFile(const UnicodeString& FileName);

 protected:
  // Points the stream at a block it does not own; the position is kept.
  void SetPointer(void* Ptr, Int64 Size) {
    FMemory = static_cast<Byte*>(Ptr);
    FSize = Size;
  }
  Byte* FMemory = nullptr;
  Int64 FSize = 0;
  Int64 FPosition = 0;
};

// A growable memory stream that owns its block. The capacity grows in steps of 8 KiB.
class TMemoryStream : public TCustomMemoryStream {
  OXC_CLASS(TMemoryStream, TCustomMemoryStream)
 public:
  static constexpr Int64 MemoryDelta = 0x2000;

  TMemoryStream() = default;
  ~TMemoryStream() override;

  Int64 Write(const void* Buffer, Int64 Count) override;
  // Keeps the content up to the new size; bytes added are 0. A position past the new end moves
  // to the end.
  void SetSize(Int64 NewSize) override;

  Int64 Capacity() const noexcept { return FCapacity; }
  void SetCapacity(Int64 NewCapacity);
  // Frees the block: size, capacity and position become 0.
  void Clear();
  // The whole of Stream from its start replaces the content; the position becomes 0.
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const UnicodeString& FileName);

 protected:
  // Resizes the block to hold at least NewCapacity bytes and returns it; NewCapacity becomes the
  // capacity actually held. Raises EStreamError when memory runs out.
  virtual void* Realloc(Int64& NewCapacity);

  Int64 FCapacity = 0;
};

// A memory stream whose block is a byte array. Bytes() holds Capacity() bytes, of which the first
// Size() are the content.
class TBytesStream : public TMemoryStream {
  OXC_CLASS(TBytesStream, TMemoryStream)
 public:
  TBytesStream() = default;
  explicit TBytesStream(TBytes ABytes);
  ~TBytesStream() override;

  const TBytes& Bytes() const noexcept { return FBytes; }

 protected:
  void* Realloc(Int64& NewCapacity) override;

 private:
  TBytes FBytes;
};

// A bytes stream holding text in an encoding (the default one unless given).
class TStringStream : public TBytesStream {
  OXC_CLASS(TStringStream, TBytesStream)
 public:
  TStringStream();
  explicit TStringStream(const UnicodeString& AString);
  // With OwnsEncoding the stream frees the encoding, unless it is a standard one.
  TStringStream(const UnicodeString& AString, TEncoding* AEncoding, bool AOwnsEncoding = true);
  TStringStream(const UnicodeString& AString, Integer ACodePage);
  explicit TStringStream(TBytes ABytes);
  ~TStringStream() override;

  TEncoding* Encoding() const noexcept { return FEncoding; }
  // The whole content decoded.
  UnicodeString DataString() const;
  // Decodes up to Count bytes from the position and moves past them.
  UnicodeString ReadString(Integer Count);
  // Encodes the text and writes it at the position.
  void WriteString(const UnicodeString& AString);

 private:
  TEncoding* FEncoding = nullptr;
  bool FOwnsEncoding = false;
};

// Owns one file descriptor and closes it when it goes, unless it was handed on. -1 holds none.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int AFd = -1) noexcept : FFd(AFd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const noexcept { return FFd; }
  // Gives the descriptor up without closing it, once another owner has taken it.
  int Release() noexcept {
    const int Fd = FFd;
    FFd = -1;
    return Fd;
  }
  // Closes the descriptor held and takes AFd.
  void Reset(int AFd) noexcept {
    Close();
    FFd = AFd;
  }
  // The result of close: a failing close can mean lost data, which a save must report. The
  // descriptor is gone either way.
  int Close() noexcept;

 private:
  int FFd;
};

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
  OXC_CLASS(THandleStream, TStream)
 public:
  explicit THandleStream(THandle AHandle) : FHandle(AHandle) {}

  // A failing system call moves nothing and keeps its reason in LastError.
  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  // -1 when the system refuses the position (before the start, or not seekable).
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 GetSize() override;
  // Truncates or extends the file and leaves the position at the new size; EOSError on failure.
  void SetSize(Int64 NewSize) override;

  THandle Handle() const noexcept { return FHandle; }
  // The system's error (errno) of the last read or write that failed, 0 while none has: the read
  // and write errors that ReadBuffer and WriteBuffer raise cannot carry it, file errors need it.
  int LastError() const noexcept { return FLastError; }

 protected:
  THandle FHandle;

 private:
  int FLastError = 0;
};

// A file opened by name; it closes its descriptor when destroyed.
class TFileStream : public THandleStream {
  OXC_CLASS(TFileStream, THandleStream)
 public:
  // fmCreate creates or truncates; otherwise an existing file is opened with the access of the
  // mode's low bits. EFCreateError / EFOpenError name the file and the system's reason.
  TFileStream(const UnicodeString& AFileName, Word Mode);
  TFileStream(const UnicodeString& AFileName, Word Mode, Cardinal Rights);
  ~TFileStream() override;

  const UnicodeString& FileName() const noexcept { return FFileName; }

 private:
  UnicodeString FFileName;
};
