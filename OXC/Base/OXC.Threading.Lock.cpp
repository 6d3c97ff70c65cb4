/*
 * Builds a recursive lock on one atomic flag: Enter takes the flag or retries until it is free,
 * and Leave gives it back once the count returns to zero. Each Enter needs its own Leave on the
 * same thread.
 */
#include "OXC/Base/OXC.Threading.Lock.h"

#include <chrono>
#include <thread>

#include "platform/rtl/System.Thread.h"

TOXCCriticalSection::TOXCCriticalSection(TObject*, const UnicodeString&) {}

void TOXCCriticalSection::Enter() {
  const Cardinal Me = CurrentThreadId();
  // A relaxed read is enough, because a thread's id is stored here only by that thread while it
  // holds the flag.
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    FRecursionCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  auto TryTake = [this] {
    Integer Free = 0;
    return FFlag.compare_exchange_strong(Free, 1, std::memory_order_acquire, std::memory_order_relaxed);
  };
  while (!TryTake()) {
    std::this_thread::yield();
    if (TryTake()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (Cardinal Stale = FOwner.load(std::memory_order_relaxed); Stale != 0)
    throw EInvalidOperation(OXCThreadingConst::SSectionLockedBy, {Stale});
  FOwner.store(Me, std::memory_order_relaxed);
  FRecursionCount.fetch_add(1, std::memory_order_relaxed);
}

void TOXCCriticalSection::Leave() {
  const Cardinal Owner = FOwner.load(std::memory_order_relaxed);
  if (Owner != CurrentThreadId()) throw EInvalidOperation(OXCThreadingConst::SSectionNotOwned, {Owner});
  const Integer Count = FRecursionCount.fetch_sub(1, std::memory_order_relaxed) - 1;
  if (Count < 0) throw EInvalidOperation(OXCThreadingConst::SSectionRecursionCount);
  if (Count == 0) {
    // The owner is cleared before the flag is released; in the other order the next holder could
    // still read the old id and raise SSectionLockedBy.
    FOwner.store(0, std::memory_order_relaxed);
    FFlag.store(0, std::memory_order_release);
  }
}

void TOXCCriticalSection::BeforeDestruction() {
  if (Cardinal Owner = FOwner.load(std::memory_order_relaxed); Owner != 0)
    throw EInvalidOperation(OXCThreadingConst::SSectionDestroyLocked, {Owner});
  inherited::BeforeDestruction();
}
