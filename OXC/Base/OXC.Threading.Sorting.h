// The in-place array sort of the system: a quick sort on the calling thread, or, for more than 100
// items, a fixed number of chunks quick-sorted in parallel on the thread pool and then merged
// pairwise, also in parallel, pass after pass. It is not stable.
//
// The last passes have fewer merges than there are processors: there each merge is cut into parts
// by a binary search on both runs (the co-rank of each part's first output), so that every
// processor merges a share. A cut merge gives exactly the items, in exactly the order, of the
// whole merge; only large merges are cut, since a part must outweigh its work item.
//
// The phases, the chunking and the thread pool live in TOXCCustomMultithreadedSorter; the item
// type and its comparison in TOXCMultithreadedSorterOf, of which the pointer-list sorter (and the
// string list's and tree list's sorters) are thin instances.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

class TOXCCustomMultithreadedSorter : public TObject {
  OXC_CLASS(TOXCCustomMultithreadedSorter, TObject)
 public:
  struct TSortChunk {
    TOXCCustomMultithreadedSorter* Sorter = nullptr;
    Integer Left = 0;    // first index
    Integer Right = -1;  // last index
  };
  struct TMergeChunk {
    Integer Right = -1;   // last index of the right run
    Integer Middle = -1;  // last index of the left run
    TOXCCustomMultithreadedSorter* Sorter = nullptr;
    Integer Left = 0;  // first index of the left run
  };
  // One part of a cut merge: it merges the left run's items LeftFirst..LeftEnd - 1 and the right
  // run's RightFirst..RightEnd - 1 (all already in the buffer, at their own indices) into the
  // items from Output on.
  struct TMergePart {
    TOXCCustomMultithreadedSorter* Sorter = nullptr;
    Integer LeftFirst = 0;
    Integer LeftEnd = 0;
    Integer RightFirst = 0;
    Integer RightEnd = 0;
    Integer Output = 0;
  };
  // A merge is cut only into parts of at least this many items.
  static constexpr Integer MinMergePartCount = 8192;

  explicit TOXCCustomMultithreadedSorter(Integer Count) : FCount(Count) {}

  // 1 with one processor, 8 with two or three, 16 with four or more. Always a power of two,
  // which the pairwise merge passes need.
  static Integer GetChunkCount();

  // In parallel only when asked, with more than one chunk and more than 100 items; else a quick
  // sort on the calling thread, whose comparer errors reach the caller directly. In parallel, the
  // first error a comparer raises on a worker ends the sort after the phase it happened in: the
  // items are then still a permutation of what they were, and the error is raised here.
  virtual void Sort(Boolean Multithreaded);

  Integer Count() const noexcept { return FCount; }
  // The chunks of the last parallel sort; after each merge pass the first entries hold the
  // merged runs.
  const std::vector<TSortChunk>& SortChunks() const noexcept { return FSortChunks; }

 protected:
  // Runs the merge passes over the sorted chunks. The concrete sorters hold their merge buffer
  // around it.
  virtual void MergeAll();
  // Runs on the calling thread while the chunks are being sorted, which leaves it idle
  // otherwise: the concrete sorters get their merge buffer there.
  virtual void PrepareMerge() {}
  // Merges the sorted runs Left..Middle and Middle + 1..Right; on equal keys the item of the
  // right run comes first.
  virtual void MergeChunk(Integer Left, Integer Middle, Integer Right) = 0;
  virtual void QuickSort(Integer Left, Integer Right) = 0;
  // For a cut merge: how many items of the left run Left..Middle come among the first Output
  // items of the merge with Middle + 1..Right, found by a binary search on both runs.
  virtual Integer MergeCoRank(Integer Left, Integer Middle, Integer Right, Integer Output) = 0;
  // Moves the items First..Last into the buffer at the same indices; it cannot fail.
  virtual void MoveToMergeBuffer(Integer First, Integer Last) = 0;
  virtual void MergePart(const TMergePart& Part) = 0;

 private:
  // Hands one work item per record to the pool and waits, without serving anything, until all
  // of them have ended; with PrepareMeanwhile, runs PrepareMerge before the wait. When the pool
  // refuses an item, the error goes up once the queued ones have ended, or, with RunRefusedHere,
  // the refused item and the rest run on the calling thread.
  template <class TRecord>
  void RunPhase(std::vector<TRecord>& Records, Integer Count, Cardinal (*Routine)(Pointer),
                Boolean PrepareMeanwhile = false, Boolean RunRefusedHere = false);
  void PartsDone(Integer Parts);
  void KeepFirstError() noexcept;
  void RaiseFirstError();
  static Cardinal SortChunkRoutine(Pointer Context);
  static Cardinal MergeChunkRoutine(Pointer Context);
  static Cardinal MoveChunkRoutine(Pointer Context);
  static Cardinal MergePartRoutine(Pointer Context);
  // Cuts the pass's merges into Parts parts each (on the caller: searches only, nothing moves),
  // moves all their items into the buffer in parallel, then runs the parts.
  void RunCutMerges(Integer Pairs, Integer Parts);

