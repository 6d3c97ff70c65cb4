// The desktop's side of the X11 back end in a real X server: the settings a settings manager
// publishes (xpeer plays it), the resource database's DPI, RandR monitors with their work areas,
// and a hostile settings property.
#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowTestSupport.h"
#include "platform/x11/X11TestSupport.h"
#include "xpeer/XSettingsBytes.h"

using namespace wintest;
using x11test::PumpUntil;
using x11test::TXPeer;

namespace {

// Runs a one-shot xpeer command to its end.
void RunPeer(const std::vector<std::string>& Args) {
  TXPeer Peer(Args);
  // A fatal failure here leaves only this helper; the test that called it runs on.
  ASSERT_TRUE(Peer.Started());
  EXPECT_TRUE(Peer.WaitFor("done")) << Args[0];
  EXPECT_EQ(Peer.Wait(), 0) << Args[0];
}

// Two digits a byte, the high half first: 0xF0 becomes "f0".
std::string Hex(const std::vector<uint8_t>& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (uint8_t B : Bytes)
    Out += {Digits[B >> 4], Digits[B & 15]};
  return Out;
}

// The callback captures nothing, so the list travels through the LPARAM as a pointer; returning
// true keeps the enumeration going to the last monitor.
std::vector<MONITORINFO> MonitorInfos() {
  std::vector<MONITORINFO> List;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR M, HDC, RECT*, LPARAM P) -> Boolean {
        MONITORINFO Info;
        GetMonitorInfoW(M, &Info);
        reinterpret_cast<std::vector<MONITORINFO>*>(P)->push_back(Info);
        return true;
      },
      reinterpret_cast<LPARAM>(&List));
  return List;
}

// MONITOR_DEFAULTTONULL keeps a point that lies on no monitor from being answered with the DPI of
// the nearest one.
UINT MonitorDpi(POINT P) {
  UINT X = 0, Y = 0;
  GetDpiForMonitor(MonitorFromPoint(P, MONITOR_DEFAULTTONULL), MDT_EFFECTIVE_DPI, &X, &Y);
  return Y;
}

// Answers 0 for dark and 1 for light. 0xDEAD stands for a key or value that could not be read, so
// a failed read can't pass for either theme.
Cardinal AppsUseLightTheme() {
  HKEY K = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                    0, KEY_READ, &K) != ERROR_SUCCESS)
    return 0xDEAD;
  Cardinal Data = 0, Type = 0, Size = sizeof Data;
  const LONG R =
      RegQueryValueExW(K, u"AppsUseLightTheme", nullptr, &Type, reinterpret_cast<Byte*>(&Data), &Size);
  RegCloseKey(K);
  return R == ERROR_SUCCESS ? Data : 0xDEAD;
}

// The state the fixture waits for before and after each test: 96 DPI, a double-click time of 500
// ms and one 1920 by 1080 monitor with nothing reserved. The size is tested before M[0] is
// touched, so an empty list is just not at rest yet.
Boolean AtRest() {
  const std::vector<MONITORINFO> M = MonitorInfos();
  return GetDpiForSystem() == 96 && GetDoubleClickTime() == 500 && M.size() == 1 &&
         M[0].rcMonitor == RECT{0, 0, 1920, 1080} && M[0].rcWork == M[0].rcMonitor;
}

// Every test starts and ends on the bare server: nobody owns the settings, no resource
// database, the server's own monitor.
class X11Environment : public testing::Test {
 protected:
  void SetUp() override {
    TLogWindow::EnsureClasses();
    ASSERT_TRUE(PumpUntil(AtRest)) << "a test before left the desktop changed";
  }
  // Runs after the test body's locals are destroyed, so a manager held there is already stopped,
  // and also after a failed ASSERT. What the one-shot peers set outlives them and has to be
  // deleted here.
  void TearDown() override {
    RunPeer({"resources", "--delete"});
    RunPeer({"workarea", "--delete"});
    RunPeer({"monitors", "--clear"});
    EXPECT_TRUE(PumpUntil(AtRest));
  }
};

