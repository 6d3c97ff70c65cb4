/*
 * Checks the application-wide settings of TOXCApplication: dark mode, accent colour, colour
 * schema, target DPI, the settings file and the main window. Most tests put a desktop theme into
 * System.Theme, let TOXCApplication read it, and compare both the getters and the change flags
 * that a listener log collected. Reading happens directly through UpdateSettings, or by way of the
 * hidden settings window, whose timer gathers a burst of system messages into one reading after
 * 100 ms. The settings are static and outlive a test, so scope guards remove listeners and put the
 * platform's state back, also when an assertion leaves early. A log is attached after the starting
 * state is set, so that it holds just the notifications under test.
 */
#include "ui/OXC.UI.Application.h"

#include <gtest/gtest.h>

#include <optional>

#include "OXC/Base/OXC.FileFormats.INI.h"
#include "OXC/Base/OXC.Timers.h"
#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "TestSupport.h"
#include "UITestSupport.h"
#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/Gdi.h"
#include "platform/win/WindowGeometry.h"

namespace {

using TApplicationSettings = TApplicationTest;

// In the settings file this schema is the number 6604920, that is 100 * 65536 + 200 * 256 + 120,
// which the ConfigLoad test relies on.
const TOXCColorSchema Tint = TOXCColorSchema::Create(100, 200, 120);

// The window core's settings with a high-contrast scheme, whose window colour is dark or light.
void SetHighContrastWindow(Boolean Dark) {
  // This high-contrast flag belongs to the window core and is separate from
  // System.Theme.HighContrast, the registry's. A case can set the two differently to show which
  // one is asked.
  TSystemSettings S;
  S.HighContrast = true;
  S.Dark = Dark;
  Headless::SetSettings(S);
}

// Reading the system: the effective and the shell's dark mode and the flags of the one
// notification, for every way the desktop's theme and the user's settings combine.
TEST_F(TApplicationSettings, UpdateSettingsFollowsTheThemeAndTheUserSettings) {
  // Flags are written as numbers: 1 is the effective dark mode, 2 the shell's, 8 the schema. The
  // schema is reported along with flag 1 when one is set, since its colours depend on the mode:
  // apps turning dark with a schema give 1 | 8 = 9. Forced light with a schema under a dark system
  // gives just 2, as the effective mode stays light.
  struct TCase {
    const char* Name;
    Boolean AppsLight, SystemLight;
    Boolean HighContrast;               // the registry's high-contrast flag
    std::optional<Boolean> WindowDark;  // a high-contrast window colour of the window core
    TOXCBoolean DarkMode;
    Boolean Schema;
    Boolean ExpectDark, ExpectSystemDark;
    TOXCApplicationChanges Flags;  // 0: no notification
  } const Cases[] = {
      {"system turns dark", false, false, false, {}, TOXCBoolean::Default, false, true, true, 1 | 2},
      {"system turns dark with a schema",
       false,
       false,
       false,
       {},
       TOXCBoolean::Default,
       true,
       true,
       true,
       1 | 2 | 8},
      {"only the apps turn dark", false, true, false, {}, TOXCBoolean::Default, false, true, false, 1},
      {"only the apps turn dark, with a schema",
       false,
       true,
       false,
       {},
       TOXCBoolean::Default,
       true,
       true,
       false,
       1 | 8},
      {"forced light with a schema, system dark",
       false,
       false,
       false,
       {},
       TOXCBoolean::False,
       true,
       false,
       true,
       2},
      {"only the shell turns dark", true, false, false, {}, TOXCBoolean::Default, false, false, true, 2},
      {"forced light, system dark", false, false, false, {}, TOXCBoolean::False, false, false, true, 2},
      {"forced dark, system dark: only the shell's flag",
       false,
       false,
       false,
       {},
       TOXCBoolean::True,
       false,
       true,
       true,
       2},
      {"forced dark, apps dark, shell light: nothing",
       false,
       true,
       false,
       {},
       TOXCBoolean::True,
       false,
       true,
       false,
       0},
      {"forced dark, system light", true, true, false, {}, TOXCBoolean::True, true, true, false, 0},
      {"light stays light", true, true, false, {}, TOXCBoolean::Default, true, false, false, 0},
      {"high contrast: the dark registry is ignored",
       false,
       false,
       true,
       {},
       TOXCBoolean::Default,
       false,
       false,
       false,
       0},
      {"high contrast: a dark window colour decides", true, true, true, true, TOXCBoolean::Default, false,
       true, true, 1 | 2},
      {"high contrast off: the registry beats the window colour", true, true, false, true,
       TOXCBoolean::Default, false, false, false, 0},
      {"high contrast with a light window, forced dark", false, false, true, false, TOXCBoolean::True, false,
       true, false, 0},
  };
  // Each case starts again from the reset settings, so the expected flags are the difference from
  // a light desktop and not from the case before.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetSettings();
    // The schema and the dark mode are set before the log is attached, because these setters
    // notify too and would add calls that the case doesn't expect.
    if (C.Schema) TOXCApplication::SetColorSchema(Tint);
    TOXCApplication::SetDarkMode(C.DarkMode);
    TApplicationListenerLog Log;
    TOXCApplication::AddListener(&Log);
    // Declared after Log, so it runs first at the end of each round: the listener is off the list
    // before the log it points to is destroyed.
    TScopeExit Done([&] {
      TOXCApplication::RemoveListener(&Log);
      System.Theme = {};
      Headless::SetSettings(TSystemSettings{});
    });
    System.Theme.AppsUseLightTheme = C.AppsLight;
    System.Theme.SystemUsesLightTheme = C.SystemLight;
    System.Theme.HighContrast = C.HighContrast;
    // Only cases that name a window colour touch the window core. With the registry's flag set and
    // no colour named, the window colour is the default light one, which is why a dark registry
    // gives light there.
    if (C.WindowDark) SetHighContrastWindow(*C.WindowDark);
    TOXCApplication::UpdateSettings();
    EXPECT_EQ(TOXCApplication::IsDarkMode(), C.ExpectDark);
    EXPECT_EQ(TOXCApplication::IsSystemDarkMode(), C.ExpectSystemDark);
    // One vector element means exactly one notification with all flags combined, not one for each
    // flag. The front() in the other branch is evaluated only when the expectation fails, so an
    // empty log is never asked for its first call.
    if (C.Flags)
      EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{C.Flags});
    else
      EXPECT_TRUE(Log.Calls.empty()) << int(Log.Calls.front());
  }
}

