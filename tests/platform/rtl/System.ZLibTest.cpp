// The zlib checks: a result code passes or becomes the exception of its direction, with zlib's
// own text for the code.
#include "platform/rtl/System.ZLib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "TestSupport.h"

namespace {

TEST(SystemZLib, NegativeCodesRaiseTheirDirectionsErrorWithZLibsText) {
  struct TCase {
    int Code;
    const char16_t* Message;
  } Cases[] = {
      {Z_DATA_ERROR, u"data error"},
      {Z_STREAM_ERROR, u"stream error"},
      {Z_MEM_ERROR, u"insufficient memory"},
      {Z_BUF_ERROR, u"buffer error"},
      {Z_VERSION_ERROR, u"incompatible version"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Code);
    EXPECT_EQ(ZLibErrorMessage(C.Code), C.Message);
    ExpectRaises([&] { ZCompressCheck(C.Code); }, u"EZLibCompressError", C.Message);
    ExpectRaises([&] { ZDecompressCheck(C.Code); }, u"EZLibDecompressError", C.Message);
  }
  // Both are zlib errors; the other codes pass through.
  EXPECT_THROW(ZDecompressCheck(Z_DATA_ERROR), EZLibError);
  for (int Code : {Z_OK, Z_STREAM_END, Z_NEED_DICT}) {
    EXPECT_EQ(ZCompressCheck(Code), Code);
    EXPECT_EQ(ZDecompressCheck(Code), Code);
  }
}

}  // namespace
