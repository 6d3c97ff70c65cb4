/*
 * Converts, combines and compares values whose type is known only at run time, and does the
 * fixed-point arithmetic of Currency. Conversions and operators first turn an operand into a TNum
 * (integer, float, currency or date) or, for bit operations, a TLogical; BinaryOp and Compare then
 * choose the arithmetic from the two kinds, and MakeInt or MakeCurrency packs an integer or
 * currency result. Integer work runs in 128 bits, so range is checked once, at the end. Texts and
 * arrays own storage that the payload methods copy, move and release. Routines without a settings
 * argument use the global FormatSettings.
 */
#include "platform/rtl/System.Variants.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/rtl/System.DateUtils.h"

// A one-dimensional array. Low is the index of Items[0]; the upper bound is not stored but derived
// as Low + Items.size() - 1, so resizing Items is enough to move it.
struct Variant::TArrayData {
  Integer Low = 0;
  std::vector<Variant> Items;
};

// The representation, for the routines of this file only.
struct TVariantAccess {
  // These readers do not check the kind, so the caller must have looked at VType first. Int serves
  // the integer kinds up to varInt64 and also the scaled value of a currency; F64 serves doubles
  // and dates.
  static Int64 Int(const Variant& V) noexcept { return V.FData.Int; }
  static UInt64 UInt(const Variant& V) noexcept { return V.FData.UInt; }
  static double F64(const Variant& V) noexcept { return V.FData.F64; }
  static float F32(const Variant& V) noexcept { return V.FData.F32; }
  static bool Bool(const Variant& V) noexcept { return V.FData.Bool; }
  // Empty and every other kind without text read as "".
  static const UnicodeString& Str(const Variant& V) noexcept {
    // Static because the function returns a reference, which must outlive the call.
    static const UnicodeString None;
    return IsStringType(V.FType) ? V.FString : None;
  }
  static Variant::TArrayData* Array(const Variant& V) noexcept {
    return (V.FType & varArray) != 0 ? V.FData.Array : nullptr;
  }
  static bool IsStringType(TVarType T) noexcept {
    return T == varUString || T == varOleStr || T == varString;
  }

  static Variant Null() noexcept {
    Variant R;
    R.FType = varNull;
    return R;
  }
  static Variant Date(double Value) noexcept {
    Variant R;
    R.FType = varDate;
    R.FData.F64 = Value;
    return R;
  }
  // The three text kinds share FString and differ only in their tag, so the value is built as a
  // text and then retagged.
  static Variant String(TVarType Type, UnicodeString Value) {
    Variant R(std::move(Value));
    R.FType = Type;
    return R;
  }
  static Variant NewArray(Integer Low, size_t Count) {
    Variant R;
    // The array is allocated before FType is changed. If the allocation throws, R is still Empty
    // and its destructor has no array to delete.
    R.FData.Array = new Variant::TArrayData{Low, std::vector<Variant>(Count)};
    R.FType = varArray | varVariant;
    return R;
  }
};

namespace {

using A = TVariantAccess;
using Int128 = __int128;

// Kept as a signed 128-bit value so that comparing it with a negative number works; against a
// UInt64, -1 would turn into the largest value.
constexpr Int128 MaxUInt64 = static_cast<Int128>(std::numeric_limits<UInt64>::max());

[[noreturn]] void CastError(TVarType From, TVarType To) {
  throw EVariantTypeCastError(SysConst::SVarTypeCouldNotConvert, {VarTypeAsText(From), VarTypeAsText(To)});
}

[[noreturn]] void OverflowError() {
  throw EVariantOverflowError(SysConst::SVarOverflow);
}

[[noreturn]] void InvalidOp() {
  throw EVariantInvalidOpError(SysConst::SVarInvalidOp);
}

[[noreturn]] void NotAnArray() {
  throw EVariantNotAnArrayError(SysConst::SVarNotArray);
}

[[noreturn]] void BadIndex() {
  throw EVariantBadIndexError(SysConst::SVarArrayBounds);
}

// Narrows a 128-bit result to T or raises the Variant overflow error. 300 does not fit uint8_t and
// -1 does not fit UInt64, so both raise instead of wrapping.
template <class T>
T InRange(Int128 V) {
  if (V < static_cast<Int128>(std::numeric_limits<T>::min()) ||
      V > static_cast<Int128>(std::numeric_limits<T>::max()))
    OverflowError();
  return static_cast<T>(V);
}

bool IsStringType(TVarType T) noexcept {
  return A::IsStringType(T);
}

// ---------------------------------------------------------------------------------------------
// Texts to numbers

std::u16string_view TrimBlanks(std::u16string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ')
    ++B;
  while (E > B && S[E - 1] <= u' ')
    --E;
  return S.substr(B, E - B);
}

// Folds only a to z, on both sides, so the result does not depend on a locale; other characters
// must match exactly.
bool SameAscii(std::u16string_view S, std::u16string_view Word) {
  if (S.size() != Word.size()) return false;
  for (size_t I = 0; I < S.size(); ++I) {
    Char C = S[I];
    if (C >= u'a' && C <= u'z') C = static_cast<Char>(C - 32);
    Char W = Word[I];
    if (W >= u'a' && W <= u'z') W = static_cast<Char>(W - 32);
    if (C != W) return false;
  }
  return true;
}

// "True" or "False" in any ASCII case.
bool ParseBooleanText(std::u16string_view S, bool& Value) {
  S = TrimBlanks(S);
  if (SameAscii(S, u"True")) {
    Value = true;
    return true;
  }
  if (SameAscii(S, u"False")) {
    Value = false;
    return true;
  }
  return false;
}

// Decimal, or hexadecimal after "$", "0x" or "x", with an optional sign; within the range of
// Int64 and UInt64.
bool ParseInteger(std::u16string_view S, Int128& Value) {
  size_t P = 0;
  bool Negative = false;
  if (P < S.size() && (S[P] == u'+' || S[P] == u'-')) Negative = S[P++] == u'-';
  int Base = 10;
  if (P < S.size() && S[P] == u'$') {
    Base = 16, ++P;
  } else if (P + 1 < S.size() && S[P] == u'0' && (S[P + 1] == u'x' || S[P + 1] == u'X')) {
    Base = 16, P += 2;
  } else if (P < S.size() && (S[P] == u'x' || S[P] == u'X')) {
    Base = 16, ++P;
  }
  // Refuses an empty text, a lone sign and a prefix without digits, such as "$" or "0x".
  if (P >= S.size()) return false;
  Int128 R = 0;
  for (; P < S.size(); ++P) {
    const Char C = S[P];
    int D;
    if (C >= u'0' && C <= u'9')
      D = C - u'0';
    else if (Base == 16 && C >= u'a' && C <= u'f')
      D = C - u'a' + 10;
    else if (Base == 16 && C >= u'A' && C <= u'F')
      D = C - u'A' + 10;
    else
      return false;
    R = R * Base + D;
    // Tested after each digit: R was at most MaxUInt64 before the step, so multiplying by 16 at
    // most cannot overflow 128 bits, however long the text is.
    if (R > MaxUInt64) return false;
  }
  Value = Negative ? -R : R;
  return true;
}

// [sign] digits [separator digits] [E [sign] digits], with the settings' decimal separator.
bool ParseFloat(std::u16string_view S, Char DecimalSeparator, double& Value) {
  std::string Ascii;
  Ascii.reserve(S.size());
  size_t P = 0;
  if (P < S.size() && (S[P] == u'+' || S[P] == u'-')) {
    if (S[P] == u'-') Ascii += '-';
    ++P;
  }
  size_t Mantissa = 0;
  while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') {
    Ascii += static_cast<char>(S[P++]);
    ++Mantissa;
  }
  if (P < S.size() && S[P] == DecimalSeparator) {
    Ascii += '.';
    ++P;
    while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') {
      Ascii += static_cast<char>(S[P++]);
      ++Mantissa;
    }
  }
  // One digit on either side of the separator is enough: ",5" and "5," pass this test with a comma
  // as separator, but a lone separator does not.
  if (Mantissa == 0) return false;
  if (P < S.size() && (S[P] == u'e' || S[P] == u'E')) {
    Ascii += 'e';
    ++P;
    if (P < S.size() && (S[P] == u'+' || S[P] == u'-')) Ascii += static_cast<char>(S[P++]);
    size_t Exponent = 0;
    while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') {
      Ascii += static_cast<char>(S[P++]);
      ++Exponent;
    }
    if (Exponent == 0) return false;
  }
  if (P != S.size()) return false;
  double R = 0;
  const auto Res = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), R);
  // A number too large for a double, such as 1E400, sets an error code here and so counts as
  // unreadable, not as infinity.
  if (Res.ec != std::errc() || Res.ptr != Ascii.data() + Ascii.size()) return false;
  Value = R;
  return true;
}

