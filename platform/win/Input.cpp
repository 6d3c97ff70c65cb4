// The device path: checking and queueing device events, turning them into mouse and key messages
// for the window under the pointer, the capture window or the focus window, the key state, our
// US layout with its scan codes and key names, TranslateMessage and SendInput.
#include "platform/win/Input.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Cursors.h"
#include "platform/win/Messages.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowObjects.h"

using namespace win_detail;

namespace {

// Sets the last error and returns false, so a check can refuse its input in a single return
// statement.
Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// The key characters kept for TranslateMessage.
constexpr size_t MaxKeyChars = 64;
// HTTRANSPARENT passes the point on at most this often.
constexpr Integer MaxTransparentSteps = 64;

// The last pointer position, both coordinates in one atomic word, so that a reader gets a matching
// x and y without taking the window lock.
std::atomic<uint64_t> GCursor{0};

// x goes in the high half and y in the low half. The casts through uint32_t stop the sign of a
// negative y from spreading into x: (-1, 5) becomes 0xFFFFFFFF00000005. CursorPoint undoes this.
uint64_t PackPoint(POINT P) {
  return (uint64_t(uint32_t(P.x)) << 32) | uint32_t(P.y);
}

// Point and time of the message last noted on this thread. NoteRetrieved writes them,
// GetMessagePos and GetMessageTime read them, and being per thread they need no lock.
thread_local POINT GMessagePoint;
thread_local DWORD GMessageTime = 0;

// ---------------------------------------------------------------------------------------------
// Our US layout: virtual key, scan code, extended, name, character, shifted character.
struct TKeyInfo {
  UINT Vk;
  UINT Scan;
  // Tells apart two keys that share a scan code: 0x47 is Num 7 without it and Home with it.
  Boolean Extended;
  const char16_t* Name;
  // 0 marks a key that gives no character; LayoutChar and MapVirtualKeyW test this field before
  // they use either character.
  char16_t Plain;
  char16_t Shifted;
};

// Both lookups go from the top and take the first match, so the order counts. VK_RETURN stands
// here twice, and the main Enter must stay before Num Enter for KeyOfVk to find it; the latter is
// reached by its extended scan code. The left modifiers are listed under their generic keys, the
// right ones under their own.
constexpr TKeyInfo Layout[] = {
    {VK_ESCAPE, 0x01, false, u"Esc", 0x1B, 0x1B},
    {'1', 0x02, false, u"1", u'1', u'!'},
    {'2', 0x03, false, u"2", u'2', u'@'},
    {'3', 0x04, false, u"3", u'3', u'#'},
    {'4', 0x05, false, u"4", u'4', u'$'},
    {'5', 0x06, false, u"5", u'5', u'%'},
    {'6', 0x07, false, u"6", u'6', u'^'},
    {'7', 0x08, false, u"7", u'7', u'&'},
    {'8', 0x09, false, u"8", u'8', u'*'},
    {'9', 0x0A, false, u"9", u'9', u'('},
    {'0', 0x0B, false, u"0", u'0', u')'},
    {VK_OEM_MINUS, 0x0C, false, u"-", u'-', u'_'},
    {VK_OEM_PLUS, 0x0D, false, u"=", u'=', u'+'},
    {VK_BACK, 0x0E, false, u"Backspace", 0x08, 0x08},
    {VK_TAB, 0x0F, false, u"Tab", u'\t', u'\t'},
    {'Q', 0x10, false, u"Q", u'q', u'Q'},
    {'W', 0x11, false, u"W", u'w', u'W'},
    {'E', 0x12, false, u"E", u'e', u'E'},
    {'R', 0x13, false, u"R", u'r', u'R'},
    {'T', 0x14, false, u"T", u't', u'T'},
    {'Y', 0x15, false, u"Y", u'y', u'Y'},
    {'U', 0x16, false, u"U", u'u', u'U'},
    {'I', 0x17, false, u"I", u'i', u'I'},
    {'O', 0x18, false, u"O", u'o', u'O'},
    {'P', 0x19, false, u"P", u'p', u'P'},
    {VK_OEM_4, 0x1A, false, u"[", u'[', u'{'},
    {VK_OEM_6, 0x1B, false, u"]", u']', u'}'},
    {VK_RETURN, 0x1C, false, u"Enter", u'\r', u'\r'},
    {VK_CONTROL, 0x1D, false, u"Ctrl", 0, 0},
    {'A', 0x1E, false, u"A", u'a', u'A'},
    {'S', 0x1F, false, u"S", u's', u'S'},
    {'D', 0x20, false, u"D", u'd', u'D'},
    {'F', 0x21, false, u"F", u'f', u'F'},
    {'G', 0x22, false, u"G", u'g', u'G'},
    {'H', 0x23, false, u"H", u'h', u'H'},
    {'J', 0x24, false, u"J", u'j', u'J'},
    {'K', 0x25, false, u"K", u'k', u'K'},
    {'L', 0x26, false, u"L", u'l', u'L'},
    {VK_OEM_1, 0x27, false, u";", u';', u':'},
    {VK_OEM_7, 0x28, false, u"'", u'\'', u'"'},
    {VK_OEM_3, 0x29, false, u"`", u'`', u'~'},
    {VK_SHIFT, 0x2A, false, u"Shift", 0, 0},
    {VK_OEM_5, 0x2B, false, u"\\", u'\\', u'|'},
    {'Z', 0x2C, false, u"Z", u'z', u'Z'},
    {'X', 0x2D, false, u"X", u'x', u'X'},
    {'C', 0x2E, false, u"C", u'c', u'C'},
    {'V', 0x2F, false, u"V", u'v', u'V'},
    {'B', 0x30, false, u"B", u'b', u'B'},
    {'N', 0x31, false, u"N", u'n', u'N'},
    {'M', 0x32, false, u"M", u'm', u'M'},
    {VK_OEM_COMMA, 0x33, false, u",", u',', u'<'},
    {VK_OEM_PERIOD, 0x34, false, u".", u'.', u'>'},
    {VK_OEM_2, 0x35, false, u"/", u'/', u'?'},
    {VK_RSHIFT, 0x36, false, u"Right Shift", 0, 0},
    {VK_MULTIPLY, 0x37, false, u"Num *", u'*', u'*'},
    {VK_MENU, 0x38, false, u"Alt", 0, 0},
    {VK_SPACE, 0x39, false, u"Space", u' ', u' '},
    {VK_CAPITAL, 0x3A, false, u"Caps Lock", 0, 0},
    {VK_F1, 0x3B, false, u"F1", 0, 0},
    {VK_F1 + 1, 0x3C, false, u"F2", 0, 0},
    {VK_F1 + 2, 0x3D, false, u"F3", 0, 0},
    {VK_F1 + 3, 0x3E, false, u"F4", 0, 0},
    {VK_F1 + 4, 0x3F, false, u"F5", 0, 0},
    {VK_F1 + 5, 0x40, false, u"F6", 0, 0},
    {VK_F1 + 6, 0x41, false, u"F7", 0, 0},
    {VK_F1 + 7, 0x42, false, u"F8", 0, 0},
    {VK_F1 + 8, 0x43, false, u"F9", 0, 0},
    {VK_F10, 0x44, false, u"F10", 0, 0},
    {VK_NUMLOCK, 0x45, false, u"Num Lock", 0, 0},
    {VK_SCROLL, 0x46, false, u"Scroll Lock", 0, 0},
    {VK_NUMPAD0 + 7, 0x47, false, u"Num 7", u'7', u'7'},
    {VK_NUMPAD0 + 8, 0x48, false, u"Num 8", u'8', u'8'},
    {VK_NUMPAD0 + 9, 0x49, false, u"Num 9", u'9', u'9'},
    {VK_SUBTRACT, 0x4A, false, u"Num -", u'-', u'-'},
    {VK_NUMPAD0 + 4, 0x4B, false, u"Num 4", u'4', u'4'},
    {VK_NUMPAD0 + 5, 0x4C, false, u"Num 5", u'5', u'5'},
    {VK_NUMPAD0 + 6, 0x4D, false, u"Num 6", u'6', u'6'},
    {VK_ADD, 0x4E, false, u"Num +", u'+', u'+'},
    {VK_NUMPAD0 + 1, 0x4F, false, u"Num 1", u'1', u'1'},
    {VK_NUMPAD0 + 2, 0x50, false, u"Num 2", u'2', u'2'},
    {VK_NUMPAD0 + 3, 0x51, false, u"Num 3", u'3', u'3'},
    {VK_NUMPAD0, 0x52, false, u"Num 0", u'0', u'0'},
    {VK_DECIMAL, 0x53, false, u"Num Del", u'.', u'.'},
    {VK_F1 + 10, 0x57, false, u"F11", 0, 0},
    {VK_F12, 0x58, false, u"F12", 0, 0},
    {VK_RETURN, 0x1C, true, u"Num Enter", u'\r', u'\r'},
    {VK_RCONTROL, 0x1D, true, u"Right Ctrl", 0, 0},
    {VK_DIVIDE, 0x35, true, u"Num /", u'/', u'/'},
    {VK_SNAPSHOT, 0x37, true, u"Prnt Scrn", 0, 0},
    {VK_RMENU, 0x38, true, u"Right Alt", 0, 0},
    {VK_PAUSE, 0x45, true, u"Pause", 0, 0},
    {VK_HOME, 0x47, true, u"Home", 0, 0},
    {VK_UP, 0x48, true, u"Up", 0, 0},
    {VK_PRIOR, 0x49, true, u"Page Up", 0, 0},
    {VK_LEFT, 0x4B, true, u"Left", 0, 0},
    {VK_RIGHT, 0x4D, true, u"Right", 0, 0},
    {VK_END, 0x4F, true, u"End", 0, 0},
    {VK_DOWN, 0x50, true, u"Down", 0, 0},
    {VK_NEXT, 0x51, true, u"Page Down", 0, 0},
    {VK_INSERT, 0x52, true, u"Insert", 0, 0},
    {VK_DELETE, 0x53, true, u"Delete", 0, 0},
    {VK_LWIN, 0x5B, true, u"Left Windows", 0, 0},
    {VK_RWIN, 0x5C, true, u"Right Windows", 0, 0},
    {VK_APPS, 0x5D, true, u"Application", 0, 0},
};

// The left side forms have no rows of their own, so they are folded into the generic key first.
// The right forms pass through and find their own rows, with their own scan codes and names.
const TKeyInfo* KeyOfVk(UINT Vk) {
  switch (Vk) {
    case VK_LSHIFT:
      Vk = VK_SHIFT;
      break;
    case VK_LCONTROL:
      Vk = VK_CONTROL;
      break;
    case VK_LMENU:
      Vk = VK_MENU;
      break;
    default:
      break;
  }
  for (const TKeyInfo& K : Layout)
    if (K.Vk == Vk) return &K;
  return nullptr;
}

// Scan code and extended flag must both match; nullptr when the layout has no such key.
const TKeyInfo* KeyOfScan(UINT Scan, Boolean Extended) {
  for (const TKeyInfo& K : Layout)
    if (K.Scan == Scan && K.Extended == Extended) return &K;
  return nullptr;
}

// The keys the window core knows: our layout's, the side forms of the modifiers, the function
// keys past F12, and a character alone.
Boolean IsKnownKey(UINT Vk) {
  // Every key accepted here is below 256. TakeKey relies on that when it indexes the key state
  // with E.Key.
  return KeyOfVk(Vk) || (Vk >= VK_F1 && Vk <= VK_F24) || (Vk >= VK_LSHIFT && Vk <= VK_RMENU) ||
         Vk == VK_PACKET;
}

// The modifier a side form stands for.
UINT GenericKey(UINT Vk) {
  switch (Vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return Vk;
  }
}

// The character our layout gives a key with the key state Keys; 0 for none.
char16_t LayoutChar(UINT Vk, const Byte* Keys) {
  // In a key state byte the high bit means the key is down and the low bit is its toggle, which is
  // what counts for Caps Lock and Num Lock.
  const Boolean Shift = Keys[VK_SHIFT] & 0x80, Ctrl = Keys[VK_CONTROL] & 0x80, Alt = Keys[VK_MENU] & 0x80;
  const Boolean Caps = Keys[VK_CAPITAL] & 0x01;
  // With Num Lock off the keypad digits and the decimal key give no character, although the layout
  // lists one.
  if (Vk >= VK_NUMPAD0 && Vk <= VK_NUMPAD9 && !(Keys[VK_NUMLOCK] & 0x01)) return 0;
  if (Vk == VK_DECIMAL && !(Keys[VK_NUMLOCK] & 0x01)) return 0;
  const TKeyInfo* K = KeyOfVk(Vk);
  if (!K || !K->Plain) return 0;
  // Ctrl and Alt together give no character. This has to come before the Ctrl branch, which would
  // otherwise answer with a control character.
  if (Ctrl && Alt) return 0;
  if (Ctrl) {
    // Ctrl with a letter gives the control characters 1 to 26: Ctrl+A is 1, Ctrl+M is 13, Ctrl+Z
    // is 26.
    if (Vk >= 'A' && Vk <= 'Z') return char16_t(Vk - 'A' + 1);
    switch (Vk) {
      case VK_OEM_4:
        return 0x1B;
      case VK_OEM_5:
        return 0x1C;
      case VK_OEM_6:
        return 0x1D;
      case VK_RETURN:
        return 0x0A;
      case VK_BACK:
        return 0x7F;
      case VK_SPACE:
        return u' ';
      default:
        return 0;
    }
  }
  // Caps Lock acts on letters alone, and Shift reverses it. With Caps Lock on, Q gives "Q" and
  // Shift+Q gives "q", while the 1 key still gives "1" without Shift and "!" with it.
  const Boolean Letter = Vk >= 'A' && Vk <= 'Z';
  return (Letter ? Shift != Caps : Shift) ? K->Shifted : K->Plain;
}

// ---------------------------------------------------------------------------------------------
// Hit testing

Boolean HitsLocked(const TWindowObject& W, POINT P) {
  // P must be in the same coordinates as W.Bounds: the screen for a top-level window, the parent's
  // client area for a child. The right and bottom edges lie outside, so neighbours that touch
  // never share a pixel.
  if (P.x < W.Bounds.left || P.x >= W.Bounds.right || P.y < W.Bounds.top || P.y >= W.Bounds.bottom)
    return false;
  // A window with a shape is hit only inside it; the shape is measured from the window's own
  // top-left corner.
  if (auto Shape = WindowShapeLocked(W)) return Shape->Contains(P.x - W.Bounds.left, P.y - W.Bounds.top);
  return true;
}

Boolean Skipped(const std::vector<HWND>& Skip, HWND W) {
  return !Skip.empty() && std::find(Skip.begin(), Skip.end(), W) != Skip.end();
}

// The window a handle names, borrowed from the table: the hit test walks many windows under
// one lock and takes no reference to each.
const TWindowObject* PeekLocked(TWindowSystem& S, HWND Wnd) {
  // The pointer may be used only while S.Lock is held; an unknown handle gives nullptr.
  auto It = S.Windows.find(reinterpret_cast<NativeUInt>(Wnd));
  return It == S.Windows.end() ? nullptr : It->second.get();
}

// The deepest shown child under P (W's client coordinates) that is not skipped, else W unless
// it is skipped; a disabled child stands for its parent.
HWND DescendLocked(TWindowSystem& S, const TWindowObject& W, POINT P, const std::vector<HWND>& Skip) {
  // Children are tried in list order and the first that takes the point wins, so the list has to
  // run from front to back.
  for (HWND H : W.Children) {
    const TWindowObject* C = PeekLocked(S, H);
    if (!C || !(C->Style & WS_VISIBLE) || !HitsLocked(*C, P)) continue;
    if (C->Style & WS_DISABLED) {
      // The parent would stand in for the disabled child, but it has been skipped, so the next
      // sibling gets its chance.
      if (Skipped(Skip, W.Handle)) continue;
      return W.Handle;
    }
    // Moves the point into the child's client area by taking off its position and then its client
    // offset. With Bounds.left 10 and Client.left 2, x = 50 becomes 38.
    const POINT Inner{P.x - C->Bounds.left - C->Client.left, P.y - C->Bounds.top - C->Client.top};
    // A null answer means that this child and what lies under the point inside it are all skipped;
    // the search then goes on with the siblings behind it.
    if (HWND Found = DescendLocked(S, *C, Inner, Skip)) return Found;
  }
  return Skipped(Skip, W.Handle) ? nullptr : W.Handle;
}

// Walks the top-level windows in list order and descends into the first that takes the point.
// Thread 0 admits windows of any thread, another value only that thread's own.
HWND CandidateLocked(TWindowSystem& S, POINT P, const std::vector<HWND>& Skip, Cardinal Thread) {
  for (HWND H : S.TopLevels) {
    const TWindowObject* W = PeekLocked(S, H);
    if (!W || !(W->Style & WS_VISIBLE) || W->Iconic || !HitsLocked(*W, P)) continue;
    if (Thread && W->ThreadId != Thread) continue;
    // A disabled top-level window swallows the point: the search ends here instead of reaching the
    // windows behind it, and TakeMouse drops the event.
    if (W->Style & WS_DISABLED) return nullptr;
    if (HWND Found = DescendLocked(
            S, *W, {P.x - W->Bounds.left - W->Client.left, P.y - W->Bounds.top - W->Client.top}, Skip))
      return Found;
  }
  return nullptr;
}

// The window under a screen point and its hit-test code; False when no window takes it.
Boolean HitTest(POINT P, HWND& Target, LRESULT& Hit) {
  // Each round finds a candidate and asks it with WM_NCHITTEST. On HTTRANSPARENT the window joins
  // Skip and the search runs again from the top, so the point falls to the next window below or to
  // the parent.
  std::vector<HWND> Skip;
  Cardinal Thread = 0;
  for (Integer Step = 0; Step < MaxTransparentSteps; ++Step) {
    HWND W;
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      W = CandidateLocked(S, P, Skip, Thread);
      // The first candidate fixes the thread, so a transparent answer passes the point on only to
      // windows of that same thread.
      if (W && !Thread) Thread = FindWindowLocked(S, W)->ThreadId;
    }
    if (!W) return false;
    // Sent with the lock released, because the window procedure may run any code, including
    // functions here that take the lock themselves.
    const LRESULT H = SendMessageW(W, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
    // The handler may have destroyed its own window; the handle must not be used further then.
    if (!IsWindow(W)) return false;
    if (H == HTTRANSPARENT) {
      Skip.push_back(W);
      continue;
    }
    Target = W;
    Hit = H;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Turning events into messages

WPARAM MouseKeys(const Byte* Keys) {
  WPARAM K = 0;
  if (Keys[VK_LBUTTON] & 0x80) K |= MK_LBUTTON;
  if (Keys[VK_RBUTTON] & 0x80) K |= MK_RBUTTON;
  if (Keys[VK_MBUTTON] & 0x80) K |= MK_MBUTTON;
  if (Keys[VK_SHIFT] & 0x80) K |= MK_SHIFT;
  if (Keys[VK_CONTROL] & 0x80) K |= MK_CONTROL;
  return K;
}

// Any button other than left and right counts as the middle one; PostDeviceEvent lets no others
// through.
UINT ButtonKey(TMouseButton B) {
  return B == TMouseButton::Left ? VK_LBUTTON : B == TMouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
}

// WM_LBUTTONDOWN and its kin: down, up, double click for a button.
UINT ButtonMessage(TMouseButton B, Boolean Down, Boolean Client) {
  // The messages of one button are consecutive: down, up, double click. So up is Base + 1, and
  // TakeMouse adds 2 to the down message for a double click.
  const UINT Base = B == TMouseButton::Left    ? WM_LBUTTONDOWN
                    : B == TMouseButton::Right ? WM_RBUTTONDOWN
                                               : WM_MBUTTONDOWN;
  const UINT M = Down ? Base : Base + 1;
  // The non-client messages lie at one fixed distance below the client ones, 0x201 - 0xA1 = 0x160.
  // WM_RBUTTONUP, 0x205, thus becomes 0xA5, WM_NCRBUTTONUP.
  return Client ? M : M - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
}

void Queue(const TQueueRef& Q, const MSG& M, DWORD Bit) {
  std::lock_guard G(Q->Lock);
  // A closed queue drops the message silently.
  if (Q->Closed) return;
  // One pending move: a newer one takes the place of the one not yet taken.
  if (M.message == WM_MOUSEMOVE || M.message == WM_NCMOUSEMOVE)
    for (MSG& Old : Q->InputReady)
      if (Old.message == M.message && Old.hwnd == M.hwnd) {
        Old = M;
        return;
      }
  Q->InputReady.push_back(M);
  Q->Changes |= Bit;
  Q->Wake();
}

// Looks the queue up and lets go of the window lock before returning, so the caller takes the
// queue's lock without holding both. Null when the window is gone.
TQueueRef QueueOf(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W ? W->Queue : nullptr;
}

// Handles one pointer event in a fixed order: update the state, find the target, offer activation,
// set the cursor, then build and queue the message. The messages sent on the way can destroy the
// target, hence the IsWindow check after each of them.
void TakeMouse(const TDeviceEvent& E) {
  HWND Capture;
  Byte Keys[256];
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    I.Cursor = E.Point;
    // Mouse buttons keep no toggle bit, unlike the keys in TakeKey.
    if (E.Kind == TDeviceKind::Button) I.Keys[ButtonKey(E.Button)] = E.Down ? 0x80 : 0;
    // The copy freezes the keys as they are at this event, so the MK_ flags built later do not
    // depend on what the handlers called in between may change.
    std::copy(std::begin(I.Keys), std::end(I.Keys), Keys);
    // A capture handle that no longer names a window counts as no capture.
    Capture = FindWindowLocked(S, I.Capture) ? I.Capture : nullptr;
  }
  GCursor.store(PackPoint(E.Point));
  HWND Target = nullptr;
  // Under capture no hit test is made and this value stays, so the capture window gets client
  // messages even when the pointer is outside it.
  LRESULT Hit = HTCLIENT;
  if (Capture)
    Target = Capture;
  else if (!HitTest(E.Point, Target, Hit))
    return;

  const Boolean Client = Hit == HTCLIENT;
  UINT Msg;
  if (E.Kind == TDeviceKind::Move)
    Msg = Client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
  else if (E.Kind == TDeviceKind::Wheel)
    Msg = E.Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
  else
    Msg = ButtonMessage(E.Button, E.Down, Client);

  // Activation is offered before the press is queued, so the window is already active when it
  // receives the click. Capture suppresses the offer.
  if (E.Kind == TDeviceKind::Button && E.Down && !Capture) {
    const HWND Top = GetAncestor(Target, GA_ROOT);
    if (Top && Top != GetActiveWindow()) {
      const LRESULT How = SendMessageW(Target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Top),
                                       MAKELPARAM(Integer(Hit), Integer(Msg)));
      if (!IsWindow(Target)) return;
      if (How == MA_ACTIVATE || How == MA_ACTIVATEANDEAT) {
        const DWORD Ex = DWORD(GetWindowLongPtrW(Top, GWL_EXSTYLE));
        if (!(Ex & WS_EX_NOACTIVATE)) ActivateWindow(Top, WA_CLICKACTIVE);
        if (!IsWindow(Target)) return;
      }
      // The two "eat" answers end here: the press is neither queued nor remembered as the first
      // half of a double click.
      if (How == MA_ACTIVATEANDEAT || How == MA_NOACTIVATEANDEAT) return;
    }
  }
  // The cursor is chosen before the mouse message goes out. The wheel does not ask for it, and
  // under capture the cursor stays as the capturing window set it.
  if (E.Kind != TDeviceKind::Wheel && !Capture) {
    SendMessageW(Target, WM_SETCURSOR, reinterpret_cast<WPARAM>(Target),
                 MAKELPARAM(Integer(Hit), Integer(Msg)));
    if (!IsWindow(Target)) return;
  }

  MSG M;
  M.hwnd = Target;
  M.pt = E.Point;
  M.time = E.Time;
  M.message = Msg;
  if (E.Kind == TDeviceKind::Wheel) {
    // The wheel carries the keys in the low word, the signed delta in the high word and the point
    // in screen coordinates. A delta of -120 is stored as 0xFF88.
    M.wParam = MAKEWPARAM(Integer(MouseKeys(Keys)), E.Delta);
    M.lParam = MAKELPARAM(E.Point.x, E.Point.y);
  } else if (Client) {
    POINT P = E.Point;
    ScreenToClient(Target, &P);
    M.wParam = MouseKeys(Keys);
    M.lParam = MAKELPARAM(P.x, P.y);
  } else {
    // Non-client messages carry the hit-test code in place of the key flags, and screen
    // coordinates in place of client ones.
    M.wParam = WPARAM(Hit);
    M.lParam = MAKELPARAM(E.Point.x, E.Point.y);
  }

  if (E.Kind == TDeviceKind::Button && E.Down) {
    Boolean Dbl = false;
    // Over the non-client area a double click is always possible; over the client area the window
    // class must ask for it with CS_DBLCLKS.
    Boolean ClassDbl = !Client;
    if (Client) {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      if (TWindowRef W = FindWindowLocked(S, Target)) ClassDbl = (W->Class->Record.style & CS_DBLCLKS) != 0;
    }
    {
      // The double-click time and box come from the settings record, read before the window
      // tables are locked.
      const DWORD DoubleClickTime = GetDoubleClickTime();
      const Integer DoubleClickWidth = GetSystemMetrics(SM_CXDOUBLECLK);
      const Integer DoubleClickHeight = GetSystemMetrics(SM_CYDOUBLECLK);
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      TInputState& I = S.Input;
      // A second press counts only with the same message, on the same window, in time and inside
      // the box. The comparisons are strict: with a box width of 4, a shift of 3 pixels still
      // counts and one of 4 does not.
      Dbl = ClassDbl && I.PressMsg == Msg && I.PressWnd == Target && E.Time - I.PressTime < DoubleClickTime &&
            std::abs(E.Point.x - I.PressPoint.x) < DoubleClickWidth &&
            std::abs(E.Point.y - I.PressPoint.y) < DoubleClickHeight;
      if (Dbl) {
        I.PressMsg = 0;  // a third press starts over
      } else {
        // A press that completes no double click becomes the first press for the next one.
        I.PressMsg = Msg;
        I.PressWnd = Target;
        I.PressTime = E.Time;
        I.PressPoint = E.Point;
      }
    }
    if (Dbl) M.message = Msg + 2;
  }
  // The wheel is reported under the button bit, as only moves have a bit of their own here.
  if (TQueueRef Q = QueueOf(Target)) Queue(Q, M, E.Kind == TDeviceKind::Move ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
}

// Updates the key state, works out the target and lParam under the window lock, then queues the
// message after releasing it. Without a target the key state still changes, so GetKeyState stays
// right.
void TakeKey(const TDeviceEvent& E) {
  const UINT Vk = GenericKey(E.Key);
  HWND Target;
  LPARAM L;
  Boolean Sys;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    // Read before the state changes, because bit 30 of lParam tells whether the key was already
    // down.
    const Boolean Before = (I.Keys[E.Key] & 0x80) != 0;
    // The toggle bit flips only when the key goes from up to down, so holding Caps Lock with
    // auto-repeat switches it once. A release clears the down bit and keeps the toggle.
    auto Set = [&](UINT K) {
      if (E.Down) {
        if (!(I.Keys[K] & 0x80)) I.Keys[K] ^= 0x01;
        I.Keys[K] |= 0x80;
      } else {
        I.Keys[K] &= 0x01;
      }
    };
    Set(E.Key);
    if (Vk != E.Key) {
      Set(Vk);
      // The generic modifier stays down while its other side is.
      const UINT Other = E.Key ^ 1;
      if (!E.Down && (I.Keys[Other] & 0x80)) I.Keys[Vk] |= 0x80;
    } else if (Vk == VK_SHIFT || Vk == VK_CONTROL || Vk == VK_MENU) {
      // A modifier reported without a side is taken as the left one, so a query for the left form
      // sees it too.
      const UINT Left = Vk == VK_SHIFT ? VK_LSHIFT : Vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
      if (E.Down)
        I.Keys[Left] |= 0x80;
      else
        I.Keys[Left] &= 0x01;
    }
    const Boolean Alt = (I.Keys[VK_MENU] & 0x80) != 0, Ctrl = (I.Keys[VK_CONTROL] & 0x80) != 0;
    // Alt held without Ctrl makes a system key, and so does F10. Alt itself is named separately
    // because on its release the state already shows it up. Ctrl+Alt combinations stay ordinary
    // keys.
    Sys = (Alt && !Ctrl) || Vk == VK_F10 || (Vk == VK_MENU && !Ctrl);
    if (Vk == VK_MENU && !E.Down) Sys = !Ctrl;
    // The focus window comes first, then the active window; each counts only while its handle is
    // still valid.
    Target = FindWindowLocked(S, I.Focus) ? I.Focus : FindWindowLocked(S, I.Active) ? I.Active : nullptr;
    UINT Scan = E.Scan;
    Boolean Ext = E.Extended;
    // An event without a scan code gets the one of our layout. A character alone has no key behind
    // it and keeps 0.
    if (!Scan && E.Key != VK_PACKET)
      if (const TKeyInfo* K = KeyOfVk(E.Key)) {
        Scan = K->Scan;
        Ext = Ext || K->Extended;
      }
    // Bits 0-15 hold the repeat count, 16-23 the scan code, 24 extended, 29 Alt, 30 the earlier
    // state and 31 release. The first press of A gives 0x001E0001, its release 0xC01E0001.
    L = LPARAM(DWORD(E.Down ? E.Repeat : 1) | (DWORD(Scan & 0xFF) << 16) | (Ext ? 1u << 24 : 0u) |
               ((Alt && Vk != VK_MENU) || (Vk == VK_MENU && E.Down) ? 1u << 29 : 0u) |
               (Before || !E.Down ? 1u << 30 : 0u) | (E.Down ? 0u : 1u << 31));
    if (Target && E.Down) {
      // Keeps the character that came with the key. TranslateMessage finds it again by window,
      // lParam and time, so these must equal what the message below carries. When the limit is
      // passed the oldest goes, and its key falls back to the layout.
      I.Chars.push_back({Target, L, E.Time, E.Char, E.Dead});
      if (I.Chars.size() > MaxKeyChars) I.Chars.pop_front();
    }
  }
  if (!Target) return;
  MSG M;
  M.hwnd = Target;
  M.message = E.Down ? (Sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (Sys ? WM_SYSKEYUP : WM_KEYUP);
  // A character alone travels in the high word beside VK_PACKET. Other keys go out in generic
  // form: the right Shift arrives as VK_SHIFT, and its scan code 0x36 tells the side.
  M.wParam = Vk == VK_PACKET ? MAKEWPARAM(VK_PACKET, E.Char) : WPARAM(Vk);
  M.lParam = L;
  M.time = E.Time;
  M.pt = CursorPoint();
  if (TQueueRef Q = QueueOf(Target)) Queue(Q, M, QS_KEY);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the look and the back ends

namespace win_detail {

// Going through int32_t gives each half its sign back, so points left of or above the origin
// survive the packing.
POINT CursorPoint() {
  const uint64_t V = GCursor.load();
  return {LONG(int32_t(uint32_t(V >> 32))), LONG(int32_t(uint32_t(V)))};
}

// Must run on the thread that retrieved the message, as the values are kept per thread.
void NoteRetrieved(const MSG& Msg) {
  GMessagePoint = Msg.pt;
  GMessageTime = Msg.time;
}

// Checks and limits an event, stamps it and puts it in the main thread's input list. No window is
// looked up here; that waits until TakeDeviceEvent takes the event out.
void PostDeviceEvent(TDeviceEvent E) {
  switch (E.Kind) {
    case TDeviceKind::Key:
      if (!IsKnownKey(E.Key)) return;
      if (E.Key == VK_PACKET && !E.Char) return;
      // The repeat count has 16 bits in lParam; a larger one would spill into the scan code.
      E.Repeat = std::clamp<UINT>(E.Repeat, 1, 65535);
      E.Scan &= 0xFF;
      break;
    case TDeviceKind::Button:
      if (E.Button != TMouseButton::Left && E.Button != TMouseButton::Right &&
          E.Button != TMouseButton::Middle)
        return;
      break;
    case TDeviceKind::Wheel:
      // The delta has to fit the signed high word of wParam.
      E.Delta = std::clamp(E.Delta, -32768, 32767);
      break;
    case TDeviceKind::Move:
    case TDeviceKind::FocusOut:
    case TDeviceKind::FocusIn:
      break;
    default:
      return;
  }
  E.Point.x = std::clamp<LONG>(E.Point.x, -MaxCoordinate, MaxCoordinate);
  E.Point.y = std::clamp<LONG>(E.Point.y, -MaxCoordinate, MaxCoordinate);
  // Replaces whatever time the event came with, so double-click timing runs on one clock.
  E.Time = GetTickCount();
  const TQueueRef Q = MainThreadQueue();
  if (!Q) return;
  std::lock_guard G(Q->Lock);
  if (Q->Closed) return;
  // Only a move directly behind another move replaces it. With a press or a key in between, both
  // moves stay, so the order of the events is kept. Merging also works when the list is full.
  if (E.Kind == TDeviceKind::Move && !Q->Input.empty() && Q->Input.back().Kind == TDeviceKind::Move) {
    Q->Input.back() = E;
  } else {
    if (Q->Input.size() >= MaxPostedMessages) return;
    Q->Input.push_back(E);
  }
  // Wheel and focus events share the button bit.
  Q->Changes |= E.Kind == TDeviceKind::Key    ? QS_KEY
                : E.Kind == TDeviceKind::Move ? QS_MOUSEMOVE
                                              : QS_MOUSEBUTTON;
  Q->Wake();
}

// Handles at most one event per call. The queue's lock is released first, because the handlers
// send messages and may put their result into this same queue.
void TakeDeviceEvent(const TQueueRef& Q) {
  TDeviceEvent E;
  {
    std::lock_guard G(Q->Lock);
    if (Q->Input.empty()) return;
    E = Q->Input.front();
    Q->Input.pop_front();
  }
  switch (E.Kind) {
    case TDeviceKind::Move:
    case TDeviceKind::Button:
    case TDeviceKind::Wheel:
      TakeMouse(E);
      break;
    case TDeviceKind::Key:
      TakeKey(E);
      break;
    case TDeviceKind::FocusOut:
      ApplicationFocus(false);
      break;
    case TDeviceKind::FocusIn:
      ApplicationFocus(true);
      break;
  }
}

namespace {

// A child hands the message to its parent first.
HWND ParentOf(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  return W ? W->Parent : nullptr;
}

}  // namespace

// Returns whether the message is handled here, with its answer in Result; for any other message
// Result is 0 and the answer false.
Boolean DefaultInputMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
  Result = 0;
  switch (Msg) {
    case WM_SETCURSOR: {
      // The parent may set the cursor for its children; else the class cursor over the client
      // area, the sizing cursors over the borders, the arrow elsewhere.
      if (HWND P = ParentOf(Wnd)) Result = SendMessageW(P, WM_SETCURSOR, wParam, lParam);
      if (Result) return true;
      // Hit-test codes can be negative, such as HTERROR (-2); going through short keeps the sign.
      const LRESULT Hit = LRESULT(static_cast<short>(LOWORD(lParam)));
      const char16_t* Name = IDC_ARROW;
      switch (Hit) {
        case HTCLIENT: {
          HCURSOR ClassCursor = nullptr;
          {
            TWindowSystem& S = Tables();
            std::lock_guard G(S.Lock);
            if (TWindowRef W = FindWindowLocked(S, Wnd)) ClassCursor = W->Class->Record.hCursor;
          }
          // Without a class cursor the current one is left alone and the answer is 0, so a child
          // that asked this window first goes on to choose its own.
          if (ClassCursor) SetCursor(ClassCursor);
          Result = ClassCursor != nullptr;
          return true;
        }
        case HTLEFT:
        case HTRIGHT:
          Name = IDC_SIZEWE;
          break;
        case HTTOP:
        case HTBOTTOM:
          Name = IDC_SIZENS;
          break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          Name = IDC_SIZENWSE;
          break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          Name = IDC_SIZENESW;
          break;
        default:
          break;
      }
      SetCursor(LoadCursorW(nullptr, Name));
      // A sizing cursor answers 1, which stops a child that asked from overriding it; the plain
      // arrow answers 0.
      Result = Name != IDC_ARROW;
      return true;
    }
    case WM_MOUSEACTIVATE:
      if (HWND P = ParentOf(Wnd)) Result = SendMessageW(P, WM_MOUSEACTIVATE, wParam, lParam);
      // 0 means that no parent decided, and the default is then to activate and keep the click.
      if (Result == 0) Result = MA_ACTIVATE;
      return true;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_APPCOMMAND:
    case WM_CONTEXTMENU:
      // Unhandled messages climb from parent to parent. For WM_CONTEXTMENU each step puts the
      // window passing it on into wParam, so a parent sees which direct child it came from.
      if (HWND P = ParentOf(Wnd))
        Result = SendMessageW(P, Msg, Msg == WM_CONTEXTMENU ? WPARAM(Wnd) : wParam, lParam);
      return true;
    // The release comes in client coordinates, while WM_CONTEXTMENU carries screen coordinates.
    case WM_RBUTTONUP: {
      POINT P{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(Wnd, &P);
      SendMessageW(Wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd), MAKELPARAM(P.x, P.y));
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The Application key and Shift+F10 ask for the menu on release; the point (-1, -1) marks a
      // request from the keyboard.
      if (wParam == VK_APPS || (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)))
        SendMessageW(Wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd), MAKELPARAM(-1, -1));
      return true;
    case WM_CANCELMODE:
      if (GetCapture() == Wnd) ReleaseCapture();
      return true;
    case WM_ACTIVATE: {
      // Nothing takes the focus when the window is being deactivated or, with a nonzero high word,
      // is minimised.
      if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam)) return true;
      HWND Remembered;
      {
        TWindowSystem& S = Tables();
        std::lock_guard G(S.Lock);
        TWindowRef W = FindWindowLocked(S, Wnd);
        Remembered = W ? W->LastFocus : nullptr;
      }
      // The focus returns to the child that had it last, but only if it still belongs to this
      // window and is visible; otherwise the window itself takes it.
      SetFocus(Remembered && IsChild(Wnd, Remembered) && IsWindowVisible(Remembered) ? Remembered : Wnd);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// The pointer

Boolean GetCursorPos(POINT* Point) {
  if (!Point) return Fail(ERROR_INVALID_PARAMETER);
  // The back end's own position comes first; the position of the last event is the fallback when
  // it has none to give.
  if (Backend().PointerPosition(*Point)) return true;
  *Point = CursorPoint();
  return true;
}

Boolean SetCursorPos(Integer X, Integer Y) {
  TDeviceEvent E;
  E.Kind = TDeviceKind::Move;
  E.Point = {std::clamp(X, -MaxCoordinate, MaxCoordinate), std::clamp(Y, -MaxCoordinate, MaxCoordinate)};
  // Stored at once, so CursorPoint gives the new place before the queued move has been handled.
  GCursor.store(PackPoint(E.Point));
  PostDeviceEvent(E);
  return true;
}

// x is the low word and y the high word, each cut to 16 bits: (-1, 5) gives 0x0005FFFF.
DWORD GetMessagePos() {
  return DWORD(Word(GMessagePoint.x)) | (DWORD(Word(GMessagePoint.y)) << 16);
}

LONG GetMessageTime() {
  return LONG(GMessageTime);
}

// ---------------------------------------------------------------------------------------------
// The keyboard

short GetKeyState(Integer VirtualKey) {
  if (VirtualKey < 0 || VirtualKey > 255) return 0;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  const Byte K = S.Input.Keys[VirtualKey];
  // A key that is down makes the result negative as a short; the low bit is the toggle.
  return short(((K & 0x80) ? 0x8000 : 0) | (K & 0x01));
}

// Reads the same table without the toggle bit, so it too knows only the events already taken from
// the queue.
short GetAsyncKeyState(Integer VirtualKey) {
  return short(GetKeyState(VirtualKey) & 0x8000);
}

// KeyState must have room for 256 bytes.
Boolean GetKeyboardState(Byte* KeyState) {
  if (!KeyState) return Fail(ERROR_INVALID_PARAMETER);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  std::copy(std::begin(S.Input.Keys), std::end(S.Input.Keys), KeyState);
  return true;
}

// Answers True for every key message, whether or not a character follows; only a key press can
// post one.
Boolean TranslateMessage(const MSG* Msg) {
  if (!Msg) return false;
  if (Msg->message != WM_KEYDOWN && Msg->message != WM_SYSKEYDOWN && Msg->message != WM_KEYUP &&
      Msg->message != WM_SYSKEYUP)
    return false;
  if (Msg->message == WM_KEYUP || Msg->message == WM_SYSKEYUP) return true;
  char16_t Char = 0;
  Boolean Dead = false, Attached = false;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TInputState& I = S.Input;
    // Searches from the newest record back. A record without a character is passed over, which
    // leaves the key to the layout.
    for (auto It = I.Chars.rbegin(); It != I.Chars.rend(); ++It)
      if (It->Wnd == Msg->hwnd && It->lParam == Msg->lParam && It->Time == Msg->time && It->Char) {
        Char = It->Char;
        Dead = It->Dead;
        Attached = true;
        break;
      }
    if (!Attached && LOWORD(Msg->wParam) == VK_PACKET) Char = char16_t(HIWORD(Msg->wParam));
    // The layout uses the key state of this moment, not that of the press.
    if (!Attached && !Char) Char = LayoutChar(UINT(Msg->wParam), I.Keys);
  }
  if (!Char) return true;
  const Boolean Sys = Msg->message == WM_SYSKEYDOWN;
  const UINT Out = Dead ? (Sys ? WM_SYSDEADCHAR : WM_DEADCHAR) : (Sys ? WM_SYSCHAR : WM_CHAR);
  PostMessageW(Msg->hwnd, Out, WPARAM(Char), Msg->lParam);
  return true;
}

UINT MapVirtualKeyW(UINT Code, UINT MapType) {
  switch (MapType) {
    case MAPVK_VK_TO_VSC: {
      const TKeyInfo* K = KeyOfVk(Code);
      return K ? K->Scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      // Only keys without the extended flag are looked up, so 0x47 answers Num 7 and not Home.
      const TKeyInfo* K = KeyOfScan(Code & 0xFF, false);
      if (!K) return 0;
      if (MapType == MAPVK_VSC_TO_VK_EX) {
        // The layout lists the left modifiers as generic keys. The extended mapping names their
        // side, and the plain one folds the right Shift back instead.
        if (K->Vk == VK_SHIFT) return VK_LSHIFT;
        if (K->Vk == VK_CONTROL) return VK_LCONTROL;
        if (K->Vk == VK_MENU) return VK_LMENU;
      } else if (K->Vk == VK_RSHIFT) {
        return VK_SHIFT;
      }
      return K->Vk;
    }
    case MAPVK_VK_TO_CHAR: {
      const TKeyInfo* K = KeyOfVk(Code);
      if (!K || !K->Plain) return 0;
      // Letters are answered as capitals, other keys with their unshifted character.
      return (Code >= 'A' && Code <= 'Z') ? K->Shifted : K->Plain;
    }
    default:
      return 0;
  }
}

Integer GetKeyNameTextW(LONG lParam, char16_t* Name, Integer Size) {
  if (!Name || Size <= 0) return 0;
  // Expects the lParam of a key message: the scan code in bits 16-23 and the extended flag in bit
  // 24, as TakeKey builds it.
  const TKeyInfo* K = KeyOfScan((DWORD(lParam) >> 16) & 0xFF, (DWORD(lParam) >> 24) & 1);
  if (!K) {
    Name[0] = 0;
    return 0;
  }
  const UnicodeString Text(K->Name);
  // One place is kept for the closing zero: with Size 5, "Backspace" becomes "Back" and the answer
  // is 4.
  const Integer N = std::min<Integer>(Integer(Text.size()), Size - 1);
  std::copy_n(Text.data(), N, Name);
  Name[N] = 0;
  return N;
}

// ---------------------------------------------------------------------------------------------
// Injected input

UINT SendInput(UINT Count, const INPUT* Inputs, Integer Size) {
  // The size check refuses callers built with another INPUT layout. A count of 0 may come with a
  // null array.
  if (Size != Integer(sizeof(INPUT)) || (Count > 0 && !Inputs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT Done = 0;
  for (; Done < Count; ++Done) {
    const INPUT& In = Inputs[Done];
    if (In.type == INPUT_MOUSE) {
      const MOUSEINPUT& M = In.mi;
      // Buttons and wheel without a move happen at the last known position.
      POINT P = CursorPoint();
      if (M.dwFlags & MOUSEEVENTF_MOVE) {
        if (M.dwFlags & MOUSEEVENTF_ABSOLUTE) {
          HDC Screen = GetDC(nullptr);
          const Integer W = GetDeviceCaps(Screen, HORZRES), H = GetDeviceCaps(Screen, VERTRES);
          ReleaseDC(nullptr, Screen);
          // Absolute coordinates run from 0 to 65535 across the screen. At a width of 1920, 32768
          // gives 960 and 65535 gives 1919, the last pixel.
          P = {LONG(Int64(std::clamp(M.dx, 0, 65535)) * W / 65536),
               LONG(Int64(std::clamp(M.dy, 0, 65535)) * H / 65536)};
        } else {
          // Added in 64 bits, so that an extreme offset cannot overflow before the clamp.
          P = {LONG(std::clamp<Int64>(Int64(P.x) + M.dx, -MaxCoordinate, MaxCoordinate)),
               LONG(std::clamp<Int64>(Int64(P.y) + M.dy, -MaxCoordinate, MaxCoordinate))};
        }
        TDeviceEvent E;
        E.Kind = TDeviceKind::Move;
        E.Point = P;
        // Stored before the event is handled, so the next relative move of the same call starts
        // from here.
        GCursor.store(PackPoint(P));
        PostDeviceEvent(E);
      }
      struct {
        DWORD Flag;
        TMouseButton Button;
        Boolean Down;
      } constexpr Buttons[] = {{MOUSEEVENTF_LEFTDOWN, TMouseButton::Left, true},
                               {MOUSEEVENTF_LEFTUP, TMouseButton::Left, false},
                               {MOUSEEVENTF_RIGHTDOWN, TMouseButton::Right, true},
                               {MOUSEEVENTF_RIGHTUP, TMouseButton::Right, false},
                               {MOUSEEVENTF_MIDDLEDOWN, TMouseButton::Middle, true},
                               {MOUSEEVENTF_MIDDLEUP, TMouseButton::Middle, false}};
      // One input may carry several flags. They become separate events in the order of the table,
      // after the move and before the wheel.
      for (const auto& B : Buttons)
        if (M.dwFlags & B.Flag) {
          TDeviceEvent E;
          E.Kind = TDeviceKind::Button;
          E.Point = P;
          E.Button = B.Button;
          E.Down = B.Down;
          PostDeviceEvent(E);
        }
      if (M.dwFlags & (MOUSEEVENTF_WHEEL | MOUSEEVENTF_HWHEEL)) {
        TDeviceEvent E;
        E.Kind = TDeviceKind::Wheel;
        E.Point = P;
        E.Delta = Integer(int32_t(M.mouseData));
        E.Horizontal = (M.dwFlags & MOUSEEVENTF_HWHEEL) != 0;
        PostDeviceEvent(E);
      }
    } else if (In.type == INPUT_KEYBOARD) {
      const KEYBDINPUT& K = In.ki;
      TDeviceEvent E;
      E.Kind = TDeviceKind::Key;
      E.Down = !(K.dwFlags & KEYEVENTF_KEYUP);
      E.Extended = (K.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
      if (K.dwFlags & KEYEVENTF_UNICODE) {
        E.Key = VK_PACKET;
        E.Char = char16_t(K.wScan);
      } else if (K.dwFlags & KEYEVENTF_SCANCODE) {
        const TKeyInfo* Info = KeyOfScan(K.wScan & 0xFF, E.Extended);
        // A scan code the layout does not have posts nothing, but the input still counts as done.
        if (!Info) continue;
        E.Key = Info->Vk;
        E.Scan = K.wScan & 0xFF;
      } else {
        E.Key = K.wVk;
        E.Scan = K.wScan & 0xFF;
      }
      PostDeviceEvent(E);
    } else {
      // An unknown input type ends the run; the answer counts the inputs before it.
      break;
    }
  }
  return Done;
}

// Ignores its arguments and reports success: focus, capture and key state sit in the one input
// state of the window tables, not in one per thread.
Boolean AttachThreadInput(DWORD, DWORD, Boolean) {
  return true;
}
