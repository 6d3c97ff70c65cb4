// Reading a 100 MB file through the buffered file stream (a file stream opened by name behind a
// 256 KiB window) in the read sizes callers use, against its peer: a plain read(2) loop over the
// same file. The goal: 4 KiB requests within 10 % of the plain loop that reads in blocks of the
// window's size.
//
// The ratios come from BM_Paired, which reads the file once through each side in every iteration,
// the order swapped from one iteration to the next, so that both sides see the same machine: a
// side measured alone in a slower phase (the clock, other loads) would make the other look faster
// than the loop it wraps. The time of the pair is the buffered side's; the counters give both and
// their ratio. The other benchmarks show each side alone across read sizes.
//
// The file lies in a temporary folder made for this run (just written, so every run reads from
// the page cache) and is removed with its folder at the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"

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

// The whole file through each side, in requests of Buffer's size; the byte count read.
Int64 ReadPlain(std::vector<Byte>& Buffer) {
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  Int64 Total = 0;
  for (ssize_t N; (N = ::read(Fd, Buffer.data(), Buffer.size())) > 0;)
    Total += N;
  ::close(Fd);
  return Total;
}

Int64 ReadBuffered(std::vector<Byte>& Buffer, const UnicodeString& Name) {
  TOXCBufferedFileStream Stream(Name, fmOpenRead | fmShareDenyWrite);
  const Int64 Chunk = static_cast<Int64>(Buffer.size());
  Int64 Total = 0;
  for (Int64 N; (N = Stream.Read(Buffer.data(), Chunk)) > 0;)
    Total += N;
  return Total;
}

// The same through a buffered stream over the platform's own file stream.
Int64 ReadBufferedPlatform(std::vector<Byte>& Buffer, const UnicodeString& Name) {
  TOXCBufferedStream Stream(CreateObject<TFileStream>(Name, fmOpenRead), true);
  const Int64 Chunk = static_cast<Int64>(Buffer.size());
  Int64 Total = 0;
  for (Int64 N; (N = Stream.Read(Buffer.data(), Chunk)) > 0;)
    Total += N;
  return Total;
}

void BM_PlainReadLoop(benchmark::State& State) {
  std::vector<Byte> Buffer(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    const Int64 Total = ReadPlain(Buffer);
    if (Total != FileSize) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_BufferedFileStream(benchmark::State& State) {
  std::vector<Byte> Buffer(static_cast<std::size_t>(State.range(0)));
  const UnicodeString Name = UTF8ToString(FileName);
  for (auto _ : State) {
    const Int64 Total = ReadBuffered(Buffer, Name);
    if (Total != FileSize) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_BufferedPlatformFileStream(benchmark::State& State) {
  std::vector<Byte> Buffer(static_cast<std::size_t>(State.range(0)));
  const UnicodeString Name = UTF8ToString(FileName);
  for (auto _ : State) {
    const Int64 Total = ReadBufferedPlatform(Buffer, Name);
    if (Total != FileSize) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Total);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

// Buffered requests of range(0) bytes against the plain loop in blocks of range(1), alternating.
void BM_Paired(benchmark::State& State) {
  using TClock = std::chrono::steady_clock;
  std::vector<Byte> Request(static_cast<std::size_t>(State.range(0)));
  std::vector<Byte> Block(static_cast<std::size_t>(State.range(1)));
  const UnicodeString Name = UTF8ToString(FileName);
  double Plain = 0;
  double Buffered = 0;
  double BestPlain = 1e30;
  double BestBuffered = 1e30;
  bool PlainFirst = true;
  for (auto _ : State) {
    double Times[2] = {0, 0};  // plain, buffered
    for (int Side = 0; Side < 2; ++Side) {
      const bool DoPlain = (Side == 0) == PlainFirst;
      const auto Start = TClock::now();
      const Int64 Total = DoPlain ? ReadPlain(Block) : ReadBuffered(Request, Name);
      Times[DoPlain ? 0 : 1] = std::chrono::duration<double>(TClock::now() - Start).count();
      if (Total != FileSize) State.SkipWithError("short read");
    }
    PlainFirst = !PlainFirst;
    Plain += Times[0];
    Buffered += Times[1];
    BestPlain = std::min(BestPlain, Times[0]);
    BestBuffered = std::min(BestBuffered, Times[1]);
    State.SetIterationTime(Times[1]);
  }
  const double N = static_cast<double>(State.iterations());
  State.counters["plain_ms"] = Plain / N * 1e3;
  State.counters["buffered_ms"] = Buffered / N * 1e3;
  State.counters["ratio"] = Plain > 0 ? Buffered / Plain : 0;
  // The best time of each side: what a loaded machine leaves least disturbed.
  State.counters["ratio_best"] = BestPlain < 1e30 ? BestBuffered / BestPlain : 0;
  State.SetBytesProcessed(State.iterations() * FileSize);
}

BENCHMARK(BM_PlainReadLoop)
    ->Arg(4096)
    ->Arg(65536)
    ->Arg(TOXCBufferedStream::DefaultBufferSize)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedFileStream)->Arg(16)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedPlatformFileStream)->Arg(2)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paired)
    ->ArgNames({"request", "plain_block"})
    ->Args({4096, TOXCBufferedStream::DefaultBufferSize})
    ->Args({4096, 4096})
    ->Args({65536, TOXCBufferedStream::DefaultBufferSize})
    ->Args({1 << 20, 1 << 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(
      argc, argv, "a plain read(2) loop over the same file",
      [] {
        if (MakeTestFile()) return 0;
        std::fprintf(stderr, "cannot make the test file in %s\n", Folder.c_str());
        return 1;
      },
      RemoveTestFile);
}
