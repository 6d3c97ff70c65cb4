/*
 * Draws shapes, images, text and stored paths with cairo, either on a Windows DC or straight into
 * the pixels of a DIB. A session runs from BeginPaintRect or BeginPaintCanvas to EndPaint; it
 * holds the lock and owns FContext, and shape, text and path drawing does nothing while FContext
 * is null. Coordinates first lose Origin() and then pass through the context's matrix, which
 * carries the world transform. Images wrap pixel buffers in cairo surfaces, while paths keep
 * figures that are replayed into the context. One shared instance is made and freed by the
 * functions at the end.
 */
#include "graphics/OXC.Graphics.Render.Cairo.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Cairo.Fonts.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/GdiCairo.h"

namespace {

using namespace OXCCairoRenderConst;

constexpr Double Pi = std::numbers::pi;
// cairo's image surfaces are at most this wide and high.
constexpr Integer MaxImageSide = 32767;

// Two coordinates are the same point unless they differ by more than a Single can resolve at
// their size.
Boolean Differs(Single A, Single B) noexcept {
  constexpr Double Resolution = 1e-4;
  // The tolerance is 1e-4 up to a size of 1 and grows with the smaller value after that. At 10000
  // it is 1, so 10000 and 10000.5 count as the same point, while 10000 and 10002 differ. With a
  // NaN the comparison is false, so the two count as the same.
  return std::fabs(Double(A) - B) >
         std::max(Resolution * std::min(std::fabs(Double(A)), std::fabs(Double(B))), Resolution);
}

void SetColor(cairo_t* Context, TAlphaColor Color) noexcept {
  // The colour holds alpha in the top byte, then red, green and blue, and cairo takes them here
  // without premultiplying. 0x80FF0000 becomes red 1, green 0, blue 0 and alpha 128/255, about
  // 0.5.
  cairo_set_source_rgba(Context, Double((Color >> 16) & 0xFF) / 255, Double((Color >> 8) & 0xFF) / 255,
                        Double(Color & 0xFF) / 255, Double(Color >> 24) / 255);
}

// The dashes in multiples of the width, from offset 0, then the width.
void SetStroke(cairo_t* Context, TOXC2DRenderStrokeStyle Style, Single Width) noexcept {
  // Width must be above 0: cairo puts the context in its error state when all dash lengths are 0.
  // The stroking methods test the width before they come here.
  const Double W = Width;
  const Double Dash[] = {4 * W, W};
  const Double Dot[] = {W};
  // The lengths are on and off in turn. At width 2 this is 8 drawn, 2 left out, 2 drawn, 2 left
  // out.
  const Double DashDot[] = {4 * W, W, W, W};
  const Double DashDotDot[] = {4 * W, W, W, W, W, W};
  switch (Style) {
    case ssSolid:
      // The dash stays on the context after a stroke, so a solid line has to clear what an earlier
      // dashed one set.
      cairo_set_dash(Context, nullptr, 0, 0);
      break;
    case ssDash:
      cairo_set_dash(Context, Dash, 2, 0);
      break;
    case ssDot:
      // A single length serves for both the drawn part and the gap.
      cairo_set_dash(Context, Dot, 1, 0);
      break;
    case ssDashDot:
      cairo_set_dash(Context, DashDot, 4, 0);
      break;
    case ssDashDotDot:
      cairo_set_dash(Context, DashDotDot, 6, 0);
      break;
  }
  cairo_set_line_width(Context, W);
}

cairo_filter_t FilterOf(TOXCBoolean ImageSmoothing) noexcept {
  // Default counts as not smoothed, the same as False.
  return ImageSmoothing == TOXCBoolean::True ? CAIRO_FILTER_BEST : CAIRO_FILTER_NEAREST;
}

cairo_matrix_t MatrixOf(const XFORM& XForm) noexcept {
  cairo_matrix_t M;
  // cairo_matrix_init takes xx, yx, xy, yy, x0, y0, which is the order of XFORM's fields, so
  // nothing is transposed.
  cairo_matrix_init(&M, XForm.eM11, XForm.eM12, XForm.eM21, XForm.eM22, XForm.eDx, XForm.eDy);
  return M;
}

// The unit circle under the box's translation and scale; the box has a positive, finite size.
void EllipsePath(cairo_t* Context, Double X1, Double Y1, Double X2, Double Y2) noexcept {
  // The path is not part of the state that cairo saves, so the restore takes off the scale but
  // keeps the ellipse. The caller's stroke then has the same width all round instead of being
  // stretched with the box.
  cairo_save(Context);
  // For the box 10, 0 to 30, 10 the centre is 20, 5 and the scales are 10 and 5, so the path
  // starts at 30, 5.
  cairo_translate(Context, (X1 + X2) / 2, (Y1 + Y2) / 2);
  cairo_scale(Context, (X2 - X1) / 2, (Y2 - Y1) / 2);
  // Starts a sub-path of its own; without the move, cairo_arc would draw a line from any current
  // point to the start of the arc.
  cairo_move_to(Context, 1, 0);
  cairo_arc(Context, 0, 0, 1, 0, 2 * Pi);
  cairo_restore(Context);
}

Boolean IsBox(Single X1, Single Y1, Single X2, Single Y2) noexcept {
  // The comparisons are false for a NaN. The differences are tested as well because two finite
  // edges can lie too far apart for a Single: from -3e38 to 3e38 is infinite.
  return X2 > X1 && Y2 > Y1 && std::isfinite(X2 - X1) && std::isfinite(Y2 - Y1);
}

// The points moved by minus the origin, as one polyline, closed when asked.
void PolylinePath(cairo_t* Context, const TPoint* Points, size_t Count, const TPoint& Origin,
                  Boolean Closed) noexcept {
  // Count must be at least 1, since the first point is read without a test. Converting to Double
  // before subtracting keeps far apart coordinates from overflowing an Integer.
  cairo_move_to(Context, Double(Points[0].X) - Origin.X, Double(Points[0].Y) - Origin.Y);
  for (size_t I = 1; I < Count; ++I)
    cairo_line_to(Context, Double(Points[I].X) - Origin.X, Double(Points[I].Y) - Origin.Y);
  // Closing joins the last edge to the first with a corner; a plain line back to the start would
  // leave two line ends there.
  if (Closed) cairo_close_path(Context);
}

// Surface's Source rectangle stretched over Target (already in device space of the context) with
// the filter, at the constant Alpha (0..1).
void DrawSurface(cairo_t* Context, cairo_surface_t* Surface, const TRect& Target, const TRect& Source,
                 Double Alpha, cairo_filter_t Filter) {
  // Rejecting empty rectangles also keeps the target's sizes, divided by below, from being 0.
  if (!Surface || Source.Width() <= 0 || Source.Height() <= 0 || Target.Width() <= 0 || Target.Height() <= 0)
    return;
  cairo_set_source_surface(Context, Surface, 0, 0);
  // The pattern maps the target onto the source rectangle.
  cairo_matrix_t M;
  // A later call on a cairo matrix acts on the point first, so the steps run from the bottom up:
  // minus the target's corner, scaled, plus the source's corner. With a source of 10..20 and a
  // target of 100..120, x = 110 gives 10, then 5, then 15, the middle of the source.
  cairo_matrix_init_identity(&M);
  cairo_matrix_translate(&M, Source.Left, Source.Top);
  cairo_matrix_scale(&M, Double(Source.Width()) / Target.Width(), Double(Source.Height()) / Target.Height());
  cairo_matrix_translate(&M, -Double(Target.Left), -Double(Target.Top));
  cairo_pattern_t* Pattern = cairo_get_source(Context);
  cairo_pattern_set_matrix(Pattern, &M);
  cairo_pattern_set_filter(Pattern, Filter);
  cairo_set_operator(Context, CAIRO_OPERATOR_OVER);
  cairo_rectangle(Context, Target.Left, Target.Top, Target.Width(), Target.Height());
  // cairo_fill has no constant alpha, so the rectangle becomes a clip and the surface is painted
  // through it. The save and restore around it take that clip off again.
  if (Alpha < 1) {
    cairo_save(Context);
    cairo_clip(Context);
    cairo_paint_with_alpha(Context, Alpha);
    cairo_restore(Context);
  } else {
    cairo_fill(Context);
  }
  // The source would keep the surface, whose pixels may go before the context does.
  cairo_set_source_rgba(Context, 0, 0, 0, 0);
}

// An ARGB32 surface over Width x Height pixels in rows of Width * 4 bytes; nil when cairo cannot
// make one.
cairo_surface_t* SurfaceOver(TOXCPixel32* Pixels, Integer Width, Integer Height) noexcept {
  // The surface borrows Pixels, which must outlive it. ARGB32 means premultiplied colours, so
  // callers have to supply them in that form.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Pixels), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  // On failure cairo returns a surface in an error state, not a null pointer, so the status has to
  // be asked for.
  if (cairo_surface_status(Surface) == CAIRO_STATUS_SUCCESS) return Surface;
  cairo_surface_destroy(Surface);
  return nullptr;
}

TRect Shifted(const TRect& R, const TPoint& Origin) noexcept {
  TRect Result = R;
  Result.Offset(-Origin.X, -Origin.Y);
  return Result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resources

TOXCCairoRenderImage::~TOXCCairoRenderImage() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

void TOXCCairoRenderImage::SetSurface(cairo_surface_t* Value) noexcept {
  // The image takes over the caller's reference to Value and gives up the one it held.
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = Value;
}

void TOXCCairoRenderPath::TMoveTo::Draw(cairo_t* Context, Double DX, Double DY) const {
  cairo_move_to(Context, X + DX, Y + DY);
}

void TOXCCairoRenderPath::TLineTo::Draw(cairo_t* Context, Double DX, Double DY) const {
  cairo_line_to(Context, X + DX, Y + DY);
}

void TOXCCairoRenderPath::TArc::Draw(cairo_t* Context, Double DX, Double DY) const {
  // A scale by 0, or by what is not a number, would leave the context in cairo's error state.
  if (RadiusX == 0 || RadiusY == 0 || !std::isfinite(RadiusX) || !std::isfinite(RadiusY) ||
      !std::isfinite(CenterX) || !std::isfinite(CenterY)) {
    // A line to the arc's end leaves the current point where the next item of the figure expects
    // it.
    cairo_line_to(Context, X + DX, Y + DY);
    return;
  }
  // The arc is part of a unit circle stretched by the radii. The restore comes before any
  // stroking, so the pen is not stretched with it.
  cairo_save(Context);
  cairo_translate(Context, CenterX + DX, CenterY + DY);
  cairo_scale(Context, RadiusX, RadiusY);
  // cairo_arc raises the end angle by full turns until it is not below the start. A sweep from 0
  // to -90 degrees would become 0 to 270, so sweeps that do not grow go to cairo_arc_negative.
  if (EndAngle > StartAngle)
    cairo_arc(Context, 0, 0, 1, StartAngle, EndAngle);
  else
    cairo_arc_negative(Context, 0, 0, 1, StartAngle, EndAngle);
  cairo_restore(Context);
}

TOXCCairoRenderPath::~TOXCCairoRenderPath() {
  DropPrepared();
}

void TOXCCairoRenderPath::DropPrepared() const noexcept {
  // Must run before the figures change, as Replay compares the matrix and offset but not the
  // items. It is const because Replay, itself const, replaces the copy too.
  if (FPrepared) cairo_path_destroy(FPrepared);
  FPrepared = nullptr;
}

void TOXCCairoRenderPath::EndAt(Single X, Single Y) {
  // A figure is made on the first item after a close, so closing or starting figures repeatedly
  // adds no empty ones.
  if (!FCurrent) {
    FFigures.push_back(std::make_unique<TFigure>());
    FCurrent = FFigures.back().get();
  }
  if (FCurrent->empty() || Differs(FCurrent->back()->X, X) || Differs(FCurrent->back()->Y, Y))
    FCurrent->push_back(MakeOwned<TMoveTo>(X, Y));
}

void TOXCCairoRenderPath::AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY,
                                 Single StartAngle, Single SweepAngle) {
  DropPrepared();
  // The angles come in degrees and are kept in radians, growing clockwise on a screen where y
  // grows downward.
  const Single A1 = Single(StartAngle * Pi / 180);
  const Single A2 = Single((StartAngle + SweepAngle) * Pi / 180);
  // The points are asked for counter-clockwise with y growing upward.
  TPointF Start, End;
  // Taking the angle from a full turn mirrors it for that convention: 90 degrees, the bottom on
  // the screen, becomes 270, which is the bottom when y grows upward.
  oxCalculateArcPoints(CenterX, CenterY, RadiusX, RadiusY, Single(2 * Pi - A1), Single(2 * Pi - A2), Start,
                       End);
  // EndAt may create the figure, so FCurrent can be used only after it.
  EndAt(Start.X, Start.Y);
  // The item's own point is the arc's end, which EndAt and FigureClose compare with what follows.
  FCurrent->push_back(MakeOwned<TArc>(End.X, End.Y, CenterX, CenterY, RadiusX, RadiusY, A1, A2));
}

void TOXCCairoRenderPath::AddLine(Single X1, Single Y1, Single X2, Single Y2) {
  DropPrepared();
  EndAt(X1, Y1);
  FCurrent->push_back(MakeOwned<TLineTo>(X2, Y2));
}

void TOXCCairoRenderPath::FigureClose() {
  DropPrepared();
  if (FCurrent && !FCurrent->empty()) {
    const TItem& First = *FCurrent->front();
    const TItem& Last = *FCurrent->back();
    // The closing edge is an ordinary line item and is left out when the figure already ends at
    // its first point, within the tolerance of Differs.
    if (Differs(Last.X, First.X) || Differs(Last.Y, First.Y))
      FCurrent->push_back(MakeOwned<TLineTo>(First.X, First.Y));
  }
  // The next AddLine or AddArc makes a new figure through EndAt.
  FCurrent = nullptr;
}

void TOXCCairoRenderPath::FigureStart() {
  FigureClose();
}

void TOXCCairoRenderPath::Replay(cairo_t* Context, Double DX, Double DY) const {
  cairo_matrix_t M;
  cairo_get_matrix(Context, &M);
  // cairo holds a path in device space, rounded to 1/256 of a pixel, and a copy is taken back
  // through the current matrix. A copy made at a scale of 0.01 would be off by up to about 0.4
  // units at full size, so one is reused just under the same matrix and offset.
  const Double Key[8] = {M.xx, M.yx, M.xy, M.yy, M.x0, M.y0, DX, DY};
  // A path already begun on the context would go into the copy: only a replay from an empty one
  // is kept.
  const Boolean Empty = !cairo_has_current_point(Context);
  if (Empty && FPrepared && std::equal(Key, Key + 8, FPreparedKey)) {
    cairo_append_path(Context, FPrepared);
    return;
  }
  for (const std::unique_ptr<TFigure>& Figure : FFigures)
    for (const TOwned<TItem>& Item : *Figure)
      Item->Draw(Context, DX, DY);
  if (!Empty) return;
  DropPrepared();
  cairo_path_t* Made = cairo_copy_path(Context);
  // A failed copy is still an object to be destroyed. The path itself is already on the context,
  // so this drawing goes on and the next one replays the items again.
  if (Made->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(Made);
    return;
  }
  FPrepared = Made;
  std::copy(Key, Key + 8, FPreparedKey);
}

// ---------------------------------------------------------------------------------------------
// Sessions

TOXCCairoRender::TOXCCairoRender() {
  // Gives MeasureText a context to work with while no session is open; nothing is painted on this
  // pixel.
  cairo_surface_t* Pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  FMeasureContext = cairo_create(Pixel);
  cairo_surface_destroy(Pixel);  // the context keeps it
}

TOXCCairoRender::~TOXCCairoRender() {
  if (FContext) {
    CloseSession();
    try {
      Lock().Leave();
    } catch (...) {
      // Freed while another thread paints with it: that thread's lock is not this one's to leave.
    }
  }
  cairo_destroy(FMeasureContext);
}

void TOXCCairoRender::EnterSession() {
  Lock().Enter();
  // The lock is held for the whole session, so a context found after entering belongs to a session
  // this thread has already begun. The lock just taken is given back before the throw, and the
  // outer session keeps its own.
  if (FContext) {
    Lock().Leave();
    throw EInvalidGraphicOperation(ClassName() + SRecursiveCalls);
  }
  FSurface = nullptr;
  // A smoothing set before the session does not carry over into it.
  FImageSmoothing = TOXCBoolean::Default;
}

void TOXCCairoRender::OpenOnDC(HDC DC) {
  // Saved before the window origin is changed, so that one RestoreDC, here on failure or in
  // CloseSession, undoes everything done to the DC.
  const Integer State = SaveDC(DC);
  POINT Former{};
  SetWindowOrgEx(DC, 0, 0, &Former);
  cairo_surface_t* Target = CreateCairoSurfaceForDC(DC);
  if (!Target) {
    RestoreDC(DC, State);
    throw EInvalidGraphicOperation(SNoSurface);
  }
  FDCState = TDCState{DC, State};
  // The DC's former origin is subtracted by the drawing methods instead of being left in the DC.
  // With a former origin of 10, 20, a shape at 15, 20 lands at 5, 0 on the surface.
  RestoreOrigin(TPoint(Former.x, Former.y));
  FContext = cairo_create(Target);
  cairo_surface_destroy(Target);  // the context keeps it
}

void TOXCCairoRender::BeginPaintRect(HDC DC, const TRect&, const TRect& UpdateRect) {
  EnterSession();
  try {
    OpenOnDC(DC);
  } catch (...) {
    // OpenOnDC throws before FContext is set, so there is no session to close, just the lock to
    // leave.
    Lock().Leave();
    throw;
  }
  const TRect Clip = Shifted(UpdateRect, Origin());
  cairo_rectangle(FContext, Clip.Left, Clip.Top, Clip.Width(), Clip.Height());
  cairo_clip(FContext);
}

void TOXCCairoRender::BeginPaintCanvas(TCanvas* Canvas) {
  EnterSession();
  auto* DibCanvas = dynamic_cast<TOXCDibCanvas*>(Canvas);
  if (DibCanvas && !DibCanvas->HandleAllocated()) {
    // Straight into the pixels: no DC is asked for, so none is made.
    TOXCDib* Dib = DibCanvas->Dib();
    // The session borrows the DIB's pixels, so they must stay in place until EndPaint.
    FSurface = Dib->Empty() ? nullptr : SurfaceOver(Dib->Colors(), Dib->Width(), Dib->Height());
    // An empty DIB, or one cairo cannot take, gets a surface of no pixels: the session draws nothing.
    if (!FSurface) FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    FContext = cairo_create(FSurface);
    RestoreOrigin(TPoint(0, 0));
    const TRect& Clip = DibCanvas->ClipRectangle();
    cairo_rectangle(FContext, Clip.Left, Clip.Top, Clip.Width(), Clip.Height());
    cairo_clip(FContext);
    return;
  }
  HDC DC = nullptr;
  try {
    DC = Canvas->Handle();
    OpenOnDC(DC);
  } catch (...) {
    Lock().Leave();
    throw;
  }
  // The DC's own clip, read with the window origin at 0,0, so in the surface's coordinates.
  RECT Box{};
  switch (GetClipBox(DC, &Box)) {
    case NULLREGION:
      // A clip to a rectangle without area shuts out all drawing, as the DC itself would.
      cairo_rectangle(FContext, 0, 0, 0, 0);
      cairo_clip(FContext);
      break;
    case SIMPLEREGION:
      cairo_rectangle(FContext, Box.left, Box.top, Box.right - Box.left, Box.bottom - Box.top);
      cairo_clip(FContext);
      break;
    case COMPLEXREGION: {
      TOwned<TOXCRegionData> Data = TOXCRegionData::CreateFromDC(DC);
      // The rectangles go into one path and are clipped once, which gives their union. A clip for
      // each of them would leave their intersection.
      for (Integer I = 0; I < Data->Count(); ++I) {
        const RECT& R = Data->Rects()[I];
        cairo_rectangle(FContext, R.left, R.top, R.right - R.left, R.bottom - R.top);
      }
      cairo_clip(FContext);
      break;
    }
    default:
      break;  // the clip cannot be read: the session is not clipped
  }
}

void TOXCCairoRender::CloseSession() noexcept {
  // The order matters: drawing still pending must reach the DC or the pixels first, then the
  // context and its surface go, and the DC gets its old state back last, when cairo no longer
  // draws on it. FContext must not be null here.
  cairo_surface_flush(cairo_get_target(FContext));
  cairo_destroy(FContext);
  if (FSurface) cairo_surface_destroy(FSurface);
  if (FDCState) RestoreDC(FDCState->DC, FDCState->State);
  FContext = nullptr;
  FSurface = nullptr;
  FDCState.reset();
}

void TOXCCairoRender::EndPaint() {
  // A call without a session does nothing, so the lock is left once for each session.
  if (!FContext) return;
  CloseSession();
  Lock().Leave();
}

UnicodeString TOXCCairoRender::GetDisplayName() const {
  return SDisplayName;
}

UnicodeString TOXCCairoRender::GetShortName() const {
  return SShortName;
}

// ---------------------------------------------------------------------------------------------
// Clip

Boolean TOXCCairoRender::IntersectClipRect(const TRect& R, Pointer& Data) {
  // Nothing is handed back in Data, because the former clip lies on cairo's own stack of states.
  // Calls must therefore nest with those of RestoreClipRegion, the last one in being the first one
  // out.
  Data = nullptr;
  if (!FContext) return true;
  const TRect Clip = Shifted(R, Origin());
  cairo_save(FContext);
  cairo_rectangle(FContext, Clip.Left, Clip.Top, Clip.Width(), Clip.Height());
  cairo_clip(FContext);
  return true;
}

void TOXCCairoRender::RestoreClipRegion(Pointer) {
  if (!FContext) return;
  // cairo_restore brings back the whole saved state, not just the clip. The matrix is carried
  // across by hand, so a world transform changed since IntersectClipRect stays in force.
  cairo_matrix_t Kept;
  cairo_get_matrix(FContext, &Kept);
  cairo_restore(FContext);
  cairo_set_matrix(FContext, &Kept);
}

Boolean TOXCCairoRender::IsVisible(const TRect&) {
  // No rectangle is ruled out beforehand; the clip drops what falls outside it.
  return true;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void TOXCCairoRender::DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                                  TOXC2DRenderStrokeStyle Style) {
  // Written as !(Width > 0) so that a NaN is refused as well, which Width <= 0 would let through.
  if (!FContext || !IsBox(X1, Y1, X2, Y2) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  EllipsePath(FContext, Double(X1) - Origin().X, Double(Y1) - Origin().Y, Double(X2) - Origin().X,
              Double(Y2) - Origin().Y);
  SetStroke(FContext, Style, Width);
  SetColor(FContext, Color);
  cairo_stroke(FContext);
}

void TOXCCairoRender::FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
  if (!FContext || !IsBox(X1, Y1, X2, Y2) || !oxAlphaColorIsValid(Color)) return;
  EllipsePath(FContext, Double(X1) - Origin().X, Double(Y1) - Origin().Y, Double(X2) - Origin().X,
              Double(Y2) - Origin().Y);
  SetColor(FContext, Color);
  cairo_fill(FContext);
}

void TOXCCairoRender::DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                               TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  cairo_move_to(FContext, Double(X1) - Origin().X, Double(Y1) - Origin().Y);
  cairo_line_to(FContext, Double(X2) - Origin().X, Double(Y2) - Origin().Y);
  SetColor(FContext, Color);
  SetStroke(FContext, Style, Width);
  cairo_stroke(FContext);
}

