// The desktop's side of the X11 back end: its settings (XSETTINGS, RESOURCE_MANAGER), monitors
// and work areas, read at connection time and refreshed on their events.
//
// Settings: the owner of _XSETTINGS_S<screen> publishes _XSETTINGS_SETTINGS on its window. We
// watch that window for the property and for its end, the root for the MANAGER message a new owner
// sends and for RESOURCE_MANAGER; and since a new owner need not announce itself, any property
// change on the root looks the owner up again (one round trip, and no need for XFixes). Each read
// refills the window core's settings record, which broadcasts what changed.
//
// Monitors: RandR 1.5's monitors, else the screen as one; each with the one desktop DPI. Work
// areas come from _NET_WORKAREA of the current desktop while a window manager runs (a property a
// manager left behind says nothing once it is gone), met with each monitor.
//
// Every property is checked for its type, format and length before a byte of it is used; what
// fails the check counts as not there.
#include "platform/backend/x11/X11Internal.h"
// clang-format off
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include <algorithm>
#include <string>

#include "platform/backend/x11/X11Settings.h"
#include "platform/win/GdiObjects.h"

namespace win_detail {

namespace {

// The resource database is text the desktop's programs write for each other; ours needs one line.
constexpr std::size_t ResourcesMaxBytes = 1024 * 1024;
// _NET_WORKAREA holds four numbers per desktop.
constexpr std::size_t WorkAreaMaxDesktops = 1024;

struct TEnvironment {
  Boolean Started = false;
  Atom Manager = None;  // MANAGER
  // Our own window and the message we send it to read the desktop at the first look.
  Window Own = None;
  Atom Refresh = None;
  Window SettingsOwner = None;
  Boolean RandR = false;
  Boolean Monitors15 = false;  // RRGetMonitors
  int RandREventBase = 0;
  // The list last given to the window core, which tells the windows of every list it gets.
  std::vector<TMonitorSpec> Monitors;
  std::string CursorTheme;
  Integer CursorSize = 0;
  Integer Dpi = 96;
};

TEnvironment& Env() {
  static TEnvironment E;
  return E;
}

// The property's items when it exists with this type and format and has no more than MaxItems
// of them (format 32 items are longs on the client side, as Xlib hands them out).
template <typename T>
Boolean ReadProperty(Window W, Atom Property, Atom Type, int Format, std::size_t MaxItems,
                     std::vector<T>& Items) {
  static_assert(sizeof(T) == (sizeof(long) == 8 ? 8 : 4) || sizeof(T) == 1);
  TX11Connection& C = X11();
  Items.clear();
  Atom ActualType = None;
  int ActualFormat = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  // One item more than allowed, so that a longer property shows itself by what is left after.
  const long Longs = long((MaxItems * std::size_t(Format / 8) + 3) / 4 + 1);
  TX11ErrorTrap Trap;
  const int Result = XGetWindowProperty(C.Dpy, W, Property, 0, Longs, False, AnyPropertyType, &ActualType,
                                        &ActualFormat, &Count, &After, &Data);
  const Boolean Failed = Trap.Failed();
  const Boolean Fits = Result == Success && !Failed && Data && ActualType == Type && ActualFormat == Format &&
                       After == 0 && Count <= MaxItems;
  if (Fits) {
    const T* Begin = reinterpret_cast<const T*>(Data);
    Items.assign(Begin, Begin + Count);
  } else if (Result == Success && !Failed && ActualType != None) {
    X11Debug("property " + std::to_string(Property) + " of window " + std::to_string(W) +
             " is not of the expected type, format or length; ignored");
  }
  if (Data) XFree(Data);
  return Fits;
}

// The owner of the settings selection, watched for its property and its end; None when nobody
// owns it or its window went before we could watch it.
Window FindSettingsOwner() {
  TX11Connection& C = X11();
  const Window Owner = XGetSelectionOwner(C.Dpy, C.Atoms._XSETTINGS_Sn);
  if (Owner == None) return None;
  if (Owner != Env().SettingsOwner) {
    TX11ErrorTrap Trap;
    XSelectInput(C.Dpy, Owner, PropertyChangeMask | StructureNotifyMask);
    if (Trap.Failed()) return None;
  }
  return Owner;
}

void ApplyCursorTheme(const TDesktopSettings& D) {
  TEnvironment& E = Env();
  Display* Dpy = X11().Dpy;
  if (D.CursorTheme != E.CursorTheme) {
    E.CursorTheme = D.CursorTheme;
    // Empty: back to what the library finds by itself.
    XcursorSetTheme(Dpy, E.CursorTheme.empty() ? nullptr : E.CursorTheme.c_str());
  }
  if (D.Record.CursorSize != E.CursorSize) {
    E.CursorSize = D.Record.CursorSize;
    XcursorSetDefaultSize(Dpy, E.CursorSize);
  }
}

RECT Intersection(const RECT& A, const RECT& B) {
  return RECT{std::max(A.left, B.left), std::max(A.top, B.top), std::min(A.right, B.right),
              std::min(A.bottom, B.bottom)};
}

Boolean IsEmpty(const RECT& R) {
  return R.right <= R.left || R.bottom <= R.top;
}

// Whether a window manager runs now: the root's _NET_SUPPORTING_WM_CHECK names a window that
// names itself. Asked here rather than taken from the connection's flag, which the core may
// refresh only after us on the same root property change.
Boolean ManagerRunsNow() {
  TX11Connection& C = X11();
  std::vector<long> Check, Again;
  if (!ReadProperty(C.Root, C.Atoms._NET_SUPPORTING_WM_CHECK, XA_WINDOW, 32, 1, Check) || Check.size() != 1)
    return false;
  const Window Named = Window(static_cast<unsigned long>(Check[0]));
  return Named != None && ReadProperty(Named, C.Atoms._NET_SUPPORTING_WM_CHECK, XA_WINDOW, 32, 1, Again) &&
         Again.size() == 1 && Window(static_cast<unsigned long>(Again[0])) == Named;
}

// The work area of the current desktop, when a manager runs and says one.
std::optional<RECT> ManagerWorkArea() {
  TX11Connection& C = X11();
  if (!ManagerRunsNow()) return std::nullopt;
  std::vector<long> Desktop, Areas;
  std::size_t Current = 0;
  if (ReadProperty(C.Root, C.Atoms._NET_CURRENT_DESKTOP, XA_CARDINAL, 32, 1, Desktop) && Desktop.size() == 1)
    Current = std::size_t(static_cast<unsigned long>(Desktop[0]) & 0xFFFFFFFFul);
  if (!ReadProperty(C.Root, C.Atoms._NET_WORKAREA, XA_CARDINAL, 32, 4 * WorkAreaMaxDesktops, Areas) ||
      Areas.size() % 4 != 0 || Current >= Areas.size() / 4)
    return std::nullopt;
  // CARDINALs: 32 bits each, whatever the width of a long here.
  auto At = [&](std::size_t I) {
    return Int64(static_cast<unsigned long>(Areas[Current * 4 + I]) & 0xFFFFFFFFul);
  };
  const Int64 X = At(0), Y = At(1), W = At(2), H = At(3);
  if (X > 32767 || Y > 32767 || W > 65535 || H > 65535) return std::nullopt;
  return RECT{Integer(X), Integer(Y), Integer(X + W), Integer(Y + H)};
}

std::vector<TMonitorSpec> ReadMonitors() {
  TX11Connection& C = X11();
  TEnvironment& E = Env();
  std::vector<TMonitorSpec> List;
  if (E.Monitors15) {
    int Count = 0;
    XRRMonitorInfo* Info = XRRGetMonitors(C.Dpy, C.Root, True, &Count);
    for (int I = 0; Info && I < Count; ++I) {
      const XRRMonitorInfo& M = Info[I];
      TMonitorSpec Spec;
      Spec.Bounds = RECT{M.x, M.y, M.x + M.width, M.y + M.height};
      if (IsEmpty(Spec.Bounds)) continue;
      Spec.Primary = M.primary;
      List.push_back(Spec);
    }
    if (Info) XRRFreeMonitors(Info);
  }
  if (List.empty()) {
    TMonitorSpec Screen;
    Screen.Bounds = RECT{0, 0, C.RootWidth, C.RootHeight};
    List.push_back(Screen);
  }
  // Exactly one primary: the first the server marks, else the first of the list.
  auto Primary = std::find_if(List.begin(), List.end(), [](const TMonitorSpec& S) { return S.Primary; });
  if (Primary == List.end()) Primary = List.begin();
  const std::optional<RECT> Work = ManagerWorkArea();
  for (auto It = List.begin(); It != List.end(); ++It) {
    It->Primary = It == Primary;
    It->Dpi = E.Dpi;
    It->WorkArea = It->Bounds;
    if (Work) {
      const RECT Met = Intersection(*Work, It->Bounds);
      if (!IsEmpty(Met)) It->WorkArea = Met;
    }
  }
  return List;
}

Boolean SameList(const std::vector<TMonitorSpec>& A, const std::vector<TMonitorSpec>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TMonitorSpec& X, const TMonitorSpec& Y) {
    return X.Bounds == Y.Bounds && X.WorkArea == Y.WorkArea && X.Dpi == Y.Dpi && X.Primary == Y.Primary;
  });
}