// A decimal text without exponent as a currency, exactly: digits past the fourth decimal
// round half to even.
bool ParseCurrency(std::u16string_view S, Char DecimalSeparator, Int64& Scaled) {
  size_t P = 0;
  bool Negative = false;
  if (P < S.size() && (S[P] == u'+' || S[P] == u'-')) Negative = S[P++] == u'-';
  Int128 R = 0;
  int Digits = 0, Decimals = 0;
  bool Separator = false, Rest = false;
  int Next = -1;  // the fifth decimal
  for (; P < S.size(); ++P) {
    const Char C = S[P];
    if (C == DecimalSeparator && !Separator) {
      Separator = true;
      continue;
    }
    if (C < u'0' || C > u'9') return false;
    ++Digits;
    if (!Separator || Decimals < 4) {
      R = R * 10 + (C - u'0');
      // Keeps R far from the 128-bit limit. Such a text is left to the caller's other route, where
      // NumToScaled finds it out of range.
      if (R > MaxUInt64 * Currency::Scale) return false;
      if (Separator) ++Decimals;
    } else if (Next < 0) {
      Next = C - u'0';
    } else if (C != u'0') {
      Rest = true;
    }
  }
  if (Digits == 0) return false;
  // Fills up to four decimals: "1.5" has R = 15 after one decimal and becomes 15000.
  for (; Decimals < 4; ++Decimals)
    R *= 10;
  // Rounds the magnitude before the sign is applied, so negative texts round as the mirror image
  // of positive ones.
  if (Next > 5 || (Next == 5 && (Rest || (R & 1) != 0))) ++R;
  if (Negative) R = -R;
  // A well-formed text that is too large raises here; returning false would mean that it could not
  // be read.
  if (R < std::numeric_limits<Int64>::min() || R > std::numeric_limits<Int64>::max()) OverflowError();
  Scaled = static_cast<Int64>(R);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values as numbers for conversions, arithmetic and comparison

struct TNum {
  enum TKind : uint8_t { Int, Float, Curr, Date } Kind = Int;
  bool Wide = false;      // from an Int64 or UInt64
  bool Unsigned = false;  // from a UInt64
  Int128 I = 0;
  double F = 0;
  Int64 C = 0;  // currency, scaled
};

TNum IntNum(Int128 V, bool Wide = false, bool Unsigned = false) {
  TNum N;
  N.I = V;
  N.Wide = Wide;
  N.Unsigned = Unsigned;
  return N;
}

TNum FloatNum(double V, TNum::TKind Kind = TNum::Float) {
  TNum N;
  N.Kind = Kind;
  N.F = V;
  return N;
}

// Integers are tried first, so that their digits stay exact and hexadecimal texts are accepted; a
// double would lose digits above 2^53. A whole number above the UInt64 range fails there and is
// read as a float. An integer from a text is not marked Wide, so "5" * 2 gives an Integer.
TNum StringNum(const Variant& V, const TFormatSettings& Settings, TVarType Target) {
  const std::u16string_view S = TrimBlanks(A::Str(V));
  Int128 I;
  if (ParseInteger(S, I)) return IntNum(I);
  double F;
  if (ParseFloat(S, Settings.DecimalSeparator, F)) return FloatNum(F);
  CastError(V.VType(), Target);
}

// Null and arrays raise a cast error to Target; callers that give Null a meaning of its own
// handle it first.
TNum ToNum(const Variant& V, const TFormatSettings& Settings, TVarType Target) {
  switch (V.VType()) {
    case varEmpty:
      // Empty counts as zero in arithmetic and in numeric conversions.
      return IntNum(0);
    case varBoolean:
      // True is -1, all bits set, so True + 1 is 0 and True converted to an unsigned kind is out
      // of range.
      return IntNum(A::Bool(V) ? -1 : 0);
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
      // These kinds are not Wide, not even varLongWord: their results come back as Integer when
      // they fit and as Int64 when they do not.
      return IntNum(A::Int(V));
    case varInt64:
      return IntNum(A::Int(V), true);
    case varUInt64:
      return IntNum(A::UInt(V), true, true);
    case varSingle:
      return FloatNum(A::F32(V));
    case varDouble:
      return FloatNum(A::F64(V));
    case varDate:
      return FloatNum(A::F64(V), TNum::Date);
    case varCurrency: {
      TNum N;
      N.Kind = TNum::Curr;
      N.C = A::Int(V);
      return N;
    }
    case varUString:
    case varOleStr:
    case varString:
      return StringNum(V, Settings, Target);
    default:
      CastError(V.VType(), Target);
  }
}

// Floats become integers by rounding, ties to even.
Int128 RoundFloat(double F) {
  // 1.9E19 lies just above 2^64, so what passes can be cast to 128 bits and whatever exceeds the
  // target type is left to InRange. NaN and the infinities have no integer and raise here.
  if (!std::isfinite(F) || std::fabs(F) >= 1.9e19) OverflowError();
  return static_cast<Int128>(std::nearbyint(F));
}

// Divides and rounds to nearest, halves to even; Divisor must be positive. With 10000, 25000 gives
// 2 and 35000 gives 4. Division truncates towards zero, so the correction moves away from zero,
// and -35000 gives -4.
Int128 RoundScaled(Int128 Value, Int64 Divisor) {
  Int128 Q = Value / Divisor;
  const Int128 R = Value % Divisor;
  const Int128 Twice = (R < 0 ? -R : R) * 2;
  if (Twice > Divisor || (Twice == Divisor && (Q & 1) != 0)) Q += Value < 0 ? -1 : 1;
  return Q;
}

Int128 NumToInt(const TNum& N) {
  switch (N.Kind) {
    case TNum::Int:
      return N.I;
    case TNum::Curr:
      return RoundScaled(N.C, Currency::Scale);
    default:
      return RoundFloat(N.F);
  }
}

double NumToDouble(const TNum& N) {
  switch (N.Kind) {
    case TNum::Int:
      return static_cast<double>(N.I);
    case TNum::Curr:
      return static_cast<double>(N.C) / Currency::Scale;
    default:
      return N.F;
  }
}

// For Compare. Where long double has a 64-bit mantissa it holds each Int64 and UInt64 exactly, so
// an integer above 2^53 is not rounded before it meets a float.
long double NumToLongDouble(const TNum& N) {
  switch (N.Kind) {
    case TNum::Int:
      return static_cast<long double>(N.I);
    case TNum::Curr:
      return static_cast<long double>(N.C) / Currency::Scale;
    default:
      return N.F;
  }
}

// Scales and rounds to the nearest ten-thousandth, under the default rounding mode with halves to
// even. Returns false for NaN, infinities and values out of range, and then leaves Scaled alone,
// so each caller can raise its own error.
bool ScaledFromDouble(double Value, Int64& Scaled) {
  if (!std::isfinite(Value)) return false;
  const long double R = std::nearbyint(static_cast<long double>(Value) * Currency::Scale);
  // The upper limit is exclusive: -2^63 is an Int64, 2^63 is not.
  if (R < -9223372036854775808.0L || R >= 9223372036854775808.0L) return false;
  Scaled = static_cast<Int64>(R);
  return true;
}

// The scaled currency of a number; false when out of range.
bool NumToScaled(const TNum& N, Int64& Scaled) {
  switch (N.Kind) {
    case TNum::Curr:
      Scaled = N.C;
      return true;
    case TNum::Int: {
      // An integer operand has at most 64 bits of magnitude, so the product cannot overflow 128
      // bits.
      const Int128 R = N.I * Currency::Scale;
      if (R < std::numeric_limits<Int64>::min() || R > std::numeric_limits<Int64>::max()) return false;
      Scaled = static_cast<Int64>(R);
      return true;
    }
    default:
      return ScaledFromDouble(N.F, Scaled);
  }
}

// Null is refused before the value is read as a number. The result is rounded but not yet
// narrowed; callers pass it through InRange for their own type.
Int128 ToInt128(const Variant& V, const TFormatSettings& Settings, TVarType Target) {
  if (V.VType() == varNull) CastError(varNull, Target);
  return NumToInt(ToNum(V, Settings, Target));
}

double ToDouble(const Variant& V, const TFormatSettings& Settings, TVarType Target) {
  if (V.VType() == varNull) CastError(varNull, Target);
  return NumToDouble(ToNum(V, Settings, Target));
}

// The integer result of an operation, as wide as it must be.
Variant MakeInt(Int128 R, bool Narrow, bool Unsigned) {
  // Takes the first type that fits. Integer is allowed only when no operand was Wide: 2147483647 +
  // 1 becomes an Int64. With an unsigned operand a result of zero or more stays UInt64, while 5 -
  // 7 becomes the Int64 -2. A positive result past Int64 still has UInt64 to go to; beyond that it
  // is an overflow.
  if (Narrow && R >= std::numeric_limits<Integer>::min() && R <= std::numeric_limits<Integer>::max())
    return Variant(static_cast<Integer>(R));
  if (Unsigned && R >= 0 && R <= MaxUInt64) return Variant(static_cast<UInt64>(R));
  if (R >= std::numeric_limits<Int64>::min() && R <= std::numeric_limits<Int64>::max())
    return Variant(static_cast<Int64>(R));
  if (R >= 0 && R <= MaxUInt64) return Variant(static_cast<UInt64>(R));
  OverflowError();
}

// Raises the Variant overflow error, whereas CheckedCurrency, for the Currency type's own
// operators, raises EOverflow.
Variant MakeCurrency(Int128 Scaled) {
  return Variant(Currency::FromScaled(InRange<Int64>(Scaled)));
}

// The magnitude of V must fit a UInt64. It is negated in 128 bits first, because the lowest Int64
// has no positive counterpart in its own type.
UnicodeString IntText(Int128 V) {
  char Buffer[48];
  const bool Negative = V < 0;
  UInt64 Magnitude = Negative ? static_cast<UInt64>(-V) : static_cast<UInt64>(V);
  const auto Res = std::to_chars(Buffer, Buffer + sizeof(Buffer), Magnitude);
  UnicodeString R;
  if (Negative) R += u'-';
  for (const char* P = Buffer; P < Res.ptr; ++P)
    R += static_cast<Char>(*P);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Operators

enum class TOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor };

// An operand of and, or, xor and not: a Boolean (also the texts "True" and "False"), Empty,
// or an integer.
struct TLogical {
  enum TKind : uint8_t { Bool, Empty, Int } Kind = Int;
  bool B = false;
  TNum N;
};

// Callers must have dealt with Null and arrays. A text that is neither "True" nor "False" has to
// be a number, so "12" becomes an integer and "abc" raises a cast error.
TLogical ToLogical(const Variant& V, const TFormatSettings& Settings) {
  TLogical L;
  bool B;
  if (V.VType() == varBoolean) {
    L.Kind = TLogical::Bool;
    L.B = A::Bool(V);
  } else if (V.VType() == varEmpty) {
    L.Kind = TLogical::Empty;
  } else if (IsStringType(V.VType()) && ParseBooleanText(A::Str(V), B)) {
    L.Kind = TLogical::Bool;
    L.B = B;
  } else {
    L.N = ToNum(V, Settings, varInteger);
  }
  return L;
}

// With True as -1, mixing in an integer works bit by bit: True and 6 is 6, True xor 6 is -7.
Int128 LogicalInt(const TLogical& L) {
  switch (L.Kind) {
    case TLogical::Bool:
      return L.B ? -1 : 0;
    case TLogical::Empty:
      return 0;
    default:
      return NumToInt(L.N);
  }
}

Variant LogicalOp(const Variant& L, const Variant& R, TOp Op, const TFormatSettings& Settings) {
  const TLogical X = ToLogical(L, Settings), Y = ToLogical(R, Settings);
  // The result is a Boolean when at least one side is a Boolean and neither is an integer. Empty
  // then counts as False, since its B keeps the default. Two Empty operands go on to the integer
  // branch and give 0.
  if (X.Kind != TLogical::Int && Y.Kind != TLogical::Int &&
      (X.Kind == TLogical::Bool || Y.Kind == TLogical::Bool)) {
    switch (Op) {
      case TOp::And:
        return Variant(X.B && Y.B);
      case TOp::Or:
        return Variant(X.B || Y.B);
      default:
        return Variant(X.B != Y.B);
    }
  }
  const Int128 I = LogicalInt(X), J = LogicalInt(Y);
  const Int128 Res = Op == TOp::And ? (I & J) : Op == TOp::Or ? (I | J) : (I ^ J);
  const bool Narrow = !(X.Kind == TLogical::Int && X.N.Wide) && !(Y.Kind == TLogical::Int && Y.N.Wide);
  const bool Unsigned =
      (X.Kind == TLogical::Int && X.N.Unsigned) || (Y.Kind == TLogical::Int && Y.N.Unsigned);
  return MakeInt(Res, Narrow, Unsigned);
}

bool IsStrOrEmpty(const Variant& V) {
  return V.VType() == varEmpty || IsStringType(V.VType());
}

// The order of the tests sets the meaning. Arrays are refused even beside Null; Null then makes
// any result Null, before an unreadable text could raise. After texts and bit operations, a date
// takes precedence over a float, a float over a currency and a currency over integers.
Variant BinaryOp(const Variant& L, const Variant& R, TOp Op, const TFormatSettings& Settings) {
  if (VarIsArray(L) || VarIsArray(R)) InvalidOp();
  if (L.VType() == varNull || R.VType() == varNull) return Null();
  // Adding two texts joins them: "2" + "3" is "23", but "2" + 3 goes on to the numbers and gives
  // 5. Empty joins as "". One side must be a real text, so Empty + Empty is the number 0.
  if (Op == TOp::Add && IsStrOrEmpty(L) && IsStrOrEmpty(R) && (VarIsStr(L) || VarIsStr(R)))
    return Variant(A::Str(L) + A::Str(R));
  if (Op == TOp::And || Op == TOp::Or || Op == TOp::Xor) return LogicalOp(L, R, Op, Settings);

  const TNum X = ToNum(L, Settings, varDouble), Y = ToNum(R, Settings, varDouble);
  // Division always yields a Double, so 7 / 2 is 3.5, and currency operands do not give a
  // currency.
  if (Op == TOp::Div) return Variant(NumToDouble(X) / NumToDouble(Y));
  const bool Narrow = !X.Wide && !Y.Wide;
  const bool Unsigned = X.Unsigned || Y.Unsigned;
  if (Op == TOp::IntDiv || Op == TOp::Mod) {
    // Operands are rounded to integers before dividing: 7.5 div 2 is 8 div 2, which is 4. The
    // quotient truncates towards zero and the remainder takes the sign of the left operand, so -7
    // mod 2 is -1. The zero test must follow the rounding, because 0.4 also becomes 0.
    const Int128 I = NumToInt(X), J = NumToInt(Y);
    if (J == 0) throw EDivByZero(SysConst::SDivByZero);
    return MakeInt(Op == TOp::IntDiv ? I / J : I % J, Narrow, Unsigned);
  }

  if (X.Kind == TNum::Date || Y.Kind == TNum::Date) {
    const double I = NumToDouble(X), J = NumToDouble(Y);
    if (Op == TOp::Add) return A::Date(I + J);
    // The difference of two dates is a plain number of days; moving a date by a number gives a
    // date.
    if (Op == TOp::Sub) return X.Kind == TNum::Date && Y.Kind == TNum::Date ? Variant(I - J) : A::Date(I - J);
    return Variant(I * J);
  }
  if (X.Kind == TNum::Float || Y.Kind == TNum::Float) {
    const double I = NumToDouble(X), J = NumToDouble(Y);
    return Variant(Op == TOp::Add ? I + J : Op == TOp::Sub ? I - J : I * J);
  }
  if (X.Kind == TNum::Curr || Y.Kind == TNum::Curr) {
    Int64 I, J;
    if (!NumToScaled(X, I) || !NumToScaled(Y, J)) OverflowError();
    if (Op == TOp::Add) return MakeCurrency(static_cast<Int128>(I) + J);
    if (Op == TOp::Sub) return MakeCurrency(static_cast<Int128>(I) - J);
    // The product carries the scale twice, so it is taken off once: 1.5 * 2 is 15000 * 20000 /
    // 10000 = 30000, that is 3. The product is formed in 128 bits because the two factors may fill
    // 64 bits each.
    return MakeCurrency(RoundScaled(static_cast<Int128>(I) * J, Currency::Scale));
  }
  Int128 Res;
  switch (Op) {
    case TOp::Add:
      Res = X.I + Y.I;
      break;
    case TOp::Sub:
      Res = X.I - Y.I;
      break;
    default:
      // Only multiplication needs this check: two UInt64 factors can exceed a signed 128-bit
      // value, while sums and differences of 64-bit operands cannot.
      if (__builtin_mul_overflow(X.I, Y.I, &Res)) OverflowError();
      break;
  }
  return MakeInt(Res, Narrow, Unsigned);
}

// -1, 0 or 1, or 2 for values without order (NaN). Null is handled by the callers.
int Compare(const Variant& L, const Variant& R, const TFormatSettings& Settings) {
  if (VarIsArray(L) || VarIsArray(R)) InvalidOp();
  // Two texts are compared as texts, so "10" comes before "9"; "10" against the number 9 is
  // compared by value below. Empty counts as "" here and as 0 against a number.
  if (IsStrOrEmpty(L) && IsStrOrEmpty(R)) {
    const int C = A::Str(L).compare(A::Str(R));
    return C < 0 ? -1 : C > 0 ? 1 : 0;
  }
  // A Boolean against a Boolean, or against the text "True" or "False": False < True.
  bool P = false, Q = false;
  const bool LBool = L.VType() == varBoolean, RBool = R.VType() == varBoolean;
  if (LBool) P = A::Bool(L);
  if (RBool) Q = A::Bool(R);
  // Both sides must be readable as a Boolean. Otherwise the Boolean takes part as a number, where
  // True is -1 and so lies below 0, the reverse of the order used here.
  if ((LBool || RBool) && (LBool || (VarIsStr(L) && ParseBooleanText(A::Str(L), P))) &&
      (RBool || (VarIsStr(R) && ParseBooleanText(A::Str(R), Q))))
    return int(P) - int(Q);

  const TNum X = ToNum(L, Settings, varDouble), Y = ToNum(R, Settings, varDouble);
  if (X.Kind == TNum::Int && Y.Kind == TNum::Int) return X.I < Y.I ? -1 : X.I > Y.I ? 1 : 0;
  if (X.Kind == TNum::Float || X.Kind == TNum::Date || Y.Kind == TNum::Float || Y.Kind == TNum::Date) {
    const long double I = NumToLongDouble(X), J = NumToLongDouble(Y);
    // With 2 the callers' tests for -1 and 0 both fail, so NaN is neither equal to, below nor
    // above anything, itself included.
    if (std::isnan(I) || std::isnan(J)) return 2;
    return I < J ? -1 : I > J ? 1 : 0;
  }
  // Currency against currency or an integer, exactly.
  const Int128 I = X.Kind == TNum::Curr ? Int128(X.C) : X.I * Currency::Scale;
  // Integers are scaled up instead of the currency being scaled down, which would lose its
  // decimals; in 128 bits this cannot overflow.
  const Int128 J = Y.Kind == TNum::Curr ? Int128(Y.C) : Y.I * Currency::Scale;
  return I < J ? -1 : I > J ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Currency

Currency Currency::FromInt64(Int64 Value) {
  Int64 R;
  if (__builtin_mul_overflow(Value, Scale, &R)) throw EOverflow(SysConst::SOverflow);
  return FromScaled(R);
}

// Result is left unchanged on failure. FromDouble builds on this and turns false into EOverflow.
bool Currency::TryFromDouble(Double Value, Currency& Result) noexcept {
  Int64 Scaled;
  if (!ScaledFromDouble(Value, Scaled)) return false;
  Result = FromScaled(Scaled);
  return true;
}

Currency Currency::FromDouble(Double Value) {
  Currency R;
  if (!TryFromDouble(Value, R)) throw EOverflow(SysConst::SOverflow);
  return R;
}

namespace {
// The Currency operators compute in 128 bits and narrow here, so overflow is detected after the
// fact, including the negation of the lowest value, which has no positive counterpart.
Currency CheckedCurrency(Int128 Scaled) {
  if (Scaled < std::numeric_limits<Int64>::min() || Scaled > std::numeric_limits<Int64>::max())
    throw EOverflow(SysConst::SOverflow);
  return Currency::FromScaled(static_cast<Int64>(Scaled));
}
}  // namespace

Currency Currency::operator-() const {
  return CheckedCurrency(-static_cast<Int128>(FScaled));
}

Currency operator+(Currency A, Currency B) {
  return CheckedCurrency(static_cast<Int128>(A.FScaled) + B.FScaled);
}

Currency operator-(Currency A, Currency B) {
  return CheckedCurrency(static_cast<Int128>(A.FScaled) - B.FScaled);
}

Currency operator*(Currency A, Currency B) {
  return CheckedCurrency(RoundScaled(static_cast<Int128>(A.FScaled) * B.FScaled, Currency::Scale));
}

Currency operator/(Currency A, Currency B) {
  if (B.FScaled == 0) throw EZeroDivide(SysConst::SZeroDivide);
  // Twice the scale first, so that the last step rounds.
  const Int128 Q = static_cast<Int128>(A.FScaled) * Currency::Scale * 2 / B.FScaled;
  // Q is the truncated quotient in half units, and its last bit decides the rounding. For 2 / 3, Q
  // is 13333, giving 6666 + 1 = 6667, or 0.6667; for 1 / 3 it is 6666, giving 0.3333. Q % 2 has
  // the sign of Q, so halves go away from zero, unlike multiplication, which takes them to even.
  return CheckedCurrency(Q / 2 + (Q % 2));
}

UnicodeString CurrToStr(Currency Value, const TFormatSettings& Settings) {
  const Int128 S = Value.Scaled();
  const Int128 Magnitude = S < 0 ? -S : S;
  UnicodeString R = IntText(Magnitude / Currency::Scale);
  // The sign is added separately because the whole part may be 0: -0.05 would otherwise lose it.
  if (S < 0) R.insert(R.begin(), u'-');
  Integer Fraction = static_cast<Integer>(Magnitude % Currency::Scale);
  if (Fraction != 0) {
    UnicodeString Digits(4, u'0');
    // Filled from the last place backwards so that leading zeros stay: a fraction of 500 becomes
    // "0500", and cutting the zeros at the end leaves "05".
    for (int I = 3; I >= 0; --I, Fraction /= 10)
      Digits[I] = static_cast<Char>(u'0' + Fraction % 10);
    while (Digits.back() == u'0')
      Digits.pop_back();
    R += Settings.DecimalSeparator;
    R += Digits;
  }
  return R;
}

UnicodeString CurrToStr(Currency Value) {
  return CurrToStr(Value, FormatSettings);
}

// ---------------------------------------------------------------------------------------------
// Variant

void Variant::CopyPayload(const Variant& Other) {
  if (Other.FType & varArray)
    FData.Array = new TArrayData(*Other.FData.Array);
  else
    ::new (static_cast<void*>(&FString)) UnicodeString(Other.FString);
  FType = Other.FType;
}

// Like CopyPayload it overwrites this value's storage without releasing it, but it takes over
// Other's payload instead of copying. An array changes hands as a pointer, so its elements stay
// where they are.
void Variant::MovePayload(Variant& Other) noexcept {
  if (Other.FType & varArray) {
    FData.Array = Other.FData.Array;
  } else {
    ::new (static_cast<void*>(&FString)) UnicodeString(std::move(Other.FString));
    // FString and FData share storage, so the moved-from text must be destroyed before a scalar is
    // put in its place. Other ends as Empty, and its destructor will not free what this value now
    // owns.
    std::destroy_at(&Other.FString);
  }
  FType = Other.FType;
  ::new (static_cast<void*>(&Other.FData)) TScalar{};
  Other.FType = varEmpty;
}

Variant& Variant::AssignPayload(const Variant& Other) {
  // Through a copy: Other may be an element of this value's own array.
  Variant Copy(Other);
  // The copy is complete before anything here changes, so if it throws, this value keeps its
  // contents.
  return *this = std::move(Copy);
}

Variant& Variant::MoveAssignPayload(Variant& Other) noexcept {
  if (this == &Other) return *this;
  // Taken first: Other may be an element of this value's own array, which goes with Clear.
  Variant Taken(std::move(Other));
  // The old payload has to go before the new one arrives, because MovePayload does not release
  // what it overwrites.
  Clear();
  if (IsScalar(Taken.FType)) {
    FType = Taken.FType;
    FData = Taken.FData;
  } else {
    MovePayload(Taken);
  }
  return *this;
}

// Must be called only while a text or an array is held: whatever lacks the array flag is destroyed
// as a text. Afterwards the value is a valid Empty, so a later release finds nothing to free.
void Variant::ReleasePayload() noexcept {
  if (FType & varArray)
    delete FData.Array;
  else
    std::destroy_at(&FString);
  ::new (static_cast<void*>(&FData)) TScalar{};
  FType = varEmpty;
}

Variant Variant::FromDateTime(TDateTime Value) noexcept {
  return A::Date(Value);
}

// The integer conversions share this path: Null, arrays and texts that are not numbers raise a
// cast error, fractions round with halves to even, and InRange raises when the result does not
// fit. So 2.5 gives 2 and True gives -1, which the unsigned conversions refuse.
Integer Variant::GeneralAsInteger(const TFormatSettings& Settings) const {
  return InRange<Integer>(ToInt128(*this, Settings, varInteger));
}

Cardinal Variant::AsCardinal(const TFormatSettings& Settings) const {
  return InRange<Cardinal>(ToInt128(*this, Settings, varLongWord));
}

Int64 Variant::AsInt64(const TFormatSettings& Settings) const {
  return InRange<Int64>(ToInt128(*this, Settings, varInt64));
}

UInt64 Variant::AsUInt64(const TFormatSettings& Settings) const {
  return InRange<UInt64>(ToInt128(*this, Settings, varUInt64));
}

Single Variant::AsSingle(const TFormatSettings& Settings) const {
  const double D = ToDouble(*this, Settings, varSingle);
  // A finite value beyond the range of a single raises instead of turning into infinity; NaN and
  // real infinities pass through.
  if (std::isfinite(D) && std::fabs(D) > std::numeric_limits<float>::max()) OverflowError();
  return static_cast<Single>(D);
}

Double Variant::GeneralAsDouble(const TFormatSettings& Settings) const {
  return ToDouble(*this, Settings, varDouble);
}

Boolean Variant::GeneralAsBoolean(const TFormatSettings& Settings) const {
  switch (FType) {
    case varNull:
      CastError(varNull, varBoolean);
    case varBoolean:
      return FData.Bool;
    case varUString:
    case varOleStr:
    case varString: {
      bool B;
      // The words are tried first because as numbers they would raise. Other texts must be
      // numeric: "0" is False, "2" is True and "abc" raises a cast error.
      if (ParseBooleanText(FString, B)) return B;
      break;
    }
    default:
      break;
  }
  const TNum N = ToNum(*this, Settings, varBoolean);
  switch (N.Kind) {
    case TNum::Int:
      return N.I != 0;
    case TNum::Curr:
      return N.C != 0;
    default:
      return N.F != 0;
  }
}

Currency Variant::AsCurrency(const TFormatSettings& Settings) const {
  if (FType == varNull) CastError(varNull, varCurrency);
  Int64 Scaled;
  // Texts go the exact decimal way first; through a double, a long amount could lose its last
  // digits. "1E2" and "$10" are not plain decimals and take the numeric route below.
  if (IsStringType(FType) && ParseCurrency(TrimBlanks(FString), Settings.DecimalSeparator, Scaled))
    return Currency::FromScaled(Scaled);
  if (!NumToScaled(ToNum(*this, Settings, varCurrency), Scaled)) OverflowError();
  return Currency::FromScaled(Scaled);
}

TDateTime Variant::AsDateTime(const TFormatSettings& Settings) const {
  if (IsStringType(FType)) {
    TDateTime D;
    // A text is tried as a date first and only then as a number, taken as the date's numeric
    // value. Null, arrays and texts that are neither raise a cast error.
    if (TryStrToDateTime(UnicodeString(TrimBlanks(FString)), D, Settings)) return D;
  }
  return ToDouble(*this, Settings, varDate);
}

// Empty gives "", but Null and arrays raise a cast error; VarToStr and VarToStrDef deal with Null
// before they come here.
UnicodeString Variant::AsString(const TFormatSettings& Settings) const {
  switch (FType) {
    case varEmpty:
      return UnicodeString();
    case varBoolean:
      return FData.Bool ? u"True" : u"False";
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
      return IntText(FData.Int);
    case varUInt64:
      return IntText(FData.UInt);
    case varSingle:
      // Seven digits are what a single holds; more would show the binary rounding.
      return FloatToStrF(FData.F32, TFloatFormat::ffGeneral, 7, 0, Settings);
    case varDouble:
      return FloatToStr(FData.F64, Settings);
    case varCurrency:
      return CurrToStr(Currency::FromScaled(FData.Int), Settings);
    case varDate:
      return DateTimeToStr(FData.F64, Settings);
    case varUString:
    case varOleStr:
    case varString:
      return FString;
    default:
      CastError(FType, varUString);
  }
}

// The forms without an argument read the global FormatSettings at the time of the call, so the
// same text may convert differently after the settings change.
Cardinal Variant::AsCardinal() const {
  return AsCardinal(FormatSettings);
}
Int64 Variant::AsInt64() const {
  return AsInt64(FormatSettings);
}
UInt64 Variant::AsUInt64() const {
  return AsUInt64(FormatSettings);
}
Single Variant::AsSingle() const {
  return AsSingle(FormatSettings);
}
Currency Variant::AsCurrency() const {
  return AsCurrency(FormatSettings);
}
TDateTime Variant::AsDateTime() const {
  return AsDateTime(FormatSettings);
}
UnicodeString Variant::AsString() const {
  return AsString(FormatSettings);
}

// The reference points into the array's own storage: it does not survive VarArrayRedim growing the
// array, nor clearing or replacing the value. Raises when the value is no array or Index is out of
// bounds.
Variant& Variant::operator[](Integer Index) {
  TArrayData* D = A::Array(*this);
  if (!D) NotAnArray();
  // Subtracted in 64 bits because the distance between two Integers may exceed an Integer. With
  // Low = 1, index 3 is offset 2, and an index below Low gives a negative offset.
  const Int64 Offset = static_cast<Int64>(Index) - D->Low;
  if (Offset < 0 || Offset >= static_cast<Int64>(D->Items.size())) BadIndex();
  return D->Items[static_cast<size_t>(Offset)];
}

const Variant& Variant::operator[](Integer Index) const {
  // The other form changes nothing itself, so it can be shared; the element is handed out as const
  // again.
  return const_cast<Variant&>(*this)[Index];
}

// The sum is complete before the assignment, so R may be this value and an error leaves it
// unchanged. The rules of BinaryOp apply: adding "3" to "2" gives "23".
Variant& Variant::operator+=(const Variant& R) {
  return *this = *this + R;
}

Variant& Variant::operator-=(const Variant& R) {
  return *this = *this - R;
}

// ---------------------------------------------------------------------------------------------
// Free routines

Variant Null() {
  return A::Null();
}

Variant Unassigned() {
  return Variant();
}

TVarType VarType(const Variant& V) noexcept {
  return V.VType();
}

bool VarIsType(const Variant& V, TVarType AVarType) noexcept {
  return V.VType() == AVarType;
}

bool VarIsEmpty(const Variant& V) noexcept {
  return V.VType() == varEmpty;
}

bool VarIsClear(const Variant& V) noexcept {
  return V.VType() == varEmpty;
}

bool VarIsNull(const Variant& V) noexcept {
  return V.VType() == varNull;
}

// Boolean counts as ordinal, and through VarIsNumeric as numeric too. Numeric texts do not: only
// the stored type is looked at.
bool VarIsOrdinal(const Variant& V) noexcept {
  switch (V.VType()) {
    case varSmallint:
    case varInteger:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

// Currency is included although it is stored as a scaled integer; dates are not, although they are
// stored as doubles.
bool VarIsFloat(const Variant& V) noexcept {
  return V.VType() == varSingle || V.VType() == varDouble || V.VType() == varCurrency;
}

bool VarIsNumeric(const Variant& V) noexcept {
  return VarIsOrdinal(V) || VarIsFloat(V);
}

bool VarIsStr(const Variant& V) noexcept {
  return IsStringType(V.VType());
}

bool VarIsArray(const Variant& V) noexcept {
  return (V.VType() & varArray) != 0;
}

void VarClear(Variant& V) noexcept {
  V.Clear();
}

// Names is indexed by the type code, so its order must not change. Known codes outside it are
// tested one by one, and the rest print as four hexadecimal digits. The flags become prefixes: an
// array made here reads "Array Variant". CastError uses these texts in its message.
UnicodeString VarTypeAsText(TVarType AVarType) {
  static const char16_t* const Names[] = {
      u"Empty",    u"Null",     u"Smallint", u"Integer",  u"Single",  u"Double",  u"Currency", u"Date",
      u"OleStr",   u"Dispatch", u"Error",    u"Boolean",  u"Variant", u"Unknown", u"Decimal",  u"$0F",
      u"ShortInt", u"Byte",     u"Word",     u"LongWord", u"Int64",   u"UInt64"};
  const TVarType Base = AVarType & varTypeMask;
  UnicodeString R;
  if (Base < std::size(Names)) {
    R = Names[Base];
  } else if (Base == varString) {
    R = u"String";
  } else if (Base == varAny) {
    R = u"Any";
  } else if (Base == varUString) {
    R = u"UnicodeString";
  } else {
    static const char16_t Hex[] = u"0123456789ABCDEF";
    R = u"$";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
      R += Hex[(Base >> Shift) & 0xF];
  }
  if (AVarType & varArray) R = u"Array " + R;
  if (AVarType & varByRef) R = u"ByRef " + R;
  return R;
}

UnicodeString VarToStr(const Variant& V, const TFormatSettings& Settings) {
  return V.VType() == varNull ? UnicodeString() : V.AsString(Settings);
}

UnicodeString VarToStr(const Variant& V) {
  return VarToStr(V, FormatSettings);
}

// Default stands in for Null only; Empty still gives "".
UnicodeString VarToStrDef(const Variant& V, const UnicodeString& Default) {
  return V.VType() == varNull ? Default : V.AsString();
}

Variant VarFromDateTime(TDateTime Value) noexcept {
  return A::Date(Value);
}

TDateTime VarToDateTime(const Variant& V) {
  return V.AsDateTime();
}

Variant VarAsType(const Variant& V, TVarType AVarType, const TFormatSettings& Settings) {
  // The order matters here. A value already of the wanted type is returned as it is, even Null or
  // an array. Anything may become Null, but Null becomes nothing else.
  if (V.VType() == AVarType) return V;
  if (AVarType == varNull) return Null();
  if (V.VType() == varNull) CastError(varNull, AVarType);
  switch (AVarType) {
    case varEmpty:
      // Converting to Empty discards the value, which is allowed for anything but an array.
      if (VarIsArray(V)) CastError(V.VType(), AVarType);
      return Variant();
    case varVariant:
      return V;
    case varShortInt:
      return Variant(InRange<int8_t>(ToInt128(V, Settings, AVarType)));
    case varByte:
      return Variant(InRange<uint8_t>(ToInt128(V, Settings, AVarType)));
    case varSmallint:
      return Variant(InRange<int16_t>(ToInt128(V, Settings, AVarType)));
    case varWord:
      return Variant(InRange<uint16_t>(ToInt128(V, Settings, AVarType)));
    case varInteger:
      return Variant(InRange<int32_t>(ToInt128(V, Settings, AVarType)));
    case varLongWord:
      return Variant(InRange<uint32_t>(ToInt128(V, Settings, AVarType)));
    case varInt64:
      return Variant(InRange<int64_t>(ToInt128(V, Settings, AVarType)));
    case varUInt64:
      return Variant(InRange<uint64_t>(ToInt128(V, Settings, AVarType)));
    case varSingle:
      return Variant(V.AsSingle(Settings));
    case varDouble:
      return Variant(V.AsDouble(Settings));
    case varCurrency:
      return Variant(V.AsCurrency(Settings));
    case varDate:
      return A::Date(V.AsDateTime(Settings));
    case varBoolean:
      return Variant(V.AsBoolean(Settings));
    case varUString:
    case varOleStr:
    case varString:
      // AsString gives the text, and A::String then tags it with the text kind that was asked for.
      return A::String(AVarType, V.AsString(Settings));
    case varDispatch:
    case varError:
    case varUnknown:
    case varAny:
      CastError(V.VType(), AVarType);
    default:
      // Array and by-reference targets are known forms without a conversion and raise a cast
      // error; any other code is reported as a bad type.
      if (AVarType & (varArray | varByRef)) CastError(V.VType(), AVarType);
      throw EVariantBadVarTypeError(SysConst::SVarBadType);
  }
}

Variant VarAsType(const Variant& V, TVarType AVarType) {
  return VarAsType(V, AVarType, FormatSettings);
}

TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
  // Empty and Null are equal only to their own kind here. This differs from operator==, which goes
  // to Compare and finds Empty equal to 0 and to "". Settling both first also keeps Null away from
  // Compare, which cannot order it.
  if (A.VType() == varEmpty) return B.VType() == varEmpty ? vrEqual : vrNotEqual;
  if (A.VType() == varNull) return B.VType() == varNull ? vrEqual : vrNotEqual;
  if (B.VType() == varEmpty || B.VType() == varNull) return vrNotEqual;
  switch (Compare(A, B, FormatSettings)) {
    case -1:
      return vrLessThan;
    case 0:
      return vrEqual;
    case 1:
      return vrGreaterThan;
    default:
      return vrNotEqual;
  }
}

Variant VarArrayCreate(Integer Low, Integer High, TVarType AVarType) {
  if (AVarType != varVariant) throw EVariantBadVarTypeError(SysConst::SVarBadType);
  // Counted in 64 bits, since High - Low may exceed an Integer. Bounds 2 to 5 give four elements,
  // which start as Empty. High = Low - 1 gives a valid array without elements; anything lower
  // raises.
  const Int64 Count = static_cast<Int64>(High) - Low + 1;
  if (Count < 0) throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
  return A::NewArray(Low, static_cast<size_t>(Count));
}

// The lower bound is 0, so an empty list gives an array whose high bound is -1.
Variant VarArrayOf(const std::vector<Variant>& Values) {
  Variant R = A::NewArray(0, 0);
  A::Array(R)->Items = Values;
  return R;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
  return VarArrayOf(std::vector<Variant>(Values));
}

Integer VarArrayDimCount(const Variant& V) noexcept {
  return A::Array(V) ? 1 : 0;
}

Integer VarArrayLowBound(const Variant& V, Integer Dim) {
  const auto* D = A::Array(V);
  if (!D) NotAnArray();
  // Dimensions count from 1, and arrays have just one.
  if (Dim != 1) BadIndex();
  return D->Low;
}

Integer VarArrayHighBound(const Variant& V, Integer Dim) {
  const auto* D = A::Array(V);
  if (!D) NotAnArray();
  if (Dim != 1) BadIndex();
  // With Low = 1 and three items this is 3; an array without items gives Low - 1, so a loop from
  // low to high bound does not run.
  return static_cast<Integer>(D->Low + static_cast<Int64>(D->Items.size()) - 1);
}

Variant VarArrayGet(const Variant& V, Integer Index) {
  return V[Index];
}

void VarArrayPut(Variant& V, const Variant& Value, Integer Index) {
  V[Index] = Value;
}

// Keeps the lower bound and the elements that still fit. Added elements are Empty, those past the
// new bound are destroyed, and a bound of Low - 1 leaves none. References obtained from operator[]
// may no longer be valid afterwards.
void VarArrayRedim(Variant& V, Integer HighBound) {
  auto* D = A::Array(V);
  if (!D) NotAnArray();
  const Int64 Count = static_cast<Int64>(HighBound) - D->Low + 1;
  if (Count < 0) throw EVariantInvalidArgError(SysConst::SVarInvalidArg);
  D->Items.resize(static_cast<size_t>(Count));
}

// This operator and those below hand over to BinaryOp, which holds the rules for Null, arrays and
// mixed kinds.
Variant operator+(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Add, FormatSettings);
}

Variant operator-(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Sub, FormatSettings);
}

Variant operator*(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Mul, FormatSettings);
}

