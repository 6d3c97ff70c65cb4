// The project: new projects from the template, opening with the version check and the upgrade,
// saving, closing, the listener's notifications, and what every failure leaves behind: the file
// on disk as it was, and never a partly read skin that a save question could write over it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.UndoRedo.h"
#include "SkinProjectTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGenVersions.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using namespace skinproject_test;
namespace fs = std::filesystem;

class TNoOpCommand : public TOXCHistoryCommand {
 public:
  void Execute(TOXCHistoryDirection) override {}
};

class SkinProject : public testing::Test {
 protected:
  void SetUp() override {
    Project = MakeOwned<TEKOSkinProject>(&Listener);
    Listener.Project = Project.get();
  }
  void TearDown() override {
    Project.reset();
    Listener.Project = nullptr;
  }

  // Writes the skin as Name in the test's folder and gives its path.
  UnicodeString Write(const std::string& Name, const skingen::TSkinSpec& Spec) {
    Folder.Write(Name, ArchiveOf(Spec));
    return Folder.Name(Name);
  }
  // One command in the history, so that a clearing shows.
  void Record() { Project->History()->AddCommand(CreateObject<TNoOpCommand>()); }

  TTempFolder Folder{"oxproject"};
  TRecordingListener Listener;
  TOwned<TEKOSkinProject> Project;
};

// The stretch of the main window's road this project must make safe: a failed open is followed by
// a new project, whose save question ("Yes") saves a modified project first.
void OpenProject(TEKOSkinProject& Project, const UnicodeString& FileName) {
  try {
    Project.Open(FileName);
  } catch (...) {
    if (Project.Modified()) Project.Save();
    Project.New();
    throw;
  }
}

TEST_F(SkinProject, StartsClosedWithAnUnboundedHistoryAndClosesWhenFreed) {
  EXPECT_FALSE(Project->Loaded());
  EXPECT_FALSE(Project->Modified());
  EXPECT_EQ(Project->Skin(), nullptr);
  EXPECT_EQ(Project->FileName(), u"");
  EXPECT_EQ(Project->Listener(), &Listener);
  EXPECT_EQ(Project->History()->Capacity(), 2147483647);
  const std::vector<Word> Versions(TEKOSkinProject::AcceptedVersions().begin(),
                                   TEKOSkinProject::AcceptedVersions().end());
  EXPECT_EQ(Versions, (std::vector<Word>{2500, 2600, 2700, 2800, 2850, 2900, 3000, 3200, 4000, 4200, 4300}));
  // Closing what was never open still tells the listener, and so does freeing the project.
  Project->Close();
  Project.reset();
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Closed"}));
  // A project without a listener works the same, silently.
  TEKOSkinProject Quiet(nullptr);
  Quiet.SetModified(true);
  Quiet.Close();
  EXPECT_TRUE(Quiet.Modified());
}

TEST_F(SkinProject, OpeningACurrentSkinEnsuresTheStandardColoursAndGlyphsWithoutAnUpgrade) {
  skingen::TSkinSpec Spec = skingen::Minimal4300Skin();
  Spec.Themes[0].Colors->resize(2);  // accent and accent_foreground only
  const UnicodeString File = Write("current.oxsm", Spec);
  Project->SetModified(true);
  Record();
  Listener.Take();

  Project->Open(File);
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Loaded titled", "Modified 0"}));
  EXPECT_TRUE(Project->Loaded());
  EXPECT_FALSE(Project->Modified());
  EXPECT_EQ(Project->FileName(), File);
  EXPECT_EQ(Project->History()->UndoCount(), 0);
  TEKOSkin* Skin = Project->Skin();
  ASSERT_NE(Skin, nullptr);
  EXPECT_EQ(ActiveColorPalette(), static_cast<IEKOColorPalette*>(Skin));
  EXPECT_EQ(Skin->Details()->Version(), 4300);
  for (const char16_t* Name :
       {u"accent", u"accent_foreground", u"foreground", u"background", u"statusBar", u"bottomBar"})
    EXPECT_TRUE(Skin->Colors()->ContainsKey(Name)) << U8(Name);
  EXPECT_EQ(Skin->Glyphs()->Count(), 63);
  EXPECT_EQ(Skin->Colors()->GetColor(u"accent", 0), 0xFF2886DCu);
}

