// Brushes, pens, shapes, cardinal splines and paths over cairo. Geometry is built under the
// half-pixel shift (pixel centres on whole coordinates); brush patterns are locked to the
// unshifted world, so a texture's pixels and a gradient's ends fall on whole pixels.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/gdiplus/GdiPlusObjects.h"

using namespace gdiplus_detail;

namespace {

// P must hold at most six values, since they are copied into a fixed array of six; shorter lists
// leave the rest of that array at zero. A Move or Line uses two, a Curve six, a Close none.
void Step(std::vector<TPathStep>& Steps, TPathStep::TKind Kind, std::initializer_list<double> P) {
  TPathStep S;
  S.Kind = Kind;
  Integer I = 0;
  for (double V : P)
    S.P[I++] = V;
  Steps.push_back(S);
}

// The arc of the ellipse in the box (angles in degrees, measured on the ellipse, clockwise as
// y grows downwards) as Bézier curves; joined to an open figure by a line, else a new figure.
void AddArc(std::vector<TPathStep>& Steps, Boolean Join, double X, double Y, double W, double H, double Start,
            double Sweep) {
  // Both radii have to be above zero, because the direction of an angle is lost in Param when they
  // vanish; the callers refuse or skip such boxes first.
  const double RX = W / 2, RY = H / 2, CX = X + RX, CY = Y + RY;
  // A sweep past a full turn is cut to one turn, so 450 degrees draws the same as 360.
  Sweep = std::clamp(Sweep, -360.0, 360.0);
  const double Pi = std::numbers::pi;
  const double A0 = Start * Pi / 180, S = Sweep * Pi / 180;
  // The ellipse's own parameter of a direction from its centre.
  auto Param = [RX, RY](double A) { return std::atan2(RX * std::sin(A), RY * std::cos(A)); };
  // An angle seen from the centre is not the curve's parameter unless the ellipse is a circle.
  // With RX = 100, RY = 50 and Start = 45, T0 is atan2(2, 1), about 63.4 degrees, which gives the
  // point (44.7, 44.7) from the centre, and that does lie in the 45 degree direction.
  const double T0 = Param(A0);
  double D = Param(A0 + S) - T0;
  // atan2 wraps at half a turn, so D can be off by whole turns; this adds the number of turns that
  // brings it nearest the sweep asked for. On a circle from 0 with a sweep of 270, Param gives
  // -90, and one turn added makes it 270. A full turn comes out of Param as about 0 and becomes
  // 360 here.
  D += 2 * Pi * std::round((S - D) / (2 * Pi));
  // One curve covers at most a quarter turn: 100 degrees takes two, 360 takes four. The small
  // amount subtracted keeps a rounding error in D from adding a fifth, and the minimum of one
  // gives a zero sweep a curve that stays on its point.
  const Integer N = std::max<Integer>(1, Integer(std::ceil(std::fabs(D) / (Pi / 2) - 1e-9)));
  // K is the length of the control handles relative to the radii, about 0.5523 for a quarter turn.
  // For a negative sweep DT and K are both negative, which turns the handles round without a
  // separate case.
  const double DT = D / N, K = 4.0 / 3.0 * std::tan(DT / 4);
  double T = T0;
  auto PX = [&](double U) { return CX + RX * std::cos(U); };
  auto PY = [&](double U) { return CY + RY * std::sin(U); };
  Step(Steps, Join ? TPathStep::Line : TPathStep::Move, {PX(T), PY(T)});
  for (Integer I = 0; I < N; ++I, T += DT) {
    const double U = T + DT;
    // The handles lie along the ellipse's tangent (-RX sin, RY cos): forwards from the start of
    // the piece and backwards from its end, so neighbouring pieces meet without a corner.
    Step(Steps, TPathStep::Curve,
         {PX(T) - K * RX * std::sin(T), PY(T) + K * RY * std::cos(T), PX(U) + K * RX * std::sin(U),
          PY(U) - K * RY * std::cos(U), PX(U), PY(U)});
  }
}

// The rectangle is a complete figure, from its own Move to its Close, so it never joins what came
// before it in Steps.
void AddRect(std::vector<TPathStep>& Steps, double X, double Y, double W, double H) {
  Step(Steps, TPathStep::Move, {X, Y});
  Step(Steps, TPathStep::Line, {X + W, Y});
  Step(Steps, TPathStep::Line, {X + W, Y + H});
  Step(Steps, TPathStep::Line, {X, Y + H});
  Step(Steps, TPathStep::Close, {});
}

// A cardinal spline through the points as Bézier curves: the tangent at a point is
// Tension / 3 of the chord between its neighbours (an open curve's ends are their own outer
// neighbours; a closed one wraps round).
void AddCurve(std::vector<TPathStep>& Steps, const GpPointF* P, Integer Count, double Tension,
              Boolean Closed) {
  auto At = [&](Integer I) -> const GpPointF& {
    if (Closed) return P[((I % Count) + Count) % Count];
    return P[std::clamp<Integer>(I, 0, Count - 1)];
  };
  // With Tension 0.5 F is 1/6. For an open curve through (0,0), (6,0), (12,6) the chord around the
  // middle point is (12,6), so its handles sit at (4,-1) before it and (8,1) after it. Tension 0
  // puts the handles on the points themselves and gives straight lines.
  const double F = Tension / 3;
  Step(Steps, TPathStep::Move, {P[0].X, P[0].Y});
  // A closed curve has one segment more, from the last point back to the first.
  const Integer Segments = Closed ? Count : Count - 1;
  for (Integer I = 0; I < Segments; ++I) {
    const GpPointF &A = At(I), &B = At(I + 1);
    // Coordinates are widened to double before subtracting, so the difference of two large REAL
    // values cannot overflow.
    const double C1X = A.X + F * (double(B.X) - At(I - 1).X), C1Y = A.Y + F * (double(B.Y) - At(I - 1).Y);
    const double C2X = B.X - F * (double(At(I + 2).X) - A.X), C2Y = B.Y - F * (double(At(I + 2).Y) - A.Y);
    Step(Steps, TPathStep::Curve, {C1X, C1Y, C2X, C2Y, B.X, B.Y});
  }
  if (Closed) Step(Steps, TPathStep::Close, {});
}

// cairo converts points to device space as they are added, so the transform has to be in place
// before this runs; Stroke and Fill call Begin first.
void Trace(cairo_t* Cr, const std::vector<TPathStep>& Steps) {
  for (const TPathStep& S : Steps) {
    switch (S.Kind) {
      case TPathStep::Move:
        cairo_move_to(Cr, S.P[0], S.P[1]);
        break;
      case TPathStep::Line:
        cairo_line_to(Cr, S.P[0], S.P[1]);
        break;
      case TPathStep::Curve:
        cairo_curve_to(Cr, S.P[0], S.P[1], S.P[2], S.P[3], S.P[4], S.P[5]);
        break;
      case TPathStep::Close:
        cairo_close_path(Cr);
        break;
    }
  }
}

// This has to pass before PolylineSteps or AddCurve runs, as both read the first point
// unconditionally. A zero or negative Count fails the comparison with Least.
Boolean PointsOk(const GpPointF* Points, Integer Count, Integer Least) {
  if (!Points || Count < Least) return false;
  for (Integer I = 0; I < Count; ++I)
    if (!Finite(Points[I].X, Points[I].Y)) return false;
  return true;
}

// cairo takes the channels unpremultiplied here, which is how ARGB holds them: 0x80FF0000 becomes
// red 1, green 0, blue 0, alpha about 0.5.
void SetColor(cairo_t* Cr, ARGB C) {
  cairo_set_source_rgba(Cr, ((C >> 16) & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0, (C & 0xFF) / 255.0,
                        (C >> 24) / 255.0);
}

// Offset runs from 0 at the start of the gradient line to 1 at its end.
void AddStop(cairo_pattern_t* P, double Offset, ARGB C) {
  cairo_pattern_add_color_stop_rgba(P, Offset, ((C >> 16) & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0,
                                    (C & 0xFF) / 255.0, (C >> 24) / 255.0);
}

// Strokes the path with the pen: its width in world units (0: one device pixel), flat caps,
// mitred joins, dashes in multiples of the width.
GpStatus Stroke(GpGraphics& G, const GpPen& Pen, const std::vector<TPathStep>& Steps) {
  // A transform that cannot be inverted leaves nothing to draw, which counts as success.
  if (!Begin(G, true)) return Ok;
  cairo_t* Cr = G.Cr;
  Trace(Cr, Steps);
  SetColor(Cr, Pen.Color);
  double Width = Pen.Width;
  if (Width <= 0) {
    // One device pixel along x is converted back to world units, so that stroking under the same
    // transform makes it a pixel again: at a scale of 4 the width is 0.25. Where the x and y
    // scales differ, the x direction decides.
    double DX = 1, DY = 0;
    cairo_device_to_user_distance(Cr, &DX, &DY);
    Width = std::hypot(DX, DY);
  }
  cairo_set_line_width(Cr, Width);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  // Corners so sharp that the mitre would be longer than 10 line widths are bevelled instead.
  cairo_set_miter_limit(Cr, 10);
  // Lengths alternate between drawn and skipped, counted in pen widths.
  static const double Dash[] = {3, 1}, Dot[] = {1, 1}, DashDot[] = {3, 1, 1, 1},
                      DashDotDot[] = {3, 1, 1, 1, 1, 1};
  const double* Pattern = nullptr;
  Integer Count = 0;
  switch (Pen.Dash) {
    case DashStyleDash:
      Pattern = Dash, Count = 2;
      break;
    case DashStyleDot:
      Pattern = Dot, Count = 2;
      break;
    case DashStyleDashDot:
      Pattern = DashDot, Count = 4;
      break;
    case DashStyleDashDotDot:
      Pattern = DashDotDot, Count = 6;
      break;
    default:
      break;
  }
  // Six entries hold the longest pattern, DashDotDot. The factor is the width worked out above, so
  // a pen of width 0 gets dashes measured in device pixels; DashDot at width 2 becomes 6, 2, 2, 2.
  // For a solid pen Count stays 0, and cairo then draws without dashes.
  double Scaled[6];
  for (Integer I = 0; I < Count; ++I)
    Scaled[I] = Pattern[I] * Width;
  cairo_set_dash(Cr, Scaled, Count, 0);
  cairo_stroke(Cr);
  // The context outlives this call, so the dashes are taken off again and do not reach a later
  // stroke.
  cairo_set_dash(Cr, nullptr, 0, 0);
  return Finish(G);
}

GpStatus Fill(GpGraphics& G, const GpBrush& Brush, const std::vector<TPathStep>& Steps, GpFillMode Mode) {
  if (!Begin(G, true)) return Ok;
  cairo_t* Cr = G.Cr;
  Trace(Cr, Steps);
  cairo_set_fill_rule(Cr, Mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // SetSource changes the transform, but the traced path is already in device space and does not
  // move. If no pattern can be made the fill is skipped, and Finish still checks the context.
  if (SetSource(G, Brush, true)) cairo_fill(Cr);
  return Finish(G);
}

// A solid fill of a rectangle that stays a rectangle on the device, drawn without antialiasing:
// the pixels whose centres lie inside it, given to cairo as a box of whole pixels, which it fills
// without scan-converting the shape. False when the fill is not of that kind.
Boolean FillPixelBox(GpGraphics& G, const GpBrush& Brush, REAL X, REAL Y, REAL Width, REAL Height,
                     GpStatus& Status) {
  // Other brushes need their pattern and high-quality smoothing is left to the general path, so
  // false sends the caller on to Fill. Nothing has been drawn or changed at that point.
  const auto* Solid = dynamic_cast<const TGpSolidFill*>(&Brush);
  if (!Solid || G.Smoothing == SmoothingModeHighQuality) return false;
  // In cairo's space pixel I has its centre at I + 0.5 and is inside when that lies in [L, R).
  const TAffine M = DeviceTransform(G, true);
  // Any rotation or shear is turned away, even a quarter turn that would still give an upright
  // rectangle.
  if (M.XY != 0 || M.YX != 0) return false;
  // cairo first takes coordinates to its fixed point of 1/256 pixel, rounding to the nearest
  // (ties to even), and the box must land where its scan conversion would.
  auto Fixed = [](double V) { return std::nearbyint(std::clamp(V, -1e9, 1e9) * 256) / 256; };
  // Taking off 0.5 turns the test on pixel centres into L <= I < R for the pixel number I. At
  // scale 1 with M.X0 = 0.5, X = 10.3 and Width = 5 give L of about 10.3 and R of about 15.3,
  // which round up to 11 and 16: pixels 11 to 15.
  double L = Fixed(M.XX * X + M.X0) - 0.5, R = Fixed(M.XX * (double(X) + Width) + M.X0) - 0.5;
  double T = Fixed(M.YY * Y + M.Y0) - 0.5, B = Fixed(M.YY * (double(Y) + Height) + M.Y0) - 0.5;
  // A negative scale mirrors the rectangle and exchanges its edges.
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  const double BoxL = std::ceil(L), BoxR = std::ceil(R), BoxT = std::ceil(T), BoxB = std::ceil(B);
  // True with Ok tells the caller that the call is dealt with, so it does not try the general fill
  // for a transform that cannot draw.
  if (!Begin(G, true)) {
    Status = Ok;
    return true;
  }
  cairo_t* Cr = G.Cr;
  // The box is already in device pixels, so the world transform that Begin set must not be applied
  // to it again.
  cairo_identity_matrix(Cr);
  // A rectangle lying between two pixel centres covers no pixel: edges of 10.1 and 10.4 both round
  // up to 11. Finish still runs for it.
  if (BoxL < BoxR && BoxT < BoxB) {
    cairo_rectangle(Cr, BoxL, BoxT, BoxR - BoxL, BoxB - BoxT);
    SetColor(Cr, Solid->Color);
    cairo_fill(Cr);
  }
  Status = Finish(G);
  return true;
}

// The steps through the points in order, closed into a polygon when asked.
std::vector<TPathStep> PolylineSteps(const GpPointF* Points, Integer Count, Boolean Closed) {
  // Count must be at least 1, because the first point is read without a test; the callers have
  // PointsOk demand two.
  std::vector<TPathStep> Steps;
  Step(Steps, TPathStep::Move, {Points[0].X, Points[0].Y});
  for (Integer I = 1; I < Count; ++I)
    Step(Steps, TPathStep::Line, {Points[I].X, Points[I].Y});
  if (Closed) Step(Steps, TPathStep::Close, {});
  return Steps;
}

// The graphics and pen of a stroke, or the status that refuses them.
GpStatus Pair(GpGraphics* Graphics, GpPen* Pen, GpGraphics*& G, GpPen*& P) {
  // The graphics is judged before the pen, so a graphics whose DC is out reports ObjectBusy even
  // when the pen is bad too.
  if (GpStatus S = Ready(Graphics, G); S != Ok) return S;
  P = Live<GpPen>(Pen);
  return P ? Ok : InvalidParameter;
}

// The same check for fills; Live accepts any kind of brush here, and PatternOf or FillPixelBox
// tells the kinds apart later.
GpStatus Pair(GpGraphics* Graphics, GpBrush* Brush, GpGraphics*& G, GpBrush*& B) {
  if (GpStatus S = Ready(Graphics, G); S != Ok) return S;
  B = Live<GpBrush>(Brush);
  return B ? Ok : InvalidParameter;
}

}  // namespace

namespace gdiplus_detail {

// The kind of brush is found by dynamic_cast, and one that matches none of the three yields
// nullptr, which SetSource reports as false.
cairo_pattern_t* PatternOf(const GpGraphics& G, const GpBrush& Brush) {
  if (auto* S = dynamic_cast<const TGpSolidFill*>(&Brush)) {
    const ARGB C = S->Color;
    return cairo_pattern_create_rgba(((C >> 16) & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0,
                                     (C & 0xFF) / 255.0, (C >> 24) / 255.0);
  }
  if (auto* T = dynamic_cast<const TGpTexture*>(&Brush)) {
    // The surface reads the brush's own pixels without copying them, so the brush must stay alive
    // and its Pixels unresized for as long as the pattern is in use.
    cairo_surface_t* Surface = cairo_image_surface_create_for_data(
        const_cast<Byte*>(T->Pixels.data()), CAIRO_FORMAT_ARGB32, T->Width, T->Height, T->Width * 4);
    cairo_pattern_t* P = cairo_pattern_create_for_surface(Surface);
    // The pattern holds its own reference to the surface, so ours can go at once.
    cairo_surface_destroy(Surface);
    cairo_pattern_set_extend(P, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(P, cairo_filter_t(FilterOf(G)));
    return P;
  }
  if (auto* L = dynamic_cast<const TGpLineGradient*>(&Brush)) {
    const TBox& B = L->Box;
    // A linear gradient does not vary across its line, so the other coordinate can be 0 at both
    // ends.
    cairo_pattern_t* P = L->Vertical ? cairo_pattern_create_linear(0, B.T, 0, B.B)
                                     : cairo_pattern_create_linear(B.L, 0, B.R, 0);
    AddStop(P, 0, L->Color1);
    AddStop(P, 1, L->Color2);
    // Outside its box the gradient starts over from Color1, which matches the tile wrap mode, the
    // one the creating call accepts.
    cairo_pattern_set_extend(P, CAIRO_EXTEND_REPEAT);
    return P;
  }
  return nullptr;
}

Boolean SetSource(GpGraphics& G, const GpBrush& Brush, Boolean Geometry) {
  cairo_pattern_t* P = PatternOf(G, Brush);
  if (!P) return false;
  // cairo fixes a pattern to the transform in force when the source is set, and later changes do
  // not move it. The unshifted transform therefore has to come before cairo_set_source and the
  // shifted one after it; swapping them would move textures and gradients by half a pixel.
  SetTransform(G, false);
  cairo_set_source(G.Cr, P);
  // The context keeps its own reference, so this releases just the one that PatternOf handed over.
  cairo_pattern_destroy(P);
  if (Geometry) SetTransform(G, true);
  return true;
}

}  // namespace gdiplus_detail

// ---------------------------------------------------------------------------------------------
// Brushes and pens

GpStatus GdipCreateSolidFill(ARGB Color, GpSolidFill** Brush) {
  if (!Brush) return InvalidParameter;
  *Brush = nullptr;
  // The result was cleared before this test, so a caller that gets an error finds nullptr rather
  // than an old pointer. The other creating calls below do the same.
  if (!Started()) return GdiplusNotInitialized;
  auto* B = new TGpSolidFill;
  B->Color = Color;
  *Brush = B;
  return Ok;
}

GpStatus GdipCreateTexture2I(GpImage* Image, GpWrapMode WrapMode, Integer X, Integer Y, Integer Width,
                             Integer Height, GpTexture** Texture) {
  if (!Texture) return InvalidParameter;
  *Texture = nullptr;
  TGpBitmap* I = Live<TGpBitmap>(Image);
  // The bounds are compared by subtraction because X + Width could overflow: for X = 1 and the
  // largest Integer as Width, the right side is negative and the call is refused.
  if (!I || Width <= 0 || Height <= 0 || X < 0 || Y < 0 || X > I->Width - Width || Y > I->Height - Height)
    return InvalidParameter;
  // Values outside the enumeration are wrong parameters, while the known modes other than Tile are
  // reported as not implemented.
  if (WrapMode < WrapModeTile || WrapMode > WrapModeClamp) return InvalidParameter;
  if (WrapMode != WrapModeTile) return NotImplemented;
  if (!Started()) return GdiplusNotInitialized;
  // The brush takes a copy of the pixels, so changing or deleting the image afterwards does not
  // affect it.
  cairo_surface_t* Source = SourceOf(*I, X, Y, Width, Height, nullptr);
  if (!Source) return OutOfMemory;
  auto* T = new TGpTexture;
  T->Width = Width;
  T->Height = Height;
  // The cast comes first so that the whole product is computed in size_t and not in Integer.
  T->Pixels.resize(size_t(Width) * Height * 4);
  // cairo requires a flush before a surface's pixels are read directly.
  cairo_surface_flush(Source);
  const Byte* Data = cairo_image_surface_get_data(Source);
  const Integer Stride = cairo_image_surface_get_stride(Source);
  // Rows are copied one by one because the source's stride may be wider than Width * 4, while
  // PatternOf expects the brush's rows without padding.
  for (Integer Row = 0; Row < Height; ++Row)
    std::memcpy(T->Pixels.data() + size_t(Row) * Width * 4, Data + size_t(Row) * Stride, size_t(Width) * 4);
  cairo_surface_destroy(Source);
  *Texture = T;
  return Ok;
}

GpStatus GdipCreateLineBrushFromRect(const GpRectF* Rect, ARGB Color1, ARGB Color2, GpLinearGradientMode Mode,
                                     GpWrapMode WrapMode, GpLineGradient** Brush) {
  if (!Brush) return InvalidParameter;
  *Brush = nullptr;
  if (!Rect || !Finite(Rect->X, Rect->Y, Rect->Width, Rect->Height) || Rect->Width <= 0 || Rect->Height <= 0)
    return InvalidParameter;
  if (Mode < LinearGradientModeHorizontal || Mode > LinearGradientModeBackwardDiagonal ||
      WrapMode < WrapModeTile || WrapMode > WrapModeClamp)
    return InvalidParameter;
  // The horizontal and vertical modes with tiling are carried out; the diagonal ones pass the
  // range check above but end here.
  if (Mode > LinearGradientModeVertical || WrapMode != WrapModeTile) return NotImplemented;
  if (!Started()) return GdiplusNotInitialized;
  auto* L = new TGpLineGradient;
  // The far sides are added in double, so a small width next to a large coordinate is not rounded
  // away.
  L->Box = {Rect->X, Rect->Y, double(Rect->X) + Rect->Width, double(Rect->Y) + Rect->Height};
  L->Color1 = Color1;
  L->Color2 = Color2;
  L->Vertical = Mode == LinearGradientModeVertical;
  *Brush = L;
  return Ok;
}

// This serves every kind of brush. A pointer that was already deleted is no longer in the register
// and gets InvalidParameter, not a second delete.
GpStatus GdipDeleteBrush(GpBrush* Brush) {
  return DeleteLive<GpBrush>(Brush);
}

GpStatus GdipCreatePen1(ARGB Color, REAL Width, GpUnit Unit, GpPen** Pen) {
  if (!Pen) return InvalidParameter;
  *Pen = nullptr;
  // A width of 0 is allowed and means a line one device pixel wide, which Stroke works out when it
  // draws.
  if (!Finite(Width) || Width < 0 || (Unit != UnitWorld && Unit != UnitPixel)) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* P = new GpPen;
  P->Color = Color;
  P->Width = Width;
  *Pen = P;
  return Ok;
}

GpStatus GdipDeletePen(GpPen* Pen) {
  return DeleteLive<GpPen>(Pen);
}

GpStatus GdipSetPenDashStyle(GpPen* Pen, GpDashStyle Style) {
  GpPen* P = Live<GpPen>(Pen);
  if (!P || Style < DashStyleSolid || Style > DashStyleCustom) return InvalidParameter;
  // A custom style is refused before the pen is touched, so the pen keeps the style it had.
  if (Style == DashStyleCustom) return NotImplemented;
  P->Dash = Style;
  return Ok;
}

GpStatus GdipGetPenDashStyle(GpPen* Pen, GpDashStyle* Style) {
  GpPen* P = Live<GpPen>(Pen);
  if (!P || !Style) return InvalidParameter;
  *Style = P->Dash;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Shapes

GpStatus GdipDrawLine(GpGraphics* Graphics, GpPen* Pen, REAL X1, REAL Y1, REAL X2, REAL Y2) {
  const GpPointF Points[2] = {{X1, Y1}, {X2, Y2}};
  return GdipDrawLines(Graphics, Pen, Points, 2);
}

GpStatus GdipDrawLines(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  // The points are checked after the objects, so a bad graphics or pen decides the status first.
  if (!PointsOk(Points, Count, 2)) return InvalidParameter;
  const std::vector<TPathStep> Steps = PolylineSteps(Points, Count, false);
  return Stroke(*G, *P, Steps);
}

GpStatus GdipDrawRectangle(GpGraphics* Graphics, GpPen* Pen, REAL X, REAL Y, REAL Width, REAL Height) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  if (!Finite(X, Y, Width, Height)) return InvalidParameter;
  // A negative size draws nothing and succeeds. A zero size goes on to be stroked, unlike in the
  // fill below, since an outline without area can still leave a line.
  if (Width < 0 || Height < 0) return Ok;
  std::vector<TPathStep> Steps;
  AddRect(Steps, X, Y, Width, Height);
  return Stroke(*G, *P, Steps);
}

GpStatus GdipFillRectangle(GpGraphics* Graphics, GpBrush* Brush, REAL X, REAL Y, REAL Width, REAL Height) {
  GpGraphics* G = nullptr;
  GpBrush* B = nullptr;
  if (GpStatus S = Pair(Graphics, Brush, G, B); S != Ok) return S;
  if (!Finite(X, Y, Width, Height)) return InvalidParameter;
  if (Width <= 0 || Height <= 0) return Ok;
  // The pixel box is tried first; Status has a meaning just when it returns true, and otherwise
  // the rectangle is filled as a path.
  if (GpStatus Status = Ok; FillPixelBox(*G, *B, X, Y, Width, Height, Status)) return Status;
  std::vector<TPathStep> Steps;
  AddRect(Steps, X, Y, Width, Height);
  return Fill(*G, *B, Steps, FillModeAlternate);
}

GpStatus GdipDrawEllipse(GpGraphics* Graphics, GpPen* Pen, REAL X, REAL Y, REAL Width, REAL Height) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  if (!Finite(X, Y, Width, Height)) return InvalidParameter;
  if (Width <= 0 || Height <= 0) return Ok;
  std::vector<TPathStep> Steps;
  AddArc(Steps, false, X, Y, Width, Height, 0, 360);
  // Closing the figure joins the end of the arc to its start, where an open one would show two
  // flat caps.
  Step(Steps, TPathStep::Close, {});
  return Stroke(*G, *P, Steps);
}

GpStatus GdipFillEllipse(GpGraphics* Graphics, GpBrush* Brush, REAL X, REAL Y, REAL Width, REAL Height) {
  GpGraphics* G = nullptr;
  GpBrush* B = nullptr;
  if (GpStatus S = Pair(Graphics, Brush, G, B); S != Ok) return S;
  if (!Finite(X, Y, Width, Height)) return InvalidParameter;
  if (Width <= 0 || Height <= 0) return Ok;
  std::vector<TPathStep> Steps;
  AddArc(Steps, false, X, Y, Width, Height, 0, 360);
  Step(Steps, TPathStep::Close, {});
  return Fill(*G, *B, Steps, FillModeAlternate);
}

GpStatus GdipDrawPolygon(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  // Two points are enough: the closed outline then runs to the second point and back.
  if (!PointsOk(Points, Count, 2)) return InvalidParameter;
  const std::vector<TPathStep> Steps = PolylineSteps(Points, Count, true);
  return Stroke(*G, *P, Steps);
}

GpStatus GdipFillPolygon(GpGraphics* Graphics, GpBrush* Brush, const GpPointF* Points, Integer Count,
                         GpFillMode FillMode) {
  GpGraphics* G = nullptr;
  GpBrush* B = nullptr;
  if (GpStatus S = Pair(Graphics, Brush, G, B); S != Ok) return S;
  if (!PointsOk(Points, Count, 2) || (FillMode != FillModeAlternate && FillMode != FillModeWinding))
    return InvalidParameter;
  const std::vector<TPathStep> Steps = PolylineSteps(Points, Count, true);
  return Fill(*G, *B, Steps, FillMode);
}

GpStatus GdipDrawCurve2(GpGraphics* Graphics, GpPen* Pen, const GpPointF* Points, Integer Count,
                        REAL Tension) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  // Tension has to be finite but has no range, so negative values and values above 1 are accepted.
  if (!PointsOk(Points, Count, 2) || !Finite(Tension)) return InvalidParameter;
  std::vector<TPathStep> Steps;
  AddCurve(Steps, Points, Count, Tension, false);
  return Stroke(*G, *P, Steps);
}

GpStatus GdipFillClosedCurve2(GpGraphics* Graphics, GpBrush* Brush, const GpPointF* Points, Integer Count,
                              REAL Tension, GpFillMode FillMode) {
  GpGraphics* G = nullptr;
  GpBrush* B = nullptr;
  if (GpStatus S = Pair(Graphics, Brush, G, B); S != Ok) return S;
  if (!PointsOk(Points, Count, 2) || !Finite(Tension) ||
      (FillMode != FillModeAlternate && FillMode != FillModeWinding))
    return InvalidParameter;
  std::vector<TPathStep> Steps;
  // With two points each one's neighbours on both sides are the same point, so the tangents are
  // zero and the curve is a straight line there and back, with no area.
  AddCurve(Steps, Points, Count, Tension, true);
  return Fill(*G, *B, Steps, FillMode);
}

// ---------------------------------------------------------------------------------------------
// Paths

GpStatus GdipCreatePath(GpFillMode FillMode, GpPath** Path) {
  if (!Path) return InvalidParameter;
  *Path = nullptr;
  if (FillMode != FillModeAlternate && FillMode != FillModeWinding) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* P = new GpPath;
  P->FillMode = FillMode;
  *Path = P;
  return Ok;
}

GpStatus GdipDeletePath(GpPath* Path) {
  return DeleteLive<GpPath>(Path);
}

GpStatus GdipAddPathArc(GpPath* Path, REAL X, REAL Y, REAL Width, REAL Height, REAL StartAngle,
                        REAL SweepAngle) {
  GpPath* P = Live<GpPath>(Path);
  // Everything is checked before a step is added, so a refused call leaves the path as it was.
  if (!P || !Finite(X, Y, Width, Height, StartAngle, SweepAngle) || Width <= 0 || Height <= 0)
    return InvalidParameter;
  // In an open figure a straight line leads from its last point to the start of the arc; otherwise
  // the arc begins a figure of its own.
  AddArc(P->Steps, P->FigureOpen, X, Y, Width, Height, StartAngle, SweepAngle);
  P->FigureOpen = true;
  return Ok;
}

GpStatus GdipAddPathLine(GpPath* Path, REAL X1, REAL Y1, REAL X2, REAL Y2) {
  GpPath* P = Live<GpPath>(Path);
  if (!P || !Finite(X1, Y1, X2, Y2)) return InvalidParameter;
  // Adding (0,0)-(10,0) and then (10,10)-(0,10) gives one Move and three Lines, the middle one
  // being the link from (10,0) to (10,10).
  Step(P->Steps, P->FigureOpen ? TPathStep::Line : TPathStep::Move, {X1, Y1});
  Step(P->Steps, TPathStep::Line, {X2, Y2});
  P->FigureOpen = true;
  return Ok;
}

GpStatus GdipAddPathRectangle(GpPath* Path, REAL X, REAL Y, REAL Width, REAL Height) {
  GpPath* P = Live<GpPath>(Path);
  if (!P || !Finite(X, Y, Width, Height)) return InvalidParameter;
  if (Width <= 0 || Height <= 0) return Ok;
  AddRect(P->Steps, X, Y, Width, Height);
  // The rectangle ended with its own Close, so the next line or arc must begin with a Move. A
  // figure that was open before it stays unclosed.
  P->FigureOpen = false;
  return Ok;
}

GpStatus GdipStartPathFigure(GpPath* Path) {
  GpPath* P = Live<GpPath>(Path);
  if (!P) return InvalidParameter;
  // No step is recorded; the cleared flag makes the next line or arc start with a Move.
  P->FigureOpen = false;
  return Ok;
}

GpStatus GdipClosePathFigure(GpPath* Path) {
  GpPath* P = Live<GpPath>(Path);
  if (!P) return InvalidParameter;
  // With no open figure there is nothing to close, so repeated calls add no further Close steps.
  if (P->FigureOpen) Step(P->Steps, TPathStep::Close, {});
  P->FigureOpen = false;
  return Ok;
}

GpStatus GdipDrawPath(GpGraphics* Graphics, GpPen* Pen, GpPath* Path) {
  GpGraphics* G = nullptr;
  GpPen* P = nullptr;
  if (GpStatus S = Pair(Graphics, Pen, G, P); S != Ok) return S;
  GpPath* Figures = Live<GpPath>(Path);
  if (!Figures) return InvalidParameter;
  // The steps are read and not used up, so one path can be drawn any number of times and under
  // different transforms.
  return Stroke(*G, *P, Figures->Steps);
}

GpStatus GdipFillPath(GpGraphics* Graphics, GpBrush* Brush, GpPath* Path) {
  GpGraphics* G = nullptr;
  GpBrush* B = nullptr;
  if (GpStatus S = Pair(Graphics, Brush, G, B); S != Ok) return S;
  GpPath* Figures = Live<GpPath>(Path);
  if (!Figures) return InvalidParameter;
  // All the figures go into a single fill under the path's own mode, so with FillModeAlternate a
  // figure inside another leaves a hole. cairo treats figures left open as closed when it fills.
  return Fill(*G, *B, Figures->Steps, Figures->FillMode);
}
