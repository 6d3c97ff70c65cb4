#include "graphics/OXC.Graphics.BlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"

namespace {

using TMode = TOXCBlendMode;

constexpr TMode TableModes[] = {TMode::bmMultiply, TMode::bmScreen,   TMode::bmOverlay,
                                TMode::bmAddition, TMode::bmSubtract, TMode::bmDifference,
                                TMode::bmDivide,   TMode::bmLighten,  TMode::bmDarken};
constexpr TMode AllModes[] = {TMode::bmNormal,   TMode::bmMultiply, TMode::bmScreen,     TMode::bmOverlay,
                              TMode::bmAddition, TMode::bmSubtract, TMode::bmDifference, TMode::bmDivide,
                              TMode::bmLighten,  TMode::bmDarken,   TMode::bmGrayscale};

const char* NameOf(TMode Mode) {
  static const char* const Names[] = {"bmNormal",   "bmMultiply", "bmScreen",     "bmOverlay",
                                      "bmAddition", "bmSubtract", "bmDifference", "bmDivide",
                                      "bmLighten",  "bmDarken",   "bmGrayscale"};
  return Names[Integer(Mode)];
}

// Target blended with Source in one call.
TPixels Blended(TMode Mode, const TPixels& Target, const TPixels& Source, Integer Width, Integer Height,
                Byte Alpha) {
  auto T = DibOf(Target, Width, Height);
  auto S = DibOf(Source, Width, Height);
  TOXCSoftwareImplBlendMode::Blend(Mode, T.get(), S.get(), Alpha);
  return PixelsOf(*T);
}

// Each test starts with the class state fresh (no tables, no chunk array) and with the machine's
// processor count, and leaves it so.
class BlendModesTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override {
    SetCPUCount(0);
    Restart();
  }
  static void Restart() {
    TOXCSoftwareImplBlendMode::Finalize();
    TOXCSoftwareImplBlendMode::Initialize();
  }
};

}  // namespace

TEST_F(BlendModesTest, DifferentSizesRaiseAndNilOrEmptyDibsDoNothing) {
  auto Target = DibOf(RandomPixels(100, 1), 10, 10);
  const TPixels Start = PixelsOf(*Target);
  auto Taller = TOXCBaseDib::Create(10, 11);
  auto Wider = TOXCBaseDib::Create(11, 10);
  auto Turned = TOXCBaseDib::Create(1, 100);  // the same pixel count, another shape
  for (TMode Mode : AllModes)
    for (const TOXCBaseDib* Source : {Taller.get(), Wider.get(), Turned.get()}) {
      ExpectRaises<EInvalidOperation>(
          [&] { TOXCSoftwareImplBlendMode::Blend(Mode, Target.get(), Source, 255); },
          u"Cannot blend DIBs with different sizes", NameOf(Mode));
      ExpectRaises<EInvalidOperation>(
          [&] {
            TOXCSoftwareImplBlendMode::Blend(Mode, const_cast<TOXCBaseDib*>(Source), Target.get(), 255);
          },
          u"Cannot blend DIBs with different sizes", NameOf(Mode));
    }
  EXPECT_EQ(PixelsOf(*Target), Start);
  // The lock was left on the way out: another thread can blend.
  std::thread([&] {
    TOXCSoftwareImplBlendMode::Blend(TMode::bmNormal, Target.get(), Target.get(), 0);
  }).join();

  auto Empty = TOXCBaseDib::CreateEmpty();
  for (TMode Mode : AllModes) {
    TOXCSoftwareImplBlendMode::Blend(Mode, Empty.get(), Empty.get(), 255);
    TOXCSoftwareImplBlendMode::Blend(Mode, nullptr, Target.get(), 255);
    TOXCSoftwareImplBlendMode::Blend(Mode, Target.get(), nullptr, 255);
  }
  EXPECT_EQ(PixelsOf(*Target), Start);

  TOXCSoftwareImplBlendMode::Finalize();
  ExpectRaises<EInvalidOperation>(
      [&] { TOXCSoftwareImplBlendMode::Blend(TMode::bmNormal, Target.get(), Target.get(), 255); },
      u"Blend modes are not initialized");
}

