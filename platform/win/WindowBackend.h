// Inside the window system: the back-end interface. Only top-level windows are native: while one
// is shown it has a peer, which the back end makes, places, stacks, titles and shows, and into
// which the window core presents the parts of the window's surface that were drawn. Child windows
// have no peer; they draw into their top-level window's surface.
//
// The window core calls a back end with the window table lock held, so a back end never calls
// a window routine from these calls. What the back end hears from the system (exposed, moved
// or sized, asked to close) it posts to the owner thread's queue through the routines of
// Messages.h, from any thread.
//
// One back end serves the process, chosen at start-up: the headless one when OXC_BACKEND is
// "headless" (the test programs set it) or when no display opens, else the X11 one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/GdiObjects.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/Windows.h"

namespace win_detail {

// What a peer shows of its window; the window core fills it in before each call.
struct TPeerState {
  HWND Wnd = nullptr;
  RECT Bounds;  // on the screen
  DWORD Style = 0;
  DWORD ExStyle = 0;  // WS_EX_TOPMOST, WS_EX_TOOLWINDOW, WS_EX_APPWINDOW, WS_EX_NOACTIVATE, WS_EX_LAYERED
  HWND Owner = nullptr;
  UnicodeString Title;
  Byte Alpha = 255;  // the layered alpha (LWA_ALPHA), 255 otherwise
  // The window region (window coordinates), when there is one.
  std::optional<gdi_detail::TRegion> Shape;
  Boolean Iconic = false;
  Boolean Zoomed = false;
  // An owned window whose owner is disabled: the owner waits for it, as for a modal dialog.
  Boolean Modal = false;
  // What kind of popup the window is (SetWindowTypeHint), for the desktop's effects.
  TWindowTypeHint TypeHint = TWindowTypeHint::None;
  // The smallest and largest size WM_GETMINMAXINFO last allowed; 0 where it set no limit.
  POINT MinTrack{0, 0};
  POINT MaxTrack{0, 0};
};

// A back end's window. The back end derives its own.
struct TPeer {
  virtual ~TPeer() = default;
  TPeerState State;
};

class TWindowBackend {
 public:
  virtual ~TWindowBackend() = default;
  virtual const char* Name() const = 0;
  // A peer of a window that is shown for the first time, mapped; nullptr when the back end
  // cannot make one (the window is then shown nowhere).
  virtual std::shared_ptr<TPeer> Create(const TPeerState& State) = 0;
  // Unmaps and forgets the peer.
  virtual void Destroy(TPeer& Peer) = 0;
  // The state changed: place, size, styles, title, alpha or shape.
  virtual void Update(TPeer& Peer, const TPeerState& State) = 0;
  // The peers in z-order, topmost first (the topmost band first, owned windows above their owners).
  virtual void Restack(const std::vector<TPeer*>& TopFirst) = 0;
  // Shows Dirty (surface coordinates) of the window's surface. The surface is shared: a back end
  // that shows it in place may keep it.
  virtual void Present(TPeer& Peer, const std::shared_ptr<gdi_detail::TGdiBitmap>& Surface,
                       const gdi_detail::TRegion& Dirty) = 0;
  // A layered window's own premultiplied bits (UpdateLayeredWindow), Width by Height, top-down,
  // shown in place of its surface at the constant Alpha, with their own alpha when PerPixel.
  virtual void ShowBits(TPeer& Peer, const TBytes& Bits, Integer Width, Integer Height, Byte Alpha,
                        Boolean PerPixel) = 0;
  // Writes what the screen shows into Screen (the screen's size), the desktop first, then the
  // shown peers bottom to top.
  virtual void Compose(gdi_detail::TGdiBitmap& Screen) = 0;
  // Shows the cursor (an icon object of the raster stand-in) for the pointer; nullptr: none.
  virtual void ShowPointer(HCURSOR Cursor) = 0;

  // The main thread looks at its queue: the back end reads what the system has sent since. Called
  // without the table lock, at the top of every look, so a back end may post, queue device events
  // and invalidate from here.
  virtual void Look() {}
  // Whether the screen shows more than our windows (other programs, a desktop): then the screen
  // DC is composed at every read, with a window of ours shown or not.
  virtual Boolean ComposesDesktop() const { return false; }
  // Where the pointer is as the system knows it, for GetCursorPos (called without the table
  // lock); false leaves the window core's own point.
  virtual Boolean PointerPosition(POINT& Point) {
    (void)Point;
    return false;
  }

  // The calls below come with no lock held, from the owner thread of the peer's window.

