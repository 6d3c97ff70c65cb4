// Bitmap files and clipboard DIBs come from outside: any bytes must end in an image or in
// EBmpError, an image must hold exactly its pixels and say truly whether they carry alpha, and
// what the writer makes of it must read back the same.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/win/BmpCodec.h"

namespace {

// Round trips of larger images teach nothing new and cost the run's time.
constexpr Int64 MaxRoundTripPixels = 1 << 16;

void Check(const TBmpImage& Image) {
  const size_t Pixels = size_t(Image.Width) * size_t(Image.Height);
  if (Image.Width < 0 || Image.Height < 0 || Image.Pixels.size() != Pixels * 4) std::abort();
  if (Image.Palette.size() > (Image.BitCount <= 8 ? size_t(1) << Image.BitCount : 0)) std::abort();
  Boolean AnyAlpha = false;
  for (size_t I = 3; I < Image.Pixels.size(); I += 4)
    AnyAlpha = AnyAlpha || Image.Pixels[I] != 0;
  if (AnyAlpha && !Image.HasAlpha) std::abort();
  if (Int64(Pixels) > MaxRoundTripPixels) return;

  TMemoryStream Saved;
  WriteBmp(Saved, Image.Width, Image.Height, Image.Pixels.data(), 32);
  Saved.SetPosition(0);
  const TBmpImage Again = ReadBmp(Saved);
  if (Again.Width != Image.Width || Again.Height != Image.Height || Again.Pixels != Image.Pixels ||
      Again.HasAlpha != AnyAlpha)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The same bytes as a file and, past a file header's length, as a packed DIB; each through
  // reads cut as the input itself decides.
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    Check(ReadBmp(Input));
  } catch (const EBmpError&) {
  }
  if (Size > 14) {
    try {
      TFuzzInputStream Input(Data + 14, Size - 14, MaxRead, Hash);
      Check(ReadDib(Input));
    } catch (const EBmpError&) {
    }
  }
  return 0;
}
