// Canvas routines: the toolkit every control paints with. Clips are saved, narrowed and put back
// with region handles from a small pool, since nearly every painted element does so; regions and
// their data as objects; the window origin and window regions; the shared screen and measuring
// canvases; text measured and drawn with alignment, ellipsis and highlight; fonts copied with
// their exact heights; plain GDI fills, frames, checkerboards, colour swatches, focus
// rectangles, arrows and blits; and their alpha forms, which paint a TAlphaColor through the
// shared paint render so that alpha and antialiasing work on any DC.
//
// Rectangles are in the DC's logical coordinates. The routines report nothing: clNone, invalid
// alpha colours, empty rectangles and invisible areas draw nothing, and the GDI's answers are not
// checked. The region pool may be used from any thread; the shared canvases and the shared paint
// render belong to the UI thread.
#pragma once

#include <atomic>
#include <memory>

#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

class TOXC2DRender;

// ---------------------------------------------------------------------------------------------
// The region pool: eight slots of region handles, all empty at start. Acquire empties the first
// non-empty slot by an atomic exchange and answers its handle, or makes a new empty region when
// every slot is empty (ENotEnoughGraphicResources "region" when none can be made). Release
// exchanges the handle into the slots in order until it lands in an empty one, carrying each
// handle it pushes out to the next slot; one pushed out of the eighth is deleted. The content of
// a handle given out is whatever it held last.
class TOXCRegionManager {
 public:
  static constexpr Integer SlotCount = 8;

  static HRGN Acquire();
  // Nothing for 0.
  static void Release(HRGN Region) noexcept;
  // Deletes the pooled handles; the graphics shutdown runs it. The pool works again afterwards.
  static void Finalize() noexcept;

 private:
  static std::atomic<HRGN> FSlots[SlotCount];
};

// ---------------------------------------------------------------------------------------------
// Clip and origin

// A pooled handle holding a copy of the DC's clip region (device coordinates), or an empty
// region when the DC has none.
HRGN oxSaveClipRegion(HDC DC);
// Selects the region back as the clip (an empty one removes clipping) and gives the handle back
// to the pool. A region of 0 does nothing, so a saved value left empty by a failed intersect is
// harmless to restore.
void oxRestoreClipRegion(HDC DC, HRGN Region);
// IntersectClipRect; True unless the clip became empty.
Boolean oxIntersectClipRect(HDC DC, const TRect& Rect);
// ExcludeClipRect; nothing for an empty rectangle.
void oxExcludeClipRect(HDC DC, const TRect& Rect);
// Combines the clip with Region, given in logical coordinates, by the CombineRgn mode. A DC
// without a clip starts from (-32767, -32767, 32767, 32767). Region is moved by minus the window
// origin for the combination and moved back after. True unless the clip became empty.
Boolean oxClipRegionCombine(HDC DC, HRGN Region, Integer Mode);
// False for an empty rectangle; for a TOXCDibCanvas without a handle, whether the rectangle
// meets its clip rectangle; else RectVisible.
Boolean oxRectVisible(TCanvas* Canvas, const TRect& Rect);
// Narrows the canvas's clip to Rect, Saved holding what the matching oxCanvasRestoreClip puts
// back. False, with Saved 0 and the clip as it was, for an empty rectangle or one outside the
// clip. A TOXCDibCanvas without a handle narrows its clip rectangle instead, Saved being a region
// of the rectangle before. On any other canvas an intersection that comes out empty is restored
// at once.
Boolean oxCanvasIntersectClip(TCanvas* Canvas, const TRect& Rect, HRGN& Saved);
// The counterpart of a True oxCanvasIntersectClip; nothing for a Saved of 0. The handle-less DIB
// canvas takes the saved region's bounding box (the empty rectangle for an empty region) as its
// clip rectangle and the region is deleted; every other canvas goes through oxRestoreClipRegion.
void oxCanvasRestoreClip(TCanvas* Canvas, HRGN Saved);

