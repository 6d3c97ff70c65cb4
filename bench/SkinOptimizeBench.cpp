// The save-time optimisation against what it stands on, with inputs from the tests' generator:
// - With the tools: Optimize and SaveToZip of a container of 40 PNG members (atlas pictures of
//   96 to 384 pixels a side with noise in their low bit, each given to optipng), against the same
//   optipng runs over the same files started by `xargs -P <processors> -n 1` (goal: at most 1.1
//   times). Both sides start from the unoptimised bytes every time, which is set up untimed.
// - Without them (OptimizePNG off): TEKOSkin.SaveToStream of the generator's big skin (about
//   60 MB: a 2048 x 2048 atlas, 200 views), and the same save without its flush (Optimize, which
//   then re-saves the XML members, and SaveToZip), against libzip writing the same members into an
//   archive in memory with Deflate at its default level (goal: at most 1.2 times for the save
//   without its flush). The flush, which encodes the atlas again, is timed apart.
// Report the ratio of each Ours_ median to its peer's, with the spread of the repetitions.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Utils.Common.h"
#include "SkinBenchSupport.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Thread.h"
#include "support/skingen/SkinGenSkin.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

namespace fs = std::filesystem;

constexpr int PngCount = 40;

struct TInputs {
  std::vector<std::pair<UnicodeString, skingen::TBytes>> Pngs;  // the unoptimised members
  fs::path Folder;                                              // the peer's files
  std::vector<fs::path> Files;
  skingen::TBytes Skin;  // the big skin's archive
  TOwned<TEKOSkin> Loaded;
  TOwned<TMemoryStream> Target;
};

std::unique_ptr<TInputs> Inputs;

void Refill(TEKOSkinFiles& Files) {
  for (const auto& [Name, Bytes] : Inputs->Pngs) {
    TMemoryStream* Member = Files.OpenWrite(Name);
    Member->WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  }
}

