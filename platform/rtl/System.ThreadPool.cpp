#include "platform/rtl/System.ThreadPool.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Thread.h"

namespace {

constexpr Integer PoolHardLimit = 512;
// How long a thread above the default size waits for work before it ends.
constexpr auto RetireAfter = std::chrono::seconds(20);

struct TWorkItem {
  LPTHREAD_START_ROUTINE Function = nullptr;
  void* Context = nullptr;
};

class TPool {
 public:
  TPool() : FDefaultSize(std::max(4, 2 * CPUCount())) {}

  bool Queue(TWorkItem Item, bool Long);
  void Shutdown();
  TThreadPoolInfo Info();

  // Around a fork: the parent keeps its pool; the child's copy lists threads that do not exist
  // there, so the child drops the parent's queued items and the copy is never used again.
  void LockForFork() { FLock.lock(); }
  void UnlockInParent() { FLock.unlock(); }
  void ForsakeInChild();

  // The pools that forks left behind in this process, kept so that they stay reachable.
  TPool* Older = nullptr;

 private:
  using TThreadList = std::list<std::thread>;
  void WorkerMain(TThreadList::iterator Self, TWorkItem First);
  static void RunItem(const TWorkItem& Item) noexcept;
  void ReapRetired();

  const Integer FDefaultSize;
  std::mutex FLock;
  std::condition_variable FWorkArrived;
  std::condition_variable FThreadEnded;
  std::deque<TWorkItem> FQueue;
  TThreadList FThreads;
  std::vector<std::thread> FRetired;  // ended threads, joined by the next caller
  Integer FIdle = 0;
  bool FStopping = false;
};

void TPool::RunItem(const TWorkItem& Item) noexcept {
  try {
    Item.Function(Item.Context);
  } catch (...) {
    // An item must not take the worker down; its owner catches what it cares about.
  }
}

void TPool::ReapRetired() {
  std::vector<std::thread> Done;
  {
    std::lock_guard G(FLock);
    Done.swap(FRetired);
  }
  for (std::thread& T : Done)
    T.join();
}

bool TPool::Queue(TWorkItem Item, bool Long) {
  ReapRetired();
  std::unique_lock L(FLock);
  if (FStopping) {
    SetLastError(ESHUTDOWN);
    return false;
  }
  IsMultiThread = true;
  const Integer Threads = static_cast<Integer>(FThreads.size());
  const bool IdleThreadFree = FIdle > static_cast<Integer>(FQueue.size());
  const bool MayGrow = Threads < (Long ? PoolHardLimit : FDefaultSize);
  if (!IdleThreadFree && MayGrow) {
    // The new thread starts with this item, so a long item never waits behind others.
    try {
      auto Self = FThreads.emplace(FThreads.end());
      try {
        *Self = std::thread([this, Self, Item] { WorkerMain(Self, Item); });
        return true;
      } catch (...) {
        FThreads.erase(Self);
        throw;
      }
    } catch (const std::system_error& E) {
      if (Threads == 0) {
        SetLastError(static_cast<Cardinal>(E.code().value()));
        return false;
      }
    } catch (const std::bad_alloc&) {
      SetLastError(ENOMEM);
      return false;
    }
    // No thread could be made, but the existing ones will get to the item.
  }
  try {
    FQueue.push_back(Item);
  } catch (const std::bad_alloc&) {
    SetLastError(ENOMEM);
    return false;
  }
  FWorkArrived.notify_one();
  return true;
}

void TPool::WorkerMain(TThreadList::iterator Self, TWorkItem First) {
  RunItem(First);
  std::unique_lock L(FLock);
  for (;;) {
    if (!FQueue.empty()) {
      TWorkItem Item = FQueue.front();
      FQueue.pop_front();
      L.unlock();
      RunItem(Item);
      L.lock();
      continue;
    }
    if (FStopping) break;
    ++FIdle;
    bool Retire = false;
    if (static_cast<Integer>(FThreads.size()) > FDefaultSize)
      Retire =
          FWorkArrived.wait_for(L, RetireAfter) == std::cv_status::timeout && FQueue.empty() && !FStopping;
    else
      FWorkArrived.wait(L);
    --FIdle;
    if (Retire) break;
  }
  // The thread hands its own handle over for joining; it touches nothing after the lock is left.
  FRetired.push_back(std::move(*Self));
  FThreads.erase(Self);
  FThreadEnded.notify_all();
}

void TPool::Shutdown() {
  {
    std::unique_lock L(FLock);
    FStopping = true;
    FWorkArrived.notify_all();
    const bool OnMainThread = CurrentThreadId() == MainThreadID();
    while (!FThreads.empty()) {
      if (!OnMainThread) {
        FThreadEnded.wait(L);
        continue;
      }
      // Items may wait for the main thread to run a call of theirs.
      FThreadEnded.wait_for(L, std::chrono::milliseconds(10));
      L.unlock();
      try {
        CheckSynchronize(0);
      } catch (...) {
        // Shutdown goes on; a queued call that fails now has no one left to tell.
      }
      L.lock();
    }
  }
  ReapRetired();
}

void TPool::ForsakeInChild() {
  // Its condition variables are left alone: the waiters they record are threads of the parent,
  // and waking them could wait for ever on threads that are not there.
  FQueue.clear();
  FStopping = true;
  FLock.unlock();
}

TThreadPoolInfo TPool::Info() {
  std::lock_guard G(FLock);
  TThreadPoolInfo R;
  R.DefaultSize = FDefaultSize;
  R.MaxSize = PoolHardLimit;
  R.Threads = static_cast<Integer>(FThreads.size());
  R.Idle = FIdle;
  R.Queued = static_cast<Integer>(FQueue.size());
  return R;
}

std::mutex GPoolLock;
TPool* GPool = nullptr;  // made on first use, never freed
bool GPoolShutDown = false;
TPool* GForsaken = nullptr;

// The locks are held across the fork, so the child does not inherit one that a worker of the
// parent held at that moment.
void BeforeFork() {
  GPoolLock.lock();
  if (GPool) GPool->LockForFork();
}

void AfterForkInParent() {
  if (GPool) GPool->UnlockInParent();
  GPoolLock.unlock();
}

// The child has no worker of the parent's, so it starts a pool of its own on demand. A pool
// that was shut down stays shut down.
void AfterForkInChild() {
  if (GPool) {
    GPool->ForsakeInChild();
    GPool->Older = GForsaken;
    GForsaken = std::exchange(GPool, nullptr);
  }
  GPoolLock.unlock();
}

[[maybe_unused]] const int GForkHandlers = ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);

TPool* Pool() {
  std::lock_guard G(GPoolLock);
  if (!GPool && !GPoolShutDown) GPool = new TPool;
  return GPool;
}

}  // namespace

Boolean QueueUserWorkItem(LPTHREAD_START_ROUTINE Function, void* Context, Cardinal Flags) {
  if (!Function) {
    SetLastError(EINVAL);
    return false;
  }
  TPool* P = Pool();
  if (!P) {
    SetLastError(ESHUTDOWN);
    return false;
  }
  return P->Queue(TWorkItem{Function, Context}, (Flags & WT_EXECUTELONGFUNCTION) != 0);
}

TThreadPoolInfo ThreadPoolInfo() {
  TPool* P = Pool();
  return P ? P->Info() : TThreadPoolInfo{};
}

void ShutdownThreadPool() {
  TPool* P;
  {
    std::lock_guard G(GPoolLock);
    P = GPool;
    GPoolShutDown = true;
  }
  // The object stays: a caller that fetched it just before is refused by it, not left dangling.
  if (P) P->Shutdown();
}
