/*
 * Exercises the Direct2D window render against headless windows whose surfaces can be read back
 * pixel by pixel. The shared conformance suites reach it through a traits type that carries the
 * target's pixels into each frame and the shown pixels back out; the rest are tests of this back
 * end's own rules, on a fixture. Availability, buffer count and the switches that force failures
 * are process-wide state, so the fixture resets around each test and compares counts of live
 * objects. A test makes a window and render, arms a failure if it needs one, brackets its drawing
 * with BeginPaintRect and EndPaint, and reads the surface only afterwards, because EndPaint is
 * what presents.
 */
#include "graphics/OXC.Graphics.Render.Direct2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/RenderConformance.h"
#include "platform/backend/headless/Headless.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"

namespace {

// A plain shown top-level window with the client size given: without a frame its surface is its
// client area, so the surface holds what the render presented, pixel for pixel.
HWND MakeWindow(Integer Width, Integer Height) {
  // The class is registered by the first call and found by later ones. Registering the same name
  // twice in a process fails with 0, which the expectation below would report.
  static const char16_t* const ClassName = u"OXCDirect2DRenderTest";
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    EXPECT_NE(RegisterClassW(&C), 0);
  }
  return CreateWindowExW(0, ClassName, nullptr, WS_VISIBLE, 0, 0, Width, Height, nullptr, nullptr, HInstance,
                         nullptr);
}

// A surface pixel (B, G, R, A from the low byte up) as the DIB keeps it.
TOXCPixel32 PixelOf(Cardinal C) {
  // For example, 0x80FF0000 becomes B 0, G 0, R 255, A 128.
  return {Byte(C & 0xFF), Byte((C >> 8) & 0xFF), Byte((C >> 16) & 0xFF), Byte(C >> 24)};
}

// The cast is not checked at run time, so it may only be given a render that TryCreateHwndRender
// made. It also needs a real object, which is why tests assert that the pointer is not null before
// they come here.
TOXCDirect2DHwndBasedRender& Hwnd(TOXC2DRender& Render) {
  return static_cast<TOXCDirect2DHwndBasedRender&>(Render);
}

// ---------------------------------------------------------------------------------------------
// The conformance suites on the window render. Its frames go to the window's surface, which is
// brought into the target after each session; each session starts from the target's pixels,
// as a render painting on the target would. The differences marked are Direct2D's own: a clip
// that cannot tell what is visible, and the opaque checkerboard.

struct TDirect2DRenderTraits : TRenderConformanceTraits {
  static constexpr bool OpaqueHatch = true;
  static constexpr bool AlwaysVisible = true;

  // The window is not kept here: EndPaint finds it again through the render's WndHandle. A failed
  // creation is only recorded by EXPECT_TRUE, and the empty render is still returned.
  static TOwned<TOXC2DRender> Create() {
    TOwned<TOXC2DRender> Render;
    // The fixture's target is 64 x 48; every render gets a window of its own of that size.
    EXPECT_TRUE(TOXCDirect2D::TryCreateHwndRender(MakeWindow(64, 48), Render, nullptr));
    return Render;
  }

