// PNG images as a graphic of the control library: every pixel keeps its alpha, so
// the picture may be partly transparent.
#pragma once

#include "platform/vcl/Vcl.Imaging.GdipGraphic.h"

class TPngImage : public TGdipGraphic {
  OXC_CLASS(TPngImage, TGdipGraphic)
 public:
  TPngImage() = default;
  // Drawn with its alpha whatever it holds.
  Boolean SupportsPartialTransparency() const override { return true; }
  // The file's signature at the stream's position, which is kept.
  static Boolean CanLoadFromStream(TStream* Stream);

 protected:
  TGUID RawFormat() const override { return ImageFormatPNG; }
  const char16_t* MimeType() const override { return u"image/png"; }
  TAlphaRule AlphaRule() const override { return TAlphaRule::Keep; }
};
