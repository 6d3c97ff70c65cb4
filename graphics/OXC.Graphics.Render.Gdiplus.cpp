/*
 * Draws shapes, images, text and paths through the flat GDI+ API. A render holds one graphics
 * object made from a device context; solid fills, strokes and text take their brushes, pens and
 * fonts from process-wide caches, and coordinates are shifted by minus the render's origin on the
 * way to GDI+. Statuses passed to GpCheck become EGdipException. Constant-alpha image draws share
 * one attributes object behind a lock. GDI+ has to be started before the first object is made, and
 * the caches and shared attributes freed before it is shut down.
 */
#include "graphics/OXC.Graphics.Render.Gdiplus.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.FontRepository.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.Scope.h"

// Lets TPenKey serve as a hash key in the pen cache. Colour fills the upper 32 bits and the bit
// pattern of the width the lower 32, with the style mixed in by XOR from bit 29 up. Style and
// width bits overlap there, so different keys may share a hash.
template <>
struct std::hash<TOXCGdiplusResourcesCache::TPenKey> {
  size_t operator()(const TOXCGdiplusResourcesCache::TPenKey& Key) const noexcept {
    uint32_t Width = 0;
    // 0 and -0 are equal widths and must hash alike.
    const Single W = Key.Width == 0 ? 0.0f : Key.Width;
    // Copies the bits instead of converting the number, so widths 1.0 and 1.5 hash differently; a
    // cast to an integer would make both 1.
    std::memcpy(&Width, &W, sizeof(Width));
    return std::hash<uint64_t>{}((uint64_t(Key.Color) << 32) ^ (uint64_t(Key.Style) << 29) ^ Width);
  }
};

namespace {

using namespace OXCGdiplusConst;

// ---------------------------------------------------------------------------------------------
// A bounded cache of GDI+ objects behind a lock of its own, made on first use. The values are
// kept untyped: GDI+ objects are opaque here, and the cache would ask whether they are ours.
template <class TKey, class T>
class TGpObjectCache {
 public:
  using TDelete = GpStatus (*)(T*);
  // Stores the settings and makes no cache yet; Get builds it, so it can also be built again after
  // Free.
  TGpObjectCache(Integer ACapacity, TDelete ADelete) : FCapacity(ACapacity), FDelete(ADelete) {}

  // The cached object, or the one Make answers, cached; Make raises when it cannot make one.
  template <class F>
  T* Get(const TKey& Key, F&& Make) {
    // Held while Make runs too, so two threads asking for the same key cannot both create the
    // object. The answered pointer still belongs to the cache: callers must not delete it, nor
    // keep it beyond the draw at hand, because removal from the cache deletes it.
    TOXCLockGuard Guard(FLock);
    if (!FCache) {
      FCache = MakeOwned<TOXCValueCacheManager<TKey, Pointer>>(FCapacity);
      // A local copy lets the callback capture the function pointer itself and not this object.
      const TDelete Delete = FDelete;
      FCache->SetOnRemove([Delete](TObject*, const Pointer& Value) { Delete(static_cast<T*>(Value)); });
    }
    Pointer Found = nullptr;
    if (FCache->Get(Key, Found)) return static_cast<T*>(Found);
    T* Value = Make();
    try {
      // Until Add succeeds nothing else knows the new object, so a raise here has to delete it
      // before passing on.
      FCache->Add(Key, Value);
    } catch (...) {
      FDelete(Value);
      throw;
    }
    return Value;
  }

  // Drops the whole cache under the lock. Pointers answered earlier must not be used afterwards; a
  // later Get starts with a new, empty cache.
  void Free() {
    TOXCLockGuard Guard(FLock);
    FCache.reset();
  }