  static void BeginPaint(TOXC2DRender& Render, TOXCDib& Target) {
    // The update rectangle is the whole target, so the dirty clip holds nothing back. No paint DC
    // is passed, since EndPaint fetches the pixels from the window's surface instead.
    Render.BeginPaintRect(nullptr, Target.ClientRect(), Target.ClientRect());
    ID2D1DeviceContext* Context = Hwnd(Render).DeviceContext();
    const D2D1_COLOR_F None;
    // DrawBitmap blends over what is there, so without clearing first the previous frame would
    // show through wherever the target is translucent.
    Context->Clear(&None);
    D2D1_BITMAP_PROPERTIES1 Properties;
    Properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    ID2D1Bitmap1* B = nullptr;
    // The pitch is in bytes, four to a pixel: the 64 pixel wide target has rows of 256 bytes. The
    // pixels are copied into the bitmap here, so later changes to the target do not reach this
    // frame.
    ASSERT_EQ(Context->CreateBitmap({UINT(Target.Width()), UINT(Target.Height())}, Target.Colors(),
                                    UINT(Target.Width()) * 4, &Properties, &B),
              S_OK);
    // An identity transform, opacity 1 and nearest-neighbour sampling put each target pixel on the
    // same pixel of the frame with its value unchanged. Interpolation or a leftover transform
    // would spoil the exact comparisons.
    const D2D1_MATRIX_3X2_F Identity;
    Context->SetTransform(&Identity);
    Context->DrawBitmap(B, nullptr, 1, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    // Direct2D keeps a bitmap alive while drawing that uses it is pending, so this reference can
    // go before the frame ends.
    B->_Release();
  }

  static void EndPaint(TOXC2DRender& Render, TOXCDib& Target) {
    // The frame reaches the surface when the render ends its paint; reading the surface before
    // this would give the frame before.
    Render.EndPaint();
    Headless::TImage Shown;
    ASSERT_TRUE(Headless::WindowSurface(Hwnd(Render).WndHandle(), Shown));
    // Both sizes are asserted before copying because the loop runs over the surface's pixels and
    // writes to the target by the same index. A larger surface would write past the target's end.
    ASSERT_EQ(Shown.Width, Target.Width());
    ASSERT_EQ(Shown.Height, Target.Height());
    for (std::size_t I = 0; I < Shown.Pixels.size(); ++I)
      Target.Colors()[I] = PixelOf(Shown.Pixels[I]);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Direct2D, RenderRules, TDirect2DRenderTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(Direct2D, RenderPixels, TDirect2DRenderTraits);

namespace {

using namespace RenderConformanceSupport;

// Without a surface, or beyond its right or bottom edge, the answer is 0xDEADBEEF. No test here
// expects that colour, so an equality check fails visibly instead of reading outside the image.
TAlphaColor SurfacePixel(HWND Wnd, Integer X, Integer Y) {
  Headless::TImage Shown;
  if (!Headless::WindowSurface(Wnd, Shown) || X >= Shown.Width || Y >= Shown.Height) return 0xDEADBEEF;
  return Shown.Pixel(X, Y);
}

// Every test starts from an untried Direct2D and leaves no object of the stand-in behind.
class Direct2DRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting comes before counting, so that objects kept alive by the shared Direct2D state of
    // earlier code do not enter the baseline that TearDown compares with.
    Direct2DTesting::Reset();
    FD3D = D3D11Testing::LiveObjects();
    FD2D = D2D1Testing::LiveObjects();
  }
  void TearDown() override {
    // Renders and images local to the test body are already destroyed when this runs. The failure
    // switches and removed libraries are put back first, then the reset drops the shared state,
    // and only then are the counts compared; counted earlier, the factories would look like
    // objects left behind.
    D3D11Testing::SetCreateUnsupported(false);
    D3D11Testing::RaiseAtPresent(D3D11Testing::TPresentRaise::None);
    D3D11Testing::LoseDeviceAtPresent(false);
    D2D1Testing::LoseDeviceAtEndDraw(false);
    D2D1Testing::SetCreateFactoryFails(false);
    LibraryTesting::RestoreAll();
    Direct2DTesting::Reset();
    EXPECT_EQ(D3D11Testing::LiveObjects(), FD3D) << "Direct3D objects left behind";
    EXPECT_EQ(D2D1Testing::LiveObjects(), FD2D) << "Direct2D objects left behind";
  }

  // A window render on a new window of the size, or a failed test.
  TOwned<TOXC2DRender> Make(Integer Width, Integer Height, TNotifyEvent OnDeviceLost = nullptr) {
    // Wnd names the window of the latest call. A test that makes two renders and reads Wnd
    // afterwards sees the second one's window.
    Wnd = MakeWindow(Width, Height);
    TOwned<TOXC2DRender> Render;
    EXPECT_TRUE(TOXCDirect2D::TryCreateHwndRender(Wnd, Render, std::move(OnDeviceLost)));
    return Render;
  }
  // One frame over the whole client area, filled with Color.
  static void Frame(TOXC2DRender& Render, const TRect& Client, TAlphaColor Color) {
    // With no paint DC the result can be read only from the window's surface.
    Render.BeginPaintRect(nullptr, Client, Client);
    Render.FillRectangleI(Client, Color);
    Render.EndPaint();
  }

  HWND Wnd = nullptr;

 private:
  Integer FD3D = 0;
  Integer FD2D = 0;
};

// ---------------------------------------------------------------------------------------------
// Availability

TEST_F(Direct2DRender, StartsUntriedLoadsOnceAndUnloadsAllButDirectWriteAtTheEnd) {
  // Initializing does not try to load anything yet: the state is still Untried afterwards, and the
  // first TryInitialize does the loading. The second one must answer from the stored state, which
  // the load counts of 1 below confirm.
  InitializeDirect2D();
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Untried);
  EXPECT_EQ(TOXCDirect2D::BufferCount(), 2);
  ASSERT_TRUE(TOXCDirect2D::TryInitialize());
  EXPECT_TRUE(TOXCDirect2D::TryInitialize());
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Available);
  for (const char16_t* Name : {u"d2d1.dll", u"d3d11.dll", u"DWRITE.DLL"})
    EXPECT_EQ(LibraryTesting::LoadCount(Name), 1) << U8(Name) << ": loaded once";
  ASSERT_NE(TOXCDirect2D::Factory(), nullptr);
  ASSERT_NE(TOXCDirect2D::DWriteFactory(), nullptr);

  // Finalizing ends in Unavailable, not in Untried, so a late TryInitialize cannot load the
  // libraries again. Only the reset of the fixture brings the state back to Untried for the next
  // test.
  FinalizeDirect2D();
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Unavailable);
  EXPECT_EQ(TOXCDirect2D::Factory(), nullptr);
  EXPECT_EQ(TOXCDirect2D::DWriteFactory(), nullptr);
  EXPECT_EQ(LibraryTesting::LoadCount(u"d2d1.dll"), 0);
  EXPECT_EQ(LibraryTesting::LoadCount(u"d3d11.dll"), 0);
  EXPECT_EQ(LibraryTesting::LoadCount(u"DWRITE.DLL"), 1) << "DirectWrite stays loaded";
  EXPECT_FALSE(TOXCDirect2D::TryInitialize()) << "unavailable is final";
}

// Failures show at one of two stages. A missing d2d1.dll, a missing factory entry or a failed
// factory creation stops TryInitialize itself. Trouble with the Direct3D device leaves
// TryInitialize successful and is met only when a render is made, which then switches the state to
// Unavailable. Either way the caller gets False and an empty render, not an exception.
TEST_F(Direct2DRender, WhatIsMissingOrFailsMakesItUnavailableForGood) {
  const struct {
    const char* Why;
    void (*Provoke)();
    Boolean Initializes;  // whether TryInitialize still succeeds (the loss shows at the device)
  } Cases[] = {
      {"d2d1.dll taken out", [] { LibraryTesting::SetModuleRemoved(u"d2d1.dll", true); }, false},
      {"the DirectWrite entry taken out",
       [] { LibraryTesting::SetEntryRemoved(u"DWRITE.DLL", "DWriteCreateFactory", true); }, false},
      {"the Direct2D entry taken out",
       [] { LibraryTesting::SetEntryRemoved(u"d2d1.dll", "D2D1CreateFactory", true); }, false},
      {"the factory creation fails", [] { D2D1Testing::SetCreateFactoryFails(true); }, false},
      {"the Direct3D entry taken out",
       [] { LibraryTesting::SetEntryRemoved(u"d3d11.dll", "D3D11CreateDevice", true); }, true},
      {"the device unsupported", [] { D3D11Testing::SetCreateUnsupported(true); }, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Why);
    // The case before left the state at Unavailable, which is final, so without a reset this one
    // would fail for the old reason and not for its own.
    Direct2DTesting::Reset();
    C.Provoke();
    EXPECT_EQ(TOXCDirect2D::TryInitialize(), C.Initializes);
    HWND W = MakeWindow(16, 16);
    TOwned<TOXC2DRender> Render;
    // Starting from True makes the check below meaningful: only a call that really returned False
    // can change it.
    Boolean Made = true;
    EXPECT_EQ(RaisedBy([&] { Made = TOXCDirect2D::TryCreateHwndRender(W, Render, nullptr); }), "");
    EXPECT_FALSE(Made);
    EXPECT_EQ(Render, nullptr);
    EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Unavailable);
    // Put back, it stays unavailable: the attempt is made once.
    LibraryTesting::RestoreAll();
    D2D1Testing::SetCreateFactoryFails(false);
    D3D11Testing::SetCreateUnsupported(false);
    EXPECT_FALSE(TOXCDirect2D::TryInitialize());
    EXPECT_FALSE(TOXCDirect2D::TryCreateHwndRender(W, Render, nullptr));
    DestroyWindow(W);
  }
}

