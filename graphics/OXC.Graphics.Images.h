// Encoded pictures: TOXCImage holds one GDI+ image that is loaded from and saved to BMP, JPEG,
// GIF and PNG streams, built from VCL bitmaps, DIBs or raw pixels, turned back into a VCL
// bitmap, drawn onto a canvas and compared. The formats are small stateless objects, one per
// kind, kept by TOXCImageFormatRepository in registration order, which is also the order in which
// a stream's first bytes are recognised. The formats are registered by InitializeImages (run by
// InitializeGraphics) and forgotten by FinalizeImages.
//
// Every image that is not a PNG and not a bitmap made here over memory is converted at once to a
// premultiplied 32-bit bitmap, so that drawing and locking never meet the decoders' own forms;
// PNG images keep their decoded straight-alpha form.
#pragma once

#include <atomic>
#include <vector>

#include "OXC/Base/OXC.Classes.ByteBuffer.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "platform/vcl/Vcl.Graphics.h"

class TOXCBitmap;
class TOXCDib;
class TOXCImage;

namespace OXCImagesConst {
inline constexpr const char16_t* SImageIsEmpty = u"Image is empty";
inline constexpr const char16_t* SInternalError = u"Internal Error";
}  // namespace OXCImagesConst

// ---------------------------------------------------------------------------------------------
// A kind of image file. The objects hold no state: each kind has one, which is what the
// repository and the images keep (TOXCImageFormatClass).
class TOXCImageFormat : public TObject {
  OXC_CLASS(TOXCImageFormat, TObject)
 public:
  // Only supported kinds are registered.
  virtual Boolean IsSupported() const { return true; }
  // Whether the first Length bytes are this kind's; Length is at least SignatureLength.
  virtual Boolean CheckSignature(const Byte* Bytes, Integer Length) const = 0;
  virtual Integer SignatureLength() const = 0;
  // Reads the bytes from the stream's position to its end into Image. A GDI+ failure raises
  // EGdipException and leaves Image as it was.
  virtual void Load(TStream* Stream, TOXCImage* Image) const;
  // Writes Image (not empty) at the stream's position with the encoder of MimeType.
  virtual void Save(TStream* Stream, TOXCImage* Image) const;
  // 0 for none.
  virtual Cardinal ClipboardFormat() const { return 0; }
  virtual UnicodeString Description() const = 0;
  // With its dot.
  virtual UnicodeString Extension() const = 0;
  // The size from the header at the stream's position; False when the header is not this kind's
  // or a side is not positive. A header cut short raises EReadError "Stream read error".
  virtual Boolean GetSize(TStream* Stream, TSize& Size) const = 0;
  virtual UnicodeString MimeType() const = 0;
};

using TOXCImageFormatClass = const TOXCImageFormat*;

class TOXCImageFormatPNG : public TOXCImageFormat {
  OXC_CLASS(TOXCImageFormatPNG, TOXCImageFormat)
 public:
  static TOXCImageFormatClass Instance();
  // Bytes 1..3 are "PNG": byte 0 is not looked at.
  Boolean CheckSignature(const Byte* Bytes, Integer Length) const override;
  Integer SignatureLength() const override { return 4; }
  // "PNG", registered with the clipboard on first use.
  Cardinal ClipboardFormat() const override;
  UnicodeString Description() const override { return u"PNG Image"; }
  UnicodeString Extension() const override { return u".png"; }
  Boolean GetSize(TStream* Stream, TSize& Size) const override;
  UnicodeString MimeType() const override { return u"image/png"; }
};

class TOXCImageFormatBMP : public TOXCImageFormat {
  OXC_CLASS(TOXCImageFormatBMP, TOXCImageFormat)
 public:
  static TOXCImageFormatClass Instance();
  Boolean CheckSignature(const Byte* Bytes, Integer Length) const override;
  Integer SignatureLength() const override { return 2; }
  Cardinal ClipboardFormat() const override;
  UnicodeString Description() const override { return u"Bitmap Image"; }
  UnicodeString Extension() const override { return u".bmp"; }
  // A top-down bitmap (negative height) answers False.
  Boolean GetSize(TStream* Stream, TSize& Size) const override;
  UnicodeString MimeType() const override { return u"image/bmp"; }
};

class TOXCImageFormatGIF : public TOXCImageFormat {
  OXC_CLASS(TOXCImageFormatGIF, TOXCImageFormat)
 public:
  static TOXCImageFormatClass Instance();
  Boolean CheckSignature(const Byte* Bytes, Integer Length) const override;
  Integer SignatureLength() const override { return 3; }
  UnicodeString Description() const override { return u"GIF Image"; }
  UnicodeString Extension() const override { return u".gif"; }
  Boolean GetSize(TStream* Stream, TSize& Size) const override;
  UnicodeString MimeType() const override { return u"image/gif"; }
};

