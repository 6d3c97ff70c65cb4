// The cairo back end of the 2D render. A session draws through a cairo context made over the
// pixels of the DC's bitmap or, for a DIB canvas that has no DC, straight over the DIB's pixels;
// images are cairo image surfaces over premultiplied 32-bit pixels, paths are lists of recorded
// items replayed with cairo's path calls, and text goes through the cairo text module.
//
// cairo does not follow a DC's window origin, so a session takes that origin over as the render's
// own and sets the DC's to 0,0 until EndPaint, which restores the DC's saved state. The clip cannot
// be asked what it shows: IsVisible and IntersectClipRect always answer True. A clip restore keeps
// the world transform that was current, so transform changes inside a clipped section outlive it,
// while line settings and smoothing made inside it go with cairo's restore.
//
// One process-wide instance (oxCairoRender) serves sessions from any thread, one at a time: a
// session holds the render's lock from its opening to EndPaint, and a thread that opens a second
// session while its own is open is refused.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "graphics/OXC.Graphics.Render.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_matrix cairo_matrix_t;
typedef struct cairo_path cairo_path_t;

namespace OXCCairoRenderConst {
inline constexpr const char16_t* SDisplayName = u"Cairo Graphics";
inline constexpr const char16_t* SShortName = u"Cairo";
// After the class name.
inline constexpr const char16_t* SRecursiveCalls = u" recursive calls not yet supported";
inline constexpr const char16_t* SNoSurface = u"The device context has no surface to draw on";
}  // namespace OXCCairoRenderConst

// ---------------------------------------------------------------------------------------------
// Resources

// An image over premultiplied pixels: an ARGB32 surface (rows of Width * 4 bytes) over the pixels
// the image reads, destroyed with the image. The surface is nil when cairo cannot make one of the
// size, and such an image draws nothing.
class TOXCCairoRenderImage : public TOXC2DRenderImage {
  OXC_CLASS(TOXCCairoRenderImage, TOXC2DRenderImage)
 public:
  TOXCCairoRenderImage(TOXC2DRender* AOwner, Integer AWidth, Integer AHeight)
      : TOXC2DRenderImage(AOwner, AWidth, AHeight) {}
  ~TOXCCairoRenderImage() override;

  cairo_surface_t* Surface() const noexcept { return FSurface; }
  // Takes the surface over.
  void SetSurface(cairo_surface_t* Value) noexcept;

 private:
  cairo_surface_t* FSurface = nullptr;
};

// A path as the items that make it, in figures, replayed on a context whenever it is drawn.
class TOXCCairoRenderPath : public TOXC2DRenderPath {
  OXC_CLASS(TOXCCairoRenderPath, TOXC2DRenderPath)
 public:
  // One step of a figure, ending at its point.
  class TItem : public TObject {
    OXC_CLASS_NAMED(TItem, u"TOXCCairoRenderPath.TItem", TObject)
   public:
    TItem(Single AX, Single AY) : X(AX), Y(AY) {}
    // Adds the step to the context's path, moved by (DX, DY).
    virtual void Draw(cairo_t* Context, Double DX, Double DY) const = 0;

    Single X;
    Single Y;
  };
  class TMoveTo : public TItem {
    OXC_CLASS_NAMED(TMoveTo, u"TOXCCairoRenderPath.TMoveTo", TItem)
   public:
    using TItem::TItem;
    void Draw(cairo_t* Context, Double DX, Double DY) const override;
  };
  class TLineTo : public TItem {
    OXC_CLASS_NAMED(TLineTo, u"TOXCCairoRenderPath.TLineTo", TItem)
   public:
    using TItem::TItem;
    void Draw(cairo_t* Context, Double DX, Double DY) const override;
  };
  // An elliptical arc from StartAngle to EndAngle (radians, clockwise on the screen) of the ellipse
  // (CenterX, CenterY, RadiusX, RadiusY); its point is where it ends.
  class TArc : public TItem {
    OXC_CLASS_NAMED(TArc, u"TOXCCairoRenderPath.TArc", TItem)
   public:
    TArc(Single AX, Single AY, Single ACenterX, Single ACenterY, Single ARadiusX, Single ARadiusY,
         Single AStartAngle, Single AEndAngle)
        : TItem(AX, AY),
          CenterX(ACenterX),
          CenterY(ACenterY),
          RadiusX(ARadiusX),
          RadiusY(ARadiusY),
          StartAngle(AStartAngle),
          EndAngle(AEndAngle) {}
    // cairo_arc when the end angle is above the start, else cairo_arc_negative, on the unit circle
    // under the ellipse's translation and scale. An arc of a flat or infinite ellipse, which cairo
    // cannot scale to, is a line to its point.
    void Draw(cairo_t* Context, Double DX, Double DY) const override;

