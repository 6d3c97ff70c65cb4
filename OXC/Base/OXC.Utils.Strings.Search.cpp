// Search masks, time positions, transliteration and the longest-common-subsequence difference.
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <new>

#include "OXC/Base/OXC.Parsers.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Strings.h"

// ---------------------------------------------------------------------------------------------
// TOXCSearchString

TOXCSearchString::TOXCSearchString() : FLock(CreateObject<TOXCCriticalSection>(this, u"SearchString")) {}

// Delegating to the default constructor creates FLock before SetMask takes it. The case flag is
// set first because SetMask already prepares the words with it.
TOXCSearchString::TOXCSearchString(const UnicodeString& AMask, Boolean AIgnoreCase) : TOXCSearchString() {
  FIgnoreCase = AIgnoreCase;
  SetMask(AMask);
}

TOXCSearchString::~TOXCSearchString() = default;

// The mask's words and the searched text both go through here, so they stay comparable under the
// same flags. It reads the flags without locking; callers hold FLock. With case and punctuation
// ignored, "r&b" becomes "R & B" and "a_b-c" becomes "A BC".
UnicodeString TOXCSearchString::Prepare(const UnicodeString& Text) const {
  UnicodeString R = FIgnoreDiacritics ? oxRemoveDiacritics(Text) : Text;
  if (FIgnoreCase) R = oxUpperCase(R);
  if (FIgnorePunctuation) {
    UnicodeString Out;
    Out.reserve(R.size());
    for (Char C : R) {
      if (C == u'-' || C == u'.' || C == u'\'') continue;
      if (C == u'_')
        Out.push_back(u' ');
      else if (C == u'&')
        Out.append(u" & ");
      else
        Out.push_back(C);
    }
    R = std::move(Out);
  }
  return R;
}

// Rebuilds everything derived from FMask and the flags, so it has to run after a change to either,
// with FLock held. FFound is resized along with FWords because Compare indexes both with the same
// counter.
void TOXCSearchString::PrepareWords() {
  FIsEmpty = FMask.empty();
  FWords.clear();
  if (!FIsEmpty) {
    // The quotes of a phrase are taken off before preparing: punctuation handling would delete '.
    UnicodeString Phrase = FMask;
    // Unquoting works on a copy, so Mask() still returns the quotes. A quoted phrase stays one
    // word, separators included. An unquoted mask is prepared before it is split, so a character
    // that Prepare inserts can itself act as a separator.
    if (oxUnquote(Phrase))
      FWords.push_back(Prepare(Phrase));
    else
      oxSplitString(Prepare(FMask), UnicodeString(1, FSeparator), FWords, 0);
  }
  FFound.assign(FWords.size(), false);
}

void TOXCSearchString::SetMask(const UnicodeString& AMask) {
  TOXCLockGuard Guard(*FLock);
  FMask = AMask;
  PrepareWords();
}

// True when every word occurs somewhere in the text, in whatever order; a mask without words
// matches any text. The search stops at the first missing word, leaving the later FFound entries
// false. The words "AB" and "AB" match "ABAB" but not "AB", since the first hit uses up its
// characters.
Boolean TOXCSearchString::Compare(const UnicodeString& Text) {
  TOXCLockGuard Guard(*FLock);
  std::fill(FFound.begin(), FFound.end(), false);
  if (FWords.empty()) return true;
  UnicodeString Copy = Prepare(Text);
  // The length is passed in bytes. The cap is even, so it never splits a Char, and it fits an
  // Integer.
  const Integer CopyBytes = static_cast<Integer>(std::min<size_t>(Copy.size() * sizeof(Char), 0x7FFFFFFE));
  for (size_t I = 0; I < FWords.size(); ++I) {
    const UnicodeString& Word = FWords[I];
    Integer Position = 0;
    // Position is a byte offset, hence the halving to get a Char index. Overwriting with zeros
    // instead of erasing keeps the length, so CopyBytes stays valid for the next word.
    if (oxFindString(Word, Copy.data(), CopyBytes, 0, Position)) {
      // Consumed: the same characters cannot satisfy a later word.
      std::fill_n(Copy.begin() + Position / 2, Word.size(), Char(0));
      FFound[I] = true;
    } else {
      // An empty word, such as what remains of a quoted "-" when punctuation is ignored, counts as
      // found and does not block the match.
      FFound[I] = Word.empty();
    }
    if (!FFound[I]) return false;
  }
  return true;
}

