// The reader's markup scanning: document level, tags and attributes, namespaces, text and
// references, comments, CDATA, processing instructions and the skipped document type. Every scan
// is a loop over the character buffer driven by the class table; nesting is data, never stack.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OXC/Base/OXC.FileFormats.XML.Reader.Internal.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

// How many open elements the unclosed-elements error names.
constexpr Integer UnclosedElementsListed = 10;

// The two places take the character and its hexadecimal value, in that order, as
// oxXMLBuildCharExceptionArgs delivers them in A[0] and A[1].
constexpr const char16_t* SInvalidChar = u"'%s', hexadecimal value %s, is an invalid character.";
constexpr const char16_t* SNameStart = u"Name cannot begin with the '%s' character, hexadecimal value %s.";
constexpr const char16_t* SNameChar =
    u"The '%s' character, hexadecimal value %s, cannot be included in a name.";
// The place takes the name of the construct that was cut off, such as "Comment", "PI" or "Name".
// SEndOfFile below serves where no construct is named.
constexpr const char16_t* SEndOfFileIn = u"Unexpected end of file while parsing %s has occurred.";
constexpr const char16_t* SEndOfFile = u"Unexpected end of file has occurred.";
constexpr const char16_t* SRootData = u"Data at the root level is invalid.";
constexpr const char16_t* SUndeclared = u"'%s' is an undeclared namespace.";
constexpr const char16_t* SReservedNamespace =
    u"Prefix '&s' cannot be mapped to namespace name reserved for 'xml' or 'xmlns'.";

inline bool IsWs(Char C) noexcept {
  return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
}

// The class loops take one character a step; these go ahead eight at a time over the characters
// that are plainly in the class and stop at the first they are not sure of, where the class loop
// goes on. They look only at characters already buffered (J + 8 <= Used).
#if defined(__SSE2__)
// Below U+0021 stays out (TAB, LF, CR need the loop); so do U+D800 and above (surrogates and the
// private-use and specials the loop sorts out).
inline __m128i InPlainRange(__m128i V) noexcept {
  // Unsigned comparisons by flipping the sign bit.
  const __m128i Flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i X = _mm_xor_si128(V, Flip);
  // The lanes that pass are 0x20 to 0xD7FF, so a blank counts as plain. SSE2 compares 16-bit lanes
  // as signed only, hence the flipped bounds: 0xD800 becomes 0x5800 and 0x1F becomes 0x801F, a
  // negative number, which keeps the unsigned order.
  return _mm_and_si128(_mm_cmpgt_epi16(X, _mm_set1_epi16(static_cast<short>(0x1F ^ 0x8000))),
                       _mm_cmplt_epi16(X, _mm_set1_epi16(static_cast<short>(0xD800 ^ 0x8000))));
}

// Gives the index (0 to 7) of the first lane that is not plain, or 8 when all eight are. Plain
// must hold all ones or all zeros in each lane, as the comparisons produce.
inline Integer FirstUnsure(__m128i Plain) noexcept {
  // The byte mask has two bits for each character, so the lowest bit left after the inversion is
  // halved. With lanes 0 to 2 plain and lane 3 not, the lowest set bit is 6 and the result is 3.
  const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Plain)) ^ 0xFFFFu;
  return Mask ? static_cast<Integer>(__builtin_ctz(Mask) / 2) : 8;
}
#endif

// Attribute-value characters: none of TAB LF CR " & ' < >.
inline Integer SkipPlainAttrValue(const Char* B, Integer J, Integer Used) noexcept {
#if defined(__SSE2__)
  // The load takes 16 bytes, so at least eight buffered characters must remain. A shorter rest is
  // left to the caller's class loop.
  while (Used - J >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + J));
    // 0x26 | 1 and 0x27 | 1 are 0x27; 0x3C | 2 and 0x3E | 2 are 0x3E.
    const __m128i Excluded =
        _mm_or_si128(_mm_cmpeq_epi16(V, _mm_set1_epi16(0x22)),
                     _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(V, _mm_set1_epi16(1)), _mm_set1_epi16(0x27)),
                                  _mm_cmpeq_epi16(_mm_or_si128(V, _mm_set1_epi16(2)), _mm_set1_epi16(0x3E))));
    const Integer N = FirstUnsure(_mm_andnot_si128(Excluded, InPlainRange(V)));
    J += N;
    // Less than eight means J now stands on a character that needs a closer look; going on here
    // would stop at the same one again.
    if (N < 8) break;
  }
#else
  (void)B;
  (void)Used;
#endif
  // Without SSE2 this is J unchanged, which is still correct: the callers' class loop then takes
  // the whole run by itself.
  return J;
}

// Text characters: none of TAB LF CR & < ].
inline Integer SkipPlainText(const Char* B, Integer J, Integer Used) noexcept {
#if defined(__SSE2__)
  // The "]" is left out of the plain characters because ScanTextChunk has to look at each one for
  // a forbidden "]]>".
  while (Used - J >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + J));
    const __m128i Excluded = _mm_or_si128(
        _mm_cmpeq_epi16(V, _mm_set1_epi16(u'&')),
        _mm_or_si128(_mm_cmpeq_epi16(V, _mm_set1_epi16(u'<')), _mm_cmpeq_epi16(V, _mm_set1_epi16(u']'))));
    const Integer N = FirstUnsure(_mm_andnot_si128(Excluded, InPlainRange(V)));
    J += N;
    if (N < 8) break;
  }
#else
  (void)B;
  (void)Used;
#endif
  return J;
}

// Length characters must be readable at P. A Length of 0 matches anything, which ParseReference
// uses for a "&" that is the last buffered character.
inline bool Matches(const Char* P, const char16_t* Text, Integer Length) noexcept {
  return std::memcmp(P, Text, static_cast<size_t>(Length) * sizeof(Char)) == 0;
}

}  // namespace

// =============================================================================================
// Shared pieces.

Boolean TOXCXMLTextReaderImpl::EnsureChars(Integer& I, Integer Count) {
  while (FInput.CharsUsed - I < Count) {
    const Integer Offset = I - FInput.Pos;
    const Integer Got = ReadData();
    I = FInput.Pos + Offset;
    if (Got == 0) return false;
  }
  return true;
}

Boolean TOXCXMLTextReaderImpl::PeekChars(Integer& I, Integer Count) {
  while (FInput.CharsUsed - I < Count) {
    const Integer Offset = I - FInput.Pos;
    const Integer Got = FillChars();
    I = FInput.Pos + Offset;
    if (Got == 0) return false;
  }
  return true;
}

Boolean TOXCXMLTextReaderImpl::MatchAhead(Integer& I, const char16_t* Text, Integer Length) {
  for (Integer K = 0; K < Length; ++K) {
    if (I + K == FInput.CharsUsed && !EnsureChars(I, K + 1)) return false;
    if (FInput.Chars[static_cast<size_t>(I + K)] != Text[K]) return false;
  }
  return true;
}

TOXCXMLNodeType TOXCXMLTextReaderImpl::WantedWhitespace() const noexcept {
  // A preserve in scope comes before FIgnoreWhitespace: such whitespace is reported even when the
  // reader drops the rest. None tells the callers to drop the run.
  if (FContexts.back().Space == TOXCXMLSpace::Preserve) return TOXCXMLNodeType::SignificantWhitespace;
  return FIgnoreWhitespace ? TOXCXMLNodeType::None : TOXCXMLNodeType::Whitespace;
}

Integer TOXCXMLTextReaderImpl::SkipWhitespace(Integer& I, Boolean Append) {
  Integer Count = 0;
  for (;;) {
    const Char* B = FInput.Chars.data();
    // The character is looked at before the test for the end of the buffer, here and in the other
    // scans. This needs a readable slot at CharsUsed whose content belongs to no class and is
    // neither a line end nor a delimiter.
    const Char C = B[I];
    if (C == u' ' || C == u'\t') {
      if (Append) FBuilder->Append(C);
      ++I;
      ++Count;
    } else if (C == u'\n') {
      if (Append) FBuilder->Append(u'\n');
      ++I;
      ++Count;
      NewLine(I);
    } else if (C == u'\r') {
      if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) {
        // The whitespace already passed is not needed again: a long run need not stay buffered.
        FInput.Pos = I;
        // A CR that is last in the buffer may be half of a CR LF. Deciding now would count two
        // lines and append two LFs when the LF arrives with the next read.
        EnsureChars(I, 2);
        continue;
      }
      if (Append) FBuilder->Append(u'\n');
      const Integer Length = B[I + 1] == u'\n' ? 2 : 1;
      I += Length;
      Count += Length;
      NewLine(I);
    } else if (I == FInput.CharsUsed) {
      FInput.Pos = I;
      if (!EnsureChars(I, 1)) return Count;
    } else {
      return Count;
    }
  }
}

