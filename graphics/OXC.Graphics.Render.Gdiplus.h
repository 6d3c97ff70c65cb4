// The GDI+ back end of the 2D render: the render that is always available. A TOXCGdiplusRender
// draws every operation of TOXC2DRender through the flat GDI+ calls onto a DC's bitmap; one made
// with CreateForDC paints from birth to destruction; the paint canvas nests its sessions and holds
// the render's lock for each, so that one process-wide instance serves the GDI layer's alpha
// routines on every thread. Beside the render live what it and the image classes share: bounded
// caches of GDI+ brushes, pens and fonts, the one constant-alpha image attributes object, the
// image drawing helper (stretching, tiling, constant alpha), the stream adapter and the exception
// for a failed GDI+ call.
//
// GDI+ itself is started with InitializeGraphics (oxGdiplusStartup) and shut down with
// FinalizeGraphics (oxGdiplusShutdown); the caches and the shared attributes are freed by
// FinalizeGdiplusRender before that.
#pragma once

#include <vector>

#include "graphics/OXC.Graphics.Render.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/GdiPlusStream.h"

namespace OXCGdiplusConst {
inline constexpr const char16_t* SGdipException = u"Invalid operation in GDI+ (Code: %d)";
inline constexpr const char16_t* SNoCodec = u"GDI+ has no codec for the \"%s\" mime-type";
inline constexpr const char16_t* SAlreadyInPaintStage = u"Render is already in paint stage";
inline constexpr const char16_t* SPaintCanvasNoDC = u"TOXCGdiplusPaintCanvas.BeginPaint(0)";
inline constexpr const char16_t* SName = u"GDI+";
// What a face without outlines is replaced by; fontconfig draws a substitute of it here.
inline constexpr const char16_t* SFallbackFace = u"Tahoma";
}  // namespace OXCGdiplusConst

// ---------------------------------------------------------------------------------------------
// Services for the render and the image classes

// A GDI+ call that answered other than Ok; the status stays with the exception.
class EGdipException : public Exception {
  OXC_CLASS(EGdipException, Exception)
 public:
  explicit EGdipException(GpStatus AStatus);
  GpStatus Status() const noexcept { return FStatus; }

 private:
  GpStatus FStatus = Ok;
};

// Raises EGdipException for every status but Ok.
void GpCheck(GpStatus Status);
// A bitmap over Bits (borrowed; rows of 4 * Width bytes) or, for nil Bits, over pixels of its own;
// nil when GDI+ cannot make it.
GpBitmap* GpCreateBitmap(Integer Width, Integer Height, void* Bits, GpPixelFormat PixelFormat);
// The image drawing helper with the shared constant-alpha attributes (none at 255).
void GpDrawImage(GpGraphics* Graphics, GpImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Boolean Tile, Byte Alpha);
// The image drawing helper itself. Nothing for a zero-sized target or source. With Tile and a
// source of another size than the target, the source is repeated from the target's top-left:
// without attributes by one texture fill into a bitmap of the target's size, otherwise cell by
// cell, cut cells showing the source's top-left part unstretched. A plain draw skips a target
// outside the clip and, unless the pixel offset mode is Half, shrinks a source that is smaller
// than its target (and at least 2) by one pixel on that axis, so that the bilinear filter never
// reaches past the source's last whole pixel.
void GpDrawImageWithAttributes(GpGraphics* Graphics, GpImage* Image, const GpImageAttributes* Attributes,
                               Boolean Tile, const TRect& SourceRect, const TRect& TargetRect);

// An image that cannot be written in the format asked for.
OXC_EXCEPTION(EOXCImageFormatError, Exception)

// The class identifier of the first encoder whose MIME type equals MimeType without regard to
// case; "image/jpg" falls back to "image/jpeg". False when there is none.
Boolean GpGetEncoderClsid(const UnicodeString& MimeType, TGUID& Clsid);
// Writes the image to Stream (borrowed) with the encoder of MimeType and its parameters (may be
// nil). No encoder: EOXCImageFormatError "GDI+ has no codec for the "%s" mime-type"; a failed
// save: EGdipException.
void GpSaveImageToStream(GpImage* Image, TStream* Stream, const UnicodeString& MimeType,
                         const EncoderParameters* Parameters);

// The stream adapter GDI+ codecs are given: Stat clears the whole record before it fills it,
// since codecs read fields the adapter never writes.
class TOXCGdiplusStream : public TStreamAdapter {
  OXC_CLASS(TOXCGdiplusStream, TStreamAdapter)
 public:
  using TStreamAdapter::TStreamAdapter;
  HRESULT Stat(STATSTG* Stat, DWORD Flags) override;
};

