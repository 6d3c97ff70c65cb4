// The Direct2D stand-in's core: factory, device, device context, target bitmaps and solid brushes
// over cairo.
#include "platform/d2d/D2D1.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::atomic<Integer> GLiveObjects{0};
std::atomic<Boolean> GCreateFactoryFails{false};
std::atomic<Boolean> GLoseAtEndDraw{false};

// The base of the Direct2D objects: counted, tied to the DXGI device whose state they share
// (none for the factory).
class TD2DObject : public TInterfacedObject {
 public:
  explicit TD2DObject(TIntfPtr<IDXGIDevice1> ADevice) : FDevice(std::move(ADevice)) { ++GLiveObjects; }
  ~TD2DObject() override { --GLiveObjects; }
  IDXGIDevice1* DxgiDevice() const noexcept { return FDevice.Get(); }
  HRESULT Lost() const { return FDevice ? d3d_detail::DeviceState(FDevice.Get()) : S_OK; }

 protected:
  template <class I>
  HRESULT Answer(I* Intf, void** Obj) {
    *Obj = Intf;
    _AddRef();
    return S_OK;
  }
  static HRESULT Refuse(void** Obj) {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }

 private:
  TIntfPtr<IDXGIDevice1> FDevice;
};

class TD2DBitmap final : public TD2DObject, public ID2D1Bitmap1 {
 public:
  TD2DBitmap(TIntfPtr<IDXGIDevice1> ADevice, TIntfPtr<IDXGISurface> ASurface)
      : TD2DObject(std::move(ADevice)), FSurface(std::move(ASurface)) {}
  // A drawable bitmap of its own pixels.
  TD2DBitmap(TIntfPtr<IDXGIDevice1> ADevice, UINT AWidth, UINT AHeight)
      : TD2DObject(std::move(ADevice)),
        FWidth(AWidth),
        FHeight(AHeight),
        FPixels(std::size_t(AWidth) * AHeight) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Image::IID) return Answer(static_cast<ID2D1Image*>(this), Obj);
    if (IID == ID2D1Bitmap1::IID) return Answer(static_cast<ID2D1Bitmap1*>(this), Obj);
    return Refuse(Obj);
  }
  IDXGISurface* Surface() const noexcept { return FSurface.Get(); }
  UINT Width() const noexcept { return FWidth; }
  UINT Height() const noexcept { return FHeight; }
  Cardinal* Pixels() noexcept { return FPixels.data(); }

 private:
  TIntfPtr<IDXGISurface> FSurface;  // of a target
  UINT FWidth = 0;
  UINT FHeight = 0;
  std::vector<Cardinal> FPixels;  // of a drawable bitmap
};

// What every brush is to drawing: a cairo source, and an opacity the source does not carry
// itself (applied to the whole shape drawn).
class TD2DBrushBase : public TD2DObject {
 public:
  using TD2DObject::TD2DObject;
  virtual void SetSource(cairo_t* Cr) const = 0;
  virtual double GroupOpacity() const { return 1; }
};

class TD2DSolidBrush final : public TD2DBrushBase, public ID2D1SolidColorBrush {
 public:
  TD2DSolidBrush(TIntfPtr<IDXGIDevice1> ADevice, const D2D1_COLOR_F& AColor, Single AOpacity)
      : TD2DBrushBase(std::move(ADevice)), FColor(AColor), FOpacity(AOpacity) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Brush::IID) return Answer(static_cast<ID2D1Brush*>(this), Obj);
    if (IID == ID2D1SolidColorBrush::IID) return Answer(static_cast<ID2D1SolidColorBrush*>(this), Obj);
    return Refuse(Obj);
  }
  void SetSource(cairo_t* Cr) const override {
    cairo_set_source_rgba(Cr, FColor.r, FColor.g, FColor.b, FColor.a * FOpacity);
  }

 private:
  D2D1_COLOR_F FColor;
  Single FOpacity;
};

class TD2DBitmapBrush final : public TD2DBrushBase, public ID2D1BitmapBrush {
 public:
  TD2DBitmapBrush(TIntfPtr<IDXGIDevice1> ADevice, TIntfPtr<TD2DBitmap> ABitmap, Single AOpacity)
      : TD2DBrushBase(std::move(ADevice)), FBitmap(std::move(ABitmap)), FOpacity(AOpacity) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Brush::IID) return Answer(static_cast<ID2D1Brush*>(this), Obj);
    if (IID == ID2D1BitmapBrush::IID) return Answer(static_cast<ID2D1BitmapBrush*>(this), Obj);
    return Refuse(Obj);
  }
  void SetSource(cairo_t* Cr) const override {
    cairo_surface_t* Image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(FBitmap->Pixels()), CAIRO_FORMAT_ARGB32, Integer(FBitmap->Width()),
        Integer(FBitmap->Height()), Integer(FBitmap->Width()) * 4);
    cairo_pattern_t* Pattern = cairo_pattern_create_for_surface(Image);
    cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(Pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(Cr, Pattern);
    cairo_pattern_destroy(Pattern);
    cairo_surface_destroy(Image);
  }
  double GroupOpacity() const override { return std::clamp<double>(FOpacity, 0, 1); }

 private:
  TIntfPtr<TD2DBitmap> FBitmap;
  Single FOpacity;
};

class TD2DGradientStops final : public TD2DObject, public ID2D1GradientStopCollection {
 public:
  TD2DGradientStops(TIntfPtr<IDXGIDevice1> ADevice, std::vector<D2D1_GRADIENT_STOP> AStops)
      : TD2DObject(std::move(ADevice)), FStops(std::move(AStops)) {
    // cairo wants the offsets in order; equal positions keep the order they were given in.
    std::stable_sort(
        FStops.begin(), FStops.end(),
        [](const D2D1_GRADIENT_STOP& A, const D2D1_GRADIENT_STOP& B) { return A.position < B.position; });
  }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1GradientStopCollection::IID)
      return Answer(static_cast<ID2D1GradientStopCollection*>(this), Obj);
    return Refuse(Obj);
  }
  const std::vector<D2D1_GRADIENT_STOP>& Stops() const noexcept { return FStops; }

 private:
  std::vector<D2D1_GRADIENT_STOP> FStops;
};

