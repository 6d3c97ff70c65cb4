// The main road end to end, as the editor walks it without a window (MainRoadTestSupport.h):
// - a new project: every screen of our template shown on both devices and compared with its
//   golden through both render back ends, with the common playlist also searching, the main
//   screen also playing, and the Night theme once;
// - for every accepted version in both layouts, a skin made from our template (SkinGenTemplate.h):
//   opened (upgraded), every screen whose view exists shown, painted and saved back as the design
//   desktop does, the skin saved with and without the PNG tools, reopened and painted again.
//   Nothing may be lost: the paints before and after agree, the archive holds what was written,
//   untouched members keep their bytes and theme images their pixels, and a second round trip
//   changes nothing (but for pngquant's previews) and no screen's saved form;
// - views that lack standard elements or cannot be read.
// The upgraded 2500 and 3200 skins keep goldens of their main and playlist screens.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainRoadTestSupport.h"
#include "SkinFilesTestSupport.h"
#include "SkinProjectTestSupport.h"
#include "TestSupport.h"
#include "support/skingen/SkinGenTemplate.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using namespace mainroad_test;
using namespace skinproject_test;
using skinfiles_test::ContentOf;
using skinfiles_test::TContent;

// The eight screens in registration order.
const std::vector<UnicodeString> Screens = {u"main",      u"main.playlist",   u"main.musiclibrary",
                                            u"navigator", u"common.playlist", u"filedialog.files",
                                            u"fileinfo",  u"dspmanager"};

std::string GoldenName(const UnicodeString& Screen, const TDevice& Device, const std::string& Mark = {}) {
  return "main_road_" + U8(Screen) + "_" + Device.Name + (Mark.empty() ? "" : "_" + Mark);
}

std::filesystem::path TemplateFolder() {
  return std::filesystem::path(OX_FIXTURES_DIR) / ".." / ".." / "resources" / "Data" / "Template";
}

const std::vector<skingen::TMember>& TemplateMembers() {
  static const std::vector<skingen::TMember> Members = skingen::FolderMembers(TemplateFolder());
  return Members;
}

// The texts of Root's problems of severity 3.
std::vector<std::string> CriticalWarnings(const TScreen& Screen) {
  std::vector<std::string> Found;
  Screen.Info()->Validate(Screen.Root(), [&](const UnicodeString& Text, Integer Severity) {
    if (Severity == EKOSeverityCriticalWarning) Found.push_back(U8(Text));
  });
  return Found;
}

class MainRoadNew : public testing::Test {
 protected:
  void SetUp() override {
    Project.New();
    Skin = Project.Skin();
  }

  TEKOSkinProject Project{nullptr};
  TEKOSkin* Skin = nullptr;
};

// The screens the editor registers, in its order, and each of the template's shown on both devices
// through both back ends. Every screen of the template is complete: no critical warning.
TEST_F(MainRoadNew, EveryScreenOnBothDevicesMatchesItsGolden) {
  EXPECT_EQ(ScreenNames(), Screens);
  for (const UnicodeString& Name : Screens)
    for (const TDevice& Device : Devices()) {
      SCOPED_TRACE(GoldenName(Name, Device));
      const TScreen Screen(Skin, Name, Device);
      ASSERT_TRUE(Screen.HasView());
      EXPECT_EQ(CriticalWarnings(Screen), std::vector<std::string>{});
      EXPECT_TRUE(Screen.MatchesGoldens(GoldenName(Name, Device)));
    }
}

// The common playlist in the search mode shows its ".delete" rows; the main screen playing shows
// its player links switched.
TEST_F(MainRoadNew, SearchingAndPlayingMatchTheirGoldens) {
  for (const TDevice& Device : Devices()) {
    SCOPED_TRACE(Device.Name);
    const TScreen Search(Skin, u"common.playlist", Device, EKOPreviewModeSearch);
    ASSERT_TRUE(Search.HasView());
    EXPECT_TRUE(Search.MatchesGoldens(GoldenName(u"common.playlist", Device, "search")));

    TScreen Playing(Skin, u"main", Device);
    ASSERT_TRUE(Playing.HasView());
    Playing.Controller()->SetVariable(u"IsPlaying", Variant(true));
    TEKOMainWindowPartInfo::FillPlayerLinks(Playing.Controller());
    Playing.LayOut();
    EXPECT_TRUE(Playing.MatchesGoldens(GoldenName(u"main", Device, "playing")));
  }
}

