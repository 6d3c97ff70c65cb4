// The parallel sort against its peer, std::sort, on 1M strings, side by side: the texts themselves
// (as the string list sorts its items) and pointers to them through a counted comparer (as the
// pointer list and the tree list sort). Wall-clock times, since the parallel sort works on pool
// threads.
//
// The argument "cores" is the processor count the sorter is given (0: the single-threaded path).
// The whole process, pool threads included, is held to that many processors of the machine while
// the benchmark runs; a count above what the machine has gives all of them, oversubscribed, which
// the label says. The goal: at least 0.5 x cores times faster than std::sort at 6 and 15 cores.
// BM_Paired_TextPointers sorts with both sides in every iteration, in alternating order, and
// gives their ratio as "speedup", and the ratio of their best times as "speedup_best".
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "platform/rtl/System.Thread.h"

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

// Holds every thread of the process to the first Cores processors it may use, and tells the
// sorter so, while it lives. New pool threads inherit the mask from the thread that starts them.
class TProcessors {
 public:
  TProcessors(benchmark::State& State, Integer Cores) {
    sched_getaffinity(0, sizeof(FOld), &FOld);
    cpu_set_t New;
    CPU_ZERO(&New);
    Integer Taken = 0;
    for (int C = 0; C < CPU_SETSIZE && Taken < Cores; ++C)
      if (CPU_ISSET(C, &FOld)) {
        CPU_SET(C, &New);
        ++Taken;
      }
    if (Cores > 0 && Taken < Cores)
      State.SetLabel("oversubscribed: " + std::to_string(Taken) + " processors");
    if (Cores > 0) {
      ApplyToAllThreads(New);
      SetCPUCount(Cores);
    }
  }
  ~TProcessors() {
    ApplyToAllThreads(FOld);
    SetCPUCount(0);
  }

 private:
  static void ApplyToAllThreads(const cpu_set_t& Set) {
    std::error_code Error;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task", Error))
      sched_setaffinity(static_cast<pid_t>(std::stol(Task.path().filename().string())), sizeof(Set), &Set);
  }
  cpu_set_t FOld;
};

template <class TCompare>
void BM_OXCSort_Texts(benchmark::State& State) {
  const Boolean Multithreaded = State.range(0) != 0;
  TProcessors Processors(State, static_cast<Integer>(State.range(0)));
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
  TProcessors Processors(State, static_cast<Integer>(State.range(0)));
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

// Both sides over the same input in every iteration, the order swapped each time.
void BM_Paired_TextPointers(benchmark::State& State) {
  using TClock = std::chrono::steady_clock;
  const Integer Cores = static_cast<Integer>(State.range(0));
  TProcessors Processors(State, Cores);
  const std::vector<Pointer> Input = TextPointers();
  const auto Comparer = TComparer<Pointer>::Construct(CompareTextPointers);
  std::vector<Pointer> V;
  double Std = 0;
  double Ours = 0;
  double BestStd = 1e30;
  double BestOurs = 1e30;
  bool StdFirst = true;
  for (auto _ : State) {
    double Times[2] = {0, 0};  // std::sort, ours
    for (int Side = 0; Side < 2; ++Side) {
      const bool DoStd = (Side == 0) == StdFirst;
      V = Input;
      const auto Start = TClock::now();
      if (DoStd)
        std::sort(V.begin(), V.end(), [](Pointer L, Pointer R) { return CompareTextPointers(L, R) < 0; });
      else
        TOXCMultithreadedListSorter::Sort(V, Comparer, Cores > 0);
      Times[DoStd ? 0 : 1] = std::chrono::duration<double>(TClock::now() - Start).count();
    }
    StdFirst = !StdFirst;
    Std += Times[0];
    Ours += Times[1];
    BestStd = std::min(BestStd, Times[0]);
    BestOurs = std::min(BestOurs, Times[1]);
    State.SetIterationTime(Times[1]);
  }
  State.counters["std_ms"] = Std / static_cast<double>(State.iterations()) * 1e3;
  State.counters["ours_ms"] = Ours / static_cast<double>(State.iterations()) * 1e3;
  State.counters["speedup"] = Ours > 0 ? Std / Ours : 0;
  // The best time of each side: what a loaded machine leaves least disturbed.
  State.counters["speedup_best"] = BestOurs < 1e30 ? BestStd / BestOurs : 0;
  State.SetItemsProcessed(State.iterations() * TextCount);
}

BENCHMARK(BM_StdSort_Texts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OXCSort_Texts, TPrefetchingCompareText)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(3)
    ->Arg(6)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_OXCSort_Texts, TCompareText)
    ->ArgName("cores")
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StdSort_TextPointers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OXCListSorter_TextPointers)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(3)
    ->Arg(6)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Paired_TextPointers)
    ->ArgName("cores")
    ->Arg(3)
    ->Arg(6)
    ->Arg(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(argc, argv, "std::sort");
}
