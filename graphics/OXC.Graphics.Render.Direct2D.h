// The Direct2D back end of the 2D render: the design surface's default render, drawing a window's
// client area through a Direct3D 11 device, a DXGI flip-model swap chain bound to the window, a
// Direct2D device context whose target is the chain's back buffer, and DirectWrite for text. The
// libraries are loaded at run time, so the program starts without them: TOXCDirect2D tries them
// once per process, and a caller that gets no window render from TryCreateHwndRender falls back to
// GDI+. A missing or failing Direct2D is never an error here. Each frame redraws and presents only
// its dirty rectangle, except after a resize. When the device is lost the window render tells its
// owner once, at the very end of that frame's EndPaint, and the owner replaces it.
//
// Everything runs on the UI thread: the factory is single-threaded, each window render's Direct3D
// device is made single-threaded, and the process-wide state has no lock.
#pragma once

#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/d2d/D2D1.h"
#include "platform/d2d/D3D11.h"
#include "platform/d2d/DWrite.h"

namespace OXCDirect2DConst {
inline constexpr const char16_t* SDirect2DError = u"Direct2D error (%x)";
inline constexpr const char16_t* SDisplayName = u"Direct2D";
inline constexpr const char16_t* SShortName = u"D2D";
}  // namespace OXCDirect2DConst

// A failed HRESULT of Direct2D, DXGI or Direct3D; the code stays with the exception.
class EOXCDirect2DError : public Exception {
  OXC_CLASS(EOXCDirect2DError, Exception)
 public:
  explicit EOXCDirect2DError(HRESULT ACode);
  HRESULT Code() const noexcept { return FCode; }

 private:
  HRESULT FCode = S_OK;
};

class TOXCDirect2DHwndBasedRender;

// ---------------------------------------------------------------------------------------------
// The process-wide state: availability, the loaded libraries with their entry points and the two
// factories. No instances.
class TOXCDirect2D {
 public:
  enum : Byte { Untried = 0, Unavailable = 1, Available = 2 };

  TOXCDirect2D() = delete;

  static Byte Availability() noexcept;
  // Once per process while untried: loads the three libraries and their entries, makes the shared
  // DirectWrite factory and the single-threaded ID2D1Factory1; both are needed to be available, and
  // any failure makes Direct2D unavailable for good. True when available.
  static Boolean TryInitialize();
  // A window render bound to Wnd, or False (and Render nil) when Direct2D cannot make one; nothing
  // is raised or shown. OnDeviceLost is called with the render at the end of a frame whose device
  // was lost, and may free it.
  static Boolean TryCreateHwndRender(HWND Wnd, TOwned<TOXC2DRender>& Render, TNotifyEvent OnDeviceLost);

  // Swap-chain buffers, 2 unless set; the setter clamps to 2..8.
  static Integer BufferCount() noexcept;
  static void SetBufferCount(Integer Value) noexcept;

  // A hardware device of BGRA support, single-threaded, at 11.0 or 11.1, and its immediate
  // context; both outputs cleared first. A missing entry counts as DXGI_ERROR_UNSUPPORTED, which
  // makes Direct2D unavailable. True when made.
  static Boolean CreateDevice(TIntfPtr<ID3D11Device>& Device, TIntfPtr<ID3D11DeviceContext>& Context);
  // DXGI_ERROR_UNSUPPORTED, which also makes Direct2D unavailable for the process.
  static Boolean IsUnsupported(HRESULT Value);
  // Unsupported, device removed or reset, or a target to make again.
  static Boolean IsDeviceLost(HRESULT Value);
  // An access violation or out of memory: Direct2D becomes unavailable and the answer is True.
  static Boolean HandleException(const Exception& E);
  // Raises EOXCDirect2DError for a failed HRESULT.
  static void D2DCheck(HRESULT Value);

  // The factories while available (nil otherwise).
  static ID2D1Factory1* Factory() noexcept;
  static IDWriteFactory* DWriteFactory() noexcept;
};

