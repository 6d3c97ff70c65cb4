/*
 * Turns a TSkinSpec, a plain description of a skin, into skin.xml text, a list of archive members
 * or a finished zip, and builds ready-made specs. The preset functions fill a spec, mostly by
 * changing DefaultSkin; SkinXml writes its text; SkinMembers adds colour files, encoded pictures
 * and extra members; WriteSkin zips the result. Pictures stay as pixels until SkinMembers asks for
 * their files, except in BigSkin, which needs their sizes early. Colours of a theme whose Xml is
 * "skin.xml" belong inside that file, and SkinXml, SkinMembers and SkinTexts must agree on this.
 */
#include "support/skingen/SkinGenSkin.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace skingen {

namespace {

// Works in one pass over the input, so the & of an entity just written is not escaped again: a<b &
// c becomes a&lt;b &amp; c. Apostrophes can stay because Attribute puts values in double quotes.
std::string Escaped(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char C : Text)
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      default:
        Out += C;
    }
  return Out;
}

// Escapes the value but writes Name as it is, so Name must already be a valid XML name.
void Attribute(std::string& Out, const std::string& Name, const std::string& Value) {
  Out += ' ' + Name + "=\"" + Escaped(Value) + '"';
}

void ColorElements(std::string& Out, const std::vector<TColorSpec>& Colors, const std::string& Indent) {
  for (const TColorSpec& C : Colors) {
    Out += Indent + "<color";
    Attribute(Out, "name", C.Name);
    Attribute(Out, "value", C.Value);
    // An unset opacity leaves the attribute out, while a set but empty one is written as an empty
    // attribute.
    if (C.Opacity) Attribute(Out, "value_opacity", *C.Opacity);
    Out += "/>\n";
  }
}

// The colours that go into "skin.xml" itself: those of a theme whose colour file is "skin.xml".
const std::vector<TColorSpec>* RootColors(const TSkinSpec& Skin) {
  // The first match wins. The pointer refers into Skin and is valid as long as that spec lives
  // unchanged. Null makes SkinXml leave out the colors element, whereas a present but empty list
  // still writes an empty one.
  for (const TThemeSpec& T : Skin.Themes)
    if (T.Xml == "skin.xml" && T.Colors) return &*T.Colors;
  return nullptr;
}

void ThemeElement(std::string& Out, const TThemeSpec& T) {
  Out += "    <theme";
  Attribute(Out, "name", T.Name);
  // An empty path means no attribute, and the grayscale flag is written just with the path it
  // describes: LogoIsGrayscale on a theme without a logo path has no effect.
  if (!T.Logo.empty()) {
    Attribute(Out, "logo", T.Logo);
    if (T.LogoIsGrayscale) Attribute(Out, "logoIsGrayscale", "1");
  }
  if (!T.Skin.empty()) {
    Attribute(Out, "skin", T.Skin);
    if (T.SkinIsGrayscale) Attribute(Out, "skinIsGrayscale", "1");
  }
  if (T.ColorationMode) Attribute(Out, "colorationMode", std::to_string(*T.ColorationMode));
  if (!T.Xml.empty()) Attribute(Out, "xml", T.Xml);
  if (!T.Preview.empty()) Attribute(Out, "preview", T.Preview);
  if (!T.Purpose.empty()) Attribute(Out, "purpose", T.Purpose);
  // The text comes from the spec and is not fixed to "1", so a skin can spell the flag in another
  // way.
  if (T.IsDefault) Attribute(Out, "isDefault", T.IsDefaultText);
  if (T.Translucent) Attribute(Out, "translucent", "1");
  Out += "/>\n";
}

// Ready-made bytes take precedence, and then Pixels and Png are ignored.
TBytes ImageFile(const TImageSpec& Image) {
  return Image.File ? *Image.File : WritePng(Image.Pixels, Image.Png);
}

TColorSpec Color(std::string Name, std::string Value, std::optional<std::string> Opacity = std::nullopt) {
  return {std::move(Name), std::move(Value), std::move(Opacity)};
}