// Opaque pixels over opaque pixels at full opacity give the table's entry itself, so one blend of
// 256 x 256 pixels reads every entry of a mode's table, in each colour channel through another
// order of the entries.
TEST_F(BlendModesTest, EveryTableMatchesItsFormula) {
  auto Round = [](Integer N, Integer D) { return (2 * N + D) / (2 * D); };  // halves up, N, D >= 0
  struct {
    TMode Mode;
    std::function<Integer(Integer, Integer)> Value;
  } const Cases[] = {
      {TMode::bmMultiply, [](Integer S, Integer D) { return S * D / 256; }},
      {TMode::bmScreen, [](Integer S, Integer D) { return 255 - (255 - S) * (255 - D) / 256; }},
      {TMode::bmOverlay,
       [](Integer S, Integer D) {
         return D < 128 ? 2 * S * D / 256 : 255 - 2 * (255 - S) * (255 - D) / 256;
       }},
      {TMode::bmAddition, [](Integer S, Integer D) { return S + D; }},
      {TMode::bmSubtract, [](Integer S, Integer D) { return D - S; }},
      {TMode::bmDifference, [](Integer S, Integer D) { return S > D ? S - D : D - S; }},
      {TMode::bmDivide, [Round](Integer S, Integer D) { return Round(256 * D, S + 1); }},
      {TMode::bmLighten, [](Integer S, Integer D) { return S > D ? S : D; }},
      {TMode::bmDarken, [](Integer S, Integer D) { return S < D ? S : D; }},
  };
  // Channel C of the pixel for entry (S, D) holds Order(C, S) and Order(C, D): each order runs
  // through all 256 values once.
  auto Order = [](Integer C, Integer V) {
    return Byte(C == 0 ? V : C == 1 ? 255 - V : (V * 167 + 11) & 255);
  };
  TPixels Source(65536), Target(65536);
  for (Integer S = 0; S < 256; ++S)
    for (Integer D = 0; D < 256; ++D) {
      Source[size_t(S * 256 + D)] = {Order(0, S), Order(1, S), Order(2, S), 255};
      Target[size_t(S * 256 + D)] = {Order(0, D), Order(1, D), Order(2, D), 255};
    }
  for (const auto& Case : Cases) {
    const TPixels Result = Blended(Case.Mode, Target, Source, 256, 256, 255);
    for (Integer S = 0; S < 256; ++S)
      for (Integer D = 0; D < 256; ++D) {
        const TOXCPixel32 P = Result[size_t(S * 256 + D)];
        const Byte Got[] = {P.B, P.G, P.R};
        for (Integer C = 0; C < 3; ++C) {
          const Integer SC = Order(C, S), DC = Order(C, D);
          ASSERT_EQ(Got[C], std::clamp(Case.Value(SC, DC), 0, 255))
              << NameOf(Case.Mode) << " [" << SC << "][" << DC << "] channel " << C;
        }
        ASSERT_EQ(P.A, 255);
      }
  }
}

TEST_F(BlendModesTest, ClampedEnds) {
  const TOXCPixel32 White{255, 255, 255, 255}, Black{0, 0, 0, 255};
  struct {
    TMode Mode;
    TOXCPixel32 Source, Target, Result;
  } const Cases[] = {
      {TMode::bmAddition, White, White, White},  // 510 stays 255
      {TMode::bmSubtract, White, Black, Black},  // -255 stays 0
      {TMode::bmDivide, Black, White, White},    // 256 * 255 / 1 stays 255
      {TMode::bmScreen, White, Black, White},   {TMode::bmDifference, White, White, Black},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Blended(Case.Mode, {Case.Target}, {Case.Source}, 1, 1, 255), TPixels{Case.Result})
        << NameOf(Case.Mode);
}

TEST_F(BlendModesTest, AnAlphaZeroSourceLeavesTheTargetInEveryTableMode) {
  const TPixels Target = RandomPixels(40 * 10, 3);
  TPixels Source = RandomPixels(40 * 10, 4);
  for (TOXCPixel32& P : Source)
    P.A = 0;  // colour bytes left in place: only the alpha decides
  for (TMode Mode : TableModes)
    for (Byte Alpha : {255, 128, 1})
      EXPECT_EQ(Blended(Mode, Target, Source, 40, 10, Alpha), Target)
          << NameOf(Mode) << " at " << Integer(Alpha);
}

