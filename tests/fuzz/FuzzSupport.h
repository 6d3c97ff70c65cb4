// What the fuzz targets share: the modules' start-up, and a read-only stream over the fuzzer's
// bytes that can hand them out in small, uneven reads so that every refill path of a reader runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OXC/Base/OXC.Startup.h"
#include "audio/OXR.Startup.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"
#include "ui/OXC.UI.Startup.h"

// The start-up of the layers the targets use, in the programs' order; call it once from
// LLVMFuzzerInitialize. Nothing is shut down: the process ends after the run, and what the
// registries hold stays reachable, so the leak check does not count it.
inline void OxFuzzStartUp() {
  InitializePlatform();
  InitializeFoundation();
  InitializeGraphics();
  InitializeUI();
  InitializeAudio();
  InitializeSkinModel();
}

// The input bytes as a stream that is not owned and never written. With MaxRead 0 every read is
// served whole; otherwise each read delivers 1..MaxRead bytes, sizes drawn from a generator seeded
// by Seed, so the same input always cuts the same way and a crash reproduces.
class TFuzzInputStream : public TStream {
  OXC_CLASS(TFuzzInputStream, TStream)
 public:
  TFuzzInputStream(const uint8_t* AData, size_t ASize, uint32_t MaxRead = 0, uint64_t Seed = 0)
      : FData(AData), FSize(static_cast<Int64>(ASize)), FMaxRead(MaxRead), FState(Seed | 1) {}

  Int64 Read(void* Buffer, Int64 Count) override {
    if (Count <= 0 || FPosition >= FSize) return 0;
    Int64 Take = std::min(Count, FSize - FPosition);
    if (FMaxRead > 0) Take = std::min<Int64>(Take, 1 + static_cast<Int64>(Next() % FMaxRead));
    std::memcpy(Buffer, FData + FPosition, static_cast<size_t>(Take));
    FPosition += Take;
    return Take;
  }
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    const Int64 Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
    FPosition = std::clamp<Int64>(Base + Offset, 0, FSize);
    return FPosition;
  }
  Int64 GetSize() override { return FSize; }

 private:
  // xorshift64: cheap, and good enough to vary the cut points.
  uint64_t Next() noexcept {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return FState;
  }

  const uint8_t* FData;
  Int64 FSize;
  Int64 FPosition = 0;
  uint32_t FMaxRead;
  uint64_t FState;
};

// A seed for the cut points taken from the input itself (FNV-1a), so the corpus alone replays a run.
inline uint64_t OxFuzzHash(const uint8_t* Data, size_t Size) noexcept {
  uint64_t Hash = 14695981039346656037ull;
  for (size_t I = 0; I < Size; ++I)
    Hash = (Hash ^ Data[I]) * 1099511628211ull;
  return Hash;
}
