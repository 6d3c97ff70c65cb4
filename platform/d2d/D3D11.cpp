// The Direct3D 11 stand-in: devices, immediate contexts and textures over plain pixel buffers.
#include "platform/d2d/D3D11.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/win/WindowClient.h"

namespace {

// Draws and presents entirely on the CPU: a texture is an array of 32-bit pixels, a context copies
// rectangles between such arrays, and a swap chain hands its first buffer to
// WindowFrames::Present. D3D11CreateDevice makes one shared state and gives it to the device and
// context; adapters, factories, textures and swap chains made from them carry the same state on,
// so a loss set through one object shows in the others. Callers go from device to adapter to
// factory to swap chain. The atomics below let tests arm failures and count live objects, and they
// apply across the process, not per device.
std::atomic<Integer> GLiveObjects{0};
// Stays in force until SetCreateUnsupported clears it, unlike the two Present triggers, which are
// used up by the call that meets them.
std::atomic<Boolean> GCreateUnsupported{false};
std::atomic<Boolean> GLoseAtPresent{false};
std::atomic<HRESULT> GLoseAtPresentReason{DXGI_ERROR_DEVICE_REMOVED};
std::atomic<D3D11Testing::TPresentRaise> GRaiseAtPresent{D3D11Testing::TPresentRaise::None};

// What every object of one device shares: once Lost is set, each call answers it.
struct TDeviceState {
  // S_OK means the device works; another value is returned as it stands by the methods that check
  // it. Nothing in the normal call path sets it back.
  HRESULT Lost = S_OK;
  // Only stored and reported back; Present1 does not read it.
  UINT FrameLatency = 3;
};
using TDeviceRef = std::shared_ptr<TDeviceState>;

// The base of every object of the stand-in: counted, tied to its device.
class TD3DObject : public TInterfacedObject {
 public:
  // The shared state outlives the device object itself, since each texture or swap chain holds its
  // own reference to it.
  explicit TD3DObject(TDeviceRef ADevice) : FDevice(std::move(ADevice)) { ++GLiveObjects; }
  ~TD3DObject() override { --GLiveObjects; }
  const TDeviceRef& Device() const noexcept { return FDevice; }

 protected:
  // The answer for an interface this object has, counted for the caller.
  template <class I>
  HRESULT Answer(I* Intf, void** Obj) {
    *Obj = Intf;
    // The count belongs to the whole object, so it does not matter through which interface the
    // caller later releases it.
    _AddRef();
    return S_OK;
  }
  HRESULT Refuse(void** Obj) {
    // The out pointer is cleared on refusal, so a caller that ignores the result does not keep a
    // stale address.
    if (Obj) *Obj = nullptr;
    return E_NOINTERFACE;
  }