// bmNormal is the premultiplied source-over at the opacity; bmGrayscale puts the target's own grey
// over it, as much as the opacity and the source's alpha say.
TEST_F(BlendModesTest, NormalAndGrayscale) {
  // An odd count, so that runs of several pixels at a time meet a tail of single ones.
  constexpr Integer Width = 257, Height = 255;
  const TPixels Target = RandomPixels(Width * Height, 5);
  TPixels Source = RandomPixels(Width * Height, 6);
  for (size_t I = 0; I < Source.size(); I += 7)
    Source[I].R = 255;  // not premultiplied: the sums pass 255 and saturate
  for (Byte Alpha : {255, 200, 1, 0}) {
    TPixels Normal = Target, Grey = Target;
    for (size_t I = 0; I < Target.size(); ++I) {
      TOXCColors::AlphaBlend(Normal[I], Source[I], Alpha);
      TOXCPixel32 G = Target[I];
      TOXCColors::Grayscale(G);
      TOXCColors::AlphaBlend(Grey[I], G, TOXCColors::Mul(Alpha, Source[I].A));
    }
    EXPECT_TRUE(Blended(TMode::bmNormal, Target, Source, Width, Height, Alpha) == Normal) << Integer(Alpha);
    EXPECT_TRUE(Blended(TMode::bmGrayscale, Target, Source, Width, Height, Alpha) == Grey) << Integer(Alpha);
  }
  // An opaque mask at full opacity turns the target grey; its colour does not count.
  const TPixels Colour{{40, 120, 200, 255}};
  const TPixels Mask{{0, 0, 255, 255}};
  const Byte G = Byte(TOXCColors::Mul(200, 76) + TOXCColors::Mul(120, 150) + TOXCColors::Mul(40, 29));
  EXPECT_EQ(Blended(TMode::bmGrayscale, Colour, Mask, 1, 1, 255), (TPixels{{G, G, G, 255}}));
}

// The table modes work on straight channels: a translucent source is looked up unpremultiplied,
// and so is a translucent target. Darkening with white and lightening with black change nothing,
// so there both are bmNormal to the byte, whatever the alphas: any premultiplied byte that reached
// a table would darken (or fail to lighten) the colour.
TEST_F(BlendModesTest, DarkenOnWhiteAndLightenOnBlackAreNormalAtEveryAlpha) {
  const TPixels Source = RandomPixels(256 * 4, 7);
  struct {
    TMode Mode;
    Byte Grey;  // the target's straight colour
  } const Cases[] = {{TMode::bmDarken, 255}, {TMode::bmLighten, 0}};
  for (const auto& Case : Cases) {
    TPixels Target(Source.size());
    for (size_t I = 0; I < Target.size(); ++I) {
      const Byte A = Byte(I % 256), C = TOXCColors::Mul(Case.Grey, A);
      Target[I] = {C, C, C, A};
    }
    for (Byte Alpha : {255, 150})
      EXPECT_EQ(Blended(Case.Mode, Target, Source, 256, 4, Alpha),
                Blended(TMode::bmNormal, Target, Source, 256, 4, Alpha))
          << NameOf(Case.Mode) << " at " << Integer(Alpha);
  }
}

// Multiplying by white keeps a colour. Over a half-transparent white target (stored as 128 in
// every byte) the look-up must see the straight white, 255, not the stored 128, which would give
// about half the colour where the target covers.
TEST_F(BlendModesTest, MultiplyOverHalfTransparentWhiteKeepsTheColour) {
  const TPixels Target{{128, 128, 128, 128}};
  const TPixels Source{{50, 100, 200, 255}};
  // Per channel: Mul(S, 127) + Mul((S * 255) >> 8, 128): 25 + 25, 50 + 50, 100 + 100.
  EXPECT_EQ(Blended(TMode::bmMultiply, Target, Source, 1, 1, 255), (TPixels{{50, 100, 200, 255}}));
  // A translucent source over it: unpremultiplied (100, 200, 255 at 128), multiplied, mixed with
  // itself by the target's cover, premultiplied again, then composited.
  const TPixels Translucent{{50, 100, 128, 128}};
  TOXCPixel32 Expected = Target[0];
  auto Channel = [](Byte Stored) {
    const Byte S = TOXCColors::Div(Stored, 128);
    const Byte Mixed = Byte(TOXCColors::Mul(S, 127) + TOXCColors::Mul(Byte(S * 255 >> 8), 128));
    return TOXCColors::Mul(Mixed, 128);
  };
  TOXCColors::AlphaBlend(Expected, {Channel(50), Channel(100), Channel(128), 128}, 255);
  EXPECT_EQ(Blended(TMode::bmMultiply, Target, Translucent, 1, 1, 255), TPixels{Expected});
  EXPECT_EQ(Expected.R, 191) << "127 of the source's colour over 64 left of the target's white";
}

