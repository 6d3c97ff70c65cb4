// The recursive spin lock that guards the system's shared structures, and its scope guard. It
// lives apart from the rest of threading so that containers and other small modules can hold one
// without pulling in events, threads and the pool.
#pragma once

#include <atomic>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

namespace OXCThreadingConst {
inline constexpr const char16_t* SSectionLockedBy = u"Section is locked by %d";
inline constexpr const char16_t* SSectionNotOwned = u"Section is not owned (%d)";
inline constexpr const char16_t* SSectionRecursionCount = u"Section.RecursionCount < 0";
inline constexpr const char16_t* SSectionDestroyLocked = u"Atempt to destroy locked section (%d)";
}  // namespace OXCThreadingConst

// A recursive spin lock with an owner thread and a recursion count. Waiters are not queued and
// get no order: they retry with a yield and a 1 ms sleep in turn, without a time-out.
class TOXCCriticalSection : public TObject {
  OXC_CLASS(TOXCCriticalSection, TObject)
 public:
  // The owning object and the name only tell the reader who uses the lock; they are not kept.
  explicit TOXCCriticalSection(TObject* Owner = nullptr, const UnicodeString& Name = {});

  void Enter();
  void Leave();
  // Refuses to free a held section: EInvalidOperation, and the object stays.
  void BeforeDestruction() override;

  Cardinal OwnerThread() const noexcept { return FOwner.load(std::memory_order_relaxed); }
  Integer RecursionCount() const noexcept { return FRecursionCount.load(std::memory_order_relaxed); }

 protected:
  // Only the flag is taken atomically; owner and count are written by the flag's holder alone.
  // They are atomics all the same, so that the reads of other threads are well defined.
  std::atomic<Integer> FFlag{0};
  std::atomic<Cardinal> FOwner{0};
  std::atomic<Integer> FRecursionCount{0};
};

// Holds a section for a scope.
class TOXCLockGuard {
 public:
  explicit TOXCLockGuard(TOXCCriticalSection& Section) : FSection(Section) { FSection.Enter(); }
  // Leaving can only fail when the scope left the section itself; that error is not swallowed.
  ~TOXCLockGuard() noexcept(false) { FSection.Leave(); }
  TOXCLockGuard(const TOXCLockGuard&) = delete;
  TOXCLockGuard& operator=(const TOXCLockGuard&) = delete;

 private:
  TOXCCriticalSection& FSection;
};
