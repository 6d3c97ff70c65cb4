/*
 * These tests check how top-level and child windows are placed, sized, stacked, shown, looked up
 * and hit-tested through the Win32 calls. Most create one or more TLogWindow objects, make a call,
 * and compare the resulting rectangles, window order, return values and last error with exact
 * numbers. The Log collects the messages windows receive, so a test clears it at the point from
 * which messages should count and then reads it through MessagesOf or PairsOf. Handlers set with
 * OnMessage step into the middle of a call to check what happens when a window is moved, shown or
 * destroyed from inside its own messages.
 */
#include "WindowTestSupport.h"

#include <thread>

#include "platform/rtl/System.Thread.h"

using namespace wintest;

namespace {

using Geometry = WindowCore;

// The filter for reading the log after a SetWindowPos. A table row that omits one of these
// messages thereby asserts that it was not sent, and messages outside the set do not affect the
// comparison.
const std::vector<UINT> PosMessages = {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE,
                                       WM_SIZE};

// The call's result is not checked, so tests that expect a failure call GetWindowRect directly
// instead.
RECT WindowRectOf(HWND W) {
  RECT R{};
  GetWindowRect(W, &R);
  return R;
}

RECT ClientRectOf(HWND W) {
  RECT R{};
  GetClientRect(W, &R);
  return R;
}

// Each case creates the same 100 by 50 window and only the frame differs. A frame is taken from
// both sides, so a frame of 3 leaves 100 - 2 * 3 = 94 by 50 - 2 * 3 = 44.
TEST_F(Geometry, CreationSizesTheClientThroughNcCalcSizeAndShowsAVisibleWindow) {
  struct TCase {
    const char* Why;
    DWORD Style, ExStyle;
    RECT Client;
  };
  const TCase Cases[] = {
      {"no frame", WS_POPUP, 0, {0, 0, 100, 50}},
      {"WS_BORDER takes 1 pixel", WS_POPUP | WS_BORDER, 0, {0, 0, 98, 48}},
      {"WS_EX_CLIENTEDGE takes 2", WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 96, 46}},
      {"both take 3", WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {0, 0, 94, 44}},
  };
  for (const TCase& C : Cases) {
    // Cleared before the window exists, because here the creation messages themselves are under
    // test.
    Log().clear();
    TLogWindow W(C.Style | WS_VISIBLE, nullptr, {10, 20, 110, 70}, C.ExStyle);
    EXPECT_EQ(ClientRectOf(W), C.Client) << C.Why;
    EXPECT_EQ(WindowRectOf(W), (RECT{10, 20, 110, 70})) << C.Why;
    EXPECT_TRUE(IsWindowVisible(W)) << C.Why;
    // The filter and the expected list are the same, so each of these messages must arrive exactly
    // once and in this order.
    EXPECT_EQ(MessagesOf(W, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                             WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                 WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}))
        << C.Why;
    // AdjustWindowRectEx gives back the window rectangle of the client area.
    RECT Back = C.Client;
    // The call grows the rectangle outwards: {0, 0, 94, 44} with a frame of 3 becomes {-3, -3, 97,
    // 47}. The origin goes negative, so only the width and height are compared.
    ASSERT_TRUE(AdjustWindowRectEx(&Back, C.Style, false, C.ExStyle));
    EXPECT_EQ(Back.right - Back.left, 100) << C.Why;
    EXPECT_EQ(Back.bottom - Back.top, 50) << C.Why;
  }
}

TEST_F(Geometry, DefaultPositionsCascadeAndDefaultSizesAreThreeQuartersOfTheScreen) {
  HWND A = CreateWindowExW(0, LogClass, u"", WS_OVERLAPPED, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                           nullptr, HInstance, nullptr);
  // The default place combines with a given size here, which shows that the two defaults are
  // chosen independently.
  HWND B = CreateWindowExW(0, LogClass, u"", WS_OVERLAPPED, CW_USEDEFAULT, 0, 40, 30, nullptr, nullptr,
                           HInstance, nullptr);
  const RECT RA = WindowRectOf(A), RB = WindowRectOf(B);
  EXPECT_EQ(RB.left - RA.left, CascadeStep);
  EXPECT_EQ(RB.top - RA.top, CascadeStep);
  // Multiplying before dividing keeps the integer rounding to one step at the end.
  EXPECT_EQ(RA.right - RA.left, DefaultScreenWidth * 3 / 4);
  EXPECT_EQ(RB.right - RB.left, 40);
  // A child at the default place sits at its parent's origin with no size.
  HWND C = CreateWindowExW(0, LogClass, u"", WS_CHILD, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, A, nullptr,
                           HInstance, nullptr);
  EXPECT_EQ(ClientRectOf(C), (RECT{0, 0, 0, 0}));
  DestroyWindow(B);
  // This also destroys the child C, which therefore has no call of its own.
  DestroyWindow(A);
}

