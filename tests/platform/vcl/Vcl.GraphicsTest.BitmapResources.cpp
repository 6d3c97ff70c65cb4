// The bitmap's resource loaders over the program's own RT_BITMAP resources (tests/CMakeLists.txt):
// the same picture and format as the file gives, by name and by id, and what a missing or damaged
// resource raises, with the bitmap left as it was.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/win/Resources.h"

namespace {

using BitmapResourceTest = VclGraphicsTest;

TOwned<TBitmap> BitmapOfFile(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/bmp/" + Name, std::ios::binary);
  TOwned<TMemoryStream> File = StreamOf(std::string(std::istreambuf_iterator<char>(In), {}));
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  Bitmap->LoadFromStream(File.get());
  return Bitmap;
}

TEST_F(BitmapResourceTest, LoadsTheResourceAsItsFileLoads) {
  const struct {
    const char* Where;
    std::function<void(TBitmap&)> Load;
    const char* File;
  } Cases[] = {
      {"by name, in another case", [](TBitmap& B) { B.LoadFromResourceName(HInstance, u"Index8"); },
       "index8.bmp"},
      {"by id", [](TBitmap& B) { B.LoadFromResourceID(HInstance, 7); }, "rgb32_alpha_v4.bmp"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TBitmap> Expected = BitmapOfFile(C.File);
    TBitmap Bitmap;
    C.Load(Bitmap);
    EXPECT_EQ(Bitmap.Width(), Expected->Width());
    EXPECT_EQ(Bitmap.Height(), Expected->Height());
    EXPECT_EQ(Bitmap.PixelFormat(), Expected->PixelFormat());
    EXPECT_EQ(Bitmap.InfoHeader().biClrUsed, Expected->InfoHeader().biClrUsed);
    EXPECT_EQ(BitmapPixels(Bitmap), BitmapPixels(*Expected));
  }
}

TEST_F(BitmapResourceTest, AMissingOrDamagedResourceRaisesAndLeavesTheBitmap) {
  const struct {
    const char* Where;
    std::function<void(TBitmap&)> Load;
    const char16_t* Class;
    const char16_t* Message;
  } Cases[] = {
      {"no such name", [](TBitmap& B) { B.LoadFromResourceName(HInstance, u"NOPE"); }, u"EResNotFound",
       u"Resource NOPE not found"},
      {"no such id", [](TBitmap& B) { B.LoadFromResourceID(HInstance, 8); }, u"EResNotFound",
       u"Resource 8 not found"},
      // Raw data of that name is no bitmap resource.
      {"another type", [](TBitmap& B) { B.LoadFromResourceName(HInstance, u"BLOB"); }, u"EResNotFound",
       u"Resource BLOB not found"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TBitmap> Bitmap = BitmapOfFile("index4.bmp");
    const std::vector<DWORD> Before = BitmapPixels(*Bitmap);
    ExpectRaises([&] { C.Load(*Bitmap); }, C.Class, C.Message);
    EXPECT_EQ(Bitmap->PixelFormat(), pf4bit);
    EXPECT_EQ(BitmapPixels(*Bitmap), Before);
  }
  // A damaged bitmap is refused with the codec's sentence, as a damaged file is.
  TOwned<TBitmap> Bitmap = BitmapOfFile("index4.bmp");
  const std::vector<DWORD> Before = BitmapPixels(*Bitmap);
  const UnicodeString FileMessage = MessageOf<EInvalidGraphic>([] { BitmapOfFile("truncated_bits.bmp"); });
  ExpectRaises([&] { Bitmap->LoadFromResourceName(nullptr, u"DAMAGED"); }, u"EInvalidGraphic", FileMessage);
  EXPECT_EQ(BitmapPixels(*Bitmap), Before);
}

}  // namespace
