/*
 * Converts date-times held as day counts to calendar fields and text, and back. Decode splits a
 * value into fields, with ToStamp first rounding it to whole milliseconds; the Decode routines,
 * DayOfWeek and TDateFormatter all build on that. TDateScanner reads text and hands its numbers to
 * the Try encoders, which do the final range checks. Formats and separators come from the
 * TFormatSettings passed in, or from the global FormatSettings. The current time is read through
 * TClock's provider, which therefore also decides the year and century that incomplete dates are
 * filled with.
 */
#include "platform/rtl/System.DateUtils.h"

#include <cmath>
#include <ctime>

#include "platform/rtl/System.Clock.h"

namespace {

// Widened so that products with day numbers are worked out in 64 bits: 25569 days are already
// 2209161600000 ms, far beyond an Integer.
constexpr Int64 MSecsPerDay64 = MSecsPerDay;
// Row 0 is for common years and row 1 for leap years; the column is the month minus 1.
constexpr Word MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
// Days from 0001-01-01 to 65535-12-31, the last day a Word year can hold.
constexpr Int64 LastDayNumber = 23936166;

// A value as a day number (1 for 0001-01-01) and the milliseconds of its time of day.
struct TStamp {
  Int64 Date = 0;  // DateDelta + the integral part
  // Milliseconds since midnight, 0 to 86399999, also for values before 1899-12-30.
  Integer Time = 0;
};

// Rounds to the millisecond first so that a time just below midnight counts as the next day,
// then splits the value into its date and the absolute value of its fraction.
bool ToStamp(TDateTime Value, TStamp& Stamp) {
  // Converting NaN, an infinity or a huge number to Int64 would be undefined. With this bound the
  // product below stays near 2.07e15 at most.
  if (!std::isfinite(Value) || std::fabs(Value) > static_cast<double>(LastDayNumber)) return false;
  const Int64 Total = static_cast<Int64>(std::nearbyint(static_cast<long double>(Value) * MSecsPerDay64));
  // Division truncates toward zero, which suits the sign rule of TDateTime. For -1.25 Total is
  // -108000000, so the date is DateDelta - 1 and the time 21600000 ms, 06:00 on 1899-12-29.
  Stamp.Date = DateDelta + Total / MSecsPerDay64;
  Stamp.Time = static_cast<Integer>((Total < 0 ? -Total : Total) % MSecsPerDay64);
  return true;
}

// The date and time parts put together: the time moves away from zero.
TDateTime Combine(TDateTime DatePart, TDateTime TimePart) {
  // TimePart must not be negative. Adding 0.25 to -1 would give -0.75, which ToStamp reads as
  // 18:00 on 1899-12-30; subtracting gives -1.25, 06:00 on the day before.
  return DatePart < 0 ? DatePart - TimePart : DatePart + TimePart;
}

// Zeros in Year, Month, Day and DOW mean that there is no date to show. DOW otherwise runs from 1
// for Sunday to 7 for Saturday.
struct TFields {
  Word Year = 0, Month = 0, Day = 0, DOW = 0;
  Word Hour = 0, Min = 0, Sec = 0, MSec = 0;
};

// A value ToStamp refuses gives all zeros. When just the date is out of range, the time fields are
// still filled, because they are set before the date is checked.
TFields Decode(TDateTime Value) {
  TFields F;
  TStamp Stamp;
  if (!ToStamp(Value, Stamp)) return F;
  F.Hour = static_cast<Word>(Stamp.Time / 3600000);
  F.Min = static_cast<Word>(Stamp.Time / 60000 % 60);
  F.Sec = static_cast<Word>(Stamp.Time / 1000 % 60);
  F.MSec = static_cast<Word>(Stamp.Time % 1000);
  if (Stamp.Date <= 0 || Stamp.Date > LastDayNumber) return F;
  Int64 D = Stamp.Date - 1;  // days since 0001-01-01
  // Day 1, 0001-01-01, is a Monday and gives 1 % 7 + 1 = 2.
  F.DOW = static_cast<Word>(Stamp.Date % 7 + 1);
  // Peels off cycles of 400 years (146097 days), 100 years (36524), 4 years (1461) and single
  // years. For 2000-12-31 D is 730484: four long cycles give 1601 and leave 146096, three
  // centuries give 1901 and leave 36524, 24 blocks of four give 1997 and leave 1460, and three
  // years give 2000 with D = 365, the last day of a leap year.
  Int64 Y = 1 + D / 146097 * 400;
  D %= 146097;
  Int64 I = D / 36524;
  // Without the cap, the leftover 146096 would count as a fourth century, and 31 December 2000
  // would come out as 1 January 2001.
  if (I == 4) I = 3;  // the last day of a 400-year cycle
  Y += I * 100;
  D -= I * 36524;
  Y += D / 1461 * 4;
  D %= 1461;
  I = D / 365;
  if (I == 4) I = 3;  // the last day of a leap year
  Y += I;
  D -= I * 365;
  // The check against LastDayNumber keeps the year within a Word.
  F.Year = static_cast<Word>(Y);
  const Word* Table = MonthDays[IsLeapYear(F.Year) ? 1 : 0];
  Word M = 0;
  // D is below the length of the year here, so the loop stops by December and never reads past the
  // row.
  while (D >= Table[M]) {
    D -= Table[M];
    ++M;
  }
  F.Month = static_cast<Word>(M + 1);
  F.Day = static_cast<Word>(D + 1);
  return F;
}

// Expects a value that is not negative. MinWidth pads but never cuts: 7 with width 2 gives "07",
// 123 with width 1 stays "123". The loop runs at least once so that 0 gives "0".
UnicodeString Digits(Integer Value, Integer MinWidth) {
  UnicodeString R;
  do {
    R.insert(R.begin(), static_cast<Char>(u'0' + Value % 10));
    Value /= 10;
  } while (Value > 0);
  while (static_cast<Integer>(R.size()) < MinWidth)
    R.insert(R.begin(), u'0');
  return R;
}

Char UpperAscii(Char C) {
  return C >= u'a' && C <= u'z' ? static_cast<Char>(C - 32) : C;
}

// An empty Word matches nothing; otherwise an empty AM or PM string in the settings would be found
// at every position by ScanMarker.
bool SameAsciiText(const UnicodeString& S, size_t Pos, std::u16string_view Word) {
  if (Word.empty() || Pos + Word.size() > S.size()) return false;
  for (size_t I = 0; I < Word.size(); ++I)
    if (UpperAscii(S[Pos + I]) != UpperAscii(Word[I])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime

class TDateFormatter {
 public:
  // Keeps a reference to the settings, so they must outlive the formatter. The value is decoded
  // once, and nested formats reuse its fields.
  TDateFormatter(TDateTime Value, const TFormatSettings& Settings) : FSettings(Settings), F(Decode(Value)) {}

  void Append(const UnicodeString& Fmt, int Level);
  UnicodeString Result;

 private:
  bool TwelveHourClockAhead(const UnicodeString& Fmt, size_t From) const;
  void AppendNested(const UnicodeString& Fmt, int Level) {
    // Formats that name each other (a short date format holding "c") must not recurse forever.
    if (Level < 2) Append(Fmt, Level + 1);
  }

  const TFormatSettings& FSettings;
  TFields F;
  // The last pattern letter handled, in upper case. It makes an m after an h mean minutes.
  // Separators, quoted and copied text leave it alone, so the mm in "hh:mm" still sees the H.
  Char FLastToken = 0;
};

// An h counts on the 12-hour clock when the next unquoted a, before any other h, starts an
// am/pm marker.
bool TDateFormatter::TwelveHourClockAhead(const UnicodeString& Fmt, size_t From) const {
  // Quoted text is skipped so that the a in a literal such as 'at' does not end the search.
  Char Quote = 0;
  for (size_t P = From; P < Fmt.size(); ++P) {
    const Char C = Fmt[P];
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == u'\'' || C == u'"') {
      Quote = C;
    } else if (C == u'a' || C == u'A') {
      // The first unquoted a settles the question, even when it starts no marker.
      return SameAsciiText(Fmt, P, u"am/pm") || SameAsciiText(Fmt, P, u"a/p") ||
             SameAsciiText(Fmt, P, u"ampm");
    } else if (C == u'h' || C == u'H') {
      return false;
    }
  }
  return false;
}

// Level is 0 for the caller's pattern and grows by one for each format that AppendNested puts
// inside another.
void TDateFormatter::Append(const UnicodeString& Fmt, int Level) {
  size_t P = 0;
  const size_t N = Fmt.size();
  while (P < N) {
    const Char C = Fmt[P];
    const Char Token = UpperAscii(C);
    if (C == u'\'' || C == u'"') {
      size_t E = Fmt.find(C, P + 1);
      // A quote that is never closed takes the rest of the pattern as literal text.
      if (E == UnicodeString::npos) E = N;
      Result.append(Fmt, P + 1, E - P - 1);
      P = E < N ? E + 1 : N;
      continue;
    }
    if (C == u'/') {
      if (FSettings.DateSeparator) Result += FSettings.DateSeparator;
      ++P;
      continue;
    }
    if (C == u':') {
      if (FSettings.TimeSeparator) Result += FSettings.TimeSeparator;
      ++P;
      continue;
    }
    if (Token == u'A') {
      const bool PM = F.Hour >= 12;
      if (SameAsciiText(Fmt, P, u"am/pm")) {
        // Copies the marker out of the pattern itself, which keeps its case: "AM/pm" gives "AM" in
        // the morning and "pm" from 12:00 on.
        Result.append(Fmt, PM ? P + 3 : P, 2);
        P += 5;
      } else if (SameAsciiText(Fmt, P, u"a/p")) {
        Result += Fmt[PM ? P + 2 : P];
        P += 3;
      } else if (SameAsciiText(Fmt, P, u"ampm")) {
        Result += PM ? FSettings.TimePMString : FSettings.TimeAMString;
        P += 4;
      } else {
        // An a that starts no marker is plain text and does not change FLastToken.
        Result += C;
        ++P;
        continue;
      }
      FLastToken = Token;
      continue;
    }
    if (Token != u'Y' && Token != u'M' && Token != u'D' && Token != u'H' && Token != u'N' && Token != u'S' &&
        Token != u'Z' && Token != u'T' && Token != u'C') {
      Result += C;
      ++P;
      continue;
    }
    // The whole run of one letter is taken, in mixed case too. Runs longer than the longest form
    // act like that form, so "yyyyy" still writes the year once.
    size_t Count = 1;
    while (P + Count < N && UpperAscii(Fmt[P + Count]) == Token)
      ++Count;
    P += Count;
    switch (Token) {
      case u'Y':
        Result += Count <= 2 ? Digits(F.Year % 100, 2) : Digits(F.Year, 4);
        break;
      case u'M':
        // With the time 09:05 on 3 July, "h:mm" gives "9:05", while "mm" with no h before it gives
        // "07".
        if (Count <= 2 && FLastToken == u'H')
          Result += Digits(F.Min, static_cast<Integer>(Count));
        else if (Count <= 2)
          Result += Digits(F.Month, static_cast<Integer>(Count));
        else if (F.Month >= 1 && F.Month <= 12)
          Result +=
              Count == 3 ? FSettings.ShortMonthNames[F.Month - 1] : FSettings.LongMonthNames[F.Month - 1];
        break;
      case u'D':
        if (Count <= 2)
          Result += Digits(F.Day, static_cast<Integer>(Count));
        else if (Count <= 4) {
          // A date that did not decode has DOW 0, which would index before the first name; nothing
          // is written then.
          if (F.DOW >= 1)
            Result += Count == 3 ? FSettings.ShortDayNames[F.DOW - 1] : FSettings.LongDayNames[F.DOW - 1];
        } else
          AppendNested(Count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, Level);
        break;
      case u'H': {
        Word H = F.Hour;
        // P already stands behind this run of h, so the search does not stop at the very letter
        // being formatted. On the 12-hour clock 0 becomes 12 and 13 becomes 1.
        if (TwelveHourClockAhead(Fmt, P)) {
          H %= 12;
          if (H == 0) H = 12;
        }
        Result += Digits(H, Count >= 2 ? 2 : 1);
        break;
      }
      case u'N':
        Result += Digits(F.Min, Count >= 2 ? 2 : 1);
        break;
      case u'S':
        Result += Digits(F.Sec, Count >= 2 ? 2 : 1);
        break;
      case u'Z':
        Result += Digits(F.MSec, Count >= 3 ? 3 : 1);
        break;
      case u'T':
        AppendNested(Count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Level);
        break;
      case u'C':
        AppendNested(FSettings.ShortDateFormat, Level);
        // The fields are already rounded to the millisecond, so a value a few microseconds past
        // midnight also counts as midnight.
        if ((F.Hour | F.Min | F.Sec | F.MSec) != 0) {
          Result += u' ';
          AppendNested(FSettings.LongTimeFormat, Level);
        }
        break;
    }
    // Set after any nested format has run, so an m following a t or c is a month even if the
    // nested format ended in an h.
    FLastToken = Token;
  }
}

// ---------------------------------------------------------------------------------------------
// Parsing

class TDateScanner {
 public:
  // Both the text and the settings are kept by reference and must outlive the scanner.
  TDateScanner(const UnicodeString& S, const TFormatSettings& Settings) : FS(S), FSettings(Settings) {}

  bool ScanDate(TDateTime& Value);
  bool ScanTime(TDateTime& Value);
  void SkipBlanks() {
    // Everything up to the space character counts as blank, including tabs and line ends.
    while (FPos < FS.size() && FS[FPos] <= u' ')
      ++FPos;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FS.size();
  }
  void Rewind() { FPos = 0; }

 private:
  bool ScanNumber(Integer& Value, Integer& Length);
  bool ScanChar(Char C);
  bool ScanMarker(bool& PM);

  const UnicodeString& FS;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

// Nine digits are the limit so that the value, at most 999999999, fits an Integer. A tenth digit
// fails the whole scan.
bool TDateScanner::ScanNumber(Integer& Value, Integer& Length) {
  SkipBlanks();
  Value = 0;
  Length = 0;
  while (FPos < FS.size() && FS[FPos] >= u'0' && FS[FPos] <= u'9') {
    if (Length >= 9) return false;  // no part of a date or time is that long
    Value = Value * 10 + (FS[FPos] - u'0');
    ++Length;
    ++FPos;
  }
  return Length > 0;
}

// A separator of 0 in the settings matches nothing. Blanks skipped before a failed match stay
// skipped, so callers that go on another way restore FPos themselves.
bool TDateScanner::ScanChar(Char C) {
  SkipBlanks();
  if (C == 0 || FPos >= FS.size() || FS[FPos] != C) return false;
  ++FPos;
  return true;
}

bool TDateScanner::ScanMarker(bool& PM) {
  SkipBlanks();
  // The strings of the settings are tried before the English ones. Nothing checks that the word
  // ends here; leftover letters are caught by the caller's AtEnd.
  const UnicodeString* Markers[] = {&FSettings.TimeAMString, &FSettings.TimePMString};
  for (int I = 0; I < 2; ++I)
    if (SameAsciiText(FS, FPos, *Markers[I])) {
      FPos += Markers[I]->size();
      PM = I == 1;
      return true;
    }
  for (int I = 0; I < 2; ++I)
    if (SameAsciiText(FS, FPos, I == 0 ? u"AM" : u"PM")) {
      FPos += 2;
      PM = I == 1;
      return true;
    }
  return false;
}

bool TDateScanner::ScanDate(TDateTime& Value) {
  Integer N[3] = {};
  Integer L[3] = {};
  if (!ScanNumber(N[0], L[0]) || !ScanChar(FSettings.DateSeparator) || !ScanNumber(N[1], L[1])) return false;
  int Count = 2;
  const size_t Back = FPos;
  if (ScanChar(FSettings.DateSeparator)) {
    if (!ScanNumber(N[2], L[2])) return false;
    Count = 3;
  } else {
    FPos = Back;
  }

  // The order is the one in which the short date format names its first part.
  Char Order = u'M';
  // A format that names none of the three leaves the order at month first.
  for (Char C : FSettings.ShortDateFormat) {
    const Char U = UpperAscii(C);
    if (U == u'Y' || U == u'M' || U == u'D') {
      Order = U;
      break;
    }
  }
  if (Count == 3 && L[0] > 2) Order = u'Y';

  Integer Y, M, D, YearLength;
  if (Count == 2) {
    Word CY, CM, CD;
    // With two numbers the year comes from the clock. Its length is set to 4 so that the two-digit
    // rule below leaves it alone.
    DecodeDate(::Now(), CY, CM, CD);
    Y = CY;
    YearLength = 4;
    if (Order == u'D') {
      D = N[0];
      M = N[1];
    } else {
      // Month-first and year-first formats agree here: without the year, both have the month
      // before the day.
      M = N[0];
      D = N[1];
    }
  } else if (Order == u'Y') {
    Y = N[0], M = N[1], D = N[2], YearLength = L[0];
  } else if (Order == u'D') {
    D = N[0], M = N[1], Y = N[2], YearLength = L[2];
  } else {
    M = N[0], D = N[1], Y = N[2], YearLength = L[2];
  }
  if (YearLength <= 2) {
    Word CY, CM, CD;
    DecodeDate(::Now(), CY, CM, CD);
    const Integer Window = FSettings.TwoDigitYearCenturyWindow;
    if (Window > 0) {
      // With the year 2024 and a window of 50 the base is 1974: 80 becomes 1980, while 30 first
      // becomes 1930, lies below the base and moves to 2030. A window of 0 or less uses the
      // current century.
      const Integer CenturyBase = CY - Window;
      Y += CenturyBase / 100 * 100;
      if (Y < CenturyBase) Y += 100;
    } else {
      Y += CY / 100 * 100;
    }
  }
  // Checked before the casts to Word, which would turn a month of 65537 into 1. Days beyond the
  // real length of the month are left to TryEncodeDate.
  if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1 || D > 31) return false;
  return TryEncodeDate(static_cast<Word>(Y), static_cast<Word>(M), static_cast<Word>(D), Value);
}

bool TDateScanner::ScanTime(TDateTime& Value) {
  Integer H, M = 0, S = 0, MS = 0, Length;
  if (!ScanNumber(H, Length)) return false;
  bool HasMinutes = false;
  if (ScanChar(FSettings.TimeSeparator)) {
    if (!ScanNumber(M, Length)) return false;
    HasMinutes = true;
    if (ScanChar(FSettings.TimeSeparator)) {
      if (!ScanNumber(S, Length)) return false;
      // The fraction must follow the seconds with no blank between.
      if (FPos < FS.size() && FS[FPos] == FSettings.DecimalSeparator) {
        ++FPos;
        Integer Fraction = 0, Digits = 0;
        while (FPos < FS.size() && FS[FPos] >= u'0' && FS[FPos] <= u'9') {
          // Digits after the third are read but dropped, not rounded: ".1239" gives 123 ms, and
          // ".5" is filled up to 500 below.
          if (Digits < 3) Fraction = Fraction * 10 + (FS[FPos] - u'0');
          ++Digits;
          ++FPos;
        }
        if (Digits == 0) return false;
        for (Integer I = Digits; I < 3; ++I)
          Fraction *= 10;
        MS = Fraction;
      }
    }
  }
  bool PM = false;
  const size_t Back = FPos;
  if (ScanMarker(PM)) {
    if (H < 1 || H > 12) return false;
    // 12 AM is hour 0 and 12 PM is hour 12, so 12 is set to 0 before the afternoon adds its 12.
    if (H == 12) H = 0;
    if (PM) H += 12;
  } else {
    FPos = Back;
    // A lone number is no time unless a marker follows: "5 pm" is accepted, "5" is not.
    if (!HasMinutes) return false;
  }
  if (H > 23 || M > 59 || S > 59) return false;
  return TryEncodeTime(static_cast<Word>(H), static_cast<Word>(M), static_cast<Word>(S),
                       static_cast<Word>(MS), Value);
}

// Seconds east of UTC that hold at this instant, daylight saving included; 0 when the system
// cannot convert it.
Integer LocalOffsetSeconds(Int64 UnixSeconds) {
  const time_t T = static_cast<time_t>(UnixSeconds);
  tm Local{};
  if (!localtime_r(&T, &Local)) return 0;
  return static_cast<Integer>(Local.tm_gmtoff);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool IsLeapYear(Word Year) {
  // 2024 and 2000 are leap years, 1900 is not.
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

Word DaysInAMonth(Word Year, Word Month) {
  if (Month < 1 || Month > 12) return 0;
  return MonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

Word DaysInMonth(TDateTime Value) {
  // A value without a valid date has month 0 and so gives 0.
  const TFields F = Decode(Value);
  return DaysInAMonth(F.Year, F.Month);
}

// Value is left unchanged when the answer is false.
bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Value) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
    return false;
  Integer DayOfYear = Day;
  for (Word M = 1; M < Month; ++M)
    DayOfYear += DaysInAMonth(Year, M);
  const Integer I = Year - 1;
  // Days of the full years before, with their leap days, plus the day of the year. For 1970-01-01
  // that is 718685 + 492 - 19 + 4 + 1 = 719163, less DateDelta 25569.
  Value = static_cast<TDateTime>(I * 365 + I / 4 - I / 100 + I / 400 + DayOfYear - DateDelta);
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Value) {
  if (Hour >= HoursPerDay || Min >= MinsPerHour || Sec >= SecsPerMin || MSec >= MSecsPerSec) return false;
  Value = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSecsPerDay;
  return true;
}

bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec,
                       TDateTime& Value) {
  TDateTime D, T;
  // Encodes into locals so that Value is set only when both parts are valid.
  if (!TryEncodeDate(Year, Month, Day, D) || !TryEncodeTime(Hour, Min, Sec, MSec, T)) return false;
  Value = Combine(D, T);
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime R;
  if (!TryEncodeDate(Year, Month, Day, R)) throw EConvertError(SysConst::SDateEncodeError);
  return R;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime R;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, R)) throw EConvertError(SysConst::STimeEncodeError);
  return R;
}

TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec) {
  return Combine(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime Value, Word& Year, Word& Month, Word& Day) {
  const TFields F = Decode(Value);
  Year = F.Year;
  Month = F.Month;
  Day = F.Day;
}

void DecodeTime(TDateTime Value, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  const TFields F = Decode(Value);
  Hour = F.Hour;
  Min = F.Min;
  Sec = F.Sec;
  MSec = F.MSec;
}

void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Min, Word& Sec,
                    Word& MSec) {
  const TFields F = Decode(Value);
  Year = F.Year;
  Month = F.Month;
  Day = F.Day;
  Hour = F.Hour;
  Min = F.Min;
  Sec = F.Sec;
  MSec = F.MSec;
}

Word DayOfWeek(TDateTime Value) {
  return Decode(Value).DOW;
}

TDateTime Now() {
  return TClock::Provider()->LocalNow();
}

TDateTime Date() {
  TStamp Stamp;
  // Rounding applies here too: in the last half millisecond of a day this is already the next
  // date. Date and Time each read the clock, so a pair that must belong together is better split
  // from one Now.
  if (!ToStamp(Now(), Stamp)) return 0;
  return static_cast<TDateTime>(Stamp.Date - DateDelta);
}

TDateTime Time() {
  TStamp Stamp;
  if (!ToStamp(Now(), Stamp)) return 0;
  return static_cast<TDateTime>(Stamp.Time) / MSecsPerDay;
}

