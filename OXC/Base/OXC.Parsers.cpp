/*
 * Splits UTF-16 text into tokens by testing the character at the scan position against the space,
 * quote and delimiter sets in that order, with a word as the fallback. SetText or SetBuffer sets
 * the scan pointer and the remaining count; GetToken then advances both through GetTokenCore until
 * SkipToken keeps a token or the input ends. Tokens point into the scanned text, and characters
 * are copied out only by ToString. Two free routines compare names and strip quotes without a
 * parser.
 */
#include "OXC/Base/OXC.Parsers.h"

#include <algorithm>
#include <climits>

#include "OXC/Base/OXC.Utils.Strings.h"

// ---------------------------------------------------------------------------------------------
// TOXCParserToken

UnicodeString TOXCParserToken::ToString() const {
  if (!Start || Length <= 0) return UnicodeString();
  return UnicodeString(Start, static_cast<size_t>(Length));
}

bool TOXCParserToken::Compare(const UnicodeString& Text, bool IgnoreCase) const {
  // A negative Length counts as zero, since the cast would otherwise turn it into a huge size.
  if (static_cast<size_t>(std::max(Length, 0)) != Text.size()) return false;
  if (Length <= 0) return true;
  if (IgnoreCase) return oxCompareStringBuffers(Start, Text.data(), Length, Length, true) == 0;
  return std::equal(Start, Start + Length, Text.data());
}

// ---------------------------------------------------------------------------------------------
// TOXCParser

TOXCParser::TOXCParser(const UnicodeString& ADelimiters, const UnicodeString& AQuotes,
                       const UnicodeString& ASpaces)
    : FDelimiters(ADelimiters), FQuotes(AQuotes), FSpaces(ASpaces) {}

void TOXCParser::SetText(const UnicodeString& AText) {
  FText = AText;
  // Points into the kept text, not AText, so the scan does not depend on the caller's string.
  FScan = FText.data();
  // Positions are 32-bit; a longer text is scanned up to that limit.
  FRemaining = static_cast<Integer>(std::min<size_t>(FText.size(), INT_MAX));
}

void TOXCParser::SetBuffer(const Char* P, Integer Length) {
  FText.clear();
  FScan = P;
  FRemaining = P ? std::max(Length, 0) : 0;
}

bool TOXCParser::GetToken(TOXCParserToken& Token) {
  do {
    // Cleared on every pass, so nothing of a skipped token remains and the end of input leaves an
    // empty token.
    Token = TOXCParserToken();
    if (!GetTokenCore(FScan, FRemaining, Token)) return false;
  } while (SkipToken(Token));
  return true;
}

bool TOXCParser::GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) {
  if (Remaining <= 0 || !P) return false;
  const Char C = *P;
  Token.Start = P;
  if (FSpaces.Contains(C)) {
    Token.Kind = tkSpace;
    Token.Length = 1;
  } else if (FQuotes.Contains(C)) {
    if (QuotedTextAsSingleToken) {
      const Char* Close = std::find(P + 1, P + Remaining, C);
      if (Close != P + Remaining) {
        // For "ab" in double quotes Close is P + 3 and Inner is 2: the token has 2 characters, or
        // 4 with its quotes, and P moves by 4 in both cases.
        const Integer Inner = static_cast<Integer>(Close - P - 1);
        Token.Kind = tkQuotedText;
        if (QuotedTextWithoutQuotes) {
          Token.Start = P + 1;
          Token.Length = Inner;
        } else {
          Token.Length = Inner + 2;
        }
        // Both quotes are consumed either way; an empty quoted text is still a token.
        P += Inner + 2;
        Remaining -= Inner + 2;
        return true;
      }
      // Without a closing quote the opening one is a lone quote character.
    }
    Token.Kind = tkQuote;
    Token.Length = 1;
  } else if (FDelimiters.Contains(C)) {
    Token.Kind = tkDelimiter;
    Token.Length = 1;
  } else {
    Integer N = 1;
    // With + as the only delimiter, "a b+c" yields the word "a b", N = 3.
    while (N < Remaining && !FDelimiters.Contains(P[N]))
      ++N;
    Token.Kind = tkWord;
    Token.Length = N;
  }
  P += Token.Length;
  Remaining -= Token.Length;
  return Token.Length > 0;
}

bool TOXCParser::SkipToken(const TOXCParserToken& Token) {
  return (SkipQuotes && Token.Kind == tkQuote) || (SkipSpaces && Token.Kind == tkSpace) ||
         (SkipDelimiters && Token.Kind == tkDelimiter);
}

// ---------------------------------------------------------------------------------------------

bool oxCompareTokenText(const Char* P1, const Char* P2, Integer Length1, Integer Length2) noexcept {
  if (Length1 != Length2) return false;
  auto Fold = [](Char C) -> Char { return C >= u'a' && C <= u'z' ? static_cast<Char>(C - 32) : C; };
  for (Integer I = 0; I < Length1; ++I)
    if (P1[I] != P2[I] && Fold(P1[I]) != Fold(P2[I])) return false;
  return true;
}

bool oxUnquote(UnicodeString& Text) {
  // A single quote character would otherwise match itself as both ends; two quotes alone give an
  // empty text and true.
  if (Text.size() < 2) return false;
  const Char Q = Text.front();
  if ((Q != u'"' && Q != u'\'') || Text.back() != Q) return false;
  Text = Text.substr(1, Text.size() - 2);
  return true;
}
