/*
 * Keeps the program-wide state of the screen and the mouse and answers questions about them from
 * the Win32 API. The forms register themselves here and report activation and focus; the screen
 * stores plain pointers to them, so a form has to be removed before it is destroyed. Cursor
 * numbers resolve through the program's own list first, then the system table, then the arrow.
 * Monitor queries first bring a cached list in step with the system's handles and then answer from
 * it, which is why const methods may change that list.
 */
#include "platform/vcl/Vcl.Screen.h"

#include <algorithm>

#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/Cursors.h"
#include "platform/win/Input.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowGeometry.h"

// The instance is built on the first call and lives until the program exits; callers share it and
// must not delete the pointer.
TScreen* Screen() {
  static TScreen Instance;
  return &Instance;
}

TMouse* Mouse() {
  static TMouse Instance;
  return &Instance;
}

namespace {

TRect ToRect(const RECT& R) {
  return TRect(R.left, R.top, R.right, R.bottom);
}

// The system's cursor of each crXXX number. The drag cursors have no picture of their own here:
// the program installs one with SetCursors; until then they show the arrow.
struct TSystemCursor {
  TCursor Number;
  const char16_t* Name;
};
const TSystemCursor SystemCursors[] = {
    {crArrow, IDC_ARROW},
    {crCross, IDC_CROSS},
    {crIBeam, IDC_IBEAM},
    {crSizeNESW, IDC_SIZENESW},
    {crSizeNS, IDC_SIZENS},
    {crSizeNWSE, IDC_SIZENWSE},
    {crSizeWE, IDC_SIZEWE},
    {crUpArrow, IDC_UPARROW},
    {crHourGlass, IDC_WAIT},
    {crDrag, IDC_ARROW},
    {crNoDrop, IDC_NO},
    {crHSplit, IDC_SIZEWE},
    {crVSplit, IDC_SIZENS},
    {crMultiDrag, IDC_ARROW},
    {crSQLWait, IDC_WAIT},
    {crNo, IDC_NO},
    {crAppStart, IDC_APPSTARTING},
    {crHelp, IDC_HELP},
    {crHandPoint, IDC_HAND},
    {crSizeAll, IDC_SIZEALL},
};

const char16_t* SystemCursorName(Integer Index) {
  for (const TSystemCursor& C : SystemCursors)
    if (C.Number == Index) return C.Name;
  return nullptr;
}

// Data carries the address of the vector on UpdateMonitors' stack, valid because the enumeration
// finishes before that call returns. Returning true keeps the enumeration going.
Boolean CollectMonitor(HMONITOR Monitor, HDC, RECT*, LPARAM Data) {
  reinterpret_cast<std::vector<HMONITOR>*>(Data)->push_back(Monitor);
  return true;
}

DWORD MonitorFlags(TMonitorDefaultTo Default) {
  switch (Default) {
    case mdNull:
      return MONITOR_DEFAULTTONULL;
    case mdPrimary:
      return MONITOR_DEFAULTTOPRIMARY;
    default:
      return MONITOR_DEFAULTTONEAREST;
  }
}

}  // namespace

// ---- TMonitor

TMonitor::TMonitor(HMONITOR Handle, Integer Num) : FHandle(Handle), FMonitorNum(Num) {
  // If the query fails, the rectangles stay empty and the monitor does not count as primary.
  MONITORINFO Info;
  if (GetMonitorInfoW(Handle, &Info)) {
    FBoundsRect = ToRect(Info.rcMonitor);
    FWorkareaRect = ToRect(Info.rcWork);
    FPrimary = (Info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  }
  // 96 stands in when the DPI cannot be read; the vertical value is the one kept.
  UINT DpiX = 96, DpiY = 96;
  if (GetDpiForMonitor(Handle, MDT_EFFECTIVE_DPI, &DpiX, &DpiY) == S_OK) FPixelsPerInch = Integer(DpiY);
}

// ---- TScreen: forms

TScreen::TScreen()
    : FHintFont(MakeOwned<TFont>()),
      FMenuFont(MakeOwned<TFont>()),
      FMessageFont(MakeOwned<TFont>()),
      FIconFont(MakeOwned<TFont>()) {}

TScreen::~TScreen() = default;

Integer TScreen::FormCount() const noexcept {
  return Integer(std::count_if(FForms.begin(), FForms.end(),
                               [](TCustomForm* F) { return dynamic_cast<TForm*>(F) != nullptr; }));
}

TForm* TScreen::Forms(Integer Index) const {
  // Left counts down on TForm descendants alone. With a TForm, a plain custom form and another
  // TForm in the list, Forms(1) takes Left from 1 to 0 at the first, passes over the second and
  // returns the third. A negative Index never meets 0 and ends in the exception.
  Integer Left = Index;
  for (TCustomForm* F : FForms)
    if (auto* Form = dynamic_cast<TForm*>(F); Form && Left-- == 0) return Form;
  throw EListError(u"List index out of bounds (" + IntToStr(Index) + u")");
}

Integer TScreen::CustomFormCount() const noexcept {
  return Integer(FForms.size());
}

TCustomForm* TScreen::CustomForms(Integer Index) const {
  if (Index < 0 || Index >= CustomFormCount())
    throw EListError(u"List index out of bounds (" + IntToStr(Index) + u")");
  return FForms[size_t(Index)];
}

TWinControl* TScreen::ActiveControl() const noexcept {
  return FActiveCustomForm ? FActiveCustomForm->ActiveControl() : nullptr;
}

TForm* TScreen::ActiveForm() const noexcept {
  return dynamic_cast<TForm*>(FActiveCustomForm);
}

void TScreen::AddForm(TCustomForm* Form) {
  // Adding a form twice leaves one entry at its first position, so the creation order holds.
  if (std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) FForms.push_back(Form);
}

// Clears the pointers without firing events. The next activation then compares against nullptr and
// reports its control as new.
void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FFocusedForm == Form) FFocusedForm = nullptr;
  if (FActiveCustomForm == Form) {
    // The form is going: its controls are no one's to report, and no handler should see it.
    FActiveCustomForm = nullptr;
    FActiveControl = nullptr;
  }
}

