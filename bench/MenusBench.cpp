// The short-cut test as a form runs it: a menu tree of 500 items (10 top items of 49 each) and two
// action lists of 300 actions each, asked for 100 short-cuts spread over all of them and 10 that
// none has (the menu first, then the lists, each found one clicked or executed), against a
// look-up of the same short-cuts in a hash map of handlers. The walk is what the platform does; the
// ratio is reported, with no goal.
#include "BenchMain.h"

#include <unordered_map>
#include <vector>

#include "platform/vcl/Vcl.ActnList.h"
#include "platform/vcl/Vcl.Menus.h"

namespace {

constexpr Integer TopItems = 10, SubItems = 49, ActionsPerList = 300, Asked = 100, Missed = 10;
constexpr Integer Total = TopItems * (SubItems + 1) + 2 * ActionsPerList;

// The I-th short-cut of all: one of 200 keys under one of eight modifier sets, each distinct.
TShortCut KeyOf(Integer I) {
  return TShortCut((0x30 + I % 200) | ((I / 200) << 13));
}

TOwned<TComponent> GOwner;
TMainMenu* GMenu = nullptr;
TActionList* GLists[2] = {};
std::vector<TShortCut> GQueries;
Integer GHits = 0;

void BM_Menus_IsShortCut(benchmark::State& State) {
  for (auto _ : State) {
    for (TShortCut Key : GQueries)
      if (!GMenu->IsShortCut(Key) && !GLists[0]->IsShortCut(Key)) GLists[1]->IsShortCut(Key);
    benchmark::DoNotOptimize(GHits);
  }
  State.SetItemsProcessed(State.iterations() * Integer(GQueries.size()));
}

void BM_HashMap_ShortCut(benchmark::State& State) {
  std::unordered_map<TShortCut, TNotifyEvent> Map;
  for (Integer I = 0; I < Total; ++I)
    Map.emplace(KeyOf(I), TNotifyEvent([](TObject*) { ++GHits; }));
  for (auto _ : State) {
    for (TShortCut Key : GQueries)
      if (auto It = Map.find(Key); It != Map.end()) It->second(nullptr);
    benchmark::DoNotOptimize(GHits);
  }
  State.SetItemsProcessed(State.iterations() * Integer(GQueries.size()));
}

}  // namespace

BENCHMARK(BM_Menus_IsShortCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashMap_ShortCut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    GOwner = MakeOwned<TComponent>();
    GMenu = CreateObject<TMainMenu>(GOwner.get());
    const TNotifyEvent Count([](TObject*) { ++GHits; });
    Integer Next = 0;
    for (Integer T = 0; T < TopItems; ++T) {
      auto* Top = CreateObject<TMenuItem>(GMenu);
      Top->SetShortCut(KeyOf(Next++));
      Top->SetOnClick(Count);
      GMenu->Items()->Add(Top);
      for (Integer S = 0; S < SubItems; ++S) {
        auto* Item = CreateObject<TMenuItem>(GMenu);
        Item->SetShortCut(KeyOf(Next++));
        Item->SetOnClick(Count);
        Top->Add(Item);
      }
    }
    for (TActionList*& List : GLists) {
      List = CreateObject<TActionList>(GOwner.get());
      for (Integer A = 0; A < ActionsPerList; ++A) {
        auto* Action = CreateObject<TAction>(List);
        Action->SetShortCut(KeyOf(Next++));
        Action->SetOnExecute(Count);
        Action->SetActionList(List);
      }
    }
    for (Integer Q = 0; Q < Asked; ++Q)
      GQueries.push_back(KeyOf(Q * Total / Asked));
    for (Integer Q = 0; Q < Missed; ++Q)
      GQueries.push_back(KeyOf(Total + Q));
    return 0;
  };
  auto Finish = [] { GOwner.reset(); };
  return oxBenchMain(argc, argv, "a hash map of short-cuts", Prepare, Finish);
}
