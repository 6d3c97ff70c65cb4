// Reading a 100 MB file (from the page cache) through the buffered stream, a 256 KiB window over a
// file stream, in the read sizes callers use, against plain read loops.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Startup.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "platform/win/Startup.h"

namespace {

constexpr Int64 FileSize = 100 * 1000 * 1000;

const std::string& TestFile() {
  static const std::string Name = [] {
    std::string N = "/tmp/ox_stream_bench_" + std::to_string(::getpid()) + ".bin";
    std::FILE* F = std::fopen(N.c_str(), "wb");
    std::vector<Byte> Block(1 << 20);
    for (std::size_t I = 0; I < Block.size(); ++I)
      Block[I] = static_cast<Byte>(I * 131 + 7);
    for (Int64 Left = FileSize; Left > 0; Left -= static_cast<Int64>(Block.size()))
      std::fwrite(Block.data(), 1, static_cast<std::size_t>(std::min<Int64>(Left, Block.size())), F);
    std::fclose(F);
    return N;
  }();
  return Name;
}

// The plain loop in the same read sizes, and with reads of the window's size (the target).
void BM_PlainReadLoop(benchmark::State& State) {
  std::vector<Byte> Buffer(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    int Fd = ::open(TestFile().c_str(), O_RDONLY);
    Int64 Total = 0;
    for (ssize_t N; (N = ::read(Fd, Buffer.data(), Buffer.size())) > 0;)
      Total += N;
    ::close(Fd);
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

// Read sizes from a word to a large block.
void BM_BufferedStream(benchmark::State& State) {
  const Int64 Chunk = State.range(0);
  std::vector<Byte> Buffer(static_cast<std::size_t>(Chunk));
  for (auto _ : State) {
    TOXCBufferedStream S(CreateObject<TFileStream>(UTF8ToString(TestFile()), fmOpenRead), true);
    Int64 Total = 0;
    for (Int64 N; (N = S.Read(Buffer.data(), Chunk)) > 0;)
      Total += N;
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

BENCHMARK(BM_PlainReadLoop)
    ->Arg(4096)
    ->Arg(65536)
    ->Arg(TOXCBufferedStream::DefaultBufferSize)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedStream)->Arg(2)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializePlatform();
  InitializeFoundation();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FinalizeFoundation();
  FinalizePlatform();
  std::remove(TestFile().c_str());
  return 0;
}