Integer TOXCXMLTextReaderImpl::ParseQName(Integer I, Integer& Colon, Boolean AllowColon) {
  // Offsets from the name's start survive buffer moves; the start is the current position.
  FInput.Pos = I;
  Integer ColonOffset = -1;
  // A name touching the end of the input is an error in itself, since some delimiter has to follow
  // it wherever names occur here.
  auto EndOfName = [this] { RaiseAt(FInput.CharsUsed, SEndOfFileIn, {u"Name"}); };
  if (!EnsureChars(I, 1)) EndOfName();
  const Char First = FInput.Chars[static_cast<size_t>(I)];
  // Without namespace support a colon is an ordinary name character and may even come first; with
  // it a prefix cannot be empty.
  if (!oxXMLIsNameStartChar(First) && (FNamespaces || First != u':')) RaiseInvalidChar(I, SNameStart);
  if (First == u':') ColonOffset = 0;
  ++I;
  for (;;) {
    const Char* B = FInput.Chars.data();
    while (oxXMLIsNameChar(B[I]))
      ++I;
    const Char C = B[I];
    if (C == u':') {
      // With namespaces off, more colons are allowed and the last one is remembered.
      if (!FNamespaces) {
        ColonOffset = I - FInput.Pos;
        ++I;
        continue;
      }
      // With namespaces on, the second colon of "a:b:c" is refused here, and so is the first where
      // the caller allows none.
      if (!AllowColon || ColonOffset >= 0) RaiseInvalidChar(I, SNameChar);
      ColonOffset = I - FInput.Pos;
      ++I;
      if (!EnsureChars(I, 1)) EndOfName();
      // The local part has to begin like a name of its own, so "a:1" is refused although "1" could
      // continue a name.
      if (!oxXMLIsNameStartChar(FInput.Chars[static_cast<size_t>(I)])) RaiseInvalidChar(I, SNameStart);
      ++I;
      continue;
    }
    // The run stopped at the end of the buffer, not at a delimiter, so the name may go on after a
    // read. The loop top takes the buffer pointer again.
    if (I == FInput.CharsUsed) {
      if (!EnsureChars(I, 1)) EndOfName();
      continue;
    }
    break;
  }
  Colon = ColonOffset >= 0 ? FInput.Pos + ColonOffset : -1;
  return I;
}

Integer TOXCXMLTextReaderImpl::ScanName(Integer& I, Integer& Colon) {
  const Char* B = FInput.Chars.data();
  const Integer Used = FInput.CharsUsed;
  Integer J = I;
  Colon = -1;
  if (FNamespaces) {
    if (oxXMLIsNameStartChar(B[J])) {
      ++J;
      while (oxXMLIsNameChar(B[J]))
        ++J;
      if (B[J] != u':') {
        // A real character must follow the name. At J == Used the name could continue in the next
        // read, so the slow form decides.
        if (J < Used) return J;
      } else if (oxXMLIsNameStartChar(B[J + 1])) {
        Colon = J;
        J += 2;
        while (oxXMLIsNameChar(B[J]))
          ++J;
        // A second colon is left to ParseQName, which raises for it.
        if (B[J] != u':' && J < Used) return J;
      }
    }
  } else if (oxXMLIsNameStartChar(B[J]) || B[J] == u':') {
    if (B[J] == u':') Colon = J;
    ++J;
    while (oxXMLIsNameChar(B[J]) || B[J] == u':') {
      if (B[J] == u':') Colon = J;
      ++J;
    }
    if (J < Used) return J;
  }
  // ParseQName sets Colon afresh, so whatever the attempt above stored in it does not matter.
  const Integer End = ParseQName(I, Colon);
  I = FInput.Pos;
  return End;
}

// Remembers the last prefix, because neighbouring names tend to share one, and so saves the name
// table lookup. The result is an atom: ParseAttributes and ResolveNamespaces compare prefixes by
// pointer, so a plain string must not be returned in its place.
TOXCXMLAtom TOXCXMLTextReaderImpl::PrefixAtom(Integer Start, Integer Length) {
  const Char* P = FInput.Chars.data() + Start;
  if (FLastPrefix && FLastPrefix->size() == static_cast<size_t>(Length) &&
      std::memcmp(FLastPrefix->data(), P, static_cast<size_t>(Length) * sizeof(Char)) == 0)
    return FLastPrefix;
  FLastPrefix = FNameTable->Add(FInput.Chars.data(), Start, Length);
  return FLastPrefix;
}

// Fetches the offending token for an error message: the run of name characters at I, read on
// across buffer ends so that the message does not depend on where the buffer was cut. The caller
// must have made sure of one character at I.
UnicodeString TOXCXMLTextReaderImpl::TokenAt(Integer& I) {
  Integer J = I;
  for (;;) {
    while (oxXMLIsNameChar(FInput.Chars[static_cast<size_t>(J)]))
      ++J;
    if (J < FInput.CharsUsed || FInput.EndOfInput) break;
    const Integer Offset = I - FInput.Pos;
    const Integer Length = J - I;
    ReadData();
    I = FInput.Pos + Offset;
    J = I + Length;
  }
  // Something that is no name character, such as "=", becomes a token of one character, so the
  // message never quotes nothing.
  if (J == I) J = I + 1;
  return UnicodeString(FInput.Chars.data() + I, static_cast<size_t>(J - I));
}

void TOXCXMLTextReaderImpl::RaiseUnexpectedToken(Integer I, const UnicodeString& Expected1,
                                                 const UnicodeString& Expected2) {
  FInput.Pos = std::min(FInput.Pos, I);
  if (!EnsureChars(I, 1)) RaiseAt(FInput.CharsUsed, SEndOfFile);
  const UnicodeString Token = TokenAt(I);
  if (Expected2.empty())
    RaiseAt(I, u"'%s' is an unexpected token. The expected token is '%s'.", {Token, Expected1});
  RaiseAt(I, u"'%s' is an unexpected token. The expected token is '%s' or '%s'.",
          {Token, Expected1, Expected2});
}

void TOXCXMLTextReaderImpl::RaiseExpectingWhitespace(Integer I) {
  FInput.Pos = std::min(FInput.Pos, I);
  if (!EnsureChars(I, 1)) RaiseAt(FInput.CharsUsed, SEndOfFile);
  const UnicodeString Token = TokenAt(I);
  RaiseAt(I, u"'%s' is an unexpected token. Expecting white space.", {Token});
}

void TOXCXMLTextReaderImpl::RaiseEndOfFile(const char16_t* What) {
  RaiseAt(FInput.CharsUsed, SEndOfFileIn, {What});
}

void TOXCXMLTextReaderImpl::RaiseUnclosedElements() {
  // With no element open and none just being started there is nothing to list, so the plain
  // message is used.
  if (FElementIndex == 0 && FCurrentNode->NodeType() != TOXCXMLNodeType::Element)
    RaiseAt(FInput.CharsUsed, SEndOfFile);
  // The innermost few name the place; a document cut off a million levels down must not make a
  // message of megabytes, so the rest are only counted.
  UnicodeString Names;
  const Integer Listed = std::min(FElementIndex, UnclosedElementsListed);
  // Goes from the innermost element outwards. With 12 open elements it names indexes 11 down to 2,
  // and the line after the loop adds " and 2 more".
  for (Integer I = FElementIndex - 1; I >= FElementIndex - Listed; --I) {
    if (!Names.empty()) Names += u", ";
    Names += FNodes[static_cast<size_t>(I)]->GetQualifiedName(FNameTable);
  }
  if (FElementIndex > Listed) Names += u" and " + IntToStr(FElementIndex - Listed) + u" more";
  Names += u".";
  RaiseAt(FInput.CharsUsed, u"Unexpected end of file has occurred. The following elements are not closed: %s",
          {Names});
}

// =============================================================================================
// Document level and element content.

Boolean TOXCXMLTextReaderImpl::ParseDocumentContent() {
  // Each round handles one construct. True means FCurrentNode holds a node to report; constructs
  // that are dropped or skipped go round again, so a long row of ignored comments needs no
  // recursion. False comes only at the end of the input, after EndInput.
  for (;;) {
    Integer I = FInput.Pos;
    const Char C = FInput.Chars[static_cast<size_t>(I)];
    if (C == u'<') {
      // Fewer than four characters after "<" at the end of the input make no markup at the root.
      // Fewer before an undecodable byte are asked for one by one below, as far as they decide.
      if (FInput.CharsUsed - I < 4 && !PeekChars(I, 4) && FInput.EndOfInput) RaiseAt(I, SRootData);
      EnsureChars(I, 2);
      const Char C1 = FInput.Chars[static_cast<size_t>(I) + 1];
      if (C1 == u'?') {
        FInput.Pos = I + 2;
        if (ParseProcessingInstruction()) return true;
        continue;
      }
      if (C1 == u'!') {
        EnsureChars(I, 3);
        const Char C2 = FInput.Chars[static_cast<size_t>(I) + 2];
        if (C2 == u'-') {
          EnsureChars(I, 4);
          if (FInput.Chars[static_cast<size_t>(I) + 3] != u'-') RaiseUnexpectedToken(I + 3, u"-");
          FInput.Pos = I + 4;
          if (ParseComment()) return true;
          continue;
        }
        if (C2 == u'[') {
          if (FFragmentKind == TOXCXMLNodeType::Document) RaiseAt(I, u"InvalidRootData");
          Integer J = I + 3;
          if (!MatchAhead(J, u"CDATA[", 6)) RaiseUnexpectedToken(J, u"CDATA[");
          FInput.Pos = J + 6;
          ParseCData();
          // While FFragmentKind is None the content decides what the input is. CDATA at the top
          // level cannot be part of a document, so the input is now a fragment, and later text or
          // further top-level elements are accepted.
          if (FFragmentKind == TOXCXMLNodeType::None) FFragmentKind = TOXCXMLNodeType::Element;
          return true;
        }
        FInput.Pos = I + 2;
        ParseDocType();
        continue;
      }
      if (C1 == u'/') RaiseAt(I + 2, u"Unexpected end tag.");
      // A second top-level element is an error in a document but settles an undecided input as a
      // fragment.
      if (FRootSeen) {
        if (FFragmentKind == TOXCXMLNodeType::Document) RaiseAt(I + 1, u"There are multiple root elements.");
        if (FFragmentKind == TOXCXMLNodeType::None) FFragmentKind = TOXCXMLNodeType::Element;
      }
      FRootSeen = true;
      FInput.Pos = I + 1;
      ParseElement();
      return true;
    }
    if (C == u'&') RaiseAt(I, SRootData);
    if (I == FInput.CharsUsed) {
      if (ReadData() != 0) continue;
      if (!FRootSeen && FFragmentKind == TOXCXMLNodeType::Document)
        RaiseWithoutPosition(u"Root element is missing.");
      // Nothing so far contradicted a document. With a root element the input is taken as one;
      // without, as a fragment, so an empty undecided input ends quietly instead of missing its
      // root.
      if (FFragmentKind == TOXCXMLNodeType::None)
        FFragmentKind = FRootSeen ? TOXCXMLNodeType::Document : TOXCXMLNodeType::Element;
      EndInput();
      return false;
    }
    // In a document only whitespace may stand between the top-level constructs.
    // ParseRootWhitespace raises for anything else and returns false when the whitespace is not
    // wanted.
    if (FFragmentKind == TOXCXMLNodeType::Document) {
      if (ParseRootWhitespace()) return true;
      continue;
    }
    if (ParseText()) {
      // Only real text settles the kind. Whitespace may stand in a document as well and leaves it
      // open.
      if (FFragmentKind == TOXCXMLNodeType::None && FCurrentNode->NodeType() == TOXCXMLNodeType::Text)
        FFragmentKind = TOXCXMLNodeType::Element;
      return true;
    }
  }
}

