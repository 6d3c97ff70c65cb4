#include "graphics/OXC.Graphics.Dib.h"

#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Canvas.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Messages.h"

namespace {

// The platform's sections stop at 31 bits of bytes; plain buffers keep to the same cap, so a
// pixel count always fits in an Integer.
constexpr Int64 MaxDibBytes = 0x7FFFFFFF;

HBRUSH BlackBrush() {
  return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

}  // namespace

ENotEnoughGraphicResources::ENotEnoughGraphicResources(const UnicodeString& Kind, Integer Width,
                                                       Integer Height)
    : EOutOfResources(Format(u"Failed to create %s (%dx%d), %s.\r\nMaybe not enough memory or swap capacity.",
                             {Kind, Width, Height, SysErrorMessage(Integer(GetLastError()))}) +
                      u", gdi: " +
                      // The stand-in counts the calling process's objects whatever the handle.
                      IntToStr(GetGuiResources(nullptr, GR_GDIOBJECTS))) {}

void oxInitBitmapInfo(BITMAPINFO& Info, Integer Width, Integer Height) noexcept {
  Info = BITMAPINFO{};
  BITMAPINFOHEADER& H = Info.bmiHeader;
  H.biSize = sizeof(BITMAPINFOHEADER);
  H.biWidth = Width;
  H.biHeight = -Height;
  H.biPlanes = 1;
  H.biBitCount = 32;
  H.biCompression = BI_RGB;
  // Sizes beyond 32 bits are refused by CreateDIBSection anyway; unsigned, the product cannot overflow.
  H.biSizeImage = DWORD(UInt64(Width) * UInt64(Height) * 4);
}

void oxCreateDibSection(Integer Width, Integer Height, POXCPixel32& Bits, HBITMAP& Bitmap) {
  BITMAPINFO Info;
  oxInitBitmapInfo(Info, Width, Height);
  void* Memory = nullptr;
  Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Memory, nullptr, 0);
  Bits = static_cast<POXCPixel32>(Memory);
  if (Bits) return;
  // The error of the failed call, not of the clean-up, goes into the message.
  const Cardinal Error = GetLastError();
  if (Bitmap) DeleteObject(Bitmap);
  Bitmap = nullptr;
  SetLastError(Error);
  throw ENotEnoughGraphicResources(u"DIB", Width, Height);
}

// ---------------------------------------------------------------------------------------------
// TOXCBaseDib

TOXCBaseDib::TOXCBaseDib(Integer AWidth, Integer AHeight) {
  Resize(AWidth, AHeight);
}

TOXCBaseDib::TOXCBaseDib(const TRect& Rect) : TOXCBaseDib(Rect.Width(), Rect.Height()) {}

TOXCBaseDib::TOXCBaseDib(const TSize& ASize) : TOXCBaseDib(ASize.cx, ASize.cy) {}

Boolean TOXCBaseDib::Resize(Integer AWidth, Integer AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return false;
  Deallocate();
  if (AWidth > 0 && AHeight > 0) {
    FWidth = AWidth;
    FHeight = AHeight;
    try {
      Allocate();
      // Allocate keeps to MaxDibBytes, so the count fits.
      FColorCount = FWidth * FHeight;
      Reset();
    } catch (...) {
      Deallocate();  // the invariant: a DIB that could not be made is empty
      throw;
    }
  }
  return true;
}

void TOXCBaseDib::Allocate() {
  if (Int64(FWidth) * FHeight > MaxDibBytes / 4) OutOfMemoryError();
  FMemory.reset(new (std::nothrow) TOXCPixel32[size_t(FWidth) * size_t(FHeight)]);
  if (!FMemory) OutOfMemoryError();
  FColors = FMemory.get();
}

void TOXCBaseDib::Deallocate() {
  FMemory.reset();
  FColors = nullptr;
  FColorCount = 0;
  FHeight = 0;
  FWidth = 0;
}