 private:
  TDeviceRef FDevice;
};

// Holds its pixels in FPixels, tightly packed and top row first, and moves them through a GDI
// bitmap while a DC is out. FPixels is never resized after construction, so addresses from
// Pixels() hold for the life of the texture.
class TD3DTexture final : public TD3DObject, public ID3D11Texture2D, public IDXGISurface1 {
 public:
  TD3DTexture(TDeviceRef ADevice, const D3D11_TEXTURE2D_DESC& ADesc)
      : TD3DObject(std::move(ADevice)), FDesc(ADesc), FPixels(std::size_t(ADesc.Width) * ADesc.Height, 0) {}
  // Drawing done through a DC that was not given back with ReleaseDC is discarded here, because
  // only ReleaseDC copies it into FPixels.
  ~TD3DTexture() override { DropDC(); }

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    // Each interface as its own pointer: with virtual bases the addresses differ.
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID3D11Resource::IID) return Answer(static_cast<ID3D11Resource*>(this), Obj);
    if (IID == ID3D11Texture2D::IID) return Answer(static_cast<ID3D11Texture2D*>(this), Obj);
    if (IID == IDXGISurface::IID) return Answer(static_cast<IDXGISurface*>(this), Obj);
    if (IID == IDXGISurface1::IID) return Answer(static_cast<IDXGISurface1*>(this), Obj);
    return Refuse(Obj);
  }

  // Copies the pixels into a fresh DIB section and returns a memory DC with that bitmap selected.
  // The discard argument is ignored, so the old content is always there to draw over.
  HRESULT GetDC(Boolean, HDC* DC) override {
    if (!DC) return E_INVALIDARG;
    *DC = nullptr;
    if (Device()->Lost != S_OK) return Device()->Lost;
    // FDC doubles as the flag that a DC is out, so a second GetDC before ReleaseDC is refused.
    if (!(FDesc.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) || FDC) return DXGI_ERROR_INVALID_CALL;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = LONG(FDesc.Width);
    // A negative height makes the bitmap top-down, matching the row order of FPixels; a positive
    // one would turn the picture upside down.
    Info.bmiHeader.biHeight = -LONG(FDesc.Height);
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (FBitmap) FDC = CreateCompatibleDC(nullptr);
    // DropDC copes with a half-made set, so whichever step failed, the handles made so far are
    // freed and the fields are null again for the next try.
    if (!FBitmap || !FDC || !Bits) {
      DropDC();
      return E_OUTOFMEMORY;
    }
    FBits = static_cast<Cardinal*>(Bits);
    // One copy covers the whole image because 32-bit rows need no padding in a DIB: a 3 by 2
    // texture is 6 pixels, 24 bytes, on both sides.
    std::memcpy(FBits, FPixels.data(), FPixels.size() * 4);
    FOldBitmap = SelectObject(FDC, FBitmap);
    *DC = FDC;
    return S_OK;
  }
  // The rectangle is ignored and the whole bitmap is copied back. Until this call, Pixels() and
  // CopySubresourceRegion still see the content from before GetDC.
  HRESULT ReleaseDC(RECT*) override {
    if (!FDC) return DXGI_ERROR_INVALID_CALL;
    std::memcpy(FPixels.data(), FBits, FPixels.size() * 4);
    DropDC();
    return S_OK;
  }
  void GetDesc(D3D11_TEXTURE2D_DESC* Desc) override {
    if (Desc) *Desc = FDesc;
  }

  const D3D11_TEXTURE2D_DESC& Desc() const noexcept { return FDesc; }
  Cardinal* Pixels() noexcept { return FPixels.data(); }

 private:
  void DropDC() noexcept {
    if (FDC) {
      // GDI does not delete a bitmap that is selected into a DC, so the original one goes back in
      // before the DC and the bitmap are deleted.
      SelectObject(FDC, FOldBitmap);
      DeleteDC(FDC);
    }
    if (FBitmap) DeleteObject(FBitmap);
    FDC = nullptr;
    FBitmap = nullptr;
    FOldBitmap = nullptr;
    FBits = nullptr;
  }

  D3D11_TEXTURE2D_DESC FDesc;
  std::vector<Cardinal> FPixels;
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  // Points into memory owned by FBitmap, so it is valid only until DropDC deletes that bitmap.
  Cardinal* FBits = nullptr;
};

// Gives null both for a null resource and for one of another implementation, so callers need a
// single test.
TD3DTexture* OurTexture(ID3D11Resource* Resource) noexcept {
  return dynamic_cast<TD3DTexture*>(Resource);
}

