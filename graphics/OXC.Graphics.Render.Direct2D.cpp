/*
 * Loads Direct2D, Direct3D 11 and DirectWrite at run time and draws 2D primitives, images, paths
 * and text through a Direct2D device context, either abstractly or into a window's swap chain. One
 * process-wide state holds the modules, entry points and factories, and its availability answer
 * decides whether a render is made at all. A window paint runs BeginPaintRect, BeginFrame, the
 * drawing calls, EndDraw with the present, then the copy to the paint DC. Images and paths
 * register with their render, which releases them with its device objects. A lost device is noted
 * at EndDraw and reported once EndPaint has finished.
 */
#include "graphics/OXC.Graphics.Render.Direct2D.h"

#include <algorithm>
#include <cmath>

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

using namespace OXCDirect2DConst;

// The process-wide state of TOXCDirect2D: used on the UI thread only, so it has no lock.
struct TDirect2DState {
  // Untried until TryInitialize settles it; after that only Available lets a render be made, and
  // several failure paths below turn it to Unavailable.
  Byte Availability = TOXCDirect2D::Untried;
  Integer BufferCount = 2;
  // The module handles are held as long as the entry points and factories taken from them, whose
  // code lives in these modules.
  HMODULE D2D1 = nullptr;
  HMODULE D3D11 = nullptr;
  HMODULE DWrite = nullptr;
  TD2D1CreateFactory CreateFactory = nullptr;
  TD3D11CreateDevice CreateDevice = nullptr;
  TDWriteCreateFactory CreateDWriteFactory = nullptr;
  // Made once by TryInitialize and shared by every render. Factory() and DWriteFactory() lend
  // these pointers out without a reference for the caller.
  TIntfPtr<ID2D1Factory1> Factory;
  TIntfPtr<IDWriteFactory> DWriteFactory;
};

// The state is built at the first call, so it does not depend on the order in which other static
// objects are constructed.
TDirect2DState& State() {
  static TDirect2DState S;
  return S;
}

// Nil both when the module did not load and when it does not export the name, so callers need to
// test only the entry point.
template <class T>
T EntryOf(HMODULE Module, const char* Name) {
  return Module ? reinterpret_cast<T>(GetProcAddress(Module, Name)) : nullptr;
}

// The handle is cleared through the reference, so a second call on the same field does nothing.
void FreeModule(HMODULE& Module) {
  if (Module) FreeLibrary(Module);
  Module = nullptr;
}

// Channels over 255; the alpha of Default counts as 255.
D2D1_COLOR_F ColorOf(TAlphaColor Color) {
  // The top byte is alpha, then red, green and blue: 0x80FF0000 gives red 1, green and blue 0, and
  // alpha 128 / 255, about 0.5.
  const Cardinal A = Color == oxAlphaColorDefault ? 255 : Color >> 24;
  return {Single((Color >> 16) & 0xFF) / 255, Single((Color >> 8) & 0xFF) / 255, Single(Color & 0xFF) / 255,
          Single(A) / 255};
}

// The render's origin is taken off here, in coordinates, and not in the transform: with origin
// (10, 20) a left of 15 becomes 5. Source rectangles of images pass (0, 0), since they are in the
// bitmap's own pixels.
D2D1_RECT_F RectOf(const TRect& R, const TPoint& Origin) {
  return {Single(R.Left - Origin.X), Single(R.Top - Origin.Y), Single(R.Right - Origin.X),
          Single(R.Bottom - Origin.Y)};
}

// The test for strokes; fills check the colour alone, as they have no width.
Boolean Visible(TAlphaColor Color, Single Width) {
  return oxAlphaColorIsValid(Color) && Width > 0;
}

// The point of the ellipse in the direction Angle (degrees, clockwise with y down).
D2D1_POINT_2F EllipsePoint(Single CX, Single CY, Single RX, Single RY, Single Angle) {
  const double A = double(Angle) * 3.14159265358979323846 / 180;
  const double S = std::sin(A);
  const double C = std::cos(A);
  // The radius in the true direction Angle is RX * RY / D, not the usual parametric point. With RX
  // 20 and RY 10, angle 0 has D = 10 and radius 20, angle 90 has D = 20 and radius 10, and angle
  // 45 gives about (8.9, 8.9), which does lie at 45 degrees.
  const double D = std::sqrt(double(RX) * RX * S * S + double(RY) * RY * C * C);
  // D is 0 when both radii are 0, and also when a flat ellipse is asked for its flat direction;
  // the point is then the centre instead of a division by zero.
  const double R = D > 0 ? double(RX) * RY / D : 0;
  return {Single(CX + R * C), Single(CY + R * S)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCDirect2D

EOXCDirect2DError::EOXCDirect2DError(HRESULT ACode)
    : Exception(SDirect2DError, {Integer(ACode)}), FCode(ACode) {}

Byte TOXCDirect2D::Availability() noexcept {
  return State().Availability;
}

// The work is done once: later calls return the first answer until Reset or InitializeDirect2D
// makes the state Untried again. A failed check throws to the handler at the end, so a caller sees
// only True or False.
Boolean TOXCDirect2D::TryInitialize() {
  TDirect2DState& S = State();
  if (S.Availability != Untried) return S.Availability == Available;
  try {
    S.D2D1 = LoadLibraryW(u"d2d1.dll");
    S.D3D11 = LoadLibraryW(u"d3d11.dll");
    S.DWrite = LoadLibraryW(u"DWRITE.DLL");
    S.CreateFactory = EntryOf<TD2D1CreateFactory>(S.D2D1, "D2D1CreateFactory");
    // A missing D3D11 entry point does not count against availability here; CreateDevice finds it
    // nil and marks Direct2D unavailable then.
    S.CreateDevice = EntryOf<TD3D11CreateDevice>(S.D3D11, "D3D11CreateDevice");
    S.CreateDWriteFactory = EntryOf<TDWriteCreateFactory>(S.DWrite, "DWriteCreateFactory");
    if (S.CreateDWriteFactory) {
      IUnknown* F = nullptr;
      D2DCheck(S.CreateDWriteFactory(DWRITE_FACTORY_TYPE_SHARED, IDWriteFactory::IID, &F));
      // Adopt takes over the reference the factory call returned. When the cast yields nil there
      // is nothing to adopt, so the raw pointer is released by hand on the next line.
      S.DWriteFactory = Adopt(dynamic_cast<IDWriteFactory*>(F));
      if (!S.DWriteFactory && F) F->_Release();
    }
    if (S.CreateFactory) {
      void* F = nullptr;
      const D2D1_FACTORY_OPTIONS Options;
      // A single-threaded factory does no locking of its own, so it and everything made from it
      // must stay on one thread, like the state that holds it.
      D2DCheck(S.CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, ID2D1Factory1::IID, &Options, &F));
      S.Factory = Adopt(static_cast<ID2D1Factory1*>(F));
    }
    // Both factories are needed, because text goes through DirectWrite and everything else through
    // Direct2D.
    S.Availability = S.Factory && S.DWriteFactory ? Available : Unavailable;
  } catch (...) {
    S.Availability = Unavailable;
  }
  return S.Availability == Available;
}

// Builds the chain Direct3D device, DXGI device, Direct2D device, device context, then the render
// over all of them. Render is nil on every False return, so the caller can test either. Each raw
// pointer is adopted as soon as it is received, so an early return releases what was made before
// it.
Boolean TOXCDirect2D::TryCreateHwndRender(HWND Wnd, TOwned<TOXC2DRender>& Render, TNotifyEvent OnDeviceLost) {
  Render.reset();
  try {
    if (!TryInitialize()) return false;
    TIntfPtr<ID3D11Device> Device;
    TIntfPtr<ID3D11DeviceContext> DeviceContext;
    if (!CreateDevice(Device, DeviceContext)) return false;
    const TIntfPtr<IDXGIDevice1> Dxgi = Ask<IDXGIDevice1>(Device.Get());
    if (!Dxgi) return false;
    ID2D1Device* D = nullptr;
    if (oxFailed(Factory()->CreateDevice(Dxgi.Get(), &D))) return false;
    const TIntfPtr<ID2D1Device> D2DDevice = Adopt(D);
    ID2D1DeviceContext* C = nullptr;
    if (oxFailed(D2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &C))) return false;
    const TIntfPtr<ID2D1DeviceContext> Context = Adopt(C);
    auto Made =
        MakeOwned<TOXCDirect2DHwndBasedRender>(Dxgi, Device, DeviceContext, Context, std::move(OnDeviceLost));
    // The swap chain is made here and its failures throw. Render is assigned only afterwards, so
    // the caller never gets a render without a window.
    Made->SetWndHandle(Wnd);
    Render = std::move(Made);
    return true;
  } catch (...) {
    // The render made so far goes with the unwinding; the caller falls back without a word.
    return false;
  }
}

