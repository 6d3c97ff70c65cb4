// The platform's Variant: a tagged value of one of the simple kinds (empty, null, Boolean,
// integers of 8 to 64 bits signed and unsigned, single, double, currency, date, string) or a
// one-dimensional array of Variants, with the platform's conversions and operators.
//
// A Variant keeps the kind it was given: Variant(Byte(5)) answers varByte. Conversions follow
// the platform: Empty reads as 0, "" or False; Null converts to nothing but Null; True is -1
// as a number; texts read as numbers with the user's FormatSettings (or the settings given);
// narrowing checks the range.
//
// Operators (+ - * / % & | ^ ~ and the comparisons; VarIntDiv and VarMod for div and mod):
// - Null in any operand gives Null; an array operand raises EVariantInvalidOpError.
// - + joins two strings (Empty counts as ""); any other string operand is read as a number
//   (an integer text as an integer, else a float), failing with EVariantTypeCastError.
// - Empty counts as 0 and Boolean as -1 or 0.
// - Integers of up to 32 bits give an Integer while the result fits and an Int64 beyond it
//   (so MaxInt + 1 is the Int64 2147483648); with an Int64 operand the result is Int64, with a
//   UInt64 operand UInt64 while not negative; a non-negative result beyond Int64 becomes
//   UInt64, and one beyond 64 bits raises EVariantOverflowError.
// - A float operand gives a Double; a Currency one (with integers) a Currency; a Date one (+
//   and -) a Date, except that Date - Date is a Double.
// - / always divides as Double (a zero divisor gives an infinity or NaN); div and mod truncate
//   integers (floats are rounded first) and raise EDivByZero for a zero divisor.
// - & | ^ ~ are logical on Booleans (and on "True"/"False" texts) and bitwise on integers.
// - Comparisons: Null equals only Null and is less than every other value; strings compare by
//   code units; False < True; numbers by value; a string against a number is read as a number.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/rtl/System.SysUtils.h"

using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varUInt32 = varLongWord;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

enum TVariantRelationship : uint8_t { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

namespace SysConst {
inline constexpr const char16_t* SVarTypeCouldNotConvert =
    u"Could not convert variant of type (%s) into type (%s)";
inline constexpr const char16_t* SVarOverflow = u"Arithmetic overflow";
inline constexpr const char16_t* SVarInvalidOp = u"Invalid variant operation";
inline constexpr const char16_t* SVarBadType = u"Invalid variant type";
inline constexpr const char16_t* SVarInvalidArg = u"Invalid argument";
inline constexpr const char16_t* SVarNotArray = u"Variant is not an array";
inline constexpr const char16_t* SVarArrayBounds = u"Variant or safe array index out of bounds";
inline constexpr const char16_t* SVarArrayCreate = u"Error creating variant or safe array";
inline constexpr const char16_t* SDivByZero = u"Division by zero";
inline constexpr const char16_t* SOverflow = u"Floating point overflow";
inline constexpr const char16_t* SZeroDivide = u"Floating point division by zero";
}  // namespace SysConst

OXC_EXCEPTION(EVariantBadIndexError, EVariantError)
OXC_EXCEPTION(EVariantNotAnArrayError, EVariantError)
OXC_EXCEPTION(EVariantArrayCreateError, EVariantError)

// ---------------------------------------------------------------------------------------------
// A fixed-point amount with four decimals: an Int64 scaled by 10,000. Conversions from floats
// round to the nearest step, ties to even; arithmetic out of range raises EOverflow, a zero
// divisor EZeroDivide.
class Currency {
 public:
  static constexpr Int64 Scale = 10000;

  constexpr Currency() noexcept = default;
  static constexpr Currency FromScaled(Int64 Value) noexcept {
    Currency C;
    C.FScaled = Value;
    return C;
  }
  static Currency FromInt64(Int64 Value);
  static Currency FromDouble(Double Value);
  static bool TryFromDouble(Double Value, Currency& Result) noexcept;

  constexpr Int64 Scaled() const noexcept { return FScaled; }
  Double ToDouble() const noexcept { return static_cast<Double>(FScaled) / Scale; }

  Currency operator-() const;
  friend Currency operator+(Currency A, Currency B);
  friend Currency operator-(Currency A, Currency B);
  friend Currency operator*(Currency A, Currency B);
  friend Currency operator/(Currency A, Currency B);
  friend constexpr bool operator==(Currency A, Currency B) noexcept = default;
  friend constexpr auto operator<=>(Currency A, Currency B) noexcept = default;