// Every accepted version opens, an older one is brought to 4300 and the listener hears of it once,
// before Loaded; 4200 has no step and is upgraded by the stamp alone, its view folders still
// normalised.
TEST_F(SkinProject, EveryAcceptedVersionOpensAtTheCurrentVersion) {
  for (const int Version : skingen::AcceptedSkinVersions()) {
    SCOPED_TRACE(Version);
    const UnicodeString File =
        Write("v.oxsm", skingen::VersionedSkin(Version, skingen::TSkinLayout::Themed, true).Spec);
    Project->Open(File);
    std::vector<std::string> Expected = {"Closed", "Loaded titled"};
    if (Version != 4300)
      Expected.insert(Expected.begin() + 1, "Upgraded " + std::to_string(Version) + " 4300");
    EXPECT_EQ(Listener.Take(), Expected);
    EXPECT_EQ(Project->Skin()->Details()->Version(), 4300);
    TEKOSkinFiles* Files = Project->Skin()->Files();
    // The normalisation runs with the upgrade; a current skin's folders wait for its first save.
    EXPECT_EQ(Files->Contains(u"views\\phone\\about.xml"), Version != 4300);
    EXPECT_EQ(Files->Contains(u"views\\phone\\portrait\\about.xml"), Version == 4300);
    EXPECT_FALSE(Project->Modified());
  }
}

// An unsupported version, and a member the upgrade cannot parse, reset the project to the
// template, untitled, and raise; the file is not touched.
TEST_F(SkinProject, AFailureAfterTheReadResetsToTheTemplateAndRaises) {
  for (const auto& Version : skingen::RejectedSkinVersions()) {
    SCOPED_TRACE(Version.value_or("none"));
    const UnicodeString File = Write("refused.oxsm", skingen::RejectedSkin(Version, true));
    const std::string Before = Folder.Read("refused.oxsm");
    Project->SetModified(true);
    Listener.Take();
    ExpectRaises<ENotSupportedException>([&] { Project->Open(File); }, u"Skin has unsupported version");
    EXPECT_TRUE(Project->Loaded());
    EXPECT_EQ(Project->FileName(), u"");
    EXPECT_FALSE(Project->Modified());
    EXPECT_EQ(Project->Skin()->Details()->Name(), u"New Skin");
    EXPECT_EQ(Folder.Read("refused.oxsm"), Before);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Closed", "Loaded titled", "Modified 0",
                                                         "Loaded untitled"}));
  }
  skingen::TVersionedSkin Old = skingen::VersionedSkin(4000, skingen::TSkinLayout::Root, true);
  Old.Spec.Extra.push_back(skingen::Member("views/broken.xml", "<a><b></a>"));
  const UnicodeString File = Write("broken.oxsm", Old.Spec);
  const std::string Before = Folder.Read("broken.oxsm");
  const std::string Raised = RaisedBy([&] { Project->Open(File); });
  EXPECT_NE(Raised, "");
  EXPECT_EQ(Raised.find("EOXCXML"), 0u) << Raised;
  EXPECT_TRUE(Project->Loaded());
  EXPECT_EQ(Project->FileName(), u"");
  EXPECT_EQ(Project->Skin()->Details()->Name(), u"New Skin");
  EXPECT_EQ(Folder.Read("broken.oxsm"), Before);
}

