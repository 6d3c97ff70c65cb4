// AlphaBlend: premultiplied source-over with a constant alpha, byte for byte the colour module's
// table blend. Each byte becomes Mul(T, 255 - Mul(Sa, C)) + Mul(S, C), held at 255, where
// Mul(I, J) is I * J / 255 rounded to the nearest.
//
// With the source's alpha (AC_SRC_ALPHA) the work is pixman's OVER with a solid mask of C:
// pixman multiplies the source by the mask, rounding as Mul does, then adds the destination
// multiplied by the inverse of that alpha with saturation; a sweep of every destination, source,
// source alpha and constant alpha against the tables found no byte apart, on each of pixman's
// paths. Without it every byte mixes with the constant alone (Sa = 255, the alpha byte
// included), which is not a pixman operator: our own loop, whose sums never pass 255.
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

struct TPixmanImageUnref {
  void operator()(pixman_image_t* Image) const { pixman_image_unref(Image); }
};
using TPixmanImage = std::unique_ptr<pixman_image_t, TPixmanImageUnref>;

TPixmanImage ImageOver(Byte* Bits, Integer Width, Integer Height, Integer Stride) {
  return TPixmanImage(
      pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, reinterpret_cast<uint32_t*>(Bits), Stride));
}

// I * J / 255 rounded to the nearest, exact for all bytes.
inline unsigned MulByte(unsigned I, unsigned J) {
  const unsigned T = I * J + 128;
  return (T + (T >> 8)) >> 8;
}

// The constant-alpha mix of Count bytes; Mul(T, 255 - C) + Mul(S, C) is at most 255.
void MixRow(Byte* Target, const Byte* Source, size_t Count, unsigned Alpha) {
  const unsigned Rest = 255 - Alpha;
  for (size_t I = 0; I < Count; ++I)
    Target[I] = Byte(MulByte(Target[I], Rest) + MulByte(Source[I], Alpha));
}

// Blends rows of source pixels onto the destination bitmap, by pixman or by MixRow.
class TBlender {
 public:
  TBlender(TGdiBitmap& To, const Byte* Bits, const TGdiBitmap& From, Byte Alpha, Boolean SourceAlpha)
      : FTo(To), FBits(Bits), FFrom(From), FAlpha(Alpha), FSourceAlpha(SourceAlpha) {}

