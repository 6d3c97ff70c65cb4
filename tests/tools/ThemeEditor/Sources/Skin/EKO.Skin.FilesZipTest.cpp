// The file container against archives: what loading keeps and drops, round trips, and what a bad
// archive or a failing target leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGen.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace {

using namespace skinfiles_test;

void Load(TEKOSkinFiles& Files, const std::string& Archive, const TZipLimits* Limits = nullptr) {
  TOwned<TMemoryStream> Stream = StreamOf(Archive);
  Files.LoadFromZip(Stream.get(), Limits);
}

std::string Save(const TEKOSkinFiles& Files) {
  TMemoryStream Stream;
  Files.SaveToZip(&Stream);
  return TextOf(Stream);
}

// The entry names of an archive as the ZIP layer reads them.
std::vector<UnicodeString> EntryNames(const std::string& Archive) {
  TOwned<TMemoryStream> Stream = StreamOf(Archive);
  TZipReader Reader(Stream.get());
  std::vector<UnicodeString> Names;
  for (const TZipEntry& Entry : Reader.Entries())
    Names.push_back(Entry.Name);
  return Names;
}

// A container that must survive a refused load or save unchanged.
void Fill(TEKOSkinFiles& Files) {
  Put(Files, u"skin.xml", "<skin/>");
  Put(Files, u"views\\main.xml", "<view/>");
}
const TContent Filled = {{u"skin.xml", "<skin/>"}, {u"views\\main.xml", "<view/>"}};

// ---------------------------------------------------------------------------------------------
// What a load keeps

struct TLoadCase {
  const char* Name;
  std::vector<TFixtureEntry> Entries;
  TContent Members;
};

const std::string Big(70000, 'x');  // more than one Deflate block and a stored entry of size

const TLoadCase LoadCases[] = {
    {"folders become backslashes", {{"views/phone/main.xml", "<v/>"}}, {{u"views\\phone\\main.xml", "<v/>"}}},
    {"folder entries and empty files are dropped",
     {{"views/", ""}, {"empty.txt", ""}, {"skin.xml", "s"}, {"views/stored.xml", "v", 0}},
     {{u"skin.xml", "s"}, {u"views\\stored.xml", "v"}}},
    {"archive order, not name order",
     {{"z.png", "z"}, {"a.png", "a"}, {"m/b.png", "b"}},
     {{u"z.png", "z"}, {u"a.png", "a"}, {u"m\\b.png", "b"}}},
    {"names compare exactly, case included",
     {{"Skin.xml", "1"}, {"skin.xml", "2"}},
     {{u"Skin.xml", "1"}, {u"skin.xml", "2"}}},
    {"a UTF-8 name with its flag",
     {{"themes/b\xC3\xA4r/logo.png", "l", 8, true}},
     {{u"themes\\b\u00E4r\\logo.png", "l"}}},
    {"an unflagged name in code page 437",
     {{"themes/\x81"
       "ber.png",
       "u", 8, false}},
     {{u"themes\\\u00FCber.png", "u"}}},
    {"sizes in a data descriptor", {{"a.xml", Big, 8, false, true}}, {{u"a.xml", Big}}},
    {"a big stored entry", {{"b.bin", Big, 0}}, {{u"b.bin", Big}}},
};

TEST(SkinFilesZip, LoadKeepsFilesInArchiveOrder) {
  for (const TLoadCase& Case : LoadCases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    Fill(Files);  // replaced whole
    Load(Files, MakeZip(Case.Entries));
    EXPECT_EQ(ContentOf(Files), Case.Members);
  }
}

// Load, save, load again: the same names, order and bytes; the saved archive holds "/" names
// and nothing for the dropped entries.
TEST(SkinFilesZip, RoundTripKeepsNamesOrderAndBytes) {
  for (const TLoadCase& Case : LoadCases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    Load(Files, MakeZip(Case.Entries));
    const std::string Saved = Save(Files);
    std::vector<UnicodeString> Expected;
    for (const auto& [Name, Bytes] : Case.Members)
      Expected.push_back(StringReplace(Name, u"\\", u"/", TReplaceFlags{TReplaceFlag::rfReplaceAll}));
    EXPECT_EQ(EntryNames(Saved), Expected);
    TEKOSkinFiles Again;
    Load(Again, Saved);
    EXPECT_EQ(ContentOf(Again), Case.Members);
  }
}