// The window origin moves so that drawing shifts by (DX, DY); Previous is the origin before.
void oxMoveWindowOrigin(HDC DC, Integer DX, Integer DY, TPoint& Previous);
void oxMoveWindowOrigin(HDC DC, const TPoint& Delta, TPoint& Previous);
// Puts a saved origin back.
void oxSetWindowOrigin(HDC DC, const TPoint& Origin);
// SetWindowRgn without redraw (the window owns the region from then on), then, when asked,
// RedrawWindow with RDW_INVALIDATE and RDW_UPDATENOW.
void oxSetWindowRegion(HWND Window, HRGN Region, Boolean Redraw);

// ---------------------------------------------------------------------------------------------
// Regions

enum class TOXCRegionCombineMode : uint8_t { rcmOr, rcmAnd, rcmXor, rcmDiff, rcmCopy };
using enum TOXCRegionCombineMode;

// Owns one region handle (ENotEnoughGraphicResources "region" when it cannot be made).
class TOXCRegion : public TObject {
  OXC_CLASS(TOXCRegion, TObject)
 public:
  // An empty rectangular region.
  TOXCRegion();
  explicit TOXCRegion(const TRect& Rect);
  ~TOXCRegion() override;
  TOXCRegion(const TOXCRegion&) = delete;
  TOXCRegion& operator=(const TOXCRegion&) = delete;

  static TOwned<TOXCRegion> Create() { return MakeOwned<TOXCRegion>(); }
  static TOwned<TOXCRegion> CreateRect(const TRect& Rect) { return MakeOwned<TOXCRegion>(Rect); }

  HRGN Handle() const noexcept { return FHandle; }
  // Copy replaces the region by the rectangle's; the other modes combine the rectangle into it.
  void Combine(const TRect& Rect, TOXCRegionCombineMode Mode);
  // The bounding box; the empty rectangle (0, 0, 0, 0) for an empty region.
  TRect GetBounds() const;
  Boolean IsEmpty() const;
  // SetRectRgn (0, 0, 0, 0).
  void Reset();

 private:
  HRGN FHandle = nullptr;
};

// A copy of a region's data as GetRegionData writes it: the 32-byte header, then Count
// rectangles in bands. Empty (Count 0, no data) for an empty or missing region.
class TOXCRegionData : public TObject {
  OXC_CLASS(TOXCRegionData, TObject)
 public:
  TOXCRegionData() = default;
  TOXCRegionData(const TOXCRegionData&) = delete;
  TOXCRegionData& operator=(const TOXCRegionData&) = delete;

  static TOwned<TOXCRegionData> CreateFromRegion(HRGN Region);
  // The DC's clip region moved by the window origin into logical coordinates; empty when the DC
  // has no clip region.
  static TOwned<TOXCRegionData> CreateFromDC(HDC DC);

  Integer Count() const noexcept { return FCount; }
  // The first rectangle, right after the header; 0 when empty.
  const RECT* Rects() const noexcept { return FRects; }
  const RGNDATA* Data() const noexcept { return reinterpret_cast<const RGNDATA*>(FData.get()); }
  DWORD Size() const noexcept { return FSize; }

 private:
  void Load(HRGN Region);

  std::unique_ptr<Byte[]> FData;
  DWORD FSize = 0;
  Integer FCount = 0;
  const RECT* FRects = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Shared canvases, UI thread only, freed at the graphics' end

// Its handle is GetDCEx of the desktop with DCX_CACHE and DCX_LOCKWINDOWUPDATE, made when first
// asked for.
class TOXCScreenCanvas : public TCanvas {
  OXC_CLASS(TOXCScreenCanvas, TCanvas)
 public:
  TOXCScreenCanvas() = default;
  // Always gives the DC back, locked or not.
  ~TOXCScreenCanvas() override;

  // Gives the DC back (ReleaseDC) unless the canvas is locked; the next use gets a new one.
  void Release();

 protected:
  void CreateHandle() override;

 private:
  void ReleaseDCNow();

  HDC FDC = nullptr;
};

// Its handle is a compatible memory DC with a 1 x 1 compatible bitmap selected; both are
// deleted with the canvas.
class TOXCMeasureCanvas : public TCanvas {
  OXC_CLASS(TOXCMeasureCanvas, TCanvas)
 public:
  TOXCMeasureCanvas() = default;
  ~TOXCMeasureCanvas() override;

