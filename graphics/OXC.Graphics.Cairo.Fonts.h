// Text on cairo: faces chosen through cairo's own font selection by family, slant, weight and
// size, glyphs mapped back to their characters, and the line layout (breaks, word wrap,
// alignment) that the cairo render measures and draws with. Everything here runs under the one
// process-wide text lock, so cairo's font calls are used by one thread at a time, whichever
// render a thread draws on.
//
// The glyphs are laid out by moving the positions cairo gave them, never by measuring each glyph
// again: only the last glyph of a line is measured. The lines of a layout are kept in a list.
#pragma once

#include <cairo.h>

#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "graphics/OXC.Graphics.Render.h"

namespace OXCGraphicsCairoFontsConst {
inline constexpr const char16_t* SCairoFontsNotInitialized = u"The cairo fonts are not initialized";
}  // namespace OXCGraphicsCairoFontsConst

// The text lock is made here; the face cache, the shared comparer and the UTF-8 buffer are freed
// by the finalization.
void InitializeCairoFonts();
void FinalizeCairoFonts();

// The bounds of Text laid out from R's left and top on Context (with WordWrap within R's width);
// R is unchanged for an empty text or one that cannot be mapped to glyphs.
void CairoMeasureText(cairo_t* Context, const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap);
// Text in R minus Origin with the alignments, in Color, on Context.
void CairoDrawText(cairo_t* Context, const TPoint& Origin, const UnicodeString& Text, const TRect& R,
                   TAlphaColor Color, TFont* Font, TAlignment HorzAlign, TVerticalAlignment VertAlign,
                   Boolean WordWrap);

// ---------------------------------------------------------------------------------------------
// The key of a face: the family in UTF-8 and the style bits. Underline and strike-out are not
// part of the face; the text drawing adds them. Equal when both are equal byte for byte.
struct TCairoFontFaceDescriptor {
  static constexpr Byte StyleBold = 1;
  static constexpr Byte StyleItalic = 2;

  UTF8String Family;
  Byte Style = 0;

  // The font's name in UTF-8, or the default font name for an empty name and for "default"
  // (compared case-sensitively); bold and italic from its style.
  static TCairoFontFaceDescriptor Create(TFont* Font);

  friend bool operator==(const TCairoFontFaceDescriptor&, const TCairoFontFaceDescriptor&) = default;
};

// Equality byte for byte, and the hash TOXCHashBobJenkins chains over the family's bytes and then
// the style byte.
class TCairoFontFaceDescriptorComparer : public TInterfacedObject,
                                         public IEqualityComparer<TCairoFontFaceDescriptor> {
  OXC_CLASS(TCairoFontFaceDescriptorComparer, TInterfacedObject)
 public:
  TCairoFontFaceDescriptorComparer();

  Boolean Equals(const TCairoFontFaceDescriptor& Left, const TCairoFontFaceDescriptor& Right) override;
  Integer GetHashCode(const TCairoFontFaceDescriptor& Value) override;

  // The one instance the face cache uses, made on first use (under the text lock) and released by
  // FinalizeCairoFonts.
  static TIntfPtr<IEqualityComparer<TCairoFontFaceDescriptor>> Shared();
};

// A face of the cache, which owns it; it keeps a copy of its descriptor, whose family and style
// are what cairo's font selection is asked for.
class TCairoFontFace : public TObject {
  OXC_CLASS(TCairoFontFace, TObject)
 public:
  explicit TCairoFontFace(const TCairoFontFaceDescriptor& ADescriptor) : FDescriptor(ADescriptor) {}

  const TCairoFontFaceDescriptor& Descriptor() const noexcept { return FDescriptor; }

 private:
  TCairoFontFaceDescriptor FDescriptor;
};

using TCairoFontFaceCache = TOXCValueCacheManager<TCairoFontFaceDescriptor, TCairoFontFace*>;

// A text converted by TCairoFonts::TextToUtf8: the shared buffer, zero-terminated, and the number
// of bytes before the zero.
struct TCairoUtf8Text {
  const char* Text = nullptr;
  Integer Length = 0;
};

// The process-wide font state of the cairo back end: the lock, the default face, the face cache
// and the UTF-8 buffer. The lock is made by InitializeCairoFonts; the rest on first need, under
// the lock. Before InitializeCairoFonts (or after FinalizeCairoFonts) every call that needs the
// lock raises EInvalidOperation (SCairoFontsNotInitialized).
class TCairoFonts {
 public:
  static constexpr Integer FaceCacheCapacity = 256;
  // The largest size in pixels that cairo's FreeType faces take.
  static constexpr Double MaxFontSize = 65535;

  // Re-entrant for its owner: the operations below take it again inside one that holds it.
  static TOXCCriticalSection& Lock();

