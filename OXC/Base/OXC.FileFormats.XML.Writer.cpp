/*
 * Writes XML as UTF-8 to a stream through two stacked writers. The raw writer checks the order of
 * calls with a state table, escapes text, and collects UTF-16 in FBuffer, which FlushBuffer
 * encodes and passes to the stream. The well-formed writer wraps it, checks names, attributes and
 * namespace prefixes first, and then forwards the call. A start tag stays open until the next
 * content, child or end call, so attributes must come directly after their element, and prefixes
 * are resolved at that later call, when the tag's declarations are known. Errors surface as
 * exceptions, except in Close of the raw writer, which records them in the state alone.
 */
#include "OXC/Base/OXC.FileFormats.XML.Writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OXC/Base/OXC.Utils.Strings.UTF8.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

const char16_t* const SInvalidState = u"Invalid state (FState = %d, AToken = %d)";
const char16_t* const SInvalidHighSurrogate =
    u"Invalid high surrogate character (%s). A high surrogate character must have a value from range "
    u"(0xD800 - 0xDBFF).";
const char16_t* const SInvalidSurrogatePair =
    u"The surrogate pair (%s, %s) is invalid. A high surrogate character (0xD800 - 0xDBFF) must always be "
    u"paired with a low surrogate character (0xDC00 - 0xDFFF).";
const char16_t* const SMissingLowSurrogate =
    u"The surrogate pair is invalid. Missing a low surrogate character.";
const char16_t* const SInvalidCharacter = u"The %s is an invalid character.";
const char16_t* const SEmptyLocalName = u"The empty string is not a valid local name.";
const char16_t* const SEmptyName = u"The empty string is not a valid name.";
const char16_t* const SInvalidNameChar =
    u"Invalid name character in \"%s\". The %d character, hexadecimal value %s, cannot be included in a "
    u"name.";
const char16_t* const SNoStartTag = u"There was no XML start tag open.";
const char16_t* const SInvalidForLocalName = u"The %s is invalid for local name";
const char16_t* const SDuplicateAttribute = u"\"%s\" is a duplicate attribute name.";
const char16_t* const SUnknownPrefix = u"Unable to find namespace for the \"%s\" prefix";
const char16_t* const SExpectedButSpecified = u"The %s expected, but %s specified.";

// The addresses bound to the prefixes "xmlns" and "xml" before any element is written; the
// well-formed writer puts them at the bottom of FNamespaces.
const char16_t* const SXmlnsNamespace = u"http://www.w3.org/2000/xmlns/";
const char16_t* const SXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

bool IsSurrogate(Char C) {
  return C >= 0xD800 && C <= 0xDFFF;
}
// This class leaves out TAB, LF, CR, both quotes, "&", "<" and ">", so WriteTextBlock can use it
// for text as well as for attribute values and decide about those characters one by one.
bool IsAttributeValueChar(Char C) {
  return (oxXMLCharProperties[C] & oxXMLCharAttrValue) != 0;
}
// This class leaves out "&", "<" and "]"; the comment and raw paths add them back by hand because
// they write markup characters unchanged.
bool IsTextChar(Char C) {
  return (oxXMLCharProperties[C] & oxXMLCharText) != 0;
}

UnicodeString Hex4(Char C) {
  Char Digits[4];
  TOXCHexcode::EncodeWord(C, Digits);
  return UnicodeString(Digits, 4);
}

// Raised for empty names and empty CDATA or comment text before the raw writer changes its state,
// so FState and the element stack stay as they were.
[[noreturn]] void AssertionFailed() {
  throw EAssertionFailed(UnicodeString(u"Assertion failed"));
}

// The surrogate rule shared by every writing path and by the checks made before writing: P points
// at a surrogate; returns 2 for a well-formed pair and raises for anything else.
Integer CheckSurrogateAt(const Char* P, const Char* End) {
  // A pair must begin with its high half, so a low one found first is already an error, whatever
  // follows it.
  if (oxXMLIsLowSurrogate(*P)) throw EOXCXMLArgumentException(Format(SInvalidHighSurrogate, {Hex4(*P)}));
  // A high half at the very end is refused even if the low half would come with the next call: a
  // pair has to arrive within one text.
  if (P + 1 >= End) throw EOXCXMLArgumentException(UnicodeString(SMissingLowSurrogate));
  if (!oxXMLIsLowSurrogate(P[1]))
    throw EOXCXMLInvalidSurrogatePairException(Format(SInvalidSurrogatePair, {Hex4(P[0]), Hex4(P[1])}));
  return 2;
}

// Name characters by the class table; with AllowColon a colon counts anywhere, also first.
void CheckNameChars(const UnicodeString& Name, bool AllowColon) {
  for (std::size_t I = 0; I < Name.size(); ++I) {
    Char C = Name[I];
    // The first character has the stricter class: "a1" passes, while "1a" fails at index 0. The
    // position in the message counts from 0.
    bool Ok = (AllowColon && C == u':') || (I == 0 ? oxXMLIsNameStartChar(C) : oxXMLIsNameChar(C));
    if (!Ok) throw EOXCXMLException(Format(SInvalidNameChar, {Name, static_cast<Integer>(I), Hex4(C)}));
  }
}

void CheckLocalName(const UnicodeString& Name) {
  if (Name.empty()) throw EOXCXMLArgumentException(UnicodeString(SEmptyLocalName));
  CheckNameChars(Name, false);
}

#if defined(__SSE2__)
// The closer look of CopyPlainRun at a block of eight that is not plain below U+D800: whether it
// holds only characters from the blank up, none of them a quote, "&", "<" or ">", and above U+D7FF
// only U+E000 to U+FFFD and well-formed pairs. P[8] must be readable; InRun says that P[-1]
// belongs to the run already. Out of line: the plain blocks should not pay for it.
[[gnu::noinline]] bool IsWideBlockPlain(const Char* P, bool InRun) noexcept {
  // A low surrogate first in the block must close a pair that the run already holds.
  if (oxXMLIsLowSurrogate(*P) && !(InRun && oxXMLIsHighSurrogate(P[-1]))) return false;
  // Keeps the top six bits, which tell the two kinds of surrogates apart: 0xD83D becomes 0xD800
  // and 0xDE00 becomes 0xDC00.
  const __m128i Tens = _mm_set1_epi16(static_cast<short>(0xFC00));
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  // The same block shifted by one character, so that each lane of V can be compared with its
  // successor. This load is what reads P[8].
  const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
  const __m128i Marks = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi16(V, _mm_set1_epi16(u'"')), _mm_cmpeq_epi16(V, _mm_set1_epi16(u'&'))),
      _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(V, _mm_set1_epi16(u'\'')), _mm_cmpeq_epi16(V, _mm_set1_epi16(u'<'))),
          _mm_cmpeq_epi16(V, _mm_set1_epi16(u'>'))));
  // Non-zero lanes: below the blank or above U+FFFD.
  const __m128i Range = _mm_or_si128(_mm_subs_epu16(_mm_set1_epi16(0x20), V),
                                     _mm_subs_epu16(V, _mm_set1_epi16(static_cast<short>(0xFFFD))));
  // Non-zero lanes: a high surrogate not followed by a low one, or a character other than a high
  // surrogate followed by a low one.
  const __m128i Unpaired =
      _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(V, Tens), _mm_set1_epi16(static_cast<short>(0xD800))),
                    _mm_cmpeq_epi16(_mm_and_si128(Next, Tens), _mm_set1_epi16(static_cast<short>(0xDC00))));
  // The block passes when no lane has a mark or a pairing error and the saturated differences are
  // all 0. A TAB gives 0x20 - 0x09 = 0x17 and fails, as does U+FFFE with 0xFFFE - 0xFFFD = 1.
  return _mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(Marks, Unpaired),
                                            _mm_cmpeq_epi16(Range, _mm_setzero_si128()))) == 0xFFFF;
}
#endif

