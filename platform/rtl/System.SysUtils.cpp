/*
 * Converts between UTF-16 text and numbers, fills locale-dependent format settings from ICU,
 * compares and edits strings, and raises run-time errors. Float output shares one path:
 * ExactDecimal expands the value into a TDecimal, RoundDigits and RoundDecimals round it, and a
 * text builder lays out the digits for FloatToStrF, FormatFloat and Format. Overloads without a
 * settings argument read the global FormatSettings. GLocaleLock guards the user's locale name and
 * the shared collators, which threads clone before comparing. InitializeSysUtils belongs before
 * locale-dependent work; until it runs, default-constructed settings and en_US collation apply.
 */
#include "platform/rtl/System.SysUtils.h"

#include "platform/rtl/System.Variants.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

// Builds the message at once with the global FormatSettings. A format that does not fit its
// arguments makes Format raise its own EConvertError from here instead.
Exception::Exception(const UnicodeString& Fmt, TVarRecs Args) : FMessage(Format(Fmt, Args)) {}

// The UTF-8 text is made on the first call and kept in FWhat, so the returned pointer stays valid
// as long as this exception object does. The conversion allocates and may throw, which would end
// the process in a noexcept function; the catch returns a constant instead.
const char* Exception::what() const noexcept {
  try {
    if (FWhat.empty()) FWhat = StringToUTF8(FMessage);
    return FWhat.c_str();
  } catch (...) {
    return "Exception";
  }
}

// Shared by the overloads that take no settings. It holds the default-constructed values until
// InitializeSysUtils replaces them, and it has no lock of its own.
TFormatSettings FormatSettings;