void TOXCCairoRender::DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                                TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !Points || Count < 2 || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  PolylinePath(FContext, Points, size_t(Count), Origin(), false);
  SetColor(FContext, Color);
  SetStroke(FContext, Style, Width);
  cairo_stroke(FContext);
}

void TOXCCairoRender::DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                                  TOXC2DRenderStrokeStyle Style) {
  // Two points are enough for an outline, which then runs there and back.
  if (!FContext || Points.size() < 2 || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  PolylinePath(FContext, Points.data(), Points.size(), Origin(), true);
  SetColor(FContext, Color);
  SetStroke(FContext, Style, Width);
  cairo_stroke(FContext);
}

void TOXCCairoRender::FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) {
  if (!FContext || Points.size() < 2 || !oxAlphaColorIsValid(Color)) return;
  PolylinePath(FContext, Points.data(), Points.size(), Origin(), true);
  SetColor(FContext, Color);
  cairo_fill(FContext);
}

void TOXCCairoRender::DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                    Single Width, TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  // The size is taken in Double from the given edges, so subtracting the origin does not affect
  // it.
  cairo_rectangle(FContext, Double(X1) - Origin().X, Double(Y1) - Origin().Y, Double(X2) - X1,
                  Double(Y2) - Y1);
  SetColor(FContext, Color);
  SetStroke(FContext, Style, Width);
  cairo_stroke(FContext);
}

