/*
 * Checks how track templates such as "%R - %T" are turned into text. The fixtures hold a factory,
 * which compiles and evaluates templates, and a context, which Setup binds to a track, an index, a
 * total and a file format. The base fixture binds the shared demo track, and the derived ones bind
 * a track whose dates and tags the test sets, or also replace the source of drive names. A context
 * keeps the file name, format and position it has fetched until the next Setup, so tests that
 * change the file name call Setup again. The later tests cover that caching, templates evaluated
 * without a track, and a descendant factory with functions of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Utils.FileSystem.Watcher.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Shell.h"
#include "TestLocale.h"
#include "audio/OXR.FileInfo.Formatter.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.DateUtils.h"

#include "TestSupport.h"

namespace {

// A factory and a context bound to a track, by default the demo track as the skin previews use it.
class TrackTemplates : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    Factory = MakeOwned<TOXRFileInfoFormatStringFactory>();
    // Index 1 and total 1 are what %in and %Total show as "01". The empty last argument gives no
    // file format, so %E takes it from the file name, here "MP3".
    Context.Setup(TOXRFileInfoPreview::Instance(), 1, 1, UnicodeString());
  }

  // The result goes through VarToStr, so functions that give a number can be compared as text too.
  // Exceptions pass through to the caller, which the tests using RaisedBy depend on.
  std::string Eval(const UnicodeString& Template) {
    return U8(VarToStr(Factory->Evaluate(Template, &Context)));
  }

  // The demo track's file name and folder, which follow the user's music folder.
  static UnicodeString DemoFile() { return TOXRFileInfoPreview::Instance()->FileName(); }
  // Expected folder texts are worked out from this path instead of being written down, since it
  // differs between machines.
  static UnicodeString DemoDir() { return oxExtractFileDir(DemoFile()); }

  TOwned<TOXRFileInfoFormatStringFactory> Factory;
  TOXRFileInfoFormatStringContext Context;
};

struct TCase {
  UnicodeString Template;
  UnicodeString Expected;
};

TEST_F(TrackTemplates, DemoTrackGivesTheSampleValues) {
  // Most values are tag texts shown as they are, while sizes and rates are formatted: the file
  // size of 10,244,096 bytes divided by 1,048,576 is 9.7695, shown as "9.77 MB".
  const TCase Cases[] = {
      {u"%R - %T", u"Artist - Title"},
      {u"%L", u"5:20"},
      {u"%B", u"256 kbps"},
      {u"%H", u"44 kHz"},
      {u"%C", u"Stereo"},
      {u"%E", u"MP3"},
      {u"%F", u"DemoTrack"},
      {u"%FileName(1)", u"DemoTrack.mp3"},
      {u"%tn/%TrackTotal", u"10/21"},
      {u"%dn/%DiskTotal", u"01/02"},
      {u"%in", u"01"},
      {u"%Total", u"01"},
      {u"%dc", u"2006.08.08"},
      {u"%tc", u"01:13:25"},
      {u"%FileCreatedDateAndTime", u"2006.08.08 01:13:25"},
      {u"%dm %tm", u"2021.12.31 08:26:13"},
      {u"%FileModifiedDateAndTime", u"2021.12.31 08:26:13"},
      {u"%S", u"9.77 MB"},
      {u"%BitDepth", u"16 bit"},
      {u"%BPM", u"90"},
      {u"%Y", u"2007"},
      {u"%A by %AlbumArtist", u"Album by AlbumArtist"},
      {u"%G", u"Genre"},
      {u"%Comment", u"Here is very long comment"},
      {u"%Composer|%Copyright|%EncodedBy", u"Composer|Copyright|Encoded By"},
      {u"%Lyrics|%Lyricist|%Publisher", u"Lyrics|Lyricist|Publisher"},
      {u"%Link", u"https://www.example.com/"},
      // Tags without a sample value.
      {u"[%Mood%ISRC%Catalog%Conductor%AlbumGain%TrackGain]", u"[]"},
      {u"%Tag(Mood)", u"Mood"},
      {u"%Tag(Anything at all)", u"Anything at all"},
      // Template functions still work inside the dialect.
      {u"%Up(%T)", u"TITLE"},
      {u"%IF(%Mood,mood,no mood)", u"no mood"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Eval(C.Template), U8(C.Expected)) << U8(C.Template);
}

TEST_F(TrackTemplates, DemoTrackIsOneObjectWithFixedValues) {
  TOXRFileInfoPreview* Demo = TOXRFileInfoPreview::Instance();
  EXPECT_EQ(TOXRFileInfoPreview::Instance(), Demo);
  // The sample values agree with one another: 320 seconds (5:20) at 256 kbps is 320 x 256,000 / 8
  // = 10,240,000 bytes of sound. The file is 4,096 bytes larger.
  EXPECT_EQ(Demo->StreamInfo().Size, 10240000);
  EXPECT_EQ(Demo->FileSize(), 10244096);
  EXPECT_EQ(Demo->FileDateOfCreation(), EncodeDateTime(2006, 8, 8, 1, 13, 25, 0));
  EXPECT_EQ(Demo->FileDateOfModification(), EncodeDateTime(2021, 12, 31, 8, 26, 13, 0));
  // Fixed dates also after a reset, which would otherwise ask the file system.
  Demo->ResetFileTimes();
  EXPECT_EQ(Demo->FileDateOfCreation(), EncodeDateTime(2006, 8, 8, 1, 13, 25, 0));
  EXPECT_EQ(U8(Demo->FileName()),
            U8(oxIncludeTrailingPathDelimiter(oxShellGetMyMusicPath()) + u"DemoTrack.mp3"));
}

TEST_F(TrackTemplates, EveryAliasCallsItsMacro) {
  // Each row is evaluated by alias and by full name, and both must give the same text. The folder
  // rows are computed because they follow the demo track's path.
  const struct {
    UnicodeString Alias, Name, Expected;
  } Aliases[] = {
      {u"A", u"Album", u"Album"},
      {u"R", u"Artist", u"Artist"},
      {u"B", u"Bitrate", u"256 kbps"},
      {u"C", u"Channels", u"Stereo"},
      {u"dn", u"DiskNumber", u"01"},
      {u"L", u"Duration", u"5:20"},
      {u"G", u"Genre", u"Genre"},
      {u"in", u"Index", u"01"},
      {u"H", u"SampleRate", u"44 kHz"},
      {u"T", u"Title", u"Title"},
      {u"tn", u"TrackNumber", u"10"},
      {u"Y", u"Year", u"2007"},
      {u"dc", u"FileCreatedDate", u"2006.08.08"},
      {u"tc", u"FileCreatedTime", u"01:13:25"},
      {u"E", u"FileFormat", u"MP3"},
      {u"dm", u"FileModifiedDate", u"2021.12.31"},
      {u"tm", u"FileModifiedTime", u"08:26:13"},
      {u"S", u"FileSize", u"9.77 MB"},
      {u"D", u"FileDir", DemoDir()},
      {u"F", u"FileName", u"DemoTrack"},
      {u"pd", u"FileParentDir", oxExtractLastPathParts(DemoDir(), 1)},
  };
  for (const auto& A : Aliases) {
    SCOPED_TRACE(U8(A.Alias));
    EXPECT_EQ(Eval(u"%" + A.Alias), U8(A.Expected));
    EXPECT_EQ(Eval(u"%" + A.Name), U8(A.Expected));
    // Names ignore ASCII case, so every alias is also found with its case swapped.
    UnicodeString Swapped = A.Alias;
    // Shifting by 32 swaps the case of ASCII letters only, which is enough because the aliases
    // hold nothing else: "dn" becomes "DN" and "T" becomes "t". Since lookup ignores case, no two
    // aliases may differ in case alone.
    for (Char& Ch : Swapped)
      Ch = Ch >= u'a' ? static_cast<Char>(Ch - 32) : static_cast<Char>(Ch + 32);
    EXPECT_EQ(Eval(u"%" + Swapped), U8(A.Expected));
    TOXCExpressionFunctionInfo* Info;
    // Info has no value until the lookup succeeds, so a failed lookup must end the test before the
    // next line reads it.
    ASSERT_TRUE(Factory->Functions()->FindByName(A.Alias, Info));
    EXPECT_EQ(Info->Category(), TOXCExpressionFunctionInfo::AliasCategory);
  }
}

TEST_F(TrackTemplates, BrokenTemplatesNeverRaise) {
  EXPECT_FALSE(Factory->RaiseSyntaxErrors());
  // Where an error cuts a template short, the text before it is kept: "%T %Zzz and more" gives
  // "Title ". With nothing before the error, the template itself comes back, as "%Unknown" does.
  const TCase Cases[] = {
      // A macro character at the end is literal; one before a blank is an unknown function, which
      // ends the template there.
      {u"%Album%", u"Album%"},
      {u"%Album% - %Title", u"Album"},
      {u"%Unknown", u"%Unknown"},
      {u"%T %Zzz and more", u"Title "},
      {u"100% sure", u"100"},
      {u"%%", u"%%"},
      // An open bracket leaves the call without its argument.
      {u"%Up(%T", u"%Up(%T"},
      {u"%T: %Up(%A", u"Title: "},
      {u"%T %Up(x%Low)!", u"Title X!"},
      {u"%Tag", u"%Tag"},
      {u"%PrefixTrim(a,b)", u"%PrefixTrim(a,b)"},
      {u"x%!y", u"xy"},
  };
  for (const TCase& C : Cases) {
    // Result is declared outside the action, so that one case can report both an unexpected
    // exception and a wrong text.
    std::string Result;
    EXPECT_EQ(RaisedBy([&] { Result = Eval(C.Template); }), "") << U8(C.Template);
    EXPECT_EQ(Result, U8(C.Expected)) << U8(C.Template);
  }
}

TEST_F(TrackTemplates, PrefixFunctionsMoveOrDropTheArticle) {
  // The article counts only at the very start and with a blank after it, so "Theory", "Abba" and "
  // The Band" stay as they are. Case is ignored in the match, but the moved article gets a fixed
  // spelling: "THE THE" becomes "THE, The". "The " alone leaves nothing in front of the comma.
  const TCase Cases[] = {
      {u"%PrefixToTail(The Band)", u"Band, The"},
      {u"%PrefixToTail(a band)", u"band, A"},
      {u"%PrefixToTail(THE THE)", u"THE, The"},
      {u"%PrefixToTail(The )", u", The"},
      {u"%PrefixToTail(Theory)", u"Theory"},
      {u"%PrefixToTail(Abba)", u"Abba"},
      {u"%PrefixToTail( The Band)", u" The Band"},
      {u"%PrefixTrim(The Band)", u"Band"},
      {u"%PrefixTrim(A Band)", u"Band"},
      {u"%PrefixTrim(Theory)", u"Theory"},
      {u"%PrefixTrim(%T)", u"Title"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Eval(C.Template), U8(C.Expected)) << U8(C.Template);
}

// ---------------------------------------------------------------------------------------------
// Tracks of our own.

class TDatedTrack : public TOXRFileInfo {
 public:
  TDateTime Created = 0;
  TDateTime Modified = 0;

 protected:
  // Supplies the dates chosen by the test in place of a file system lookup.
  // UnknownOrMissingDatesAreEmpty calls ResetFileTimes after each change, so that they are fetched
  // again.
  void FetchFileTimes(TDateTime& Creation, TDateTime& Modification) override {
    Creation = Created;
    Modification = Modified;
  }
};

class OwnTrackTemplates : public TrackTemplates {
 protected:
  void SetUp() override {
    TrackTemplates::SetUp();
    Track = MakeOwned<TDatedTrack>();
    // Binds the context to this track instead of the demo track. An index and total of 0 mean
    // unknown, and %in and %Total are then empty.
    Context.Setup(Track.get(), 0, 0, UnicodeString());
  }
  void UseFile(const UnicodeString& FileName) {
    Track->SetFileName(FileName);
    // Without a new Setup the context would go on using the file name and format it fetched for
    // the file before.
    Context.Setup(Track.get(), 0, 0, UnicodeString());
  }

  TOwned<TDatedTrack> Track;
};

TEST_F(OwnTrackTemplates, MacrosReadTheStreamAndTags) {
  Track->SetText(TOXRTag::Artist, u"Ann;Bob");
  // In the multi-value tags each ";" is shown as "; ", even at the end, so "calm;" becomes "calm;
  // ". Album is not such a tag and keeps its bare ";".
  Track->SetText(TOXRTag::Genre, u"Rock;Pop;Jazz");
  Track->SetText(TOXRTag::Mood, u"calm;");
  Track->SetText(TOXRTag::Lyricist, u"X;Y");
  Track->SetText(TOXRTag::Album, u"Side A;Side B");
  // The track number is the tag's own text, so it shows as "7" and not "07", unlike the context's
  // index, which is padded to two digits.
  Track->SetText(TOXRTag::Track, u"7");
  TOXRStreamInfo& Stream = Track->StreamInfo();
  // The duration is in milliseconds: 3,725 seconds is 3,600 + 120 + 5, shown as "1:02:05".
  Stream.Duration = 3725000;
  Stream.SampleRate = 22050;
  Stream.Bitrate = 0;
  Stream.BitDepth = TOXRBitDepth::Make(32, true);
  Stream.Channels = TOXRChannels::Make(6);
  // %S shows this file size and not the size in the stream data, which this test leaves unset.
  Track->SetFileSize(512);
  const TCase Cases[] = {
      {u"%R", u"Ann; Bob"},
      {u"%G", u"Rock; Pop; Jazz"},
      {u"%Mood", u"calm; "},
      {u"%Lyricist", u"X; Y"},
      // Only the multi-value tags are spread out.
      {u"%A", u"Side A;Side B"},
      {u"[%tn/%TrackTotal]", u"[7/]"},
      {u"[%dn/%DiskTotal]", u"[/]"},
      {u"%L", u"1:02:05"},
      {u"%H", u"22 kHz"},
      {u"%B", u"0 kbps"},
      {u"%BitDepth", u"32 bit float"},
      {u"%C", u"5.1 Surround"},
      {u"%S", u"512 B"},
      {u"[%BPM]", u"[0]"},
      {u"[%Comment]", u"[]"},
      {u"[%Tag(Title)]", u"[]"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Eval(C.Template), U8(C.Expected)) << U8(C.Template);

  // No Setup is needed here: stream values and tags are read from the track at each evaluation.
  // The joint stereo mark changes the text for two channels from "Stereo" to "Joint Stereo".
  Stream.Channels = TOXRChannels{static_cast<Word>(2 | TOXRChannels::JointStereo)};
  Stream.BitDepth = TOXRBitDepth{};
  Track->SetText(TOXRTag::Title, u"Song");
  EXPECT_EQ(Eval(u"%C"), "Joint Stereo");
  EXPECT_EQ(Eval(u"[%BitDepth]"), "[]");
  EXPECT_EQ(Eval(u"%Tag(Title)"), "Song");
}

// For %FileName, level 0 is the whole path, 1 the name with its extension, and other or unreadable
// levels the name without it. With no level a path gives the bare name, but a URL is given whole.
// %FileDir takes no notice of its argument.
TEST_F(OwnTrackTemplates, FolderAndFileNamesOfPaths) {
  // Without a level, %FileParentDir gives the last folder, or the last two when the last one is a
  // disc folder, so that "Disc 2" appears with its album. A level sets the number of folders
  // instead, 0 meaning the whole path and an unreadable one counting as 1. "CD 2" is no disc
  // folder because of its blank, so it stands alone.
  const struct {
    UnicodeString File, Template, Expected;
  } Cases[] = {
      {u"C:\\Music\\Band\\Album\\Disc 2\\01.mp3", u"%FileParentDir", u"Album\\Disc 2"},
      {u"C:\\Music\\Band\\Album\\Disc 2\\01.mp3", u"%FileParentDir(2)", u"Album\\Disc 2"},
      {u"C:\\Music\\Band\\Album\\CD 2\\01.mp3", u"%FileParentDir", u"CD 2"},
      {u"C:\\Music\\Band\\Album\\CD1\\track.mp3", u"%pd", u"Album\\CD1"},
      {u"C:\\Music\\Band\\Album\\DISK3\\track.mp3", u"%pd", u"Album\\DISK3"},
      {u"C:\\Music\\Band\\Album\\disk  4\\track.mp3", u"%pd", u"Album\\disk  4"},
      {u"C:\\Music\\Band\\Album\\DiSc\u00A05\\track.mp3", u"%pd", u"DiSc\u00A05"},
      {u"C:\\Music\\Band\\Album\\CD\uFF11\\track.mp3", u"%pd", u"Album\\CD\uFF11"},
      {u"C:\\Music\\Band\\Album\\cd1\\track.mp3", u"%pd", u"cd1"},
      {u"C:\\Music\\Band\\Album\\Disco\\track.mp3", u"%pd", u"Disco"},
      {u"C:\\Music\\Band\\Album\\Disc\\track.mp3", u"%pd", u"Disc"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileParentDir", u"Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileParentDir(2)", u"Band\\Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileParentDir( 3 )", u"Music\\Band\\Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileParentDir(x)", u"Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileParentDir(0)", u"C:\\Music\\Band\\Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileDir", u"C:\\Music\\Band\\Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileDir(2)", u"C:\\Music\\Band\\Album"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName", u"01"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName(0)", u"C:\\Music\\Band\\Album\\01.mp3"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName(1)", u"01.mp3"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName(2)", u"01"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName(-4)", u"01"},
      {u"C:\\Music\\Band\\Album\\01.mp3", u"%FileName(x)", u"01"},
      {u"/home/ann/Music/Band/Album/CD2/01.flac", u"%pd", u"Album/CD2"},
      {u"/home/ann/Music/Band/Album/CD2/01.flac", u"%D", u"/home/ann/Music/Band/Album/CD2"},
      {u"/home/ann/Music/Band/Album/CD2/01.flac", u"%F(1) %E", u"01.flac FLAC"},
      {u"/home/ann/Music/no extension", u"%F|%E|", u"no extension||"},
      // A URL is named whole, and has no file format.
      {u"http://host/music/a.mp3", u"%FileParentDir", u"music"},
      {u"http://host/music/a.mp3", u"%FileParentDir(2)", u"host/music"},
      {u"http://host/music/a.mp3", u"%FileDir", u"http://host/music"},
      {u"http://host/music/a.mp3", u"%F", u"http://host/music/a.mp3"},
      {u"http://host/music/a.mp3", u"%F(1)", u"a.mp3"},
      {u"http://host/music/a.mp3", u"%F(2)", u"a"},
      {u"http://host/music/a.mp3", u"[%E]", u"[]"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.File) + " " + U8(C.Template));
    // Each case binds its own file, as the context would otherwise keep the name from the case
    // before.
    UseFile(C.File);
    EXPECT_EQ(Eval(C.Template), U8(C.Expected));
  }
}

TEST(DiscFolderNames, FollowTheirRules) {
  // "CD" must be in capitals with a digit directly after it, and what follows the digit does not
  // matter, as in "CD0x". "Disc" and "Disk" match in any case and may have spaces before the
  // digit, but not a tab. Full-width digits count as digits.
  const struct {
    UnicodeString Name;
    bool Disc;
  } Cases[] = {
      {u"CD1", true},      {u"CD0x", true},       {u"CD\uFF19", true}, {u"CD", false},    {u"CD 1", false},
      {u"cd1", false},     {u"Cd1", false},       {u"CDx", false},     {u"Disc 2", true}, {u"DISK3", true},
      {u"disk  4", true},  {u"dIsC\uFF10", true}, {u"Disc", false},    {u"Disc ", false}, {u"Disco", false},
      {u"Disk  x", false}, {u"Dis1", false},      {u"Dix 1", false},   {u"", false},      {u"Disc\t1", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TOXRFileInfoFormatStringFactory::IsDiscFolderName(C.Name), C.Disc) << U8(C.Name);
}

// A volume source with "/" labelled "DemoDisk"; no other volume answers.
class TOneDiskSource : public TOXCVolumeSource {
 public:
  std::vector<TOXCMountEntry> Volumes() override { return {{u"/dev/sda1", u"/", u"ext4", u"rw"}}; }
  TOXCDriveKind DriveType(const UnicodeString&) override { return dkFixed; }
  Boolean VolumeInformation(const UnicodeString& Root, UnicodeString& Label, Cardinal& Serial) override {
    // Other roots get no answer, which is why the file on C: is named "Drive (C:\)" in the test
    // below, without a label.
    if (Root != u"/") return false;
    Label = u"DemoDisk";
    Serial = 1;
    return true;
  }
  Boolean MediaPresent(const UnicodeString&) override { return true; }
  // No handle is opened for watching changes, so the set of volumes stays the fixed one above.
  Integer OpenChangeHandle(short&) override { return -1; }
};

class DriveRootTemplates : public OwnTrackTemplates {
 protected:
  void SetUp() override {
    OwnTrackTemplates::SetUp();
    // The source is exchanged while the drive manager is down, so that the restarted manager takes
    // its drives from the new source.
    FinalizeDriveManager();
    TOXCDriveManager::SetVolumeSource(std::make_shared<TOneDiskSource>());
    InitializeDriveManager();
  }
  void TearDown() override {
    // Undoes the exchange in the same order, before the base fixture goes, so that later tests do
    // not find "DemoDisk".
    FinalizeDriveManager();
    TOXCDriveManager::SetVolumeSource(nullptr);
    InitializeDriveManager();
    OwnTrackTemplates::TearDown();
  }
};

TEST_F(DriveRootTemplates, FileInARootIsNamedByItsDrive) {
  // A file directly in a root has no parent folder to name, so %FileParentDir gives the drive's
  // display name, and a level of 2 changes nothing. %FileDir still gives the plain path. "/media"
  // has a folder name of its own, so the drive is not used there.
  const struct {
    UnicodeString File, Template, Expected;
  } Cases[] = {
      {u"/01.mp3", u"%FileParentDir", u"DemoDisk (/)"},
      {u"/01.mp3", u"%FileParentDir(2)", u"DemoDisk (/)"},
      {u"/01.mp3", u"%FileDir", u"/"},
      {u"C:\\01.mp3", u"%pd", u"Drive (C:\\)"},
      {u"C:\\01.mp3", u"%D", u"C:\\"},
      {u"/media/01.mp3", u"%pd", u"media"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.File) + " " + U8(C.Template));
    UseFile(C.File);
    EXPECT_EQ(Eval(C.Template), U8(C.Expected));
  }
}

TEST_F(OwnTrackTemplates, RandomStaysWithinItsBound) {
  // The bound is held to 1..127: larger arguments neither wrap nor widen it.
  const struct {
    // With no argument the bound is 100. Zero and negative arguments are raised to 1, which leaves
    // 0 as the only result. %BPM reads as 0 on this track without tags, so it ends as 1 too.
    UnicodeString Template;
    Integer Bound;
  } Cases[] = {
      {u"%Random", 100},      {u"%Random()", 100},   {u"%Random(0)", 1},     {u"%Random(1)", 1},
      {u"%Random(-7)", 1},    {u"%Random(2)", 2},    {u"%Random(127)", 127}, {u"%Random(200)", 127},
      {u"%Random(300)", 127}, {u"%Random(%BPM)", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.Template));
    // The template is compiled once and evaluated many times, so a number drawn at compile time
    // and then repeated would fail the spread checks below.
    TOwned<TOXCExpression> E = Factory->Compile(C.Template, true);
    // The starting values lie outside the valid range on opposite sides, so the first valid draw
    // replaces both.
    Integer Lowest = C.Bound, Highest = -1;
    for (int I = 0; I < 2000; ++I) {
      const Integer V = E->Evaluate(&Context).AsInteger();
      Lowest = std::min(Lowest, V);
      Highest = std::max(Highest, V);
    }
    // Zero itself must turn up. With the widest bound, 127, and an even spread, 2000 draws would
    // miss it about once in seven million runs.
    EXPECT_EQ(Lowest, 0);
    // The result must stay below the bound, which is itself excluded. For 127 the highest draw has
    // to lie in 114..126, since 127 - 1 - 12 = 114. For 2 the tenth is 0 in whole numbers, so 1
    // must be drawn.
    EXPECT_LT(Highest, C.Bound);
    // Spread over the range: 2000 draws all missing its top tenth is beyond chance.
    EXPECT_GE(Highest, C.Bound - 1 - C.Bound / 10);
  }
  // The argument is converted, not parsed leniently.
  EXPECT_NE(RaisedBy([&] { Eval(u"%Random(many)"); }), "");
}

TEST_F(OwnTrackTemplates, TodayFormatsTheClock) {
  // The clock stands still unless the test advances it, so the seconds can be compared exactly.
  auto Clock = std::make_shared<TVirtualClock>(0, EncodeDateTime(2024, 2, 29, 17, 4, 5, 0));
  TClockOverride Override(Clock);
  EXPECT_EQ(Eval(u"%Today"), "2024.02.29 17:04:05");
  EXPECT_EQ(Eval(u"%Today(yyyy)"), "2024");
  // The month name is English because the fixture pins the en_US locale.
  EXPECT_EQ(Eval(u"%Today(d mmmm)"), "29 February");
  // Not folded away: a compiled template reads the clock each time.
  TOwned<TOXCExpression> E = Factory->Compile(u"%Today(ss)", true);
  EXPECT_EQ(VarToStr(E->Evaluate(&Context)), u"05");
  // Two seconds in milliseconds, which takes the compiled template from "05" to "07" without
  // another Setup.
  Clock->Advance(2000);
  EXPECT_EQ(VarToStr(E->Evaluate(&Context)), u"07");
}

TEST_F(OwnTrackTemplates, UnknownOrMissingDatesAreEmpty) {
  const UnicodeString AllDates = u"[%dc|%tc|%FileCreatedDateAndTime|%dm|%tm|%FileModifiedDateAndTime]";
  // Zero, negative and NaN dates all count as unknown. -36000.5 also has a time of day, which must
  // not show on its own.
  const TDateTime Unknown[] = {0.0, -1.0, -36000.5, std::numeric_limits<double>::quiet_NaN()};
  for (const TDateTime D : Unknown) {
    SCOPED_TRACE(D);
    Track->Created = D;
    Track->Modified = D;
    Track->ResetFileTimes();
    // All six macros are empty, which leaves only the five separators between the brackets.
    EXPECT_EQ(Eval(AllDates), "[|||||]");
  }
  // A date whose time is zero still shows.
  Track->Created = EncodeDate(2001, 2, 3);
  Track->Modified = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  Track->ResetFileTimes();
  EXPECT_EQ(Eval(AllDates),
            "[2001.02.03|00:00:00|2001.02.03 00:00:00|1999.12.31|23:59:58|1999.12.31 23:59:58]");
}

TEST_F(OwnTrackTemplates, DatesFollowTheUsersLocale) {
  Track->Created = EncodeDateTime(2006, 8, 8, 13, 5, 9, 0);
  Track->Modified = Track->Created;
  // The hour stays on the 24-hour clock; only the time separator is the locale's.
  const struct {
    const char* Locale;
    std::string Expected;
  } Cases[] = {
      {"en_US.UTF-8", "2006.08.08 13:05:09"},
      {"fi_FI.UTF-8", "2006.08.08 13.05.09"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Locale);
    // This pin lies over the one made by the fixture. It ends with each pass of the loop and puts
    // en_US back before the next locale is set.
    TPinnedLocale Locale(C.Locale);
    // The dots in the date are part of the format and stay the same in both locales, while the
    // time separator changes from ":" to ".".
    EXPECT_EQ(Eval(u"%dc %tc"), C.Expected);
    EXPECT_EQ(Eval(u"%FileModifiedDateAndTime"), C.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The context.

// A context that knows a list, counting how often it is asked.
class TListContext : public TOXRFileInfoFormatStringContext {
 public:
  Integer ListIndex = 5, ListTotal = 7;
  int IndexAsked = 0, TotalAsked = 0, FormatAsked = 0;

 protected:
  // Called when Setup gave no positive index. The count shows whether the context kept the answer
  // or asked again.
  Integer GetIndex() override {
    ++IndexAsked;
    return ListIndex;
  }
  Integer GetTotal() override {
    ++TotalAsked;
    return ListTotal;
  }
  // Only counts the call and leaves the work to the base class, so the test sees the real file
  // format.
  UnicodeString GetFileFormat() override {
    ++FormatAsked;
    return TOXRFileInfoFormatStringContext::GetFileFormat();
  }
};

TEST_F(OwnTrackTemplates, IndexAndTotalOfTheContext) {
  // Numbers are padded to at least two digits and never cut, so 123 and 4567 stay whole. Zero and
  // negative values are unknown and show as nothing, since the base context has no list to ask.
  const struct {
    Integer Index, Total;
    std::string Expected;
  } Cases[] = {
      {0, 0, "[/]"}, {-3, -1, "[/]"}, {1, 9, "[01/09]"}, {3, 12, "[03/12]"}, {123, 4567, "[123/4567]"},
  };
  for (const auto& C : Cases) {
    Context.Setup(Track.get(), C.Index, C.Total, UnicodeString());
    EXPECT_EQ(Eval(u"[%in/%Total]"), C.Expected) << C.Index << "/" << C.Total;
  }

  // Unknown positions are asked of the context once, and its answer kept until the next setup.
  TListContext List;
  // Both 0 and -1 mean unknown, so the list is asked for each. The index appears twice in the
  // template but is asked for once.
  List.Setup(Track.get(), 0, -1, UnicodeString());
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%Index of %Total, %in", &List)), u"05 of 07, 05");
  EXPECT_EQ(List.IndexAsked, 1);
  EXPECT_EQ(List.TotalAsked, 1);
  List.ListIndex = 0;
  // The given index of 2 is used without asking the list, so IndexAsked stays at 1. The total is
  // unknown again and is fetched anew as 7.
  List.Setup(Track.get(), 2, 0, UnicodeString());
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%Index of %Total", &List)), u"02 of 07");
  EXPECT_EQ(List.IndexAsked, 1);
  // Now the index is asked for, and the list answers 0. An unknown answer shows as nothing, just
  // like an unknown index given to Setup.
  List.Setup(Track.get(), 0, 3, UnicodeString());
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"[%Index] of %Total", &List)), u"[] of 03");
}

TEST_F(OwnTrackTemplates, FileFormatAndNameAreFetchedOncePerSetup) {
  Track->SetFileName(u"/music/one.ogg");
  TListContext List;
  // A format passed to Setup is used as it is, whatever the file's extension, and GetFileFormat is
  // not called.
  List.Setup(Track.get(), 1, 1, u"Given");
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%E", &List)), u"Given");
  EXPECT_EQ(List.FormatAsked, 0);

  List.Setup(Track.get(), 1, 1, UnicodeString());
  // The format is the extension in capitals. %E and %FileFormat are the same macro, so they share
  // a single fetch.
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%E %FileFormat %F", &List)), u"OGG OGG one");
  EXPECT_EQ(List.FormatAsked, 1);
  // The name stays the one fetched until the next setup.
  Track->SetFileName(u"/music/two.wav");
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%E %F", &List)), u"OGG one");
  List.Setup(Track.get(), 1, 1, UnicodeString());
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%E %F", &List)), u"WAV two");
}

TEST_F(OwnTrackTemplates, MacrosNeedATrack) {
  const std::string NoTrack = std::string("EOXCExpression: ") + U8(OXRFileInfoFormatterConst::SNoTrack);
  TOXRFileInfoFormatStringContext Empty;
  // The list includes %in and %Tag(x), which could give a text without reading the track, yet they
  // need one as well. In "x %dc" the literal text before the macro does not save the template from
  // raising.
  for (const UnicodeString T : {u"%T", u"%in", u"%E", u"%F", u"%pd", u"%Tag(x)", u"%Comment", u"x %dc"}) {
    SCOPED_TRACE(U8(T));
    // The three calls are the ways to have no track: no context at all, a context that was never
    // set up, and an object that is not a context, even though it is a track itself.
    EXPECT_EQ(RaisedBy([&] { Factory->Evaluate(T, nullptr); }), NoTrack);
    EXPECT_EQ(RaisedBy([&] { Factory->Evaluate(T, &Empty); }), NoTrack);
    EXPECT_EQ(RaisedBy([&] { Factory->Evaluate(T, Track.get()); }), NoTrack);
  }
  // Templates that read no track need none.
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"%Up(abc) %PrefixTrim(The x)", nullptr)), u"ABC x");
}

// A dialect of its own replaces the registration points and adds a macro.
class TOwnDialect : public TOXRFileInfoFormatStringFactory {
  OXC_CLASS(TOwnDialect, TOXRFileInfoFormatStringFactory)
 public:
  void MacroComment(TObject*, UnicodeString& Value) override { Value = u"own comment"; }
  // Writes out the level it is called with, which lets the test see that %D passes 0, %pd passes 1
  // and %pd(3) passes 3.
  void GetFileDir(const UnicodeString& FileName, Integer Level, UnicodeString& Value) override {
    Value = IntToStr(Level) + u":" + oxExtractFileName(FileName);
  }
  void FunctionRandom(TObject*, const TOXCExpressionElements& Params, Variant& Value) override {
    // The result depends on the number of arguments alone, so %Random(5,6) gives 2 x 1000 = 2000.
    Value = Variant(Params.Count() * 1000);
  }

 protected:
  void RegisterFunctions() override {
    // The inherited functions must be registered as well, or %Comment, %D, %pd and %Random would
    // be unknown to this dialect.
    inherited::RegisterFunctions();
    RegisterMacro(u"Skin", 20, [](TObject*, UnicodeString& Value) { Value = u"skin"; });
  }
};

TEST_F(OwnTrackTemplates, DescendantsReplaceTheRegistrationPoints) {
  TOwned<TOwnDialect> Own = MakeOwned<TOwnDialect>();
  UseFile(u"/a/b.mp3");
  EXPECT_FALSE(Own->RaiseSyntaxErrors());
  // %Unknown stands last because an unknown function ends the template: the text before it, with
  // the closing bar, is kept.
  EXPECT_EQ(VarToStr(Own->Evaluate(u"%Comment|%D|%pd|%pd(3)|%Random(5,6)|%Skin|%Unknown", &Context)),
            u"own comment|0:b.mp3|1:b.mp3|3:b.mp3|2000|skin|");
  // Compiling through the descendant still gives the expression class of the base factory, as only
  // the functions were replaced.
  EXPECT_EQ(Own->Compile(u"%T", false)->ClassName(), u"TOXRFileInfoFormatString");
}

}  // namespace