// The screen's size and DPI for the screen DC, and the monitor list when it changed, which tells
// the windows (WM_DISPLAYCHANGE, and WM_DPICHANGED to those whose DPI it changed).
void RefreshMonitors() {
  TX11Connection& C = X11();
  if (!C.Dpy || C.Lost) return;
  TEnvironment& E = Env();
  Integer Width = 0, Height = 0, Dpi = 0;
  gdi_detail::ScreenMetrics(Width, Height, Dpi);
  if (Width != C.RootWidth || Height != C.RootHeight || Dpi != E.Dpi)
    SetScreenSurface(C.RootWidth, C.RootHeight, E.Dpi);
  std::vector<TMonitorSpec> List = ReadMonitors();
  if (SameList(List, E.Monitors)) return;
  if (!SetMonitorList(List)) {
    X11Debug("the server's monitors make no list we can use");
    return;
  }
  E.Monitors = std::move(List);
}

TDesktopSettings ReadSettings() {
  TX11Connection& C = X11();
  TEnvironment& E = Env();
  E.SettingsOwner = FindSettingsOwner();
  std::optional<TXSettings> Settings;
  std::vector<unsigned char> Bytes;
  if (E.SettingsOwner != None && ReadProperty(E.SettingsOwner, C.Atoms._XSETTINGS_SETTINGS,
                                              C.Atoms._XSETTINGS_SETTINGS, 8, XSettingsMaxBytes, Bytes)) {
    Settings = ParseXSettings(Bytes.data(), Bytes.size());
    if (!Settings) X11Debug("the desktop's settings property is malformed; ignored");
  }
  std::vector<char> Resources;
  ReadProperty(C.Root, C.Atoms.RESOURCE_MANAGER, XA_STRING, 8, ResourcesMaxBytes, Resources);
  return DesktopSettings(Settings ? &*Settings : nullptr,
                         std::string_view(Resources.data(), Resources.size()));
}

