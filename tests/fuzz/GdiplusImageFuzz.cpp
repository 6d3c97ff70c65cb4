// Images come from outside: any bytes loaded through the GDI+ stand-in's stream load must end in
// an image or a status, an image must lock whole as premultiplied pixels of its size and give an
// HBITMAP over a background, and nothing may be left behind (GDI+ objects or GDI objects).
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/GdiPlusStream.h"

namespace {

// Small caps keep every image the fuzzer finds cheap to decode, convert and copy.
constexpr Integer MaxSide = 512;
constexpr Int64 MaxPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  NativeUInt Token = 0;
  GdiplusStartupInput Input;
  if (GdiplusStartup(&Token, &Input, nullptr) != Ok) std::abort();
  GdiplusSetImageCaps(MaxSide, MaxPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  const Integer Live = GdiplusLiveObjects();
  const DWORD Gdi = GetGuiResources(nullptr, GR_GDIOBJECTS);
  TFuzzInputStream Input(Data, Size, MaxRead, Hash);
  {
    TIntfPtr<IStream> Stream(new TStreamAdapter(&Input, soReference));
    GpImage* Image = nullptr;
    const GpStatus S = GdipLoadImageFromStreamICM(Stream.Get(), &Image);
    if ((S == Ok) != (Image != nullptr)) std::abort();
    if (S == Ok) {
      auto* B = static_cast<GpBitmap*>(Image);
      UINT Width = 0, Height = 0;
      if (GdipGetImageWidth(Image, &Width) != Ok || GdipGetImageHeight(Image, &Height) != Ok) std::abort();
      if (Width == 0 || Height == 0 || Width > UINT(MaxSide) || Height > UINT(MaxSide) ||
          Int64(Width) * Height > MaxPixels)
        std::abort();
      BitmapData Locked;
      if (GdipBitmapLockBits(B, nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &Locked) != Ok)
        std::abort();
      if (Locked.Width != Width || Locked.Height != Height || Locked.Stride != Integer(Width) * 4)
        std::abort();
      // Premultiplied: no channel above its alpha.
      const auto* Row = static_cast<const Byte*>(Locked.Scan0);
      for (UINT Y = 0; Y < Height; ++Y, Row += Locked.Stride)
        for (UINT X = 0; X < Width; ++X)
          for (Integer C = 0; C < 3; ++C)
            if (Row[X * 4 + C] > Row[X * 4 + 3]) std::abort();
      if (GdipBitmapUnlockBits(B, &Locked) != Ok) std::abort();
      HBITMAP H = nullptr;
      if (GdipCreateHBITMAPFromBitmap(B, &H, 0xFF808080u) != Ok || !H) std::abort();
      DeleteObject(H);
      if (GdipDisposeImage(Image) != Ok) std::abort();
    }
  }
  if (GdiplusLiveObjects() != Live || GetGuiResources(nullptr, GR_GDIOBJECTS) != Gdi) std::abort();
  return 0;
}
