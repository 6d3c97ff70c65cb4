// The character-set tokenizer over UTF-16 text, from which the expression and template compilers
// derive, and the small text routines used for names and quoted values.
#pragma once

#include "platform/rtl/System.h"

// Token kinds of the plain tokenizer; derived tokenizers add their own values after these.
inline constexpr Integer tkSpace = 1;
inline constexpr Integer tkDelimiter = 2;
inline constexpr Integer tkQuote = 3;       // a lone quote character
inline constexpr Integer tkQuotedText = 4;  // quoted text read as one token
inline constexpr Integer tkWord = 5;

// One token: a range of the scanned text. Tokens do not own their characters; they stay valid as
// long as the text the parser scans.
struct TOXCParserToken {
  // Free for derived tokenizers (the expression compilers keep a function's record here); cleared
  // before each read.
  Pointer Data = nullptr;
  const Char* Start = nullptr;
  Integer Length = 0;
  Integer Kind = 0;

  UnicodeString ToString() const;
  // Equal lengths, and then identical characters, or with IgnoreCase equal by the locale
  // comparison ignoring case.
  bool Compare(const UnicodeString& Text, bool IgnoreCase) const;
};

// A set of characters, tested by plain comparison.
class TOXCParserCharSet {
 public:
  TOXCParserCharSet() = default;
  explicit TOXCParserCharSet(UnicodeString AChars) : FChars(std::move(AChars)) {}

  bool Contains(Char C) const noexcept { return FChars.find(C) != UnicodeString::npos; }
  const UnicodeString& Chars() const noexcept { return FChars; }
  const Char* Data() const noexcept { return FChars.data(); }
  Integer Length() const noexcept { return static_cast<Integer>(FChars.size()); }

 private:
  UnicodeString FChars;
};

// Splits a text into space, delimiter, quote, quoted-text and word tokens. Spaces and delimiters
// are single characters; a word runs up to the next delimiter, so spaces and quote characters
// inside it belong to it unless they are delimiters too.
class TOXCParser : public TObject {
  OXC_CLASS(TOXCParser, TObject)
 public:
  TOXCParser(const UnicodeString& ADelimiters, const UnicodeString& AQuotes, const UnicodeString& ASpaces);
  TOXCParser(const TOXCParser&) = delete;
  TOXCParser& operator=(const TOXCParser&) = delete;

  // Scans Text from its start; the parser keeps its own reference to it.
  void SetText(const UnicodeString& AText);
  // Scans a buffer of Length characters that the caller keeps alive; the kept text becomes empty.
  void SetBuffer(const Char* P, Integer Length);

  // The next token that SkipToken does not drop; false at the end of the input.
  bool GetToken(TOXCParserToken& Token);

  // Reads one token at P and moves P and Remaining past it. True when the token has characters,
  // and always for quoted text read as one token (which may be empty).
  virtual bool GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token);
  virtual bool SkipToken(const TOXCParserToken& Token);

  const TOXCParserCharSet& Delimiters() const noexcept { return FDelimiters; }
  const TOXCParserCharSet& Quotes() const noexcept { return FQuotes; }
  const TOXCParserCharSet& Spaces() const noexcept { return FSpaces; }
  const Char* Scan() const noexcept { return FScan; }
  const UnicodeString& Text() const noexcept { return FText; }
  Integer Remaining() const noexcept { return FRemaining; }

  // Options, read by GetTokenCore and SkipToken on every token.
  bool QuotedTextAsSingleToken = false;
  bool QuotedTextWithoutQuotes = true;
  bool SkipDelimiters = true;
  bool SkipQuotes = false;
  bool SkipSpaces = true;

 protected:
  TOXCParserCharSet FDelimiters;
  TOXCParserCharSet FQuotes;
  TOXCParserCharSet FSpaces;
  const Char* FScan = nullptr;
  UnicodeString FText;
  Integer FRemaining = 0;
};

// Equal lengths and equal units, where ASCII a-z count as A-Z; no other folding. For names in XML
// and expressions.
bool oxCompareTokenText(const Char* P1, const Char* P2, Integer Length1, Integer Length2) noexcept;

// Removes a pair of equal quotes (" or ') around a text of at least two characters; false, with
// the text unchanged, when it is not so quoted.
bool oxUnquote(UnicodeString& Text);