  // The user pressed the left button at Screen on the window's caption (HTCAPTION) or border
  // (HTLEFT .. HTBOTTOMRIGHT) and the window's default asks to move or size it. True when the
  // system's window manager takes the move over: the window core then sends WM_ENTERSIZEMOVE,
  // the back end reports the manager's moves as they come and posts WM_EXITSIZEMOVE when the
  // manager lets go. False: not taken, the window core's own loop has it.
  virtual Boolean StartMoveSize(TPeer& Peer, Integer HitCode, POINT Screen) {
    (void)Peer;
    (void)HitCode;
    (void)Screen;
    return false;
  }
  // SetForegroundWindow activated the window: the system brings it to the front and gives it the
  // keyboard.
  virtual void Foreground(TPeer& Peer) { (void)Peer; }
  // Capture moved to a window of Holder's top-level window, or went (nullptr). While a popup
  // holds capture, a back end makes presses outside the process's windows arrive at it.
  virtual void CaptureChanged(TPeer* Holder) { (void)Holder; }

  // The clipboard and the primary selection (Clipboard.cpp). These come from any thread with no
  // lock held; a back end that speaks to its system on the main thread hands them there.
  //
  // Our clipboard's content changed (CloseClipboard after a change): the back end takes the
  // system's clipboard for the formats there are now, and reads a format's data from the
  // in-process store when another program asks for it.
  virtual void ClipboardChanged(const std::vector<Cardinal>& Formats) { (void)Formats; }
  // The formats another program's clipboard offers; false when no other program owns it.
  virtual Boolean OutsideClipboardFormats(std::vector<Cardinal>& Formats) {
    (void)Formats;
    return false;
  }
  // The other program's data of the format as the format's block content, waiting a bounded
  // time; false: no data.
  virtual Boolean OutsideClipboardData(Cardinal Format, TBytes& Block) {
    (void)Format;
    (void)Block;
    return false;
  }
  // The program ends: what we own of the clipboard goes to a clipboard manager, where one runs.
  virtual void ClipboardEnd() {}
  // The primary selection: we own it with the text, or (nullptr) give it up; and the text of
  // whoever owns it, false when nobody does or it has no text.
  virtual void SetPrimaryText(const UnicodeString* Text) { (void)Text; }
  virtual Boolean PrimaryText(UnicodeString& Text) {
    (void)Text;
    return false;
  }

  // Drags out of the process (DoDragDrop), on the main thread with no lock held.
  //
  // The pointer left every window of ours during a drag of Data (counted; the back end holds it
  // until OutsideDragEnd); false when the back end has no outside, and the loop sees no target.
  virtual Boolean OutsideDragBegin(IDataObject* Data, DWORD Allowed) {
    (void)Data;
    (void)Allowed;
    return false;
  }
  // The pointer moved, or rests, outside: the effect the outside target last answered
  // (DROPEFFECT_NONE until one does).
  virtual DWORD OutsideDragMove(POINT Screen, DWORD KeyState) {
    (void)Screen;
    (void)KeyState;
    return DROPEFFECT_NONE;
  }
  // The drop outside: the effect the outside target performed, waiting a bounded time;
  // DROPEFFECT_NONE when none took it.
  virtual DWORD OutsideDragDrop(POINT Screen, DWORD KeyState) {
    (void)Screen;
    (void)KeyState;
    return DROPEFFECT_NONE;
  }
  // The pointer came back over our windows, or the drag ended: the outside target hears a leave.
  virtual void OutsideDragEnd() {}
};

// ---------------------------------------------------------------------------------------------
// What a back end hands the window core of other programs' data.

// Another program took the system's clipboard or gave it up: the clipboard's sequence number
// grows. Callable from Look().
void OutsideClipboardChanged();

// Fetches an outside target's bytes (on the main thread), false when there are none.
using TTargetFetch = std::function<Boolean(const std::string& Target, TBytes& Bytes)>;
// A data object over the targets an outside program offers: its formats are those the targets
// map to (SelectionData.h), best first, and GetData fetches a target's bytes through Fetch and
// decodes them into the format's block. Counted; the caller holds the one reference.
IDataObject* MakeOutsideDataObject(const std::vector<std::string>& Targets, TTargetFetch Fetch);

// One step of an outside program's drag over our windows, as the back end hears it.
enum class TOutsideStepKind { Enter, Over, Leave, Drop };
struct TOutsideStep {
  TOutsideStepKind Kind = TOutsideStepKind::Over;
  POINT Screen{0, 0};
  DWORD KeyState = 0;               // MK_*
  DWORD Allowed = DROPEFFECT_COPY;  // what the source allows
  // Enter: the drag's data (counted: the drag code takes a reference, kept until Leave or Drop).
  IDataObject* Data = nullptr;
  // Enter, Over and Drop: called on the main thread with the effect the target under the point
  // answered (DROPEFFECT_NONE where there is none).
  std::function<void(DWORD Effect)> Answer;
};
// Hands the step to the drag code. Callable from Look(): it only queues the step; the targets
// are called at a later look of the main thread's queue, in order.
void OutsideDrag(TOutsideStep Step);

// The back end of the process, chosen on first use.
TWindowBackend& Backend();
// The back ends there are (platform/backend).
std::unique_ptr<TWindowBackend> MakeHeadlessBackend();
// The X11 back end over the display DISPLAY names; nullptr when none opens.
std::unique_ptr<TWindowBackend> MakeX11Backend();

}  // namespace win_detail
