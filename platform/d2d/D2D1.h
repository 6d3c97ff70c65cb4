// The Direct2D 1.1 stand-in over cairo: the single-threaded factory, the device
// on a DXGI device of ours, the device context with a target bitmap made from a DXGI surface,
// BeginDraw/EndDraw, Clear, brushes (solid colours, wrapping bitmaps, linear gradients), stroke
// styles, path geometries, shapes, bitmaps, opacity masks and DirectWrite text. It draws in Direct2D's
// pixel convention, which is cairo's (pixel centres at half coordinates), into the surface's
// premultiplied pixels. The Direct2D objects belong to their DXGI device: once it is lost (or
// EndDraw loses it when provoked through D2D1Testing), every call answers the loss.
//
// D2D1CreateFactory is reached through run-time loading ("d2d1.dll", RegisterD2D1Library).
#pragma once

#include "platform/d2d/D3D11.h"
#include "platform/d2d/DWrite.h"

inline constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000Cu);
inline constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
inline constexpr HRESULT D2DERR_NOT_INITIALIZED = static_cast<HRESULT>(0x88990002u);
inline constexpr HRESULT D2DERR_PUSH_POP_UNBALANCED = static_cast<HRESULT>(0x88990016u);

enum D2D1_FACTORY_TYPE : Cardinal {
  D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
  D2D1_FACTORY_TYPE_MULTI_THREADED = 1
};
enum D2D1_DEBUG_LEVEL : Cardinal { D2D1_DEBUG_LEVEL_NONE = 0 };
struct D2D1_FACTORY_OPTIONS {
  D2D1_DEBUG_LEVEL debugLevel = D2D1_DEBUG_LEVEL_NONE;
};

enum D2D1_DEVICE_CONTEXT_OPTIONS : Cardinal { D2D1_DEVICE_CONTEXT_OPTIONS_NONE = 0 };
enum D2D1_ALPHA_MODE : Cardinal {
  D2D1_ALPHA_MODE_UNKNOWN = 0,
  D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
  D2D1_ALPHA_MODE_STRAIGHT = 2,
  D2D1_ALPHA_MODE_IGNORE = 3
};
enum D2D1_BITMAP_OPTIONS : Cardinal {
  D2D1_BITMAP_OPTIONS_NONE = 0,
  D2D1_BITMAP_OPTIONS_TARGET = 1,
  D2D1_BITMAP_OPTIONS_CANNOT_DRAW = 2
};

struct D2D1_PIXEL_FORMAT {
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_UNKNOWN;
};
struct D2D1_BITMAP_PROPERTIES1 {
  D2D1_PIXEL_FORMAT pixelFormat;
  Single dpiX = 0;
  Single dpiY = 0;
  UINT bitmapOptions = D2D1_BITMAP_OPTIONS_NONE;
  void* colorContext = nullptr;
};

struct D2D1_COLOR_F {
  Single r = 0, g = 0, b = 0, a = 0;
};
struct D2D1_SIZE_U {
  UINT width = 0, height = 0;
};
enum D2D1_INTERPOLATION_MODE : Cardinal {
  D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
  D2D1_INTERPOLATION_MODE_LINEAR = 1,
  D2D1_INTERPOLATION_MODE_ANISOTROPIC = 4
};
struct D2D1_POINT_2F {
  Single x = 0, y = 0;
};
struct D2D1_ELLIPSE {
  D2D1_POINT_2F point;
  Single radiusX = 0, radiusY = 0;
};
struct D2D1_RECT_F {
  Single left = 0, top = 0, right = 0, bottom = 0;
};
// Points map as (x * _11 + y * _21 + _31, x * _12 + y * _22 + _32).
struct D2D1_MATRIX_3X2_F {
  Single _11 = 1, _12 = 0, _21 = 0, _22 = 1, _31 = 0, _32 = 0;
};

enum D2D1_ANTIALIAS_MODE : Cardinal {
  D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0,
  D2D1_ANTIALIAS_MODE_ALIASED = 1
};

struct D2D1_BRUSH_PROPERTIES {
  Single opacity = 1;
};

enum D2D1_EXTEND_MODE : Cardinal {
  D2D1_EXTEND_MODE_CLAMP = 0,
  D2D1_EXTEND_MODE_WRAP = 1,
  D2D1_EXTEND_MODE_MIRROR = 2
};
enum D2D1_BITMAP_INTERPOLATION_MODE : Cardinal {
  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
  D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1
};
struct D2D1_BITMAP_BRUSH_PROPERTIES {
  D2D1_EXTEND_MODE extendModeX = D2D1_EXTEND_MODE_CLAMP;
  D2D1_EXTEND_MODE extendModeY = D2D1_EXTEND_MODE_CLAMP;
  D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR;
};

