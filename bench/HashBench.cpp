// Throughput of the hash family over a block and of the name hashes over short keys, and the cost
// of hashing a stream through the 256-byte read loop against a memory stream's single pass.
// Peer: the same hash over one block in memory.
#include "BenchMain.h"

#include "OXC/Base/OXC.Hashes.h"

namespace {

TBytes Block(size_t Size) {
  TBytes B(Size);
  for (size_t I = 0; I < Size; ++I)
    B[I] = static_cast<Byte>(I * 131 + 7);
  return B;
}

template <class THash>
void BM_Block(benchmark::State& State) {
  const TBytes Data = Block(static_cast<size_t>(State.range(0)));
  const THash Hash;
  for (auto _ : State) {
    TOXCHashState S;
    Hash.Initialize(S);
    Hash.Update(S, Data);
    Variant Result;
    Hash.Finalize(S, Result);
    benchmark::DoNotOptimize(Result);
  }
  State.SetBytesProcessed(State.iterations() * State.range(0));
}

// Property and element names, as the string comparer and the INI files hash them.
void BM_NameElf(benchmark::State& State) {
  const UnicodeString Name = u"com.orvo.skinengine.controls.TextView";
  const bool IgnoreCase = State.range(0) != 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(oxElfHash(Name, IgnoreCase));
}

void BM_NameBobJenkins(benchmark::State& State) {
  const UnicodeString Name = u"com.orvo.skinengine.controls.TextView";
  const TOXCHashBobJenkins Hash;
  for (auto _ : State)
    benchmark::DoNotOptimize(Hash.Calculate(Name));
}

// A stream that is no memory stream, so the hash reads it block by block.
class TPlainStream : public TStream {
 public:
  explicit TPlainStream(const TBytes& AData) : FData(AData) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    const Int64 N = std::max<Int64>(0, std::min<Int64>(Count, Int64(FData.size()) - FPosition));
    if (N > 0) std::memcpy(Buffer, FData.data() + FPosition, size_t(N));
    FPosition += N;
    return N;
  }
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    FPosition = Origin == soBeginning ? Offset
                : Origin == soCurrent ? FPosition + Offset
                                      : Int64(FData.size()) + Offset;
    return FPosition;
  }

 private:
  const TBytes& FData;
  Int64 FPosition = 0;
};

void BM_StreamMD5(benchmark::State& State) {
  const TBytes Data = Block(1 << 20);
  const bool Memory = State.range(0) != 0;
  TBytesStream MemoryStream(Data);
  TPlainStream PlainStream(Data);
  TStream* Stream = Memory ? static_cast<TStream*>(&MemoryStream) : &PlainStream;
  const TOXCHashMD5 Hash;
  for (auto _ : State) {
    Stream->SetPosition(0);
    TOXCHashState S;
    Hash.Initialize(S);
    Hash.Update(S, Stream);
    Variant Result;
    Hash.Finalize(S, Result);
    benchmark::DoNotOptimize(Result);
  }
  State.SetBytesProcessed(State.iterations() * Int64(Data.size()));
}

BENCHMARK_TEMPLATE(BM_Block, TOXCHashBobJenkins)->Arg(64)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_Block, TOXCHashCRC32)->Arg(64)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_Block, TOXCHashMD5)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_NameElf)->Arg(0)->Arg(1);
BENCHMARK(BM_NameBobJenkins);
BENCHMARK(BM_StreamMD5)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(argc, argv, "the same hash over one block in memory");
}