// A file that cannot be read leaves the project closed with the partly read skin, unmodified (the
// listener hears it), and nothing saves that skin: the main window's road that follows keeps the
// file byte for byte.
TEST_F(SkinProject, AFileThatDoesNotReadIsNeverWrittenOver) {
  const UnicodeString Good = Write("good.oxsm", skingen::DefaultSkin());
  skingen::TSkinSpec Damaged = skingen::DefaultSkin();
  Damaged.Themes[0].SkinImage.reset();  // the default theme's atlas is missing
  struct TCase {
    const char* Label;
    std::string Bytes;
    const char* Raises;
  };
  const std::vector<TCase> Cases = {
      {"not an archive", "This is no archive, only text.", "EZipError"},
      {"damaged skin.xml", ArchiveOf([] {
         skingen::TSkinSpec S = skingen::DefaultSkin();
         S.Density = "not a number";
         return S;
       }()),
       "EConvertError"},
      {"missing atlas", ArchiveOf(Damaged), "EEKONotFoundException"},
      {"missing file", "", "EFOpenError"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Project->Open(Good);
    Project->SetModified(true);
    Listener.Take();
    const fs::path Path = Folder / "failing.oxsm";
    fs::remove(Path);
    if (!C.Bytes.empty()) Folder.Write("failing.oxsm", C.Bytes);
    const UnicodeString File = Folder.Name("failing.oxsm");

    const std::string Raised = RaisedBy([&] { Project->Open(File); });
    EXPECT_EQ(Raised.substr(0, Raised.find(':')), C.Raises) << Raised;
    EXPECT_FALSE(Project->Loaded());
    EXPECT_FALSE(Project->Modified());
    EXPECT_EQ(Project->FileName(), File);
    EXPECT_EQ(ActiveColorPalette(), nullptr);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed", "Modified 0"}));
    // Saving it is refused before any file is touched, under its own name or another.
    ExpectRaises<EInvalidOperation>([&] { Project->Save(); }, u"No skin is loaded");
    ExpectRaises<EInvalidOperation>([&] { Project->SaveAs(Folder.Name("other.oxsm")); },
                                    u"No skin is loaded");
    EXPECT_FALSE(fs::exists(Folder / "other.oxsm"));
    EXPECT_EQ(Project->FileName(), File);
    // Even when the user made it modified again, the main window's road keeps the file intact.
    Project->SetModified(true);
    EXPECT_ANY_THROW(OpenProject(*Project, File));
    EXPECT_EQ(FileBytes(Path), C.Bytes.empty() ? "(missing)" : C.Bytes);
    EXPECT_TRUE(Project->Loaded());
    EXPECT_EQ(Project->FileName(), u"");
  }
  // After a Close the skin is gone and saving is refused too.
  Project->Open(Good);
  Project->Close();
  ExpectRaises<EInvalidOperation>([&] { Project->Save(); }, u"No skin is loaded");
}

TEST_F(SkinProject, SaveWritesTheArchiveAndClearsModifiedOnly) {
  const UnicodeString File = Write("source.oxsm", skingen::DefaultSkin());
  Project->Open(File);
  Project->SetModified(true);
  Record();
  Listener.Take();
  // An empty name does nothing at all.
  Project->SaveAs(u"");
  EXPECT_TRUE(Project->Modified());
  EXPECT_EQ(Project->FileName(), File);

  const UnicodeString Copy = Folder.Name("copy.oxsm");
  Project->SaveAs(Copy);
  EXPECT_EQ(Project->FileName(), Copy);
  EXPECT_FALSE(Project->Modified());
  EXPECT_EQ(Project->History()->UndoCount(), 1) << "saving leaves the history alone";
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Modified 0"}));
  TEKOSkin Back;
  Back.LoadFromFile(Copy);
  EXPECT_EQ(Back.Details()->Name(), u"Generated");
  // Save writes the project's own file.
  Project->Skin()->Details()->SetName(u"Renamed");
  Project->SetModified(true);
  Project->Save();
  EXPECT_FALSE(Project->Modified());
  Back.LoadFromFile(Copy);
  EXPECT_EQ(Back.Details()->Name(), u"Renamed");
  // An untitled project's Save does nothing (the main window turns it into Save As).
  Project->New();
  Project->SetModified(true);
  Project->Save();
  EXPECT_TRUE(Project->Modified());
}

// A save that fails raises, keeps the new name, and leaves the archive on disk byte for byte and
// the project modified.
TEST_F(SkinProject, AFailingSaveLeavesTheFileAndModifiedAsTheyWere) {
  struct TCase {
    const char* Label;
    std::function<void(TEKOSkinProject&, const fs::path& Target)> Prepare;
    const char* Raises;
  };
  const std::vector<TCase> Cases = {
      {"a read-only file", [](TEKOSkinProject&, const fs::path& Target) { ::chmod(Target.c_str(), 0444); },
       "EFCreateError"},
      {"a folder in the file's place",
       [](TEKOSkinProject&, const fs::path& Target) {
         fs::remove(Target);
         fs::create_directory(Target);
       },
       "EFCreateError"},
      {"a member name the archive refuses",
       [](TEKOSkinProject& P, const fs::path&) {
         skinfiles_test::Put(*P.Skin()->Files(), u"..\\escape.txt", "x");
       },
       "EZipError"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Project->Open(Write("source.oxsm", skingen::DefaultSkin()));
    const fs::path Target = Folder / "target.oxsm";
    if (fs::is_directory(Target)) fs::remove(Target);
    Folder.Write("target.oxsm", "the old archive");
    C.Prepare(*Project, Target);
    const std::string Before = FileBytes(Target);
    Project->SetModified(true);
    Listener.Take();
    const std::string Raised = RaisedBy([&] { Project->SaveAs(Folder.Name("target.oxsm")); });
    EXPECT_EQ(Raised.substr(0, Raised.find(':')), C.Raises) << Raised;
    EXPECT_EQ(FileBytes(Target), Before);
    EXPECT_TRUE(Project->Modified());
    EXPECT_EQ(Project->FileName(), Folder.Name("target.oxsm"));
    EXPECT_EQ(Listener.Take(), std::vector<std::string>{});
    ::chmod(Target.c_str(), 0644);
  }
  // An image that cannot be encoded fails the flush; nothing reaches the file.
  Project->Open(Write("source.oxsm", skingen::DefaultSkin()));
  Folder.Write("target.oxsm", "the old archive");
  Project->SetModified(true);
  {
    skin_test::TFailingEncoderScope Failing;
    EXPECT_NE(RaisedBy([&] { Project->SaveAs(Folder.Name("target.oxsm")); }), "");
  }
  EXPECT_EQ(Folder.Read("target.oxsm"), "the old archive");
  EXPECT_TRUE(Project->Modified());
}

TEST_F(SkinProject, ModifiedIsReportedOnAChangeOnly) {
  Project->SetModified(true);
  Project->SetModified(true);
  Project->SetModified(false);
  Project->SetModified(false);
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Modified 1", "Modified 0"}));
}

TEST_F(SkinProject, AfterCloseColourReferencesResolveToNothing) {
  Project->Open(Write("skin.oxsm", skingen::DefaultSkin()));
  TEKOSkinColor Color;
  Color.SetValue(Variant(UnicodeString(u"accent")));
  EXPECT_EQ(Color.Resolve(), 0xFF2886DCu);
  Record();
  Listener.Take();
  Project->Close();
  EXPECT_EQ(Color.Resolve(), 0u);
  EXPECT_FALSE(Project->Loaded());
  EXPECT_EQ(Project->Skin(), nullptr);
  EXPECT_EQ(Project->History()->UndoCount(), 0);
  EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"Closed"}));
  // A project that goes without Free (one on the stack skips its Close) takes its palette along.
  {
    TEKOSkinProject Stack(nullptr);
    Stack.Open(Folder.Name("skin.oxsm"));
    EXPECT_EQ(ActiveColorPalette(), static_cast<IEKOColorPalette*>(Stack.Skin()));
  }
  EXPECT_EQ(ActiveColorPalette(), nullptr);
}