TEST(SkinFilesZip, SaveFollowsTheContainerOrder) {
  TEKOSkinFiles Files;
  Load(Files, MakeZip({{"a.xml", "a"}, {"b.xml", "b"}, {"c.xml", "c"}}));
  Put(Files, u"a.xml", "rewritten");  // keeps its place
  Files.Remove(u"b.xml");
  Put(Files, u"b.xml", "back");   // goes to the end
  Files.OpenWrite(u"empty.xml");  // written, and dropped by the next load
  const std::string Saved = Save(Files);
  EXPECT_EQ(EntryNames(Saved), (std::vector<UnicodeString>{u"a.xml", u"c.xml", u"b.xml", u"empty.xml"}));
  TEKOSkinFiles Again;
  Load(Again, Saved);
  EXPECT_EQ(ContentOf(Again), (TContent{{u"a.xml", "rewritten"}, {u"c.xml", "c"}, {u"b.xml", "back"}}));
}

// Another reader agrees with what we write, where it is installed.
TEST(SkinFilesZip, SavedArchivePassesUnzip) {
  if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  TEKOSkinFiles Files;
  Put(Files, u"skin.xml", "<skin/>");
  Put(Files, u"views\\phone\\main.xml", std::string(5000, 'v'));
  Put(Files, u"themes\\b\u00E4r\\logo.png", Big);
  TTempFolder Folder;
  Folder.Write("skin.oxsm", Save(Files));
  const std::string Command = "unzip -tqq '" + (Folder / "skin.oxsm").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(Command.c_str()), 0);
}

// Deflate64 from an independent writer: 7-Zip's. A block of noise repeated 40,000 bytes later
// reaches past Deflate's 32 KiB window, so only a Deflate64 match can find it.
TEST(SkinFilesZip, Deflate64FromSevenZipLoadsAndSavesAsDeflate) {
  if (std::system("7zz i >/dev/null 2>&1") != 0) GTEST_SKIP() << "7zz is not installed";
  std::string Noise(40000, '\0');
  uint32_t State = 12345;
  for (char& C : Noise) {
    State = State * 1103515245u + 12345u;
    C = static_cast<char>(State >> 24);
  }
  const std::string Atlas = Noise + Noise + Noise;
  TTempFolder Folder;
  std::filesystem::create_directories(Folder / "in" / "views" / "phone");
  Folder.Write("in/skin.png", Atlas);
  Folder.Write("in/views/phone/main.xml", std::string(3000, 'v') + "<view/>");
  const TContent Expected = {{u"skin.png", Atlas},
                             {u"views\\phone\\main.xml", std::string(3000, 'v') + "<view/>"}};
  TContent Loaded[2];
  const char* Methods[] = {"Deflate64", "Deflate"};
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(Methods[I]);
    const std::string Archive = (Folder / (std::string(Methods[I]) + ".zip")).string();
    const std::string Command = "cd '" + (Folder / "in").string() + "' && 7zz a -tzip -mm=" + Methods[I] +
                                " '" + Archive + "' skin.png views >/dev/null 2>&1";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    if (std::system("unzip -v >/dev/null 2>&1") == 0) {
      EXPECT_EQ(std::system(("unzip -tqq '" + Archive + "' >/dev/null 2>&1").c_str()), 0);
    }
    TEKOSkinFiles Files;
    TMemoryStream Source;
    Source.LoadFromFile(U16(Archive));
    {
      TZipReader Written(&Source);
      for (const TZipEntry& Entry : Written.Entries())
        // With a 32 KiB window the noise does not shrink, so 7-Zip may store it instead.
        if (Entry.Name == u"skin.png") {
          EXPECT_EQ(Entry.Method == ZipMethodDeflate64, I == 0);
        }
    }
    Source.SetPosition(0);
    Files.LoadFromZip(&Source);
    Loaded[I] = ContentOf(Files);
    // Written back, every member is Deflate and loads with the same bytes.
    const std::string Saved = Save(Files);
    TOwned<TMemoryStream> SavedStream = StreamOf(Saved);
    TZipReader Reader(SavedStream.get());
    for (const TZipEntry& Entry : Reader.Entries())
      EXPECT_EQ(Entry.Method, ZipMethodDeflate) << U8(Entry.Name);
    TEKOSkinFiles Again;
    Load(Again, Saved);
    EXPECT_EQ(ContentOf(Again), Loaded[I]);
  }
  // 7-Zip's order of entries is its own; the bytes are what count.
  std::sort(Loaded[0].begin(), Loaded[0].end());
  std::sort(Loaded[1].begin(), Loaded[1].end());
  EXPECT_EQ(Loaded[0], Expected);
  EXPECT_EQ(Loaded[1], Expected);
}