namespace {

// ---------------------------------------------------------------------------------------------
// Small text helpers.

UnicodeString Widen(std::string_view S) {
  // Each byte becomes one UTF-16 unit without decoding, so the input must be ASCII, as the digit
  // strings built here are.
  return UnicodeString(S.begin(), S.end());
}

UnicodeString FromICU(const icu::UnicodeString& S) {
  // A bogus ICU string marks a failed operation and is treated like an empty one.
  if (S.isBogus() || S.length() == 0) return {};
  return UnicodeString(S.getBuffer(), static_cast<size_t>(S.length()));
}

icu::UnicodeString ToICU(const UnicodeString& S) {
  return icu::UnicodeString(S.data(), static_cast<int32_t>(S.size()));
}

char16_t AsciiUpper(char16_t C) {
  // Folds ASCII letters alone, so results do not depend on any locale; every other unit passes
  // through unchanged.
  return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C;
}

char16_t AsciiLower(char16_t C) {
  return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C;
}

bool IsBlank(char16_t C) {
  // Control characters, tabs and line ends count as blank along with the space; the no-break space
  // U+00A0 does not.
  return C <= u' ';
}

// Pads with zeros on the left up to MinDigits and never cuts: 255 in base 16 with four digits
// gives 00FF, and 70000 in base 10 with two digits stays 70000.
template <class U>
UnicodeString UnsignedToText(U Value, unsigned Base, size_t MinDigits) {
  char Buf[72];
  auto R = std::to_chars(Buf, Buf + sizeof(Buf), Value, static_cast<int>(Base));
  std::string Digits(Buf, R.ptr);
  // to_chars writes hexadecimal letters in lower case, while the texts made here use upper case.
  if (Base == 16)
    for (char& C : Digits)
      if (C >= 'a' && C <= 'f') C = static_cast<char>(C - 32);
  UnicodeString Out;
  if (Digits.size() < MinDigits) Out.assign(MinDigits - Digits.size(), u'0');
  Out += Widen(Digits);
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Decimal digits of a float. Every float text is made from the exact decimal expansion of the
// value, rounded half away from zero on the decimal digits, so that 0.125 shows as 0.13.

struct TDecimal {
  enum class TKind : uint8_t { Finite, NaN, PosInf, NegInf };
  TKind Kind = TKind::Finite;
  // Taken from the sign bit, so it stays set for -0.0 and for a negative value that is later
  // rounded to zero. Code that must not show a minus on zero has to test IsZero as well.
  bool Negative = false;
  // The value is 0.Digits x 10^Exponent; Digits has no leading or trailing zeros and is empty for
  // zero.
  int Exponent = 0;
  std::string Digits;

  bool IsZero() const { return Digits.empty(); }
};

// Splits a value into sign, digits and exponent. 1234.5 prints as 1.2345e+03 and becomes Digits
// 12345 with Exponent 4, read as 0.12345 x 10^4; 0.0625 becomes Digits 625 with Exponent -1. NaN
// and the infinities carry a Kind and no digits, so callers check Kind before laying anything out.
TDecimal ExactDecimal(Extended Value) {
  TDecimal D;
  if (std::isnan(Value)) {
    D.Kind = TDecimal::TKind::NaN;
    return D;
  }
  if (std::isinf(Value)) {
    D.Kind = Value > 0 ? TDecimal::TKind::PosInf : TDecimal::TKind::NegInf;
    return D;
  }
  D.Negative = std::signbit(Value);
  if (Value == 0) return D;
  // 70 digits settle every rounding decision the formats make (they keep at most 18 significant
  // digits, or fewer than 70 decimals of a value below one).
  char Buf[128];
  // One digit, the point, 70 decimals and the exponent part fit well inside the 128 bytes, so the
  // result code needs no check.
  auto R = std::to_chars(Buf, Buf + sizeof(Buf), std::fabs(Value), std::chars_format::scientific, 70);
  std::string_view Text(Buf, static_cast<size_t>(R.ptr - Buf));
  size_t E = Text.find('e');
  D.Digits.push_back(Text[0]);
  // Position 1 holds the point, so the remaining digits run from position 2 up to the 'e'.
  D.Digits.append(Text.substr(2, E - 2));
  int Exp = 0;
  // from_chars accepts a minus sign but no plus sign, so a '+' has to be stepped over.
  std::from_chars(Text.data() + E + (Text[E + 1] == '+' ? 2 : 1), Text.data() + Text.size(), Exp);
  // Scientific form has one digit before the point while TDecimal has none, hence the shift by
  // one.
  D.Exponent = Exp + 1;
  // Trailing zeros are removed to keep the rule that Digits ends in a non-zero digit; the layout
  // code counts on Digits.size() being the number of significant digits.
  while (!D.Digits.empty() && D.Digits.back() == '0')
    D.Digits.pop_back();
  return D;
}

// Keeps Count significant digits (none when Count <= 0), rounding half away from zero.
void RoundDigits(TDecimal& D, int Count) {
  if (D.Kind != TDecimal::TKind::Finite || D.IsZero()) return;
  // A negative Count means the first digit lies more than one place beyond the last one kept, so
  // the value is below half a unit and becomes zero. With Count 0 the first digit still decides:
  // 0.6 rounded to no digits gives Digits 1 and Exponent 1, which is 1.
  if (Count < 0) {
    D.Digits.clear();
  } else if (static_cast<size_t>(Count) < D.Digits.size()) {
    bool Up = D.Digits[static_cast<size_t>(Count)] >= '5';
    D.Digits.resize(static_cast<size_t>(Count));
    if (Up) {
      // A carry runs through trailing nines, which become zeros and are therefore dropped. Digits
      // 1299 cut to three places gives 129, then 12, then 13. If nothing is left, as with 9996 cut
      // to 999, the value is the next power of ten: Digits 1 with the exponent one higher.
      while (!D.Digits.empty() && D.Digits.back() == '9')
        D.Digits.pop_back();
      if (D.Digits.empty()) {
        D.Digits = "1";
        ++D.Exponent;
      } else {
        ++D.Digits.back();
      }
    }
    while (!D.Digits.empty() && D.Digits.back() == '0')
      D.Digits.pop_back();
  }
  // Zero has one form, empty Digits with Exponent 0, so that the layout functions find no integer
  // digits for it.
  if (D.IsZero()) D.Exponent = 0;
}

// Keeps Decimals digits after the decimal point.
void RoundDecimals(TDecimal& D, int Decimals) {
  if (D.IsZero()) return;
  // Exponent is the number of digits before the point, so adding Decimals gives the significant
  // digits to keep. 0.0625 with three decimals keeps -1 + 3 = 2 digits: 625 rounds to 63, which
  // reads 0.063.
  RoundDigits(D, D.Exponent + Decimals);
}

// Positions outside the stored digits read as '0'. This restores trimmed trailing zeros, and the
// zeros between the point and the first digit, which are asked for with a negative Index.
char DigitAt(const TDecimal& D, int Index) {
  return Index >= 0 && static_cast<size_t>(Index) < D.Digits.size() ? D.Digits[static_cast<size_t>(Index)]
                                                                    : '0';
}

// The integer digits of a value rounded to whole decimals ("" for values below one).
std::string IntegerDigits(const TDecimal& D) {
  std::string S;
  // With Exponent 4 and Digits 12 this gives 1200. An Exponent of 0 or less leaves the text empty,
  // and the caller decides whether a 0 stands there.
  for (int I = 0; I < D.Exponent; ++I)
    S.push_back(DigitAt(D, I));
  return S;
}

// Count digits after the decimal point.
std::string FractionDigits(const TDecimal& D, int Count) {
  std::string S;
  // For 0.0625 the Exponent is -1, so the positions read are -1, 0, 1 and 2, giving 0625.
  for (int I = 0; I < Count; ++I)
    S.push_back(DigitAt(D, D.Exponent + I));
  return S;
}

UnicodeString SpecialText(const TDecimal& D) {
  switch (D.Kind) {
    case TDecimal::TKind::NaN:
      return u"NAN";
    case TDecimal::TKind::PosInf:
      return u"INF";
    case TDecimal::TKind::NegInf:
      return u"-INF";
    default:
      return {};
  }
}

UnicodeString GroupThousands(const std::string& Digits, Char Separator) {
  UnicodeString Out;
  for (size_t I = 0; I < Digits.size(); ++I) {
    Out.push_back(static_cast<char16_t>(Digits[I]));
    // The separator goes in while a multiple of three digits remains to the right: 1234567 has six
    // left after the 1 and three after the 4, giving 1,234,567. The last digit never gets one.
    size_t Left = Digits.size() - 1 - I;
    if (Left > 0 && Left % 3 == 0) Out.push_back(Separator);
  }
  return Out;
}

// A minus sign always shows, a plus only with AlwaysSign. Exponent 5 with MinDigits 3 gives +005
// or 005.
UnicodeString ExponentText(int Exponent, bool AlwaysSign, int MinDigits) {
  UnicodeString Out;
  if (Exponent < 0)
    Out.push_back(u'-');
  else if (AlwaysSign)
    Out.push_back(u'+');
  Out += UnsignedToText(static_cast<unsigned>(Exponent < 0 ? -Exponent : Exponent), 10,
                        static_cast<size_t>(std::max(MinDigits, 0)));
  return Out;
}

UnicodeString GeneralText(Extended Value, int Precision, int ExpDigits, const TFormatSettings& FS) {
  TDecimal D = ExactDecimal(Value);
  if (D.Kind != TDecimal::TKind::Finite) return SpecialText(D);
  // The range is enforced here because callers pass their precision through unchecked, including
  // one taken from a Format specifier.
  Precision = std::clamp(Precision, 1, 18);
  RoundDigits(D, Precision);
  UnicodeString Out;
  if (D.Negative) Out.push_back(u'-');
  if (D.IsZero()) return Out + u"0";
  if (D.Exponent > Precision || D.Exponent < -3) {
    Out.push_back(static_cast<char16_t>(D.Digits[0]));
    if (D.Digits.size() > 1) {
      Out.push_back(FS.DecimalSeparator);
      Out += Widen(std::string_view(D.Digits).substr(1));
    }
    Out.push_back(u'E');
    // TDecimal counts from 0.Digits, while the text shows one digit before the separator, so the
    // shown exponent is one less.
    Out += ExponentText(D.Exponent - 1, false, std::clamp(ExpDigits, 0, 4));
    return Out;
  }
  std::string Int = IntegerDigits(D);
  Out += Int.empty() ? UnicodeString(u"0") : Widen(Int);
  // Digits left over after the integer part. 12.5 has three digits and Exponent 2, so one decimal
  // follows; 1200 has two digits and Exponent 4, which gives -2 and no separator.
  int FracCount = static_cast<int>(D.Digits.size()) - D.Exponent;
  if (FracCount > 0) {
    Out.push_back(FS.DecimalSeparator);
    Out += Widen(FractionDigits(D, FracCount));
  }
  return Out;
}

// Unlike GeneralText this shows exactly Precision digits and always an exponent sign: 1234.5 with
// Precision 6 and ExpDigits 3 gives 1.23450E+003.
UnicodeString ExponentFormText(Extended Value, int Precision, int ExpDigits, const TFormatSettings& FS) {
  TDecimal D = ExactDecimal(Value);
  if (D.Kind != TDecimal::TKind::Finite) return SpecialText(D);
  Precision = std::clamp(Precision, 1, 18);
  RoundDigits(D, Precision);
  UnicodeString Out;
  if (D.Negative) Out.push_back(u'-');
  Out.push_back(static_cast<char16_t>(DigitAt(D, 0)));
  if (Precision > 1) {
    Out.push_back(FS.DecimalSeparator);
    for (int I = 1; I < Precision; ++I)
      Out.push_back(static_cast<char16_t>(DigitAt(D, I)));
  }
  Out.push_back(u'E');
  // Zero is stored with Exponent 0, and subtracting one would show it with an exponent of -1.
  Out += ExponentText(D.IsZero() ? 0 : D.Exponent - 1, true, std::clamp(ExpDigits, 0, 4));
  return Out;
}

// The text of the currency formats: '$' stands for the currency string, '1' for the number.
constexpr const char* PositiveCurrencyForms[] = {"$1", "1$", "$ 1", "1 $"};
// The position in these tables is the value of CurrencyFormat and NegCurrFormat. FixedText reads
// them by that number and ReadCurrencyPattern stores the numbers, so neither order may change on
// its own.
constexpr const char* NegativeCurrencyForms[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                 "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                 "$ -1", "1- $", "($ 1)", "(1 $)"};

// Number is the text without a sign; a minus or brackets come from the form. With CurrencyString
// $, form 0 of the negative table turns 5.00 into ($5.00).
UnicodeString ApplyCurrencyForm(const char* Form, const UnicodeString& Number, const TFormatSettings& FS) {
  UnicodeString Out;
  for (const char* P = Form; *P; ++P) {
    if (*P == '$')
      Out += FS.CurrencyString;
    else if (*P == '1')
      Out += Number;
    else
      Out.push_back(static_cast<char16_t>(*P));
  }
  return Out;
}

// Serves the fixed, number and currency formats, which differ only in thousands grouping and in
// the currency form around the number. Digits decimals are always shown, with zeros filled in.
UnicodeString FixedText(Extended Value, TFloatFormat Fmt, int Precision, int Digits,
                        const TFormatSettings& FS) {
  TDecimal D = ExactDecimal(Value);
  if (D.Kind != TDecimal::TKind::Finite) return SpecialText(D);
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  // Rounding to Precision first also removes binary noise. The double 1.005 is really
  // 1.00499999999999989...; at 15 digits it becomes 1.005 and then 1.01 at two decimals, whereas
  // rounding straight to two decimals would give 1.00.
  RoundDigits(D, Precision);
  // More integer digits than the precision holds: the platform falls back to the general form.
  if (D.Exponent > Precision) return GeneralText(Value, Precision, 0, FS);
  RoundDecimals(D, Digits);
  std::string Int = IntegerDigits(D);
  if (Int.empty()) Int = "0";
  UnicodeString Number =
      Fmt == TFloatFormat::ffFixed ? Widen(Int) : GroupThousands(Int, FS.ThousandSeparator);
  if (Digits > 0) {
    Number.push_back(FS.DecimalSeparator);
    Number += Widen(FractionDigits(D, Digits));
  }
  // A value that rounds to zero shows no minus sign.
  bool Negative = D.Negative && !D.IsZero();
  if (Fmt == TFloatFormat::ffCurrency) {
    // A table index outside the known forms falls back to form 0, because the settings are plain
    // bytes that a caller can set to anything.
    if (Negative)
      return ApplyCurrencyForm(NegativeCurrencyForms[FS.NegCurrFormat < 16 ? FS.NegCurrFormat : 0], Number,
                               FS);
    return ApplyCurrencyForm(PositiveCurrencyForms[FS.CurrencyFormat < 4 ? FS.CurrencyFormat : 0], Number,
                             FS);
  }
  return Negative ? u"-" + Number : Number;
}

// ---------------------------------------------------------------------------------------------
// FormatFloat patterns.

struct TFloatSection {
  // One element of the pattern, kept in display order. Digit placeholders carry their own number,
  // so literals may stand between them: 00-00 shows 1234 as 12-34.
  struct TItem {
    enum class TKind : uint8_t { IntDigit, FracDigit, Point, Exponent, Literal };
    TKind Kind;
    int Index = 0;         // placeholder number for digits
    UnicodeString Text;    // literal text, or "E"/"e" for the exponent
    bool ExpSign = false;  // "E+" (always a sign) rather than "E-"
    int ExpDigits = 0;
  };
  std::vector<TItem> Items;
  int IntCount = 0;       // digit placeholders before the decimal point
  int FirstIntZero = -1;  // first '0' among them
  int FracCount = 0;      // digit placeholders after it
  int LastFracZero = -1;  // last '0' among them
  // Set by a comma anywhere before an exponent; its place in the pattern does not matter, and
  // scientific sections ignore it.
  bool Thousands = false;
  bool Scientific = false;
  bool HasPoint = false;
};

// Turns one section into a list of items plus the counts that ApplyFloatSection needs before it
// can place the first digit. For #,##0.0# that is IntCount 4, FirstIntZero 3, FracCount 2,
// LastFracZero 0 and Thousands set.
TFloatSection ParseFloatSection(std::u16string_view S) {
  TFloatSection Sec;
  using TKind = TFloatSection::TItem::TKind;
  // Neighbouring literal characters are joined into one item.
  auto AddLiteral = [&](std::u16string_view T) {
    if (T.empty()) return;
    if (!Sec.Items.empty() && Sec.Items.back().Kind == TKind::Literal)
      Sec.Items.back().Text += T;
    else
      Sec.Items.push_back({TKind::Literal, 0, UnicodeString(T)});
  };
  size_t I = 0;
  while (I < S.size()) {
    Char C = S[I];
    if (C == u'\'' || C == u'"') {
      size_t End = S.find(C, I + 1);
      // A quote without its partner takes the rest of the section as literal text.
      if (End == std::u16string_view::npos) End = S.size();
      AddLiteral(S.substr(I + 1, End - I - 1));
      I = End + 1;
      continue;
    }
    // After an exponent the digit, point and comma characters lose their meaning and fall through
    // to the literal branch.
    if ((C == u'0' || C == u'#') && !Sec.Scientific) {
      if (!Sec.HasPoint) {
        // The first '0' fixes how many integer digits must show: in #00 it is number 1 of 3, so at
        // least two digits appear.
        if (C == u'0' && Sec.FirstIntZero < 0) Sec.FirstIntZero = Sec.IntCount;
        Sec.Items.push_back({TKind::IntDigit, Sec.IntCount++, {}});
      } else {
        // Overwritten by every further '0', so the last one counts: 0.0#0 has LastFracZero 2 and
        // shows at least three decimals.
        if (C == u'0') Sec.LastFracZero = Sec.FracCount;
        Sec.Items.push_back({TKind::FracDigit, Sec.FracCount++, {}});
      }
    } else if (C == u'.' && !Sec.Scientific) {
      // Only the first point counts; later ones are dropped.
      if (!Sec.HasPoint) Sec.Items.push_back({TKind::Point, 0, {}});
      Sec.HasPoint = true;
    } else if (C == u',' && !Sec.Scientific) {
      Sec.Thousands = true;
    } else if ((C == u'E' || C == u'e') && !Sec.Scientific && I + 1 < S.size() &&
               (S[I + 1] == u'+' || S[I + 1] == u'-')) {
      // An E is an exponent only with a sign right behind it; otherwise it is an ordinary letter.
      // The zeros that follow are consumed here and give the smallest number of exponent digits.
      TFloatSection::TItem Item{TKind::Exponent, 0, UnicodeString(1, C)};
      Item.ExpSign = S[I + 1] == u'+';
      I += 2;
      while (I < S.size() && S[I] == u'0') {
        ++Item.ExpDigits;
        ++I;
      }
      Sec.Items.push_back(std::move(Item));
      Sec.Scientific = true;
      continue;
    } else {
      AddLiteral(S.substr(I, 1));
    }
    ++I;
  }
  return Sec;
}

// The section's text for a value; Zero tells whether the shown value is zero.
UnicodeString ApplyFloatSection(const TFloatSection& Sec, Extended Value, bool& Zero,
                                const TFormatSettings& FS) {
  using TKind = TFloatSection::TItem::TKind;
  TDecimal D = ExactDecimal(Value);
  // The value is limited to 15 significant digits before the pattern's own rounding, so digits
  // that come only from binary storage cannot tip it.
  RoundDigits(D, 15);
  std::string Int, Frac;
  int Exponent = 0;
  int MinFrac = Sec.LastFracZero + 1;
  if (Sec.Scientific) {
    // The integer placeholders fix how many digits stand before the point, at least one. 12345
    // with 0.00E+00 keeps three digits, 123, and has exponent 5 - 1 = 4, giving 1.23E+04.
    int IntDigits = std::max(Sec.IntCount, 1);
    RoundDigits(D, IntDigits + Sec.FracCount);
    if (!D.IsZero()) Exponent = D.Exponent - IntDigits;
    for (int I = 0; I < IntDigits; ++I)
      Int.push_back(DigitAt(D, I));
    for (int I = 0; I < Sec.FracCount; ++I)
      Frac.push_back(DigitAt(D, IntDigits + I));
  } else {
    RoundDecimals(D, Sec.FracCount);
    Int = IntegerDigits(D);
    Frac = FractionDigits(D, Sec.FracCount);
    // Zeros are needed from the first '0' placeholder to the point: 7 with #00 needs 3 - 1 = 2
    // digits and becomes 07.
    int MinInt = Sec.FirstIntZero < 0 ? 0 : Sec.IntCount - Sec.FirstIntZero;
    if (static_cast<int>(Int.size()) < MinInt) Int.insert(0, static_cast<size_t>(MinInt) - Int.size(), '0');
  }
  // Decimals under '#' vanish when they are trailing zeros, but those up to the last '0'
  // placeholder stay: 1.50 shows as 1.5 with 0.0# and as 1.50 with 0.00.
  while (static_cast<int>(Frac.size()) > MinFrac && Frac.back() == '0')
    Frac.pop_back();
  // Reported after rounding, so the caller can switch to the zero section for a value such as
  // 0.001 under 0.00.
  Zero = D.IsZero();

  UnicodeString Out;
  const int IntLen = static_cast<int>(Int.size());
  const bool Group = Sec.Thousands && !Sec.Scientific;
  // The separator depends on how many integer digits are still to come, not on the placeholders,
  // so grouping stays right when the first placeholder emits several digits.
  auto EmitInt = [&](int From, int To) {  // digits [From, To) of Int
    for (int J = std::max(From, 0); J < To; ++J) {
      Out.push_back(static_cast<char16_t>(Int[static_cast<size_t>(J)]));
      int Left = IntLen - 1 - J;
      if (Group && Left > 0 && Left % 3 == 0) Out.push_back(FS.ThousandSeparator);
    }
  };
  bool IntDone = false;
  // Runs at the point, the first decimal, the exponent and the end of the section, whichever comes
  // first, and IntDone makes it act once. The pattern .00 thus shows 12 as 12.00.
  auto FlushInt = [&] {  // a section without integer placeholders still shows the integer digits
    if (!IntDone && Sec.IntCount == 0) EmitInt(0, IntLen);
    IntDone = true;
  };
  for (const auto& Item : Sec.Items) {
    switch (Item.Kind) {
      case TKind::IntDigit: {
        // Placeholder k holds digit k - (IntCount - IntLen); the first one takes every extra digit.
        int J = Item.Index - (Sec.IntCount - IntLen);
        // For 12345 with 00-00 there are four placeholders and five digits: placeholder 0 emits
        // 12, the next ones 3, 4 and 5, giving 123-45. With fewer digits than placeholders J is
        // negative for the first ones, and they emit nothing.
        EmitInt(Item.Index == 0 ? 0 : J, J + 1);
        break;
      }
      case TKind::Point:
        FlushInt();
        // The point shows only when decimals remain after trimming, so 5 with 0.## gives 5 without
        // a separator.
        if (!Frac.empty()) Out.push_back(FS.DecimalSeparator);
        break;
      case TKind::FracDigit:
        FlushInt();
        if (Item.Index < static_cast<int>(Frac.size()))
          Out.push_back(static_cast<char16_t>(Frac[static_cast<size_t>(Item.Index)]));
        break;
      case TKind::Exponent:
        FlushInt();
        Out += Item.Text;
        Out += ExponentText(Exponent, Item.ExpSign, Item.ExpDigits);
        break;
      case TKind::Literal:
        Out += Item.Text;
        break;
    }
  }
  FlushInt();
  return Out;
}

// Splits a pattern at the ';' outside quotes into at most three sections.
std::vector<std::u16string_view> SplitFloatSections(std::u16string_view Fmt) {
  // Quoted semicolons do not split. At least one section comes back even for an empty pattern, so
  // callers may read Sections[0] without a check.
  std::vector<std::u16string_view> Sections;
  size_t Start = 0;
  Char Quote = 0;
  for (size_t I = 0; I < Fmt.size(); ++I) {
    Char C = Fmt[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == u'\'' || C == u'"') {
      Quote = C;
    } else if (C == u';') {
      Sections.push_back(Fmt.substr(Start, I - Start));
      Start = I + 1;
      // The rest after the second ';' is the third section and is added below.
      if (Sections.size() == 2) break;
    }
  }
  if (Sections.size() < 3) Sections.push_back(Fmt.substr(Start));
  // The zero section ends at a further ';'.
  if (Sections.size() == 3) Sections[2] = Sections[2].substr(0, Sections[2].find(u';'));
  return Sections;
}

// ---------------------------------------------------------------------------------------------
// Number parsing.

// Parses an optional sign, then decimal or hexadecimal digits into a magnitude; leading spaces
// are skipped as the platform's Val does, nothing may follow the digits.
bool ParseIntegerText(const UnicodeString& S, bool& Negative, bool& Hex, UInt64& Magnitude) {
  size_t I = 0, N = S.size();
  while (I < N && S[I] == u' ')
    ++I;
  Negative = false;
  // The sign comes before the base prefix: -$10 is read as -16, while $-10 fails at the minus
  // sign.
  if (I < N && (S[I] == u'+' || S[I] == u'-')) Negative = S[I++] == u'-';
  Hex = false;
  if (I < N && (S[I] == u'$' || S[I] == u'x' || S[I] == u'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < N && S[I] == u'0' && (S[I + 1] == u'x' || S[I + 1] == u'X')) {
    Hex = true;
    I += 2;
  }
  // Empty text, a lone sign and a prefix without digits are all refused here, before Magnitude is
  // written.
  if (I >= N) return false;
  const unsigned Base = Hex ? 16 : 10;
  UInt64 V = 0;
  for (; I < N; ++I) {
    Char C = S[I];
    unsigned Digit;
    if (C >= u'0' && C <= u'9')
      Digit = C - u'0';
    else if (Hex && C >= u'a' && C <= u'f')
      Digit = C - u'a' + 10;
    else if (Hex && C >= u'A' && C <= u'F')
      Digit = C - u'A' + 10;
    else
      return false;
    // Tests before multiplying, as V * Base + Digit would wrap around silently. The largest UInt64
    // itself still passes.
    if (V > (std::numeric_limits<UInt64>::max() - Digit) / Base) return false;
    V = V * Base + Digit;
  }
  Magnitude = V;
  return true;
}

// C-locale strtold, so that the process locale never changes the decimal point.
locale_t CNumericLocale() {
  // Created once on first use and kept for the life of the process.
  static locale_t Locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return Locale;
}

bool MatchesNoCase(std::u16string_view S, std::u16string_view Word) {
  if (S.size() != Word.size()) return false;
  // Only S is folded, so Word must be given in upper case.
  for (size_t I = 0; I < S.size(); ++I)
    if (AsciiUpper(S[I]) != Word[I]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Format.

[[noreturn]] void RaiseInvalidFormat(const UnicodeString& Fmt) {
  // The faulty format goes in as an argument and not as a pattern, so its own percent signs are
  // not parsed again while the message is built.
  throw EConvertError(SysConst::SInvalidFormat, {Fmt});
}

[[noreturn]] void RaiseArgumentMissing(const UnicodeString& Fmt) {
  throw EConvertError(SysConst::SArgumentMissing, {Fmt});
}

// A Variant argument converted to a plain argument for one specifier.
struct TVariantArg {
  // Kind tells which one of the value fields below is filled.
  TVarRec::TKind Kind = TVarRec::TKind::Integer;
  Int64 IntValue = 0;
  UInt64 UIntValue = 0;
  Extended FloatValue = 0;
  UnicodeString Text;
};

// A Variant argument takes the kind its specifier asks for: an integer for d, u and x, a float
// for e, f, g, n and m, text for s. A value that cannot convert raises the Variant's own
// conversion error.
bool ConvertVariantArg(const Variant& V, Char Spec, TVariantArg& Out) {
  switch (Spec) {
    case u'd':
    case u'u':
    case u'x':
      // An unsigned 64-bit Variant keeps its own kind, since values above the Int64 maximum would
      // not fit the signed path used for the other types.
      if (VarType(V) == varUInt64) {
        Out.Kind = TVarRec::TKind::UInt64;
        Out.UIntValue = V.AsUInt64();
      } else {
        Out.Kind = TVarRec::TKind::Int64;
        Out.IntValue = V.AsInt64();
      }
      return true;
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm':
      Out.Kind = TVarRec::TKind::Extended;
      Out.FloatValue = V.AsExtended();
      return true;
    case u's':
      Out.Kind = TVarRec::TKind::String;
      Out.Text = V.AsString();
      return true;
    default:
      // Covers %p, which has no Variant form; ResolveVariantArg turns this into the invalid format
      // error.
      return false;
  }
}

// Rewraps the converted value as an ordinary argument, so the text functions need not know
// Variants. Storage belongs to the caller and has to live as long as the returned record is in
// use, because a text argument is read through VString.
TVarRec ResolveVariantArg(const TVarRec& Arg, Char Spec, TVariantArg& Storage, const UnicodeString& Fmt) {
  if (!Arg.VVariant || !ConvertVariantArg(*Arg.VVariant, Spec, Storage)) RaiseInvalidFormat(Fmt);
  switch (Storage.Kind) {
    case TVarRec::TKind::Integer:
    case TVarRec::TKind::Int64:
      return TVarRec(static_cast<long long>(Storage.IntValue));
    case TVarRec::TKind::UInt64:
      return TVarRec(static_cast<unsigned long long>(Storage.UIntValue));
    case TVarRec::TKind::Extended:
      return TVarRec(Storage.FloatValue);
    case TVarRec::TKind::String:
      return TVarRec(Storage.Text);
    default:
      RaiseInvalidFormat(Fmt);
  }
}

UnicodeString AnsiCharText(char C) {
  // A single byte of a code page: bytes below 0x80 are ASCII, the rest are taken as Latin-1.
  return UnicodeString(1, static_cast<char16_t>(static_cast<unsigned char>(C)));
}

// Nil character pointers give an empty text. Numbers are not converted: %s with an integer
// argument raises the invalid format error.
UnicodeString StringArgText(const TVarRec& Arg, const UnicodeString& Fmt) {
  switch (Arg.Kind) {
    case TVarRec::TKind::String:
      return *Arg.VString;
    case TVarRec::TKind::AnsiString:
      return UTF8ToString(*Arg.VAnsiString);
    case TVarRec::TKind::PChar:
      return Arg.VPChar ? UnicodeString(Arg.VPChar) : UnicodeString();
    case TVarRec::TKind::PAnsiChar:
      return Arg.VPAnsiChar ? UTF8ToString(Arg.VPAnsiChar) : UnicodeString();
    case TVarRec::TKind::Char:
      return UnicodeString(1, Arg.VChar);
    case TVarRec::TKind::AnsiChar:
      return AnsiCharText(Arg.VAnsiChar);
    default:
      RaiseInvalidFormat(Fmt);
  }
}

UnicodeString IntegerArgText(const TVarRec& Arg, Char Spec, int Prec, const UnicodeString& Fmt) {
  // For the integer specifiers the precision is a minimum number of digits, filled with zeros:
  // %.4d shows -7 as -0007.
  size_t MinDigits = Prec > 0 ? static_cast<size_t>(Prec) : 0;
  bool Negative = false;
  UInt64 Magnitude = 0;  // %d: absolute value
  UInt64 Bits = 0;       // %u, %x: the value as unsigned in its own width
  switch (Arg.Kind) {
    case TVarRec::TKind::Integer:
      Negative = Arg.VInteger < 0;
      // Negating in unsigned arithmetic works for the smallest value too, whose positive
      // counterpart does not fit the signed type: -2147483648 gives magnitude 2147483648.
      Magnitude = Negative ? 0 - static_cast<UInt64>(static_cast<Int64>(Arg.VInteger))
                           : static_cast<UInt64>(Arg.VInteger);
      // Going through 32 bits keeps the argument's own width: an Integer -1 shows under %x as
      // FFFFFFFF, whereas an Int64 -1 shows sixteen F.
      Bits = static_cast<uint32_t>(Arg.VInteger);
      break;
    case TVarRec::TKind::Int64:
      Negative = Arg.VInt64 < 0;
      Magnitude = Negative ? 0 - static_cast<UInt64>(Arg.VInt64) : static_cast<UInt64>(Arg.VInt64);
      Bits = static_cast<UInt64>(Arg.VInt64);
      break;
    case TVarRec::TKind::UInt64:
      Magnitude = Bits = Arg.VUInt64;
      break;
    default:
      RaiseInvalidFormat(Fmt);
  }
  if (Spec == u'd') return (Negative ? u"-" : u"") + UnsignedToText(Magnitude, 10, MinDigits);
  return UnsignedToText(Bits, Spec == u'x' ? 16 : 10, MinDigits);
}

UnicodeString FloatArgText(const TVarRec& Arg, Char Spec, int Prec, const UnicodeString& Fmt,
                           const TFormatSettings& FS) {
  // Integer arguments are not widened to floats; a plain integer passed to %f raises.
  if (Arg.Kind != TVarRec::TKind::Extended) RaiseInvalidFormat(Fmt);
  Extended V = Arg.VExtended;
  switch (Spec) {
    case u'e':
      // A missing precision arrives as -1 and gets the default of its specifier: 15 significant
      // digits for e and g, two decimals for f and n, and CurrencyDecimals for m. For f, n and m
      // the precision counts decimals, for e and g significant digits.
      return FloatToStrF(V, TFloatFormat::ffExponent, Prec < 0 ? 15 : Prec, 3, FS);
    case u'f':
      return FloatToStrF(V, TFloatFormat::ffFixed, 15, Prec < 0 ? 2 : Prec, FS);
    case u'g':
      return FloatToStrF(V, TFloatFormat::ffGeneral, Prec < 0 ? 15 : Prec, 0, FS);
    case u'n':
      return FloatToStrF(V, TFloatFormat::ffNumber, 15, Prec < 0 ? 2 : Prec, FS);
    default:  // 'm'
      return FloatToStrF(V, TFloatFormat::ffCurrency, 15, Prec < 0 ? FS.CurrencyDecimals : Prec, FS);
  }
}

// Widths and precisions beyond this are taken as a broken format rather than as a request for
// gigabytes of padding.
constexpr int MaxFormatNumber = 1 << 20;

}  // namespace

UnicodeString Format(const UnicodeString& Fmt, TVarRecs Args) {
  return Format(Fmt, Args, FormatSettings);
}

// Handles specifiers of the form %[index:][-][width][.precision]letter in one pass. An explicit
// index moves the argument counter, and later specifiers go on from there: in '%1:s %s' the second
// one takes argument 2. Arguments left over are ignored; a missing one raises EConvertError.
UnicodeString Format(const UnicodeString& Fmt, TVarRecs Args, const TFormatSettings& Settings) {
  const TVarRec* ArgList = Args.begin();
  const size_t ArgCount = Args.size();
  const size_t N = Fmt.size();
  size_t ArgIndex = 0;
  UnicodeString Out;
  Out.reserve(N + 16);
  size_t I = 0;
  // Reading past the end yields 0, which matches no specifier character, so the parsing steps need
  // no bounds checks of their own.
  auto At = [&](size_t K) -> Char { return K < N ? Fmt[K] : Char(0); };
  auto NextArg = [&]() -> const TVarRec& {
    if (ArgIndex >= ArgCount) RaiseArgumentMissing(Fmt);
    return ArgList[ArgIndex++];
  };
  // A number, or '*' taking it from the next Integer argument; -1 when there is none.
  auto ReadNumber = [&]() -> int {
    if (At(I) == u'*') {
      ++I;
      const TVarRec& A = NextArg();
      if (A.Kind != TVarRec::TKind::Integer) RaiseInvalidFormat(Fmt);
      // A negative value from '*' becomes -1 and so counts as not given; a huge one is cut to the
      // limit instead of raising.
      return std::clamp(A.VInteger, -1, MaxFormatNumber);
    }
    if (At(I) < u'0' || At(I) > u'9') return -1;
    int V = 0;
    while (At(I) >= u'0' && At(I) <= u'9') {
      V = V * 10 + (At(I) - u'0');
      // Checked after every digit, which also keeps V * 10 from overflowing int.
      if (V > MaxFormatNumber) RaiseInvalidFormat(Fmt);
      ++I;
    }
    return V;
  };

  while (I < N) {
    Char C = Fmt[I];
    if (C != u'%') {
      size_t Next = Fmt.find(u'%', I);
      if (Next == UnicodeString::npos) Next = N;
      Out.append(Fmt, I, Next - I);
      I = Next;
      continue;
    }
    ++I;
    if (At(I) == u'%') {
      Out.push_back(u'%');
      ++I;
      continue;
    }
    // The first number may be an index or a width, and only a following ':' tells which. In %10d
    // it is kept and used as the width below.
    int Number = ReadNumber();
    if (Number >= 0 && At(I) == u':') {
      ArgIndex = static_cast<size_t>(Number);
      ++I;
      Number = -1;
    }
    bool LeftJustify = false;
    if (Number < 0 && At(I) == u'-') {
      LeftJustify = true;
      ++I;
    }
    int Width = Number >= 0 ? Number : ReadNumber();
    int Prec = -1;
    if (At(I) == u'.') {
      ++I;
      bool Star = At(I) == u'*';
      Prec = ReadNumber();  // a negative one from '*' counts as none
      // A point without digits means precision 0, so %.f shows no decimals; a '*' that delivered a
      // negative value leaves the specifier's default in force.
      if (Prec < 0 && !Star) Prec = 0;
    }
    if (I >= N) RaiseInvalidFormat(Fmt);
    Char Spec = AsciiLower(Fmt[I++]);
    if (std::u16string_view(u"duxefgnmps").find(Spec) == std::u16string_view::npos) RaiseInvalidFormat(Fmt);

    // Declared ahead of Arg and inside the loop body, so a converted Variant's text lives until
    // this specifier has been written out.
    TVariantArg VariantStorage;
    TVarRec Arg = NextArg();
    if (Arg.Kind == TVarRec::TKind::Variant) Arg = ResolveVariantArg(Arg, Spec, VariantStorage, Fmt);

    UnicodeString Text;
    switch (Spec) {
      case u'd':
      case u'u':
      case u'x':
        Text = IntegerArgText(Arg, Spec, Prec, Fmt);
        break;
      case u's':
        Text = StringArgText(Arg, Fmt);
        // For text the precision is a maximum length in UTF-16 units: %.3s cuts 'abcdef' to 'abc'.
        if (Prec >= 0 && Text.size() > static_cast<size_t>(Prec)) Text.resize(static_cast<size_t>(Prec));
        break;
      case u'p':
        if (Arg.Kind != TVarRec::TKind::Pointer && Arg.Kind != TVarRec::TKind::Object)
          RaiseInvalidFormat(Fmt);
        // Pointers fill the full width of the platform's addresses, sixteen digits where a pointer
        // has eight bytes.
        Text = UnsignedToText(reinterpret_cast<uintptr_t>(Arg.VPointer), 16, sizeof(void*) * 2);
        break;
      default:
        Text = FloatArgText(Arg, Spec, Prec, Fmt, Settings);
        break;
    }
    // The width only pads and never cuts.
    if (Width > 0 && Text.size() < static_cast<size_t>(Width)) {
      UnicodeString Pad(static_cast<size_t>(Width) - Text.size(), u' ');
      Text = LeftJustify ? Text + Pad : Pad + Text;
    }
    Out += Text;
  }
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Floats as text.

UnicodeString FloatToStr(Extended Value) {
  return FloatToStr(Value, FormatSettings);
}

UnicodeString FloatToStr(Extended Value, const TFormatSettings& Settings) {
  // 15 significant digits hide the binary tail of a double, so the double 0.1 reads 0.1.
  return GeneralText(Value, 15, 0, Settings);
}

UnicodeString FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits) {
  return FloatToStrF(Value, Format, Precision, Digits, FormatSettings);
}

UnicodeString FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits,
                          const TFormatSettings& Settings) {
  switch (Format) {
    case TFloatFormat::ffGeneral:
      return GeneralText(Value, Precision, Digits, Settings);
    case TFloatFormat::ffExponent:
      return ExponentFormText(Value, Precision, Digits, Settings);
    default:
      return FixedText(Value, Format, Precision, Digits, Settings);
  }
}

UnicodeString FormatFloat(const UnicodeString& Fmt, Extended Value) {
  return FormatFloat(Fmt, Value, FormatSettings);
}

// The sections serve positive, negative and zero values. An empty or absent negative section falls
// back to the first one with a minus sign in front; an empty or absent zero section falls back to
// the first one without a sign.
UnicodeString FormatFloat(const UnicodeString& Fmt, Extended Value, const TFormatSettings& Settings) {
  if (std::isnan(Value) || std::isinf(Value)) return FloatToStr(Value, Settings);
  std::vector<std::u16string_view> Sections = SplitFloatSections(Fmt);
  // An empty first section selects the general form for every value, even when other sections are
  // given.
  if (Sections[0].empty()) return GeneralText(Value, 15, 0, Settings);

  const bool Negative = Value < 0;
  const bool HasNegative = Sections.size() > 1 && !Sections[1].empty();
  const bool HasZero = Sections.size() > 2 && !Sections[2].empty();
  bool Zero = false;
  if (Value != 0) {
    TFloatSection Sec = ParseFloatSection(Negative && HasNegative ? Sections[1] : Sections[0]);
    if (!Sec.Scientific) {
      // Beyond 18 integer digits the pattern gives way to the general form.
      TDecimal D = ExactDecimal(Value);
      RoundDigits(D, 15);
      if (D.Exponent > 18) return GeneralText(Value, 15, 0, Settings);
    }
    // The section gets the absolute value, since a negative section brings its own sign or
    // brackets: -5 with 0.00;(0.00) gives (5.00).
    UnicodeString Text = ApplyFloatSection(Sec, std::fabs(Value), Zero, Settings);
    // When the digits rounded away to zero, Text is dropped and the zero section decides below, so
    // -0.001 under 0.00 reads 0.00 without a minus.
    if (!Zero) return Negative && !HasNegative ? u"-" + Text : Text;
  }
  // Zero, or a value that rounds to zero: the zero section, else the positive one without a sign.
  TFloatSection Sec = ParseFloatSection(HasZero ? Sections[2] : Sections[0]);
  return ApplyFloatSection(Sec, 0, Zero, Settings);
}

// ---------------------------------------------------------------------------------------------
// Integers as text and back.

UnicodeString IntToStr(Integer Value) {
  return IntToStr(static_cast<Int64>(Value));
}

UnicodeString IntToStr(Int64 Value) {
  char Buf[24];
  auto R = std::to_chars(Buf, Buf + sizeof(Buf), Value);
  return Widen(std::string_view(Buf, static_cast<size_t>(R.ptr - Buf)));
}

UnicodeString UIntToStr(Cardinal Value) {
  return UnsignedToText(Value, 10, 0);
}

UnicodeString UIntToStr(UInt64 Value) {
  return UnsignedToText(Value, 10, 0);
}

UnicodeString IntToHex(Integer Value, Integer Digits) {
  // The cast to 32 bits stops a negative number from being widened: -1 gives FFFFFFFF, not sixteen
  // digits.
  return UnsignedToText(static_cast<uint32_t>(Value), 16, static_cast<size_t>(std::max(Digits, 0)));
}

UnicodeString IntToHex(Cardinal Value, Integer Digits) {
  return UnsignedToText(Value, 16, static_cast<size_t>(std::max(Digits, 0)));
}

UnicodeString IntToHex(Int64 Value, Integer Digits) {
  return UnsignedToText(static_cast<UInt64>(Value), 16, static_cast<size_t>(std::max(Digits, 0)));
}

UnicodeString IntToHex(UInt64 Value, Integer Digits) {
  return UnsignedToText(Value, 16, static_cast<size_t>(std::max(Digits, 0)));
}

// Leaves Value untouched on failure, like the other Try functions for integers.
bool TryStrToInt64(const UnicodeString& S, Int64& Value) {
  bool Negative, Hex;
  UInt64 M;
  if (!ParseIntegerText(S, Negative, Hex, M)) return false;
  constexpr UInt64 Limit = UInt64(1) << 63;
  // Decimal text must fit the signed range, where the negative side reaches one further.
  // Hexadecimal text may use all 64 bits and is taken as a bit pattern, so $FFFFFFFFFFFFFFFF gives
  // -1.
  if (!Hex && M > (Negative ? Limit : Limit - 1)) return false;
  Value = static_cast<Int64>(Negative ? 0 - M : M);
  return true;
}

bool TryStrToInt(const UnicodeString& S, Integer& Value) {
  bool Negative, Hex;
  UInt64 M;
  if (!ParseIntegerText(S, Negative, Hex, M)) return false;
  if (Hex) {
    // Hexadecimal text is a 32-bit pattern here: $FFFFFFFF gives -1, and $100000000 is refused.
    if (M > 0xFFFFFFFFu) return false;
    uint32_t Bits = static_cast<uint32_t>(M);
    Value = static_cast<Integer>(Negative ? 0u - Bits : Bits);
    return true;
  }
  constexpr UInt64 Limit = UInt64(1) << 31;
  if (M > (Negative ? Limit : Limit - 1)) return false;
  // The negation is done in 64 bits, because 2147483648 does not fit the 32-bit type before its
  // sign is applied.
  Value = static_cast<Integer>(Negative ? -static_cast<Int64>(M) : static_cast<Int64>(M));
  return true;
}

bool TryStrToUInt64(const UnicodeString& S, UInt64& Value) {
  bool Negative, Hex;
  UInt64 M;
  // A minus sign is refused even before zero, so '-0' fails.
  if (!ParseIntegerText(S, Negative, Hex, M) || Negative) return false;
  Value = M;
  return true;
}

Integer StrToInt(const UnicodeString& S) {
  Integer V;
  if (!TryStrToInt(S, V)) throw EConvertError(SysConst::SInvalidInteger, {S});
  return V;
}

Int64 StrToInt64(const UnicodeString& S) {
  Int64 V;
  if (!TryStrToInt64(S, V)) throw EConvertError(SysConst::SInvalidInteger, {S});
  return V;
}

Integer StrToIntDef(const UnicodeString& S, Integer Default) {
  Integer V;
  return TryStrToInt(S, V) ? V : Default;
}

Int64 StrToInt64Def(const UnicodeString& S, Int64 Default) {
  Int64 V;
  return TryStrToInt64(S, V) ? V : Default;
}

// ---------------------------------------------------------------------------------------------
// Floats from text.

bool TextToFloat(const UnicodeString& S, Extended& Value, const TFormatSettings& Settings) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B]))
    ++B;
  while (E > B && IsBlank(S[E - 1]))
    --E;
  std::u16string_view T(S.data() + B, E - B);
  std::string Ascii;
  size_t I = 0;
  if (I < T.size() && (T[I] == u'+' || T[I] == u'-')) Ascii.push_back(static_cast<char>(T[I++]));
  std::u16string_view Rest = T.substr(I);
  if (MatchesNoCase(Rest, u"INF") || MatchesNoCase(Rest, u"NAN")) {
    bool Inf = AsciiUpper(Rest[0]) == u'I';
    Value = Inf ? std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::quiet_NaN();
    // A sign is accepted before NAN too but has no effect there.
    if (Inf && !Ascii.empty() && Ascii[0] == '-') Value = -Value;
    return true;
  }
  size_t MantissaDigits = 0;
  auto Digits = [&](size_t& Count) {
    while (I < T.size() && T[I] >= u'0' && T[I] <= u'9') {
      Ascii.push_back(static_cast<char>(T[I++]));
      ++Count;
    }
  };
  Digits(MantissaDigits);
  if (I < T.size() && T[I] == Settings.DecimalSeparator) {
    Ascii.push_back('.');
    ++I;
    Digits(MantissaDigits);
  }
  // At least one digit is needed before or after the separator, so a lone separator or sign fails.
  if (MantissaDigits == 0) return false;
  if (I < T.size() && (T[I] == u'e' || T[I] == u'E')) {
    Ascii.push_back('e');
    ++I;
    if (I < T.size() && (T[I] == u'+' || T[I] == u'-')) Ascii.push_back(static_cast<char>(T[I++]));
    size_t ExpDigits = 0;
    Digits(ExpDigits);
    if (ExpDigits == 0) return false;
  }
  if (I != T.size()) return false;
  char* End = nullptr;
  errno = 0;
  Extended V = strtold_l(Ascii.c_str(), &End, CNumericLocale());
  // Infinity as a result here means the number was too large, since INF as text was handled above.
  // A number too small to represent is accepted as what strtold_l returns.
  if (End != Ascii.c_str() + Ascii.size() || std::isinf(V)) return false;  // overflow
  Value = V;
  return true;
}