enum D2D1_GAMMA : Cardinal { D2D1_GAMMA_2_2 = 0, D2D1_GAMMA_1_0 = 1 };
struct D2D1_GRADIENT_STOP {
  Single position = 0;
  D2D1_COLOR_F color;
};
struct D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
  D2D1_POINT_2F startPoint;
  D2D1_POINT_2F endPoint;
};

enum D2D1_DRAW_TEXT_OPTIONS : Cardinal {
  D2D1_DRAW_TEXT_OPTIONS_NONE = 0,
  D2D1_DRAW_TEXT_OPTIONS_NO_SNAP = 1,
  D2D1_DRAW_TEXT_OPTIONS_CLIP = 2
};
enum DWRITE_MEASURING_MODE : Cardinal { DWRITE_MEASURING_MODE_NATURAL = 0 };

class ID2D1Resource : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C1}")
 protected:
  ~ID2D1Resource() = default;
};

class ID2D1Image : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C2}")
 protected:
  ~ID2D1Image() = default;
};

class ID2D1Bitmap1 : public virtual ID2D1Image {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C3}")
 protected:
  ~ID2D1Bitmap1() = default;
};

class ID2D1Brush : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C4}")
 protected:
  ~ID2D1Brush() = default;
};

class ID2D1SolidColorBrush : public virtual ID2D1Brush {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C5}")
 protected:
  ~ID2D1SolidColorBrush() = default;
};

// Tiles a drawable bitmap over brush space (its pixel (0, 0) at the origin of what is drawn),
// wrapping both ways and sampling the nearest pixel.
class ID2D1BitmapBrush : public virtual ID2D1Brush {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CA}")
 protected:
  ~ID2D1BitmapBrush() = default;
};

// Gradient stops, interpolated in gamma 2.2 (as the colours are given), clamped beyond the ends.
class ID2D1GradientStopCollection : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CB}")
 protected:
  ~ID2D1GradientStopCollection() = default;
};

// Stops laid along the line from the start point to the end point, constant across it.
class ID2D1LinearGradientBrush : public virtual ID2D1Brush {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CC}")
 protected:
  ~ID2D1LinearGradientBrush() = default;
};

enum D2D1_CAP_STYLE : Cardinal {
  D2D1_CAP_STYLE_FLAT = 0,
  D2D1_CAP_STYLE_SQUARE = 1,
  D2D1_CAP_STYLE_ROUND = 2,
  D2D1_CAP_STYLE_TRIANGLE = 3
};
enum D2D1_LINE_JOIN : Cardinal {
  D2D1_LINE_JOIN_MITER = 0,
  D2D1_LINE_JOIN_BEVEL = 1,
  D2D1_LINE_JOIN_ROUND = 2,
  D2D1_LINE_JOIN_MITER_OR_BEVEL = 3
};
enum D2D1_DASH_STYLE : Cardinal {
  D2D1_DASH_STYLE_SOLID = 0,
  D2D1_DASH_STYLE_DASH = 1,
  D2D1_DASH_STYLE_DOT = 2,
  D2D1_DASH_STYLE_DASH_DOT = 3,
  D2D1_DASH_STYLE_DASH_DOT_DOT = 4,
  D2D1_DASH_STYLE_CUSTOM = 5
};
enum D2D1_STROKE_TRANSFORM_TYPE : Cardinal {
  D2D1_STROKE_TRANSFORM_TYPE_NORMAL = 0,
  D2D1_STROKE_TRANSFORM_TYPE_FIXED = 1,
  D2D1_STROKE_TRANSFORM_TYPE_HAIRLINE = 2
};
struct D2D1_STROKE_STYLE_PROPERTIES1 {
  D2D1_CAP_STYLE startCap = D2D1_CAP_STYLE_FLAT;
  D2D1_CAP_STYLE endCap = D2D1_CAP_STYLE_FLAT;
  D2D1_CAP_STYLE dashCap = D2D1_CAP_STYLE_FLAT;
  D2D1_LINE_JOIN lineJoin = D2D1_LINE_JOIN_MITER;
  Single miterLimit = 10;
  D2D1_DASH_STYLE dashStyle = D2D1_DASH_STYLE_SOLID;
  Single dashOffset = 0;
  D2D1_STROKE_TRANSFORM_TYPE transformType = D2D1_STROKE_TRANSFORM_TYPE_NORMAL;
};

