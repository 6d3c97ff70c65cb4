// Inside the raster stand-in: the objects that GDI handles name, the region value the regions
// and the clip share, and the object table. Only platform/win includes this; the rest of the
// program sees handles and the routines of Gdi.h.
//
// Locks: the table lock guards the table, the live count and which DC holds which object. A DC
// or a bitmap is used by one thread at a time, so a DC's state and a bitmap's pixels are read and
// written without the lock once the object has been found.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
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
  // The union of Count rectangles (sides put in order, empty ones dropped); false when memory ran
  // out, leaving the region empty.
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

enum class TGdiKind { DC, Bitmap, Brush, Region, Icon };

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

struct TGdiBrush : TGdiObject {
  TGdiBrush() : TGdiObject(TGdiKind::Brush) {}
  COLORREF Color = 0;
  Integer Selections = 0;  // DCs that have it selected, under the table lock
};

struct TGdiRegion : TGdiObject {
  TGdiRegion() : TGdiObject(TGdiKind::Region) {}
  TRegion Region;
};

struct TDcState {
  std::shared_ptr<TGdiBitmap> Bitmap;
  std::shared_ptr<TGdiBrush> Brush;
  POINT WindowOrg;
  POINT BrushOrg;
  std::optional<TRegion> Clip;  // device coordinates
};

struct TGdiDC : TGdiObject {
  TGdiDC() : TGdiObject(TGdiKind::DC) {}
  TDcState State;
  std::vector<TDcState> Saved;
};

using TGdiRef = std::shared_ptr<TGdiObject>;

struct TGdiTable {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TGdiRef> Objects;
  NativeUInt LastKey = 0x4000000;  // above the window keys; never reset, so never reused
  DWORD Live = 0;                  // objects in the table, stock ones left out
  std::shared_ptr<TGdiBitmap> StockBitmap;
  std::shared_ptr<TGdiBrush> BlackBrush;
};

// The table; never destroyed, since threads may still end while the process ends.
TGdiTable& GdiTable();

// =============================================================================================
// Icons (GdiIcons.cpp)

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

// What the other files share of Gdi.cpp.
// The object of that kind a handle names, or nullptr with ERROR_INVALID_HANDLE.
TGdiRef FindObject(const void* Handle, TGdiKind Kind);
// A bitmap of zeroed pixels outside the table, or nullptr with the last error set.
std::shared_ptr<TGdiBitmap> MakeBitmap(Integer Width, Integer Height);
// Puts a new object in the table under a fresh key and counts it.
void AddToTable(const TGdiRef& Object);
// The parts of a device rectangle that drawing through the state may touch: within the surface
// and the clip.
std::vector<RECT> VisibleParts(const TDcState& S, const RECT& Device);
// Logical coordinates to device ones, held at the ends of 32 bits.
RECT DeviceRect(const TDcState& S, Int64 Left, Int64 Top, Int64 Right, Int64 Bottom);
inline Byte* PixelOf(const TGdiBitmap& B, Integer X, Integer Y) {
  return B.Bits.get() + size_t(Y) * size_t(B.Stride) + size_t(X) * 4;
}

}  // namespace gdi_detail

// The module's start and end, right after the message system's start and before its end.
void InitializeGdi();
void FinalizeGdi();
