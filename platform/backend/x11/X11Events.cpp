// The X11 back end's events: read at a look of the main thread and turned into the window core's
// invalidations, moves and device events. Keys are read with XKB: the virtual key comes from the
// keycode's Latin keysym in the current group, else from what the US layout has on that keycode,
// so that shortcuts work under any layout; the characters come through the input method
// (dead keys, compose), else XLookupString.
// The back end's private header first: it brings the window core's headers in before Xlib's.
#include "platform/backend/x11/X11Internal.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <clocale>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/rtl/System.Thread.h"

namespace win_detail {

namespace {

struct TKeyName {
  KeySym Sym;
  UINT Vk;
  Boolean Extended;
};

// The keys whose keysym is the same in every layout.
const TKeyName NamedKeys[] = {
    {XK_BackSpace, VK_BACK, false},
    {XK_Tab, VK_TAB, false},
    {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false},
    {XK_Escape, VK_ESCAPE, false},
    {XK_space, VK_SPACE, false},
    {XK_Pause, VK_PAUSE, false},
    {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Prior, VK_PRIOR, true},
    {XK_Next, VK_NEXT, true},
    {XK_End, VK_END, true},
    {XK_Home, VK_HOME, true},
    {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},
    {XK_Print, VK_SNAPSHOT, true},
    {XK_Insert, VK_INSERT, true},
    {XK_Delete, VK_DELETE, true},
    {XK_Super_L, VK_LWIN, true},
    {XK_Super_R, VK_RWIN, true},
    {XK_Menu, VK_APPS, true},
    {XK_Num_Lock, VK_NUMLOCK, true},
    {XK_Scroll_Lock, VK_SCROLL, false},
    {XK_Shift_L, VK_LSHIFT, false},
    {XK_Shift_R, VK_RSHIFT, false},
    {XK_Control_L, VK_LCONTROL, false},
    {XK_Control_R, VK_RCONTROL, true},
    {XK_Alt_L, VK_LMENU, false},
    {XK_Alt_R, VK_RMENU, true},
    {XK_Meta_L, VK_LMENU, false},
    {XK_Meta_R, VK_RMENU, true},
    {XK_KP_Multiply, VK_MULTIPLY, false},
    {XK_KP_Add, VK_ADD, false},
    {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Divide, VK_DIVIDE, true},
    {XK_KP_Enter, VK_RETURN, true},
    {XK_KP_Decimal, VK_DECIMAL, false},
    {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Insert, VK_INSERT, false},
    {XK_KP_End, VK_END, false},
    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Next, VK_NEXT, false},
    {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Begin, 0x0C, false},
    {XK_KP_Right, VK_RIGHT, false},
    {XK_KP_Home, VK_HOME, false},
    {XK_KP_Up, VK_UP, false},
    {XK_KP_Prior, VK_PRIOR, false},
};

// The virtual key of a Latin keysym (letters, digits and the punctuation keys), 0 for another.
UINT LatinVk(KeySym S) {
  if (S >= XK_a && S <= XK_z) return UINT('A' + (S - XK_a));
  if (S >= XK_A && S <= XK_Z) return UINT('A' + (S - XK_A));
  if (S >= XK_0 && S <= XK_9) return UINT('0' + (S - XK_0));
  switch (S) {
    case XK_semicolon:
    case XK_colon:
      return VK_OEM_1;
    case XK_equal:
    case XK_plus:
      return VK_OEM_PLUS;
    case XK_comma:
    case XK_less:
      return VK_OEM_COMMA;
    case XK_minus:
    case XK_underscore:
      return VK_OEM_MINUS;
    case XK_period:
    case XK_greater:
      return VK_OEM_PERIOD;
    case XK_slash:
    case XK_question:
      return VK_OEM_2;
    case XK_grave:
    case XK_asciitilde:
      return VK_OEM_3;
    case XK_bracketleft:
    case XK_braceleft:
      return VK_OEM_4;
    case XK_backslash:
    case XK_bar:
      return VK_OEM_5;
    case XK_bracketright:
    case XK_braceright:
      return VK_OEM_6;
    case XK_apostrophe:
    case XK_quotedbl:
      return VK_OEM_7;
    default:
      return 0;
  }
}

// What the US layout has on the keycodes of the main block (evdev keycodes: the kernel's key
// number + 8), from keycode 10 on; a space where there is no character key.
constexpr int UsFirstKeycode = 10;
constexpr char UsKeys[] = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./";

UINT UsVk(unsigned Keycode) {
  if (Keycode < unsigned(UsFirstKeycode) || Keycode >= unsigned(UsFirstKeycode) + sizeof UsKeys - 1) return 0;
  const char C = UsKeys[Keycode - UsFirstKeycode];
  return C == ' ' ? 0 : LatinVk(KeySym(static_cast<unsigned char>(C)));
}

// The dead keys' own characters, for when no input method composes them.
char16_t DeadChar(KeySym S) {
  switch (S) {
    case XK_dead_grave:
      return u'`';
    case XK_dead_acute:
      return u'\u00B4';
    case XK_dead_circumflex:
      return u'^';
    case XK_dead_tilde:
      return u'~';
    case XK_dead_diaeresis:
      return u'\u00A8';
    default:
      return 0;
  }
}

std::u16string FromUtf8(const char* S, int N) {
  std::u16string Out;
  for (int I = 0; I < N;) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    char32_t V;
    int Len;
    if (C < 0x80) {
      V = C;
      Len = 1;
    } else if ((C & 0xE0) == 0xC0) {
      V = C & 0x1F;
      Len = 2;
    } else if ((C & 0xF0) == 0xE0) {
      V = C & 0x0F;
      Len = 3;
    } else if ((C & 0xF8) == 0xF0) {
      V = C & 0x07;
      Len = 4;
    } else {
      break;
    }
    if (I + Len > N) break;
    for (int K = 1; K < Len; ++K)
      V = (V << 6) | (static_cast<unsigned char>(S[I + K]) & 0x3F);
    I += Len;
    if (V >= 0x10000) {
      V -= 0x10000;
      Out.push_back(char16_t(0xD800 + (V >> 10)));
      Out.push_back(char16_t(0xDC00 + (V & 0x3FF)));
    } else {
      Out.push_back(char16_t(V));
    }
  }
  return Out;
}

