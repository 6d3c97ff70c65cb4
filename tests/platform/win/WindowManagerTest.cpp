// What the window core asks of the desktop's window manager, seen through the headless back end:
// caption and border presses become system moves and sizes (which headless does not take, so our
// own loop runs them), the
// window menu's commands place the window, and the hints a peer hands on.
#include "WindowTestSupport.h"

#include "platform/win/Input.h"

using namespace wintest;

namespace {

constexpr DWORD Visible = WS_POPUP | WS_VISIBLE;

using WindowManager = PointerAwayWindowCore;

TEST_F(WindowManager, CaptionAndBorderPressesAskForASystemMoveOrSizeThatHeadlessLeavesToOurLoop) {
  struct TCase {
    LRESULT Hit;
    WPARAM Command;  // of the WM_SYSCOMMAND the press's default sends; 0: none
  };
  const TCase Cases[] = {
      {HTCAPTION, SC_MOVE | HTCAPTION},
      {HTLEFT, SC_SIZE + 1},
      {HTRIGHT, SC_SIZE + 2},
      {HTTOP, SC_SIZE + 3},
      {HTTOPLEFT, SC_SIZE + 4},
      {HTTOPRIGHT, SC_SIZE + 5},
      {HTBOTTOM, SC_SIZE + 6},
      {HTBOTTOMLEFT, SC_SIZE + 7},
      {HTBOTTOMRIGHT, SC_SIZE + 8},
      {HTBORDER, 0},
      {HTSYSMENU, SC_MOUSEMENU},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Hit);
    TLogWindow W(Visible, nullptr, {100, 100, 300, 200});
    W.OnMessage([&](HWND, TMessage& M) {
      // The system menu the press on its place opens is the frame's test's.
      if (M.Msg == WM_SYSCOMMAND) return (M.WParam & 0xFFF0) == SC_MOUSEMENU;
      if (M.Msg != WM_NCHITTEST) return false;
      M.Result = C.Hit;
      return true;
    });
    Headless::MovePointer(150, 120);
    Pump();
    Log().clear();
    Headless::Click();
    Pump();
    std::vector<TLogged> Commands;
    for (const TLogged& L : Log())
      if (L.Wnd == W && L.Msg == WM_SYSCOMMAND) Commands.push_back(L);
    if (C.Command == 0) {
      EXPECT_TRUE(Commands.empty());
    } else {
      ASSERT_EQ(Commands.size(), 1u);
      EXPECT_EQ(Commands[0].W, C.Command);
      EXPECT_EQ(Commands[0].L, MAKELPARAM(150, 120));  // the press's screen point
    }
    // No window manager took it: our loop brackets a move or size, and as the pointer did not move
    // the window stays where it is.
    const Boolean Loop = C.Command != 0 && C.Command != SC_MOUSEMENU;
    EXPECT_EQ(MessagesOf(W, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (Loop ? std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE} : std::vector<UINT>{}));
    RECT R;
    GetWindowRect(W, &R);
    EXPECT_EQ(R.left, 100);
    EXPECT_EQ(R.top, 100);
  }
}

TEST_F(WindowManager, TheWindowMenusPlacementCommandsMaximiseMinimiseAndRestore) {
  TLogWindow W(Visible | WS_CAPTION, nullptr, {100, 100, 300, 200});
  Pump();
  struct TStep {
    WPARAM Command;
    Boolean Zoomed, Iconic;
  };
  // A window minimised from maximised comes back maximised; restoring that gives the normal one.
  const TStep Steps[] = {{SC_MAXIMIZE, true, false},       {SC_MINIMIZE, false, true},
                         {SC_RESTORE, true, false},        {SC_RESTORE, false, false},
                         {SC_MINIMIZE | 0x3, false, true},  // the low bits are the system's own
                         {SC_RESTORE, false, false}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Command);
    SendMessageW(W, WM_SYSCOMMAND, S.Command, 0);
    EXPECT_EQ(IsZoomed(W), S.Zoomed);
    EXPECT_EQ(IsIconic(W), S.Iconic);
    Headless::TPeerHints H;
    ASSERT_TRUE(Headless::PeerHints(W, H));
    EXPECT_EQ(H.Zoomed, S.Zoomed);
    EXPECT_EQ(H.Iconic, S.Iconic);
  }
  RECT R;
  GetWindowRect(W, &R);
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.right, 300);
}

