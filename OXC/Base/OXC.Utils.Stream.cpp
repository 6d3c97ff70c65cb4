#include "OXC/Base/OXC.Utils.Stream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "platform/rtl/System.Scope.h"

// The stored forms are little-endian; values are moved in memory order.
static_assert(std::endian::native == std::endian::little, "the stream forms assume a little-endian host");

namespace {

using namespace OXCStreamConst;

// Position arithmetic that saturates instead of overflowing on absurd offsets.
Int64 AddClamped(Int64 A, Int64 B) {
  Int64 R;
  if (__builtin_add_overflow(A, B, &R)) return B > 0 ? INT64_MAX : INT64_MIN;
  return R;
}

// Where a seek of a stream of Size bytes lands: from the origin, kept within 0 to Size.
Int64 ClampedSeekTarget(Int64 Offset, TSeekOrigin Origin, Int64 Position, Int64 Size) {
  Int64 Target = Offset;
  if (Origin == soCurrent)
    Target = AddClamped(Position, Offset);
  else if (Origin == soEnd)
    Target = AddClamped(Size, Offset);
  return std::clamp<Int64>(Target, 0, Size);
}

// Reads of this size or more are served by the wrapped stream itself, past the buffer: a copy
// through it would only cost time.
constexpr Int64 DirectReadSize = 65536;

// The bytes the stream still holds after its position, or -1 when it cannot tell.
Int64 BytesLeft(TStream* Stream) {
  Int64 Size = Stream->Size();
  Int64 Here = Stream->Position();
  if (Size < 0 || Here < 0) return -1;
  return Size > Here ? Size - Here : 0;
}

// Reads N elements into Out in steps, so that a damaged length takes no more memory than the
// stream really gives before it runs out.
template <class C>
void ReadElements(TStream* Stream, C& Out, Int64 N) {
  using E = typename C::value_type;
  constexpr Int64 Step = (Int64(1) << 20) / static_cast<Int64>(sizeof(E));
  Out.clear();
  for (Int64 Done = 0; Done < N;) {
    Int64 Take = std::min(Step, N - Done);
    Out.resize(static_cast<std::size_t>(Done + Take));
    Stream->ReadBuffer(Out.data() + Done, Take * static_cast<Int64>(sizeof(E)));
    Done += Take;
  }
}

template <class T>
T ReadValue(TStream* Stream) {
  T Value;
  Stream->ReadBuffer(&Value, sizeof(T));
  return Value;
}

// A 16-bit length refuses what it cannot count instead of cutting it.
void CheckShortLength(std::size_t Length) {
  if (Length > 0xFFFF) throw EWriteError(UnicodeString(SysConst::SWriteError));
}

// ---------------------------------------------------------------------------------------------
// Variant records are encoded into memory first, so that a value that cannot be written leaves
// nothing half-written in the stream.
class TVariantEncoder {
 public:
  TBytes Bytes;

  void Put(const Variant& V, Integer Depth) {
    const TVarType T = V.VType();
    if (T & varArray) {
      PutArray(V, Depth);
      return;
    }
    switch (T & varTypeMask) {
      case varNull:
        Code(0);
        break;
      case varEmpty:
        Code(13);
        break;
      case varBoolean:
        Code(V.AsBoolean() ? 9 : 8);
        break;
      case varShortInt:
      case varByte:
      case varSmallint:
      case varWord:
      case varInteger:
        PutInteger(V.AsInteger());
        break;
      case varLongWord:
        PutInteger(static_cast<Integer>(V.AsCardinal()));
        break;
      case varInt64:
        Code(19);
        Raw(V.AsInt64());
        break;
      case varSingle:
        Code(15);
        Raw(V.AsSingle());
        break;
      case varDouble:
        Code(5);
        Raw(V.AsDouble());
        break;
      case varCurrency:
        Code(16);
        Raw(static_cast<Single>(V.AsCurrency().ToDouble()));
        break;
      case varDate:
        Code(17);
        Raw(V.AsDateTime());
        break;
      case varUString:
      case varOleStr:
      case varString: {
        const UnicodeString S = V.AsString();
        CheckShortLength(S.size());
        Code(6);
        Raw(static_cast<Word>(S.size()));
        Append(S.data(), S.size() * sizeof(Char));
        break;
      }
      default:
        throw EWriteError(UnicodeString(SUnsupportedVariantType));
    }
  }

