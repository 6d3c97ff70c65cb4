// The control messages: the CM_* numbers the control tree sends among its controls, the CN_*
// numbers of the window messages it reflects back to the control they belong to, the dialog codes
// a control answers WM_GETDLGCODE with, and the message records (inline views over TMessage) that
// the handlers read their parameters through.
//
// CM_* are our own values from 0xB000 up to 0xB05F; CN_* are 0xBC00 plus the window message. The
// private messages other modules number for themselves lie outside both ranges, which the check
// at the end of this header keeps so.
#pragma once

#include <iterator>

#include "platform/rtl/System.Types.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"

inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_LAST = 0xB05F;
inline constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 0x00;
inline constexpr UINT CM_VISIBLECHANGED = CM_BASE + 0x01;
inline constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 0x02;
inline constexpr UINT CM_FONTCHANGED = CM_BASE + 0x03;
inline constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 0x04;
inline constexpr UINT CM_COLORCHANGED = CM_BASE + 0x05;
inline constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 0x06;
inline constexpr UINT CM_TEXTCHANGED = CM_BASE + 0x07;
inline constexpr UINT CM_CANCELMODE = CM_BASE + 0x08;
inline constexpr UINT CM_HITTEST = CM_BASE + 0x09;
inline constexpr UINT CM_DESIGNHITTEST = CM_BASE + 0x0A;
inline constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 0x0B;
inline constexpr UINT CM_DIALOGKEY = CM_BASE + 0x0C;
inline constexpr UINT CM_DIALOGCHAR = CM_BASE + 0x0D;
inline constexpr UINT CM_CHILDKEY = CM_BASE + 0x0E;
inline constexpr UINT CM_ENTER = CM_BASE + 0x0F;
inline constexpr UINT CM_EXIT = CM_BASE + 0x10;
inline constexpr UINT CM_FOCUSCHANGED = CM_BASE + 0x11;
inline constexpr UINT CM_MOUSEWHEEL = CM_BASE + 0x12;
inline constexpr UINT CM_RECREATEWND = CM_BASE + 0x13;
inline constexpr UINT CM_PARENTBIDIMODECHANGED = CM_BASE + 0x14;
inline constexpr UINT CM_CHANGED = CM_BASE + 0x15;
inline constexpr UINT CM_CONTROLCHANGE = CM_BASE + 0x16;
inline constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 0x17;
// Numbered here for the forms and the actions, which handle them.
inline constexpr UINT CM_HINTSHOW = CM_BASE + 0x18;
inline constexpr UINT CM_HINTSHOWPAUSE = CM_BASE + 0x19;
inline constexpr UINT CM_RELEASE = CM_BASE + 0x1A;
inline constexpr UINT CM_UPDATEACTIONS = CM_BASE + 0x1B;
inline constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 0x1C;
inline constexpr UINT CM_CURSORCHANGED = CM_BASE + 0x1D;

inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
inline constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
inline constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;