TEST_F(Geometry, SetWindowPosSendsItsMessagesInOrderWithTheRectangles) {
  struct TCase {
    const char* Why;
    // The full window rectangle expected afterwards, also for the parts the flags tell the call to
    // ignore. A row with SWP_NOSIZE or SWP_NOMOVE must repeat the starting size or place, since
    // the whole rectangle is compared.
    RECT To;
    UINT Flags;
    std::vector<UINT> Expected;
  };
  const TCase Cases[] = {
      {"move",
       {30, 40, 130, 90},
       SWP_NOSIZE | SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
      {"size",
       {10, 20, 150, 120},
       SWP_NOMOVE | SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {"move and size",
       {0, 0, 60, 60},
       SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
      {"frame changed",
       {10, 20, 110, 70},
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}},
      {"no changing",
       {30, 40, 130, 90},
       SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING,
       {WM_WINDOWPOSCHANGED, WM_MOVE}},
  };
  for (const TCase& C : Cases) {
    // A new window for each case, so every row starts from {10, 20, 110, 70} and does not depend
    // on the row before.
    TLogWindow W(WS_POPUP | WS_BORDER, nullptr, {10, 20, 110, 70});
    // Cleared after construction, so the creation messages do not mix with those of SetWindowPos.
    Log().clear();
    ASSERT_TRUE(SetWindowPos(W, nullptr, C.To.left, C.To.top, C.To.right - C.To.left, C.To.bottom - C.To.top,
                             C.Flags))
        << C.Why;
    EXPECT_EQ(MessagesOf(W, PosMessages), C.Expected) << C.Why;
    EXPECT_EQ(WindowRectOf(W), C.To) << C.Why;
    // The border takes 1 pixel on each side. The "size" case asks for 140 by 100 and so gets a
    // client area of 138 by 98.
    EXPECT_EQ(ClientRectOf(W), (RECT{0, 0, C.To.right - C.To.left - 2, C.To.bottom - C.To.top - 2})) << C.Why;
    for (const TLogged& L : Log()) {
      if (L.Wnd != W.Handle()) continue;
      if (L.Msg == WM_MOVE) {
        // WM_MOVE carries the client area's origin, not the window's: a move to (30, 40) reports
        // (31, 41) because of the 1 pixel border.
        EXPECT_EQ(GET_X_LPARAM(L.L), C.To.left + 1) << C.Why << ": the client area's place";
        EXPECT_EQ(GET_Y_LPARAM(L.L), C.To.top + 1) << C.Why;
      }
      if (L.Msg == WM_SIZE) {
        // WM_SIZE likewise carries the client size, with the width in the low word.
        EXPECT_EQ(GET_X_LPARAM(L.L), C.To.right - C.To.left - 2) << C.Why;
        EXPECT_EQ(L.W, SIZE_RESTORED) << C.Why;
      }
      if (L.Msg == WM_WINDOWPOSCHANGED) {
        const auto& P = *reinterpret_cast<const WINDOWPOS*>(L.L);
        (void)P;  // the record lives only during the call; its values are checked by the handler test below
      }
    }
  }
}

TEST_F(Geometry, ChangingHandlersMayAlterThePositionOrSetItAgain) {
  TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
  W.OnMessage([](HWND, TMessage& M) {
    if (M.Msg == WM_WINDOWPOSCHANGING) {
      auto* P = reinterpret_cast<WINDOWPOS*>(M.LParam);
      // The record is changed in place and SetWindowPos continues with the changed values: the
      // requested width 80 becomes 50, while the height 20 is under no limit. Hence {5, 5, 55,
      // 25}.
      P->cx = std::min(P->cx, 50);  // a size limit of the window's own
    }
    // Returning false leaves the message to its normal handling; a handler that returns true keeps
    // it to itself.
    return false;
  });
  ASSERT_TRUE(SetWindowPos(W, nullptr, 5, 5, 80, 20, SWP_NOZORDER));
  EXPECT_EQ(WindowRectOf(W), (RECT{5, 5, 55, 25}));

  // A handler that moves the window again from WM_WINDOWPOSCHANGED: the inner move is the last.
  Integer Depth = 0;
  W.OnMessage([&](HWND Wnd, TMessage& M) {
    // The inner SetWindowPos sends WM_WINDOWPOSCHANGED again. The counter lets only the first one
    // move the window, as otherwise the handler would call itself without end.
    if (M.Msg == WM_WINDOWPOSCHANGED && Depth++ == 0)
      SetWindowPos(Wnd, nullptr, 70, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return false;
  });
  ASSERT_TRUE(SetWindowPos(W, nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  // By the time of WM_WINDOWPOSCHANGED the outer move to (1, 1) is already in place, so nothing
  // overwrites the inner one. The size is still the 50 by 20 from the first half of the test.
  EXPECT_EQ(WindowRectOf(W), (RECT{70, 70, 120, 90}));
}

TEST_F(Geometry, HandlersOfThePositionMessagesMayMoveOrDestroyTheWindow) {
  // Moved again from WM_WINDOWPOSCHANGING: the outer call, which ends last, sets the position.
  TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
  Integer Depth = 0;
  W.OnMessage([&](HWND Wnd, TMessage& M) {
    // This message comes before the outer call has stored anything. The inner move to (40, 40)
    // completes first, then the outer call goes on and puts its own (20, 20) over it. The counter
    // again stops the recursion.
    if (M.Msg == WM_WINDOWPOSCHANGING && Depth++ == 0)
      SetWindowPos(Wnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return false;
  });
  ASSERT_TRUE(SetWindowPos(W, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(WindowRectOf(W), (RECT{20, 20, 30, 30}));

  // Destroyed in WM_WINDOWPOSCHANGING or WM_NCCALCSIZE: the call ends there.
  for (const UINT Msg : {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE}) {
    TLogWindow V(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
    V.OnMessage([Msg](HWND Wnd, TMessage& M) {
      if (M.Msg == Msg) DestroyWindow(Wnd);
      return false;
    });
    // Taken while the window lives, so that IsWindow can be asked about the same value after the
    // handler has destroyed it.
    const HWND H = V;
    Log().clear();
    // Resetting the error first proves that the code read afterwards was set by the call under
    // test and not left from an earlier one.
    SetLastError(0);
    // The size has to change from 10 to 50 here: a plain move sends no WM_NCCALCSIZE, and the
    // second round's handler would then never run.
    EXPECT_FALSE(SetWindowPos(V, nullptr, 0, 0, 50, 50, SWP_NOZORDER)) << Msg;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << Msg;
    EXPECT_FALSE(IsWindow(H));
  }
}

TEST_F(Geometry, SizesAndCoordinatesAreHeldToTheirLimits) {
  TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
  ASSERT_TRUE(SetWindowPos(W, nullptr, -50000, 40000, -5, -7, SWP_NOZORDER));
  // Coordinates are clamped to the limit on either side, and negative sizes count as zero, so
  // right equals left and bottom equals top.
  EXPECT_EQ(WindowRectOf(W), (RECT{-MaxCoordinate, MaxCoordinate, -MaxCoordinate, MaxCoordinate}));

  struct TCase {
    const char* Why;
    Integer Cx, Cy;
  };
  // Each row breaks one limit only. 16385 by 10 is far below the pixel limit, while 9000 by 8000
  // is 72,000,000 pixels, above 67,108,864, with both sides under 16384.
  const TCase TooLarge[] = {{"a side above 16384", MaxSurfaceSide + 1, 10},
                            {"above 2^26 pixels", 9000, 8000}};
  for (const TCase& C : TooLarge) {
    // Puts the window back to a known rectangle, against which "nothing changed" can be checked
    // after the refused call.
    ASSERT_TRUE(SetWindowPos(W, nullptr, 0, 0, 10, 10, SWP_NOZORDER));
    SetLastError(0);
    EXPECT_FALSE(SetWindowPos(W, nullptr, 0, 0, C.Cx, C.Cy, SWP_NOZORDER)) << C.Why;
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << C.Why;
    EXPECT_EQ(WindowRectOf(W), (RECT{0, 0, 10, 10})) << C.Why << ": nothing changed";
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExW(0, LogClass, u"", WS_POPUP, 0, 0, C.Cx, C.Cy, nullptr, nullptr, HInstance, nullptr),
        nullptr)
        << C.Why;
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << C.Why;
  }
  // A child has no surface of its own, so only the coordinates limit it.
  TLogWindow Child(WS_CHILD, W, {0, 0, 20000, 20});
  // The parent has no frame and stands at (0, 0) since the loop's last reset, so the child's
  // screen coordinates equal its own. Its width of 20000 would be refused for a top-level window.
  EXPECT_EQ(WindowRectOf(Child).right, 20000);
}

TEST_F(Geometry, ChildCoordinatesMapThroughTheParentsClientAreas) {
  TLogWindow Top(WS_POPUP | WS_BORDER, nullptr, {100, 50, 300, 200}, WS_EX_CLIENTEDGE);
  TLogWindow Child(WS_CHILD | WS_BORDER, Top, {10, 20, 110, 80});
  TLogWindow Grand(WS_CHILD, Child, {5, 5, 25, 25});
  // The top-level client area starts 3 pixels in, the child's 1.
  EXPECT_EQ(WindowRectOf(Child), (RECT{113, 73, 213, 133}));
  // Each level adds its parent's client origin. The child starts at 100 + 3 + 10 = 113 and 50 + 3
  // + 20 = 73, and the grandchild at 113 + 1 + 5 = 119 and 73 + 1 + 5 = 79.
  EXPECT_EQ(WindowRectOf(Grand), (RECT{119, 79, 139, 99}));
  POINT P{0, 0};
  ASSERT_TRUE(ClientToScreen(Grand, &P));
  EXPECT_EQ(P.x, 119);
  EXPECT_EQ(P.y, 79);
  // P still holds the screen point (119, 79). The top window's client origin is (103, 53), which
  // leaves (16, 26).
  ASSERT_TRUE(ScreenToClient(Top, &P));
  EXPECT_EQ(P.x, 16);
  EXPECT_EQ(P.y, 26);
  POINT Pts[2] = {{0, 0}, {1, 2}};
  // All points move by the same offset, so (1, 2) becomes (17, 28). The result packs that offset,
  // with x in the low word and y in the high word.
  const Integer Offset = MapWindowPoints(Grand, Top, Pts, 2);
  EXPECT_EQ(Pts[1].x, 17);
  EXPECT_EQ(Pts[1].y, 28);
  EXPECT_EQ(Offset, MAKELPARAM(16, 26));
  POINT Q{0, 0};
  // A null target stands for the screen.
  MapWindowPoints(Top, nullptr, &Q, 1);
  EXPECT_EQ(Q.x, 103);
  EXPECT_EQ(Q.y, 53);
  RECT None;
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(NativeUInt(0x12345)), &None));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Geometry, DeferredBatchesApplyInOrderAndFailWhole) {
  TLogWindow Parent(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 200});
  TLogWindow A(WS_CHILD | WS_VISIBLE, Parent, {0, 0, 10, 10});
  TLogWindow B(WS_CHILD | WS_VISIBLE, Parent, {0, 0, 10, 10});
  TLogWindow C(WS_CHILD | WS_VISIBLE, Parent, {0, 0, 10, 10});
  TLogWindow Other(WS_POPUP, nullptr, {0, 0, 10, 10});
  // Handles the painting left over from creation, so that the present count taken next is not
  // raised by it later.
  Pump();
  const Integer PresentsBefore = Headless::PresentCount(Parent);
  Log().clear();
  HDWP Batch = BeginDeferWindowPos(3);
  ASSERT_NE(Batch, nullptr);
  // Each call returns the handle to use for the next one, or null when the batch is refused, so
  // the result has to be carried along.
  Batch = DeferWindowPos(Batch, A, nullptr, 10, 0, 10, 10, SWP_NOZORDER);
  Batch = DeferWindowPos(Batch, B, nullptr, 20, 0, 10, 10, SWP_NOZORDER);
  Batch = DeferWindowPos(Batch, C, nullptr, 30, 0, 10, 10, SWP_NOZORDER);
  ASSERT_NE(Batch, nullptr);
  EXPECT_TRUE(MessagesOf(nullptr, {WM_WINDOWPOSCHANGED}).empty()) << "nothing moves before the end";
  ASSERT_TRUE(EndDeferWindowPos(Batch));
  // PairsOf keeps the window with each message, which shows the order across windows: the order in
  // which they were deferred.
  EXPECT_EQ(PairsOf({WM_WINDOWPOSCHANGED}),
            (std::vector<std::pair<HWND, UINT>>{
                {A, WM_WINDOWPOSCHANGED}, {B, WM_WINDOWPOSCHANGED}, {C, WM_WINDOWPOSCHANGED}}));
  Pump();
  EXPECT_EQ(Headless::PresentCount(Parent), PresentsBefore + 1) << "one present for the batch";
  SetLastError(0);
  EXPECT_FALSE(EndDeferWindowPos(Batch)) << "an ended batch";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DeferWindowPos(Batch, A, nullptr, 0, 0, 1, 1, SWP_NOZORDER), nullptr);

  // Over two parents: refused, and nothing of the batch moves.
  HDWP Mixed = BeginDeferWindowPos(2);
  Mixed = DeferWindowPos(Mixed, A, nullptr, 99, 0, 10, 10, SWP_NOZORDER);
  SetLastError(0);
  // A is a child of Parent while Other is top-level. The null result is not stored in Mixed, so
  // the old handle can still be passed to EndDeferWindowPos to show that the batch failed as a
  // whole.
  EXPECT_EQ(DeferWindowPos(Mixed, Other, nullptr, 99, 0, 10, 10, SWP_NOZORDER), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(EndDeferWindowPos(Mixed));
  RECT RA;
  GetClientRect(Parent, &RA);
  POINT PA{0, 0};
  MapWindowPoints(A, Parent, &PA, 1);
  // 10 is the place from the first batch; 99 would mean that part of the refused batch was
  // applied.
  EXPECT_EQ(PA.x, 10) << "A stayed";

  // The first window's handler destroys the second: the third still moves.
  A.OnMessage([&](HWND, TMessage& M) {
    // A comes first in the batch, so B is already gone when its turn comes. The batch must skip it
    // and still report success.
    if (M.Msg == WM_WINDOWPOSCHANGED) DestroyWindow(B);
    return false;
  });
  HDWP Third = BeginDeferWindowPos(3);
  Third = DeferWindowPos(Third, A, nullptr, 50, 0, 10, 10, SWP_NOZORDER);
  Third = DeferWindowPos(Third, B, nullptr, 60, 0, 10, 10, SWP_NOZORDER);
  Third = DeferWindowPos(Third, C, nullptr, 70, 0, 10, 10, SWP_NOZORDER);
  ASSERT_TRUE(EndDeferWindowPos(Third));
  EXPECT_FALSE(IsWindow(B));
  POINT PC{0, 0};
  MapWindowPoints(C, Parent, &PC, 1);
  EXPECT_EQ(PC.x, 70);
}

TEST_F(Geometry, ZOrderKeepsTheTopmostBandAboveTheOthers) {
  TLogWindow A(WS_POPUP, nullptr, {0, 0, 10, 10});
  TLogWindow B(WS_POPUP, nullptr, {0, 0, 10, 10});
  TLogWindow T(WS_POPUP, nullptr, {0, 0, 10, 10}, WS_EX_TOPMOST);
  TLogWindow C(WS_POPUP, nullptr, {0, 0, 10, 10});
  // Lists the top-level windows from the top down.
  auto Order = [] {
    std::vector<HWND> R;
    for (HWND H = GetTopWindow(nullptr); H; H = GetWindow(H, GW_HWNDNEXT))
      R.push_back(H);
    return R;
  };
  // C was created after T but still comes below it, because T's WS_EX_TOPMOST puts it in the upper
  // band.
  EXPECT_EQ(Order(), (std::vector<HWND>{T, C, B, A})) << "a new window comes on top of its band";
  // With these flags the zeros passed for place and size are ignored and only the z-order changes.
  const UINT Keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  struct TStep {
    const char* Why;
    HWND Wnd;
    HWND After;
    std::vector<HWND> Expected;
  };
  // The steps build on each other: each Expected is the starting order of the next row, so rows
  // cannot be reordered or removed alone. In the third, C is asked to go after the topmost T but
  // does not join its band, so it lands at the top of the ordinary windows.
  const TStep Steps[] = {
      {"HWND_TOP stays under the topmost band", A, HWND_TOP, {T, A, C, B}},
      {"HWND_TOPMOST joins the band", B, HWND_TOPMOST, {B, T, A, C}},
      {"after a window of the band stays in its own", C, T, {B, T, C, A}},
      {"HWND_NOTOPMOST leaves the band, on top of the rest", B, HWND_NOTOPMOST, {T, B, C, A}},
      {"HWND_BOTTOM", T, HWND_BOTTOM, {B, C, A, T}},
  };
  for (const TStep& S : Steps) {
    ASSERT_TRUE(SetWindowPos(S.Wnd, S.After, 0, 0, 0, 0, Keep)) << S.Why;
    EXPECT_EQ(Order(), S.Expected) << S.Why;
  }
  EXPECT_EQ(GetWindowLongPtrW(T, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "HWND_BOTTOM leaves the band";
  EXPECT_EQ(GetWindow(B, GW_HWNDFIRST), B.Handle());
  EXPECT_EQ(GetWindow(B, GW_HWNDLAST), T.Handle());
  EXPECT_EQ(GetWindow(C, GW_HWNDPREV), B.Handle());
  // A window brought to the top keeps the windows it owns above it.
  HWND Owned = CreateWindowExW(0, LogClass, u"", WS_POPUP, 0, 0, 5, 5, A, nullptr, HInstance, nullptr);
  ASSERT_TRUE(SetWindowPos(C, HWND_TOP, 0, 0, 0, 0, Keep));
  // Owned was created on top, giving Owned, B, C, A, T, and then C passed it. Bringing up C does
  // not move Owned, because A owns it.
  EXPECT_EQ(Order(), (std::vector<HWND>{C, Owned, B, A, T}));
  ASSERT_TRUE(SetWindowPos(A, HWND_TOP, 0, 0, 0, 0, Keep));
  EXPECT_EQ(Order(), (std::vector<HWND>{Owned, A, C, B, T}));
  ASSERT_TRUE(SetWindowPos(B, HWND_TOP, 0, 0, 0, 0, Keep));
  ASSERT_TRUE(SetWindowPos(A, HWND_TOP, 0, 0, 0, 0, Keep | SWP_NOOWNERZORDER));
  // Raising B gave B, Owned, A, C, T. With the flag, A then goes up alone, past the window it
  // owns.
  EXPECT_EQ(Order(), (std::vector<HWND>{A, B, Owned, C, T})) << "SWP_NOOWNERZORDER leaves the owned window";
  DestroyWindow(Owned);
}

// The tree used here: A and B are children of Owner, and A1 is a child of A. Owned is a top-level
// window that has Owner as its owner, not as its parent.
TEST_F(Geometry, TheTreeAnswersItsLookUps) {
  TLogWindow Owner(WS_POPUP, nullptr, {0, 0, 50, 50});
  HWND Owned =
      CreateWindowExW(0, LogClass, u"owned", WS_POPUP, 0, 0, 5, 5, Owner, nullptr, HInstance, nullptr);
  TLogWindow A(WS_CHILD, Owner, {0, 0, 10, 10});
  TLogWindow B(WS_CHILD, Owner, {0, 0, 10, 10});
  TLogWindow A1(WS_CHILD, A, {0, 0, 5, 5});
  EXPECT_EQ(GetAncestor(A1, GA_PARENT), A.Handle());
  EXPECT_EQ(GetAncestor(A1, GA_ROOT), Owner.Handle());
  EXPECT_EQ(GetAncestor(Owned, GA_ROOTOWNER), Owner.Handle());
  EXPECT_EQ(GetAncestor(Owner, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(Owned, GW_OWNER), Owner.Handle());
  // B was created after A, and a new child goes on top of its siblings.
  EXPECT_EQ(GetWindow(Owner, GW_CHILD), B.Handle()) << "the topmost child";
  EXPECT_TRUE(IsChild(Owner, A1));
  EXPECT_FALSE(IsChild(A1, Owner));
  EXPECT_FALSE(IsChild(Owner, Owned)) << "owned is not a child";

  std::vector<HWND> Seen;
  EnumChildWindows(
      Owner,
      [](HWND H, LPARAM P) {
        // The callback cannot capture, so the vector's address travels in the LPARAM. Returning
        // true continues the enumeration.
        reinterpret_cast<std::vector<HWND>*>(P)->push_back(H);
        return true;
      },
      reinterpret_cast<LPARAM>(&Seen));
  // Siblings come topmost first, and a window's own children follow directly after it.
  EXPECT_EQ(Seen, (std::vector<HWND>{B, A, A1}));

  // A window cannot become a child of itself or of its descendants.
  SetLastError(0);
  // A1 lies below A, so this would close the tree into a loop.
  EXPECT_EQ(SetParent(A, A1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetParent(A, A), nullptr);
  EXPECT_EQ(GetParent(A), Owner.Handle());
  // Moving a subtree: B under A, on top of A's children.
  EXPECT_EQ(SetParent(B, A), Owner.Handle());
  EXPECT_EQ(GetWindow(A, GW_CHILD), B.Handle());
  EXPECT_EQ(SetParent(B, nullptr), A.Handle());
  EXPECT_EQ(GetTopWindow(nullptr), B.Handle()) << "a new top-level window on top";

  ASSERT_TRUE(SetWindowTextW(Owned, u"find me"));
  EXPECT_EQ(FindWindowW(LogClass, u"find me"), Owned);
  EXPECT_EQ(FindWindowW(u"WINDOWCORETESTWINDOW", u"find me"), Owned) << "class names ignore case";
  EXPECT_EQ(FindWindowW(nullptr, u"FIND ME"), nullptr) << "text does not";
  EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr) << "no taskbar";
  APPBARDATA Bar;
  Bar.cbSize = sizeof Bar;
  EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &Bar), 0u);
  EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, &Bar), 0u);
  std::vector<HWND> Mine;
  EnumThreadWindows(
      CurrentThreadId(),
      [](HWND H, LPARAM P) {
        reinterpret_cast<std::vector<HWND>*>(P)->push_back(H);
        return true;
      },
      reinterpret_cast<LPARAM>(&Mine));
  // B is in the list because SetParent made it top-level. The children A and A1 are not.
  EXPECT_EQ(Mine, (std::vector<HWND>{B, Owned, Owner})) << "the thread's top-level windows in z-order";
  char16_t Name[8];
  // The buffer size includes the terminator, so 8 places hold 7 characters of the longer class
  // name.
  EXPECT_EQ(GetClassNameW(Owned, Name, 8), 7);
  EXPECT_EQ(std::u16string(Name), u"WindowC");
  DestroyWindow(Owned);
}

TEST_F(Geometry, TextGoesThroughItsMessages) {
  TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
  Log().clear();
  ASSERT_TRUE(SetWindowTextW(W, u"Hello"));
  EXPECT_EQ(GetWindowTextLengthW(W), 5);
  // Filled with x so that the terminator ending the string below must have been written by the
  // call.
  char16_t Buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetWindowTextW(W, Buffer, 4), 3);
  EXPECT_EQ(std::u16string(Buffer), u"Hel");
  // There is no filter here, so the three calls must send exactly one message each and nothing
  // else.
  EXPECT_EQ(MessagesOf(W), (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
  // A handler that keeps the text to itself changes what is kept.
  W.OnMessage([](HWND, TMessage& M) {
    // Returning true keeps WM_SETTEXT from its normal handling, so the window still holds "Hello"
    // with length 5, not the 7 of "ignored".
    if (M.Msg == WM_SETTEXT) return M.Result = 1, true;
    return false;
  });
  SetWindowTextW(W, u"ignored");
  EXPECT_EQ(GetWindowTextLengthW(W), 5);
}

TEST_F(Geometry, ShowWindowMaximisesMinimisesAndRestoresKeepingTheNormalRectangle) {
  TLogWindow W(WS_OVERLAPPED, nullptr, {10, 10, 60, 40});
  Log().clear();
  EXPECT_FALSE(ShowWindow(W, SW_SHOW)) << "was hidden";
  EXPECT_EQ(MessagesOf(W, {WM_SHOWWINDOW}), (std::vector<UINT>{WM_SHOWWINDOW}));
  EXPECT_TRUE(ShowWindow(W, SW_MAXIMIZE));
  EXPECT_TRUE(IsZoomed(W));
  EXPECT_EQ(WindowRectOf(W), (RECT{0, 0, 320, 200})) << "the screen";
  bool SawMaximized = false;
  // MessagesOf gives only message numbers, while the kind of size change is in the wParam, so the
  // log is searched directly.
  for (const TLogged& L : Log())
    if (L.Wnd == W.Handle() && L.Msg == WM_SIZE && L.W == SIZE_MAXIMIZED) SawMaximized = true;
  EXPECT_TRUE(SawMaximized);
  // The log goes back to before SW_SHOW, so only maximising asked for the limits.
  EXPECT_EQ(MessagesOf(W, {WM_GETMINMAXINFO}).size(), 1u);

  WINDOWPLACEMENT P;
  // The length must be set before the call; a wrong one is refused, as the end of this test
  // checks.
  P.length = sizeof P;
  ASSERT_TRUE(GetWindowPlacement(W, &P));
  EXPECT_EQ(P.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(P.rcNormalPosition, (RECT{10, 10, 60, 40}));

  ShowWindow(W, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(W));
  EXPECT_FALSE(IsZoomed(W));
  ASSERT_TRUE(GetWindowPlacement(W, &P));
  EXPECT_EQ(P.showCmd, UINT(SW_SHOWMINIMIZED));
  // The flag records that the window was maximised before it was minimised. That is why the first
  // SW_RESTORE below returns to maximised and only the second to the normal rectangle.
  EXPECT_EQ(P.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(P.rcNormalPosition, (RECT{10, 10, 60, 40}));
  ShowWindow(W, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(W)) << "back to maximised";
  ShowWindow(W, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(W));
  EXPECT_EQ(WindowRectOf(W), (RECT{10, 10, 60, 40}));

  // SetWindowPlacement keeps the normal rectangle of a maximised window.
  P.length = sizeof P;
  P.flags = 0;
  P.showCmd = SW_SHOWMAXIMIZED;
  P.rcNormalPosition = {5, 6, 25, 26};
  ASSERT_TRUE(SetWindowPlacement(W, &P));
  EXPECT_TRUE(IsZoomed(W));
  // The new normal rectangle did not show while the window was maximised; leaving that state
  // brings it out.
  ShowWindow(W, SW_SHOWNORMAL);
  EXPECT_EQ(WindowRectOf(W), (RECT{5, 6, 25, 26}));

  P.length = 40;
  SetLastError(0);
  EXPECT_FALSE(GetWindowPlacement(W, &P));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetWindowPlacement(W, &P));
}

TEST_F(Geometry, VisibilityFollowsTheParentChainAndShowWindowFromItsOwnMessageEndsWithTheLastState) {
  TLogWindow Top(WS_POPUP, nullptr, {0, 0, 50, 50});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {0, 0, 10, 10});
  EXPECT_FALSE(IsWindowVisible(Child)) << "its parent is hidden";
  ShowWindow(Top, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(Child));
  Child.OnMessage([](HWND Wnd, TMessage& M) {
    // A wParam of 0 announces hiding. The message comes before the hide is applied, so this inner
    // show finishes first and the outer call then hides the window after all.
    if (M.Msg == WM_SHOWWINDOW && M.WParam == 0) ShowWindow(Wnd, SW_SHOW);
    return false;
  });
  ShowWindow(Child, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(Child)) << "the outer call's hide comes last";
  EXPECT_TRUE(ShowWindow(Top, SW_HIDE));
  EXPECT_FALSE(ShowWindow(Top, SW_HIDE)) << "answers the visibility before";
}

TEST_F(Geometry, EnableWindowSendsWmEnableOnChangesOnly) {
  TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
  Log().clear();
  // The answer is whether the window was disabled before, so false means it was enabled.
  EXPECT_FALSE(EnableWindow(W, true)) << "was enabled";
  EXPECT_FALSE(EnableWindow(W, false));
  EXPECT_FALSE(IsWindowEnabled(W));
  EXPECT_TRUE(EnableWindow(W, false)) << "was disabled";
  EXPECT_TRUE(EnableWindow(W, true));
  // Of the four calls only the second and the fourth change the state, and only those two send
  // WM_ENABLE.
  EXPECT_EQ(MessagesOf(W, {WM_ENABLE}), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
}

TEST_F(Geometry, TheWindowAtAPointSkipsHiddenDisabledAndCutAwayWindows) {
  TLogWindow Below(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100});
  TLogWindow Above(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 50, 50});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Below, {60, 60, 80, 80});
  TLogWindow Hidden(WS_CHILD, Below, {60, 0, 100, 40});
  TLogWindow Disabled(WS_CHILD | WS_VISIBLE | WS_DISABLED, Below, {0, 60, 40, 100});
  TLogWindow Transparent(WS_CHILD | WS_VISIBLE, Below, {85, 85, 95, 95}, WS_EX_TRANSPARENT);
  EXPECT_EQ(WindowFromPoint({10, 10}), Above.Handle());
  EXPECT_EQ(WindowFromPoint({70, 70}), Child.Handle());
  EXPECT_EQ(WindowFromPoint({70, 10}), Below.Handle()) << "hidden child";
  EXPECT_EQ(WindowFromPoint({10, 70}), Below.Handle()) << "disabled child";
  EXPECT_EQ(WindowFromPoint({500, 10}), nullptr);
  // A window region leaves its corner to the window below.
  SetWindowRgn(Above, CreateRectRgn(0, 0, 20, 20), true);
  // (30, 30) is inside the upper window's 50 by 50 rectangle but outside its 20 by 20 region,
  // while (10, 10) is inside both.
  EXPECT_EQ(WindowFromPoint({30, 30}), Below.Handle());
  EXPECT_EQ(WindowFromPoint({10, 10}), Above.Handle());

  struct TCase {
    POINT P;
    UINT Flags;
    HWND Expected;
  };
  // Points are in the parent's client coordinates, which here equal screen coordinates. CWP_ALL
  // finds a child in any state; when the flag skips the child, the answer is the parent itself. A
  // point outside the parent gives null.
  const TCase Cases[] = {
      {{70, 10}, CWP_ALL, Hidden},      {{70, 10}, CWP_SKIPINVISIBLE, Below},
      {{10, 70}, CWP_ALL, Disabled},    {{10, 70}, CWP_SKIPDISABLED, Below},
      {{90, 90}, CWP_ALL, Transparent}, {{90, 90}, CWP_SKIPTRANSPARENT, Below},
      {{200, 10}, CWP_ALL, nullptr},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ChildWindowFromPointEx(Below, C.P, C.Flags), C.Expected)
        << C.P.x << "," << C.P.y << " " << C.Flags;
}

TEST_F(Geometry, AnotherThreadsWindowIsRefusedButMayBeInvalidated) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  // Clears the update area left from creation, so the one found at the end comes from the other
  // thread's InvalidateRect.
  Pump();
  Cardinal MoveError = 0, ShowError = 0, DCError = 0;
  Boolean Invalidated = false;
  // The last error belongs to each thread, so it has to be read inside this one. The results are
  // checked only after join, when nothing writes to them any more.
  std::thread T([&] {
    SetLastError(0);
    if (!SetWindowPos(W, nullptr, 5, 5, 5, 5, SWP_NOZORDER)) MoveError = GetLastError();
    SetLastError(0);
    // ShowWindow also returns false for a window that was hidden, but this one is visible, so
    // false can only mean that the call was refused.
    if (!ShowWindow(W, SW_HIDE)) ShowError = GetLastError();
    Invalidated = InvalidateRect(W, nullptr, true);
    SetLastError(0);
    if (!GetDC(W)) DCError = GetLastError();
  });
  T.join();
  EXPECT_EQ(MoveError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ShowError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(DCError, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Invalidated);
  EXPECT_EQ(WindowRectOf(W), (RECT{0, 0, 10, 10}));
  RECT U;
  EXPECT_TRUE(GetUpdateRect(W, &U, false));
}

}  // namespace
