// The parallel sort against std::sort on 1M strings, side by side: the texts themselves (as the
// string list sorts its items) and pointers to them through a counted comparer (as the pointer
// list and the tree list sort). Wall-clock times, since the parallel sort works on pool threads.
#include "BenchMain.h"

#include <algorithm>
#include <random>
#include <vector>

#include "OXC/Base/OXC.Threading.Sorting.h"

namespace {

constexpr Integer TextCount = 1'000'000;

// Random lowercase texts of 8 to 32 characters: long enough to live on the heap.
const std::vector<UnicodeString>& Texts() {
  static const std::vector<UnicodeString> R = [] {
    std::mt19937 Random(42);
    std::uniform_int_distribution<int> Length(8, 32);
    std::uniform_int_distribution<int> Letter(0, 25);
    std::vector<UnicodeString> V(TextCount);
    for (UnicodeString& S : V) {
      S.resize(static_cast<size_t>(Length(Random)));
      for (Char& C : S)
        C = static_cast<Char>(u'a' + Letter(Random));
    }
    return V;
  }();
  return R;
}

struct TCompareText {
  Integer operator()(const UnicodeString& L, const UnicodeString& R) const { return L.compare(R); }
};
// The same, telling the merges which texts it will read next.
struct TPrefetchingCompareText : TCompareText {
  void Prefetch(const UnicodeString& S) const { __builtin_prefetch(S.data()); }
};

void BM_StdSort_Texts(benchmark::State& State) {
  std::vector<UnicodeString> V;
  for (auto _ : State) {
    State.PauseTiming();
    V = Texts();
    State.ResumeTiming();
    std::sort(V.begin(), V.end());
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

template <class TCompare>
void BM_OXCSort_Texts(benchmark::State& State) {
  const Boolean Multithreaded = State.range(0) != 0;
  std::vector<UnicodeString> V;
  for (auto _ : State) {
    State.PauseTiming();
    V = Texts();
    State.ResumeTiming();
    MakeOwned<TOXCMultithreadedSorterOf<UnicodeString, TCompare>>(V.data(), TextCount, TCompare{})
        ->Sort(Multithreaded);
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

std::vector<Pointer> TextPointers() {
  std::vector<Pointer> P;
  P.reserve(TextCount);
  for (const UnicodeString& S : Texts())
    P.push_back(const_cast<UnicodeString*>(&S));
  return P;
}

Integer CompareTextPointers(const Pointer& L, const Pointer& R) {
  return static_cast<const UnicodeString*>(L)->compare(*static_cast<const UnicodeString*>(R));
}

void BM_StdSort_TextPointers(benchmark::State& State) {
  const std::vector<Pointer> Input = TextPointers();
  std::vector<Pointer> V;
  for (auto _ : State) {
    State.PauseTiming();
    V = Input;
    State.ResumeTiming();
    std::sort(V.begin(), V.end(), [](Pointer L, Pointer R) { return CompareTextPointers(L, R) < 0; });
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

void BM_OXCListSorter_TextPointers(benchmark::State& State) {
  const Boolean Multithreaded = State.range(0) != 0;
  const std::vector<Pointer> Input = TextPointers();
  const auto Comparer = TComparer<Pointer>::Construct(CompareTextPointers);
  std::vector<Pointer> V;
  for (auto _ : State) {
    State.PauseTiming();
    V = Input;
    State.ResumeTiming();
    TOXCMultithreadedListSorter::Sort(V, Comparer, Multithreaded);
  }
  State.SetItemsProcessed(State.iterations() * TextCount);
}

BENCHMARK(BM_StdSort_Texts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OXCSort_Texts, TPrefetchingCompareText)
    ->ArgName("multithreaded")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_OXCSort_Texts, TCompareText)
    ->ArgName("multithreaded")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StdSort_TextPointers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OXCListSorter_TextPointers)
    ->ArgName("multithreaded")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(argc, argv, "std::sort");
}
