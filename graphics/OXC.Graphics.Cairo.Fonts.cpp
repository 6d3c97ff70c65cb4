#include "graphics/OXC.Graphics.Cairo.Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "OXC/Base/OXC.Hashes.h"
#include "graphics/OXC.Graphics.FontRepository.h"
#include "platform/win/Gdi.h"

namespace {

// The module's state. The lock exists from InitializeCairoFonts to FinalizeCairoFonts; the rest
// is made under it on first need.
TOXCCriticalSection* GLock = nullptr;
Boolean GInitialized = false;
TCairoFontFaceCache* GFaceCache = nullptr;
UnicodeString GDefaultFontName;
Integer GDefaultFontHeight = 0;
UTF8String GDefaultFamily;  // GDefaultFontName in UTF-8, as descriptors carry it
TIntfPtr<IEqualityComparer<TCairoFontFaceDescriptor>> GComparer;
std::unique_ptr<char[]> GBuffer;
size_t GBufferSize = 0;

[[noreturn]] void RaiseNotInitialized() {
  throw EInvalidOperation(OXCGraphicsCairoFontsConst::SCairoFontsNotInitialized);
}

constexpr char CR = '\r', LF = '\n', TAB = '\t', Space = ' ';

Boolean IsLineEnd(char C) noexcept {
  return C == CR || C == LF;
}

Boolean IsBreak(char C) noexcept {
  return C == CR || C == LF || C == TAB || C == Space;
}

// Code points cairo refuses in UTF-8: the noncharacters.
Boolean IsNoncharacter(uint32_t Code) noexcept {
  return (Code >= 0xFDD0 && Code <= 0xFDEF) || (Code & 0xFFFE) == 0xFFFE;
}

char* PutUtf8(char* Out, uint32_t Code) noexcept {
  if (Code < 0x80) {
    *Out++ = char(Code);
  } else if (Code < 0x800) {
    *Out++ = char(0xC0 | (Code >> 6));
    *Out++ = char(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    *Out++ = char(0xE0 | (Code >> 12));
    *Out++ = char(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = char(0x80 | (Code & 0x3F));
  } else {
    *Out++ = char(0xF0 | (Code >> 18));
    *Out++ = char(0x80 | ((Code >> 12) & 0x3F));
    *Out++ = char(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = char(0x80 | (Code & 0x3F));
  }
  return Out;
}

// A side of a rectangle worked out in double, held within the integers' range.
Integer ClampToInteger(Double Value) noexcept {
  constexpr Double Low = std::numeric_limits<Integer>::min(), High = std::numeric_limits<Integer>::max();
  return Integer(std::clamp(Value, Low, High));
}

Double RoundHalfEven(Double Value) noexcept {
  // nearbyint rounds in the current mode, which is to nearest with halves to even.
  return std::nearbyint(Value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Faces

TCairoFontFaceDescriptor TCairoFontFaceDescriptor::Create(TFont* Font) {
  TCairoFontFaceDescriptor Result;
  const UnicodeString& Name = Font->Name();
  if (Name.empty() || Name == u"default") {
    TCairoFonts::EnsureInitialized();
    Result.Family = GDefaultFamily;
  } else {
    Result.Family = StringToUTF8(Name);
  }
  const TFontStyles Style = Font->Style();
  if (Style.Contains(fsBold)) Result.Style |= StyleBold;
  if (Style.Contains(fsItalic)) Result.Style |= StyleItalic;
  return Result;
}

TCairoFontFaceDescriptorComparer::TCairoFontFaceDescriptorComparer() {
  RegisterInterface<IEqualityComparer<TCairoFontFaceDescriptor>>();
}

Boolean TCairoFontFaceDescriptorComparer::Equals(const TCairoFontFaceDescriptor& Left,
                                                 const TCairoFontFaceDescriptor& Right) {
  return Left == Right;
}

Integer TCairoFontFaceDescriptorComparer::GetHashCode(const TCairoFontFaceDescriptor& Value) {
  const TOXCHashBobJenkins Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, Value.Family.data(), Integer(Value.Family.size()));
  Hash.Update(State, &Value.Style, 1);
  // The final value is the state's, as TOXCHash32Bit finalizes it.
  return Integer(State.Value);
}

TIntfPtr<IEqualityComparer<TCairoFontFaceDescriptor>> TCairoFontFaceDescriptorComparer::Shared() {
  if (!GComparer) GComparer = CreateObject<TCairoFontFaceDescriptorComparer>();
  return GComparer;
}

// ---------------------------------------------------------------------------------------------
// TCairoFonts

TOXCCriticalSection& TCairoFonts::Lock() {
  if (!GLock) RaiseNotInitialized();
  return *GLock;
}

void TCairoFonts::EnsureInitialized() {
  TOXCLockGuard Guard(Lock());
  if (GInitialized) return;
  auto Cache =
      MakeOwned<TCairoFontFaceCache>(FaceCacheCapacity, true, TCairoFontFaceDescriptorComparer::Shared());
  UnicodeString Name;
  Integer Height = 0;
  LOGFONTW Log;
  if (HGDIOBJ Stock = GetStockObject(DEFAULT_GUI_FONT);
      Stock && GetObjectW(Stock, Integer(sizeof Log), &Log) == Integer(sizeof Log)) {
    const Char* Face = Log.lfFaceName;
    Name.assign(Face, std::find(Face, Face + LF_FACESIZE, Char(0)));
    Height = Log.lfHeight;
  }
  if (Name.empty()) Name = TFont::DefaultName;
  if (Height == 0) Height = TFont::DefaultHeight != 0 ? TFont::DefaultHeight : -11;
  GDefaultFontName = Name;
  GDefaultFamily = StringToUTF8(Name);
  GDefaultFontHeight = Height;
  GFaceCache = Cache.release();
  GInitialized = true;
}

UnicodeString TCairoFonts::GetDefaultFontName() {
  EnsureInitialized();
  return GDefaultFontName;
}

Integer TCairoFonts::GetDefaultFontHeight() {
  EnsureInitialized();
  return GDefaultFontHeight;
}

TCairoFontFace* TCairoFonts::GetFontFace(const TCairoFontFaceDescriptor& Descriptor) {
  TOXCLockGuard Guard(Lock());
  EnsureInitialized();
  TCairoFontFace* Face = nullptr;
  if (GFaceCache->Get(Descriptor, Face)) return Face;
  auto Made = MakeOwned<TCairoFontFace>(Descriptor);
  GFaceCache->Add(Descriptor, Made.get());
  return Made.release();
}

TCairoFontFace* TCairoFonts::SelectFont(cairo_t* Context, TFont* Font) {
  if (!Font) return nullptr;
  TOXCLockGuard Guard(Lock());
  TCairoFontFace* Face = GetFontFace(TCairoFontFaceDescriptor::Create(Font));
  const Byte Style = Face->Descriptor().Style;
  cairo_select_font_face(
      Context, Face->Descriptor().Family.c_str(),
      (Style & TCairoFontFaceDescriptor::StyleItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
      (Style & TCairoFontFaceDescriptor::StyleBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  const Integer Height = Font->Height();
  // In double, so that the magnitude of the smallest integer is kept.
  Double Size = std::fabs(Double(Height != 0 ? oxFontCharHeight(Font, Height) : 0));
  // FreeType has no face of 0 pixels or of more than 65535, and a face that fails puts the context
  // in an error state for good, so that nothing else of the paint session would be drawn: a
  // character height of 0 (a cell that could not be measured) is taken as the default height, as
  // Height 0 is, and a larger one stops at FreeType's largest.
  if (Size == 0) Size = std::fabs(Double(GetDefaultFontHeight()));
  cairo_set_font_size(Context, std::min(Size, TCairoFonts::MaxFontSize));
  return Face;
}

cairo_text_extents_t TCairoFonts::GetGlyphExtents(cairo_t* Context, unsigned long Index) {
  TOXCLockGuard Guard(Lock());
  cairo_glyph_t Glyph{Index, 0, 0};
  cairo_text_extents_t Extents{};
  cairo_scaled_font_glyph_extents(cairo_get_scaled_font(Context), &Glyph, 1, &Extents);
  return Extents;
}

TCairoUtf8Text TCairoFonts::TextToUtf8(const Char* Text, Integer Length) {
  if (Length < 0) Length = 0;
  const size_t Needed = 3 * size_t(Length) + 1;
  if (GBufferSize < Needed) {
    GBuffer = std::make_unique_for_overwrite<char[]>(Needed);
    GBufferSize = Needed;
  }
  char* Out = GBuffer.get();
  for (Integer I = 0; I < Length; ++I) {
    uint32_t Code = Text[I];
    if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < Length && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (uint32_t(Text[I + 1]) - 0xDC00);
      ++I;
    } else if (Code >= 0xD800 && Code < 0xE000) {
      Code = 0xFFFD;
    }
    if (IsNoncharacter(Code)) Code = 0xFFFD;
    Out = PutUtf8(Out, Code);
  }
  *Out = 0;
  return {GBuffer.get(), Integer(Out - GBuffer.get())};
}

const TCairoFontFaceCache* TCairoFonts::FaceCache() noexcept {
  return GFaceCache;
}

size_t TCairoFonts::Utf8BufferSize() noexcept {
  return GBufferSize;
}

// ---------------------------------------------------------------------------------------------
// Glyphs, metrics and layout

TCairoFontMetrics CairoGetFontMetrics(cairo_t* Context) {
  cairo_font_extents_t Extents{};
  cairo_scaled_font_extents(cairo_get_scaled_font(Context), &Extents);
  TCairoFontMetrics M;
  M.Ascent = Extents.ascent;
  M.Descent = Extents.descent;
  M.Height = RoundHalfEven(Extents.height * 10) / 10;
  M.MaxXAdvance = Extents.max_x_advance;
  M.MaxYAdvance = Extents.max_y_advance;
  M.Baseline = M.Height - M.Descent;
  M.LineThickness = std::max(1.0, RoundHalfEven(M.Height / 16));
  return M;
}

Boolean CairoTextToGlyphs(cairo_t* Context, const Char* Text, Integer Length, TCairoTextGlyphs& Glyphs) {
  cairo_glyph_free(Glyphs.Glyphs);
  Glyphs.Glyphs = nullptr;
  Glyphs.Count = 0;
  Glyphs.Mapping = {};
  const TCairoUtf8Text Utf8 = TCairoFonts::TextToUtf8(Text, Length);
  cairo_glyph_t* Array = nullptr;
  int Count = 0;
  cairo_text_cluster_t* Clusters = nullptr;
  int ClusterCount = 0;
  cairo_text_cluster_flags_t Flags{};
  cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(Context), 0, 0, Utf8.Text, Utf8.Length, &Array,
                                   &Count, &Clusters, &ClusterCount, &Flags);
  std::unique_ptr<cairo_text_cluster_t, decltype(&cairo_text_cluster_free)> ClusterScope(
      Clusters, cairo_text_cluster_free);
  if (!Array) return false;
  Glyphs.Glyphs = Array;
  Glyphs.Count = std::max(Count, 0);
  Glyphs.Mapping.Text = Utf8.Text;
  // Every glyph gets its cluster's offset; glyphs that no cluster claims point at the terminating
  // zero, and no offset passes it, so the character look-up stays inside the text.
  Glyphs.Mapping.Offsets.assign(size_t(Glyphs.Count), Utf8.Length);
  Integer Glyph = 0, Offset = 0;
  for (int C = 0; C < ClusterCount && Glyph < Glyphs.Count && Offset < Utf8.Length; ++C) {
    for (int G = 0; G < Clusters[C].num_glyphs && Glyph < Glyphs.Count; ++G)
      Glyphs.Mapping.Offsets[size_t(Glyph++)] = Offset;
    Offset = std::min(Offset + std::max(Clusters[C].num_bytes, 0), Utf8.Length);
  }
  return true;
}

namespace {

// The walk of one layout: the glyphs' advances as cairo placed them, the pen, and the lines.
class TLayoutWalk {
 public:
  TLayoutWalk(cairo_t* Context, TCairoTextGlyphs& Glyphs, TCairoTextLines& Lines, Double Width,
              Double LineHeight, Boolean WordWrap)
      : FGlyphs(Glyphs),
        FLines(Lines),
        FWidth(Width),
        FLineHeight(LineHeight),
        FAdvances(size_t(Glyphs.Count)) {
    const Integer Count = Glyphs.Count;
    for (Integer I = 0; I + 1 < Count; ++I)
      FAdvances[size_t(I)] = Glyphs.Glyphs[I + 1].x - Glyphs.Glyphs[I].x;
    // Without wrapping the last glyph's advance moves the pen past the text and nothing else.
    if (WordWrap && Count > 0)
      FAdvances[size_t(Count - 1)] =
          TCairoFonts::GetGlyphExtents(Context, Glyphs.Glyphs[Count - 1].index).x_advance;
  }

  void Break() {
    for (Integer I = 0; I < FGlyphs.Count;)
      I = Place(I);
  }

  void Wrap() {
    Integer LineStart = 0;
    for (Integer I = 0; I < FGlyphs.Count;) {
      const char C = FGlyphs.Mapping.CharOf(I);
      if (FX + FAdvances[size_t(I)] <= FWidth || IsLineEnd(C)) {
        I = Place(I);
        if (FLines.back().First > LineStart) LineStart = FLines.back().First;
        continue;
      }
      // The line is full: back to the last break character after the line's first glyph.
      Integer J = I;
      while (J > LineStart && !IsBreak(FGlyphs.Mapping.CharOf(J)))
        --J;
      Integer Last;
      if (J > LineStart && J == I) {
        // The break character that does not fit stays, at the pen, at the end of its line.
        SetPosition(I);
        Last = I;
      } else if (J > LineStart) {
        Last = J;
      } else if (I >= LineStart + 2) {
        Last = I - 1;
      } else {
        I = Place(I);
        continue;
      }
      EndLine(Last + 1, Last + 1);
      LineStart = Last + 1;
      I = Last + 1;
    }
  }

 private:
  void SetPosition(Integer I) {
    FGlyphs.Glyphs[I].x = FX;
    FGlyphs.Glyphs[I].y = FY;
  }

  // Glyph I at the pen; a CR or LF ends the line (a CR with the LF right after it). Answers the
  // next glyph to place.
  Integer Place(Integer I) {
    SetPosition(I);
    FX += FAdvances[size_t(I)];
    const char C = FGlyphs.Mapping.CharOf(I);
    if (!IsLineEnd(C)) return I + 1;
    Integer Next = I + 1;
    if (C == CR && Next < FGlyphs.Count && FGlyphs.Mapping.CharOf(Next) == LF) ++Next;
    EndLine(I, Next);
    return Next;
  }

  // The current line ends before glyph End; the next begins at glyph Next and runs to the end.
  void EndLine(Integer End, Integer Next) {
    TCairoTextLine& Line = FLines.back();
    Line.Count = End - Line.First;
    FLines.push_back({Next, FGlyphs.Count - Next, -1});
    FY += FLineHeight;
    FX = 0;
  }

  TCairoTextGlyphs& FGlyphs;
  TCairoTextLines& FLines;
  const Double FWidth;
  const Double FLineHeight;
  std::vector<Double> FAdvances;
  Double FX = 0;
  Double FY = 0;
};

}  // namespace

void CairoLayoutText(cairo_t* Context, TCairoTextGlyphs& Glyphs, TCairoTextLines& Lines, const TRect& R,
                     UINT Options) {
  const TCairoFontMetrics Metrics = CairoGetFontMetrics(Context);
  const Double H = Metrics.Height;
  // In double: the sides of any rectangle, however far apart.
  const Double W = Double(R.Right) - Double(R.Left);
  Lines.assign(1, {0, Glyphs.Count, -1});
  TLayoutWalk Walk(Context, Glyphs, Lines, W, H, (Options & DT_WORDBREAK) != 0);
  if (Options & DT_WORDBREAK)
    Walk.Wrap();
  else
    Walk.Break();

  for (TCairoTextLine& Line : Lines) {
    if (Line.Count <= 0) {
      Line.Width = 0;
      continue;
    }
    const cairo_glyph_t& First = Glyphs.Glyphs[Line.First];
    const cairo_glyph_t& Last = Glyphs.Glyphs[Line.First + Line.Count - 1];
    Line.Width = Last.x + TCairoFonts::GetGlyphExtents(Context, Last.index).x_advance - First.x;
  }
  if (Options & DT_CALCRECT) return;

  if (Options & (DT_CENTER | DT_RIGHT))
    for (const TCairoTextLine& Line : Lines) {
      if (Line.Count <= 0) continue;
      const Double Target = (Options & DT_CENTER) ? (W - Line.Width) / 2 : W - Line.Width;
      const Double Shift = Target - Glyphs.Glyphs[Line.First].x;
      for (Integer I = Line.First; I < Line.First + Line.Count; ++I)
        Glyphs.Glyphs[I].x += Shift;
    }

  const Double T = Double(Lines.size()) * H;
  Double Top = R.Top;
  if (Options & DT_VCENTER)
    Top = std::trunc((Double(R.Top) + Double(R.Bottom) - T) * 0.5);
  else if (Options & DT_BOTTOM)
    Top = Double(R.Bottom) - T;
  const Double DX = R.Left, DY = Top + Metrics.Baseline;
  for (Integer I = 0; I < Glyphs.Count; ++I) {
    Glyphs.Glyphs[I].x += DX;
    Glyphs.Glyphs[I].y += DY;
  }
}

void CairoDrawTextLines(cairo_t* Context, const TCairoTextGlyphs& Glyphs, const TCairoTextLines& Lines,
                        TFontStyles Style, const TCairoFontMetrics& Metrics) {
  const Boolean Underline = Style.Contains(fsUnderline), StrikeOut = Style.Contains(fsStrikeOut);
  for (const TCairoTextLine& Line : Lines) {
    if (Line.Count <= 0) continue;
    cairo_show_glyphs(Context, Glyphs.Glyphs + Line.First, Line.Count);
    if (!Underline && !StrikeOut) continue;
    const Double X = Glyphs.Glyphs[Line.First].x;
    const Double LineTop = Glyphs.Glyphs[Line.First].y - Metrics.Baseline;
    if (Underline)
      cairo_rectangle(Context, X, LineTop + Metrics.Baseline + Metrics.LineThickness, Line.Width,
                      Metrics.LineThickness);
    if (StrikeOut)
      cairo_rectangle(Context, X, LineTop + Metrics.Height / 2, Line.Width, Metrics.LineThickness);
    cairo_fill(Context);
  }
}

// ---------------------------------------------------------------------------------------------
// The render's operations

void InitializeCairoFonts() {
  if (!GLock) GLock = CreateObject<TOXCCriticalSection>(nullptr, u"CairoFonts");
}

void FinalizeCairoFonts() {
  FreeAndNil(GFaceCache);
  GComparer = nullptr;
  GBuffer.reset();
  GBufferSize = 0;
  GDefaultFontName.clear();
  GDefaultFamily.clear();
  GDefaultFontHeight = 0;
  GInitialized = false;
  FreeAndNil(GLock);
  // cairo keeps what our selections made (the faces of its font selection, each with a fontconfig
  // pattern, and the scaled fonts last used) in caches of its own for the life of the process.
  // Nothing of ours uses cairo's fonts after this point, and no context is left open, so they go
  // with the module: the leak check sees what the text left behind, and nothing else.
  cairo_debug_reset_static_data();
}

void CairoMeasureText(cairo_t* Context, const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) {
  if (!Font || Text.empty()) return;
  TOXCLockGuard Guard(TCairoFonts::Lock());
  TCairoFonts::SelectFont(Context, Font);
  TCairoTextGlyphs Glyphs;
  if (!CairoTextToGlyphs(Context, Text.data(), Integer(Text.size()), Glyphs)) return;
  TCairoTextLines Lines;
  CairoLayoutText(Context, Glyphs, Lines, R, DT_CALCRECT | (WordWrap ? DT_WORDBREAK : 0));
  const Double H = CairoGetFontMetrics(Context).Height;
  Double Widest = 0;
  for (const TCairoTextLine& Line : Lines)
    Widest = std::max(Widest, Line.Width);
  // Far out at the integers' edge the sides stop there instead of wrapping round.
  R.Bottom = ClampToInteger(Double(R.Top) + std::ceil(Double(Lines.size()) * H));
  R.Right = ClampToInteger(Double(R.Left) + std::ceil(Widest));
}

void CairoDrawText(cairo_t* Context, const TPoint& Origin, const UnicodeString& Text, const TRect& R,
                   TAlphaColor Color, TFont* Font, TAlignment HorzAlign, TVerticalAlignment VertAlign,
                   Boolean WordWrap) {
  if (R.IsEmpty() || !oxAlphaColorIsValid(Color) || Text.empty() || !Font) return;
  TOXCLockGuard Guard(TCairoFonts::Lock());
  TCairoFonts::SelectFont(Context, Font);
  TCairoTextGlyphs Glyphs;
  if (!CairoTextToGlyphs(Context, Text.data(), Integer(Text.size()), Glyphs)) return;
  UINT Options = 0;
  if (HorzAlign == taRightJustify) Options |= DT_RIGHT;
  if (HorzAlign == taCenter) Options |= DT_CENTER;
  if (VertAlign == taAlignBottom) Options |= DT_BOTTOM;
  if (VertAlign == taVerticalCenter) Options |= DT_VCENTER;
  if (WordWrap) Options |= DT_WORDBREAK;
  const TRect Box(ClampToInteger(Double(R.Left) - Origin.X), ClampToInteger(Double(R.Top) - Origin.Y),
                  ClampToInteger(Double(R.Right) - Origin.X), ClampToInteger(Double(R.Bottom) - Origin.Y));
  TCairoTextLines Lines;
  CairoLayoutText(Context, Glyphs, Lines, Box, Options);
  const TCairoFontMetrics Metrics = CairoGetFontMetrics(Context);
  cairo_set_source_rgba(Context, ((Color >> 16) & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0,
                        (Color & 0xFF) / 255.0, (Color >> 24) / 255.0);
  CairoDrawTextLines(Context, Glyphs, Lines, Font->Style(), Metrics);
}