 private:
  void Code(Byte C) { Bytes.push_back(C); }
  void Append(const void* P, std::size_t N) {
    const Byte* B = static_cast<const Byte*>(P);
    Bytes.insert(Bytes.end(), B, B + N);
  }
  template <class T>
  void Raw(T Value) {
    Append(&Value, sizeof(T));
  }

  // The smallest of the three integer codes that holds the value.
  void PutInteger(Integer Value) {
    if (Value >= -128 && Value <= 127) {
      Code(2);
      Raw(static_cast<ShortInt>(Value));
    } else if (Value >= -32768 && Value <= 32767) {
      Code(3);
      Raw(static_cast<SmallInt>(Value));
    } else {
      Code(4);
      Raw(Value);
    }
  }

  void PutArray(const Variant& V, Integer Depth) {
    if (VarArrayDimCount(V) != 1 || Depth >= MaxVariantArrayDepth)
      throw EWriteError(UnicodeString(SUnsupportedVariantType));
    const Integer Low = VarArrayLowBound(V, 1);
    const Integer High = VarArrayHighBound(V, 1);
    if (Low == High) {
      // Stored as the plain value: it reads back as that value, not as an array.
      Put(V[Low], Depth);
      return;
    }
    const Int64 Count = High < Low ? 0 : static_cast<Int64>(High) - Low + 1;
    if (Count > MaxInt) throw EWriteError(UnicodeString(SUnsupportedVariantType));
    Code(1);
    PutInteger(static_cast<Integer>(Count));
    for (Int64 I = Low; I <= High; ++I)
      Put(V[static_cast<Integer>(I)], Depth + 1);
  }

