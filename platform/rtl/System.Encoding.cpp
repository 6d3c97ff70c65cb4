/*
 * Converts between UTF-16 strings and the bytes of code pages. The public forms of TEncoding check
 * their arguments and pass the work to Encode and Decode, which TMBCSEncoding carries out with an
 * ICU converter and the two UTF-16 classes by splitting and joining bytes. The standard encodings
 * are made on first use and shared through the Standards table, while GetEncoding and Clone return
 * new objects. FreeEncoding accepts both kinds and leaves the shared ones alive until
 * FinalizeEncodings.
 */
#include "platform/rtl/System.Encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------------
// Messages. Format may not be linked in every build of this module's users, so the numbers are
// put in here.
UnicodeString WithNumber(const char16_t* Text, Int64 Value) {
  // Replaces the first %d only; a text without one is returned as it is.
  UnicodeString S = Text;
  std::size_t P = S.find(u"%d");
  if (P != UnicodeString::npos) S.replace(P, 2, ASCIIToString(std::to_string(Value)));
  return S;
}

[[noreturn]] void RaiseRange(const char16_t* Text, Int64 Value) {
  throw EArgumentOutOfRangeException(WithNumber(Text, Value));
}

[[noreturn]] void RaiseNoMapping() {
  throw EEncodingError(UnicodeString(SysConst::SNoMappingForUnicodeCharacter));
}

[[noreturn]] void RaiseInvalidCodePage() {
  throw EEncodingError(UnicodeString(SysConst::SInvalidCodePage));
}

void CheckCharRange(Integer Length, Integer CharIndex, Integer CharCount) {
  if (CharIndex < 0) RaiseRange(SysConst::SCharIndexOutOfBounds, CharIndex);
  if (CharCount < 0) RaiseRange(SysConst::SInvalidCharCount, CharCount);
  // Compares with what is left after the index, since index plus count could overflow. With length
  // 5, index 3 and count 3, only 2 are left and it raises. An index past the end leaves a negative
  // rest and fails even for a count of 0.
  if (Int64(Length) - CharIndex < CharCount) RaiseRange(SysConst::SInvalidCharCount, CharCount);
}

void CheckByteRange(Integer Length, Integer ByteIndex, Integer ByteCount) {
  if (ByteIndex < 0) RaiseRange(SysConst::SByteIndexOutOfBounds, ByteIndex);
  if (ByteCount < 0) RaiseRange(SysConst::SInvalidCharCount, ByteCount);
  // An index equal to the length passes with a count of 0.
  if (Int64(Length) - ByteIndex < ByteCount) RaiseRange(SysConst::SInvalidCharCount, ByteCount);
}

void CheckRaw(const void* Ptr, Integer Count) {
  if (Count < 0) RaiseRange(SysConst::SInvalidCharCount, Count);
  // A null pointer is accepted as long as nothing is to be read or written through it.
  if (Count > 0 && !Ptr) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
}

// For the estimates of the GetMax methods, where a limit of INT_MAX is better than a wrapped
// negative number.
Integer ClampCount(Int64 Value) {
  return Value > INT_MAX ? INT_MAX : static_cast<Integer>(Value);
}

// For real lengths, which must be exact: one that does not fit an Integer raises.
Integer SizeOf(std::size_t Size) {
  if (Size > static_cast<std::size_t>(INT_MAX))
    throw EEncodingError(UnicodeString(SysConst::SArgumentOutOfRange));
  return static_cast<Integer>(Size);
}

// ---------------------------------------------------------------------------------------------
// Code pages and ICU converter names.
struct TCodePageName {
  Cardinal CodePage;
  const char* Converter;
};