Boolean TOXCSearchString::IsEmpty() const {
  TOXCLockGuard Guard(*FLock);
  return FIsEmpty;
}

UnicodeString TOXCSearchString::Mask() const {
  TOXCLockGuard Guard(*FLock);
  return FMask;
}

// Returns a copy, so the caller can go on using it after the lock is released and the mask
// changes.
std::vector<UnicodeString> TOXCSearchString::Words() const {
  TOXCLockGuard Guard(*FLock);
  return FWords;
}

Boolean TOXCSearchString::IgnoreCase() const {
  TOXCLockGuard Guard(*FLock);
  return FIgnoreCase;
}

Boolean TOXCSearchString::IgnoreDiacritics() const {
  TOXCLockGuard Guard(*FLock);
  return FIgnoreDiacritics;
}

Boolean TOXCSearchString::IgnorePunctuation() const {
  TOXCLockGuard Guard(*FLock);
  return FIgnorePunctuation;
}

// The stored words were prepared under the old flag and would no longer compare with newly
// prepared text, so they are rebuilt under the same lock. The two setters below do likewise.
void TOXCSearchString::SetIgnoreCase(Boolean Value) {
  TOXCLockGuard Guard(*FLock);
  FIgnoreCase = Value;
  PrepareWords();
}

void TOXCSearchString::SetIgnoreDiacritics(Boolean Value) {
  TOXCLockGuard Guard(*FLock);
  FIgnoreDiacritics = Value;
  PrepareWords();
}

void TOXCSearchString::SetIgnorePunctuation(Boolean Value) {
  TOXCLockGuard Guard(*FLock);
  FIgnorePunctuation = Value;
  PrepareWords();
}

// ---------------------------------------------------------------------------------------------
// TOXCTimeFormat

namespace {

// Seconds per part, indexed by the part's ordinal.
constexpr Double TimePartUnits[] = {1, 1, 60, 3600, 86400};

Double UnitOf(TOXCTimePart Part) noexcept {
  return TimePartUnits[static_cast<int>(Part)];
}

// A count of any size, in plain digits: beyond 64 bits the exact value of the double.
void AppendWhole(TOXCStringBuilder& Builder, Double N) {
  // The limit lies below 2^63, so the cast to Int64 cannot overflow.
  if (N < 9.0e18) {
    Builder.Append(IntToStr(static_cast<Int64>(N)));
    return;
  }
  // The largest finite double has 309 digits before the point, so the buffer is long enough.
  char Digits[400];
  const auto Result = std::to_chars(Digits, Digits + sizeof(Digits), N, std::chars_format::fixed, 0);
  for (const char* P = Digits; P < Result.ptr; ++P)
    Builder.Append(static_cast<Char>(*P));
}

bool IsAsciiDigit(Char C) noexcept {
  return C >= u'0' && C <= u'9';
}

}  // namespace

