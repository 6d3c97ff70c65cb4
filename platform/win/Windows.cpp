// Window classes, window objects and their procedures, and method instances.
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "platform/rtl/System.Thread.h"
#include "platform/win/Input.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowFrame.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

// Keeps the process's window classes and in-process windows, and turns callable objects into
// window procedure values. Classes and windows live in the shared tables behind one lock, and that
// lock is left before a message is sent, because handlers call back into these routines. A class
// must be registered before CreateWindowExW, which enters the window in the tables and only then
// sends its creation messages. DestroyWindow marks the window, hides it, sends the destruction
// messages down the tree and removes each window after its last one. ForgetWindows takes windows
// out without messages.
struct HINSTANCE__ {
  char Unused = 0;
};

namespace {
// Only the address of this object is used here: it gives HInstance a value that is not null and
// that no other live object shares.
HINSTANCE__ GModuleInstance;
}  // namespace

const HINSTANCE HInstance = &GModuleInstance;

using namespace win_detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Method instances. Their values lie in the upper half of the address space, where no code of
// the process is, so that a method instance is never mistaken for a procedure.
constexpr NativeUInt InstanceTag = NativeUInt(1) << (sizeof(NativeUInt) * 8 - 1);

// Has a lock of its own, apart from the window table lock. Methods is keyed by the value handed
// out as a WNDPROC.
struct TInstanceTable {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TWndMethod> Methods;
  // Grows before each use and is not wound back when an instance is freed, so a stale value finds
  // no entry instead of somebody else's method.
  NativeUInt LastSerial = 0;
};

// Allocated on the heap and not deleted, so the table and its lock still exist for code that frees
// or calls an instance while static objects are being destroyed.
TInstanceTable& Instances() {
  static TInstanceTable& T = *new TInstanceTable;
  return T;
}

NativeUInt ProcValue(WNDPROC Proc) {
  return reinterpret_cast<NativeUInt>(Proc);
}

// ---------------------------------------------------------------------------------------------
// Classes

UnicodeString FoldedName(const char16_t* Name) {
  UnicodeString S(Name);
  // Folds the letters A to Z only: "TEdit" and "TEDIT" both give "tedit", and other characters
  // keep their case. Name must not be null; the callers check that first.
  for (char16_t& C : S)
    if (C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C + (u'a' - u'A'));
  return S;
}

// The caller holds S.Lock. The returned reference keeps the class object alive after the lock is
// left, even when the class is unregistered meanwhile.
std::shared_ptr<TWindowClass> FindClassLocked(TWindowSystem& S, const char16_t* Name) {
  if (!Name) return nullptr;
  auto It = S.Classes.find(FoldedName(Name));
  return It == S.Classes.end() ? nullptr : It->second;
}

// The false result converts to 0, so routines that return an ATOM or a LONG_PTR can fail through
// it too.
Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Windows

// Takes a window that has had its last message out of the tables and out of its queue.
void RemoveWindow(const TWindowRef& W) {
  TQueueRef Queue;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // From here on the handle no longer resolves, so a lookup cannot hand out the window while the
    // rest is taken apart. W itself keeps the object alive to the end.
    S.Windows.erase(reinterpret_cast<NativeUInt>(W->Handle));
    // A top-level window has a null Parent, which the lookup answers with nullptr. So does a
    // parent that left the table before its child.
    if (TWindowRef P = FindWindowLocked(S, W->Parent)) std::erase(P->Children, W->Handle);
    std::erase(S.TopLevels, W->Handle);
    // Once this count is 0, UnregisterClassW accepts the class.
    --W->Class->Windows;
    Queue = W->Queue;
  }
  // These steps run with the table lock left, as dropping a drop target requires. The purge comes
  // after the window has left the table and releases threads still waiting on messages sent to it.
  ReleaseWindowCore(W);
  ForgetDropTarget(W->Handle);
  PurgeWindowMessages(*Queue, W->Handle);
}

