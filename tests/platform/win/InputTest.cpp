/*
 * Simulated device events are fed in here, and the tests check which windows get which pointer,
 * wheel, key, capture, focus and activation messages, and in what order. A typical test creates
 * logging windows, injects events through Headless, delivers them with Pump, or with TranslatePump
 * where characters matter, and then queries the log through Logged, MessagesOf or PairsOf. That
 * log is shared by the windows, so it is cleared after the setup to keep creation and activation
 * messages out of the counts. A handler given to OnMessage returns true when it has answered with
 * M.Result, and false to let the message go on to its default handling.
 */
#include "WindowTestSupport.h"

#include "platform/rtl/System.Clock.h"
#include "platform/win/Cursors.h"
#include "platform/win/Input.h"

using namespace wintest;

namespace {

// These windows have no border or caption, so their client area starts at the window's own corner:
// a screen point minus the window's position gives the client point the tests expect.
constexpr DWORD Visible = WS_POPUP | WS_VISIBLE;
constexpr DWORD ChildStyle = WS_CHILD | WS_VISIBLE;

// A class with CS_DBLCLKS whose windows log like the test windows.
constexpr const char16_t* DblClass = u"InputTestDoubleClicks";
// Logs before it calls the default procedure, so a message that DefWindowProcW sends in turn comes
// later in the log than the one that caused it.
LRESULT DblProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  Log().push_back({Wnd, Msg, W, L});
  return DefWindowProcW(Wnd, Msg, W, L);
}
// The class is registered by the first call and found again by later ones. The result is a bare
// handle that no object owns, so the caller has to destroy the window.
HWND MakeDblWindow(RECT R) {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, DblClass, &C)) {
    // A failed lookup gives no usable contents, so the structure starts again from zeroed fields
    // before the few that matter are set.
    C = WNDCLASSW{};
    C.style = CS_DBLCLKS;
    C.lpfnWndProc = DblProc;
    C.lpszClassName = DblClass;
    RegisterClassW(&C);
  }
  return CreateWindowExW(0, DblClass, u"dbl", Visible, R.left, R.top, R.right - R.left, R.bottom - R.top,
                         nullptr, nullptr, HInstance, nullptr);
}

class Input : public PointerAwayWindowCore {
 protected:
  // After the base fixture has torn down, a key still held counts as a failure. A test that
  // presses a key therefore has to release it as well, even when the release is of no interest to
  // the test.
  void TearDown() override {
    PointerAwayWindowCore::TearDown();
    ExpectNoKeyDown();
  }
  // Pumping after each move delivers it on its own; moves left unpumped are merged into one, as
  // the flood test below shows.
  static void MoveAndPump(Integer X, Integer Y) {
    Headless::MovePointer(X, Y);
    Pump();
  }
};

// ---------------------------------------------------------------------------------------------
// Routing

TEST_F(Input, PointerMovesGoToTheWindowThatTakesThePointAfterHitTests) {
  struct TCase {
    const char* Why;
    // Upper and Lower are children of one parent at the same place; Back a top-level window
    // behind the parent.
    std::function<void(TLogWindow& Parent, TLogWindow& Upper, TLogWindow& Lower)> Setup;
    Integer Expected;  // 0 parent, 1 upper, 2 lower, 3 back, -1 none
  };
  // Disabled and hidden differ. A disabled child still covers its sibling, so the point goes to
  // Parent and not to Lower, while a hidden child is passed over. In the same way a disabled
  // Parent swallows the move and Back gets nothing, but a region that leaves the point out lets it
  // fall through to Back.
  const TCase Cases[] = {
      {"the upper child answers HTTRANSPARENT",
       [](TLogWindow&, TLogWindow& U, TLogWindow&) {
         // HTTRANSPARENT passes the point on to the next window beneath, here Lower. Other
         // messages return false and keep their default handling.
         U.OnMessage([](HWND, TMessage& M) {
           if (M.Msg != WM_NCHITTEST) return false;
           M.Result = HTTRANSPARENT;
           return true;
         });
       },
       2},
      {"the upper child is disabled", [](TLogWindow&, TLogWindow& U, TLogWindow&) { EnableWindow(U, false); },
       0},
      {"the upper child is hidden", [](TLogWindow&, TLogWindow& U, TLogWindow&) { ShowWindow(U, SW_HIDE); },
       2},
      {"the parent's region leaves the point out",
       [](TLogWindow& P, TLogWindow&, TLogWindow&) { SetWindowRgn(P, CreateRectRgn(0, 0, 10, 10), false); },
       3},
      {"the parent is disabled", [](TLogWindow& P, TLogWindow&, TLogWindow&) { EnableWindow(P, false); }, -1},
      {"nothing changed", [](TLogWindow&, TLogWindow&, TLogWindow&) {}, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    // The order of creation sets the stacking: a later window lies above an earlier one, so Parent
    // covers Back and Upper covers Lower. Swapping the lines would change the expected receivers.
    TLogWindow Back(Visible, nullptr, {0, 0, 300, 180});
    TLogWindow Parent(Visible, nullptr, {10, 10, 210, 160});
    TLogWindow Lower(ChildStyle, Parent, {20, 20, 120, 120});
    TLogWindow Upper(ChildStyle, Parent, {20, 20, 120, 120});
    C.Setup(Parent, Upper, Lower);
    Log().clear();
    MoveAndPump(60, 60);
    // The order has to match the indexes used in Expected: 0 parent, 1 upper, 2 lower, 3 back.
    const HWND Windows[] = {Parent, Upper, Lower, Back};
    const auto Moves = Logged(WM_MOUSEMOVE);
    if (C.Expected < 0) {
      EXPECT_TRUE(Moves.empty());
      continue;
    }
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0].Wnd, Windows[C.Expected]);
    // Client coordinates of the window that took it.
    POINT P{60, 60};
    // Parent lies at (10, 10) and the children at (20, 20) inside it, so the screen point (60, 60)
    // becomes (50, 50) for Parent, (30, 30) for a child and stays (60, 60) for Back.
    ScreenToClient(Windows[C.Expected], &P);
    EXPECT_EQ(Moves[0].L, MAKELPARAM(P.x, P.y));
  }
}

