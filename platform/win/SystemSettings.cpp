// System settings: the record in force, the metrics and parameters read from it, the colour
// tables GetSysColor picks from, the broadcast of a change and the beep sink.
#include "platform/win/SystemSettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/Monitors.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowObjects.h"

namespace {

// The light table: the colours of a desktop that chose none of its own. A dark theme keeps it;
// only high contrast changes the system colours.
constexpr COLORREF LightSystemColors[] = {
    RGB(0xC8, 0xC8, 0xC8),  // COLOR_SCROLLBAR
    RGB(0x00, 0x00, 0x00),  // COLOR_BACKGROUND
    RGB(0x99, 0xB4, 0xD1),  // COLOR_ACTIVECAPTION
    RGB(0xBF, 0xCD, 0xDB),  // COLOR_INACTIVECAPTION
    RGB(0xF0, 0xF0, 0xF0),  // COLOR_MENU
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOW
    RGB(0x64, 0x64, 0x64),  // COLOR_WINDOWFRAME
    RGB(0x00, 0x00, 0x00),  // COLOR_MENUTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_CAPTIONTEXT
    RGB(0xB4, 0xB4, 0xB4),  // COLOR_ACTIVEBORDER
    RGB(0xF4, 0xF7, 0xFC),  // COLOR_INACTIVEBORDER
    RGB(0xAB, 0xAB, 0xAB),  // COLOR_APPWORKSPACE
    RGB(0x00, 0x78, 0xD7),  // COLOR_HIGHLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_HIGHLIGHTTEXT
    RGB(0xF0, 0xF0, 0xF0),  // COLOR_BTNFACE
    RGB(0xA0, 0xA0, 0xA0),  // COLOR_BTNSHADOW
    RGB(0x6D, 0x6D, 0x6D),  // COLOR_GRAYTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_INACTIVECAPTIONTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNHIGHLIGHT
    RGB(0x69, 0x69, 0x69),  // COLOR_3DDKSHADOW
    RGB(0xE3, 0xE3, 0xE3),  // COLOR_3DLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_INFOTEXT
    RGB(0xFF, 0xFF, 0xE1),  // COLOR_INFOBK
    0,                      // no colour of this index
    RGB(0x00, 0x66, 0xCC),  // COLOR_HOTLIGHT
    RGB(0xB9, 0xD1, 0xEA),  // COLOR_GRADIENTACTIVECAPTION
    RGB(0xD7, 0xE4, 0xF2),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0x33, 0x99, 0xFF),  // COLOR_MENUHILIGHT
    RGB(0xF0, 0xF0, 0xF0),  // COLOR_MENUBAR
};
static_assert(std::size(LightSystemColors) == COLOR_MENUBAR + 1);

// High contrast on a light theme: black on white, with strong marks.
constexpr COLORREF HighContrastLightColors[] = {
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_SCROLLBAR
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BACKGROUND
    RGB(0x37, 0x00, 0x6E),  // COLOR_ACTIVECAPTION
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_INACTIVECAPTION
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_MENU
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOW
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWFRAME
    RGB(0x00, 0x00, 0x00),  // COLOR_MENUTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_CAPTIONTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_ACTIVEBORDER
    RGB(0x00, 0x00, 0x00),  // COLOR_INACTIVEBORDER
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_APPWORKSPACE
    RGB(0x37, 0x00, 0x6E),  // COLOR_HIGHLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_HIGHLIGHTTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNFACE
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNSHADOW
    RGB(0x60, 0x00, 0x00),  // COLOR_GRAYTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_INACTIVECAPTIONTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNHIGHLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_3DDKSHADOW
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_3DLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_INFOTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_INFOBK
    0,                      // no colour of this index
    RGB(0x00, 0x00, 0x9F),  // COLOR_HOTLIGHT
    RGB(0x37, 0x00, 0x6E),  // COLOR_GRADIENTACTIVECAPTION
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0x37, 0x00, 0x6E),  // COLOR_MENUHILIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_MENUBAR
};
static_assert(std::size(HighContrastLightColors) == COLOR_MENUBAR + 1);

