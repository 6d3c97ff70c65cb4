// The Direct3D 11 and DXGI stand-in, as far as the Direct2D render asks of it: the device and its
// immediate context, GDI-compatible 32-bit textures with their copies, and the DXGI device with
// its frame latency. Interfaces are ours: abstract classes over IInterface with identifiers of
// their own, counted, carrying only the methods the render calls. Every object of a device shares
// that device's state, so once the device is lost (provoked through D3D11Testing) every call of
// any of its objects answers the loss.
//
// D3D11CreateDevice is reached through run-time loading: the stand-in enters "d3d11.dll" with
// that entry point into the table of Libraries.h (RegisterD3D11Library, at the platform's
// start-up).
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Gdi.h"
#include "platform/win/Libraries.h"

using IUnknown = IInterface;
using ULONG = Cardinal;

// Counted references to the stand-ins' interfaces: what a creating call handed out, taken over,
// and another interface of the same object (nil when it has none).
template <class I>
TIntfPtr<I> Adopt(I* P) {
  TIntfPtr<I> R(P);
  if (P) P->_Release();
  return R;
}

template <class I>
TIntfPtr<I> Ask(IInterface* From) {
  void* P = nullptr;
  if (!From || From->QueryInterface(I::IID, &P) != S_OK) return nullptr;
  return Adopt(static_cast<I*>(P));
}

// The answers of ours and the platform's that the render tells apart.
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);

enum D3D_DRIVER_TYPE : Cardinal { D3D_DRIVER_TYPE_UNKNOWN = 0, D3D_DRIVER_TYPE_HARDWARE = 1 };
enum D3D_FEATURE_LEVEL : Cardinal { D3D_FEATURE_LEVEL_11_0 = 0xB000, D3D_FEATURE_LEVEL_11_1 = 0xB100 };

inline constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
inline constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
inline constexpr UINT D3D11_SDK_VERSION = 7;

enum DXGI_FORMAT : Cardinal { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_B8G8R8A8_UNORM = 87 };

struct DXGI_SAMPLE_DESC {
  UINT Count = 1;
  UINT Quality = 0;
};

enum D3D11_USAGE : Cardinal { D3D11_USAGE_DEFAULT = 0 };
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200;

struct D3D11_TEXTURE2D_DESC {
  UINT Width = 0;
  UINT Height = 0;
  UINT MipLevels = 1;
  UINT ArraySize = 1;
  DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
  UINT BindFlags = 0;
  UINT CPUAccessFlags = 0;
  UINT MiscFlags = 0;
};

struct D3D11_BOX {
  UINT left = 0;
  UINT top = 0;
  UINT front = 0;
  UINT right = 0;
  UINT bottom = 0;
  UINT back = 1;
};

struct D3D11_SUBRESOURCE_DATA;  // initial data is never given

class ID3D11Resource : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000A1}")
 protected:
  ~ID3D11Resource() = default;
};

class ID3D11Texture2D : public virtual ID3D11Resource {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000A2}")
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* Desc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};

class ID3D11DeviceContext : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000A3}")
  // Copies the box of the source (all of it for a null box) to (DstX, DstY) of the target,
  // clipped to both; subresource 0 and depth 0 only. Nothing for textures of another device,
  // of another format, or once the device is lost.
  virtual void CopySubresourceRegion(ID3D11Resource* DstResource, UINT DstSubresource, UINT DstX, UINT DstY,
                                     UINT DstZ, ID3D11Resource* SrcResource, UINT SrcSubresource,
                                     const D3D11_BOX* SrcBox) = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};

class ID3D11Device : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000A4}")
  // B8G8R8A8 textures of one level, one layer and one sample, with default usage; their pixels
  // start transparent black. E_INVALIDARG for anything else, a zero size or a size past 16384.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* Desc, const D3D11_SUBRESOURCE_DATA* InitialData,
                                  ID3D11Texture2D** Texture2D) = 0;

 protected:
  ~ID3D11Device() = default;
};

// A texture seen from DXGI: what a swap chain's buffers are, and what GDI draws into.
class IDXGISurface : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B2}")
 protected:
  ~IDXGISurface() = default;
};