// WM_DESTROY goes to the window before its children, WM_NCDESTROY after them. A handler that
// raises does not stop the destruction; its exception passes on once the tree is gone.
void DestroyTree(const TWindowRef& W) {
  std::exception_ptr Error;
  // Runs a step and keeps only the first exception, so the later steps still run and the earliest
  // failure is the one reported.
  auto Guarded = [&Error](auto&& Step) {
    try {
      Step();
    } catch (...) {
      if (!Error) Error = std::current_exception();
    }
  };
  Guarded([&] { SendMessageW(W->Handle, WM_DESTROY, 0, 0); });
  // A copy, because each destroyed child erases itself from W->Children, and handlers may change
  // the list as well.
  std::vector<HWND> Children;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    Children = W->Children;
  }
  for (HWND Child : Children) {
    TWindowRef C;
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      // Looked up afresh: a handler of WM_DESTROY or of an earlier sibling may have destroyed this
      // child already. One marked Destroying is left to the call that marked it.
      C = FindWindowLocked(S, Child);
      if (!C || C->Destroying) continue;
      // The same mark DestroyWindow sets on the root, set under the lock that checked it. A
      // handler that calls DestroyWindow on this child then gets True at once instead of starting
      // a second destruction.
      C->Destroying = true;
    }
    // The child's call rethrows its own first error after removing its subtree; it is caught here
    // so that the siblings still go.
    Guarded([&] { DestroyTree(C); });
  }
  Guarded([&] { SendMessageW(W->Handle, WM_NCDESTROY, 0, 0); });
  RemoveWindow(W);
  if (Error) std::rethrow_exception(Error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the message routines

namespace win_detail {

// The caller holds S.Lock. The returned reference keeps the object alive after the lock is left,
// but not in the table, so code that has sent a message must look again to know whether the window
// still exists.
TWindowRef FindWindowLocked(TWindowSystem& S, HWND Wnd) {
  if (!Wnd) return nullptr;
  auto It = S.Windows.find(reinterpret_cast<NativeUInt>(Wnd));
  return It == S.Windows.end() ? nullptr : It->second;
}

// Appends the window, then each child's subtree in z-order, without clearing Family first. An
// unknown handle adds nothing.
void CollectFamilyLocked(TWindowSystem& S, HWND Wnd, std::vector<HWND>& Family) {
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return;
  Family.push_back(Wnd);
  for (HWND Child : W->Children)
    CollectFamilyLocked(S, Child, Family);
}

void ForgetWindows(Cardinal Thread) {
  std::vector<TWindowRef> Gone;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    // The windows leave the table in a first pass and are unlinked in a second. Gone holds the
    // references, so the objects outlive their table entries.
    for (auto It = S.Windows.begin(); It != S.Windows.end();) {
      if (Thread == 0 || It->second->ThreadId == Thread) {
        Gone.push_back(It->second);
        It = S.Windows.erase(It);
      } else {
        ++It;
      }
    }
    for (const TWindowRef& W : Gone) {
      --W->Class->Windows;
      // Parents that went in the same sweep are no longer found, so only a surviving parent has
      // its child list edited.
      if (TWindowRef P = FindWindowLocked(S, W->Parent)) std::erase(P->Children, W->Handle);
      std::erase(S.TopLevels, W->Handle);
    }
    if (Thread == 0) S.Classes.clear();
  }
  for (const TWindowRef& W : Gone) {
    ReleaseWindowCore(W);
    ForgetDropTarget(W->Handle);
    PurgeWindowMessages(*W->Queue, W->Handle);
  }
  if (Thread == 0) {
    // Declared before the guard, so it is destroyed after it. A closure's captures may call
    // FreeObjectInstance as they go, and that takes this same non-recursive mutex.
    std::unordered_map<NativeUInt, TWndMethod> Released;  // freed after the lock is left
    TInstanceTable& T = Instances();
    std::lock_guard G(T.Lock);
    Released.swap(T.Methods);
  }
}

}  // namespace win_detail

// ---------------------------------------------------------------------------------------------
// Method instances

WNDPROC MakeObjectInstance(TWndMethod Method) {
  TInstanceTable& T = Instances();
  std::lock_guard G(T.Lock);
  // The tag is the top bit and the serial sits above four zero bits: with 64-bit addresses, serial
  // 1 gives 0x8000000000000010 and serial 2 gives 0x8000000000000020.
  const NativeUInt Value = InstanceTag | (++T.LastSerial << 4);
  T.Methods.emplace(Value, std::move(Method));
  return reinterpret_cast<WNDPROC>(Value);
}