bool TryStrToFloat(const UnicodeString& S, Extended& Value, const TFormatSettings& Settings) {
  return TextToFloat(S, Value, Settings);
}

bool TryStrToFloat(const UnicodeString& S, Extended& Value) {
  return TextToFloat(S, Value, FormatSettings);
}

bool TryStrToFloat(const UnicodeString& S, Double& Value, const TFormatSettings& Settings) {
  Extended V;
  if (!TextToFloat(S, V, Settings)) return false;
  // The range test is made on the wider value, before the narrowing; infinities given as text pass
  // through.
  if (std::isfinite(V) && std::fabs(V) > std::numeric_limits<Double>::max()) return false;
  Value = static_cast<Double>(V);
  return true;
}

bool TryStrToFloat(const UnicodeString& S, Double& Value) {
  return TryStrToFloat(S, Value, FormatSettings);
}

Extended StrToFloat(const UnicodeString& S) {
  return StrToFloat(S, FormatSettings);
}

Extended StrToFloat(const UnicodeString& S, const TFormatSettings& Settings) {
  Extended V;
  if (!TextToFloat(S, V, Settings)) throw EConvertError(SysConst::SInvalidFloat, {S});
  return V;
}

Extended StrToFloatDef(const UnicodeString& S, Extended Default) {
  return StrToFloatDef(S, Default, FormatSettings);
}