namespace Direct2DTesting {
// Back to untried with nothing loaded, so that each test meets TryInitialize afresh. Every render
// must be gone.
void Reset();
}  // namespace Direct2DTesting

// ---------------------------------------------------------------------------------------------
// Resources. Each is in its render's list from birth to destruction, and is released (not freed)
// when the render drops its device resources.

class TOXCDirect2DAbstractRender;

class TOXCDirect2DRenderImage : public TOXC2DRenderImage {
  OXC_CLASS(TOXCDirect2DRenderImage, TOXC2DRenderImage)
 public:
  // The bitmap is made at once on the render's device context from premultiplied (or, with
  // AIgnoreAlpha, opaque) rows; EOXCDirect2DError when the device refuses it.
  TOXCDirect2DRenderImage(TOXCDirect2DAbstractRender* AOwner, const TOXCPixel32* Pixels, Integer AWidth,
                          Integer AHeight, Boolean AIgnoreAlpha);
  ~TOXCDirect2DRenderImage() override;
  // Drops the bitmap, then the owner.
  void Release() override;

  ID2D1Bitmap1* Bitmap() const noexcept { return FBitmap.Get(); }

 private:
  TIntfPtr<ID2D1Bitmap1> FBitmap;
};

class TOXCDirect2DRenderPath : public TOXC2DRenderPath {
  OXC_CLASS(TOXCDirect2DRenderPath, TOXC2DRenderPath)
 public:
  explicit TOXCDirect2DRenderPath(TOXCDirect2DAbstractRender* AOwner);
  ~TOXCDirect2DRenderPath() override;
  // Closes the sink and drops sink and geometry, then the owner.
  void Release() override;

  // Begins a figure at the arc's start point when none is open; clockwise for a positive sweep,
  // the large arc above 180 degrees.
  void AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY, Single StartAngle,
              Single SweepAngle) override;
  // Begins a filled figure at (X1, Y1) when none is open, then lines to (X1, Y1) and (X2, Y2).
  void AddLine(Single X1, Single Y1, Single X2, Single Y2) override;
  // Ends the open figure closed.
  void FigureClose() override;
  // Ends the open figure open.
  void FigureStart() override;

  // The geometry with its sink closed, so that it can be drawn; later figures are ignored. Nil
  // once released.
  ID2D1PathGeometry1* Geometry();

 private:
  void CloseSink();
  void BeginAt(Single X, Single Y);

  Boolean FFigureOpen = false;
  TIntfPtr<ID2D1PathGeometry1> FGeometry;
  TIntfPtr<ID2D1GeometrySink> FSink;
};

// ---------------------------------------------------------------------------------------------
// The render over a device context, whatever its target.
class TOXCDirect2DAbstractRender : public TOXC2DRender {
  OXC_CLASS(TOXCDirect2DAbstractRender, TOXC2DRender)
 public:
  static constexpr Integer BrushCacheCapacity = 256;
  static constexpr Integer ResourceListCapacity = 1024;

  TOXCDirect2DAbstractRender(TIntfPtr<ID2D1DeviceContext> AContext, TNotifyEvent AOnDeviceLost);
  ~TOXCDirect2DAbstractRender() override;

  // The key a checkerboard brush is cached under: the colours' red, green and blue (their alpha
  // is not drawn) and the cell size.
  static UInt64 HatchKey(TAlphaColor Color1, TAlphaColor Color2, Integer Size) noexcept;

  ID2D1DeviceContext* DeviceContext() const noexcept { return FContext.Get(); }
  Boolean DeviceLost() const noexcept { return FDeviceLost; }
  Integer ClipDepth() const noexcept { return FClipDepth; }
  Integer ResourceCount() const noexcept { return Integer(FResources.size()); }
  const TOXCValueCacheManager<UInt64, TIntfPtr<ID2D1BitmapBrush>>& HatchBrushes() const noexcept {
    return *FHatchBrushes;
  }
  const TOXCValueCacheManager<TAlphaColor, TIntfPtr<ID2D1SolidColorBrush>>& SolidBrushes() const noexcept {
    return *FSolidBrushes;
  }