// A user setting that changes reads the system at once; one that stays does nothing.
TEST_F(TApplicationSettings, SetDarkModeReadsTheSystemAgain) {
  System.Theme.AppsUseLightTheme = false;
  System.Theme.SystemUsesLightTheme = false;
  // This first change also reads the shell's dark mode, before the log exists. Without it the
  // later switch to Default would report the shell's flag as well and not acDarkMode alone.
  TOXCApplication::SetDarkMode(TOXCBoolean::False);
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  TScopeExit Done([&] { TOXCApplication::RemoveListener(&Log); });
  EXPECT_FALSE(TOXCApplication::IsDarkMode());
  TOXCApplication::SetDarkMode(TOXCBoolean::False);
  EXPECT_TRUE(Log.Calls.empty());
  TOXCApplication::SetDarkMode(TOXCBoolean::Default);
  EXPECT_TRUE(TOXCApplication::IsDarkMode());
  EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acDarkMode});
}

// The registry's DWORD is alpha, blue, green, red; the colour is compared with the marker after
// the conversion, so a real read never answers the marker.
TEST_F(TApplicationSettings, TheAccentColorIsConvertedAndNeverTheMarker) {
  // Worked through for 0xFFD77800: alpha FF, blue D7, green 78, red 00, which gives 0xFF0078D7.
  // For 0x00030201 the swap gives 0x00010203, the marker's own value, so the alpha is raised to
  // FF; other colours keep their alpha, as 0x80FF0000 becoming 0x800000FF shows.
  struct TCase {
    std::optional<Cardinal> Raw;
    TAlphaColor Expected;
  } const Cases[] = {
      {{}, oxAlphaColorDefault},   // the desktop has none: the key is missing
      {0x00030201u, 0xFF010203u},  // converts to the marker: made opaque
      {0x00010203u, 0x00030201u},  // the marker as stored is no marker after the swap
      {0xFFD77800u, 0xFF0078D7u}, {0x80FF0000u, 0x800000FFu}, {0u, 0u},
  };
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  TScopeExit Done([&] { TOXCApplication::RemoveListener(&Log); });
  for (const TCase& C : Cases) {
    // 0xDEAD merely labels the case without a value in a failure message.
    SCOPED_TRACE(C.Raw ? *C.Raw : 0xDEADu);
    // The colour carries over from case to case, so whether a notification is due is worked out
    // from the value before and doesn't depend on the order of the table.
    const TAlphaColor Before = TOXCApplication::AccentColor();
    Log.Calls.clear();
    System.Theme.AccentColor = C.Raw;
    TOXCApplication::UpdateSettings();
    EXPECT_EQ(TOXCApplication::AccentColor(), C.Expected);
    if (Before != C.Expected)
      EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acAccentColor});
    else
      EXPECT_TRUE(Log.Calls.empty());
    // A second reading of the same registry value must be silent. This holds for the colour that
    // was made opaque too: the comparison has to use the converted value, or it would report a
    // change at every reading.
    Log.Calls.clear();
    TOXCApplication::UpdateSettings();
    EXPECT_TRUE(Log.Calls.empty()) << "the same colour again";
  }
}

