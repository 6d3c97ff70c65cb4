/*
 * Pins down the exact results of the OXC geometry code: how each routine rounds, what empty or
 * overflowing input gives, and when a rectangle object reports a change. Table-driven tests run
 * their rows through one loop, while tests of stateful objects go step by step, so that counts and
 * sizes left by one step are the starting point of the next. Results are turned into arrays and
 * compared whole. The routines differ in rounding (halves away from zero, halves to even,
 * truncation, floor), so an expected value worked out for one of them does not carry over to
 * another.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"

namespace {

// Rectangles, points and sizes as arrays, so that failures print their fields.
using TSides = std::array<Integer, 4>;
using TPair = std::array<Integer, 2>;
// The order Left, Top, Right, Bottom is the one the expected TSides literals are written in.
TSides Sides(const TRect& R) {
  return {R.Left, R.Top, R.Right, R.Bottom};
}
TPair Pair(const TPoint& P) {
  return {P.X, P.Y};
}
TPair Pair(const TSize& S) {
  return {S.cx, S.cy};
}

// ---------------------------------------------------------------------------------------------
// Counts the change notifications of a TOXCRect.
struct TChangeCounter {
  int Count = 0;
  TObject* LastSender = nullptr;
  void Changed(TObject* Sender) {
    ++Count;
    LastSender = Sender;
  }
};

TEST(OXCRect, SidesAndAllNotifyOnlyRealChanges) {
  // Declared before R because locals are destroyed in reverse order: R holds a callback into this
  // counter, so the counter has to outlive it.
  TChangeCounter Changes;
  TOwned<TOXCRect> R(CreateObject<TOXCRect>(TNotifyEvent(&Changes, &TChangeCounter::Changed)));

  // Four sides change but one notification is sent: SetAll reports the whole assignment, not each
  // side.
  R->SetAll(3);
  EXPECT_EQ(Sides(R->Value()), (TSides{3, 3, 3, 3}));
  EXPECT_EQ(R->All(), 3);
  EXPECT_EQ(Changes.Count, 1);
  EXPECT_EQ(Changes.LastSender, R.get());

  R->SetAll(3);
  R->SetLeft(3);
  R->SetRect(TRect(3, 3, 3, 3));
  EXPECT_EQ(Changes.Count, 1) << "equal values notify nobody";

  // Each of the four setters moves a side away from 3, so the count goes from 1 to 5.
  R->SetLeft(4);
  EXPECT_EQ(R->All(), 0) << "sides that differ read as 0";
  R->SetTop(5);
  R->SetRight(6);
  R->SetBottom(7);
  EXPECT_EQ(Sides(R->Value()), (TSides{4, 5, 6, 7}));
  // 4 + 5 + 6 + 7 = 22 reads each side through its own getter.
  EXPECT_EQ(R->Left() + R->Top() + R->Right() + R->Bottom(), 22);
  EXPECT_EQ(Changes.Count, 5);

  // All() already read 0 here because the sides differed. The change must still be noticed, so the
  // comparison has to look at the sides and not at All().
  R->SetAll(0);
  EXPECT_EQ(R->All(), 0);
  EXPECT_EQ(Changes.Count, 6);
  EXPECT_EQ(R->ToString(), u"0,0,0,0");
  R->SetRect(TRect(1, -2, 3, 4));
  EXPECT_EQ(R->ToString(), u"1,-2,3,4");
}

TEST(OXCRect, ValidationAdjustsTheValueBeforeItIsCompared) {
  TChangeCounter Changes;
  TOwned<TOXCRect> R(CreateObject<TOXCRect>(TNotifyEvent(&Changes, &TChangeCounter::Changed)));
  TObject* ValidatedBy = nullptr;
  // The handler edits the proposed value in place. It limits Left and Right but not Top and
  // Bottom, so the checks below can tell adjusted sides from untouched ones.
  R->SetOnValidate([&](TObject* Sender, TRect& Value) {
    ValidatedBy = Sender;
    Value.Left = std::max(Value.Left, 0);
    Value.Right = std::max(Value.Right, 0);
  });

  R->SetLeft(-5);  // validated back to the current 0: no change
  // The validator ran even though nothing changed in the end, which shows that it comes before the
  // comparison.
  EXPECT_EQ(ValidatedBy, R.get());
  EXPECT_EQ(R->Left(), 0);
  EXPECT_EQ(Changes.Count, 0);

  // Becomes (0, -2, 0, -4) after validation. That still differs from the current zeros, so one
  // notification follows and the adjusted value is the one kept.
  R->SetRect(TRect(-1, -2, -3, -4));
  EXPECT_EQ(Sides(R->Value()), (TSides{0, -2, 0, -4}));
  EXPECT_EQ(Changes.Count, 1);
}

TEST(OXCRect, AssignCopiesOnlyFromAnotherRect) {
  TChangeCounter Changes;
  TOwned<TOXCRect> Target(CreateObject<TOXCRect>(TNotifyEvent(&Changes, &TChangeCounter::Changed)));
  TOwned<TOXCRect> Source(CreateObject<TOXCRect>());
  Target->SetRect(TRect(1, 2, 3, 4));
  // The SetRect above has already notified once; starting again from 0 makes the counts below
  // belong to Assign alone.
  Changes.Count = 0;

  // A plain TPersistent is not a TOXCRect. Assigning it, or a null pointer, neither throws nor
  // touches the target.
  TOwned<TPersistent> Stranger(CreateObject<TPersistent>());
  EXPECT_NO_THROW(Target->Assign(Stranger.get()));
  EXPECT_NO_THROW(Target->Assign(nullptr));
  EXPECT_EQ(Sides(Target->Value()), (TSides{1, 2, 3, 4}));
  EXPECT_EQ(Changes.Count, 0);

  Source->SetRect(TRect(9, 8, 7, 6));
  Target->Assign(Source.get());
  EXPECT_EQ(Sides(Target->Value()), (TSides{9, 8, 7, 6}));
  EXPECT_EQ(Changes.Count, 1);
  // The source still equals the target, so a repeated Assign is no change and the count stays at
  // 1.
  Target->Assign(Source.get());
  EXPECT_EQ(Changes.Count, 1);
}

TEST(OXCRect, OnlySidesUnlikeTheDefaultAreStored) {
  TOwned<TOXCRect> R(CreateObject<TOXCRect>());
  // Flags in the order All, Left, Top, Right, Bottom, read afresh on each call.
  const auto Stored = [&] {
    return std::array<bool, 5>{R->IsAllStored(), R->IsLeftStored(), R->IsTopStored(), R->IsRightStored(),
                               R->IsBottomStored()};
  };
  EXPECT_EQ(Stored(), (std::array<bool, 5>{false, false, false, false, false}));

  // Moves the reference point from 0 to 1: sides of 1 now count as default, although they are no
  // longer zero.
  R->SetDefaultValue(TRect(1, 1, 1, 1));
  R->SetAll(1);
  EXPECT_EQ(Stored(), (std::array<bool, 5>{false, false, false, false, false}));
  R->SetTop(2);
  EXPECT_EQ(Stored(), (std::array<bool, 5>{false, false, true, false, false}));
  // Each side is now 5 against a default of 1, so all four are stored. IsAllStored stays false
  // even when the sides are equal.
  R->SetAll(5);
  EXPECT_EQ(Stored(), (std::array<bool, 5>{false, true, true, true, true})) << "All is never written";
}

// ---------------------------------------------------------------------------------------------
std::vector<Integer> SizesOf(const TOXCAutoSizeCalculator& C) {
  std::vector<Integer> Sizes;
  for (Integer I = 0; I < C.Count(); ++I)
    Sizes.push_back(C.Items(I).Size);
  return Sizes;
}

// One call of Add, with the fields in the order of its parameters. A MaxSize of 0 means no upper
// limit.
struct TAutoSizeAdd {
  Integer Size, MinSize, MaxSize;
  bool Resizable;
};

// Sizes act as weights and the limits win over the available length. In "maximum" the first item
// stops at 30 and the other two share 70 as 35 each. In "shrink to minimum" 8 + 8 = 16 exceeds the
// 10 available. In "limits too tight" 10 + 20 leaves 70 units unassigned, and Calculate must still
// come to an end.
TEST(OXCAutoSizeCalculator, SharesTheAvailableLength) {
  struct {
    const char* Name;
    Integer Available;
    std::vector<TAutoSizeAdd> Items;
    std::vector<Integer> Expected;
  } const Cases[] = {
      // The unit that does not divide evenly goes to the last item.
      {"even thirds", 100, {{10, 0, 0, true}, {10, 0, 0, true}, {10, 0, 0, true}}, {33, 33, 34}},
      // The last proportional pass gives 25 * 2 / 100 = 0.5 a whole unit: MulDiv rounds halves up.
      {"in proportion", 100, {{10, 0, 0, true}, {30, 0, 0, true}}, {26, 74}},
      {"nothing available", 0, {{10, 2, 0, true}, {10, 3, 0, true}, {10, 4, 0, false}}, {2, 3, 4}},
      {"negative available", -5, {{10, 2, 0, true}, {10, 0, 0, true}}, {2, 0}},
      // A fixed item stays at its minimum, whatever size it asked for.
      {"fixed item", 100, {{50, 20, 0, false}, {10, 0, 0, true}}, {20, 80}},
      {"maximum", 100, {{10, 0, 30, true}, {10, 0, 0, true}, {10, 0, 0, true}}, {30, 35, 35}},
      // Shrinking overshoots to the minimum; the remainder is then handed out from the last item.
      {"shrink", 50, {{100, 0, 0, true}, {100, 0, 0, true}, {100, 0, 0, true}}, {16, 17, 17}},
      {"shrink to minimum", 10, {{40, 8, 0, true}, {40, 8, 0, true}}, {8, 8}},
      {"limits too tight", 100, {{10, 10, 0, false}, {10, 5, 20, true}}, {10, 20}},
      {"no items", 100, {}, {}},
  };
  for (const auto& C : Cases) {
    // The capacity is fixed at creation and Add throws beyond it, so it is taken from the number
    // of items in the row.
    TOwned<TOXCAutoSizeCalculator> Calc(
        CreateObject<TOXCAutoSizeCalculator>(static_cast<Integer>(C.Items.size())));
    for (const TAutoSizeAdd& A : C.Items)
      Calc->Add(A.Size, A.MinSize, A.MaxSize, A.Resizable);
    // Has to be set before Calculate, which reads it and overwrites the items' sizes with the
    // result.
    Calc->AvailableSize = C.Available;
    Calc->Calculate();
    EXPECT_EQ(SizesOf(*Calc), C.Expected) << C.Name;
  }
}

TEST(OXCAutoSizeCalculator, AddFillsTheLimitsAndRefusesBeyondCapacity) {
  TOwned<TOXCAutoSizeCalculator> Calc(CreateObject<TOXCAutoSizeCalculator>(3));
  Calc->Add(5, 10, 0, true);    // no maximum given: unlimited; the size is raised to the minimum
  Calc->Add(50, 10, 40, true);  // sizes are not clamped to the maximum before Calculate
  // A fixed item gets its minimum as its maximum, so 40 becomes 10, while its size of 50 stays
  // until Calculate.
  Calc->Add(50, 10, 40, false);
  // TSides is borrowed here for size, minimum and maximum; the fourth element is a filler 0.
  const std::array<TSides, 3> Expected = {TSides{10, 10, INT_MAX, 0}, TSides{50, 10, 40, 0},
                                          TSides{50, 10, 10, 0}};
  for (Integer I = 0; I < 3; ++I) {
    const TOXCAutoSizeItem& Item = Calc->Items(I);
    EXPECT_EQ((TSides{Item.Size, Item.MinSize, Item.MaxSize, 0}), Expected[static_cast<size_t>(I)]) << I;
  }
  // 10 + 50 + 50: the first item counts with its raised size, not with the 5 passed in.
  EXPECT_EQ(Calc->TotalSize(), 110);

  // Caught by hand instead of with EXPECT_THROW because the message text is checked as well. FAIL
  // leaves the test if nothing is thrown.
  try {
    Calc->Add(1, 1, 1, true);
    FAIL() << "no exception";
  } catch (const EInvalidArgument& E) {
    EXPECT_EQ(E.Message(), u"AutoSizeCalc: index exceed the capacity");
  }
  // The refused Add must leave neither a counted item nor a changed total behind.
  EXPECT_EQ(Calc->Count(), 3);
  EXPECT_EQ(Calc->TotalSize(), 110);
  EXPECT_THROW(Calc->Items(3), EArgumentOutOfRangeException);
  EXPECT_THROW(Calc->Items(-1), EArgumentOutOfRangeException);

  // A capacity of 0 can be created; it is the first Add that fails.
  TOwned<TOXCAutoSizeCalculator> Empty(CreateObject<TOXCAutoSizeCalculator>(0));
  EXPECT_THROW(Empty->Add(1, 0, 0, true), EInvalidArgument);
}

TEST(OXCAutoSizeCalculator, RecalculatesFromSizesTheCallerSets) {
  TOwned<TOXCAutoSizeCalculator> Calc(CreateObject<TOXCAutoSizeCalculator>(2));
  Calc->Add(10, 0, 0, true);
  Calc->Add(10, 0, 0, true);
  Calc->AvailableSize = 100;
  Calc->Calculate();
  EXPECT_EQ(SizesOf(*Calc), (std::vector<Integer>{50, 50}));
  // Items gives access to the stored item itself, so the sizes of the last result can be replaced
  // as new weights. 30 to 10 over a length of 200 gives 150 and 50.
  Calc->Items(0).Size = 30;
  Calc->Items(1).Size = 10;
  Calc->AvailableSize = 200;
  Calc->Calculate();
  EXPECT_EQ(SizesOf(*Calc), (std::vector<Integer>{150, 50}));
}

TEST(OXCAutoSizeCalculator, LargeRemaindersAreHandedOutQuickly) {
  // Items of size 0 take nothing from the proportional pass, so the whole length goes out as a
  // remainder, one unit per item and pass.
  TOwned<TOXCAutoSizeCalculator> Calc(CreateObject<TOXCAutoSizeCalculator>(4));
  Calc->Add(0, 0, 0, true);
  Calc->Add(0, 0, 0, true);
  Calc->Add(0, 0, 100, true);
  Calc->Add(0, 0, 0, true);
  Calc->AvailableSize = 1000000000;
  // The time limit guards against handing out the billion units one by one. A steady clock is used
  // because it does not jump when the system time is adjusted.
  const auto Start = std::chrono::steady_clock::now();
  Calc->Calculate();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
  // The item limited to 100 stops there; the three unlimited ones share the rest evenly.
  EXPECT_EQ(SizesOf(*Calc), (std::vector<Integer>{333333300, 333333300, 100, 333333300}));
  // (1000000000 - 100) / 3 = 333333300 exactly, so no unit may be lost or added.
  EXPECT_EQ(Calc->TotalSize(), 1000000000);

  TOwned<TOXCAutoSizeCalculator> Odd(CreateObject<TOXCAutoSizeCalculator>(3));
  for (int I = 0; I < 3; ++I)
    Odd->Add(0, 0, 0, true);
  // The three results add up to INT_MAX itself, which leaves no headroom in an Integer sum. The
  // one unit left over goes to the last item.
  Odd->AvailableSize = INT_MAX;  // 2147483647 = 3 * 715827882 + 1
  Odd->Calculate();
  EXPECT_EQ(SizesOf(*Odd), (std::vector<Integer>{715827882, 715827882, 715827883}));
}

// ---------------------------------------------------------------------------------------------
TEST(OXCNinePatch, StretchCutsTheMarginsOffEachSide) {
  TOXCNinePatchRects Parts;
  oxCalculateNinePatchRects(Parts, TRect(2, 2, 2, 2), TRect(0, 0, 10, 10), isStretch, TRect(0, 0, 10, 10));
  // This is the order of the parts: top left, left, bottom left, top, bottom, right, top right,
  // bottom right, centre. The tests below rely on 0, 7 and 8 being the two opposite corners and
  // the centre.
  const std::array<TSides, 9> Expected = {
      TSides{0, 0, 2, 2},  TSides{0, 2, 2, 8},  TSides{0, 8, 2, 10},  TSides{2, 0, 8, 2}, TSides{2, 8, 8, 10},
      TSides{8, 2, 10, 8}, TSides{8, 0, 10, 2}, TSides{8, 8, 10, 10}, TSides{2, 2, 8, 8},
  };
  for (size_t I = 0; I < Parts.size(); ++I)
    EXPECT_EQ(Sides(Parts[I]), Expected[I]) << "part " << I;

  // The reference plays no part outside isCenter; tiling cuts the same way.
  oxCalculateNinePatchRects(Parts, TRect(1, 2, 3, 4), TRect(10, 10, 30, 40), isTile, TRect(0, 0, 1, 1));
  // Each margin is taken from its own side: 10 + 1, 10 + 2, 30 - 3 and 40 - 4.
  EXPECT_EQ(Sides(Parts[8]), (TSides{11, 12, 27, 36}));
  EXPECT_EQ(Sides(Parts[7]), (TSides{27, 36, 30, 40}));
}

// The centre is as large as the reference without its margins, and the space left over is divided
// in the ratio of the margins. For "even" the inner size is 10 - 2 - 2 = 6; across, 20 - 6 = 14
// splits into 7 and 7, giving 7 to 13. With no margins there is no ratio to divide by, and the
// centre fills the whole rectangle.
TEST(OXCNinePatch, CenterKeepsTheReferenceInnerSize) {
  struct {
    const char* Name;
    TRect Margins, Rect, Reference;
    TSides Centre;
  } const Cases[] = {
      {"even", {2, 2, 2, 2}, {0, 0, 20, 16}, {0, 0, 10, 10}, {7, 5, 13, 11}},
      // 1 * 10 / 4 = 2.5 goes up, away from zero; the right side takes the rest.
      {"proportional", {1, 0, 3, 0}, {0, 0, 16, 10}, {0, 0, 10, 10}, {3, 0, 9, 10}},
      {"reference is the rect", {1, 2, 3, 4}, {5, 5, 25, 25}, {5, 5, 25, 25}, {6, 7, 22, 21}},
      {"no margins", {0, 0, 0, 0}, {0, 0, 20, 20}, {0, 0, 10, 10}, {0, 0, 20, 20}},
  };
  for (const auto& C : Cases) {
    TOXCNinePatchRects Parts;
    oxCalculateNinePatchRects(Parts, C.Margins, C.Rect, isCenter, C.Reference);
    EXPECT_EQ(Sides(Parts[8]), C.Centre) << C.Name;
    // The corner parts must meet the centre exactly, so that its rounding leaves no gap or overlap
    // there.
    EXPECT_EQ(Sides(Parts[0]), (TSides{C.Rect.Left, C.Rect.Top, C.Centre[0], C.Centre[1]})) << C.Name;
    EXPECT_EQ(Sides(Parts[7]), (TSides{C.Centre[2], C.Centre[3], C.Rect.Right, C.Rect.Bottom})) << C.Name;
  }
}

// ---------------------------------------------------------------------------------------------
TEST(OXCFitting, ModesAndHalfToEvenRounding) {
  struct {
    TSize Target;
    // For 100x50 into 40x40, mode 2 takes the smaller ratio 0.4 and gives 40x20, while mode 4
    // takes the larger 0.8 and gives 80x40. Mode 3 is like 2 but never enlarges, and 7 keeps the
    // source size as 0 does. A source side of zero or below gives 0x0.
    Integer SW, SH, Mode;
    TPair Expected;
  } const Cases[] = {
      {{40, 40}, 100, 50, 0, {100, 50}},
      {{40, 40}, 100, 50, 1, {40, 40}},
      {{40, 40}, 100, 50, 2, {40, 20}},
      {{40, 40}, 100, 50, 3, {40, 20}},
      {{40, 40}, 100, 50, 4, {80, 40}},
      {{40, 40}, 100, 50, 7, {100, 50}},
      {{40, 40}, 10, 10, 3, {10, 10}},  // shrinking only: a small image keeps its size
      {{40, 40}, 10, 10, 2, {40, 40}},
      {{40, 40}, 80, 80, 3, {40, 40}},
      {{40, 40}, 50, 100, 3, {20, 40}},
      {{40, 40}, 50, 100, 4, {40, 80}},
      // 1 * 2.5 and 1 * 3.5: halves go to the even neighbour.
      {{5, 100}, 2, 1, 2, {5, 2}},
      {{7, 100}, 2, 1, 2, {7, 4}},
      {{100, 5}, 1, 2, 2, {2, 5}},
      {{40, 40}, 0, 50, 2, {0, 0}},
      {{40, 40}, 50, -1, 1, {0, 0}},
      {{40, 40}, -5, -5, 0, {0, 0}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Pair(oxCalculateFittedSize(C.Target, C.SW, C.SH, C.Mode)), C.Expected)
        << C.SW << "x" << C.SH << " into " << C.Target.cx << "x" << C.Target.cy << " mode " << C.Mode;
}

TEST(OXCFitting, FittedRectIsCentredOrAtTheTopLeft) {
  const TRect Area(10, 10, 50, 50);
  // The fitted size is 40x20, so 20 units are free vertically and 10 of them go above: 10 + 10 =
  // 20.
  EXPECT_EQ(Sides(oxCalculateFittedRect(Area, 100, 50, 2, true)), (TSides{10, 20, 50, 40}));
  EXPECT_EQ(Sides(oxCalculateFittedRect(Area, 100, 50, 2, false)), (TSides{10, 10, 50, 30}));
  // An odd remainder leaves the extra unit on the right.
  EXPECT_EQ(Sides(oxCalculateFittedRect(TRect(0, 0, 10, 10), 3, 3, 0, true)), (TSides{3, 3, 6, 6}));
  // An empty source still gives a position: a rectangle without extent at the middle of the area.
  EXPECT_EQ(Sides(oxCalculateFittedRect(Area, 0, 50, 2, true)), (TSides{30, 30, 30, 30}));
}

// ---------------------------------------------------------------------------------------------
TEST(OXCArcPoints, PointsLieOnTheEllipseAtTheirAngles) {
  TPointF P1, P2;
  const Single Pi = std::numbers::pi_v<Single>;
  oxCalculateArcPoints(100, 50, 20, 10, 0, Pi / 2, P1, P2);
  EXPECT_NEAR(P1.X, 120, 1e-4);
  EXPECT_NEAR(P1.Y, 50, 1e-4);
  EXPECT_NEAR(P2.X, 100, 1e-4);
  EXPECT_NEAR(P2.Y, 40, 1e-4) << "the y axis points down";

  // Includes a negative angle and one beyond Pi, so that all four quadrants are visited.
  for (const Single Angle : {0.3f, 1.2f, 2.5f, -0.7f, 4.0f}) {
    oxCalculateArcPoints(100, 50, 20, 10, Angle, Pi, P1, P2);
    // Y is subtracted the other way round to undo the downward axis; 400 and 100 below are the
    // squared radii 20 and 10.
    const double DX = P1.X - 100.0, DY = 50.0 - P1.Y;
    EXPECT_NEAR(DX * DX / 400 + DY * DY / 100, 1, 1e-5) << Angle;
    // Measures the angle of the point as seen from the centre, which on an ellipse differs from
    // the parameter of the cosine and sine form. The remainder removes full turns: atan2 reports
    // 4.0 as about -2.28.
    EXPECT_NEAR(std::remainder(std::atan2(DY, DX) - Angle, 2 * std::numbers::pi), 0, 1e-5) << Angle;
    EXPECT_NEAR(P2.X, 80, 1e-4);
    EXPECT_NEAR(P2.Y, 50, 1e-4);
  }
}

TEST(OXCArcPoints, ZeroRadiusAndCloseAngles) {
  // Start values unlike any expected result, so a point left unwritten cannot pass.
  TPointF P1(1, 1), P2(2, 2);
  oxCalculateArcPoints(7, 8, 0.00005f, 10, 0.5f, 2, P1, P2);
  EXPECT_EQ(P1, TPointF(7, 8));
  EXPECT_EQ(P2, TPointF(7, 8));
  oxCalculateArcPoints(7, 8, 10, -0.0001f, 0.5f, 2, P1, P2);
  EXPECT_EQ(P2, TPointF(7, 8));

  // Angles within the tolerance give the very same point; just beyond it, a point of its own.
  oxCalculateArcPoints(0, 0, 10, 10, 1000, 1000.09f, P1, P2);
  // The tolerance grows with the angles: 0.09 apart counts as equal near 1000, whereas 0.0002
  // apart near 0 does not.
  EXPECT_EQ(P1, P2);
  oxCalculateArcPoints(0, 0, 10, 10, 0, 0.00009f, P1, P2);
  EXPECT_EQ(P1, P2);
  oxCalculateArcPoints(0, 0, 10, 10, 0, 0.0002f, P1, P2);
  EXPECT_NE(P1, P2);
}

// A zero divisor gives 0 instead of failing. INT_MAX over 2 must reach 1073741824, which rules out
// adding B - 1 to A in Integer arithmetic, as that would overflow.
TEST(OXCGeometry, DivCeil) {
  struct {
    Integer A, B, Expected;
  } const Cases[] = {
      {7, 2, 4},
      {6, 2, 3},
      {1, 3, 1},
      {0, 5, 0},
      {-3, 2, 0},
      {5, 0, 0},
      {INT_MAX, 1, INT_MAX},
      {INT_MAX, 2, 1073741824},
      {7, -2, -3},  // the ceiling of -3.5
      {6, -2, -3},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxDivCeil(C.A, C.B), C.Expected) << C.A << " / " << C.B;
}

// ---------------------------------------------------------------------------------------------
TEST(OXCXForm, BuildingAndApplyingTransforms) {
  EXPECT_EQ(oxXFormIdentity(), oxXForm(1, 0, 0, 1, 0, 0));
  EXPECT_EQ(oxXFormScale(3), oxXForm(3, 0, 0, 3, 0, 0));
  EXPECT_EQ(oxXFormScaleUniform(3), oxXFormScale(3, 3));
  EXPECT_EQ(oxXFormTranslate(4, 5), oxXForm(1, 0, 0, 1, 4, 5));

  // x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
  const XFORM T = oxXForm(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(oxXFormTransformPoint(T, TPointF(10, 100)), TPointF(315, 426));

  // The product applies the first transform, then the second.
  const TPointF P(1, 1);
  // Scaling first gives 1 * 2 + 10 = 12; the swapped order below gives (1 + 10) * 2 = 22.
  EXPECT_EQ(oxXFormTransformPoint(oxXFormMultiply(oxXFormScale(2), oxXFormTranslate(10, 0)), P),
            TPointF(12, 2));
  EXPECT_EQ(oxXFormTransformPoint(oxXFormMultiply(oxXFormTranslate(10, 0), oxXFormScale(2)), P),
            TPointF(22, 2));
  // These values and their products are exact in binary floating point, so the combined and the
  // stepwise result can be compared for equality.
  const XFORM U = oxXForm(0.5f, -1, 2, 0.25f, 3, -4);
  for (const TPointF Q : {TPointF(1, 2), TPointF(-3, 7.5f)})
    EXPECT_EQ(oxXFormTransformPoint(oxXFormMultiply(T, U), Q),
              oxXFormTransformPoint(U, oxXFormTransformPoint(T, Q)));
  EXPECT_EQ(oxXFormMultiply(T, oxXFormIdentity()), T);
  EXPECT_EQ(oxXFormMultiply(oxXFormIdentity(), T), T);
}

TEST(OXCXForm, IntegerFormsTruncate) {
  const XFORM Half = oxXFormScale(1.5f);
  // 4.5 and -4.5 both lose their fraction towards zero, unlike flooring, which would give -5.
  EXPECT_EQ(Pair(oxXFormTransformPoint(Half, TPoint(3, -3))), (TPair{4, -4}));
  EXPECT_EQ(Sides(oxXFormTransformRect(Half, TRect(1, 1, 3, -5))), (TSides{1, 1, 4, -7}));
  // Edges are truncated one by one, so even a shift can alter the size: -0.9 becomes 0 and 9.1
  // becomes 9, leaving a height of 9.
  EXPECT_EQ(Sides(oxXFormTransformRect(oxXFormTranslate(0.9f, -0.9f), TRect(0, 0, 10, 10))),
            (TSides{0, 0, 10, 9}));
  // Coordinates beyond a Single's precision keep their low digits; results beyond Integer stop at its ends.
  EXPECT_EQ(Pair(oxXFormTransformPoint(oxXFormIdentity(), TPoint(16777217, -16777219))),
            (TPair{16777217, -16777219}));
  EXPECT_EQ(Pair(oxXFormTransformPoint(oxXFormScale(4), TPoint(INT_MAX, INT_MIN))),
            (TPair{INT_MAX, INT_MIN}));
}

// ---------------------------------------------------------------------------------------------
TEST(OXCRectRoutines, CentringFloorsTowardsMinusInfinity) {
  // The new start is floor((start + end - length) / 2): for 0 to 5 and length 2 that is floor(1.5)
  // = 1. In the last row the sum of the two ends no longer fits an Integer, yet the result must be
  // exact.
  struct {
    TRect R;
    Integer Length;
    TPair Horz, Vert;
  } const Cases[] = {
      {{0, 0, 5, 10}, 2, {1, 3}, {4, 6}},
      {{-5, 0, 0, 0}, 2, {-4, -2}, {-1, 1}},  // floor(-3.5) = -4; floor(-1) = -1
      {{0, -5, 4, 0}, 7, {-2, 5}, {-6, 1}},   // widening is centring too
      {{INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX}, 2, {INT_MAX - 2, INT_MAX}, {INT_MAX - 2, INT_MAX}},
  };
  for (const auto& C : Cases) {
    // A copy for each direction, so that the checks can show that the other axis is left alone.
    TRect H = C.R, V = C.R;
    oxRectCenterHorz(H, C.Length);
    oxRectCenterVert(V, C.Length);
    EXPECT_EQ((TPair{H.Left, H.Right}), C.Horz) << C.R.Left << ".." << C.R.Right;
    EXPECT_EQ((TPair{H.Top, H.Bottom}), (TPair{C.R.Top, C.R.Bottom}));
    EXPECT_EQ((TPair{V.Top, V.Bottom}), C.Vert) << C.R.Top << ".." << C.R.Bottom;
    EXPECT_EQ((TPair{V.Left, V.Right}), (TPair{C.R.Left, C.R.Right}));
  }
  TRect R(0, 0, 5, 10);
  oxRectCenter(R, TSize(2, 3));
  EXPECT_EQ(Sides(R), (TSides{1, 3, 3, 6}));
}

TEST(OXCRectRoutines, MarginsAndBorders) {
  // One bit per side, in the same order as the fields of a rectangle.
  EXPECT_EQ(TOXCBorders({mLeft}).Mask(), 1u);
  EXPECT_EQ(TOXCBorders({mTop}).Mask(), 2u);
  EXPECT_EQ(TOXCBorders({mRight}).Mask(), 4u);
  EXPECT_EQ(TOXCBorders({mBottom}).Mask(), 8u);

  const TRect Margins(1, 2, 3, 4);
  // A side missing from the set gets a margin of 0.
  EXPECT_EQ(Sides(oxMarginsByBorders(Margins, {mLeft, mBottom})), (TSides{1, 0, 0, 4}));
  EXPECT_EQ(Sides(oxMarginsByBorders(Margins, {})), (TSides{0, 0, 0, 0}));

  TRect R(10, 10, 50, 50);
  // The three deflations work on the same R and add up, each taking only the sides it names.
  oxRectDeflate(R, Margins, {mTop, mRight});
  EXPECT_EQ(Sides(R), (TSides{10, 12, 47, 50}));
  oxRectDeflateValue(R, 5, {mLeft, mBottom});
  EXPECT_EQ(Sides(R), (TSides{15, 12, 47, 45}));
  oxRectDeflate(R, Margins, {mLeft, mTop, mRight, mBottom});
  EXPECT_EQ(Sides(R), (TSides{16, 14, 44, 41}));

  TRect Content(10, 10, 50, 50);
  oxRectContent(Content, Margins);
  EXPECT_EQ(Sides(Content), (TSides{11, 12, 47, 46}));
  const TRect Fixed(0, 0, 10, 10);
  // Fixed is const, so this call needs the form that returns a new rectangle instead of changing
  // its argument as above. Negative margins, as in the next check, enlarge the result.
  EXPECT_EQ(Sides(oxRectContent(Fixed, Margins)), (TSides{1, 2, 7, 6}));
  EXPECT_EQ(Sides(oxRectContent(TRect(0, 0, 10, 10), oxRectAll(-1))), (TSides{-1, -1, 11, 11}));

  const TRect Outer(0, 0, 100, 50), Inner(5, 6, 90, 40);
  EXPECT_EQ(Sides(oxRectMargins(Outer, Inner)), (TSides{5, 6, 10, 10}));
  // Margins and content are inverse: taking the computed margins off Outer gives Inner back.
  EXPECT_EQ(oxRectContent(Outer, oxRectMargins(Outer, Inner)), Inner);
}

TEST(OXCRectRoutines, SplitsTakeTheirStripAtTheSide) {
  const TRect R(10, 20, 110, 220);
  const TSplitRectType Invalid = static_cast<TSplitRectType>(9);
  struct {
    TSplitRectType Side;
    TSides Split, SplitAt;
  } const Cases[] = {
      {srLeft, {10, 20, 40, 220}, {50, 20, 80, 220}},    {srRight, {80, 20, 110, 220}, {20, 20, 50, 220}},
      {srTop, {10, 20, 110, 50}, {10, 50, 110, 80}},     {srBottom, {10, 190, 110, 220}, {10, 20, 110, 50}},
      {Invalid, {10, 20, 110, 220}, {10, 20, 110, 220}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Sides(oxRectSplit(R, C.Side, 30)), C.Split) << static_cast<int>(C.Side);
    // 50 is an absolute coordinate, not a distance from the edge. Left and top strips start there
    // and reach 80; right and bottom strips end there and start at 20. A value that is none of the
    // four sides returns the rectangle unchanged.
    EXPECT_EQ(Sides(oxRectSplitAt(R, C.Side, 50, 30)), C.SplitAt) << static_cast<int>(C.Side);
  }
}

TEST(OXCRectRoutines, MovingBuildingAndComparing) {
  EXPECT_EQ(Sides(oxRectOffset(TRect(1, 2, 3, 4), TPoint(10, -20))), (TSides{11, -18, 13, -16}));
  EXPECT_EQ(Sides(oxRectOffsetNegative(TRect(1, 2, 3, 4), TPoint(10, -20))), (TSides{-9, 22, -7, 24}));
  EXPECT_EQ(Sides(oxRectFromSize(TSize(7, 8))), (TSides{0, 0, 7, 8}));
  EXPECT_EQ(Sides(oxRectBounds(TPoint(-1, 2), TSize(7, 8))), (TSides{-1, 2, 6, 10}));
  EXPECT_EQ(Sides(oxRectAll(4)), (TSides{4, 4, 4, 4}));
  EXPECT_EQ(Pair(oxSize(5)), (TPair{5, 5}));
  // Compares width and height, not position or area: 10x5 and 5x10 are unequal.
  EXPECT_TRUE(oxRectIsEqualSize(TRect(0, 0, 10, 5), TRect(100, 100, 110, 105)));
  EXPECT_FALSE(oxRectIsEqualSize(TRect(0, 0, 10, 5), TRect(0, 0, 5, 10)));

  // Empty rectangles are not left out of the union.
  TRect U(0, 0, 0, 0);
  oxRectUnion(U, TRect(5, 5, 10, 10));
  EXPECT_EQ(Sides(U), (TSides{0, 0, 10, 10}));
  oxRectUnion(U, TRect(-3, 2, 4, 30));
  EXPECT_EQ(Sides(U), (TSides{-3, 0, 10, 30}));

  // Mirroring is horizontal within the parent: the new left is Parent.Left + Parent.Right - Right,
  // so 10 + 20 - 15 = 15 in the second row. Top and bottom are kept.
  struct {
    TRect R, Parent;
    TSides Mirrored;
  } const Mirrors[] = {
      {{2, 0, 5, 1}, {0, 0, 10, 1}, {5, 0, 8, 1}},
      {{12, 3, 15, 4}, {10, 0, 20, 9}, {15, 3, 18, 4}},
      {{0, 0, 10, 1}, {0, 0, 10, 1}, {0, 0, 10, 1}},
  };
  for (const auto& M : Mirrors) {
    TRect R = M.R;
    oxRectMirror(R, M.Parent);
    EXPECT_EQ(Sides(R), M.Mirrored);
    oxRectMirror(R, M.Parent);
    EXPECT_EQ(R, M.R) << "mirroring twice gives the rectangle back";
  }
}

TEST(OXCRectRoutines, ScalingRounds) {
  // MulDiv: halves away from zero (12.5 gives 13, -12.5 gives -13).
  TRect M(10, -10, 15, 1);
  oxRectMulDiv(M, 120, 96);
  EXPECT_EQ(Sides(M), (TSides{13, -13, 19, 1}));
  // A zero divisor makes MulDiv return -1, which ends up in all four sides.
  oxRectMulDiv(M, 1, 0);
  EXPECT_EQ(Sides(M), (TSides{-1, -1, -1, -1}));

  // Factors: halves to the even neighbour.
  EXPECT_EQ(Sides(oxRectScale(TRect(1, 3, 5, -3), 0.5f)), (TSides{0, 2, 2, -2}));
  EXPECT_EQ(Sides(oxRectScale(TRect(10, 20, 30, 40), 1.25f)), (TSides{12, 25, 38, 50}));
  EXPECT_EQ(Pair(oxPointScale(TPoint(1, 3), 0.5f)), (TPair{0, 2}));
  EXPECT_EQ(Pair(oxPointScale(TPoint(-5, 7), 1.5f)), (TPair{-8, 10}));
  // Doubling leaves the Integer range, and the result stops at its ends instead of wrapping round.
  EXPECT_EQ(Pair(oxPointScale(TPoint(INT_MAX, INT_MIN), 2)), (TPair{INT_MAX, INT_MIN}));
  EXPECT_EQ(oxRectFScale(TRectF(1, 2.5f, -3, 4), 2), TRectF(2, 5, -6, 8));
}

TEST(OXCRectRoutines, RangeRecord) {
  const TOXCRange R = TOXCRange::Create(3, 7);
  EXPECT_EQ(R.Start, 3);
  EXPECT_EQ(R.Finish, 7);
  // A finish below the start is kept as given, neither swapped nor refused.
  EXPECT_EQ(TOXCRange::Create(0, -1), (TOXCRange{0, -1}));
}

}  // namespace