// ---------------------------------------------------------------------------------------------
// What a load refuses

struct TRefusedCase {
  const char* Name;
  std::string Archive;
  TZipErrorCause Cause;
  const char16_t* Member;
  // The ZIP layer may already refuse the whole directory as damaged.
  bool OrNotAnArchive = false;
};

TZipLimits SmallLimits() {
  TZipLimits Limits;
  Limits.MaxEntries = 4;
  Limits.MaxMemberSize = 1000;
  Limits.MaxTotalSize = 1500;
  Limits.MaxNameLength = 40;
  return Limits;
}

std::vector<TRefusedCase> RefusedBeforeTheClear() {
  const TFixtureEntry Ok{"ok.xml", "fine"};
  return {
      {"no archive at all", "this is not a zip file", zcNotAnArchive, u""},
      {"nothing", "", zcNotAnArchive, u""},
      {"two entries that map to one member", MakeZip({Ok, {"a/b.xml", "1"}, {"a\\b.xml", "2"}}),
       zcDuplicateName, u"a\\b.xml"},
      {"a parent segment", MakeZip({Ok, {"views/../../x.xml", "x"}}), zcUnsafeName, u"views\\..\\..\\x.xml"},
      {"a leading slash", MakeZip({Ok, {"/etc/x", "x"}}), zcUnsafeName, u"\\etc\\x"},
      {"a drive letter", MakeZip({Ok, {"C:x.xml", "x"}}), zcUnsafeName, u"C:x.xml"},
      // In code page 437 the low bytes are pictures (0x01 is U+263A); as UTF-8 they stay controls.
      {"a control character", MakeZip({Ok, {"a\x01.xml", "x", 8, true}}), zcUnsafeName, u"a\x01.xml", true},
      {"an empty segment", MakeZip({Ok, {"views//a.xml", "x"}}), zcUnsafeName, u"views\\\\a.xml"},
      {"an unsupported method", MakeZip({Ok, {"lzma.bin", "x", 14}}), zcUnsupportedMethod, u"lzma.bin"},
      {"a member beyond its limit", MakeZip({Ok, {"big.bin", std::string(1001, 'b')}}), zcMemberTooLarge,
       u"big.bin"},
      {"a size that lies beyond the limit",
       MakeZip({Ok, {"bomb.bin", "b", 8, false, false, int64_t(1) << 31}}), zcMemberTooLarge, u"bomb.bin"},
      {"more than the archive may hold in all",
       MakeZip({Ok,
                {"1.bin", std::string(600, '1')},
                {"2.bin", std::string(600, '2')},
                {"3.bin", std::string(600, '3')}}),
       zcArchiveTooLarge, u""},
      {"too many entries", MakeZip({Ok, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}}), zcTooManyEntries,
       u""},
      {"too long a name", MakeZip({Ok, {std::string(41, 'n'), "x"}}), zcNameTooLong,
       u"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
  };
}