  std::atomic<Integer> FPendingCount{0};
  TOwned<TOXCEvent> FEvent;  // only during a parallel sort
  std::vector<TMergeChunk> FMergeChunks;
  std::vector<TSortChunk> FSortChunks;
  std::vector<TSortChunk> FMoveChunks;
  std::vector<TMergePart> FMergeParts;
  Integer FCount = 0;
  // The first error raised on a worker; set once, read by the caller after the phase's wait.
  std::atomic<Boolean> FFailed{false};
  std::exception_ptr FFirstError;
};

// A comparison that can announce which items it will read soon: Prefetch(Item) asks the processor
// to load what comparing the item touches (the text behind a string, say). The scans of the quick
// sort and of the merges then read a few items ahead: the data behind the items of a large array
// lie all over memory, and without it they wait on memory at almost every item.
template <class TCompare, class T>
concept OXCPrefetchingCompare = requires(const TCompare& Compare, const T& Item) {
  Compare.Prefetch(Item);
};

// The sorter over an array of T, compared by a Compare(const T&, const T&) -> Integer function
// object (< 0, 0, > 0), which may also prefetch (OXCPrefetchingCompare). Items move by their move
// assignment, or as raw bytes through FastMove for plain data; a sort only permutes them.
template <class T, class TCompare>
class TOXCMultithreadedSorterOf : public TOXCCustomMultithreadedSorter {
  OXC_CLASS_NAMED(TOXCMultithreadedSorterOf, u"TOXCMultithreadedSorterOf", TOXCCustomMultithreadedSorter)
  static_assert(std::is_nothrow_move_assignable_v<T> && std::is_nothrow_swappable_v<T>,
                "an item that may fail to move could be lost when a comparer raises");

 public:
  TOXCMultithreadedSorterOf(T* Items, Integer Count, TCompare Compare)
      : TOXCCustomMultithreadedSorter(Count), FCompare(std::move(Compare)), FItems(Items) {}

  T* Items() const noexcept { return FItems; }

 protected:
  void MergeAll() override;
  void PrepareMerge() override;
  void MergeChunk(Integer Left, Integer Middle, Integer Right) override;
  void QuickSort(Integer Left, Integer Right) override;
  Integer MergeCoRank(Integer Left, Integer Middle, Integer Right, Integer Output) override;
  void MoveToMergeBuffer(Integer First, Integer Last) override;
  void MergePart(const TMergePart& Part) override;

 private:
  // Moves Count items into raw buffer storage, and back out of it (leaving it raw again).
  static void MoveToBuffer(T* Source, T* Dest, Integer Count);
  static void MoveFromBuffer(T* Source, T* Dest, Integer Count);
  // One item out of the buffer, without the call of a block move.
  static void TakeFromBuffer(T& Source, T& Dest) noexcept {
    Dest = std::move(Source);
    if constexpr (!std::is_trivially_copyable_v<T>) std::destroy_at(&Source);
  }
  // Far enough ahead to cover a miss to memory, near enough to stay in the cache.
  static constexpr Integer PrefetchAhead = 16;
  void Prefetch(const T& Item) const {
    if constexpr (OXCPrefetchingCompare<TCompare, T>) FCompare.Prefetch(Item);
  }
  // The quick sort proper; it recurses into itself, not into the overridable entry.
  void SortRange(Integer Left, Integer Right);

  TCompare FCompare;
  T* FItems = nullptr;
  // Raw storage for Count items, only during the merge passes. Between two merges it holds no
  // live item.
  struct TBufferRelease {
    Integer Count = 0;
    void operator()(T* P) const { std::allocator<T>().deallocate(P, static_cast<size_t>(Count)); }
  };
  std::unique_ptr<T, TBufferRelease> FBuffer;
};

// Sorts arrays of pointers with a counted comparer.
struct TOXCPointerCompare {
  TIntfPtr<IComparer<Pointer>> Comparer;
  Integer operator()(const Pointer& Left, const Pointer& Right) const {
    return Comparer->Compare(Left, Right);
  }
  // A comparer of pointers reads what they point to. A prefetch never faults, so pointers that
  // are not addresses do no harm.
  void Prefetch(const Pointer& Item) const { __builtin_prefetch(Item); }
};

using TOXCPointerSorter = TOXCMultithreadedSorterOf<Pointer, TOXCPointerCompare>;

class TOXCMultithreadedListSorter : public TOXCPointerSorter {
  OXC_CLASS(TOXCMultithreadedListSorter, TOXCPointerSorter)
 public:
  using TOXCCustomMultithreadedSorter::Sort;
  // The comparer must not be nil (EArgumentNilException).
  TOXCMultithreadedListSorter(Pointer* Items, Integer Count, const TIntfPtr<IComparer<Pointer>>& Comparer);