// High contrast on a dark theme: white on black.
constexpr COLORREF HighContrastDarkColors[] = {
    RGB(0x00, 0x00, 0x00),  // COLOR_SCROLLBAR
    RGB(0x00, 0x00, 0x00),  // COLOR_BACKGROUND
    RGB(0x1A, 0xEB, 0xFF),  // COLOR_ACTIVECAPTION
    RGB(0x00, 0x00, 0x00),  // COLOR_INACTIVECAPTION
    RGB(0x00, 0x00, 0x00),  // COLOR_MENU
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOW
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOWFRAME
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_MENUTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOWTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_CAPTIONTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_ACTIVEBORDER
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_INACTIVEBORDER
    RGB(0x00, 0x00, 0x00),  // COLOR_APPWORKSPACE
    RGB(0x1A, 0xEB, 0xFF),  // COLOR_HIGHLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_HIGHLIGHTTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNFACE
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNSHADOW
    RGB(0x3F, 0xF2, 0x3F),  // COLOR_GRAYTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_INACTIVECAPTIONTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNHIGHLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_3DDKSHADOW
    RGB(0x00, 0x00, 0x00),  // COLOR_3DLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_INFOTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_INFOBK
    0,                      // no colour of this index
    RGB(0xFF, 0xFF, 0x00),  // COLOR_HOTLIGHT
    RGB(0x1A, 0xEB, 0xFF),  // COLOR_GRADIENTACTIVECAPTION
    RGB(0x00, 0x00, 0x00),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0x1A, 0xEB, 0xFF),  // COLOR_MENUHILIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_MENUBAR
};
static_assert(std::size(HighContrastDarkColors) == COLOR_MENUBAR + 1);

struct TSettingsState {
  std::mutex Lock;
  TSystemSettings Settings;
  TBeepSink Beep;
};

// Never destroyed: windows of ending threads may still ask.
TSettingsState& State() {
  static TSettingsState* S = new TSettingsState;
  return *S;
}

TSystemSettings Current() {
  TSettingsState& S = State();
  std::lock_guard G(S.Lock);
  return S.Settings;
}

Boolean Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

Integer Scaled(Integer Value, UINT Dpi) {
  return Integer((Int64(Value) * Int64(Dpi) + 48) / 96);
}

// The sizes of the frame and its parts at 96 DPI.
constexpr Integer ScrollBarSize = 17;
constexpr Integer CaptionHeight = 23;
constexpr Integer FixedFrame = 3;
constexpr Integer SizeFrame = 4;
constexpr Integer PaddedBorder = 4;
constexpr Integer MenuHeight = 19;
// A tool window's caption, the caption buttons (wide, as a desktop user knows them) and the
// smallest track size: room for the caption's three buttons and a little of its text.
constexpr Integer SmallCaptionHeight = 19;
constexpr Integer CaptionButtonWidth = 36;
constexpr Integer SmallCaptionButtonWidth = 24;
constexpr Integer MinTrackWidth = 136;
constexpr Integer MinTrackHeight = 39;

LOGFONTW DefaultFont(Integer Height) {
  LOGFONTW F;
  F.lfHeight = Height;
  F.lfWeight = FW_NORMAL;
  const char16_t Face[] = u"Segoe UI";
  std::memcpy(F.lfFaceName, Face, sizeof Face);
  return F;
}

// The box around every monitor.
RECT VirtualScreen() {
  struct TBox {
    RECT R{0, 0, 0, 0};
    Boolean First = true;
  } Box;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, RECT* R, LPARAM P) -> Boolean {
        auto& B = *reinterpret_cast<TBox*>(P);
        if (B.First) {
          B.R = *R;
          B.First = false;
        } else {
          B.R.left = std::min(B.R.left, R->left);
          B.R.top = std::min(B.R.top, R->top);
          B.R.right = std::max(B.R.right, R->right);
          B.R.bottom = std::max(B.R.bottom, R->bottom);
        }
        return true;
      },
      reinterpret_cast<LPARAM>(&Box));
  return Box.R;
}

MONITORINFO PrimaryInfo() {
  MONITORINFO Info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &Info);
  return Info;
}