// Copies to Dst the leading run of [P, End) that the text and attribute-value paths write
// unchanged, eight characters at a time, and returns its length; the caller goes on from there one
// character at a time. Below U+D800 that run is everything from the blank up but the quotes, "&",
// "<" and ">"; a block with higher characters passes if they are U+E000 to U+FFFD or well-formed
// surrogate pairs, so that text outside the basic plane stays on the fast path.
inline std::ptrdiff_t CopyPlainRun(const Char* P, const Char* End, Char* Dst) noexcept {
  // Remembered for two reasons: to return the length, and to know whether P[-1] is part of this
  // run and may be looked at.
  const Char* const Start = P;
#if defined(__SSE2__)
  const __m128i Blank = _mm_set1_epi16(0x20), Last = _mm_set1_epi16(static_cast<short>(0xD7FF));
  const __m128i Quote = _mm_set1_epi16(u'"'), Amp = _mm_set1_epi16(u'&'), Apos = _mm_set1_epi16(u'\'');
  const __m128i Lt = _mm_set1_epi16(u'<'), Gt = _mm_set1_epi16(u'>'), Zero = _mm_setzero_si128();
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(V, Quote), _mm_cmpeq_epi16(V, Amp)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(V, Apos), _mm_cmpeq_epi16(V, Lt)), _mm_cmpeq_epi16(V, Gt)));
    // Non-zero lanes: above U+D7FF; below the blank or above U+D7FF.
    const __m128i Above = _mm_subs_epu16(V, Last);
    // SSE2 has no unsigned 16-bit comparison, so saturating subtraction stands in for it: a lane
    // is 0 exactly when the character lies from U+0020 to U+D7FF.
    const __m128i Range = _mm_or_si128(_mm_subs_epu16(Blank, V), Above);
    // A lane is all ones when its character is in range and no mark. When this fails although
    // nothing lies above U+D7FF, the cause is a mark or a control character, which the closer look
    // would refuse too, so the loop stops at once.
    const __m128i Fine = _mm_andnot_si128(Marks, _mm_cmpeq_epi16(Range, Zero));
    // Only a block with characters above U+D7FF gets the closer look, which needs the character
    // after the block.
    if (_mm_movemask_epi8(Fine) != 0xFFFF && (_mm_movemask_epi8(_mm_cmpeq_epi16(Above, Zero)) == 0xFFFF ||
                                              End - P < 9 || !IsWideBlockPlain(P, P > Start)))
      break;
    // The whole block is stored, so Dst needs room for as many characters as [P, End) holds.
    // WriteTextBlock ensures this by cutting End to the room left in the buffer.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), V);
    P += 8;
    Dst += 8;
  }
  // A pair that the end of the run cuts goes to the caller whole.
  if (P > Start && oxXMLIsHighSurrogate(P[-1])) --P;
#else
  (void)End;
  (void)Dst;
#endif
  // Without SSE2 this is 0 and the caller's own loop copies everything. With it, a run of 20 plain
  // characters gives 16, and the caller handles the other 4.
  return P - Start;
}

// Whether any character lies at 0xD800 or above, where names need a closer look. Names are
// short: a plain loop beats a vector one here.
inline bool HasHighChar(const Char* P, std::size_t Count) noexcept {
  // U+E000 and above also count here, although most of them are fine in a name; CheckHighChars
  // sorts them out.
  for (const Char* End = P + Count; P < End; ++P)
    if (*P >= 0xD800) return true;
  return false;
}

// The rest of the name check, for the rare name that has such a character.
void CheckHighChars(const UnicodeString& Name, bool CheckCharacters) {
  // Broken pairs are refused whatever the settings say, while U+FFFE and U+FFFF are refused only
  // with CheckCharacters. WriteNameAcrossFlush depends on the pair check, as it takes the second
  // half of a pair without looking for the end.
  const Char* P = Name.data();
  const Char* End = P + Name.size();
  while (P < End) {
    if (IsSurrogate(*P)) {
      P += CheckSurrogateAt(P, End);
    } else {
      if (CheckCharacters && *P >= 0xFFFE)
        throw EOXCXMLArgumentException(Format(SInvalidCharacter, {Hex4(*P)}));
      ++P;
    }
  }
}

}  // namespace

// =============================================================================================
TOwned<TOXCXMLWriter> TOXCXMLWriter::CreateWriter(TStream* Stream, const TOXCXMLWriterSettings& Settings) {
  // The raw writer is created in either case; CheckWellFormed merely decides whether it is
  // wrapped. The stream must stay usable until the writer is closed, because destroying the writer
  // flushes the rest of the buffer.
  TOwned<TOXCXMLWriter> Raw(CreateObject<TOXCXMLRawWriter>(Stream, Settings));
  if (!Settings.CheckWellFormed) return Raw;
  return TOwned<TOXCXMLWriter>(CreateObject<TOXCXMLWellFormedWriter>(std::move(Raw), Settings));
}

void TOXCXMLWriter::WriteAttributeString(const UnicodeString& LocalName, const UnicodeString& Value) {
  // An empty value is fine: the state table lets an attribute end directly after its name, which
  // gives a="".
  WriteStartAttribute(UnicodeString(), LocalName);
  WriteString(Value);
  WriteEndAttribute();
}

