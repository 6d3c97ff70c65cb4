/*
 * Checks how the audio value types pack, print, parse and stream their data. Tables of input and
 * expected text drive the conversions, while the stream tests write a TOXRStreamInfo to memory,
 * compare its bytes, read it back and then feed it cut or oversized data. The file time test works
 * on a real file in a temporary folder. The tests stand alone, except that one changes the global
 * FormatSettings and has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "audio/OXR.AudioTypes.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(AudioTypesTest, ChannelCountsReadAsTheirLayoutNamesOrAsNumbers) {
  // A count without a layout name falls back to its number. 3 lies between named counts, so the
  // names cannot be treated as one unbroken range.
  const struct {
    Integer Count;
    const char16_t* Text;
  } Cases[] = {{0, u"0"},
               {1, u"Mono"},
               {2, u"Stereo"},
               {3, u"3"},
               {4, u"Quad"},
               {5, u"5.0 Surround"},
               {6, u"5.1 Surround"},
               {7, u"7.0 Surround"},
               {8, u"7.1 Surround"},
               {9, u"9"},
               {-1, u"-1"}};
  for (const auto& C : Cases)
    EXPECT_EQ(oxChannelsToString(C.Count), C.Text) << C.Count;
}

TEST(AudioTypesTest, ChannelsKeepTheCountInTwelveBitsBesideTheJointStereoMark) {
  EXPECT_EQ(TOXRChannels::Make(6).Value, 6);
  EXPECT_EQ(TOXRChannels::Make(6).Count(), 6);
  EXPECT_FALSE(TOXRChannels::Make(2).IsJointStereo());
  // The mark shares the word with the count, so Count() has to mask it off to give 2.
  const TOXRChannels Joint{static_cast<Word>(TOXRChannels::JointStereo | 2)};
  EXPECT_EQ(Joint.Count(), 2);
  EXPECT_TRUE(Joint.IsJointStereo());
}

TEST(AudioTypesTest, BitDepthIsClampedSignedByFloatAndReadAsText) {
  // One signed value holds both facts: the magnitude is the depth and a negative sign means float.
  // The depth is held to 0..256 before the sign is applied, so 300 float becomes -256 and -8 float
  // becomes 0, which prints as no text.
  const struct {
    Integer Bits;
    Boolean IsFloat;
    SmallInt Value;
    const char16_t* Text;
  } Cases[] = {
      {0, false, 0, u""},
      {-8, true, 0, u""},
      {16, false, 16, u"16 bit"},
      {24, false, 24, u"24 bit"},
      {32, true, -32, u"32 bit float"},
      {256, false, 256, u"256 bit"},
      {300, false, 256, u"256 bit"},
      {300, true, -256, u"256 bit float"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << (C.IsFloat ? " float" : ""));
    const TOXRBitDepth Depth = TOXRBitDepth::Make(C.Bits, C.IsFloat);
    EXPECT_EQ(Depth.Value, C.Value);
    EXPECT_EQ(Depth.Abs(), std::abs(C.Value));
    EXPECT_EQ(Depth.IsEmpty(), C.Value == 0);
    EXPECT_EQ(oxBitDepthToString(Depth), C.Text);
  }
  TOXRBitDepth Depth = TOXRBitDepth::Make(24, true);
  Depth.Reset();
  EXPECT_TRUE(Depth.IsEmpty());
}

TEST(AudioTypesTest, GainAndPeakTextsUseTheInvariantForm) {
  // A user locale with a decimal comma must not reach these texts.
  const TFormatSettings Saved = FormatSettings;
  // FormatSettings is global, so the comma stays in force until the copy is put back at the end. A
  // failed EXPECT goes on to that line, but an ASSERT added in between could leave the comma to
  // later tests.
  FormatSettings.DecimalSeparator = u',';
  EXPECT_EQ(oxGainToString(-6.5f), u"-6.50 dB");
  EXPECT_EQ(oxGainToString(0), u"0.00 dB");
  EXPECT_EQ(oxGainToString(3.14159f), u"3.14 dB");
  EXPECT_EQ(oxPeakToString(0.5f), u"0.500000");
  EXPECT_EQ(oxPeakToString(1.25f), u"1.250000");
  // Peaks of zero or below and NaN print as nothing, whereas a gain of 0 above is a real value and
  // prints as "0.00 dB".
  EXPECT_EQ(oxPeakToString(0), u"");
  EXPECT_EQ(oxPeakToString(-0.5f), u"");
  EXPECT_EQ(oxPeakToString(std::numeric_limits<Single>::quiet_NaN()), u"");
  FormatSettings = Saved;
}

TEST(AudioTypesTest, GainAndPeakTextsReadUpToTheFirstBlank) {
  // The part before the first blank must be a number as a whole, or the result is 0: "3.5dB" is
  // not read as 3.5, and " 3.5" has nothing before its blank. "1e39" is well formed but beyond the
  // range of Single, so it gives 0 too.
  const struct {
    const char16_t* Text;
    Single Value;
  } Cases[] = {
      {u"-6.50 dB", -6.5f}, {u"3.1 dB", 3.1f}, {u"3.1\tdB", 3.1f}, {u"0.500000", 0.5f}, {u"+2", 2.0f},
      {u"1e-3", 0.001f},    {u"", 0},          {u"dB", 0},         {u"abc", 0},         {u"3,5", 0},
      {u"3.5dB", 0},        {u" 3.5", 0},      {u"NAN", 0},        {u"INF dB", 0},      {u"1e39", 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxStringToGainPeak(C.Text), C.Value) << StringToUTF8(C.Text);
  EXPECT_EQ(oxStringToGainPeak(oxGainToString(-6.5f)), -6.5f) << "the gain text reads back";
}

TEST(AudioTypesTest, StreamInfoClearsToZeroAndAnEmptyDescription) {
  // The fields are moved away from their defaults first, so that Clear has something to undo.
  TOXRStreamInfo Info;
  Info.BitDepth = TOXRBitDepth::Make(24, false);
  Info.Bitrate = 320;
  Info.Channels = TOXRChannels::Make(2);
  Info.Duration = 1000;
  Info.SampleRate = 48000;
  Info.Size = 12345;
  Info.Description = u"FLAC";
  Info.Clear();
  EXPECT_EQ(Info, TOXRStreamInfo());
}

TEST(AudioTypesTest, StreamInfoStreamFormIsLittleEndianWithWidenedBitDepthAndChannels) {
  TOXRStreamInfo Info;
  Info.Description = u"A\u0416";
  Info.Bitrate = 256;
  Info.BitDepth = TOXRBitDepth::Make(32, true);
  Info.Channels = TOXRChannels{0x1002};
  Info.Duration = 320000;
  Info.SampleRate = 44100;
  Info.Size = 0x0102030405060708;
  TMemoryStream Stream;
  Info.WriteToStream(&Stream);
  // The description comes first as a 16-bit count of UTF-16 units and the units themselves, then
  // five 4-byte fields and the 8-byte size. The lengths are passed explicitly because the data
  // holds zero bytes. The first literal is split before "A" because a hex escape would otherwise
  // take the letter as another digit.
  const std::string Expected = std::string(
                                   "\x02\x00"
                                   "A\x00\x16\x04",
                                   6) +                              // description
                               std::string("\x00\x01\x00\x00", 4) +  // bitrate 256
                               std::string("\xE0\xFF\xFF\xFF", 4) +  // -32, sign-extended
                               std::string("\x02\x10\x00\x00", 4) +  // 0x1002, zero-extended
                               std::string("\x00\xE2\x04\x00", 4) +  // 320000
                               std::string("\x44\xAC\x00\x00", 4) +  // 44100
                               std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
  EXPECT_EQ(TextOf(Stream), Expected);

  Stream.SetPosition(0);
  TOXRStreamInfo Read;
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(Read, Info);
  // Reading must use up exactly what was written, so that data following the record would be found
  // in its place.
  EXPECT_EQ(Stream.Position(), Stream.Size());

  TMemoryStream Empty;
  TOXRStreamInfo().WriteToStream(&Empty);
  EXPECT_EQ(Empty.Size(), 30) << "2 + 28 bytes without description";
}

TEST(AudioTypesTest, StreamInfoReadKeepsTheLowSixteenBitsOfBitDepthAndChannels) {
  // The 30 bytes are an empty description, a zero bitrate, the two fields under test, and 16 zero
  // bytes for duration, sample rate and size. The low half 0xFFE8 is 65512, which as a signed
  // 16-bit value is 65512 - 65536 = -24.
  std::string Bytes = std::string("\x00\x00", 2) + std::string(4, '\0') +
                      std::string("\xE8\xFF\x01\x00", 4) +  // 0x0001FFE8: low half -24
                      std::string("\x06\x00\xFF\xFF", 4) +  // 0xFFFF0006: low half 6
                      std::string(16, '\0');
  TOwned<TMemoryStream> Stream = StreamOf(Bytes);
  TOXRStreamInfo Info;
  Info.ReadFromStream(Stream.get());
  EXPECT_EQ(Info.BitDepth.Value, -24);
  EXPECT_EQ(Info.Channels.Value, 6);
}

TEST(AudioTypesTest, StreamInfoFromAShortStreamRaisesTheReadError) {
  TOXRStreamInfo Info;
  Info.Description = u"xyz";
  Info.Size = 7;
  TMemoryStream Full;
  Info.WriteToStream(&Full);
  const std::string Bytes = TextOf(Full);
  // The whole record is 2 + 6 + 28 = 36 bytes, so lengths 0 to 35 cut it at each possible place,
  // inside the description as well as between and inside the numbers.
  for (std::size_t Length = 0; Length < Bytes.size(); ++Length) {
    TOwned<TMemoryStream> Stream = StreamOf(Bytes.substr(0, Length));
    TOXRStreamInfo Read;
    EXPECT_THROW(Read.ReadFromStream(Stream.get()), EReadError) << Length;
  }
  // A description count of 65,535 units over a few bytes.
  TOwned<TMemoryStream> Stream =
      StreamOf(std::string("\xFF\xFF"
                           "ab",
                           4));
  // The count asks for 131,070 bytes and only two follow.
  TOXRStreamInfo Read;
  EXPECT_THROW(Read.ReadFromStream(Stream.get()), EReadError);
}

TEST(AudioTypesTest, StreamInfoWithADescriptionTooLongForItsCountIsNotWritten) {
  TOXRStreamInfo Info;
  // 65,536 units is one more than the 16-bit count can hold.
  Info.Description = UnicodeString(65536, u'x');
  TMemoryStream Stream;
  EXPECT_THROW(Info.WriteToStream(&Stream), EWriteError);
  // The length has to be checked before the first write, so that a refused record leaves no
  // partial bytes behind.
  EXPECT_EQ(Stream.Size(), 0);
}

TEST(AudioTypesTest, FileTimesComeFromTheFileSystemAndMissingFilesLeaveTheOutputs) {
  // oxGetFileTimes is a variable holding a function, so the test must stop here rather than call
  // through a null pointer.
  ASSERT_NE(oxGetFileTimes, nullptr) << "set at module start";
  const TTempFolder Folder("oxraudio");
  Folder.Write("track", "");
  const UnicodeString Name = Folder.Name("track");

  // Both outputs start at an impossible value, so that the checks below show they were filled in.
  TDateTime Creation = -5, LastWrite = -5;
  EXPECT_TRUE(oxGetFileTimes(Name, Creation, LastWrite));
  // TDateTime counts in days, so this is one minute, the slack allowed between writing the file
  // and asking for the time.
  const TDateTime Minute = 1.0 / 24 / 60;
  EXPECT_NEAR(LastWrite, Now(), Minute);
  EXPECT_GT(Creation, 0);
  fs::remove(Folder / "track");

  // The two values differ, so that an exchange of the outputs would show as well as an overwrite.
  Creation = -5;
  LastWrite = -7;
  EXPECT_FALSE(oxGetFileTimes(Name, Creation, LastWrite));
  EXPECT_EQ(Creation, -5);
  EXPECT_EQ(LastWrite, -7);
}

}  // namespace