// How lines end, join and are dashed; made by the factory and good for any context. Without
// one, strokes have flat caps and miter joins with limit 10.
class ID2D1StrokeStyle : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C9}")
 protected:
  ~ID2D1StrokeStyle() = default;
};

class ID2D1StrokeStyle1 : public virtual ID2D1StrokeStyle {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CD}")
 protected:
  ~ID2D1StrokeStyle1() = default;
};

enum D2D1_FIGURE_BEGIN : Cardinal { D2D1_FIGURE_BEGIN_FILLED = 0, D2D1_FIGURE_BEGIN_HOLLOW = 1 };
enum D2D1_FIGURE_END : Cardinal { D2D1_FIGURE_END_OPEN = 0, D2D1_FIGURE_END_CLOSED = 1 };
enum D2D1_SWEEP_DIRECTION : Cardinal {
  D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE = 0,
  D2D1_SWEEP_DIRECTION_CLOCKWISE = 1
};
enum D2D1_ARC_SIZE : Cardinal { D2D1_ARC_SIZE_SMALL = 0, D2D1_ARC_SIZE_LARGE = 1 };
struct D2D1_SIZE_F {
  Single width = 0, height = 0;
};
// An arc of an ellipse of the size, turned by the rotation (degrees, clockwise on the screen),
// from the current point to Point.
struct D2D1_ARC_SEGMENT {
  D2D1_POINT_2F point;
  D2D1_SIZE_F size;
  Single rotationAngle = 0;
  D2D1_SWEEP_DIRECTION sweepDirection = D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE;
  D2D1_ARC_SIZE arcSize = D2D1_ARC_SIZE_SMALL;
};

class ID2D1Geometry : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CE}")
 protected:
  ~ID2D1Geometry() = default;
};

// Where a path geometry's figures are written, once. Figures begin, take lines and arcs, and
// end open or closed; a call out of that order (a segment outside a figure, a figure begun in
// another, a figure left open at Close) spoils the sink, whose Close then answers
// D2DERR_WRONG_STATE and leaves the geometry empty. After Close the sink takes nothing.
class ID2D1GeometrySink : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000CF}")
  virtual void BeginFigure(D2D1_POINT_2F StartPoint, D2D1_FIGURE_BEGIN FigureBegin) = 0;
  virtual void AddLine(D2D1_POINT_2F Point) = 0;
  virtual void AddLines(const D2D1_POINT_2F* Points, UINT PointsCount) = 0;
  virtual void AddArc(const D2D1_ARC_SEGMENT* Arc) = 0;
  virtual void EndFigure(D2D1_FIGURE_END FigureEnd) = 0;
  // S_OK once; D2DERR_WRONG_STATE when spoilt or closed before.
  virtual HRESULT Close() = 0;

 protected:
  ~ID2D1GeometrySink() = default;
};

// Figures filled by the even-odd rule (hollow ones only stroked). Drawn only once its sink is
// closed; until then, or when the sink was spoilt, it draws nothing.
class ID2D1PathGeometry : public virtual ID2D1Geometry {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000D0}")
  // The sink, the first time; D2DERR_WRONG_STATE after.
  virtual HRESULT Open(ID2D1GeometrySink** GeometrySink) = 0;

 protected:
  ~ID2D1PathGeometry() = default;
};

class ID2D1PathGeometry1 : public virtual ID2D1PathGeometry {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000D1}")
 protected:
  ~ID2D1PathGeometry1() = default;
};

