// The Direct2D stand-in's core: the factory through run-time loading and its provoked failure,
// the device and context on a DXGI device, a target over a swap chain's back buffer, drawing
// seen on the window's surface, and a device lost at EndDraw failing every object.
#include "platform/d2d/D2D1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>

#include "D2DTestSupport.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowClient.h"

namespace {

using d2d_test::Levels;

constexpr const char16_t* DrawClass = u"D2D1Test.Window";

HWND MakeWindow(Integer Width, Integer Height) {
  return d2d_test::MakeWindow(DrawClass, Width, Height);
}

// Goes through LoadLibraryW and GetProcAddress, as a program would that does not link to Direct2D.
// The library is released before the factory is used, so the factory must not depend on this load.
// A failed call is reported here but does not stop the caller, which is why MakeScene checks the
// pointer again.
TIntfPtr<ID2D1Factory1> MakeFactory() {
  const HMODULE M = LoadLibraryW(u"d2d1.dll");
  EXPECT_NE(M, nullptr);
  const auto Create = reinterpret_cast<TD2D1CreateFactory>(GetProcAddress(M, "D2D1CreateFactory"));
  EXPECT_NE(Create, nullptr);
  void* F = nullptr;
  D2D1_FACTORY_OPTIONS Options;
  EXPECT_EQ(Create(D2D1_FACTORY_TYPE_SINGLE_THREADED, ID2D1Factory1::IID, &Options, &F), S_OK);
  FreeLibrary(M);
  return Adopt(static_cast<ID2D1Factory1*>(F));
}

// Everything the window render makes, in the order it makes it.
struct TScene {
  // Members are destroyed from the last to the first, so the target lets go of the back buffer
  // before the context, the swap chain and the device lose the references held here.
  TIntfPtr<ID3D11Device> Device;
  TIntfPtr<ID3D11DeviceContext> Immediate;
  TIntfPtr<IDXGIDevice1> Dxgi;
  TIntfPtr<IDXGISwapChain1> SwapChain;
  TIntfPtr<ID2D1Factory1> Factory;
  TIntfPtr<ID2D1Device> D2DDevice;
  TIntfPtr<ID2D1DeviceContext> Context;
  TIntfPtr<ID2D1Bitmap1> Target;
};

// The one combination of format, alpha mode and options that these tests use for a target. The
// test of refused targets starts from it and changes one field at a time.
D2D1_BITMAP_PROPERTIES1 TargetProperties() {
  D2D1_BITMAP_PROPERTIES1 P;
  P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  P.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  return P;
}

// Fills S step by step. A failed ASSERT returns from this function but not from the test, so the
// members after that step stay null. The calls return raw pointers that carry a reference, and
// Adopt takes each over at once so that an early return does not leak it.
void MakeScene(TScene& S, HWND Wnd) {
  ID3D11Device* D = nullptr;
  ID3D11DeviceContext* X = nullptr;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 33, Levels, 2, 7, &D, nullptr, &X),
            S_OK);
  S.Device = Adopt(D);
  S.Immediate = Adopt(X);
  // The same device seen as a DXGI object. Both the swap chain and the Direct2D device are made
  // from it, which is what lets Direct2D draw into the swap chain's buffer.
  S.Dxgi = Ask<IDXGIDevice1>(S.Device.Get());
  IDXGIAdapter* A = nullptr;
  // Walks from the device to its adapter and on to the factory that made the adapter, because a
  // swap chain has to come from the factory the device belongs to.
  ASSERT_EQ(S.Dxgi->GetAdapter(&A), S_OK);
  const TIntfPtr<IDXGIAdapter> Adapter = Adopt(A);
  void* F = nullptr;
  ASSERT_EQ(Adapter->GetParent(IDXGIFactory2::IID, &F), S_OK);
  const TIntfPtr<IDXGIFactory2> DxgiFactory = Adopt(static_cast<IDXGIFactory2*>(F));
  DXGI_SWAP_CHAIN_DESC1 Desc;
  Desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // The flip model needs at least two buffers, and one of the tests below asks for buffer 1 by
  // number.
  Desc.BufferCount = 2;
  Desc.Scaling = DXGI_SCALING_NONE;
  Desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  IDXGISwapChain1* Chain = nullptr;
  ASSERT_EQ(DxgiFactory->CreateSwapChainForHwnd(S.Device.Get(), Wnd, &Desc, nullptr, nullptr, &Chain), S_OK);
  S.SwapChain = Adopt(Chain);
  S.Factory = MakeFactory();
  ASSERT_TRUE(S.Factory);
  ID2D1Device* DD = nullptr;
  ASSERT_EQ(S.Factory->CreateDevice(S.Dxgi.Get(), &DD), S_OK);
  S.D2DDevice = Adopt(DD);
  ID2D1DeviceContext* DC = nullptr;
  ASSERT_EQ(S.D2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &DC), S_OK);
  S.Context = Adopt(DC);
  void* Surface = nullptr;
  // Buffer 0 is the one that is drawn to. Back is released when the function returns; from then on
  // the bitmap made from it keeps the buffer in use, which is why the swap chain refuses to resize
  // while the target lives.
  ASSERT_EQ(S.SwapChain->GetBuffer(0, IDXGISurface::IID, &Surface), S_OK);
  const TIntfPtr<IDXGISurface> Back = Adopt(static_cast<IDXGISurface*>(Surface));
  const D2D1_BITMAP_PROPERTIES1 P = TargetProperties();
  ID2D1Bitmap1* B = nullptr;
  ASSERT_EQ(S.Context->CreateBitmapFromDxgiSurface(Back.Get(), &P, &B), S_OK);
  S.Target = Adopt(B);
  // Without this step a frame can be begun, but EndDraw answers D2DERR_NOT_INITIALIZED.
  S.Context->SetTarget(S.Target.Get());
}

// Opacity multiplies the colour's own alpha, so opaque blue at 0.5 paints like half-transparent
// blue. The brush belongs to the device of C, and contexts of other devices draw nothing with it.
TIntfPtr<ID2D1SolidColorBrush> Brush(ID2D1DeviceContext* C, D2D1_COLOR_F Color, Single Opacity = 1) {
  ID2D1SolidColorBrush* B = nullptr;
  D2D1_BRUSH_PROPERTIES P;
  P.opacity = Opacity;
  EXPECT_EQ(C->CreateSolidColorBrush(&Color, &P, &B), S_OK);
  return Adopt(B);
}

// Presents one changed rectangle without waiting for a vertical blank. R is a parameter by value
// because the call needs a pointer to it that stays valid until Present1 returns.
HRESULT Present(IDXGISwapChain1* S, RECT R) {
  DXGI_PRESENT_PARAMETERS P;
  P.DirtyRectsCount = 1;
  P.pDirtyRects = &R;
  return S->Present1(0, 0, &P);
}

TEST(D2D1Test, TheFactoryIsLoadedAtRunTimeAndItsFailuresAreAnswers) {
  EXPECT_TRUE(MakeFactory());
  const struct {
    const char* Why;
    D2D1_FACTORY_TYPE Type;
    TGUID IID;
    Boolean Fails;
    HRESULT Expected;
  } Cases[] = {
      {"multi-threaded", D2D1_FACTORY_TYPE_MULTI_THREADED, ID2D1Factory1::IID, false, E_INVALIDARG},
      {"another interface", D2D1_FACTORY_TYPE_SINGLE_THREADED, ID2D1Device::IID, false, E_NOINTERFACE},
      {"a provoked failure", D2D1_FACTORY_TYPE_SINGLE_THREADED, ID2D1Factory1::IID, true, E_FAIL},
  };
  for (const auto& C : Cases) {
    // The switch is set for each case, not just the last, so the first two get their errors from
    // the arguments alone.
    D2D1Testing::SetCreateFactoryFails(C.Fails);
    // A pointer that is not null to start with, so that the check for null below proves the
    // failing call cleared it.
    void* F = reinterpret_cast<void*>(NativeUInt(0x10));
    EXPECT_EQ(D2D1CreateFactory(C.Type, C.IID, nullptr, &F), C.Expected) << C.Why;
    EXPECT_EQ(F, nullptr) << C.Why;
  }
  // The switch outlives the test, so it is turned off before anything else asks for a factory.
  D2D1Testing::SetCreateFactoryFails(false);
  // The module is removed under a name in capitals and then loaded in small letters, which also
  // shows that module names are compared without case.
  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"D2D1.DLL", true));
  EXPECT_EQ(LoadLibraryW(u"d2d1.dll"), nullptr);
  LibraryTesting::RestoreAll();
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, RectanglesFilledOnTheBackBufferShowOnTheWindowInThePixelConvention) {
  const HWND Wnd = MakeWindow(8, 6);
  {
    // The scene lives in its own block, so that its objects are released before the live counts
    // are checked and before the window they draw on is destroyed.
    TScene S;
    MakeScene(S, Wnd);
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(S.Context.Get(), {1, 0, 0, 1});
    const TIntfPtr<ID2D1SolidColorBrush> HalfBlue = Brush(S.Context.Get(), {0, 0, 1, 1}, 0.5f);
    S.Context->BeginDraw();
    const D2D1_COLOR_F White{1, 1, 1, 1};
    S.Context->Clear(&White);
    // Right and bottom are exclusive: this covers columns 2 to 4 and rows 1 and 2, the same range
    // InRed tests below.
    const D2D1_RECT_F R{2, 1, 5, 3};
    S.Context->FillRectangle(&R, Red.Get());
    const D2D1_RECT_F Right{6, 0, 8, 6};
    S.Context->FillRectangle(&Right, HalfBlue.Get());
    ASSERT_EQ(S.Context->EndDraw(), S_OK);
    ASSERT_EQ(Present(S.SwapChain.Get(), RECT{0, 0, 8, 6}), S_OK);

    Headless::TImage Shown;
    ASSERT_TRUE(d2d_test::ClientImage(Wnd, Shown));
    ASSERT_EQ(Shown.Width, 8);
    for (Integer Y = 0; Y < 6; ++Y)
      for (Integer X = 0; X < 8; ++X) {
        const Boolean InRed = X >= 2 && X < 5 && Y >= 1 && Y < 3;
        // Half-transparent blue over opaque white: premultiplied, still opaque.
        const Cardinal Want = X >= 6 ? 0xFF8080FFu : InRed ? 0xFFFF0000u : 0xFFFFFFFFu;
        const Cardinal Got = Shown.Pixel(X, Y);
        // Compares byte by byte and allows a difference of 1, since half of 255 is 127.5 and may
        // be rounded either way.
        const auto Near = [](Cardinal A, Cardinal B) {
          for (Integer Shift = 0; Shift < 32; Shift += 8)
            if (std::abs(Integer((A >> Shift) & 0xFF) - Integer((B >> Shift) & 0xFF)) > 1) return false;
          return true;
        };
        EXPECT_TRUE(Near(Got, Want)) << X << "," << Y << ": " << std::hex << Got;
      }
    EXPECT_EQ(S.Context->EndDraw(), D2DERR_WRONG_STATE) << "no frame begun";
  }
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
  EXPECT_EQ(D3D11Testing::LiveObjects(), 0);
  DestroyWindow(Wnd);
}