void TOXCCairoRender::FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
  if (!FContext || !(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color)) return;
  SetColor(FContext, Color);
  cairo_rectangle(FContext, Double(X1) - Origin().X, Double(Y1) - Origin().Y, Double(X2) - X1,
                  Double(Y2) - Y1);
  cairo_fill(FContext);
}

void TOXCCairoRender::FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                                              Boolean Vertical) {
  if (!FContext || R.IsEmpty()) return;
  const TRect Area = Shifted(R, Origin());
  // The colours run along the line between these two points and stay constant across it: top to
  // bottom when Vertical, else left to right.
  cairo_pattern_t* Pattern = Vertical
                                 ? cairo_pattern_create_linear(Area.Left, Area.Top, Area.Left, Area.Bottom)
                                 : cairo_pattern_create_linear(Area.Left, Area.Top, Area.Right, Area.Top);
  // The context takes a reference of its own in cairo_set_source, so this gives up just the one
  // from creating the pattern.
  TScopeExit Destroy([Pattern] { cairo_pattern_destroy(Pattern); });
  auto Stop = [Pattern](Double Offset, TAlphaColor C) {
    cairo_pattern_add_color_stop_rgba(Pattern, Offset, Double((C >> 16) & 0xFF) / 255,
                                      Double((C >> 8) & 0xFF) / 255, Double(C & 0xFF) / 255,
                                      Double(C >> 24) / 255);
  };
  Stop(0, FromColor);
  Stop(1, ToColor);
  cairo_set_source(FContext, Pattern);
  cairo_rectangle(FContext, Area.Left, Area.Top, Area.Width(), Area.Height());
  cairo_fill(FContext);
}

