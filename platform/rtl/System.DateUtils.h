// Date and time values: encoding, decoding, formatting and parsing of TDateTime, the wall clock
// (read through the replaceable clock) and Unix time.
//
// A TDateTime counts days since 1899-12-30 00:00; its integral part is the date and its
// fraction the time of day. Before that day the value is negative, and the time is still the
// absolute value of the fraction: -1.25 is 1899-12-29 06:00.
#pragma once

#include "platform/rtl/System.SysUtils.h"

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerHour = 60;
constexpr Integer SecsPerMin = 60;
constexpr Integer MSecsPerSec = 1000;
constexpr Integer MinsPerDay = HoursPerDay * MinsPerHour;
constexpr Integer SecsPerDay = MinsPerDay * SecsPerMin;
constexpr Integer SecsPerHour = SecsPerMin * MinsPerHour;
constexpr Integer MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days from 0001-01-01 to 1899-12-30, plus one.
constexpr Integer DateDelta = 693594;
// Days from 1899-12-30 to 1970-01-01.
constexpr Integer UnixDateDelta = 25569;

// Years 1 to 9999, months 1 to 12, days of the month; hours 0 to 23, minutes and seconds 0 to
// 59, milliseconds 0 to 999. The Encode forms raise EConvertError where the Try forms answer
// false.
bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Value);
bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Value);
bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec,
                       TDateTime& Value);
TDateTime EncodeDate(Word Year, Word Month, Word Day);
TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec);
TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec);

// Values are rounded to the millisecond first, so 23:59:59.9996 is midnight of the next day.
// Dates before 0001-01-01, and values that are no number or too large for any date, decode
// as year, month and day 0.
void DecodeDate(TDateTime Value, Word& Year, Word& Month, Word& Day);
void DecodeTime(TDateTime Value, Word& Hour, Word& Min, Word& Sec, Word& MSec);
void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Min, Word& Sec,
                    Word& MSec);

// 1 for Sunday to 7 for Saturday (0 where the date decodes as 0).
Word DayOfWeek(TDateTime Value);
bool IsLeapYear(Word Year);
// Days of a month of a year (0 for a month outside 1 to 12), and of the month of a date.
Word DaysInAMonth(Word Year, Word Month);
Word DaysInMonth(TDateTime Value);

// The local date and time from the clock (System.Clock); Date has no time, Time no date.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Patterns, letters in either case:
//   c        the short date, then " " and the long time unless the time is midnight
//   d dd     day of the month without / with a leading zero
//   ddd dddd short / long day name;  ddddd dddddd  the short / long date format
//   m mm     month without / with leading zero, or the minute right after an h or hh
//   mmm mmmm short / long month name
//   yy yyyy  two / four digits of the year
//   h hh     hour, on the 12-hour clock when an am/pm marker follows before the next h
//   n nn     minute;  s ss  second;  z zzz  millisecond without / with leading zeros
//   t tt     the short / long time format
//   am/pm a/p  the marker in the case written;  ampm  TimeAMString or TimePMString
//   /        DateSeparator;  :  TimeSeparator;  '...' and "..." literal text
// Every other character is copied.
UnicodeString FormatDateTime(const UnicodeString& Format, TDateTime Value);
UnicodeString FormatDateTime(const UnicodeString& Format, TDateTime Value, const TFormatSettings& Settings);

// The short date, then the long time unless it is midnight.
UnicodeString DateTimeToStr(TDateTime Value);
UnicodeString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings);
UnicodeString DateToStr(TDateTime Value);
UnicodeString DateToStr(TDateTime Value, const TFormatSettings& Settings);
UnicodeString TimeToStr(TDateTime Value);
UnicodeString TimeToStr(TDateTime Value, const TFormatSettings& Settings);

// Dates are up to three numbers split by DateSeparator in the order the short date format
// names them (a first number of three or four digits is always the year); two numbers are
// day and month of the current year; a two-digit year falls in the window that
// TwoDigitYearCenturyWindow sets. Times are hours and minutes, optional seconds and, after
// DecimalSeparator, fractions of the second, split by TimeSeparator, and an optional AM or PM
// marker (TimeAMString, TimePMString or the English ones). Blanks around the whole are
// allowed. A date-time is a date, a time, or a date, blanks and a time. The StrTo forms raise
// EConvertError.
bool TryStrToDate(const UnicodeString& S, TDateTime& Value);
bool TryStrToDate(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToTime(const UnicodeString& S, TDateTime& Value);
bool TryStrToTime(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDateTime(const UnicodeString& S, TDateTime& Value);
bool TryStrToDateTime(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings);
TDateTime StrToDate(const UnicodeString& S);
TDateTime StrToDate(const UnicodeString& S, const TFormatSettings& Settings);
TDateTime StrToTime(const UnicodeString& S);
TDateTime StrToTime(const UnicodeString& S, const TFormatSettings& Settings);
TDateTime StrToDateTime(const UnicodeString& S);
TDateTime StrToDateTime(const UnicodeString& S, const TFormatSettings& Settings);

// Seconds since 1970-01-01 00:00 UTC, rounded to the nearest second. The value is taken as UTC
// unless InputIsUTC is false, when it is local time of the machine's time zone.
Int64 DateTimeToUnix(TDateTime Value, bool InputIsUTC = true);
TDateTime UnixToDateTime(Int64 Value, bool ReturnUTC = true);