  // With more than one item, sorts them through a sorter that lives for this call. The comparer
  // is called from several pool threads at once and must be safe for that. A nil comparer or
  // item array raises EArgumentNilException.
  static void Sort(std::vector<Pointer>& List, const TIntfPtr<IComparer<Pointer>>& Comparer,
                   Boolean Multithreaded);
  static void Sort(Pointer* Items, Integer Count, const TIntfPtr<IComparer<Pointer>>& Comparer,
                   Boolean Multithreaded);
};

// Sorts the items of a TOXCStringList by a string-list compare function.
struct TOXCStringListItemCompare {
  TOXCStringListCompareProc Compare;
  Integer operator()(const TOXCStringListItem& Left, const TOXCStringListItem& Right) const {
    return Compare(Left, Right);
  }
  // The comparisons read the texts, which lie apart from the item array.
  void Prefetch(const TOXCStringListItem& Item) const { __builtin_prefetch(Item.Text.data()); }
};

using TOXCStringListItemSorter = TOXCMultithreadedSorterOf<TOXCStringListItem, TOXCStringListItemCompare>;

class TOXCMultithreadedStringListSorter : public TOXCStringListItemSorter {
  OXC_CLASS(TOXCMultithreadedStringListSorter, TOXCStringListItemSorter)
 public:
  using TOXCCustomMultithreadedSorter::Sort;
  // The compare function must be assigned (EArgumentNilException).
  TOXCMultithreadedStringListSorter(TOXCStringListItem* Items, Integer Count,
                                    const TOXCStringListCompareProc& Compare);

  // With more than one item, sorts the list's items in place through a sorter that lives for
  // this call; the list is not told (its Sort does that). Compare is called from several pool
  // threads at once when Multithreaded. A nil list or compare function raises
  // EArgumentNilException.
  static void Sort(TOXCStringList* List, const TOXCStringListCompareProc& Compare, Boolean Multithreaded);
};

