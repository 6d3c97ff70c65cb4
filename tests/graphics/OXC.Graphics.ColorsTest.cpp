/*
 * Pins down the exact results of the colour, pixel and colour schema helpers with hand-worked
 * numbers, so a change in rounding, channel order or special-case handling fails a test. Simple
 * byte arithmetic comes first, then conversions between TColor, alpha colours, pixels and text,
 * then routines that rewrite pixel arrays, and finally HSL and schemas. The tests share no state,
 * but within some of them a later step works on the array an earlier step left behind, so the
 * order of those calls matters.
 */
#include "graphics/OXC.Graphics.Colors.h"

#include <gtest/gtest.h>

#include <iterator>

#include "OXC/Base/OXC.Utils.Common.h"
#include "TestSupport.h"

namespace {

// Arguments go in blue, green, red, alpha order, the reverse of how an alpha colour literal reads:
// 0x80102030 corresponds to Pixel(0x30, 0x20, 0x10, 0x80).
TOXCPixel32 Pixel(Byte B, Byte G, Byte R, Byte A) {
  return {B, G, R, A};
}

}  // namespace

TEST(Colors, TablesRoundAsMulDivAndDivMirrors) {
  // The product is scaled back by 255, so 255 acts as one: 255 * 128 / 255 = 128.
  EXPECT_EQ(TOXCColors::Mul(255, 128), 128);
  EXPECT_EQ(TOXCColors::Mul(128, 255), 128);
  EXPECT_EQ(TOXCColors::Mul(1, 128), 1);  // 0.502 rounds up
  EXPECT_EQ(TOXCColors::Mul(1, 127), 0);
  EXPECT_EQ(TOXCColors::Div(100, 200), 128);  // 127.5, half away from zero
  // A byte above its alpha reads the mirrored entry instead of overflowing.
  EXPECT_EQ(TOXCColors::Div(200, 100), TOXCColors::Div(100, 200));
  EXPECT_EQ(TOXCColors::Div(255, 255), 255);
  // Compares each quotient with plain integer arithmetic. A starts at 1 because it is the divisor,
  // and C stops at A because larger values read the mirrored entry.
  for (Integer A = 1; A < 256; ++A)
    for (Integer C = 0; C <= A; ++C)
      ASSERT_EQ(TOXCColors::Div(C, A), oxMulDiv(C, 255, A)) << C << "/" << A;
  // Lightness: 100 keeps, 0 and 200 reach the edges of L -/+ min(L, 255 - L) div 2.
  EXPECT_EQ(TOXCColors::Lightness(100, 100), 100);
  // min(100, 155) div 2 = 50 is the reach on either side, giving 50 and 150. A value above 200
  // goes no further than 200 does.
  EXPECT_EQ(TOXCColors::Lightness(100, 0), 50);
  EXPECT_EQ(TOXCColors::Lightness(100, 200), 150);
  EXPECT_EQ(TOXCColors::Lightness(100, 255), 150);
  // At 255 the reach is min(255, 0) = 0, so full lightness cannot be moved.
  EXPECT_EQ(TOXCColors::Lightness(255, 0), 255);
}

