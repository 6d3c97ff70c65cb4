// Colour forms and colour math. Three forms meet wherever something paints: the platform's TColor
// ($00BBGGRR, with system colours and the clNone/clDefault values), the 32-bit TAlphaColor
// ($AARRGGBB, with the reserved None and Default), and raw B, G, R, A pixels of DIBs and images,
// which hold premultiplied bytes unless said otherwise. 8-bit arithmetic goes through 256 x 256
// multiply and divide tables, built once by InitializeColors and read-only afterwards, so that
// every module rounds as the platform's MulDiv does (halves away from zero).
#pragma once

#include <bit>
#include <memory>
#include <vector>

#include "platform/rtl/System.h"
#include "platform/vcl/Vcl.Graphics.h"

using TAlphaColor = Cardinal;

// No colour: nothing is drawn.
inline constexpr TAlphaColor oxAlphaColorNone = 0;
// Use the default colour. Drawn as an opaque near-black (see oxAlphaColorToDrawPixel).
inline constexpr TAlphaColor oxAlphaColorDefault = 0x00010203;
// Pixels and colours whose low 24 bits are magenta are left alone by several operations.
inline constexpr Cardinal oxMaskColor = 0xFF00FF;

// One pixel in memory order; on the little-endian machine its 32 bits are the TAlphaColor's.
struct TOXCPixel32 {
  Byte B = 0;
  Byte G = 0;
  Byte R = 0;
  Byte A = 0;
  friend constexpr bool operator==(const TOXCPixel32&, const TOXCPixel32&) = default;
};
static_assert(sizeof(TOXCPixel32) == 4);
using POXCPixel32 = TOXCPixel32*;
using TOXCPixel32DynArray = std::vector<TOXCPixel32>;

// The accent tint that pixels follow when the application's colour schema changes. Hue 0 is
// unassigned (the schema does nothing); Intensity scales the saturation (255 keeps it); Lightness
// 0..200 moves the lightness down or up (100 keeps it).
struct TOXCColorSchema {
  Byte Hue = 0;
  Byte Intensity = 255;
  Byte Lightness = 100;

  static TOXCColorSchema Create(Byte AHue, Byte AIntensity, Byte ALightness) noexcept;
  static TOXCColorSchema Default() noexcept { return {}; }
  // The tint of an accent colour; an invalid colour gives the default schema.
  static TOXCColorSchema CreateFromColor(TAlphaColor Color) noexcept;
  // The settings value: Hue shl 16 or Intensity shl 8 or Lightness, 0 for unassigned. Values
  // below $10000 are the older form (hue, then intensity in percent; lightness 100).
  static TOXCColorSchema CreateFromValue(Integer Value) noexcept;
  Integer ToValue() const noexcept;
  Boolean IsAssigned() const noexcept { return Hue > 0; }
  static Boolean Equal(const TOXCColorSchema& A, const TOXCColorSchema& B) noexcept {
    return A.Hue == B.Hue && A.Intensity == B.Intensity && A.Lightness == B.Lightness;
  }
  static Boolean NotEqual(const TOXCColorSchema& A, const TOXCColorSchema& B) noexcept {
    return !Equal(A, B);
  }
  friend bool operator==(const TOXCColorSchema& A, const TOXCColorSchema& B) noexcept { return Equal(A, B); }
};

// Objects whose pixels follow the colour schema (bitmaps, skin images).
class IOXCColorSchema : public virtual IInterface {
  OXC_INTERFACE("{19F1214B-9BE2-4E0A-B70C-28771671ABAF}")
 public:
  virtual void ApplyColorSchema(const TOXCColorSchema& Schema) = 0;

 protected:
  ~IOXCColorSchema() = default;
};

// Fills the tables; the graphics start-up runs it before anything else computes with colours.
void InitializeColors();

// ---------------------------------------------------------------------------------------------
// Single colours