// The template beside the program: a current skin with a default theme of its own and a night
// theme, the standard colours and the palette names the lists and the navigator fall back to,
// glyphs cut from its atlas and the navigator's variables; its members sorted by name, each the
// skin file, a theme's or a view file (EKO.Skin.TemplateTest.cpp looks at the views and themes).
TEST_F(SkinProject, NewOpensTheProgramsTemplateUntitled) {
  Project->SetModified(true);
  Record();
  Listener.Take();
  Project->New();
  // The template's own open tells Loaded first, under the template's name; New then tells it again,
  // untitled.
  EXPECT_EQ(Listener.Take(),
            (std::vector<std::string>{"Closed", "Loaded titled", "Modified 0", "Loaded untitled"}));
  EXPECT_TRUE(Project->Loaded());
  EXPECT_FALSE(Project->Modified());
  EXPECT_EQ(Project->FileName(), u"");
  EXPECT_EQ(Project->History()->UndoCount(), 0);

  TEKOSkin* Skin = Project->Skin();
  EXPECT_EQ(Skin->Details()->Name(), u"New Skin");
  EXPECT_EQ(Skin->Details()->Version(), 4300);
  EXPECT_EQ(Skin->Details()->Density(), 3.0f);
  ASSERT_EQ(Skin->Themes()->Count(), 2);
  EXPECT_EQ(Skin->ActiveTheme(), Skin->Themes()->Default());
  EXPECT_EQ(Skin->ActiveTheme()->Skin(), u"themes\\default\\skin.png");
  EXPECT_EQ(Skin->Texture()->Width(), 256);
  EXPECT_FALSE(Skin->Logo()->Empty());
  for (const char16_t* Name : {u"accent", u"accent_foreground", u"foreground", u"background", u"statusBar",
                               u"bottomBar", u"listview_pressed_background",
                               u"playlist_playable_track_background", u"navigator_pressed_background",
                               u"playlist_playable_track_text", u"playlist_playable_track_tint_for_controls"})
    EXPECT_NE(Skin->Colors()->GetColor(Name, 0), 0u) << U8(Name);
  Integer Cut = 0;
  for (const auto& Item : *Skin->Glyphs()) {
    if (Item.Value->IsEmpty()) continue;
    ++Cut;
    const TRect Place = Item.Value->Place()->Value();
    EXPECT_TRUE(Place.Left >= 0 && Place.Top >= 0 && Place.Right <= 256 && Place.Bottom <= 256)
        << U8(Item.Key);
  }
  EXPECT_EQ(Cut, 16);
  EXPECT_EQ(Skin->Variables()->Get(u"navigator.maxBadgeValue", 0), 99);
  EXPECT_EQ(Skin->Variables()->Get(u"navigator.dragSortAreaSize", 0), 36);
  const std::vector<UnicodeString> Names = Skin->Files()->Names();
  EXPECT_TRUE(std::is_sorted(Names.begin(), Names.end()));
  for (const UnicodeString& Name : Names) {
    const Boolean Known = Name == u"skin.xml" || Name.rfind(u"themes\\default\\", 0) == 0 ||
                          Name.rfind(u"themes\\night\\", 0) == 0 || Name.rfind(u"views\\", 0) == 0;
    EXPECT_TRUE(Known) << U8(Name);
  }
  EXPECT_EQ(std::count_if(Names.begin(), Names.end(),
                          [](const UnicodeString& Name) { return Name.rfind(u"themes\\", 0) == 0; }),
            6);
}

