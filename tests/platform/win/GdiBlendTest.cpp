// AlphaBlend's geometry: nearest stretching, origin, clip, sources outside their bitmap, and
// what it refuses. Its bytes are checked against the colour module's blend in the graphics
// tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"

namespace {

using GdiBlend = TGdiTest;

BLENDFUNCTION Blend(Byte Alpha, Byte Format) {
  return {AC_SRC_OVER, 0, Alpha, Format};
}

// The DC's origin and clip, given to more than one DC.
struct TView {
  POINT Origin;
  std::vector<RECT> Excluded;  // logical rectangles cut out of the clip
  void ApplyTo(HDC DC) const {
    SetWindowOrgEx(DC, Origin.x, Origin.y, nullptr);
    for (const RECT& R : Excluded)
      ExcludeClipRect(DC, R.left, R.top, R.right, R.bottom);
  }
};

// A stretched blend is the blend of what StretchBlt samples, wherever the source lies inside its
// bitmap, and leaves every other pixel as it was. So the expectation is built from StretchBlt and
// an unstretched blend: T gets the samples, Inside marks where there were any (a source of all
// ones sampled onto zeros), E is the unstretched blend of T over the target as it was.
TEST_F(GdiBlend, StretchesSampleTheNearestPixelAsStretchBltDoes) {
  constexpr Integer SW = 5, SH = 3, DW = 12, DH = 9;
  TSurface Src(SW, SH);
  for (Integer Y = 0; Y < SH; ++Y)
    for (Integer X = 0; X < SW; ++X) {
      const Byte A = Byte(40 + 50 * X + 7 * Y);
      Src.Set(X, Y, Byte(A / (Y + 1)), Byte(A / 2), Byte(X * 9), A);
    }
  SetWindowOrgEx(Src.DC, -1, 2, nullptr);  // the source's origin moves its rectangle too
  TSurface Ones(SW, SH);
  std::memset(Ones.Bits, 0xFF, SW * SH * 4);
  SetWindowOrgEx(Ones.DC, -1, 2, nullptr);
  auto Target = [](Integer X, Integer Y) { return DWORD(0x80402010u + X * 0x01030507u + Y * 0x0B0D1113u); };

  struct TCase {
    const char* Name;
    Integer X, Y, W, H, SX, SY, SWidth, SHeight;
    TView View;
  } const Cases[] = {
      {"unstretched", 1, 1, 5, 3, -1, 2, 5, 3, {}},
      {"twice as wide", 0, 0, 10, 3, -1, 2, 5, 3, {}},
      {"three times as tall", 0, 0, 5, 9, -1, 2, 5, 3, {}},
      {"both, unevenly", 0, 0, 12, 7, -1, 2, 5, 3, {}},
      {"narrower", 0, 0, 3, 2, -1, 2, 5, 3, {}},
      {"part of the source", 2, 1, 7, 6, 0, 3, 3, 2, {}},
      {"reaching past the source", 0, 0, 12, 9, 1, 3, 8, 6, {}},
      {"starting before the source", 0, 0, 12, 9, -4, 0, 8, 6, {}},
      {"with origin and a clip", 10, 20, 12, 9, -1, 2, 5, 3, {{8, 19}, {{12, 21, 15, 24}, {18, 19, 30, 21}}}},
      {"unstretched with origin and a clip", 10, 20, 5, 3, -1, 2, 5, 3, {{9, 19}, {{11, 21, 12, 22}}}},
  };
  for (const TCase& C : Cases)
    for (const BLENDFUNCTION& F : {Blend(255, AC_SRC_ALPHA), Blend(128, AC_SRC_ALPHA), Blend(77, 0)}) {
      SCOPED_TRACE(std::string(C.Name) + ", alpha " + std::to_string(F.SourceConstantAlpha) +
                   (F.AlphaFormat ? " with the source's" : " alone"));
      TSurface D(DW, DH), T(DW, DH), Inside(DW, DH), E(DW, DH);
      for (Integer Y = 0; Y < DH; ++Y)
        for (Integer X = 0; X < DW; ++X) {
          const DWORD Word = Target(X, Y);
          std::memcpy(D.Pixel(X, Y), &Word, 4);
          std::memcpy(E.Pixel(X, Y), D.Pixel(X, Y), 4);
        }
      for (const TSurface* S : {&D, &T, &Inside})
        C.View.ApplyTo(S->DC);
      ASSERT_TRUE(StretchBlt(T.DC, C.X, C.Y, C.W, C.H, Src.DC, C.SX, C.SY, C.SWidth, C.SHeight, SRCCOPY));
      ASSERT_TRUE(
          StretchBlt(Inside.DC, C.X, C.Y, C.W, C.H, Ones.DC, C.SX, C.SY, C.SWidth, C.SHeight, SRCCOPY));
      ASSERT_TRUE(AlphaBlend(E.DC, 0, 0, DW, DH, T.DC, C.View.Origin.x, C.View.Origin.y, DW, DH, F));

      ASSERT_TRUE(AlphaBlend(D.DC, C.X, C.Y, C.W, C.H, Src.DC, C.SX, C.SY, C.SWidth, C.SHeight, F));
      Integer Blended = 0;
      for (Integer Y = 0; Y < DH; ++Y)
        for (Integer X = 0; X < DW; ++X) {
          const Boolean Drawn = Inside.Word(X, Y) == 0xFFFFFFFF;
          Blended += Drawn;
          EXPECT_EQ(D.Word(X, Y), Drawn ? E.Word(X, Y) : Target(X, Y)) << "at " << X << ", " << Y;
        }
      EXPECT_GT(Blended, 0) << "the case draws something";
    }
}

TEST_F(GdiBlend, SourcesOutsideTheirBitmapAndNegativeSizesDrawNothing) {
  // A 2 x 2 source of colour with alpha 0, which a blend with the source's alpha adds onto the
  // zeros: 'f' where it drew.
  TSurface Src(2, 2);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 0xFF));
  const DWORD Fill = 0x000000FF;
  RECT All{0, 0, 2, 2};
  FillRect(Src.DC, &All, Brush);
  TSurface To(4, 4);
  constexpr Integer Max = 0x7FFFFFFF, Min = -Max - 1;
  struct TCase {
    const char* Name;
    Integer X, Y, W, H, SX, SY, SW, SH;
    const char* Picture;
  } const Cases[] = {
      {"inside", 0, 0, 2, 2, 0, 0, 2, 2, "ff..\nff..\n....\n....\n"},
      {"half beyond", 0, 0, 4, 4, 1, 1, 4, 4, "f...\n....\n....\n....\n"},
      {"before the bitmap", 0, 0, 3, 3, -1, -1, 3, 3, "....\n.ff.\n.ff.\n....\n"},
      {"far outside", 0, 0, 4, 4, 50, 50, 4, 4, "....\n....\n....\n....\n"},
      {"stretched past the bitmap", 0, 0, 4, 4, 0, 0, 4, 4, "ff..\nff..\n....\n....\n"},
      {"stretched from before it", 0, 0, 4, 4, -1, -1, 2, 2, "....\n....\n..ff\n..ff\n"},
      {"negative width", 2, 0, -2, 2, 0, 0, 2, 2, "....\n....\n....\n....\n"},
      {"negative height", 0, 2, 2, -2, 0, 0, 2, 2, "....\n....\n....\n....\n"},
      {"negative source width", 0, 0, 2, 2, 2, 0, -2, 2, "....\n....\n....\n....\n"},
      {"zero source height", 0, 0, 2, 2, 0, 0, 2, 0, "....\n....\n....\n....\n"},
      {"at the ends of 32 bits", Max - 1, Max - 1, Max, Max, 0, 0, Max, Max, "....\n....\n....\n....\n"},
      {"from the far end of 32 bits", 0, 0, 4, 4, Min, Min, Max, Max, "....\n....\n....\n....\n"},
  };
  for (const TCase& C : Cases)
    for (Byte Format : {AC_SRC_ALPHA, Byte(0)}) {
      SCOPED_TRACE(std::string(C.Name) + (Format ? ", source alpha" : ", constant alpha"));
      std::memset(To.Bits, 0, 64);
      EXPECT_TRUE(AlphaBlend(To.DC, C.X, C.Y, C.W, C.H, Src.DC, C.SX, C.SY, C.SW, C.SH, Blend(255, Format)));
      EXPECT_EQ(Picture(To, 4, 4, Fill), C.Picture);
    }
  DeleteObject(Brush);
}