constexpr TAlphaColor oxAlphaColorFromARGB(Byte A, Byte R, Byte G, Byte B) noexcept {
  return (Cardinal(A) << 24) | (Cardinal(R) << 16) | (Cardinal(G) << 8) | B;
}
// clDefault gives Default and clNone gives None whatever the alpha; system colours are resolved.
TAlphaColor oxAlphaColorFromColor(TColor Color, Byte Alpha = 255);
constexpr TAlphaColor oxAlphaColorFromPixel(TOXCPixel32 Pixel) noexcept {
  return std::bit_cast<TAlphaColor>(Pixel);
}
constexpr TOXCPixel32 oxAlphaColorToPixel(TAlphaColor Color) noexcept {
  return std::bit_cast<TOXCPixel32>(Color);
}
// The pixel a colour draws with: Default draws as B 3, G 2, R 1 at alpha 255.
TOXCPixel32 oxAlphaColorToDrawPixel(TAlphaColor Color) noexcept;
// Byte Index of the colour: 0 blue, 1 green, 2 red, 3 alpha.
Byte oxAlphaColorComponent(TAlphaColor Color, Integer Index) noexcept;
// As oxAlphaColorComponent, except that every byte of Default answers 255.
Byte oxAlphaColorDrawComponent(TAlphaColor Color, Integer Index) noexcept;
// clDefault for Default, clNone for None, else $00BBGGRR with the alpha dropped.
TColor oxAlphaColorToColor(TAlphaColor Color) noexcept;
constexpr Boolean oxAlphaColorIsDefault(TAlphaColor Color) noexcept {
  return Color == oxAlphaColorDefault;
}
constexpr Boolean oxAlphaColorIsValid(TAlphaColor Color) noexcept {
  return Color != oxAlphaColorNone && Color != oxAlphaColorDefault;
}
constexpr TAlphaColor oxAlphaColorOrDefault(TAlphaColor Color, TAlphaColor Fallback) noexcept {
  return Color == oxAlphaColorDefault ? Fallback : Color;
}
constexpr TColor oxColorOrDefault(TColor Color, TColor Fallback) noexcept {
  return Color == clDefault ? Fallback : Color;
}
TColor oxFontColorOrDefault(const TFont* Font, TColor Fallback);
// The resolved RGB of Color with Alpha (the bytes are not premultiplied).
TOXCPixel32 oxColorToPixel(TColor Color, Byte Alpha = 255);
// Three bytes B, G, R at Pixel as a TColor.
TColor oxPixelToColor(const Byte* Pixel) noexcept;
TAlphaColor oxApplyColorSchemaToColor(TAlphaColor Color, const TOXCColorSchema& Schema) noexcept;

// "None", "Default", or eight upper-case hexadecimal digits A, R, G, B.
UnicodeString oxAlphaColorToText(TAlphaColor Color);
// The words None and Default (the whole text, ASCII case ignored) and the empty text (Default);
// otherwise hexadecimal: shorter than 6 is padded with "0" on the right, 6 digits get an opaque
// "FF" in front, 7 get a "0". A pair that is not hexadecimal reads 0; characters after the
// eighth are ignored.
TAlphaColor oxAlphaColorFromText(const UnicodeString& Text);
// "None", "Default", or six upper-case hexadecimal digits R, G, B (system colours unresolved).
UnicodeString oxColorToText(TColor Color);
// A colour name ("clRed", or "Red" with "cl" put in front), else the hexadecimal digits of the
// text as R, G, B (an odd count gets a "0" in front, short ones are padded on the right).
TColor oxTextToColor(const UnicodeString& Text);

// ---------------------------------------------------------------------------------------------
// Colour math: class-level routines only.
class TOXCColors {
 public:
  TOXCColors() = delete;

  // Mul[I][J] = I * J / 255, rounded as MulDiv rounds.
  static Byte Mul(Byte I, Byte J) noexcept { return FMul[I][J]; }
  // Div[C][A] = C * 255 / A for C <= A (the unpremultiplied byte). A colour byte above its alpha
  // reads the mirrored entry A * 255 / C: callers rely on that, it is never an overflow.
  static Byte Div(Byte I, Byte J) noexcept { return FDiv[I][J]; }
  // Lightness[L][F]: L moved by factor F (100 keeps it) within L -/+ min(L, 255 - L) div 2.
  static Byte Lightness(Byte L, Byte Factor) noexcept { return FLightness[L][Factor]; }

