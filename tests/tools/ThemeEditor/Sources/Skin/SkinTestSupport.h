// Small skins for the document's and the themes' tests: PNG members of one flat colour (or a
// pattern) made through our codec, colour files and "skin.xml" texts, and a skin filled straight
// from a list of members, so that each test shows the few members its fault needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "SkinColorsTestSupport.h"
#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Images.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace skin_test {

using skinfiles_test::ContentOf;
using skinfiles_test::Put;
using skinfiles_test::TContent;

using TPixelProc = std::function<TAlphaColor(Integer X, Integer Y)>;

// A straight-alpha image of Width x Height pixels.
inline TOwned<TOXCImage> ImageOf(Integer Width, Integer Height, const TPixelProc& Pixel) {
  TOXCPixel32DynArray Pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  for (Integer Y = 0; Y < Height; ++Y)
    for (Integer X = 0; X < Width; ++X) {
      const TAlphaColor C = Pixel(X, Y);
      TOXCPixel32& P = Pixels[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)];
      P.A = static_cast<Byte>(C >> 24);
      P.R = static_cast<Byte>(C >> 16);
      P.G = static_cast<Byte>(C >> 8);
      P.B = static_cast<Byte>(C);
    }
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromBits(Pixels.data(), Width, Height, afDefined);
  return Image;
}

inline std::string PngOf(TOXCImage* Image) {
  TMemoryStream Stream;
  Image->SaveToStream(&Stream, TOXCImageFormatPNG::Instance());
  return TextOf(Stream);
}

inline std::string PngOf(Integer Width, Integer Height, const TPixelProc& Pixel) {
  return PngOf(ImageOf(Width, Height, Pixel).get());
}

inline std::string FlatPng(Integer Width, Integer Height, TAlphaColor Color) {
  return PngOf(Width, Height, [Color](Integer, Integer) { return Color; });
}

// A colour file: root "skin" with one "colors" element of "color" children.
inline std::string ColorFile(std::initializer_list<std::pair<const char*, const char*>> Colors) {
  std::string Text = "<skin><colors>";
  for (const auto& [Name, Value] : Colors)
    Text += std::string("<color name=\"") + Name + "\" value=\"" + Value + "\"/>";
  return Text + "</colors></skin>";
}

// A skin whose container holds Members, read as a load reads it: "skin.xml", then the default
// theme activated.
inline TOwned<TEKOSkin> OpenSkin(const TContent& Members) {
  auto Skin = MakeOwned<TEKOSkin>();
  for (const auto& [Name, Bytes] : Members)
    Put(*Skin->Files(), Name, Bytes);
  Skin->ReadSkinXml();
  Skin->ActivateTheme(Skin->Themes()->Default());
  return Skin;
}

// The bytes of one member, or "(missing)".
inline std::string MemberText(TEKOSkin* Skin, const UnicodeString& Name) {
  TMemoryStream* Stream = nullptr;
  if (!Skin->Files()->TryGetValue(Name, Stream)) return "(missing)";
  return TextOf(*Stream);
}

// The member names in container order.
inline std::vector<std::string> MemberNames(TEKOSkin* Skin) {
  std::vector<std::string> Names;
  for (const UnicodeString& Name : Skin->Files()->Names())
    Names.push_back(U8(Name));
  return Names;
}

// The archive bytes of a container holding Members.
inline std::string ArchiveOf(const TContent& Members) {
  TEKOSkinFiles Files;
  for (const auto& [Name, Bytes] : Members)
    Put(Files, Name, Bytes);
  TMemoryStream Stream;
  Files.SaveToZip(&Stream);
  return TextOf(Stream);
}

// Makes every smart image fail to encode while it lives: the PNG format with a Save that raises.
class TFailingPngFormat : public TOXCImageFormatPNG {
 public:
  void Save(TStream*, TOXCImage*) const override { throw EOXCImageFormatError(u"Encoder refused the image"); }
};

class TFailingEncoderScope {
 public:
  TFailingEncoderScope() { TEKOSmartImage::SetSaveFormat(&FFormat); }
  ~TFailingEncoderScope() { TEKOSmartImage::SetSaveFormat(nullptr); }
  TFailingEncoderScope(const TFailingEncoderScope&) = delete;
  TFailingEncoderScope& operator=(const TFailingEncoderScope&) = delete;

 private:
  TFailingPngFormat FFormat;
};

}  // namespace skin_test
