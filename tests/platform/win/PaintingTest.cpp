/*
 * Checks invalidation, painting and device contexts of windows whose pixels land on a headless
 * surface. A typical test creates logging windows, drains the queue with Pump() so that the first
 * paints are over, clears the log, invalidates or changes something and pumps again. It then
 * compares the logged messages with MessagesOf() or PairsOf() and the pixels with SurfacePixel().
 * Without the first drain and the clear, paints left from creation would mix into the expected
 * lists. A handler given to OnMessage() returns true when it has dealt with a message and false to
 * let default processing go on.
 */
#include "WindowTestSupport.h"

#include "TestSupport.h"

#include <chrono>
#include <thread>

#include "platform/win/GdiTestSupport.h"

using namespace wintest;

namespace {

using Painting = WindowCore;

// Only a filter for MessagesOf(): the answers come in order of arrival, so expected lists may name
// these messages in another order than this one.
const std::vector<UINT> PaintMessages = {WM_NCPAINT, WM_ERASEBKGND, WM_PAINT};

// A pixel of the top-level surface under a window, as 0x00RRGGBB with the alpha byte.
Cardinal SurfacePixel(HWND Wnd, Integer X, Integer Y) {
  // A failed surface lookup is reported without stopping the test, so the bounds check below also
  // covers an image that stayed empty. X and Y must not be negative, as they are compared with the
  // upper bounds alone.
  Headless::TImage I;
  EXPECT_TRUE(Headless::WindowSurface(Wnd, I));
  if (X >= I.Width || Y >= I.Height) return 0xDEADBEEF;
  return I.Pixel(X, Y);
}

// A COLORREF keeps red in its low byte, so Red is 0x000000FF, while surface pixels have red in
// bits 16 to 23. Expectations on SurfacePixel() therefore go through Pixel(), and those on
// GetPixel() use these values as they are.
constexpr COLORREF Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255),
                   Grey = RGB(128, 128, 128);

TEST_F(Painting, AParentPaintsBeforeItsChildrenBottomToTopAndTheClipStylesKeepEachOffTheOthers) {
  struct TCase {
    const char* Why;
    DWORD ParentStyle;
    DWORD ChildStyle;
    std::vector<int> Painted;  // 0 the parent, 1.. the children from the bottom
    Cardinal AtOverlap;        // the top-level pixel where the children overlap
    Cardinal AtChild;          // where only the lowest child is
  };
  // Both cases end with the same pixels for different reasons. Without the style the children
  // paint again over the grey parent; with WS_CLIPCHILDREN they stay quiet, and their old pixels
  // survive because the parent's fill is clipped around them.
  const TCase Cases[] = {
      {"children over the parent", 0, 0, {0, 1, 2, 3}, Pixel(Blue), Pixel(Red)},
      {"WS_CLIPCHILDREN: children are not invalidated with the parent",
       WS_CLIPCHILDREN,
       0,
       {0},
       Pixel(Blue),
       Pixel(Red)},
  };
  for (const TCase& C : Cases) {
    // Rectangles are left, top, right, bottom. The point 25,25 lies in all three children, 5,5
    // only in A and 55,5 in none, so the three probes tell the top child, the lowest child and the
    // bare parent apart. Each later child lies above the earlier ones.
    TLogWindow Top(WS_POPUP | WS_VISIBLE | C.ParentStyle, nullptr, {0, 0, 60, 60});
    TLogWindow A(WS_CHILD | WS_VISIBLE | C.ChildStyle, Top, {0, 0, 30, 30});
    TLogWindow B(WS_CHILD | WS_VISIBLE | C.ChildStyle, Top, {10, 10, 40, 40});
    TLogWindow D(WS_CHILD | WS_VISIBLE | C.ChildStyle, Top, {20, 20, 50, 50});
    Top.OnMessage(Filler(Grey));
    A.OnMessage(Filler(Red));
    B.OnMessage(Filler(Green));
    D.OnMessage(Filler(Blue));
    Pump();
    Log().clear();
    // Only the parent is named here, so a child's entry in the log proves that the invalidation
    // was passed down to it.
    ASSERT_TRUE(InvalidateRect(Top, nullptr, true));
    Pump();
    std::vector<int> Painted;
    // Turns window handles into the small numbers of the table, in the order the paints arrived;
    // whatever is not Top, A or B counts as D.
    for (const auto& [Wnd, Msg] : PairsOf({WM_PAINT}))
      Painted.push_back(Wnd == Top.Handle() ? 0 : Wnd == A.Handle() ? 1 : Wnd == B.Handle() ? 2 : 3);
    EXPECT_EQ(Painted, C.Painted) << C.Why;
    EXPECT_EQ(SurfacePixel(Top, 25, 25), C.AtOverlap) << C.Why;
    EXPECT_EQ(SurfacePixel(Top, 5, 5), C.AtChild) << C.Why;
    EXPECT_EQ(SurfacePixel(Top, 55, 5), Pixel(Grey)) << C.Why;
  }

  // WS_CLIPSIBLINGS keeps a lower sibling that paints alone off the one above it.
  for (const DWORD Clip : {DWORD(0), WS_CLIPSIBLINGS}) {
    TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 60, 60});
    TLogWindow Low(WS_CHILD | WS_VISIBLE | Clip, Top, {0, 0, 30, 30});
    TLogWindow High(WS_CHILD | WS_VISIBLE | Clip, Top, {10, 10, 40, 40});
    Low.OnMessage(Filler(Red));
    High.OnMessage(Filler(Green));
    Pump();
    // High is not invalidated and so cannot cover up what Low does. The point 15,15 belongs to
    // both: unclipped, Low's red replaces the green there, and with WS_CLIPSIBLINGS the green
    // stays.
    InvalidateRect(Low, nullptr, false);
    Pump();
    EXPECT_EQ(SurfacePixel(Top, 15, 15), Clip ? Pixel(Green) : Pixel(Red)) << "clip siblings " << Clip;
  }
}

