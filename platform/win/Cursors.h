// Cursors: the system's shared cursors, cursors from the program's cursor resources and the one
// cursor of "ole32.dll", the cursor in force and its display count. A cursor is an icon object of
// the raster stand-in (Gdi.h) made as a cursor: its colour is 32-bit premultiplied and its hot spot
// is kept as given. CreateIconIndirect with fIcon false makes one from bitmaps; DrawIconEx and
// GetIconInfo take every cursor.
//
// LoadCursorW answers shared cursors, the same handle for the same name each time; they are not
// counted among the live objects and DestroyCursor leaves them. The system's are drawn here, at
// the settings record's cursor size (SystemSettings.h).
//
// A cursor resource (RT_CURSOR, of the program's module) is the hot spot, two little-endian 16-bit
// values x then y, followed by a packed DIB of the cursor's image (a 32-bit one keeps its alpha;
// an image storing none is opaque). A resource with a side outside 1..256, a hot spot outside the
// image or bytes that are no bitmap loads nothing: nullptr with ERROR_INVALID_DATA.
//
// LoadIconW answers the system's shared icons in the same way: 32 by 32 pictures drawn in code
// (StockIcons.h), the ones the message box shows.
//
// The cursor in force is the process's; SetCursor hands it to the back end, which shows it while
// the display count is 0 or more and shows none below.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Libraries.h"
#include "platform/win/Resources.h"
#include "platform/win/Windows.h"

inline const char16_t* const RT_CURSOR = MAKEINTRESOURCEW(1);

// The system's cursors.
inline const char16_t* const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const char16_t* const IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const char16_t* const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline const char16_t* const IDC_CROSS = MAKEINTRESOURCEW(32515);
inline const char16_t* const IDC_UPARROW = MAKEINTRESOURCEW(32516);
inline const char16_t* const IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline const char16_t* const IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline const char16_t* const IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline const char16_t* const IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline const char16_t* const IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline const char16_t* const IDC_NO = MAKEINTRESOURCEW(32648);
inline const char16_t* const IDC_HAND = MAKEINTRESOURCEW(32649);
inline const char16_t* const IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline const char16_t* const IDC_HELP = MAKEINTRESOURCEW(32651);

// The system's icons.
inline const char16_t* const IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline const char16_t* const IDI_HAND = MAKEINTRESOURCEW(32513);
inline const char16_t* const IDI_ERROR = IDI_HAND;
inline const char16_t* const IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline const char16_t* const IDI_EXCLAMATION = MAKEINTRESOURCEW(32515);
inline const char16_t* const IDI_WARNING = IDI_EXCLAMATION;
inline const char16_t* const IDI_ASTERISK = MAKEINTRESOURCEW(32516);
inline const char16_t* const IDI_INFORMATION = IDI_ASTERISK;

// The resource id of the drag cursor in "ole32.dll".
inline constexpr Word Ole32DragCursorId = 3;

// A null instance: the system's cursor of that id (ERROR_RESOURCE_NAME_NOT_FOUND for an id it
// has not). The program's instance: its cursor resource (the errors of FindResourceW, or
// ERROR_INVALID_DATA as above). The handle of a loaded "ole32.dll": its drag cursor, id 3.
// Any other module: ERROR_RESOURCE_DATA_NOT_FOUND.
HCURSOR LoadCursorW(HINSTANCE Instance, const char16_t* CursorName);
// A null instance: the system's icon of that id, shared (DestroyIcon leaves it); nullptr with
// ERROR_RESOURCE_NAME_NOT_FOUND for an id it has not, ERROR_INVALID_PARAMETER for a null name.
// No module carries icon resources: ERROR_RESOURCE_TYPE_NOT_FOUND for any instance.
HICON LoadIconW(HINSTANCE Instance, const char16_t* IconName);
// Makes the cursor the one in force and answers the one before (nullptr when none was).
HCURSOR SetCursor(HCURSOR Cursor);
HCURSOR GetCursor();
// A shared cursor stays (True); a cursor of CreateIconIndirect goes as DestroyIcon.
Boolean DestroyCursor(HCURSOR Cursor);
// Raises (Show) or lowers the display count and answers the new count; the cursor shows while
// it is 0 or more.
Integer ShowCursor(Boolean Show);

// Enters "ole32.dll" into the run-time loading table (Libraries.h): a module without entry points
// whose one resource is the drag cursor. At the platform's start-up.
void RegisterOle32Library();

namespace win_detail {

// The drag loop's default cursors: the arrow carrying a box, with a plus for a copy and a bent
// arrow for a link; the system's "no" cursor where the drop would do nothing. Shared cursors.
enum class TDragCursorKind : uint8_t { NoDrop, Copy, Move, Link };
HCURSOR DefaultDragCursor(TDragCursorKind Kind);

}  // namespace win_detail