Integer TOXCDirect2D::BufferCount() noexcept {
  return State().BufferCount;
}

// The value is held between 2 and 8: 1 becomes 2 and 12 becomes 8. The window render reads buffers
// 0 and 1 of its swap chain, so fewer than two would not do. SetWndHandle reads the count when it
// makes a swap chain, so a change does not reach existing ones.
void TOXCDirect2D::SetBufferCount(Integer Value) noexcept {
  State().BufferCount = std::clamp(Value, 2, 8);
}

// Both results are nil unless the call produced them. Without an entry point the result stays
// DXGI_ERROR_UNSUPPORTED, which makes Direct2D unavailable from then on; other failures return
// False and leave the availability alone, so a later attempt may succeed.
Boolean TOXCDirect2D::CreateDevice(TIntfPtr<ID3D11Device>& Device, TIntfPtr<ID3D11DeviceContext>& Context) {
  Device = nullptr;
  Context = nullptr;
  HRESULT Result = DXGI_ERROR_UNSUPPORTED;
  if (TD3D11CreateDevice Create = State().CreateDevice) {
    static const D3D_FEATURE_LEVEL Levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1};
    // The list names level 11_1, which a runtime that does not know it rejects as an invalid
    // argument. When the version check fails, nil and 0 are passed and the runtime uses its
    // default levels.
    const Boolean Listed = oxCheckWindowsVersion(6, 2, -1);
    ID3D11Device* D = nullptr;
    ID3D11DeviceContext* C = nullptr;
    // BGRA support is required for Direct2D to work on the device. The single-threaded flag drops
    // Direct3D's locking, so the device and its context must be used from one thread.
    Result = Create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                    D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_SINGLETHREADED,
                    Listed ? Levels : nullptr, Listed ? 2 : 0, D3D11_SDK_VERSION, &D, nullptr, &C);
    Device = Adopt(D);
    Context = Adopt(C);
  }
  IsUnsupported(Result);
  return oxSucceeded(Result);
}

// Not a plain test: a match also turns Direct2D off for the process, so TryInitialize answers
// False afterwards.
Boolean TOXCDirect2D::IsUnsupported(HRESULT Value) {
  if (Value != DXGI_ERROR_UNSUPPORTED) return false;
  State().Availability = Unavailable;
  return true;
}

// IsUnsupported stands first so that its side effect happens. The other three codes leave the
// availability as it is, so a new render can be made after a removed or reset device.
Boolean TOXCDirect2D::IsDeviceLost(HRESULT Value) {
  return IsUnsupported(Value) || Value == DXGI_ERROR_DEVICE_REMOVED || Value == DXGI_ERROR_DEVICE_RESET ||
         Value == D2DERR_RECREATE_TARGET;
}

// Only an access violation or lack of memory counts as handled, and it turns Direct2D off for the
// process. For any other exception the answer is False and the caller is expected to let it pass
// on.
Boolean TOXCDirect2D::HandleException(const Exception& E) {
  if (!dynamic_cast<const EAccessViolation*>(&E) && !dynamic_cast<const EOutOfMemory*>(&E)) return false;
  State().Availability = Unavailable;
  return true;
}

void TOXCDirect2D::D2DCheck(HRESULT Value) {
  if (oxFailed(Value)) throw EOXCDirect2DError(Value);
}

ID2D1Factory1* TOXCDirect2D::Factory() noexcept {
  return State().Factory.Get();
}

IDWriteFactory* TOXCDirect2D::DWriteFactory() noexcept {
  return State().DWriteFactory.Get();
}

// Wine and systems that fail the 6.2 check are marked Unavailable, so TryInitialize returns at
// once there without loading a module. Elsewhere the loading waits for the first render.
void InitializeDirect2D() {
  TDirect2DState& S = State();
  S.Availability =
      oxIsWine() || !oxCheckWindowsVersion(6, 2, -1) ? TOXCDirect2D::Unavailable : TOXCDirect2D::Untried;
  TOXCDirect2D::SetBufferCount(2);
}

// The availability goes first, so a later TryInitialize does not load anything again. The Direct2D
// factory is released before d2d1.dll is freed, since its release runs code in that module;
// objects made from it must be gone by then too.
void FinalizeDirect2D() {
  TDirect2DState& S = State();
  S.Availability = TOXCDirect2D::Unavailable;
  S.Factory = nullptr;
  S.DWriteFactory = nullptr;
  S.CreateFactory = nullptr;
  S.CreateDevice = nullptr;
  FreeModule(S.D2D1);
  FreeModule(S.D3D11);
}

// Puts the state back to its initial values, so the next TryInitialize loads everything afresh. It
// sets Untried whatever the platform, without the checks InitializeDirect2D makes.
void Direct2DTesting::Reset() {
  TDirect2DState& S = State();
  S.Factory = nullptr;
  S.DWriteFactory = nullptr;
  S.CreateFactory = nullptr;
  S.CreateDevice = nullptr;
  S.CreateDWriteFactory = nullptr;
  FreeModule(S.D2D1);
  FreeModule(S.D3D11);
  FreeModule(S.DWrite);
  S.Availability = TOXCDirect2D::Untried;
  S.BufferCount = 2;
}

// ---------------------------------------------------------------------------------------------
// Resources

TOXCDirect2DRenderImage::TOXCDirect2DRenderImage(TOXCDirect2DAbstractRender* AOwner,
                                                 const TOXCPixel32* Pixels, Integer AWidth, Integer AHeight,
                                                 Boolean AIgnoreAlpha)
    : TOXC2DRenderImage(AOwner, AWidth, AHeight) {
  // The bitmap belongs to the owner's device context, so an image can be made only while the
  // render still has one.
  ID2D1DeviceContext* Context = AOwner->DeviceContext();
  if (!Context) throw EOXCDirect2DError(D2DERR_NOT_INITIALIZED);
  D2D1_BITMAP_PROPERTIES1 Properties;
  Properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM,
                            AIgnoreAlpha ? D2D1_ALPHA_MODE_IGNORE : D2D1_ALPHA_MODE_PREMULTIPLIED};
  ID2D1Bitmap1* B = nullptr;
  // Negative sizes count as 0. The pitch is 4 bytes a pixel with no padding between rows, so a
  // width of 10 means rows of 40 bytes.
  TOXCDirect2D::D2DCheck(Context->CreateBitmap({UINT(std::max(AWidth, 0)), UINT(std::max(AHeight, 0))},
                                               Pixels, UINT(std::max(AWidth, 0)) * 4, &Properties, &B));
  FBitmap = Adopt(B);
  // Registered last: when the bitmap cannot be made the constructor throws, no destructor runs,
  // and the render's list must not hold the dead object.
  AOwner->AddResource(this);
}

TOXCDirect2DRenderImage::~TOXCDirect2DRenderImage() {
  // After Release the owner is nil, and a render that is already gone is not touched.
  if (Owner()) static_cast<TOXCDirect2DAbstractRender*>(Owner())->RemoveResource(this);
}

void TOXCDirect2DRenderImage::Release() {
  FBitmap = nullptr;
  // Released by its caller, it leaves the list at once: the render would not see it go later.
  if (Owner()) static_cast<TOXCDirect2DAbstractRender*>(Owner())->RemoveResource(this);
  inherited::Release();
}

