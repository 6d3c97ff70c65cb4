// The save-time optimisation: XML members written again in the switch's form, PNG members through
// the external tools. Most tests use fake tools, small shell scripts written into a Tools folder of
// the test's own, so that each shows one thing a tool may do (shrink, grow, fail after cutting the
// file, die, hang, write something that is no PNG) and what the member then holds. The real
// optipng and pngquant are run where they are installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "support/skingen/SkinGenPng.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"

namespace {

namespace fs = std::filesystem;
using skinfiles_test::ContentOf;
using skinfiles_test::Put;
using skinfiles_test::TContent;

// The range constructors copy byte for byte, zero bytes included, so the binary PNG data survives
// the way to a string and back.
std::string Text(const skingen::TBytes& Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}
skingen::TBytes Bytes(const std::string& Text) {
  return skingen::TBytes(Text.begin(), Text.end());
}

// An environment variable set for the scope, the old value put back after.
class TEnvironmentScope {
 public:
  // Name is kept as a pointer, not copied, so it must outlive the scope; the callers pass string
  // literals.
  TEnvironmentScope(const char* Name, const std::string& Value) : FName(Name) {
    // The old value has to be copied before setenv, which may invalidate the pointer getenv gave.
    // FHad tells a variable that was not set from one set to an empty string, so the destructor
    // can unset the first and put back the second.
    if (const char* Old = std::getenv(Name)) FOld = Old, FHad = true;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TEnvironmentScope() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }
  // A copy would put the old value back a second time, at the end of its own life.
  TEnvironmentScope(const TEnvironmentScope&) = delete;
  TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// Gives each test a folder with a Tools and a tmp subfolder, and the same picture encoded twice:
// FOriginal goes into the members, FSmall is what a fake tool leaves behind. A test therefore
// tells from the bytes alone whether a tool's result was taken (FSmall) or refused (FOriginal).
class OptimizeTest : public ::testing::Test {
 protected:
  // FRoot is made while TMPDIR still has its old value, and only then does TMPDIR point into it.
  // No test may optimise before the body has created that tmp folder.
  OptimizeTest()
      : FTempScope("TMPDIR", (FRoot / "tmp").string()),
        FOriginal(skingen::WritePng(Picture(), {.Level = 0, .Filter = skingen::TPngFilter::None})),
        FSmall(skingen::WritePng(Picture(), {.Level = 9})) {
    fs::create_directories(FRoot / "tmp");
    fs::create_directories(ToolsPath());
    // The fake tools copy this file over their own, which imitates a successful run without a real
    // optimiser.
    FRoot.Write("small.png", Text(FSmall));
    // Smaller than the original too, but of another size.
    FRoot.Write("other.png", Text(skingen::WritePng(skingen::AtlasPicture(16, 16, 2), {.Level = 9})));
  }
  // The switches, the time limit, the tools found, the log file name and the processor count
  // belong to the process, not to the fixture. Whatever a test changes among them is put back
  // here, so the next test starts from the same state even after a failed assertion.
  ~OptimizeTest() override {
    OptimizePNG = true;
    OptimizeXML = true;
    SetOptimizeToolTimeLimit(60000);
    ClearOptimizeTools();
    SetLogFileName(u"");
    SetCPUCount(0);
  }

  // Static, since the constructor calls it while the members are still being initialised.
  // FOriginal and FSmall both encode this picture, so they differ in bytes but not in size or
  // pixels.
  static skingen::TPixels Picture() { return skingen::AtlasPicture(96, 64, 1); }

  fs::path ToolsPath() const { return FRoot / "Tools"; }
  std::string Path(const std::string& Relative) const { return (FRoot / Relative).string(); }

  // A fake tool: a shell script whose body finds its file, the last argument, in $f.
  void Tool(const std::string& Name, const std::string& Body, const fs::path& Folder = {}) const {
    // An empty Folder stands for the Tools folder. A script of the same name is overwritten, which
    // lets a test change a tool's behaviour from case to case.
    const fs::path File = (Folder.empty() ? ToolsPath() : Folder) / Name;
    fs::create_directories(File.parent_path());
    // The loop runs over the script's arguments and leaves the last one in f. The stream is a
    // temporary, so the script is flushed and closed at the end of this statement, before it can
    // be run.
    std::ofstream(File, std::ios::trunc) << "#!/bin/sh\nfor f; do :; done\n" << Body << "\n";
    fs::permissions(File, fs::perms::owner_all);
  }
  // The fake tools, and never one of the machine's.
  void UseTools() const { FindOptimizeTools(U16(ToolsPath().string()), u""); }