class ID2D1DeviceContext : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C6}")
  // A target bitmap over a surface of the context's own DXGI device: B8G8R8A8 premultiplied,
  // options target and cannot-draw. E_INVALIDARG for anything else.
  virtual HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* Surface,
                                              const D2D1_BITMAP_PROPERTIES1* Properties,
                                              ID2D1Bitmap1** Bitmap) = 0;
  // A drawable bitmap of B8G8R8A8 rows (Pitch bytes apart, top first), premultiplied or with
  // alpha ignored (drawn opaque), no options, at most 16384 a side. E_INVALIDARG otherwise.
  virtual HRESULT CreateBitmap(D2D1_SIZE_U Size, const void* SrcData, UINT Pitch,
                               const D2D1_BITMAP_PROPERTIES1* Properties, ID2D1Bitmap1** Bitmap) = 0;
  virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* Color, const D2D1_BRUSH_PROPERTIES* Properties,
                                        ID2D1SolidColorBrush** Brush) = 0;
  // A brush of a drawable bitmap of this device, wrapping in both directions, nearest-neighbour.
  // E_INVALIDARG for anything else (a target bitmap included).
  virtual HRESULT CreateBitmapBrush(ID2D1Bitmap1* Bitmap,
                                    const D2D1_BITMAP_BRUSH_PROPERTIES* BitmapBrushProperties,
                                    const D2D1_BRUSH_PROPERTIES* BrushProperties,
                                    ID2D1BitmapBrush** Brush) = 0;
  // At least one stop (straight colours, positions in any order), gamma 2.2, clamped;
  // E_INVALIDARG otherwise.
  virtual HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* Stops, UINT Count, D2D1_GAMMA Gamma,
                                               D2D1_EXTEND_MODE ExtendMode,
                                               ID2D1GradientStopCollection** Collection) = 0;
  // E_INVALIDARG without properties or with stops of another device.
  virtual HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* Properties,
                                            const D2D1_BRUSH_PROPERTIES* BrushProperties,
                                            ID2D1GradientStopCollection* Stops,
                                            ID2D1LinearGradientBrush** Brush) = 0;
  // The target, counted while set; nullptr clears it. Ignored between BeginDraw and EndDraw.
  virtual void SetTarget(ID2D1Image* Image) = 0;
  virtual void BeginDraw() = 0;
  // S_OK; D2DERR_WRONG_STATE without a BeginDraw; D2DERR_NOT_INITIALIZED without a target; the
  // device's loss (D2DERR_RECREATE_TARGET when EndDraw itself loses it, as provoked).
  virtual HRESULT EndDraw(UInt64* Tag1 = nullptr, UInt64* Tag2 = nullptr) = 0;
  // Between BeginDraw and EndDraw only; nothing without a target or once the device is lost.
  // Every fill and stroke takes any brush of the context's device (others draw nothing), at the
  // brush's opacity; brush space is the user space of what is drawn.
  virtual void Clear(const D2D1_COLOR_F* Color) = 0;
  virtual void FillRectangle(const D2D1_RECT_F* Rect, ID2D1Brush* Brush) = 0;
  // Strokes are centred on the outline, StrokeWidth wide; nothing for a width that is not
  // positive. An ellipse with a radius that is not positive draws nothing.
  virtual void DrawRectangle(const D2D1_RECT_F* Rect, ID2D1Brush* Brush, Single StrokeWidth = 1,
                             ID2D1StrokeStyle* StrokeStyle = nullptr) = 0;
  virtual void DrawLine(D2D1_POINT_2F Point0, D2D1_POINT_2F Point1, ID2D1Brush* Brush, Single StrokeWidth = 1,
                        ID2D1StrokeStyle* StrokeStyle = nullptr) = 0;
  virtual void FillEllipse(const D2D1_ELLIPSE* Ellipse, ID2D1Brush* Brush) = 0;
  // Draws the source rectangle (the whole bitmap when null) into the destination rectangle (the
  // bitmap's size at the origin when null) at the opacity, sampling the nearest pixel or
  // blending (linear and anisotropic alike here), the edges clamped. A target bitmap, which
  // cannot be drawn, or one of another device draws nothing.
  virtual void DrawBitmap(ID2D1Bitmap1* Bitmap, const D2D1_RECT_F* DestinationRectangle = nullptr,
                          Single Opacity = 1,
                          D2D1_INTERPOLATION_MODE InterpolationMode = D2D1_INTERPOLATION_MODE_LINEAR,
                          const D2D1_RECT_F* SourceRectangle = nullptr) = 0;
  virtual void DrawEllipse(const D2D1_ELLIPSE* Ellipse, ID2D1Brush* Brush, Single StrokeWidth = 1,
                           ID2D1StrokeStyle* StrokeStyle = nullptr) = 0;
  // The geometry's filled figures, or all its figures stroked (a closed one joined at its start). A
  // geometry whose sink is not closed, or was spoilt, draws nothing.
  virtual void FillGeometry(ID2D1Geometry* Geometry, ID2D1Brush* Brush) = 0;
  virtual void DrawGeometry(ID2D1Geometry* Geometry, ID2D1Brush* Brush, Single StrokeWidth = 1,
                            ID2D1StrokeStyle* StrokeStyle = nullptr) = 0;
  // Paints the brush through the alpha of a drawable bitmap, its source rectangle (the whole
  // bitmap when null) scaled and blended into the destination rectangle (the bitmap's size at
  // the origin when null), clamped at the bitmap's edges.
  virtual void FillOpacityMask(ID2D1Bitmap1* OpacityMask, ID2D1Brush* Brush,
                               const D2D1_RECT_F* DestinationRectangle = nullptr,
                               const D2D1_RECT_F* SourceRectangle = nullptr) = 0;
  // The world transform of what is drawn (and of clips pushed later); kept across frames.
  virtual void SetTransform(const D2D1_MATRIX_3X2_F* Transform) = 0;
  virtual void GetTransform(D2D1_MATRIX_3X2_F* Transform) = 0;
  // How shapes' edges are drawn: blended by coverage, or aliased (a pixel is drawn when its
  // centre is inside). Kept across frames.
  virtual void SetAntialiasMode(D2D1_ANTIALIAS_MODE Mode) = 0;
  // Narrows drawing (Clear too) to the rectangle under the current transform, aliased or not,
  // until the matching pop. Every clip pushed in a frame must be popped before EndDraw, which
  // otherwise answers D2DERR_PUSH_POP_UNBALANCED and drops them.
  virtual void PushAxisAlignedClip(const D2D1_RECT_F* ClipRect, D2D1_ANTIALIAS_MODE Mode) = 0;
  virtual void PopAxisAlignedClip() = 0;
  // Lays the string out by the format in the rectangle (as a text layout of its size would be)
  // and draws it; the same as DrawTextLayout at the rectangle's top left.
  virtual void DrawText(const char16_t* String, UINT StringLength, IDWriteTextFormat* TextFormat,
                        const D2D1_RECT_F* LayoutRect, ID2D1Brush* DefaultFillBrush,
                        D2D1_DRAW_TEXT_OPTIONS Options = D2D1_DRAW_TEXT_OPTIONS_NONE,
                        DWRITE_MEASURING_MODE MeasuringMode = DWRITE_MEASURING_MODE_NATURAL) = 0;
  // The layout's glyphs and underlines in the brush, its box's top left at the origin; with
  // D2D1_DRAW_TEXT_OPTIONS_CLIP nothing is drawn outside the box. A layout that is not ours, or
  // a brush of another device, draws nothing.
  virtual void DrawTextLayout(D2D1_POINT_2F Origin, IDWriteTextLayout* TextLayout,
                              ID2D1Brush* DefaultFillBrush,
                              D2D1_DRAW_TEXT_OPTIONS Options = D2D1_DRAW_TEXT_OPTIONS_NONE) = 0;

 protected:
  ~ID2D1DeviceContext() = default;
};

