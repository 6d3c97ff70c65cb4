// Pattern brushes: a brush holds its own copy of a bitmap's colours, taken as 24 bits (the alpha
// byte dropped), so the bitmap may go at once. Fills repeat it from the brush origin, which is in
// device coordinates as the platform keeps it, and write alpha 0 as every fill does.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

// The place of Value within a period, 0 .. Period - 1, for any sign.
Integer Wrapped(Int64 Value, Integer Period) {
  const Int64 Rest = Value % Period;
  return Integer(Rest < 0 ? Rest + Period : Rest);
}

}  // namespace

namespace gdi_detail {

void FillWithPattern(TGdiBitmap& Bitmap, const RECT& Part, const TBrushPattern& Pattern, POINT BrushOrg) {
  const Integer Width = Pattern.Width;
  const size_t Stride = size_t(Width) * 4;
  const Integer StartColumn = Wrapped(Int64(Part.left) - BrushOrg.x, Width);
  for (Integer Y = Part.top; Y < Part.bottom; ++Y) {
    const Byte* Row = Pattern.Pixels.data() + size_t(Wrapped(Int64(Y) - BrushOrg.y, Pattern.Height)) * Stride;
    Byte* Target = PixelAt(Bitmap, Part.left, Y);
    // Runs up to the pattern's right edge, then whole widths from its left.
    Integer Column = StartColumn;
    for (Integer Left = Part.right - Part.left; Left > 0;) {
      const Integer Run = std::min(Left, Width - Column);
      std::memcpy(Target, Row + size_t(Column) * 4, size_t(Run) * 4);
      Target += size_t(Run) * 4;
      Left -= Run;
      Column = 0;
    }
  }
}

}  // namespace gdi_detail

HBRUSH CreatePatternBrush(HBITMAP Bitmap) {
  auto Source = Find<TGdiBitmap>(Bitmap, TGdiKind::Bitmap);
  if (!Source) return nullptr;
  auto Pattern = std::make_shared<TBrushPattern>();
  const size_t Bytes = size_t(Source->Stride) * size_t(Source->Height);
  try {
    Pattern->Pixels.resize(Bytes);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Pattern->Width = Source->Width;
  Pattern->Height = Source->Height;
  std::memcpy(Pattern->Pixels.data(), Source->Bits.get(), Bytes);
  for (size_t I = 3; I < Bytes; I += 4)
    Pattern->Pixels[I] = 0;
  auto Brush = std::make_shared<TGdiBrush>();
  Brush->Pattern = std::move(Pattern);
  return HandleOf<HBRUSH>(*AddObject(Brush));
}
