// View targets and the filer: the folder of each target, the fallback chain a load walks, and the
// save that writes a variant only where it differs from the nearest one it falls back to.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SkinTestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"

// Failures show a target as its two numbers.
[[maybe_unused]] static void PrintTo(const TEKOViewTarget& Target, std::ostream* Out) {
  *Out << "(" << int(Target.DeviceType) << ", " << int(Target.Orientation) << ")";
}

namespace {

struct TPathCase {
  Byte DeviceType;
  Byte Orientation;
  const char16_t* Path;
};

// Every pair of the two bytes, plus values outside the table.
const TPathCase PathCases[] = {
    {0, 0, u"views\\"},
    {0, 1, u"views\\"},  // no orientation folder without a device folder
    {0, 2, u"views\\"},
    {1, 0, u"views\\phone\\"},
    {1, 1, u"views\\phone\\portrait\\"},
    {1, 2, u"views\\phone\\landscape\\"},
    {2, 1, u"views\\tablet\\portrait\\"},
    {2, 2, u"views\\tablet\\landscape\\"},
    {3, 0, u"views\\carpc\\"},
    {3, 2, u"views\\carpc\\landscape\\"},
    {3, 7, u"views\\carpc\\"},  // an unknown orientation adds nothing
    {9, 1, u"views\\"},         // an unknown device is no device folder at all
};

TEST(ViewTarget, FolderOfEachTarget) {
  for (const TPathCase& Case : PathCases) {
    SCOPED_TRACE(testing::Message() << int(Case.DeviceType) << "," << int(Case.Orientation));
    EXPECT_EQ(TEKOViewTarget::ToPath(TEKOViewTarget::Create(Case.DeviceType, Case.Orientation)), Case.Path);
  }
}

TEST(ViewTarget, FileNameKeepsTheViewNameAsItIs) {
  EXPECT_EQ(TEKOViewTarget::GetFileName(u"Main.Player", TEKOViewTarget::Create(2, 2)),
            u"views\\tablet\\landscape\\Main.Player.xml");
  EXPECT_EQ(TEKOViewTarget::GetFileName(u"main", TEKOViewTarget::Default()), u"views\\main.xml");
}

TEST(ViewTarget, ComparesBothBytes) {
  EXPECT_EQ(TEKOViewTarget::Create(1, 2), TEKOViewTarget::Create(1, 2));
  EXPECT_NE(TEKOViewTarget::Create(1, 2), TEKOViewTarget::Create(2, 1));
  EXPECT_NE(TEKOViewTarget::Create(0, 2), TEKOViewTarget::Default());  // same folder, other value
  EXPECT_EQ(TEKOViewTarget::Default(), TEKOViewTarget::Create(0, 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The filer: the fallback chain, loading and saving against a skin's members.

namespace {

using skin_test::MemberNames;
using skin_test::MemberText;
using skin_test::Put;

using TTargets = std::vector<TEKOViewTarget>;

std::string Show(TEKOViewTarget Target) {
  return "(" + std::to_string(Target.DeviceType) + ", " + std::to_string(Target.Orientation) + ")";
}

// Sets a switch for one test and puts back what it was.
class TOptimizeXMLScope {
 public:
  explicit TOptimizeXMLScope(Boolean Value) : FOld(OptimizeXML.exchange(Value)) {}
  ~TOptimizeXMLScope() { OptimizeXML = FOld; }
  TOptimizeXMLScope(const TOptimizeXMLScope&) = delete;
  TOptimizeXMLScope& operator=(const TOptimizeXMLScope&) = delete;

 private:
  Boolean FOld;
};

// Every folder a view can live in.
const TTargets AllFolders = {
    {0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
};

// A view document that names the folder it was stored in.
std::string ViewIn(TEKOViewTarget Target) {
  return "<view from=\"" + U8(TEKOViewTarget::ToPath(Target)) + "\"/>";
}

UnicodeString FromOf(TOXCXMLDocument* Document) {
  TOXCXMLNode* Root = Document->FindNode(u"view");
  return Root ? Root->Attributes()->GetValue(u"from") : u"(no view)";
}

TOwned<TOXCXMLDocument> Parse(std::string_view Text) {
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(StreamOf(Text).get());
  return Document;
}

struct TChainCase {
  TEKOViewTarget Start;
  TTargets Chain;  // the targets tried, in order, each in a folder of its own
};

// The whole search order: every starting target, the folders in order.
const TChainCase ChainCases[] = {
    {{1, 1}, {{1, 1}, {1, 0}, {0, 0}}},
    {{1, 2}, {{1, 2}, {1, 0}, {0, 0}}},
    {{1, 0}, {{1, 0}, {0, 0}}},
    {{2, 1}, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 0}}},
    {{2, 2}, {{2, 2}, {2, 0}, {1, 2}, {1, 0}, {0, 0}}},
    {{2, 0}, {{2, 0}, {1, 0}, {0, 0}}},
    {{3, 1}, {{3, 1}, {3, 0}, {1, 1}, {1, 0}, {0, 0}}},
    {{3, 2}, {{3, 2}, {3, 0}, {1, 2}, {1, 0}, {0, 0}}},
    {{3, 0}, {{3, 0}, {1, 0}, {0, 0}}},
    {{0, 0}, {{0, 0}}},
};

TEST(SkinFiler, FallbackChainOfEveryTarget) {
  for (const TChainCase& Case : ChainCases) {
    SCOPED_TRACE(Show(Case.Start));
    TTargets Walked = {Case.Start};
    TEKOViewTarget Current = Case.Start;
    while (TEKOSkinFiler::NextFallback(Current, Case.Start.Orientation)) {
      Walked.push_back(Current);
      ASSERT_LE(Walked.size(), 8u) << "the chain does not end";
    }
    EXPECT_EQ(Walked, Case.Chain);
    EXPECT_EQ(Current, TEKOViewTarget::Default()) << "the chain ends on the views folder";
  }
}

// With every variant of the chain before position K missing and every other folder filled, Load
// takes the chain's K-th variant: nothing off the chain is ever read, nothing later wins.
TEST(SkinFiler, LoadTakesTheFirstVariantOfTheChain) {
  for (const TChainCase& Case : ChainCases)
    for (size_t K = 0; K <= Case.Chain.size(); ++K) {
      SCOPED_TRACE(Show(Case.Start) + " without the first " + std::to_string(K));
      TEKOSkin Skin;
      for (TEKOViewTarget Folder : AllFolders)
        if (std::find(Case.Chain.begin(), Case.Chain.begin() + K, Folder) == Case.Chain.begin() + K)
          Put(*Skin.Files(), TEKOViewTarget::GetFileName(u"main", Folder), ViewIn(Folder));
      TEKOSkinFiler Filer(&Skin, Case.Start);
      TEKOViewTarget Found = TEKOViewTarget::Create(9, 9);
      if (K == Case.Chain.size()) {
        ExpectRaises<EEKONotFoundException>([&] { Filer.Load(u"main", Found); },
                                            u"The views\\main.xml was not found");
        EXPECT_EQ(Found, TEKOViewTarget::Create(9, 9)) << "the target variable is left alone";
        continue;
      }
      TOwned<TOXCXMLDocument> Document = Filer.Load(u"main", Found);
      EXPECT_EQ(FromOf(Document.get()), TEKOViewTarget::ToPath(Case.Chain[K]));
      EXPECT_EQ(Found, Case.Chain[K]);
    }
}

struct TLoadCase {
  const char* Name;
  TEKOViewTarget Start;
  TTargets Present;
  TEKOViewTarget Expected;
};

const TLoadCase LoadCases[] = {
    // The phone is found with the tablet's orientation, then the phone in general.
    {"tablet landscape, only the phone's general variant", {2, 2}, {{1, 0}}, {1, 0}},
    // The car falls back to the phone, never to its own other orientation.
    {"carpc landscape beside carpc portrait", {3, 2}, {{3, 1}, {1, 2}}, {1, 2}},
    {"carpc portrait beside phone landscape", {3, 1}, {{1, 2}, {1, 0}}, {1, 0}},
    // The views folder also serves targets with an orientation but no device.
    {"any device, landscape", {0, 2}, {{0, 0}}, {0, 2}},
    {"unknown device", {9, 1}, {{0, 0}, {1, 0}}, {9, 1}},
};

TEST(SkinFiler, LoadEdgeCases) {
  for (const TLoadCase& Case : LoadCases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkin Skin;
    for (TEKOViewTarget Folder : Case.Present)
      Put(*Skin.Files(), TEKOViewTarget::GetFileName(u"main", Folder), ViewIn(Folder));
    TEKOSkinFiler Filer(&Skin, Case.Start);
    TEKOViewTarget Found;
    TOwned<TOXCXMLDocument> Document = Filer.Load(u"main", Found);
    EXPECT_EQ(Found, Case.Expected) << Show(Found);
    EXPECT_EQ(FromOf(Document.get()), TEKOViewTarget::ToPath(Case.Expected));
  }
}

TEST(SkinFiler, LoadReadsTheMemberFromItsStartAndRewindsIt) {
  TEKOSkin Skin;
  Put(*Skin.Files(), u"views\\phone\\Main.Player.xml", "<view from=\"phone\"/>");
  TMemoryStream* Member = nullptr;
  ASSERT_TRUE(Skin.Files()->TryGetValue(u"views\\phone\\Main.Player.xml", Member));
  Member->SetPosition(5);  // left elsewhere by an earlier reader
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Create(1, 1));
  TEKOViewTarget Found;
  EXPECT_EQ(FromOf(Filer.Load(u"Main.Player", Found).get()), u"phone");
  EXPECT_EQ(Member->Position(), 0);
  // A view name differing in case is another member.
  ExpectRaises<EEKONotFoundException>([&] { Filer.Load(u"main.player", Found); },
                                      u"The views\\main.player.xml was not found");
}

TEST(SkinFiler, DamagedVariantRaisesTheReadersErrorFromLoad) {
  TEKOSkin Skin;
  Put(*Skin.Files(), u"views\\phone\\main.xml", "<view from=");
  Put(*Skin.Files(), u"views\\main.xml", ViewIn({0, 0}));
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Create(1, 1));
  TEKOViewTarget Found = TEKOViewTarget::Create(9, 9);
  const std::string ReadersError = RaisedBy([] { Parse("<view from="); });
  ASSERT_NE(ReadersError, "");
  EXPECT_EQ(RaisedBy([&] { Filer.Load(u"main", Found); }), ReadersError);
  EXPECT_EQ(Found, TEKOViewTarget::Create(9, 9));
}

// ---------------------------------------------------------------------------------------------
// Saving

const char* const Plain = "<view><button id=\"play\" left=\"4\"/></view>";
// Plain in another layout and attribute order: the same document.
const char* const PlainIndented = "<view>\n  <button left=\"4\"\n    id=\"play\"/>\n</view>\n";
const char* const Other = "<view><button id=\"play\" left=\"5\"/></view>";

struct TSaveCase {
  const char* Name;
  TEKOViewTarget Target;
  std::vector<std::pair<TEKOViewTarget, const char*>> Present;
  const char* Document;
  // After the save: the target's own member holds Document ("written"), is gone ("removed"),
  // and every other member is as it was.
  bool Written;
};

const TSaveCase SaveCases[] = {
    {"equal to the phone's general variant", {1, 1}, {{{1, 1}, Other}, {{1, 0}, Plain}}, Plain, false},
    {"equal in another layout", {1, 1}, {{{1, 1}, Other}, {{1, 0}, PlainIndented}}, Plain, false},
    {"equal, and no own variant to remove", {1, 1}, {{{1, 0}, Plain}}, Plain, false},
    {"differs from the phone's general variant", {1, 1}, {{{1, 0}, Other}}, Plain, true},
    {"replaces its own variant", {1, 1}, {{{1, 1}, Other}, {{1, 0}, Other}}, Plain, true},
    {"the views folder is the nearest", {1, 2}, {{{0, 0}, Plain}, {{2, 0}, Other}}, Plain, false},
    // Only the nearest existing fallback counts; one further up that is equal does not.
    {"equal only further up", {1, 1}, {{{1, 0}, Other}, {{0, 0}, Plain}}, Plain, true},
    {"tablet, equal to the phone's landscape", {2, 2}, {{{2, 2}, Other}, {{1, 2}, Plain}}, Plain, false},
    {"tablet, its general variant is nearer", {2, 2}, {{{2, 0}, Other}, {{1, 2}, Plain}}, Plain, true},
    {"tablet, the chain keeps its orientation", {2, 2}, {{{1, 1}, Plain}, {{1, 0}, Other}}, Plain, true},
    {"the views folder always writes", {0, 0}, {}, Plain, true},
    {"the views folder rewrites an equal file", {0, 0}, {{{0, 0}, Plain}}, Plain, true},
    // Targets whose orientation has no folder: their fallback is their own member.
    {"any device with an orientation", {0, 2}, {{{0, 0}, Plain}}, Plain, true},
    {"an orientation outside the table", {3, 7}, {{{3, 0}, Plain}, {{1, 0}, Other}}, Plain, true},
};

TEST(SkinFiler, SaveWritesOrRemovesTheOwnVariant) {
  const TOptimizeXMLScope Compact(true);
  for (const TSaveCase& Case : SaveCases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkin Skin;
    for (const auto& [Folder, Text] : Case.Present)
      Put(*Skin.Files(), TEKOViewTarget::GetFileName(u"x", Folder), Text);
    const UnicodeString Own = TEKOViewTarget::GetFileName(u"x", Case.Target);
    std::map<std::string, std::string> Expected;
    for (const std::string& Name : MemberNames(&Skin))
      Expected[Name] = MemberText(&Skin, U16(Name));
    TOwned<TOXCXMLDocument> Document = Parse(Case.Document);
    std::string Written;
    {
      TMemoryStream Text;
      Document->SaveToStream(&Text, GetXMLSaveSettings());
      Written = TextOf(Text);
    }
    if (Case.Written)
      Expected[U8(Own)] = Written;
    else
      Expected.erase(U8(Own));

    TEKOSkinFiler(&Skin, TEKOViewTarget::Default()).Save(u"x", Document.get(), Case.Target);

    std::map<std::string, std::string> Actual;
    for (const std::string& Name : MemberNames(&Skin))
      Actual[Name] = MemberText(&Skin, U16(Name));
    EXPECT_EQ(Actual, Expected);
  }
}

TEST(SkinFiler, SavedViewLoadsBackEqual) {
  TEKOSkin Skin;
  TOwned<TOXCXMLDocument> Document = Parse(PlainIndented);
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Create(2, 1));
  Filer.Save(u"main", Document.get(), Filer.Target());
  TEKOViewTarget Found;
  EXPECT_TRUE(Filer.Load(u"main", Found)->Equals(Document.get()));
  EXPECT_EQ(Found, TEKOViewTarget::Create(2, 1));
  TMemoryStream* Member = Skin.Files()->OpenRead(u"views\\tablet\\portrait\\main.xml");
  EXPECT_EQ(Member->Position(), 0);
}

TEST(SkinFiler, DamagedNearestFallbackRaisesFromSave) {
  TEKOSkin Skin;
  Put(*Skin.Files(), u"views\\phone\\portrait\\x.xml", Other);
  Put(*Skin.Files(), u"views\\phone\\x.xml", "<view><button");
  TOwned<TOXCXMLDocument> Document = Parse(Plain);
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Default());
  const std::string ReadersError = RaisedBy([] { Parse("<view><button"); });
  ASSERT_NE(ReadersError, "");
  EXPECT_EQ(RaisedBy([&] { Filer.Save(u"x", Document.get(), TEKOViewTarget::Create(1, 1)); }), ReadersError);
  EXPECT_EQ(MemberText(&Skin, u"views\\phone\\portrait\\x.xml"), Other) << "the own variant is kept";
  // A damaged variant further up is never read.
  TEKOSkin Second;
  Put(*Second.Files(), u"views\\phone\\x.xml", Other);
  Put(*Second.Files(), u"views\\x.xml", "<view><button");
  TEKOSkinFiler(&Second, TEKOViewTarget::Default()).Save(u"x", Document.get(), TEKOViewTarget::Create(1, 1));
  EXPECT_TRUE(Parse(MemberText(&Second, u"views\\phone\\portrait\\x.xml"))->Equals(Document.get()));
}

