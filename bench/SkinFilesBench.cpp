// The skin archive container and the ZIP layer under it against plain libzip and zlib on the same
// bytes, every input made by the tests' archive generator at start-up.
//
// Loading: a skin-like archive of about 60 MB (four 8 MiB atlases of noisy pixels, 400 view files,
// 200 small PNG-like members of noise) through LoadFromZip, against libzip opening the same bytes
// (with its consistency checks, as ours does) and reading every entry into memory.
// Saving: the loaded members through SaveToZip, against a libzip archive of the same members built
// in memory with Deflate at libzip's default level, which is the level our writer asks for.
// Deflate64: our inflater on a 64 MiB member, against zlib inflating the same data stored as
// Deflate, both into memory that is already there.
// Folding view folders: NormalizeViewFolders on 3,000 members against the same layout of 300; the
// work is linear when the ratio stays near 10. Each iteration refills the container untimed.
//
// Report the ratio of each Ours_ case to its peer case.
#include "BenchMain.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGen.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

namespace {

constexpr size_t AtlasSize = size_t(8) << 20;
constexpr size_t PngSize = size_t(120) << 10;
constexpr size_t Deflate64Size = size_t(64) << 20;

struct TCases {
  skingen::TBytes Archive;  // the skin-like archive
  TOwned<TMemoryStream> ArchiveStream;
  std::vector<skingen::TMember> Members;
  TOwned<TEKOSkinFiles> Loaded;  // the archive's members, for saving
  skingen::TBytes Plain;         // the 64 MiB member's data
  skingen::TBytes Packed64;      // as Deflate64
  skingen::TBytes Packed;        // as Deflate
  skingen::TBytes Unpacked;      // zlib's output buffer
  TBytes Inflated;               // ours
};

std::unique_ptr<TCases> Cases;

// An XML view of a few KiB: compresses the way real views do.
std::string ViewText(size_t Index) {
  std::string Text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<view name=\"view" + std::to_string(Index) + "\">\n";
  for (size_t I = 0; I < 60; ++I)
    Text += "  <control type=\"button\" name=\"b" + std::to_string(I * 7 + Index) + "\" left=\"" +
            std::to_string((I * 37 + Index) % 800) + "\" top=\"" + std::to_string((I * 53) % 480) +
            "\" width=\"64\" height=\"32\" image=\"images/b" + std::to_string(I % 13) + ".png\"/>\n";
  return Text + "</view>\n";
}

// Text with long repeats and noise between them, so that the 64 MiB member uses matches of every
// length and distances across the whole window.
skingen::TBytes CompressibleBytes(size_t Size) {
  skingen::TBytes Out;
  Out.reserve(Size);
  const skingen::TBytes Noise = skingen::NoisyBytes(1 << 16, 11);
  uint32_t State = 5;
  while (Out.size() < Size) {
    State = State * 1664525u + 1013904223u;
    if ((State >> 28) < 6) {
      const std::string Line = ViewText(State >> 20);
      Out.insert(Out.end(), Line.begin(), Line.begin() + (State >> 8) % Line.size());
    } else {
      const size_t From = (State >> 4) % (Noise.size() - 512);
      Out.insert(Out.end(), Noise.begin() + From, Noise.begin() + From + 64 + (State >> 16) % 448);
    }
  }
  Out.resize(Size);
  return Out;
}

int Prepare() {
  InitializeSkinModel();
  Cases = std::make_unique<TCases>();
  TCases& C = *Cases;
  for (size_t I = 0; I < 4; ++I)
    C.Members.push_back(skingen::Member("images/atlas" + std::to_string(I) + ".bitz",
                                        skingen::NoisyBytes(AtlasSize, 100 + I)));
  for (size_t I = 0; I < 400; ++I)
    C.Members.push_back(skingen::Member(
        "views/" + std::string(I % 2 ? "phone/" : "tablet/") + "view" + std::to_string(I) + ".xml",
        ViewText(I)));
  for (size_t I = 0; I < 200; ++I) {
    skingen::TBytes Png = skingen::NoisyBytes(PngSize / 2 + (I * 4099) % PngSize, 1000 + I);
    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(Png.data(), Signature, sizeof(Signature));
    C.Members.push_back(skingen::Member("images/icon" + std::to_string(I) + ".png", std::move(Png)));
  }
  C.Archive = skingen::WriteZip(C.Members);
  C.ArchiveStream = MakeOwned<TMemoryStream>();
  C.ArchiveStream->WriteBuffer(C.Archive.data(), Int64(C.Archive.size()));
  C.ArchiveStream->SetPosition(0);
  C.Loaded = MakeOwned<TEKOSkinFiles>();
  C.Loaded->LoadFromZip(C.ArchiveStream.get());

  C.Plain = CompressibleBytes(Deflate64Size);
  C.Packed64 = skingen::Deflate64(C.Plain);
  C.Packed = skingen::Deflate(C.Plain);
  C.Unpacked.resize(C.Plain.size());
  InflateDeflate64(C.Packed64.data(), C.Packed64.size(), C.Plain.size(), C.Inflated);
  if (C.Inflated.size() != C.Plain.size() ||
      std::memcmp(C.Inflated.data(), C.Plain.data(), C.Plain.size()) != 0) {
    std::fprintf(stderr, "the Deflate64 member does not inflate to its data\n");
    return 1;
  }
  std::fprintf(stderr,
               "archive %zu bytes, %d members; 64 MiB member: Deflate64 %zu bytes, Deflate %zu bytes\n",
               C.Archive.size(), C.Loaded->Count(), C.Packed64.size(), C.Packed.size());
  return 0;
}

void Finish() {
  Cases.reset();
  FinalizeSkinModel();
}

void BM_Ours_LoadFromZip(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    TEKOSkinFiles Files;
    // Loading reads from the stream's position on.
    C.ArchiveStream->SetPosition(0);
    Files.LoadFromZip(C.ArchiveStream.get());
    benchmark::DoNotOptimize(Files.Count());
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Archive.size()));
}