// Counts are held within 2 to 8: -1 and 1 become 2, 9 becomes 8, and 5 stays as given.
TEST_F(Direct2DRender, TheBufferCountIsClamped) {
  const struct { Integer Given, Kept; } Cases[] = {{-1, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {9, 8}};
  for (const auto& C : Cases) {
    TOXCDirect2D::SetBufferCount(C.Given);
    EXPECT_EQ(TOXCDirect2D::BufferCount(), C.Kept) << C.Given;
  }
  // The count is set through a static method and belongs to no render, so it is put back to the 2
  // that the availability test expects to find.
  TOXCDirect2D::SetBufferCount(2);
}

// Both questions have a side effect: asked about DXGI_ERROR_UNSUPPORTED they also set the
// availability to Unavailable. That answer counts as a device loss too, while the ordinary loss
// codes are not taken for unsupported and leave the availability alone.
TEST_F(Direct2DRender, AnswersTellDeviceLossAndUnsupportedApart) {
  ASSERT_TRUE(TOXCDirect2D::TryInitialize());
  const struct {
    HRESULT Value;
    Boolean Lost;
  } Cases[] = {{S_OK, false},
               {E_INVALIDARG, false},
               {D2DERR_WRONG_STATE, false},
               {DXGI_ERROR_DEVICE_REMOVED, true},
               {DXGI_ERROR_DEVICE_RESET, true},
               {D2DERR_RECREATE_TARGET, true}};
  for (const auto& C : Cases) {
    EXPECT_EQ(TOXCDirect2D::IsDeviceLost(C.Value), C.Lost) << std::hex << C.Value;
    EXPECT_FALSE(TOXCDirect2D::IsUnsupported(C.Value));
  }
  // This has to be checked before the next call, which ends the availability for good.
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Available) << "none of them was unsupported";
  EXPECT_TRUE(TOXCDirect2D::IsDeviceLost(DXGI_ERROR_UNSUPPORTED));
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Unavailable);
  // The reset undoes what IsDeviceLost has just done, so that the Unavailable seen below can come
  // only from IsUnsupported.
  Direct2DTesting::Reset();
  EXPECT_TRUE(TOXCDirect2D::IsUnsupported(DXGI_ERROR_UNSUPPORTED));
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Unavailable);
}

TEST_F(Direct2DRender, D2DCheckRaisesForFailedAnswersOnly) {
  EXPECT_EQ(RaisedBy([] { TOXCDirect2D::D2DCheck(S_OK); }), "");
  // S_FALSE is a success code although it is not S_OK, so the check must go by the sign of the
  // answer and not compare with S_OK.
  EXPECT_EQ(RaisedBy([] { TOXCDirect2D::D2DCheck(S_FALSE); }), "");
  // The message carries the answer as eight upper-case hexadecimal digits without a prefix.
  ExpectRaises<EOXCDirect2DError>([] { TOXCDirect2D::D2DCheck(D2DERR_RECREATE_TARGET); },
                                  u"Direct2D error (8899000C)");
  ExpectRaises<EOXCDirect2DError>([] { TOXCDirect2D::D2DCheck(E_INVALIDARG); }, u"Direct2D error (80070057)");
  try {
    TOXCDirect2D::D2DCheck(DXGI_ERROR_DEVICE_RESET);
  } catch (const EOXCDirect2DError& E) {
    EXPECT_EQ(E.Code(), DXGI_ERROR_DEVICE_RESET);
  }
}

TEST_F(Direct2DRender, AccessViolationsAndOutOfMemoryMakeItUnavailable) {
  const struct {
    const char* Why;
    // The exceptions are built here but not thrown; HandleException gets them by reference and
    // judges them by their type.
    TOwned<Exception> Raised;
    Boolean Handled;
  } Cases[] = {{"access violation", MakeOwned<EAccessViolation>(u"x"), true},
               {"out of memory", MakeOwned<EOutOfMemory>(u"x"), true},
               {"another exception", MakeOwned<Exception>(u"x"), false},
               {"a Direct2D error", MakeOwned<EOXCDirect2DError>(E_FAIL), false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Why);
    Direct2DTesting::Reset();
    // The state has to be Available first, otherwise an exception that is not handled could not be
    // told from one that switched Direct2D off.
    ASSERT_TRUE(TOXCDirect2D::TryInitialize());
    EXPECT_EQ(TOXCDirect2D::HandleException(*C.Raised), C.Handled);
    EXPECT_EQ(TOXCDirect2D::Availability(), C.Handled ? TOXCDirect2D::Unavailable : TOXCDirect2D::Available);
  }
}

// ---------------------------------------------------------------------------------------------
// Binding and frames