Boolean TOXCXMLTextReaderImpl::ParseElementContent() {
  // The counterpart of ParseDocumentContent below the top level, with the same meaning of the
  // result. End tags are accepted here, while a document type is refused.
  for (;;) {
    Integer I = FInput.Pos;
    const Char C = FInput.Chars[static_cast<size_t>(I)];
    if (C == u'<') {
      if (!EnsureChars(I, 2)) RaiseUnclosedElements();
      const Char* B = FInput.Chars.data();
      switch (B[I + 1]) {
        case u'!': {
          // Each character is asked for only when the ones before have not decided.
          EnsureChars(I, 3);
          if (FInput.Chars[static_cast<size_t>(I) + 2] == u'-') {
            EnsureChars(I, 4);
            if (FInput.Chars[static_cast<size_t>(I) + 3] != u'-') RaiseUnexpectedToken(I + 3, u"-");
            FInput.Pos = I + 4;
            if (ParseComment()) return true;
            continue;
          }
          if (FInput.Chars[static_cast<size_t>(I) + 2] == u'[') {
            Integer J = I + 3;
            if (!MatchAhead(J, u"CDATA[", 6)) RaiseUnexpectedToken(J, u"CDATA[");
            FInput.Pos = J + 6;
            ParseCData();
            return true;
          }
          FInput.Pos = I;
          // Neither a comment nor CDATA. The token after "<!" is fetched to tell a misplaced
          // DOCTYPE, which has its own message, from anything else.
          Integer T = I + 2;
          if (!EnsureChars(T, 1)) RaiseAt(FInput.CharsUsed, SEndOfFile);
          I = T - 2;
          if (TokenAt(T) == u"DOCTYPE") RaiseAt(T - 2, u"Unexpected DTD declaration.");
          RaiseUnexpectedToken(T, u"<!--", u"<[CDATA[");
        }
        case u'/':
          FInput.Pos = I + 2;
          ParseEndElement();
          return true;
        case u'?':
          FInput.Pos = I + 2;
          if (ParseProcessingInstruction()) return true;
          continue;
        default:
          // Whatever else follows "<" is taken for an element name; the name scan in ParseElement
          // raises if it cannot start one.
          FInput.Pos = I + 1;
          ParseElement();
          return true;
      }
    }
    if (I == FInput.CharsUsed) {
      if (ReadData() != 0) continue;
      // Running out of input is fine only for a fragment with no element open. Otherwise some end
      // tag is still owed.
      if (FElementIndex == 0 && FFragmentKind != TOXCXMLNodeType::Document) {
        EndInput();
        return false;
      }
      RaiseUnclosedElements();
    }
    if (ParseText()) return true;
  }
}

// =============================================================================================
// Start tags, attributes and namespaces.

void TOXCXMLTextReaderImpl::ParseElement() {
  ClearAttributes();
  Integer I = FInput.Pos;
  // Line and position are taken before the name is scanned, while FInput.Pos still stands on its
  // first character, because errors and the node refer to that place.
  const Integer Line = FInput.Line;
  const Integer Position = CurrentPosition();
  TOXCXMLNodeData* Node = NodeAt(FElementIndex);
  const size_t Depth = static_cast<size_t>(FElementIndex);
  if (Depth >= FElementHints.size()) FElementHints.resize(Depth + 1, nullptr);
  // The last unprefixed element name seen at this depth. Siblings often share a name, and a match
  // saves both the scan and the name table lookup. The reference must be taken after the resize
  // above, which may move the storage.
  TOXCXMLAtom& Hint = FElementHints[Depth];
  Integer End;
  if (Hint && MatchesHint(I, Hint)) {
    End = I + static_cast<Integer>(Hint->size());
    Node->SetNamed(TOXCXMLNodeType::Element, Hint, FEmptyAtom, Hint, FEmptyAtom);
  } else {
    Integer Colon;
    End = ScanName(I, Colon);
    const Char* B = FInput.Chars.data();
    if (FNamespaces && Colon >= 0) {
      TOXCXMLAtom Prefix = PrefixAtom(I, Colon - I);
      // The qualified name is left null and is obtained through GetQualifiedName where it is
      // needed, as ParseEndElement does. The hint stays as it was: a hit sets an empty prefix, so
      // a prefixed name must not be stored in it.
      Node->SetNamed(TOXCXMLNodeType::Element, FNameTable->Add(B, Colon + 1, End - Colon - 1), Prefix,
                     nullptr, FEmptyAtom);
    } else {
      TOXCXMLAtom Local = FNameTable->Add(B, I, End - I);
      Node->SetNamed(TOXCXMLNodeType::Element, Local, FEmptyAtom, Local, FEmptyAtom);
      Hint = Local;
    }
  }
  const Char* B = FInput.Chars.data();
  Node->SetPosition(Line, Position);
  FCurrentNode = Node;
  // The scope has to be open before the attributes are read, since their namespace declarations
  // are added to it as they are met.
  FNamespaceManager->PushScope();
  // FElementIndex is the depth without this element, so 0 means that reading goes on at the top
  // level once the element is finished.
  FNextStep = FElementIndex == 0 ? TParseStep::DocumentLevel : TParseStep::ElementContent;
  I = End;
  FInput.Pos = I;
  const Char C = B[I];
  if (C == u'>') {
    FInput.Pos = I + 1;
    FParseStep = TParseStep::EnterElementContent;
  } else if (C == u'/') {
    if (!EnsureChars(I, 2)) RaiseEndOfFile(u">");
    if (FInput.Chars[static_cast<size_t>(I) + 1] != u'>') RaiseUnexpectedToken(I + 1, u">");
    Node->FEmpty = true;
    FInput.Pos = I + 2;
    FParseStep = TParseStep::LeaveEmptyElement;
  } else if (IsWs(C)) {
    // ParseAttributes reads to the end of the tag, sets the parse step and resolves the namespaces
    // itself, hence the return.
    ParseAttributes(Node);
    return;
  } else if (I == FInput.CharsUsed) {
    RaiseUnclosedElements();
  } else {
    RaiseInvalidChar(I, SNameChar);
  }
  ResolveNamespaces(Node, false);
}