Extended StrToFloatDef(const UnicodeString& S, Extended Default, const TFormatSettings& Settings) {
  Extended V;
  return TextToFloat(S, V, Settings) ? V : Default;
}

// ---------------------------------------------------------------------------------------------
// Booleans.

UnicodeString BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? u"True" : u"False";
  // True as a number is -1, all bits set; reading back accepts any non-zero number as true.
  return B ? u"-1" : u"0";
}

bool TryStrToBool(const UnicodeString& S, bool& Value) {
  if (SameText(S, u"True")) {
    Value = true;
    return true;
  }
  if (SameText(S, u"False")) {
    Value = false;
    return true;
  }
  Extended Number;
  // Numbers are read with the global FormatSettings, so '0,0' is false where the comma is the
  // decimal separator. NaN is neither zero nor a usable truth value and is refused.
  if (!TextToFloat(S, Number, FormatSettings) || std::isnan(Number)) return false;
  Value = Number != 0;
  return true;
}

bool StrToBool(const UnicodeString& S) {
  bool V;
  if (!TryStrToBool(S, V)) throw EConvertError(SysConst::SInvalidBoolean, {S});
  return V;
}

// ---------------------------------------------------------------------------------------------
// Format settings from ICU.

namespace {

bool IsPatternSpace(UChar C) {
  return C == u' ' || C == 0x00A0 || C == 0x202F;
}

// An ICU date or time pattern in the platform's pattern letters. ICU letters without a
// counterpart (time zones, eras, quarters, weeks) are dropped.
UnicodeString ConvertDatePattern(const icu::UnicodeString& P, bool FourDigitYear) {
  UnicodeString Out;
  const int32_t N = P.length();
  for (int32_t I = 0; I < N;) {
    UChar C = P.charAt(I);
    if (C == u'\'') {
      // Two apostrophes in a row mean one literal apostrophe, in and outside quoted text; it is
      // written here inside double quotes.
      if (I + 1 < N && P.charAt(I + 1) == u'\'') {
        Out += u"\"'\"";
        I += 2;
        continue;
      }
      UnicodeString Literal;
      for (++I; I < N; ++I) {
        if (P.charAt(I) == u'\'') {
          if (I + 1 < N && P.charAt(I + 1) == u'\'') {
            Literal.push_back(u'\'');
            ++I;
            continue;
          }
          ++I;
          break;
        }
        Literal.push_back(P.charAt(I));
      }
      if (!Literal.empty())
        Out += (Literal.find(u'"') == UnicodeString::npos ? u"\"" + Literal + u"\"" : Literal);
      continue;
    }
    if ((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z')) {
      int32_t Run = 1;
      while (I + Run < N && P.charAt(I + Run) == C)
        ++Run;
      I += Run;
      switch (C) {
        case u'y':
        case u'Y':
        case u'u':
          // Only a run of exactly two can give a two-digit year, and FourDigitYear overrides even
          // that.
          Out += Run == 2 && !FourDigitYear ? u"yy" : u"yyyy";
          break;
        case u'M':
        case u'L':
          Out += Run == 1 ? u"M" : Run == 2 ? u"MM" : Run == 3 ? u"MMM" : u"MMMM";
          break;
        case u'd':
          Out += Run == 1 ? u"d" : u"dd";
          break;
        case u'E':
        case u'c':
        case u'e':
          Out += Run <= 3 ? u"ddd" : u"dddd";
          break;
        case u'H':
        case u'k':
          Out += Run == 1 ? u"H" : u"HH";
          break;
        case u'h':
        case u'K':
          Out += Run == 1 ? u"h" : u"hh";
          break;
        case u'm':
          // Minutes become n, since the converted pattern uses the letter m for months.
          Out += Run == 1 ? u"n" : u"nn";
          break;
        case u's':
          Out += Run == 1 ? u"s" : u"ss";
          break;
        case u'S':
          Out += Run == 1 ? u"z" : u"zzz";
          break;
        case u'a':
        case u'b':
        case u'B':
          Out += u"ampm";
          break;
        default:
          break;
      }
      continue;
    }
    // No-break and narrow no-break spaces from ICU become plain spaces, which the clean-up below
    // and PatternSeparator recognise.
    Out.push_back(IsPatternSpace(C) ? u' ' : C);
    ++I;
  }
  // Dropped letters leave their spaces behind.
  UnicodeString Clean;
  // Collapses runs of spaces to one and drops leading ones; the loop after it removes trailing
  // ones. 'HH:mm:ss z' loses its z and ends as 'HH:nn:ss'.
  for (Char C : Out)
    if (!(C == u' ' && (Clean.empty() || Clean.back() == u' '))) Clean.push_back(C);
  while (!Clean.empty() && Clean.back() == u' ')
    Clean.pop_back();
  return Clean;
}

// The first character of a converted pattern that is neither a pattern letter, a quote nor a
// space: the separator the pattern uses.
Char PatternSeparator(const UnicodeString& Pattern, Char Default) {
  // For 'dd.MM.yyyy' this is the full stop. A pattern made of letters, quotes and spaces alone
  // gives Default.
  for (Char C : Pattern)
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'"' || C == u' ')) return C;
  return Default;
}