TEST_F(Direct2DRender, ARenderIsBoundToItsWindowAndAnswersItsNames) {
  TOwned<TOXC2DRender> Render = Make(20, 10);
  ASSERT_NE(Render, nullptr);
  EXPECT_EQ(Render->GetDisplayName(), u"Direct2D");
  EXPECT_EQ(Render->GetShortName(), u"D2D");
  EXPECT_EQ(Hwnd(*Render).WndHandle(), Wnd);
  void* P = nullptr;
  ASSERT_EQ(Render->QueryInterface(IOXC2DRenderWndBased::IID, &P), S_OK);
  // Both sides are cast to the interface before comparing, since an interface's address within an
  // object may differ from the address of the object itself.
  EXPECT_EQ(static_cast<IOXC2DRenderWndBased*>(P), static_cast<IOXC2DRenderWndBased*>(&Hwnd(*Render)));

  // Re-bound to another window, it presents there.
  HWND Other = MakeWindow(8, 8);
  Hwnd(*Render).SetWndHandle(Other);
  EXPECT_EQ(Hwnd(*Render).WndHandle(), Other);
  Frame(*Render, TRect(0, 0, 8, 8), Red);
  EXPECT_EQ(SurfacePixel(Other, 7, 7), Red);
  // A window that is gone cannot take a swap chain: the render's own error, and it is unbound.
  HWND Gone = MakeWindow(8, 8);
  DestroyWindow(Gone);
  ExpectRaises<EOXCDirect2DError>([&] { Hwnd(*Render).SetWndHandle(Gone); }, u"Direct2D error (80070057)");
  EXPECT_EQ(Hwnd(*Render).WndHandle(), nullptr);
  // Unbinding a render that is already unbound must be harmless, so this call is expected to raise
  // nothing.
  Hwnd(*Render).SetWndHandle(nullptr);
  // Making a render for such a window answers False and raises nothing.
  TOwned<TOXC2DRender> None;
  EXPECT_FALSE(TOXCDirect2D::TryCreateHwndRender(Gone, None, nullptr));
  EXPECT_EQ(None, nullptr);
  // The failed binding to Gone left the render unbound, so it no longer presents to this window.
  DestroyWindow(Other);
}

TEST_F(Direct2DRender, AResizeRepaintsTheWholeClientAreaInTheNextFrame) {
  TOwned<TOXC2DRender> Render = Make(20, 10);
  ASSERT_NE(Render, nullptr);
  TOXCDirect2DHwndBasedRender& R = Hwnd(*Render);
  Frame(*Render, TRect(0, 0, 20, 10), Red);
  EXPECT_EQ(R.TargetSize(), TSize(20, 10));
  EXPECT_TRUE(R.FrameValid());

  // The window grows, and the next frame, with a small update rectangle, is all dirty, drawn and
  // presented.
  ASSERT_TRUE(MoveWindow(Wnd, 0, 0, 30, 16, false));
  // The update rectangle asks for 4 x 4 pixels, but the target is still 20 x 10 while the client
  // area is 30 x 16. BeginPaintRect therefore resizes the target and widens the dirty rectangle to
  // everything, as the old contents cannot serve the new size.
  R.BeginPaintRect(nullptr, TRect(0, 0, 30, 16), TRect(0, 0, 4, 4));
  EXPECT_EQ(R.DirtyRect(), TRect(0, 0, 30, 16));
  EXPECT_EQ(R.TargetSize(), TSize(30, 16));
  R.FillRectangle(0, 0, 30, 16, Blue);
  R.EndPaint();
  // The points are the first pixel, the last one, and one at x = 25 that lies right of the old
  // width of 20 and outside the update rectangle.
  for (const TPoint P : {TPoint(0, 0), TPoint(29, 15), TPoint(25, 2)})
    EXPECT_EQ(SurfacePixel(Wnd, P.X, P.Y), Blue) << P.X << "," << P.Y;

  // The same size again: only the update rectangle is drawn; the rest keeps the last frame.
  R.BeginPaintRect(nullptr, TRect(0, 0, 30, 16), TRect(2, 2, 6, 6));
  EXPECT_EQ(R.DirtyRect(), TRect(2, 2, 6, 6));
  // The fill asks for the whole area and the clip keeps it to the dirty rectangle. Right and
  // bottom are exclusive: (5, 5) turns green while (6, 6) stays blue.
  R.FillRectangle(0, 0, 30, 16, Green);
  R.EndPaint();
  EXPECT_EQ(SurfacePixel(Wnd, 2, 2), Green);
  EXPECT_EQ(SurfacePixel(Wnd, 5, 5), Green);
  EXPECT_EQ(SurfacePixel(Wnd, 6, 6), Blue);
  EXPECT_EQ(SurfacePixel(Wnd, 1, 1), Blue);
}

TEST_F(Direct2DRender, AnEmptyUpdateRectangleDrawsAndPresentsNothing) {
  TOwned<TOXC2DRender> Render = Make(12, 12);
  ASSERT_NE(Render, nullptr);
  Frame(*Render, TRect(0, 0, 12, 12), Red);
  // Presenting would raise here: the frame must not reach Present1.
  D3D11Testing::RaiseAtPresent(D3D11Testing::TPresentRaise::AccessViolation);
  // Left and right are both 4, so the rectangle is empty although it is 5 high.
  Render->BeginPaintRect(nullptr, TRect(0, 0, 12, 12), TRect(4, 4, 4, 9));
  Render->FillRectangle(0, 0, 12, 12, Blue);
  EXPECT_EQ(RaisedBy([&] { Render->EndPaint(); }), "");
  EXPECT_FALSE(Hwnd(*Render).DeviceLost());
  // An access violation raised while presenting would have marked the device lost and Direct2D
  // unavailable, so both being untouched shows that no presentation was attempted.
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Available);
  EXPECT_EQ(SurfacePixel(Wnd, 5, 5), Red);
  // The next frame presents, and is what raises.
  Frame(*Render, TRect(0, 0, 12, 12), Blue);
  // The raise was thus still armed during the empty frame, and the checks above did not pass
  // merely because it had been used up.
  EXPECT_TRUE(Hwnd(*Render).DeviceLost());
}