void TOXCXMLTextReaderImpl::ParseAttributes(TOXCXMLNodeData* Element) {
  Boolean Prefixed = false;
  Integer I = FInput.Pos;
  // Picks a slot by the address of the element's name atom; the division drops the part of the
  // address that does not vary between neighbouring strings. Two names may fall into one slot, so
  // the slot records its owner, and the next lines empty it when another element takes it over.
  TOXCXMLNameHints& Hints =
      FNameHints[(reinterpret_cast<uintptr_t>(Element->FLocalName) / sizeof(UnicodeString)) % NameHintSlots];
  if (Hints.Element != Element->FLocalName) {
    Hints.Element = Element->FLocalName;
    Hints.Attributes.clear();
  }
  for (;;) {
    // Nothing before the next attribute is needed any more: a long tag never has to stay whole
    // in the buffer.
    FInput.Pos = I;
    Integer Spaces;
    const Char* B = FInput.Chars.data();
    // One blank before a name is the usual case; a character above the blank is not the end of
    // the buffer either.
    if (B[I] == u' ' && B[I + 1] > u' ') {
      ++I;
      Spaces = 1;
    } else if (B[I] > u' ') {
      // A visible character right after the previous value: fine for ">" and "/", while a name
      // here is refused below.
      Spaces = 0;
    } else {
      Spaces = SkipWhitespace(I, false);
      B = FInput.Chars.data();
    }
    // The end of the tag is looked for before the blank is demanded, so a="1"> needs none, but
    // a="1"b="2" raises at the b. The check for a name start comes in between, so a stray
    // character is reported as such and not as a missing blank.
    Char C = B[I];
    if (C == u'>') {
      FInput.Pos = I + 1;
      FParseStep = TParseStep::EnterElementContent;
      break;
    }
    if (C == u'/') {
      if (!EnsureChars(I, 2)) RaiseUnclosedElements();
      if (FInput.Chars[static_cast<size_t>(I) + 1] != u'>') RaiseUnexpectedToken(I + 1, u">");
      Element->FEmpty = true;
      FInput.Pos = I + 2;
      FParseStep = TParseStep::LeaveEmptyElement;
      break;
    }
    if (I == FInput.CharsUsed) RaiseUnclosedElements();
    if (!oxXMLIsNameStartChar(C) && (FNamespaces || C != u':')) RaiseInvalidChar(I, SNameStart);
    if (Spaces == 0) RaiseExpectingWhitespace(I);

    FInput.Pos = I;
    const Integer Line = FInput.Line;
    const Integer Position = CurrentPosition();
    TOXCXMLNodeData* Attr = AddAttributeNode();
    const size_t Index = static_cast<size_t>(FAttributeCount - 1);
    // Hints go by place: the attribute at index 0 is compared with the last unprefixed name seen
    // at index 0 for this element name, and so on. Rows of like elements with like attributes then
    // need no name scan.
    TOXCXMLAtom Hint = Index < Hints.Attributes.size() ? Hints.Attributes[Index] : nullptr;
    Integer End;
    if (Hint && MatchesHint(I, Hint)) {
      End = I + static_cast<Integer>(Hint->size());
      Attr->SetNamed(TOXCXMLNodeType::Attribute, Hint, FEmptyAtom, Hint, FEmptyAtom);
    } else {
      Integer Colon;
      End = ScanName(I, Colon);
      B = FInput.Chars.data();
      if (FNamespaces && Colon >= 0) {
        TOXCXMLAtom Prefix = PrefixAtom(I, Colon - I);
        Attr->SetNamed(TOXCXMLNodeType::Attribute, FNameTable->Add(B, Colon + 1, End - Colon - 1), Prefix,
                       nullptr, FEmptyAtom);
        // Tells ResolveNamespaces that it is worth walking the attributes; without a prefixed one
        // it skips them.
        Prefixed = true;
      } else {
        TOXCXMLAtom Local = FNameTable->Add(B, I, End - I);
        Attr->SetNamed(TOXCXMLNodeType::Attribute, Local, FEmptyAtom, Local, FEmptyAtom);
        // Prefixed attributes leave no hint, so there can be a gap before Index. It is filled with
        // nulls, which count as no hint.
        if (Index >= Hints.Attributes.size()) Hints.Attributes.resize(Index + 1, nullptr);
        Hints.Attributes[Index] = Local;
      }
    }
    B = FInput.Chars.data();
    Attr->SetPosition(Line, Position);
    I = End;
    FInput.Pos = I;

    // The usual name="value" gets by without SkipWhitespace. Blanks on either side of "=" are
    // allowed, and the end of the buffer also lands in SkipWhitespace, which reads on.
    if (B[I] != u'=') {
      SkipWhitespace(I, false);
      if (FInput.Chars[static_cast<size_t>(I)] != u'=') RaiseUnexpectedToken(I, u"=");
    }
    ++I;
    C = FInput.Chars[static_cast<size_t>(I)];
    if (C != u'"' && C != u'\'') {
      SkipWhitespace(I, false);
      C = FInput.Chars[static_cast<size_t>(I)];
      if (C != u'"' && C != u'\'') RaiseUnexpectedToken(I, u"\"", u"'");
    }
    Attr->FQuote = C;
    ++I;
    FInput.Pos = I;
    // The value's own place is kept apart from the name's, since the errors about namespace names
    // point into the value.
    Attr->FValueLine = FInput.Line;
    Attr->FValuePosition = CurrentPosition();
    B = FInput.Chars.data();
    Integer J = SkipPlainAttrValue(B, I, FInput.CharsUsed);
    while (oxXMLIsCharClass(B[J], oxXMLCharAttrValue))
      ++J;
    // The value ended at its own quote with nothing to replace, so it stays a range of the buffer
    // and is not copied. Anything else, including the other quote or the end of the buffer, is
    // scanned again from its first character by the slow form.
    if (B[J] == C) {
      Attr->SetValueRange(I, J - I);
      I = J + 1;
    } else {
      ParseAttributeValueSlow(I, Attr);
    }

    if (FNamespaces) {
      // Declarations take effect at once, but prefixes are looked up only after the loop: in <p:a
      // xmlns:p="u"> the prefix is used before it is declared.
      if (Attr->FPrefix == FXmlnsAtom) {
        OnNamespaceAttribute(Attr, Element, false);
      } else if (Attr->FPrefix == FXmlAtom) {
        OnXmlAttribute(Attr, Element);
      } else if (Attr->FPrefix == FEmptyAtom && Attr->FLocalName == FXmlnsAtom) {
        OnNamespaceAttribute(Attr, Element, true);
      }
    }
  }
  ResolveNamespaces(Element, Prefixed);
}

void TOXCXMLTextReaderImpl::ParseAttributeValueSlow(Integer& I, TOXCXMLNodeData* Attr) {
  TPieces& S = FPieces;
  S.Clear();
  const Char Q = Attr->FQuote;
  for (;;) {
    const Char* B = FInput.Chars.data();
    const Integer Run = I;
    for (;;) {
      const Char C = B[I];
      if (oxXMLIsCharClass(C, oxXMLCharAttrValue) || (C != Q && (C == u'"' || C == u'\'' || C == u'>')))
        ++I;
      else
        break;
    }
    // The run is copied before anything below can read, because a read may shift or replace the
    // characters it points to.
    if (I > Run) S.Append(B + Run, I - Run);
    const Char C = B[I];
    if (C == Q) {
      ++I;
      break;
    }
    switch (C) {
      case u'\t':
        // A literal tab, LF, CR or CR LF becomes one blank, as XML normalizes attribute values. A
        // character written as a reference, such as &#10;, goes through ParseReference instead and
        // stays what it is.
        S.Append(u' ');
        ++I;
        continue;
      case u'\n':
        S.Append(u' ');
        ++I;
        NewLine(I);
        continue;
      case u'\r':
        // CR LF must yield one blank, so a CR at the end of the buffer waits for its successor.
        if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) {
          FInput.Pos = I;
          EnsureChars(I, 2);
          continue;
        }
        S.Append(u' ');
        I += B[I + 1] == u'\n' ? 2 : 1;
        NewLine(I);
        continue;
      case u'<':
        RaiseInvalidChar(I, u"'%s', hexadecimal value %s, is an invalid attribute character.");
      case u'&': {
        Char Out[2];
        Integer Count = 0, Length = 0;
        const Integer R = ParseReference(I, Out, Count, Length);
        if (R == 1) {
          S.Append(Out, Count);
          I += Length;
        } else if (R == 0) {
          // An "&" that begins no known reference is kept as it stands, and the characters after
          // it are scanned as ordinary ones.
          S.Append(u'&');
          ++I;
        } else {
          // The reference is cut by the end of the buffer. More is read and the same "&" is tried
          // again.
          FInput.Pos = I;
          ReadData();
          I = FInput.Pos;
        }
        continue;
      }
      default:
        break;
    }
    if (oxXMLIsHighSurrogate(C)) {
      // B[I + 1] may be the slot at CharsUsed, which is no low surrogate; the test below then
      // tells a pair cut by the buffer end from a broken one.
      if (oxXMLIsLowSurrogate(B[I + 1])) {
        S.Append(B + I, 2);
        I += 2;
        continue;
      }
      if (I + 1 == FInput.CharsUsed) {
        FInput.Pos = I;
        if (!EnsureChars(I, 2)) RaiseAt(FInput.CharsUsed, SEndOfFile);
        continue;
      }
      RaiseInvalidChar(I + 1, SInvalidChar);
    }
    if (I == FInput.CharsUsed) {
      FInput.Pos = I;
      if (ReadData() == 0) RaiseAt(FInput.CharsUsed, u"There is an unclosed literal string.");
      I = FInput.Pos;
      continue;
    }
    RaiseInvalidChar(I, SInvalidChar);
  }
  S.MoveTo(Attr);
}

void TOXCXMLTextReaderImpl::OnNamespaceAttribute(TOXCXMLNodeData* Attr, TOXCXMLNodeData* Element,
                                                 Boolean IsDefault) {
  // The namespace name becomes an atom, so that the comparisons with the reserved names in
  // RecordNamespace can go by pointer.
  TOXCXMLAtom Value = FNameTable->Add(Attr->GetValue());
  if (IsDefault) {
    Attr->FNamespace = FXmlnsNamespaceAtom;
    // The context is pushed before it is written, so that the new default belongs to this element
    // and the surrounding one keeps its own.
    PushXmlContext(Element);
    FContexts.back().DefaultNamespace = Value;
    RecordNamespace(Attr, FEmptyAtom, Value);
    return;
  }
  // A prefix cannot be bound to an empty name, while xmlns="" is allowed and takes the default
  // away. The position minus one is that of the opening quote.
  if (Value->empty())
    RaiseAtLine(Attr->FValueLine, Attr->FValuePosition - 1, u"Invalid namespace declaration.");
  RecordNamespace(Attr, Attr->FLocalName, Value);
}

