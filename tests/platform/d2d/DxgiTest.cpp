// The DXGI stand-in: the device's adapter and factory, swap chains for windows with their checks,
// presenting dirty rectangles onto the window's surface (buffer 1 and the back buffer then
// hold the frame), resizing, GDI DCs over GDI-compatible surfaces, and the provoked failures of
// presenting.
#include <gtest/gtest.h>

#include <vector>

#include "D2DTestSupport.h"
#include "platform/d2d/D3D11.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Gdi.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowClient.h"

namespace {

using d2d_test::Levels;

constexpr const char16_t* SwapClass = u"DxgiTest.Window";

HWND MakeWindow(Integer Width, Integer Height) {
  return d2d_test::MakeWindow(SwapClass, Width, Height);
}

// The chain of objects the render makes, each released at the end of the test.
struct TChain {
  // Members are destroyed in reverse order, so the factory goes first and the device last. A swap
  // chain declared after its TChain in a test is released before any of them.
  TIntfPtr<ID3D11Device> Device;
  TIntfPtr<ID3D11DeviceContext> Context;
  TIntfPtr<IDXGIDevice1> Dxgi;
  TIntfPtr<IDXGIFactory2> Factory;
};

// Walks from the device to its DXGI interface, on to the adapter and from there to the adapter's
// parent, so the factory belongs to the same device that the swap chains are later made for.
TChain MakeChain() {
  TChain C;
  ID3D11Device* D = nullptr;
  ID3D11DeviceContext* X = nullptr;
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 33, Levels, 2, 7, &D, nullptr, &X),
            S_OK);
  C.Device = Adopt(D);
  C.Context = Adopt(X);
  C.Dxgi = Ask<IDXGIDevice1>(C.Device.Get());
  IDXGIAdapter* A = nullptr;
  EXPECT_EQ(C.Dxgi->GetAdapter(&A), S_OK);
  // The adapter is needed just to reach the factory and is released on return; the factory is held
  // by its own reference.
  const TIntfPtr<IDXGIAdapter> Adapter = Adopt(A);
  void* F = nullptr;
  EXPECT_EQ(Adapter->GetParent(IDXGIFactory2::IID, &F), S_OK);
  C.Factory = Adopt(static_cast<IDXGIFactory2*>(F));
  return C;
}

// The one description the tests expect to be accepted; the refusals each change a single field of
// it. Width and Height are left at their defaults, which makes the swap chain take the window's
// client size.
DXGI_SWAP_CHAIN_DESC1 RenderDesc() {
  DXGI_SWAP_CHAIN_DESC1 D;
  D.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  D.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  D.BufferCount = 2;
  D.Scaling = DXGI_SCALING_NONE;
  D.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  return D;
}

TIntfPtr<IDXGISwapChain1> MakeSwapChain(const TChain& C, HWND Wnd) {
  const DXGI_SWAP_CHAIN_DESC1 Desc = RenderDesc();
  IDXGISwapChain1* S = nullptr;
  EXPECT_EQ(C.Factory->CreateSwapChainForHwnd(C.Device.Get(), Wnd, &Desc, nullptr, nullptr, &S), S_OK);
  return Adopt(S);
}

// Every call hands out a fresh reference to a buffer. While such a pointer lives, ResizeBuffers
// refuses, so tests that resize must let it go first.
TIntfPtr<ID3D11Texture2D> Buffer(IDXGISwapChain1* S, UINT Index) {
  void* P = nullptr;
  EXPECT_EQ(S->GetBuffer(Index, ID3D11Texture2D::IID, &P), S_OK);
  return Adopt(static_cast<ID3D11Texture2D*>(P));
}

// Writes straight into the texture's memory without going through the context. The pixels are
// taken as Width * Height words with no padding between rows, and the cast makes the product a
// size_t before it can overflow.
void Fill(ID3D11Texture2D* T, Cardinal Color) {
  D3D11_TEXTURE2D_DESC D;
  T->GetDesc(&D);
  Cardinal* P = D3D11Testing::TexturePixels(T);
  std::fill(P, P + std::size_t(D.Width) * D.Height, Color);
}

