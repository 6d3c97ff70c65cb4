// The bookkeeping of a modal window, shared by the message box and the forms' modal loop: while a
// window is modal the thread's other enabled top-level windows are disabled, so no click or key
// reaches them, and afterwards they are enabled again and the window that was active before gets
// the activation back.
#pragma once

#include <vector>

#include "platform/win/Windows.h"

class TModalWindowsDisabled {
 public:
  // Disables every enabled top-level window of the calling thread other than Modal (and the
  // windows Modal owns), remembering them and the active window.
  explicit TModalWindowsDisabled(HWND Modal);
  // End() unless it ran.
  ~TModalWindowsDisabled();
  TModalWindowsDisabled(const TModalWindowsDisabled&) = delete;
  TModalWindowsDisabled& operator=(const TModalWindowsDisabled&) = delete;
  // Enables the disabled windows that still exist, then activates the window that was active
  // before when it still exists and shows. Runs once.
  void End();

 private:
  std::vector<HWND> FDisabled;
  HWND FActiveBefore = nullptr;
  Boolean FEnded = false;
};