TEST_F(X11Environment, TheSettingsManagerGivesTheDpiAndTimesAndItsThemeChangeIsBroadcast) {
  // Two windows listen for different things: the shown one for its own DPI change, the hidden one
  // for the theme broadcast, which has to reach it though it isn't visible.
  TLogWindow Shown(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 200, 200});
  TLogWindow Hidden(WS_POPUP, nullptr, {0, 0, 10, 10});
  std::vector<std::u16string> Texts;
  std::vector<WPARAM> DpiChanges;
  Hidden.OnMessage([&Texts](HWND, TMessage& M) {
    // The text is copied at once, as the pointer in LParam need not outlive the message. A change
    // that names no area has a null LParam and is not counted.
    if (M.Msg == WM_SETTINGCHANGE && M.LParam) Texts.push_back(reinterpret_cast<const char16_t*>(M.LParam));
    return false;
  });
  Shown.OnMessage([&DpiChanges](HWND, TMessage& M) {
    if (M.Msg == WM_DPICHANGED) DpiChanges.push_back(M.WParam);
    return false;
  });
  {
    // Xft/DPI is in 1024ths of a dot per inch, so 144 DPI is sent as 147456.
    TXPeer Manager({"xsettings", "Xft/DPI=i:" + std::to_string(144 * 1024), "Net/DoubleClickTime=i:300"});
    ASSERT_TRUE(Manager.WaitFor("ready"));
    ASSERT_TRUE(PumpUntil([] { return GetDpiForSystem() == 144 && GetDoubleClickTime() == 300; }));
    EXPECT_EQ(MonitorDpi({0, 0}), 144u) << "the monitor has the desktop's DPI";
    EXPECT_TRUE(PumpUntil([&] { return !DpiChanges.empty(); })) << "a shown window hears of its new DPI";
    // Comparing the whole list also proves that the change was told once; the DPI stands in both
    // halves of WParam, for x and y.
    EXPECT_EQ(DpiChanges, std::vector<WPARAM>{MAKEWPARAM(144, 144)});
    EXPECT_TRUE(Texts.empty()) << "the theme did not change";
    EXPECT_EQ(AppsUseLightTheme(), 1u);

    // The DPI and time are repeated unchanged beside the new theme, so the theme is the only thing
    // here that can cause a broadcast.
    RunPeer({"xsettings-set", "Xft/DPI=i:" + std::to_string(144 * 1024), "Net/DoubleClickTime=i:300",
             "Net/ThemeName=s:Example-dark", "serial=2"});
    ASSERT_TRUE(PumpUntil([&] { return !Texts.empty(); }));
    EXPECT_EQ(Texts, std::vector<std::u16string>{u"ImmersiveColorSet"});
    EXPECT_EQ(AppsUseLightTheme(), 0u) << "the registry answers dark";
    EXPECT_EQ(GetDpiForSystem(), 144u);
  }
  // The manager went: its settings go with it.
  EXPECT_TRUE(PumpUntil(AtRest));
  EXPECT_EQ(AppsUseLightTheme(), 1u);
  // One text came with the dark theme, the second when the manager left.
  EXPECT_EQ(Texts.size(), 2u) << "back to light is a theme change too";
}

TEST_F(X11Environment, WithoutASettingsManagerTheResourceDatabaseGivesTheDpiElse96) {
  // The DPI entry comes second, so the reader must look past the first line to find it.
  RunPeer({"resources", "Xft.antialias:\t1\nXft.dpi:\t120\n"});
  EXPECT_TRUE(PumpUntil([] { return GetDpiForSystem() == 120; }));
  EXPECT_EQ(MonitorDpi({0, 0}), 120u);
  RunPeer({"resources", "--delete"});
  EXPECT_TRUE(PumpUntil([] { return GetDpiForSystem() == 96; }));
}

TEST_F(X11Environment, TwoRandRMonitorsAreListedWithTheirBoundsOneDpiAndWorkAreasOfTheirOwn) {
  TLogWindow Shown(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 200, 200});
  Boolean Displayed = false;
  Shown.OnMessage([&Displayed](HWND, TMessage& M) {
    Displayed = Displayed || M.Msg == WM_DISPLAYCHANGE;
    return false;
  });
  TXPeer Manager({"xsettings", "Xft/DPI=i:" + std::to_string(120 * 1024)});
  ASSERT_TRUE(Manager.WaitFor("ready"));
  ASSERT_TRUE(PumpUntil([] { return GetDpiForSystem() == 120; }));
  // Cleared after the DPI has settled, so that only the monitor change below can set it.
  Displayed = false;
  RunPeer({"monitors", "Left=1000x1080+0+0", "Right=920x700+1000+0*"});
  // Fatal on failure, because both entries are indexed below.
  ASSERT_TRUE(PumpUntil([] { return MonitorInfos().size() == 2; }));
  EXPECT_TRUE(PumpUntil([&] { return Displayed; })) << "WM_DISPLAYCHANGE";
  const std::vector<MONITORINFO> M = MonitorInfos();
  const RECT Left{0, 0, 1000, 1080}, Right{1000, 0, 1920, 700};
  // The order of enumeration is left open, so the two are told apart by their bounds. Right runs
  // from 1000 to 1000 + 920 = 1920 and is only 700 high.
  const bool LeftFirst = M[0].rcMonitor == Left;
  const MONITORINFO& L = M[LeftFirst ? 0 : 1];
  const MONITORINFO& R = M[LeftFirst ? 1 : 0];
  EXPECT_EQ(L.rcMonitor, Left);
  EXPECT_EQ(R.rcMonitor, Right);
  EXPECT_EQ(L.rcWork, Left) << "no window manager: the work area is the monitor";
  EXPECT_EQ(R.rcWork, Right);
  EXPECT_EQ(L.dwFlags, 0u);
  EXPECT_EQ(R.dwFlags, MONITORINFOF_PRIMARY) << "the server's primary";
  EXPECT_EQ(MonitorDpi({10, 10}), 120u);
  EXPECT_EQ(MonitorDpi({1500, 10}), 120u) << "one desktop DPI for every monitor";
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
}