  // True when the float HSL lightness of the resolved colour is below 0.45.
  static Boolean IsDark(TColor Color);
  static Boolean IsMask(TOXCPixel32 Pixel) noexcept {
    return (oxAlphaColorFromPixel(Pixel) & 0xFFFFFF) == oxMaskColor;
  }
  static void Grayscale(TOXCPixel32& Pixel) noexcept;
  // Premultiplied source-over of Source onto Target with the constant alpha. Sums that would
  // pass 255 (a source that is not premultiplied) saturate.
  static void AlphaBlend(TOXCPixel32& Target, TOXCPixel32 Source, Byte Alpha) noexcept;
  // Alpha 0 sets HasTransparent, 255 HasOpaque; the first alpha in 1..254 sets
  // HasSemiTransparent and ends the scan, so the other two flags may stay unset after it.
  static void AnalyzeAlpha(const TOXCPixel32* Pixels, Integer Count, Boolean& HasTransparent,
                           Boolean& HasSemiTransparent, Boolean& HasOpaque) noexcept;
  // Tints the bytes as they stand (premultiplied pixels are not unpremultiplied first); greys
  // and mask pixels stay.
  static void ApplyColorSchema(TOXCPixel32* Pixels, Integer Count, const TOXCColorSchema& Schema) noexcept;
  static void ApplyColorSchema(TAlphaColor& Color, const TOXCColorSchema& Schema) noexcept;
  static void Premultiply(TOXCPixel32* Pixels, Integer Count) noexcept;
  static void Unpremultiply(TOXCPixel32* Pixels, Integer Count) noexcept;
  static void Unpremultiply(TOXCPixel32& Pixel) noexcept;
  // The grey, half-transparent look of disabled images; IncludeMask False leaves mask pixels.
  static void MakeDisabled(TOXCPixel32* Pixels, Integer Count, Boolean IncludeMask) noexcept;
  static void MakeOpaque(TOXCPixel32* Pixels, Integer Count) noexcept;
  // Pixels with colour but alpha 0 (drawn by alpha-unaware code) become opaque.
  static void FixAlpha(TOXCPixel32* Pixels, Integer Count) noexcept;
  // Pixels of Color's RGB become 0; all others become opaque.
  static void MakeTransparent(TOXCPixel32* Pixels, Integer Count, TOXCPixel32 Color) noexcept;
  // Rows swapped top with bottom, then each row reversed, as asked.
  static void FlipPixels(TOXCPixel32* Pixels, Integer Width, Integer Height, Boolean Vertical,
                         Boolean Horizontal);
  // A copy of Width * Height pixels that the caller owns; the source stays with its owner.
  static std::unique_ptr<TOXCPixel32[]> ClonePixels(const TOXCPixel32* Pixels, Integer Width, Integer Height);

  // HSL as floats 0..1 over bytes.
  static void RGBtoHSL(Byte R, Byte G, Byte B, Double& H, Double& S, Double& L) noexcept;
  static void HSLtoRGB(Double H, Double S, Double L, Byte& R, Byte& G, Byte& B) noexcept;
  static void ColorToHSL(TColor Color, Double& H, Double& S, Double& L);
  static TColor HSLtoColor(Double H, Double S, Double L) noexcept;
  // HSL as bytes 0..255, through MulDiv; the hue wraps with a period of 255.
  static void RGBtoHSLByte(Byte R, Byte G, Byte B, Byte& H, Byte& S, Byte& L) noexcept;
  static void HSLtoRGBByte(Byte H, Byte S, Byte L, Byte& R, Byte& G, Byte& B) noexcept;
  static void ColorToHSLByte(TColor Color, Byte& H, Byte& S, Byte& L);
  static TColor HSLtoColorByte(Byte H, Byte S, Byte L) noexcept;

 private:
  friend void InitializeColors();
  using TTable = Byte[256][256];
  static TTable FMul;
  static TTable FDiv;
  static TTable FLightness;
};
