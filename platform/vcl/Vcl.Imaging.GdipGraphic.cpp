/*
 * Holds one GDI+ image and moves pixels between it, streams, bitmaps and canvases. Loading, sizing
 * and assigning build the new image first and then hand it to TakeImage, which replaces FImage,
 * works out FHasAlpha and reports the change; a failure before that leaves the old image in place.
 * Exchange with TBitmap goes through straight 32-bit rows, so premultiplied colours are undone on
 * the way in. Descendants supply the raw format, the MIME type and the alpha rule that steer
 * loading, saving and transparency.
 */
#include "platform/vcl/Vcl.Imaging.GdipGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdiplus/GdiPlusStream.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Gdi.h"

namespace {

constexpr const char16_t* SInvalidImage = u"Image data is not valid";
constexpr const char16_t* SCannotSaveImage = u"The image cannot be written";

// Rows of straight B, G, R, A, 4 * Width bytes each.
using TPixels = std::vector<Byte>;

// A new straight 32-bit image of the pixels; nil when GDI+ refuses.
GpBitmap* ImageOfPixels(Integer Width, Integer Height, const TPixels& Pixels) {
  GpBitmap* Made = nullptr;
  // With a null scan pointer GDI+ allocates the pixels itself, so the image does not depend on the
  // vector's lifetime.
  if (GdipCreateBitmapFromScan0(Width, Height, 0, PixelFormat32bppARGB, nullptr, &Made) != Ok) return nullptr;
  BitmapData Data;
  if (GdipBitmapLockBits(Made, nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &Data) != Ok) {
    GdipDisposeImage(Made);
    return nullptr;
  }
  // Row by row, because the locked stride may differ from the 4 * Width bytes of a packed row.
  for (Integer Y = 0; Y < Height; ++Y)
    std::memcpy(static_cast<Byte*>(Data.Scan0) + size_t(Y) * size_t(Data.Stride),
                Pixels.data() + size_t(Y) * size_t(Width) * 4, size_t(Width) * 4);
  GdipBitmapUnlockBits(Made, &Data);
  return Made;
}

// The image's pixels as straight rows; False when it cannot be read.
Boolean PixelsOfImage(GpImage* Image, Integer& Width, Integer& Height, TPixels& Pixels) {
  BitmapData Data;
  // Asking for 32bppARGB makes GDI+ convert whatever the image stores, a palette included, to
  // straight alpha.
  if (GdipBitmapLockBits(static_cast<GpBitmap*>(Image), nullptr, ImageLockModeRead, PixelFormat32bppARGB,
                         &Data) != Ok)
    return false;
  Width = Integer(Data.Width);
  Height = Integer(Data.Height);
  Pixels.resize(size_t(Width) * size_t(Height) * 4);
  for (Integer Y = 0; Y < Height; ++Y)
    std::memcpy(Pixels.data() + size_t(Y) * size_t(Width) * 4,
                static_cast<const Byte*>(Data.Scan0) + size_t(Y) * size_t(Data.Stride), size_t(Width) * 4);
  GdipBitmapUnlockBits(static_cast<GpBitmap*>(Image), &Data);
  return true;
}

// The bitmap's pixels as straight rows, by what its formats say they mean.
TPixels PixelsOfBitmap(TBitmap* Bitmap) {
  const Integer W = Bitmap->Width(), H = Bitmap->Height();
  TPixels Pixels(size_t(W) * size_t(H) * 4);
  // Top-down, so that row 0 of the vector is the top row, as in the GDI+ copies.
  BITMAPINFO Info = gdi_detail::TopDownInfo(W, H);
  HDC DC = CreateCompatibleDC(nullptr);
  if (!DC) throw EOutOfResources(VclConst::SOutOfResources);
  const Integer Rows = GetDIBits(DC, Bitmap->Handle(), 0, UINT(H), Pixels.data(), &Info, DIB_RGB_COLORS);
  DeleteDC(DC);
  if (Rows != H) throw EInvalidGraphic(VclConst::SInvalidBitmap);
  const Boolean WithAlpha = Bitmap->PixelFormat() == pf32bit && Bitmap->AlphaFormat() != afIgnored;
  const Boolean Premultiplied = WithAlpha && Bitmap->AlphaFormat() == afPremultiplied;
  for (size_t I = 0; I < Pixels.size(); I += 4) {
    Byte* P = Pixels.data() + I;
    if (!WithAlpha) {
      // Without a declared alpha the fourth byte means nothing, so the pixel is made opaque.
      P[3] = 255;
    } else if (Premultiplied && P[3] != 0 && P[3] != 255) {
      // Rounded division: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The cap holds a
      // colour larger than its alpha, such as 200 at 100, to 255 instead of letting 510 wrap in
      // the byte. Alpha 0 stays out, as it would divide by zero.
      for (Integer C = 0; C < 3; ++C)
        P[C] = Byte(std::min(255, (P[C] * 255 + P[3] / 2) / P[3]));
    }
  }
  return Pixels;
}

}  // namespace