TEST_F(SkinProject, AMissingTemplateMakesNewFailWithTheFileError) {
  TTempFolder Program{"oxprogram"};
  TProgramFolderScope Scope(Program);
  EXPECT_EQ(TEKOSkinProject::TemplateFileName(), Program.Name("Data/Template.oxsm"));
  const std::string Raised = RaisedBy([&] { Project->New(); });
  EXPECT_EQ(Raised.rfind("EFOpenError: ", 0), 0u) << Raised;
  EXPECT_NE(Raised.find(U8(TEKOSkinProject::TemplateFileName())), std::string::npos) << Raised;
  EXPECT_FALSE(Project->Loaded());
  // An open that fails after its read cannot reset then: its own error reaches the caller.
  const UnicodeString File = Write("refused.oxsm", skingen::RejectedSkin("3100", true));
  Project->SetModified(true);
  ExpectRaises<ENotSupportedException>([&] { Project->Open(File); }, u"Skin has unsupported version");
  EXPECT_FALSE(Project->Loaded());
  EXPECT_FALSE(Project->Modified());
  ExpectRaises<EInvalidOperation>([&] { Project->Save(); }, u"No skin is loaded");
}

// A template that fails after its read would reset to itself: it raises its error once instead.
TEST_F(SkinProject, ABrokenTemplateRaisesOnce) {
  TTempFolder Program{"oxprogram"};
  TProgramFolderScope Scope(Program);
  skingen::TVersionedSkin Unparsable = skingen::VersionedSkin(4000, skingen::TSkinLayout::Themed, true);
  Unparsable.Spec.Extra.push_back(skingen::Member("views/broken.xml", "<a><b></a>"));
  struct TCase {
    const char* Label;
    std::string Template;
    const char* Raises;
  };
  const std::vector<TCase> Cases = {
      {"an unsupported version", ArchiveOf(skingen::RejectedSkin("3100", true)), "ENotSupportedException"},
      {"a member the upgrade cannot parse", ArchiveOf(Unparsable.Spec), "EOXCXML"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Program.Write("Data/Template.oxsm", C.Template);
    Project->SetModified(true);
    Listener.Take();
    const std::string Raised = RaisedBy([&] { Project->New(); });
    EXPECT_EQ(Raised.rfind(C.Raises, 0), 0u) << Raised;
    EXPECT_FALSE(Project->Loaded());
    EXPECT_FALSE(Project->Modified());
    EXPECT_EQ(ActiveColorPalette(), nullptr);
    const std::vector<std::string> Events = Listener.Take();
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Closed"), 1);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Loaded untitled"), 0);
    ExpectRaises<EInvalidOperation>([&] { Project->Save(); }, u"No skin is loaded");
    // A file that fails with the same template raises its own error, once.
    const UnicodeString File = Write("refused.oxsm", skingen::RejectedSkin("0", true));
    ExpectRaises<ENotSupportedException>([&] { Project->Open(File); }, u"Skin has unsupported version");
    EXPECT_FALSE(Project->Loaded());
  }
}

