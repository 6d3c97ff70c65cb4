/*
 * Recognises GIF data by the three letters every version starts with.
 */
#include "platform/vcl/Vcl.Imaging.GIFImg.h"

Boolean TGIFImage::CanLoadFromStream(TStream* Stream) {
  return StreamStartsWith(Stream, "GIF", 3);
}