  // The resource list, kept by the images and paths themselves.
  void AddResource(TOXC2DRenderResource* Resource);
  void RemoveResource(TOXC2DRenderResource* Resource) noexcept;

  UnicodeString GetDisplayName() const override;
  UnicodeString GetShortName() const override;

  // Always True: Data is the clip depth, and an aliased clip of R is pushed.
  Boolean IntersectClipRect(const TRect& R, Pointer& Data) override;
  // Pops clips down to the depth in Data.
  void RestoreClipRegion(Pointer Data) override;
  // Always True: the device context cannot tell.
  Boolean IsVisible(const TRect& R) override;

  void DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  void DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  // An open, hollow geometry of the points, stroked.
  void DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                 TOXC2DRenderStrokeStyle Style) override;

  // The bitmap is made at once; straight pixels are premultiplied into a copy for it. Only a
  // buffer given over (suOwned) is kept, and freed with the image.
  TOwned<TOXC2DRenderImage> CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                        TAlphaFormat AlphaFormat, TOXC2DRenderSourceUsage Usage) override;
  // Nearest neighbour unless image smoothing is True (anisotropic).
  void DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Byte Alpha) override;
  // A tint paints a solid brush through the image's alpha, the brush's alpha the tint's times the
  // attributes', over 255, rounded.
  void DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                           TOXC2DRenderImageAttributes* Attributes) override;

  // No pull-in of the far edges.
  void DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                     TOXC2DRenderStrokeStyle Style) override;
  // A wrapping checkerboard brush, drawn opaque: the alpha of both colours is dropped.
  void FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2, Integer Size) override;
  void FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) override;
  // Gamma 2.2, clamped, filling R exactly.
  void FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                               Boolean Vertical) override;

  // The width including trailing whitespace and the height, each rounded to the nearest integer.
  void MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) override;
  // An underlined font goes through a layout of R's size; strike-out is not drawn. Clipped to R.
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override;

  TOwned<TOXC2DRenderPath> CreatePath() override;
  void DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                TOXC2DRenderStrokeStyle Style) override;
  void FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) override;
  // One closed, filled geometry, filled and then stroked.
  void Polygon(std::span<const TPoint> Points, TAlphaColor FillColor, TAlphaColor StrokeColor, Single Width,
               TOXC2DRenderStrokeStyle Style) override;
  void DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                   TOXC2DRenderStrokeStyle Style) override;
  void FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) override;

  // Each change is sent to the device context at once.
  void SaveWorldTransform(Pointer& State) override;
  void RestoreWorldTransform(Pointer State) override;
  void ModifyWorldTransform(const XFORM& XForm) override;
  void SetWorldTransform(const XFORM& XForm) override;
  void TransformPoints(TPointF* Points, Integer Count) override;

  // Only the image switch is kept: geometry is drawn aliased, text with its default smoothing.
  void SetImageSmoothing(TOXCBoolean Value) override;

  // Pops every clip and ends the device context's frame; a device-loss answer sets the flag.
  // Nothing is raised.
  virtual void EndDraw();
  // Drops stroke styles and brushes, releases every resource last first (so that no render
  // accepts it any more) and drops the device context.
  virtual void ReleaseDeviceResources();

 protected:
  // Image smoothing Default, the identity transform, aliased geometry, and the context's frame
  // begun.
  void BeginFrame();
  void SetDeviceLost() noexcept { FDeviceLost = true; }
  const TNotifyEvent& OnDeviceLost() const noexcept { return FOnDeviceLost; }

 private:
  ID2D1Brush* SolidBrush(TAlphaColor Color);
  ID2D1StrokeStyle* StrokeStyle(TOXC2DRenderStrokeStyle Style);
  void SendTransform();
  // The transform with the origin applied first, for what is given in world coordinates that
  // the origin does not shift on its own (geometries).
  void SendTransformWithOrigin();
  TIntfPtr<ID2D1PathGeometry1> PolygonGeometry(const TPoint* Points, Integer Count, Boolean Closed);
  TIntfPtr<IDWriteTextFormat> TextFormat(TFont* Font, TAlignment HorzAlign, TVerticalAlignment VertAlign,
                                         Boolean WordWrap);

  TOwned<TOXCValueCacheManager<UInt64, TIntfPtr<ID2D1BitmapBrush>>> FHatchBrushes;
  TOwned<TOXCValueCacheManager<TAlphaColor, TIntfPtr<ID2D1SolidColorBrush>>> FSolidBrushes;
  TIntfPtr<ID2D1StrokeStyle1> FStrokeStyles[5];
  Integer FClipDepth = 0;
  Single FTransform[6] = {1, 0, 0, 1, 0, 0};
  TNotifyEvent FOnDeviceLost;
  TIntfPtr<ID2D1DeviceContext> FContext;
  TOXCBoolean FImageSmoothing = TOXCBoolean::Default;
  Boolean FDeviceLost = false;
  std::vector<TOXC2DRenderResource*> FResources;
};

