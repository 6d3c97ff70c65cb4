// The new-project template the program ships (Data/Template.oxsm beside it): its two themes, its
// view files, and the screens made of them: each one created as the design surface creates it,
// complete (no element the player needs is missing), and the control classes of the view files
// all in use somewhere, so that a new project shows the designer every kind of control.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.RangeView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Utf8;

constexpr const char16_t* SViewsFolder = u"views\\";

// The screens of the catalogue, by view name.
const std::vector<UnicodeString>& ScreenNames() {
  static const std::vector<UnicodeString> Names = {u"main",      u"main.playlist",   u"main.musiclibrary",
                                                   u"navigator", u"common.playlist", u"filedialog.files",
                                                   u"fileinfo",  u"dspmanager"};
  return Names;
}

// Walks the subtree, Root first.
template <class F>
void ForEachControl(TEKOBaseControl* Root, const F& Visit) {
  Visit(Root);
  for (Integer I = 0; I < Root->ControlCount(); ++I)
    ForEachControl(Root->Controls(I), Visit);
}

class SkinTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    Project = MakeOwned<TEKOSkinProject>(nullptr);
    Project->New();
    Skin = Project->Skin();
  }
  void TearDown() override { Project.reset(); }

  // The view names of the template's members under views\ (default target), sorted.
  std::vector<UnicodeString> ViewNames() const {
    std::vector<UnicodeString> Result;
    const UnicodeString Folder = SViewsFolder;
    for (const UnicodeString& Name : Skin->Files()->Names()) {
      if (Name.size() <= Folder.size() + 4 || Name.compare(0, Folder.size(), Folder) != 0) continue;
      const UnicodeString Rest = Name.substr(Folder.size());
      if (Rest.find(u'\\') != UnicodeString::npos) continue;
      EXPECT_EQ(Rest.substr(Rest.size() - 4), u".xml") << Utf8(Name);
      Result.push_back(Rest.substr(0, Rest.size() - 4));
    }
    return Result;
  }

  // The screen as the design surface makes it: found in the catalogue, created with its demo data.
  TOwned<TEKOBaseControl> CreateScreen(const UnicodeString& Name, TEKOActivityController& Controller,
                                       TEKOWindowInfoClass& Info) {
    Info = nullptr;
    EXPECT_TRUE(TEKOWindowInfoRepository::Find(Name, Info)) << Utf8(Name);
    if (!Info) return nullptr;
    TEKOSkinFiler Filer(Skin, TEKOViewTarget::Default());
    TEKOViewTarget Target = TEKOViewTarget::Default();
    TOwned<TEKOBaseControl> Root = Info->CreateView(&Filer, &Controller, Target);
    EXPECT_EQ(Target, TEKOViewTarget::Default()) << Utf8(Name);
    return Root;
  }

  TOwned<TEKOSkinProject> Project;
  TEKOSkin* Skin = nullptr;
};

// Two themes: the default and "Night" for the night, each with its own colours, atlas and logo,
// the atlases of one layout (the views cut both by the same rectangles).
TEST_F(SkinTemplate, HoldsTheDefaultAndTheNightTheme) {
  ASSERT_EQ(Skin->Themes()->Count(), 2);
  TEKOSkinTheme* Default = Skin->Themes()->Default();
  EXPECT_EQ(Default->Name(), u"Default");
  TEKOSkinTheme* Night = nullptr;
  ASSERT_TRUE(Skin->Themes()->TryFindByPurpose(TEKOSkinTheme::PurposeNight, Night));
  EXPECT_EQ(Night->Name(), u"Night");
  EXPECT_FALSE(Night->IsDefault());
  for (const UnicodeString& Member : {Night->Skin(), Night->Logo(), Night->Xml()}) {
    EXPECT_TRUE(Skin->Files()->Contains(Member)) << Utf8(Member);
    EXPECT_NE(Member.find(u"night"), UnicodeString::npos) << Utf8(Member);
  }
  const TSize AtlasSize(Skin->Texture()->Width(), Skin->Texture()->Height());
  // The colours the views name, each a colour in both themes, and all of them different at night.
  const char16_t* Names[] = {u"accent",         u"accent_foreground", u"foreground",
                             u"background",     u"surface",           u"surface_raised",
                             u"text_secondary", u"divider",           u"bottomBar"};
  std::map<std::u16string, TAlphaColor> DayColors;
  for (const char16_t* Name : Names) {
    DayColors[Name] = Skin->Colors()->GetColor(Name, 0);
    EXPECT_NE(DayColors[Name], 0u) << Utf8(Name);
  }
  Skin->ActivateTheme(Night);
  EXPECT_EQ(Skin->ActiveTheme(), Night);
  EXPECT_EQ(TSize(Skin->Texture()->Width(), Skin->Texture()->Height()), AtlasSize);
  EXPECT_FALSE(Skin->Logo()->Empty());
  for (const char16_t* Name : Names) {
    const TAlphaColor NightColor = Skin->Colors()->GetColor(Name, 0);
    EXPECT_NE(NightColor, 0u) << Utf8(Name);
    EXPECT_NE(NightColor, DayColors[Name]) << Utf8(Name);
  }
}

