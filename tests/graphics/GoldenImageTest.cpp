// The golden-image check itself: its tolerance at the edges that decide, the sizes, the PNG
// round trip, the failing check's actual image, and one scene through both render back ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics/OXC.Graphics.Render.h"
#include "support/GoldenImage.h"
#include "support/GoldenPaint.h"

namespace {

using namespace golden;

// A 20 x 10 image of one colour with the first Count pixels changed by Delta in one channel.
TGoldenImage Changed(int Count, int Delta, int Shift, uint32_t Base = 0xFF405060u) {
  TGoldenImage Image(20, 10, Base);
  // Count may not exceed 200, the number of pixels in the 20 x 10 image, because the index isn't
  // checked here.
  for (int I = 0; I < Count; ++I) {
    // The channel is cut out, changed and masked back to eight bits, so a negative Delta borrows
    // nothing from its neighbours: 0x50 with -9 becomes 0x47. A sum past either end would wrap
    // instead of saturating.
    const uint32_t Channel = (Base >> Shift) & 0xFF;
    Image.Pixels[size_t(I)] = (Base & ~(0xFFu << Shift)) | ((Channel + uint32_t(Delta)) & 0xFF) << Shift;
  }
  return Image;
}

// The two limits are tried apart: 8 against 9 in a channel decides whether a pixel counts, one
// against two counted pixels whether the image passes. With 50 in 10,000 allowed, 200 pixels leave
// room for exactly one.
TEST(GoldenImageCheck, APixelDiffersBeyondEightInAChannelAndAtMostHalfAPercentMayDiffer) {
  // 200 pixels: 0.5 % is one pixel.
  struct TCase {
    const char* Title;
    TGoldenImage Actual;
    bool Matches;
    // Counts just the pixels beyond the channel limit, so 200 pixels off by 8 still give 0.
    size_t Differing;
  };
  const TGoldenImage Expected(20, 10, 0xFF405060u);
  // No case wraps its channel. Alpha starts at 0xFF and therefore goes down, to 0xF7; adding 8
  // would wrap it to 0x07, a difference of 248.
  const TCase Cases[] = {
      {"identical", Expected, true, 0},
      {"every pixel off by 8 in blue", Changed(200, 8, 0), true, 0},
      {"every pixel off by 8 in alpha, downwards", Changed(200, -8, 24), true, 0},
      {"one pixel off by 9: 0.5 %", Changed(1, 9, 16), true, 1},
      {"two pixels off by 9 in red: 1 %", Changed(2, 9, 16), false, 2},
      {"two pixels off by 9 in green, downwards", Changed(2, -9, 8), false, 2},
      {"every pixel off by 9", Changed(200, 9, 0), false, 200},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    const TGoldenComparison C = CompareImages(Expected, Case.Actual);
    EXPECT_EQ(C.Matches, Case.Matches);
    EXPECT_EQ(C.Differing, Case.Differing);
    // A message belongs to a failed match alone: one differing pixel within the allowance leaves
    // it empty.
    EXPECT_EQ(C.Message.empty(), Case.Matches) << C.Message;
  }
  // The exact tolerance takes no difference at all.
  EXPECT_FALSE(CompareImages(Expected, Changed(1, 1, 0), ExactTolerance).Matches);
  EXPECT_TRUE(CompareImages(Expected, Expected, ExactTolerance).Matches);
  // The message leads to the fault: how many, where the first is and both colours.
  EXPECT_EQ(CompareImages(Expected, Changed(2, 9, 16)).Message,
            "2 of 200 pixels differ by more than 8 in a channel (allowed: 50 in 10,000); the first at "
            "(0, 0): expected #FF405060, actual #FF495060; the largest channel difference is 9");
}

TEST(GoldenImageCheck, ImagesOfDifferentSizesNeverMatch) {
  const TGoldenImage Expected(20, 10, 0xFF000000u);
  struct TCase {
    TGoldenImage Actual;
    const char* Message;
  };
  // The first case has the same 200 pixels as the expected image, so comparing pixel counts alone
  // would miss it.
  const TCase Cases[] = {
      {TGoldenImage(10, 20, 0xFF000000u), "the sizes differ: expected 20x10, actual 10x20"},
      {TGoldenImage(20, 11, 0xFF000000u), "the sizes differ: expected 20x10, actual 20x11"},
      {TGoldenImage(), "the sizes differ: expected 20x10, actual 0x0"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    const TGoldenComparison C = CompareImages(Expected, Case.Actual);
    EXPECT_FALSE(C.Matches);
    EXPECT_EQ(C.Message, Case.Message);
  }
}

TEST(GoldenImageCheck, APngKeepsEveryByteOfThePixels) {
  TGoldenImage Image(7, 3);
  // The largest step, 20 * 0x0B1D2F = 0xDE47AC, stays below the alpha byte, so these pixels are
  // opaque and all different; a swapped row, column or channel would show.
  for (size_t I = 0; I < Image.Pixels.size(); ++I)
    Image.Pixels[I] = 0xFF000000u | uint32_t(I * 0x0B1D2F);
  // This is the last pixel, index 2 * 7 + 6 = 20. Premultiplying its colour by alpha 0x80 on the
  // way would roughly halve the bytes and fail the comparison.
  Image.At(6, 2) = 0x80402010u;  // written as it is, whatever its alpha
  const std::string Path = (std::filesystem::temp_directory_path() / "golden_roundtrip.png").string();
  ASSERT_TRUE(WritePng(Image, Path));
  TGoldenImage Back;
  ASSERT_TRUE(ReadPng(Path, Back));
  // Removed before the later read of the same path, which has to fail for want of a file.
  std::filesystem::remove(Path);
  EXPECT_EQ(Back.Width, 7);
  EXPECT_EQ(Back.Height, 3);
  EXPECT_EQ(Back.Pixels, Image.Pixels);
  EXPECT_FALSE(ReadPng(Path, Back)) << "no file";
  EXPECT_FALSE(WritePng(TGoldenImage(), Path)) << "no pixels";
}

// Against the window core's golden, which is never rewritten here.
TEST(GoldenImageCheck, AFailingCheckLeavesTheActualImageAndAMatchRemovesIt) {
  if (UpdatingGoldens()) GTEST_SKIP() << "would rewrite the window core's golden";
  TGoldenImage Golden;
  ASSERT_TRUE(ReadPng(GoldenPath("window_core"), Golden));
  TGoldenImage Wrong = Golden;
  // Inverts the colour bytes and keeps alpha. A channel value c moves by |255 - 2c|, which is
  // within 8 only for 124 to 131, so nearly any picture ends up far beyond the tolerance.
  for (uint32_t& P : Wrong.Pixels)
    P ^= 0x00FFFFFFu;
  const std::string Out = ActualPath("golden_check_probe");
  const testing::AssertionResult Failed =
      MatchesGolden("window_core", Wrong, GoldenTolerance, "golden_check_probe");
  EXPECT_FALSE(Failed);
  EXPECT_NE(std::string(Failed.message()).find("the actual image is " + Out), std::string::npos)
      << Failed.message();
  TGoldenImage Written;
  ASSERT_TRUE(ReadPng(Out, Written));
  EXPECT_EQ(Written.Pixels, Wrong.Pixels);
  // Has to follow the failing check: the image that one left is what this match must clear away.
  EXPECT_TRUE(MatchesGolden("window_core", Golden, GoldenTolerance, "golden_check_probe"));
  EXPECT_FALSE(std::filesystem::exists(Out));

  const testing::AssertionResult Missing = MatchesGolden("no_such_golden", Golden);
  EXPECT_FALSE(Missing);
  EXPECT_NE(std::string(Missing.message()).find("OX_UPDATE_GOLDENS=1"), std::string::npos)
      << Missing.message();
  std::filesystem::remove(ActualPath("no_such_golden"));
}

TEST(GoldenImageCheck, BothBackEndsPaintTheSceneOverTheOpaqueBackdrop) {
  const std::vector<TGoldenBackEnd> Painted = PaintSceneTwice(12, 8, [](TOXC2DRender* Render) {
    Render->FillRectangleI(TRect(2, 2, 6, 6), 0xFFFF0000u);
    Render->FillRectangleI(TRect(6, 2, 10, 6), 0x800000FFu);
  });
  // Stops the test here if an image is missing, since both entries are indexed below.
  ASSERT_EQ(Painted.size(), 2u);
  EXPECT_STREQ(Painted[0].Name, "gdiplus");
  EXPECT_STREQ(Painted[1].Name, "cairo");
  for (const TGoldenBackEnd& B : Painted) {
    SCOPED_TRACE(B.Name);
    EXPECT_EQ(B.Image.At(0, 0), GoldenBackdrop);
    EXPECT_EQ(B.Image.At(3, 3), 0xFFFF0000u);
    // Half blue over the light grey, opaque.
    EXPECT_EQ(B.Image.At(7, 3) >> 24, 0xFFu);
    // Alpha 0x80 is 128 of 255, not quite a half: blue comes to about 247.5 and red to about
    // 119.5, against 247 and 120 here. The margin of 2 takes up the rounding.
    EXPECT_NEAR(int(B.Image.At(7, 3) & 0xFF), (0xF0 + 0xFF) / 2, 2);
    EXPECT_NEAR(int(B.Image.At(7, 3) >> 16 & 0xFF), 0xF0 / 2, 2);
  }
  // Compares the back ends with each other over all 96 pixels, so the rectangles' edges, which the
  // samples above don't touch, must agree too.
  EXPECT_TRUE(CompareImages(Painted[0].Image, Painted[1].Image, {2, 0}).Matches);
}

}  // namespace
