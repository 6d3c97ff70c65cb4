// Monitors and DPI: the list, the look-ups over it and the DPI of top-level windows.
#include "platform/win/Monitors.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// Key is the number an HMONITOR carries. Entries are handed around as pointers into a caller's
// copy of the list, so such a pointer is good only while that copy lives.
struct TMonitor {
  NativeUInt Key = 0;
  TMonitorSpec Spec;
};

// Keys of the list that the back end set; the screen's own monitor has the first key, which a
// set list never reuses.
constexpr NativeUInt ScreenMonitorKey = 0x6D000000;

struct TMonitorTable {
  std::mutex Lock;
  std::optional<std::vector<TMonitor>> Set;  // none: the screen's one monitor
  NativeUInt LastKey = ScreenMonitorKey;
};

// Never destroyed: windows of ending threads may still ask.
TMonitorTable& Table() {
  static TMonitorTable* T = new TMonitorTable;
  return *T;
}

// The list in force, as a copy.
std::vector<TMonitor> Monitors() {
  // Callers get a copy so that they can search it, and call window procedures or callbacks,
  // without holding the table's lock. The result has at least one monitor, since SetMonitorList
  // stores no empty list.
  TMonitorTable& T = Table();
  {
    std::lock_guard G(T.Lock);
    if (T.Set) return *T.Set;
  }
  Integer Width, Height, Dpi;
  gdi_detail::ScreenMetrics(Width, Height, Dpi);
  TMonitor M;
  M.Key = ScreenMonitorKey;
  M.Spec.Bounds = RECT{0, 0, Width, Height};
  M.Spec.WorkArea = M.Spec.Bounds;
  M.Spec.Dpi = Dpi;
  M.Spec.Primary = true;
  return {M};
}

// The handle is the key cast to a pointer type, not an address, so it must be looked up with
// ByHandle and never dereferenced.
HMONITOR HandleOf(const TMonitor& M) {
  return reinterpret_cast<HMONITOR>(M.Key);
}

const TMonitor* ByHandle(const std::vector<TMonitor>& List, HMONITOR Monitor) {
  for (const TMonitor& M : List)
    if (HandleOf(M) == Monitor) return &M;
  return nullptr;
}