void TOXCCairoRender::FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2,
                                         Integer Size) {
  if (!FContext || Size <= 0 || R.IsEmpty()) return;
  const TRect Area = Shifted(R, Origin());
  // A cell at least as large as R covers it alone: the pattern, anchored at R, need not be made
  // at a size that could not be allocated.
  if (Size >= R.Width() && Size >= R.Height()) {
    SetColor(FContext, Color2);
    cairo_rectangle(FContext, Area.Left, Area.Top, Area.Width(), Area.Height());
    cairo_fill(FContext);
    return;
  }
  // The tile is two cells wide and high, the smallest piece that repeats as a checkerboard. A Size
  // of 16383 gives 32766 and fits; 16384 gives 32768 and draws nothing.
  const Integer Side = 2 * Size;
  if (Side > MaxImageSide) return;
  cairo_surface_t* Cells = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
  TScopeExit Destroy([Cells] { cairo_surface_destroy(Cells); });
  if (cairo_surface_status(Cells) != CAIRO_STATUS_SUCCESS) return;
  TOXCPixel32 P1 = oxAlphaColorToPixel(Color1);
  TOXCPixel32 P2 = oxAlphaColorToPixel(Color2);
  // These pixels are written straight into an ARGB32 surface, which holds premultiplied colours,
  // unlike the values passed to SetColor.
  TOXCColors::Premultiply(&P1, 1);
  TOXCColors::Premultiply(&P2, 1);
  // cairo requires a flush before its pixels are touched from outside and mark_dirty afterwards;
  // otherwise it may use stale contents.
  cairo_surface_flush(Cells);
  unsigned char* Data = cairo_image_surface_get_data(Cells);
  const Integer Stride = cairo_image_surface_get_stride(Cells);
  for (Integer Y = 0; Y < Side; ++Y) {
    auto* Row = reinterpret_cast<TOXCPixel32*>(Data + size_t(Y) * size_t(Stride));
    // Cells on the diagonal get Color2. With a Size of 4, pixels 0,0 and 4,4 are Color2, while 4,0
    // and 0,4 are Color1. The shortcut above uses Color2 too, as the first cell lies at the corner
    // of R.
    for (Integer X = 0; X < Side; ++X)
      Row[X] = (X < Size) == (Y < Size) ? P2 : P1;
  }
  cairo_surface_mark_dirty(Cells);
  // Placing the tile at the corner of Area makes the pattern start there wherever the rectangle
  // lies.
  cairo_set_source_surface(FContext, Cells, Area.Left, Area.Top);
  cairo_pattern_set_extend(cairo_get_source(FContext), CAIRO_EXTEND_REPEAT);
  cairo_rectangle(FContext, Area.Left, Area.Top, Area.Width(), Area.Height());
  cairo_fill(FContext);
  // The source holds the surface until it is replaced.
  cairo_set_source_rgba(FContext, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Images

TOwned<TOXC2DRenderImage> TOXCCairoRender::CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                                       TAlphaFormat AlphaFormat,
                                                       TOXC2DRenderSourceUsage Usage) {
  if (!Colors || Width <= 0 || Height <= 0) return nullptr;
  // A borrowed buffer is never changed, so pixels that must be premultiplied are copied first.
  if (Usage == suReference && AlphaFormat != afPremultiplied) Usage = suCopy;
  auto Image = MakeOwned<TOXCCairoRenderImage>(this, Width, Height);
  // The changes below go to the pixels the image keeps, and the surface is made over those same
  // pixels. Premultiplied input needs no change.
  TOXCPixel32* Pixels = Image->KeepPixels(Colors, Usage);
  const Integer Count = Width * Height;
  if (AlphaFormat == afDefined)
    TOXCColors::Premultiply(Pixels, Count);
  else if (AlphaFormat == afIgnored)
    TOXCColors::MakeOpaque(Pixels, Count);
  // An image too large for cairo is still returned, but without a surface, and the drawing methods
  // then skip it.
  if (Width <= MaxImageSide && Height <= MaxImageSide) Image->SetSurface(SurfaceOver(Pixels, Width, Height));
  return Image;
}

void TOXCCairoRender::DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                                Byte Alpha) {
  if (!FContext || !IsValidResource(Image)) return;
  // The image may have no surface, which DrawSurface takes as nothing to draw.
  DrawSurface(FContext, static_cast<TOXCCairoRenderImage*>(Image)->Surface(), Shifted(TargetRect, Origin()),
              SourceRect, Double(Alpha) / 255, FilterOf(FImageSmoothing));
}

