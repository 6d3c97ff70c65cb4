/*
 * Checks the observable results of a SysUtils-style runtime layer: numbers and strings turned into
 * text, text parsed back, locale settings, string routines and the exceptions raised on failure.
 * Most tests are tables of inputs with their expected outcome, walked by one loop that names the
 * failing row. Results are turned into UTF-8 with U8, so expected texts are plain byte strings.
 * Where separators matter, settings are usually passed in from Invariant() or Comma(), which keeps
 * the outcome independent of the machine. The tests that depend on the process locale pin it with
 * TPinnedLocale before they call anything that reads it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "TestLocale.h"

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

#include "TestSupport.h"

namespace {

// Returns by value, so a test may change its own copy, as CurrencyForms does, without affecting
// the others.
TFormatSettings Invariant() {
  return TFormatSettings::Invariant();
}

// A German-style number format, pinned by hand so that no test depends on ICU data.
TFormatSettings Comma() {
  // Starting from the invariant settings means only the two separators differ: 1234.5 with two
  // decimals becomes 1.234,50, while the currency sign and the negative layouts stay as they were.
  TFormatSettings FS = TFormatSettings::Invariant();
  FS.DecimalSeparator = u',';
  FS.ThousandSeparator = u'.';
  return FS;
}

// Actual is computed while the table is being built, so a call that throws ends the test before
// any row is compared. Calls that are expected to throw are therefore wrapped in a function object
// instead.
struct TTextCase {
  UnicodeString Actual;
  const char* Expected;
};

// Uses EXPECT rather than ASSERT so that one wrong row does not hide the rows after it. The
// printed case number counts from zero in the order of the table.
void CheckCases(const std::vector<TTextCase>& Cases) {
  for (size_t I = 0; I < Cases.size(); ++I)
    EXPECT_EQ(U8(Cases[I].Actual), Cases[I].Expected) << "case " << I;
}

// Three distinct one-letter strings, so that the output shows directly which argument each
// specifier picked.
const UnicodeString A = u"a", B = u"b", C = u"c";

// ---------------------------------------------------------------------------------------------
// Format

TEST(FormatTest, IntegerSpecifiers) {
  const TFormatSettings FS = Invariant();
  // Width covers the whole field and pads with spaces, while precision is a minimum number of
  // digits filled with zeros and leaves the sign out: -7 with %.3d gives -007, and 42 with %5.3d
  // first becomes 042 and then gets two spaces. Hexadecimal follows the width of the argument's
  // type, so -1 prints eight F digits as an Integer and sixteen as an Int64. The minimum values
  // matter because their magnitude does not fit the same signed type, so code that simply negates
  // them would overflow.
  CheckCases({
      {Format(u"%d", {42}, FS), "42"},
      {Format(u"%4d|%-4d|", {42, 42}, FS), "  42|42  |"},
      {Format(u"%.3d %5.3d", {-7, 42}, FS), "-007   042"},
      {Format(u"%d", {std::numeric_limits<Integer>::min()}, FS), "-2147483648"},
      {Format(u"%d", {std::numeric_limits<Int64>::min()}, FS), "-9223372036854775808"},
      {Format(u"%d", {std::numeric_limits<UInt64>::max()}, FS), "18446744073709551615"},
      {Format(u"%d", {static_cast<SmallInt>(-5)}, FS), "-5"},
      // %u shows a negative value as unsigned in its own width.
      {Format(u"%u", {-1}, FS), "4294967295"},
      {Format(u"%u", {Int64(-1)}, FS), "18446744073709551615"},
      {Format(u"%u", {std::numeric_limits<Cardinal>::max()}, FS), "4294967295"},
      {Format(u"%x %x", {255, -1}, FS), "FF FFFFFFFF"},
      {Format(u"%x", {Int64(-1)}, FS), "FFFFFFFFFFFFFFFF"},
      {Format(u"%.4x|0x%2x", {255, 5}, FS), "00FF|0x 5"},
      {Format(u"%D|%U|%X", {5, 6, 171}, FS), "5|6|AB"},
  });
}

TEST(FormatTest, StringPointerAndLiteralSpecifiers) {
  const TFormatSettings FS = Invariant();
  const UnicodeString Abc = u"abc";
  // Narrow text is read as UTF-8, so the last two bytes must come out as one accented letter and
  // not as two characters.
  const std::string Utf8 = "caf\xC3\xA9";
  // The address is never dereferenced. Only its bits are printed, filled up to sixteen hexadecimal
  // digits.
  const void* P = reinterpret_cast<const void*>(uintptr_t(0xDEADBEEF));
  // %s accepts wide and narrow strings as well as single characters, and a null string pointer
  // prints as nothing. Precision cuts the text and width pads it, so %.2s leaves ab of abcdef and
  // %5s puts three spaces before ab. A doubled percent sign prints one and uses up no argument.
  CheckCases({
      {Format(u"%s", {Abc}, FS), "abc"},
      {Format(u"%s|%s", {Utf8, "narrow"}, FS), "caf\xC3\xA9|narrow"},
      {Format(u"%s%s%s", {u"w", u'c', 'n'}, FS), "wcn"},
      {Format(u"[%s]", {static_cast<const char16_t*>(nullptr)}, FS), "[]"},
      {Format(u"%.2s|%5s|%-5s|", {u"abcdef", u"ab", u"ab"}, FS), "ab|   ab|ab   |"},
      {Format(u"%p", {P}, FS), "00000000DEADBEEF"},
      {Format(u"%p", {nullptr}, FS), "0000000000000000"},
      {Format(u"100%% %s%%", {u"x"}, FS), "100% x%"},
      {Format(u"no specifiers", {}, FS), "no specifiers"},
  });
}

TEST(FormatTest, IndexesAndStarArguments) {
  const TFormatSettings FS = Invariant();
  // Indexes count from zero and move the position from which later specifiers continue: "%1:s %s
  // %0:s %s" takes arguments 1, 2, 0 and 1, giving b c a b. A star takes its number from the
  // arguments in the same running order, width first, then precision, then the value. With {8, 1,
  // 2.25} that is width 8 and one decimal, so 2.3 is followed by five spaces.
  CheckCases({
      {Format(u"%0:s-%1:s-%0:s", {A, B}, FS), "a-b-a"},
      // After an index the following specifiers go on from it.
      {Format(u"%1:s %s %0:s %s", {A, B, C}, FS), "b c a b"},
      {Format(u"Skin Projects (%0:s)|%0:s", {u"*.oxsm"}, FS), "Skin Projects (*.oxsm)|*.oxsm"},
      {Format(u"%0:-3s|", {A}, FS), "a  |"},
      {Format(u"%*d", {5, 42}, FS), "   42"},
      {Format(u"%-*.*f|", {8, 1, 2.25}, FS), "2.3     |"},
      {Format(u"%.*d", {4, 7}, FS), "0007"},
  });
}

TEST(FormatTest, FloatSpecifiers) {
  const TFormatSettings FS = Invariant();
  // Halves round away from zero on the decimal digits, so 2.5 gives 3 and 1.25 gives 1.3, where
  // printf would normally give 2 and 1.2. A negative value that rounds to zero loses its sign. For
  // %e the precision counts significant digits and not decimals: -0.00123 with %.3e is -1.23E-003.
  // Values too large for the fixed form, such as 1e20, fall back to the general form, and NAN and
  // INF ignore the specifier.
  CheckCases({
      {Format(u"%f|%.0f|%.1f", {1.5, 2.5, 0.05}, FS), "1.50|3|0.1"},
      {Format(u"%1.1f", {1.25}, FS), "1.3"},
      {Format(u"%8.2f|%-8.2f|", {-3.14159, 3.14159}, FS), "   -3.14|3.14    |"},
      {Format(u"%.2f", {-0.001}, FS), "0.00"},
      {Format(u"%e", {1000.0}, FS), "1.00000000000000E+003"},
      {Format(u"%.3e", {-0.00123}, FS), "-1.23E-003"},
      {Format(u"%g|%g|%g", {1e20, 0.1, 1.5e-7}, FS), "1E20|0.1|1.5E-7"},
      {Format(u"%.3g", {1234.5}, FS), "1.23E3"},
      {Format(u"%n|%.0n", {1234567.891, -1234.5}, FS), "1,234,567.89|-1,235"},
      {Format(u"%m|%m|%.0m", {1234.5, -1234.5, 2.5}, FS),
       "\xC2\xA4"
       "1,234.50|(\xC2\xA4"
       "1,234.50)|\xC2\xA4"
       "3"},
      {Format(u"%f", {1e20}, FS), "1E20"},
      {Format(u"%f|%e", {std::nan(""), -HUGE_VAL}, FS), "NAN|-INF"},
      {Format(u"%.2f|%n|%e", {1234.5, 1234.5, 1.5}, Comma()), "1234,50|1.234,50|1,50000000000000E+000"},
  });
}

TEST(FormatTest, ErrorsNameTheFormat) {
  const TFormatSettings FS = Invariant();
  // Built as an ordinary record and then relabelled as a Variant that points to nothing. Format
  // has to refuse it with the usual conversion error instead of reading through the null pointer.
  TVarRec Variant(0);
  Variant.Kind = TVarRec::TKind::Variant;
  Variant.VVariant = nullptr;
  // Action is stored and run later, one row at a time, so each exception is tied to its own
  // message. The lambdas refer to FS and Variant by reference, which works because both outlive
  // the table.
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  };
  // There are two messages: one for a specifier that is malformed or does not suit its argument,
  // the other for running out of arguments. Both quote the whole format string, as 'a %s b' shows.
  // Plain arguments are not converted between kinds, so %f refuses the integer 5, %s refuses it
  // too, and %d refuses true.
  const std::vector<TCase> Cases = {
      // An argument of the wrong kind.
      {[&] { Format(u"%d", {1.5}, FS); }, "Format '%d' invalid or incompatible with argument"},
      {[&] { Format(u"%d", {true}, FS); }, "Format '%d' invalid or incompatible with argument"},
      {[&] { Format(u"%x", {u"1"}, FS); }, "Format '%x' invalid or incompatible with argument"},
      {[&] { Format(u"%f", {5}, FS); }, "Format '%f' invalid or incompatible with argument"},
      {[&] { Format(u"a %s b", {5}, FS); }, "Format 'a %s b' invalid or incompatible with argument"},
      {[&] { Format(u"%p", {5}, FS); }, "Format '%p' invalid or incompatible with argument"},
      {[&] {
         // The star takes the 1.5, and a width must be an integer, so the call fails although 2
         // would suit the d.
         Format(u"%*d", {1.5, 2}, FS);
       },
       "Format '%*d' invalid or incompatible with argument"},
      {[&] { Format(u"%s", {Variant}, FS); }, "Format '%s' invalid or incompatible with argument"},
      // Broken syntax and unknown specifiers.
      {[&] { Format(u"%y", {5}, FS); }, "Format '%y' invalid or incompatible with argument"},
      {[&] { Format(u"%c", {u'c'}, FS); }, "Format '%c' invalid or incompatible with argument"},
      {[&] { Format(u"abc%", {}, FS); }, "Format 'abc%' invalid or incompatible with argument"},
      {[&] { Format(u"%5", {1}, FS); }, "Format '%5' invalid or incompatible with argument"},
      {[&] {
         // Argument 1 exists, but no specifier letter follows the colon, so this counts as broken
         // syntax and not as a missing argument.
         Format(u"%1:", {1, 2}, FS);
       },
       "Format '%1:' invalid or incompatible with argument"},
      {[&] { Format(u"%99999999999d", {1}, FS); },
       "Format '%99999999999d' invalid or incompatible with argument"},
      // Missing arguments, also for '*' and indexes.
      {[&] { Format(u"%s %s", {A}, FS); }, "No argument for format '%s %s'"},
      {[&] { Format(u"%d", {}, FS); }, "No argument for format '%d'"},
      {[&] { Format(u"%*d", {5}, FS); }, "No argument for format '%*d'"},
      {[&] {
         // Two arguments have the indexes 0 and 1, so index 2 is the first one out of range.
         Format(u"%2:d", {1, 2}, FS);
       },
       "No argument for format '%2:d'"},
  };
  for (size_t I = 0; I < Cases.size(); ++I)
    EXPECT_EQ(U8(MessageOf<EConvertError>(Cases[I].Action)), Cases[I].Message) << "case " << I;
}

// A Variant is converted to whatever the specifier asks for, unlike a plain argument, which must
// already have a fitting kind. The text 42 therefore prints as 2A under %x and as 42 under %g, and
// the integer -5 is accepted by %s.
TEST(FormatTest, VariantArgumentsTakeTheSpecifiersKind) {
  const TFormatSettings FS = Invariant();
  // Big lies above the signed 64-bit range, so it prints correctly only if the unsigned type
  // survives the trip through the Variant.
  const Variant I(Integer(-5)), Big(UInt64(18446744073709551615ull)), D(1.5), S(UnicodeString(u"42"));
  CheckCases({
      {Format(u"%d|%u|%x|%s", {I, Big, S, I}, FS), "-5|18446744073709551615|2A|-5"},
      {Format(u"%.2f|%s|%g", {D, D, S}, FS), "1.50|1.5|42"},
  });
  // When the conversion itself fails, the Variant's own cast error comes through unchanged. %p has
  // no conversion to try, so it ends in the ordinary format error.
  EXPECT_THROW(Format(u"%d", {Variant(UnicodeString(u"x"))}, FS), EVariantTypeCastError);
  EXPECT_EQ(MessageOf<EConvertError>([&] { Format(u"%p", {I}, FS); }),
            u"Format '%p' invalid or incompatible with argument");
}

TEST(FormatTest, ExceptionMessageUsesFormat) {
  // The constructor that takes arguments formats its text at once, and both the wide message and
  // the narrow what() must show the finished result.
  EConvertError E(u"List index out of bounds (%d)", {7});
  EXPECT_EQ(E.Message(), u"List index out of bounds (7)");
  EXPECT_STREQ(E.what(), "List index out of bounds (7)");
}

// ---------------------------------------------------------------------------------------------
// Floats as text

TEST(FloatToStrTest, GeneralFormWithFifteenDigits) {
  const TFormatSettings FS = Invariant();
  // Keeps at most fifteen significant digits and drops trailing zeros. 123456789012345 has exactly
  // fifteen integer digits and stays in plain form, while 1e15 needs sixteen and switches to an
  // exponent. At the small end 0.0001 stays plain and 0.00001 becomes 1E-5. Negative zero keeps
  // its sign here, which the fixed forms drop.
  CheckCases({
      {FloatToStr(0.0, FS), "0"},
      {FloatToStr(-0.0, FS), "-0"},
      {FloatToStr(1.0, FS), "1"},
      {FloatToStr(-2.5, FS), "-2.5"},
      {FloatToStr(0.1, FS), "0.1"},
      {FloatToStr(1234.5, FS), "1234.5"},
      {FloatToStr(1e20, FS), "1E20"},
      {FloatToStr(1.5e-7, FS), "1.5E-7"},
      {FloatToStr(123456789012345678.0, FS), "1.23456789012346E17"},
      {FloatToStr(123456789012345.0, FS), "123456789012345"},
      {FloatToStr(1e15, FS), "1E15"},
      // Rounding to 15 digits carries into a new digit, and so into the exponent form.
      {FloatToStr(999999999999999.875, FS), "1E15"},
      {FloatToStr(0.0001, FS), "0.0001"},
      {FloatToStr(0.00001, FS), "1E-5"},
      {FloatToStr(1.0 / 3, FS), "0.333333333333333"},
      {FloatToStr(2.0 / 3, FS), "0.666666666666667"},
      // A single widened to double keeps its binary digits.
      {FloatToStr(static_cast<double>(1.1f), FS), "1.10000002384186"},
      {FloatToStr(std::numeric_limits<double>::max(), FS), "1.79769313486232E308"},
      {FloatToStr(std::numeric_limits<double>::denorm_min(), FS), "4.94065645841247E-324"},
      {FloatToStr(std::nan(""), FS), "NAN"},
      {FloatToStr(HUGE_VAL, FS), "INF"},
      {FloatToStr(-HUGE_VAL, FS), "-INF"},
      {FloatToStr(1.5, Comma()), "1,5"},
      {FloatToStr(-1.5e-7, Comma()), "-1,5E-7"},
  });
}

TEST(FloatToStrTest, FloatToStrFFormats) {
  const TFormatSettings FS = Invariant();
  using enum TFloatFormat;
  // The third argument limits the significant digits and the fourth is the number of decimals,
  // except that for ffExponent the fourth is the least number of exponent digits: 12345 with 2 and
  // 4 gives 1.2E+0004. Rounding has to come before layout, because a carry can add a digit. That
  // is why 999.5 becomes 1,000 with a separator, and 9.99 with two digits becomes 1.0E+1 with a
  // raised exponent.
  CheckCases({
      {FloatToStrF(1234.5678, ffFixed, 15, 2, FS), "1234.57"},
      {FloatToStrF(1234.5678, ffNumber, 15, 2, FS), "1,234.57"},
      {FloatToStrF(-1234.5678, ffNumber, 15, 0, FS), "-1,235"},
      {FloatToStrF(999.5, ffNumber, 15, 0, FS), "1,000"},
      {FloatToStrF(0.125, ffFixed, 15, 2, FS), "0.13"},
      // 2.675 is 2.67499999999999982... in binary: 15 digits see 2.675, 18 see the binary value.
      {FloatToStrF(2.675, ffFixed, 15, 2, FS), "2.68"},
      {FloatToStrF(2.675, ffFixed, 18, 2, FS), "2.67"},
      {FloatToStrF(-0.001, ffFixed, 15, 2, FS), "0.00"},
      {FloatToStrF(0.5, ffFixed, 15, 0, FS), "1"},
      {FloatToStrF(1e20, ffFixed, 15, 2, FS), "1E20"},
      {FloatToStrF(1000.0, ffExponent, 15, 3, FS), "1.00000000000000E+003"},
      {FloatToStrF(-0.00123, ffExponent, 3, 0, FS), "-1.23E-3"},
      {FloatToStrF(0.0, ffExponent, 4, 2, FS), "0.000E+00"},
      {FloatToStrF(12345.0, ffExponent, 2, 4, FS), "1.2E+0004"},
      {FloatToStrF(9.99, ffExponent, 2, 1, FS), "1.0E+1"},
      {FloatToStrF(1234.5, ffGeneral, 3, 0, FS), "1.23E3"},
      {FloatToStrF(1.5e-7, ffGeneral, 15, 3, FS), "1.5E-007"},
      {FloatToStrF(std::nan(""), ffCurrency, 15, 2, FS), "NAN"},
      {FloatToStrF(1234.5, ffCurrency, 15, 2, Comma()),
       "\xC2\xA4"
       "1.234,50"},
  });
}

TEST(FloatToStrTest, CurrencyForms) {
  // A changeable copy, because the layout fields are rewritten between the calls below.
  TFormatSettings FS = Invariant();
  FS.CurrencyString = u"$";
  struct TCase {
    Byte Form;
    const char* Positive;
  };
  // Forms 0 and 1 put the symbol before or after the number, and forms 2 and 3 do the same with a
  // space between them.
  for (const TCase& Case : std::vector<TCase>{{0, "$1.50"}, {1, "1.50$"}, {2, "$ 1.50"}, {3, "1.50 $"}}) {
    FS.CurrencyFormat = Case.Form;
    EXPECT_EQ(U8(FloatToStrF(1.5, TFloatFormat::ffCurrency, 15, 2, FS)), Case.Positive) << int(Case.Form);
  }
  struct TNegCase {
    Byte Form;
    const char* Negative;
  };
  // A negative amount has its own layout number, which places minus, symbol and space together, so
  // it cannot be made by putting a minus before the positive form. The forms with parentheses show
  // no minus at all.
  const std::vector<TNegCase> Negative = {
      {0, "($1.50)"}, {1, "-$1.50"},  {2, "$-1.50"},   {3, "$1.50-"},   {4, "(1.50$)"},   {5, "-1.50$"},
      {8, "-1.50 $"}, {9, "-$ 1.50"}, {12, "$ -1.50"}, {13, "1.50- $"}, {14, "($ 1.50)"}, {15, "(1.50 $)"}};
  for (const TNegCase& Case : Negative) {
    FS.NegCurrFormat = Case.Form;
    EXPECT_EQ(U8(FloatToStrF(-1.5, TFloatFormat::ffCurrency, 15, 2, FS)), Case.Negative) << int(Case.Form);
  }
  FS.NegCurrFormat = 1;
  // %m without a precision takes its decimals from the settings, whereas the FloatToStrF calls
  // above pass them in. With none left, -2.5 rounds to 3, and layout 1 puts the minus before the
  // symbol.
  FS.CurrencyDecimals = 0;
  EXPECT_EQ(Format(u"%m", {-2.5}, FS), u"-$3");
}

TEST(FormatFloatTest, Patterns) {
  const TFormatSettings FS = Invariant();
  // A 0 prints a digit in any case and a # only where one is needed, so 0.5 under #.## is .5.
  // Integer digits beyond the placeholders are still printed, and literals between placeholders
  // stay in place, as in 123-456. In exponent patterns the integer placeholders set how many
  // digits stand before the point: 00.0E+0 turns 1234.5 into 12.3E+2. E+ shows the sign of a
  // positive exponent and E- leaves it out.
  CheckCases({
      // Rounding half away from zero on the decimal digits.
      {FormatFloat(u"0.00", 0.125, FS), "0.13"},
      {FormatFloat(u"0.00", 2.675, FS), "2.68"},
      {FormatFloat(u"0", 2.5, FS), "3"},
      {FormatFloat(u"0", -2.5, FS), "-3"},
      {FormatFloat(u"0.00", -6.5, FS), "-6.50"},
      {FormatFloat(u"0.000000", 0.5, FS), "0.500000"},
      // Placeholders.
      {FormatFloat(u"000", 7, FS), "007"},
      {FormatFloat(u"0", 1234, FS), "1234"},
      {FormatFloat(u"#", 0, FS), ""},
      {FormatFloat(u"#.##", 0.5, FS), ".5"},
      {FormatFloat(u"0.###", 1.5, FS), "1.5"},
      {FormatFloat(u"0.0##", 1.23456, FS), "1.235"},
      {FormatFloat(u"0.##", 3, FS), "3"},
      {FormatFloat(u"0.00", 1e-10, FS), "0.00"},
      {FormatFloat(u"0", 0.4, FS), "0"},
      {FormatFloat(u"0", -0.4, FS), "0"},
      {FormatFloat(u"000-000", 123456, FS), "123-456"},
      // Thousands.
      {FormatFloat(u"#,##0", 1234567, FS), "1,234,567"},
      {FormatFloat(u"#,##0.00", -1234.5, FS), "-1,234.50"},
      {FormatFloat(u"#,##0", 999.5, FS), "1,000"},
      {FormatFloat(u"#,##0.00", 1234.5, Comma()), "1.234,50"},
      // Literals.
      {FormatFloat(u"0.0 k", 1.5, FS), "1.5 k"},
      {FormatFloat(u"'x'0", 5, FS), "x5"},
      {FormatFloat(u"\"#.0\"0", 5, FS), "#.05"},
      {FormatFloat(u"$0.00", -5, FS), "-$5.00"},
      // Sections.
      {FormatFloat(u"0.00;(0.00)", -1.5, FS), "(1.50)"},
      {FormatFloat(u"0.00;(0.00);'zero'", 0, FS), "zero"},
      {FormatFloat(u"0.00;(0.00);'zero'", 0.001, FS), "zero"},
      {FormatFloat(u"0.00;;'zero'", -1.5, FS), "-1.50"},
      {FormatFloat(u"0.0;(0.0)", -0.01, FS), "0.0"},
      {FormatFloat(u"'a;b'0", 1, FS), "a;b1"},
      // Exponents.
      {FormatFloat(u"0.###E+00", 1234.5, FS), "1.235E+03"},
      {FormatFloat(u"0.00E-00", 0.00012, FS), "1.20E-04"},
      {FormatFloat(u"0.00E-0", 12345, FS), "1.23E4"},
      {FormatFloat(u"0.00e+000", 0, FS), "0.00e+000"},
      {FormatFloat(u"00.0E+0", 1234.5, FS), "12.3E+2"},
      // Fallbacks to the general form.
      {FormatFloat(u"", 1.5, FS), "1.5"},
      {FormatFloat(u";(0)", -1.5, FS), "-1.5"},
      {FormatFloat(u"0", 1e20, FS), "1E20"},
      {FormatFloat(u"0", 123456789012345678.0, FS), "123456789012346000"},
      {FormatFloat(u"0.00", std::nan(""), FS), "NAN"},
      {FormatFloat(u"0.00", -HUGE_VAL, FS), "-INF"},
  });
}

// ---------------------------------------------------------------------------------------------
// Integers

TEST(IntToStrTest, DecimalAndHex) {
  // The digit count of IntToHex is a minimum and never cuts anything off: -1 with two digits still
  // prints all eight F digits of an Integer. An unsigned value is filled with zeros and not with
  // its top bit, so 80000000 at ten digits gains two zeros in front.
  CheckCases({
      {IntToStr(-42), "-42"},
      {IntToStr(std::numeric_limits<Int64>::min()), "-9223372036854775808"},
      {IntToStr(size_t(7)), "7"},
      {IntToStr(-5LL), "-5"},
      {UIntToStr(std::numeric_limits<Cardinal>::max()), "4294967295"},
      {UIntToStr(std::numeric_limits<UInt64>::max()), "18446744073709551615"},
      {IntToHex(255, 4), "00FF"},
      {IntToHex(-1, 2), "FFFFFFFF"},
      {IntToHex(Int64(-1), 2), "FFFFFFFFFFFFFFFF"},
      {IntToHex(UInt64(0xABCDEF), 0), "ABCDEF"},
      {IntToHex(Cardinal(0x80000000u), 10), "0080000000"},
  });
}

TEST(StrToIntTest, ParsesDecimalAndHex) {
  // An empty Value means that the text must be refused.
  struct TCase {
    const char16_t* Text;
    std::optional<Integer> Value;
  };
  // A sign may stand before a hexadecimal prefix, so -$10 is -16, but a prefix without digits is
  // refused. Decimal text must fit the signed range, which refuses 2147483648, while $FFFFFFFF is
  // taken as a bit pattern and gives -1. The fullwidth digit near the end shows that only ASCII
  // digits count.
  const std::vector<TCase> Cases = {
      {u"42", 42},
      {u"-42", -42},
      {u"+7", 7},
      {u"007", 7},
      {u"  12", 12},  // leading spaces are skipped
      {u"12 ", {}},   // trailing ones are not
      {u"\t5", {}},
      {u"", {}},
      {u"   ", {}},
      {u"-", {}},
      {u"1a", {}},
      {u"1.0", {}},
      {u"$FF", 255},
      {u"0x1f", 31},
      {u"0X1F", 31},
      {u"x10", 16},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},  // hexadecimal covers the unsigned range
      {u"$100000000", {}},
      {u"$", {}},
      {u"0x", {}},
      {u"$G", {}},
      {u"2147483647", 2147483647},
      {u"2147483648", {}},
      {u"-2147483648", std::numeric_limits<Integer>::min()},
      {u"-2147483649", {}},
      {u"99999999999999999999999", {}},
      {u"\uFF11", {}},
  };
  for (const TCase& Case : Cases) {
    Integer V = 0;
    bool Ok = TryStrToInt(Case.Text, V);
    EXPECT_EQ(Ok, Case.Value.has_value()) << U8(Case.Text);
    // Checked against both sides so that a wrong acceptance or refusal is reported once, and an
    // empty Value is never read.
    if (Ok && Case.Value) {
      EXPECT_EQ(V, *Case.Value) << U8(Case.Text);
    }
    // No row parses to -99, so the default cannot be mistaken for a real result.
    EXPECT_EQ(StrToIntDef(Case.Text, -99), Case.Value.value_or(-99)) << U8(Case.Text);
  }
}

TEST(StrToIntTest, SixtyFourBitRanges) {
  // The two results are kept apart because the same text can fit one 64-bit range and not the
  // other.
  struct TCase {
    const char16_t* Text;
    std::optional<Int64> Signed;
    std::optional<UInt64> Unsigned;
  };
  // The rows sit on both sides of each limit. 9223372036854775808 is one too many for the signed
  // type but fits the unsigned one, and -1 is the reverse. Sixteen F digits fit both, as -1 and as
  // the largest unsigned value. $FFFFFFFF stays 4294967295 here, although the 32-bit parser reads
  // it as -1.
  const std::vector<TCase> Cases = {
      {u"9223372036854775807", std::numeric_limits<Int64>::max(), 9223372036854775807ull},
      {u"9223372036854775808", {}, 9223372036854775808ull},
      {u"-9223372036854775808", std::numeric_limits<Int64>::min(), {}},
      {u"18446744073709551615", {}, std::numeric_limits<UInt64>::max()},
      {u"18446744073709551616", {}, {}},
      {u"$FFFFFFFFFFFFFFFF", -1, std::numeric_limits<UInt64>::max()},
      {u"$10000000000000000", {}, {}},
      {u"$FFFFFFFF", 4294967295ll, 4294967295ull},
      {u"-1", -1, {}},
      {u" 0x10", 16, 16},
      {u"", {}, {}},
  };
  for (const TCase& Case : Cases) {
    Int64 S = 0;
    UInt64 U = 0;
    EXPECT_EQ(TryStrToInt64(Case.Text, S), Case.Signed.has_value()) << U8(Case.Text);
    if (Case.Signed) {
      EXPECT_EQ(S, *Case.Signed) << U8(Case.Text);
    }
    EXPECT_EQ(TryStrToUInt64(Case.Text, U), Case.Unsigned.has_value()) << U8(Case.Text);
    if (Case.Unsigned) {
      EXPECT_EQ(U, *Case.Unsigned) << U8(Case.Text);
    }
    // 77 is not the value of any row, so it can only come from the default.
    EXPECT_EQ(StrToInt64Def(Case.Text, 77), Case.Signed.value_or(77)) << U8(Case.Text);
  }
}

TEST(StrToIntTest, FailureRaisesConvertError) {
  EXPECT_EQ(StrToInt(u"-12"), -12);
  EXPECT_EQ(StrToInt64(u"$7FFFFFFFFFFFFFFF"), std::numeric_limits<Int64>::max());
  // Malformed text and a number out of range give the same wording, with the source text quoted as
  // it was passed in.
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt(u"abc"); }), u"'abc' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt(u"2147483648"); }),
            u"'2147483648' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt64(u""); }), u"'' is not a valid integer value");
}

// ---------------------------------------------------------------------------------------------
// Floats from text

TEST(StrToFloatTest, ParsesWithTheSettingsSeparator) {
  const Extended Inf = std::numeric_limits<Extended>::infinity();
  struct TCase {
    const char16_t* Text;
    bool CommaSettings;
    std::optional<Extended> Value;
  };
  // Blanks, tabs and line ends are accepted on both sides, unlike in the integer parser. Thousand
  // separators are not accepted, so 1,000 fails under the invariant settings. A number too large
  // is refused, but one too small quietly becomes zero. The expected values carry the L suffix
  // because, where Extended is wider than Double, 0.01 and 0.01L are different numbers.
  const std::vector<TCase> Cases = {
      {u"1.5", false, 1.5L},
      {u"  -2.5e3  ", false, -2500.0L},
      {u"\t1E-2\r\n", false, 0.01L},
      {u".5", false, 0.5L},
      {u"5.", false, 5.0L},
      {u"+3", false, 3.0L},
      {u"1e+2", false, 100.0L},
      {u"-0", false, -0.0L},
      {u"1,5", false, {}},
      {u"1,000", false, {}},
      {u"", false, {}},
      {u"  ", false, {}},
      {u".", false, {}},
      {u"-", false, {}},
      {u"1e", false, {}},
      {u"1e+", false, {}},
      {u"e5", false, {}},
      {u"1.5x", false, {}},
      {u"1 5", false, {}},
      {u"0x10", false, {}},
      {u"1.2.3", false, {}},
      {u"INF", false, Inf},
      {u"-inf", false, -Inf},
      {u"1e5000", false, {}},  // beyond the range of Extended
      {u"1e-5000", false, 0.0L},
      {u"1,5", true, 1.5L},
      {u"-1,25E1", true, -12.5L},
      {u"1.5", true, {}},
  };
  for (const TCase& Case : Cases) {
    TFormatSettings FS = Case.CommaSettings ? Comma() : Invariant();
    Extended V = 42;
    bool Ok = TextToFloat(Case.Text, V, FS);
    EXPECT_EQ(Ok, Case.Value.has_value()) << U8(Case.Text);
    if (Ok && Case.Value) {
      EXPECT_EQ(V, *Case.Value) << U8(Case.Text);
    }
    EXPECT_EQ(StrToFloatDef(Case.Text, 42, FS), Case.Value.value_or(42)) << U8(Case.Text);
  }
  // Tested outside the table because NaN is not equal to itself, so the comparison used for the
  // rows would fail even on a correct result.
  Extended NaN = 0;
  ASSERT_TRUE(TextToFloat(u"NaN", NaN, Invariant()));
  EXPECT_TRUE(std::isnan(NaN));
}

TEST(StrToFloatTest, DoubleRangeAndErrors) {
  Double D = 0;
  EXPECT_TRUE(TryStrToFloat(u"0.1", D, Invariant()));
  EXPECT_EQ(D, 0.1);
  // The limit is that of the target type: an 80-bit Extended could hold 1e400, a Double cannot.
  EXPECT_FALSE(TryStrToFloat(u"1e400", D, Invariant())) << "beyond the range of Double";
  EXPECT_EQ(StrToFloat(u"2,5", Comma()), 2.5L);
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToFloat(u"abc", Invariant()); }),
            u"'abc' is not a valid floating point value");
  // Under these settings the point is the thousand separator, so it is refused rather than
  // skipped, which would have turned 1.5 into 15.
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToFloat(u"1.5", Comma()); }),
            u"'1.5' is not a valid floating point value");
}

TEST(StrToFloatTest, RoundTripsFloatToStr) {
  const TFormatSettings FS = Comma();
  // These values need no more than fifteen significant digits, which is all that FloatToStr keeps.
  // A value such as 1.0 / 3 would not come back unchanged.
  for (double V : {0.1, -2.5, 1e20, 1.5e-7, 123456.789, 1e-300}) {
    Extended Back = 0;
    ASSERT_TRUE(TextToFloat(FloatToStr(V, FS), Back, FS)) << V;
    // Narrowed before comparing, because a wider Extended parsed from 0.1 lies closer to one tenth
    // than the double does and would not be equal to it.
    EXPECT_EQ(static_cast<double>(Back), V);
  }
}

// ---------------------------------------------------------------------------------------------
// Booleans

TEST(BoolTest, TextAndNumbers) {
  // True is written as -1 unless the second argument asks for words.
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false), u"0");
  EXPECT_EQ(BoolToStr(true, true), u"True");
  EXPECT_EQ(BoolToStr(false, true), u"False");
  struct TCase {
    const char16_t* Text;
    std::optional<bool> Value;
  };
  // Words match without regard to case but must fill the whole text, so a leading blank or an
  // extra letter is refused. Other text is read as a number, and whatever is not zero counts as
  // true: 3 is true and 0.0 is false.
  const std::vector<TCase> Cases = {{u"True", true}, {u"tRUE", true}, {u"false", false}, {u"-1", true},
                                    {u"0", false},   {u"3", true},    {u"0.0", false},   {u"yes", {}},
                                    {u"", {}},       {u" true", {}},  {u"Truex", {}}};
  for (const TCase& Case : Cases) {
    bool V = false;
    EXPECT_EQ(TryStrToBool(Case.Text, V), Case.Value.has_value()) << U8(Case.Text);
    if (Case.Value) {
      EXPECT_EQ(V, *Case.Value) << U8(Case.Text);
    }
  }
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToBool(u"yes"); }), u"'yes' is not a valid boolean value");
}

// ---------------------------------------------------------------------------------------------
// Format settings

TEST(FormatSettingsTest, Invariant) {
  const TFormatSettings FS = TFormatSettings::Invariant();
  EXPECT_EQ(FS.DecimalSeparator, u'.');
  EXPECT_EQ(FS.ThousandSeparator, u',');
  EXPECT_EQ(FS.DateSeparator, u'/');
  EXPECT_EQ(FS.TimeSeparator, u':');
  EXPECT_EQ(FS.ListSeparator, u',');
  EXPECT_EQ(U8(FS.ShortDateFormat), "MM/dd/yyyy");
  EXPECT_EQ(U8(FS.LongDateFormat), "dddd, dd MMMMM yyyy HH:mm:ss");
  EXPECT_EQ(U8(FS.ShortTimeFormat), "HH:mm");
  EXPECT_EQ(U8(FS.LongTimeFormat), "HH:mm:ss");
  // Joined so that one comparison covers both strings.
  EXPECT_EQ(U8(FS.TimeAMString + FS.TimePMString), "AMPM");
  EXPECT_EQ(U8(FS.CurrencyString), "\xC2\xA4");
  // The name arrays start at zero with January and Sunday, so day 6 is Saturday.
  EXPECT_EQ(U8(FS.LongMonthNames[0] + FS.ShortDayNames[6]), "JanuarySat");
}

TEST(FormatSettingsTest, FromICULocales) {
  // These values come from the ICU locale data, so unlike Comma() they also cover patterns, names
  // and currency layout.
  const TFormatSettings De = TFormatSettings::Create(u"de-DE");
  EXPECT_EQ(De.DecimalSeparator, u',');
  EXPECT_EQ(De.ThousandSeparator, u'.');
  EXPECT_EQ(De.ListSeparator, u';');
  EXPECT_EQ(U8(De.CurrencyString), "\xE2\x82\xAC");
  EXPECT_EQ(De.CurrencyFormat, 3);  // "1 €"
  EXPECT_EQ(De.NegCurrFormat, 8);   // "-1 €"
  EXPECT_EQ(De.CurrencyDecimals, 2);
  EXPECT_EQ(U8(De.ShortDateFormat), "dd.MM.yyyy");
  EXPECT_EQ(De.DateSeparator, u'.');
  // Patterns taken from a locale write minutes as nn, whereas the invariant ones above use mm.
  EXPECT_EQ(U8(De.ShortTimeFormat), "HH:nn");
  EXPECT_EQ(U8(De.LongTimeFormat), "HH:nn:ss");
  EXPECT_EQ(De.TimeSeparator, u':');
  EXPECT_EQ(U8(De.LongMonthNames[2]), "M\xC3\xA4rz");
  EXPECT_EQ(U8(De.LongDayNames[0]), "Sonntag");
  // Shows the settings at work together: %n only puts a minus in front, while %m follows negative
  // layout 8, with the euro sign after a space.
  EXPECT_EQ(U8(Format(u"%n|%m", {-1234.5, -1234.5}, De)), "-1.234,50|-1.234,50 \xE2\x82\xAC");
  // Encodings and modifiers in the name are ignored.
  EXPECT_EQ(TFormatSettings::Create(u"de_DE.UTF-8").ShortDateFormat, De.ShortDateFormat);

  const TFormatSettings Us = TFormatSettings::Create(u"en_US");
  EXPECT_EQ(Us.DecimalSeparator, u'.');
  EXPECT_EQ(U8(Us.CurrencyString), "$");
  EXPECT_EQ(Us.CurrencyFormat, 0);
  EXPECT_EQ(Us.NegCurrFormat, 1);
  EXPECT_EQ(U8(Us.ShortDateFormat), "M/d/yyyy");
  // A twelve-hour clock needs the marker at the end, which stands for the AM and PM strings of the
  // settings.
  EXPECT_EQ(U8(Us.ShortTimeFormat), "h:nn ampm");
  EXPECT_EQ(U8(Us.TimeAMString), "AM");
  EXPECT_EQ(U8(Us.LongDayNames[1]), "Monday");

  // The yen has no smaller unit, so the number of decimals has to come from the currency and
  // cannot be a fixed 2.
  EXPECT_EQ(TFormatSettings::Create(u"ja-JP").CurrencyDecimals, 0);
}

TEST(FormatSettingsTest, UnknownLocaleGivesInvariant) {
  // A name that cannot be resolved is not an error and does not pick up the process locale. The
  // checks probe separators, currency, a date pattern and the names, so a half-filled result would
  // show.
  for (const char16_t* Name : {u"xx-YY", u"", u"C", u"not a locale"}) {
    const TFormatSettings FS = TFormatSettings::Create(Name);
    EXPECT_EQ(FS.DecimalSeparator, u'.') << U8(Name);
    EXPECT_EQ(U8(FS.CurrencyString), "\xC2\xA4") << U8(Name);
    EXPECT_EQ(U8(FS.ShortDateFormat), "MM/dd/yyyy") << U8(Name);
    EXPECT_EQ(U8(FS.LongMonthNames[11]), "December") << U8(Name);
  }
}

TEST(FormatSettingsTest, ProcessSettingsFollowTheEnvironment) {
  TPinnedLocale Env;
  // The first value that is set decides. The other two name a different locale, so a wrong order
  // of preference would be noticed. The encoding suffix is cut from the reported name.
  Env.Use("de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8");
  EXPECT_EQ(UserLocaleName(), "de_DE");
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  // Called without settings, so the conversion goes by the process-wide FormatSettings, and the
  // comma proves that they followed the new environment.
  EXPECT_EQ(FloatToStr(1.5), u"1,5");
  EXPECT_EQ(StrToFloat(u"2,5"), 2.5L);

  // A null leaves that place unset, so the choice moves on to the next value.
  Env.Use(nullptr, "fr_FR", "de_DE");
  EXPECT_EQ(UserLocaleName(), "fr_FR");

  // A modifier after the @ is cut off just like an encoding.
  Env.Use(nullptr, nullptr, "de_AT@euro");
  EXPECT_EQ(UserLocaleName(), "de_AT");

  // Both names still win over the later de_DE, but they stand for en_US and not for the invariant
  // settings, which is why the currency sign is a dollar.
  for (const char* Posix : {"C", "POSIX"}) {
    Env.Use(Posix, "de_DE", "de_DE");
    EXPECT_EQ(UserLocaleName(), "en_US") << Posix;
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.') << Posix;
    EXPECT_EQ(U8(FormatSettings.CurrencyString), "$") << Posix;
  }
  Env.Use(nullptr, nullptr, nullptr);
  EXPECT_EQ(UserLocaleName(), "en_US");
}

// ---------------------------------------------------------------------------------------------
// String routines

TEST(StringRoutinesTest, CaseAndComparison) {
  const UnicodeString Mixed = u"Stra\u00DFe \u00E4bc XYZ";
  // The expected text is split into pieces because a hexadecimal escape takes in every hex digit
  // that follows: the E after 9F would otherwise become part of the escape.
  EXPECT_EQ(U8(UpperCase(Mixed)),
            "STRA\xC3\x9F"
            "E \xC3\xA4"
            "BC XYZ");  // ASCII letters only
  EXPECT_EQ(U8(LowerCase(Mixed)),
            "stra\xC3\x9F"
            "e \xC3\xA4"
            "bc xyz");
  // Here the sharp s becomes SS, so the result can be longer than the input and must not be
  // written over it in place.
  EXPECT_EQ(U8(AnsiUpperCase(Mixed)),
            "STRASSE \xC3\x84"
            "BC XYZ");  // full case mapping
  EXPECT_EQ(U8(AnsiLowerCase(u"\u00C4\u0130X")), "\xC3\xA4i\xCC\x87x");

  // Plain code-unit order, in which B (0x42) comes before a (0x61). Only the sign of the result is
  // checked, not its size.
  EXPECT_LT(CompareStr(u"B", u"a"), 0);
  EXPECT_GT(CompareStr(u"ab", u"a"), 0);
  EXPECT_EQ(CompareText(u"HeLLo", u"hello"), 0);
  // Folding goes to upper case, so '_' sorts after letters.
  EXPECT_LT(CompareText(u"a", u"_"), 0);
  EXPECT_LT(CompareText(u"abc", u"ABCD"), 0);
  // Only ASCII letters are folded, so accented letters that differ in case stay different.
  EXPECT_NE(CompareText(u"\u00E4", u"\u00C4"), 0);
  EXPECT_TRUE(SameText(u"Key", u"kEY"));
  EXPECT_FALSE(SameText(u"Key", u"Keys"));
  EXPECT_TRUE(SameStr(u"a", u"a"));
  EXPECT_FALSE(SameStr(u"a", u"A"));
}

TEST(StringRoutinesTest, LocaleComparison) {
  TPinnedLocale Env;
  // Collation order depends on the locale, so it is pinned before the first comparison.
  Env.Use("en_US.UTF-8", nullptr, nullptr);
  struct TCase {
    const char16_t* A;
    const char16_t* B;
    // Unlike with CompareStr, the results are compared as exact values, -1, 0 or 1.
    Integer Exact, NoCase;
  };
  // Digits are compared one by one and not as numbers, so file10 comes before file9.
  const std::vector<TCase> Cases = {
      {u"a", u"B", -1, -1},       // letters before code-unit order
      {u"a", u"A", -1, 0},        // lower case first
      {u"\u00E4", u"b", -1, -1},  // accents sort with their letter
      {u"\u00E4", u"A", 1, 1},    // and are not case
      {u"file10", u"file9", -1, -1}, {u"abc", u"abc", 0, 0}, {u"", u"a", -1, -1},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(AnsiCompareStr(Case.A, Case.B), Case.Exact) << U8(Case.A) << " " << U8(Case.B);
    // Swapping the arguments must turn the sign around, or a sort that relies on the comparison
    // could go wrong.
    EXPECT_EQ(AnsiCompareStr(Case.B, Case.A), -Case.Exact) << U8(Case.A) << " " << U8(Case.B);
    EXPECT_EQ(AnsiCompareText(Case.A, Case.B), Case.NoCase) << U8(Case.A) << " " << U8(Case.B);
  }
  EXPECT_TRUE(AnsiSameText(u"\u00C4rger", u"\u00E4RGER"));

  // Threads compare on their own collators.
  std::vector<std::thread> Threads;
  // The workers only count mismatches, and the single check runs on the main thread after they
  // have finished.
  std::atomic<int> Wrong{0};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 200; ++I)
        if (AnsiCompareText(u"Alpha", u"alpha") != 0 || AnsiCompareStr(u"a", u"b") != -1) ++Wrong;
    });
  // Joining makes the final count complete, and it is also required: destroying a thread that is
  // still joinable ends the process.
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST(StringRoutinesTest, TrimQuoteAndRepeat) {
  // Trimming removes everything up to U+0020, control characters such as U+0001 included. Quoting
  // doubles each quote inside the text, and dequoting reverses that. Dequoting stops at the
  // closing quote and drops the rest, so 'a' rest gives a, while text with no opening quote or no
  // closing one is returned unchanged. A negative repeat count gives an empty string.
  CheckCases({
      {Trim(u" \t\r\nab c\x01 "), "ab c"},
      {TrimLeft(u"  ab  "), "ab  "},
      {TrimRight(u"  ab  "), "  ab"},
      {Trim(u"   "), ""},
      {Trim(u"\u00A0a\u00A0"),
       "\xC2\xA0"
       "a\xC2\xA0"},  // only characters up to U+0020
      {QuotedStr(u"it's"), "'it''s'"},
      {QuotedStr(u""), "''"},
      {AnsiQuotedStr(u"say \"hi\"", u'"'), "\"say \"\"hi\"\"\""},
      {AnsiDequotedStr(u"'it''s'", u'\''), "it's"},
      {AnsiDequotedStr(u"'a' rest", u'\''), "a"},
      {AnsiDequotedStr(u"''", u'\''), ""},
      {AnsiDequotedStr(u"plain", u'\''), "plain"},
      {AnsiDequotedStr(u"'open", u'\''), "'open"},
      {StringOfChar(u'-', 3), "---"},
      {StringOfChar(u'-', -1), ""},
  });
}

TEST(StringRoutinesTest, StringReplace) {
  using enum TReplaceFlag;
  // The search runs from left to right and goes on after each match, so aaa with aa replaced by b
  // gives ba. Without rfReplaceAll only the first match changes. An empty search text leaves the
  // input as it is, since it would otherwise match everywhere. Ignoring case also covers letters
  // outside ASCII.
  CheckCases({
      {StringReplace(u"a-b-c", u"-", u"+", {}), "a+b-c"},
      {StringReplace(u"a-b-c", u"-", u"+", {rfReplaceAll}), "a+b+c"},
      {StringReplace(u"Cat cat CAT", u"cat", u"dog", {rfReplaceAll}), "Cat dog CAT"},
      {StringReplace(u"Cat cat CAT", u"cat", u"dog", {rfReplaceAll, rfIgnoreCase}), "dog dog dog"},
      {StringReplace(u"Cat cat", u"CAT", u"x", {rfIgnoreCase}), "x cat"},
      {StringReplace(u"\u00C4\u00E4x", u"\u00E4", u"-", {rfReplaceAll, rfIgnoreCase}), "--x"},
      {StringReplace(u"aaa", u"aa", u"b", {rfReplaceAll}), "ba"},
      {StringReplace(u"abc", u"", u"x", {rfReplaceAll}), "abc"},
      {StringReplace(u"abc", u"b", u"", {rfReplaceAll}), "ac"},
  });
}

TEST(StringRoutinesTest, PositionsCountFromOne) {
  // Positions start at 1, which leaves 0 free to mean not found. A start position of 0 or one past
  // the end also gives 0 and is not an error.
  EXPECT_EQ(Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(Pos(u"b", u"abcb", 3), 4);
  EXPECT_EQ(Pos(u"x", u"abc"), 0);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"a", u"abc", 0), 0);
  EXPECT_EQ(Pos(u"c", u"abc", 4), 0);

  // An index below 1 acts as 1, and a count that runs past the end is cut to what is left. With
  // the largest Integer as count, index plus count would overflow, so the limit has to be worked
  // out by subtraction or in a wider type.
  CheckCases({
      {Copy(u"abcdef", 2, 3), "bcd"},
      {Copy(u"abcdef", 0, 2), "ab"},
      {Copy(u"abcdef", 5, 100), "ef"},
      {Copy(u"abcdef", 7, 1), ""},
      {Copy(u"abcdef", 2, -1), ""},
      {Copy(u"abcdef", 2, std::numeric_limits<Integer>::max()), "bcdef"},
  });

  // One index serves both edits, because they treat an index out of range differently.
  struct TEdit {
    Integer Index, Count;
    const char* Deleted;
    const char* Inserted;  // "XY" inserted at Index
  };
  // Delete does nothing when the index is outside the text, while Insert moves it to the nearest
  // end: index 0 puts XY in front and index 9 appends it. A count that is too large, such as 10
  // from position 5, removes only the characters that are there.
  for (const TEdit& E : std::vector<TEdit>{{2, 2, "adef", "aXYbcdef"},
                                           {5, 10, "abcd", "abcdXYef"},
                                           {0, 2, "abcdef", "XYabcdef"},
                                           {7, 1, "abcdef", "abcdefXY"},
                                           {9, 1, "abcdef", "abcdefXY"},
                                           {1, 0, "abcdef", "XYabcdef"}}) {
    UnicodeString S = u"abcdef";
    Delete(S, E.Index, E.Count);
    EXPECT_EQ(U8(S), E.Deleted) << E.Index << "," << E.Count;
    // Delete has changed the string in place, so it is restored before Insert is tried.
    S = u"abcdef";
    Insert(u"XY", S, E.Index);
    EXPECT_EQ(U8(S), E.Inserted) << E.Index;
  }

  // The first argument is a set of characters and not a sequence, and the last one found decides:
  // the backslash at position 4 wins over the slash at 2.
  EXPECT_EQ(LastDelimiter(u"\\/", u"a/b\\c.txt"), 4);
  EXPECT_EQ(LastDelimiter(u".", u"abc"), 0);
  EXPECT_TRUE(IsDelimiter(u",;", u"a;b", 2));
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 1));
  // An index outside the text, here 0 and 4 for three characters, gives false instead of reading
  // past the ends.
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 0));
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 4));
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(SysErrorTest, RaisesWithCodesAndTexts) {
  try {
    RaiseLastOSError(ENOENT);
    // Reached only if the call returns, which would otherwise let the test pass without checking
    // anything.
    FAIL() << "no exception";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode, Cardinal(ENOENT));
    // The system's own text is fetched again rather than written out, since its wording varies
    // between systems. Only the frame around it is fixed, with ENOENT being code 2.
    EXPECT_EQ(U8(E.Message()), "System Error.  Code: 2.\n" + U8(SysErrorMessage(ENOENT)));
    EXPECT_FALSE(SysErrorMessage(ENOENT).empty());
  }
  try {
    // Set directly before the call, because the version without an argument takes the code from
    // errno, and other library calls in between could overwrite it.
    errno = EACCES;
    RaiseLastOSError();
    FAIL() << "no exception";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode, Cardinal(EACCES));
  }
  try {
    // A code of zero still raises, with a general text in place of a code and a system message.
    RaiseLastOSError(0);
    FAIL() << "no exception";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.Message(), u"A call to an OS function failed");
  }
  try {
    Abort();
  } catch (const EAbort& E) {
    EXPECT_EQ(E.Message(), u"Operation aborted");
    EXPECT_EQ(E.ClassName(), u"EAbort");
  }
  try {
    // Caught through the base class by reference, so the object keeps its real type and Is can
    // still recognise EOutOfMemory.
    OutOfMemoryError();
  } catch (const EHeapException& E) {
    EXPECT_EQ(E.Message(), u"Out of memory");
    EXPECT_TRUE(E.Is<EOutOfMemory>());
  }
}

}  // namespace
