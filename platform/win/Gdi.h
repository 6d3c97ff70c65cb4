// Our stand-in for the platform's raster drawing: device contexts over 32-bit bitmaps, solid
// brushes, regions and clipping, with the platform's names, records, results and pixel rules
// (docs/GDI.md). A handle is a key into the object table, never a pointer; keys are never
// reused, so a stale handle is simply refused. Failures answer the platform's failure value
// and set the last error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/rtl/System.Types.h"
#include "platform/win/Windows.h"

// ---------------------------------------------------------------------------------------------
// Types. Every object handle converts to HGDIOBJ; HBRUSH is the window-class record's.
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HRGN__;
using HRGN = HRGN__*;
// Palettes are lists of colours that travel with bitmaps (the clipboard's CF_PALETTE); no DC
// realises one, since every bitmap has 32-bit pixels.
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// 0x00BBGGRR.
constexpr COLORREF RGB(Byte R, Byte G, Byte B) {
  return COLORREF(R) | (COLORREF(G) << 8) | (COLORREF(B) << 16);
}
constexpr Byte GetRValue(COLORREF C) {
  return Byte(C);
}
constexpr Byte GetGValue(COLORREF C) {
  return Byte(C >> 8);
}
constexpr Byte GetBValue(COLORREF C) {
  return Byte(C >> 16);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// The 40-byte header of a device-independent bitmap; a negative height is a top-down buffer.
struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;
  Word biPlanes = 0;
  Word biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  Byte rgbBlue = 0;
  Byte rgbGreen = 0;
  Byte rgbRed = 0;
  Byte rgbReserved = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// What GetObject answers for a bitmap.
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  Word bmPlanes = 0;
  Word bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// The region data: this 32-byte header, then nCount rectangles in bands (top to bottom, then
// left to right within a band).
struct RGNDATAHEADER {
  DWORD dwSize = 0;
  DWORD iType = 0;
  DWORD nCount = 0;
  DWORD nRgnSize = 0;
  RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);

struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};

// How AlphaBlend mixes: AC_SRC_OVER with a constant alpha, and the source's own (premultiplied)
// alpha with AC_SRC_ALPHA.
struct BLENDFUNCTION {
  Byte BlendOp = 0;
  Byte BlendFlags = 0;
  Byte SourceConstantAlpha = 0;
  Byte AlphaFormat = 0;
};
inline constexpr Byte AC_SRC_OVER = 0;
inline constexpr Byte AC_SRC_ALPHA = 1;

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

inline constexpr Integer BLACK_BRUSH = 4;

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Region complexity, the answer of the region and clipping routines.
inline constexpr Integer ERROR = 0;
inline constexpr Integer NULLREGION = 1;
inline constexpr Integer SIMPLEREGION = 2;
inline constexpr Integer COMPLEXREGION = 3;

// CombineRgn's modes.
inline constexpr Integer RGN_AND = 1;
inline constexpr Integer RGN_OR = 2;
inline constexpr Integer RGN_XOR = 3;
inline constexpr Integer RGN_DIFF = 4;
inline constexpr Integer RGN_COPY = 5;

inline constexpr DWORD RDH_RECTANGLES = 1;

inline constexpr DWORD GR_GDIOBJECTS = 0;

// ---------------------------------------------------------------------------------------------
// Objects

HGDIOBJ GetStockObject(Integer Index);
Boolean DeleteObject(HGDIOBJ Object);
// The BITMAP of a bitmap: with a null Buffer the size it needs, else the bytes written (0 when
// Size is too small).
Integer GetObject(HGDIOBJ Object, Integer Size, void* Buffer);
// The live objects of the process (stock objects left out) for GR_GDIOBJECTS.
DWORD GetGuiResources(HANDLE Process, DWORD Flags);

HBRUSH CreateSolidBrush(COLORREF Color);

struct PALETTEENTRY {
  Byte peRed = 0;
  Byte peGreen = 0;
  Byte peBlue = 0;
  Byte peFlags = 0;
};
// palNumEntries entries follow the header; the record is declared with the first.
struct LOGPALETTE {
  Word palVersion = 0x300;
  Word palNumEntries = 0;
  PALETTEENTRY palPalEntry[1];
};
// 1 to 256 entries; nullptr with ERROR_INVALID_PARAMETER otherwise. DeleteObject frees it.
HPALETTE CreatePalette(const LOGPALETTE* Palette);
// With a null Entries the number of entries (0 for a handle that is not a live palette); else
// the entries from Start on, at most Count, and how many were copied.
UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries);

