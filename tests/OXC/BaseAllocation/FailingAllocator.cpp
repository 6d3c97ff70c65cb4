/*
 * Backs the replaced global new and delete with malloc and free, and sends those news through one
 * gate that counts the request and decides whether it fails. Arm and Disarm set the atomics the
 * gate reads; Struck and Allocations report what it recorded.
 */
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failalloc {
namespace {

std::atomic<long> GCountdown{-1};  // -1: disarmed
std::atomic<bool> GOnce{false};
std::atomic<bool> GStruck{false};
std::atomic<long> GCount{0};

bool ShouldFail() noexcept {
  // Counted before the decision, so failed requests are included.
  GCount.fetch_add(1, std::memory_order_relaxed);
  long Left = GCountdown.load(std::memory_order_relaxed);
  if (Left < 0) return false;
  // Arm(2) lets two requests through, taking the countdown to 0, and the third fails.
  if (Left > 0) {
    GCountdown.store(Left - 1, std::memory_order_relaxed);
    return false;
  }
  GStruck.store(true, std::memory_order_relaxed);
  // Without Once the countdown stays at 0, so later requests fail too.
  if (GOnce.load(std::memory_order_relaxed)) GCountdown.store(-1, std::memory_order_relaxed);
  return true;
}

void* Allocate(std::size_t Size) {
  if (ShouldFail()) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhaustion, so one byte is requested.
  if (void* P = std::malloc(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}

}  // namespace

void Arm(long Countdown, bool Once) noexcept {
  GOnce.store(Once, std::memory_order_relaxed);
  GStruck.store(false, std::memory_order_relaxed);
  GCountdown.store(Countdown, std::memory_order_relaxed);
}
void Disarm() noexcept {
  // GStruck is left alone, so Struck still answers after disarming.
  GCountdown.store(-1, std::memory_order_relaxed);
}
long Allocations() noexcept {
  return GCount.load(std::memory_order_relaxed);
}
void ResetCount() noexcept {
  GCount.store(0, std::memory_order_relaxed);
}
bool Struck() noexcept {
  return GStruck.load(std::memory_order_relaxed);
}

}  // namespace failalloc

// The replaceable forms; the aligned ones stay the run-time's and pair among themselves.
void* operator new(std::size_t Size) {
  return failalloc::Allocate(Size);
}
void* operator new[](std::size_t Size) {
  return failalloc::Allocate(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return failalloc::Allocate(Size);
  } catch (...) {
    // An exception leaving this noexcept form would terminate the program.
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return failalloc::Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete[](void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  std::free(P);
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
  std::free(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
  std::free(P);
}