void WritePeerFiles() {
  for (size_t I = 0; I < Inputs->Files.size(); ++I) {
    const skingen::TBytes& Bytes = Inputs->Pngs[I].second;
    std::ofstream(Inputs->Files[I], std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  }
}

int PrepareInputs() {
  Inputs = std::make_unique<TInputs>();
  TInputs& In = *Inputs;
  const char* Search = std::getenv("PATH");
  FindOptimizeTools(u"", UTF8ToString(Search ? Search : ""));
  if (OptiPNGTemplate().empty())
    std::fprintf(stderr, "optipng is not installed: the tool cases are skipped\n");

  for (int I = 0; I < PngCount; ++I) {
    const uint32_t Side = 96 + uint32_t(I % 8) * 41;
    In.Pngs.emplace_back(u"images\\i" + IntToStr(I) + u".png",
                         skingen::WritePng(skingen::AtlasPicture(Side, Side, uint32_t(I) + 1, 1)));
  }
  std::string Template = (fs::temp_directory_path() / "oxoptbench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) return 1;
  In.Folder = Template;
  for (int I = 0; I < PngCount; ++I)
    In.Files.push_back(In.Folder / ("i" + std::to_string(I) + ".png"));
  std::ofstream List(In.Folder / "list");
  for (const fs::path& File : In.Files)
    List << File.string() << "\n";

  In.Skin = skingen::WriteSkin(skingen::BigSkin());
  TMemoryStream Archive;
  Archive.WriteBuffer(In.Skin.data(), Int64(In.Skin.size()));
  Archive.SetPosition(0);
  In.Loaded = MakeOwned<TEKOSkin>();
  In.Loaded->LoadFromStream(&Archive);
  // One save first: from then on every save writes the same members (the older layout's move to
  // the theme folder and the first re-saving of the XML are done).
  In.Target = MakeOwned<TMemoryStream>();
  const Boolean Old = OptimizePNG.exchange(false);
  In.Loaded->SaveToStream(In.Target.get());
  OptimizePNG = Old;
  std::fprintf(
      stderr, "%d PNG members, %zu bytes; the big skin: %zu bytes, %d members; %d processors\n", PngCount,
      [&] {
        size_t Sum = 0;
        for (const auto& P : In.Pngs)
          Sum += P.second.size();
        return Sum;
      }(),
      In.Skin.size(), In.Loaded->Files()->Count(), CPUCount());
  return 0;
}

int Prepare() {
  try {
    return PrepareInputs();
  } catch (const Exception& E) {
    std::fprintf(stderr, "preparing failed: %s\n", E.what());
    return 1;
  }
}

void Finish() {
  if (Inputs && !Inputs->Folder.empty()) {
    std::error_code Ignored;
    fs::remove_all(Inputs->Folder, Ignored);
  }
  Inputs.reset();
}

// ---------------------------------------------------------------------------------------------
// With the tools

void BM_Ours_SaveWithOptiPNG(benchmark::State& State) {
  if (OptiPNGTemplate().empty()) return State.SkipWithError("optipng is not installed");
  const Boolean Old = OptimizePNG.exchange(true);
  TEKOSkinFiles Files;
  for (auto _ : State) {
    State.PauseTiming();
    Refill(Files);
    TMemoryStream Target;
    State.ResumeTiming();
    Files.Optimize();
    Files.SaveToZip(&Target);
    benchmark::DoNotOptimize(Target.Memory());
  }
  OptimizePNG = Old;
}

void BM_Peer_XargsOptiPNG(benchmark::State& State) {
  if (OptiPNGTemplate().empty()) return State.SkipWithError("optipng is not installed");
  std::vector<UnicodeString> Arguments = {u"xargs",
                                          u"-P",
                                          IntToStr(CPUCount()),
                                          u"-n",
                                          u"1",
                                          u"-a",
                                          UTF8ToString((Inputs->Folder / "list").string())};
  for (const UnicodeString& Argument : OptiPNGTemplate())
    Arguments.push_back(Argument);
  for (auto _ : State) {
    State.PauseTiming();
    WritePeerFiles();
    State.ResumeTiming();
    const TOXCProcessResult Result = TOXCProcess::Run(Arguments, INFINITE);
    if (!Result.Succeeded()) State.SkipWithError("xargs or optipng failed");
  }
}

// ---------------------------------------------------------------------------------------------
// Without them

void BM_Ours_SaveWithoutTools(benchmark::State& State) {
  const Boolean Old = OptimizePNG.exchange(false);
  for (auto _ : State) {
    TMemoryStream Target;
    Inputs->Loaded->SaveToStream(&Target);
    benchmark::DoNotOptimize(Target.Memory());
  }
  OptimizePNG = Old;
}

void BM_Ours_SaveWithoutToolsOrFlush(benchmark::State& State) {
  const Boolean Old = OptimizePNG.exchange(false);
  for (auto _ : State) {
    TMemoryStream Target;
    Inputs->Loaded->Files()->Optimize();
    Inputs->Loaded->Files()->SaveToZip(&Target);
    benchmark::DoNotOptimize(Target.Memory());
  }
  OptimizePNG = Old;
}

void BM_Ours_Flush(benchmark::State& State) {
  for (auto _ : State) {
    Inputs->Loaded->Flush();
    benchmark::DoNotOptimize(Inputs->Loaded->Files());
  }
}

void BM_Peer_LibzipWrite(benchmark::State& State) {
  TEKOSkinFiles& Files = *Inputs->Loaded->Files();
  const std::vector<UnicodeString> Names = Files.Names();
  for (auto _ : State) {
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
    zip_error_fini(&Error);
    zip_source_keep(Memory);
    zip_t* Archive = zip_open_from_source(Memory, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const UnicodeString& Name : Names) {
      TMemoryStream* Member = nullptr;
      Files.TryGetValue(Name, Member);
      std::string ArchiveName = StringToUTF8(Name);
      for (char& C : ArchiveName)
        if (C == '\\') C = '/';
      zip_source_t* Data = zip_source_buffer(Archive, Member->Memory(), zip_uint64_t(Member->Size()), 0);
      const zip_int64_t Index = zip_file_add(Archive, ArchiveName.c_str(), Data, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(Archive, zip_uint64_t(Index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(Archive) != 0) {
      zip_discard(Archive);
      zip_source_free(Memory);
      return State.SkipWithError("libzip did not write the archive");
    }
    zip_source_open(Memory);
    zip_source_seek(Memory, 0, SEEK_END);
    std::vector<uint8_t> Bytes(size_t(zip_source_tell(Memory)));
    zip_source_seek(Memory, 0, SEEK_SET);
    zip_source_read(Memory, Bytes.data(), Bytes.size());
    zip_source_close(Memory);
    zip_source_free(Memory);
    benchmark::DoNotOptimize(Bytes.data());
  }
}

// The tool runs are long and few: a fixed number of them in each repetition.
BENCHMARK(BM_Ours_SaveWithOptiPNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Peer_XargsOptiPNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ours_SaveWithoutTools)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_SaveWithoutToolsOrFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Flush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_LibzipWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("optipng started by xargs -P over the same files; libzip ") +
                           zip_libzip_version() + " writing the same members";
  return oxSkinAudioBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
