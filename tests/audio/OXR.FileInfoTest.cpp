/*
 * Checks an audio tag record from several sides: its published properties, the normalising
 * setters, change notification, copying, merging and intersecting, its binary stream form, and the
 * decoder for raw tag bytes. Streams are built in memory by a small byte writer, or saved from one
 * record and loaded into another, so results can be compared byte for byte. Most record tests
 * share a fixture that counts change events, and a count is meaningful only relative to the calls
 * made before it in the same test. The file-time hook, the default code page and the loaded
 * language are process-wide, so the fixtures that touch them put them back after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Classes.ByteBuffer.h"
#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.RTTI.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "audio/OXR.FileInfo.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"

#include "TestSupport.h"

namespace {

// Little-endian stream bytes made by hand.
class TBytesWriter {
 public:
  TBytesWriter& I32(Integer V) { return Put(&V, 4); }
  TBytesWriter& I64(Int64 V) { return Put(&V, 8); }
  TBytesWriter& U16(Word V) { return Put(&V, 2); }
  TBytesWriter& U8(Byte V) { return Put(&V, 1); }
  TBytesWriter& Bytes(const std::string& S) { return Put(S.data(), S.size()); }
  // A text with its 32-bit count of units.
  TBytesWriter& Text(const UnicodeString& S) {
    // The count is in 16-bit units, not bytes, which is why the next step writes twice as many
    // bytes. "Al" becomes the count 2 followed by 4 bytes.
    I32(static_cast<Integer>(S.size()));
    return Put(S.data(), S.size() * 2);
  }
  // An empty stream information.
  TBytesWriter& EmptyStreamInfo() { return Bytes(std::string(30, '\0')); }
  const std::string& Data() const { return FData; }

 private:
  // Appends the value exactly as it lies in memory, so the output is little-endian because the
  // host is. Returning the writer lets a whole record be chained in one expression, in the order
  // the reader takes it.
  TBytesWriter& Put(const void* P, std::size_t N) {
    FData.append(static_cast<const char*>(P), N);
    return *this;
  }
  std::string FData;
};

// Takes the base class by reference, yet a full record passed here is written with its extra part
// too, since the expected 159 bytes of an empty one include it. Two records with equal results
// agree in all that the stream form holds, which leaves out the file name and the file dates.
std::string SavedBytes(const TOXRCustomFileInfo& Info) {
  TMemoryStream Stream;
  Info.SaveToStream(&Stream);
  return TextOf(Stream);
}

TIntfPtr<IOXCDataContainer> DataOf(const std::string& Bytes) {
  // This stream is gone when the function returns, while the container goes on being read by the
  // tests, so the container cannot depend on it after construction.
  TOwned<TMemoryStream> Source = StreamOf(Bytes);
  return TIntfPtr<IOXCDataContainer>(
      CreateObject<TOXCDataContainer>(Source.get(), static_cast<Integer>(Bytes.size())));
}

// The size is passed explicitly because blocks may hold zero bytes, at which a plain C string
// would end.
std::string DataBytes(IOXCDataContainer* Data) {
  return std::string(static_cast<const char*>(Data->GetDataPtr()),
                     static_cast<std::size_t>(Data->GetDataSize()));
}

// A record whose changes are counted.
class FileInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    Info = MakeOwned<TOXRFileInfo>();
    // The handler also checks that the sender is the record itself, so a report made in the name
    // of an inner object, such as the field list, fails in whichever test caused it.
    Info->SetOnChange([this](TObject* Sender) {
      EXPECT_EQ(Sender, Info.get());
      ++Changes;
    });
  }
  TOwned<TOXRFileInfo> Info;
  Integer Changes = 0;
};

// ---------------------------------------------------------------------------------------------
// Published properties

TEST(FileInfoPropertiesTest, PublishedPropertiesKeepTheirNamesAndOrder) {
  TOXRFileInfo Info;
  TPropList List;
  Integer Count = 0;
  // The assertion stops the test when no list could be made, since comparing names would then say
  // nothing useful.
  ASSERT_TRUE(TRTTI::GetProperties(&Info, List, Count));
  std::vector<UnicodeString> Names;
  for (PPropInfo P : List)
    Names.push_back(P->Name());
  // Comparing the whole vector makes a renamed, missing, added or moved property fail alike. The
  // order is not alphabetical throughout: tags come first, then gains and peaks, then file data,
  // and PartOfCompilation, which a base record does not have, stands last.
  const std::vector<UnicodeString> Expected = {u"Album",
                                               u"AlbumArtist",
                                               u"Artist",
                                               u"BPM",
                                               u"Catalog",
                                               u"Comment",
                                               u"Composer",
                                               u"Conductor",
                                               u"Copyright",
                                               u"CueSheet",
                                               u"Date",
                                               u"Disk",
                                               u"DiskNumber",
                                               u"DiskTotal",
                                               u"EncodedBy",
                                               u"Genre",
                                               u"ISRC",
                                               u"Key",
                                               u"Link",
                                               u"Lyricist",
                                               u"Lyrics",
                                               u"Mood",
                                               u"Publisher",
                                               u"Rating",
                                               u"Title",
                                               u"Track",
                                               u"TrackNumber",
                                               u"TrackTotal",
                                               u"AlbumGain",
                                               u"AlbumGainAsSingle",
                                               u"AlbumPeak",
                                               u"AlbumPeakAsSingle",
                                               u"TrackGain",
                                               u"TrackGainAsSingle",
                                               u"TrackPeak",
                                               u"TrackPeakAsSingle",
                                               u"FileDateOfCreation",
                                               u"FileDateOfModification",
                                               u"FileName",
                                               u"FileSize",
                                               u"PartOfCompilation"};
  EXPECT_EQ(Names, Expected);
  PPropInfo Date = TRTTI::GetPropInfo(&Info, u"FileDateOfCreation");
  ASSERT_NE(Date, nullptr);
  EXPECT_FALSE(Date->HasSetter());
  EXPECT_EQ(Date->PropType(), TDateTimeTypeInfo());
}

TEST(FileInfoPropertiesTest, EachTagPropertyReachesItsOwnText) {
  // The four gain and peak tags are left out, because their setters turn text into a number: a
  // value such as "v-AlbumGain" would be stored as "0.00 dB" and could not be compared.
  const struct {
    const char16_t* Name;
    TOXRTag Tag;
  } Cases[] = {{u"Album", TOXRTag::Album},         {u"AlbumArtist", TOXRTag::AlbumArtist},
               {u"Artist", TOXRTag::Artist},       {u"Comment", TOXRTag::Comment},
               {u"Composer", TOXRTag::Composer},   {u"Copyright", TOXRTag::Copyright},
               {u"Date", TOXRTag::Date},           {u"EncodedBy", TOXRTag::EncodedBy},
               {u"Genre", TOXRTag::Genre},         {u"CueSheet", TOXRTag::CueSheet},
               {u"Link", TOXRTag::Link},           {u"Lyrics", TOXRTag::Lyrics},
               {u"Title", TOXRTag::Title},         {u"Track", TOXRTag::Track},
               {u"Disk", TOXRTag::Disk},           {u"Publisher", TOXRTag::Publisher},
               {u"Mood", TOXRTag::Mood},           {u"ISRC", TOXRTag::ISRC},
               {u"Catalog", TOXRTag::Catalog},     {u"Lyricist", TOXRTag::Lyricist},
               {u"Conductor", TOXRTag::Conductor}, {u"Key", TOXRTag::Key}};
  TOXRFileInfo Info;
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Name));
    // Each value carries the name of its property, so a property wired to the wrong tag shows up
    // as a foreign text instead of passing by chance.
    const UnicodeString Value = UnicodeString(u"v-") + C.Name;
    // Writes by way of the property and reads back in two ways, by tag and by name, so the setter,
    // the tag index and the name lookup have to agree.
    TRTTI::SetPropValueAsString(&Info, TRTTI::GetPropInfo(&Info, C.Name), Value);
    EXPECT_EQ(Info.Text(C.Tag), Value);
    EXPECT_EQ(Info.GetValue(C.Name), Value);
  }
  EXPECT_EQ(Info.GetArtist(), u"v-Artist");
  EXPECT_EQ(Info.GetTitle(), u"v-Title");
}

// ---------------------------------------------------------------------------------------------
// Normalisation

TEST_F(FileInfoTest, TextsAreCleanedAndCutToTheLimitOfTheirTag) {
  const UnicodeString Smile = u"\U0001F600";
  // Tabs, line ends and zero characters turn into blanks and the ends are trimmed, so the ten
  // units of the first case become "a b c". Limits are in 16-bit units: 360 for short texts, 2048
  // for the link, 524288 for comment, cue sheet and lyrics. An unreadable gain becomes "0.00 dB",
  // but a blank one stays empty; a peak that is unreadable, zero or negative is stored as empty.
  // In the surrogate cases, 359 letters plus a pair need 361 units, so the whole pair goes, while
  // 358 plus the pair fit exactly.
  const struct {
    TOXRTag Tag;
    UnicodeString Input;
    UnicodeString Stored;
  } Cases[] = {
      {TOXRTag::Title, UnicodeString(u"  a\tb\0c \r\n", 10), u"a b c"},
      {TOXRTag::Title, UnicodeString(400, u't'), UnicodeString(360, u't')},
      {TOXRTag::Key, UnicodeString(361, u'k'), UnicodeString(360, u'k')},
      {TOXRTag::Genre, UnicodeString(360, u'g'), UnicodeString(360, u'g')},
      {TOXRTag::Comment, UnicodeString(600000, u'c'), UnicodeString(524288, u'c')},
      {TOXRTag::CueSheet, UnicodeString(524289, u'q'), UnicodeString(524288, u'q')},
      {TOXRTag::Lyrics, UnicodeString(524288, u'l'), UnicodeString(524288, u'l')},
      {TOXRTag::Link, UnicodeString(3000, u'h'), UnicodeString(2048, u'h')},
      // A cut never leaves half of a surrogate pair behind.
      {TOXRTag::Title, UnicodeString(359, u'a') + Smile + u"b", UnicodeString(359, u'a')},
      {TOXRTag::Title, UnicodeString(358, u'a') + Smile + u"b", UnicodeString(358, u'a') + Smile},
      {TOXRTag::AlbumGain, u"-6.5", u"-6.50 dB"},
      {TOXRTag::TrackGain, u" 2 dB ", u"2.00 dB"},
      {TOXRTag::TrackGain, u"loud", u"0.00 dB"},
      {TOXRTag::AlbumGain, u" \t ", u""},
      {TOXRTag::AlbumPeak, u"0.5", u"0.500000"},
      {TOXRTag::TrackPeak, u"0", u""},
      {TOXRTag::TrackPeak, u"-1", u""},
      {TOXRTag::AlbumPeak, u"high", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "tag " << static_cast<int>(C.Tag) << " length " << C.Input.size());
    Info->SetText(C.Tag, C.Input);
    EXPECT_EQ(Info->Text(C.Tag), C.Stored);
    // Emptying the tag makes the next case for it start from nothing, so a setter that stored
    // nothing could not pass on the strength of an earlier value.
    Info->SetText(C.Tag, u"");
  }
}

TEST_F(FileInfoTest, GainsAndPeaksReadAndWriteAsNumbers) {
  // The values here, -6.5, 0.25 and 1.5, have exact binary forms, so the trip through text and
  // back can be compared with plain equality.
  Info->SetTextAsSingle(TOXRTag::AlbumGain, -6.5f);
  EXPECT_EQ(Info->Text(TOXRTag::AlbumGain), u"-6.50 dB");
  EXPECT_EQ(Info->TextAsSingle(TOXRTag::AlbumGain), -6.5f);
  Info->SetTextAsSingle(TOXRTag::TrackPeak, 0.25f);
  EXPECT_EQ(Info->Text(TOXRTag::TrackPeak), u"0.250000");
  // Zero means "no peak" and leaves an empty text, as with the text setter. Reading an empty peak
  // as a number gives 0 again, which the last check relies on.
  Info->SetTextAsSingle(TOXRTag::TrackPeak, 0);
  EXPECT_EQ(Info->Text(TOXRTag::TrackPeak), u"");

  // The same through the published properties.
  TRTTI::SetPropValueAsString(Info.get(), TRTTI::GetPropInfo(Info.get(), u"TrackGainAsSingle"), u"1.5");
  EXPECT_EQ(Info->Text(TOXRTag::TrackGain), u"1.50 dB");
  // The same stored gain has two faces: "1.50 dB" as text, with fixed decimals and unit, and "1.5"
  // through the number property.
  EXPECT_EQ(Info->GetValue(u"TrackGainAsSingle"), u"1.5");
  EXPECT_EQ(Info->GetValue(u"AlbumPeakAsSingle"), u"0");
}

TEST_F(FileInfoTest, TagIndexesOutsideTheTableRaise) {
  // There are 26 tags, numbered from 0, so 26 is the first index past the end. Reading and writing
  // each have to check it, since a cast can produce such a value.
  EXPECT_THROW(Info->Text(static_cast<TOXRTag>(26)), EArgumentOutOfRangeException);
  EXPECT_THROW(Info->SetText(static_cast<TOXRTag>(200), u"x"), EArgumentOutOfRangeException);
}

// ---------------------------------------------------------------------------------------------
// Track and disc numbers

TEST(FileInfoTrackNumbersTest, SplitAtTheFirstSlashAndJoinOnlyWithATotal) {
  // Only the first slash separates: "1/2/3" gives the number "1" and the total "2/3". Without a
  // slash the whole text is the number and the total is empty.
  const struct {
    const char16_t* Text;
    const char16_t* Number;
    const char16_t* Total;
  } Splits[] = {{u"10/21", u"10", u"21"}, {u"5", u"5", u""},  {u"1/2/3", u"1", u"2/3"},
                {u"/7", u"", u"7"},       {u"4/", u"4", u""}, {u"", u"", u""}};
  for (const auto& C : Splits) {
    // Both outputs start with a leftover text, so a split that forgot to assign one of them, say
    // the total of "5", would be caught.
    UnicodeString Number = u"old", Total = u"old";
    TOXRFileInfoTrackNumbersHelper::Split(C.Text, Number, Total);
    EXPECT_EQ(Number, C.Number) << StringToUTF8(C.Text);
    EXPECT_EQ(Total, C.Total) << StringToUTF8(C.Text);
  }
  // The total is added with a slash only if it is not empty. A number that already contains a
  // slash is taken as complete, so "1/2" with the total "5" stays "1/2" instead of becoming
  // "1/2/5".
  const struct {
    const char16_t* Number;
    const char16_t* Total;
    const char16_t* Text;
  } Joins[] = {{u"3", u"21", u"3/21"}, {u"3", u"", u"3"}, {u"1/2", u"5", u"1/2"}, {u"", u"9", u"/9"}};
  for (const auto& C : Joins)
    EXPECT_EQ(TOXRFileInfoTrackNumbersHelper::Join(C.Number, C.Total), C.Text) << StringToUTF8(C.Text);
}

TEST_F(FileInfoTest, TrackAndDiscPartsReplaceOneSideOfTheirText) {
  Info->SetText(TOXRTag::Track, u"10/21");
  // A part setter splits the stored text, replaces its own side and joins again: "10/21" gives
  // "10" and "21", and the new number makes "3/21". An empty total then drops the slash as well.
  Info->SetTrackNumber(u"3");
  EXPECT_EQ(Info->Text(TOXRTag::Track), u"3/21");
  Info->SetTrackTotal(u"");
  EXPECT_EQ(Info->Text(TOXRTag::Track), u"3");
  Info->SetText(TOXRTag::Track, u"5");
  EXPECT_EQ(Info->TrackNumber(), u"5");
  EXPECT_EQ(Info->TrackTotal(), u"");
  Info->SetText(TOXRTag::Track, u"1/2/3");
  EXPECT_EQ(Info->TrackNumber(), u"1");
  EXPECT_EQ(Info->TrackTotal(), u"2/3");
  // Replacing the total of "1/2/3" discards everything after the first slash, because "2/3" was
  // the total as a whole.
  Info->SetTrackTotal(u"9");
  EXPECT_EQ(Info->Text(TOXRTag::Track), u"1/9");

  // With no number yet the text becomes "/2". The leading slash keeps the value recognisable as a
  // total, so that setting the number later gives "1/2".
  Info->SetDiskTotal(u"2");
  EXPECT_EQ(Info->Text(TOXRTag::Disk), u"/2");
  Info->SetDiskNumber(u"1");
  EXPECT_EQ(Info->Text(TOXRTag::Disk), u"1/2");
  EXPECT_EQ(Info->GetValue(u"DiskNumber"), u"1");
  EXPECT_EQ(Info->GetValue(u"DiskTotal"), u"2");
  EXPECT_EQ(Info->Text(TOXRTag::Track), u"1/9") << "the disc parts leave the track alone";
}

// ---------------------------------------------------------------------------------------------
// Notification

TEST_F(FileInfoTest, TenSettersInsideOneUpdateReportOneChange) {
  // Updates nest by a counter. A change made while the counter is above zero is only remembered,
  // and the outermost EndUpdate turns any number of remembered changes into one report.
  Info->BeginUpdate();
  Info->BeginUpdate();
  Info->SetText(TOXRTag::Title, u"T");
  Info->SetText(TOXRTag::Artist, u"A");
  Info->SetBPM(120);
  Info->SetFileSize(1000);
  Info->SetFileName(u"/music/a.mp3");
  Info->SetPartOfCompilation(true);
  Info->SetTrackNumber(u"1");
  Info->SetTrackTotal(u"12");
  Info->SetTextAsSingle(TOXRTag::AlbumGain, -3);
  Info->CustomFields()->Add("X", "1");
  Info->EndUpdate();
  EXPECT_EQ(Changes, 0) << "the inner update ends without a report";
  Info->EndUpdate();
  EXPECT_EQ(Changes, 1);
  // The counter stays at 0 rather than going negative; otherwise the next BeginUpdate would only
  // bring it back to 0 and its changes would be reported one by one.
  Info->EndUpdate();
  EXPECT_EQ(Changes, 1) << "an unmatched EndUpdate reports nothing";
  EXPECT_EQ(Info->UpdateCount(), 0);

  Info->BeginUpdate();
  Info->EndUpdate();
  EXPECT_EQ(Changes, 1) << "an update without a change reports none";
}

TEST_F(FileInfoTest, SettersReportOnlyWhenTheStoredValueChanges) {
  // Each of the four values differs from its default, so each gives one report. This sets the
  // baseline of 4 for the repeats below.
  Info->SetText(TOXRTag::Genre, u"Rock");
  Info->SetBPM(100);
  Info->SetFileSize(5);
  Info->SetPartOfCompilation(true);
  ASSERT_EQ(Changes, 4);
  Info->SetText(TOXRTag::Genre, u"Rock");
  Info->SetText(TOXRTag::Genre, u" Rock\t");  // the same once normalised
  Info->SetBPM(100);
  Info->SetFileSize(5);
  Info->SetPartOfCompilation(true);
  EXPECT_EQ(Changes, 4);

  // The negative value is clamped to 0 first and then compared with the stored 100, hence one
  // report. The following 0 equals what is stored and gives none.
  Info->SetBPM(-5);
  EXPECT_EQ(Info->BPM(), 0);
  EXPECT_EQ(Changes, 5);
  Info->SetBPM(0);
  EXPECT_EQ(Changes, 5);

  Info->SetRating(3);
  EXPECT_EQ(Info->Rating(), 3);
  EXPECT_EQ(Changes, 5) << "the rating is stored without notification";
}

TEST_F(FileInfoTest, FileNamesAreTrimmedAndExpandedAndResetTheFileTimes) {
  Info->SetFileName(u"  /music/a.mp3 \t");
  EXPECT_EQ(Info->FileName(), u"/music/a.mp3");
  // Expansion resolves the dots: ".." removes "band" and "." stands for the same directory,
  // leaving "/music/b.mp3". The comparison with the stored name comes after trimming and
  // expanding, so the third call, which differs only by a leading blank, is no change.
  Info->SetFileName(u"/music/band/.././b.mp3");
  EXPECT_EQ(Info->FileName(), u"/music/b.mp3");
  EXPECT_EQ(Changes, 2);
  Info->SetFileName(u" /music/b.mp3");
  EXPECT_EQ(Changes, 2);
}

// The file-times operation of the process replaced for one test.
class FileTimesTest : public testing::Test {
 protected:
  // The hook is a plain function pointer, so its replacement must be a static function and can
  // reach only static state, not the members of a running test.
  static inline Integer Calls = 0;
  static inline Boolean Found = true;
  static inline UnicodeString AskedFor;
  static Boolean Fake(const UnicodeString& FileName, TDateTime& Creation, TDateTime& LastWrite) {
    ++Calls;
    AskedFor = FileName;
    if (!Found) return false;
    // Both dates are exact in binary, so the tests can compare them with plain equality. They
    // differ from each other so that swapped results would be noticed.
    Creation = 100.25;
    LastWrite = 200.5;
    return true;
  }
  void SetUp() override {
    Saved = oxGetFileTimes;
    oxGetFileTimes = Fake;
    // Statics outlive a test, so the counter and the flag must be set again here, or the result
    // would depend on which test ran before.
    Calls = 0;
    Found = true;
  }
  // Without this, tests that run later in the same process would get the fake dates.
  void TearDown() override { oxGetFileTimes = Saved; }
  TOXRGetFileTimesFunc Saved = nullptr;
};

TEST_F(FileTimesTest, DatesAreFetchedOnceUntilTheTimesAreReset) {
  TOXRFileInfo Info;
  Info.SetFileName(u"/music/a.mp3");
  // The first read of either date asks once and keeps both, so the other date and the read by name
  // below cost no further call.
  EXPECT_EQ(Info.FileDateOfModification(), 200.5);
  EXPECT_EQ(Info.FileDateOfCreation(), 100.25);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(AskedFor, u"/music/a.mp3");
  EXPECT_FALSE(Info.GetValue(u"FileDateOfCreation").empty());
  EXPECT_EQ(Calls, 1);

  Info.SetFileName(u"/music/b.mp3");
  // The new file name has already discarded the kept dates, so the next read asks again and finds
  // nothing. The failure is remembered like a success: two reads add one call, making 2.
  Found = false;
  EXPECT_EQ(Info.FileDateOfCreation(), 0) << "a missing file reads 0";
  EXPECT_EQ(Info.FileDateOfModification(), 0);
  EXPECT_EQ(Calls, 2) << "and is not asked again";
  // The name has not changed, so this explicit reset is what makes the record ask again after a
  // failure. The call count rises to 3.
  Info.ResetFileTimes();
  Found = true;
  EXPECT_EQ(Info.FileDateOfCreation(), 100.25);
  EXPECT_EQ(Calls, 3);
}

TEST_F(FileTimesTest, AssignCopiesTheDatesWithoutAskingAgain) {
  TOXRFileInfo Source;
  Source.SetFileName(u"/music/a.mp3");
  // Read only for its effect: the source now holds both dates, so the target can take them over
  // and the count stays at 1.
  Source.FileDateOfCreation();
  TOXRFileInfo Target;
  Target.Assign(&Source);
  EXPECT_EQ(Target.FileDateOfModification(), 200.5);
  EXPECT_EQ(Calls, 1);
}

// ---------------------------------------------------------------------------------------------
// Assign, Clone, Clear

TEST_F(FileInfoTest, AssignCopiesEverythingAsItIsInOneChange) {
  // A source filled from a stream holds texts that the setters would have cut and rewritten.
  const UnicodeString LongTitle = UnicodeString(400, u'x') + u"\t";
  TBytesWriter W;
  // After the stream information come the BPM, the rating and the file size. The BPM is negative
  // because loading keeps it as read, while assigning goes through the clamping setter, which
  // makes the two paths distinguishable.
  W.EmptyStreamInfo().I32(-5).I32(4).I64(77);
  for (Integer I = 0; I < oxrTagCount; ++I)
    W.Text(I == static_cast<Integer>(TOXRTag::Title)       ? LongTitle
           : I == static_cast<Integer>(TOXRTag::AlbumGain) ? u"loud"
                                                           : u"");
  // The extra part begins with the compilation flag and the field count. Each field is a name with
  // a 16-bit length and a value with a 32-bit length; both are called "A" here, to show that
  // duplicates survive the copy.
  W.U8(1).I32(2).U16(1).Bytes("A").I32(1).Bytes("1").U16(1).Bytes("A").I32(1).Bytes("2");
  W.I32(3).Bytes("abc");
  TOXRFileInfo Source;
  TOwned<TMemoryStream> Stream = StreamOf(W.Data());
  Source.LoadFromStream(Stream.get());
  // The stream form has no file name, so it is set afterwards.
  Source.SetFileName(u"/music/source.flac");
  Source.StreamInfo().Bitrate = 900;

  Info->Assign(&Source);
  // The copy touches many members but is bracketed as one update. Texts are taken over as they
  // are, so the title keeps 401 units and its tab, and the gain stays "loud" instead of becoming
  // "0.00 dB".
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Info->Text(TOXRTag::Title), LongTitle);
  EXPECT_EQ(Info->Text(TOXRTag::AlbumGain), u"loud");
  EXPECT_EQ(Info->BPM(), 0) << "the BPM setter clamps";
  EXPECT_EQ(Info->Rating(), 4);
  EXPECT_EQ(Info->FileSize(), 77);
  EXPECT_EQ(Info->FileName(), u"/music/source.flac");
  EXPECT_EQ(Info->StreamInfo().Bitrate, 900);
  EXPECT_TRUE(Info->PartOfCompilation());
  EXPECT_EQ(Info->EmbeddedData(), Source.EmbeddedData()) << "the block is shared";
  ASSERT_EQ(Info->CustomFields()->Count(), 2);
  // Editing the source after the copy separates the two kinds of sharing: the data block is the
  // same object in both records, the fields are not.
  Source.CustomFields()->Item(0)->SetValue("changed");
  EXPECT_EQ(Info->CustomFields()->Item(0)->Value(), "1") << "the fields are copies";

  // Assigning to itself changes nothing; assigning nil clears.
  Info->Assign(Info.get());
  EXPECT_EQ(Info->CustomFields()->Count(), 2);
  Info->Assign(nullptr);
  EXPECT_TRUE(Info->IsEmpty());
  EXPECT_EQ(Info->FileSize(), 0);

  // A base record gives only the base part.
  TOXRCustomFileInfo Base;
  Base.SetText(TOXRTag::Album, u"Base");
  // Set on purpose before assigning a record that has no such flag. It must survive, since the
  // extra part of the target is left alone when the source cannot supply it.
  Info->SetPartOfCompilation(true);
  Info->Assign(&Base);
  EXPECT_EQ(Info->Text(TOXRTag::Album), u"Base");
  EXPECT_TRUE(Info->PartOfCompilation());
}

TEST_F(FileInfoTest, CloneMakesAnOwnedRecordOfTheSameClass) {
  Info->SetText(TOXRTag::Title, u"T");
  Info->CustomFields()->Add("K", "V");
  // The clone is called for through the base type, so the class check shows that the record
  // creates its own class rather than a plain base record, which would lose the fields.
  TOwned<TOXRCustomFileInfo> Copy = Info->Clone();
  ASSERT_EQ(Copy->ClassType(), TOXRFileInfo::StaticClass());
  EXPECT_EQ(Copy->Text(TOXRTag::Title), u"T");
  EXPECT_EQ(Copy->GetValue(u"K"), u"V");
  EXPECT_EQ(SavedBytes(*Copy), SavedBytes(*Info));
}

TEST_F(FileInfoTest, ClearEmptiesTagsAndStreamButKeepsTheFileNameInOneChange) {
  Info->SetFileName(u"/music/a.mp3");
  Info->SetText(TOXRTag::Title, u"T");
  Info->SetBPM(90);
  Info->SetRating(2);
  Info->SetFileSize(10);
  Info->SetPartOfCompilation(true);
  // The pointer made by DataOf ends with this statement, so the block lives on only through the
  // reference that the record takes.
  Info->SetEmbeddedData(DataOf("xy").Get());
  Info->CustomFields()->Add("A", "1");
  Info->CustomFields()->Add("B", "2");
  Info->StreamInfo().Duration = 5;
  EXPECT_FALSE(Info->IsEmpty());
  // The setup has already caused reports, so the counter starts anew to measure Clear alone.
  Changes = 0;
  Info->Clear();
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(Info->IsEmpty());
  EXPECT_EQ(Info->FileSize(), 0);
  EXPECT_EQ(Info->StreamInfo(), TOXRStreamInfo());
  EXPECT_EQ(Info->EmbeddedData(), nullptr);
  EXPECT_EQ(Info->FileName(), u"/music/a.mp3");
}

TEST_F(FileInfoTest, EachPartOfTheFullRecordCountsForEmptiness) {
  EXPECT_TRUE(Info->IsEmpty());
  Info->SetRating(1);
  EXPECT_FALSE(Info->IsEmpty());
  // Emptying the tags between the steps leaves one filled part at a time, so each part is shown to
  // count by itself.
  Info->ClearTags();
  Info->SetPartOfCompilation(true);
  EXPECT_FALSE(Info->IsEmpty());
  Info->ClearTags();
  // A field with an empty value still counts, because emptiness looks at whether fields exist and
  // not at what they contain.
  Info->CustomFields()->Add("A", "");
  EXPECT_FALSE(Info->IsEmpty());
  Info->ClearTags();
  Info->SetEmbeddedData(DataOf("z").Get());
  EXPECT_FALSE(Info->IsEmpty());
  Info->ClearTags();
  EXPECT_TRUE(Info->IsEmpty());
  Info->SetFileSize(9);
  EXPECT_TRUE(Info->IsEmpty()) << "the file size is no tag";
}

// ---------------------------------------------------------------------------------------------
// Merge and intersect

TEST(FileInfoMergeTest, MergeTextRules) {
  const UnicodeString Bjoerk = u"Bj\u00F6rk";
  // An empty side gives way to the other whatever the flags say; otherwise the own text stays
  // unless replacing is on and the source is not locked. When replacing, the cases prefer a text
  // with accented letters to a plain one, even a longer plain one: "Bjork and more" does not
  // displace the accented name. Between texts of the same kind the longer wins, and equal length
  // keeps the own text.
  const struct {
    UnicodeString Own, Source;
    Boolean Replace, Locked;
    UnicodeString Result;
  } Cases[] = {
      {u"Own", u"", true, false, u"Own"},
      {u"", u"Src", false, false, u"Src"},
      {u"Own", u"Source", false, false, u"Own"},
      {u"Own", u"Source", true, true, u"Own"},
      {u"", u"Src", true, true, u"Src"},
      {u"Bjork", Bjoerk, true, false, Bjoerk},
      {Bjoerk, u"Bjork and more", true, false, Bjoerk},
      {u"Abc", u"Abcd", true, false, u"Abcd"},
      {u"Abcd", u"Abc", true, false, u"Abcd"},
      {u"\u00C4b", u"\u00C4bc", true, false, u"\u00C4bc"},
      {u"Same", u"Sam2", true, false, u"Same"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TOXRCustomFileInfo::MergeText(C.Own, C.Source, C.Replace, C.Locked), C.Result)
        << StringToUTF8(C.Own) << " <- " << StringToUTF8(C.Source);
}

// A source that keeps the texts of its targets.
class TLockedFileInfo : public TOXRFileInfo {
  OXC_CLASS(TLockedFileInfo, TOXRFileInfo)
 public:
  // The question is put to the source of a merge, not to its target, so this class is used as the
  // argument of Merge.
  Boolean IsMergeLocked() const override { return true; }
};

TEST(FileInfoMergeTest, MergeFillsGapsAndTakesTheSourcesExtras) {
  TOXRFileInfo Target, Source;
  Target.SetText(TOXRTag::Title, u"Abc");
  Target.SetBPM(100);
  Target.CustomFields()->Add("A", "own");
  Source.SetText(TOXRTag::Title, u"Abcd");
  Source.SetText(TOXRTag::Album, u"Album");
  Source.SetBPM(120);
  Source.SetRating(5);
  Source.SetPartOfCompilation(true);
  Source.SetEmbeddedData(DataOf("img").Get());
  Source.CustomFields()->Add("A", "source");
  Source.CustomFields()->Add("B", "1");
  Source.CustomFields()->Add("B", "2");

  // Without replacing, only gaps are filled: the title and the BPM stay, the missing album and
  // rating come over. A field is skipped if the target had its name before the merge. The names
  // must be judged against that earlier state, or the first "B" would block the second.
  Target.Merge(&Source, false);
  EXPECT_EQ(Target.Text(TOXRTag::Title), u"Abc");
  EXPECT_EQ(Target.Text(TOXRTag::Album), u"Album");
  EXPECT_EQ(Target.BPM(), 100);
  EXPECT_EQ(Target.Rating(), 5);
  EXPECT_TRUE(Target.PartOfCompilation());
  EXPECT_EQ(Target.EmbeddedData(), Source.EmbeddedData());
  ASSERT_EQ(Target.CustomFields()->Count(), 3);
  EXPECT_EQ(Target.CustomFields()->Item(0)->Value(), "own");
  EXPECT_EQ(Target.CustomFields()->Item(1)->Value(), "1") << "every value of a new name comes";
  EXPECT_EQ(Target.CustomFields()->Item(2)->Value(), "2");

  // Replacing lets the longer "Abcd" win over "Abc". The fields stay at three, because by now
  // their names are known and merging again adds no duplicates.
  Target.Merge(&Source, true);
  EXPECT_EQ(Target.Text(TOXRTag::Title), u"Abcd");
  EXPECT_EQ(Target.CustomFields()->Count(), 3);

  TLockedFileInfo Locked;
  Locked.SetText(TOXRTag::Title, u"Longer title");
  Locked.SetText(TOXRTag::Lyrics, u"Longer lyrics");
  Target.SetText(TOXRTag::Lyrics, u"la");
  // Both source texts are longer and replacing is on, so without the lock both would win. The
  // differing outcomes therefore come from the lock alone.
  Target.Merge(&Locked, true);
  EXPECT_EQ(Target.Text(TOXRTag::Title), u"Abcd") << "a locked source keeps filled texts";
  EXPECT_EQ(Target.Text(TOXRTag::Lyrics), u"Longer lyrics") << "the lyrics are never locked";
}

TEST(FileInfoMergeTest, IntersectKeepsOnlyWhatBothShare) {
  TOXRFileInfo A, B;
  A.SetText(TOXRTag::Genre, u"Rock");
  B.SetText(TOXRTag::Genre, u"rock");
  A.SetText(TOXRTag::Album, u"One");
  B.SetText(TOXRTag::Album, u"Two");
  A.SetText(TOXRTag::Artist, u"Same");
  B.SetText(TOXRTag::Artist, u"Same");
  A.SetBPM(100);
  B.SetBPM(101);
  A.SetRating(3);
  B.SetRating(3);
  A.SetPartOfCompilation(true);
  // The fields are matched by name and value together: "K" with "1" has no partner and goes, "K"
  // with "2" stays, and "L" goes because "x" and "X" differ.
  A.CustomFields()->Add("K", "1");
  A.CustomFields()->Add("K", "2");
  A.CustomFields()->Add("L", "x");
  B.CustomFields()->Add("K", "2");
  B.CustomFields()->Add("L", "X");
  // The blocks are two separate objects with the same contents, so a comparison of pointers would
  // wrongly drop the block.
  A.SetEmbeddedData(DataOf("same").Get());
  B.SetEmbeddedData(DataOf("same").Get());

  A.Intersect(&B);
  EXPECT_EQ(A.Text(TOXRTag::Genre), u"Rock") << "texts equal ignoring case stay as they were";
  EXPECT_EQ(A.Text(TOXRTag::Album), u"");
  EXPECT_EQ(A.Text(TOXRTag::Artist), u"Same");
  EXPECT_EQ(A.BPM(), 0);
  EXPECT_EQ(A.Rating(), 3);
  EXPECT_FALSE(A.PartOfCompilation());
  ASSERT_EQ(A.CustomFields()->Count(), 1);
  EXPECT_EQ(A.CustomFields()->Item(0)->Value(), "2") << "values compare byte for byte";
  ASSERT_NE(A.EmbeddedData(), nullptr) << "blocks of equal bytes stay";

  B.SetEmbeddedData(DataOf("other").Get());
  A.Intersect(&B);
  EXPECT_EQ(A.EmbeddedData(), nullptr);

  // With a base record only the base part is compared.
  TOXRCustomFileInfo Base;
  // The artist differs only in case, so the own spelling stays. The field list of the first record
  // is kept, because a base record has none to compare it with.
  Base.SetText(TOXRTag::Artist, u"SAME");
  A.Intersect(&Base);
  EXPECT_EQ(A.Text(TOXRTag::Artist), u"Same");
  EXPECT_EQ(A.CustomFields()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Custom fields and values

TEST(FileInfoCustomFieldsTest, TheLastFieldOfANameWins) {
  TOXRFileInfoCustomFields Fields;
  Fields.Add("NAME", "first");
  Fields.Add("name", "lower");
  Fields.Add("NAME", "last");
  // The search runs from the end of the list, so index 2 is found before index 0. Find uses the
  // same rule and leaves its output untouched when the name is absent.
  EXPECT_EQ(Fields.IndexOf("NAME"), 2);
  EXPECT_EQ(Fields.IndexOf("name"), 1) << "names compare byte for byte";
  EXPECT_EQ(Fields.IndexOf("Name"), -1);
  AnsiString Value = "kept";
  EXPECT_FALSE(Fields.Find("absent", Value));
  EXPECT_EQ(Value, "kept");
  EXPECT_TRUE(Fields.Find("NAME", Value));
  EXPECT_EQ(Value, "last");

  Fields.Assign(&Fields);
  EXPECT_EQ(Fields.Count(), 3) << "assigning the list to itself keeps it";
  TOXRFileInfoCustomFields Copy;
  Copy.Add("old", "");
  Copy.Assign(&Fields);
  ASSERT_EQ(Copy.Count(), 3);
  EXPECT_EQ(Copy.Item(1)->Value(), "lower");
}

TEST_F(FileInfoTest, ValuesComeFromPropertiesElseFromDecodedCustomFields) {
  Info->SetText(TOXRTag::Title, u"Song");
  Info->SetBPM(120);
  Info->SetFileSize(4096);
  Info->SetPartOfCompilation(true);
  // This field is hidden by the property of the same name: the lookup for "title" ends at the
  // property and does not reach the fields.
  Info->CustomFields()->Add("TITLE", "field title");
  Info->CustomFields()->Add("MOOD2", "  first ");
  Info->CustomFields()->Add("MOOD2", "  \xD0\x96\xD0\xB0\xD1\x80  ");  // UTF-8
  Info->CustomFields()->Add("CAF\xC9", "latin");                       // the name in code page 1252
  EXPECT_EQ(Info->GetValue(u"title"), u"Song") << "properties first, ASCII case ignored";
  EXPECT_EQ(Info->GetValue(u"BPM"), u"120");
  EXPECT_EQ(Info->GetValue(u"FileSize"), u"4096");
  EXPECT_EQ(Info->GetValue(u"PartOfCompilation"), u"True");
  EXPECT_EQ(Info->GetValue(u"MOOD2"), u"\u0416\u0430\u0440") << "last field, decoded and trimmed";
  // Field names are matched with case, unlike property names, so "mood2" finds neither of the two
  // "MOOD2" fields and gives an empty text.
  EXPECT_EQ(Info->GetValue(u"mood2"), u"");
  EXPECT_EQ(Info->GetValue(u"CAF\u00C9"), u"latin");
  EXPECT_EQ(Info->GetValue(u"Nothing"), u"");

  TOXRCustomFileInfo Base;
  // An unknown name gives an empty text rather than an error, and that includes properties which
  // only the derived record publishes.
  EXPECT_EQ(Base.GetValue(u"Nothing"), u"");
  EXPECT_EQ(Base.GetValue(u"PartOfCompilation"), u"");
}

// ---------------------------------------------------------------------------------------------
// Stream form

TEST_F(FileInfoTest, AnEmptyRecordHasTheFixedStreamForm) {
  TBytesWriter W;
  W.EmptyStreamInfo().I32(0).I32(0).I64(0);
  for (Integer I = 0; I < oxrTagCount; ++I)
    W.I32(0);
  // The derived part follows the texts: the compilation flag in one byte, the number of fields,
  // and the size of the data block.
  W.U8(0).I32(0).I32(0);
  EXPECT_EQ(SavedBytes(*Info), W.Data());
  // The sum is 30 bytes of stream information, 16 for BPM, rating and file size, 104 for 26 empty
  // texts of 4 bytes each, and 9 for the derived part. A new tag or a wider number would shift
  // everything after it and make saved streams unreadable.
  EXPECT_EQ(W.Data().size(), 159u);
}

TEST_F(FileInfoTest, SavingAndLoadingKeepsAllButTheFileNameAndDates) {
  Info->SetText(TOXRTag::Title, u"Title \u0416");
  // Longer than 65535 units, so a 16-bit count would lose the length. The file size below goes
  // beyond 32 bits for the same reason.
  Info->SetText(TOXRTag::Lyrics, UnicodeString(70000, u'l'));
  Info->SetText(TOXRTag::Key, u"Am");
  Info->SetBPM(128);
  Info->SetRating(-2);
  Info->SetFileSize(Int64(1) << 40);
  Info->StreamInfo().Bitrate = 256;
  Info->StreamInfo().BitDepth = TOXRBitDepth::Make(24, true);
  Info->StreamInfo().Channels = TOXRChannels::Make(6);
  Info->StreamInfo().Description = u"FLAC";
  Info->SetPartOfCompilation(true);
  // The length is given explicitly because the value begins with a zero byte. Together with the
  // empty value and the empty name after it, this shows that fields are stored by count and not by
  // terminator.
  Info->CustomFields()->Add("BIN", std::string("\x00\xFF\x01", 3));
  Info->CustomFields()->Add("BIN", "");
  Info->CustomFields()->Add("", "no name");
  Info->SetEmbeddedData(DataOf(std::string("\x89PNG\x00\x01", 6)).Get());
  Info->SetFileName(u"/music/a.mp3");

  TMemoryStream Stream;
  Info->SaveToStream(&Stream);
  Stream.SetPosition(0);
  TOXRFileInfo Loaded;
  // A leftover field shows that loading replaces the list: the count is 3 afterwards, not 4.
  Loaded.CustomFields()->Add("stale", "gone");
  Loaded.LoadFromStream(&Stream);
  // Everything written must also be read, so that another object could follow in the same stream.
  EXPECT_EQ(Stream.Position(), Stream.Size());

  for (Integer I = 0; I < oxrTagCount; ++I)
    EXPECT_EQ(Loaded.Text(static_cast<TOXRTag>(I)), Info->Text(static_cast<TOXRTag>(I))) << I;
  EXPECT_EQ(Loaded.BPM(), 128);
  EXPECT_EQ(Loaded.Rating(), -2);
  EXPECT_EQ(Loaded.FileSize(), Int64(1) << 40);
  EXPECT_EQ(Loaded.StreamInfo(), Info->StreamInfo());
  EXPECT_TRUE(Loaded.PartOfCompilation());
  ASSERT_EQ(Loaded.CustomFields()->Count(), 3);
  EXPECT_EQ(Loaded.CustomFields()->Item(0)->Value(), std::string("\x00\xFF\x01", 3));
  EXPECT_EQ(Loaded.CustomFields()->Item(2)->Name(), "");
  ASSERT_NE(Loaded.EmbeddedData(), nullptr);
  // Assigning shares the block between records, but loading builds a new one from the bytes.
  EXPECT_NE(Loaded.EmbeddedData(), Info->EmbeddedData()) << "a block of its own";
  EXPECT_EQ(DataBytes(Loaded.EmbeddedData()), std::string("\x89PNG\x00\x01", 6));
  EXPECT_EQ(Loaded.FileName(), u"");
  EXPECT_EQ(SavedBytes(Loaded), SavedBytes(*Info));

  // A base record reads only the base part of the same bytes.
  Stream.SetPosition(0);
  TOXRCustomFileInfo Base;
  Base.LoadFromStream(&Stream);
  EXPECT_EQ(Base.Text(TOXRTag::Key), u"Am");
  // The base reader stops where the base part ends, which is as many bytes as the base record
  // itself would write. This holds because the derived part is appended after it.
  EXPECT_EQ(Stream.Position(), static_cast<Int64>(SavedBytes(Base).size()));
}

TEST_F(FileInfoTest, LoadingStoresValuesAsReadWithoutNotification) {
  TBytesWriter W;
  // 0x00010007 has a bit above the low 16, which the rating drops, leaving 7. The negative numbers
  // would not pass a clamping setter and so reveal whether loading goes through one.
  W.EmptyStreamInfo().I32(-5).I32(0x00010007).I64(-1);
  for (Integer I = 0; I < oxrTagCount; ++I) {
    const TOXRTag Tag = static_cast<TOXRTag>(I);
    W.Text(Tag == TOXRTag::Title       ? UnicodeString(400, u'x') + u"\t"
           : Tag == TOXRTag::TrackGain ? u"loud"
           : Tag == TOXRTag::TrackPeak ? u"0"
                                       : u"");
  }
  W.U8(0).I32(0).I32(0);
  TOwned<TMemoryStream> Stream = StreamOf(W.Data());
  Info->LoadFromStream(Stream.get());
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Info->BPM(), -5) << "not clamped";
  EXPECT_EQ(Info->Rating(), 7) << "the low 16 bits";
  EXPECT_EQ(Info->FileSize(), -1);
  EXPECT_EQ(Info->Text(TOXRTag::Title).size(), 401u) << "not normalised";
  EXPECT_EQ(Info->Text(TOXRTag::TrackGain), u"loud");
  EXPECT_EQ(Info->Text(TOXRTag::TrackPeak), u"0");

  // A size of 0 drops the block the record had.
  Info->SetEmbeddedData(DataOf("old").Get());
  Stream->SetPosition(0);
  Info->LoadFromStream(Stream.get());
  EXPECT_EQ(Info->EmbeddedData(), nullptr);
}

TEST_F(FileInfoTest, EveryShortStreamRaisesTheReadError) {
  // Each part of variable length gets some content, so that the cuts below also fall inside a
  // text, the description, a field name, a field value and the block, not just between numbers.
  Info->SetText(TOXRTag::Album, u"Al");
  Info->StreamInfo().Description = u"d";
  Info->CustomFields()->Add("N", "V");
  Info->SetEmbeddedData(DataOf("xyz").Get());
  const std::string Bytes = SavedBytes(*Info);
  // Tries each proper prefix from 0 bytes up to one less than the full length. A fresh record per
  // length keeps earlier partial loads from having any influence.
  for (std::size_t Length = 0; Length < Bytes.size(); ++Length) {
    TOwned<TMemoryStream> Stream = StreamOf(Bytes.substr(0, Length));
    TOXRFileInfo Loaded;
    EXPECT_THROW(Loaded.LoadFromStream(Stream.get()), EReadError) << Length;
  }
}

TEST_F(FileInfoTest, DamagedCountsRaiseTheReadErrorBeforeTakingMemory) {
  // Ends with the count of the first text, so the caller decides what follows that count.
  auto Base = [](Integer FirstTextCount) {
    TBytesWriter W;
    W.EmptyStreamInfo().I32(0).I32(0).I64(0).I32(FirstTextCount);
    return W;
  };
  // Takes the writer by value and appends the 26 empty texts, so each case can go straight on to
  // the derived part.
  auto Tail = [](TBytesWriter W) {
    for (Integer I = 0; I < oxrTagCount; ++I)
      W.I32(0);
    return W;
  };
  // 0x7FFFFFFF units of text would need almost 4 GB, while two bytes follow. A count therefore has
  // to be checked for sign and against what the stream still holds before a buffer is made; an
  // allocation failure would also be the wrong kind of exception here. Data() refers into a
  // temporary writer, and the string member copies it in time.
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"huge text", Base(0x7FFFFFFF).Bytes("ab").Data()},
      {"negative text", Base(-1).Data()},
      {"huge field count",
       Tail(TBytesWriter().EmptyStreamInfo().I32(0).I32(0).I64(0)).U8(0).I32(0x7FFFFFFF).Data()},
      {"negative field count",
       Tail(TBytesWriter().EmptyStreamInfo().I32(0).I32(0).I64(0)).U8(0).I32(-3).Data()},
      {"huge field value", Tail(TBytesWriter().EmptyStreamInfo().I32(0).I32(0).I64(0))
                               .U8(0)
                               .I32(1)
                               .U16(1)
                               .Bytes("N")
                               .I32(0x7FFFFFFF)
                               .Bytes("v")
                               .Data()},
      {"huge field name", Tail(TBytesWriter().EmptyStreamInfo().I32(0).I32(0).I64(0))
                              .U8(0)
                              .I32(1)
                              .U16(0xFFFF)
                              .Bytes("N")
                              .Data()},
      {"huge block", Tail(TBytesWriter().EmptyStreamInfo().I32(0).I32(0).I64(0))
                         .U8(0)
                         .I32(0)
                         .I32(0x7FFFFFFF)
                         .Bytes("data")
                         .Data()},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TOwned<TMemoryStream> Stream = StreamOf(C.Bytes);
    TOXRFileInfo Loaded;
    EXPECT_THROW(Loaded.LoadFromStream(Stream.get()), EReadError);
  }
}

TEST_F(FileInfoTest, AShortStreamKeepsWhatWasReadBeforeIt) {
  TBytesWriter W;
  // The first two texts are complete. The third promises 10 units, which are 20 bytes, but 2
  // follow, so the read fails in the middle of the texts.
  W.EmptyStreamInfo().I32(99).I32(1).I64(5).Text(u"Album").Text(u"AlbumArtist").I32(10).Bytes("ab");
  TOwned<TMemoryStream> Stream = StreamOf(W.Data());
  EXPECT_THROW(Info->LoadFromStream(Stream.get()), EReadError);
  // Values go straight into the record as they are read and are not rolled back, so a caller who
  // catches the error holds a partly filled record.
  EXPECT_EQ(Info->BPM(), 99);
  EXPECT_EQ(Info->Text(TOXRTag::AlbumArtist), u"AlbumArtist");
  EXPECT_EQ(Info->Text(TOXRTag::Artist), u"");
}

// ---------------------------------------------------------------------------------------------
// Tag decoding

// Sets the default code page of the string routines for one test, and restores it.
class TagsEncodingTest : public testing::Test {
 protected:
  void TearDown() override {
    oxLocalization()->Clear();
    oxDefaultCodePage = 0;
  }
  static UnicodeString Decode(const std::string& Bytes) { return TOXRTagsEncoding::Decode(Bytes); }
};

const char* const Privet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in windows-1251
const char16_t* const Privet = u"\u041F\u0440\u0438\u0432\u0435\u0442";

TEST_F(TagsEncodingTest, CodePage1251IsCyrillicAndMultiByteCodePagesStandApart) {
  // Of these, 1251 alone gets class 2; the other Cyrillic pages, 866 and 28595, count as ordinary
  // single-byte pages. The multi-byte pages 932 and 65001 give 255, since a single byte there need
  // not be a character.
  const struct {
    Integer CodePage;
    Byte Class;
  } Cases[] = {{0, 1}, {1250, 1}, {1251, 2}, {1252, 1}, {866, 1}, {28595, 1}, {932, 255}, {65001, 255}};
  for (const auto& C : Cases)
    EXPECT_EQ(TOXRTagsEncoding::CodePageClass(C.CodePage), C.Class) << C.CodePage;
}

TEST_F(TagsEncodingTest, TheClassFollowsTheLanguageFilesCodePage) {
  EXPECT_EQ(TOXRTagsEncoding::SystemCodePageClass(), 1);
  // Each of the six bytes becomes the Latin letter with the same number, so 0xCF reads as U+00CF
  // instead of a Cyrillic letter.
  EXPECT_EQ(Decode(Privet1251), u"\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2") << "read as windows-1252";

  const std::string Language = "[File]\r\nANSICP=1251\r\n";
  TOwned<TMemoryStream> Stream = StreamOf(Language);
  // Loading a language file is what sets the default code page, here from its ANSICP entry, so the
  // user's language decides how old 8-bit tags are read.
  oxLocalization()->LoadFromStream(Stream.get());
  ASSERT_EQ(oxDefaultCodePage.load(), 1251);
  EXPECT_EQ(TOXRTagsEncoding::SystemCodePageClass(), 2);
  EXPECT_EQ(Decode(Privet1251), Privet);

  // The class is worked out from the current value at each call. Resetting the variable is enough
  // to go back to class 1, although the language is still loaded.
  oxDefaultCodePage = 0;
  EXPECT_EQ(TOXRTagsEncoding::SystemCodePageClass(), 1);
}

TEST_F(TagsEncodingTest, Utf8AndDoubleUtf8DecodeToTheWord) {
  const std::string Utf8 = StringToUTF8(Privet);
  // Builds text encoded twice, by taking each UTF-8 byte as a character and encoding it again. The
  // first letter is D0 9F in UTF-8 and becomes C3 90 C2 9F.
  std::string Twice;
  // The unsigned type matters: with a signed char, 0xD0 would widen to 0xFFD0 instead of 0x00D0
  // and spoil the second encoding.
  for (unsigned char B : Utf8)
    Twice += StringToUTF8(UnicodeString(1, static_cast<Char>(B)));
  // A second decoding is possible only if the first gives characters that all fit in one byte and
  // those bytes form valid UTF-8 again. A Cyrillic letter in the result rules out the first
  // condition. The accented letter ending the last case is the lone byte E9, which fails the
  // second.
  const struct {
    const char* What;
    std::string Bytes;
    UnicodeString Text;
  } Cases[] = {
      {"empty", "", u""},
      {"ascii", "Plain text", u"Plain text"},
      {"utf-8", Utf8, Privet},
      {"utf-8 twice", Twice, Privet},
      {"utf-8 beyond Latin-1 is not decoded again", StringToUTF8(u"\u00E9\u0416"), u"\u00E9\u0416"},
      {"utf-8 of Latin-1 that is no second utf-8", StringToUTF8(u"Caf\u00E9"), u"Caf\u00E9"},
  };
  // UTF-8 is recognised before the code page matters, so the results must be the same under both
  // settings.
  for (const Integer CodePage : {0, 1251}) {
    oxDefaultCodePage = CodePage;
    for (const auto& C : Cases)
      EXPECT_EQ(Decode(C.Bytes), C.Text) << C.What << " under " << CodePage;
  }
}

TEST_F(TagsEncodingTest, EightBitWordsAreReadInTheSystemCodePage) {
  // None of these is valid UTF-8, so the code page applies. The bytes 0x80 to 0x9F tell the
  // outcomes apart: 0x80 is U+20AC in windows-1252 but U+0080 when merely widened. The conversion
  // needs at least one word of three characters.
  const struct {
    const char* Bytes;
    const char16_t* Text;
  } Cases[] = {
      {"Caf\xE9", u"Caf\u00E9"},
      {"\x80\x80\x80", u"\u20AC\u20AC\u20AC"},
      {"ab\x80 x", u"ab\u20AC x"},
      {"\x80\x80 ab", u"\u0080\u0080 ab"},  // no word of three characters: left widened
      {"\x80\x80-\x93q\x94!", u"\u20AC\u20AC-\u201Cq\u201D!"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Decode(C.Bytes), C.Text) << C.Bytes;
}

TEST_F(TagsEncodingTest, TheCyrillicRuleConvertsOnlyWordsOfItsOwnCharacters) {
  oxDefaultCodePage = 1251;
  // A word counts if it has three or more characters, each a Cyrillic byte or the Latin "i"; other
  // Latin letters and digits disqualify it. One such word is enough for the short words beside it
  // to be converted too, which is why the same two bytes change next to a long word but not next
  // to "ab". In the last case UTF-8 decoding gives accented Latin letters first, and the rule then
  // turns those into Cyrillic.
  const struct {
    const char* What;
    std::string Bytes;
    UnicodeString Text;
  } Cases[] = {
      {"words between delimiters", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!", u"Привет, мир!"},
      {"the special letters", "\xA8\xB8\xAA\xBA\xAF\xBF\xB2\xB3\xB9\xA5\xB4",
       u"\u0401\u0451\u0404\u0454\u0407\u0457\u0406\u0456\u2116\u0490\u0491"},
      {"a Latin i inside", "\xCF\x69\xF1", u"\u041Fi\u0441"},
      {"other Latin letters keep the word", "Z\xEF\xF0", u"Z\u00EF\u00F0"},
      {"digits keep the word", "1\xEF\xF0", u"1\u00EF\u00F0"},
      {"too short", "\xEF\xF0 ab", u"\u00EF\u00F0 ab"},
      {"short words beside a long one", "\xEF\xF0 \xCF\xF0\xE8", u"пр При"},
      {"guillemets delimit", "\xAB\xCF\xF0\xE8\xBB", u"\u00ABПри\u00BB"},
      {"utf-8 of the widened bytes", StringToUTF8(u"\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2"), Privet},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Decode(C.Bytes), C.Text) << C.What;
}

TEST_F(TagsEncodingTest, MultiByteCodePagesDecodeTheWholeText) {
  oxDefaultCodePage = 932;
  ASSERT_EQ(TOXRTagsEncoding::SystemCodePageClass(), 255);
  // In code page 932 each pair of bytes is one character, so four bytes give two. That is fewer
  // than the three the word rules ask for, and the text is converted all the same.
  EXPECT_EQ(Decode("\x93\xFA\x96\x7B"), u"\u65E5\u672C");
}

}  // namespace
