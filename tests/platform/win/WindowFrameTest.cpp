// The frame DefWindowProcW gives captioned and framed top-level windows, on the headless back end
// (which hands no move to a window manager, so our own loops run): its sizes at 96 and 144 DPI,
// the hit test, the caption buttons, the move and size loop by injected input, the system menu,
// the DWM attributes, and the frame's look against its golden images.
#include "WindowTestSupport.h"

#include "platform/backend/GoldenSceneTestSupport.h"
#include "platform/win/Dwm.h"
#include "platform/win/Input.h"
#include "platform/win/SystemSettings.h"

using namespace wintest;

namespace {

constexpr DWORD Framed = WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD Dialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD Tool = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;

std::vector<WPARAM> Commands(HWND Wnd) {
  std::vector<WPARAM> R;
  for (const TLogged& L : Logged(WM_SYSCOMMAND, Wnd))
    R.push_back(L.W);
  return R;
}

// The pointer moves there at once for the input queued after it (a button takes the pointer's
// place when it is queued), its move queued as a device's.
void MovePointer(Integer X, Integer Y) {
  SetCursorPos(X, Y);
}

// From a fresh log, the button pressed on the caption of the window at {40, 30, 340, 230} and
// the pointer dragged to (X, 60): the move loop starts.
void PressCaptionAndDragTo(Integer X) {
  TranslatePump();
  Log().clear();
  MovePointer(150, 40);
  Headless::Button(0, true);
  MovePointer(X, 60);
}

RECT WindowRectOf(HWND Wnd) {
  RECT R{};
  GetWindowRect(Wnd, &R);
  return R;
}

// The client rectangle in window coordinates.
RECT ClientInWindow(HWND Wnd) {
  RECT C{}, W = WindowRectOf(Wnd);
  GetClientRect(Wnd, &C);
  POINT O{0, 0};
  ClientToScreen(Wnd, &O);
  return {O.x - W.left, O.y - W.top, O.x - W.left + C.right, O.y - W.top + C.bottom};
}

void ExpectRect(const RECT& R, const RECT& Expected) {
  EXPECT_EQ(R.left, Expected.left);
  EXPECT_EQ(R.top, Expected.top);
  EXPECT_EQ(R.right, Expected.right);
  EXPECT_EQ(R.bottom, Expected.bottom);
}

Cardinal ScreenPixel(Integer X, Integer Y) {
  const Headless::TImage I = Headless::Screenshot({X, Y, X + 1, Y + 1});
  return I.Pixels.empty() ? 0 : Cardinal(I.Pixels[0]) & 0xFFFFFFu;
}

class WindowFrame : public PointerAwayWindowCore {
 protected:
  void SetUp() override {
    PointerAwayWindowCore::SetUp();
    SetScreenSurface(640, 400, 96);
  }
  void TearDown() override {
    PointerAwayWindowCore::TearDown();
    ExpectNoKeyDown();
  }
  // A left press and release at a screen point, each turned into its message.
  static void ClickAt(Integer X, Integer Y) {
    MovePointer(X, Y);
    Headless::Button(0, true);
    Headless::Button(0, false);
    TranslatePump();
  }
  static void Press(UINT Key) {
    Headless::Key(Key, true);
    Headless::Key(Key, false);
  }
};

// ---------------------------------------------------------------------------------------------
// Sizes

TEST_F(WindowFrame, MetricsAndTheClientAreaFollowTheDpiForEveryKindOfFrame) {
  struct TMetric {
    Integer Index, At96, At144;
  };
  const TMetric Metrics[] = {{SM_CYCAPTION, 23, 35}, {SM_CYSMCAPTION, 19, 29}, {SM_CXSIZEFRAME, 4, 6},
                             {SM_CYSIZEFRAME, 4, 6}, {SM_CXFIXEDFRAME, 3, 5},  {SM_CXSIZE, 36, 54},
                             {SM_CXSMSIZE, 24, 36}};
  for (const TMetric& M : Metrics) {
    SCOPED_TRACE(M.Index);
    EXPECT_EQ(GetSystemMetricsForDpi(M.Index, 96), M.At96);
    EXPECT_EQ(GetSystemMetricsForDpi(M.Index, 144), M.At144);
  }

  struct TCase {
    const char* Name;
    DWORD Style, ExStyle;
    RECT At96, At144;  // the client rectangle of a 300 x 200 window, in window coordinates
  };
  const TCase Cases[] = {
      {"sizeable", Framed, 0, {4, 27, 296, 196}, {6, 41, 294, 194}},
      {"dialog", Dialog, 0, {3, 26, 297, 197}, {5, 40, 295, 195}},
      {"tool", Tool, WS_EX_TOOLWINDOW, {4, 23, 296, 196}, {6, 35, 294, 194}},
      {"sizing frame alone", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 0, {4, 4, 296, 196}, {6, 6, 294, 194}},
      {"border alone", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, {1, 1, 299, 199}, {1, 1, 299, 199}},
      {"client edge", Framed, WS_EX_CLIENTEDGE, {6, 29, 294, 194}, {8, 43, 292, 192}},
  };
  for (const Integer Dpi : {96, 144}) {
    SetScreenSurface(640, 400, Dpi);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(Dpi));
      TLogWindow W(C.Style, nullptr, {20, 20, 320, 220}, C.ExStyle);
      ExpectRect(ClientInWindow(W), Dpi == 96 ? C.At96 : C.At144);
      // AdjustWindowRectExForDpi gives the window back from its client rectangle.
      RECT Back = Dpi == 96 ? C.At96 : C.At144;
      ASSERT_TRUE(AdjustWindowRectExForDpi(&Back, C.Style, false, C.ExStyle, UINT(Dpi)));
      ExpectRect(Back, {0, 0, 300, 200});
    }
  }
  // A child window's caption style gets no frame of ours: its border alone.
  SetScreenSurface(640, 400, 96);
  TLogWindow Parent(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 200});
  TLogWindow Child(WS_CHILD | WS_VISIBLE | WS_CAPTION, Parent, {10, 10, 110, 60});
  ExpectRect(ClientInWindow(Child), {1, 1, 99, 49});
}

