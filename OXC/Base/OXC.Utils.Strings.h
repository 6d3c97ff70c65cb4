// The library's free text routines (prefix ox) and the classes that meet text with bytes: cached
// encodings, byte-order-mark detection and text loading, the pooled string builder and hexadecimal
// codes. Strings are UTF-16; "character" means one code unit unless a routine says it handles
// surrogate pairs. Positions of the ox routines count from 1, those of the builder from 0.
#pragma once

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"

namespace OXCStringsConst {
inline constexpr const char16_t* SParamIsNegative = u"Parameter %s cannot be a negative value";
}  // namespace OXCStringsConst

// ---------------------------------------------------------------------------------------------
// Shared values.

// Blanks are the characters below 33 (space and the control characters).
constexpr bool oxIsBlank(Char C) noexcept {
  return C < 33;
}
// The separators of whole-word search and word capitalisation.
bool oxIsWordSeparator(Char C) noexcept;

// The unit names of oxFormatSize: bytes, kilobytes, megabytes, gigabytes. Other code may replace
// them (on the main thread); oxFormatSize reads their current values.
extern std::array<UnicodeString, 4> oxSizeUnits;

// The code page of the 8-bit conversions when none is given; 0 is the system ANSI code page. The
// localization sets it from the language file.
extern std::atomic<Integer> oxDefaultCodePage;

// A set of characters up to U+00FF.
using TOXCCharSet = TSet<Char, 255>;

// Flags of oxSplitString.
inline constexpr Integer oxSplitTrim = 1;       // trim blanks from each part
inline constexpr Integer oxSplitSkipEmpty = 2;  // drop empty parts (after trimming)

// ---------------------------------------------------------------------------------------------
// Geometry and font text.

UnicodeString oxPointToString(const TPoint& Point);
UnicodeString oxRectToString(const TRect& Rect);
// "Left,Top,Right,Bottom"; a missing part or one that is not a number gives 0, parts after the
// fourth are ignored.
void oxStringToRect(const UnicodeString& Text, TRect& Rect);

// The font routines only name these; their callers include platform/vcl/Vcl.Graphics.h, which
// defines them (a second alias of the same type is allowed, a mismatch would not compile there).
class TFont;
enum class TFontStyle : uint8_t;
using TFontStyles = TSet<TFontStyle, 3>;

// Style code: 1 italic, 2 bold, 4 underline, 8 strike-out.
Integer oxFontStylesToInt(TFontStyles Styles) noexcept;
TFontStyles oxIntToFontStyles(Integer Code) noexcept;
// "Name,Color,Height,StyleCode".
UnicodeString oxFontToString(const TFont* Font);
// The reverse of oxFontToString; a number that is missing or not an integer becomes 0.
void oxStringToFont(const UnicodeString& Text, TFont* Font);

// ---------------------------------------------------------------------------------------------
// Numbers and sizes.

// FormatFloat with the invariant format settings ('.' decimals).
UnicodeString oxFormatFloat(const UnicodeString& Format, Double Value);
// "07" for 0 to 9, other values plain.
UnicodeString oxFormatTwoDigits(Integer Value);
// "512 B", "1.50 KB", "2.00 MB", "1.00 GB" (gigabytes only with AllowGigabytes), with the user's
// decimal separator.
UnicodeString oxFormatSize(Int64 Size, Boolean AllowGigabytes);

// An optional '-' and then only digits ('0'-'9' and the fullwidth ones). False for an empty text,
// '-' alone, any other character, and a value outside the 64-bit range.
Boolean oxStrToInt64(const Char* Buffer, Integer Length, Int64& Value) noexcept;
inline Boolean oxStrToInt64(const UnicodeString& Text, Int64& Value) noexcept {
  return oxStrToInt64(Text.data(), static_cast<Integer>(Text.size()), Value);
}
Int64 oxStrToInt64Def(const Char* Buffer, Integer Length, Int64 Default) noexcept;
inline Int64 oxStrToInt64Def(const UnicodeString& Text, Int64 Default) noexcept {
  return oxStrToInt64Def(Text.data(), static_cast<Integer>(Text.size()), Default);
}

// ---------------------------------------------------------------------------------------------
// Conversions.

