/*
 * Holds the process-wide appearance settings of an application: light or dark mode, accent colour,
 * colour schema and fixed DPI. Windows setting messages reach a TGlobalSettings window, which
 * restarts a short timer; when that fires, UpdateSettings reads the registry again, combines it
 * with the application's own choices, stores the results and tells the listeners in one call what
 * changed. Setters that notify return early when the value is the same. InitializeApplication has
 * to run before system changes are followed; FinalizeApplication ends that, while the state itself
 * stays usable.
 */
#include "ui/OXC.UI.Application.h"

#include <algorithm>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.FileFormats.INI.h"
#include "OXC/Base/OXC.Timers.h"
#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "OXC/Base/OXC.Utils.Messaging.h"
#include "OXC/Base/OXC.Utils.Registry.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Gdi.h"
#include "platform/win/WindowGeometry.h"

namespace {

constexpr Integer MinTargetDPI = 48;
constexpr Integer MaxTargetDPI = 480;
constexpr Cardinal SettingsDelay = 100;  // ms between the last setting message and the reading
constexpr Integer DefaultHideHintPause = 10000;

constexpr const char16_t* HighContrastKey = u"Control Panel\\Accessibility\\HighContrast";
constexpr const char16_t* PersonalizeKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const char16_t* DWMKey = u"Software\\Microsoft\\Windows\\DWM\\";
constexpr Cardinal HighContrastOn = 1;

struct TApplicationState {
  // The effective mode: the system's choice for apps unless DarkMode below forces one.
  // UpdateSettings is the only place that writes it.
  Boolean IsDarkMode = false;
  Boolean SystemDarkMode = false;
  TAlphaColor AccentColor = 0;
  TOXCColorSchema ColorSchema;
  Boolean UseNativeColorSchema = false;
  // The application's own choice; Default follows the system.
  TOXCBoolean DarkMode = TOXCBoolean::Default;
  // 0 means no fixed value, so GetTargetDPI asks the window; otherwise within 48..480.
  Integer TargetDPI = 0;
  Boolean CatchExceptions = true;
  TOwned<TOXCListenerList> Listeners;
  // Notifications running now: a listener list emptied during one is freed when they end.
  Integer Notifying = 0;
  TOwned<TOXCTimer> SettingsTimer;
  TOwned<TGlobalSettings> SettingsWindow;
};

// Never destroyed: listeners may still leave while the program ends.
TApplicationState& State() {
  static TApplicationState& S = *new TApplicationState;
  return S;
}

// Called after each removal and at the end of each notification, so whichever comes last frees the
// list.
void FreeListenersWhenEmpty() {
  TApplicationState& S = State();
  if (S.Listeners && S.Listeners->Count() == 0 && S.Notifying == 0) S.Listeners.reset();
}

// Calls can nest, for example when a listener changes a setting from Changed: Notifying then goes
// 1, 2, 1, 0, and only at 0 may an empty list be freed. Until then an outer loop is still walking
// it.
void Notify(TOXCApplicationChanges Flags) {
  TApplicationState& S = State();
  if (!S.Listeners) return;
  ++S.Notifying;
  // A scope guard, so that a listener that raises does not leave the counter up and keep the list
  // from being freed later.
  TScopeExit Done([&] {
    --S.Notifying;
    FreeListenersWhenEmpty();
  });
  for (IOXCApplicationListener* L : S.Listeners->GetEnumerator<IOXCApplicationListener>())
    L->Changed(Flags);
}

// The apps' and the shell's light/dark choice. Both start from the window colour; in high contrast
// that is all, otherwise the personalization values decide where they are set.
void ReadSystemDarkMode(Boolean& AppsDark, Boolean& SystemDark) {
  AppsDark = SystemDark = TOXCColors::IsDark(TColor(GetSysColor(COLOR_WINDOW)));
  HKEY Key = nullptr;
  if (oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, HighContrastKey, Key)) {
    TScopeExit Close([&] { oxRegCloseKey(Key); });
    // The flags are stored as text, and bit 0 tells whether high contrast is on: "127" has it set,
    // "126" does not.
    const auto Flags = Cardinal(StrToIntDef(oxRegReadString(Key, u"Flags"), 0));
    if ((Flags & HighContrastOn) != 0) return;
  }
  if (oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, PersonalizeKey, Key)) {
    // This guard and the one above each live in their own block, so the first key is closed before
    // Key is used for the second.
    TScopeExit Close([&] { oxRegCloseKey(Key); });
    // The values say "light", so 0 means dark. The result from the window colour stands only if
    // this key cannot be opened.
    AppsDark = oxRegReadInteger(Key, u"AppsUseLightTheme", 1) == 0;
    SystemDark = oxRegReadInteger(Key, u"SystemUsesLightTheme", 1) == 0;
  }
}