// The Night theme's colours and atlas reach a screen made after the switch.
TEST_F(MainRoadNew, NightThemeMatchesItsGolden) {
  TEKOSkinTheme* Night = nullptr;
  ASSERT_TRUE(Skin->Themes()->TryFind(u"Night", Night));
  Skin->ActivateTheme(Night);
  const TScreen Screen(Skin, u"main", Devices()[0]);
  ASSERT_TRUE(Screen.HasView());
  EXPECT_TRUE(Screen.MatchesGoldens(GoldenName(u"main", Devices()[0], "night")));
}

// ---------------------------------------------------------------------------------------------
// Every accepted version

struct TRoadCase {
  int Version;
  skingen::TSkinLayout Layout;
  bool OptimizePNG;  // the real optipng and pngquant on the save
};

std::string CaseName(const testing::TestParamInfo<TRoadCase>& Info) {
  return "v" + std::to_string(Info.param.Version) +
         (Info.param.Layout == skingen::TSkinLayout::Themed ? "_themed" : "_root") +
         (Info.param.OptimizePNG ? "_tools" : "");
}

// Every version and layout with the tools off; the tools, which cost most of the time under the
// sanitizers, on the oldest skin, the one the 3200 step reshapes and the current one.
std::vector<TRoadCase> RoadCases() {
  std::vector<TRoadCase> Cases;
  for (const int Version : skingen::AcceptedSkinVersions())
    for (const auto Layout : {skingen::TSkinLayout::Themed, skingen::TSkinLayout::Root}) {
      Cases.push_back({Version, Layout, false});
      if (Version == 2500 || Version == 3200 || Version == 4300) Cases.push_back({Version, Layout, true});
    }
  return Cases;
}

// What one showing of a skin's screens gave: per screen and device, the paint and the saved form's
// hash.
struct TShown {
  std::map<std::string, golden::TGoldenImage> Paints;
  std::map<std::string, UnicodeString> Hashes;
  int Written = 0;  // views the save back wrote
};

class MainRoadVersions : public testing::TestWithParam<TRoadCase> {
 protected:
  static constexpr const char* KeptPaint = "main_phone";

  // Every screen whose view exists on each device: made, painted and saved back; a view that is
  // not there anywhere is no screen of this skin. The main screen's paint on the phone is also
  // kept as PNG in the folder (every one would double the suite's time under the sanitizers).
  TShown ShowEveryScreen(const std::string& Round) {
    TShown Shown;
    for (const UnicodeString& Name : ScreenNames())
      for (const TDevice& Device : Devices()) {
        const std::string Key = U8(Name) + "_" + Device.Name;
        std::unique_ptr<TScreen> Screen;
        try {
          Screen = std::make_unique<TScreen>(Project.Skin(), Name, Device);
        } catch (const EEKONotFoundException& Error) {
          // Only the screen's own view may be missing: one it loads must be there.
          EXPECT_EQ(Error.Message(), u"The views\\" + Name + u".xml was not found");
          continue;
        }
        EXPECT_TRUE(Screen->HasView()) << Key;
        if (!Screen->HasView()) continue;
        // Views that lack standard elements are warnings, never exceptions.
        CriticalWarnings(*Screen);
        Shown.Paints[Key] = Screen->Paint();
        if (Key == KeptPaint) {
          EXPECT_TRUE(golden::WritePng(Shown.Paints[Key], (Folder / (Round + ".png")).string()));
        }
        if (Screen->SaveBack()) ++Shown.Written;
        Shown.Hashes[Key] = Screen->SavedHash();
      }
    return Shown;
  }

