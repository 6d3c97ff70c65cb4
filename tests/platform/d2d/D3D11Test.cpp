// The Direct3D 11 stand-in: device creation through run-time loading with its argument checks
// and the provoked unsupported answer, the device's interfaces and frame latency, textures and
// their copies, and a lost device whose objects all answer the loss.
#include "platform/d2d/D3D11.h"

#include <gtest/gtest.h>

#include <vector>

#include "D2DTestSupport.h"

namespace {

using d2d_test::Levels;

constexpr UINT RenderFlags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_SINGLETHREADED;

// A device and its context, released at the end of the test.
struct TDevice {
  // Members are destroyed in reverse order, so the context is given back before the device.
  TIntfPtr<ID3D11Device> Device;
  TIntfPtr<ID3D11DeviceContext> Context;
  // Starts as a failure, so a TDevice that was never filled in can't pass for a created one.
  HRESULT Result = E_FAIL;
};

// Both raw pointers start null and are handed to owners whatever the outcome, so a failed creation
// gives empty owners and the code in Result. Nothing is asserted here: callers check Result before
// they use the device. The 2 passed with Levels is its length and must change with it.
TDevice MakeDevice() {
  ID3D11Device* D = nullptr;
  ID3D11DeviceContext* C = nullptr;
  TDevice R;
  R.Result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, RenderFlags, Levels, 2,
                               D3D11_SDK_VERSION, &D, nullptr, &C);
  R.Device = Adopt(D);
  R.Context = Adopt(C);
  return R;
}

// Fields not set here, such as MipLevels and ArraySize, keep the values the struct starts with. A
// failure is recorded with EXPECT, since ASSERT can't be used in a function that returns a value;
// the caller then gets an empty owner.
TIntfPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* Device, UINT Width, UINT Height) {
  D3D11_TEXTURE2D_DESC Desc;
  Desc.Width = Width;
  Desc.Height = Height;
  Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  Desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
  ID3D11Texture2D* T = nullptr;
  EXPECT_EQ(Device->CreateTexture2D(&Desc, nullptr, &T), S_OK);
  return Adopt(T);
}

// Every pixel tells its place: Y << 16 | X, with the frame in the top byte.
void Paint(ID3D11Texture2D* T, UINT Width, UINT Height, Cardinal Frame) {
  // Rows are addressed with Width as the stride, so Width and Height must be the texture's own
  // size. With Frame 1 the pixel at (2, 1) becomes 0x01001002; a nonzero frame also keeps every
  // painted pixel different from the zero of an untouched one.
  Cardinal* P = D3D11Testing::TexturePixels(T);
  for (UINT Y = 0; Y < Height; ++Y)
    for (UINT X = 0; X < Width; ++X)
      P[Y * Width + X] = Frame << 24 | Y << 12 | X;
}