void RefreshSettings() {
  TX11Connection& C = X11();
  if (!C.Dpy || C.Lost) return;
  TEnvironment& E = Env();
  const TDesktopSettings D = ReadSettings();
  ApplyCursorTheme(D);
  // The DPI first, so that whoever hears of the settings reads the new one.
  if (D.Dpi != E.Dpi) {
    E.Dpi = D.Dpi;
    RefreshMonitors();
  }
  ChangeSystemSettings(D.Record);
}

// Adds to what is selected on the root, which the connection core selects too.
void WatchRoot() {
  TX11Connection& C = X11();
  XWindowAttributes A;
  long Mask = 0;
  if (XGetWindowAttributes(C.Dpy, C.Root, &A)) Mask = A.your_event_mask;
  XSelectInput(C.Dpy, C.Root, Mask | PropertyChangeMask | StructureNotifyMask);
}

}  // namespace

void X11InitEnvironment() {
  TX11Connection& C = X11();
  if (!C.Dpy || C.Lost) return;
  TEnvironment& E = Env();
  E = TEnvironment{};
  E.Started = true;
  E.Manager = XInternAtom(C.Dpy, "MANAGER", False);
  // Those the connection has not interned yet.
  auto Ensure = [&C](Atom& A, const std::string& Name) {
    if (A == None) A = XInternAtom(C.Dpy, Name.c_str(), False);
  };
  Ensure(C.Atoms._XSETTINGS_Sn, "_XSETTINGS_S" + std::to_string(C.Screen));
  Ensure(C.Atoms._XSETTINGS_SETTINGS, "_XSETTINGS_SETTINGS");
  Ensure(C.Atoms.RESOURCE_MANAGER, "RESOURCE_MANAGER");
  Ensure(C.Atoms._NET_WORKAREA, "_NET_WORKAREA");
  Ensure(C.Atoms._NET_CURRENT_DESKTOP, "_NET_CURRENT_DESKTOP");
  Ensure(C.Atoms._NET_SUPPORTING_WM_CHECK, "_NET_SUPPORTING_WM_CHECK");
  int ErrorBase = 0, Major = 0, Minor = 0;
  E.RandR = XRRQueryExtension(C.Dpy, &E.RandREventBase, &ErrorBase) && XRRQueryVersion(C.Dpy, &Major, &Minor);
  E.Monitors15 = E.RandR && (Major > 1 || (Major == 1 && Minor >= 5));
  WatchRoot();
  if (E.RandR)
    XRRSelectInput(C.Dpy, C.Root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // The connection opens inside a call of the window core that holds its lock, where the record
  // and the monitor list cannot tell the windows of a change. The screen's DPI takes no window
  // lock, so it is right from the start; the rest is read at the first look, when the message we
  // send our own window comes back.
  E.Dpi = ReadSettings().Dpi;
  SetScreenSurface(C.RootWidth, C.RootHeight, E.Dpi);
  XSetWindowAttributes A;
  A.override_redirect = True;
  E.Own = XCreateWindow(C.Dpy, C.Root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &A);
  E.Refresh = XInternAtom(C.Dpy, "_OXC_ENVIRONMENT_REFRESH", False);
  XEvent M{};
  M.xclient.type = ClientMessage;
  M.xclient.window = E.Own;
  M.xclient.message_type = E.Refresh;
  M.xclient.format = 32;
  // No event mask: the event goes to the window's creator, us.
  XSendEvent(C.Dpy, E.Own, False, NoEventMask, &M);
  XFlush(C.Dpy);
}

Boolean X11HandleEnvironmentEvent(const XEvent& Event) {
  TX11Connection& C = X11();
  TEnvironment& E = Env();
  if (!E.Started || !C.Dpy || C.Lost) return false;
  if (E.RandR && Event.type == E.RandREventBase + RRScreenChangeNotify) {
    // Xlib's idea of the screen's size follows the event, turned as the screen is.
    XEvent Copy = Event;
    XRRUpdateConfiguration(&Copy);
    C.RootWidth = DisplayWidth(C.Dpy, C.Screen);
    C.RootHeight = DisplayHeight(C.Dpy, C.Screen);
    RefreshMonitors();
    return true;
  }
  if (E.RandR && Event.type == E.RandREventBase + RRNotify) {
    RefreshMonitors();
    return true;
  }
  switch (Event.type) {
    case PropertyNotify: {
      const XPropertyEvent& P = Event.xproperty;
      if (P.window == E.SettingsOwner && E.SettingsOwner != None) {
        if (P.atom != C.Atoms._XSETTINGS_SETTINGS) return false;
        RefreshSettings();
        return true;
      }
      if (P.window != C.Root) return false;
      // A new settings owner that said nothing, and monitors defined by a client (which the
      // server announces to nobody), are found here, at the cost of two round trips.
      const Boolean OwnerChanged = XGetSelectionOwner(C.Dpy, C.Atoms._XSETTINGS_Sn) != E.SettingsOwner;
      if (OwnerChanged || P.atom == C.Atoms.RESOURCE_MANAGER) RefreshSettings();
      RefreshMonitors();
      // The core and the manager's side may want the root's other properties too.
      return P.atom == C.Atoms.RESOURCE_MANAGER || P.atom == C.Atoms._NET_WORKAREA ||
             P.atom == C.Atoms._NET_CURRENT_DESKTOP;
    }
    case ClientMessage: {
      const XClientMessageEvent& M = Event.xclient;
      if (M.window == E.Own && E.Own != None && M.message_type == E.Refresh) {
        RefreshSettings();
        RefreshMonitors();
        return true;
      }
      if (M.window != C.Root || M.message_type != E.Manager || M.format != 32 ||
          Atom(M.data.l[1]) != C.Atoms._XSETTINGS_Sn)
        return false;
      RefreshSettings();
      return true;
    }
    case DestroyNotify:
      if (E.SettingsOwner == None || Event.xdestroywindow.window != E.SettingsOwner) return false;
      E.SettingsOwner = None;
      RefreshSettings();
      return false;  // the core looks at windows that go too
    default:
      return false;
  }
}

}  // namespace win_detail