// Works from days down to seconds: each requested part takes its whole count out of V and leaves
// the remainder to the next. The largest requested part is not wrapped, so 3725 as minutes and
// seconds with ":" gives "62:05". A NaN or infinite value gives an empty string.
UnicodeString TOXCTimeFormat::Format(TOXCTimeParts Parts, const UnicodeString& Separator, Single Value,
                                     Boolean TrimLeadingZeros) {
  if (!std::isfinite(Value)) return {};
  const bool Negative = Value < 0;
  Double V = std::fabs(static_cast<Double>(Value));

  // Rounds up through the fine parts that were not requested, stopping at the first requested one.
  // For hours and minutes, 61 seconds becomes 120 and shows as two minutes. Stopping before tpDays
  // keeps Part + 1 inside the table.
  for (int Part = static_cast<int>(TOXCTimePart::tpMilliseconds);
       Part < static_cast<int>(TOXCTimePart::tpDays); ++Part) {
    if (Parts.Contains(static_cast<TOXCTimePart>(Part))) break;
    const Double Unit = TimePartUnits[Part + 1];
    V = std::ceil(V / Unit) * Unit;
  }
  // Whole milliseconds first, so that a fraction such as .9996 carries into the seconds instead of
  // showing as ".1000".
  if (Parts.Contains(TOXCTimePart::tpMilliseconds)) V = std::round(V * 1000) / 1000;

  auto Builder = TOXCStringBuilder::Lease(16);
  bool ZeroTrim = TrimLeadingZeros;
  for (TOXCTimePart Part :
       {TOXCTimePart::tpDays, TOXCTimePart::tpHours, TOXCTimePart::tpMinutes, TOXCTimePart::tpSeconds}) {
    if (!Parts.Contains(Part)) continue;
    // Once something has been written, later parts are padded to two digits and no longer dropped.
    if (Builder->Length() > 0) ZeroTrim = false;
    const Double Unit = UnitOf(Part);
    const Double N = std::trunc(V / Unit);
    V -= N * Unit;
    // Only zero hours and days are dropped; minutes and seconds stay. With all four parts,
    // trimming and ":", 5 seconds gives "0:05".
    if (N == 0 && ZeroTrim && (Part == TOXCTimePart::tpHours || Part == TOXCTimePart::tpDays)) continue;
    if (Builder->Length() > 0) Builder->Append(Separator);
    if (!ZeroTrim && N < 10) Builder->Append(u'0');
    AppendWhole(*Builder, N);
  }
  if (Parts.Contains(TOXCTimePart::tpMilliseconds)) {
    if (Builder->Length() > 0) Builder->Append(u'.');
    // The cap keeps the result at three digits even if rounding reaches 1000.
    const Integer Ms = std::min(999, static_cast<Integer>(std::lround((V - std::trunc(V)) * 1000)));
    Builder->Append(static_cast<Char>(u'0' + Ms / 100))
        .Append(static_cast<Char>(u'0' + Ms / 10 % 10))
        .Append(static_cast<Char>(u'0' + Ms % 10));
  }
  // The sign goes in last, because the length tests above take a non-empty builder to mean that a
  // part was written.
  if (Negative && Builder->Length() > 0) Builder->Insert(0, u"-");
  return Builder->ToString();
}

