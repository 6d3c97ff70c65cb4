// Themes: the theme element, the list's operations, activation (colours over the default's, images
// with their fallbacks, the stamp) and storing the active theme (what it inherits is dropped; a
// failed store and a member two themes share leave the container as it was).
#include <gtest/gtest.h>

#include <memory>

#include "SkinTestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Zip.h"
#include "platform/win/Libraries.h"
#include "support/skingen/SkinGenSkin.h"

using namespace skin_test;

namespace {

// The function-local static encodes the picture once, on the first call, and hands out a reference
// after that, so each test sees the same bytes and can compare a member byte for byte. The atlas
// has the same 8 by 8 size as Night's and differs in colour only: telling the two apart takes
// Equals, since a width check would pass for either.
const std::string& DefaultAtlas() {
  static const std::string Png = FlatPng(8, 8, 0xFF204060);
  return Png;
}
const std::string& NightAtlas() {
  static const std::string Png = FlatPng(8, 8, 0xFF000010);
  return Png;
}
// Logo and preview have widths found nowhere else in the themed skin, 4 and 6 against the atlases'
// 8, so a test can tell from Width() alone which picture is shown. Its equal red, green and blue
// also make this logo count as grayscale when it is stored.
const std::string& DefaultLogo() {
  static const std::string Png = FlatPng(4, 4, 0xFF808080);
  return Png;
}
const std::string& DefaultPreview() {
  static const std::string Png = FlatPng(6, 3, 0xFFAA0000);
  return Png;
}

// Paths are written with forward slashes here while the members below use backslashes; reading the
// theme element turns one into the other. Night names neither logo nor preview, and Plain names
// nothing, which is what the fallback tests rely on.
const char* const ThemedSkinXml =
    R"(<skin version="4300"><themes>)"
    R"(<theme name="Default" logo="themes/default/logo.png" skin="themes/default/skin.png" )"
    R"(xml="themes/default/skin.xml" preview="themes/default/preview.png" isDefault="1"/>)"
    R"(<theme name="Night" skin="themes/night/skin.png" xml="themes/night/skin.xml" purpose="night"/>)"
    R"(<theme name="Plain"/>)"
    R"(</themes></skin>)";

// Default with a full set of members; Night with its own atlas and two colours of its own; Plain
// with nothing of its own.
TContent ThemedSkin() {
  // Keep skin.xml as the first entry: a later test replaces Members[0].second to swap the theme
  // list. Night's background is the reference "@foreground", yet its file has no foreground, so
  // the reference can only resolve once the default's colours lie underneath.
  return {
      {u"skin.xml", ThemedSkinXml},
      {u"themes\\default\\logo.png", DefaultLogo()},
      {u"themes\\default\\skin.png", DefaultAtlas()},
      {u"themes\\default\\preview.png", DefaultPreview()},
      {u"themes\\default\\skin.xml",
       ColorFile(
           {{"accent", "255 1 2 3"}, {"background", "255 10 10 10"}, {"foreground", "255 200 200 200"}})},
      {u"themes\\night\\skin.png", NightAtlas()},
      {u"themes\\night\\skin.xml", ColorFile({{"accent", "255 9 9 9"}, {"background", "@foreground"}})},
  };
}

// Uses EXPECT_TRUE because an ASSERT macro cannot be used in a function that returns a value. A
// missing theme is therefore recorded with its name and null is still returned, so a caller that
// dereferences the result stops right after the message. The list keeps ownership of the theme.
TEKOSkinTheme* ThemeOf(TEKOSkin* Skin, const char16_t* Name) {
  TEKOSkinTheme* Theme = Skin->Themes()->Find(Name);
  EXPECT_TRUE(Theme) << U8(Name);
  return Theme;
}

// Sub-node 0 of the parsed document is the theme element itself. What ParseXML returns is a
// temporary that lives until the end of the statement, so the node must be read within that same
// statement and not kept in a variable.
TOwned<TEKOSkinTheme> ThemeFromXml(const char16_t* Element) {
  auto Theme = MakeOwned<TEKOSkinTheme>();
  Theme->LoadFromXML(ParseXML(Element)->GetSubNode(0));
  return Theme;
}

// Returns the attributes as an ordered vector instead of a map, so that comparing the result also
// checks the order in which SaveToXML writes them.
std::vector<std::pair<std::string, std::string>> AttributesOf(const TEKOSkinTheme& Theme) {
  TOXCXMLNode Node;
  Theme.SaveToXML(&Node);
  std::vector<std::pair<std::string, std::string>> Result;
  for (const TOXCXMLAttribute& A : Node.Attributes()->Items())
    Result.emplace_back(U8(A.Name), U8(A.Value));
  return Result;
}

}  // namespace

// =============================================================================================
// The theme and its element

TEST(SkinTheme, AfterCreateEveryFieldIsUnset) {
  TEKOSkinTheme Theme;
  // Unset is -1, which becomes 255 when cast to a byte.
  EXPECT_EQ(static_cast<Byte>(Theme.ColorationMode()), 255);
  EXPECT_FALSE(Theme.IsDefault());
  EXPECT_EQ(Theme.Purpose(), TEKOSkinTheme::PurposeNone);
  EXPECT_TRUE(Theme.Name().empty() && Theme.Logo().empty() && Theme.Skin().empty() && Theme.Xml().empty() &&
              Theme.Preview().empty());
  EXPECT_FALSE(Theme.LogoIsGrayscale() || Theme.SkinIsGrayscale() || Theme.Translucent());
  // The name is the one attribute written even when it is empty; the others appear only once they
  // are set.
  EXPECT_EQ(AttributesOf(Theme), (std::vector<std::pair<std::string, std::string>>{{"name", ""}}));
}

