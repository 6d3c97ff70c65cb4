/*
 * Implements waitable events behind opaque handles, with a process-wide table mapping each handle
 * to a shared event object. A wait looks up its handles under the table's lock, tests the events
 * and, if unsatisfied, registers a waiter with each of them and sleeps, which releases the lock.
 * Setting an event marks it signalled and wakes its registered waiters, which test again under the
 * lock. Failing calls leave an errno-style code in a per-thread error slot, and successful calls
 * do not clear it.
 */
#include "platform/rtl/System.Events.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct TWaiter {
  std::condition_variable Wake;
};

// All event state is guarded by one lock: waits for several objects then see their states at
// one instant, and an auto-reset event is consumed by exactly one satisfied wait.
struct TEventObject {
  // A manual-reset event stays signalled until ResetEvent; otherwise the first satisfied wait
  // clears it. The state is a flag, not a count, so two SetEvent calls with no wait between them
  // release one wait.
  bool ManualReset = false;
  bool Signalled = false;
  std::vector<TWaiter*> Waiters;
};

using TEventRef = std::shared_ptr<TEventObject>;

struct TObjectTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, TEventRef> Objects;
  uintptr_t LastHandle = 0x1000;
};

// Never destroyed: threads may still close handles while the process ends.
TObjectTable& Table() {
  static TObjectTable& T = *new TObjectTable;
  return T;
}

thread_local Cardinal LastError = 0;

uintptr_t Key(HANDLE H) {
  return reinterpret_cast<uintptr_t>(H);
}

TEventRef Find(TObjectTable& T, HANDLE H) {
  auto It = T.Objects.find(Key(H));
  return It == T.Objects.end() ? nullptr : It->second;
}

// The caller holds the table lock, so a woken thread tests its condition only after that lock is
// free. If several threads wait on one auto-reset event, the first to retake the lock consumes it
// and the others sleep again.
void Wake(TEventObject& E) {
  for (TWaiter* W : E.Waiters)
    W->Wake.notify_all();
}

void Unregister(TEventObject& E, TWaiter* W) {
  std::erase(E.Waiters, W);
}

// Checks the wait's condition and consumes what satisfies it. Returns the wait result, or
// WAIT_TIMEOUT when the wait must go on.
Cardinal TrySatisfy(const std::vector<TEventRef>& Objects, bool WaitAll) {
  if (!WaitAll) {
    // The lowest signalled index wins and only that event is consumed: with events 1 and 2 of
    // three signalled, the result is WAIT_OBJECT_0 + 1 and event 2 stays signalled.
    for (size_t I = 0; I < Objects.size(); ++I) {
      TEventObject& E = *Objects[I];
      if (E.Signalled) {
        if (!E.ManualReset) E.Signalled = false;
        return WAIT_OBJECT_0 + static_cast<Cardinal>(I);
      }
    }
    return WAIT_TIMEOUT;
  }
  for (const TEventRef& E : Objects)
    if (!E->Signalled) return WAIT_TIMEOUT;
  // Consuming starts only once all are known to be signalled, so an unsatisfied wait takes
  // nothing.
  for (const TEventRef& E : Objects)
    if (!E->ManualReset) E->Signalled = false;
  return WAIT_OBJECT_0;
}

}  // namespace

Cardinal GetLastError() noexcept {
  return LastError;
}

void SetLastError(Cardinal ErrorCode) noexcept {
  LastError = ErrorCode;
}

HANDLE CreateEvent(Boolean ManualReset, Boolean InitialState) {
  try {
    auto E = std::make_shared<TEventObject>();
    E->ManualReset = ManualReset;
    E->Signalled = InitialState;
    TObjectTable& T = Table();
    std::lock_guard G(T.Lock);
    // Handles start at 0x1004 and go up by 4; a closed handle's number is not handed out again at
    // once.
    T.LastHandle += 4;
    T.Objects.emplace(T.LastHandle, std::move(E));
    return reinterpret_cast<HANDLE>(T.LastHandle);
  } catch (const std::bad_alloc&) {
    SetLastError(ENOMEM);
    return nullptr;
  }
}

Boolean SetEvent(HANDLE Event) {
  TObjectTable& T = Table();
  std::lock_guard G(T.Lock);
  TEventRef E = Find(T, Event);
  if (!E) {
    SetLastError(EBADF);
    return false;
  }
  E->Signalled = true;
  Wake(*E);
  return true;
}

Boolean ResetEvent(HANDLE Event) {
  TObjectTable& T = Table();
  std::lock_guard G(T.Lock);
  TEventRef E = Find(T, Event);
  if (!E) {
    SetLastError(EBADF);
    return false;
  }
  E->Signalled = false;
  return true;
}

Boolean CloseHandle(HANDLE Object) {
  TEventRef Released;  // freed after the lock is left
  TObjectTable& T = Table();
  std::lock_guard G(T.Lock);
  auto It = T.Objects.find(Key(Object));
  if (It == T.Objects.end()) {
    SetLastError(EBADF);
    return false;
  }
  Released = std::move(It->second);
  T.Objects.erase(It);
  return true;
}

Cardinal WaitForSingleObject(HANDLE Object, Cardinal Milliseconds) {
  return WaitForMultipleObjects(1, &Object, false, Milliseconds);
}

Cardinal WaitForMultipleObjects(Cardinal Count, const HANDLE* Objects, Boolean WaitAll,
                                Cardinal Milliseconds) {
  if (Count == 0 || Count > MAXIMUM_WAIT_OBJECTS || !Objects) {
    SetLastError(EINVAL);
    return WAIT_FAILED;
  }
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  TObjectTable& T = Table();
  std::unique_lock L(T.Lock);
  // These references keep the events alive during the sleep even if another thread closes their
  // handles.
  std::vector<TEventRef> Events;
  Events.reserve(Count);
  for (Cardinal I = 0; I < Count; ++I) {
    TEventRef E = Find(T, Objects[I]);
    if (!E) {
      SetLastError(EBADF);
      return WAIT_FAILED;
    }
    if (WaitAll)
      for (const TEventRef& Other : Events)
        if (Other == E) {
          SetLastError(EINVAL);
          return WAIT_FAILED;
        }
    Events.push_back(std::move(E));
  }

  Cardinal Result = TrySatisfy(Events, WaitAll);
  if (Result != WAIT_TIMEOUT || Milliseconds == 0) return Result;

  // Lives on this stack, so it must be unregistered before returning.
  TWaiter Waiter;
  for (const TEventRef& E : Events)
    E->Waiters.push_back(&Waiter);
  bool Expired = false;
  for (;;) {
    Result = TrySatisfy(Events, WaitAll);
    // After a timeout the condition is tested once more, so a signal that arrived by then still
    // counts.
    if (Result != WAIT_TIMEOUT || Expired) break;
    if (Milliseconds == INFINITE)
      Waiter.Wake.wait(L);
    else
      Expired = Waiter.Wake.wait_until(L, Deadline) == std::cv_status::timeout;
  }
  for (const TEventRef& E : Events)
    Unregister(*E, &Waiter);
  return Result;
}