// ---------------------------------------------------------------------------------------------

UnicodeString FormatDateTime(const UnicodeString& Format, TDateTime Value, const TFormatSettings& Settings) {
  TDateFormatter Formatter(Value, Settings);
  Formatter.Append(Format.empty() ? UnicodeString(u"c") : Format, 0);
  // A member is not moved out by a plain return, so the move saves a copy of the text.
  return std::move(Formatter.Result);
}

UnicodeString FormatDateTime(const UnicodeString& Format, TDateTime Value) {
  return FormatDateTime(Format, Value, FormatSettings);
}

UnicodeString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings) {
  return FormatDateTime(u"c", Value, Settings);
}

UnicodeString DateTimeToStr(TDateTime Value) {
  return DateTimeToStr(Value, FormatSettings);
}

UnicodeString DateToStr(TDateTime Value, const TFormatSettings& Settings) {
  return FormatDateTime(u"ddddd", Value, Settings);
}

UnicodeString DateToStr(TDateTime Value) {
  return DateToStr(Value, FormatSettings);
}

UnicodeString TimeToStr(TDateTime Value, const TFormatSettings& Settings) {
  return FormatDateTime(u"tt", Value, Settings);
}

UnicodeString TimeToStr(TDateTime Value) {
  return TimeToStr(Value, FormatSettings);
}