Integer Metric(Integer Index, UINT Dpi) {
  const TSystemSettings S = Current();
  switch (Index) {
    case SM_CXSCREEN: {
      const RECT R = PrimaryInfo().rcMonitor;
      return R.right - R.left;
    }
    case SM_CYSCREEN: {
      const RECT R = PrimaryInfo().rcMonitor;
      return R.bottom - R.top;
    }
    case SM_XVIRTUALSCREEN:
      return VirtualScreen().left;
    case SM_YVIRTUALSCREEN:
      return VirtualScreen().top;
    case SM_CXVIRTUALSCREEN: {
      const RECT R = VirtualScreen();
      return R.right - R.left;
    }
    case SM_CYVIRTUALSCREEN: {
      const RECT R = VirtualScreen();
      return R.bottom - R.top;
    }
    case SM_CMONITORS: {
      Integer Count = 0;
      EnumDisplayMonitors(
          nullptr, nullptr,
          [](HMONITOR, HDC, RECT*, LPARAM P) -> Boolean {
            ++*reinterpret_cast<Integer*>(P);
            return true;
          },
          reinterpret_cast<LPARAM>(&Count));
      return Count;
    }
    case SM_CXDOUBLECLK:
      return S.DoubleClickWidth;
    case SM_CYDOUBLECLK:
      return S.DoubleClickHeight;
    case SM_CXDRAG:
      return S.DragWidth;
    case SM_CYDRAG:
      return S.DragHeight;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return Scaled(S.CursorSize, Dpi);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return Scaled(ScrollBarSize, Dpi);
    case SM_CYCAPTION:
      return Scaled(CaptionHeight, Dpi);
    case SM_CYSMCAPTION:
      return Scaled(SmallCaptionHeight, Dpi);
    case SM_CXSIZE:
      return Scaled(CaptionButtonWidth, Dpi);
    case SM_CYSIZE:
      return Scaled(CaptionHeight, Dpi);
    case SM_CXSMSIZE:
      return Scaled(SmallCaptionButtonWidth, Dpi);
    case SM_CYSMSIZE:
      return Scaled(SmallCaptionHeight, Dpi);
    case SM_CXMINTRACK:
      return Scaled(MinTrackWidth, Dpi);
    case SM_CYMINTRACK:
      return Scaled(MinTrackHeight, Dpi);
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
      return Scaled(FixedFrame, Dpi);
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
      return Scaled(SizeFrame, Dpi);
    case SM_CXPADDEDBORDER:
      return Scaled(PaddedBorder, Dpi);
    case SM_MOUSEWHEELPRESENT:
      return 1;
    case SM_REMOTESESSION:
      return 0;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// Sends a message to every top-level window, hidden ones included, with no lock held; a window
// that goes meanwhile is passed over.
void Broadcast(UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> Targets;
  {
    win_detail::TWindowSystem& S = win_detail::Tables();
    std::lock_guard G(S.Lock);
    Targets = S.TopLevels;
  }
  for (HWND Wnd : Targets)
    if (IsWindow(Wnd)) SendMessageW(Wnd, Msg, wParam, lParam);
}

}  // namespace

DWORD GetSysColor(Integer Index) {
  if (Index < 0 || Index >= Integer(std::size(LightSystemColors))) return 0;
  const TSystemSettings S = Current();
  if (!S.HighContrast) return LightSystemColors[Index];
  return S.Dark ? HighContrastDarkColors[Index] : HighContrastLightColors[Index];
}

Integer GetSystemMetrics(Integer Index) {
  return Metric(Index, GetDpiForSystem());
}

Integer GetSystemMetricsForDpi(Integer Index, UINT Dpi) {
  if (Dpi == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Metric(Index, Dpi);
}

Boolean SystemParametersInfoW(UINT Action, UINT, void* Param, UINT) {
  if (!Param) return Fail();
  const TSystemSettings S = Current();
  switch (Action) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(Param) = PrimaryInfo().rcWork;
      return true;
    case SPI_GETWHEELSCROLLLINES:
      *static_cast<UINT*>(Param) = S.WheelScrollLines;
      return true;
    case SPI_GETWHEELSCROLLCHARS:
      *static_cast<UINT*>(Param) = S.WheelScrollChars;
      return true;
    case SPI_GETMENUSHOWDELAY:
      *static_cast<UINT*>(Param) = S.MenuShowDelay;
      return true;
    case SPI_GETCARETWIDTH:
      *static_cast<DWORD*>(Param) = DWORD(S.CaretWidth);
      return true;
    case SPI_GETCLIENTAREAANIMATION:
      *static_cast<Boolean*>(Param) = S.ClientAreaAnimation;
      return true;
    case SPI_GETHIGHCONTRAST: {
      auto* H = static_cast<HIGHCONTRASTW*>(Param);
      if (H->cbSize != sizeof(HIGHCONTRASTW)) return Fail();
      H->dwFlags = S.HighContrast ? HCF_HIGHCONTRASTON : 0;
      H->lpszDefaultScheme = nullptr;
      return true;
    }
    case SPI_GETNONCLIENTMETRICS: {
      auto* M = static_cast<NONCLIENTMETRICSW*>(Param);
      if (M->cbSize != sizeof(NONCLIENTMETRICSW)) return Fail();
      const UINT Dpi = GetDpiForSystem();
      M->iBorderWidth = 1;
      M->iScrollWidth = M->iScrollHeight = Scaled(ScrollBarSize, Dpi);
      M->iCaptionWidth = M->iCaptionHeight = Scaled(CaptionHeight - 1, Dpi);
      M->iSmCaptionWidth = M->iSmCaptionHeight = Scaled(SmallCaptionHeight - 1, Dpi);
      M->iMenuWidth = M->iMenuHeight = Scaled(MenuHeight, Dpi);
      const LOGFONTW Font = DefaultFont(-Scaled(12, Dpi));
      M->lfCaptionFont = M->lfSmCaptionFont = M->lfMenuFont = M->lfStatusFont = M->lfMessageFont = Font;
      M->iPaddedBorderWidth = Scaled(PaddedBorder, Dpi);
      return true;
    }
    default:
      return Fail();
  }
}

UINT GetDoubleClickTime() {
  return Current().DoubleClickTime;
}

UINT GetCaretBlinkTime() {
  return Current().CaretBlinkTime;
}

TBeepSink SetMessageBeepSink(TBeepSink Sink) {
  TSettingsState& S = State();
  std::lock_guard G(S.Lock);
  TBeepSink Old = std::move(S.Beep);
  S.Beep = std::move(Sink);
  return Old;
}

Boolean MessageBeep(UINT Type) {
  TBeepSink Sink;
  {
    TSettingsState& S = State();
    std::lock_guard G(S.Lock);
    Sink = S.Beep;
  }
  if (Sink) Sink(Type);  // outside the lock: a sink may beep again or replace itself
  return true;
}

namespace win_detail {

TSystemSettings CurrentSystemSettings() {
  return Current();
}

void ChangeSystemSettings(const TSystemSettings& Settings) {
  TSystemSettings Old;
  {
    TSettingsState& S = State();
    std::lock_guard G(S.Lock);
    Old = S.Settings;
    S.Settings = Settings;
  }
  if (Old == Settings) return;
  // Each changed value with the code a program that set it would have broadcast.
  struct TChange {
    Boolean Changed;
    UINT Code;
  } const Changes[] = {
      {Old.DoubleClickTime != Settings.DoubleClickTime, SPI_SETDOUBLECLICKTIME},
      {Old.DoubleClickWidth != Settings.DoubleClickWidth, SPI_SETDOUBLECLKWIDTH},
      {Old.DoubleClickHeight != Settings.DoubleClickHeight, SPI_SETDOUBLECLKHEIGHT},
      {Old.DragWidth != Settings.DragWidth, SPI_SETDRAGWIDTH},
      {Old.DragHeight != Settings.DragHeight, SPI_SETDRAGHEIGHT},
      {Old.CaretWidth != Settings.CaretWidth, SPI_SETCARETWIDTH},
      {Old.MenuShowDelay != Settings.MenuShowDelay, SPI_SETMENUSHOWDELAY},
      {Old.WheelScrollLines != Settings.WheelScrollLines, SPI_SETWHEELSCROLLLINES},
      {Old.WheelScrollChars != Settings.WheelScrollChars, SPI_SETWHEELSCROLLCHARS},
      {Old.ClientAreaAnimation != Settings.ClientAreaAnimation, SPI_SETCLIENTAREAANIMATION},
      {Old.HighContrast != Settings.HighContrast, SPI_SETHIGHCONTRAST},
  };
  Boolean Announced = false;
  for (const TChange& C : Changes)
    if (C.Changed) {
      Broadcast(WM_SETTINGCHANGE, C.Code, 0);
      Announced = true;
    }
  const Boolean ThemeChanged = Old.Dark != Settings.Dark || Old.HighContrast != Settings.HighContrast;
  if (ThemeChanged) {
    static const char16_t ColorSet[] = u"ImmersiveColorSet";
    Broadcast(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(ColorSet));
    Announced = true;
  }
  // The caret blink time and the cursor size have no code of their own.
  if (!Announced) Broadcast(WM_SETTINGCHANGE, 0, 0);
  if (Old.HighContrast != Settings.HighContrast || (Settings.HighContrast && Old.Dark != Settings.Dark))
    Broadcast(WM_SYSCOLORCHANGE, 0, 0);
}

void InitializeSystemSettings() {
  {
    TSettingsState& S = State();
    std::lock_guard G(S.Lock);
    S.Settings = TSystemSettings{};
  }
  SetSystemThemeProvider([] {
    const TSystemSettings S = Current();
    TSystemThemeSettings Theme;
    Theme.AppsUseLightTheme = !S.Dark;
    Theme.SystemUsesLightTheme = !S.Dark;
    Theme.HighContrast = S.HighContrast;
    return Theme;  // never an accent colour
  });
}

}  // namespace win_detail
