// The raster stand-in's AlphaBlend against the colour module's table blend, pixel for pixel: the
// drawing code blends both ways and must see the same bytes. Here because this program links
// both.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "graphics/OXC.Graphics.Colors.h"
#include "platform/win/GdiTestSupport.h"

namespace {

using GdiAlphaBlend = TGdiTest;

TOXCPixel32 Pixel(Byte B, Byte G, Byte R, Byte A) {
  return {B, G, R, A};
}

TOXCPixel32 PixelAt(const TSurface& S, Integer X, Integer Y) {
  TOXCPixel32 P;
  std::memcpy(&P, S.Pixel(X, Y), 4);
  return P;
}

void SetPixel(const TSurface& S, Integer X, Integer Y, TOXCPixel32 P) {
  std::memcpy(S.Pixel(X, Y), &P, 4);
}

std::string Text(TOXCPixel32 P) {
  std::ostringstream Out;
  Out << "(" << int(P.B) << ", " << int(P.G) << ", " << int(P.R) << ", " << int(P.A) << ")";
  return Out.str();
}

// What the colour module gives. Without the source's alpha every byte, the alpha byte too, mixes
// as a colour byte of an opaque source: the table blend of that byte alone.
TOXCPixel32 Expected(TOXCPixel32 Target, TOXCPixel32 Source, Byte Alpha, Boolean SourceAlpha) {
  if (SourceAlpha) {
    TOXCColors::AlphaBlend(Target, Source, Alpha);
    return Target;
  }
  auto Mix = [Alpha](Byte T, Byte S) {
    TOXCPixel32 One = Pixel(T, 0, 0, 0);
    TOXCColors::AlphaBlend(One, Pixel(S, 0, 0, 255), Alpha);
    return One.B;
  };
  return Pixel(Mix(Target.B, Source.B), Mix(Target.G, Source.G), Mix(Target.R, Source.R),
               Mix(Target.A, Source.A));
}

BLENDFUNCTION Blend(Byte Alpha, Boolean SourceAlpha) {
  return {AC_SRC_OVER, 0, Alpha, SourceAlpha ? AC_SRC_ALPHA : Byte(0)};
}

TEST_F(GdiAlphaBlend, EqualsTheColourModulesBlendOverATableOfCases) {
  struct TCase {
    const char* Name;
    TOXCPixel32 Target, Source;
    Byte Alpha;
  } const Cases[] = {
      {"opaque source at full alpha", Pixel(1, 2, 3, 4), Pixel(10, 20, 30, 255), 255},
      {"premultiplied half red over white", Pixel(255, 255, 255, 255), Pixel(0, 0, 128, 128), 255},
      {"opaque white at 128 over black", Pixel(0, 0, 0, 255), Pixel(255, 255, 255, 255), 128},
      {"constant alpha 1", Pixel(200, 100, 50, 255), Pixel(255, 255, 255, 255), 1},
      {"constant alpha 254", Pixel(200, 100, 50, 255), Pixel(0, 0, 0, 255), 254},
      {"onto transparent", Pixel(0, 0, 0, 0), Pixel(100, 50, 200, 200), 128},
      {"transparent source", Pixel(9, 8, 7, 6), Pixel(0, 0, 0, 0), 255},
      {"colour with alpha 0 adds", Pixel(100, 100, 100, 100), Pixel(50, 60, 70, 0), 255},
      {"not premultiplied: sums held at 255", Pixel(200, 200, 200, 200), Pixel(250, 250, 250, 10), 255},
      {"not premultiplied at 128", Pixel(255, 255, 255, 255), Pixel(255, 255, 255, 1), 128},
      {"rounding at the half", Pixel(1, 127, 128, 129), Pixel(1, 1, 1, 1), 129},
  };
  TSurface To(1, 1), From(1, 1);
  for (const TCase& C : Cases)
    for (Boolean SourceAlpha : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (SourceAlpha ? ", source alpha" : ", constant alpha only"));
      SetPixel(To, 0, 0, C.Target);
      SetPixel(From, 0, 0, C.Source);
      ASSERT_TRUE(AlphaBlend(To.DC, 0, 0, 1, 1, From.DC, 0, 0, 1, 1, Blend(C.Alpha, SourceAlpha)));
      EXPECT_EQ(Text(PixelAt(To, 0, 0)), Text(Expected(C.Target, C.Source, C.Alpha, SourceAlpha)));
    }
}

// Every pair of target and source byte in the blue channel, the other channels and the alphas
// spread widely (sources that are not premultiplied among them), at constant alphas around the
// edges and the middle; one call a sweep, so that pixman's wide paths run.
TEST_F(GdiAlphaBlend, EqualsTheColourModulesBlendOverASweep) {
  constexpr Integer Side = 256;
  TSurface To(Side, Side), From(Side, Side);
  auto TargetAt = [](Integer X, Integer Y) {
    return Pixel(Byte(X), Byte(Y * 3 + X), Byte(X ^ Y), Byte(X * 7 + Y));
  };
  auto SourceAt = [](Integer X, Integer Y) {
    return Pixel(Byte(Y), Byte(X * 5 + Y), Byte(X + Y), Byte(X * 3 + Y * 11));
  };
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      SetPixel(From, X, Y, SourceAt(X, Y));
  for (Byte Alpha :
       {Byte(1), Byte(2), Byte(64), Byte(127), Byte(128), Byte(129), Byte(200), Byte(254), Byte(255)})
    for (Boolean SourceAlpha : {true, false}) {
      SCOPED_TRACE(std::to_string(Alpha) + (SourceAlpha ? ", source alpha" : ", constant alpha only"));
      for (Integer Y = 0; Y < Side; ++Y)
        for (Integer X = 0; X < Side; ++X)
          SetPixel(To, X, Y, TargetAt(X, Y));
      ASSERT_TRUE(AlphaBlend(To.DC, 0, 0, Side, Side, From.DC, 0, 0, Side, Side, Blend(Alpha, SourceAlpha)));
      Integer Wrong = 0;
      for (Integer Y = 0; Y < Side; ++Y)
        for (Integer X = 0; X < Side; ++X) {
          TOXCPixel32 Want = Expected(TargetAt(X, Y), SourceAt(X, Y), Alpha, SourceAlpha);
          if (PixelAt(To, X, Y) == Want || ++Wrong > 3) continue;
          ADD_FAILURE() << "at " << X << ", " << Y << ": " << Text(PixelAt(To, X, Y)) << " for "
                        << Text(Want);
        }
      EXPECT_EQ(Wrong, 0);
    }
}

}  // namespace