    Single CenterX;
    Single CenterY;
    Single RadiusX;
    Single RadiusY;
    Single StartAngle;
    Single EndAngle;
  };
  using TFigure = std::vector<TOwned<TItem>>;

  explicit TOXCCairoRenderPath(TOXC2DRender* AOwner) : TOXC2DRenderPath(AOwner) {}
  ~TOXCCairoRenderPath() override;

  // Angles in degrees, clockwise from the positive x axis: the figure is made to end at the arc's
  // start point, then the arc is added.
  void AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single StartAngle,
              Single SweepAngle) override;
  // The figure is made to end at (X1, Y1), then a line to (X2, Y2).
  void AddLine(Single X1, Single Y1, Single X2, Single Y2) override;
  // A line back to the figure's first point when its last point is elsewhere; then no figure is
  // open.
  void FigureClose() override;
  // As FigureClose, so the next item begins a new figure.
  void FigureStart() override;

  // Every item of every figure, in order, moved by (DX, DY). A replay onto an empty context path
  // keeps what it made as cairo's own path, and the next replay under the same transform and
  // move appends that whole instead of making every arc again: a path kept for repaints costs its
  // fill only. Any new item drops the kept path.
  void Replay(cairo_t* Context, Double DX, Double DY) const;

  const std::vector<std::unique_ptr<TFigure>>& Figures() const noexcept { return FFigures; }
  // The open figure; nil when none is.
  const TFigure* Current() const noexcept { return FCurrent; }

 private:
  // A figure is opened when none is; a move to the point is added when the figure is empty or
  // ends elsewhere.
  void EndAt(Single X, Single Y);
  void DropPrepared() const noexcept;

  std::vector<std::unique_ptr<TFigure>> FFigures;
  TFigure* FCurrent = nullptr;
  // The last replay as cairo made it, with the transform (xx, yx, xy, yy, x0, y0) and the move it
  // was made under; nil while none is kept.
  mutable cairo_path_t* FPrepared = nullptr;
  mutable Double FPreparedKey[8] = {};
};

// ---------------------------------------------------------------------------------------------
// The render

class TOXCCairoRender : public TOXC2DRender {
  OXC_CLASS(TOXCCairoRender, TOXC2DRender)
 public:
  // With the context that text is measured on outside a session.
  TOXCCairoRender();
  // A session still open is ended first.
  ~TOXCCairoRender() override;

  // The context of the open session; nil while idle.
  cairo_t* Context() const noexcept { return FContext; }
  // The surface made over a DIB's pixels for the session; nil otherwise.
  cairo_surface_t* Surface() const noexcept { return FSurface; }
  TOXCBoolean ImageSmoothing() const noexcept { return FImageSmoothing; }