// The native schema follows the accent colour until a schema of the user's replaces it.
TEST_F(TApplicationSettings, AnOwnColorSchemaEndsTheNativeOne) {
  // Read before the log is attached, so that switching the native schema on reports the schema
  // alone.
  System.Theme.AccentColor = 0xFFD77800u;
  TOXCApplication::UpdateSettings();
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  TScopeExit Done([&] { TOXCApplication::RemoveListener(&Log); });

  TOXCApplication::SetUseNativeColorSchema(true);
  // Built from the converted colour, not from the registry's 0xFFD77800, as the native schema is
  // made from AccentColor().
  const TOXCColorSchema Native = TOXCColorSchema::CreateFromColor(0xFF0078D7u);
  ASSERT_TRUE(Native.IsAssigned());
  EXPECT_EQ(TOXCApplication::ColorSchema(), Native);
  EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acColorSchema});

  Log.Calls.clear();
  TOXCApplication::SetColorSchema(Tint);
  EXPECT_FALSE(TOXCApplication::UseNativeColorSchema());
  EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acColorSchema});
  TOXCApplication::SetColorSchema(Tint);
  EXPECT_EQ(Log.Calls.size(), 1u) << "the same schema again";

  Log.Calls.clear();
  // With the native schema ended, a new accent colour reports only itself and leaves Tint in
  // place; an acColorSchema here would mean that the user's schema still follows the desktop.
  System.Theme.AccentColor = 0xFF2020E0u;
  TOXCApplication::UpdateSettings();
  EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acAccentColor});
  EXPECT_EQ(TOXCApplication::ColorSchema(), Tint);
}

// Values are held within 48 to 480, except 0, which is stored as it is and means that no DPI is
// fixed. So 30 and -5 become 48, and 1000 becomes 480.
TEST_F(TApplicationSettings, TheTargetDpiIsHeldWithinItsRange) {
  struct TCase {
    Integer Value, Stored;
  } const Cases[] = {{30, 48}, {1000, 480}, {0, 0}, {48, 48}, {480, 480}, {144, 144}, {-5, 48}};
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  TScopeExit Done([&] { TOXCApplication::RemoveListener(&Log); });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    const Integer Before = TOXCApplication::TargetDPI();
    Log.Calls.clear();
    TOXCApplication::SetTargetDPI(C.Value);
    // The repeated call passes the raw value again. For 1000 the stored value is already 480, so
    // the comparison must come after the limiting, or the second call would notify once more.
    TOXCApplication::SetTargetDPI(C.Value);
    EXPECT_EQ(TOXCApplication::TargetDPI(), C.Stored);
    EXPECT_EQ(Log.Calls.size(), Before == C.Stored ? 0u : 1u);
    for (TOXCApplicationChanges F : Log.Calls)
      EXPECT_EQ(F, acTargetDPI);
  }
}

