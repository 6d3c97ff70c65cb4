#include "graphics/OXC.Graphics.Cairo.Fonts.h"

// Not laid out yet: measuring leaves R as it is and drawing draws nothing.
void InitializeCairoFonts() {}
void FinalizeCairoFonts() {}

void CairoMeasureText(cairo_t*, const UnicodeString&, TFont*, TRect&, Boolean) {}

void CairoDrawText(cairo_t*, const TPoint&, const UnicodeString&, const TRect&, TAlphaColor, TFont*, TAlignment,
                   TVerticalAlignment, Boolean) {}