TEST_F(WindowFrame, AMaximisedWindowKeepsItsCaptionAndLosesItsSizingBorders) {
  TLogWindow W(Framed, nullptr, {20, 20, 320, 220});
  ShowWindow(W, SW_MAXIMIZE);
  const RECT R = WindowRectOf(W);
  ExpectRect(ClientInWindow(W), {0, 23, R.right - R.left, R.bottom - R.top});
  // No sizing there; the system menu's place reaches the window's edge.
  EXPECT_EQ(SendMessageW(W, WM_NCHITTEST, 0, MAKELPARAM(R.left + 2, R.top + 10)), HTSYSMENU);
  EXPECT_EQ(SendMessageW(W, WM_NCHITTEST, 0, MAKELPARAM(R.right - 1, R.bottom - 1)), HTCLIENT);
  // Its maximise button restores; a move does not start.
  Log().clear();
  SendMessageW(W, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_TRUE(MessagesOf(W, {WM_ENTERSIZEMOVE}).empty());
  ShowWindow(W, SW_RESTORE);
  ExpectRect(ClientInWindow(W), {4, 27, 296, 196});
}

// ---------------------------------------------------------------------------------------------
// Hit test

TEST_F(WindowFrame, TheHitTestFindsCaptionButtonsBordersAndCornersAtBothDpis) {
  struct TCase {
    POINT P;  // in window coordinates
    LRESULT At96, At144;
  };
  // A sizeable 300 x 200 window: at 96 DPI borders of 4, a caption of 23 and buttons 36 wide; at
  // 144 DPI 6, 35 and 54. Corners reach 8 (12) beyond the border.
  const TCase Sizeable[] = {
      {{100, 15}, HTCAPTION, HTCAPTION},
      {{278, 15}, HTCLOSE, HTCLOSE},
      {{242, 15}, HTMAXBUTTON, HTCLOSE},
      {{206, 15}, HTMINBUTTON, HTMAXBUTTON},
      {{159, 20}, HTCAPTION, HTMINBUTTON},
      {{10, 15}, HTSYSMENU, HTSYSMENU},
      {{30, 15}, HTCAPTION, HTSYSMENU},
      {{2, 100}, HTLEFT, HTLEFT},
      {{297, 100}, HTRIGHT, HTRIGHT},
      {{150, 1}, HTTOP, HTTOP},
      {{150, 198}, HTBOTTOM, HTBOTTOM},
      {{0, 0}, HTTOPLEFT, HTTOPLEFT},
      {{10, 2}, HTTOPLEFT, HTTOPLEFT},
      {{2, 10}, HTTOPLEFT, HTTOPLEFT},
      {{14, 1}, HTTOP, HTTOPLEFT},
      {{299, 0}, HTTOPRIGHT, HTTOPRIGHT},
      {{290, 2}, HTTOPRIGHT, HTTOPRIGHT},
      {{0, 199}, HTBOTTOMLEFT, HTBOTTOMLEFT},
      {{299, 199}, HTBOTTOMRIGHT, HTBOTTOMRIGHT},
      {{298, 185}, HTRIGHT, HTBOTTOMRIGHT},
      {{150, 100}, HTCLIENT, HTCLIENT},
      {{4, 27}, HTCLIENT, HTLEFT},
      {{6, 41}, HTCLIENT, HTCLIENT},
      {{3, 30}, HTLEFT, HTLEFT},
      {{-1, 50}, HTNOWHERE, HTNOWHERE},
      {{300, 50}, HTNOWHERE, HTNOWHERE},
  };
  // A dialog frame of 3 (5) has no sizing and no minimise or maximise button.
  const TCase DialogCases[] = {
      {{1, 50}, HTBORDER, HTBORDER},  {{100, 0}, HTBORDER, HTBORDER},  {{0, 0}, HTBORDER, HTBORDER},
      {{180, 15}, HTCLOSE, HTCLOSE},  {{145, 15}, HTCAPTION, HTCLOSE}, {{120, 20}, HTCAPTION, HTCAPTION},
      {{4, 15}, HTSYSMENU, HTBORDER},
  };
  // A tool window closes only, and has no system menu's place.
  const TCase ToolCases[] = {
      {{10, 12}, HTCAPTION, HTCAPTION}, {{185, 12}, HTCLOSE, HTCLOSE},
      {{160, 12}, HTCAPTION, HTCLOSE},  {{140, 12}, HTCAPTION, HTCAPTION},
      {{100, 30}, HTCLIENT, HTCAPTION}, {{199, 99}, HTBOTTOMRIGHT, HTBOTTOMRIGHT},
  };
  struct TKind {
    const char* Name;
    DWORD Style, ExStyle;
    Integer Width, Height;
    const TCase* Cases;
    size_t Count;
  };
  const TKind Kinds[] = {{"sizeable", Framed, 0, 300, 200, Sizeable, std::size(Sizeable)},
                         {"dialog", Dialog, 0, 200, 100, DialogCases, std::size(DialogCases)},
                         {"tool", Tool, WS_EX_TOOLWINDOW, 200, 100, ToolCases, std::size(ToolCases)}};
  for (const Integer Dpi : {96, 144}) {
    SetScreenSurface(640, 400, Dpi);
    for (const TKind& K : Kinds) {
      TLogWindow W(K.Style, nullptr, {40, 30, 40 + K.Width, 30 + K.Height}, K.ExStyle);
      for (size_t I = 0; I < K.Count; ++I) {
        const TCase& C = K.Cases[I];
        SCOPED_TRACE(std::string(K.Name) + " at " + std::to_string(Dpi) + ": " + std::to_string(C.P.x) +
                     ", " + std::to_string(C.P.y));
        EXPECT_EQ(SendMessageW(W, WM_NCHITTEST, 0, MAKELPARAM(40 + C.P.x, 30 + C.P.y)),
                  Dpi == 96 ? C.At96 : C.At144);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Caption buttons

TEST_F(WindowFrame, AButtonReleasedOverItGivesItsCommandAndOneLeftOrEscapedGivesNone) {
  // Window (40, 30)-(340, 230) at 96 DPI: close at x 300..336, maximise 264..300, minimise
  // 228..264, all at y 34..57.
  struct TCase {
    const char* Name;
    POINT Press, Release;
    Boolean Escape;
    std::vector<WPARAM> Expected;
  };
  const TCase Cases[] = {
      {"minimise", {245, 45}, {246, 46}, false, {SC_MINIMIZE}},
      {"maximise", {280, 45}, {280, 45}, false, {SC_MAXIMIZE}},
      {"close", {318, 45}, {318, 45}, false, {SC_CLOSE}},
      {"left for another button", {318, 45}, {280, 45}, false, {}},
      {"left for the client area", {280, 45}, {280, 120}, false, {}},
      {"escaped", {318, 45}, {318, 45}, true, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    TranslatePump();
    Log().clear();
    MovePointer(C.Press.x, C.Press.y);
    Headless::Button(0, true);
    MovePointer(C.Release.x, C.Release.y);
    if (C.Escape) Press(VK_ESCAPE);
    Headless::Button(0, false);
    TranslatePump();
    EXPECT_EQ(Commands(W), C.Expected);
    EXPECT_EQ(GetCapture(), nullptr);
    if (C.Expected == std::vector<WPARAM>{SC_CLOSE}) {
      EXPECT_FALSE(IsWindow(W));
    }
    if (C.Expected == std::vector<WPARAM>{SC_MAXIMIZE}) {
      EXPECT_TRUE(IsZoomed(W));
      // Maximised, the same button restores.
      const RECT R = WindowRectOf(W);
      Log().clear();
      ClickAt(R.right - 36 - 18, R.top + 10);
      EXPECT_EQ(Commands(W), std::vector<WPARAM>{SC_RESTORE});
      EXPECT_FALSE(IsZoomed(W));
    }
  }
}

TEST_F(WindowFrame, AHeldButtonLooksPressedWhileThePointerIsOverIt) {
  TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
  SendMessageW(W, WM_NCACTIVATE, 1, 0);
  TranslatePump();
  // Inside the tracking loop: a posted message looks at the pressed button and moves the pointer
  // off it; the paint that comes after the move looks again and lets go.
  std::vector<Cardinal> Seen;
  Boolean Painted = false;
  W.OnMessage([&](HWND, TMessage& M) {
    if (M.Msg == WM_NCLBUTTONDOWN) PostMessageW(W, WM_APP, 0, 0);
    if (M.Msg == WM_APP) {
      Seen.push_back(ScreenPixel(302, 36));  // inside the close button, off its glyph
      MovePointer(200, 150);
      InvalidateRect(W, nullptr, true);
      return true;
    }
    if (M.Msg == WM_PAINT && !Painted && !Seen.empty()) {
      Painted = true;
      Seen.push_back(ScreenPixel(302, 36));
      Headless::Button(0, false);
    }
    return false;
  });
  const Cardinal Idle = ScreenPixel(302, 36);
  MovePointer(318, 45);
  Headless::Button(0, true);
  TranslatePump();
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Idle, Pixel(RGB(255, 255, 255)));
  EXPECT_EQ(Seen[0], Pixel(RGB(241, 112, 122)));  // pressed
  EXPECT_EQ(Seen[1], Pixel(RGB(232, 17, 35)));    // held, the pointer off it
  EXPECT_TRUE(Commands(W).empty());
  EXPECT_EQ(ScreenPixel(302, 36), Idle);
}

TEST_F(WindowFrame, DoubleClicksOnTheCaptionMaximiseAndRestoreAndOnTheMenuPlaceClose) {
  auto DoubleClick = [](Integer X, Integer Y) {
    MovePointer(X, Y);
    for (Integer I = 0; I < 2; ++I) {
      Headless::Button(0, true);
      Headless::Button(0, false);
    }
    TranslatePump();
  };
  TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
  TranslatePump();
  Log().clear();
  DoubleClick(150, 40);
  EXPECT_TRUE(IsZoomed(W));
  DoubleClick(150, 10);
  EXPECT_FALSE(IsZoomed(W));
  EXPECT_EQ(Commands(W),
            (std::vector<WPARAM>{SC_MOVE | HTCAPTION, SC_MAXIMIZE, SC_MOVE | HTCAPTION, SC_RESTORE}));
  // Without a maximise box the caption's double click does nothing.
  TLogWindow D(Dialog, nullptr, {360, 30, 560, 130});
  TranslatePump();
  Log().clear();
  DoubleClick(450, 40);
  EXPECT_EQ(Commands(D), std::vector<WPARAM>{SC_MOVE | HTCAPTION});
  // The system menu's place: its own press opens the menu (here taken by the window), the
  // double click closes.
  D.OnMessage(
      [](HWND, TMessage& M) { return M.Msg == WM_SYSCOMMAND && (M.WParam & 0xFFF0) == SC_MOUSEMENU; });
  Log().clear();
  DoubleClick(370, 40);
  EXPECT_EQ(Commands(D), (std::vector<WPARAM>{SC_MOUSEMENU, SC_CLOSE}));
  EXPECT_FALSE(IsWindow(D));
}

// ---------------------------------------------------------------------------------------------
// The move and size loop

TEST_F(WindowFrame, ACaptionDragMovesTheWindowThroughOurLoopAndEscapePutsItBack) {
  for (const Boolean Escape : {false, true}) {
    SCOPED_TRACE(Escape ? "escaped" : "released");
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    std::vector<RECT> Moving;
    W.OnMessage([&](HWND, TMessage& M) {
      if (M.Msg != WM_MOVING) return false;
      auto* R = reinterpret_cast<RECT*>(M.LParam);
      Moving.push_back(*R);
      R->left -= R->left % 10;  // the handler's change is what the window gets
      return true;
    });
    PressCaptionAndDragTo(173);
    // Between the moves (which would pile up into one) a key the loop passes over, or Escape.
    Press(Escape ? VK_ESCAPE : VK_SHIFT);
    MovePointer(195, 80);
    Headless::Button(0, false);
    TranslatePump();
    EXPECT_EQ(GetCapture(), nullptr);
    // From the loop's start (the press's activation moved the window up first).
    std::vector<UINT> Bracket =
        MessagesOf(W, {WM_ENTERSIZEMOVE, WM_MOVING, WM_WINDOWPOSCHANGED, WM_EXITSIZEMOVE});
    Bracket.erase(Bracket.begin(), std::find(Bracket.begin(), Bracket.end(), WM_ENTERSIZEMOVE));
    const RECT R = WindowRectOf(W);
    if (!Escape) {
      EXPECT_EQ(Bracket, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_WINDOWPOSCHANGED, WM_MOVING,
                                            WM_WINDOWPOSCHANGED, WM_EXITSIZEMOVE}));
      ASSERT_EQ(Moving.size(), 2u);
      ExpectRect(Moving[0], {63, 50, 363, 250});
      ExpectRect(Moving[1], {85, 70, 385, 270});
      ExpectRect(R, {80, 70, 380, 270});
    } else {
      EXPECT_EQ(Bracket, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_WINDOWPOSCHANGED,
                                            WM_WINDOWPOSCHANGED, WM_EXITSIZEMOVE}));
      ExpectRect(R, {40, 30, 340, 230});
    }
  }
}

TEST_F(WindowFrame, SizingKeepsTheOppositeSidesAndTheTrackSizes) {
  struct TCase {
    const char* Name;
    POINT Press;  // on the border of (40, 30)-(340, 230)
    POINT To;
    WPARAM Side;
    RECT Expected;
  };
  // The window allows 150 x 100 to 400 x 260.
  const TCase Cases[] = {
      {"bottom right larger", {339, 229}, {379, 259}, WMSZ_BOTTOMRIGHT, {40, 30, 380, 260}},
      {"bottom right past the largest", {339, 229}, {539, 329}, WMSZ_BOTTOMRIGHT, {40, 30, 440, 290}},
      {"left past the smallest", {41, 130}, {301, 130}, WMSZ_LEFT, {190, 30, 340, 230}},
      {"top left", {40, 30}, {60, 70}, WMSZ_TOPLEFT, {60, 70, 340, 230}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    std::vector<WPARAM> Sides;
    W.OnMessage([&](HWND, TMessage& M) {
      if (M.Msg == WM_SIZING) Sides.push_back(M.WParam);
      if (M.Msg != WM_GETMINMAXINFO) return false;
      auto* Info = reinterpret_cast<MINMAXINFO*>(M.LParam);
      Info->ptMinTrackSize = {150, 100};
      Info->ptMaxTrackSize = {400, 260};
      return true;
    });
    TranslatePump();
    MovePointer(C.Press.x, C.Press.y);
    Headless::Button(0, true);
    MovePointer(C.To.x, C.To.y);
    Headless::Button(0, false);
    TranslatePump();
    ExpectRect(WindowRectOf(W), C.Expected);
    ASSERT_FALSE(Sides.empty());
    EXPECT_EQ(Sides.front(), C.Side);
    // The client area follows the new size.
    const RECT Client = ClientInWindow(W);
    EXPECT_EQ(Client.right, C.Expected.right - C.Expected.left - 4);
  }
}

TEST_F(WindowFrame, TheKeyboardMovesAndSizesFromTheSystemMenusCommands) {
  struct TCase {
    const char* Name;
    WPARAM Command;
    std::vector<UINT> Keys;
    RECT Expected;
  };
  const TCase Cases[] = {
      {"move", SC_MOVE, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, {56, 38, 356, 238}},
      {"move escaped", SC_MOVE, {VK_LEFT, VK_UP, VK_ESCAPE}, {40, 30, 340, 230}},
      {"size by the first arrow's side",
       SC_SIZE,
       {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN},
       {40, 30, 356, 230}},
      {"size from the left", SC_SIZE, {VK_LEFT, VK_LEFT, VK_RETURN}, {24, 30, 340, 230}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    SetForegroundWindow(W);
    TranslatePump();
    Log().clear();
    for (UINT K : C.Keys)
      Press(K);
    SendMessageW(W, WM_SYSCOMMAND, C.Command, 0);
    TranslatePump();
    ExpectRect(WindowRectOf(W), C.Expected);
    EXPECT_EQ(MessagesOf(W, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(WindowFrame, QuitOrLostCaptureInTheLoopEndItInOrder) {
  struct TCase {
    const char* Name;
    Boolean Quit;
    RECT Expected;
  };
  // WM_QUIT ends the loop where the window is and reaches the loop outside; capture taken away
  // puts the window back.
  const TCase Cases[] = {{"quit", true, {60, 50, 360, 250}}, {"capture lost", false, {40, 30, 340, 230}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    Boolean Done = false;
    W.OnMessage([&](HWND, TMessage& M) {
      if (M.Msg == WM_MOVING && !Done) {
        Done = true;
        if (C.Quit)
          PostQuitMessage(7);
        else
          ReleaseCapture();
      }
      return false;
    });
    PressCaptionAndDragTo(170);
    MSG M;
    Integer Quits = 0;
    WPARAM Code = 0;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      if (M.message == WM_QUIT) {
        ++Quits;
        Code = M.wParam;
        break;
      }
      DispatchMessageW(&M);
    }
    EXPECT_EQ(Quits, C.Quit ? 1 : 0);
    if (C.Quit) {
      EXPECT_EQ(Code, 7u);
    }
    EXPECT_EQ(MessagesOf(W, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
    ExpectRect(WindowRectOf(W), C.Expected);
    EXPECT_EQ(GetCapture(), nullptr);
    W.OnMessage(nullptr);
    Headless::Button(0, false);
    TranslatePump();
  }
}

// ---------------------------------------------------------------------------------------------
// The system menu and the menu keys

TEST_F(WindowFrame, AltSpaceOpensTheSystemMenuWhoseKeysChooseAnEnabledCommand) {
  struct TCase {
    const char* Name;
    std::vector<UINT> Keys;  // after Alt+Space
    std::vector<WPARAM> Expected;
  };
  // A restored window: Restore is disabled, Move is selected first.
  const TCase Cases[] = {
      {"down twice then enter", {VK_DOWN, VK_DOWN, VK_RETURN}, {SC_KEYMENU, SC_MINIMIZE}},
      {"up wraps past the disabled restore", {VK_UP, VK_UP, VK_RETURN}, {SC_KEYMENU, SC_MAXIMIZE}},
      {"an underlined letter", {'X'}, {SC_KEYMENU, SC_MAXIMIZE}},
      {"a disabled item's letter, then escape", {'R', VK_ESCAPE}, {SC_KEYMENU}},
      {"close", {'C'}, {SC_KEYMENU, SC_CLOSE}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    SetForegroundWindow(W);
    TranslatePump();
    Log().clear();
    Headless::Key(VK_MENU, true);
    Press(VK_SPACE);
    Headless::Key(VK_MENU, false);
    for (UINT K : C.Keys)
      Press(K);
    TranslatePump();
    EXPECT_EQ(Commands(W), C.Expected);
    const std::vector<TLogged> KeyMenu = Logged(WM_SYSCOMMAND, W);
    ASSERT_FALSE(KeyMenu.empty());
    EXPECT_EQ(KeyMenu[0].L, LPARAM(u' '));
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(WindowFrame, APressOnTheMenuPlaceOpensTheMenuForAClickOfItsItemsOrOutside) {
  // The menu opens under the system menu's place, at (44, 57): items 22 high after a margin of 3.
  struct TCase {
    const char* Name;
    POINT Click;
    std::vector<WPARAM> Expected;
  };
  const TCase Cases[] = {
      {"move", {100, 57 + 3 + 22 + 10}, {SC_MOUSEMENU, SC_MOVE}},
      {"close", {100, 57 + 3 + 5 * 22 + 10}, {SC_MOUSEMENU, SC_CLOSE}},
      {"disabled restore", {100, 57 + 3 + 10}, {SC_MOUSEMENU}},
      {"outside", {500, 300}, {SC_MOUSEMENU}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    W.OnMessage([](HWND, TMessage& M) {
      // The keyboard move the menu's Move starts ends at once.
      if (M.Msg == WM_ENTERSIZEMOVE) Press(VK_RETURN);
      return false;
    });
    TranslatePump();
    Log().clear();
    MovePointer(50, 40);
    Headless::Button(0, true);
    Headless::Button(0, false);
    MovePointer(C.Click.x, C.Click.y);
    Headless::Button(0, true);
    Headless::Button(0, false);
    if (C.Expected.size() == 1 && C.Click.x == 100) Press(VK_ESCAPE);  // the disabled item keeps it open
    TranslatePump();
    EXPECT_EQ(Commands(W), C.Expected);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(WindowFrame, AltAloneAndF10AskForTheMenuBarWhoseDefaultDoesNothing) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<UINT, Boolean>> Keys;
    Integer KeyMenus;
  };
  const TCase Cases[] = {
      {"alt alone", {{VK_MENU, true}, {VK_MENU, false}}, 1},
      {"f10", {{VK_F10, true}, {VK_F10, false}}, 1},
      {"alt with another key", {{VK_MENU, true}, {'A', true}, {'A', false}, {VK_MENU, false}}, 0},
      {"shift f10, the context menu",
       {{VK_SHIFT, true}, {VK_F10, true}, {VK_F10, false}, {VK_SHIFT, false}},
       0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
    SetForegroundWindow(W);
    TranslatePump();
    Log().clear();
    for (const auto& [Key, Down] : C.Keys)
      Headless::Key(Key, Down);
    TranslatePump();
    const std::vector<TLogged> Sys = Logged(WM_SYSCOMMAND, W);
    ASSERT_EQ(Integer(Sys.size()), C.KeyMenus);
    for (const TLogged& L : Sys) {
      EXPECT_EQ(L.W, SC_KEYMENU);
      EXPECT_EQ(L.L, 0);
    }
    ExpectRect(WindowRectOf(W), {40, 30, 340, 230});
  }
}

// ---------------------------------------------------------------------------------------------
// Activation and the DWM attributes

TEST_F(WindowFrame, ActivationAndTheDarkAttributeRepaintTheFrame) {
  TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
  TranslatePump();
  const Integer X = 40 + 150, Y = 30 + 10;  // on the caption, away from its text
  struct TStep {
    const char* Name;
    WPARAM Active;
    DWORD Dark;
    COLORREF Fill;
  };
  const TStep Steps[] = {
      {"active light", 1, 0, RGB(255, 255, 255)},
      {"inactive light", 0, 0, RGB(243, 243, 243)},
      {"kept active by a popup", WPARAM(-1), 0, RGB(255, 255, 255)},
      {"active dark", 1, 1, RGB(32, 32, 32)},
      {"inactive dark", 0, 1, RGB(43, 43, 43)},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Name);
    EXPECT_EQ(DwmSetWindowAttribute(W, DWMWA_USE_IMMERSIVE_DARK_MODE, &S.Dark, sizeof S.Dark), S_OK);
    EXPECT_EQ(SendMessageW(W, WM_NCACTIVATE, S.Active, 0), 1);
    EXPECT_EQ(ScreenPixel(X, Y), Pixel(S.Fill));
    DWORD Back = 7;
    EXPECT_EQ(DwmGetWindowAttribute(W, DWMWA_USE_IMMERSIVE_DARK_MODE, &Back, sizeof Back), S_OK);
    EXPECT_EQ(Back, S.Dark);
  }
}

TEST_F(WindowFrame, TheDwmAttributesAreKeptAndBadCallsAreRefused) {
  TLogWindow W(Framed, nullptr, {40, 30, 340, 230});
  DWORD Corner = DWMWCP_DONOTROUND, Back = 0;
  EXPECT_EQ(DwmSetWindowAttribute(W, DWMWA_WINDOW_CORNER_PREFERENCE, &Corner, sizeof Corner), S_OK);
  EXPECT_EQ(DwmGetWindowAttribute(W, DWMWA_WINDOW_CORNER_PREFERENCE, &Back, sizeof Back), S_OK);
  EXPECT_EQ(Back, DWMWCP_DONOTROUND);

  const DWORD Value = 1, TooFar = 4;
  const Word Short = 1;
  struct TCase {
    const char* Name;
    HWND Wnd;
    DWORD Attribute;
    const void* Value;
    DWORD Size;
    HRESULT Expected;
  };
  const TCase Cases[] = {
      {"no window", reinterpret_cast<HWND>(NativeUInt(0x7FFF0)), DWMWA_USE_IMMERSIVE_DARK_MODE, &Value, 4,
       E_HANDLE},
      {"short value", W, DWMWA_USE_IMMERSIVE_DARK_MODE, &Short, 2, E_INVALIDARG},
      {"nil value", W, DWMWA_USE_IMMERSIVE_DARK_MODE, nullptr, 4, E_INVALIDARG},
      {"unknown attribute", W, 99, &Value, 4, E_INVALIDARG},
      {"corner out of range", W, DWMWA_WINDOW_CORNER_PREFERENCE, &TooFar, 4, E_INVALIDARG},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DwmSetWindowAttribute(C.Wnd, C.Attribute, C.Value, C.Size), C.Expected);
    if (C.Attribute != DWMWA_WINDOW_CORNER_PREFERENCE) {
      DWORD Out = 0;
      EXPECT_EQ(DwmGetWindowAttribute(C.Wnd, C.Attribute, C.Value ? &Out : nullptr, C.Size), C.Expected);
    }
  }
  // Nothing refused changed what was kept.
  EXPECT_EQ(DwmGetWindowAttribute(W, DWMWA_WINDOW_CORNER_PREFERENCE, &Back, sizeof Back), S_OK);
  EXPECT_EQ(Back, DWMWCP_DONOTROUND);
  EXPECT_EQ(DwmGetWindowAttribute(W, DWMWA_USE_IMMERSIVE_DARK_MODE, &Back, sizeof Back), S_OK);
  EXPECT_EQ(Back, 0u);
}

// ---------------------------------------------------------------------------------------------
// The frame's look

TEST_F(WindowFrame, TheFramesLightDarkInactiveAndToolMatchTheirGoldenImage) {
  SetScreenSurface(540, 290, 96);
  TLogWindow Active(Framed, nullptr, {10, 10, 260, 130}, 0, true);
  TLogWindow Inactive(Framed, nullptr, {280, 10, 530, 130}, 0, true);
  TLogWindow Dark(Framed, nullptr, {10, 150, 260, 270}, 0, true);
  TLogWindow ToolWindow(Tool, nullptr, {280, 150, 530, 270}, WS_EX_TOOLWINDOW, true);
  SetWindowTextW(Active, u"Skin editor");
  SetWindowTextW(Inactive, u"A caption far too long for its window");
  SetWindowTextW(Dark, u"Dark frame");
  SetWindowTextW(ToolWindow, u"Tool window");
  const DWORD On = 1;
  DwmSetWindowAttribute(Dark, DWMWA_USE_IMMERSIVE_DARK_MODE, &On, sizeof On);
  for (HWND H : {Active.Handle(), Dark.Handle(), ToolWindow.Handle()})
    SendMessageW(H, WM_NCACTIVATE, 1, 0);
  SendMessageW(Inactive, WM_NCACTIVATE, 0, 0);
  Pump();
  const Headless::TImage Shot = Headless::Screenshot({0, 0, 540, 290});
  EXPECT_TRUE(
      golden::MatchesGolden("window_frame_96dpi", goldentest::ToGolden(Shot), golden::ExactTolerance));
}

TEST_F(WindowFrame, TheFrameAt144DpiMatchesItsGoldenImage) {
  SetScreenSurface(380, 230, 144);
  TLogWindow W(Framed, nullptr, {10, 10, 370, 220}, WS_EX_CLIENTEDGE, true);
  SetWindowTextW(W, u"Scaled frame");
  SendMessageW(W, WM_NCACTIVATE, 1, 0);
  Pump();
  const Headless::TImage Shot = Headless::Screenshot({0, 0, 380, 230});
  EXPECT_TRUE(
      golden::MatchesGolden("window_frame_144dpi", goldentest::ToGolden(Shot), golden::ExactTolerance));
}

}  // namespace
