#include "OXC/Base/OXC.Threading.MainThread.h"

#include "OXC/Base/OXC.Utils.Logger.h"

#include <atomic>
#include <exception>
#include <memory>

#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Classes.h"

namespace {

using TRecord = TOXCMainThread::TSynchronizeRecord;
using TRecordPtr = std::unique_ptr<TRecord>;

// The queue of records waiting for the drain; nil before module start and after module end.
std::atomic<TThreadList*> GQueue{nullptr};
// The drain routine as the one method that every drain request queues, so that module end can
// withdraw the requests still waiting in the platform's queue.
TThreadMethod GDrain;

// The list of the queue, held for a scope.
class TQueueLock {
 public:
  explicit TQueueLock(TThreadList& Queue) : FQueue(Queue), FList(*Queue.LockList()) {}
  ~TQueueLock() { FQueue.UnlockList(); }
  TQueueLock(const TQueueLock&) = delete;
  TQueueLock& operator=(const TQueueLock&) = delete;
  TList& List() const noexcept { return FList; }

 private:
  TThreadList& FQueue;
  TList& FList;
};

// An exception of a queued or waited-for call goes to the log under "App"; logging must never
// raise into the queue.
void LogCallException(std::exception_ptr Error) noexcept {
  try {
    TOXCLogFile::WriteException(LogFileName(), u"App", Error, u"TOXCMainThread", u"");
  } catch (...) {
  }
}

// Runs the call and frees the record; nothing that the call raises gets out.
void RunRecord(TRecordPtr Record) noexcept {
  try {
    if (Record->Method) Record->Method();
    if (Record->Proc) Record->Proc();
  } catch (...) {
    LogCallException(std::current_exception());
  }
}

TRecordPtr TakeFirst(TThreadList& Queue) {
  TQueueLock Lock(Queue);
  if (Lock.List().Count() == 0) return nullptr;
  TRecordPtr First(static_cast<TRecord*>(Lock.List().Get(0)));
  Lock.List().Delete(0);
  return First;
}

// Runs every queued call, outside the list lock; calls queued meanwhile are run by the same drain.
void Drain() {
  for (;;) {
    TThreadList* Queue = GQueue.load();
    if (!Queue) return;
    TRecordPtr Record = TakeFirst(*Queue);
    if (!Record) return;
    RunRecord(std::move(Record));
  }
}

void Submit(TRecordPtr Record, Boolean Wait) {
  if (!Wait) {
    TThreadList* Queue = GQueue.load();
    if (!Queue) return;  // no queue (outside the module's life): dropped like calls left at its end
    {
      TQueueLock Lock(*Queue);
      Lock.List().Add(Record.get());
      Record.release();
    }
    // Forced even on the main thread: an asynchronous call never runs inside its caller.
    TThread::ForceQueue(nullptr, GDrain);
    return;
  }
  if (oxIsMainThread()) {
    RunRecord(std::move(Record));
    return;
  }
  // The record runs and is freed on the main thread; only when the platform gives up before
  // running it does it die here.
  TThread::Synchronize(nullptr, TThreadProcedure([&Record] { RunRecord(std::move(Record)); }));
}

template <class Pred>
void Withdraw(Pred Matches) {
  TThreadList* Queue = GQueue.load();
  if (!Queue) return;
  TQueueLock Lock(*Queue);
  TList& List = Lock.List();
  for (Integer I = List.Count() - 1; I >= 0; --I) {
    auto* Record = static_cast<TRecord*>(List.Get(I));
    if (!Matches(*Record)) continue;
    List.Delete(I);
    delete Record;
  }
}

}  // namespace

void TOXCMainThread::Run(const TThreadMethod& Method, Boolean Wait, Pointer Owner) {
  Submit(std::make_unique<TRecord>(TRecord{Method, {}, Owner}), Wait);
}

void TOXCMainThread::Run(const TProc& Proc, Boolean Wait, Pointer Owner) {
  Submit(std::make_unique<TRecord>(TRecord{{}, Proc, Owner}), Wait);
}

void TOXCMainThread::Unsubscribe(const TThreadMethod& Method) {
  // An empty method withdraws nothing, not the procedure calls whose method is empty too.
  if (!Method) return;
  Withdraw([&Method](const TRecord& R) { return R.Method.SameCode(Method); });
}

void TOXCMainThread::UnsubscribeOwner(Pointer Owner) {
  Withdraw([Owner](const TRecord& R) { return R.Owner == Owner; });
}

void oxRunInMainThread(const TThreadMethod& Method, Boolean Wait) {
  TOXCMainThread::Run(Method, Wait, nullptr);
}

void oxRunMethod(const TThreadMethod& Method, Byte Mode) {
  if (!Method) return;
  if (Mode == 0)
    Method();
  else
    oxRunInMainThread(Method, Mode == 1);
}

void InitializeMainThreadQueue() {
  if (GQueue.load()) return;
  GDrain = TThreadMethod([] { Drain(); });
  GQueue = CreateObject<TThreadList>();
}

void FinalizeMainThreadQueue() {
  TThreadList* Queue = GQueue.exchange(nullptr);
  if (!Queue) return;
  TThread::RemoveQueuedEvents(GDrain);
  {
    TQueueLock Lock(*Queue);
    TList& List = Lock.List();
    for (Integer I = List.Count() - 1; I >= 0; --I)
      delete static_cast<TRecord*>(List.Get(I));
    List.Clear();
  }
  Queue->Free();
}
