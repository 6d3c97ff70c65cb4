// Inside the window system: the window objects that handles name, the registered classes, the
// message queue of each thread and the tables that hold them. Only platform/win includes this;
// the rest of the program sees handles and the routines of Messages.h.
//
// Locks: the table lock (TWindowSystem::Lock) guards the tables and the fields of windows and
// classes; each queue's lock guards that queue. The table lock is taken before a queue's lock,
// never after, and no lock is held while a window procedure, a timer procedure or a queued call
// runs. The raster stand-in's table lock may be taken with the window table lock held (a window
// object that goes deletes its region), never the other way round.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/GdiObjects.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/Windows.h"

namespace win_detail {

struct TThreadQueue;
// What the raster stand-in's stopgaps record for a window (GdiLayered.cpp).
struct TGdiWindowRecord;
// A shown top-level window's native side (WindowBackend.h).
struct TPeer;

struct TWindowClass {
  UnicodeString Name;
  WNDCLASSW Record;  // as registered; lpszClassName points at Name
  ATOM Atom = 0;
  Integer Windows = 0;  // live windows of the class: they keep it registered
};

// An in-process window. Child windows live inside their top-level window: the parent keeps
// them in z-order (first is topmost); the top-level windows are in the tables' own z-order.
// Visibility and the enabled state are the WS_VISIBLE and WS_DISABLED bits of Style.
struct TWindowObject {
  HWND Handle = nullptr;
  std::shared_ptr<TWindowClass> Class;
  std::shared_ptr<TThreadQueue> Queue;  // the owner thread's
  Cardinal ThreadId = 0;
  WNDPROC Proc = nullptr;
  HWND Parent = nullptr;  // of a child window (WS_CHILD)
  HWND Owner = nullptr;   // of an owned top-level window
  std::vector<HWND> Children;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  LONG_PTR Id = 0;
  LONG_PTR UserData = 0;
  HINSTANCE Instance = nullptr;
  UnicodeString Text;
  Boolean MessageOnly = false;
  Boolean Destroying = false;
  // Made on first use; it owns the window region, so the region goes with the window object.
  std::shared_ptr<TGdiWindowRecord> GdiRecord;
  // The window rectangle in the parent's client coordinates (the screen's for a top-level
  // window), and the client rectangle in the window's own coordinates, as WM_NCCALCSIZE left it.
  RECT Bounds;
  RECT Client;
  // Placement: the rectangle the window has when neither maximised nor minimised.
  Boolean Zoomed = false;
  Boolean Iconic = false;
  Boolean RestoreToMaximized = false;
  RECT NormalBounds;
  // The popup kind (SetWindowTypeHint), and the track sizes WM_GETMINMAXINFO last gave a
  // top-level window (0: no limit), both for its peer.
  TWindowTypeHint TypeHint = TWindowTypeHint::None;
  POINT MinTrack{0, 0};
  POINT MaxTrack{0, 0};
  // The paint state: the update region in client coordinates, whether WM_ERASEBKGND and
  // WM_NCPAINT are owed, a paint asked for without a region, and WM_SETREDRAW's switch.
  gdi_detail::TRegion Update;
  Boolean ErasePending = false;
  Boolean FramePending = false;
  Boolean InternalPaint = false;
  // Offered a WM_PAINT at the last look and not validated since: the next look lets the timers
  // have their turn before offering it again.
  Boolean PaintOffered = false;
  Boolean RedrawOff = false;
  // Layered attributes of SetLayeredWindowAttributes.
  Byte LayeredAlpha = 255;
  DWORD LayeredFlags = 0;
  // A top-level window's surface (32-bit premultiplied, the window rectangle's size), made on
  // first use; its region drawn since the last present, in surface coordinates; and its peer
  // while it is shown.
  std::shared_ptr<gdi_detail::TGdiBitmap> Surface;
  gdi_detail::TRegion Dirty;
  std::shared_ptr<TPeer> Peer;
  // Of a top-level window: the child that had the focus when the window was last deactivated.
  HWND LastFocus = nullptr;
  // A top-level window's DPI as WM_DPICHANGED last told it (0 until its first move or size:
  // then its monitor's), and whether that message is being sent to it now (Monitors.cpp).
  UINT Dpi = 0;
  Boolean InDpiChange = false;
  // The frame of ours (WindowFrame.h): drawn active (WM_NCACTIVATE) or not, light or dark (the
  // DWM attribute), the corner preference as recorded, and the caption button being tracked
  // (HTNOWHERE: none) with whether the pointer is over it.
  Boolean FrameActive = false;
  Boolean FrameDark = false;
  DWORD FrameCorners = 0;
  LRESULT FrameButton = 0;
  Boolean FrameButtonPressed = false;
};
using TWindowRef = std::shared_ptr<TWindowObject>;

// A message sent from one thread to a window of another. The sender waits on its own queue
// until Done, which is guarded by the sender queue's lock.
struct TSentMessage {
  HWND Wnd = nullptr;
  UINT Msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<TThreadQueue> Sender;
  LRESULT Result = 0;
  Boolean Done = false;
};
using TSentRef = std::shared_ptr<TSentMessage>;

struct TTimer {
  HWND Wnd = nullptr;  // nullptr for a thread timer
  UINT_PTR Id = 0;
  UINT Period = 0;
  TIMERPROC Proc = nullptr;
  UInt64 Due = 0;        // on the replaceable clock's tick count
  Boolean Seen = false;  // was due when the thread last looked at its queue
};

// What a device (or an injected record) tells the window core; the back ends make them.
enum class TDeviceKind : uint8_t { Move, Button, Wheel, Key, FocusOut, FocusIn };
enum class TMouseButton : uint8_t { Left, Right, Middle };
struct TDeviceEvent {
  TDeviceKind Kind = TDeviceKind::Move;
  POINT Point;  // on the screen: of Move, Button and Wheel
  TMouseButton Button = TMouseButton::Left;
  Boolean Down = false;        // Button and Key
  Integer Delta = 0;           // Wheel
  Boolean Horizontal = false;  // Wheel
  UINT Key = 0;                // Key: the virtual key (VK_PACKET for a character alone)
  UINT Scan = 0;
  Boolean Extended = false;
  UINT Repeat = 1;
  char16_t Char = 0;  // what the key types, 0 when the layout decides
  Boolean Dead = false;
  DWORD Time = 0;  // set when the event arrives, from the replaceable clock
};

// Limits that keep one queue from taking unbounded memory.
inline constexpr size_t MaxPostedMessages = 10000;
inline constexpr size_t MaxTimers = 10000;

struct TThreadQueue {
  explicit TThreadQueue(Cardinal AThreadId);
  ~TThreadQueue();
  TThreadQueue(const TThreadQueue&) = delete;
  TThreadQueue& operator=(const TThreadQueue&) = delete;

