// Encoded pictures come from outside: any bytes loaded into a TOXCImage (the format recognised
// from its first bytes, BMP when none is) must end in an image or in EGdipException with the
// image left as it was; an image must lock whole in its own format and turn into a bitmap of its
// size; every format's header reader must answer a size, False or EReadError; and nothing may be
// left behind (GDI+ or GDI objects).
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"

namespace {

// Small caps keep every image the fuzzer finds cheap to decode, convert and copy.
constexpr Integer MaxSide = 512;
constexpr Int64 MaxPixels = 1 << 16;

void CheckImage(TOXCImage& Image, TAlphaFormat AlphaFormat) {
  const Integer Width = Image.Width();
  const Integer Height = Image.Height();
  if (Width <= 0 || Height <= 0 || Width > MaxSide || Height > MaxSide || Int64(Width) * Height > MaxPixels)
    std::abort();
  const TRect Client = Image.ClientRect();
  if (Client.Left != 0 || Client.Top != 0 || Client.Right != Width || Client.Bottom != Height) std::abort();
  BitmapData Locked;
  if (!Image.BeginLock(Locked)) std::abort();
  if (Locked.Width != UINT(Width) || Locked.Height != UINT(Height) || Locked.Stride <= 0) std::abort();
  // The whole of every row lies in the lock.
  const auto* Last = static_cast<const volatile Byte*>(Locked.Scan0) + Int64(Height - 1) * Locked.Stride;
  (void)Last[Locked.Stride - 1];
  if (!Image.EndLock(Locked)) std::abort();

  TOwned<TOXCBitmap> Bitmap = Image.ToBitmap(AlphaFormat);
  if (!Bitmap || Bitmap->Width() != Width || Bitmap->Height() != Height) std::abort();
}

// Each format's header reader at the start of the input, whatever kind it is.
void CheckSizes(TStream& Input) {
  for (TOXCImageFormatClass Format : TOXCImageFormatRepository::Formats()) {
    Input.SetPosition(0);
    TSize Size;
    try {
      if (Format->GetSize(&Input, Size) && (Size.cx <= 0 || Size.cy <= 0)) std::abort();
    } catch (const EReadError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  GdiplusSetImageCaps(MaxSide, MaxPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  const TAlphaFormat AlphaFormat = (Hash & 2) ? afPremultiplied : afDefined;
  const Integer Live = GdiplusLiveObjects();
  const DWORD Gdi = GetGuiResources(nullptr, GR_GDIOBJECTS);
  TFuzzInputStream Input(Data, Size, MaxRead, Hash);
  {
    // A failed load leaves the image as it was, so it starts with a picture of its own.
    TOXCImage Image;
    const TOXCPixel32 Pixel{0x10, 0x20, 0x30, 0x80};
    Image.LoadFromBits(&Pixel, 1, 1, afDefined);
    TOwned<TOXCImage> Before = Image.Clone();
    Boolean Loaded = true;
    try {
      Image.LoadFromStream(&Input);
    } catch (const EGdipException&) {
      Loaded = false;
    }
    if (Loaded)
      CheckImage(Image, AlphaFormat);
    else if (!Image.Equals(Before.get()))
      std::abort();
  }
  CheckSizes(Input);
  if (GdiplusLiveObjects() != Live || GetGuiResources(nullptr, GR_GDIOBJECTS) != Gdi) std::abort();
  return 0;
}
