#include "graphics/OXC.Graphics.Blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"

namespace {

Byte& ByteOf(TPixels& Pixels, Integer Index, Integer Channel) {
  return reinterpret_cast<Byte*>(Pixels.data())[size_t(Index) * 4 + size_t(Channel)];
}

// The blur written out plainly: every byte the weighted sum over offsets -R..R (weights
// R + 1 - |offset|, positions outside repeating the edge), divided by (R + 1)^2 and rounded down;
// first along the rows, then along the columns of that result.
TPixels Reference(TPixels Pixels, Integer Width, Integer Height, Integer R) {
  const Integer Divisor = (R + 1) * (R + 1);
  for (Integer Pass = 0; Pass < 2; ++Pass) {
    TPixels Result = Pixels;
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X)
        for (Integer C = 0; C < 4; ++C) {
          Integer Sum = 0;
          for (Integer Offset = -R; Offset <= R; ++Offset) {
            const Integer SX = Pass == 0 ? std::clamp(X + Offset, 0, Width - 1) : X;
            const Integer SY = Pass == 1 ? std::clamp(Y + Offset, 0, Height - 1) : Y;
            Sum += ByteOf(Pixels, SY * Width + SX, C) * (R + 1 - std::abs(Offset));
          }
          ByteOf(Result, Y * Width + X, C) = Byte(Sum / Divisor);
        }
    Pixels = std::move(Result);
  }
  return Pixels;
}

TPixels Blurred(TPixels Pixels, Integer Width, Integer Height, Integer Radius) {
  auto Filter = TOXCBlurFilter::Create();
  Filter->SetRadius(Radius);
  Filter->Core()->Apply(Pixels.data(), Width, Height);
  return Pixels;
}

// A fresh cache for tests that count what it holds; the graphics start-up's state comes back
// afterwards.
class BlurCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FinalizeBlur();
    InitializeBlur();
  }
  void TearDown() override {
    FinalizeBlur();
    InitializeBlur();
  }
};

}  // namespace

TEST(Blur, RadiusIsClampedAndANewFilterHas20) {
  auto Filter = TOXCBlurFilter::Create();
  EXPECT_EQ(Filter->Radius(), 20);
  EXPECT_EQ(Filter->CoreRadius(), 20);
  ASSERT_TRUE(Filter->Core());
  EXPECT_EQ(Filter->Core()->GetSize(), 20);
  struct {
    Integer Asked, Radius;
  } const Cases[] = {{40, 32}, {32, 32}, {33, 32}, {1, 1}, {0, 0}, {-3, 0}, {INT32_MIN, 0}, {INT32_MAX, 32}};
  for (const auto& Case : Cases) {
    Filter->SetRadius(Case.Asked);
    EXPECT_EQ(Filter->Radius(), Case.Radius) << Case.Asked;
    EXPECT_EQ(Filter->CoreRadius(), Case.Radius) << Case.Asked;
  }
}

TEST(Blur, RadiusZeroEmptyDibsAndTinyBuffersLeaveThePixels) {
  const TPixels Start = RandomPixels(6 * 4, 11, 7);
  auto Dib = DibOf(Start, 6, 4);
  auto Filter = TOXCBlurFilter::Create();
  Filter->SetRadius(-3);
  Filter->Apply(Dib.get());
  EXPECT_EQ(PixelsOf(*Dib), Start) << "radius 0";
  Dib->Blur(0);
  Dib->Blur(-1);
  EXPECT_EQ(PixelsOf(*Dib), Start) << "Blur of radius 0 or less";

  // Nothing to blur, and nothing read or written: the sanitizers see any stray access.
  Filter->SetRadius(5);
  auto Empty = TOXCBaseDib::CreateEmpty();
  Filter->Apply(Empty.get());
  Filter->Apply(nullptr);
  Empty->Blur(5);
  Filter->Core()->Apply(nullptr, 0, 0);
  Filter->Core()->Apply(Dib->Colors(), 0, 4);
  Filter->Core()->Apply(Dib->Colors(), 6, -1);
  EXPECT_EQ(PixelsOf(*Dib), Start);

  // A single pixel is its own every neighbour.
  TPixels One{{10, 20, 30, 40}};
  EXPECT_EQ(Blurred(One, 1, 1, 5), One);
}

TEST(Blur, UniformBuffersStayUnchangedAtEveryRadius) {
  const TOXCPixel32 Colours[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {17, 80, 128, 128}};
  struct {
    Integer Width, Height;
  } const Sizes[] = {{1, 1}, {9, 1}, {1, 9}, {13, 7}, {70, 3}};
  for (const TOXCPixel32& Colour : Colours)
    for (const auto& Size : Sizes)
      for (Integer R = 1; R <= 32; ++R) {
        const TPixels Uniform(size_t(Size.Width * Size.Height), Colour);
        ASSERT_EQ(Blurred(Uniform, Size.Width, Size.Height, R), Uniform)
            << Size.Width << "x" << Size.Height << " r " << R << " alpha " << Integer(Colour.A);
      }
}