// The one process-wide image attributes object for constant-alpha draws. Its matrix is set only
// when the alpha differs from the one set last; it has a lock of its own because DIBs are painted
// on workers too, and a caller holds that lock for as long as it draws with the handle.
class TOXCGdiplusAlphaBlendAttributes {
 public:
  // Nil for 255; else the shared handle with its alpha at Alpha. Call with Lock() held.
  static GpImageAttributes* Get(Byte Alpha);
  static TOXCCriticalSection& Lock();
  // How many times the colour matrix was set since the start; tests read it.
  static Integer MatrixSets() noexcept;
  // Disposes the handle; the next Get starts again from alpha 255.
  static void Free();
};

// The bounded process-wide caches of GDI+ brushes, pens and fonts, each evicting its oldest entry
// and deleting that object. Each takes a lock of its own for the lookup. An object handed out
// stays alive until as many newer entries were added as the cache holds.
class TOXCGdiplusResourcesCache {
 public:
  static constexpr Integer BrushCapacity = 256;
  static constexpr Integer FontCapacity = 16;
  static constexpr Integer PenCapacity = 64;

  struct TPenKey {
    TAlphaColor Color = 0;
    TOXC2DRenderStrokeStyle Style = ssSolid;
    Single Width = 0;
    friend bool operator==(const TPenKey&, const TPenKey&) = default;
  };

  // Raise EGdipException when GDI+ cannot make the object.
  static GpSolidFill* Brush(TAlphaColor Color);
  static GpPen* Pen(TAlphaColor Color, TOXC2DRenderStrokeStyle Style, Single Width);
  // By oxFontKey. The font's LOGFONT taken on the measuring canvas's DC; a face without outlines
  // is replaced by "Tahoma" and made again.
  static GpFont* Font(TFont* AFont);
  // Deletes every cached object.
  static void Free();
};

// ---------------------------------------------------------------------------------------------
// Resources

class TOXCGdiplusRenderImage : public TOXC2DRenderImage {
  OXC_CLASS(TOXCGdiplusRenderImage, TOXC2DRenderImage)
 public:
  // Width and height come from the image (0 when GDI+ cannot tell). With AOwnsHandle the image
  // is disposed with this object.
  TOXCGdiplusRenderImage(TOXC2DRender* AOwner, GpImage* AHandle, Boolean AOwnsHandle);
  ~TOXCGdiplusRenderImage() override;

  GpImage* Handle() const noexcept { return FHandle; }
  Boolean OwnsHandle() const noexcept { return FOwnsHandle; }

 private:
  GpImage* FHandle;
  Boolean FOwnsHandle;
};

class TOXCGdiplusRenderImageAttributes : public TOXC2DRenderImageAttributes {
  OXC_CLASS(TOXCGdiplusRenderImageAttributes, TOXC2DRenderImageAttributes)
 public:
  // Raises EGdipException when GDI+ cannot make the attributes.
  explicit TOXCGdiplusRenderImageAttributes(TOXC2DRender* AOwner);
  ~TOXCGdiplusRenderImageAttributes() override;

  // Both rebuild the matrix only when the value changes.
  void SetAlpha(Byte Value) override;
  void SetTintColor(TAlphaColor Value) override;

  GpImageAttributes* Handle() const noexcept { return FHandle; }
  // With a valid tint: zeros, the tint's red, green and blue in the translation row and its alpha
  // in column 4, which changes nothing; else the identity. [3][3] is the alpha either way.
  const ColorMatrix& Matrix() const noexcept { return FMatrix; }

 private:
  void Rebuild();

  GpImageAttributes* FHandle = nullptr;
  ColorMatrix FMatrix;
};

class TOXCGdiplusRenderPath : public TOXC2DRenderPath {
  OXC_CLASS(TOXCGdiplusRenderPath, TOXC2DRenderPath)
 public:
  // Fill mode alternate; raises EGdipException when GDI+ cannot make the path.
  explicit TOXCGdiplusRenderPath(TOXC2DRender* AOwner);
  ~TOXCGdiplusRenderPath() override;

  void AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single StartAngle,
              Single SweepAngle) override;
  void AddLine(Single X1, Single Y1, Single X2, Single Y2) override;
  // A closed rectangle figure of GDI+'s own.
  void AddRect(const TRectF& R) override;
  void FigureClose() override;
  void FigureStart() override;

  GpPath* Handle() const noexcept { return FHandle; }

 private:
  GpPath* FHandle = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The render

class TOXCGdiplusRender : public TOXC2DRender, public IOXC2DRenderGdiCompatible {
  OXC_CLASS(TOXCGdiplusRender, TOXC2DRender)
 public:
  TOXCGdiplusRender() = default;
  // Deletes the graphics of a session still open (always so for one made with CreateForDC).
  ~TOXCGdiplusRender() override;

  // A render painting on DC from now until it is freed.
  static TOwned<TOXCGdiplusRender> CreateForDC(HDC DC);