void TOXCCairoRender::DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect,
                                          const TRect& SourceRect, TOXC2DRenderImageAttributes* Attributes) {
  if (!FContext || TargetRect.IsEmpty() || SourceRect.IsEmpty() || !IsValidResource(Image)) return;
  if (!IsValidResource(Attributes)) {
    DrawImage(Image, TargetRect, SourceRect, 255);
    return;
  }
  // With a tint the image serves as a mask: its alpha decides where the tint shows, and its own
  // colours are not used.
  const TAlphaColor Tint = Attributes->TintColor();
  if (!oxAlphaColorIsValid(Tint)) {
    DrawImage(Image, TargetRect, SourceRect, Attributes->Alpha());
    return;
  }
  cairo_surface_t* Surface = static_cast<TOXCCairoRenderImage*>(Image)->Surface();
  if (!Surface) return;
  // Both alphas multiply. A tint alpha of 128 with an attribute alpha of 128 gives 128 * 128 / 255
  // / 255, about 0.25.
  const Double Alpha = Double(Tint >> 24) * Attributes->Alpha() / 255 / 255;
  const TRect Target = Shifted(TargetRect, Origin());
  if (SourceRect.Left == 0 && SourceRect.Top == 0 && SourceRect.Width() == TargetRect.Width() &&
      SourceRect.Height() == TargetRect.Height()) {
    // cairo_mask_surface paints through the whole surface, so the clip keeps an image larger than
    // SourceRect from spilling past the target. The scaled surface further down needs no clip,
    // being exactly as large as the target.
    Pointer Clip = nullptr;
    IntersectClipRect(TargetRect, Clip);
    cairo_set_source_rgba(FContext, Double((Tint >> 16) & 0xFF) / 255, Double((Tint >> 8) & 0xFF) / 255,
                          Double(Tint & 0xFF) / 255, Alpha);
    cairo_mask_surface(FContext, Surface, Target.Left, Target.Top);
    RestoreClipRegion(Clip);
    return;
  }
  // The image scaled into a surface of the target's size first, which then is the mask.
  if (Target.Width() > MaxImageSide || Target.Height() > MaxImageSide) return;
  cairo_surface_t* Scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Target.Width(), Target.Height());
  TScopeExit Destroy([Scaled] { cairo_surface_destroy(Scaled); });
  if (cairo_surface_status(Scaled) != CAIRO_STATUS_SUCCESS) return;
  {
    cairo_t* Scaling = cairo_create(Scaled);
    // Drawn at full alpha, since the tint's alpha is applied once, when the result is used as the
    // mask.
    DrawSurface(Scaling, Surface, TRect(0, 0, Target.Width(), Target.Height()), SourceRect, 1,
                FilterOf(FImageSmoothing));
    cairo_destroy(Scaling);
  }
  cairo_surface_flush(Scaled);
  cairo_set_source_rgba(FContext, Double((Tint >> 16) & 0xFF) / 255, Double((Tint >> 8) & 0xFF) / 255,
                        Double(Tint & 0xFF) / 255, Alpha);
  cairo_mask_surface(FContext, Scaled, Target.Left, Target.Top);
}