namespace ox_detail {
inline constexpr UINT ControlMessages[] = {CM_ENABLEDCHANGED,
                                           CM_VISIBLECHANGED,
                                           CM_SHOWINGCHANGED,
                                           CM_FONTCHANGED,
                                           CM_PARENTFONTCHANGED,
                                           CM_COLORCHANGED,
                                           CM_PARENTCOLORCHANGED,
                                           CM_TEXTCHANGED,
                                           CM_CANCELMODE,
                                           CM_HITTEST,
                                           CM_DESIGNHITTEST,
                                           CM_WANTSPECIALKEY,
                                           CM_DIALOGKEY,
                                           CM_DIALOGCHAR,
                                           CM_CHILDKEY,
                                           CM_ENTER,
                                           CM_EXIT,
                                           CM_FOCUSCHANGED,
                                           CM_MOUSEWHEEL,
                                           CM_RECREATEWND,
                                           CM_PARENTBIDIMODECHANGED,
                                           CM_CHANGED,
                                           CM_CONTROLCHANGE,
                                           CM_CONTROLLISTCHANGE,
                                           CM_HINTSHOW,
                                           CM_HINTSHOWPAUSE,
                                           CM_RELEASE,
                                           CM_UPDATEACTIONS,
                                           CM_PARENTSHOWHINTCHANGED,
                                           CM_CURSORCHANGED,
                                           CN_KEYDOWN,
                                           CN_KEYUP,
                                           CN_CHAR,
                                           CN_SYSKEYDOWN,
                                           CN_SYSCHAR,
                                           CN_HSCROLL,
                                           CN_VSCROLL};
// Numbers other modules keep for themselves: the dock controls', the DPI-change brackets, the
// menus' and the language change.
inline constexpr UINT PrivateMessages[] = {0xB065, 0xB066, 0xB067, 0xB068, 0xBF00,
                                           0xBF01, 0x914,  0x915,  0x916,  1125};

constexpr bool ControlMessagesAreOwn() {
  for (UINT M : ControlMessages) {
    const bool InCM = M >= CM_BASE && M <= CM_LAST;
    const bool InCN = M >= CN_BASE && M < CN_BASE + 0x300;
    if (!InCM && !InCN) return false;
    for (UINT P : PrivateMessages)
      if (M == P) return false;
  }
  for (UINT A = 0; A < std::size(ControlMessages); ++A)
    for (UINT B = A + 1; B < std::size(ControlMessages); ++B)
      if (ControlMessages[A] == ControlMessages[B]) return false;
  return true;
}
}  // namespace ox_detail
static_assert(ox_detail::ControlMessagesAreOwn(),
              "control messages must be distinct, in their ranges, and clear of the private messages");

// WM_GETDLGCODE's answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// The bit of a key message's lParam that says Alt is held.
inline constexpr LPARAM AltMask = 0x20000000;

// ---------------------------------------------------------------------------------------------
// Message records: each reads and writes the TMessage it is made over.
class TControl;

struct TWMKey {
  TMessage& M;
  explicit TWMKey(TMessage& Message) noexcept : M(Message) {}
  Word CharCode() const noexcept { return Word(M.WParam); }
  void SetCharCode(Word Value) noexcept { M.WParam = Value; }
  LPARAM KeyData() const noexcept { return M.LParam; }
};

struct TWMMouse {
  TMessage& M;
  explicit TWMMouse(TMessage& Message) noexcept : M(Message) {}
  WPARAM Keys() const noexcept { return M.WParam; }
  Integer XPos() const noexcept { return GET_X_LPARAM(M.LParam); }
  Integer YPos() const noexcept { return GET_Y_LPARAM(M.LParam); }
  TPoint Pos() const noexcept { return {XPos(), YPos()}; }
};

// CM_HITTEST and CM_DESIGNHITTEST: the point in the control's client coordinates; 0 passes the
// mouse to what lies below.
struct TCMHitTest {
  TMessage& M;
  explicit TCMHitTest(TMessage& Message) noexcept : M(Message) {}
  TPoint Pos() const noexcept { return {GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}; }
};

// CM_MOUSEWHEEL: the shift state and wheel delta in WParam (low and high word), the screen point in
// LParam; a non-zero result says it was handled.
struct TCMMouseWheel {
  TMessage& M;
  explicit TCMMouseWheel(TMessage& Message) noexcept : M(Message) {}
  Word ShiftState() const noexcept { return LOWORD(M.WParam); }
  short WheelDelta() const noexcept { return short(HIWORD(M.WParam)); }
  TPoint Pos() const noexcept { return {GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}; }
};

// CM_FOCUSCHANGED: the control that has the focus now, in LParam.
struct TCMFocusChanged {
  TMessage& M;
  explicit TCMFocusChanged(TMessage& Message) noexcept : M(Message) {}
  TControl* Sender() const noexcept { return reinterpret_cast<TControl*>(M.LParam); }
};

// CM_CONTROLCHANGE and CM_CONTROLLISTCHANGE: the control in WParam, inserted when LParam is 1.
struct TCMControlChange {
  TMessage& M;
  explicit TCMControlChange(TMessage& Message) noexcept : M(Message) {}
  TControl* Control() const noexcept { return reinterpret_cast<TControl*>(M.WParam); }
  Boolean Inserting() const noexcept { return M.LParam != 0; }
};