Boolean TOXCBaseDib::Equals(const TObject* Other) const {
  if (Other == this) return true;
  if (!Other || !Other->Is<TOXCBaseDib>()) return false;
  const auto* Dib = static_cast<const TOXCBaseDib*>(Other);
  return Dib->FWidth == FWidth && Dib->FHeight == FHeight &&
         (FColorCount == 0 ||
          std::memcmp(Dib->FColors, FColors, size_t(FColorCount) * sizeof(TOXCPixel32)) == 0);
}

void TOXCBaseDib::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (!Empty()) TOXCColors::ApplyColorSchema(FColors, FColorCount, Schema);
}

void TOXCBaseDib::MakeDisabled(Boolean IncludeMask) {
  TOXCColors::MakeDisabled(FColors, FColorCount, IncludeMask);
}

void TOXCBaseDib::MakeOpaque() {
  TOXCColors::MakeOpaque(FColors, FColorCount);
}

void TOXCBaseDib::MakeTransparent(TColor Color) {
  MakeTransparent(oxColorToPixel(Color, 255));
}

void TOXCBaseDib::MakeTransparent(TOXCPixel32 Color) {
  TOXCColors::MakeTransparent(FColors, FColorCount, Color);
}

void TOXCBaseDib::Premultiply() {
  TOXCColors::Premultiply(FColors, FColorCount);
}

void TOXCBaseDib::Unpremultiply() {
  TOXCColors::Unpremultiply(FColors, FColorCount);
}

void TOXCBaseDib::Blur(Integer Radius) {
  if (Empty() || Radius <= 0) return;
  TOwned<TOXCBlurFilter> Filter = TOXCBlurFilter::Create();
  Filter->SetRadius(Radius);
  Filter->Apply(this);
}

void TOXCBaseDib::AssignTo(TBitmap* Bitmap) const {
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetSize(FWidth, FHeight);
  if (!Empty()) oxBitmapSetPixels(Bitmap, FColors);
}

void TOXCBaseDib::Reset() {
  std::fill_n(FColors, FColorCount, TOXCPixel32{});
}

void TOXCBaseDib::ResetRect(const TRect& Rect) {
  const TRect Inside = TRect::Intersect(Rect, ClientRect());
  if (Inside.IsEmpty()) return;
  for (Integer Y = Inside.Top; Y < Inside.Bottom; ++Y)
    std::fill_n(FColors + size_t(Y) * size_t(FWidth) + size_t(Inside.Left), Inside.Width(), TOXCPixel32{});
}

// ---------------------------------------------------------------------------------------------
// TOXCDibCanvas

TOXCDibCanvas::TOXCDibCanvas(TOXCDib* ADib) : FDib(ADib), FClipRect(ADib->ClientRect()) {}

void TOXCDibCanvas::CreateHandle() {
  HDC DC = FDib->Handle();
  if (!DC) return;  // an empty DIB: the canvas cannot draw
  SetHandle(DC);
  if (FClipRect != FDib->ClientRect())
    IntersectClipRect(DC, FClipRect.Left, FClipRect.Top, FClipRect.Right, FClipRect.Bottom);
}

// ---------------------------------------------------------------------------------------------
// TOXCDib

TOXCDib::TOXCDib(Integer AWidth, Integer AHeight) {
  Resize(AWidth, AHeight);
}

TOXCDib::TOXCDib(const TRect& Rect) : TOXCDib(Rect.Width(), Rect.Height()) {}

TOXCDib::TOXCDib(const TSize& ASize) : TOXCDib(ASize.cx, ASize.cy) {}

TOXCDib::~TOXCDib() {
  Deallocate();
}

void TOXCDib::Allocate() {
  FHandle = CreateCompatibleDC(nullptr);
  if (!FHandle) throw ENotEnoughGraphicResources(u"DIB-DC", Width(), Height());
  POXCPixel32 Bits = nullptr;
  oxCreateDibSection(Width(), Height(), Bits, FBitmap);
  SelectObject(FHandle, FBitmap);
  SetColors(Bits);
}