void TOXCXMLTextReaderImpl::RecordNamespace(TOXCXMLNodeData* Attr, TOXCXMLAtom Prefix,
                                            TOXCXMLAtom Namespace) {
  // No prefix may be bound to the xmlns namespace, and only the prefix xml to the xml namespace.
  // The default namespace arrives with the empty prefix and falls under the same rule.
  if (Namespace == FXmlnsNamespaceAtom) {
    if (Prefix == FXmlnsAtom)
      RaiseAtLine(Attr->FValueLine, Attr->FValuePosition, u"Prefix 'xmlns' is reserved for use by XML.");
    RaiseAtLine(Attr->FValueLine, Attr->FValuePosition, SReservedNamespace);
  }
  if (Namespace == FXmlNamespaceAtom && Prefix != FXmlAtom)
    RaiseAtLine(Attr->FValueLine, Attr->FValuePosition, SReservedNamespace);
  try {
    // The manager knows nothing of lines, so its argument error is raised again as an XML error at
    // the attribute's position.
    FNamespaceManager->AddNamespace(Prefix, Namespace);
  } catch (const EOXCXMLArgumentException& E) {
    RaiseError(EOXCXMLException(E.Message(), Attr->FLine, Attr->FPosition));
  }
}

void TOXCXMLTextReaderImpl::OnXmlAttribute(TOXCXMLNodeData* Attr, TOXCXMLNodeData* Element) {
  if (*Attr->FLocalName == u"space") {
    PushXmlContext(Element);
    const UnicodeString& Value = Attr->GetValue();
    // Everything below 0x21 is trimmed at both ends before the comparison, so " preserve " is
    // accepted. The message quotes the value untrimmed.
    size_t First = 0, Last = Value.size();
    while (First < Last && Value[First] < 0x21)
      ++First;
    while (Last > First && Value[Last - 1] < 0x21)
      --Last;
    const std::u16string_view Mode(Value.data() + First, Last - First);
    if (Mode == u"preserve")
      FContexts.back().Space = TOXCXMLSpace::Preserve;
    else if (Mode == u"default")
      FContexts.back().Space = TOXCXMLSpace::Default;
    else
      RaiseAtLine(Attr->FLine, Attr->FPosition, u"'%s' is an invalid xml:space value.", {Value});
  } else if (*Attr->FLocalName == u"lang") {
    PushXmlContext(Element);
    FContexts.back().Lang = Attr->GetValue();
  }
}

void TOXCXMLTextReaderImpl::ResolveNamespaces(TOXCXMLNodeData* Element, Boolean AttributesPrefixed) {
  if (!FNamespaces) return;
  // An unprefixed element takes the default namespace, an unprefixed attribute does not: the loop
  // below passes over it. That also leaves alone the namespace that OnNamespaceAttribute gave to a
  // plain xmlns attribute.
  if (Element->FPrefix == FEmptyAtom) {
    Element->FNamespace = FContexts.back().DefaultNamespace;
  } else {
    // The prefix xmlns is bound from the start, so an element named xmlns:x resolves to the xmlns
    // namespace instead of being refused: lenient, and skins may rely on it, so it stays.
    TOXCXMLAtom NS = FNamespaceManager->LookupNamespace(Element->FPrefix);
    if (!NS) RaiseAtLine(Element->FLine, Element->FPosition, SUndeclared, {*Element->FPrefix});
    Element->FNamespace = NS;
  }
  if (!AttributesPrefixed) return;
  for (Integer K = 0; K < FAttributeCount; ++K) {
    // The attribute nodes lie directly behind the element's node, at FElementIndex + 1 onwards,
    // because FElementIndex has not been raised for this element yet.
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + K)].get();
    if (Attr->FPrefix == FEmptyAtom) continue;
    TOXCXMLAtom NS = FNamespaceManager->LookupNamespace(Attr->FPrefix);
    if (!NS) RaiseAtLine(Attr->FLine, Attr->FPosition, SUndeclared, {*Attr->FPrefix});
    Attr->FNamespace = NS;
  }
}

// =============================================================================================
// End tags.

void TOXCXMLTextReaderImpl::ParseEndElement() {
  // The node of the start tag is still in place and is turned into the end node, so names and
  // namespace need not be worked out again.
  TOXCXMLNodeData* Start = FNodes[static_cast<size_t>(FElementIndex - 1)].get();
  const UnicodeString& Name = Start->GetQualifiedName(FNameTable);
  const Integer Length = static_cast<Integer>(Name.size());
  Integer I = FInput.Pos;
  // One character more than the name is needed, to see whether the name really ends there.
  if (FInput.CharsUsed - I <= Length && !PeekChars(I, Length + 1) && FInput.DecodeErrorPending) {
    // Before an undecodable byte: what is there decides unless it is the start of the name.
    const Integer Have = FInput.CharsUsed - I;
    if (Matches(FInput.Chars.data() + I, Name.data(), std::min(Have, Length))) EnsureChars(I, Length + 1);
  }
  const Char* B = FInput.Chars.data();
  // The following character matters: with <a> open, "</ab>" and "</a:b>" both begin with the right
  // name and still do not match.
  const Boolean Match = FInput.CharsUsed - I >= Length && Matches(B + I, Name.data(), Length) &&
                        !oxXMLIsNameChar(B[I + Length]) && B[I + Length] != u':';
  if (!Match) {
    Integer Colon;
    const Integer End = ParseQName(I, Colon);
    I = FInput.Pos;
    const UnicodeString EndName(FInput.Chars.data() + I, static_cast<size_t>(End - I));
    RaiseAt(I, u"The '%s' start tag on line '%s' position '%s' does not match the end tag of '%s'.",
            {Name, IntToStr(Start->FLine), IntToStr(Start->FPosition), EndName});
  }
  FInput.Pos = I;
  const Integer Line = FInput.Line;
  const Integer Position = CurrentPosition();
  I += Length;
  SkipWhitespace(I, false);
  if (I == FInput.CharsUsed) RaiseAt(I, u"UnclosedElements");
  if (FInput.Chars[static_cast<size_t>(I)] != u'>') RaiseUnexpectedToken(I, u">");
  // The depth drops only after the ">" has been seen, so an error before that still counts the
  // element as open.
  --FElementIndex;
  Start->FKind = TOXCXMLNodeType::EndElement;
  // Overwrites the position of the start tag, which the mismatch message above still needed.
  Start->SetPosition(Line, Position);
  FCurrentNode = Start;
  FInput.Pos = I + 1;
  FParseStep = TParseStep::LeaveElement;
  FNextStep = FElementIndex == 0 ? TParseStep::DocumentLevel : TParseStep::ElementContent;
}

// =============================================================================================
// Text and references.

Integer TOXCXMLTextReaderImpl::ParseReference(Integer I, Char* Out, Integer& OutCount, Integer& Length) {
  const Char* B = FInput.Chars.data();
  const Integer Avail = FInput.CharsUsed - I;
  if (B[I + 1] == u'#') {
    if (Avail < 3 && !FInput.EndOfInput) return -1;
    Integer J = I + 2;
    // Only a lower-case x marks the hexadecimal form; "&#X41;" ends in the syntax error for
    // decimal references.
    const Boolean Hex = B[J] == u'x';
    if (Hex) ++J;
    const Integer DigitsStart = J;
    Integer Value = 0;
    constexpr Integer Max = std::numeric_limits<Integer>::max();
    for (;;) {
      const Char C = B[J];
      Integer D;
      if (C >= u'0' && C <= u'9')
        D = C - u'0';
      else if (Hex && C >= u'a' && C <= u'f')
        D = C - u'a' + 10;
      else if (Hex && C >= u'A' && C <= u'F')
        D = C - u'A' + 10;
      else
        break;
      const Integer Base = Hex ? 16 : 10;
      // Both forms stop at the digit where the value leaves 32 signed bits.
      if (Value > (Max - D) / Base) RaiseAt(J, u"Invalid value of a character entity reference.");
      Value = Value * Base + D;
      ++J;
    }
    // The digits run up to the end of the buffer, so there may be more of them, or the ";", after
    // a read.
    if (J == FInput.CharsUsed) {
      if (!FInput.EndOfInput) return -1;
      RaiseAt(J, SEndOfFileIn, {u""});
    }
    if (J == DigitsStart || B[J] != u';')
      RaiseAt(J, Hex ? u"Invalid syntax for a hexadecimal numeric entity reference."
                     : u"Invalid syntax for a decimal numeric entity reference.");
    if (Value < 0x10000) {
      const Char Ch = static_cast<Char>(Value);
      if (FCheckCharacters && !oxXMLIsCharData(Ch)) {
        const TOXCXMLCharExceptionArgs A = oxXMLBuildCharExceptionArgs(Ch, 0);
        RaiseAt(DigitsStart, SInvalidChar, {A[0], A[1]});
      }
      Out[0] = Ch;
      OutCount = 1;
    } else {
      // Splits the value into a surrogate pair. For 0x1F600, V is 0xF600 (62976); divided by 1024
      // it gives 61 and so 0xD83D, and the remainder 512 gives 0xDE00.
      const Cardinal V = static_cast<Cardinal>(Value) - 0x10000;
      const Cardinal High = V / 1024 + 0xD800;
      const Cardinal Low = V % 1024 + 0xDC00;
      // Values above 0x10FFFF end up here: 0x110000 gives a High of 0xDC00. They have no pair, so
      // they are refused even when FCheckCharacters is off.
      if (High > 0xDBFF) {
        const TOXCXMLCharExceptionArgs A =
            oxXMLBuildCharExceptionArgs(static_cast<Char>(High), static_cast<Char>(Low));
        RaiseAt(DigitsStart, SInvalidChar, {A[0], A[1]});
      }
      Out[0] = static_cast<Char>(High);
      Out[1] = static_cast<Char>(Low);
      OutCount = 2;
    }
    Length = J + 1 - I;
    return 1;
  }
  struct TEntity {
    const char16_t* Name;
    Integer Length;
    Char Ch;
  };
  static constexpr TEntity Entities[] = {
      {u"amp;", 4, u'&'}, {u"apos;", 5, u'\''}, {u"gt;", 3, u'>'}, {u"lt;", 3, u'<'}, {u"quot;", 5, u'"'}};
  Boolean Cut = false;
  for (const TEntity& E : Entities) {
    // Compares as much as the buffer holds behind the "&". "&am" at its end matches "amp;" over
    // two characters and sets Cut; "&ampx" matches nothing and yields 0.
    const Integer Have = std::min(E.Length, Avail - 1);
    if (!Matches(B + I + 1, E.Name, Have)) continue;
    if (Have == E.Length) {
      Out[0] = E.Ch;
      OutCount = 1;
      Length = E.Length + 1;
      return 1;
    }
    Cut = true;
  }
  // At the end of the input a cut reference can no longer be completed, so the "&" counts as a
  // literal one, like that of a name not in the table.
  return Cut && !FInput.EndOfInput ? -1 : 0;
}

