// Texts come from skins and language files: the cairo back end's MeasureText and DrawText must take
// any UTF-16 (lone surrogates, noncharacters, zeros, long runs without a break, CR and LF in any
// mix), any font of the set below, any rectangle (empty, turned inside out, at the edges of the
// integers) and origin, every alignment, with and without word wrap, on the tests' font
// configuration, without crashing, hanging or reading outside the glyph and cluster arrays. And:
// - the layout's lines follow one another through the glyphs, never reach past them, and have
//   widths of 0 or more; every glyph position is finite;
// - measuring keeps the rectangle's left and top and never answers a right or bottom before
//   them; an empty text leaves the rectangle as it was;
// - nothing is drawn for an empty rectangle, an empty text or an invalid colour;
// - the context is never left in an error state, which would end a paint session's drawing.
//
// The input: byte 0 picks the font (bits 0-2 the height, 3 bold, 4 italic, 5 underline, 6
// strike-out, 7 the family: DejaVu Sans Mono, or by bits 0-1 "default", the empty name or DejaVu
// Serif); byte 1 the options
// (bits 0-1 horizontal, 2-3 vertical alignment, 4 word wrap, 5 an invalid colour, 6-7 the
// coordinates' scale: 0 and 1 small, 2 16-bit, 3 32-bit); bytes 2-17 the rectangle's left, top,
// right and bottom and bytes 18-21 the origin's x and y (16-bit), little-endian; the rest the
// text, two bytes a unit, little-endian.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Cairo.Fonts.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

constexpr Integer Width = 64, Height = 48;
constexpr size_t Header = 22;
constexpr size_t MaxUnits = 4096;

// Heights from the smallest character to a large cell, 0 for the default, and one beyond the
// largest face.
constexpr Integer Heights[] = {-12, 1, -1, 0, 17, -7, 90, -70000};
constexpr const char16_t* Families[] = {u"DejaVu Sans Mono", u"default", u"", u"DejaVu Serif"};

uint32_t Word32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A coordinate at the input's scale: most around the surface, some anywhere.
Integer Coordinate(const uint8_t* P, Byte Scale) {
  const uint32_t W = Word32(P);
  switch (Scale & 3) {
    case 2:
      return int16_t(W);
    case 3:
      return Integer(W);
    default:
      return Integer(int8_t(W)) - 8;
  }
}

void Check(bool Condition) {
  if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < Header) return 0;
  const Byte FontChoice = Data[0], Mode = Data[1];
  const Byte Scale = Mode >> 6;
  const TRect Given(Coordinate(Data + 2, Scale), Coordinate(Data + 6, Scale), Coordinate(Data + 10, Scale),
                    Coordinate(Data + 14, Scale));
  const TPoint Origin(int16_t(Data[18] | Data[19] << 8), int16_t(Data[20] | Data[21] << 8));
  std::u16string Text;
  for (size_t I = Header; I + 1 < Size && Text.size() < MaxUnits; I += 2)
    Text += char16_t(Data[I] | Data[I + 1] << 8);

  TFont Font;
  Font.SetName(Families[(FontChoice & 0x80) ? 1 + (FontChoice & 3) % 3 : 0]);
  Font.SetHeight(Heights[FontChoice & 7]);
  TFontStyles Style;
  if (FontChoice & 0x08) Style.Include(fsBold);
  if (FontChoice & 0x10) Style.Include(fsItalic);
  if (FontChoice & 0x20) Style.Include(fsUnderline);
  if (FontChoice & 0x40) Style.Include(fsStrikeOut);
  Font.SetStyle(Style);
  const TAlignment Horz = TAlignment(std::min(Mode & 3, 2));
  const TVerticalAlignment Vert = TVerticalAlignment(std::min((Mode >> 2) & 3, 2));
  const Boolean WordWrap = (Mode & 0x10) != 0;
  const TAlphaColor Color = (Mode & 0x20) ? oxAlphaColorDefault : 0xFF204080;

  std::vector<uint32_t> Pixels(size_t(Width) * Height, 0);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Pixels.data()), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  cairo_t* Context = cairo_create(Surface);

  // The layout itself, under the lock, with the options the drawing would take.
  {
    TOXCLockGuard Guard(TCairoFonts::Lock());
    TCairoFonts::SelectFont(Context, &Font);
    TCairoTextGlyphs Glyphs;
    if (CairoTextToGlyphs(Context, Text.data(), Integer(Text.size()), Glyphs)) {
      Check(Glyphs.Count >= 0 && size_t(Glyphs.Count) == Glyphs.Mapping.Offsets.size());
      UINT Options = WordWrap ? DT_WORDBREAK : 0;
      Options |= Horz == taCenter ? DT_CENTER : Horz == taRightJustify ? DT_RIGHT : 0;
      Options |= Vert == taVerticalCenter ? DT_VCENTER : Vert == taAlignBottom ? DT_BOTTOM : 0;
      TCairoTextLines Lines;
      CairoLayoutText(Context, Glyphs, Lines, Given, Options);
      Check(!Lines.empty());
      Integer Next = 0;
      for (const TCairoTextLine& Line : Lines) {
        Check(Line.First >= Next && Line.Count >= 0 && Line.First + Line.Count <= Glyphs.Count);
        Check(Line.Width >= 0);
        Next = Line.First + Line.Count;
      }
      for (Integer I = 0; I < Glyphs.Count; ++I)
        Check(std::isfinite(Glyphs.Glyphs[I].x) && std::isfinite(Glyphs.Glyphs[I].y));
    }
  }

  TRect Measured = Given;
  CairoMeasureText(Context, Text, &Font, Measured, WordWrap);
  Check(Measured.Left == Given.Left && Measured.Top == Given.Top);
  if (Text.empty())
    Check(Measured == Given);
  else if (Measured != Given)
    Check(Measured.Right >= Measured.Left && Measured.Bottom >= Measured.Top);

  CairoDrawText(Context, Origin, Text, Given, Color, &Font, Horz, Vert, WordWrap);
  Check(cairo_status(Context) == CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(Surface);
  if (Given.IsEmpty() || Text.empty() || Color == oxAlphaColorDefault)
    Check(std::all_of(Pixels.begin(), Pixels.end(), [](uint32_t P) { return P == 0; }));

  cairo_destroy(Context);
  cairo_surface_destroy(Surface);
  // Each input leaves cairo's font caches as it found them: what they keep holds fontconfig
  // patterns, whose inner blocks the leak check cannot see referenced, and the check is to find
  // what the text code itself leaves behind.
  cairo_debug_reset_static_data();
  return 0;
}