// Each row parses a single attribute and checks all three fields, so a row also shows that the
// other two keep their unset values: purpose 0, not default, coloration mode -1. For isDefault it
// is the presence of the attribute that counts, whatever its value, while an unknown purpose or a
// bad number falls back to unset without raising.
TEST(SkinTheme, TheElementReadsAsItsTableSays) {
  struct TCase {
    const char* Where;
    const char16_t* Element;
    Byte Purpose;
    Boolean IsDefault;
    Integer ColorationMode;
  } Cases[] = {
      {"day", u"<theme purpose=\"day\"/>", 1, false, -1},
      {"night", u"<theme purpose=\"night\"/>", 2, false, -1},
      {"another word is none", u"<theme purpose=\"evening\"/>", 0, false, -1},
      {"the case counts", u"<theme purpose=\"Day\"/>", 0, false, -1},
      {"isDefault 0 still marks the default", u"<theme isDefault=\"0\"/>", 0, true, -1},
      {"isDefault empty", u"<theme isDefault=\"\"/>", 0, true, -1},
      {"a coloration mode", u"<theme colorationMode=\"3\"/>", 0, false, 3},
      {"a coloration mode that is no number", u"<theme colorationMode=\"x\"/>", 0, false, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TEKOSkinTheme> Theme = ThemeFromXml(C.Element);
    EXPECT_EQ(Theme->Purpose(), C.Purpose);
    EXPECT_EQ(Theme->IsDefault(), C.IsDefault);
    EXPECT_EQ(Theme->ColorationMode(), C.ColorationMode);
  }
  // Covers the attributes the table leaves out. Forward slashes come back as backslashes and a
  // path that already has one is unchanged; "true", "1" and "TRUE" all read as true.
  TOwned<TEKOSkinTheme> Theme = ThemeFromXml(
      u"<theme name=\"N\" logo=\"a/b.png\" skin=\"c/d.png\" xml=\"e/f.xml\" preview=\"g\\h.png\" "
      u"logoIsGrayscale=\"true\" skinIsGrayscale=\"1\" translucent=\"TRUE\"/>");
  EXPECT_EQ(Theme->Name(), u"N");
  EXPECT_EQ(Theme->Logo(), u"a\\b.png");
  EXPECT_EQ(Theme->Skin(), u"c\\d.png");
  EXPECT_EQ(Theme->Xml(), u"e\\f.xml");
  EXPECT_EQ(Theme->Preview(), u"g\\h.png");
  EXPECT_TRUE(Theme->LogoIsGrayscale() && Theme->SkinIsGrayscale() && Theme->Translucent());
}

TEST(SkinTheme, TheElementIsWrittenInTheTablesOrderOnlyWithWhatIsSet) {
  TEKOSkinTheme Theme;
  Theme.SetName(u"Night");
  Theme.SetLogo(u"themes\\night\\logo.png");
  Theme.SetLogoIsGrayscale(true);
  Theme.SetSkin(u"themes\\night\\skin.png");
  Theme.SetSkinIsGrayscale(true);
  // The mode is kept in a signed byte, so 200 wraps to 200 - 256 = -56, and that is the text
  // expected below.
  Theme.SetColorationMode(200);
  Theme.SetXml(u"themes\\night\\skin.xml");
  Theme.SetPreview(u"themes\\night\\preview.png");
  Theme.SetPurpose(TEKOSkinTheme::PurposeNight);
  Theme.SetIsDefault(true);
  Theme.SetTranslucent(true);
  EXPECT_EQ(AttributesOf(Theme), (std::vector<std::pair<std::string, std::string>>{
                                     {"name", "Night"},
                                     {"logo", "themes/night/logo.png"},
                                     {"logoIsGrayscale", "1"},
                                     {"skin", "themes/night/skin.png"},
                                     {"skinIsGrayscale", "1"},
                                     {"colorationMode", "-56"},
                                     {"xml", "themes/night/skin.xml"},
                                     {"preview", "themes/night/preview.png"},
                                     {"purpose", "night"},
                                     {"isDefault", "1"},
                                     {"translucent", "1"},
                                 }));
  // A grayscale flag goes with its path.
  Theme.SetLogo(UnicodeString());
  // With both paths empty, the flags set to true above have nothing to belong to and must vanish
  // from the element. Setting the mode to -1 returns it to unset, so it is left out too.
  Theme.SetSkin(UnicodeString());
  Theme.SetColorationMode(-1);
  const auto Attributes = AttributesOf(Theme);
  for (const auto& [Name, Value] : Attributes)
    EXPECT_TRUE(Name != "logoIsGrayscale" && Name != "skinIsGrayscale" && Name != "colorationMode") << Name;

  // Written and read back, it is the same theme.
  TOXCXMLNode Node;
  // The grayscale flags do not reach the element at this point, so the theme read back may differ
  // in them; Equals ignores those flags, which is why the comparison still holds.
  Theme.SaveToXML(&Node);
  TEKOSkinTheme Back;
  Back.LoadFromXML(&Node);
  EXPECT_TRUE(Back.Equals(&Theme));
}

TEST(SkinTheme, EqualsLeavesOutTheGrayscaleFlagsOnly) {
  TEKOSkinTheme Base;
  Base.SetName(u"A");
  // One change per compared field, each applied to a new clone of Base, so a failure names the
  // very field that Equals overlooked. A field added to the comparison needs a row here. The name
  // row goes from "A" to "a": Equals minds the case, although Find in the list does not.
  std::initializer_list<std::pair<const char*, std::function<void(TEKOSkinTheme&)>>> Changes = {
      {"name", [](TEKOSkinTheme& T) { T.SetName(u"a"); }},
      {"default", [](TEKOSkinTheme& T) { T.SetIsDefault(true); }},
      {"purpose", [](TEKOSkinTheme& T) { T.SetPurpose(1); }},
      {"logo", [](TEKOSkinTheme& T) { T.SetLogo(u"l"); }},
      {"skin", [](TEKOSkinTheme& T) { T.SetSkin(u"s"); }},
      {"coloration", [](TEKOSkinTheme& T) { T.SetColorationMode(1); }},
      {"translucent", [](TEKOSkinTheme& T) { T.SetTranslucent(true); }},
      {"preview", [](TEKOSkinTheme& T) { T.SetPreview(u"p"); }},
      {"xml", [](TEKOSkinTheme& T) { T.SetXml(u"x"); }},
  };
  for (const auto& [Where, Change] : Changes) {
    TOwned<TEKOSkinTheme> Other = Base.Clone();
    Change(*Other);
    EXPECT_FALSE(Other->Equals(&Base)) << Where;
  }
  TOwned<TEKOSkinTheme> Gray = Base.Clone();
  Gray->SetLogoIsGrayscale(true);
  Gray->SetSkinIsGrayscale(true);
  EXPECT_TRUE(Gray->Equals(&Base));
}

// Lower-casing has to reach beyond ASCII: U+00C4 becomes U+00E4, while the space is kept. The file
// names inside the folder are fixed, so two themes whose names differ only in case would get the
// same members; the list refuses such a pair in Add.
TEST(SkinTheme, MakeFileNamesPutsTheMembersUnderTheLowerCasedName) {
  TEKOSkinTheme Theme;
  Theme.SetName(u"Night \u00C4");
  Theme.MakeFileNames();
  EXPECT_EQ(Theme.Logo(), u"themes\\night \u00E4\\logo.png");
  EXPECT_EQ(Theme.Skin(), u"themes\\night \u00E4\\skin.png");
  EXPECT_EQ(Theme.Preview(), u"themes\\night \u00E4\\preview.png");
  EXPECT_EQ(Theme.Xml(), u"themes\\night \u00E4\\skin.xml");
}

// A skin file may name its themes anything; the folder of a name that cannot stand in a member
// name has those pieces replaced, so that the theme can be stored and the skin saved.
TEST(SkinTheme, MakeFileNamesGivesEveryNameAFolderTheArchiveTakes) {
  // The name is split at both kinds of slash and each piece is judged alone. An empty piece or "."
  // becomes "_", ".." becomes "__", and a character that is not allowed, such as the colon or the
  // tab, becomes one underscore. For example "a\\\\b" holds two backslashes, so its empty middle
  // piece gives a, _, b. Dots inside a piece, as in "v1.2", are kept.
  const struct {
    const char16_t* Name;
    const char16_t* Logo;
  } Cases[] = {
      {u"", u"themes\\_\\logo.png"},
      {u".", u"themes\\_\\logo.png"},
      {u"..", u"themes\\__\\logo.png"},
      {u"a:b", u"themes\\a_b\\logo.png"},
      {u"Tab\there", u"themes\\tab_here\\logo.png"},
      {u"a\\\\b", u"themes\\a\\_\\b\\logo.png"},
      {u"..\\..\\up", u"themes\\__\\__\\up\\logo.png"},
      {u"day/..", u"themes\\day/__\\logo.png"},
      {u"Day\\Warm", u"themes\\day\\warm\\logo.png"},  // a valid nesting stays as it is
      {u"v1.2", u"themes\\v1.2\\logo.png"},
  };
  for (const auto& Case : Cases) {
    TEKOSkinTheme Theme;
    Theme.SetName(Case.Name);
    Theme.MakeFileNames();
    EXPECT_EQ(Theme.Logo(), Case.Logo) << U8(Case.Name);
    // The expected text above covers the logo; this asks the archive's own rule about another of
    // the generated paths, so the table and the archive cannot drift apart unnoticed.
    EXPECT_TRUE(IsSafeZipMemberName(Theme.Xml())) << U8(Case.Name);
  }
}

// =============================================================================================
// The list

TEST(SkinThemes, ANewListHoldsACopyOfTheTemplateDefault) {
  TEKOSkin Skin;
  ASSERT_EQ(Skin.Themes()->Count(), 1);
  TEKOSkinTheme* Theme = Skin.Themes()->Items(0);
  // The list must hold its own object: if it handed out the shared template, a change to one
  // skin's default theme would show up in every skin created later.
  EXPECT_NE(Theme, TEKOSkinThemes::TemplateDefault());
  EXPECT_TRUE(Theme->Equals(TEKOSkinThemes::TemplateDefault()));
  EXPECT_EQ(Theme->Name(), u"Default");
  EXPECT_EQ(Theme->Logo(), u"logo.png");
  EXPECT_EQ(Theme->Skin(), u"skin.png");
  EXPECT_EQ(Theme->Xml(), u"skin.xml");
  EXPECT_TRUE(Theme->Preview().empty());
  EXPECT_TRUE(Theme->IsDefault());
  EXPECT_EQ(Skin.Themes()->Default(), Theme);
  // Having a default is not the same as having an active theme; in a newly created skin nothing
  // has been activated yet.
  EXPECT_EQ(Skin.ActiveTheme(), nullptr);
  EXPECT_THROW(Skin.Themes()->Items(1), EArgumentOutOfRangeException);
}

TEST(SkinThemes, FindAddAndTheirErrors) {
  TEKOSkin Skin;
  TEKOSkinThemes* Themes = Skin.Themes();
  TEKOSkinTheme* Night = Themes->Add(u"Night");
  Night->SetPurpose(TEKOSkinTheme::PurposeNight);
  EXPECT_EQ(Themes->Find(u"NIGHT"), Night);
  EXPECT_EQ(Themes->Find(u"Nights"), nullptr);
  TEKOSkinTheme* Found = nullptr;
  EXPECT_TRUE(Themes->TryFind(u"night", Found));
  EXPECT_EQ(Found, Night);
  EXPECT_EQ(Themes->FindByPurpose(TEKOSkinTheme::PurposeNight), Night);
  EXPECT_EQ(Themes->FindByPurpose(TEKOSkinTheme::PurposeDay), nullptr);
  // Found still points at Night from the lookup above, so the null check after this line proves
  // that a failed lookup clears the result instead of leaving the old pointer in it.
  EXPECT_FALSE(Themes->TryFindByPurpose(TEKOSkinTheme::PurposeDay, Found));
  EXPECT_EQ(Found, nullptr);

  // Names are unique without regard to case, so "nIGHT" collides with "Night". The default theme
  // is refused by Delete in the same manner as an unknown name. The count of 2 further down shows
  // that the refused calls changed nothing.
  EXPECT_EQ(RaisedBy([&] { Themes->Add(u"nIGHT"); }), "EInvalidOperation: TEKOSkinThemes.Add");
  EXPECT_EQ(RaisedBy([&] { Themes->Delete(u"Missing"); }), "EInvalidOperation: TEKOSkinThemes.Delete");
  EXPECT_EQ(RaisedBy([&] { Themes->Delete(u"default"); }), "EInvalidOperation: TEKOSkinThemes.Delete");
  EXPECT_EQ(Themes->Count(), 2);
  // Loading replaces the list, the old default included. The one theme read is not marked as
  // default, and Default() raises then instead of picking the first entry. Night is not used after
  // this point, as its list entry is gone.
  Themes->LoadFromXML(ParseXML(u"<themes><theme name=\"A\"/></themes>")->GetSubNode(0));
  EXPECT_EQ(RaisedBy([&] { Themes->Default(); }), "EInvalidOperation: TEKOSkinThemes.Default");
}

TEST(SkinThemes, AddCopyOfTheDefaultInheritsEverything) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  const TContent Before = ContentOf(*Skin->Files());
  // A copy of the default needs no files: empty paths already mean "take the default's", so
  // nothing is written to the container. An unknown source, as for Orphan below, raises nothing
  // and ends in the same state.
  TEKOSkinTheme* Copy = Skin->Themes()->AddCopy(u"Copy", u"Default");
  EXPECT_TRUE(Copy->Logo().empty() && Copy->Skin().empty() && Copy->Xml().empty() && Copy->Preview().empty());
  EXPECT_EQ(ContentOf(*Skin->Files()), Before);
  TEKOSkinTheme* Orphan = Skin->Themes()->AddCopy(u"Orphan", u"NoSuchTheme");
  EXPECT_TRUE(Orphan->Logo().empty() && Orphan->Skin().empty() && Orphan->Xml().empty());
  EXPECT_EQ(ContentOf(*Skin->Files()), Before);
}