void TScreen::SetActiveCustomForm(TCustomForm* Form) {
  // A form that is not in the list is ignored, since a pointer to one already removed would never
  // be cleared again. nullptr passes and means no active form.
  if (Form && std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) return;
  if (FActiveCustomForm == Form) return;
  // The new form is stored before the event so that the handler sees it. If the handler activates
  // yet another form, the nested call reports that form's control, and the UpdateActiveControl
  // below finds nothing left to report.
  FActiveCustomForm = Form;
  if (FOnActiveFormChange) FOnActiveFormChange(this);
  UpdateActiveControl();
}

void TScreen::SetFocusedForm(TCustomForm* Form) {
  if (Form && std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) return;
  FFocusedForm = Form;
}

void TScreen::UpdateActiveControl() {
  TWinControl* Now = FActiveCustomForm ? FActiveCustomForm->ActiveControl() : nullptr;
  if (Now == FActiveControl) return;
  // Stored before the event, so a handler that leads back here with the same control stops at the
  // comparison above.
  FActiveControl = Now;
  if (FOnActiveControlChange) FOnActiveControlChange(this);
}

// ---- Cursors

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  if (Value != crDefault) {
    ::SetCursor(Cursors(Value));
    return;
  }
  // Back to the controls' own: the window under the pointer chooses again, as on a move.
  POINT P;
  if (!GetCursorPos(&P)) return;
  HWND Wnd = WindowFromPoint(P);
  if (!Wnd) {
    ::SetCursor(DefaultCursor());
    return;
  }
  // WM_SETCURSOR needs the hit-test code in its low word and the mouse message in its high word,
  // so the window is first asked which part of it lies under the pointer. P is already in screen
  // coordinates, as WM_NCHITTEST expects.
  const LRESULT Hit = SendMessageW(Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
  SendMessageW(Wnd, WM_SETCURSOR, WPARAM(Wnd), MAKELPARAM(Integer(Hit), Integer(WM_MOUSEMOVE)));
}

HCURSOR TScreen::DefaultCursor() const {
  return LoadCursorW(nullptr, IDC_ARROW);
}

HCURSOR TScreen::Cursors(Integer Index) const {
  for (const auto& [Number, Handle] : FCursors)
    if (Number == Index) return Handle;
  // A null handle hides the pointer. The test comes after the program's list, so even crNone can
  // be given a picture.
  if (Index == crNone) return nullptr;
  if (const char16_t* Name = SystemCursorName(Index))
    if (HCURSOR C = LoadCursorW(nullptr, Name)) return C;
  return DefaultCursor();
}

void TScreen::SetCursors(Integer Index, HCURSOR Handle) {
  auto It =
      std::find_if(FCursors.begin(), FCursors.end(), [Index](const auto& E) { return E.first == Index; });
  // The entry is dropped but the handle is not destroyed; that remains with whoever made it.
  if (!Handle) {
    if (It != FCursors.end()) FCursors.erase(It);
  } else if (It != FCursors.end()) {
    It->second = Handle;
  } else {
    FCursors.emplace_back(Index, Handle);
  }
  // The number now on screen changed its picture, so show the new one at once; after a removal
  // Cursors answers the fallback.
  if (Index == FCursor && FCursor != crDefault) ::SetCursor(Cursors(Index));
}

