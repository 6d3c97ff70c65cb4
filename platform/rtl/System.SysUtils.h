// Exceptions, Format, number and string conversions and the format settings of the run-time.
#pragma once

#include <concepts>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/rtl/System.h"

class Variant;

// An anonymous procedure without arguments.
using TProc = std::function<void()>;

// ---------------------------------------------------------------------------------------------
// Texts of the run-time's own errors, as the system shows them.
namespace SysConst {
inline constexpr const char16_t* SArgumentOutOfRange = u"Argument out of range";
inline constexpr const char16_t* SArgumentInvalid = u"Invalid argument";
inline constexpr const char16_t* SArgumentNil = u"Argument must not be nil";
inline constexpr const char16_t* SOutOfMemory = u"Out of memory";
inline constexpr const char16_t* SInvalidCast = u"Invalid class typecast";
inline constexpr const char16_t* SAbstractError = u"Abstract Error";
inline constexpr const char16_t* SOperationAborted = u"Operation aborted";
inline constexpr const char16_t* SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr const char16_t* SArgumentMissing = u"No argument for format '%s'";
inline constexpr const char16_t* SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr const char16_t* SInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr const char16_t* SInvalidBoolean = u"'%s' is not a valid boolean value";
inline constexpr const char16_t* SInvalidDate = u"'%s' is not a valid date";
inline constexpr const char16_t* SInvalidTime = u"'%s' is not a valid time";
inline constexpr const char16_t* SInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr const char16_t* SDateEncodeError = u"Invalid argument to date encode";
inline constexpr const char16_t* STimeEncodeError = u"Invalid argument to time encode";
inline constexpr const char16_t* SReadError = u"Stream read error";
inline constexpr const char16_t* SWriteError = u"Stream write error";
inline constexpr const char16_t* SMemoryStreamError = u"Out of memory while expanding memory stream";
inline constexpr const char16_t* SFCreateErrorEx = u"Cannot create file \"%s\". %s";
inline constexpr const char16_t* SFOpenErrorEx = u"Cannot open file \"%s\". %s";
inline constexpr const char16_t* SListIndexError = u"List index out of bounds (%d)";
inline constexpr const char16_t* SListCapacityError = u"List capacity out of bounds (%d)";
inline constexpr const char16_t* SListCountError = u"List count out of bounds (%d)";
inline constexpr const char16_t* SDuplicateString = u"String list does not allow duplicates";
inline constexpr const char16_t* SDuplicateItem = u"Duplicates not allowed";
inline constexpr const char16_t* SItemNotFound = u"Item not found";
inline constexpr const char16_t* SSortedListError = u"Operation not allowed on sorted list";
inline constexpr const char16_t* SDuplicateName = u"A component named %s already exists";
inline constexpr const char16_t* SInvalidName = u"''%s'' is not a valid component name";
inline constexpr const char16_t* SAssignError = u"Cannot assign a %s to a %s";
inline constexpr const char16_t* SNotImplemented = u"Feature not implemented";
inline constexpr const char16_t* SOSError = u"System Error.  Code: %d.\n%s";
inline constexpr const char16_t* SUnkOSError = u"A call to an OS function failed";
inline constexpr const char16_t* SInvalidSourceArray = u"Invalid source array";
inline constexpr const char16_t* SInvalidDestinationArray = u"Invalid destination array";
inline constexpr const char16_t* SInvalidCharCount = u"Invalid count (%d)";
inline constexpr const char16_t* SInvalidDestinationIndex = u"Invalid destination index (%d)";
inline constexpr const char16_t* SCharIndexOutOfBounds = u"Character index out of bounds (%d)";
inline constexpr const char16_t* SByteIndexOutOfBounds = u"Start index out of bounds (%d)";
inline constexpr const char16_t* SInvalidCodePage = u"Invalid code page";
inline constexpr const char16_t* SNoMappingForUnicodeCharacter =
    u"No mapping for the Unicode character exists in the target multi-byte code page";
}  // namespace SysConst

// ---------------------------------------------------------------------------------------------
// Arguments of Format: each keeps the kind it was given, so that a specifier that does not fit
// its argument raises as the platform does.
struct TVarRec {
  enum class TKind : uint8_t {
    Integer,
    Int64,
    UInt64,
    Boolean,
    Char,
    AnsiChar,
    Extended,
    String,
    AnsiString,
    PChar,
    PAnsiChar,
    Pointer,
    Object,
    Variant
  };

