// The skin document: its details, variables and glyphs, "skin.xml" in and out, whole archives
// loaded and saved (a failed save leaves the old file), the content hash, the palette look-up and
// the smart image that every texture draws from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "SkinTestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.Variants.h"
#include "support/skingen/SkinGen.h"

using namespace skin_test;

namespace {

// Made on first use: the codec starts with the test program, after static initialisation.
const std::string& Atlas() {
  // A function-local static, so the PNG is encoded once, at the first call, and the returned
  // reference stays good for the rest of the run. The atlas is 8 pixels wide and the logo 4, which
  // lets tests tell from the width alone which picture ended up where.
  static const std::string Png = FlatPng(8, 8, 0xFF102030);
  return Png;
}
const std::string& LogoPng() {
  static const std::string Png = FlatPng(4, 4, 0xFF808080);
  return Png;
}

// The older layout: the default theme's members at the root, its colours in "skin.xml" itself.
TContent OlderSkin(const std::string& SkinXml) {
  return {{u"skin.xml", SkinXml}, {u"skin.png", Atlas()}, {u"logo.png", LogoPng()}};
}

// Reads the member as it stands in the skin's container, so a test sees what WriteSkinXml or a
// save put there and not the live details, glyphs or themes. The caller owns the returned
// document.
TOwned<TOXCXMLDocument> ParseMember(TEKOSkin* Skin, const UnicodeString& Name) {
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Skin->Files()->OpenRead(Name));
  return Document;
}

// Keeps the order in which the node lists its attributes and does not sort, because the tests
// compare the whole vector and so check the written order along with the names.
std::vector<std::string> AttributeNames(const TOXCXMLNode* Node) {
  std::vector<std::string> Names;
  for (const TOXCXMLAttribute& A : Node->Attributes()->Items())
    Names.push_back(U8(A.Name));
  return Names;
}

std::vector<std::string> ChildNames(const TOXCXMLNode* Node) {
  std::vector<std::string> Names;
  for (const TOXCXMLNode* Child : Node->SubNodes())
    Names.push_back(U8(Child->NodeName()));
  return Names;
}

}  // namespace

// =============================================================================================
// Details

