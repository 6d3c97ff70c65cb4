/*
 * Checks how files and addresses are opened, how command lines are quoted, how special folders are
 * found, and how binary shell ID lists are decoded. The opening tests swap the process starter for
 * a recorder, so they compare argument lists and log entries without launching anything. Calls to
 * ShellExecute wait in the main thread's queue until the fixture serves it. The folder tests
 * replace the environment with a map and the home with a temporary folder. The ID list tests build
 * blocks byte by byte, then damage them to show that bad sizes, counts and offsets are refused.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Shell.h"

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using TArgs = std::vector<UnicodeString>;

// Brackets make argument boundaries visible in a failure message: {"xdg-open", "a b"} prints as
// [xdg-open][a b].
std::string Show(const TArgs& Args) {
  std::string S;
  for (const UnicodeString& A : Args)
    S += "[" + StringToUTF8(A) + "]";
  return S;
}

// Records what would be started, and on which thread, instead of starting it; logs to a file of
// its own.
class OXCShell : public testing::Test {
 protected:
  void SetUp() override {
    // Drains the queue before the recorder is installed, so calls left over from an earlier test
    // are not counted in this one.
    Serve();
    FLog = FFolder / "shell.log";
    FSavedLog = LogFileName();
    SetLogFileName(UTF8ToString(FLog.string()));
    // The recorder captures this, so TearDown must put the old starter back before the fixture is
    // destroyed. It takes the lock because a start may come from another thread than the test's.
    FSavedStarter = oxShellSetProcessStarter([this](const TArgs& Args) {
      std::lock_guard G(FLock);
      FStarted.push_back(Args);
      FStartThreads.push_back(CurrentThreadId());
      return FStartResult;
    });
  }
  void TearDown() override {
    oxShellSetProcessStarter(FSavedStarter);
    SetLogFileName(FSavedLog);
  }

  static void Serve() {
    // One pass may not be the end, as a served call can queue another; the loop stops when a pass
    // finds nothing to run.
    while (CheckSynchronize(0)) {
    }
  }
  std::vector<TArgs> Started() {
    // Returns a copy made under the lock, so the caller can compare it while the recorder goes on.
    std::lock_guard G(FLock);
    return FStarted;
  }
  std::string LogText() const {
    // A log that was never created reads as an empty string, which is how a test can check that
    // nothing was logged.
    std::ifstream In(FLog, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
  // The entry texts of the log, in order, each with its tag.
  std::vector<std::string> LogEntries() const {
    std::vector<std::string> Entries;
    const std::string Text = LogText();
    size_t Start = 0;
    while (Start < Text.size()) {
      size_t End = Text.find("\r\n", Start);
      // A last line without a line end is still taken; Start then moves past the size and the loop
      // stops.
      if (End == std::string::npos) End = Text.size();
      const std::string Line = Text.substr(Start, End - Start);
      // thread TAB time TAB mark/tag: TAB text
      size_t Text = 0;
      // Moves to the third tab, searching from just after the previous one. In "1 TAB 2 TAB
      // x/Shell: TAB msg" the tabs are at 1, 3 and 12, so the entry is "msg" from 13. A line with
      // fewer than three tabs is kept whole.
      for (int Tab = 0; Tab < 3 && Text != std::string::npos; ++Tab)
        Text = Line.find('\t', Text == 0 ? 0 : Text + 1);
      Entries.push_back(Text == std::string::npos ? Line : Line.substr(Text + 1));
      Start = End + 2;
    }
    return Entries;
  }

  // Guards the two lists the recorder fills, which grow together: one thread ID for one argument
  // list.
  std::mutex FLock;
  std::vector<TArgs> FStarted;
  std::vector<Cardinal> FStartThreads;
  // What the recorder answers; false plays a program that could not be started.
  Boolean FStartResult = true;

 private:
  TTempFolder FFolder{"oxc-shell"};
  fs::path FLog;
  UnicodeString FSavedLog;
  TOXCShellProcessStarter FSavedStarter;
};

TEST_F(OXCShell, OpeningHandsTheTargetToXdgOpenAsOneArgument) {
  // Expected is the complete argument list, program first. In the last row the quotes group "b c"
  // into one argument and disappear, while the backslash in d\e stays, unlike those in a path to
  // open.
  struct TRow {
    const char16_t* File;
    const char16_t* Parameters;
    TArgs Expected;
  } Rows[] = {
      {u"/home/u/My Song.mp3", u"", {u"xdg-open", u"/home/u/My Song.mp3"}},
      // Nothing in a name reaches a shell.
      {u"/tmp/a;rm -rf ~ $(id) `id` | x", u"", {u"xdg-open", u"/tmp/a;rm -rf ~ $(id) `id` | x"}},
      {u"https://example.com/a b?q=\"x\"&y", u"", {u"xdg-open", u"https://example.com/a b?q=\"x\"&y"}},
      // A leading "-" would be read as an option of xdg-open.
      {u"-rf", u"", {u"xdg-open", u"./-rf"}},
      {u"--help", u"", {u"xdg-open", u"./--help"}},
      // Paths are taken as the system takes them.
      {u"skins\\dark\\skin.xml", u"", {u"xdg-open", u"skins/dark/skin.xml"}},
      // A document ignores parameters; a program gets them, split as a command line.
      {u"/tmp/notes.txt", u"--print", {u"xdg-open", u"/tmp/notes.txt"}},
      {u"true", u"-a \"b c\" d\\e", {u"true", u"-a", u"b c", u"d\\e"}},
  };
  for (const TRow& R : Rows) {
    // Cleared for each row, so the size check counts this open alone and makes index 0 valid.
    FStarted.clear();
    EXPECT_TRUE(oxShellOpen(R.File, R.Parameters)) << StringToUTF8(R.File);
    ASSERT_EQ(Started().size(), 1u) << StringToUTF8(R.File);
    EXPECT_EQ(Started()[0], R.Expected) << Show(Started()[0]);
  }
}

TEST_F(OXCShell, EveryOpenIsLoggedWithItsResult) {
  EXPECT_TRUE(oxShellOpen(u"/tmp/a b.png", u""));
  FStartResult = false;
  EXPECT_FALSE(oxShellOpen(u"/tmp/c.png", u"x"));
  EXPECT_FALSE(oxShellOpen(u"", u""));  // nothing to open: logged all the same
  // The failed start was still handed to the recorder, but the empty name was not, hence two
  // starts for three calls.
  EXPECT_EQ(Started().size(), 2u);
  FStartResult = true;
  // An address passes through the plain open first, so it leaves two entries: that of ShellOpen,
  // then that of ShellOpenUrl.
  EXPECT_TRUE(oxShellOpenUrl(u"https://orvo.example/help"));
  EXPECT_EQ(LogEntries(),
            (std::vector<std::string>{"ShellOpen(/tmp/a b.png,)=-1", "ShellOpen(/tmp/c.png,x)=0",
                                      "ShellOpen(,)=0", "ShellOpen(https://orvo.example/help,)=-1",
                                      "ShellOpenUrl(https://orvo.example/help)=-1"}));
  // Looks at the raw text because LogEntries cuts off the tag in front of the tab.
  EXPECT_NE(LogText().find("/Shell:\tShellOpen("), std::string::npos) << LogText();
}

TEST_F(OXCShell, ExecuteNowRoutesAddressesFilesAndEmptyPaths) {
  // Differs from oxShellOpen, which does log an empty name.
  EXPECT_FALSE(oxShellExecuteNow(u"", u"-x"));
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(LogText(), "") << "an empty path logs nothing";

  // The scheme is recognised in any case and without "//", and the parameters are dropped. The log
  // shows the route taken: an address has a ShellOpenUrl entry, a file path has none.
  EXPECT_TRUE(oxShellExecuteNow(u"MailTo:someone@example.com?subject=Skin", u"ignored"));
  EXPECT_TRUE(oxShellExecuteNow(u"ftp://host/file", u""));
  EXPECT_TRUE(oxShellExecuteNow(u"/tmp/skin.oxsm", u""));
  EXPECT_EQ(Started(), (std::vector<TArgs>{{u"xdg-open", u"MailTo:someone@example.com?subject=Skin"},
                                           {u"xdg-open", u"ftp://host/file"},
                                           {u"xdg-open", u"/tmp/skin.oxsm"}}));
  EXPECT_EQ(LogEntries(),
            (std::vector<std::string>{"ShellOpen(MailTo:someone@example.com?subject=Skin,)=-1",
                                      "ShellOpenUrl(MailTo:someone@example.com?subject=Skin)=-1",
                                      "ShellOpen(ftp://host/file,)=-1", "ShellOpenUrl(ftp://host/file)=-1",
                                      "ShellOpen(/tmp/skin.oxsm,)=-1"}));
}

TEST_F(OXCShell, ShellExecuteRunsOnlyWhenTheMainThreadServesItsQueue) {
  // Even a call made on the main thread is queued and not run at once.
  ShellExecute(u"/tmp/from-main.png");
  std::thread Worker([] { ShellExecute(u"https://example.com/from-worker"); });
  // The join makes sure the worker's call is already queued, so the empty list below really shows
  // that nothing ran early. It also fixes the order: the main thread's call was queued before the
  // worker existed.
  Worker.join();
  EXPECT_TRUE(Started().empty()) << "queued, not run";
  Serve();
  EXPECT_EQ(Started(), (std::vector<TArgs>{{u"xdg-open", u"/tmp/from-main.png"},
                                           {u"xdg-open", u"https://example.com/from-worker"}}));
  for (Cardinal Thread : FStartThreads)
    EXPECT_EQ(Thread, MainThreadID());
  // An empty path starts nothing even after the queue is served, so the count stays at 2.
  ShellExecute(u"");
  Serve();
  EXPECT_EQ(Started().size(), 2u);
}

TEST(OXCShellCommandLine, QuotedArgumentsSplitBackUnchanged) {
  // Covers the hard spots of quoting: blanks, quotes, empty arguments and backslashes before a
  // quote. In "dir with space\" the last backslash would stand right before the closing quote and
  // escape it if it were not doubled.
  const std::vector<TArgs> Cases = {
      {u"xdg-open", u"/tmp/plain"},
      {u"xdg-open", u"a b\tc"},
      {u"xdg-open", u"say \"hi\""},
      {u"xdg-open", u"C:\\dir\\"},
      {u"xdg-open", u"dir with space\\"},
      {u"xdg-open", u"\\\\\"x\\\""},
      {u"xdg-open", u""},
      {u"/opt/My Tools/run", u"-a", u"", u"\"\""},
  };
  for (const TArgs& Args : Cases) {
    const UnicodeString Line = oxShellQuoteCommandLine(Args);
    // An empty line means refusal, so it is ruled out before the line is split back.
    ASSERT_FALSE(Line.empty()) << Show(Args);
    EXPECT_EQ(TOXCProcess::SplitCommandLine(Line), Args) << StringToUTF8(Line);
  }
  // What no command line can carry is refused rather than changed.
  EXPECT_EQ(oxShellQuoteCommandLine({u"xdg-open", UnicodeString(u"a\0b", 3)}), u"");
  // A quote is refused in the program name only; as an argument, say "hi" is among the cases that
  // survive the round trip.
  EXPECT_EQ(oxShellQuoteCommandLine({u"my\"prog", u"x"}), u"");
  EXPECT_EQ(oxShellQuoteCommandLine({}), u"");
  EXPECT_FALSE(oxShellStartProcess({u"xdg-open", UnicodeString(u"a\0b", 3)}));
}

TEST(OXCShellCommandLine, TheDefaultStarterRunsAProgramWithoutWaiting) {
  // Starts real processes, since this test has no fixture to install a recorder. A program that
  // does not exist is still reported as false, although the starter does not wait for an exit.
  EXPECT_TRUE(oxShellStartProcess({u"true", u"an argument"}));
  EXPECT_FALSE(oxShellStartProcess({u"oxc-no-such-program-here"}));
}

// ---------------------------------------------------------------------------------------------
// XDG folders from a made-up home.
class OXCShellFolders : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FHome / ".config");
    FEnv[u"HOME"] = Home();
  }
  UnicodeString Home() const { return UTF8ToString(FHome.string()); }
  void WriteUserDirs(const fs::path& Folder, const std::string& Text) const {
    fs::create_directories(Folder);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // lookup reads it.
    std::ofstream(Folder / "user-dirs.dirs", std::ios::binary) << Text;
  }
  TOXCShellEnvironment Environment() const {
    // Reads FEnv at the time of the call, so a test may change variables between lookups. An unset
    // name gives an empty string, and the real environment is not consulted.
    return [this](const UnicodeString& Name) {
      auto It = FEnv.find(Name);
      return It == FEnv.end() ? UnicodeString() : It->second;
    };
  }
  UnicodeString Folder(Integer Id) const { return oxShellXDGFolder(Id, Environment()); }

  TTempFolder FFolder{"oxc-shell-home"};
  // Must stay below FFolder, because members are initialised in declaration order and this one
  // takes its path.
  const fs::path FHome = FFolder.Path();
  std::map<UnicodeString, UnicodeString> FEnv;
};

TEST_F(OXCShellFolders, UserDirsFileThenVariableThenTheUsualName) {
  // Nearly every entry tests one parsing rule: leading blanks are allowed, a trailing slash is
  // dropped, and a relative path, an unclosed quote or a variable that merely begins with $HOME
  // makes the entry useless.
  WriteUserDirs(FHome / ".config",
                "# written by xdg-user-dirs-update\n"
                "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                "  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                "XDG_PICTURES_DIR=\"relative/pics\"\n"
                "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
                "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n"
                "XDG_TEMPLATES_DIR=\"$HOME/never closed\n"
                "XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n"
                "#XDG_PUBLICSHARE_DIR=\"$HOME/Public\"");
  // The file's entry for pictures is relative, so the lookup moves on to this variable.
  FEnv[u"XDG_PICTURES_DIR"] = Home() + u"/EnvPictures";
  // Relative values are rejected in variables too. With the file's entry unclosed as well, only
  // the usual name under the home remains.
  FEnv[u"XDG_TEMPLATES_DIR"] = u"not/absolute";
  FEnv[u"XDG_DATA_HOME"] = u"relative";

  const UnicodeString H = Home();
  EXPECT_EQ(Folder(CSIDL_MYMUSIC), H + u"/Tunes");
  EXPECT_EQ(Folder(CSIDL_PERSONAL), u"/srv/docs");
  EXPECT_EQ(Folder(CSIDL_MYPICTURES), H + u"/EnvPictures") << "a relative entry is skipped";
  EXPECT_EQ(Folder(CSIDL_MYVIDEO), H + u"/My \"Videos\"") << "the last entry wins, escapes undone";
  EXPECT_EQ(Folder(CSIDL_TEMPLATES), H + u"/Templates");
  // $HOMEWORK is not $HOME followed by more text, so the entry is skipped and the usual name is
  // used.
  EXPECT_EQ(Folder(CSIDL_DESKTOP), H + u"/Desktop");
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), H + u"/Desktop");
  EXPECT_EQ(Folder(CSIDL_PROFILE), H);
  EXPECT_EQ(Folder(CSIDL_APPDATA), H + u"/.config");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), H + u"/.local/share");
  EXPECT_EQ(Folder(0x0099), u"") << "no XDG counterpart";
}

TEST_F(OXCShellFolders, TheConfigurationFolderCanMoveAndHomeMustBeKnown) {
  // Has to be left unread once XDG_CONFIG_HOME points elsewhere; the two files name different
  // folders to show which one was used.
  WriteUserDirs(FHome / ".config", "XDG_MUSIC_DIR=\"$HOME/Ignored\"\n");
  WriteUserDirs(FHome / "cfg", "XDG_MUSIC_DIR=\"$HOME/Moved\"\n");
  FEnv[u"XDG_CONFIG_HOME"] = Home() + u"/cfg";
  FEnv[u"XDG_DATA_HOME"] = u"/srv/data";
  EXPECT_EQ(Folder(CSIDL_MYMUSIC), Home() + u"/Moved");
  EXPECT_EQ(Folder(CSIDL_APPDATA), Home() + u"/cfg");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), u"/srv/data");

  // Without a home nothing is answered, not even the configuration folder, although
  // XDG_CONFIG_HOME still holds an absolute path.
  FEnv.erase(u"HOME");
  for (Integer Id : {CSIDL_PROFILE, CSIDL_MYMUSIC, CSIDL_APPDATA})
    EXPECT_EQ(Folder(Id), u"") << Id;
  // A relative home counts as no home.
  FEnv[u"HOME"] = u"relative/home";
  EXPECT_EQ(Folder(CSIDL_PROFILE), u"");
}

TEST_F(OXCShellFolders, SpecialFolderPathsExistOrFallBackToTheTemporaryFolder) {
  // Music is the one media folder that exists here. This function adds a trailing slash, which
  // oxShellXDGFolder does not.
  fs::create_directories(FHome / "Music");
  EXPECT_EQ(oxShellGetSpecialFolderPath(CSIDL_MYMUSIC, Environment()), Home() + u"/Music/");
  // None is created: a folder that is not there gives the temporary folder.
  EXPECT_EQ(oxShellGetSpecialFolderPath(CSIDL_MYVIDEO, Environment()), oxGetTempPath());
  EXPECT_FALSE(fs::exists(FHome / "Videos"));
  EXPECT_EQ(oxShellGetSpecialFolderPath(0x0099, Environment()), oxGetTempPath());
  // Uses the real environment, so just the form of the result can be checked. The assertion also
  // keeps back() from being called on an empty string.
  const UnicodeString Music = oxShellGetMyMusicPath();
  ASSERT_FALSE(Music.empty());
  EXPECT_EQ(Music.back(), u'/');
}

// ---------------------------------------------------------------------------------------------
TEST(OXCShellLinks, NoLinkResolves) {
  // The old text shows that a failed call clears the result instead of leaving it as it was.
  UnicodeString Target = u"old";
  EXPECT_FALSE(oxShellResolveLink(u"/tmp/readme.txt", Target));
  EXPECT_EQ(Target, u"");
  Target = u"old";
  EXPECT_FALSE(oxShellResolveLink(u"/tmp/Shortcut.LNK", Target));
  EXPECT_EQ(Target, u"");
  TIntfPtr<IShellLinkW> Link;
  TIntfPtr<IPersistFile> Persist;
  EXPECT_FALSE(oxShellCreateLink(Link, Persist));
  EXPECT_FALSE(Link);
  EXPECT_FALSE(Persist);
}

// ---------------------------------------------------------------------------------------------
// ID lists, built byte by byte.
struct TBlockWriter {
  TBytes Bytes;
  // Low byte first: 0x1234 is stored as 34 12. Returning the writer lets calls be chained.
  TBlockWriter& U16(Word V) {
    Bytes.push_back(static_cast<Byte>(V));
    Bytes.push_back(static_cast<Byte>(V >> 8));
    return *this;
  }
  TBlockWriter& U32(Cardinal V) {
    for (int I = 0; I < 4; ++I)
      Bytes.push_back(static_cast<Byte>(V >> (8 * I)));
    return *this;
  }
  // One item: its size (which counts itself) and its data.
  TBlockWriter& Item(const std::string& Data) {
    // "abc" gives the size 5, written as 05 00, followed by its three bytes.
    U16(static_cast<Word>(Data.size() + 2));
    Bytes.insert(Bytes.end(), Data.begin(), Data.end());
    return *this;
  }
  // A list ends with an item size of zero, which takes two bytes.
  TBlockWriter& End() { return U16(0); }
};

// Builds a count, one offset per list and then the lists themselves. The first list is the parent,
// which has an offset but is not counted, so Lists must not be empty.
TBytes ArrayOf(const std::vector<TBytes>& Lists) {
  TBlockWriter W;
  W.U32(static_cast<Cardinal>(Lists.size() - 1));
  // Offsets count from the start of the block, so the first list begins right after the header:
  // with three lists at 4 + 4 * 3 = 16.
  Cardinal Offset = 4 + 4 * static_cast<Cardinal>(Lists.size());
  for (const TBytes& L : Lists) {
    W.U32(Offset);
    Offset += static_cast<Cardinal>(L.size());
  }
  for (const TBytes& L : Lists)
    W.Bytes.insert(W.Bytes.end(), L.begin(), L.end());
  return W.Bytes;
}

TEST(OXCShellIDLists, ItemsAreWalkedOnlyInsideTheList) {
  const TBytes List = TBlockWriter().Item("abc").Item("de").End().Bytes;
  EXPECT_EQ(TPIDLHelper::TotalSize(List), 5u + 4u + 2u);
  // The rest of the list after the first item: 11 - 5 = 6 bytes.
  EXPECT_EQ(TPIDLHelper::NextItem(List).size(), List.size() - 5);
  EXPECT_EQ(TPIDLHelper::Copy(List), List);
  // An empty list is valid and has the size 2; 0 is kept for broken ones.
  EXPECT_EQ(TPIDLHelper::TotalSize(TBlockWriter().End().Bytes), 2u);

  const std::vector<TBytes> Broken = {
      {},                                  // no room for the end
      {0x00},                              // half an end
      TBlockWriter().Item("abc").Bytes,    // no end
      TBlockWriter().U16(40).Bytes,        // an item larger than the list
      TBlockWriter().U16(1).U16(0).Bytes,  // a size that cannot hold itself
      TBlockWriter().Item("x").U16(0x8000).End().Bytes,
  };
  for (const TBytes& B : Broken) {
    const TBytes Exact(B);  // the walk must stay inside exactly these bytes
    EXPECT_EQ(TPIDLHelper::TotalSize(Exact), 0u) << B.size();
    EXPECT_TRUE(TPIDLHelper::Copy(Exact).empty());
  }
  // The item claims 40 bytes but the block has 2, so the rest is empty and not a range beyond the
  // end.
  EXPECT_TRUE(TPIDLHelper::NextItem(TBlockWriter().U16(40).Bytes).empty());
}

TEST(OXCShellIDLists, DisplayNamesFromEveryKindOfStrRet) {
  // The explicit length 12 keeps the zero inside the data, which ends the name before "tail".
  const TBytes Item = TBlockWriter().Item(std::string("\x01\x02Na\xEFve\0tail", 12)).End().Bytes;
  const TBytes Unended = TBlockWriter().Item("xyz").End().Bytes;
  // Wide and Nil leave uType at its default, which is read as the wide string form; a null pointer
  // there gives an empty name.
  STRRET Wide;
  Wide.pOleStr = u"C:\\Music";
  STRRET Nil;
  // The offset counts from the start of the item, size field included: bytes 0 and 1 are the size,
  // 2 and 3 the two lead bytes, and the name starts at 4.
  STRRET Offset{.uType = STRRET_OFFSET, .uOffset = 4};
  // The item is 05 00 x y z, so offset 3 reads "yz" and stops at the item's end, as there is no
  // zero inside it.
  STRRET RunsToItemEnd{.uType = STRRET_OFFSET, .uOffset = 3};
  STRRET PastItem{.uType = STRRET_OFFSET, .uOffset = 5};  // inside the list, past its first item
  STRRET Cstr{.uType = STRRET_CSTR};
  std::memcpy(Cstr.cStr, "?1?2?3", 7);
  STRRET FullCstr{.uType = STRRET_CSTR};
  // Reading must stop at the array's 260 bytes, so the expected name is exactly 260 letters long.
  std::memset(FullCstr.cStr, 'a', sizeof(FullCstr.cStr));  // no zero anywhere
  STRRET Unknown{.uType = 7};

  EXPECT_EQ(TPIDLHelper::StrRetToString(Wide, Item), u"C:\\Music");
  EXPECT_EQ(TPIDLHelper::StrRetToString(Nil, Item), u"");
  EXPECT_EQ(TPIDLHelper::StrRetToString(Offset, Item), u"Na\u00EFve");
  EXPECT_EQ(TPIDLHelper::StrRetToString(RunsToItemEnd, Unended), u"yz");
  EXPECT_EQ(TPIDLHelper::StrRetToString(PastItem, Unended), u"");
  EXPECT_EQ(TPIDLHelper::StrRetToString(Cstr, Item), u"123");
  EXPECT_EQ(TPIDLHelper::StrRetToString(FullCstr, Item), UnicodeString(260, u'a'));
  EXPECT_EQ(TPIDLHelper::StrRetToString(Unknown, Item), u"");
  // Only "?" with a digit after it is the marker to drop.
  for (const char16_t* Kept : {u"?", u"?a?b", u"a?1"}) {
    // "a?1" is kept whole although a digit follows its "?", whereas "?1?2?3" above, which begins
    // with the marker, becomes "123".
    STRRET R;
    R.pOleStr = Kept;
    EXPECT_EQ(TPIDLHelper::StrRetToString(R, Item), Kept);
  }
}

TEST(OXCShellIDLists, AValidArrayDecodesToItsParentAndItems) {
  const TBytes Parent = TBlockWriter().Item("desktop").Item("music").End().Bytes;
  const TBytes A = TBlockWriter().Item("a.mp3").End().Bytes;
  const TBytes B = TBlockWriter().Item("b").Item("c.mp3").End().Bytes;
  // The lists take 18, 9 and 12 bytes, so after the 16-byte header they start at 16, 34 and 43 and
  // the block is 55 bytes long. Its count is 2, as the parent is left out.
  const TBytes Block = ArrayOf({Parent, A, B});
  TOXCShellIDListArray R;
  ASSERT_TRUE(oxShellDecodeIDListArray(Block.data(), static_cast<Int64>(Block.size()), R));
  EXPECT_EQ(TBytes(R.Parent.begin(), R.Parent.end()), Parent);
  ASSERT_EQ(R.Items.size(), 2u);
  EXPECT_EQ(TBytes(R.Items[0].begin(), R.Items[0].end()), A);
  EXPECT_EQ(TBytes(R.Items[1].begin(), R.Items[1].end()), B);

  // No shell namespace names them: the parse answers false and makes no list.
  TMemoryStream Stream;
  Stream.WriteBuffer(Block.data(), static_cast<Int64>(Block.size()));
  TOwned<TOXCStringList> List;
  EXPECT_FALSE(oxShellParseIDList(nullptr, &Stream, List));
  EXPECT_EQ(List, nullptr);
  EXPECT_FALSE(oxShellParseIDList(nullptr, nullptr, List));
}

TEST(OXCShellIDLists, HostileArraysAreRefusedWithoutReadingOutside) {
  const TBytes Good = TBlockWriter().Item("x").End().Bytes;
  // Each list is 5 bytes (03 00 x 00 00). The header takes 12, the parent starts at 12, the item
  // at 17, and the block ends at 22.
  const TBytes Valid = ArrayOf({Good, Good});
  // Overwrites one 32-bit header field in a copy: position 0 is the count, 4 the parent's offset
  // and 8 the item's offset.
  auto Patched = [&](size_t At, Cardinal V) {
    TBytes B = Valid;
    std::memcpy(B.data() + At, &V, 4);
    return B;
  };
  // The large counts aim at overflow: 0xFFFFFFFF plus one for the parent wraps to 0 in 32 bits,
  // and 0x7FFFFFFF gives an offset table whose byte size wraps to 0 as well.
  struct TRow {
    const char* Name;
    TBytes Block;
  } Rows[] = {
      {"empty", {}},
      {"count cut short", {1, 0, 0}},
      {"count 0", TBlockWriter().U32(0).U32(8).End().Bytes},
      {"count negative", Patched(0, 0xFFFFFFFFu)},
      {"count huge", Patched(0, 0x7FFFFFFFu)},
      {"offsets cut short", TBytes(Valid.begin(), Valid.begin() + 10)},
      {"parent offset past the end", Patched(4, 0x7FFFFFF0u)},
      {"item offset at the end", Patched(8, static_cast<Cardinal>(Valid.size()))},
      {"item offset huge", Patched(8, 0xFFFFFFFFu)},
      {"item list runs past the end", TBytes(Valid.begin(), Valid.end() - 1)},
      {"item size past the end",
       [&] {
         TBytes B = Valid;
         // Byte 17 is the low byte of the item's size, so the item now claims 255 bytes where 5
         // are left.
         B[B.size() - 5] = 0xFF;
         return B;
       }()},
      {"odd size without an end",
       [&] {
         TBytes B = Valid;
         // Leaves 19 bytes: the item's size of 3 is still there, but its data and the end are
         // gone.
         B.resize(B.size() - 3);
         return B;
       }()},
  };
  for (const TRow& R : Rows) {
    TOXCShellIDListArray Out;
    // Filled beforehand, so the check below proves that a refused block also clears earlier
    // results.
    Out.Items.resize(3);
    const TBytes Exact(R.Block);
    EXPECT_FALSE(oxShellDecodeIDListArray(Exact.empty() ? nullptr : Exact.data(),
                                          static_cast<Int64>(Exact.size()), Out))
        << R.Name;
    EXPECT_TRUE(Out.Items.empty() && Out.Parent.empty()) << R.Name;
  }
  // A live stream of a hostile block also gives false.
  TMemoryStream Stream;
  const TBytes Hostile = Patched(0, 0x7FFFFFFFu);
  Stream.WriteBuffer(Hostile.data(), static_cast<Int64>(Hostile.size()));
  TOwned<TOXCStringList> List;
  EXPECT_FALSE(oxShellParseIDList(nullptr, &Stream, List));
}

}  // namespace