// =============================================================================================
TOXCXMLRawWriter::TOXCXMLRawWriter(TStream* Stream, const TOXCXMLWriterSettings& Settings)
    : FEncoding(TEncoding::UTF8()),
      FStream(Stream),
      FCheckCharacters(Settings.CheckCharacters),
      FEncodeInvalidChars(Settings.EncodeInvalidChars),
      FIndentChars(Settings.IndentChars),
      FNewLineChars(Settings.NewLineChars),
      FNewLineHandling(Settings.NewLineHandling),
      FNewLineOnAttributes(Settings.NewLineOnAttributes),
      FIndent(Settings.Indent),
      FOmitXmlDeclaration(Settings.OmitXmlDeclaration) {
  // Sized once for a full buffer including its spare part, since FlushBuffer encodes into FBytes
  // without checking the size.
  FBytes.resize(static_cast<std::size_t>(oxUTF8EncodeRoom(BufferSize + BufferSpare)));
}

TOXCXMLRawWriter::~TOXCXMLRawWriter() {
  // The buffered rest is written here if the caller did not close the writer. Close lets no
  // exception out, which a destructor needs.
  Close();
}

TOXCXMLWriteState TOXCXMLRawWriter::GetWriteState() {
  switch (FState) {
    case sStart:
      return TOXCXMLWriteState::Start;
    case sProlog:
      return TOXCXMLWriteState::Prolog;
    case sStartTag:
      return TOXCXMLWriteState::Element;
    case sAttributeName:
    case sAttributeValue:
      return TOXCXMLWriteState::Attribute;
    case sClosed:
      return TOXCXMLWriteState::Closed;
    case sError:
      return TOXCXMLWriteState::Error;
    default:  // after the root, element content
      return TOXCXMLWriteState::Content;
  }
}

// Every operation passes here: kept inline.
[[gnu::always_inline]] void TOXCXMLRawWriter::AdvanceState(Byte Token) {
  // Rows: states 0 to 8; columns: tokens 0 to 6 (1 is unused). E marks an error; R means "after
  // the root when the element being closed is the root, else content".
  constexpr Byte E = 255, R = 254;
  // FState and the token index this table directly, so their numbers must match the order of rows
  // and columns. For example, an attribute started in the content state meets E and raises, as
  // does any content before the root or after it.
  static constexpr Byte Table[9][7] = {{sProlog, E, sStartTag, E, E, E, E},                // start
                                       {E, E, E, E, E, E, E},                              // after root
                                       {E, E, sStartTag, E, E, E, E},                      // prolog
                                       {E, E, sStartTag, R, sAttributeName, E, sContent},  // start tag
                                       {E, E, sStartTag, R, E, E, sContent},               // content
                                       {E, E, E, E, E, sStartTag, sAttributeValue},        // attribute name
                                       {E, E, E, E, E, sStartTag, sAttributeValue},        // attribute value
                                       {E, E, E, E, E, E, E},                              // closed
                                       {E, E, E, E, E, E, E}};                             // error
  // The ">" of a start tag is held back until a child or content arrives, so that attributes can
  // still be added and an empty element can end in "/>". For both tokens the table has a valid
  // entry in the start-tag row, so the ">" is not followed by a state error.
  if (FState == sStartTag && (Token == tStartElement || Token == tContent)) {
    Put(u'>');
    CheckFlush();
  }
  Byte Next = Table[FState][Token];
  // An FElementTop of 0 means that the root is the element being closed. Callers must therefore
  // pass tEndElement before they lower FElementTop.
  if (Next == R) Next = FElementTop == 0 ? sAfterRoot : sContent;
  if (Next == E) RaiseInvalidState(Token);
  FState = Next;
}

void TOXCXMLRawWriter::RaiseInvalidState(Byte Token) {
  Integer Old = FState;
  // Set before raising, so that every later operation lands in the error row and Flush writes
  // nothing more. The message still carries the old state.
  FState = sError;
  throw Exception(SInvalidState, {Old, static_cast<Integer>(Token)});
}

void TOXCXMLRawWriter::CheckName(const UnicodeString& Name) const {
  // Must run before WriteName for any name that comes from a caller. Names without characters from
  // 0xD800 up, the usual case, cost one short scan.
  if (HasHighChar(Name.data(), Name.size())) CheckHighChars(Name, FCheckCharacters);
}

void TOXCXMLRawWriter::WriteName(const Char* P, std::size_t Count) {
  // The comparison includes equality, so the direct copy ends below FBufferLimit and needs no
  // CheckFlush afterwards.
  if (static_cast<std::ptrdiff_t>(Count) >= FBufferLimit - FBufferPos) return WriteNameAcrossFlush(P, Count);
  Char* Dst = FBuffer.data() + FBufferPos;
  for (std::size_t I = 0; I < Count; ++I)
    Dst[I] = P[I];
  FBufferPos += static_cast<Integer>(Count);
}

void TOXCXMLRawWriter::WriteName(const UnicodeString& Name) {
  WriteName(Name.data(), Name.size());
}

void TOXCXMLRawWriter::WriteStartDocument(Byte Standalone) {
  // The state moves to the prolog even when the declaration is omitted. A second call raises, as
  // the prolog row does not accept this token.
  AdvanceState(tStartDocument);
  if (FDeclarationWritten || FOmitXmlDeclaration) return;
  FDeclarationWritten = true;
  WritePlain(u"<?xml version=\"1.0\"");
  if (FEncoding && !FEncodingName.empty()) {
    WritePlain(u" encoding=\"");
    WritePlain(FEncodingName);
    WritePlain(u"\"");
  }
  // 0 leaves the attribute out, 1 writes "yes" and any other value writes "no".
  if (Standalone != 0) WritePlain(Standalone == 1 ? u" standalone=\"yes\"" : u" standalone=\"no\"");
  WritePlain(u"?>");
}

void TOXCXMLRawWriter::WriteStartElement(const UnicodeString& Prefix, const UnicodeString& LocalName) {
  if (LocalName.empty()) AssertionFailed();
  // A name that cannot be written leaves the writer as it was: the element stack and the state
  // must keep agreeing, or the end tags that follow would close elements that were never opened.
  CheckName(Prefix);
  CheckName(LocalName);
  // A caller may start with the root directly; the declaration is then written first, without a
  // standalone attribute. When it is omitted, the table lets the root follow from the start state.
  if (FState == sStart && !FOmitXmlDeclaration) WriteStartDocument(0);
  AdvanceState(tStartElement);
  // The root follows the declaration on a line of its own, indented or not.
  const bool NewLine = FElementTop >= 0 ? FIndent : !FOmitXmlDeclaration;
  // Comes after NewLine is computed, because the push raises FElementTop to 0 and the root could
  // no longer be told from a nested element.
  PushElement(Prefix, LocalName);
  if (NewLine) WriteNewLineAndIndent(FIndentLevel);
  // Raised after the tag's own line break, so that children, and attributes on lines of their own,
  // are indented one level deeper than the tag.
  ++FIndentLevel;
  Put(u'<');
  CheckFlush();
  WriteQualifiedName(FElementStack[FElementTop]);
}

