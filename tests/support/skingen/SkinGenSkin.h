// Whole skin archives for the skin model's tests, fuzz seeds and benchmarks: a "skin.xml" with its
// details, themes, glyphs and variables, the themes' colour files and their PNG atlases, logos and
// previews, written as a description says, in either layout:
//
// - themed: a "themes" element in "skin.xml" and each theme's members under its own folder
//   ("themes/default/skin.png", ...), as a skin saved by the editor holds them;
// - root: no "themes" element, the colours in a "colors" element of "skin.xml" and the atlas and
//   logo at the root ("skin.png", "logo.png"), as older skins hold them.
//
// Every text that goes into an attribute is given as the attribute's text, so that a test can
// write a bad one on purpose. Member paths are written as the archive holds them, with "/".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/skingen/SkinGen.h"
#include "support/skingen/SkinGenPng.h"

namespace skingen {

// One "color" element: name and the texts of "value" and, when given, "value_opacity".
struct TColorSpec {
  std::string Name;
  std::string Value;  // "255 40 134 220" or "@accent"
  std::optional<std::string> Opacity;
};

// "A R G B" as the colour attribute writes it.
std::string ArgbText(int A, int R, int G, int B);

// An image member: the pixels and how they are encoded, or the file itself.
struct TImageSpec {
  TPixels Pixels;
  TPngOptions Png;
  // Written in place of the encoded pixels when set: a damaged file, or one encoded beforehand
  // (then Pixels say what it holds).
  std::optional<TBytes> File;
};
TImageSpec Image(TPixels Pixels, TPngOptions Png = {});

struct TThemeSpec {
  std::string Name;
  bool IsDefault = false;
  // The text of "isDefault" (the attribute is written only for the default theme).
  std::string IsDefaultText = "1";
  std::string Purpose;  // written when not empty: "day", "night" or any text
  std::optional<int> ColorationMode;
  bool Translucent = false;
  bool LogoIsGrayscale = false, SkinIsGrayscale = false;
  // Member paths; an empty one leaves its attribute out.
  std::string Logo, Skin, Xml, Preview;
  // What is written under those paths. A path without its content names a member that another
  // theme writes, or none at all (a missing member). Colours under the path "skin.xml" go into
  // the "colors" element of "skin.xml" itself, as the root layout has them.
  std::optional<TImageSpec> LogoImage, SkinImage, PreviewImage;
  std::optional<std::vector<TColorSpec>> Colors;
};

// One "glyph" element: its name and its attributes ("value", "value_sizing_margins", ...) in order.
struct TGlyphSpec {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
};

struct TSkinSpec {
  // Attribute texts of the root; one left empty (std::nullopt) is not written.
  std::optional<std::string> Name = "Generated", Author = "skingen", Density = "1.5", Version = "4300",
                             ColorationMode = "1";
  // The "themes" element; without it the skin is in the root layout.
  bool WriteThemes = true;
  std::vector<TThemeSpec> Themes;
  std::vector<TGlyphSpec> Glyphs;
  std::vector<std::pair<std::string, std::string>> Variables;  // name and value texts
  // Members written after the themes' (views, other images).
  std::vector<TMember> Extra;
};

// The texts of the files.
std::string SkinXml(const TSkinSpec& Skin);
// A colour file: root "skin" with one "colors" element.
std::string ColorFile(const std::vector<TColorSpec>& Colors);
// The members: "skin.xml" first, then each theme's colour file, atlas, logo and preview in theme
// order (a path is written once: a second theme with content for it raises std::invalid_argument),
// then Extra.
std::vector<TMember> SkinMembers(const TSkinSpec& Skin);
TBytes WriteSkin(const TSkinSpec& Skin, const TArchiveOptions& Options = {});
// The texts alone, as the skin.xml fuzz target takes them: "skin.xml", then each colour file
// that is a member of its own, in theme order, each after one NUL byte.
TBytes SkinTexts(const TSkinSpec& Skin);

// ---------------------------------------------------------------------------------------------
// The model's standard names and presets

// accent, accent_foreground, foreground, background, statusBar, bottomBar.
const std::vector<std::string>& StandardColorNames();
// The 63 glyph names in their standard order.
const std::vector<std::string>& StandardGlyphNames();
// The six standard colours with fixed ARGB values.
std::vector<TColorSpec> StandardColors();

// The default theme in its own folder: "themes/default/" + skin.png (a 128 x 128 atlas, seed 1),
// logo.png (64 x 64), preview.png (90 x 160) and skin.xml (the standard colours and
// "panel" = "@accent" at opacity 128).
TThemeSpec DefaultTheme();
// "Night", purpose "night", with its own atlas (seed 2) and a colour file of two colours that
// differ from the default's (accent, background); no logo or preview of its own.
TThemeSpec NightTheme();
// "Same": a theme whose members all equal the default's: the same pixels in other encodings
// (zlib level 9, the Paeth filter), so that the bytes differ, and the default's colours in
// reverse order.
TThemeSpec EqualTheme(const TThemeSpec& Default);
// "Twin", purpose "day": its atlas is the default's own member (no member of its own) and its
// colour file holds one colour of its own.
TThemeSpec SharingTheme(const TThemeSpec& Default);

// The default theme alone, the first glyphs and a few variables and views.
TSkinSpec DefaultSkin();
// The default theme with Night.
TSkinSpec NightSkin();
// The default theme with Same.
TSkinSpec EqualThemeSkin();
// The default theme with Twin, which names the default's atlas.
TSkinSpec SharedMemberSkin();
// The root layout: "skin.xml" with the standard colours in "colors", "skin.png" and "logo.png";
// version 4200.
TSkinSpec RootLayoutSkin();
// The least a current skin holds: version 4300, density 1, the default theme with a 16 x 16
// atlas and a colour file of the standard colours; no logo, preview, glyphs or variables.
TSkinSpec Minimal4300Skin();
// The open benchmark's skin, about 60 MB: a 2048 x 2048 atlas with noise in its low bits, 500
// colours, the 63 standard glyphs, a 256 x 256 logo, a 480 x 800 preview, 200 views and noisy
// picture members up to the size.
TSkinSpec BigSkin();
constexpr size_t BigSkinArchiveSize = size_t(60) << 20;

// The small presets by name ("skin-default", "skin-night", ...) with what each shows; the
// catalogue holds their archives, and the command line writes their texts as fuzz seeds.
struct TNamedSkin {
  std::string Name;
  std::string Description;
  TSkinSpec Spec;
};
std::vector<TNamedSkin> SkinPresets();

}  // namespace skingen