TEST_F(Input, OutsideTheClientAreaTheNonClientFormsCarryTheHitTestCode) {
  // The window starts at x = 10 and has a border, so the point (10, 50) lies on its leftmost
  // column, outside the client area.
  TLogWindow W(Visible | WS_BORDER, nullptr, {10, 10, 110, 110});
  Log().clear();
  MoveAndPump(10, 50);  // on the border
  Headless::Click();
  Pump();
  // The filter also asks for the client forms, so a stray WM_MOUSEMOVE or WM_LBUTTONDOWN would
  // make the lists differ.
  EXPECT_EQ(MessagesOf(W, {WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_LBUTTONDOWN}),
            (std::vector<UINT>{WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}));
  const auto Down = Logged(WM_NCLBUTTONDOWN, W);
  ASSERT_EQ(Down.size(), 1u);
  EXPECT_EQ(Down[0].W, WPARAM(HTBORDER));
  EXPECT_EQ(Down[0].L, MAKELPARAM(10, 50));  // the screen point
  // WM_SETCURSOR tells the hit-test code and the mouse message.
  const auto Cursor = Logged(WM_SETCURSOR, W);
  ASSERT_FALSE(Cursor.empty());
  EXPECT_EQ(LOWORD(Cursor[0].L), HTBORDER);
  EXPECT_EQ(HIWORD(Cursor[0].L), WM_NCMOUSEMOVE);
}

TEST_F(Input, AFloodOfMovesLeavesOneMoveAtTheLastPoint) {
  TLogWindow W(Visible, nullptr, {0, 0, 300, 180});
  Log().clear();
  // The remainders keep each point inside the 300 x 180 window. The last step, 4999, gives (69,
  // 69), since 4930 is a multiple of both 290 and 170.
  for (Integer I = 0; I < 5000; ++I)
    Headless::MovePointer(I % 290, I % 170);
  Pump();
  const auto Moves = Logged(WM_MOUSEMOVE, W);
  ASSERT_EQ(Moves.size(), 1u);
  EXPECT_EQ(Moves[0].L, MAKELPARAM(4999 % 290, 4999 % 170));
  POINT P;
  GetCursorPos(&P);
  EXPECT_EQ(P.x, 4999 % 290);
  EXPECT_EQ(LOWORD(GetMessagePos()), 4999 % 290);
}

TEST_F(Input, AWindowThatGoesBetweenHitTestAndDeliveryGetsNothing) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  W.OnMessage([](HWND Wnd, TMessage& M) {
    // The window dies while it is being asked about the point, so the handle found by the hit test
    // is already invalid when the cursor and move messages are due. Returning false leaves even
    // this hit test to the default handling.
    if (M.Msg == WM_NCHITTEST) DestroyWindow(Wnd);
    return false;
  });
  MoveAndPump(50, 50);
  EXPECT_FALSE(IsWindow(W));
  EXPECT_TRUE(MessagesOf(nullptr, {WM_MOUSEMOVE, WM_SETCURSOR}).empty());
}

TEST_F(Input, ButtonsCarryTheKeyStateAndRightButtonUpAsksForTheContextMenu) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  MoveAndPump(30, 40);
  // Button 0 is the left one and button 1 the right one. The left is pressed first and held, so
  // the right press has to carry both bits.
  Headless::Button(0, true);
  Headless::Button(1, true);
  Pump();
  Headless::Button(1, false);
  Headless::Button(0, false);
  Pump();
  const auto RDown = Logged(WM_RBUTTONDOWN, W);
  ASSERT_EQ(RDown.size(), 1u);
  EXPECT_EQ(RDown[0].W, MK_LBUTTON | MK_RBUTTON);
  // The window sits at the screen origin, so the client point of the release and the screen point
  // of the menu request are the same numbers here.
  const auto Menu = Logged(WM_CONTEXTMENU, W);
  ASSERT_EQ(Menu.size(), 1u);
  EXPECT_EQ(Menu[0].W, reinterpret_cast<WPARAM>(W.Handle()));
  EXPECT_EQ(Menu[0].L, MAKELPARAM(30, 40));
  const auto LUp = Logged(WM_LBUTTONUP, W);
  ASSERT_EQ(LUp.size(), 1u);
  // A release reports the buttons still held after it. The right button went up first, so the left
  // release has no bit left.
  EXPECT_EQ(LUp[0].W, 0u);
  // Buttons that do not exist are dropped.
  Log().clear();
  Headless::Button(3, true);
  Headless::Button(-1, true);
  Pump();
  EXPECT_TRUE(MessagesOf(W, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN}).empty());
}

TEST_F(Input, ASecondPressIsADoubleClickOnlyInTimeAndInTheBoxOfAClassThatWantsIt) {
  struct TCase {
    UInt64 Delay;
    Integer Away;
    Boolean Wants;
    Boolean Double;
    UINT Time = 500;  // the settings' double-click time and box width
    Integer Width = 4;
  };
  // The time limit is exclusive: at 500 ms a delay of 499 makes a double click and 500 does not,
  // and a setting of 300 moves the limit to 299. The distance follows the width setting: 5 px is
  // too far at width 4 but accepted at width 8. Without CS_DBLCLKS even a quick press on the spot
  // stays a plain one.
  const TCase Cases[] = {{499, 0, true, true},      {500, 0, true, false},      {501, 0, true, false},
                         {100, 3, true, true},      {100, 5, true, false},      {100, 0, false, false},
                         {299, 0, true, true, 300}, {300, 0, true, false, 300}, {100, 5, true, true, 500, 8}};
  // Time stands still unless the test advances this clock, so the delays are exact to the
  // millisecond however slowly the test runs. The override has to stay in scope for the whole
  // loop.
  auto Clock = std::make_shared<TVirtualClock>(100000);
  TClockOverride Override{Clock};
  const TSystemSettings Defaults = Headless::Settings();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Delay << " ms, " << C.Away << " px, CS_DBLCLKS " << C.Wants << ", "
                                    << C.Time << " ms, " << C.Width << " px");
    // Each case starts from the saved defaults and changes two fields, so no value carries over
    // from the case before.
    TSystemSettings Settings = Defaults;
    Settings.DoubleClickTime = C.Time;
    Settings.DoubleClickWidth = C.Width;
    Headless::SetSettings(Settings);
    const HWND Dbl = MakeDblWindow({0, 0, 100, 100});
    // Both windows cover the same place, so just one of them may be visible. Plain is created
    // hidden and is shown, with Dbl hidden, in the case that needs a class without CS_DBLCLKS.
    TLogWindow Plain(0, nullptr, {0, 0, 100, 100});
    if (!C.Wants) ShowWindow(Plain, SW_SHOW);
    const HWND W = C.Wants ? Dbl : Plain.Handle();
    if (!C.Wants) ShowWindow(Dbl, SW_HIDE);
    MoveAndPump(40, 40);
    Headless::Click();
    Pump();
    Clock->Advance(C.Delay);
    MoveAndPump(40 + C.Away, 40);
    Headless::Click();
    Pump();
    // WM_LBUTTONDBLCLK takes the place of the second WM_LBUTTONDOWN and does not come in addition
    // to it; both releases stay as they are.
    const std::vector<UINT> Expected =
        C.Double ? std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}
                 : std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_EQ(MessagesOf(W, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), Expected);
    EXPECT_EQ(DWORD(GetMessageTime()), GetTickCount());  // the clock's time of the last release
    DestroyWindow(Dbl);
    // A full second is longer than the longest double-click time in the table, so the first click
    // of the next case cannot pair with the last click of this one.
    Clock->Advance(1000);
    Log().clear();
    Headless::SetSettings(Defaults);
  }
}

