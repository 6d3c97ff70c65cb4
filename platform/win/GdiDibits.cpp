// GetDIBits and SetDIBits between a bitmap and a caller's buffer of BI_RGB rows. The buffer has
// the bitmap's size; its rows run top-down for a negative biHeight and bottom-up for a positive
// one, and Start counts in the buffer's order, as the platform counts scan lines. Reading gives
// 32 bits; writing also takes 24 bits, whose pixels get alpha 0 as every write of fewer bits
// does.
//
// A bitmap selected into a DC is read and written all the same: its pixels live in its own
// memory, and no DC keeps a copy that could go stale. The stock bitmap, which every new DC
// shares, is never written.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

Integer Refuse(Cardinal Error) {
  SetLastError(Error);
  return 0;
}

// The bitmap, checked with the DC, the header and the usage; nullptr with the last error set.
std::shared_ptr<TGdiBitmap> BitmapFor(HDC DC, HBITMAP Bitmap, const BITMAPINFO* Info, UINT Usage) {
  if (!FindDC(DC)) return nullptr;
  auto Object = Find<TGdiBitmap>(Bitmap, TGdiKind::Bitmap);
  if (!Object) return nullptr;
  if (!Info || Info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || Usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Object;
}

// The buffer's header matches the bitmap: its size, one plane, BI_RGB at one of the depths.
Boolean LayoutOk(const BITMAPINFOHEADER& H, const TGdiBitmap& B, Boolean Allow24) {
  return H.biPlanes == 1 && H.biCompression == BI_RGB &&
         (H.biBitCount == 32 || (Allow24 && H.biBitCount == 24)) && H.biWidth == B.Width &&
         H.biHeight != std::numeric_limits<LONG>::min() &&
         (H.biHeight < 0 ? -H.biHeight : H.biHeight) == B.Height;
}

// How many of the buffer rows Start .. Start + Lines - 1 the bitmap has; 0 when Start lies beyond
// them.
Integer RowsFrom(const TGdiBitmap& B, UINT Start, UINT Lines) {
  if (Start >= UINT(B.Height)) return 0;
  return Integer(std::min<UINT>(Lines, UINT(B.Height) - Start));
}

// The bitmap row of a buffer row, as the header orders them.
Integer BitmapRow(const BITMAPINFOHEADER& H, const TGdiBitmap& B, Integer Line) {
  return H.biHeight < 0 ? Line : B.Height - 1 - Line;
}

}  // namespace

Integer GetDIBits(HDC DC, HBITMAP Bitmap, UINT Start, UINT Lines, void* Bits, BITMAPINFO* Info, UINT Usage) {
  auto B = BitmapFor(DC, Bitmap, Info, Usage);
  if (!B) return 0;
  BITMAPINFOHEADER& H = Info->bmiHeader;
  if (!Bits) {
    const DWORD Size = H.biSize;
    H = BITMAPINFOHEADER{};
    H.biSize = Size;
    H.biWidth = B->Width;
    H.biHeight = -B->Height;
    H.biPlanes = 1;
    H.biBitCount = 32;
    H.biCompression = BI_RGB;
    H.biSizeImage = DWORD(B->Stride) * DWORD(B->Height);
    return B->Height;
  }
  if (!LayoutOk(H, *B, false)) return Refuse(ERROR_INVALID_PARAMETER);
  const Integer Count = RowsFrom(*B, Start, Lines);
  if (Count == 0) return Refuse(ERROR_INVALID_PARAMETER);
  auto* Out = static_cast<Byte*>(Bits);
  for (Integer I = 0; I < Count; ++I)
    std::memcpy(Out + size_t(I) * size_t(B->Stride), PixelAt(*B, 0, BitmapRow(H, *B, Integer(Start) + I)),
                size_t(B->Stride));
  return Count;
}

Integer SetDIBits(HDC DC, HBITMAP Bitmap, UINT Start, UINT Lines, const void* Bits, const BITMAPINFO* Info,
                  UINT Usage) {
  auto B = BitmapFor(DC, Bitmap, Info, Usage);
  if (!B) return 0;
  const BITMAPINFOHEADER& H = Info->bmiHeader;
  if (!Bits || !LayoutOk(H, *B, true)) return Refuse(ERROR_INVALID_PARAMETER);
  if (B->Stock) return Refuse(ERROR_ACCESS_DENIED);
  const Integer Count = RowsFrom(*B, Start, Lines);
  if (Count == 0) return Refuse(ERROR_INVALID_PARAMETER);
  const auto* In = static_cast<const Byte*>(Bits);
  // 24-bit rows are padded to whole 4-byte words.
  const size_t Stride = H.biBitCount == 32 ? size_t(B->Stride) : (size_t(B->Width) * 3 + 3) / 4 * 4;
  for (Integer I = 0; I < Count; ++I) {
    const Byte* Row = In + size_t(I) * Stride;
    Byte* Target = PixelAt(*B, 0, BitmapRow(H, *B, Integer(Start) + I));
    if (H.biBitCount == 32) {
      std::memcpy(Target, Row, Stride);
      continue;
    }
    for (Integer X = 0; X < B->Width; ++X, Row += 3, Target += 4) {
      std::memcpy(Target, Row, 3);
      Target[3] = 0;
    }
  }
  return Count;
}

namespace gdi_detail {

BITMAPINFO TopDownInfo(Integer Width, Integer Height) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  return Info;
}

void PremultiplyPixels(Byte* P, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I, P += 4)
    for (int C = 0; C < 3; ++C)
      P[C] = Byte((P[C] * P[3] + 127) / 255);
}

}  // namespace gdi_detail
