// The road without painting, for a skin of every accepted version in both layouts: open (with the
// upgrade), save, open the saved file again and save it once more. Nothing may be lost on the way:
// the saved archive holds exactly what the project held, members no step rewrites keep their
// bytes, theme images their pixels, XML members no step changes their documents, and a second
// save of the reopened skin gives the same bytes.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "SkinFilesTestSupport.h"
#include "SkinProjectTestSupport.h"
#include "TestSupport.h"
#include "support/skingen/SkinGenPng.h"
#include "support/skingen/SkinGenVersions.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using namespace skinproject_test;
using skinfiles_test::ContentOf;
using skinfiles_test::TContent;

struct TRoadCase {
  int Version;
  skingen::TSkinLayout Layout;
  bool OptimizePNG;  // the PNG tools on: pngquant on previews, optipng on every picture
};

std::string CaseName(const testing::TestParamInfo<TRoadCase>& Info) {
  return "v" + std::to_string(Info.param.Version) +
         (Info.param.Layout == skingen::TSkinLayout::Themed ? "_themed" : "_root") +
         (Info.param.OptimizePNG ? "_tools" : "");
}

std::vector<TRoadCase> RoadCases() {
  std::vector<TRoadCase> Cases;
  for (const int Version : skingen::AcceptedSkinVersions())
    for (const auto Layout : {skingen::TSkinLayout::Themed, skingen::TSkinLayout::Root})
      for (const bool Tools : {false, true})
        Cases.push_back({Version, Layout, Tools});
  return Cases;
}

class SkinProjectRoad : public testing::TestWithParam<TRoadCase> {
 protected:
  TTempFolder Folder{"oxroad"};
  TRecordingListener Listener;
};

TEST_P(SkinProjectRoad, OpenSaveAndReopenLoseNothing) {
  const bool Tools = GetParam().OptimizePNG;
  const TOptimizePNGScope PNGTools(Tools);
  if (Tools && (OptiPNGTemplate().empty() || PNGQuantTemplate().empty()))
    GTEST_SKIP() << "optipng or pngquant is not installed";
  const skingen::TVersionedSkin Skin = skingen::VersionedSkin(GetParam().Version, GetParam().Layout);
  const auto Original = skingen::SkinMembers(Skin.Spec);
  Folder.Write("original.oxsm", Text(skingen::WriteZip(Original)));
  auto Project = MakeOwned<TEKOSkinProject>(&Listener);
  Listener.Project = Project.get();

  Project->Open(Folder.Name("original.oxsm"));
  const bool Upgraded = Skin.Version != TEKOSkinProject::CurrentVersion;
  EXPECT_EQ(
      Listener.Take(),
      (Upgraded ? std::vector<std::string>{"Closed", "Upgraded " + std::to_string(Skin.Version) + " 4300",
                                           "Loaded titled"}
                : std::vector<std::string>{"Closed", "Loaded titled"}));
  Project->SetModified(true);
  Project->SaveAs(Folder.Name("first.oxsm"));
  EXPECT_FALSE(Project->Modified());
  Listener.Take();

  // The archive holds exactly what the project held after the save: names, order and bytes.
  const TContent Saved = LoadArchive(Folder / "first.oxsm");
  EXPECT_EQ(Saved, ContentOf(*Project->Skin()->Files()));
  const auto Members = AsMap(Saved);
  auto Bytes = [&](const std::string& ArchiveName) -> std::string {
    const auto Found = Members.find(MemberName(ArchiveName));
    return Found == Members.end() ? "(missing)" : Found->second;
  };
  std::map<std::string, std::string> Before;
  for (const skingen::TMember& M : Original)
    Before[M.Name] = Text(M.Data);

  // Members no step and no save rewrites keep their bytes; so does the picture no theme names
  // when the PNG tools are off, and its pixels when optipng may shrink it.
  EXPECT_EQ(Bytes(skingen::PlainTextMember), Before.at(skingen::PlainTextMember));
  if (Tools) {
    EXPECT_EQ(PixelsOf(Bytes(skingen::UnknownPngMember)), PixelsOf(Before.at(skingen::UnknownPngMember)));
  } else {
    EXPECT_EQ(Bytes(skingen::UnknownPngMember), Before.at(skingen::UnknownPngMember));
  }
  // The theme's images keep their pixels (a preview that pngquant quantised keeps its size and
  // comes close); the older layout's root images now live in the default theme's folder.
  const skingen::TThemeSpec& Theme = Skin.Spec.Themes[0];
  const std::string ThemeFolder = "themes/default/";
  const std::pair<const std::optional<skingen::TImageSpec>*, const char*> Images[] = {
      {&Theme.SkinImage, "skin.png"}, {&Theme.LogoImage, "logo.png"}, {&Theme.PreviewImage, "preview.png"}};
  for (const auto& [Image, Name] : Images) {
    if (!*Image) continue;
    const skingen::TPixels Pixels = PixelsOf(Bytes(ThemeFolder + Name));
    if (Tools && std::string(Name) == "preview.png") {
      EXPECT_GE(Psnr((*Image)->Pixels, Pixels), 30.0) << Name;
    } else {
      EXPECT_EQ(Pixels, (*Image)->Pixels) << Name;
    }
    if (GetParam().Layout == skingen::TSkinLayout::Root) {
      EXPECT_EQ(Bytes(Name), "(missing)") << Name;
    }
  }
  // XML members no step changes are the same documents, wherever the normalisation put them.
  for (const auto& [From, To] : Skin.UnchangedViews) {
    SCOPED_TRACE(From);
    ASSERT_NE(Bytes(To), "(missing)") << To;
    EXPECT_TRUE(SameDocument(Bytes(To), Before.at(From)));
  }
  // The colour the 2850 step appends to the colours of every "skin.xml" (the older layout's root
  // file, a theme's colour file) reaches the saved theme, though the palette was read before.
  const bool Tinted = Skin.Version < 2900;
  EXPECT_EQ(
      Bytes(ThemeFolder + "skin.xml").find("playlist_playable_track_tint_for_controls") != std::string::npos,
      Tinted);
  // What the normalisation folded and the upgrade removed is gone; what they made is there.
  for (const auto* List : {&Skin.Removed, &Skin.RemovedByUpgrade})
    for (const std::string& Gone : *List)
      EXPECT_EQ(Bytes(Gone), "(missing)") << Gone;
  for (const auto* List : {&Skin.Added, &Skin.AddedByUpgrade})
    for (const std::string& New : *List)
      EXPECT_NE(Bytes(New), "(missing)") << New;

  // The saved skin is current: it opens without an upgrade, and saving it again changes no byte
  // of any member (the theme's members are stored again, so they may come in another order), but
  // for a preview that pngquant quantised again.
  Project->Open(Folder.Name("first.oxsm"));
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Loaded titled"}));
  EXPECT_EQ(Project->Skin()->Details()->Version(), 4300);
  Project->SaveAs(Folder.Name("second.oxsm"));
  auto Again = AsMap(LoadArchive(Folder / "second.oxsm"));
  auto First = Members;
  if (Tools) {
    const UnicodeString Preview = MemberName(ThemeFolder + "preview.png");
    if (First.contains(Preview)) {
      EXPECT_GE(Psnr(PixelsOf(First[Preview]), PixelsOf(Again[Preview])), 30.0);
      First.erase(Preview);
      Again.erase(Preview);
    }
  }
  EXPECT_EQ(Again, First);
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, SkinProjectRoad, testing::ValuesIn(RoadCases()), CaseName);

}  // namespace