TEST_F(Input, TheWheelGoesUnderThePointerClimbsToAParentThatTakesItOrToTheCaptureWindow) {
  TLogWindow Parent(Visible, nullptr, {0, 0, 200, 150});
  TLogWindow Child(ChildStyle, Parent, {10, 10, 90, 90});
  TLogWindow Other(ChildStyle, Parent, {100, 10, 190, 90});
  // Child does not handle the wheel, so its default handling passes the message up to Parent.
  // Parent answers it, and that ends the climb.
  Parent.OnMessage([](HWND, TMessage& M) {
    if (M.Msg != WM_MOUSEWHEEL) return false;
    M.Result = 0;
    return true;
  });
  // The focus is put on a window away from the pointer, so the test tells routing by pointer from
  // routing by focus.
  SetFocus(Other);
  MoveAndPump(50, 50);
  Log().clear();
  Headless::Wheel(-WHEEL_DELTA);
  Pump();
  EXPECT_EQ(PairsOf({WM_MOUSEWHEEL}),
            (std::vector<std::pair<HWND, UINT>>{{Child, WM_MOUSEWHEEL}, {Parent, WM_MOUSEWHEEL}}));
  const auto Wheel = Logged(WM_MOUSEWHEEL, Child);
  ASSERT_EQ(Wheel.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Wheel[0].W), -WHEEL_DELTA);
  EXPECT_EQ(Wheel[0].L, MAKELPARAM(50, 50));  // the screen point
  // The horizontal wheel, and deltas held to 16 bits.
  Log().clear();
  Headless::Wheel(1000000, true);
  Pump();
  const auto H = Logged(WM_MOUSEHWHEEL, Child);
  ASSERT_EQ(H.size(), 1u);
  // The delta is clamped, not truncated: the low 16 bits of 1,000,000 would read as 16960, while
  // the clamp gives the largest signed 16-bit value.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(H[0].W), 32767);
  // With capture, the capture window has it wherever the pointer is.
  SetCapture(Other);
  Log().clear();
  Headless::Wheel(WHEEL_DELTA);
  Pump();
  // Just the first entry is compared: Other does not handle the wheel either, so the message
  // climbs on to Parent after it.
  EXPECT_EQ(PairsOf({WM_MOUSEWHEEL}).front(), std::make_pair(Other.Handle(), WM_MOUSEWHEEL));
  ReleaseCapture();
}

// ---------------------------------------------------------------------------------------------
// Capture

TEST_F(Input, TheCaptureWindowKeepsTheDragUntilItLetsGoOrLosesCapture) {
  TLogWindow A(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow B(Visible, nullptr, {150, 0, 250, 100});
  // Capture is taken and released inside the window's own button handlers, and the messages still
  // go on to the default handling.
  A.OnMessage([](HWND Wnd, TMessage& M) {
    if (M.Msg == WM_LBUTTONDOWN) SetCapture(Wnd);
    if (M.Msg == WM_LBUTTONUP) ReleaseCapture();
    return false;
  });
  // Press in A, move outside, release: A has it all.
  MoveAndPump(50, 50);
  Headless::Button(0, true);
  Pump();
  EXPECT_EQ(GetCapture(), A.Handle());
  Log().clear();
  // The point (200, 50) lies over B, which would get the move and the release if A did not hold
  // capture.
  MoveAndPump(200, 50);
  Headless::Button(0, false);
  Pump();
  EXPECT_EQ(PairsOf({WM_MOUSEMOVE, WM_LBUTTONUP}),
            (std::vector<std::pair<HWND, UINT>>{{A, WM_MOUSEMOVE}, {A, WM_LBUTTONUP}}));
  EXPECT_EQ(Logged(WM_MOUSEMOVE, A)[0].L, MAKELPARAM(200, 50));  // client coordinates, outside
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_EQ(Logged(WM_CAPTURECHANGED, A).size(), 1u);
  // The lParam names the window that gains capture; after ReleaseCapture there is none, so it is
  // 0.
  EXPECT_EQ(Logged(WM_CAPTURECHANGED, A)[0].L, 0);

  // Another window takes capture during the drag.
  MoveAndPump(50, 50);
  Headless::Button(0, true);
  Pump();
  Log().clear();
  EXPECT_EQ(SetCapture(B), A.Handle());
  const auto Changed = Logged(WM_CAPTURECHANGED, A);
  ASSERT_EQ(Changed.size(), 1u);
  EXPECT_EQ(Changed[0].L, reinterpret_cast<LPARAM>(B.Handle()));
  // The pointer is still over A, but B holds capture and gets the release. A's handler, which
  // would have let capture go, does not run, so the test has to release it itself.
  Headless::Button(0, false);
  Pump();
  EXPECT_EQ(PairsOf({WM_LBUTTONUP}).front().first, B.Handle());
  ReleaseCapture();

  // A hidden during the drag: capture ends.
  MoveAndPump(50, 50);
  Headless::Button(0, true);
  Pump();
  ShowWindow(A, SW_HIDE);
  EXPECT_EQ(GetCapture(), nullptr);
  // The button is released even though nothing is checked any more, so that it does not stay down
  // for later input.
  Headless::Button(0, false);
  Pump();
}

TEST_F(Input, ACaptureWindowDestroyedInItsOwnPressIsToldNothingAndTheReleaseGoesUnderThePointer) {
  TLogWindow Under(Visible, nullptr, {0, 0, 200, 150});
  TLogWindow A(Visible, nullptr, {0, 0, 100, 100});
  // The press handler takes capture and destroys its own window in the same call, so capture has
  // to be dropped without a message to a window that is going away.
  A.OnMessage([](HWND Wnd, TMessage& M) {
    if (M.Msg == WM_LBUTTONDOWN) {
      SetCapture(Wnd);
      DestroyWindow(Wnd);
    }
    return false;
  });
  // A plain copy of the handle still names the window in the checks made after its destruction.
  const HWND Gone = A;
  MoveAndPump(50, 50);
  Headless::Button(0, true);
  Pump();
  EXPECT_FALSE(IsWindow(Gone));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Logged(WM_CAPTURECHANGED, Gone).empty());
  Log().clear();
  Headless::Button(0, false);
  Pump();
  // Under never saw the press. With capture gone and A destroyed, it is simply the topmost window
  // at (50, 50) when the button goes up.
  EXPECT_EQ(PairsOf({WM_LBUTTONUP}), (std::vector<std::pair<HWND, UINT>>{{Under, WM_LBUTTONUP}}));
}

