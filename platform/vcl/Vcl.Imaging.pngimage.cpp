/*
 * Tells PNG data by four leading bytes, keeping the stream's position.
 */
#include "platform/vcl/Vcl.Imaging.pngimage.h"

Boolean TPngImage::CanLoadFromStream(TStream* Stream) {
  return StreamStartsWith(Stream, "\x89PNG", 4);
}