icu::UnicodeString DatePattern(const icu::Locale& Locale, icu::DateFormat::EStyle Style, bool Time) {
  // The result stays empty when ICU makes no format or one that is not pattern based; the
  // converted pattern is then empty too and the separators take their defaults.
  std::unique_ptr<icu::DateFormat> F(Time ? icu::DateFormat::createTimeInstance(Style, Locale)
                                          : icu::DateFormat::createDateInstance(Style, Locale));
  icu::UnicodeString P;
  if (auto* S = dynamic_cast<icu::SimpleDateFormat*>(F.get())) S->toPattern(P);
  return P;
}

// Currency placement from an ICU currency pattern such as "¤#,##0.00" or "#,##0.00 ¤".
void ReadCurrencyPattern(const icu::UnicodeString& Pattern, TFormatSettings& FS) {
  int32_t Semi = Pattern.indexOf(u';');
  icu::UnicodeString Pos = Semi < 0 ? Pattern : icu::UnicodeString(Pattern, 0, Semi);
  icu::UnicodeString Neg = Semi < 0 ? icu::UnicodeString() : icu::UnicodeString(Pattern, Semi + 1);
  // Finds the currency sign U+00A4, the first and last number characters, and whether a space
  // stands between symbol and number. In '#,##0.00 ¤' the number covers 0 to 7 and the symbol is
  // at 9, so position 8 is examined and Space is set.
  auto Analyse = [](const icu::UnicodeString& P, int32_t& Symbol, int32_t& NumStart, int32_t& NumEnd,
                    bool& Space) {
    Symbol = P.indexOf(static_cast<UChar>(0x00A4));
    NumStart = -1;
    NumEnd = -1;
    for (int32_t I = 0; I < P.length(); ++I) {
      UChar C = P.charAt(I);
      if (C == u'#' || C == u'0' || C == u',' || C == u'.') {
        if (NumStart < 0) NumStart = I;
        NumEnd = I;
      }
    }
    Space = false;
    if (Symbol >= 0 && NumStart >= 0) {
      int32_t From = Symbol < NumStart ? Symbol + 1 : NumEnd + 1;
      int32_t To = Symbol < NumStart ? NumStart : Symbol;
      // A doubled or tripled currency sign is one symbol and is skipped as a whole.
      while (From < To && P.charAt(From) == 0x00A4)
        ++From;
      for (int32_t I = From; I < To; ++I)
        if (IsPatternSpace(P.charAt(I))) Space = true;
    }
  };
  int32_t Symbol, NumStart, NumEnd;
  bool Space;
  Analyse(Pos, Symbol, NumStart, NumEnd, Space);
  if (Symbol < 0 || NumStart < 0) return;
  bool Prefix = Symbol < NumStart;
  // The numbers are positions in PositiveCurrencyForms: $1, 1$, '$ 1' and '1 $'. Without a symbol
  // or a number the defaults in FS stay.
  FS.CurrencyFormat = static_cast<Byte>(Prefix ? (Space ? 2 : 0) : (Space ? 3 : 1));
  if (Neg.isEmpty()) {
    // ICU puts the minus sign in front of the whole positive form.
    FS.NegCurrFormat = static_cast<Byte>(Prefix ? (Space ? 9 : 1) : (Space ? 8 : 5));
    return;
  }
  Analyse(Neg, Symbol, NumStart, NumEnd, Space);
  if (Symbol < 0 || NumStart < 0) return;
  Prefix = Symbol < NumStart;
  // Brackets are tested before the minus sign, and they choose among forms 0, 4, 14 and 15.
  if (Neg.indexOf(u'(') >= 0) {
    FS.NegCurrFormat = static_cast<Byte>(Prefix ? (Space ? 14 : 0) : (Space ? 15 : 4));
    return;
  }
  int32_t Minus = Neg.indexOf(u'-');
  if (Minus < 0) return;
  // The order of minus, symbol and number picks the form.
  if (Minus < Symbol && Minus < NumStart)
    FS.NegCurrFormat = static_cast<Byte>(Prefix ? (Space ? 9 : 1) : (Space ? 8 : 5));
  else if (Prefix)
    FS.NegCurrFormat = static_cast<Byte>(Minus < NumStart ? (Space ? 12 : 2) : (Space ? 11 : 3));
  else
    FS.NegCurrFormat = static_cast<Byte>(Minus < Symbol ? (Space ? 13 : 6) : (Space ? 10 : 7));
}