bool TryStrToDate(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scanner(S, Settings);
  TDateTime R;
  // AtEnd makes trailing text an error, and Value changes only on success.
  if (!Scanner.ScanDate(R) || !Scanner.AtEnd()) return false;
  Value = R;
  return true;
}

bool TryStrToTime(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scanner(S, Settings);
  TDateTime R;
  if (!Scanner.ScanTime(R) || !Scanner.AtEnd()) return false;
  Value = R;
  return true;
}

bool TryStrToDateTime(const UnicodeString& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scanner(S, Settings);
  TDateTime D, T;
  if (Scanner.ScanDate(D)) {
    // A date with nothing but blanks after it stands for midnight of that day. Once a date was
    // read, a bad time fails the whole text.
    if (Scanner.AtEnd()) {
      Value = D;
      return true;
    }
    if (!Scanner.ScanTime(T) || !Scanner.AtEnd()) return false;
    Value = Combine(D, T);
    return true;
  }
  // For "10:30" ScanDate takes the 10 before it misses the separator, so the time has to be
  // scanned from the start again.
  Scanner.Rewind();
  if (!Scanner.ScanTime(T) || !Scanner.AtEnd()) return false;
  Value = T;
  return true;
}

bool TryStrToDate(const UnicodeString& S, TDateTime& Value) {
  return TryStrToDate(S, Value, FormatSettings);
}