// 32 bits per pixel only; Bits is set to the top-down B, G, R, A rows of 4 * width bytes.
HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, UINT Usage, void** Bits, HANDLE Section,
                         DWORD Offset);
HBITMAP CreateCompatibleBitmap(HDC DC, Integer Width, Integer Height);
// One plane of 32 bits; Bits (may be null) holds the rows, 4 * Width bytes each.
HBITMAP CreateBitmap(Integer Width, Integer Height, UINT Planes, UINT BitCount, const void* Bits);

// A test hook: the next Count allocations of bitmap bits fail as if memory ran out.
void SetGdiAllocationFailures(Integer Count);
// A test hook: the next Count memory DCs fail as if the process's GDI memory ran out
// (ERROR_NOT_ENOUGH_MEMORY).
void SetGdiDCFailures(Integer Count);

// ---------------------------------------------------------------------------------------------
// Device contexts

// A memory DC (DC is 0 or a screen DC) with the stock 1x1 bitmap and the black brush selected.
HDC CreateCompatibleDC(HDC DC);
// A memory DC; a window's DC goes back with ReleaseDC.
Boolean DeleteDC(HDC DC);
// Answers the previous object of the kind; a region is selected as the clip and answers its
// complexity. A bitmap can be selected into one DC at a time.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object);

// The level of the saved state, or 0.
Integer SaveDC(HDC DC);
// A positive level restores that state; a negative one counts back from the latest.
Boolean RestoreDC(HDC DC, Integer SavedDC);

// Device = logical - origin.
Boolean SetWindowOrgEx(HDC DC, Integer X, Integer Y, POINT* Old);
Boolean GetWindowOrgEx(HDC DC, POINT* Origin);
Boolean SetBrushOrgEx(HDC DC, Integer X, Integer Y, POINT* Old);

// ---------------------------------------------------------------------------------------------
// Regions. Coordinates are as given; swapped sides are put in order.

HRGN CreateRectRgn(Integer Left, Integer Top, Integer Right, Integer Bottom);
Boolean SetRectRgn(HRGN Rgn, Integer Left, Integer Top, Integer Right, Integer Bottom);
Integer OffsetRgn(HRGN Rgn, Integer DX, Integer DY);
Integer GetRgnBox(HRGN Rgn, RECT* Box);
Integer CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, Integer Mode);
// With a null Data the bytes needed; else Count when it is enough, or 0.
DWORD GetRegionData(HRGN Rgn, DWORD Count, RGNDATA* Data);
// The union of the RDH_RECTANGLES rectangles of Data (Count bytes), in any order and overlapping
// or not, built at once: far cheaper than OR-combining them one by one. Bands as GetRegionData
// writes them are taken in one pass; other lists are sorted first. Transform must be null; a
// transformed region is not made.
HRGN ExtCreateRegion(const XFORM* Transform, DWORD Count, const RGNDATA* Data);

// ---------------------------------------------------------------------------------------------
// Clipping. The clip is kept in device coordinates; without one the whole surface is visible.

// Copies Rgn (device coordinates) as the clip; a null Rgn removes it.
Integer SelectClipRgn(HDC DC, HRGN Rgn);
// 1 with the clip copied into Rgn, 0 without a clip, -1 on failure.
Integer GetClipRgn(HDC DC, HRGN Rgn);
Integer IntersectClipRect(HDC DC, Integer Left, Integer Top, Integer Right, Integer Bottom);
Integer ExcludeClipRect(HDC DC, Integer Left, Integer Top, Integer Right, Integer Bottom);
// The bounds of the visible part in logical coordinates, answering its complexity.
Integer GetClipBox(HDC DC, RECT* Box);
Boolean RectVisible(HDC DC, const RECT* Rect);

// ---------------------------------------------------------------------------------------------
// Drawing. Everything honours the origin and the clip.

// Writes the brush's colour with alpha 0.
Integer FillRect(HDC DC, const RECT* Rect, HBRUSH Brush);
// SRCCOPY only: all 32 bits of each pixel. Pixels whose source lies outside the source bitmap
// are left as they are; negative sizes draw nothing.
Boolean BitBlt(HDC Dest, Integer X, Integer Y, Integer Width, Integer Height, HDC Src, Integer XSrc,
               Integer YSrc, DWORD Rop);
