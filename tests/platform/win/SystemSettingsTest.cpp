#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/win/Monitors.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemSettings.h"

namespace {

using namespace wintest;

// The window-core fixture, with the default settings and the screen's one monitor back at the end.
class SystemSettings : public WindowCore {
 protected:
  void TearDown() override {
    Headless::SetSettings(TSystemSettings{});
    Headless::SetMonitors({});
    SetMessageBeepSink({});
    WindowCore::TearDown();
  }
};

Cardinal RegistryDWord(const char16_t* Key, const char16_t* Value) {
  HKEY K = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_READ, &K) != ERROR_SUCCESS) return 0xDEAD;
  Cardinal Data = 0, Type = 0, Size = sizeof Data;
  const LONG R = RegQueryValueExW(K, Value, nullptr, &Type, reinterpret_cast<Byte*>(&Data), &Size);
  RegCloseKey(K);
  return R == ERROR_SUCCESS ? Data : 0xDEAD;
}

constexpr const char16_t* PersonalizeKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

TEST_F(SystemSettings, TheHeadlessDefaults) {
  struct {
    Integer Index;
    Integer Value;
  } const Metrics[] = {
      {SM_CXSCREEN, 320},
      {SM_CYSCREEN, 200},
      {SM_XVIRTUALSCREEN, 0},
      {SM_CXVIRTUALSCREEN, 320},
      {SM_CYVIRTUALSCREEN, 200},
      {SM_CMONITORS, 1},
      {SM_CXDOUBLECLK, 4},
      {SM_CYDOUBLECLK, 4},
      {SM_CXDRAG, 4},
      {SM_CYDRAG, 4},
      {SM_CXCURSOR, 32},
      {SM_CYCURSOR, 32},
      {SM_CXVSCROLL, 17},
      {SM_CYHSCROLL, 17},
      {SM_MOUSEWHEELPRESENT, 1},
      {SM_REMOTESESSION, 0},
      {SM_CXSIZEFRAME, 4},
      {SM_CXPADDEDBORDER, 4},
      {SM_CYCAPTION, 23},
      {9999, 0},
  };
  for (const auto& M : Metrics)
    EXPECT_EQ(GetSystemMetrics(M.Index), M.Value) << "index " << M.Index;
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetCaretBlinkTime(), 530u);

  struct {
    UINT Action;
    UINT Value;
  } const Values[] = {{SPI_GETWHEELSCROLLLINES, 3},
                      {SPI_GETWHEELSCROLLCHARS, 3},
                      {SPI_GETMENUSHOWDELAY, 400},
                      {SPI_GETCARETWIDTH, 1}};
  for (const auto& V : Values) {
    UINT Got = 0xFFFF;
    ASSERT_TRUE(SystemParametersInfoW(V.Action, 0, &Got, 0)) << V.Action;
    EXPECT_EQ(Got, V.Value) << V.Action;
  }
  RECT Work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0));
  EXPECT_EQ(Work.right, 320);
  EXPECT_EQ(Work.bottom, 200);
  HIGHCONTRASTW High;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof High, &High, 0));
  EXPECT_EQ(High.dwFlags & HCF_HIGHCONTRASTON, 0u);
  NONCLIENTMETRICSW Metrics2;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics2, &Metrics2, 0));
  EXPECT_EQ(std::u16string(Metrics2.lfMessageFont.lfFaceName), u"Segoe UI");
  EXPECT_EQ(Metrics2.lfMessageFont.lfHeight, -12);
  EXPECT_EQ(RegistryDWord(PersonalizeKey, u"AppsUseLightTheme"), 1u);
}

TEST_F(SystemSettings, SizesScaleWithTheDpiAsked) {
  struct {
    Integer Index;
    UINT Dpi;
    Integer Value;
  } const Cases[] = {
      {SM_CXVSCROLL, 96, 17},  {SM_CXVSCROLL, 144, 26},  {SM_CXVSCROLL, 192, 34}, {SM_CXCURSOR, 144, 48},
      {SM_CYCAPTION, 120, 29}, {SM_CXDOUBLECLK, 192, 4}, {SM_CXSCREEN, 192, 320},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(GetSystemMetricsForDpi(C.Index, C.Dpi), C.Value) << C.Index << " at " << C.Dpi;
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CXVSCROLL, 0), 0);
}

TEST_F(SystemSettings, BadParameterQueriesAreRefused) {
  UINT Lines = 0;
  HIGHCONTRASTW Short;
  Short.cbSize = 4;
  NONCLIENTMETRICSW Metrics;
  Metrics.cbSize = sizeof Metrics - 4;
  struct {
    const char* What;
    UINT Action;
    void* Param;
  } const Cases[] = {
      {"no output", SPI_GETWHEELSCROLLLINES, nullptr},
      {"unknown code", 0x7777, &Lines},
      {"high contrast of a wrong size", SPI_GETHIGHCONTRAST, &Short},
      {"metrics of a wrong size", SPI_GETNONCLIENTMETRICS, &Metrics},
  };
  for (const auto& C : Cases) {
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(C.Action, 0, C.Param, 0)) << C.What;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << C.What;
  }
}

