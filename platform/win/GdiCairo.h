// cairo over a DC: an image surface over the pixels of the bitmap selected into it, for the
// drawing back ends that paint with cairo into GDI's bitmaps. The surface's coordinates are the
// DC's device coordinates; the context adds the DC's clip and takes logical coordinates.
//
// Both hold the bitmap's pixels alive until cairo lets them go, even if the bitmap is deleted
// first. They see the DC as it is when made: a later change of the DC's clip, origin or bitmap
// is not followed. cairo writes straight into the pixels; call cairo_surface_flush before GDI
// reads them and cairo_surface_mark_dirty after GDI wrote them while the surface lives.
#pragma once

#include <cairo.h>

#include "platform/win/Gdi.h"

// An ARGB32 image surface over the selected bitmap (the caller destroys it), or nullptr with the
// last error set.
cairo_surface_t* CreateCairoSurfaceForDC(HDC DC);
// A context over that surface with the DC's clip applied and the window origin as translation
// (the caller destroys it), or nullptr with the last error set.
cairo_t* CreateCairoForDC(HDC DC);

// A new closed sub-path: the rectangle at (X, Y), W by H, its corners rounded with radius R.
void CairoRoundedRect(cairo_t* Cr, double X, double Y, double W, double H, double R);