class TOXCImageFormatJPEG : public TOXCImageFormat {
  OXC_CLASS(TOXCImageFormatJPEG, TOXCImageFormat)
 public:
  static TOXCImageFormatClass Instance();
  Boolean CheckSignature(const Byte* Bytes, Integer Length) const override;
  Integer SignatureLength() const override { return 3; }
  // With the process-wide quality as the one encoder parameter.
  void Save(TStream* Stream, TOXCImage* Image) const override;
  UnicodeString Description() const override { return u"JPEG Image"; }
  UnicodeString Extension() const override { return u".jpg"; }
  // By walking the markers up to the first start of frame.
  Boolean GetSize(TStream* Stream, TSize& Size) const override;
  UnicodeString MimeType() const override { return u"image/jpeg"; }

  // The quality every JPEG is written with, 90 from the start.
  static Integer Quality() noexcept { return FQuality.load(std::memory_order_relaxed); }
  static void SetQuality(Integer Value) noexcept { FQuality.store(Value, std::memory_order_relaxed); }

 private:
  static inline std::atomic<Integer> FQuality{90};
};

class TOXCImageFormatJPEG2 : public TOXCImageFormatJPEG {
  OXC_CLASS(TOXCImageFormatJPEG2, TOXCImageFormatJPEG)
 public:
  static TOXCImageFormatClass Instance();
  UnicodeString Extension() const override { return u".jpeg"; }
};

// What a loaded JPEG is kept as: its MIME type finds the "image/jpeg" encoder by the fallback.
class TOXCImageFormatJPG : public TOXCImageFormatJPEG {
  OXC_CLASS(TOXCImageFormatJPG, TOXCImageFormatJPEG)
 public:
  static TOXCImageFormatClass Instance();
  UnicodeString MimeType() const override { return u"image/jpg"; }
};

// ---------------------------------------------------------------------------------------------
class TOXCImageFormatRepository {
 public:
  // Nothing unless the format is supported; a format registered twice stays where it was.
  static void Register(TOXCImageFormatClass Format);
  // Forgets every format.
  static void Clear();
  // The first registered format whose signature fits and accepts the bytes at the stream's
  // position, which is put back; nil when fewer than MaxSignatureLength bytes are there.
  static TOXCImageFormatClass Recognize(TStream* Stream);
  static const std::vector<TOXCImageFormatClass>& Formats();
  static Integer MaxSignatureLength();
};

// ---------------------------------------------------------------------------------------------
class TOXCImage : public TPersistent {
  OXC_CLASS(TOXCImage, TPersistent)
 public:
  TOXCImage() = default;
  TOXCImage(const TOXCImage&) = delete;
  TOXCImage& operator=(const TOXCImage&) = delete;
  // Frees the GDI+ image.
  ~TOXCImage() override;

  static TOwned<TOXCImage> CreateFromBitmap(TBitmap* Bitmap, TAlphaFormat AlphaFormat);
  // The stream is rewound to 0 first.
  static TOwned<TOXCImage> CreateFromStream(TStream* Stream);

  // Nil clears; a VCL bitmap is taken as premultiplied; another graphic through a DIB, which
  // brings its alpha; another image is copied (its pixel buffer too, when it has one; a failed
  // clone leaves this image empty); a picture by its graphic.
  void Assign(TPersistent* Source) override;
  // A picture gets the image through a stream in the image's own format; an empty image clears
  // its graphic.
  void AssignTo(TPersistent* Dest) override;

  Boolean Empty() const noexcept { return FHandle == nullptr; }
  // 0, or the empty rectangle, when GDI+ cannot tell.
  Integer Width() const;
  Integer Height() const;
  TRect ClientRect() const;

  void Clear();
  TOwned<TOXCImage> Clone() const;
  // Takes Source's picture over as it stands (its GDI+ image, pixel buffer, format and modes)
  // without copying a pixel, and leaves Source empty; each that changed sees Changed. For a
  // picture read aside that nothing keeps, where Assign would copy it. Source stays the caller's;
  // nil or the image itself changes nothing.
  void MoveFrom(TOXCImage* Source);