TEST(SkinDetails, RootAttributesReadAsTheirRulesSay) {
  struct TCase {
    const char* Where;
    const char* Root;
    // Clamped to 0.5 to 3.0 on reading: 7 becomes 3.0, 0.1 becomes 0.5, and a missing attribute
    // reads as 0 and so also ends at 0.5. The expected values have exact binary forms, so
    // EXPECT_EQ can compare them without a tolerance.
    Single Density;
    Integer Version;
    // Held as a signed 8-bit number, so 200 comes back as 200 - 256 = -56. A missing or unreadable
    // attribute gives 1, whereas a version in the same state gives 0.
    Integer ColorationMode;
  } Cases[] = {
      {"no density reads 0, clamped to the lower bound", R"(<skin version="4300"/>)", 0.5f, 4300, 1},
      {"above the upper bound", R"(<skin density="7"/>)", 3.0f, 0, 1},
      {"below the lower bound", R"(<skin density="0.1"/>)", 0.5f, 0, 1},
      {"inside the bounds", R"(<skin density="1.5"/>)", 1.5f, 0, 1},
      {"integers that are no numbers take their defaults", R"(<skin version="x" colorationMode="y"/>)", 0.5f,
       0, 1},
      {"coloration mode kept in 8 bits", R"(<skin colorationMode="200"/>)", 0.5f, 0, -56},
      {"names matched without ASCII case", R"(<skin DENSITY="2" Version="2500" COLORATIONMODE="3"/>)", 2.0f,
       2500, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TEKOSkinDetails Details;
    Details.LoadFromXML(ParseXML(U16(C.Root))->GetSubNode(0));
    EXPECT_EQ(Details.Density(), C.Density);
    EXPECT_EQ(Details.Version(), C.Version);
    EXPECT_EQ(Details.ColorationMode(), C.ColorationMode);
  }
}

TEST(SkinDetails, ADensityThatIsNoNumberStopsTheReadBeforeAnythingChanged) {
  TEKOSkinDetails Details;
  Details.SetName(u"kept");
  // The name stands before the density in the element, yet "kept" must survive. That holds as long
  // as the density is converted before the first field is assigned. Unlike the two integers, which
  // fall back to a default, a density that is no number raises.
  EXPECT_THROW(Details.LoadFromXML(ParseXML(u"<skin name=\"new\" density=\"thick\"/>")->GetSubNode(0)),
               EConvertError);
  EXPECT_EQ(Details.Name(), u"kept");
}

TEST(SkinDetails, WrittenInOrderWithTheDensityAsItsWidenedValue) {
  struct TCase {
    Single Density;
    // The Single is widened to Double and written with up to 15 significant digits and no trailing
    // zeros. 1.1f has no exact binary form and shows its rounding as 1.10000002384186, while 3,
    // 1.5 and 0.5 are exact and stay short.
    const char16_t* Text;
  } Cases[] = {{1.1f, u"1.10000002384186"}, {3.0f, u"3"}, {1.5f, u"1.5"}, {0.5f, u"0.5"}};
  for (const TCase& C : Cases) {
    TEKOSkinDetails Details;
    Details.SetDensity(C.Density);
    TOXCXMLNode Node;
    Details.SaveToXML(&Node);
    EXPECT_EQ(Node.Attributes()->GetValue(u"density"), C.Text);
  }
  TEKOSkinDetails Details;
  Details.SetColorationMode(200);
  TOXCXMLNode Node;
  Details.SaveToXML(&Node);
  EXPECT_EQ(AttributeNames(&Node),
            (std::vector<std::string>{"name", "author", "density", "version", "colorationMode"}));
  EXPECT_EQ(Node.Attributes()->GetValue(u"colorationMode"), u"-56");  // sign-extended
}

TEST(SkinDetails, EveryAssignmentClampsTheDensityAndCopiesCompareEqual) {
  TEKOSkinDetails Details;
  // NaN compares false with both bounds, so a clamp made of plain comparisons can let it through.
  // The setter has to turn it into the lower bound, as it does with values below 0.5 such as 0.49.
  for (Single Value : {-1.0f, 0.0f, 0.49f, std::numeric_limits<Single>::quiet_NaN()}) {
    Details.SetDensity(Value);
    EXPECT_EQ(Details.Density(), 0.5f) << Value;
  }
  Details.SetDensity(3.01f);
  EXPECT_EQ(Details.Density(), 3.0f);
  Details.SetName(u"n");
  Details.SetAuthor(u"a");
  Details.SetVersion(4300);
  Details.SetColorationMode(2);
  TOwned<TEKOSkinDetails> Copy = Details.Clone();
  EXPECT_TRUE(Copy->Equals(&Details));
  // Each change touches one field of a fresh clone, so Equals has to look at all five to pass. The
  // changed density, 2.5, lies inside the bounds on purpose: a value above 3 would be clamped back
  // to the 3.0 already set, and the copies would still be equal.
  for (auto Change : std::initializer_list<std::function<void(TEKOSkinDetails&)>>{
           [](TEKOSkinDetails& D) { D.SetName(u"m"); }, [](TEKOSkinDetails& D) { D.SetAuthor(u"b"); },
           [](TEKOSkinDetails& D) { D.SetDensity(2.5f); }, [](TEKOSkinDetails& D) { D.SetVersion(1); },
           [](TEKOSkinDetails& D) { D.SetColorationMode(3); }}) {
    TOwned<TEKOSkinDetails> Other = Details.Clone();
    Change(*Other);
    EXPECT_FALSE(Other->Equals(&Details));
  }
}

// =============================================================================================
// Variables and glyphs

TEST(SkinVariables, ReadWithDefaultsAndARepeatedNameStopsTheRead) {
  TEKOSkinVariables Variables;
  // Present before the read to show that loading replaces the set and does not merge into it. The
  // fallback -1 used below tells the two outcomes apart: "bad" and "none" exist with the value 0,
  // whereas "old" is gone and gives -1.
  Variables.Add(u"old", 1);
  Variables.LoadFromXML(ParseXML(u"<variables><variable name=\"navigator.maxBadgeValue\" value=\"99\"/>"
                                 u"<variable name=\"bad\" value=\"x\"/><variable name=\"none\"/></variables>")
                            ->GetSubNode(0));
  EXPECT_EQ(Variables.Count(), 3);
  EXPECT_EQ(Variables.Get(u"navigator.maxBadgeValue", -1), 99);
  EXPECT_EQ(Variables.Get(u"bad", -1), 0);
  EXPECT_EQ(Variables.Get(u"none", -1), 0);
  EXPECT_EQ(Variables.Get(u"old", -1), -1);
  EXPECT_EQ(Variables.Get(u"NAVIGATOR.MAXBADGEVALUE", -1), -1);  // exact names

  EXPECT_THROW(Variables.LoadFromXML(
                   ParseXML(u"<v><variable name=\"a\" value=\"1\"/><variable name=\"a\" value=\"2\"/></v>")
                       ->GetSubNode(0)),
               EListError);
}

TEST(SkinGlyphs, TheStandardNamesInThePlayersOrder) {
  const auto Names = TEKOSkinGlyphs::StandardGlyphNames();
  ASSERT_EQ(Names.size(), 63u);
  EXPECT_EQ(Names.front(), u"glyph.home");
  EXPECT_EQ(Names[10], u"menu.add");
  EXPECT_EQ(Names[59], u"thumbnail.album");
  EXPECT_EQ(Names.back(), u"thumbnail.folder");
  // A set drops repeats, so 63 here means that no standard name occurs twice. A repeat would also
  // leave EnsureStandardGlyphs short of the 63 entries the next test counts.
  std::set<UnicodeString> Unique(Names.begin(), Names.end());
  EXPECT_EQ(Unique.size(), 63u);
}

TEST(SkinGlyphs, EmptyTexturesAreNeverWritten) {
  TEKOSkin Skin;
  TEKOSkinGlyphs* Glyphs = Skin.Glyphs();
  Glyphs->LoadFromXML(ParseXML(u"<glyphs><glyph name=\"glyph.home\" value=\"1 2 3 4\"/>"
                               u"<glyph name=\"menu.add\"/></glyphs>")
                          ->GetSubNode(0));
  // Counted before the Get calls below, because Get adds an empty texture under a name it does not
  // find. Without this check, an empty glyph lost by the read would be made again by Get and go
  // unnoticed.
  ASSERT_EQ(Glyphs->Count(), 2);
  EXPECT_FALSE(Glyphs->Get(u"glyph.home")->IsEmpty());
  EXPECT_TRUE(Glyphs->Get(u"menu.add")->IsEmpty());
  // Both loaded names are standard ones, so 61 are added to reach 63. Entries already there must
  // be left alone: "glyph.home" still has its rectangle when it is written below.
  Glyphs->EnsureStandardGlyphs();
  EXPECT_EQ(Glyphs->Count(), 63);
  for (const UnicodeString& Name : TEKOSkinGlyphs::StandardGlyphNames())
    EXPECT_TRUE(Glyphs->ContainsKey(Name)) << U8(Name);
  TOXCXMLNode Node;
  Glyphs->SaveToXML(&Node);
  // 62 of the 63 glyphs are empty and are skipped, "menu.add" among them although it came from the
  // XML. An empty glyph therefore does not survive a save and comes back through
  // EnsureStandardGlyphs.
  ASSERT_EQ(Node.Count(), 1);
  EXPECT_EQ(Node.GetSubNode(0)->NodeName(), u"glyph");
  EXPECT_EQ(Node.GetSubNode(0)->Attributes()->GetValue(u"name"), u"glyph.home");
  EXPECT_EQ(Node.GetSubNode(0)->Attributes()->GetValue(u"value"), u"1 2 3 4");
}

TEST(SkinGlyphs, ARepeatedNameStopsTheReadAndLeaksNothing) {
  TEKOSkin Skin;
  EXPECT_THROW(Skin.Glyphs()->LoadFromXML(ParseXML(u"<glyphs><glyph name=\"a\" value=\"1 1 2 2\"/>"
                                                   u"<glyph name=\"a\" value=\"3 3 4 4\"/></glyphs>")
                                              ->GetSubNode(0)),
               EListError);
  // The first "a" stays: the read adds glyphs one by one and does not undo them when a later one
  // raises. A caller that catches the error is left with a partly filled set.
  EXPECT_EQ(Skin.Glyphs()->Count(), 1);
}

TEST(SkinGlyphs, ASetWithoutSkinIsReadOnly) {
  TEKOSkinGlyphs Glyphs;
  const std::string Expected =
      "EInvalidOperation: The Skin was not specified. Collection is in read-only state";
  EXPECT_EQ(RaisedBy([&] { Glyphs.Get(u"glyph.home"); }), Expected);
  EXPECT_EQ(RaisedBy([&] { Glyphs.EnsureStandardGlyphs(); }), Expected);
  EXPECT_EQ(RaisedBy([&] { Glyphs.LoadFromXML(ParseXML(u"<g><glyph name=\"a\"/></g>")->GetSubNode(0)); }),
            Expected);
  TEKOSkin Skin;
  // Gives the source one glyph, so that Assign has a texture to create in the set without a skin.
  // An empty source would prove little, since work that creates nothing needs no skin, as the
  // empty read below shows.
  Skin.Glyphs()->Get(u"a");
  EXPECT_EQ(RaisedBy([&] { Glyphs.Assign(Skin.Glyphs()); }), Expected);
  EXPECT_EQ(Glyphs.Count(), 0);
  // Reading nothing creates nothing, so it needs no skin.
  EXPECT_NO_THROW(Glyphs.LoadFromXML(ParseXML(u"<g/>")->GetSubNode(0)));
}

TEST(SkinGlyphs, AssignClonesUnderTheTargetsSkinAndEqualsComparesByName) {
  TEKOSkin A, B;
  A.Glyphs()->Get(u"x")->LoadFromXML(ParseXML(u"<g value=\"1 2 3 4\"/>")->GetSubNode(0), u"value");
  A.Glyphs()->Get(u"y");
  B.Glyphs()->Assign(A.Glyphs());
  ASSERT_EQ(B.Glyphs()->Count(), 2);
  EXPECT_TRUE(B.Glyphs()->Equals(A.Glyphs()));
  // The copy has to belong to B. A texture still tied to A would depend on a skin that B neither
  // owns nor keeps alive.
  EXPECT_EQ(B.Glyphs()->Get(u"x")->Skin(), &B);
  EXPECT_NE(B.Glyphs()->Get(u"x"), A.Glyphs()->Get(u"x"));
  // Until here "y" is empty in both sets. Filling it in B alone leaves the names and the count
  // equal, so the expected difference can come only from comparing the textures themselves.
  B.Glyphs()->Get(u"y")->LoadFromXML(ParseXML(u"<g value=\"5 5 6 6\"/>")->GetSubNode(0), u"value");
  EXPECT_FALSE(B.Glyphs()->Equals(A.Glyphs()));
}

TEST(SkinGlyphs, AddedRemovedAndChangedGlyphsAreReported) {
  TEKOSkin Skin;
  std::vector<std::string> Events;
  TEKOSkinGlyphs* Glyphs = Skin.Glyphs();
  Glyphs->SetOnKeyNotify([&](TObject*, const UnicodeString& Name, TCollectionNotification Action) {
    const char* What = Action == TCollectionNotification::cnAdded     ? "added "
                       : Action == TCollectionNotification::cnRemoved ? "removed "
                                                                      : "extracted ";
    Events.push_back(What + U8(Name));
  });
  Glyphs->SetOnGlyphChange([&](TEKOSkinGlyphs* Sender, const UnicodeString& Name, TEKOTexture* Glyph) {
    EXPECT_EQ(Sender, Glyphs);
    // The glyph is still in the set while the handler runs, so Get finds it and adds nothing. If
    // it were already out, Get would create another texture and report an "added" in the middle of
    // the change.
    EXPECT_EQ(Glyph, Glyphs->Get(Name));
    Events.push_back("changed " + U8(Name));
  });
  TEKOTexture* Home = Glyphs->Get(u"glyph.home");
  Glyphs->Get(u"menu.add");
  Home->SetScaling(200);
  Home->SetScaling(200);  // no real change
  Glyphs->Remove(u"menu.add");
  // A glyph that left the set reports nothing any more.
  TEKOTexture* Extracted = nullptr;
  // Extract hands the texture to the caller without freeing it, which is why it goes into a
  // TOwned, and it is reported as extracted and not as removed. The set is then empty, which
  // matters at the end of the test: Events is destroyed before Skin, and no glyph is left to be
  // reported into it.
  ASSERT_TRUE(Glyphs->Extract(u"glyph.home", Extracted));
  TOwned<TEKOTexture> Owned(Extracted);
  Owned->SetScaling(300);
  EXPECT_EQ(Events, (std::vector<std::string>{"added glyph.home", "added menu.add", "changed glyph.home",
                                              "removed menu.add", "extracted glyph.home"}));
}

// =============================================================================================
// skin.xml

TEST(SkinXml, AnOlderSkinKeepsTheTemplateDefaultThemeAndItsRootColours) {
  TOwned<TEKOSkin> Skin = OpenSkin(
      OlderSkin(R"(<skin version="4300"><colors><color name="accent" value="255 1 2 3"/></colors></skin>)"));
  EXPECT_EQ(Skin->Details()->Density(), 0.5f);
  EXPECT_EQ(Skin->Details()->Version(), 4300);
  // The file has no themes element, so this one theme is the skin's own template. It takes its
  // pictures from the root members, "skin.png" as the texture and "logo.png" as the logo, which
  // the widths 8 and 4 below confirm.
  ASSERT_EQ(Skin->Themes()->Count(), 1);
  TEKOSkinTheme* Theme = Skin->Themes()->Items(0);
  EXPECT_EQ(Theme->Name(), u"Default");
  EXPECT_TRUE(Theme->IsDefault());
  EXPECT_EQ(Skin->ActiveTheme(), Theme);
  // The value lists alpha, red, green and blue in decimal: 255 1 2 3 gives FF, 01, 02 and 03,
  // joined as 0xFF010203.
  EXPECT_EQ(Skin->GetColor(u"accent", 0), 0xFF010203u);
  EXPECT_EQ(Skin->Texture()->Width(), 8);
  EXPECT_EQ(Skin->Logo()->Width(), 4);
  EXPECT_TRUE(Skin->Preview()->Empty());
}

TEST(SkinXml, EachChildIsReadOnlyWhenItExists) {
  TEKOSkin Skin;
  Skin.Variables()->Add(u"kept", 1);
  Skin.Glyphs()->Get(u"kept");
  Skin.Themes()->Add(u"Kept");
  // The upper-case root and the capital in "Variables" are deliberate: both must be found although
  // later documents spell them in lower case, so element names are matched without regard to case.
  Put(*Skin.Files(), u"skin.xml", R"(<SKIN name="n" author="a"><Variables/></SKIN>)");
  Skin.ReadSkinXml();
  EXPECT_EQ(Skin.Details()->Name(), u"n");
  EXPECT_EQ(Skin.Details()->Author(), u"a");
  EXPECT_EQ(Skin.Variables()->Count(), 0);  // an empty element clears
  EXPECT_EQ(Skin.Glyphs()->Count(), 1);     // no element keeps
  // A new skin already holds one theme, so the added "Kept" makes two. With no themes element in
  // the document, both stay.
  EXPECT_EQ(Skin.Themes()->Count(), 2);

  Put(*Skin.Files(), u"skin.xml",
      R"(<skin name="m"><themes><theme name="Only" isDefault="1"/></themes></skin>)");
  Skin.ReadSkinXml();
  ASSERT_EQ(Skin.Themes()->Count(), 1);
  EXPECT_EQ(Skin.Themes()->Items(0)->Name(), u"Only");
  EXPECT_EQ(Skin.Variables()->Count(), 0);

  // A document without a "skin" root changes nothing.
  Put(*Skin.Files(), u"skin.xml", R"(<other name="x"><themes/></other>)");
  Skin.ReadSkinXml();
  EXPECT_EQ(Skin.Details()->Name(), u"m");
  EXPECT_EQ(Skin.Themes()->Count(), 1);
}

TEST(SkinXml, AThemeListReadAgainLeavesNoThemeActive) {
  TOwned<TEKOSkin> Skin = OpenSkin(OlderSkin(R"(<skin version="4300"/>)"));
  ASSERT_NE(Skin->ActiveTheme(), nullptr);
  Put(*Skin->Files(), u"skin.xml",
      R"(<skin><themes><theme name="Default" logo="logo.png" skin="skin.png" isDefault="1"/></themes></skin>)");
  Skin->ReadSkinXml();
  // The active theme was one of the list just replaced.
  EXPECT_EQ(Skin->ActiveTheme(), nullptr);
  // Reading "skin.xml" replaces the themes but activates none, so whoever reads it again has to do
  // this before using the active theme. Default() raises when no theme is marked as the default.
  Skin->ActivateTheme(Skin->Themes()->Default());
  EXPECT_EQ(Skin->ActiveTheme(), Skin->Themes()->Items(0));
  EXPECT_NO_THROW(Skin->Flush());
}

TEST(SkinXml, WrittenInTheTablesOrderWithoutColours) {
  TOwned<TEKOSkin> Skin = OpenSkin(OlderSkin(
      R"(<skin name="n" version="4300"><colors><color name="accent" value="255 1 2 3"/></colors></skin>)"));
  Skin->WriteSkinXml();
  TOwned<TOXCXMLDocument> Written = ParseMember(Skin.get(), u"skin.xml");
  TOXCXMLNode* Root = Written->FindNode(u"skin");
  ASSERT_TRUE(Root);
  EXPECT_EQ(AttributeNames(Root),
            (std::vector<std::string>{"name", "author", "density", "version", "colorationMode"}));
  // The skin does have a colour, "accent", so the absent "colors" element is a rule and not a side
  // effect of empty data. Colours are stored with their theme.
  EXPECT_EQ(ChildNames(Root), (std::vector<std::string>{"themes", "glyphs", "variables"}));
  EXPECT_EQ(ChildNames(Root->FindNode(u"themes")), std::vector<std::string>{"theme"});
  // Indented text.
  const std::string Text = MemberText(Skin.get(), u"skin.xml");
  EXPECT_EQ(Text.rfind("<?xml", 0), 0u);
  EXPECT_NE(Text.find("\r\n\t<themes>\r\n\t\t<theme "), std::string::npos) << Text;
}

TEST(SkinXml, AMissingOrDamagedSkinXmlStopsTheLoad) {
  TEKOSkin Skin;
  EXPECT_EQ(RaisedBy([&] { Skin.ReadSkinXml(); }), "EEKONotFoundException: The skin.xml was not found");

  // Cut inside the root element: the reader raises instead of leaving half a document.
  const std::string Whole = R"(<skin name="n"><variables><variable name="a" value="1"/></variables></skin>)";
  // The two closing tags take 19 characters, so cutting 20 also removes the bracket that ends the
  // variable element. The text then stops right after that element's slash, with three elements
  // still open.
  Put(*Skin.Files(), u"skin.xml", Whole.substr(0, Whole.size() - 20));
  EXPECT_THROW(Skin.ReadSkinXml(), Exception);
  // The whole document is parsed before anything is applied. The name "n" stands well before the
  // cut, yet it must not reach the details.
  EXPECT_EQ(Skin.Details()->Name(), u"");
  EXPECT_EQ(Skin.Variables()->Count(), 0);

  // A damaged archive stops LoadFromStream the same way.
  TOwned<TMemoryStream> Archive =
      StreamOf(ArchiveOf({{u"skin.xml", Whole.substr(0, 30)}, {u"skin.png", Atlas()}}));
  // The container can be opened here and it is the "skin.xml" inside that is cut, after 30
  // characters, within the opening tag of the first variable. The error passes through
  // LoadFromStream before a theme is activated.
  EXPECT_THROW(Skin.LoadFromStream(Archive.get()), Exception);
  EXPECT_EQ(Skin.ActiveTheme(), nullptr);
}

TEST(SkinXml, AThemeListWithoutDefaultStopsTheLoad) {
  TOwned<TMemoryStream> Archive = StreamOf(
      ArchiveOf({{u"skin.xml", R"(<skin><themes><theme name="Night" skin="skin.png"/></themes></skin>)"},
                 {u"skin.png", Atlas()}}));
  TEKOSkin Skin;
  EXPECT_EQ(RaisedBy([&] { Skin.LoadFromStream(Archive.get()); }),
            "EInvalidOperation: TEKOSkinThemes.Default");
}

// =============================================================================================
// Archives, hashing, colours

TEST(SkinArchive, SavedAndLoadedAgainKeepsItsContent) {
  TOwned<TEKOSkin> Skin = OpenSkin(OlderSkin(
      R"(<skin name="Blue" author="Me" density="1.5" version="4300" colorationMode="2">)"
      R"(<glyphs><glyph name="glyph.home" value="1 2 3 4" value_scaling="200"/></glyphs>)"
      R"(<variables><variable name="navigator.maxBadgeValue" value="9"/></variables>)"
      R"(<colors><color name="accent" value="255 1 2 3"/><color name="link" value="@accent"/></colors></skin>)"));
  TMemoryStream Saved;
  Skin->SaveToStream(&Saved);
  // Saving leaves the position behind the last byte written and loading starts at the current
  // position, so without this rewind the load would find no archive.
  Saved.SetPosition(0);

  TEKOSkin Back;
  Back.LoadFromStream(&Saved);
  EXPECT_TRUE(Back.Details()->Equals(Skin->Details()));
  EXPECT_TRUE(Back.Glyphs()->Equals(Skin->Glyphs()));
  EXPECT_EQ(Back.Variables()->Get(u"navigator.maxBadgeValue", 0), 9);
  EXPECT_TRUE(Back.Colors()->Equals(Skin->Colors()));
  EXPECT_TRUE(Back.Texture()->Equals(Skin->Texture()));
  EXPECT_TRUE(Back.Logo()->Equals(Skin->Logo()));
  // The default theme now lives in its own folder, and "skin.xml" carries no colours.
  EXPECT_EQ(MemberNames(&Back),
            (std::vector<std::string>{"themes\\default\\logo.png", "themes\\default\\skin.png",
                                      "themes\\default\\skin.xml", "skin.xml"}));
  EXPECT_EQ(ParseMember(&Back, u"skin.xml")->FindNode({u"skin", u"colors"}, false), nullptr);
}

TEST(SkinArchive, TwoSavesGiveTheSameMembersAndTheHashIsStable) {
  TOwned<TEKOSkin> Skin =
      OpenSkin(OlderSkin(R"(<skin version="4300"><colors><color name="a" value="255 1 2 3"/>)"
                         R"(</colors></skin>)"));
  Skin->Glyphs()->EnsureStandardGlyphs();
  // The first save moves the older layout's members into the theme folder (and so to the end of
  // the container); from then on every save writes the same archive.
  auto Sorted = [](TContent Content) {
    std::sort(Content.begin(), Content.end());
    return Content;
  };
  TMemoryStream First, Second, Third;
  Skin->SaveToStream(&First);
  const TContent AfterFirst = ContentOf(*Skin->Files());
  Skin->SaveToStream(&Second);
  // Sorted, because between the first and the second save only the names and bytes have to agree.
  // The comparison after the third save is not sorted: by then the order of the members must hold
  // still as well, or the archives could not be equal byte for byte.
  EXPECT_EQ(Sorted(ContentOf(*Skin->Files())), Sorted(AfterFirst));
  const TContent AfterSecond = ContentOf(*Skin->Files());
  Skin->SaveToStream(&Third);
  EXPECT_EQ(ContentOf(*Skin->Files()), AfterSecond);
  EXPECT_EQ(TextOf(Second), TextOf(Third));

  const UnicodeString Hash = Skin->GetHash();
  EXPECT_EQ(Skin->GetHash(), Hash);
  ASSERT_EQ(Hash.size(), 32u);
  EXPECT_EQ(Hash, oxLowerCase(Hash));

  // Every member from position 0 in container order, whatever its position was.
  TMemoryStream* Member = nullptr;
  ASSERT_TRUE(Skin->Files()->TryGetValue(u"skin.xml", Member));
  Member->SetPosition(Member->Size());
  EXPECT_EQ(Skin->GetHash(), Hash);
  std::string All;
  // Only the bytes are joined, in container order. The names do not go into the hash, so giving a
  // member another name in the same place leaves it unchanged, while reordering members with
  // different bytes changes it.
  for (const auto& [Name, Bytes] : ContentOf(*Skin->Files()))
    All += Bytes;
  TOXCHashState State;
  const TOXCHashMD5 MD5;
  MD5.Initialize(State);
  MD5.Update(State, All.data(), static_cast<Integer>(All.size()));
  Variant Digest;
  MD5.Finalize(State, Digest);
  EXPECT_EQ(Hash, Digest.AsString());

  // A changed member changes it; the scratch skin of one view hashes too.
  Put(*Skin->Files(), u"views\\main.xml", "<view/>");
  EXPECT_NE(Skin->GetHash(), Hash);
  TEKOSkin Scratch;
  EXPECT_EQ(Scratch.GetHash().size(), 32u);
}

TEST(SkinArchive, GetColorIgnoresCaseAndFallsBack) {
  TOwned<TEKOSkin> Skin =
      OpenSkin(OlderSkin(R"(<skin><colors><color name="Accent" value="255 1 2 3"/>)"
                         R"(<color name="half" value="@accent" value_opacity="128"/></colors></skin>)"));
  TActivePaletteScope Active(Skin.get());
  struct TCase {
    // An exact name, other spellings of it and a reference all find their colour; an unknown or
    // empty name gives the fallback. "half" takes red, green and blue from the opaque "accent",
    // and its opacity of 128 becomes the alpha 0x80, which makes 0x80010203.
    const char16_t* Name;
    TAlphaColor Expected;
  } Cases[] = {{u"accent", 0xFF010203}, {u"ACCENT", 0xFF010203},  {u"Accent", 0xFF010203},
               {u"half", 0x80010203},   {u"missing", 0x12345678}, {u"", 0x12345678}};
  for (const TCase& C : Cases)
    EXPECT_EQ(Skin->GetColor(C.Name, 0x12345678), C.Expected) << U8(C.Name);
  IEKOColorPalette* Palette = Skin.get();
  EXPECT_EQ(Palette->GetColor(u"accent", 0), 0xFF010203u);
}

TEST(SkinArchive, AFreedSkinIsNoLongerThePalette) {
  auto Skin = MakeOwned<TEKOSkin>();
  // Registers a plain pointer to an object about to be freed. The skin's destructor has to take
  // itself out again, otherwise the next colour look-up through the active palette would use freed
  // memory.
  SetActiveColorPalette(Skin.get());
  Skin.reset();
  EXPECT_EQ(ActiveColorPalette(), nullptr);
}

// =============================================================================================
// Saving to a file

namespace {

class SkinFile : public ::testing::Test {
 protected:
  std::string Path(const char* Name) const { return (FFolder.Path() / Name).string(); }
  std::string Read(const std::string& Name) const {
    std::ifstream F(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }
  // Lists the whole folder, so comparing it with the expected names also shows that a save left no
  // temporary file behind. It is sorted because directory_iterator gives the entries in no fixed
  // order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> R;
    for (const auto& E : std::filesystem::directory_iterator(FFolder.Path()))
      R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }
  TOwned<TEKOSkin> NewSkin() const {
    return OpenSkin(
        OlderSkin(R"(<skin version="4300"><colors><color name="a" value="255 1 2 3"/></colors></skin>)"));
  }

  TTempFolder FFolder{"skin-save"};
  // Not an archive at all, just a text that no save could produce. Finding it unchanged after a
  // failed save proves that the target was not touched.
  const std::string Old = "the old archive";
};

}  // namespace

TEST_F(SkinFile, SavedThenLoadedFromTheFile) {
  const std::string Target = Path("a.skin");
  std::ofstream(Target) << Old;
  ::chmod(Target.c_str(), 0640);
  TOwned<TEKOSkin> Skin = NewSkin();
  Skin->SaveToFile(U16(Target));
  struct stat St;
  ASSERT_EQ(::stat(Target.c_str(), &St), 0);
  // The mask drops the file type and keeps the permission bits. 0640 differs from the 0644 a new
  // file gets under the common umask 022, so a replacement that did not take over the old file's
  // mode would show.
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  TEKOSkin Back;
  Back.LoadFromFile(U16(Target));
  EXPECT_TRUE(Back.Colors()->Equals(Skin->Colors()));
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.skin"});

  const std::string Missing = Path("none.skin");
  // rfind with position 0 looks for the text at the very start only, so a result of 0 means
  // "begins with". What follows the file name in the message is left open.
  EXPECT_EQ(RaisedBy([&] {
              Back.LoadFromFile(U16(Missing));
            }).rfind("EFOpenError: Cannot open file \"" + Missing, 0),
            0u);
}

TEST_F(SkinFile, AnEncoderFailureLeavesTheOldFileAndPassesOn) {
  const std::string Target = Path("a.skin");
  std::ofstream(Target) << Old;
  TOwned<TEKOSkin> Skin = NewSkin();
  // Set up after NewSkin, so that the skin and its pictures are made while encoding still works
  // and the save is the first to meet the failure. The error keeps its own class and names the
  // member being written; it is not turned into an EFCreateError.
  TFailingEncoderScope Failing;
  EXPECT_EQ(RaisedBy([&] { Skin->SaveToFile(U16(Target)); }),
            "EInvalidOperation: Encoder refused the image (themes\\default\\logo.png)");
  EXPECT_EQ(Read(Target), Old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.skin"});
}

TEST_F(SkinFile, ARefusedReplaceRaisesNamingTheFileAndLeavesIt) {
  const std::string ReadOnly = Path("ro.skin");
  std::ofstream(ReadOnly) << Old;
  ::chmod(ReadOnly.c_str(), 0444);
  TOwned<TEKOSkin> Skin = NewSkin();
  // Under POSIX, renaming over a file needs write permission on the folder and not on the file, so
  // a plain rename would replace this 0444 file. The save has to respect the target's own mode to
  // arrive at EACCES.
  EXPECT_EQ(RaisedBy([&] { Skin->SaveToFile(U16(ReadOnly)); }),
            "EFCreateError: Cannot create file \"" + ReadOnly +
                "\". Replacing failed: " + U8(SysErrorMessage(EACCES)));
  EXPECT_EQ(Read(ReadOnly), Old);
  const std::string NoFolder = Path("no-such-folder/x.skin");
  EXPECT_EQ(RaisedBy([&] {
              Skin->SaveToFile(U16(NoFolder));
            }).rfind("EFCreateError: Cannot create file \"" + NoFolder, 0),
            0u);
  // A folder in the target's place is never replaced.
  std::filesystem::create_directory(Path("dir.skin"));
  EXPECT_EQ(RaisedBy([&] {
              Skin->SaveToFile(U16(Path("dir.skin")));
            }).rfind("EFCreateError: Cannot create file", 0),
            0u);
  EXPECT_TRUE(std::filesystem::is_directory(Path("dir.skin")));
  // After three refused saves the folder holds just what the test put there: neither the missing
  // folder nor a half-finished file has appeared.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dir.skin", "ro.skin"}));
}

TEST_F(SkinFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
  const std::string Target = Path("a.skin");
  std::ofstream(Target) << Old;
  // Noise does not compress: the archive outgrows the child's file-size limit.
  TOwned<TEKOSkin> Skin = NewSkin();
  const TBytes Noise = skingen::NoisyBytes(300000, 7);
  Put(*Skin->Files(), u"noise.bin",
      std::string_view(reinterpret_cast<const char*>(Noise.data()), Noise.size()));
  // 300000 bytes of noise against a limit of 100000 let the writing begin and then stop with
  // EFBIG. The message says "Writing failed" and not "Replacing failed", as the old file's turn
  // had not come yet.
  EXPECT_EQ(RaisedUnderFileSizeLimit(100000, [&] { Skin->SaveToFile(U16(Target)); }),
            "EFCreateError: Cannot create file \"" + Target + "\". Writing failed: " + U8(SysErrorMessage(EFBIG)));
  EXPECT_EQ(Read(Target), Old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.skin"});
}

// =============================================================================================
// The smart image

TEST(SkinSmartImage, APngRoundTripsWithEveryPixelAndTheSameBytes) {
  // Straight alpha with every kind of pixel: opaque, clear, half and clear-with-colour.
  const std::string Original = PngOf(17, 5, [](Integer X, Integer Y) -> TAlphaColor {
    // The modulo spreads the alpha over the image. At X = 2, Y = 2 it is (74 + 182) % 256 = 0
    // while red is 30 and green 100: a clear pixel that still carries a colour, which a detour
    // through premultiplied alpha would lose. With 17 by 5 pixels red reaches at most 240 and
    // green 200, so no channel spills into the next.
    const Byte A = static_cast<Byte>((X * 37 + Y * 91) % 256);
    return (TAlphaColor(A) << 24) | (TAlphaColor(X * 15) << 16) | (TAlphaColor(Y * 50) << 8) |
           TAlphaColor(X ^ Y);
  });
  TEKOSmartImage First;
  First.LoadFromStream(StreamOf(Original).get());
  TMemoryStream Once;
  First.SaveToStream(&Once);
  Once.SetPosition(0);
  TEKOSmartImage Second;
  Second.LoadFromStream(&Once);
  TMemoryStream Twice;
  Second.SaveToStream(&Twice);
  EXPECT_EQ(TextOf(Once), TextOf(Twice));
  EXPECT_TRUE(Second.Equals(&First));
  // Decodes the original a second time without the smart image. Comparing First with Second alone
  // would miss a loss that both loads share.
  TOwned<TOXCImage> Reference = TOXCImage::CreateFromStream(StreamOf(Original).get());
  EXPECT_TRUE(Second.Equals(Reference.get()));
}

TEST(SkinSmartImage, SavingAlwaysWritesPng) {
  TOwned<TOXCImage> Source = ImageOf(3, 3, [](Integer, Integer) { return TAlphaColor(0xFF00FF00); });
  TMemoryStream Bmp;
  Source->SaveToStream(&Bmp, TOXCImageFormatBMP::Instance());
  Bmp.SetPosition(0);
  TEKOSmartImage Image;
  Image.LoadFromStream(&Bmp);
  // The image remembers the format it was loaded from, and this makes sure it really is BMP.
  // Without it the check below could pass simply because the picture had been a PNG all along.
  ASSERT_EQ(Image.Format(), TOXCImageFormatBMP::Instance());
  TMemoryStream Saved;
  Image.SaveToStream(&Saved);
  // A PNG file starts with the byte 0x89 followed by the letters "PNG", hence the three characters
  // from index 1.
  EXPECT_EQ(TextOf(Saved).substr(1, 3), "PNG");
  TEKOSmartImage Empty;
  EXPECT_EQ(RaisedBy([&] { Empty.SaveToStream(&Saved); }), "EInvalidOperation: Image is empty");
}

TEST(SkinSmartImage, OneRenderImagePerRenderDroppedByAnyChange) {
  TEKOSmartImage Image;
  Image.LoadFromStream(StreamOf(FlatPng(4, 2, 0xFF112233)).get());
  TRecordingRender Render, Other;
  Image.DrawPart(&Render, TRect(0, 0, 8, 8), TRect(0, 0, 2, 2), false, nullptr);
  TOXC2DRenderImage* Made = Image.RenderImage();
  ASSERT_TRUE(Made);
  Image.Draw(&Render, TRect(0, 0, 4, 2));
  EXPECT_EQ(Image.RenderImage(), Made);  // the same render: kept
  // Two draws but a single CreateImage: the first draw makes the render image and the second
  // reuses it. Draw names no source part, so it passes the full 4x2 picture, whereas DrawPart
  // passes the part it was given.
  EXPECT_EQ(Render.Log(), (std::vector<std::string>{
                              "CreateImage image1 4x2 afDefined suCopy",
                              "DrawImageAttributes image1 (0,0,8,8) (0,0,2,2) 255 None",
                              "DrawImageAttributes image1 (0,0,4,2) (0,0,4,2) 255 None",
                          }));

  // A render image belongs to the render that made it and cannot serve another, so the one made
  // for Render is given up here. Alternating between two renders would therefore build the image
  // anew at each switch.
  Image.DrawPart(&Other, TRect(0, 0, 8, 8), TRect(0, 0, 2, 2), true, nullptr);
  EXPECT_EQ(Image.RenderImage()->Owner(), &Other);  // another render: made again there
  Image.LoadFromStream(StreamOf(FlatPng(2, 2, 0xFF000000)).get());
  EXPECT_EQ(Image.RenderImage(), nullptr);
  Image.DrawPart(&Other, TRect(0, 0, 8, 8), TRect(0, 0, 2, 2), true, nullptr);
  ASSERT_TRUE(Image.RenderImage());
  // Order matters beyond this check. Other is declared after Image and so destroyed before it;
  // once cleared, Image no longer holds a render image whose owner is gone.
  Image.Clear();
  EXPECT_EQ(Image.RenderImage(), nullptr);
  Other.ClearLog();
  Image.Draw(&Other, TRect(0, 0, 8, 8));  // an empty image draws nothing
  EXPECT_TRUE(Other.Log().empty());
}

TEST(SkinSmartImage, IsGrayscaleOnlyWithoutSaturation) {
  struct TCase {
    const char* Where;
    // The last row has a single pixel, at X = 2, Y = 1, whose blue is 0x41 against 0x40 for red
    // and green. One step of difference is enough to count as colour, and the scan has to get past
    // the first row to find it. The row before it shows that varying alpha plays no part.
    TPixelProc Pixel;
    Boolean Expected;
  } Cases[] = {
      {"grey steps", [](Integer X, Integer) { return TAlphaColor(0xFF000000 | (X * 0x101010)); }, true},
      {"grey with alpha", [](Integer X, Integer) { return TAlphaColor((X * 0x20) << 24 | 0x404040); }, true},
      {"one coloured pixel",
       [](Integer X, Integer Y) { return TAlphaColor(X == 2 && Y == 1 ? 0xFF404041 : 0xFF404040); }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TEKOSmartImage Image;
    Image.LoadFromStream(StreamOf(PngOf(4, 3, C.Pixel)).get());
    EXPECT_EQ(Image.IsGrayscale(), C.Expected);
  }
  // With no pixel there is none with a colour, so an empty image counts as greyscale and callers
  // need no separate check for it.
  TEKOSmartImage Empty;
  EXPECT_TRUE(Empty.IsGrayscale());
}
