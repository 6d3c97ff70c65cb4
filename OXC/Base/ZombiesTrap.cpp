#include "OXC/Base/ZombiesTrap.h"

#include <atomic>
#include <cstring>

#include "platform/rtl/System.h"

#if defined(__SANITIZE_ADDRESS__)
#define OX_ZOMBIES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_ZOMBIES_ASAN 1
#endif
#endif

#ifdef OX_ZOMBIES_ASAN
#include <malloc.h>
#include <sanitizer/asan_interface.h>
#endif

namespace {
std::atomic<void*> GZombieRing[ZombieRingSize];

void ReturnMemory(void* Memory) noexcept {
#ifdef OX_ZOMBIES_ASAN
  // The sanitizer's allocator knows the block's size without touching the poisoned bytes.
  __asan_unpoison_memory_region(Memory, malloc_usable_size(Memory));
#endif
  ReleaseObjectMemory(Memory);
}
}  // namespace

void InstallZombiesTrap() {
  SetObjectDeallocHook(&ZombieFreeInstance);
}

void ZombieFreeInstance(void* Memory, std::size_t Size) noexcept {
  if (!Memory) return;
  std::memset(Memory, ZombieFill, Size);
#ifdef OX_ZOMBIES_ASAN
  __asan_poison_memory_region(Memory, Size);
#endif
  // Carry the newest block from slot 99 down to slot 0; every exchange is atomic, so concurrent
  // releases only change the order in which blocks come out.
  void* Carried = Memory;
  for (std::size_t I = ZombieRingSize; I-- > 0;)
    Carried = GZombieRing[I].exchange(Carried, std::memory_order_acq_rel);
  if (Carried) ReturnMemory(Carried);
}

void ReleaseZombies() {
  SetObjectDeallocHook(nullptr);
  for (std::size_t I = ZombieRingSize; I-- > 0;)
    if (void* Memory = GZombieRing[I].exchange(nullptr, std::memory_order_acq_rel)) ReturnMemory(Memory);
}

void* ZombieSlot(std::size_t Index) noexcept {
  return Index < ZombieRingSize ? GZombieRing[Index].load(std::memory_order_acquire) : nullptr;
}

void InitializeZombiesTrap() {
  InstallZombiesTrap();
}
void FinalizeZombiesTrap() {
  ReleaseZombies();
}