TEST_F(Painting, WhatAChildLeavesIsPaintedAgainByItsParent) {
  struct TCase {
    const char* Why;
    std::function<void(HWND)> Change;
  };
  // Each change uncovers 5,5. The move keeps the size, as SWP_NOSIZE ignores the two zeros, so the
  // child then covers 30,30 to 40,40 and no longer touches the probe.
  const TCase Cases[] = {
      {"hidden", [](HWND C) { ShowWindow(C, SW_HIDE); }},
      {"moved away", [](HWND C) { SetWindowPos(C, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
      {"destroyed", [](HWND C) { DestroyWindow(C); }},
  };
  for (const TCase& C : Cases) {
    TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
    TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {0, 0, 10, 10});
    Top.OnMessage(Filler(Grey));
    Child.OnMessage(Filler(Red));
    Pump();
    ASSERT_EQ(SurfacePixel(Top, 5, 5), Pixel(Red)) << C.Why;
    // Nobody invalidates Top by hand: grey can come back only if the change itself invalidates the
    // area the child gave up.
    C.Change(Child);
    Pump();
    EXPECT_EQ(SurfacePixel(Top, 5, 5), Pixel(Grey)) << C.Why;
  }
}

TEST_F(Painting, TwoInvalidationsMakeOnePaintOfTheirUnionClippedToTheExactRegion) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 50, 50});
  W.OnMessage(Filler(Grey));
  Pump();
  RECT Seen{};
  // Fills the whole client area on purpose. Whatever stays grey was held back by the clip of the
  // DC from BeginPaint, not by the size of the fill.
  W.OnMessage([&](HWND Wnd, TMessage& M) {
    if (M.Msg != WM_PAINT) return false;
    PAINTSTRUCT P;
    HDC DC = BeginPaint(Wnd, &P);
    Seen = P.rcPaint;
    RECT All{0, 0, 50, 50};
    TBrush B(Red);
    FillRect(DC, &All, B);
    EndPaint(Wnd, &P);
    return true;
  });
  Log().clear();
  // Two squares that do not touch. Their bounding box is 0,0 to 40,40 and contains 20,20, which
  // belongs to neither; that point shows whether painting is clipped to the region or merely to
  // rcPaint.
  const RECT One{0, 0, 10, 10}, Two{30, 30, 40, 40};
  InvalidateRect(W, &One, false);
  InvalidateRect(W, &Two, false);
  Pump();
  EXPECT_EQ(MessagesOf(W, {WM_PAINT}).size(), 1u);
  EXPECT_EQ(Seen, (RECT{0, 0, 40, 40})) << "the union's box";
  EXPECT_EQ(SurfacePixel(W, 5, 5), Pixel(Red));
  EXPECT_EQ(SurfacePixel(W, 35, 35), Pixel(Red));
  EXPECT_EQ(SurfacePixel(W, 20, 20), Pixel(Grey)) << "between them the old pixels stay";
  // BeginPaint has emptied the update region, so there is nothing left to report even though the
  // handler called no ValidateRect.
  RECT Update;
  EXPECT_FALSE(GetUpdateRect(W, &Update, false)) << "validated";
}