  // Wakes the owner thread from its wait; with Lock held, so that a wake is never lost between
  // the owner's check and its wait.
  void Wake();

  const Cardinal ThreadId;
  HANDLE WakeEvent = nullptr;  // manual reset; the owner resets it (with Lock held) before it waits
  std::mutex Lock;
  std::deque<MSG> Posted;
  std::deque<TSentRef> Sent;  // waiting to be handled here
  std::vector<TTimer> Timers;
  Boolean QuitPending = false;
  Integer QuitCode = 0;
  DWORD Changes = 0;            // QS_ bits of what arrived since the owner last looked at the queue
  Boolean SyncPending = false;  // the main thread's: calls were queued for it
  // A window of the thread may need WM_PAINT, or a top-level window of it has drawn and not
  // presented: the next look finds out which (Painting.cpp).
  Boolean PaintPending = false;
  Boolean PresentPending = false;
  // The back end has something to read (the main thread's queue only): the next look reads it
  // before it hands out a message (WakeForSystem).
  Boolean SystemPending = false;
  // Device events not yet turned into messages (the main thread's queue only), and the input
  // messages they made, waiting to be taken.
  std::deque<TDeviceEvent> Input;
  std::deque<MSG> InputReady;
  Boolean Closed = false;    // the thread has ended
  UINT_PTR LastTimerId = 0;  // of the thread timers
};
using TQueueRef = std::shared_ptr<TThreadQueue>;

// The handle of the desktop window (GetDesktopWindow): window keys start above it, so no window
// of the table has it.
inline constexpr NativeUInt DesktopWindowKey = 0x10000;

// Who gets input, and the state of the devices (guarded by the table lock).
struct TInputState {
  POINT Cursor;
  Byte Keys[256] = {};  // 0x80 down, 0x01 toggled
  HWND Capture = nullptr;
  HWND Focus = nullptr;
  HWND Told = nullptr;  // the window that got WM_SETFOCUS and no WM_KILLFOCUS since
  HWND Active = nullptr;
  HWND ActiveBeforeOut = nullptr;  // when another program took the focus
  Boolean AppActive = false;
  // The last press, for double clicks.
  UINT PressMsg = 0;
  HWND PressWnd = nullptr;
  DWORD PressTime = 0;
  POINT PressPoint;
  // The characters the back end attached to key-down messages, for TranslateMessage.
  struct TKeyChar {
    HWND Wnd;
    LPARAM lParam;
    DWORD Time;
    char16_t Char;
    Boolean Dead;
  };
  std::deque<TKeyChar> Chars;
};

struct TWindowSystem {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TWindowRef> Windows;
  std::unordered_map<UnicodeString, std::shared_ptr<TWindowClass>> Classes;  // by folded name
  std::unordered_map<Cardinal, TQueueRef> Queues;                            // by thread id
  std::vector<HWND> TopLevels;  // z-order, topmost first; message-only windows are not in it
  Integer Cascade = 0;          // of the windows placed at CW_USEDEFAULT
  TQueueRef MainQueue;
  NativeUInt LastHandle = DesktopWindowKey;  // grows before each use
  ATOM LastAtom = 0xC000;
  TInputState Input;
};

// The tables; never destroyed, since threads may still end while the process ends.
TWindowSystem& Tables();
// The calling thread's queue, made on first use.
TQueueRef CurrentQueue();
// The main thread's queue, taken under the table lock; nullptr while no thread is the main one.
TQueueRef MainThreadQueue();
// The window a handle names, or nullptr; with the table lock held.
TWindowRef FindWindowLocked(TWindowSystem& S, HWND Wnd);
// Lets the sender of a message go on with a result; once only.
void CompleteSent(TSentMessage& Sent, LRESULT Result);
// Drops what a queue holds for a window that has left the table: its posted messages and
// timers; the threads that wait on messages sent to it go on with 0.
void PurgeWindowMessages(TThreadQueue& Queue, HWND Wnd);
// The window and its descendants, for the window filter of the retrieval routines; with the
// table lock held.
void CollectFamilyLocked(TWindowSystem& S, HWND Wnd, std::vector<HWND>& Family);
// Takes every window of the tables out without a message (module end, or the end of the
// owning thread when Thread is not 0).
void ForgetWindows(Cardinal Thread);

// ---------------------------------------------------------------------------------------------
// The window core's shared steps (WindowGeometry.cpp, Painting.cpp).

// The window a handle names when it is the calling thread's; else nullptr with
// ERROR_INVALID_WINDOW_HANDLE or ERROR_ACCESS_DENIED. Takes the table lock.
TWindowRef OwnWindow(HWND Wnd);
// With the table lock held: the top-level window of a window (itself for one), and where its
// window rectangle and client rectangle lie on that top-level window's surface.
TWindowRef TopLevelLocked(TWindowSystem& S, const TWindowRef& W);
POINT SurfaceOriginLocked(TWindowSystem& S, const TWindowRef& W);
// Whether the window and each of its ancestors is shown, and none has its redraw switched off.
Boolean IsDrawableLocked(TWindowSystem& S, const TWindowRef& W);
Boolean IsVisibleLocked(TWindowSystem& S, const TWindowRef& W);
// What drawing in the window may touch on its top-level surface (surface coordinates): its
// client area (or its whole window rectangle), within its ancestors' client areas and window
// regions, without the siblings above it where it or an ancestor has WS_CLIPSIBLINGS and without
// its children where it has WS_CLIPCHILDREN (or ClipChildren asks). Empty when not drawable.
gdi_detail::TRegion VisibleRegionLocked(TWindowSystem& S, const TWindowRef& W, Boolean WholeWindow,
                                        Boolean ClipChildren, Boolean ClipSiblings);
// The window's surface as the top-level window's size needs it, made or remade (cleared) when
// it differs; nullptr when memory ran out.
std::shared_ptr<gdi_detail::TGdiBitmap> SurfaceLocked(TWindowSystem& S, const TWindowRef& TopLevel);
// Adds Area (client coordinates) to the update region of the window (RDW_VALIDATE: takes it
// away), with the RDW_ERASE, RDW_FRAME and RDW_INTERNALPAINT marks (RDW_NOERASE, RDW_NOFRAME and
// RDW_NOINTERNALPAINT clear them). The children it covers follow with RDW_ALLCHILDREN, never
// with RDW_NOCHILDREN, and otherwise down to the first window with WS_CLIPCHILDREN. Nothing is
// added to a window that is not drawable.
void InvalidateLocked(TWindowSystem& S, const TWindowRef& W, const gdi_detail::TRegion& Area, UINT Flags);
// The window region (window coordinates) of SetWindowRgn, if any, and the bits
// UpdateLayeredWindow last gave (nullptr without); with the table lock held (GdiLayered.cpp).
std::optional<gdi_detail::TRegion> WindowShapeLocked(const TWindowObject& W);
const TLayeredWindowRecord* LayeredBitsLocked(const TWindowObject& W);
// The client rectangle at 0, 0 and the window rectangle in client coordinates.
RECT ClientAreaOf(const TWindowObject& W);
RECT WindowAreaOf(const TWindowObject& W);
// Marks a top-level window's surface drawn in Area (surface coordinates): the next look presents it.
void MarkDirtyLocked(TWindowSystem& S, const TWindowRef& TopLevel, const gdi_detail::TRegion& Area);
// Brings the peers in line with the top-level windows after a change of the tree or of a
// window's place, size, visibility or style; no lock held.
void SyncPeers();
// Drops what the window core keeps for a window that goes: its peer.
void ReleaseWindowCore(const TWindowRef& W);
// The drop target registered on a window that goes is released (DragDrop.cpp); no lock held.
void ForgetDropTarget(HWND Wnd);
// The peer of a window's top-level window while it is shown, else nullptr; takes the table lock.
std::shared_ptr<TPeer> PeerOfWindow(HWND Wnd);
// The system moves or sizes the top-level window of Wnd for the user, from a left press at Screen
// on its caption (HTCAPTION) or border (HTLEFT .. HTBOTTOMRIGHT): the back end hands the move to
// the window manager and the window hears WM_ENTERSIZEMOVE, or the back end answers "not taken"
// (False). No lock held.
Boolean StartSystemMoveSize(HWND Wnd, Integer HitCode, POINT Screen);
// The window manager let go of the move or size it took: the left button, whose release the
// manager had, counts as up again, and WM_EXITSIZEMOVE is posted to the window. Any thread.
void EndSystemMoveSize(HWND Wnd);
// The defaults of the paint messages (WM_SETREDRAW, WM_ERASEBKGND, WM_PAINT, WM_NCPAINT,
// WM_PRINT, WM_PRINTCLIENT) for DefWindowProcW.
LRESULT DefaultPaintMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A window's DC for GetDCEx (the screen's is the raster stand-in's), and its giving back.
HDC WindowDC(HWND Wnd, HRGN Clip, DWORD Flags);
Integer ReleaseWindowDC(HWND Wnd, HDC DC);
// RedrawWindow's acting part.
Boolean RedrawWindowCore(HWND Wnd, const RECT* Update, HRGN UpdateRgn, UINT Flags);
// Whether some top-level window has a peer; writes the composed screen into Screen when so, or
// when the back end's screen shows more than our windows.
Boolean ComposeScreen(gdi_detail::TGdiBitmap& Screen);
// The look's paint and present steps (Painting.cpp), with no lock held: presents the dirty
// regions of the thread's top-level windows; finds the window of the filter that gets WM_PAINT.
void PresentPendingWindows(const TQueueRef& Queue);
Boolean FindPaintWindow(const TQueueRef& Queue, const std::vector<HWND>* Family, HWND& Wnd, Boolean Removing,
                        Boolean& Deferred);

// ---------------------------------------------------------------------------------------------
// Input (Input.cpp, Focus.cpp).

// Checks an event and queues it for the main thread, from any thread: unknown keys and buttons
// are dropped, points held to +-32767, wheel deltas to 16 bits, repeat counts to 1 .. 65535; a
// move after a move replaces it.
void PostDeviceEvent(TDeviceEvent Event);
// From any thread: the back end has events to read; the main thread's next look lets it read them.
void WakeForSystem();
// The back end has lost its display: the display-lost handler runs (Messages.h), on the main
// thread, at a look.
void CallDisplayLostHandler();
// The look's input step: turns the next device event of the queue into its message (or into
// nothing); no lock held.
void TakeDeviceEvent(const TQueueRef& Queue);
// The pointer's place, readable without a lock.
POINT CursorPoint();
// Records the point and time of a retrieved message for GetMessagePos and GetMessageTime.
void NoteRetrieved(const MSG& Msg);
// The defaults of input messages for DefWindowProcW; False when the message is not one of them.
Boolean DefaultInputMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result);
// A window that was hidden or disabled loses capture and focus (and, a top-level window,
// activation), with their messages; one that goes (Gone) loses them without a message. The
// window's descendants count as the window.
void WindowLosesInput(HWND Wnd, Boolean Gone);
// Activation moves to the top-level window Wnd (nullptr: none), How being WA_ACTIVE or
// WA_CLICKACTIVE; the process takes the focus back from another program when it had lost it.
void ActivateWindow(HWND Wnd, Word How);
// Another program takes the focus (False) or gives it back (True).
void ApplicationFocus(Boolean Gained);

}  // namespace win_detail
