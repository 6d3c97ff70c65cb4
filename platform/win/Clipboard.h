// The clipboard: an in-process store of data by format, with the registered formats of the
// system. Every format holds a global-memory block but CF_BITMAP, which holds a bitmap handle, and
// CF_PALETTE, which holds a palette handle. It keeps the rules of the Windows clipboard that
// callers depend on: one thread has it open at a time, data is set and read only while it is open,
// the clipboard owns what it is given (blocks are freed, bitmaps and palettes deleted when the
// clipboard is emptied or the format replaced), a text put in one of CF_TEXT and CF_UNICODETEXT is
// readable in the other, and a bitmap put in one of CF_BITMAP and CF_DIB (a packed DIB) is
// readable in the other: CF_DIB made from a bitmap holds 32 bits a pixel with the alpha as it is,
// and a bitmap made from a DIB has the DIB's pixels. A bitmap given must not stay selected into a
// DC, or it cannot be deleted. All routines may be called from any thread; a back end
// that speaks to its system on one thread hands the calls to it there.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Windows.h"

inline constexpr Cardinal CF_TEXT = 1;
inline constexpr Cardinal CF_BITMAP = 2;
inline constexpr Cardinal CF_DIB = 8;
inline constexpr Cardinal CF_PALETTE = 9;
inline constexpr Cardinal CF_UNICODETEXT = 13;
inline constexpr Cardinal CF_HDROP = 15;
inline constexpr Cardinal CF_DIBV5 = 17;

// Registered formats take the numbers from here to 0xFFFF.
inline constexpr Cardinal CF_REGISTERED_FIRST = 0xC000;
inline constexpr Cardinal CF_REGISTERED_LAST = 0xFFFF;

// The number of a format name, the same for names that differ only in case; a new name takes the
// next free number. 0 for an empty or nil name, a name of more than 255 characters, or when every
// number is taken.
Cardinal RegisterClipboardFormatW(const Char* FormatName);
// Copies the registered name (as first registered) into Buffer, cut to MaxCount - 1 characters
// and zero-terminated; returns the characters copied, 0 for a format that is not registered.
Integer GetClipboardFormatNameW(Cardinal Format, Char* Buffer, Integer MaxCount);

namespace win_detail {
// The number of a name already registered (case as RegisterClipboardFormatW), 0 for a name that
// is not; registers nothing, so that names from outside cannot use the numbers up.
Cardinal FindClipboardFormat(const UnicodeString& Name);
}  // namespace win_detail

// Fails while another thread has the clipboard open; the thread that has it may open it again.
Boolean OpenClipboard(HWND NewOwner);
// False when the calling thread does not have it open.
Boolean CloseClipboard();
// Frees every block the clipboard holds; only while the calling thread has it open.
Boolean EmptyClipboard();
// Gives the data to the clipboard under the format, replacing (and freeing) the format's former
// data, and the data made from it for its partner format; returns the data. nullptr, and the data
// stays the caller's, when the calling thread does not have the clipboard open, the format is 0 or
// the handle is not live data of the format's kind (a bitmap for CF_BITMAP, a palette for
// CF_PALETTE, a block for every other).
HANDLE SetClipboardData(Cardinal Format, HANDLE Mem);
// The clipboard's data of the format, still owned by the clipboard; nullptr when the calling
// thread does not have it open or the format has no data. The data of a partner format is
// converted once (a text through the system ANSI code page) and kept beside it; nullptr when it
// cannot be converted (a damaged DIB).
HANDLE GetClipboardData(Cardinal Format);
// Whether the format has data, or its partner format has; needs no open clipboard.
Boolean IsClipboardFormatAvailable(Cardinal Format);
Integer CountClipboardFormats();
// Grows by one with every change of the content.
Cardinal GetClipboardSequenceNumber();

// Frees the content and closes the clipboard, whoever has it open (module end).
void ClipboardReset();

// The primary selection (the text an edit has selected, which other programs of an X11 desktop
// read): we own it with the text, and an empty text gives it up. Callable from any thread.
void SetPrimarySelectionText(const UnicodeString& Text);
// The text of whoever owns it, ours included; false (and empty) when nobody owns it or it has no
// text. Another program's text is waited for a bounded time.
Boolean GetPrimarySelectionText(UnicodeString& Text);

// Other programs. While our content is the system's clipboard (since our last CloseClipboard
// after a change) the back end holds it for them; when another program owns it, availability
// and counts come from the formats it offers, and GetClipboardData reads the data from it on
// demand through the back end (waiting a bounded time), keeping what it read until that
// program's time ends. An owner change that comes while the clipboard is open is taken when it
// closes, so that what a reader holds stays live.
namespace win_detail {
// A copy of our content's block of the format (a partner made on demand, CF_BITMAP as its packed
// DIB), for the back end answering another program; needs no open clipboard. False when there is
// none or another program owns the clipboard.
Boolean ClipboardBlock(Cardinal Format, TBytes& Block);
// The program ends (the last OleUninitialize): while our content is the system's clipboard, the
// back end hands it to a clipboard manager.
void ClipboardEnd();
}  // namespace win_detail
