// TOXCDib.DrawBlendPart with smoothing: at equal sizes the plain premultiplied blend, at other
// sizes a filtered stretch with the constant alpha applied, placed by the DC's window origin and
// kept to its clip, and nothing left behind on either path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/win/GdiTestSupport.h"

namespace {

// GDI+ is started here as the graphics start-up starts it (counted, so the two nest). Every test
// ends with as many live GDI and GDI+ objects as it began with; the shared measuring canvas,
// which lives until the graphics end, is made before counting.
class DibSmoothBlendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput Input;
    ASSERT_EQ(GdiplusStartup(&FToken, &Input, nullptr), Ok);
    oxMeasureCanvas()->Handle();
    FGdi = LiveObjects();
    FGdiplus = GdiplusLiveObjects();
  }
  void TearDown() override {
    EXPECT_EQ(LiveObjects(), FGdi) << "GDI objects left behind";
    EXPECT_EQ(GdiplusLiveObjects(), FGdiplus) << "GDI+ objects left behind";
    GdiplusShutdown(FToken);
  }

 private:
  NativeUInt FToken = 0;
  DWORD FGdi = 0;
  Integer FGdiplus = 0;
};

constexpr TOXCPixel32 White{0xFF, 0xFF, 0xFF, 0xFF};
constexpr TOXCPixel32 Black{0, 0, 0, 0xFF};

void Fill(TOXCBaseDib& Dib, TOXCPixel32 P) {
  std::fill(Dib.Colors(), Dib.Colors() + Dib.ColorCount(), P);
}

// Each byte of Got within Slack of Want.
testing::AssertionResult Near(TOXCPixel32 Got, const double (&Want)[4], double Slack) {
  const Byte Bytes[4] = {Got.B, Got.G, Got.R, Got.A};
  for (Integer I = 0; I < 4; ++I)
    if (std::abs(Bytes[I] - Want[I]) > Slack)
      return testing::AssertionFailure()
             << "byte " << I << " is " << Integer(Bytes[I]) << ", not " << Want[I];
  return testing::AssertionSuccess();
}

}  // namespace

// At equal sizes smoothing changes nothing: the same bytes as the plain blend, for parts and
// constant alphas, over a background of every alpha.
TEST_F(DibSmoothBlendTest, AtEqualSizesTheSmoothBlendIsThePlainOne) {
  const TPixels Source = RandomPixels(6 * 5, 21);
  const TPixels Under = RandomPixels(8 * 6, 22, 3);
  TOXCDib Dib(6, 5);
  std::copy(Source.begin(), Source.end(), Dib.Colors());
  const struct {
    TRect Target;
    TRect Source;
    Byte Alpha;
  } Cases[] = {
      {TRect(0, 0, 6, 5), TRect(0, 0, 6, 5), 255},
      {TRect(1, 1, 7, 6), TRect(0, 0, 6, 5), 128},
      {TRect(3, 2, 6, 5), TRect(1, 2, 4, 5), 77},
      {TRect(0, 0, 6, 5), TRect(0, 0, 6, 5), 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << Integer(C.Alpha) << " at " << C.Target.Left << ","
                                    << C.Target.Top);
    TOXCDib Plain(8, 6), Smooth(8, 6);
    std::copy(Under.begin(), Under.end(), Plain.Colors());
    std::copy(Under.begin(), Under.end(), Smooth.Colors());
    Dib.DrawBlendPart(Plain.Canvas(), C.Target, C.Source, C.Alpha, false);
    Dib.DrawBlendPart(Smooth.Canvas(), C.Target, C.Source, C.Alpha, true);
    EXPECT_EQ(PixelsOf(Smooth), PixelsOf(Plain));
    if (C.Alpha > 0) {
      EXPECT_NE(PixelsOf(Plain), Under) << "the blend drew";
    }
  }
}

