/*
 * Feeds short strings to TOXCParser and the text helpers beside it, and compares the results with
 * expected values. Many tests are table driven: a case holds its input and the expected outcome,
 * and tokenizer cases go through a Tokenize helper that calls GetToken until it returns false. A
 * token points into the scanned text and the same token variable is refilled by the next read, so
 * its kind and text are copied into TTok values before reading on. Each test builds its own
 * parser, so no parser state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OXC/Base/OXC.Parsers.h"

#include "TestSupport.h"

namespace {

// Holds a token's kind and text apart from the parser's position. Equality lets whole vectors be
// compared, and the stream operator lets gtest print a failed token in readable form.
struct TTok {
  Integer Kind;
  UnicodeString Text;
  friend bool operator==(const TTok&, const TTok&) = default;
  friend std::ostream& operator<<(std::ostream& Out, const TTok& T) {
    return Out << "(" << T.Kind << " '" << U8(T.Text) << "')";
  }
};

// The defaults repeat those that DefaultsOfANewParser expects of a new parser, so a table case
// using them shows out-of-the-box behaviour. Keep the two in step.
struct TOptions {
  bool AsSingle = false;
  bool WithoutQuotes = true;
  bool SkipDelimiters = true;
  bool SkipQuotes = false;
  bool SkipSpaces = true;
};

// SetText restarts the scan, so one parser can be passed in repeatedly; its options and character
// sets are left as the caller set them.
std::vector<TTok> Tokenize(TOXCParser& Parser, const UnicodeString& Text) {
  Parser.SetText(Text);
  std::vector<TTok> Result;
  TOXCParserToken Token;
  while (Parser.GetToken(Token)) {
    Result.push_back({Token.Kind, Token.ToString()});
    // The check follows the push, so a stuck parser yields 101 tokens and the comparison then
    // fails.
    if (Result.size() > 100) break;  // a parser that stops advancing must not hang the test
  }
  return Result;
}

// Sets all five options explicitly on a fresh parser, so a table case never depends on the
// parser's own defaults.
std::vector<TTok> Tokenize(const UnicodeString& Delimiters, const UnicodeString& Quotes,
                           const UnicodeString& Spaces, TOptions O, const UnicodeString& Text) {
  TOXCParser Parser(Delimiters, Quotes, Spaces);
  Parser.QuotedTextAsSingleToken = O.AsSingle;
  Parser.QuotedTextWithoutQuotes = O.WithoutQuotes;
  Parser.SkipDelimiters = O.SkipDelimiters;
  Parser.SkipQuotes = O.SkipQuotes;
  Parser.SkipSpaces = O.SkipSpaces;
  return Tokenize(Parser, Text);
}

TEST(Parser, DefaultsOfANewParser) {
  TOXCParser Parser(u"+", u"'", u" ");
  EXPECT_FALSE(Parser.QuotedTextAsSingleToken);
  EXPECT_TRUE(Parser.QuotedTextWithoutQuotes);
  EXPECT_TRUE(Parser.SkipDelimiters);
  EXPECT_FALSE(Parser.SkipQuotes);
  EXPECT_TRUE(Parser.SkipSpaces);
  EXPECT_EQ(Parser.Delimiters().Chars(), u"+");
  EXPECT_EQ(Parser.Quotes().Chars(), u"'");
  EXPECT_EQ(Parser.Spaces().Chars(), u" ");
  EXPECT_EQ(Parser.Remaining(), 0);
  TOXCParserToken Token;
  EXPECT_FALSE(Parser.GetToken(Token)) << "no text set yet";
}

TEST(Parser, TokenTable) {
  // Designated initializers change only the named options and leave the rest at the TOptions
  // defaults. WithoutQuotes matters for tkQuotedText tokens only: it is true in Defaults, yet lone
  // quotes are still returned there.
  const TOptions Defaults;
  const TOptions Single{.AsSingle = true};
  const TOptions SingleWithQuotes{.AsSingle = true, .WithoutQuotes = false};
  const TOptions KeepAll{.SkipDelimiters = false, .SkipSpaces = false};
  const TOptions SkipQuotes{.SkipQuotes = true};
  struct TCase {
    const char* Name;
    UnicodeString Delimiters, Quotes, Spaces;
    TOptions Options;
    UnicodeString Text;
    std::vector<TTok> Want;
  };
  // A quote inside a word does not end it unless it is also a delimiter. With a space as the
  // delimiter, 'x y' without the single-token option gives the opening quote, then x, then y' with
  // the closing quote attached. In a'b, where the quote is in both sets, the word ends at a and
  // the quote becomes a token of its own.
  const TCase Cases[] = {
      // Only a delimiter ends a word, so the space before '+' stays in it.
      {"space inside word", u"+-", u"", u" ", Defaults, u"a + b", {{tkWord, u"a "}, {tkWord, u"b"}}},
      {"space as delimiter", u"+ ", u"", u" ", Defaults, u"a + b", {{tkWord, u"a"}, {tkWord, u"b"}}},
      {"every token kept",
       u"+",
       u"",
       u" ",
       KeepAll,
       u"a+ b",
       {{tkWord, u"a"}, {tkDelimiter, u"+"}, {tkSpace, u" "}, {tkWord, u"b"}}},
      // A character in both sets is a space first, a quote before a delimiter.
      {"space wins over delimiter",
       u" ",
       u"",
       u" ",
       KeepAll,
       u"a b",
       {{tkWord, u"a"}, {tkSpace, u" "}, {tkWord, u"b"}}},
      {"quote wins over delimiter",
       u"'",
       u"'",
       u"",
       KeepAll,
       u"a'b",
       {{tkWord, u"a"}, {tkQuote, u"'"}, {tkWord, u"b"}}},
      {"quoted text as one token", u" ", u"'", u" ", Single, u"'x y'", {{tkQuotedText, u"x y"}}},
      {"quoted text keeping its quotes",
       u" ",
       u"'",
       u" ",
       SingleWithQuotes,
       u"'x y'",
       {{tkQuotedText, u"'x y'"}}},
      {"unclosed quote is a lone quote",
       u"",
       u"'",
       u" ",
       Single,
       u"'x y",
       {{tkQuote, u"'"}, {tkWord, u"x y"}}},
      {"empty quoted text is a token", u" ", u"'", u" ", Single, u"''", {{tkQuotedText, u""}}},
      {"empty quoted text between words",
       u" ",
       u"'",
       u" ",
       Single,
       u"a '' b",
       {{tkWord, u"a"}, {tkQuotedText, u""}, {tkWord, u"b"}}},
      {"closing quote must be the same character",
       u" ",
       u"\"'",
       u" ",
       Single,
       u"\"it's\" 'x'",
       {{tkQuotedText, u"it's"}, {tkQuotedText, u"x"}}},
      {"quotes are single tokens without the option",
       u" ",
       u"'",
       u"",
       Defaults,
       u"'x y'",
       {{tkQuote, u"'"}, {tkWord, u"x"}, {tkWord, u"y'"}}},
      {"skipped quotes", u" \"", u"\"", u"", SkipQuotes, u"say \"hi\"", {{tkWord, u"say"}, {tkWord, u"hi"}}},
      {"text after a closed quote goes on",
       u"+",
       u"'",
       u" ",
       Single,
       u"'a'+b",
       {{tkQuotedText, u"a"}, {tkWord, u"b"}}},
      {"empty text", u"+", u"'", u" ", Defaults, u"", {}},
      {"only skipped tokens", u"+", u"", u" ", Defaults, u" + +  ", {}},
      {"surrogate pairs stay in words",
       u",",
       u"",
       u"",
       Defaults,
       u"\U0001F600x,y\U0001F600",
       {{tkWord, u"\U0001F600x"}, {tkWord, u"y\U0001F600"}}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Tokenize(C.Delimiters, C.Quotes, C.Spaces, C.Options, C.Text), C.Want) << C.Name;
}

TEST(Parser, TokensPointIntoTheScannedText) {
  TOXCParser Parser(u"+", u"", u" ");
  UnicodeString Source = u"ab+cd";
  Parser.SetText(Source);
  Source.assign(u"zzzzz");  // the parser holds its own reference
  TOXCParserToken Token;
  ASSERT_TRUE(Parser.GetToken(Token));
  // Comparing addresses, not contents, proves that the token refers to the parser's text and is no
  // copy.
  EXPECT_EQ(Token.Start, Parser.Text().data());
  EXPECT_EQ(Token.Length, 2);
  EXPECT_EQ(Parser.Remaining(), 3);
  // After "ab" the scan stands at offset 2, on the '+', with three characters left: the delimiter
  // that ends a word is not consumed with it.
  EXPECT_EQ(Parser.Scan(), Parser.Text().data() + 2);
  ASSERT_TRUE(Parser.GetToken(Token));
  EXPECT_EQ(Token.ToString(), u"cd");
  // The second read skips the '+' at offset 2, so "cd" starts at offset 3 and uses up the text.
  EXPECT_EQ(Token.Start, Parser.Text().data() + 3);
  EXPECT_EQ(Parser.Remaining(), 0);
  EXPECT_FALSE(Parser.GetToken(Token));
}

TEST(Parser, BufferIsScannedOnlyUpToItsLength) {
  TOXCParser Parser(u"+", u"'", u" ");
  Parser.QuotedTextAsSingleToken = true;
  Parser.SetText(u"kept");
  const UnicodeString Buffer = u"a+'b'+c";
  // The quote's partner lies beyond the range, so it must not be found.
  Parser.SetBuffer(Buffer.data(), 4);
  // Switching to a buffer drops the text set before it.
  EXPECT_TRUE(Parser.Text().empty());
  EXPECT_EQ(Tokenize(Parser, u"x"), (std::vector<TTok>{{tkWord, u"x"}})) << "SetText starts over";
  // The four characters are a+'b, and the closing quote sits at index 4, just outside. The quote
  // therefore counts as unclosed and comes out as a lone tkQuote, although quoted text is
  // requested as one token.
  Parser.SetBuffer(Buffer.data(), 4);
  std::vector<TTok> Got;
  TOXCParserToken Token;
  while (Parser.GetToken(Token))
    Got.push_back({Token.Kind, Token.ToString()});
  EXPECT_EQ(Got, (std::vector<TTok>{{tkWord, u"a"}, {tkQuote, u"'"}, {tkWord, u"b"}}));
  // A zero or negative length means an empty scan, not an error.
  for (Integer Bad : {0, -5}) {
    Parser.SetBuffer(Buffer.data(), Bad);
    EXPECT_FALSE(Parser.GetToken(Token)) << Bad;
  }
  // A null buffer gives no token even when the length claims ten characters.
  Parser.SetBuffer(nullptr, 10);
  EXPECT_FALSE(Parser.GetToken(Token));
}

// A dialect that marks its delimiters through Data and keeps commas although delimiters are
// skipped: GetToken must use both overrides and clear every field between reads.
class TMarkingParser : public TOXCParser {
 public:
  TMarkingParser() : TOXCParser(u"+,", u"", u" ") {}
  // The expectations run on every read, including reads whose token is skipped afterwards and
  // never reaches the caller.
  bool GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) override {
    EXPECT_EQ(Token.Data, nullptr) << "token not cleared before a read";
    EXPECT_EQ(Token.Kind, 0);
    EXPECT_EQ(Token.Length, 0);
    if (!TOXCParser::GetTokenCore(P, Remaining, Token)) return false;
    // Kind is known only after the base reader has filled the token, so the mark comes last. Any
    // non-null pointer would do.
    if (Token.Kind == tkDelimiter) Token.Data = this;
    return true;
  }
  bool SkipToken(const TOXCParserToken& Token) override {
    // Keeps a comma whatever SkipDelimiters says and leaves every other token to the base rule.
    // Start is dereferenced only once the kind is known to be a delimiter.
    return !(Token.Kind == tkDelimiter && *Token.Start == u',') && TOXCParser::SkipToken(Token);
  }
};

TEST(Parser, DerivedReaderAndSkipAreUsedAndTokensStartClean) {
  TMarkingParser Parser;
  Parser.SetText(u"a+b,c");
  TOXCParserToken Token;
  // Stale values in the caller's token show that the first read clears it too, not just the later
  // ones.
  Token.Data = &Parser;
  Token.Kind = 99;
  Token.Length = 7;
  std::vector<TTok> Got;
  std::vector<bool> Marked;
  while (Parser.GetToken(Token)) {
    Got.push_back({Token.Kind, Token.ToString()});
    Marked.push_back(Token.Data != nullptr);
  }
  EXPECT_EQ(Got, (std::vector<TTok>{{tkWord, u"a"}, {tkWord, u"b"}, {tkDelimiter, u","}, {tkWord, u"c"}}));
  // The '+' is read, marked and skipped before b, so b is unmarked only if Data is cleared between
  // the two reads inside a single GetToken call. The same holds for c after the returned comma.
  EXPECT_EQ(Marked, (std::vector<bool>{false, false, true, false}));
}

TEST(ParserToken, CompareAndToString) {
  const UnicodeString Source = u"Width\u00E9";
  struct TCase {
    Integer Start, Length;
    UnicodeString Text;
    bool IgnoreCase, Want;
  };
  // Start 5 with length 1 selects the accented letter. Ignoring case matches it to its capital, so
  // Compare folds beyond ASCII, unlike oxCompareTokenText. A shorter or longer text never matches,
  // even as a prefix.
  const TCase Cases[] = {
      {0, 5, u"Width", false, true},   {0, 5, u"width", false, false}, {0, 5, u"WIDTH", true, true},
      {0, 5, u"Widt", true, false},    {0, 4, u"Width", true, false},  {5, 1, u"\u00C9", true, true},
      {5, 1, u"\u00C9", false, false}, {5, 1, u"e", true, false},      {0, 0, u"", false, true},
  };
  for (const TCase& C : Cases) {
    TOXCParserToken Token;
    Token.Start = Source.data() + C.Start;
    Token.Length = C.Length;
    EXPECT_EQ(Token.Compare(C.Text, C.IgnoreCase), C.Want) << U8(C.Text) << " " << C.IgnoreCase;
  }
  // A default-constructed token must be usable as empty text without any read having filled it.
  TOXCParserToken Empty;
  EXPECT_EQ(Empty.ToString(), u"");
  EXPECT_TRUE(Empty.Compare(u"", true));
  EXPECT_FALSE(Empty.Compare(u"x", false));
}

TEST(ParserText, CompareTokenTextFoldsOnlyAsciiLetters) {
  struct TCase {
    UnicodeString A, B;
    bool Want;
  };
  // '@' and '`' are also 32 apart, just below the letter ranges, so they catch a fold that merely
  // flips that bit.
  const TCase Cases[] = {
      {u"Width", u"WIDTH", true},
      {u"width", u"Width", true},
      {u"\u00E9", u"\u00C9", false},  // no folding beyond ASCII
      {u"a[", u"A{", false},          // '{' is '[' + 32, but neither is a letter
      {u"@", u"`", false},
      {u"Width", u"Widt", false},
      {u"", u"", true},
      {u"1_x", u"1_X", true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(oxCompareTokenText(C.A.data(), C.B.data(), Integer(C.A.size()), Integer(C.B.size())), C.Want)
        << U8(C.A) << " / " << U8(C.B);
    // The comparison must be symmetric, so each pair runs both ways with the lengths swapped along
    // with the pointers.
    EXPECT_EQ(oxCompareTokenText(C.B.data(), C.A.data(), Integer(C.B.size()), Integer(C.A.size())), C.Want)
        << "swapped " << U8(C.A) << " / " << U8(C.B);
  }
}

TEST(ParserText, Unquote) {
  struct TCase {
    UnicodeString Text;
    bool Want;
    UnicodeString After;
  };
  // Both ends must carry the same quote, single or double, and the text needs at least two
  // characters: a lone quote cannot serve as both ends. Only the outer pair goes, so "'" in double
  // quotes leaves the single quote. On false the text stays unchanged.
  const TCase Cases[] = {
      {u"\"abc\"", true, u"abc"},    {u"'abc'", true, u"abc"},
      {u"\"\"", true, u""},          {u"\"'\"", true, u"'"},
      {u"\"abc'", false, u"\"abc'"}, {u"'", false, u"'"},
      {u"\"", false, u"\""},         {u"", false, u""},
      {u"a\"b\"", false, u"a\"b\""}, {u"\"a\"b", false, u"\"a\"b"},
      {u"`x`", false, u"`x`"},
  };
  for (const TCase& C : Cases) {
    // oxUnquote edits its argument in place, so it works on a copy of the const table entry.
    UnicodeString Text = C.Text;
    EXPECT_EQ(oxUnquote(Text), C.Want) << U8(C.Text);
    EXPECT_EQ(Text, C.After) << U8(C.Text);
  }
}

}  // namespace