TEST(SkinThemes, AddCopyOfAnotherThemeCopiesItsOwnMembers) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  // The source is looked up without regard to case. Its members are duplicated under the new
  // theme's folder, so that Dusk and Night can later be changed or deleted independently. Purpose
  // is not carried over, which keeps FindByPurpose from meeting two night themes.
  TEKOSkinTheme* Copy = Skin->Themes()->AddCopy(u"Dusk", u"night");
  EXPECT_EQ(Copy->Skin(), u"themes\\dusk\\skin.png");
  EXPECT_EQ(Copy->Xml(), u"themes\\dusk\\skin.xml");
  EXPECT_TRUE(Copy->Logo().empty());  // Night has no logo: nothing to copy
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\dusk\\skin.png"), NightAtlas());
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\dusk\\skin.xml"),
            MemberText(Skin.get(), u"themes\\night\\skin.xml"));
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\dusk\\preview.png"), "(missing)");  // never copied
  EXPECT_EQ(Copy->Purpose(), TEKOSkinTheme::PurposeNone);

  Skin->ActivateTheme(Copy);
  EXPECT_EQ(Skin->GetColor(u"accent", 0), 0xFF090909u);
}

TEST(SkinThemes, DeletingTheActiveThemeActivatesTheDefaultAndRemovesItsMembers) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  // Night has to be active before the delete, as this is the case where the skin must first move
  // to another theme. Deleting by "NIGHT" also goes through the lookup that ignores case.
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night"));
  Skin->Themes()->Delete(u"NIGHT");
  EXPECT_EQ(Skin->ActiveTheme(), Skin->Themes()->Default());
  EXPECT_EQ(Skin->Themes()->Find(u"Night"), nullptr);
  for (const std::string& Name : MemberNames(Skin.get()))
    EXPECT_EQ(Name.find("themes\\night\\"), std::string::npos) << Name;
  // The default's accent, 255 1 2 3, shows that its colours were really loaded and not just its
  // pointer made active.
  EXPECT_EQ(Skin->GetColor(u"accent", 0), 0xFF010203u);
}

