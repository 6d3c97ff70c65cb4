// Inside the X11 back end: the one connection of the process, the peers that stand for shown
// top-level windows, the error trap, and the hooks by which the connection core hands the window
// manager's and the desktop's events to the modules that handle them (X11Manage.cpp,
// X11Environment.cpp). Only this folder's sources include this header: it is the one place where
// Xlib's names meet the window core's.
//
// Threads: every Xlib call is made on the main thread. A watcher thread only polls the
// connection's descriptor and wakes the main queue; the main thread reads the events at each
// look of its queue, so nested loops (modal, menu, move, drag) read them in order.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

// The window core's headers come before Xlib's, whose macros (None, Bool, Status, True, False)
// would otherwise rewrite names in them; this folder's sources include this header first.
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Monitors.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

namespace win_detail {
// Xlib's event names FocusIn and FocusOut are macros: the device events' names are taken here,
// before they are defined.
inline constexpr TDeviceKind X11FocusInEvent = TDeviceKind::FocusIn;
inline constexpr TDeviceKind X11FocusOutEvent = TDeviceKind::FocusOut;
}  // namespace win_detail

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace win_detail {

// The atoms the back end names, interned once at connection time.
struct TX11Atoms {
  Atom WM_PROTOCOLS = None;
  Atom WM_DELETE_WINDOW = None;
  Atom WM_TAKE_FOCUS = None;
  Atom WM_STATE = None;
  Atom WM_CHANGE_STATE = None;
  Atom UTF8_STRING = None;
  Atom _NET_WM_PING = None;
  Atom _NET_WM_NAME = None;
  Atom _NET_WM_PID = None;
  Atom _NET_WM_USER_TIME = None;
  Atom _NET_WM_WINDOW_TYPE = None;
  Atom _NET_WM_WINDOW_TYPE_NORMAL = None;
  Atom _NET_WM_WINDOW_TYPE_DIALOG = None;
  Atom _NET_WM_WINDOW_TYPE_UTILITY = None;
  Atom _NET_WM_WINDOW_TYPE_POPUP_MENU = None;
  Atom _NET_WM_WINDOW_TYPE_DROPDOWN_MENU = None;
  Atom _NET_WM_WINDOW_TYPE_TOOLTIP = None;
  Atom _NET_WM_WINDOW_TYPE_COMBO = None;
  Atom _NET_WM_WINDOW_TYPE_DND = None;
  Atom _NET_WM_STATE = None;
  Atom _NET_WM_STATE_ABOVE = None;
  Atom _NET_WM_STATE_SKIP_TASKBAR = None;
  Atom _NET_WM_STATE_SKIP_PAGER = None;
  Atom _NET_WM_STATE_MODAL = None;
  Atom _NET_WM_STATE_MAXIMIZED_VERT = None;
  Atom _NET_WM_STATE_MAXIMIZED_HORZ = None;
  Atom _NET_WM_STATE_HIDDEN = None;
  Atom _NET_WM_MOVERESIZE = None;
  Atom _NET_ACTIVE_WINDOW = None;
  Atom _NET_SUPPORTED = None;
  Atom _NET_SUPPORTING_WM_CHECK = None;
  Atom _NET_WORKAREA = None;
  Atom _NET_CURRENT_DESKTOP = None;
  Atom _MOTIF_WM_HINTS = None;
  Atom _NET_WM_CM_Sn = None;  // of our screen
  Atom _XSETTINGS_Sn = None;  // of our screen
  Atom _XSETTINGS_SETTINGS = None;
  Atom RESOURCE_MANAGER = None;
  Atom MANAGER = None;
};

// The process's one connection. Display is nullptr when none is open or the connection was
// lost; after a loss no Xlib call is made at all.
struct TX11Connection {
  Display* Dpy = nullptr;
  int Screen = 0;
  Window Root = None;
  Integer RootWidth = 0;
  Integer RootHeight = 0;
  // The 32-bit ARGB visual (checked with Render to carry alpha) and its colormap; every
  // top-level window is made with them.
  Visual* ArgbVisual = nullptr;
  Colormap ArgbColormap = None;
  Integer Depth = 32;
  TX11Atoms Atoms;
  Boolean Lost = false;
  // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK names a live window) and what its
  // _NET_SUPPORTED lists; whether a compositing manager owns _NET_WM_CM_S<screen>.
  Boolean ManagerRuns = false;
  std::vector<Atom> Supported;
  Boolean Compositing = false;
  // MIT-SHM for presenting, when the server is local and offers it; the Shape extension.
  Boolean Shm = false;
  Boolean ShmAvailable = false;
  Boolean ShapeExtension = false;
  // The input method (XOpenIM), when one opens; each peer has its own context.
  XIM InputMethod = nullptr;
  // The server time of the last user event (_NET_WM_USER_TIME, _NET_ACTIVE_WINDOW).
  Time LastUserTime = CurrentTime;

  Boolean Supports(Atom A) const;
};

// The connection (UI thread only).
TX11Connection& X11();

// WS_CAPTION: the bits of a captioned window's style.
inline constexpr DWORD X11CaptionStyle = 0x00C00000u;
// A popup (WS_POPUP without a caption) is an override-redirect window: no manager places it.
inline Boolean X11IsPopup(const TPeerState& State) {
  return (State.Style & WS_POPUP) && (State.Style & X11CaptionStyle) != X11CaptionStyle;
}

inline Boolean X11SameRect(const RECT& A, const RECT& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// A shown top-level window's X window.
struct TX11Peer : TPeer {
  Window Xid = None;
  // The bounds we last asked for: a ConfigureNotify that reports them is our own echo.
  RECT Configured{};
  // The bounds of the configure requests the server has not echoed yet, oldest first.
  std::vector<RECT> Requested;
  // The window the manager reparented ours into (None: the root).
  Window Parent = None;
  Boolean Mapped = false;
  Boolean OverrideRedirect = false;
  // What the window manager last told us of the window (managed windows only).
  Boolean ManagerMaximized = false;
  Boolean ManagerHidden = false;
  // The input context of the input method for this window, when one is open.
  XIC Context = nullptr;
  // The last surface presented (kept for a present of the whole at a new alpha), and a layered
  // window's own bits (UpdateLayeredWindow), shown in place of the surface.
  std::shared_ptr<gdi_detail::TGdiBitmap> Surface;
  Boolean ShowsBits = false;
  TBytes Bits;
  Integer BitsWidth = 0;
  Integer BitsHeight = 0;
  Byte BitsAlpha = 255;
  Boolean PerPixel = false;
  Boolean Shaped = false;
  // The shared-memory image of the window's size (X11Backend.cpp), made on first present.
  struct TShm;
  std::unique_ptr<TShm> Shm;
  ~TX11Peer() override;
};

// The peer of an X window of ours, or nullptr (a window destroyed meanwhile, or not ours).
TX11Peer* X11PeerOf(Window Xid);
// Every peer there is.
std::vector<TX11Peer*> X11Peers();

// Traps the protocol errors of the requests made while it lives: on its end the requests are
// synchronised (XSync) and the first error caught is kept; Failed() syncs at once and tells.
// Errors are logged at debug level and never end the program.
class TX11ErrorTrap {
 public:
  TX11ErrorTrap();
  ~TX11ErrorTrap();
  TX11ErrorTrap(const TX11ErrorTrap&) = delete;
  TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;
  // Syncs, and whether an error came since the trap was set; the code of the first.
  Boolean Failed();
  int ErrorCode() const { return FCode; }

 private:
  int FCode = 0;
  TX11ErrorTrap* FOuter = nullptr;
  Boolean FSynced = false;
  friend int X11TrapError(int Code);
};
int X11TrapError(int Code);

// An atom the back end keeps, by its name, and where it goes.
struct TX11AtomName {
  const char* Name;
  Atom* Into;
};
// Interns all the names in one round trip, each into its place.
void X11InternAtoms(Display* Dpy, std::span<const TX11AtomName> Names);

// A message of the back end's log: debug messages only when OXC_X11_DEBUG is set.
void X11Log(const std::string& Message);
void X11Debug(const std::string& Message);

// ---------------------------------------------------------------------------------------------
// The core's events (X11Events.cpp): the input method and keyboard opened at connection time,
// and every event there is read and handed on, at a look of the main thread.
void X11InitInput();
void X11ReadEvents();
// A property of the root changed (a manager may have come or gone); a compositing manager may
// have come or gone (X11Backend.cpp).
void X11RootPropertyChanged(Atom A);
void X11CompositingMayHaveChanged();

// ---------------------------------------------------------------------------------------------
// Hooks into the window manager's side (X11Manage.cpp).

// After the peer is made (Old nullptr, before it is mapped) and on every update: the hints,
// types, states and protocols of a managed window, or what an override-redirect popup shows.
void X11ApplyManagerState(TX11Peer& Peer, const TPeerState* Old, const TPeerState& New);
// ClientMessage (WM_PROTOCOLS), PropertyNotify of _NET_WM_STATE, and crossing events while the
// manager moves a window; true when the event was taken.
Boolean X11HandleManagerEvent(const XEvent& E);
// The back-end calls the manager's side answers, with no lock held: a move or size handed to the
// manager (false: not taken), bringing a window to the front, the pointer grab that follows
// capture (Holder nullptr: capture went), and a peer that goes.
Boolean X11StartMoveSize(TX11Peer& Peer, Integer HitCode, POINT Screen);
void X11Foreground(TX11Peer& Peer);
void X11CaptureChanged(TX11Peer* Holder);
void X11ForgetManaged(TX11Peer& Peer);

// Hooks into the desktop's side (X11Environment.cpp): the settings record and the monitor list
// filled at connection time, and refreshed on their events (true when taken).
void X11InitEnvironment();
Boolean X11HandleEnvironmentEvent(const XEvent& E);

// ---------------------------------------------------------------------------------------------
// Selections (X11Selections.cpp): the clipboard, PRIMARY and the transfers XDND makes through
// XdndSelection.

// At connection time: the hidden window of ours that owns selections and receives conversions,
// and XFixes' selection events.
void X11InitSelections();
// SelectionRequest, SelectionClear, SelectionNotify, the PropertyNotify of transfers in pieces,
// XFixes' owner changes; true when taken.
Boolean X11HandleSelectionEvent(const XEvent& E);
// The atom of a name, interned once and kept; its name ("" for None or an unknown atom).
Atom X11Atom(const char* Name);
std::string X11AtomName(Atom A);
// Reads the selection converted to the target (at the server time When) into Data, with its
// type; INCR transfers are assembled. Waits at most TimeoutMs, handling only selection events
// meanwhile (the other events stay queued in order). False, keeping nothing, on a time-out, a
// refusal, a property of the wrong type or format, more than MaxTransferBytes, or an owner that
// went away.
Boolean X11ConvertSelection(Atom Selection, Atom Target, Time When, TBytes& Data, Atom& Type,
                            Integer TimeoutMs = 2000);
// What an owner of a selection offers: its targets (TARGETS, TIMESTAMP and MULTIPLE are
// answered by the server itself), the bytes of one (with their type and format, 8, 16 or 32),
// and what to do when another client takes the selection.
struct TX11SelectionSource {
  std::vector<Atom> Targets;
  std::function<Boolean(Atom Target, TBytes& Data, Atom& Type, int& Format)> Provide;
  std::function<void()> Lost;
};
// Owns the selection from the server time When, answering requests from Source, with INCR for
// large data; false when the server did not give it.
Boolean X11OwnSelection(Atom Selection, Time When, TX11SelectionSource Source);
// Gives it up, when ours.
void X11DisownSelection(Atom Selection);
// The window of ours that owns selections and receives conversions.
Window X11SelectionWindow();
// At each look of the main thread: the calls other threads handed over, and the transfers in
// pieces whose requestor went quiet.
void X11SelectionsLook();
// The back end's clipboard and primary-selection calls (WindowBackend.h), from any thread.
void X11ClipboardChanged(const std::vector<Cardinal>& Formats);
Boolean X11OutsideClipboardFormats(std::vector<Cardinal>& Formats);
Boolean X11OutsideClipboardData(Cardinal Format, TBytes& Block);
void X11ClipboardEnd();
void X11SetPrimaryText(const UnicodeString* Text);
Boolean X11PrimaryText(UnicodeString& Text);

// ---------------------------------------------------------------------------------------------
// XDND (X11Dnd.cpp): every top-level peer is a drop target for other programs, and drags of ours
// go out to theirs.

void X11InitDnd();
// After a peer is made, before it is mapped: XdndAware on it.
void X11DndPeerMade(TX11Peer& Peer);
// The Xdnd client messages; true when taken.
Boolean X11HandleDndEvent(const XEvent& E);
// The back end's drag-out calls (WindowBackend.h).
Boolean X11DndBegin(IDataObject* Data, DWORD Allowed);
DWORD X11DndMove(POINT Screen, DWORD KeyState);
DWORD X11DndDrop(POINT Screen, DWORD KeyState);
void X11DndEnd();
// The cursor our windows show now: a drag outside them shows it too.
void X11DndCursorShown(Cursor Shown);

}  // namespace win_detail
