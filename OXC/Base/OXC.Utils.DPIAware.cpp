/*
 * Scales lengths between the 96 DPI design resolution and a real one, and finds which real one
 * applies. The lookups go through one shared set of installed query pointers and fall back from
 * window to monitor to system DPI; only the system value is cached.
 */
#include "OXC/Base/OXC.Utils.DPIAware.h"

#include <atomic>

#include "platform/rtl/System.Classes.h"

namespace {

TOXCDpiQueries Queries;
// 0 until the screen has given a DPI.
std::atomic<Integer> SystemDpi{0};

}  // namespace

// ---------------------------------------------------------------------------------------------
Integer dpiApply(Integer Value, Integer Dpi) noexcept {
  return Dpi == oxDesignDpi ? Value : oxMulDiv(Value, Dpi, oxDesignDpi);
}

// Each edge is rounded by itself, so a width can differ from the same width scaled alone: at 144
// DPI edges 1 and 2 become 2 and 3, while a width of 1 becomes 2.
TRect dpiApply(const TRect& Value, Integer Dpi) noexcept {
  return {dpiApply(Value.Left, Dpi), dpiApply(Value.Top, Dpi), dpiApply(Value.Right, Dpi),
          dpiApply(Value.Bottom, Dpi)};
}

TPoint dpiApply(const TPoint& Value, Integer Dpi) noexcept {
  return {dpiApply(Value.X, Dpi), dpiApply(Value.Y, Dpi)};
}

TSize dpiApply(const TSize& Value, Integer Dpi) noexcept {
  return {dpiApply(Value.cx, Dpi), dpiApply(Value.cy, Dpi)};
}

// Below 96 DPI a round trip can lose the value: at 72, 2 applies to 2 but reverts to 3.
Integer dpiRevert(Integer Value, Integer Dpi) noexcept {
  return Dpi == oxDesignDpi ? Value : oxMulDiv(Value, oxDesignDpi, Dpi);
}

TRect dpiRevert(const TRect& Value, Integer Dpi) noexcept {
  return {dpiRevert(Value.Left, Dpi), dpiRevert(Value.Top, Dpi), dpiRevert(Value.Right, Dpi),
          dpiRevert(Value.Bottom, Dpi)};
}

TPoint dpiRevert(const TPoint& Value, Integer Dpi) noexcept {
  return {dpiRevert(Value.X, Dpi), dpiRevert(Value.Y, Dpi)};
}

TSize dpiRevert(const TSize& Value, Integer Dpi) noexcept {
  return {dpiRevert(Value.cx, Dpi), dpiRevert(Value.cy, Dpi)};
}

Integer oxFontSizeToHeight(Integer Points, Integer Dpi) noexcept {
  // Negated in 64 bits: the lowest Integer wraps to itself instead of overflowing.
  return static_cast<Integer>(-static_cast<Int64>(oxMulDiv(Points, Dpi, 72)));
}

// ---------------------------------------------------------------------------------------------
void oxSetDpiQueries(const TOXCDpiQueries& AQueries) {
  Queries = AQueries;
  SystemDpi.store(0);
}

void oxResetSystemDpi() noexcept {
  SystemDpi.store(0);
}

Integer oxGetSystemDpi() {
  Integer Dpi = SystemDpi.load();
  if (Dpi != 0) return Dpi;
  Dpi = Queries.ScreenDpi ? Queries.ScreenDpi() : 0;
  // A negative answer also counts as none.
  if (Dpi <= 0) return oxDesignDpi;
  SystemDpi.store(Dpi);
  return Dpi;
}

Integer oxGetMonitorDpi(const TPoint& ScreenPoint) {
  return oxGetMonitorDpi(ScreenPoint, oxWindowsVersion());
}

Integer oxGetMonitorDpi(const TPoint& ScreenPoint, const TOXCWindowsVersion& Running) {
  // Build -1 skips the build test; 10.0 passes on its major number alone.
  if (oxCheckWindowsVersion(Running, 6, 3, -1) && Queries.MonitorDpi) {
    Integer Dpi = 0;
    // Other success codes, such as S_FALSE, also fall through to the system DPI.
    if (Queries.MonitorDpi(ScreenPoint, Dpi) == S_OK) return Dpi;
  }
  return oxGetSystemDpi();
}

Integer oxGetWindowDpi(TObject* Control) {
  TRect Bounds;
  if (Control && Queries.WindowRect && Queries.WindowRect(Control, Bounds))
    return oxGetMonitorDpi(Bounds.CenterPoint());
  return oxGetSystemDpi();
}

Integer oxGetCurrentDpi(TObject* Obj) {
  while (Obj) {
    // The interface's answer is final, even 0.
    if (IOXCCurrentDpi* Current = Supports<IOXCCurrentDpi>(Obj)) return Current->GetCurrentDpi();
    Integer Dpi = 0;
    if (Queries.ControlDpi && Queries.ControlDpi(Obj, Dpi)) return Dpi;
    auto* Component = dynamic_cast<TComponent*>(Obj);
    // An object that is no component has no owner to ask, which ends the walk.
    Obj = Component ? Component->Owner() : nullptr;
  }
  return 0;
}
