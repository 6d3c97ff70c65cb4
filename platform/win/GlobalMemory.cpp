#include "platform/win/GlobalMemory.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct TBlock {
  std::unique_ptr<Byte[]> Memory;
  std::size_t Size = 0;
  Cardinal Locks = 0;
  bool Freed = false;  // the handle is gone; the memory waits for the last unlock
};

struct TBlockTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, TBlock> Blocks;
  // Apart from the event handles' range, so that a handle of one kind never names an object of
  // the other.
  uintptr_t LastHandle = 0x10000000;
};

// Never destroyed: blocks may still be released while the process ends.
TBlockTable& Table() {
  static TBlockTable& T = *new TBlockTable;
  return T;
}

uintptr_t Key(HGLOBAL H) {
  return reinterpret_cast<uintptr_t>(H);
}

// A live block of the handle, or nullptr; under the table's lock.
TBlock* Find(TBlockTable& T, HGLOBAL H) {
  auto It = T.Blocks.find(Key(H));
  if (It == T.Blocks.end() || It->second.Freed) return nullptr;
  return &It->second;
}

}  // namespace

HGLOBAL GlobalAlloc(Cardinal, std::size_t Bytes) {
  try {
    TBlock Block;
    if (Bytes > 0) Block.Memory.reset(new Byte[Bytes]());
    Block.Size = Bytes;
    TBlockTable& T = Table();
    std::lock_guard G(T.Lock);
    T.LastHandle += 4;
    T.Blocks.emplace(T.LastHandle, std::move(Block));
    return reinterpret_cast<HGLOBAL>(T.LastHandle);
  } catch (const std::bad_alloc&) {
    SetLastError(ENOMEM);
    return nullptr;
  }
}

void* GlobalLock(HGLOBAL Mem) {
  TBlockTable& T = Table();
  std::lock_guard G(T.Lock);
  TBlock* B = Find(T, Mem);
  if (!B || B->Size == 0) {
    SetLastError(EBADF);
    return nullptr;
  }
  ++B->Locks;
  return B->Memory.get();
}

Boolean GlobalUnlock(HGLOBAL Mem) {
  TBlockTable& T = Table();
  std::lock_guard G(T.Lock);
  // A freed block still counts the locks of its readers.
  auto It = T.Blocks.find(Key(Mem));
  if (It == T.Blocks.end() || It->second.Locks == 0) {
    SetLastError(It == T.Blocks.end() ? EBADF : EPERM);
    return false;
  }
  TBlock& B = It->second;
  if (--B.Locks > 0) return true;
  if (B.Freed) T.Blocks.erase(It);
  SetLastError(0);
  return false;
}

std::size_t GlobalSize(HGLOBAL Mem) {
  TBlockTable& T = Table();
  std::lock_guard G(T.Lock);
  TBlock* B = Find(T, Mem);
  return B ? B->Size : 0;
}

Cardinal GlobalFlags(HGLOBAL Mem) {
  TBlockTable& T = Table();
  std::lock_guard G(T.Lock);
  TBlock* B = Find(T, Mem);
  if (!B) return GMEM_INVALID_HANDLE;
  return std::min<Cardinal>(B->Locks, GMEM_LOCKCOUNT) | (B->Size == 0 ? GMEM_DISCARDED : 0);
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  if (!Mem) return nullptr;
  TBlockTable& T = Table();
  std::unique_ptr<Byte[]> Released;  // given back after the lock is left
  {
    std::lock_guard G(T.Lock);
    auto It = T.Blocks.find(Key(Mem));
    if (It == T.Blocks.end() || It->second.Freed) {
      SetLastError(EBADF);
      return Mem;
    }
    if (It->second.Locks > 0) {
      It->second.Freed = true;
    } else {
      Released = std::move(It->second.Memory);
      T.Blocks.erase(It);
    }
  }
  return nullptr;
}