class TD2DLinearGradientBrush final : public TD2DBrushBase, public ID2D1LinearGradientBrush {
 public:
  TD2DLinearGradientBrush(TIntfPtr<IDXGIDevice1> ADevice, const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& ALine,
                          TIntfPtr<TD2DGradientStops> AStops, Single AOpacity)
      : TD2DBrushBase(std::move(ADevice)), FLine(ALine), FStops(std::move(AStops)), FOpacity(AOpacity) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Brush::IID) return Answer(static_cast<ID2D1Brush*>(this), Obj);
    if (IID == ID2D1LinearGradientBrush::IID)
      return Answer(static_cast<ID2D1LinearGradientBrush*>(this), Obj);
    return Refuse(Obj);
  }
  void SetSource(cairo_t* Cr) const override {
    cairo_pattern_t* Pattern = cairo_pattern_create_linear(FLine.startPoint.x, FLine.startPoint.y,
                                                           FLine.endPoint.x, FLine.endPoint.y);
    // Clamped: beyond the ends the end colours go on.
    cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
    for (const D2D1_GRADIENT_STOP& S : FStops->Stops())
      cairo_pattern_add_color_stop_rgba(Pattern, std::clamp<double>(S.position, 0, 1), S.color.r, S.color.g,
                                        S.color.b, S.color.a * FOpacity);
    cairo_set_source(Cr, Pattern);
    cairo_pattern_destroy(Pattern);
  }

 private:
  D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES FLine;
  TIntfPtr<TD2DGradientStops> FStops;
  Single FOpacity;
};

// A stroke style as cairo takes it: one cap for every end, and the dashes (in widths) already
// lengthened by their caps, so that cairo's flat ends fall where the caps end.
class TD2DStrokeStyle final : public TD2DObject, public ID2D1StrokeStyle1 {
 public:
  TD2DStrokeStyle(cairo_line_cap_t ACap, cairo_line_join_t AJoin, double AMiterLimit,
                  std::vector<double> ADashes, double AOffset)
      : TD2DObject(nullptr),
        FCap(ACap),
        FJoin(AJoin),
        FMiterLimit(AMiterLimit),
        FDashes(std::move(ADashes)),
        FOffset(AOffset) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1StrokeStyle::IID) return Answer(static_cast<ID2D1StrokeStyle*>(this), Obj);
    if (IID == ID2D1StrokeStyle1::IID) return Answer(static_cast<ID2D1StrokeStyle1*>(this), Obj);
    return Refuse(Obj);
  }
  double MiterLimit() const noexcept { return FMiterLimit; }
  void Apply(cairo_t* Cr, double Width) const {
    cairo_set_line_cap(Cr, FCap);
    cairo_set_line_join(Cr, FJoin);
    cairo_set_miter_limit(Cr, FMiterLimit);
    std::vector<double> Dashes(FDashes);
    for (double& D : Dashes)
      D *= Width;
    cairo_set_dash(Cr, Dashes.data(), Integer(Dashes.size()), FOffset * Width);
  }

 private:
  cairo_line_cap_t FCap;
  cairo_line_join_t FJoin;
  double FMiterLimit;
  std::vector<double> FDashes;
  double FOffset;
};