void TOXCXMLRawWriter::PushElement(const UnicodeString& Prefix, const UnicodeString& LocalName) {
  // Doubling relies on the stack never being empty in size.
  if (FElementTop + 1 >= static_cast<Integer>(FElementStack.size()))
    FElementStack.resize(FElementStack.size() * 2);
  ++FElementTop;
  TElement& Element = FElementStack[FElementTop];
  // An offset instead of a pointer, because FNames can move when it grows. FNames holds the names
  // of all open elements end to end: after "w:p" and "w:r" it is "w:pw:r", with the starts 0 and
  // 3.
  Element.Start = FNames.size();
  Element.PrefixLength = Prefix.size();
  Element.LocalLength = LocalName.size();
  if (!Prefix.empty()) {
    FNames.insert(FNames.end(), Prefix.begin(), Prefix.end());
    FNames.push_back(u':');
  }
  FNames.insert(FNames.end(), LocalName.begin(), LocalName.end());
}

void TOXCXMLRawWriter::WriteEndElement() {
  WriteEndTag(false);
}

void TOXCXMLRawWriter::WriteFullEndElement() {
  WriteEndTag(true);
}

// Shared by both end calls. Without Full an element whose start tag is still open ends in "/>";
// otherwise the start tag is completed and an end tag written from the name kept in FNames.
void TOXCXMLRawWriter::WriteEndTag(bool Full) {
  if (FState == sStartTag && !Full) {
    // Has to come before FElementTop is lowered, as AdvanceState recognises the root by it.
    AdvanceState(tEndElement);
    --FIndentLevel;
    FNames.resize(FElementStack[FElementTop].Start);
    --FElementTop;
    PutAscii("/>");
    CheckFlush();
    return;
  }
  // AdvanceState adds the ">" for a child or content but not for an end token, so the full form
  // writes it here.
  if (FState == sStartTag) {
    Put(u'>');
    CheckFlush();
  }
  AdvanceState(tEndElement);
  --FIndentLevel;
  const TElement Element = FElementStack[FElementTop];
  --FElementTop;
  // A ">" written last means markup, so the end tag gets a line of its own; after text it follows
  // directly, which keeps the text unchanged. Text cannot imitate this, as its ">" is written as
  // "&gt;". Looking back works even right after a flush, because FlushBuffer keeps the last
  // character in FBuffer[0].
  if (FIndent && FBuffer[FBufferPos - 1] == u'>') WriteNewLineAndIndent(FIndentLevel);
  PutAscii("</");
  CheckFlush();
  WriteQualifiedName(Element);
  // The name is dropped only now, since WriteQualifiedName has just read it from FNames.
  FNames.resize(Element.Start);
  Put(u'>');
  CheckFlush();
}

void TOXCXMLRawWriter::WriteStartAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName) {
  if (LocalName.empty()) AssertionFailed();
  CheckName(Prefix);
  CheckName(LocalName);
  // Accepted only while a start tag is open and no attribute is: WriteEndAttribute leads back to
  // that state, so several attributes can follow each other.
  AdvanceState(tStartAttribute);
  // The space below is written after the indentation as well, so such attributes stand one column
  // further in than a child element would.
  if (FNewLineOnAttributes) WriteNewLineAndIndent(FIndentLevel);
  Put(u' ');
  CheckFlush();
  if (!Prefix.empty()) {
    WriteName(Prefix);
    Put(u':');
  }
  WriteName(LocalName);
  PutAscii("=\"");
  CheckFlush();
}

void TOXCXMLRawWriter::WriteEndAttribute() {
  AdvanceState(tEndAttribute);
  Put(u'"');
  CheckFlush();
}

void TOXCXMLRawWriter::WriteCData(const UnicodeString& Text) {
  if (Text.empty()) AssertionFailed();
  AdvanceState(tContent);
  PutAscii("<![CDATA[");
  CheckFlush();
  const Char* P = Text.data();
  const Char* End = P + Text.size();
  // The "]" written last in a row, so that a ">" after two of them starts a new section.
  Integer Brackets = 0;
  // Each round copies an unchanged run, then either flushes a full buffer and goes on, or handles
  // the one character that stopped the run. Brackets survives a flush, so a "]]>" cut by the end
  // of the buffer is still recognised.
  while (P < End) {
    Char* Dst = FBuffer.data() + FBufferPos;
    Char* DstEnd = FBuffer.data() + FBufferLimit;
    while (P < End && Dst < DstEnd) {
      Char C = *P;
      if (C == u']') {
        ++Brackets;
      } else if (IsAttributeValueChar(C) || C == u'&' || C == u'<' || C == u'"' || C == u'\'' || C == u'\t') {
        Brackets = 0;
      } else {
        break;
      }
      *Dst++ = C;
      ++P;
    }
    FBufferPos = static_cast<Integer>(Dst - FBuffer.data());
    if (FBufferPos >= FBufferLimit) {
      FlushBuffer(true);
      continue;
    }
    if (P >= End) break;
    Char C = *P;
    if (C == u'>') {
      if (Brackets >= 2) {
        // Ends the section between "]]" and ">", as a section cannot contain "]]>". The text
        // "a]]>b" becomes <![CDATA[a]]]]><![CDATA[>b]]>, which a parser reads back as the same
        // characters.
        PutAscii("]]><![CDATA[");
        CheckFlush();
      }
      Put(u'>');
      ++P;
    } else if (C == u'\n' || C == u'\r') {
      P = WriteRawLineEnd(P, End);
    } else {
      // Copy mode, because a character reference is not recognised inside CDATA; with
      // CheckCharacters off an invalid character goes out as it is.
      P += WriteOtherChar(P, End, TInvalidMode::Copy);
    }
    Brackets = 0;
    CheckFlush();
  }
  PutAscii("]]>");
  CheckFlush();
}

void TOXCXMLRawWriter::WriteComment(const UnicodeString& Text) {
  if (Text.empty()) AssertionFailed();
  AdvanceState(tContent);
  PutAscii("<!--");
  CheckFlush();
  const Char* P = Text.data();
  const Char* End = P + Text.size();
  while (P < End) {
    Char* Dst = FBuffer.data() + FBufferPos;
    Char* DstEnd = FBuffer.data() + FBufferLimit;
    while (P < End && Dst < DstEnd && *P != u'-' &&
           (IsTextChar(*P) || *P == u'&' || *P == u'<' || *P == u']' || *P == u'\t'))
      *Dst++ = *P++;
    FBufferPos = static_cast<Integer>(Dst - FBuffer.data());
    if (FBufferPos >= FBufferLimit) {
      FlushBuffer(true);
      continue;
    }
    if (P >= End) break;
    Char C = *P;
    if (C == u'-') {
      // A comment may hold no "--" and may not end in "-".
      Put(u'-');
      // The text "a--b" becomes "a- -b", and "x-" becomes "x- ", so that the closing "-->" does
      // not follow a hyphen.
      if (P + 1 == End || P[1] == u'-') Put(u' ');
      ++P;
    } else if (C == u'\n' || C == u'\r') {
      P = WriteRawLineEnd(P, End);
    } else {
      P += WriteOtherChar(P, End, TInvalidMode::Copy);
    }
    CheckFlush();
  }
  PutAscii("-->");
  CheckFlush();
}