TEST_F(Painting, RedrawWindowFlagsDecideWhatArrivesAtOnceAndWhatAtTheNextLook) {
  struct TCase {
    const char* Why;
    UINT Flags;
    std::vector<UINT> AtOnce;
    std::vector<UINT> AtLook;
  };
  // The order inside a list matters. At the next look WM_PAINT comes first, and the frame and
  // erase messages follow while it is being handled. With RDW_UPDATENOW or RDW_ERASENOW they are
  // sent inside the RedrawWindow call, ahead of any paint, and are not repeated at the look.
  const TCase Cases[] = {
      {"invalidate", RDW_INVALIDATE, {}, {WM_PAINT}},
      {"and erase", RDW_INVALIDATE | RDW_ERASE, {}, {WM_PAINT, WM_ERASEBKGND}},
      {"and the frame", RDW_INVALIDATE | RDW_ERASE | RDW_FRAME, {}, {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}},
      {"update now", RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW, {WM_ERASEBKGND, WM_PAINT}, {}},
      {"erase now", RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW, {WM_ERASEBKGND}, {WM_PAINT}},
      {"frame now", RDW_INVALIDATE | RDW_FRAME | RDW_ERASENOW, {WM_NCPAINT}, {WM_PAINT}},
      {"internal paint", RDW_INTERNALPAINT, {}, {WM_PAINT}},
      {"invalidate and validate", RDW_VALIDATE, {}, {}},
      {"no frame drops it", RDW_INVALIDATE | RDW_FRAME | RDW_NOFRAME, {}, {WM_PAINT}},
      {"no erase drops it", RDW_INVALIDATE | RDW_ERASE | RDW_NOERASE, {}, {WM_PAINT}},
  };
  for (const TCase& C : Cases) {
    // WS_BORDER gives the window a frame to draw, which the RDW_FRAME cases need.
    TLogWindow W(WS_POPUP | WS_VISIBLE | WS_BORDER, nullptr, {0, 0, 40, 40}, 0, true);
    Pump();
    // Validation needs something to take away: without this pending invalidation the case would
    // pass even if RDW_VALIDATE did nothing.
    if (C.Flags == RDW_VALIDATE) InvalidateRect(W, nullptr, true);
    Log().clear();
    ASSERT_TRUE(RedrawWindow(W, nullptr, nullptr, C.Flags)) << C.Why;
    // Read before the queue is pumped, so these messages can only have been sent from within
    // RedrawWindow. The log is cleared again afterwards to keep the two halves apart.
    EXPECT_EQ(MessagesOf(W, PaintMessages), C.AtOnce) << C.Why;
    Log().clear();
    Pump();
    EXPECT_EQ(MessagesOf(W, PaintMessages), C.AtLook) << C.Why;
  }
}

TEST_F(Painting, RedrawWindowReachesChildrenAsAsked) {
  struct TCase {
    const char* Why;
    DWORD ParentStyle;
    UINT Flags;
    Boolean ChildPaints;
  };
  // The middle two cases differ only in RDW_ALLCHILDREN, and the first and last only in
  // RDW_NOCHILDREN, so each pair isolates the effect of one flag.
  const TCase Cases[] = {
      {"by default down to a WS_CLIPCHILDREN window", 0, RDW_INVALIDATE, true},
      {"WS_CLIPCHILDREN stops it", WS_CLIPCHILDREN, RDW_INVALIDATE, false},
      {"RDW_ALLCHILDREN goes on", WS_CLIPCHILDREN, RDW_INVALIDATE | RDW_ALLCHILDREN, true},
      {"RDW_NOCHILDREN stops it", 0, RDW_INVALIDATE | RDW_NOCHILDREN, false},
  };
  for (const TCase& C : Cases) {
    TLogWindow Top(WS_POPUP | WS_VISIBLE | C.ParentStyle, nullptr, {0, 0, 40, 40});
    TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {5, 5, 15, 15});
    Pump();
    Log().clear();
    RedrawWindow(Top, nullptr, nullptr, C.Flags);
    Pump();
    EXPECT_EQ(MessagesOf(Child, {WM_PAINT}).size(), C.ChildPaints ? 1u : 0u) << C.Why;
    // The parent paints once in each case; a flag that also stopped the parent would otherwise
    // pass as one that merely stops the child.
    EXPECT_EQ(MessagesOf(Top, {WM_PAINT}).size(), 1u) << C.Why;
  }
}