void TOXCXMLTextReaderImpl::ScanTextChunk(TTextChunk& Chunk) {
  const Byte* Props = oxXMLCharProperties.data();
  for (;;) {
    Integer I = FInput.Pos;
    const Integer Start = I;
    Integer W = I;
    Integer Run = I;
    Boolean NonWs = false;
    Boolean Ended = false;
    Char* B = FInput.Chars.data();
    // Moves the characters scanned since the last replacement down to the write position, so
    // that the value stays one range; each stretch moves once.
    auto Flush = [&] {
      if (W != Run) std::memmove(B + W, B + Run, static_cast<size_t>(I - Run) * sizeof(Char));
      W += I - Run;
      Run = I;
    };
    for (;;) {
      Char C = B[I];
      // Blanks are passed separately while only whitespace has been seen, because the fast loop
      // below takes blanks and text alike and could not tell them apart afterwards.
      if (!NonWs) {
        while (C == u' ')
          C = B[++I];
        if (Props[C] & oxXMLCharText) NonWs = true;
      }
      if (Props[C] & oxXMLCharText) {
        I = SkipPlainText(B, I + 1, FInput.CharsUsed);
        C = B[I];
        while (Props[C] & oxXMLCharText)
          C = B[++I];
      }
      if (C == u'<') {
        Ended = true;
        break;
      }
      if (C == u'\t') {
        ++I;
        continue;
      }
      if (C == u'\n') {
        ++I;
        NewLine(I);
        continue;
      }
      if (C == u'\r') {
        // What follows the CR is not known yet. The chunk ends before it if there is something in
        // it; otherwise more is read.
        if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) goto AtEnd;
        if (B[I + 1] == u'\n') {
          Flush();
          ++Run;  // the CR goes, the LF stays
          I += 2;
        } else {
          // A lone CR becomes LF where it stands, so nothing has to move.
          B[I] = u'\n';
          ++I;
        }
        NewLine(I);
        continue;
      }
      if (C == u'&') {
        Char Out[2];
        Integer Count = 0, Length = 0;
        const Integer R = ParseReference(I, Out, Count, Length);
        if (R == 1) {
          Flush();
          std::memcpy(B + W, Out, static_cast<size_t>(Count) * sizeof(Char));
          W += Count;
          I += Length;
          Run = I;
          // Whitespace written as a reference is still whitespace: text made of &#32; alone does
          // not become a Text node.
          if (Count != 1 || !IsWs(Out[0])) NonWs = true;
          continue;
        }
        // A reference that needs more characters, or a literal "&", ends a chunk that has
        // something in it; at a chunk's start it is dealt with here.
        if (I > Start) break;
        if (R == 0) {
          ++I;
          NonWs = true;
          continue;
        }
        ReadData();
        goto Restart;
      }
      if (C == u']') {
        // Before an undecodable byte, a "]" not followed by another needs nothing more.
        if (FInput.CharsUsed - I < 3 && !FInput.EndOfInput &&
            !(FInput.DecodeErrorPending && I + 1 < FInput.CharsUsed && B[I + 1] != u']'))
          goto AtEnd;
        if (B[I + 1] == u']' && B[I + 2] == u'>') RaiseAt(I, u"']]&gt;' is not allowed in character data.");
        ++I;
        NonWs = true;
        continue;
      }
      if (I == FInput.CharsUsed) {
        if (FInput.EndOfInput) {
          Ended = true;
          break;
        }
        goto AtEnd;
      }
      if (oxXMLIsHighSurrogate(C)) {
        if (oxXMLIsLowSurrogate(B[I + 1])) {
          I += 2;
          NonWs = true;
          continue;
        }
        if (I + 1 == FInput.CharsUsed) {
          if (!FInput.EndOfInput) goto AtEnd;
          RaiseAt(FInput.CharsUsed, SEndOfFile);
        }
        RaiseInvalidChar(I + 1, SInvalidChar);
      }
      RaiseInvalidChar(I, SInvalidChar);
    AtEnd:
      // With something in the chunk no read is made here, since it would disturb the range about
      // to be returned. Only an empty chunk reads and starts over, and then nothing scanned is
      // lost.
      if (I > Start) {
        Ended = false;
        break;
      }
      ReadData();
      goto Restart;
    }
    Flush();
    Chunk.Start = Start;
    Chunk.Length = W - Start;
    Chunk.NonWhitespace = NonWs;
    // Ended means that the whole text is over, at a "<" or at the end of the input. Otherwise the
    // next call goes on at FInput.Pos.
    Chunk.Ended = Ended || (FInput.EndOfInput && I == FInput.CharsUsed);
    FInput.Pos = I;
    return;
  Restart:;
  }
}

// Runs through the rest of a text whose first chunk was already delivered. The values are dropped,
// but lines are still counted and invalid characters still raise.
void TOXCXMLTextReaderImpl::SkipPartialText() {
  TTextChunk Chunk;
  do
    ScanTextChunk(Chunk);
  while (!Chunk.Ended);
}