class TD3DContext final : public TD3DObject, public ID3D11DeviceContext {
 public:
  using TD3DObject::TD3DObject;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID3D11DeviceContext::IID) return Answer(static_cast<ID3D11DeviceContext*>(this), Obj);
    return Refuse(Obj);
  }

  // Returns nothing, as in Direct3D, so a refused copy is silent: the destination simply stays
  // unchanged. Both textures must share this context's device state.
  void CopySubresourceRegion(ID3D11Resource* DstResource, UINT DstSubresource, UINT DstX, UINT DstY,
                             UINT DstZ, ID3D11Resource* SrcResource, UINT SrcSubresource,
                             const D3D11_BOX* SrcBox) override {
    TD3DTexture* Dst = OurTexture(DstResource);
    TD3DTexture* Src = OurTexture(SrcResource);
    if (!Dst || !Src || Device()->Lost != S_OK || Dst->Device() != Device() || Src->Device() != Device())
      return;
    if (DstSubresource || SrcSubresource || DstZ) return;
    // Without a box the whole source is taken; the order of fields is left, top, front, right,
    // bottom, back.
    D3D11_BOX Box{0, 0, 0, Src->Desc().Width, Src->Desc().Height, 1};
    if (SrcBox) {
      if (SrcBox->front != 0 || SrcBox->back != 1) return;
      Box = *SrcBox;
    }
    // The box is cut to the source first and to the destination afterwards. With a source 100 wide
    // and a box from 90 to 120, Right becomes 100, leaving 10 columns; at DstX 45 in a destination
    // 50 wide, Width ends as 5.
    const UINT Right = std::min(Box.right, Src->Desc().Width);
    const UINT Bottom = std::min(Box.bottom, Src->Desc().Height);
    // These tests must come before the subtractions below, which are unsigned and would wrap to
    // huge sizes.
    if (Box.left >= Right || Box.top >= Bottom || DstX >= Dst->Desc().Width || DstY >= Dst->Desc().Height)
      return;
    const UINT Width = std::min(Right - Box.left, Dst->Desc().Width - DstX);
    const UINT Height = std::min(Bottom - Box.top, Dst->Desc().Height - DstY);
    // Rows are copied one at a time because the two textures may differ in width, and so in the
    // distance between rows.
    for (UINT Y = 0; Y < Height; ++Y)
      std::memmove(Dst->Pixels() + std::size_t(DstY + Y) * Dst->Desc().Width + DstX,
                   Src->Pixels() + std::size_t(Box.top + Y) * Src->Desc().Width + Box.left,
                   std::size_t(Width) * 4);
  }
};

// Owns two equally sized buffers: buffer 0 is the one drawn to and shown, buffer 1 receives a copy
// after each successful Present1.
class TDXGISwapChain final : public TD3DObject, public IDXGISwapChain1 {
 public:
  TDXGISwapChain(TDeviceRef ADevice, HWND AWnd, UINT Width, UINT Height)
      : TD3DObject(std::move(ADevice)), FWnd(AWnd) {
    MakeBuffers(Width, Height);
  }

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDXGISwapChain1::IID) return Answer(static_cast<IDXGISwapChain1*>(this), Obj);
    return Refuse(Obj);
  }

  HRESULT GetBuffer(UINT Buffer, const TGUID& IID, void** Surface) override {
    if (!Surface) return E_INVALIDARG;
    *Surface = nullptr;
    if (Device()->Lost != S_OK) return Device()->Lost;
    if (Buffer > 1) return DXGI_ERROR_INVALID_CALL;
    return FBuffers[Buffer]->QueryInterface(IID, Surface);
  }

  // Replaces both buffers with new zeroed ones, so earlier content is lost and the caller must
  // redraw. On failure before that point the old buffers stay in use.
  HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                        UINT Flags) override {
    if (Device()->Lost != S_OK) return Device()->Lost;
    // A count of 0 and DXGI_FORMAT_UNKNOWN both mean keep what there is, which here is two buffers
    // of B8G8R8A8.
    if ((BufferCount != 0 && BufferCount != 2) || Flags != 0 ||
        (NewFormat != DXGI_FORMAT_UNKNOWN && NewFormat != DXGI_FORMAT_B8G8R8A8_UNORM))
      return E_INVALIDARG;
    // FBuffers accounts for one reference; more means that someone still holds a result of
    // GetBuffer, which must be released before resizing.
    for (const auto& B : FBuffers)
      if (B->RefCount() > 1) return DXGI_ERROR_INVALID_CALL;
    if (Width == 0 || Height == 0) {
      RECT Client{};
      if (!GetClientRect(FWnd, &Client)) return E_INVALIDARG;
      // A client rectangle starts at 0, 0, so right and bottom are the width and height. An empty
      // client area therefore still gives 0 and is refused below.
      if (Width == 0) Width = UINT(Client.right);
      if (Height == 0) Height = UINT(Client.bottom);
    }
    if (Width == 0 || Height == 0 || Width > 16384 || Height > 16384) return E_INVALIDARG;
    MakeBuffers(Width, Height);
    return S_OK;
  }

  HRESULT Present1(UINT SyncInterval, UINT PresentFlags, const DXGI_PRESENT_PARAMETERS* Parameters) override {
    if (Device()->Lost != S_OK) return Device()->Lost;
    // Checked before the armed failures, so an invalid call does not use them up.
    if (SyncInterval != 0 || PresentFlags != 0 || !Parameters || Parameters->DirtyRectsCount > 1 ||
        (Parameters->DirtyRectsCount == 1 && !Parameters->pDirtyRects) || Parameters->pScrollRect ||
        Parameters->pScrollOffset)
      return DXGI_ERROR_INVALID_CALL;
    // The exchange disarms the trigger in the same step, so one arming raises once. It comes
    // before the device loss: with both armed, this call throws and the next one loses the device.
    switch (GRaiseAtPresent.exchange(D3D11Testing::TPresentRaise::None)) {
      case D3D11Testing::TPresentRaise::AccessViolation:
        throw EAccessViolation(u"Access violation while presenting");
      case D3D11Testing::TPresentRaise::OutOfMemory:
        throw EOutOfMemory(u"Out of memory while presenting");
      case D3D11Testing::TPresentRaise::None:
        break;
    }
    if (GLoseAtPresent.exchange(false)) {
      Device()->Lost = GLoseAtPresentReason;
      return Device()->Lost;
    }
    TD3DTexture& Back = *FBuffers[0];
    const UINT W = Back.Desc().Width;
    const UINT H = Back.Desc().Height;
    // With no dirty rectangle the full frame is shown.
    const RECT Dirty = Parameters->DirtyRectsCount ? *Parameters->pDirtyRects : RECT{0, 0, LONG(W), LONG(H)};
    if (!WindowFrames::Present(FWnd, Dirty, Back.Pixels(), Integer(W), Integer(H), Integer(W) * 4))
      return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : DXGI_ERROR_INVALID_CALL;
    // Flip-sequential: the back buffer keeps the frame just shown, and buffer 1 holds it too.
    std::memcpy(FBuffers[1]->Pixels(), Back.Pixels(), std::size_t(W) * H * 4);
    return S_OK;
  }

 private:
  void MakeBuffers(UINT Width, UINT Height) {
    D3D11_TEXTURE2D_DESC Desc;
    Desc.Width = Width;
    Desc.Height = Height;
    Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    Desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    Desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
    for (auto& B : FBuffers)
      B = new TD3DTexture(Device(), Desc);
  }

  HWND FWnd;
  TIntfPtr<TD3DTexture> FBuffers[2];
};