void TOXCDib::Deallocate() {
  // The canvas takes its tools out of the DC, the DC lets go of the bitmap, and the bitmap can
  // then be deleted.
  FCanvas.reset();
  if (FHandle) DeleteDC(FHandle);
  FHandle = nullptr;
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = nullptr;
  inherited::Deallocate();
}

void TOXCDib::Reset() {
  if (Empty()) return;
  POINT Origin;
  SetWindowOrgEx(FHandle, 0, 0, &Origin);
  TScopeExit Restore([&] { SetWindowOrgEx(FHandle, Origin.x, Origin.y, nullptr); });
  const RECT Whole{0, 0, Width(), Height()};
  FillRect(FHandle, &Whole, BlackBrush());
}

void TOXCDib::ResetRect(const TRect& Rect) {
  if (Empty()) return;
  const RECT R{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  FillRect(FHandle, &R, BlackBrush());
}

TOXCDibCanvas* TOXCDib::Canvas() {
  if (!FCanvas) FCanvas = MakeOwned<TOXCDibCanvas>(this);
  // Asking for the handle runs the canvas's creation hook, which takes Handle.
  if (!FCanvas->HandleAllocated() && FHandle) FCanvas->Handle();
  return FCanvas.get();
}

void TOXCDib::Assign(TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) {
    Resize(0, 0);
    return;
  }
  // A graphic that blends must not blend over the pixels of before, so the pixels are cleared
  // also when the size stays.
  if (!Resize(Graphic->Width(), Graphic->Height())) Reset();
  if (auto* Icon = dynamic_cast<TIcon*>(Graphic)) {
    AssignIcon(Icon);
  } else if (Graphic->SupportsPartialTransparency()) {
    Canvas()->Draw(0, 0, Graphic);
  } else if (!Graphic->Transparent()) {
    Canvas()->Draw(0, 0, Graphic);
    MakeOpaque();
  } else {
    // What the graphic leaves undrawn stays the mask colour and becomes transparent.
    HBRUSH Mask = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
    if (!Mask) throw ENotEnoughGraphicResources(u"brush", Width(), Height());
    {
      TScopeExit Delete([Mask] { DeleteObject(Mask); });
      const RECT Whole{0, 0, Width(), Height()};
      FillRect(FHandle, &Whole, Mask);
    }
    Canvas()->Draw(0, 0, Graphic);
    MakeTransparent(oxAlphaColorToPixel(oxMaskColor));
  }
}

void TOXCDib::AssignIcon(TIcon* Icon) {
  HICON Copy = static_cast<HICON>(
      CopyImage(Icon->Handle(), IMAGE_ICON, Width(), Height(), LR_COPYFROMRESOURCE | LR_COPYRETURNORG));
  if (!Copy) return;
  // The icon itself may answer; only a copy is ours to destroy.
  TScopeExit Destroy([&] {
    if (Copy != Icon->Handle()) DestroyIcon(Copy);
  });
  DrawIconEx(FHandle, 0, 0, Copy, Width(), Height(), 0, nullptr, DI_NORMAL);
  Boolean HasTransparent, HasSemiTransparent, HasOpaque;
  TOXCColors::AnalyzeAlpha(Colors(), ColorCount(), HasTransparent, HasSemiTransparent, HasOpaque);
  if (HasSemiTransparent) {
    // An icon with real alpha; pixels an alpha-unaware step drew keep their colour.
    TOXCColors::FixAlpha(Colors(), ColorCount());
  } else if (HasTransparent) {
    // Drawn by its masks, which leave alpha 0: the AND mask tells where the icon is.
    TOXCDib Mask(Width(), Height());
    DrawIconEx(Mask.Handle(), 0, 0, Copy, Width(), Height(), 0, nullptr, DI_MASK);
    const TOXCPixel32* M = Mask.Colors();
    const Boolean AnySet = std::any_of(M, M + ColorCount(), [](TOXCPixel32 P) { return P != TOXCPixel32{}; });
    if (AnySet) {
      for (Integer I = 0; I < ColorCount(); ++I)
        if (M[I] == TOXCPixel32{}) Colors()[I].A = 255;
    } else if (HasOpaque) {
      TOXCColors::FixAlpha(Colors(), ColorCount());
    } else {
      MakeOpaque();
    }
  }
}