// As BitBlt, sampling the nearest source pixel.
Boolean StretchBlt(HDC Dest, Integer X, Integer Y, Integer Width, Integer Height, HDC Src, Integer XSrc,
                   Integer YSrc, Integer WidthSrc, Integer HeightSrc, DWORD Rop);
// CLR_INVALID outside the bitmap or the clip.
COLORREF GetPixel(HDC DC, Integer X, Integer Y);

// ---------------------------------------------------------------------------------------------
// Blending, pattern brushes and device-independent bits (GdiBlend.cpp, GdiPatterns.cpp,
// GdiDibits.cpp)

// Premultiplied source-over: every byte becomes T * (255 - Sa * C / 255) / 255 + S * C / 255
// (each product rounded, the sum held at 255) for the constant alpha C and, with AC_SRC_ALPHA,
// the source alpha Sa, else Sa = 255. Stretches sample the nearest pixel; origin, clip, sources
// outside their bitmap and sizes as for StretchBlt.
Boolean AlphaBlend(HDC Dest, Integer X, Integer Y, Integer W, Integer H, HDC Src, Integer XSrc, Integer YSrc,
                   Integer WSrc, Integer HSrc, BLENDFUNCTION Blend);

// A brush of a copy of the bitmap's colours (alpha dropped), repeated from the brush origin.
HBRUSH CreatePatternBrush(HBITMAP Bitmap);

// Rows Start .. Start + Lines - 1 of a 32-bit BI_RGB buffer of the bitmap's size, counted from
// the top for a negative biHeight and from the bottom for a positive one; answers the rows
// copied. GetDIBits with a null Bits fills the header instead: the bitmap's width, its height
// negated, 1 plane, 32 bits, BI_RGB and the size. SetDIBits also takes 24-bit rows (padded to 4
// bytes), written with alpha 0. DC names any DC.
Integer GetDIBits(HDC DC, HBITMAP Bitmap, UINT Start, UINT Lines, void* Bits, BITMAPINFO* Info, UINT Usage);
Integer SetDIBits(HDC DC, HBITMAP Bitmap, UINT Start, UINT Lines, const void* Bits, const BITMAPINFO* Info,
                  UINT Usage);

// ---------------------------------------------------------------------------------------------
// Text state (GdiTextState.cpp), kept by the DC and its saved levels: black text on an opaque
// white background, aligned 0, until set. Each setter answers the previous value.

inline constexpr Integer TRANSPARENT = 1;
inline constexpr Integer OPAQUE = 2;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// CLR_INVALID for a bad DC.
COLORREF SetTextColor(HDC DC, COLORREF Color);
COLORREF GetTextColor(HDC DC);
COLORREF SetBkColor(HDC DC, COLORREF Color);
COLORREF GetBkColor(HDC DC);
// 0 for a bad DC or mode.
Integer SetBkMode(HDC DC, Integer Mode);
Integer GetBkMode(HDC DC);
// GDI_ERROR for a bad DC.
UINT SetTextAlign(HDC DC, UINT Align);
UINT GetTextAlign(HDC DC);

// =============================================================================================
// Icons (GdiIcons.cpp). An icon is an object of the table holding its own copies of a 32-bit
// colour bitmap and a mask; it counts among the live objects and goes through DestroyIcon.

struct ICONINFO {
  Boolean fIcon = false;  // true: an icon; false: a cursor, whose hot spot is kept as given
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask = nullptr;
  HBITMAP hbmColor = nullptr;
};

inline constexpr UINT IMAGE_ICON = 1;

inline constexpr UINT LR_COPYRETURNORG = 0x4;
inline constexpr UINT LR_COPYFROMRESOURCE = 0x4000;

inline constexpr UINT DI_MASK = 1;
inline constexpr UINT DI_IMAGE = 2;
inline constexpr UINT DI_NORMAL = DI_MASK | DI_IMAGE;