// Fills in paths only, no pictures or colours. A caller that supplies no picture for a path should
// clear it or point it at another theme's member, otherwise skin.xml names a member that the theme
// does not bring.
TThemeSpec ThemeIn(const std::string& Name, const std::string& Folder) {
  TThemeSpec T;
  T.Name = Name;
  const std::string Base = "themes/" + Folder + "/";
  T.Logo = Base + "logo.png";
  T.Skin = Base + "skin.png";
  T.Preview = Base + "preview.png";
  T.Xml = Base + "skin.xml";
  return T;
}

// Index shifts the left positions and sets the name, so views differ but have nearly the same
// size. Button 10 of view 1 gets left (370 + 1) % 320 = 51, top 530 % 480 = 50 and background x
// 80.
std::string ViewText(size_t Index) {
  std::string Text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<view name=\"view" + std::to_string(Index) + "\">\n";
  for (size_t I = 0; I < 40; ++I)
    Text += "  <button id=\"b" + std::to_string(I) + "\" left=\"" + std::to_string((I * 37 + Index) % 320) +
            "\" top=\"" + std::to_string((I * 53) % 480) + "\" background=\"" + std::to_string(I * 8 % 256) +
            " 0 32 32\" textColor=\"@accent\"/>\n";
  return Text + "</view>\n";
}

// Glyph I of a skin whose atlas is Side pixels wide: cells of 64 pixels, some with margins and a tint.
TGlyphSpec Glyph(const std::string& Name, size_t I, uint32_t Side) {
  // Assumes a square atlas. With Side 128 there are 2 cells a row: glyph 3 gets "64 64 112 112",
  // and glyph 4 wraps round to glyph 0's cell. For a Side below 64 the maximum keeps the divisor
  // at 1, and Size shrinks to stay inside the picture.
  const uint32_t PerRow = std::max<uint32_t>(1, Side / 64);
  const uint32_t X = uint32_t(I % PerRow) * 64, Y = uint32_t(I / PerRow % PerRow) * 64;
  const uint32_t Size = std::min<uint32_t>(48, Side);
  TGlyphSpec G{Name,
               {{"value", std::to_string(X) + " " + std::to_string(Y) + " " + std::to_string(X + Size) + " " +
                              std::to_string(Y + Size)}}};
  // The periods 3, 4 and 7 share no factor, so every combination turns up in a long enough run.
  // Glyph 0 is plain, 1 has margins, 2 a tint, 3 an opacity, and 10 has all three.
  if (I % 3 == 1) G.Attributes.push_back({"value_sizing_margins", "4 4 4 4"});
  if (I % 4 == 2) G.Attributes.push_back({"value_tint", "@accent"});
  if (I % 7 == 3) G.Attributes.push_back({"value_opacity", "200"});
  return G;
}

}  // namespace

// Decimal, alpha first and without clamping: the caller keeps the parts in 0..255.
std::string ArgbText(int A, int R, int G, int B) {
  return std::to_string(A) + " " + std::to_string(R) + " " + std::to_string(G) + " " + std::to_string(B);
}

// Leaves File unset, so encoding waits until ImageFile is called.
TImageSpec Image(TPixels Pixels, TPngOptions Png) {
  return {std::move(Pixels), Png, std::nullopt};
}

std::string ColorFile(const std::vector<TColorSpec>& Colors) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin>\n  <colors>\n";
  ColorElements(Out, Colors, "    ");
  return Out + "  </colors>\n</skin>\n";
}