// The registry holds the accent colour as alpha, blue, green, red from the high byte down. The
// default-colour marker answers a desktop without one, so a colour read that would equal it is
// made opaque.
TAlphaColor ReadAccentColor() {
  HKEY Key = nullptr;
  if (!oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, DWMKey, Key)) return oxAlphaColorDefault;
  TScopeExit Close([&] { oxRegCloseKey(Key); });
  const Cardinal Raw = oxRegReadInteger(Key, u"AccentColor", 0);
  // Swaps the red and blue bytes and leaves alpha and green in place: 0xFF112233 (blue 11, green
  // 22, red 33) becomes 0xFF332211.
  TAlphaColor Color = (Raw & 0xFF000000u) | ((Raw & 0xFFu) << 16) | (Raw & 0xFF00u) | ((Raw >> 16) & 0xFFu);
  if (Color == oxAlphaColorDefault) Color |= 0xFF000000u;
  return Color;
}

// WM_SETTINGCHANGE's text, compared without reading past its end.
Boolean IsImmersiveColorSet(LPARAM Text) {
  static constexpr char16_t Wanted[] = u"ImmersiveColorSet";
  const auto* P = reinterpret_cast<const char16_t*>(Text);
  if (!P) return false;
  // The count includes the terminating zero, so only the exact text matches. A shorter text
  // differs at its own terminator and ends the loop there; a longer one fails at the last step.
  for (std::size_t I = 0; I < std::size(Wanted); ++I)
    if (P[I] != Wanted[I]) return false;
  return true;
}

// Matches the callback type of TGlobalSettings; Timer is the pointer given to its constructor.
void RestartTimer(void* Timer) {
  static_cast<TOXCTimer*>(Timer)->Restart();
}

}  // namespace

// =============================================================================================
// TGlobalSettings

TGlobalSettings::TGlobalSettings(TCallback ACallback, void* AData) : FCallback(ACallback), FData(AData) {
  // The callback and its data are set in the initialiser list, before the window exists, so
  // WndProc finds them from its first message on.
  FHandle = oxWndCreate(u"TGlobalSettings", false, {}, TWndMethod(this, &TGlobalSettings::WndProc));
}

TGlobalSettings::~TGlobalSettings() {
  oxWndFree(FHandle);
}

// A system colour change always triggers the callback. WM_SETTINGCHANGE is sent for many unrelated
// settings, so there it depends on the text, which may be null.
void TGlobalSettings::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SYSCOLORCHANGE:
      if (FCallback) FCallback(FData);
      break;
    case WM_SETTINGCHANGE:
      // Done for each setting change, whatever its text says, so that a cached system DPI is not
      // kept beyond it.
      oxResetSystemDpi();
      if (FCallback && IsImmersiveColorSet(Message.LParam)) FCallback(FData);
      break;
  }
  // Both messages are still passed on: the code above only observes them.
  oxWndDefaultProc(FHandle, Message);
}

// =============================================================================================
// TOXCApplication

void TOXCApplication::AddListener(IOXCApplicationListener* Listener) {
  TApplicationState& S = State();
  // The list is made for the first listener and freed with the last, so it can be null here again
  // and again.
  if (!S.Listeners) S.Listeners = MakeOwned<TOXCListenerList>();
  S.Listeners->Add(Listener);
}

void TOXCApplication::RemoveListener(IOXCApplicationListener* Listener) {
  TApplicationState& S = State();
  if (!S.Listeners) return;
  S.Listeners->Remove(Listener);
  FreeListenersWhenEmpty();
}

Integer TOXCApplication::ListenerCount() noexcept {
  const TApplicationState& S = State();
  return S.Listeners ? S.Listeners->Count() : 0;
}