class IDXGISurface1 : public virtual IDXGISurface {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B3}")
  // A memory DC of our GDI holding the surface's pixels, for a GDI-compatible texture only
  // (DXGI_ERROR_INVALID_CALL otherwise, or while a DC is out). What GDI draws goes back into
  // the surface at ReleaseDC; Discard has no meaning here.
  virtual HRESULT GetDC(Boolean Discard, HDC* DC) = 0;
  // Gives the DC back; DXGI_ERROR_INVALID_CALL when none is out. The dirty rectangle is not
  // needed: the whole surface is taken back.
  virtual HRESULT ReleaseDC(RECT* Dirty) = 0;

 protected:
  ~IDXGISurface1() = default;
};

class IDXGIAdapter;

class IDXGIDevice1 : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B1}")
  virtual HRESULT GetAdapter(IDXGIAdapter** Adapter) = 0;
  // 1 to 16 frames (0 is the default, 3); DXGI_ERROR_INVALID_CALL past 16.
  virtual HRESULT SetMaximumFrameLatency(UINT MaxLatency) = 0;
  virtual HRESULT GetMaximumFrameLatency(UINT* MaxLatency) = 0;

 protected:
  ~IDXGIDevice1() = default;
};

class IDXGIAdapter : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B4}")
  // The adapter's factory, as the interface asked (IDXGIFactory2).
  virtual HRESULT GetParent(const TGUID& IID, void** Parent) = 0;

 protected:
  ~IDXGIAdapter() = default;
};

enum DXGI_SCALING : Cardinal { DXGI_SCALING_STRETCH = 0, DXGI_SCALING_NONE = 1 };
enum DXGI_SWAP_EFFECT : Cardinal { DXGI_SWAP_EFFECT_DISCARD = 0, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3 };
enum DXGI_ALPHA_MODE : Cardinal { DXGI_ALPHA_MODE_UNSPECIFIED = 0 };
inline constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

struct DXGI_SWAP_CHAIN_DESC1 {
  UINT Width = 0;
  UINT Height = 0;
  DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  Boolean Stereo = false;
  DXGI_SAMPLE_DESC SampleDesc;
  UINT BufferUsage = 0;
  UINT BufferCount = 0;
  DXGI_SCALING Scaling = DXGI_SCALING_STRETCH;
  DXGI_SWAP_EFFECT SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  DXGI_ALPHA_MODE AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
  UINT Flags = 0;
};

struct DXGI_PRESENT_PARAMETERS {
  UINT DirtyRectsCount = 0;
  RECT* pDirtyRects = nullptr;
  RECT* pScrollRect = nullptr;
  POINT* pScrollOffset = nullptr;
};

class IDXGISwapChain1 : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B5}")
  // Buffer 0 is the back buffer, where frames are drawn; buffer 1 holds the frame last
  // presented. Asked as IDXGISurface, IDXGISurface1 or ID3D11Texture2D; counted for the caller.
  // DXGI_ERROR_INVALID_CALL for other buffers.
  virtual HRESULT GetBuffer(UINT Buffer, const TGUID& IID, void** Surface) = 0;
  // New buffers of the size (0 for the window's client size), count and format kept when 0 and
  // DXGI_FORMAT_UNKNOWN. Their pixels start transparent black. DXGI_ERROR_INVALID_CALL while a
  // buffer is still referenced outside the swap chain, or for counts other than 2.
  virtual HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                UINT SwapChainFlags) = 0;
  // Copies the dirty rectangle (the whole buffer without one) of the back buffer onto the
  // window's top-level surface at the window's client origin, cut to its visible region, pixel
  // for pixel whatever the scaling (WindowClient.h); the next look at the queue presents it. Then
  // buffer 1 holds the frame, and the back buffer keeps it, so the next frame starts from it.
  // Sync interval 0 and flags 0 only; one dirty rectangle at most. DXGI_ERROR_INVALID_CALL once
  // the window is gone, E_OUTOFMEMORY when its surface cannot be made.
  virtual HRESULT Present1(UINT SyncInterval, UINT PresentFlags,
                           const DXGI_PRESENT_PARAMETERS* Parameters) = 0;

 protected:
  ~IDXGISwapChain1() = default;
};

