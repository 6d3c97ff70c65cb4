// Icons: a mask and a colour copied into an object of the table, their copies and nearest
// stretches, and the pixel rules of DrawIconEx (docs/GDI.md).
#include <algorithm>
#include <cstring>

#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

std::shared_ptr<TGdiIcon> FindIcon(const void* Icon) {
  return Find<TGdiIcon>(Icon, TGdiKind::Icon);
}

std::shared_ptr<TGdiBitmap> FindBitmap(HBITMAP Bitmap) {
  return Find<TGdiBitmap>(Bitmap, TGdiKind::Bitmap);
}

// Height rows from row Top of a bitmap, as a new one outside the table.
std::shared_ptr<TGdiBitmap> CopyRows(const TGdiBitmap& From, Integer Top, Integer Height) {
  auto To = NewBitmap(From.Width, Height);
  if (To) std::memcpy(To->Bits.get(), PixelAt(From, 0, Top), size_t(To->Stride) * size_t(Height));
  return To;
}

// The source index under the centre of a target pixel, as StretchBlt samples. Target lies in
// [0, TargetSize), so the product stays below 2^62.
Integer Nearest(Int64 Target, Integer TargetSize, Integer SourceSize) {
  return Integer(((2 * Target + 1) * SourceSize) / (2 * Int64(TargetSize)));
}

std::shared_ptr<TGdiBitmap> Stretched(const TGdiBitmap& From, Integer Width, Integer Height) {
  auto To = NewBitmap(Width, Height);
  if (!To) return nullptr;
  for (Integer Y = 0; Y < Height; ++Y) {
    const Integer SY = Nearest(Y, Height, From.Height);
    for (Integer X = 0; X < Width; ++X)
      std::memcpy(PixelAt(*To, X, Y), PixelAt(From, Nearest(X, Width, From.Width), SY), 4);
  }
  return To;
}

Boolean AnyAlpha(const TGdiBitmap& B) {
  const Byte* P = B.Bits.get();
  const size_t Bytes = size_t(B.Stride) * size_t(B.Height);
  for (size_t I = 3; I < Bytes; I += 4)
    if (P[I] != 0) return true;
  return false;
}

// Puts an icon made of its two pictures in the table. The hot spot of an icon is its centre.
HICON AddIcon(std::shared_ptr<TGdiBitmap> Mask, std::shared_ptr<TGdiBitmap> Color, Boolean Monochrome,
              Boolean IsIcon, DWORD HotspotX, DWORD HotspotY) {
  auto Icon = std::make_shared<TGdiIcon>();
  Icon->Width = Mask->Width;
  Icon->Height = Mask->Height;
  Icon->IsIcon = IsIcon;
  Icon->HotspotX = IsIcon ? DWORD(Icon->Width / 2) : HotspotX;
  Icon->HotspotY = IsIcon ? DWORD(Icon->Height / 2) : HotspotY;
  Icon->Monochrome = Monochrome;
  Icon->HasAlpha = !Monochrome && AnyAlpha(*Color);
  Icon->Mask = std::move(Mask);
  Icon->Color = std::move(Color);
  AddObject(Icon);
  return HandleOf<HICON>(*Icon);
}

