/*
 * Checks what the form's window shows after painting, by reading single pixels. The fixture lays
 * three coloured windowless controls on a blue form, and its Paint method forces a full repaint
 * and returns a copy of the window's surface. Tests add controls or change settings, paint again
 * and compare points chosen inside, beside and between the controls. Two tests leave that path:
 * one paints into a bitmap of its own, the other draws on a control's canvas after the repaint.
 */
#include "Vcl.ControlsTestSupport.h"
#include "platform/win/Painting.h"

using namespace ctltest;

namespace {

// A pixel of the form's window as 0xRRGGBB.
Cardinal At(const Headless::TImage& I, Integer X, Integer Y) {
  // Masks off the top byte, which is not part of the colour.
  return I.Pixel(X, Y) & 0xFFFFFF;
}

// These are in the order of the surface's pixels, red in the high byte. The cl constants have blue
// there, so the two sets cannot be mixed; clLime corresponds to Green here.
constexpr Cardinal Blue = 0x0000FF, Red = 0xFF0000, Green = 0x00FF00, Yellow = 0xFFFF00, White = 0xFFFFFF;

class ControlPainting : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    Form->SetColor(clBlue);
    // Bottom to top: red, then green over its corner, then one that fills far beyond its bounds.
    auto* R = Make<TTestGraphic>(Form.get(), u"Red", {5, 5, 25, 25});
    R->Fill = clRed;
    auto* G = Make<TTestGraphic>(Form.get(), u"Green", {15, 15, 35, 35});
    G->Fill = clLime;
    G->SetControlStyle(G->ControlStyle() + TControlStyle{csOpaque});
    auto* Y = Make<TTestGraphic>(Form.get(), u"Yellow", {40, 5, 50, 15});
    Y->Fill = clYellow;
    Y->FillRect = TRect(-100, -100, 100, 100);
  }
  Headless::TImage Paint() {
    // Invalidate marks the window, Update paints it at once and Pump handles what is left, so the
    // surface is current when read.
    Form->Invalidate();
    Form->Update();
    Pump();
    Headless::TImage I;
    // An ASSERT macro cannot be used in a function that returns a value.
    EXPECT_TRUE(Headless::WindowSurface(Form->Handle(), I));
    return I;
  }
};

TEST_F(ControlPainting, WindowlessChildrenPaintInZOrderClippedToTheirBounds) {
  ShowForm();
  const Headless::TImage I = Paint();
  // (20,20) lies in both red and green and must show the later one. (45,20) is below yellow's
  // bottom edge at 15 and (38,10) left of its edge at 40, so both must stay blue.
  struct Row {
    Integer X, Y;
    Cardinal Expected;
  } Rows[] = {{1, 1, Blue},     {6, 6, Red},    {20, 20, Green}, {30, 30, Green},
              {45, 10, Yellow}, {45, 20, Blue}, {38, 10, Blue},  {100, 50, Blue}};
  for (const Row& R : Rows)
    EXPECT_EQ(At(I, R.X, R.Y), R.Expected) << R.X << "," << R.Y;
}

TEST_F(ControlPainting, DoubleBufferedAndUnbufferedGiveEqualPixels) {
  auto* W = Make<TTestWindowed>(Form.get(), u"W", {60, 40, 100, 80});
  W->Fill = clWhite;
  auto* Inside = Make<TTestGraphic>(W, u"Inside", {5, 5, 15, 15});
  Inside->Fill = clRed;
  ShowForm();
  // Taken before buffering is switched on, as the reference for the second picture.
  const Headless::TImage Plain = Paint();
  Form->SetDoubleBuffered(true);
  W->SetDoubleBuffered(true);
  const Headless::TImage Buffered = Paint();
  ASSERT_EQ(Plain.Pixels.size(), Buffered.Pixels.size());
  EXPECT_TRUE(Plain.Pixels == Buffered.Pixels);
  EXPECT_EQ(At(Buffered, 90, 70), White);
  // Inside starts at (5,5) in W, which starts at (60,40), so (66,46) is one pixel within it.
  EXPECT_EQ(At(Buffered, 66, 46), Red);
  EXPECT_EQ(At(Buffered, 20, 20), Green);
}

TEST_F(ControlPainting, PrintClientPaintsIntoTheGivenDC) {
  ShowForm();
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = 200;
  // A negative height makes the rows run from the top down, so the pixel at (X,Y) is Bits[Y * 200
  // + X].
  Info.bmiHeader.biHeight = -100;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Cardinal* Bits = nullptr;
  const HDC DC = CreateCompatibleDC(nullptr);
  const HBITMAP B = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
  const HGDIOBJ Old = SelectObject(DC, B);
  Form->PaintTo(DC, 0, 0);
  EXPECT_EQ(Bits[6 * 200 + 6] & 0xFFFFFF, Red);
  EXPECT_EQ(Bits[20 * 200 + 20] & 0xFFFFFF, Green);
  EXPECT_EQ(Bits[1 * 200 + 1] & 0xFFFFFF, Blue);
  // The bitmap has to leave the DC before it can be deleted.
  SelectObject(DC, Old);
  DeleteObject(B);
  DeleteDC(DC);
}

TEST_F(ControlPainting, AParentBackgroundChildShowsWhatItsParentPaintsUnderIt) {
  // Over the red and green controls; its own colour (white) is never painted.
  auto* W = Make<TTestWindowed>(Form.get(), u"W", {0, 0, 40, 40});
  W->SetColor(clWhite);
  W->SetParentBackground(true);
  ShowForm();
  const Headless::TImage I = Paint();
  EXPECT_EQ(At(I, 1, 1), Blue);
  EXPECT_EQ(At(I, 6, 6), Red);
  EXPECT_EQ(At(I, 30, 30), Green);
  // With the setting off, W paints its own colour over the red control.
  W->SetParentBackground(false);
  const Headless::TImage Own = Paint();
  EXPECT_EQ(At(Own, 6, 6), White);
}

TEST_F(ControlPainting, AControlCanvasDrawsInItsParentsWindowAtItsPlace) {
  auto* G = static_cast<TTestGraphic*>(Form->FindChildControl(u"Yellow"));
  ShowForm();
  // Paints first, so that no pending repaint covers the drawing below. Calling it again afterwards
  // would bring the yellow back.
  Paint();
  G->Canvas()->Brush()->SetColor(clWhite);
  G->Canvas()->FillRect(TRect(-5, -5, 100, 100));
  // Gives up the canvas's DC before the surface is read.
  static_cast<TControlCanvas*>(G->Canvas())->FreeHandle();
  Pump();
  Headless::TImage I;
  ASSERT_TRUE(Headless::WindowSurface(Form->Handle(), I));
  EXPECT_EQ(At(I, 45, 10), White);
  EXPECT_EQ(At(I, 45, 20), Blue) << "clipped to the control";
  EXPECT_EQ(At(I, 38, 10), Blue);
}

}  // namespace