  // What the tasks left in the temporary folder.
  std::vector<std::string> LeftInTemp() const {
    // A directory iterator promises no order, so the tests compare this list with an empty one and
    // nothing else.
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(FRoot / "tmp"))
      Names.push_back(Entry.path().filename().string());
    return Names;
  }

  // One container of Members, optimised.
  TContent Optimized(const TContent& Members) const {
    // The result is read by position: After[0] is expected to be the first of Members, so the
    // container has to keep the order of insertion.
    TEKOSkinFiles Files;
    for (const auto& [Name, Content] : Members)
      Put(Files, Name, Content);
    Files.Optimize();
    return ContentOf(Files);
  }
  // The member's bytes after the optimisation of a container holding it alone.
  std::string OptimizedAlone(const UnicodeString& Name, const std::string& Content) const {
    const TContent After = Optimized({{Name, Content}});
    // A wrong count fails the test here, and the empty string returned below keeps the access to
    // After[0] within bounds.
    EXPECT_EQ(After.size(), 1u);
    return After.empty() ? std::string() : After[0].second;
  }

  // Members are initialised in the order of declaration, and FTempScope's initialiser uses FRoot,
  // so FRoot must stay first.
  TTempFolder FRoot{"oxoptimize"};
  TEnvironmentScope FTempScope;
  const skingen::TBytes FOriginal;  // a PNG that every optimiser can shrink
  const skingen::TBytes FSmall;     // the same pixels in fewer bytes
};

// =============================================================================================
// Finding the tools

TEST_F(OptimizeTest, ToolsAreFoundInTheToolsFolderFirstThenOnTheSearchPath) {
  const fs::path OnPath = FRoot / "bin";
  const std::string Tools = ToolsPath().string() + "/", Bin = OnPath.string() + "/";
  // Found only through a relative entry, which must not count: the search runs inside FRoot.
  Tool("optipng", "exit 0", FRoot / "rel");
  Tool("pngquant", "exit 0", FRoot / "rel");
  // This one lies right in the folder the search runs in, where an empty entry or "." would find
  // it; the two in rel would answer to "rel" and "./rel".
  Tool("optipng", "exit 0", FRoot.Path());
  struct TCase {
    const char* Name;
    std::vector<std::string> InTools, OnPath;  // the fake tools made in each place
    std::string SearchPath;                    // "$" stands for the bin folder
    std::string WantOptiPNG, WantPNGQuant;     // "" for none
  };
  // In the second case the search path becomes "/nonexistent:" and the bin folder: the missing
  // folder is passed over, optipng comes from bin and pngquant from Tools. In the last two cases
  // the Tools folder does not exist at all, and finding nothing there is no error.
  const TCase Cases[] = {
      {"both in both places",
       {"optipng", "pngquant"},
       {"optipng", "pngquant"},
       "$",
       Tools + "optipng",
       Tools + "pngquant"},
      {"each in one place", {"pngquant"}, {"optipng"}, "/nonexistent:$", Bin + "optipng", Tools + "pngquant"},
      {"none anywhere", {}, {}, "$", "", ""},
      {"empty and relative entries", {}, {}, "::rel:.:./rel", "", ""},
  };
  const UnicodeString Before = oxGetCurrentDir();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Both folders go before each case, or tools of the previous one would still be found. Tool()
    // creates the folder again when a case needs it.
    fs::remove_all(ToolsPath());
    fs::remove_all(OnPath);
    for (const std::string& Name : Case.InTools)
      Tool(Name, "exit 0");
    for (const std::string& Name : Case.OnPath)
      Tool(Name, "exit 0", OnPath);
    std::string Search = Case.SearchPath;
    if (const size_t At = Search.find('$'); At != std::string::npos) Search.replace(At, 1, OnPath.string());
    // The current directory belongs to the whole process, so it is changed for the search alone
    // and put back before anything is compared.
    ASSERT_TRUE(oxSetCurrentDir(U16(FRoot.Path().string())));
    FindOptimizeTools(U16(ToolsPath().string()), U16(Search));
    ASSERT_TRUE(oxSetCurrentDir(Before));

    // A template is the program's full path followed by its fixed arguments, and an empty template
    // means that the tool was not found. The file to work on is no part of it; it is added at the
    // run.
    const auto Want = [](const std::string& Path, std::vector<UnicodeString> Arguments) {
      if (Path.empty()) return std::vector<UnicodeString>();
      Arguments.insert(Arguments.begin(), U16(Path));
      return Arguments;
    };
    EXPECT_EQ(OptiPNGTemplate(), Want(Case.WantOptiPNG, {u"-strip", u"all"}));
    // With --force and an empty --ext, pngquant writes its result over the input file, which is
    // where the optimiser looks for it.
    EXPECT_EQ(PNGQuantTemplate(),
              Want(Case.WantPNGQuant, {u"--force", u"--ext=", u"--strip", u"--quality=80-100"}));
  }
}

