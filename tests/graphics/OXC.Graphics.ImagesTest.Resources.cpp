// Images from the program's own resources (tests/CMakeLists.txt compiles them from the image
// fixtures): by text or id, under text or standard types, the same image as its file gives; a
// missing resource raises what the resource stream raises and leaves the image as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/win/Resources.h"

namespace {

TOwned<TOXCImage> ImageOfFile(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/images/" + Name, std::ios::binary);
  TOwned<TMemoryStream> File = StreamOf(std::string(std::istreambuf_iterator<char>(In), {}));
  TOwned<TOXCImage> Image = MakeOwned<TOXCImage>();
  Image->LoadFromStream(File.get());
  return Image;
}

class TImageResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { FLive = GdiplusLiveObjects(); }
  void TearDown() override { EXPECT_EQ(GdiplusLiveObjects(), FLive) << "GDI+ objects left behind"; }

 private:
  Integer FLive = 0;
};

TEST_F(TImageResourceTest, LoadsEachFormatByNameAndTypeAsItsFileLoads) {
  const struct {
    const char* Where;
    const char16_t* Name;
    const char16_t* Type;
    const char* File;
    TOXCImageFormatClass Format;
  } Cases[] = {
      {"a PNG under a text type", u"DEFAULT_LOGO", u"PNG", "rgba8.png", TOXCImageFormatPNG::Instance()},
      {"name and type folded", u"default_logo", u"png", "rgba8.png", TOXCImageFormatPNG::Instance()},
      {"a JPEG as raw data", u"Photo", RT_RCDATA, "baseline.jpg", TOXCImageFormatJPG::Instance()},
      {"a GIF by id", u"#300", u"GIF", "transparent.gif", TOXCImageFormatGIF::Instance()},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TOXCImage> Expected = ImageOfFile(C.File);
    TOXCImage Image;
    Image.LoadFromResource(HInstance, C.Name, C.Type);
    ASSERT_FALSE(Image.Empty());
    EXPECT_EQ(Image.Format(), C.Format);
    EXPECT_EQ(Image.Width(), Expected->Width());
    EXPECT_EQ(Image.Height(), Expected->Height());
    EXPECT_TRUE(Image.Equals(Expected.get()));
  }
}

TEST_F(TImageResourceTest, AMissingResourceRaisesResNotFoundAndKeepsTheImage) {
  const struct {
    const char* Where;
    const char16_t* Name;
    const char16_t* Type;
    const char16_t* Message;
  } Cases[] = {
      {"no such name", u"NO_LOGO", u"PNG", u"Resource NO_LOGO not found"},
      {"the name under another type", u"DEFAULT_LOGO", RT_RCDATA, u"Resource DEFAULT_LOGO not found"},
      {"a type nobody has", u"PHOTO", u"JPEG", u"Resource PHOTO not found"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TOXCImage> Image = ImageOfFile("grey8.png");
    TOwned<TOXCImage> Before = Image->Clone();
    ExpectRaises([&] { Image->LoadFromResource(HInstance, C.Name, C.Type); }, u"EResNotFound", C.Message);
    EXPECT_TRUE(Image->Equals(Before.get()));
  }
}

TEST_F(TImageResourceTest, ABitmapResourceIsNoFileAndFailsInTheDecoder) {
  // RT_BITMAP keeps a packed DIB without the "BM" file header: nothing recognises it, and the
  // BMP path's decoder refuses it, so bitmap resources go through TBitmap instead.
  TOwned<TOXCImage> Image = ImageOfFile("grey8.png");
  TOwned<TOXCImage> Before = Image->Clone();
  EXPECT_THROW(Image->LoadFromResource(HInstance, u"PALETTE", RT_BITMAP), EGdipException);
  EXPECT_TRUE(Image->Equals(Before.get()));
}

}  // namespace
