// System settings: the metrics, parameters, times and colours the system answers from one record
// that the back end supplies (the headless one its defaults, or what a test sets). A change of
// the record reaches the registry's theme keys and is broadcast to every top-level window, hidden
// ones included: WM_SETTINGCHANGE with the parameter code of each changed value, or 0 with
// "ImmersiveColorSet" when the theme changed, then WM_SYSCOLORCHANGE when the colours did.
// MessageBeep plays through a replaceable sound sink. All routines may be called from any thread.
#pragma once

#include <functional>

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

struct TSystemSettings {
  UINT DoubleClickTime = 500;  // ms
  Integer DoubleClickWidth = 4;
  Integer DoubleClickHeight = 4;
  Integer DragWidth = 4;
  Integer DragHeight = 4;
  UINT CaretBlinkTime = 530;  // ms
  Integer CaretWidth = 1;
  UINT MenuShowDelay = 400;  // ms
  UINT WheelScrollLines = 3;
  UINT WheelScrollChars = 3;
  Integer CursorSize = 32;
  Boolean Dark = false;
  Boolean HighContrast = false;
  Boolean ClientAreaAnimation = true;
  friend bool operator==(const TSystemSettings&, const TSystemSettings&) = default;
};

// GetSystemMetrics.
inline constexpr Integer SM_CXSCREEN = 0;
inline constexpr Integer SM_CYSCREEN = 1;
inline constexpr Integer SM_CXVSCROLL = 2;
inline constexpr Integer SM_CYHSCROLL = 3;
inline constexpr Integer SM_CYCAPTION = 4;
inline constexpr Integer SM_CXBORDER = 5;
inline constexpr Integer SM_CYBORDER = 6;
inline constexpr Integer SM_CXFIXEDFRAME = 7;
inline constexpr Integer SM_CYFIXEDFRAME = 8;
inline constexpr Integer SM_CXCURSOR = 13;
inline constexpr Integer SM_CYCURSOR = 14;
inline constexpr Integer SM_CXSIZEFRAME = 32;
inline constexpr Integer SM_CYSIZEFRAME = 33;
inline constexpr Integer SM_CXSIZE = 30;
inline constexpr Integer SM_CYSIZE = 31;
inline constexpr Integer SM_CXMINTRACK = 34;
inline constexpr Integer SM_CYMINTRACK = 35;
inline constexpr Integer SM_CXDOUBLECLK = 36;
inline constexpr Integer SM_CYDOUBLECLK = 37;
inline constexpr Integer SM_CXDRAG = 68;
inline constexpr Integer SM_CYDRAG = 69;
inline constexpr Integer SM_CYSMCAPTION = 51;
inline constexpr Integer SM_CXSMSIZE = 52;
inline constexpr Integer SM_CYSMSIZE = 53;
inline constexpr Integer SM_MOUSEWHEELPRESENT = 75;
inline constexpr Integer SM_XVIRTUALSCREEN = 76;
inline constexpr Integer SM_YVIRTUALSCREEN = 77;
inline constexpr Integer SM_CXVIRTUALSCREEN = 78;
inline constexpr Integer SM_CYVIRTUALSCREEN = 79;
inline constexpr Integer SM_CMONITORS = 80;
inline constexpr Integer SM_CXPADDEDBORDER = 92;
inline constexpr Integer SM_REMOTESESSION = 0x1000;

// SystemParametersInfoW: the queries, and the codes WM_SETTINGCHANGE carries for a change.
inline constexpr UINT SPI_SETDOUBLECLKWIDTH = 0x001D;
inline constexpr UINT SPI_SETDOUBLECLKHEIGHT = 0x001E;
inline constexpr UINT SPI_SETDOUBLECLICKTIME = 0x0020;
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETHIGHCONTRAST = 0x0042;
inline constexpr UINT SPI_SETHIGHCONTRAST = 0x0043;
inline constexpr UINT SPI_SETDRAGWIDTH = 0x004C;
inline constexpr UINT SPI_SETDRAGHEIGHT = 0x004D;
inline constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
inline constexpr UINT SPI_SETWHEELSCROLLLINES = 0x0069;
inline constexpr UINT SPI_GETMENUSHOWDELAY = 0x006A;
inline constexpr UINT SPI_SETMENUSHOWDELAY = 0x006B;
inline constexpr UINT SPI_GETWHEELSCROLLCHARS = 0x006C;
inline constexpr UINT SPI_SETWHEELSCROLLCHARS = 0x006D;
inline constexpr UINT SPI_GETCLIENTAREAANIMATION = 0x1042;
inline constexpr UINT SPI_SETCLIENTAREAANIMATION = 0x1043;
inline constexpr UINT SPI_GETCARETWIDTH = 0x2006;
inline constexpr UINT SPI_SETCARETWIDTH = 0x2007;

// HIGHCONTRASTW's flags.
inline constexpr DWORD HCF_HIGHCONTRASTON = 0x00000001u;

struct HIGHCONTRASTW {
  UINT cbSize = sizeof(HIGHCONTRASTW);
  DWORD dwFlags = 0;
  char16_t* lpszDefaultScheme = nullptr;
};

struct NONCLIENTMETRICSW {
  UINT cbSize = sizeof(NONCLIENTMETRICSW);
  Integer iBorderWidth = 0;
  Integer iScrollWidth = 0;
  Integer iScrollHeight = 0;
  Integer iCaptionWidth = 0;
  Integer iCaptionHeight = 0;
  LOGFONTW lfCaptionFont;
  Integer iSmCaptionWidth = 0;
  Integer iSmCaptionHeight = 0;
  LOGFONTW lfSmCaptionFont;
  Integer iMenuWidth = 0;
  Integer iMenuHeight = 0;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  Integer iPaddedBorderWidth = 0;
};

// MessageBeep's sounds.
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_ICONHAND = 0x00000010u;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020u;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040u;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;

// 0 (ERROR_INVALID_PARAMETER) for an index it does not know. The sizes are at 96 DPI, scaled to
// Dpi by the second form; the screen values are the primary monitor's and the virtual screen the
// box around every monitor.
Integer GetSystemMetrics(Integer Index);
Integer GetSystemMetricsForDpi(Integer Index, UINT Dpi);
// The queries above; Param receives a UINT (the wheel values, the menu delay), a DWORD (the caret
// width), a BOOL as Boolean (client-area animation), a RECT (the primary monitor's work area),
// or the record whose cbSize it has set. False (ERROR_INVALID_PARAMETER) for a null Param, a
// wrong cbSize or a code it does not know.
Boolean SystemParametersInfoW(UINT Action, UINT UiParam, void* Param, UINT WinIni);
UINT GetDoubleClickTime();
UINT GetCaretBlinkTime();
// The sink hears every MessageBeep's type; none installed, the beep is silent.
using TBeepSink = std::function<void(UINT Type)>;
// Installs a sink (an empty one silences the beeps) and returns the previous one.
TBeepSink SetMessageBeepSink(TBeepSink Sink);
Boolean MessageBeep(UINT Type);

namespace win_detail {
// The record in force.
TSystemSettings CurrentSystemSettings();
// The back end's new record: stored, then broadcast as above to every top-level window with no
// lock held. Nothing is sent when nothing changed.
void ChangeSystemSettings(const TSystemSettings& Settings);
// The window core's start: the defaults, and the registry's theme keys answered from the record.
void InitializeSystemSettings();
}  // namespace win_detail