// The geometry comes from the factory and not from the device context, and its sink is open from
// the start, so items can be added at once. As with images, registration is the last step because
// the steps before it can throw.
TOXCDirect2DRenderPath::TOXCDirect2DRenderPath(TOXCDirect2DAbstractRender* AOwner)
    : TOXC2DRenderPath(AOwner) {
  ID2D1Factory1* Factory = TOXCDirect2D::Factory();
  if (!Factory) throw EOXCDirect2DError(D2DERR_NOT_INITIALIZED);
  ID2D1PathGeometry1* G = nullptr;
  TOXCDirect2D::D2DCheck(Factory->CreatePathGeometry(&G));
  FGeometry = Adopt(G);
  ID2D1GeometrySink* S = nullptr;
  TOXCDirect2D::D2DCheck(FGeometry->Open(&S));
  FSink = Adopt(S);
  AOwner->AddResource(this);
}

TOXCDirect2DRenderPath::~TOXCDirect2DRenderPath() {
  // The sink is closed while the geometry it writes to is still held.
  CloseSink();
  if (Owner()) static_cast<TOXCDirect2DAbstractRender*>(Owner())->RemoveResource(this);
}

void TOXCDirect2DRenderPath::Release() {
  CloseSink();
  FGeometry = nullptr;
  if (Owner()) static_cast<TOXCDirect2DAbstractRender*>(Owner())->RemoveResource(this);
  inherited::Release();
}

// May be called repeatedly: with the sink gone it returns at once. A geometry can be filled only
// once, so after this the Add and Figure methods do nothing.
void TOXCDirect2DRenderPath::CloseSink() {
  if (!FSink) return;
  // A figure left open would spoil the sink: it ends open, as FigureStart would end it.
  if (FFigureOpen) FSink->EndFigure(D2D1_FIGURE_END_OPEN);
  FFigureOpen = false;
  FSink->Close();
  FSink = nullptr;
}

// Figures are begun lazily, at the first item. In an open figure the call does nothing, and the
// point passed is not used.
void TOXCDirect2DRenderPath::BeginAt(Single X, Single Y) {
  if (FFigureOpen) return;
  FSink->BeginFigure({X, Y}, D2D1_FIGURE_BEGIN_FILLED);
  FFigureOpen = true;
}

void TOXCDirect2DRenderPath::AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY,
                                    Single StartAngle, Single SweepAngle) {
  if (!FSink) return;
  const D2D1_POINT_2F Start = EllipsePoint(CenterX, CenterY, RadiusX, RadiusY, StartAngle);
  BeginAt(Start.x, Start.y);
  // The segment is given by its end point, and the two flags choose among the arcs of that ellipse
  // which fit. Centre (0, 0), radii 10, start 0 and sweep 270 begin at (10, 0) and end at (0,
  // -10), clockwise and large; a sweep of -90 has the same ends but is counter-clockwise and
  // small.
  D2D1_ARC_SEGMENT Arc;
  Arc.point = EllipsePoint(CenterX, CenterY, RadiusX, RadiusY, StartAngle + SweepAngle);
  Arc.size = {RadiusX, RadiusY};
  Arc.rotationAngle = 0;
  Arc.sweepDirection =
      SweepAngle > 0 ? D2D1_SWEEP_DIRECTION_CLOCKWISE : D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE;
  Arc.arcSize = std::fabs(SweepAngle) > 180 ? D2D1_ARC_SIZE_LARGE : D2D1_ARC_SIZE_SMALL;
  FSink->AddArc(&Arc);
}

void TOXCDirect2DRenderPath::AddLine(Single X1, Single Y1, Single X2, Single Y2) {
  if (!FSink) return;
  BeginAt(X1, Y1);
  // In an open figure this joins its last point to the new line; in a figure just begun it has no
  // length. After a line to (10, 0), adding (10, 5) to (20, 5) also draws the piece from (10, 0)
  // to (10, 5).
  FSink->AddLine({X1, Y1});
  FSink->AddLine({X2, Y2});
}

void TOXCDirect2DRenderPath::FigureClose() {
  if (!FSink || !FFigureOpen) return;
  // A closed end makes Direct2D add the edge back to the first point, with a join there instead of
  // two caps.
  FSink->EndFigure(D2D1_FIGURE_END_CLOSED);
  FFigureOpen = false;
}

void TOXCDirect2DRenderPath::FigureStart() {
  if (!FSink || !FFigureOpen) return;
  // An open end draws no closing edge when stroked. The next figure begins only when an item is
  // added, so calling this twice leaves no empty figure.
  FSink->EndFigure(D2D1_FIGURE_END_OPEN);
  FFigureOpen = false;
}

// Asking for the geometry freezes the path, because Direct2D cannot draw it while its sink is
// open. All items must therefore be added before the first draw.
ID2D1PathGeometry1* TOXCDirect2DRenderPath::Geometry() {
  CloseSink();
  return FGeometry.Get();
}

// ---------------------------------------------------------------------------------------------
// The abstract render

TOXCDirect2DAbstractRender::TOXCDirect2DAbstractRender(TIntfPtr<ID2D1DeviceContext> AContext,
                                                       TNotifyEvent AOnDeviceLost)
    : FOnDeviceLost(std::move(AOnDeviceLost)), FContext(std::move(AContext)) {
  FResources.reserve(ResourceListCapacity);
  FHatchBrushes = MakeOwned<TOXCValueCacheManager<UInt64, TIntfPtr<ID2D1BitmapBrush>>>(BrushCacheCapacity);
  FSolidBrushes =
      MakeOwned<TOXCValueCacheManager<TAlphaColor, TIntfPtr<ID2D1SolidColorBrush>>>(BrushCacheCapacity);
}

TOXCDirect2DAbstractRender::~TOXCDirect2DAbstractRender() {
  // The qualified name says plainly that this class's version runs here: the derived part is
  // already destroyed.
  TOXCDirect2DAbstractRender::ReleaseDeviceResources();
}

// Two 24-bit colours and a 16-bit size fill the 64 bits: 0x112233, 0x445566 and size 8 give
// 0x1122334455660008. Alpha is left out because the cells are painted opaque, so colours that
// differ only in alpha share one brush.
UInt64 TOXCDirect2DAbstractRender::HatchKey(TAlphaColor Color1, TAlphaColor Color2, Integer Size) noexcept {
  return (UInt64(Color1 & 0xFFFFFF) << 40) | (UInt64(Color2 & 0xFFFFFF) << 16) | UInt64(Size & 0xFFFF);
}

void TOXCDirect2DAbstractRender::AddResource(TOXC2DRenderResource* Resource) {
  FResources.push_back(Resource);
}

// A resource that is not in the list is not an error: ReleaseDeviceResources takes each one out
// before it calls Release, which then looks for it in vain.
void TOXCDirect2DAbstractRender::RemoveResource(TOXC2DRenderResource* Resource) noexcept {
  // Resources are mostly freed newest first: the search starts at the end.
  for (auto I = FResources.size(); I-- > 0;)
    if (FResources[I] == Resource) {
      FResources.erase(FResources.begin() + std::ptrdiff_t(I));
      return;
    }
}

UnicodeString TOXCDirect2DAbstractRender::GetDisplayName() const {
  return SDisplayName;
}

UnicodeString TOXCDirect2DAbstractRender::GetShortName() const {
  return SShortName;
}

Boolean TOXCDirect2DAbstractRender::IntersectClipRect(const TRect& R, Pointer& Data) {
  // Data carries the depth before this clip and not a pointer to anything, so there is nothing to
  // free. The first clip stores 0, the second 1.
  Data = reinterpret_cast<Pointer>(intptr_t(FClipDepth));
  if (FContext) {
    const D2D1_RECT_F Clip = RectOf(R, Origin());
    FContext->PushAxisAlignedClip(&Clip, D2D1_ANTIALIAS_MODE_ALIASED);
  }
  // Counted even without a context, so that pairs of calls stay balanced whether or not Direct2D
  // got the clip.
  ++FClipDepth;
  return true;
}

// Pops down to the depth saved in Data, so restoring an outer clip also removes inner ones still
// in place: at depth 3 with Data 1, two are popped. Nil means depth 0 and removes them all.
void TOXCDirect2DAbstractRender::RestoreClipRegion(Pointer Data) {
  const Integer Depth = Integer(reinterpret_cast<intptr_t>(Data));
  while (FClipDepth > Depth) {
    if (FContext) FContext->PopAxisAlignedClip();
    --FClipDepth;
  }
}

