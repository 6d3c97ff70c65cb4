/*
 * Keeps a thread's other windows disabled while one is modal: the constructor collects them
 * through an EnumThreadWindows callback and disables them, and End, called directly or by the
 * destructor, undoes that.
 */
#include "platform/win/ModalWindows.h"

#include "platform/rtl/System.Thread.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"

namespace {

struct TCollect {
  HWND Modal;
  std::vector<HWND>* Into;
};

Boolean CollectEnabled(HWND Wnd, LPARAM Param) {
  auto& C = *reinterpret_cast<TCollect*>(Param);
  // Windows already disabled are left out, so End does not enable what someone else had disabled.
  if (Wnd == C.Modal || !IsWindowEnabled(Wnd)) return true;
  // A window the modal one owns (its own popups) stays usable.
  for (HWND Owner = GetWindow(Wnd, GW_OWNER); Owner; Owner = GetWindow(Owner, GW_OWNER))
    if (Owner == C.Modal) return true;
  C.Into->push_back(Wnd);
  return true;
}

}  // namespace

TModalWindowsDisabled::TModalWindowsDisabled(HWND Modal) : FActiveBefore(GetActiveWindow()) {
  TCollect C{Modal, &FDisabled};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&C));
  for (HWND Wnd : FDisabled)
    EnableWindow(Wnd, false);
}

TModalWindowsDisabled::~TModalWindowsDisabled() {
  End();
}

void TModalWindowsDisabled::End() {
  if (FEnded) return;
  FEnded = true;
  // Enabling comes first because the window activated below may be one of these.
  for (HWND Wnd : FDisabled)
    if (IsWindow(Wnd)) EnableWindow(Wnd, true);
  if (FActiveBefore && IsWindow(FActiveBefore) && IsWindowVisible(FActiveBefore))
    SetActiveWindow(FActiveBefore);
}