class TDXGIFactory final : public TD3DObject, public IDXGIFactory2 {
 public:
  using TD3DObject::TD3DObject;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDXGIFactory2::IID) return Answer(static_cast<IDXGIFactory2*>(this), Obj);
    return Refuse(Obj);
  }

  // The swap chain joins the state of the object passed as device, not that of the factory.
  HRESULT CreateSwapChainForHwnd(IUnknown* DeviceObject, HWND Wnd, const DXGI_SWAP_CHAIN_DESC1* Desc,
                                 const void* FullscreenDesc, IUnknown* RestrictToOutput,
                                 IDXGISwapChain1** SwapChain) override {
    if (!SwapChain) return E_INVALIDARG;
    *SwapChain = nullptr;
    auto* On = dynamic_cast<TD3DObject*>(DeviceObject);
    if (!On || !Desc || FullscreenDesc || RestrictToOutput) return E_INVALIDARG;
    if (On->Device()->Lost != S_OK) return On->Device()->Lost;
    if (Desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM || Desc->Stereo || Desc->SampleDesc.Count != 1 ||
        Desc->SampleDesc.Quality != 0 || Desc->BufferUsage != DXGI_USAGE_RENDER_TARGET_OUTPUT ||
        Desc->BufferCount != 2 ||
        (Desc->Scaling != DXGI_SCALING_NONE && Desc->Scaling != DXGI_SCALING_STRETCH) ||
        Desc->SwapEffect != DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
        Desc->AlphaMode != DXGI_ALPHA_MODE_UNSPECIFIED || Desc->Flags != 0)
      return E_INVALIDARG;
    RECT Client{};
    if (!GetClientRect(Wnd, &Client)) return E_INVALIDARG;
    const UINT Width = Desc->Width ? Desc->Width : UINT(Client.right);
    const UINT Height = Desc->Height ? Desc->Height : UINT(Client.bottom);
    if (Width == 0 || Height == 0 || Width > 16384 || Height > 16384) return E_INVALIDARG;
    auto* S = new TDXGISwapChain(On->Device(), Wnd, Width, Height);
    S->_AddRef();
    *SwapChain = S;
    return S_OK;
  }
};