// A path geometry and its sink in one object: the sink writes the figures the geometry draws.
class TD2DPathGeometry final : public TD2DObject, public ID2D1PathGeometry1, public ID2D1GeometrySink {
 public:
  TD2DPathGeometry() : TD2DObject(nullptr) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Geometry::IID) return Answer(static_cast<ID2D1Geometry*>(this), Obj);
    if (IID == ID2D1PathGeometry::IID) return Answer(static_cast<ID2D1PathGeometry*>(this), Obj);
    if (IID == ID2D1PathGeometry1::IID) return Answer(static_cast<ID2D1PathGeometry1*>(this), Obj);
    // The sink is asked through Open only.
    return Refuse(Obj);
  }

  HRESULT Open(ID2D1GeometrySink** GeometrySink) override {
    if (!GeometrySink) return E_INVALIDARG;
    *GeometrySink = nullptr;
    if (FState != EState::New) return D2DERR_WRONG_STATE;
    FState = EState::Open;
    _AddRef();
    *GeometrySink = this;
    return S_OK;
  }

  void BeginFigure(D2D1_POINT_2F StartPoint, D2D1_FIGURE_BEGIN FigureBegin) override {
    if (!Writable()) return;
    if (FInFigure) return Spoil();
    FInFigure = true;
    FFigures.push_back({FigureBegin == D2D1_FIGURE_BEGIN_FILLED, false, StartPoint, {}});
  }
  void AddLine(D2D1_POINT_2F Point) override {
    if (!Writable()) return;
    if (!FInFigure) return Spoil();
    TSegment S;
    S.Arc.point = Point;
    FFigures.back().Segments.push_back(S);
  }
  void AddLines(const D2D1_POINT_2F* Points, UINT PointsCount) override {
    if (!Points) return;
    for (UINT I = 0; I < PointsCount; ++I)
      AddLine(Points[I]);
  }
  void AddArc(const D2D1_ARC_SEGMENT* Arc) override {
    if (!Writable() || !Arc) return;
    if (!FInFigure) return Spoil();
    FFigures.back().Segments.push_back({true, *Arc});
  }
  void EndFigure(D2D1_FIGURE_END FigureEnd) override {
    if (!Writable()) return;
    if (!FInFigure) return Spoil();
    FInFigure = false;
    FFigures.back().Closed = FigureEnd == D2D1_FIGURE_END_CLOSED;
  }
  HRESULT Close() override {
    if (FState == EState::Open && FInFigure) Spoil();
    if (FState != EState::Open) {
      // Closing a spoilt sink ends it too; it answers the fault once and nothing after.
      const Boolean WasSpoilt = FState == EState::Spoilt;
      FState = WasSpoilt ? EState::SpoiltClosed : FState;
      return D2DERR_WRONG_STATE;
    }
    FState = EState::Closed;
    return S_OK;
  }

  // The figures as the current path: the filled ones only, or all of them.
  Boolean Path(cairo_t* Cr, Boolean FilledOnly) const {
    if (FState != EState::Closed) return false;
    for (const TFigure& F : FFigures) {
      if (FilledOnly && !F.Filled) continue;
      cairo_move_to(Cr, F.Start.x, F.Start.y);
      D2D1_POINT_2F At = F.Start;
      for (const TSegment& S : F.Segments) {
        if (S.IsArc)
          ArcTo(Cr, At, S.Arc);
        else
          cairo_line_to(Cr, S.Arc.point.x, S.Arc.point.y);
        At = S.Arc.point;
      }
      if (F.Closed) cairo_close_path(Cr);
    }
    return true;
  }

 private:
  enum class EState { New, Open, Spoilt, SpoiltClosed, Closed };
  struct TSegment {
    Boolean IsArc = false;
    D2D1_ARC_SEGMENT Arc;  // only its point for a line
  };
  struct TFigure {
    Boolean Filled;
    Boolean Closed;
    D2D1_POINT_2F Start;
    std::vector<TSegment> Segments;
  };

  Boolean Writable() const noexcept { return FState == EState::Open; }
  void Spoil() noexcept {
    FState = EState::Spoilt;
    FFigures.clear();
  }

  // The arc from the end points to the centre: the ellipse of the size (made just large
  // enough when it is too small to reach), turned by the rotation, through both points, its
  // centre on the side the sweep and the arc size choose.
  static void ArcTo(cairo_t* Cr, D2D1_POINT_2F From, const D2D1_ARC_SEGMENT& A) {
    const double X1 = From.x, Y1 = From.y, X2 = A.point.x, Y2 = A.point.y;
    if (X1 == X2 && Y1 == Y2) return;
    double Rx = std::fabs(A.size.width), Ry = std::fabs(A.size.height);
    if (!(Rx > 0) || !(Ry > 0) || !std::isfinite(Rx) || !std::isfinite(Ry)) {
      cairo_line_to(Cr, X2, Y2);
      return;
    }
    // A rotation that is not finite would put cairo in its error state for the rest of the frame.
    const double Phi = std::isfinite(A.rotationAngle) ? A.rotationAngle * M_PI / 180 : 0;
    const double C = std::cos(Phi), S = std::sin(Phi);
    // The mid-point difference in the ellipse's own axes.
    const double Dx = (X1 - X2) / 2, Dy = (Y1 - Y2) / 2;
    const double Px = C * Dx + S * Dy, Py = -S * Dx + C * Dy;
    const double Lambda = Px * Px / (Rx * Rx) + Py * Py / (Ry * Ry);
    if (Lambda > 1) {
      Rx *= std::sqrt(Lambda);
      Ry *= std::sqrt(Lambda);
    }
    const double Num = Rx * Rx * Ry * Ry - Rx * Rx * Py * Py - Ry * Ry * Px * Px;
    const double Den = Rx * Rx * Py * Py + Ry * Ry * Px * Px;
    double K = Den > 0 ? std::sqrt(std::max(0.0, Num / Den)) : 0;
    const Boolean Clockwise = A.sweepDirection == D2D1_SWEEP_DIRECTION_CLOCKWISE;
    if ((A.arcSize == D2D1_ARC_SIZE_LARGE) == Clockwise) K = -K;
    const double Cxp = K * Rx * Py / Ry, Cyp = -K * Ry * Px / Rx;
    const double Cx = C * Cxp - S * Cyp + (X1 + X2) / 2, Cy = S * Cxp + C * Cyp + (Y1 + Y2) / 2;
    const double T1 = std::atan2((Py - Cyp) / Ry, (Px - Cxp) / Rx);
    const double T2 = std::atan2((-Py - Cyp) / Ry, (-Px - Cxp) / Rx);
    cairo_save(Cr);
    cairo_translate(Cr, Cx, Cy);
    cairo_rotate(Cr, Phi);
    cairo_scale(Cr, Rx, Ry);
    // Clockwise on the screen is the way of growing angles with y down.
    if (Clockwise)
      cairo_arc(Cr, 0, 0, 1, T1, T2);
    else
      cairo_arc_negative(Cr, 0, 0, 1, T1, T2);
    cairo_restore(Cr);
    // Land exactly on the end point, whatever the rounding of the angles.
    cairo_line_to(Cr, X2, Y2);
  }

  EState FState = EState::New;
  Boolean FInFigure = false;
  std::vector<TFigure> FFigures;
};

// The pattern that maps the destination rectangle onto the bitmap's source rectangle (the whole
// bitmap when none is given; drawn at its own size when no destination is), with Dst set to the
// destination; nil when either rectangle is empty. The pattern keeps the pixels' surface alive;
// the caller destroys it.
cairo_pattern_t* BitmapPattern(TD2DBitmap& B, const D2D1_RECT_F* SourceRectangle,
                               const D2D1_RECT_F* DestinationRectangle, cairo_filter_t Filter,
                               D2D1_RECT_F& Dst) {
  const D2D1_RECT_F Src =
      SourceRectangle ? *SourceRectangle : D2D1_RECT_F{0, 0, Single(B.Width()), Single(B.Height())};
  Dst = DestinationRectangle ? *DestinationRectangle
                             : D2D1_RECT_F{0, 0, Src.right - Src.left, Src.bottom - Src.top};
  const double SW = Src.right - Src.left, SH = Src.bottom - Src.top;
  const double DW = Dst.right - Dst.left, DH = Dst.bottom - Dst.top;
  if (!(SW > 0) || !(SH > 0) || !(DW > 0) || !(DH > 0)) return nullptr;
  cairo_surface_t* Image =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(B.Pixels()), CAIRO_FORMAT_ARGB32,
                                          Integer(B.Width()), Integer(B.Height()), Integer(B.Width()) * 4);
  cairo_pattern_t* Pattern = cairo_pattern_create_for_surface(Image);
  cairo_surface_destroy(Image);
  // From the destination to the source: user space maps into the bitmap's pixels.
  cairo_matrix_t M;
  cairo_matrix_init_translate(&M, Src.left, Src.top);
  cairo_matrix_scale(&M, SW / DW, SH / DH);
  cairo_matrix_translate(&M, -Dst.left, -Dst.top);
  cairo_pattern_set_matrix(Pattern, &M);
  cairo_pattern_set_filter(Pattern, Filter);
  cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  return Pattern;
}

