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
inline constexpr GpPixelFormat PixelFormat32bppRGB = 0x00022009;     // alpha byte ignored
inline constexpr GpPixelFormat PixelFormat32bppARGB = 0x0026200A;    // straight alpha
inline constexpr GpPixelFormat PixelFormat32bppPARGB = 0x000E200B;   // premultiplied
inline constexpr GpPixelFormat PixelFormat24bppRGB = 0x00021808;     // B, G, R; rows padded to 4 bytes
inline constexpr GpPixelFormat PixelFormat8bppIndexed = 0x00030803;  // palette indexes; rows padded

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
// Decoded images, pixel access and encoders (GdiPlusCodecs.cpp with GdiPlusPng.cpp,
// GdiPlusJpeg.cpp, GdiPlusGif.cpp and GdiPlusQuantize.cpp). Images come from outside: a side
// over 16,384 or more than 2^26 pixels answers OutOfMemory before anything is allocated, and
// damaged or truncated data answers a status, never a read or write out of bounds.

class IStream;

// The raw formats: where an image came from. Ours, compared only with each other.
inline constexpr TGUID ImageFormatMemoryBMP = TGUID::Parse("{6F7C1A40-2B57-4E0F-9A0B-3C0A7D5E0001}");
inline constexpr TGUID ImageFormatBMP = TGUID::Parse("{6F7C1A40-2B57-4E0F-9A0B-3C0A7D5E0002}");
inline constexpr TGUID ImageFormatJPEG = TGUID::Parse("{6F7C1A40-2B57-4E0F-9A0B-3C0A7D5E0003}");
inline constexpr TGUID ImageFormatPNG = TGUID::Parse("{6F7C1A40-2B57-4E0F-9A0B-3C0A7D5E0004}");
inline constexpr TGUID ImageFormatGIF = TGUID::Parse("{6F7C1A40-2B57-4E0F-9A0B-3C0A7D5E0005}");

// An encoder as GdipGetImageEncoders lists it; the strings are ours and live as long as the
// program.
struct ImageCodecInfo {
  TGUID Clsid;
  TGUID FormatID;
  const char16_t* CodecName = nullptr;
  const char16_t* DllName = nullptr;
  const char16_t* FormatDescription = nullptr;
  const char16_t* FilenameExtension = nullptr;
  const char16_t* MimeType = nullptr;
  DWORD Flags = 0;
  DWORD Version = 1;
  DWORD SigCount = 0;
  DWORD SigSize = 0;
  const Byte* SigPattern = nullptr;
  const Byte* SigMask = nullptr;
};

inline constexpr DWORD EncoderParameterValueTypeLong = 4;
inline constexpr TGUID EncoderQuality = TGUID::Parse("{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}");

struct EncoderParameter {
  TGUID Guid;
  DWORD NumberOfValues = 0;
  DWORD Type = 0;
  void* Value = nullptr;
};

// Count parameters follow in place (the record is allocated with room for them).
struct EncoderParameters {
  UINT Count = 0;
  EncoderParameter Parameter[1];
};

enum GpImageLockMode : UINT {
  ImageLockModeRead = 1,
  ImageLockModeWrite = 2,
  ImageLockModeUserInputBuf = 4,
};

struct GpRect {
  Integer X = 0;
  Integer Y = 0;
  Integer Width = 0;
  Integer Height = 0;
};

// A locked rectangle: Scan0 points at its first row, Stride bytes apart.
struct BitmapData {
  UINT Width = 0;
  UINT Height = 0;
  Integer Stride = 0;
  GpPixelFormat PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

// Decode the stream from its position: PNG (libpng: 8bppIndexed for palettes, 24bppRGB for colour
// without alpha or tRNS, else 32bppARGB with straight alpha), JPEG
// (libjpeg-turbo: 24bppRGB), GIF (giflib, first frame: 8bppIndexed, the transparent index with
// alpha 0) or BMP (our codec: 32bppARGB with stored alpha, else 32bppRGB), chosen by the first
// bytes. Unknown bytes answer UnknownImageFormat; damaged ones OutOfMemory (over the caps) or
// GenericError. Colour profiles are ignored. The three calls do the same here.
GpStatus GdipLoadImageFromStreamICM(IStream* Stream, GpImage** Image);
GpStatus GdipLoadImageFromStream(IStream* Stream, GpImage** Image);
GpStatus GdipCreateBitmapFromStream(IStream* Stream, GpBitmap** Bitmap);
// A deep copy with its pixels, palette and raw format.
GpStatus GdipCloneImage(GpImage* Image, GpImage** Clone);
GpStatus GdipGetImageDimension(GpImage* Image, REAL* Width, REAL* Height);
GpStatus GdipGetImageRawFormat(GpImage* Image, TGUID* Format);
// Palette entries of an 8bppIndexed image (straight ARGB); Count gets their number (0 for the
// other formats). Entries may be null to ask the count only; otherwise it holds Size entries.
GpStatus GdipGetImagePaletteEntries(GpImage* Image, ARGB* Entries, UINT Size, UINT* Count);

// Locks the rectangle (null: the whole image) for reading and/or writing in Format: the image's
// own format, or 32bppARGB, 32bppPARGB or 32bppRGB converted from any format. Writing back into
// an 8bppIndexed or 24bppRGB image from a 32-bit lock answers NotImplemented at the lock. One
// lock at a time (WrongState); ImageLockModeUserInputBuf is not taken (NotImplemented).
GpStatus GdipBitmapLockBits(GpBitmap* Bitmap, const GpRect* Rect, UINT Flags, GpPixelFormat Format,
                            BitmapData* Data);
// Writes a write lock's pixels back, converted to the image's format.
GpStatus GdipBitmapUnlockBits(GpBitmap* Bitmap, BitmapData* Data);

// A 32bppRGB bitmap (raw format MemoryBMP) with a copy of the bitmap's pixels. Our bitmaps are
// all 32 bits deep, so the palette is not needed and not read.
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP Source, HPALETTE Palette, GpBitmap** Bitmap);
// A 32-bit DIB section of the image drawn over Background: premultiplied B, G, R, A pixels.
GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* Bitmap, HBITMAP* Result, ARGB Background);

// The encoders: "image/bmp", "image/jpeg", "image/gif" and "image/png". Size is
// Count * sizeof(ImageCodecInfo).
GpStatus GdipGetImageEncodersSize(UINT* Count, UINT* Size);
GpStatus GdipGetImageEncoders(UINT Count, UINT Size, ImageCodecInfo* Encoders);
// Writes the image at the stream's position with the encoder of Clsid. JPEG takes
// EncoderQuality (one long, 0 to 100; 75 without it); PNG writes straight alpha; GIF quantises
// to 256 colours at most (the exact colours when they fit, else a median cut), alpha below 128
// becoming the transparent index; BMP writes 32 bits with alpha, 24 without.
GpStatus GdipSaveImageToStream(GpImage* Image, IStream* Stream, const TGUID* Clsid,
                               const EncoderParameters* Parameters);

// ---------------------------------------------------------------------------------------------
// Test support: the live objects of this stand-in (made and not yet deleted).
Integer GdiplusLiveObjects();
// The caps on decoded and converted images: sides of 16,384 and 2^26 pixels unless set here
// (the fuzz target sets small ones).
void GdiplusSetImageCaps(Integer MaxSide, Int64 MaxPixels);