TEST(D3D11Test, CreatesTheDeviceTheRenderAsksForAndRefusesEveryOtherKind) {
  // The same two levels as the render's list in the other order: the answer changes from 11_0 to
  // 11_1, which shows that the caller's order decides and not the higher number.
  const D3D_FEATURE_LEVEL Reversed[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  const D3D_FEATURE_LEVEL Old[] = {D3D_FEATURE_LEVEL(0x9300)};
  const D3D_FEATURE_LEVEL OldThenNew[] = {D3D_FEATURE_LEVEL(0x9300), D3D_FEATURE_LEVEL_11_1};
  const struct {
    const char* Why;
    D3D_DRIVER_TYPE Driver;
    UINT Flags;
    const D3D_FEATURE_LEVEL* Levels;
    UINT LevelCount;
    UINT Sdk;
    HRESULT Expected;
    // Refusals expect 0, the value the loop puts in before the call.
    D3D_FEATURE_LEVEL Level;
  } Cases[] = {
      {"the render's call", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, Levels, 2, 7, S_OK,
       D3D_FEATURE_LEVEL_11_0},
      {"the first known level wins", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, Reversed, 2, 7, S_OK,
       D3D_FEATURE_LEVEL_11_1},
      {"unknown levels are passed over", D3D_DRIVER_TYPE_HARDWARE, 0, OldThenNew, 2, 7, S_OK,
       D3D_FEATURE_LEVEL_11_1},
      {"the default list", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, nullptr, 0, 7, S_OK,
       D3D_FEATURE_LEVEL_11_0},
      {"only older levels", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, Old, 1, 7, E_INVALIDARG,
       D3D_FEATURE_LEVEL(0)},
      {"a count without a list", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, nullptr, 2, 7, E_INVALIDARG,
       D3D_FEATURE_LEVEL(0)},
      {"another driver", D3D_DRIVER_TYPE_UNKNOWN, RenderFlags, Levels, 2, 7, E_INVALIDARG,
       D3D_FEATURE_LEVEL(0)},
      {"another version", D3D_DRIVER_TYPE_HARDWARE, RenderFlags, Levels, 2, 6, E_INVALIDARG,
       D3D_FEATURE_LEVEL(0)},
      {"a debug flag", D3D_DRIVER_TYPE_HARDWARE, RenderFlags | 0x2, Levels, 2, 7, E_INVALIDARG,
       D3D_FEATURE_LEVEL(0)},
  };
  for (const auto& C : Cases) {
    // A non-null start is what gives the null checks below their force: a refused call has to
    // clear both pointers itself, and one that left them alone would fail.
    ID3D11Device* D = reinterpret_cast<ID3D11Device*>(NativeUInt(0x10));  // never followed: cleared first
    ID3D11DeviceContext* X = reinterpret_cast<ID3D11DeviceContext*>(NativeUInt(0x10));
    D3D_FEATURE_LEVEL Level = D3D_FEATURE_LEVEL(0);
    EXPECT_EQ(
        D3D11CreateDevice(nullptr, C.Driver, nullptr, C.Flags, C.Levels, C.LevelCount, C.Sdk, &D, &Level, &X),
        C.Expected)
        << C.Why;
    EXPECT_EQ(Level, C.Level) << C.Why;
    EXPECT_EQ(D != nullptr, C.Expected == S_OK) << C.Why;
    EXPECT_EQ(X != nullptr, C.Expected == S_OK) << C.Why;
    // These are raw references with no owner, so they must go back here or the count after the
    // loop would not reach zero.
    if (D) D->_Release();
    if (X) X->_Release();
  }
  // Checked once after all the cases, so it also catches a refused creation that leaves an object
  // behind.
  EXPECT_EQ(D3D11Testing::LiveObjects(), 0);
}

TEST(D3D11Test, IsReachedThroughRunTimeLoadingAndAnswersUnsupportedWhenProvoked) {
  // Loaded in capitals here and named in lower case when the entry is removed below; both
  // spellings have to reach the same module.
  const HMODULE Module = LoadLibraryW(u"D3D11.DLL");
  ASSERT_NE(Module, nullptr);
  const auto Create = reinterpret_cast<TD3D11CreateDevice>(GetProcAddress(Module, "D3D11CreateDevice"));
  // The loaded entry is the very function the other tests call directly, so the switch set next
  // applies to both ways in.
  ASSERT_EQ(Create, &D3D11CreateDevice);

  // The switch holds until it is turned off again, so no device can be made between these two
  // calls.
  D3D11Testing::SetCreateUnsupported(true);
  ID3D11Device* D = reinterpret_cast<ID3D11Device*>(NativeUInt(0x10));
  ID3D11DeviceContext* X = reinterpret_cast<ID3D11DeviceContext*>(NativeUInt(0x10));
  EXPECT_EQ(Create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, RenderFlags, Levels, 2, 7, &D, nullptr, &X),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(D, nullptr);
  EXPECT_EQ(X, nullptr);
  D3D11Testing::SetCreateUnsupported(false);
  // The temporary TDevice dies at the end of this statement, which is why the count on the next
  // line can already be zero.
  EXPECT_EQ(MakeDevice().Result, S_OK) << "switched off, devices are made again";
  EXPECT_EQ(D3D11Testing::LiveObjects(), 0);

  // Removal also affects a module that is already loaded: the handle from above no longer finds
  // the entry. RestoreAll has to follow, or later lookups in the same process would miss it too.
  ASSERT_TRUE(LibraryTesting::SetEntryRemoved(u"d3d11.dll", "D3D11CreateDevice", true));
  EXPECT_EQ(GetProcAddress(Module, "D3D11CreateDevice"), nullptr);
  LibraryTesting::RestoreAll();
  EXPECT_TRUE(FreeLibrary(Module));
}

TEST(D3D11Test, TheDeviceIsItsDxgiDeviceAndKeepsItsFrameLatency) {
  {
    // The inner block ends the owners' lives before the count after it is taken.
    const TDevice T = MakeDevice();
    ASSERT_EQ(T.Result, S_OK);
    IDXGIDevice1* Dxgi = nullptr;
    ASSERT_EQ(T.Device->QueryInterface(IDXGIDevice1::IID, reinterpret_cast<void**>(&Dxgi)), S_OK);
    ASSERT_NE(Dxgi, nullptr);
    ID3D11Device* Back = nullptr;
    // The way back from the DXGI interface must give the same pointer. Each successful query adds
    // a reference, hence the separate releases of Back and Dxgi.
    ASSERT_EQ(Dxgi->QueryInterface(ID3D11Device::IID, reinterpret_cast<void**>(&Back)), S_OK);
    EXPECT_EQ(Back, T.Device.Get()) << "one object";
    Back->_Release();

    void* None = reinterpret_cast<void*>(NativeUInt(0x10));
    EXPECT_EQ(T.Context->QueryInterface(ID3D11Device::IID, &None), E_NOINTERFACE);
    EXPECT_EQ(None, nullptr);
    EXPECT_EQ(T.Device->QueryInterface(ID3D11Device::IID, nullptr), E_POINTER);

    // The rows run in order on one device and build on each other: 17 is refused and leaves the 16
    // set before it, then 0 is accepted and brings back the default of 3.
    const struct {
      UINT Set;
      HRESULT Expected;
      UINT Kept;
    } Latencies[] = {{1, S_OK, 1}, {16, S_OK, 16}, {17, DXGI_ERROR_INVALID_CALL, 16}, {0, S_OK, 3}};
    for (const auto& L : Latencies) {
      EXPECT_EQ(Dxgi->SetMaximumFrameLatency(L.Set), L.Expected) << L.Set;
      UINT Kept = 0;
      EXPECT_EQ(Dxgi->GetMaximumFrameLatency(&Kept), S_OK);
      EXPECT_EQ(Kept, L.Kept) << L.Set;
    }
    Dxgi->_Release();
  }
  EXPECT_EQ(D3D11Testing::LiveObjects(), 0) << "every reference given back frees the objects";
}

TEST(D3D11Test, TexturesAreCheckedAndCopiesAreClippedToBothTextures) {
  const TDevice T = MakeDevice();
  ASSERT_EQ(T.Result, S_OK);
  // The valid base for the refusals. Each case changes one field of a fresh copy, so the refusal
  // can only come from that field.
  D3D11_TEXTURE2D_DESC Good;
  Good.Width = 4;
  Good.Height = 3;
  Good.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Good.BindFlags = D3D11_BIND_RENDER_TARGET;
  Good.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
  const struct {
    const char* Why;
    void (*Change)(D3D11_TEXTURE2D_DESC&);
  } Refused[] = {
      {"no width", [](D3D11_TEXTURE2D_DESC& D) { D.Width = 0; }},
      {"too high", [](D3D11_TEXTURE2D_DESC& D) { D.Height = 16385; }},
      {"another format", [](D3D11_TEXTURE2D_DESC& D) { D.Format = DXGI_FORMAT_UNKNOWN; }},
      {"mip levels", [](D3D11_TEXTURE2D_DESC& D) { D.MipLevels = 0; }},
      {"an array", [](D3D11_TEXTURE2D_DESC& D) { D.ArraySize = 2; }},
      {"multisampled", [](D3D11_TEXTURE2D_DESC& D) { D.SampleDesc.Count = 4; }},
      {"CPU access", [](D3D11_TEXTURE2D_DESC& D) { D.CPUAccessFlags = 0x10000; }},
  };
  for (const auto& R : Refused) {
    D3D11_TEXTURE2D_DESC Desc = Good;
    R.Change(Desc);
    ID3D11Texture2D* Tex = reinterpret_cast<ID3D11Texture2D*>(NativeUInt(0x10));
    EXPECT_EQ(T.Device->CreateTexture2D(&Desc, nullptr, &Tex), E_INVALIDARG) << R.Why;
    EXPECT_EQ(Tex, nullptr) << R.Why;
  }
  EXPECT_EQ(T.Device->CreateTexture2D(&Good, nullptr, nullptr), E_INVALIDARG);

  // Larger than the 4 x 3 targets in both directions, so even a copy without a box has to be
  // clipped.
  const TIntfPtr<ID3D11Texture2D> Src = MakeTexture(T.Device.Get(), 6, 5);
  ASSERT_TRUE(Src);
  D3D11_TEXTURE2D_DESC Got;
  Src->GetDesc(&Got);
  EXPECT_EQ(Got.Width, 6u);
  EXPECT_EQ(Got.MiscFlags, D3D11_RESOURCE_MISC_GDI_COMPATIBLE);
  // Index 29 is the last of the 30 pixels, 4 * 6 + 5.
  EXPECT_EQ(D3D11Testing::TexturePixels(Src.Get())[29], 0u) << "a new texture is transparent black";
  Paint(Src.Get(), 6, 5, 1);

  const struct {
    const char* Why;
    Boolean WithBox;
    D3D11_BOX Box;
    UINT DstX, DstY;
    // The source pixel each target pixel should hold, by (target x, y) -> (source x, y).
    Integer OffsetX, OffsetY;
    // Right and bottom are exclusive. For the box from (4, 3) to (9, 9), the 6 x 5 source leaves 2
    // x 2 pixels; placed at (0, 1) they reach {0, 1, 2, 3}, and the offsets are 4 - 0 and 3 - 1.
    RECT Reached;  // in the 4 x 3 target
  } Copies[] = {
      {"the whole source, clipped", false, {}, 0, 0, 0, 0, {0, 0, 4, 3}},
      {"a box to a place", true, {1, 2, 0, 3, 4, 1}, 1, 0, 0, 2, {1, 0, 3, 2}},
      {"a box past the source's edge", true, {4, 3, 0, 9, 9, 1}, 0, 1, 4, 2, {0, 1, 2, 3}},
      {"to a place past the target's edge", false, {}, 3, 2, -3, -2, {3, 2, 4, 3}},
      {"an empty box", true, {2, 2, 0, 2, 4, 1}, 0, 0, 0, 0, {0, 0, 0, 0}},
      {"outside the target", false, {}, 4, 0, 0, 0, {0, 0, 0, 0}},
      {"a box with depth", true, {0, 0, 0, 2, 2, 2}, 0, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& C : Copies) {
    // A new target for each case starts at zero, so pixels outside Reached show whether the copy
    // wrote too far.
    const TIntfPtr<ID3D11Texture2D> Dst = MakeTexture(T.Device.Get(), 4, 3);
    // The copy returns no result, so a refused one shows only in pixels that stay zero.
    T.Context->CopySubresourceRegion(Dst.Get(), 0, C.DstX, C.DstY, 0, Src.Get(), 0,
                                     C.WithBox ? &C.Box : nullptr);
    const Cardinal* S = D3D11Testing::TexturePixels(Src.Get());
    const Cardinal* D = D3D11Testing::TexturePixels(Dst.Get());
    for (Integer Y = 0; Y < 3; ++Y)
      for (Integer X = 0; X < 4; ++X) {
        const Boolean In =
            X >= C.Reached.left && X < C.Reached.right && Y >= C.Reached.top && Y < C.Reached.bottom;
        // 6 is the source's row length and 4 the target's. In "a box to a place" target (1, 0)
        // reads S[(0 + 2) * 6 + 1 + 0], index 13, which is source (1, 2).
        const Cardinal Want = In ? S[(Y + C.OffsetY) * 6 + X + C.OffsetX] : 0u;
        EXPECT_EQ(D[Y * 4 + X], Want) << C.Why << " at " << X << "," << Y;
      }
  }

  // A texture of another device is not copied.
  const TDevice Other = MakeDevice();
  const TIntfPtr<ID3D11Texture2D> Foreign = MakeTexture(Other.Device.Get(), 4, 3);
  T.Context->CopySubresourceRegion(Foreign.Get(), 0, 0, 0, 0, Src.Get(), 0, nullptr);
  // The source's first pixel is 0x01000000 thanks to its frame byte, so a zero here proves that
  // nothing arrived.
  EXPECT_EQ(D3D11Testing::TexturePixels(Foreign.Get())[0], 0u);
}

TEST(D3D11Test, ALostDeviceAnswersTheLossFromEveryObjectAndOthersGoOn) {
  const TDevice Lost = MakeDevice();
  const TDevice Kept = MakeDevice();
  // Both textures are made and painted before the loss, because the lost device refuses to create
  // any.
  const TIntfPtr<ID3D11Texture2D> Src = MakeTexture(Lost.Device.Get(), 2, 2);
  const TIntfPtr<ID3D11Texture2D> Dst = MakeTexture(Lost.Device.Get(), 2, 2);
  Paint(Src.Get(), 2, 2, 1);
  // The second round loses a device that is already lost and expects the new reason from it, so
  // the latest loss replaces the earlier one.
  for (const HRESULT Reason : {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET}) {
    ASSERT_TRUE(D3D11Testing::LoseDevice(Src.Get(), Reason)) << "any object of the device loses it";
    ID3D11Texture2D* Tex = nullptr;
    D3D11_TEXTURE2D_DESC Desc;
    Desc.Width = Desc.Height = 2;
    Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    EXPECT_EQ(Lost.Device->CreateTexture2D(&Desc, nullptr, &Tex), Reason);
    EXPECT_EQ(Tex, nullptr);
    IDXGIDevice1* Dxgi = nullptr;
    // Asking for an interface still works after the loss; it is the call made through it that
    // answers the reason, though a latency of 1 is otherwise accepted.
    ASSERT_EQ(Lost.Device->QueryInterface(IDXGIDevice1::IID, reinterpret_cast<void**>(&Dxgi)), S_OK);
    EXPECT_EQ(Dxgi->SetMaximumFrameLatency(1), Reason);
    Dxgi->_Release();
    Lost.Context->CopySubresourceRegion(Dst.Get(), 0, 0, 0, 0, Src.Get(), 0, nullptr);
    // Index 3 is pixel (1, 1), painted nonzero in the source. The pixels stay readable on a lost
    // device.
    EXPECT_EQ(D3D11Testing::TexturePixels(Dst.Get())[3], 0u) << "nothing is copied";

    ID3D11Texture2D* Fine = nullptr;
    // The descriptor is the one the lost device has just refused, so that refusal came from the
    // loss and not from its fields.
    EXPECT_EQ(Kept.Device->CreateTexture2D(&Desc, nullptr, &Fine), S_OK) << "another device goes on";
    if (Fine) Fine->_Release();
  }
  // Without an object there is no device to lose, and the answer is false.
  EXPECT_FALSE(D3D11Testing::LoseDevice(nullptr, DXGI_ERROR_DEVICE_REMOVED));
}

}  // namespace
