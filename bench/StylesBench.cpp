// Styles: a dark switch with 1,000 live content styles (six colours each, linked to the root)
// against a bare loop clearing the caches of the same resources. The root's themes are filled in
// code with the IDs the styles ask for.
#include <vector>

#include "UIBenchSupport.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Controls.Base.h"
#include "ui/OXC.UI.Resources.h"

namespace {

constexpr int LiveStyles = 1000;

void BenchThemeLoader(TOXCCustomResourceCollection* Collection, HINSTANCE, const UnicodeString& Name) {
  // Every name other than the default skin's gets the dark values, so an unexpected theme name
  // still fills the collection.
  const Boolean Dark = Name != SResourceDefaultSkin;
  const char16_t* IDs[] = {u"Common.Colors.Border1",     u"Common.Colors.Border2",
                           u"Common.Colors.Background1", u"Common.Colors.Background2",
                           u"Common.Colors.Text",        u"Common.Colors.TextDisabled"};
  // Counting up gives each ID its own colour: light runs from 0xFFE0E0E0 for Border1 to 0xFFE0E0E5
  // for TextDisabled, dark from 0xFF202020 to 0xFF202025.
  TAlphaColor Value = Dark ? 0xFF202020 : 0xFFE0E0E0;
  for (const char16_t* ID : IDs) {
    auto* Item = Collection->Items()->Add(ID, u"Color");
    static_cast<TOXCResourceColor*>(Item->Resource())->SetValue(Value++);
  }
}

// Styles owns the contents; Resources holds plain pointers gathered from them, flattened across
// all styles, and deletes nothing.
struct TLiveStyles {
  std::vector<TOwned<TOXCStyleContent>> Styles;
  std::vector<TOXCResource*> Resources;

  TLiveStyles() {
    for (int I = 0; I < LiveStyles; ++I) {
      Styles.push_back(MakeOwned<TOXCStyleContent>());
      Styles.back()->EnumResources([this](TOXCResource* Resource) { Resources.push_back(Resource); });
    }
  }
  // One resource without a link fails the whole set; an empty set passes.
  bool Resolved() const {
    for (TOXCResource* Resource : Resources)
      if (!Resource->Link()) return false;
    return true;
  }
};

void BM_Styles_DarkSwitch(benchmark::State& State) {
  TLiveStyles Live;
  if (!Live.Resolved()) State.SkipWithError("the styles did not resolve");
  Boolean Dark = false;
  for (auto _ : State) {
    // Flipping before the call makes the first iteration dark and the second light, so no
    // iteration repeats the mode of the one before.
    Dark = !Dark;
    TOXCApplication::SetDarkMode(Dark ? TOXCBoolean::True : TOXCBoolean::False);
    benchmark::DoNotOptimize(Live.Styles.back()->ColorText()->GetValue());
  }
  // An odd iteration count ends in dark, so the mode is put back for whatever runs next.
  TOXCApplication::SetDarkMode(TOXCBoolean::Default);
  State.SetItemsProcessed(State.iterations() * LiveStyles);
}

void BM_Plain_ClearStyleCaches(benchmark::State& State) {
  TLiveStyles Live;
  for (auto _ : State) {
    for (TOXCResource* Resource : Live.Resources)
      Resource->ClearCache();
    benchmark::DoNotOptimize(Live.Styles.back()->ColorText()->GetValue());
    // Makes the compiler treat the cleared caches as observed, so it cannot drop or merge the
    // writes between iterations.
    benchmark::ClobberMemory();
  }
  // Items are styles, not resources, as in the dark switch, so the two rates compare directly.
  State.SetItemsProcessed(State.iterations() * LiveStyles);
}

}  // namespace

BENCHMARK(BM_Styles_DarkSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_ClearStyleCaches)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return oxUIBenchMain(argc, argv, "a bare loop clearing the caches of the same resources",
                       &BenchThemeLoader);
}