TEST_F(Painting, RedrawSwitchedOffTakesNoInvalidationAndOnLeavesRepaintingToTheCaller) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  Log().clear();
  SendMessageW(W, WM_SETREDRAW, 0, 0);
  // This invalidation is dropped, not kept for later: after redraw is switched on again the pump
  // below finds no paint, and it takes a fresh InvalidateRect to get one.
  InvalidateRect(W, nullptr, true);
  Pump();
  SendMessageW(W, WM_SETREDRAW, 1, 0);
  Pump();
  EXPECT_TRUE(MessagesOf(W, {WM_PAINT}).empty()) << "nothing until invalidated";
  InvalidateRect(W, nullptr, true);
  Pump();
  EXPECT_EQ(MessagesOf(W, {WM_PAINT}).size(), 1u);
}

TEST_F(Painting, TheLookMakesPaintsAfterPostedMessagesAndBeforeTimersNeverPilingUp) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  // A handler that never validates is offered the paint again, with the timers in between.
  W.OnMessage([](HWND, TMessage& M) { return M.Msg == WM_PAINT; });
  Log().clear();
  // Two invalidations and a posted message, with the paint asked for first. The log must still
  // begin with WM_USER, and both invalidations must share one pending paint.
  InvalidateRect(W, nullptr, false);
  InvalidateRect(W, nullptr, false);
  PostMessageW(W, WM_USER, 0, 0);
  ASSERT_NE(SetTimer(W, 1, USER_TIMER_MINIMUM, nullptr), 0u);
  // Longer than the timer's period, so WM_TIMER is already due when the pump starts. Its place
  // after the paint then comes from the order of the look and not from the timer being late.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The handler leaves the window invalid, so a paint offered without end would run the pump up to
  // its limit of 50. A smaller result means the queue was reported empty before that.
  EXPECT_LT(Pump(50), 50) << "a drain loop ends";
  KillTimer(W, 1);
  // WM_TIMER shows up once although several periods have passed, and the unvalidated paint comes
  // once more after it.
  EXPECT_EQ(MessagesOf(W, {WM_USER, WM_PAINT, WM_TIMER}),
            (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER, WM_PAINT}));

  // WM_QUIT comes before the paint as well.
  W.OnMessage(nullptr);
  Log().clear();
  // The window is still invalid from the part above, so the quit message and a paint compete for
  // the next look.
  PostQuitMessage(3);
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(M.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(M.message, UINT(WM_PAINT));
  EXPECT_EQ(M.hwnd, W.Handle());
  // A thread-message filter never sees it; a filter of another window neither.
  InvalidateRect(W, nullptr, false);
  TLogWindow Other(WS_POPUP, nullptr, {0, 0, 5, 5});
  // A window handle of -1 asks for messages posted to the thread itself, with no window. A paint
  // belongs to a window and must not pass that filter.
  EXPECT_FALSE(PeekMessageW(&M, reinterpret_cast<HWND>(NativeInt(-1)), 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&M, Other, 0, 0, PM_NOREMOVE));
  // PM_NOREMOVE leaves things as they are. Validating the window is what withdraws the paint, as
  // the last look shows.
  EXPECT_TRUE(PeekMessageW(&M, W, 0, 0, PM_NOREMOVE));
  ValidateRect(W, nullptr);
  EXPECT_FALSE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Painting, AnInvalidationFromAnotherThreadWakesTheWaitingLoop) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  std::thread T([&] {
    // Gives the main thread time to block in GetMessageW, so that the invalidation has to wake a
    // waiting loop and is not simply found on entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    InvalidateRect(W, nullptr, false);
  });
  MSG M;
  ASSERT_EQ(GetMessageW(&M, nullptr, 0, 0), 1);
  T.join();
  EXPECT_EQ(M.message, UINT(WM_PAINT));
  EXPECT_EQ(M.hwnd, W.Handle());
  // The window has no handler of its own, so dispatching leads to default processing, which has to
  // validate; otherwise the loop would get the same paint again.
  DispatchMessageW(&M);
  RECT U;
  EXPECT_FALSE(GetUpdateRect(W, &U, false)) << "the default validated it";
}