  // A 32-bit bitmap's pixels through LoadFromBits; any other from its handle.
  void LoadFromBitmap(TBitmap* Bitmap, TAlphaFormat AlphaFormat);
  void LoadFromDib(TOXCDib* Dib, TAlphaFormat AlphaFormat);
  // Width * Height pixels copied into a buffer of the image's own, with every alpha byte 255 for
  // afIgnored; straight 32-bit ARGB for afIgnored and afDefined, premultiplied for
  // afPremultiplied.
  void LoadFromBits(const TOXCPixel32* Bits, Integer AWidth, Integer AHeight, TAlphaFormat AlphaFormat);
  // The format recognised at the stream's position, BMP when none is.
  void LoadFromStream(TStream* Stream);
  // The resource's bytes through LoadFromStream: a missing one raises EResNotFound "Resource %s
  // not found". RT_BITMAP resources are packed DIBs, not files: they belong to TBitmap.
  void LoadFromResource(HINSTANCE Module, const UnicodeString& Name, const char16_t* Type);
  // In the image's own format (BMP when it has none).
  virtual void SaveToStream(TStream* Stream);
  // EInvalidOperation "Image is empty" for an empty image.
  void SaveToStream(TStream* Stream, TOXCImageFormatClass AFormat);

  // A new 32-bit bitmap of the image: straight pixels for afDefined, premultiplied for
  // afPremultiplied, opaque when the image has no alpha.
  TOwned<TOXCBitmap> ToBitmap(TAlphaFormat AlphaFormat);
  // The whole image into Rect with the constant Alpha, with the image's modes for the call.
  void Draw(TCanvas* Canvas, const TRect& Rect, Byte Alpha = 255, Boolean Tile = false);

  // Locks the whole image in PixelFormat (0: its own); True on success.
  Boolean BeginLock(BitmapData& Data, GpPixelFormat PixelFormat = 0, UINT LockMode = ImageLockModeRead);
  Boolean EndLock(BitmapData& Data);

  // True for itself, else for another image of the same size whose pixels in its own format are
  // byte for byte the same.
  Boolean Equals(const TObject* Obj);

  // Called after every change of the handle; nothing here.
  virtual void Changed() {}

  GpImage* Handle() const noexcept { return FHandle; }
  // The format the image was recognised as; nil for an empty image made from nothing.
  TOXCImageFormatClass Format() const noexcept { return FFormat; }
  // Takes the handle over (it becomes the image's) as AFormat, else BMP, with the conversion
  // described above. A conversion bitmap that cannot be made raises Exception "Internal Error".
  void SetHandle(GpImage* AHandle, TOXCImageFormatClass AFormat);
  // Whether the GDI+ bitmap lies over the image's own pixel buffer.
  Boolean HasPixelBuffer() const noexcept { return !FPixels.empty(); }

  // 0 default, 1 half, 2 none.
  Byte PixelOffsetMode() const noexcept { return FPixelOffsetMode; }
  void SetPixelOffsetMode(Byte Value) noexcept { FPixelOffsetMode = Value; }
  // 0 default, 1 nearest neighbour, 2 high quality.
  Byte Interpolation() const noexcept { return FInterpolation; }
  void SetInterpolation(Byte Value) noexcept { FInterpolation = Value; }

 private:
  void TakeHandle(GpImage* AHandle, TOXCPixel32DynArray Pixels, TOXCImageFormatClass AFormat);
  void ReplaceHandle(GpImage* AHandle, TOXCPixel32DynArray Pixels);
  void CopyFrom(const TOXCImage* Source);

  // The pixels a GDI+ bitmap was made over; they live exactly as long as that bitmap.
  TOXCPixel32DynArray FPixels;
  Byte FPixelOffsetMode = 0;
  Byte FInterpolation = 0;
  GpImage* FHandle = nullptr;
  TOXCImageFormatClass FFormat = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Images on the clipboard: PNG bytes under the registered "PNG" format beside a bitmap handle
// under CF_BITMAP (with its palette under CF_PALETTE when it has one), so that programs that know
// only bitmaps still take the picture; the clipboard makes CF_DIB from that bitmap on demand.
class TOXCImageTools {
 public:
  // The clipboard holds CF_BITMAP or "PNG".
  static Boolean ClipboardHasImage();
  // Replaces the clipboard's content by the image as a premultiplied 32-bit bitmap and as PNG
  // bytes. An empty image raises EInvalidOperation "Image is empty" before the clipboard is
  // touched; the clipboard's own errors raise EClipboardException.
  static void CopyToClipboard(TOXCImage* Image);
  // PNG bytes: a copy of the "PNG" block, else the CF_BITMAP bitmap (or one the clipboard makes
  // from CF_DIB) written as PNG; nil when the clipboard holds none of them.
  static TIntfPtr<IOXCDataContainer> PasteFromClipboard();
};

// Registers the formats in their order of recognition; FinalizeImages forgets them.
void InitializeImages();
void FinalizeImages();