TEST_F(X11Environment, AManagersWorkAreaOfTheCurrentDesktopIsMetWithEachMonitor) {
  RunPeer({"monitors", "Left=1000x1080+0+0*", "Right=920x1080+1000+0"});
  ASSERT_TRUE(PumpUntil([] { return MonitorInfos().size() == 2; }));
  // Without a manager a work area on the root says nothing.
  RunPeer({"workarea", "0,0,1920,1080", "0,30,1920,1000", "--desktop=1"});
  // Nothing is expected to change, so there is no condition to wait for; the pause gives a wrong
  // reaction time to show.
  x11test::PumpFor(std::chrono::milliseconds(200));
  for (const MONITORINFO& M : MonitorInfos())
    EXPECT_EQ(M.rcWork, M.rcMonitor);
  // Desktop 1 has a bar of 30 pixels at the top and one of 50 at the bottom.
  TXPeer Manager({"workarea", "0,0,1920,1080", "0,30,1920,1000", "--desktop=1", "--manager"});
  ASSERT_TRUE(Manager.WaitFor("ready"));
  // The work area 0,30,1920,1000 ends at 30 + 1000 = 1030. Cut with each monitor it keeps that
  // monitor's left and right edges and takes 30 and 1030 as top and bottom.
  const RECT Left{0, 30, 1000, 1030}, Right{1000, 30, 1920, 1030};
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<MONITORINFO> M = MonitorInfos();
    return M.size() == 2 &&
           ((M[0].rcWork == Left && M[1].rcWork == Right) || (M[0].rcWork == Right && M[1].rcWork == Left));
  }));
  RECT Work{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0));
  EXPECT_EQ(Work, Left) << "the primary monitor's";
  // The same two areas with desktop 0 current. Had desktop 1's entry still been used, the right
  // monitor's work area would end at 1720 instead of 1920.
  RunPeer({"workarea", "0,0,1920,1080", "0,0,1720,1080", "--desktop=0"});
  EXPECT_TRUE(PumpUntil([] {
    const std::vector<MONITORINFO> M = MonitorInfos();
    return M.size() == 2 && M[0].rcWork == M[0].rcMonitor && M[1].rcWork == M[1].rcMonitor;
  })) << "desktop 0 reserves nothing";
}

TEST_F(X11Environment, AHostileSettingsPropertyIsIgnoredWhole) {
  const std::string Dpi144 = "Xft/DPI=i:" + std::to_string(144 * 1024);
  TXPeer Manager({"xsettings", Dpi144});
  ASSERT_TRUE(Manager.WaitFor("ready"));
  ASSERT_TRUE(PumpUntil([] { return GetDpiForSystem() == 144; }));
  // Each holds a sound first entry that alone would give 144 and a double-click time of 300.
  xsettings_bytes::TWriter Sound;
  Sound.Integer("Xft/DPI", 144 * 1024).Integer("Net/DoubleClickTime", 300);
  std::vector<uint8_t> NamePastTheEnd = Sound.Bytes();
  // The header takes 12 bytes and the first entry 20: type and pad 2, name length 2, "Xft/DPI"
  // padded to 8, serial 4, value 4. The second entry's name length follows its own type and pad,
  // at byte 34. With 0xF0 there it is at least 240, more than the whole property holds.
  NamePastTheEnd[12 + 20 + 2] = 0xF0;  // the second entry's name length, beyond the property
  const struct {
    const char* Why;
    std::vector<uint8_t> Bytes;
  } Cases[] = {
      {"count beyond the data", Sound.Bytes(3)},
      {"a name past the end", NamePastTheEnd},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Why);
    RunPeer({"xsettings-set", "raw=" + Hex(C.Bytes)});
    // 96 shows that the good first entry was not kept either, and that the 144 from before the bad
    // property was dropped.
    EXPECT_TRUE(PumpUntil([] { return GetDpiForSystem() == 96; })) << "the property counts as not there";
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    // Back to 144 before the next case, so that its fall to 96 is its own doing.
    RunPeer({"xsettings-set", Dpi144});
    EXPECT_TRUE(PumpUntil([] { return GetDpiForSystem() == 144; }));
  }
}

}  // namespace
