#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "OXC/Base/ZombiesTrap.h"
#include "platform/rtl/System.h"

#if defined(__SANITIZE_ADDRESS__)
#define OX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_TEST_ASAN 1
#endif
#endif

#ifdef OX_TEST_ASAN
#include <sanitizer/asan_interface.h>
// Part of the sanitizer run-time's allocator interface; not every compiler ships its header.
extern "C" int __sanitizer_get_ownership(const volatile void* Pointer);
#endif

namespace {
class TZombieProbe : public TObject {
  OXC_CLASS(TZombieProbe, TObject)
 public:
  std::array<unsigned char, 40> Payload{};
  UnicodeString Text = u"alive and well, long enough to live on the heap";
};

bool InRing(const void* Memory) {
  for (std::size_t I = 0; I < ZombieRingSize; ++I)
    if (ZombieSlot(I) == Memory) return true;
  return false;
}

// The bytes of a quarantined block; under the sanitizer they are poisoned and read unpoisoned.
std::vector<unsigned char> BytesOf(const void* Memory, std::size_t Size) {
  std::vector<unsigned char> Bytes(Size);
#ifdef OX_TEST_ASAN
  EXPECT_TRUE(__asan_region_is_poisoned(const_cast<void*>(Memory), Size) == Memory);
  __asan_unpoison_memory_region(Memory, Size);
  std::memcpy(Bytes.data(), Memory, Size);
  __asan_poison_memory_region(Memory, Size);
#else
  std::memcpy(Bytes.data(), Memory, Size);
#endif
  return Bytes;
}

// Still allocated by the memory manager; only the sanitizer's allocator can tell.
void ExpectAllocated([[maybe_unused]] const void* Memory, [[maybe_unused]] bool Allocated) {
#ifdef OX_TEST_ASAN
  EXPECT_EQ(__sanitizer_get_ownership(Memory) != 0, Allocated);
#endif
}

void ReleaseProbes(int Count) {
  for (int I = 0; I < Count; ++I)
    CreateObject<TZombieProbe>()->Free();
}

TEST(ZombiesTrap, ReleasedObjectsArePoisonedAndHeldForAHundredReleases) {
  TZombieProbe* Probe = CreateObject<TZombieProbe>();
  const void* Memory = Probe;
  Probe->Free();

  EXPECT_EQ(ZombieSlot(ZombieRingSize - 1), Memory);
  const std::vector<unsigned char> Bytes = BytesOf(Memory, sizeof(TZombieProbe));
  EXPECT_EQ(Bytes, std::vector<unsigned char>(sizeof(TZombieProbe), ZombieFill));
  ExpectAllocated(Memory, true);

  ReleaseProbes(99);
  EXPECT_EQ(ZombieSlot(0), Memory);
  ExpectAllocated(Memory, true);

  ReleaseProbes(1);  // the 101st release returns the first
  EXPECT_FALSE(InRing(Memory));
  ExpectAllocated(Memory, false);
}

TEST(ZombiesTrap, ShutdownReturnsEveryHeldObject) {
  std::vector<const void*> Held;
  for (int I = 0; I < 3; ++I) {
    TZombieProbe* Probe = CreateObject<TZombieProbe>();
    Held.push_back(Probe);
    Probe->Free();
  }
  ReleaseZombies();
  for (std::size_t I = 0; I < ZombieRingSize; ++I)
    EXPECT_EQ(ZombieSlot(I), nullptr) << I;
  for (const void* Memory : Held)
    ExpectAllocated(Memory, false);

  // Without the trap an object is returned at once; then the trap goes back in for the rest.
  TZombieProbe* Direct = CreateObject<TZombieProbe>();
  const void* DirectMemory = Direct;
  Direct->Free();
  EXPECT_FALSE(InRing(DirectMemory));
  ExpectAllocated(DirectMemory, false);
  InstallZombiesTrap();
}

#ifdef OX_TEST_ASAN
TEST(ZombiesTrap, ConcurrentReleasesLoseAndDuplicateNothing) {
  // Every thread's releases pass through the same ring: a lost block would leak (the sanitizer's
  // leak check), a doubled one would be freed twice; afterwards the ring holds 100 distinct blocks
  // of the last releases.
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([] { ReleaseProbes(5000); });
  for (std::thread& Thread : Threads)
    Thread.join();
  std::set<const void*> Held;
  for (std::size_t I = 0; I < ZombieRingSize; ++I)
    Held.insert(ZombieSlot(I));
  EXPECT_EQ(Held.size(), ZombieRingSize);
  EXPECT_EQ(Held.count(nullptr), 0u);
}

TEST(ZombiesTrapDeathTest, TheSanitizerStillSeesAStaleRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TZombieProbe* Probe = CreateObject<TZombieProbe>();
        Probe->Free();
        volatile unsigned char Stale = Probe->Payload[3];
        (void)Stale;
      },
      "use-after-poison");
}
#endif
}  // namespace