void CopyNames(const icu::UnicodeString* Names, int32_t Count, int32_t First, UnicodeString* Target,
               int32_t Wanted) {
  // Copies all Wanted names or none: with too few names from ICU the target keeps what it had.
  // Single empty names are skipped for the same reason.
  if (!Names || Count < First + Wanted) return;
  for (int32_t I = 0; I < Wanted; ++I)
    if (!Names[First + I].isEmpty()) Target[I] = FromICU(Names[First + I]);
}

Char SingleChar(const icu::UnicodeString& S, Char Default) {
  // The settings hold separators as one UTF-16 unit, so a longer symbol cannot be stored and gives
  // way to Default.
  return S.length() == 1 ? S.charAt(0) : Default;
}

// "de-DE", "de_DE.UTF-8" or "sr_RS@latin" as an ICU id ("de_DE").
std::string NormalizeLocaleName(std::string Name) {
  size_t Cut = Name.find_first_of(".@");
  if (Cut != std::string::npos) Name.resize(Cut);
  std::replace(Name.begin(), Name.end(), '-', '_');
  return Name;
}

std::string ProcessLocaleName() {
  // The first variable that is set and not empty decides. 'C.UTF-8' is cut to C and mapped to
  // en_US, as are POSIX and an environment without a setting.
  for (const char* Var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* V = std::getenv(Var);
    if (V && *V) {
      std::string Name = NormalizeLocaleName(V);
      if (Name.empty() || Name == "C" || Name == "POSIX") return "en_US";
      return Name;
    }
  }
  return "en_US";
}