// The constant answer means callers do not skip drawing; what lies outside is left to the clip.
Boolean TOXCDirect2DAbstractRender::IsVisible(const TRect&) {
  return true;
}

// The pointer is borrowed from the cache, so callers use it at once and neither release nor keep
// it. It is nil when the brush cannot be made, and the drawing methods then draw nothing. The
// context must not be nil.
ID2D1Brush* TOXCDirect2DAbstractRender::SolidBrush(TAlphaColor Color) {
  TIntfPtr<ID2D1SolidColorBrush> Brush;
  if (FSolidBrushes->Get(Color, Brush)) return Brush.Get();
  const D2D1_COLOR_F C = ColorOf(Color);
  ID2D1SolidColorBrush* B = nullptr;
  if (oxFailed(FContext->CreateSolidColorBrush(&C, nullptr, &B)) || !B) return nullptr;
  Brush = Adopt(B);
  FSolidBrushes->Add(Color, Brush);
  return Brush.Get();
}

ID2D1StrokeStyle* TOXCDirect2DAbstractRender::StrokeStyle(TOXC2DRenderStrokeStyle Style) {
  // Nil is Direct2D's own plain solid stroke, so no object is made for it.
  if (Style == ssSolid) return nullptr;
  // Made on first use and kept in the slot of its style. When creation fails the slot stays empty:
  // the stroke is drawn solid and the next call tries again.
  TIntfPtr<ID2D1StrokeStyle1>& Slot = FStrokeStyles[std::size_t(Style)];
  if (!Slot && TOXCDirect2D::Factory()) {
    D2D1_STROKE_STYLE_PROPERTIES1 P;
    P.startCap = D2D1_CAP_STYLE_FLAT;
    P.endCap = D2D1_CAP_STYLE_FLAT;
    P.dashCap = D2D1_CAP_STYLE_SQUARE;
    P.lineJoin = D2D1_LINE_JOIN_MITER;
    P.miterLimit = 10;
    // Indexed by the stroke style's numeric value, so the order here must follow the enumeration.
    static const D2D1_DASH_STYLE Dashes[] = {D2D1_DASH_STYLE_SOLID, D2D1_DASH_STYLE_DASH, D2D1_DASH_STYLE_DOT,
                                             D2D1_DASH_STYLE_DASH_DOT, D2D1_DASH_STYLE_DASH_DOT_DOT};
    P.dashStyle = Dashes[std::size_t(Style)];
    P.dashOffset = 0;
    P.transformType = D2D1_STROKE_TRANSFORM_TYPE_NORMAL;
    ID2D1StrokeStyle1* S = nullptr;
    if (oxSucceeded(TOXCDirect2D::Factory()->CreateStrokeStyle(&P, nullptr, 0, &S))) Slot = Adopt(S);
  }
  return Slot.Get();
}

// The matrix without the origin, which the drawing methods take off their coordinates themselves.
// Methods that set another matrix call this at the end, so that the context again agrees with
// FTransform.
void TOXCDirect2DAbstractRender::SendTransform() {
  if (!FContext) return;
  const D2D1_MATRIX_3X2_F M{FTransform[0], FTransform[1], FTransform[2],
                            FTransform[3], FTransform[4], FTransform[5]};
  FContext->SetTransform(&M);
}

void TOXCDirect2DAbstractRender::SendTransformWithOrigin() {
  if (!FContext) return;
  const Single X = Single(-Origin().X);
  const Single Y = Single(-Origin().Y);
  const Single* T = FTransform;
  // The translation by minus the origin comes first, then the world transform. With origin (10,
  // 20) and a scale of 2 the offsets become -20 and -40, so the point (15, 25) lands at (10, 10),
  // just as (15 - 10) * 2 and (25 - 20) * 2 would give.
  const D2D1_MATRIX_3X2_F M{T[0], T[1], T[2], T[3], X * T[0] + Y * T[2] + T[4], X * T[1] + Y * T[3] + T[5]};
  FContext->SetTransform(&M);
}

// A geometry for one drawing call, with the origin already taken off, so it is drawn under the
// plain transform. Nil for no points or when Direct2D cannot make it, and the callers then draw
// nothing.
TIntfPtr<ID2D1PathGeometry1> TOXCDirect2DAbstractRender::PolygonGeometry(const TPoint* Points, Integer Count,
                                                                         Boolean Closed) {
  ID2D1Factory1* Factory = TOXCDirect2D::Factory();
  if (!Factory || Count <= 0) return nullptr;
  ID2D1PathGeometry1* G = nullptr;
  if (oxFailed(Factory->CreatePathGeometry(&G))) return nullptr;
  TIntfPtr<ID2D1PathGeometry1> Geometry = Adopt(G);
  ID2D1GeometrySink* S = nullptr;
  if (oxFailed(Geometry->Open(&S))) return nullptr;
  const TIntfPtr<ID2D1GeometrySink> Sink = Adopt(S);
  // The origin moves the points here, as a translation ahead of the transform would.
  const Single OX = Single(Origin().X);
  const Single OY = Single(Origin().Y);
  std::vector<D2D1_POINT_2F> P(static_cast<std::size_t>(Count));
  for (Integer I = 0; I < Count; ++I)
    P[std::size_t(I)] = {Single(Points[I].X) - OX, Single(Points[I].Y) - OY};
  // The first point begins the figure and the others are its lines. An open polyline is hollow, so
  // it has no interior to fill.
  Sink->BeginFigure(P[0], Closed ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
  if (Count > 1) Sink->AddLines(P.data() + 1, UINT(Count - 1));
  Sink->EndFigure(Closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
  Sink->Close();
  return Geometry;
}

void TOXCDirect2DAbstractRender::DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                             Single Width, TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !Visible(Color, Width)) return;
  // Corners become a centre and radii: X from 10 to 30 gives centre 20 and radius 10. The origin
  // moves only the centre, as the radii are differences.
  const D2D1_ELLIPSE E{
      {(X1 + X2) / 2 - Origin().X, (Y1 + Y2) / 2 - Origin().Y}, (X2 - X1) / 2, (Y2 - Y1) / 2};
  if (ID2D1Brush* Brush = SolidBrush(Color)) FContext->DrawEllipse(&E, Brush, Width, StrokeStyle(Style));
}

void TOXCDirect2DAbstractRender::FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
  if (!FContext || !oxAlphaColorIsValid(Color)) return;
  const D2D1_ELLIPSE E{
      {(X1 + X2) / 2 - Origin().X, (Y1 + Y2) / 2 - Origin().Y}, (X2 - X1) / 2, (Y2 - Y1) / 2};
  if (ID2D1Brush* Brush = SolidBrush(Color)) FContext->FillEllipse(&E, Brush);
}

void TOXCDirect2DAbstractRender::DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                          Single Width, TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !Visible(Color, Width)) return;
  const Single OX = Single(Origin().X);
  const Single OY = Single(Origin().Y);
  if (ID2D1Brush* Brush = SolidBrush(Color))
    FContext->DrawLine({X1 - OX, Y1 - OY}, {X2 - OX, Y2 - OY}, Brush, Width, StrokeStyle(Style));
}

void TOXCDirect2DAbstractRender::DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color,
                                           Single Width, TOXC2DRenderStrokeStyle Style) {
  // Points is tested together with Count because PolygonGeometry checks only the count before it
  // reads them.
  if (!FContext || !Visible(Color, Width) || Count <= 0 || !Points) return;
  ID2D1Brush* Brush = SolidBrush(Color);
  const TIntfPtr<ID2D1PathGeometry1> Geometry = PolygonGeometry(Points, Count, false);
  if (Brush && Geometry) FContext->DrawGeometry(Geometry.Get(), Brush, Width, StrokeStyle(Style));
}

