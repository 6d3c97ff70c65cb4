#include "OXC/Base/OXC.Utils.Strings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.FastCode.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.UTF8.h"
#include "platform/vcl/Vcl.Graphics.h"

std::array<UnicodeString, 4> oxSizeUnits{u"B", u"KB", u"MB", u"GB"};
std::atomic<Integer> oxDefaultCodePage{0};

namespace {

constexpr Char CR = u'\r';
constexpr Char LF = u'\n';

[[noreturn]] void RaiseRange(const char16_t* Fmt, TVarRecs Args) {
  throw ERangeError(UnicodeString(Fmt), Args);
}

Integer DigitValue(Char C) noexcept {
  return C <= u'9' ? C - u'0' : C - 0xFF10;
}

// Simple (one to one) case mapping of each code point, so that the text keeps its length; a
// mapping that would change the number of units is not taken.
template <class Map>
UnicodeString MapCase(const UnicodeString& Text, Map Mapping) {
  UnicodeString R(Text);
  const size_t N = R.size();
  for (size_t I = 0; I < N; ++I) {
    Char C = R[I];
    if (oxIsHighSurrogate(C) && I + 1 < N && oxIsLowSurrogate(R[I + 1])) {
      UChar32 Code = 0x10000 + ((static_cast<UChar32>(C) - 0xD800) << 10) + (R[I + 1] - 0xDC00);
      UChar32 M = Mapping(Code);
      if (M > 0xFFFF) {
        R[I] = static_cast<Char>(0xD800 + ((M - 0x10000) >> 10));
        R[I + 1] = static_cast<Char>(0xDC00 + ((M - 0x10000) & 0x3FF));
      }
      ++I;
      continue;
    }
    UChar32 M = Mapping(static_cast<UChar32>(C));
    if (M <= 0xFFFF) R[I] = static_cast<Char>(M);
  }
  return R;
}

Integer Sign(Int64 V) noexcept {
  return V < 0 ? -1 : V > 0 ? 1 : 0;
}

// The shared core of the splitting routines: hands each delivered part to Deliver.
template <class IsDelimiter, class DeliverPart>
void SplitCore(const UnicodeString& Text, IsDelimiter IsDelim, Integer Flags, DeliverPart Deliver) {
  const size_t N = Text.size();
  size_t Start = 0;
  for (size_t I = 0; I <= N; ++I) {
    if (I < N && !IsDelim(Text[I])) continue;
    size_t First = Start;
    size_t Last = I;
    Start = I + 1;
    if (Flags & oxSplitTrim) {
      while (First < Last && oxIsBlank(Text[First]))
        ++First;
      while (Last > First && oxIsBlank(Text[Last - 1]))
        --Last;
    }
    if ((Flags & oxSplitSkipEmpty) && First == Last) continue;
    Deliver(Text.data() + First, static_cast<Integer>(Last - First));
  }
}

template <class DeliverPart>
void Split(const UnicodeString& Text, const UnicodeString& Delimiters, Integer Flags, DeliverPart Deliver) {
  if (Delimiters.size() == 1) {
    const Char D = Delimiters[0];
    SplitCore(
        Text, [D](Char C) { return C == D; }, Flags, Deliver);
  } else {
    SplitCore(
        Text, [&Delimiters](Char C) { return Delimiters.find(C) != UnicodeString::npos; }, Flags, Deliver);
  }
}

// Whole-word search in an already case-prepared text.
Integer FindWord(const UnicodeString& SubText, const UnicodeString& Text, Boolean WholeWords,
                 Integer Offset) {
  Integer P = Pos(SubText, Text, Offset);
  if (!WholeWords) return P;
  const Integer Len = static_cast<Integer>(Text.size());
  const Integer SubLen = static_cast<Integer>(SubText.size());
  while (P > 0) {
    bool Before = P == 1 || oxIsWordSeparator(Text[P - 2]);
    bool After = P + SubLen - 1 == Len || oxIsWordSeparator(Text[P + SubLen - 1]);
    if (Before && After) return P;
    P = Pos(SubText, Text, P + SubLen);
  }
  return 0;
}

// Compares two runs of digits by value, whatever their length: leading zeros go, then the
// longer run is the larger, then the first differing digit decides.
Integer CompareDigitRuns(const Char* A, Integer LengthA, const Char* B, Integer LengthB) noexcept {
  while (LengthA > 0 && DigitValue(*A) == 0) {
    ++A;
    --LengthA;
  }
  while (LengthB > 0 && DigitValue(*B) == 0) {
    ++B;
    --LengthB;
  }
  if (LengthA != LengthB) return LengthA < LengthB ? -1 : 1;
  for (Integer I = 0; I < LengthA; ++I) {
    Integer D = DigitValue(A[I]) - DigitValue(B[I]);
    if (D) return Sign(D);
  }
  return 0;
}

}  // namespace