void TOXCCairoRender::DrawDib(TOXCDib* Dib, const TRect& TargetRect, TOwned<TOXC2DRenderImage>* Cache) {
  // A cached image is handled by the base class; without a cache, the DIB's pixels are wrapped for
  // this one call and not copied.
  if (Cache) {
    inherited::DrawDib(Dib, TargetRect, Cache);
    return;
  }
  if (!FContext || !Dib || Dib->Empty() || Dib->Width() > MaxImageSide || Dib->Height() > MaxImageSide)
    return;
  cairo_surface_t* Surface = SurfaceOver(Dib->Colors(), Dib->Width(), Dib->Height());
  if (!Surface) return;
  TScopeExit Destroy([Surface] { cairo_surface_destroy(Surface); });
  // The filter is fixed here, so SetImageSmoothing has no effect on a DIB drawn without a cache.
  // DrawSurface drops the surface from the context before it returns, so no reference to the DIB's
  // pixels stays behind.
  DrawSurface(FContext, Surface, Shifted(TargetRect, Origin()), TRect(0, 0, Dib->Width(), Dib->Height()), 1,
              CAIRO_FILTER_NEAREST);
}

// ---------------------------------------------------------------------------------------------
// Text

void TOXCCairoRender::MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) {
  if (!Font) return;
  // Measuring works outside a session too, through the context made in the constructor.
  CairoMeasureText(FContext ? FContext : FMeasureContext, Text, Font, R, WordWrap);
}

