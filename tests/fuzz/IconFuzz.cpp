// Icon files come from outside (language files carry them): any bytes read by TIcon must end in
// an icon whose size is that of one of the file's entries, within the caps, or in
// EInvalidGraphic with the icon left as it was; and nothing may be left behind (GDI or GDI+
// objects). Reads are cut unevenly, as from a file read in pieces.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

// Small caps keep the PNG entries the fuzzer finds cheap to decode.
constexpr Integer MaxSide = 512;
constexpr Int64 MaxPixels = 1 << 16;

// A 1 x 1 icon to load over, so that a failed load can be seen to leave it.
HICON MakeBefore() {
  const DWORD Pixel = 0xFF102030u, Mask = 0;
  ICONINFO Info;
  Info.fIcon = true;
  Info.hbmColor = CreateBitmap(1, 1, 1, 32, &Pixel);
  Info.hbmMask = CreateBitmap(1, 1, 1, 32, &Mask);
  HICON Icon = CreateIconIndirect(&Info);
  DeleteObject(Info.hbmColor);
  DeleteObject(Info.hbmMask);
  if (!Icon) std::abort();
  return Icon;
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
  const Integer Live = GdiplusLiveObjects();
  const DWORD Gdi = GetGuiResources(nullptr, GR_GDIOBJECTS);
  {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    Icon->SetHandle(MakeBefore());
    const HICON Before = Icon->Handle();
    try {
      Icon->LoadFromStream(&Input);
      const Integer W = Icon->Width(), H = Icon->Height();
      if (Icon->Empty() || W <= 0 || H <= 0 || W > MaxSide || H > MaxSide || Int64(W) * H > MaxPixels)
        std::abort();
      // Draw it: the pixels it holds must all be there.
      HDC DC = CreateCompatibleDC(nullptr);
      HBITMAP Target = CreateBitmap(W, H, 1, 32, nullptr);
      HGDIOBJ Old = SelectObject(DC, Target);
      if (!DrawIconEx(DC, 0, 0, Icon->Handle(), 0, 0, 0, nullptr, DI_NORMAL)) std::abort();
      SelectObject(DC, Old);
      DeleteObject(Target);
      DeleteDC(DC);
    } catch (const EInvalidGraphic&) {
      if (Icon->Handle() != Before || Icon->Width() != 1 || Icon->Height() != 1) std::abort();
    }
  }
  if (GdiplusLiveObjects() != Live || GetGuiResources(nullptr, GR_GDIOBJECTS) != Gdi) std::abort();
  return 0;
}