TOwned<TOXC2DRenderImage> TOXCDirect2DAbstractRender::CreateImage(TOXCPixel32* Colors, Integer Width,
                                                                  Integer Height, TAlphaFormat AlphaFormat,
                                                                  TOXC2DRenderSourceUsage Usage) {
  std::unique_ptr<TOXCPixel32[]> Premultiplied;
  const TOXCPixel32* Pixels = Colors;
  // Direct2D blends premultiplied pixels, so straight alpha is multiplied into a copy and the
  // caller's buffer stays unchanged. The copy is needed only until the bitmap is made. Other
  // formats are handed over as they are, with afIgnored making the bitmap disregard its alpha.
  if (AlphaFormat == afDefined && Colors && Width > 0 && Height > 0) {
    Premultiplied = TOXCColors::ClonePixels(Colors, Width, Height);
    TOXCColors::Premultiply(Premultiplied.get(), Width * Height);
    Pixels = Premultiplied.get();
  }
  auto Image = MakeOwned<TOXCDirect2DRenderImage>(this, Pixels, Width, Height, AlphaFormat == afIgnored);
  // The bitmap holds its own copy: only a buffer given over is kept, to be freed with the image.
  if (Usage == suOwned) Image->KeepPixels(Colors, suOwned);
  return Image;
}

void TOXCDirect2DAbstractRender::DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect,
                                           const TRect& SourceRect, Byte Alpha) {
  if (!FContext || !IsValidResource(Image)) return;
  // The cast relies on the image having been made by a render of this kind. A released image has
  // no bitmap and is passed over by the next test.
  ID2D1Bitmap1* Bitmap = static_cast<TOXCDirect2DRenderImage*>(Image)->Bitmap();
  if (!Bitmap) return;
  const D2D1_RECT_F Target = RectOf(TargetRect, Origin());
  const D2D1_RECT_F Source = RectOf(SourceRect, TPoint(0, 0));
  // Alpha 255 draws the image as it is and 51 at a fifth of its opacity. Default smoothing counts
  // as off, so only an explicit True filters a scaled image.
  FContext->DrawBitmap(Bitmap, &Target, Single(Alpha) / 255,
                       FImageSmoothing == TOXCBoolean::True ? D2D1_INTERPOLATION_MODE_ANISOTROPIC
                                                            : D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                       &Source);
}

void TOXCDirect2DAbstractRender::DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect,
                                                     const TRect& SourceRect,
                                                     TOXC2DRenderImageAttributes* Attributes) {
  if (!FContext || !IsValidResource(Image)) return;
  // Without usable attributes the image is drawn opaque; with attributes but no valid tint only
  // their alpha applies. Only a real tint goes through the mask below.
  if (!IsValidResource(Attributes)) return DrawImage(Image, TargetRect, SourceRect, 255);
  const TAlphaColor Tint = Attributes->TintColor();
  if (!oxAlphaColorIsValid(Tint)) return DrawImage(Image, TargetRect, SourceRect, Attributes->Alpha());
  ID2D1Bitmap1* Bitmap = static_cast<TOXCDirect2DRenderImage*>(Image)->Bitmap();
  if (!Bitmap) return;
  // The two alphas multiply on a scale of 255: a tint alpha of 51 with an attribute alpha of 100
  // gives 20.
  const Cardinal A = Cardinal(oxMulDiv(Integer(Tint >> 24), Attributes->Alpha(), 255));
  ID2D1Brush* Brush = SolidBrush((A << 24) | (Tint & 0xFFFFFF));
  if (!Brush) return;
  const D2D1_RECT_F Target = RectOf(TargetRect, Origin());
  const D2D1_RECT_F Source = RectOf(SourceRect, TPoint(0, 0));
  // The brush colour is painted through the bitmap's alpha, and the bitmap's own colours are not
  // used. Direct2D accepts this call only in aliased mode, which BeginFrame sets.
  FContext->FillOpacityMask(Bitmap, Brush, &Target, &Source);
}

void TOXCDirect2DAbstractRender::DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                               Single Width, TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !Visible(Color, Width)) return;
  const D2D1_RECT_F R{X1 - Origin().X, Y1 - Origin().Y, X2 - Origin().X, Y2 - Origin().Y};
  if (ID2D1Brush* Brush = SolidBrush(Color)) FContext->DrawRectangle(&R, Brush, Width, StrokeStyle(Style));
}

void TOXCDirect2DAbstractRender::FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2,
                                                    Integer Size) {
  if (!FContext || Size <= 0 || R.IsEmpty()) return;
  const UInt64 Key = HatchKey(Color1, Color2, Size);
  TIntfPtr<ID2D1BitmapBrush> Brush;
  if (!FHatchBrushes->Get(Key, Brush)) {
    // Cells (0, 0) and (Size, Size) of Color2, the other two of Color1, all opaque.
    const Integer Side = 2 * Size;
    // One tile of 2 by 2 cells, which the wrapping brush repeats: size 8 makes a 16 by 16 bitmap.
    std::vector<TOXCPixel32> Cells(static_cast<std::size_t>(Side) * static_cast<std::size_t>(Side));
    const auto Opaque = [](TAlphaColor C) {
      // Blue comes first in memory, to match the bitmap's B8G8R8A8 format. With alpha 255 the
      // straight and premultiplied values are the same.
      return TOXCPixel32{Byte(C & 0xFF), Byte((C >> 8) & 0xFF), Byte((C >> 16) & 0xFF), 255};
    };
    const TOXCPixel32 P1 = Opaque(Color1);
    const TOXCPixel32 P2 = Opaque(Color2);
    for (Integer Y = 0; Y < Side; ++Y)
      for (Integer X = 0; X < Side; ++X)
        Cells[std::size_t(Y) * std::size_t(Side) + std::size_t(X)] = (X < Size) == (Y < Size) ? P2 : P1;
    D2D1_BITMAP_PROPERTIES1 Properties;
    Properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    ID2D1Bitmap1* B = nullptr;
    if (oxFailed(
            FContext->CreateBitmap({UINT(Side), UINT(Side)}, Cells.data(), UINT(Side) * 4, &Properties, &B)))
      return;
    const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
    const D2D1_BITMAP_BRUSH_PROPERTIES BrushProperties{D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                                       D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR};
    ID2D1BitmapBrush* BB = nullptr;
    if (oxFailed(FContext->CreateBitmapBrush(Bitmap.Get(), &BrushProperties, nullptr, &BB))) return;
    Brush = Adopt(BB);
    FHatchBrushes->Add(Key, Brush);
  }
  // Brush space is user space: the pattern starts at R's top-left by drawing from there.
  const Single X = Single(R.Left - Origin().X);
  const Single Y = Single(R.Top - Origin().Y);
  const Single* T = FTransform;
  const D2D1_MATRIX_3X2_F M{T[0], T[1], T[2], T[3], X * T[0] + Y * T[2] + T[4], X * T[1] + Y * T[3] + T[5]};
  // Drawing from (0, 0) under a moved matrix lets one cached brush serve rectangles anywhere.
  // SendTransform must follow the fill, or later drawing would be shifted by R's corner.
  FContext->SetTransform(&M);
  const D2D1_RECT_F Area{0, 0, Single(R.Width()), Single(R.Height())};
  FContext->FillRectangle(&Area, Brush.Get());
  SendTransform();
}

void TOXCDirect2DAbstractRender::FillRectangle(Single X1, Single Y1, Single X2, Single Y2,
                                               TAlphaColor Color) {
  if (!FContext || !oxAlphaColorIsValid(Color)) return;
  const D2D1_RECT_F R{X1 - Origin().X, Y1 - Origin().Y, X2 - Origin().X, Y2 - Origin().Y};
  if (ID2D1Brush* Brush = SolidBrush(Color)) FContext->FillRectangle(&R, Brush);
}

