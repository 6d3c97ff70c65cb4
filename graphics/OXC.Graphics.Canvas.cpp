#include "graphics/OXC.Graphics.Canvas.h"

#include <algorithm>
#include <vector>

#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"

namespace {

TOwned<TOXCScreenCanvas> ScreenCanvas;
TOwned<TOXCMeasureCanvas> MeasureCanvas;

// The rectangle every clip fits in, for a DC that has none.
constexpr Integer ClipLimit = 32767;

RECT ToRECT(const TRect& R) noexcept {
  return RECT{R.Left, R.Top, R.Right, R.Bottom};
}

HRGN NewRegion(const TRect& Rect) {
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
  auto* Dib = dynamic_cast<TOXCDibCanvas*>(Canvas);
  return Dib && !Dib->HandleAllocated() ? Dib : nullptr;
}

// A pattern pixel of the bitmap's 0xAARRGGBB words from a colour.
DWORD PatternWord(TColor Color) noexcept {
  const COLORREF C = COLORREF(ColorToRGB(Color));
  return (DWORD(GetRValue(C)) << 16) | (DWORD(GetGValue(C)) << 8) | GetBValue(C);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The region pool

std::atomic<HRGN> TOXCRegionManager::FSlots[TOXCRegionManager::SlotCount];

HRGN TOXCRegionManager::Acquire() {
  for (auto& Slot : FSlots) {
    // The load spares the exchange's write on slots that are empty anyway.
    if (!Slot.load(std::memory_order_relaxed)) continue;
    if (HRGN Region = Slot.exchange(nullptr, std::memory_order_acq_rel)) return Region;
  }
  return NewRegion({0, 0, 0, 0});
}

void TOXCRegionManager::Release(HRGN Region) noexcept {
  for (auto& Slot : FSlots) {
    if (!Region) return;
    Region = Slot.exchange(Region, std::memory_order_acq_rel);
  }
  if (Region) DeleteObject(Region);
}

void TOXCRegionManager::Finalize() noexcept {
  for (auto& Slot : FSlots)
    if (HRGN Region = Slot.exchange(nullptr, std::memory_order_acq_rel)) DeleteObject(Region);
}

// ---------------------------------------------------------------------------------------------
// Clip and origin

HRGN oxSaveClipRegion(HDC DC) {
  HRGN Region = TOXCRegionManager::Acquire();
  if (GetClipRgn(DC, Region) != 1) SetRectRgn(Region, 0, 0, 0, 0);
  return Region;
}

void oxRestoreClipRegion(HDC DC, HRGN Region) {
  if (!Region) return;
  RECT Box;
  SelectClipRgn(DC, GetRgnBox(Region, &Box) == NULLREGION ? nullptr : Region);
  TOXCRegionManager::Release(Region);
}

Boolean oxIntersectClipRect(HDC DC, const TRect& Rect) {
  return IntersectClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom) > NULLREGION;
}

void oxExcludeClipRect(HDC DC, const TRect& Rect) {
  if (Rect.IsEmpty()) return;
  ExcludeClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

Boolean oxClipRegionCombine(HDC DC, HRGN Region, Integer Mode) {
  HRGN Clip = TOXCRegionManager::Acquire();
  TScopeExit GiveBack([Clip] { TOXCRegionManager::Release(Clip); });
  if (GetClipRgn(DC, Clip) != 1) SetRectRgn(Clip, -ClipLimit, -ClipLimit, ClipLimit, ClipLimit);
  // The clip is kept in device coordinates, the region comes in logical ones.
  const TPoint Origin = WindowOrigin(DC);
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

Boolean oxCanvasIntersectClip(TCanvas* Canvas, const TRect& Rect, HRGN& Saved) {
  Saved = nullptr;
  if (Rect.IsEmpty()) return false;
  if (TOXCDibCanvas* Dib = HandleLessDibCanvas(Canvas)) {
    const TRect Clip = Dib->ClipRectangle();
    if (!Rect.IntersectsWith(Clip)) return false;
    Saved = NewRegion(Clip);
    Dib->SetClipRectangle(TRect::Intersect(Clip, Rect));
    return true;
  }
  if (!oxRectVisible(Canvas, Rect)) return false;
  HDC DC = Canvas->Handle();
  HRGN Region = oxSaveClipRegion(DC);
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
  SetWindowOrgEx(DC, Previous.X - DX, Previous.Y - DY, nullptr);
}

void oxMoveWindowOrigin(HDC DC, const TPoint& Delta, TPoint& Previous) {
  oxMoveWindowOrigin(DC, Delta.X, Delta.Y, Previous);
}

void oxSetWindowOrigin(HDC DC, const TPoint& Origin) {
  SetWindowOrgEx(DC, Origin.X, Origin.Y, nullptr);
}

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
  static constexpr Integer Modes[] = {RGN_OR, RGN_AND, RGN_XOR, RGN_DIFF, RGN_COPY};
  HRGN Temp = NewRegion(Rect);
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

TOwned<TOXCRegionData> TOXCRegionData::CreateFromRegion(HRGN Region) {
  auto Data = MakeOwned<TOXCRegionData>();
  Data->Load(Region);
  return Data;
}

TOwned<TOXCRegionData> TOXCRegionData::CreateFromDC(HDC DC) {
  auto Data = MakeOwned<TOXCRegionData>();
  HRGN Clip = TOXCRegionManager::Acquire();
  TScopeExit GiveBack([Clip] { TOXCRegionManager::Release(Clip); });
  if (GetClipRgn(DC, Clip) == 1) {
    const TPoint Origin = WindowOrigin(DC);
    OffsetRgn(Clip, Origin.X, Origin.Y);
    Data->Load(Clip);
  }
  return Data;
}

void TOXCRegionData::Load(HRGN Region) {
  if (!Region) return;
  const DWORD Size = GetRegionData(Region, 0, nullptr);
  if (Size < sizeof(RGNDATAHEADER)) return;
  auto Buffer = std::make_unique<Byte[]>(Size);
  if (GetRegionData(Region, Size, reinterpret_cast<RGNDATA*>(Buffer.get())) != Size) return;
  const auto* Header = reinterpret_cast<const RGNDATAHEADER*>(Buffer.get());
  if (Header->nCount == 0) return;
  FCount = Integer(Header->nCount);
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
  if (!FDC) FDC = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  if (FDC) SetHandle(FDC);  // Handle raises without one: the canvas cannot draw
}

void TOXCScreenCanvas::Release() {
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
  HBITMAP Bitmap = CreateCompatibleBitmap(DC, 1, 1);
  if (!Bitmap) {
    DeleteDC(DC);
    return;
  }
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

void FinalizeCanvas() {
  ScreenCanvas.reset();
  MeasureCanvas.reset();
}

// ---------------------------------------------------------------------------------------------
// Fills, frames and glyphs

void oxFillRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
  if (Color == clNone) return;
  TBrush* Brush = Canvas->Brush();
  // A colour asked for is a colour painted, whatever style the brush had.
  Brush->SetStyle(bsSolid);
  Brush->SetColor(Color);
  Canvas->FillRect(Rect);
}

void oxResetRect(HDC DC, const TRect& Rect) {
  const RECT R = ToRECT(Rect);
  FillRect(DC, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void oxDrawFrameSides(TCanvas* Canvas, const TRect& Rect, TColor Color, Integer Thickness,
                      TOXCBorders Sides) {
  if (Color == clNone || Rect.IsEmpty()) return;
  TRect Inner = Rect;
  oxRectDeflateValue(Inner, Thickness, Sides);
  HDC DC = Canvas->Handle();
  HRGN Saved = oxSaveClipRegion(DC);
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

void oxFillGradient(TCanvas* Canvas, const TRect& Rect, TColor Color1, TColor Color2, Boolean /*Vertical*/) {
  if (Color1 == clNone)
    oxFillRect(Canvas, Rect, Color2);
  else if (Color2 == clNone || Color2 == Color1)
    oxFillRect(Canvas, Rect, Color1);
}

void oxDrawFocusRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
  if (Color == clDefault) Color = Canvas->Font()->Color();
  if (Color == clDefault) Color = clWindowText;
  if (Color == clNone || Rect.IsEmpty()) return;
  HDC DC = Canvas->Handle();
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
  SetBrushOrgEx(DC, Rect.Left - Origin.X, Rect.Top - Origin.Y, &Old);
  TScopeExit Restore([DC, Old] { SetBrushOrgEx(DC, Old.x, Old.y, nullptr); });
  const RECT R = ToRECT(Rect);
  FillRect(DC, &R, Brush);
}

void oxDrawCheckerboard(HDC DC, const TRect& Rect) {
  oxDrawCheckerboardEx(DC, Rect, TColor(0xFFFFFF), TColor(0xBFBFBF), 8);
}

TSize oxArrowSize(TOXCArrowKind Kind, Integer Dpi) {
  const Integer N = oxMulDiv(3, Dpi, 96);
  if (Kind == akLeft || Kind == akRight) return {N + 1, 2 * N + 1};
  return {2 * N + 1, N + 1};
}

void oxDrawArrow(TCanvas* Canvas, const TRect& Rect, TColor Color, TOXCArrowKind Kind, Integer Dpi) {
  if (Color == clNone) return;
  const Integer N = oxMulDiv(3, Dpi, 96);
  if (N < 0) return;
  const TSize Size = oxArrowSize(Kind, Dpi);
  TRect Box = Rect;
  oxRectCenterHorz(Box, Size.cx);
  oxRectCenterVert(Box, Size.cy);
  TBrush* Brush = Canvas->Brush();
  Brush->SetStyle(bsSolid);
  Brush->SetColor(Color);
  for (Integer I = 0; I <= N; ++I) {
    // Line I lies I pixels in from the side opposite the tip and spans I .. 2N - I across.
    const Integer From = I;
    const Integer To = 2 * N + 1 - I;
    TRect Line;
    switch (Kind) {
      case akDown:
        Line = {Box.Left + From, Box.Top + I, Box.Left + To, Box.Top + I + 1};
        break;
      case akUp:
        Line = {Box.Left + From, Box.Bottom - I - 1, Box.Left + To, Box.Bottom - I};
        break;
      case akRight:
        Line = {Box.Left + I, Box.Top + From, Box.Left + I + 1, Box.Top + To};
        break;
      case akLeft:
        Line = {Box.Right - I - 1, Box.Top + From, Box.Right - I, Box.Top + To};
        break;
    }
    Canvas->FillRect(Line);
  }
}

void oxStretchBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect) {
  StretchBlt(Target, TargetRect.Left, TargetRect.Top, TargetRect.Width(), TargetRect.Height(), Source,
             SourceRect.Left, SourceRect.Top, SourceRect.Width(), SourceRect.Height(), SRCCOPY);
}

void oxTileBlt(HDC Target, HDC Source, const TRect& TargetRect, const TRect& SourceRect) {
  if (TargetRect.IsEmpty() || SourceRect.IsEmpty()) return;
  const RECT R = ToRECT(TargetRect);
  if (!RectVisible(Target, &R)) return;
  const Integer W = SourceRect.Width();
  const Integer H = SourceRect.Height();
  const Int64 Columns = (Int64(TargetRect.Width()) + W - 1) / W;
  const Int64 Rows = (Int64(TargetRect.Height()) + H - 1) / H;
  HRGN Saved = oxSaveClipRegion(Target);
  if (oxIntersectClipRect(Target, TargetRect)) {
    // Only the tiles that meet the visible part are copied, so a tiny source over a large target
    // costs what shows, not the whole grid.
    RECT Box{};
    GetClipBox(Target, &Box);
    const Int64 FirstColumn = std::max<Int64>(0, (Int64(Box.left) - TargetRect.Left) / W);
    const Int64 LastColumn = std::min<Int64>(Columns, (Int64(Box.right) - TargetRect.Left + W - 1) / W);
    const Int64 FirstRow = std::max<Int64>(0, (Int64(Box.top) - TargetRect.Top) / H);
    const Int64 LastRow = std::min<Int64>(Rows, (Int64(Box.bottom) - TargetRect.Top + H - 1) / H);
    for (Int64 Row = FirstRow; Row < LastRow; ++Row)
      for (Int64 Column = FirstColumn; Column < LastColumn; ++Column)
        BitBlt(Target, Integer(TargetRect.Left + Column * W), Integer(TargetRect.Top + Row * H), W, H, Source,
               SourceRect.Left, SourceRect.Top, SRCCOPY);
  }
  oxRestoreClipRegion(Target, Saved);
}
