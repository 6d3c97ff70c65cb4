// The geometry that drawing and layout share: side sets and stretch modes, the persistent margins
// rectangle, ranges, the length distributor of tab strips and dock groups, nine-patch splits,
// image fitting, points on an ellipse, 2D affine transforms and small rectangle routines.
// Rounding is to the nearest integer with halves to the even neighbour; where a rectangle serves
// as margins, its four fields are the amounts for the four sides.
#pragma once

#include <array>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"

namespace OXCGeometryConst {
inline constexpr const char16_t* SAutoSizeCalcCapacity = u"AutoSizeCalc: index exceed the capacity";
}  // namespace OXCGeometryConst

// ---------------------------------------------------------------------------------------------
enum class TOXCBorder : uint8_t { mLeft, mTop, mRight, mBottom };
using enum TOXCBorder;
// Bit values mLeft 1, mTop 2, mRight 4, mBottom 8 (Mask()).
using TOXCBorders = TSet<TOXCBorder, 3>;

enum class TOXCStretchMode : uint8_t { isStretch, isTile, isCenter };
using enum TOXCStretchMode;

// Both ends inclusive; (0, -1) is the empty range.
struct TOXCRange {
  Integer Start = 0;
  Integer Finish = 0;

  static constexpr TOXCRange Create(Integer AStart, Integer AFinish) noexcept { return {AStart, AFinish}; }
  friend constexpr bool operator==(const TOXCRange& A, const TOXCRange& B) noexcept = default;
};

struct TOXCAutoSizeItem {
  Integer Size = 0;  // the requested size, then the computed one
  Integer MinSize = 0;
  Integer MaxSize = 0;
};

// ---------------------------------------------------------------------------------------------
// The margins of skin elements, as a persistent object that publishes its four sides and All.
// Every write goes through SetRect, which lets OnValidate adjust the new value and reports a real
// change once.
class TOXCRect : public TOXCUnknownPersistent {
  OXC_PUBLISHED_CLASS(TOXCRect, TOXCUnknownPersistent)
 public:
  using TValidateEvent = TEvent<void(TObject* Sender, TRect& Rect)>;

  explicit TOXCRect(TNotifyEvent AOnChange = {}) : FOnChange(std::move(AOnChange)) {}

  // Copies another TOXCRect's value; any other source is ignored.
  void Assign(TPersistent* Source) override;
  // "Left,Top,Right,Bottom".
  UnicodeString ToString() const override;

  const TRect& Value() const noexcept { return FValue; }
  void SetRect(const TRect& Value);
  // The value regarded as default when streaming: a side equal to it is not stored.
  const TRect& DefaultValue() const noexcept { return FDefaultValue; }
  void SetDefaultValue(const TRect& Value) noexcept { FDefaultValue = Value; }

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  const TValidateEvent& OnValidate() const noexcept { return FOnValidate; }
  void SetOnValidate(TValidateEvent Value) { FOnValidate = std::move(Value); }

  // Published: All (never stored), Left, Top, Right, Bottom (stored when unlike the default).
  // All reads the common value of four equal sides, else 0.
  Integer All() const noexcept;
  void SetAll(Integer Value);
  Integer Left() const noexcept { return FValue.Left; }
  void SetLeft(Integer Value);
  Integer Top() const noexcept { return FValue.Top; }
  void SetTop(Integer Value);
  Integer Right() const noexcept { return FValue.Right; }
  void SetRight(Integer Value);
  Integer Bottom() const noexcept { return FValue.Bottom; }
  void SetBottom(Integer Value);

  bool IsAllStored() const noexcept { return false; }
  bool IsLeftStored() const noexcept { return FValue.Left != FDefaultValue.Left; }
  bool IsTopStored() const noexcept { return FValue.Top != FDefaultValue.Top; }
  bool IsRightStored() const noexcept { return FValue.Right != FDefaultValue.Right; }
  bool IsBottomStored() const noexcept { return FValue.Bottom != FDefaultValue.Bottom; }

 protected:
  virtual void DoChanged();
  virtual void DoValidate(TRect& Rect);