void TOXCDib::AssignTo(TBitmap* ABitmap) const {
  ABitmap->SetPixelFormat(pf32bit);
  ABitmap->SetSize(Width(), Height());
  DrawCopy(ABitmap->Canvas(), TPoint(0, 0));
}

void TOXCDib::DrawCopy(TCanvas* ACanvas, const TPoint& Point) const {
  if (Empty()) return;
  BitBlt(ACanvas->Handle(), Point.X, Point.Y, Width(), Height(), FHandle, 0, 0, SRCCOPY);
}

void TOXCDib::DrawBlendAt(TCanvas* ACanvas, const TPoint& Point, Byte Alpha) const {
  DrawBlend(ACanvas, TRect(Point.X, Point.Y, Point.X + Width(), Point.Y + Height()), Alpha, false);
}

void TOXCDib::DrawBlend(TCanvas* ACanvas, const TRect& Target, Byte Alpha, Boolean Smooth) const {
  DrawBlendPart(ACanvas, Target, ClientRect(), Alpha, Smooth);
}

namespace {

// The part filtered between neighbouring pixels through GDI+; false when GDI+ could not make what
// it needs (it is not started, say), and the caller draws by the nearest pixel instead.
Boolean DrawSmooth(const TOXCDib& Dib, HDC DC, const TRect& Target, const TRect& Source, Byte Alpha) {
  // GDI+ only reads the pixels through this bitmap, which goes before the call returns.
  GpBitmap* Bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(Dib.Width(), Dib.Height(), Dib.Width() * 4, PixelFormat32bppPARGB,
                                reinterpret_cast<Byte*>(const_cast<TOXCPixel32*>(Dib.Colors())),
                                &Bitmap) != Ok)
    return false;
  TScopeExit FreeBitmap([Bitmap] { GdipDisposeImage(Bitmap); });
  GpGraphics* Graphics = nullptr;
  if (GdipCreateFromHDC(DC, &Graphics) != Ok) return false;
  TScopeExit FreeGraphics([Graphics] { GdipDeleteGraphics(Graphics); });
  GpImageAttributes* Attributes = nullptr;
  if (GdipCreateImageAttributes(&Attributes) != Ok) return false;
  TScopeExit FreeAttributes([Attributes] { GdipDisposeImageAttributes(Attributes); });
  // The identity but for the alpha scale: the constant alpha over each pixel's own.
  ColorMatrix Matrix;
  for (Integer I = 0; I < 5; ++I)
    Matrix.m[I][I] = 1;
  Matrix.m[3][3] = REAL(Alpha) / 255;
  // Half-pixel offset puts source pixel i over target pixels as AlphaBlend's stretch does, so
  // the two paths place the picture alike and differ only in the filter.
  if (GdipSetCompositingMode(Graphics, CompositingModeSourceOver) != Ok ||
      GdipSetInterpolationMode(Graphics, InterpolationModeLowQuality) != Ok ||
      GdipSetPixelOffsetMode(Graphics, PixelOffsetModeHalf) != Ok ||
      GdipSetImageAttributesColorMatrix(Attributes, ColorAdjustTypeDefault, true, &Matrix, nullptr,
                                        ColorMatrixFlagsDefault) != Ok)
    return false;
  // Once the draw is tried the part counts as drawn: its status is not looked at, as AlphaBlend's
  // is not, and an unsmoothed second picture over a part that GDI+ drew would be wrong.
  GdipDrawImageRectRectI(Graphics, Bitmap, Target.Left, Target.Top, Target.Width(), Target.Height(),
                         Source.Left, Source.Top, Source.Width(), Source.Height(), UnitPixel, Attributes,
                         nullptr, nullptr);
  return true;
}

}  // namespace