// =============================================================================================
// Activation

TEST(SkinThemeActivation, TheSameThemeAgainDoesNothing) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  const TContent Before = ContentOf(*Skin->Files());
  const uint64_t Stamp = Skin->ThemeStamp();
  // What is in memory is not stored, nor replaced from the members.
  Skin->Texture()->LoadFromStream(StreamOf(NightAtlas()).get());
  Skin->Colors()->Clear();
  // OpenSkin leaves the default active, so this asks for the theme already shown. The texture and
  // palette were altered just before: a store would change the container and a reload would bring
  // back three colours, so either one would be caught below.
  Skin->ActivateTheme(Skin->Themes()->Default());
  EXPECT_EQ(ContentOf(*Skin->Files()), Before);
  EXPECT_EQ(Skin->ThemeStamp(), Stamp);
  EXPECT_EQ(Skin->Colors()->Count(), 0);
  TOwned<TOXCImage> Night = TOXCImage::CreateFromStream(StreamOf(NightAtlas()).get());
  EXPECT_TRUE(Skin->Texture()->Equals(Night.get()));
}

TEST(SkinThemeActivation, ColoursComeFromTheDefaultWithTheThemesOwnOverThem) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  struct TCase {
    const char16_t* Theme;
    TAlphaColor Accent, Background, Foreground;
  } Cases[] = {
      {u"Night", 0xFF090909, 0xFFC8C8C8, 0xFFC8C8C8},  // its two replace; a reference resolves in the mix
      {u"Plain", 0xFF010203, 0xFF0A0A0A, 0xFFC8C8C8},  // no file of its own: exactly the default's
      {u"Default", 0xFF010203, 0xFF0A0A0A, 0xFFC8C8C8},
  };
  TActivePaletteScope Active(Skin.get());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Theme));
    Skin->ActivateTheme(ThemeOf(Skin.get(), C.Theme));
    // The count stays at 3 in every round because Night's two colours replace entries of the same
    // name. Plain comes right after Night, so a palette that was not rebuilt from the default
    // would still show Night's accent here.
    EXPECT_EQ(Skin->Colors()->Count(), 3);
    EXPECT_EQ(Skin->GetColor(u"accent", 0), C.Accent);
    EXPECT_EQ(Skin->GetColor(u"background", 0), C.Background);
    EXPECT_EQ(Skin->GetColor(u"foreground", 0), C.Foreground);
  }
}

TEST(SkinThemeActivation, ImagesFallBackAsTheirRulesSay) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  EXPECT_EQ(Skin->Preview()->Width(), 6);
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night"));
  TOwned<TOXCImage> Night = TOXCImage::CreateFromStream(StreamOf(NightAtlas()).get());
  EXPECT_TRUE(Skin->Texture()->Equals(Night.get()));
  EXPECT_EQ(Skin->Logo()->Width(), 4);    // the default's
  EXPECT_TRUE(Skin->Preview()->Empty());  // never the default's
  // Night's atlas is in the texture at this moment, so showing the default's picture for Plain
  // means it was read again from the default's member; leaving the texture alone would fail.
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Plain"));
  TOwned<TOXCImage> Default = TOXCImage::CreateFromStream(StreamOf(DefaultAtlas()).get());
  EXPECT_TRUE(Skin->Texture()->Equals(Default.get()));
}