// Text to an 8-bit code page; a negative code page means oxDefaultCodePage. Characters the code
// page lacks become '?'; an unknown code page gives the empty string.
AnsiString oxStringToAnsi(const UnicodeString& Text, Integer CodePage);
// The form without a code page always uses the system ANSI code page.
AnsiString oxStringToAnsi(const UnicodeString& Text);
// 8-bit text in a code page to a string; an omitted or negative code page means oxDefaultCodePage.
// Bytes that do not decode become U+FFFD; an unknown code page gives the empty string.
UnicodeString oxAnsiToString(const AnsiString& AnsiText, Integer CodePage = -1);
UnicodeString oxAnsiToString(const void* Buffer, Integer ByteCount, Integer CodePage);
// Each unit's low byte / each byte widened to one unit.
AnsiString oxStringToAnsiRaw(const Char* Chars, Integer Count);
UnicodeString oxAnsiRawToString(const void* Bytes, Integer Count);
// Whether some character is 127 or above.
Boolean oxHasNonAsciiChars(const UnicodeString& Text) noexcept;

// Bytes of the UTF-8 sequence a lead byte starts: 1 below 0xC0 and from 0xF8, 2 to 0xDF, 3 to
// 0xEF, 4 to 0xF7.
constexpr Integer oxUTF8CharLength(Byte LeadByte) noexcept {
  return LeadByte < 0xC0 ? 1 : LeadByte < 0xE0 ? 2 : LeadByte < 0xF0 ? 3 : LeadByte < 0xF8 ? 4 : 1;
}
// Decodes UTF-8 into at most DestCapacity units and returns the units produced, or -1 for
// malformed input: a stray continuation byte, a lead byte F8-FF, a cut or broken sequence, an
// overlong form or a code point above U+10FFFF. Decoding stops without error when Dest is full; a
// pair that no longer fits is not started. Dest nil only counts, without a capacity limit.
Integer oxUTF8ToUnicode(Char* Dest, Integer DestCapacity, const void* Source, Integer SourceLength) noexcept;
// The whole of the bytes decoded; malformed input or nothing decoded gives the empty string.
UnicodeString oxDecodeUTF8(const void* Bytes, Integer Count);
inline UnicodeString oxDecodeUTF8(const RawByteString& Bytes) {
  return oxDecodeUTF8(Bytes.data(), static_cast<Integer>(Bytes.size()));
}
inline UnicodeString oxDecodeUTF8(const TBytes& Bytes) {
  return oxDecodeUTF8(Bytes.data(), static_cast<Integer>(Bytes.size()));
}
// The code point of the sequence at Utf8 (which must hold oxUTF8CharLength of its lead byte);
// ByteLength is that length. 0 for a sequence that does not decode.
Cardinal oxGetCodePoint(const void* Utf8, Integer& ByteLength) noexcept;

// ---------------------------------------------------------------------------------------------
// Characters and positions. A high surrogate (U+D800-U+DBFF) starts a two-unit character.

inline Integer oxLength(const UnicodeString& Text) noexcept {
  return static_cast<Integer>(Text.size());
}
UnicodeString oxCopy(const UnicodeString& Text, Integer Index, Integer Count);
// The characters from Start up to Finish (empty when Finish <= Start), or Length characters from
// Start (empty for a Length below 1).
UnicodeString oxMakeString(const Char* Start, const Char* Finish);
UnicodeString oxMakeString(const Char* Start, Integer Length);
constexpr bool oxIsHighSurrogate(Char C) noexcept {
  return C >= 0xD800 && C <= 0xDBFF;
}
constexpr bool oxIsLowSurrogate(Char C) noexcept {
  return C >= 0xDC00 && C <= 0xDFFF;
}
inline Integer oxCharLength(const Char* P) noexcept {
  return oxIsHighSurrogate(*P) ? 2 : 1;
}
// 1 for an index outside the text.
Integer oxCharLengthAt(const UnicodeString& Text, Integer Index) noexcept;
// Units of the character before Index: 0 when Index < 2, 2 when that unit is a low surrogate with a
// unit before it, else 1.
Integer oxPrevCharLength(const UnicodeString& Text, Integer Index) noexcept;
// A surrogate pair combined; 0 for an index outside the text.
Cardinal oxCodePointAt(const UnicodeString& Text, Integer Index) noexcept;
// The first occurrence among the first Count units (bytes), or nil.
const Char* oxFindChar(const Char* Buffer, Integer Count, Char C) noexcept;
const AnsiChar* oxFindAnsiChar(const AnsiChar* Buffer, Integer Count, AnsiChar C) noexcept;
Integer oxPosChar(Char C, const UnicodeString& Text) noexcept;
inline Boolean oxContainsChar(Char C, const UnicodeString& Text) noexcept {
  return oxPosChar(C, Text) > 0;
}
Integer oxCountChars(const Char* Buffer, Integer Count, const TOXCCharSet& CharSet) noexcept;
// With IgnoreCase both texts are upper-cased (oxUpperCase) first.
Integer oxPos(const UnicodeString& SubText, const UnicodeString& Text, Boolean IgnoreCase,
              Integer Offset = 1);
