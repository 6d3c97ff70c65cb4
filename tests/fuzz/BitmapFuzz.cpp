// Bitmap files come from outside (skins, the clipboard): loading any bytes into a TOXCBitmap must
// end in a bitmap or in EInvalidGraphic, a failed load must leave the bitmap as it was, a loaded
// bitmap above 16 bits a pixel keeps no used-colour count, and all its rows must read back.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // A bitmap that is not empty to begin with, so that a failed load shows if it touched it.
  TOXCBitmap Bitmap(3, 2, pf24bit);
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    Bitmap.LoadFromStream(&Input);
  } catch (const EInvalidGraphic&) {
    if (Bitmap.Width() != 3 || Bitmap.Height() != 2 || Bitmap.PixelFormat() != pf24bit) std::abort();
    return 0;
  }
  if (Bitmap.Empty()) return 0;
  if (Bitmap.InfoHeader().biBitCount > 16 && Bitmap.InfoHeader().biClrUsed != 0) std::abort();

  TOXCPixel32DynArray Pixels(size_t(Bitmap.Width()) * size_t(Bitmap.Height()));
  BITMAPINFO Info;
  oxInitBitmapInfo(Info, Bitmap.Width(), Bitmap.Height());
  const Integer Rows = GetDIBits(oxMeasureCanvas()->Handle(), Bitmap.Handle(), 0, UINT(Bitmap.Height()),
                                 Pixels.data(), &Info, DIB_RGB_COLORS);
  if (Rows != Bitmap.Height()) std::abort();
  volatile Byte Sum = 0;
  for (const TOXCPixel32& P : Pixels)
    Sum = Sum + P.A;
  return 0;
}
