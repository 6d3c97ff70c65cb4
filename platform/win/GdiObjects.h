// Inside the raster stand-in: the objects that GDI handles name, the region value the regions
// and the clip share, and the object table. Only the library of the window system includes this
// (platform/win and the drawing stand-ins beside it, which draw on its DCs with its fonts); the
// rest of the program sees handles and the routines of Gdi.h.
//
// Locks: the table lock guards the table, the live count and which DC holds which object. A DC
// or a bitmap is used by one thread at a time, so a DC's state and a bitmap's pixels are read and
// written without the lock once the object has been found.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Gdi.h"

namespace gdi_detail {

// A set of pixels in bands; pixman's region inside (GdiRegions.cpp), so no pixman header is
// needed here. A failed allocation leaves the region empty and answers false where asked.
class TRegion {
 public:
  TRegion();
  explicit TRegion(const RECT& R);
  TRegion(const TRegion& Other);
  TRegion& operator=(const TRegion& Other);
  ~TRegion();

  void SetRect(const RECT& R);
  // The union of Count rectangles (sides put in order, empty ones dropped), in one pass when they
  // are already bands as Rects() gives them; false when memory ran out, leaving the region empty.
  Boolean SetRects(const RECT* Rects, size_t Count);
  void Offset(Integer DX, Integer DY);
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  Integer Complexity() const;
  RECT Box() const;
  std::vector<RECT> Rects() const;
  Boolean Intersects(const RECT& R) const;
  Boolean Contains(Integer X, Integer Y) const;
  // Into this region, one of the RGN_ modes but RGN_COPY; false when memory ran out.
  Boolean Combine(const TRegion& A, const TRegion& B, Integer Mode);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

enum class TGdiKind { DC, Bitmap, Brush, Region, Icon, Font, Palette };

struct TGdiObject {
  explicit TGdiObject(TGdiKind AKind) : Kind(AKind) {}
  virtual ~TGdiObject() = default;
  const TGdiKind Kind;
  NativeUInt Key = 0;
  Boolean Stock = false;
  Boolean Deleted = false;  // out of the table; saved DC states may still hold it
};

struct TGdiBitmap : TGdiObject {
  TGdiBitmap() : TGdiObject(TGdiKind::Bitmap) {}
  Integer Width = 0;
  Integer Height = 0;
  Integer Stride = 0;            // 4 * Width: cairo's ARGB32 rows
  std::unique_ptr<Byte[]> Bits;  // top-down B, G, R, A
  Boolean Section = false;       // made by CreateDIBSection
  NativeUInt SelectedIn = 0;     // the DC's key, under the table lock
};

struct TGdiPalette : TGdiObject {
  TGdiPalette() : TGdiObject(TGdiKind::Palette) {}
  std::vector<PALETTEENTRY> Entries;
};

// A pattern brush's own copy of its bitmap's colours: B, G, R and 0 for every pixel, rows of
// 4 * Width bytes, so that fills can copy its bytes as they stand.
struct TBrushPattern {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Byte> Pixels;
};

struct TGdiBrush : TGdiObject {
  TGdiBrush() : TGdiObject(TGdiKind::Brush) {}
  COLORREF Color = 0;
  // Set for pattern brushes (never changed after), empty for solid ones.
  std::shared_ptr<const TBrushPattern> Pattern;
  Integer Selections = 0;  // DCs that have it selected, under the table lock
};

// A face of fontconfig's choice at one size, opened by FreeType (GdiFonts.cpp). Its metrics are
// fixed once opened; its glyphs are read under its own lock, so any thread may use it.
struct TFaceMetrics {
  Integer Em = 0;  // pixels
  Integer Ascent = 0;
  Integer Descent = 0;
  Integer AveCharWidth = 0;
  Integer MaxCharWidth = 0;
  Integer Weight = FW_NORMAL;
  Integer UnderlineTop = 0;  // below the baseline, in pixels, down positive
  Integer UnderlineSize = 1;
  Integer StrikeTop = 0;  // the strike-out's top above the baseline, up positive
  Integer StrikeSize = 1;
  Boolean Fixed = false;
};

class TFace;

// A glyph's coverage: Width x Height grey bytes (rows of Pitch), its top-left at (Left, -Top)
// from the pen on the baseline.
struct TGlyphImage {
  Integer Left = 0;
  Integer Top = 0;
  Integer Width = 0;
  Integer Height = 0;
  Integer Pitch = 0;
  std::vector<Byte> Coverage;
};

struct TGdiFont : TGdiObject {
  TGdiFont() : TGdiObject(TGdiKind::Font) {}
  LOGFONTW Log;
  Integer Selections = 0;  // DCs that have it selected, under the table lock
  // The face, opened on first use (FaceOf).
  std::once_flag Opened;
  std::shared_ptr<TFace> Face;
};

// The face of a font, opened on its first use; never null (a face that cannot be found or opened
// falls back to the first font fontconfig knows, and failing that to an empty face).
TFace& FaceOf(TGdiFont& Font);
const TFaceMetrics& MetricsOf(const TFace& Face);
const std::u16string& FamilyOf(const TFace& Face);
// Whether the face has outlines, by FreeType's scalable flag. A face that could not be opened,
// whose metrics are made up, has none.
Boolean HasOutlines(const TFace& Face);
// Whether the LOGFONTW's face names a family that fontconfig has only as raster faces: fonts are
// drawn with outline faces alone, so such a family is never the face a font gets (fontconfig
// puts a substitute in its place), and callers that must refuse a raster face ask this instead
// of the face that was opened. False for an empty name and for a family fontconfig does not know.
Boolean OnlyRasterFaces(const LOGFONTW& Log);
// Whole-pixel advances of Count units, surrogate pairs' on their first unit.
void AdvancesOf(TFace& Face, const char16_t* Text, Integer Count, Integer* Advances);
// The lines of Count units of text as the text layers lay them out: breaks at CR LF, LF and CR,
// and, with Wrap, before a word that would pass MaxWidth (a word wider than MaxWidth alone is cut
// between units); spaces and tabs part words and stay at the end of their line. Line is called
// for each line in order with its first unit and the unit after its last, the break left out;
// Advances are the units' widths, as AdvancesOf gives them.
void BreakLines(const char16_t* Text, Integer Count, const Integer* Advances, Boolean Wrap, double MaxWidth,
                const std::function<void(Integer Start, Integer End)>& Line);
// The coverage of a code point's glyph, never null; rendered once and kept by the face while its
// cache has room, since hinting and rendering cost far more than drawing the coverage.
std::shared_ptr<const TGlyphImage> GlyphOf(TFace& Face, char32_t CodePoint);
// The code point that starts at unit I (a lone surrogate as itself), and whether it is a pair.
char32_t CodePointAt(const char16_t* Text, Integer Count, Integer I, Boolean& Pair);

std::shared_ptr<TGdiFont> FindFont(HFONT Font);

// fontconfig is asked under this lock alone (GdiFonts.cpp), by matching and enumeration alike.
std::mutex& ConfigLock();
// fontconfig's UTF-8 names as UTF-16.
std::u16string FromUtf8(const char* Text);

struct TGdiRegion : TGdiObject {
  TGdiRegion() : TGdiObject(TGdiKind::Region) {}
  TRegion Region;
};

// What text drawing reads from a DC, saved and restored with the rest of its state.
struct TTextState {
  COLORREF TextColor = RGB(0, 0, 0);
  COLORREF BkColor = RGB(255, 255, 255);
  Integer BkMode = OPAQUE;
  UINT TextAlign = 0;
  // The selected font lives beside the bitmap and the brush in TDcState, since it is an object
  // that RestoreDC must let give way to the stock font when it was deleted since the save.
};

struct TDcState {
  // A window DC's: where the window's origin lies on its top-level surface (device
  // coordinates as callers see them are relative to it), and what the window core lets drawing
  // touch (surface coordinates). A memory DC has origin 0, 0 and no system clip.
  POINT DeviceOrigin;
  std::shared_ptr<const TRegion> SystemClip;
  std::shared_ptr<TGdiBitmap> Bitmap;
  std::shared_ptr<TGdiBrush> Brush;
  std::shared_ptr<TGdiFont> Font;
  POINT WindowOrg;
  POINT BrushOrg;               // device coordinates
  std::optional<TRegion> Clip;  // device coordinates
  TTextState Text;
};

struct TGdiDC : TGdiObject {
  TGdiDC() : TGdiObject(TGdiKind::DC) {}
  TDcState State;
  std::vector<TDcState> Saved;
  // The window of a DC from GetDC or GetDCEx (the desktop's for the screen): it holds that
  // window's surface for good and goes back with ReleaseDC. Null for a memory DC.
  HWND Window = nullptr;
};

using TGdiRef = std::shared_ptr<TGdiObject>;

struct TGdiTable {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TGdiRef> Objects;
  NativeUInt LastKey = 0x4000000;  // above the window keys; never reset, so never reused
  DWORD Live = 0;                  // objects in the table, stock ones left out
  std::shared_ptr<TGdiBitmap> StockBitmap;
  std::shared_ptr<TGdiBrush> BlackBrush;
  std::shared_ptr<TGdiFont> GuiFont;
};

// The table; never destroyed, since threads may still end while the process ends.
TGdiTable& GdiTable();

// ---------------------------------------------------------------------------------------------
// What the routines share (Gdi.cpp): objects by handle, coordinates, clipping and sampling.

// With the table lock held: puts a new object in the table under a fresh key; finds one.
void AddLocked(TGdiTable& T, const TGdiRef& Object);
TGdiRef FindLocked(TGdiTable& T, const void* Handle);

template <class H>
H HandleOf(const TGdiObject& Object) {
  return reinterpret_cast<H>(Object.Key);
}

// Puts a new object in the table under a fresh key.
template <class TObject>
std::shared_ptr<TObject> AddObject(std::shared_ptr<TObject> Object) {
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  AddLocked(T, Object);
  return Object;
}

// The object of that kind a handle names, or nullptr with ERROR_INVALID_HANDLE.
template <class TObject>
std::shared_ptr<TObject> Find(const void* Handle, TGdiKind Kind) {
  TGdiTable& T = GdiTable();
  TGdiRef Object;
  {
    std::lock_guard G(T.Lock);
    Object = FindLocked(T, Handle);
  }
  if (!Object || Object->Kind != Kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<TObject>(Object);
}

std::shared_ptr<TGdiDC> FindDC(HDC DC);
std::shared_ptr<TGdiRegion> FindRegion(HRGN Rgn);

// A bitmap of zeroed pixels, or nullptr with the last error set. The byte count must fit in 31
// bits, as the platform's own sections do.
std::shared_ptr<TGdiBitmap> NewBitmap(Integer Width, Integer Height);

// A 64-bit coordinate held at the ends of 32 bits.
LONG Clamped(Int64 V);
// The device rectangle of a logical one.
RECT ToDevice(const TDcState& S, const RECT& R);
// The selected bitmap's rectangle.
RECT SurfaceOf(const TDcState& S);
// What drawing may touch: the surface, within the clip.
TRegion Visible(const TDcState& S);
// The rectangles of a device rectangle that drawing may touch.
std::vector<RECT> DrawRects(const TDcState& S, const RECT& Device);
Byte* PixelAt(const TGdiBitmap& B, Integer X, Integer Y);
// False with ERROR_INVALID_PARAMETER for a null record.
Boolean RectOk(const void* P);

// Where a copy or a blend reads along one axis: the destination pixel D (device coordinates)
// takes the source pixel under its centre. Start is the first destination pixel in 64 bits, as
// the origin put it before the rectangle was held within 32 bits.
struct TAxis {
  Int64 Start = 0;
  Int64 Size = 1;
  Int64 SourceStart = 0;
  Int64 SourceSize = 1;
  // D lies in Start .. Start + Size - 1, so the product stays below 2^63.
  Int64 SourceOf(Integer D) const { return SourceStart + ((2 * (D - Start) + 1) * SourceSize) / (2 * Size); }
};

// The destination pixels First .. Last - 1 of a span whose source lies inside the source's
// 0 .. Limit - 1, with the source of each. They form one run, since the source only grows with
// the destination.
struct TSourceRun {
  Integer First = 0;
  Integer Last = 0;
  Boolean Shifted = false;  // unstretched: the source is D + Shift
  Int64 Shift = 0;
  std::vector<Integer> Sources;  // stretched: the source of First + I
  Boolean Empty() const { return First >= Last; }
  Integer SourceOf(Integer D) const { return Shifted ? Integer(D + Shift) : Sources[size_t(D - First)]; }
};
// The run within From .. To - 1.
TSourceRun SourceRun(const TAxis& A, Integer From, Integer To, Integer Limit);

// ---------------------------------------------------------------------------------------------
// Pattern brushes (GdiPatterns.cpp)

// Fills a device rectangle inside the bitmap with the pattern, repeated from the brush origin
// (device coordinates).
void FillWithPattern(TGdiBitmap& Bitmap, const RECT& Part, const TBrushPattern& Pattern, POINT BrushOrg);

// =============================================================================================
// Icons and the screen (GdiIcons.cpp, GdiScreen.cpp)

// Its own copies of the pixels, outside the table. Read-only once made, so several threads may
// draw one icon at once.
struct TGdiIcon : TGdiObject {
  TGdiIcon() : TGdiObject(TGdiKind::Icon) {}
  Integer Width = 0;
  Integer Height = 0;
  Boolean IsIcon = true;  // else a cursor
  DWORD HotspotX = 0;
  DWORD HotspotY = 0;
  std::shared_ptr<TGdiBitmap> Mask;   // the AND mask
  std::shared_ptr<TGdiBitmap> Color;  // the colour, or a monochrome icon's XOR image
  Boolean Monochrome = false;         // made from a double-height mask alone
  Boolean HasAlpha = false;           // some alpha byte of the colour is not 0
};

// What the screen and the icons share of Gdi.cpp.
// A new DC in the table holding Bitmap (the stock bitmap when null) and the black brush; Window
// as TGdiDC::Window.
std::shared_ptr<TGdiDC> AddDC(const std::shared_ptr<TGdiBitmap>& Bitmap, HWND Window);
// Takes a DC out of the table when its window is Window (null for a memory DC); else false with
// ERROR_ACCESS_DENIED, or ERROR_INVALID_HANDLE for a handle that names no DC.
Boolean RemoveDC(HDC DC, HWND Window);
// Logical coordinates to device ones, held at the ends of 32 bits.
RECT DeviceRect(const TDcState& S, Int64 Left, Int64 Top, Int64 Right, Int64 Bottom);

// Of GdiScreen.cpp, for the module's end: the screen's default size and DPI again, and no
// surface until the next use.
void ForgetScreenSurface();
// The screen's size and DPI as SetScreenSurface last set them.
void ScreenMetrics(Integer& Width, Integer& Height, Integer& Dpi);

}  // namespace gdi_detail

// The module's start and end, right after the message system's start and before its end.
void InitializeGdi();
void FinalizeGdi();
