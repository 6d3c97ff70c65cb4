/*
 * Does integer and floating-point arithmetic on rectangles, lengths and points, in free functions
 * that keep nothing between calls and in two classes that hold state. The persistent rectangle
 * sends its setters through one write, which validates, compares, stores and then notifies. The
 * length distributor is used in order: add the items, set the available size, calculate, read the
 * sizes back. Its calculation first scales the sizes in proportion and then hands out the leftover
 * in single units, overwriting the requested sizes with the results. Small helpers at the top
 * supply the rounding, halving and saturation that the rest builds on.
 */
#include "OXC/Base/OXC.Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.TypInfo.Register.h"

namespace {

// Doubles as the "no limit" maximum that TOXCAutoSizeCalculator::Add stores for a resizable item.
constexpr Integer MaxInteger = std::numeric_limits<Integer>::max();
constexpr Integer MinInteger = std::numeric_limits<Integer>::min();

Integer ClampToInteger(Int64 Value) noexcept {
  return static_cast<Integer>(std::clamp<Int64>(Value, MinInteger, MaxInteger));
}

// Float to Integer, saturating at the type's ends so that a huge value never wraps; NaN gives 0.
Integer ClampToInteger(double Value) noexcept {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(Value)) return 0;
  // The ends are tested before the cast because converting a double outside Integer's range is
  // undefined behaviour in C++.
  if (Value <= static_cast<double>(MinInteger)) return MinInteger;
  if (Value >= static_cast<double>(MaxInteger)) return MaxInteger;
  return static_cast<Integer>(Value);
}

// The default rounding of the floating-point unit: to nearest, halves to even.
Integer RoundToInteger(double Value) noexcept {
  // Rounds before clamping, so 2.5 gives 2 and 3.5 gives 4. std::nearbyint follows the current
  // rounding mode, which is to nearest even unless something changes it.
  return ClampToInteger(std::nearbyint(Value));
}

Integer TruncToInteger(double Value) noexcept {
  return ClampToInteger(std::trunc(Value));
}

// A * B / C rounded half away from zero, as MulDiv, but wide enough for any 64-bit operands.
Int64 MulDiv64(Int64 A, Int64 B, Int64 C) noexcept {
  // The product of two 64-bit values fits in 128 bits, so only the final quotient can leave the
  // Int64 range. C must not be 0.
  const __int128 Product = static_cast<__int128>(A) * B;
  __int128 Q = Product / C;
  const __int128 R = Product % C;
  const __int128 AbsR2 = (R < 0 ? -R : R) * 2;
  const __int128 AbsC = C < 0 ? -static_cast<__int128>(C) : C;
  // The remainder is at least half the divisor, so the quotient moves one away from zero: 5 * 1 /
  // 2 gives Q = 2, R = 1 and then 3. The sign comes from the operands because Q itself may be 0,
  // as for -1 * 1 / 2, which becomes -1.
  if (AbsR2 >= AbsC) Q += ((Product < 0) != (C < 0)) ? -1 : 1;
  if (Q > std::numeric_limits<Int64>::max()) return std::numeric_limits<Int64>::max();
  if (Q < std::numeric_limits<Int64>::min()) return std::numeric_limits<Int64>::min();
  return static_cast<Int64>(Q);
}

// The sides of Rect moved inwards by the margins.
constexpr TRect Deflated(const TRect& Rect, const TRect& Margins) noexcept {
  return {Rect.Left + Margins.Left, Rect.Top + Margins.Top, Rect.Right - Margins.Right,
          Rect.Bottom - Margins.Bottom};
}

