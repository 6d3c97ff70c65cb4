// GIF images (the first frame) as a graphic of the control library: a pixel is clear or
// opaque, never partly transparent; alpha below 128 becomes clear.
#pragma once

#include "platform/vcl/Vcl.Imaging.GdipGraphic.h"

class TGIFImage : public TGdipGraphic {
  OXC_CLASS(TGIFImage, TGdipGraphic)
 public:
  TGIFImage() = default;
  // The file's signature at the stream's position, which is kept.
  static Boolean CanLoadFromStream(TStream* Stream);

 protected:
  TGUID RawFormat() const override { return ImageFormatGIF; }
  const char16_t* MimeType() const override { return u"image/gif"; }
  TAlphaRule AlphaRule() const override { return TAlphaRule::Cut; }
};