// Copies both bitmaps, which may be selected in a DC. The mask is required; with a colour bitmap
// the two are of one size. Without one the icon is monochrome: the mask is twice as high, its
// upper half the AND mask and its lower half the XOR image.
HICON CreateIconIndirect(const ICONINFO* Info);
// Answers new copies of the bitmaps (a monochrome icon's double-height mask and no colour); the
// caller deletes them. The hot spot of an icon is its centre.
Boolean GetIconInfo(HICON Icon, ICONINFO* Info);
Boolean DestroyIcon(HICON Icon);
// IMAGE_ICON only. A width or height of 0 is the icon's own. With LR_COPYRETURNORG the icon
// itself answers when the size is its own; otherwise a new icon, stretched by the nearest pixel.
// LR_COPYFROMRESOURCE changes nothing: our icons come from no resource.
HANDLE CopyImage(HANDLE Image, UINT Type, Integer Width, Integer Height, UINT Flags);
// Stretched by the nearest pixel to Width x Height (0: the icon's own), honouring the origin and
// the clip. An icon whose colour has any alpha byte other than 0 is drawn as premultiplied
// source-over for DI_NORMAL and DI_IMAGE; otherwise DI_NORMAL is dst AND mask XOR colour, and
// DI_MASK or DI_IMAGE alone copies the mask or the colour. Those raster steps write alpha 0. A
// Brush fills the rectangle first, as the platform's flicker-free drawing does. Step is ignored.
Boolean DrawIconEx(HDC DC, Integer X, Integer Y, HICON Icon, Integer Width, Integer Height, UINT Step,
                   HBRUSH Brush, UINT Flags);

// =============================================================================================
// The screen (GdiScreen.cpp): a stopgap until the window core gives windows their surfaces. The
// screen is one 32-bit bitmap of its size, made on first use and shared by every screen DC; its
// size and DPI are the tests' to set.

inline constexpr DWORD DCX_CACHE = 0x2;
inline constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x400;

// GetDeviceCaps.
inline constexpr Integer HORZRES = 8;
inline constexpr Integer VERTRES = 10;
inline constexpr Integer BITSPIXEL = 12;
inline constexpr Integer LOGPIXELSX = 88;
inline constexpr Integer LOGPIXELSY = 90;

// A fixed handle that no window of the window table can have.
HWND GetDesktopWindow();
// The screen's DC for the desktop window or 0, showing the top-level windows as the back end
// composes them; a window's DC (Painting.h) for another window. Each call makes a DC of its own,
// a live object until ReleaseDC.
HDC GetDC(HWND Wnd);
// As GetDC, for DCX_CACHE and DCX_LOCKWINDOWUPDATE (there is no update lock to pass) and the
// window DC flags of Painting.h, which Clip serves.
HDC GetDCEx(HWND Wnd, HRGN Clip, DWORD Flags);
// 1 when the DC was the window's and is gone, else 0.
Integer ReleaseDC(HWND Wnd, HDC DC);
// The screen's resolution, size in pixels and 32 bits a pixel, for a screen DC and for a memory
// DC alike (a memory DC is compatible with the screen); 0 for another index.
Integer GetDeviceCaps(HDC DC, Integer Index);

// The test hook: the screen's size and DPI from now on; DCs given out before keep drawing on the
// old surface. The screen starts (and is back at the module's end) at the defaults.
inline constexpr Integer DefaultScreenWidth = 1920;
inline constexpr Integer DefaultScreenHeight = 1080;
inline constexpr Integer DefaultScreenDpi = 96;
Boolean SetScreenSurface(Integer Width, Integer Height, Integer Dpi);

// =============================================================================================
// Layered windows, window regions and redraws (GdiLayered.cpp): stopgaps that check and record
// what the window core will one day show. A window's records go with the window.

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

inline constexpr DWORD ULW_ALPHA = 2;

// RedrawWindow.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

// ULW_ALPHA or ULW_OPAQUE, for a window whose extended style has WS_EX_LAYERED. With Src, a copy
// of its Size pixels from SrcPos (logical, within its bitmap) is kept, and the window's peer
// shows them (premultiplied, at the blend's constant alpha; ULW_OPAQUE as they are) in place of
// its surface: such a window gets no WM_PAINT. Without Src, Size is null or the one kept. Pos
// moves the window (a null Pos keeps the position), Size sizes it. Dst is 0 or a DC and is not
// drawn on; Key serves ULW_COLORKEY, which we do not take.
Boolean UpdateLayeredWindow(HWND Wnd, HDC Dst, const POINT* Pos, const SIZE* Size, HDC Src,
                            const POINT* SrcPos, COLORREF Key, const BLENDFUNCTION* Blend, DWORD Flags);