  // One device pixel in world units: sqrt(2) over the length the diagonal of a unit square has
  // after the world transform, 1 for a transform that collapses it.
  Single PixelSize() const noexcept { return FPixelSize; }
  // The graphics of the open session; nil while idle.
  GpGraphics* Graphics() const noexcept { return FGraphics; }

  // Both rectangles are not used: GDI+ starts from the DC's own clip.
  void BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) override;
  void EndPaint() override;
  UnicodeString GetDisplayName() const override;
  UnicodeString GetShortName() const override;

  Boolean IntersectClipRect(const TRect& R, Pointer& Data) override;
  void RestoreClipRegion(Pointer Data) override;
  Boolean IsVisible(const TRect& R) override;

  // Cardinal splines through every point with the tension.
  void DrawCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension, Single Width) override;
  void FillCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension) override;
  void DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  void DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  void DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                 TOXC2DRenderStrokeStyle Style) override;

  TOwned<TOXC2DRenderImage> CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                        TAlphaFormat AlphaFormat, TOXC2DRenderSourceUsage Usage) override;
  // Over the image's own GDI+ image: borrowed for suReference, the TOXCImage taken over as the
  // source object for suOwned (which then frees the GDI+ image, once), a clone for suCopy.
  TOwned<TOXC2DRenderImage> CreateImageFromImage(TOXCImage* Image, TOXC2DRenderSourceUsage Usage) override;
  TOwned<TOXC2DRenderImageAttributes> CreateImageAttributes() override;
  void DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Byte Alpha) override;
  void DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                           TOXC2DRenderImageAttributes* Attributes) override;

  // The far edges are pulled in by one pixel size, so that a one-pixel pen on a box of whole
  // coordinates stays inside the box.
  void DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                     TOXC2DRenderStrokeStyle Style) override;
  // The checkerboard is anchored at the world origin, not at R.
  void FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2, Integer Size) override;
  // Swallows every failure.
  void FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  // The gradient runs over R grown by one pixel on every side; swallows every failure.
  void FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                               Boolean Vertical) override;

  // Trailing spaces are measured; the edges are truncated to whole pixels. Outside a session the
  // text is measured on the measuring canvas.
  void MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) override;
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override;

  TOwned<TOXC2DRenderPath> CreatePath() override;
  void DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) override;
  void DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) override;

  void SaveWorldTransform(Pointer& State) override;
  void RestoreWorldTransform(Pointer State) override;
  void ModifyWorldTransform(const XFORM& XForm) override;
  void ScaleWorldTransform(Single ScaleX, Single ScaleY) override;
  void SetWorldTransform(const XFORM& XForm) override;
  void TransformPoints(TPointF* Points, Integer Count) override;
  void TranslateWorldTransform(Single OffsetX, Single OffsetY) override;

  // Default: default smoothing and the system's text hint; False: none and one bit per pixel;
  // True: high quality and anti-aliased grid-fitted text.
  void SetGeometrySmoothing(TOXCBoolean Value) override;
  // Default, nearest neighbour, high quality.
  void SetImageSmoothing(TOXCBoolean Value) override;
  // Default: default; False: half; True: none.
  void SetPixelOffset(TOXCBoolean Value) override;

  // The DC of the graphics for Proc, given back also when Proc raises.
  void GdiDraw(const TOXC2DRenderGdiDrawProc& Proc) override;

 protected:
  void UpdatePixelSize();

  GpGraphics* FGraphics = nullptr;
  Single FPixelSize = 1.0f;
};

// A render whose sessions nest, each holding the render's lock: another thread's BeginPaint waits
// until every session of the holder has ended.
class TOXCGdiplusPaintCanvas : public TOXCGdiplusRender {
  OXC_CLASS(TOXCGdiplusPaintCanvas, TOXCGdiplusRender)
 public:
  TOXCGdiplusPaintCanvas() = default;
  ~TOXCGdiplusPaintCanvas() override;

  // DC 0 raises EInvalidArgument; a graphics that cannot be made raises EGdipException before the
  // lock is taken.
  void BeginPaint(HDC DC) override;
  // BeginPaint(DC).
  void BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) override;
  // Deletes the current graphics, makes the suspended one current again and leaves the lock once.
  void EndPaint() override;

  // Sessions suspended under the current one.
  Integer Depth() const noexcept { return static_cast<Integer>(FStack.size()); }

 private:
  std::vector<GpGraphics*> FStack;
};

// ---------------------------------------------------------------------------------------------
// Start and end

// Starts GDI+ (counted) and shuts it down again.
void oxGdiplusStartup();
void oxGdiplusShutdown();
// The shared attributes start at alpha 255; the end frees them and the three caches.
void InitializeGdiplusRender();
void FinalizeGdiplusRender();