TEST_F(WindowManager, APopupsKindReachesItsPeerAndBadKindsAndHandlesAreRefused) {
  TLogWindow Popup(WS_POPUP, nullptr, {10, 10, 60, 60});
  EXPECT_EQ(GetWindowTypeHint(Popup), TWindowTypeHint::None);
  Headless::TPeerHints H;
  EXPECT_FALSE(Headless::PeerHints(Popup, H));  // hidden: no peer yet
  ASSERT_TRUE(SetWindowTypeHint(Popup, TWindowTypeHint::DropdownMenu));
  ShowWindow(Popup, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Headless::PeerHints(Popup, H));
  EXPECT_EQ(H.TypeHint, TWindowTypeHint::DropdownMenu);
  // A shown window hears of a new kind at once.
  ASSERT_TRUE(SetWindowTypeHint(Popup, TWindowTypeHint::Tooltip));
  ASSERT_TRUE(Headless::PeerHints(Popup, H));
  EXPECT_EQ(H.TypeHint, TWindowTypeHint::Tooltip);

  SetLastError(0);
  EXPECT_FALSE(SetWindowTypeHint(Popup, TWindowTypeHint(99)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetWindowTypeHint(Popup), TWindowTypeHint::Tooltip);
  const HWND Gone = Popup.Handle();
  DestroyWindow(Gone);
  EXPECT_FALSE(SetWindowTypeHint(Gone, TWindowTypeHint::Dnd));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetWindowTypeHint(Gone), TWindowTypeHint::None);
}

TEST_F(WindowManager, ShowingASizableWindowAsksForTheTrackSizesThatThePeerHandsOn) {
  TLogWindow W(WS_POPUP | WS_CAPTION | WS_THICKFRAME, nullptr, {10, 10, 210, 110});
  Integer Asked = 0;
  W.OnMessage([&](HWND, TMessage& M) {
    if (M.Msg != WM_GETMINMAXINFO) return false;
    ++Asked;
    auto* Info = reinterpret_cast<MINMAXINFO*>(M.LParam);
    // Nothing is set before the window speaks.
    EXPECT_EQ(Info->ptMinTrackSize.x, 0);
    EXPECT_EQ(Info->ptMaxTrackSize.x, 0);
    Info->ptMinTrackSize = {120, 80};
    Info->ptMaxTrackSize = {Asked == 1 ? 800 : 900, 600};
    return true;
  });
  ShowWindow(W, SW_SHOW);
  EXPECT_EQ(Asked, 1);
  Headless::TPeerHints H;
  ASSERT_TRUE(Headless::PeerHints(W, H));
  EXPECT_EQ(H.MinTrack.x, 120);
  EXPECT_EQ(H.MinTrack.y, 80);
  EXPECT_EQ(H.MaxTrack.x, 800);
  EXPECT_EQ(H.MaxTrack.y, 600);
  // A plain move asks nothing; a frame change asks again.
  SetWindowPos(W, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Asked, 1);
  SetWindowPos(W, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(Asked, 2);
  ASSERT_TRUE(Headless::PeerHints(W, H));
  EXPECT_EQ(H.MaxTrack.x, 900);
  // A child has no peer, and a window the user cannot size has no limits: neither is asked.
  TLogWindow Child(WS_CHILD | WS_VISIBLE | WS_THICKFRAME, W, {0, 0, 10, 10});
  TLogWindow Fixed(Visible | WS_CAPTION, nullptr, {10, 10, 50, 50});
  EXPECT_TRUE(MessagesOf(Child, {WM_GETMINMAXINFO}).empty());
  EXPECT_TRUE(MessagesOf(Fixed, {WM_GETMINMAXINFO}).empty());
  ASSERT_TRUE(Headless::PeerHints(Fixed, H));
  EXPECT_EQ(H.MinTrack.x, 0);
  EXPECT_EQ(H.MaxTrack.x, 0);
}

TEST_F(WindowManager, AnOwnedWindowIsModalWhileItsOwnerIsDisabled) {
  TLogWindow Owner(Visible | WS_CAPTION, nullptr, {10, 10, 310, 210});
  TLogWindow Dialog(WS_POPUP | WS_CAPTION, Owner, {40, 40, 200, 150});
  TLogWindow Loose(Visible | WS_CAPTION, nullptr, {400, 40, 500, 150});
  EnableWindow(Owner, false);
  ShowWindow(Dialog, SW_SHOW);
  Headless::TPeerHints H;
  ASSERT_TRUE(Headless::PeerHints(Dialog, H));
  EXPECT_TRUE(H.Modal);
  ASSERT_TRUE(Headless::PeerHints(Loose, H));
  EXPECT_FALSE(H.Modal);
  EnableWindow(Owner, true);
  ASSERT_TRUE(Headless::PeerHints(Dialog, H));
  EXPECT_FALSE(H.Modal);
}

}  // namespace