 private:
  Int64 FScaled = 0;
};

// The shortest text with up to four decimals ("1.5", "-2", "0.0001").
UnicodeString CurrToStr(Currency Value);
UnicodeString CurrToStr(Currency Value, const TFormatSettings& Settings);

// ---------------------------------------------------------------------------------------------

// Values of the simple kinds (everything but texts and arrays) are copied, moved and destroyed
// inline without a call; so are the common conversions of numbers. Texts and arrays take the
// out-of-line paths.
class Variant {
 public:
  Variant() noexcept {}
  Variant(const Variant& Other) {
    if (IsScalar(Other.FType)) {
      FType = Other.FType;
      FData = Other.FData;
    } else {
      CopyPayload(Other);
    }
  }
  // The moved-from value is Empty.
  Variant(Variant&& Other) noexcept {
    if (IsScalar(Other.FType)) {
      FType = Other.FType;
      FData = Other.FData;
      Other.FType = varEmpty;
      Other.FData = TScalar{};
    } else {
      MovePayload(Other);
    }
  }
  Variant& operator=(const Variant& Other) {
    if (!IsScalar(FType) || !IsScalar(Other.FType)) return AssignPayload(Other);
    FType = Other.FType;
    FData = Other.FData;
    return *this;
  }
  Variant& operator=(Variant&& Other) noexcept {
    if (!IsScalar(FType) || !IsScalar(Other.FType)) return MoveAssignPayload(Other);
    // Read first, so that a move onto itself keeps the value.
    const TVarType Type = Other.FType;
    const TScalar Data = Other.FData;
    Other.FType = varEmpty;
    Other.FData = TScalar{};
    FType = Type;
    FData = Data;
    return *this;
  }
  ~Variant() {
    if (!IsScalar(FType)) ReleasePayload();
  }

  Variant(bool V) noexcept : FType(varBoolean) { FData.Bool = V; }
  Variant(signed char V) noexcept : FType(varShortInt) { FData.Int = V; }
  Variant(unsigned char V) noexcept : FType(varByte) { FData.Int = V; }
  Variant(short V) noexcept : FType(varSmallint) { FData.Int = V; }
  Variant(unsigned short V) noexcept : FType(varWord) { FData.Int = V; }
  Variant(int V) noexcept : FType(varInteger) { FData.Int = V; }
  Variant(unsigned V) noexcept : FType(varLongWord) { FData.Int = V; }
  Variant(long V) noexcept : FType(varInt64) { FData.Int = V; }
  Variant(long long V) noexcept : FType(varInt64) { FData.Int = V; }
  Variant(unsigned long V) noexcept : FType(varUInt64) { FData.UInt = V; }
  Variant(unsigned long long V) noexcept : FType(varUInt64) { FData.UInt = V; }
  Variant(float V) noexcept : FType(varSingle) { FData.F32 = V; }
  Variant(double V) noexcept : FType(varDouble) { FData.F64 = V; }
  Variant(long double V) noexcept : FType(varDouble) { FData.F64 = static_cast<double>(V); }
  Variant(Currency V) noexcept : FType(varCurrency) { FData.Int = V.Scaled(); }
  Variant(const UnicodeString& V) : FType(varUString), FString(V) {}
  Variant(UnicodeString&& V) noexcept : FType(varUString), FString(std::move(V)) {}
  Variant(const char16_t* V) : FType(varUString), FString(V ? V : u"") {}
  Variant(char16_t V) : FType(varUString), FString(1, V) {}
  // Pointers and 8-bit characters would otherwise turn silently into Booleans or integers.
  template <class T>
  Variant(T*) = delete;
  Variant(std::nullptr_t) = delete;
  Variant(char) = delete;

  // A date has the type of a double, so it is made by name.
  static Variant FromDateTime(TDateTime Value) noexcept;

  TVarType VType() const noexcept { return FType; }
  void Clear() noexcept {
    if (!IsScalar(FType)) ReleasePayload();
    FType = varEmpty;
    FData = TScalar{};
  }