// ---------------------------------------------------------------------------------------------
// The render of one window: its own device, swap chain and target.
class TOXCDirect2DHwndBasedRender : public TOXCDirect2DAbstractRender, public IOXC2DRenderWndBased {
  OXC_CLASS(TOXCDirect2DHwndBasedRender, TOXCDirect2DAbstractRender)
 public:
  TOXCDirect2DHwndBasedRender(TIntfPtr<IDXGIDevice1> ADxgiDevice, TIntfPtr<ID3D11Device> ADevice,
                              TIntfPtr<ID3D11DeviceContext> ADeviceContext,
                              TIntfPtr<ID2D1DeviceContext> AContext, TNotifyEvent AOnDeviceLost);
  ~TOXCDirect2DHwndBasedRender() override;

  // Binds the render to Wnd (0 unbinds): a swap chain of the window's size with a frame latency of
  // one. EOXCDirect2DError on a failed HRESULT.
  void SetWndHandle(HWND Wnd) override;

  // DC is where the frame is also copied at EndPaint (0 for the window alone). A changed client
  // size resizes the buffers and makes the whole area dirty; drawing is clipped to the dirty
  // rectangle.
  void BeginPaintRect(HDC DC, const TRect& ClientRect, const TRect& UpdateRect) override;
  // Ends and presents the frame, copies it into the paint DC when one was given and the frame is
  // valid, and last calls the device-lost handler when the device was lost; the handler may free
  // the render, so nothing of it is touched after that call.
  void EndPaint() override;
  // Presents the dirty rectangle when it is not empty. An access violation or out of memory while
  // presenting counts as a device loss; any other exception is raised again.
  void EndDraw() override;
  // Releases the target first.
  void ReleaseDeviceResources() override;

  HWND WndHandle() const noexcept { return FWnd; }
  Boolean FrameValid() const noexcept { return FFrameValid; }
  const TRect& DirtyRect() const noexcept { return FDirtyRect; }
  const TSize& TargetSize() const noexcept { return FTargetSize; }

 private:
  void CreateTarget();
  void ReleaseTarget();
  void CopyFrameTo(HDC DC);

  Boolean FFrameValid = false;
  HDC FPaintDC = nullptr;
  TIntfPtr<IDXGIDevice1> FDxgiDevice;
  TIntfPtr<ID3D11Device> FDevice;
  TIntfPtr<ID3D11DeviceContext> FDeviceContext;
  TIntfPtr<ID3D11Texture2D> FStaging;
  TSize FStagingSize;
  TIntfPtr<IDXGISurface> FFrontBuffer;
  RECT FPresentRect{};
  DXGI_PRESENT_PARAMETERS FPresentParameters;
  TIntfPtr<IDXGISwapChain1> FSwapChain;
  TSize FTargetSize;
  TRect FDirtyRect;
  HWND FWnd = nullptr;
};

// Module start: unavailable under Wine or before Windows 6.2, untried otherwise.
void InitializeDirect2D();
// Module end: unavailable, factories released, d2d1.dll and d3d11.dll unloaded; DWRITE.DLL stays
// loaded.
void FinalizeDirect2D();