// The window owns the region (window coordinates) from now on and deletes it when another
// replaces it or when the window goes; a null Rgn removes it. It clips the window's drawing, its
// hit tests and its peer's shape; with Redraw the window is drawn again. Nonzero on success; on
// failure the caller keeps the region.
Integer SetWindowRgn(HWND Wnd, HRGN Rgn, Boolean Redraw);
// Invalidates or validates (Painting.h) and, with RDW_UPDATENOW or RDW_ERASENOW, paints at once;
// also counted with its flags for the tests.
Boolean RedrawWindow(HWND Wnd, const RECT* Update, HRGN UpdateRgn, UINT Flags);

// ---------------------------------------------------------------------------------------------
// Test support: what the stopgaps recorded for a window (the defaults for an unknown one).

struct TLayeredWindowRecord {
  Integer Updates = 0;  // successful UpdateLayeredWindow calls
  POINT Position;
  SIZE Size;
  BLENDFUNCTION Blend{};
  TBytes Bits;  // Size.cx * Size.cy top-down B, G, R, A pixels of the last source
};
TLayeredWindowRecord LayeredWindowOf(HWND Wnd);
// The region the window owns, or 0.
HRGN WindowRegionOf(HWND Wnd);
Integer RedrawCountOf(HWND Wnd);
// The flags of the last RedrawWindow.
UINT RedrawFlagsOf(HWND Wnd);

// =============================================================================================
// System colours (GdiSystemColors.cpp): the light palette of the platform's default desktop,
// fixed, so that every colour conversion answers the same on every machine.

inline constexpr Integer COLOR_SCROLLBAR = 0;
inline constexpr Integer COLOR_BACKGROUND = 1;
inline constexpr Integer COLOR_ACTIVECAPTION = 2;
inline constexpr Integer COLOR_INACTIVECAPTION = 3;
inline constexpr Integer COLOR_MENU = 4;
inline constexpr Integer COLOR_WINDOW = 5;
inline constexpr Integer COLOR_WINDOWFRAME = 6;
inline constexpr Integer COLOR_MENUTEXT = 7;
inline constexpr Integer COLOR_WINDOWTEXT = 8;
inline constexpr Integer COLOR_CAPTIONTEXT = 9;
inline constexpr Integer COLOR_ACTIVEBORDER = 10;
inline constexpr Integer COLOR_INACTIVEBORDER = 11;
inline constexpr Integer COLOR_APPWORKSPACE = 12;
inline constexpr Integer COLOR_HIGHLIGHT = 13;
inline constexpr Integer COLOR_HIGHLIGHTTEXT = 14;
inline constexpr Integer COLOR_BTNFACE = 15;
inline constexpr Integer COLOR_BTNSHADOW = 16;
inline constexpr Integer COLOR_GRAYTEXT = 17;
inline constexpr Integer COLOR_BTNTEXT = 18;
inline constexpr Integer COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr Integer COLOR_BTNHIGHLIGHT = 20;
inline constexpr Integer COLOR_3DDKSHADOW = 21;
inline constexpr Integer COLOR_3DLIGHT = 22;
inline constexpr Integer COLOR_INFOTEXT = 23;
inline constexpr Integer COLOR_INFOBK = 24;
inline constexpr Integer COLOR_HOTLIGHT = 26;
inline constexpr Integer COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr Integer COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr Integer COLOR_MENUHILIGHT = 29;
inline constexpr Integer COLOR_MENUBAR = 30;

// The colour of a COLOR_ index as 0x00BBGGRR; 0 for an index without one (25, or out of range).
DWORD GetSysColor(Integer Index);

// =============================================================================================
// Fonts and text (GdiFonts.cpp, GdiText.cpp). Faces come from fontconfig, glyphs from FreeType:
// advances are whole pixels as hinting leaves them, with no kerning and no shaping, and glyphs
// are antialiased in grey. A font is an object of the table like a brush; its face is looked up
// on its first use. Fonts, and text drawing on different DCs, may be used from several threads
// at once: each FreeType face is locked while it is read.

struct HFONT__;
using HFONT = HFONT__*;