TEST_F(BlendModesTest, SixHundredFortyThousandPixelsAreSplitOneFewerAreNot) {
  SetCPUCount(4);
  Restart();
  auto Small = TOXCBaseDib::Create(799, 801);  // 639999 pixels
  TOXCSoftwareImplBlendMode::Blend(TMode::bmMultiply, Small.get(), Small.get(), 255);
  EXPECT_EQ(TOXCSoftwareImplBlendMode::ChunkCount(), 0) << "no chunk array yet";
  EXPECT_EQ(TOXCSoftwareImplBlendMode::SmallChunk()->Count, 639999);
  EXPECT_EQ(TOXCSoftwareImplBlendMode::SmallChunk()->Target, Small->Colors());

  auto Large = TOXCBaseDib::Create(800, 800);
  TOXCSoftwareImplBlendMode::Blend(TMode::bmMultiply, Large.get(), Large.get(), 255);
  ASSERT_EQ(TOXCSoftwareImplBlendMode::ChunkCount(), 4);
  for (Integer I = 0; I < 4; ++I)
    EXPECT_EQ(TOXCSoftwareImplBlendMode::Chunk(I)->Count, 160000) << I;
  EXPECT_EQ(TOXCSoftwareImplBlendMode::SmallChunk()->Count, 639999) << "the small chunk was not used";
}

TEST_F(BlendModesTest, ThreeProcessorsGetThirdsWithTheRemainderLast) {
  SetCPUCount(3);
  Restart();
  auto Target = TOXCBaseDib::Create(1000, 1000);
  auto Source = TOXCBaseDib::Create(1000, 1000);
  TOXCSoftwareImplBlendMode::Blend(TMode::bmScreen, Target.get(), Source.get(), 255);
  ASSERT_EQ(TOXCSoftwareImplBlendMode::ChunkCount(), 3);
  const Integer Counts[] = {333333, 333333, 333334};
  for (Integer I = 0; I < 3; ++I) {
    const auto* Chunk = TOXCSoftwareImplBlendMode::Chunk(I);
    EXPECT_EQ(Chunk->Count, Counts[I]) << I;
    EXPECT_EQ(Chunk->Source, Source->Colors() + I * 333333) << I;
    EXPECT_EQ(Chunk->Target, Target->Colors() + I * 333333) << I;
  }
  // The array stays as made: a later count of processors does not change it.
  SetCPUCount(5);
  TOXCSoftwareImplBlendMode::Blend(TMode::bmScreen, Target.get(), Source.get(), 255);
  EXPECT_EQ(TOXCSoftwareImplBlendMode::ChunkCount(), 3);
}

// The split is invisible: a large blend over the pool gives the bytes of the same pixels blended
// in slices below the split, on the calling thread.
TEST_F(BlendModesTest, ASplitRunGivesTheBytesOfAnUnsplitOne) {
  SetCPUCount(3);  // 640000 is not a multiple of 3: the last chunk takes one more
  Restart();
  constexpr Integer Width = 800, Height = 800, SliceRows = 100;
  const TPixels Target = RandomPixels(Width * Height, 8), Source = RandomPixels(Width * Height, 9);
  for (TMode Mode : AllModes) {
    const TPixels Split = Blended(Mode, Target, Source, Width, Height, 200);
    ASSERT_EQ(TOXCSoftwareImplBlendMode::ChunkCount(), 3);
    TPixels Sliced;
    for (Integer Top = 0; Top < Height; Top += SliceRows) {
      const auto From = size_t(Top) * Width, To = size_t(Top + SliceRows) * Width;
      const TPixels Slice =
          Blended(Mode, TPixels(Target.begin() + From, Target.begin() + To),
                  TPixels(Source.begin() + From, Source.begin() + To), Width, SliceRows, 200);
      Sliced.insert(Sliced.end(), Slice.begin(), Slice.end());
    }
    ASSERT_EQ(TOXCSoftwareImplBlendMode::SmallChunk()->Count, Width * SliceRows);
    EXPECT_TRUE(Split == Sliced) << NameOf(Mode);
    EXPECT_NE(Split, Target) << NameOf(Mode) << " changed something";
  }
}