TEST(Colors, SpecialColours) {
  // The two special colours map to their own constants, and the alpha passed along with them has
  // no effect.
  EXPECT_EQ(oxAlphaColorFromColor(clDefault, 128), oxAlphaColorDefault);
  EXPECT_EQ(oxAlphaColorFromColor(clNone, 255), oxAlphaColorNone);
  EXPECT_EQ(oxAlphaColorFromColor(clRed, 128), 0x80FF0000u);
  // With the alpha argument left out the colour becomes opaque. The expected value needs a palette
  // whose window colour is white.
  EXPECT_EQ(oxAlphaColorFromColor(clWindow), 0xFFFFFFFFu);  // system colours are resolved
  EXPECT_EQ(oxAlphaColorToDrawPixel(oxAlphaColorDefault), Pixel(3, 2, 1, 255));
  EXPECT_EQ(oxAlphaColorToDrawPixel(0x80102030), Pixel(0x30, 0x20, 0x10, 0x80));
  EXPECT_EQ(oxAlphaColorDrawComponent(oxAlphaColorDefault, 0), 255);
  // The index counts from the low byte, so 2 picks red.
  EXPECT_EQ(oxAlphaColorComponent(0x80102030, 2), 0x10);
  EXPECT_EQ(oxAlphaColorToColor(oxAlphaColorDefault), clDefault);
  EXPECT_EQ(oxAlphaColorToColor(oxAlphaColorNone), clNone);
  // Alpha is dropped and red and blue change places, because TColor keeps red in its low byte.
  EXPECT_EQ(oxAlphaColorToColor(0x80102030), 0x302010);
  EXPECT_EQ(oxColorToPixel(clBtnFace, 7), Pixel(0xF0, 0xF0, 0xF0, 7));
  const Byte Bgr[] = {0x30, 0x20, 0x10};
  EXPECT_EQ(oxPixelToColor(Bgr), 0x302010);
}

