/*
 * Implements two byte holders and a comparison of the second kind. The buffer owns one zero-filled
 * block, and resizing it replaces the block, so a pointer from Data or Cursor is stale after a
 * size change. The container keeps its bytes in a memory stream beside a lock: its size methods
 * take the lock for one call, while LockData hands out the stream with the lock still held until
 * UnlockData. The comparison holds the locks of both containers until it returns.
 */
#include "OXC/Base/OXC.Classes.ByteBuffer.h"

#include <cstring>
#include <functional>
#include <new>

#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// A zero-filled block; running out of memory is the platform's out-of-memory error.
std::unique_ptr<Byte[]> NewBlock(Integer N) {
  try {
    return std::make_unique<Byte[]>(static_cast<std::size_t>(N));
  } catch (const std::bad_alloc&) {
    OutOfMemoryError();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCByteBuffer

TOXCByteBuffer::TOXCByteBuffer(Integer ASize) {
  // SetSize silently ignores a negative size, so it has to be refused here.
  if (ASize < 0) throw EInvalidArgument(ClassName());
  SetSize(ASize);
}

TOXCByteBuffer::~TOXCByteBuffer() {
  SetSize(0);
}

void TOXCByteBuffer::SetSize(Integer N) {
  if (N == FSize || N < 0) return;
  if (FUsed < 1 || N < 1) {
    FUsed = 0;
    FData.reset();
    if (N > 0) FData = NewBlock(N);
  } else {
    // The new block is allocated before anything changes, so running out of memory here leaves the
    // old bytes in place. With Size 8 and Used 6, N = 4 keeps 4 bytes and lowers Used to 4; N = 16
    // copies 6 bytes and leaves 6 to 15 zero.
    std::unique_ptr<Byte[]> Block = NewBlock(N);
    if (FUsed > N) FUsed = N;
    FastMove(FData.get(), Block.get(), FUsed);
    FData = std::move(Block);
  }
  FCursor = FData.get();
  FSize = N;
}

void TOXCByteBuffer::Clear(Boolean ZeroFill) {
  if (ZeroFill && FSize > 0) std::memset(FData.get(), 0, static_cast<std::size_t>(FSize));
  FUsed = 0;
}

bool TOXCByteBuffer::Equals(const TObject* Other) const {
  // The exact class must match, which also makes the cast below valid.
  if (!Other || Other->ClassType() != ClassType()) return false;
  const auto* B = static_cast<const TOXCByteBuffer*>(Other);
  if (B->FSize != FSize) return false;
  return FSize == 0 || std::memcmp(FData.get(), B->FData.get(), static_cast<std::size_t>(FSize)) == 0;
}

// ---------------------------------------------------------------------------------------------
// TOXCDataContainer

TOXCDataContainer::TOXCDataContainer()
    : FStream(CreateObject<TMemoryStream>()),
      FLock(CreateObject<TOXCCriticalSection>(this, ClassName() + u".Lock")) {}

TOXCDataContainer::TOXCDataContainer(TStream* Source, Integer Size) : TOXCDataContainer() {
  if (!Source) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
  // A damaged size must not take memory the source cannot fill.
  if (Size > 0) {
    Int64 Total = Source->Size();
    Int64 Here = Source->Position();
    // With 120 bytes in total and the position at 50, 70 remain, so a Size of 100 is refused. A
    // negative Total or Here skips this test.
    if (Total >= 0 && Here >= 0 && Total - Here < Size) RaiseReadError();
  }
  SetDataSize(Size);
  if (Size > 0) Source->ReadBuffer(FStream->Memory(), Size);
}

TOXCDataContainer::~TOXCDataContainer() = default;

Integer TOXCDataContainer::GetDataSize() {
  TOXCLockGuard Guard(*FLock);
  return static_cast<Integer>(FStream->Size());
}

Boolean TOXCDataContainer::SetDataSize(Integer N) {
  TOXCLockGuard Guard(*FLock);
  FStream->SetSize(N);
  // Every byte of the new size, not only those past the old end.
  if (N > 0) std::memset(FStream->Memory(), 0, static_cast<std::size_t>(N));
  return true;
}

TMemoryStream* TOXCDataContainer::LockData() {
  FLock->Enter();
  return FStream.get();
}

void TOXCDataContainer::UnlockData() {
  FLock->Leave();
}

// ---------------------------------------------------------------------------------------------

Boolean oxDataContainerEquals(IOXCDataContainer* A, IOXCDataContainer* B) {
  if (A == B) return true;
  if (!A || !B) return false;
  // std::less orders unrelated pointers consistently, which the built-in < does not promise.
  IOXCDataContainer* First = std::less<>()(A, B) ? A : B;
  IOXCDataContainer* Second = First == A ? B : A;
  TMemoryStream* SA = First->LockData();
  // Set up before the second lock is requested, so each way out, an exception included, releases
  // the first.
  TScopeExit UnlockFirst([First] { First->UnlockData(); });
  TMemoryStream* SB = Second->LockData();
  TScopeExit UnlockSecond([Second] { Second->UnlockData(); });
  Int64 Size = SA->Size();
  if (Size != SB->Size()) return false;
  return Size == 0 || std::memcmp(SA->Memory(), SB->Memory(), static_cast<std::size_t>(Size)) == 0;
}