// floor((A + B - Length) / 2), without overflowing on the way.
Integer FloorHalf(Integer A, Integer B, Integer Length) noexcept {
  const Int64 Sum = static_cast<Int64>(A) + B - Length;
  // Division truncates towards zero, so a negative sum is negated and rounded up to get the floor:
  // -3 gives -((3 + 1) / 2) = -2, while 3 gives 1.
  return ClampToInteger(Sum >= 0 ? Sum / 2 : -((-Sum + 1) / 2));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// All is never stored: the four sides say it all.
OXC_PUBLISHED(TOXCRect, OXC_PROPERTY(All, &TOXCRect::All, &TOXCRect::SetAll).Stored(false),
              OXC_PROPERTY(Left, &TOXCRect::Left, &TOXCRect::SetLeft).Stored(&TOXCRect::IsLeftStored),
              OXC_PROPERTY(Top, &TOXCRect::Top, &TOXCRect::SetTop).Stored(&TOXCRect::IsTopStored),
              OXC_PROPERTY(Right, &TOXCRect::Right, &TOXCRect::SetRight).Stored(&TOXCRect::IsRightStored),
              OXC_PROPERTY(Bottom, &TOXCRect::Bottom, &TOXCRect::SetBottom).Stored(&TOXCRect::IsBottomStored))

void TOXCRect::Assign(TPersistent* Source) {
  // Goes through SetRect, so the copied value is validated and reported like any other write. A
  // null source is ignored. Only the value is copied, not the default or the events.
  if (Source && Source->Is<TOXCRect>()) SetRect(static_cast<TOXCRect*>(Source)->Value());
}

UnicodeString TOXCRect::ToString() const {
  return Format(u"%d,%d,%d,%d", {FValue.Left, FValue.Top, FValue.Right, FValue.Bottom});
}

// Validation works on a copy and comes before the comparison, so a validator that puts the old
// value back suppresses the change event. The field is written before DoChanged, so a handler
// already reads the new value.
void TOXCRect::SetRect(const TRect& Value) {
  TRect Copy = Value;
  DoValidate(Copy);
  if (Copy == FValue) return;
  FValue = Copy;
  DoChanged();
}

// A result of 0 is ambiguous: it stands for four zero sides as well as for sides that differ.
Integer TOXCRect::All() const noexcept {
  const TRect& V = FValue;
  return V.Left == V.Top && V.Left == V.Right && V.Left == V.Bottom ? V.Left : 0;
}

// Writes the four sides in one step, so listeners get at most one change event and the validator
// sees no half-updated rectangle.
void TOXCRect::SetAll(Integer Value) {
  SetRect(oxRectAll(Value));
}

// An unchanged side returns at once, without running the validator. Otherwise the full rectangle
// goes to SetRect, so the validator can judge the new side against the other three and may alter
// them too. The other side setters work alike.
void TOXCRect::SetLeft(Integer Value) {
  if (Value == FValue.Left) return;
  TRect R = FValue;
  R.Left = Value;
  SetRect(R);
}

void TOXCRect::SetTop(Integer Value) {
  if (Value == FValue.Top) return;
  TRect R = FValue;
  R.Top = Value;
  SetRect(R);
}

void TOXCRect::SetRight(Integer Value) {
  if (Value == FValue.Right) return;
  TRect R = FValue;
  R.Right = Value;
  SetRect(R);
}

void TOXCRect::SetBottom(Integer Value) {
  if (Value == FValue.Bottom) return;
  TRect R = FValue;
  R.Bottom = Value;
  SetRect(R);
}

void TOXCRect::DoChanged() {
  if (FOnChange) FOnChange(this);
}

void TOXCRect::DoValidate(TRect& Rect) {
  if (FOnValidate) FOnValidate(this, Rect);
}

// ---------------------------------------------------------------------------------------------
TOXCAutoSizeCalculator::TOXCAutoSizeCalculator(Integer ACapacity)
    : FItems(static_cast<size_t>(std::max(ACapacity, 0))) {}

// Only the minimum is applied to the starting size here; the maximum takes effect in the passes of
// CalculateProportional. An item that is not resizable gets equal limits, so Add(50, 20, 0, false)
// starts at 50 with both limits at 20.
void TOXCAutoSizeCalculator::Add(Integer ASize, Integer AMinSize, Integer AMaxSize, bool AResizable) {
  if (FCount >= Capacity()) throw EInvalidArgument(OXCGeometryConst::SAutoSizeCalcCapacity);
  TOXCAutoSizeItem& Item = FItems[static_cast<size_t>(FCount)];
  Item.MinSize = AMinSize;
  Item.MaxSize = AResizable ? (AMaxSize == 0 ? MaxInteger : AMaxSize) : AMinSize;
  Item.Size = std::max(ASize, AMinSize);
  ++FCount;
}

// The bound is the capacity, not the count, so slots that Add has not filled are reachable too.
// They take no part in the calculation, whose loops stop at FCount.
TOXCAutoSizeItem& TOXCAutoSizeCalculator::Items(Integer Index) {
  if (Index < 0 || Index >= Capacity()) throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  return FItems[static_cast<size_t>(Index)];
}

const TOXCAutoSizeItem& TOXCAutoSizeCalculator::Items(Integer Index) const {
  if (Index < 0 || Index >= Capacity()) throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  return FItems[static_cast<size_t>(Index)];
}

// Summed in 64 bits because a few items near MaxInteger would overflow an Integer.
Int64 TOXCAutoSizeCalculator::TotalSize() const noexcept {
  Int64 Sum = 0;
  for (Integer I = 0; I < FCount; ++I)
    Sum += FItems[static_cast<size_t>(I)].Size;
  return Sum;
}

// Works in place: a second call starts from the computed sizes, not from those passed to Add.
void TOXCAutoSizeCalculator::Calculate() {
  // With nothing to share, items fall back to their minimums, so the total may exceed
  // AvailableSize. This also keeps 0 from becoming the divisor in CalculateProportional.
  if (AvailableSize <= 0) {
    for (Integer I = 0; I < FCount; ++I)
      FItems[static_cast<size_t>(I)].Size = FItems[static_cast<size_t>(I)].MinSize;
    return;
  }
  CalculateProportional();
  CalculateRemainder();
}

// Repeatedly adds to each item its size times the open difference D over AvailableSize. For 100
// units over unlimited sizes 10 and 30, D = 60 gives 16 and 48, D = 36 gives 22 and 65, D = 13
// gives 25 and 73, and D = 2 gives 26 and 74, which fills the space.
void TOXCAutoSizeCalculator::CalculateProportional() {
  // The sizes settle within a few dozen passes (a small total at least doubles per pass, a
  // shortfall shrinks with the square of its share); the bound only guards against items whose
  // limits or sizes a caller has made inconsistent.
  constexpr int MaxPasses = 256;
  Int64 PrevD = 0;
  for (int Pass = 0; Pass < MaxPasses; ++Pass) {
    const Int64 D = AvailableSize - TotalSize();
    // Less than one unit per item is left, which CalculateRemainder settles by single steps.
    if (std::abs(D) < FCount) break;
    for (Integer I = 0; I < FCount; ++I) {
      TOXCAutoSizeItem& Item = FItems[static_cast<size_t>(I)];
      // D is negative when the items are too long, so the same formula shrinks them. An item of
      // size 0 gets a share of 0 and cannot grow here; it can gain only in CalculateRemainder.
      const Int64 NewSize = Item.Size + MulDiv64(Item.Size, D, AvailableSize);
      // The minimum wins over a maximum below it.
      Item.Size = ClampToInteger(std::max<Int64>(std::min<Int64>(NewSize, Item.MaxSize), Item.MinSize));
    }
    // An unchanged difference means the last pass gained nothing, for example because the items
    // sit at their limits or their shares round to 0.
    if (D == 0 || D == PrevD) break;
    PrevD = D;
  }
}

// Moves items by one unit per pass, from last to first, until the total fits or no item can move.
// If the limits forbid an exact fit, the difference stays.
void TOXCAutoSizeCalculator::CalculateRemainder() {
  const auto Movable = [](const TOXCAutoSizeItem& Item, int Step) {
    // Widened so that a size at MaxInteger does not wrap when the step is added.
    const Int64 Next = static_cast<Int64>(Item.Size) + Step;
    return Next >= Item.MinSize && Next <= Item.MaxSize;
  };
  Int64 PrevD = 0;
  for (;;) {
    Int64 D = AvailableSize - TotalSize();
    const int Step = D > 0 ? 1 : D < 0 ? -1 : 0;
    if (Step != 0) {
      // Passes in which every movable item takes its unit and D stays away from 0 repeat alike;
      // all but the last of a run of them are made at once, so that a large remainder over items
      // of size 0 does not take one pass per unit.
      Int64 Moving = 0;
      // Room is the smallest distance of a movable item from its limit. Beyond that many passes
      // the set of movable items changes, so the shortcut must not go further.
      Int64 Room = std::numeric_limits<Int64>::max();
      for (Integer I = 0; I < FCount; ++I) {
        const TOXCAutoSizeItem& Item = FItems[static_cast<size_t>(I)];
        if (!Movable(Item, Step)) continue;
        ++Moving;
        Room = std::min<Int64>(Room, Step > 0 ? static_cast<Int64>(Item.MaxSize) - Item.Size
                                              : static_cast<Int64>(Item.Size) - Item.MinSize);
      }
      if (Moving > 0) {
        // Three unlimited items of size 0 and D = 100 give min(33, Room) - 1 = 32 passes at once,
        // leaving D = 4. The plain loop below then brings them to 33 each, and the next round
        // gives the last unit to the last item: 33, 33, 34.
        const Int64 Passes = std::min(std::abs(D) / Moving, Room) - 1;
        if (Passes > 0) {
          for (Integer I = 0; I < FCount; ++I) {
            TOXCAutoSizeItem& Item = FItems[static_cast<size_t>(I)];
            if (Movable(Item, Step)) Item.Size = static_cast<Integer>(Item.Size + Step * Passes);
          }
          D -= Step * Passes * Moving;
          // Sets the value that D had before the last of the skipped passes, so the stop test
          // below behaves as if they had been run one by one.
          PrevD = D + Step * Moving;
        }
      }
      for (Integer I = FCount - 1; I >= 0 && D != 0; --I) {
        TOXCAutoSizeItem& Item = FItems[static_cast<size_t>(I)];
        if (Movable(Item, Step)) {
          Item.Size += Step;
          D -= Step;
        }
      }
    }
    if (D == 0 || D == PrevD) break;
    PrevD = D;
  }
}

// ---------------------------------------------------------------------------------------------
void oxCalculateNinePatchRects(TOXCNinePatchRects& Parts, const TRect& Margins, const TRect& Rect,
                               TOXCStretchMode Mode, const TRect& Reference) {
  TRect E = Margins;
  if (Mode == isCenter) {
    // Reference supplies only its inner size; its position does not matter. W and H are what
    // remains of Rect for the two borders of each axis.
    const TRect Inner = Deflated(Reference, Margins);
    const Integer W = Rect.Width() - Inner.Width();
    const Integer H = Rect.Height() - Inner.Height();
    // If both margins of an axis are 0, they stay 0 and the centre spans Rect on that axis instead
    // of keeping the inner size. This also avoids dividing by their sum of 0.
    if (E.Left != 0 || E.Right != 0) {
      E.Left = oxMulDiv(E.Left, W, E.Left + E.Right);
      // Takes the rest rather than its own rounded share, so the centre keeps its exact width.
      // With margins 10 and 30, Reference 100 wide and Rect 140 wide, the inner width is 60, W is
      // 80, and the borders become 20 and 60.
      E.Right = W - E.Left;
    }
    if (E.Top != 0 || E.Bottom != 0) {
      E.Top = oxMulDiv(E.Top, H, E.Top + E.Bottom);
      E.Bottom = H - E.Top;
    }
  }
  // The parts take their edges from Rect and this centre alone, so neighbours share coordinates
  // and meet without gaps.
  const TRect C = Deflated(Rect, E);
  const TRect& R = Rect;
  Parts[0] = TRect(R.Left, R.Top, C.Left, C.Top);
  Parts[1] = TRect(R.Left, C.Top, C.Left, C.Bottom);
  Parts[2] = TRect(R.Left, C.Bottom, C.Left, R.Bottom);
  Parts[3] = TRect(C.Left, R.Top, C.Right, C.Top);
  Parts[4] = TRect(C.Left, C.Bottom, C.Right, R.Bottom);
  Parts[5] = TRect(C.Right, C.Top, R.Right, C.Bottom);
  Parts[6] = TRect(C.Right, R.Top, R.Right, C.Top);
  Parts[7] = TRect(C.Right, C.Bottom, R.Right, R.Bottom);
  Parts[8] = C;
}

TSize oxCalculateFittedSize(const TSize& Target, Integer SourceWidth, Integer SourceHeight, Integer FitMode) {
  if (SourceWidth <= 0 || SourceHeight <= 0) return {0, 0};
  const Integer W = Target.cx;
  const Integer H = Target.cy;
  const double KX = static_cast<double>(W) / SourceWidth;
  const double KY = static_cast<double>(H) / SourceHeight;
  // The deciding axis takes the target's length exactly; only the other one is computed and
  // rounded.
  const auto ByWidth = [&] { return TSize(W, RoundToInteger(SourceHeight * KX)); };
  const auto ByHeight = [&] { return TSize(RoundToInteger(SourceWidth * KY), H); };
  switch (FitMode) {
    case 1:
      return {W, H};
    case 2:
      // The smaller factor keeps both sides inside: a 200 x 50 source in a 100 x 100 target has
      // factors 0.5 and 2 and becomes 100 x 25. Mode 4 takes the larger factor and gives 400 x
      // 100.
      return KX <= KY ? ByWidth() : ByHeight();
    case 3:
      // With both factors at least 1 the source already fits and keeps its size. Otherwise the
      // smaller factor is below 1 and decides, as in mode 2.
      if (std::min(KX, KY) >= 1) return {SourceWidth, SourceHeight};
      return KY > KX ? ByWidth() : ByHeight();
    case 4:
      return KX > KY ? ByWidth() : ByHeight();
    default:
      return {SourceWidth, SourceHeight};
  }
}

TRect oxCalculateFittedRect(const TRect& Rect, Integer SourceWidth, Integer SourceHeight, Integer FitMode,
                            bool Center) {
  const TSize Size = oxCalculateFittedSize(Rect.Size(), SourceWidth, SourceHeight, FitMode);
  if (!Center) return oxRectBounds(Rect.TopLeft(), Size);
  // A size larger than Rect is centred too and overhangs on both sides: 400 wide over 0 to 100
  // gives -150 to 250.
  TRect Result = Rect;
  oxRectCenter(Result, Size);
  return Result;
}

void oxCalculateArcPoints(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single Angle1,
                          Single Angle2, TPointF& Point1, TPointF& Point2) {
  constexpr double Epsilon = 0.0001;
  if (std::abs(RadiusX) <= Epsilon || std::abs(RadiusY) <= Epsilon) {
    Point1 = TPointF(CenterX, CenterY);
    Point2 = Point1;
    return;
  }
  const auto At = [&](double Angle) {
    const double S = std::sin(Angle);
    const double C = std::cos(Angle);
    const double RX = RadiusX;
    const double RY = RadiusY;
    // The distance from the centre to the ellipse in the direction Angle, so the angle is the one
    // seen from the centre, not the ellipse's parameter. Radii 20 and 10 give 20 at angle 0 and 10
    // at a quarter turn.
    const double R = RX * RY / std::sqrt(S * S * RX * RX + C * C * RY * RY);
    return TPointF(static_cast<Single>(CenterX + R * C), static_cast<Single>(CenterY - R * S));
  };
  Point1 = At(Angle1);
  const double A1 = Angle1;
  const double A2 = Angle2;
  // Nearly equal angles share one point, so rounding cannot set them apart. The tolerance is
  // absolute for small angles and relative for large ones. Angles a full turn apart do not count
  // as equal here.
  if (std::abs(A1 - A2) <= std::max(Epsilon * std::min(std::abs(A1), std::abs(A2)), Epsilon))
    Point2 = Point1;
  else
    Point2 = At(Angle2);
}

Integer oxDivCeil(Integer A, Integer B) noexcept {
  if (A < 1 || B == 0) return 0;
  // A is positive, so the truncating quotient is already the ceiling when B is negative.
  return A / B + (B > 0 && A % B != 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
XFORM oxXFormMultiply(const XFORM& F, const XFORM& S) noexcept {
  // Points are row vectors, so F stands on the left and its translation passes through S. Scaling
  // by 2 and then moving by 10 gives eDx = 10; the reverse order gives 20.
  return oxXForm(F.eM11 * S.eM11 + F.eM12 * S.eM21, F.eM11 * S.eM12 + F.eM12 * S.eM22,
                 F.eM21 * S.eM11 + F.eM22 * S.eM21, F.eM21 * S.eM12 + F.eM22 * S.eM22,
                 F.eDx * S.eM11 + F.eDy * S.eM21 + S.eDx, F.eDx * S.eM12 + F.eDy * S.eM22 + S.eDy);
}

TPointF oxXFormTransformPoint(const XFORM& T, const TPointF& P) noexcept {
  return {P.X * T.eM11 + P.Y * T.eM21 + T.eDx, P.X * T.eM12 + P.Y * T.eM22 + T.eDy};
}

TPoint oxXFormTransformPoint(const XFORM& T, const TPoint& P) noexcept {
  // Integer coordinates beyond a Single's 24 bits must not lose their low digits on the way.
  const double X = P.X;
  const double Y = P.Y;
  // Truncation goes towards zero on both sides of the origin, so 2.7 becomes 2 and -2.7 becomes
  // -2. Results beyond the Integer range saturate.
  return {TruncToInteger(X * T.eM11 + Y * T.eM21 + T.eDx), TruncToInteger(X * T.eM12 + Y * T.eM22 + T.eDy)};
}

TRect oxXFormTransformRect(const XFORM& Transform, const TRect& Rect) noexcept {
  // The corners are not put back in order: a horizontal scale of -1 turns sides 10 and 30 into
  // Left = -10 and Right = -30. Under a rotation the result is not the bounding box.
  return {oxXFormTransformPoint(Transform, Rect.TopLeft()),
          oxXFormTransformPoint(Transform, Rect.BottomRight())};
}

// ---------------------------------------------------------------------------------------------
void oxRectUnion(TRect& Rect, const TRect& Other) noexcept {
  // An all-zero rectangle is no neutral start: joined with (10, 10, 20, 20) it gives (0, 0, 20,
  // 20).
  Rect.Left = std::min(Rect.Left, Other.Left);
  Rect.Top = std::min(Rect.Top, Other.Top);
  Rect.Right = std::max(Rect.Right, Other.Right);
  Rect.Bottom = std::max(Rect.Bottom, Other.Bottom);
}

void oxRectCenterHorz(TRect& Rect, Integer Width) noexcept {
  // Reads both old sides before Left is replaced; Right then follows from the new Left, so the
  // width is exact. Width 2 in 0 to 5 gives 1 to 3.
  Rect.Left = FloorHalf(Rect.Left, Rect.Right, Width);
  Rect.Right = Rect.Left + Width;
}

void oxRectCenterVert(TRect& Rect, Integer Height) noexcept {
  Rect.Top = FloorHalf(Rect.Top, Rect.Bottom, Height);
  Rect.Bottom = Rect.Top + Height;
}

void oxRectCenter(TRect& Rect, const TSize& Size) noexcept {
  oxRectCenterHorz(Rect, Size.cx);
  oxRectCenterVert(Rect, Size.cy);
}

// The sides are not kept from crossing: margins larger than the rectangle leave Left beyond Right
// or Top beyond Bottom. Negative margins enlarge it.
void oxRectDeflate(TRect& Rect, const TRect& Margins, TOXCBorders Borders) noexcept {
  if (Borders.Contains(mTop)) Rect.Top += Margins.Top;
  if (Borders.Contains(mLeft)) Rect.Left += Margins.Left;
  if (Borders.Contains(mRight)) Rect.Right -= Margins.Right;
  if (Borders.Contains(mBottom)) Rect.Bottom -= Margins.Bottom;
}

void oxRectDeflateValue(TRect& Rect, Integer Value, TOXCBorders Borders) noexcept {
  oxRectDeflate(Rect, oxRectAll(Value), Borders);
}

void oxRectContent(TRect& Rect, const TRect& Margins) noexcept {
  Rect = Deflated(Rect, Margins);
}

TRect oxRectContent(const TRect& Rect, const TRect& Margins) noexcept {
  return Deflated(Rect, Margins);
}

void oxRectMirror(TRect& Rect, const TRect& Parent) noexcept {
  // Saved first, because Left is overwritten before Right is derived from it. Inside a parent from
  // 0 to 100, 10 to 30 becomes 70 to 90.
  const Integer Width = Rect.Width();
  Rect.Left = Parent.Left + Parent.Right - Rect.Right;
  Rect.Right = Rect.Left + Width;
}

void oxRectMulDiv(TRect& Rect, Integer Numerator, Integer Denominator) noexcept {
  // Sides are scaled one by one, not as position and size, so rectangles that share an edge still
  // share it afterwards, though widths may differ by a unit from the scaled width.
  Rect.Left = oxMulDiv(Rect.Left, Numerator, Denominator);
  Rect.Top = oxMulDiv(Rect.Top, Numerator, Denominator);
  Rect.Right = oxMulDiv(Rect.Right, Numerator, Denominator);
  Rect.Bottom = oxMulDiv(Rect.Bottom, Numerator, Denominator);
}

// Size is not limited to Rect, so a larger one reaches past the opposite side. For srRight, 20 out
// of 0 to 100 gives 80 to 100.
TRect oxRectSplit(const TRect& Rect, TSplitRectType Side, Integer Size) noexcept {
  TRect R = Rect;
  switch (Side) {
    case srLeft:
      R.Right = R.Left + Size;
      break;
    case srRight:
      R.Left = R.Right - Size;
      break;
    case srTop:
      R.Bottom = R.Top + Size;
      break;
    case srBottom:
      R.Top = R.Bottom - Size;
      break;
  }
  return R;
}

TRect oxRectSplitAt(const TRect& Rect, TSplitRectType Side, Integer Position, Integer Size) noexcept {
  // Position is an absolute coordinate, and Rect's own extent along that axis is not consulted, so
  // the strip may lie outside Rect.
  switch (Side) {
    case srLeft:
      return {Position, Rect.Top, Position + Size, Rect.Bottom};
    case srRight:
      return {Position - Size, Rect.Top, Position, Rect.Bottom};
    case srTop:
      return {Rect.Left, Position, Rect.Right, Position + Size};
    case srBottom:
      return {Rect.Left, Position - Size, Rect.Right, Position};
  }
  return Rect;
}

TRect oxMarginsByBorders(const TRect& Margins, TOXCBorders Borders) noexcept {
  TRect R;
  if (Borders.Contains(mLeft)) R.Left = Margins.Left;
  if (Borders.Contains(mTop)) R.Top = Margins.Top;
  if (Borders.Contains(mRight)) R.Right = Margins.Right;
  if (Borders.Contains(mBottom)) R.Bottom = Margins.Bottom;
  return R;
}

TRect oxRectScale(const TRect& Rect, Single Factor) noexcept {
  // Widened to double so that large coordinates keep their low digits. Each side is rounded by
  // itself: at factor 0.5, sides 5 and 7 become 2 and 4, so a width of 2 stays 2.
  const double F = Factor;
  return {RoundToInteger(Rect.Left * F), RoundToInteger(Rect.Top * F), RoundToInteger(Rect.Right * F),
          RoundToInteger(Rect.Bottom * F)};
}

TRectF oxRectFScale(const TRectF& Rect, Single Factor) noexcept {
  // Stays in Single and is not rounded, so fractions survive, unlike in oxRectScale.
  return {Rect.Left * Factor, Rect.Top * Factor, Rect.Right * Factor, Rect.Bottom * Factor};
}

TPoint oxPointScale(const TPoint& Point, Single Factor) noexcept {
  const double F = Factor;
  return {RoundToInteger(Point.X * F), RoundToInteger(Point.Y * F)};
}