TEST_F(OptimizeTest, AFileThatCannotBeRunIsNoTool) {
  Tool("optipng", "exit 0");
  // The file is there and can be read, but has no execute bit, so finding the name must not be
  // enough.
  fs::permissions(ToolsPath() / "optipng", fs::perms::owner_read | fs::perms::owner_write);
  // A folder normally carries execute bits too, so a test of the bits alone would take it for a
  // program.
  fs::create_directories(ToolsPath() / "pngquant");  // a folder
  UseTools();
  EXPECT_TRUE(OptiPNGTemplate().empty());
  EXPECT_TRUE(PNGQuantTemplate().empty());
}

TEST_F(OptimizeTest, StartUpLooksBesideTheProgramAndOnPATH) {
  // The program's own Tools folder of the build tree holds no optimisers, so PATH answers.
  ASSERT_FALSE(fs::exists(U8(oxSelfPath()) + "Tools/optipng"));
  const fs::path OnPath = FRoot / "bin";
  Tool("optipng", "exit 0", OnPath);
  Tool("pngquant", "exit 0", OnPath);
  // A value other than the default, so that the 60000 expected below proves InitializeOptimize
  // sets the limit.
  SetOptimizeToolTimeLimit(5);
  {
    // PATH is changed only while InitializeOptimize runs. The templates must hold the full paths
    // by then, as the checks below run with the old PATH again.
    const TEnvironmentScope Search("PATH", "/nonexistent:" + OnPath.string());
    InitializeOptimize();
  }
  // Three entries are the path, -strip and all; pngquant's five are the path and four options. The
  // sizes are asserted first because the next lines read entry 0.
  ASSERT_EQ(OptiPNGTemplate().size(), 3u);
  EXPECT_EQ(OptiPNGTemplate()[0], U16((OnPath / "optipng").string()));
  ASSERT_EQ(PNGQuantTemplate().size(), 5u);
  EXPECT_EQ(PNGQuantTemplate()[0], U16((OnPath / "pngquant").string()));
  EXPECT_EQ(OptimizeToolTimeLimit(), 60000u);
  FinalizeOptimize();
  EXPECT_TRUE(OptiPNGTemplate().empty());
  EXPECT_TRUE(PNGQuantTemplate().empty());
}

// =============================================================================================
// What a tool's run gives the member