TEST_F(Direct2DRender, TheFrameIsCopiedIntoThePaintDC) {
  TOwned<TOXC2DRender> Render = Make(16, 12);
  ASSERT_NE(Render, nullptr);
  TOwned<TOXCDib> Dib = TOXCDib::Create(16, 12);
  const TRect Client(0, 0, 16, 12);
  Render->BeginPaintRect(Dib->Handle(), Client, Client);
  Render->FillRectangle(0, 0, 16, 12, Blue);
  // Half-transparent red over opaque blue gives a mixed colour that is still opaque, hence the
  // alpha of 255 checked below.
  Render->FillRectangle(4, 4, 8, 8, 0x80FF0000);
  Render->EndPaint();
  EXPECT_EQ(oxAlphaColorFromPixel(Dib->Colors()[0]), Blue);
  // The index is row times width plus column: 5 * 16 + 5 is pixel (5, 5), inside the translucent
  // square from 4 up to 8.
  EXPECT_EQ(Dib->Colors()[5 * 16 + 5].A, 255);
  EXPECT_EQ(oxAlphaColorFromPixel(Dib->Colors()[5 * 16 + 5]), SurfacePixel(Wnd, 5, 5));
  EXPECT_NE(SurfacePixel(Wnd, 5, 5), Blue);

  // A smaller dirty rectangle: the DC gets the whole frame as presented, old parts and new.
  Dib->Reset();
  Render->BeginPaintRect(Dib->Handle(), Client, TRect(0, 0, 2, 2));
  Render->FillRectangle(0, 0, 16, 12, Green);
  Render->EndPaint();
  EXPECT_EQ(oxAlphaColorFromPixel(Dib->Colors()[0]), Green);
  // Index 11 * 16 + 15 is the last pixel, far outside the 2 x 2 dirty rectangle. Its blue can come
  // only from the frame before, so the copy is not limited to what was just drawn.
  EXPECT_EQ(oxAlphaColorFromPixel(Dib->Colors()[11 * 16 + 15]), Blue);
}

// ---------------------------------------------------------------------------------------------
// Drawing rules of this back end

TEST_F(Direct2DRender, TheHatchBrushIsKeyedByColoursWithoutAlphaAndSize) {
  // The key holds the 24 colour bits of Color1 on top, those of Color2 below them and the low 16
  // bits of the size at the bottom. Alpha is masked off, so the first two cases share a key, and a
  // size of 0x12345 is cut to 0x2345.
  const struct {
    TAlphaColor Color1, Color2;
    Integer Size;
    UInt64 Key;
  } Cases[] = {{0x00123456, 0x00ABCDEF, 0x1234, 0x123456ABCDEF1234ull},
               {0xFF123456, 0x80ABCDEF, 0x1234, 0x123456ABCDEF1234ull},
               {0x80FF0000, 0xFFFF0000, 2, 0xFF0000FF0000'0002ull},
               {0, 0, 0x12345, 0x2345}};
  for (const auto& C : Cases)
    EXPECT_EQ(TOXCDirect2DAbstractRender::HatchKey(C.Color1, C.Color2, C.Size), C.Key)
        << std::hex << C.Color1 << " " << C.Color2 << " " << C.Size;
}

TEST_F(Direct2DRender, TheHatchDrawsBothCellsOpaqueWithOneBrush) {
  TOwned<TOXC2DRender> Render = Make(16, 8);
  ASSERT_NE(Render, nullptr);
  TOXCDirect2DAbstractRender& R = Hwnd(*Render);
  R.BeginPaintRect(nullptr, TRect(0, 0, 16, 8), TRect(0, 0, 16, 8));
  R.FillHatchRectangle(TRect(0, 0, 8, 8), 0x80FF0000, 0xFFFF0000, 2);
  R.FillHatchRectangle(TRect(8, 0, 16, 8), 0x40FF0000, 0x20FF0000, 2);
  // Without alpha both calls come down to the key 0xFF0000FF00000002, so the second finds the
  // brush of the first. Were alpha part of the key, there would be two brushes with the same look.
  EXPECT_EQ(R.HatchBrushes().Data().Count(), 1);
  R.EndPaint();
  for (const TPoint P : {TPoint(0, 0), TPoint(2, 0), TPoint(3, 2), TPoint(9, 1), TPoint(15, 7)})
    EXPECT_EQ(SurfacePixel(Wnd, P.X, P.Y), Red) << P.X << "," << P.Y;
}

// The result's alpha is the product of the image's, the tint's and the attributes' alpha. An
// opaque image pixel with an opaque blue tint at 128 gives premultiplied blue 128 with alpha 128;
// a transparent pixel stays 0 whatever the tint is. The tolerance of 1 allows for rounding.
TEST_F(Direct2DRender, ATintPaintsTheImagesShapeAtTheTintsAlphaTimesTheAttributes) {
  TOwned<TOXC2DRender> Render = Make(8, 4);
  ASSERT_NE(Render, nullptr);
  // Left half opaque white, right half transparent.
  std::vector<TOXCPixel32> Pixels(32, TOXCPixel32{0, 0, 0, 0});
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X)
      Pixels[std::size_t(Y * 8 + X)] = {255, 255, 255, 255};
  TOwned<TOXC2DRenderImage> Image = Render->CreateImage(Pixels.data(), 8, 4, afPremultiplied, suCopy);
  TOwned<TOXC2DRenderImageAttributes> Attributes = Render->CreateImageAttributes();
  Attributes->SetTintColor(0xFF0000FF);
  Attributes->SetAlpha(128);
  Render->BeginPaintRect(nullptr, TRect(0, 0, 8, 4), TRect(0, 0, 8, 4));
  Render->DrawImageAttributes(Image.get(), TRect(0, 0, 8, 4), TRect(0, 0, 8, 4), Attributes.get());
  Render->EndPaint();
  Headless::TImage Shown;
  ASSERT_TRUE(Headless::WindowSurface(Wnd, Shown));
  TOXCPixel32 Left = PixelOf(Shown.Pixel(1, 1));
  EXPECT_TRUE(Near(Left, TOXCPixel32{128, 0, 0, 128}, 1)) << Text(Left);
  EXPECT_EQ(Shown.Pixel(6, 2), 0u);
  // The tint's own alpha counts too: half of it at full attributes alpha.
  Attributes->SetTintColor(0x800000FF);
  Attributes->SetAlpha(255);
  Render->BeginPaintRect(nullptr, TRect(0, 0, 8, 4), TRect(0, 0, 8, 4));
  // The first frame left translucent pixels behind. On opaque black, blue at tint alpha 0x80 ends
  // as blue 128 with alpha 255.
  Render->FillRectangle(0, 0, 8, 4, 0xFF000000);
  Render->DrawImageAttributes(Image.get(), TRect(0, 0, 8, 4), TRect(0, 0, 8, 4), Attributes.get());
  Render->EndPaint();
  ASSERT_TRUE(Headless::WindowSurface(Wnd, Shown));
  Left = PixelOf(Shown.Pixel(1, 1));
  EXPECT_TRUE(Near(Left, TOXCPixel32{128, 0, 0, 255}, 1)) << Text(Left);
}

