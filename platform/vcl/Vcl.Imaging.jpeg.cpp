/*
 * Tells JPEG data by three leading bytes, keeping the stream's position.
 */
#include "platform/vcl/Vcl.Imaging.jpeg.h"

Boolean TJPEGImage::CanLoadFromStream(TStream* Stream) {
  return StreamStartsWith(Stream, "\xFF\xD8\xFF", 3);
}
