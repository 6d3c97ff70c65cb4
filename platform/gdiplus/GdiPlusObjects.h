// Inside the GDI+ stand-in: the objects its pointers name, the register of live objects that
// lets every call refuse a pointer it did not give out, and what the drawing files share. Only
// platform/gdiplus includes this, and tests that need an object in a form no call makes.
// cairo's types are forward-declared; its header stays in the .cpp files.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/win/GdiObjects.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace gdiplus_detail {

// Whether the object is live (made here and not deleted).
Boolean IsLive(const TGpObject* Object);

// The live object of the kind T that P names, or nullptr. P is only compared, never read, until
// the register has it.
template <class T, class P>
T* Live(P* Pointer) {
  auto* Object = static_cast<const TGpObject*>(Pointer);
  if (!Pointer || !IsLive(Object)) return nullptr;
  return dynamic_cast<T*>(const_cast<TGpObject*>(Object));
}

// Deletes the live object of the kind T that P names; InvalidParameter for anything else.
template <class T, class P>
GpStatus DeleteLive(P* Pointer) {
  T* Object = Live<T>(Pointer);
  if (!Object) return InvalidParameter;
  delete Object;
  return Ok;
}

// Objects are made only between a start and its shutdown.
Boolean Started();

// The pixels a bitmap owns, from malloc: a block that must start clear comes from calloc, which
// takes fresh pages from the system as they are (clear already) instead of writing zeros over
// them. Null when memory ran out.
struct TFreePixels {
  void operator()(Byte* Pixels) const noexcept { std::free(Pixels); }
};
using TPixelBlock = std::unique_ptr<Byte[], TFreePixels>;
inline TPixelBlock NewPixels(size_t Size) {
  return TPixelBlock(static_cast<Byte*>(std::malloc(Size ? Size : 1)));
}
inline TPixelBlock NewClearPixels(size_t Size) {
  return TPixelBlock(static_cast<Byte*>(std::calloc(Size ? Size : 1, 1)));
}

// An affine map: x' = XX x + XY y + X0, y' = YX x + YY y + Y0 (the platform's M11 = XX,
// M12 = YX, M21 = XY, M22 = YY).
struct TAffine {
  double XX = 1, YX = 0, XY = 0, YY = 1, X0 = 0, Y0 = 0;
};
// First A, then B.
TAffine Then(const TAffine& A, const TAffine& B);
Boolean Invertible(const TAffine& M);
TAffine Inverse(const TAffine& M);
void Map(const TAffine& M, double& X, double& Y);

// Sides of a rectangle: left, top, right, bottom.
struct TBox {
  double L = 0, T = 0, R = 0, B = 0;
  Boolean Empty() const { return !(R > L && B > T); }
};
TBox Intersection(const TBox& A, const TBox& B);
// The bounding box of the box mapped through M.
TBox MapBox(const TAffine& M, const TBox& Box);

// All the values are finite numbers.
template <class... T>
Boolean Finite(T... Values) {
  return ((Values == Values && Values - Values == 0) && ...);
}

// Straight 0xAARRGGBB to premultiplied B, G, R, A bytes, and back.
void Premultiply(ARGB Color, Byte* Pixel);
ARGB Unpremultiply(const Byte* Pixel);

}  // namespace gdiplus_detail

// ---------------------------------------------------------------------------------------------
// The objects

struct GpMatrix : gdiplus_detail::TGpObject {
  gdiplus_detail::TAffine M;
};

// Boxes in the world coordinates of whoever reads or sets them.
struct GpRegion : gdiplus_detail::TGpObject {
  Boolean Infinite = true;
  std::vector<gdiplus_detail::TBox> Boxes;
};

struct TGpSolidFill : GpSolidFill {
  ARGB Color = 0;
};

// Premultiplied B, G, R, A rows of 4 * Width bytes.
struct TGpTexture : GpTexture {
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Byte> Pixels;
};

struct TGpLineGradient : GpLineGradient {
  gdiplus_detail::TBox Box;
  ARGB Color1 = 0;
  ARGB Color2 = 0;
  Boolean Vertical = false;
};

struct GpPen : gdiplus_detail::TGpObject {
  ARGB Color = 0;
  REAL Width = 1;
  GpDashStyle Dash = DashStyleSolid;
};

// A path's steps in its own coordinates; arcs are kept as the Bézier curves that make them.
struct TPathStep {
  enum TKind { Move, Line, Curve, Close } Kind = Move;
  double P[6] = {};
};

struct GpPath : gdiplus_detail::TGpObject {
  GpFillMode FillMode = FillModeAlternate;
  std::vector<TPathStep> Steps;
  Boolean FigureOpen = false;  // the last step belongs to a figure that goes on
};