class ID2D1Device : public virtual ID2D1Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C7}")
  virtual HRESULT CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS Options, ID2D1DeviceContext** Context) = 0;

 protected:
  ~ID2D1Device() = default;
};

class ID2D1Factory1 : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-D2D1-4F00-9A01-0000000000C8}")
  // A Direct2D device on a DXGI device of ours; E_INVALIDARG for any other.
  virtual HRESULT CreateDevice(IDXGIDevice1* DxgiDevice, ID2D1Device** Device) = 0;
  // Caps flat, square or round, the start's the same as the end's; any join (a miter beyond its
  // limit, a ratio to half the width, is bevelled); a named dash style (lengths in widths: dash
  // 2 gap 2, dot 0 gap 2) shifted by the offset, its dashes ending flat or square, only between
  // flat caps; the normal transform. No custom dashes (Dashes must then be null, DashesCount 0).
  // E_INVALIDARG otherwise.
  // An empty path geometry, good for any context.
  virtual HRESULT CreatePathGeometry(ID2D1PathGeometry1** PathGeometry) = 0;
  virtual HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES1* Properties, const Single* Dashes,
                                    UINT DashesCount, ID2D1StrokeStyle1** StrokeStyle) = 0;

 protected:
  ~ID2D1Factory1() = default;
};

// The single-threaded factory, asked as ID2D1Factory1; E_INVALIDARG for the multi-threaded one,
// E_NOINTERFACE for another interface, E_FAIL when D2D1Testing says so.
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE FactoryType, const TGUID& IID,
                          const D2D1_FACTORY_OPTIONS* Options, void** Factory);
using TD2D1CreateFactory = decltype(&D2D1CreateFactory);

// Enters "d2d1.dll" with its entry point into the table of run-time loading.
void RegisterD2D1Library();

namespace D2D1Testing {
// The next factory creations fail (E_FAIL) until switched off.
void SetCreateFactoryFails(Boolean Fails);
// The next EndDraw of any context loses its device, answering D2DERR_RECREATE_TARGET.
void LoseDeviceAtEndDraw(Boolean Lose);
Integer LiveObjects();
}  // namespace D2D1Testing