// The settings' three flags follow the switch, and the filer writes in them.
TEST(SkinFiler, SaveFollowsTheXMLSwitch) {
  struct TCase {
    Boolean Optimize;
    TOXCXMLDocumentFormatSettings Settings;
    const char* Text;
  };
  const TCase Cases[] = {
      {true, TOXCXMLDocumentFormatSettings::Text(0, false, false),
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view><button id=\"play\" left=\"4\"/></view>"},
      {false, TOXCXMLDocumentFormatSettings::Text(1, true, true),
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view>\r\n\t<button\r\n\t\t id=\"play\"\r\n\t\t "
       "left=\"4\"/>\r\n</view>"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Optimize ? "compact" : "readable");
    const TOptimizeXMLScope Switch(Case.Optimize);
    const TOXCXMLDocumentFormatSettings Settings = GetXMLSaveSettings();
    EXPECT_EQ(Settings.Reserved, Case.Settings.Reserved);
    EXPECT_EQ(Settings.AutoIndents, Case.Settings.AutoIndents);
    EXPECT_EQ(Settings.NewLineOnAttributes, Case.Settings.NewLineOnAttributes);
    EXPECT_NE(Settings.TextFormat, 0) << "always text XML";

    TEKOSkin Skin;
    TOwned<TOXCXMLDocument> Document = Parse(Plain);
    TEKOSkinFiler(&Skin, TEKOViewTarget::Default()).Save(u"x", Document.get(), TEKOViewTarget::Default());
    const std::string Text = MemberText(&Skin, u"views\\x.xml");
    EXPECT_EQ(Text, Case.Text);
  }
}