void TOXCDirect2DAbstractRender::FillRectangleByGradient(const TRect& R, TAlphaColor FromColor,
                                                         TAlphaColor ToColor, Boolean Vertical) {
  if (!FContext) return;
  // Both colours go through ColorOf without a validity test, so Default is used with full alpha
  // here. Neither the stops nor the brush are cached, as the line depends on the rectangle.
  const D2D1_GRADIENT_STOP Stops[] = {{0, ColorOf(FromColor)}, {1, ColorOf(ToColor)}};
  ID2D1GradientStopCollection* C = nullptr;
  if (oxFailed(FContext->CreateGradientStopCollection(Stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &C)))
    return;
  const TIntfPtr<ID2D1GradientStopCollection> Collection = Adopt(C);
  const D2D1_RECT_F Area = RectOf(R, Origin());
  D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES Line;
  Line.startPoint = {Area.left, Area.top};
  // The gradient line runs along one edge only: down the left side when vertical, along the top
  // otherwise. The colour is constant across that direction.
  Line.endPoint = Vertical ? D2D1_POINT_2F{Area.left, Area.bottom} : D2D1_POINT_2F{Area.right, Area.top};
  ID2D1LinearGradientBrush* B = nullptr;
  if (oxFailed(FContext->CreateLinearGradientBrush(&Line, nullptr, Collection.Get(), &B))) return;
  const TIntfPtr<ID2D1LinearGradientBrush> Brush = Adopt(B);
  FContext->FillRectangle(&Area, Brush.Get());
}

// Nil without a factory or a font, or when DirectWrite refuses the request. Underline is not part
// of a text format, so DrawText has to add it through a layout.
TIntfPtr<IDWriteTextFormat> TOXCDirect2DAbstractRender::TextFormat(TFont* Font, TAlignment HorzAlign,
                                                                   TVerticalAlignment VertAlign,
                                                                   Boolean WordWrap) {
  IDWriteFactory* Factory = TOXCDirect2D::DWriteFactory();
  if (!Factory || !Font) return nullptr;
  const TFontStyles Style = Font->Style();
  IDWriteTextFormat* F = nullptr;
  // The font's height is negated to give DirectWrite's size: a Height of -16 asks for size 16.
  if (oxFailed(Factory->CreateTextFormat(
          Font->Name().c_str(), nullptr,
          Style.Contains(TFontStyle::fsBold) ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
          Style.Contains(TFontStyle::fsItalic) ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
          DWRITE_FONT_STRETCH_NORMAL, Single(-Font->Height()), u"en-us", &F)))
    return nullptr;
  TIntfPtr<IDWriteTextFormat> Format = Adopt(F);
  Format->SetTextAlignment(HorzAlign == taRightJustify ? DWRITE_TEXT_ALIGNMENT_TRAILING
                           : HorzAlign == taCenter     ? DWRITE_TEXT_ALIGNMENT_CENTER
                                                       : DWRITE_TEXT_ALIGNMENT_LEADING);
  Format->SetParagraphAlignment(VertAlign == taAlignBottom      ? DWRITE_PARAGRAPH_ALIGNMENT_FAR
                                : VertAlign == taVerticalCenter ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                                                : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
  Format->SetWordWrapping(WordWrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  return Format;
}

// Needs the DirectWrite factory but no device context, so it also works outside a paint. R's width
// is the limit for wrapping. R keeps its top-left corner and gets a new right and bottom, and
// stays unchanged on any failure.
void TOXCDirect2DAbstractRender::MeasureText(const UnicodeString& Text, TFont* Font, TRect& R,
                                             Boolean WordWrap) {
  const TIntfPtr<IDWriteTextFormat> Format = TextFormat(Font, taLeftJustify, taAlignTop, WordWrap);
  if (!Format) return;
  IDWriteTextLayout* L = nullptr;
  if (oxFailed(TOXCDirect2D::DWriteFactory()->CreateTextLayout(Text.c_str(), UINT(Text.size()), Format.Get(),
                                                               Single(std::max(R.Width(), 0)),
                                                               Single(std::max(R.Height(), 0)), &L)))
    return;
  const TIntfPtr<IDWriteTextLayout> Layout = Adopt(L);
  DWRITE_TEXT_METRICS Metrics;
  if (oxFailed(Layout->GetMetrics(&Metrics))) return;
  // Trailing spaces count towards the width. The size is rounded to the nearest pixel: with Left 5
  // a width of 20.4 gives Right 25.
  R.Right = R.Left + Integer(std::nearbyint(Metrics.widthIncludingTrailingWhitespace));
  R.Bottom = R.Top + Integer(std::nearbyint(Metrics.height));
}

void TOXCDirect2DAbstractRender::DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color,
                                          TFont* Font, TAlignment HorzAlign, TVerticalAlignment VertAlign,
                                          Boolean WordWrap) {
  if (!FContext || Text.empty() || R.IsEmpty() || !oxAlphaColorIsValid(Color)) return;
  const TIntfPtr<IDWriteTextFormat> Format = TextFormat(Font, HorzAlign, VertAlign, WordWrap);
  // A nil Font ends here, because TextFormat returns nil for it; the use of Font below relies on
  // that.
  if (!Format) return;
  ID2D1Brush* Brush = SolidBrush(Color);
  if (!Brush) return;
  const D2D1_RECT_F Box = RectOf(R, Origin());
  if (Font->Style().Contains(TFontStyle::fsUnderline)) {
    IDWriteTextLayout* L = nullptr;
    if (oxFailed(TOXCDirect2D::DWriteFactory()->CreateTextLayout(
            Text.c_str(), UINT(Text.size()), Format.Get(), Single(R.Width()), Single(R.Height()), &L)))
      return;
    const TIntfPtr<IDWriteTextLayout> Layout = Adopt(L);
    // The range covers the text from its first character. The layout already has the box's width
    // and height, so the format's alignment works in it as it does in a plain DrawText.
    Layout->SetUnderline(true, {0, UINT(Text.size())});
    FContext->DrawTextLayout({Box.left, Box.top}, Layout.Get(), Brush, D2D1_DRAW_TEXT_OPTIONS_CLIP);
  } else {
    FContext->DrawText(Text.c_str(), UINT(Text.size()), Format.Get(), &Box, Brush,
                       D2D1_DRAW_TEXT_OPTIONS_CLIP);
  }
}

TOwned<TOXC2DRenderPath> TOXCDirect2DAbstractRender::CreatePath() {
  return MakeOwned<TOXCDirect2DRenderPath>(this);
}

// The path keeps the coordinates it was built with, so the origin must go into the matrix here
// instead of being taken off each point. The first draw also closes the path to further items.
void TOXCDirect2DAbstractRender::DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                                          TOXC2DRenderStrokeStyle Style) {
  if (!FContext || !IsValidResource(Path) || !Visible(Color, Width)) return;
  ID2D1PathGeometry1* Geometry = static_cast<TOXCDirect2DRenderPath*>(Path)->Geometry();
  ID2D1Brush* Brush = SolidBrush(Color);
  if (!Geometry || !Brush) return;
  // Set only once geometry and brush are there, so that each change of the matrix is followed by
  // the SendTransform after the drawing.
  SendTransformWithOrigin();
  FContext->DrawGeometry(Geometry, Brush, Width, StrokeStyle(Style));
  SendTransform();
}

void TOXCDirect2DAbstractRender::FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) {
  if (!FContext || !IsValidResource(Path) || !oxAlphaColorIsValid(Color)) return;
  ID2D1PathGeometry1* Geometry = static_cast<TOXCDirect2DRenderPath*>(Path)->Geometry();
  ID2D1Brush* Brush = SolidBrush(Color);
  if (!Geometry || !Brush) return;
  SendTransformWithOrigin();
  FContext->FillGeometry(Geometry, Brush);
  SendTransform();
}

// One geometry serves both fill and outline. The fill comes first because a stroke lies half
// inside the edge, and a later fill would cover that half.
void TOXCDirect2DAbstractRender::Polygon(std::span<const TPoint> Points, TAlphaColor FillColor,
                                         TAlphaColor StrokeColor, Single Width,
                                         TOXC2DRenderStrokeStyle Style) {
  const Boolean Stroke = Visible(StrokeColor, Width);
  const Boolean Fill = oxAlphaColorIsValid(FillColor);
  if (!FContext || Points.empty() || (!Stroke && !Fill)) return;
  const TIntfPtr<ID2D1PathGeometry1> Geometry = PolygonGeometry(Points.data(), Integer(Points.size()), true);
  if (!Geometry) return;
  if (Fill)
    if (ID2D1Brush* Brush = SolidBrush(FillColor)) FContext->FillGeometry(Geometry.Get(), Brush);
  if (Stroke)
    if (ID2D1Brush* Brush = SolidBrush(StrokeColor))
      FContext->DrawGeometry(Geometry.Get(), Brush, Width, StrokeStyle(Style));
}