TEST_F(Painting, AWaitForInputSeesAPendingPaint) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  // A timeout of 0 makes each wait a plain query. MWMO_INPUTAVAILABLE also counts input that an
  // earlier look has already seen, so this first answer means that no paint is pending at all.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, MWMO_INPUTAVAILABLE), DWORD(WAIT_TIMEOUT));
  InvalidateRect(W, nullptr, false);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, 0), WAIT_OBJECT_0)
      << "new since the last look";
  MSG M;
  // The filter lets only WM_USER through and the result does not matter. The look just marks the
  // pending paint as seen, so the wait with flags 0 times out next while the one with
  // MWMO_INPUTAVAILABLE still succeeds.
  PeekMessageW(&M, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // a look that leaves the paint
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0)
      << "still waiting";
  Pump();
}

TEST_F(Painting, InvalidatingDuringThePaintAsksForASecondPaint) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  Integer Paints = 0;
  W.OnMessage([&](HWND Wnd, TMessage& M) {
    if (M.Msg != WM_PAINT) return false;
    PAINTSTRUCT P;
    BeginPaint(Wnd, &P);
    // BeginPaint has already validated the window, so an invalidation made here is new, and
    // EndPaint must not wipe it out. The counter limits it to the first paint; without that, each
    // paint would ask for another.
    if (++Paints == 1) InvalidateRect(Wnd, nullptr, false);
    EndPaint(Wnd, &P);
    return true;
  });
  InvalidateRect(W, nullptr, false);
  Pump();
  EXPECT_EQ(Paints, 2);
}

TEST_F(Painting, BeginPaintErasesWithTheClassBrushAndTellsWhetherTheWindowErased) {
  struct TCase {
    const char* Why;
    Boolean Refuse;  // the window answers WM_ERASEBKGND with 0
    Boolean Erase;
    Boolean FErase;
    Cardinal Pixel;
  };
  // fErase tells the painter that erasing is still to be done. It is true only when an erase was
  // asked for and WM_ERASEBKGND was answered with 0; with no erase asked it stays false and the
  // old red remains.
  const TCase Cases[] = {
      {"erased by the default", false, true, false, Pixel(GetSysColor(COLOR_WINDOW))},
      {"refused", true, true, true, Pixel(Red)},
      {"no erase asked", false, false, false, Pixel(Red)},
  };
  for (const TCase& C : Cases) {
    TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20}, 0, true);
    // Lays down red first, so that a pixel the erase did not touch can be told from one filled
    // with the window colour.
    W.OnMessage(Filler(Red));
    Pump();
    Boolean FErase = false;
    W.OnMessage([&](HWND Wnd, TMessage& M) {
      // The comma expression stores the answer 0 and then returns true, which keeps default
      // processing from erasing after all.
      if (M.Msg == WM_ERASEBKGND && C.Refuse) return M.Result = 0, true;
      if (M.Msg != WM_PAINT) return false;
      PAINTSTRUCT P;
      // Nothing is drawn between BeginPaint and EndPaint, so the pixel checked later shows the
      // work of the erase alone.
      BeginPaint(Wnd, &P);
      FErase = P.fErase;
      EndPaint(Wnd, &P);
      return true;
    });
    InvalidateRect(W, nullptr, C.Erase);
    Pump();
    EXPECT_EQ(FErase, C.FErase) << C.Why;
    EXPECT_EQ(SurfacePixel(W, 3, 3), C.Pixel) << C.Why;
  }
}