// R is a copy owned by this call, so the pointer stored in P stays valid until Present1 returns.
// The result is passed on unchecked because some tests expect a failure here.
HRESULT PresentRect(IDXGISwapChain1* S, RECT R) {
  DXGI_PRESENT_PARAMETERS P;
  P.DirtyRectsCount = 1;
  P.pDirtyRects = &R;
  return S->Present1(0, 0, &P);
}

TEST(DxgiTest, SwapChainsTakeTheClientSizeAndOnlyTheRendersKind) {
  const HWND Wnd = MakeWindow(30, 20);
  const HWND Empty = MakeWindow(0, 0);
  const TChain C = MakeChain();
  ASSERT_TRUE(C.Factory);
  {
    // The inner block releases this swap chain, so none is left on the window when the refusals
    // below are tried.
    const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Wnd);
    ASSERT_TRUE(S);
    D3D11_TEXTURE2D_DESC D;
    Buffer(S.Get(), 0)->GetDesc(&D);
    EXPECT_EQ(D.Width, 30u) << "width 0 is the client width";
    EXPECT_EQ(D.Height, 20u);
    EXPECT_TRUE(D.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE);
    void* P = nullptr;
    // With two buffers the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(S->GetBuffer(2, IDXGISurface::IID, &P), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(S->GetBuffer(1, IDXGISurface1::IID, &P), S_OK);
    // P was not adopted, so its reference is given back by hand.
    static_cast<IDXGISurface1*>(P)->_Release();
  }
  const struct {
    const char* Why;
    void (*Change)(DXGI_SWAP_CHAIN_DESC1&);
  } Refused[] = {
      {"another format", [](DXGI_SWAP_CHAIN_DESC1& D) { D.Format = DXGI_FORMAT_UNKNOWN; }},
      {"multisampling", [](DXGI_SWAP_CHAIN_DESC1& D) { D.SampleDesc.Count = 4; }},
      {"three buffers", [](DXGI_SWAP_CHAIN_DESC1& D) { D.BufferCount = 3; }},
      {"no usage", [](DXGI_SWAP_CHAIN_DESC1& D) { D.BufferUsage = 0; }},
      {"the old swap effect", [](DXGI_SWAP_CHAIN_DESC1& D) { D.SwapEffect = DXGI_SWAP_EFFECT_DISCARD; }},
      {"flags", [](DXGI_SWAP_CHAIN_DESC1& D) { D.Flags = 2; }},
  };
  for (const auto& R : Refused) {
    // A fresh description for each row, so that changes do not pile up and each refusal has one
    // cause.
    DXGI_SWAP_CHAIN_DESC1 Desc = RenderDesc();
    R.Change(Desc);
    IDXGISwapChain1* S = nullptr;
    EXPECT_EQ(C.Factory->CreateSwapChainForHwnd(C.Device.Get(), Wnd, &Desc, nullptr, nullptr, &S),
              E_INVALIDARG)
        << R.Why;
    EXPECT_EQ(S, nullptr) << R.Why;
  }
  // The description is valid again here, which leaves the window or the device as the reason for
  // the next three refusals.
  const DXGI_SWAP_CHAIN_DESC1 Desc = RenderDesc();
  IDXGISwapChain1* S = nullptr;
  EXPECT_EQ(C.Factory->CreateSwapChainForHwnd(C.Device.Get(), Empty, &Desc, nullptr, nullptr, &S),
            E_INVALIDARG)
      << "an empty client area";
  // The handle is used once more after its window is destroyed, to show that a stale handle is
  // refused as well.
  DestroyWindow(Empty);
  EXPECT_EQ(C.Factory->CreateSwapChainForHwnd(C.Device.Get(), Empty, &Desc, nullptr, nullptr, &S),
            E_INVALIDARG)
      << "a window that is gone";
  EXPECT_EQ(C.Factory->CreateSwapChainForHwnd(nullptr, Wnd, &Desc, nullptr, nullptr, &S), E_INVALIDARG)
      << "no device";
  DestroyWindow(Wnd);
}

