// The X11 back end's window-manager side in a real X server: what managed windows and popups tell
// the desktop (read back by xpeer), moves handed to a window manager (xpeer plays one), the
// manager's protocol messages, maximising and minimising, and the pointer grab of a popup that
// holds capture.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "platform/backend/headless/Headless.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowGeometry.h"
#include "platform/x11/X11TestSupport.h"

using namespace x11test;

namespace {

constexpr const char16_t* ClassName = u"X11ManageTestWindow";

struct TLogged {
  HWND Wnd;
  UINT Msg;
  WPARAM W;
  LPARAM L;
};
std::vector<TLogged>& Log() {
  static std::vector<TLogged> L;
  return L;
}
// The hit code the test windows answer in their top 20 pixels (0: the default's), and the track
// sizes they answer (0: none).
LRESULT GCaptionHit = 0;
POINT GMinTrack{0, 0}, GMaxTrack{0, 0};

LRESULT LogProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  // A position change is logged with where the window went, its record being gone after the call.
  if (Msg == WM_WINDOWPOSCHANGED) {
    const auto* Pos = reinterpret_cast<const WINDOWPOS*>(L);
    Log().push_back({Wnd, Msg, W, MAKELPARAM(Pos->x, Pos->y)});
  } else {
    Log().push_back({Wnd, Msg, W, L});
  }
  if (Msg == WM_NCHITTEST && GCaptionHit) {
    RECT R;
    GetWindowRect(Wnd, &R);
    if (GET_Y_LPARAM(L) < R.top + 20) return GCaptionHit;
  }
  if (Msg == WM_GETMINMAXINFO) {
    auto* Info = reinterpret_cast<MINMAXINFO*>(L);
    if (GMinTrack.x) Info->ptMinTrackSize = GMinTrack;
    if (GMaxTrack.x) Info->ptMaxTrackSize = GMaxTrack;
    return 0;
  }
  if (Msg == WM_PAINT) {
    PAINTSTRUCT P;
    HDC DC = BeginPaint(Wnd, &P);
    HBRUSH B = CreateSolidBrush(RGB(40, 120, 200));
    FillRect(DC, &P.rcPaint, B);
    DeleteObject(B);
    EndPaint(Wnd, &P);
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

// A window of the logging class, destroyed with the object.
class TWindow {
 public:
  TWindow(const char16_t* Title, DWORD Style, DWORD ExStyle, RECT R, HWND Owner = nullptr) {
    WNDCLASSW C;
    if (!GetClassInfoW(HInstance, ClassName, &C)) {
      C = WNDCLASSW{};
      C.lpfnWndProc = LogProc;
      C.hInstance = HInstance;
      C.lpszClassName = ClassName;
      RegisterClassW(&C);
    }
    FHandle = CreateWindowExW(ExStyle, ClassName, Title, Style, R.left, R.top, R.right - R.left,
                              R.bottom - R.top, Owner, nullptr, HInstance, nullptr);
  }
  ~TWindow() {
    if (IsWindow(FHandle)) DestroyWindow(FHandle);
    PumpOnce();
  }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  operator HWND() const { return FHandle; }

 private:
  HWND FHandle = nullptr;
};

std::vector<TLogged> Logged(HWND Wnd, UINT Msg) {
  std::vector<TLogged> R;
  for (const TLogged& L : Log())
    if (L.Wnd == Wnd && L.Msg == Msg) R.push_back(L);
  return R;
}

// The words of a property's value after its type.
std::vector<std::string> Words(const std::string& Value) {
  std::istringstream S(Value);
  std::vector<std::string> R;
  for (std::string W; S >> W;)
    R.push_back(W);
  if (!R.empty()) R.erase(R.begin());  // the type
  return R;
}
bool HasWord(const std::string& Value, const std::string& Word) {
  const auto W = Words(Value);
  return std::find(W.begin(), W.end(), Word) != W.end();
}

// xpeer as the window manager, ready; gone with the object.
class TManager {
 public:
  explicit TManager(std::vector<std::string> Extra = {})
      : FPeer(std::make_unique<TXPeer>(With(std::move(Extra)))) {
    Ready = FPeer->WaitFor("ready");
    // The back end hears of the manager through the root window's properties.
    PumpFor(std::chrono::milliseconds(100));
  }
  // Lines until one starts with Prefix; that line, or "" at the deadline.
  std::string Expect(const std::string& Prefix, std::chrono::milliseconds Limit = std::chrono::seconds(5)) {
    std::string Line;
    while (FPeer->ReadLine(Line, Limit))
      if (Line.rfind(Prefix, 0) == 0) return Line;
    return "";
  }
  ~TManager() {
    // Stopped, it takes its root properties away; the back end hears that none runs.
    FPeer.reset();
    PumpFor(std::chrono::milliseconds(100));
  }
  TManager(const TManager&) = delete;
  TManager& operator=(const TManager&) = delete;
  bool Ready = false;

 private:
  static std::vector<std::string> With(std::vector<std::string> Extra) {
    Extra.insert(Extra.begin(), "wm");
    return Extra;
  }
  std::unique_ptr<TXPeer> FPeer;
};

class X11Manage : public testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    GCaptionHit = 0;
    GMinTrack = GMaxTrack = {0, 0};
  }
  void TearDown() override { PumpFor(std::chrono::milliseconds(50)); }
};