TEST_F(Direct2DRender, TheClipAlwaysAnswersTrueAndCountsItsDepth) {
  TOwned<TOXC2DRender> Render = Make(10, 10);
  ASSERT_NE(Render, nullptr);
  TOXCDirect2DAbstractRender& R = Hwnd(*Render);
  R.BeginPaintRect(nullptr, TRect(0, 0, 10, 10), TRect(0, 0, 10, 10));
  EXPECT_EQ(R.ClipDepth(), 1) << "the dirty rectangle";
  EXPECT_TRUE(R.IsVisible(TRect(1000, 1000, 1010, 1010)));
  EXPECT_TRUE(R.IsVisible(TRect(-50, -50, -40, -40)));
  Pointer Outer = nullptr, Inner = nullptr;
  // Each call hands back the depth from before its own push: Outer gets 1, Inner gets 2, and the
  // depth is then 3. Even a clip that is empty or outside the target is pushed and answers True,
  // so every call can be paired with a restore.
  EXPECT_TRUE(R.IntersectClipRect(TRect(500, 500, 600, 600), Outer));
  EXPECT_TRUE(R.IntersectClipRect(TRect(5, 5, 5, 5), Inner));
  EXPECT_EQ(reinterpret_cast<intptr_t>(Outer), 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(Inner), 2);
  EXPECT_EQ(R.ClipDepth(), 3);
  // Restoring the outer one pops the inner one with it.
  R.RestoreClipRegion(Outer);
  EXPECT_EQ(R.ClipDepth(), 1);
  R.FillRectangle(0, 0, 10, 10, Red);
  // Clips left pushed are popped by the end of the frame.
  R.IntersectClipRect(TRect(0, 0, 2, 2), Outer);
  // Direct2D reports an error when drawing ends with clips still pushed. EndPaint has to pop the
  // leftover clip and the dirty rectangle's own first, which is why the depth is 0 and no loss is
  // recorded.
  R.EndPaint();
  EXPECT_EQ(R.ClipDepth(), 0);
  EXPECT_FALSE(R.DeviceLost());
  EXPECT_EQ(SurfacePixel(Wnd, 9, 9), Red);
}

TEST_F(Direct2DRender, AWholeTurnArcAddsNothingVisible) {
  TOwned<TOXC2DRender> Render = Make(20, 20);
  ASSERT_NE(Render, nullptr);
  TOwned<TOXC2DRenderPath> Turn = Render->CreatePath();
  // Start and end of a full turn are the same point, which leaves the arc segment without any
  // extent. A full ellipse therefore cannot be had from a single AddArc of 360 degrees.
  Turn->AddArc(10, 10, 8, 8, 0, 360);
  TOwned<TOXC2DRenderPath> Half = Render->CreatePath();
  Half->AddArc(10, 10, 8, 8, 0, 180);  // clockwise from the right: the lower half
  Half->FigureClose();
  Render->BeginPaintRect(nullptr, TRect(0, 0, 20, 20), TRect(0, 0, 20, 20));
  Render->FillPath(Turn.get(), Red);
  Render->FillPath(Half.get(), Blue);
  Render->EndPaint();
  // The two points lie 4 below and 4 above the centre, well inside the radius of 8. Red was filled
  // first, so if the turn had painted anything, (10, 6) would show it.
  EXPECT_EQ(SurfacePixel(Wnd, 10, 14), Blue);
  EXPECT_EQ(SurfacePixel(Wnd, 10, 6), 0u) << "the upper half is not the arc's, and the turn drew nothing";
}

// The text is six spaces, which leave no ink of their own, so any pixel that is not white must
// belong to a line drawn with the text.
TEST_F(Direct2DRender, UnderlineIsDrawnThroughALayoutAndStrikeOutIsNot) {
  TOwned<TOXC2DRender> Render = Make(60, 24);
  ASSERT_NE(Render, nullptr);
  const struct {
    const char* Why;
    TFontStyles Style;
    Boolean Drawn;
  } Cases[] = {{"plain spaces", {}, false},
               {"underlined spaces", {TFontStyle::fsUnderline}, true},
               {"struck-out spaces", {TFontStyle::fsStrikeOut}, false},
               {"bold italic spaces", {TFontStyle::fsBold, TFontStyle::fsItalic}, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Why);
    TFont Font;
    Font.SetName(u"DejaVu Sans");
    Font.SetHeight(-16);
    Font.SetStyle(C.Style);
    const TRect Client(0, 0, 60, 24);
    Render->BeginPaintRect(nullptr, Client, Client);
    // Each frame starts over in white; otherwise the underline of the second case would still be
    // there to be found in the later ones.
    Render->FillRectangle(0, 0, 60, 24, White);
    Render->DrawText(u"      ", TRect(2, 2, 58, 22), Black, &Font, taLeftJustify, taAlignTop, false);
    Render->EndPaint();
    Headless::TImage Shown;
    ASSERT_TRUE(Headless::WindowSurface(Wnd, Shown));
    Boolean Any = false;
    for (Cardinal P : Shown.Pixels)
      Any = Any || P != White;
    EXPECT_EQ(Any, C.Drawn);
  }
}