  // Conversions; the forms without settings read and write texts with the user's
  // FormatSettings. Numbers convert inline; texts, Null and arrays take the general path.
  Integer AsInteger() const { return AsInteger(FormatSettings); }
  Integer AsInteger(const TFormatSettings& Settings) const {
    switch (FType) {
      case varEmpty:
        return 0;
      case varBoolean:
        return FData.Bool ? -1 : 0;
      case varShortInt:
      case varByte:
      case varSmallint:
      case varWord:
      case varInteger:
        return static_cast<Integer>(FData.Int);
      default:
        return GeneralAsInteger(Settings);
    }
  }
  Cardinal AsCardinal() const;
  Cardinal AsCardinal(const TFormatSettings& Settings) const;
  Int64 AsInt64() const;
  Int64 AsInt64(const TFormatSettings& Settings) const;
  UInt64 AsUInt64() const;
  UInt64 AsUInt64(const TFormatSettings& Settings) const;
  Single AsSingle() const;
  Single AsSingle(const TFormatSettings& Settings) const;
  Double AsDouble() const { return AsDouble(FormatSettings); }
  Double AsDouble(const TFormatSettings& Settings) const {
    Double R;
    return NumberAsDouble(R) ? R : GeneralAsDouble(Settings);
  }
  Extended AsExtended() const { return AsDouble(); }
  Extended AsExtended(const TFormatSettings& Settings) const { return AsDouble(Settings); }
  Boolean AsBoolean() const { return AsBoolean(FormatSettings); }
  Boolean AsBoolean(const TFormatSettings& Settings) const {
    switch (FType) {
      case varEmpty:
        return false;
      case varBoolean:
        return FData.Bool;
      case varShortInt:
      case varByte:
      case varSmallint:
      case varWord:
      case varInteger:
      case varLongWord:
      case varInt64:
        return FData.Int != 0;
      case varUInt64:
        return FData.UInt != 0;
      case varDouble:
        return FData.F64 != 0;
      default:
        return GeneralAsBoolean(Settings);
    }
  }
  Currency AsCurrency() const;
  Currency AsCurrency(const TFormatSettings& Settings) const;
  TDateTime AsDateTime() const;
  TDateTime AsDateTime(const TFormatSettings& Settings) const;
  // Null raises here; VarToStr gives "" for it.
  UnicodeString AsString() const;
  UnicodeString AsString(const TFormatSettings& Settings) const;

  explicit operator bool() const { return AsBoolean(); }
  explicit operator Integer() const { return AsInteger(); }
  explicit operator Cardinal() const { return AsCardinal(); }
  explicit operator Int64() const { return AsInt64(); }
  explicit operator UInt64() const { return AsUInt64(); }
  explicit operator Single() const { return AsSingle(); }
  explicit operator Double() const { return AsDouble(); }
  explicit operator Currency() const { return AsCurrency(); }
  explicit operator UnicodeString() const { return AsString(); }

  // Elements of an array by their index within its bounds.
  Variant& operator[](Integer Index);
  const Variant& operator[](Integer Index) const;

  Variant& operator+=(const Variant& R);
  Variant& operator-=(const Variant& R);

 private:
  friend struct TVariantAccess;
  struct TArrayData;
  union TScalar {
    Int64 Int;  // signed integers of every width, LongWord, Currency (scaled)
    UInt64 UInt;
    double F64;  // Double and Date
    float F32;
    bool Bool;
    TArrayData* Array;  // owned, for array kinds
  };

  // Everything but the texts and arrays, which own a payload (the kinds that cannot be made,
  // such as varDispatch, never occur).
  static constexpr bool IsScalar(TVarType Type) noexcept { return Type < varString && Type != varOleStr; }

  // The double of the numeric kinds and Empty, as the general conversion gives it; false for
  // the others.
  bool NumberAsDouble(Double& R) const noexcept {
    switch (FType) {
      case varEmpty:
        R = 0;
        return true;
      case varBoolean:
        R = FData.Bool ? -1 : 0;
        return true;
      case varShortInt:
      case varByte:
      case varSmallint:
      case varWord:
      case varInteger:
      case varLongWord:
      case varInt64:
        R = static_cast<Double>(FData.Int);
        return true;
      case varUInt64:
        R = static_cast<Double>(FData.UInt);
        return true;
      case varSingle:
        R = FData.F32;
        return true;
      case varDouble:
      case varDate:
        R = FData.F64;
        return true;
      case varCurrency:
        R = static_cast<Double>(FData.Int) / Currency::Scale;
        return true;
      default:
        return false;
    }
  }