// What the window shows after one frame of Draw on a W x H window, cleared to white first.
template <class F>
Headless::TImage DrawFrame(Integer W, Integer H, F&& Draw, HRESULT Expected = S_OK) {
  // Each frame gets a new window and a new scene, so transforms, clips and modes set by one Draw
  // cannot reach the next. Expected is what EndDraw should answer; the frame is presented and read
  // even when that is an error, which lets a test see what was drawn before it.
  const HWND Wnd = MakeWindow(W, H);
  Headless::TImage Shown;
  {
    TScene S;
    MakeScene(S, Wnd);
    S.Context->BeginDraw();
    const D2D1_COLOR_F White{1, 1, 1, 1};
    S.Context->Clear(&White);
    // Draw gets the context between BeginDraw and EndDraw. A failed ASSERT inside it leaves Draw
    // alone, and the frame is still ended, presented and read.
    Draw(S.Context.Get());
    EXPECT_EQ(S.Context->EndDraw(), Expected);
    EXPECT_EQ(Present(S.SwapChain.Get(), RECT{0, 0, W, H}), S_OK);
    d2d_test::ClientImage(Wnd, Shown);
  }
  DestroyWindow(Wnd);
  return Shown;
}

// Which pixels are red ('#'), white ('.') or anything else ('?'), a row a line.
std::string Picture(const Headless::TImage& F) {
  // The colours have to match exactly, so a blended edge becomes '?' just as black does. Tests
  // that want clean pictures switch to aliased drawing first.
  std::string R;
  for (Integer Y = 0; Y < F.Height; ++Y) {
    for (Integer X = 0; X < F.Width; ++X) {
      const Cardinal P = F.Pixel(X, Y);
      R += P == 0xFFFF0000u ? '#' : P == 0xFFFFFFFFu ? '.' : '?';
    }
    R += '\n';
  }
  return R;
}

void FillRed(ID2D1DeviceContext* C, D2D1_RECT_F R) {
  const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
  C->FillRectangle(&R, Red.Get());
}

TEST(D2D1Test, TransformsAntialiasModesAndAxisAlignedClipsShapeWhatIsDrawn) {
  const struct {
    const char* Why;
    void (*Draw)(ID2D1DeviceContext*);
    const char* Expected;
    HRESULT EndDraw;
  } Cases[] = {
      {"a translation",
       [](ID2D1DeviceContext* C) {
         // A new matrix is the identity, so the cases set just the fields they need. _31 moves x
         // by 2 and _32 moves y by 1, which takes the square (0, 0)-(2, 2) to (2, 1)-(4, 3).
         D2D1_MATRIX_3X2_F M;
         M._31 = 2;
         M._32 = 1;
         C->SetTransform(&M);
         FillRed(C, {0, 0, 2, 2});
       },
       "......\n..##..\n..##..\n......\n", S_OK},
      {"a scale",
       [](ID2D1DeviceContext* C) {
         // _11 scales x and _22 scales y, so one unit square becomes 3 pixels wide and 2 high.
         D2D1_MATRIX_3X2_F M;
         M._11 = 3;
         M._22 = 2;
         C->SetTransform(&M);
         FillRed(C, {0, 0, 1, 1});
       },
       "###...\n###...\n......\n......\n", S_OK},
      {"an aliased fill of half pixels takes the pixels whose centres are inside",
       [](ID2D1DeviceContext* C) {
         // Across, the centres 1.5 and 2.5 lie between 0.6 and 3.4, while 0.5 and 3.5 do not.
         // Down, 0.5, 1.5 and 2.5 lie between 0.4 and 2.6. That gives two columns and three rows.
         C->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
         FillRed(C, {0.6f, 0.4f, 3.4f, 2.6f});
       },
       ".##...\n.##...\n.##...\n......\n", S_OK},
      {"a blended fill of half pixels blends its edges",
       [](ID2D1DeviceContext* C) {
         // The default mode blends: column 0 is half covered and turns pink, which Picture shows
         // as '?', and column 1 is fully covered.
         FillRed(C, {0.5f, 0, 2, 1});
       },
       "?#....\n......\n......\n......\n", S_OK},
      {"an aliased clip narrows the fill and Clear",
       [](ID2D1DeviceContext* C) {
         // The fill covers rows 0 and 1, of which the clip leaves columns 1 to 3 of row 1. The
         // inner clip is cut by the outer one down to the single pixel (3, 2), so Clear blackens
         // just that. After both pops the last fill reaches (5, 3), outside either clip.
         const D2D1_RECT_F Clip{1, 1, 4, 3};
         C->PushAxisAlignedClip(&Clip, D2D1_ANTIALIAS_MODE_ALIASED);
         FillRed(C, {0, 0, 6, 2});
         const D2D1_COLOR_F Black{0, 0, 0, 1};
         const D2D1_RECT_F Inner{3, 2, 5, 4};
         C->PushAxisAlignedClip(&Inner, D2D1_ANTIALIAS_MODE_ALIASED);
         C->Clear(&Black);
         C->PopAxisAlignedClip();
         C->PopAxisAlignedClip();
         FillRed(C, {5, 3, 6, 4});
       },
       "......\n.###..\n...?..\n.....#\n", S_OK},
      {"a clip under a transform, and a transform changed inside it",
       [](ID2D1DeviceContext* C) {
         // The clip is placed by the transform in force when it is pushed: moved by 3 it becomes
         // columns 3 and 4 of row 0. The fill from -3 to 3 becomes 0 to 6 and is cut to those two
         // pixels.
         D2D1_MATRIX_3X2_F M;
         M._31 = 3;
         C->SetTransform(&M);
         const D2D1_RECT_F Clip{0, 0, 2, 1};
         C->PushAxisAlignedClip(&Clip, D2D1_ANTIALIAS_MODE_ALIASED);
         FillRed(C, {-3, 0, 3, 4});
         // Changed inside the clip, the transform stays changed after the pop.
         M._31 = 1;
         C->SetTransform(&M);
         C->PopAxisAlignedClip();
         FillRed(C, {0, 3, 1, 4});
       },
       "...##.\n......\n......\n.#....\n", S_OK},
      {"a clip left pushed at EndDraw",
       [](ID2D1DeviceContext* C) {
         // The missing pop is reported by EndDraw, yet the clipped fill is still on the frame. The
         // error speaks of the calls and does not undo the drawing.
         const D2D1_RECT_F Clip{0, 0, 1, 1};
         C->PushAxisAlignedClip(&Clip, D2D1_ANTIALIAS_MODE_ALIASED);
         FillRed(C, {0, 0, 6, 4});
       },
       "#.....\n......\n......\n......\n", D2DERR_PUSH_POP_UNBALANCED},
      {"a collapsed transform draws nothing",
       [](ID2D1DeviceContext* C) {
         // With _11 at 0 every x lands on 0, so the shape has no width and the matrix has no
         // inverse. The frame has to stay white and EndDraw has to succeed.
         D2D1_MATRIX_3X2_F M;
         M._11 = 0;
         C->SetTransform(&M);
         FillRed(C, {0, 0, 6, 4});
       },
       "......\n......\n......\n......\n", S_OK},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Picture(DrawFrame(6, 4, C.Draw, C.EndDraw)), C.Expected) << C.Why;
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, LinesRectanglesAndEllipsesAreStrokedOnTheirOutlineOrFilled) {
  const struct {
    const char* Why;
    void (*Draw)(ID2D1DeviceContext*, ID2D1Brush*);
    const char* Expected;
  } Cases[] = {
      {"a line of width 1 on pixel centres",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The stroke reaches half its width to each side: from y = 1 to y = 2, which is exactly
         // row 1. Flat caps end it at x = 1 and x = 5.
         C->DrawLine({1, 1.5f}, {5, 1.5f}, B, 1);
       },
       "......\n.####.\n......\n......\n"},
      {"a line of width 2 with flat caps",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // Centred on x = 2 with a width of 2, the stroke covers columns 1 and 2.
         C->DrawLine({2, 0}, {2, 4}, B, 2);
       },
       ".##...\n.##...\n.##...\n.##...\n"},
      {"a rectangle's outline, centred on its edges",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The edges run through pixel centres, so the stroke of width 1 fills whole pixels: (1,
         // 0) to (5, 4) on the outside, with a hole from (2, 1) to (4, 3).
         const D2D1_RECT_F R{1.5f, 0.5f, 4.5f, 3.5f};
         C->DrawRectangle(&R, B, 1);
       },
       ".####.\n.#..#.\n.#..#.\n.####.\n"},
      {"a filled circle takes the pixels whose centres are inside",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The centre of pixel (1, 0) is about 2.12 from (3, 2) and so outside the radius of 2;
         // that of pixel (2, 0) is about 1.58 away and inside. This is what cuts the corners.
         const D2D1_ELLIPSE E{{3, 2}, 2, 2};
         C->FillEllipse(&E, B);
       },
       "..##..\n.####.\n.####.\n..##..\n"},
      {"an ellipse's outline is not filled",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The stroke lies between the radii 2 and 1 on the inside and 3 and 2 on the outside.
         // Pixel (2, 1) has its centre half a pixel from the middle each way, so it falls in the
         // hole and stays white.
         const D2D1_ELLIPSE E{{3, 2}, 2.5f, 1.5f};
         C->DrawEllipse(&E, B, 1);
       },
       ".####.\n#....#\n#....#\n.####.\n"},
      {"nothing for a width of 0 or a flat ellipse",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // Four calls that have to leave the frame alone: a width of zero, a negative width, and a
         // filled and a stroked ellipse without height.
         C->DrawLine({0, 1}, {6, 1}, B, 0);
         const D2D1_RECT_F R{0, 0, 6, 4};
         C->DrawRectangle(&R, B, -1);
         const D2D1_ELLIPSE Flat{{3, 2}, 2, 0};
         C->FillEllipse(&Flat, B);
         C->DrawEllipse(&Flat, B, 1);
       },
       "......\n......\n......\n......\n"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Picture(DrawFrame(6, 4,
                                [&](ID2D1DeviceContext* Context) {
                                  // Aliased drawing makes every pixel either red or white, so the
                                  // expected pictures need no '?'.
                                  Context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
                                  const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(Context, {1, 0, 0, 1});
                                  C.Draw(Context, Red.Get());
                                })),
              C.Expected)
        << C.Why;
}