 private:
  TRect FDefaultValue;
  TRect FValue;
  TNotifyEvent FOnChange;
  TValidateEvent FOnValidate;
};

// ---------------------------------------------------------------------------------------------
// Shares AvailableSize out over the items in proportion to their requested sizes, within each
// item's limits; the units that do not divide evenly go to the last items first.
class TOXCAutoSizeCalculator : public TObject {
  OXC_CLASS(TOXCAutoSizeCalculator, TObject)
 public:
  explicit TOXCAutoSizeCalculator(Integer ACapacity);

  // The next item: a resizable one may grow up to AMaxSize (no limit when 0); one that is not
  // resizable is pinned to AMinSize. Raises EInvalidArgument when Capacity items are there.
  void Add(Integer ASize, Integer AMinSize, Integer AMaxSize, bool AResizable);
  void Calculate();
  // The sum of the items' sizes.
  Int64 TotalSize() const noexcept;

  Integer AvailableSize = 0;

  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  Integer Count() const noexcept { return FCount; }
  // Items 0 to Capacity - 1; another index raises EArgumentOutOfRangeException.
  TOXCAutoSizeItem& Items(Integer Index);
  const TOXCAutoSizeItem& Items(Integer Index) const;

 private:
  void CalculateProportional();
  void CalculateRemainder();

  Integer FCount = 0;
  std::vector<TOXCAutoSizeItem> FItems;
};

// ---------------------------------------------------------------------------------------------
// Nine-patch parts, in this order: top-left corner, left edge, bottom-left corner, top edge,
// bottom edge, right edge, top-right corner, bottom-right corner, centre.
using TOXCNinePatchRects = std::array<TRect, 9>;

// The parts of Rect cut by Margins. With isCenter the centre keeps the inner size of Reference
// (Reference less Margins) and the borders share the rest in proportion to the margins.
void oxCalculateNinePatchRects(TOXCNinePatchRects& Parts, const TRect& Margins, const TRect& Rect,
                               TOXCStretchMode Mode, const TRect& Reference);

// Fit modes: 0 natural size, 1 stretch, 2 proportional inside, 3 proportional shrinking only,
// 4 proportional covering; other values give the natural size. A source side of 0 or less gives
// (0, 0).
TSize oxCalculateFittedSize(const TSize& Target, Integer SourceWidth, Integer SourceHeight, Integer FitMode);
// Rect's size fitted; centred in Rect, or at its top-left corner.
TRect oxCalculateFittedRect(const TRect& Rect, Integer SourceWidth, Integer SourceHeight, Integer FitMode,
                            bool Center);

// The points of the ellipse at the angles (radians; positive turns counter-clockwise on screen).
// A radius of about zero gives the centre for both.
void oxCalculateArcPoints(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single Angle1,
                          Single Angle2, TPointF& Point1, TPointF& Point2);

// A / B rounded up for A >= 1 and B > 0; 0 for A < 1 or B = 0.
Integer oxDivCeil(Integer A, Integer B) noexcept;

// ---------------------------------------------------------------------------------------------
// Transforms.
constexpr XFORM oxXForm(Single eM11, Single eM12, Single eM21, Single eM22, Single eDx, Single eDy) noexcept {
  return {eM11, eM12, eM21, eM22, eDx, eDy};
}
constexpr XFORM oxXFormIdentity() noexcept {
  return oxXForm(1, 0, 0, 1, 0, 0);
}
constexpr XFORM oxXFormScale(Single SX, Single SY) noexcept {
  return oxXForm(SX, 0, 0, SY, 0, 0);
}
constexpr XFORM oxXFormScale(Single S) noexcept {
  return oxXFormScale(S, S);
}
constexpr XFORM oxXFormScaleUniform(Single S) noexcept {
  return oxXFormScale(S, S);
}
constexpr XFORM oxXFormTranslate(Single DX, Single DY) noexcept {
  return oxXForm(1, 0, 0, 1, DX, DY);
}
// The transform that applies First, then Second.
XFORM oxXFormMultiply(const XFORM& First, const XFORM& Second) noexcept;
TPointF oxXFormTransformPoint(const XFORM& Transform, const TPointF& Point) noexcept;
// The integer forms cut the transformed coordinates towards zero; a rectangle is its two corners
// transformed.
TPoint oxXFormTransformPoint(const XFORM& Transform, const TPoint& Point) noexcept;
TRect oxXFormTransformRect(const XFORM& Transform, const TRect& Rect) noexcept;