TEST_F(TApplicationSettings, GetTargetDpiIsTheFixedOneOrTheWindowsMonitors) {
  // Set up before the window is made, so the window is destroyed before the monitors go back.
  TScopeExit Restore([] { Headless::SetMonitors({}); });
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true},
                                     {{800, 0, 1600, 600}, {800, 0, 1600, 600}, 144, false}}));
  auto Window = MakeOwned<TWinControl>();
  // From x = 900 to 1100 the window lies wholly on the second monitor, which starts at 800 and has
  // 144 DPI. The fixed 120 set afterwards wins over it.
  Window->SetBounds(900, 100, 200, 100);
  EXPECT_EQ(TOXCApplication::GetTargetDPI(Window.get()), 144);
  TOXCApplication::SetTargetDPI(120);
  EXPECT_EQ(TOXCApplication::GetTargetDPI(Window.get()), 120);
}

TEST_F(TApplicationSettings, GetActualColorPicksByModeAndTints) {
  constexpr TAlphaColor Light = 0xFFC03030u, Dark = 0xFF3030C0u;
  EXPECT_EQ(TOXCApplication::GetActualColor(Light, Dark), Light);
  TOXCApplication::SetDarkMode(TOXCBoolean::True);
  EXPECT_EQ(TOXCApplication::GetActualColor(Light, Dark), Dark);
  TOXCApplication::SetColorSchema(Tint);
  EXPECT_EQ(TOXCApplication::GetActualColor(Light, Dark), oxApplyColorSchemaToColor(Dark, Tint));
  // Guards the line before: if Tint left this colour as it is, the equality would hold without any
  // tinting. The two marker colours that follow must come back untinted although a schema is set.
  EXPECT_NE(TOXCApplication::GetActualColor(Light, Dark), Dark);
  EXPECT_EQ(TOXCApplication::GetActualColor(Light, oxAlphaColorNone), oxAlphaColorNone);
  EXPECT_EQ(TOXCApplication::GetActualColor(Light, oxAlphaColorDefault), oxAlphaColorDefault);
}

// Listeners may leave during a notification, also the last one, whose leaving frees the list.
TEST_F(TApplicationSettings, AListenerMayRemoveItselfWhileNotified) {
  TApplicationListenerLog First, Second;
  // First leaves from inside its own call. Second stands behind it in the list and must still hear
  // the same notification, so the removal may not make the loop skip an entry.
  First.OnChanged = [&](TOXCApplicationChanges) { TOXCApplication::RemoveListener(&First); };
  TOXCApplication::AddListener(&First);
  TOXCApplication::AddListener(&Second);
  TOXCApplication::SetTargetDPI(120);
  EXPECT_EQ(First.Calls.size(), 1u);
  EXPECT_EQ(Second.Calls.size(), 1u);
  EXPECT_EQ(TOXCApplication::ListenerCount(), 1);
  TOXCApplication::SetTargetDPI(144);
  EXPECT_EQ(First.Calls.size(), 1u);
  EXPECT_EQ(Second.Calls.size(), 2u);

  Second.OnChanged = [&](TOXCApplicationChanges) { TOXCApplication::RemoveListener(&Second); };
  TOXCApplication::SetTargetDPI(96);
  EXPECT_EQ(Second.Calls.size(), 3u);
  EXPECT_EQ(TOXCApplication::ListenerCount(), 0);
  TOXCApplication::SetTargetDPI(0);  // no list now: nobody hears it
  EXPECT_EQ(Second.Calls.size(), 3u);
  TOXCApplication::RemoveListener(&Second);  // not listed: nothing
}

// ---------------------------------------------------------------------------------------------
// The settings window and its debounce

// A theme whose accent colour moves on at every reading, so that each reading of the system
// reports flag 4 once: the count of those reports is the count of readings.
Integer Readings(const TApplicationListenerLog& Log) {
  // The flag is masked out because a reading can report several changes at once: 1 | 4 still
  // counts as one reading.
  Integer N = 0;
  for (TOXCApplicationChanges F : Log.Calls)
    N += (F & acAccentColor) != 0;
  return N;
}