// oxPos that, with WholeWords, accepts only a match with a word separator (or the text's end) on
// both sides.
Integer oxPosEx(const UnicodeString& SubText, const UnicodeString& Text, Boolean IgnoreCase,
                Boolean WholeWords, Integer Offset = 1);
inline Boolean oxContains(const UnicodeString& SubText, const UnicodeString& Text, Boolean IgnoreCase) {
  return oxPos(SubText, Text, IgnoreCase) > 0;
}
// Searches Pattern in the bytes [StartOffset, EndOffset) of Buffer; Position is the byte offset of
// the match. False for an empty pattern, one longer than the range, or a range outside 0..EndOffset.
Boolean oxFindBytes(const void* Pattern, const void* Buffer, Integer PatternLength, Integer EndOffset,
                    Integer StartOffset, Integer& Position) noexcept;
// The units of Text searched in BufferBytes bytes of UTF-16 text: only even offsets match, so a
// match never straddles two characters.
Boolean oxFindString(const UnicodeString& Text, const void* Buffer, Integer BufferBytes, Integer StartOffset,
                     Integer& Position) noexcept;
// Count units of Dest zeroed, then min(Count, length of Source) units of Source copied in.
void oxCopyToBuffer(Char* Dest, const UnicodeString& Source, Integer Count) noexcept;

// ---------------------------------------------------------------------------------------------
// Splitting.

// Splits at every character of Delimiters (flags oxSplitTrim, oxSplitSkipEmpty); returns the
// number of parts, which Parts holds exactly. An empty text gives no parts.
Integer oxSplitString(const UnicodeString& Text, const UnicodeString& Delimiters,
                      std::vector<UnicodeString>& Parts, Integer Flags = 0);
// Splits at Delimiter and stores the first Capacity parts as numbers (oxStrToInt64Def(part, 0)
// cut to 32 bits); returns the number of parts found, which may exceed Capacity. 0 and nothing
// stored when Values is nil or Capacity < 1.
Integer oxSplitStringAsIntegerArray(const UnicodeString& Text, Char Delimiter, Integer* Values,
                                    Integer Capacity);

// ---------------------------------------------------------------------------------------------
// Case and comparison. Case mapping is character by character, so a mapped text keeps its length
// and positions found in it hold in the original. Comparisons collate by the user's locale.

UnicodeString oxLowerCase(const UnicodeString& Text);
UnicodeString oxUpperCase(const UnicodeString& Text);
Char oxUpperCaseChar(Char C) noexcept;
// Upper-cases the first character and each one after a word separator other than '; unless
// KeepCase, the rest is lower-cased first.
UnicodeString oxCapitalizeWords(const UnicodeString& Text, Boolean KeepCase);
// Lower-cases the text, then upper-cases the first character that has an upper-case form.
UnicodeString oxCapitalizeFirst(const UnicodeString& Text);
// -1, 0, 1.
Integer oxCompareStrings(const UnicodeString& A, const UnicodeString& B, Boolean IgnoreCase);
// A negative length counts up to a U+0000.
Integer oxCompareStringBuffers(const Char* A, const Char* B, Integer LengthA, Integer LengthB,
                               Boolean IgnoreCase);