bool oxIsWordSeparator(Char C) noexcept {
  switch (C) {
    case u'%':
    case u'=':
    case u':':
    case u'+':
    case u'-':
    case u'\\':
    case u'/':
    case u'*':
    case u';':
    case u',':
    case u'|':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'.':
    case u'@':
    case u'#':
    case u'$':
    case u'^':
    case u'&':
    case u'?':
    case u'!':
    case u'"':
    case u'\'':
    case u' ':
    case u'\r':
    case u'\n':
    case u'\t':
    case 0x0000:
    case 0x00AB:
    case 0x00BB:
    case 0x201C:
    case 0x201D:
    case u'_':
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Geometry and font text.

UnicodeString oxPointToString(const TPoint& Point) {
  return Format(u"%d,%d", {Point.X, Point.Y});
}

UnicodeString oxRectToString(const TRect& Rect) {
  return Format(u"%d,%d,%d,%d", {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom});
}

void oxStringToRect(const UnicodeString& Text, TRect& Rect) {
  Integer Values[4] = {0, 0, 0, 0};
  oxSplitStringAsIntegerArray(Text, u',', Values, 4);
  Rect.Left = Values[0];
  Rect.Top = Values[1];
  Rect.Right = Values[2];
  Rect.Bottom = Values[3];
}

Integer oxFontStylesToInt(TFontStyles Styles) noexcept {
  Integer Code = 0;
  if (Styles.Contains(fsItalic)) Code |= 1;
  if (Styles.Contains(fsBold)) Code |= 2;
  if (Styles.Contains(fsUnderline)) Code |= 4;
  if (Styles.Contains(fsStrikeOut)) Code |= 8;
  return Code;
}

TFontStyles oxIntToFontStyles(Integer Code) noexcept {
  TFontStyles Styles;
  if (Code & 1) Styles.Include(fsItalic);
  if (Code & 2) Styles.Include(fsBold);
  if (Code & 4) Styles.Include(fsUnderline);
  if (Code & 8) Styles.Include(fsStrikeOut);
  return Styles;
}

UnicodeString oxFontToString(const TFont* Font) {
  if (!Font) return {};
  return Format(u"%s,%d,%d,%d",
                {Font->Name(), Font->Color(), Font->Height(), oxFontStylesToInt(Font->Style())});
}

void oxStringToFont(const UnicodeString& Text, TFont* Font) {
  if (!Font) return;
  UnicodeString Parts[4];
  size_t Start = 0;
  for (int I = 0; I < 4 && Start <= Text.size(); ++I) {
    size_t Comma = Text.find(u',', Start);
    if (Comma == UnicodeString::npos) Comma = Text.size();
    Parts[I] = Text.substr(Start, Comma - Start);
    Start = Comma + 1;
  }
  Font->SetName(Parts[0]);
  Font->SetColor(StrToIntDef(Parts[1], 0));
  Font->SetHeight(StrToIntDef(Parts[2], 0));
  Font->SetStyle(oxIntToFontStyles(StrToIntDef(Parts[3], 0)));
}

// ---------------------------------------------------------------------------------------------
// Numbers and sizes.

UnicodeString oxFormatFloat(const UnicodeString& Format, Double Value) {
  return FormatFloat(Format, Value, oxInvariantFormatSettings());
}

UnicodeString oxFormatTwoDigits(Integer Value) {
  if (Value >= 0 && Value <= 9) return UnicodeString{u'0', static_cast<Char>(u'0' + Value)};
  return IntToStr(Value);
}

UnicodeString oxFormatSize(Int64 Size, Boolean AllowGigabytes) {
  // The magnitude as unsigned, so that the smallest value has one too.
  UInt64 Magnitude = Size < 0 ? 0 - static_cast<UInt64>(Size) : static_cast<UInt64>(Size);
  UnicodeString Text;
  if (Magnitude < 1024)
    Text = UIntToStr(Magnitude) + u" " + oxSizeUnits[0];
  else if (Magnitude < 0x100000)
    Text =
        FormatFloat(u"0.00", static_cast<Double>(Magnitude) / 1024, FormatSettings) + u" " + oxSizeUnits[1];
  else if (AllowGigabytes && Magnitude >= 0x40000000)
    Text = FormatFloat(u"0.00", static_cast<Double>(Magnitude) / 0x40000000, FormatSettings) + u" " +
           oxSizeUnits[3];
  else
    Text = FormatFloat(u"0.00", static_cast<Double>(Magnitude) / 0x100000, FormatSettings) + u" " +
           oxSizeUnits[2];
  return Size < 0 ? u"-" + Text : Text;
}

Boolean oxStrToInt64(const Char* Buffer, Integer Length, Int64& Value) noexcept {
  if (!Buffer || Length <= 0) return false;
  Integer I = 0;
  const bool Negative = Buffer[0] == u'-';
  if (Negative) ++I;
  if (I == Length) return false;
  const UInt64 Limit = Negative ? UInt64(1) << 63 : (UInt64(1) << 63) - 1;
  UInt64 Magnitude = 0;
  for (; I < Length; ++I) {
    if (!oxIsDigit(Buffer[I])) return false;
    UInt64 Digit = static_cast<UInt64>(DigitValue(Buffer[I]));
    if (Magnitude > (Limit - Digit) / 10) return false;
    Magnitude = Magnitude * 10 + Digit;
  }
  Value = Negative ? static_cast<Int64>(0 - Magnitude) : static_cast<Int64>(Magnitude);
  return true;
}

Int64 oxStrToInt64Def(const Char* Buffer, Integer Length, Int64 Default) noexcept {
  Int64 Value = 0;
  return oxStrToInt64(Buffer, Length, Value) ? Value : Default;
}

// ---------------------------------------------------------------------------------------------
// Conversions.

AnsiString oxStringToAnsi(const UnicodeString& Text, Integer CodePage) {
  if (Text.empty()) return {};
  if (CodePage < 0) CodePage = oxDefaultCodePage.load();
  TEncoding* Encoding = nullptr;
  try {
    Encoding = TOXCEncodings::Get(CodePage);
  } catch (const EEncodingError&) {
    return {};
  }
  TBytes Bytes = Encoding->GetBytes(Text);
  return AnsiString(Bytes.begin(), Bytes.end());
}

AnsiString oxStringToAnsi(const UnicodeString& Text) {
  return oxStringToAnsi(Text, 0);
}

UnicodeString oxAnsiToString(const AnsiString& AnsiText, Integer CodePage) {
  return oxAnsiToString(AnsiText.data(), static_cast<Integer>(AnsiText.size()), CodePage);
}

UnicodeString oxAnsiToString(const void* Buffer, Integer ByteCount, Integer CodePage) {
  if (!Buffer || ByteCount <= 0) return {};
  if (CodePage < 0) CodePage = oxDefaultCodePage.load();
  TEncoding* Encoding = nullptr;
  try {
    Encoding = TOXCEncodings::Get(CodePage);
  } catch (const EEncodingError&) {
    return {};
  }
  const Byte* Bytes = static_cast<const Byte*>(Buffer);
  try {
    return Encoding->GetString(Bytes, ByteCount);
  } catch (const EEncodingError&) {
    // The UTF-8 encoding refuses broken input; the conversion substitutes instead.
    if (Encoding->CodePage() == CP_UTF8)
      return UTF8ToString(std::string_view(static_cast<const char*>(Buffer), static_cast<size_t>(ByteCount)));
    return {};
  }
}

AnsiString oxStringToAnsiRaw(const Char* Chars, Integer Count) {
  if (!Chars || Count < 1) return {};
  AnsiString R(static_cast<size_t>(Count), '\0');
  for (Integer I = 0; I < Count; ++I)
    R[I] = static_cast<AnsiChar>(Chars[I] & 0xFF);
  return R;
}

UnicodeString oxAnsiRawToString(const void* Bytes, Integer Count) {
  if (!Bytes || Count < 1) return {};
  const Byte* B = static_cast<const Byte*>(Bytes);
  UnicodeString R(static_cast<size_t>(Count), u'\0');
  for (Integer I = 0; I < Count; ++I)
    R[I] = B[I];
  return R;
}

Boolean oxHasNonAsciiChars(const UnicodeString& Text) noexcept {
  return std::any_of(Text.begin(), Text.end(), [](Char C) { return C >= 127; });
}

Integer oxUTF8ToUnicode(Char* Dest, Integer DestCapacity, const void* Source, Integer SourceLength) noexcept {
  if (!Source) return 0;
  const Byte* S = static_cast<const Byte*>(Source);
  if (Dest) {
    const TOXCUTF8Decoded R = oxUTF8Decode(Dest, DestCapacity, S, SourceLength, true);
    // The decoder may have used the room behind its units; the rest is zeroed after it.
    if (DestCapacity > R.Written)
      std::memset(Dest + R.Written, 0, static_cast<size_t>(DestCapacity - R.Written) * sizeof(Char));
    return R.Stop == TOXCUTF8Stop::Invalid || R.Stop == TOXCUTF8Stop::Truncated ? -1 : R.Written;
  }
  // Counting alone decodes through a small buffer, a piece at a time.
  Char Scratch[512];
  Integer Produced = 0;
  for (Integer Left = std::max<Integer>(SourceLength, 0);;) {
    const TOXCUTF8Decoded R = oxUTF8Decode(Scratch, 512, S, Left, true);
    if (R.Stop == TOXCUTF8Stop::Invalid || R.Stop == TOXCUTF8Stop::Truncated) return -1;
    Produced += R.Written;
    if (R.Stop == TOXCUTF8Stop::Done) return Produced;
    S += R.Read;
    Left -= R.Read;
  }
}

UnicodeString oxDecodeUTF8(const void* Bytes, Integer Count) {
  if (!Bytes || Count <= 0) return {};
  UnicodeString R(static_cast<size_t>(Count), u'\0');
  const TOXCUTF8Decoded D = oxUTF8Decode(R.data(), Count, static_cast<const Byte*>(Bytes), Count, true);
  if (D.Stop != TOXCUTF8Stop::Done || D.Written <= 0) return {};
  R.resize(static_cast<size_t>(D.Written));
  return R;
}

Cardinal oxGetCodePoint(const void* Utf8, Integer& ByteLength) noexcept {
  if (!Utf8) {
    ByteLength = 0;
    return 0;
  }
  ByteLength = oxUTF8CharLength(*static_cast<const Byte*>(Utf8));
  Char Units[2];
  Integer N = oxUTF8ToUnicode(Units, 2, Utf8, ByteLength);
  if (N == 2) return 0x10000 + ((static_cast<Cardinal>(Units[0]) - 0xD800) << 10) + (Units[1] - 0xDC00);
  if (N == 1) return Units[0];
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Characters and positions.

UnicodeString oxCopy(const UnicodeString& Text, Integer Index, Integer Count) {
  return Copy(Text, Index, Count);
}

UnicodeString oxMakeString(const Char* Start, const Char* Finish) {
  if (!Start || !Finish || Finish <= Start) return {};
  return UnicodeString(Start, Finish);
}

UnicodeString oxMakeString(const Char* Start, Integer Length) {
  if (!Start || Length < 1) return {};
  return UnicodeString(Start, static_cast<size_t>(Length));
}

Integer oxCharLengthAt(const UnicodeString& Text, Integer Index) noexcept {
  if (Index < 1 || static_cast<size_t>(Index) > Text.size()) return 1;
  return oxIsHighSurrogate(Text[Index - 1]) ? 2 : 1;
}

Integer oxPrevCharLength(const UnicodeString& Text, Integer Index) noexcept {
  if (Index < 2) return 0;
  if (static_cast<size_t>(Index) - 2 >= Text.size()) return 1;
  // A pair needs its high half before it; a low surrogate at the start is a character alone.
  return Index > 2 && oxIsLowSurrogate(Text[Index - 2]) ? 2 : 1;
}

Cardinal oxCodePointAt(const UnicodeString& Text, Integer Index) noexcept {
  if (Index < 1 || static_cast<size_t>(Index) > Text.size()) return 0;
  Char C = Text[Index - 1];
  if (oxIsHighSurrogate(C) && static_cast<size_t>(Index) < Text.size() && oxIsLowSurrogate(Text[Index]))
    return 0x10000 + ((static_cast<Cardinal>(C) - 0xD800) << 10) + (Text[Index] - 0xDC00);
  return C;
}

const Char* oxFindChar(const Char* Buffer, Integer Count, Char C) noexcept {
  if (!Buffer || Count < 1) return nullptr;
  for (Integer I = 0; I < Count; ++I)
    if (Buffer[I] == C) return Buffer + I;
  return nullptr;
}

const AnsiChar* oxFindAnsiChar(const AnsiChar* Buffer, Integer Count, AnsiChar C) noexcept {
  if (!Buffer || Count < 1) return nullptr;
  return static_cast<const AnsiChar*>(
      std::memchr(Buffer, static_cast<unsigned char>(C), static_cast<size_t>(Count)));
}

Integer oxPosChar(Char C, const UnicodeString& Text) noexcept {
  size_t P = Text.find(C);
  return P == UnicodeString::npos ? 0 : static_cast<Integer>(P) + 1;
}

Integer oxCountChars(const Char* Buffer, Integer Count, const TOXCCharSet& CharSet) noexcept {
  if (!Buffer) return 0;
  Integer N = 0;
  for (Integer I = 0; I < Count; ++I)
    if (CharSet.Contains(Buffer[I])) ++N;
  return N;
}

Integer oxPos(const UnicodeString& SubText, const UnicodeString& Text, Boolean IgnoreCase, Integer Offset) {
  if (IgnoreCase) return Pos(oxUpperCase(SubText), oxUpperCase(Text), Offset);
  return Pos(SubText, Text, Offset);
}

Integer oxPosEx(const UnicodeString& SubText, const UnicodeString& Text, Boolean IgnoreCase,
                Boolean WholeWords, Integer Offset) {
  if (IgnoreCase) return FindWord(oxUpperCase(SubText), oxUpperCase(Text), WholeWords, Offset);
  return FindWord(SubText, Text, WholeWords, Offset);
}

Boolean oxFindBytes(const void* Pattern, const void* Buffer, Integer PatternLength, Integer EndOffset,
                    Integer StartOffset, Integer& Position) noexcept {
  if (!Pattern || !Buffer || PatternLength < 1 || StartOffset < 0) return false;
  if (static_cast<Int64>(EndOffset) - StartOffset < PatternLength) return false;
  const Byte* P = static_cast<const Byte*>(Pattern);
  const Byte* B = static_cast<const Byte*>(Buffer);
  const Byte First = P[0];
  const Byte Last = P[PatternLength - 1];
  const Integer LastStart = EndOffset - PatternLength;
  for (Integer I = StartOffset; I <= LastStart; ++I) {
    if (B[I] == First && B[I + PatternLength - 1] == Last &&
        std::memcmp(B + I, P, static_cast<size_t>(PatternLength)) == 0) {
      Position = I;
      return true;
    }
  }
  return false;
}

Boolean oxFindString(const UnicodeString& Text, const void* Buffer, Integer BufferBytes, Integer StartOffset,
                     Integer& Position) noexcept {
  if (Text.size() > static_cast<size_t>(std::numeric_limits<Integer>::max() / 2)) return false;
  const Integer PatternBytes = static_cast<Integer>(Text.size() * sizeof(Char));
  Integer From = StartOffset;
  Integer Found = 0;
  while (oxFindBytes(Text.data(), Buffer, PatternBytes, BufferBytes, From, Found)) {
    if (Found % 2 == 0) {
      Position = Found;
      return true;
    }
    From = Found + 1;
  }
  return false;
}

void oxCopyToBuffer(Char* Dest, const UnicodeString& Source, Integer Count) noexcept {
  if (!Dest || Count < 1) return;
  std::memset(Dest, 0, static_cast<size_t>(Count) * sizeof(Char));
  size_t N = std::min(static_cast<size_t>(Count), Source.size());
  if (N) std::memcpy(Dest, Source.data(), N * sizeof(Char));
}

// ---------------------------------------------------------------------------------------------
// Splitting.

Integer oxSplitString(const UnicodeString& Text, const UnicodeString& Delimiters,
                      std::vector<UnicodeString>& Parts, Integer Flags) {
  Parts.clear();
  if (Text.empty()) return 0;
  Split(Text, Delimiters, Flags,
        [&Parts](const Char* P, Integer N) { Parts.emplace_back(P, static_cast<size_t>(N)); });
  return static_cast<Integer>(Parts.size());
}

Integer oxSplitStringAsIntegerArray(const UnicodeString& Text, Char Delimiter, Integer* Values,
                                    Integer Capacity) {
  if (!Values || Capacity < 1 || Text.empty()) return 0;
  Integer Count = 0;
  Split(Text, UnicodeString(1, Delimiter), 0, [&](const Char* P, Integer N) {
    if (Count < Capacity) Values[Count] = static_cast<Integer>(oxStrToInt64Def(P, N, 0));
    ++Count;
  });
  return Count;
}

// ---------------------------------------------------------------------------------------------
// Case and comparison.

UnicodeString oxLowerCase(const UnicodeString& Text) {
  return MapCase(Text, [](UChar32 C) { return u_tolower(C); });
}

UnicodeString oxUpperCase(const UnicodeString& Text) {
  return MapCase(Text, [](UChar32 C) { return u_toupper(C); });
}

Char oxUpperCaseChar(Char C) noexcept {
  if (oxIsHighSurrogate(C) || oxIsLowSurrogate(C)) return C;
  UChar32 M = u_toupper(static_cast<UChar32>(C));
  return M <= 0xFFFF ? static_cast<Char>(M) : C;
}

UnicodeString oxCapitalizeWords(const UnicodeString& Text, Boolean KeepCase) {
  UnicodeString R = KeepCase ? Text : oxLowerCase(Text);
  for (size_t I = 0; I < R.size(); ++I)
    if (I == 0 || (R[I - 1] != u'\'' && oxIsWordSeparator(R[I - 1]))) R[I] = oxUpperCaseChar(R[I]);
  return R;
}

UnicodeString oxCapitalizeFirst(const UnicodeString& Text) {
  UnicodeString R = oxLowerCase(Text);
  for (Char& C : R) {
    Char U = oxUpperCaseChar(C);
    if (U != C) {
      C = U;
      break;
    }
  }
  return R;
}

Integer oxCompareStrings(const UnicodeString& A, const UnicodeString& B, Boolean IgnoreCase) {
  return IgnoreCase ? AnsiCompareText(A, B) : AnsiCompareStr(A, B);
}

Integer oxCompareStringBuffers(const Char* A, const Char* B, Integer LengthA, Integer LengthB,
                               Boolean IgnoreCase) {
  auto View = [](const Char* P, Integer Length) {
    if (!P) return UnicodeString();
    if (Length < 0) return UnicodeString(P);
    return UnicodeString(P, static_cast<size_t>(Length));
  };
  return oxCompareStrings(View(A, LengthA), View(B, LengthB), IgnoreCase);
}

Boolean oxSameText(const UnicodeString& A, const UnicodeString& B) {
  return A.size() == B.size() && oxCompareStrings(A, B, true) == 0;
}

Boolean oxBeginsWith(const UnicodeString& Text, const UnicodeString& Prefix, Boolean IgnoreCase) {
  if (Prefix.size() > Text.size()) return false;
  const Integer N = static_cast<Integer>(Prefix.size());
  return oxCompareStringBuffers(Text.data(), Prefix.data(), N, N, IgnoreCase) == 0;
}

Boolean oxEndsWith(const UnicodeString& Text, const UnicodeString& Suffix, Boolean IgnoreCase) {
  if (Suffix.size() > Text.size()) return false;
  const Integer N = static_cast<Integer>(Suffix.size());
  return oxCompareStringBuffers(Text.data() + (Text.size() - Suffix.size()), Suffix.data(), N, N,
                                IgnoreCase) == 0;
}

Boolean oxStringInArray(const UnicodeString& Text, std::span<const UnicodeString> Items, Boolean IgnoreCase) {
  for (const UnicodeString& Item : Items)
    if (Item == Text || (IgnoreCase && oxSameText(Item, Text))) return true;
  return false;
}

Integer oxLogicalCompare(const Char* A, Integer LengthA, const Char* B, Integer LengthB, Boolean IgnoreCase) {
  if (!A) LengthA = 0;
  if (!B) LengthB = 0;
  Integer IA = 0;
  Integer IB = 0;
  while (IA < LengthA) {
    if (IB >= LengthB) return 1;
    const bool DigitA = oxIsDigit(A[IA]);
    const bool DigitB = oxIsDigit(B[IB]);
    Integer R;
    if (DigitA && DigitB) {
      Integer EA = IA;
      while (EA < LengthA && oxIsDigit(A[EA]))
        ++EA;
      Integer EB = IB;
      while (EB < LengthB && oxIsDigit(B[EB]))
        ++EB;
      R = CompareDigitRuns(A + IA, EA - IA, B + IB, EB - IB);
      IA = EA;
      IB = EB;
    } else if (DigitA || DigitB) {
      R = oxCompareStringBuffers(A + IA, B + IB, 1, 1, IgnoreCase);
      ++IA;
      ++IB;
    } else {
      Integer EA = IA;
      while (EA < LengthA && !oxIsDigit(A[EA]))
        ++EA;
      Integer EB = IB;
      while (EB < LengthB && !oxIsDigit(B[EB]))
        ++EB;
      R = oxCompareStringBuffers(A + IA, B + IB, EA - IA, EB - IB, IgnoreCase);
      IA = EA;
      IB = EB;
    }
    if (R != 0) return R;
  }
  return IB >= LengthB ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------
// Replacing and trimming.

UnicodeString oxStringReplace(const UnicodeString& Text, const UnicodeString& Pattern,
                              const UnicodeString& Replacement, Boolean IgnoreCase, Boolean WholeWords) {
  if (Pattern.empty() || Text.empty()) return Text;
  // Case mapping keeps lengths, so positions found in the upper-cased copy hold in Text.
  const UnicodeString SearchText = IgnoreCase ? oxUpperCase(Text) : UnicodeString();
  const UnicodeString SearchPattern = IgnoreCase ? oxUpperCase(Pattern) : UnicodeString();
  const UnicodeString& InText = IgnoreCase ? SearchText : Text;
  const UnicodeString& InPattern = IgnoreCase ? SearchPattern : Pattern;
  const Integer Len = static_cast<Integer>(Text.size());
  const Integer PatternLen = static_cast<Integer>(Pattern.size());
  UnicodeString Result;
  Integer Position = 1;
  while (Position <= Len) {
    Integer Match = FindWord(InPattern, InText, WholeWords, Position);
    if (Match == 0) {
      if (Position == 1) return Text;
      Result.append(Text, static_cast<size_t>(Position - 1));
      break;
    }
    Result.append(Text, static_cast<size_t>(Position - 1), static_cast<size_t>(Match - Position));
    Result += Replacement;
    Position = Match + PatternLen;
  }
  return Result;
}

UnicodeString oxReplaceChar(const UnicodeString& Text, Char OldChar, Char NewChar) {
  if (OldChar == NewChar) return Text;
  size_t End = Text.find(u'\0');
  if (End == UnicodeString::npos) End = Text.size();
  size_t First = Text.find(OldChar);
  if (First == UnicodeString::npos || First >= End) return Text;
  UnicodeString R(Text);
  for (size_t I = First; I < End; ++I)
    if (R[I] == OldChar) R[I] = NewChar;
  return R;
}

UnicodeString oxReplaceChars(const UnicodeString& Text, const UnicodeString& Chars, Char NewChar) {
  UnicodeString R(Text);
  for (Char C : Chars)
    R = oxReplaceChar(R, C, NewChar);
  return R;
}

UnicodeString oxRemoveChar(const UnicodeString& Text, Char C) {
  return oxStringReplace(Text, UnicodeString(1, C), UnicodeString(), false, false);
}

UnicodeString oxRemoveDiacritics(const UnicodeString& Text) {
  auto Builder = TOXCStringBuilder::Lease(static_cast<Integer>(Text.size()));
  for (Char C : Text) {
    Char B = C;
    if (C >= 0x00C0 && C <= 0x00C6)
      B = u'A';
    else if (C >= 0x00C8 && C <= 0x00CB)
      B = u'E';
    else if (C >= 0x00CC && C <= 0x00CF)
      B = u'I';
    else if (C >= 0x00D2 && C <= 0x00D6)
      B = u'O';
    else if (C >= 0x00D9 && C <= 0x00DC)
      B = u'U';
    else if (C >= 0x00E0 && C <= 0x00E6)
      B = u'a';
    else if (C >= 0x00E8 && C <= 0x00EB)
      B = u'e';
    else if (C >= 0x00EC && C <= 0x00EF)
      B = u'i';
    else if (C >= 0x00F2 && C <= 0x00F6)
      B = u'o';
    else if (C >= 0x00F9 && C <= 0x00FC)
      B = u'u';
    else if (C == 0x010D)
      B = u'c';
    else if (C == 0x0159)
      B = u'r';
    else if (C == 0x017E)
      B = u'z';
    else if (C == 0x0401)
      B = 0x0415;
    else if (C == 0x0451)
      B = 0x0435;
    Builder->Append(B);
  }
  return Builder->ToString();
}

UnicodeString oxReplaceLineBreaks(const UnicodeString& Text, const UnicodeString& Replacement) {
  UnicodeString R = oxStringReplace(Text, UnicodeString{CR, LF}, Replacement, false, false);
  R = oxStringReplace(R, UnicodeString(1, CR), Replacement, false, false);
  return oxStringReplace(R, UnicodeString(1, LF), Replacement, false, false);
}

UnicodeString oxUnescapeLineBreaks(const UnicodeString& Text) {
  return oxStringReplace(Text, u"\\n", UnicodeString{CR, LF}, false, false);
}

UnicodeString oxDupeString(const UnicodeString& Text, Integer Count) {
  const Int64 Total = static_cast<Int64>(Text.size()) * Count;
  if (Count <= 0 || Total <= 0) return {};
  if (Total > std::numeric_limits<Integer>::max()) OutOfMemoryError();
  auto Builder = TOXCStringBuilder::Lease(static_cast<Integer>(Total));
  for (Integer I = 0; I < Count; ++I)
    Builder->Append(Text);
  return Builder->ToString();
}

UnicodeString oxTrim(const UnicodeString& Text) {
  size_t First = 0;
  size_t Last = Text.size();
  while (First < Last && oxIsBlank(Text[First]))
    ++First;
  while (Last > First && oxIsBlank(Text[Last - 1]))
    --Last;
  if (First == 0 && Last == Text.size()) return Text;
  return Text.substr(First, Last - First);
}

// =============================================================================================
// Encodings.

namespace {

// Code page to encoding; the dictionary owns the encodings, so that freeing it frees them.
struct TEncodingCache {
  TOwned<TOXCCriticalSection> Lock{CreateObject<TOXCCriticalSection>(nullptr, u"TOXCEncodings")};
  TOwned<TOXCDictionary<Integer, TEncoding*>> Map{
      CreateObject<TOXCDictionary<Integer, TEncoding*>>(TDictionaryOwnerships{doOwnsValues})};
};

std::mutex GCacheCreation;
std::atomic<TEncodingCache*> GCache{nullptr};

// Made at module start; a caller that comes earlier makes it, so nobody meets a missing cache.
TEncodingCache& Cache() {
  TEncodingCache* C = GCache.load(std::memory_order_acquire);
  if (C) return *C;
  std::lock_guard<std::mutex> Guard(GCacheCreation);
  C = GCache.load(std::memory_order_acquire);
  if (!C) {
    C = new TEncodingCache();
    GCache.store(C, std::memory_order_release);
  }
  return *C;
}

}  // namespace

TEncoding* oxEncodingASCII() {
  try {
    return TEncoding::ASCII();
  } catch (const Exception&) {
    return TEncoding::ANSI();
  }
}

TEncoding* TOXCEncodings::Get(Integer CodePage) {
  if (CodePage == 0) return TEncoding::ANSI()->IsSingleByte() ? TEncoding::ANSI() : oxEncodingASCII();
  TEncodingCache& C = Cache();
  TOXCLockGuard Guard(*C.Lock);
  TEncoding* Result = nullptr;
  if (C.Map->TryGetValue(CodePage, Result)) return Result;
  TOwned<TEncoding> Made(TEncoding::GetEncoding(CodePage));
  C.Map->Add(CodePage, Made.get());
  return Made.release();
}

TEncoding* TOXCEncodings::Get(const UnicodeString& Name) {
  if (oxSameText(Name, u"utf-16be")) return TEncoding::BigEndianUnicode();
  if (oxSameText(Name, u"utf-16")) return TEncoding::Unicode();
  if (oxSameText(Name, u"utf-8")) return TEncoding::UTF8();
  TOwned<TEncoding> Temporary(TEncoding::GetEncoding(Name));
  return Get(static_cast<Integer>(Temporary->CodePage()));
}

TEncoding* TOXCEncodings::Default() {
  return Get(oxDefaultCodePage.load());
}

Integer oxDetectEncoding(const TBytes& Bytes, TEncoding*& Encoding, TEncoding* DefaultEncoding) {
  static const Byte UTF8Mark[] = {0xEF, 0xBB, 0xBF};
  auto StartsWith = [&Bytes](const Byte* Mark, size_t Length) {
    return Bytes.size() >= Length && std::memcmp(Bytes.data(), Mark, Length) == 0;
  };
  if (StartsWith(UTF8Mark, 3)) {
    Encoding = TEncoding::UTF8();
    return 3;
  }
  static const Byte LEMark[] = {0xFF, 0xFE};
  if (StartsWith(LEMark, 2)) {
    Encoding = TEncoding::Unicode();
    return 2;
  }
  static const Byte BEMark[] = {0xFE, 0xFF};
  if (StartsWith(BEMark, 2)) {
    Encoding = TEncoding::BigEndianUnicode();
    return 2;
  }
  Encoding = DefaultEncoding ? DefaultEncoding : TEncoding::ANSI();
  return 0;
}

TEncoding* oxDetectEncoding(TStream* Stream, TEncoding* DefaultEncoding) {
  if (!Stream) return DefaultEncoding ? DefaultEncoding : TEncoding::ANSI();
  const Int64 Start = Stream->Position();
  TBytes Head(3);
  Int64 Read = Stream->Read(Head.data(), 3);
  Head.resize(static_cast<size_t>(std::max<Int64>(Read, 0)));
  TEncoding* Encoding = nullptr;
  Integer MarkLength = oxDetectEncoding(Head, Encoding, DefaultEncoding);
  Stream->SetPosition(Start + MarkLength);
  return Encoding;
}

void oxLoadText(TStream* Stream, TEncoding* DefaultEncoding, TEncoding*& Encoding, UnicodeString& Text) {
  Encoding = oxDetectEncoding(Stream, DefaultEncoding);
  Text.clear();
  if (!Stream) return;
  const Int64 Remaining = Stream->Size() - Stream->Position();
  if (Remaining <= 0) return;
  if (Remaining > std::numeric_limits<Integer>::max()) OutOfMemoryError();
  const Integer Count = static_cast<Integer>(Remaining);
  if (Encoding->CodePage() == CP_UTF16LE) {
    Text.resize(static_cast<size_t>(Count / 2));
    Stream->ReadBuffer(Text.data(), static_cast<Int64>(Text.size() * sizeof(Char)));
    if (Count % 2) {
      Byte Dropped;
      Stream->ReadBuffer(&Dropped, 1);
    }
    return;
  }
  TBytes Bytes(static_cast<size_t>(Count));
  Stream->ReadBuffer(Bytes.data(), Count);
  try {
    Text = Encoding->GetString(Bytes);
  } catch (const Exception&) {
    Encoding = TOXCEncodings::Default();
    Text = Encoding->GetString(Bytes);
  }
}

void oxLoadText(TStream* Stream, TEncoding* DefaultEncoding, UnicodeString& Text) {
  TEncoding* Encoding = nullptr;
  oxLoadText(Stream, DefaultEncoding, Encoding, Text);
}

// =============================================================================================
// String builder.

namespace {

std::atomic<TOXCStringBuilder*> GBuilderPool[TOXCStringBuilder::PoolSize];

}  // namespace

TOXCStringBuilder::TOXCStringBuilder(Integer ACapacity) {
  SetCapacity(ACapacity);
}

TOXCStringBuilder* TOXCStringBuilder::Get(Integer ACapacity) {
  for (auto& Slot : GBuilderPool) {
    TOXCStringBuilder* Builder = Slot.exchange(nullptr, std::memory_order_acq_rel);
    if (Builder) {
      Builder->FLength = 0;
      try {
        Builder->SetCapacity(ACapacity);
      } catch (...) {
        Builder->Free();
        throw;
      }
      return Builder;
    }
  }
  return new TOXCStringBuilder(ACapacity);
}

void TOXCStringBuilder::Release() {
  if (FCapacity >= MaxPooledCapacity) {
    Free();
    return;
  }
  TOXCStringBuilder* Carried = this;
  for (auto& Slot : GBuilderPool) {
    Carried = Slot.exchange(Carried, std::memory_order_acq_rel);
    if (!Carried) return;
  }
  Carried->Free();
}

TOXCStringBuilder& TOXCStringBuilder::Append(const Char* Chars, Integer Count) {
  if (!Chars || Count < 1) return *this;
  const Int64 Needed = static_cast<Int64>(FLength) + Count;
  if (Needed > std::numeric_limits<Integer>::max()) OutOfMemoryError();
  if (Needed > FCapacity) {
    // The source may be this builder's own buffer, which growing moves.
    const Char* Begin = FData.data();
    const bool Own = Begin && std::less_equal<const Char*>()(Begin, Chars) &&
                     std::less<const Char*>()(Chars, Begin + FCapacity);
    const std::ptrdiff_t Offset = Own ? Chars - Begin : 0;
    Grow(static_cast<Integer>(Needed));
    if (Own) Chars = FData.data() + Offset;
  }
  FastMove(Chars, FData.data() + FLength, Count * static_cast<Integer>(sizeof(Char)));
  FLength += Count;
  return *this;
}

TOXCStringBuilder& TOXCStringBuilder::Append(Char C) {
  if (FLength == FCapacity) {
    if (FLength == std::numeric_limits<Integer>::max()) OutOfMemoryError();
    Grow(FLength + 1);
  }
  FData[FLength++] = C;
  return *this;
}

TOXCStringBuilder& TOXCStringBuilder::Append(Integer Value) {
  return Append(IntToStr(Value));
}

TOXCStringBuilder& TOXCStringBuilder::AppendPart(const UnicodeString& Text, Integer Start, Integer Count) {
  const Int64 Len = static_cast<Int64>(Text.size());
  const Int64 N = Count < 0 ? Len - Start : Count;
  if (Start < 0 || N < 0 || Start + N > Len) RaiseRange(SysConst::SListIndexError, {Start});
  return Append(Text.data() + Start, static_cast<Integer>(N));
}

TOXCStringBuilder& TOXCStringBuilder::Insert(Integer Index, const UnicodeString& Text) {
  if (Index < 0) RaiseRange(OXCStringsConst::SParamIsNegative, {u"Index"});
  if (Index > FLength) RaiseRange(SysConst::SListIndexError, {Index});
  if (Text.empty()) return *this;
  const Int64 Needed = static_cast<Int64>(FLength) + static_cast<Int64>(Text.size());
  if (Needed > std::numeric_limits<Integer>::max()) OutOfMemoryError();
  const Integer Count = static_cast<Integer>(Text.size());
  if (Needed > FCapacity) Grow(static_cast<Integer>(Needed));
  FastMove(FData.data() + Index, FData.data() + Index + Count,
           (FLength - Index) * static_cast<Integer>(sizeof(Char)));
  FastMove(Text.data(), FData.data() + Index, Count * static_cast<Integer>(sizeof(Char)));
  FLength += Count;
  return *this;
}

void TOXCStringBuilder::SetCapacity(Integer Value) {
  if (Value == FCapacity) return;
  if (Value < FLength) RaiseRange(SysConst::SListCapacityError, {Value});
  FData.resize(static_cast<size_t>(Value));
  FData.shrink_to_fit();
  FCapacity = Value;
}

void TOXCStringBuilder::SetLength(Integer Value) {
  if (Value < 0) RaiseRange(OXCStringsConst::SParamIsNegative, {u"Value"});
  if (Value > FCapacity) Grow(Value);
  FLength = Value;
}

void TOXCStringBuilder::Grow(Integer Needed) {
  Int64 NewCapacity = static_cast<Int64>(FCapacity) * 3 / 2;
  if (Needed > NewCapacity) NewCapacity = static_cast<Int64>(Needed) * 2;
  if (NewCapacity > std::numeric_limits<Integer>::max()) NewCapacity = Needed;
  SetCapacity(static_cast<Integer>(NewCapacity));
}

UnicodeString TOXCStringBuilder::ToString() const {
  if (FLength < 1) return {};
  return UnicodeString(FData.data(), static_cast<size_t>(FLength));
}

UnicodeString TOXCStringBuilder::ToString(Integer Start, Integer Count) const {
  if (Count == 0) return {};
  if (Count < 0) RaiseRange(OXCStringsConst::SParamIsNegative, {u"ACount"});
  if (Start < 0 || Start >= FLength) RaiseRange(SysConst::SListIndexError, {Start});
  if (static_cast<Int64>(Start) + Count > FLength) RaiseRange(SysConst::SListIndexError, {Start + Count - 1});
  return UnicodeString(FData.data() + Start, static_cast<size_t>(Count));
}

// =============================================================================================
// Hexadecimal codes.

namespace {

// The two digits of every byte, fixed at compile time: ready before any module runs.
struct THexTable {
  Char Digits[256][2];
  constexpr THexTable() : Digits() {
    constexpr const char16_t* Hex = u"0123456789abcdef";
    for (int B = 0; B < 256; ++B) {
      Digits[B][0] = Hex[B >> 4];
      Digits[B][1] = Hex[B & 15];
    }
  }
};
constexpr THexTable HexTable;

}  // namespace

UnicodeString TOXCHexcode::Encode(const void* Buffer, Integer Count) {
  if (!Buffer || Count < 1) return {};
  const Byte* B = static_cast<const Byte*>(Buffer);
  UnicodeString R(static_cast<size_t>(Count) * 2, u'\0');
  for (Integer I = 0; I < Count; ++I) {
    R[2 * I] = HexTable.Digits[B[I]][0];
    R[2 * I + 1] = HexTable.Digits[B[I]][1];
  }
  return R;
}

UnicodeString TOXCHexcode::Encode(TStream* Stream) {
  if (!Stream) return {};
  if (auto* Memory = dynamic_cast<TCustomMemoryStream*>(Stream)) {
    if (Memory->Size() > std::numeric_limits<Integer>::max() / 2) OutOfMemoryError();
    return Encode(Memory->Memory(), static_cast<Integer>(Memory->Size()));
  }
  const Int64 Size = Stream->Size();
  if (Size > std::numeric_limits<Integer>::max() / 2) OutOfMemoryError();
  Stream->SetPosition(0);
  if (Size <= 0) return {};
  TBytes Block(static_cast<size_t>(Size));
  Stream->ReadBuffer(Block.data(), Size);
  return Encode(Block.data(), static_cast<Integer>(Size));
}

Char* TOXCHexcode::EncodeWord(Word Value, Char* Dest) noexcept {
  const Char* High = HexTable.Digits[Value >> 8];
  const Char* Low = HexTable.Digits[Value & 0xFF];
  Dest[0] = High[0];
  Dest[1] = High[1];
  Dest[2] = Low[0];
  Dest[3] = Low[1];
  return Dest + 4;
}

Boolean TOXCHexcode::TryDecodeDigit(Char C, Byte& Nibble) noexcept {
  if (C >= u'0' && C <= u'9')
    Nibble = static_cast<Byte>(C - u'0');
  else if (C >= u'A' && C <= u'F')
    Nibble = static_cast<Byte>(C - u'A' + 10);
  else if (C >= u'a' && C <= u'f')
    Nibble = static_cast<Byte>(C - u'a' + 10);
  else
    return false;
  return true;
}

Boolean TOXCHexcode::TryDecodeByte(Char High, Char Low, Byte& Value) noexcept {
  Byte H = 0;
  Byte L = 0;
  if (!TryDecodeDigit(High, H) || !TryDecodeDigit(Low, L)) return false;
  Value = static_cast<Byte>(H * 16 + L);
  return true;
}

Byte TOXCHexcode::DecodeByte(Char High, Char Low) noexcept {
  Byte Value = 0;
  return TryDecodeByte(High, Low, Value) ? Value : 0;
}

Boolean TOXCHexcode::Decode(const UnicodeString& Text, TStream* Stream) {
  if (!Stream || Text.empty() || Text.size() % 2) return false;
  // Every pair is checked before the stream is touched, so a bad digit leaves it as it was.
  TBytes Bytes(Text.size() / 2);
  for (size_t I = 0; I < Bytes.size(); ++I)
    if (!TryDecodeByte(Text[2 * I], Text[2 * I + 1], Bytes[I])) return false;
  const Int64 Start = Stream->Position();
  const Int64 End = Start + static_cast<Int64>(Bytes.size());
  if (End > Stream->Size()) Stream->SetSize(End);
  Stream->SetPosition(Start);
  Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return true;
}

// =============================================================================================

void InitializeStrings() {
  Cache();
}

void FinalizeStrings() {
  delete GCache.exchange(nullptr, std::memory_order_acq_rel);
  for (auto& Slot : GBuilderPool)
    if (TOXCStringBuilder* Builder = Slot.exchange(nullptr, std::memory_order_acq_rel)) Builder->Free();
}
