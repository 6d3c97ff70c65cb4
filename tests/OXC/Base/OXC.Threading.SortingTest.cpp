#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.Threading.Sorting.h"
#include "platform/rtl/System.Thread.h"

namespace {

struct TItem {
  Integer Key = 0;
  Integer Tag = 0;  // where the item started, or which chunk it started in
};

Integer KeyOf(Pointer P) {
  return static_cast<const TItem*>(P)->Key;
}

// Items with the given keys, tagged with their start index, and the pointers that are sorted.
struct TItems {
  std::vector<TItem> Store;
  std::vector<Pointer> List;

  explicit TItems(const std::vector<Integer>& Keys) : Store(Keys.size()) {
    for (size_t I = 0; I < Keys.size(); ++I) {
      Store[I] = TItem{Keys[I], static_cast<Integer>(I)};
      List.push_back(&Store[I]);
    }
  }
  // Every item is still there exactly once: nothing lost, nothing doubled.
  bool IsPermutation() const {
    std::vector<Pointer> A = List;
    std::vector<Pointer> B;
    for (const TItem& It : Store)
      B.push_back(const_cast<TItem*>(&It));
    std::sort(A.begin(), A.end());
    std::sort(B.begin(), B.end());
    return A == B;
  }
  bool IsSorted() const {
    return std::is_sorted(List.begin(), List.end(), [](Pointer L, Pointer R) { return KeyOf(L) < KeyOf(R); });
  }
};

TIntfPtr<IComparer<Pointer>> ByKey() {
  return TComparer<Pointer>::Construct([](const Pointer& L, const Pointer& R) {
    const Integer A = KeyOf(L);
    const Integer B = KeyOf(R);
    return A < B ? -1 : (A > B ? 1 : 0);
  });
}

std::vector<Integer> Shuffled(Integer Count, unsigned Seed) {
  std::vector<Integer> Keys(static_cast<size_t>(Count));
  std::iota(Keys.begin(), Keys.end(), 0);
  std::shuffle(Keys.begin(), Keys.end(), std::mt19937(Seed));
  return Keys;
}

// Pins the processor count the sorter sees and gives the machine's back afterwards.
class OXCMultithreadedSorter : public ::testing::Test {
 protected:
  void TearDown() override { SetCPUCount(0); }
};

using TRange = std::pair<Integer, Integer>;
using TMerge = std::tuple<Integer, Integer, Integer>;

// Records which ranges are sorted and merged, and on which threads.
class TRecordingSorter : public TOXCMultithreadedListSorter {
 public:
  using TOXCMultithreadedListSorter::TOXCMultithreadedListSorter;

  std::mutex Lock;
  std::vector<TRange> Sorted;
  std::vector<TMerge> Merged;
  bool SortedOnCaller = false;
  bool MergedOnCaller = false;
  std::thread::id Caller = std::this_thread::get_id();

