// The process-wide UI settings that every window and control follows: the target DPI, light or
// dark mode, the colour schema (a hue tint of the theme colours), the desktop's accent colour,
// whether unhandled exceptions are caught, and the hint hide pause. TOXCApplication has no
// instances; its state is the process's, used on the UI thread only.
//
// The desktop's theme is read through the registry (the system-theme provider) and the window
// colour. A hidden top-level window hears the broadcast setting messages; a burst of them restarts
// one 100 ms timer, whose tick reads the theme again and tells the listeners what changed, as one
// set of change flags per reading.
#pragma once

#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.h"
#include "platform/win/Messages.h"

class TFont;
class TOXCIniFile;
class TOXCListenerList;
class TOXCTimer;

// The change flags of IOXCApplicationListener::Changed.
using TOXCApplicationChanges = Byte;
inline constexpr TOXCApplicationChanges acDarkMode = 1;        // IsDarkMode changed
inline constexpr TOXCApplicationChanges acSystemDarkMode = 2;  // the shell's own light/dark choice
inline constexpr TOXCApplicationChanges acAccentColor = 4;
// ColorSchema changed, or IsDarkMode changed while a schema is assigned.
inline constexpr TOXCApplicationChanges acColorSchema = 8;
inline constexpr TOXCApplicationChanges acTargetDPI = 16;

class IOXCApplicationListener : public virtual IInterface {
  OXC_INTERFACE("{C1E4A7D2-5B38-4F96-A0E1-7D24B9C63F58}")
 public:
  virtual void Changed(TOXCApplicationChanges Flags) = 0;

 protected:
  ~IOXCApplicationListener() = default;
};

// The hidden window that hears the system's setting messages. It is a top-level window (a
// WS_POPUP tool window without parent, not a message-only one), so the broadcasts reach it.
// WM_SYSCOLORCHANGE calls the callback; WM_SETTINGCHANGE forgets the system DPI read so far and
// calls the callback when its text is "ImmersiveColorSet". Every message then goes on to the
// default window procedure.
class TGlobalSettings : public TObject {
  OXC_CLASS(TGlobalSettings, TObject)
 public:
  using TCallback = void (*)(void* Data);

  TGlobalSettings(TCallback ACallback, void* AData);
  ~TGlobalSettings() override;

  HWND Handle() const noexcept { return FHandle; }

 private:
  void WndProc(TMessage& Message);

  HWND FHandle = nullptr;
  TCallback FCallback = nullptr;
  void* FData = nullptr;
};

class TOXCApplication {
 public:
  TOXCApplication() = delete;

  // ---- Listeners: the list is made by the first AddListener and freed with the last listener.
  static void AddListener(IOXCApplicationListener* Listener);
  static void RemoveListener(IOXCApplicationListener* Listener);
  static Integer ListenerCount() noexcept;

  // ---- Settings in the caller's section: "TargetDPI", "DarkMode", "ColorSchema",
  // "UseNativeColorSchema", "CatchExceptions", "HideHintPause". Each value is applied through its
  // setter; a value equal to its default is deleted on save instead of written.
  static void ConfigLoad(const TOXCIniFile& Ini, const UnicodeString& Section);
  static void ConfigSave(TOXCIniFile& Ini, const UnicodeString& Section);

  // ---- State
  // The effective dark mode, which the themes follow.
  static Boolean IsDarkMode() noexcept;
  // The shell's own light/dark choice.
  static Boolean IsSystemDarkMode() noexcept;
  // The accent colour read last; the default-colour marker when the desktop has none.
  static TAlphaColor AccentColor() noexcept;
  static TOXCColorSchema ColorSchema() noexcept;
  // Turns UseNativeColorSchema off; flag 8 when the schema changed.
  static void SetColorSchema(const TOXCColorSchema& Value);
  // Derive the colour schema from the accent colour; turning it on reads the system again.
  static Boolean UseNativeColorSchema() noexcept;
  static void SetUseNativeColorSchema(Boolean Value);
  // Default follows the system; False forces light, True dark. A change reads the system again.
  static TOXCBoolean DarkMode() noexcept;
  static void SetDarkMode(TOXCBoolean Value);
  // 0: each window's monitor DPI; otherwise a fixed DPI held within 48..480. Flag 16 on a change.
  static Integer TargetDPI() noexcept;
  static void SetTargetDPI(Integer Value);
  static Boolean CatchExceptions() noexcept;
  static void SetCatchExceptions(Boolean Value) noexcept;

  // ---- Questions
  // DarkColor in dark mode, else LightColor, tinted by the colour schema.
  static TAlphaColor GetActualColor(TAlphaColor LightColor, TAlphaColor DarkColor);
  // TargetDPI when set, else the DPI of the monitor that shows the window.
  static Integer GetTargetDPI(TObject* Window);
  // The desktop's default font, from which theme fonts take their default height.
  static TFont* GetDefaultFont();
  // Whether the platform application is being destroyed.
  static Boolean IsDestroying();
  // The main form's window when the main form is on the taskbar, else the application's own.
  static HWND MainWindowHandle();
  static Boolean IsMinimized();
  // Restores a minimized main window.
  static void Restore();

  // Reads the system's theme and accent colour again and tells the listeners what changed.
  static void UpdateSettings();

  // The hidden settings window and its debounce timer, while the module runs.
  static TGlobalSettings* SettingsWindow() noexcept;
  static TOXCTimer* SettingsTimer() noexcept;
};

// Module start: exception catching on, the settings timer and window, one reading of the system
// before any window exists. Module end frees the window and the timer.
void InitializeApplication();
void FinalizeApplication();