TEST_F(Input, SetCaptureInsideCaptureChangedIsCarriedOutAtOnce) {
  TLogWindow A(Visible, nullptr, {0, 0, 50, 50});
  TLogWindow B(Visible, nullptr, {60, 0, 110, 50});
  TLogWindow C(Visible, nullptr, {120, 0, 170, 50});
  A.OnMessage([&C](HWND, TMessage& M) {
    // This runs inside the outer SetCapture(B), when capture has already passed to B. B is
    // therefore the loser of the inner call, and the outer call must not take capture back for B
    // when it goes on.
    if (M.Msg == WM_CAPTURECHANGED) SetCapture(C);
    return false;
  });
  SetCapture(A);
  Log().clear();
  SetCapture(B);
  // A lost capture to B, then gave it to C: B is told it went to C, and capture is C's.
  EXPECT_EQ(GetCapture(), C.Handle());
  const auto ToB = Logged(WM_CAPTURECHANGED, B);
  ASSERT_EQ(ToB.size(), 1u);
  EXPECT_EQ(ToB[0].L, reinterpret_cast<LPARAM>(C.Handle()));
  EXPECT_TRUE(Logged(WM_CAPTURECHANGED, C).empty());
  // WM_CANCELMODE's default lets capture go.
  SendMessageW(C, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Focus and activation

TEST_F(Input, AClickOnAnInactiveWindowActivatesItFocusesItAndThenPresses) {
  TLogWindow Old(Visible, nullptr, {150, 0, 250, 100});
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  // W was created last, so Old is made active explicitly; otherwise the click might find W active
  // already and nothing would change.
  SetActiveWindow(Old);
  Log().clear();
  MoveAndPump(50, 50);
  Headless::Click();
  Pump();
  // The same list is both the filter and the expected result, so each of these messages has to
  // arrive just once, in this order. The press comes last, when W is already active and focused.
  const std::vector<UINT> Order = {WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN};
  EXPECT_EQ(MessagesOf(W, Order), Order);
  EXPECT_EQ(GetActiveWindow(), W.Handle());
  EXPECT_EQ(GetFocus(), W.Handle());
  EXPECT_EQ(GetForegroundWindow(), W.Handle());
  const auto Act = Logged(WM_ACTIVATE, W);
  ASSERT_EQ(Act.size(), 1u);
  // The low word tells activation by a click from activation by a call, and the lParam names the
  // window on the other side of the change: Old for W, and W for Old.
  EXPECT_EQ(Act[0].W, MAKEWPARAM(WA_CLICKACTIVE, 0));
  EXPECT_EQ(Act[0].L, reinterpret_cast<LPARAM>(Old.Handle()));
  const auto Lost = Logged(WM_ACTIVATE, Old);
  ASSERT_EQ(Lost.size(), 1u);
  EXPECT_EQ(Lost[0].W, MAKEWPARAM(WA_INACTIVE, 0));
  EXPECT_EQ(Lost[0].L, reinterpret_cast<LPARAM>(W.Handle()));
  // Brought to the top.
  EXPECT_EQ(GetTopWindow(nullptr), W.Handle());
}

TEST_F(Input, MouseActivateAnswersDecideActivationAndWhetherThePressIsEaten) {
  struct TCase {
    LRESULT Answer;
    Boolean Activates;
    Boolean Eaten;
  };
  // The answer decides two separate things: whether the window becomes active and whether the
  // press is dropped. MA_ACTIVATEANDEAT activates W without a WM_LBUTTONDOWN, and MA_NOACTIVATE
  // delivers the press while Old stays active.
  const TCase Cases[] = {{MA_ACTIVATE, true, false},
                         {MA_ACTIVATEANDEAT, true, true},
                         {MA_NOACTIVATE, false, false},
                         {MA_NOACTIVATEANDEAT, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Answer);
    TLogWindow Old(Visible, nullptr, {150, 0, 250, 100});
    TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
    SetActiveWindow(Old);
    W.OnMessage([&C](HWND, TMessage& M) {
      if (M.Msg != WM_MOUSEACTIVATE) return false;
      M.Result = C.Answer;
      return true;
    });
    Log().clear();
    MoveAndPump(50, 50);
    Headless::Click();
    Pump();
    EXPECT_EQ(GetActiveWindow() == W.Handle(), C.Activates);
    EXPECT_EQ(Logged(WM_LBUTTONDOWN, W).empty(), C.Eaten);
  }
}

TEST_F(Input, ANoActivateWindowNeverTakesActivation) {
  TLogWindow Main(Visible, nullptr, {150, 0, 250, 100});
  TLogWindow Popup(Visible, nullptr, {0, 0, 100, 100}, WS_EX_NOACTIVATE);
  SetActiveWindow(Main);
  MoveAndPump(50, 50);
  Headless::Click();
  Pump();
  EXPECT_EQ(GetActiveWindow(), Main.Handle());
  // Refusing activation does not cost the window its input: the press still arrives.
  EXPECT_EQ(Logged(WM_LBUTTONDOWN, Popup).size(), 1u);
  EXPECT_TRUE(Logged(WM_ACTIVATE, Popup).empty());
  // The call returns the window that was active before, and the second check shows that Main has
  // stayed active.
  EXPECT_EQ(SetActiveWindow(Popup), Main.Handle());
  EXPECT_EQ(GetActiveWindow(), Main.Handle());
}

TEST_F(Input, AnotherProgramTakingTheFocusDeactivatesTheApplicationAndGivesItBack) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow Edit(ChildStyle, W, {10, 10, 50, 30});
  // This top-level window is never shown, yet it has to hear WM_ACTIVATEAPP too, since that
  // message is about the application and not about visible windows.
  TLogWindow Hidden(WS_POPUP, nullptr, {0, 0, 10, 10});
  // Focusing a child also activates the top-level window that holds it, which is why W is active
  // two lines further on.
  SetFocus(Edit);
  SetCapture(W);
  EXPECT_EQ(GetActiveWindow(), W.Handle());
  Log().clear();
  Headless::OtherProgramTakesFocus();
  Pump();
  const auto Act = Logged(WM_ACTIVATE, W);
  ASSERT_EQ(Act.size(), 1u);
  EXPECT_EQ(LOWORD(Act[0].W), WA_INACTIVE);
  // No window of this application takes over, so the lParam names none.
  EXPECT_EQ(Act[0].L, 0);
  for (HWND H : {W.Handle(), Hidden.Handle()}) {
    const auto App = Logged(WM_ACTIVATEAPP, H);
    ASSERT_EQ(App.size(), 1u);
    EXPECT_EQ(App[0].W, 0u);
  }
  EXPECT_EQ(Logged(WM_KILLFOCUS, Edit).size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // Back: the window is active again and its edit has the focus again.
  Log().clear();
  Headless::OtherProgramGivesFocusBack();
  Pump();
  EXPECT_EQ(GetActiveWindow(), W.Handle());
  // The focus returns to the child that had it before, not to the top-level window that becomes
  // active again.
  EXPECT_EQ(GetFocus(), Edit.Handle());
  EXPECT_EQ(Logged(WM_ACTIVATEAPP, W).at(0).W, 1u);
  EXPECT_EQ(Logged(WM_SETFOCUS, Edit).size(), 1u);
}

TEST_F(Input, FocusMessagesNameTheOtherWindowAndFocusGoesWithAHiddenOrDisabledWindow) {
  struct TCase {
    const char* Why;
    std::function<void(HWND)> Lose;
  };
  // In each case the focused child loses the focus and no other window gets it, not even the
  // parent. The first two still send WM_KILLFOCUS to the child.
  const TCase Cases[] = {{"hidden", [](HWND W) { ShowWindow(W, SW_HIDE); }},
                         {"disabled", [](HWND W) { EnableWindow(W, false); }},
                         {"destroyed", [](HWND W) { DestroyWindow(W); }}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
    TLogWindow A(ChildStyle, W, {0, 0, 40, 40});
    TLogWindow B(ChildStyle, W, {50, 0, 90, 40});
    SetFocus(A);
    Log().clear();
    EXPECT_EQ(SetFocus(B), A.Handle());
    // Each message names the opposite side: WM_KILLFOCUS carries the window that gains the focus,
    // WM_SETFOCUS the one that lost it.
    EXPECT_EQ(Logged(WM_KILLFOCUS, A).at(0).W, reinterpret_cast<WPARAM>(B.Handle()));
    EXPECT_EQ(Logged(WM_SETFOCUS, B).at(0).W, reinterpret_cast<WPARAM>(A.Handle()));
    Log().clear();
    const HWND Focused = B;
    C.Lose(Focused);
    EXPECT_EQ(GetFocus(), nullptr);
    // A destroyed window is told nothing.
    EXPECT_EQ(Logged(WM_KILLFOCUS, Focused).size(), std::string(C.Why) == "destroyed" ? 0u : 1u);
  }
}

TEST_F(Input, SetFocusInsideKillFocusIsCarriedOutAndTheOuterChangeTellsNoLoser) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow A(ChildStyle, W, {0, 0, 30, 30});
  TLogWindow B(ChildStyle, W, {30, 0, 60, 30});
  TLogWindow C(ChildStyle, W, {60, 0, 90, 30});
  SetFocus(A);
  // The handler moves the focus to C while SetFocus(B) is still telling A of its loss. When the
  // outer call goes on, the focus is no longer B's, so B must not get WM_SETFOCUS.
  A.OnMessage([&C](HWND, TMessage& M) {
    if (M.Msg == WM_KILLFOCUS) SetFocus(C);
    return false;
  });
  Log().clear();
  SetFocus(B);
  EXPECT_EQ(GetFocus(), C.Handle());
  EXPECT_TRUE(Logged(WM_SETFOCUS, B).empty());
  EXPECT_EQ(Logged(WM_SETFOCUS, C).size(), 1u);
  // C is declared after A and is therefore destroyed first. Removing the handler keeps a late
  // WM_KILLFOCUS from reaching for a window object that is gone.
  A.OnMessage(nullptr);
}

TEST_F(Input, AFocusLoopBetweenTwoHandlersIsCut) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow A(ChildStyle, W, {0, 0, 30, 30});
  TLogWindow B(ChildStyle, W, {30, 0, 60, 30});
  // Each window gives the focus to the other from inside its own WM_SETFOCUS, so the calls nest
  // deeper with every change. Without a limit the stack would run out.
  A.OnMessage([&B](HWND, TMessage& M) {
    if (M.Msg == WM_SETFOCUS) SetFocus(B);
    return false;
  });
  B.OnMessage([&A](HWND, TMessage& M) {
    if (M.Msg == WM_SETFOCUS) SetFocus(A);
    return false;
  });
  Log().clear();
  SetFocus(A);  // ends
  // The count covers both windows. The bounds pin the cut to roughly 60 nested changes without
  // depending on the exact depth.
  const size_t Changes = Logged(WM_SETFOCUS).size();
  EXPECT_GE(Changes, 60u);
  EXPECT_LE(Changes, 66u);
  // Both handlers are removed before the windows go away, since destroying one of them could
  // otherwise start the loop again through a dead object.
  A.OnMessage(nullptr);
  B.OnMessage(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(Input, KeysMakeTheirMessagesLParamBitsAndCharacters) {
  struct TStroke {
    UINT Vk;
    Boolean Down;
  };
  struct TCase {
    const char* Why;
    std::vector<TStroke> Strokes;
    UINT Key;       // the key of the message checked
    UINT Kind;      // its first down message
    DWORD Bits;     // lParam bits 24 .. 31 of that message (without the scan code)
    UINT Scan;      // its scan code
    UINT CharKind;  // the character message posted, 0 for none
    WPARAM Char;
  };
  // F10 counts as a system key without Alt, so it sends WM_SYSKEYDOWN with the Alt bit (29) clear.
  // Down is an extended key and sets bit 24. Ctrl+A still makes a character, the control code 1,
  // while Alt turns the character message into WM_SYSCHAR.
  const TCase Cases[] = {
      {"A", {{'A', true}, {'A', false}}, 'A', WM_KEYDOWN, 0, 0x1E, WM_CHAR, u'a'},
      {"Shift+1",
       {{VK_SHIFT, true}, {'1', true}, {'1', false}, {VK_SHIFT, false}},
       '1',
       WM_KEYDOWN,
       0,
       0x02,
       WM_CHAR,
       u'!'},
      {"Ctrl+A",
       {{VK_CONTROL, true}, {'A', true}, {'A', false}, {VK_CONTROL, false}},
       'A',
       WM_KEYDOWN,
       0,
       0x1E,
       WM_CHAR,
       0x01},
      {"Alt+F",
       {{VK_MENU, true}, {'F', true}, {'F', false}, {VK_MENU, false}},
       'F',
       WM_SYSKEYDOWN,
       1u << 29,
       0x21,
       WM_SYSCHAR,
       u'f'},
      {"F10", {{VK_F10, true}, {VK_F10, false}}, VK_F10, WM_SYSKEYDOWN, 0, 0x44, 0, 0},
      {"Alt alone", {{VK_MENU, true}, {VK_MENU, false}}, VK_MENU, WM_SYSKEYDOWN, 1u << 29, 0x38, 0, 0},
      {"Down", {{VK_DOWN, true}, {VK_DOWN, false}}, VK_DOWN, WM_KEYDOWN, 1u << 24, 0x50, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
    SetFocus(W);
    Log().clear();
    for (const TStroke& S : C.Strokes)
      Headless::Key(S.Vk, S.Down);
    TranslatePump();
    // Modifier keys send down messages of their own, so the list keeps just those of the key under
    // test.
    std::vector<TLogged> Downs;
    for (const TLogged& L : Log())
      if ((L.Msg == WM_KEYDOWN || L.Msg == WM_SYSKEYDOWN) && L.W == C.Key) Downs.push_back(L);
    ASSERT_EQ(Downs.size(), 1u);
    EXPECT_EQ(Downs[0].Msg, C.Kind);
    // The low word is the repeat count of 1 and the scan code starts at bit 16. Alt+F gives 1 +
    // (0x21 << 16) + (1 << 29) = 0x20210001, and Down gives 0x01500001.
    EXPECT_EQ(DWORD(Downs[0].L), 1u | (C.Scan << 16) | C.Bits);
    // The key-up is up (bit 31) and was down (bit 30).
    for (const TLogged& L : Log())
      if ((L.Msg == WM_KEYUP || L.Msg == WM_SYSKEYUP) && L.W == C.Key) {
        EXPECT_EQ(DWORD(L.L) >> 30, 3u);
      }
    // Characters are collected whatever key made them, so one produced by Shift, Ctrl or Alt would
    // break the count.
    std::vector<TLogged> Chars;
    for (const TLogged& L : Log())
      if (L.Msg == WM_CHAR || L.Msg == WM_SYSCHAR || L.Msg == WM_DEADCHAR) Chars.push_back(L);
    if (!C.CharKind) {
      EXPECT_TRUE(Chars.empty());
      continue;
    }
    ASSERT_EQ(Chars.size(), 1u);
    EXPECT_EQ(Chars[0].Msg, C.CharKind);
    EXPECT_EQ(Chars[0].W, C.Char);
    // The character message takes over the lParam of the key-down it was made from.
    EXPECT_EQ(Chars[0].L, Downs[0].L);
  }
}

TEST_F(Input, ARepeatedKeySaysItWasDownAndRepeatCountsAreHeld) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  SetFocus(W);
  Log().clear();
  Headless::Key(VK_DOWN, true);
  // The fifth argument is the repeat count. A count of 0 is raised to 1 and 70000 is held at
  // 65535, where cutting it to 16 bits would have given 4464.
  Headless::Key(VK_DOWN, true, 0, false, 0);
  Headless::Key(VK_DOWN, true, 0, false, 70000);
  Headless::Key(VK_DOWN, false);
  Headless::Key(0xFF, true);  // no such key
  // Neither of these two keys is released, so dropping them also has to keep them out of the key
  // state that TearDown checks.
  Headless::Key(0x07, true);
  TranslatePump();
  const auto Downs = Logged(WM_KEYDOWN, W);
  // Repeats stay separate messages; they are not merged the way pointer moves are.
  ASSERT_EQ(Downs.size(), 3u);
  EXPECT_EQ(DWORD(Downs[0].L) & (1u << 30), 0u);
  EXPECT_NE(DWORD(Downs[1].L) & (1u << 30), 0u);
  EXPECT_EQ(LOWORD(DWORD(Downs[1].L)), 1u);
  EXPECT_EQ(LOWORD(DWORD(Downs[2].L)), 65535u);
  EXPECT_EQ(Logged(WM_KEYUP, W).size(), 1u);
  EXPECT_TRUE(Logged(WM_CHAR).empty());
}

TEST_F(Input, KeyStateFollowsTheKeysAndTheLocksToggle) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  SetFocus(W);
  // Pressing the left Shift sets the state of that key and of the general VK_SHIFT alike.
  Headless::Key(VK_LSHIFT, true);
  Pump();
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(GetKeyState(VK_LSHIFT) & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT), 0);
  Headless::Key(VK_LSHIFT, false);
  Pump();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  // Caps Lock on: letters come in upper case.
  const Boolean WasOn = GetKeyState(VK_CAPITAL) & 1;
  Headless::Key(VK_CAPITAL, true);
  Headless::Key(VK_CAPITAL, false);
  Pump();
  EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, WasOn ? 1 : 0);
  Log().clear();
  Headless::Key('Q', true);
  Headless::Key('Q', false);
  TranslatePump();
  EXPECT_EQ(Logged(WM_CHAR, W).at(0).W, WasOn ? u'q' : u'Q');
  // A second press puts the lock back as it was found, since the toggle outlasts the release of
  // the key.
  Headless::Key(VK_CAPITAL, true);
  Headless::Key(VK_CAPITAL, false);
  Pump();
}