inline constexpr Integer LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;  // tenths of a degree; 900 turns the text (see ExtTextOutW)
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  Byte lfItalic = 0;
  Byte lfUnderline = 0;
  Byte lfStrikeOut = 0;
  Byte lfCharSet = 0;
  Byte lfOutPrecision = 0;
  Byte lfClipPrecision = 0;
  Byte lfQuality = 0;
  Byte lfPitchAndFamily = 0;
  char16_t lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICW {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  char16_t tmFirstChar = 0;
  char16_t tmLastChar = 0;
  char16_t tmDefaultChar = 0;
  char16_t tmBreakChar = 0;
  Byte tmItalic = 0;
  Byte tmUnderlined = 0;
  Byte tmStruckOut = 0;
  Byte tmPitchAndFamily = 0;
  Byte tmCharSet = 0;
};

inline constexpr Integer DEFAULT_GUI_FONT = 17;

// Character sets (lfCharSet, tmCharSet). Fonts keep the one asked for and do not use it; the
// enumeration (EnumFontFamiliesExW) tells which of them a family covers.
inline constexpr Byte ANSI_CHARSET = 0;
inline constexpr Byte DEFAULT_CHARSET = 1;
inline constexpr Byte SYMBOL_CHARSET = 2;
inline constexpr Byte SHIFTJIS_CHARSET = 128;
inline constexpr Byte HANGUL_CHARSET = 129;
inline constexpr Byte GB2312_CHARSET = 134;
inline constexpr Byte CHINESEBIG5_CHARSET = 136;
inline constexpr Byte GREEK_CHARSET = 161;
inline constexpr Byte TURKISH_CHARSET = 162;
inline constexpr Byte VIETNAMESE_CHARSET = 163;
inline constexpr Byte HEBREW_CHARSET = 177;
inline constexpr Byte ARABIC_CHARSET = 178;
inline constexpr Byte BALTIC_CHARSET = 186;
inline constexpr Byte RUSSIAN_CHARSET = 204;
inline constexpr Byte THAI_CHARSET = 222;
inline constexpr Byte EASTEUROPE_CHARSET = 238;

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

inline constexpr Byte DEFAULT_PITCH = 0;
inline constexpr Byte FIXED_PITCH = 1;
inline constexpr Byte VARIABLE_PITCH = 2;

// tmPitchAndFamily: as on the platform, TMPF_FIXED_PITCH set means a variable pitch.
inline constexpr Byte TMPF_FIXED_PITCH = 1;
inline constexpr Byte TMPF_VECTOR = 2;
inline constexpr Byte TMPF_TRUETYPE = 4;

// Text alignment (SetTextAlign).
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// ExtTextOutW's options.
inline constexpr UINT ETO_OPAQUE = 2;
inline constexpr UINT ETO_CLIPPED = 4;

// A font of the LOGFONTW, kept as given but for the face, which is cut to 31 characters and
// ended with a zero. The height: negative for a character (em) height of -lfHeight pixels,
// positive for a cell height (ascent + descent) of lfHeight pixels, 0 for an em of 12 pixels.
// lfWeight 0 is FW_NORMAL; bold and italic pick the face's bold and oblique styles; FIXED_PITCH
// asks for a monospaced face ("monospace" when no face is named); the character set is kept and
// not used. An empty face is fontconfig's "sans-serif".
HFONT CreateFontIndirectW(const LOGFONTW* Font);
// A font answers the LOGFONTW as it was made, with the face asked for (the stock font's face is
// the one it uses); other objects answer as GetObject.
Integer GetObjectW(HGDIOBJ Object, Integer Size, void* Buffer);
// The face actually used, up to Count units with its zero; the units copied without the zero,
// or, with a null Face, the units needed with the zero.
Integer GetTextFaceW(HDC DC, Integer Count, char16_t* Face);
// Metrics of the selected font, in whole pixels, from the face's tables: the ascent and descent
// from OS/2's usWinAscent and usWinDescent (hhea's ascender and descender when the face has no
// OS/2 table), the average width from OS/2's xAvgCharWidth (the advance of "x" without it), the
// widest advance from hhea's advanceWidthMax. For a positive height tmHeight is exactly that
// height (the ascent rounded, the descent the rest); for a negative one the em is -lfHeight and
// ascent and descent are each rounded up. tmInternalLeading = tmHeight - em; no external leading.
Boolean GetTextMetricsW(HDC DC, TEXTMETRICW* Metrics);