void TOXCCairoRender::DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                               TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) {
  if (!FContext || !Font || Text.empty() || R.IsEmpty() || !oxAlphaColorIsValid(Color)) return;
  CairoDrawText(FContext, Origin(), Text, R, Color, Font, HorzAlign, VertAlign, WordWrap);
}

// ---------------------------------------------------------------------------------------------
// Paths

TOwned<TOXC2DRenderPath> TOXCCairoRender::CreatePath() {
  return MakeOwned<TOXCCairoRenderPath>(this);
}

void TOXCCairoRender::DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                               TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !IsValidResource(Path) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  // Replay uses and keeps its prepared copy just when the context has no path yet, and leftover
  // pieces would also be stroked.
  cairo_new_path(FContext);
  static_cast<TOXCCairoRenderPath*>(Path)->Replay(FContext, -Origin().X, -Origin().Y);
  SetColor(FContext, Color);
  SetStroke(FContext, Style, Width);
  cairo_stroke(FContext);
}

void TOXCCairoRender::FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) {
  if (!FContext || !IsValidResource(Path) || !oxAlphaColorIsValid(Color)) return;
  cairo_new_path(FContext);
  static_cast<TOXCCairoRenderPath*>(Path)->Replay(FContext, -Origin().X, -Origin().Y);
  SetColor(FContext, Color);
  // With the winding rule, overlapping figures that run the same way fill as one, while a figure
  // running the other way inside another leaves a hole.
  cairo_set_fill_rule(FContext, CAIRO_FILL_RULE_WINDING);
  cairo_fill(FContext);
}