void TOXCDib::DrawBlendPart(TCanvas* ACanvas, const TRect& Target, const TRect& Source, Byte Alpha,
                            Boolean Smooth) const {
  if (Empty()) return;
  HDC DC = ACanvas->Handle();
  if (Smooth && (Target.Width() != Source.Width() || Target.Height() != Source.Height()) &&
      DrawSmooth(*this, DC, Target, Source, Alpha))
    return;
  BLENDFUNCTION Blend;
  Blend.BlendOp = AC_SRC_OVER;
  Blend.SourceConstantAlpha = Alpha;
  Blend.AlphaFormat = AC_SRC_ALPHA;
  AlphaBlend(DC, Target.Left, Target.Top, Target.Width(), Target.Height(), FHandle, Source.Left, Source.Top,
             Source.Width(), Source.Height(), Blend);
}

void TOXCDib::StretchFrom(TCanvas* ACanvas, const TRect& Source, const TRect& Target) {
  if (Empty()) return;
  StretchBlt(FHandle, Target.Left, Target.Top, Target.Width(), Target.Height(), ACanvas->Handle(),
             Source.Left, Source.Top, Source.Width(), Source.Height(), SRCCOPY);
}

// ---------------------------------------------------------------------------------------------
// TOXCDibMask

void TOXCDibMask::Load(const TOXCBaseDib* Dib) {
  const Integer Count = Dib->ColorCount();
  if (FValues && FCapacity < Count) {
    FValues.reset();
    FCapacity = 0;
  }
  if (!FValues && Count > 0) {
    FValues = std::make_unique<Byte[]>(size_t(Count));
    FCapacity = Count;
  }
  FCount = Count;
  FRunFirst = FRunLast = -1;
  const TOXCPixel32* Pixels = Dib->Colors();
  Integer RunStart = 0;
  Integer RunLength = 0;
  // Closes the run of 255 values that ends before End, keeping it when it is the longest yet.
  auto EndRun = [&](Integer End) {
    if (End - RunStart <= RunLength) return;
    RunLength = End - RunStart;
    FRunFirst = RunStart;
    FRunLast = End - 1;
  };
  for (Integer I = 0; I < Count; ++I) {
    const Byte Alpha = Pixels[I].A;
    FValues[size_t(I)] = Alpha;
    if (Alpha < 255) {
      EndRun(I);
      RunStart = I + 1;
    }
  }
  // A run that reaches the last pixel counts as well.
  EndRun(Count);
  if (RunLength < Count / 3) FRunFirst = FRunLast = -1;
}

void TOXCDibMask::CheckCount(const TOXCBaseDib* Dib) const {
  if (Dib->ColorCount() != FCount)
    throw EInvalidArgument(u"The mask and the DIB differ in pixel count (%d and %d)",
                           {FCount, Dib->ColorCount()});
}

void TOXCDibMask::ApplyRange(TOXCPixel32* Pixels, Integer From, Integer To) const noexcept {
  auto Multiply = [&](Integer First, Integer End) {
    for (Integer I = First; I < End; ++I) {
      const Byte Value = FValues[size_t(I)];
      if (Value == 255) continue;
      TOXCPixel32& P = Pixels[I];
      if (Value == 0) {
        P = {};
      } else {
        P.B = TOXCColors::Mul(P.B, Value);
        P.G = TOXCColors::Mul(P.G, Value);
        P.R = TOXCColors::Mul(P.R, Value);
        P.A = TOXCColors::Mul(P.A, Value);
      }
    }
  };
  if (FRunFirst < 0) {
    Multiply(From, To);
    return;
  }
  // Before the run and after it; a range inside it has nothing to do.
  Multiply(From, std::min(To, FRunFirst));
  Multiply(std::max(From, FRunLast + 1), To);
}

void TOXCDibMask::Apply(TOXCBaseDib* Dib) const {
  CheckCount(Dib);
  ApplyRange(Dib->Colors(), 0, FCount);
}