std::string SkinXml(const TSkinSpec& Skin) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin";
  // Unset fields leave their attribute out, so a spec can describe a skin that lacks a name or
  // version altogether.
  if (Skin.Name) Attribute(Out, "name", *Skin.Name);
  if (Skin.Author) Attribute(Out, "author", *Skin.Author);
  if (Skin.Density) Attribute(Out, "density", *Skin.Density);
  if (Skin.Version) Attribute(Out, "version", *Skin.Version);
  if (Skin.ColorationMode) Attribute(Out, "colorationMode", *Skin.ColorationMode);
  Out += ">\n";
  if (const auto* Colors = RootColors(Skin)) {
    Out += "  <colors>\n";
    ColorElements(Out, *Colors, "    ");
    Out += "  </colors>\n";
  }
  // Switching this off affects the XML alone: SkinMembers still writes the themes' pictures, and
  // RootColors still looks through them.
  if (Skin.WriteThemes) {
    Out += "  <themes>\n";
    for (const TThemeSpec& T : Skin.Themes)
      ThemeElement(Out, T);
    Out += "  </themes>\n";
  }
  // The glyphs and variables elements are written even when they have no entries.
  Out += "  <glyphs>\n";
  for (const TGlyphSpec& G : Skin.Glyphs) {
    Out += "    <glyph";
    Attribute(Out, "name", G.Name);
    for (const auto& [Name, Value] : G.Attributes)
      Attribute(Out, Name, Value);
    Out += "/>\n";
  }
  Out += "  </glyphs>\n  <variables>\n";
  for (const auto& [Name, Value] : Skin.Variables) {
    Out += "    <variable";
    Attribute(Out, "name", Name);
    Attribute(Out, "value", Value);
    Out += "/>\n";
  }
  return Out + "  </variables>\n</skin>\n";
}

std::vector<TMember> SkinMembers(const TSkinSpec& Skin) {
  std::vector<TMember> Members = {Member("skin.xml", SkinXml(Skin))};
  // Starts with "skin.xml" taken, so a picture or an extra member of that name is refused instead
  // of being stored twice.
  std::set<std::string> Written = {"skin.xml"};
  // Make runs after both path checks, so a refused path costs no encoding. Names are compared byte
  // for byte: Skin.png and skin.png count as two members.
  auto Add = [&](const std::string& Path, auto Make) {
    if (Path.empty()) throw std::invalid_argument("skingen: a theme member without a path");
    if (!Written.insert(Path).second) throw std::invalid_argument("skingen: two themes write " + Path);
    Members.push_back(Member(Path, Make()));
  };
  for (const TThemeSpec& T : Skin.Themes) {
    if (T.Colors && T.Xml != "skin.xml") Add(T.Xml, [&] { return Bytes(ColorFile(*T.Colors)); });
    // A theme may have a Skin path but no SkinImage; then nothing is added here and the path
    // refers to a member written by another theme.
    if (T.SkinImage) Add(T.Skin, [&] { return ImageFile(*T.SkinImage); });
    if (T.LogoImage) Add(T.Logo, [&] { return ImageFile(*T.LogoImage); });
    if (T.PreviewImage) Add(T.Preview, [&] { return ImageFile(*T.PreviewImage); });
  }
  for (const TMember& M : Skin.Extra) {
    if (!Written.insert(M.Name).second) throw std::invalid_argument("skingen: two members named " + M.Name);
    Members.push_back(M);
  }
  return Members;
}

TBytes WriteSkin(const TSkinSpec& Skin, const TArchiveOptions& Options) {
  return WriteZip(SkinMembers(Skin), Options);
}

TBytes SkinTexts(const TSkinSpec& Skin) {
  std::string Out = SkinXml(Skin);
  // Adding a char to a std::string puts a real NUL byte in front of the file's text; appending the
  // literal "\0" would add nothing. The order of themes is the order of texts, and paths are not
  // checked for duplicates here.
  for (const TThemeSpec& T : Skin.Themes)
    if (T.Colors && T.Xml != "skin.xml") Out += '\0' + ColorFile(*T.Colors);
  return Bytes(Out);
}

// ---------------------------------------------------------------------------------------------
// Standard names and presets

const std::vector<std::string>& StandardColorNames() {
  // BigSkin indexes this list with I % 6, so that divisor has to follow a change in the number of
  // names.
  static const std::vector<std::string> Names = {"accent",     "accent_foreground", "foreground",
                                                 "background", "statusBar",         "bottomBar"};
  return Names;
}

