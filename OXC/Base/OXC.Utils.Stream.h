// Stream wrappers (forwarding, buffered, read-only window) and the routines that read and write the
// little-endian binary forms of the system's own stored formats: strings with a 16-bit length,
// size-prefixed chunks and the self-describing Variant record.
//
// Variant record: one code byte, then its payload.
//   00 Null | 01 array: count as an integer record, then each element | 02 int8 | 03 int16 |
//   04 int32 | 05 double | 06 word N + N UTF-16 units | 08 False | 09 True | 0D Empty |
//   0F single | 10 currency as a single | 11 date as a double | 13 int64
// Integers of up to 32 bits take the smallest of 02, 03, 04 (a LongWord as its low 32 bits, signed).
// A one-element array is written as that element alone, an array without elements as a count of 0.
#pragma once

#include "OXC/Base/OXC.Classes.ByteBuffer.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

namespace OXCStreamConst {
inline constexpr const char16_t* SCannotModifyReadOnlyStream = u"You cannot modify read-only stream";
inline constexpr const char16_t* SUnsupportedVariantType = u"Unsupported Variant Type";
inline constexpr const char16_t* SStreamEndWriteChunk = u"StreamEndWriteChunk: %d, %d, %d";
}  // namespace OXCStreamConst

OXC_EXCEPTION(EOXCCannotModifyReadOnlyStream, EInvalidOperation)

// ---------------------------------------------------------------------------------------------
// Forwards everything to the wrapped stream, which it frees when it owns it.
class TOXCStreamWrapper : public TStream {
  OXC_CLASS(TOXCStreamWrapper, TStream)
 public:
  // A nil stream raises EArgumentNilException.
  TOXCStreamWrapper(TStream* AStream, Boolean AOwnsStream = false);
  ~TOXCStreamWrapper() override;

  Int64 GetSize() override { return FStream->Size(); }
  void SetSize(Int64 NewSize) override { FStream->SetSize(NewSize); }
  Int64 Read(void* Buffer, Int64 Count) override { return FStream->Read(Buffer, Count); }
  Int64 Write(const void* Buffer, Int64 Count) override { return FStream->Write(Buffer, Count); }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override { return FStream->Seek(Offset, Origin); }

  TStream* Stream() const noexcept { return FStream; }
  Boolean OwnsStream() const noexcept { return FOwnsStream; }
  void SetOwnsStream(Boolean Value) noexcept { FOwnsStream = Value; }

 protected:
  TStream* FStream;
  Boolean FOwnsStream;
};

// Serves reads and writes from one window of the wrapped stream. The first window is loaded from
// position 0 at once, whatever position the wrapped stream had. Written bytes stay in the buffer
// until the window moves, Flush is called or the stream is destroyed: flush before using the wrapped
// stream directly.
class TOXCBufferedStream : public TOXCStreamWrapper {
  OXC_CLASS(TOXCBufferedStream, TOXCStreamWrapper)
 public:
  static constexpr Integer DefaultBufferSize = 262144;
  static constexpr Integer MinBufferSize = 1024;

  // A BufferSize below 1,024 takes the default of 256 KiB.
  TOXCBufferedStream(TStream* AStream, Boolean AOwnsStream = false, Integer BufferSize = 0);
  // Flushes; a failing write cannot leave a destructor, so callers that must know call Flush first.
  ~TOXCBufferedStream() override;

  Int64 GetSize() override;
  // Goes straight to the wrapped stream, after the pending bytes have been written there; the
  // window loses what lies past the new end.
  void SetSize(Int64 NewSize) override;
  // Requests of 64 KiB (or the buffer's size, when smaller) or more that the window cannot serve
  // are read straight into Buffer, after pending bytes are flushed; the window stays.
  Int64 Read(void* Buffer, Int64 Count) override;
  // Always takes all Count bytes; errors of the wrapped stream show when the buffer is written.
  Int64 Write(const void* Buffer, Int64 Count) override;
  // Clamped to 0..size: the stream cannot be positioned past its end.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;

  // Writes the pending bytes to the wrapped stream (EWriteError when it refuses them).
  void Flush();

  const TOXCByteBuffer& Buffer() const noexcept { return *FBuffer; }
  Int64 BufferPosition() const noexcept { return FBufferPosition; }
  Boolean Modified() const noexcept { return FModified; }

 protected:
  // Flush, then load the window that starts at the position.
  void Refill();

 private:
  TOwned<TOXCByteBuffer> FBuffer;
  Int64 FBufferPosition = 0;
  Boolean FModified = false;
  Int64 FPosition = 0;
};

// A read-only window of the wrapped stream. Each read repositions the wrapped stream under the
// window's own lock; two windows over one stream must not be read from different threads at once.
class TOXCSubStream : public TOXCStreamWrapper {
  OXC_CLASS(TOXCSubStream, TOXCStreamWrapper)
 public:
  // Offset is clamped to the wrapped stream's size, Size to what lies after Offset.
  TOXCSubStream(TStream* AStream, Int64 AOffset, Int64 ASize, Boolean AOwnsStream = false);
  ~TOXCSubStream() override;