class TD2DContext final : public TD2DObject, public ID2D1DeviceContext {
 public:
  using TD2DObject::TD2DObject;
  ~TD2DContext() override { EndCairo(); }

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1DeviceContext::IID) return Answer(static_cast<ID2D1DeviceContext*>(this), Obj);
    return Refuse(Obj);
  }

  HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* Surface, const D2D1_BITMAP_PROPERTIES1* Properties,
                                      ID2D1Bitmap1** Bitmap) override {
    if (!Bitmap) return E_INVALIDARG;
    *Bitmap = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    UINT W = 0, H = 0;
    if (!Surface || !Properties || !d3d_detail::SameDevice(Surface, DxgiDevice()) ||
        !d3d_detail::SurfacePixels(Surface, W, H) ||
        Properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM ||
        Properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED ||
        Properties->bitmapOptions != (D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW))
      return E_INVALIDARG;
    auto* B = new TD2DBitmap(DxgiDevice(), Surface);
    B->_AddRef();
    *Bitmap = B;
    return S_OK;
  }

  HRESULT CreateBitmap(D2D1_SIZE_U Size, const void* SrcData, UINT Pitch,
                       const D2D1_BITMAP_PROPERTIES1* Properties, ID2D1Bitmap1** Bitmap) override {
    if (!Bitmap) return E_INVALIDARG;
    *Bitmap = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    if (!Properties || Size.width == 0 || Size.height == 0 || Size.width > 16384 || Size.height > 16384 ||
        Properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM || Properties->bitmapOptions != 0 ||
        (Properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED &&
         Properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_IGNORE) ||
        (SrcData && Pitch < Size.width * 4))
      return E_INVALIDARG;
    const TIntfPtr<TD2DBitmap> B(new TD2DBitmap(DxgiDevice(), Size.width, Size.height));
    if (SrcData)
      for (UINT Y = 0; Y < Size.height; ++Y)
        std::memcpy(B->Pixels() + std::size_t(Y) * Size.width,
                    static_cast<const Byte*>(SrcData) + std::size_t(Y) * Pitch, std::size_t(Size.width) * 4);
    // Alpha ignored: every pixel is drawn opaque, its colour as given.
    if (Properties->pixelFormat.alphaMode == D2D1_ALPHA_MODE_IGNORE)
      for (UINT I = 0; I < Size.width * Size.height; ++I)
        B->Pixels()[I] |= 0xFF000000u;
    return B->QueryInterface(ID2D1Bitmap1::IID, reinterpret_cast<void**>(Bitmap));
  }

  HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* Color, const D2D1_BRUSH_PROPERTIES* Properties,
                                ID2D1SolidColorBrush** Brush) override {
    if (!Brush) return E_INVALIDARG;
    *Brush = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    if (!Color) return E_INVALIDARG;
    auto* B = new TD2DSolidBrush(DxgiDevice(), *Color, Properties ? Properties->opacity : 1.0f);
    B->_AddRef();
    *Brush = B;
    return S_OK;
  }

  HRESULT CreateBitmapBrush(ID2D1Bitmap1* Bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* BitmapBrushProperties,
                            const D2D1_BRUSH_PROPERTIES* BrushProperties, ID2D1BitmapBrush** Brush) override {
    if (!Brush) return E_INVALIDARG;
    *Brush = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    auto* B = dynamic_cast<TD2DBitmap*>(Bitmap);
    if (!B || B->Surface() || B->DxgiDevice() != DxgiDevice() || !BitmapBrushProperties ||
        BitmapBrushProperties->extendModeX != D2D1_EXTEND_MODE_WRAP ||
        BitmapBrushProperties->extendModeY != D2D1_EXTEND_MODE_WRAP ||
        BitmapBrushProperties->interpolationMode != D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR)
      return E_INVALIDARG;
    auto* R = new TD2DBitmapBrush(DxgiDevice(), B, BrushProperties ? BrushProperties->opacity : 1.0f);
    R->_AddRef();
    *Brush = R;
    return S_OK;
  }

  HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* Stops, UINT Count, D2D1_GAMMA Gamma,
                                       D2D1_EXTEND_MODE ExtendMode,
                                       ID2D1GradientStopCollection** Collection) override {
    if (!Collection) return E_INVALIDARG;
    *Collection = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    if (!Stops || Count == 0 || Gamma != D2D1_GAMMA_2_2 || ExtendMode != D2D1_EXTEND_MODE_CLAMP)
      return E_INVALIDARG;
    // A position that is not a number cannot be ordered.
    for (UINT I = 0; I < Count; ++I)
      if (!std::isfinite(Stops[I].position)) return E_INVALIDARG;
    auto* R = new TD2DGradientStops(DxgiDevice(), std::vector<D2D1_GRADIENT_STOP>(Stops, Stops + Count));
    R->_AddRef();
    *Collection = R;
    return S_OK;
  }

  HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* Properties,
                                    const D2D1_BRUSH_PROPERTIES* BrushProperties,
                                    ID2D1GradientStopCollection* Stops,
                                    ID2D1LinearGradientBrush** Brush) override {
    if (!Brush) return E_INVALIDARG;
    *Brush = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    auto* G = dynamic_cast<TD2DGradientStops*>(Stops);
    if (!Properties || !G || G->DxgiDevice() != DxgiDevice()) return E_INVALIDARG;
    auto* R = new TD2DLinearGradientBrush(DxgiDevice(), *Properties, G,
                                          BrushProperties ? BrushProperties->opacity : 1.0f);
    R->_AddRef();
    *Brush = R;
    return S_OK;
  }

  void SetTarget(ID2D1Image* Image) override {
    if (FDrawing) return;
    FTarget = dynamic_cast<TD2DBitmap*>(Image);
  }

  void BeginDraw() override {
    if (FDrawing) return;
    FDrawing = true;
    UINT W = 0, H = 0;
    Cardinal* Pixels = FTarget ? d3d_detail::SurfacePixels(FTarget->Surface(), W, H) : nullptr;
    if (!Pixels || Lost() != S_OK) return;
    FSurface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels), CAIRO_FORMAT_ARGB32,
                                            Integer(W), Integer(H), Integer(W) * 4);
    FCr = cairo_create(FSurface);
    ApplyTransform();
  }

  HRESULT EndDraw(UInt64* Tag1, UInt64* Tag2) override {
    if (Tag1) *Tag1 = 0;
    if (Tag2) *Tag2 = 0;
    if (!FDrawing) return D2DERR_WRONG_STATE;
    FDrawing = false;
    const Boolean Unbalanced = FClips != 0;
    FClips = 0;
    EndCairo();
    if (GLoseAtEndDraw.exchange(false)) {
      d3d_detail::LoseDevice(DxgiDevice(), D2DERR_RECREATE_TARGET);
      return D2DERR_RECREATE_TARGET;
    }
    if (const HRESULT L = Lost(); L != S_OK) return L;
    if (!FTarget) return D2DERR_NOT_INITIALIZED;
    return Unbalanced ? D2DERR_PUSH_POP_UNBALANCED : S_OK;
  }

  void Clear(const D2D1_COLOR_F* Color) override {
    if (!FCr || Lost() != S_OK) return;
    cairo_save(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_SOURCE);
    if (Color)
      cairo_set_source_rgba(FCr, Color->r, Color->g, Color->b, Color->a);
    else
      cairo_set_source_rgba(FCr, 0, 0, 0, 0);
    cairo_paint(FCr);
    cairo_restore(FCr);
  }

  void FillRectangle(const D2D1_RECT_F* Rect, ID2D1Brush* Brush) override {
    if (!Rect || !BeginShape(Brush)) return;
    cairo_rectangle(FCr, Rect->left, Rect->top, Rect->right - Rect->left, Rect->bottom - Rect->top);
    Paint(Brush, false);
  }

  void DrawRectangle(const D2D1_RECT_F* Rect, ID2D1Brush* Brush, Single StrokeWidth,
                     ID2D1StrokeStyle* StrokeStyle) override {
    if (!Rect || !BeginShape(Brush)) return;
    cairo_rectangle(FCr, Rect->left, Rect->top, Rect->right - Rect->left, Rect->bottom - Rect->top);
    Stroke(Brush, StrokeWidth, StrokeStyle);
  }

  void DrawLine(D2D1_POINT_2F Point0, D2D1_POINT_2F Point1, ID2D1Brush* Brush, Single StrokeWidth,
                ID2D1StrokeStyle* StrokeStyle) override {
    if (!BeginShape(Brush) || SegmentOutsideClip(Point0, Point1, std::fabs(StrokeWidth))) return;
    cairo_move_to(FCr, Point0.x, Point0.y);
    cairo_line_to(FCr, Point1.x, Point1.y);
    Stroke(Brush, StrokeWidth, StrokeStyle);
  }

  void FillEllipse(const D2D1_ELLIPSE* Ellipse, ID2D1Brush* Brush) override {
    if (!Ellipse || !BeginShape(Brush) || EllipseOutsideClip(*Ellipse, 0) || !EllipsePath(*Ellipse)) return;
    Paint(Brush, false);
  }

  void DrawBitmap(ID2D1Bitmap1* Bitmap, const D2D1_RECT_F* DestinationRectangle, Single Opacity,
                  D2D1_INTERPOLATION_MODE InterpolationMode, const D2D1_RECT_F* SourceRectangle) override {
    auto* B = dynamic_cast<TD2DBitmap*>(Bitmap);
    if (!FCr || FCollapsed || !B || B->Surface() || B->DxgiDevice() != DxgiDevice() || Lost() != S_OK) return;
    D2D1_RECT_F Dst;
    cairo_pattern_t* Pattern =
        BitmapPattern(*B, SourceRectangle, DestinationRectangle,
                      InterpolationMode == D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR ? CAIRO_FILTER_NEAREST
                                                                                    : CAIRO_FILTER_GOOD,
                      Dst);
    if (!Pattern) return;
    if (OutsideClip(Dst.left, Dst.top, Dst.right, Dst.bottom)) {
      cairo_pattern_destroy(Pattern);
      return;
    }
    cairo_save(FCr);
    cairo_new_path(FCr);
    cairo_set_antialias(
        FCr, FAntialias == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    cairo_rectangle(FCr, Dst.left, Dst.top, Dst.right - Dst.left, Dst.bottom - Dst.top);
    cairo_clip(FCr);
    cairo_set_source(FCr, Pattern);
    cairo_paint_with_alpha(FCr, std::clamp<double>(Opacity, 0, 1));
    cairo_restore(FCr);
    cairo_pattern_destroy(Pattern);
  }

  void DrawEllipse(const D2D1_ELLIPSE* Ellipse, ID2D1Brush* Brush, Single StrokeWidth,
                   ID2D1StrokeStyle* StrokeStyle) override {
    // The outline is one smooth curve: no join reaches out, a square dash cap half a width at most.
    if (!Ellipse || !BeginShape(Brush) || EllipseOutsideClip(*Ellipse, std::fabs(StrokeWidth)) ||
        !EllipsePath(*Ellipse))
      return;
    Stroke(Brush, StrokeWidth, StrokeStyle);
  }

  void FillGeometry(ID2D1Geometry* Geometry, ID2D1Brush* Brush) override {
    const auto* G = dynamic_cast<const TD2DPathGeometry*>(Geometry);
    if (!G || !BeginShape(Brush)) return;
    if (!G->Path(FCr, true)) return;
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
    Paint(Brush, false);
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
  }

  void DrawGeometry(ID2D1Geometry* Geometry, ID2D1Brush* Brush, Single StrokeWidth,
                    ID2D1StrokeStyle* StrokeStyle) override {
    const auto* G = dynamic_cast<const TD2DPathGeometry*>(Geometry);
    if (!G || !BeginShape(Brush)) return;
    if (!G->Path(FCr, false)) return;
    Stroke(Brush, StrokeWidth, StrokeStyle);
  }

  void FillOpacityMask(ID2D1Bitmap1* OpacityMask, ID2D1Brush* Brush, const D2D1_RECT_F* DestinationRectangle,
                       const D2D1_RECT_F* SourceRectangle) override {
    auto* B = dynamic_cast<TD2DBitmap*>(OpacityMask);
    if (!B || B->Surface() || B->DxgiDevice() != DxgiDevice() || !BeginShape(Brush)) return;
    D2D1_RECT_F Dst;
    cairo_pattern_t* Mask = BitmapPattern(*B, SourceRectangle, DestinationRectangle, CAIRO_FILTER_GOOD, Dst);
    if (!Mask) return;
    const TD2DBrushBase* Source = AsBrush(Brush);
    const double Opacity = Source->GroupOpacity();
    cairo_save(FCr);
    cairo_rectangle(FCr, Dst.left, Dst.top, Dst.right - Dst.left, Dst.bottom - Dst.top);
    cairo_clip(FCr);
    if (Opacity < 1) cairo_push_group(FCr);
    Source->SetSource(FCr);
    cairo_mask(FCr, Mask);
    if (Opacity < 1) {
      cairo_pop_group_to_source(FCr);
      cairo_paint_with_alpha(FCr, Opacity);
    }
    cairo_restore(FCr);
    cairo_pattern_destroy(Mask);
  }

  void SetTransform(const D2D1_MATRIX_3X2_F* Transform) override {
    if (!Transform) return;
    FTransform = *Transform;
    ApplyTransform();
  }
  void GetTransform(D2D1_MATRIX_3X2_F* Transform) override {
    if (Transform) *Transform = FTransform;
  }
  void SetAntialiasMode(D2D1_ANTIALIAS_MODE Mode) override {
    if (Mode == D2D1_ANTIALIAS_MODE_PER_PRIMITIVE || Mode == D2D1_ANTIALIAS_MODE_ALIASED) FAntialias = Mode;
  }

  void PushAxisAlignedClip(const D2D1_RECT_F* ClipRect, D2D1_ANTIALIAS_MODE Mode) override {
    if (!FDrawing || !ClipRect) return;
    ++FClips;
    if (!FCr) return;
    cairo_save(FCr);
    if (FCollapsed) {
      // Nothing is inside a collapsed rectangle.
      cairo_rectangle(FCr, 0, 0, 0, 0);
      cairo_clip(FCr);
      return;
    }
    cairo_set_antialias(FCr,
                        Mode == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    cairo_rectangle(FCr, ClipRect->left, ClipRect->top, ClipRect->right - ClipRect->left,
                    ClipRect->bottom - ClipRect->top);
    cairo_clip(FCr);
  }
  void PopAxisAlignedClip() override {
    if (!FDrawing || FClips == 0) return;
    --FClips;
    if (!FCr) return;
    // cairo's restore would bring back the transform of the push too; ours stays.
    cairo_restore(FCr);
    ApplyTransform();
  }

  void DrawText(const char16_t* String, UINT StringLength, IDWriteTextFormat* TextFormat,
                const D2D1_RECT_F* LayoutRect, ID2D1Brush* DefaultFillBrush, D2D1_DRAW_TEXT_OPTIONS Options,
                DWRITE_MEASURING_MODE) override {
    if (!LayoutRect || !FCr || FCollapsed || !AsBrush(DefaultFillBrush) || Lost() != S_OK) return;
    // Clipped to its box, text outside the clip is not even laid out.
    if ((Options & D2D1_DRAW_TEXT_OPTIONS_CLIP) &&
        OutsideClip(LayoutRect->left, LayoutRect->top, LayoutRect->right, LayoutRect->bottom))
      return;
    // A rectangle turned inside out is a box of no size.
    const TIntfPtr<IDWriteTextLayout> L = dwrite_detail::LayoutOf(
        String, StringLength, TextFormat, std::max(0.0f, LayoutRect->right - LayoutRect->left),
        std::max(0.0f, LayoutRect->bottom - LayoutRect->top));
    if (L) DrawTextLayout({LayoutRect->left, LayoutRect->top}, L.Get(), DefaultFillBrush, Options);
  }

  void DrawTextLayout(D2D1_POINT_2F Origin, IDWriteTextLayout* TextLayout, ID2D1Brush* DefaultFillBrush,
                      D2D1_DRAW_TEXT_OPTIONS Options) override {
    double W = 0, H = 0;
    if (!dwrite_detail::BoxOf(TextLayout, W, H) || !BeginShape(DefaultFillBrush)) return;
    if ((Options & D2D1_DRAW_TEXT_OPTIONS_CLIP) &&
        OutsideClip(Origin.x, Origin.y, Origin.x + W, Origin.y + H))
      return;
    const TD2DBrushBase* B = AsBrush(DefaultFillBrush);
    cairo_save(FCr);
    if (Options & D2D1_DRAW_TEXT_OPTIONS_CLIP) {
      cairo_rectangle(FCr, Origin.x, Origin.y, W, H);
      cairo_clip(FCr);
    }
    // Glyph coverage is the text's own antialiasing, whatever the mode for shapes.
    cairo_set_antialias(FCr, CAIRO_ANTIALIAS_DEFAULT);
    const double Opacity = B->GroupOpacity();
    if (Opacity < 1) cairo_push_group(FCr);
    B->SetSource(FCr);
    dwrite_detail::MaskLayout(FCr, TextLayout, Origin.x, Origin.y);
    if (Opacity < 1) {
      cairo_pop_group_to_source(FCr);
      cairo_paint_with_alpha(FCr, Opacity);
    }
    cairo_set_source_rgba(FCr, 0, 0, 0, 0);
    cairo_restore(FCr);
  }

 private:
  void EndCairo() noexcept {
    if (FCr) cairo_destroy(FCr);
    if (FSurface) {
      cairo_surface_flush(FSurface);
      cairo_surface_destroy(FSurface);
    }
    FCr = nullptr;
    FSurface = nullptr;
  }

  // Whether a shape can be drawn now with the brush; sets the antialias mode for it.
  Boolean BeginShape(ID2D1Brush* Brush) {
    if (!FCr || FCollapsed || !AsBrush(Brush) || Lost() != S_OK) return false;
    cairo_new_path(FCr);
    cairo_set_antialias(
        FCr, FAntialias == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    return true;
  }

  // Whether the segment passes the clip grown by Reach (a lone segment has no joins; a square cap
  // reaches half a width along and across it) nowhere: a long line crossing the screen mostly
  // misses a small dirty rectangle although its box meets it, and dashing it costs.
  Boolean SegmentOutsideClip(D2D1_POINT_2F P0, D2D1_POINT_2F P1, double Reach) const {
    double L = 0, T = 0, R = 0, B = 0;
    cairo_clip_extents(FCr, &L, &T, &R, &B);
    L -= Reach + 1;
    T -= Reach + 1;
    R += Reach + 1;
    B += Reach + 1;
    // The part of the segment inside the box, as parameters 0..1 along it.
    const double DX = double(P1.x) - P0.x;
    const double DY = double(P1.y) - P0.y;
    double From = 0, To = 1;
    const auto Cut = [&](double P, double Q) {
      if (P == 0) return Q >= 0;
      const double U = Q / P;
      if (P < 0) {
        if (U > To) return false;
        From = std::max(From, U);
      } else {
        if (U < From) return false;
        To = std::min(To, U);
      }
      return true;
    };
    return !(Cut(-DX, P0.x - L) && Cut(DX, R - P0.x) && Cut(-DY, P0.y - T) && Cut(DY, B - P0.y));
  }

  // Whether the ellipse, grown by Reach, lies wholly outside the clip; its path is not even made
  // then, which is what costs most.
  Boolean EllipseOutsideClip(const D2D1_ELLIPSE& E, double Reach) const {
    const double RX = std::fabs(E.radiusX) + Reach;
    const double RY = std::fabs(E.radiusY) + Reach;
    return OutsideClip(E.point.x - RX, E.point.y - RY, E.point.x + RX, E.point.y + RY);
  }

  // The ellipse as the current path; false (no path) for a radius that is not positive.
  Boolean EllipsePath(const D2D1_ELLIPSE& E) {
    if (!(E.radiusX > 0) || !(E.radiusY > 0)) return false;
    cairo_save(FCr);
    cairo_translate(FCr, E.point.x, E.point.y);
    cairo_scale(FCr, E.radiusX, E.radiusY);
    cairo_arc(FCr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(FCr);
    // The path stays; the scale goes, so the pen is not scaled with it.
    cairo_restore(FCr);
    return true;
  }

  void Stroke(ID2D1Brush* Brush, Single Width, ID2D1StrokeStyle* StrokeStyle) {
    if (!(Width > 0)) {
      cairo_new_path(FCr);
      return;
    }
    const auto* Style = dynamic_cast<const TD2DStrokeStyle*>(StrokeStyle);
    // Outside the clip, the stroke is not even dashed (see Paint for the reach).
    const double Reach = Width / 2 * std::max(Style ? Style->MiterLimit() : 10.0, 2.0);
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    cairo_path_extents(FCr, &X1, &Y1, &X2, &Y2);
    if (OutsideClip(X1 - Reach, Y1 - Reach, X2 + Reach, Y2 + Reach)) {
      cairo_new_path(FCr);
      return;
    }
    cairo_set_line_width(FCr, Width);
    if (Style) {
      Style->Apply(FCr, Width);
    } else {
      cairo_set_line_cap(FCr, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(FCr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(FCr, 10);
      cairo_set_dash(FCr, nullptr, 0, 0);
    }
    Paint(Brush, true);
  }

  // A brush of this context's device, or nil.
  const TD2DBrushBase* AsBrush(ID2D1Brush* Brush) const {
    const auto* B = dynamic_cast<const TD2DBrushBase*>(Brush);
    return B && B->DxgiDevice() == DxgiDevice() ? B : nullptr;
  }

  // Fills or strokes the current path with the brush. An opacity its source cannot carry is
  // applied to the shape as a whole, through a group, so that overlapping parts of one stroke
  // are not darkened twice.
  void Paint(ID2D1Brush* Brush, Boolean StrokeIt) {
    // A stroke reaches no further from its path than half its width times the miter limit (or
    // the corner of a square cap).
    const double Reach =
        StrokeIt ? cairo_get_line_width(FCr) / 2 * std::max(cairo_get_miter_limit(FCr), 2.0) : 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    cairo_path_extents(FCr, &X1, &Y1, &X2, &Y2);
    if (OutsideClip(X1 - Reach, Y1 - Reach, X2 + Reach, Y2 + Reach)) {
      cairo_new_path(FCr);
      return;
    }
    const TD2DBrushBase* B = AsBrush(Brush);
    const double Opacity = B->GroupOpacity();
    if (Opacity < 1) cairo_push_group(FCr);
    B->SetSource(FCr);
    if (StrokeIt)
      cairo_stroke(FCr);
    else
      cairo_fill(FCr);
    if (Opacity < 1) {
      cairo_pop_group_to_source(FCr);
      cairo_paint_with_alpha(FCr, Opacity);
    }
    // The source may point into a bitmap's pixels; it is not kept past the call.
    cairo_set_source_rgba(FCr, 0, 0, 0, 0);
  }

  // Whether the box (in user space) lies wholly outside the clip, so that nothing drawn in it can
  // change a pixel: such draws are skipped before cairo does the work, which is what keeps a frame
  // clipped to a small dirty rectangle cheap. One unit of margin keeps the test on the safe side.
  // A box turned inside out is taken by its two corners.
  Boolean OutsideClip(double X1, double Y1, double X2, double Y2) const {
    double L = 0, T = 0, R = 0, B = 0;
    cairo_clip_extents(FCr, &L, &T, &R, &B);
    return std::max(X1, X2) + 1 <= L || std::min(X1, X2) - 1 >= R || std::max(Y1, Y2) + 1 <= T ||
           std::min(Y1, Y2) - 1 >= B;
  }

  void ApplyTransform() {
    if (!FCr) return;
    cairo_matrix_t M;
    cairo_matrix_init(&M, FTransform._11, FTransform._12, FTransform._21, FTransform._22, FTransform._31,
                      FTransform._32);
    // A transform that cannot be inverted (or is not finite) collapses everything: nothing is
    // drawn while it holds, and cairo is kept out of its error state.
    cairo_matrix_t Inverse = M;
    const Boolean Finite = std::isfinite(M.xx) && std::isfinite(M.yx) && std::isfinite(M.xy) &&
                           std::isfinite(M.yy) && std::isfinite(M.x0) && std::isfinite(M.y0);
    FCollapsed = !Finite || cairo_matrix_invert(&Inverse) != CAIRO_STATUS_SUCCESS;
    if (FCollapsed) cairo_matrix_init_identity(&M);
    cairo_set_matrix(FCr, &M);
  }

  TIntfPtr<TD2DBitmap> FTarget;
  D2D1_MATRIX_3X2_F FTransform;
  D2D1_ANTIALIAS_MODE FAntialias = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
  Integer FClips = 0;
  Boolean FCollapsed = false;
  Boolean FDrawing = false;
  cairo_surface_t* FSurface = nullptr;
  cairo_t* FCr = nullptr;
};

class TD2DDevice final : public TD2DObject, public ID2D1Device {
 public:
  using TD2DObject::TD2DObject;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Resource::IID) return Answer(static_cast<ID2D1Resource*>(this), Obj);
    if (IID == ID2D1Device::IID) return Answer(static_cast<ID2D1Device*>(this), Obj);
    return Refuse(Obj);
  }
  HRESULT CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS Options, ID2D1DeviceContext** Context) override {
    if (!Context) return E_INVALIDARG;
    *Context = nullptr;
    if (const HRESULT L = Lost(); L != S_OK) return L;
    if (Options != D2D1_DEVICE_CONTEXT_OPTIONS_NONE) return E_INVALIDARG;
    auto* C = new TD2DContext(DxgiDevice());
    C->_AddRef();
    *Context = C;
    return S_OK;
  }
};

class TD2DFactory final : public TD2DObject, public ID2D1Factory1 {
 public:
  TD2DFactory() : TD2DObject(nullptr) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID2D1Factory1::IID) return Answer(static_cast<ID2D1Factory1*>(this), Obj);
    return Refuse(Obj);
  }
  HRESULT CreateDevice(IDXGIDevice1* DxgiDevice, ID2D1Device** Device) override {
    if (!Device) return E_INVALIDARG;
    *Device = nullptr;
    const HRESULT State = d3d_detail::DeviceState(DxgiDevice);
    if (State != S_OK) return State;
    auto* D = new TD2DDevice(DxgiDevice);
    D->_AddRef();
    *Device = D;
    return S_OK;
  }

  HRESULT CreatePathGeometry(ID2D1PathGeometry1** PathGeometry) override {
    if (!PathGeometry) return E_INVALIDARG;
    const TIntfPtr<TD2DPathGeometry> G(new TD2DPathGeometry());
    return G->QueryInterface(ID2D1PathGeometry1::IID, reinterpret_cast<void**>(PathGeometry));
  }

  HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES1* Properties, const Single* Dashes,
                            UINT DashesCount, ID2D1StrokeStyle1** StrokeStyle) override {
    if (!StrokeStyle) return E_INVALIDARG;
    *StrokeStyle = nullptr;
    if (!Properties || Dashes || DashesCount != 0 || Properties->startCap != Properties->endCap ||
        Properties->startCap > D2D1_CAP_STYLE_ROUND || Properties->lineJoin > D2D1_LINE_JOIN_MITER_OR_BEVEL ||
        Properties->dashStyle > D2D1_DASH_STYLE_DASH_DOT_DOT ||
        Properties->transformType != D2D1_STROKE_TRANSFORM_TYPE_NORMAL ||
        !std::isfinite(Properties->dashOffset) || !(Properties->miterLimit >= 1))
      return E_INVALIDARG;
    std::vector<double> Pattern;
    switch (Properties->dashStyle) {
      case D2D1_DASH_STYLE_DASH:
        Pattern = {2, 2};
        break;
      case D2D1_DASH_STYLE_DOT:
        Pattern = {0, 2};
        break;
      case D2D1_DASH_STYLE_DASH_DOT:
        Pattern = {2, 2, 0, 2};
        break;
      case D2D1_DASH_STYLE_DASH_DOT_DOT:
        Pattern = {2, 2, 0, 2, 0, 2};
        break;
      default:
        break;
    }
    double Offset = Properties->dashOffset;
    if (!Pattern.empty()) {
      // cairo has one cap for the ends and the dashes alike: the ends stay flat and a square
      // dash cap becomes half a width more dash on either side (the gaps are 2 widths, so they
      // stay open).
      if (Properties->startCap != D2D1_CAP_STYLE_FLAT || Properties->dashCap > D2D1_CAP_STYLE_SQUARE)
        return E_INVALIDARG;
      if (Properties->dashCap == D2D1_CAP_STYLE_SQUARE) {
        for (std::size_t I = 0; I < Pattern.size(); ++I)
          Pattern[I] += I % 2 == 0 ? 1 : -1;
        Offset += 0.5;
      }
    }
    const cairo_line_cap_t Cap = Properties->startCap == D2D1_CAP_STYLE_SQUARE  ? CAIRO_LINE_CAP_SQUARE
                                 : Properties->startCap == D2D1_CAP_STYLE_ROUND ? CAIRO_LINE_CAP_ROUND
                                                                                : CAIRO_LINE_CAP_BUTT;
    const cairo_line_join_t Join = Properties->lineJoin == D2D1_LINE_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                                   : Properties->lineJoin == D2D1_LINE_JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
                                                                                  : CAIRO_LINE_JOIN_MITER;
    auto* R = new TD2DStrokeStyle(Cap, Join, Properties->miterLimit, std::move(Pattern), Offset);
    R->_AddRef();
    *StrokeStyle = R;
    return S_OK;
  }
};

}  // namespace

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE FactoryType, const TGUID& IID, const D2D1_FACTORY_OPTIONS*,
                          void** Factory) {
  if (!Factory) return E_INVALIDARG;
  *Factory = nullptr;
  if (FactoryType != D2D1_FACTORY_TYPE_SINGLE_THREADED) return E_INVALIDARG;
  if (GCreateFactoryFails) return E_FAIL;
  const TIntfPtr<TD2DFactory> F(new TD2DFactory());
  return F->QueryInterface(IID, Factory);
}

void RegisterD2D1Library() {
  RegisterLibrary(u"d2d1.dll", {{"D2D1CreateFactory", reinterpret_cast<FARPROC>(&D2D1CreateFactory)}});
}

namespace D2D1Testing {

void SetCreateFactoryFails(Boolean Fails) {
  GCreateFactoryFails = Fails;
}

void LoseDeviceAtEndDraw(Boolean Lose) {
  GLoseAtEndDraw = Lose;
}

Integer LiveObjects() {
  return GLiveObjects;
}

}  // namespace D2D1Testing