// The attributes of view elements that cut a texture out of the theme's atlas.
Boolean IsTextureAttribute(const std::string& Name) {
  static const std::set<std::string> Lists = {"skin", "glyph", "tab_skin"};
  static const std::set<std::string> Single = {"skin_progress", "skin_thumb", "mask",
                                               "cover",         "cover2",     "overlay"};
  const size_t Stem = Name.find_last_not_of("0123456789") + 1;
  return Single.count(Name) > 0 || Lists.count(Name.substr(0, Stem)) > 0;
}

// Every view file loads, and every element names a control class of the registry: together they
// use every class a view file can name, so the designer meets each one in a new project. Every
// texture they cut lies inside the atlas, which both themes share the size of.
TEST_F(SkinTemplate, EveryViewLoadsAndTheViewsUseEveryControlClass) {
  const std::vector<UnicodeString> Views = ViewNames();
  std::vector<UnicodeString> Needed = ScreenNames();
  for (const char16_t* Name : {u"common.playlist.group",
                               u"common.playlist.group.delete",
                               u"common.playlist.group.sort",
                               u"common.playlist.item",
                               u"common.playlist.item.delete",
                               u"common.playlist.item.sort",
                               u"common.playlist.card",
                               u"common.playlist.card.delete",
                               u"common.playlist.card.sort",
                               u"common.playlist.summary",
                               u"common.playlist.thumbnail",
                               u"common.playlist.thumbnail.delete",
                               u"navigator.command",
                               u"navigator.separator",
                               u"navigator.tab",
                               u"navigator.tab.new",
                               u"filedialog.files.banner",
                               u"filedialog.files.item",
                               u"filedialog.files.item.checked",
                               u"fileinfo.tag",
                               u"fileinfo.tag.edit",
                               u"fileinfo.basic",
                               u"fileinfo.lyrics",
                               u"dspmanager.basic",
                               u"dspmanager.equalizer"})
    Needed.push_back(Name);
  for (const UnicodeString& Name : Needed)
    EXPECT_TRUE(std::find(Views.begin(), Views.end(), Name) != Views.end()) << Utf8(Name);

  std::set<std::string> Used;
  const TRect Atlas(0, 0, Skin->Texture()->Width(), Skin->Texture()->Height());
  Integer Textures = 0;
  TEKOSkinFiler Filer(Skin, TEKOViewTarget::Default());
  for (const UnicodeString& Name : Views) {
    SCOPED_TRACE(Utf8(Name));
    TEKOViewTarget Target = Filer.Target();
    // The main view's root is no element of the registry; the main screen reads it itself.
    if (Name != u"main") {
      TOwned<TEKOBaseControl> Root;
      EXPECT_NO_THROW(Root.reset(TEKOBaseControl::LoadView(&Filer, Name, nullptr, nullptr, Target)));
      if (Root) {
        EXPECT_GT(Root->ControlCount(), 0);
      }
    }
    TOwned<TOXCXMLDocument> Document = Filer.Load(Name, Target);
    std::vector<TOXCXMLNode*> Pending = {Document->GetSubNode(0)};
    while (!Pending.empty()) {
      TOXCXMLNode* Node = Pending.back();
      Pending.pop_back();
      if (Node->NodeName() != u"mainView" && Node->NodeName() != u"view")
        Used.insert(Utf8(TEKOBaseControl::FindControlClass(Node->NodeName())->ClassName()));
      for (Integer I = 0; I < Node->Attributes()->Count(); ++I) {
        const auto* Attribute = Node->Attributes()->GetItem(I);
        if (!IsTextureAttribute(Utf8(Attribute->Name))) continue;
        ++Textures;
        Integer Sides[4] = {0, 0, 0, 0};
        EKOParseIntegers(Attribute->Value, Sides);
        const TRect Place(Sides[0], Sides[1], Sides[2], Sides[3]);
        EXPECT_TRUE(Place.Left >= Atlas.Left && Place.Top >= Atlas.Top && Place.Right <= Atlas.Right &&
                    Place.Bottom <= Atlas.Bottom && Place.Width() > 0 && Place.Height() > 0)
            << Utf8(Node->NodeName()) << " " << Utf8(Attribute->Name) << "=" << Utf8(Attribute->Value);
      }
      for (Integer I = 0; I < Node->Count(); ++I)
        Pending.push_back(Node->GetSubNode(I));
    }
  }
  EXPECT_GT(Textures, 0);
  // The control classes start-up registers under element names.
  for (TClass Class :
       {TEKOSkinnedContainer::StaticClass(), TEKOSkinnedFloatContainer::StaticClass(),
        TEKOSkinnedPaginatedContainer::StaticClass(), TEKOSkinnedEdit::StaticClass(),
        TEKOSkinnedLabel::StaticClass(), TEKOSkinnedButton::StaticClass(), TEKOSkinnedProgress::StaticClass(),
        TEKOSkinnedSlider::StaticClass(), TEKOSkinnedWaveformSlider::StaticClass(),
        TEKOSkinnedWaveformRangeView::StaticClass(), TEKOSkinnedImageDisplay::StaticClass(),
        TEKOSkinnedTabs::StaticClass(), TEKOSkinnedEqualizerDisplay::StaticClass(),
        TEKOSkinnedNavigatorListView::StaticClass(), TEKOSkinnedListView::StaticClass(),
        TEKOSkinnedPlaylistItem::StaticClass(), TEKOSkinnedScrollView::StaticClass(),
        TEKOSkinnedHorizontalScrollView::StaticClass(), TEKOSkinnedPager::StaticClass()})
    EXPECT_EQ(Used.count(Utf8(Class->ClassName())), 1u) << Utf8(Class->ClassName());
}