TEST(Blur, EqualsThePlainWeightedSum) {
  struct {
    Integer Width, Height, Radius;
  } const Cases[] = {
      {37, 23, 1},  {37, 23, 2}, {37, 23, 7}, {37, 23, 32},  // the window wider than a side at 32
      {80, 70, 32},                                          // and narrower
      {1, 40, 2},   {40, 1, 7},  {2, 2, 32},  {5, 3, 1},
  };
  uint32_t Seed = 1;
  for (const auto& Case : Cases) {
    const TPixels Start = RandomPixels(Case.Width * Case.Height, Seed++, 7);
    ASSERT_EQ(Blurred(Start, Case.Width, Case.Height, Case.Radius),
              Reference(Start, Case.Width, Case.Height, Case.Radius))
        << Case.Width << "x" << Case.Height << " r " << Case.Radius;
  }
}

TEST(Blur, PremultipliedPixelsStayPremultiplied) {
  for (Integer R : {1, 3, 16, 32}) {
    const TPixels Result = Blurred(RandomPixels(64 * 48, 5, 7), 64, 48, R);
    for (const TOXCPixel32& P : Result)
      ASSERT_TRUE(P.B <= P.A && P.G <= P.A && P.R <= P.A)
          << "r " << R << ": " << Integer(P.B) << " " << Integer(P.G) << " " << Integer(P.R) << " over "
          << Integer(P.A);
  }
}

// The DIB's own blur is the filter of that radius over its pixels, a DIB section's included;
// radii above 32 are 32.
TEST(Blur, DibBlurIsTheFilterOfThatRadius) {
  const TPixels Start = RandomPixels(30 * 20, 9, 7);
  for (Integer R : {1, 6, 32, 40}) {
    auto Dib = TOXCDib::Create(30, 20);
    std::copy(Start.begin(), Start.end(), Dib->Colors());
    Dib->Blur(R);
    EXPECT_EQ(PixelsOf(*Dib), Reference(Start, 30, 20, std::min(R, 32))) << "r " << R;
  }
}

TEST(Blur, ThreadsBlurringAtTheSameRadiusGetTheBytesOfOne) {
  constexpr Integer Width = 120, Height = 90, Radius = 9;
  const TPixels Start = RandomPixels(Width * Height, 21, 7);
  const TPixels Alone = Blurred(Start, Width, Height, Radius);
  std::vector<TPixels> Results(8, Start);
  std::vector<std::thread> Threads;
  for (TPixels& Pixels : Results)
    Threads.emplace_back([&Pixels] {
      // Each thread makes its filters and blurs several times, so that the calls overlap.
      for (Integer Round = 0; Round < 4; ++Round) {
        TPixels Copy = Pixels;
        auto Filter = TOXCBlurFilter::Create();
        Filter->SetRadius(Radius);
        auto Dib = DibOf(Copy, Width, Height);
        Filter->Apply(Dib.get());
        if (Round == 3) Pixels = PixelsOf(*Dib);
      }
    });
  for (std::thread& T : Threads)
    T.join();
  for (size_t I = 0; I < Results.size(); ++I)
    EXPECT_EQ(Results[I], Alone) << "thread " << I;
}

// Eight radii fit in the cache; the ninth pushes out the oldest, whose next filter gets a new
// core, while the filter that held the old one keeps it.
TEST_F(BlurCacheTest, TheNinthRadiusDropsTheFirstCore) {
  auto First = TOXCBlurFilter::Create();  // radius 20, the first entry
  const IOXCBlurFilterCore* Core20 = First->Core().Get();
  std::vector<TOwned<TOXCBlurFilter>> Others;
  for (Integer R = 1; R <= 7; ++R) {
    Others.push_back(TOXCBlurFilter::Create());
    Others.back()->SetRadius(R);
  }
  EXPECT_EQ(TOXCBlurFilter::Create()->Core().Get(), Core20) << "eight radii: still shared";
  auto Again = TOXCBlurFilter::Create();
  Again->SetRadius(1);
  EXPECT_EQ(Again->Core().Get(), Others[0]->Core().Get()) << "a cached radius is shared";

  Others.push_back(TOXCBlurFilter::Create());
  Others.back()->SetRadius(8);  // the ninth radius
  auto Later = TOXCBlurFilter::Create();
  ASSERT_TRUE(Later->Core());
  EXPECT_NE(Later->Core().Get(), Core20) << "radius 20 was made anew";
  EXPECT_EQ(Later->CoreRadius(), 20);
  EXPECT_EQ(First->Core().Get(), Core20) << "the old core lives on in its filter";
  EXPECT_EQ(First->Core()->GetSize(), 20);
}

// Filters made while the module is stopped have no core and blur nothing; once it is started
// again, asking for the same radius gets one.
TEST_F(BlurCacheTest, WithoutTheModuleThereIsNoCore) {
  FinalizeBlur();
  TScopeExit Restart([] { InitializeBlur(); });
  auto Filter = TOXCBlurFilter::Create();
  EXPECT_FALSE(Filter->Core());
  EXPECT_EQ(Filter->Radius(), 20);
  EXPECT_EQ(Filter->CoreRadius(), 0);
  const TPixels Start = RandomPixels(8 * 8, 3, 7);
  auto Dib = DibOf(Start, 8, 8);
  Filter->Apply(Dib.get());
  Dib->Blur(4);
  EXPECT_EQ(PixelsOf(*Dib), Start);
  InitializeBlur();
  Filter->SetRadius(20);
  ASSERT_TRUE(Filter->Core());
  EXPECT_EQ(Filter->CoreRadius(), 20);
}