class TDXGIAdapter final : public TD3DObject, public IDXGIAdapter {
 public:
  using TD3DObject::TD3DObject;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == IDXGIAdapter::IID) return Answer(static_cast<IDXGIAdapter*>(this), Obj);
    return Refuse(Obj);
  }

  HRESULT GetParent(const TGUID& IID, void** Parent) override {
    if (!Parent) return E_INVALIDARG;
    *Parent = nullptr;
    if (Device()->Lost != S_OK) return Device()->Lost;
    // The local pointer keeps the factory alive during the query and drops its reference
    // afterwards. If the interface is refused, the factory goes away with it. Each call makes a
    // new factory, so pointers from two calls differ.
    const TIntfPtr<TDXGIFactory> Factory(new TDXGIFactory(Device()));
    return Factory->QueryInterface(IID, Parent);
  }
};

class TD3DDevice final : public TD3DObject, public ID3D11Device, public IDXGIDevice1 {
 public:
  using TD3DObject::TD3DObject;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IID == IInterface::IID) return Answer(static_cast<IInterface*>(this), Obj);
    if (IID == ID3D11Device::IID) return Answer(static_cast<ID3D11Device*>(this), Obj);
    if (IID == IDXGIDevice1::IID) return Answer(static_cast<IDXGIDevice1*>(this), Obj);
    return Refuse(Obj);
  }

  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* Desc, const D3D11_SUBRESOURCE_DATA* InitialData,
                          ID3D11Texture2D** Texture2D) override {
    if (!Texture2D) return E_INVALIDARG;
    *Texture2D = nullptr;
    if (Device()->Lost != S_OK) return Device()->Lost;
    if (!Desc || InitialData || Desc->Width == 0 || Desc->Height == 0 || Desc->Width > 16384 ||
        Desc->Height > 16384 || Desc->MipLevels != 1 || Desc->ArraySize != 1 ||
        Desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM || Desc->SampleDesc.Count != 1 ||
        Desc->SampleDesc.Quality != 0 || Desc->Usage != D3D11_USAGE_DEFAULT || Desc->CPUAccessFlags != 0)
      return E_INVALIDARG;
    auto* T = new TD3DTexture(Device(), *Desc);
    T->_AddRef();
    *Texture2D = T;
    return S_OK;
  }

  HRESULT GetAdapter(IDXGIAdapter** Adapter) override {
    if (!Adapter) return E_INVALIDARG;
    *Adapter = nullptr;
    if (Device()->Lost != S_OK) return Device()->Lost;
    auto* A = new TDXGIAdapter(Device());
    A->_AddRef();
    *Adapter = A;
    return S_OK;
  }

  HRESULT SetMaximumFrameLatency(UINT MaxLatency) override {
    if (Device()->Lost != S_OK) return Device()->Lost;
    if (MaxLatency > 16) return DXGI_ERROR_INVALID_CALL;
    // Zero restores the default: setting 0 reads back as 3, while 17 is refused above.
    Device()->FrameLatency = MaxLatency ? MaxLatency : 3;
    return S_OK;
  }
  HRESULT GetMaximumFrameLatency(UINT* MaxLatency) override {
    if (!MaxLatency) return E_INVALIDARG;
    if (Device()->Lost != S_OK) return Device()->Lost;
    *MaxLatency = Device()->FrameLatency;
    return S_OK;
  }
};

}  // namespace