TEST(D2D1Test, BitmapsFromMemoryAreDrawnScaledAtTheirOpacity) {
  // Red, green / blue, transparent: premultiplied B, G, R, A.
  static const Cardinal Pixels[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
  const struct {
    const char* Why;
    D2D1_ALPHA_MODE Alpha;
    D2D1_RECT_F Dst;
    Single Opacity;
    D2D1_INTERPOLATION_MODE Mode;
    // Pixels (0,0), (3,0), (0,3), (3,3) and (1,1) of a 4 x 4 frame cleared white.
    Cardinal Expected[5];
  } Cases[] = {
      {"doubled, nearest",
       D2D1_ALPHA_MODE_PREMULTIPLIED,
       {0, 0, 4, 4},
       1,
       D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
       {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u}},
      {"alpha ignored draws the transparent pixel opaque black",
       D2D1_ALPHA_MODE_IGNORE,
       {0, 0, 4, 4},
       1,
       D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
       {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u, 0xFFFF0000u}},
      {"half opacity over white",
       D2D1_ALPHA_MODE_PREMULTIPLIED,
       {0, 0, 4, 4},
       0.5f,
       D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
       {0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu, 0xFFFFFFFFu, 0xFFFF8080u}},
      {"into a part of the frame only",
       D2D1_ALPHA_MODE_PREMULTIPLIED,
       {2, 2, 4, 4},
       1,
       D2D1_INTERPOLATION_MODE_ANISOTROPIC,
       {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const auto& C : Cases) {
    // The last case fills the corner (2, 2)-(4, 4) at the bitmap's own size. Of the five pixels
    // read just (3, 3) lies inside it, and that one gets the bitmap's transparent pixel, so all
    // five stay white.
    const Headless::TImage F = DrawFrame(4, 4, [&](ID2D1DeviceContext* Context) {
      D2D1_BITMAP_PROPERTIES1 P;
      P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, C.Alpha};
      ID2D1Bitmap1* B = nullptr;
      // The pitch is the bytes from one row to the next: 2 pixels of 4 bytes make 8.
      ASSERT_EQ(Context->CreateBitmap({2, 2}, Pixels, 8, &P, &B), S_OK);
      const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
      Context->DrawBitmap(Bitmap.Get(), &C.Dst, C.Opacity, C.Mode, nullptr);
    });
    const Integer At[5][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 1}};
    for (Integer I = 0; I < 5; ++I) {
      const Cardinal Got = F.Pixel(At[I][0], At[I][1]);
      const Cardinal Want = C.Expected[I];
      Boolean Near = true;
      // Each channel may be off by 1, as half opacity over white gives 127.5 before rounding.
      for (Integer Shift = 0; Shift < 32; Shift += 8)
        Near = Near && std::abs(Integer((Got >> Shift) & 0xFF) - Integer((Want >> Shift) & 0xFF)) <= 1;
      EXPECT_TRUE(Near) << C.Why << " at " << At[I][0] << "," << At[I][1] << ": " << std::hex << Got;
    }
  }
  // Blending samples between pixels: the middle of a doubled red-green row is neither.
  const Headless::TImage Blended = DrawFrame(4, 1, [&](ID2D1DeviceContext* Context) {
    D2D1_BITMAP_PROPERTIES1 P;
    P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    ID2D1Bitmap1* B = nullptr;
    // One row high, so just the first two pixels, red and green, are read.
    ASSERT_EQ(Context->CreateBitmap({2, 1}, Pixels, 8, &P, &B), S_OK);
    const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
    const D2D1_RECT_F Dst{0, 0, 4, 1};
    Context->DrawBitmap(Bitmap.Get(), &Dst, 1, D2D1_INTERPOLATION_MODE_ANISOTROPIC, nullptr);
  });
  // The centre of frame pixel 1 is 1.5, which is 0.75 in the bitmap, between the pixel centres 0.5
  // and 1.5: a mix of mostly red with some green. Frame pixel 0 falls on 0.25, left of the first
  // centre, and has to stay pure red.
  const Cardinal Mid = Blended.Pixel(1, 0);
  EXPECT_NE(Mid, 0xFFFF0000u);
  EXPECT_NE(Mid, 0xFF00FF00u);
  EXPECT_EQ(Blended.Pixel(0, 0), 0xFFFF0000u) << "clamped at the edge";

  const HWND Wnd = MakeWindow(2, 2);
  TScene S;
  MakeScene(S, Wnd);
  const struct {
    const char* Why;
    D2D1_SIZE_U Size;
    UINT Pitch;
    D2D1_ALPHA_MODE Alpha;
    UINT Options;
  } Refused[] = {
      {"no width", {0, 2}, 8, D2D1_ALPHA_MODE_PREMULTIPLIED, 0},
      {"a short pitch", {2, 2}, 4, D2D1_ALPHA_MODE_PREMULTIPLIED, 0},
      {"straight alpha", {2, 2}, 8, D2D1_ALPHA_MODE_STRAIGHT, 0},
      {"a target", {2, 2}, 8, D2D1_ALPHA_MODE_PREMULTIPLIED, D2D1_BITMAP_OPTIONS_TARGET},
  };
  // Each row is wrong in one respect, and the pointer starts as something other than null to show
  // that a refusal clears it.
  for (const auto& R : Refused) {
    D2D1_BITMAP_PROPERTIES1 P;
    P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, R.Alpha};
    P.bitmapOptions = R.Options;
    ID2D1Bitmap1* B = reinterpret_cast<ID2D1Bitmap1*>(NativeUInt(0x10));
    EXPECT_EQ(S.Context->CreateBitmap(R.Size, Pixels, R.Pitch, &P, &B), E_INVALIDARG) << R.Why;
    EXPECT_EQ(B, nullptr) << R.Why;
  }
  // The target cannot be drawn: drawing it onto itself leaves the frame as it was.
  S.Context->BeginDraw();
  const D2D1_COLOR_F White{1, 1, 1, 1};
  S.Context->Clear(&White);
  S.Context->DrawBitmap(S.Target.Get(), nullptr, 1, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  EXPECT_EQ(S.Context->EndDraw(), S_OK);
  DestroyWindow(Wnd);
}

TEST(D2D1Test, TargetsAreTheRendersKindAndHoldTheirBufferAgainstResizing) {
  const HWND Wnd = MakeWindow(8, 6);
  TScene S;
  MakeScene(S, Wnd);
  void* Surface = nullptr;
  // A second surface of the same swap chain. It serves for the refused targets first, and then as
  // another holder that keeps the chain from being resized.
  ASSERT_EQ(S.SwapChain->GetBuffer(1, IDXGISurface::IID, &Surface), S_OK);
  TIntfPtr<IDXGISurface> Second = Adopt(static_cast<IDXGISurface*>(Surface));
  const struct {
    const char* Why;
    // Edits an otherwise accepted set of properties, so the refusal can be put down to that one
    // field.
    void (*Change)(D2D1_BITMAP_PROPERTIES1&);
  } Refused[] = {
      {"straight alpha",
       [](D2D1_BITMAP_PROPERTIES1& P) { P.pixelFormat.alphaMode = D2D1_ALPHA_MODE_STRAIGHT; }},
      {"another format", [](D2D1_BITMAP_PROPERTIES1& P) { P.pixelFormat.format = DXGI_FORMAT_UNKNOWN; }},
      {"drawable", [](D2D1_BITMAP_PROPERTIES1& P) { P.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET; }},
  };
  for (const auto& R : Refused) {
    D2D1_BITMAP_PROPERTIES1 P = TargetProperties();
    R.Change(P);
    ID2D1Bitmap1* B = nullptr;
    EXPECT_EQ(S.Context->CreateBitmapFromDxgiSurface(Second.Get(), &P, &B), E_INVALIDARG) << R.Why;
    EXPECT_EQ(B, nullptr) << R.Why;
  }
  // A full scene of its own, and so another device. The properties used with it are the accepted
  // ones, which leaves the foreign surface as the reason for the refusal.
  TScene Other;
  const HWND OtherWnd = MakeWindow(4, 4);
  MakeScene(Other, OtherWnd);
  const D2D1_BITMAP_PROPERTIES1 P = TargetProperties();
  ID2D1Bitmap1* B = nullptr;
  EXPECT_EQ(Other.Context->CreateBitmapFromDxgiSurface(Second.Get(), &P, &B), E_INVALIDARG)
      << "a surface of another device";

  // The target holds buffer 0: the swap chain cannot resize until the target is let go.
  EXPECT_EQ(S.SwapChain->ResizeBuffers(0, 10, 10, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  // Both the context and S.Target hold the bitmap, so both have to let go before buffer 0 is free.
  S.Context->SetTarget(nullptr);
  S.Target = nullptr;
  EXPECT_EQ(S.SwapChain->ResizeBuffers(0, 10, 10, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL)
      << "buffer 1 is still held here";
  // With the last surface released, the same call that failed twice succeeds.
  Second = nullptr;
  EXPECT_EQ(S.SwapChain->ResizeBuffers(0, 10, 10, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  // BeginDraw has no result to check, so the missing target shows up at EndDraw.
  S.Context->BeginDraw();
  EXPECT_EQ(S.Context->EndDraw(), D2DERR_NOT_INITIALIZED) << "a frame without a target";
  DestroyWindow(OtherWnd);
  DestroyWindow(Wnd);
}

TEST(D2D1Test, ADeviceLostAtEndDrawFailsEveryObjectOfTheDevice) {
  const HWND Wnd = MakeWindow(4, 4);
  TScene S;
  MakeScene(S, Wnd);
  // A second device on the same window, made before the loss, to show that losing one device
  // leaves the other working.
  TScene Kept;
  MakeScene(Kept, Wnd);
  // The next EndDraw loses its device. The switch is not turned back here, and Kept's EndDraw
  // further down still succeeds, so it applies to one EndDraw and not to all that follow.
  D2D1Testing::LoseDeviceAtEndDraw(true);
  S.Context->BeginDraw();
  EXPECT_EQ(S.Context->EndDraw(), D2DERR_RECREATE_TARGET);

  ID2D1SolidColorBrush* B = nullptr;
  const D2D1_COLOR_F Red{1, 0, 0, 1};
  // The loss belongs to the device and not to the one frame: from here on the context, the swap
  // chain, the DXGI device, the Direct2D device and the factory given that DXGI device all answer
  // with the same error.
  EXPECT_EQ(S.Context->CreateSolidColorBrush(&Red, nullptr, &B), D2DERR_RECREATE_TARGET);
  EXPECT_EQ(B, nullptr);
  S.Context->BeginDraw();
  EXPECT_EQ(S.Context->EndDraw(), D2DERR_RECREATE_TARGET) << "lost for good";
  EXPECT_EQ(Present(S.SwapChain.Get(), RECT{0, 0, 4, 4}), D2DERR_RECREATE_TARGET) << "the DXGI objects too";
  EXPECT_EQ(S.Dxgi->SetMaximumFrameLatency(1), D2DERR_RECREATE_TARGET);
  ID2D1DeviceContext* C = nullptr;
  EXPECT_EQ(S.D2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &C), D2DERR_RECREATE_TARGET);
  ID2D1Device* D = nullptr;
  EXPECT_EQ(S.Factory->CreateDevice(S.Dxgi.Get(), &D), D2DERR_RECREATE_TARGET);

  Kept.Context->BeginDraw();
  EXPECT_EQ(Kept.Context->EndDraw(), S_OK) << "another device goes on";
  EXPECT_EQ(Present(Kept.SwapChain.Get(), RECT{0, 0, 4, 4}), S_OK);
  DestroyWindow(Wnd);
}

}  // namespace

namespace brushes {

// Whether two pixels differ by at most Tolerance in each channel.
Boolean Near(Cardinal A, Cardinal B, Integer Tolerance = 2) {
  // Compares the four bytes separately, because a difference of the whole words would let a small
  // change in a high channel look huge and a carry hide a change in a low one.
  for (Integer Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(Integer((A >> Shift) & 0xFF) - Integer((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// Red, green / blue, transparent: premultiplied B, G, R, A.
const Cardinal Tile[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};

TIntfPtr<ID2D1BitmapBrush> TileBrush(ID2D1DeviceContext* C, Single Opacity = 1) {
  D2D1_BITMAP_PROPERTIES1 P;
  P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  ID2D1Bitmap1* B = nullptr;
  EXPECT_EQ(C->CreateBitmap({2, 2}, Tile, 8, &P, &B), S_OK);
  const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
  // Wrapping both ways with nearest sampling is the combination these tests see accepted. It
  // repeats the 2 x 2 tile over the plane, starting at the origin of the context's transform.
  D2D1_BITMAP_BRUSH_PROPERTIES BP;
  BP.extendModeX = BP.extendModeY = D2D1_EXTEND_MODE_WRAP;
  BP.interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR;
  D2D1_BRUSH_PROPERTIES O;
  O.opacity = Opacity;
  ID2D1BitmapBrush* R = nullptr;
  EXPECT_EQ(C->CreateBitmapBrush(Bitmap.Get(), &BP, &O, &R), S_OK);
  // The brush keeps its bitmap: the caller's reference goes here.
  return Adopt(R);
}

// A gradient along x from Start to End over the stops given (in any order).
TIntfPtr<ID2D1LinearGradientBrush> Gradient(ID2D1DeviceContext* C,
                                            std::initializer_list<D2D1_GRADIENT_STOP> Stops, Single Start,
                                            Single End, Single Opacity = 1) {
  // The collection is let go when this function returns, so the brush has to keep it alive, just
  // as a bitmap brush keeps its bitmap.
  ID2D1GradientStopCollection* G = nullptr;
  EXPECT_EQ(C->CreateGradientStopCollection(Stops.begin(), UINT(Stops.size()), D2D1_GAMMA_2_2,
                                            D2D1_EXTEND_MODE_CLAMP, &G),
            S_OK);
  const TIntfPtr<ID2D1GradientStopCollection> Collection = Adopt(G);
  // Both ends have y = 0, so the colour changes along x alone and is the same in every row. Before
  // Start and after End the clamp mode holds the outer colours.
  D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES L{{Start, 0}, {End, 0}};
  D2D1_BRUSH_PROPERTIES O;
  O.opacity = Opacity;
  ID2D1LinearGradientBrush* R = nullptr;
  EXPECT_EQ(C->CreateLinearGradientBrush(&L, &O, Collection.Get(), &R), S_OK);
  return Adopt(R);
}

const D2D1_GRADIENT_STOP RedAt0{0, {1, 0, 0, 1}}, BlueAt1{1, {0, 0, 1, 1}};

}  // namespace brushes

TEST(D2D1Test, BitmapAndGradientBrushesFillAndStrokeEveryShape) {
  using namespace brushes;
  const struct {
    const char* Why;
    void (*Draw)(ID2D1DeviceContext*);
    // Pixels checked in the 4 x 2 frame cleared white: x, y and the colour wanted.
    struct {
      Integer X, Y;
      Cardinal Want;
    } At[4];
  } Cases[] = {
      {"a bitmap brush wraps from the origin",
       [](ID2D1DeviceContext* C) {
         // Column 2 repeats column 0 and column 3 repeats column 1. Pixel (3, 1) falls on the
         // tile's transparent pixel and keeps the white of the frame.
         const D2D1_RECT_F R{0, 0, 4, 2};
         C->FillRectangle(&R, TileBrush(C).Get());
       },
       {{0, 0, 0xFFFF0000u}, {3, 0, 0xFF00FF00u}, {2, 1, 0xFF0000FFu}, {3, 1, 0xFFFFFFFFu}}},
      {"a bitmap brush moves with the transform",
       [](ID2D1DeviceContext* C) {
         // The tile's origin moves to x = 1 along with the shape. Frame column 0 is then column -1
         // of the pattern, which wraps to the tile's column 1 and gives green.
         D2D1_MATRIX_3X2_F M;
         M._31 = 1;
         C->SetTransform(&M);
         const D2D1_RECT_F R{-1, 0, 3, 2};
         C->FillRectangle(&R, TileBrush(C).Get());
       },
       {{0, 0, 0xFF00FF00u}, {1, 0, 0xFFFF0000u}, {3, 1, 0xFF0000FFu}, {2, 1, 0xFFFFFFFFu}}},
      {"a bitmap brush at half opacity",
       [](ID2D1DeviceContext* C) {
         const D2D1_RECT_F R{0, 0, 2, 2};
         C->FillRectangle(&R, TileBrush(C, 0.5f).Get());
       },
       {{0, 0, 0xFFFF8080u}, {1, 0, 0xFF80FF80u}, {0, 1, 0xFF8080FFu}, {2, 0, 0xFFFFFFFFu}}},
      {"a bitmap brush fills an ellipse",
       [](ID2D1DeviceContext* C) {
         // Pixel (3, 1) is inside the ellipse, since (1.5 / 2)² + 0.5² is about 0.81, and is white
         // because the tile is transparent there and not because the ellipse misses it.
         C->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
         const D2D1_ELLIPSE E{{2, 1}, 2, 1};
         C->FillEllipse(&E, TileBrush(C).Get());
       },
       {{1, 0, 0xFF00FF00u}, {2, 1, 0xFF0000FFu}, {2, 0, 0xFFFF0000u}, {3, 1, 0xFFFFFFFFu}}},
      {"a gradient from the start to the end, blended at each pixel centre",
       [](ID2D1DeviceContext* C) {
         const D2D1_RECT_F R{0, 0, 4, 2};
         C->FillRectangle(&R, Gradient(C, {RedAt0, BlueAt1}, 0, 4).Get());
       },
       // At x + 0.5 of 4: 1/8, 3/8, 5/8, 7/8 of the way to blue.
       {{0, 0, 0xFFDF0020u}, {1, 1, 0xFF9F0060u}, {2, 0, 0xFF60009Fu}, {3, 1, 0xFF2000DFu}}},
      {"stops given out of order, clamped beyond the ends",
       [](ID2D1DeviceContext* C) {
         // The line runs from x = 1 to 3. Pixel 0 has its centre at 0.5, before the start, and is
         // pure red; pixel 1 at 1.5 is a quarter of the way, so red is 191 and blue 64; pixel 3 at
         // 3.5 is past the end and pure blue. The stops come in reverse, so they have to be sorted
         // first.
         const D2D1_RECT_F R{0, 0, 4, 2};
         C->FillRectangle(&R, Gradient(C, {BlueAt1, RedAt0}, 1, 3).Get());
       },
       {{0, 0, 0xFFFF0000u}, {1, 1, 0xFFBF0040u}, {2, 0, 0xFF4000BFu}, {3, 1, 0xFF0000FFu}}},
      {"a gradient at half opacity strokes a line",
       [](ID2D1DeviceContext* C) {
         // Both stops are red, so the halves of green and blue in the result come from the opacity
         // alone. A width of 2 around y = 1 covers both rows.
         C->DrawLine({0, 1}, {4, 1}, Gradient(C, {RedAt0, {1, {1, 0, 0, 1}}}, 0, 4, 0.5f).Get(), 2);
       },
       {{0, 0, 0xFFFF8080u}, {3, 1, 0xFFFF8080u}, {1, 0, 0xFFFF8080u}, {2, 1, 0xFFFF8080u}}},
      {"a bitmap brush strokes a rectangle's outline",
       [](ID2D1DeviceContext* C) {
         // The stroke reaches half a pixel inwards from the top and from the bottom edge, and the
         // two meet at y = 1, so no hole is left. Pixel (1, 1) is white because of the tile's
         // transparent pixel.
         const D2D1_RECT_F R{0.5f, 0.5f, 3.5f, 1.5f};
         C->DrawRectangle(&R, TileBrush(C).Get(), 1);
       },
       {{0, 0, 0xFFFF0000u}, {3, 0, 0xFF00FF00u}, {2, 1, 0xFF0000FFu}, {1, 1, 0xFFFFFFFFu}}},
  };
  for (const auto& C : Cases) {
    const Headless::TImage F = DrawFrame(4, 2, C.Draw);
    for (const auto& A : C.At)
      EXPECT_TRUE(Near(F.Pixel(A.X, A.Y), A.Want))
          << C.Why << " at " << A.X << "," << A.Y << ": " << std::hex << F.Pixel(A.X, A.Y);
  }
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, BrushesAreOnlyTheRendersKindAndOfTheirOwnDevice) {
  using namespace brushes;
  const HWND Wnd = MakeWindow(2, 2);
  const HWND Other = MakeWindow(2, 2);
  {
    // Two scenes give two devices. S makes the objects that are accepted, and T is the stranger
    // that must not take them. Both end with this block, before the live counts are checked.
    TScene S, T;
    MakeScene(S, Wnd);
    MakeScene(T, Other);
    D2D1_BITMAP_PROPERTIES1 P;
    P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    ID2D1Bitmap1* B = nullptr;
    ASSERT_EQ(S.Context->CreateBitmap({2, 2}, Tile, 8, &P, &B), S_OK);
    const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
    const struct {
      const char* Why;
      ID2D1Bitmap1* Bitmap;
      D2D1_EXTEND_MODE X, Y;
      D2D1_BITMAP_INTERPOLATION_MODE Mode;
    } Refused[] = {
        {"clamped across", Bitmap.Get(), D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_WRAP,
         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR},
        {"mirrored down", Bitmap.Get(), D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_MIRROR,
         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR},
        {"linear", Bitmap.Get(), D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
         D2D1_BITMAP_INTERPOLATION_MODE_LINEAR},
        {"no bitmap", nullptr, D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR},
        {"the target", S.Target.Get(), D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR},
    };
    for (const auto& R : Refused) {
      const D2D1_BITMAP_BRUSH_PROPERTIES BP{R.X, R.Y, R.Mode};
      // Starts as something other than null, so that a refusal can be seen to clear it.
      ID2D1BitmapBrush* Got = reinterpret_cast<ID2D1BitmapBrush*>(NativeUInt(0x10));
      EXPECT_EQ(S.Context->CreateBitmapBrush(R.Bitmap, &BP, nullptr, &Got), E_INVALIDARG) << R.Why;
      EXPECT_EQ(Got, nullptr) << R.Why;
      // A bitmap of another device is no bitmap to this one.
      EXPECT_EQ(T.Context->CreateBitmapBrush(Bitmap.Get(), &BP, nullptr, &Got), E_INVALIDARG) << R.Why;
    }

    // The third stop has no valid position. It is read just when the count is 3; the other rows
    // stop before it and are refused for their own reason.
    const D2D1_GRADIENT_STOP Stops[] = {RedAt0, BlueAt1, {std::numeric_limits<Single>::quiet_NaN(), {}}};
    const struct {
      const char* Why;
      UINT Count;
      D2D1_GAMMA Gamma;
      D2D1_EXTEND_MODE Extend;
    } RefusedStops[] = {
        {"no stops", 0, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP},
        {"linear gamma", 2, D2D1_GAMMA_1_0, D2D1_EXTEND_MODE_CLAMP},
        {"wrapped", 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_WRAP},
        {"a position that is not a number", 3, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP},
    };
    for (const auto& R : RefusedStops) {
      ID2D1GradientStopCollection* Got = reinterpret_cast<ID2D1GradientStopCollection*>(NativeUInt(0x10));
      EXPECT_EQ(S.Context->CreateGradientStopCollection(Stops, R.Count, R.Gamma, R.Extend, &Got),
                E_INVALIDARG)
          << R.Why;
      EXPECT_EQ(Got, nullptr) << R.Why;
    }
    ID2D1GradientStopCollection* G = nullptr;
    ASSERT_EQ(S.Context->CreateGradientStopCollection(Stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &G),
              S_OK);
    // The collection holds the reference from here on. G is used as an out parameter again after
    // the device is lost, and by then it no longer owns anything.
    const TIntfPtr<ID2D1GradientStopCollection> Collection = Adopt(G);
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES L{{0, 0}, {2, 0}};
    ID2D1LinearGradientBrush* LB = reinterpret_cast<ID2D1LinearGradientBrush*>(NativeUInt(0x10));
    EXPECT_EQ(S.Context->CreateLinearGradientBrush(&L, nullptr, nullptr, &LB), E_INVALIDARG) << "no stops";
    EXPECT_EQ(LB, nullptr);
    EXPECT_EQ(T.Context->CreateLinearGradientBrush(&L, nullptr, Collection.Get(), &LB), E_INVALIDARG)
        << "stops of another device";
    EXPECT_EQ(S.Context->CreateLinearGradientBrush(nullptr, nullptr, Collection.Get(), &LB), E_INVALIDARG)
        << "no line";
    // A single stop is enough for a collection, and the finished gradient brush answers to the
    // general brush interface that the drawing calls take.
    EXPECT_TRUE(Ask<ID2D1Brush>(Gradient(S.Context.Get(), {RedAt0}, 0, 1).Get())) << "a brush like any other";

    // A brush of another device draws nothing, whatever the shape.
    const TIntfPtr<ID2D1BitmapBrush> Foreign = TileBrush(T.Context.Get());
    // The three shapes would each cover pixels of this 2 x 2 frame, so a frame that stays white
    // shows that the brush was ignored. EndDraw still succeeds: a foreign brush is passed over and
    // not reported.
    S.Context->BeginDraw();
    const D2D1_COLOR_F White{1, 1, 1, 1};
    S.Context->Clear(&White);
    const D2D1_RECT_F R{0, 0, 2, 2};
    S.Context->FillRectangle(&R, Foreign.Get());
    S.Context->DrawRectangle(&R, Foreign.Get(), 2);
    const D2D1_ELLIPSE E{{1, 1}, 1, 1};
    S.Context->FillEllipse(&E, Foreign.Get());
    EXPECT_EQ(S.Context->EndDraw(), S_OK);
    ASSERT_EQ(Present(S.SwapChain.Get(), RECT{0, 0, 2, 2}), S_OK);
    Headless::TImage Shown;
    ASSERT_TRUE(d2d_test::ClientImage(Wnd, Shown));
    EXPECT_EQ(Picture(Shown), "..\n..\n");

    // Once the device is lost, brushes are not made.
    D3D11Testing::LoseDevice(S.Device.Get(), DXGI_ERROR_DEVICE_REMOVED);
    // The arguments below are ones that worked before, so the error can come just from the lost
    // device, and it is the reason that was given to LoseDevice.
    const D2D1_BITMAP_BRUSH_PROPERTIES BP{D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                          D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR};
    ID2D1BitmapBrush* Got = nullptr;
    EXPECT_EQ(S.Context->CreateBitmapBrush(Bitmap.Get(), &BP, nullptr, &Got), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(S.Context->CreateGradientStopCollection(Stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &G),
              DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(S.Context->CreateLinearGradientBrush(&L, nullptr, Collection.Get(), &LB),
              DXGI_ERROR_DEVICE_REMOVED);
  }
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
  EXPECT_EQ(D3D11Testing::LiveObjects(), 0);
  DestroyWindow(Wnd);
  DestroyWindow(Other);
}

namespace strokes {

D2D1_STROKE_STYLE_PROPERTIES1 Style(D2D1_CAP_STYLE Caps, D2D1_CAP_STYLE DashCap, D2D1_DASH_STYLE Dashes,
                                    Single Offset = 0, D2D1_LINE_JOIN Join = D2D1_LINE_JOIN_MITER,
                                    Single MiterLimit = 10) {
  // One cap serves both ends, because a style with two different end caps is refused. The dash
  // offset counts in stroke widths, not in pixels. Fields not set here keep the defaults of the
  // structure.
  D2D1_STROKE_STYLE_PROPERTIES1 P;
  P.startCap = P.endCap = Caps;
  P.dashCap = DashCap;
  P.dashStyle = Dashes;
  P.dashOffset = Offset;
  P.lineJoin = Join;
  P.miterLimit = MiterLimit;
  return P;
}

TIntfPtr<ID2D1StrokeStyle1> Make(const D2D1_STROKE_STYLE_PROPERTIES1& P) {
  ID2D1StrokeStyle1* S = nullptr;
  // The factory is a temporary that goes at the end of this statement, so the style has to live on
  // without it and work with contexts made from other factories.
  EXPECT_EQ(MakeFactory()->CreateStrokeStyle(&P, nullptr, 0, &S), S_OK);
  return Adopt(S);
}

}  // namespace strokes

TEST(D2D1Test, StrokeStylesCapDashAndJoinWhatTheDrawCallsStroke) {
  using namespace strokes;
  // A line 2 wide from x = 2 to 22 across a 24 x 2 frame, aliased; one row of the picture.
  const struct {
    // Dash lengths count in stroke widths: a dash is 2 widths on and 2 off, here 4 pixels each.
    // Square dash caps add 1 pixel at either side of a dash, so the middle one grows from 4 to 6,
    // while the outer ones grow to 5 because the line's own ends stay flat. A dot has no length
    // and is nothing but its two caps, 2 pixels wide. An offset of one width starts 2 pixels into
    // the pattern and leaves 2 of the first dash.
    const char* Why;
    Boolean HasStyle;
    D2D1_STROKE_STYLE_PROPERTIES1 Style;
    const char* Row;
  } Lines[] = {
      {"no style: flat", false, {}, "..####################.."},
      {"square caps", true, Style(D2D1_CAP_STYLE_SQUARE, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_SOLID),
       ".######################."},
      {"dashes with flat dash caps", true,
       Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_DASH), "..####....####....####.."},
      {"dashes with square dash caps, the ends still flat", true,
       Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_SQUARE, D2D1_DASH_STYLE_DASH), "..#####..######..#####.."},
      {"dots are square dash caps only", true,
       Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_SQUARE, D2D1_DASH_STYLE_DOT), "..#..##..##..##..##..#.."},
      {"dash dot", true, Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_SQUARE, D2D1_DASH_STYLE_DASH_DOT),
       "..#####..##..######..#.."},
      {"dash dot dot", true, Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_SQUARE, D2D1_DASH_STYLE_DASH_DOT_DOT),
       "..#####..##..##..#####.."},
      {"a dash offset of one width", true,
       Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_DASH, 1), "..##....####....####...."},
  };
  for (const auto& L : Lines) {
    const Headless::TImage F = DrawFrame(24, 2, [&](ID2D1DeviceContext* C) {
      C->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
      // Without a style the call gets a null pointer, which has to mean a solid line with flat
      // ends.
      const TIntfPtr<ID2D1StrokeStyle1> S = L.HasStyle ? Make(L.Style) : nullptr;
      const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
      C->DrawLine({2, 1}, {22, 1}, Red.Get(), 2, S.Get());
    });
    // The line is centred on y = 1 with a width of 2, so both rows of the frame have to look the
    // same.
    const std::string Row = std::string(L.Row) + "\n";
    EXPECT_EQ(Picture(F), Row + Row) << L.Why;
  }

  // A square 4 wide around (4, 4)-(10, 10): its outer corner pixel (2, 2) is inside a miter only.
  const struct {
    // The outer edge of the stroke is at 2. A right-angled miter is about 1.41 times the width, so
    // a limit of 2 keeps it and 1.2 does not. The bevel cuts the corner from (2, 4) to (4, 2), and
    // the pixel's centre (2.5, 2.5) lies outside that cut. It is also about 2.12 from (4, 4),
    // outside the round join's radius of 2.
    const char* Why;
    D2D1_LINE_JOIN Join;
    Single Limit;
    Boolean CornerDrawn;
  } Joins[] = {
      {"miter", D2D1_LINE_JOIN_MITER, 10, true},
      {"miter or bevel within the limit", D2D1_LINE_JOIN_MITER_OR_BEVEL, 2, true},
      {"a miter beyond the limit", D2D1_LINE_JOIN_MITER, 1.2f, false},
      {"bevel", D2D1_LINE_JOIN_BEVEL, 10, false},
      {"round", D2D1_LINE_JOIN_ROUND, 10, false},
  };
  for (const auto& J : Joins) {
    const Headless::TImage F = DrawFrame(14, 14, [&](ID2D1DeviceContext* C) {
      C->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
      const TIntfPtr<ID2D1StrokeStyle1> S =
          Make(Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_SOLID, 0, J.Join, J.Limit));
      const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
      const D2D1_RECT_F R{4, 4, 10, 10};
      C->DrawRectangle(&R, Red.Get(), 4, S.Get());
    });
    EXPECT_EQ(F.Pixel(2, 2), J.CornerDrawn ? 0xFFFF0000u : 0xFFFFFFFFu) << J.Why;
    // Pixel (3, 3) is inside the stroke with each of the joins, so a missing corner above is the
    // join's doing and not a missing stroke.
    EXPECT_EQ(F.Pixel(3, 3), 0xFFFF0000u) << J.Why;
    EXPECT_EQ(F.Pixel(10, 10), 0xFFFF0000u) << J.Why;
  }

  // A style made for one stroke leaves the next stroke without one as it was: flat, undashed.
  const Headless::TImage After = DrawFrame(24, 2, [&](ID2D1DeviceContext* C) {
    C->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    const TIntfPtr<ID2D1StrokeStyle1> S =
        Make(Style(D2D1_CAP_STYLE_SQUARE, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_SOLID));
    // This line and the dashed one run from x = 30 to 40, beyond the 24 pixels of the frame. They
    // leave no mark, and what could be seen of them is the cap or the dashes they might leave set
    // for the line after them.
    C->DrawLine({30, 1}, {40, 1}, Red.Get(), 2, S.Get());
    const TIntfPtr<ID2D1StrokeStyle1> Dashed =
        Make(Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_DASH));
    C->DrawLine({30, 0}, {40, 0}, Red.Get(), 2, Dashed.Get());
    C->DrawLine({2, 1}, {22, 1}, Red.Get(), 2);
  });
  EXPECT_EQ(Picture(After), "..####################..\n..####################..\n");
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, WhatReachesIntoTheClipFromOutsideIsStillDrawn) {
  using namespace strokes;
  // Each shape lies outside the clip (4, 4, 8, 8) but its stroke or cap may reach into it.
  const struct {
    const char* Why;
    // A std::function, called with the clip already pushed and a red brush.
    std::function<void(ID2D1DeviceContext*, ID2D1Brush*)> Draw;
    Boolean Drawn;
  } Cases[] = {
      {"a wide line above the clip",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // Half of 6 reaches from y = 2 down to y = 5, one row into the clip that starts at 4. The
         // thin line in the next case ends at 2.5.
         C->DrawLine({0, 2}, {12, 2}, B, 6);
       },
       true},
      {"a thin line above the clip",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         C->DrawLine({0, 2}, {12, 2}, B, 1);
       },
       false},
      {"a line whose box meets the clip but which misses it",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // At y = 4 the line is at x = 1 and at y = 8 at x = 2, so with half a pixel to each side
         // it stays left of the clip all the way.
         C->DrawLine({0, 0}, {3, 12}, B, 1);
       },
       false},
      {"a square cap reaching in",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The line ends at x = 2, and the cap adds half the width, 3, and so ends at x = 5. A
         // test for overlap that looked at the end points alone would drop it.
         D2D1_STROKE_STYLE_PROPERTIES1 P;
         P.startCap = P.endCap = D2D1_CAP_STYLE_SQUARE;
         C->DrawLine({0, 6}, {2, 6}, B, 6, Make(P).Get());
       },
       true},
      {"an ellipse's outline reaching in",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The right side is at 1 + 1 = 2, and half the stroke takes it to 5, past the clip's edge
         // at 4.
         const D2D1_ELLIPSE E{{1, 6}, 1, 1};
         C->DrawEllipse(&E, B, 6);
       },
       true},
      {"a filled ellipse beside the clip",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // A fill has no stroke to widen it: the ellipse ends at 2 + 1.5 = 3.5, short of the clip.
         const D2D1_ELLIPSE E{{2, 6}, 1.5, 1.5};
         C->FillEllipse(&E, B);
       },
       false},
      {"a rectangle's mitered corner reaching in",
       [](ID2D1DeviceContext* C, ID2D1Brush* B) {
         // The corner at (2, 2) is carried by the miter to (5, 5), which covers the clip's first
         // pixel (4, 4).
         const D2D1_RECT_F R{0, 0, 2, 2};
         C->DrawRectangle(&R, B, 6);
       },
       true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Why);
    const Headless::TImage F = DrawFrame(12, 12, [&](ID2D1DeviceContext* C) {
      const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
      const D2D1_RECT_F Clip{4, 4, 8, 8};
      C->PushAxisAlignedClip(&Clip, D2D1_ANTIALIAS_MODE_ALIASED);
      Case.Draw(C, Red.Get());
      C->PopAxisAlignedClip();
    });
    // Any pixel that is not white counts, blended ones included, since the frame is drawn in the
    // default mode.
    Boolean Any = false;
    for (Integer Y = 4; Y < 8; ++Y)
      for (Integer X = 4; X < 8; ++X)
        Any = Any || F.Pixel(X, Y) != 0xFFFFFFFFu;
    EXPECT_EQ(Any, Case.Drawn) << Picture(F);
  }
}