 private:
  TOXCCriticalSection FLock;
  Integer FCapacity;
  TDelete FDelete;
  TOwned<TOXCValueCacheManager<TKey, Pointer>> FCache;
};

// GdipDeleteBrush takes the base brush type, and C++ does not convert between function pointer
// types with different parameters. This wrapper has the exact signature TDelete asks for.
GpStatus DeleteBrush(GpSolidFill* Brush) {
  return GdipDeleteBrush(Brush);
}

// The function-local static is constructed on the first call, which C++ makes thread-safe, and is
// then shared by all renders. The pen and font caches below work alike.
TGpObjectCache<TAlphaColor, GpSolidFill>& BrushCache() {
  static TGpObjectCache<TAlphaColor, GpSolidFill> Cache(TOXCGdiplusResourcesCache::BrushCapacity,
                                                        DeleteBrush);
  return Cache;
}

TGpObjectCache<TOXCGdiplusResourcesCache::TPenKey, GpPen>& PenCache() {
  static TGpObjectCache<TOXCGdiplusResourcesCache::TPenKey, GpPen> Cache(
      TOXCGdiplusResourcesCache::PenCapacity, GdipDeletePen);
  return Cache;
}

TGpObjectCache<UnicodeString, GpFont>& FontCache() {
  static TGpObjectCache<UnicodeString, GpFont> Cache(TOXCGdiplusResourcesCache::FontCapacity, GdipDeleteFont);
  return Cache;
}

// ---------------------------------------------------------------------------------------------
ColorMatrix IdentityMatrix() {
  ColorMatrix M;
  for (Integer I = 0; I < 5; ++I)
    M.m[I][I] = 1;
  return M;
}

// The shared constant-alpha attributes.
struct TAlphaBlendState {
  // GpDrawImage enters this lock and then calls Get, which enters it again on the same thread, so
  // it has to be re-entrant.
  TOXCCriticalSection Lock{nullptr, u"GdiplusAlphaBlend"};
  GpImageAttributes* Handle = nullptr;
  // The alpha last set on Handle. 255 stands for the untouched identity matrix, so new attributes
  // and this value agree from the start.
  Byte Alpha = 255;
  ColorMatrix Matrix = IdentityMatrix();
  // Counts the times a matrix was really set on the attributes; a Get that repeats the current
  // alpha leaves it alone, and Free does not reset it.
  Integer MatrixSets = 0;
};

TAlphaBlendState& AlphaBlend() {
  static TAlphaBlendState State;
  return State;
}

// ---------------------------------------------------------------------------------------------
// Helpers

GpDashStyle DashOf(TOXC2DRenderStrokeStyle Style) {
  switch (Style) {
    case ssSolid:
      return DashStyleSolid;
    case ssDash:
      return DashStyleDash;
    case ssDot:
      return DashStyleDot;
    case ssDashDot:
      return DashStyleDashDot;
    case ssDashDotDot:
      return DashStyleDashDotDot;
  }
  // Reached only by a value outside the listed styles, which then draws solid. With no default
  // label in the switch, the compiler can still warn about an unhandled new style.
  return DashStyleSolid;
}

// GDI+ names alignments relative to the reading direction: near is left and far is right for
// left-to-right text.
GpStringAlignment AlignmentOf(TAlignment Align) {
  switch (Align) {
    case taLeftJustify:
      return StringAlignmentNear;
    case taRightJustify:
      return StringAlignmentFar;
    case taCenter:
      return StringAlignmentCenter;
  }
  return StringAlignmentNear;
}

// The same near and far values, used for line alignment, where near is the top of the layout
// rectangle and far the bottom.
GpStringAlignment AlignmentOf(TVerticalAlignment Align) {
  switch (Align) {
    case taAlignTop:
      return StringAlignmentNear;
    case taAlignBottom:
      return StringAlignmentFar;
    case taVerticalCenter:
      return StringAlignmentCenter;
  }
  return StringAlignmentNear;
}

// Count must not be negative: the cast to size_t would turn it into a huge length and the vector
// would raise. Zero gives an empty list. Single holds whole numbers exactly up to 16777216; larger
// coordinates may be rounded.
std::vector<GpPointF> PointsOf(const TPoint* Points, Integer Count) {
  std::vector<GpPointF> Result(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I)
    Result[size_t(I)] = {Single(Points[I].X), Single(Points[I].Y)};
  return Result;
}

// A string format deleted with its scope.
struct TStringFormat {
  // When creation fails GpCheck raises from the constructor, so the destructor does not run and
  // there is no handle to delete.
  explicit TStringFormat(Integer Flags) { GpCheck(GdipCreateStringFormat(Flags, 0, &Handle)); }
  ~TStringFormat() { GdipDeleteStringFormat(Handle); }
  TStringFormat(const TStringFormat&) = delete;
  TStringFormat& operator=(const TStringFormat&) = delete;
  GpStringFormat* Handle = nullptr;
};

// Point lists and paths carry no origin of their own: the world transform is moved by minus the
// origin around the call, and moved back also when the call raises.
template <class F>
void WithOrigin(GpGraphics* Graphics, const TPoint& Origin, F&& Draw) {
  // The common zero origin needs no shift, which saves two transform calls.
  if (Origin.X == 0 && Origin.Y == 0) {
    Draw();
    return;
  }
  // Prepended, so the shift applies to the points before the current world transform and is
  // measured in the same units as they are. With a scale of 2 and an origin of 10, a point at 15
  // becomes 5 and lands at 10 on the device.
  GpCheck(GdipTranslateWorldTransform(Graphics, Single(-Origin.X), Single(-Origin.Y), MatrixOrderPrepend));
  // Set up only after the shift succeeded, so a failed shift is not undone. The status is not
  // checked because this may run while another exception is passing through, where a second raise
  // would end the program.
  TScopeExit Back([Graphics, Origin] {
    GdipTranslateWorldTransform(Graphics, Single(Origin.X), Single(Origin.Y), MatrixOrderPrepend);
  });
  Draw();
}

// The plain draw of the image drawing helper.
void DrawImagePlain(GpGraphics* Graphics, GpImage* Image, const GpImageAttributes* Attributes,
                    const TRect& SourceRect, const TRect& TargetRect) {
  // A target wholly outside the clip is skipped before any image work; a failed query is treated
  // the same way.
  Boolean Visible = false;
  if (GdipIsVisibleRect(Graphics, Single(TargetRect.Left), Single(TargetRect.Top), Single(TargetRect.Width()),
                        Single(TargetRect.Height()), &Visible) != Ok ||
      !Visible)
    return;
  Integer SourceWidth = SourceRect.Width();
  Integer SourceHeight = SourceRect.Height();
  // Keeps its default value if the query below fails, so the shrinking step then applies.
  GpPixelOffsetMode Mode = PixelOffsetModeDefault;
  GdipGetPixelOffsetMode(Graphics, &Mode);
  // When an image is enlarged outside half-pixel mode, the source loses its last row or column so
  // that sampling does not reach past the image's edge. A source 10 high drawn 20 high is read as
  // 9. A size of 1 is kept, since 0 would leave nothing to draw, and unscaled or reduced sizes are
  // not touched.
  if (Mode != PixelOffsetModeHalf) {
    if (SourceHeight < TargetRect.Height() && SourceHeight >= 2) --SourceHeight;
    if (SourceWidth < TargetRect.Width() && SourceWidth >= 2) --SourceWidth;
  }
  GdipDrawImageRectRectI(Graphics, Image, TargetRect.Left, TargetRect.Top, TargetRect.Width(),
                         TargetRect.Height(), SourceRect.Left, SourceRect.Top, SourceWidth, SourceHeight,
                         UnitPixel, Attributes, nullptr, nullptr);
}

// One texture fill of the target's size from the source, drawn at the target's top-left; False
// when the brush or the bitmap cannot be made.
Boolean DrawImageByTexture(GpGraphics* Graphics, GpImage* Image, const TRect& SourceRect,
                           const TRect& TargetRect) {
  // One brush fill replaces a draw call per cell. Each False below is answered before anything
  // reaches Graphics, so the caller can fall back to drawing cells without painting twice.
  GpTexture* Texture = nullptr;
  if (GdipCreateTexture2I(Image, WrapModeTile, SourceRect.Left, SourceRect.Top, SourceRect.Width(),
                          SourceRect.Height(), &Texture) != Ok)
    return false;
  TScopeExit DeleteTexture([Texture] { GdipDeleteBrush(Texture); });
  // With no pixel buffer given, GDI+ allocates the memory itself and frees it with the bitmap.
  GpBitmap* Bitmap = GpCreateBitmap(TargetRect.Width(), TargetRect.Height(), nullptr, PixelFormat32bppPARGB);
  if (!Bitmap) return false;
  TScopeExit DisposeBitmap([Bitmap] { GdipDisposeImage(Bitmap); });
  {
    // The filling graphics is deleted before the bitmap is drawn, so no other graphics is still
    // attached to it by then.
    GpGraphics* Filler = nullptr;
    if (GdipGetImageGraphicsContext(Bitmap, &Filler) != Ok) return false;
    GdipFillRectangle(Filler, Texture, 0, 0, Single(TargetRect.Width()), Single(TargetRect.Height()));
    GdipDeleteGraphics(Filler);
  }
  // Source and target have the same size here, so DrawImagePlain neither scales nor shortens the
  // source.
  DrawImagePlain(Graphics, Bitmap, nullptr, TRect(0, 0, TargetRect.Width(), TargetRect.Height()), TargetRect);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Services

EGdipException::EGdipException(GpStatus AStatus)
    : Exception(SGdipException, {Integer(AStatus)}), FStatus(AStatus) {}

// Turns a failed status into an exception. Callers that hold a raw handle without a scope guard
// must release it before calling this, as the pen cache does.
void GpCheck(GpStatus Status) {
  if (Status != Ok) throw EGdipException(Status);
}

// The row length is fixed at four bytes per pixel, so PixelFormat must be a 32-bit one. When Bits
// is given the bitmap works on that memory in place and does not own it: the buffer has to outlive
// the bitmap. Failure answers null and does not raise.
GpBitmap* GpCreateBitmap(Integer Width, Integer Height, void* Bits, GpPixelFormat PixelFormat) {
  GpBitmap* Bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(Width, Height, Width * 4, PixelFormat, static_cast<Byte*>(Bits), &Bitmap) !=
      Ok)
    return nullptr;
  return Bitmap;
}

void GpDrawImageWithAttributes(GpGraphics* Graphics, GpImage* Image, const GpImageAttributes* Attributes,
                               Boolean Tile, const TRect& SourceRect, const TRect& TargetRect) {
  const Integer SourceWidth = SourceRect.Width();
  const Integer SourceHeight = SourceRect.Height();
  const Integer TargetWidth = TargetRect.Width();
  const Integer TargetHeight = TargetRect.Height();
  // An empty rectangle has nothing to show, and a zero source size would be a division by zero in
  // the cell counts below.
  if (SourceWidth == 0 || SourceHeight == 0 || TargetWidth == 0 || TargetHeight == 0) return;
  // Tiling with equal sizes is one cell, so it takes the single draw as well.
  if (!Tile || (SourceWidth == TargetWidth && SourceHeight == TargetHeight)) {
    DrawImagePlain(Graphics, Image, Attributes, SourceRect, TargetRect);
    return;
  }
  // The texture route has no way to apply attributes, so it is tried only without them. If it
  // answers False the cells below do the work.
  if (!Attributes && DrawImageByTexture(Graphics, Image, SourceRect, TargetRect)) return;
  // Cell by cell; a reversed rectangle covers nothing.
  if (SourceWidth < 0 || SourceHeight < 0 || TargetWidth < 0 || TargetHeight < 0) return;
  // Rounded up so a partial cell at the end is counted: a target 25 wide and a source 10 wide give
  // 3 columns, starting at 0, 10 and 20.
  const Integer Rows = oxDivCeil(TargetHeight, SourceHeight);
  const Integer Columns = oxDivCeil(TargetWidth, SourceWidth);
  for (Integer Row = 0; Row < Rows; ++Row) {
    const Integer Top = TargetRect.Top + Row * SourceHeight;
    const Integer Height = std::min(SourceHeight, TargetRect.Bottom - Top);
    for (Integer Column = 0; Column < Columns; ++Column) {
      const Integer Left = TargetRect.Left + Column * SourceWidth;
      // The last column is cut at the target's edge, as the last row is above. In the 25-wide
      // example its width is min(10, 25 - 20) = 5.
      const Integer Width = std::min(SourceWidth, TargetRect.Right - Left);
      // The source is cut to the same size as the cell, so a partial cell shows part of the image
      // at its own scale and is not squeezed.
      DrawImagePlain(Graphics, Image, Attributes,
                     TRect(SourceRect.Left, SourceRect.Top, SourceRect.Left + Width, SourceRect.Top + Height),
                     TRect(Left, Top, Left + Width, Top + Height));
    }
  }
}

void GpDrawImage(GpGraphics* Graphics, GpImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                 Boolean Tile, Byte Alpha) {
  // Opaque draws need neither the lock nor attributes, and without attributes tiling may use the
  // texture route.
  if (Alpha == 255) {
    GpDrawImageWithAttributes(Graphics, Image, nullptr, Tile, SourceRect, TargetRect);
    return;
  }
  // Held for the draw: another thread must not set another alpha on the shared matrix meanwhile.
  TOXCLockGuard Guard(TOXCGdiplusAlphaBlendAttributes::Lock());
  GpDrawImageWithAttributes(Graphics, Image, TOXCGdiplusAlphaBlendAttributes::Get(Alpha), Tile, SourceRect,
                            TargetRect);
}

Boolean GpGetEncoderClsid(const UnicodeString& MimeType, TGUID& Clsid) {
  UINT Count = 0, Size = 0;
  // No encoders, or a failed query, answers False and leaves Clsid as it was.
  if (GdipGetImageEncodersSize(&Count, &Size) != Ok || Count == 0) return false;
  std::vector<ImageCodecInfo> Encoders(Count);
  if (GdipGetImageEncoders(Count, UINT(Count * sizeof(ImageCodecInfo)), Encoders.data()) != Ok) return false;
  for (const ImageCodecInfo& Encoder : Encoders)
    if (Encoder.MimeType && SameText(UnicodeString(Encoder.MimeType), MimeType)) {
      Clsid = Encoder.Clsid;
      return true;
    }
  // GDI+ lists its JPEG encoder as image/jpeg, so the common variant image/jpg is looked up once
  // more under that name. The second call asks for a different name, so the recursion ends there.
  return SameText(MimeType, u"image/jpg") && GpGetEncoderClsid(u"image/jpeg", Clsid);
}

void GpSaveImageToStream(GpImage* Image, TStream* Stream, const UnicodeString& MimeType,
                         const EncoderParameters* Parameters) {
  TGUID Clsid;
  // An unknown type raises before the stream is touched.
  if (!GpGetEncoderClsid(MimeType, Clsid)) throw EOXCImageFormatError(SNoCodec, {MimeType});
  // soReference leaves the stream with the caller: releasing the adapter does not free it.
  TIntfPtr<IStream> Adapter(new TOXCGdiplusStream(Stream, soReference));
  GpCheck(GdipSaveImageToStream(Image, Adapter.Get(), &Clsid, Parameters));
}

// Clears the structure first, so that fields the inherited call does not fill are read by GDI+ as
// zero and not as leftover memory.
HRESULT TOXCGdiplusStream::Stat(STATSTG* Stat, DWORD Flags) {
  if (Stat) *Stat = STATSTG{};
  return TStreamAdapter::Stat(Stat, Flags);
}

// ---------------------------------------------------------------------------------------------
// The shared attributes

GpImageAttributes* TOXCGdiplusAlphaBlendAttributes::Get(Byte Alpha) {
  // Full opacity needs no attributes; GDI+ takes null as none.
  if (Alpha == 255) return nullptr;
  TAlphaBlendState& State = AlphaBlend();
  TOXCLockGuard Guard(State.Lock);
  if (!State.Handle) GpCheck(GdipCreateImageAttributes(&State.Handle));
  // Setting the matrix is skipped while the same alpha is asked for again.
  if (Alpha != State.Alpha) {
    // This cell multiplies the alpha of each pixel; for Alpha 51 it is 51 / 255 = 0.2, which
    // leaves a fifth of the opacity.
    State.Matrix.m[3][3] = Single(Alpha) / 255;
    GpCheck(GdipSetImageAttributesColorMatrix(State.Handle, ColorAdjustTypeDefault, true, &State.Matrix,
                                              nullptr, ColorMatrixFlagsDefault));
    // Recorded after the call succeeded. If it raised, the old value still describes what the
    // handle holds, and the next request tries again.
    State.Alpha = Alpha;
    ++State.MatrixSets;
  }
  return State.Handle;
}

TOXCCriticalSection& TOXCGdiplusAlphaBlendAttributes::Lock() {
  return AlphaBlend().Lock;
}

Integer TOXCGdiplusAlphaBlendAttributes::MatrixSets() noexcept {
  return AlphaBlend().MatrixSets;
}

void TOXCGdiplusAlphaBlendAttributes::Free() {
  TAlphaBlendState& State = AlphaBlend();
  TOXCLockGuard Guard(State.Lock);
  // Handle, Alpha and Matrix are reset together. If Alpha kept an old 128, the next Get(128) would
  // create new attributes, see no change and answer them without a matrix, drawing opaque.
  if (State.Handle) GdipDisposeImageAttributes(State.Handle);
  State.Handle = nullptr;
  State.Alpha = 255;
  State.Matrix = IdentityMatrix();
}

// ---------------------------------------------------------------------------------------------
// The caches

GpSolidFill* TOXCGdiplusResourcesCache::Brush(TAlphaColor Color) {
  // The colour alone is the key, so equal colours share one brush. If creation raises, nothing
  // enters the cache.
  return BrushCache().Get(Color, [Color] {
    GpSolidFill* Brush = nullptr;
    GpCheck(GdipCreateSolidFill(Color, &Brush));
    return Brush;
  });
}

GpPen* TOXCGdiplusResourcesCache::Pen(TAlphaColor Color, TOXC2DRenderStrokeStyle Style, Single Width) {
  // Capturing by reference is fine because Get runs the lambda before it returns and does not
  // store it.
  return PenCache().Get(TPenKey{Color, Style, Width}, [&] {
    GpPen* Pen = nullptr;
    GpCheck(GdipCreatePen1(Color, Width, UnitPixel, &Pen));
    const GpStatus Status = GdipSetPenDashStyle(Pen, DashOf(Style));
    // The pen is not yet in the cache, so it must be deleted here before GpCheck raises.
    if (Status != Ok) {
      GdipDeletePen(Pen);
      GpCheck(Status);
    }
    return Pen;
  });
}

GpFont* TOXCGdiplusResourcesCache::Font(TFont* AFont) {
  // The key is made from the font by oxFontKey, so different TFont objects with the same key share
  // one GDI+ font.
  return FontCache().Get(oxFontKey(AFont), [AFont] {
    LOGFONTW LogFont{};
    // Reads the logical font behind the GDI handle: face, height, weight and style flags are then
    // passed to GDI+ together.
    GetObjectW(AFont->Handle(), sizeof(LogFont), &LogFont);
    HDC DC = oxMeasureCanvas()->Handle();
    GpFont* Font = nullptr;
    GpStatus Status = GdipCreateFontFromLogfontW(DC, &LogFont, &Font);
    // GDI+ refuses faces that are not TrueType, such as old bitmap fonts. The second try swaps in
    // the fallback face and keeps height, weight and the other fields.
    if (Status == NotTrueTypeFont) {
      // Clearing the whole array removes the tail of a longer old name and supplies the ending
      // zero, which the copy does not write. The fallback name must therefore be shorter than the
      // array.
      std::memset(LogFont.lfFaceName, 0, sizeof(LogFont.lfFaceName));
      std::char_traits<char16_t>::copy(LogFont.lfFaceName, SFallbackFace,
                                       std::char_traits<char16_t>::length(SFallbackFace));
      Status = GdipCreateFontFromLogfontW(DC, &LogFont, &Font);
    }
    GpCheck(Status);
    return Font;
  });
}

// Brushes, pens and fonts answered earlier are invalid after this; later requests create new ones.
void TOXCGdiplusResourcesCache::Free() {
  BrushCache().Free();
  PenCache().Free();
  FontCache().Free();
}

// ---------------------------------------------------------------------------------------------
// Resources

TOXCGdiplusRenderImage::TOXCGdiplusRenderImage(TOXC2DRender* AOwner, GpImage* AHandle, Boolean AOwnsHandle)
    : TOXC2DRenderImage(
          AOwner,
          [AHandle] {
            // The base class takes the size in its constructor, before FHandle is set, so both
            // lambdas ask the parameter. A failed query counts as size 0.
            UINT W = 0;
            return GdipGetImageWidth(AHandle, &W) == Ok ? Integer(W) : 0;
          }(),
          [AHandle] {
            UINT H = 0;
            return GdipGetImageHeight(AHandle, &H) == Ok ? Integer(H) : 0;
          }()),
      FHandle(AHandle),
      FOwnsHandle(AOwnsHandle) {}

TOXCGdiplusRenderImage::~TOXCGdiplusRenderImage() {
  // A borrowed handle is left to its owner.
  if (FOwnsHandle && FHandle) GdipDisposeImage(FHandle);
}

TOXCGdiplusRenderImageAttributes::TOXCGdiplusRenderImageAttributes(TOXC2DRender* AOwner)
    : TOXC2DRenderImageAttributes(AOwner) {
  GpCheck(GdipCreateImageAttributes(&FHandle));
  // A constructor that raises gets no destructor call, so the handle has to be disposed here.
  try {
    Rebuild();
  } catch (...) {
    GdipDisposeImageAttributes(FHandle);
    throw;
  }
}

TOXCGdiplusRenderImageAttributes::~TOXCGdiplusRenderImageAttributes() {
  GdipDisposeImageAttributes(FHandle);
}

void TOXCGdiplusRenderImageAttributes::SetAlpha(Byte Value) {
  if (Value == Alpha()) return;
  // The inherited setter stores the value first because Rebuild reads it back through Alpha().
  // SetTintColor follows the same order.
  inherited::SetAlpha(Value);
  Rebuild();
}

void TOXCGdiplusRenderImageAttributes::SetTintColor(TAlphaColor Value) {
  if (Value == TintColor()) return;
  inherited::SetTintColor(Value);
  Rebuild();
}

void TOXCGdiplusRenderImageAttributes::Rebuild() {
  const TAlphaColor Tint = TintColor();
  // With a tint the colour rows stay zero, so the image's own colours drop out, and the last row
  // adds the tint as a constant. Tint 0xFF336699 gives red 51 / 255 = 0.2, green 0.4 and blue 0.6.
  // The image's alpha still shapes the result, so it appears as a one-colour silhouette.
  if (oxAlphaColorIsValid(Tint)) {
    FMatrix = ColorMatrix{};
    FMatrix.m[4][0] = Single((Tint >> 16) & 0xFF) / 255;
    FMatrix.m[4][1] = Single((Tint >> 8) & 0xFF) / 255;
    FMatrix.m[4][2] = Single(Tint & 0xFF) / 255;
    FMatrix.m[4][4] = Single(Tint >> 24) / 255;
  } else {
    FMatrix = IdentityMatrix();
  }
  // Set after either branch, so the constant alpha works with and without a tint.
  FMatrix.m[3][3] = Single(Alpha()) / 255;
  GpCheck(GdipSetImageAttributesColorMatrix(FHandle, ColorAdjustTypeDefault, true, &FMatrix, nullptr,
                                            ColorMatrixFlagsDefault));
}

TOXCGdiplusRenderPath::TOXCGdiplusRenderPath(TOXC2DRender* AOwner) : TOXC2DRenderPath(AOwner) {
  // Alternate fill: an area enclosed twice, such as a rectangle inside another, is left open as a
  // hole.
  GpCheck(GdipCreatePath(FillModeAlternate, &FHandle));
}

TOXCGdiplusRenderPath::~TOXCGdiplusRenderPath() {
  GdipDeletePath(FHandle);
}

// GDI+ wants the box around the ellipse, not its centre: centre (50, 40) with radii 20 and 10
// becomes a box at (30, 30), 40 wide and 20 high. The angles go through unchanged, in degrees
// clockwise from the x axis.
void TOXCGdiplusRenderPath::AddArc(Single CenterX, Single CenterY, Single RadiusX, Single RadiusY,
                                   Single StartAngle, Single SweepAngle) {
  GpCheck(GdipAddPathArc(FHandle, CenterX - RadiusX, CenterY - RadiusY, 2 * RadiusX, 2 * RadiusY, StartAngle,
                         SweepAngle));
}

// Within an open figure GDI+ joins the line to the end of the previous segment, so a gap between
// them is bridged by a straight line.
void TOXCGdiplusRenderPath::AddLine(Single X1, Single Y1, Single X2, Single Y2) {
  GpCheck(GdipAddPathLine(FHandle, X1, Y1, X2, Y2));
}

void TOXCGdiplusRenderPath::AddRect(const TRectF& R) {
  GpCheck(GdipAddPathRectangle(FHandle, R.Left, R.Top, R.Width(), R.Height()));
}

// Joins the last point to the first and ends the figure; what is added next begins a new one.
void TOXCGdiplusRenderPath::FigureClose() {
  GpCheck(GdipClosePathFigure(FHandle));
}

// Begins a new figure without closing the one before it, which keeps later segments from being
// joined to it.
void TOXCGdiplusRenderPath::FigureStart() {
  GpCheck(GdipStartPathFigure(FHandle));
}

// ---------------------------------------------------------------------------------------------
// The render

TOXCGdiplusRender::~TOXCGdiplusRender() {
  if (FGraphics) GdipDeleteGraphics(FGraphics);
}

// The render comes back with its graphics already open, so drawing can start at once and
// BeginPaintRect would raise. The destructor deletes the graphics if EndPaint has not.
TOwned<TOXCGdiplusRender> TOXCGdiplusRender::CreateForDC(HDC DC) {
  TOwned<TOXCGdiplusRender> Render = MakeOwned<TOXCGdiplusRender>();
  GpCheck(GdipCreateFromHDC(DC, &Render->FGraphics));
  return Render;
}

void TOXCGdiplusRender::UpdatePixelSize() {
  // The distance between these two points is the square root of 2 under the identity, so the ratio
  // to their distance on the device tells how many world units one device pixel takes.
  GpPointF Points[2] = {{0, 0}, {1, 1}};
  // Without a graphics, as after the last EndPaint of a paint canvas, the size falls back to 1.
  if (!FGraphics ||
      GdipTransformPoints(FGraphics, CoordinateSpaceDevice, CoordinateSpaceWorld, Points, 2) != Ok) {
    FPixelSize = 1.0f;
    return;
  }
  const double D = std::hypot(double(Points[1].X) - Points[0].X, double(Points[1].Y) - Points[0].Y);
  // A scale of 2 doubles the diagonal and gives 0.5. Unequal scales of 3 and 4 give a diagonal of
  // 5 and so about 0.28, one value for both axes. A transform that collapses the points to one
  // would divide by zero and gets 1.
  FPixelSize = D > 0 ? Single(std::sqrt(2.0) / D) : 1.0f;
}

void TOXCGdiplusRender::BeginPaintRect(HDC DC, const TRect&, const TRect&) {
  // One session at a time: a second begin would overwrite the open graphics and leak it.
  if (FGraphics) throw EInvalidGraphicOperation(SAlreadyInPaintStage);
  GpCheck(GdipCreateFromHDC(DC, &FGraphics));
  // A new graphics starts at the identity.
  FPixelSize = 1.0f;
}

// Does nothing harmful without an open session, since the handle is checked and then cleared.
void TOXCGdiplusRender::EndPaint() {
  if (FGraphics) GdipDeleteGraphics(FGraphics);
  FGraphics = nullptr;
}

UnicodeString TOXCGdiplusRender::GetDisplayName() const {
  return SName;
}

UnicodeString TOXCGdiplusRender::GetShortName() const {
  return SName;
}

Boolean TOXCGdiplusRender::IntersectClipRect(const TRect& R, Pointer& Data) {
  // On False the clip is unchanged and Data is not written, so there is nothing to restore.
  if (!IsVisible(R)) return false;
  GpRegion* Saved = nullptr;
  GpCheck(GdipCreateRegion(&Saved));
  try {
    // The old clip has to be read before the next call narrows it.
    GpCheck(GdipGetClip(FGraphics, Saved));
    GpCheck(GdipSetClipRect(FGraphics, Single(Int64(R.Left) - Origin().X), Single(Int64(R.Top) - Origin().Y),
                            Single(Int64(R.Right) - R.Left), Single(Int64(R.Bottom) - R.Top),
                            CombineModeIntersect));
  } catch (...) {
    GdipDeleteRegion(Saved);
    throw;
  }
  // From here the caller owns the saved region and must hand it to RestoreClipRegion exactly once,
  // which puts the clip back and deletes it.
  Data = Saved;
  return true;
}

void TOXCGdiplusRender::RestoreClipRegion(Pointer Data) {
  auto* Region = static_cast<GpRegion*>(Data);
  // Deletes the region also when setting the clip raises, so Data is used up either way.
  TScopeExit Delete([Region] { GdipDeleteRegion(Region); });
  GpCheck(GdipSetClipRegion(FGraphics, Region, CombineModeReplace));
}

Boolean TOXCGdiplusRender::IsVisible(const TRect& R) {
  // Tested against the current clip. A failed query answers False, which makes IntersectClipRect
  // skip the rectangle too.
  Boolean Result = false;
  // In 64 bits: a rectangle from a view file may span more than an Integer.
  if (GdipIsVisibleRect(FGraphics, Single(Int64(R.Left) - Origin().X), Single(Int64(R.Top) - Origin().Y),
                        Single(Int64(R.Right) - R.Left), Single(Int64(R.Bottom) - R.Top), &Result) != Ok)
    return false;
  return Result;
}

void TOXCGdiplusRender::DrawCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension,
                                  Single Width) {
  // The pen and the point list are made before WithOrigin moves the transform, so a raise while
  // making them leaves the transform alone.
  GpPen* Pen = TOXCGdiplusResourcesCache::Pen(Color, ssSolid, Width);
  const std::vector<GpPointF> P = PointsOf(Points.data(), Integer(Points.size()));
  WithOrigin(FGraphics, Origin(),
             [&] { GdipDrawCurve2(FGraphics, Pen, P.data(), Integer(P.size()), Tension); });
}