Boolean oxSameText(const UnicodeString& A, const UnicodeString& B);
Boolean oxBeginsWith(const UnicodeString& Text, const UnicodeString& Prefix, Boolean IgnoreCase);
Boolean oxEndsWith(const UnicodeString& Text, const UnicodeString& Suffix, Boolean IgnoreCase);
Boolean oxStringInArray(const UnicodeString& Text, std::span<const UnicodeString> Items, Boolean IgnoreCase);
inline Boolean oxStringInArray(const UnicodeString& Text, std::initializer_list<UnicodeString> Items,
                               Boolean IgnoreCase) {
  return oxStringInArray(Text, std::span<const UnicodeString>(Items.begin(), Items.size()), IgnoreCase);
}
// '0'-'9' and the fullwidth digits U+FF10-U+FF19.
constexpr bool oxIsDigit(Char C) noexcept {
  return (C >= u'0' && C <= u'9') || (C >= 0xFF10 && C <= 0xFF19);
}
// Compares runs of digits by their numeric value ("a01" = "a1", "file9" < "file10") and the other
// runs by the locale; -1, 0, 1.
Integer oxLogicalCompare(const Char* A, Integer LengthA, const Char* B, Integer LengthB, Boolean IgnoreCase);
inline Integer oxLogicalCompare(const UnicodeString& A, const UnicodeString& B, Boolean IgnoreCase) {
  return oxLogicalCompare(A.data(), static_cast<Integer>(A.size()), B.data(), static_cast<Integer>(B.size()),
                          IgnoreCase);
}

// ---------------------------------------------------------------------------------------------
// Replacing and trimming.

// Every occurrence of Pattern replaced; with IgnoreCase matches are found ignoring case and the
// text around them is kept as it was. An empty pattern changes nothing.
UnicodeString oxStringReplace(const UnicodeString& Text, const UnicodeString& Pattern,
                              const UnicodeString& Replacement, Boolean IgnoreCase, Boolean WholeWords);
// Every OldChar up to the first U+0000 becomes NewChar.
UnicodeString oxReplaceChar(const UnicodeString& Text, Char OldChar, Char NewChar);
UnicodeString oxReplaceChars(const UnicodeString& Text, const UnicodeString& Chars, Char NewChar);
UnicodeString oxRemoveChar(const UnicodeString& Text, Char C);
// Accented Latin letters (and Cyrillic Ё/ё) to their base letters.
UnicodeString oxRemoveDiacritics(const UnicodeString& Text);
// CR LF, then CR, then LF replaced.
UnicodeString oxReplaceLineBreaks(const UnicodeString& Text, const UnicodeString& Replacement);
inline UnicodeString oxRemoveLineBreaks(const UnicodeString& Text) {
  return oxReplaceLineBreaks(Text, UnicodeString());
}
// Each "\n" (backslash, n) becomes CR LF.
UnicodeString oxUnescapeLineBreaks(const UnicodeString& Text);
UnicodeString oxDupeString(const UnicodeString& Text, Integer Count);
// Blanks removed at both ends.
UnicodeString oxTrim(const UnicodeString& Text);

// =============================================================================================
// Encodings. Every encoding handed out is shared and lives until module end: callers never free
// it and use it read-only.
class TOXCEncodings : public TObject {
  OXC_CLASS(TOXCEncodings, TObject)
 public:
  TOXCEncodings() = delete;

  // 0 gives the ANSI encoding when it is single-byte, else oxEncodingASCII; other code pages come
  // from a cache filled on first request. An unknown code page raises the platform's error.
  static TEncoding* Get(Integer CodePage);
  // "utf-16be", "utf-16", "utf-8" (any case) give the platform's own objects; any other name the
  // cached encoding of its code page.
  static TEncoding* Get(const UnicodeString& Name);
  // Get of oxDefaultCodePage.
  static TEncoding* Default();
};

// The platform's ASCII encoding, or its ANSI encoding when that cannot be had.
TEncoding* oxEncodingASCII();

// Looks for the marks EF BB BF, FF FE, FE FF (in this order) at the start of Bytes: Encoding
// becomes that encoding and the mark's length is returned. Else Encoding is DefaultEncoding (the
// ANSI encoding when nil) and the result 0.
Integer oxDetectEncoding(const TBytes& Bytes, TEncoding*& Encoding, TEncoding* DefaultEncoding);
// Reads up to 3 bytes at the position and leaves the stream just after the mark found. A nil stream
// has no mark (and oxLoadText reads no text from it).
TEncoding* oxDetectEncoding(TStream* Stream, TEncoding* DefaultEncoding);
// Reads the rest of the stream as text in the detected encoding (DefaultEncoding without a mark).
// When decoding fails, TOXCEncodings::Default is tried once; Encoding tells which one was used.
void oxLoadText(TStream* Stream, TEncoding* DefaultEncoding, TEncoding*& Encoding, UnicodeString& Text);
void oxLoadText(TStream* Stream, TEncoding* DefaultEncoding, UnicodeString& Text);