TEST(D2D1Test, StrokeStylesAreOnlyWhatCairoCanDrawFaithfully) {
  using namespace strokes;
  const TIntfPtr<ID2D1Factory1> F = MakeFactory();
  const auto Solid = Style(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_DASH_STYLE_SOLID);
  // Takes a style that is accepted, as the call near the end of this test shows, and applies one
  // edit, so the refusal is due to that edit. Cairo has one line cap for a whole stroke and no
  // triangle among its caps, which is why mixed and triangle caps cannot be carried over.
  const auto With = [&](auto Change) {
    D2D1_STROKE_STYLE_PROPERTIES1 P = Solid;
    Change(P);
    return P;
  };
  const struct {
    const char* Why;
    D2D1_STROKE_STYLE_PROPERTIES1 Style;
  } Refused[] = {
      {"other caps at either end", With([](auto& P) { P.endCap = D2D1_CAP_STYLE_SQUARE; })},
      {"triangle caps", With([](auto& P) { P.startCap = P.endCap = D2D1_CAP_STYLE_TRIANGLE; })},
      {"custom dashes", With([](auto& P) { P.dashStyle = D2D1_DASH_STYLE_CUSTOM; })},
      {"a fixed transform", With([](auto& P) { P.transformType = D2D1_STROKE_TRANSFORM_TYPE_FIXED; })},
      {"a hairline", With([](auto& P) { P.transformType = D2D1_STROKE_TRANSFORM_TYPE_HAIRLINE; })},
      {"round dash caps", With([](auto& P) {
         P.dashStyle = D2D1_DASH_STYLE_DOT;
         P.dashCap = D2D1_CAP_STYLE_ROUND;
       })},
      {"dashes between square ends", With([](auto& P) {
         P.dashStyle = D2D1_DASH_STYLE_DASH;
         P.startCap = P.endCap = D2D1_CAP_STYLE_SQUARE;
       })},
      {"a miter limit below 1", With([](auto& P) { P.miterLimit = 0.5f; })},
      {"an offset that is not finite",
       With([](auto& P) { P.dashOffset = std::numeric_limits<Single>::infinity(); })},
  };
  for (const auto& R : Refused) {
    // Not null at first, so that the check below sees whether the refusal cleared it.
    ID2D1StrokeStyle1* S = reinterpret_cast<ID2D1StrokeStyle1*>(NativeUInt(0x10));
    EXPECT_EQ(F->CreateStrokeStyle(&R.Style, nullptr, 0, &S), E_INVALIDARG) << R.Why;
    EXPECT_EQ(S, nullptr) << R.Why;
  }
  const Single Dashes[] = {1, 2};
  ID2D1StrokeStyle1* S = nullptr;
  // The style itself is fine; handing over an array of dashes is what gets it refused.
  EXPECT_EQ(F->CreateStrokeStyle(&Solid, Dashes, 2, &S), E_INVALIDARG) << "dashes given";
  EXPECT_EQ(F->CreateStrokeStyle(nullptr, nullptr, 0, &S), E_INVALIDARG) << "no properties";
  ASSERT_EQ(F->CreateStrokeStyle(&Solid, nullptr, 0, &S), S_OK);
  const TIntfPtr<ID2D1StrokeStyle1> Made = Adopt(S);
  // The finished style answers to its base interface, and not to that of a brush, which shows that
  // the query tells the kinds apart.
  EXPECT_TRUE(Ask<ID2D1StrokeStyle>(Made.Get()));
  EXPECT_FALSE(Ask<ID2D1Brush>(Made.Get()));
}