TEST(SkinThemeActivation, PicturesMovedInStillStoreAndComeBackOnTheNextActivation) {
  // An activation hands the pictures it read over to the skin: what the skin shows must be whole,
  // be stored whole when the theme is left, and be read again when it comes back.
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  TOwned<TOXCImage> Night = TOXCImage::CreateFromStream(StreamOf(NightAtlas()).get());
  TOwned<TOXCImage> Default = TOXCImage::CreateFromStream(StreamOf(DefaultAtlas()).get());
  // Each theme is entered twice, since the second visit reads what the first departure stored. A
  // preview width of 0 stands for an empty picture: Night has none and does not borrow the
  // default's.
  struct TCase {
    const char16_t* Theme;
    const TOXCImage* Atlas;
    Integer PreviewWidth;
  } Cases[] = {{u"Night", Night.get(), 0},
               {u"Default", Default.get(), 6},
               {u"Night", Night.get(), 0},
               {u"Default", Default.get(), 6}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Theme));
    Skin->ActivateTheme(ThemeOf(Skin.get(), C.Theme));
    EXPECT_TRUE(Skin->Texture()->Equals(C.Atlas));
    EXPECT_EQ(Skin->Logo()->Width(), 4);
    EXPECT_EQ(Skin->Preview()->Width(), C.PreviewWidth);
    // The member is decoded and compared as a picture, because storing may encode it anew and give
    // other bytes for the same pixels. It is checked in every round, so a store made from a
    // picture already moved away would be seen at once.
    TOwned<TOXCImage> StoredNight =
        TOXCImage::CreateFromStream(StreamOf(MemberText(Skin.get(), u"themes\\night\\skin.png")).get());
    EXPECT_TRUE(StoredNight->Equals(Night.get()));
  }
}

TEST(SkinThemeActivation, APreviewThatCannotBeReadIsClearedAndTheActivationGoesOn) {
  TContent Members = ThemedSkin();
  // The text starts like a PNG signature and then breaks off, so it exists as a member but cannot
  // be decoded. The escape ends at "P", which is not a hexadecimal digit.
  Members.push_back({u"themes\\night\\preview.png", "\x89PNG but nothing more"});
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  // The skin's XML gives Night no preview, so the path must be set by hand or the damaged member
  // would not be read at all. In contrast to the atlas, whose damage stops the switch, an
  // unreadable preview only leaves the picture empty.
  ThemeOf(Skin.get(), u"Night")->SetPreview(u"themes\\night\\preview.png");
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night"));
  EXPECT_EQ(Skin->ActiveTheme(), ThemeOf(Skin.get(), u"Night"));
  EXPECT_TRUE(Skin->Preview()->Empty());
}

TEST(SkinThemeActivation, MissingMembersOfTheDefaultRaise) {
  struct TCase {
    const char* Where;
    const char16_t* Removed;
    const char16_t* Theme;
    const char* Expected;
  } Cases[] = {
      {"the atlas", u"themes\\default\\skin.png", u"Plain",
       "EEKONotFoundException: The themes\\default\\skin.png was not found"},
      {"the colour file", u"themes\\default\\skin.xml", u"Night",
       "EEKONotFoundException: The themes\\default\\skin.xml was not found"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TContent Members = ThemedSkin();
    std::erase_if(Members, [&](const auto& M) { return M.first == C.Removed; });
    // The container is filled by hand and only skin.xml is read, because OpenSkin also leaves the
    // default active and that would need the removed member. This way the missing member is first
    // met inside RaisedBy.
    auto Skin = MakeOwned<TEKOSkin>();
    for (const auto& [Name, Bytes] : Members)
      Put(*Skin->Files(), Name, Bytes);
    Skin->ReadSkinXml();
    EXPECT_EQ(RaisedBy([&] { Skin->ActivateTheme(ThemeOf(Skin.get(), C.Theme)); }), C.Expected);
  }
}

TEST(SkinThemeActivation, ADamagedAtlasStopsTheSwitchWithTheOutgoingThemeStillShown) {
  TContent Members = ThemedSkin();
  // Only the first 40 bytes are kept. A PNG's signature and header chunk take 8 + 25 = 33 bytes,
  // so the cut falls in the chunk after them: the size can still be read, but the pixels cannot.
  for (auto& [Name, Bytes] : Members)
    if (Name == u"themes\\night\\skin.png") Bytes = NightAtlas().substr(0, 40);
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  TActivePaletteScope Active(Skin.get());
  const uint64_t Stamp = Skin->ThemeStamp();
  // The kind of exception is left open; what matters is the state afterwards. Active theme, stamp
  // and colours must all be the old ones, which requires the new pictures to be read before any of
  // these is changed.
  EXPECT_THROW(Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night")), Exception);
  EXPECT_EQ(Skin->ActiveTheme(), Skin->Themes()->Default());
  EXPECT_EQ(Skin->ThemeStamp(), Stamp);
  EXPECT_EQ(Skin->GetColor(u"accent", 0), 0xFF010203u);
  // The next store writes the default's own pictures back where they were; Night's member is
  // left as it is.
  const std::string Atlas = MemberText(Skin.get(), u"themes\\default\\skin.png");
  // If the failed switch had left Night's data or an empty picture in memory, this store would
  // write it over the default's atlas. Comparing the member before and after shows that it does
  // not.
  Skin->Flush();
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\default\\skin.png"), Atlas);
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\night\\skin.png"), NightAtlas().substr(0, 40));
}

TEST(SkinThemeActivation, ASwitchDropsTheAtlasRenderImage) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  TRecordingRender Render;
  // The render image is made when the texture is first drawn, so without this call the check after
  // the switch would pass for the wrong reason. One that outlived the switch would go on drawing
  // the old atlas.
  Skin->Texture()->Draw(&Render, TRect(0, 0, 8, 8));
  ASSERT_TRUE(Skin->Texture()->RenderImage());
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night"));
  EXPECT_EQ(Skin->Texture()->RenderImage(), nullptr);
}

TEST(SkinThemeActivation, TwoActivationsAtTheSameInstantStillChangeTheStamp) {
  // The clock is frozen before the skins are opened, so every stamp in this test is taken at the
  // same time, 1000. A stamp built from the time alone would then repeat.
  auto Clock = std::make_shared<TVirtualClock>(1000);
  TClockOverride Frozen(Clock);
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  TOwned<TEKOSkin> Other = OpenSkin(ThemedSkin());
  // A cache keyed on the stamp, as the image display keeps its picture.
  uint64_t CachedFor = Skin->ThemeStamp();
  // Stamps must differ between skins as well as between the activations of one skin, so the second
  // skin's stamp joins the list. With the three switches below, five values are compared in all.
  std::vector<uint64_t> Seen{CachedFor, Other->ThemeStamp()};
  for (const char16_t* Name : {u"Night", u"Default", u"Night"}) {
    Skin->ActivateTheme(ThemeOf(Skin.get(), Name));
    EXPECT_NE(Skin->ThemeStamp(), CachedFor) << U8(Name);
    CachedFor = Skin->ThemeStamp();
    Seen.push_back(CachedFor);
  }
  // Sorting puts equal stamps next to each other, so a single pass of adjacent_find finds a repeat
  // anywhere in the list.
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end()) << "two activations shared a stamp";
}