TEST_F(OptimizeTest, TheToolsGetExactlyTheirArgumentsAndATemporaryFileOfTheirOwn) {
  const std::string Record = Path("record");
  // This script records its call and leaves the file alone with status 0, so the small PNG
  // expected below can come only from optipng, which runs after it.
  Tool("pngquant", "printf '%s\\n' \"$0\" \"$@\" >> '" + Record + "'");
  Tool("optipng", "printf '%s\\n' \"$0\" \"$@\" >> '" + Record + "'; cp '" + Path("small.png") + "' \"$f\"");
  UseTools();
  EXPECT_EQ(OptimizedAlone(u"themes\\night\\preview.png", Text(FOriginal)), Text(FSmall));

  std::vector<std::string> Lines;
  std::istringstream In(FRoot.Read("record"));
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  ASSERT_EQ(Lines.size(), 10u);
  const std::string Temporary = Lines[5];
  const std::string Tools = ToolsPath().string();
  EXPECT_EQ(Lines,
            (std::vector<std::string>{Tools + "/pngquant", "--force", "--ext=", "--strip", "--quality=80-100",
                                      Temporary, Tools + "/optipng", "-strip", "all", Temporary}));
  // The folder shows that TMPDIR is followed. Of the name, just the "png" at its start and the
  // ".tmp" at its end are fixed; what lies between is left open.
  EXPECT_EQ(fs::path(Temporary).parent_path(), FRoot / "tmp");
  EXPECT_EQ(fs::path(Temporary).filename().string().substr(0, 3), "png");
  EXPECT_EQ(fs::path(Temporary).extension(), ".tmp");
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

TEST_F(OptimizeTest, OnlyAWholeSmallerPNGOfTheSameSizeFromARunThatSucceededIsTaken) {
  const std::string Small = Path("small.png");
  // A PNG ends in an end chunk of 12 bytes, so cutting 20 takes that chunk and 8 bytes before it.
  // The signature and the header with the picture's size stay intact, so this case is refused only
  // if the whole file is checked.
  const std::string Cut = std::to_string(FSmall.size() - 20);
  struct TCase {
    const char* Name;
    std::string Body;
    bool Taken;
  };
  // Several bodies copy the good small.png first and fail afterwards. They show that the way the
  // run ended counts as well as the file: a good result from a failed run is still dropped.
  const TCase Cases[] = {
      {"shrinks", "cp '" + Small + "' \"$f\"", true},
      {"leaves the file as it was", "exit 0", false},
      {"grows", "printf 'grown' >> \"$f\"", false},
      {"exits 1 after cutting the file", "head -c 100 \"$f\" > \"$f.cut\"; mv \"$f.cut\" \"$f\"; exit 1",
       false},
      {"exits 1 after writing a good smaller file", "cp '" + Small + "' \"$f\"; exit 1", false},
      {"dies from a signal", "cp '" + Small + "' \"$f\"; kill -KILL $$", false},
      {"crashes", "cp '" + Small + "' \"$f\"; kill -SEGV $$", false},
      {"hangs past the limit", "cp '" + Small + "' \"$f\"; sleep 30", false},
      {"writes a smaller file that is no PNG", "printf 'not a png' > \"$f\"", false},
      {"cuts the PNG short", "head -c " + Cut + " '" + Small + "' > \"$f\"", false},
      {"writes a PNG of another size", "cp '" + Path("other.png") + "' \"$f\"", false},
      {"empties the file", ": > \"$f\"", false},
      {"removes the file", "rm \"$f\"", false},
  };
  // The limit must run out before the sleep of the hanging case ends, or that run would succeed
  // and its file be taken. It must also leave the other scripts time to finish, or "shrinks" would
  // fail.
  SetOptimizeToolTimeLimit(300);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Tool("optipng", Case.Body);
    UseTools();
    EXPECT_EQ(OptimizedAlone(u"images\\a.png", Text(FOriginal)), Case.Taken ? Text(FSmall) : Text(FOriginal));
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{}) << "the temporary file is always removed";
  }
}