// The expected size comes from a DirectWrite layout built directly with the same font, and
// MeasureText has to agree with it. A font height of -13 corresponds to a format size of 13.
TEST_F(Direct2DRender, MeasureTextRoundsTheLayoutsMetricsAndWrapsInTheWidth) {
  TOwned<TOXC2DRender> Render = Make(8, 8);
  ASSERT_NE(Render, nullptr);
  TFont Font;
  Font.SetName(u"DejaVu Sans");
  Font.SetHeight(-13);
  const UnicodeString Text = u"Skin editor ";
  IDWriteTextFormat* F = nullptr;
  ASSERT_EQ(TOXCDirect2D::DWriteFactory()->CreateTextFormat(
                u"DejaVu Sans", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                DWRITE_FONT_STRETCH_NORMAL, 13, u"en-us", &F),
            S_OK);
  F->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  IDWriteTextLayout* L = nullptr;
  ASSERT_EQ(TOXCDirect2D::DWriteFactory()->CreateTextLayout(Text.c_str(), UINT(Text.size()), F, 500, 0, &L),
            S_OK);
  DWRITE_TEXT_METRICS M;
  ASSERT_EQ(L->GetMetrics(&M), S_OK);
  L->_Release();
  F->_Release();
  // The rectangle is 500 wide, like the layout above, and starts away from the origin: measuring
  // must keep left and top and move only right and bottom.
  TRect R(5, 7, 505, 7);
  Render->MeasureText(Text, &Font, R, false);
  EXPECT_EQ(R, TRect(5, 7, 5 + Integer(std::nearbyint(M.widthIncludingTrailingWhitespace)),
                     7 + Integer(std::nearbyint(M.height))))
      << "the trailing space counts";
  // Wrapped in a narrow width: two lines, each narrower than the one line.
  TRect Wrapped(0, 0, Integer(M.width) - 10, 0);
  // The width is 10 less than the text needs without its trailing space, so the line has to break
  // at the space between the words.
  Render->MeasureText(Text, &Font, Wrapped, true);
  EXPECT_EQ(Wrapped.Height(), 2 * R.Height());
  EXPECT_LT(Wrapped.Width(), R.Width());
}

// ---------------------------------------------------------------------------------------------
// Device loss and failures

TEST_F(Direct2DRender, ALossAtEndDrawCallsTheHandlerLastAndAFreedRenderLeavesNoTrace) {
  TOwned<TOXC2DRender> Render;
  Integer Calls = 0;
  // Made first, so that Wnd ends up as the window of the render under test. It also serves as the
  // witness that a loss stays with the device it happened to.
  TOwned<TOXC2DRender> Other = Make(8, 8);
  // Render is captured by reference and is still empty while Make runs; the handler sees the
  // finished render only because it is called later, from EndPaint.
  Render = Make(8, 8, [&](TObject* Sender) {
    ++Calls;
    EXPECT_EQ(Sender, Render.get());
    auto& R = Hwnd(*Render);
    EXPECT_TRUE(R.DeviceLost());
    EXPECT_FALSE(R.FrameValid());
    EXPECT_EQ(R.ClipDepth(), 0) << "the frame was ended before";
    Render.reset();  // as the scene window does: the render goes, and EndPaint must not touch it
  });
  ASSERT_NE(Render, nullptr);
  TOwned<TOXCDib> Dib = TOXCDib::Create(8, 8);
  TOXCPixel32 Pixels[4] = {};
  TOwned<TOXC2DRenderImage> Image = Render->CreateImage(Pixels, 2, 2, afPremultiplied, suCopy);
  TOwned<TOXC2DRenderPath> Path = Render->CreatePath();
  Path->AddLine(0, 0, 4, 4);
  ASSERT_TRUE(Render->IsValidResource(Image.get()));

  // The loss is armed after both renders and their resources exist, right before the frame that is
  // to meet it.
  D2D1Testing::LoseDeviceAtEndDraw(true);
  Render->BeginPaintRect(Dib->Handle(), TRect(0, 0, 8, 8), TRect(0, 0, 8, 8));
  Render->FillRectangle(0, 0, 8, 8, Red);
  Render->DrawImage(Image.get(), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), 255);
  // The handler destroys the render while its EndPaint is still running. Calling the handler must
  // therefore be the last thing EndPaint does, with no member touched after it returns.
  EXPECT_EQ(RaisedBy([&] { Render->EndPaint(); }), "");
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Render, nullptr);
  EXPECT_EQ(oxAlphaColorFromPixel(Dib->Colors()[0]), 0u) << "a lost frame is not copied";
  // The render's images and paths are released: no render takes them any more.
  EXPECT_FALSE(Other->IsValidResource(Image.get()));
  // The test still owns the image and the path, so the dying render cannot delete them. It
  // detaches them instead: owner and device objects are gone, and the shells can be freed later
  // without reaching back to the render.
  EXPECT_EQ(Image->Owner(), nullptr);
  EXPECT_EQ(Path->Owner(), nullptr);
  EXPECT_EQ(static_cast<TOXCDirect2DRenderImage*>(Image.get())->Bitmap(), nullptr);
  EXPECT_EQ(static_cast<TOXCDirect2DRenderPath*>(Path.get())->Geometry(), nullptr);
  Path->AddLine(1, 1, 2, 2);  // ignored once released
  Image.reset();
  Path.reset();
  // Other devices go on.
  EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Available);
  // Nothing has switched the forced loss off, yet this frame succeeds, as one ended frame uses it
  // up.
  Frame(*Other, TRect(0, 0, 8, 8), Green);
  EXPECT_FALSE(Hwnd(*Other).DeviceLost());
}

