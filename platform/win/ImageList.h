// Image lists: rows of equal-sized images behind one handle, drawn with the platform's image-list
// flags, and the one drag image of the process that follows the pointer.
//
// A list keeps its images as 32-bit premultiplied B, G, R, A pixels in one top-down DIB section,
// image i in rows i * cy .. (i + 1) * cy - 1, so that drawing an image is one AlphaBlend from the
// list's own memory DC. Lists of 32 bits (ILC_COLOR32, and ILC_COLORDDB, since every bitmap here
// is 32-bit) keep the alpha as it comes; lists of lower depths keep only a mask, as the alpha 0
// (masked) or 255 of each pixel, and without ILC_MASK every pixel is opaque. A handle is a key
// into a table, never a pointer; keys are not reused, so a stale handle is refused. Sides above
// 16,384 pixels and more than 2^26 pixels in one list are refused (the image caps).
//
// The drag image is a top-most, non-activating, layered popup of the window core, of the drag
// image kind (SetWindowTypeHint), transparent to the pointer, placed at the drag point minus the
// hot spot. Its window is made by ImageList_BeginDrag and goes with ImageList_EndDrag; when
// someone else destroys it the drag ends quietly.
#pragma once

#include "platform/rtl/System.Types.h"
#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

// ImageList_Create's flags: ILC_MASK and one colour depth (ILC_COLOR alone is the device's).
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLORDDB = 0x00FE;
inline constexpr UINT ILC_COLOR4 = 0x0004;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

// ImageList_DrawEx's styles.
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_BLEND25 = 0x0002;
inline constexpr UINT ILD_FOCUS = ILD_BLEND25;
inline constexpr UINT ILD_BLEND50 = 0x0004;
inline constexpr UINT ILD_SELECTED = ILD_BLEND50;
inline constexpr UINT ILD_BLEND = ILD_BLEND50;
inline constexpr UINT ILD_MASK = 0x0010;

// Colours of rgbBk and rgbFg: none, and the list's background or the highlight colour.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// ImageList_Copy's flags.
inline constexpr UINT ILCF_MOVE = 0x0000;
inline constexpr UINT ILCF_SWAP = 0x0001;

// The caps: a side of at most this many pixels, and at most this many pixels in one list.
inline constexpr Integer ImageListMaxSide = 16384;
inline constexpr Int64 ImageListMaxPixels = Int64(1) << 26;

// nullptr for a side outside 1 .. ImageListMaxSide or an unknown depth. Initial and Grow are
// hints for the room kept ahead (negative ones count as 0).
HIMAGELIST ImageList_Create(Integer cx, Integer cy, UINT Flags, Integer Initial, Integer Grow);
Boolean ImageList_Destroy(HIMAGELIST List);
// The images of a bitmap whose width holds one or more images side by side (the rest of a
// width that is not a multiple of cx is left out; the missing rows of a lower bitmap are
// transparent). A bitmap whose alpha bytes are all 0 was drawn by GDI and counts as opaque. A
// Mask (may be null) marks the transparent pixels with any colour other than black. Answers the
// index of the first image added, or -1 (nothing added) for a bad handle, a bitmap narrower
// than one image or a count beyond the cap.
Integer ImageList_Add(HIMAGELIST List, HBITMAP Image, HBITMAP Mask);
// As ImageList_Add, the pixels of the colour Mask (alpha not compared) being transparent in a
// list that keeps a mask or an alpha.
Integer ImageList_AddMasked(HIMAGELIST List, HBITMAP Image, COLORREF Mask);
// The first image of the bitmap in place of image Index; False for an index out of range.
Boolean ImageList_Replace(HIMAGELIST List, Integer Index, HBITMAP Image, HBITMAP Mask);
// Index -1 removes every image; another index out of range answers False.
Boolean ImageList_Remove(HIMAGELIST List, Integer Index);
// Within one list: ILCF_MOVE copies image Src over image Dst, ILCF_SWAP swaps them.
Boolean ImageList_Copy(HIMAGELIST Dst, Integer IDst, HIMAGELIST Src, Integer ISrc, UINT Flags);
// 0 for a bad handle.
Integer ImageList_GetImageCount(HIMAGELIST List);
Boolean ImageList_GetIconSize(HIMAGELIST List, Integer* cx, Integer* cy);
// Removes every image; False (changing nothing) for a side outside the cap.
Boolean ImageList_SetIconSize(HIMAGELIST List, Integer cx, Integer cy);
// The background that ILD_NORMAL draws under an image when rgbBk is CLR_DEFAULT; CLR_NONE (the
// start) draws none. Each answers the previous colour, CLR_NONE for a bad handle.
COLORREF ImageList_SetBkColor(HIMAGELIST List, COLORREF Color);
COLORREF ImageList_GetBkColor(HIMAGELIST List);

