// JPEG images as a graphic of the control library: always opaque; alpha
// given by a bitmap is dropped.
#pragma once

#include "platform/vcl/Vcl.Imaging.GdipGraphic.h"

class TJPEGImage : public TGdipGraphic {
  OXC_CLASS(TJPEGImage, TGdipGraphic)
 public:
  TJPEGImage() = default;
  Boolean Transparent() const override { return false; }
  // The file's signature at the stream's position, which is kept.
  static Boolean CanLoadFromStream(TStream* Stream);

 protected:
  TGUID RawFormat() const override { return ImageFormatJPEG; }
  const char16_t* MimeType() const override { return u"image/jpeg"; }
  TAlphaRule AlphaRule() const override { return TAlphaRule::Drop; }
};