class IDXGIFactory2 : public virtual IUnknown {
 public:
  OXC_INTERFACE("{5A0C7E10-3D11-4F00-9A01-0000000000B6}")
  // A swap chain of two buffers for a window of the calling process, on a device of ours:
  // width and height 0 take the window's client size; B8G8R8A8, one sample, render-target
  // output, scaling none or stretch, flip-sequential, alpha unspecified, no flags, no full-screen
  // description and no output restriction. E_INVALIDARG for anything else (a window that does
  // not exist, a size of 0 taken from an empty client area); the device's loss when it is lost.
  virtual HRESULT CreateSwapChainForHwnd(IUnknown* Device, HWND Wnd, const DXGI_SWAP_CHAIN_DESC1* Desc,
                                         const void* FullscreenDesc, IUnknown* RestrictToOutput,
                                         IDXGISwapChain1** SwapChain) = 0;

 protected:
  ~IDXGIFactory2() = default;
};

// S_OK with the device (as ID3D11Device and IDXGIDevice1) and its immediate context, each
// counted for the caller; either out-parameter may be null. The device must be the hardware
// driver without adapter or software module, SDK version 7; the feature-level list, when given,
// must hold 11.0 or 11.1, and the device takes its first such level (11.0 without a list).
// Refused: E_INVALIDARG for other drivers, versions, flags other than BGRA support and single
// threaded, or a level list without either; DXGI_ERROR_UNSUPPORTED when D3D11Testing says so.
HRESULT D3D11CreateDevice(IUnknown* Adapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* FeatureLevels, UINT FeatureLevelCount, UINT SDKVersion,
                          ID3D11Device** Device, D3D_FEATURE_LEVEL* FeatureLevel,
                          ID3D11DeviceContext** ImmediateContext);
using TD3D11CreateDevice = decltype(&D3D11CreateDevice);

// Enters "d3d11.dll" with its entry point into the table of run-time loading.
void RegisterD3D11Library();

// What the other stand-ins of the folder ask of a device's objects.
namespace d3d_detail {
// S_OK, or the loss of the object's device; E_INVALIDARG for an object not of ours.
HRESULT DeviceState(IUnknown* AnyObjectOfTheDevice);
// Loses the device of the object with Reason; false for an object not of ours.
Boolean LoseDevice(IUnknown* AnyObjectOfTheDevice, HRESULT Reason);
// Whether both objects belong to one device.
Boolean SameDevice(IUnknown* A, IUnknown* B);
// The pixels of a surface of ours (rows of Width pixels, top first), or nullptr.
Cardinal* SurfacePixels(IUnknown* Surface, UINT& Width, UINT& Height);
}  // namespace d3d_detail

namespace D3D11Testing {
// The next D3D11CreateDevice calls answer DXGI_ERROR_UNSUPPORTED until switched off.
void SetCreateUnsupported(Boolean Unsupported);
// Loses the device of any of its objects: every later call of its objects answers Reason
// (DXGI_ERROR_DEVICE_REMOVED or DXGI_ERROR_DEVICE_RESET). False for an object not of ours.
Boolean LoseDevice(IUnknown* AnyObjectOfTheDevice, HRESULT Reason);
// The pixels of a texture of ours (32-bit premultiplied B, G, R, A, rows top first, Width
// a row), or nullptr.
Cardinal* TexturePixels(ID3D11Texture2D* Texture);
// The next Present1 of any swap chain of the device loses the device with Reason, answering it.
void LoseDeviceAtPresent(Boolean Lose, HRESULT Reason = DXGI_ERROR_DEVICE_REMOVED);
// What the next Present1 raises instead of presenting, once: none, EAccessViolation or
// EOutOfMemory.
enum class TPresentRaise { None, AccessViolation, OutOfMemory };
void RaiseAtPresent(TPresentRaise Raise);
// Live objects of the stand-in, for leak checks.
Integer LiveObjects();
}  // namespace D3D11Testing