TEST(Colors, AlphaColorFromText) {
  // Once padded, six digits are read as RRGGBB and eight as AARRGGBB. "None1" becomes "None10":
  // the pairs "No" and "ne" read 0 and "10" reads 0x10.
  struct {
    const char16_t* Text;
    TAlphaColor Color;
  } const Cases[] = {
      {u"12345", 0xFF123450},                                    // padded on the right to 6, then opaque
      {u"123456", 0xFF123456},     {u"1234567", 0x01234567},     // a "0" in front
      {u"12345678", 0x12345678},   {u"123456789A", 0x12345678},  // characters after the eighth are ignored
      {u"zz00ff", 0xFF0000FF},                                   // a pair that is not hexadecimal reads 0
      {u"ffaabbcc", 0xFFAABBCC},   {u"", oxAlphaColorDefault},        {u"None", oxAlphaColorNone},
      {u"nONE", oxAlphaColorNone}, {u"Default", oxAlphaColorDefault}, {u"DEFAULT", oxAlphaColorDefault},
      {u"None1", 0xFF000010},  // only the whole word is None: "None10" reads as hexadecimal pairs
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(oxAlphaColorFromText(Case.Text), Case.Color) << U8(Case.Text);
}

TEST(Colors, AlphaColorTextRoundTrips) {
  // 0x00000001 shows why leading zeros must be written: shortened to "000001" it would read back
  // as opaque 0xFF000001.
  const TAlphaColor Colors[] = {oxAlphaColorNone, oxAlphaColorDefault, 0xFF000000, 0x00000001,
                                0x01000000,       0xFFFFFFFF,          0x80FF00FF, 0x7F0A0B0C};
  for (TAlphaColor Color : Colors)
    EXPECT_EQ(oxAlphaColorFromText(oxAlphaColorToText(Color)), Color) << std::hex << Color;
  EXPECT_EQ(oxAlphaColorToText(oxAlphaColorNone), u"None");
  EXPECT_EQ(oxAlphaColorToText(oxAlphaColorDefault), u"Default");
  EXPECT_EQ(oxAlphaColorToText(0x7F0A0B0C), u"7F0A0B0C");
}

TEST(Colors, ColorTextForms) {
  EXPECT_EQ(oxColorToText(clNone), u"None");
  EXPECT_EQ(oxColorToText(clDefault), u"Default");
  // Text runs red, green, blue while TColor holds red lowest, so the byte pairs appear in reverse.
  EXPECT_EQ(oxColorToText(0x0A0B0C), u"0C0B0A");
  EXPECT_EQ(oxColorToText(clBtnFace), u"0F0000");  // system colours stay unresolved

  // "#F0A" becomes "0F0A", then "0F0A00": red 0x0F, green 0x0A, blue 0. Empty or unreadable text
  // gives black here, whereas empty alpha colour text gives the default colour.
  struct {
    const char16_t* Text;
    TColor Color;
  } const Cases[] = {
      {u"clRed", clRed},     {u"Red", clRed},  // "cl" put in front
      {u"red", clRed},       {u"BtnFace", clBtnFace}, {u"None", clNone}, {u"Default", clDefault},
      {u"#F0A", 0x000A0F},  // odd count padded in front, then on the right
      {u"0C0B0A", 0x0A0B0C}, {u"ff", 0x0000FF},       {u"", clBlack},    {u"xyz", clBlack},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(oxTextToColor(Case.Text), Case.Color) << U8(Case.Text);
  // A system colour would not survive this trip: clBtnFace is written as "0F0000", which reads
  // back as the plain colour 0x00000F.
  for (TColor Color : {clNone, clDefault, TColor(0x0A0B0C), TColor(0xFFFFFF)})
    EXPECT_EQ(oxTextToColor(oxColorToText(Color)), Color);
}

TEST(Colors, AlphaBlend) {
  // Sources are premultiplied. The results follow from source * alpha / 255 plus the target times
  // what remains of the source's scaled alpha. In the half-red case 127 of 255 remains, so blue is
  // 0 + 127 and red is 128 + 127 = 255.
  struct {
    TOXCPixel32 Target, Source;
    Byte Alpha;
    TOXCPixel32 Result;
  } const Cases[] = {
      // Opaque source at full alpha replaces the target.
      {Pixel(1, 2, 3, 4), Pixel(10, 20, 30, 255), 255, Pixel(10, 20, 30, 255)},
      // Premultiplied half-red over white.
      {Pixel(255, 255, 255, 255), Pixel(0, 0, 128, 128), 255, Pixel(127, 127, 255, 255)},
      // Opaque white at alpha 128 over black.
      {Pixel(0, 0, 0, 255), Pixel(255, 255, 255, 255), 128, Pixel(128, 128, 128, 255)},
      // Alpha 0 leaves the target.
      {Pixel(9, 8, 7, 6), Pixel(255, 255, 255, 255), 0, Pixel(9, 8, 7, 6)},
      // Onto transparent: the source scaled by the alpha.
      {Pixel(0, 0, 0, 0), Pixel(100, 50, 200, 200), 128, Pixel(50, 25, 100, 100)},
  };
  for (const auto& Case : Cases) {
    // Blending writes into its first argument, so it gets a copy of the constant case.
    TOXCPixel32 Target = Case.Target;
    TOXCColors::AlphaBlend(Target, Case.Source, Case.Alpha);
    EXPECT_EQ(oxAlphaColorFromPixel(Target), oxAlphaColorFromPixel(Case.Result))
        << std::hex << oxAlphaColorFromPixel(Case.Source) << " at " << int(Case.Alpha);
  }
}

TEST(Colors, AnalyzeAlphaStopsAtFirstSemiTransparent) {
  // Values from 1 to 254 count as semi-transparent. In {254, 0} the scan ends at 254, so the
  // transparent pixel behind it is not reported, while {255, 0} is read to the end and reports
  // both.
  struct {
    std::vector<Byte> Alphas;
    bool Transparent, Semi, Opaque;
  } const Cases[] = {
      {{}, false, false, false},          {{0, 0}, true, false, false},   {{255, 0}, true, false, true},
      {{0, 128, 255}, true, true, false},  // the 255 after the first 128 is not seen
      {{1}, false, true, false},          {{254, 0}, false, true, false},
  };
  for (const auto& Case : Cases) {
    std::vector<TOXCPixel32> Pixels;
    for (Byte A : Case.Alphas)
      Pixels.push_back(Pixel(0, 0, 0, A));
    // Starting from true proves that the routine clears flags itself, even for an empty array.
    Boolean T = true, S = true, O = true;
    TOXCColors::AnalyzeAlpha(Pixels.data(), Integer(Pixels.size()), T, S, O);
    EXPECT_EQ(T, Case.Transparent);
    EXPECT_EQ(S, Case.Semi);
    EXPECT_EQ(O, Case.Opaque);
  }
}

TEST(Colors, PremultiplyRoundTripsAndDisabledLook) {
  // For the third pixel, 200 * 128 / 255 = 100.4 gives 100, and going back 100 * 255 / 128 = 199.2
  // gives 199. With alpha 0 the colour is zeroed and cannot be recovered.
  TOXCPixel32 Pixels[] = {Pixel(10, 20, 30, 255), Pixel(10, 20, 30, 0), Pixel(200, 100, 50, 128)};
  TOXCColors::Premultiply(Pixels, 3);
  EXPECT_EQ(Pixels[0], Pixel(10, 20, 30, 255));
  EXPECT_EQ(Pixels[1], Pixel(0, 0, 0, 0));
  EXPECT_EQ(Pixels[2], Pixel(100, 50, 25, 128));
  TOXCColors::Unpremultiply(Pixels, 3);
  EXPECT_EQ(Pixels[0], Pixel(10, 20, 30, 255));
  EXPECT_EQ(Pixels[1], Pixel(0, 0, 0, 0));
  EXPECT_EQ(Pixels[2], Pixel(199, 100, 50, 128));  // 8-bit precision is lost on the way

  TOXCPixel32 Disabled[] = {Pixel(0, 0, 255, 255), Pixel(255, 0, 255, 255), Pixel(5, 5, 5, 0)};
  // False keeps magenta as a mask colour, and pixels with alpha 0 are left as they are. Red turns
  // into grey 76, then 76 * 128 / 255 = 38.
  TOXCColors::MakeDisabled(Disabled, 3, false);
  EXPECT_EQ(Disabled[0], Pixel(38, 38, 38, 128));   // grey 76 at half alpha, premultiplied
  EXPECT_EQ(Disabled[1], Pixel(255, 0, 255, 255));  // mask pixel kept
  EXPECT_EQ(Disabled[2], Pixel(5, 5, 5, 0));
  // Relies on the first call having left the magenta pixel untouched. With true it is converted
  // like other colours: 105 * 128 / 255 = 52.7, so 53.
  TOXCColors::MakeDisabled(Disabled + 1, 1, true);
  EXPECT_EQ(Disabled[1], Pixel(53, 53, 53, 128));  // grey 105
}

TEST(Colors, PixelArrayRoutines) {
  TOXCPixel32 Keyed[] = {Pixel(1, 2, 3, 9), Pixel(1, 2, 4, 9), Pixel(1, 2, 3, 0)};
  // Only the colour channels are matched: the key's alpha 200 differs from both 9 and 0. Matches
  // are cleared completely, and the pixel that does not match becomes opaque.
  TOXCColors::MakeTransparent(Keyed, 3, Pixel(1, 2, 3, 200));
  EXPECT_EQ(Keyed[0], Pixel(0, 0, 0, 0));
  EXPECT_EQ(Keyed[1], Pixel(1, 2, 4, 255));
  EXPECT_EQ(Keyed[2], Pixel(0, 0, 0, 0));

  // Alpha 0 is raised to 255 only where some colour is present. An all-zero pixel stays
  // transparent, and an alpha that is already set is kept.
  TOXCPixel32 Fix[] = {Pixel(0, 0, 0, 0), Pixel(0, 1, 0, 0), Pixel(9, 9, 9, 10)};
  TOXCColors::FixAlpha(Fix, 3);
  EXPECT_EQ(Fix[0].A, 0);
  EXPECT_EQ(Fix[1].A, 255);
  EXPECT_EQ(Fix[2].A, 10);

  // 3 x 2: rows swapped, then each row reversed.
  TOXCPixel32 Grid[6];
  // Blue carries the pixel's index, so the rows start as 0 1 2 and 3 4 5.
  for (Byte I = 0; I < 6; ++I)
    Grid[I] = Pixel(I, 0, 0, 255);
  TOXCColors::FlipPixels(Grid, 3, 2, true, false);
  EXPECT_EQ(Grid[0].B, 3);
  EXPECT_EQ(Grid[5].B, 2);
  // Continues from the swapped rows 3 4 5 and 0 1 2. Reversing each one gives 5 4 3 and 2 1 0.
  TOXCColors::FlipPixels(Grid, 3, 2, false, true);
  const Byte Expected[] = {5, 4, 3, 2, 1, 0};
  for (Integer I = 0; I < 6; ++I)
    EXPECT_EQ(Grid[I].B, Expected[I]) << I;

  auto Copy = TOXCColors::ClonePixels(Grid, 3, 2);
  for (Integer I = 0; I < 6; ++I)
    EXPECT_EQ(Copy[I], Grid[I]);

  // Blue weighs little in the grey value, about 0.114 * 255 = 29, and alpha is not touched.
  TOXCPixel32 Grey = Pixel(255, 0, 0, 9);
  TOXCColors::Grayscale(Grey);
  EXPECT_EQ(Grey, Pixel(29, 29, 29, 9));
}

TEST(Colors, ByteHSLAgainstHandWorkedValues) {
  // The hue circle spans 255 steps, so green sits at 85, blue at 170, and magenta's -42 wraps to
  // 213. For (100, 50, 50), lightness is 150 / 2 = 75 and saturation is 50 * 255 / 150 = 85.
  struct {
    Byte R, G, B, H, S, L;
  } const Cases[] = {
      {255, 0, 0, 0, 255, 128},
      {0, 255, 0, 85, 255, 128},
      {0, 0, 255, 170, 255, 128},
      {100, 50, 50, 0, 85, 75},
      {255, 0, 255, 213, 255, 128},  // red tested first: -255 / 6 truncates to -42,
                                     // then wraps
      {80, 80, 80, 0, 0, 80},
  };
  for (const auto& Case : Cases) {
    Byte H, S, L;
    TOXCColors::RGBtoHSLByte(Case.R, Case.G, Case.B, H, S, L);
    EXPECT_EQ(H, Case.H) << int(Case.R) << "," << int(Case.G) << "," << int(Case.B);
    EXPECT_EQ(S, Case.S);
    EXPECT_EQ(L, Case.L);
  }
  // With saturation 0 the hue is ignored, so hue 33 still gives a grey equal to the lightness.
  struct {
    Byte H, S, L, R, G, B;
  } const Back[] = {
      {0, 255, 128, 255, 0, 0},
      {170, 255, 128, 0, 0, 255},
      {0, 85, 75, 100, 50, 50},
      {33, 0, 77, 77, 77, 77},
  };
  for (const auto& Case : Back) {
    Byte R, G, B;
    TOXCColors::HSLtoRGBByte(Case.H, Case.S, Case.L, R, G, B);
    EXPECT_EQ(R, Case.R) << int(Case.H) << "," << int(Case.S) << "," << int(Case.L);
    EXPECT_EQ(G, Case.G);
    EXPECT_EQ(B, Case.B);
  }
}

TEST(Colors, FloatHSLAndIsDark) {
  Double H, S, L;
  // Here hue is a fraction of a full turn and saturation and lightness run from 0 to 1, unlike the
  // byte versions.
  TOXCColors::RGBtoHSL(0, 0, 255, H, S, L);
  EXPECT_DOUBLE_EQ(H, 4.0 / 6);
  EXPECT_DOUBLE_EQ(S, 1);
  EXPECT_DOUBLE_EQ(L, 0.5);
  TOXCColors::RGBtoHSL(255, 0, 128, H, S, L);  // hue below 0 wraps
  EXPECT_NEAR(H, 1 - 128.0 / 255 / 6, 1e-12);
  EXPECT_EQ(TOXCColors::HSLtoColor(4.0 / 6, 1, 0.5), clBlue);
  EXPECT_EQ(TOXCColors::HSLtoColor(0, 0, 0.5), 0x808080);  // 127.5 rounds up to 128 (even)

  struct {
    TColor Color;
    bool Dark;
  } const Cases[] = {
      {clBlack, true},      {clWhite, false},  {0x727272, true},  // grey 114
      {0x737373, false},                                          // grey 115
      {clWindowText, true}, {clWindow, false},                    // system colours resolved
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TOXCColors::IsDark(Case.Color), Case.Dark) << std::hex << Case.Color;
}

TEST(Colors, ColorSchema) {
  // The two packed layouts place hue at opposite ends. In 0x3214 the low byte 0x14 is hue 20 and
  // 0x32 is 50 percent, scaled to 127.5 and rounded to 128, with 100 filled in as the third part.
  // In 0x1E8080 the top byte is hue 30 and the rest are taken as they stand.
  struct {
    Integer Value;
    TOXCColorSchema Schema;
  } const Cases[] = {
      {0, TOXCColorSchema::Default()},
      {0x32, {50, 0, 100}},      // older form: hue 50, intensity 0 percent
      {0x3214, {20, 128, 100}},  // 50 percent
      {0x1E8080, {30, 128, 128}},
  };
  for (const auto& Case : Cases)
    EXPECT_TRUE(TOXCColorSchema::Equal(TOXCColorSchema::CreateFromValue(Case.Value), Case.Schema))
        << Case.Value;
  EXPECT_EQ(TOXCColorSchema::Create(30, 128, 128).ToValue(), 0x1E8080);
  // The default schema packs to 0 and counts as unassigned, which matches 0 reading back as the
  // default above.
  EXPECT_EQ(TOXCColorSchema::Default().ToValue(), 0);
  EXPECT_FALSE(TOXCColorSchema::Default().IsAssigned());

  EXPECT_TRUE(TOXCColorSchema::CreateFromColor(oxAlphaColorNone) == TOXCColorSchema::Default());
  // Pure red has byte hue 0, yet the schema holds 1. The third part is 100 rather than the
  // colour's own lightness of 128.
  EXPECT_TRUE(TOXCColorSchema::CreateFromColor(0xFFFF0000) == TOXCColorSchema::Create(1, 255, 100));  // red
  EXPECT_TRUE(TOXCColorSchema::CreateFromColor(0xFF0000FF) == TOXCColorSchema::Create(170, 255, 100));

  const TOXCColorSchema Tint = TOXCColorSchema::Create(170, 255, 100);
  // The second pixel has saturation 2 * 255 / 162, about 3, so it falls under the grey limit. Pure
  // red keeps its saturation and lightness and takes hue 170.
  TOXCPixel32 Pixels[] = {Pixel(80, 80, 80, 255), Pixel(82, 80, 80, 255), Pixel(255, 0, 255, 255),
                          Pixel(0, 0, 255, 255)};
  TOXCColors::ApplyColorSchema(Pixels, 4, Tint);
  EXPECT_EQ(Pixels[0], Pixel(80, 80, 80, 255));   // grey
  EXPECT_EQ(Pixels[1], Pixel(82, 80, 80, 255));   // saturation 5 or less counts as grey
  EXPECT_EQ(Pixels[2], Pixel(255, 0, 255, 255));  // mask
  EXPECT_EQ(Pixels[3], Pixel(255, 0, 0, 255));    // red turned blue

  EXPECT_EQ(oxApplyColorSchemaToColor(0x80FF0000, Tint), 0x800000FFu);  // alpha kept
  // The default colour passes through a tint unchanged, and an unassigned schema leaves an
  // ordinary colour as it was.
  EXPECT_EQ(oxApplyColorSchemaToColor(oxAlphaColorDefault, Tint), oxAlphaColorDefault);
  EXPECT_EQ(oxApplyColorSchemaToColor(0x80FF0000, TOXCColorSchema::Default()), 0x80FF0000u);
  EXPECT_EQ(IOXCColorSchema::IID, TGUID::Parse("{19F1214B-9BE2-4E0A-B70C-28771671ABAF}"));
}