TEST(DxgiTest, PresentCopiesTheDirtyRectangleAndLeavesTheFrameInBothBuffers) {
  const HWND Wnd = MakeWindow(8, 6);
  const TChain C = MakeChain();
  const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Wnd);
  ASSERT_TRUE(S);
  const TIntfPtr<ID3D11Texture2D> Back = Buffer(S.Get(), 0);
  const TIntfPtr<ID3D11Texture2D> Shown = Buffer(S.Get(), 1);

  Fill(Back.Get(), 0xFF0000FFu);
  DXGI_PRESENT_PARAMETERS Whole;
  ASSERT_EQ(S->Present1(0, 0, &Whole), S_OK) << "no dirty rectangle presents the whole buffer";
  // The next frame draws only a rectangle, over the frame it starts from.
  Cardinal* B = D3D11Testing::TexturePixels(Back.Get());
  EXPECT_EQ(B[0], 0xFF0000FFu) << "the back buffer starts from the frame just presented";
  // Rows 1 and 2, columns 2 to 4: the same half-open area as RECT{2, 1, 5, 3}, whose right and
  // bottom edges are not part of it.
  for (Integer Y = 1; Y < 3; ++Y)
    for (Integer X = 2; X < 5; ++X)
      B[Y * 8 + X] = 0xFF00FF00u;
  B[5 * 8 + 7] = 0xFFFF0000u;  // drawn outside the dirty rectangle: not shown
  ASSERT_EQ(PresentRect(S.Get(), RECT{2, 1, 5, 3}), S_OK);

  Headless::TImage Image;
  ASSERT_TRUE(d2d_test::ClientImage(Wnd, Image));
  ASSERT_EQ(Image.Width, 8);
  ASSERT_EQ(Image.Height, 6);
  for (Integer Y = 0; Y < 6; ++Y)
    for (Integer X = 0; X < 8; ++X) {
      const Boolean Dirty = X >= 2 && X < 5 && Y >= 1 && Y < 3;
      EXPECT_EQ(Image.Pixel(X, Y), Dirty ? 0xFF00FF00u : 0xFF0000FFu) << X << "," << Y;
    }
  const Cardinal* F = D3D11Testing::TexturePixels(Shown.Get());
  EXPECT_EQ(F[1 * 8 + 2], 0xFF00FF00u) << "buffer 1 holds the frame just presented";
  // The dirty rectangle limits what reaches the window, not what the buffers carry: the pixel at
  // (7, 5), index 47, is missing from the client image yet present in buffer 1.
  EXPECT_EQ(F[5 * 8 + 7], 0xFFFF0000u);

  const struct {
    const char* Why;
    UINT Sync, Flags, Count;
    Boolean Scroll;
  } Refused[] = {
      {"a sync interval", 1, 0, 1, false},
      {"flags", 0, 1, 1, false},
      {"two dirty rectangles", 0, 0, 2, false},
      {"a scroll rectangle", 0, 0, 1, true},
  };
  for (const auto& R : Refused) {
    // The first rectangle covers the whole 8 by 6 buffer and is valid by itself, so each refusal
    // comes from the sync interval, the flags, the count or the scroll rectangle.
    RECT Rects[2] = {{0, 0, 8, 6}, {0, 0, 1, 1}};
    DXGI_PRESENT_PARAMETERS P;
    P.DirtyRectsCount = R.Count;
    P.pDirtyRects = Rects;
    P.pScrollRect = R.Scroll ? Rects : nullptr;
    EXPECT_EQ(S->Present1(R.Sync, R.Flags, &P), DXGI_ERROR_INVALID_CALL) << R.Why;
  }
  EXPECT_EQ(S->Present1(0, 0, nullptr), DXGI_ERROR_INVALID_CALL);
  DestroyWindow(Wnd);
}

// Takes and dispatches what the looks at the queue find; the last look presents what was drawn.
void Pump() {
  MSG M;
  // The bound keeps a window that goes on producing messages from hanging the test.
  for (Integer I = 0; I < 1000 && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE); ++I)
    DispatchMessageW(&M);
}