Variant operator/(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Div, FormatSettings);
}

Variant operator%(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Mod, FormatSettings);
}

Variant VarIntDiv(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::IntDiv, FormatSettings);
}

Variant VarMod(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Mod, FormatSettings);
}

Variant operator&(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::And, FormatSettings);
}

Variant operator|(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Or, FormatSettings);
}

Variant operator^(const Variant& L, const Variant& R) {
  return BinaryOp(L, R, TOp::Xor, FormatSettings);
}

// Floats, dates and currencies keep their type. Texts are read as numbers, Empty gives 0, and
// True, being -1, gives 1.
Variant operator-(const Variant& V) {
  if (VarIsArray(V)) InvalidOp();
  switch (V.VType()) {
    case varNull:
      return Null();
    case varSingle:
      return Variant(-A::F32(V));
    case varDouble:
      return Variant(-A::F64(V));
    case varDate:
      return A::Date(-A::F64(V));
    case varCurrency:
      return MakeCurrency(-static_cast<Int128>(A::Int(V)));
    default:
      break;
  }
  const TNum N = ToNum(V, FormatSettings, varDouble);
  if (N.Kind == TNum::Float) return Variant(-N.F);
  // Only integers are left here, as dates and currencies returned above. Negating in 128 bits lets
  // the lowest Integer become the Int64 2147483648. A UInt64 comes back signed, or raises when its
  // negative does not fit Int64.
  return MakeInt(-N.I, !N.Wide, false);
}

