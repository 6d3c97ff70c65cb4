// Skin image streams come from outside (theme resources, image sets): loading any bytes into a
// TOXCSkinImage must end in an image or in one of the reader's exceptions, never in a crash, a
// read out of bounds or an allocation the input does not pay for. Whatever loads is drawn (frame
// 0 into a small DIB) and written again; what our writer writes must load again, and after one
// round write exactly what it read.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/gdiplus/GdiPlus.h"

namespace {

// Small caps keep every image the fuzzer finds cheap to allocate, unpack and draw.
constexpr Integer MaxSide = 256;
constexpr Int64 MaxPixels = 256 * 64;

TBytes Saved(TOXCSkinImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(&Stream);
  const Byte* P = static_cast<const Byte*>(Stream.Memory());
  return TBytes(P, P + Stream.Size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  // The plain pictures it falls back to decode under the same small caps.
  oxSetSkinImageStreamCaps(MaxSide, MaxPixels);
  GdiplusSetImageCaps(MaxSide, MaxPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  TOXCSkinImage Image;
  Integer Heard = 0;
  Image.ListenerAdd(TNotifyEvent([&Heard](TObject*) { ++Heard; }));
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    Image.LoadFromStream(&Input);
  } catch (const Exception&) {
    // The reader's own errors (read errors, InvalidState, the decoders' errors of plain pictures).
  }
  // One change is heard whatever happened, and loading is over.
  if (Heard != 1 || Image.Loading()) std::abort();

  TOXCDib Dib(24, 16);
  try {
    Image.Draw(Dib.Canvas(), Dib.ClientRect(), Byte(Hash >> 8), 0);
    Image.DrawWithState(Dib.Canvas(), TRect(3, 2, 20, 13), 200, false, 0);
  } catch (const Exception&) {
    // Dormant data that does not unpack: corrupted, or a zlib error.
  }

  TBytes First;
  try {
    First = Saved(Image);
  } catch (const Exception&) {
    // Writing may need the pixels, and unpacking them may fail as drawing did.
    return 0;
  }
  // Our own writing must load. Its first round may still differ from the input's image (a frame
  // count the stream set before a smaller size, say, is held to the new size on reading), so the
  // second round is the fixed point: it must write exactly what it read.
  TBytes Second;
  for (int Round = 0; Round < 2; ++Round) {
    TOXCSkinImage Again;
    const TBytes& Bytes = Round == 0 ? First : Second;
    try {
      TFuzzInputStream Input(Bytes.data(), Bytes.size(), MaxRead, Hash >> 3);
      Again.LoadFromStream(&Input);
    } catch (const Exception&) {
      std::abort();
    }
    const TBytes Written = Saved(Again);
    if (Round == 1 && Written != Second) std::abort();
    Second = Written;
  }
  return 0;
}