void TOXCXMLRawWriter::WriteChars(const Char* Chars, Integer Count) {
  // Runs even when Count is 0, so empty text still completes an open start tag and the element
  // later ends in an end tag instead of "/>". The state reached here also tells WriteTextBlock
  // whether it is inside an attribute.
  AdvanceState(tContent);
  if (Count > 0) WriteTextBlock(Chars, Chars + Count, FState == sAttributeValue);
}

void TOXCXMLRawWriter::WriteCharEntity(Char Ch) {
  AdvanceState(tContent);
  if (FCheckCharacters && !oxXMLIsCharData(Ch))
    throw EOXCXMLArgumentException(Format(SInvalidCharacter, {UnicodeString(1, Ch)}));
  PutAscii("&#x");
  // The value has four digits in every case, so "A" gives "&#x0041;".
  PutHex4(Ch);
  Put(u';');
  CheckFlush();
}

void TOXCXMLRawWriter::WriteEntityRef(const UnicodeString& Name) {
  if (Name.empty()) AssertionFailed();
  CheckName(Name);
  AdvanceState(tContent);
  Put(u'&');
  CheckFlush();
  WriteName(Name);
  Put(u';');
  CheckFlush();
}

void TOXCXMLRawWriter::WriteRaw(std::span<const Char> Buffer, Integer Index, Integer Count) {
  AdvanceState(tContent);
  // Index and Count are used as given: the range must lie inside Buffer. The well-formed writer
  // checks this before it forwards the call.
  if (Count > 0) WriteRawBlock(Buffer.data() + Index, Buffer.data() + Index + Count);
}

void TOXCXMLRawWriter::WriteRaw(const UnicodeString& Data) {
  AdvanceState(tContent);
  WriteRawBlock(Data.data(), Data.data() + Data.size());
}

void TOXCXMLRawWriter::WriteSurrogateCharEntity(Char LowChar, Char HighChar) {
  AdvanceState(tContent);
  // Example: high 0xD83D and low 0xDE00 give (0x3D << 10 | 0x200) + 0x10000 = 0x1F600, written as
  // "&#x1f600;". The halves are not checked here, so they must form a valid pair.
  uint32_t Code = ((uint32_t(HighChar - 0xD800) << 10) | uint32_t(LowChar - 0xDC00)) + 0x10000;
  char Text[16];
  std::snprintf(Text, sizeof(Text), "&#x%x;", static_cast<unsigned>(Code));
  PutAscii(Text);
  CheckFlush();
}

void TOXCXMLRawWriter::Close() {
  // A failed last write shows only as the state sError, so a caller that needs the exception must
  // call Flush first. Open elements get no end tags. After an earlier error Flush returns at once,
  // the buffered text is dropped and the state becomes sClosed.
  try {
    Flush();
    FState = sClosed;
  } catch (...) {
    FState = sError;
  }
}

void TOXCXMLRawWriter::Flush() {
  if (FState == sClosed || FState == sError) return;
  FlushBuffer(false);
}

// ---------------------------------------------------------------------------------------------
void TOXCXMLRawWriter::PutAscii(const char* Text) {
  // Meant for short ASCII texts: the callers run CheckFlush afterwards, so the text may reach past
  // FBufferLimit into the spare part of the buffer.
  while (*Text)
    Put(static_cast<Char>(*Text++));
}

void TOXCXMLRawWriter::PutHex4(Char C) {
  // Written straight into the buffer without a room check, so it too relies on the spare part
  // behind FBufferLimit.
  TOXCHexcode::EncodeWord(C, FBuffer.data() + FBufferPos);
  FBufferPos += 4;
}

void TOXCXMLRawWriter::WritePlain(const Char* P, const Char* End) {
  // Text that ends below FBufferLimit is copied in one go; longer text is cut into pieces that
  // fill the buffer, with a CheckFlush before each piece and after the last.
  if (End - P < FBufferLimit - FBufferPos) {
    std::copy(P, End, FBuffer.data() + FBufferPos);
    FBufferPos += static_cast<Integer>(End - P);
    return;
  }
  while (P < End) {
    CheckFlush();
    std::size_t Count =
        std::min(static_cast<std::size_t>(FBufferLimit - FBufferPos), static_cast<std::size_t>(End - P));
    std::copy(P, P + Count, FBuffer.data() + FBufferPos);
    FBufferPos += static_cast<Integer>(Count);
    P += Count;
  }
  CheckFlush();
}

void TOXCXMLRawWriter::WriteNewLineAndIndent(Integer Level) {
  // One run: copied as the new-line text and the indent texts one after another would be.
  const std::size_t Length =
      FNewLineChars.size() +
      static_cast<std::size_t>(std::clamp(Level, 0, MaxIndentLevel)) * FIndentChars.size();
  // FIndentation starts with the new-line text, followed by as many indents as were needed so far;
  // shallower levels use its beginning. With a two-character new line and two-space indents, level
  // 3 needs 2 + 3 * 2 = 8 characters. An empty FIndentChars makes Length equal to the new-line
  // text, so the loop below does not run endlessly.
  if (FIndentation.size() < Length) {
    if (FIndentation.size() < FNewLineChars.size()) FIndentation = FNewLineChars;
    while (FIndentation.size() < Length)
      FIndentation += FIndentChars;
  }
  WritePlain(FIndentation.data(), FIndentation.data() + Length);
}

void TOXCXMLRawWriter::WriteNameAcrossFlush(const Char* P, std::size_t Count) {
  // A character, or a whole pair, at a time.
  const Char* End = P + Count;
  // Put runs at most twice before each CheckFlush, so a flush does not fall inside a pair. The
  // name must have passed CheckName, as the second half is read without a test for End.
  while (P < End) {
    Put(*P);
    if (IsSurrogate(*P++)) Put(*P++);
    CheckFlush();
  }
}