TEST_F(SkinProject, TheRefusalTextComesFromTheCommonSection) {
  EXPECT_EQ(TEKOSkinProject::NoSkinLoadedText(), u"No skin is loaded");
  auto Language = MakeOwned<TStringStream>(u"[Common]\nNoSkinLoaded=Kein Skin geladen\n");
  oxLocalization()->LoadFromStream(Language.get());
  Project->Open(Write("skin.oxsm", skingen::DefaultSkin()));
  Project->Close();
  ExpectRaises<EInvalidOperation>([&] { Project->Save(); }, u"Kein Skin geladen");
  // The English language file lists the text as the code's default says it.
  const std::string English = FileBytes(fs::path(OX_FIXTURES_DIR) / "../../resources/Langs/english.lng");
  auto File = StreamOf(English);
  oxLocalization()->LoadFromStream(File.get());
  EXPECT_NE(English.find("NoSkinLoaded="), std::string::npos);
  EXPECT_EQ(TEKOSkinProject::NoSkinLoadedText(), u"No skin is loaded");
  auto Empty = MakeOwned<TStringStream>(u"");
  oxLocalization()->LoadFromStream(Empty.get());
  EXPECT_EQ(TEKOSkinProject::NoSkinLoadedText(), u"No skin is loaded");
}

}  // namespace
