// Reading a 100 MB file through the buffered file stream (a file stream opened by name behind a
// 256 KiB window) in the read sizes callers use, against a plain read loop. The goal: within 10 % of
// the plain loop that reads in blocks of the window's size. The file is made in a temporary folder of
// the benchmark's own (just written, so every run reads from the page cache) and removed with its
// folder at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Startup.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "platform/win/Startup.h"

namespace {

constexpr Int64 FileSize = 100 * 1000 * 1000;

std::string Folder;
std::string FileName;

bool MakeTestFile() {
  std::string Template = StringToUTF8(oxGetTempPath()) + "ox_filestream_bench_XXXXXX";
  if (!::mkdtemp(Template.data())) return false;
  Folder = Template;
  FileName = Folder + "/data.bin";
  std::FILE* F = std::fopen(FileName.c_str(), "wb");
  if (!F) return false;
  std::vector<Byte> Block(1 << 20);
  for (std::size_t I = 0; I < Block.size(); ++I)
    Block[I] = static_cast<Byte>(I * 131 + 7);
  bool Ok = true;
  for (Int64 Left = FileSize; Ok && Left > 0; Left -= static_cast<Int64>(Block.size())) {
    const std::size_t N = static_cast<std::size_t>(std::min<Int64>(Left, static_cast<Int64>(Block.size())));
    Ok = std::fwrite(Block.data(), 1, N, F) == N;
  }
  return std::fclose(F) == 0 && Ok;
}

void RemoveTestFile() {
  if (!FileName.empty()) ::unlink(FileName.c_str());
  if (!Folder.empty()) ::rmdir(Folder.c_str());
}

void BM_PlainReadLoop(benchmark::State& State) {
  std::vector<Byte> Buffer(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    Int64 Total = 0;
    for (ssize_t N; (N = ::read(Fd, Buffer.data(), Buffer.size())) > 0;)
      Total += N;
    ::close(Fd);
    if (Total != FileSize) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_BufferedFileStream(benchmark::State& State) {
  const Int64 Chunk = State.range(0);
  std::vector<Byte> Buffer(static_cast<std::size_t>(Chunk));
  const UnicodeString Name = UTF8ToString(FileName);
  for (auto _ : State) {
    TOXCBufferedFileStream Stream(Name, fmOpenRead | fmShareDenyWrite);
    Int64 Total = 0;
    for (Int64 N; (N = Stream.Read(Buffer.data(), Chunk)) > 0;)
      Total += N;
    if (Total != FileSize) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

BENCHMARK(BM_PlainReadLoop)
    ->Arg(4096)
    ->Arg(TOXCBufferedStream::DefaultBufferSize)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedFileStream)->Arg(16)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializePlatform();
  InitializeFoundation();
  int Result = 0;
  if (MakeTestFile()) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    std::fprintf(stderr, "cannot make the test file in %s\n", Folder.c_str());
    Result = 1;
  }
  RemoveTestFile();
  benchmark::Shutdown();
  FinalizeFoundation();
  FinalizePlatform();
  return Result;
}