  TKind Kind;
  union {
    Integer VInteger;
    Int64 VInt64;
    UInt64 VUInt64;
    bool VBoolean;
    char16_t VChar;
    char VAnsiChar;
    Extended VExtended;
    const UnicodeString* VString;
    const std::string* VAnsiString;
    const char16_t* VPChar;
    const char* VPAnsiChar;
    const void* VPointer;
    const TObject* VObject;
    const Variant* VVariant;
  };

  // Integers up to 32 bits signed travel as Integer; wider and unsigned 32-bit ones as Int64,
  // as the platform passes them.
  TVarRec(int8_t V) : Kind(TKind::Integer), VInteger(V) {}
  TVarRec(int16_t V) : Kind(TKind::Integer), VInteger(V) {}
  TVarRec(int32_t V) : Kind(TKind::Integer), VInteger(V) {}
  TVarRec(uint8_t V) : Kind(TKind::Integer), VInteger(V) {}
  TVarRec(uint16_t V) : Kind(TKind::Integer), VInteger(V) {}
  TVarRec(uint32_t V) : Kind(TKind::Int64), VInt64(V) {}
  TVarRec(long V) : Kind(TKind::Int64), VInt64(V) {}
  TVarRec(long long V) : Kind(TKind::Int64), VInt64(V) {}
  TVarRec(unsigned long V) : Kind(TKind::UInt64), VUInt64(V) {}
  TVarRec(unsigned long long V) : Kind(TKind::UInt64), VUInt64(V) {}
  TVarRec(bool V) : Kind(TKind::Boolean), VBoolean(V) {}
  TVarRec(char16_t V) : Kind(TKind::Char), VChar(V) {}
  TVarRec(char V) : Kind(TKind::AnsiChar), VAnsiChar(V) {}
  TVarRec(float V) : Kind(TKind::Extended), VExtended(V) {}
  TVarRec(double V) : Kind(TKind::Extended), VExtended(V) {}
  TVarRec(long double V) : Kind(TKind::Extended), VExtended(V) {}
  TVarRec(const UnicodeString& V) : Kind(TKind::String), VString(&V) {}
  TVarRec(const std::string& V) : Kind(TKind::AnsiString), VAnsiString(&V) {}
  TVarRec(const char16_t* V) : Kind(TKind::PChar), VPChar(V) {}
  TVarRec(const char* V) : Kind(TKind::PAnsiChar), VPAnsiChar(V) {}
  TVarRec(const TObject* V) : Kind(TKind::Object), VObject(V) {}
  TVarRec(const Variant& V) : Kind(TKind::Variant), VVariant(&V) {}
  TVarRec(std::nullptr_t) : Kind(TKind::Pointer), VPointer(nullptr) {}
  template <class T>
  requires(!std::is_base_of_v<TObject, T>) TVarRec(const T* V) : Kind(TKind::Pointer), VPointer(V) {}
  template <class T>
  requires std::is_base_of_v<TObject, T> TVarRec(const T* V) : Kind(TKind::Object), VObject(V) {}
};
using TVarRecs = std::initializer_list<TVarRec>;

// ---------------------------------------------------------------------------------------------
// Format settings: one process-wide copy for the user (FormatSettings) beside the invariant
// one. Tests pin both.
struct TFormatSettings {
  Char DecimalSeparator = u'.';
  Char ThousandSeparator = u',';
  Char DateSeparator = u'/';
  Char TimeSeparator = u':';
  Char ListSeparator = u',';
  UnicodeString CurrencyString = u"\u00A4";
  Byte CurrencyFormat = 0;
  Byte NegCurrFormat = 0;
  Byte CurrencyDecimals = 2;
  UnicodeString ShortDateFormat = u"MM/dd/yyyy";
  UnicodeString LongDateFormat = u"dddd, dd MMMMM yyyy HH:mm:ss";
  UnicodeString ShortTimeFormat = u"HH:mm";
  UnicodeString LongTimeFormat = u"HH:mm:ss";
  UnicodeString TimeAMString = u"AM";
  UnicodeString TimePMString = u"PM";
  UnicodeString ShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  UnicodeString LongMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                      u"May",       u"June",     u"July",     u"August",
                                      u"September", u"October",  u"November", u"December"};
  UnicodeString ShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  UnicodeString LongDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                   u"Thursday", u"Friday", u"Saturday"};
  Word TwoDigitYearCenturyWindow = 50;

  // The platform's invariant settings: "." decimals, "," thousands, English names.
  static TFormatSettings Invariant();
  // Settings of a locale by its name ("en-US", "de_DE"); the invariant ones for an unknown name.
  static TFormatSettings Create(const UnicodeString& LocaleName);
};