namespace geometries {

// Makes a geometry, lets Write fill its sink and closes it, since a geometry draws nothing until
// its sink is closed. Write has to end each figure it begins, or Close fails. The factory and the
// sink are let go on the way, and the geometry has to work without them.
TIntfPtr<ID2D1PathGeometry1> Closed(const std::function<void(ID2D1GeometrySink*)>& Write) {
  ID2D1PathGeometry1* G = nullptr;
  EXPECT_EQ(MakeFactory()->CreatePathGeometry(&G), S_OK);
  const TIntfPtr<ID2D1PathGeometry1> Geometry = Adopt(G);
  ID2D1GeometrySink* S = nullptr;
  EXPECT_EQ(Geometry->Open(&S), S_OK);
  const TIntfPtr<ID2D1GeometrySink> Sink = Adopt(S);
  Write(Sink.Get());
  EXPECT_EQ(Sink->Close(), S_OK);
  return Geometry;
}

// The same two values serve for x and y, so the square runs from (A, A) to (B, B). Three lines are
// enough, as the closed end adds the fourth side.
void Square(ID2D1GeometrySink* S, Single A, Single B, D2D1_FIGURE_BEGIN Begin = D2D1_FIGURE_BEGIN_FILLED) {
  S->BeginFigure({A, A}, Begin);
  const D2D1_POINT_2F Corners[] = {{B, A}, {B, B}, {A, B}};
  S->AddLines(Corners, 3);
  S->EndFigure(D2D1_FIGURE_END_CLOSED);
}

// A figure from (1, 4) with one arc to To, closed and filled.
void ArcFigure(ID2D1GeometrySink* S, D2D1_POINT_2F To, D2D1_SIZE_F Size, Single Rotation,
               D2D1_SWEEP_DIRECTION Sweep, D2D1_ARC_SIZE Arc, D2D1_FIGURE_END End = D2D1_FIGURE_END_CLOSED) {
  // With a closed end the straight line from To back to (1, 4) shuts the figure, so a fill takes
  // what lies between the arc and that chord.
  S->BeginFigure({1, 4}, D2D1_FIGURE_BEGIN_FILLED);
  const D2D1_ARC_SEGMENT A{To, Size, Rotation, Sweep, Arc};
  S->AddArc(&A);
  S->EndFigure(End);
}

constexpr auto CW = D2D1_SWEEP_DIRECTION_CLOCKWISE;
constexpr auto CCW = D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE;
constexpr auto Small = D2D1_ARC_SIZE_SMALL;
constexpr auto Large = D2D1_ARC_SIZE_LARGE;

}  // namespace geometries