TEST_F(Painting, WindowDCsDrawAtTheWindowsPlaceOnItsTopLevelSurface) {
  TLogWindow Top(WS_POPUP | WS_VISIBLE | WS_BORDER, nullptr, {0, 0, 40, 40});
  // The child is 20 by 20, and its client edge takes 2 pixels on each side, which leaves the 16 by
  // 16 client area expected from GetClipBox below.
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {10, 5, 30, 25}, WS_EX_CLIENTEDGE);
  Pump();
  HDC DC = GetDC(Child);
  ASSERT_NE(DC, nullptr);
  EXPECT_EQ(WindowFromDC(DC), Child.Handle());
  TBrush R(Red);
  // Reaches far beyond the child on each side, so the DC's clip alone decides where the red ends.
  RECT Big{-100, -100, 100, 100};
  FillRect(DC, &Big, R);
  RECT Box;
  GetClipBox(DC, &Box);
  EXPECT_EQ(Box, (RECT{0, 0, 16, 16})) << "the child's client area";
  POINT Org;
  // The DC is shifted to the window's place on the shared surface, but that shift must not show in
  // the origin a caller can read and change.
  GetWindowOrgEx(DC, &Org);
  EXPECT_EQ(Org.x, 0) << "the window's own origin is not the caller's";
  EXPECT_EQ(ReleaseDC(Child, DC), 1);
  // Border 1 of the top level, then the child at 10, 5 and its 2-pixel edge.
  EXPECT_EQ(SurfacePixel(Top, 13, 8), Pixel(Red));
  // In surface coordinates the client area starts at 1+10+2 = 13 across and 1+5+2 = 8 down, and it
  // is 16 wide, so it ends before 29. Column 12 is the child's edge and column 29 the first one
  // past the client area.
  EXPECT_EQ(SurfacePixel(Top, 12, 8), SurfacePixel(Top, 12, 20)) << "the edge stays";
  EXPECT_NE(SurfacePixel(Top, 12, 8), Pixel(Red));
  EXPECT_NE(SurfacePixel(Top, 29, 8), Pixel(Red));

  // The window DC holds the frame: WS_BORDER's line in COLOR_WINDOWFRAME after WM_NCPAINT.
  EXPECT_EQ(SurfacePixel(Top, 0, 0), Pixel(GetSysColor(COLOR_WINDOWFRAME)));
  // A window DC starts at the window's outer corner, so its 0,0 is the border pixel just checked;
  // the DC from GetDC starts inside the border.
  HDC Whole = GetWindowDC(Top);
  TBrush G(Green);
  RECT Corner{0, 0, 1, 1};
  FillRect(Whole, &Corner, G);
  ReleaseDC(Top, Whole);
  EXPECT_EQ(SurfacePixel(Top, 0, 0), Pixel(Green));
  // A DC given back twice, or to another window, is refused.
  HDC Again = GetDC(Top);
  // The refused release must leave the DC valid, since the next line still gives it back to its
  // right owner with success.
  EXPECT_EQ(ReleaseDC(Child, Again), 0);
  EXPECT_EQ(ReleaseDC(Top, Again), 1);
  EXPECT_EQ(ReleaseDC(Top, Again), 0);
}

TEST_F(Painting, GetDCExFlagsClipTheDC) {
  struct TCase {
    const char* Why;
    Integer Target;  // 0 the top-level window, 1 the lower child
    DWORD Flags;
    Boolean WithRegion;
    POINT Probe;  // on the top-level surface
    Cardinal Expected;
  };
  // The children overlap from 15,15 to 20,20. So 12,12 is Low alone, 17,17 is Low under High, and
  // 2,2 and 30,30 are bare parent inside and outside the 5 by 5 region.
  const TCase Cases[] = {
      {"the parent draws over its children", 0, DCX_CACHE, false, {12, 12}, Pixel(Red)},
      {"DCX_CLIPCHILDREN keeps it off", 0, DCX_CACHE | DCX_CLIPCHILDREN, false, {12, 12}, Pixel(Green)},
      {"a child draws over its higher sibling", 1, DCX_CACHE, false, {17, 17}, Pixel(Red)},
      {"DCX_CLIPSIBLINGS keeps it off", 1, DCX_CACHE | DCX_CLIPSIBLINGS, false, {17, 17}, Pixel(Blue)},
      {"DCX_INTERSECTRGN: inside the region", 0, DCX_CACHE | DCX_INTERSECTRGN, true, {2, 2}, Pixel(Red)},
      {"DCX_INTERSECTRGN: outside", 0, DCX_CACHE | DCX_INTERSECTRGN, true, {30, 30}, Pixel(Grey)},
      {"DCX_EXCLUDERGN: inside the region", 0, DCX_CACHE | DCX_EXCLUDERGN, true, {2, 2}, Pixel(Grey)},
      {"DCX_EXCLUDERGN: outside", 0, DCX_CACHE | DCX_EXCLUDERGN, true, {30, 30}, Pixel(Red)},
  };
  for (const TCase& C : Cases) {
    TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
    TLogWindow Low(WS_CHILD | WS_VISIBLE, Top, {10, 10, 20, 20});
    TLogWindow High(WS_CHILD | WS_VISIBLE, Top, {15, 15, 25, 25});
    Top.OnMessage(Filler(Grey));
    Low.OnMessage(Filler(Green));
    High.OnMessage(Filler(Blue));
    Pump();
    const HWND Target = C.Target == 0 ? Top.Handle() : Low.Handle();
    HRGN Rgn = C.WithRegion ? CreateRectRgn(0, 0, 5, 5) : nullptr;
    HDC DC = GetDCEx(Target, Rgn, C.Flags);
    ASSERT_NE(DC, nullptr) << C.Why;
    TBrush R(Red);
    // Counted from the target's own origin. For Low it starts at 10,10 on the surface and is cut
    // to Low's 10 by 10 pixels, which still include the probe at 17,17.
    RECT All{0, 0, 40, 40};
    FillRect(DC, &All, R);
    ReleaseDC(Target, DC);
    if (Rgn) DeleteObject(Rgn);
    EXPECT_EQ(SurfacePixel(Top, C.Probe.x, C.Probe.y), C.Expected) << C.Why;
  }
}

