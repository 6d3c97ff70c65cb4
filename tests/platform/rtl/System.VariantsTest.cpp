/*
 * Checks the variant type from classification through conversion, arithmetic, logic and comparison
 * to arrays, then the four-decimal Currency type behind one of its kinds. Most tests build a table
 * of values with the expected kind, value or relation and walk it in a loop, naming the row in a
 * trace so that a failure can be located. Texts are read and written with the global
 * FormatSettings unless settings are passed, so the fixture resets that global before each variant
 * test. Error cases run in small lambdas that must raise a given exception class with a given
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"

#include "TestSupport.h"

// Readable failures: the type and, where there is one, the text.
static void PrintTo(const Variant& V, std::ostream* OS) {
  *OS << StringToUTF8(VarTypeAsText(V.VType()));
  // Arrays are skipped because VarToStr raises a cast error for them, which would hide the failure
  // being printed; for Null the kind alone says enough. Fresh settings are passed so that the
  // output stays the same after a test has changed FormatSettings.
  if (!VarIsArray(V) && !VarIsNull(V)) *OS << " " << StringToUTF8(VarToStr(V, TFormatSettings()));
}

namespace {

// Pins the user's settings to the plain defaults for every test and puts them back afterwards.
class VariantTest : public testing::Test {
 protected:
  // The copy is taken before the reset; in the other order the defaults would be saved and the
  // settings found at the start would be lost for later tests in the process.
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings = TFormatSettings();
  }
  // GoogleTest calls this after a fatal assertion in the body as well, so a test may change
  // FormatSettings freely without restoring it itself.
  void TearDown() override { FormatSettings = FSaved; }

 private:
  // Holds the settings for one test only, as GoogleTest creates a new fixture object for each.
  TFormatSettings FSaved;
};

// Swaps the roles of the dot and the comma. Both separators are set so that they cannot end up as
// the same character. The result is a separate value: it takes effect only where it is passed and
// leaves FormatSettings alone.
TFormatSettings CommaSettings() {
  TFormatSettings S;
  S.DecimalSeparator = u',';
  S.ThousandSeparator = u'.';
  return S;
}

// The same kind and the same value.
void ExpectSame(const Variant& Actual, TVarType Type, const Variant& Expected, const char* Where) {
  // Tags both checks below with the row's label, since they share the same source lines for every
  // caller.
  SCOPED_TRACE(Where);
  // The kind needs its own check because == works by value across kinds: an Integer 2 equals a
  // Double 2.0, and Empty equals 0. Comparing the names instead of the codes makes a mismatch
  // readable.
  EXPECT_EQ(StringToUTF8(VarTypeAsText(Actual.VType())), StringToUTF8(VarTypeAsText(Type)));
  // Null equals Null here, so null results can be checked this way too. Arrays cannot: comparing
  // them raises EVariantInvalidOpError.
  EXPECT_TRUE(Actual == Expected) << testing::PrintToString(Actual) << " vs "
                                  << testing::PrintToString(Expected);
}

// Builds the exact message of a failed cast, source kind first: Null and Integer give "Could not
// convert variant of type (Null) into type (Integer)". Starting with a UnicodeString makes each +
// a text concatenation; two raw character pointers could not be added.
UnicodeString CastMessage(const char16_t* From, const char16_t* To) {
  return UnicodeString(u"Could not convert variant of type (") + From + u") into type (" + To + u")";
}

}  // namespace

// Each value must report the kind that its C++ type selected, which is why the literals are cast:
// the same 5 becomes a Byte, a Word or a LongWord. The kind then has to agree with its name and
// with the classifying functions.
TEST_F(VariantTest, KeepsTheKindItWasGivenAndClassifiesIt) {
  struct TCase {
    Variant Value;
    TVarType Type;
    const char16_t* Name;
    // Expected answers of the classifying functions. Boolean counts as ordinal and Currency as
    // float, while a date is neither and so is not numeric, although it is built from a double.
    bool Ordinal, Float, Str;
  };
  const TCase Cases[] = {
      {Variant(), varEmpty, u"Empty", false, false, false},
      {Null(), varNull, u"Null", false, false, false},
      {Variant(true), varBoolean, u"Boolean", true, false, false},
      {Variant(ShortInt(-5)), varShortInt, u"ShortInt", true, false, false},
      {Variant(Byte(5)), varByte, u"Byte", true, false, false},
      {Variant(SmallInt(-5)), varSmallint, u"Smallint", true, false, false},
      {Variant(Word(5)), varWord, u"Word", true, false, false},
      {Variant(Integer(-5)), varInteger, u"Integer", true, false, false},
      {Variant(Cardinal(5)), varLongWord, u"LongWord", true, false, false},
      {Variant(Int64(-5)), varInt64, u"Int64", true, false, false},
      {Variant(UInt64(5)), varUInt64, u"UInt64", true, false, false},
      {Variant(1.5f), varSingle, u"Single", false, true, false},
      {Variant(1.5), varDouble, u"Double", false, true, false},
      {Variant(Currency::FromScaled(15000)), varCurrency, u"Currency", false, true, false},
      {VarFromDateTime(1.5), varDate, u"Date", false, false, false},
      {Variant(u"abc"), varUString, u"UnicodeString", false, false, true},
      {VarAsType(Variant(u"abc"), varOleStr), varOleStr, u"OleStr", false, false, true},
      {VarArrayCreate(0, 1), varArray | varVariant, u"Array Variant", false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Name));
    EXPECT_EQ(VarType(C.Value), C.Type);
    EXPECT_EQ(StringToUTF8(VarTypeAsText(VarType(C.Value))), StringToUTF8(C.Name));
    EXPECT_EQ(VarIsOrdinal(C.Value), C.Ordinal);
    EXPECT_EQ(VarIsFloat(C.Value), C.Float);
    // Numeric is expected to be exactly the union of the two groups, so the table needs no
    // separate column for it.
    EXPECT_EQ(VarIsNumeric(C.Value), C.Ordinal || C.Float);
    EXPECT_EQ(VarIsStr(C.Value), C.Str);
    EXPECT_EQ(VarIsArray(C.Value), C.Type == (varArray | varVariant));
    EXPECT_EQ(VarIsEmpty(C.Value), C.Type == varEmpty);
    EXPECT_EQ(VarIsNull(C.Value), C.Type == varNull);
  }
}

// Covers the text form of each group of kinds. Currency stores ten-thousandths, so 15000 prints as
// 1.5 and -1 as -0.0001. A Single prints with its own short digits: 0.1f gives 0.1, not the longer
// digits that its value has as a double. A date without a time of day prints the date alone.
TEST_F(VariantTest, ConvertsToText) {
  const TDateTime When = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
  const struct {
    Variant Value;
    const char16_t* Text;
  } Cases[] = {
      {Variant(), u""},
      {Variant(true), u"True"},
      {Variant(false), u"False"},
      {Variant(Integer(-5)), u"-5"},
      {Variant(Cardinal(4294967295u)), u"4294967295"},
      {Variant(std::numeric_limits<Int64>::min()), u"-9223372036854775808"},
      {Variant(std::numeric_limits<UInt64>::max()), u"18446744073709551615"},
      {Variant(1.5), u"1.5"},
      {Variant(0.1f), u"0.1"},
      {Variant(Currency::FromScaled(15000)), u"1.5"},
      {Variant(Currency::FromScaled(-1)), u"-0.0001"},
      {Variant(Currency::FromScaled(std::numeric_limits<Int64>::min())), u"-922337203685477.5808"},
      {VarFromDateTime(When), u"05/06/2024 07:08:09"},
      {VarFromDateTime(EncodeDate(2024, 5, 6)), u"05/06/2024"},
      {Variant(u"text"), u"text"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Text));
    EXPECT_EQ(StringToUTF8(VarToStr(C.Value)), StringToUTF8(C.Text));
  }
  // VarToStr turns Null into an empty text, whereas AsString on Null raises a cast error, as a
  // later test checks.
  EXPECT_EQ(VarToStr(Null()), u"");
  EXPECT_EQ(VarToStrDef(Null(), u"none"), u"none");
  EXPECT_EQ(VarToStrDef(Variant(7), u"none"), u"7");
  // The default of VarToStrDef stands in for Null only. An Empty value is converted normally and
  // gives an empty text, not "none".
  EXPECT_EQ(VarToStrDef(Variant(), u"none"), u"");
}

// Fractions round to the nearest integer and ties go to the even neighbour: 2.5 gives 2, 3.5 gives
// 4, and the Currency -35000, which is -3.5, gives -4. Number texts follow the same rule, so "1.5"
// gives 2. True becomes -1, not 1.
TEST_F(VariantTest, ConvertsToNumbersAsThePlatformRounds) {
  const struct {
    Variant Value;
    Int64 Expected;
    const char* Where;
  } Cases[] = {
      {Variant(), 0, "empty"},
      {Variant(true), -1, "true"},
      {Variant(false), 0, "false"},
      {Variant(Byte(200)), 200, "byte"},
      {Variant(2.5), 2, "tie to even, down"},
      {Variant(3.5), 4, "tie to even, up"},
      {Variant(-2.5), -2, "negative tie"},
      {Variant(2.6f), 3, "single"},
      {Variant(Currency::FromScaled(25000)), 2, "currency tie"},
      {Variant(Currency::FromScaled(-35000)), -4, "negative currency tie"},
      {Variant(u" 42 "), 42, "blanks around a number"},
      {Variant(u"-17"), -17, "signed text"},
      {Variant(u"$FF"), 255, "hexadecimal text"},
      {Variant(u"0x10"), 16, "C hexadecimal text"},
      {Variant(u"1.5"), 2, "float text"},
      {Variant(u"1E3"), 1000, "exponent"},
      {VarFromDateTime(36526.75), 36527, "date"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    // The expected values all fit an Integer, so one table can serve both widths; values that fit
    // only the wider type are among the overflow cases.
    EXPECT_EQ(C.Value.AsInteger(), C.Expected);
    EXPECT_EQ(C.Value.AsInt64(), C.Expected);
  }

  EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1.0);
  // The stored integer is divided by 10000: 15 becomes 0.0015.
  EXPECT_DOUBLE_EQ(Variant(Currency::FromScaled(15)).AsDouble(), 0.0015);
  EXPECT_DOUBLE_EQ(Variant(u"2.5E-1").AsDouble(), 0.25);
  EXPECT_DOUBLE_EQ(Variant(u"$10").AsDouble(), 16.0);
  EXPECT_EQ(Variant(std::numeric_limits<UInt64>::max()).AsUInt64(), std::numeric_limits<UInt64>::max());
  EXPECT_EQ(Variant(u"4294967295").AsCardinal(), 4294967295u);
  EXPECT_EQ(Variant(1.5).AsCurrency().Scaled(), 15000);
  EXPECT_EQ(Variant(u"0.00005").AsCurrency().Scaled(), 0);  // half a step, to even
  // 0.00015 is one and a half steps of 0.0001, so the tie goes up to the even 2, where the half
  // step above went down to 0.
  EXPECT_EQ(Variant(u"0.00015").AsCurrency().Scaled(), 2);
  EXPECT_EQ(Variant(7).AsCurrency().Scaled(), 70000);
  EXPECT_FLOAT_EQ(Variant(u"0.5").AsSingle(), 0.5f);
}

// A text is accepted as a Boolean word in either letter case with blanks around it, or as a number
// that is compared with zero: "0.0" is false and "0.5" is true. The test must not round first, or
// 0.25 would come out false.
TEST_F(VariantTest, ConvertsToBoolean) {
  const struct {
    Variant Value;
    bool Expected;
  } Cases[] = {
      {Variant(), false},           {Variant(u"True"), true},   {Variant(u"false"), false},
      {Variant(u" TRUE "), true},   {Variant(u"0"), false},     {Variant(u"-1"), true},
      {Variant(u"0.0"), false},     {Variant(u"0.5"), true},    {Variant(0.0), false},
      {Variant(0.25), true},        {Variant(Byte(0)), false},  {Variant(UInt64(1) << 40), true},
      {Variant(Currency()), false}, {VarFromDateTime(1), true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Value));
    EXPECT_EQ(C.Value.AsBoolean(), C.Expected);
    // The cast operator has to agree with AsBoolean, because conditions written directly on a
    // Variant go through it.
    EXPECT_EQ(static_cast<bool>(C.Value), C.Expected);
  }
}

// Separates two kinds of failure. A value with no reading in the target type raises the cast
// error, which names both kinds; a number that is readable but out of range raises the overflow
// error. NaN and 1e300 belong to the second group, as does a text of twenty nines read as Int64.
TEST_F(VariantTest, BadConversionsRaiseTheCastOrOverflowError) {
  const UnicodeString Overflow = u"Arithmetic overflow";
  ExpectRaises<EVariantTypeCastError>([] { (void)Null().AsInteger(); }, CastMessage(u"Null", u"Integer"),
                                      "null");
  ExpectRaises<EVariantTypeCastError>([] { (void)Null().AsString(); }, CastMessage(u"Null", u"UnicodeString"),
                                      "null to text");
  ExpectRaises<EVariantTypeCastError>([] { (void)Null().AsBoolean(); }, CastMessage(u"Null", u"Boolean"),
                                      "null to Boolean");
  ExpectRaises<EVariantTypeCastError>([] { (void)Null().AsDouble(); }, CastMessage(u"Null", u"Double"),
                                      "null to float");
  ExpectRaises<EVariantTypeCastError>([] { (void)Variant(u"abc").AsInteger(); },
                                      CastMessage(u"UnicodeString", u"Integer"), "text to integer");
  ExpectRaises<EVariantTypeCastError>([] { (void)Variant(u"1.5x").AsDouble(); },
                                      CastMessage(u"UnicodeString", u"Double"), "text with a tail");
  // An empty text is not zero, unlike an Empty variant, which converts to 0.
  ExpectRaises<EVariantTypeCastError>([] { (void)Variant(u"").AsInteger(); },
                                      CastMessage(u"UnicodeString", u"Integer"), "empty text");
  ExpectRaises<EVariantTypeCastError>([] { (void)Variant(u"maybe").AsBoolean(); },
                                      CastMessage(u"UnicodeString", u"Boolean"), "text to Boolean");
  ExpectRaises<EVariantTypeCastError>([] { (void)VarAsType(Variant(u"x"), varOleStr).AsInt64(); },
                                      CastMessage(u"OleStr", u"Int64"), "OLE text names its own type");
  ExpectRaises<EVariantTypeCastError>([] { (void)VarToStr(VarArrayCreate(0, 1)); },
                                      CastMessage(u"Array Variant", u"UnicodeString"), "array to text");
  // 3000000000 lies above the Integer limit of 2147483647; the conversion must raise and not keep
  // just the low 32 bits.
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(Int64(3000000000)).AsInteger(); }, Overflow,
                                      "Int64 to Integer");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(-1).AsCardinal(); }, Overflow,
                                      "negative to LongWord");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(std::numeric_limits<UInt64>::max()).AsInt64(); },
                                      Overflow, "UInt64 to Int64");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(-1).AsUInt64(); }, Overflow, "negative to UInt64");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(1e300).AsInt64(); }, Overflow, "huge float");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(std::nan("")).AsInteger(); }, Overflow, "NaN");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(1e39).AsSingle(); }, Overflow, "double to single");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(1e20).AsCurrency(); }, Overflow,
                                      "float to currency");
  ExpectRaises<EVariantOverflowError>([] { (void)Variant(u"99999999999999999999").AsInt64(); }, Overflow,
                                      "text beyond 64 bits");
}

// Runs the same conversions with passed settings and with the global ones. The order matters: the
// failing "1,5" needs the dot settings that SetUp installed, and the global separator is switched
// only after it.
TEST_F(VariantTest, TextsReadWithTheUserSettingsOrTheGivenOnes) {
  const TFormatSettings Comma = CommaSettings();
  EXPECT_DOUBLE_EQ(Variant(u"1,5").AsDouble(Comma), 1.5);
  EXPECT_EQ(Variant(u"2,5").AsInteger(Comma), 2);
  EXPECT_EQ(StringToUTF8(VarToStr(Variant(1.5), Comma)), "1,5");
  EXPECT_EQ(StringToUTF8(VarToStr(Variant(Currency::FromScaled(15000)), Comma)), "1,5");
  ExpectRaises<EVariantTypeCastError>([] { (void)Variant(u"1,5").AsDouble(); },
                                      CastMessage(u"UnicodeString", u"Double"),
                                      "comma under the dot settings");

  // The forms without settings follow the user's settings as they are now.
  FormatSettings.DecimalSeparator = u',';
  EXPECT_DOUBLE_EQ(Variant(u"2,25").AsDouble(), 2.25);
  // Operators have no parameter for settings, so a text operand in arithmetic is read with
  // FormatSettings: "0,5" + 1 gives 1.5 here.
  EXPECT_DOUBLE_EQ((Variant(u"0,5") + Variant(1)).AsDouble(), 1.5);
  EXPECT_EQ(StringToUTF8(VarToStr(Variant(0.5))), "0,5");

  const TDateTime When = EncodeDateTime(2024, 5, 6, 7, 8, 0, 0);
  EXPECT_DOUBLE_EQ(Variant(u"05/06/2024 07:08").AsDateTime(), When);
  // A text holding a plain number is accepted as a date too and taken as a count of days, with the
  // fraction as the time of day: 36526,5 is noon.
  EXPECT_DOUBLE_EQ(Variant(u"36526,5").AsDateTime(), 36526.5);
}

// Conversion by kind code. Both text targets keep their own tag, which is checked apart from the
// value, so a plain Unicode text can serve as the expected value. Any value may become Null or
// Empty, but Null does not become an Integer.
TEST_F(VariantTest, VarAsTypeConvertsAndChecksTheTarget) {
  const struct {
    Variant Value;
    TVarType Target;
    Variant Expected;
    const char* Where;
  } Cases[] = {
      {Variant(u"200"), varByte, Variant(Byte(200)), "text to byte"},
      {Variant(u"-100"), varShortInt, Variant(ShortInt(-100)), "text to shortint"},
      {Variant(3.7), varInteger, Variant(4), "float to integer"},
      {Variant(65535), varWord, Variant(Word(65535)), "integer to word"},
      {Variant(Byte(7)), varInt64, Variant(Int64(7)), "byte to int64"},
      {Variant(42), varOleStr, Variant(u"42"), "integer to OLE text"},
      {Variant(42), varString, Variant(u"42"), "integer to 8-bit text"},
      {Variant(u"True"), varBoolean, Variant(true), "text to Boolean"},
      {Variant(1), varCurrency, Variant(Currency::FromScaled(10000)), "integer to currency"},
      {Variant(1.5), varDate, VarFromDateTime(1.5), "float to date"},
      {Variant(u"2.5"), varSingle, Variant(2.5f), "text to single"},
      {Variant(5), varNull, Null(), "anything to null"},
      {Variant(5), varEmpty, Variant(), "anything to empty"},
  };
  for (const auto& C : Cases)
    ExpectSame(VarAsType(C.Value, C.Target), C.Target, C.Expected, C.Where);

  ExpectRaises<EVariantOverflowError>([] { (void)VarAsType(Variant(u"300"), varByte); },
                                      u"Arithmetic overflow", "byte range");
  ExpectRaises<EVariantOverflowError>([] { (void)VarAsType(Variant(-1), varWord); }, u"Arithmetic overflow",
                                      "word range");
  ExpectRaises<EVariantTypeCastError>([] { (void)VarAsType(Null(), varInteger); },
                                      CastMessage(u"Null", u"Integer"), "null");
  // Two different refusals: Dispatch is a known kind that an Integer cannot be turned into, so the
  // cast error names it, while the unknown code 0x7FF below is rejected as a bad type.
  ExpectRaises<EVariantTypeCastError>([] { (void)VarAsType(Variant(5), varDispatch); },
                                      CastMessage(u"Integer", u"Dispatch"), "a kind that cannot be made");
  ExpectRaises<EVariantBadVarTypeError>([] { (void)VarAsType(Variant(5), 0x7FF); }, u"Invalid variant type",
                                        "unknown type");
  EXPECT_DOUBLE_EQ(VarAsType(Variant(u"1,5"), varDouble, CommaSettings()).AsDouble(), 1.5);
}

// Integer results take the narrowest of Integer, Int64 and UInt64 that the operand kinds and the
// value allow. Bytes 200 + 100 give the Integer 300, 2147483647 + 1 moves to Int64, and the
// largest Int64 plus 1 moves to UInt64. A small result does not narrow an Int64 operand: Int64 5 +
// 1 stays Int64.
TEST_F(VariantTest, ArithmeticWidensAsThePlatformDoes) {
  const Integer MaxInt = std::numeric_limits<Integer>::max();
  const Int64 MaxInt64 = std::numeric_limits<Int64>::max();
  const UInt64 MaxUInt64 = std::numeric_limits<UInt64>::max();
  const struct {
    // Computed while the table is being built, so an operator that raises unexpectedly ends the
    // test before a single row is compared.
    Variant Result;
    TVarType Type;
    // Currency products are scaled back by 10000 with ties to even. Raw 3 * 5000 is 15000, or 1.5
    // steps, and gives 2; raw 5 * 5000 is 25000, or 2.5 steps, and gives 2 as well.
    Variant Expected;
    const char* Where;
  } Cases[] = {
      {Variant(2) + Variant(3), varInteger, Variant(5), "integers"},
      {Variant(Byte(200)) + Variant(Byte(100)), varInteger, Variant(300), "bytes widen to Integer"},
      {Variant(MaxInt) + Variant(1), varInt64, Variant(Int64(MaxInt) + 1), "Integer overflow becomes Int64"},
      {Variant(Cardinal(4000000000u)) * Variant(2), varInt64, Variant(Int64(8000000000)), "LongWord product"},
      {Variant(Int64(5)) + Variant(1), varInt64, Variant(Int64(6)), "Int64 stays Int64"},
      {Variant(MaxInt64) + Variant(1), varUInt64, Variant(UInt64(MaxInt64) + 1), "beyond Int64"},
      {Variant(MaxUInt64 - 1) + Variant(1), varUInt64, Variant(MaxUInt64), "UInt64"},
      {Variant(UInt64(5)) - Variant(7), varInt64, Variant(Int64(-2)), "UInt64 below zero"},
      {Variant(7) - Variant(10), varInteger, Variant(-3), "difference"},
      {Variant(6) * Variant(-7), varInteger, Variant(-42), "product"},
      {Variant(7) / Variant(2), varDouble, Variant(3.5), "division is real"},
      {VarIntDiv(Variant(7), Variant(2)), varInteger, Variant(3), "div"},
      {VarIntDiv(Variant(-7), Variant(2)), varInteger, Variant(-3), "div truncates"},
      {VarMod(Variant(-7), Variant(2)), varInteger, Variant(-1), "mod keeps the sign"},
      {Variant(7) % Variant(3), varInteger, Variant(1), "operator %"},
      {VarIntDiv(Variant(7.5), Variant(2)), varInteger, Variant(4), "div rounds floats first"},
      {VarIntDiv(Variant(std::numeric_limits<Int64>::min()), Variant(-1)), varUInt64,
       Variant(UInt64(MaxInt64) + 1), "div of the smallest Int64"},
      {Variant(1.5) * Variant(2), varDouble, Variant(3.0), "double"},
      {Variant(1.5f) + Variant(1.5f), varDouble, Variant(3.0), "singles give a double"},
      {Variant(u"1") + Variant(2), varInteger, Variant(3), "integer text and number"},
      {Variant(u"1.5") + Variant(1), varDouble, Variant(2.5), "float text and number"},
      {Variant(u"5") - Variant(u"3"), varInteger, Variant(2), "two texts subtract as numbers"},
      {Variant(u"a") + Variant(u"b"), varUString, Variant(u"ab"), "two texts join"},
      {Variant() + Variant(u"b"), varUString, Variant(u"b"), "empty and text join"},
      {Variant() + Variant(5), varInteger, Variant(5), "empty counts as 0"},
      {Variant(true) + Variant(1), varInteger, Variant(0), "True is -1"},
      {Variant(Currency::FromScaled(15000)) + Variant(1), varCurrency, Variant(Currency::FromScaled(25000)),
       "currency and integer"},
      {Variant(Currency::FromScaled(3)) * Variant(Currency::FromScaled(5000)), varCurrency,
       Variant(Currency::FromScaled(2)), "currency product rounds half to even, up"},
      {Variant(Currency::FromScaled(5)) * Variant(Currency::FromScaled(5000)), varCurrency,
       Variant(Currency::FromScaled(2)), "currency product rounds half to even, down"},
      {Variant(Currency::FromScaled(10000)) + Variant(0.5), varDouble, Variant(1.5), "currency and double"},
      {VarFromDateTime(10) + Variant(1), varDate, VarFromDateTime(11), "date plus days"},
      {VarFromDateTime(10) - Variant(0.5), varDate, VarFromDateTime(9.5), "date minus days"},
      {VarFromDateTime(10) - VarFromDateTime(4), varDouble, Variant(6.0), "date minus date"},
      {Variant(1) + Null(), varNull, Null(), "null propagates"},
      {Null() * Variant(u"x"), varNull, Null(), "null before conversion"},
      {-Variant(5), varInteger, Variant(-5), "negation"},
      {-Variant(std::numeric_limits<Integer>::min()), varInt64, Variant(Int64(MaxInt) + 1), "negated MinInt"},
      {-Variant(std::numeric_limits<Int64>::min()), varUInt64, Variant(UInt64(MaxInt64) + 1),
       "negated MinInt64"},
      {-Variant(u"2.5"), varDouble, Variant(-2.5), "negated text"},
      {-Variant(1.5f), varSingle, Variant(-1.5f), "negated single keeps its kind"},
      {-Variant(true), varInteger, Variant(1), "negated True"},
      {-Null(), varNull, Null(), "negated null"},
  };
  for (const auto& C : Cases)
    ExpectSame(C.Result, C.Type, C.Expected, C.Where);

  // The / operator works on doubles, so a zero divisor gives infinity or NaN and raises nothing.
  // VarIntDiv and VarMod raise EDivByZero instead.
  EXPECT_TRUE(std::isinf((Variant(1) / Variant(0)).AsDouble()));
  EXPECT_TRUE(std::isnan((Variant(0) / Variant(0.0)).AsDouble()));

  // The kind of the variable follows each result: 1 + "2" is the Integer 3, and subtracting 0.5
  // makes it the Double 2.5.
  Variant Sum = 1;
  Sum += Variant(u"2");
  Sum -= Variant(0.5);
  ExpectSame(Sum, varDouble, Variant(2.5), "compound assignment");
}

// Collects the operations that have no result in any kind the operands may widen to, and the
// operands that arithmetic does not take.
TEST_F(VariantTest, ArithmeticErrors) {
  const UnicodeString Overflow = u"Arithmetic overflow";
  const UnicodeString InvalidOp = u"Invalid variant operation";
  const Variant Array = VarArrayOf({1, 2});
  ExpectRaises<EDivByZero>([] { (void)VarIntDiv(Variant(1), Variant(0)); }, u"Division by zero",
                           "div by zero");
  // Empty counts as 0, so it is a zero divisor.
  ExpectRaises<EDivByZero>([] { (void)VarMod(Variant(1), Variant()); }, u"Division by zero", "mod by empty");
  ExpectRaises<EVariantOverflowError>(
      [] { (void)(Variant(std::numeric_limits<UInt64>::max()) + Variant(1)); }, Overflow, "past UInt64");
  // Widening to UInt64 helps only above the Int64 range; below it there is no wider integer kind,
  // and the result is an error instead of a switch to Double.
  ExpectRaises<EVariantOverflowError>([] { (void)(Variant(std::numeric_limits<Int64>::min()) - Variant(1)); },
                                      Overflow, "below Int64");
  // The product is 2^128 - 2^65 + 1, which does not fit even a signed 128-bit integer. A range
  // check made on such an intermediate value has to notice that the multiplication itself
  // overflowed.
  ExpectRaises<EVariantOverflowError>(
      [] {
        (void)(Variant(std::numeric_limits<UInt64>::max()) * Variant(std::numeric_limits<UInt64>::max()));
      },
      Overflow, "past 128 bits");
  // Adding 1 means adding 10000 to the stored integer, which is already at its maximum.
  ExpectRaises<EVariantOverflowError>(
      [] { (void)(Variant(Currency::FromScaled(std::numeric_limits<Int64>::max())) + Variant(1)); }, Overflow,
      "currency range");
  ExpectRaises<EVariantOverflowError>([] { (void)-Variant(std::numeric_limits<UInt64>::max()); }, Overflow,
                                      "negated UInt64 below Int64");
  ExpectRaises<EVariantTypeCastError>([] { (void)(Variant(u"abc") + Variant(1)); },
                                      CastMessage(u"UnicodeString", u"Double"), "text that is no number");
  // Two texts are joined by + alone; with * both must be numbers. The error names Double as the
  // target, even though the other text is an integer.
  ExpectRaises<EVariantTypeCastError>([] { (void)(Variant(u"abc") * Variant(u"2")); },
                                      CastMessage(u"UnicodeString", u"Double"), "two texts multiplied");
  ExpectRaises<EVariantInvalidOpError>([&] { (void)(Array + Variant(1)); }, InvalidOp, "array operand");
  ExpectRaises<EVariantInvalidOpError>([&] { (void)-Array; }, InvalidOp, "negated array");
  // Even an array compared with itself raises, so tests of arrays have to compare bounds and
  // elements.
  ExpectRaises<EVariantInvalidOpError>([&] { (void)(Array == Array); }, InvalidOp, "compared arrays");
}

// Operands that are Boolean, Empty or Boolean text beside a Boolean give a Boolean; a number on
// either side makes the operation bitwise. True then counts as -1, with all bits set, so True & 3
// is 3. Negating the Byte 5 widens it to Integer first and gives -6, not 250.
TEST_F(VariantTest, LogicalOperatorsOnBooleansAndBitsOnIntegers) {
  const struct {
    Variant Result;
    TVarType Type;
    Variant Expected;
    const char* Where;
  } Cases[] = {
      {Variant(true) & Variant(false), varBoolean, Variant(false), "and"},
      {Variant(true) | Variant(), varBoolean, Variant(true), "or with empty"},
      {Variant(true) ^ Variant(true), varBoolean, Variant(false), "xor"},
      {Variant(u"True") & Variant(true), varBoolean, Variant(true), "Boolean text"},
      {Variant(6) & Variant(3), varInteger, Variant(2), "bitwise and"},
      {Variant(6) | Variant(Byte(3)), varInteger, Variant(7), "bitwise or"},
      {Variant(6) ^ Variant(3), varInteger, Variant(5), "bitwise xor"},
      {Variant(true) & Variant(3), varInteger, Variant(3), "True is all bits"},
      {Variant(u"12") & Variant(4), varInteger, Variant(4), "number text"},
      {Variant(Int64(1) << 40) | Variant(1), varInt64, Variant((Int64(1) << 40) | 1), "Int64"},
      {~Variant(true), varBoolean, Variant(false), "not True"},
      {~Variant(u"False"), varBoolean, Variant(true), "not of a Boolean text"},
      {~Variant(0), varInteger, Variant(-1), "not 0"},
      {VarNot(Variant(Byte(5))), varInteger, Variant(-6), "not of a byte"},
      {~Variant(UInt64(0)), varUInt64, Variant(std::numeric_limits<UInt64>::max()), "not of a UInt64"},
      {Variant(1) & Null(), varNull, Null(), "null"},
      {~Null(), varNull, Null(), "not null"},
  };
  for (const auto& C : Cases)
    ExpectSame(C.Result, C.Type, C.Expected, C.Where);
}

// VarCompareValue and the operators differ on purpose for Null and Empty, so each row states both.
// Integers are compared exactly: 9007199254740993 is 2^53 + 1 and would round to the 2^53 on the
// other side if it were turned into a double. Number against text compares as numbers, so 10 is
// above "9".
TEST_F(VariantTest, ComparesByValueWithThePlatformsNullRules) {
  const double NaN = std::nan("");
  const struct {
    Variant L, R;
    // The answer of VarCompareValue. For Empty against 0 it is vrNotEqual although == is true, and
    // for Null against 1 it is vrNotEqual although < is true.
    TVariantRelationship Relation;
    // The answers of == and <, from which the loop derives those of the other four operators.
    bool Equal, Less;
    const char* Where;
  } Cases[] = {
      {Variant(1), Variant(2), vrLessThan, false, true, "integers"},
      {Variant(2), Variant(2.0), vrEqual, true, false, "integer and double"},
      {Variant(Byte(255)), Variant(SmallInt(-1)), vrGreaterThan, false, false, "widths do not matter"},
      {Variant(std::numeric_limits<UInt64>::max()), Variant(Int64(-1)), vrGreaterThan, false, false,
       "UInt64"},
      {Variant(Int64(9007199254740993)), Variant(9007199254740992.0), vrGreaterThan, false, false,
       "Int64 beyond double precision"},
      {Variant(u"abc"), Variant(u"abd"), vrLessThan, false, true, "texts"},
      {Variant(u"B"), Variant(u"a"), vrLessThan, false, true, "texts by code units"},
      {Variant(10), Variant(u"9"), vrGreaterThan, false, false, "number and number text"},
      {Variant(Currency::FromScaled(15000)), Variant(1.5), vrEqual, true, false, "currency and double"},
      {Variant(Currency::FromScaled(20001)), Variant(2), vrGreaterThan, false, false, "currency and integer"},
      {Variant(false), Variant(true), vrLessThan, false, true, "False < True"},
      {Variant(true), Variant(u"true"), vrEqual, true, false, "Boolean and Boolean text"},
      {VarFromDateTime(2), Variant(1), vrGreaterThan, false, false, "date"},
      {Variant(), Variant(), vrEqual, true, false, "empty and empty"},
      {Variant(), Variant(0), vrNotEqual, true, false, "empty reads as 0 for the operators"},
      {Variant(), Variant(u""), vrNotEqual, true, false, "empty reads as an empty text"},
      {Null(), Null(), vrEqual, true, false, "null and null"},
      {Null(), Variant(1), vrNotEqual, false, true, "null is below every value"},
      {Variant(1), Null(), vrNotEqual, false, false, "value against null"},
      {Variant(NaN), Variant(1), vrNotEqual, false, false, "NaN has no order"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    EXPECT_EQ(VarCompareValue(C.L, C.R), C.Relation);
    EXPECT_EQ(C.L == C.R, C.Equal);
    EXPECT_EQ(C.L != C.R, !C.Equal);
    EXPECT_EQ(C.L < C.R, C.Less);
    // Built from the two flags and not from the negation of >, because for NaN both flags are
    // false and <= has to be false too.
    EXPECT_EQ(C.L <= C.R, C.Less || C.Equal);
    // Swapping the operands must give the same answer, which also covers Null and Empty on the
    // right-hand side.
    EXPECT_EQ(C.R > C.L, C.Less);
    EXPECT_EQ(C.R >= C.L, C.Less || C.Equal);
  }
  ExpectRaises<EVariantTypeCastError>([] { (void)VarCompareValue(Variant(u"abc"), Variant(1)); },
                                      CastMessage(u"UnicodeString", u"Double"), "text against number");
}

// Follows one array through creation, writing, copying and resizing, then checks the errors. The
// low bound is 2, so an index taken by mistake as counted from zero would show.
TEST_F(VariantTest, ArraysHaveBoundsAndCopyTheirElements) {
  Variant V = VarArrayCreate(2, 4);
  EXPECT_EQ(VarType(V), varArray | varVariant);
  EXPECT_EQ(VarArrayDimCount(V), 1);
  EXPECT_EQ(VarArrayLowBound(V, 1), 2);
  EXPECT_EQ(VarArrayHighBound(V, 1), 4);
  for (Integer I = 2; I <= 4; ++I)
    EXPECT_TRUE(VarIsEmpty(V[I]));
  V[3] = u"x";
  // The value comes before the index in this call. The next checks show that the element keeps its
  // own kind, Byte, and is not widened.
  VarArrayPut(V, Variant(Byte(9)), 4);
  EXPECT_EQ(VarArrayGet(V, 3), Variant(u"x"));
  EXPECT_EQ(VarType(V[4]), varByte);

  Variant Copy = V;
  Copy[2] = 1;
  EXPECT_TRUE(VarIsEmpty(V[2])) << "a copy has elements of its own";

  // Growing keeps the existing elements and fills the new places with Empty.
  VarArrayRedim(V, 6);
  EXPECT_EQ(VarArrayHighBound(V, 1), 6);
  EXPECT_EQ(V[3], Variant(u"x"));
  EXPECT_TRUE(VarIsEmpty(V[6]));
  VarArrayRedim(V, 1);  // empty, the low bound stays
  EXPECT_EQ(VarArrayLowBound(V, 1), 2);
  EXPECT_EQ(VarArrayHighBound(V, 1), 1);

  const UnicodeString Bounds = u"Variant or safe array index out of bounds";
  // The bounds errors need an array that still has elements, as V has none after the last resize.
  Variant W = VarArrayCreate(2, 4);
  ExpectRaises<EVariantBadIndexError>([&] { (void)W[5]; }, Bounds, "above");
  ExpectRaises<EVariantBadIndexError>([&] { (void)W[1]; }, Bounds, "below");
  ExpectRaises<EVariantBadIndexError>([&] { (void)VarArrayLowBound(W, 2); }, Bounds, "second dimension");
  // Index 2 is still the low bound of V, but with a high bound of 1 no index is valid.
  ExpectRaises<EVariantBadIndexError>([&] { (void)V[2]; }, Bounds, "empty array");
  // The smallest high bound allowed is the low bound minus 1, which means no elements. Here that
  // is 1, so 0 is refused; the same limit applies on creation, where -2 lies below 0 - 1, but with
  // a different error class.
  ExpectRaises<EVariantInvalidArgError>([&] { VarArrayRedim(W, 0); }, u"Invalid argument", "redim below");
  ExpectRaises<EVariantArrayCreateError>([] { (void)VarArrayCreate(0, -2); },
                                         u"Error creating variant or safe array", "high below low - 1");
  ExpectRaises<EVariantBadVarTypeError>([] { (void)VarArrayCreate(0, 1, varInteger); },
                                        u"Invalid variant type", "typed elements");

  const UnicodeString NotArray = u"Variant is not an array";
  const Variant Plain = 5;
  // Asking a plain value for its number of dimensions is allowed and gives 0, while asking for an
  // element or a bound raises.
  EXPECT_EQ(VarArrayDimCount(Plain), 0);
  ExpectRaises<EVariantNotAnArrayError>([&] { (void)Plain[0]; }, NotArray, "element of a plain value");
  ExpectRaises<EVariantNotAnArrayError>([&] { (void)VarArrayHighBound(Plain, 1); }, NotArray, "bounds");
}

// Assigning an element to the array that holds it is the hard case for ownership: if the target
// released its old elements before taking the new value, the source would be destroyed while still
// needed. Both the copying and the moving form are checked.
TEST_F(VariantTest, NestedArraysSurviveAssignmentFromTheirOwnElements) {
  Variant V = VarArrayOf({1, VarArrayOf({u"a", 2.5})});
  EXPECT_EQ(VarArrayLowBound(V, 1), 0);
  EXPECT_EQ(VarArrayHighBound(V, 1), 1);
  EXPECT_EQ(V[1][0], Variant(u"a"));

  V = V[1];  // the source lives inside the target
  // Fatal on purpose: the lines below index V, which would raise if it were no longer an array.
  ASSERT_TRUE(VarIsArray(V));
  EXPECT_EQ(V[0], Variant(u"a"));
  EXPECT_EQ(V[1], Variant(2.5));

  // Here the source is moved from inside the target, and the target changes from an array to a
  // plain text in the same step.
  V = std::move(V[0]);
  EXPECT_EQ(V, Variant(u"a"));

  Variant Moved = VarArrayOf({7});
  Variant Target = std::move(Moved);
  EXPECT_TRUE(VarIsEmpty(Moved));
  EXPECT_EQ(Target[0], Variant(7));

  Variant Empty = VarArrayOf({});
  // An array without elements has bounds 0 and -1, so a loop from low to high does not run.
  EXPECT_EQ(VarArrayHighBound(Empty, 1), -1);
}

// Tests Currency directly, without the variant layer, so range errors are EOverflow and not the
// variant classes. It needs no fixture, since the text conversions here are given their settings.
TEST(CurrencyTest, ScaledArithmeticRoundsAndChecksItsRange) {
  EXPECT_EQ(Currency::FromDouble(1.5).Scaled(), 15000);
  EXPECT_EQ(Currency::FromDouble(-0.25).Scaled(), -2500);
  EXPECT_EQ(Currency::FromInt64(-3).Scaled(), -30000);
  EXPECT_DOUBLE_EQ(Currency::FromScaled(12345).ToDouble(), 1.2345);
  // Quotients are rounded to the nearest ten-thousandth and not cut off: 1/3 gives 3333, 2/3 gives
  // 6667, and -2/3 gives -6667, symmetric about zero.
  EXPECT_EQ((Currency::FromInt64(1) / Currency::FromInt64(3)).Scaled(), 3333);
  EXPECT_EQ((Currency::FromInt64(2) / Currency::FromInt64(3)).Scaled(), 6667);
  EXPECT_EQ((Currency::FromInt64(-2) / Currency::FromInt64(3)).Scaled(), -6667);
  EXPECT_EQ((Currency::FromScaled(3) * Currency::FromDouble(0.5)).Scaled(), 2);
  EXPECT_EQ((Currency::FromScaled(15000) - Currency::FromScaled(20000)).Scaled(), -5000);
  EXPECT_LT(Currency::FromScaled(1), Currency::FromScaled(2));

  Currency C;
  // 1e16 would need the stored integer 1e20, beyond the Int64 limit of about 9.22e18. The Try form
  // reports this, and NaN, by returning false, where FromDouble throws.
  EXPECT_FALSE(Currency::TryFromDouble(1e16, C));
  EXPECT_FALSE(Currency::TryFromDouble(std::nan(""), C));
  EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::infinity()), EOverflow);
  EXPECT_THROW(Currency::FromInt64(std::numeric_limits<Int64>::max()), EOverflow);
  EXPECT_THROW(Currency::FromScaled(std::numeric_limits<Int64>::max()) + Currency::FromScaled(1), EOverflow);
  // The smallest Int64 has no positive counterpart, so negating it must be caught.
  EXPECT_THROW(-Currency::FromScaled(std::numeric_limits<Int64>::min()), EOverflow);
  // A default Currency is zero. Unlike the / of plain variants, which yields infinity, Currency
  // division has no such value to return and throws.
  EXPECT_THROW(Currency::FromInt64(1) / Currency(), EZeroDivide);

  TFormatSettings Comma;
  Comma.DecimalSeparator = u',';
  EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), Comma), u"1,5");
  // Trailing zeros are dropped, and with them the separator when no fraction remains: 20000 prints
  // as 2, and -1230 as -0,123.
  EXPECT_EQ(CurrToStr(Currency::FromScaled(20000), Comma), u"2");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-1230), Comma), u"-0,123");
}