TEST(D2D1Test, PathGeometriesAreFilledAndStrokedFigureByFigure) {
  using namespace geometries;
  const struct {
    const char* Why;
    Boolean Fill;
    void (*Write)(ID2D1GeometrySink*);
    // Pixels of the 8 x 8 frame, aliased, red when drawn, each with whether it is drawn.
    struct {
      // Three pixels are enough to tell a case from its neighbours: usually one that has to be
      // drawn and one that a wrong fill, sweep or join would change.
      Integer X, Y;
      Boolean Drawn;
    } At[3];
  } Cases[] = {
      {"a filled square",
       true,
       [](ID2D1GeometrySink* S) { Square(S, 2, 6); },
       {{2, 2, true}, {5, 5, true}, {6, 6, false}}},
      {"a hollow figure is not filled",
       true,
       [](ID2D1GeometrySink* S) { Square(S, 2, 6, D2D1_FIGURE_BEGIN_HOLLOW); },
       {{2, 2, false}, {4, 4, false}, {5, 5, false}}},
      {"figures inside figures are filled by the even-odd rule",
       true,
       [](ID2D1GeometrySink* S) {
         // Pixels 3 and 4 each way lie in both squares. Crossed twice they count as outside, so
         // the inner square is a hole, though both were begun as filled.
         Square(S, 1, 7);
         Square(S, 3, 5);
       },
       {{1, 1, true}, {3, 3, false}, {4, 4, false}}},
      {"a hollow figure is stroked",
       false,
       [](ID2D1GeometrySink* S) { Square(S, 2, 6, D2D1_FIGURE_BEGIN_HOLLOW); },
       {{1, 1, true}, {6, 4, true}, {4, 4, false}}},
      {"an open figure is not joined back to its start",
       false,
       [](ID2D1GeometrySink* S) {
         // The two lines run along the top and the right. The third side would be the diagonal
         // through (3, 3), which this case wants white and the next one, closed, wants red.
         S->BeginFigure({1, 1}, D2D1_FIGURE_BEGIN_FILLED);
         S->AddLine({6, 1});
         S->AddLine({6, 6});
         S->EndFigure(D2D1_FIGURE_END_OPEN);
       },
       {{3, 1, true}, {6, 4, true}, {3, 3, false}}},
      {"a closed one is",
       false,
       [](ID2D1GeometrySink* S) {
         S->BeginFigure({1, 1}, D2D1_FIGURE_BEGIN_FILLED);
         S->AddLine({6, 1});
         S->AddLine({6, 6});
         S->EndFigure(D2D1_FIGURE_END_CLOSED);
       },
       {{3, 1, true}, {6, 4, true}, {3, 3, true}}},
      // From (1, 4) to (4, 1), radius 3: about (4, 4) or (1, 1), a quarter or three.
      {"clockwise, small",
       true,
       [](ID2D1GeometrySink* S) {
         // The chord is the line x + y = 5. Clockwise the arc bulges to the upper left of it, so
         // (1, 2) is filled and (3, 2), across the chord, is not. The small arc is the quarter
         // about (4, 4) and does not reach (0, 0).
         ArcFigure(S, {4, 1}, {3, 3}, 0, CW, Small);
       },
       {{0, 0, false}, {1, 2, true}, {3, 2, false}}},
      {"clockwise, large",
       true,
       [](ID2D1GeometrySink* S) {
         // Same side of the chord, but three quarters of the circle about (1, 1), which now takes
         // in (0, 0).
         ArcFigure(S, {4, 1}, {3, 3}, 0, CW, Large);
       },
       {{0, 0, true}, {1, 2, true}, {3, 2, false}}},
      {"counter-clockwise, small",
       true,
       [](ID2D1GeometrySink* S) {
         // Turning the other way puts the bulge on the lower right of the chord: the quarter about
         // (1, 1), with (3, 2) inside it.
         ArcFigure(S, {4, 1}, {3, 3}, 0, CCW, Small);
       },
       {{0, 0, false}, {1, 2, false}, {3, 2, true}}},
      {"counter-clockwise, large",
       true,
       [](ID2D1GeometrySink* S) {
         ArcFigure(S, {4, 1}, {3, 3}, 0, CCW, Large);
       },
       {{0, 0, false}, {1, 2, false}, {3, 2, true}}},
      {"a flat half ellipse",
       true,
       [](ID2D1GeometrySink* S) {
         // The ends are 6 apart, exactly twice the radius of 3, so the arc is the upper half of an
         // ellipse about (4, 4). It is 1 high and fills row 3 but not row 0.
         ArcFigure(S, {7, 4}, {3, 1}, 0, CW, Small);
       },
       {{4, 0, false}, {4, 3, true}, {4, 4, false}}},
      {"turned upright, then grown to reach its end",
       true,
       [](ID2D1GeometrySink* S) {
         // Turned by 90 degrees the ellipse is just 1 wide to each side, too narrow for ends 6
         // apart. Both radii are therefore multiplied by 3, to 3 across and 9 upwards, and the arc
         // reaches beyond the top of the frame.
         ArcFigure(S, {7, 4}, {3, 1}, 90, CW, Small);
       },
       {{4, 0, true}, {4, 3, true}, {4, 4, false}}},
      {"a rotation that is not finite is none",
       true,
       [](ID2D1GeometrySink* S) {
         // The infinite angle is taken as 0, so the pixels are those of the flat half ellipse. The
         // small square written after it shows that the sink still accepts figures.
         ArcFigure(S, {7, 4}, {3, 1}, std::numeric_limits<Single>::infinity(), CW, Small);
         Square(S, 0, 1);
       },
       {{4, 0, false}, {4, 3, true}, {0, 0, true}}},
      {"an arc of no size is a line",
       false,
       [](ID2D1GeometrySink* S) {
         // A stroke of width 2 along y = 4 covers rows 3 and 4. It starts at x = 1 with a flat
         // cap, so pixel (0, 3) stays white.
         ArcFigure(S, {7, 4}, {0, 0}, 0, CW, Small, D2D1_FIGURE_END_OPEN);
       },
       {{4, 3, true}, {4, 2, false}, {0, 3, false}}},
  };
  for (const auto& C : Cases) {
    const Headless::TImage F = DrawFrame(8, 8, [&](ID2D1DeviceContext* Context) {
      // Set before drawing so that pixels are pure red or pure white and can be compared exactly.
      Context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
      const TIntfPtr<ID2D1PathGeometry1> G = Closed(C.Write);
      const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(Context, {1, 0, 0, 1});
      if (C.Fill)
        Context->FillGeometry(G.Get(), Red.Get());
      else
        Context->DrawGeometry(G.Get(), Red.Get(), 2);
    });
    for (const auto& A : C.At)
      EXPECT_EQ(F.Pixel(A.X, A.Y), A.Drawn ? 0xFFFF0000u : 0xFFFFFFFFu)
          << C.Why << " at " << A.X << "," << A.Y << "\n"
          << Picture(F);
  }
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, ASinkWrittenOutOfOrderOrLeftOpenLeavesItsGeometryEmpty) {
  using namespace geometries;
  const struct {
    const char* Why;
    void (*Write)(ID2D1GeometrySink*);
    HRESULT Close;
  } Cases[] = {
      {"in order", [](ID2D1GeometrySink* S) { Square(S, 0, 4); }, S_OK},
      {"a line outside a figure",
       [](ID2D1GeometrySink* S) {
         // The square is complete and sound before the stray line comes. It is lost all the same,
         // since one mistake empties the whole geometry.
         Square(S, 0, 4);
         S->AddLine({1, 1});
       },
       D2DERR_WRONG_STATE},
      {"a figure begun inside another",
       [](ID2D1GeometrySink* S) {
         S->BeginFigure({0, 0}, D2D1_FIGURE_BEGIN_FILLED);
         Square(S, 0, 4);
       },
       D2DERR_WRONG_STATE},
      {"an arc outside a figure",
       [](ID2D1GeometrySink* S) {
         // Here the mistake comes first, and the correct square after it does not make up for it.
         const D2D1_ARC_SEGMENT A{{1, 1}, {1, 1}, 0, CW, Small};
         S->AddArc(&A);
         Square(S, 0, 4);
       },
       D2DERR_WRONG_STATE},
      {"a figure left open",
       [](ID2D1GeometrySink* S) {
         Square(S, 0, 4);
         S->BeginFigure({0, 0}, D2D1_FIGURE_BEGIN_FILLED);
       },
       D2DERR_WRONG_STATE},
  };
  for (const auto& C : Cases) {
    const Headless::TImage F = DrawFrame(4, 4, [&](ID2D1DeviceContext* Context) {
      ID2D1PathGeometry1* G = nullptr;
      // Opened and closed by hand and not through Closed, because that helper expects Close to
      // succeed and gives no access to the sink afterwards.
      ASSERT_EQ(MakeFactory()->CreatePathGeometry(&G), S_OK);
      const TIntfPtr<ID2D1PathGeometry1> Geometry = Adopt(G);
      const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(Context, {1, 0, 0, 1});
      ID2D1GeometrySink* S = nullptr;
      ASSERT_EQ(Geometry->Open(&S), S_OK);
      const TIntfPtr<ID2D1GeometrySink> Sink = Adopt(S);
      // The failing second Open sets S to null. The first sink is not lost by that, because Sink
      // already holds it.
      EXPECT_EQ(Geometry->Open(&S), D2DERR_WRONG_STATE) << C.Why << ": opened twice";
      EXPECT_EQ(S, nullptr);
      C.Write(Sink.Get());
      // Until it is closed the geometry draws nothing.
      Context->FillGeometry(Geometry.Get(), Red.Get());
      // The calls that write to the sink return nothing, so an error made among them is kept and
      // comes out here.
      EXPECT_EQ(Sink->Close(), C.Close) << C.Why;
      EXPECT_EQ(Sink->Close(), D2DERR_WRONG_STATE) << C.Why << ": closed twice";
      // Nothing is taken after Close.
      Square(Sink.Get(), 0, 1);
      // Had the sink taken the small square after Close, pixel (0, 0) would show it: a hole by the
      // even-odd rule in the sound case, and a red pixel in the others.
      Context->FillGeometry(Geometry.Get(), Red.Get());
    });
    EXPECT_EQ(Picture(F), C.Close == S_OK ? "####\n####\n####\n####\n" : "....\n....\n....\n....\n") << C.Why;
  }
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

TEST(D2D1Test, AnOpacityMaskLetsTheBrushThroughByItsAlpha) {
  using namespace brushes;
  // Opaque, transparent: the mask's alpha only counts.
  static const Cardinal Mask[] = {0xFF000000u, 0x00000000u};
  const struct {
    const char* Why;
    Boolean TileBrush;
    Single Opacity;
    Boolean WholeFrame;
    // Pixels (0, 0), (3, 0), (0, 1) and (1, 1) of the 4 x 2 frame cleared white.
    Cardinal Want[4];
  } Cases[] = {
      {"a solid brush through the mask doubled",
       false,
       1,
       true,
       // (1, 1) samples the mask a quarter of the way to its transparent pixel: blended.
       {0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFFFF4040u}},
      {"at half opacity", false, 0.5f, true, {0xFFFF8080u, 0xFFFFFFFFu, 0xFFFF8080u, 0xFFFF9F9Fu}},
      {"a bitmap brush through it", true, 1, true, {0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFFFFFFu}},
      {"the mask's own size at the origin",
       false,
       1,
       false,
       {0xFFFF0000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const auto& C : Cases) {
    // With the mask doubled, pixel (1, 1) gets three quarters of the brush, which leaves green and
    // blue at 255 / 4, about 64. At half opacity the share is 0.375, and they stay at about 159.
    // The tile brush leaves the same pixel white because its own tile is transparent there.
    const Headless::TImage F = DrawFrame(4, 2, [&](ID2D1DeviceContext* Context) {
      D2D1_BITMAP_PROPERTIES1 P;
      P.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
      ID2D1Bitmap1* B = nullptr;
      ASSERT_EQ(Context->CreateBitmap({2, 1}, Mask, 8, &P, &B), S_OK);
      const TIntfPtr<ID2D1Bitmap1> Bitmap = Adopt(B);
      // The two kinds of brush are brought to the common brush type. The smart pointers they come
      // from go at the end of this statement, so Paint needs a reference of its own. Opacity
      // applies to the solid brush alone.
      const TIntfPtr<ID2D1Brush> Paint =
          C.TileBrush ? TIntfPtr<ID2D1Brush>(TileBrush(Context).Get())
                      : TIntfPtr<ID2D1Brush>(Brush(Context, {1, 0, 0, 1}, C.Opacity).Get());
      const D2D1_RECT_F Dst{0, 0, 4, 2};
      Context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
      // Without a target rectangle the mask is drawn at its own 2 x 1 size from the origin, so row
      // 1 stays white in that case.
      Context->FillOpacityMask(Bitmap.Get(), Paint.Get(), C.WholeFrame ? &Dst : nullptr, nullptr);
    });
    const Integer At[4][2] = {{0, 0}, {3, 0}, {0, 1}, {1, 1}};
    for (Integer I = 0; I < 4; ++I)
      EXPECT_TRUE(Near(F.Pixel(At[I][0], At[I][1]), C.Want[I]))
          << C.Why << " at " << At[I][0] << "," << At[I][1] << ": " << std::hex
          << F.Pixel(At[I][0], At[I][1]);
  }
  // A target is no mask.
  const HWND Wnd = MakeWindow(2, 2);
  {
    TScene S;
    MakeScene(S, Wnd);
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(S.Context.Get(), {1, 0, 0, 1});
    S.Context->BeginDraw();
    const D2D1_COLOR_F White{1, 1, 1, 1};
    S.Context->Clear(&White);
    // The target is refused as a mask without an error: the frame keeps its white and EndDraw
    // succeeds.
    S.Context->FillOpacityMask(S.Target.Get(), Red.Get(), nullptr, nullptr);
    EXPECT_EQ(S.Context->EndDraw(), S_OK);
    ASSERT_EQ(Present(S.SwapChain.Get(), RECT{0, 0, 2, 2}), S_OK);
    Headless::TImage Shown;
    ASSERT_TRUE(d2d_test::ClientImage(Wnd, Shown));
    EXPECT_EQ(Picture(Shown), "..\n..\n");
  }
  DestroyWindow(Wnd);
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}

namespace {

// Where anything but white was drawn: the bounding box (empty when nothing), and the longest run
// of pure red in one row.
struct TInk {
  // Right and Bottom are exclusive, one past the last pixel drawn, so Right - Left is the width
  // and a box with no width is empty.
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Integer LongestRed = 0;
  Boolean Empty() const { return Right <= Left; }
};

TInk InkOf(const Headless::TImage& F) {
  // Left and Top start at the far edge and Right and Bottom at 0, so the first pixel that is not
  // white sets all four.
  TInk I{F.Width, F.Height, 0, 0, 0};
  for (Integer Y = 0; Y < F.Height; ++Y) {
    Integer Run = 0;
    for (Integer X = 0; X < F.Width; ++X) {
      const Cardinal P = F.Pixel(X, Y);
      // Anything but pure red ends a run, blended edges included. The soft outlines of letters
      // therefore keep runs short, and a solid line stands out.
      Run = P == 0xFFFF0000u ? Run + 1 : 0;
      I.LongestRed = std::max(I.LongestRed, Run);
      if (P == 0xFFFFFFFFu) continue;
      I.Left = std::min(I.Left, X);
      I.Top = std::min(I.Top, Y);
      I.Right = std::max(I.Right, X + 1);
      I.Bottom = std::max(I.Bottom, Y + 1);
    }
  }
  // Right is still 0 when nothing was drawn. The box is then set back to zeros, so that the
  // starting values for Left and Top do not get out.
  if (I.Right == 0) I = TInk{};
  return I;
}

TIntfPtr<IDWriteFactory> MakeWriteFactory() {
  IUnknown* F = nullptr;
  // The factory comes back as a plain IUnknown and is cast to the interface that was asked for;
  // Adopt takes over the reference that came with it.
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IDWriteFactory::IID, &F), S_OK);
  return Adopt(dynamic_cast<IDWriteFactory*>(F));
}

TIntfPtr<IDWriteTextFormat> MakeTextFormat(IDWriteFactory* F, Single Size) {
  IDWriteTextFormat* T = nullptr;
  EXPECT_EQ(F->CreateTextFormat(u"DejaVu Sans", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                DWRITE_FONT_STRETCH_NORMAL, Size, u"en-us", &T),
            S_OK);
  return Adopt(T);
}

}  // namespace

TEST(D2D1Test, TextIsDrawnInItsBoxAlignedUnderlinedAndClippedWhenAsked) {
  const TIntfPtr<IDWriteFactory> W = MakeWriteFactory();
  const TIntfPtr<IDWriteTextFormat> Format = MakeTextFormat(W.Get(), 16);
  const std::u16string Text = u"Hello";
  // A layout takes its alignment and wrapping from Format when it is created, so what Format is
  // set to at the moment of the call matters.
  auto Layout = [&](Single Width, Single Height, Boolean Underline) {
    IDWriteTextLayout* L = nullptr;
    EXPECT_EQ(W->CreateTextLayout(Text.data(), UINT(Text.size()), Format.Get(), Width, Height, &L), S_OK);
    if (Underline) {
      EXPECT_EQ(L->SetUnderline(true, {0, UINT(Text.size())}), S_OK);
    }
    return Adopt(L);
  };
  DWRITE_TEXT_METRICS M;
  // Measured in a box much wider than the word, so it stays on one line. The sizes are cut to
  // whole pixels below, which is why a later check allows one pixel more on the right.
  ASSERT_EQ(Layout(200, 40, false)->GetMetrics(&M), S_OK);
  const Integer TextWidth = Integer(M.width), TextHeight = Integer(M.height);
  ASSERT_GT(TextWidth, 20);

  // The plain text, drawn both ways, is where its metrics say.
  const auto Plain = InkOf(DrawFrame(80, 40, [&](ID2D1DeviceContext* C) {
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    const D2D1_RECT_F R{5, 3, 75, 37};
    C->DrawText(Text.data(), UINT(Text.size()), Format.Get(), &R, Red.Get());
  }));
  ASSERT_FALSE(Plain.Empty());
  EXPECT_GE(Plain.Left, 5);
  EXPECT_LE(Plain.Right, 5 + TextWidth + 1);
  EXPECT_GE(Plain.Top, 3);
  EXPECT_LE(Plain.Bottom, 3 + TextHeight);
  EXPECT_GT(Plain.Right - Plain.Left, TextWidth / 2);
  const auto ByLayout = InkOf(DrawFrame(80, 40, [&](ID2D1DeviceContext* C) {
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    // The same corner as the rectangle of the plain text, and the same size: 75 - 5 = 70 by 37 - 3
    // = 34. The two ways of drawing therefore have to give the same box.
    C->DrawTextLayout({5, 3}, Layout(70, 34, false).Get(), Red.Get());
  }));
  EXPECT_EQ(std::tie(ByLayout.Left, ByLayout.Top, ByLayout.Right, ByLayout.Bottom),
            std::tie(Plain.Left, Plain.Top, Plain.Right, Plain.Bottom));

  // Centred in its box, both ways.
  ASSERT_EQ(Format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER), S_OK);
  ASSERT_EQ(Format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER), S_OK);
  const auto Centred = InkOf(DrawFrame(80, 40, [&](ID2D1DeviceContext* C) {
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    const D2D1_RECT_F R{0, 0, 80, 40};
    C->DrawText(Text.data(), UINT(Text.size()), Format.Get(), &R, Red.Get());
  }));
  ASSERT_FALSE(Centred.Empty());
  // For ink centred in 80 pixels the left and right edges add up to 80; a sum off by 4 means a
  // shift of 2. The vertical check is looser because the letters do not fill the height of their
  // line evenly.
  EXPECT_NEAR(Centred.Left + Centred.Right, 80, 4);
  EXPECT_NEAR(Centred.Top + Centred.Bottom, 40, TextHeight / 2);
  // Format is shared by the whole test, so the alignment is put back before the next layouts are
  // made from it.
  ASSERT_EQ(Format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING), S_OK);
  ASSERT_EQ(Format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR), S_OK);

  // An underline is a solid run below the glyphs the width of the text.
  const auto Underlined = InkOf(DrawFrame(80, 40, [&](ID2D1DeviceContext* C) {
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    C->DrawTextLayout({5, 3}, Layout(70, 34, true).Get(), Red.Get());
  }));
  // The underline makes one unbroken run about as wide as the text. The plain text has no run even
  // half that long, so the long one cannot come from a letter.
  EXPECT_GE(Underlined.LongestRed, TextWidth - 1);
  EXPECT_LT(Plain.LongestRed, TextWidth / 2);
  EXPECT_GE(Underlined.Bottom, Plain.Bottom);

  // A box narrower and lower than the text clips it only when asked.
  const struct {
    const char* Why;
    D2D1_DRAW_TEXT_OPTIONS Options;
    Boolean Clipped;
  } Clips[] = {
      {"no clip", D2D1_DRAW_TEXT_OPTIONS_NONE, false},
      {"clip", D2D1_DRAW_TEXT_OPTIONS_CLIP, true},
  };
  for (const auto& K : Clips) {
    for (const Boolean ByRect : {false, true}) {
      const auto Ink = InkOf(DrawFrame(80, 40, [&](ID2D1DeviceContext* C) {
        const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
        // Wrapping is off so that the word runs past the box of 10 by 7 on one line. It is set
        // inside the callback, before either way of drawing reads Format, and put back after it.
        ASSERT_EQ(Format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP), S_OK);
        const D2D1_RECT_F R{5, 3, 15, 10};
        if (ByRect)
          C->DrawText(Text.data(), UINT(Text.size()), Format.Get(), &R, Red.Get(), K.Options);
        else
          C->DrawTextLayout({5, 3}, Layout(10, 7, false).Get(), Red.Get(), K.Options);
        ASSERT_EQ(Format->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP), S_OK);
      }));
      ASSERT_FALSE(Ink.Empty()) << K.Why;
      // The box ends at x = 15 and y = 10. Ink that stays within both counts as clipped, so the
      // unclipped text has to cross at least one of them.
      EXPECT_EQ(Ink.Right <= 15 && Ink.Bottom <= 10, K.Clipped) << K.Why << " by rect " << ByRect;
    }
  }

  // Nothing for no layout, a rectangle missing or a brush of another scene.
  const HWND Other = MakeWindow(4, 4);
  TScene O;
  MakeScene(O, Other);
  TIntfPtr<ID2D1SolidColorBrush> Foreign = Brush(O.Context.Get(), {1, 0, 0, 1});
  // Each of the four calls lacks one thing: the layout, the rectangle, the format, or a brush of
  // this device. None may draw and none may make EndDraw fail, which DrawFrame expects to succeed.
  const auto Nothing = InkOf(DrawFrame(40, 20, [&](ID2D1DeviceContext* C) {
    const TIntfPtr<ID2D1SolidColorBrush> Red = Brush(C, {1, 0, 0, 1});
    const D2D1_RECT_F R{0, 0, 40, 20};
    C->DrawTextLayout({0, 0}, nullptr, Red.Get());
    C->DrawText(Text.data(), UINT(Text.size()), Format.Get(), nullptr, Red.Get());
    C->DrawText(Text.data(), UINT(Text.size()), nullptr, &R, Red.Get());
    C->DrawText(Text.data(), UINT(Text.size()), Format.Get(), &R, Foreign.Get());
  }));
  EXPECT_TRUE(Nothing.Empty());
  // Foreign and the scene O belong to the whole function, so they are let go by hand before the
  // count. The DirectWrite factory and format are still alive at that point, so the count of 0
  // does not include them.
  Foreign = nullptr;
  O = TScene{};
  DestroyWindow(Other);
  EXPECT_EQ(D2D1Testing::LiveObjects(), 0);
}