TEST_F(Painting, PrintingDrawsTheFrameTheClientAndTheChildrenIntoAnyDC) {
  TLogWindow Top(WS_POPUP | WS_BORDER, nullptr, {0, 0, 20, 20});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Top, {4, 4, 8, 8});
  // Builds a handler that draws only for WM_PRINTCLIENT and uses the DC handed over in WParam.
  // WM_PRINT falls through to default processing, which draws the frame and passes the request on
  // to the client area and the children.
  auto PrintFill = [](COLORREF C) {
    return [C](HWND Wnd, TMessage& M) {
      if (M.Msg != WM_PRINTCLIENT) return false;
      RECT R;
      GetClientRect(Wnd, &R);
      TBrush B(C);
      FillRect(reinterpret_cast<HDC>(M.WParam), &R, B);
      return true;
    };
  };
  Top.OnMessage(PrintFill(Red));
  Child.OnMessage(PrintFill(Blue));
  TSurface Memory(20, 20);
  Log().clear();
  // Top was created without WS_VISIBLE and prints all the same, because PRF_CHECKVISIBLE is not
  // among the flags; the second WM_PRINT below adds it.
  SendMessageW(Top, WM_PRINT, reinterpret_cast<WPARAM>(Memory.DC), PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN);
  EXPECT_EQ(PairsOf({WM_PRINT, WM_PRINTCLIENT}),
            (std::vector<std::pair<HWND, UINT>>{
                {Top, WM_PRINT}, {Top, WM_PRINTCLIENT}, {Child, WM_PRINT}, {Child, WM_PRINTCLIENT}}));
  EXPECT_EQ(GetPixel(Memory.DC, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  // The border shifts the client area by 1, so the child at 4 to 8 covers 5 to 9 in the memory
  // bitmap: 6,6 falls inside it and 9,9 just past its corner.
  EXPECT_EQ(GetPixel(Memory.DC, 2, 2), Red);
  EXPECT_EQ(GetPixel(Memory.DC, 6, 6), Blue) << "the child at its place inside the frame";
  EXPECT_EQ(GetPixel(Memory.DC, 9, 9), Red);
  // PRF_CHECKVISIBLE leaves a hidden window out.
  Log().clear();
  SendMessageW(Top, WM_PRINT, reinterpret_cast<WPARAM>(Memory.DC), PRF_CHECKVISIBLE | PRF_CLIENT);
  EXPECT_TRUE(MessagesOf(Top, {WM_PRINTCLIENT}).empty());
}

TEST_F(Painting, BufferedPaintCopiesThePaintedPixelsWithTheAlphaSet) {
  TSurface Target(10, 10);
  ASSERT_EQ(BufferedPaintInit(), S_OK);
  const RECT R{2, 2, 6, 6};
  HDC Buffer = nullptr;
  HPAINTBUFFER P = BeginBufferedPaint(Target.DC, &R, BPBF_TOPDOWNDIB, nullptr, &Buffer);
  ASSERT_NE(P, nullptr);
  TBrush B(Green);
  // The same coordinates as on the target: the buffer's DC is shifted so that callers draw as if
  // straight onto the target, although the buffer holds only the rectangle.
  RECT Fill{2, 2, 6, 6};
  FillRect(Buffer, &Fill, B);
  // GDI fills do not write a meaningful alpha byte, so alpha is set before the copy; a null
  // rectangle means the whole buffer.
  EXPECT_EQ(BufferedPaintSetAlpha(P, nullptr, 255), S_OK);
  EXPECT_EQ(EndBufferedPaint(P, true), S_OK);
  EXPECT_EQ(Target.Word(3, 3), 0xFF00FF00u) << "painted, alpha 255";
  EXPECT_EQ(Target.Word(1, 1), 0u) << "outside the rectangle";
  EXPECT_EQ(EndBufferedPaint(P, true), E_FAIL) << "ended";
  // No width, though 5 high. Buffer still holds the DC of the finished paint here, so the null
  // check after the call shows that a failed begin clears the output.
  const RECT Empty{3, 3, 3, 8};
  EXPECT_EQ(BeginBufferedPaint(Target.DC, &Empty, BPBF_TOPDOWNDIB, nullptr, &Buffer), nullptr);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(BufferedPaintUnInit(), S_OK);
}

TEST_F(Painting, AnEraseHandlerThatRaisesLeavesNoDCBehind) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
  Pump();
  W.OnMessage([](HWND, TMessage& M) {
    if (M.Msg == WM_ERASEBKGND) throw EInvalidOperation(u"no erase");
    return false;
  });
  InvalidateRect(W, nullptr, true);
  PAINTSTRUCT P;
  // The exception leaves through BeginPaint, so the caller never gets a DC to hand to EndPaint;
  // BeginPaint has to give it back itself on the way out.
  ExpectRaises<EInvalidOperation>([&] { BeginPaint(W, &P); }, u"no erase");
  // The erase is spent; the paint itself goes on at the next look, and the fixture counts the DCs.
  W.OnMessage(nullptr);
  Pump();
  RECT U;
  EXPECT_FALSE(GetUpdateRect(W, &U, false));
}