Boolean TOXCXMLTextReaderImpl::ParseText() {
  const Integer Line = FInput.Line;
  const Integer Position = CurrentPosition();
  TTextChunk Chunk;
  ScanTextChunk(Chunk);
  TOXCXMLNodeData* Node = FCurrentNode;
  // One chunk is enough to fix the node kind when the text is complete or already has something
  // other than whitespace in it.
  if (Chunk.Ended || Chunk.NonWhitespace) {
    // Returning false tells the content loops to go round again; FInput.Pos has already moved past
    // any whitespace dropped here.
    if (Chunk.Ended && Chunk.Length == 0) return false;
    const TOXCXMLNodeType Kind = Chunk.NonWhitespace ? TOXCXMLNodeType::Text : WantedWhitespace();
    if (Kind == TOXCXMLNodeType::None) return false;
    Node->SetNamed(Kind, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
    Node->SetValueRange(Chunk.Start, Chunk.Length);
    Node->SetPosition(Line, Position);
    // Only the first chunk is delivered with the node. The step to resume is saved in FNextStep,
    // and PartialText marks that the rest of the value is still in the input.
    if (!Chunk.Ended) {
      FNextStep = FParseStep;
      FParseStep = TParseStep::PartialText;
    }
    return true;
  }
  // Whitespace so far, and the text goes on: its kind is decided by the whole run. Until then the
  // whitespace is held in compact form, so that even a very long run costs next to nothing; it
  // becomes the head of the node's value, and the value proper starts with the first chunk
  // that is not whitespace only.
  FHeldWhitespace.clear();
  TOXCXMLNodeData::AppendCompact(FHeldWhitespace, FInput.Chars.data() + Chunk.Start,
                                 static_cast<size_t>(Chunk.Length));
  do {
    ScanTextChunk(Chunk);
    // Each whitespace chunk must be stored before the next scan, which may overwrite the buffer.
    // The first chunk with text is not stored: it ends the loop and is still in the buffer for
    // SetValueRange below.
    if (!Chunk.NonWhitespace)
      TOXCXMLNodeData::AppendCompact(FHeldWhitespace, FInput.Chars.data() + Chunk.Start,
                                     static_cast<size_t>(Chunk.Length));
  } while (!Chunk.Ended && !Chunk.NonWhitespace);
  const TOXCXMLNodeType Kind = Chunk.NonWhitespace ? TOXCXMLNodeType::Text : WantedWhitespace();
  if (Kind == TOXCXMLNodeType::None) {
    // Gives a large store back after a dropped run; a small one is kept for reuse.
    if (FHeldWhitespace.capacity() > 4096) std::string().swap(FHeldWhitespace);
    return false;
  }
  Node->SetNamed(Kind, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
  Node->Ends().Head.swap(FHeldWhitespace);
  if (Chunk.NonWhitespace) Node->SetValueRange(Chunk.Start, Chunk.Length);
  Node->SetPosition(Line, Position);
  if (!Chunk.Ended) {
    FNextStep = FParseStep;
    FParseStep = TParseStep::PartialText;
  }
  return true;
}

Boolean TOXCXMLTextReaderImpl::ParseRootWhitespace() {
  const TOXCXMLNodeType Kind = WantedWhitespace();
  const Integer Line = FInput.Line;
  const Integer Position = CurrentPosition();
  const Boolean Wanted = Kind != TOXCXMLNodeType::None;
  TOXCStringBuilder& S = *FBuilder;
  S.SetLength(0);
  FHeldWhitespace.clear();
  Boolean Spilled = false;
  Integer I = FInput.Pos;
  for (;;) {
    const Char* B = FInput.Chars.data();
    const Char C = B[I];
    if (C == u' ' || C == u'\t' || C == u'\n') {
      if (Wanted) S.Append(C);
      ++I;
      if (C == u'\n') NewLine(I);
      continue;
    }
    // A CR is taken only when its successor is known or the input is over. Otherwise it falls
    // through to the part below that asks for more.
    if (C == u'\r' && (I + 1 < FInput.CharsUsed || FInput.EndOfInput)) {
      if (Wanted) S.Append(u'\n');
      I += B[I + 1] == u'\n' ? 2 : 1;
      NewLine(I);
      continue;
    }
    if (C != u'\r' && I != FInput.CharsUsed) break;
    // More characters are needed. What was collected goes into the compact form, and nothing
    // before I has to stay in the buffer: a long run costs next to nothing.
    if (S.Length() > 0) {
      TOXCXMLNodeData::AppendCompact(FHeldWhitespace, S.Data(), static_cast<size_t>(S.Length()));
      S.SetLength(0);
      Spilled = true;
    }
    FInput.Pos = I;
    // A CR that turns out to be the last character does not leave the loop: the next round sees
    // the end of the input and takes it as a line end.
    if (!EnsureChars(I, C == u'\r' ? 2 : 1) && C != u'\r') break;
  }
  FInput.Pos = I;
  const Char C = FInput.Chars[static_cast<size_t>(I)];
  if (I == FInput.CharsUsed || C == u'<') {
    // False also for unwanted whitespace, which has been passed and counted all the same.
    if (!Wanted || (S.Length() == 0 && !Spilled)) return false;
    FCurrentNode->SetNamed(Kind, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
    if (Spilled) {
      TOXCXMLNodeData::AppendCompact(FHeldWhitespace, S.Data(), static_cast<size_t>(S.Length()));
      // Once a part has been spilled the rest must follow it into the same store, or the value
      // would lose its order. A run that never spilled is set as a plain string.
      FCurrentNode->Ends().Head.swap(FHeldWhitespace);
    } else {
      FCurrentNode->SetValueString(std::u16string_view(S.Data(), static_cast<size_t>(S.Length())));
    }
    FCurrentNode->SetPosition(Line, Position);
    return true;
  }
  // A character that is valid in XML but has no place at the root gets the root-level message;
  // others are reported as invalid characters.
  if (oxXMLIsCharData(C)) RaiseAt(I, SRootData);
  RaiseInvalidChar(I, SInvalidChar);
}

// =============================================================================================
// Comments, CDATA and processing instructions.

void TOXCXMLTextReaderImpl::ScanSection(Char EndChar, Boolean Keep, const char16_t* What) {
  // Shared by comments ("-"), CDATA ("]") and processing instructions ("?"); EndChar selects the
  // end marker. FInput.Pos must stand on the first character of the content and ends up behind the
  // marker. Without Keep nothing is stored, but line counting and the checks are the same.
  const Byte* Props = oxXMLCharProperties.data();
  const Boolean IsPI = EndChar == u'?';
  // Processing instructions are checked for invalid characters even when FCheckCharacters is off;
  // comments and CDATA then let them through.
  const Boolean Checked = FCheckCharacters || IsPI;
  const Integer MarkerLength = IsPI ? 2 : 3;
  TPieces& S = FPieces;
  Boolean InBuilder = false;
  if (Keep) S.Clear();
  for (;;) {
    Integer I = FInput.Pos;
    const Integer Start = I;
    Integer W = I;
    Integer Run = I;
    Char* B = FInput.Chars.data();
    auto Flush = [&] {
      if (Keep && W != Run) std::memmove(B + W, B + Run, static_cast<size_t>(I - Run) * sizeof(Char));
      W += I - Run;
      Run = I;
    };
    for (;;) {
      Char C = B[I];
      // EndChar can itself be a text character, such as "-" or "?", so it has to stop this loop
      // explicitly.
      while ((Props[C] & oxXMLCharText) && C != EndChar)
        C = B[++I];
      if (C == EndChar) {
        if (FInput.CharsUsed - I < MarkerLength) {
          if (FInput.EndOfInput) RaiseEndOfFile(What);
          // Before an undecodable byte, a "-" or "]" that the next character does not double
          // starts no end marker and needs nothing more.
          if (!(FInput.DecodeErrorPending && !IsPI && I + 1 < FInput.CharsUsed && B[I + 1] != EndChar))
            goto NeedMore;
        }
        if (IsPI) {
          if (B[I + 1] == u'>') goto Done;
        } else if (EndChar == u'-') {
          // In a comment "--" must be followed by ">". Both "a--b" and an ending of "--->" raise
          // at the first of the dashes.
          if (B[I + 1] == u'-') {
            if (B[I + 2] == u'>') goto Done;
            RaiseAt(I, u"An XML comment cannot contain '--', and '-' cannot be the last character.");
          }
        } else if (B[I + 1] == u']' && B[I + 2] == u'>') {
          goto Done;
        }
        // A lone EndChar is content. The step is a single character, so in "]]]>" the first "]"
        // goes into the value and the marker is found at the second.
        ++I;
        continue;
      }
      switch (C) {
        case u'&':
        case u'<':
        case u']':
        case u'\t':
          ++I;
          continue;
        case u'\n':
          ++I;
          NewLine(I);
          continue;
        case u'\r':
          if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) goto NeedMore;
          if (B[I + 1] == u'\n') {
            // Moves what precedes the CR down; leaving the CR out of Run then drops it, while the
            // LF moves along with the next stretch.
            Flush();
            ++Run;
            I += 2;
          } else {
            if (Keep) B[I] = u'\n';
            ++I;
          }
          NewLine(I);
          continue;
        default:
          break;
      }
      if (I == FInput.CharsUsed) {
        if (FInput.EndOfInput) RaiseEndOfFile(What);
        goto NeedMore;
      }
      if (oxXMLIsHighSurrogate(C)) {
        if (oxXMLIsLowSurrogate(B[I + 1])) {
          I += 2;
          continue;
        }
        if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) goto NeedMore;
        if (Checked) {
          if (I + 1 == FInput.CharsUsed) RaiseEndOfFile(What);
          RaiseInvalidChar(I + 1, SInvalidChar);
        }
        ++I;
        continue;
      }
      if (Checked) RaiseInvalidChar(I, SInvalidChar);
      ++I;
      continue;
    NeedMore:
      // The piece so far is collected; the buffer may then move freely.
      Flush();
      // This must precede ReadData, because B, Start and W refer to the buffer as it is now. The
      // outer loop then sets them anew from FInput.Pos.
      if (Keep) S.Append(B + Start, W - Start);
      InBuilder = true;
      FInput.Pos = I;
      ReadData();
      break;
    Done:
      Flush();
      if (Keep) {
        // A section found whole in the buffer stays a range there. Only one that needed a read is
        // collected in pieces, and its last piece is added here.
        if (InBuilder) {
          S.Append(B + Start, W - Start);
          S.MoveTo(FCurrentNode);
        } else {
          FCurrentNode->SetValueRange(Start, W - Start);
        }
      }
      FInput.Pos = I + MarkerLength;
      return;
    }
  }
}

Boolean TOXCXMLTextReaderImpl::ParseComment() {
  // FCurrentNode is touched only when the comment is reported. It has to be named before the scan,
  // since ScanSection stores the value in it.
  const Boolean Keep = !FIgnoreComments;
  if (Keep) {
    FCurrentNode->SetNamed(TOXCXMLNodeType::Comment, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
    FCurrentNode->SetPosition(FInput.Line, CurrentPosition());
  }
  ScanSection(u'-', Keep, u"Comment");
  return Keep;
}

void TOXCXMLTextReaderImpl::ParseCData() {
  FCurrentNode->SetNamed(TOXCXMLNodeType::CDATA, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
  FCurrentNode->SetPosition(FInput.Line, CurrentPosition());
  // CDATA has no setting to ignore it, so it is kept in each case and the callers report a node
  // without asking.
  ScanSection(u']', true, u"CDATA");
}

Boolean TOXCXMLTextReaderImpl::ParseProcessingInstruction() {
  const Integer Line = FInput.Line;
  const Integer Position = CurrentPosition();
  Integer Colon;
  const Integer End = ParseQName(FInput.Pos, Colon);
  const Integer Start = FInput.Pos;
  const Char* B = FInput.Chars.data();
  // Setting bit 0x20 folds the ASCII case, so "XML" and "Xml" are refused too. The test comes
  // before the ignore setting is looked at and therefore also holds for instructions that are
  // dropped.
  if (End - Start == 3 && (B[Start] | 0x20) == u'x' && (B[Start + 1] | 0x20) == u'm' &&
      (B[Start + 2] | 0x20) == u'l')
    RaiseAt(Start,
            u"Unexpected XML declaration. The XML declaration must be the first node in the document, and no "
            u"white space characters are allowed to appear before it.");
  const Boolean Keep = !FIgnoreProcessingInstructions;
  if (Keep) {
    TOXCXMLAtom Target = FNameTable->Add(B, Start, End - Start);
    FCurrentNode->SetNamed(TOXCXMLNodeType::ProcessingInstruction, Target, FEmptyAtom, Target, FEmptyAtom);
    FCurrentNode->SetPosition(Line, Position);
  }
  Integer I = End;
  FInput.Pos = I;
  // Without whitespace after the target only "?>" may follow, as in <?a?>. Whitespace that is
  // present has been skipped and does not become part of the value.
  if (SkipWhitespace(I, false) == 0) {
    if (!PeekChars(I, 2) && FInput.EndOfInput) RaiseEndOfFile(u"PI");
    EnsureChars(I, 1);
    if (FInput.Chars[static_cast<size_t>(I)] != u'?') RaiseInvalidChar(I, SNameChar);
    EnsureChars(I, 2);
    if (FInput.Chars[static_cast<size_t>(I) + 1] != u'>') RaiseInvalidChar(I, SNameChar);
  }
  FInput.Pos = I;
  ScanSection(u'?', Keep, u"PI");
  return Keep;
}

// =============================================================================================
// The document type declaration, skipped.

void TOXCXMLTextReaderImpl::SkipDocTypeLiteral(Integer& I) {
  if (!EnsureChars(I, 1)) RaiseAt(FInput.CharsUsed, SEndOfFile);
  const Char Q = FInput.Chars[static_cast<size_t>(I)];
  if (Q != u'"' && Q != u'\'') RaiseUnexpectedToken(I, u"\", '");
  ++I;
  for (;;) {
    const Char* B = FInput.Chars.data();
    const Char C = B[I];
    if (C == Q) {
      ++I;
      return;
    }
    // Markup characters and the other kind of quote have no meaning inside the literal; its own
    // quote was dealt with above.
    if (oxXMLIsCharClass(C, oxXMLCharAttrValue) || C == u'"' || C == u'\'' || C == u'>' || C == u'<' ||
        C == u'&' || C == u'\t') {
      ++I;
    } else if (C == u'\n') {
      ++I;
      NewLine(I);
    } else if (C == u'\r') {
      if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) {
        FInput.Pos = I;
        EnsureChars(I, 2);
        continue;
      }
      I += B[I + 1] == u'\n' ? 2 : 1;
      NewLine(I);
    } else if (I == FInput.CharsUsed) {
      FInput.Pos = I;
      if (ReadData() == 0) RaiseAt(FInput.CharsUsed, SEndOfFile);
      I = FInput.Pos;
    } else if (oxXMLIsHighSurrogate(C) && oxXMLIsLowSurrogate(B[I + 1])) {
      I += 2;
    } else if (oxXMLIsHighSurrogate(C) && I + 1 == FInput.CharsUsed) {
      FInput.Pos = I;
      if (!EnsureChars(I, 2)) RaiseAt(FInput.CharsUsed, SEndOfFile);
    } else {
      RaiseInvalidChar(oxXMLIsHighSurrogate(C) ? I + 1 : I, SInvalidChar);
    }
  }
}

void TOXCXMLTextReaderImpl::SkipInternalSubset(Integer& I) {
  // At most one of the three states is active. While a quote is open, "<" and "]" mean nothing, so
  // the "]" in <!ENTITY a "]"> does not end the subset. In a comment or an instruction a quote
  // opens no literal, so an apostrophe in a comment does no harm.
  Char Quote = 0;
  Boolean InComment = false;
  Boolean InPI = false;
  // Whether the characters at hand decide what the "<", "-" or "?" at I starts; before an
  // undecodable byte only an undecided one asks for more.
  auto Decided = [&](const Char* B) {
    const Integer Used = FInput.CharsUsed;
    const Char C = B[I];
    if (Quote) return true;
    if (InComment) return C != u'-' || (I + 1 < Used && (B[I + 1] != u'-' || I + 2 < Used));
    if (InPI) return C != u'?' || I + 1 < Used;
    if (C != u'<') return true;
    if (I + 1 == Used) return false;
    if (B[I + 1] != u'!') return true;
    return I + 2 < Used && (B[I + 2] != u'-' || I + 3 < Used);
  };
  for (;;) {
    const Char* B = FInput.Chars.data();
    const Char C = B[I];
    // "<!--" is the longest sequence told apart below, so four characters are wanted wherever one
    // of the markers may start. At the end of the input the tests make do with what is left.
    if (I == FInput.CharsUsed ||
        (FInput.CharsUsed - I < 4 && !FInput.EndOfInput && (C == u'<' || C == u'-' || C == u'?') &&
         !(FInput.DecodeErrorPending && Decided(B)))) {
      // Nothing behind the scan is needed: a long subset never has to stay in the buffer.
      FInput.Pos = I;
      // A read that brings nothing is an error only when no character is left. Otherwise the
      // remaining ones are scanned first.
      if (ReadData() == 0 && I == FInput.CharsUsed) RaiseAt(FInput.CharsUsed, SEndOfFile);
      I = FInput.Pos;
      continue;
    }
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == u']') {
      ++I;
      return;
    } else if (InComment) {
      if (C == u'-' && B[I + 1] == u'-' && B[I + 2] == u'>') {
        InComment = false;
        I += 3;
        continue;
      }
    } else if (InPI) {
      if (C == u'?' && B[I + 1] == u'>') {
        InPI = false;
        I += 2;
        continue;
      }
    } else if (C == u'<' && B[I + 1] == u'?') {
      InPI = true;
      I += 2;
      continue;
    } else if (C == u'<' && B[I + 1] == u'!' && B[I + 2] == u'-' && B[I + 3] == u'-') {
      InComment = true;
      I += 4;
      continue;
    } else if (C == u'"' || C == u'\'') {
      Quote = C;
      ++I;
      continue;
    }
    // All states come through here for characters that did not change the state or close something
    // in one step, so lines are counted and characters checked inside quotes, comments and
    // instructions as well.
    if (oxXMLIsCharClass(C, oxXMLCharAttrValue) || C == u'"' || C == u'\'' || C == u'>' || C == u'<' ||
        C == u'&' || C == u'\t') {
      ++I;
    } else if (C == u'\n') {
      ++I;
      NewLine(I);
    } else if (C == u'\r') {
      if (I + 1 == FInput.CharsUsed && !FInput.EndOfInput) {
        FInput.Pos = I;
        EnsureChars(I, 2);
        continue;
      }
      I += B[I + 1] == u'\n' ? 2 : 1;
      NewLine(I);
    } else if (oxXMLIsHighSurrogate(C) && oxXMLIsLowSurrogate(B[I + 1])) {
      I += 2;
    } else if (oxXMLIsHighSurrogate(C) && I + 1 == FInput.CharsUsed) {
      FInput.Pos = I;
      if (!EnsureChars(I, 2)) RaiseAt(FInput.CharsUsed, SEndOfFile);
    } else {
      RaiseInvalidChar(oxXMLIsHighSurrogate(C) ? I + 1 : I, SInvalidChar);
    }
  }
}

void TOXCXMLTextReaderImpl::ParseDocType() {
  Integer I = FInput.Pos;
  // Eight characters are the word DOCTYPE and the whitespace that has to follow it.
  if (!PeekChars(I, 8) && FInput.EndOfInput) RaiseEndOfFile(u"DOCTYPE");
  if (!MatchAhead(I, u"DOCTYPE", 7)) RaiseUnexpectedToken(I, FRootSeen ? u"<!--" : u"DOCTYPE");
  EnsureChars(I, 8);
  if (!IsWs(FInput.Chars[static_cast<size_t>(I) + 7])) RaiseExpectingWhitespace(I + 7);
  // FInput.Pos was behind "<!", so two characters back is the "<" of the declaration. A misspelled
  // word is reported before this, as an unexpected token.
  if (FRootSeen) RaiseAt(I - 2, u"Unexpected DTD declaration.");
  I += 7;
  FInput.Pos = I;
  SkipWhitespace(I, false);
  Integer Colon;
  I = ParseQName(I, Colon);
  // The name of the document type is not compared with the root element or kept, so the buffer may
  // drop it.
  FInput.Pos = I;
  SkipWhitespace(I, false);
  FInput.Pos = I;
  // Takes the word, the whitespace it requires and one literal. The length 6 fits both PUBLIC and
  // SYSTEM; a word of another length could not be passed.
  auto Keyword = [&](const char16_t* Word) {
    if (!MatchAhead(I, Word, 6)) RaiseUnexpectedToken(I, Word);
    I += 6;
    if (SkipWhitespace(I, false) == 0) RaiseExpectingWhitespace(I);
    SkipDocTypeLiteral(I);
  };
  Char C = FInput.Chars[static_cast<size_t>(I)];
  if (C == u'P') {
    Keyword(u"PUBLIC");
    // PUBLIC takes two literals, and whitespace between them is required. SYSTEM takes one.
    if (SkipWhitespace(I, false) == 0) RaiseExpectingWhitespace(I);
    SkipDocTypeLiteral(I);
    SkipWhitespace(I, false);
  } else if (C == u'S') {
    Keyword(u"SYSTEM");
    SkipWhitespace(I, false);
  } else if (C != u'[' && C != u'>') {
    // At the end of the buffer the character just read is not input, so the end is reported
    // instead of a wrong character.
    if (I == FInput.CharsUsed) RaiseAt(I, SEndOfFile);
    RaiseAt(I, u"Expecting external ID, '[' or '&gt;'.");
  }
  C = FInput.Chars[static_cast<size_t>(I)];
  if (C == u'[') {
    ++I;
    SkipInternalSubset(I);
    SkipWhitespace(I, false);
    if (FInput.Chars[static_cast<size_t>(I)] != u'>') RaiseUnexpectedToken(I, u">");
  } else if (C != u'>') {
    if (I == FInput.CharsUsed) RaiseAt(I, SEndOfFile);
    RaiseAt(I, u"Expecting an internal subset or the end of the DOCTYPE declaration.");
  }
  // No node results and the caller goes on with its loop. Entities declared in the subset are not
  // recorded; ParseReference knows only the five in its table, and references to others stay in
  // the text as written.
  FInput.Pos = I + 1;
}