void TOXCDibMask::Apply(TOXCBaseDib* Dib, const TRect& Rect) const {
  CheckCount(Dib);
  const TRect Inside = TRect::Intersect(Rect, Dib->ClientRect());
  if (Inside.IsEmpty()) return;
  const Integer Width = Dib->Width();
  for (Integer Y = Inside.Top; Y < Inside.Bottom; ++Y)
    ApplyRange(Dib->Colors(), Y * Width + Inside.Left, Y * Width + Inside.Right);
}

// ---------------------------------------------------------------------------------------------
// TOXCBitmap

TOXCBitmap::TOXCBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat, Boolean AReset) {
  SetPixelFormat(APixelFormat);
  SetSize(AWidth, AHeight);
  if (AReset) Reset();
}

TOXCBitmap::TOXCBitmap(const TRect& Rect, TPixelFormat APixelFormat, Boolean AReset)
    : TOXCBitmap(Rect.Width(), Rect.Height(), APixelFormat, AReset) {}

void TOXCBitmap::Reset() {
  if (Empty()) return;
  const RECT Whole{0, 0, Width(), Height()};
  FillRect(Canvas()->Handle(), &Whole, BlackBrush());
  Changed(this);
}

void TOXCBitmap::MakeOpaque() {
  TOXCPixel32DynArray Pixels;
  oxBitmapGetPixels(this, Pixels);
  TOXCColors::MakeOpaque(Pixels.data(), Integer(Pixels.size()));
  oxBitmapSetPixels(this, Pixels);
}

void TOXCBitmap::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (!Schema.IsAssigned()) return;
  TOXCPixel32DynArray Pixels;
  oxBitmapGetPixels(this, Pixels);
  TOXCColors::ApplyColorSchema(Pixels.data(), Integer(Pixels.size()), Schema);
  oxBitmapSetPixels(this, Pixels);
}

void TOXCBitmap::LoadFromStream(TStream* Stream) {
  inherited::LoadFromStream(Stream);
  if (!Empty() && InfoHeader().biBitCount > 16) SetInfoHeaderColorsUsed(0);
}

HRESULT TOXCBitmap::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// Free routines

void oxBitmapGetPixels(TBitmap* Bitmap, TOXCPixel32DynArray& Pixels) {
  const Integer Width = Bitmap->Width(), Height = Bitmap->Height();
  Pixels.assign(size_t(Width) * size_t(Height), TOXCPixel32{});
  if (Pixels.empty()) return;
  BITMAPINFO Info;
  oxInitBitmapInfo(Info, Width, Height);
  GetDIBits(oxMeasureCanvas()->Handle(), Bitmap->Handle(), 0, UINT(Height), Pixels.data(), &Info,
            DIB_RGB_COLORS);
}

void oxBitmapSetPixels(TBitmap* Bitmap, const TOXCPixel32DynArray& Pixels) {
  if (Pixels.size() < size_t(Bitmap->Width()) * size_t(Bitmap->Height()))
    throw EInvalidArgument(u"%d pixels do not fill a bitmap of %dx%d",
                           {Integer(Pixels.size()), Bitmap->Width(), Bitmap->Height()});
  oxBitmapSetPixels(Bitmap, Pixels.data());
}

void oxBitmapSetPixels(TBitmap* Bitmap, const TOXCPixel32* Pixels) {
  if (Bitmap->Empty()) return;
  BITMAPINFO Info;
  oxInitBitmapInfo(Info, Bitmap->Width(), Bitmap->Height());
  SetDIBits(oxMeasureCanvas()->Handle(), Bitmap->Handle(), 0, UINT(Bitmap->Height()), Pixels, &Info,
            DIB_RGB_COLORS);
  Bitmap->Changed();
}

