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
// The number of releases so far: the next one goes to slot GZombieNext % ZombieRingSize.
std::atomic<std::size_t> GZombieNext{0};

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
  // The ring's slots are used in turn: the slot after the newest holds the oldest block, which
  // the newest replaces. One atomic step per release keeps the order (the 101st release frees the
  // first) at a fraction of the cost of carrying every block one slot down; concurrent releases
  // take distinct slots, so no block is lost or freed twice.
  const std::size_t Slot = GZombieNext.fetch_add(1, std::memory_order_acq_rel) % ZombieRingSize;
  void* Carried = GZombieRing[Slot].exchange(Memory, std::memory_order_acq_rel);
  if (Carried) ReturnMemory(Carried);
}

void ReleaseZombies() {
  SetObjectDeallocHook(nullptr);
  for (std::size_t I = ZombieRingSize; I-- > 0;)
    if (void* Memory = GZombieRing[I].exchange(nullptr, std::memory_order_acq_rel)) ReturnMemory(Memory);
}

void* ZombieSlot(std::size_t Index) noexcept {
  if (Index >= ZombieRingSize) return nullptr;
  const std::size_t Oldest = GZombieNext.load(std::memory_order_acquire) % ZombieRingSize;
  return GZombieRing[(Oldest + Index) % ZombieRingSize].load(std::memory_order_acquire);
}

void InitializeZombiesTrap() {
  InstallZombiesTrap();
}
void FinalizeZombiesTrap() {
  ReleaseZombies();
}