// ---------------------------------------------------------------------------------------------
// Rectangles, points and sizes.

// Left and Top take the smaller, Right and Bottom the larger sides; empty rectangles count too.
void oxRectUnion(TRect& Rect, const TRect& Other) noexcept;
// Narrowed (or widened) to Width about the old centre, the odd unit to the left.
void oxRectCenterHorz(TRect& Rect, Integer Width) noexcept;
void oxRectCenterVert(TRect& Rect, Integer Height) noexcept;
void oxRectCenter(TRect& Rect, const TSize& Size) noexcept;
// The chosen sides moved inwards by the margins' amounts for them (or by Value).
void oxRectDeflate(TRect& Rect, const TRect& Margins, TOXCBorders Borders) noexcept;
void oxRectDeflateValue(TRect& Rect, Integer Value, TOXCBorders Borders) noexcept;
// All four sides moved inwards by the margins. The first form changes a rectangle variable; the
// second answers for a constant or temporary one.
void oxRectContent(TRect& Rect, const TRect& Margins) noexcept;
[[nodiscard]] TRect oxRectContent(const TRect& Rect, const TRect& Margins) noexcept;
constexpr TRect oxRectFromSize(const TSize& Size) noexcept {
  return {0, 0, Size.cx, Size.cy};
}
constexpr TRect oxRectBounds(const TPoint& Point, const TSize& Size) noexcept {
  return {Point.X, Point.Y, Point.X + Size.cx, Point.Y + Size.cy};
}
constexpr TRect oxRectAll(Integer Value) noexcept {
  return {Value, Value, Value, Value};
}
// The distances of Inner's sides from Outer's, as margins.
constexpr TRect oxRectMargins(const TRect& Outer, const TRect& Inner) noexcept {
  return {Inner.Left - Outer.Left, Inner.Top - Outer.Top, Outer.Right - Inner.Right,
          Outer.Bottom - Inner.Bottom};
}
constexpr bool oxRectIsEqualSize(const TRect& A, const TRect& B) noexcept {
  return A.Width() == B.Width() && A.Height() == B.Height();
}
// Mirrored horizontally inside Parent, keeping its width.
void oxRectMirror(TRect& Rect, const TRect& Parent) noexcept;
// Each side := MulDiv(side, Numerator, Denominator).
void oxRectMulDiv(TRect& Rect, Integer Numerator, Integer Denominator) noexcept;
// The part of Size at one side of Rect.
TRect oxRectSplit(const TRect& Rect, TSplitRectType Side, Integer Size) noexcept;
// The strip of Size that starts at the coordinate Position and extends away from Side (srRight and
// srBottom end at Position); the other extent is Rect's.
TRect oxRectSplitAt(const TRect& Rect, TSplitRectType Side, Integer Position, Integer Size) noexcept;
constexpr TRect oxRectOffset(const TRect& Rect, const TPoint& Point) noexcept {
  return {Rect.Left + Point.X, Rect.Top + Point.Y, Rect.Right + Point.X, Rect.Bottom + Point.Y};
}
constexpr TRect oxRectOffsetNegative(const TRect& Rect, const TPoint& Point) noexcept {
  return {Rect.Left - Point.X, Rect.Top - Point.Y, Rect.Right - Point.X, Rect.Bottom - Point.Y};
}
// The margins of the chosen sides; the others 0.
TRect oxMarginsByBorders(const TRect& Margins, TOXCBorders Borders) noexcept;
// Sides or coordinates multiplied by Factor (and rounded, for the integer forms).
TRect oxRectScale(const TRect& Rect, Single Factor) noexcept;
TRectF oxRectFScale(const TRectF& Rect, Single Factor) noexcept;
TPoint oxPointScale(const TPoint& Point, Single Factor) noexcept;
constexpr TSize oxSize(Integer Value) noexcept {
  return {Value, Value};
}