TGdipGraphic::~TGdipGraphic() {
  if (FImage) GdipDisposeImage(FImage);
}

// Compares the next Length bytes and puts the position back, so several formats can be tried in
// turn. A stream with fewer bytes left gives False.
Boolean TGdipGraphic::StreamStartsWith(TStream* Stream, const char* Signature, Integer Length) {
  const Int64 Start = Stream->Position();
  std::vector<char> Bytes(static_cast<size_t>(Length));
  const Int64 Read = Stream->Read(Bytes.data(), Length);
  Stream->SetPosition(Start);
  return Read == Length && std::memcmp(Bytes.data(), Signature, size_t(Length)) == 0;
}

// Takes ownership of Value; null means no image. The alpha scan stops at the first pixel that is
// not fully opaque, and pixels that cannot be read count as opaque.
void TGdipGraphic::TakeImage(GpImage* Value) {
  Boolean HasAlpha = false;
  if (Value && AlphaRule() != TAlphaRule::Drop) {
    Integer W = 0, H = 0;
    TPixels Pixels;
    if (PixelsOfImage(Value, W, H, Pixels))
      for (size_t I = 3; I < Pixels.size() && !HasAlpha; I += 4)
        HasAlpha = Pixels[I] != 255;
  }
  // Passing the image already held must not free it.
  if (FImage && FImage != Value) GdipDisposeImage(FImage);
  FImage = Value;
  FHasAlpha = HasAlpha;
  Changed(this);
}

void TGdipGraphic::Assign(TPersistent* Source) {
  if (!Source) {
    TakeImage(nullptr);
    return;
  }
  // Only the very same class is cloned, since a clone keeps its raw format and alpha; another
  // class may follow a different alpha rule.
  if (Source->ClassType() == ClassType()) {
    auto* Other = static_cast<TGdipGraphic*>(Source);
    if (Other == this) return;
    GpImage* Copy = nullptr;
    if (Other->FImage && GdipCloneImage(Other->FImage, &Copy) != Ok)
      throw EOutOfResources(VclConst::SOutOfResources);
    TakeImage(Copy);
    return;
  }
  auto* Bitmap = dynamic_cast<TBitmap*>(Source);
  if (!Bitmap) {
    inherited::Assign(Source);
    return;
  }
  if (Bitmap->Empty()) {
    TakeImage(nullptr);
    return;
  }
  TPixels Pixels = PixelsOfBitmap(Bitmap);
  for (size_t I = 3; I < Pixels.size(); I += 4) {
    switch (AlphaRule()) {
      case TAlphaRule::Keep:
        break;
      case TAlphaRule::Cut:
        // Alpha 127 becomes 0 and 128 becomes 255; the colour bytes stay as they are.
        Pixels[I] = Pixels[I] < 128 ? 0 : 255;
        break;
      case TAlphaRule::Drop:
        Pixels[I] = 255;
        break;
    }
  }
  GpBitmap* Made = ImageOfPixels(Bitmap->Width(), Bitmap->Height(), Pixels);
  if (!Made) throw EOutOfResources(VclConst::SOutOfResources);
  TakeImage(Made);
}

void TGdipGraphic::AssignTo(TPersistent* Dest) {
  auto* Bitmap = dynamic_cast<TBitmap*>(Dest);
  if (!Bitmap) {
    inherited::AssignTo(Dest);
    return;
  }
  // Cleared first, so an empty image leaves an empty bitmap.
  Bitmap->Assign(nullptr);
  if (!FImage) return;
  Integer W = 0, H = 0;
  TPixels Pixels;
  if (!PixelsOfImage(FImage, W, H, Pixels)) throw EInvalidGraphic(SInvalidImage);
  BITMAPINFO Info = gdi_detail::TopDownInfo(W, H);
  void* Bits = nullptr;
  HBITMAP Section = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Section) throw EOutOfResources(VclConst::SOutOfResources);
  // One copy is enough: 32-bit DIB rows need no padding, so the section is packed just like the
  // vector.
  std::memcpy(Bits, Pixels.data(), Pixels.size());
  // Told first, so that the pixels taken are not converted as if they were premultiplied.
  Bitmap->SetAlphaFormat(afDefined);
  Bitmap->SetHandle(Section);
}

