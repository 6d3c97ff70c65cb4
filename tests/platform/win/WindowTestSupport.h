// What the window-core tests share: a window of a class of their own that logs every message
// it gets (with a handler that may answer it first), the log in a readable form, and the look at
// the queue that a message loop makes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

namespace wintest {

inline constexpr const char16_t* LogClass = u"WindowCoreTestWindow";

struct TLogged {
  HWND Wnd;
  UINT Msg;
  WPARAM W;
  LPARAM L;
};

// One log for every test window, so that the order across windows shows.
inline std::vector<TLogged>& Log() {
  static std::vector<TLogged> L;
  return L;
}

using THandler = std::function<bool(HWND Wnd, TMessage& Message)>;

// A window that logs; destroyed with the object unless it went before. With ClassBrush its
// class erases in COLOR_WINDOW.
class TLogWindow {
 public:
  TLogWindow(DWORD Style, HWND Parent, RECT R, DWORD ExStyle = 0, Boolean ClassBrush = false) {
    EnsureClasses();
    FHandle = CreateWindowExW(ExStyle, ClassBrush ? BrushClass : LogClass, u"log", Style, R.left, R.top,
                              R.right - R.left, R.bottom - R.top, Parent, nullptr, HInstance, nullptr);
  }
  ~TLogWindow() {
    Handlers().erase(FHandle);
    if (IsWindow(FHandle)) DestroyWindow(FHandle);
  }
  TLogWindow(const TLogWindow&) = delete;
  TLogWindow& operator=(const TLogWindow&) = delete;

  HWND Handle() const { return FHandle; }
  operator HWND() const { return FHandle; }
  void OnMessage(THandler H) { Handlers()[FHandle] = std::move(H); }

  static std::unordered_map<HWND, THandler>& Handlers() {
    static std::unordered_map<HWND, THandler> M;
    return M;
  }

  static constexpr const char16_t* BrushClass = u"WindowCoreTestBrushWindow";

  static void EnsureClasses() {
    WNDCLASSW C;
    if (GetClassInfoW(HInstance, LogClass, &C)) return;
    C = WNDCLASSW{};
    C.lpfnWndProc = Proc;
    C.hInstance = HInstance;
    C.lpszClassName = LogClass;
    ASSERT_NE(RegisterClassW(&C), 0);
    C.lpszClassName = BrushClass;
    C.hbrBackground = reinterpret_cast<HBRUSH>(NativeUInt(COLOR_WINDOW + 1));
    ASSERT_NE(RegisterClassW(&C), 0);
  }

 private:
  static LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    Log().push_back({Wnd, Msg, W, L});
    auto It = Handlers().find(Wnd);
    if (It != Handlers().end() && It->second) {
      THandler H = It->second;  // the handler may replace itself
      TMessage M{Msg, W, L, 0};
      if (H(Wnd, M)) return M.Result;
    }
    return DefWindowProcW(Wnd, Msg, W, L);
  }

  HWND FHandle = nullptr;
};

// The messages of the log (of one window, or of all), in order, leaving out those not in Only
// when it is given.
inline std::vector<UINT> MessagesOf(HWND Wnd = nullptr, std::vector<UINT> Only = {}) {
  std::vector<UINT> R;
  for (const TLogged& L : Log()) {
    if (Wnd && L.Wnd != Wnd) continue;
    if (!Only.empty() && std::find(Only.begin(), Only.end(), L.Msg) == Only.end()) continue;
    R.push_back(L.Msg);
  }
  return R;
}

// (window, message) pairs of the log for the messages in Only.
inline std::vector<std::pair<HWND, UINT>> PairsOf(std::vector<UINT> Only) {
  std::vector<std::pair<HWND, UINT>> R;
  for (const TLogged& L : Log())
    if (std::find(Only.begin(), Only.end(), L.Msg) != Only.end()) R.emplace_back(L.Wnd, L.Msg);
  return R;
}

// Takes and dispatches every message a look finds, until none is left (at most Limit).
inline Integer Pump(Integer Limit = 1000) {
  MSG M;
  Integer N = 0;
  while (N < Limit && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&M);
    ++N;
  }
  return N;
}

// The pump of a message loop that translates keys.
inline Integer TranslatePump(Integer Limit = 1000) {
  MSG M;
  Integer N = 0;
  while (N < Limit && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
    ++N;
  }
  return N;
}

// The logged messages of a kind (of one window, when given), with their parameters.
inline std::vector<TLogged> Logged(UINT Msg, HWND Wnd = nullptr) {
  std::vector<TLogged> R;
  for (const TLogged& L : Log())
    if (L.Msg == Msg && (!Wnd || L.Wnd == Wnd)) R.push_back(L);
  return R;
}

// The end of a test that pressed keys: none is left down.
inline void ExpectNoKeyDown() {
  Byte Keys[256];
  GetKeyboardState(Keys);
  for (Integer K = 0; K < 256; ++K)
    EXPECT_EQ(Keys[K] & 0x80, 0) << "key left down: " << K;
}

// A pixel of a 32-bit image as 0xAARRGGBB, and a colour without alpha in that form.
constexpr Cardinal Opaque(COLORREF C) {
  return 0xFF000000u | (Cardinal(GetRValue(C)) << 16) | (Cardinal(GetGValue(C)) << 8) | GetBValue(C);
}
constexpr Cardinal Pixel(COLORREF C) {
  return (Cardinal(GetRValue(C)) << 16) | (Cardinal(GetGValue(C)) << 8) | GetBValue(C);
}

// A brush that goes with the object.
class TBrush {
 public:
  explicit TBrush(COLORREF C) : FBrush(CreateSolidBrush(C)) {}
  ~TBrush() { DeleteObject(FBrush); }
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;
  operator HBRUSH() const { return FBrush; }

 private:
  HBRUSH FBrush;
};

// Fills the client area on WM_PAINT through BeginPaint and EndPaint.
inline THandler Filler(COLORREF C) {
  return [C](HWND Wnd, TMessage& M) {
    if (M.Msg != WM_PAINT) return false;
    PAINTSTRUCT P;
    HDC DC = BeginPaint(Wnd, &P);
    RECT R;
    GetClientRect(Wnd, &R);
    HBRUSH B = CreateSolidBrush(C);
    FillRect(DC, &R, B);
    DeleteObject(B);
    EndPaint(Wnd, &P);
    return true;
  };
}

// The fixture: an empty log, a small screen, and at the end every window gone and every DC and
// region given back.
class WindowCore : public testing::Test {
 protected:
  void SetUp() override {
    TLogWindow::EnsureClasses();
    Log().clear();
    SetScreenSurface(320, 200, 96);
    FObjects = GetGuiResources(nullptr, GR_GDIOBJECTS);
  }
  void TearDown() override {
    Pump();
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), FObjects) << "objects left behind";
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
  }

 private:
  DWORD FObjects = 0;
};

// The window core with the pointer far off every window, so that no test starts with a window
// under it, and with the messages that move brought dropped from the log.
class PointerAwayWindowCore : public WindowCore {
 protected:
  void SetUp() override {
    WindowCore::SetUp();
    Headless::MovePointer(-5000, -5000);
    Pump();
    Log().clear();
  }
};

}  // namespace wintest