TEST_F(Input, KeysGoToTheFocusOrTheActiveWindowAndTextAndDeadKeysComeAsTheyWereGiven) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow Edit(ChildStyle, W, {10, 10, 50, 30});
  SetFocus(Edit);
  Log().clear();
  // Given text belongs to no real key: it comes as VK_PACKET key-downs, from which TranslatePump
  // makes the WM_CHAR messages.
  Headless::Text(u"é€");
  // The last two arguments give the character and mark it as dead, so it arrives as WM_DEADCHAR
  // and is missing from the WM_CHAR list checked below.
  Headless::Key(VK_OEM_7, true, 0, false, 1, u'\u00B4', true);
  Headless::Key(VK_OEM_7, false);
  TranslatePump();
  std::vector<WPARAM> Chars;
  for (const TLogged& L : Logged(WM_CHAR, Edit))
    Chars.push_back(L.W);
  EXPECT_EQ(Chars, (std::vector<WPARAM>{u'é', u'€'}));
  EXPECT_EQ(Logged(WM_DEADCHAR, Edit).at(0).W, WPARAM(u'\u00B4'));
  EXPECT_EQ(LOWORD(Logged(WM_KEYDOWN, Edit).at(0).W), VK_PACKET);
  // With no focus the active window has the keys.
  SetFocus(nullptr);
  Log().clear();
  Headless::Key('A', true);
  Headless::Key('A', false);
  Pump();
  EXPECT_EQ(Logged(WM_KEYDOWN, W).size(), 1u);
  // Shift+F10 and the menu key ask for the context menu at -1, -1.
  SetFocus(Edit);
  Log().clear();
  Headless::Key(VK_APPS, true);
  Headless::Key(VK_APPS, false);
  Pump();
  ASSERT_EQ(Logged(WM_CONTEXTMENU, Edit).size(), 1u);
  EXPECT_EQ(Logged(WM_CONTEXTMENU, Edit)[0].L, MAKELPARAM(-1, -1));
  Log().clear();
  // Shift has to be held while F10 goes down and up; the earlier request from the menu key has
  // been cleared from the log, so the single one counted below is from this stroke.
  Headless::Key(VK_SHIFT, true);
  Headless::Key(VK_F10, true);
  Headless::Key(VK_F10, false);
  Headless::Key(VK_SHIFT, false);
  Pump();
  ASSERT_EQ(Logged(WM_CONTEXTMENU, Edit).size(), 1u);
  EXPECT_EQ(Logged(WM_CONTEXTMENU, Edit)[0].L, MAKELPARAM(-1, -1));
}