const std::vector<std::string>& StandardGlyphNames() {
  // Order matters: DefaultSkin takes the first four names, and Glyph derives cell and attributes
  // from the position.
  static const std::vector<std::string> Names = {
      "glyph.home",          "glyph.dspManager", "glyph.bookmarks",
      "glyph.queue",         "glyph.settings",   "glyph.playlist",
      "glyph.favorites",     "glyph.sleepTimer", "glyph.musiclibrary",
      "glyph.playlistgroup", "menu.add",         "menu.addFolder",
      "menu.appearance",     "menu.bookmark",    "menu.delete",
      "menu.edit",           "menu.enqueue",     "menu.enqueueToTop",
      "menu.export",         "menu.favorite",    "menu.find",
      "menu.findMissed",     "menu.goToAlbum",   "menu.goToPlaylist",
      "menu.goToTime",       "menu.grant",       "menu.groupBy",
      "menu.import",         "menu.importByUrl", "menu.info",
      "menu.insert",         "menu.link",        "menu.more",
      "menu.musicfx",        "menu.new",         "menu.open",
      "menu.partRepeat",     "menu.pin",         "menu.play",
      "menu.playShuffled",   "menu.queue",       "menu.remove",
      "menu.rename",         "menu.restart",     "menu.ringtone",
      "menu.save",           "menu.sendto",      "menu.sendToPlaylists",
      "menu.settings",       "menu.share",       "menu.sortBy",
      "menu.soundeffects",   "menu.suspend",     "menu.thumbnailSet",
      "menu.thumbnailUnset", "menu.ungroup",     "menu.unpin",
      "menu.update",         "menu.volume",      "thumbnail.album",
      "thumbnail.artist",    "thumbnail.genre",  "thumbnail.folder"};
  return Names;
}

// Same names and order as StandardColorNames. bottomBar is the one colour that is not opaque.
std::vector<TColorSpec> StandardColors() {
  return {Color("accent", ArgbText(255, 40, 134, 220)),
          Color("accent_foreground", ArgbText(255, 255, 255, 255)),
          Color("foreground", ArgbText(255, 20, 20, 20)),
          Color("background", ArgbText(255, 250, 250, 250)),
          Color("statusBar", ArgbText(255, 30, 30, 30)),
          Color("bottomBar", ArgbText(230, 240, 240, 240))};
}

TThemeSpec DefaultTheme() {
  TThemeSpec T = ThemeIn("Default", "default");
  T.IsDefault = true;
  T.SkinImage = Image(AtlasPicture(128, 128, 1));
  T.LogoImage = Image(LogoPicture(64, 64, 1));
  T.PreviewImage = Image(PreviewPicture(90, 160, 1));
  T.Colors = StandardColors();
  // Adds a colour that refers to another by name and carries its own opacity, beside the plain
  // ARGB values.
  T.Colors->push_back(Color("panel", "@accent", "128"));
  return T;
}

TThemeSpec NightTheme() {
  TThemeSpec T = ThemeIn("Night", "night");
  T.Purpose = "night";
  // No logo or preview is supplied, so both paths are emptied and ThemeElement omits the
  // attributes.
  T.Logo.clear();
  T.Preview.clear();
  T.SkinImage = Image(AtlasPicture(128, 128, 2));
  T.Colors = std::vector<TColorSpec>{Color("accent", ArgbText(255, 120, 90, 220)),
                                     Color("background", ArgbText(255, 16, 16, 24))};
  return T;
}