 protected:
  void QuickSort(Integer Left, Integer Right) override {
    {
      std::lock_guard G(Lock);
      Sorted.emplace_back(Left, Right);
      SortedOnCaller |= std::this_thread::get_id() == Caller;
    }
    TOXCMultithreadedListSorter::QuickSort(Left, Right);
  }
  void MergeChunk(Integer Left, Integer Middle, Integer Right) override {
    {
      std::lock_guard G(Lock);
      Merged.emplace_back(Left, Middle, Right);
      MergedOnCaller |= std::this_thread::get_id() == Caller;
    }
    TOXCMultithreadedListSorter::MergeChunk(Left, Middle, Right);
  }
};

// ---------------------------------------------------------------------------------------------
// Chunking

TEST_F(OXCMultithreadedSorter, ChunkCountFollowsTheProcessors) {
  const std::pair<Integer, Integer> Cases[] = {{1, 1}, {2, 8}, {3, 8}, {4, 16}, {15, 16}, {64, 16}};
  for (auto [Processors, Chunks] : Cases) {
    SetCPUCount(Processors);
    EXPECT_EQ(TOXCCustomMultithreadedSorter::GetChunkCount(), Chunks) << Processors << " processors";
  }
}

TEST_F(OXCMultithreadedSorter, SplitsIntoChunksAndMergesThemPassByPass) {
  struct TCase {
    Integer Processors;
    Integer Count;
    Boolean Multithreaded;
    std::vector<TRange> Chunks;               // in index order
    std::vector<std::vector<TMerge>> Passes;  // empty: sorted on the calling thread
  };
  const TCase Cases[] = {
      // Four processors: 16 chunks, 5 of 7 items and 11 of 6, merged in four passes.
      {4,
       101,
       true,
       {{0, 6},
        {7, 13},
        {14, 20},
        {21, 27},
        {28, 34},
        {35, 40},
        {41, 46},
        {47, 52},
        {53, 58},
        {59, 64},
        {65, 70},
        {71, 76},
        {77, 82},
        {83, 88},
        {89, 94},
        {95, 100}},
       {{{0, 6, 13},
         {14, 20, 27},
         {28, 34, 40},
         {41, 46, 52},
         {53, 58, 64},
         {65, 70, 76},
         {77, 82, 88},
         {89, 94, 100}},
        {{0, 13, 27}, {28, 40, 52}, {53, 64, 76}, {77, 88, 100}},
        {{0, 27, 52}, {53, 76, 100}},
        {{0, 52, 100}}}},
      // Two processors: 8 chunks, 5 of 13 items and 3 of 12, merged in three passes.
      {2,
       101,
       true,
       {{0, 12}, {13, 25}, {26, 38}, {39, 51}, {52, 64}, {65, 76}, {77, 88}, {89, 100}},
       {{{0, 12, 25}, {26, 38, 51}, {52, 64, 76}, {77, 88, 100}},
        {{0, 25, 51}, {52, 76, 100}},
        {{0, 51, 100}}}},
      // An even split.
      {16,
       160,
       true,
       {{0, 9},
        {10, 19},
        {20, 29},
        {30, 39},
        {40, 49},
        {50, 59},
        {60, 69},
        {70, 79},
        {80, 89},
        {90, 99},
        {100, 109},
        {110, 119},
        {120, 129},
        {130, 139},
        {140, 149},
        {150, 159}},
       {{{0, 9, 19},
         {20, 29, 39},
         {40, 49, 59},
         {60, 69, 79},
         {80, 89, 99},
         {100, 109, 119},
         {120, 129, 139},
         {140, 149, 159}},
        {{0, 19, 39}, {40, 59, 79}, {80, 99, 119}, {120, 139, 159}},
        {{0, 39, 79}, {80, 119, 159}},
        {{0, 79, 159}}}},
      // 100 items are not worth the threads; without the flag, or with one processor, neither.
      {4, 100, true, {{0, 99}}, {}},
      {4, 101, false, {{0, 100}}, {}},
      {1, 101, true, {{0, 100}}, {}},
      {1, 5000, true, {{0, 4999}}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Processors << " processors, " << C.Count << " items");
    SetCPUCount(C.Processors);
    TItems Items(Shuffled(C.Count, 7));
    auto S = MakeOwned<TRecordingSorter>(Items.List.data(), C.Count, ByKey());
    S->Sort(C.Multithreaded);

    std::vector<TRange> Sorted = S->Sorted;
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(Sorted, C.Chunks);
    const bool Parallel = !C.Passes.empty();
    // The chunks are sorted on pool threads, the single range on the caller.
    EXPECT_EQ(S->SortedOnCaller, !Parallel);
    EXPECT_FALSE(S->MergedOnCaller);
    // The passes follow each other; the merges of one pass run in any order.
    size_t Next = 0;
    for (const auto& Pass : C.Passes) {
      ASSERT_LE(Next + Pass.size(), S->Merged.size());
      std::vector<TMerge> Got(S->Merged.begin() + static_cast<std::ptrdiff_t>(Next),
                              S->Merged.begin() + static_cast<std::ptrdiff_t>(Next + Pass.size()));
      std::sort(Got.begin(), Got.end());
      EXPECT_EQ(Got, Pass);
      Next += Pass.size();
    }
    EXPECT_EQ(Next, S->Merged.size());
    EXPECT_TRUE(Items.IsSorted());
    EXPECT_TRUE(Items.IsPermutation());
  }
}

TEST_F(OXCMultithreadedSorter, EqualKeysTakeTheRightRunFirst) {
  // All keys equal, each item tagged with the chunk it starts in: every merge puts the whole
  // right run before the left one, so the chunks come out in reverse order.
  const std::pair<Integer, std::vector<Integer>> Cases[] = {
      {4, {7, 7, 7, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
      {2, {13, 13, 13, 13, 13, 12, 12, 12}},
  };
  for (const auto& [Processors, Lengths] : Cases) {
    SCOPED_TRACE(::testing::Message() << Processors << " processors");
    SetCPUCount(Processors);
    TItems Items(std::vector<Integer>(101, 5));
    size_t Index = 0;
    for (Integer Chunk = 0; Chunk < static_cast<Integer>(Lengths.size()); ++Chunk)
      for (Integer N = 0; N < Lengths[static_cast<size_t>(Chunk)]; ++N)
        Items.Store[Index++].Tag = Chunk;
    ASSERT_EQ(Index, 101u);

    TOXCMultithreadedListSorter::Sort(Items.List, ByKey(), true);

    std::vector<Integer> Expected;
    for (Integer Chunk = static_cast<Integer>(Lengths.size()) - 1; Chunk >= 0; --Chunk)
      Expected.insert(Expected.end(), static_cast<size_t>(Lengths[static_cast<size_t>(Chunk)]), Chunk);
    std::vector<Integer> Tags;
    for (Pointer P : Items.List)
      Tags.push_back(static_cast<const TItem*>(P)->Tag);
    EXPECT_EQ(Tags, Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Cut merges: the last passes of a large sort have fewer merges than processors, and each merge
// is then cut into parts merged in parallel.

// What the sort must give: each chunk quick-sorted alone, then the merge passes, where on equal
// keys the right run's item comes first.
std::vector<Pointer> ReferenceSort(std::vector<Pointer> List, Integer Chunks) {
  const Integer Count = static_cast<Integer>(List.size());
  std::vector<std::pair<Integer, Integer>> Runs;  // first index, end
  Integer Next = 0;
  for (Integer C = 0; C < Chunks; ++C) {
    const Integer Length = Count / Chunks + (C < Count % Chunks ? 1 : 0);
    TOXCMultithreadedListSorter::Sort(List.data() + Next, Length, ByKey(), false);
    Runs.emplace_back(Next, Next + Length);
    Next += Length;
  }
  auto Less = [](Pointer L, Pointer R) { return KeyOf(L) < KeyOf(R); };
  while (Runs.size() > 1) {
    std::vector<std::pair<Integer, Integer>> Merged;
    for (size_t I = 0; I < Runs.size(); I += 2) {
      const auto [First, Middle] = Runs[I];
      const Integer End = Runs[I + 1].second;
      std::vector<Pointer> Out(static_cast<size_t>(End - First));
      // std::merge takes from its first range on ties: the right run goes first.
      std::merge(List.begin() + Middle, List.begin() + End, List.begin() + First, List.begin() + Middle,
                 Out.begin(), Less);
      std::copy(Out.begin(), Out.end(), List.begin() + First);
      Merged.emplace_back(First, End);
    }
    Runs = Merged;
  }
  return List;
}

TEST_F(OXCMultithreadedSorter, CutMergesGiveExactlyTheItemsAndOrderOfWholeMerges) {
  struct TCase {
    Integer Processors;
    Integer Count;
    Integer Keys;  // distinct keys; few keys make many ties across the cuts
  };
  const TCase Cases[] = {
      {3, 70001, 1 << 30}, {6, 200003, 97}, {15, 200000, 5}, {15, 150001, 1 << 30}, {6, 100000, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << C.Processors << " processors, " << C.Count << " items, " << C.Keys << " keys");
    SetCPUCount(C.Processors);
    std::vector<Integer> Keys = Shuffled(C.Count, 13);
    for (Integer& K : Keys)
      K %= C.Keys;
    TItems Items(Keys);
    const std::vector<Pointer> Expected =
        ReferenceSort(Items.List, TOXCCustomMultithreadedSorter::GetChunkCount());
    TOXCMultithreadedListSorter::Sort(Items.List, ByKey(), true);
    EXPECT_TRUE(Items.List == Expected);
    EXPECT_TRUE(Items.IsSorted());
  }
}

TEST_F(OXCMultithreadedSorter, CutMergesLoseNoItemWhenTheComparerFailsOrContradictsItself) {
  constexpr Integer Count = 120000;
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<Integer> Calls{0};
  std::atomic<Integer> RaiseAt{-1};
  auto Compare = [](Pointer L, Pointer R) {
    return KeyOf(L) < KeyOf(R) ? -1 : (KeyOf(L) > KeyOf(R) ? 1 : 0);
  };
  struct TCase {
    const char* Name;
    bool Raises;
    TComparison<Pointer> Comparison;
  };
  const TCase Cases[] = {
      // Only the searches that cut the merges run on the caller.
      {"in the search for a cut", true,
       [&](const Pointer& L, const Pointer& R) {
         if (std::this_thread::get_id() == Caller) throw EConvertError(u"Cannot compare");
         return Compare(L, R);
       }},
      // The last calls fall into the parts of the last merge.
      {"late in a part of the last merge", true,
       [&](const Pointer& L, const Pointer& R) {
         if (Calls.fetch_add(1) == RaiseAt.load()) throw EConvertError(u"Cannot compare");
         return Compare(L, R);
       }},
      {"a contradicting comparer", false,
       [&](const Pointer& L, const Pointer& R) {
         const unsigned N = static_cast<unsigned>(Calls.fetch_add(1)) * 2654435761u;
         return KeyOf(L) >= 0 && KeyOf(R) >= 0 ? static_cast<Integer>(N >> 29) - 3 : 0;
       }},
  };
  SetCPUCount(8);
  {
    // How many calls a whole sort takes, for the case that raises near the end.
    TItems Items(Shuffled(Count, 17));
    TOXCMultithreadedListSorter::Sort(Items.List, TComparer<Pointer>::Construct(Cases[1].Comparison), true);
    RaiseAt = Calls.load() - 50;
    Calls = 0;
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TItems Items(Shuffled(Count, 17));
    try {
      TOXCMultithreadedListSorter::Sort(Items.List, TComparer<Pointer>::Construct(C.Comparison), true);
      EXPECT_FALSE(C.Raises) << "nothing raised";
    } catch (const EConvertError& E) {
      EXPECT_TRUE(C.Raises);
      EXPECT_EQ(E.Message(), u"Cannot compare");
    }
    EXPECT_TRUE(Items.IsPermutation());
  }
}

// ---------------------------------------------------------------------------------------------
// Orders of input

TEST_F(OXCMultithreadedSorter, SortsEveryShapeOfInputOnBothPaths) {
  const std::pair<const char*, std::vector<Integer> (*)(Integer)> Shapes[] = {
      {"sorted",
       [](Integer N) {
         std::vector<Integer> K(static_cast<size_t>(N));
         std::iota(K.begin(), K.end(), 0);
         return K;
       }},
      {"reversed",
       [](Integer N) {
         std::vector<Integer> K(static_cast<size_t>(N));
         std::iota(K.rbegin(), K.rend(), 0);
         return K;
       }},
      {"shuffled", [](Integer N) { return Shuffled(N, 11); }},
      {"few keys",
       [](Integer N) {
         std::vector<Integer> K = Shuffled(N, 3);
         for (Integer& V : K)
           V %= 3;
         return K;
       }},
      {"all equal", [](Integer N) { return std::vector<Integer>(static_cast<size_t>(N), 1); }},
      {"organ pipe",
       [](Integer N) {
         std::vector<Integer> K;
         for (Integer I = 0; I < N; ++I)
           K.push_back(std::min(I, N - 1 - I));
         return K;
       }},
  };
  SetCPUCount(4);
  for (const auto& [Shape, Make] : Shapes)
    for (Integer Count : {2, 3, 100, 101, 117, 1000, 20011})
      for (Boolean Multithreaded : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << Shape << ", " << Count << " items, multithreaded " << Multithreaded);
        const std::vector<Integer> Keys = Make(Count);
        TItems Items(Keys);
        TOXCMultithreadedListSorter::Sort(Items.List, ByKey(), Multithreaded);
        EXPECT_TRUE(Items.IsSorted());
        EXPECT_TRUE(Items.IsPermutation());
        if (Shape == std::string("sorted")) {
          // Already sorted input keeps every item in place.
          for (Integer I = 0; I < Count; ++I)
            ASSERT_EQ(static_cast<const TItem*>(Items.List[static_cast<size_t>(I)])->Tag, I);
        }
      }
}

TEST_F(OXCMultithreadedSorter, NoSorterForFewerThanTwoItems) {
  // With no item or one, not even the comparer is looked at.
  std::vector<Pointer> None;
  TOXCMultithreadedListSorter::Sort(None, nullptr, true);
  TItem One{3, 0};
  std::vector<Pointer> Single{&One};
  TOXCMultithreadedListSorter::Sort(Single, nullptr, true);
  EXPECT_EQ(Single[0], &One);
  TOXCMultithreadedListSorter::Sort(Single.data(), -1, nullptr, true);

  TItems Two({2, 1});
  try {
    TOXCMultithreadedListSorter::Sort(Two.List, nullptr, true);
    ADD_FAILURE() << "nothing raised";
  } catch (const EArgumentNilException& E) {
    EXPECT_EQ(E.Message(), u"Argument must not be nil");
  }
  EXPECT_EQ(Two.List[0], &Two.Store[0]);
}

// A comparer that contradicts itself yields some order, never a read outside the array or an
// endless loop.
TEST_F(OXCMultithreadedSorter, SurvivesAComparerThatContradictsItself) {
  // Each comparer reads both items, so that a scan that ran past the range would be caught.
  std::atomic<unsigned> Calls{0};
  auto Touch = [](const Pointer& L, const Pointer& R) { return KeyOf(L) >= 0 && KeyOf(R) >= 0; };
  const std::pair<const char*, TComparison<Pointer>> Cases[] = {
      {"always less", [=](const Pointer& L, const Pointer& R) { return Touch(L, R) ? -1 : 0; }},
      {"always greater", [=](const Pointer& L, const Pointer& R) { return Touch(L, R) ? 1 : 0; }},
      {"random",
       [&Calls, Touch](const Pointer& L, const Pointer& R) {
         const unsigned N = Calls.fetch_add(1) * 2654435761u;
         return Touch(L, R) ? static_cast<Integer>(N >> 29) - 3 : 0;
       }},
  };
  SetCPUCount(4);
  for (const auto& [Name, Compare] : Cases)
    for (Boolean Multithreaded : {false, true}) {
      SCOPED_TRACE(::testing::Message() << Name << ", multithreaded " << Multithreaded);
      TItems Items(Shuffled(3000, 5));
      TOXCMultithreadedListSorter::Sort(Items.List, TComparer<Pointer>::Construct(Compare), Multithreaded);
      EXPECT_TRUE(Items.IsPermutation());
    }
}

// ---------------------------------------------------------------------------------------------
// A comparer that raises

TEST_F(OXCMultithreadedSorter, AComparerErrorReachesTheCallerAndLosesNoItem) {
  constexpr Integer Count = 4000;
  constexpr Integer ChunkSize = Count / 16;
  auto ChunkOf = [](Pointer P) { return static_cast<const TItem*>(P)->Tag / ChunkSize; };
  struct TCase {
    const char* Name;
    Boolean Multithreaded;
    // Whether comparing these two raises.
    std::function<bool(Pointer, Pointer)> Raises;
  };
  const TCase Cases[] = {
      {"on the caller, midway", false,
       [](Pointer L, Pointer R) { return KeyOf(L) == 1234 || KeyOf(R) == 1234; }},
      {"in one chunk", true, [](Pointer L, Pointer R) { return KeyOf(L) == 1234 || KeyOf(R) == 1234; }},
      {"in every chunk", true, [](Pointer, Pointer) { return true; }},
      // Items of different chunks meet only in the merges: all eight of the first pass raise.
      {"in every merge of a pass", true, [=](Pointer L, Pointer R) { return ChunkOf(L) != ChunkOf(R); }},
      // Only the last merge sees items of both halves, and it raises once it has taken the
      // items with small keys from both runs.
      {"midway through the last merge", true,
       [=](Pointer L, Pointer R) {
         return (ChunkOf(L) < 8) != (ChunkOf(R) < 8) && KeyOf(L) > Count / 2 && KeyOf(R) > Count / 2;
       }},
  };
  SetCPUCount(4);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TItems Items(Shuffled(Count, 9));
    std::atomic<Integer> Raised{0};
    auto Comparer = TComparer<Pointer>::Construct([&](const Pointer& L, const Pointer& R) {
      if (C.Raises(L, R)) {
        Raised.fetch_add(1);
        throw EConvertError(u"Cannot compare");
      }
      return KeyOf(L) < KeyOf(R) ? -1 : (KeyOf(L) > KeyOf(R) ? 1 : 0);
    });
    try {
      TOXCMultithreadedListSorter::Sort(Items.List, Comparer, C.Multithreaded);
      ADD_FAILURE() << "nothing raised";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), u"Cannot compare");
    }
    EXPECT_GE(Raised.load(), 1);
    EXPECT_TRUE(Items.IsPermutation());
  }
}

// Counts its calls and raises at one of them.
struct TCountingCompareText {
  std::atomic<Integer>* Calls = nullptr;
  Integer RaiseAt = -1;
  Integer operator()(const UnicodeString& L, const UnicodeString& R) const {
    if (Calls->fetch_add(1) == RaiseAt) throw EConvertError(u"Cannot compare");
    return L.compare(R);
  }
};
// The same with the prefetch that lets the sorter read ahead in the runs.
struct TPrefetchingCountingCompareText : TCountingCompareText {
  void Prefetch(const UnicodeString& S) const { __builtin_prefetch(S.data()); }
};

template <class TCompare>
void ExpectNoMovedItemLost() {
  std::vector<UnicodeString> Texts;
  for (Integer K : Shuffled(5000, 21))
    Texts.push_back(u"a text long enough for the heap " + UTF8ToString(std::to_string(K)));
  std::vector<UnicodeString> Expected = Texts;
  std::sort(Expected.begin(), Expected.end());

  using TSorter = TOXCMultithreadedSorterOf<UnicodeString, TCompare>;
  auto Run = [&](std::vector<UnicodeString>& Items, Integer RaiseAt, std::atomic<Integer>& Calls) {
    TCompare Compare;
    Compare.Calls = &Calls;
    Compare.RaiseAt = RaiseAt;
    auto S = MakeOwned<TSorter>(Items.data(), static_cast<Integer>(Items.size()), Compare);
    try {
      S->Sort(true);
    } catch (const EConvertError&) {
      return true;
    }
    return false;
  };
  std::vector<UnicodeString> Items = Texts;
  std::atomic<Integer> Total{0};
  ASSERT_FALSE(Run(Items, -1, Total));
  EXPECT_EQ(Items, Expected);
  // The last merge takes at least half of the items by a comparison: the last call, and the
  // one 2000 before it, fall into it; call 100 falls into the chunk sorts.
  for (Integer RaiseAt : {100, Total - 2000, Total - 1}) {
    SCOPED_TRACE(::testing::Message() << "raising at call " << RaiseAt << " of " << Total);
    Items = Texts;
    std::atomic<Integer> Calls{0};
    EXPECT_TRUE(Run(Items, RaiseAt, Calls));
    std::sort(Items.begin(), Items.end());
    EXPECT_EQ(Items, Expected);
  }
}

TEST_F(OXCMultithreadedSorter, ARaisingComparerLosesNoMovedItem) {
  // Items that move by their move assignment: a text that was moved into the merge buffer and
  // not moved back would show up empty.
  SetCPUCount(8);
  {
    SCOPED_TRACE("plain comparison");
    ExpectNoMovedItemLost<TCountingCompareText>();
  }
  {
    SCOPED_TRACE("prefetching comparison");
    ExpectNoMovedItemLost<TPrefetchingCountingCompareText>();
  }
}

}  // namespace
