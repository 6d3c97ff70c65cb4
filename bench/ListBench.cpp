// The generic list's hot paths for a plain and a managed element type: appending, inserting
// at the front (every item moves), linear search and sorting. Peer: std::vector.
#include "BenchMain.h"

#include <algorithm>
#include <random>

#include "OXC/Base/OXC.Classes.Collections.h"

namespace {

// The primary template has no body, so an element type without a specialisation like the two below
// fails to link.
template <class T>
T MakeValue(Integer I);
template <>
Integer MakeValue<Integer>(Integer I) {
  return I;
}
template <>
UnicodeString MakeValue<UnicodeString>(Integer I) {
  // Long enough to live on the heap, as most of the system's texts do.
  UnicodeString S = u"item-with-a-longer-name-";
  // Digits go on lowest first: 120 gives "021" and 0 leaves the bare prefix. Different indices
  // still give different texts, so a search can match only the probed item.
  for (Integer V = I; V > 0; V /= 10)
    S.push_back(static_cast<Char>(u'0' + V % 10));
  return S;
}

template <class T>
std::vector<T> Values(Integer N, bool Shuffled) {
  std::vector<T> R;
  R.reserve(static_cast<size_t>(N));
  for (Integer I = 0; I < N; ++I)
    R.push_back(MakeValue<T>(I));
  // The fixed seed gives the same order on every call, so runs sort the same input.
  if (Shuffled) std::shuffle(R.begin(), R.end(), std::mt19937(42));
  return R;
}

template <class T>
void BM_Add(benchmark::State& State) {
  const auto N = static_cast<Integer>(State.range(0));
  const auto V = Values<T>(N, false);
  for (auto _ : State) {
    // A new list per iteration makes its growth from empty part of the timed work.
    auto L = MakeOwned<TOXCListOf<T>>();
    for (const T& X : V)
      L->Add(X);
    benchmark::DoNotOptimize(L->Count());
  }
  State.SetItemsProcessed(State.iterations() * N);
}

template <class T>
void BM_InsertAtFront(benchmark::State& State) {
  const auto N = static_cast<Integer>(State.range(0));
  const auto V = Values<T>(N, false);
  // N front inserts shift N(N-1)/2 items, 499,500 for N = 1000, so the time grows with the square
  // of N.
  for (auto _ : State) {
    auto L = MakeOwned<TOXCListOf<T>>();
    for (const T& X : V)
      L->Insert(0, X);
    benchmark::DoNotOptimize(L->Count());
  }
  State.SetItemsProcessed(State.iterations() * N);
}

template <class T>
void BM_IndexOf(benchmark::State& State) {
  const auto N = static_cast<Integer>(State.range(0));
  const auto V = Values<T>(N, false);
  auto L = MakeOwned<TOXCListOf<T>>();
  for (const T& X : V)
    L->Add(X);
  Integer Probe = 0;
  for (auto _ : State) {
    // Each search walks, on average, half the list.
    benchmark::DoNotOptimize(L->IndexOf(V[static_cast<size_t>(Probe)]));
    // 7919 shares no factor with 1000 or 100000, so the probe visits every index before repeating:
    // 0, 919, 838 and so on for N = 1000. An N dividing 7919 would keep it at 0.
    Probe = (Probe + 7919) % N;
  }
  State.SetItemsProcessed(State.iterations() * N / 2);
}

template <class T>
void BM_Sort(benchmark::State& State) {
  const auto N = static_cast<Integer>(State.range(0));
  const auto V = Values<T>(N, true);
  auto L = MakeOwned<TOXCListOf<T>>();
  for (auto _ : State) {
    // Sorting leaves the list ordered, so each iteration refills it from the shuffled values with
    // the clock stopped. Without this, later iterations would time already sorted input.
    State.PauseTiming();
    L->Clear();
    L->InsertRange(0, V, N);
    State.ResumeTiming();
    L->Sort(TComparer<T>::Default());
  }
  State.SetItemsProcessed(State.iterations() * N);
}

BENCHMARK_TEMPLATE(BM_Add, Integer)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Add, UnicodeString)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_InsertAtFront, Integer)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_InsertAtFront, UnicodeString)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_IndexOf, Integer)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_IndexOf, UnicodeString)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Sort, Integer)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Sort, UnicodeString)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(argc, argv, "std::vector");
}