void TOXCDirect2DAbstractRender::DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                                             TOXC2DRenderStrokeStyle Style) {
  // The none colour as the fill leaves only the outline.
  Polygon(Points, oxAlphaColorNone, Color, Width, Style);
}

void TOXCDirect2DAbstractRender::FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) {
  // The none colour as the stroke switches the outline off, so the width and style passed here
  // have no effect.
  Polygon(Points, Color, oxAlphaColorNone, 1, ssSolid);
}

// The state is a heap copy of the six numbers, owned by the caller until RestoreWorldTransform
// frees it. Each saved state must be restored exactly once.
void TOXCDirect2DAbstractRender::SaveWorldTransform(Pointer& State) {
  auto* Saved = new Single[6];
  std::copy(std::begin(FTransform), std::end(FTransform), Saved);
  State = Saved;
}

void TOXCDirect2DAbstractRender::RestoreWorldTransform(Pointer State) {
  // Takes the array over, so it is freed on leaving and State must not be used again. Nil changes
  // nothing.
  std::unique_ptr<Single[]> Saved(static_cast<Single*>(State));
  if (!Saved) return;
  std::copy(Saved.get(), Saved.get() + 6, FTransform);
  SendTransform();
}

void TOXCDirect2DAbstractRender::ModifyWorldTransform(const XFORM& X) {
  // X applies to coordinates first: the new matrix is X times the current one.
  const Single* T = FTransform;
  // Worked out in a separate array, as T points at the matrix being replaced. With a current scale
  // of 2 and X moving by 5, the new offset is 10, so x = 1 goes to 12, which is (1 + 5) * 2.
  const Single M[6] = {X.eM11 * T[0] + X.eM12 * T[2],      X.eM11 * T[1] + X.eM12 * T[3],
                       X.eM21 * T[0] + X.eM22 * T[2],      X.eM21 * T[1] + X.eM22 * T[3],
                       X.eDx * T[0] + X.eDy * T[2] + T[4], X.eDx * T[1] + X.eDy * T[3] + T[5]};
  std::copy(std::begin(M), std::end(M), FTransform);
  SendTransform();
}

// Replaces the matrix outright, whereas ModifyWorldTransform combines with it. The six numbers are
// in the order of Direct2D's 3 by 2 matrix.
void TOXCDirect2DAbstractRender::SetWorldTransform(const XFORM& X) {
  const Single M[6] = {X.eM11, X.eM12, X.eM21, X.eM22, X.eDx, X.eDy};
  std::copy(std::begin(M), std::end(M), FTransform);
  SendTransform();
}

void TOXCDirect2DAbstractRender::TransformPoints(TPointF* Points, Integer Count) {
  const Single* T = FTransform;
  for (Integer I = 0; I < Count; ++I) {
    // Both coordinates are read before the point is overwritten, since each result needs both. The
    // origin is not taken off here; only the world transform applies.
    const Single X = Points[I].X;
    const Single Y = Points[I].Y;
    Points[I] = TPointF(X * T[0] + Y * T[2] + T[4], X * T[1] + Y * T[3] + T[5]);
  }
}

void TOXCDirect2DAbstractRender::SetImageSmoothing(TOXCBoolean Value) {
  // Only remembered here and read by DrawImage. BeginFrame sets it back to Default, so it lasts
  // for one frame.
  FImageSmoothing = Value;
}

// The context keeps its settings from frame to frame, so the transform, smoothing and antialiasing
// are set anew before drawing. The fields are reset even without a context.
void TOXCDirect2DAbstractRender::BeginFrame() {
  FImageSmoothing = TOXCBoolean::Default;
  const Single Identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy(std::begin(Identity), std::end(Identity), FTransform);
  if (!FContext) return;
  SendTransform();
  FContext->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
  FContext->BeginDraw();
}

void TOXCDirect2DAbstractRender::EndDraw() {
  // Direct2D demands that every pushed clip is popped before EndDraw, so whatever is still in
  // place goes first, including the clip BeginPaintRect put on the dirty rectangle.
  RestoreClipRegion(nullptr);
  if (!FContext) return;
  // The flag is only raised here, not cleared by a later successful frame; EndPaint reads it to
  // decide whether to call the handler.
  if (TOXCDirect2D::IsDeviceLost(FContext->EndDraw())) FDeviceLost = true;
}

