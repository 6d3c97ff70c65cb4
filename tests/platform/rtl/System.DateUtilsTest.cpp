/*
 * Checks the date and time routines against fixed answers: serial day numbers, formatting,
 * parsing, the current time and Unix seconds. A TDateTime counts days from 1899-12-30 and carries
 * the time of day as its fraction. The fixture swaps the global format settings and the clock
 * before a test and puts them back afterwards, so tests may change either freely. Most tests walk
 * a table of cases in a loop and name the failing row through SCOPED_TRACE. Later tests build
 * their expected values with EncodeDate and EncodeTime, so they lean on the literal serials that
 * the first test checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

namespace {

// Every test runs on the plain default settings and on a virtual clock that stands at
// 2030-06-01 12:00, so that parsing with the current year gives fixed answers.
class DateUtilsTest : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings = TFormatSettings();
    // Serial 47635 is 2030-06-01, and the half day added to it is noon.
    FClock = std::make_shared<TVirtualClock>(0, 47635.5);
    FOverride = std::make_unique<TClockOverride>(FClock);
  }
  void TearDown() override {
    // Resetting here ends the override at a fixed point, before the settings return, instead of
    // leaving it to the fixture's destructor.
    FOverride.reset();
    FormatSettings = FSaved;
  }

  // Shared with the override, so a test that moves this clock moves the one the date routines
  // read.
  std::shared_ptr<TVirtualClock> FClock;

 private:
  TFormatSettings FSaved;
  std::unique_ptr<TClockOverride> FOverride;
};

}  // namespace

TEST_F(DateUtilsTest, EncodesAndDecodesDatesAcrossTheWholeRange) {
  // Day 0 is 1899-12-30 and earlier dates are negative. 1900 has no 29 February: 1 January is 2,
  // and 31 + 28 days later 1 March is 61. DOW runs from 1 for Sunday to 7 for Saturday, so Monday
  // 2024-05-06 gives 2.
  const struct {
    Word Y, M, D;
    TDateTime Serial;
    Word DOW;
  } Cases[] = {
      {1899, 12, 30, 0, 7},       {1899, 12, 29, -1, 6},          {1900, 1, 1, 2, 2},
      {1900, 3, 1, 61, 5},        {2000, 1, 1, 36526, 7},         {2000, 2, 29, 36585, 3},
      {2000, 3, 1, 36586, 4},     {2024, 5, 6, 45418, 2},         {1, 1, 1, -693593, 2},
      {9999, 12, 31, 2958465, 6}, {1970, 1, 1, UnixDateDelta, 5},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Y << "-" << C.M << "-" << C.D);
    EXPECT_EQ(EncodeDate(C.Y, C.M, C.D), C.Serial);
    Word Y, M, D;
    DecodeDate(C.Serial, Y, M, D);
    EXPECT_EQ(Y, C.Y);
    EXPECT_EQ(M, C.M);
    EXPECT_EQ(D, C.D);
    EXPECT_EQ(DayOfWeek(C.Serial), C.DOW);
  }

  // Every day of a leap year and of the years around a century round-trips.
  for (Word Y : {1600, 1700, 2000, 2024, 2100}) {
    for (Word M = 1; M <= 12; ++M) {
      for (Word D = 1; D <= DaysInAMonth(Y, M); ++D) {
        Word Y2, M2, D2;
        DecodeDate(EncodeDate(Y, M, D), Y2, M2, D2);
        // An assertion that stops at the first mismatch keeps one wrong formula from printing a
        // failure for hundreds of days.
        ASSERT_TRUE(Y2 == Y && M2 == M && D2 == D) << Y << "-" << M << "-" << D;
      }
    }
  }
}

TEST_F(DateUtilsTest, InvalidPartsRaiseTheEncodeErrors) {
  // The rows sit just outside the limits: years 0 and 10000, months 0 and 13, days 0 and 31 April,
  // and 29 February in two common years, one of them a century.
  const struct {
    Word Y, M, D;
  } BadDates[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                  {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}};
  for (const auto& C : BadDates) {
    // A marker value that no row could produce, so an unwanted write on failure shows up.
    TDateTime Value = 123;
    EXPECT_FALSE(TryEncodeDate(C.Y, C.M, C.D, Value));
    EXPECT_EQ(Value, 123) << "a failed try leaves the value";
    ExpectRaises<EConvertError>([&] { EncodeDate(C.Y, C.M, C.D); }, u"Invalid argument to date encode",
                                "date");
    ExpectRaises<EConvertError>([&] { EncodeDateTime(C.Y, C.M, C.D, 0, 0, 0, 0); },
                                u"Invalid argument to date encode", "date and time");
  }
  const struct {
    Word H, N, S, MS;
  } BadTimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
  for (const auto& C : BadTimes) {
    TDateTime Value;
    EXPECT_FALSE(TryEncodeTime(C.H, C.N, C.S, C.MS, Value));
    ExpectRaises<EConvertError>([&] { EncodeTime(C.H, C.N, C.S, C.MS); }, u"Invalid argument to time encode",
                                "time");
    // The date is valid here, so the error has to come from the time part and carry the time
    // message.
    ExpectRaises<EConvertError>([&] { EncodeDateTime(2024, 1, 1, C.H, C.N, C.S, C.MS); },
                                u"Invalid argument to time encode", "time of a date");
  }
  // The last millisecond of a day stays below 1.0; a full 1.0 would already be the next day.
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), (MSecsPerDay - 1.0) / MSecsPerDay);
}

TEST_F(DateUtilsTest, LeapYearsAndMonthLengths) {
  // 2000 divides by 400 and is a leap year, while 1900 and 2100 divide by 100 but not by 400.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInAMonth(2023, 12), 31);
  // A month outside 1 to 12 gives 0 days and raises nothing.
  EXPECT_EQ(DaysInAMonth(2023, 13), 0);
  EXPECT_EQ(DaysInMonth(EncodeDate(2000, 2, 10)), 29);
  EXPECT_EQ(DaysInMonth(EncodeDate(2023, 9, 30)), 30);
}

TEST_F(DateUtilsTest, TimesDecodeFromTheAbsoluteFractionAndRoundToTheMillisecond) {
  // The whole part picks the day and the absolute fraction the time: -1.25 is day -1 at 06:00, and
  // -0.5 is day 0 at noon, just like 0.5. The row with 12345678 ms splits into 3 h, 25 min, 45 s
  // and 678 ms.
  const struct {
    TDateTime Value;
    Word Y, M, D, H, N, S, MS;
  } Cases[] = {
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},
      {-0.5, 1899, 12, 30, 12, 0, 0, 0},
      {36526.5, 2000, 1, 1, 12, 0, 0, 0},
      {36526 + 12345678.0 / MSecsPerDay, 2000, 1, 1, 3, 25, 45, 678},
      // 0.4 ms before midnight rounds to the next day, never to 23:59:59.1000.
      {36526 + (MSecsPerDay - 0.4) / MSecsPerDay, 2000, 1, 2, 0, 0, 0, 0},
      {2958465 + (MSecsPerDay - 1.0) / MSecsPerDay, 9999, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    Word Y, M, D, H, N, S, MS;
    DecodeDateTime(C.Value, Y, M, D, H, N, S, MS);
    EXPECT_EQ(Y, C.Y);
    EXPECT_EQ(M, C.M);
    EXPECT_EQ(D, C.D);
    EXPECT_EQ(H, C.H);
    EXPECT_EQ(N, C.N);
    EXPECT_EQ(S, C.S);
    EXPECT_EQ(MS, C.MS);
  }
  // Encoding mirrors this: before day 0 the time is subtracted, so 06:00 on day -1 is -1 - 0.25.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 36526.5);

  // Values that are no date decode as zeros instead of failing.
  for (TDateTime Bad : {std::nan(""), HUGE_VAL, -693594.0, 1e300}) {
    // Starting from 1 proves that the zeros were written by the call.
    Word Y = 1, M = 1, D = 1;
    DecodeDate(Bad, Y, M, D);
    EXPECT_EQ(Y + M + D, 0) << Bad;
    EXPECT_EQ(DayOfWeek(Bad), 0);
    // Day and month names come out empty, which leaves just the two blanks of the pattern.
    EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd dddd mmmm", Bad), u"0000/00/00  ");
  }
}

TEST_F(DateUtilsTest, FormatDateTimePatterns) {
  const TDateTime Morning = EncodeDateTime(2024, 5, 6, 7, 8, 9, 12);  // a Monday
  const TDateTime Evening = EncodeDateTime(2024, 5, 6, 19, 5, 0, 0);
  // On the 12-hour clock both hour 0 and hour 12 print as 12; this value and Noon cover the two
  // cases.
  const TDateTime AfterMidnight = EncodeDateTime(2024, 5, 6, 0, 30, 0, 0);
  const TDateTime Noon = EncodeDateTime(2024, 5, 6, 12, 0, 0, 0);
  // The letter m means minutes after an hour and the month elsewhere: "h m" gives "7 8", but "mm"
  // alone gives "05", and "mmm" stays a month name even after "hh". An hour turns to the 12-hour
  // clock when an am/pm mark follows with no other hour between them, so "hh h am/pm" prints "19 7
  // pm". Quoted text is copied and does not count as an hour, and an open quote runs to the end. A
  // "c" leaves out the time at midnight.
  const struct {
    const char16_t* Pattern;
    TDateTime Value;
    const char* Expected;
  } Cases[] = {
      {u"yyyy.MM.dd hh:mm:ss.zzz", Morning, "2024.05.06 07:08:09.012"},
      {u"YYYY-MM-DD HH:NN:SS", Morning, "2024-05-06 07:08:09"},
      {u"d/m/yy", Morning, "6/5/24"},
      {u"dd mmm yyyy", Morning, "06 May 2024"},
      {u"dddd, mmmm d", Morning, "Monday, May 6"},
      {u"ddd", Morning, "Mon"},
      {u"ddddd", Morning, "05/06/2024"},
      {u"dddddd", Morning, "Monday, 06 May 2024 07:08:09"},
      {u"c", Morning, "05/06/2024 07:08:09"},
      {u"c", EncodeDate(2024, 5, 6), "05/06/2024"},
      {u"", Morning, "05/06/2024 07:08:09"},
      {u"t", Morning, "07:08"},
      {u"tt", Morning, "07:08:09"},
      {u"h:n:s z", Morning, "7:8:9 12"},
      {u"h m", Morning, "7 8"},
      {u"mm", Morning, "05"},
      {u"hh mmm", Morning, "07 May"},
      {u"h:mm am/pm", Evening, "7:05 pm"},
      {u"h:mm AM/PM", Morning, "7:08 AM"},
      {u"hh A/P", AfterMidnight, "12 A"},
      {u"h a/p", Noon, "12 p"},
      {u"hh:nn ampm", Evening, "07:05 PM"},
      {u"hh \"h\" am/pm", Evening, "07 h pm"},
      {u"hh h am/pm", Evening, "19 7 pm"},
      {u"hh 'hh' \"mm\" mm", Morning, "07 hh mm 08"},
      {u"hh 'open", Morning, "07 open"},
      {u"x q!", Morning, "x q!"},
      {u"yyyy", EncodeDate(1, 1, 1), "0001"},
      {u"yy", EncodeDate(2005, 1, 1), "05"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.Pattern));
    EXPECT_EQ(U8(FormatDateTime(C.Pattern, C.Value)), C.Expected);
  }
}

TEST_F(DateUtilsTest, FormatDateTimeUsesTheGivenSettings) {
  const TDateTime Morning = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
  TFormatSettings S;
  // The slash and colon in a pattern are placeholders for these separators, not literal
  // characters.
  S.DateSeparator = u'-';
  S.TimeSeparator = u'.';
  S.ShortDateFormat = u"dd/mm/yyyy";
  S.LongTimeFormat = u"hh:nn";
  S.TimeAMString = u"vorm.";
  // The name arrays count from 0: index 4 is May, and index 1 of the days is Monday, after Sunday.
  S.LongMonthNames[4] = u"Mai";
  S.ShortDayNames[1] = u"Mo";
  EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn", Morning, S), u"06-05-2024 07.08");
  EXPECT_EQ(FormatDateTime(u"ddd d mmmm", Morning, S), u"Mo 6 Mai");
  EXPECT_EQ(FormatDateTime(u"h ampm", Morning, S), u"7 vorm.");
  EXPECT_EQ(DateTimeToStr(Morning, S), u"06-05-2024 07.08");
  EXPECT_EQ(DateToStr(Morning, S), u"06-05-2024");
  EXPECT_EQ(TimeToStr(Morning, S), u"07.08");
  // Without an argument the global settings apply, so the changes made to S must not show here.
  EXPECT_EQ(DateTimeToStr(Morning), u"05/06/2024 07:08:09");
  EXPECT_EQ(TimeToStr(Morning), u"07:08:09");

  // Formats that name each other end instead of recursing forever.
  S.ShortDateFormat = u"c ddddd";
  // The long format now names itself, and the short one names itself twice, through "c" and
  // "ddddd".
  S.LongDateFormat = u"dddddd";
  const UnicodeString Nested = FormatDateTime(u"c dddddd", Morning, S);
  // The exact text is left open; the test asks just for some output of bounded length.
  EXPECT_FALSE(Nested.empty());
  EXPECT_LT(Nested.size(), 200u);
}

TEST_F(DateUtilsTest, ParsesDatesAndTimesByTheSettings) {
  const TDateTime May6 = EncodeDate(2024, 5, 6);
  // The default order is month, day, year, but a leading four-digit number is read as the year. A
  // missing year comes from the clock, 2030. Two-digit years fit a window from 1980 to 2079: 79
  // becomes 2079 and 81 becomes 1981.
  const struct {
    const char16_t* Text;
    bool Ok;
    TDateTime Expected;
  } Dates[] = {
      {u"05/06/2024", true, May6},
      {u" 5/6/2024 ", true, May6},
      {u"5 / 6 / 2024", true, May6},
      {u"2024/05/06", true, May6},
      {u"5/6", true, EncodeDate(2030, 5, 6)},
      {u"5/6/30", true, EncodeDate(2030, 5, 6)},
      {u"5/6/79", true, EncodeDate(2079, 5, 6)},
      {u"5/6/81", true, EncodeDate(1981, 5, 6)},
      {u"2/29/2024", true, EncodeDate(2024, 2, 29)},
      {u"2/29/2023", false, 0},
      {u"13/01/2024", false, 0},
      {u"05/06/2024x", false, 0},
      {u"05//2024", false, 0},
      {u"05/06/", false, 0},
      {u"abc", false, 0},
      {u"", false, 0},
      {u"1234567890/1/1", false, 0},
  };
  for (const auto& C : Dates) {
    SCOPED_TRACE(U8(C.Text));
    // The marker -7 must survive a failed parse.
    TDateTime Value = -7;
    EXPECT_EQ(TryStrToDate(C.Text, Value), C.Ok);
    EXPECT_EQ(Value, C.Ok ? C.Expected : -7);
  }

  // Digits after the seconds are a decimal fraction: ".5" is 500 ms and ".0123" is 12 ms. A lone
  // "7" is refused, while "7 PM" is clear enough to pass.
  const struct {
    const char16_t* Text;
    bool Ok;
    TDateTime Expected;
  } Times[] = {
      {u"07:08", true, EncodeTime(7, 8, 0, 0)},
      {u"7:08:09", true, EncodeTime(7, 8, 9, 0)},
      {u"07:08:09.5", true, EncodeTime(7, 8, 9, 500)},
      {u"07:08:09.0123", true, EncodeTime(7, 8, 9, 12)},
      {u"7:08 PM", true, EncodeTime(19, 8, 0, 0)},
      {u"12:00 am", true, 0},
      {u"12:30 pm", true, EncodeTime(12, 30, 0, 0)},
      {u"7 PM", true, EncodeTime(19, 0, 0, 0)},
      {u"13:00 PM", false, 0},
      {u"24:00", false, 0},
      {u"07:60", false, 0},
      {u"7", false, 0},
      {u"07:08:09.", false, 0},
  };
  for (const auto& C : Times) {
    SCOPED_TRACE(U8(C.Text));
    TDateTime Value = -7;
    EXPECT_EQ(TryStrToTime(C.Text, Value), C.Ok);
    EXPECT_DOUBLE_EQ(Value, C.Ok ? C.Expected : -7);
  }

  TDateTime Value;
  ASSERT_TRUE(TryStrToDateTime(u"05/06/2024 07:08:09", Value));
  EXPECT_DOUBLE_EQ(Value, EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
  // A date before day 0 takes its time away: -1 - 0.25 is -1.25.
  ASSERT_TRUE(TryStrToDateTime(u"12/29/1899 06:00", Value));
  EXPECT_DOUBLE_EQ(Value, -1.25);
  // A text with a time alone yields the bare fraction, without today's date.
  ASSERT_TRUE(TryStrToDateTime(u"07:08", Value));
  EXPECT_DOUBLE_EQ(Value, EncodeTime(7, 8, 0, 0));
  ASSERT_TRUE(TryStrToDateTime(u"05/06/2024", Value));
  EXPECT_DOUBLE_EQ(Value, May6);
  EXPECT_FALSE(TryStrToDateTime(u"05/06/2024 junk", Value));

  TFormatSettings German;
  German.DateSeparator = u'.';
  German.DecimalSeparator = u',';
  German.ShortDateFormat = u"dd.MM.yyyy";
  EXPECT_DOUBLE_EQ(StrToDate(u"06.05.2024", German), May6);
  // The fraction of a second follows DecimalSeparator, so ",25" means 250 ms.
  EXPECT_DOUBLE_EQ(StrToTime(u"07:08:09,25", German), EncodeTime(7, 8, 9, 250));
  EXPECT_DOUBLE_EQ(StrToDateTime(u"6.5.2024 07:08", German), May6 + EncodeTime(7, 8, 0, 0));

  ExpectRaises<EConvertError>([] { StrToDate(u"abc"); }, u"'abc' is not a valid date", "date");
  ExpectRaises<EConvertError>([] { StrToTime(u"x"); }, u"'x' is not a valid time", "time");
  ExpectRaises<EConvertError>([] { StrToDateTime(u"05/06/2024 x"); },
                              u"'05/06/2024 x' is not a valid date and time", "date and time");

  // Values are whole seconds because the default formats print no milliseconds. The last one
  // subtracts 18:00 since its day number is negative, which makes it 18:00 on 1850-03-04.
  for (TDateTime V : {EncodeDateTime(2024, 5, 6, 7, 8, 9, 0), EncodeDateTime(1999, 12, 31, 23, 59, 59, 0),
                      EncodeDate(1850, 3, 4) - EncodeTime(18, 0, 0, 0)})
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(V)), V) << U8(DateTimeToStr(V));
}

TEST_F(DateUtilsTest, NowDateAndTimeComeFromTheClock) {
  FClock->SetNow(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
  FClock->Advance(1500);
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2024, 5, 6));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(7, 8, 10, 500));
  // Seventeen hours after 07:08:10.500 is 00:08:10.500 on the next day, so the date must roll
  // over.
  FClock->Advance(17 * 3600 * 1000);
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2024, 5, 7));
  EXPECT_EQ(FormatDateTime(u"yyyy.MM.dd hh:mm:ss.zzz", Now()), u"2024.05.07 00:08:10.500");
}

TEST_F(DateUtilsTest, UnixTimeIsLinearAlsoBefore1899) {
  // Seconds follow the real instant, not the raw number. -1.25 means 06:00 on the day before day
  // 0, which is 86400 - 21600 = 64800 seconds before it; scaling -1.25 directly would be wrong.
  const struct {
    TDateTime Value;
    Int64 Unix;
  } Cases[] = {
      {UnixDateDelta, 0},          {36526, 946684800}, {UnixDateDelta + 1.0 / SecsPerDay * 90, 90},
      {UnixDateDelta - 1, -86400}, {0, -2209161600},   {-1.25, -2209161600 - 64800},  // 1899-12-29 06:00
      {2958465, 253402214400},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Unix);
    EXPECT_EQ(DateTimeToUnix(C.Value), C.Unix);
    // The tolerance of 1e-9 days is about 0.09 ms.
    EXPECT_NEAR(UnixToDateTime(C.Unix), C.Value, 1e-9);
  }
  EXPECT_EQ(DateTimeToUnix(UnixDateDelta + 0.6 / SecsPerDay), 1);
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);

  // A fixed zone three hours east of UTC, without daylight saving.
  const char* Old = std::getenv("TZ");
  // Copied because the pointer from getenv may become invalid once setenv changes the variable.
  const std::string Saved = Old ? Old : "";
  // POSIX zone strings count westward, so -3 puts local time three hours ahead of UTC.
  setenv("TZ", "XYZ-3", 1);
  tzset();
  // With false the value is local time: 03:00 on 2000-01-01 here is midnight UTC.
  EXPECT_EQ(DateTimeToUnix(36526.125, false), 946684800);
  EXPECT_NEAR(UnixToDateTime(946684800, false), 36526.125, 1e-9);
  // An unset variable and an empty one are different states, so each is restored in its own way.
  if (Old)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