// =============================================================================================
// A growable UTF-16 buffer. Indexes count from 0; the append and insert operations return the
// builder for chaining. Get and Release draw on a small process-wide pool; Lease does both.
class TOXCStringBuilder : public TObject {
  OXC_CLASS(TOXCStringBuilder, TObject)
 public:
  // Builders of this capacity or more are never pooled.
  static constexpr Integer MaxPooledCapacity = 0x100000;
  static constexpr Integer PoolSize = 4;

  explicit TOXCStringBuilder(Integer ACapacity = 0);

  // A builder from the pool, emptied and resized to exactly Capacity, or a new one.
  static TOXCStringBuilder* Get(Integer ACapacity);
  // Gives the builder back to the pool (or frees it); it must not be used afterwards.
  void Release();

  struct TReleaser {
    void operator()(TOXCStringBuilder* Builder) const { Builder->Release(); }
  };
  using TLease = std::unique_ptr<TOXCStringBuilder, TReleaser>;
  // Get, with Release when the lease ends.
  static TLease Lease(Integer ACapacity) { return TLease(Get(ACapacity)); }

  TOXCStringBuilder& Append(const Char* Chars, Integer Count);
  TOXCStringBuilder& Append(const UnicodeString& Text) {
    return Append(Text.data(), static_cast<Integer>(Text.size()));
  }
  TOXCStringBuilder& Append(Char C);
  TOXCStringBuilder& Append(Integer Value);
  // Count units of Text from Start (Count < 0: the rest); "List index out of bounds" unless the
  // range lies inside Text.
  TOXCStringBuilder& AppendPart(const UnicodeString& Text, Integer Start, Integer Count);
  TOXCStringBuilder& Insert(Integer Index, const UnicodeString& Text);

  Integer Capacity() const noexcept { return FCapacity; }
  void SetCapacity(Integer Value);
  Integer Length() const noexcept { return FLength; }
  void SetLength(Integer Value);
  // The buffer, Capacity units long.
  const Char* Data() const noexcept { return FData.data(); }
  Char* Data() noexcept { return FData.data(); }
  // Grows to Capacity * 3 / 2, or to Needed * 2 when that is more.
  void Grow(Integer Needed);

  UnicodeString ToString() const override;
  UnicodeString ToString(Integer Start, Integer Count) const;

 private:
  Integer FCapacity = 0;
  std::vector<Char> FData;
  Integer FLength = 0;
};

// =============================================================================================
// Lower-case hexadecimal text of bytes, and back.
class TOXCHexcode : public TObject {
  OXC_CLASS(TOXCHexcode, TObject)
 public:
  TOXCHexcode() = delete;

  static UnicodeString Encode(const void* Buffer, Integer Count);
  // The whole stream whatever its position; other streams than memory streams are read from 0 and
  // left at their end.
  static UnicodeString Encode(TStream* Stream);
  // Four digits, high byte first; returns Dest + 4.
  static Char* EncodeWord(Word Value, Char* Dest) noexcept;
  static Boolean TryDecodeDigit(Char C, Byte& Nibble) noexcept;
  static Boolean TryDecodeByte(Char High, Char Low, Byte& Value) noexcept;
  // 0 when a digit is invalid.
  static Byte DecodeByte(Char High, Char Low) noexcept;
  // Writes the bytes of an even-length text at the stream's position and leaves the stream after
  // them. False, with the stream untouched, for a nil stream, an empty or odd-length text or any
  // pair that is not two hexadecimal digits.
  static Boolean Decode(const UnicodeString& Text, TStream* Stream);
};

// Module start and end: the encodings cache and its lock; at the end the cached encodings and the
// pooled builders are freed.
void InitializeStrings();
void FinalizeStrings();

// =============================================================================================
// Search masks, time positions, transliteration and sequence difference.

class TOXCCriticalSection;

// A search mask of words: a text matches when it contains every word, each word consuming its own
// occurrence ("ab ab" needs AB twice). A mask enclosed in " or ' is one phrase. Mask and text are
// prepared alike: diacritics removed, upper-cased, '-' '.' and ' deleted, '_' made a space and '&'
// set apart, as far as the Ignore flags ask. Safe to share between threads.
class TOXCSearchString : public TObject {
  OXC_CLASS(TOXCSearchString, TObject)
 public:
  TOXCSearchString();
  TOXCSearchString(const UnicodeString& AMask, Boolean AIgnoreCase);
  ~TOXCSearchString() override;
  TOXCSearchString(const TOXCSearchString&) = delete;
  TOXCSearchString& operator=(const TOXCSearchString&) = delete;