// Makes readings of the system countable. The hook gives 0xFF000001, 0xFF000002 and so on, each
// differing from the last after conversion too, so no reading stays unreported. TearDown takes the
// listener and the hook away before the base class, as both point into this object.
class TSettingsWindow : public TApplicationTest {
 protected:
  void SetUp() override {
    TApplicationTest::SetUp();
    System.OnRead = [this](TSystemThemeSettings& Theme) {
      Theme.AccentColor = 0xFF000000u + Cardinal(++Count);
    };
    TOXCApplication::AddListener(&Log);
  }
  void TearDown() override {
    TOXCApplication::RemoveListener(&Log);
    System.OnRead = nullptr;
    TApplicationTest::TearDown();
  }
  static HWND Window() { return TOXCApplication::SettingsWindow()->Handle(); }

  Integer Count = 0;
  TApplicationListenerLog Log;
};

// The window has to be top-level, since broadcast messages don't reach child or message-only
// windows. The tool window style keeps it off the taskbar. Its timer rests until a change arrives.
TEST_F(TSettingsWindow, IsAHiddenTopLevelToolWindowOfItsClass) {
  const HWND Wnd = Window();
  ASSERT_TRUE(IsWindow(Wnd));
  char16_t Class[64] = {};
  GetClassNameW(Wnd, Class, 64);
  EXPECT_EQ(UnicodeString(Class), u"TGlobalSettings");
  EXPECT_EQ(GetParent(Wnd), nullptr);
  EXPECT_FALSE(IsWindowVisible(Wnd));
  EXPECT_EQ(DWORD(GetWindowLongPtrW(Wnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
  EXPECT_EQ(DWORD(GetWindowLongPtrW(Wnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
  EXPECT_FALSE(TOXCApplication::SettingsTimer()->Enabled());
}

// Ten theme changes of the desktop within 100 ms, each broadcast by the window core, make one
// reading, 100 ms after the last.
TEST_F(TSettingsWindow, ABurstOfThemeBroadcastsReadsTheSystemOnce) {
  TScopeExit Restore([] { Headless::SetSettings(TSystemSettings{}); });
  TSystemSettings S;
  for (int I = 0; I < 10; ++I) {
    // Flipping makes every call a real change. After ten flips the theme is light again as at the
    // start, yet a reading is still due, and the accent colour makes it visible.
    S.Dark = !S.Dark;
    Headless::SetSettings(S);
    Clock->Advance(9);
    Pump();
  }
  EXPECT_EQ(Readings(Log), 0);
  // The changes come at 0, 9, ... 81 ms and the clock now stands at 90, so the tick is due at 181.
  // Advancing by 90 reaches 180. A timer that was not restarted by each change would have fired at
  // 100 already.
  Clock->Advance(100 - 9 - 1);
  Pump();
  EXPECT_EQ(Readings(Log), 0) << "1 ms before the tick";
  Clock->Advance(1);
  Pump();
  EXPECT_EQ(Readings(Log), 1);
  EXPECT_FALSE(TOXCApplication::SettingsTimer()->Enabled());
  Clock->Advance(1000);
  Pump();
  EXPECT_EQ(Readings(Log), 1) << "the timer fires once";
}

// The text must match "ImmersiveColorSet" exactly, in case and length. An empty or null text is
// accepted without a reading, and WM_SYSCOLORCHANGE needs no text.
TEST_F(TSettingsWindow, OnlyTheColorSetTextAndColorChangesRestartTheTimer) {
  struct TCase {
    UINT Msg;
    const char16_t* Text;
    Integer Readings;
  } const Cases[] = {
      {WM_SETTINGCHANGE, u"ImmersiveColorSet", 1},
      {WM_SETTINGCHANGE, u"ImmersiveColorSetting", 0},
      {WM_SETTINGCHANGE, u"Immersive", 0},
      {WM_SETTINGCHANGE, u"immersivecolorset", 0},
      {WM_SETTINGCHANGE, u"", 0},
      {WM_SETTINGCHANGE, nullptr, 0},
      {WM_SYSCOLORCHANGE, nullptr, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text ? U8(C.Text) : "(none)");
    // The log runs on through all cases, so each one counts from where it began. Ten messages in a
    // row still give one reading, and 200 ms is well past the delay.
    const Integer Before = Readings(Log);
    for (int I = 0; I < 10; ++I)
      SendMessageW(Window(), C.Msg, 0, reinterpret_cast<LPARAM>(C.Text));
    Clock->Advance(200);
    Pump();
    EXPECT_EQ(Readings(Log) - Before, C.Readings);
  }
}

TEST_F(TSettingsWindow, SettingChangesForgetTheSystemDpi) {
  // Setting the surface back is not enough, because the DPI is remembered; it has to be forgotten
  // as well or later tests would see 144.
  TScopeExit Restore([] {
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
    oxResetSystemDpi();
  });
  // Also fills the remembered value, without which the next check would prove nothing.
  ASSERT_EQ(oxGetSystemDpi(), DefaultScreenDpi);
  ASSERT_TRUE(SetScreenSurface(640, 480, 144));
  EXPECT_EQ(oxGetSystemDpi(), DefaultScreenDpi) << "kept";
  // A message without text doesn't start the timer, but it does drop the remembered DPI, and at
  // once: the clock isn't advanced here.
  SendMessageW(Window(), WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(oxGetSystemDpi(), 144);
}

// The whole road from the desktop's theme, as the window core's own registry answers it.
TEST(ApplicationDesktopTheme, ADarkDesktopReachesTheListenersAfterTheDelay) {
  auto Clock = std::make_shared<TVirtualClock>(100000);
  TClockOverride Override{Clock};
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  // The listener goes first so that the restoring isn't logged. Setting the theme back starts the
  // delay again, and that reading is settled while the virtual clock is still in place, as
  // Override is destroyed after this guard.
  TScopeExit Restore([&] {
    TOXCApplication::RemoveListener(&Log);
    Headless::SetSettings(TSystemSettings{});
    SettlePendingReading(*Clock);
  });
  TSystemSettings S;
  S.Dark = true;
  Headless::SetSettings(S);
  EXPECT_FALSE(TOXCApplication::IsDarkMode()) << "not before the tick";
  Clock->Advance(100);
  Pump();
  EXPECT_TRUE(TOXCApplication::IsDarkMode());
  EXPECT_TRUE(TOXCApplication::IsSystemDarkMode());
  EXPECT_EQ(Log.Calls, std::vector<TOXCApplicationChanges>{acDarkMode | acSystemDarkMode});
}

// ---------------------------------------------------------------------------------------------
// Settings file

TEST_F(TApplicationSettings, ConfigSaveOfTheDefaultsDeletesEveryKey) {
  auto Ini = TOXCIniFile::CreateEmpty();
  // Loaded before the section gets its keys, so the values written next are never applied. Saving
  // then finds every setting at its default and removes the keys, leaving the foreign "Other"
  // alone.
  TOXCApplication::ConfigLoad(*Ini, u"General");  // an empty section: every default
  Ini->WriteSectionText(u"General",
                        u"Other=1\r\nDarkMode=2\r\nColorSchema=5\r\nTargetDPI=120\r\nHideHintPause=1\r\n"
                        u"CatchExceptions=0\r\nUseNativeColorSchema=1");
  TOXCApplication::ConfigSave(*Ini, u"General");
  EXPECT_EQ(Ini->ReadSectionText(u"General"), u"Other=1\r\n");
}

TEST_F(TApplicationSettings, ConfigLoadAppliesEveryKeyAndConfigSaveWritesThemBack) {
  TScopeExit Restore([] {
    Application()->SetHintHidePause(2500);
    Application()->SetShowHint(true);
  });
  auto Ini = TOXCIniFile::CreateEmpty();
  // The values differ from the defaults, and 1000 is out of range to show that loading goes
  // through the same limits as SetTargetDPI. A hint pause of 0 also turns hints off, and a later
  // 700 turns them on again.
  Ini->WriteSectionText(u"General",
                        u"TargetDPI=1000\r\nDarkMode=2\r\nColorSchema=6604920\r\n"
                        u"CatchExceptions=0\r\nHideHintPause=0");
  TApplicationListenerLog Log;
  TOXCApplication::AddListener(&Log);
  TScopeExit Done([&] { TOXCApplication::RemoveListener(&Log); });
  TOXCApplication::ConfigLoad(*Ini, u"General");
  EXPECT_EQ(TOXCApplication::TargetDPI(), 480);
  EXPECT_EQ(TOXCApplication::DarkMode(), TOXCBoolean::True);
  EXPECT_TRUE(TOXCApplication::IsDarkMode());
  EXPECT_EQ(TOXCApplication::ColorSchema(), Tint);
  EXPECT_FALSE(TOXCApplication::CatchExceptions());
  EXPECT_EQ(Application()->HintHidePause(), 0);
  EXPECT_FALSE(Application()->ShowHint());
  EXPECT_EQ(Log.Calls, (std::vector<TOXCApplicationChanges>{acTargetDPI, acDarkMode, acColorSchema}));

  // A fresh file and another section name, so the text compared is wholly what ConfigSave wrote:
  // the limited 480 instead of 1000, and no UseNativeColorSchema, since that is at its default.
  auto Saved = TOXCIniFile::CreateEmpty();
  TOXCApplication::ConfigSave(*Saved, u"S");
  EXPECT_EQ(
      Saved->ReadSectionText(u"S"),
      u"DarkMode=2\r\nColorSchema=6604920\r\nTargetDPI=480\r\nHideHintPause=0\r\nCatchExceptions=0\r\n");

  // Replaces the whole section. CatchExceptions is now missing, and loading puts it back to true
  // instead of keeping the false from before.
  Ini->WriteSectionText(u"General", u"HideHintPause=700\r\nUseNativeColorSchema=1");
  TOXCApplication::ConfigLoad(*Ini, u"General");
  EXPECT_EQ(Application()->HintHidePause(), 700);
  EXPECT_TRUE(Application()->ShowHint());
  EXPECT_TRUE(TOXCApplication::UseNativeColorSchema()) << "read after the schema, which turns it off";
  EXPECT_TRUE(TOXCApplication::CatchExceptions());
}

// The stored numbers are 0 for Default, 1 for False and 2 for True. Out of range goes to the
// nearest end, 7 to 2 and -3 to 0, and text that is no number counts as 0.
TEST_F(TApplicationSettings, ConfigLoadHoldsDarkModeWithinItsValues) {
  struct TCase {
    const char16_t* Text;
    TOXCBoolean Expected;
  } const Cases[] = {
      {u"7", TOXCBoolean::True},  {u"abc", TOXCBoolean::Default}, {u"-3", TOXCBoolean::Default},
      {u"1", TOXCBoolean::False}, {u"", TOXCBoolean::Default},    {u"2", TOXCBoolean::True},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    // Starts from False so that a Default or True result must come from the load and can't be left
    // over from the previous case.
    TOXCApplication::SetDarkMode(TOXCBoolean::False);
    auto Ini = TOXCIniFile::CreateEmpty();
    Ini->WriteString(u"General", u"DarkMode", C.Text);
    TOXCApplication::ConfigLoad(*Ini, u"General");
    EXPECT_EQ(TOXCApplication::DarkMode(), C.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The platform application

TEST_F(TApplicationSettings, TheMainWindowIsTheTaskbarFormsOrTheApplications) {
  TApplication* App = Application();
  EXPECT_EQ(TOXCApplication::MainWindowHandle(), App->Handle());
  auto Form = MakeOwned<TForm>();
  App->SetMainForm(Form.get());
  // Declared after Form and so run before it is destroyed; the application never keeps a main form
  // that is gone.
  TScopeExit Restore([&] {
    App->SetMainForm(nullptr);
    App->SetMainFormOnTaskBar(false);
  });
  EXPECT_EQ(TOXCApplication::MainWindowHandle(), App->Handle()) << "not on the taskbar";
  App->SetMainFormOnTaskBar(true);
  EXPECT_EQ(TOXCApplication::MainWindowHandle(), Form->Handle());

  Form->Show();
  EXPECT_FALSE(TOXCApplication::IsMinimized());
  // Minimized through the window itself and not through TOXCApplication, so IsMinimized has to
  // follow the main window's real state.
  ShowWindow(Form->Handle(), SW_MINIMIZE);
  EXPECT_TRUE(TOXCApplication::IsMinimized());
  TOXCApplication::Restore();
  EXPECT_FALSE(TOXCApplication::IsMinimized());
  EXPECT_FALSE(TOXCApplication::IsDestroying());
}

}  // namespace