// Booleans, and the texts "True" and "False", are flipped logically. Integers have their bits
// inverted, so not 5 is -6, and Empty, counting as 0, gives -1.
Variant VarNot(const Variant& V) {
  if (VarIsArray(V)) InvalidOp();
  if (V.VType() == varNull) return Null();
  const TLogical L = ToLogical(V, FormatSettings);
  if (L.Kind == TLogical::Bool) return Variant(!L.B);
  // Inverted in 64 bits: in 128 bits the result would be negative, and the complement of the
  // UInt64 0 would come out as -1 instead of the largest UInt64.
  if (L.Kind == TLogical::Int && L.N.Unsigned) return Variant(~static_cast<UInt64>(L.N.I));
  return MakeInt(~LogicalInt(L), !(L.Kind == TLogical::Int && L.N.Wide), false);
}

Variant operator~(const Variant& V) {
  return VarNot(V);
}

bool operator==(const Variant& L, const Variant& R) {
  // Comparisons give a plain bool, so Null cannot spread as it does in arithmetic: it equals only
  // Null. An array beside Null is answered here too, before Compare would raise.
  if (L.VType() == varNull || R.VType() == varNull) return L.VType() == R.VType();
  return Compare(L, R, FormatSettings) == 0;
}

bool operator<(const Variant& L, const Variant& R) {
  // Null sorts below every other value and not below itself; operator<= follows the same order.
  if (L.VType() == varNull || R.VType() == varNull) return R.VType() != varNull;
  return Compare(L, R, FormatSettings) == -1;
}

bool operator<=(const Variant& L, const Variant& R) {
  if (L.VType() == varNull || R.VType() == varNull) return L.VType() == varNull;
  const int C = Compare(L, R, FormatSettings);
  return C == -1 || C == 0;
}

bool operator>(const Variant& L, const Variant& R) {
  // Swapping the operands, here and in operator>=, keeps NaN right: negating the opposite test
  // would make NaN >= 1 true.
  return R < L;
}

bool operator>=(const Variant& L, const Variant& R) {
  return R <= L;
}