// Stretched, the picture is filtered: a pixel between two source pixels' centres mixes them by
// its distance from each, on either axis, and the outer pixels keep the edge pixels' values.
// Half-transparent red beside opaque green, over white, at twice and four times the size.
TEST_F(DibSmoothBlendTest, AStretchIsFilteredBetweenTheNeighbours) {
  const TOXCPixel32 HalfRed{0, 0, 0x80, 0x80};
  const TOXCPixel32 Green{0, 0xFF, 0, 0xFF};
  const struct {
    Boolean Vertical;
    Integer Scale;
  } Cases[] = {{false, 2}, {false, 4}, {true, 2}, {true, 4}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Vertical ? "vertical" : "horizontal") << " x" << C.Scale);
    TOXCDib Dib(C.Vertical ? 1 : 2, C.Vertical ? 2 : 1);
    Dib.Colors()[0] = HalfRed;
    Dib.Colors()[1] = Green;
    const Integer Length = 2 * C.Scale;
    TOXCDib Target(C.Vertical ? 1 : Length, C.Vertical ? Length : 1);
    Fill(Target, White);
    Dib.DrawBlend(Target.Canvas(), Target.ClientRect(), 255, true);
    Integer Between = 0;
    for (Integer I = 0; I < Length; ++I) {
      SCOPED_TRACE(testing::Message() << "pixel " << I);
      // The target pixel's centre in source pixels, and the weight of the second source pixel.
      const double At = (I + 0.5) / C.Scale;
      const double W = std::clamp(At - 0.5, 0.0, 1.0);
      const double S[4] = {(1 - W) * HalfRed.B + W * Green.B, (1 - W) * HalfRed.G + W * Green.G,
                           (1 - W) * HalfRed.R + W * Green.R, (1 - W) * HalfRed.A + W * Green.A};
      const double Keep = 1 - S[3] / 255;
      const double Want[4] = {S[0] + 255 * Keep, S[1] + 255 * Keep, S[2] + 255 * Keep, 255};
      EXPECT_TRUE(Near(Target.Colors()[I], Want, 3));
      if (W > 0 && W < 1) ++Between;
    }
    EXPECT_EQ(Between, Length - C.Scale) << "the pixels between the two centres are mixed";
  }
}

// The constant alpha scales the filtered picture: opaque white at 128 over black gives half
// grey, over transparent pixels a half-transparent white; 0 leaves the target as it was.
TEST_F(DibSmoothBlendTest, TheConstantAlphaScalesTheStretch) {
  TOXCDib Dib(2, 2);
  Fill(Dib, White);
  const struct {
    TOXCPixel32 Under;
    Byte Alpha;
    double Want[4];
  } Cases[] = {
      {Black, 128, {128, 128, 128, 255}},    {TOXCPixel32{}, 128, {128, 128, 128, 128}},
      {Black, 255, {255, 255, 255, 255}},    {Black, 0, {0, 0, 0, 255}},
      {TOXCPixel32{}, 64, {64, 64, 64, 64}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << Integer(C.Alpha) << " over alpha " << Integer(C.Under.A));
    TOXCDib Target(5, 3);
    Fill(Target, C.Under);
    Dib.DrawBlendPart(Target.Canvas(), Target.ClientRect(), Dib.ClientRect(), C.Alpha, true);
    for (Integer I = 0; I < Target.ColorCount(); ++I)
      EXPECT_TRUE(Near(Target.Colors()[I], C.Want, 1)) << "pixel " << I;
  }
}

// The DC's window origin moves the target and its clip keeps the stretch in, as for the plain
// blend: a uniform picture stretched smoothly lands on exactly the pixels the plain one does.
TEST_F(DibSmoothBlendTest, TheStretchHonoursTheOriginAndTheClip) {
  TOXCDib Dib(2, 2);
  Fill(Dib, White);
  auto Draw = [&](Boolean Smooth) {
    TOXCDib Target(8, 6);
    HDC DC = Target.Canvas()->Handle();
    SetWindowOrgEx(DC, 2, 1, nullptr);
    IntersectClipRect(DC, 3, 2, 20, 20);
    // Logical (2, 1, 7, 5) is device (0, 0, 5, 4), clipped to device (1, 1, ...).
    Dib.DrawBlendPart(Target.Canvas(), TRect(2, 1, 7, 5), Dib.ClientRect(), 255, Smooth);
    std::string Picture;
    for (Integer I = 0; I < Target.ColorCount(); ++I) {
      const TOXCPixel32 P = Target.Colors()[I];
      Picture += P == White ? 'W' : P == TOXCPixel32{} ? '0' : '?';
      if ((I + 1) % Target.Width() == 0 && I + 1 < Target.ColorCount()) Picture += '|';
    }
    return Picture;
  };
  const std::string Smooth = Draw(true);
  EXPECT_EQ(Smooth, "00000000|0WWWW000|0WWWW000|0WWWW000|00000000|00000000");
  EXPECT_EQ(Smooth, Draw(false));
}

// A part of the DIB is filtered within itself: its edge pixels extend beyond it rather than the
// DIB's pixels next to it, so a white part of a DIB that is red around it stays white.
TEST_F(DibSmoothBlendTest, APartIsFilteredWithoutItsNeighbours) {
  TOXCDib Dib(4, 4);
  Fill(Dib, TOXCPixel32{0, 0, 0xFF, 0xFF});
  for (Integer Y = 1; Y < 3; ++Y)
    for (Integer X = 1; X < 3; ++X)
      Dib.Colors()[Y * 4 + X] = White;
  TOXCDib Target(6, 6);
  Dib.DrawBlendPart(Target.Canvas(), Target.ClientRect(), TRect(1, 1, 3, 3), 255, true);
  EXPECT_EQ(PixelsOf(Target), TPixels(36, White));
}
