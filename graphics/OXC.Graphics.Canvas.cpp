/*
 * Draws and measures on a canvas or DC: text, fills, frames, gradients, arrows, checkerboards and
 * tiled bitmaps, along with the clip and window-origin handling these need. Opaque drawing goes to
 * GDI through the canvas's brush, font and DC, while drawing with alpha runs in a session of one
 * shared render and paints nothing until oxSetPaintRender has supplied it. Clip changes follow a
 * save, narrow, draw, restore order, with scratch regions borrowed from a small pool of atomic
 * slots. The shared canvases and the render are plain globals without a lock, kept until
 * FinalizeCanvas. Clips and brush origins are in device coordinates and rectangles in logical
 * ones, so several routines convert by the window origin.
 */
#include "graphics/OXC.Graphics.Canvas.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.Scope.h"

namespace {

// The two canvases are made on first request; the render is not, and stays null until
// oxSetPaintRender installs one.
TOwned<TOXCScreenCanvas> ScreenCanvas;
TOwned<TOXCMeasureCanvas> MeasureCanvas;
TOwned<TOXC2DRender> PaintRender;

// The rectangle every clip fits in, for a DC that has none.
constexpr Integer ClipLimit = 32767;

RECT ToRECT(const TRect& R) noexcept {
  return RECT{R.Left, R.Top, R.Right, R.Bottom};
}

TRect FromRECT(const RECT& R) noexcept {
  return {Integer(R.left), Integer(R.top), Integer(R.right), Integer(R.bottom)};
}

// Positions are worked out in 64 bits, so that rectangles near the ends of the coordinate range
// cannot overflow them; what lands beyond the range is pinned to its end.
Integer Pinned(Int64 Value) noexcept {
  return Integer(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// A rectangle from -2000000000 to 2000000000 is 4000000000 wide, which comes back as 2147483647
// instead of wrapping to a negative width.
Integer WidthOf(const TRect& R) noexcept {
  return Pinned(Int64(R.Right) - R.Left);
}

Integer HeightOf(const TRect& R) noexcept {
  return Pinned(Int64(R.Bottom) - R.Top);
}

// GDI takes the count as a signed 32-bit number, so a longer text is measured and drawn by its
// first 2147483647 units.
Integer LengthOf(const UnicodeString& Text) noexcept {
  return Integer(std::min<size_t>(Text.size(), std::numeric_limits<Integer>::max()));
}

// What italic glyphs lean past their advances: half the average character width (for every
// font under Wine, whose extents run short).
Integer ItalicExtra(TCanvas* Canvas, HDC DC) {
  // The metrics are those of the font selected into DC, so callers take DC from Canvas->Handle()
  // before asking. An average width of 7 gives 3; failed metrics add nothing.
  if (!oxIsWine() && !Canvas->Font()->Style().Contains(fsItalic)) return 0;
  TEXTMETRICW Metrics;
  if (!GetTextMetricsW(DC, &Metrics)) return 0;
  return Integer(Metrics.tmAveCharWidth / 2);
}

// Where a text of the size starts in the rectangle; KeepInside raises it to the top-left corner.
TPoint TextPosition(const TRect& Rect, const TSize& Size, TAlignment Horizontal, TVerticalAlignment Vertical,
                    Boolean KeepInside) noexcept {
  // Between 10 and 110 a text 41 wide is centred at (10 + 110 - 41) / 2 = 39. One 140 wide would
  // start at -10, left of the rectangle, and KeepInside moves it to 10, so that its beginning
  // shows and its end is cut.
  Int64 X = Rect.Left;
  if (Horizontal == taRightJustify)
    X = Int64(Rect.Right) - Size.cx;
  else if (Horizontal == taCenter)
    X = (Int64(Rect.Left) + Rect.Right - Size.cx) / 2;
  Int64 Y = Rect.Top;
  if (Vertical == taAlignBottom)
    Y = Int64(Rect.Bottom) - Size.cy;
  else if (Vertical == taVerticalCenter)
    Y = (Int64(Rect.Top) + Rect.Bottom - Size.cy) / 2;
  if (KeepInside) {
    X = std::max<Int64>(X, Rect.Left);
    Y = std::max<Int64>(Y, Rect.Top);
  }
  return {Pinned(X), Pinned(Y)};
}

// Each font owns its handle, so the handles differ unless the two are one font. Two fonts
// without handles (the GDI could make none) count as different, so that the copy still happens.
Boolean HandlesDiffer(TFont* A, TFont* B) {
  HFONT Handle = A->Handle();
  return !Handle || Handle != B->Handle();
}

constexpr char16_t Ellipsis = u'\u2026';

HRGN NewRegion(const TRect& Rect) {
  // The caller owns the region and must delete it or hand it to the pool. Failure raises, so
  // callers need not test for null.
  HRGN Region = CreateRectRgn(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  if (!Region) throw ENotEnoughGraphicResources(u"region", Rect.Width(), Rect.Height());
  return Region;
}

TPoint WindowOrigin(HDC DC) noexcept {
  POINT Origin;
  GetWindowOrgEx(DC, &Origin);
  return {Integer(Origin.x), Integer(Origin.y)};
}

// The DIB canvas that has no DC at the moment, whose clip rectangle stands for the clip.
TOXCDibCanvas* HandleLessDibCanvas(TCanvas* Canvas) noexcept {
  // Callers test this before they touch Handle(), so that the clip rectangle is used for as long
  // as the canvas has no DC.
  auto* Dib = dynamic_cast<TOXCDibCanvas*>(Canvas);
  return Dib && !Dib->HandleAllocated() ? Dib : nullptr;
}

// A pattern pixel of the bitmap's 0xAARRGGBB words from a colour.
DWORD PatternWord(TColor Color) noexcept {
  // A COLORREF holds red in its low byte and the bitmap word holds blue there, so the two change
  // places: 0x0000FF, pure red, becomes 0xFF0000. The top byte stays 0.
  const COLORREF C = COLORREF(ColorToRGB(Color));
  return (DWORD(GetRValue(C)) << 16) | (DWORD(GetGValue(C)) << 8) | GetBValue(C);
}

// Runs Draw in one session of the shared paint render on the canvas, which ends however the
// drawing ends. Nothing without a render.
template <class F>
void PaintOn(TCanvas* Canvas, F&& Draw) {
  TOXC2DRender* Render = PaintRender.get();
  if (!Render) return;
  // The session is opened before the scope guard exists, so EndPaint runs only for a
  // BeginPaintCanvas that returned, and then also when Draw throws.
  Render->BeginPaintCanvas(Canvas);
  TScopeExit End([Render] { Render->EndPaint(); });
  Draw(*Render);
}

// The lines of an arrow centred in the rectangle, from the side opposite the tip to the 1-pixel
// tip. None for a negative DPI.
std::vector<TRect> ArrowLines(const TRect& Rect, TOXCArrowKind Kind, Integer Dpi) {
  // At 96 DPI N is 3 and the arrow has four lines, 7, 5, 3 and 1 pixels long; at 192 DPI N is 6
  // and there are seven. oxArrowSize uses the same formula, and the two must stay in step or the
  // lines leave the centred box.
  const Integer N = oxMulDiv(3, Dpi, 96);
  if (N < 0) return {};
  const TSize Size = oxArrowSize(Kind, Dpi);
  TRect Box = Rect;
  oxRectCenterHorz(Box, Size.cx);
  oxRectCenterVert(Box, Size.cy);
  std::vector<TRect> Lines;
  Lines.reserve(size_t(N) + 1);
  for (Integer I = 0; I <= N; ++I) {
    // Line I lies I pixels in from the side opposite the tip and spans I .. 2N - I across.
    const Integer From = I;
    const Integer To = 2 * N + 1 - I;
    switch (Kind) {
      case akDown:
        Lines.push_back({Box.Left + From, Box.Top + I, Box.Left + To, Box.Top + I + 1});
        break;
      // Up and left count their lines back from the bottom or right edge, because the widest line
      // lies opposite the tip.
      case akUp:
        Lines.push_back({Box.Left + From, Box.Bottom - I - 1, Box.Left + To, Box.Bottom - I});
        break;
      case akRight:
        Lines.push_back({Box.Left + I, Box.Top + From, Box.Left + I + 1, Box.Top + To});
        break;
      case akLeft:
        Lines.push_back({Box.Right - I - 1, Box.Top + From, Box.Right - I, Box.Top + To});
        break;
    }
  }
  return Lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The region pool

std::atomic<HRGN> TOXCRegionManager::FSlots[TOXCRegionManager::SlotCount];

// A pooled region still holds whatever its last user left in it, so the caller must set its
// contents before reading them. It goes back through Release.
HRGN TOXCRegionManager::Acquire() {
  for (auto& Slot : FSlots) {
    // The load spares the exchange's write on slots that are empty anyway.
    if (!Slot.load(std::memory_order_relaxed)) continue;
    // The exchange is what takes ownership: two threads may both see the slot filled, but just one
    // gets the handle and the other gets null and moves on to the next slot.
    if (HRGN Region = Slot.exchange(nullptr, std::memory_order_acq_rel)) return Region;
  }
  return NewRegion({0, 0, 0, 0});
}

// Puts the region in the first slot and carries whatever it displaced to the next, until an empty
// slot ends the chain or the last one displaced is deleted. With A in the first slot and the
// second empty, releasing B leaves B, then A. The caller must not use the handle afterwards.
void TOXCRegionManager::Release(HRGN Region) noexcept {
  for (auto& Slot : FSlots) {
    if (!Region) return;
    Region = Slot.exchange(Region, std::memory_order_acq_rel);
  }
  if (Region) DeleteObject(Region);
}

// Frees the regions parked in the slots. One still held by a caller is not among them, and its
// later Release would park it again, so this belongs after the last use of the pool.
void TOXCRegionManager::Finalize() noexcept {
  for (auto& Slot : FSlots)
    if (HRGN Region = Slot.exchange(nullptr, std::memory_order_acq_rel)) DeleteObject(Region);
}

// ---------------------------------------------------------------------------------------------
// Clip and origin

HRGN oxSaveClipRegion(HDC DC) {
  HRGN Region = TOXCRegionManager::Acquire();
  // GetClipRgn answers 1 only when the DC has a clip region. Otherwise the region is emptied,
  // because a pooled one may hold old contents and oxRestoreClipRegion reads empty as no clip.
  if (GetClipRgn(DC, Region) != 1) SetRectRgn(Region, 0, 0, 0, 0);
  return Region;
}

// Ends the life of a region from oxSaveClipRegion: the handle returns to the pool and must not be
// restored a second time. SelectClipRgn works on a copy, so the region can be given back at once.
void oxRestoreClipRegion(HDC DC, HRGN Region) {
  if (!Region) return;
  RECT Box;
  SelectClipRgn(DC, GetRgnBox(Region, &Box) == NULLREGION ? nullptr : Region);
  TOXCRegionManager::Release(Region);
}

Boolean oxIntersectClipRect(HDC DC, const TRect& Rect) {
  // GDI answers 0 for an error and 1 for an empty clip, so both come out as false. The clip has
  // been narrowed even when the answer is false, and the caller still has to restore it.
  return IntersectClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom) > NULLREGION;
}

void oxExcludeClipRect(HDC DC, const TRect& Rect) {
  // When the inner part of a frame comes out empty nothing is cut from the clip, and the frame
  // then fills its whole rectangle.
  if (Rect.IsEmpty()) return;
  ExcludeClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

Boolean oxClipRegionCombine(HDC DC, HRGN Region, Integer Mode) {
  HRGN Clip = TOXCRegionManager::Acquire();
  TScopeExit GiveBack([Clip] { TOXCRegionManager::Release(Clip); });
  // A DC without a clip gets a large rectangle in its place, so that modes such as RGN_DIFF have
  // something to subtract from.
  if (GetClipRgn(DC, Clip) != 1) SetRectRgn(Clip, -ClipLimit, -ClipLimit, ClipLimit, ClipLimit);
  // The clip is kept in device coordinates, the region comes in logical ones.
  const TPoint Origin = WindowOrigin(DC);
  // With the window origin at 10, a region at logical 30 moves to device 20. The caller's own
  // region is shifted for the combination and shifted back below, so it must not be in use
  // elsewhere meanwhile.
  OffsetRgn(Region, -Origin.X, -Origin.Y);
  const Integer Result = CombineRgn(Clip, Clip, Region, Mode);
  OffsetRgn(Region, Origin.X, Origin.Y);
  SelectClipRgn(DC, Clip);
  return Result > NULLREGION;
}

Boolean oxRectVisible(TCanvas* Canvas, const TRect& Rect) {
  if (Rect.IsEmpty()) return false;
  if (TOXCDibCanvas* Dib = HandleLessDibCanvas(Canvas)) return Rect.IntersectsWith(Dib->ClipRectangle());
  const RECT R = ToRECT(Rect);
  return RectVisible(Canvas->Handle(), &R);
}

// True means the clip was narrowed and Saved must go to oxCanvasRestoreClip; false means nothing
// of Rect would show, the clip is as it was and Saved is null. Callers can therefore skip their
// drawing on false without any cleanup.
Boolean oxCanvasIntersectClip(TCanvas* Canvas, const TRect& Rect, HRGN& Saved) {
  Saved = nullptr;
  if (Rect.IsEmpty()) return false;
  if (TOXCDibCanvas* Dib = HandleLessDibCanvas(Canvas)) {
    const TRect Clip = Dib->ClipRectangle();
    if (!Rect.IntersectsWith(Clip)) return false;
    // There is no DC clip to copy here, so the old clip rectangle travels in a region of its own,
    // and oxCanvasRestoreClip reads it back as the region's bounding box.
    Saved = NewRegion(Clip);
    Dib->SetClipRectangle(TRect::Intersect(Clip, Rect));
    return true;
  }
  if (!oxRectVisible(Canvas, Rect)) return false;
  HDC DC = Canvas->Handle();
  HRGN Region = oxSaveClipRegion(DC);
  // The intersection has already changed the DC's clip when it turns out empty, so it is undone
  // before answering false.
  if (!oxIntersectClipRect(DC, Rect)) {
    oxRestoreClipRegion(DC, Region);
    return false;
  }
  Saved = Region;
  return true;
}

void oxCanvasRestoreClip(TCanvas* Canvas, HRGN Saved) {
  if (!Saved) return;
  if (TOXCDibCanvas* Dib = HandleLessDibCanvas(Canvas)) {
    RECT Box{};
    // An empty region means an empty clip rectangle on this path, whereas oxRestoreClipRegion
    // takes it as no clip at all.
    if (GetRgnBox(Saved, &Box) == NULLREGION) Box = RECT{};
    Dib->SetClipRectangle({Integer(Box.left), Integer(Box.top), Integer(Box.right), Integer(Box.bottom)});
    DeleteObject(Saved);
    return;
  }
  oxRestoreClipRegion(Canvas->Handle(), Saved);
}

void oxMoveWindowOrigin(HDC DC, Integer DX, Integer DY, TPoint& Previous) {
  // Device = logical - origin: drawing moves by (DX, DY) when the origin moves the other way.
  Previous = WindowOrigin(DC);
  // From origin 0 a DX of 5 sets the origin to -5, and logical 0 then lands on device 5. Moves add
  // up, and handing Previous to oxSetWindowOrigin undoes this one.
  SetWindowOrgEx(DC, Previous.X - DX, Previous.Y - DY, nullptr);
}

void oxMoveWindowOrigin(HDC DC, const TPoint& Delta, TPoint& Previous) {
  oxMoveWindowOrigin(DC, Delta.X, Delta.Y, Previous);
}

void oxSetWindowOrigin(HDC DC, const TPoint& Origin) {
  SetWindowOrgEx(DC, Origin.X, Origin.Y, nullptr);
}

// After a successful SetWindowRgn the system owns Region, so the caller must neither delete nor
// reuse it. The call itself is told not to redraw; with Redraw the window is invalidated and
// repainted before this returns.
void oxSetWindowRegion(HWND Window, HRGN Region, Boolean Redraw) {
  SetWindowRgn(Window, Region, false);
  if (Redraw) RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------------------------
// Regions

TOXCRegion::TOXCRegion() : FHandle(NewRegion({0, 0, 0, 0})) {}

TOXCRegion::TOXCRegion(const TRect& Rect) : FHandle(NewRegion(Rect)) {}

TOXCRegion::~TOXCRegion() {
  DeleteObject(FHandle);
}

void TOXCRegion::Combine(const TRect& Rect, TOXCRegionCombineMode Mode) {
  // Indexed by the value of the mode, so the order here must follow the enumerators of
  // TOXCRegionCombineMode.
  static constexpr Integer Modes[] = {RGN_OR, RGN_AND, RGN_XOR, RGN_DIFF, RGN_COPY};
  HRGN Temp = NewRegion(Rect);
  // RGN_COPY copies the first source, so Temp has to stand in that place; the general call below
  // would copy FHandle onto itself.
  if (Mode == rcmCopy)
    CombineRgn(FHandle, Temp, nullptr, RGN_COPY);
  else
    CombineRgn(FHandle, FHandle, Temp, Modes[static_cast<Integer>(Mode)]);
  DeleteObject(Temp);
}

TRect TOXCRegion::GetBounds() const {
  RECT Box{};
  if (GetRgnBox(FHandle, &Box) == NULLREGION) return {};
  return {Integer(Box.left), Integer(Box.top), Integer(Box.right), Integer(Box.bottom)};
}

Boolean TOXCRegion::IsEmpty() const {
  RECT Box;
  return GetRgnBox(FHandle, &Box) == NULLREGION;
}

void TOXCRegion::Reset() {
  SetRectRgn(FHandle, 0, 0, 0, 0);
}

// The region is only read and stays the caller's. A null or empty one gives an object without
// rectangles.
TOwned<TOXCRegionData> TOXCRegionData::CreateFromRegion(HRGN Region) {
  auto Data = MakeOwned<TOXCRegionData>();
  Data->Load(Region);
  return Data;
}

TOwned<TOXCRegionData> TOXCRegionData::CreateFromDC(HDC DC) {
  auto Data = MakeOwned<TOXCRegionData>();
  HRGN Clip = TOXCRegionManager::Acquire();
  TScopeExit GiveBack([Clip] { TOXCRegionManager::Release(Clip); });
  // Without a clip region on the DC the result has no rectangles. Otherwise the clip moves from
  // device to logical coordinates: with the window origin at 10, device 20 becomes 30.
  if (GetClipRgn(DC, Clip) == 1) {
    const TPoint Origin = WindowOrigin(DC);
    OffsetRgn(Clip, Origin.X, Origin.Y);
    Data->Load(Clip);
  }
  return Data;
}

void TOXCRegionData::Load(HRGN Region) {
  if (!Region) return;
  // The first call asks for the size alone and the second must fill exactly that many bytes. The
  // fields are set after the last check, so a failure or an empty region leaves them untouched.
  const DWORD Size = GetRegionData(Region, 0, nullptr);
  if (Size < sizeof(RGNDATAHEADER)) return;
  auto Buffer = std::make_unique<Byte[]>(Size);
  if (GetRegionData(Region, Size, reinterpret_cast<RGNDATA*>(Buffer.get())) != Size) return;
  const auto* Header = reinterpret_cast<const RGNDATAHEADER*>(Buffer.get());
  if (Header->nCount == 0) return;
  FCount = Integer(Header->nCount);
  // Points into the buffer's heap block. Moving the pointer into FData does not move the block, so
  // FRects holds for as long as FData does.
  FRects = reinterpret_cast<const RECT*>(Buffer.get() + sizeof(RGNDATAHEADER));
  FSize = Size;
  FData = std::move(Buffer);
}

// ---------------------------------------------------------------------------------------------
// Shared canvases

TOXCScreenCanvas::~TOXCScreenCanvas() {
  ReleaseDCNow();
}

void TOXCScreenCanvas::CreateHandle() {
  // The DC is fetched once and kept until Release or the destructor. DCX_LOCKWINDOWUPDATE lets it
  // draw even while LockWindowUpdate holds the desktop's other drawing back.
  if (!FDC) FDC = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  if (FDC) SetHandle(FDC);  // Handle raises without one: the canvas cannot draw
}

void TOXCScreenCanvas::Release() {
  // While someone has the canvas locked the DC stays, since giving it back would pull it from
  // under their drawing.
  if (LockCount() == 0) ReleaseDCNow();
}

void TOXCScreenCanvas::ReleaseDCNow() {
  if (!FDC) return;
  // The canvas takes its tools out of the DC before the DC goes back.
  SetHandle(nullptr);
  ReleaseDC(GetDesktopWindow(), FDC);
  FDC = nullptr;
}

TOXCMeasureCanvas::~TOXCMeasureCanvas() {
  if (!FDC) return;
  // The canvas takes its tools out of the DC before the DC goes.
  SetHandle(nullptr);
  // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back in
  // first.
  SelectObject(FDC, FOldBitmap);
  DeleteObject(FBitmap);
  DeleteDC(FDC);
}

void TOXCMeasureCanvas::CreateHandle() {
  if (FDC) {
    SetHandle(FDC);
    return;
  }
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) return;  // Handle raises: the canvas cannot draw
  // One pixel is enough, because measuring text depends on the selected font and not on the
  // surface.
  HBITMAP Bitmap = CreateCompatibleBitmap(DC, 1, 1);
  if (!Bitmap) {
    DeleteDC(DC);
    return;
  }
  // The fields are set only once both objects exist, so the destructor can take a non-null FDC as
  // proof that the bitmaps are there too.
  FDC = DC;
  FBitmap = Bitmap;
  FOldBitmap = SelectObject(DC, Bitmap);
  SetHandle(DC);
}

TOXCScreenCanvas* oxScreenCanvas() {
  if (!ScreenCanvas) ScreenCanvas = MakeOwned<TOXCScreenCanvas>();
  return ScreenCanvas.get();
}

TOXCMeasureCanvas* oxMeasureCanvas() {
  if (!MeasureCanvas) MeasureCanvas = MakeOwned<TOXCMeasureCanvas>();
  return MeasureCanvas.get();
}

TOXC2DRender* oxPaintRender() noexcept {
  return PaintRender.get();
}

TOwned<TOXC2DRender> oxSetPaintRender(TOwned<TOXC2DRender> Render) {
  // After the swap the parameter holds the previous render, which passes to the caller. Installing
  // null is allowed and turns the alpha drawing off.
  std::swap(PaintRender, Render);
  return Render;
}

// A later call of oxScreenCanvas or oxMeasureCanvas would make its canvas anew, so this belongs
// after the last drawing and measuring.
void FinalizeCanvas() {
  PaintRender.reset();
  ScreenCanvas.reset();
  MeasureCanvas.reset();
}

// ---------------------------------------------------------------------------------------------
// Text

TSize oxTextSize(TCanvas* Canvas, const UnicodeString& Text) {
  return oxTextSizeBuffer(Canvas, Text.data(), LengthOf(Text));
}

TSize oxTextSizeBuffer(TCanvas* Canvas, const char16_t* Chars, Integer Length) {
  if (Length < 1) return {0, 0};
  HDC DC = Canvas->Handle();
  SIZE Size{};
  GetTextExtentPoint32W(DC, Chars, Length, &Size);
  // The italic allowance is added once per call, so the widths of a text measured in pieces can
  // sum to more than the width of the whole.
  return {Pinned(Int64(Size.cx) + ItalicExtra(Canvas, DC)), Integer(Size.cy)};
}

TSize oxTextSizeWrapped(TCanvas* Canvas, const UnicodeString& Text, Integer MaxWidth) {
  // Without a usable width the text gets 65535 pixels, so in practice only its own line breaks
  // divide it. DT_CALCRECT draws nothing and writes the needed size into R.
  RECT R{0, 0, MaxWidth < 1 ? 65535 : MaxWidth, 2};
  DrawTextW(Canvas->Handle(), Text.data(), LengthOf(Text), &R, DT_CALCRECT | DT_WORDBREAK);
  return {Integer(R.right - R.left), Integer(R.bottom - R.top)};
}

// GDI takes the height from the font and not from the characters, so the two letters merely have
// to be there: an empty text would measure 0.
Integer oxCanvasTextHeight(TCanvas* Canvas) {
  return oxTextSize(Canvas, u"Qq").cy;
}

TSize oxFontTextSize(TFont* Font, const UnicodeString& Text) {
  // The measure canvas is shared and keeps this font afterwards, so a font set on it earlier is
  // lost.
  TOXCMeasureCanvas* Canvas = oxMeasureCanvas();
  oxAssignCanvasFont(Canvas, Font);
  return oxTextSize(Canvas, Text);
}

Integer oxFontTextHeight(TFont* Font) {
  return oxFontTextSize(Font, u"Qq").cy;
}

void oxDrawTextFlags(TCanvas* Canvas, TRect& Rect, const UnicodeString& Text, UINT Flags) {
  HDC DC = Canvas->Handle();
  RECT R = ToRECT(Rect);
  DrawTextW(DC, Text.data(), LengthOf(Text), &R, Flags);
  Rect = FromRECT(R);
  // DrawTextW's own measurement leaves out the slant of italics, so the width is corrected the way
  // oxTextSizeBuffer does it.
  if (Flags & DT_CALCRECT) Rect.Right = Pinned(Int64(Rect.Right) + ItalicExtra(Canvas, DC));
}

void oxExtTextOut(TCanvas* Canvas, Integer X, Integer Y, const UnicodeString& Text, const TRect* Clip) {
  HDC DC = Canvas->Handle();
  const RECT R = Clip ? ToRECT(*Clip) : RECT{};
  ExtTextOutW(DC, X, Y, Clip ? ETO_CLIPPED : 0, Clip ? &R : nullptr, Text.data(), UINT(LengthOf(Text)),
              nullptr);
}

// Size must hold the size of Text on entry. Both are updated when the text is cut, and the result
// is the number of original units kept, the ellipsis not counted; a text that fits returns its
// full length.
Integer oxTextEllipsize(TCanvas* Canvas, UnicodeString& Text, TSize& Size, Integer MaxWidth) {
  const Integer Length = LengthOf(Text);
  if (Length == 0 || MaxWidth >= Size.cx) return Length;
  // For ten characters of 8 pixels, a limit of 50 and an ellipsis of 10, 40 pixels remain and five
  // characters stay. When the ellipsis alone exceeds the limit the room is 0 and the text becomes
  // just the ellipsis.
  const Int64 Available = std::max<Int64>(0, Int64(MaxWidth) - oxTextSizeBuffer(Canvas, &Ellipsis, 1).cx);
  // The advance of a surrogate pair lies on its first unit, so a pair fits whole or not at all.
  Integer Fit = 0;
  SIZE Whole{};
  GetTextExtentExPointW(Canvas->Handle(), Text.data(), Length, Integer(Available), &Fit, nullptr, &Whole);
  Fit = std::clamp(Fit, 0, Length);
  Text.resize(size_t(Fit));
  Text += Ellipsis;
  Size = oxTextSize(Canvas, Text);
  return Fit;
}

void oxTextDraw(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect, TAlignment Horizontal,
                TVerticalAlignment Vertical, Boolean EndEllipsis, Boolean KeepInside, Boolean WordWrap) {
  if (Text.empty() || !oxRectVisible(Canvas, Rect)) return;
  if (WordWrap || Text.find(u'\r') != UnicodeString::npos) {
    // Several lines: DrawTextW breaks them. DT_SINGLELINE would draw the carriage returns as
    // characters, so it stays out, and with it the vertical alignment's effect.
    static constexpr UINT Across[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    // Both tables are indexed by the enumerators' values, so their order must match TAlignment and
    // TVerticalAlignment.
    static constexpr UINT Down[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
    UINT Flags = Across[size_t(Horizontal)] | Down[size_t(Vertical)];
    if (EndEllipsis) Flags |= DT_END_ELLIPSIS;
    if (WordWrap) Flags |= DT_WORDBREAK;
    RECT R = ToRECT(Rect);
    DrawTextW(Canvas->Handle(), Text.data(), LengthOf(Text), &R, Flags);
    return;
  }
  // This position is the rectangle's corner itself, so the text need not be measured.
  if (Horizontal == taLeftJustify && Vertical == taAlignTop && !EndEllipsis) {
    oxExtTextOut(Canvas, Rect.Left, Rect.Top, Text, &Rect);
    return;
  }
  UnicodeString Shown = Text;
  TSize Size = oxTextSize(Canvas, Shown);
  // Shortening comes before placing because it changes Size, and a right-aligned or centred text
  // must be placed by the width that is drawn.
  if (EndEllipsis) oxTextEllipsize(Canvas, Shown, Size, WidthOf(Rect));
  const TPoint At = TextPosition(Rect, Size, Horizontal, Vertical, KeepInside);
  oxExtTextOut(Canvas, At.X, At.Y, Shown, &Rect);
}

void oxTextDrawHighlighted(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect,
                           TAlignment Horizontal, TVerticalAlignment Vertical, Boolean EndEllipsis,
                           Integer HighlightStart, Integer HighlightEnd, TColor HighlightBackground,
                           TColor HighlightText) {
  // The range is cut to the text, so that nothing beyond it is measured.
  const Integer Length = LengthOf(Text);
  const Integer Start = std::clamp(HighlightStart, 0, Length);
  // With Start as the lower bound a reversed range becomes empty: in a text of 5 units, 4 to 2
  // turns into 4 to 4 and is drawn plain, while 3 to 9 becomes 3 to 5.
  Integer End = std::clamp(HighlightEnd, Start, Length);
  if (Start >= End) {
    oxTextDraw(Canvas, Text, Rect, Horizontal, Vertical, EndEllipsis, false, false);
    return;
  }
  if (!oxRectVisible(Canvas, Rect)) return;
  UnicodeString Shown = Text;
  TSize Size = oxTextSize(Canvas, Shown);
  // The kept length caps the range so that the ellipsis is never highlighted. If 5 units stay, a
  // range of 3 to 9 ends at 5, and one of 7 to 9 ends before it starts and highlights nothing.
  if (EndEllipsis) End = std::min(End, oxTextEllipsize(Canvas, Shown, Size, WidthOf(Rect)));
  const TPoint At = TextPosition(Rect, Size, Horizontal, Vertical, true);
  HDC DC = Canvas->Handle();

  // The highlight runs between the pen positions before Start and after End; the rectangle
  // bounds it, since the text is clipped to the rectangle too. Empty when the ellipsis cut the
  // whole range away.
  TRect Highlight;
  if (Start < End) {
    std::vector<Integer> Extents(size_t(End), 0);
    SIZE Whole{};
    // Each extent is the distance from the text's start to the far side of that unit. With
    // advances of 8, a range from 2 to 4 reads entries 1 and 3 and runs from 16 to 32. With no fit
    // count asked for, the width limit of 0 is ignored.
    GetTextExtentExPointW(DC, Shown.data(), End, 0, nullptr, Extents.data(), &Whole);
    const Int64 From = Int64(At.X) + (Start > 0 ? Extents[size_t(Start) - 1] : 0);
    const Int64 To = Int64(At.X) + Extents[size_t(End) - 1];
    Highlight = TRect::Intersect({Pinned(From), Rect.Top, Pinned(To), Rect.Bottom}, Rect);
  }
  {
    // The whole text is drawn twice at one position, first outside the highlight and then inside
    // it, so a glyph that crosses the edge changes colour there without shifting. The inner scope
    // puts the clip back before the second pass.
    HRGN Saved = oxSaveClipRegion(DC);
    TScopeExit Restore([DC, Saved] { oxRestoreClipRegion(DC, Saved); });
    oxExcludeClipRect(DC, Highlight);
    oxExtTextOut(Canvas, At.X, At.Y, Shown, &Rect);
  }
  HRGN Saved = nullptr;
  // An empty highlight ends the drawing here, with the text already shown in its normal colour.
  if (!oxCanvasIntersectClip(Canvas, Highlight, Saved)) return;
  TScopeExit RestoreClip([Canvas, Saved] { oxCanvasRestoreClip(Canvas, Saved); });
  oxFillRect(Canvas, Highlight, HighlightBackground);
  TFont* Font = Canvas->Font();
  const TColor Color = Font->Color();
  Font->SetColor(HighlightText);
  TScopeExit RestoreColor([Font, Color] { Font->SetColor(Color); });
  oxExtTextOut(Canvas, At.X, At.Y, Shown, &Rect);
}

void oxTextDrawVertical(TCanvas* Canvas, const UnicodeString& Text, const TRect& Rect, TAlignment Along,
                        TVerticalAlignment Vertical, Boolean EndEllipsis) {
  if (Text.empty() || !oxRectVisible(Canvas, Rect)) return;
  TFont* Font = Canvas->Font();
  // Orientation counts tenths of a degree anticlockwise, so 900 makes the text read upwards.
  Font->SetOrientation(900);
  TScopeExit Upright([Font] { Font->SetOrientation(0); });
  UnicodeString Shown = Text;
  TSize Size = oxTextSize(Canvas, Shown);
  if (EndEllipsis) oxTextEllipsize(Canvas, Shown, Size, HeightOf(Rect));
  // GDI measures as if the text lay flat, which is also why the ellipsis was fitted to the
  // rectangle's height. A text of 60 by 15 takes up 15 across and 60 down once turned.
  std::swap(Size.cx, Size.cy);
  // Turned, the text's start lies at the bottom and the top of its line at the left.
  const TVerticalAlignment Down = Along == taLeftJustify    ? taAlignBottom
                                  : Along == taRightJustify ? taAlignTop
                                                            : taVerticalCenter;
  const TAlignment Across = Vertical == taAlignTop      ? taLeftJustify
                            : Vertical == taAlignBottom ? taRightJustify
                                                        : taCenter;
  const TPoint At = TextPosition(Rect, Size, Across, Down, false);
  // The reference of the turned cell is its bottom-left corner on the surface.
  oxExtTextOut(Canvas, At.X, Pinned(Int64(At.Y) + Size.cy), Shown);
}

// ---------------------------------------------------------------------------------------------
// Fonts

void oxAssignFont(TFont* Target, TFont* Source, TColor Color) {
  if (HandlesDiffer(Target, Source)) oxFontAssign(Target, Source);
  Target->SetColor(Color);
}

void oxAssignFontScaled(TFont* Target, TFont* Source, Integer SourceDpi, Integer TargetDpi) {
  if (HandlesDiffer(Target, Source)) Target->Assign(Source);
  // The height is read from Source again, so it does not depend on what Assign made of it. If both
  // are one font it is rescaled in place, and a repeated call with differing DPIs scales it once
  // more.
  Integer Height = Source->Height();
  if (SourceDpi != TargetDpi) Height = dpiApply(dpiRevert(Height, SourceDpi), TargetDpi);
  Target->SetHeight(Height);
}

TOwned<TFont> oxCloneFont(TFont* Font) {
  auto Clone = MakeOwned<TFont>();
  // The resolution is set before the copy, so that both fonts already agree on it when Assign
  // runs.
  Clone->SetPixelsPerInch(Font->PixelsPerInch());
  Clone->Assign(Font);
  return Clone;
}

void oxFontAssign(TFont* Target, TFont* Font) {
  Target->Assign(Font);
  // Setting the height again makes the pixel height equal to the source's, whatever Assign did for
  // fonts of different PixelsPerInch.
  Target->SetHeight(Font->Height());
}

void oxAssignCanvasFont(TCanvas* Canvas, TFont* Font) {
  oxFontAssign(Canvas->Font(), Font);
}

// ---------------------------------------------------------------------------------------------
// Fills, frames and glyphs

void oxFillRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
  if (Color == clNone) return;
  TBrush* Brush = Canvas->Brush();
  // A colour asked for is a colour painted, whatever style the brush had.
  Brush->SetStyle(bsSolid);
  // The brush stays solid in this colour after the call; callers that need a clear brush for text
  // must set it again.
  Brush->SetColor(Color);
  Canvas->FillRect(Rect);
}

void oxResetRect(HDC DC, const TRect& Rect) {
  const RECT R = ToRECT(Rect);
  // Black writes 0 to the whole pixel, the alpha byte of a 32-bit bitmap included, so such an area
  // becomes fully transparent.
  FillRect(DC, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void oxDrawFrameSides(TCanvas* Canvas, const TRect& Rect, TColor Color, Integer Thickness,
                      TOXCBorders Sides) {
  if (Color == clNone || Rect.IsEmpty()) return;
  TRect Inner = Rect;
  oxRectDeflateValue(Inner, Thickness, Sides);
  HDC DC = Canvas->Handle();
  HRGN Saved = oxSaveClipRegion(DC);
  // The whole rectangle is filled with its inside cut out of the clip. A side missing from Sides
  // is not moved inwards, so the cut reaches that edge and no line appears there.
  oxExcludeClipRect(DC, Inner);
  oxFillRect(Canvas, Rect, Color);
  oxRestoreClipRegion(DC, Saved);
}

void oxDrawFrame(TCanvas* Canvas, const TRect& Rect, TColor Color, Integer Thickness) {
  oxDrawFrameSides(Canvas, Rect, Color, Thickness, oxAllBorders);
}

void oxDrawDoubleFrame(TCanvas* Canvas, const TRect& Rect, TColor Outer, TColor Inner, TOXCBorders Sides) {
  oxDrawFrameSides(Canvas, Rect, Outer, 1, Sides);
  TRect R = Rect;
  oxRectDeflateValue(R, 1, Sides);
  oxDrawFrameSides(Canvas, R, Inner, 1, Sides);
}

void oxFillGradient(TCanvas* Canvas, const TRect& Rect, TColor Color1, TColor Color2, Boolean Vertical) {
  // With both colours clNone this hands clNone to oxFillRect and nothing is painted. Single
  // colours are plain GDI fills; two different ones need the paint render.
  if (Color1 == clNone)
    oxFillRect(Canvas, Rect, Color2);
  else if (Color2 == clNone || Color2 == Color1)
    oxFillRect(Canvas, Rect, Color1);
  else
    oxFillGradientAlpha(Canvas, Rect, oxAlphaColorFromColor(Color1, 255), oxAlphaColorFromColor(Color2, 255),
                        Vertical);
}

void oxDrawFocusRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
  if (Color == clDefault) Color = Canvas->Font()->Color();
  if (Color == clDefault) Color = clWindowText;
  if (Color == clNone || Rect.IsEmpty()) return;
  HDC DC = Canvas->Handle();
  // The surface is read before anything is painted, as its corner colour becomes the second colour
  // of the dots. A failed read gives 0xFFFFFFFF, which the mask turns into white.
  const COLORREF Corner = GetPixel(DC, Rect.Left, Rect.Top) & 0xFFFFFF;
  TRect Inner = Rect;
  oxRectDeflateValue(Inner, 1, oxAllBorders);
  HRGN Saved = oxSaveClipRegion(DC);
  oxExcludeClipRect(DC, Inner);
  oxDrawCheckerboardEx(DC, Rect, TColor(Corner), Color, 1);
  oxRestoreClipRegion(DC, Saved);
}

void oxDrawCheckerboardEx(HDC DC, const TRect& Rect, TColor ColorA, TColor ColorB, Integer CellSize) {
  // Cells beyond this would make a pattern bitmap larger than anything a rectangle shows.
  constexpr Integer MaxCell = 4096;
  if (Rect.IsEmpty() || CellSize < 1 || CellSize > MaxCell) return;
  // Two cells each way are the smallest tile that repeats. With a CellSize of 1 the rows are B A
  // and A B, so ColorB always has the top-left cell.
  const Integer Side = 2 * CellSize;
  const DWORD A = PatternWord(ColorA);
  const DWORD B = PatternWord(ColorB);
  std::vector<DWORD> Words(size_t(Side) * Side);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      Words[size_t(Y) * Side + X] = ((X < CellSize) == (Y < CellSize)) ? B : A;
  HBITMAP Bitmap = CreateBitmap(Side, Side, 1, 32, Words.data());
  if (!Bitmap) return;
  HBRUSH Brush = CreatePatternBrush(Bitmap);
  DeleteObject(Bitmap);  // the brush keeps its own copy
  if (!Brush) return;
  // The brush origin is in device coordinates, the rectangle in logical ones.
  const TPoint Origin = WindowOrigin(DC);
  TScopeExit Delete([Brush] { DeleteObject(Brush); });
  POINT Old;
  // This ties the pattern to the rectangle's corner, so that it starts with a whole cell wherever
  // the rectangle lies. With the window origin at 10, a Left of 30 gives a brush origin of 20.
  SetBrushOrgEx(DC, Rect.Left - Origin.X, Rect.Top - Origin.Y, &Old);
  TScopeExit Restore([DC, Old] { SetBrushOrgEx(DC, Old.x, Old.y, nullptr); });
  const RECT R = ToRECT(Rect);
  FillRect(DC, &R, Brush);
}

void oxDrawCheckerboard(HDC DC, const TRect& Rect) {
  oxDrawCheckerboardEx(DC, Rect, TColor(0xFFFFFF), TColor(0xBFBFBF), 8);
}

void oxDrawColorSwatchEx(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, TColor FrameColor,
                         TColor InnerFrameColor, TColor CellColor) {
  // In a rectangle from 0 to 20 the outer frame takes the edge pixels, the inner one those from 1
  // to 19, and the colour fills 2 to 18. The exclusion at the end stays in the DC's clip until the
  // caller restores it.
  TRect Inner = Rect;
  oxDrawFrame(Canvas, Inner, FrameColor);
  oxRectDeflateValue(Inner, 1, oxAllBorders);
  oxDrawFrame(Canvas, Inner, InnerFrameColor);
  oxRectDeflateValue(Inner, 1, oxAllBorders);
  if (Color == oxAlphaColorDefault) {
    oxFillRect(Canvas, Inner, InnerFrameColor);
    TFont* Font = Canvas->Font();
    const TColor Saved = Font->Color();
    Font->SetColor(FrameColor);
    TScopeExit Restore([Font, Saved] { Font->SetColor(Saved); });
    // The fill above left the brush solid, so it is cleared here to keep the text from painting a
    // background of its own.
    Canvas->Brush()->SetStyle(bsClear);
    oxTextDraw(Canvas, u"?", Inner, taCenter, taVerticalCenter, false, false, false);
  } else {
    // The cells show through what the colour's alpha leaves of them.
    oxDrawCheckerboardEx(Canvas->Handle(), Inner, InnerFrameColor, CellColor, 4);
    oxFillRectAlpha(Canvas, Inner, Color);
  }
  // Whatever is painted next leaves the swatch alone.
  oxExcludeClipRect(Canvas->Handle(), Rect);
}

void oxDrawColorSwatch(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color) {
  oxDrawColorSwatchEx(Canvas, Rect, Color, TColor(0x808080), clWhite, TColor(0xBFBFBF));
}

TSize oxArrowSize(TOXCArrowKind Kind, Integer Dpi) {
  const Integer N = oxMulDiv(3, Dpi, 96);
  // At 96 DPI a left or right arrow is 4 by 7 pixels and an up or down one 7 by 4.
  if (Kind == akLeft || Kind == akRight) return {N + 1, 2 * N + 1};
  return {2 * N + 1, N + 1};
}

void oxDrawArrow(TCanvas* Canvas, const TRect& Rect, TColor Color, TOXCArrowKind Kind, Integer Dpi) {
  if (Color == clNone) return;
  const std::vector<TRect> Lines = ArrowLines(Rect, Kind, Dpi);
  if (Lines.empty()) return;
  TBrush* Brush = Canvas->Brush();
  Brush->SetStyle(bsSolid);
  Brush->SetColor(Color);
  for (const TRect& Line : Lines)
    Canvas->FillRect(Line);
}

// ---------------------------------------------------------------------------------------------
// Fills, frames and glyphs with alpha

void oxFillRectAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Radius) {
  // An invalid colour paints nothing and opens no session.
  if (!oxAlphaColorIsValid(Color)) return;
  PaintOn(Canvas, [&](TOXC2DRender& Render) {
    if (Radius <= 0) {
      Render.FillRectangle(Single(Rect.Left), Single(Rect.Top), Single(Rect.Right), Single(Rect.Bottom),
                           Color);
      return;
    }
    // The path is freed when the lambda returns, which comes before PaintOn ends the session it
    // was made in.
    TOwned<TOXC2DRenderPath> Path = Render.CreatePath();
    Path->AddRoundRect(TRectF(Rect), Single(Radius), Single(Radius));
    // Antialiased corners, with pixel edges on whole coordinates so that the straight sides cover
    // the same pixels a plain fill does.
    Render.SetGeometrySmoothing(TOXCBoolean::True);
    Render.SetPixelOffset(TOXCBoolean::False);
    Render.FillPath(Path.get(), Color);
  });
}

void oxDrawFrameSidesAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Thickness,
                           TOXCBorders Sides) {
  if (!oxAlphaColorIsValid(Color) || Rect.IsEmpty()) return;
  TRect Inner = Rect;
  oxRectDeflateValue(Inner, Thickness, Sides);
  HDC DC = Canvas->Handle();
  // The render's session starts from the DC's clip, so the inner part cut out of it stays clear.
  HRGN Saved = oxSaveClipRegion(DC);
  TScopeExit Restore([DC, Saved] { oxRestoreClipRegion(DC, Saved); });
  // One fill around a cut-out blends each pixel once. Four separate bars would overlap at the
  // corners and show them stronger in a translucent colour.
  oxExcludeClipRect(DC, Inner);
  oxFillRectAlpha(Canvas, Rect, Color);
}

void oxDrawFrameAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, Integer Thickness) {
  oxDrawFrameSidesAlpha(Canvas, Rect, Color, Thickness, oxAllBorders);
}

void oxDrawDoubleFrameAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Outer, TAlphaColor Inner,
                            TOXCBorders Sides) {
  oxDrawFrameSidesAlpha(Canvas, Rect, Outer, 1, Sides);
  TRect R = Rect;
  oxRectDeflateValue(R, 1, Sides);
  oxDrawFrameSidesAlpha(Canvas, R, Inner, 1, Sides);
}

void oxFillGradientAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color1, TAlphaColor Color2,
                         Boolean Vertical) {
  // If both colours are invalid the call below gets an invalid one too and paints nothing.
  if (Color1 == Color2 || !oxAlphaColorIsValid(Color1)) {
    oxFillRectAlpha(Canvas, Rect, Color2);
    return;
  }
  if (!oxAlphaColorIsValid(Color2)) {
    oxFillRectAlpha(Canvas, Rect, Color1);
    return;
  }
  PaintOn(Canvas,
          [&](TOXC2DRender& Render) { Render.FillRectangleByGradient(Rect, Color1, Color2, Vertical); });
}

void oxDrawSelectionRect(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color) {
  if (Rect.IsEmpty() || !oxAlphaColorIsValid(Color)) return;
  // Only the colour part is kept, so the caller's alpha decides nothing beyond validity:
  // 0x803399FF fills with 0x643399FF and is framed with the opaque 0xFF3399FF.
  const TAlphaColor RGB = Color & 0x00FFFFFFu;
  oxFillRectAlpha(Canvas, Rect, RGB | (TAlphaColor(100) << 24));
  oxDrawFrameAlpha(Canvas, Rect, RGB | 0xFF000000u);
}

void oxDrawArrowAlpha(TCanvas* Canvas, const TRect& Rect, TAlphaColor Color, TOXCArrowKind Kind,
                      Integer Dpi) {
  if (!oxAlphaColorIsValid(Color)) return;
  const std::vector<TRect> Lines = ArrowLines(Rect, Kind, Dpi);
  if (Lines.empty()) return;
  // One session serves the whole arrow, and the lines do not overlap, so a translucent colour
  // comes out even.
  PaintOn(Canvas, [&](TOXC2DRender& Render) {
    for (const TRect& Line : Lines)
      Render.FillRectangle(Single(Line.Left), Single(Line.Top), Single(Line.Right), Single(Line.Bottom),
                           Color);
  });
}

void oxStretchBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect) {
  // How the pixels are scaled follows the stretch mode currently set on Target.
  StretchBlt(Target, TargetRect.Left, TargetRect.Top, TargetRect.Width(), TargetRect.Height(), Source,
             SourceRect.Left, SourceRect.Top, SourceRect.Width(), SourceRect.Height(), SRCCOPY);
}

void oxTileBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect) {
  if (TargetRect.IsEmpty() || SourceRect.IsEmpty()) return;
  const RECT R = ToRECT(TargetRect);
  if (!RectVisible(Target, &R)) return;
  const Integer W = SourceRect.Width();
  const Integer H = SourceRect.Height();
  // Rounded up, so a remainder gets a tile of its own: 100 pixels with tiles of 30 need 4 columns.
  // The last one sticks out by 20, which the clip cuts off.
  const Int64 Columns = (Int64(TargetRect.Width()) + W - 1) / W;
  const Int64 Rows = (Int64(TargetRect.Height()) + H - 1) / H;
  HRGN Saved = oxSaveClipRegion(Target);
  if (oxIntersectClipRect(Target, TargetRect)) {
    // Only the tiles that meet the visible part are copied, so a tiny source over a large target
    // costs what shows, not the whole grid.
    RECT Box{};
    // The box comes back in logical coordinates, like TargetRect, so the two can be subtracted
    // directly.
    GetClipBox(Target, &Box);
    // With TargetRect starting at 0, tiles of 30 and a visible part from 65 to 95, the first
    // column is 2 and the end column (95 + 29) / 30 = 4, so columns 2 and 3 are copied.
    const Int64 FirstColumn = std::max<Int64>(0, (Int64(Box.left) - TargetRect.Left) / W);
    const Int64 LastColumn = std::min<Int64>(Columns, (Int64(Box.right) - TargetRect.Left + W - 1) / W);
    const Int64 FirstRow = std::max<Int64>(0, (Int64(Box.top) - TargetRect.Top) / H);
    const Int64 LastRow = std::min<Int64>(Rows, (Int64(Box.bottom) - TargetRect.Top + H - 1) / H);
    for (Int64 Row = FirstRow; Row < LastRow; ++Row)
      for (Int64 Column = FirstColumn; Column < LastColumn; ++Column)
        BitBlt(Target, Integer(TargetRect.Left + Column * W), Integer(TargetRect.Top + Row * H), W, H, Source,
               SourceRect.Left, SourceRect.Top, SRCCOPY);
  }
  // Needed on both paths, because the clip was narrowed even if nothing of it was left.
  oxRestoreClipRegion(Target, Saved);
}