// The order matters: SetColorSchema switches the native schema off when the value changes, so the
// native flag is read after it. When that flag turns on, the schema from the accent colour
// replaces the one just loaded.
void TOXCApplication::ConfigLoad(const TOXCIniFile& Ini, const UnicodeString& Section) {
  SetTargetDPI(Ini.ReadInteger(Section, u"TargetDPI", 0));
  SetDarkMode(Ini.ReadEnum(Section, u"DarkMode", TOXCBoolean::Default));
  SetColorSchema(TOXCColorSchema::CreateFromValue(Integer(Ini.ReadInt64(Section, u"ColorSchema", 0))));
  SetUseNativeColorSchema(Ini.ReadBool(Section, u"UseNativeColorSchema", false));
  State().CatchExceptions = Ini.ReadBool(Section, u"CatchExceptions", true);
  const Integer HideHintPause = Ini.ReadInteger(Section, u"HideHintPause", DefaultHideHintPause);
  Application()->SetHintHidePause(HideHintPause);
  // A pause of 0 or less turns hints off altogether.
  Application()->SetShowHint(HideHintPause > 0);
}

// The defaults given here must stay the same as those in ConfigLoad, or a setting left at its
// default could come back as another value.
void TOXCApplication::ConfigSave(TOXCIniFile& Ini, const UnicodeString& Section) {
  const TApplicationState& S = State();
  Ini.WriteIntegerDefault(Section, u"DarkMode", Integer(S.DarkMode), Integer(TOXCBoolean::Default));
  Ini.WriteInt64Default(Section, u"ColorSchema", S.ColorSchema.ToValue(), 0);
  Ini.WriteIntegerDefault(Section, u"TargetDPI", S.TargetDPI, 0);
  Ini.WriteIntegerDefault(Section, u"HideHintPause", Application()->HintHidePause(), DefaultHideHintPause);
  Ini.WriteBoolDefault(Section, u"CatchExceptions", S.CatchExceptions, true);
  Ini.WriteBoolDefault(Section, u"UseNativeColorSchema", S.UseNativeColorSchema, false);
}

Boolean TOXCApplication::IsDarkMode() noexcept {
  return State().IsDarkMode;
}

Boolean TOXCApplication::IsSystemDarkMode() noexcept {
  return State().SystemDarkMode;
}

TAlphaColor TOXCApplication::AccentColor() noexcept {
  return State().AccentColor;
}

TOXCColorSchema TOXCApplication::ColorSchema() noexcept {
  return State().ColorSchema;
}

void TOXCApplication::SetColorSchema(const TOXCColorSchema& Value) {
  TApplicationState& S = State();
  if (Value == S.ColorSchema) return;
  S.ColorSchema = Value;
  // An explicitly chosen schema ends the native mode; otherwise the next UpdateSettings would
  // overwrite it with one made from the accent colour.
  S.UseNativeColorSchema = false;
  Notify(acColorSchema);
}

Boolean TOXCApplication::UseNativeColorSchema() noexcept {
  return State().UseNativeColorSchema;
}

void TOXCApplication::SetUseNativeColorSchema(Boolean Value) {
  TApplicationState& S = State();
  if (Value == S.UseNativeColorSchema) return;
  S.UseNativeColorSchema = Value;
  // Switching on derives the schema at once. Switching off keeps the current schema and notifies
  // nobody.
  if (Value) UpdateSettings();
}

TOXCBoolean TOXCApplication::DarkMode() noexcept {
  return State().DarkMode;
}

void TOXCApplication::SetDarkMode(TOXCBoolean Value) {
  TApplicationState& S = State();
  if (Value == S.DarkMode) return;
  S.DarkMode = Value;
  // Listeners hear of it only if the effective mode changes: going from Default to True on a dark
  // system leaves IsDarkMode true and raises no acDarkMode.
  UpdateSettings();
}

Integer TOXCApplication::TargetDPI() noexcept {
  return State().TargetDPI;
}

void TOXCApplication::SetTargetDPI(Integer Value) {
  // 0 is kept apart because it means "not fixed". Other values are clamped before the comparison,
  // so 20 becomes 48, 600 becomes 480, and setting 600 twice notifies once.
  if (Value != 0) Value = std::clamp(Value, MinTargetDPI, MaxTargetDPI);
  TApplicationState& S = State();
  if (Value == S.TargetDPI) return;
  S.TargetDPI = Value;
  Notify(acTargetDPI);
}

Boolean TOXCApplication::CatchExceptions() noexcept {
  return State().CatchExceptions;
}

void TOXCApplication::SetCatchExceptions(Boolean Value) noexcept {
  State().CatchExceptions = Value;
}