Integer TGdipGraphic::Width() const {
  UINT Value = 0;
  return FImage && GdipGetImageWidth(FImage, &Value) == Ok ? Integer(Value) : 0;
}

Integer TGdipGraphic::Height() const {
  UINT Value = 0;
  return FImage && GdipGetImageHeight(FImage, &Value) == Ok ? Integer(Value) : 0;
}

// The same size keeps the picture; any other size replaces it with a new bitmap, without scaling
// the old content. A zero or negative side empties the graphic.
void TGdipGraphic::SetSize(Integer AWidth, Integer AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  if (AWidth <= 0 || AHeight <= 0) {
    TakeImage(nullptr);
    return;
  }
  const GpPixelFormat Format = AlphaRule() == TAlphaRule::Drop ? PixelFormat32bppRGB : PixelFormat32bppARGB;
  GpBitmap* Made = nullptr;
  if (GdipCreateBitmapFromScan0(AWidth, AHeight, 0, Format, nullptr, &Made) != Ok)
    throw EOutOfResources(VclConst::SOutOfResources);
  TakeImage(Made);
}

void TGdipGraphic::LoadFromStream(TStream* Stream) {
  // GDI+ may read from the stream for as long as the image lives, so the image gets its own copy,
  // which the adapter owns. The copy runs from the current position to the end, so the caller's
  // stream is left at its end.
  auto Memory = MakeOwned<TMemoryStream>();
  const Int64 Count = Stream->Size() - Stream->Position();
  if (Count > 0) Memory->CopyFrom(Stream, Count);
  Memory->SetPosition(0);
  TIntfPtr<IStream> Adapter(new TStreamAdapter(Memory.release(), soOwned));
  GpBitmap* Loaded = nullptr;
  if (GdipCreateBitmapFromStream(Adapter.Get(), &Loaded) != Ok) throw EInvalidGraphic(SInvalidImage);
  TGUID Raw{};
  GdipGetImageRawFormat(Loaded, &Raw);
  // GDI+ decodes any format it knows; this refuses, say, a PNG loaded into a GIF graphic.
  if (Raw != RawFormat()) {
    GdipDisposeImage(Loaded);
    throw EInvalidGraphic(SInvalidImage);
  }
  TakeImage(Loaded);
}

void TGdipGraphic::SaveToStream(TStream* Stream) {
  if (!FImage) throw EInvalidGraphic(SCannotSaveImage);
  UINT Count = 0, Size = 0;
  GdipGetImageEncodersSize(&Count, &Size);
  std::vector<ImageCodecInfo> Encoders(Count);
  if (Count == 0 || GdipGetImageEncoders(Count, Size, Encoders.data()) != Ok)
    throw EInvalidGraphic(SCannotSaveImage);
  const ImageCodecInfo* Found = nullptr;
  for (const ImageCodecInfo& Encoder : Encoders)
    if (Encoder.MimeType && UnicodeString(Encoder.MimeType) == MimeType()) Found = &Encoder;
  if (!Found) throw EInvalidGraphic(SCannotSaveImage);
  // The adapter only borrows the caller's stream, which must stay open after the save.
  TIntfPtr<IStream> Adapter(new TStreamAdapter(Stream, soReference));
  if (GdipSaveImageToStream(FImage, Adapter.Get(), &Found->Clsid, nullptr) != Ok)
    throw EInvalidGraphic(SCannotSaveImage);
}

void TGdipGraphic::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // An empty or inverted rectangle draws nothing, so the image is never mirrored.
  if (!FImage || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  GpGraphics* Graphics = nullptr;
  if (GdipCreateFromHDC(ACanvas->Handle(), &Graphics) != Ok) return;
  TScopeExit Delete([Graphics] { GdipDeleteGraphics(Graphics); });
  // The whole image is stretched to the rectangle, with the source measured in pixels so that its
  // stored resolution does not matter.
  GdipDrawImageRectRectI(Graphics, FImage, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, Width(),
                         Height(), UnitPixel, nullptr, nullptr, nullptr);
}