  // Once, under the lock: the face cache, and the default name and height from the stock
  // DEFAULT_GUI_FONT (its face up to the first zero, at most 32 units; its lfHeight). An empty
  // name becomes the VCL default font's name; a height of 0 the VCL default font's height, and
  // -11 should that be 0 too.
  static void EnsureInitialized();
  static UnicodeString GetDefaultFontName();
  static Integer GetDefaultFontHeight();
  // The cached face of the descriptor, or a new one that the cache keeps (the 257th new
  // descriptor drops the oldest face). Under the lock.
  static TCairoFontFace* GetFontFace(const TCairoFontFaceDescriptor& Descriptor);
  // Selects the font's face on Context, italic and bold from its style, at the absolute character
  // height of oxFontCharHeight (or of the default height for a Height of 0) in device pixels, up to
  // MaxFontSize; a character height of 0 takes the default height too. The selection stays on the
  // context. A nil font selects nothing and answers nil.
  static TCairoFontFace* SelectFont(cairo_t* Context, TFont* Font);
  // The extents of one glyph, placed at (0, 0), in the context's current scaled font. Takes the
  // lock itself.
  static cairo_text_extents_t GetGlyphExtents(cairo_t* Context, unsigned long Index);
  // Every unit of Text in UTF-8, into the shared buffer, which grows to at least 3 * Length + 1
  // bytes and never shrinks. cairo refuses a text that is not valid UTF-8, and with it the
  // noncharacters (U+FDD0 to U+FDEF, and U+xFFFE and U+xFFFF in every plane), and would draw
  // nothing of it: a lone surrogate and a noncharacter each become U+FFFD, three bytes, within
  // the rule. Only under the lock; the result holds until the next call.
  static TCairoUtf8Text TextToUtf8(const Char* Text, Integer Length);

  // The cache (nil until the state is made) and the buffer's size, for those who watch them.
  static const TCairoFontFaceCache* FaceCache() noexcept;
  static size_t Utf8BufferSize() noexcept;
};

// ---------------------------------------------------------------------------------------------
// The map from glyphs back to the text: the byte offset, in the UTF-8 text, of the cluster that
// made each glyph. Text + Offsets[I] always lies within the text or on its terminating zero.
struct TCairoTextMapping {
  std::vector<Integer> Offsets;
  const char* Text = nullptr;

  // The first byte of glyph I's character; only ever compared with CR, LF, TAB and space.
  char CharOf(Integer Glyph) const { return Text[Offsets[size_t(Glyph)]]; }
};

// The glyphs of one text, placed by cairo one after another on the line y = 0 from x = 0. The
// glyph array is owned (cairo_glyph_free).
struct TCairoTextGlyphs {
  Integer Count = 0;
  cairo_glyph_t* Glyphs = nullptr;
  TCairoTextMapping Mapping;

  TCairoTextGlyphs() = default;
  TCairoTextGlyphs(const TCairoTextGlyphs&) = delete;
  TCairoTextGlyphs& operator=(const TCairoTextGlyphs&) = delete;
  ~TCairoTextGlyphs() { cairo_glyph_free(Glyphs); }
};

// One line of a layout: its first glyph, the number of its glyphs (the characters that ended it
// excluded) and its width, -1 until measured.
struct TCairoTextLine {
  Integer First = 0;
  Integer Count = 0;
  Double Width = -1;
};
using TCairoTextLines = std::vector<TCairoTextLine>;

// cairo's font extents of the current scaled font, with the height rounded to one decimal place
// (halves to even), Baseline = Height - Descent, and LineThickness = the larger of 1 and Height / 16
// rounded to a whole number (halves to even).
struct TCairoFontMetrics {
  Double Ascent = 0;
  Double Descent = 0;
  Double Height = 0;
  Double MaxXAdvance = 0;
  Double MaxYAdvance = 0;
  Double Baseline = 0;
  Double LineThickness = 1;
};

// The routines below run under the text lock (MeasureText and DrawText hold it throughout).
TCairoFontMetrics CairoGetFontMetrics(cairo_t* Context);
// Text through TextToUtf8 and cairo's scaled font of Context. A character the face lacks keeps
// glyph 0 (the face's missing-glyph shape); no other face is tried. False, and Glyphs empty, when
// cairo gives no glyph array.
Boolean CairoTextToGlyphs(cairo_t* Context, const Char* Text, Integer Length, TCairoTextGlyphs& Glyphs);
// Places the glyphs in R and answers the lines, which start as one line over all glyphs. Options
// are DrawText flags: DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_WORDBREAK, and DT_CALCRECT
// (breaking and measuring only). CR or LF ends a line (a CR together with an LF right after it);
// with DT_WORDBREAK a line that is full ends after its last CR, LF, TAB or space beyond its first
// glyph, else before the glyph that does not fit, as long as two glyphs stay on it. Each line's
// baseline lies a rounded font height below the one before; the first line's top is R.Top,
// R.Bottom minus the lines' height, or the truncated middle.
void CairoLayoutText(cairo_t* Context, TCairoTextGlyphs& Glyphs, TCairoTextLines& Lines, const TRect& R,
                     UINT Options);
// The glyphs of every line that has any, each line followed by its underline and strike-out bars
// (as the style asks) in one fill, all in the context's current source.
void CairoDrawTextLines(cairo_t* Context, const TCairoTextGlyphs& Glyphs, const TCairoTextLines& Lines,
                        TFontStyles Style, const TCairoFontMetrics& Metrics);
