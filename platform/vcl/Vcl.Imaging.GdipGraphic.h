// The base of the control library's encoded-picture graphics (PNG, GIF, JPEG): one GDI+ image of
// the stand-in, read from and written to the graphic's own file format, drawn through a GDI+
// graphics on the canvas's DC, and exchanged with bitmaps. A subclass names its format (the raw
// format its decoder reports, the encoder's MIME type, the file signature) and how it treats
// alpha: kept whole (PNG), cut to clear or opaque (GIF), or dropped (JPEG). The GDI+ stand-in
// must be started while such a graphic holds an image.
#pragma once

#include "platform/gdiplus/GdiPlus.h"
#include "platform/vcl/Vcl.Graphics.h"

class TGdipGraphic : public TGraphic {
  OXC_CLASS(TGdipGraphic, TGraphic)
 public:
  TGdipGraphic() = default;
  TGdipGraphic(const TGdipGraphic&) = delete;
  TGdipGraphic& operator=(const TGdipGraphic&) = delete;
  ~TGdipGraphic() override;

  // Nil empties; a graphic of the same class is copied; a bitmap's pixels are taken (its alpha
  // as its pixel and alpha formats say), then cut to what the class keeps.
  void Assign(TPersistent* Source) override;
  // A bitmap becomes pf32bit with straight alpha (afDefined) of the picture; an empty graphic
  // empties it.
  void AssignTo(TPersistent* Dest) override;

  Integer Width() const override;
  Integer Height() const override;
  // A new blank picture of the size (clear, or black for formats without alpha); the same size
  // keeps the picture; a side of 0 empties it.
  void SetSize(Integer AWidth, Integer AHeight) override;
  Boolean Empty() const override { return FImage == nullptr; }
  // Whether some pixel is not opaque.
  Boolean Transparent() const override { return FHasAlpha; }

  // The bytes from the position to the end are decoded; bytes of another format, or damaged
  // ones, raise EInvalidGraphic and leave the graphic as it was.
  void LoadFromStream(TStream* Stream) override;
  // EInvalidGraphic for an empty graphic, and when the encoder fails.
  void SaveToStream(TStream* Stream) override;

  // The image, still the graphic's; nil while empty.
  GpImage* Image() const noexcept { return FImage; }

 protected:
  // The source-over draw of the whole picture into the rectangle.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

  // What the decoder reports for files of the class.
  virtual TGUID RawFormat() const = 0;
  virtual const char16_t* MimeType() const = 0;
  // 0 keeps alpha whole, 1 cuts it at 128 to clear or opaque, 2 makes every pixel opaque.
  enum class TAlphaRule : uint8_t { Keep, Cut, Drop };
  virtual TAlphaRule AlphaRule() const = 0;
  // Whether the stream's bytes at its position (kept) begin with the signature.
  static Boolean StreamStartsWith(TStream* Stream, const char* Signature, Integer Length);

 private:
  // Takes the image over, applying the alpha rule; the former image goes.
  void TakeImage(GpImage* Value);

  GpImage* FImage = nullptr;
  Boolean FHasAlpha = false;
};