// Premultiplied source-over of one byte at constant alpha 255, rounding as the platform's MulDiv
// (and so TOXCColors.AlphaBlend); a byte above its alpha saturates.
Byte Over(Byte Source, Byte Dest, Byte SourceAlpha) {
  const Integer Rest = (Integer(Dest) * (255 - SourceAlpha) + 127) / 255;
  return Byte(std::min(255, Integer(Source) + Rest));
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* Info) {
  if (!Info || !Info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Mask = FindBitmap(Info->hbmMask);
  if (!Mask) return nullptr;
  std::shared_ptr<TGdiBitmap> Color;
  if (Info->hbmColor) {
    Color = FindBitmap(Info->hbmColor);
    if (!Color) return nullptr;
    if (Color->Width != Mask->Width || Color->Height != Mask->Height) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else if (Mask->Height % 2 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no halves to split into AND mask and XOR image
    return nullptr;
  }
  const Integer Height = Color ? Mask->Height : Mask->Height / 2;
  auto IconMask = CopyRows(*Mask, 0, Height);
  if (!IconMask) return nullptr;
  auto IconColor = Color ? CopyRows(*Color, 0, Height) : CopyRows(*Mask, Height, Height);
  if (!IconColor) return nullptr;
  return AddIcon(std::move(IconMask), std::move(IconColor), !Color, Info->fIcon, Info->xHotspot,
                 Info->yHotspot);
}

Boolean GetIconInfo(HICON Icon, ICONINFO* Info) {
  auto Found = FindIcon(Icon);
  if (!Found) return false;
  if (!Info) return Fail(ERROR_INVALID_PARAMETER);
  const TGdiIcon& I = *Found;
  const size_t Bytes = size_t(I.Mask->Stride) * size_t(I.Height);
  std::shared_ptr<TGdiBitmap> Mask, Color;
  if (I.Monochrome) {
    Mask = NewBitmap(I.Width, 2 * I.Height);
    if (!Mask) return false;
    std::memcpy(Mask->Bits.get(), I.Mask->Bits.get(), Bytes);
    std::memcpy(Mask->Bits.get() + Bytes, I.Color->Bits.get(), Bytes);
  } else {
    Mask = CopyRows(*I.Mask, 0, I.Height);
    if (!Mask) return false;
    Color = CopyRows(*I.Color, 0, I.Height);
    if (!Color) return false;
  }
  AddObject(Mask);
  if (Color) AddObject(Color);
  Info->fIcon = I.IsIcon;
  Info->xHotspot = I.HotspotX;
  Info->yHotspot = I.HotspotY;
  Info->hbmMask = HandleOf<HBITMAP>(*Mask);
  Info->hbmColor = Color ? HandleOf<HBITMAP>(*Color) : nullptr;
  return true;
}

Boolean DestroyIcon(HICON Icon) {
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  auto It = T.Objects.find(reinterpret_cast<NativeUInt>(Icon));
  if (It == T.Objects.end() || It->second->Kind != TGdiKind::Icon) return Fail(ERROR_INVALID_HANDLE);
  if (It->second->Stock) return true;  // a shared cursor stays for every other user
  It->second->Deleted = true;
  T.Objects.erase(It);
  --T.Live;
  return true;
}

HANDLE CopyImage(HANDLE Image, UINT Type, Integer Width, Integer Height, UINT Flags) {
  if (Type != IMAGE_ICON || (Flags & ~(LR_COPYRETURNORG | LR_COPYFROMRESOURCE)) != 0 || Width < 0 ||
      Height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Found = FindIcon(Image);
  if (!Found) return nullptr;
  const TGdiIcon& I = *Found;
  const Integer W = Width ? Width : I.Width;
  const Integer H = Height ? Height : I.Height;
  if ((Flags & LR_COPYRETURNORG) && W == I.Width && H == I.Height) return Image;
  auto Mask = Stretched(*I.Mask, W, H);
  if (!Mask) return nullptr;
  auto Color = Stretched(*I.Color, W, H);
  if (!Color) return nullptr;
  // A cursor's hot spot moves with the stretch; an icon's is the centre anyway.
  const DWORD HotspotX = DWORD(Int64(I.HotspotX) * W / I.Width);
  const DWORD HotspotY = DWORD(Int64(I.HotspotY) * H / I.Height);
  return AddIcon(std::move(Mask), std::move(Color), I.Monochrome, I.IsIcon, HotspotX, HotspotY);
}

Boolean DrawIconEx(HDC DC, Integer X, Integer Y, HICON Icon, Integer Width, Integer Height, UINT,
                   HBRUSH Brush, UINT Flags) {
  if ((Flags & ~DI_NORMAL) != 0 || (Flags & DI_NORMAL) == 0) return Fail(ERROR_INVALID_PARAMETER);
  auto Target = FindDC(DC);
  if (!Target) return false;
  auto Found = FindIcon(Icon);
  if (!Found) return false;
  std::shared_ptr<TGdiBrush> Fill;
  if (Brush) {
    Fill = Find<TGdiBrush>(Brush, TGdiKind::Brush);
    if (!Fill) return false;
  }
  const TGdiIcon& I = *Found;
  const Integer W = Width ? Width : I.Width;
  const Integer H = Height ? Height : I.Height;
  if (W < 0 || H < 0) return true;
  const TDcState& S = Target->State;
  const Int64 Left = Int64(X) - S.WindowOrg.x, Top = Int64(Y) - S.WindowOrg.y;
  const RECT R = DeviceRect(S, X, Y, Int64(X) + W, Int64(Y) + H);
  // An icon with alpha is drawn by its colour alone; the mask serves only DI_MASK then.
  const Boolean Blend = I.HasAlpha && (Flags & DI_IMAGE);
  const Byte FillPixel[4] = {Fill ? GetBValue(Fill->Color) : Byte(0), Fill ? GetGValue(Fill->Color) : Byte(0),
                             Fill ? GetRValue(Fill->Color) : Byte(0), 0};
  TGdiBitmap& To = *S.Bitmap;
  for (const RECT& Part : DrawRects(S, R))
    for (Integer DY = Part.top; DY < Part.bottom; ++DY) {
      const Integer SY = Nearest(DY - Top, H, I.Height);
      for (Integer DX = Part.left; DX < Part.right; ++DX) {
        const Integer SX = Nearest(DX - Left, W, I.Width);
        const Byte* M = PixelAt(*I.Mask, SX, SY);
        const Byte* C = PixelAt(*I.Color, SX, SY);
        Byte* P = PixelAt(To, DX, DY);
        if (Fill) std::memcpy(P, FillPixel, 4);
        if (Blend) {
          for (Integer K = 0; K < 4; ++K)
            P[K] = Over(C[K], P[K], C[3]);
          continue;
        }
        // The raster steps of the platform's 1-bit masks, byte by byte, leave alpha 0.
        for (Integer K = 0; K < 3; ++K)
          P[K] = Flags == DI_NORMAL ? Byte((P[K] & M[K]) ^ C[K]) : Flags == DI_MASK ? M[K] : C[K];
        P[3] = 0;
      }
    }
  return true;
}