 protected:
  void CreateHandle() override;

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

// The shared canvases, made on first use.
TOXCScreenCanvas* oxScreenCanvas();
TOXCMeasureCanvas* oxMeasureCanvas();

// The shared paint render, through which every alpha routine below paints: each opens one session
// with BeginPaintCanvas on its canvas and ends it, also when drawing raises. Its sessions must
// honour the DC's clip region and window origin, since the frames cut their inner part out of
// the clip. None is installed until the graphics' start-up makes one; while there is none the
// alpha routines draw nothing. The canvas routines own the installed render.
TOXC2DRender* oxPaintRender() noexcept;
// Installs Render (nil for none) and hands back the one it replaces, nil when there was none.
TOwned<TOXC2DRender> oxSetPaintRender(TOwned<TOXC2DRender> Render);

// Frees the shared canvases and the shared paint render; the graphics shutdown runs it, before
// the drawing library the render paints with shuts down. A later use makes the canvases again.
void FinalizeCanvas();

// ---------------------------------------------------------------------------------------------
// Text: Unicode GDI calls on the canvas's DC with its current font and colours. Italic glyphs
// lean past their advances, so italic widths grow by half the average character width; Wine's
// extents run short for every font and would get the same, but oxIsWine never answers True here.

// How a line of text sits in its rectangle, across and down: TAlignment and TVerticalAlignment
// of the run-time's classes.

// GetTextExtentPoint32W, with the italic width added. An empty text or a Length below 1 is
// (0, 0) without measuring.
TSize oxTextSize(TCanvas* Canvas, const UnicodeString& Text);
TSize oxTextSizeBuffer(TCanvas* Canvas, const char16_t* Chars, Integer Length);
// DrawTextW with DT_CALCRECT and DT_WORDBREAK on (0, 0, MaxWidth, 2), a MaxWidth below 1 being
// 65535: the wrapped lines' height, and the widest line's width when they are several (the given
// width for one line, as DT_CALCRECT leaves it).
TSize oxTextSizeWrapped(TCanvas* Canvas, const UnicodeString& Text, Integer MaxWidth);
// The height of "Qq" in the canvas font.
Integer oxCanvasTextHeight(TCanvas* Canvas);
// The font put on the measuring canvas with its exact height, and the text measured there.
TSize oxFontTextSize(TFont* Font, const UnicodeString& Text);
Integer oxFontTextHeight(TFont* Font);
// DrawTextW with the flags; with DT_CALCRECT the right edge grows by the italic width.
void oxDrawTextFlags(TCanvas* Canvas, TRect& Rect, const UnicodeString& Text, UINT Flags);
// ExtTextOutW at (X, Y), the cell's top-left; clipped (ETO_CLIPPED) to Clip when one is given.
void oxExtTextOut(TCanvas* Canvas, Integer X, Integer Y, const UnicodeString& Text,
                  const TRect* Clip = nullptr);

// Shortens Text to MaxWidth when Size (its measured size) is wider: as many characters as fit in
// MaxWidth less the width of "…" (at least 0), then "…"; Size is measured again. Answers the
// characters kept: the whole length when nothing was cut, 0 when even "…" is too wide, which
// leaves "…" alone. A surrogate pair is kept or cut whole.
Integer oxTextEllipsize(TCanvas* Canvas, UnicodeString& Text, TSize& Size, Integer MaxWidth);

// One text in a rectangle. Nothing for an empty text or a rectangle that is not visible. Word
// wrap, or a carriage return in the text, goes through DrawTextW with the alignments' flags,
// DT_END_ELLIPSIS and DT_WORDBREAK as asked: never DT_SINGLELINE, so the vertical alignment has
// no effect there and "&" marks a prefix. Left and top without ellipsis is ExtTextOutW at the
// top-left corner; anything else is measured, shortened to the width with ellipsis, placed by
// the alignments (KeepInside raises the start to at least the top-left corner, so a text larger
// than the rectangle starts there) and drawn. ExtTextOutW is clipped to the rectangle.
void oxTextDraw(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect, TAlignment Horizontal,
                TVerticalAlignment Vertical, Boolean EndEllipsis, Boolean KeepInside, Boolean WordWrap);
// The text as oxTextDraw on one line (kept inside), with the characters from HighlightStart up to
// HighlightEnd (0-based, end excluded) over a HighlightBackground fill, the rectangle's height
// and no wider than the rectangle, in HighlightText. The range is cut to the text, and to the
// characters an ellipsis keeps; an empty range is oxTextDraw without word wrap or keep inside.
// The rest is drawn with the highlight excluded from the clip; the font colour and the clip are
// put back after. The highlight's fill leaves the brush solid in its colour, as oxFillRect does.
void oxTextDrawHighlighted(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect,
                           TAlignment Horizontal, TVerticalAlignment Vertical, Boolean EndEllipsis,
                           Integer HighlightStart, Integer HighlightEnd, TColor HighlightBackground,
                           TColor HighlightText);
// The text turned a quarter counter-clockwise, reading upwards, with the font's orientation 900
// for the call and 0 after it. Along is the alignment along the text (left-justified at the
// bottom, right-justified at the top), Vertical that of the line across it (top at the left,
// bottom at the right); with ellipsis the text is shortened to the rectangle's height. Not kept
// inside and not clipped. Nothing for an empty text or a rectangle that is not visible.
void oxTextDrawVertical(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect, TAlignment Along,
                        TVerticalAlignment Vertical, Boolean EndEllipsis);

// ---------------------------------------------------------------------------------------------
// Fonts. A full assign keeps the point size across pixels per inch; these routines keep the
// pixel height instead.

// When the two fonts' handles differ (each font owns its own, so unless Target is Source), Target
// takes Source and then its exact height; in every case Target's colour becomes Color.
void oxAssignFont(TFont* Target, TFont* Source, TColor Color);
// Target takes Source when their handles differ; its height becomes Source's, or, when the two
// DPIs differ, Source's height taken back to 96 DPI from SourceDpi and scaled to TargetDpi.
void oxAssignFontScaled(TFont* Target, TFont* Source, Integer SourceDpi, Integer TargetDpi);
// A new font with Font's pixels per inch, assigned from it.
TOwned<TFont> oxCloneFont(TFont* Font);
// Target (the canvas's font) takes Font and then its exact height.
void oxFontAssign(TFont* Target, TFont* Font);
void oxAssignCanvasFont(TCanvas* Canvas, TFont* Font);

// ---------------------------------------------------------------------------------------------
// Fills, frames and glyphs (plain GDI, TColor)

inline constexpr TOXCBorders oxAllBorders{mLeft, mTop, mRight, mBottom};

// Nothing for clNone; else the brush becomes solid in the colour and fills the rectangle.
void oxFillRect(TCanvas* Canvas, const TRect& Rect, TColor Color);
// FillRect with the stock black brush: every byte 0.
void oxResetRect(HDC DC, const TRect& Rect);
// A frame Thickness wide inside the rectangle on the chosen sides, filled through the clip with
// the inner part excluded; nothing for clNone.
void oxDrawFrameSides(TCanvas* Canvas, const TRect& Rect, TColor Color, Integer Thickness, TOXCBorders Sides);
void oxDrawFrame(TCanvas* Canvas, const TRect& Rect, TColor Color, Integer Thickness = 1);
// A 1-pixel frame in Outer on the rectangle and one in Inner on the rectangle shrunk by 1 on
// those sides.
void oxDrawDoubleFrame(TCanvas* Canvas, const TRect& Rect, TColor Outer, TColor Inner,
                       TOXCBorders Sides = oxAllBorders);
// Color1 clNone fills with Color2; Color2 clNone or equal to Color1 fills with Color1, all by
// plain GDI. Two colours make oxFillGradientAlpha of both, opaque.
void oxFillGradient(TCanvas* Canvas, const TRect& Rect, TColor Color1, TColor Color2, Boolean Vertical);
// A dotted 1-pixel frame: a checkerboard of 1-pixel cells whose corner cell is the colour and
// whose others take the pixel found at the top-left corner first, through the clip with the
// rectangle shrunk by 1 excluded. clDefault is the canvas font's colour, and the window-text
// colour when that is clDefault too; clNone draws nothing. A corner outside the surface or the
// clip reads as CLR_INVALID, whose low 24 bits (white) are used as they are.
void oxDrawFocusRect(TCanvas* Canvas, const TRect& Rect, TColor Color);
// A pattern brush of 2 x 2 cells of CellSize pixels (top-left and bottom-right ColorB, the others
// ColorA) fills the rectangle, the pattern starting at its top-left corner whatever the window
// origin; the brush origin is put back after. Nothing for a cell size below 1.
void oxDrawCheckerboardEx(HDC DC, const TRect& Rect, TColor ColorA, TColor ColorB, Integer CellSize);
// Cells of 8 pixels, white and $BFBFBF.
void oxDrawCheckerboard(HDC DC, const TRect& Rect);

// A 1-pixel frame in FrameColor, inside it one in InnerFrameColor; inside that, for the Default
// colour, an InnerFrameColor fill with "?" centred in FrameColor on a clear brush (the font
// colour is put back, the brush stays clear), and for any other colour a checkerboard of 4-pixel
// cells of InnerFrameColor and CellColor (CellColor at the corner), with the colour itself
// painted over the cells with its alpha (oxFillRectAlpha). Finally the whole swatch is excluded
// from the clip.
void oxDrawColorSwatchEx(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, TColor FrameColor,
                         TColor InnerFrameColor, TColor CellColor);
// Frame $808080, inner frame white, cells $BFBFBF.
void oxDrawColorSwatch(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color);

enum class TOXCArrowKind : uint8_t { akLeft, akRight, akUp, akDown };
using enum TOXCArrowKind;

// With n = oxMulDiv(3, Dpi, 96): left and right arrows n + 1 wide by 2n + 1 high, up and down
// arrows 2n + 1 wide by n + 1 high.
TSize oxArrowSize(TOXCArrowKind Kind, Integer Dpi);
// The arrow's box centred in the rectangle, filled as n + 1 lines with the canvas brush in the
// colour: the first, 2n + 1 long, along the side opposite the tip, each next one a pixel nearer
// the tip and a pixel shorter at both ends, down to the 1-pixel tip. Nothing for clNone.
void oxDrawArrow(TCanvas* Canvas, const TRect& Rect, TColor Color, TOXCArrowKind Kind, Integer Dpi);

// ---------------------------------------------------------------------------------------------
// Fills, frames and glyphs with alpha (TAlphaColor, through the shared paint render). None and
// Default are no colours: they draw nothing and open no session.

// One session: a Radius of 0 or less fills the rectangle; a positive one fills a rounded
// rectangle of that radius on both axes (each capped at a third of its side), antialiased and
// aligned to whole pixels, so that its straight edges stay as sharp as a plain fill's.
void oxFillRectAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Radius = 0);
// As oxDrawFrameSides and oxDrawFrame, filled with oxFillRectAlpha through the clip with the inner
// part excluded; the clip is put back also when the fill raises.
void oxDrawFrameSidesAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Thickness,
                           TOXCBorders Sides);
void oxDrawFrameAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Thickness = 1);
// As oxDrawDoubleFrame.
void oxDrawDoubleFrameAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Outer, TAlphaColor Inner,
                            TOXCBorders Sides = oxAllBorders);
// Equal colours or an invalid Color1 fill with Color2, an invalid Color2 fills with Color1 (both
// through oxFillRectAlpha); two colours make one session filling a linear gradient from Color1 to
// Color2, top to bottom when Vertical, else left to right.
void oxFillGradientAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color1, TAlphaColor Color2,
                         Boolean Vertical);
// The rectangle filled with the colour's RGB at alpha 100 and framed (1 pixel) in its RGB, opaque.
// Nothing for an empty rectangle or an invalid colour, whose RGB is no colour to show.
void oxDrawSelectionRect(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color);
// oxDrawArrow's lines, each filled in the colour, all in one session.
void oxDrawArrowAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, TOXCArrowKind Kind, Integer Dpi);

// ---------------------------------------------------------------------------------------------
// Blits

// StretchBlt SRCCOPY.
void oxStretchBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect);
// The source rectangle repeated (BitBlt SRCCOPY) in rows and columns from the target's top-left
// until it covers the target, clipped to it. Nothing when either rectangle is empty or the target
// is not visible.
void oxTileBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect);