Boolean Holds(const RECT& R, POINT P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

// The squared distance between two rectangles (0 when they touch or overlap).
Int64 Distance(const RECT& A, const RECT& B) {
  // Right and bottom edges are exclusive, so the + 1 measures to the last column or row inside.
  // From a monitor ending at 1920 to a point at x = 2000, DX is 2000 - 1920 + 1 = 81. The 64-bit
  // operands keep the differences from overflowing LONG.
  const Int64 DX = std::max<Int64>({0, Int64(B.left) - A.right + 1, Int64(A.left) - B.right + 1});
  const Int64 DY = std::max<Int64>({0, Int64(B.top) - A.bottom + 1, Int64(A.top) - B.bottom + 1});
  return DX * DX + DY * DY;
}

Int64 SharedArea(const RECT& A, const RECT& B) {
  const Int64 W = Int64(std::min(A.right, B.right)) - std::max(A.left, B.left);
  const Int64 H = Int64(std::min(A.bottom, B.bottom)) - std::max(A.top, B.top);
  // Both extents must be positive: two rectangles apart on both axes have a negative W and H,
  // whose product would otherwise look like a shared area.
  return W > 0 && H > 0 ? W * H : 0;
}

const TMonitor* Primary(const std::vector<TMonitor>& List) {
  for (const TMonitor& M : List)
    if (M.Spec.Primary) return &M;
  return List.empty() ? nullptr : &List.front();
}

// Of the list, the monitor off which nothing lies: by Flags.
const TMonitor* Fallback(const std::vector<TMonitor>& List, const RECT& Of, DWORD Flags) {
  if (Flags == MONITOR_DEFAULTTOPRIMARY) return Primary(List);
  // MONITOR_DEFAULTTONULL and unknown flags both end here with nullptr.
  if (Flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  const TMonitor* Best = nullptr;
  Int64 BestDistance = 0;
  for (const TMonitor& M : List) {
    const Int64 D = Distance(M.Spec.Bounds, Of);
    // The strict comparison gives a tie to the monitor earlier in the list.
    if (!Best || D < BestDistance) {
      Best = &M;
      BestDistance = D;
    }
  }
  return Best;
}

const TMonitor* AtPoint(const std::vector<TMonitor>& List, POINT P, DWORD Flags) {
  for (const TMonitor& M : List)
    if (Holds(M.Spec.Bounds, P)) return &M;
  // The point becomes a rectangle of one pixel so that Fallback can measure its distance like that
  // of any other rectangle.
  return Fallback(List, RECT{P.x, P.y, P.x + 1, P.y + 1}, Flags);
}

const TMonitor* AtRect(const std::vector<TMonitor>& List, const RECT& R, DWORD Flags) {
  const TMonitor* Best = nullptr;
  Int64 BestArea = 0;
  for (const TMonitor& M : List) {
    const Int64 A = SharedArea(M.Spec.Bounds, R);
    // A rectangle across two monitors belongs to the one holding more of it, and an even split
    // goes to the earlier one. Starting from 0 keeps a monitor that shares nothing from being
    // picked.
    if (A > BestArea) {
      Best = &M;
      BestArea = A;
    }
  }
  if (Best) return Best;
  // An empty rectangle shares no area with any monitor, even when it lies inside one, so it is
  // looked up by its top left corner.
  if (R.right <= R.left || R.bottom <= R.top) return AtPoint(List, POINT{R.left, R.top}, Flags);
  return Fallback(List, R, Flags);
}

POINT CentreOf(const RECT& R) {
  return POINT{LONG((Int64(R.left) + R.right) / 2), LONG((Int64(R.top) + R.bottom) / 2)};
}

UINT DpiAt(const std::vector<TMonitor>& List, const RECT& Bounds) {
  // The centre alone decides, unlike MonitorFromWindow, which goes by the shared area. The two can
  // name different monitors for a window lying across an edge. The 96 applies only to an empty
  // list.
  const TMonitor* M = AtPoint(List, CentreOf(Bounds), MONITOR_DEFAULTTONEAREST);
  return M ? UINT(M->Spec.Dpi) : 96;
}

// The top-level window of a window and its rectangle; false for a window that does not exist.
Boolean TopLevelBounds(HWND Wnd, RECT& Bounds, UINT* Dpi = nullptr) {
  // Bounds and DPI are read under one lock, so they belong to the same moment. A DPI of 0 means
  // that none has been recorded for the window yet.
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return false;
  TWindowRef Top = TopLevelLocked(S, W);
  if (!Top) return false;
  Bounds = Top->Bounds;
  if (Dpi) *Dpi = Top->Dpi;
  return true;
}

// Scaled about the centre: the suggested rectangle of WM_DPICHANGED.
RECT ScaledAboutCentre(const RECT& R, UINT From, UINT To) {
  // Adding From / 2 rounds to the nearest pixel. An 800 by 600 window at 0,0 going from 96 to 144
  // DPI becomes 1200 by 900, and around its centre 400,300 that gives left -200, top -150, right
  // 1000 and bottom 750. From must not be 0.
  const Int64 W = (Int64(R.right - R.left) * To + From / 2) / From;
  const Int64 H = (Int64(R.bottom - R.top) * To + From / 2) / From;
  const POINT C = CentreOf(R);
  RECT Out;
  Out.left = LONG(C.x - W / 2);
  Out.top = LONG(C.y - H / 2);
  Out.right = LONG(Out.left + W);
  Out.bottom = LONG(Out.top + H);
  return Out;
}

// Sends WM_DPICHANGED when the window's DPI is no longer its monitor's; Known is the DPI to
// take as its own when it has none yet.
void UpdateWindowDpi(HWND Wnd, const std::vector<TMonitor>& List, UINT Known) {
  UINT Old = 0, New = 0;
  RECT Bounds;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    // Only live top-level windows have a DPI of their own to report; children are answered through
    // their top-level window.
    if (!W || W->Parent || W->MessageOnly || W->Destroying) return;
    if (W->Dpi == 0) W->Dpi = Known;
    New = DpiAt(List, W->Bounds);
    // While the window handles its own WM_DPICHANGED, moves that come back here stop at
    // InDpiChange, leaving the recorded DPI as it is.
    if (W->InDpiChange || New == W->Dpi) return;
    Old = W->Dpi;
    // The new DPI is stored before the message goes out, so GetDpiForWindow already answers it
    // inside the handler. The lock ends with this block because the handler may call functions
    // that take it again.
    W->Dpi = New;
    W->InDpiChange = true;
    Bounds = W->Bounds;
  }
  RECT Suggested = ScaledAboutCentre(Bounds, Old, New);
  SendMessageW(Wnd, WM_DPICHANGED, WPARAM(New | (New << 16)), reinterpret_cast<LPARAM>(&Suggested));
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  // The handler may have destroyed the window, so it is looked up again instead of keeping the
  // earlier reference.
  if (TWindowRef W = FindWindowLocked(S, Wnd)) W->InDpiChange = false;
}

Boolean ValidList(const std::vector<TMonitorSpec>& List) {
  Integer Primaries = 0;
  for (const TMonitorSpec& M : List) {
    const RECT& B = M.Bounds;
    const RECT& W = M.WorkArea;
    if (B.right <= B.left || B.bottom <= B.top || M.Dpi < 24 || M.Dpi > 2400) return false;
    // The work area may be empty but not inverted, and must not reach outside the bounds.
    if (W.left < B.left || W.top < B.top || W.right > B.right || W.bottom > B.bottom || W.right < W.left ||
        W.bottom < W.top)
      return false;
    if (M.Primary) ++Primaries;
  }
  // An empty list fails here too, having no primary, which is why SetMonitorList tests for it
  // first.
  return Primaries == 1;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT Point, DWORD Flags) {
  const std::vector<TMonitor> List = Monitors();
  const TMonitor* M = AtPoint(List, Point, Flags);
  return M ? HandleOf(*M) : nullptr;
}

HMONITOR MonitorFromRect(const RECT* Rect, DWORD Flags) {
  if (!Rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<TMonitor> List = Monitors();
  const TMonitor* M = AtRect(List, *Rect, Flags);
  return M ? HandleOf(*M) : nullptr;
}

HMONITOR MonitorFromWindow(HWND Wnd, DWORD Flags) {
  RECT Bounds;
  if (!TopLevelBounds(Wnd, Bounds)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return MonitorFromRect(&Bounds, Flags);
}

Boolean GetMonitorInfoW(HMONITOR Monitor, MONITORINFO* Info) {
  if (!Info || (Info->cbSize != sizeof(MONITORINFO) && Info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::vector<TMonitor> List = Monitors();
  const TMonitor* M = ByHandle(List, Monitor);
  if (!M) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  Info->rcMonitor = M->Spec.Bounds;
  Info->rcWork = M->Spec.WorkArea;
  Info->dwFlags = M->Spec.Primary ? MONITORINFOF_PRIMARY : 0;
  if (Info->cbSize == sizeof(MONITORINFOEXW)) {
    std::u16string Name = u"\\\\.\\DISPLAY";
    // ByHandle returned a pointer into List, so the subtraction gives the monitor's position,
    // counted from 1. The number therefore follows list order and not the handle.
    for (char16_t C : IntToStr(Integer(M - List.data() + 1)))
      Name += C;
    auto* Ex = static_cast<MONITORINFOEXW*>(Info);
    // Zeroing the whole array first leaves the copied name terminated. The prefix and the digits
    // of an Integer take at most 21 of the 32 characters.
    std::fill(std::begin(Ex->szDevice), std::end(Ex->szDevice), u'\0');
    std::copy(Name.begin(), Name.end(), Ex->szDevice);
  }
  return true;
}

Boolean EnumDisplayMonitors(HDC, const RECT* Clip, MONITORENUMPROC Proc, LPARAM Data) {
  if (!Proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The loop runs over its own copy with no lock held, so Proc may query monitors or even change
  // the list without disturbing the enumeration.
  for (const TMonitor& M : Monitors()) {
    RECT R = M.Spec.Bounds;
    if (Clip) {
      if (SharedArea(R, *Clip) == 0) continue;
      R = RECT{std::max(R.left, Clip->left), std::max(R.top, Clip->top), std::min(R.right, Clip->right),
               std::min(R.bottom, Clip->bottom)};
    }
    if (!Proc(HandleOf(M), nullptr, &R, Data)) break;
  }
  return true;
}

HRESULT GetDpiForMonitor(HMONITOR Monitor, MONITOR_DPI_TYPE, UINT* DpiX, UINT* DpiY) {
  if (!DpiX || !DpiY) return E_INVALIDARG;
  const std::vector<TMonitor> List = Monitors();
  const TMonitor* M = ByHandle(List, Monitor);
  if (!M) return E_INVALIDARG;
  *DpiX = *DpiY = UINT(M->Spec.Dpi);
  return S_OK;
}

UINT GetDpiForWindow(HWND Wnd) {
  RECT Bounds;
  UINT Dpi = 0;
  if (!TopLevelBounds(Wnd, Bounds, &Dpi)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Without a recorded DPI the answer is worked out from the current monitors and not stored, so
  // it does not count as a DPI the window has been told about.
  return Dpi ? Dpi : DpiAt(Monitors(), Bounds);
}

UINT GetDpiForSystem() {
  Integer Width, Height, Dpi;
  gdi_detail::ScreenMetrics(Width, Height, Dpi);
  return UINT(Dpi);
}

HRESULT MonitorDpiAtPoint(POINT Point, Integer& Dpi) {
  const std::vector<TMonitor> List = Monitors();
  const TMonitor* M = AtPoint(List, Point, MONITOR_DEFAULTTOPRIMARY);
  Dpi = M ? M->Spec.Dpi : Integer(GetDpiForSystem());
  return S_OK;
}

namespace win_detail {

Boolean SetMonitorList(const std::vector<TMonitorSpec>& Specs) {
  if (!Specs.empty() && !ValidList(Specs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The old list is kept because windows without a recorded DPI are judged by the monitor they
  // were on before the change.
  const std::vector<TMonitor> OldList = Monitors();
  {
    TMonitorTable& T = Table();
    std::lock_guard G(T.Lock);
    if (Specs.empty()) {
      T.Set.reset();
    } else {
      std::vector<TMonitor> List;
      for (const TMonitorSpec& Spec : Specs)
        List.push_back(TMonitor{++T.LastKey, Spec});
      T.Set = std::move(List);
    }
  }
  const std::vector<TMonitor> List = Monitors();
  std::vector<std::pair<HWND, RECT>> Windows;
  {
    // Handles and rectangles are gathered first and the messages sent after the lock is released.
    // Handlers can destroy windows meanwhile, hence the IsWindow tests in both loops.
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    for (HWND Wnd : S.TopLevels)
      if (TWindowRef W = FindWindowLocked(S, Wnd)) Windows.emplace_back(Wnd, W->Bounds);
  }
  const TMonitor* P = Primary(List);
  const RECT PB = P ? P->Spec.Bounds : RECT{};
  // Every window hears of the new display before any is moved or told of a new DPI. The 32 is the
  // colour depth in bits per pixel.
  for (const auto& [Wnd, Bounds] : Windows)
    if (IsWindow(Wnd))
      SendMessageW(Wnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(PB.right - PB.left, PB.bottom - PB.top));
  for (const auto& [Wnd, Bounds] : Windows) {
    if (!IsWindow(Wnd)) continue;
    // The DPI it had on the old list, if it never had one of its own.
    const UINT Known = DpiAt(OldList, Bounds);
    Boolean OnSome = false;
    for (const TMonitor& M : List)
      OnSome = OnSome || SharedArea(M.Spec.Bounds, Bounds) > 0;
    if (!OnSome && GetWindowThreadProcessId(Wnd, nullptr) == GetCurrentThreadId()) {
      const TMonitor* Near = AtRect(List, Bounds, MONITOR_DEFAULTTONEAREST);
      const RECT& Work = Near->Spec.WorkArea;
      const LONG Width = Bounds.right - Bounds.left;
      const LONG Height = Bounds.bottom - Bounds.top;
      // The inner minimum pulls the window back from the right edge, and the outer maximum lets
      // the left edge win. With a work area of 0 to 1920, an 800 wide window at 2500 lands at
      // 1120, while one 2000 wide lands at 0 instead of -80.
      const LONG X = std::max(Work.left, std::min<LONG>(Bounds.left, Work.right - Width));
      const LONG Y = std::max(Work.top, std::min<LONG>(Bounds.top, Work.bottom - Height));
      {
        TWindowSystem& S = Tables();
        std::lock_guard G(S.Lock);
        // Recorded before the move, since a CheckWindowDpi made during it would look up the old
        // rectangle on the new list and so miss the change.
        if (TWindowRef W = FindWindowLocked(S, Wnd); W && W->Dpi == 0) W->Dpi = Known;
      }
      SetWindowPos(Wnd, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Also needed for windows that stayed put, whose monitor may have a new DPI. If the move
    // already reported the change, the DPIs agree and nothing more is sent.
    UpdateWindowDpi(Wnd, List, Known);
  }
  return true;
}

void CheckWindowDpi(HWND Wnd, const RECT& OldBounds) {
  const std::vector<TMonitor> List = Monitors();
  // OldBounds matters only for a window with no recorded DPI: it is taken to have had that of the
  // monitor it came from, so its first crossing is reported as well.
  UpdateWindowDpi(Wnd, List, DpiAt(List, OldBounds));
}

}  // namespace win_detail