  static constexpr Int64 MaxInt = INT32_MAX;
};

void ReadVariantRecord(TStream* Stream, Variant& Value, Integer Depth) {
  Value.Clear();
  switch (ReadValue<Byte>(Stream)) {
    case 0:
      Value = Null();
      break;
    case 1: {
      if (Depth >= MaxVariantArrayDepth) throw EReadError(UnicodeString(SUnsupportedVariantType));
      Variant CountValue;
      ReadVariantRecord(Stream, CountValue, Depth + 1);
      Int64 Count;
      try {
        Count = CountValue.AsInt64();
      } catch (const Exception&) {
        RaiseReadError();
      }
      // Every element takes at least one byte: a count the stream cannot hold is damage.
      Int64 Left = BytesLeft(Stream);
      if (Count < 0 || Count > INT32_MAX || (Left >= 0 && Count > Left)) RaiseReadError();
      // Elements are collected as they are read, so that memory follows the bytes really there
      // even where the stream cannot tell its size.
      std::vector<Variant> Items;
      Items.reserve(static_cast<std::size_t>(std::min<Int64>(Count, 4096)));
      for (Int64 I = 0; I < Count; ++I)
        ReadVariantRecord(Stream, Items.emplace_back(), Depth + 1);
      Value = VarArrayOf(Items);
      break;
    }
    case 2:
      Value = Variant(static_cast<signed char>(ReadValue<ShortInt>(Stream)));
      break;
    case 3:
      Value = Variant(static_cast<short>(ReadValue<SmallInt>(Stream)));
      break;
    case 4:
      Value = Variant(static_cast<int>(ReadValue<Integer>(Stream)));
      break;
    case 5:
      Value = Variant(ReadValue<Double>(Stream));
      break;
    case 6:
      Value = Variant(oxStreamReadWideStringWithLength(Stream));
      break;
    case 8:
      Value = Variant(false);
      break;
    case 9:
      Value = Variant(true);
      break;
    case 13:
      break;
    case 15:
      Value = Variant(ReadValue<Single>(Stream));
      break;
    case 16: {
      // The amount times 10,000, rounded, is the scaled value; one that no currency holds is damage.
      Currency C;
      if (!Currency::TryFromDouble(static_cast<Double>(ReadValue<Single>(Stream)), C)) RaiseReadError();
      Value = Variant(C);
      break;
    }
    case 17:
      Value = Variant::FromDateTime(ReadValue<Double>(Stream));
      break;
    case 19:
      Value = Variant(static_cast<long long>(ReadValue<Int64>(Stream)));
      break;
    default:
      throw EReadError(UnicodeString(SUnsupportedVariantType));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCStreamWrapper

TOXCStreamWrapper::TOXCStreamWrapper(TStream* AStream, Boolean AOwnsStream)
    : FStream(AStream), FOwnsStream(AOwnsStream) {
  if (!AStream) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
}

TOXCStreamWrapper::~TOXCStreamWrapper() {
  if (FOwnsStream) FreeObject(FStream);
}

// ---------------------------------------------------------------------------------------------
// TOXCBufferedStream

TOXCBufferedStream::TOXCBufferedStream(TStream* AStream, Boolean AOwnsStream, Integer BufferSize)
    : TOXCStreamWrapper(AStream, AOwnsStream),
      FBuffer(CreateObject<TOXCByteBuffer>(BufferSize < MinBufferSize ? DefaultBufferSize : BufferSize)) {
  Refill();
}

TOXCBufferedStream::~TOXCBufferedStream() {
  try {
    Flush();
  } catch (...) {
    // Nothing can leave a destructor; Flush is public for callers that must see the error.
  }
}

void TOXCBufferedStream::Flush() {
  if (!FModified) return;
  FModified = false;
  FStream->Seek(FBufferPosition, soBeginning);
  FStream->WriteBuffer(FBuffer->Data(), FBuffer->Used());
}

void TOXCBufferedStream::Refill() {
  Flush();
  FBufferPosition = FPosition;
  FStream->Seek(FBufferPosition, soBeginning);
  // Filled as far as the stream goes, also from streams that give short reads.
  Byte* Data = FBuffer->Data();
  const Int64 Capacity = FBuffer->Size();
  Int64 Got = 0;
  while (Got < Capacity) {
    Int64 N = FStream->Read(Data + Got, Capacity - Got);
    if (N <= 0) break;
    Got += N;
  }
  FBuffer->SetUsed(static_cast<Integer>(Got));
  FModified = false;
}

Int64 TOXCBufferedStream::GetSize() {
  Int64 Result = FStream->Size();
  if (FModified) Result = std::max(Result, FBufferPosition + FBuffer->Used());
  return Result;
}

void TOXCBufferedStream::SetSize(Int64 NewSize) {
  // Pending bytes first, so that a later flush cannot grow the stream again past the new end.
  Flush();
  FStream->SetSize(NewSize);
  const Int64 Size = FStream->Size();
  if (FBufferPosition + FBuffer->Used() > Size)
    FBuffer->SetUsed(static_cast<Integer>(std::max<Int64>(Size - FBufferPosition, 0)));
  if (FPosition > Size) FPosition = std::max<Int64>(Size, 0);
}

Int64 TOXCBufferedStream::Read(void* Buffer, Int64 Count) {
  // Most requests are small and lie inside the window: one copy, none of the loop's tests.
  const Int64 Offset = FPosition - FBufferPosition;
  if (Count > 0 && Offset >= 0 && Count <= FBuffer->Used() - Offset) {
    std::memcpy(Buffer, FBuffer->Data() + Offset, static_cast<std::size_t>(Count));
    FPosition += Count;
    return Count;
  }
  Byte* Dest = static_cast<Byte*>(Buffer);
  Int64 Done = 0;
  while (Count > 0) {
    if (FPosition < FBufferPosition || FPosition >= FBufferPosition + FBuffer->Used()) {
      if (Count >= std::min<Int64>(FBuffer->Size(), DirectReadSize)) {
        // A large request gains nothing from the buffer: it goes straight into the caller's
        // memory, and the window stays as it was.
        Flush();
        FStream->Seek(FPosition, soBeginning);
        const Int64 N = FStream->Read(Dest + Done, Count);
        if (N <= 0) break;
        FPosition += N;
        Done += N;
        Count -= N;
        continue;
      }
      Refill();
      if (FBuffer->Used() == 0) break;
    }
    const Int64 Offset = FPosition - FBufferPosition;
    const Int64 N = std::min(Count, FBuffer->Used() - Offset);
    // The buffer is private, so the ranges never overlap; the plain copy keeps the caller's
    // memory in the cache, where streaming stores would push it out.
    std::memcpy(Dest + Done, FBuffer->Data() + Offset, static_cast<std::size_t>(N));
    FPosition += N;
    Done += N;
    Count -= N;
  }
  return Done;
}

Int64 TOXCBufferedStream::Write(const void* Buffer, Int64 Count) {
  if (Count <= 0) return 0;
  const Byte* Src = static_cast<const Byte*>(Buffer);
  Int64 Done = 0;
  while (Done < Count) {
    // A position past the valid bytes (the stream grew behind the window) also reloads, so that
    // no stale byte of the buffer fills the gap.
    if (FPosition < FBufferPosition || FPosition >= FBufferPosition + FBuffer->Size() ||
        FPosition > FBufferPosition + FBuffer->Used())
      Refill();
    const Int64 Offset = FPosition - FBufferPosition;
    const Int64 N = std::min(Count - Done, FBuffer->Size() - Offset);
    std::memcpy(FBuffer->Data() + Offset, Src + Done, static_cast<std::size_t>(N));
    FBuffer->SetUsed(static_cast<Integer>(std::max<Int64>(FBuffer->Used(), Offset + N)));
    FModified = true;
    FPosition += N;
    Done += N;
  }
  return Count;
}

Int64 TOXCBufferedStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  // The position never lies past the size, so asking for it needs no size.
  if (Offset == 0 && Origin == soCurrent) return FPosition;
  FPosition = ClampedSeekTarget(Offset, Origin, FPosition, std::max<Int64>(GetSize(), 0));
  return FPosition;
}

// ---------------------------------------------------------------------------------------------
// TOXCSubStream

TOXCSubStream::TOXCSubStream(TStream* AStream, Int64 AOffset, Int64 ASize, Boolean AOwnsStream)
    : TOXCStreamWrapper(AStream, AOwnsStream), FLock(CreateObject<TOXCCriticalSection>(this)) {
  const Int64 Total = std::max<Int64>(AStream->Size(), 0);
  FOffset = std::clamp<Int64>(AOffset, 0, Total);
  FSize = std::clamp<Int64>(ASize, 0, Total - FOffset);
}

TOXCSubStream::~TOXCSubStream() = default;

void TOXCSubStream::SetSize(Int64) {
  throw EOXCCannotModifyReadOnlyStream(UnicodeString(SCannotModifyReadOnlyStream));
}

Int64 TOXCSubStream::Write(const void*, Int64) {
  throw EOXCCannotModifyReadOnlyStream(UnicodeString(SCannotModifyReadOnlyStream));
}

Int64 TOXCSubStream::Read(void* Buffer, Int64 Count) {
  TOXCLockGuard Guard(*FLock);
  const Int64 N = std::min(Count, FSize - FPosition);
  if (N <= 0) return 0;
  FStream->Seek(FOffset + FPosition, soBeginning);
  const Int64 Got = FStream->Read(Buffer, N);
  if (Got <= 0) return 0;
  FPosition += Got;
  return Got;
}

Int64 TOXCSubStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  TOXCLockGuard Guard(*FLock);
  FPosition = ClampedSeekTarget(Offset, Origin, FPosition, FSize);
  return FPosition;
}

// ---------------------------------------------------------------------------------------------
// Whole streams

Boolean oxStreamCompare(TStream* A, TStream* B) {
  if (A == B) return true;
  if (!A || !B) return false;
  const Int64 Size = A->Size();
  if (Size != B->Size()) return false;
  if (A->Is<TCustomMemoryStream>() && B->Is<TCustomMemoryStream>()) {
    if (Size <= 0) return true;
    return std::memcmp(static_cast<TCustomMemoryStream*>(A)->Memory(),
                       static_cast<TCustomMemoryStream*>(B)->Memory(), static_cast<std::size_t>(Size)) == 0;
  }
  const Int64 PosA = A->Position();
  const Int64 PosB = B->Position();
  auto Compare = [&] {
    constexpr Int64 Block = 65535;
    std::vector<Byte> BufA(Block), BufB(Block);
    A->SetPosition(0);
    B->SetPosition(0);
    for (;;) {
      const Int64 NA = A->Read(BufA.data(), Block);
      const Int64 NB = B->Read(BufB.data(), Block);
      if (NA != NB) return false;
      if (NA <= 0) return true;
      if (std::memcmp(BufA.data(), BufB.data(), static_cast<std::size_t>(NA)) != 0) return false;
    }
  };
  TScopeExit Restore([&] {
    A->SetPosition(PosA);
    B->SetPosition(PosB);
  });
  return Compare();
}

void oxStreamCopy(TStream* Target, TStream* Source, Int64 Count) {
  if (Count <= 0) return;
  if (Target->Is<TMemoryStream>()) {
    // Grown once, but only by what the source can still give: a wrong count must not take
    // memory for bytes that never come.
    auto* Memory = static_cast<TMemoryStream*>(Target);
    const Int64 Left = BytesLeft(Source);
    const Int64 Wanted = AddClamped(Memory->Size(), std::min(Count, std::max<Int64>(Left, 0)));
    if (Wanted > Memory->Capacity()) Memory->SetCapacity(Wanted);
  }
  constexpr Int64 MaxBlock = 61440;
  std::vector<Byte> Block(static_cast<std::size_t>(std::min(Count, MaxBlock)));
  for (Int64 Left = Count; Left > 0;) {
    const Int64 N = std::min(Left, static_cast<Int64>(Block.size()));
    Source->ReadBuffer(Block.data(), N);
    Target->WriteBuffer(Block.data(), N);
    Left -= N;
  }
}

void oxStreamCopy(TStream* Target, TStream* Source, Int64 Position, Int64 Count) {
  Source->SetPosition(Position);
  oxStreamCopy(Target, Source, Count);
}

void oxStreamCopy(TStream* Target, TStream* Source) {
  Source->SetPosition(0);
  oxStreamCopy(Target, Source, Source->Size());
}

void oxStreamAssign(TStream* Target, TStream* Source) {
  // Emptying the target would empty the source too.
  if (Target == Source) return;
  Target->SetSize(0);
  Target->SetPosition(0);
  oxStreamCopy(Target, Source);
}

TOwned<TMemoryStream> oxStreamReadMemoryStream(TStream* Source, Int64 Count) {
  if (Count < 0) RaiseReadError();
  auto Result = MakeOwned<TMemoryStream>();
  oxStreamCopy(Result.get(), Source, Count);
  Result->SetPosition(0);
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Reading

Word oxStreamReadWord(TStream* Stream) {
  return ReadValue<Word>(Stream);
}

UnicodeString oxStreamReadString(TStream* Stream, Integer N) {
  UnicodeString Result;
  if (N >= 1) ReadElements(Stream, Result, N);
  return Result;
}

AnsiString oxStreamReadAnsiString(TStream* Stream, Integer N) {
  AnsiString Result;
  if (N >= 1) ReadElements(Stream, Result, N);
  return Result;
}

WideString oxStreamReadWideStringWithLength(TStream* Stream) {
  return oxStreamReadString(Stream, oxStreamReadWord(Stream));
}

AnsiString oxStreamReadAnsiStringWithLength(TStream* Stream) {
  return oxStreamReadAnsiString(Stream, oxStreamReadWord(Stream));
}

void oxStreamReadVariant(TStream* Stream, Variant& Value) {
  ReadVariantRecord(Stream, Value, 0);
}

// ---------------------------------------------------------------------------------------------
// Writing

void oxStreamWriteWord(TStream* Stream, Word Value) {
  Stream->WriteBuffer(&Value, sizeof(Value));
}

void oxStreamWriteInt32(TStream* Stream, Integer Value) {
  Stream->WriteBuffer(&Value, sizeof(Value));
}

Integer oxStreamWriteBytes(TStream* Stream, const TBytes& Bytes) {
  if (Bytes.empty()) return 0;
  Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return static_cast<Integer>(Bytes.size());
}

Integer oxStreamWritePreamble(TStream* Stream, TEncoding* Encoding) {
  return oxStreamWriteBytes(Stream, (Encoding ? Encoding : TEncoding::Unicode())->GetPreamble());
}

Integer oxStreamWriteString(TStream* Stream, const UnicodeString& Text, TEncoding* Encoding) {
  if (Encoding) return oxStreamWriteBytes(Stream, Encoding->GetBytes(Text));
  const Int64 Count = static_cast<Int64>(Text.size() * sizeof(Char));
  if (Count > 0) Stream->WriteBuffer(Text.data(), Count);
  return static_cast<Integer>(Count);
}

Integer oxStreamWriteAnsiString(TStream* Stream, const AnsiString& AnsiText) {
  if (!AnsiText.empty()) Stream->WriteBuffer(AnsiText.data(), static_cast<Int64>(AnsiText.size()));
  return static_cast<Integer>(AnsiText.size());
}

Word oxStreamWriteWideStringWithLength(TStream* Stream, const WideString& Text) {
  CheckShortLength(Text.size());
  const Word N = static_cast<Word>(Text.size());
  // One write for the length and the text, so that a refusing stream takes neither.
  TBytes Bytes(2 + std::size_t(N) * sizeof(Char));
  std::memcpy(Bytes.data(), &N, 2);
  if (N > 0) std::memcpy(Bytes.data() + 2, Text.data(), std::size_t(N) * sizeof(Char));
  Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return static_cast<Word>(2 * N + 2);
}

Word oxStreamWriteAnsiStringWithLength(TStream* Stream, const AnsiString& AnsiText) {
  CheckShortLength(AnsiText.size());
  const Word N = static_cast<Word>(AnsiText.size());
  TBytes Bytes(2 + std::size_t(N));
  std::memcpy(Bytes.data(), &N, 2);
  if (N > 0) std::memcpy(Bytes.data() + 2, AnsiText.data(), N);
  Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return static_cast<Word>(N + 2);
}

void oxStreamWriteVariant(TStream* Stream, const Variant& Value) {
  TVariantEncoder Encoder;
  Encoder.Put(Value, 0);
  Stream->WriteBuffer(Encoder.Bytes.data(), static_cast<Int64>(Encoder.Bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Chunks

void oxStreamBeginWriteChunk(TStream* Stream, Integer ID, Int64& Start) {
  const Integer Header[2] = {ID, 0};
  Stream->WriteBuffer(Header, sizeof(Header));
  Start = Stream->Position();
}

void oxStreamEndWriteChunk(TStream* Stream, Int64 Start) {
  const Int64 Position = Stream->Position();
  Int64 Size;
  if (__builtin_sub_overflow(Position, Start, &Size)) Size = INT64_MAX;
  if (Size >= 0x7FFFFFFF || Size < 0 || Start < 4)
    throw EInvalidOperation(UnicodeString(OXCStreamConst::SStreamEndWriteChunk), {Size, Position, Start});
  Stream->SetPosition(Start - 4);
  oxStreamWriteInt32(Stream, static_cast<Integer>(Size));
  Stream->SetPosition(Start + Size);
}