// ---------------------------------------------------------------------------------------------
// World transform

void TOXCCairoRender::ApplyMatrix(const cairo_matrix_t& Matrix, Boolean Multiply) {
  cairo_matrix_t Result = Matrix;
  if (Multiply) {
    cairo_matrix_t Current;
    cairo_get_matrix(FContext, &Current);
    // The new matrix acts on points before the current one. With a current shift of 10 and a new
    // scale of 2, x = 3 becomes 6 and then 16.
    cairo_matrix_multiply(&Result, &Matrix, &Current);
  }
  // cairo_set_matrix with a matrix that has no inverse puts the context in an error state, and the
  // rest of the session would draw nothing. Such a matrix, a scale by 0 for one, is ignored and
  // the old transform stays. The inversion runs on a copy because it overwrites its argument. The
  // offsets are tested apart, as they are not part of the determinant.
  cairo_matrix_t Inverse = Result;
  if (!std::isfinite(Result.x0) || !std::isfinite(Result.y0) ||
      cairo_matrix_invert(&Inverse) != CAIRO_STATUS_SUCCESS)
    return;
  cairo_set_matrix(FContext, &Result);
}

void TOXCCairoRender::SaveWorldTransform(Pointer& State) {
  auto Copy = std::make_unique<cairo_matrix_t>();
  if (FContext)
    cairo_get_matrix(FContext, Copy.get());
  else
    cairo_matrix_init_identity(Copy.get());
  // The caller now owns the matrix and must hand it to RestoreWorldTransform exactly once, which
  // frees it.
  State = Copy.release();
}

void TOXCCairoRender::RestoreWorldTransform(Pointer State) {
  // Takes ownership first, so the saved matrix is freed even when the session has ended in the
  // meantime.
  std::unique_ptr<cairo_matrix_t> Copy(static_cast<cairo_matrix_t*>(State));
  if (FContext && Copy) ApplyMatrix(*Copy, false);
}

void TOXCCairoRender::ModifyWorldTransform(const XFORM& XForm) {
  if (FContext) ApplyMatrix(MatrixOf(XForm), true);
}

void TOXCCairoRender::ScaleWorldTransform(Single ScaleX, Single ScaleY) {
  if (FContext) ApplyMatrix(MatrixOf(oxXFormScale(ScaleX, ScaleY)), true);
}

void TOXCCairoRender::SetWorldTransform(const XFORM& XForm) {
  if (FContext) ApplyMatrix(MatrixOf(XForm), false);
}

void TOXCCairoRender::TransformPoints(TPointF* Points, Integer Count) {
  if (!FContext || !Points) return;
  cairo_matrix_t M;
  cairo_get_matrix(FContext, &M);
  for (Integer I = 0; I < Count; ++I) {
    // The points are changed in place by the world transform alone; Origin() is not subtracted.
    // Without a session they stay as they are.
    Double X = Points[I].X, Y = Points[I].Y;
    cairo_matrix_transform_point(&M, &X, &Y);
    Points[I] = TPointF(Single(X), Single(Y));
  }
}

void TOXCCairoRender::TranslateWorldTransform(Single OffsetX, Single OffsetY) {
  if (FContext) ApplyMatrix(MatrixOf(oxXFormTranslate(OffsetX, OffsetY)), true);
}

// ---------------------------------------------------------------------------------------------
// Quality

void TOXCCairoRender::SetGeometrySmoothing(TOXCBoolean Value) {
  // The setting lives on the context, so it ends with the session and has no effect before one
  // begins.
  if (!FContext) return;
  cairo_set_antialias(FContext, Value == TOXCBoolean::Default ? CAIRO_ANTIALIAS_DEFAULT
                                : Value == TOXCBoolean::False ? CAIRO_ANTIALIAS_NONE
                                                              : CAIRO_ANTIALIAS_SUBPIXEL);
}

void TOXCCairoRender::SetImageSmoothing(TOXCBoolean Value) {
  // Kept in a field because cairo holds the filter on each source pattern, not on the context.
  // DrawImage and DrawImageAttributes read it when they draw.
  FImageSmoothing = Value;
}

// ---------------------------------------------------------------------------------------------
// The shared instance

namespace {
TOwned<TOXCCairoRender> SharedRender;
}  // namespace

TOXCCairoRender* oxCairoRender() noexcept {
  // Null before InitializeCairoRender and after FinalizeCairoRender. The caller does not own the
  // result.
  return SharedRender.get();
}

void InitializeCairoRender() {
  // A repeated call keeps the existing instance, so pointers already handed out stay valid.
  if (SharedRender) return;
  // Made by the class's factory, as a render chosen by name is.
  SharedRender.reset(static_cast<TOXCCairoRender*>(TOXCCairoRender::StaticClass()->Factory()));
}

void FinalizeCairoRender() {
  // Pointers from oxCairoRender are invalid after this. A session still open is closed by the
  // destructor.
  SharedRender.reset();
}