// Keeps pixels and colours equal but changes how they are stored: pictures are encoded with other
// settings and colours listed in reverse. A comparison by file bytes therefore sees differences
// where one by content sees none.
TThemeSpec EqualTheme(const TThemeSpec& Default) {
  TThemeSpec T = ThemeIn("Same", "same");
  auto Again = [](const std::optional<TImageSpec>& Image) -> std::optional<TImageSpec> {
    if (!Image) return std::nullopt;
    TImageSpec Copy = *Image;
    // Left in place, the old bytes would be returned by ImageFile and the new settings ignored.
    // This means the source picture must still have its Pixels, not just a File.
    Copy.File.reset();
    Copy.Png.Level = 9;
    Copy.Png.Filter = TPngFilter::Paeth;
    return Copy;
  };
  T.SkinImage = Again(Default.SkinImage);
  T.LogoImage = Again(Default.LogoImage);
  T.PreviewImage = Again(Default.PreviewImage);
  if (Default.Colors) T.Colors = std::vector<TColorSpec>(Default.Colors->rbegin(), Default.Colors->rend());
  return T;
}

TThemeSpec SharingTheme(const TThemeSpec& Default) {
  TThemeSpec T = ThemeIn("Twin", "twin");
  T.Purpose = "day";
  // Points at the default's atlas without setting SkinImage; setting it would make SkinMembers
  // throw for a path written twice. The result is useful only in a skin that also holds Default.
  T.Skin = Default.Skin;
  T.Logo.clear();
  T.Preview.clear();
  T.Colors = std::vector<TColorSpec>{Color("accent", ArgbText(255, 200, 60, 40))};
  return T;
}

TSkinSpec DefaultSkin() {
  TSkinSpec S;
  S.Name = "Generated";
  S.Themes = {DefaultTheme()};
  const auto& Names = StandardGlyphNames();
  // The 128 must match the side of the atlas in DefaultTheme. Four glyphs fill its 2 x 2 cells
  // exactly.
  for (size_t I = 0; I < 4; ++I)
    S.Glyphs.push_back(Glyph(Names[I], I, 128));
  S.Variables = {{"navigator.maxBadgeValue", "99"}, {"list.rowHeight", "48"}};
  S.Extra = {Member("views/main.xml", ViewText(0)), Member("views/phone/main.xml", ViewText(1))};
  return S;
}

TSkinSpec NightSkin() {
  TSkinSpec S = DefaultSkin();
  S.Themes.push_back(NightTheme());
  return S;
}

TSkinSpec EqualThemeSkin() {
  TSkinSpec S = DefaultSkin();
  // The new theme is complete before push_back runs, so growing the vector cannot disturb the
  // reference to Themes[0].
  S.Themes.push_back(EqualTheme(S.Themes[0]));
  return S;
}

TSkinSpec SharedMemberSkin() {
  TSkinSpec S = DefaultSkin();
  S.Themes.push_back(SharingTheme(S.Themes[0]));
  return S;
}

TSkinSpec RootLayoutSkin() {
  TSkinSpec S = DefaultSkin();
  S.Version = "4200";
  // With no themes element, the paths at the root have to be found by convention. Xml set to
  // "skin.xml" sends the colours into that file through RootColors, and SkinMembers then writes no
  // separate colour file.
  S.WriteThemes = false;
  TThemeSpec T;
  T.Name = "Default";
  T.IsDefault = true;
  T.Logo = "logo.png";
  T.Skin = "skin.png";
  T.Xml = "skin.xml";
  T.SkinImage = Image(AtlasPicture(128, 128, 1));
  T.LogoImage = Image(LogoPicture(64, 64, 1));
  T.Colors = StandardColors();
  S.Themes = {T};
  return S;
}

TSkinSpec Minimal4300Skin() {
  TSkinSpec S;
  S.Name = "Minimal";
  S.Density = "1";
  TThemeSpec T = ThemeIn("Default", "default");
  T.IsDefault = true;
  // Cleared because this theme supplies neither picture.
  T.Logo.clear();
  T.Preview.clear();
  T.SkinImage = Image(AtlasPicture(16, 16, 1));
  T.Colors = StandardColors();
  S.Themes = {T};
  return S;
}