  // RowWidth: the widest part when the columns stretch, else 0. False when memory ran out.
  Boolean Prepare(Integer RowWidth) {
    if (RowWidth > 0) {
      try {
        FRow.resize(size_t(RowWidth));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    if (!FSourceAlpha) return true;
    FTarget = ImageOver(FTo.Bits.get(), FTo.Width, FTo.Height, FTo.Stride);
    // pixman only reads the source; its images take writable bits.
    FSource = ImageOver(const_cast<Byte*>(FBits), FFrom.Width, FFrom.Height, FFrom.Stride);
    if (!FTarget || !FSource) return false;
    // At 255 the mask changes no byte, and pixman takes a faster path without one.
    if (FAlpha != 255) {
      const pixman_color_t Color{0, 0, 0, uint16_t(FAlpha * 257)};
      FMask.reset(pixman_image_create_solid_fill(&Color));
      if (!FMask) return false;
    }
    if (RowWidth > 0) {
      FRowImage = ImageOver(reinterpret_cast<Byte*>(FRow.data()), RowWidth, 1, RowWidth * 4);
      if (!FRowImage) return false;
    }
    return true;
  }

  // The source rectangle at (SX, SY) onto the destination rectangle at (X, Y), unstretched.
  void Rect(Integer X, Integer Y, Integer Width, Integer Height, Integer SX, Integer SY) {
    if (FSourceAlpha) {
      pixman_image_composite32(PIXMAN_OP_OVER, FSource.get(), FMask.get(), FTarget.get(), SX, SY, 0, 0, X, Y,
                               Width, Height);
      return;
    }
    for (Integer Row = 0; Row < Height; ++Row)
      MixRow(PixelAt(FTo, X, Y + Row), FBits + size_t(SY + Row) * size_t(FFrom.Stride) + size_t(SX) * 4,
             size_t(Width) * 4, FAlpha);
  }

  // Source row SY sampled at the columns of Run onto destination row Y.
  void SampledRow(Integer Y, Integer SY, const TSourceRun& Run) {
    const Byte* Source = FBits + size_t(SY) * size_t(FFrom.Stride);
    const Integer Width = Run.Last - Run.First;
    Byte* Row = reinterpret_cast<Byte*>(FRow.data());
    for (Integer I = 0; I < Width; ++I)
      std::memcpy(Row + size_t(I) * 4, Source + size_t(Run.Sources[size_t(I)]) * 4, 4);
    if (FSourceAlpha)
      pixman_image_composite32(PIXMAN_OP_OVER, FRowImage.get(), FMask.get(), FTarget.get(), 0, 0, 0, 0,
                               Run.First, Y, Width, 1);
    else
      MixRow(PixelAt(FTo, Run.First, Y), Row, size_t(Width) * 4, FAlpha);
  }

 private:
  TGdiBitmap& FTo;
  const Byte* FBits;
  const TGdiBitmap& FFrom;
  const Byte FAlpha;
  const Boolean FSourceAlpha;
  TPixmanImage FTarget, FSource, FMask, FRowImage;
  std::vector<uint32_t> FRow;  // one sampled row, 32-bit aligned for pixman
};

}  // namespace

Boolean AlphaBlend(HDC Dest, Integer X, Integer Y, Integer W, Integer H, HDC Src, Integer XSrc, Integer YSrc,
                   Integer WSrc, Integer HSrc, BLENDFUNCTION Blend) {
  auto D = FindDC(Dest);
  auto S = D ? FindDC(Src) : nullptr;
  if (!S) return false;
  if (Blend.BlendOp != AC_SRC_OVER || Blend.BlendFlags != 0 || (Blend.AlphaFormat & ~AC_SRC_ALPHA) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A constant alpha of 0 leaves every byte as it is: Mul(T, 255) + Mul(S, 0).
  if (W <= 0 || H <= 0 || WSrc <= 0 || HSrc <= 0 || Blend.SourceConstantAlpha == 0) return true;
  const TDcState& DS = D->State;
  const TDcState& SS = S->State;
  const TGdiBitmap& From = *SS.Bitmap;
  TGdiBitmap& To = *DS.Bitmap;
  const Int64 Left = Int64(X) - DS.WindowOrg.x, Top = Int64(Y) - DS.WindowOrg.y;
  const TAxis XAxis{Left, W, Int64(XSrc) - SS.WindowOrg.x, WSrc};
  const TAxis YAxis{Top, H, Int64(YSrc) - SS.WindowOrg.y, HSrc};
  const RECT R{Clamped(Left), Clamped(Top), Clamped(Left + W), Clamped(Top + H)};
  const std::vector<RECT> Parts = DrawRects(DS, R);
  if (Parts.empty()) return true;

  // A blend within one bitmap reads from a snapshot, as copies do.
  std::unique_ptr<Byte[]> Copy;
  const Byte* Bits = From.Bits.get();
  if (&From == &To) {
    const size_t Bytes = size_t(From.Stride) * size_t(From.Height);
    Copy.reset(new (std::nothrow) Byte[Bytes]);
    if (!Copy) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    std::memcpy(Copy.get(), Bits, Bytes);
    Bits = Copy.get();
  }
  Integer RowWidth = 0;
  if (WSrc != W)
    for (const RECT& Part : Parts)
      RowWidth = std::max<Integer>(RowWidth, Part.right - Part.left);
  TBlender Blender(To, Bits, From, Blend.SourceConstantAlpha, (Blend.AlphaFormat & AC_SRC_ALPHA) != 0);
  if (!Blender.Prepare(RowWidth)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  for (const RECT& Part : Parts) {
    const TSourceRun Rows = SourceRun(YAxis, Part.top, Part.bottom, From.Height);
    const TSourceRun Columns = SourceRun(XAxis, Part.left, Part.right, From.Width);
    if (Rows.Empty() || Columns.Empty()) continue;
    if (Columns.Shifted && Rows.Shifted) {
      Blender.Rect(Columns.First, Rows.First, Columns.Last - Columns.First, Rows.Last - Rows.First,
                   Columns.SourceOf(Columns.First), Rows.SourceOf(Rows.First));
      continue;
    }
    for (Integer DY = Rows.First; DY < Rows.Last; ++DY)
      if (Columns.Shifted)
        Blender.Rect(Columns.First, DY, Columns.Last - Columns.First, 1, Columns.SourceOf(Columns.First),
                     Rows.SourceOf(DY));
      else
        Blender.SampledRow(DY, Rows.SourceOf(DY), Columns);
  }
  return true;
}
