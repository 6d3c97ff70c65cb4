// The hash dictionary against std::unordered_map, side by side: inserting 1M keys into an
// empty container and finding 1M present keys in random order, for integer and string keys.
// Both use their library's default hash.
#include "BenchMain.h"

#include <algorithm>
#include <random>
#include <unordered_map>

#include "OXC/Base/OXC.Classes.Collections.h"

namespace {

constexpr Integer KeyCount = 1000000;

template <class K>
K MakeKey(Integer I);
template <>
Integer MakeKey<Integer>(Integer I) {
  // Spread over the whole range, as ids and hashes are, rather than dense from 0.
  return static_cast<Integer>(static_cast<uint32_t>(I) * 2654435761u);
}
template <>
UnicodeString MakeKey<UnicodeString>(Integer I) {
  // Long enough to live on the heap, as element and resource names do.
  UnicodeString S = u"element-name-";
  for (Integer V = I; V > 0; V /= 10)
    S.push_back(static_cast<Char>(u'0' + V % 10));
  return S;
}

template <class K>
const std::vector<K>& Keys() {
  static const std::vector<K> R = [] {
    std::vector<K> V;
    V.reserve(KeyCount);
    for (Integer I = 0; I < KeyCount; ++I)
      V.push_back(MakeKey<K>(I));
    return V;
  }();
  return R;
}

// The same keys in another order, so that lookups do not walk memory in insertion order.
template <class K>
const std::vector<K>& ShuffledKeys() {
  static const std::vector<K> R = [] {
    std::vector<K> V = Keys<K>();
    std::shuffle(V.begin(), V.end(), std::mt19937(42));
    return V;
  }();
  return R;
}

template <class K>
struct TOXCDictionaryOf {
  TOwned<TOXCDictionary<K, Integer>> D = MakeOwned<TOXCDictionary<K, Integer>>();
  void Insert(const K& Key, Integer Value) { D->Add(Key, Value); }
  bool Find(const K& Key, Integer& Value) const { return D->TryGetValue(Key, Value); }
};

template <class K>
struct TStdUnorderedMapOf {
  std::unordered_map<K, Integer> M;
  void Insert(const K& Key, Integer Value) { M.emplace(Key, Value); }
  bool Find(const K& Key, Integer& Value) const {
    auto It = M.find(Key);
    if (It == M.end()) return false;
    Value = It->second;
    return true;
  }
};

template <template <class> class TMap, class K>
void BM_Insert(benchmark::State& State) {
  const auto& V = Keys<K>();
  for (auto _ : State) {
    TMap<K> Map;
    for (Integer I = 0; I < KeyCount; ++I)
      Map.Insert(V[static_cast<size_t>(I)], I);
    benchmark::ClobberMemory();
    State.PauseTiming();  // the teardown is not part of the insertion
    { TMap<K> Gone = std::move(Map); }
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * KeyCount);
}

template <template <class> class TMap, class K>
void BM_Find(benchmark::State& State) {
  TMap<K> Map;
  const auto& V = Keys<K>();
  for (Integer I = 0; I < KeyCount; ++I)
    Map.Insert(V[static_cast<size_t>(I)], I);
  const auto& Probes = ShuffledKeys<K>();
  for (auto _ : State) {
    Int64 Sum = 0;
    for (const K& Key : Probes) {
      Integer Value = 0;
      if (Map.Find(Key, Value)) Sum += Value;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * KeyCount);
}

BENCHMARK_TEMPLATE(BM_Insert, TOXCDictionaryOf, Integer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, TStdUnorderedMapOf, Integer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, TOXCDictionaryOf, Integer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, TStdUnorderedMapOf, Integer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, TOXCDictionaryOf, UnicodeString)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, TStdUnorderedMapOf, UnicodeString)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, TOXCDictionaryOf, UnicodeString)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, TStdUnorderedMapOf, UnicodeString)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(argc, argv, "std::unordered_map");
}
