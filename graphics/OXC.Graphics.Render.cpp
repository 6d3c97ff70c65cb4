#include "graphics/OXC.Graphics.Render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.Scope.h"

namespace {

// The render IDs' own source: a process-wide SplitMix64 sequence, seeded once from the system's
// entropy and the clock, stepped atomically so that renders made on several threads never share
// a draw.
uint64_t NextRandom() noexcept {
  static std::atomic<uint64_t> State{[] {
    uint64_t Seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device Device;
      Seed ^= (static_cast<uint64_t>(Device()) << 32) | Device();
    } catch (...) {
      // Without an entropy source the clock alone seeds the sequence; IDs only need to differ.
    }
    return Seed;
  }()};
  uint64_t Z = State.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

// 0..2147483646 plus one: never 0, which marks a resource without a render, and never negative.
Integer DrawRenderID() noexcept {
  return static_cast<Integer>(NextRandom() % 2147483647u) + 1;
}

Boolean IsAboutZero(Single Value) noexcept {
  return std::fabs(Value) <= 0.0001f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resources

TOXC2DRenderResource::TOXC2DRenderResource(TOXC2DRender* AOwner)
    : FOwner(AOwner), FOwnerID(AOwner ? AOwner->RenderID() : 0) {}

void TOXC2DRenderResource::Release() {
  FOwner = nullptr;
  FOwnerID = 0;
}

TOXC2DRenderImage::TOXC2DRenderImage(TOXC2DRender* AOwner, Integer AWidth, Integer AHeight)
    : TOXC2DRenderResource(AOwner), FHeight(AHeight), FWidth(AWidth) {}

TOXCPixel32* TOXC2DRenderImage::KeepPixels(TOXCPixel32* Colors, TOXC2DRenderSourceUsage Usage) {
  switch (Usage) {
    case suCopy:
      FData = TOXCColors::ClonePixels(Colors, FWidth, FHeight);
      return FData.get();
    case suOwned:
      FData.reset(Colors);
      return Colors;
    case suReference:
      break;
  }
  FData.reset();
  return Colors;
}

void TOXC2DRenderPath::AddRect(const TRectF& R) {
  FigureStart();
  AddLine(R.Left, R.Top, R.Right, R.Top);
  AddLine(R.Right, R.Top, R.Right, R.Bottom);
  AddLine(R.Right, R.Bottom, R.Left, R.Bottom);
  FigureClose();
}

void TOXC2DRenderPath::AddRoundRect(const TRectF& R, Single RadiusX, Single RadiusY) {
  const Single RX = std::min(RadiusX, R.Width() / 3);
  const Single RY = std::min(RadiusY, R.Height() / 3);
  if (RX <= 0 || RY <= 0 || IsAboutZero(RX) || IsAboutZero(RY)) {
    AddRect(R);
    return;
  }
  FigureStart();
  // A figure left open would swallow the caller's next figure into this one.
  TScopeExit Close([this] { FigureClose(); });
  AddLine(R.Left + RX, R.Top, R.Right - RX, R.Top);
  AddArc(R.Right - RX, R.Top + RY, RX, RY, 270, 90);
  AddLine(R.Right, R.Top + RY, R.Right, R.Bottom - RY);
  AddArc(R.Right - RX, R.Bottom - RY, RX, RY, 0, 90);
  AddLine(R.Right - RX, R.Bottom, R.Left + RX, R.Bottom);
  AddArc(R.Left + RX, R.Bottom - RY, RX, RY, 90, 90);
  AddLine(R.Left, R.Bottom - RY, R.Left, R.Top + RY);
  AddArc(R.Left + RX, R.Top + RY, RX, RY, 180, 90);
}

// ---------------------------------------------------------------------------------------------
// The render

TOXC2DRender::TOXC2DRender()
    : FRenderID(DrawRenderID()), FLock(MakeOwned<TOXCCriticalSection>(this)), FOrigin(0, 0) {}

TOXC2DRender::~TOXC2DRender() = default;

HRESULT TOXC2DRender::QueryInterface(const TGUID& IID, void** Obj) {
  RegisterInterface<IOXC2DRenderGdiCompatible>();
  RegisterInterface<IOXC2DRenderWndBased>();
  return inherited::QueryInterface(IID, Obj);
}

void TOXC2DRender::BeginPaint(HDC DC) {
  RECT Box{};
  GetClipBox(DC, &Box);
  const TRect R(Box.left, Box.top, Box.right, Box.bottom);
  BeginPaintRect(DC, R, R);
}

void TOXC2DRender::BeginPaintCanvas(TCanvas* Canvas) {
  BeginPaint(Canvas->Handle());
}

void TOXC2DRender::DrawCurve(TAlphaColor Color, std::span<const TPoint> Points, Single, Single Width) {
  if (Points.empty()) return;
  DrawLines(Points.data(), static_cast<Integer>(Points.size()), Color, Width, ssSolid);
}

void TOXC2DRender::FillCurve(TAlphaColor Color, std::span<const TPoint> Points, Single) {
  FillPolygon(Points, Color);
}

TOwned<TOXC2DRenderImage> TOXC2DRender::CreateImageFromDib(TOXCDib* Dib, TOXC2DRenderSourceUsage Usage) {
  if (!Dib || Dib->Empty()) return nullptr;
  if (Usage != suOwned)
    return CreateImage(Dib->Colors(), Dib->Width(), Dib->Height(), afPremultiplied, Usage);
  TOwned<TOXC2DRenderImage> Image =
      CreateImage(Dib->Colors(), Dib->Width(), Dib->Height(), afPremultiplied, suReference);
  if (Image) Image->SetSource(TOwned<TObject>(Dib));
  return Image;
}

TOwned<TOXC2DRenderImage> TOXC2DRender::CreateImageFromImage(TOXCImage* Image,
                                                             TOXC2DRenderSourceUsage Usage) {
  if (!Image || Image->Empty()) return nullptr;
  GpPixelFormat Own = 0;
  GdipGetImagePixelFormat(Image->Handle(), &Own);
  // Bits 8..15 of a pixel format are its bits per pixel: every 32-bit form is locked as it is,
  // and one that is none of the three below is refused after the lock.
  const Boolean Own32 = ((Own >> 8) & 0xFF) == 32;
  BitmapData Data;
  if (!Image->BeginLock(Data, Own32 ? Own : PixelFormat32bppARGB, ImageLockModeRead)) return nullptr;
  TScopeExit Unlock([Image, &Data] { Image->EndLock(Data); });
  TAlphaFormat AlphaFormat = afIgnored;
  if (Data.PixelFormat == PixelFormat32bppRGB)
    AlphaFormat = afIgnored;
  else if (Data.PixelFormat == PixelFormat32bppARGB)
    AlphaFormat = afDefined;
  else if (Data.PixelFormat == PixelFormat32bppPARGB)
    AlphaFormat = afPremultiplied;
  else
    throw EInvalidArgument(u"Unexpected pixel format");
  // A lock in another format than the image's own hands out a converted copy that lives only
  // until the unlock below: a render image that borrowed it would dangle, so it copies the pixels
  // (an owned image is still taken over as the source, for its lifetime).
  const Boolean Converted = Data.PixelFormat != Own;
  TOXC2DRenderSourceUsage PixelUsage = Usage == suOwned ? suReference : Usage;
  if (Converted) PixelUsage = suCopy;
  TOwned<TOXC2DRenderImage> Result = CreateImage(static_cast<TOXCPixel32*>(Data.Scan0), Integer(Data.Width),
                                                 Integer(Data.Height), AlphaFormat, PixelUsage);
  if (Result && Usage == suOwned) Result->SetSource(TOwned<TObject>(Image));
  return Result;
}

TOwned<TOXC2DRenderImageAttributes> TOXC2DRender::CreateImageAttributes() {
  return MakeOwned<TOXC2DRenderImageAttributes>(this);
}

void TOXC2DRender::DrawDib(TOXCDib* Dib, const TRect& TargetRect, TOwned<TOXC2DRenderImage>* Cache) {
  if (!Cache) {
    TOwned<TOXC2DRenderImage> Image = CreateImageFromDib(Dib, suReference);
    DrawImageWhole(Image.get(), TargetRect, 255);
    return;
  }
  // The owner pointer alone cannot tell a freed render from a new one at the same address; the ID
  // can.
  if (!IsValidResource(Cache->get())) {
    Cache->reset();
    *Cache = CreateImageFromDib(Dib, suReference);
  }
  DrawImageWhole(Cache->get(), TargetRect, 255);
}

namespace {

// Up to this many tiles are laid as they come; a larger grid is first narrowed to the rows and
// columns the clip leaves visible, so that a huge target costs what its visible part costs.
constexpr Int64 MaxTilesLaidBlindly = 256;

// The first index in [0, Count) whose cell meets the clip, Count when none does: the cells
// [0, N) together meet it for every N above that index and for none below, so it is found by
// halving. Cells(First, Last) is the rectangle of the cells [First, Last).
template <class TCells>
Int64 FirstVisibleCell(Int64 Count, TOXC2DRender* Render, const TCells& Cells) {
  Int64 Lo = 0, Hi = Count;  // the answer lies in [Lo, Hi]
  while (Lo < Hi) {
    const Int64 Mid = Lo + (Hi - Lo) / 2;
    if (Render->IsVisible(Cells(0, Mid + 1)))
      Hi = Mid;
    else
      Lo = Mid + 1;
  }
  return Lo;
}

// One past the last index whose cell meets the clip, at least First.
template <class TCells>
Int64 EndOfVisibleCells(Int64 First, Int64 Count, TOXC2DRender* Render, const TCells& Cells) {
  Int64 Lo = First, Hi = Count;  // the answer lies in [Lo, Hi]
  while (Lo < Hi) {
    const Int64 Mid = Lo + (Hi - Lo + 1) / 2;
    if (Render->IsVisible(Cells(Mid - 1, Count)))
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  return Lo;
}

Integer ClampToInteger(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

}  // namespace

void TOXC2DRender::TileImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                             TOXC2DRenderImageAttributes* Attributes) {
  const Int64 TileWidth = Int64(SourceRect.Right) - SourceRect.Left;
  const Int64 TileHeight = Int64(SourceRect.Bottom) - SourceRect.Top;
  const Int64 TargetWidth = Int64(TargetRect.Right) - TargetRect.Left;
  const Int64 TargetHeight = Int64(TargetRect.Bottom) - TargetRect.Top;
  // A reversed source or target covers nothing.
  const Int64 Columns = TileWidth > 0 && TargetWidth > 0 ? (TargetWidth + TileWidth - 1) / TileWidth : 0;
  const Int64 Rows = TileHeight > 0 && TargetHeight > 0 ? (TargetHeight + TileHeight - 1) / TileHeight : 0;
  // With nothing to lay, the clip is not touched at all.
  if (Columns == 0 || Rows == 0) return;
  Pointer Saved = nullptr;
  if (!IntersectClipRect(TargetRect, Saved)) return;
  TScopeExit Restore([this, &Saved] { RestoreClipRegion(Saved); });

  // Cells are kept inside the target when only their union is asked about.
  auto ColumnsRect = [&](Int64 First, Int64 Last) {
    return TRect(ClampToInteger(TargetRect.Left + First * TileWidth), TargetRect.Top,
                 ClampToInteger(std::min<Int64>(TargetRect.Left + Last * TileWidth, TargetRect.Right)),
                 TargetRect.Bottom);
  };
  auto RowsRect = [&](Int64 First, Int64 Last) {
    return TRect(TargetRect.Left, ClampToInteger(TargetRect.Top + First * TileHeight), TargetRect.Right,
                 ClampToInteger(std::min<Int64>(TargetRect.Top + Last * TileHeight, TargetRect.Bottom)));
  };
  Int64 FirstColumn = 0, EndColumn = Columns, FirstRow = 0, EndRow = Rows;
  if (Columns * Rows > MaxTilesLaidBlindly || Columns > MaxTilesLaidBlindly || Rows > MaxTilesLaidBlindly) {
    FirstColumn = FirstVisibleCell(Columns, this, ColumnsRect);
    EndColumn = EndOfVisibleCells(FirstColumn, Columns, this, ColumnsRect);
    FirstRow = FirstVisibleCell(Rows, this, RowsRect);
    EndRow = EndOfVisibleCells(FirstRow, Rows, this, RowsRect);
  }
  for (Int64 Row = FirstRow; Row < EndRow; ++Row) {
    const Integer Top = ClampToInteger(TargetRect.Top + Row * TileHeight);
    for (Int64 Column = FirstColumn; Column < EndColumn; ++Column) {
      const Integer Left = ClampToInteger(TargetRect.Left + Column * TileWidth);
      const TRect Cell(Left, Top, ClampToInteger(Int64(Left) + TileWidth),
                       ClampToInteger(Int64(Top) + TileHeight));
      DrawImageAttributes(Image, Cell, SourceRect, Attributes);
    }
  }
}

void TOXC2DRender::Polygon(std::span<const TPoint> Points, TAlphaColor FillColor, TAlphaColor StrokeColor,
                           Single Width, TOXC2DRenderStrokeStyle Style) {
  FillPolygon(Points, FillColor);
  DrawPolygon(Points, StrokeColor, Width, Style);
}

void TOXC2DRender::ScaleWorldTransform(Single ScaleX, Single ScaleY) {
  ModifyWorldTransform(oxXFormScale(ScaleX, ScaleY));
}

void TOXC2DRender::TranslateWorldTransform(Single OffsetX, Single OffsetY) {
  ModifyWorldTransform(oxXFormTranslate(OffsetX, OffsetY));
}

TPoint TOXC2DRender::ModifyOrigin(Integer DeltaX, Integer DeltaY) {
  const TPoint Previous = FOrigin;
  FOrigin.Offset(-DeltaX, -DeltaY);
  return Previous;
}

void TOXC2DRender::RestoreOrigin(const TPoint& AOrigin) {
  FOrigin = AOrigin;
}

// ---------------------------------------------------------------------------------------------
// Helpers

void TOXC2DRender::BeginPaintDC(HDC DC, const TRect& R) {
  BeginPaintRect(DC, R, R);
}

void TOXC2DRender::DrawRectangleI(const TRect& R, TAlphaColor Color, Single Width,
                                  TOXC2DRenderStrokeStyle Style) {
  const TRectF F(R);
  DrawRectangle(F.Left, F.Top, F.Right, F.Bottom, Color, Width, Style);
}

void TOXC2DRender::FillRectangleI(const TRect& R, TAlphaColor Color) {
  if (R.IsEmpty()) return;
  const TRectF F(R);
  FillRectangle(F.Left, F.Top, F.Right, F.Bottom, Color);
}

void TOXC2DRender::DrawEllipseI(const TRect& R, TAlphaColor Color, Single Width,
                                TOXC2DRenderStrokeStyle Style) {
  const TRectF F(R);
  DrawEllipse(F.Left, F.Top, F.Right, F.Bottom, Color, Width, Style);
}

void TOXC2DRender::FillEllipseI(const TRect& R, TAlphaColor Color) {
  const TRectF F(R);
  FillEllipse(F.Left, F.Top, F.Right, F.Bottom, Color);
}

void TOXC2DRender::EllipseI(const TRect& R, TAlphaColor FillColor, TAlphaColor StrokeColor, Single Width,
                            TOXC2DRenderStrokeStyle Style) {
  FillEllipseI(R, FillColor);
  DrawEllipseI(R, StrokeColor, Width, Style);
}

void TOXC2DRender::ScaleWorldTransformUniform(Single Scale) {
  ScaleWorldTransform(Scale, Scale);
}

void TOXC2DRender::DrawImageWhole(TOXC2DRenderImage* Image, const TRect& TargetRect, Byte Alpha) {
  if (!Image) return;
  DrawImage(Image, TargetRect, TRect(0, 0, Image->Width(), Image->Height()), Alpha);
}

void TOXC2DRender::DrawLinesArray(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                                  TOXC2DRenderStrokeStyle Style) {
  if (Points.empty()) return;
  DrawLines(Points.data(), static_cast<Integer>(Points.size()), Color, Width, Style);
}

Boolean TOXC2DRender::IsValidResource(const TOXC2DRenderResource* Resource) const noexcept {
  return Resource && Resource->Owner() == this && Resource->OwnerID() == FRenderID;
}