TEST_F(Input, TheDefaultProcedureHandsMouseActivateWheelContextMenuAndAppCommandToTheParent) {
  struct TCase {
    UINT Msg;
    LRESULT ParentAnswer;
    LRESULT Expected;
  };
  // An answer of 0 to WM_MOUSEACTIVATE counts as no decision, so the default procedure falls back
  // to MA_ACTIVATE. For the other messages the parent's answer comes back unchanged; 7, 8 and 5
  // are there just to be recognised.
  const TCase Cases[] = {{WM_MOUSEACTIVATE, MA_NOACTIVATE, MA_NOACTIVATE},
                         {WM_MOUSEACTIVATE, 0, MA_ACTIVATE},
                         {WM_MOUSEWHEEL, 7, 7},
                         {WM_MOUSEHWHEEL, 8, 8},
                         {WM_APPCOMMAND, 1, 1},
                         {WM_CONTEXTMENU, 5, 5},
                         {WM_SETCURSOR, 1, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Msg);
    TLogWindow Parent(Visible, nullptr, {0, 0, 100, 100});
    TLogWindow Child(ChildStyle, Parent, {0, 0, 50, 50});
    Parent.OnMessage([&C](HWND, TMessage& M) {
      if (M.Msg != C.Msg) return false;
      M.Result = C.ParentAnswer;
      return true;
    });
    Log().clear();
    // SendMessageW runs the whole chain before it returns, so no pump is needed. The child has no
    // handler, which leaves the message to the default procedure.
    EXPECT_EQ(SendMessageW(Child, C.Msg, 0, MAKELPARAM(3, 4)), C.Expected);
    const auto Got = Logged(C.Msg, Parent);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].L, MAKELPARAM(3, 4));
  }
}