void TOXCXMLRawWriter::WriteQualifiedName(const TElement& Element) {
  const Char* P = FNames.data() + Element.Start;
  if (Element.PrefixLength == 0) {
    WriteName(P, Element.LocalLength);
    return;
  }
  const std::size_t Length = Element.PrefixLength + 1 + Element.LocalLength;
  // Prefix, colon and local name lie side by side in FNames, so "w:p" is normally copied as one
  // run of 3; only near the end of the buffer is it written in parts.
  if (static_cast<std::ptrdiff_t>(Length) < FBufferLimit - FBufferPos) {
    WriteName(P, Length);
    return;
  }
  WriteName(P, Element.PrefixLength);
  Put(u':');
  WriteName(P + Element.PrefixLength + 1, Element.LocalLength);
}

void TOXCXMLRawWriter::WriteTextBlock(const Char* P, const Char* End, bool InAttribute) {
  while (P < End) {
    Char* Dst = FBuffer.data() + FBufferPos;
    // Limited by the room in the buffer as well as by the text, so neither copy below can pass
    // FBufferLimit.
    const Char* Stop = P + std::clamp<std::ptrdiff_t>(FBufferLimit - FBufferPos, 0, End - P);
    const std::ptrdiff_t Plain = CopyPlainRun(P, Stop, Dst);
    P += Plain;
    Dst += Plain;
    // Takes the plain characters that are left when fewer than eight remain, or that stand before
    // the special one in a refused block.
    while (P < Stop && IsAttributeValueChar(*P))
      *Dst++ = *P++;
    FBufferPos = static_cast<Integer>(Dst - FBuffer.data());
    // Reaching the limit says nothing about *P, so the loop starts again with an emptied buffer
    // before the next character is judged.
    if (FBufferPos >= FBufferLimit) {
      FlushBuffer(true);
      continue;
    }
    if (P >= End) break;
    Char C = *P;
    switch (C) {
      case u'&':
        PutAscii("&amp;");
        break;
      case u'<':
        PutAscii("&lt;");
        break;
      case u'>':
        // Escaped in text too, so "]]>" cannot appear there, which XML forbids.
        PutAscii("&gt;");
        break;
      case u'"':
        // Attribute values are written between double quotes, so this quote would end them, while
        // an apostrophe can stay.
        if (InAttribute)
          PutAscii("&quot;");
        else
          Put(C);
        break;
      case u'\'':
        Put(C);
        break;
      case u'\t':
        // A parser turns a literal TAB or line end in an attribute value into a space; the
        // references keep them. An FNewLineHandling of 2 copies them unchanged.
        if (InAttribute && FNewLineHandling != 2)
          PutAscii("&#x9;");
        else
          Put(C);
        break;
      case u'\n':
        if (InAttribute)
          FNewLineHandling != 2 ? PutAscii("&#xA;") : Put(C);
        else if (FNewLineHandling == 0)
          WritePlain(FNewLineChars);
        else
          Put(C);
        break;
      case u'\r':
        if (InAttribute) {
          FNewLineHandling != 2 ? PutAscii("&#xD;") : Put(C);
        } else if (FNewLineHandling == 0) {
          // CR LF counts as one line end: "a\r\nb" gets FNewLineChars once, and the LF is skipped
          // here.
          if (P + 1 < End && P[1] == u'\n') ++P;
          WritePlain(FNewLineChars);
        } else if (FNewLineHandling == 1) {
          // A parser reads a literal CR as LF, so the reference is what preserves it.
          PutAscii("&#xD;");
        } else {
          Put(C);
        }
        break;
      default:
        // The result is 1 or 2 characters; one is subtracted because the ++P below counts the last
        // of them.
        P += WriteOtherChar(P, End, TInvalidMode::Encode) - 1;
        break;
    }
    ++P;
    CheckFlush();
  }
}

void TOXCXMLRawWriter::WriteRawBlock(const Char* P, const Char* End) {
  // Markup passes unescaped, but surrogate pairs, invalid characters and line ends are still
  // handled.
  while (P < End) {
    Char* Dst = FBuffer.data() + FBufferPos;
    Char* DstEnd = FBuffer.data() + FBufferLimit;
    while (P < End && Dst < DstEnd &&
           (IsTextChar(*P) || *P == u'&' || *P == u'<' || *P == u']' || *P == u'\t'))
      *Dst++ = *P++;
    FBufferPos = static_cast<Integer>(Dst - FBuffer.data());
    if (FBufferPos >= FBufferLimit) {
      FlushBuffer(true);
      continue;
    }
    if (P >= End) break;
    Char C = *P;
    if (C == u'\n' || C == u'\r') {
      P = WriteRawLineEnd(P, End);
    } else {
      P += WriteOtherChar(P, End, TInvalidMode::Copy);
    }
    CheckFlush();
  }
}

const Char* TOXCXMLRawWriter::WriteRawLineEnd(const Char* P, const Char* End) {
  // Only handling 0 rewrites line ends. The references that WriteTextBlock uses for CR are no
  // option here, since comments and CDATA share this method.
  if (FNewLineHandling != 0) {
    Put(*P);
    return P + 1;
  }
  if (*P == u'\r' && P + 1 < End && P[1] == u'\n') ++P;
  WritePlain(FNewLineChars);
  return P + 1;
}

// Handles a character that the caller's run refused and that has no special treatment there, and
// returns how many characters of the input it used.
Integer TOXCXMLRawWriter::WriteOtherChar(const Char* P, const Char* End, TInvalidMode Mode) {
  Char C = *P;
  if (IsSurrogate(C)) {
    CheckSurrogateAt(P, End);
    Put(P[0]);
    Put(P[1]);
    return 2;
  }
  // The callers have already taken the ASCII characters they allow, so what is left below 0x80
  // counts as invalid, as do U+FFFE and U+FFFF.
  if (C < 0x80 || C >= 0xFFFE) {
    if (FCheckCharacters) throw EOXCXMLArgumentException(Format(SInvalidCharacter, {Hex4(C)}));
    if (Mode == TInvalidMode::Copy) {
      Put(C);
    } else if (FEncodeInvalidChars) {
      PutAscii("_x");
      PutHex4(C);
      Put(u'_');
    } else {
      PutAscii("&#x");
      PutHex4(C);
      Put(u';');
    }
    return 1;
  }
  Put(C);
  return 1;
}

void TOXCXMLRawWriter::FlushBuffer(bool KeepHighSurrogate) {
  Integer End = FBufferPos;
  // A high surrogate at the end can be held back, because encoding it without its low half would
  // break the character.
  Integer Held = KeepHighSurrogate && oxXMLIsHighSurrogate(FBuffer[End - 1]) ? 1 : 0;
  // FBuffer[0] is a character that is already written, so a position of 1 means there is nothing
  // new.
  if (End - Held <= 1) return;
  try {
    // Starts at index 1 to skip that character. With End = 6 and nothing held, 5 characters go out
    // and the last is copied to FBuffer[0]; with one held, indexes 1 to 4 go out.
    const Integer Count = oxUTF8Encode(FBytes.data(), FBuffer.data() + 1, End - Held - 1);
    FStream->WriteBuffer(FBytes.data(), static_cast<Int64>(Count));
  } catch (...) {
    FState = sError;
    throw;
  }
  if (Held) {
    // The last written character moves to index 0 and the held half to index 1, where the next
    // flush begins.
    FBuffer[0] = FBuffer[End - 2];
    FBuffer[1] = FBuffer[End - 1];
    FBufferPos = 2;
  } else {
    FBuffer[0] = FBuffer[End - 1];
    FBufferPos = 1;
  }
}

