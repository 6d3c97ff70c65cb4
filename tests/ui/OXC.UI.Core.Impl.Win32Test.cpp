/*
 * Checks the Win32 helpers against real windows and the global Screen: the cursor table filled by
 * InstallSystemCursors, the topmost switch of SetStayOnTop and the two-pixel border of
 * HandleThinBorder. The cursor tests change entries shared by the whole process, so they put the
 * platform's own back through a scope guard. The window tests watch messages in a window procedure
 * of their own, and so see the calls a helper makes as well as its result.
 */
#include "ui/OXC.UI.Core.Impl.Win32.h"

#include <gtest/gtest.h>

#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Cursors.h"
#include "platform/win/Gdi.h"
#include "platform/win/Libraries.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

namespace {

// The cursor is loaded before the guard frees the module, so the load count ends where it began.
// The handle serves only for comparison with the table's entry.
HCURSOR Ole32DragCursor() {
  const HMODULE Module = LoadLibraryW(u"ole32.dll");
  TScopeExit Free([&] { FreeLibrary(Module); });
  return LoadCursorW(Module, MAKEINTRESOURCEW(Ole32DragCursorId));
}

TEST(SystemCursors, TheTableTakesTheSystemsCursorsAndOle32sDragCursor) {
  struct TCase {
    TCursor Number;
    const char16_t* Name;  // nullptr: ole32's drag cursor
  } const Cases[] = {
      {crNo, IDC_NO},
      {crAppStart, IDC_APPSTARTING},
      {crDrag, nullptr},
      {crHandPoint, IDC_HAND},
      {crHourGlass, IDC_WAIT},
      {crSizeAll, IDC_SIZEALL},
      {crSizeNESW, IDC_SIZENESW},
      {crSizeNS, IDC_SIZENS},
      {crSizeNWSE, IDC_SIZENWSE},
      {crSizeWE, IDC_SIZEWE},
      {crNoDrop, IDC_NO},
      {crHSplit, IDC_SIZEWE},
      {crVSplit, IDC_SIZENS},
  };
  auto PlatformCursors = [&] {
    for (const TCase& C : Cases)
      Screen()->SetCursors(C.Number, nullptr);
  };
  // From the platform's own table, whatever an earlier root theme installed.
  PlatformCursors();
  // Runs after a failed ASSERT too, so no installed cursor stays behind for the next test.
  TScopeExit Restore(PlatformCursors);
  const HCURSOR Drag = Ole32DragCursor();
  ASSERT_TRUE(Drag);
  ASSERT_NE(Screen()->Cursors(crDrag), Drag) << "the platform's own before";
  // Read after Ole32DragCursor has given back its own load, so the later comparison measures
  // InstallSystemCursors alone.
  const Integer Loads = LibraryTesting::LoadCount(u"ole32.dll");
  InstallSystemCursors();
  for (const TCase& C : Cases)
    EXPECT_EQ(Screen()->Cursors(C.Number), C.Name ? LoadCursorW(nullptr, C.Name) : Drag) << C.Number;
  EXPECT_EQ(LibraryTesting::LoadCount(u"ole32.dll"), Loads) << "the module goes back";
}

TEST(SystemCursors, AnEntryThatDoesNotLoadKeepsThePlatformsCursor) {
  const HCURSOR Before = Screen()->Cursors(crDrag);
  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"ole32.dll", true));
  TScopeExit Restore([] {
    LibraryTesting::SetModuleRemoved(u"ole32.dll", false);
    Screen()->SetCursors(crDrag, nullptr);
    Screen()->SetCursors(crNo, nullptr);
  });
  // With ole32 gone the drag cursor can't load. Its entry must keep the old handle rather than
  // become null, and the failure must not stop the rest of the table.
  InstallSystemCursors();
  EXPECT_EQ(Screen()->Cursors(crDrag), Before);
  EXPECT_EQ(Screen()->Cursors(crNo), LoadCursorW(nullptr, IDC_NO)) << "the others still come";
}

// A window core that counts the position changes it is asked for.
Integer PositionCalls = 0;
LRESULT CountingProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_WINDOWPOSCHANGING) ++PositionCalls;
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