// ---------------------------------------------------------------------------------------------
// Collation. Each thread compares with its own clone of the collators of the user's locale.

struct TCollators {
  // Either pointer may be null when ICU cannot create that collator; LocaleCompare then falls back
  // to plain comparison.
  std::unique_ptr<icu::Collator> CaseSensitive;
  std::unique_ptr<icu::Collator> IgnoreCase;
};

// Guards both GUserLocale and GCollators, which have to change together so that the collators
// always match the name.
std::mutex GLocaleLock;
std::string GUserLocale = "en_US";
// Built on first use and dropped whenever the locale is set. A null pointer means the next
// comparison builds it.
std::shared_ptr<const TCollators> GCollators;

std::shared_ptr<const TCollators> MakeCollators(const std::string& LocaleName) {
  auto C = std::make_shared<TCollators>();
  icu::Locale Locale(LocaleName.c_str());
  UErrorCode Status = U_ZERO_ERROR;
  C->CaseSensitive.reset(icu::Collator::createInstance(Locale, Status));
  if (U_FAILURE(Status)) C->CaseSensitive.reset();
  Status = U_ZERO_ERROR;
  C->IgnoreCase.reset(icu::Collator::createInstance(Locale, Status));
  if (U_FAILURE(Status))
    C->IgnoreCase.reset();
  else
    C->IgnoreCase->setStrength(icu::Collator::SECONDARY);
  return C;
}

std::shared_ptr<const TCollators> SharedCollators() {
  std::lock_guard<std::mutex> Lock(GLocaleLock);
  if (!GCollators) GCollators = MakeCollators(GUserLocale);
  return GCollators;
}

// Clones the shared collators into thread-local storage and renews the clones after the shared set
// was replaced. The thread's copy owns the returned collator, so the caller must not delete it; it
// may be null.
icu::Collator* ThreadCollator(bool IgnoreCase) {
  struct TThreadCopy {
    std::shared_ptr<const TCollators> Source;
    std::unique_ptr<icu::Collator> CaseSensitive, IgnoreCase;
  };
  thread_local TThreadCopy Copy;
  std::shared_ptr<const TCollators> Shared = SharedCollators();
  // Comparing addresses is enough, because Copy.Source keeps the old set alive and a new set
  // therefore cannot appear at the same address.
  if (Copy.Source != Shared) {
    Copy.CaseSensitive.reset(Shared->CaseSensitive ? Shared->CaseSensitive->clone() : nullptr);
    Copy.IgnoreCase.reset(Shared->IgnoreCase ? Shared->IgnoreCase->clone() : nullptr);
    Copy.Source = std::move(Shared);
  }
  return IgnoreCase ? Copy.IgnoreCase.get() : Copy.CaseSensitive.get();
}

Integer Sign(Integer V) {
  return V < 0 ? -1 : V > 0 ? 1 : 0;
}

Integer LocaleCompare(const UnicodeString& A, const UnicodeString& B, bool IgnoreCase) {
  icu::Collator* C = ThreadCollator(IgnoreCase);
  // CompareStr and CompareText return differences of code units; Sign brings them to the same -1,
  // 0 or 1 that the ICU path gives.
  if (!C) return Sign(IgnoreCase ? CompareText(A, B) : CompareStr(A, B));
  UErrorCode Status = U_ZERO_ERROR;
  UCollationResult R =
      C->compare(A.data(), static_cast<int32_t>(A.size()), B.data(), static_cast<int32_t>(B.size()), Status);
  if (U_FAILURE(Status)) return Sign(CompareStr(A, B));
  return R == UCOL_LESS ? -1 : R == UCOL_GREATER ? 1 : 0;
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
  return TFormatSettings();
}

// Starts from the default settings and overwrites what ICU can supply, so an empty or unknown name
// gives the defaults and a single missing item keeps its own default.
TFormatSettings TFormatSettings::Create(const UnicodeString& LocaleName) {
  TFormatSettings FS;
  std::string Name = NormalizeLocaleName(StringToUTF8(LocaleName));
  if (Name.empty()) return FS;
  {
    // An id that ICU only meets with its root data is not a locale it knows.
    UErrorCode Status = U_ZERO_ERROR;
    UResourceBundle* Bundle = ures_open(nullptr, Name.c_str(), &Status);
    ures_close(Bundle);
    if (U_FAILURE(Status) || Status == U_USING_DEFAULT_WARNING) return FS;
  }
  icu::Locale Locale(Name.c_str());
  if (Locale.isBogus()) return FS;
  icu::Locale Gregorian(Locale);
  {
    UErrorCode Status = U_ZERO_ERROR;
    // Month names and date patterns have to be Gregorian even where the locale's usual calendar is
    // another one, as for th_TH with its Buddhist years.
    Gregorian.setKeywordValue("calendar", "gregorian", Status);
  }

  UErrorCode Status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> Currency(icu::NumberFormat::createCurrencyInstance(Locale, Status));
  if (U_SUCCESS(Status) && Currency) {
    if (auto* DF = dynamic_cast<icu::DecimalFormat*>(Currency.get())) {
      const icu::DecimalFormatSymbols* Sym = DF->getDecimalFormatSymbols();
      FS.DecimalSeparator =
          SingleChar(Sym->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), u'.');
      FS.ThousandSeparator =
          SingleChar(Sym->getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), u',');
      UnicodeString CurrencySymbol = FromICU(Sym->getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
      if (!CurrencySymbol.empty()) FS.CurrencyString = CurrencySymbol;
      icu::UnicodeString Pattern;
      DF->toPattern(Pattern);
      ReadCurrencyPattern(Pattern, FS);
      // The limit of 18 matches the number of decimals FixedText can show.
      FS.CurrencyDecimals = static_cast<Byte>(std::clamp(DF->getMaximumFractionDigits(), 0, 18));
    }
  }
  // The platform lists with ';' where the comma is the decimal separator.
  FS.ListSeparator = FS.DecimalSeparator == u',' ? u';' : u',';

  // The patterns come first because both separators are read out of the converted short forms
  // below.
  FS.ShortDateFormat = ConvertDatePattern(DatePattern(Gregorian, icu::DateFormat::kShort, false), true);
  FS.LongDateFormat = ConvertDatePattern(DatePattern(Gregorian, icu::DateFormat::kFull, false), true);
  FS.ShortTimeFormat = ConvertDatePattern(DatePattern(Gregorian, icu::DateFormat::kShort, true), true);
  FS.LongTimeFormat = ConvertDatePattern(DatePattern(Gregorian, icu::DateFormat::kMedium, true), true);
  FS.DateSeparator = PatternSeparator(FS.ShortDateFormat, u'/');
  FS.TimeSeparator = PatternSeparator(FS.ShortTimeFormat, u':');

  // ICU functions return at once when handed a failed status, so an error from the currency step
  // must not carry over.
  Status = U_ZERO_ERROR;
  icu::DateFormatSymbols Symbols(Gregorian, Status);
  if (U_SUCCESS(Status)) {
    int32_t Count = 0;
    const icu::UnicodeString* Names =
        Symbols.getMonths(Count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    CopyNames(Names, Count, 0, FS.LongMonthNames, 12);
    Names = Symbols.getMonths(Count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    CopyNames(Names, Count, 0, FS.ShortMonthNames, 12);
    // ICU's weekday arrays start at index 1 with Sunday.
    Names = Symbols.getWeekdays(Count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    CopyNames(Names, Count, 1, FS.LongDayNames, 7);
    Names = Symbols.getWeekdays(Count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    CopyNames(Names, Count, 1, FS.ShortDayNames, 7);
    Names = Symbols.getAmPmStrings(Count);
    if (Names && Count >= 2) {
      FS.TimeAMString = FromICU(Names[0]);
      FS.TimePMString = FromICU(Names[1]);
    }
  }
  return FS;
}

// Returns a copy made under the lock, so the caller's text is unaffected by a later change.
std::string UserLocaleName() {
  std::lock_guard<std::mutex> Lock(GLocaleLock);
  return GUserLocale;
}

// Belongs at start-up, before other threads format or parse: FormatSettings is assigned outside
// GLocaleLock.
void InitializeSysUtils() {
  std::string Name = ProcessLocaleName();
  {
    std::lock_guard<std::mutex> Lock(GLocaleLock);
    GUserLocale = Name;
    // Collators of the former locale must go together with the name; threads notice the new set at
    // their next comparison.
    GCollators.reset();
  }
  FormatSettings = TFormatSettings::Create(UTF8ToString(Name));
}

void FinalizeSysUtils() {
  std::lock_guard<std::mutex> Lock(GLocaleLock);
  // Releases the shared set. A thread that has compared text keeps its own reference and clones
  // until it ends, and a later comparison would build the set again.
  GCollators.reset();
}

// ---------------------------------------------------------------------------------------------
// Strings.

UnicodeString UpperCase(const UnicodeString& S) {
  UnicodeString R(S);
  for (Char& C : R)
    C = AsciiUpper(C);
  return R;
}

UnicodeString LowerCase(const UnicodeString& S) {
  UnicodeString R(S);
  for (Char& C : R)
    C = AsciiLower(C);
  return R;
}

UnicodeString AnsiUpperCase(const UnicodeString& S) {
  icu::UnicodeString U = ToICU(S);
  U.toUpper(icu::Locale::getRoot());
  return FromICU(U);
}

UnicodeString AnsiLowerCase(const UnicodeString& S) {
  icu::UnicodeString U = ToICU(S);
  U.toLower(icu::Locale::getRoot());
  return FromICU(U);
}

// Orders by UTF-16 unit, not by language. The result is the difference at the first unequal unit,
// so callers may rely on its sign alone: 'a' against 'c' gives -2, and 'ab' against 'abc' gives
// -1.
Integer CompareStr(const UnicodeString& A, const UnicodeString& B) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I)
    if (A[I] != B[I]) return static_cast<Integer>(A[I]) - static_cast<Integer>(B[I]);
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

Integer CompareText(const UnicodeString& A, const UnicodeString& B) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    // Folding to upper case affects the order of the signs between the two alphabets: '_' sorts
    // after every ASCII letter.
    Char X = AsciiUpper(A[I]), Y = AsciiUpper(B[I]);
    if (X != Y) return static_cast<Integer>(X) - static_cast<Integer>(Y);
  }
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

bool SameStr(const UnicodeString& A, const UnicodeString& B) {
  return A == B;
}

bool SameText(const UnicodeString& A, const UnicodeString& B) {
  // The length test is a cheap way out; ASCII folding never changes a length.
  return A.size() == B.size() && CompareText(A, B) == 0;
}

Integer AnsiCompareStr(const UnicodeString& A, const UnicodeString& B) {
  return LocaleCompare(A, B, false);
}

Integer AnsiCompareText(const UnicodeString& A, const UnicodeString& B) {
  return LocaleCompare(A, B, true);
}

bool AnsiSameText(const UnicodeString& A, const UnicodeString& B) {
  return AnsiCompareText(A, B) == 0;
}

UnicodeString Trim(const UnicodeString& S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B]))
    ++B;
  while (E > B && IsBlank(S[E - 1]))
    --E;
  return S.substr(B, E - B);
}