// The user's settings, read from the process locale by InitializeSysUtils.
extern TFormatSettings FormatSettings;

// The ICU id of the user's locale ("de_DE"): the first of LC_ALL, LC_NUMERIC and LANG that is set,
// without its encoding; "C", "POSIX" and none at all mean "en_US". Fixed by InitializeSysUtils; the
// locale comparisons collate by it.
std::string UserLocaleName();

void InitializeSysUtils();
void FinalizeSysUtils();

// ---------------------------------------------------------------------------------------------
// Exceptions. ClassName() gives exactly the class's name; what() gives the message in UTF-8.
class Exception : public TObject, public std::exception {
  OXC_CLASS(Exception, TObject)
 public:
  Exception() = default;
  explicit Exception(UnicodeString Msg) : FMessage(std::move(Msg)) {}
  // The message made by Format from a format and its arguments.
  Exception(const UnicodeString& Fmt, TVarRecs Args);

  const UnicodeString& Message() const noexcept { return FMessage; }
  void SetMessage(UnicodeString Value) {
    FMessage = std::move(Value);
    FWhat.clear();
  }
  const char* what() const noexcept override;

 private:
  UnicodeString FMessage;
  mutable std::string FWhat;
};

#define OXC_EXCEPTION(ClassT, ParentT) \
  class ClassT : public ParentT {      \
    OXC_CLASS(ClassT, ParentT)         \
   public:                             \
    using ParentT::ParentT;            \
    ClassT() = default;                \
  };

OXC_EXCEPTION(EAbort, Exception)
OXC_EXCEPTION(EHeapException, Exception)
OXC_EXCEPTION(EOutOfMemory, EHeapException)
OXC_EXCEPTION(EInvalidPointer, EHeapException)
OXC_EXCEPTION(EExternal, Exception)
OXC_EXCEPTION(EIntError, EExternal)
OXC_EXCEPTION(EDivByZero, EIntError)
OXC_EXCEPTION(ERangeError, EIntError)
OXC_EXCEPTION(EIntOverflow, EIntError)
OXC_EXCEPTION(EMathError, EExternal)
OXC_EXCEPTION(EInvalidOp, EMathError)
OXC_EXCEPTION(EZeroDivide, EMathError)
OXC_EXCEPTION(EOverflow, EMathError)
OXC_EXCEPTION(EUnderflow, EMathError)
OXC_EXCEPTION(EAccessViolation, EExternal)
OXC_EXCEPTION(EInvalidCast, Exception)
OXC_EXCEPTION(EIntfCastError, EInvalidCast)
OXC_EXCEPTION(EConvertError, Exception)
OXC_EXCEPTION(EAbstractError, Exception)
OXC_EXCEPTION(EAssertionFailed, Exception)
OXC_EXCEPTION(EArgumentException, Exception)
OXC_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
OXC_EXCEPTION(EArgumentNilException, EArgumentException)
OXC_EXCEPTION(EInvalidArgument, EMathError)
OXC_EXCEPTION(EInvalidOpException, Exception)
OXC_EXCEPTION(EInvalidOperation, Exception)
OXC_EXCEPTION(ENotImplemented, Exception)
OXC_EXCEPTION(ENotSupportedException, Exception)
OXC_EXCEPTION(EPathTooLongException, Exception)
OXC_EXCEPTION(EEncodingError, Exception)
OXC_EXCEPTION(EVariantError, Exception)
OXC_EXCEPTION(EVariantInvalidOpError, EVariantError)
OXC_EXCEPTION(EVariantTypeCastError, EVariantError)
OXC_EXCEPTION(EVariantOverflowError, EVariantError)
OXC_EXCEPTION(EVariantInvalidArgError, EVariantError)
OXC_EXCEPTION(EVariantBadVarTypeError, EVariantError)
OXC_EXCEPTION(EStreamError, Exception)
OXC_EXCEPTION(EFCreateError, EStreamError)
OXC_EXCEPTION(EFOpenError, EStreamError)
OXC_EXCEPTION(EFilerError, EStreamError)
OXC_EXCEPTION(EReadError, EFilerError)
OXC_EXCEPTION(EWriteError, EFilerError)
OXC_EXCEPTION(EClassNotFound, EFilerError)
OXC_EXCEPTION(EListError, Exception)
OXC_EXCEPTION(EStringListError, Exception)
OXC_EXCEPTION(EComponentError, Exception)
OXC_EXCEPTION(EParserError, Exception)
OXC_EXCEPTION(EOutOfResources, Exception)
OXC_EXCEPTION(EThread, Exception)
OXC_EXCEPTION(EPropertyError, Exception)
OXC_EXCEPTION(EPropertyConvertError, Exception)
OXC_EXCEPTION(EPropReadOnly, Exception)
OXC_EXCEPTION(EPropWriteOnly, Exception)