TEST_F(Input, HidingTheActiveWindowDeactivatesItAndSetForegroundActivates) {
  TLogWindow A(Visible, nullptr, {0, 0, 100, 100});
  TLogWindow B(Visible, nullptr, {150, 0, 250, 100});
  EXPECT_TRUE(SetForegroundWindow(A));
  EXPECT_EQ(GetForegroundWindow(), A.Handle());
  Log().clear();
  ShowWindow(A, SW_HIDE);
  // B is visible but is not activated in A's place, so the SetActiveWindow call below returns null
  // as the previous window.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(LOWORD(Logged(WM_ACTIVATE, A).at(0).W), WA_INACTIVE);
  EXPECT_EQ(Logged(WM_NCACTIVATE, A).at(0).W, 0u);
  EXPECT_EQ(SetActiveWindow(B), nullptr);
  EXPECT_EQ(GetActiveWindow(), B.Handle());
  EXPECT_EQ(GetFocus(), B.Handle());
}

TEST_F(Input, TheLayoutMapsKeysScanCodesCharactersAndNames) {
  struct TCase {
    UINT Vk;
    UINT Scan;
    Boolean Extended;
    UINT Char;
    const char16_t* Name;
  };
  const TCase Cases[] = {{'A', 0x1E, false, u'A', u"A"},
                         {'1', 0x02, false, u'1', u"1"},
                         {VK_RETURN, 0x1C, false, u'\r', u"Enter"},
                         {VK_SPACE, 0x39, false, u' ', u"Space"},
                         {VK_F10, 0x44, false, 0, u"F10"},
                         {VK_OEM_2, 0x35, false, u'/', u"/"},
                         {VK_DOWN, 0x50, true, 0, u"Down"},
                         {VK_DIVIDE, 0x35, true, u'/', u"Num /"},
                         {VK_RCONTROL, 0x1D, true, 0, u"Right Ctrl"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Vk);
    EXPECT_EQ(MapVirtualKeyW(C.Vk, MAPVK_VK_TO_VSC), C.Scan);
    EXPECT_EQ(MapVirtualKeyW(C.Vk, MAPVK_VK_TO_CHAR), C.Char);
    // Extended keys share scan codes with others: VK_DIVIDE and VK_OEM_2 both have 0x35. The bare
    // code can lead back to just one of them, so the reverse mapping is checked for the keys that
    // are not extended.
    if (!C.Extended) {
      EXPECT_EQ(MapVirtualKeyW(C.Scan, MAPVK_VSC_TO_VK), C.Vk);
    }
    char16_t Name[32];
    // The name is looked up from an lParam as a key message carries it, with the scan code from
    // bit 16 and the extended flag in bit 24. Without that flag 0x35 would name "/" and not "Num
    // /".
    const LONG L = LONG((C.Scan << 16) | (C.Extended ? 1u << 24 : 0u));
    EXPECT_EQ(GetKeyNameTextW(L, Name, 32), Integer(UnicodeString(C.Name).size()));
    EXPECT_EQ(UnicodeString(Name), UnicodeString(C.Name));
  }
  EXPECT_EQ(MapVirtualKeyW(0x2A, MAPVK_VSC_TO_VK_EX), VK_LSHIFT);
  // Room for two characters and the terminating zero; the length returned leaves the zero out.
  char16_t Short[3];
  EXPECT_EQ(GetKeyNameTextW(LONG(0x3A << 16), Short, 3), 2);  // "Caps Lock" cut to fit
  EXPECT_EQ(UnicodeString(Short), u"Ca");
  EXPECT_EQ(GetKeyNameTextW(LONG(0x7F << 16), Short, 3), 0);
  EXPECT_EQ(MapVirtualKeyW(0xFF, MAPVK_VK_TO_VSC), 0u);
}