// =============================================================================================
TOXCXMLWellFormedWriter::TOXCXMLWellFormedWriter(TOwned<TOXCXMLWriter> AWriter,
                                                 const TOXCXMLWriterSettings& Settings)
    : FWriter(std::move(AWriter)), FCheckCharacters(Settings.CheckCharacters) {
  FNamespaces.push_back({u"xmlns", SXmlnsNamespace});
  FNamespaces.push_back({u"xml", SXmlNamespace});
  // The index of the last valid binding, not a count. Entries above it are left over from closed
  // elements and are ignored.
  FNamespaceTop = 1;
}

TOXCXMLWellFormedWriter::~TOXCXMLWellFormedWriter() {
  // Close does nothing once an error has been recorded.
  if (GetWriteState() != TOXCXMLWriteState::Closed) Close();
}

template <class F>
void TOXCXMLWellFormedWriter::Checked(F&& Body) {
  // Every forwarded write runs through here: a failure in a check or in FWriter is remembered, so
  // GetWriteState reports Error from then on, and the exception goes on to the caller.
  try {
    Body();
  } catch (...) {
    FError = true;
    throw;
  }
}

TOXCXMLWriteState TOXCXMLWellFormedWriter::GetWriteState() {
  return FError ? TOXCXMLWriteState::Error : FWriter->GetWriteState();
}

void TOXCXMLWellFormedWriter::WriteStartDocument(Byte Standalone) {
  Checked([&] { FWriter->WriteStartDocument(Standalone); });
}

void TOXCXMLWellFormedWriter::WriteEndDocument() {
  Checked([&] { FWriter->WriteEndDocument(); });
}

void TOXCXMLWellFormedWriter::WriteStartElement(const UnicodeString& Prefix, const UnicodeString& LocalName) {
  Checked([&] {
    CheckLocalName(LocalName);
    if (!Prefix.empty()) CheckNameChars(Prefix, false);
    // Checks the parent's start tag, which this call is about to complete. It needs the parent's
    // attributes, so it must come before FAttributes is cleared.
    CheckStartTag();
    if (FScopeTop + 1 >= static_cast<Integer>(FScopes.size())) FScopes.resize(FScopes.size() * 2);
    ++FScopeTop;
    // Saves the namespace level before this element's own declarations, so that its end can drop
    // them by restoring the number.
    FScopes[FScopeTop] = {Prefix, FNamespaceTop};
    FAttributeCount = 0;
    FAttributes.clear();
    FWriter->WriteStartElement(Prefix, LocalName);
  });
}

void TOXCXMLWellFormedWriter::WriteEndElement() {
  Checked([&] {
    if (FScopeTop < 0) throw EOXCXMLArgumentException(UnicodeString(SNoStartTag));
    // An element ended directly after its start tag is checked here. This must happen before
    // FNamespaceTop is restored, as its own declarations are still needed to resolve its prefixes.
    CheckStartTag();
    FNamespaceTop = FScopes[FScopeTop].NamespaceTop;
    --FScopeTop;
    FWriter->WriteEndElement();
  });
}

void TOXCXMLWellFormedWriter::WriteFullEndElement() {
  Checked([&] {
    // Works like WriteEndElement, but the error for a missing start tag is a plain
    // EOXCXMLException here.
    if (FScopeTop < 0) throw EOXCXMLException(UnicodeString(SNoStartTag));
    CheckStartTag();
    FNamespaceTop = FScopes[FScopeTop].NamespaceTop;
    --FScopeTop;
    FWriter->WriteFullEndElement();
  });
}

void TOXCXMLWellFormedWriter::WriteStartAttribute(const UnicodeString& Prefix,
                                                  const UnicodeString& LocalName) {
  Checked([&] {
    CheckLocalName(LocalName);
    if (!Prefix.empty()) CheckNameChars(Prefix, false);
    // Recognises both forms of declaration: xmlns:p="..." binds "p", and xmlns="..." binds the
    // empty prefix. The prefixes "xml" and "xmlns" cannot be bound again.
    if (Prefix == u"xmlns") {
      if (LocalName == u"xml" || LocalName == u"xmlns")
        throw EOXCXMLArgumentException(Format(SInvalidForLocalName, {LocalName}));
      FInNamespaceDeclaration = true;
      FDeclarationPrefix = LocalName;
      FDeclarationValue.clear();
    } else if (Prefix.empty() && LocalName == u"xmlns") {
      FInNamespaceDeclaration = true;
      FDeclarationPrefix.clear();
      FDeclarationValue.clear();
    }
    // Compares names as written, which finds the same name used twice. Different prefixes for one
    // namespace are found later, in CheckStartTag.
    for (const TName& A : FAttributes)
      if (A.Prefix == Prefix && A.LocalName == LocalName)
        throw EOXCXMLException(
            Format(SDuplicateAttribute, {Prefix.empty() ? LocalName : Prefix + u":" + LocalName}));
    FAttributes.push_back({Prefix, LocalName});
    ++FAttributeCount;
    FWriter->WriteStartAttribute(Prefix, LocalName);
  });
}

void TOXCXMLWellFormedWriter::WriteEndAttribute() {
  Checked([&] {
    // The binding is added after the raw writer accepted the end of the attribute, so a failed
    // call leaves the namespaces as they were.
    FWriter->WriteEndAttribute();
    if (FInNamespaceDeclaration) {
      FInNamespaceDeclaration = false;
      if (FNamespaceTop + 1 >= static_cast<Integer>(FNamespaces.size()))
        FNamespaces.resize(FNamespaces.size() + 1);
      // Takes the next place, overwriting a binding left by a closed element if there is one.
      ++FNamespaceTop;
      FNamespaces[FNamespaceTop] = {FDeclarationPrefix, FDeclarationValue};
    }
  });
}

void TOXCXMLWellFormedWriter::WriteCData(const UnicodeString& Text) {
  Checked([&] {
    CheckStartTag();
    FWriter->WriteCData(Text);
  });
}

void TOXCXMLWellFormedWriter::WriteComment(const UnicodeString& Text) {
  Checked([&] {
    CheckStartTag();
    FWriter->WriteComment(Text);
  });
}