// Plain procedures, nullptr and instances already freed are ignored. A call already running is not
// disturbed, since CallWindowProcW works on its own copy of the method.
void FreeObjectInstance(WNDPROC Instance) {
  if (!IsObjectInstance(Instance)) return;
  TWndMethod Released;  // a closure's captures are released after the lock is left
  TInstanceTable& T = Instances();
  std::lock_guard G(T.Lock);
  auto It = T.Methods.find(ProcValue(Instance));
  if (It == T.Methods.end()) return;
  Released = std::move(It->second);
  T.Methods.erase(It);
}

// Tests the tag bit alone, not the table, so a released instance still answers True. That keeps
// CallWindowProcW from jumping to its value as if it were code.
Boolean IsObjectInstance(WNDPROC Proc) noexcept {
  return (ProcValue(Proc) & InstanceTag) != 0;
}

LRESULT CallWindowProcW(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!Proc) return 0;
  if (!IsObjectInstance(Proc)) return Proc(Wnd, Msg, wParam, lParam);
  TWndMethod Method;
  {
    TInstanceTable& T = Instances();
    std::lock_guard G(T.Lock);
    auto It = T.Methods.find(ProcValue(Proc));
    if (It == T.Methods.end()) return 0;  // released: nothing to call
    // Copied so that the method runs without the lock: it may make or free instances, even its
    // own, while it runs.
    Method = It->second;
  }
  if (!Method) return 0;
  // Result starts at 0, which is what the caller gets when the method does not set it.
  TMessage Message{Msg, wParam, lParam, 0};
  Method(Message);
  return Message.Result;
}

namespace {

// Serves WM_SETTEXT, WM_GETTEXTLENGTH and, as the remaining case, WM_GETTEXT. The table lock is
// held throughout, so the text cannot change while it is copied.
LRESULT DefaultText(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return 0;
  if (Msg == WM_SETTEXT) {
    const auto* Text = reinterpret_cast<const char16_t*>(lParam);
    W->Text = Text ? Text : u"";
    return 1;  // the caller draws the caption again, with the lock left
  }
  if (Msg == WM_GETTEXTLENGTH) return LRESULT(W->Text.size());
  auto* Into = reinterpret_cast<char16_t*>(lParam);
  // A count of 0 leaves no room even for the terminator, and subtracting 1 from it below would
  // wrap to a huge size.
  if (!Into || wParam == 0) return 0;
  // wParam counts the terminator: for the text "Hello" and a wParam of 3, N is 2, the buffer gets
  // "He" and a zero, and 2 is returned.
  const size_t N = std::min<size_t>(W->Text.size(), size_t(wParam) - 1);
  std::copy_n(W->Text.data(), N, Into);
  Into[N] = 0;
  return LRESULT(N);
}

// WM_WINDOWPOSCHANGED's default: WM_MOVE with the client area's place in the parent and WM_SIZE
// with its size, each when it changed.
void DefaultPositionChanged(HWND Wnd, const WINDOWPOS& Pos) {
  // The values are copied under the lock and sent after it is left, because the handlers of
  // WM_MOVE and WM_SIZE may call any window routine.
  RECT Client;
  LPARAM Place = 0;
  WPARAM Kind = SIZE_RESTORED;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    TWindowRef W = FindWindowLocked(S, Wnd);
    if (!W) return;
    Client = W->Client;
    // Client is relative to the window's own corner: with Bounds.left 100 and Client.left 8, the
    // client area starts at 108 in the parent.
    Place = MAKELPARAM(W->Bounds.left + Client.left, W->Bounds.top + Client.top);
    Kind = W->Iconic ? SIZE_MINIMIZED : W->Zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
  }
  if (!(Pos.flags & SWP_NOCLIENTMOVE)) SendMessageW(Wnd, WM_MOVE, 0, Place);
  if (!(Pos.flags & SWP_NOCLIENTSIZE))
    SendMessageW(Wnd, WM_SIZE, Kind, MAKELPARAM(Client.right - Client.left, Client.bottom - Client.top));
}

}  // namespace