TEST(DxgiTest, PresentIntoAChildWindowLandsAtTheChildsPlaceOnly) {
  // A bordered parent: its client area starts 1 pixel in on its surface, and the border around it
  // is the parent's own, never a child's.
  constexpr Integer TopW = 20, TopH = 16;
  constexpr Cardinal Green = 0xFF00FF00u;
  // Shown is the child's rectangle moved by the border of 1 and then clipped. The client area
  // covers 1 to 19 by 1 to 15 on the surface, so a child at 16 to 24 across lands at 17 to 25 and
  // is cut at 19. The sibling covers 7 to 15 across on the surface, which leaves the child below
  // it columns 3 to 6.
  const struct {
    const char* Why;
    RECT Child;  // in the parent's client coordinates
    DWORD Style;
    Boolean SiblingAbove;  // a shown sibling at (6, 2), 8 by 8, above the child
    RECT Shown;            // where the frame lands on the top-level surface
  } Cases[] = {
      {"inside the parent", {5, 4, 11, 9}, WS_VISIBLE, false, {6, 5, 12, 10}},
      {"over the parent's client edge", {16, 12, 24, 20}, WS_VISIBLE, false, {17, 13, 19, 15}},
      {"a sibling above, clipped", {2, 2, 10, 10}, WS_VISIBLE | WS_CLIPSIBLINGS, true, {3, 3, 7, 11}},
      {"hidden", {5, 4, 11, 9}, 0, false, {0, 0, 0, 0}},
  };
  const TChain C = MakeChain();
  for (const auto& K : Cases) {
    const HWND Top = d2d_test::MakeWindow(SwapClass, TopW, TopH, WS_VISIBLE | WS_BORDER);
    const HWND Child =
        d2d_test::MakeWindow(SwapClass, K.Child.right - K.Child.left, K.Child.bottom - K.Child.top,
                             WS_CHILD | K.Style, Top, K.Child.left, K.Child.top);
    ASSERT_NE(Child, nullptr) << K.Why;
    const HWND Sibling =
        K.SiblingAbove ? d2d_test::MakeWindow(SwapClass, 8, 8, WS_CHILD | WS_VISIBLE, Top, 6, 2) : nullptr;
    // Lets the windows finish their own painting, so that the surface and the present count taken
    // next are a steady baseline and later differences come from the swap chain.
    Pump();
    Headless::TImage Before;
    ASSERT_TRUE(Headless::WindowSurface(Top, Before)) << K.Why;
    const Integer Presents = Headless::PresentCount(Top);
    {
      const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Child);
      ASSERT_TRUE(S) << K.Why;
      Fill(Buffer(S.Get(), 0).Get(), Green);
      DXGI_PRESENT_PARAMETERS Whole;
      ASSERT_EQ(S->Present1(0, 0, &Whole), S_OK) << K.Why;
    }
    // Read after the swap chain is released: the frame belongs to the window's surface by now and
    // has to outlive the chain.
    Headless::TImage Surface;
    ASSERT_TRUE(Headless::WindowSurface(Top, Surface)) << K.Why;
    ASSERT_EQ(Surface.Width, TopW) << K.Why;
    ASSERT_EQ(Surface.Height, TopH) << K.Why;
    for (Integer Y = 0; Y < TopH; ++Y)
      for (Integer X = 0; X < TopW; ++X) {
        const Boolean In = X >= K.Shown.left && X < K.Shown.right && Y >= K.Shown.top && Y < K.Shown.bottom;
        EXPECT_EQ(Surface.Pixel(X, Y), In ? Green : Before.Pixel(X, Y)) << K.Why << " at " << X << "," << Y;
      }
    // The frame is drawing like any other: the next look presents it, and only it.
    Pump();
    // A hidden child has an empty rectangle. Nothing is drawn then, so the count must not move and
    // there is no last presented area to compare.
    const Boolean Any = K.Shown.right > K.Shown.left;
    EXPECT_EQ(Headless::PresentCount(Top), Presents + (Any ? 1 : 0)) << K.Why;
    if (Any) {
      EXPECT_EQ(Headless::LastPresented(Top), K.Shown) << K.Why;
    }
    if (Sibling) DestroyWindow(Sibling);
    DestroyWindow(Child);
    DestroyWindow(Top);
  }
}