TEST(SkinFilesZip, DirectoryFaultsRaiseBeforeAnythingChanges) {
  const TZipLimits Limits = SmallLimits();
  for (const TRefusedCase& Case : RefusedBeforeTheClear()) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    Fill(Files);
    try {
      Load(Files, Case.Archive, &Limits);
      ADD_FAILURE() << "nothing raised";
    } catch (const EZipError& Error) {
      if (!(Case.OrNotAnArchive && Error.Cause() == zcNotAnArchive)) {
        EXPECT_EQ(Error.Cause(), Case.Cause) << U8(Error.Message());
        if (Case.Member[0] != 0) {
          EXPECT_EQ(Error.MemberName(), Case.Member);
        }
      }
      EXPECT_FALSE(Error.Message().empty());
    }
    EXPECT_EQ(ContentOf(Files), Filled);
  }
}

// Damage that only reading shows comes after the clear, with the members read so far.
TEST(SkinFilesZip, DataFaultsKeepTheMembersReadSoFar) {
  const struct {
    const char* Name;
    TFixtureEntry Bad;
    TZipErrorCause Cause;
  } Cases[] = {
      {"a wrong CRC", {"bad.xml", "payload", 8, false, false, -1, true}, zcCRCMismatch},
      // A match that reaches back before the first byte: inflating fails half-way.
      {"a distance beyond the output",
       {"bad.xml", std::string(140, 'v'), 8, false, false, -1, false,
        "\xB3\x29\xCB\x4C\x2D\xD7\xB7\xB3\x19\x0C\x14\x00"},
       zcDamaged},
      {"a stored entry longer than it says", {"bad.xml", "payload", 0, false, false, 3}, zcSizeMismatch},
      {"a deflated entry longer than it says",
       {"bad.xml", std::string(500, 'p'), 8, false, false, 20},
       zcSizeMismatch},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    Fill(Files);
    try {
      Load(Files, MakeZip({{"first.xml", "1"}, Case.Bad, {"last.xml", "3"}}));
      ADD_FAILURE() << "nothing raised";
    } catch (const EZipError& Error) {
      EXPECT_EQ(Error.MemberName(), u"bad.xml") << U8(Error.Message());
      // A lying size or a flipped bit may show as damage, as a size mismatch or as a wrong CRC,
      // depending on where inflating stops; a wrong CRC alone is always that.
      if (Case.Cause == zcCRCMismatch) {
        EXPECT_EQ(Error.Cause(), Case.Cause);
      }
    }
    EXPECT_EQ(ContentOf(Files), (TContent{{u"first.xml", "1"}}));
  }
}

TEST(SkinFilesZip, TruncatedArchivesNeverChangeTheContainer) {
  const std::string Archive =
      MakeZip({{"skin.xml", std::string(3000, 's')}, {"views/a.xml", Big}, {"b.png", "b"}});
  for (int Sixteenth = 0; Sixteenth < 16; ++Sixteenth) {
    SCOPED_TRACE(Sixteenth);
    TEKOSkinFiles Files;
    Fill(Files);
    EXPECT_THROW(Load(Files, Archive.substr(0, Archive.size() * Sixteenth / 16)), EZipError);
    EXPECT_EQ(ContentOf(Files), Filled);
  }
}

// ---------------------------------------------------------------------------------------------
// What a save refuses

// Takes Limit bytes, then refuses every further byte.
class TFailingStream : public TMemoryStream {
  OXC_CLASS(TFailingStream, TMemoryStream)
 public:
  explicit TFailingStream(Int64 ALimit = 0) : FLimit(ALimit) {}
  Int64 Write(const void* Buffer, Int64 Count) override {
    const Int64 Room = std::max<Int64>(0, FLimit - Position());
    return inherited::Write(Buffer, std::min(Count, Room));
  }

 private:
  Int64 FLimit;
};