// Drops all that depends on the device, and the context last. New empty caches replace the old
// ones, so the brush methods still find a cache. Running it again is harmless, as happens when the
// base destructor follows the derived one.
void TOXCDirect2DAbstractRender::ReleaseDeviceResources() {
  for (TIntfPtr<ID2D1StrokeStyle1>& Style : FStrokeStyles)
    Style = nullptr;
  FHatchBrushes = MakeOwned<TOXCValueCacheManager<UInt64, TIntfPtr<ID2D1BitmapBrush>>>(BrushCacheCapacity);
  FSolidBrushes =
      MakeOwned<TOXCValueCacheManager<TAlphaColor, TIntfPtr<ID2D1SolidColorBrush>>>(BrushCacheCapacity);
  // Last first; a released resource has no owner, so its destructor leaves the list alone.
  while (!FResources.empty()) {
    TOXC2DRenderResource* Resource = FResources.back();
    FResources.pop_back();
    Resource->Release();
  }
  FContext = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The window render

TOXCDirect2DHwndBasedRender::TOXCDirect2DHwndBasedRender(TIntfPtr<IDXGIDevice1> ADxgiDevice,
                                                         TIntfPtr<ID3D11Device> ADevice,
                                                         TIntfPtr<ID3D11DeviceContext> ADeviceContext,
                                                         TIntfPtr<ID2D1DeviceContext> AContext,
                                                         TNotifyEvent AOnDeviceLost)
    : TOXCDirect2DAbstractRender(std::move(AContext), std::move(AOnDeviceLost)),
      FDxgiDevice(std::move(ADxgiDevice)),
      FDevice(std::move(ADevice)),
      FDeviceContext(std::move(ADeviceContext)) {
  FPresentParameters.DirtyRectsCount = 1;
  // Set once: the parameters point at a member, so EndDraw has only to fill the rectangle before
  // each present.
  FPresentParameters.pDirtyRects = &FPresentRect;
}

TOXCDirect2DHwndBasedRender::~TOXCDirect2DHwndBasedRender() {
  // Runs before the swap chain goes, so the context has let go of the back buffer by then. The
  // base destructor repeats its own part and finds nothing left.
  TOXCDirect2DHwndBasedRender::ReleaseDeviceResources();
  FSwapChain = nullptr;
}

// Leaves the old window before it takes the new one; nil only leaves. FWnd is set after the last
// step that can throw, so after a failure the render has no window and the same handle can be
// tried again.
void TOXCDirect2DHwndBasedRender::SetWndHandle(HWND Wnd) {
  if (Wnd == FWnd) return;
  if (FWnd) {
    ReleaseTarget();
    FSwapChain = nullptr;
    FWnd = nullptr;
  }
  if (!Wnd) return;
  // One frame less than there are buffers: 2 buffers allow 1 queued frame. The minimum of 2 keeps
  // this above 0, which DXGI takes as a request for its default.
  TOXCDirect2D::D2DCheck(FDxgiDevice->SetMaximumFrameLatency(UINT(TOXCDirect2D::BufferCount() - 1)));
  IDXGIAdapter* A = nullptr;
  TOXCDirect2D::D2DCheck(FDxgiDevice->GetAdapter(&A));
  const TIntfPtr<IDXGIAdapter> Adapter = Adopt(A);
  void* F = nullptr;
  TOXCDirect2D::D2DCheck(Adapter->GetParent(IDXGIFactory2::IID, &F));
  const TIntfPtr<IDXGIFactory2> Factory = Adopt(static_cast<IDXGIFactory2*>(F));
  DXGI_SWAP_CHAIN_DESC1 Desc;
  // Zero sizes let DXGI take the window's current size. The first BeginPaintRect with a client
  // size other than zero resizes the buffers and makes the target.
  Desc.Width = 0;
  Desc.Height = 0;
  Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Desc.SampleDesc = {1, 0};
  Desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  Desc.BufferCount = UINT(TOXCDirect2D::BufferCount());
  Desc.Scaling = oxCheckWindowsVersion(6, 2, -1) ? DXGI_SCALING_NONE : DXGI_SCALING_STRETCH;
  // The flip model needs at least two buffers and does not allow multisampling, hence the sample
  // description of 1 and 0.
  Desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  Desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
  Desc.Flags = 0;
  IDXGISwapChain1* S = nullptr;
  TOXCDirect2D::D2DCheck(Factory->CreateSwapChainForHwnd(FDevice.Get(), Wnd, &Desc, nullptr, nullptr, &S));
  FSwapChain = Adopt(S);
  FWnd = Wnd;
  FFrameValid = false;
}

void TOXCDirect2DHwndBasedRender::CreateTarget() {
  void* P = nullptr;
  TOXCDirect2D::D2DCheck(FSwapChain->GetBuffer(0, IDXGISurface::IID, &P));
  const TIntfPtr<IDXGISurface> Back = Adopt(static_cast<IDXGISurface*>(P));
  D2D1_BITMAP_PROPERTIES1 Properties;
  Properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  // Direct2D requires both options for a swap chain buffer: it may be drawn to but not used as a
  // source.
  Properties.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  ID2D1Bitmap1* B = nullptr;
  TOXCDirect2D::D2DCheck(DeviceContext()->CreateBitmapFromDxgiSurface(Back.Get(), &Properties, &B));
  const TIntfPtr<ID2D1Bitmap1> Target = Adopt(B);
  // The context now holds the target's reference, and the local ones end with this method.
  // SetTarget(nullptr) in ReleaseTarget is thus enough to let the back buffer go.
  DeviceContext()->SetTarget(Target.Get());
  P = nullptr;
  TOXCDirect2D::D2DCheck(FSwapChain->GetBuffer(1, IDXGISurface::IID, &P));
  // Buffer 1 is held for CopyFrameTo, which reads the presented frame from it.
  FFrontBuffer = Adopt(static_cast<IDXGISurface*>(P));
}

// Lets go of all references to the swap chain's buffers. The target size becomes zero, so the next
// paint of a client area that is not empty makes the target again. Works without a context too.
void TOXCDirect2DHwndBasedRender::ReleaseTarget() {
  FFrontBuffer = nullptr;
  FStaging = nullptr;
  FStagingSize = TSize();
  FTargetSize = TSize();
  if (DeviceContext()) DeviceContext()->SetTarget(nullptr);
  FFrameValid = false;
}

void TOXCDirect2DHwndBasedRender::BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) {
  FPaintDC = DC;
  FDirtyRect = UpdateRect;
  const TSize Size = ClientRect.Size();
  // Only a change of size rebuilds the target; otherwise the buffers are reused and just the
  // update rectangle is drawn.
  if (Size.cx != FTargetSize.cx || Size.cy != FTargetSize.cy) {
    if (!FSwapChain || !DeviceContext()) throw EOXCDirect2DError(D2DERR_NOT_INITIALIZED);
    // ResizeBuffers fails while any buffer is still referenced, so the target and the front buffer
    // must be released first.
    ReleaseTarget();
    TOXCDirect2D::D2DCheck(FSwapChain->ResizeBuffers(0, UINT(std::max(Size.cx, 0)),
                                                     UINT(std::max(Size.cy, 0)), DXGI_FORMAT_UNKNOWN, 0));
    CreateTarget();
    // Stored after the target is made: if a step above throws, the size stays zero and the next
    // paint tries again.
    FTargetSize = Size;
    // Resized buffers have no earlier content to keep, so the whole client area is drawn and
    // presented, whatever UpdateRect said.
    FDirtyRect = TRect(0, 0, Size.cx, Size.cy);
  }
  BeginFrame();
  Pointer Unused = nullptr;
  // The saved depth is not needed, because EndDraw removes every clip.
  IntersectClipRect(FDirtyRect, Unused);
}

void TOXCDirect2DHwndBasedRender::EndDraw() {
  inherited::EndDraw();
  // With nothing dirty no frame is presented, and FFrameValid keeps its earlier value, so EndPaint
  // can still copy the last frame to the DC.
  if (FDirtyRect.IsEmpty() || !FSwapChain) return;
  FPresentRect = RECT{FDirtyRect.Left, FDirtyRect.Top, FDirtyRect.Right, FDirtyRect.Bottom};
  try {
    // The first 0 presents without waiting for the vertical blank. Only the dirty rectangle is
    // given as changed; DXGI carries the rest over from the frame before.
    FSwapChain->Present1(0, 0, &FPresentParameters);
    FFrameValid = !DeviceLost();
  } catch (const Exception& E) {
    // An exception HandleException accepts is treated as a lost device, so EndPaint calls the
    // handler; others go on to the caller.
    if (!TOXCDirect2D::HandleException(E)) throw;
    SetDeviceLost();
    FFrameValid = false;
  }
}

void TOXCDirect2DHwndBasedRender::CopyFrameTo(HDC DC) {
  const Integer W = FTargetSize.cx;
  const Integer H = FTargetSize.cy;
  if (W <= 0 || H <= 0 || !FFrontBuffer) return;
  const TIntfPtr<ID3D11Texture2D> Front = Ask<ID3D11Texture2D>(FFrontBuffer.Get());
  if (!Front) return;
  // The copy texture is kept between paints and made again only when the size changes. Size and
  // texture are cleared together, so a failed creation is tried again at the next paint.
  if (!FStaging || FStagingSize.cx != W || FStagingSize.cy != H) {
    FStaging = nullptr;
    FStagingSize = TSize();
    D3D11_TEXTURE2D_DESC Desc;
    Front->GetDesc(&Desc);
    Desc.Usage = D3D11_USAGE_DEFAULT;
    // A GDI-compatible texture must be a render target in a BGRA format; the format and size come
    // from the buffer's own description.
    Desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    Desc.MipLevels = 1;
    Desc.SampleDesc = {1, 0};
    Desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
    ID3D11Texture2D* T = nullptr;
    // Drawing calls do not check: a failed copy leaves the paint DC as it was.
    if (oxFailed(FDevice->CreateTexture2D(&Desc, nullptr, &T))) return;
    FStaging = Adopt(T);
    FStagingSize = FTargetSize;
  }
  // The box's right, bottom and back are exclusive, so depth 0 to 1 is the single layer of a 2D
  // texture.
  const D3D11_BOX Box{0, 0, 0, UINT(W), UINT(H), 1};
  FDeviceContext->CopySubresourceRegion(FStaging.Get(), 0, 0, 0, 0, Front.Get(), 0, &Box);
  const TIntfPtr<IDXGISurface1> Surface = Ask<IDXGISurface1>(FStaging.Get());
  HDC SurfaceDC = nullptr;
  // False asks for the surface's content to be kept, as the frame just copied into it is what
  // BitBlt reads.
  if (!Surface || oxFailed(Surface->GetDC(false, &SurfaceDC))) return;
  BitBlt(DC, 0, 0, W, H, SurfaceDC, 0, 0, SRCCOPY);
  Surface->ReleaseDC(nullptr);
}

void TOXCDirect2DHwndBasedRender::EndPaint() {
  EndDraw();
  // The DC gets the whole frame, not just the dirty part, and only when the last present counted
  // as good.
  if (FFrameValid && FPaintDC) CopyFrameTo(FPaintDC);
  FPaintDC = nullptr;
  if (!DeviceLost() || !OnDeviceLost()) return;
  // The handler may free this render, its event included: it is called through a copy on the
  // stack, and nothing of the render is touched after the call.
  const TNotifyEvent Handler = OnDeviceLost();
  Handler(this);
}

void TOXCDirect2DHwndBasedRender::ReleaseDeviceResources() {
  // The target goes first, because letting it go needs the context that the inherited method
  // drops.
  ReleaseTarget();
  inherited::ReleaseDeviceResources();
}