// An operating-system error with its error number.
class EInOutError : public Exception {
  OXC_CLASS(EInOutError, Exception)
 public:
  using Exception::Exception;
  EInOutError() = default;
  Integer ErrorCode = 0;
};
OXC_EXCEPTION(EFileNotFoundException, EInOutError)
OXC_EXCEPTION(EDirectoryNotFoundException, EInOutError)

class EOSError : public Exception {
  OXC_CLASS(EOSError, Exception)
 public:
  using Exception::Exception;
  EOSError() = default;
  Cardinal ErrorCode = 0;
};

// Raises EOSError for an error number (errno), with the system's text for it.
[[noreturn]] void RaiseLastOSError(Integer LastError);
[[noreturn]] void RaiseLastOSError();
UnicodeString SysErrorMessage(Integer ErrorCode);
[[noreturn]] void Abort();
[[noreturn]] void OutOfMemoryError();

// ---------------------------------------------------------------------------------------------
// Format and conversions.

// The platform's Format: %d %u %x %s %f %g %e %n %m %p, argument indexes ("%0:s"), width,
// precision, "-", "*" and "%%". A specifier that does not fit its argument, or a missing
// argument, raises EConvertError.
UnicodeString Format(const UnicodeString& Fmt, TVarRecs Args);
UnicodeString Format(const UnicodeString& Fmt, TVarRecs Args, const TFormatSettings& Settings);

enum class TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Every float text is made from the value's exact decimal expansion, cut to the precision's
// significant digits (15 unless a precision is given, at most 18) and rounded half away from zero;
// FormatFloat, %f, %n and %m then round that to their decimals, so 0.125 and 2.675 (binary
// 2.67499...) give "0.13" and "2.68" with two decimals. A value that rounds to zero there shows no
// minus sign. NaN and infinities are "NAN", "INF" and "-INF" in every form.

// The general form with 15 significant digits ("1E20", "0.1", "1.5E-7", "-0").
UnicodeString FloatToStr(Extended Value);
UnicodeString FloatToStr(Extended Value, const TFormatSettings& Settings);
UnicodeString FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits);
UnicodeString FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits,
                          const TFormatSettings& Settings);
// Patterns such as "0.00", "000", "#,##0", "0.###E+00", with ";" sections.
UnicodeString FormatFloat(const UnicodeString& Fmt, Extended Value);
UnicodeString FormatFloat(const UnicodeString& Fmt, Extended Value, const TFormatSettings& Settings);

UnicodeString IntToStr(Integer Value);
UnicodeString IntToStr(Int64 Value);
UnicodeString UIntToStr(Cardinal Value);
UnicodeString UIntToStr(UInt64 Value);
inline UnicodeString IntToStr(Cardinal Value) {
  return UIntToStr(Value);
}
inline UnicodeString IntToStr(UInt64 Value) {
  return UIntToStr(Value);
}
// Upper-case hexadecimal with at least Digits digits; a negative value shows its two's complement
// in the width of its type (8 digits for Integer, 16 for Int64).
UnicodeString IntToHex(Integer Value, Integer Digits);
UnicodeString IntToHex(Cardinal Value, Integer Digits);
UnicodeString IntToHex(Int64 Value, Integer Digits);
UnicodeString IntToHex(UInt64 Value, Integer Digits);

// The other integer types (size_t, long long, short...) go to the overload of their signedness and
// width instead of being ambiguous.
namespace ox_detail {
template <class T>
concept OtherInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
    !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, Integer> &&
    !std::same_as<T, Int64> && !std::same_as<T, Cardinal> && !std::same_as<T, UInt64>;
}  // namespace ox_detail
template <ox_detail::OtherInteger T>
UnicodeString IntToStr(T Value) {
  if constexpr (std::is_signed_v<T>)
    return IntToStr(static_cast<Int64>(Value));
  else
    return UIntToStr(static_cast<UInt64>(Value));
}
template <ox_detail::OtherInteger T>
UnicodeString UIntToStr(T Value) {
  return IntToStr(Value);
}
template <ox_detail::OtherInteger T>
UnicodeString IntToHex(T Value, Integer Digits) {
  if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>)
    return IntToHex(static_cast<Integer>(Value), Digits);
  else if constexpr (sizeof(T) <= 4)
    return IntToHex(static_cast<Cardinal>(Value), Digits);
  else if constexpr (std::is_signed_v<T>)
    return IntToHex(static_cast<Int64>(Value), Digits);
  else
    return IntToHex(static_cast<UInt64>(Value), Digits);
}