constexpr DWORD Captioned = WS_POPUP | WS_CAPTION;

// ---------------------------------------------------------------------------------------------

TEST_F(X11Manage, ManagedWindowsAndPopupsTellTheirKindStateOwnerAndHints) {
  TWindow Main(u"x11-main", Captioned | WS_VISIBLE, 0, {100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return !PropsNamed("x11-main").empty(); }));
  const TProps MainProps = PropsNamed("x11-main");
  const std::string MainId = MainProps.at("id");

  TWindow Tool(u"x11-tool", Captioned | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, {600, 100, 800, 300});
  TWindow Popup(u"x11-popup", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOPMOST, {120, 420, 320, 460}, Main);
  SetWindowTypeHint(Popup, TWindowTypeHint::Tooltip);
  ShowWindow(Popup, SW_SHOWNOACTIVATE);
  TWindow Dialog(u"x11-dialog \u00E9\u2713", Captioned, 0, {150, 150, 350, 300}, Main);
  EnableWindow(Main, false);
  ShowWindow(Dialog, SW_SHOW);
  PumpFor(std::chrono::milliseconds(50));

  struct TRow {
    const char* Title;
    const char* Type;  // _NET_WM_WINDOW_TYPE's value, "" for none
    std::vector<std::string> States, NotStates;
    bool OverrideRedirect;
    bool Input;
    bool TransientForMain;
  };
  const TRow Rows[] = {
      {"x11-main",
       "_NET_WM_WINDOW_TYPE_NORMAL",
       {},
       {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"},
       false,
       true,
       false},
      {"x11-tool",
       "_NET_WM_WINDOW_TYPE_UTILITY",
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
       {"_NET_WM_STATE_MODAL"},
       false,
       true,
       false},
      {"x11-popup", "_NET_WM_WINDOW_TYPE_TOOLTIP", {}, {}, true, false, true},
      {"x11-dialog \xC3\xA9\xE2\x9C\x93",
       "_NET_WM_WINDOW_TYPE_DIALOG",
       {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_MODAL"},
       {"_NET_WM_STATE_ABOVE"},
       false,
       true,
       true},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Title);
    const TProps P = PropsNamed(R.Title);
    ASSERT_TRUE(P.count("id"));
    EXPECT_EQ(P.at("override_redirect"), R.OverrideRedirect ? "1" : "0");
    EXPECT_EQ(P.count("_NET_WM_WINDOW_TYPE") ? P.at("_NET_WM_WINDOW_TYPE") : "",
              std::string("ATOM ") + R.Type);
    const std::string States = P.count("_NET_WM_STATE") ? P.at("_NET_WM_STATE") : "";
    for (const std::string& S : R.States)
      EXPECT_TRUE(HasWord(States, S)) << S;
    for (const std::string& S : R.NotStates)
      EXPECT_FALSE(HasWord(States, S)) << S;
    if (R.TransientForMain)
      EXPECT_EQ(P.count("WM_TRANSIENT_FOR") ? P.at("WM_TRANSIENT_FOR") : "", "WINDOW " + MainId);
    else
      EXPECT_EQ(P.count("WM_TRANSIENT_FOR"), 0u);
    // WM_HINTS: flags, then input.
    ASSERT_TRUE(P.count("WM_HINTS"));
    const auto Hints = Words(P.at("WM_HINTS"));
    ASSERT_GE(Hints.size(), 2u);
    EXPECT_EQ(Hints[1], R.Input ? "1" : "0");
    EXPECT_EQ(P.count("_NET_WM_NAME") ? P.at("_NET_WM_NAME") : "", std::string("UTF8_STRING ") + R.Title);
    if (!R.OverrideRedirect) {
      EXPECT_EQ(P.at("_NET_WM_PID"), "CARDINAL " + std::to_string(getpid()));
      EXPECT_EQ(P.at("WM_PROTOCOLS"), "ATOM WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING");
      EXPECT_EQ(P.at("_MOTIF_WM_HINTS"), "_MOTIF_WM_HINTS 2 0 0 0 0");  // no decorations: the frame is ours
      EXPECT_TRUE(P.count("WM_CLASS"));
      EXPECT_TRUE(P.count("WM_NORMAL_HINTS"));
    }
  }
  // A dialog whose owner is enabled again is no longer modal.
  EnableWindow(Main, true);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(
      HasWord(PropsNamed("x11-dialog \xC3\xA9\xE2\x9C\x93").at("_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
}

TEST_F(X11Manage, TheTrackSizesOfTheWindowBoundWhatTheManagerMayGiveIt) {
  // WM_NORMAL_HINTS are 18 numbers: flags, x, y, width, height, min w/h, max w/h, ...
  const long PMinSize = 16, PMaxSize = 32, USPosition = 1;
  {
    TWindow W(u"x11-hints", Captioned | WS_THICKFRAME | WS_VISIBLE, 0, {100, 100, 400, 300});
    PumpFor(std::chrono::milliseconds(30));
    const auto Plain = Words(PropsNamed("x11-hints").at("WM_NORMAL_HINTS"));
    ASSERT_GE(Plain.size(), 9u);
    EXPECT_EQ(std::stol(Plain[0]) & (PMinSize | PMaxSize), 0);  // nothing asked, nothing bound
    EXPECT_NE(std::stol(Plain[0]) & USPosition, 0);             // our place stands
  }
  GMinTrack = {150, 90};
  GMaxTrack = {900, 700};
  TWindow W(u"x11-hints-bound", Captioned | WS_THICKFRAME | WS_VISIBLE, 0, {100, 100, 400, 300});
  PumpFor(std::chrono::milliseconds(30));
  const auto Bound = Words(PropsNamed("x11-hints-bound").at("WM_NORMAL_HINTS"));
  ASSERT_GE(Bound.size(), 9u);
  EXPECT_EQ(std::stol(Bound[0]) & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ((std::vector<std::string>(Bound.begin() + 5, Bound.begin() + 9)),
            (std::vector<std::string>{"150", "90", "900", "700"}));
}

TEST_F(X11Manage, WithoutAManagerACaptionDragMovesTheWindowThroughOurLoop) {
  TWindow W(u"x11-nomanager", Captioned | WS_VISIBLE, 0, {200, 200, 500, 400});
  PumpFor(std::chrono::milliseconds(50));
  // The whole drag is queued at the server before our loop, which runs inside the press's
  // dispatch, takes it; the window's own configure echoes come back while it moves.
  Input({"move", "300", "210", "down", "1", "move", "320", "220", "wait", "20", "move", "340", "240", "wait",
         "20", "up", "1"});
  ASSERT_TRUE(PumpUntil([&] { return !Logged(W, WM_EXITSIZEMOVE).empty(); }));
  PumpFor(std::chrono::milliseconds(100));
  ASSERT_FALSE(Logged(W, WM_SYSCOMMAND).empty());
  EXPECT_EQ(Logged(W, WM_SYSCOMMAND)[0].W, SC_MOVE | HTCAPTION);  // the frame's own hit test
  EXPECT_EQ(Logged(W, WM_ENTERSIZEMOVE).size(), 1u);
  EXPECT_EQ(Logged(W, WM_EXITSIZEMOVE).size(), 1u);
  RECT R;
  GetWindowRect(W, &R);
  EXPECT_EQ(R.left, 240);
  EXPECT_EQ(R.top, 230);
  // The server has it there too, and no echo moved it back afterwards.
  TProps P = PropsNamed("x11-nomanager");
  EXPECT_NE(P["geometry"].find("240 230"), std::string::npos) << P["geometry"];
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(X11Manage, CaptionAndBorderPressesGoToTheManagerAndTheBracketHoldsItsMovesUntilItLetsGo) {
  struct TCase {
    const char* Why;
    std::vector<std::string> Manager;
    LRESULT Hit;
    const char* Asked;  // the root point, the direction, button 1, an application's request
    RECT After;
  };
  const TCase Cases[] = {
      // 0: the frame's own hit test finds the caption.
      {"a move the manager ends with its grab", {}, 0, " 300 205 8 1 1", {240, 230, 540, 430}},
      {"a manager that never lets go: the button check ends it",
       {"--keep-grab"},
       HTCAPTION,
       " 300 205 8 1 1",
       {240, 230, 540, 430}},
      {"a size from the bottom-right corner", {}, HTBOTTOMRIGHT, " 300 205 4 1 1", {200, 200, 540, 430}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    TManager M(C.Manager);
    ASSERT_TRUE(M.Ready);
    TWindow W(u"x11-move", Captioned | WS_THICKFRAME | WS_VISIBLE, 0, {200, 200, 500, 400});
    ASSERT_FALSE(M.Expect("map ").empty());
    PumpFor(std::chrono::milliseconds(50));
    GCaptionHit = C.Hit;
    Log().clear();
    Input({"move", "300", "205", "down", "1"});
    const std::string Asked = M.Expect("client _NET_WM_MOVERESIZE");
    ASSERT_FALSE(Asked.empty());
    EXPECT_NE(Asked.find(C.Asked), std::string::npos) << Asked;
    ASSERT_FALSE(M.Expect("grab 0").empty());
    Input({"move", "340", "235"});
    ASSERT_TRUE(PumpUntil([&] {
      RECT R;
      GetWindowRect(W, &R);
      return R.left == C.After.left && R.top == C.After.top && R.right == C.After.right &&
             R.bottom == C.After.bottom;
    }));
    Input({"up", "1"});
    ASSERT_FALSE(M.Expect("release ").empty());
    ASSERT_TRUE(PumpUntil([&] { return !Logged(W, WM_EXITSIZEMOVE).empty(); }));
    // WM_ENTERSIZEMOVE, the manager's moves, WM_EXITSIZEMOVE, once each bracket end.
    std::vector<std::string> Order;
    for (const TLogged& L : Log()) {
      if (L.Wnd != HWND(W)) continue;
      if (L.Msg == WM_ENTERSIZEMOVE) Order.push_back("enter");
      if (L.Msg == WM_EXITSIZEMOVE) Order.push_back("exit");
      if (L.Msg == WM_WINDOWPOSCHANGED && !Order.empty() && Order.back() != "move") Order.push_back("move");
    }
    EXPECT_EQ(Order, (std::vector<std::string>{"enter", "move", "exit"}));
    EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);  // the manager had the release
    GCaptionHit = 0;
  }
}

TEST_F(X11Manage, TheManagersCloseTakeFocusAndPingAreAnswered) {
  TWindow W(u"x11-protocols", Captioned | WS_VISIBLE, 0, {100, 100, 300, 200});
  TWindow Other(u"x11-other", Captioned | WS_VISIBLE, 0, {400, 100, 600, 200});
  PumpFor(std::chrono::milliseconds(50));
  const std::string Id = PropsNamed("x11-protocols").at("id");
  SetForegroundWindow(Other);
  ASSERT_TRUE(PumpUntil([&] { return Focused() == "focus " + PropsNamed("x11-other").at("id"); }));
  {
    TXPeer Take({"take-focus", Id});
    EXPECT_EQ(Take.Wait(), 0);
  }
  EXPECT_TRUE(PumpUntil([&] { return Focused() == "focus " + Id; }));
  {
    TXPeer Ping({"ping", Id, "4242"});
    std::string Line;
    ASSERT_TRUE(Ping.ReadLine(Line));
    EXPECT_EQ(Line, "pong 4242 " + Id);
  }
  {
    TXPeer Close({"close", Id});
    EXPECT_EQ(Close.Wait(), 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(W); }));
  const auto Commands = Logged(W, WM_SYSCOMMAND);
  ASSERT_EQ(Commands.size(), 1u);
  EXPECT_EQ(Commands[0].W & 0xFFF0, SC_CLOSE);
}

TEST_F(X11Manage, WithoutAManagerMaximiseTakesTheWorkAreaAndMinimiseUnmaps) {
  TWindow W(u"x11-place", Captioned | WS_VISIBLE, 0, {100, 100, 400, 300});
  PumpFor(std::chrono::milliseconds(50));
  ShowWindow(W, SW_MAXIMIZE);
  PumpFor(std::chrono::milliseconds(50));
  MONITORINFO Info;
  GetMonitorInfoW(MonitorFromWindow(W, MONITOR_DEFAULTTONEAREST), &Info);
  RECT R;
  GetWindowRect(W, &R);
  EXPECT_EQ(R.left, Info.rcWork.left);
  EXPECT_EQ(R.right, Info.rcWork.right);
  TProps P = PropsNamed("x11-place");
  EXPECT_TRUE(HasWord(P.at("_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(HasWord(P.at("_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(P.at("geometry"),
            "0 0 " + std::to_string(R.right - R.left) + " " + std::to_string(R.bottom - R.top));

  ShowWindow(W, SW_MINIMIZE);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(IsIconic(W));
  EXPECT_EQ(PropsNamed("x11-place").at("map_state"), "unmapped");
  ShowWindow(W, SW_RESTORE);  // back to maximised
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(IsZoomed(W));
  EXPECT_EQ(PropsNamed("x11-place").at("map_state"), "viewable");
  ShowWindow(W, SW_RESTORE);
  PumpFor(std::chrono::milliseconds(50));
  P = PropsNamed("x11-place");
  EXPECT_FALSE(HasWord(P.at("_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_EQ(P.at("geometry"), "100 100 300 200");
}

TEST_F(X11Manage, WithAManagerMaximiseAndMinimiseAreAskedOfItAndItsChangesComeBack) {
  TManager M;
  ASSERT_TRUE(M.Ready);
  TWindow W(u"x11-managed", Captioned | WS_VISIBLE, 0, {100, 100, 400, 300});
  ASSERT_FALSE(M.Expect("map ").empty());
  PumpFor(std::chrono::milliseconds(50));
  ShowWindow(W, SW_MAXIMIZE);
  EXPECT_FALSE(M.Expect("client _NET_WM_STATE").empty());
  ShowWindow(W, SW_MINIMIZE);
  const std::string Iconify = M.Expect("client WM_CHANGE_STATE");
  ASSERT_FALSE(Iconify.empty());
  EXPECT_NE(Iconify.find(" 3 "), std::string::npos) << Iconify;  // IconicState
  ASSERT_TRUE(PumpUntil([&] { return PropsNamed("x11-managed").at("map_state") == "unmapped"; }));
  EXPECT_TRUE(IsIconic(W));
  ShowWindow(W, SW_RESTORE);
  EXPECT_FALSE(M.Expect("map ").empty());
  ASSERT_TRUE(PumpUntil([&] { return PropsNamed("x11-managed").at("map_state") == "viewable"; }));
  EXPECT_FALSE(IsIconic(W));
  EXPECT_TRUE(IsZoomed(W));  // it was maximised when it was minimised

  // The manager's own changes come back as the window menu's commands.
  const std::string Id = PropsNamed("x11-managed").at("id");
  auto ManagerSets = [&](std::vector<std::string> States) {
    States.insert(States.begin(), {"state", Id});
    TXPeer Set(States);
    EXPECT_TRUE(Set.WaitFor("done"));
  };
  Log().clear();
  ManagerSets({});
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(W); }));
  ManagerSets({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(W); }));
  ManagerSets({"_NET_WM_STATE_HIDDEN"});
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(W); }));
  std::vector<WPARAM> Commands;
  for (const TLogged& L : Logged(W, WM_SYSCOMMAND))
    Commands.push_back(L.W & 0xFFF0);
  EXPECT_EQ(Commands, (std::vector<WPARAM>{SC_RESTORE, SC_MAXIMIZE, SC_MINIMIZE}));
}

TEST_F(X11Manage, SetForegroundAsksTheManagerOrRaisesAndFocusesItself) {
  TWindow Back(u"x11-back", Captioned | WS_VISIBLE, 0, {100, 100, 300, 300});
  TWindow Front(u"x11-front", Captioned | WS_VISIBLE, 0, {150, 150, 350, 350});
  PumpFor(std::chrono::milliseconds(50));
  const std::string BackId = PropsNamed("x11-back").at("id");
  // Without a manager: raised and given the keyboard at once.
  ASSERT_TRUE(SetForegroundWindow(Back));
  ASSERT_TRUE(PumpUntil([&] { return Focused() == "focus " + BackId; }));
  // With one: asked of it, as an application with the time of the last user event.
  TManager M;
  ASSERT_TRUE(M.Ready);
  const std::string FrontId = PropsNamed("x11-front").at("id");
  ASSERT_TRUE(SetForegroundWindow(Front));
  const std::string Asked = M.Expect("client _NET_ACTIVE_WINDOW " + FrontId);
  ASSERT_FALSE(Asked.empty());
  EXPECT_EQ(Words("x " + Asked.substr(std::string("client _NET_ACTIVE_WINDOW ").size()))[1], "1") << Asked;
}

TEST_F(X11Manage, APopupWithCaptureGetsAClickOnTheRootOutsideItsBounds) {
  TWindow Popup(u"x11-capture", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {100, 100, 200, 150});
  SetWindowTypeHint(Popup, TWindowTypeHint::PopupMenu);
  PumpFor(std::chrono::milliseconds(50));
  SetCapture(Popup);
  Log().clear();
  Input({"move", "700", "600", "click", "1"});  // nothing of ours is there
  ASSERT_TRUE(PumpUntil([&] { return !Logged(Popup, WM_LBUTTONUP).empty(); }));
  const auto Down = Logged(Popup, WM_LBUTTONDOWN);
  ASSERT_EQ(Down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(Down[0].L), 600);  // client coordinates, far outside
  EXPECT_EQ(GET_Y_LPARAM(Down[0].L), 500);
  ReleaseCapture();
  // Without capture the grab is gone: a click on the root reaches no window of ours.
  Log().clear();
  Input({"click", "1"});
  PumpFor(std::chrono::milliseconds(150));
  EXPECT_TRUE(Logged(Popup, WM_LBUTTONDOWN).empty());
}

TEST_F(X11Manage, APopupWhoseGrabIsRefusedKeepsItsCaptureAndHearsNothingFromOutside) {
  TWindow Popup(u"x11-refused", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {100, 100, 200, 150});
  PumpFor(std::chrono::milliseconds(50));
  TXPeer Holder({"hold-grab"});
  ASSERT_TRUE(Holder.WaitFor("ready"));
  SetCapture(Popup);  // the grab is refused and logged
  EXPECT_EQ(GetCapture(), HWND(Popup));
  Log().clear();
  Input({"move", "700", "600", "click", "1"});
  PumpFor(std::chrono::milliseconds(150));
  EXPECT_TRUE(Logged(Popup, WM_LBUTTONDOWN).empty());
  ReleaseCapture();
}

}  // namespace