// Each screen is created as the design surface creates it, in both themes; its checks find no
// missing element, no standard element is missing from it or from any of its list rows, and the
// rows its preview loads are there.
TEST_F(SkinTemplate, EveryScreenIsCompleteInBothThemes) {
  for (Integer ThemeIndex = 0; ThemeIndex < Skin->Themes()->Count(); ++ThemeIndex) {
    Skin->ActivateTheme(Skin->Themes()->Items(ThemeIndex));
    for (const UnicodeString& Name : ScreenNames()) {
      SCOPED_TRACE(Utf8(Name) + " in " + Utf8(Skin->ActiveTheme()->Name()));
      TEKOActivityController Controller;
      TEKOWindowInfoClass Info = nullptr;
      TOwned<TEKOBaseControl> Root;
      EXPECT_NO_THROW(Root = CreateScreen(Name, Controller, Info));
      if (!Root) continue;
      EXPECT_EQ(Root->ID(), Name);
      std::vector<std::string> Critical;
      Info->Validate(Root.get(), [&](const UnicodeString& Text, Integer Severity) {
        if (Severity == 3) Critical.push_back(Utf8(Text));
      });
      EXPECT_EQ(Critical, std::vector<std::string>{});
      TOwned<TEKOElementMap> Missing = Info->GetStandardElements(Root.get(), true);
      EXPECT_EQ(Missing->Count(), 0) << Utf8(Missing->ToStrings()->GetText());
      Integer Rows = 0;
      ForEachControl(Root.get(), [&](TEKOBaseControl* Control) {
        if (!dynamic_cast<TEKOSkinnedListViewItem*>(Control)) return;
        ++Rows;
        TOwned<TEKOElementMap> InRow = Info->GetStandardElements(Control, true);
        EXPECT_EQ(InRow->Count(), 0) << Utf8(Control->ID()) << ": " << Utf8(InRow->ToStrings()->GetText());
      });
      const Boolean HasRows = Name != u"main" && Name != u"dspmanager";
      EXPECT_EQ(Rows > 0, HasRows) << Rows;
      // Laid out over both devices, nothing raises.
      for (const TRect& Screen : {TRect(0, 0, 1080, 1920), TRect(0, 0, 2560, 1600)}) {
        Root->SetBounds(Screen);
        EXPECT_NO_THROW(Root->Realign());
      }
    }
  }
}

}  // namespace