TEST(StayOnTop, OnlyAWindowInTheOtherStateIsMoved) {
  WNDCLASSW Class;
  Class.lpfnWndProc = &CountingProc;
  Class.hInstance = HInstance;
  Class.lpszClassName = u"StayOnTopTestWindow";
  RegisterClassW(&Class);
  const HWND Wnd = CreateWindowExW(0, Class.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100,
                                   nullptr, nullptr, HInstance, nullptr);
  ASSERT_TRUE(Wnd);
  TScopeExit Destroy([&] { DestroyWindow(Wnd); });
  auto Topmost = [&] { return (GetWindowLongPtrW(Wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  // Each step starts from the state the last one left. The window is created without
  // WS_EX_TOPMOST, so the first false asks for no move, the first true for one and its repeat for
  // none.
  struct TStep {
    Boolean Value;
    Integer Calls;
  } const Steps[] = {{false, 0}, {true, 1}, {true, 0}, {false, 1}, {false, 0}};
  for (const TStep& S : Steps) {
    // Creating the window and the earlier steps can send the message too, so the count starts
    // afresh.
    PositionCalls = 0;
    SetStayOnTop(Wnd, S.Value);
    EXPECT_EQ(PositionCalls, S.Calls) << S.Value;
    EXPECT_EQ(Topmost(), S.Value);
  }
}

// A control with the thin border, as the editors' scroll box routes it from its WndProc.
class TThinBorderControl : public TWinControl {
  OXC_CLASS(TThinBorderControl, TWinControl)
 public:
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_NCCALCSIZE || Message.Msg == WM_NCPAINT) {
      HandleThinBorder(this, Message);
      return;
    }
    TWinControl::WndProc(Message);
  }
  // WndProc hands WM_NCPAINT to HandleThinBorder alone, so the message gets here through the
  // helper, with its device context in WParam. The GDI object count is taken now, while that
  // context is still alive.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_NCPAINT) {
      PaintDC = reinterpret_cast<HDC>(Message.WParam);
      LiveWhilePainting = GetGuiResources(nullptr, GR_GDIOBJECTS);
      return;
    }
    TWinControl::Dispatch(Message);
  }
  HDC PaintDC = nullptr;
  DWORD LiveWhilePainting = 0;
};

TEST(ThinBorder, TheClientShrinksByTwoAndTheFrameIsPaintedThroughAWindowDC) {
  auto Control = MakeOwned<TThinBorderControl>();
  Control->SetBounds(0, 0, 200, 100);
  Control->HandleNeeded();
  // Resized once the handle exists, so the frame is calculated anew: 120 by 60 less two pixels on
  // each side leaves 116 by 56.
  Control->SetBounds(0, 0, 120, 60);
  RECT Client;
  ASSERT_TRUE(GetClientRect(Control->Handle(), &Client));
  EXPECT_EQ(Client.right, 116);
  EXPECT_EQ(Client.bottom, 56);

  // With WParam 1 the message carries several rectangles and only the first may shrink: left 10
  // becomes 12, right 110 becomes 108.
  NCCALCSIZE_PARAMS Params;
  Params.rgrc[0] = RECT{10, 20, 110, 80};
  Params.rgrc[1] = RECT{1, 2, 3, 4};
  Control->Perform(WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&Params));
  EXPECT_EQ(Params.rgrc[0], (RECT{12, 22, 108, 78}));
  EXPECT_EQ(Params.rgrc[1], (RECT{1, 2, 3, 4}));

  const DWORD Live = GetGuiResources(nullptr, GR_GDIOBJECTS);
  Control->Perform(WM_NCPAINT, 1, 0);
  EXPECT_NE(Control->PaintDC, nullptr);
  EXPECT_EQ(Control->LiveWhilePainting, Live + 1) << "the window DC while the control paints";
  EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), Live) << "and released after";

  // Called directly, because the control's WndProc would not route WM_SIZE to the helper.
  TMessage Other{WM_SIZE, 3, 4, 0};
  HandleThinBorder(Control.get(), Other);
  EXPECT_EQ(Other.WParam, 3u) << "other messages are left alone";
  EXPECT_EQ(Other.LParam, 4);
}

}  // namespace