bool TryStrToTime(const UnicodeString& S, TDateTime& Value) {
  return TryStrToTime(S, Value, FormatSettings);
}

bool TryStrToDateTime(const UnicodeString& S, TDateTime& Value) {
  return TryStrToDateTime(S, Value, FormatSettings);
}

TDateTime StrToDate(const UnicodeString& S, const TFormatSettings& Settings) {
  TDateTime R;
  if (!TryStrToDate(S, R, Settings)) throw EConvertError(SysConst::SInvalidDate, {S});
  return R;
}

TDateTime StrToTime(const UnicodeString& S, const TFormatSettings& Settings) {
  TDateTime R;
  if (!TryStrToTime(S, R, Settings)) throw EConvertError(SysConst::SInvalidTime, {S});
  return R;
}

TDateTime StrToDateTime(const UnicodeString& S, const TFormatSettings& Settings) {
  TDateTime R;
  if (!TryStrToDateTime(S, R, Settings)) throw EConvertError(SysConst::SInvalidDateTime, {S});
  return R;
}

TDateTime StrToDate(const UnicodeString& S) {
  return StrToDate(S, FormatSettings);
}

TDateTime StrToTime(const UnicodeString& S) {
  return StrToTime(S, FormatSettings);
}

TDateTime StrToDateTime(const UnicodeString& S) {
  return StrToDateTime(S, FormatSettings);
}