  TTempFolder Folder{"oxmainroad"};
  TRecordingListener Listener;
  TEKOSkinProject Project{&Listener};
};

TEST_P(MainRoadVersions, OpenShowSaveAndReopenLoseNothing) {
  const TRoadCase Case = GetParam();
  const TOptimizePNGScope PNGTools(Case.OptimizePNG);
  if (Case.OptimizePNG && (OptiPNGTemplate().empty() || PNGQuantTemplate().empty()))
    GTEST_SKIP() << "optipng or pngquant is not installed";
  const skingen::TTemplateSkin Skin = skingen::TemplateSkin(TemplateMembers(), Case.Version, Case.Layout);
  Folder.Write("original.oxsm", Text(skingen::WriteZip(Skin.Members)));
  std::map<std::string, std::string> Original;
  for (const skingen::TMember& M : Skin.Members)
    Original[M.Name] = Text(M.Data);

  Listener.Project = &Project;
  Project.Open(Folder.Name("original.oxsm"));
  EXPECT_EQ(Project.Skin()->Details()->Version(), TEKOSkinProject::CurrentVersion);
  const TShown Before = ShowEveryScreen("before");
  // The main screen and the playlist are there in every version, upgraded where older.
  EXPECT_TRUE(Before.Paints.contains("main_phone"));
  EXPECT_TRUE(Before.Paints.contains("common.playlist_phone"));
  if (Case.Layout == skingen::TSkinLayout::Themed && !Case.OptimizePNG &&
      (Case.Version == 2500 || Case.Version == 3200)) {
    // The goldens of the upgraded views, on the tablet, which has none of the step views' phone
    // variants; painted through both back ends again for the check.
    for (const UnicodeString& Name : {UnicodeString(u"main"), UnicodeString(u"common.playlist")}) {
      const TScreen Screen(Project.Skin(), Name, Devices()[1]);
      EXPECT_TRUE(Screen.MatchesGoldens(GoldenName(Name, Devices()[1], "v" + std::to_string(Case.Version))));
    }
  }
  Project.SetModified(true);
  Project.SaveAs(Folder.Name("first.oxsm"));
  EXPECT_FALSE(Project.Modified());

  // The archive holds what the project held, member by member.
  const TContent Saved = LoadArchive(Folder / "first.oxsm");
  EXPECT_EQ(Saved, ContentOf(*Project.Skin()->Files()));
  const auto First = AsMap(Saved);
  auto Bytes = [&](const std::map<UnicodeString, std::string>& Members, const std::string& Name) {
    const auto Found = Members.find(MemberName(Name));
    return Found == Members.end() ? std::string("(missing)") : Found->second;
  };
  // Members no step and no save rewrites keep their bytes (a picture under optipng its pixels);
  // views no step changes their documents.
  for (const std::string& Name : Skin.Untouched) {
    SCOPED_TRACE(Name);
    if (Case.OptimizePNG && Name.ends_with(".png")) {
      EXPECT_EQ(PixelsOf(Bytes(First, Name)), PixelsOf(Original.at(Name)));
    } else {
      EXPECT_EQ(Bytes(First, Name), Original.at(Name));
    }
  }
  for (const auto& [From, To] : Skin.UnchangedViews) {
    SCOPED_TRACE(From);
    ASSERT_NE(Bytes(First, To), "(missing)");
    EXPECT_TRUE(SameDocument(Bytes(First, To), Original.at(From)));
  }
  // Theme images keep their pixels; a preview under pngquant its size and most of its look.
  for (const auto& [From, To] : Skin.ThemeImages) {
    SCOPED_TRACE(To);
    const skingen::TPixels Pixels = PixelsOf(Bytes(First, To));
    if (Case.OptimizePNG && To.ends_with("preview.png")) {
      EXPECT_GE(Psnr(PixelsOf(Original.at(From)), Pixels), 30.0);
    } else {
      EXPECT_EQ(Pixels, PixelsOf(Original.at(From)));
    }
  }

  // Reopened, every screen paints as before, and a second round trip changes nothing: no view is
  // written back, every saved form keeps its hash, and the archive keeps every member but for a
  // preview that pngquant quantised again.
  Listener.Take();
  Project.Open(Folder.Name("first.oxsm"));
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Loaded titled"}));
  EXPECT_EQ(ContentOf(*Project.Skin()->Files()), Saved);
  const TShown After = ShowEveryScreen("after");
  EXPECT_EQ(After.Written, 0);
  EXPECT_EQ(After.Hashes, Before.Hashes);
  ASSERT_EQ(After.Paints.size(), Before.Paints.size());
  golden::TGoldenImage Kept;
  ASSERT_TRUE(golden::ReadPng((Folder / "before.png").string(), Kept));
  EXPECT_TRUE(Kept.Pixels == After.Paints.at(KeptPaint).Pixels);
  for (const auto& [Key, Paint] : Before.Paints) {
    SCOPED_TRACE(Key);
    const golden::TGoldenImage Again = After.Paints.at(Key);
    EXPECT_TRUE(Again.Width == Paint.Width && Again.Height == Paint.Height && Again.Pixels == Paint.Pixels);
  }
  Project.SaveAs(Folder.Name("second.oxsm"));
  auto Second = AsMap(LoadArchive(Folder / "second.oxsm"));
  auto Expected = First;
  if (Case.OptimizePNG)
    for (const auto& [From, To] : Skin.ThemeImages)
      if (To.ends_with("preview.png") && Expected.contains(MemberName(To))) {
        EXPECT_GE(Psnr(PixelsOf(Expected[MemberName(To)]), PixelsOf(Second[MemberName(To)])), 30.0);
        Expected.erase(MemberName(To));
        Second.erase(MemberName(To));
      }
  EXPECT_EQ(Second, Expected);
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, MainRoadVersions, testing::ValuesIn(RoadCases()), CaseName);