void BM_Libzip_ReadAll(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Source = zip_source_buffer_create(C.Archive.data(), C.Archive.size(), 0, &Error);
    zip_t* Archive = Source ? zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error) : nullptr;
    zip_error_fini(&Error);
    if (!Archive) {
      if (Source) zip_source_free(Source);
      State.SkipWithError("libzip did not open the archive");
      return;
    }
    std::vector<std::vector<uint8_t>> Entries;
    const zip_int64_t N = zip_get_num_entries(Archive, 0);
    Entries.reserve(size_t(N));
    for (zip_int64_t I = 0; I < N; ++I) {
      zip_stat_t St;
      zip_stat_index(Archive, zip_uint64_t(I), 0, &St);
      std::vector<uint8_t>& Data = Entries.emplace_back(size_t(St.size));
      zip_file_t* File = zip_fopen_index(Archive, zip_uint64_t(I), 0);
      if (!File || zip_fread(File, Data.data(), Data.size()) != zip_int64_t(Data.size()))
        State.SkipWithError("libzip did not read an entry");
      if (File) zip_fclose(File);
    }
    zip_discard(Archive);
    benchmark::DoNotOptimize(Entries.data());
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Archive.size()));
}

void BM_Ours_SaveToZip(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    TMemoryStream Target;
    C.Loaded->SaveToZip(&Target);
    benchmark::DoNotOptimize(Target.Memory());
  }
}

void BM_Libzip_WriteAll(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
    zip_error_fini(&Error);
    zip_source_keep(Memory);
    zip_t* Archive = zip_open_from_source(Memory, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const skingen::TMember& M : C.Members) {
      zip_source_t* Data = zip_source_buffer(Archive, M.Data.data(), M.Data.size(), 0);
      const zip_int64_t Index = zip_file_add(Archive, M.Name.c_str(), Data, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(Archive, zip_uint64_t(Index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(Archive) != 0) {
      zip_discard(Archive);
      zip_source_free(Memory);
      State.SkipWithError("libzip did not write the archive");
      return;
    }
    // The bytes taken out, as our writer takes them for its target.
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

void BM_Ours_InflateDeflate64(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    InflateDeflate64(C.Packed64.data(), C.Packed64.size(), C.Plain.size(), C.Inflated);
    benchmark::DoNotOptimize(C.Inflated.data());
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Plain.size()));
}

void BM_Zlib_Inflate(benchmark::State& State) {
  TCases& C = *Cases;
  for (auto _ : State) {
    z_stream Z{};
    inflateInit2(&Z, -15);
    Z.next_in = C.Packed.data();
    Z.avail_in = uInt(C.Packed.size());
    Z.next_out = C.Unpacked.data();
    Z.avail_out = uInt(C.Unpacked.size());
    const int Result = inflate(&Z, Z_FINISH);
    inflateEnd(&Z);
    if (Result != Z_STREAM_END) State.SkipWithError("zlib did not inflate");
    benchmark::DoNotOptimize(C.Unpacked.data());
  }
  State.SetBytesProcessed(State.iterations() * Int64(C.Plain.size()));
}

// Count members in the layout of a skin's views: a third portrait files with an identical
// landscape partner, a third with a differing one, the rest other views and images.
void FillViews(TEKOSkinFiles& Files, int Count) {
  static const char16_t* const Devices[] = {u"phone", u"tablet", u"carpc"};
  const std::string Text = ViewText(0);
  int Added = 0;
  for (int I = 0; Added < Count; ++I) {
    const UnicodeString Device = Devices[I % 3];
    const UnicodeString File = u"v" + IntToStr(I) + u".xml";
    auto Put = [&](const UnicodeString& Name, char Last) {
      TMemoryStream* S = Files.OpenWrite(Name);
      S->WriteBuffer(Text.data(), Int64(Text.size()));
      S->WriteBuffer(&Last, 1);
      ++Added;
    };
    switch (I % 3) {
      case 0:
        Put(u"views\\" + Device + u"\\portrait\\" + File, 'a');
        Put(u"views\\" + Device + u"\\landscape\\" + File, 'a');
        break;
      case 1:
        Put(u"views\\" + Device + u"\\portrait\\" + File, 'a');
        Put(u"views\\" + Device + u"\\landscape\\" + File, 'b');
        break;
      default:
        Put(u"views\\" + Device + u"\\" + File, 'a');
        Put(u"images\\i" + IntToStr(I) + u".png", 'a');
    }
  }
}

void BM_Ours_NormalizeViewFolders(benchmark::State& State) {
  const int Count = int(State.range(0));
  // Made and freed while the timer is paused: the folding alone is measured.
  std::unique_ptr<TEKOSkinFiles> Files;
  for (auto _ : State) {
    State.PauseTiming();
    Files = std::make_unique<TEKOSkinFiles>();
    FillViews(*Files, Count);
    State.ResumeTiming();
    Files->NormalizeViewFolders();
    benchmark::DoNotOptimize(Files->Count());
  }
}

BENCHMARK(BM_Ours_LoadFromZip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libzip_ReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_SaveToZip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libzip_WriteAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_InflateDeflate64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zlib_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_NormalizeViewFolders)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("libzip ") + zip_libzip_version() + " and zlib " + zlibVersion() +
                           " on the same bytes; NormalizeViewFolders on 3,000 members against 300";
  return oxBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