HRESULT D3D11CreateDevice(IUnknown* Adapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* FeatureLevels, UINT FeatureLevelCount, UINT SDKVersion,
                          ID3D11Device** Device, D3D_FEATURE_LEVEL* FeatureLevel,
                          ID3D11DeviceContext** ImmediateContext) {
  if (Device) *Device = nullptr;
  if (ImmediateContext) *ImmediateContext = nullptr;
  if (Adapter || DriverType != D3D_DRIVER_TYPE_HARDWARE || Software || SDKVersion != D3D11_SDK_VERSION ||
      (Flags & ~(D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_BGRA_SUPPORT)) ||
      (FeatureLevelCount && !FeatureLevels))
    return E_INVALIDARG;
  D3D_FEATURE_LEVEL Level = D3D_FEATURE_LEVEL_11_0;
  if (FeatureLevels && FeatureLevelCount) {
    const D3D_FEATURE_LEVEL* End = FeatureLevels + FeatureLevelCount;
    // The first supported entry in the caller's order wins, not the highest: 11_0 followed by 11_1
    // gives 11_0. Other levels are skipped, and a list without either one fails.
    const D3D_FEATURE_LEVEL* Found = std::find_if(FeatureLevels, End, [](D3D_FEATURE_LEVEL L) {
      return L == D3D_FEATURE_LEVEL_11_0 || L == D3D_FEATURE_LEVEL_11_1;
    });
    if (Found == End) return E_INVALIDARG;
    Level = *Found;
  }
  if (GCreateUnsupported) return DXGI_ERROR_UNSUPPORTED;
  auto State = std::make_shared<TDeviceState>();
  if (FeatureLevel) *FeatureLevel = Level;
  // Either output may be null. With both null the call only checks the arguments and reports the
  // level.
  if (Device) {
    auto* D = new TD3DDevice(State);
    D->_AddRef();
    *Device = D;
  }
  if (ImmediateContext) {
    auto* C = new TD3DContext(State);
    C->_AddRef();
    *ImmediateContext = C;
  }
  return S_OK;
}

void RegisterD3D11Library() {
  // The cast drops the signature, so the compiler cannot warn callers that fetch this entry by
  // name if the parameters change.
  RegisterLibrary(u"d3d11.dll", {{"D3D11CreateDevice", reinterpret_cast<FARPROC>(&D3D11CreateDevice)}});
}

namespace d3d_detail {

// Accepts any object made here, and answers E_INVALIDARG for null or a foreign one.
HRESULT DeviceState(IUnknown* AnyObjectOfTheDevice) {
  auto* O = dynamic_cast<TD3DObject*>(AnyObjectOfTheDevice);
  return O ? O->Device()->Lost : E_INVALIDARG;
}

Boolean LoseDevice(IUnknown* AnyObjectOfTheDevice, HRESULT Reason) {
  auto* O = dynamic_cast<TD3DObject*>(AnyObjectOfTheDevice);
  if (!O) return false;
  O->Device()->Lost = Reason;
  return true;
}

Boolean SameDevice(IUnknown* A, IUnknown* B) {
  auto* OA = dynamic_cast<TD3DObject*>(A);
  auto* OB = dynamic_cast<TD3DObject*>(B);
  // Compares the shared state rather than device pointers, so two textures still match after the
  // device object has been released.
  return OA && OB && OA->Device() == OB->Device();
}

// Returns the texture's own memory, not a copy; writes made while a DC is out are overwritten by
// ReleaseDC. Width and Height stay untouched when the result is null.
Cardinal* SurfacePixels(IUnknown* Surface, UINT& Width, UINT& Height) {
  auto* T = dynamic_cast<TD3DTexture*>(Surface);
  if (!T) return nullptr;
  Width = T->Desc().Width;
  Height = T->Desc().Height;
  return T->Pixels();
}

}  // namespace d3d_detail

namespace D3D11Testing {

void SetCreateUnsupported(Boolean Unsupported) {
  GCreateUnsupported = Unsupported;
}

Boolean LoseDevice(IUnknown* AnyObjectOfTheDevice, HRESULT Reason) {
  return d3d_detail::LoseDevice(AnyObjectOfTheDevice, Reason);
}

Cardinal* TexturePixels(ID3D11Texture2D* Texture) {
  TD3DTexture* T = OurTexture(Texture);
  return T ? T->Pixels() : nullptr;
}

void LoseDeviceAtPresent(Boolean Lose, HRESULT Reason) {
  // The reason is stored before the flag, so a Present1 on another thread that sees the flag also
  // sees this reason.
  GLoseAtPresentReason = Reason;
  GLoseAtPresent = Lose;
}

void RaiseAtPresent(TPresentRaise Raise) {
  GRaiseAtPresent = Raise;
}

// Swap chain buffers count too: a device, a context and one swap chain with its two buffers make
// 5.
Integer LiveObjects() {
  return GLiveObjects;
}

}  // namespace D3D11Testing