// ---------------------------------------------------------------------------------------------
// Injected input and bad input

TEST_F(Input, SendInputTakesTheDevicePath) {
  TLogWindow W(Visible, nullptr, {0, 0, 100, 100});
  SetFocus(W);
  MoveAndPump(20, 20);
  Log().clear();
  INPUT In[4];
  In[0].type = INPUT_MOUSE;  // all zero: nothing moves
  In[1].type = INPUT_MOUSE;
  // The movement is relative because MOUSEEVENTF_ABSOLUTE is not set: from (20, 20) it leads to
  // (30, 25), where the press is expected. This single entry makes three events: a move, a press
  // and a release.
  In[1].mi.dx = 10;
  In[1].mi.dy = 5;
  In[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP;
  In[2].type = INPUT_KEYBOARD;
  In[2].ki.wVk = 'B';
  In[3].type = INPUT_KEYBOARD;
  In[3].ki.wVk = 'B';
  In[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // An entry that asks for nothing still counts as taken, but it must not produce a move message.
  EXPECT_EQ(SendInput(1, In, sizeof(INPUT)), 1u);
  Pump();
  POINT P;
  GetCursorPos(&P);
  EXPECT_EQ(P.x, 20);
  EXPECT_EQ(P.y, 20);
  EXPECT_TRUE(Logged(WM_MOUSEMOVE).empty());
  EXPECT_EQ(SendInput(3, In + 1, sizeof(INPUT)), 3u);
  TranslatePump();
  EXPECT_EQ(MessagesOf(W, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
            (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(Logged(WM_LBUTTONDOWN, W).at(0).L, MAKELPARAM(30, 25));
  // The structure size has to match; with a wrong one no entry is taken and the last error tells
  // why.
  EXPECT_EQ(SendInput(1, In, 3), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(AttachThreadInput(1, 2, true));
}

TEST_F(Input, PointsAreHeldToTheCoordinateRange) {
  // Each axis is clamped by itself and keeps its sign.
  Headless::MovePointer(100000, -100000);
  Pump();
  POINT P;
  GetCursorPos(&P);
  EXPECT_EQ(P.x, MaxCoordinate);
  EXPECT_EQ(P.y, -MaxCoordinate);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

// The default WM_SETCURSOR: the class cursor over the client area (none leaves the cursor and
// answers false), the sizing cursors over the borders, the arrow elsewhere; a parent that sets
// the cursor has the last word.
TEST_F(Input, TheDefaultSetCursorShowsTheClassCursorOrTheBordersSizingCursors) {
  constexpr const char16_t* BeamClass = u"InputTestBeamCursor";
  WNDCLASSW C{};
  // The class uses the default procedure directly, so the cursors seen here come from the default
  // WM_SETCURSOR handling and from no test handler.
  C.lpfnWndProc = DefWindowProcW;
  C.lpszClassName = BeamClass;
  C.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  RegisterClassW(&C);
  const HWND Beam =
      CreateWindowExW(0, BeamClass, u"beam", Visible, 0, 0, 100, 100, nullptr, nullptr, HInstance, nullptr);
  MoveAndPump(50, 50);
  EXPECT_EQ(GetCursor(), C.hCursor);
  EXPECT_EQ(Headless::ShownCursor(), C.hCursor);

  struct TCase {
    LRESULT Hit;
    const char16_t* Cursor;
    LRESULT Answer;
  };
  // Opposite borders and corners share a cursor. HTNOWHERE shows the arrow too, but answers 0
  // where the borders answer 1.
  const TCase Cases[] = {
      {HTLEFT, IDC_SIZEWE, 1},       {HTRIGHT, IDC_SIZEWE, 1},        {HTTOP, IDC_SIZENS, 1},
      {HTBOTTOM, IDC_SIZENS, 1},     {HTTOPLEFT, IDC_SIZENWSE, 1},    {HTBOTTOMRIGHT, IDC_SIZENWSE, 1},
      {HTTOPRIGHT, IDC_SIZENESW, 1}, {HTBOTTOMLEFT, IDC_SIZENESW, 1}, {HTNOWHERE, IDC_ARROW, 0}};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Hit);
    // Neighbouring cases expect the same cursor, so it is cleared first; otherwise one left by the
    // case before could pass for a new one.
    SetCursor(nullptr);
    EXPECT_EQ(DefWindowProcW(Beam, WM_SETCURSOR, WPARAM(Beam), MAKELPARAM(K.Hit, WM_MOUSEMOVE)), K.Answer);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, K.Cursor));
  }
  // A window of a class without a cursor leaves the cursor as it is.
  TLogWindow Plain(0, nullptr, {0, 0, 50, 50});
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  EXPECT_EQ(DefWindowProcW(Plain, WM_SETCURSOR, WPARAM(Plain.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            0);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  // The window has to go before its class, since a class cannot be unregistered while a window of
  // it exists.
  DestroyWindow(Beam);
  UnregisterClassW(BeamClass, HInstance);
}

}  // namespace
