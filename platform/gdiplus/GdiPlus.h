// Our stand-in for the platform's GDI+ drawing, written over cairo: the flat calls, records and
// statuses that the GDI+ render back end and the image classes use, with the platform's names
// and status numbers (messages show the numbers). Objects are pointers to objects of ours; a
// pointer that names no live object of the right kind, and every other bad argument, answers
// InvalidParameter and never crashes. Each object is used by one thread at a time. The rules we
// chose (pixel centres, the half-pixel shift, what is not matched) are in docs/GDIPLUS.md.
#pragma once

#include "platform/win/Gdi.h"

// ---------------------------------------------------------------------------------------------
// Statuses: the platform's numbers.

enum GpStatus : Integer {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

// ---------------------------------------------------------------------------------------------
// Records and modes

using REAL = float;
// 0xAARRGGBB, straight (not premultiplied).
using ARGB = DWORD;

struct GpPointF {
  REAL X = 0;
  REAL Y = 0;
};

struct GpRectF {
  REAL X = 0;
  REAL Y = 0;
  REAL Width = 0;
  REAL Height = 0;
};

// Row-vector convention: a colour (R, G, B, A, 1) times the matrix. Row 4 is the translation.
struct ColorMatrix {
  REAL m[5][5] = {};
};

enum GpUnit : Integer {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6,
};

enum GpFillMode : Integer { FillModeAlternate = 0, FillModeWinding = 1 };

enum GpMatrixOrder : Integer { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

enum GpCoordinateSpace : Integer {
  CoordinateSpaceWorld = 0,
  CoordinateSpacePage = 1,
  CoordinateSpaceDevice = 2
};

enum GpWrapMode : Integer {
  WrapModeTile = 0,
  WrapModeTileFlipX = 1,
  WrapModeTileFlipY = 2,
  WrapModeTileFlipXY = 3,
  WrapModeClamp = 4,
};

enum GpLinearGradientMode : Integer {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3,
};

enum GpDashStyle : Integer {
  DashStyleSolid = 0,
  DashStyleDash = 1,
  DashStyleDot = 2,
  DashStyleDashDot = 3,
  DashStyleDashDotDot = 4,
  DashStyleCustom = 5,
};

enum GpCombineMode : Integer {
  CombineModeReplace = 0,
  CombineModeIntersect = 1,
  CombineModeUnion = 2,
  CombineModeXor = 3,
  CombineModeExclude = 4,
  CombineModeComplement = 5,
};

enum GpSmoothingMode : Integer {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};

enum GpTextRenderingHint : Integer {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

enum GpInterpolationMode : Integer {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};

enum GpPixelOffsetMode : Integer {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4,
};

enum GpCompositingMode : Integer { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

enum GpStringAlignment : Integer {
  StringAlignmentNear = 0,
  StringAlignmentCenter = 1,
  StringAlignmentFar = 2
};

inline constexpr Integer StringFormatFlagsMeasureTrailingSpaces = 0x0800;
inline constexpr Integer StringFormatFlagsNoWrap = 0x1000;

enum GpColorAdjustType : Integer { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum GpColorMatrixFlags : Integer { ColorMatrixFlagsDefault = 0 };

// Pixel formats: the platform's numbers. Rows are B, G, R, A in memory.
using GpPixelFormat = Integer;
inline constexpr GpPixelFormat PixelFormat32bppRGB = 0x00022009;    // alpha byte ignored
inline constexpr GpPixelFormat PixelFormat32bppARGB = 0x0026200A;   // straight alpha
inline constexpr GpPixelFormat PixelFormat32bppPARGB = 0x000E200B;  // premultiplied

// ---------------------------------------------------------------------------------------------
// Objects. Every object is a TGpObject of the stand-in, which keeps a register of the live ones;
// the derived kinds convert to their base, as the calls take them. What they hold is inside.

namespace gdiplus_detail {
struct TGpObject {
  TGpObject();
  virtual ~TGpObject();
  TGpObject(const TGpObject&) = delete;
  TGpObject& operator=(const TGpObject&) = delete;
};
}  // namespace gdiplus_detail

struct GpBrush : gdiplus_detail::TGpObject {};
struct GpSolidFill : GpBrush {};
struct GpTexture : GpBrush {};
struct GpLineGradient : GpBrush {};
struct GpImage : gdiplus_detail::TGpObject {};
struct GpBitmap : GpImage {};
struct GpGraphics;
struct GpPen;
struct GpPath;
struct GpImageAttributes;
struct GpMatrix;
struct GpRegion;
struct GpFont;
struct GpStringFormat;

// ---------------------------------------------------------------------------------------------
// Start and end, counted: every start is matched by one shutdown, and objects are made only
// while started (GdiplusNotInitialized otherwise). Version 1 only.

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  Boolean SuppressBackgroundThread = false;
  Boolean SuppressExternalCodecs = false;
};

// We run no background thread, so there are no hooks to hand out: both stay null.
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

GpStatus GdiplusStartup(NativeUInt* Token, const GdiplusStartupInput* Input, GdiplusStartupOutput* Output);
// A token not given out, or given back already, is ignored.
void GdiplusShutdown(NativeUInt Token);

// ---------------------------------------------------------------------------------------------
// Graphics (GdiPlusGraphics.cpp)

// Draws premultiplied into the bitmap selected into DC, honouring the DC's window origin and
// clip as they are now.
GpStatus GdipCreateFromHDC(HDC DC, GpGraphics** Graphics);
// Draws into the bitmap (a straight-alpha bitmap holds premultiplied pixels while the graphics
// lives, and straight ones again after GdipDeleteGraphics).
GpStatus GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics);
GpStatus GdipDeleteGraphics(GpGraphics* Graphics);
// The DC the graphics was made on (a memory DC holding a copy of the pixels for a graphics on a
// bitmap, written back by GdipReleaseDC). Until the DC goes back, drawing answers ObjectBusy.
GpStatus GdipGetDC(GpGraphics* Graphics, HDC* DC);
GpStatus GdipReleaseDC(GpGraphics* Graphics, HDC DC);

GpStatus GdipSetSmoothingMode(GpGraphics* Graphics, GpSmoothingMode Mode);
GpStatus GdipGetSmoothingMode(GpGraphics* Graphics, GpSmoothingMode* Mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* Graphics, GpTextRenderingHint Hint);
GpStatus GdipGetTextRenderingHint(GpGraphics* Graphics, GpTextRenderingHint* Hint);
GpStatus GdipSetInterpolationMode(GpGraphics* Graphics, GpInterpolationMode Mode);
GpStatus GdipGetInterpolationMode(GpGraphics* Graphics, GpInterpolationMode* Mode);
GpStatus GdipSetPixelOffsetMode(GpGraphics* Graphics, GpPixelOffsetMode Mode);
GpStatus GdipGetPixelOffsetMode(GpGraphics* Graphics, GpPixelOffsetMode* Mode);
// SourceOver only; SourceCopy answers NotImplemented.
GpStatus GdipSetCompositingMode(GpGraphics* Graphics, GpCompositingMode Mode);
GpStatus GdipGetCompositingMode(GpGraphics* Graphics, GpCompositingMode* Mode);

// Matrices: (M11, M12, M21, M22, DX, DY); a point (x, y) maps to
// (x * M11 + y * M21 + DX, x * M12 + y * M22 + DY).
GpStatus GdipCreateMatrix(GpMatrix** Matrix);
GpStatus GdipCreateMatrix2(REAL M11, REAL M12, REAL M21, REAL M22, REAL DX, REAL DY, GpMatrix** Matrix);
GpStatus GdipDeleteMatrix(GpMatrix* Matrix);
// Six elements in the order above.
GpStatus GdipGetMatrixElements(const GpMatrix* Matrix, REAL* Elements);
GpStatus GdipSetMatrixElements(GpMatrix* Matrix, REAL M11, REAL M12, REAL M21, REAL M22, REAL DX, REAL DY);

// The world transform. Prepend applies the new step before the transform there is, Append
// after it.
GpStatus GdipSetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
GpStatus GdipGetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
GpStatus GdipResetWorldTransform(GpGraphics* Graphics);
GpStatus GdipMultiplyWorldTransform(GpGraphics* Graphics, const GpMatrix* Matrix, GpMatrixOrder Order);
GpStatus GdipTranslateWorldTransform(GpGraphics* Graphics, REAL DX, REAL DY, GpMatrixOrder Order);
GpStatus GdipScaleWorldTransform(GpGraphics* Graphics, REAL SX, REAL SY, GpMatrixOrder Order);
// Between world and device (page and device are one: the page unit is the pixel).
GpStatus GdipTransformPoints(GpGraphics* Graphics, GpCoordinateSpace DestSpace, GpCoordinateSpace SrcSpace,
                             GpPointF* Points, Integer Count);

// Regions: the infinite region, or a union of rectangles. Clips are kept as rectangles in
// device space, so a rectangle under a rotation clips by its bounding box.
GpStatus GdipCreateRegion(GpRegion** Region);
GpStatus GdipCreateRegionRect(const GpRectF* Rect, GpRegion** Region);
GpStatus GdipDeleteRegion(GpRegion* Region);
// The bounds in the graphics' world coordinates (the infinite region's are huge).
GpStatus GdipGetRegionBounds(GpRegion* Region, GpGraphics* Graphics, GpRectF* Bounds);
GpStatus GdipIsInfiniteRegion(GpRegion* Region, GpGraphics* Graphics, Boolean* Result);

// The clip, in world coordinates. A graphics on a DC starts from the DC's clip, which stays in
// force under every clip set here. Replace and Intersect only (NotImplemented otherwise).
GpStatus GdipGetClip(GpGraphics* Graphics, GpRegion* Region);
GpStatus GdipSetClipRegion(GpGraphics* Graphics, GpRegion* Region, GpCombineMode Mode);
GpStatus GdipSetClipRect(GpGraphics* Graphics, REAL X, REAL Y, REAL Width, REAL Height, GpCombineMode Mode);
GpStatus GdipResetClip(GpGraphics* Graphics);
// Whether any part of the rectangle lies within the clip and the surface.
GpStatus GdipIsVisibleRect(GpGraphics* Graphics, REAL X, REAL Y, REAL Width, REAL Height, Boolean* Result);

// ---------------------------------------------------------------------------------------------
// Brushes, pens, shapes and paths (GdiPlusShapes.cpp)

GpStatus GdipCreateSolidFill(ARGB Color, GpSolidFill** Brush);
// A copy of the image's rectangle, repeated (WrapModeTile only) from the world origin.
GpStatus GdipCreateTexture2I(GpImage* Image, GpWrapMode WrapMode, Integer X, Integer Y, Integer Width,
                             Integer Height, GpTexture** Texture);
// Color1 at the rectangle's left (horizontal) or top (vertical) edge, Color2 at the other,
// repeated beyond (WrapModeTile only). Horizontal and vertical only.
GpStatus GdipCreateLineBrushFromRect(const GpRectF* Rect, ARGB Color1, ARGB Color2, GpLinearGradientMode Mode,
                                     GpWrapMode WrapMode, GpLineGradient** Brush);
GpStatus GdipDeleteBrush(GpBrush* Brush);

// Width in world units (UnitWorld and UnitPixel are one: the page unit is the pixel); 0 draws
// one device pixel wide. Flat caps, mitred joins.
GpStatus GdipCreatePen1(ARGB Color, REAL Width, GpUnit Unit, GpPen** Pen);
GpStatus GdipDeletePen(GpPen* Pen);
// Solid to DashDotDot; the dashes are multiples of the width.
GpStatus GdipSetPenDashStyle(GpPen* Pen, GpDashStyle Style);
GpStatus GdipGetPenDashStyle(GpPen* Pen, GpDashStyle* Style);

GpStatus GdipDrawLine(GpGraphics* Graphics, GpPen* Pen, REAL X1, REAL Y1, REAL X2, REAL Y2);
GpStatus GdipDrawLines(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count);
GpStatus GdipDrawRectangle(GpGraphics* Graphics, GpPen* Pen, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipFillRectangle(GpGraphics* Graphics, GpBrush* Brush, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipDrawEllipse(GpGraphics* Graphics, GpPen* Pen, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipFillEllipse(GpGraphics* Graphics, GpBrush* Brush, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipDrawPolygon(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count);
GpStatus GdipFillPolygon(GpGraphics* Graphics, GpBrush* Brush, const GpPointF* Points, Integer Count,
                         GpFillMode FillMode);
// Cardinal splines through every point: the tangent at a point is Tension times the chord of
// its neighbours (the ends their own neighbours); 0 gives straight segments.
GpStatus GdipDrawCurve2(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count,
                        REAL Tension);
GpStatus GdipFillClosedCurve2(GpGraphics* Graphics, GpBrush* Brush, const GpPointF* Points, Integer Count,
                              REAL Tension, GpFillMode FillMode);

GpStatus GdipCreatePath(GpFillMode FillMode, GpPath** Path);
GpStatus GdipDeletePath(GpPath* Path);
// Angles in degrees, clockwise (y grows downwards) from the positive x axis, measured on the
// ellipse of the box. A figure that is open is joined to the arc's start by a line.
GpStatus GdipAddPathArc(GpPath* Path, REAL X, REAL Y, REAL Width, REAL Height, REAL StartAngle,
                        REAL SweepAngle);
GpStatus GdipAddPathLine(GpPath* Path, REAL X1, REAL Y1, REAL X2, REAL Y2);
// A closed figure of its own.
GpStatus GdipAddPathRectangle(GpPath* Path, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipStartPathFigure(GpPath* Path);
GpStatus GdipClosePathFigure(GpPath* Path);
GpStatus GdipDrawPath(GpGraphics* Graphics, GpPen* Pen, GpPath* Path);
GpStatus GdipFillPath(GpGraphics* Graphics, GpBrush* Brush, GpPath* Path);

// ---------------------------------------------------------------------------------------------
// Text (GdiPlusText.cpp), through the raster stand-in's font layer.

// A font of the LOGFONTW (the face as fontconfig finds it, the height as the GDI font's); DC
// must be a valid DC. A face without outlines answers NotTrueTypeFont.
GpStatus GdipCreateFontFromLogfontW(HDC DC, const LOGFONTW* LogFont, GpFont** Font);
GpStatus GdipDeleteFont(GpFont* Font);
// The LOGFONTW the font was made of.
GpStatus GdipGetLogFontW(GpFont* Font, GpGraphics* Graphics, LOGFONTW* LogFont);

// Flags: 0, NoWrap and MeasureTrailingSpaces (others answer NotImplemented). The language is
// not used.
GpStatus GdipCreateStringFormat(Integer Flags, Word Language, GpStringFormat** Format);
GpStatus GdipDeleteStringFormat(GpStringFormat* Format);
GpStatus GdipSetStringFormatFlags(GpStringFormat* Format, Integer Flags);
// Horizontal.
GpStatus GdipSetStringFormatAlign(GpStringFormat* Format, GpStringAlignment Align);
// Vertical.
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* Format, GpStringAlignment Align);

// Length -1: up to the zero. Lines break at LF (CR LF), and unless NoWrap before a word that
// would pass the layout width (a width of 0 does not wrap). Lines are aligned in the layout
// rectangle by the format (flags 0 and Near when Format is null) and clipped to it when it has a
// width and a height.
GpStatus GdipDrawString(GpGraphics* Graphics, const char16_t* Text, Integer Length, const GpFont* Font,
                        const GpRectF* LayoutRect, const GpStringFormat* Format, const GpBrush* Brush);
// The bounding box of the lines as GdipDrawString places them; the counts may be null.
GpStatus GdipMeasureString(GpGraphics* Graphics, const char16_t* Text, Integer Length, const GpFont* Font,
                           const GpRectF* LayoutRect, const GpStringFormat* Format, GpRectF* BoundingBox,
                           Integer* CodepointsFitted, Integer* LinesFilled);

// ---------------------------------------------------------------------------------------------
// Images and attributes (GdiPlusImages.cpp)

// A bitmap over Scan0 (borrowed; rows of Stride = 4 * Width bytes) or, with a null Scan0, over
// zeroed pixels of its own.
GpStatus GdipCreateBitmapFromScan0(Integer Width, Integer Height, Integer Stride, GpPixelFormat Format,
                                   Byte* Scan0, GpBitmap** Bitmap);
GpStatus GdipDisposeImage(GpImage* Image);
GpStatus GdipGetImageWidth(GpImage* Image, UINT* Width);
GpStatus GdipGetImageHeight(GpImage* Image, UINT* Height);
GpStatus GdipGetImagePixelFormat(GpImage* Image, GpPixelFormat* Format);
// The pixel as a straight colour.
GpStatus GdipBitmapGetPixel(GpBitmap* Bitmap, Integer X, Integer Y, ARGB* Color);

GpStatus GdipCreateImageAttributes(GpImageAttributes** Attributes);
GpStatus GdipDisposeImageAttributes(GpImageAttributes* Attributes);
// ColorAdjustTypeDefault and ColorMatrixFlagsDefault only; Gray is not used. A disabled matrix
// is no matrix.
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* Attributes, GpColorAdjustType Type,
                                           Boolean Enable, const ColorMatrix* Matrix, const ColorMatrix* Gray,
                                           GpColorMatrixFlags Flags);

// Answers true to stop a drawing; never called, since our draws are not long enough to stop.
using DrawImageAbort = Boolean (*)(void*);
// The source rectangle (pixels, UnitPixel only) stretched into the destination, filtered by the
// interpolation mode; the source's edge pixels extend beyond it rather than its neighbours.
// With attributes, their matrix is applied to the straight colours first.
GpStatus GdipDrawImageRectRectI(GpGraphics* Graphics, GpImage* Image, Integer DstX, Integer DstY,
                                Integer DstWidth, Integer DstHeight, Integer SrcX, Integer SrcY,
                                Integer SrcWidth, Integer SrcHeight, GpUnit SrcUnit,
                                const GpImageAttributes* Attributes, DrawImageAbort Callback,
                                void* CallbackData);

// ---------------------------------------------------------------------------------------------
// Test support: the live objects of this stand-in (made and not yet deleted).
Integer GdiplusLiveObjects();