// =============================================================================================
// Storing

TEST(SkinThemeStoring, AThemeIsStoredUnderItsLowerCasedNameWithOnlyWhatDiffers) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  TEKOSkinTheme* Night = ThemeOf(Skin.get(), u"Night");
  Skin->ActivateTheme(Night);
  Skin->Flush();
  EXPECT_EQ(Night->Skin(), u"themes\\night\\skin.png");
  EXPECT_EQ(Night->Xml(), u"themes\\night\\skin.xml");
  EXPECT_TRUE(Night->Logo().empty());     // the default's logo came in: inherited, not stored
  EXPECT_TRUE(Night->Preview().empty());  // none shown, none stored
  EXPECT_EQ(MemberText(Skin.get(), u"themes\\night\\logo.png"), "(missing)");
  // Its colour file holds only the colours that differ from the default's.
  TEKOSkinColorPalette Stored;
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Skin->Files()->OpenRead(u"themes\\night\\skin.xml"));
  Stored.LoadFromXML(Document->FindNode({u"skin", u"colors"}, false));
  // The palette in memory has three colours, but foreground came from the default unchanged and is
  // left out. Accent and background remain, since both resolve to something other than the
  // default's values.
  EXPECT_EQ(Stored.Count(), 2);
  EXPECT_TRUE(Stored.ContainsKey(u"accent") && Stored.ContainsKey(u"background"));
  EXPECT_FALSE(Night->SkinIsGrayscale());

  // A colour changed in memory lands in the file at the next store.
  Skin->Colors()->Remove(u"accent");
  auto Accent = MakeOwned<TEKOSkinColor>();
  Accent->SetColor(0xFF010203);  // the default's value: no longer different
  Skin->Colors()->SetColor(u"accent", std::move(Accent));
  Skin->Flush();
  // The same document and palette are loaded a second time; loading replaces their former content,
  // so the count of 1 below is not a sum with the two colours read before.
  Document->LoadFromStream(Skin->Files()->OpenRead(u"themes\\night\\skin.xml"));
  Stored.LoadFromXML(Document->FindNode({u"skin", u"colors"}, false));
  EXPECT_EQ(Stored.Count(), 1);
  EXPECT_TRUE(Stored.ContainsKey(u"background"));
}

TEST(SkinThemeStoring, WhatEqualsTheDefaultIsDroppedAndInheritedAtTheNextActivation) {
  TContent Members = ThemedSkin();
  // Night's atlas and preview are the default's pictures and its colours the default's too.
  for (auto& [Name, Bytes] : Members) {
    if (Name == u"themes\\night\\skin.png") Bytes = DefaultAtlas();
    // The file holds one colour, with the value the default gives it. After mixing, the palette is
    // the same as the default's, so the store finds no difference to write.
    if (Name == u"themes\\night\\skin.xml") Bytes = ColorFile({{"accent", "255 1 2 3"}});
  }
  Members.push_back({u"themes\\night\\preview.png", DefaultPreview()});
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  TEKOSkinTheme* Night = ThemeOf(Skin.get(), u"Night");
  Night->SetPreview(u"themes\\night\\preview.png");
  Skin->ActivateTheme(Night);
  EXPECT_FALSE(Skin->Preview()->Empty());
  // Dropping happens when Night is stored, and leaving it is what triggers the store. Activating
  // it above only read its members, which is why its own preview was still shown then.
  Skin->ActivateTheme(Skin->Themes()->Default());
  EXPECT_TRUE(Night->Skin().empty());
  EXPECT_TRUE(Night->Preview().empty());
  EXPECT_TRUE(Night->Xml().empty());  // all its colours were the default's: no colour file
  for (const std::string& Name : MemberNames(Skin.get()))
    EXPECT_EQ(Name.find("themes\\night\\"), std::string::npos) << Name;

  // The two dropped pictures behave differently from here on. The atlas falls back to the
  // default's, so the look is unchanged; a preview has no fallback, so the one shown before the
  // store is now gone.
  Skin->ActivateTheme(Night);
  TOwned<TOXCImage> Default = TOXCImage::CreateFromStream(StreamOf(DefaultAtlas()).get());
  EXPECT_TRUE(Skin->Texture()->Equals(Default.get()));  // drawn with the default atlas
  EXPECT_TRUE(Skin->Preview()->Empty());                // and shows no preview
}

TEST(SkinThemeStoring, TheDefaultThemeKeepsCompleteFilesWithGrayscaleFlags) {
  TContent Members = ThemedSkin();
  // The usual default atlas is coloured, so it is replaced by one whose red, green and blue are
  // equal; the stored flag then has to be worked out from the pixels. The default's members are
  // not dropped as another theme's would be, because the other themes inherit from them.
  for (auto& [Name, Bytes] : Members)
    if (Name == u"themes\\default\\skin.png") Bytes = FlatPng(2, 2, 0xFF777777);
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  Skin->Flush();
  TEKOSkinTheme* Default = Skin->Themes()->Default();
  EXPECT_EQ(Default->Logo(), u"themes\\default\\logo.png");
  EXPECT_EQ(Default->Xml(), u"themes\\default\\skin.xml");
  EXPECT_EQ(Default->Preview(), u"themes\\default\\preview.png");
  EXPECT_TRUE(Default->SkinIsGrayscale());
  EXPECT_TRUE(Default->LogoIsGrayscale());
  EXPECT_NE(MemberText(Skin.get(), u"skin.xml").find("skinIsGrayscale=\"1\""), std::string::npos);
}

