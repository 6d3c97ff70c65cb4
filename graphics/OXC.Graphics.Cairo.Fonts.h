// Text on cairo: faces chosen through cairo's own font selection by family, slant, weight and
// size, glyphs mapped back to their characters, and the line layout (breaks, word wrap,
// alignment) that the cairo render measures and draws with. Everything here runs under the one
// process-wide text lock, so cairo's font calls are used by one thread at a time, whichever
// render a thread draws on.
#pragma once

#include <cairo.h>

#include "graphics/OXC.Graphics.Render.h"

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