// ---------------------------------------------------------------------------------------------

Int64 DateTimeToUnix(TDateTime Value, bool InputIsUTC) {
  TStamp Stamp;
  // A value that cannot be converted gives 0, the same as 1970-01-01 itself.
  if (!ToStamp(Value, Stamp)) return 0;
  // Milliseconds since 1970 on the linear time line: the date, then its time forward.
  const Int64 MSec = (Stamp.Date - DateDelta - UnixDateDelta) * MSecsPerDay64 + Stamp.Time;
  // Halves go to the later second on both sides of 1970: 1500 ms gives 2, and -1500 ms gives -1.
  Int64 Seconds = MSec >= 0 ? (MSec + 500) / 1000 : -((-MSec + 499) / 1000);
  if (!InputIsUTC) {
    // The offset that holds at the instant itself, found from a first guess.
    const Integer Guess = LocalOffsetSeconds(Seconds);
    // The first lookup treats local time as if it were UTC; taking its offset off comes close to
    // the real instant. Near a clock change the two lookups can differ, and the second one counts.
    const Integer Offset = LocalOffsetSeconds(Seconds - Guess);
    Seconds -= Offset;
  }
  return Seconds;
}

TDateTime UnixToDateTime(Int64 Value, bool ReturnUTC) {
  // Value is a true UTC instant here, so one lookup gives the right offset.
  if (!ReturnUTC) Value += LocalOffsetSeconds(Value);
  Int64 Days = Value / SecsPerDay;
  Int64 Rest = Value % SecsPerDay;
  // Makes the division round down: -1 becomes day -1 and second 86399, which is 23:59:59 on
  // 1969-12-31.
  if (Rest < 0) {
    Rest += SecsPerDay;
    --Days;
  }
  return Combine(static_cast<TDateTime>(Days + UnixDateDelta), static_cast<TDateTime>(Rest) / SecsPerDay);
}