TEST(DxgiTest, ResizeMakesNewBuffersOnlyWhenNoneIsHeldOutside) {
  const HWND Wnd = MakeWindow(8, 6);
  const TChain C = MakeChain();
  const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Wnd);
  {
    // This reference alone causes the refusal. It ends with the block, and the resize to the same
    // 12 by 4 then succeeds.
    const TIntfPtr<ID3D11Texture2D> Held = Buffer(S.Get(), 0);
    EXPECT_EQ(S->ResizeBuffers(0, 12, 4, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  }
  EXPECT_EQ(S->ResizeBuffers(3, 12, 4, DXGI_FORMAT_UNKNOWN, 0), E_INVALIDARG);
  // In DXGI a buffer count of 0 and an unknown format mean that the present ones are kept, so only
  // the size changes.
  ASSERT_EQ(S->ResizeBuffers(0, 12, 4, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  D3D11_TEXTURE2D_DESC D;
  const TIntfPtr<ID3D11Texture2D> Back = Buffer(S.Get(), 0);
  Back->GetDesc(&D);
  EXPECT_EQ(D.Width, 12u);
  EXPECT_EQ(D.Height, 4u);
  Fill(Back.Get(), 0xFF112233u);
  // The buffers are now wider than the window and less high: 12 by 4 against 8 by 6. Pixel (7, 3)
  // is the last one both have, and row 4 the first that the buffers do not reach.
  ASSERT_EQ(PresentRect(S.Get(), RECT{0, 0, 12, 4}), S_OK);
  Headless::TImage Image;
  ASSERT_TRUE(d2d_test::ClientImage(Wnd, Image));
  // Buffers of another size than the client area show pixel for pixel, cut to the window.
  EXPECT_EQ(Image.Width, 8) << "the window keeps its size";
  EXPECT_EQ(Image.Pixel(7, 3), 0xFF112233u);
  EXPECT_EQ(Image.Pixel(0, 4), 0u) << "below the buffers nothing was presented";
  Headless::TImage Surface;
  ASSERT_TRUE(Headless::WindowSurface(Wnd, Surface));
  EXPECT_EQ(Surface.Width, 8) << "the columns past the window went nowhere";
  DestroyWindow(Wnd);
}

TEST(DxgiTest, TheGdiDcOfASurfaceDrawsIntoItsPixels) {
  const TChain C = MakeChain();
  D3D11_TEXTURE2D_DESC Desc;
  Desc.Width = 6;
  Desc.Height = 4;
  Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  Desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
  ID3D11Texture2D* T = nullptr;
  ASSERT_EQ(C.Device->CreateTexture2D(&Desc, nullptr, &T), S_OK);
  const TIntfPtr<ID3D11Texture2D> Tex = Adopt(T);
  Fill(Tex.Get(), 0xFF0000FFu);
  const TIntfPtr<IDXGISurface1> Surface = Ask<IDXGISurface1>(Tex.Get());
  ASSERT_TRUE(Surface);

  HDC DC = nullptr;
  // False means the contents are not discarded, which is why the blue fill can be read back
  // through the DC.
  ASSERT_EQ(Surface->GetDC(false, &DC), S_OK);
  ASSERT_NE(DC, nullptr);
  HDC Second = nullptr;
  EXPECT_EQ(Surface->GetDC(false, &Second), DXGI_ERROR_INVALID_CALL) << "one DC at a time";
  // A COLORREF holds blue in its high byte and red in the low one, the reverse of the pixel word,
  // so pixel 0xFF0000FF reads as 0xFF0000.
  EXPECT_EQ(GetPixel(DC, 3, 2), COLORREF(0xFF0000)) << "the DC shows the surface's pixels (blue)";
  const HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT One{1, 1, 2, 2};
  EXPECT_NE(FillRect(DC, &One, Red), 0);
  DeleteObject(Red);
  ASSERT_EQ(Surface->ReleaseDC(nullptr), S_OK);
  EXPECT_EQ(Surface->ReleaseDC(nullptr), DXGI_ERROR_INVALID_CALL);
  // Read after ReleaseDC, once the drawing is finished. The mask leaves out the fourth byte
  // because the check is about colour alone. Index 1 * 6 + 1 is the one pixel of the filled
  // rectangle, and pixel 0 lies outside it.
  EXPECT_EQ(D3D11Testing::TexturePixels(Tex.Get())[1 * 6 + 1] & 0xFFFFFFu, 0xFF0000u) << "drawn red";
  EXPECT_EQ(D3D11Testing::TexturePixels(Tex.Get())[0], 0xFF0000FFu);

  // The same description without the GDI flag, so the refused DC has no other cause. T may be
  // reused, since Tex owns the first texture.
  Desc.MiscFlags = 0;
  ASSERT_EQ(C.Device->CreateTexture2D(&Desc, nullptr, &T), S_OK);
  const TIntfPtr<ID3D11Texture2D> Plain = Adopt(T);
  EXPECT_EQ(Ask<IDXGISurface1>(Plain.Get())->GetDC(false, &DC), DXGI_ERROR_INVALID_CALL)
      << "not GDI-compatible";
}

TEST(DxgiTest, PresentLosesTheDeviceOrRaisesWhenProvoked) {
  const HWND Wnd = MakeWindow(4, 4);
  const struct {
    const char* Why;
    HRESULT Loss;
  } Losses[] = {{"removed", DXGI_ERROR_DEVICE_REMOVED}, {"reset", DXGI_ERROR_DEVICE_RESET}};
  for (const auto& L : Losses) {
    // A lost device stays lost, so each kind of loss gets a device and swap chain of its own.
    const TChain C = MakeChain();
    const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Wnd);
    // Arms a loss for a single present. The second present fails because the device itself is
    // lost, not because the trigger fires again, and a fresh device on the same window then
    // presents normally.
    D3D11Testing::LoseDeviceAtPresent(true, L.Loss);
    EXPECT_EQ(PresentRect(S.Get(), RECT{0, 0, 4, 4}), L.Loss) << L.Why;
    EXPECT_EQ(PresentRect(S.Get(), RECT{0, 0, 4, 4}), L.Loss) << L.Why << ": lost for good";
    void* P = nullptr;
    EXPECT_EQ(S->GetBuffer(0, IDXGISurface::IID, &P), L.Loss) << L.Why;
    EXPECT_EQ(C.Dxgi->SetMaximumFrameLatency(1), L.Loss) << L.Why;
    EXPECT_EQ(S->ResizeBuffers(0, 2, 2, DXGI_FORMAT_UNKNOWN, 0), L.Loss) << L.Why;
    const TChain Fresh = MakeChain();
    EXPECT_EQ(PresentRect(MakeSwapChain(Fresh, Wnd).Get(), RECT{0, 0, 4, 4}), S_OK) << "once only";
  }
  const TChain C = MakeChain();
  const TIntfPtr<IDXGISwapChain1> S = MakeSwapChain(C, Wnd);
  // These failures leave Present1 as exceptions and not as results. They do not lose the device:
  // the same swap chain presents successfully after both.
  D3D11Testing::RaiseAtPresent(D3D11Testing::TPresentRaise::AccessViolation);
  EXPECT_THROW(PresentRect(S.Get(), RECT{0, 0, 4, 4}), EAccessViolation);
  D3D11Testing::RaiseAtPresent(D3D11Testing::TPresentRaise::OutOfMemory);
  EXPECT_THROW(PresentRect(S.Get(), RECT{0, 0, 4, 4}), EOutOfMemory);
  EXPECT_EQ(PresentRect(S.Get(), RECT{0, 0, 4, 4}), S_OK) << "each raise happens once";
  DestroyWindow(Wnd);
}

}  // namespace
