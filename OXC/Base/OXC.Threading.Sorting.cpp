#include "OXC/Base/OXC.Threading.Sorting.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/System.Thread.h"

namespace {

// Fewer items are not worth the threads.
constexpr Integer MinParallelCount = 101;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCCustomMultithreadedSorter

Integer TOXCCustomMultithreadedSorter::GetChunkCount() {
  const Integer Processors = CPUCount();
  if (Processors <= 1) return 1;
  return Processors < 4 ? 8 : 16;
}

void TOXCCustomMultithreadedSorter::Sort(Boolean Multithreaded) {
  const Integer Chunks = GetChunkCount();
  if (!Multithreaded || Chunks <= 1 || Chunks >= FCount || FCount < MinParallelCount) {
    QuickSort(0, FCount - 1);
    return;
  }

  FEvent = MakeOwned<TOXCEvent>(true, false);
  struct TEnd {
    TOXCCustomMultithreadedSorter& S;
    ~TEnd() { S.FEvent.reset(); }
  } End{*this};
  FFailed = false;
  FFirstError = nullptr;

  // Contiguous chunks in index order; the first Count mod Chunks of them take one item more.
  const Integer Size = FCount / Chunks;
  Integer Extra = FCount % Chunks;
  FSortChunks.assign(static_cast<size_t>(Chunks), TSortChunk{});
  Integer Next = 0;
  for (TSortChunk& C : FSortChunks) {
    const Integer Length = Size + (Extra > 0 ? 1 : 0);
    if (Extra > 0) --Extra;
    C = TSortChunk{this, Next, Next + Length - 1};
    Next += Length;
  }
  RunPhase(FSortChunks, Chunks, SortChunkRoutine, true);
  RaiseFirstError();
  MergeAll();
}

void TOXCCustomMultithreadedSorter::MergeAll() {
  Integer Pairs = static_cast<Integer>(FSortChunks.size()) / 2;
  FMergeChunks.assign(static_cast<size_t>(Pairs), TMergeChunk{});
  while (Pairs > 0) {
    for (Integer I = 0; I < Pairs; ++I) {
      const TSortChunk First = FSortChunks[static_cast<size_t>(2 * I)];
      const TSortChunk Second = FSortChunks[static_cast<size_t>(2 * I + 1)];
      FMergeChunks[static_cast<size_t>(I)] = TMergeChunk{Second.Right, First.Right, this, First.Left};
      // Entries below 2I are no longer read in this pass.
      FSortChunks[static_cast<size_t>(I)] = TSortChunk{this, First.Left, Second.Right};
    }
    // Fewer merges than processors leave processors idle: then each merge is cut into parts, as
    // many as make up the processors, but none smaller than MinMergePartCount.
    const Integer Processors = CPUCount();
    const Integer Parts =
        Pairs >= Processors ? 1
                            : std::min((Processors + Pairs - 1) / Pairs, FCount / Pairs / MinMergePartCount);
    if (Parts > 1)
      RunCutMerges(Pairs, Parts);
    else
      RunPhase(FMergeChunks, Pairs, MergeChunkRoutine);
    // A pass after a failed one would only sort more with a comparer already known to fail.
    RaiseFirstError();
    Pairs /= 2;
  }
}

void TOXCCustomMultithreadedSorter::RunCutMerges(Integer Pairs, Integer Parts) {
  // The cuts first, on the caller, while every item is still in its place: a comparer error
  // here reaches the caller with nothing moved. Each part's start is the co-rank of its first
  // output, kept between the previous part's start and what its outputs allow, so that the parts
  // stay in order and cover both runs even under a comparer that contradicts itself.
  FMergeParts.clear();
  FMergeParts.reserve(static_cast<size_t>(Pairs) * static_cast<size_t>(Parts));
  for (Integer M = 0; M < Pairs; ++M) {
    const TMergeChunk& C = FMergeChunks[static_cast<size_t>(M)];
    const Integer LeftCount = C.Middle - C.Left + 1;
    const Integer RightCount = C.Right - C.Middle;
    const Integer Total = LeftCount + RightCount;
    Integer PreviousOutput = 0;
    Integer PreviousLeft = 0;
    for (Integer P = 0; P < Parts; ++P) {
      const Integer Output = static_cast<Integer>(static_cast<Int64>(Total) * P / Parts);
      Integer Taken = P == 0 ? 0 : MergeCoRank(C.Left, C.Middle, C.Right, Output);
      Taken = std::clamp(Taken, std::max(PreviousLeft, Output - RightCount),
                         std::min({PreviousLeft + Output - PreviousOutput, LeftCount, Output}));
      if (P > 0) {
        TMergePart& Last = FMergeParts.back();
        Last.LeftEnd = C.Left + Taken;
        Last.RightEnd = C.Middle + 1 + Output - Taken;
      }
      FMergeParts.push_back(TMergePart{this, C.Left + Taken, C.Middle + 1, C.Middle + 1 + Output - Taken,
                                       C.Right + 1, C.Left + Output});
      PreviousOutput = Output;
      PreviousLeft = Taken;
    }
  }
  // A part reads items that other parts overwrite: all of them go to the buffer before any part
  // starts. The merges of a pass cover all items, which are moved in one slice per processor.
  const Integer Slices = std::min<Integer>(Pairs * Parts, std::max(1, FCount / MinMergePartCount));
  FMoveChunks.assign(static_cast<size_t>(Slices), TSortChunk{});
  for (Integer S = 0; S < Slices; ++S)
    FMoveChunks[static_cast<size_t>(S)] =
        TSortChunk{this, static_cast<Integer>(static_cast<Int64>(FCount) * S / Slices),
                   static_cast<Integer>(static_cast<Int64>(FCount) * (S + 1) / Slices) - 1};
  // Once items are in the buffer, every part must run, or items would stay there: what the pool
  // refuses runs here.
  RunPhase(FMoveChunks, Slices, MoveChunkRoutine, false, true);
  RunPhase(FMergeParts, static_cast<Integer>(FMergeParts.size()), MergePartRoutine, false, true);
}

template <class TRecord>
void TOXCCustomMultithreadedSorter::RunPhase(std::vector<TRecord>& Records, Integer Count,
                                             Cardinal (*Routine)(Pointer), Boolean PrepareMeanwhile,
                                             Boolean RunRefusedHere) {
  FEvent->Reset();
  FPendingCount.store(Count, std::memory_order_relaxed);
  for (Integer I = 0; I < Count; ++I) {
    Boolean Refused = false;
    try {
      oxQueueWorkItem(Routine, &Records[static_cast<size_t>(I)]);
    } catch (...) {
      Refused = RunRefusedHere;
      if (!Refused) {
        // The items already queued work on this object: let them end before the error goes up.
        PartsDone(Count - I);
        FEvent->WaitForNoSynchronize(INFINITE);
        throw;
      }
    }
    if (Refused) {
      for (; I < Count; ++I)
        Routine(&Records[static_cast<size_t>(I)]);
      break;
    }
  }
  if (PrepareMeanwhile) {
    try {
      PrepareMerge();
    } catch (...) {
      // Raised once the phase has ended, like an error of its parts.
      KeepFirstError();
    }
  }
  FEvent->WaitForNoSynchronize(INFINITE);
}

void TOXCCustomMultithreadedSorter::PartsDone(Integer Parts) {
  // Release and acquire: the caller, woken by the last part, sees the items every part wrote.
  if (FPendingCount.fetch_sub(Parts, std::memory_order_acq_rel) == Parts) FEvent->Signal();
}

void TOXCCustomMultithreadedSorter::KeepFirstError() noexcept {
  if (!FFailed.exchange(true, std::memory_order_acq_rel)) FFirstError = std::current_exception();
}

void TOXCCustomMultithreadedSorter::RaiseFirstError() {
  if (!FFailed.load(std::memory_order_acquire)) return;
  FFailed = false;
  std::rethrow_exception(std::exchange(FFirstError, nullptr));
}

Cardinal TOXCCustomMultithreadedSorter::SortChunkRoutine(Pointer Context) {
  const TSortChunk& C = *static_cast<const TSortChunk*>(Context);
  TOXCCustomMultithreadedSorter& S = *C.Sorter;
  try {
    S.QuickSort(C.Left, C.Right);
  } catch (...) {
    S.KeepFirstError();
  }
  // The sorter may be gone once the last part is done: nothing of it is touched after this.
  S.PartsDone(1);
  return 0;
}

Cardinal TOXCCustomMultithreadedSorter::MergeChunkRoutine(Pointer Context) {
  const TMergeChunk& C = *static_cast<const TMergeChunk*>(Context);
  TOXCCustomMultithreadedSorter& S = *C.Sorter;
  try {
    S.MergeChunk(C.Left, C.Middle, C.Right);
  } catch (...) {
    S.KeepFirstError();
  }
  S.PartsDone(1);
  return 0;
}

Cardinal TOXCCustomMultithreadedSorter::MoveChunkRoutine(Pointer Context) {
  const TSortChunk& C = *static_cast<const TSortChunk*>(Context);
  TOXCCustomMultithreadedSorter& S = *C.Sorter;
  S.MoveToMergeBuffer(C.Left, C.Right);
  S.PartsDone(1);
  return 0;
}

Cardinal TOXCCustomMultithreadedSorter::MergePartRoutine(Pointer Context) {
  const TMergePart& P = *static_cast<const TMergePart*>(Context);
  TOXCCustomMultithreadedSorter& S = *P.Sorter;
  try {
    S.MergePart(P);
  } catch (...) {
    S.KeepFirstError();
  }
  S.PartsDone(1);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TOXCMultithreadedListSorter

TOXCMultithreadedListSorter::TOXCMultithreadedListSorter(Pointer* Items, Integer Count,
                                                         const TIntfPtr<IComparer<Pointer>>& Comparer)
    : TOXCPointerSorter(Items, Count, TOXCPointerCompare{Comparer}) {
  if (!Comparer || (!Items && Count > 0)) throw EArgumentNilException(SysConst::SArgumentNil);
}

void TOXCMultithreadedListSorter::Sort(std::vector<Pointer>& List,
                                       const TIntfPtr<IComparer<Pointer>>& Comparer, Boolean Multithreaded) {
  if (List.size() > static_cast<size_t>(std::numeric_limits<Integer>::max()))
    throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  Sort(List.data(), static_cast<Integer>(List.size()), Comparer, Multithreaded);
}

void TOXCMultithreadedListSorter::Sort(Pointer* Items, Integer Count,
                                       const TIntfPtr<IComparer<Pointer>>& Comparer, Boolean Multithreaded) {
  if (Count <= 1) return;
  MakeOwned<TOXCMultithreadedListSorter>(Items, Count, Comparer)->Sort(Multithreaded);
}

// ---------------------------------------------------------------------------------------------
// TOXCMultithreadedStringListSorter

// The scans must read ahead through the texts, or the parallel sort of a large list waits on
// memory at almost every item.
static_assert(OXCPrefetchingCompare<TOXCStringListItemCompare, TOXCStringListItem>);

TOXCMultithreadedStringListSorter::TOXCMultithreadedStringListSorter(TOXCStringListItem* Items, Integer Count,
                                                                     const TOXCStringListCompareProc& Compare)
    : TOXCStringListItemSorter(Items, Count, TOXCStringListItemCompare{Compare}) {
  if (!Compare || (!Items && Count > 0)) throw EArgumentNilException(SysConst::SArgumentNil);
}

void TOXCMultithreadedStringListSorter::Sort(TOXCStringList* List, const TOXCStringListCompareProc& Compare,
                                             Boolean Multithreaded) {
  if (!List || !Compare) throw EArgumentNilException(SysConst::SArgumentNil);
  if (List->Count() <= 1) return;
  MakeOwned<TOXCMultithreadedStringListSorter>(List->Items(), List->Count(), Compare)->Sort(Multithreaded);
}
