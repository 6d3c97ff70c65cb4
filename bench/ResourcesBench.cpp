// Theme resources: colour reads through a chain of three links, cached and with the caches cleared
// before each read, against a bare array read and a std::unordered_map lookup of three keys; and
// a dark switch with 1,000 live resources linked to the root against a bare loop clearing 1,000
// caches. The root's themes are filled in code, as the program's tables will fill them.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "UIBenchSupport.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Resources.h"

namespace {

constexpr int Reads = 1'000'000;
constexpr int LiveResources = 1000;

// Supplies one colour under one ID. Every name other than SResourceDefaultSkin gets the dark
// value, so the same linked colour gives 0xFF101010 or 0xFFF0F0F0 depending on the theme loaded.
void BenchThemeLoader(TOXCCustomResourceCollection* Collection, HINSTANCE, const UnicodeString& Name) {
  const Boolean Dark = Name != SResourceDefaultSkin;
  auto* Item = Collection->Items()->Add(u"Common.Colors.Text", u"Color");
  static_cast<TOXCResourceColor*>(Item->Resource())->SetValue(Dark ? 0xFFF0F0F0 : 0xFF101010);
}

// Three links: Level3 -> Level2 -> Level1 -> the root's "Common.Colors.Text".
struct TChain {
  // Owns the three items; Levels holds plain pointers to their resources, so they may be used only
  // while the chain lives.
  TOwned<TOXCResourceCollection> Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  TOXCResourceColor* Levels[3] = {};

  TChain() {
    const char16_t* IDs[] = {u"Level1", u"Level2", u"Level3"};
    const char16_t* Links[] = {u"Common.Colors.Text", u"Level1", u"Level2"};
    for (int I = 0; I < 3; ++I) {
      auto* Item = Collection->Items()->Add(IDs[I], u"Color");
      Levels[I] = static_cast<TOXCResourceColor*>(Item->Resource());
      // Add names the item itself, while SetID names what its resource links to: for I = 1 the
      // item Level2 links to Level1, and Levels[2] ends up furthest from the root.
      Levels[I]->SetID(Links[I]);
    }
  }
};

void BM_Resources_ColorReadCached(benchmark::State& State) {
  TChain Chain;
  TOXCResourceColor* Color = Chain.Levels[2];
  // After SkipWithError the timed loop runs zero times, so no return is needed here.
  if (!Color->Link()) State.SkipWithError("the chain did not resolve");
  for (auto _ : State) {
    Cardinal Sum = 0;
    for (int I = 0; I < Reads; ++I) {
      Sum += Color->GetValue();
      // Inside the inner loop, so that the compiler must produce the sum after each read and
      // cannot fold the million reads into one.
      benchmark::DoNotOptimize(Sum);
    }
  }
  State.SetItemsProcessed(State.iterations() * Reads);
}

void BM_Plain_ArrayRead(benchmark::State& State) {
  std::array<TAlphaColor, 1024> Values{};
  for (size_t I = 0; I < Values.size(); ++I)
    Values[I] = 0xFF000000u | static_cast<TAlphaColor>(I);
  for (auto _ : State) {
    Cardinal Sum = 0;
    for (int I = 0; I < Reads; ++I) {
      // The mask works as a modulo because the array has 1024 entries, a power of two: read 1024
      // takes slot 0 again.
      Sum += Values[static_cast<size_t>(I) & 1023];
      benchmark::DoNotOptimize(Sum);
    }
  }
  State.SetItemsProcessed(State.iterations() * Reads);
}

void BM_Resources_ColorReadUncached(benchmark::State& State) {
  TChain Chain;
  if (!Chain.Levels[2]->Link()) State.SkipWithError("the chain did not resolve");
  for (auto _ : State) {
    Cardinal Sum = 0;
    for (int I = 0; I < Reads; ++I) {
      // All three levels are cleared, not just the one read, so that no link on the way to the
      // root can answer from its cache. The clearing is part of the measured time.
      for (TOXCResourceColor* Level : Chain.Levels)
        Level->ClearCache();
      Sum += Chain.Levels[2]->GetValue();
      benchmark::DoNotOptimize(Sum);
    }
  }
  State.SetItemsProcessed(State.iterations() * Reads);
}

void BM_Plain_UnorderedMapThreeKeys(benchmark::State& State) {
  std::unordered_map<UnicodeString, TAlphaColor> Map;
  const UnicodeString Keys[] = {u"Level3", u"Level2", u"Level1"};
  // As many keys as a small theme holds, so that the map is not trivially small.
  for (int I = 0; I < 100; ++I)
    Map[u"Common.Colors.Other" + IntToStr(I)] = static_cast<TAlphaColor>(I);
  // These keys must be in the map before timing, since the loop dereferences the result of find
  // without comparing it to end().
  for (const UnicodeString& Key : Keys)
    Map[Key] = 0xFF101010;
  for (auto _ : State) {
    Cardinal Sum = 0;
    for (int I = 0; I < Reads; ++I) {
      for (const UnicodeString& Key : Keys)
        Sum += Map.find(Key)->second;
      benchmark::DoNotOptimize(Sum);
    }
  }
  State.SetItemsProcessed(State.iterations() * Reads);
}

void BM_Resources_DarkSwitch(benchmark::State& State) {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  std::vector<TOXCResourceColor*> Colors;
  {
    // The inner block ends this scope before the link check and the timed loop, so neither runs
    // inside the update.
    TUpdateScope Update(*Collection);
    for (int I = 0; I < LiveResources; ++I) {
      auto* Item = Collection->Items()->Add(u"Style" + IntToStr(I), u"Color");
      Colors.push_back(static_cast<TOXCResourceColor*>(Item->Resource()));
      Colors.back()->SetID(u"Common.Colors.Text");
    }
  }
  if (!Colors.back()->Link()) State.SkipWithError("the resources did not resolve");
  Boolean Dark = false;
  for (auto _ : State) {
    // Flipped each time, so that every iteration is a real change of mode; the first one goes to
    // dark.
    Dark = !Dark;
    TOXCApplication::SetDarkMode(Dark ? TOXCBoolean::True : TOXCBoolean::False);
    benchmark::DoNotOptimize(Colors.back()->GetValue());
  }
  // The mode is set through the application class, not on this collection, so it would outlast
  // this function and carry over to whatever runs next.
  TOXCApplication::SetDarkMode(TOXCBoolean::Default);
  State.SetItemsProcessed(State.iterations() * LiveResources);
}

struct TPlainCache {
  bool Valid = true;
  TAlphaColor Value = 0;
};

void BM_Plain_ClearCaches(benchmark::State& State) {
  std::vector<TPlainCache> Caches(LiveResources);
  for (auto _ : State) {
    for (TPlainCache& Cache : Caches)
      Cache.Valid = false;
    benchmark::DoNotOptimize(Caches.data());
    // Together with the escaped data pointer, this forces the flag writes to memory, although
    // nothing here reads them back.
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * LiveResources);
}

}  // namespace

BENCHMARK(BM_Resources_ColorReadCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_ArrayRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resources_ColorReadUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_UnorderedMapThreeKeys)->Unit(benchmark::kMillisecond);
// Microseconds here and below, as one iteration covers 1,000 resources rather than 1,000,000
// reads.
BENCHMARK(BM_Resources_DarkSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_ClearCaches)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return oxUIBenchMain(argc, argv, "a bare array read, std::unordered_map and a bare loop over caches",
                       &BenchThemeLoader);
}