TEST(SkinThemeStoring, AFailedEncodeLeavesTheContainerAndTheThemeAsTheyWere) {
  TOwned<TEKOSkin> Skin = OpenSkin(ThemedSkin());
  TEKOSkinTheme* Night = ThemeOf(Skin.get(), u"Night");
  Skin->ActivateTheme(Night);
  // A logo of its own, so that the failing encode is the first of the store.
  Skin->Logo()->LoadFromStream(StreamOf(FlatPng(3, 3, 0xFF00FF00)).get());
  // Both the members and the theme's fields are recorded. A store changes paths and flags along
  // with files, so a failure that rolled back only the files would leave Night naming a logo that
  // does not exist.
  const TContent Before = ContentOf(*Skin->Files());
  const TOwned<TEKOSkinTheme> ThemeBefore = Night->Clone();
  {
    // The encoder refuses images until the end of this block. The second Flush has to stay outside
    // it, as it checks that the store succeeds once encoding works again.
    TFailingEncoderScope Failing;
    EXPECT_EQ(RaisedBy([&] { Skin->Flush(); }),
              "EInvalidOperation: Encoder refused the image (themes\\night\\logo.png)");
    EXPECT_EQ(ContentOf(*Skin->Files()), Before);
    EXPECT_TRUE(Night->Equals(ThemeBefore.get()));
    // Switching away fails the same way and keeps the theme active.
    EXPECT_THROW(Skin->ActivateTheme(Skin->Themes()->Default()), EInvalidOperation);
    EXPECT_EQ(Skin->ActiveTheme(), Night);
    EXPECT_EQ(ContentOf(*Skin->Files()), Before);
  }
  // The next save has everything still to store.
  Skin->Flush();
  EXPECT_EQ(Night->Logo(), u"themes\\night\\logo.png");
  TOwned<TOXCImage> NightImage = TOXCImage::CreateFromStream(StreamOf(NightAtlas()).get());
  TOwned<TOXCImage> Stored = TOXCImage::CreateFromStream(Skin->Files()->OpenRead(u"themes\\night\\skin.png"));
  EXPECT_TRUE(Stored->Equals(NightImage.get()));
  EXPECT_EQ(Skin->Files()->Contains(u"themes\\night\\skin.xml"), true);
}

TEST(SkinThemeStoring, AMemberTwoThemesNameIsKeptThroughStoreAndDelete) {
  // The older layout, and a theme whose atlas is the default's own "skin.png".
  const TContent Members = {
      {u"skin.xml", R"(<skin version="4300"><themes>)"
                    R"(<theme name="Default" logo="logo.png" skin="skin.png" xml="skin.xml" isDefault="1"/>)"
                    R"(<theme name="Shared" skin="skin.png" xml="themes/shared/skin.xml"/>)"
                    R"(</themes><colors><color name="accent" value="255 1 2 3"/></colors></skin>)"},
      {u"skin.png", DefaultAtlas()},
      {u"logo.png", DefaultLogo()},
      {u"themes\\shared\\skin.xml", ColorFile({{"accent", "255 5 5 5"}})},
  };
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  TEKOSkinTheme* Shared = ThemeOf(Skin.get(), u"Shared");
  // Switching to Shared stores the default first, and that is the step which moves its members
  // into its folder. A member is removed from its old place only if no other theme names it.
  Skin->ActivateTheme(Shared);
  // Storing the default moved its members to its folder but kept "skin.png", which Shared names.
  EXPECT_EQ(MemberText(Skin.get(), u"skin.png"), DefaultAtlas());
  Skin->ActivateTheme(Skin->Themes()->Default());
  // Storing Shared dropped its atlas (the default's picture); the default activates.
  EXPECT_TRUE(Shared->Skin().empty());
  EXPECT_TRUE(Skin->Files()->Contains(u"themes\\default\\skin.png"));

  // Point Shared at the default's stored atlas again, then delete it: the atlas stays.
  Shared->SetSkin(Skin->Themes()->Default()->Skin());
  Skin->Themes()->Delete(u"Shared");
  EXPECT_TRUE(Skin->Files()->Contains(u"themes\\default\\skin.png"));
  EXPECT_FALSE(Skin->Files()->Contains(u"themes\\shared\\skin.xml"));
  Skin->ActivateTheme(Skin->Themes()->Default());
  TMemoryStream Saved;
  Skin->SaveToStream(&Saved);
  // Saving leaves the position at the end of the stream, so it has to be set back to the start
  // before the skin can be read from it.
  Saved.SetPosition(0);
  TEKOSkin Back;
  Back.LoadFromStream(&Saved);
  EXPECT_EQ(Back.Texture()->Width(), 8);
}

// A theme with an empty name used to make members under "themes\\\\", which the archive refuses:
// the skin opened but could never be saved again.
TEST(SkinThemeStoring, AThemeWithoutANameIsSavedAndComesBackWithItsPictures) {
  TContent Members = ThemedSkin();
  // Only the theme list in entry 0 is replaced. The unnamed theme takes over Night's members, so
  // it has pictures of its own to store and is not simply inheriting everything.
  Members[0].second =
      R"(<skin version="4300"><themes>)"
      R"(<theme name="Default" logo="themes/default/logo.png" skin="themes/default/skin.png" )"
      R"(xml="themes/default/skin.xml" preview="themes/default/preview.png" isDefault="1"/>)"
      R"(<theme name="" skin="themes/night/skin.png" xml="themes/night/skin.xml"/>)"
      R"(</themes></skin>)";
  TOwned<TEKOSkin> Skin = OpenSkin(Members);
  Skin->ActivateTheme(ThemeOf(Skin.get(), u""));
  TMemoryStream Saved;
  Skin->SaveToStream(&Saved);
  Saved.SetPosition(0);
  TEKOSkin Back;
  Back.LoadFromStream(&Saved);
  TEKOSkinTheme* Unnamed = Back.Themes()->Find(u"");
  ASSERT_TRUE(Unnamed);
  // The empty name turns into the folder "_", and storing moved the atlas there from Night's
  // folder. The name itself stays empty, which is why Find with an empty string still reaches the
  // theme after loading.
  EXPECT_EQ(Unnamed->Skin(), u"themes\\_\\skin.png");
  Back.ActivateTheme(Unnamed);
  TOwned<TOXCImage> Night = TOXCImage::CreateFromStream(StreamOf(NightAtlas()).get());
  EXPECT_TRUE(Back.Texture()->Equals(Night.get()));
}

// =============================================================================================
// Generated skins

