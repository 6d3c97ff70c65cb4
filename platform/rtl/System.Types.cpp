/*
 * Does the rectangle arithmetic and the float-to-integer conversions behind the geometry records.
 * TRect::Intersect and TRect::Union wrap the free IntersectRect and UnionRect and drop their bool
 * result, while the Round and Truncate methods all end in ClampToInteger.
 */
#include "platform/rtl/System.Types.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Float to Integer, saturating at the type's ends so that a huge value never wraps; NaN gives 0.
Integer ClampToInteger(double Value) noexcept {
  // NaN is tested first: it fails both comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(Value)) return 0;
  if (Value <= static_cast<double>(std::numeric_limits<Integer>::min()))
    return std::numeric_limits<Integer>::min();
  if (Value >= static_cast<double>(std::numeric_limits<Integer>::max()))
    return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(Value);
}

// The default rounding of the floating-point unit: to nearest, halves to even.
Integer RoundToInteger(double Value) noexcept {
  return ClampToInteger(std::nearbyint(Value));
}

}  // namespace

// Each axis is put in order on its own: (10, 5, 2, 8) becomes (2, 5, 10, 8).
void TRect::NormalizeRect() noexcept {
  if (Right < Left) std::swap(Left, Right);
  if (Bottom < Top) std::swap(Top, Bottom);
}

TRect TRect::Intersect(const TRect& A, const TRect& B) noexcept {
  TRect R;
  IntersectRect(R, A, B);
  return R;
}

TRect TRect::Union(const TRect& A, const TRect& B) noexcept {
  TRect R;
  UnionRect(R, A, B);
  return R;
}

bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B) noexcept {
  // The result is built apart, so Dest may be A or B. (0, 0, 10, 10) and (10, 0, 20, 10) only
  // touch: Left and Right both become 10, which counts as empty.
  const TRect R(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom));
  if (R.IsEmpty()) {
    Dest = TRect();
    return false;
  }
  Dest = R;
  return true;
}

bool UnionRect(TRect& Dest, const TRect& A, const TRect& B) noexcept {
  if (A.IsEmpty() && B.IsEmpty()) {
    Dest = TRect();
    return false;
  }
  // An empty operand is passed over, not merged; otherwise (0, 0, 0, 0) would stretch the result
  // to the origin.
  if (A.IsEmpty()) {
    Dest = B;
  } else if (B.IsEmpty()) {
    Dest = A;
  } else {
    Dest = TRect(std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom));
  }
  return true;
}

TPoint TPointF::Round() const noexcept {
  return {RoundToInteger(X), RoundToInteger(Y)};
}

TPoint TPointF::Truncate() const noexcept {
  return {ClampToInteger(std::trunc(static_cast<double>(X))),
          ClampToInteger(std::trunc(static_cast<double>(Y)))};
}

TRect TRectF::Round() const noexcept {
  return {RoundToInteger(Left), RoundToInteger(Top), RoundToInteger(Right), RoundToInteger(Bottom)};
}
