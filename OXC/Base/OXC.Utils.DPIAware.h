// Sizes between the design resolution of 96 DPI, at which every length of the controls is made,
// and the resolution of the screen or monitor in use; and the queries that find that resolution.
#pragma once

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"

inline constexpr Integer oxDesignDpi = 96;

// Implemented by objects that know the DPI they are shown at.
class IOXCCurrentDpi : public virtual IInterface {
  OXC_INTERFACE("{5B0E7C42-9A1D-4F3B-8C6E-2D7A41F09B13}")
 public:
  virtual Integer GetCurrentDpi() = 0;

 protected:
  ~IOXCCurrentDpi() = default;
};

// ---------------------------------------------------------------------------------------------
// Scaling. At 96 DPI values are returned untouched; otherwise MulDiv (halves away from zero, -1
// for a DPI of 0 or a result beyond 32 bits). None of them raises.
Integer dpiApply(Integer Value, Integer Dpi) noexcept;
TRect dpiApply(const TRect& Value, Integer Dpi) noexcept;
TPoint dpiApply(const TPoint& Value, Integer Dpi) noexcept;
TSize dpiApply(const TSize& Value, Integer Dpi) noexcept;
Integer dpiRevert(Integer Value, Integer Dpi) noexcept;
TRect dpiRevert(const TRect& Value, Integer Dpi) noexcept;
TPoint dpiRevert(const TPoint& Value, Integer Dpi) noexcept;
TSize dpiRevert(const TSize& Value, Integer Dpi) noexcept;

// The negative character height that font creation expects for a size in points.
Integer oxFontSizeToHeight(Integer Points, Integer Dpi) noexcept;

// ---------------------------------------------------------------------------------------------
// Where the DPI comes from. The window layer installs these queries at its start-up, before other
// threads ask; until then, and for a query left nil, every answer is the design DPI (96).
struct TOXCDpiQueries {
  // The screen's LOGPIXELSY; 0 while it cannot tell.
  Integer (*ScreenDpi)() = nullptr;
  // The effective DPI of the monitor at a screen point (the primary monitor when none is there);
  // S_OK when it answered.
  HRESULT (*MonitorDpi)(const TPoint& ScreenPoint, Integer& Dpi) = nullptr;
  // A window control's restored rectangle in screen coordinates, or, when the window manager
  // cannot tell it, its client rectangle converted to screen coordinates; false for an object
  // that is no window control.
  bool (*WindowRect)(TObject* Control, TRect& ScreenRect) = nullptr;
  // A platform control's current pixels per inch; false for an object that is no control.
  bool (*ControlDpi)(TObject* Obj, Integer& Dpi) = nullptr;
};
// Installs the queries and forgets the system DPI read so far.
void oxSetDpiQueries(const TOXCDpiQueries& Queries);

// The screen's DPI, read once and kept; a screen that answers 0 is asked again next time, and the
// design DPI stands in meanwhile.
Integer oxGetSystemDpi();
// Forgets the system DPI read so far, so that the next oxGetSystemDpi asks the screen again (after
// the desktop's settings changed).
void oxResetSystemDpi() noexcept;
// The effective DPI of the monitor at the point, on systems with per-monitor DPI (Windows 6.3 and
// later); otherwise, or when the monitor does not answer, the system DPI. The second form takes
// the running version.
Integer oxGetMonitorDpi(const TPoint& ScreenPoint);
Integer oxGetMonitorDpi(const TPoint& ScreenPoint, const TOXCWindowsVersion& Running);
// The monitor DPI at the centre of the window; the system DPI for an object that is no window
// control.
Integer oxGetWindowDpi(TObject* Control);
// The object's own DPI (IOXCCurrentDpi), else a platform control's current pixels per inch, else,
// for a component, its owner's, up the chain; 0 when nothing answers.
Integer oxGetCurrentDpi(TObject* Obj);