// Optional leading spaces and sign, then decimal digits, or hexadecimal ones after "$", "0x" or "x"
// (hexadecimal covers the whole unsigned range of the type, so "$FFFFFFFF" is -1 as an Integer).
// Anything after the digits, trailing blanks included, fails.
Integer StrToInt(const UnicodeString& S);
Int64 StrToInt64(const UnicodeString& S);
Integer StrToIntDef(const UnicodeString& S, Integer Default);
Int64 StrToInt64Def(const UnicodeString& S, Int64 Default);
bool TryStrToInt(const UnicodeString& S, Integer& Value);
bool TryStrToInt64(const UnicodeString& S, Int64& Value);
bool TryStrToUInt64(const UnicodeString& S, UInt64& Value);

Extended StrToFloat(const UnicodeString& S);
Extended StrToFloat(const UnicodeString& S, const TFormatSettings& Settings);
Extended StrToFloatDef(const UnicodeString& S, Extended Default);
Extended StrToFloatDef(const UnicodeString& S, Extended Default, const TFormatSettings& Settings);
bool TryStrToFloat(const UnicodeString& S, Extended& Value);
bool TryStrToFloat(const UnicodeString& S, Extended& Value, const TFormatSettings& Settings);
bool TryStrToFloat(const UnicodeString& S, Double& Value);
bool TryStrToFloat(const UnicodeString& S, Double& Value, const TFormatSettings& Settings);
// Reads a float with the settings' decimal separator; surrounding blanks are allowed.
bool TextToFloat(const UnicodeString& S, Extended& Value, const TFormatSettings& Settings);

// "True"/"False" with UseBoolStrs, else "-1"/"0".
UnicodeString BoolToStr(bool B, bool UseBoolStrs = false);
bool StrToBool(const UnicodeString& S);
bool TryStrToBool(const UnicodeString& S, bool& Value);

// ---------------------------------------------------------------------------------------------
// String routines of the platform. Positions count from 1 where the platform counts from 1.
UnicodeString UpperCase(const UnicodeString& S);                      // ASCII letters only
UnicodeString LowerCase(const UnicodeString& S);                      // ASCII letters only
UnicodeString AnsiUpperCase(const UnicodeString& S);                  // every letter (ICU)
UnicodeString AnsiLowerCase(const UnicodeString& S);                  // every letter (ICU)
Integer CompareStr(const UnicodeString& A, const UnicodeString& B);   // code units
Integer CompareText(const UnicodeString& A, const UnicodeString& B);  // ASCII case ignored
bool SameStr(const UnicodeString& A, const UnicodeString& B);
bool SameText(const UnicodeString& A, const UnicodeString& B);
Integer AnsiCompareStr(const UnicodeString& A, const UnicodeString& B);   // locale (ICU)
Integer AnsiCompareText(const UnicodeString& A, const UnicodeString& B);  // locale, case ignored
bool AnsiSameText(const UnicodeString& A, const UnicodeString& B);
UnicodeString Trim(const UnicodeString& S);  // characters up to U+0020
UnicodeString TrimLeft(const UnicodeString& S);
UnicodeString TrimRight(const UnicodeString& S);
UnicodeString QuotedStr(const UnicodeString& S);
UnicodeString AnsiQuotedStr(const UnicodeString& S, Char Quote);
UnicodeString AnsiDequotedStr(const UnicodeString& S, Char Quote);
UnicodeString StringOfChar(Char C, Integer Count);

enum class TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag, 7>;
UnicodeString StringReplace(const UnicodeString& S, const UnicodeString& OldPattern,
                            const UnicodeString& NewPattern, TReplaceFlags Flags);

// 1-based position of Sub in S from Offset on, 0 when absent.
Integer Pos(const UnicodeString& Sub, const UnicodeString& S, Integer Offset = 1);
// Count characters from the 1-based Index; out-of-range arguments are clipped.
UnicodeString Copy(const UnicodeString& S, Integer Index, Integer Count);
void Delete(UnicodeString& S, Integer Index, Integer Count);
void Insert(const UnicodeString& Source, UnicodeString& S, Integer Index);
Integer LastDelimiter(const UnicodeString& Delimiters, const UnicodeString& S);
bool IsDelimiter(const UnicodeString& Delimiters, const UnicodeString& S, Integer Index);
