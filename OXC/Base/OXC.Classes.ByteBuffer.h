// Two small containers of raw bytes: a heap block of fixed size with a count of valid bytes (the
// buffered stream keeps its buffer in one), and a reference-counted, lockable block of shared bytes
// for payloads such as embedded pictures and clipboard images.
#pragma once

#include <memory>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

// A block of Size bytes of which the first Used are valid. New memory is always zero-filled, so
// that two buffers with the same history compare equal.
class TOXCByteBuffer : public TObject {
  OXC_CLASS(TOXCByteBuffer, TObject)
 public:
  // A negative size raises EInvalidArgument with the class name as message.
  explicit TOXCByteBuffer(Integer ASize);
  ~TOXCByteBuffer() override;
  TOXCByteBuffer(const TOXCByteBuffer&) = delete;
  TOXCByteBuffer& operator=(const TOXCByteBuffer&) = delete;

  // Same class, same size and the same bytes over the whole block (not only the used part).
  virtual bool Equals(const TObject* Other) const;
  // Used becomes 0; with ZeroFill every byte of the block becomes 0 too.
  virtual void Clear(Boolean ZeroFill);

  // Nothing for the same size or a negative one. The used bytes that still fit are kept, the rest
  // of the new block is 0; Cursor moves to the new block.
  void SetSize(Integer N);
  // N clamped to 0..Size.
  void SetUsed(Integer N) noexcept { FUsed = N < 0 ? 0 : (N > FSize ? FSize : N); }

  Byte* Data() const noexcept { return FData.get(); }
  Integer Size() const noexcept { return FSize; }
  Integer Used() const noexcept { return FUsed; }
  // A working pointer for users that walk the block.
  Byte* Cursor() const noexcept { return FCursor; }
  void SetCursor(Byte* Value) noexcept { FCursor = Value; }

 private:
  std::unique_ptr<Byte[]> FData;  // nil while Size is 0
  Byte* FCursor = nullptr;
  Integer FSize = 0;
  Integer FUsed = 0;
};

// Shared bytes that may be resized from several threads: the size and its changes are taken under
// the container's lock; code that touches the data while another thread may resize it brackets the
// access with LockData and UnlockData.
class IOXCDataContainer : public virtual IInterface {
  OXC_INTERFACE("{5B0F3C71-2E8A-4D6B-9A47-0C1E83D2F6A4}")
 public:
  // No lock: valid only while nobody resizes the data.
  virtual Pointer GetDataPtr() = 0;
  virtual Integer GetDataSize() = 0;
  // No lock: the memory stream itself.
  virtual TMemoryStream* GetDataStream() = 0;
  // The data becomes N zero bytes.
  virtual Boolean SetDataSize(Integer N) = 0;
  // Each LockData is paired with one UnlockData.
  virtual TMemoryStream* LockData() = 0;
  virtual void UnlockData() = 0;

 protected:
  ~IOXCDataContainer() = default;
};

// Lives as long as counted references to it exist.
class TOXCDataContainer : public TInterfacedObject, public IOXCDataContainer {
  OXC_CLASS(TOXCDataContainer, TInterfacedObject)
 public:
  TOXCDataContainer();
  // Size bytes read from Source; a source that cannot give them raises EReadError before any
  // memory is taken for them.
  TOXCDataContainer(TStream* Source, Integer Size);
  ~TOXCDataContainer() override;

  Pointer GetDataPtr() override { return FStream->Memory(); }
  Integer GetDataSize() override;
  TMemoryStream* GetDataStream() override { return FStream.get(); }
  Boolean SetDataSize(Integer N) override;
  TMemoryStream* LockData() override;
  void UnlockData() override;

 private:
  TOwned<TMemoryStream> FStream;
  TOwned<TOXCCriticalSection> FLock;
};

// The same reference (or both nil): true; one of them nil: false; else the same size and bytes.
// Both are locked while they are compared, in a fixed order so that two threads comparing the same
// pair the other way round cannot block each other.
Boolean oxDataContainerEquals(IOXCDataContainer* A, IOXCDataContainer* B);
inline Boolean oxDataContainerEquals(const TIntfPtr<IOXCDataContainer>& A,
                                     const TIntfPtr<IOXCDataContainer>& B) {
  return oxDataContainerEquals(A.Get(), B.Get());
}
