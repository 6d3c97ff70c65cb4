/*
 * Fills the screen's cursor table, switches windows between topmost and normal, and gives controls
 * a thin non-client border. The functions share no state and act directly on the window or message
 * passed in.
 */
#include "ui/OXC.UI.Core.Impl.Win32.h"

#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Cursors.h"
#include "platform/win/Gdi.h"
#include "platform/win/Libraries.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowGeometry.h"

namespace {

// The drag cursor of "ole32.dll". Cursors are shared: the one loaded stays when the module goes.
HCURSOR LoadOle32DragCursor() {
  const HMODULE Module = LoadLibraryW(u"ole32.dll");
  if (!Module) return nullptr;
  TScopeExit Free([&] { FreeLibrary(Module); });
  return LoadCursorW(Module, MAKEINTRESOURCEW(Ole32DragCursorId));
}

}  // namespace

void InstallSystemCursors() {
  struct TEntry {
    TCursor Number;
    const char16_t* Name;
    Boolean FromOle32 = false;  // else a system cursor
  } const Entries[] = {
      {crNo, IDC_NO},
      {crAppStart, IDC_APPSTARTING},
      {crDrag, nullptr, true},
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
  // Split and no-drop cursors reuse system shapes: crHSplit shows the same cursor as crSizeWE, and
  // crNoDrop the same as crNo.
  for (const TEntry& E : Entries)
    if (HCURSOR Cursor = E.FromOle32 ? LoadOle32DragCursor() : LoadCursorW(nullptr, E.Name))
      Screen()->SetCursors(E.Number, Cursor);
}

void SetStayOnTop(HWND Window, Boolean Value) {
  const Boolean Topmost = (GetWindowLongPtrW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (Topmost == Value) return;
  // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; the window is
  // neither activated nor is its owner's place in the Z order changed.
  SetWindowPos(Window, Value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void HandleThinBorder(TWinControl* Control, TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      // With WParam set the proposed rectangle is the first of NCCALCSIZE_PARAMS, without it the
      // RECT itself: the same place either way.
      if (auto* Proposed = reinterpret_cast<RECT*>(Message.LParam)) {
        // A proposal of (10, 20, 110, 70) becomes (12, 22, 108, 68), leaving a client area of 96
        // by 46.
        Proposed->left += 2;
        Proposed->top += 2;
        Proposed->right -= 2;
        Proposed->bottom -= 2;
      }
      break;
    }
    case WM_NCPAINT: {
      const HWND Wnd = Control->Handle();
      // The window DC reaches the border, which a client DC would clip away. The scope guard
      // releases it even when painting throws.
      const HDC DC = GetWindowDC(Wnd);
      TScopeExit Release([&] { ReleaseDC(Wnd, DC); });
      Message.WParam = WPARAM(DC);
      // Dispatch goes to the message handlers and not back through WndProc, so a WndProc that
      // calls this function is not entered again.
      Control->Dispatch(Message);
      break;
    }
  }
}

Boolean oxTranslucentWindowsSupported() {
  return true;
}