// Code pages that ICU knows under another name than "windows-N".
constexpr TCodePageName KnownConverters[] = {
    {CP_UTF8, "UTF-8"},     {CP_UTF7, "UTF-7"},       {CP_USASCII, "US-ASCII"}, {28591, "ISO-8859-1"},
    {12000, "UTF-32LE"},    {12001, "UTF-32BE"},      {20932, "EUC-JP"},        {51932, "EUC-JP"},
    {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP-1"}, {50222, "ISO-2022-JP"},   {50225, "ISO-2022-KR"},
    {52936, "HZ-GB-2312"},  {CP_UTF16LE, "UTF-16LE"}, {CP_UTF16BE, "UTF-16BE"},
};

// The system's own names of the common code pages.
struct TCodePageText {
  Cardinal CodePage;
  const char* Text;
};
// Each text already begins with its number, so EncodingName returns it unchanged. Pages not listed
// here are named by their number.
constexpr TCodePageText KnownNames[] = {
    {437, "437   (OEM - United States)"},
    {850, "850   (OEM - Multilingual Latin I)"},
    {866, "866   (OEM - Russian)"},
    {932, "932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "949   (ANSI/OEM - Korean)"},
    {950, "950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1200, "1200  (Unicode)"},
    {1201, "1201  (Unicode - Big-Endian)"},
    {1250, "1250  (ANSI - Central Europe)"},
    {1251, "1251  (ANSI - Cyrillic)"},
    {1252, "1252  (ANSI - Latin I)"},
    {1253, "1253  (ANSI - Greek)"},
    {1254, "1254  (ANSI - Turkish)"},
    {1255, "1255  (ANSI - Hebrew)"},
    {1256, "1256  (ANSI - Arabic)"},
    {1257, "1257  (ANSI - Baltic)"},
    {1258, "1258  (ANSI/OEM - Viet Nam)"},
    {20127, "20127 (US-ASCII)"},
    {28591, "28591 (ISO 8859-1 Latin I)"},
    {65000, "65000 (UTF-7)"},
    {65001, "65001 (UTF-8)"},
};

// Asks ICU's alias table whether a name is known, without opening a converter.
bool IsAlias(const std::string& Name) {
  UErrorCode Err = U_ZERO_ERROR;
  const char* Canonical = ucnv_getAlias(Name.c_str(), 0, &Err);
  return U_SUCCESS(Err) && Canonical;
}

// ICU's name for a code page, or empty when ICU has none.
std::string ConverterNameOf(Cardinal CodePage) {
  for (const TCodePageName& K : KnownConverters)
    if (K.CodePage == CodePage) return K.Converter;
  // Tried only after the table above, with the Windows variant before the IBM one: 1252 becomes
  // "windows-1252".
  for (const char* Prefix : {"windows-", "ibm-"}) {
    std::string Name = Prefix + std::to_string(CodePage);
    if (IsAlias(Name)) return Name;
  }
  return {};
}

// The code page a name stands for, or 0.
Cardinal CodePageOfName(const std::string& Name) {
  // Compared exactly, so the name must already be in lower case, as GetEncoding passes it. Names
  // without a byte order stand for the little-endian form.
  static constexpr struct {
    const char* Name;
    Cardinal CodePage;
  } UnicodeNames[] = {{"utf-16", CP_UTF16LE}, {"utf-16le", CP_UTF16LE}, {"unicode", CP_UTF16LE},
                      {"ucs-2", CP_UTF16LE},  {"utf-16be", CP_UTF16BE}, {"unicodefffe", CP_UTF16BE},
                      {"utf-32", 12000},      {"utf-8", CP_UTF8},       {"utf8", CP_UTF8}};
  for (const auto& U : UnicodeNames)
    if (Name == U.Name) return U.CodePage;

  // ICU's table of Windows names ("windows-932" for "Shift_JIS").
  UErrorCode Err = U_ZERO_ERROR;
  const char* Windows = ucnv_getStandardName(Name.c_str(), "WINDOWS", &Err);
  if (U_SUCCESS(Err) && Windows && std::strncmp(Windows, "windows-", 8) == 0) {
    char* End = nullptr;
    unsigned long CP = std::strtoul(Windows + 8, &End, 10);
    // The number must run to the end of the name. One like "windows-936-2000" stops at the second
    // hyphen and is not taken for 936.
    if (End && *End == 0 && CP > 0 && CP <= 0xFFFF) return static_cast<Cardinal>(CP);
  }

  // Names ICU knows without a Windows name: match the converter behind it.
  Err = U_ZERO_ERROR;
  const char* Canonical = ucnv_getAlias(Name.c_str(), 0, &Err);
  if (U_SUCCESS(Err) && Canonical) {
    // Both names are reduced to ICU's canonical one before they are compared, so different aliases
    // of one converter match. The first entry wins: of the two for EUC-JP, this loop can only
    // return 20932.
    for (const TCodePageName& K : KnownConverters) {
      // A fresh code for each call, because ICU functions do nothing when they are handed one that
      // already holds a failure.
      UErrorCode E2 = U_ZERO_ERROR;
      const char* Other = ucnv_getAlias(K.Converter, 0, &E2);
      if (U_SUCCESS(E2) && Other && std::strcmp(Other, Canonical) == 0) return K.CodePage;
    }
  }

  // "cp1251", "windows-1251", "ibm437", "x-cp50227".
  for (const char* Prefix : {"windows-", "x-cp", "cp", "ibm-", "ibm"}) {
    std::size_t N = std::strlen(Prefix);
    if (Name.size() > N && Name.compare(0, N, Prefix) == 0) {
      char* End = nullptr;
      unsigned long CP = std::strtoul(Name.c_str() + N, &End, 10);
      // A number is accepted only if ICU has a converter for it; otherwise the next prefix is
      // tried and the name may end as unknown.
      if (End && *End == 0 && CP > 0 && CP <= 0xFFFF && !ConverterNameOf(CP).empty())
        return static_cast<Cardinal>(CP);
    }
  }
  return 0;
}

// Tells the constructor of TMBCSEncoding which converters keep ICU's own substitute instead of
// getting "?".
bool IsUnicodeConverter(UConverter* Cnv) {
  switch (ucnv_getType(Cnv)) {
    case UCNV_UTF8:
    case UCNV_UTF7:
    case UCNV_UTF16:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_CESU8:
    case UCNV_IMAP_MAILBOX:
    case UCNV_SCSU:
    case UCNV_BOCU1:
      return true;
    default:
      return false;
  }
}

// Lenient decoding: every byte sequence that does not decode becomes one U+FFFD.
void ToUnicodeReplace(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
                      UConverterCallbackReason Reason, UErrorCode* Err) {
  // The later reasons are reset, close and clone notices, which carry no bytes to replace.
  if (Reason > UCNV_IRREGULAR) return;
  *Err = U_ZERO_ERROR;
  static const UChar Replacement = 0xFFFD;
  // The error has to be cleared before this call: ICU would otherwise write nothing, and a code
  // still set afterwards would stop the conversion.
  ucnv_cbToUWriteUChars(Args, &Replacement, 1, 0, Err);
}

// ---------------------------------------------------------------------------------------------
// The standard encodings, made on first use by whichever thread comes first.
enum TStandard { stANSI, stASCII, stUTF7, stUTF8, stUnicode, stBigEndian, stCount };
// A null slot means not made yet. Static storage starts all of them as null, before any code runs.
std::atomic<TEncoding*> Standards[stCount];

template <class F>
TEncoding* Standard(TStandard Index, F Make) {
  // Acquire pairs with the release of the exchange below, so a thread that sees the pointer also
  // sees the finished object.
  TEncoding* Current = Standards[Index].load(std::memory_order_acquire);
  if (Current) return Current;
  // Several threads may get this far and each make an object, but only one is published. TOwned
  // disposes of the others.
  TOwned<TEncoding> Made(Make());
  // On failure the exchange stores the winner's pointer in Current, which is what gets returned.
  if (Standards[Index].compare_exchange_strong(Current, Made.get(), std::memory_order_acq_rel))
    return Made.release();
  return Current;  // another thread was first; ours goes
}

bool StartsWith(const TBytes& Buffer, const TBytes& Mark) {
  // An encoding without a preamble would otherwise match every buffer.
  return !Mark.empty() && Buffer.size() >= Mark.size() &&
         std::equal(Mark.begin(), Mark.end(), Buffer.begin());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TEncoding* TEncoding::ANSI() {
  // DefaultSystemCodePage is read when the object is made; a later change does not reach the
  // shared encoding.
  return Standard(stANSI, [] { return new TMBCSEncoding(DefaultSystemCodePage); });
}
TEncoding* TEncoding::ASCII() {
  return Standard(stASCII, [] { return new TMBCSEncoding(CP_USASCII); });
}
TEncoding* TEncoding::UTF7() {
  return Standard(stUTF7, [] { return new TUTF7Encoding(); });
}
TEncoding* TEncoding::UTF8() {
  return Standard(stUTF8, [] { return new TUTF8Encoding(); });
}
TEncoding* TEncoding::Unicode() {
  return Standard(stUnicode, [] { return new TUnicodeEncoding(); });
}
TEncoding* TEncoding::BigEndianUnicode() {
  return Standard(stBigEndian, [] { return new TBigEndianUnicodeEncoding(); });
}

// Each call makes a new object, which the caller gives back through FreeEncoding. Code page 0
// stands for DefaultSystemCodePage.
TEncoding* TEncoding::GetEncoding(Integer CodePage) {
  if (CodePage < 0) RaiseInvalidCodePage();
  Cardinal CP = CodePage == 0 ? DefaultSystemCodePage : static_cast<Cardinal>(CodePage);
  switch (CP) {
    case CP_UTF16LE:
      return new TUnicodeEncoding();
    case CP_UTF16BE:
      return new TBigEndianUnicodeEncoding();
    case CP_UTF7:
      return new TUTF7Encoding();
    case CP_UTF8:
      return new TUTF8Encoding();
    default:
      // A code page without a converter raises in this constructor.
      return new TMBCSEncoding(static_cast<Integer>(CP));
  }
}

TEncoding* TEncoding::GetEncoding(const UnicodeString& EncodingName) {
  std::string Name;
  for (Char C : EncodingName) {
    // Only printable ASCII can be part of a name. Letters are put in lower case for the exact
    // comparisons in CodePageOfName.
    if (C > 0x7E || C < 0x20) RaiseInvalidCodePage();
    Name += static_cast<char>(C >= u'A' && C <= u'Z' ? C + 32 : C);
  }
  // Blanks around the name are ignored. A name of nothing but blanks becomes empty and raises
  // below like an unknown one.
  std::size_t First = Name.find_first_not_of(' ');
  Name =
      First == std::string::npos ? std::string() : Name.substr(First, Name.find_last_not_of(' ') - First + 1);
  Cardinal CP = Name.empty() ? 0 : CodePageOfName(Name);
  if (CP == 0) RaiseInvalidCodePage();
  return GetEncoding(static_cast<Integer>(CP));
}

bool TEncoding::IsStandardEncoding(const TEncoding* AEncoding) noexcept {
  // Needed because slots not made yet hold null and would compare equal to a null argument.
  if (!AEncoding) return false;
  // Only addresses are compared, so a separate object for the same code page is not a standard
  // one.
  for (const auto& S : Standards)
    if (S.load(std::memory_order_acquire) == AEncoding) return true;
  return false;
}

void TEncoding::FreeEncoding(TEncoding* AEncoding) {
  if (AEncoding && !IsStandardEncoding(AEncoding)) AEncoding->Free();
}

Integer TEncoding::GetBufferEncoding(const TBytes& Buffer, TEncoding*& AEncoding,
                                     TEncoding* ADefaultEncoding) {
  // With no encoding given, it is detected from the preamble and handed back as a shared object.
  // An encoding already given is kept, and only the length of its own preamble is looked for.
  // Either way the result is the number of bytes to skip before the text.
  if (!AEncoding) {
    for (TEncoding* Candidate : {UTF8(), Unicode(), BigEndianUnicode()}) {
      TBytes Mark = Candidate->GetPreamble();
      if (StartsWith(Buffer, Mark)) {
        AEncoding = Candidate;
        return static_cast<Integer>(Mark.size());
      }
    }
    // Reached when no candidate's preamble matches; there is nothing to skip then.
    AEncoding = ADefaultEncoding ? ADefaultEncoding : Default();
    return 0;
  }
  TBytes Mark = AEncoding->GetPreamble();
  return StartsWith(Buffer, Mark) ? static_cast<Integer>(Mark.size()) : 0;
}

TBytes TEncoding::Convert(const TEncoding* Source, const TEncoding* Destination, const TBytes& Bytes) {
  return Convert(Source, Destination, Bytes, 0, static_cast<Integer>(Bytes.size()));
}

TBytes TEncoding::Convert(const TEncoding* Source, const TEncoding* Destination, const TBytes& Bytes,
                          Integer StartIndex, Integer Count) {
  if (!Source || !Destination) throw EArgumentNilException(UnicodeString(SysConst::SArgumentNil));
  // Goes through a UTF-16 string in between. GetString checks StartIndex and Count against the
  // bytes.
  return Destination->GetBytes(Source->GetString(Bytes, StartIndex, Count));
}

UnicodeString TEncoding::EncodingName() const {
  for (const TCodePageText& K : KnownNames)
    if (K.CodePage == FCodePage) return ASCIIToString(K.Text);
  return ASCIIToString(std::to_string(FCodePage));
}

// Raw forms.
Integer TEncoding::GetByteCount(const Char* Chars, Integer CharCount) const {
  CheckRaw(Chars, CharCount);
  if (CharCount == 0) return 0;
  std::string Out;
  // Does the full conversion and keeps only its length, so asking for the count first costs as
  // much as GetBytes itself.
  Encode(Chars, CharCount, Out);
  return SizeOf(Out.size());
}

Integer TEncoding::GetBytes(const Char* Chars, Integer CharCount, Byte* Bytes, Integer ByteCount) const {
  CheckRaw(Chars, CharCount);
  CheckRaw(Bytes, ByteCount);
  // Returning here keeps null pointers, which CheckRaw lets through for a count of 0, away from
  // Encode.
  if (CharCount == 0) return 0;
  std::string Out;
  Encode(Chars, CharCount, Out);
  // The result is complete before it is copied, so a destination that is too small is left
  // untouched instead of partly filled.
  if (Out.size() > static_cast<std::size_t>(ByteCount))
    throw EArgumentOutOfRangeException(UnicodeString(SysConst::SInvalidDestinationArray));
  std::memcpy(Bytes, Out.data(), Out.size());
  return static_cast<Integer>(Out.size());
}

Integer TEncoding::GetCharCount(const Byte* Bytes, Integer ByteCount) const {
  CheckRaw(Bytes, ByteCount);
  if (ByteCount == 0) return 0;
  UnicodeString Out;
  Decode(Bytes, ByteCount, Out);
  return SizeOf(Out.size());
}

Integer TEncoding::GetChars(const Byte* Bytes, Integer ByteCount, Char* Chars, Integer CharCount) const {
  CheckRaw(Bytes, ByteCount);
  CheckRaw(Chars, CharCount);
  if (ByteCount == 0) return 0;
  UnicodeString Out;
  Decode(Bytes, ByteCount, Out);
  // As with GetBytes, either all characters fit or none are written.
  if (Out.size() > static_cast<std::size_t>(CharCount))
    throw EArgumentOutOfRangeException(UnicodeString(SysConst::SInvalidDestinationArray));
  // CharCount counts UTF-16 units, but memcpy wants bytes.
  std::memcpy(Chars, Out.data(), Out.size() * sizeof(Char));
  return static_cast<Integer>(Out.size());
}

UnicodeString TEncoding::GetString(const Byte* Bytes, Integer ByteCount) const {
  CheckRaw(Bytes, ByteCount);
  UnicodeString Out;
  if (ByteCount > 0) Decode(Bytes, ByteCount, Out);
  return Out;
}

// Checked forms.
Integer TEncoding::GetByteCount(const UnicodeString& S) const {
  return GetByteCount(S, 0, SizeOf(S.size()));
}

Integer TEncoding::GetByteCount(const UnicodeString& S, Integer CharIndex, Integer CharCount) const {
  CheckCharRange(SizeOf(S.size()), CharIndex, CharCount);
  return GetByteCount(S.data() + CharIndex, CharCount);
}

TBytes TEncoding::GetBytes(const UnicodeString& S) const {
  return GetBytes(S, 0, SizeOf(S.size()));
}

TBytes TEncoding::GetBytes(const UnicodeString& S, Integer CharIndex, Integer CharCount) const {
  CheckCharRange(SizeOf(S.size()), CharIndex, CharCount);
  std::string Out;
  if (CharCount > 0) Encode(S.data() + CharIndex, CharCount, Out);
  return TBytes(Out.begin(), Out.end());
}

Integer TEncoding::GetBytes(const UnicodeString& S, Integer CharIndex, Integer CharCount, TBytes& Bytes,
                            Integer ByteIndex) const {
  CheckCharRange(SizeOf(S.size()), CharIndex, CharCount);
  // An index equal to the size is allowed, but leaves room only for an empty result.
  if (ByteIndex < 0 || static_cast<std::size_t>(ByteIndex) > Bytes.size())
    RaiseRange(SysConst::SInvalidDestinationIndex, ByteIndex);
  std::string Out;
  if (CharCount > 0) Encode(S.data() + CharIndex, CharCount, Out);
  // The check above keeps this unsigned subtraction from wrapping. Bytes is never enlarged here; a
  // result that does not fit raises.
  if (Out.size() > Bytes.size() - ByteIndex)
    throw EArgumentOutOfRangeException(UnicodeString(SysConst::SInvalidDestinationArray));
  std::memcpy(Bytes.data() + ByteIndex, Out.data(), Out.size());
  return static_cast<Integer>(Out.size());
}

Integer TEncoding::GetCharCount(const TBytes& Bytes) const {
  return GetCharCount(Bytes, 0, SizeOf(Bytes.size()));
}

Integer TEncoding::GetCharCount(const TBytes& Bytes, Integer ByteIndex, Integer ByteCount) const {
  CheckByteRange(SizeOf(Bytes.size()), ByteIndex, ByteCount);
  return GetCharCount(Bytes.data() + ByteIndex, ByteCount);
}

UnicodeString TEncoding::GetString(const TBytes& Bytes) const {
  return GetString(Bytes, 0, SizeOf(Bytes.size()));
}

UnicodeString TEncoding::GetString(const TBytes& Bytes, Integer ByteIndex, Integer ByteCount) const {
  CheckByteRange(SizeOf(Bytes.size()), ByteIndex, ByteCount);
  return GetString(Bytes.data() + ByteIndex, ByteCount);
}

// ---------------------------------------------------------------------------------------------
TMBCSEncoding::TMBCSEncoding() : TMBCSEncoding(static_cast<Integer>(DefaultSystemCodePage)) {}

TMBCSEncoding::TMBCSEncoding(Integer ACodePage, Cardinal AMBToWCharFlags, Cardinal AWCharToMBFlags)
    : TEncoding(ACodePage == 0 ? DefaultSystemCodePage : static_cast<Cardinal>(ACodePage)),
      FMBToWCharFlags(AMBToWCharFlags),
      FWCharToMBFlags(AWCharToMBFlags) {
  // The base class has already stored the cast value by now, but a negative number raises before
  // it is used for a lookup.
  if (ACodePage < 0) RaiseInvalidCodePage();
  std::string Name = ConverterNameOf(CodePage());
  if (Name.empty()) RaiseInvalidCodePage();
  UErrorCode Err = U_ZERO_ERROR;
  FConverter = ucnv_open(Name.c_str(), &Err);
  if (U_FAILURE(Err) || !FConverter) {
    // The destructor does not run when a constructor throws, so a converter must be closed here.
    if (FConverter) ucnv_close(FConverter);
    RaiseInvalidCodePage();
  }
  FMaxCharSize = ucnv_getMaxCharSize(FConverter);
  if (!IsUnicodeConverter(FConverter)) {
    // "?" in the code page's own bytes (0x6F in EBCDIC), as the system substitutes.
    Err = U_ZERO_ERROR;
    // ICU converts the "?" into the code page itself, so no byte values need to be known here.
    ucnv_setSubstString(FConverter, u"?", 1, &Err);
  }
}

TMBCSEncoding::~TMBCSEncoding() {
  if (FConverter) ucnv_close(FConverter);
}

TEncoding* TMBCSEncoding::Clone() const {
  // The copy opens its own converter and has its own lock, so original and copy can convert at the
  // same time.
  return new TMBCSEncoding(static_cast<Integer>(CodePage()), FMBToWCharFlags, FWCharToMBFlags);
}

UnicodeString TMBCSEncoding::EncodingName() const {
  for (const TCodePageText& K : KnownNames)
    if (K.CodePage == CodePage()) return ASCIIToString(K.Text);
  return ASCIIToString(std::to_string(CodePage())) + u" (" + ConverterName() + u")";
}

UnicodeString TMBCSEncoding::ConverterName() const {
  UErrorCode Err = U_ZERO_ERROR;
  const char* Name = ucnv_getName(FConverter, &Err);
  return U_SUCCESS(Err) && Name ? ASCIIToString(Name) : UnicodeString();
}

Integer TMBCSEncoding::GetMaxByteCount(Integer CharCount) const {
  if (CharCount < 0) RaiseRange(SysConst::SInvalidCharCount, CharCount);
  // Worked out in 64 bits and then limited: 10 characters in a page of at most 2 bytes each give
  // (10 + 1) * 2 = 22.
  return ClampCount((Int64(CharCount) + 1) * FMaxCharSize);
}

Integer TMBCSEncoding::GetMaxCharCount(Integer ByteCount) const {
  if (ByteCount < 0) RaiseRange(SysConst::SInvalidCharCount, ByteCount);
  return ByteCount;
}

void TMBCSEncoding::Encode(const Char* Chars, Integer CharCount, std::string& Out) const {
  bool Strict = (FWCharToMBFlags & WC_ERR_INVALID_CHARS) != 0;
  // The method is const, yet it changes the converter's callback and state, so two threads must
  // not use one object's converter at once.
  std::lock_guard<std::mutex> Guard(FLock);
  UErrorCode Err = U_ZERO_ERROR;
  // Set on every call. STOP turns a character the page lacks into an error that raises below;
  // SUBSTITUTE writes the replacement and goes on.
  ucnv_setFromUCallBack(FConverter, Strict ? UCNV_FROM_U_CALLBACK_STOP : UCNV_FROM_U_CALLBACK_SUBSTITUTE,
                        nullptr, nullptr, nullptr, &Err);
  // Drops any state an earlier text left behind, such as an unfinished surrogate pair.
  ucnv_resetFromUnicode(FConverter);
  // A first guess of one byte per character. The extra 16 spare short texts a second round, and
  // doubling always starts from more than 0.
  Out.resize(static_cast<std::size_t>(CharCount) + 16);
  const UChar* Src = Chars;
  const UChar* SrcLimit = Chars + CharCount;
  std::size_t Used = 0;
  for (;;) {
    // Taken anew in each round, since resize may have moved the buffer. Src is moved on by ICU, so
    // a round after an overflow continues where the last one stopped.
    char* Target = Out.data() + Used;
    Err = U_ZERO_ERROR;
    // The flush argument is true because the text ends here: a lone high surrogate at the end is
    // then reported instead of held back for more input.
    ucnv_fromUnicode(FConverter, &Target, Out.data() + Out.size(), &Src, SrcLimit, nullptr, true, &Err);
    Used = static_cast<std::size_t>(Target - Out.data());
    if (Err == U_BUFFER_OVERFLOW_ERROR) {
      Out.resize(Out.size() * 2);
      continue;
    }
    if (U_FAILURE(Err)) {
      // Leaves the converter clean before the exception; unwinding releases the lock.
      ucnv_resetFromUnicode(FConverter);
      RaiseNoMapping();
    }
    break;
  }
  Out.resize(Used);
}

void TMBCSEncoding::Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const {
  std::lock_guard<std::mutex> Guard(FLock);
  DecodeLocked(Bytes, ByteCount, (FMBToWCharFlags & MB_ERR_INVALID_CHARS) != 0, Out);
}

// The caller must hold FLock. The mutex is not recursive, so this cannot take it again. Strict is
// a parameter so that IsValidBytes can demand it whatever the object's flags say.
void TMBCSEncoding::DecodeLocked(const Byte* Bytes, Integer ByteCount, bool Strict,
                                 UnicodeString& Out) const {
  UErrorCode Err = U_ZERO_ERROR;
  // Strict stops at the first bad sequence and raises; otherwise ToUnicodeReplace puts in U+FFFD
  // and the conversion goes on.
  if (Strict)
    ucnv_setToUCallBack(FConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
  else
    ucnv_setToUCallBack(FConverter, ToUnicodeReplace, nullptr, nullptr, nullptr, &Err);
  ucnv_resetToUnicode(FConverter);
  Out.resize(static_cast<std::size_t>(ByteCount) + 16);
  const char* Src = reinterpret_cast<const char*>(Bytes);
  const char* SrcLimit = Src + ByteCount;
  std::size_t Used = 0;
  for (;;) {
    UChar* Target = Out.data() + Used;
    // An overflow counts as a failure in ICU, so without this reset the next round would do
    // nothing.
    Err = U_ZERO_ERROR;
    // Flushing makes a sequence cut off at the end of the bytes count as invalid.
    ucnv_toUnicode(FConverter, &Target, Out.data() + Out.size(), &Src, SrcLimit, nullptr, true, &Err);
    Used = static_cast<std::size_t>(Target - Out.data());
    if (Err == U_BUFFER_OVERFLOW_ERROR) {
      Out.resize(Out.size() * 2);
      continue;
    }
    if (U_FAILURE(Err)) {
      ucnv_resetToUnicode(FConverter);
      // The partial text is dropped so that the caller does not see half a result next to the
      // exception.
      Out.clear();
      RaiseNoMapping();
    }
    break;
  }
  Out.resize(Used);
}

bool TMBCSEncoding::IsValidBytes(const Byte* Bytes, Integer ByteCount) const {
  CheckRaw(Bytes, ByteCount);
  if (ByteCount == 0) return true;
  std::lock_guard<std::mutex> Guard(FLock);
  UnicodeString Out;
  // Validity is tested by a strict decode whose text is thrown away. Only EEncodingError means
  // invalid; other exceptions, such as running out of memory, pass through.
  try {
    DecodeLocked(Bytes, ByteCount, true, Out);
    return true;
  } catch (const EEncodingError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
TEncoding* TUTF8Encoding::Clone() const {
  return new TUTF8Encoding(MBToWCharFlags(), WCharToMBFlags());
}

Integer TUTF8Encoding::GetMaxByteCount(Integer CharCount) const {
  if (CharCount < 0) RaiseRange(SysConst::SInvalidCharCount, CharCount);
  // A single UTF-16 unit needs up to 3 bytes, and a surrogate pair 4 for its two units, so 3 per
  // unit is enough. 10 characters give 33.
  return ClampCount((Int64(CharCount) + 1) * 3);
}

Integer TUTF8Encoding::GetMaxCharCount(Integer ByteCount) const {
  if (ByteCount < 0) RaiseRange(SysConst::SInvalidCharCount, ByteCount);
  return ClampCount(Int64(ByteCount) + 1);
}

TEncoding* TUTF7Encoding::Clone() const {
  return new TUTF7Encoding();
}

// ---------------------------------------------------------------------------------------------
TEncoding* TUnicodeEncoding::Clone() const {
  return new TUnicodeEncoding();
}

Integer TUnicodeEncoding::GetMaxByteCount(Integer CharCount) const {
  if (CharCount < 0) RaiseRange(SysConst::SInvalidCharCount, CharCount);
  return ClampCount((Int64(CharCount) + 1) * 2);
}

Integer TUnicodeEncoding::GetMaxCharCount(Integer ByteCount) const {
  if (ByteCount < 0) RaiseRange(SysConst::SInvalidCharCount, ByteCount);
  // Counts an odd last byte as one more character: 5 bytes give 2 + 1 + 1 = 4. Decode itself would
  // return 2.
  return ClampCount(Int64(ByteCount) / 2 + ByteCount % 2 + 1);
}

bool TUnicodeEncoding::IsValidBytes(const Byte* Bytes, Integer ByteCount) const {
  CheckRaw(Bytes, ByteCount);
  // Decode would silently drop an odd last byte, so it has to be refused here.
  if (ByteCount % 2 != 0) return false;
  UnicodeString S;
  if (ByteCount > 0) Decode(Bytes, ByteCount, S);
  for (std::size_t I = 0; I < S.size(); ++I) {
    Char C = S[I];
    if (C >= 0xD800 && C <= 0xDBFF) {
      // A high surrogate needs a low one right after it: D83D DE00 passes, D83D at the end or
      // before a letter does not.
      if (I + 1 >= S.size() || S[I + 1] < 0xDC00 || S[I + 1] > 0xDFFF) return false;
      ++I;
    } else if (C >= 0xDC00 && C <= 0xDFFF) {
      // Low halves of good pairs were skipped above, so one met here stands alone.
      return false;
    }
  }
  return true;
}

void TUnicodeEncoding::Encode(const Char* Chars, Integer CharCount, std::string& Out) const {
  Out.resize(static_cast<std::size_t>(CharCount) * 2);
  for (Integer I = 0; I < CharCount; ++I) {
    // Low byte first: U+20AC becomes AC 20. Surrogates are written as they are, without a check
    // for pairs.
    Out[2 * I] = static_cast<char>(Chars[I] & 0xFF);
    Out[2 * I + 1] = static_cast<char>(Chars[I] >> 8);
  }
}

void TUnicodeEncoding::Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const {
  // The division ignores an odd last byte, which also keeps the reads below inside the buffer.
  Out.resize(static_cast<std::size_t>(ByteCount / 2));
  for (std::size_t I = 0; I < Out.size(); ++I)
    Out[I] = static_cast<Char>(Bytes[2 * I] | Bytes[2 * I + 1] << 8);
}

TEncoding* TBigEndianUnicodeEncoding::Clone() const {
  return new TBigEndianUnicodeEncoding();
}

void TBigEndianUnicodeEncoding::Encode(const Char* Chars, Integer CharCount, std::string& Out) const {
  Out.resize(static_cast<std::size_t>(CharCount) * 2);
  for (Integer I = 0; I < CharCount; ++I) {
    // High byte first: U+20AC becomes 20 AC.
    Out[2 * I] = static_cast<char>(Chars[I] >> 8);
    Out[2 * I + 1] = static_cast<char>(Chars[I] & 0xFF);
  }
}

void TBigEndianUnicodeEncoding::Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const {
  Out.resize(static_cast<std::size_t>(ByteCount / 2));
  for (std::size_t I = 0; I < Out.size(); ++I)
    Out[I] = static_cast<Char>(Bytes[2 * I] << 8 | Bytes[2 * I + 1]);
}

// ---------------------------------------------------------------------------------------------
void InitializeEncodings() {}

void FinalizeEncodings() {
  // Each slot is emptied before its object is freed, so a second call finds nothing to free twice,
  // and a later accessor call makes a new object. Pointers to standard encodings fetched earlier
  // are dangling after this, so nothing may still be using them.
  for (auto& S : Standards)
    FreeObject(S.exchange(nullptr, std::memory_order_acq_rel));
}
