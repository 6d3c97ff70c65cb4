// The skin model's built-in resources, compiled into this program by eko_skin_add_resources: the
// default logo is found by its name and type in any case, holds the committed file byte for byte
// and decodes to the 256 x 256 picture it was drawn as; the demo album art likewise holds the
// committed file and is an opaque 512 x 512 cover.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/win/Resources.h"
#include "support/skingen/SkinGenPng.h"

namespace {

skingen::TBytes CommittedImage(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/../../resources/images/" + Name, std::ios::binary);
  return skingen::TBytes(std::istreambuf_iterator<char>(In), {});
}

skingen::TBytes CommittedLogo() {
  return CommittedImage("default_logo.png");
}

TEST(SkinResources, TheDefaultLogoIsThePictureDrawnForIt) {
  const skingen::TBytes File = CommittedLogo();
  ASSERT_FALSE(File.empty());
  for (const char16_t* Name : {u"DEFAULT_LOGO", u"default_logo"}) {
    HRSRC Found = FindResourceW(nullptr, Name, u"PNG");
    ASSERT_NE(Found, nullptr);
    const auto* Bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, Found)));
    ASSERT_NE(Bytes, nullptr);
    EXPECT_EQ(skingen::TBytes(Bytes, Bytes + SizeofResource(nullptr, Found)), File);
  }
  // Only as a PNG: the same name under another type is not there.
  EXPECT_EQ(FindResourceW(nullptr, u"DEFAULT_LOGO", RT_RCDATA), nullptr);

  TOXCImage Logo;
  Logo.LoadFromResource(HInstance, u"DEFAULT_LOGO", u"PNG");
  EXPECT_EQ(Logo.Format(), TOXCImageFormatPNG::Instance());
  EXPECT_EQ(Logo.Width(), 256);
  EXPECT_EQ(Logo.Height(), 256);
  // A tile with rounded corners: clear at the corners, opaque in the middle.
  const skingen::TPixels Pixels = skingen::ReadPng(File);
  ASSERT_EQ(Pixels.Width, 256u);
  for (const auto& [X, Y] : {std::pair{0u, 0u}, {255u, 0u}, {0u, 255u}, {255u, 255u}})
    EXPECT_EQ(Pixels.At(X, Y)[3], 0) << X << "," << Y;
  EXPECT_EQ(Pixels.At(128, 128)[3], 255);
}

// The cover the screens' preview shows: opaque everywhere, the corners too.
TEST(SkinResources, TheDemoAlbumArtIsThePictureDrawnForIt) {
  const skingen::TBytes File = CommittedImage("default_album_art.png");
  ASSERT_FALSE(File.empty());
  HRSRC Found = FindResourceW(nullptr, u"DEFAULT_ALBUM_ART", u"PNG");
  ASSERT_NE(Found, nullptr);
  const auto* Bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, Found)));
  ASSERT_NE(Bytes, nullptr);
  EXPECT_EQ(skingen::TBytes(Bytes, Bytes + SizeofResource(nullptr, Found)), File);
  const skingen::TPixels Pixels = skingen::ReadPng(File);
  ASSERT_EQ(Pixels.Width, 512u);
  ASSERT_EQ(Pixels.Height, 512u);
  for (const auto& [X, Y] : {std::pair{0u, 0u}, {511u, 0u}, {0u, 511u}, {511u, 511u}, {256u, 256u}})
    EXPECT_EQ(Pixels.At(X, Y)[3], 255) << X << "," << Y;
}

}  // namespace