// Draws image Index with its top-left corner at (X, Y), dx x dy pixels of it (0 for the whole
// side), honouring the DC's origin and clip. Each byte goes through Mul(I, J) = I * J / 255
// rounded, on premultiplied pixels of alpha a:
// - ILD_MASK draws the mask alone: white where the image is transparent (alpha 0), black
//   elsewhere, with alpha 0 as GDI's raster steps write it.
// - ILD_BLEND50 or ILD_BLEND25 (weight w = 128 or 64) mixes the blend colour F (rgbFg;
//   CLR_DEFAULT the highlight colour) into each pixel: c' = Mul(c, 255 - w) + Mul(Mul(F.c, a), w),
//   alpha kept. With F CLR_NONE the image fades instead: every byte x' = Mul(x, 255 - w).
// - The background B is rgbBk, CLR_DEFAULT the list's. With ILD_TRANSPARENT or B CLR_NONE the
//   image is blended over the DC as AlphaBlend does with the source alpha; otherwise the
//   rectangle becomes the image over B, opaque: c' = Mul(B.c, 255 - a) + c, alpha 255.
// False (nothing drawn) for a bad handle, an index out of range or a bad DC.
Boolean ImageList_DrawEx(HIMAGELIST List, Integer Index, HDC DC, Integer X, Integer Y, Integer dx, Integer dy,
                         COLORREF rgbBk, COLORREF rgbFg, UINT Style);
// ImageList_DrawEx of the whole image with CLR_DEFAULT for both colours.
Boolean ImageList_Draw(HIMAGELIST List, Integer Index, HDC DC, Integer X, Integer Y, UINT Style);

// ---------------------------------------------------------------------------------------------
// The drag image. Points given with a lock window are in its window coordinates (from the
// top-left corner of its window rectangle); a null lock or the desktop window takes screen
// points.

// Copies image Index as the drag image with its hot spot and makes its (hidden) window; a drag
// already running ends first. False for a bad handle or index.
Boolean ImageList_BeginDrag(HIMAGELIST Track, Integer Index, Integer dxHotspot, Integer dyHotspot);
// Locks the drag to the window and shows the image at (X, Y) of it; False without a drag.
Boolean ImageList_DragEnter(HWND Lock, Integer X, Integer Y);
// Moves the image to (X, Y) of the lock window, shown or not; False without a drag.
Boolean ImageList_DragMove(Integer X, Integer Y);
// Shows or hides the image; False without a drag.
Boolean ImageList_DragShowNolock(Boolean Show);
// Hides the image and lets go of the lock window; False without a drag.
Boolean ImageList_DragLeave(HWND Lock);
// Ends the drag: its window and its copy of the image go. Nothing without a drag.
void ImageList_EndDrag();
// The list holding the drag image (nullptr without a drag), the last drag point in the lock
// window's coordinates and the hot spot.
HIMAGELIST ImageList_GetDragImage(POINT* Point, POINT* Hotspot);
// The drag image's window (nullptr without a drag), for the tests and the drag objects above.
HWND ImageList_DragWindow();