TEST_F(GdiBlend, RefusesOtherOperationsAndBadHandlesAndAlphaZeroLeavesAll) {
  TSurface From(2, 1), To(2, 1);
  From.Set(0, 0, 10, 20, 30, 255);
  To.Set(0, 0, 1, 2, 3, 4);
  struct TCase {
    const char* Name;
    HDC Dest, Src;
    BLENDFUNCTION Blend;
    Cardinal Error;
  } const Cases[] = {
      {"another operation", To.DC, From.DC, {1, 0, 255, AC_SRC_ALPHA}, ERROR_INVALID_PARAMETER},
      {"flags", To.DC, From.DC, {AC_SRC_OVER, 1, 255, AC_SRC_ALPHA}, ERROR_INVALID_PARAMETER},
      {"another alpha format", To.DC, From.DC, {AC_SRC_OVER, 0, 255, 2}, ERROR_INVALID_PARAMETER},
      {"no destination", nullptr, From.DC, Blend(255, 0), ERROR_INVALID_HANDLE},
      {"a bitmap for a source", To.DC, reinterpret_cast<HDC>(From.Bitmap), Blend(255, 0),
       ERROR_INVALID_HANDLE},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetLastError(0);
    EXPECT_FALSE(AlphaBlend(C.Dest, 0, 0, 1, 1, C.Src, 0, 0, 1, 1, C.Blend));
    EXPECT_EQ(GetLastError(), C.Error);
  }
  EXPECT_TRUE(AlphaBlend(To.DC, 0, 0, 2, 1, From.DC, 0, 0, 2, 1, Blend(0, AC_SRC_ALPHA)));
  EXPECT_TRUE(AlphaBlend(To.DC, 0, 0, 2, 1, From.DC, 0, 0, 2, 1, Blend(0, 0)));
  EXPECT_EQ(To.Word(0, 0), 0x04030201u) << "untouched";
  EXPECT_EQ(To.Word(1, 0), 0u);
}

TEST_F(GdiBlend, WithinOneBitmapReadsThePixelsAsTheyWere) {
  TSurface S(3, 1);
  for (Integer X = 0; X < 3; ++X)
    S.Set(X, 0, Byte(X + 1), 0, 0, 255);
  // Opaque sources at full alpha copy; an overlapping blend to the right reads the old pixels.
  EXPECT_TRUE(AlphaBlend(S.DC, 1, 0, 2, 1, S.DC, 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
  EXPECT_EQ(S.Pixel(0, 0)[0], 1);
  EXPECT_EQ(S.Pixel(1, 0)[0], 1);
  EXPECT_EQ(S.Pixel(2, 0)[0], 2);
  // Stretched onto itself: 1 1 2 from the first two pixels as they are now.
  EXPECT_TRUE(AlphaBlend(S.DC, 0, 0, 3, 1, S.DC, 1, 0, 2, 1, Blend(255, 0)));
  EXPECT_EQ(S.Pixel(0, 0)[0], 1);
  EXPECT_EQ(S.Pixel(1, 0)[0], 2);
  EXPECT_EQ(S.Pixel(2, 0)[0], 2);
}

}  // namespace