  Int64 GetSize() override { return FSize; }
  // Both raise EOXCCannotModifyReadOnlyStream.
  void SetSize(Int64 NewSize) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Read(void* Buffer, Int64 Count) override;
  // Clamped to 0..Size.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;

  Int64 Offset() const noexcept { return FOffset; }

 private:
  TOwned<TOXCCriticalSection> FLock;
  Int64 FOffset = 0;
  Int64 FPosition = 0;
  Int64 FSize = 0;
};

// ---------------------------------------------------------------------------------------------
// Whole streams.

// The same object: true without reading; else the same size and bytes. Both positions are kept.
Boolean oxStreamCompare(TStream* A, TStream* B);
// Count bytes from Source's position (nothing for Count <= 0), in steps of at most 61,440 bytes.
// A short Source raises EReadError.
void oxStreamCopy(TStream* Target, TStream* Source, Int64 Count);
void oxStreamCopy(TStream* Target, TStream* Source, Int64 Position, Int64 Count);
// The whole Source from its start.
void oxStreamCopy(TStream* Target, TStream* Source);
// Target becomes empty, then a copy of the whole Source.
void oxStreamAssign(TStream* Target, TStream* Source);
// A new memory stream of Count bytes read from Source, positioned at its start.
TOwned<TMemoryStream> oxStreamReadMemoryStream(TStream* Source, Int64 Count);

// ---------------------------------------------------------------------------------------------
// Reading. A stream that ends too early raises EReadError; nothing is allocated for more bytes
// than the stream actually gives.
Word oxStreamReadWord(TStream* Stream);
// N UTF-16 units; empty for N < 1.
UnicodeString oxStreamReadString(TStream* Stream, Integer N);
inline WideString oxStreamReadWideString(TStream* Stream, Integer N) {
  return oxStreamReadString(Stream, N);
}
// N bytes of the system ANSI code page; empty for N < 1.
AnsiString oxStreamReadAnsiString(TStream* Stream, Integer N);
// A word N, then N units or bytes.
WideString oxStreamReadWideStringWithLength(TStream* Stream);
AnsiString oxStreamReadAnsiStringWithLength(TStream* Stream);
// One Variant record. Unknown codes raise EReadError "Unsupported Variant Type"; an array count
// that is negative, larger than the stream can hold, or arrays nested deeper than
// MaxVariantArrayDepth raise EReadError.
void oxStreamReadVariant(TStream* Stream, Variant& Value);

// How deeply Variant arrays may nest in a record, when writing and when reading.
inline constexpr Integer MaxVariantArrayDepth = 64;

// ---------------------------------------------------------------------------------------------
// Writing.
void oxStreamWriteWord(TStream* Stream, Word Value);
void oxStreamWriteInt32(TStream* Stream, Integer Value);
// Returns the count of bytes written (nothing for an empty array).
Integer oxStreamWriteBytes(TStream* Stream, const TBytes& Bytes);
// The encoding's byte-order mark (UTF-16 LE's for nil); returns its length.
Integer oxStreamWritePreamble(TStream* Stream, TEncoding* Encoding);
// The text in the encoding, or as raw UTF-16 LE units for nil; no length, no mark. Returns the
// bytes written.
Integer oxStreamWriteString(TStream* Stream, const UnicodeString& Text, TEncoding* Encoding);
Integer oxStreamWriteAnsiString(TStream* Stream, const AnsiString& AnsiText);
// A word N, then the N units or bytes; returns the bytes written as a 16-bit number. A text of
// 65,536 units or bytes or more does not fit the length: EWriteError, and nothing is written.
Word oxStreamWriteWideStringWithLength(TStream* Stream, const WideString& Text);
Word oxStreamWriteAnsiStringWithLength(TStream* Stream, const AnsiString& AnsiText);
// One Variant record. Other Variant types raise EWriteError "Unsupported Variant Type", and so
// do strings too long for their 16-bit length (before anything of the value is written).
void oxStreamWriteVariant(TStream* Stream, const Variant& Value);

// ---------------------------------------------------------------------------------------------
// Chunks: ID (int32), Size (int32, the content after these 8 bytes), content.

// Writes ID and a placeholder size; Start is the position after them.
void oxStreamBeginWriteChunk(TStream* Stream, Integer ID, Int64& Start);
// Patches the size and leaves the stream at the chunk's end. A size of 2,147,483,647 or more, or
// a position before the chunk's content, raises EInvalidOperation
// "StreamEndWriteChunk: %d, %d, %d" (size, position, start).
void oxStreamEndWriteChunk(TStream* Stream, Int64 Start);