// Picks the colour for the current mode first and then applies the schema to it, so the result
// depends on both settings and has to be fetched again when either changes.
TAlphaColor TOXCApplication::GetActualColor(TAlphaColor LightColor, TAlphaColor DarkColor) {
  TAlphaColor Color = IsDarkMode() ? DarkColor : LightColor;
  TOXCColors::ApplyColorSchema(Color, ColorSchema());
  return Color;
}

Integer TOXCApplication::GetTargetDPI(TObject* Window) {
  const Integer Fixed = TargetDPI();
  return Fixed != 0 ? Fixed : oxGetWindowDpi(Window);
}

TFont* TOXCApplication::GetDefaultFont() {
  return Screen()->MessageFont();
}

Boolean TOXCApplication::IsDestroying() {
  return Application()->ComponentState().Contains(csDestroying);
}

HWND TOXCApplication::MainWindowHandle() {
  TApplication* App = Application();
  // With MainFormOnTaskBar the main form owns the taskbar button and is the window that gets
  // minimised. Before that form exists, or without the option, the application's own window takes
  // that part.
  if (App->MainFormOnTaskBar() && App->MainForm()) return App->MainForm()->Handle();
  return App->Handle();
}

Boolean TOXCApplication::IsMinimized() {
  return IsIconic(MainWindowHandle());
}

void TOXCApplication::Restore() {
  // Sent as a system command, so the window's own WM_SYSCOMMAND handling runs, as it does when a
  // user restores it.
  if (IsMinimized()) SendMessageW(MainWindowHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Compares fresh values with the stored ones and collects a flag for each difference. The state is
// complete before the single Notify at the end, so a listener reads consistent values whichever
// flag it reacts to.
void TOXCApplication::UpdateSettings() {
  TApplicationState& S = State();
  TOXCApplicationChanges Flags = 0;
  Boolean AppsDark, SystemDark;
  // The forced mode below replaces only the apps' value; the shell's one stays as the system
  // reports it.
  ReadSystemDarkMode(AppsDark, SystemDark);
  if (S.DarkMode == TOXCBoolean::False)
    AppsDark = false;
  else if (S.DarkMode == TOXCBoolean::True)
    AppsDark = true;
  if (const TAlphaColor Accent = ReadAccentColor(); Accent != S.AccentColor) {
    S.AccentColor = Accent;
    Flags |= acAccentColor;
  }
  // Comes after the accent colour, from which the schema is made. The field is written directly,
  // because SetColorSchema would switch the native mode off and notify too early.
  if (S.UseNativeColorSchema)
    if (const auto Native = TOXCColorSchema::CreateFromColor(S.AccentColor); Native != S.ColorSchema) {
      S.ColorSchema = Native;
      Flags |= acColorSchema;
    }
  if (SystemDark != S.SystemDarkMode) {
    S.SystemDarkMode = SystemDark;
    Flags |= acSystemDarkMode;
  }
  if (AppsDark != S.IsDarkMode) {
    S.IsDarkMode = AppsDark;
    Flags |= acDarkMode;
    // A schema is applied on top of the light or dark colour, so with one assigned, a mode switch
    // also changes what the schema yields.
    if (S.ColorSchema.IsAssigned()) Flags |= acColorSchema;
  }
  if (Flags) Notify(Flags);
}

TGlobalSettings* TOXCApplication::SettingsWindow() noexcept {
  return State().SettingsWindow.get();
}

TOXCTimer* TOXCApplication::SettingsTimer() noexcept {
  return State().SettingsTimer.get();
}

// =============================================================================================

void InitializeApplication() {
  TApplicationState& S = State();
  S.CatchExceptions = true;
  // Works as a one-shot: the timer disables itself before the update. Windows sends setting
  // messages in bursts, and each restarts the 100 ms, so messages at 0, 40 and 90 ms lead to one
  // reading at about 190 ms.
  S.SettingsTimer = TOXCTimer::CreateEx(SettingsDelay, [](TObject* Sender) {
    static_cast<TOXCTimer*>(Sender)->SetEnabled(false);
    TOXCApplication::UpdateSettings();
  });
  // The window keeps a plain pointer to the timer, so the timer has to exist first.
  S.SettingsWindow = MakeOwned<TGlobalSettings>(&RestartTimer, S.SettingsTimer.get());
  // Fills the state right away, without waiting for a first system message.
  TOXCApplication::UpdateSettings();
}

void FinalizeApplication() {
  TApplicationState& S = State();
  // The window goes before the timer, as a message arriving in between would otherwise restart a
  // freed timer.
  S.SettingsWindow.reset();
  S.SettingsTimer.reset();
}