// Extents in UTF-16 units. A surrogate pair's advance goes on its first unit and 0 on its
// second; a lone surrogate is one unit of the face's missing glyph. cy is tmHeight.
Boolean GetTextExtentPoint32W(HDC DC, const char16_t* Text, Integer Count, SIZE* Size);
// Also the fitting count (units whose running extent is at most MaxExtent; Fit may be null) and
// the running extent after each unit, all Count of them, in Extents (may be null).
Boolean GetTextExtentExPointW(HDC DC, const char16_t* Text, Integer Count, Integer MaxExtent, Integer* Fit,
                              Integer* Extents, SIZE* Size);

// Draws Count units at (X, Y), the cell's top-left for TA_TOP | TA_LEFT; TA_BASELINE and
// TA_BOTTOM move the reference to the baseline or the cell's bottom, TA_RIGHT and TA_CENTER to
// the text's end or middle (TA_UPDATECP is ignored). Advances, when given, replace the face's,
// one per unit. ETO_OPAQUE fills Rect in the background colour first, ETO_CLIPPED clips to Rect
// (logical). The OPAQUE background mode fills the text's cell (its advances by tmHeight) in the
// background colour; TRANSPARENT leaves it. Glyphs are blended in the text colour by their
// coverage; underline and strike-out run the length of the advances. An lfEscapement of 900
// turns everything counter-clockwise about (X, Y); other escapements draw unturned. Every pixel
// the text, its lines or its background touch is left with alpha 0. Origin and clip honoured.
Boolean ExtTextOutW(HDC DC, Integer X, Integer Y, UINT Options, const RECT* Rect, const char16_t* Text,
                    UINT Count, const Integer* Advances);

// DrawTextW's flags.
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
inline constexpr UINT DT_HIDEPREFIX = 0x100000;

// Draws Count units (-1: up to the zero) into Rect through ExtTextOutW with the DC's colours and
// background mode, and answers the height of the lines (0 on failure). Its rules:
// - Lines are tmHeight high from Rect's top. CR LF, CR and LF each end a line unless
//   DT_SINGLELINE, where they are drawn as units of the face.
// - DT_WORDBREAK ends a line before the word (a run up to and with its spaces) that would pass
//   the right edge; a word wider than the rectangle stands alone on its line, uncut. The spaces
//   at a break are not drawn.
// - DT_CENTER and DT_RIGHT align each line; DT_VCENTER and DT_BOTTOM act only with
//   DT_SINGLELINE, and the answer is then the height from Rect's top to the line's bottom.
// - Unless DT_NOPREFIX, "&" is dropped and underlines the next unit, "&&" is one "&", and a final
//   "&" is dropped; DT_HIDEPREFIX leaves the underline out.
// - DT_END_ELLIPSIS ends a line wider than the rectangle with "…" after the most units that fit
//   before it (none when even "…" does not fit).
// - DT_EDITCONTROL leaves out a last line that would pass the bottom, unless it is the first.
// - Drawing is clipped to Rect unless DT_NOCLIP.
// - DT_CALCRECT draws nothing and sets Rect's bottom to its top plus the height of the lines,
//   and its right edge to the left plus the widest line (one line or several, narrower or wider
//   than the rectangle given), so that the rectangle bounds the text.
// A rectangle with swapped sides draws nothing (it clips everything, or has no width to wrap in).
Integer DrawTextW(HDC DC, const char16_t* Text, Integer Count, RECT* Rect, UINT Format);

// =============================================================================================
// Font enumeration (GdiFontEnum.cpp): the families of the faces fontconfig knows, each reported
// once per character set it covers.

inline constexpr DWORD RASTER_FONTTYPE = 1;
inline constexpr DWORD DEVICE_FONTTYPE = 2;  // never reported: there are no device fonts
inline constexpr DWORD TRUETYPE_FONTTYPE = 4;

inline constexpr Integer LF_FULLFACESIZE = 64;

// What the callback's LOGFONTW is the first member of.
struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  char16_t elfFullName[LF_FULLFACESIZE] = {};
  char16_t elfStyle[LF_FACESIZE] = {};
  char16_t elfScript[LF_FACESIZE] = {};
};

// Called once per family and character set; 0 stops the enumeration. Font is the elfLogFont of
// an ENUMLOGFONTEXW; Metrics holds what the LOGFONTW holds (tmHeight, tmWeight, tmItalic,
// tmCharSet, tmPitchAndFamily), nothing measured.
using FONTENUMPROCW = Integer (*)(const LOGFONTW* Font, const TEXTMETRICW* Metrics, DWORD FontType,
                                  LPARAM Param);