void TOXCGdiplusRender::FillCurve(TAlphaColor Color, std::span<const TPoint> Points, Single Tension) {
  GpSolidFill* Brush = TOXCGdiplusResourcesCache::Brush(Color);
  const std::vector<GpPointF> P = PointsOf(Points.data(), Integer(Points.size()));
  WithOrigin(FGraphics, Origin(), [&] {
    // Closes the curve from the last point back to the first. Winding mode also fills areas the
    // curve crosses twice in the same direction, unlike the alternate mode of FillPolygon.
    GdipFillClosedCurve2(FGraphics, Brush, P.data(), Integer(P.size()), Tension, FillModeWinding);
  });
}

void TOXCGdiplusRender::DrawEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                    Single Width, TOXC2DRenderStrokeStyle Style) {
  // Written as a negated comparison so that NaN coordinates or widths are refused as well; X2 <=
  // X1 would let them through.
  if (!(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GdipDrawEllipse(FGraphics, TOXCGdiplusResourcesCache::Pen(Color, Style, Width), X1 - Origin().X,
                  Y1 - Origin().Y, X2 - X1, Y2 - Y1);
}

void TOXCGdiplusRender::FillEllipse(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
  if (!(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color)) return;
  GdipFillEllipse(FGraphics, TOXCGdiplusResourcesCache::Brush(Color), X1 - Origin().X, Y1 - Origin().Y,
                  X2 - X1, Y2 - Y1);
}

void TOXCGdiplusRender::DrawLine(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color, Single Width,
                                 TOXC2DRenderStrokeStyle Style) {
  // The end points may be in any order, since a line, unlike an ellipse box, has no required
  // direction.
  if (!oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GdipDrawLine(FGraphics, TOXCGdiplusResourcesCache::Pen(Color, Style, Width), X1 - Origin().X,
               Y1 - Origin().Y, X2 - Origin().X, Y2 - Origin().Y);
}

void TOXCGdiplusRender::DrawLines(const TPoint* Points, Integer Count, TAlphaColor Color, Single Width,
                                  TOXC2DRenderStrokeStyle Style) {
  // The count is checked before PointsOf casts it to an unsigned size.
  if (Count <= 0 || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GpPen* Pen = TOXCGdiplusResourcesCache::Pen(Color, Style, Width);
  const std::vector<GpPointF> P = PointsOf(Points, Count);
  WithOrigin(FGraphics, Origin(), [&] { GdipDrawLines(FGraphics, Pen, P.data(), Count); });
}

TOwned<TOXC2DRenderImage> TOXCGdiplusRender::CreateImage(TOXCPixel32* Colors, Integer Width, Integer Height,
                                                         TAlphaFormat AlphaFormat,
                                                         TOXC2DRenderSourceUsage Usage) {
  std::unique_ptr<TOXCPixel32[]> Copy;
  TOXCPixel32* Pixels = Colors;
  // A copy frees the caller from keeping Colors alive. With the other usages the bitmap works
  // directly on the caller's buffer. A null Colors skips the copy and GDI+ allocates the pixels
  // itself.
  if (Usage == suCopy && Colors) {
    Copy = TOXCColors::ClonePixels(Colors, Width, Height);
    Pixels = Copy.get();
  }
  // Ignored alpha draws opaque, defined alpha is taken as straight, and the remaining case means
  // the colours are already multiplied by their alpha.
  const GpPixelFormat Format = AlphaFormat == afIgnored   ? PixelFormat32bppRGB
                               : AlphaFormat == afDefined ? PixelFormat32bppARGB
                                                          : PixelFormat32bppPARGB;
  GpBitmap* Bitmap = nullptr;
  // If this or the wrapping below raises, KeepPixels has not been reached, so an suOwned buffer
  // still belongs to the caller.
  GpCheck(
      GdipCreateBitmapFromScan0(Width, Height, Width * 4, Format, reinterpret_cast<Byte*>(Pixels), &Bitmap));
  TOwned<TOXCGdiplusRenderImage> Image;
  try {
    Image = MakeOwned<TOXCGdiplusRenderImage>(this, Bitmap, true);
  } catch (...) {
    GdipDisposeImage(Bitmap);
    throw;
  }
  // The bitmap reads the pixels where they are: our copy or the caller's buffer becomes the
  // image's, and a borrowed buffer stays the caller's.
  if (Copy)
    Image->KeepPixels(Copy.release(), suOwned);
  else if (Usage == suOwned)
    Image->KeepPixels(Pixels, suOwned);
  return Image;
}

TOwned<TOXC2DRenderImage> TOXCGdiplusRender::CreateImageFromImage(TOXCImage* Image,
                                                                  TOXC2DRenderSourceUsage Usage) {
  // Nothing to wrap answers null, which callers must expect.
  if (!Image || Image->Empty()) return nullptr;
  if (Usage == suCopy) {
    // The clone is independent of the TOXCImage, so the render image owns it and the source may go
    // away.
    GpImage* Clone = nullptr;
    GpCheck(GdipCloneImage(Image->Handle(), &Clone));
    return MakeOwned<TOXCGdiplusRenderImage>(this, Clone, true);
  }
  // The TOXCImage alone disposes its handle: the render image never owns it.
  auto Result = MakeOwned<TOXCGdiplusRenderImage>(this, Image->Handle(), false);
  // Owning usage hands the whole TOXCImage to the result, which keeps the borrowed handle alive.
  // With a plain reference the caller has to keep the image alive for as long as the render image
  // is used.
  if (Usage == suOwned) Result->SetSource(TOwned<TObject>(Image));
  return Result;
}

TOwned<TOXC2DRenderImageAttributes> TOXCGdiplusRender::CreateImageAttributes() {
  return MakeOwned<TOXCGdiplusRenderImageAttributes>(this);
}

void TOXCGdiplusRender::DrawImage(TOXC2DRenderImage* Image, const TRect& TargetRect, const TRect& SourceRect,
                                  Byte Alpha) {
  if (!IsValidResource(Image)) return;
  GpImage* Handle = static_cast<TOXCGdiplusRenderImage*>(Image)->Handle();
  TRect Target = TargetRect;
  // Only the target lies in render coordinates; SourceRect counts pixels inside the image and is
  // not shifted.
  Target.Offset(-Origin().X, -Origin().Y);
  GpDrawImage(FGraphics, Handle, Target, SourceRect, false, Alpha);
}

void TOXCGdiplusRender::DrawImageAttributes(TOXC2DRenderImage* Image, const TRect& TargetRect,
                                            const TRect& SourceRect,
                                            TOXC2DRenderImageAttributes* Attributes) {
  if (!IsValidResource(Image)) return;
  GpImage* Handle = static_cast<TOXCGdiplusRenderImage*>(Image)->Handle();
  // Missing or invalid attributes do not stop the draw; the image is then drawn without them.
  // These attributes carry their own matrix, so the shared alpha lock is not needed.
  const GpImageAttributes* Handles =
      IsValidResource(Attributes) ? static_cast<TOXCGdiplusRenderImageAttributes*>(Attributes)->Handle()
                                  : nullptr;
  TRect Target = TargetRect;
  Target.Offset(-Origin().X, -Origin().Y);
  GpDrawImageWithAttributes(FGraphics, Handle, Handles, false, SourceRect, Target);
}

void TOXCGdiplusRender::DrawRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color,
                                      Single Width, TOXC2DRenderStrokeStyle Style) {
  // GDI+ draws the outline through the far edge itself, one pixel beyond the rectangle. At scale
  // 1, a box from 0 to 10 is drawn from 0 to 9 and covers pixels 0 to 9; at scale 2 the step is
  // 0.5. A box one pixel wide becomes empty and is not drawn.
  X2 -= FPixelSize;
  Y2 -= FPixelSize;
  if (!(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GdipDrawRectangle(FGraphics, TOXCGdiplusResourcesCache::Pen(Color, Style, Width), X1 - Origin().X,
                    Y1 - Origin().Y, X2 - X1, Y2 - Y1);
}

void TOXCGdiplusRender::FillHatchRectangle(const TRect& R, TAlphaColor Color1, TAlphaColor Color2,
                                           Integer Size) {
  if (Size <= 0) return;
  // One tile holds two squares in each direction. With Size 1 the 2 by 2 tile has Color2 at (0, 0)
  // and (1, 1), and Color1 in the other two places.
  const Integer Side = 2 * Size;
  const TOXCPixel32 P1 = oxAlphaColorToPixel(Color1);
  const TOXCPixel32 P2 = oxAlphaColorToPixel(Color2);
  std::vector<TOXCPixel32> Pixels(size_t(Side) * size_t(Side));
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X)
      Pixels[size_t(Y) * size_t(Side) + size_t(X)] = ((X < Size) == (Y < Size)) ? P2 : P1;
  // The bitmap format below expects colours already multiplied by alpha; without this step
  // translucent colours would come out too bright.
  TOXCColors::Premultiply(Pixels.data(), Integer(Pixels.size()));
  // The bitmap reads Pixels in place. The vector is declared before the scope guards, so it is
  // destroyed after the bitmap and the brush.
  GpBitmap* Bitmap = GpCreateBitmap(Side, Side, Pixels.data(), PixelFormat32bppPARGB);
  if (!Bitmap) return;
  TScopeExit Dispose([Bitmap] { GdipDisposeImage(Bitmap); });
  GpTexture* Texture = nullptr;
  if (GdipCreateTexture2I(Bitmap, WrapModeTile, 0, 0, Side, Side, &Texture) != Ok) return;
  TScopeExit Delete([Texture] { GdipDeleteBrush(Texture); });
  GdipFillRectangle(FGraphics, Texture, Single(R.Left - Origin().X), Single(R.Top - Origin().Y),
                    Single(R.Width()), Single(R.Height()));
}

void TOXCGdiplusRender::FillRectangle(Single X1, Single Y1, Single X2, Single Y2, TAlphaColor Color) {
  if (!(X2 > X1 && Y2 > Y1) || !oxAlphaColorIsValid(Color)) return;
  try {
    // Brush may raise when the colour cannot be made; the catch keeps that from the caller, while
    // FillEllipse lets it out.
    GdipFillRectangle(FGraphics, TOXCGdiplusResourcesCache::Brush(Color), X1 - Origin().X, Y1 - Origin().Y,
                      X2 - X1, Y2 - Y1);
  } catch (...) {
    // A fill that cannot be made leaves the target as it was.
  }
}

void TOXCGdiplusRender::FillRectangleByGradient(const TRect& R, TAlphaColor FromColor, TAlphaColor ToColor,
                                                Boolean Vertical) {
  try {
    // The gradient's area is one unit larger than R on each side. A line brush repeats at its
    // ends, so with an exact fit rounding could show a line of the opposite colour at the edge.
    // For R from 10 to 20 the area runs from 9 to 21.
    const GpRectF Area{Single(R.Left - Origin().X - 1), Single(R.Top - Origin().Y - 1), Single(R.Width() + 2),
                       Single(R.Height() + 2)};
    if (Area.Width < 1 || Area.Height < 1) return;
    GpLineGradient* Brush = nullptr;
    GpCheck(GdipCreateLineBrushFromRect(&Area, FromColor, ToColor,
                                        Vertical ? LinearGradientModeVertical : LinearGradientModeHorizontal,
                                        WrapModeTile, &Brush));
    TScopeExit Delete([Brush] { GdipDeleteBrush(Brush); });
    // Adding 1 undoes the enlargement, so the fill covers R itself.
    GdipFillRectangle(FGraphics, Brush, Area.X + 1, Area.Y + 1, Single(R.Width()), Single(R.Height()));
  } catch (...) {
    // A gradient that cannot be made leaves the target as it was.
  }
}

void TOXCGdiplusRender::MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) {
  if (!Font) return;
  GpFont* GpFont = TOXCGdiplusResourcesCache::Font(Font);
  // Trailing spaces count in the measured width; GDI+ leaves them out by default.
  TStringFormat Format(StringFormatFlagsMeasureTrailingSpaces | (WordWrap ? 0 : StringFormatFlagsNoWrap));
  GpGraphics* Graphics = FGraphics;
  GpGraphics* Measuring = nullptr;
  // Text can be measured outside a paint session through the measuring canvas. The temporary
  // graphics is kept in its own variable so that the guard below deletes it and leaves FGraphics
  // alone.
  if (!Graphics) {
    GpCheck(GdipCreateFromHDC(oxMeasureCanvas()->Handle(), &Measuring));
    Graphics = Measuring;
  }
  TScopeExit Delete([Measuring] {
    if (Measuring) GdipDeleteGraphics(Measuring);
  });
  // R is the layout area on entry and the measured box on return. The origin is not applied, so
  // both are in the caller's coordinates.
  const GpRectF Layout{Single(R.Left), Single(R.Top), Single(R.Width()), Single(R.Height())};
  GpRectF Box;
  GpCheck(GdipMeasureString(Graphics, Text.c_str(), Integer(Text.length()), GpFont, &Layout, Format.Handle,
                            &Box, nullptr, nullptr));
  // Edges are cut toward zero, not rounded up: a box from 2.0 with a width of 30.7 ends at 32.
  R = TRect(Integer(std::trunc(Box.X)), Integer(std::trunc(Box.Y)), Integer(std::trunc(Box.X + Box.Width)),
            Integer(std::trunc(Box.Y + Box.Height)));
}

void TOXCGdiplusRender::DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                                 TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) {
  // Empty text or an empty rectangle returns before a font or brush is requested, so the caches
  // are not filled for nothing.
  if (!oxAlphaColorIsValid(Color) || R.IsEmpty() || Text.empty() || !Font) return;
  GpFont* GpFont = TOXCGdiplusResourcesCache::Font(Font);
  GpSolidFill* Brush = TOXCGdiplusResourcesCache::Brush(Color);
  TStringFormat Format(WordWrap ? 0 : StringFormatFlagsNoWrap);
  GdipSetStringFormatAlign(Format.Handle, AlignmentOf(HorzAlign));
  GdipSetStringFormatLineAlign(Format.Handle, AlignmentOf(VertAlign));
  const GpRectF Layout{Single(R.Left - Origin().X), Single(R.Top - Origin().Y), Single(R.Width()),
                       Single(R.Height())};
  GdipDrawString(FGraphics, Text.c_str(), Integer(Text.length()), GpFont, &Layout, Format.Handle, Brush);
}

TOwned<TOXC2DRenderPath> TOXCGdiplusRender::CreatePath() {
  return MakeOwned<TOXCGdiplusRenderPath>(this);
}

void TOXCGdiplusRender::DrawPath(TOXC2DRenderPath* Path, TAlphaColor Color, Single Width,
                                 TOXC2DRenderStrokeStyle Style) {
  // The check also comes before the cast, which relies on the path having been created by this
  // kind of render.
  if (!IsValidResource(Path) || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GpPen* Pen = TOXCGdiplusResourcesCache::Pen(Color, Style, Width);
  GpPath* Handle = static_cast<TOXCGdiplusRenderPath*>(Path)->Handle();
  WithOrigin(FGraphics, Origin(), [&] { GdipDrawPath(FGraphics, Pen, Handle); });
}

void TOXCGdiplusRender::FillPath(TOXC2DRenderPath* Path, TAlphaColor Color) {
  if (!IsValidResource(Path) || !oxAlphaColorIsValid(Color)) return;
  GpSolidFill* Brush = TOXCGdiplusResourcesCache::Brush(Color);
  GpPath* Handle = static_cast<TOXCGdiplusRenderPath*>(Path)->Handle();
  WithOrigin(FGraphics, Origin(), [&] { GdipFillPath(FGraphics, Brush, Handle); });
}

void TOXCGdiplusRender::DrawPolygon(std::span<const TPoint> Points, TAlphaColor Color, Single Width,
                                    TOXC2DRenderStrokeStyle Style) {
  if (Points.size() < 2 || !oxAlphaColorIsValid(Color) || !(Width > 0)) return;
  GpPen* Pen = TOXCGdiplusResourcesCache::Pen(Color, Style, Width);
  const std::vector<GpPointF> P = PointsOf(Points.data(), Integer(Points.size()));
  // GDI+ draws the closing side from the last point to the first, so the caller need not repeat
  // the first point.
  WithOrigin(FGraphics, Origin(), [&] { GdipDrawPolygon(FGraphics, Pen, P.data(), Integer(P.size())); });
}

void TOXCGdiplusRender::FillPolygon(std::span<const TPoint> Points, TAlphaColor Color) {
  if (Points.size() < 2 || !oxAlphaColorIsValid(Color)) return;
  GpSolidFill* Brush = TOXCGdiplusResourcesCache::Brush(Color);
  const std::vector<GpPointF> P = PointsOf(Points.data(), Integer(Points.size()));
  WithOrigin(FGraphics, Origin(),
             [&] { GdipFillPolygon(FGraphics, Brush, P.data(), Integer(P.size()), FillModeAlternate); });
}

// State receives a matrix the caller owns and must pass to RestoreWorldTransform once, where it is
// deleted.
void TOXCGdiplusRender::SaveWorldTransform(Pointer& State) {
  GpMatrix* Matrix = nullptr;
  GpCheck(GdipCreateMatrix(&Matrix));
  const GpStatus Status = GdipGetWorldTransform(FGraphics, Matrix);
  if (Status != Ok) {
    GdipDeleteMatrix(Matrix);
    GpCheck(Status);
  }
  State = Matrix;
}

void TOXCGdiplusRender::RestoreWorldTransform(Pointer State) {
  auto* Matrix = static_cast<GpMatrix*>(State);
  TScopeExit Delete([Matrix] { GdipDeleteMatrix(Matrix); });
  GpCheck(GdipSetWorldTransform(FGraphics, Matrix));
  // DrawRectangle depends on FPixelSize, so each change that may scale the transform has to
  // refresh it.
  UpdatePixelSize();
}

void TOXCGdiplusRender::ModifyWorldTransform(const XFORM& XForm) {
  GpMatrix* Matrix = nullptr;
  GpCheck(GdipCreateMatrix2(XForm.eM11, XForm.eM12, XForm.eM21, XForm.eM22, XForm.eDx, XForm.eDy, &Matrix));
  TScopeExit Delete([Matrix] { GdipDeleteMatrix(Matrix); });
  // Prepended: the new transform acts on the points first and the current one after it. With a
  // current scale of 2, adding a shift of 10 sends x = 1 to (1 + 10) * 2 = 22.
  GpCheck(GdipMultiplyWorldTransform(FGraphics, Matrix, MatrixOrderPrepend));
  UpdatePixelSize();
}

void TOXCGdiplusRender::ScaleWorldTransform(Single ScaleX, Single ScaleY) {
  GpCheck(GdipScaleWorldTransform(FGraphics, ScaleX, ScaleY, MatrixOrderPrepend));
  UpdatePixelSize();
}

void TOXCGdiplusRender::SetWorldTransform(const XFORM& XForm) {
  GpMatrix* Matrix = nullptr;
  GpCheck(GdipCreateMatrix2(XForm.eM11, XForm.eM12, XForm.eM21, XForm.eM22, XForm.eDx, XForm.eDy, &Matrix));
  TScopeExit Delete([Matrix] { GdipDeleteMatrix(Matrix); });
  // Replaces the current transform, where ModifyWorldTransform combines with it.
  GpCheck(GdipSetWorldTransform(FGraphics, Matrix));
  UpdatePixelSize();
}

// Converts world to device coordinates in place. The points go through a copy and are written back
// after success, so a raise leaves them unchanged. The origin plays no part here.
void TOXCGdiplusRender::TransformPoints(TPointF* Points, Integer Count) {
  if (Count <= 0) return;
  std::vector<GpPointF> P(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I)
    P[size_t(I)] = {Points[I].X, Points[I].Y};
  GpCheck(GdipTransformPoints(FGraphics, CoordinateSpaceDevice, CoordinateSpaceWorld, P.data(), Count));
  for (Integer I = 0; I < Count; ++I)
    Points[I] = TPointF(P[size_t(I)].X, P[size_t(I)].Y);
}

void TOXCGdiplusRender::TranslateWorldTransform(Single OffsetX, Single OffsetY) {
  // A translation leaves the pixel size as it is.
  GpCheck(GdipTranslateWorldTransform(FGraphics, OffsetX, OffsetY, MatrixOrderPrepend));
}

// Switches shape and text smoothing together, so text follows the same setting as lines and fills.
void TOXCGdiplusRender::SetGeometrySmoothing(TOXCBoolean Value) {
  switch (Value) {
    case TOXCBoolean::Default:
      GdipSetSmoothingMode(FGraphics, SmoothingModeDefault);
      GdipSetTextRenderingHint(FGraphics, TextRenderingHintSystemDefault);
      break;
    case TOXCBoolean::False:
      GdipSetSmoothingMode(FGraphics, SmoothingModeNone);
      GdipSetTextRenderingHint(FGraphics, TextRenderingHintSingleBitPerPixel);
      break;
    case TOXCBoolean::True:
      GdipSetSmoothingMode(FGraphics, SmoothingModeHighQuality);
      GdipSetTextRenderingHint(FGraphics, TextRenderingHintAntiAliasGridFit);
      break;
  }
}

void TOXCGdiplusRender::SetImageSmoothing(TOXCBoolean Value) {
  GdipSetInterpolationMode(FGraphics, Value == TOXCBoolean::Default ? InterpolationModeDefault
                                      : Value == TOXCBoolean::False ? InterpolationModeNearestNeighbor
                                                                    : InterpolationModeHighQuality);
}

void TOXCGdiplusRender::SetPixelOffset(TOXCBoolean Value) {
  // The mode set here also steers DrawImagePlain: False selects half-pixel mode, in which enlarged
  // images keep their full source size.
  GdipSetPixelOffsetMode(FGraphics, Value == TOXCBoolean::Default ? PixelOffsetModeDefault
                                    : Value == TOXCBoolean::False ? PixelOffsetModeHalf
                                                                  : PixelOffsetModeNone);
}

void TOXCGdiplusRender::GdiDraw(const TOXC2DRenderGdiDrawProc& Proc) {
  HDC DC = nullptr;
  // GDI+ refuses other work on this graphics until the DC is released, so Proc must draw through
  // DC and not through the render.
  GpCheck(GdipGetDC(FGraphics, &DC));
  TRect Changed;
  try {
    Proc(DC, Changed);
  } catch (...) {
    // The status is not checked, so the exception from Proc is the one that reaches the caller.
    GdipReleaseDC(FGraphics, DC);
    throw;
  }
  GpCheck(GdipReleaseDC(FGraphics, DC));
}

// ---------------------------------------------------------------------------------------------
// The paint canvas

TOXCGdiplusPaintCanvas::~TOXCGdiplusPaintCanvas() {
  // These are sessions suspended by a nested BeginPaint that were not resumed; the current
  // graphics is not on the stack.
  for (GpGraphics* Graphics : FStack)
    GdipDeleteGraphics(Graphics);
}

void TOXCGdiplusPaintCanvas::BeginPaint(HDC DC) {
  if (!DC) throw EInvalidArgument(SPaintCanvasNoDC);
  GpGraphics* Graphics = nullptr;
  // Created before the lock is entered, so a failure here has no lock to leave.
  GpCheck(GdipCreateFromHDC(DC, &Graphics));
  try {
    // Stays entered until EndPaint. Each successful BeginPaint therefore needs one EndPaint on the
    // same thread, and other threads wait for the whole session.
    Lock().Enter();
  } catch (...) {
    GdipDeleteGraphics(Graphics);
    throw;
  }
  try {
    // The first session suspends nothing; EndPaint finds the stack empty then.
    if (FGraphics) FStack.push_back(FGraphics);
  } catch (...) {
    Lock().Leave();
    GdipDeleteGraphics(Graphics);
    throw;
  }
  // Switched last, when nothing more can fail, so a failed begin leaves the running session as it
  // was.
  FGraphics = Graphics;
  FPixelSize = 1.0f;
}

void TOXCGdiplusPaintCanvas::BeginPaintRect(HDC DC, const TRect&, const TRect&) {
  // Goes through BeginPaint and so may be nested, where the plain render raises on a second begin.
  BeginPaint(DC);
}

void TOXCGdiplusPaintCanvas::EndPaint() {
  if (FGraphics) GdipDeleteGraphics(FGraphics);
  FGraphics = nullptr;
  // Resumes the session that the matching BeginPaint suspended, the most recent first.
  if (!FStack.empty()) {
    FGraphics = FStack.back();
    FStack.pop_back();
  }
  // The resumed graphics may carry a scale of its own, so the pixel size is measured again.
  UpdatePixelSize();
  // Left last, since the lines above still change the state the lock guards.
  Lock().Leave();
}

// ---------------------------------------------------------------------------------------------
// Start and end

namespace {
// Zero means GDI+ is not started.
NativeUInt GdiplusToken = 0;
}  // namespace

void oxGdiplusStartup() {
  // Repeated calls do nothing and are not counted, so a single shutdown ends GDI+ however often it
  // was started.
  if (GdiplusToken) return;
  GdiplusStartupInput Input;
  GpCheck(GdiplusStartup(&GdiplusToken, &Input, nullptr));
}

void oxGdiplusShutdown() {
  if (!GdiplusToken) return;
  GdiplusShutdown(GdiplusToken);
  // Cleared so that a second shutdown does nothing and a later startup works again.
  GdiplusToken = 0;
}

void InitializeGdiplusRender() {
  TOXCGdiplusAlphaBlendAttributes::Free();
}

// The delete calls made here need GDI+ still running.
void FinalizeGdiplusRender() {
  TOXCGdiplusAlphaBlendAttributes::Free();
  TOXCGdiplusResourcesCache::Free();
}