namespace {

// What the system does for a window menu command: closes, minimises, maximises or restores (the
// frame's default has the moves, sizes and the menu itself).
void DefaultSysCommand(HWND Wnd, WPARAM Command) {
  // The low four bits of a system command are reserved for the system and masked off: 0xF063 is
  // handled as 0xF060, SC_CLOSE.
  switch (Command & 0xFFF0) {
    case SC_CLOSE:
      // Sent as a message instead of destroying directly, so the window procedure can refuse or
      // ask first.
      SendMessageW(Wnd, WM_CLOSE, 0, 0);
      return;
    case SC_MINIMIZE:
      ShowWindow(Wnd, SW_MINIMIZE);
      return;
    case SC_MAXIMIZE:
      ShowWindow(Wnd, SW_MAXIMIZE);
      return;
    case SC_RESTORE:
      ShowWindow(Wnd, SW_RESTORE);
      return;
    default:
      return;
  }
}

}  // namespace

LRESULT DefWindowProcW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The frame's defaults come first, then the input defaults. Whichever takes the message ends the
  // call with its Result, so the switch sees only what both declined.
  if (LRESULT Result; DefaultFrameMessage(Wnd, Msg, wParam, lParam, Result)) return Result;
  if (LRESULT Result; DefaultInputMessage(Wnd, Msg, wParam, lParam, Result)) return Result;
  switch (Msg) {
    // CreateWindowExW gives up when WM_NCCREATE returns 0, so the default must be nonzero for a
    // window to come into being.
    case WM_NCCREATE:
    case WM_QUERYENDSESSION:
      return 1;
    case WM_CLOSE:
      DestroyWindow(Wnd);
      return 0;
    case WM_SYSCOMMAND:
      DefaultSysCommand(Wnd, wParam);
      return 0;
    case WM_SETTEXT: {
      const LRESULT Set = DefaultText(Wnd, Msg, wParam, lParam);
      RedrawWindowFrame(Wnd);
      return Set;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return DefaultText(Wnd, Msg, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
      if (lParam) DefaultPositionChanged(Wnd, *reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_SETREDRAW:
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_PRINT:
    case WM_PRINTCLIENT:
      return DefaultPaintMessage(Wnd, Msg, wParam, lParam);
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Classes

ATOM RegisterClassW(const WNDCLASSW* WndClass) {
  // An empty class name is refused like a null one, and a class without a procedure cannot be
  // registered. Failure returns 0, which is not an atom.
  if (!WndClass || !WndClass->lpszClassName || !*WndClass->lpszClassName || !WndClass->lpfnWndProc)
    return Fail(ERROR_INVALID_PARAMETER);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  UnicodeString Key = FoldedName(WndClass->lpszClassName);
  if (S.Classes.count(Key)) return Fail(ERROR_CLASS_ALREADY_EXISTS);
  // Atoms of the string range; one still in use is passed over.
  auto InUse = [&S](ATOM A) {
    for (const auto& [Name, C] : S.Classes)
      if (C->Atom == A) return true;
    return false;
  };
  do {
    // Counting starts from 0xC000 and grows before use, so the first class gets 0xC001. After
    // 0xFFFF it goes on at 0xC000, where older classes may still hold their atoms.
    S.LastAtom = S.LastAtom == 0xFFFF ? 0xC000 : static_cast<ATOM>(S.LastAtom + 1);
  } while (InUse(S.LastAtom));
  auto C = std::make_shared<TWindowClass>();
  C->Name = WndClass->lpszClassName;
  C->Record = *WndClass;
  // The copied record still points at the caller's string; it is turned to the class's own copy,
  // which lives as long as the class object.
  C->Record.lpszClassName = C->Name.c_str();
  C->Atom = S.LastAtom;
  S.Classes.emplace(std::move(Key), C);
  return C->Atom;
}

Boolean UnregisterClassW(const char16_t* ClassName, HINSTANCE) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  std::shared_ptr<TWindowClass> C = FindClassLocked(S, ClassName);
  if (!C) return Fail(ERROR_CANNOT_FIND_WND_CLASS);
  // A window being destroyed counts until RemoveWindow, so a class cannot be unregistered from its
  // own window's WM_NCDESTROY.
  if (C->Windows > 0) return Fail(ERROR_CLASS_HAS_WINDOWS);
  S.Classes.erase(FoldedName(ClassName));
  return true;
}

Boolean GetClassInfoW(HINSTANCE, const char16_t* ClassName, WNDCLASSW* WndClass) {
  if (!WndClass) return Fail(ERROR_INVALID_PARAMETER);
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  std::shared_ptr<TWindowClass> C = FindClassLocked(S, ClassName);
  if (!C) return Fail(ERROR_CANNOT_FIND_WND_CLASS);
  *WndClass = C->Record;
  // Hands back the caller's own pointer, since the table's string may go when the class is
  // unregistered.
  WndClass->lpszClassName = ClassName;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Windows

HWND CreateWindowExW(DWORD ExStyle, const char16_t* ClassName, const char16_t* WindowName, DWORD Style,
                     Integer X, Integer Y, Integer Width, Integer Height, HWND Parent, HMENU Menu,
                     HINSTANCE Instance, void* Param) {
  TQueueRef Queue = CurrentQueue();
  // Private to this call until it enters the tables. The checks that refuse a creation come before
  // the parent's list, the z-order and the class count are touched, so a refusal needs no undoing
  // there.
  auto W = std::make_shared<TWindowObject>();
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    W->Class = FindClassLocked(S, ClassName);
    if (!W->Class) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    TWindowRef ParentWindow;
    if (Parent == HWND_MESSAGE) {
      W->MessageOnly = true;
    } else if (Parent) {
      ParentWindow = FindWindowLocked(S, Parent);
      if (!ParentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // A child lives in its parent's thread.
      if ((Style & WS_CHILD) && ParentWindow->ThreadId != Queue->ThreadId) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    } else if (Style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Handle values are not reused: the first window gets 0x10004, the next 0x10008. A handle kept
    // after its window has gone therefore does not name a newer one.
    S.LastHandle += 4;
    W->Handle = reinterpret_cast<HWND>(S.LastHandle);
    W->Queue = Queue;
    W->ThreadId = Queue->ThreadId;
    // Each window has its own copy of the class procedure, so replacing it through GWLP_WNDPROC
    // affects that window alone.
    W->Proc = W->Class->Record.lpfnWndProc;
    W->Style = Style;
    W->ExStyle = ExStyle;
    W->Instance = Instance;
    // Shown after WM_CREATE, as ShowWindow would.
    W->Style &= ~WS_VISIBLE;
    // A Parent given without WS_CHILD becomes the owner, and the window still counts as top-level.
    const Boolean TopLevel = !(ParentWindow && (Style & WS_CHILD)) && !W->MessageOnly;
    if (X == CW_USEDEFAULT || Width == CW_USEDEFAULT) {
      // The offset grows by one CascadeStep per window placed this way and returns to a single
      // step after CascadeCount of them. Child and message-only windows get 0. A default X also
      // decides Y, and a default Width also decides Height.
      const Integer Step = TopLevel ? CascadeStep * (1 + S.Cascade % CascadeCount) : 0;
      if (X == CW_USEDEFAULT) {
        X = Step;
        Y = Step;
        if (TopLevel) ++S.Cascade;
      }
      if (Width == CW_USEDEFAULT) {
        Width = TopLevel ? DefaultScreenWidth * 3 / 4 : 0;
        Height = TopLevel ? DefaultScreenHeight * 3 / 4 : 0;
      }
    }
    const Integer Left = std::clamp(X, -MaxCoordinate, MaxCoordinate);
    const Integer Top = std::clamp(Y, -MaxCoordinate, MaxCoordinate);
    // The sums are made in 64 bits, so a large Width cannot overflow before the clamp. A negative
    // width or height counts as 0.
    W->Bounds = {Left, Top,
                 Integer(std::clamp<Int64>(Int64(Left) + std::max(Width, 0), -MaxCoordinate, MaxCoordinate)),
                 Integer(std::clamp<Int64>(Int64(Top) + std::max(Height, 0), -MaxCoordinate, MaxCoordinate))};
    const Integer BoundsWidth = W->Bounds.right - W->Bounds.left,
                  BoundsHeight = W->Bounds.bottom - W->Bounds.top;
    // Only a top-level window has a surface, so only its size is limited. The product is made in
    // 64 bits because two permitted sides could overflow 32.
    if (TopLevel && (BoundsWidth > MaxSurfaceSide || BoundsHeight > MaxSurfaceSide ||
                     Int64(BoundsWidth) * BoundsHeight > MaxSurfacePixels)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Provisional: until WM_NCCALCSIZE has been answered, the client area is the whole window.
    W->Client = {0, 0, BoundsWidth, BoundsHeight};
    W->NormalBounds = W->Bounds;
    if (WindowName) W->Text = WindowName;
    if (ParentWindow && (Style & WS_CHILD)) {
      W->Parent = Parent;
      // For a child window the Menu argument carries its identifier, not a menu.
      W->Id = reinterpret_cast<LONG_PTR>(Menu);
      ParentWindow->Children.insert(ParentWindow->Children.begin(), W->Handle);  // on top
    } else if (ParentWindow) {
      W->Owner = Parent;
    }
    if (TopLevel) {
      // On top of its band.
      size_t At = 0;
      // Topmost windows stand before all others: with T1, T2, A, B in the list, an ordinary window
      // goes in at index 2, between T2 and A, while a topmost one goes in at index 0.
      if (!(ExStyle & WS_EX_TOPMOST))
        while (At < S.TopLevels.size()) {
          TWindowRef O = FindWindowLocked(S, S.TopLevels[At]);
          if (!O || !(O->ExStyle & WS_EX_TOPMOST)) break;
          ++At;
        }
      S.TopLevels.insert(S.TopLevels.begin() + std::ptrdiff_t(At), W->Handle);
    }
    ++W->Class->Windows;
    // From here the handle resolves for every thread. This must come before the creation messages,
    // which are sent by handle.
    S.Windows.emplace(reinterpret_cast<NativeUInt>(W->Handle), W);
  }

  const UnicodeString ClassText = W->Class->Name;
  CREATESTRUCTW Create;
  Create.lpCreateParams = Param;
  Create.hInstance = Instance;
  Create.hMenu = Menu;
  Create.hwndParent = Parent;
  // The size and place passed on have CW_USEDEFAULT already replaced, but not the clamping applied
  // to Bounds.
  Create.cy = Height;
  Create.cx = Width;
  Create.y = Y;
  Create.x = X;
  // The style as asked for, WS_VISIBLE included, although the window's own Style does not have
  // that bit yet.
  Create.style = static_cast<LONG>(Style);
  Create.lpszName = WindowName;
  Create.lpszClass = ClassText.c_str();
  Create.dwExStyle = ExStyle;
  // Points at a local structure, so a handler may use it only while WM_NCCREATE or WM_CREATE runs
  // and must copy what it wants to keep.
  const LPARAM CreateParam = reinterpret_cast<LPARAM>(&Create);
  const HWND Wnd = W->Handle;
  try {
    if (SendMessageW(Wnd, WM_NCCREATE, 0, CreateParam) == 0) {
      DestroyWindow(Wnd);
      return nullptr;
    }
    // The client rectangle: the window rectangle in the parent's coordinates, as the window's
    // WM_NCCALCSIZE leaves it.
    RECT Calc = W->Bounds;
    SendMessageW(Wnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&Calc));
    {
      TWindowSystem& S = Tables();
      std::lock_guard G(S.Lock);
      // Made relative to the window's corner: Bounds 100, 100, 500, 400 and an answer of 108, 131,
      // 492, 392 give Client 8, 31, 392, 292. An inverted answer becomes an empty rectangle
      // instead of a negative size.
      W->Client = {Calc.left - W->Bounds.left, Calc.top - W->Bounds.top,
                   std::max(Calc.right, Calc.left) - W->Bounds.left,
                   std::max(Calc.bottom, Calc.top) - W->Bounds.top};
    }
    // Here -1 is the refusal and 0 means go on, the opposite of WM_NCCREATE.
    if (SendMessageW(Wnd, WM_CREATE, 0, CreateParam) == -1) {
      DestroyWindow(Wnd);
      return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window itself; the caller must not get a dead
    // handle.
    if (!IsWindow(Wnd)) return nullptr;
    {
      SendMessageW(Wnd, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(W->Client.right - W->Client.left, W->Client.bottom - W->Client.top));
      SendMessageW(Wnd, WM_MOVE, 0,
                   MAKELPARAM(W->Bounds.left + W->Client.left, W->Bounds.top + W->Client.top));
    }
    // Tests the argument, not W->Style, where the bit was cleared. The window is looked for again
    // because the WM_SIZE and WM_MOVE handlers may have destroyed it.
    if ((Style & WS_VISIBLE) && IsWindow(Wnd)) ShowWindow(Wnd, SW_SHOW);
    if (!IsWindow(Wnd)) return nullptr;
  } catch (...) {
    try {
      DestroyWindow(Wnd);
    } catch (...) {
      // The creation's own error is the one to report.
    }
    // The inner handler has ended by now, so this passes on the exception that broke the creation,
    // not one raised while cleaning up.
    throw;
  }
  return Wnd;
}

Boolean DestroyWindow(HWND Wnd) {
  TWindowRef W;
  {
    TWindowSystem& S = Tables();
    std::lock_guard G(S.Lock);
    W = FindWindowLocked(S, Wnd);
    if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // Only the owner thread may destroy a window, so two threads cannot run the destruction of the
    // same window at once.
    if (W->ThreadId != CurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    if (W->Destroying) return true;  // asked again while its destruction runs
    W->Destroying = true;
  }
  // A window that goes takes no capture, focus or activation along, and is told nothing of it.
  WindowLosesInput(Wnd, true);
  // Hidden first, so that what lay under it is drawn again and its peer goes away; a handler of
  // the hiding that destroys the window again is told that it is done.
  if (IsWindowVisible(Wnd))
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Raises the first exception of the destruction handlers, but only once the whole tree has left
  // the tables.
  DestroyTree(W);
  return true;
}

// A window whose destruction is running still counts until it leaves the table. For another
// thread's window the answer may be out of date as soon as the lock is left.
Boolean IsWindow(HWND Wnd) noexcept {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  return FindWindowLocked(S, Wnd) != nullptr;
}

DWORD GetWindowThreadProcessId(HWND Wnd, DWORD* ProcessId) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Every window of the tables belongs to this process, so the id is its own. It is left unwritten
  // when the window is not found.
  if (ProcessId) *ProcessId = static_cast<DWORD>(::getpid());
  return W->ThreadId;
}

// A result of 0 may be a failure or a stored 0.
LONG_PTR GetWindowLongPtrW(HWND Wnd, Integer Index) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (Index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(W->Proc);
    case GWLP_USERDATA:
      return W->UserData;
    case GWLP_ID:
      return W->Id;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(W->Instance);
    case GWL_STYLE:
      // Through LONG the value is sign-extended: a style with only WS_POPUP, 0x80000000, comes
      // back as a negative number where LONG_PTR is wider.
      return static_cast<LONG>(W->Style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(W->ExStyle);
    default:
      return Fail(ERROR_INVALID_INDEX);
  }
}

// Returns the value that was replaced, exchanged under the table lock, so two threads setting the
// same field cannot both get the same old value.
LONG_PTR SetWindowLongPtrW(HWND Wnd, Integer Index, LONG_PTR NewLong) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (Index) {
    case GWLP_WNDPROC: {
      // RegisterClassW refuses a null procedure too, so a window in the table has one.
      if (!NewLong) return Fail(ERROR_INVALID_PARAMETER);
      // The old value may be a method instance and not the address of code, so a subclassing
      // procedure must pass messages on through CallWindowProcW instead of calling it directly.
      return reinterpret_cast<LONG_PTR>(std::exchange(W->Proc, reinterpret_cast<WNDPROC>(NewLong)));
    }
    case GWLP_USERDATA:
      return std::exchange(W->UserData, NewLong);
    case GWLP_ID:
      return std::exchange(W->Id, NewLong);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(std::exchange(W->Instance, reinterpret_cast<HINSTANCE>(NewLong)));
    case GWL_STYLE:
      // The cast to DWORD drops the upper half, so a sign-extended value from GetWindowLongPtrW
      // can be stored back unchanged.
      return static_cast<LONG>(std::exchange(W->Style, static_cast<DWORD>(NewLong)));
    case GWL_EXSTYLE:
      return static_cast<LONG>(std::exchange(W->ExStyle, static_cast<DWORD>(NewLong)));
    default:
      return Fail(ERROR_INVALID_INDEX);
  }
}

HWND GetParent(HWND Wnd) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child window answers with its parent, an owned window with its owner, and a window with
  // neither with nullptr. Only an unknown handle sets the last error.
  return W->Parent ? W->Parent : W->Owner;
}