void PostKey(UINT Vk, Boolean Down, Boolean Extended, char16_t Char = 0, Boolean Dead = false) {
  TDeviceEvent E;
  E.Kind = TDeviceKind::Key;
  E.Key = Vk;
  E.Down = Down;
  E.Extended = Extended;
  E.Char = Char;
  E.Dead = Dead;
  PostDeviceEvent(E);
}

// The events of one read, gathered where they are coalesced.
struct TReadState {
  // The last pointer move, not posted yet.
  Boolean Moved = false;
  POINT Motion{};
  // Exposed areas (window coordinates) by window, invalidated when the server says the series
  // ended (count 0) or at the end of the read.
  std::unordered_map<Window, gdi_detail::TRegion> Exposed;
};

// The peer that has the X focus (None: a window of another program, or none).
Window GFocus = None;
Boolean GProcessHadFocus = false;

void FlushMotion(TReadState& R) {
  if (!R.Moved) return;
  R.Moved = false;
  TDeviceEvent E;
  E.Kind = TDeviceKind::Move;
  E.Point = R.Motion;
  PostDeviceEvent(E);
}

void Invalidate(Window Xid, const gdi_detail::TRegion& Area) {
  TX11Peer* P = X11PeerOf(Xid);
  if (!P) return;
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, P->State.Wnd);
  if (!W) return;
  gdi_detail::TRegion Client = Area;
  Client.Offset(-W->Client.left, -W->Client.top);
  InvalidateLocked(S, W, Client, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void FlushExposed(TReadState& R, Window Only = None) {
  for (auto It = R.Exposed.begin(); It != R.Exposed.end();) {
    if (Only != None && It->first != Only) {
      ++It;
      continue;
    }
    Invalidate(It->first, It->second);
    It = R.Exposed.erase(It);
  }
}

void OnExpose(TReadState& R, const XExposeEvent& E) {
  if (!X11PeerOf(E.window)) return;
  gdi_detail::TRegion& A = R.Exposed[E.window];
  A.Combine(A, gdi_detail::TRegion(RECT{E.x, E.y, E.x + E.width, E.y + E.height}), RGN_OR);
  if (E.count == 0) FlushExposed(R, E.window);
}

// The manager moved or sized a window (or the server echoes our own request, which is dropped).
void OnConfigure(const XConfigureEvent& E) {
  TX11Peer* P = X11PeerOf(E.window);
  if (!P || E.event != E.window) return;
  int X = E.x, Y = E.y;
  if (!E.send_event && P->Parent != None) {
    // Inside the manager's frame: where it lies on the root.
    Window Child;
    if (!XTranslateCoordinates(X11().Dpy, E.window, X11().Root, 0, 0, &X, &Y, &Child)) return;
  }
  const RECT B{X, Y, X + E.width, Y + E.height};
  for (size_t I = 0; I < P->Requested.size(); ++I)
    if (X11SameRect(P->Requested[I], B)) {
      P->Requested.erase(P->Requested.begin(), P->Requested.begin() + long(I) + 1);
      return;
    }
  if (X11SameRect(B, P->Configured)) return;
  P->Configured = B;
  // The window core moves the window there: WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED; the
  // update it makes asks for nothing, as the bounds are those configured.
  SetWindowPos(P->State.Wnd, nullptr, B.left, B.top, B.right - B.left, B.bottom - B.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnButton(TReadState& R, const XButtonEvent& E, Boolean Down) {
  X11().LastUserTime = E.time;
  R.Moved = false;
  TDeviceEvent D;
  D.Point = {E.x_root, E.y_root};
  switch (E.button) {
    case Button1:
    case Button2:
    case Button3:
      D.Kind = TDeviceKind::Button;
      D.Button = E.button == Button1   ? TMouseButton::Left
                 : E.button == Button2 ? TMouseButton::Middle
                                       : TMouseButton::Right;
      D.Down = Down;
      break;
    case Button4:
    case Button5:
    case 6:
    case 7:
      // The wheel's notches are presses; their releases say nothing more.
      if (!Down) return;
      D.Kind = TDeviceKind::Wheel;
      D.Horizontal = E.button >= 6;
      D.Delta = (E.button == Button4 || E.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
      break;
    default:
      return;  // the side buttons (8, 9) and beyond are not ours
  }
  // The press happens where it happens: a move there first, unless the pointer is there already.
  const POINT At = CursorPoint();
  if (At.x != D.Point.x || At.y != D.Point.y) {
    TDeviceEvent M;
    M.Kind = TDeviceKind::Move;
    M.Point = D.Point;
    PostDeviceEvent(M);
  }
  PostDeviceEvent(D);
}

// The last key press the input method took: what it commits comes back as a press of keycode 0,
// which stands for that key.
XKeyEvent GFiltered{};

void OnKey(XKeyEvent& E, Boolean Down) {
  TX11Connection& X = X11();
  if (Down) X.LastUserTime = E.time;
  XKeyEvent Key = E;
  if (Key.keycode == 0 && GFiltered.keycode != 0) {
    Key.keycode = GFiltered.keycode;
    Key.state = GFiltered.state;
  }
  const unsigned Group = XkbGroupForCoreState(Key.state);
  const KeySym Level0 = XkbKeycodeToKeysym(X.Dpy, KeyCode(Key.keycode), int(Group), 0);
  // AltGr is the right Alt with Ctrl held, as programs written for it expect.
  if (Level0 == XK_ISO_Level3_Shift || Level0 == XK_Mode_switch) {
    if (Down) {
      PostKey(VK_LCONTROL, true, false);
      PostKey(VK_RMENU, true, true);
    } else {
      PostKey(VK_RMENU, false, true);
      PostKey(VK_LCONTROL, false, false);
    }
    return;
  }
  UINT Vk = 0;
  Boolean Extended = false;
  KeySym Named = Level0;
  // The keypad types digits while Num Lock is on.
  if (Level0 >= XK_KP_Space && Level0 <= XK_KP_Delete && (Key.state & Mod2Mask)) {
    const KeySym Level1 = XkbKeycodeToKeysym(X.Dpy, KeyCode(Key.keycode), int(Group), 1);
    if (Level1 >= XK_KP_0 && Level1 <= XK_KP_9) Vk = VK_NUMPAD0 + UINT(Level1 - XK_KP_0);
    if (Level1 == XK_KP_Decimal || Level1 == XK_KP_Separator) Vk = VK_DECIMAL;
  }
  if (Level0 >= XK_KP_0 && Level0 <= XK_KP_9) Vk = VK_NUMPAD0 + UINT(Level0 - XK_KP_0);
  if (!Vk && Level0 >= XK_F1 && Level0 <= XK_F24) Vk = VK_F1 + UINT(Level0 - XK_F1);
  if (!Vk)
    for (const TKeyName& K : NamedKeys)
      if (K.Sym == Named) {
        Vk = K.Vk;
        Extended = K.Extended;
        break;
      }
  if (!Vk) Vk = LatinVk(Level0);
  if (!Vk) Vk = UsVk(Key.keycode);

  std::u16string Text;
  Boolean Dead = false;
  if (Down) {
    char Buffer[64];
    KeySym Sym = NoSymbol;
    TX11Peer* P = X11PeerOf(E.window);
    if (P && P->Context) {
      Status St = 0;
      const int N = Xutf8LookupString(P->Context, &E, Buffer, int(sizeof Buffer), &Sym, &St);
      if (St == XLookupChars || St == XLookupBoth) Text = FromUtf8(Buffer, N);
    } else {
      const int N = XLookupString(&E, Buffer, int(sizeof Buffer), &Sym, nullptr);
      for (int I = 0; I < N; ++I)
        Text.push_back(char16_t(static_cast<unsigned char>(Buffer[I])));
      if (N == 0)
        if (const char16_t C = DeadChar(Sym)) {
          Text.push_back(C);
          Dead = true;
        }
    }
    // Delete types nothing here; X says DEL.
    if (Vk == VK_DELETE) Text.clear();
  }
  if (!Vk) {
    // A key we have no virtual key for types its characters alone.
    for (char16_t C : Text) {
      PostKey(VK_PACKET, true, false, C);
      PostKey(VK_PACKET, false, false, C);
    }
    return;
  }
  PostKey(Vk, Down, Extended, Text.empty() ? char16_t(0) : Text[0], Dead);
  for (size_t I = 1; I < Text.size(); ++I) {
    PostKey(VK_PACKET, true, false, Text[I]);
    PostKey(VK_PACKET, false, false, Text[I]);
  }
}

void OnFocus(const XFocusChangeEvent& E, Boolean In) {
  // Grabs move no focus; the pointer's focus under PointerRoot is no choice of the user's.
  if (E.mode == NotifyGrab || E.mode == NotifyUngrab) return;
  if (E.detail == NotifyPointer || E.detail == NotifyInferior) return;
  TX11Peer* P = X11PeerOf(E.window);
  if (!P) return;
  if (In) {
    GFocus = E.window;
    if (P->Context) XSetICFocus(P->Context);
  } else {
    if (GFocus == E.window) GFocus = None;
    if (P->Context) XUnsetICFocus(P->Context);
  }
}

// After a read: whether the process gained or lost the focus, as the window core hears it.
void SettleFocus() {
  if (GFocus != None && !X11PeerOf(GFocus)) GFocus = None;
  const Boolean Has = GFocus != None;
  if (Has == GProcessHadFocus) return;
  GProcessHadFocus = Has;
  TDeviceEvent E;
  E.Kind = Has ? X11FocusInEvent : X11FocusOutEvent;
  PostDeviceEvent(E);
}

void Handle(TReadState& R, XEvent& E) {
  TX11Connection& X = X11();
  if (E.type != MotionNotify && E.type != Expose) FlushMotion(R);
  if (E.type == PropertyNotify && E.xproperty.window == X.Root) X11RootPropertyChanged(E.xproperty.atom);
  if (E.type == ClientMessage && E.xclient.window == X.Root && E.xclient.message_type == X.Atoms.MANAGER &&
      Atom(E.xclient.data.l[1]) == X.Atoms._NET_WM_CM_Sn)
    X11CompositingMayHaveChanged();
  if (X11HandleSelectionEvent(E)) return;
  if (X11HandleDndEvent(E)) return;
  if (X11HandleManagerEvent(E)) return;
  if (X11HandleEnvironmentEvent(E)) return;
  switch (E.type) {
    case Expose:
      OnExpose(R, E.xexpose);
      break;
    case ConfigureNotify:
      if (E.xconfigure.window == X.Root) {
        X.RootWidth = E.xconfigure.width;
        X.RootHeight = E.xconfigure.height;
        Integer W, H, Dpi;
        gdi_detail::ScreenMetrics(W, H, Dpi);
        SetScreenSurface(X.RootWidth, X.RootHeight, Dpi);
      } else {
        OnConfigure(E.xconfigure);
      }
      break;
    case ReparentNotify:
      if (TX11Peer* P = X11PeerOf(E.xreparent.window))
        P->Parent = E.xreparent.parent == X.Root ? None : E.xreparent.parent;
      break;
    case MapNotify:
      if (TX11Peer* P = X11PeerOf(E.xmap.window)) P->Mapped = true;
      break;
    case UnmapNotify:
      if (TX11Peer* P = X11PeerOf(E.xunmap.window)) P->Mapped = false;
      break;
    case DestroyNotify:
      if (!X11PeerOf(E.xdestroywindow.window)) X11CompositingMayHaveChanged();
      break;
    case ButtonPress:
    case ButtonRelease:
      OnButton(R, E.xbutton, E.type == ButtonPress);
      break;
    case MotionNotify:
      R.Moved = true;
      R.Motion = {E.xmotion.x_root, E.xmotion.y_root};
      break;
    case EnterNotify:
      if (X11PeerOf(E.xcrossing.window)) {
        R.Moved = true;
        R.Motion = {E.xcrossing.x_root, E.xcrossing.y_root};
      }
      break;
    case KeyPress:
    case KeyRelease:
      OnKey(E.xkey, E.type == KeyPress);
      break;
    case FocusIn:
    case FocusOut:
      OnFocus(E.xfocus, E.type == FocusIn);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&E.xmapping);
      break;
    default:
      break;
  }
}

}  // namespace

void X11InitInput() {
  TX11Connection& X = X11();
  // A held key repeats its presses without releases between them.
  Bool Detectable = False;
  XkbSetDetectableAutoRepeat(X.Dpy, True, &Detectable);
  if (!Detectable) X11Debug("the server cannot make auto-repeat detectable");
  // The input method of the user's locale; the process's own C locale is left as it was.
  const std::string Saved = std::setlocale(LC_CTYPE, nullptr) ? std::setlocale(LC_CTYPE, nullptr) : "C";
  if (std::setlocale(LC_CTYPE, "") && XSupportsLocale()) {
    XSetLocaleModifiers("");
    X.InputMethod = XOpenIM(X.Dpy, nullptr, nullptr, nullptr);
  }
  std::setlocale(LC_CTYPE, Saved.c_str());
  if (!X.InputMethod) X11Debug("no input method; characters come from XLookupString");
}

void X11ReadEvents() {
  TX11Connection& X = X11();
  TReadState R;
  while (!X.Lost && XPending(X.Dpy) > 0) {
    XEvent E;
    XNextEvent(X.Dpy, &E);
    if (X.Lost) break;
    // The input method takes the events it needs (a dead key waits for the next); it may clear
    // the keycode of what it takes, so the press is kept as it came.
    const XEvent Came = E;
    if (XFilterEvent(&E, None)) {
      if (Came.type == KeyPress && Came.xkey.keycode != 0) GFiltered = Came.xkey;
      continue;
    }
    Handle(R, E);
  }
  if (X.Lost) return;
  FlushMotion(R);
  FlushExposed(R);
  SettleFocus();
}

}  // namespace win_detail