  // The lock first (another thread's session is waited for); a session already open on this
  // thread leaves it again and raises EInvalidGraphicOperation. The DC's state is saved and its
  // window origin becomes the render's origin while the DC's is 0,0; the context is clipped to
  // UpdateRect minus the origin. ClientRect is not used. A DC without a surface raises
  // EInvalidGraphicOperation, with the lock and the DC as they were.
  void BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) override;
  // A TOXCDibCanvas without a DC is drawn into over the DIB's own pixels, at origin 0,0, clipped
  // to the canvas's clip rectangle; no DC is made. Any other canvas as BeginPaintRect on its DC,
  // clipped as the DC's clip is.
  void BeginPaintCanvas(TCanvas* Canvas) override;
  // The context and the surface go, the DC's saved state comes back (and with it its window
  // origin), and the lock is left. Nothing without a session.
  void EndPaint() override;
  UnicodeString GetDisplayName() const override;
  UnicodeString GetShortName() const override;

  // Saves the state and narrows cairo's clip; always True, with Data nil.
  Boolean IntersectClipRect(const TRect& R, Pointer& Data) override;
  // cairo's restore, with the world transform of before the restore kept.
  void RestoreClipRegion(Pointer Data) override;
  // Always True: cairo cannot tell.
  Boolean IsVisible(const TRect& R) override;

  void DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  void DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  void DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                 TOXC2DRenderStrokeStyle Style) override;

  // cairo needs premultiplied pixels: lent pixels that are not premultiplied are copied, and the
  // copy or a buffer given over is premultiplied in place (ignored alpha made 255). Nil for no
  // pixels or a size of 0 or less.
  TOwned<TOXC2DRenderImage> CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                        TAlphaFormat AlphaFormat, TOXC2DRenderSourceUsage Usage) override;
  // Without a cache, the DIB's own pixels drawn whole by the nearest pixel; with one, as the base.
  void DrawDib(TOXCDib* Dib, const TRect& TargetRect, TOwned<TOXC2DRenderImage>* Cache = nullptr) override;
  void DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Byte Alpha) override;
  // A valid tint paints the tint's colour, at its alpha times the attributes' alpha, through the
  // image's alpha as a mask.
  void DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                           TOXC2DRenderImageAttributes* Attributes) override;

  void DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                     TOXC2DRenderStrokeStyle Style) override;
  // The checkerboard is anchored at R's top-left.
  void FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2, Integer Size) override;
  void FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  void FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                               Boolean Vertical) override;

  // Through the cairo text module; outside a session on a measuring context of the render's own.
  void MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) override;
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override;

  TOwned<TOXC2DRenderPath> CreatePath() override;
  void DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  // Nonzero winding.
  void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) override;
  void DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) override;

  // The state is an allocated copy of the matrix, freed by RestoreWorldTransform. A transform that
  // cannot be inverted is not taken: cairo would stop drawing for the rest of the session.
  void SaveWorldTransform(Pointer& State) override;
  void RestoreWorldTransform(Pointer State) override;
  void ModifyWorldTransform(const XFORM& XForm) override;
  void ScaleWorldTransform(Single ScaleX, Single ScaleY) override;
  void SetWorldTransform(const XFORM& XForm) override;
  void TransformPoints(TPointF* Points, Integer Count) override;
  void TranslateWorldTransform(Single OffsetX, Single OffsetY) override;

  // Default: cairo's default antialiasing; False: none; True: subpixel.
  void SetGeometrySmoothing(TOXCBoolean Value) override;
  // Scaled images: Default and False by the nearest pixel, True with cairo's best filter.
  void SetImageSmoothing(TOXCBoolean Value) override;

 private:
  struct TDCState {
    HDC DC = nullptr;
    Integer State = 0;
  };

  // The lock, and the refusal of a second session on this thread.
  void EnterSession();
  // SaveDC and the window origin taken over, then the context over the DC's surface; undone again
  // when the surface cannot be made.
  void OpenOnDC(HDC DC);
  // The session's objects and the DC's state, without leaving the lock.
  void CloseSession() noexcept;
  // Sets the matrix, or multiplies with it, unless the result could not be inverted.
  void ApplyMatrix(const cairo_matrix_t& Matrix, Boolean Multiply);

  cairo_t* FContext = nullptr;
  cairo_surface_t* FSurface = nullptr;
  std::optional<TDCState> FDCState;
  TOXCBoolean FImageSmoothing = TOXCBoolean::Default;
  // Text measured outside a session; made with the render, so that no two threads race to make it.
  cairo_t* FMeasureContext = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The shared instance

// The process-wide render; nil before InitializeCairoRender and after FinalizeCairoRender.
TOXCCairoRender* oxCairoRender() noexcept;
// Makes the shared instance through the class's own constructor by name (its factory), and frees it.
void InitializeCairoRender();
void FinalizeCairoRender();