// Every image is a bitmap here: decoded images come with the codecs.
struct TGpBitmap : GpBitmap {
  Integer Width = 0;
  Integer Height = 0;
  Integer Stride = 0;
  GpPixelFormat Format = PixelFormat32bppPARGB;
  Byte* Bits = nullptr;
  gdiplus_detail::TPixelBlock Own;  // when the bitmap allocated its pixels
  Integer Painters = 0;             // graphics drawing on it now
  // Decoded images: the palette of an 8bppIndexed one (straight ARGB) and where it came from.
  std::vector<ARGB> Palette;
  TGUID RawFormat = ImageFormatMemoryBMP;
  // The lock there is now: its rectangle, format, mode and the converted copy it hands out.
  Boolean Locked = false;
  GpRect LockRect;
  GpPixelFormat LockFormat = 0;
  UINT LockFlags = 0;
  std::unique_ptr<Byte[]> LockBuffer;
};

struct GpImageAttributes : gdiplus_detail::TGpObject {
  Boolean HasMatrix = false;
  ColorMatrix Matrix;
};

struct GpFont : gdiplus_detail::TGpObject {
  LOGFONTW Log;
  // The font layer's font, outside the object table: a GDI+ font is no GDI object.
  std::shared_ptr<gdi_detail::TGdiFont> Font;
};

struct GpStringFormat : gdiplus_detail::TGpObject {
  Integer Flags = 0;
  GpStringAlignment Align = StringAlignmentNear;
  GpStringAlignment LineAlign = StringAlignmentNear;
};

struct GpGraphics : gdiplus_detail::TGpObject {
  ~GpGraphics() override;
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  HDC DC = nullptr;            // the DC it was made on
  TGpBitmap* Image = nullptr;  // or the bitmap (borrowed)
  POINT Origin;                // the DC's window origin: device = logical - origin
  // The device rectangles of the surface that the DC lets drawing touch.
  std::vector<RECT> Visible;
  gdiplus_detail::TAffine World;
  // The clip set here, in device coordinates.
  Boolean ClipInfinite = true;
  std::vector<gdiplus_detail::TBox> Clip;
  Boolean ClipDirty = true;  // the cairo context's clip must be set again
  GpSmoothingMode Smoothing = SmoothingModeDefault;
  GpTextRenderingHint TextHint = TextRenderingHintSystemDefault;
  GpInterpolationMode Interpolation = InterpolationModeDefault;
  GpPixelOffsetMode PixelOffset = PixelOffsetModeDefault;
  // The DC given out by GdipGetDC; for a graphics on a bitmap, a DIB section of ours.
  Boolean DCOut = false;
  HDC OutDC = nullptr;
  HBITMAP OutBitmap = nullptr;
  HGDIOBJ OutOld = nullptr;
  Byte* OutBits = nullptr;
};

namespace gdiplus_detail {

// The graphics that P names when it may draw now: InvalidParameter for a pointer that names
// none, ObjectBusy while its DC is out.
GpStatus Ready(GpGraphics* P, GpGraphics*& G);
// Sets the context up for one drawing: the clip, the antialiasing, the operator, an empty path
// and the transform, shifted by half a device pixel for geometry unless the pixel offset mode is
// Half. False when nothing can be drawn (a transform that cannot be inverted).
Boolean Begin(GpGraphics& G, Boolean Geometry);
// The transform from world coordinates to cairo's device space, with or without the shift.
TAffine DeviceTransform(const GpGraphics& G, Boolean Shift);
void SetTransform(GpGraphics& G, Boolean Shift);
// After a drawing: Ok, or the failure of a context that went wrong (the context is made anew).
GpStatus Finish(GpGraphics& G);
// The cairo filter of the interpolation mode.
Integer FilterOf(const GpGraphics& G);
// A pattern for the brush in world coordinates (the caller destroys it), or nullptr.
cairo_pattern_t* PatternOf(const GpGraphics& G, const GpBrush& Brush);
// Sets the brush as the source, locked to the unshifted world, then the shifted transform back
// for geometry when Geometry.
Boolean SetSource(GpGraphics& G, const GpBrush& Brush, Boolean Geometry);
// A premultiplied copy of the image's rectangle with the attributes applied (the caller
// destroys it), or nullptr.
cairo_surface_t* SourceOf(const TGpBitmap& Image, Integer X, Integer Y, Integer Width, Integer Height,
                          const GpImageAttributes* Attributes);
// Pixels of the image as a premultiplied cairo surface over its own bits when the format allows
// (the caller destroys it).
cairo_surface_t* TargetOf(TGpBitmap& Image);
// Brings a straight-alpha image's pixels into premultiplied form and back, around its graphics.
void BeginPainting(TGpBitmap& Image);
void EndPainting(TGpBitmap& Image);

// The straight colour of the image's pixel, whatever its format (GdiPlusCodecs.cpp).
ARGB PixelOf(const TGpBitmap& Image, Integer X, Integer Y);

}  // namespace gdiplus_detail