// Reads minutes and seconds, or hours, minutes and seconds, with optional milliseconds and
// optional round or square brackets: "[1:02:03.250]" gives 3723.25. P moves past the text only on
// success; on failure it stays put and Value is 0.
Boolean TOXCTimeFormat::Parse(const Char*& P, const Char* Finish, Single& Value) {
  Value = 0;
  if (!P || !Finish || Finish - P < 3) return false;
  const Char* S = P;
  auto Digit = [&](Integer& D) {
    if (S >= Finish || !IsAsciiDigit(*S)) return false;
    D = *S++ - u'0';
    return true;
  };
  auto TwoDigits = [&](Integer& D) {
    Integer High = 0;
    Integer Low = 0;
    if (!Digit(High) || !Digit(Low)) return false;
    D = High * 10 + Low;
    return true;
  };

  Char Closing = 0;
  if (*S == u'(')
    Closing = u')';
  else if (*S == u'[')
    Closing = u']';
  if (Closing) ++S;

  Integer Group = 0;
  if (!Digit(Group)) return false;
  Integer Second = 0;
  // A failed Digit leaves S where it was, so a one-digit group goes straight on to the colon.
  if (Digit(Second)) Group = Group * 10 + Second;

  Integer Pair = 0;
  if (S >= Finish || *S != u':') return false;
  ++S;
  if (!TwoDigits(Pair)) return false;
  Double Seconds = Group * 60.0 + Pair;

  // With fewer than three characters left, the colon is not consumed and the end check below
  // rejects it.
  if (Finish - S >= 3 && *S == u':') {
    ++S;
    if (!TwoDigits(Pair)) return false;
    Seconds = Seconds * 60 + Pair;
  }

  if (Finish - S >= 2 && *S == u'.') {
    ++S;
    const Char* Run = S;
    while (S < Finish && IsAsciiDigit(*S))
      ++S;
    Int64 Ms = 0;
    if (S == Run || !oxStrToInt64(Run, static_cast<Integer>(S - Run), Ms) || Ms >= 1000) return false;
    if (Ms > 0) Seconds += Ms / 1000.0;
  }

  // An opening bracket needs its own closing one. Without brackets the time must end at Finish or
  // before a space, so "1:02x" is refused.
  if (Closing) {
    if (S >= Finish || *S != Closing) return false;
    ++S;
  } else if (S < Finish && *S != u' ') {
    return false;
  }

  P = S;
  Value = static_cast<Single>(Seconds);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TOXCTranslit

namespace {

// LatinLength must equal the length of Latin: FromLatin selects rows by it and advances by it.
struct TTranslitRow {
  Char Cyrillic;
  const char16_t* Latin;
  Integer LatinLength;
};

// The order is also the search order back from Latin: where two rows give the same Latin text
// (' and e), the first one wins.
constexpr TTranslitRow TranslitTable[] = {
    {0x0430, u"a", 1},  {0x0431, u"b", 1},   {0x0432, u"v", 1},  {0x0433, u"g", 1},  {0x0434, u"d", 1},
    {0x0435, u"e", 1},  {0x0451, u"yo", 2},  {0x0436, u"zh", 2}, {0x0437, u"z", 1},  {0x0438, u"i", 1},
    {0x0439, u"i'", 2}, {0x043A, u"k", 1},   {0x043B, u"l", 1},  {0x043C, u"m", 1},  {0x043D, u"n", 1},
    {0x043E, u"o", 1},  {0x043F, u"p", 1},   {0x0440, u"r", 1},  {0x0441, u"s", 1},  {0x0442, u"t", 1},
    {0x0443, u"u", 1},  {0x0444, u"f", 1},   {0x0445, u"h", 1},  {0x0446, u"ts", 2}, {0x0447, u"ch", 2},
    {0x0448, u"sh", 2}, {0x0449, u"sch", 3}, {0x044C, u"'", 1},  {0x044B, u"y", 1},  {0x044A, u"'", 1},
    {0x044D, u"e", 1},  {0x044E, u"yu", 2},  {0x044F, u"ya", 2},
};

Char AsciiLower(Char C) noexcept {
  return C >= u'A' && C <= u'Z' ? static_cast<Char>(C + 32) : C;
}

// Half of a surrogate pair is not a character by itself, so it is never treated as upper case.
bool HasLowerForm(Char C) noexcept {
  return !oxIsHighSurrogate(C) && !oxIsLowSurrogate(C) && u_tolower(static_cast<UChar32>(C)) != C;
}

}  // namespace

UnicodeString TOXCTranslit::ToLatin(const UnicodeString& Text) {
  // Rows are looked up in the lower-case copy and case is judged against the original at the same
  // index, which relies on oxLowerCase keeping the length.
  const UnicodeString Lower = oxLowerCase(Text);
  auto Builder = TOXCStringBuilder::Lease(static_cast<Integer>(Text.size() + Text.size() / 2 + 1));
  for (size_t I = 0; I < Text.size(); ++I) {
    const TTranslitRow* Row = nullptr;
    for (const TTranslitRow& R : TranslitTable)
      if (R.Cyrillic == Lower[I]) {
        Row = &R;
        break;
      }
    if (!Row)
      Builder->Append(Text[I]);
    else if (Lower[I] != Text[I])
      Builder->Append(oxCapitalizeFirst(Row->Latin));
    else
      Builder->Append(Row->Latin);
  }
  return Builder->ToString();
}

UnicodeString TOXCTranslit::FromLatin(const UnicodeString& Text) {
  auto Builder = TOXCStringBuilder::Lease(static_cast<Integer>(Text.size()));
  const size_t N = Text.size();
  size_t I = 0;
  while (I < N) {
    const TTranslitRow* Match = nullptr;
    // Longer spellings are tried first; otherwise "sch" would be read as "s" and "ch" instead of
    // the single letter U+0449.
    for (Integer Length = 3; Length >= 1 && !Match; --Length) {
      if (static_cast<size_t>(Length) > N - I) continue;
      for (const TTranslitRow& R : TranslitTable) {
        if (R.LatinLength != Length) continue;
        Integer K = 0;
        while (K < Length && AsciiLower(Text[I + K]) == R.Latin[K])
          ++K;
        if (K == Length) {
          Match = &R;
          break;
        }
      }
    }
    if (!Match) {
      Builder->Append(Text[I++]);
      continue;
    }
    // The first Latin character alone decides the case, so "Sch" and "SCH" both give the capital
    // letter.
    Builder->Append(HasLowerForm(Text[I]) ? oxUpperCaseChar(Match->Cyrillic) : Match->Cyrillic);
    I += static_cast<size_t>(Match->LatinLength);
  }
  return Builder->ToString();
}

// ---------------------------------------------------------------------------------------------
// TOXCLCSCalculator

void TOXCLCSCalculator::Calculate(Integer Count1, Integer Count2, const TEqualsFunc& Equals,
                                  const TStepProc& Step, Integer MinRun) {
  if (Count1 < 0 || Count2 < 0) throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  if (!Equals || !Step) throw EArgumentNilException(SysConst::SArgumentNil);
  // The extra row and column stand for empty prefixes. The size is computed in 64 bits so that it
  // can be checked against the limit before anything is allocated.
  const Int64 Columns = static_cast<Int64>(Count2) + 1;
  const Int64 Cells = (static_cast<Int64>(Count1) + 1) * Columns;
  if (Cells > MaxTableCells) OutOfMemoryError();

  std::vector<Integer> L;
  try {
    L.assign(static_cast<size_t>(Cells), 0);
  } catch (const std::bad_alloc&) {
    OutOfMemoryError();
  }
  auto At = [&](Integer I, Integer J) -> Integer& { return L[static_cast<size_t>(I * Columns + J)]; };
  for (Integer I = 1; I <= Count1; ++I)
    for (Integer J = 1; J <= Count2; ++J)
      At(I, J) = Equals(I - 1, J - 1) ? At(I - 1, J - 1) + 1 : std::max(At(I - 1, J), At(I, J - 1));

  // Accepts an equal pair only if it lies in a diagonal run of at least MinRun equal pairs,
  // counted forwards and then backwards. Shorter matches are reported as removed and added. The
  // table itself ignores MinRun.
  auto IsPair = [&](Integer I, Integer J) {
    if (!Equals(I - 1, J - 1)) return false;
    if (MinRun < 2) return true;
    Integer Run = 1;
    for (Integer K = 1; Run < MinRun && I + K <= Count1 && J + K <= Count2 && Equals(I + K - 1, J + K - 1);
         ++K)
      ++Run;
    for (Integer K = 1; Run < MinRun && I - K >= 1 && J - K >= 1 && Equals(I - K - 1, J - K - 1); ++K)
      ++Run;
    return Run >= MinRun;
  };

  // The walk runs back from the end; its steps are reported from the start, so they are collected
  // first. Iterative, so that long sequences need no deep recursion.
  struct TStep {
    // Index refers to the first sequence for Kept and Removed, and to the second for Added.
    Integer Index;
    Byte Action;
  };
  std::vector<TStep> Steps;
  Steps.reserve(static_cast<size_t>(Count1) + static_cast<size_t>(Count2));
  Integer I = Count1;
  Integer J = Count2;
  // For "ABC" against "AC" the reported steps are Kept 0, Removed 1, Kept 2. On a tie the walk
  // takes Added first, so after the reversal a replaced item is reported as Removed, then Added.
  // Testing I == 0 before the table keeps At(I - 1, J) in range.
  while (I > 0 || J > 0) {
    if (I > 0 && J > 0 && IsPair(I, J)) {
      --I;
      --J;
      Steps.push_back({I, Kept});
    } else if (J > 0 && (I == 0 || At(I, J - 1) >= At(I - 1, J))) {
      --J;
      Steps.push_back({J, Added});
    } else {
      --I;
      Steps.push_back({I, Removed});
    }
  }
  for (auto It = Steps.rbegin(); It != Steps.rend(); ++It)
    Step(It->Index, It->Action);
}