HRGN oxCreateRegionFromDib(const TOXCBaseDib* Dib) {
  // The runs of every row go straight into the region data, rows with the same runs as the row
  // above widening that band instead of adding rectangles, so the data is the region's own bands
  // and ExtCreateRegion takes them in one pass. OR-combining the runs one by one would copy the
  // growing region each time.
  constexpr size_t HeaderRects = sizeof(RGNDATAHEADER) / sizeof(RECT);
  static_assert(sizeof(RGNDATAHEADER) % sizeof(RECT) == 0);
  const Integer Width = Dib->Width();
  // The runs are counted first, so that the data is made once at its size.
  size_t Runs = 0;
  for (const TOXCPixel32 *Row = Dib->Colors(), *End = Row + Dib->ColorCount(); Row < End; Row += Width) {
    Boolean InRun = false;
    for (Integer X = 0; X < Width; ++X) {
      const Boolean Kept = !TOXCColors::IsMask(Row[X]);
      Runs += Kept && !InRun;
      InRun = Kept;
    }
  }
  if (Runs == 0) return nullptr;
  std::vector<RECT> Data(HeaderRects);
  Data.reserve(HeaderRects + Runs);
  size_t BandStart = HeaderRects;  // the rectangles of the band that the next row may extend
  const TOXCPixel32* Row = Dib->Colors();
  for (Integer Y = 0; Y < Dib->Height(); ++Y, Row += Width) {
    const size_t RowStart = Data.size();
    for (Integer X = 0; X < Width;) {
      while (X < Width && TOXCColors::IsMask(Row[X]))
        ++X;
      if (X == Width) break;
      const Integer Left = X;
      while (X < Width && !TOXCColors::IsMask(Row[X]))
        ++X;
      Data.push_back({Left, Y, X, Y + 1});
    }
    // A row without runs leaves no band for the next row to extend.
    const size_t BandCount = RowStart - BandStart;
    const Boolean SameAsBand =
        BandCount > 0 && Data.size() - RowStart == BandCount &&
        std::equal(Data.begin() + RowStart, Data.end(), Data.begin() + BandStart,
                   [](const RECT& A, const RECT& B) { return A.left == B.left && A.right == B.right; });
    if (SameAsBand) {
      Data.resize(RowStart);
      for (size_t I = BandStart; I < RowStart; ++I)
        Data[I].bottom = Y + 1;
    } else {
      BandStart = RowStart;
    }
  }
  const size_t Count = Data.size() - HeaderRects;
  RGNDATAHEADER Header;
  Header.dwSize = sizeof Header;
  Header.iType = RDH_RECTANGLES;
  Header.nCount = DWORD(Count);
  Header.nRgnSize = DWORD(Count * sizeof(RECT));
  Header.rcBound = {0, 0, Width, Dib->Height()};
  std::memcpy(static_cast<void*>(Data.data()), &Header, sizeof Header);
  HRGN Region =
      ExtCreateRegion(nullptr, DWORD(Data.size() * sizeof(RECT)), reinterpret_cast<RGNDATA*>(Data.data()));
  if (!Region) throw ENotEnoughGraphicResources(u"region", Width, Dib->Height());
  return Region;
}

void oxUpdateLayeredWindow(HWND Window, HDC Source, const TRect& WindowRect, Byte Alpha) {
  const LONG_PTR Style = GetWindowLongPtrW(Window, GWL_EXSTYLE);
  if (!(Style & WS_EX_LAYERED)) SetWindowLongPtrW(Window, GWL_EXSTYLE, Style | WS_EX_LAYERED);
  const POINT Position{WindowRect.Left, WindowRect.Top};
  const SIZE Size{WindowRect.Width(), WindowRect.Height()};
  const POINT SourcePosition{0, 0};
  BLENDFUNCTION Blend;
  Blend.BlendOp = AC_SRC_OVER;
  Blend.SourceConstantAlpha = Alpha;
  Blend.AlphaFormat = AC_SRC_ALPHA;
  UpdateLayeredWindow(Window, nullptr, &Position, &Size, Source, &SourcePosition, 0, &Blend, ULW_ALPHA);
}