// ---------------------------------------------------------------------------------------------
// Bad views

class MainRoadBadViews : public MainRoadNew {};

// A view that lacks every standard element opens and names them as critical warnings; one that
// cannot be read raises the reader's error, one that is nowhere the filer's, and neither makes a
// screen. Showing screens changes nothing of the skin.
TEST_F(MainRoadBadViews, WarnOrRaiseAndLeaveTheSkinAlone) {
  const TDevice& Phone = Devices()[0];
  auto Put = [&](const UnicodeString& Name, const std::string& Text) {
    skinfiles_test::Put(*Skin->Files(), TEKOViewTarget::GetFileName(Name, TEKOViewTarget::Default()), Text);
  };
  Put(u"fileinfo",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<com.orvo.skinengine.controls.SkinnedContainer/>\n");
  Put(u"dspmanager",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<com.orvo.skinengine.controls.SkinnedContainer");
  for (const TDevice& Device : Devices()) {
    Skin->Files()->Remove(TEKOViewTarget::GetFileName(u"navigator", Device.Target));
    Skin->Files()->Remove(
        TEKOViewTarget::GetFileName(u"navigator", TEKOViewTarget::Create(Device.Target.DeviceType, 0)));
  }
  Skin->Files()->Remove(TEKOViewTarget::GetFileName(u"navigator", TEKOViewTarget::Default()));
  const UnicodeString Hash = Skin->GetHash();

  {
    TScreen Empty(Skin, u"fileinfo", Phone);
    ASSERT_TRUE(Empty.HasView());
    EXPECT_FALSE(CriticalWarnings(Empty).empty());
    Empty.Paint();
    // Saving back an unchanged view writes nothing.
    EXPECT_FALSE(Empty.SaveBack());
  }
  EXPECT_THROW(TScreen(Skin, u"dspmanager", Phone), Exception);
  EXPECT_EQ(MessageOf<EEKONotFoundException>([&] { TScreen(Skin, u"navigator", Phone); }),
            u"The views\\navigator.xml was not found");
  // A name no screen has is no screen.
  EXPECT_FALSE(TScreen(Skin, u"settings", Phone).HasView());
  EXPECT_EQ(Skin->GetHash(), Hash);
}

}  // namespace