TSkinSpec BigSkin() {
  constexpr uint32_t Side = 2048;
  TSkinSpec S;
  S.Name = "Big";
  TThemeSpec T = ThemeIn("Default", "default");
  T.IsDefault = true;
  T.SkinImage = Image(AtlasPicture(Side, Side, 7, 2));
  T.LogoImage = Image(LogoPicture(256, 256, 7));
  T.PreviewImage = Image(PreviewPicture(480, 800, 7));
  // Encoded here, so that the filler below knows how much room is left.
  size_t Taken = 0;
  // The pointers reach into T, so this must run before T is copied into S.Themes. Storing File
  // also spares a second encoding when the skin is written.
  for (auto* Picture : {&*T.SkinImage, &*T.LogoImage, &*T.PreviewImage}) {
    Picture->File = WritePng(Picture->Pixels, Picture->Png);
    Taken += Picture->File->size();
  }
  T.Colors = StandardColors();
  // Continues after the standard colours up to 500 in total. Color 10 becomes "@statusBar" with
  // opacity 10, and color 7 becomes "248 7 49 91". References name standard colours, which hold
  // plain values, so no chains arise.
  for (size_t I = T.Colors->size(); I < 500; ++I) {
    const std::string Name = "color." + std::to_string(I);
    if (I % 5 == 0)
      T.Colors->push_back(Color(Name, "@" + StandardColorNames()[I % 6], std::to_string(I % 256)));
    else
      T.Colors->push_back(
          Color(Name, ArgbText(int(255 - I % 64), int(I % 256), int(I * 7 % 256), int(I * 13 % 256))));
  }
  S.Themes = {T};
  const auto& Names = StandardGlyphNames();
  for (size_t I = 0; I < Names.size(); ++I)
    S.Glyphs.push_back(Glyph(Names[I], I, Side));
  S.Variables = {{"navigator.maxBadgeValue", "99"}};
  for (size_t I = 0; I < 200; ++I) {
    // Spreads the views over three folders; the number in the name keeps paths distinct.
    const char* Device = I % 3 == 0 ? "" : I % 3 == 1 ? "phone/" : "tablet/";
    S.Extra.push_back(
        Member("views/" + std::string(Device) + "view" + std::to_string(I) + ".xml", ViewText(I)));
    Taken += S.Extra.back().Data.size() / 8;  // views deflate to about an eighth
  }
  // Noise does not compress, so each filler member takes its own size in the archive.
  constexpr size_t Filler = size_t(1) << 20;
  // Adds whole 1 MiB members while one more still fits, so Taken ends less than 1 MiB below the
  // target, or gets no filler if it is already too close. The total is an estimate: XML texts and
  // zip headers are not counted. A seed per member keeps the fillers different.
  for (size_t I = 0; Taken + Filler <= BigSkinArchiveSize; ++I, Taken += Filler) {
    char Name[48];
    std::snprintf(Name, sizeof Name, "images/photo%03zu.jpg", I);
    S.Extra.push_back(Member(Name, NoisyBytes(Filler, 5000 + I)));
  }
  return S;
}

// Builds the specs anew on each call, pictures included. The command line uses the names as file
// names, so they must be unique and valid in a path.
std::vector<TNamedSkin> SkinPresets() {
  return {
      {"skin-default", "a skin of one default theme in its own folder, glyphs, variables and views",
       DefaultSkin()},
      {"skin-night", "the default theme and Night, purpose night, with its own atlas and two colours",
       NightSkin()},
      {"skin-equal-theme", "the default theme and Same, whose images and colours equal the default's",
       EqualThemeSkin()},
      {"skin-shared-member", "the default theme and Twin, whose atlas is the default's own member",
       SharedMemberSkin()},
      {"skin-root-layout", "an older skin: colours in skin.xml, skin.png and logo.png at the root",
       RootLayoutSkin()},
      {"skin-minimal-4300", "the least a version 4300 skin holds: the default theme's atlas and colours",
       Minimal4300Skin()},
  };
}

}  // namespace skingen