TEST(SkinFiler, SwitchesAreOnAtStartUp) {
  // Every test that turns one off puts it back.
  EXPECT_TRUE(OptimizeXML.load());
  EXPECT_TRUE(OptimizePNG.load());
}

TEST(SkinFiler, CreatedWithEveryPartForItsSkinAndTarget) {
  TEKOSkin Skin;
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Create(3, 2));
  EXPECT_EQ(Filer.Parts().Mask(), 0x7Fu);
  EXPECT_EQ(Filer.Parts().Count(), 7);
  EXPECT_EQ(Filer.Skin(), &Skin);
  EXPECT_EQ(Filer.Target(), TEKOViewTarget::Create(3, 2));
  Filer.SetParts(EKOAllSkinFilerParts - TEKOSkinFilerParts{sfpName});
  EXPECT_EQ(Filer.Parts().Mask(), 0x5Fu);
  EXPECT_EQ(TEKOSkinFiler::GetFileName(u"main", TEKOViewTarget::Create(0, 2)), u"views\\main.xml");
}

TEST(DeviceTypeHelper, EffectiveAndDefaultOrientation) {
  struct TCase {
    Byte DeviceType, Effective, Orientation;
  };
  const TCase Cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 2}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(int(Case.DeviceType));
    EXPECT_EQ(TEKODeviceTypeHelper::Effective(Case.DeviceType), Case.Effective);
    EXPECT_EQ(TEKODeviceTypeHelper::DefaultOrientation(Case.DeviceType), Case.Orientation);
  }
}

}  // namespace
