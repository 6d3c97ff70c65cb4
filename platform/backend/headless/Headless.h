// The headless back end's test interface. The headless screen is in memory: its size and DPI are
// the raster stand-in's screen (SetScreenSurface, Gdi.h), its peers show their windows' surfaces
// in place (as a compositor shows a window's buffer: a present copies nothing, it records the
// region presented) or a layered window's own bits, and a screenshot composes them: the desktop
// in opaque black, then the shown
// top-level windows bottom to top, each premultiplied source-over at its layered alpha (a window
// that is not layered is opaque), cut to its window region. There is no taskbar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/System.h"
#include "platform/win/Gdi.h"
#include "platform/win/Ole.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/Windows.h"

namespace Headless {

// 32-bit premultiplied B, G, R, A pixels (a 32-bit DIB's), rows top first.
struct TImage {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Cardinal> Pixels;
  Cardinal Pixel(Integer X, Integer Y) const {
    return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
  }
};

// The name of the back end in use ("headless").
const char* BackendName();
// The screen within R (held to the screen), composed now.
TImage Screenshot(const RECT& R);
// A copy of a top-level window's surface (a child's top-level window's); False for a window
// that does not exist or has no surface yet.
Boolean WindowSurface(HWND Wnd, TImage& Image);
// What the window's peer shows now, how many presents it took and the box of the region the
// last one presented; False (0, an empty box) without a peer.
Boolean PeerImage(HWND Wnd, TImage& Image);
Integer PresentCount(HWND Wnd);
RECT LastPresented(HWND Wnd);
// Whether the window has a peer: a shown top-level window.
Boolean HasPeer(HWND Wnd);
// What the window core told the peer beside its pixels: its placement and the hints a desktop
// reads (the popup kind of SetWindowTypeHint, the track sizes of WM_GETMINMAXINFO, 0 where it set
// none, and whether the window is owned by a disabled window). False without a peer.
struct TPeerHints {
  Boolean Zoomed = false;
  Boolean Iconic = false;
  Boolean Modal = false;
  TWindowTypeHint TypeHint = TWindowTypeHint::None;
  POINT MinTrack;
  POINT MaxTrack;
};
Boolean PeerHints(HWND Wnd, TPeerHints& Hints);
// The system asks the window to close, as a window manager does: WM_SYSCOMMAND SC_CLOSE posted.
Boolean RequestClose(HWND Wnd);
// The system exposes part of the window (client coordinates): it is invalidated.
Boolean Expose(HWND Wnd, const RECT& R);
// Input, as the devices give it: each call queues one event for the main thread, which the next
// looks at its queue turn into messages, on the paths of real events; the time is the
// replaceable clock's. The buttons are 0 (left), 1 (right) and 2 (middle); another button, an
// unknown virtual key and a key without a character for VK_PACKET are dropped. Points are screen
// points, held to +-32767; wheel deltas are held to 16 bits, repeat counts to 1 .. 65535.
void MovePointer(Integer X, Integer Y);
void Button(Integer Which, Boolean Down);
void Click(Integer Which = 0);
void Wheel(Integer Delta, Boolean Horizontal = false);
// A key by its virtual key; a scan code of 0 takes our layout's. Char, when given, is what the
// key types in place of what the layout says, Dead for a dead key.
void Key(UINT VirtualKey, Boolean Down, UINT Scan = 0, Boolean Extended = false, UINT Repeat = 1,
         char16_t Char = 0, Boolean Dead = false);
// Each unit of the text as a key of its own (VK_PACKET) going down and up.
void Text(const UnicodeString& Text);
// Another program takes the focus, or gives it back.
void OtherProgramTakesFocus();
void OtherProgramGivesFocusBack();
// The cursor the pointer shows now (SetCursor and ShowCursor, Cursors.h); nullptr for none.
HCURSOR ShownCursor();

// One monitor of the list the system reports (Monitors.h).
struct TMonitor {
  RECT Bounds;
  RECT WorkArea;
  Integer Dpi = 96;
  Boolean Primary = false;
};
// The system's monitors change to these, as when a monitor is plugged in, taken away or given
// another DPI; an empty list goes back to the screen's one monitor. False (changing nothing) for a
// list without exactly one primary, an empty bounds, a work area outside its bounds or a DPI
// outside 24..2400.
Boolean SetMonitors(const std::vector<TMonitor>& Monitors);
// The user changes the system settings: the record in force from now on, broadcast as
// SystemSettings.h says.
void SetSettings(const TSystemSettings& Settings);
TSystemSettings Settings();

// Writes the image as an 8-bit RGBA PNG (colours taken out of their premultiplication), for
// failure output; False when the file cannot be written.
Boolean WritePng(const TImage& Image, const std::string& Path);

// ---------------------------------------------------------------------------------------------
// Another program's clipboard: the outside world of the clipboard's tests.
//
// Another program takes the clipboard with the formats and their blocks (each a format's block
// content), offered in this order: our content is no longer the clipboard's, our reads go to
// this program, and the sequence number grows. Taking it with targets and their bytes reads them
// as our X11 peer would, through the table of SelectionData.h (targets that bring no format, or
// whose bytes do not convert, are not offered).
struct TOutsideFormat {
  Cardinal Format = 0;
  TBytes Block;
};
struct TOutsideTarget {
  std::string Target;
  TBytes Bytes;
};
void OutsideClipboardTake(const std::vector<TOutsideFormat>& Formats);
void OutsideClipboardTakeTargets(const std::vector<TOutsideTarget>& Targets);
// The other program gives it up: nobody owns the clipboard.
void OutsideClipboardRelease();
// The outside world of the clipboard as at start: no other owner, nothing offered, read or handed
// over, no primary selection (between tests).
void ResetOutsideClipboard();
// How many reads reached the present outside owner's data.
Integer OutsideClipboardReads();
// What the system's clipboard holds of ours: the formats of our last change, false while we do
// not own it; and another program reading one of them from our content.
Boolean OfferedClipboardFormats(std::vector<Cardinal>& Formats);
Boolean OutsideReadsOurs(Cardinal Format, TBytes& Block);
// Whether our content went to a clipboard manager as the program ended, and its formats.
Boolean ClipboardHandedOver(std::vector<Cardinal>& Formats);
// Another program takes the primary selection with the text (the headless primary selection is
// kept in process).
void OutsidePrimaryTake(const UnicodeString& Text);

// ---------------------------------------------------------------------------------------------
// Other programs' drags: one entering, moving over and dropping on our windows, and a drag of
// ours dropped outside every window of ours.

// Another program's drag over our windows, handed over as a back end hands one: each call is a
// step of the window core's OutsideDrag, taken at a later look of the main thread's queue. The
// offers are the other program's targets with their bytes, in the order it lists them; the
// drag's data object reads them (each read counted). The effects the steps' answers gave are
// kept in order, from the entry on.
struct TOffer {
  std::string Target;
  TBytes Bytes;
};
void OtherProgramDragEnters(POINT Screen, const std::vector<TOffer>& Offers, DWORD Allowed,
                            DWORD KeyState = 0);
void OtherProgramDragMoves(POINT Screen, DWORD KeyState = 0);
// An Over at the last point with the last keys, as a program sends while the pointer rests.
void OtherProgramDragRests();
void OtherProgramDragLeaves();
// The drop at the last point.
void OtherProgramDrops(DWORD KeyState = 0);
std::vector<DWORD> OtherProgramDragAnswers();
Integer OtherProgramDragReads();

// A drag of ours that leaves every window of ours goes to the hook: with one installed the back
// end takes the drag outside (OutsideDragBegin answers True, and it holds the data object until
// OutsideDragEnd), and each move and the drop answer the hook's effect; without one the drag loop
// sees no target there. nullptr removes it. Called on the main thread.
using TOutsideDropHook =
    std::function<DWORD(IDataObject* Data, POINT Screen, DWORD KeyState, Boolean Dropped)>;
void SetOutsideDropHook(TOutsideDropHook Hook);
// How many times the back end heard OutsideDragEnd, and whether it holds a data object now.
Integer OutsideDragEnds();
Boolean HoldsOutsideData();

}  // namespace Headless
