// The start of every benchmark program. Sides measured one after the other drift with the machine
// (clock changes, other loads, the page cache filling): so every program runs its benchmarks in a
// random interleaving over several repetitions, unless the caller names those flags (or their
// environment variables) itself. Each program names its peer, which goes into the report's context.
//
// oxBenchInitialize replaces benchmark::Initialize in programs with a main of their own;
// oxBenchMain is the whole main of the others.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Startup.h"
#include "platform/win/Startup.h"

inline constexpr int OXBenchDefaultRepetitions = 3;

// The flags with the defaults put in where the caller did not give them, then
// benchmark::Initialize over them; Peer says what the program measures against.
inline void oxBenchInitialize(int* argc, char** argv, const char* Peer) {
  auto Given = [&](const char* Flag, const char* Environment) {
    if (std::getenv(Environment)) return true;
    const std::size_t Length = std::strlen(Flag);
    for (int I = 1; I < *argc; ++I)
      if (std::strncmp(argv[I], Flag, Length) == 0 && (argv[I][Length] == '=' || argv[I][Length] == 0))
        return true;
    return false;
  };
  // benchmark::Initialize keeps pointers into the array and rearranges it: both live as long as
  // the program.
  static std::vector<std::string> Defaults;
  static std::vector<char*> Arguments;
  if (!Given("--benchmark_enable_random_interleaving", "BENCHMARK_ENABLE_RANDOM_INTERLEAVING"))
    Defaults.emplace_back("--benchmark_enable_random_interleaving=true");
  if (!Given("--benchmark_repetitions", "BENCHMARK_REPETITIONS"))
    Defaults.push_back("--benchmark_repetitions=" + std::to_string(OXBenchDefaultRepetitions));
  Arguments.assign(argv, argv + *argc);
  for (std::string& D : Defaults)
    Arguments.insert(Arguments.begin() + 1, D.data());
  Arguments.push_back(nullptr);
  int Count = static_cast<int>(Arguments.size()) - 1;
  benchmark::Initialize(&Count, Arguments.data());
  // What the library did not take goes back to the caller, for its own flags.
  for (int I = 0; I <= Count; ++I)
    argv[I] = Arguments[static_cast<std::size_t>(I)];
  *argc = Count;
  benchmark::AddCustomContext("peer", Peer);
}

// A whole main: the runtime and the foundation around the run. Prepare runs after the flags are
// read and before the benchmarks; a nonzero result ends the program with it. Finish runs after
// them in any case.
template <class TPrepare, class TFinish>
int oxBenchMain(int argc, char** argv, const char* Peer, TPrepare Prepare, TFinish Finish) {
  oxBenchInitialize(&argc, argv, Peer);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializePlatform();
  InitializeFoundation();
  int Result = Prepare();
  if (Result == 0) benchmark::RunSpecifiedBenchmarks();
  Finish();
  benchmark::Shutdown();
  FinalizeFoundation();
  FinalizePlatform();
  return Result;
}

inline int oxBenchMain(int argc, char** argv, const char* Peer) {
  return oxBenchMain(
      argc, argv, Peer, [] { return 0; }, [] {});
}