TEST(SkinFilesZip, RefusedNamesLeaveTheTargetUntouched) {
  const struct {
    const char* Name;
    const char16_t* Bad;
    const char16_t* Other;
  } Cases[] = {
      {"a parent folder", u"views\\..\\..\\x.xml", nullptr},
      {"a rooted name", u"\\etc\\x", nullptr},
      {"a drive", u"C:\\x", nullptr},
      {"a name that saves like another", u"a/b.xml", u"a\\b.xml"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEKOSkinFiles Files;
    Fill(Files);
    if (Case.Other) Put(Files, Case.Other, "o");
    Put(Files, Case.Bad, "x");
    const TContent Before = ContentOf(Files);
    TOwned<TMemoryStream> Target = StreamOf("the old file");
    Target->SetPosition(0);
    EXPECT_THROW(Files.SaveToZip(Target.get()), EZipError);
    EXPECT_EQ(TextOf(*Target), "the old file");
    EXPECT_EQ(ContentOf(Files), Before);
  }
}

TEST(SkinFilesZip, FailingTargetRaisesAndKeepsTheContainer) {
  TEKOSkinFiles Files;
  Fill(Files);
  Put(Files, u"b.bin", Big);
  const Int64 Whole = static_cast<Int64>(Save(Files).size());
  for (Int64 Limit : {Int64(0), Int64(1), Int64(30), Whole / 2, Whole - 1}) {
    SCOPED_TRACE(Limit);
    TFailingStream Target(Limit);
    EXPECT_THROW(Files.SaveToZip(&Target), EZipError);
    EXPECT_EQ(Target.Size(), 0);
    EXPECT_EQ(ContentOf(Files), (TContent{Filled[0], Filled[1], {u"b.bin", Big}}));
  }
  TFailingStream Roomy(Whole);
  Files.SaveToZip(&Roomy);
  EXPECT_EQ(Roomy.Size(), Whole);
}

// ---------------------------------------------------------------------------------------------
// The archive generator's whole catalogue, written without our reader: every well-formed archive
// loads and saves back to the same members; every hostile one raises the ZIP reader's error, and
// where the directory already shows the fault the container keeps what it held.

// The catalogue's name for the unsafe name that holds a NUL.
std::string UnsafeNulForm() {
  const std::vector<std::string> Names = skingen::UnsafeNames();
  for (size_t I = 0; I < Names.size(); ++I)
    if (Names[I].find('\0') != std::string::npos) return "unsafe-" + std::to_string(I);
  return {};
}

TEST(SkinFilesZip, EveryFormOfTheGeneratorLoadsOrIsRefused) {
  const char* const ShownByTheDirectory[] = {"duplicate", "unsafe-",        "unsupported",
                                             "encrypted", "huge-directory", "not-a-zip"};
  for (const skingen::TNamedArchive& Form : skingen::Catalogue()) {
    SCOPED_TRACE(Form.Name + ": " + Form.Description);
    const std::string Archive(Form.Archive.begin(), Form.Archive.end());
    TEKOSkinFiles Files;
    Fill(Files);
    if (Form.WellFormed) {
      Load(Files, Archive);
      EXPECT_GT(Files.Count(), 0);
      const TContent Loaded = ContentOf(Files);
      TEKOSkinFiles Again;
      Load(Again, Save(Files));
      EXPECT_EQ(ContentOf(Again), Loaded);
      continue;
    }
    try {
      Load(Files, Archive);
      // One hostile name arrives harmless: libzip itself reads a NUL inside a name as a space
      // ("a\0b" becomes "a b"), so that archive loads, and only with safe names.
      EXPECT_EQ(Form.Name, UnsafeNulForm()) << "a hostile archive loaded";
      for (const UnicodeString& Name : Files.Names())
        EXPECT_TRUE(IsSafeZipMemberName(Name)) << U8(Name);
      continue;
    } catch (const EZipError&) {
    }
    const Boolean Shown = std::any_of(std::begin(ShownByTheDirectory), std::end(ShownByTheDirectory),
                                      [&](const char* Prefix) { return Form.Name.rfind(Prefix, 0) == 0; });
    if (Shown) {
      EXPECT_EQ(ContentOf(Files), Filled);
    }
  }
}

}  // namespace