void TOXCXMLWellFormedWriter::WriteChars(const Char* Chars, Integer Count) {
  Checked([&] {
    CheckStartTag();
    FWriter->WriteChars(Chars, Count);
    // Collects the value unescaped and piece by piece, since it can arrive in several calls;
    // WriteEndAttribute uses the result as the address.
    if (FInNamespaceDeclaration && Count > 0)
      FDeclarationValue.append(Chars, static_cast<std::size_t>(Count));
  });
}

void TOXCXMLWellFormedWriter::WriteCharEntity(Char Ch) {
  Checked([&] {
    // One half alone is no character; both halves together go through WriteSurrogateCharEntity.
    if (IsSurrogate(Ch)) throw EOXCXMLArgumentException(UnicodeString(SMissingLowSurrogate));
    CheckNotInNamespaceDeclaration(u"CharEntity");
    CheckStartTag();
    FWriter->WriteCharEntity(Ch);
  });
}

void TOXCXMLWellFormedWriter::WriteEntityRef(const UnicodeString& Name) {
  Checked([&] {
    if (Name.empty()) throw EOXCXMLArgumentException(UnicodeString(SEmptyName));
    CheckNameChars(Name, false);
    CheckNotInNamespaceDeclaration(u"EntityRef");
    CheckStartTag();
    FWriter->WriteEntityRef(Name);
  });
}

void TOXCXMLWellFormedWriter::WriteRaw(std::span<const Char> Buffer, Integer Index, Integer Count) {
  Checked([&] {
    // An empty buffer is refused even with a Count of 0.
    if (Buffer.empty()) throw EOXCXMLArgumentNullException(UnicodeString(u"buffer"));
    if (Index < 0) throw EOXCXMLArgumentOutOfRangeException(UnicodeString(u"index"));
    // Written without Index + Count, which could overflow. With 10 characters and Index 8, a Count
    // of 3 exceeds the remaining 2 and raises; an Index past the end leaves 0, so any positive
    // Count raises.
    if (Count < 0 ||
        static_cast<std::size_t>(Count) > Buffer.size() - std::min<std::size_t>(Index, Buffer.size()))
      throw EOXCXMLArgumentOutOfRangeException(UnicodeString(u"count"));
    CheckNotInNamespaceDeclaration(u"Raw");
    CheckStartTag();
    FWriter->WriteRaw(Buffer, Index, Count);
  });
}

void TOXCXMLWellFormedWriter::WriteRaw(const UnicodeString& Data) {
  Checked([&] {
    CheckNotInNamespaceDeclaration(u"Raw");
    CheckStartTag();
    FWriter->WriteRaw(Data);
  });
}

void TOXCXMLWellFormedWriter::WriteSurrogateCharEntity(Char LowChar, Char HighChar) {
  Checked([&] {
    if (!oxXMLIsLowSurrogate(LowChar) || !oxXMLIsHighSurrogate(HighChar))
      throw EOXCXMLInvalidSurrogatePairException(
          Format(SInvalidSurrogatePair, {Hex4(HighChar), Hex4(LowChar)}));
    CheckNotInNamespaceDeclaration(u"CharEntity");
    CheckStartTag();
    FWriter->WriteSurrogateCharEntity(LowChar, HighChar);
  });
}

void TOXCXMLWellFormedWriter::Close() {
  TOXCXMLWriteState State = GetWriteState();
  // A second call does nothing, and neither does a call after an error.
  if (State == TOXCXMLWriteState::Closed || State == TOXCXMLWriteState::Error) return;
  FWriter->Close();
}

void TOXCXMLWellFormedWriter::Flush() {
  Checked([&] { FWriter->Flush(); });
}

void TOXCXMLWellFormedWriter::CheckNotInNamespaceDeclaration(const char16_t* Specified) const {
  // What entities and raw text add to a value does not reach FDeclarationValue, so the recorded
  // address would differ from the one in the document.
  if (FInNamespaceDeclaration)
    throw EOXCXMLArgumentException(Format(SExpectedButSpecified, {u"Namespace", Specified}));
}

bool TOXCXMLWellFormedWriter::LookupNamespace(const UnicodeString& Prefix, UnicodeString& Uri) const {
  // Searches from the newest binding down, so an inner declaration hides an outer one for the same
  // prefix. Uri is left alone when nothing is found.
  for (Integer I = FNamespaceTop; I >= 0; --I)
    if (FNamespaces[I].Prefix == Prefix) {
      Uri = FNamespaces[I].Uri;
      return true;
    }
  return false;
}

void TOXCXMLWellFormedWriter::CheckStartTag() {
  // Does work only while a start tag is open, so the writing calls can run it freely. Waiting
  // until the tag is complete allows a prefix to be used before the attribute that declares it.
  if (FWriter->GetWriteState() != TOXCXMLWriteState::Element) return;
  std::vector<TName> Resolved;
  Resolved.reserve(FAttributes.size());
  for (const TName& A : FAttributes) {
    UnicodeString Uri;
    // An attribute without a prefix keeps an empty address, because the default namespace does not
    // apply to attributes.
    if (!A.Prefix.empty() && !LookupNamespace(A.Prefix, Uri))
      throw EOXCXMLException(Format(SUnknownPrefix, {A.Prefix}));
    // Prefix holds the resolved address in this list. If a and b are bound to the same address,
    // a:id and b:id are duplicates although their names differ.
    for (const TName& R : Resolved)
      if (R.Prefix == Uri && R.LocalName == A.LocalName)
        throw EOXCXMLException(
            Format(SDuplicateAttribute, {A.Prefix.empty() ? A.LocalName : A.Prefix + u":" + A.LocalName}));
    Resolved.push_back({Uri, A.LocalName});
  }
  if (FScopeTop >= 0) {
    // The element's own prefix is checked here as well, since its declaration may be among its
    // attributes.
    const UnicodeString& Prefix = FScopes[FScopeTop].Prefix;
    UnicodeString Uri;
    if (!Prefix.empty() && !LookupNamespace(Prefix, Uri))
      throw EOXCXMLException(Format(SUnknownPrefix, {Prefix}));
  }
}

// =============================================================================================
void oxXMLCheckName(const UnicodeString& Name) {
  if (Name.empty()) throw EOXCXMLArgumentException(UnicodeString(SEmptyLocalName));
  // Colons are accepted at any position and in any number, so "w:p" passes without its two parts
  // being checked separately.
  CheckNameChars(Name, true);
}

void oxXMLCheckSurrogates(const UnicodeString& Text) {
  const Char* P = Text.data();
  const Char* End = P + Text.size();
  // Steps over a whole pair or a single character and raises at the first broken pair; empty text
  // passes.
  while (P < End)
    P += IsSurrogate(*P) ? CheckSurrogateAt(P, End) : 1;
}
