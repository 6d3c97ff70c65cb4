// Fonts, string formats, and laying out, drawing and measuring strings through the raster
// stand-in's font layer: whole-pixel advances as the GDI text has them, lines tmHeight apart,
// glyph coverage blended in the brush. The platform's own text metrics are not matched.
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "platform/gdiplus/GdiPlusObjects.h"

using namespace gdiplus_detail;

namespace {

// The flags Lay acts on. Creating a format or setting its flags refuses other bits with
// NotImplemented, so they are not silently ignored.
const Integer KnownFlags = StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces;

Boolean Space(char16_t C) {
  return C == u' ' || C == u'\t';
}

// Start and Count are in UTF-16 units of the text. Count keeps trailing spaces even where Width
// leaves them out.
struct TLine {
  Integer Start = 0;
  Integer Count = 0;
  double Width = 0;  // as aligned and measured
};

// Advances has one entry for each UTF-16 unit of the text, and Lefts one for each entry of Lines,
// under the same index.
struct TLayout {
  std::vector<TLine> Lines;
  std::vector<Integer> Advances;
  double LineHeight = 0;
  double Ascent = 0;
  // The first line's top and each line's left, in world coordinates.
  double Top = 0;
  std::vector<double> Lefts;
};

// Lines broken as the font layer breaks them (gdi_detail::BreakLines), wrapping only in a width.
TLayout Lay(gdi_detail::TFace& Face, const char16_t* Text, Integer Length, const GpRectF& Rect, Integer Flags,
            GpStringAlignment Align, GpStringAlignment LineAlign) {
  TLayout L;
  L.Advances.resize(size_t(Length));
  if (Length > 0) gdi_detail::AdvancesOf(Face, Text, Length, L.Advances.data());
  const gdi_detail::TFaceMetrics& M = gdi_detail::MetricsOf(Face);
  L.LineHeight = M.Ascent + M.Descent;
  L.Ascent = M.Ascent;
  // A width of zero or less means no limit rather than no room, so lines then end only where
  // BreakLines ends them without wrapping.
  const Boolean Wrap = !(Flags & StringFormatFlagsNoWrap) && Rect.Width > 0;
  const Boolean Trailing = Flags & StringFormatFlagsMeasureTrailingSpaces;
  // Receives each line as the half-open range from Start to End. Trailing spaces are dropped from
  // the width unless the format measures them: "ab" and two spaces with advances 7, 7, 4 and 4 is
  // 14 wide, or 22 with the flag. The width decides the alignment, so such spaces would shift
  // centred or right-aligned text.
  auto Close = [&](Integer Start, Integer End) {
    TLine Line{Start, End - Start, 0};
    Integer Last = End;
    if (!Trailing)
      while (Last > Start && Space(Text[Last - 1]))
        --Last;
    for (Integer I = Start; I < Last; ++I)
      Line.Width += L.Advances[size_t(I)];
    L.Lines.push_back(Line);
  };
  gdi_detail::BreakLines(Text, Length, L.Advances.data(), Wrap, Rect.Width, Close);
  // The block of lines is placed as a whole and may overflow the rectangle: with Y 10, Height 20
  // and a Total of 30, centring gives a Top of 5, above the rectangle.
  const double Total = L.LineHeight * double(L.Lines.size());
  L.Top = LineAlign == StringAlignmentCenter ? Rect.Y + (Rect.Height - Total) / 2
          : LineAlign == StringAlignmentFar  ? Rect.Y + Rect.Height - Total
                                             : Rect.Y;
  for (const TLine& Line : L.Lines)
    L.Lefts.push_back(Align == StringAlignmentCenter ? Rect.X + (Rect.Width - Line.Width) / 2
                      : Align == StringAlignmentFar  ? Rect.X + Rect.Width - Line.Width
                                                     : Rect.X);
  return L;
}

// Checks what a string call gets; Length becomes the units to lay out.
GpStatus StringArguments(const char16_t* Text, Integer& Length, const GpFont* Font, const GpRectF* Rect,
                         const GpStringFormat* Format, GpFont*& F, const GpStringFormat*& S) {
  F = Live<GpFont>(Font);
  // A null Format is allowed and leaves S null, which the callers read as no flags and near
  // alignment. A Format that is given but not live is refused below.
  S = Format ? Live<GpStringFormat>(Format) : nullptr;
  // Null text passes only with a Length of 0. Combined with -1 it is refused here, so the counting
  // loop below has a pointer to read.
  if (!F || (Format && !S) || !Rect || !Finite(Rect->X, Rect->Y, Rect->Width, Rect->Height) || Length < -1 ||
      (!Text && Length != 0))
    return InvalidParameter;
  // A Length of -1 means the text ends at its first zero unit. Length is a reference, so the
  // caller goes on with the real count.
  if (Length == -1) {
    Length = 0;
    while (Text[Length])
      ++Length;
  }
  return Ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fonts and formats

GpStatus GdipCreateFontFromLogfontW(HDC DC, const LOGFONTW* LogFont, GpFont** Font) {
  if (!Font) return InvalidParameter;
  *Font = nullptr;
  if (!LogFont || !gdi_detail::FindDC(DC)) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  // The font layer would open a substitute with outlines for a raster family, so the family is
  // asked about before the face is opened.
  if (gdi_detail::OnlyRasterFaces(*LogFont)) return NotTrueTypeFont;
  auto F = std::make_unique<GpFont>();
  F->Log = *LogFont;
  // The caller's record may fill the whole array with no terminator, so the last unit is forced to
  // zero before the name is used.
  F->Log.lfFaceName[LF_FACESIZE - 1] = 0;
  F->Font = std::make_shared<gdi_detail::TGdiFont>();
  F->Font->Log = F->Log;
  // The unique_ptr still owns the new font on this early return and frees it. The caller gets the
  // pointer only after this check.
  if (!gdi_detail::HasOutlines(gdi_detail::FaceOf(*F->Font))) return NotTrueTypeFont;
  *Font = F.release();
  return Ok;
}

GpStatus GdipDeleteFont(GpFont* Font) {
  return DeleteLive<GpFont>(Font);
}

GpStatus GdipGetLogFontW(GpFont* Font, GpGraphics* Graphics, LOGFONTW* LogFont) {
  GpFont* F = Live<GpFont>(Font);
  // Graphics only has to be live; nothing is read from it. The answer is the record kept at
  // creation, with its face name terminated.
  if (!F || !Live<GpGraphics>(Graphics) || !LogFont) return InvalidParameter;
  *LogFont = F->Log;
  return Ok;
}

GpStatus GdipCreateStringFormat(Integer Flags, Word /*Language*/, GpStringFormat** Format) {
  if (!Format) return InvalidParameter;
  *Format = nullptr;
  if (Flags & ~KnownFlags) return NotImplemented;
  if (!Started()) return GdiplusNotInitialized;
  auto* S = new GpStringFormat;
  S->Flags = Flags;
  *Format = S;
  return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* Format) {
  return DeleteLive<GpStringFormat>(Format);
}

GpStatus GdipSetStringFormatFlags(GpStringFormat* Format, Integer Flags) {
  GpStringFormat* S = Live<GpStringFormat>(Format);
  if (!S) return InvalidParameter;
  // Checked before the assignment, so a refused call keeps the old flags. An accepted one replaces
  // the whole set and does not add to it.
  if (Flags & ~KnownFlags) return NotImplemented;
  S->Flags = Flags;
  return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* Format, GpStringAlignment Align) {
  GpStringFormat* S = Live<GpStringFormat>(Format);
  // An enum parameter can carry any number a caller casts to it, so the range is checked before
  // the value reaches Lay.
  if (!S || Align < StringAlignmentNear || Align > StringAlignmentFar) return InvalidParameter;
  S->Align = Align;
  return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* Format, GpStringAlignment Align) {
  GpStringFormat* S = Live<GpStringFormat>(Format);
  if (!S || Align < StringAlignmentNear || Align > StringAlignmentFar) return InvalidParameter;
  S->LineAlign = Align;
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Strings

GpStatus GdipDrawString(GpGraphics* Graphics, const char16_t* Text, Integer Length, const GpFont* Font,
                        const GpRectF* LayoutRect, const GpStringFormat* Format, const GpBrush* Brush) {
  // Checks the arguments, lays the text out with Lay, clips to the rectangle, then paints the
  // brush through each glyph's coverage, line by line. GdipMeasureString uses the same Lay, so
  // both break and align the text alike.
  GpGraphics* G = nullptr;
  if (GpStatus S = Ready(Graphics, G); S != Ok) return S;
  GpFont* F = nullptr;
  const GpStringFormat* SF = nullptr;
  if (GpStatus S = StringArguments(Text, Length, Font, LayoutRect, Format, F, SF); S != Ok) return S;
  GpBrush* B = Live<GpBrush>(Brush);
  if (!B) return InvalidParameter;
  // The brush is checked first, so a bad one is reported even for empty text.
  if (Length == 0 || !Begin(*G, false)) return Ok;
  gdi_detail::TFace& Face = gdi_detail::FaceOf(*F->Font);
  const TLayout L = Lay(Face, Text, Length, *LayoutRect, SF ? SF->Flags : 0,
                        SF ? SF->Align : StringAlignmentNear, SF ? SF->LineAlign : StringAlignmentNear);
  cairo_t* Cr = G->Cr;
  // The matching restore drops the clip and the source set below, which would otherwise affect
  // later drawing on this context.
  cairo_save(Cr);
  // Clipping to an empty rectangle would hide everything, so a rectangle without a positive width
  // and height does not clip at all.
  if (LayoutRect->Width > 0 && LayoutRect->Height > 0) {
    cairo_rectangle(Cr, LayoutRect->X, LayoutRect->Y, LayoutRect->Width, LayoutRect->Height);
    cairo_clip(Cr);
  }
  if (SetSource(*G, *B, false)) {
    const Boolean Bilevel = G->TextHint == TextRenderingHintSingleBitPerPixel ||
                            G->TextHint == TextRenderingHintSingleBitPerPixelGridFit;
    for (size_t N = 0; N < L.Lines.size(); ++N) {
      const TLine& Line = L.Lines[N];
      // Glyphs start on whole world coordinates, as the advances are whole.
      double X = std::floor(L.Lefts[N] + 0.5);
      // The line's top is rounded before the ascent is added: Top 10.3, LineHeight 15 and Ascent
      // 12 put the second line's baseline at 25 + 12 = 37.
      const double Baseline = std::floor(L.Top + L.LineHeight * double(N) + 0.5) + L.Ascent;
      for (Integer I = Line.Start; I < Line.Start + Line.Count; ++I) {
        Boolean Pair = false;
        // A surrogate pair makes one glyph. X moves by the advance of its first unit, and the loop
        // then skips the second.
        const char32_t C = gdi_detail::CodePointAt(Text, Length, I, Pair);
        const std::shared_ptr<const gdi_detail::TGlyphImage> Image = gdi_detail::GlyphOf(Face, C);
        const gdi_detail::TGlyphImage& Glyph = *Image;
        if (Glyph.Width > 0 && Glyph.Height > 0 && !Space(Text[I])) {
          cairo_surface_t* Mask = cairo_image_surface_create(CAIRO_FORMAT_A8, Glyph.Width, Glyph.Height);
          if (cairo_surface_status(Mask) == CAIRO_STATUS_SUCCESS) {
            // Cairo requires a flush before its pixels are touched directly and mark_dirty
            // afterwards, or it may go on using stale contents.
            cairo_surface_flush(Mask);
            Byte* Data = cairo_image_surface_get_data(Mask);
            // Cairo chooses its own row length, which may differ from the glyph's Pitch, so the
            // bytes are copied one by one with separate row steps.
            const Integer Stride = cairo_image_surface_get_stride(Mask);
            for (Integer Y = 0; Y < Glyph.Height; ++Y)
              for (Integer GX = 0; GX < Glyph.Width; ++GX) {
                const Byte V = Glyph.Coverage[size_t(Y) * Glyph.Pitch + GX];
                // The single-bit hints cut the coverage at half: 127 becomes 0 and 128 becomes
                // 255.
                Data[size_t(Y) * Stride + GX] = Bilevel ? (V >= 128 ? 255 : 0) : V;
              }
            cairo_surface_mark_dirty(Mask);
            // Left counts rightwards from the pen and Top upwards from the baseline: with X 20,
            // Left 1, Baseline 37 and Top 9 the mask lands at 21, 28.
            cairo_mask_surface(Cr, Mask, X + Glyph.Left, Baseline - Glyph.Top);
          }
          // Needed after a failed creation too, since cairo then returns an error surface, not
          // null.
          cairo_surface_destroy(Mask);
        }
        X += L.Advances[size_t(I)];
        if (Pair) ++I;
      }
      // A font's underline and strike-out run under the whole line, as GDI draws them.
      if ((F->Log.lfUnderline || F->Log.lfStrikeOut) && Line.Width > 0) {
        const gdi_detail::TFaceMetrics& M = gdi_detail::MetricsOf(Face);
        // Rounded as X was, so the rules start where the first glyph's pen did. Both rectangles
        // join one path and are filled together.
        const double Left = std::floor(L.Lefts[N] + 0.5);
        if (F->Log.lfUnderline) cairo_rectangle(Cr, Left, Baseline + M.UnderlineTop, Line.Width, M.UnderlineSize);
        if (F->Log.lfStrikeOut) cairo_rectangle(Cr, Left, Baseline - M.StrikeTop, Line.Width, M.StrikeSize);
        cairo_fill(Cr);
      }
    }
  }
  cairo_restore(Cr);
  return Finish(*G);
}

GpStatus GdipMeasureString(GpGraphics* Graphics, const char16_t* Text, Integer Length, const GpFont* Font,
                           const GpRectF* LayoutRect, const GpStringFormat* Format, GpRectF* BoundingBox,
                           Integer* CodepointsFitted, Integer* LinesFilled) {
  if (!Live<GpGraphics>(Graphics) || !BoundingBox) return InvalidParameter;
  GpFont* F = nullptr;
  const GpStringFormat* SF = nullptr;
  if (GpStatus S = StringArguments(Text, Length, Font, LayoutRect, Format, F, SF); S != Ok) return S;
  *BoundingBox = {LayoutRect->X, LayoutRect->Y, 0, 0};
  // The results describe empty text from here on, which is what a Length of 0 returns.
  if (CodepointsFitted) *CodepointsFitted = 0;
  if (LinesFilled) *LinesFilled = 0;
  if (Length == 0) return Ok;
  const TLayout L = Lay(gdi_detail::FaceOf(*F->Font), Text, Length, *LayoutRect, SF ? SF->Flags : 0,
                        SF ? SF->Align : StringAlignmentNear, SF ? SF->LineAlign : StringAlignmentNear);
  double Left = 0, Right = 0;
  // Joins the extents of the lines. The first line seeds both edges, as starting from 0 would
  // stretch the box to the origin. Centred lines from 10 to 60 and from 20 to 50 give a box at 10
  // that is 50 wide.
  for (size_t N = 0; N < L.Lines.size(); ++N) {
    const double A = L.Lefts[N], B = A + L.Lines[N].Width;
    if (N == 0 || A < Left) Left = A;
    if (N == 0 || B > Right) Right = B;
  }
  *BoundingBox = {REAL(Left), REAL(L.Top), REAL(Right - Left), REAL(L.LineHeight * double(L.Lines.size()))};
  // Lay drops no text to fit the height, so the whole Length counts as fitted, in UTF-16 units.
  if (CodepointsFitted) *CodepointsFitted = Length;
  if (LinesFilled) *LinesFilled = Integer(L.Lines.size());
  return Ok;
}