  void SetMask(const UnicodeString& AMask);
  // True when the prepared text contains every word; always for a mask without words.
  Boolean Compare(const UnicodeString& Text);

  Boolean IsEmpty() const;
  UnicodeString Mask() const;
  // The prepared words.
  std::vector<UnicodeString> Words() const;
  Char Separator() const noexcept { return FSeparator; }
  Boolean IgnoreCase() const;
  Boolean IgnoreDiacritics() const;
  Boolean IgnorePunctuation() const;
  // Changing a flag prepares the words of the mask again, so that mask and texts stay alike.
  void SetIgnoreCase(Boolean Value);
  void SetIgnoreDiacritics(Boolean Value);
  void SetIgnorePunctuation(Boolean Value);

 private:
  UnicodeString Prepare(const UnicodeString& Text) const;
  void PrepareWords();

  TOwned<TOXCCriticalSection> FLock;
  Boolean FIsEmpty = true;
  Boolean FIgnoreCase = true;
  Boolean FIgnoreDiacritics = true;
  Boolean FIgnorePunctuation = true;
  std::vector<UnicodeString> FWords;
  std::vector<Boolean> FFound;
  Char FSeparator = u' ';
  UnicodeString FMask;
};

// The parts of a time position; the set's bit 0 is milliseconds, bit 4 days.
enum class TOXCTimePart : uint8_t { tpMilliseconds, tpSeconds, tpMinutes, tpHours, tpDays };
using TOXCTimeParts = TSet<TOXCTimePart, 4>;

// Time positions as text ("1:02:05", "[1:05.250]") to and from seconds.
class TOXCTimeFormat : public TObject {
  OXC_CLASS(TOXCTimeFormat, TObject)
 public:
  TOXCTimeFormat() = delete;

  // Days, hours, minutes and seconds of Parts joined by Separator, then ".mmm" with milliseconds.
  // Without milliseconds the value is rounded up to the smallest part shown. With
  // TrimLeadingZeros the first part has no leading zero and leading zero hours and days are left
  // out. A value that is not a number, or infinite, gives the empty text.
  static UnicodeString Format(TOXCTimeParts Parts, const UnicodeString& Separator, Single Value,
                              Boolean TrimLeadingZeros);
  // Reads "M:SS" or "H:MM:SS", optionally with ".milliseconds" and inside () or [], at P without
  // reading at or past Finish. Unbracketed, the text must end there or at a space. On success P
  // moves past the text read; on failure P stays and Value is 0.
  static Boolean Parse(const Char*& P, const Char* Finish, Single& Value);
};

// Transliteration between Cyrillic and Latin letters.
class TOXCTranslit : public TObject {
  OXC_CLASS(TOXCTranslit, TObject)
 public:
  TOXCTranslit() = delete;

  static UnicodeString ToLatin(const UnicodeString& Text);
  // Greedy: the longest Latin text of the table (three characters down to one) wins.
  static UnicodeString FromLatin(const UnicodeString& Text);
};

// The longest-common-subsequence difference of two sequences, reported step by step from the
// start.
class TOXCLCSCalculator : public TObject {
  OXC_CLASS(TOXCLCSCalculator, TObject)
 public:
  TOXCLCSCalculator() = delete;

  // Actions of a step, and the sequence their index refers to.
  static constexpr Byte Kept = 0;     // first sequence
  static constexpr Byte Added = 1;    // second sequence
  static constexpr Byte Removed = 2;  // first sequence
  // Larger tables raise EOutOfMemory before any comparison is made.
  static constexpr Int64 MaxTableCells = Int64(1) << 28;

  using TEqualsFunc = std::function<Boolean(Integer Index1, Integer Index2)>;
  using TStepProc = std::function<void(Integer Index, Byte Action)>;

  // Equals compares item Index1 of the first sequence with item Index2 of the second (0-based).
  // A pair counts as kept only inside a run of at least MinRun equal pairs. Where scores tie the
  // addition is taken first from the end, so removals come before additions in a replaced block.
  // A negative count raises EArgumentOutOfRangeException, a missing callback
  // EArgumentNilException.
  static void Calculate(Integer Count1, Integer Count2, const TEqualsFunc& Equals, const TStepProc& Step,
                        Integer MinRun);
};