namespace {

// Takes the whole route of a real skin: the generator's archive bytes are read through
// LoadFromStream instead of placing members one by one. The stream is destroyed on return, so the
// skin must have taken all it needs by then.
TOwned<TEKOSkin> LoadGenerated(const skingen::TSkinSpec& Spec) {
  const skingen::TBytes Archive = skingen::WriteSkin(Spec);
  TOwned<TMemoryStream> Stream = StreamOf(Archive);
  auto Skin = MakeOwned<TEKOSkin>();
  Skin->LoadFromStream(Stream.get());
  return Skin;
}

}  // namespace

TEST(SkinGeneratedThemes, ALogoFallsBackToTheThemesThenTheDefaultsThenTheBuiltInOne) {
  TOwned<TEKOSkin> Skin = LoadGenerated(skingen::NightSkin());
  EXPECT_EQ(Skin->Logo()->Width(), 64);  // the default's own
  Skin->ActivateTheme(ThemeOf(Skin.get(), u"Night"));
  EXPECT_EQ(Skin->Logo()->Width(), 64);  // Night has none: the default's

  // The least skin has no logo anywhere: the built-in one.
  TOwned<TEKOSkin> Minimal = LoadGenerated(skingen::Minimal4300Skin());
  EXPECT_EQ(Minimal->Logo()->Width(), 256);
  EXPECT_EQ(Minimal->Logo()->Height(), 256);
  // The picture is read from the resources of the running module, so the test program has to carry
  // DEFAULT_LOGO for this comparison to work.
  TOXCImage BuiltIn;
  BuiltIn.LoadFromResource(HInstance, u"DEFAULT_LOGO", u"PNG");
  EXPECT_TRUE(Minimal->Logo()->Equals(&BuiltIn));
  // Stored, the built-in logo becomes the default theme's own member.
  Minimal->Flush();
  EXPECT_TRUE(Minimal->Files()->Contains(u"themes\\default\\logo.png"));
}

TEST(SkinGeneratedThemes, AThemeEqualToTheDefaultInOtherEncodingsKeepsNoMembers) {
  TOwned<TEKOSkin> Skin = LoadGenerated(skingen::EqualThemeSkin());
  TEKOSkinTheme* Same = ThemeOf(Skin.get(), u"Same");
  // Guards the checks below: if Same had no atlas of its own from the start, finding its path
  // empty at the end would prove nothing.
  ASSERT_FALSE(Same->Skin().empty());
  // Copied now because the store empties the theme's path, and the old name is needed later to ask
  // whether the member itself is gone.
  const UnicodeString OwnAtlas = Same->Skin();
  Skin->ActivateTheme(Same);
  Skin->ActivateTheme(Skin->Themes()->Default());
  EXPECT_TRUE(Same->Logo().empty());
  EXPECT_TRUE(Same->Skin().empty());
  EXPECT_TRUE(Same->Preview().empty());
  EXPECT_TRUE(Same->Xml().empty());
  EXPECT_FALSE(Skin->Files()->Contains(OwnAtlas));
  for (const std::string& Name : MemberNames(Skin.get()))
    EXPECT_EQ(Name.find("themes\\same\\"), std::string::npos) << Name;
  // And it still shows exactly what it showed.
  Skin->ActivateTheme(Same);
  // A second skin from the same spec, whose Same theme has not been stored yet, shows the look
  // before anything was dropped and serves as the reference.
  TOwned<TEKOSkin> Fresh = LoadGenerated(skingen::EqualThemeSkin());
  Fresh->ActivateTheme(ThemeOf(Fresh.get(), u"Same"));
  EXPECT_TRUE(Skin->Texture()->Equals(Fresh->Texture()));
  // Compared in both directions, so that a colour present in just one of the two palettes is
  // noticed even if Equals walks through only its own entries.
  EXPECT_TRUE(Skin->Colors()->Equals(Fresh->Colors()));
  EXPECT_TRUE(Fresh->Colors()->Equals(Skin->Colors()));
}

TEST(SkinGeneratedThemes, TheSharedAtlasSurvivesStoringAndDeletingTheThemeThatNamesIt) {
  TOwned<TEKOSkin> Skin = LoadGenerated(skingen::SharedMemberSkin());
  TEKOSkinTheme* Twin = ThemeOf(Skin.get(), u"Twin");
  // Kept as a copy, since the default's path may change when it is stored. The assertion that
  // follows makes sure the two themes really do share the member.
  const UnicodeString Shared = Skin->Themes()->Default()->Skin();
  ASSERT_EQ(Twin->Skin(), Shared);
  Skin->ActivateTheme(Twin);
  Skin->ActivateTheme(Skin->Themes()->Default());
  EXPECT_TRUE(Skin->Files()->Contains(Shared));
  Skin->ActivateTheme(Twin);
  // Twin is active here, so the delete goes through the switch back to the default as well. The
  // shared atlas must survive both the store and the removal of Twin's members.
  Skin->Themes()->Delete(u"Twin");
  EXPECT_TRUE(Skin->Files()->Contains(Shared));
  // Saved and opened again, the default draws with its atlas.
  TMemoryStream Saved;
  Skin->SaveToStream(&Saved);
  Saved.SetPosition(0);
  TEKOSkin Back;
  Back.LoadFromStream(&Saved);
  EXPECT_EQ(Back.Texture()->Width(), 128);
}

TEST(SkinGeneratedThemes, TheRootLayoutMovesIntoTheDefaultsFolderOnTheFirstSave) {
  TOwned<TEKOSkin> Skin = LoadGenerated(skingen::RootLayoutSkin());
  // A clone, because the comparison is with the colours as they were loaded, whatever saving does
  // to the live palette. The count is asserted next, since two empty palettes would also be equal.
  const TOwned<TEKOSkinColorPalette> Colors = Skin->Colors()->Clone();
  ASSERT_GT(Colors->Count(), 0);
  TMemoryStream Saved;
  Skin->SaveToStream(&Saved);
  Saved.SetPosition(0);
  TEKOSkin Back;
  Back.LoadFromStream(&Saved);
  EXPECT_TRUE(Back.Colors()->Equals(Colors.get()));
  // The move has to remove the old members as well as write the new ones; otherwise the saved skin
  // would carry each picture twice.
  EXPECT_FALSE(Back.Files()->Contains(u"skin.png"));
  EXPECT_FALSE(Back.Files()->Contains(u"logo.png"));
  EXPECT_TRUE(Back.Files()->Contains(u"themes\\default\\skin.png"));
  EXPECT_EQ(Back.Themes()->Default()->Xml(), u"themes\\default\\skin.xml");
}