// ---------------------------------------------------------------------------------------------
// Template parts

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MoveToBuffer(T* Source, T* Dest, Integer Count) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    // FastMove counts bytes in an Integer: huge runs go in slices.
    constexpr Integer Slice = (1 << 30) / static_cast<Integer>(sizeof(T));
    while (Count > 0) {
      const Integer N = Count < Slice ? Count : Slice;
      FastMove(Source, Dest, N * static_cast<Integer>(sizeof(T)));
      Source += N;
      Dest += N;
      Count -= N;
    }
  } else {
    for (Integer I = 0; I < Count; ++I)
      std::construct_at(Dest + I, std::move(Source[I]));
  }
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MoveFromBuffer(T* Source, T* Dest, Integer Count) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    MoveToBuffer(Source, Dest, Count);
  } else {
    for (Integer I = 0; I < Count; ++I) {
      Dest[I] = std::move(Source[I]);
      std::destroy_at(Source + I);
    }
  }
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::PrepareMerge() {
  const Integer N = Count();
  if (!FBuffer)
    FBuffer = std::unique_ptr<T, TBufferRelease>(std::allocator<T>().allocate(static_cast<size_t>(N)),
                                                 TBufferRelease{N});
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MergeAll() {
  struct TRelease {
    std::unique_ptr<T, TBufferRelease>& Buffer;
    ~TRelease() { Buffer.reset(); }
  } Release{FBuffer};
  PrepareMerge();
  TOXCCustomMultithreadedSorter::MergeAll();
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MergeChunk(Integer Left, Integer Middle, Integer Right) {
  // Only the left run goes to the buffer, at the same indices. The right run is read in place:
  // the output position stays behind it until the left run is used up, and from then on the
  // rest of the right run is where it belongs.
  T* const A = FItems;
  T* const B = FBuffer.get();
  MoveToBuffer(A + Left, B + Left, Middle - Left + 1);
  Integer I = Left;
  Integer J = Middle + 1;
  Integer K = Left;
  // What is left of the left run goes to the output. That step also runs when the comparer
  // raises midway, so that every item taken into the buffer comes back: the items stay a
  // permutation, only less sorted.
  struct TRestore {
    T* A;
    T* B;
    Integer& I;
    Integer& K;
    Integer Middle;
    ~TRestore() { MoveFromBuffer(B + I, A + K, Middle - I + 1); }
  } Restore{A, B, I, K, Middle};
  if constexpr (OXCPrefetchingCompare<TCompare, T>) {
    for (Integer N = 0; N < PrefetchAhead; ++N) {
      if (N <= Middle - Left) Prefetch(B[Left + N]);
      if (N < Right - Middle) Prefetch(A[Middle + 1 + N]);
    }
  }
  while (I <= Middle && J <= Right) {
    if (FCompare(B[I], A[J]) >= 0) {
      if (Right - J >= PrefetchAhead) Prefetch(A[J + PrefetchAhead]);
      A[K++] = std::move(A[J++]);
    } else {
      if (Middle - I >= PrefetchAhead) Prefetch(B[I + PrefetchAhead]);
      TakeFromBuffer(B[I], A[K]);
      ++I;
      ++K;
    }
  }
}

template <class T, class TCompare>
Integer TOXCMultithreadedSorterOf<T, TCompare>::MergeCoRank(Integer Left, Integer Middle, Integer Right,
                                                            Integer Output) {
  // The merge takes a left item only when it is less than the right one, so the first Output
  // items hold I left items where left item I is the first not less than the right item just
  // before it (Output - I - 1). That test turns from false to true as I grows.
  const T* const A = FItems;
  const Integer LeftCount = Middle - Left + 1;
  const Integer RightCount = Right - Middle;
  Integer Low = Output > RightCount ? Output - RightCount : 0;
  Integer High = Output < LeftCount ? Output : LeftCount;
  while (Low < High) {
    const Integer I = Low + (High - Low) / 2;
    if (FCompare(A[Left + I], A[Middle + Output - I]) >= 0)
      High = I;
    else
      Low = I + 1;
  }
  return Low;
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MoveToMergeBuffer(Integer First, Integer Last) {
  MoveToBuffer(FItems + First, FBuffer.get() + First, Last - First + 1);
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::MergePart(const TMergePart& Part) {
  T* const A = FItems;
  T* const B = FBuffer.get();
  Integer I = Part.LeftFirst;
  Integer J = Part.RightFirst;
  Integer K = Part.Output;
  const Integer IEnd = Part.LeftEnd;
  const Integer JEnd = Part.RightEnd;
  // Whatever is left of both inputs goes to the rest of the part's output, also when the
  // comparer raises midway: every item comes back, only less sorted.
  struct TRestore {
    T* A;
    T* B;
    Integer& I;
    Integer& J;
    Integer& K;
    Integer IEnd;
    Integer JEnd;
    ~TRestore() {
      MoveFromBuffer(B + I, A + K, IEnd - I);
      K += IEnd - I;
      I = IEnd;
      MoveFromBuffer(B + J, A + K, JEnd - J);
      K += JEnd - J;
      J = JEnd;
    }
  } Restore{A, B, I, J, K, IEnd, JEnd};
  if constexpr (OXCPrefetchingCompare<TCompare, T>) {
    for (Integer N = 0; N < PrefetchAhead; ++N) {
      if (I + N < IEnd) Prefetch(B[I + N]);
      if (J + N < JEnd) Prefetch(B[J + N]);
    }
  }
  while (I < IEnd && J < JEnd) {
    if (FCompare(B[I], B[J]) >= 0) {
      if (J + PrefetchAhead < JEnd) Prefetch(B[J + PrefetchAhead]);
      TakeFromBuffer(B[J], A[K]);
      ++J;
    } else {
      if (I + PrefetchAhead < IEnd) Prefetch(B[I + PrefetchAhead]);
      TakeFromBuffer(B[I], A[K]);
      ++I;
    }
    ++K;
  }
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::QuickSort(Integer Left, Integer Right) {
  SortRange(Left, Right);
}

template <class T, class TCompare>
void TOXCMultithreadedSorterOf<T, TCompare>::SortRange(Integer Left, Integer Right) {
  T* const A = FItems;
  // Recurses into the smaller part and loops on the larger one, so the depth stays logarithmic;
  // the parts are disjoint, so the order in which they are sorted does not change the result.
  // The scans stop at the ends of the range, so a comparer that contradicts itself yields some
  // order but never a read outside it.
  while (Left < Right) {
    Integer I = Left;
    Integer J = Right;
    Integer P = static_cast<Integer>((static_cast<Cardinal>(Left) + static_cast<Cardinal>(Right)) >> 1);
    do {
      // The pivot is the item at P, which follows it through the swaps.
      while (I < Right) {
        if (Right - I >= PrefetchAhead) Prefetch(A[I + PrefetchAhead]);
        if (FCompare(A[I], A[P]) >= 0) break;
        ++I;
      }
      while (J > Left) {
        if (J - Left >= PrefetchAhead) Prefetch(A[J - PrefetchAhead]);
        if (FCompare(A[J], A[P]) <= 0) break;
        --J;
      }
      if (I <= J) {
        if (I != J) {
          using std::swap;
          swap(A[I], A[J]);
        }
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - Left < Right - I) {
      if (Left < J) SortRange(Left, J);
      Left = I;
    } else {
      if (I < Right) SortRange(I, Right);
      Right = J;
    }
  }
}