UnicodeString TrimLeft(const UnicodeString& S) {
  size_t B = 0;
  while (B < S.size() && IsBlank(S[B]))
    ++B;
  return S.substr(B);
}

UnicodeString TrimRight(const UnicodeString& S) {
  size_t E = S.size();
  while (E > 0 && IsBlank(S[E - 1]))
    --E;
  return S.substr(0, E);
}

UnicodeString QuotedStr(const UnicodeString& S) {
  return AnsiQuotedStr(S, u'\'');
}

// Doubles every Quote inside the text, so it's becomes 'it''s' with an apostrophe as Quote.
// AnsiDequotedStr reverses this.
UnicodeString AnsiQuotedStr(const UnicodeString& S, Char Quote) {
  UnicodeString R;
  R.reserve(S.size() + 2);
  R.push_back(Quote);
  for (Char C : S) {
    R.push_back(C);
    if (C == Quote) R.push_back(Quote);
  }
  R.push_back(Quote);
  return R;
}

UnicodeString AnsiDequotedStr(const UnicodeString& S, Char Quote) {
  if (S.empty() || S[0] != Quote) return S;
  UnicodeString R;
  for (size_t I = 1; I < S.size(); ++I) {
    if (S[I] == Quote) {
      // A doubled quote stands for one quote in the text; a single one ends it.
      if (I + 1 < S.size() && S[I + 1] == Quote) {
        R.push_back(Quote);
        ++I;
        continue;
      }
      return R;  // what follows the closing quote is not part of the text
    }
    R.push_back(S[I]);
  }
  return S;  // no closing quote: the text is not a quoted string
}

UnicodeString StringOfChar(Char C, Integer Count) {
  return Count > 0 ? UnicodeString(static_cast<size_t>(Count), C) : UnicodeString();
}

UnicodeString StringReplace(const UnicodeString& S, const UnicodeString& OldPattern,
                            const UnicodeString& NewPattern, TReplaceFlags Flags) {
  // An empty pattern would match at every position without moving forward, and the loop would
  // never end.
  if (OldPattern.empty()) return S;
  // Searching folds each unit on its own, so positions in the folded copies are positions in S.
  auto Fold = [](const UnicodeString& T) {
    UnicodeString R(T);
    for (Char& C : R)
      if (!U16_IS_SURROGATE(C)) C = static_cast<Char>(u_toupper(C));
    return R;
  };
  const bool IgnoreCase = Flags.Contains(TReplaceFlag::rfIgnoreCase);
  const UnicodeString Haystack = IgnoreCase ? Fold(S) : UnicodeString();
  const UnicodeString Needle = IgnoreCase ? Fold(OldPattern) : UnicodeString();
  const UnicodeString& H = IgnoreCase ? Haystack : S;
  const UnicodeString& P = IgnoreCase ? Needle : OldPattern;
  UnicodeString R;
  size_t From = 0;
  while (true) {
    size_t Found = H.find(P, From);
    if (Found == UnicodeString::npos) break;
    // The text between matches is taken from S and not from the folded copy, so its case is
    // preserved.
    R.append(S, From, Found - From);
    R += NewPattern;
    // The search goes on behind the match in the source text, so matches do not overlap and
    // replacements are not searched again: aaa with aa replaced by b gives ba.
    From = Found + P.size();
    if (!Flags.Contains(TReplaceFlag::rfReplaceAll)) break;
  }
  R.append(S, From, UnicodeString::npos);
  return R;
}

// Positions are 1-based and 0 means not found. Pos('b', 'abcb', 3) starts at the third character
// and returns 4, counted from the start of S and not from Offset.
Integer Pos(const UnicodeString& Sub, const UnicodeString& S, Integer Offset) {
  if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  size_t Found = S.find(Sub, static_cast<size_t>(Offset) - 1);
  return Found == UnicodeString::npos ? 0 : static_cast<Integer>(Found) + 1;
}

UnicodeString Copy(const UnicodeString& S, Integer Index, Integer Count) {
  // An index below 1 counts as 1; the count stays as given.
  Int64 Start = std::max<Int64>(Index, 1) - 1;
  // The sum is made in 64 bits, so the common call with the largest Integer as Count, meaning the
  // whole rest, does not overflow.
  Int64 End = std::min<Int64>(Start + std::max<Int64>(Count, 0), static_cast<Int64>(S.size()));
  if (Start >= End) return {};
  return S.substr(static_cast<size_t>(Start), static_cast<size_t>(End - Start));
}

void Delete(UnicodeString& S, Integer Index, Integer Count) {
  // An Index outside the text changes nothing, unlike in Copy, where one below 1 counts as 1. A
  // Count past the end deletes up to the end.
  if (Index < 1 || static_cast<size_t>(Index) > S.size() || Count <= 0) return;
  S.erase(static_cast<size_t>(Index) - 1, static_cast<size_t>(Count));
}

void Insert(const UnicodeString& Source, UnicodeString& S, Integer Index) {
  // An Index below 1 inserts at the front, one past the end appends.
  Int64 At = std::clamp<Int64>(static_cast<Int64>(Index) - 1, 0, static_cast<Int64>(S.size()));
  S.insert(static_cast<size_t>(At), Source);
}

// Any single character of Delimiters matches; the result is 1-based, 0 for none. With '/.' the
// text 'path/file.txt' gives 10.
Integer LastDelimiter(const UnicodeString& Delimiters, const UnicodeString& S) {
  size_t Found = S.find_last_of(Delimiters);
  return Found == UnicodeString::npos ? 0 : static_cast<Integer>(Found) + 1;
}

bool IsDelimiter(const UnicodeString& Delimiters, const UnicodeString& S, Integer Index) {
  if (Index < 1 || static_cast<size_t>(Index) > S.size()) return false;
  return Delimiters.find(S[static_cast<size_t>(Index) - 1]) != UnicodeString::npos;
}

// ---------------------------------------------------------------------------------------------
// Errors.

UnicodeString SysErrorMessage(Integer ErrorCode) {
  char Buf[256];
  // The GNU strerror_r returns its text, which need not be in Buf.
  const char* Text = strerror_r(ErrorCode, Buf, sizeof(Buf));
  return Text ? UTF8ToString(Text) : UnicodeString();
}

void RaiseLastOSError(Integer LastError) {
  // Zero is no error code, so there is no system text to show; ErrorCode is not set on this path.
  if (LastError == 0) throw EOSError(SysConst::SUnkOSError);
  EOSError E(SysConst::SOSError, {LastError, SysErrorMessage(LastError)});
  // Handlers can read the number here instead of parsing the message, so it has to be set before
  // the throw copies E.
  E.ErrorCode = static_cast<Cardinal>(LastError);
  throw E;
}

void RaiseLastOSError() {
  // errno has to be read before anything else runs, since other library calls may overwrite it;
  // call this directly after the failing call.
  RaiseLastOSError(errno);
}

void Abort() {
  throw EAbort(SysConst::SOperationAborted);
}

void OutOfMemoryError() {
  throw EOutOfMemory(SysConst::SOutOfMemory);
}