// ---- Geometry

Integer TScreen::PixelsPerInch() const {
  return Integer(GetDpiForSystem());
}

Integer TScreen::Width() const {
  return GetSystemMetrics(SM_CXSCREEN);
}

Integer TScreen::Height() const {
  return GetSystemMetrics(SM_CYSCREEN);
}

TRect TScreen::DesktopRect() const {
  // The origin can be negative: with a 1920-wide monitor to the left of an equal primary one, X is
  // -1920 and the width 3840, giving a right edge of 1920.
  const Integer X = GetSystemMetrics(SM_XVIRTUALSCREEN), Y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return TRect(X, Y, X + GetSystemMetrics(SM_CXVIRTUALSCREEN), Y + GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  RECT R{};
  // Without a work area, the whole primary screen serves instead.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0)) return TRect(0, 0, Width(), Height());
  return ToRect(R);
}

void TScreen::UpdateMonitors() const {
  std::vector<HMONITOR> Handles;
  EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, LPARAM(&Handles));
  // The order counts too: the same handles in another order make a new list, so MonitorNum keeps
  // matching the index.
  const Boolean Same = Handles.size() == FMonitors.size() &&
                       std::equal(Handles.begin(), Handles.end(), FMonitors.begin(),
                                  [](HMONITOR H, const auto& M) { return M->Handle() == H; });
  if (Same) return;
  // Moving the owners leaves the objects where they are, so pointers handed out earlier stay good.
  for (auto& M : FMonitors)
    FRetiredMonitors.push_back(std::move(M));
  FMonitors.clear();
  // TMonitor's constructor is private to its friend TScreen, which std::make_unique is not, hence
  // the plain new.
  for (size_t I = 0; I < Handles.size(); ++I)
    FMonitors.push_back(std::unique_ptr<TMonitor>(new TMonitor(Handles[I], Integer(I))));
}

TMonitor* TScreen::FindMonitor(HMONITOR Handle) const {
  // The system answers a null handle under mdNull when nothing matches; it passes through as
  // nullptr.
  if (!Handle) return nullptr;
  for (const auto& M : FMonitors)
    if (M->Handle() == Handle) return M.get();
  return nullptr;
}

Integer TScreen::MonitorCount() const {
  UpdateMonitors();
  return Integer(FMonitors.size());
}

TMonitor* TScreen::Monitors(Integer Index) const {
  UpdateMonitors();
  if (Index < 0 || Index >= Integer(FMonitors.size()))
    throw EListError(u"List index out of bounds (" + IntToStr(Index) + u")");
  return FMonitors[size_t(Index)].get();
}

TMonitor* TScreen::PrimaryMonitor() const {
  UpdateMonitors();
  for (const auto& M : FMonitors)
    if (M->Primary()) return M.get();
  // With no monitor flagged as primary the first one is used; nullptr means the list is empty.
  return FMonitors.empty() ? nullptr : FMonitors.front().get();
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default) const {
  UpdateMonitors();
  return FindMonitor(::MonitorFromPoint(POINT{Point.X, Point.Y}, MonitorFlags(Default)));
}

TMonitor* TScreen::MonitorFromRect(const TRect& Rect, TMonitorDefaultTo Default) const {
  UpdateMonitors();
  const RECT R{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  return FindMonitor(::MonitorFromRect(&R, MonitorFlags(Default)));
}

TMonitor* TScreen::MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default) const {
  UpdateMonitors();
  if (HMONITOR M = ::MonitorFromWindow(Wnd, MonitorFlags(Default))) return FindMonitor(M);
  // A window that does not exist is off every monitor.
  return Default == mdNull ? nullptr : PrimaryMonitor();
}

// ---- TMouse

TMouse::TMouse() : FDragThreshold(GetSystemMetrics(SM_CXDRAG)) {}

TPoint TMouse::CursorPos() const {
  // Starts at zero, so a failed query answers (0, 0).
  POINT P{};
  GetCursorPos(&P);
  return TPoint(P.x, P.y);
}

void TMouse::SetCursorPos(const TPoint& Value) {
  ::SetCursorPos(Value.X, Value.Y);
}

HWND TMouse::Capture() const {
  return GetCapture();
}

void TMouse::SetCapture(HWND Value) {
  // Capture is given up through ReleaseCapture, the system's own call for it.
  if (Value)
    ::SetCapture(Value);
  else
    ReleaseCapture();
}

Boolean TMouse::WheelPresent() const {
  return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0;
}

Integer TMouse::WheelScrollLines() const {
  UINT Lines = 3;
  if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0)) return 3;
  // The system's "one page per notch" setting is the largest UINT, which becomes -1 here; callers
  // must treat it apart from a line count.
  return Integer(Lines);
}