TEST_F(Painting, UpdateRegionsAnswerAndValidate) {
  TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 30, 30});
  Pump();
  const RECT A{0, 0, 10, 10}, Outside{25, 25, 90, 90};
  // Kept as two separate pieces: A and the part of Outside within the client area, 25,25 to 30,30.
  // Hence the box of the whole client area but a COMPLEXREGION, which becomes simple and then null
  // as each piece is validated.
  InvalidateRect(W, &A, false);
  InvalidateRect(W, &Outside, false);
  RECT U;
  ASSERT_TRUE(GetUpdateRect(W, &U, false));
  EXPECT_EQ(U, (RECT{0, 0, 30, 30})) << "held to the client area";
  // GetUpdateRgn writes into a region that must already exist, so an empty one is made first and
  // reused for the three answers.
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(W, Rgn, false), COMPLEXREGION);
  ValidateRect(W, &Outside);
  EXPECT_EQ(GetUpdateRgn(W, Rgn, false), SIMPLEREGION);
  HRGN Part = CreateRectRgn(0, 0, 10, 10);
  ValidateRgn(W, Part);
  EXPECT_EQ(GetUpdateRgn(W, Rgn, false), NULLREGION);
  DeleteObject(Part);
  DeleteObject(Rgn);
  // A hidden window takes no invalidation.
  TLogWindow Hidden(WS_POPUP, nullptr, {0, 0, 10, 10});
  InvalidateRect(Hidden, nullptr, true);
  EXPECT_FALSE(GetUpdateRect(Hidden, nullptr, false));
  // Cleared so that the error read below must come from the refused call and not from an earlier
  // one.
  SetLastError(0);
  EXPECT_FALSE(InvalidateRect(reinterpret_cast<HWND>(NativeUInt(0x7777)), nullptr, false));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Painting, WindowsDestroyedWhilePaintingAreSkippedByTheStepsAfter) {
  {
    // In its own WM_PAINT, between BeginPaint and EndPaint.
    TLogWindow W(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
    W.OnMessage([](HWND Wnd, TMessage& M) {
      if (M.Msg != WM_PAINT) return false;
      PAINTSTRUCT P;
      BeginPaint(Wnd, &P);
      DestroyWindow(Wnd);
      // The handle in P no longer names a window at this point, yet EndPaint must still succeed,
      // or the DC taken by BeginPaint would stay out.
      EXPECT_TRUE(EndPaint(Wnd, &P)) << "the DC still goes back";
      return true;
    });
    Pump();
    EXPECT_FALSE(IsWindow(W));
  }
  {
    // A parent destroyed while its children paint: the other children are not painted.
    TLogWindow Top(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 40, 40});
    TLogWindow A(WS_CHILD | WS_VISIBLE, Top, {0, 0, 10, 10});
    TLogWindow B(WS_CHILD | WS_VISIBLE, Top, {10, 0, 20, 10});
    // A is the lower child and paints before B, so Top goes away, together with both children,
    // while B's paint is still to come. Returning false then sends the message on to default
    // processing for a window that no longer exists.
    A.OnMessage([&](HWND, TMessage& M) {
      if (M.Msg == WM_PAINT) DestroyWindow(Top);
      return false;
    });
    // There is no pump before this: the paints due from creation are the ones that drive the
    // scene.
    Log().clear();
    Pump();
    EXPECT_FALSE(IsWindow(Top));
    EXPECT_TRUE(MessagesOf(B, {WM_PAINT}).empty());
  }
}

}  // namespace