TEST_F(SystemSettings, AThemeChangeReachesEveryTopLevelWindowAndTheRegistry) {
  TLogWindow Shown(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 50, 50});
  TLogWindow Hidden(WS_POPUP, nullptr, {10, 10, 60, 60});
  TLogWindow Child(WS_CHILD | WS_VISIBLE, Shown, {0, 0, 10, 10});
  std::vector<std::u16string> Texts;
  for (TLogWindow* W : {&Shown, &Hidden})
    W->OnMessage([&Texts](HWND, TMessage& M) {
      if (M.Msg == WM_SETTINGCHANGE)
        Texts.push_back(M.LParam ? std::u16string(reinterpret_cast<const char16_t*>(M.LParam)) : u"");
      return false;
    });
  Log().clear();
  TSystemSettings Dark;
  Dark.Dark = true;
  Headless::SetSettings(Dark);
  const std::vector<UINT> Only{WM_SETTINGCHANGE, WM_SYSCOLORCHANGE};
  EXPECT_EQ(MessagesOf(Shown, Only), std::vector<UINT>{WM_SETTINGCHANGE});
  EXPECT_EQ(MessagesOf(Hidden, Only), std::vector<UINT>{WM_SETTINGCHANGE});
  EXPECT_TRUE(MessagesOf(Child, Only).empty()) << "top-level windows only";
  EXPECT_EQ(Texts, (std::vector<std::u16string>{u"ImmersiveColorSet", u"ImmersiveColorSet"}));
  EXPECT_EQ(RegistryDWord(PersonalizeKey, u"AppsUseLightTheme"), 0u);
  EXPECT_EQ(RegistryDWord(PersonalizeKey, u"SystemUsesLightTheme"), 0u);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0xFF, 0xFF, 0xFF)) << "a dark theme alone keeps the light colours";

  // The same record again changes nothing and sends nothing.
  Log().clear();
  Headless::SetSettings(Dark);
  EXPECT_TRUE(MessagesOf(nullptr, Only).empty());
}

TEST_F(SystemSettings, HighContrastPicksItsTableByTheTheme) {
  TLogWindow Window(WS_POPUP, nullptr, {0, 0, 50, 50});
  struct {
    Boolean Dark;
    COLORREF Window, WindowText;
  } const Cases[] = {
      {true, RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF)},  // white on black
      {false, RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0)},
  };
  for (const auto& C : Cases) {
    Headless::SetSettings(TSystemSettings{});
    Log().clear();
    TSystemSettings S;
    S.HighContrast = true;
    S.Dark = C.Dark;
    Headless::SetSettings(S);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), C.Window) << "dark " << C.Dark;
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), C.WindowText) << "dark " << C.Dark;
    const std::vector<UINT> Messages = MessagesOf(Window, {WM_SETTINGCHANGE, WM_SYSCOLORCHANGE});
    EXPECT_EQ(Messages.back(), WM_SYSCOLORCHANGE) << "the colours changed";
    HIGHCONTRASTW High;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof High, &High, 0));
    EXPECT_EQ(High.dwFlags & HCF_HIGHCONTRASTON, HCF_HIGHCONTRASTON);
  }
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(COLOR_MENUBAR + 1), 0u);
}

TEST_F(SystemSettings, AChangedValueIsBroadcastWithItsCode) {
  TLogWindow Window(WS_POPUP, nullptr, {0, 0, 50, 50});
  struct {
    const char* What;
    void (*Change)(TSystemSettings&);
    WPARAM Code;
  } const Cases[] = {
      {"double-click time", [](TSystemSettings& S) { S.DoubleClickTime = 300; }, SPI_SETDOUBLECLICKTIME},
      {"wheel lines", [](TSystemSettings& S) { S.WheelScrollLines = 5; }, SPI_SETWHEELSCROLLLINES},
      {"menu delay", [](TSystemSettings& S) { S.MenuShowDelay = 100; }, SPI_SETMENUSHOWDELAY},
      {"drag width", [](TSystemSettings& S) { S.DragWidth = 8; }, SPI_SETDRAGWIDTH},
      {"caret blink, which has no code", [](TSystemSettings& S) { S.CaretBlinkTime = 1000; }, 0},
  };
  for (const auto& C : Cases) {
    Headless::SetSettings(TSystemSettings{});
    Log().clear();
    TSystemSettings S;
    C.Change(S);
    Headless::SetSettings(S);
    std::vector<WPARAM> Codes;
    for (const TLogged& L : Log())
      if (L.Wnd == Window && L.Msg == WM_SETTINGCHANGE) Codes.push_back(L.W);
    EXPECT_EQ(Codes, std::vector<WPARAM>{C.Code}) << C.What;
    EXPECT_TRUE(MessagesOf(Window, {WM_SYSCOLORCHANGE}).empty()) << C.What;
  }
  TSystemSettings S;
  S.DoubleClickTime = 300;
  Headless::SetSettings(S);
  EXPECT_EQ(GetDoubleClickTime(), 300u);
  EXPECT_EQ(Headless::Settings().DoubleClickTime, 300u);
}

TEST_F(SystemSettings, MessageBeepReachesTheSink) {
  std::vector<UINT> Heard;
  EXPECT_TRUE(MessageBeep(MB_ICONHAND)) << "silent without a sink";
  SetMessageBeepSink([&Heard](UINT Type) { Heard.push_back(Type); });
  EXPECT_TRUE(MessageBeep(MB_ICONHAND));
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(Heard, (std::vector<UINT>{0x10, 0}));
  TBeepSink Old = SetMessageBeepSink({});
  EXPECT_TRUE(Old);
  MessageBeep(MB_ICONWARNING);
  EXPECT_EQ(Heard.size(), 2u);
}

}  // namespace