// Reports families to Proc, with Param passed through, and answers Proc's last answer: 0 when Proc
// stopped it, 1 when nothing was reported, 0 for a bad DC (the DC is only checked: every DC sees
// the same fonts), a null Font or Proc. Flags is ignored. Font limits what is reported: with
// lfCharSet DEFAULT_CHARSET every character set of every family, otherwise only the families
// covering lfCharSet, with it; a non-empty lfFaceName only that family (ASCII case ignored),
// without listing its styles one by one. Its other members are ignored. Families come in the
// order of their names, and each one's character sets in the order of the list below. What is
// reported:
// - lfFaceName the family cut to 31 units; elfStyle and elfFullName ("family style") of the
//   family's face nearest to an upright regular one, whose weight, italic and pitch (FIXED_PITCH
//   or VARIABLE_PITCH) fill lfWeight, lfItalic and lfPitchAndFamily; lfCharSet the character
//   set and elfScript its name; lfHeight 0 for outline faces and a raster face's cell height.
// - The font type: RASTER_FONTTYPE for a family whose faces all lack outlines (FreeType: not
//   scalable), TRUETYPE_FONTTYPE when any of its faces has them. Fonts are drawn with outline
//   faces only, so a raster family is listed but never used: a font naming it gets the face an
//   unknown name gets.
// - Families: a face counts for every family name fontconfig gives it (the typographic family
//   and the older one beside it, "DejaVu Sans" and "DejaVu Sans Condensed").
// - Coverage: a family covers a character set when one of its faces has every character of the
//   set's sample: ANSI_CHARSET "Azéüß", EASTEUROPE_CHARSET "ČčŐőŁł", RUSSIAN_CHARSET "АЯая",
//   GREEK_CHARSET "ΑΩαω", TURKISH_CHARSET "ĞğİıŞş", HEBREW_CHARSET "את", ARABIC_CHARSET "اي",
//   BALTIC_CHARSET "ĀāĒēĪīŪūŲų", VIETNAMESE_CHARSET "ƠơƯưđ₫", THAI_CHARSET "กฮ", SHIFTJIS_CHARSET
//   "あア日", HANGUL_CHARSET "가힣", GB2312_CHARSET "们这" and CHINESEBIG5_CHARSET "們這". A family
//   covering none of them is reported once as SYMBOL_CHARSET, so that every family is listed.
// Fonts are listed under fontconfig's lock and reported after it is left, so Proc may use every
// routine here, fonts included; several threads may enumerate at once.
Integer EnumFontFamiliesExW(HDC DC, LOGFONTW* Font, FONTENUMPROCW Proc, LPARAM Param, DWORD Flags);

// ---------------------------------------------------------------------------------------------
// Test support: what the enumeration reports comes from a source, fontconfig's faces by default.
// A source offers its faces in order, one record per family and character set, and stops when
// Offer answers false (Proc stopped the enumeration). The enumeration takes the records as they
// come: repeats, names beginning with "@" and raster faces are reported like any other, filtered
// by Font's character set and face name only.
struct TFontFamilyFace {
  std::u16string Family;
  std::u16string Style = u"Regular";
  Byte CharSet = ANSI_CHARSET;
  DWORD FontType = TRUETYPE_FONTTYPE;
  LONG Weight = FW_NORMAL;
  Boolean Italic = false;
  Boolean FixedPitch = false;
  LONG Height = 0;  // a raster face's cell height in pixels; 0 for outline faces
};
using TFontFaceOffer = std::function<Boolean(const TFontFamilyFace& Face)>;
using TFontEnumerationSource = std::function<void(const TFontFaceOffer& Offer)>;
// Replaces the source for every enumeration that starts from now on; an empty source puts
// fontconfig's back. A source may be called on several threads at once.
void SetFontEnumerationSource(TFontEnumerationSource Source);

// ---------------------------------------------------------------------------------------------
// Helpers of our own for the libraries that fill DIBs: one header and one premultiply rule for
// all of them, so that their pixels agree with the blend's.
namespace gdi_detail {

// The header of a 32-bit top-down BI_RGB DIB of Width by Height pixels.
BITMAPINFO TopDownInfo(Integer Width, Integer Height);
// Count pixels of four bytes (B, G, R, A) premultiplied in place, rounded as the platform's
// MulDiv: C * A / 255, halves up. Alpha stays.
void PremultiplyPixels(Byte* Pixels, std::size_t Count);

}  // namespace gdi_detail