  // The out-of-line paths. The payload routines expect this value to hold no payload (a new or
  // cleared value); ReleasePayload leaves it Empty.
  void CopyPayload(const Variant& Other);
  void MovePayload(Variant& Other) noexcept;
  Variant& AssignPayload(const Variant& Other);
  Variant& MoveAssignPayload(Variant& Other) noexcept;
  void ReleasePayload() noexcept;
  Integer GeneralAsInteger(const TFormatSettings& Settings) const;
  Double GeneralAsDouble(const TFormatSettings& Settings) const;
  Boolean GeneralAsBoolean(const TFormatSettings& Settings) const;

  TVarType FType = varEmpty;
  union {
    TScalar FData{};
    UnicodeString FString;  // for the text kinds
  };
};

Variant Null();
Variant Unassigned();

TVarType VarType(const Variant& V) noexcept;
bool VarIsType(const Variant& V, TVarType AVarType) noexcept;
bool VarIsEmpty(const Variant& V) noexcept;
bool VarIsClear(const Variant& V) noexcept;
bool VarIsNull(const Variant& V) noexcept;
// Ordinals are the integers and Boolean; floats are Single, Double and Currency; numbers
// are both.
bool VarIsOrdinal(const Variant& V) noexcept;
bool VarIsFloat(const Variant& V) noexcept;
bool VarIsNumeric(const Variant& V) noexcept;
bool VarIsStr(const Variant& V) noexcept;
bool VarIsArray(const Variant& V) noexcept;
void VarClear(Variant& V) noexcept;

// "Integer", "UnicodeString", "Array Variant" ...
UnicodeString VarTypeAsText(TVarType AVarType);

// Null gives "" (VarToStrDef: the default); everything else converts as AsString.
UnicodeString VarToStr(const Variant& V);
UnicodeString VarToStr(const Variant& V, const TFormatSettings& Settings);
UnicodeString VarToStrDef(const Variant& V, const UnicodeString& Default);
Variant VarFromDateTime(TDateTime Value) noexcept;
TDateTime VarToDateTime(const Variant& V);

// The value converted to a simple type (varOleStr and varString give strings of that tag).
// Unknown types raise EVariantBadVarTypeError; kinds that cannot be made here
// EVariantTypeCastError.
Variant VarAsType(const Variant& V, TVarType AVarType);
Variant VarAsType(const Variant& V, TVarType AVarType, const TFormatSettings& Settings);

// Empty equals only Empty and Null only Null (vrNotEqual against anything else); otherwise
// the comparison of the operators, with vrNotEqual for values without order (NaN). Values
// that cannot be compared raise as the operators do.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);

// Arrays: one dimension, elements of type Variant. High = Low - 1 makes an empty array.
Variant VarArrayCreate(Integer Low, Integer High, TVarType AVarType = varVariant);
// Bounds 0 .. count - 1.
Variant VarArrayOf(std::initializer_list<Variant> Values);
Variant VarArrayOf(const std::vector<Variant>& Values);
// 0 for a value that is no array.
Integer VarArrayDimCount(const Variant& V) noexcept;
Integer VarArrayLowBound(const Variant& V, Integer Dim);
Integer VarArrayHighBound(const Variant& V, Integer Dim);
Variant VarArrayGet(const Variant& V, Integer Index);
void VarArrayPut(Variant& V, const Variant& Value, Integer Index);
// New elements are Empty; the low bound stays.
void VarArrayRedim(Variant& V, Integer HighBound);

Variant operator+(const Variant& L, const Variant& R);
Variant operator-(const Variant& L, const Variant& R);
Variant operator*(const Variant& L, const Variant& R);
Variant operator/(const Variant& L, const Variant& R);
Variant operator%(const Variant& L, const Variant& R);
Variant operator-(const Variant& V);
Variant operator&(const Variant& L, const Variant& R);
Variant operator|(const Variant& L, const Variant& R);
Variant operator^(const Variant& L, const Variant& R);
Variant operator~(const Variant& V);
Variant VarIntDiv(const Variant& L, const Variant& R);
Variant VarMod(const Variant& L, const Variant& R);
Variant VarNot(const Variant& V);

bool operator==(const Variant& L, const Variant& R);
bool operator<(const Variant& L, const Variant& R);
bool operator<=(const Variant& L, const Variant& R);
bool operator>(const Variant& L, const Variant& R);
bool operator>=(const Variant& L, const Variant& R);
