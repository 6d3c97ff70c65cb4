/*
 * Pins down how pixel values scale between the 96 DPI design size and a screen's DPI, and which
 * source answers when a DPI is asked for. The scaling tests call pure functions on tables of
 * worked numbers. The query tests install a fake window layer through oxSetDpiQueries, set its
 * static answers, and check both the DPI returned and how often the fake was asked. Because those
 * answers and the installed queries outlive a single test, the fixture resets answers before each
 * test and removes the queries after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "platform/rtl/System.Classes.h"

namespace {

using TSides = std::array<Integer, 4>;
using TPair = std::array<Integer, 2>;
// Flattens the rectangle so that one comparison covers all four sides and a failure prints their
// numbers.
TSides Sides(const TRect& R) {
  return {R.Left, R.Top, R.Right, R.Bottom};
}

TEST(DPIAware, ScalingRoundsHalvesAwayFromZero) {
  // Applying computes Value * Dpi / 96: 10 at 120 gives 12.5, hence 13, and -10 gives -13, so a
  // half moves away from zero on both sides. A DPI of 0 is merely a factor here and yields 0.
  struct {
    Integer Value, Dpi, Applied;
  } const Apply[] = {
      {10, 96, 10}, {10, 144, 15}, {10, 120, 13}, {-10, 120, -13}, {0, 120, 0}, {7, 72, 5},  // 5.25
      {10, 0, 0},
  };
  for (const auto& C : Apply)
    EXPECT_EQ(dpiApply(C.Value, C.Dpi), C.Applied) << C.Value << " at " << C.Dpi;

  // Reverting computes Value * 96 / Dpi, so the DPI is now the divisor. 13 at 120 gives 10.4,
  // which returns to the 10 it was scaled from.
  struct {
    Integer Value, Dpi, Reverted;
  } const Revert[] = {
      {15, 144, 10}, {10, 96, 10}, {13, 120, 10}, {-13, 120, -10}, {5, 192, 3},  // 2.5
      {-5, 192, -3}, {10, 0, -1},  // MulDiv's answer for a zero divisor; nothing raises
  };
  for (const auto& C : Revert)
    EXPECT_EQ(dpiRevert(C.Value, C.Dpi), C.Reverted) << C.Value << " at " << C.Dpi;

  // At 96 the value is returned as it is, even where MulDiv could not answer.
  EXPECT_EQ(dpiApply(INT_MAX, 96), INT_MAX);
  EXPECT_EQ(dpiRevert(INT_MIN, 96), INT_MIN);
  // Doubling INT_MAX does not fit in an Integer, and MulDiv reports that as -1. A caller cannot
  // tell this from a genuine result of -1.
  EXPECT_EQ(dpiApply(INT_MAX, 192), -1);
}

TEST(DPIAware, RectanglesPointsAndSizesScaleEveryMember) {
  // Each side is rounded by itself: at 120 the bottom 5 becomes 6.25, hence 6, while the right
  // side 20 becomes exactly 25.
  EXPECT_EQ(Sides(dpiApply(TRect(10, -10, 20, 5), 120)), (TSides{13, -13, 25, 6}));
  EXPECT_EQ(Sides(dpiRevert(TRect(15, -15, 30, 6), 144)), (TSides{10, -10, 20, 4}));
  const TPoint P = dpiApply(TPoint(10, -3), 144);
  EXPECT_EQ((TPair{P.X, P.Y}), (TPair{15, -5}));  // -4.5 away from zero
  const TPoint Q = dpiRevert(TPoint(15, 7), 144);
  EXPECT_EQ((TPair{Q.X, Q.Y}), (TPair{10, 5}));  // 4.67
  const TSize S = dpiApply(TSize(16, 1), 120);
  EXPECT_EQ((TPair{S.cx, S.cy}), (TPair{20, 1}));
  const TSize T = dpiRevert(TSize(20, 1), 120);
  EXPECT_EQ((TPair{T.cx, T.cy}), (TPair{16, 1}));
  EXPECT_EQ(dpiApply(TRect(1, 2, 3, 4), 96), TRect(1, 2, 3, 4));
}

TEST(DPIAware, FontSizeToHeight) {
  // The height is -(Points * Dpi / 72), rounded to nearest: 8 points at 96 give 10.67, hence -11.
  // The sign is flipped rather than forced, so -9 points give +12.
  struct {
    Integer Points, Dpi, Height;
  } const Cases[] = {
      {9, 96, -12}, {9, 120, -15}, {8, 96, -11}, {10, 96, -13}, {0, 120, 0}, {-9, 96, 12},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxFontSizeToHeight(C.Points, C.Dpi), C.Height) << C.Points << " pt at " << C.Dpi;
}

// ---------------------------------------------------------------------------------------------
// Stands in for the window layer: answers from the fields below and counts the questions.
struct TFakeWindowLayer {
  // The state is static because the query lambdas capture nothing and reach it by name.
  static inline Integer ScreenAnswer = 0;
  static inline int ScreenAsked = 0;
  static inline HRESULT MonitorResult = S_OK;
  static inline Integer MonitorAnswer = 0;
  static inline int MonitorAsked = 0;
  static inline TPoint MonitorPoint;
  static inline TObject* Window = nullptr;
  static inline TRect WindowBounds;
  static inline TObject* Control = nullptr;
  static inline Integer ControlAnswer = 0;

  static TOXCDpiQueries Queries() {
    TOXCDpiQueries Q;
    Q.ScreenDpi = [] {
      ++ScreenAsked;
      return ScreenAnswer;
    };
    Q.MonitorDpi = [](const TPoint& Point, Integer& Dpi) {
      ++MonitorAsked;
      MonitorPoint = Point;
      // Dpi is written only on success, so a failed query leaves the caller's variable as it was
      // and the fallback has to supply the number.
      if (MonitorResult == S_OK) Dpi = MonitorAnswer;
      return MonitorResult;
    };
    Q.WindowRect = [](TObject* Obj, TRect& Bounds) {
      if (Obj != Window) return false;
      Bounds = WindowBounds;
      return true;
    };
    Q.ControlDpi = [](TObject* Obj, Integer& Dpi) {
      if (Obj != Control) return false;
      Dpi = ControlAnswer;
      return true;
    };
    return Q;
  }
};

class DPIAwareQueries : public testing::Test {
 protected:
  // MonitorPoint, WindowBounds and ControlAnswer are not reset; a test that relies on one must
  // first set it or cause it to be written.
  void SetUp() override {
    TFakeWindowLayer::ScreenAnswer = 0;
    TFakeWindowLayer::ScreenAsked = 0;
    TFakeWindowLayer::MonitorResult = S_OK;
    TFakeWindowLayer::MonitorAnswer = 0;
    TFakeWindowLayer::MonitorAsked = 0;
    TFakeWindowLayer::Window = nullptr;
    TFakeWindowLayer::Control = nullptr;
  }
  // Later tests see the start-up state again: no window layer.
  void TearDown() override { oxSetDpiQueries({}); }
};

TEST_F(DPIAwareQueries, WithoutAWindowLayerEverythingIsAtDesignDpi) {
  oxSetDpiQueries({});
  EXPECT_EQ(oxGetSystemDpi(), 96);
  EXPECT_EQ(oxGetMonitorDpi(TPoint(500, 500)), 96);
  TOwned<TComponent> Form(CreateObject<TComponent>());
  EXPECT_EQ(oxGetWindowDpi(Form.get()), 96);
  EXPECT_EQ(oxGetWindowDpi(nullptr), 96);
}

TEST_F(DPIAwareQueries, SystemDpiIsReadOnceAndZeroIsAskedAgain) {
  oxSetDpiQueries(TFakeWindowLayer::Queries());
  // The answer 0 is not stored, so both calls reach the screen, which the count of 2 confirms. The
  // first nonzero answer, 144, is the third and last question until new queries are installed.
  EXPECT_EQ(oxGetSystemDpi(), 96) << "a screen that cannot tell yet counts as design DPI";
  EXPECT_EQ(oxGetSystemDpi(), 96);
  EXPECT_EQ(TFakeWindowLayer::ScreenAsked, 2);

  TFakeWindowLayer::ScreenAnswer = 144;
  EXPECT_EQ(oxGetSystemDpi(), 144);
  TFakeWindowLayer::ScreenAnswer = 120;
  EXPECT_EQ(oxGetSystemDpi(), 144) << "kept for the life of the process";
  EXPECT_EQ(TFakeWindowLayer::ScreenAsked, 3);

  // New queries forget the value read through the old ones.
  oxSetDpiQueries(TFakeWindowLayer::Queries());
  EXPECT_EQ(oxGetSystemDpi(), 120);
}

TEST_F(DPIAwareQueries, MonitorDpiFallsBackToTheSystemDpi) {
  // The two answers differ so that the result shows which source was used.
  TFakeWindowLayer::ScreenAnswer = 120;
  TFakeWindowLayer::MonitorAnswer = 168;
  oxSetDpiQueries(TFakeWindowLayer::Queries());

  EXPECT_EQ(oxGetMonitorDpi(TPoint(-10, 20)), 168);
  EXPECT_EQ((TPair{TFakeWindowLayer::MonitorPoint.X, TFakeWindowLayer::MonitorPoint.Y}), (TPair{-10, 20}));

  TFakeWindowLayer::MonitorResult = E_FAIL;
  EXPECT_EQ(oxGetMonitorDpi(TPoint(0, 0)), 120);

  // Before Windows 8.1 there is no per-monitor DPI: the monitor is not even asked.
  TFakeWindowLayer::MonitorResult = S_OK;
  // The monitor is answering 168 again, so getting 120 for versions 6.2 and 6.1 must come from the
  // version check. The unchanged count proves that no question was asked and its answer discarded.
  const int Asked = TFakeWindowLayer::MonitorAsked;
  for (const TOXCWindowsVersion Old : {TOXCWindowsVersion{6, 2, 9200}, TOXCWindowsVersion{6, 1, 7601}})
    EXPECT_EQ(oxGetMonitorDpi(TPoint(0, 0), Old), oxGetSystemDpi());
  EXPECT_EQ(TFakeWindowLayer::MonitorAsked, Asked);
  EXPECT_EQ(oxGetMonitorDpi(TPoint(0, 0), TOXCWindowsVersion{6, 3, 9600}), 168);
}

TEST_F(DPIAwareQueries, WindowDpiIsTheMonitorDpiAtTheWindowCentre) {
  TFakeWindowLayer::ScreenAnswer = 120;
  TFakeWindowLayer::MonitorAnswer = 192;
  oxSetDpiQueries(TFakeWindowLayer::Queries());
  TOwned<TComponent> Window(CreateObject<TComponent>());
  TOwned<TComponent> Other(CreateObject<TComponent>());
  TFakeWindowLayer::Window = Window.get();
  // The odd width tests the rounding of the centre: (100 + 301) / 2 is 200.5 and becomes 200,
  // while (100 + 200) / 2 is exactly 150.
  TFakeWindowLayer::WindowBounds = TRect(100, 100, 301, 200);

  EXPECT_EQ(oxGetWindowDpi(Window.get()), 192);
  EXPECT_EQ((TPair{TFakeWindowLayer::MonitorPoint.X, TFakeWindowLayer::MonitorPoint.Y}), (TPair{200, 150}));
  // The fake has no rectangle for Other, so there is no point to ask a monitor about and the
  // system DPI of 120 is used instead of 192.
  EXPECT_EQ(oxGetWindowDpi(Other.get()), 120);
}

// A form that knows the DPI it is shown at.
class TDpiForm : public TComponent, public IOXCCurrentDpi {
  OXC_CLASS(TDpiForm, TComponent)
 public:
  using TComponent::TComponent;
  // Public and mutable, so a test can change the DPI while the form is in use.
  Integer CurrentDpi = 144;
  Integer GetCurrentDpi() override { return CurrentDpi; }
};

TEST_F(DPIAwareQueries, CurrentDpiComesFromTheObjectOrItsOwners) {
  oxSetDpiQueries(TFakeWindowLayer::Queries());
  // Form owns Child and Child owns Grandchild, so a question about Grandchild has to climb two
  // levels to find an answer.
  TOwned<TDpiForm> Form(CreateObject<TDpiForm>());
  TComponent* Child = CreateObject<TComponent>(Form.get());
  TComponent* Grandchild = CreateObject<TComponent>(Child);

  EXPECT_EQ(oxGetCurrentDpi(Form.get()), 144);
  EXPECT_EQ(oxGetCurrentDpi(Child), 144);
  EXPECT_EQ(oxGetCurrentDpi(Grandchild), 144);
  Form->CurrentDpi = 120;
  EXPECT_EQ(oxGetCurrentDpi(Grandchild), 120) << "asked each time, not kept";

  // A platform control answers with its own pixels per inch before its owner is asked.
  TFakeWindowLayer::Control = Child;
  TFakeWindowLayer::ControlAnswer = 168;
  // Grandchild has no answer of its own, so the search moves up to Child and stops at its 168,
  // never reaching the form's 120.
  EXPECT_EQ(oxGetCurrentDpi(Grandchild), 168);

  TOwned<TComponent> Lonely(CreateObject<TComponent>());
  TOwned<TPersistent> Plain(CreateObject<TPersistent>());
  // Zero means that nobody in the owner chain knows the DPI. Unlike the system, monitor and window
  // lookups, this one does not substitute 96, so callers must handle 0 themselves.
  EXPECT_EQ(oxGetCurrentDpi(Lonely.get()), 0);
  EXPECT_EQ(oxGetCurrentDpi(Plain.get()), 0);
  EXPECT_EQ(oxGetCurrentDpi(nullptr), 0);
}

}  // namespace
