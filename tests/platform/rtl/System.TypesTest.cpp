/*
 * Checks the integer and floating-point rectangle and point types by comparing results with
 * hand-computed values. Rule-like behaviour such as emptiness, intersection and rounding runs
 * through local case tables, while edits such as moving and resizing run as a sequence on one
 * rectangle, so each expectation there depends on the steps before it. Rectangles and points are
 * turned into arrays before most comparisons. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

#include "platform/rtl/System.Types.h"

namespace {

// Rectangles and points as arrays, so that failures print their fields.
using TSides = std::array<Integer, 4>;
TSides Sides(const TRect& R) {
  return {R.Left, R.Top, R.Right, R.Bottom};
}
std::array<Integer, 2> Coords(const TPoint& P) {
  return {P.X, P.Y};
}

TEST(TypesRect, EmptinessAndContainmentTreatRightAndBottomAsExclusive) {
  struct {
    TRect R;
    bool Empty;
  } const EmptyCases[] = {
      {{0, 0, 0, 0}, true},  {{0, 0, 1, 1}, false},     {{5, 0, 4, 10}, true},
      {{0, 5, 10, 5}, true}, {{-3, -3, -1, -2}, false},
  };
  for (const auto& C : EmptyCases)
    EXPECT_EQ(C.R.IsEmpty(), C.Empty) << C.R.Left << "," << C.R.Top << "," << C.R.Right << "," << C.R.Bottom;

  const TRect R(0, 0, 10, 10);
  EXPECT_EQ(R.Width(), 10);
  EXPECT_EQ(R.Size(), TSize(10, 10));
  struct {
    TPoint P;
    bool Inside;
  } const PointCases[] = {
      {{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false},
  };
  for (const auto& C : PointCases) {
    EXPECT_EQ(R.Contains(C.P), C.Inside) << C.P.X << "," << C.P.Y;
    EXPECT_EQ(PtInRect(R, C.P), C.Inside);
  }
  // A rectangle contains itself, although its corner (10, 10) would fail as a point, because right
  // and bottom are compared here as limits.
  EXPECT_TRUE(R.Contains(TRect(0, 0, 10, 10)));
  EXPECT_FALSE(R.Contains(TRect(1, 1, 11, 5)));
}

TEST(TypesRect, IntersectionIsEmptyForTouchingAndDisjointRectangles) {
  struct {
    TRect A, B;
    bool Meet;
    TSides Common;
  } const Cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // touching edges share no area
      {{0, 0, 10, 10}, {30, 30, 40, 40}, false, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {2, 2, 4, 4}, true, {2, 2, 4, 4}},
  };
  for (const auto& C : Cases) {
    // Starts with non-zero sides so that the zeros expected for rectangles that do not meet prove
    // the output was overwritten.
    TRect Dest(7, 7, 7, 7);
    EXPECT_EQ(IntersectRect(Dest, C.A, C.B), C.Meet);
    EXPECT_EQ(Sides(Dest), C.Common);
    EXPECT_EQ(Sides(TRect::Intersect(C.A, C.B)), C.Common);
    EXPECT_EQ(C.A.IntersectsWith(C.B), C.Meet);
    EXPECT_EQ(C.B.IntersectsWith(C.A), C.Meet);
  }
}

TEST(TypesRect, UnionLeavesEmptyRectanglesOut) {
  TRect Dest;
  EXPECT_TRUE(UnionRect(Dest, TRect(0, 0, 10, 10), TRect(5, -5, 20, 8)));
  EXPECT_EQ(Sides(Dest), (TSides{0, -5, 20, 10}));
  // An empty rectangle far away does not widen the union.
  EXPECT_TRUE(UnionRect(Dest, TRect(100, 100, 100, 200), TRect(1, 2, 3, 4)));
  EXPECT_EQ(Sides(Dest), (TSides{1, 2, 3, 4}));
  // The second rectangle is inverted, with right -60 below left -50, and must be ignored; counting
  // it would pull the left side below 1.
  EXPECT_EQ(Sides(TRect::Union(TRect(1, 2, 3, 4), TRect(-50, 0, -60, 0))), (TSides{1, 2, 3, 4}));
  Dest = TRect(1, 1, 2, 2);
  EXPECT_FALSE(UnionRect(Dest, TRect(5, 5, 5, 9), TRect(3, 3, 1, 1)));
  EXPECT_EQ(Sides(Dest), (TSides{0, 0, 0, 0}));
}

TEST(TypesRect, MovingNormalizingAndCentre) {
  // The last two arguments are width and height, so right is 2 + 10 = 12 and bottom is 3 + 20 =
  // 23.
  TRect R = Bounds(2, 3, 10, 20);
  EXPECT_EQ(Sides(R), (TSides{2, 3, 12, 23}));
  R.Offset(-2, 1);
  EXPECT_EQ(Sides(R), (TSides{0, 4, 10, 24}));
  R.Inflate(1, 2);
  EXPECT_EQ(Sides(R), (TSides{-1, 2, 11, 26}));
  // The four-argument form adjusts sides separately: negative amounts pull right from 11 to 10 and
  // bottom from 26 to 20.
  R.Inflate(0, 0, -1, -6);
  EXPECT_EQ(Sides(R), (TSides{-1, 2, 10, 20}));
  R.SetWidth(4);
  R.SetHeight(0);
  EXPECT_EQ(Sides(R), (TSides{-1, 2, 3, 2}));

  TRect Flipped(10, 20, 0, 5);
  Flipped.NormalizeRect();
  EXPECT_EQ(Sides(Flipped), (TSides{0, 5, 10, 20}));

  // Halves truncate from the left and top sides.
  EXPECT_EQ(Coords(CenterPoint(TRect(0, 0, 5, 10))), (std::array<Integer, 2>{2, 5}));
  // Half the width is added to the left side: -5 + 5 / 2 = -3. Halving the sum of the sides, -5 /
  // 2, would give -2.
  EXPECT_EQ(Coords(TRect(-5, -5, 0, 0).CenterPoint()), (std::array<Integer, 2>{-3, -3}));
  EXPECT_EQ(TRect(TPoint(1, 2), TPoint(3, 4)), Rect(1, 2, 3, 4));
}

TEST(TypesFloat, RoundingGoesHalfToEvenAndSaturates) {
  struct {
    Single In;
    Integer Rounded, Truncated;
  } const Cases[] = {
      {0.5f, 0, 0},    {1.5f, 2, 1},    {2.5f, 2, 2},  {-0.5f, 0, 0},
      {-1.5f, -2, -1}, {-1.7f, -2, -1}, {3.49f, 3, 3},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(TPointF(C.In, 0).Round().X, C.Rounded) << C.In;
    EXPECT_EQ(TPointF(0, C.In).Truncate().Y, C.Truncated) << C.In;
  }
  // Out-of-range values stop at the ends of Integer; NaN becomes 0.
  EXPECT_EQ(Coords(TPointF(1e20f, -1e20f).Round()), (std::array<Integer, 2>{INT_MAX, INT_MIN}));
  EXPECT_EQ(TPointF(std::numeric_limits<Single>::quiet_NaN(), 0).Truncate().X, 0);

  // Rounding works side by side without reordering, so bottom -2 stays less than top 2.
  EXPECT_EQ(Sides(RectF(0.5f, 1.5f, 2.5f, -2.5f).Round()), (TSides{0, 2, 2, -2}));
  const TRectF F(TRect(1, 2, 11, 22));
  EXPECT_FLOAT_EQ(F.Width(), 10);
  EXPECT_FLOAT_EQ(F.Height(), 20);
  EXPECT_FALSE(F.IsEmpty());
}

}  // namespace
