/*
 * Converts colours between TColor, TAlphaColor, pixels, text and HSL, and runs bulk operations on
 * pixel arrays: blending, tinting, greying, premultiplying and flipping. InitializeColors must run
 * first, because the blending, greying, premultiplying and tinting code, and HSLtoRGBByte for
 * light colours, read its byte tables without checking that they are filled. Tinting takes a pixel
 * to byte HSL, replaces the hue, scales saturation and lightness through the tables and converts
 * back. A TColor keeps red in its low byte while a TAlphaColor keeps blue there, so conversions
 * between them swap the two.
 */
#include "graphics/OXC.Graphics.Colors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.SysUtils.h"

TOXCColors::TTable TOXCColors::FMul;
TOXCColors::TTable TOXCColors::FDiv;
TOXCColors::TTable TOXCColors::FLightness;

namespace {

constexpr Byte ClampByte(Integer Value) noexcept {
  return static_cast<Byte>(std::clamp(Value, 0, 255));
}

// Nothing is masked here, so each argument must already be within 0..255 or it would spill into
// the neighbouring channel.
constexpr TColor RGBToColor(Integer R, Integer G, Integer B) noexcept {
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}

Integer HexValue(char16_t C) noexcept {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

// The byte of the two characters at Index; a pair that is not hexadecimal reads 0.
Byte HexPair(const UnicodeString& Text, size_t Index) noexcept {
  // Index + 1 is read unchecked; the callers first pad the text to the six or eight digits they
  // read.
  Integer High = HexValue(Text[Index]);
  Integer Low = HexValue(Text[Index + 1]);
  if (High < 0 || Low < 0) return 0;
  return static_cast<Byte>(High * 16 + Low);
}

}  // namespace

void InitializeColors() {
  for (Integer I = 0; I < 256; ++I)
    for (Integer J = 0; J < 256; ++J) {
      TOXCColors::FMul[I][J] = static_cast<Byte>(oxMulDiv(I, J, 255));
      // Both halves from the I <= J side: a byte above its alpha reads the mirrored entry. [0][0]
      // (MulDiv's -1) is never read.
      TOXCColors::FDiv[I][J] = static_cast<Byte>(oxMulDiv(std::min(I, J), 255, std::max(I, J)));
      // Lightness moves by at most Spread, half the distance to the nearer end, so it never leaves
      // 0..255. For I = 100 Spread is 50: J = 0 gives 50, J = 100 leaves 100 and J = 200 gives
      // 150. A larger J is held at 150 by the clamp.
      Integer Spread = std::min(I, 255 - I) / 2;
      TOXCColors::FLightness[I][J] =
          static_cast<Byte>(std::clamp(oxMulDiv(Spread, J, 100) + I - Spread, I - Spread, I + Spread));
    }
}

// ---------------------------------------------------------------------------------------------
// Single colours

TAlphaColor oxAlphaColorFromColor(TColor Color, Byte Alpha) {
  // The two special values are matched before ColorToRGB, since they stand for no real colour and
  // must map to their TAlphaColor counterparts.
  if (Color == clDefault) return oxAlphaColorDefault;
  if (Color == clNone) return oxAlphaColorNone;
  Cardinal Rgb = static_cast<Cardinal>(ColorToRGB(Color));
  return oxAlphaColorFromARGB(Alpha, Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

TOXCPixel32 oxAlphaColorToDrawPixel(TAlphaColor Color) noexcept {
  if (Color == oxAlphaColorDefault) return {3, 2, 1, 255};
  return oxAlphaColorToPixel(Color);
}

// The index wraps modulo four: 0 is blue, 1 green, 2 red, 3 alpha, and 4 is blue again.
Byte oxAlphaColorComponent(TAlphaColor Color, Integer Index) noexcept {
  return static_cast<Byte>(Color >> (8 * (Index & 3)));
}

Byte oxAlphaColorDrawComponent(TAlphaColor Color, Integer Index) noexcept {
  if (Color == oxAlphaColorDefault) return 255;
  return oxAlphaColorComponent(Color, Index);
}

// Alpha is dropped and red and blue trade places: $80112233 becomes the TColor $332211.
TColor oxAlphaColorToColor(TAlphaColor Color) noexcept {
  if (Color == oxAlphaColorDefault) return clDefault;
  if (Color == oxAlphaColorNone) return clNone;
  return RGBToColor((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF);
}

TColor oxFontColorOrDefault(const TFont* Font, TColor Fallback) {
  return oxColorOrDefault(Font->Color(), Fallback);
}

TOXCPixel32 oxColorToPixel(TColor Color, Byte Alpha) {
  Cardinal Rgb = static_cast<Cardinal>(ColorToRGB(Color));
  return {static_cast<Byte>(Rgb >> 16), static_cast<Byte>(Rgb >> 8), static_cast<Byte>(Rgb), Alpha};
}

// Reads blue, green and red in that order and never touches a fourth byte.
TColor oxPixelToColor(const Byte* Pixel) noexcept {
  return RGBToColor(Pixel[2], Pixel[1], Pixel[0]);
}

TAlphaColor oxApplyColorSchemaToColor(TAlphaColor Color, const TOXCColorSchema& Schema) noexcept {
  TOXCColors::ApplyColorSchema(Color, Schema);
  return Color;
}

UnicodeString oxAlphaColorToText(TAlphaColor Color) {
  if (Color == oxAlphaColorNone) return u"None";
  if (Color == oxAlphaColorDefault) return u"Default";
  return UpperCase(IntToHex(Color, 8));
}

TAlphaColor oxAlphaColorFromText(const UnicodeString& Text) {
  // The words that oxAlphaColorToText writes read back, or None and Default would turn into
  // opaque black and $0DEF0000 on their way through an editor.
  if (Text.empty() || SameText(Text, u"Default")) return oxAlphaColorDefault;
  if (SameText(Text, u"None")) return oxAlphaColorNone;
  UnicodeString Digits = Text;
  // Short text is padded on the right, then given an opaque alpha: "12" becomes "120000" and then
  // "FF120000". Seven digits are taken as an alpha that lost its leading zero, and digits after
  // the eighth are ignored.
  if (Digits.size() < 6) Digits.resize(6, u'0');
  if (Digits.size() == 6)
    Digits.insert(0, u"FF");
  else if (Digits.size() == 7)
    Digits.insert(0, u"0");
  return oxAlphaColorFromARGB(HexPair(Digits, 0), HexPair(Digits, 2), HexPair(Digits, 4), HexPair(Digits, 6));
}

// Writes red first, the order oxTextToColor reads, so the low byte of the TColor is printed first.
UnicodeString oxColorToText(TColor Color) {
  if (Color == clNone) return u"None";
  if (Color == clDefault) return u"Default";
  return UpperCase(IntToHex(Color & 0xFF, 2) + IntToHex((Color >> 8) & 0xFF, 2) +
                   IntToHex((Color >> 16) & 0xFF, 2));
}

TColor oxTextToColor(const UnicodeString& Text) {
  Integer Named = 0;
  // The second lookup lets a bare name such as Red match clRed.
  if (IdentToColor(Text, Named) || IdentToColor(u"cl" + Text, Named)) return Named;
  // Characters that are not hexadecimal are dropped, so "#12 34 56" reads as 123456. An odd count
  // gets a leading zero before the padding on the right: "12345" becomes "012345", while "FF"
  // becomes "FF0000", pure red.
  UnicodeString Digits;
  for (char16_t C : LowerCase(Text))
    if (HexValue(C) >= 0) Digits += C;
  if (Digits.size() % 2 != 0) Digits.insert(0, u"0");
  if (Digits.size() < 6) Digits.resize(6, u'0');
  return RGBToColor(HexPair(Digits, 0), HexPair(Digits, 2), HexPair(Digits, 4));
}

// ---------------------------------------------------------------------------------------------
// Colour schema

TOXCColorSchema TOXCColorSchema::Create(Byte AHue, Byte AIntensity, Byte ALightness) noexcept {
  return {AHue, AIntensity, ALightness};
}

// Lightness is rescaled from 0..255 to 0..200, because 100 is the setting at which FLightness
// changes nothing. A colour of lightness 51 thus gives 40, which darkens what it is applied to.
TOXCColorSchema TOXCColorSchema::CreateFromColor(TAlphaColor Color) noexcept {
  if (!oxAlphaColorIsValid(Color)) return Default();
  Byte H, S, L;
  TOXCColors::RGBtoHSLByte((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF, H, S, L);
  // Hue 0 would mean unassigned, so a red accent keeps the smallest assigned hue.
  return {H <= 1 ? Byte(1) : H, S, static_cast<Byte>(oxMulDiv(200, L, 255))};
}

// Accepts two layouts, told apart by size. Below $10000 the low byte is the hue and the next the
// intensity: $1496 gives hue 150, 20 percent as intensity 51, and lightness 100. Larger values
// hold hue, intensity and lightness from the high byte down.
TOXCColorSchema TOXCColorSchema::CreateFromValue(Integer Value) noexcept {
  Cardinal V = static_cast<Cardinal>(Value);
  if (V == 0) return Default();
  // The older form keeps the intensity in percent; a percentage above 100 saturates.
  if (V < 0x10000) return {static_cast<Byte>(V & 0xFF), ClampByte(oxMulDiv(255, V >> 8, 100)), 100};
  return {static_cast<Byte>((V >> 16) & 0xFF), static_cast<Byte>((V >> 8) & 0xFF),
          static_cast<Byte>(V & 0xFF)};
}

// An assigned hue is at least 1, so the result is at least $10000 and CreateFromValue cannot
// mistake it for the older form.
Integer TOXCColorSchema::ToValue() const noexcept {
  if (!IsAssigned()) return 0;
  return (Integer(Hue) << 16) | (Integer(Intensity) << 8) | Lightness;
}

// ---------------------------------------------------------------------------------------------
// Pixels

Boolean TOXCColors::IsDark(TColor Color) {
  Double H, S, L;
  ColorToHSL(Color, H, S, L);
  return L < 0.45;
}

// The weights 76, 150 and 29 add up to 255, so white stays 255 and the sum always fits a byte.
// Alpha is left alone.
void TOXCColors::Grayscale(TOXCPixel32& Pixel) noexcept {
  Byte Grey = static_cast<Byte>(FMul[Pixel.R][76] + FMul[Pixel.G][150] + FMul[Pixel.B][29]);
  Pixel.B = Pixel.G = Pixel.R = Grey;
}

// Source must be premultiplied: its channels are scaled by Alpha but not by their own alpha. With
// Alpha 255, a source red of 100 at alpha 128 over a target red of 255 leaves Rest = 127 and gives
// 127 + 100 = 227. The clamp catches sources whose channels exceed their alpha, which could
// otherwise wrap round.
void TOXCColors::AlphaBlend(TOXCPixel32& Target, TOXCPixel32 Source, Byte Alpha) noexcept {
  if (Alpha == 255 && Source.A == 255) {
    Target = Source;
    return;
  }
  Byte Rest = static_cast<Byte>(255 - FMul[Source.A][Alpha]);
  auto Blend = [Rest, Alpha](Byte T, Byte S) { return ClampByte(FMul[T][Rest] + FMul[S][Alpha]); };
  Target.R = Blend(Target.R, Source.R);
  Target.G = Blend(Target.G, Source.G);
  Target.B = Blend(Target.B, Source.B);
  Target.A = Blend(Target.A, Source.A);
}

// The scan stops at the first partly transparent pixel, so once HasSemiTransparent is set the
// other two flags cover only the pixels before it. Alphas 128, 0, 255 set that flag alone. An
// empty array leaves all three false.
void TOXCColors::AnalyzeAlpha(const TOXCPixel32* Pixels, Integer Count, Boolean& HasTransparent,
                              Boolean& HasSemiTransparent, Boolean& HasOpaque) noexcept {
  HasTransparent = HasSemiTransparent = HasOpaque = false;
  for (Integer I = 0; I < Count; ++I) {
    Byte A = Pixels[I].A;
    if (A == 0)
      HasTransparent = true;
    else if (A == 255)
      HasOpaque = true;
    else {
      HasSemiTransparent = true;
      return;
    }
  }
}

void TOXCColors::ApplyColorSchema(TOXCPixel32* Pixels, Integer Count,
                                  const TOXCColorSchema& Schema) noexcept {
  if (!Schema.IsAssigned()) return;
  for (Integer I = 0; I < Count; ++I) {
    TOXCPixel32& P = Pixels[I];
    if (IsMask(P)) continue;
    Byte H, S, L;
    RGBtoHSLByte(P.R, P.G, P.B, H, S, L);
    if (S <= 5) continue;  // greys keep their neutral look
    // Intensity 255 and lightness 100 keep the pixel's own saturation and lightness, so only the
    // hue changes. Intensity 51 cuts a saturation of 100 to 20. Alpha is not touched.
    HSLtoRGBByte(Schema.Hue, FMul[S][Schema.Intensity], FLightness[L][Schema.Lightness], P.R, P.G, P.B);
  }
}

void TOXCColors::ApplyColorSchema(TAlphaColor& Color, const TOXCColorSchema& Schema) noexcept {
  if (!oxAlphaColorIsValid(Color) || !Schema.IsAssigned()) return;
  TOXCPixel32 Pixel = oxAlphaColorToPixel(Color);
  ApplyColorSchema(&Pixel, 1, Schema);
  Color = oxAlphaColorFromPixel(Pixel);
}

// Must run once per buffer, as a second pass scales again: 200 at alpha 51 becomes 40, then 8.
// Pixels with alpha 0 are cleared, so their colour cannot be recovered.
void TOXCColors::Premultiply(TOXCPixel32* Pixels, Integer Count) noexcept {
  for (Integer I = 0; I < Count; ++I) {
    TOXCPixel32& P = Pixels[I];
    if (P.A == 255) continue;
    if (P.A == 0) {
      P = {};
      continue;
    }
    P.B = FMul[P.B][P.A];
    P.G = FMul[P.G][P.A];
    P.R = FMul[P.R][P.A];
  }
}

void TOXCColors::Unpremultiply(TOXCPixel32& P) noexcept {
  // With alpha 0 there is no colour to restore, and leaving here also keeps FDiv[0][0] unread.
  // Otherwise 40 at alpha 51 returns to 200.
  if (P.A == 0 || P.A == 255) return;
  P.B = FDiv[P.B][P.A];
  P.G = FDiv[P.G][P.A];
  P.R = FDiv[P.R][P.A];
}

void TOXCColors::Unpremultiply(TOXCPixel32* Pixels, Integer Count) noexcept {
  for (Integer I = 0; I < Count; ++I)
    Unpremultiply(Pixels[I]);
}

// Takes premultiplied pixels and leaves them premultiplied, grey and at about half their alpha.
// Opaque white ends with 128 in all four bytes.
void TOXCColors::MakeDisabled(TOXCPixel32* Pixels, Integer Count, Boolean IncludeMask) noexcept {
  for (Integer I = 0; I < Count; ++I) {
    TOXCPixel32& P = Pixels[I];
    if (P.A == 0 || (!IncludeMask && IsMask(P))) continue;
    // This needs the old alpha, so it comes before P.A is replaced; the grey is then computed from
    // full-strength colour and multiplied by the new alpha.
    Unpremultiply(P);
    Byte Alpha = FMul[P.A][128];
    Byte Grey = static_cast<Byte>(FMul[P.R][76] + FMul[P.G][150] + FMul[P.B][29]);
    P.B = P.G = P.R = FMul[Grey][Alpha];
    P.A = Alpha;
  }
}

void TOXCColors::MakeOpaque(TOXCPixel32* Pixels, Integer Count) noexcept {
  for (Integer I = 0; I < Count; ++I)
    Pixels[I].A = 255;
}

void TOXCColors::FixAlpha(TOXCPixel32* Pixels, Integer Count) noexcept {
  for (Integer I = 0; I < Count; ++I) {
    TOXCPixel32& P = Pixels[I];
    // Black with alpha 0 cannot be told from an empty pixel, so it stays transparent.
    if (P.A == 0 && (P.B | P.G | P.R) != 0) P.A = 255;
  }
}

// The comparison ignores alpha on both sides. Pixels that do not match become fully opaque, so any
// partial alpha in the buffer is lost.
void TOXCColors::MakeTransparent(TOXCPixel32* Pixels, Integer Count, TOXCPixel32 Color) noexcept {
  Cardinal Key = oxAlphaColorFromPixel(Color) & 0xFFFFFF;
  for (Integer I = 0; I < Count; ++I) {
    TOXCPixel32& P = Pixels[I];
    if ((oxAlphaColorFromPixel(P) & 0xFFFFFF) == Key)
      P = {};
    else
      P.A = 255;
  }
}

// Expects rows packed without padding. Setting both flags turns the image by 180 degrees.
void TOXCColors::FlipPixels(TOXCPixel32* Pixels, Integer Width, Integer Height, Boolean Vertical,
                            Boolean Horizontal) {
  if (Width <= 0 || Height <= 0) return;
  size_t RowSize = static_cast<size_t>(Width);
  if (Vertical) {
    std::vector<TOXCPixel32> Row(RowSize);
    // The loop ends when the indices meet, so an odd middle row stays put and the two rows being
    // copied never overlap, as memcpy requires.
    for (Integer Top = 0, Bottom = Height - 1; Top < Bottom; ++Top, --Bottom) {
      TOXCPixel32* Upper = Pixels + Top * RowSize;
      TOXCPixel32* Lower = Pixels + Bottom * RowSize;
      std::memcpy(Row.data(), Upper, RowSize * sizeof(TOXCPixel32));
      std::memcpy(Upper, Lower, RowSize * sizeof(TOXCPixel32));
      std::memcpy(Lower, Row.data(), RowSize * sizeof(TOXCPixel32));
    }
  }
  if (Horizontal)
    for (Integer Y = 0; Y < Height; ++Y)
      std::reverse(Pixels + Y * RowSize, Pixels + (Y + 1) * RowSize);
}

std::unique_ptr<TOXCPixel32[]> TOXCColors::ClonePixels(const TOXCPixel32* Pixels, Integer Width,
                                                       Integer Height) {
  // Each side is widened before multiplying, so a large image does not overflow Integer. An empty
  // size yields a zero-length array, and Pixels is not read.
  size_t Count = Width > 0 && Height > 0 ? size_t(Width) * size_t(Height) : 0;
  auto Copy = std::make_unique_for_overwrite<TOXCPixel32[]>(Count);
  if (Count > 0) std::memcpy(Copy.get(), Pixels, Count * sizeof(TOXCPixel32));
  return Copy;
}

// ---------------------------------------------------------------------------------------------
// HSL

void TOXCColors::RGBtoHSL(Byte R, Byte G, Byte B, Double& H, Double& S, Double& L) noexcept {
  Integer Max = std::max({R, G, B});
  Integer Min = std::min({R, G, B});
  L = (Max + Min) / 510.0;
  if (Max == Min) {
    H = S = 0;
    return;
  }
  Double Delta = Max - Min;
  S = L < 0.5 ? Delta / (Max + Min) : Delta / (510 - Max - Min);
  Double Hue;
  if (Max == R)
    Hue = (G - B) / Delta;
  else if (Max == G)
    Hue = 2 + (B - R) / Delta;
  else
    Hue = 4 + (R - G) / Delta;
  H = Hue / 6;
  if (H < 0) H += 1;
}

void TOXCColors::HSLtoRGB(Double H, Double S, Double L, Byte& R, Byte& G, Byte& B) noexcept {
  // Halves round to even, as the default rounding mode does.
  auto ToByte = [](Double Value) { return ClampByte(static_cast<Integer>(std::nearbyint(255 * Value))); };
  if (S == 0) {
    R = G = B = ToByte(L);
    return;
  }
  // M2 is the level of the strongest channel and M1 of the weakest. Pure red (0, 1, 0.5) gives 1
  // and 0.
  Double M2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
  Double M1 = 2 * L - M2;
  auto Channel = [M1, M2](Double Hue) {
    // Subtracting the floor wraps the hue into one turn, so the callers can pass H plus or minus a
    // third. T then counts sixths: rising, two at the top, falling, two at the bottom.
    Double T = 6 * (Hue - std::floor(Hue));
    if (T < 1) return M1 + (M2 - M1) * T;
    if (T < 3) return M2;
    if (T < 4) return M1 + (M2 - M1) * (4 - T);
    return M1;
  };
  R = ToByte(Channel(H + 1.0 / 3));
  G = ToByte(Channel(H));
  B = ToByte(Channel(H - 1.0 / 3));
}

void TOXCColors::ColorToHSL(TColor Color, Double& H, Double& S, Double& L) {
  Cardinal Rgb = static_cast<Cardinal>(ColorToRGB(Color));
  RGBtoHSL(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF, H, S, L);
}

TColor TOXCColors::HSLtoColor(Double H, Double S, Double L) noexcept {
  Byte R, G, B;
  HSLtoRGB(H, S, L, R, G, B);
  return RGBToColor(R, G, B);
}

void TOXCColors::RGBtoHSLByte(Byte R, Byte G, Byte B, Byte& H, Byte& S, Byte& L) noexcept {
  Integer Max = std::max({R, G, B});
  Integer Min = std::min({R, G, B});
  Integer Lightness = oxMulDiv(255, Max + Min, 510);
  L = static_cast<Byte>(Lightness);
  if (Max == Min) {
    H = S = 0;
    return;
  }
  // Max is above Min from here on, so neither saturation divisor nor Delta can be zero.
  Integer Delta = Max - Min;
  S = ClampByte(Lightness < 128 ? oxMulDiv(255, Delta, Max + Min) : oxMulDiv(255, Delta, 510 - Max - Min));
  Integer Hue;
  if (Max == R)
    Hue = oxMulDiv(255, G - B, Delta);
  else if (Max == G)
    Hue = oxMulDiv(255, B - R, Delta) + 510;
  else
    Hue = oxMulDiv(255, R - G, Delta) + 1020;
  // Each sixth of the circle spans 255 before this division, so green (510) lands on 85 and blue
  // (1020) on 170. Magenta gives -255, then -42, and wraps to 213.
  Hue /= 6;
  if (Hue < 0) Hue += 255;
  H = static_cast<Byte>(Hue);
}

void TOXCColors::HSLtoRGBByte(Byte H, Byte S, Byte L, Byte& R, Byte& G, Byte& B) noexcept {
  if (S == 0) {
    R = G = B = L;
    return;
  }
  // The light branch reads FMul, so the tables must be filled even for a single conversion.
  Integer M2 = L > 128 ? L + S - FMul[L][S] : (S + 255) * L / 255;
  Integer M1 = 2 * L - M2;
  auto Channel = [M1, M2](Integer Hue) {
    // The circle is 255 steps long, which makes the 85 added or subtracted below exactly a third
    // of it.
    if (Hue < 0) Hue += 255;
    if (Hue >= 256) Hue -= 255;
    Integer Value;
    if (Hue < 42)
      Value = M1 + (M2 - M1) * Hue / 42;
    else if (Hue < 127)
      Value = M2;
    else if (Hue < 170)
      Value = M1 + (M2 - M1) * (1020 - 6 * Hue) / 255;
    else
      Value = M1;
    // The clamp is needed for ordinary input: S = 255 with L = 128 makes M2 = 510 * 128 / 255 =
    // 256, one more than a byte holds.
    return ClampByte(Value);
  };
  R = Channel(H + 85);
  G = Channel(H);
  B = Channel(H - 85);
}

// These bytes use a 0..255 scale for all three parts, so they cannot be mixed with the 0..1 values
// of ColorToHSL.
void TOXCColors::ColorToHSLByte(TColor Color, Byte& H, Byte& S, Byte& L) {
  Cardinal Rgb = static_cast<Cardinal>(ColorToRGB(Color));
  RGBtoHSLByte(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF, H, S, L);
}

// Hue 85, saturation 255 and lightness 128 give pure green, $00FF00.
TColor TOXCColors::HSLtoColorByte(Byte H, Byte S, Byte L) noexcept {
  Byte R, G, B;
  HSLtoRGBByte(H, S, L, R, G, B);
  return RGBToColor(R, G, B);
}