TEST_F(Direct2DRender, ALossWithoutAHandlerRaisesNothingAndIsReportedEveryFrame) {
  Integer Calls = 0;
  TOwned<TOXC2DRender> Kept = Make(8, 8, [&](TObject*) { ++Calls; });
  TOwned<TOXC2DRender> Quiet = Make(8, 8);
  ASSERT_TRUE(Kept && Quiet);
  TOXCPixel32 Pixel[1] = {};
  TOwned<TOXC2DRenderImage> Image = Kept->CreateImage(Pixel, 1, 1, afPremultiplied, suCopy);
  D2D1Testing::LoseDeviceAtEndDraw(true);
  EXPECT_EQ(RaisedBy([&] { Frame(*Quiet, TRect(0, 0, 8, 8), Red); }), "");
  EXPECT_TRUE(Hwnd(*Quiet).DeviceLost());
  // The frame of Quiet used up the first loss, so it is armed again for Kept.
  D2D1Testing::LoseDeviceAtEndDraw(true);
  Frame(*Kept, TRect(0, 0, 8, 8), Red);
  // The loss was armed once for two frames. The second call of the handler comes from the lost
  // state that the render keeps, so an owner that does nothing is told again with each frame.
  Frame(*Kept, TRect(0, 0, 8, 8), Red);
  EXPECT_EQ(Calls, 2);
  // While the owner keeps it, the render's resources stay its own until it drops them.
  Hwnd(*Kept).ReleaseDeviceResources();
  // Dropping the device resources also disowns the image, although the image object itself lives
  // on in the test.
  EXPECT_FALSE(Kept->IsValidResource(Image.get()));
  EXPECT_EQ(Hwnd(*Kept).ResourceCount(), 0);
}

// An exception while presenting is swallowed and reported as a device loss, through the handler
// and without raising. Unlike a loss at EndDraw it also makes Direct2D unavailable, so not even a
// render for a new window can be made afterwards.
TEST_F(Direct2DRender, AnExceptionInPresentIsADeviceLossOrIsRaisedAgain) {
  const struct {
    const char* Why;
    D3D11Testing::TPresentRaise Raise;
  } Cases[] = {{"access violation", D3D11Testing::TPresentRaise::AccessViolation},
               {"out of memory", D3D11Testing::TPresentRaise::OutOfMemory}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Why);
    // The case before left Direct2D unavailable, and Make would fail without this reset.
    Direct2DTesting::Reset();
    Integer Calls = 0;
    TOwned<TOXC2DRender> Render = Make(8, 8, [&](TObject*) { ++Calls; });
    ASSERT_NE(Render, nullptr);
    D3D11Testing::RaiseAtPresent(C.Raise);
    EXPECT_EQ(RaisedBy([&] { Frame(*Render, TRect(0, 0, 8, 8), Red); }), "");
    EXPECT_TRUE(Hwnd(*Render).DeviceLost());
    EXPECT_FALSE(Hwnd(*Render).FrameValid());
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(TOXCDirect2D::Availability(), TOXCDirect2D::Unavailable) << "for the whole process";
    TOwned<TOXC2DRender> Next;
    EXPECT_FALSE(TOXCDirect2D::TryCreateHwndRender(MakeWindow(4, 4), Next, nullptr));
  }
}

TEST_F(Direct2DRender, FreeingARenderReleasesEveryObjectItMade) {
  ASSERT_TRUE(TOXCDirect2D::TryInitialize());  // the factories stay; counted from here
  const Integer D3D = D3D11Testing::LiveObjects();
  const Integer D2D = D2D1Testing::LiveObjects();
  TOwned<TOXC2DRender> Render = Make(24, 24);
  ASSERT_NE(Render, nullptr);
  TOXCPixel32 Pixels[16] = {};
  TOwned<TOXC2DRenderImage> Image = Render->CreateImage(Pixels, 4, 4, afDefined, suCopy);
  TOwned<TOXC2DRenderPath> Path = Render->CreatePath();
  Path->AddRect(TRectF(1, 1, 5, 5));
  TOwned<TOXCDib> Dib = TOXCDib::Create(24, 24);
  Render->BeginPaintRect(Dib->Handle(), TRect(0, 0, 24, 24), TRect(0, 0, 24, 24));
  // The frame touches each kind of object a render may create or cache: hatch and gradient
  // brushes, two dash styles, a path's geometry, an image's bitmap and the copy to a DC.
  Render->FillHatchRectangle(TRect(0, 0, 8, 8), Red, Blue, 2);
  Render->FillRectangleByGradient(TRect(0, 0, 8, 8), Red, Blue, true);
  Render->DrawLine(0, 0, 8, 8, Green, 2, ssDash);
  Render->DrawPath(Path.get(), Green, 1, ssDot);
  Render->DrawImage(Image.get(), TRect(8, 8, 12, 12), TRect(0, 0, 4, 4), 128);
  Render->EndPaint();
  // The count covers the image and the path handed out to the caller, not the brushes and styles
  // that the render made for itself.
  EXPECT_EQ(Hwnd(*Render).ResourceCount(), 2);
  Render.reset();
  // The resources outlive their render without a device object.
  EXPECT_EQ(Image->Owner(), nullptr);
  Image.reset();
  Path.reset();
  // Counting here and not only in TearDown matters: the shared factories are still alive, so the
  // equal numbers show that freeing the render was enough, without the help of a reset.
  EXPECT_EQ(D3D11Testing::LiveObjects(), D3D);
  EXPECT_EQ(D2D1Testing::LiveObjects(), D2D);
}

}  // namespace
