// The built-in theme tables: reading both from the program's resources into a collection (parse
// the text, make the 164 and 176 resources, unpack every texture's image set) against copying the
// same bytes out of the resources into memory, the least any loader does.
#include <cstdlib>
#include <vector>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/win/Resources.h"
#include "ui/OXC.UI.Resources.Tables.h"
#include "ui/OXC.UI.Resources.h"
#include "ui/OXC.UI.Startup.h"

namespace {

const UnicodeString Themes[] = {SResourceDefaultSkin,
                                UnicodeString(SResourceDefaultSkin) + SResourceDarkSuffix};

void BM_ThemeTables_LoadBoth(benchmark::State& State) {
  Integer Entries = 0;
  for (auto _ : State) {
    Entries = 0;
    for (const UnicodeString& Name : Themes) {
      auto Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
      TResourceStream Stream(HInstance, Name, RT_RCDATA);
      oxReadThemeTable(Collection.get(), &Stream);
      Entries += Collection->Items()->Count();
    }
    benchmark::DoNotOptimize(Entries);
  }
  if (Entries != 164 + 176) State.SkipWithError("the tables are not the built-in ones");
  State.counters["entries"] = Entries;
}

void BM_Plain_CopyBothTables(benchmark::State& State) {
  std::vector<Byte> Bytes;
  Int64 Total = 0;
  for (auto _ : State) {
    Total = 0;
    for (const UnicodeString& Name : Themes) {
      TResourceStream Stream(HInstance, Name, RT_RCDATA);
      Bytes.resize(size_t(Stream.Size()));
      Stream.ReadBuffer(Bytes.data(), Stream.Size());
      benchmark::DoNotOptimize(Bytes.data());
      Total += Stream.Size();
    }
    benchmark::ClobberMemory();
  }
  State.counters["bytes"] = double(Total);
}

}  // namespace

BENCHMARK(BM_ThemeTables_LoadBoth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_CopyBothTables)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    InitializeGraphics();
    InitializeUI();
    return 0;
  };
  auto Finish = [] {
    FinalizeUI();
    FinalizeGraphics();
  };
  return oxBenchMain(argc, argv, "copying the tables' bytes out of the resources", Prepare, Finish);
}