TEST_F(OptimizeTest, WhichToolsRunForWhichName) {
  const std::string Order = Path("order");
  struct TCase {
    UnicodeString Name;
    std::vector<std::string> Tools;  // those that exist
    std::string Ran;
  };
  // The end of the name decides, in either case of letters: ".png" calls optipng, and
  // "preview.png" calls pngquant before it, so "mypreview.png" counts as a preview too. A missing
  // tool is left out and the other still runs, but pngquant alone does nothing for a picture that
  // is no preview.
  const TCase Cases[] = {
      {u"images\\a.png", {"optipng", "pngquant"}, "optipng\n"},
      {u"IMAGES\\B.PNG", {"optipng", "pngquant"}, "optipng\n"},
      {u"themes\\night\\preview.png", {"optipng", "pngquant"}, "pngquant\noptipng\n"},
      {u"Preview.PNG", {"optipng", "pngquant"}, "pngquant\noptipng\n"},
      {u"themes\\night\\mypreview.png", {"optipng", "pngquant"}, "pngquant\noptipng\n"},
      {u"preview.png.bak", {"optipng", "pngquant"}, ""},
      {u"themes\\night\\skin.xml.png", {"optipng", "pngquant"}, "optipng\n"},
      {u"preview.png", {"optipng"}, "optipng\n"},
      {u"preview.png", {"pngquant"}, "pngquant\n"},
      {u"images\\a.png", {"pngquant"}, ""},
      {u"preview.png", {}, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(U8(Case.Name) + " with " + std::to_string(Case.Tools.size()) + " tools");
    fs::remove_all(ToolsPath());
    // The scripts append, so the record of the previous case must go; a case that runs no tool
    // then reads an empty string.
    fs::remove(Order);
    for (const std::string& Name : Case.Tools)
      Tool(Name, "basename \"$0\" >> '" + Order + "'");
    UseTools();
    // These scripts never touch their file, so the member must come back unchanged whichever of
    // them ran.
    EXPECT_EQ(OptimizedAlone(Case.Name, Text(FOriginal)), Text(FOriginal));
    EXPECT_EQ(FRoot.Read("order"), Case.Ran);
  }
}

TEST_F(OptimizeTest, PNGQuantNotWritingGoesOnAndAnyOtherFailureEndsTheList) {
  const std::string Order = Path("order"), Small = Path("small.png");
  struct TCase {
    const char* Name;
    std::string PNGQuant;
    std::string Ran;
    bool Taken;
  };
  // Status 99 is pngquant's way of saying that the lowest quality asked for, here 80, was not
  // reached; it has written nothing, and optipng goes on with the original. The other endings stop
  // the list, so optipng leaves no line in the record and the member keeps its bytes.
  const TCase Cases[] = {
      {"quality not reached (99): optipng's result counts", "exit 99", "pngquant\noptipng\n", true},
      {"status 98", "exit 98", "pngquant\n", false},
      {"status 1 after a good smaller file", "cp '" + Small + "' \"$f\"; exit 1", "pngquant\n", false},
      {"killed", "kill -KILL $$", "pngquant\n", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove(Order);
    Tool("pngquant", "echo pngquant >> '" + Order + "'; " + Case.PNGQuant);
    // optipng would deliver a good file whenever it ran, so an unchanged member also proves that
    // it did not.
    Tool("optipng", "echo optipng >> '" + Order + "'; cp '" + Small + "' \"$f\"");
    UseTools();
    EXPECT_EQ(OptimizedAlone(u"preview.png", Text(FOriginal)), Case.Taken ? Text(FSmall) : Text(FOriginal));
    EXPECT_EQ(FRoot.Read("order"), Case.Ran);
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  }
}

TEST_F(OptimizeTest, MembersThatAreNoPNGOrOptimisationOffAreNotHandedToTheTools) {
  Tool("optipng", "echo ran >> '" + Path("ran") + "'; cp '" + Path("small.png") + "' \"$f\"");
  UseTools();
  const std::string Jpeg = "\xFF\xD8\xFF\xE0 a jpeg under the wrong name";
  // Name and content must both say PNG. The first three have the name but not the content: 20
  // bytes hold the signature (8), the first chunk's length and type (8) and the width (4), but no
  // height. The last two are whole PNGs under other names.
  const TContent Members = {{u"images\\photo.png", Jpeg},
                            {u"images\\short.png", Text(FOriginal).substr(0, 20)},
                            {u"images\\empty.png", ""},
                            {u"notes.txt", Text(FOriginal)},
                            {u"images\\a.bmp", Text(FOriginal)}};
  EXPECT_EQ(Optimized(Members), Members);
  EXPECT_FALSE(fs::exists(Path("ran")));

  // Off: PNG members byte for byte, XML members still written again.
  OptimizePNG = false;
  // Both kinds share one container, which shows that the PNG switch does not reach the XML: the
  // view loses its line break and indents and gains the declaration.
  EXPECT_EQ(Optimized({{u"a.png", Text(FOriginal)}, {u"views\\a.xml", "<view>\n  <b/>\n</view>"}}),
            (TContent{{u"a.png", Text(FOriginal)},
                      {u"views\\a.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view><b/></view>"}}));
  EXPECT_FALSE(fs::exists(Path("ran")));
}

TEST_F(OptimizeTest, AToolFailureIsLoggedAndTheSaveGoesOn) {
  SetLogFileName(U16(Path("log.txt")));
  Tool("optipng", "exit 4");
  UseTools();
  // The XML member comes after the failing one in the same container. Its single quotes and double
  // space must still be normalised, which shows that the failure did not end the work on the
  // others.
  const TContent After = Optimized({{u"images\\a.png", Text(FOriginal)}, {u"views\\a.xml", "<a  x='1'/>"}});
  EXPECT_EQ(After[0].second, Text(FOriginal));
  EXPECT_EQ(After[1].second, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a x=\"1\"/>");
  // The log line has to name the member, the tool and the status, so that a user can tell which
  // picture was left as it was.
  EXPECT_NE(FRoot.Read("log.txt").find("images\\a.png: optipng ended with status 4"), std::string::npos)
      << FRoot.Read("log.txt");
}

TEST_F(OptimizeTest, NoMoreToolsRunAtOnceThanThereAreProcessors) {
  SetCPUCount(2);
  const std::string Running = Path("running"), Counts = Path("counts");
  // Each running script keeps one file here, named after its process id, so the number of files is
  // the number of runs under way. A script marks itself before it counts and so sees at least 1.
  fs::create_directories(Running);
  // Each run marks itself, counts the marks, and stays a moment so that runs would overlap.
  Tool("optipng", "touch '" + Running + "'/$$; ls '" + Running + "' | wc -l >> '" + Counts +
                      "'; sleep 0.2; rm '" + Running + "'/$$");
  UseTools();
  TContent Members;
  for (int I = 0; I < 6; ++I)
    Members.emplace_back(u"images\\i" + IntToStr(I) + u".png", Text(FOriginal));
  // The scripts change nothing, so the members must come back as they were. Optimize must also
  // have waited for its tasks, as the counts are read right after it.
  EXPECT_EQ(Optimized(Members), Members);
  std::istringstream In(FRoot.Read("counts"));
  std::vector<int> Seen;
  for (int N; In >> N;)
    Seen.push_back(N);
  // Six counts for six members: each script ran once and none was dropped for lack of a free
  // processor.
  EXPECT_EQ(Seen.size(), 6u);
  // This is an upper bound only: runs that happened not to overlap would give 1 and pass as well.
  EXPECT_LE(*std::max_element(Seen.begin(), Seen.end()), 2);
}

// =============================================================================================
// XML members

TEST_F(OptimizeTest, XMLMembersFollowTheSwitch) {
  const std::string Input = "<view>\r\n  <button id=\"play\" left=\"4\"/>\r\n</view>";
  struct TCase {
    Boolean Compact;
    UnicodeString Name;
    std::string Want;
  };
  // The compact form drops the white space between elements; the other puts each element and each
  // attribute on a line of its own, indented with tabs. The extension is matched in either case of
  // letters, and "main.xml.txt" is no XML member, so its input comes back unchanged.
  const TCase Cases[] = {
      {true, u"views\\main.xml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view><button id=\"play\" left=\"4\"/></view>"},
      {true, u"VIEWS\\MAIN.XML",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view><button id=\"play\" left=\"4\"/></view>"},
      {false, u"skin.xml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view>\r\n\t<button\r\n\t\t id=\"play\"\r\n\t\t "
       "left=\"4\"/>\r\n</view>"},
      {true, u"views\\main.xml.txt", Input},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(U8(Case.Name));
    OptimizeXML = Case.Compact;
    EXPECT_EQ(OptimizedAlone(Case.Name, Input), Case.Want);
  }
}

TEST_F(OptimizeTest, AnXMLMemberThatCannotBeReadOrWrittenKeepsItsBytes) {
  SetLogFileName(U16(Path("log.txt")));
  // A value that binary XML carries and text XML refuses: a high surrogate on its own.
  TOXCXMLDocument Lone;
  Lone.Add(u"view")->SetNodeValue(u"a\xD800z");
  TMemoryStream Binary;
  Lone.SaveToStream(&Binary, TOXCXMLDocumentFormatSettings::Binary());
  // The broken and tiny views end before their elements are closed and fail on reading, while the
  // lone surrogate fails on writing. The good view comes last in the same container, so it also
  // shows that the failures before it do not stop the rest.
  const TContent Members = {
      {u"views\\broken.xml", "<view><button"},
      {u"views\\lone.xml", TextOf(Binary)},
      {u"views\\tiny.xml", "<a>"},
      {u"views\\good.xml", "<view> <b/> </view>"},
  };
  const TContent After = Optimized(Members);
  ASSERT_EQ(After.size(), Members.size());
  // Whole pairs are compared, so neither the name nor the bytes of a failed member may change.
  for (size_t I = 0; I < 3; ++I)
    EXPECT_EQ(After[I], Members[I]) << U8(Members[I].first);
  EXPECT_EQ(After[3].second, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<view><b/></view>");
  // The parser's error goes to the log, as every task error does.
  const std::string Log = FRoot.Read("log.txt");
  EXPECT_NE(Log.find("ThreadPool"), std::string::npos) << Log;
  EXPECT_NE(Log.find("EOXCXML"), std::string::npos) << Log;
}

// =============================================================================================
// The real tools

class RealToolsTest : public OptimizeTest {
 protected:
  // The Tools folder is given as empty, so the machine's PATH alone answers; getenv may return
  // null, which becomes an empty path. A skip in SetUp keeps the test's body from running, so the
  // tests below can rely on both templates being filled.
  void SetUp() override {
    const char* Search = std::getenv("PATH");
    FindOptimizeTools(u"", U16(Search ? Search : ""));
    if (OptiPNGTemplate().empty() || PNGQuantTemplate().empty())
      GTEST_SKIP() << "optipng or pngquant is not installed (scripts/setup.sh installs both)";
  }
};

TEST_F(RealToolsTest, OptiPNGKeepsThePixelsAndPNGQuantTheSize) {
  const skingen::TPixels Atlas = skingen::AtlasPicture(256, 192, 7, 2);
  const skingen::TPixels Preview = skingen::PreviewPicture(240, 160, 3);
  // Light compression without filters leaves both tools room to shrink the files, which the size
  // checks below depend on.
  const skingen::TPngOptions Loose{.Level = 1, .Filter = skingen::TPngFilter::None};
  const std::string AtlasFile = Text(skingen::WritePng(Atlas, Loose));
  const std::string PreviewFile = Text(skingen::WritePng(Preview, Loose));

  // The names choose the tools: skin.png goes through optipng alone and must keep its pixels
  // exactly, while preview.png also goes through pngquant, which reduces the colours, so only its
  // width and height can be compared.
  const TContent After =
      Optimized({{u"themes\\default\\skin.png", AtlasFile}, {u"themes\\default\\preview.png", PreviewFile}});
  EXPECT_LT(After[0].second.size(), AtlasFile.size());
  EXPECT_EQ(skingen::ReadPng(Bytes(After[0].second)), Atlas) << "optipng is lossless";
  EXPECT_LT(After[1].second.size(), PreviewFile.size());
  const skingen::TPixels Quantized = skingen::ReadPng(Bytes(After[1].second));
  EXPECT_EQ(Quantized.Width, Preview.Width);
  EXPECT_EQ(Quantized.Height, Preview.Height);
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

TEST_F(RealToolsTest, PNGQuantRewritesTheTemporaryFileInPlace) {
  // pngquant alone: were the ".tmp" file not rewritten in place, its result would land in a file
  // of another name and the member would stay as it was.
  const UnicodeString PNGQuant = PNGQuantTemplate()[0];
  // The link makes pngquant the one tool in the Tools folder, and UseTools searches nowhere else,
  // so optipng is no longer found and cannot be the one that shrinks the member.
  fs::create_symlink(U8(PNGQuant), ToolsPath() / "pngquant");
  UseTools();
  ASSERT_TRUE(OptiPNGTemplate().empty());
  const skingen::TPixels Preview = skingen::PreviewPicture(240, 160, 5);
  const std::string PreviewFile =
      Text(skingen::WritePng(Preview, {.Level = 1, .Filter = skingen::TPngFilter::None}));
  const std::string After = OptimizedAlone(u"preview.png", PreviewFile);
  EXPECT_LT(After.size(), PreviewFile.size());
  const skingen::TPixels Quantized = skingen::ReadPng(Bytes(After));
  EXPECT_EQ(Quantized.Width, Preview.Width);
  EXPECT_EQ(Quantized.Height, Preview.Height);
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{}) << "no file of another name was written beside it";
}

}  // namespace
