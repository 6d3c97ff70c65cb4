/*
 * Checks rich-text layout from the import of tagged text to the values that fonts and shadows hand
 * to it. The import tests turn a layout's block list into a short string and compare it with a
 * literal, after checking that the blocks reproduce the source text. The replacement tests edit a
 * layout in place and compare the outcome with pointers kept from before, with literals, or with a
 * fresh import of the edited text. The remaining tests work directly on the value stack, block
 * list, row, shadow and font, and look at change notifications, limits and rounding. Tests that
 * need measured text calculate through a fixed renderer.
 */
#include "graphics/OXC.Graphics.TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestLocale.h"
#include "TextLayoutTestSupport.h"
#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Dib.h"

namespace {

// Code units below 0x80 are kept and each other unit becomes one question mark, so an ideographic
// full stop or a lone surrogate shows as "?" and the number of characters stays that of the UTF-16
// text.
std::string Utf8(const UnicodeString& S) {
  std::string Out;
  for (Char C : S)
    Out += C < 0x80 ? static_cast<char>(C) : '?';
  return Out;
}

// The blocks in a compact form: W(text) for words, _ for white space, BR<n> for line breaks, the
// switches as B+ / B- (I, U, S), COLOR+(hex), BACK+(hex), SIZE+(p14 | f1.5), URL+(target) and
// URL-, spans as {...}.
std::string Describe(const TOXCTextLayoutBlockList* List) {
  // Blocks are joined with single spaces, and a span calls this function again for its own list,
  // so nested blocks appear inside the braces in the same notation.
  std::string Out;
  for (Integer I = 0; I < List->Count(); ++I) {
    TOXCTextLayoutBlock* B = List->GetItem(I);
    if (!Out.empty()) Out += ' ';
    // Reads Include through the common style base, so one helper serves the font style, colour,
    // size and link blocks alike.
    auto Sign = [](const TOXCTextLayoutBlockStyle* S) {
      return S->Include ? std::string("+") : std::string("-");
    };
    switch (B->Kind()) {
      case bkText:
        // The qualified call bypasses the virtual override. A word's own ToString gives an empty
        // string until the layout has been measured, and the import tests describe layouts that
        // were never calculated.
        Out += "W(" + Utf8(B->TOXCTextLayoutBlock::ToString()) + ")";
        break;
      case bkSpace:
        Out += "_";
        break;
      case bkLineBreak:
        // The length tells breaks apart: CR LF and the two-character escape \n both give BR2, a
        // single CR or LF gives BR1.
        Out += "BR" + std::to_string(B->Length);
        break;
      case bkFontStyle: {
        auto* S = static_cast<TOXCTextLayoutBlockFontStyle*>(B);
        // Indexed by the numeric value of Style, so the letters have to stay in the order of that
        // enumeration.
        static const char* Names[] = {"B", "I", "U", "S"};
        Out += Names[static_cast<int>(S->Style)] + Sign(S);
        break;
      }
      case bkFontColor:
      case bkFillColor: {
        // One cast serves both colour kinds; Kind() alone decides whether the prefix is COLOR or
        // BACK.
        auto* S = static_cast<TOXCTextLayoutBlockFillColor*>(B);
        char Hex[16];
        // Keeps the low 24 bits as six hex digits. A TColor holds red in its lowest byte, so clRed
        // prints as 0000FF and not as FF0000.
        std::snprintf(Hex, sizeof Hex, "%06X", static_cast<unsigned>(S->Color) & 0xFFFFFFu);
        Out += (B->Kind() == bkFontColor ? "COLOR" : "BACK") + Sign(S);
        if (S->Include) Out += std::string("(") + Hex + ")";
        break;
      }
      case bkFontSize: {
        auto* S = static_cast<TOXCTextLayoutBlockFontSize*>(B);
        Out += "SIZE" + Sign(S);
        // A closing switch carries no value in the notation, so its Value is not read.
        if (S->Include) {
          char V[32];
          if (S->Value.IsFactor)
            std::snprintf(V, sizeof V, "(f%g)", S->Value.Factor);
          else
            std::snprintf(V, sizeof V, "(p%d)", S->Value.Points);
          Out += V;
        }
        break;
      }
      case bkHyperlink: {
        auto* S = static_cast<TOXCTextLayoutBlockHyperlink*>(B);
        Out += "URL" + Sign(S);
        if (S->Include) Out += "(" + Utf8(S->Hyperlink) + ")";
        break;
      }
      case bkSpan:
        Out += "{" + Describe(static_cast<TOXCTextLayoutBlockSpan*>(B)->Blocks()) + "}";
        break;
      default:
        Out += "?";
    }
  }
  return Out;
}

// Every character of the text lies in exactly the blocks that cover it, in order: the blocks'
// characters joined give the text back.
void ExpectCoversText(const TOXCTextLayout* Layout) {
  // Works on the top-level list, where a span counts as one block with its joined characters. For
  // "a b" the expected positions are 0, 1 and 2; a gap or an overlap shows up as a position that
  // differs from the number of characters collected so far.
  std::u16string Joined;
  for (Integer I = 0; I < Layout->Blocks()->Count(); ++I) {
    TOXCTextLayoutBlock* B = Layout->Blocks()->GetItem(I);
    // A negative position marks a block that stands for no characters of the text, so it must not
    // take part in the count.
    if (B->PositionInText < 0) continue;
    EXPECT_EQ(B->PositionInText, static_cast<Integer>(Joined.size())) << "block " << I;
    Joined += B->TOXCTextLayoutBlock::ToString();
  }
  EXPECT_EQ(Joined, Layout->Text());
}

// Runs the coverage check on each import, so a case can fail there even when its description
// matches. The font is declared before the layout and is therefore destroyed after it.
std::string Import(const UnicodeString& Text, const TOXCTextImportSettings& Settings) {
  TOXCFont Font;
  auto Layout = TOXCTextLayout::Create(&Font);
  Layout->SetText(Text, Settings);
  ExpectCoversText(Layout.get());
  return Describe(Layout->Blocks());
}

constexpr TOXCTextImportSettings Tags = TOXCTextImportSettings::WithTags();
constexpr TOXCTextImportSettings Plain = TOXCTextImportSettings::Plain();
// The flags are set by position. The fourth one switches the line break escapes, which is why
// Links leaves just that one off; reordering the fields would change the meaning of both constants
// without a compile error.
constexpr TOXCTextImportSettings Escapes{false, false, false, true, false};
constexpr TOXCTextImportSettings Links{true, true, true, false, true};

// One row of a table: the text, the settings to import it with, and the notation expected from
// Describe. Name appears in the failure message.
struct TImportCase {
  const char* Name;
  UnicodeString Text;
  TOXCTextImportSettings Settings;
  const char* Expected;
};

// ---------------------------------------------------------------------------------------------

TEST(TextLayoutImport, TokensAndTags) {
  // The expected "f1.5", "f1.1" and "f0.9" are printed with %g, which uses the decimal separator
  // of the C locale, so the test needs a locale with a point.
  TPinnedLocale Locale("en_US.UTF-8");
  const TImportCase Cases[] = {
      {"lower-case name opens bold", u"[b]x[/b]", Tags, "B+ W(x) B-"},
      {"unknown name is text", u"[BOLD]x", Tags, "W([) W(BOLD) W(]) W(x)"},
      {"unknown closing name is text", u"[/BOLD]", Tags, "W([) W(/BOLD) W(])"},
      {"no closing bracket", u"[b x", Tags, "W([) W(b) _ W(x)"},
      {"TAB before the bracket", u"[b\tx]", Tags, "W([) W(b) _ W(x) W(])"},
      {"LF before the bracket", u"[b\n]", Tags, "W([) W(b) BR1 W(])"},
      {"CR before the bracket", u"[b\r]", Tags, "W([) W(b) BR1 W(])"},
      {"runs of brackets", u"[[[", Tags, "W([) W([) W([)"},
      {"bracket inside a tag name", u"[[b]x", Tags, "W([) B+ W(x)"},
      {"tags off", u"[b]x", Plain, "W([) W(b) W(]) W(x)"},
      {"word split by tags is one span", u"a[b]c[/b]d", Tags, "{W(a) B+ W(c) B- W(d)}"},
      {"one word between tags", u"[i]x[/i] y", Tags, "I+ W(x) I- _ W(y)"},
      {"two pieces are a span", u"a[b]b", Tags, "{W(a) B+ W(b)}"},
      {"a delimiter ends the span", u"a[b]b(c", Tags, "{W(a) B+ W(b)} W(() W(c)"},
      {"delimiters are words", u"word(word)word", Tags, "W(word) W(() W(word) W()) W(word)"},
      {"CJK marks are words", u"a\u3002b", Plain, "W(a) W(?) W(b)"},
      {"CR LF is one break", u"a\r\nb", Plain, "W(a) BR2 W(b)"},
      {"LF CR is two", u"a\n\rb", Plain, "W(a) BR1 BR1 W(b)"},
      {"each white space apart", std::u16string(u"a \t\0b", 5), Plain, "W(a) _ _ _ W(b)"},
      {"escape on", u"a\\nb", Escapes, "W(a) BR2 W(b)"},
      {"escape off", u"a\\nb", Plain, "W(a) W(\\) W(nb)"},
      {"unclosed colour", u"[COLOR=clRed]a b", Tags, "COLOR+(0000FF) W(a) _ W(b)"},
      {"stray closing colour", u"a[/COLOR] b", Tags, "W(a) COLOR- _ W(b)"},
      {"background colour", u"[BACKCOLOR=00FF00]a[/BACKCOLOR]", Tags, "BACK+(00FF00) W(a) BACK-"},
      {"size in points", u"[SIZE=14]a", Tags, "SIZE+(p14) W(a)"},
      {"size as a factor", u"[SIZE=1.5]a", Tags, "SIZE+(f1.5) W(a)"},
      {"size of letters", u"[SIZE=big]a", Tags, "SIZE+(f1) W(a)"},
      {"big and small", u"[BIG]a[/BIG] [small]b", Tags, "SIZE+(f1.1) W(a) SIZE- _ SIZE+(f0.9) W(b)"},
      {"explicit link", u"[URL=http://x.org]a b[/URL]", Tags, "URL+(http://x.org) W(a) _ W(b) URL-"},
      {"lone surrogates stay words", u"\xD800 \xDC00x", Tags, "W(?) _ W(?x)"},
  };
  for (const TImportCase& C : Cases)
    EXPECT_EQ(Import(C.Text, C.Settings), C.Expected) << C.Name;
}

TEST(TextLayoutImport, DetectedLinks) {
  const TImportCase Cases[] = {
      {"e-mail", u"mail john.doe@mail.example.com now", Links,
       "W(mail) _ URL+(mailto:john.doe@mail.example.com) W(john.doe@mail.example.com) URL- _ W(now)"},
      {"www with a further dot", u"www.example.com", Links,
       "URL+(https://www.example.com) W(www.example.com) URL-"},
      {"www without a further dot", u"www.example", Links, "W(www.example)"},
      {"WWW in capitals", u"WWW.example.com", Links, "W(WWW.example.com)"},
      {"scheme links to itself", u"ftp://host", Links, "URL+(ftp://host) W(ftp://host) URL-"},
      {"nothing inside an explicit link", u"[URL=a]www.x.com b@c.de[/URL]", Links,
       "URL+(a) W(www.x.com) _ W(b@c.de) URL-"},
      {"detection after a stray closing link", u"[/URL]www.x.com", Links, "URL- W(www.x.com)"},
      {"e-mail flushes the pieces before it", u"[b]john@x.com", Links,
       "B+ URL+(mailto:john@x.com) W(john@x.com) URL-"},
      {"web address waits for no pieces", u"[b]www.x.com", Links, "B+ W(www.x.com)"},
      {"e-mail before web address", u"www.x@y.com", Links, "URL+(mailto:www.x@y.com) W(www.x@y.com) URL-"},
      {"time code", u"at 1:05 now", Links, "W(at) _ URL+(time:65) W(1:05) URL- _ W(now)"},
      {"time code drops the fraction", u"1:02:03.900", Links, "URL+(time:3723) W(1:02:03.900) URL-"},
      {"detection off", u"www.example.com 1:05", Tags, "W(www.example.com) _ W(1:05)"},
  };
  for (const TImportCase& C : Cases)
    EXPECT_EQ(Import(C.Text, C.Settings), C.Expected) << C.Name;
}

TEST(TextLayoutImport, EmailAddresses) {
  // These lengths sit on both sides of the limits. A local part of 63 characters passes and 64
  // fails; "@" plus 62 letters makes 63 and passes, one more letter makes 64 and fails.
  const std::u16string L63(63, u'a'), L64(64, u'a'), D62(62, u'b');
  // The dot rules are not symmetrical: a domain may end in a dot, as in "a@b.", but may not begin
  // with one, and the local part may do neither. A hyphen is refused at both ends of the domain,
  // and letters outside ASCII are refused in the local part.
  const struct {
    UnicodeString Text;
    Boolean Expected;
  } Cases[] = {
      {u"john.doe@mail.example.com", true},
      {u"a!#$%&*+-/=?^_`{|}~@x.org", true},
      {u"a@b", true},
      {u"a@b.", true},
      {L63 + u"@x", true},
      {u"a@" + D62, true},  // the domain with its at sign: 63
      {L64 + u"@x", false},
      {u"a@" + D62 + u"c", false},
      {u".john@x.com", false},
      {u"john.@x.com", false},
      {u"john@.x.com", false},
      {u"john@x-", false},
      {u"jo..hn@x.com", false},
      {u"a@b@c", false},
      {u"@x.com", false},
      {u"john@", false},
      {u"john@-x", false},
      {u"john", false},
      {u"jo\u00E9@x.com", false},
      {u"jo\u4E00@x.com", false},
      {u"john@x_y", false},
      {u"", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxIsEmailAddress(C.Text), C.Expected) << Utf8(C.Text);
}

// ---------------------------------------------------------------------------------------------

TEST(TextLayoutReplaceText, KeepsTheBlocksOutsideTheChange) {
  TOXCFont Font;
  auto Layout = TOXCTextLayout::Create(&Font);
  Layout->SetText(u"one two three four", Tags);
  // Keeps the addresses of the original blocks. After the edit they serve for comparison by
  // identity and are not dereferenced, since the blocks of the replaced word need not exist any
  // more.
  std::vector<TOXCTextLayoutBlock*> Before;
  for (Integer I = 0; I < Layout->Blocks()->Count(); ++I)
    Before.push_back(Layout->Blocks()->GetItem(I));
  // "two" becomes "2 x": the words "one" and "three four" with their spaces stay.
  Layout->ReplaceText(4, 3, u"2 x", Tags);
  EXPECT_EQ(Layout->Text(), u"one 2 x three four");
  EXPECT_EQ(Describe(Layout->Blocks()), "W(one) _ W(2) _ W(x) _ W(three) _ W(four)");
  ExpectCoversText(Layout.get());
  const auto* Blocks = Layout->Blocks();
  // Equal pointers prove that the blocks were kept and not rebuilt with the same content. Counted
  // from the end, the last block is "four", then comes a space, and the third is "three".
  EXPECT_EQ(Blocks->GetItem(0), Before[0]);
  EXPECT_EQ(Blocks->GetItem(Blocks->Count() - 1), Before.back());
  EXPECT_EQ(Blocks->GetItem(Blocks->Count() - 3), Before[Before.size() - 3]);
  // Block 6 is "three". It starts after "one " (4) and "2 x " (4), so at 8, the same place as
  // before because "two" and "2 x" are equally long.
  EXPECT_EQ(Blocks->GetItem(6)->PositionInText, 8);
  EXPECT_TRUE(Layout->NeedsCalculation());
}

TEST(TextLayoutReplaceText, ReimportsWholeAtTheEdgesAndCutsIndexes) {
  // The text has 9 characters, so a start of 100 is cut to 9 with nothing left to remove, a
  // negative start and length both become 0, and a length of 1000 from position 4 becomes 5. Rows
  // whose replaced range reaches the end of the text expect a whole re-import.
  const struct {
    const char* Name;
    Integer Start, Length;
    UnicodeString NewText;
    UnicodeString Expected;
    Boolean Whole;
  } Cases[] = {
      {"the last character", 8, 1, u"z", u"abc defgz", true},
      {"appending", 9, 0, u"!", u"abc defgh!", true},
      {"the first character", 0, 1, u"X", u"Xbc defgh", false},
      {"start past the end is cut", 100, 5, u"!", u"abc defgh!", true},
      {"negative start and length", -5, -3, u"<", u"<abc defgh", false},
      {"length past the end is cut", 4, 1000, u"x", u"abc x", true},
      {"inside a word", 5, 1, u"E", u"abc dEfgh", false},
  };
  for (const auto& C : Cases) {
    TOXCFont Font;
    auto Layout = TOXCTextLayout::Create(&Font);
    Layout->SetText(u"abc defgh", Tags);
    TOXCTextLayoutBlock* First = Layout->Blocks()->GetItem(0);
    Layout->ReplaceText(C.Start, C.Length, C.NewText, Tags);
    EXPECT_EQ(Layout->Text(), C.Expected) << C.Name;
    ExpectCoversText(Layout.get());
    // Whole means that even the untouched first word was rebuilt. Rows with false make no
    // statement about the identity of that block.
    if (C.Whole) {
      EXPECT_NE(Layout->Blocks()->GetItem(0), First) << C.Name;
    }
  }
}

// Edits whose surroundings do not change how the text tokenizes give the blocks of a fresh import.
TEST(TextLayoutReplaceText, EditsMatchAFreshImport) {
  const struct {
    UnicodeString Text;
    Integer Start, Length;
    UnicodeString NewText;
  } Cases[] = {
      {u"see www.a.com now", 9, 1, u"bb"},   // inside a detected link
      {u"see www.a.com now", 4, 3, u"xyz"},  // the link's prefix goes: no link is left behind
      {u"see x now", 4, 1, u"www.a.com"},    // a link appears
      {u"at 1:05 now", 5, 1, u"1"},          // a time code changes
      {u"a b\r\nc d", 3, 1, u""},            // CR LF becomes LF
      {u"a [b]bold[/b] c", 6, 2, u"OL"},     // inside a tagged word
      {u"a [b]bold[/b] c", 2, 0, u"[i]"},    // a tag appears before a tag
      {u"one two", 3, 1, u"\n\n"},           // a space becomes breaks
  };
  for (const auto& C : Cases) {
    TOXCFont Font;
    auto Layout = TOXCTextLayout::Create(&Font);
    Layout->SetText(C.Text, Links);
    Layout->ReplaceText(C.Start, C.Length, C.NewText, Links);
    ExpectCoversText(Layout.get());
    // The reference is imported from the layout's own text after the edit, so this compares the
    // blocks with that text and does not check the text itself.
    EXPECT_EQ(Describe(Layout->Blocks()), Import(Layout->Text(), Links)) << Utf8(Layout->Text());
  }
}

TEST(TextLayoutReplaceText, EmptyTextAndSpansStayConsistent) {
  TOXCFont Font;
  auto Layout = TOXCTextLayout::Create(&Font);
  // The layout has had no SetText call, so the replacement has to build the first blocks from an
  // empty text.
  Layout->ReplaceText(0, 0, u"a[b]b[/b]c d", Tags);
  EXPECT_EQ(Describe(Layout->Blocks()), "{W(a) B+ W(b) B- W(c)} _ W(d)");
  // The change inside the span re-imports the span; the word after it moves by the difference.
  Layout->ReplaceText(5, 0, u"xyz", Tags);
  EXPECT_EQ(Layout->Text(), u"a[b]bxyz[/b]c d");
  EXPECT_EQ(Describe(Layout->Blocks()), "{W(a) B+ W(bxyz) B- W(c)} _ W(d)");
  ExpectCoversText(Layout.get());
  // The length is cut to the text, which leaves nothing; an empty text has no blocks at all, not
  // one empty word.
  Layout->ReplaceText(0, 1000, u"", Tags);
  EXPECT_EQ(Layout->Blocks()->Count(), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(TextLayoutModel, ValueStack) {
  TOXCTextLayoutValueStack<TColor> Stack;
  EXPECT_EQ(Stack.Capacity(), 16);
  // The more derived exception has to be caught first, otherwise the handler for Exception would
  // take it too. The test insists on the class as well as on the message.
  try {
    Stack.Peek();
    FAIL() << "no exception";
  } catch (const EInvalidOperation&) {
    FAIL() << "wrong class";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Stack is empty");
  }
  // A link's colour pushed over an open colour switch: closing the colour removes the colour's
  // value, not the link's.
  Stack.Push(clRed, bkFontColor);
  Stack.Push(clBlue, bkHyperlink);
  Stack.Pop(bkFontColor);
  EXPECT_EQ(Stack.Peek(), clBlue);
  Stack.Pop(bkFontColor);  // none left of that owner: nothing happens
  EXPECT_EQ(Stack.Count(), 1);
  Stack.Pop(bkHyperlink);
  EXPECT_EQ(Stack.Count(), 0);
  // The seventeenth push exceeds the initial capacity of 16 and doubles it to 32. The values run
  // from 0 to 16, so the top is 16, and Item counts from the bottom, so Item(3) holds 3.
  for (Integer I = 0; I < 17; ++I)
    Stack.Push(I, bkFontSize);
  EXPECT_EQ(Stack.Capacity(), 32);
  EXPECT_EQ(Stack.Peek(), 16);
  TOXCTextLayoutValueStack<TColor> Copy;
  Copy.Assign(Stack);
  EXPECT_EQ(Copy.Count(), 17);
  EXPECT_EQ(Copy.Item(3).Value, 3);
}

TEST(TextLayoutModel, ImportSettings) {
  constexpr auto W = TOXCTextImportSettings::WithTags();
  EXPECT_TRUE(W.Tags);
  EXPECT_FALSE(W.DetectEmails || W.DetectTimeCodes || W.DetectURLs || W.LineBreakEscapes);
  // NotEqual is checked in both directions: plain settings equal default-constructed ones, and two
  // settings with one flag each differ when the flag is not the same.
  EXPECT_TRUE(NotEqual(W, TOXCTextImportSettings::Plain()));
  EXPECT_FALSE(NotEqual(TOXCTextImportSettings::Plain(), TOXCTextImportSettings{}));
  EXPECT_TRUE(NotEqual(TOXCTextImportSettings{true}, TOXCTextImportSettings{false, true}));
}

TEST(TextLayoutModel, BlockListExportCountAndFind) {
  TFixedLayout F;
  TOXCTextLayout* Layout = F.Layout.get();
  Layout->SetText(u"a [COLOR=red]b[BACKCOLOR=red] c", Tags);
  const TOXCTextLayoutBlockList* Blocks = Layout->Blocks();
  // A word shows its characters once measured.
  EXPECT_EQ(Blocks->FindBlock(0)->ToString(), u"");
  Layout->CalculateCore(F.Render.get());
  EXPECT_EQ(Blocks->CountOf(bkFillColor), 1);  // exactly the class: the font colour does not count
  EXPECT_EQ(Blocks->CountOf(bkFontColor), 1);
  EXPECT_EQ(Blocks->CountOf(bkText), 3);
  EXPECT_EQ(Blocks->FindBlock(0)->ToString(), u"a");
  // Position 5 lies inside the tag "[COLOR=red]", which covers positions 2 to 12. The characters
  // of a tag belong to its block, so the colour switch is found and not a word.
  EXPECT_EQ(Blocks->FindBlock(5)->Kind(), bkFontColor);
  EXPECT_EQ(Blocks->FindBlock(100), nullptr);
  EXPECT_EQ(Blocks->ToString(), Layout->Text());

  // Export stops at the first false and frees the exporter when asked.
  struct TStopAtSpace : TOXCTextLayoutExporter {
    using TOXCTextLayoutExporter::TOXCTextLayoutExporter;
    Integer* Words = nullptr;
    Boolean* Freed = nullptr;
    ~TStopAtSpace() override { *Freed = true; }
    Boolean OnText(TOXCTextLayoutBlockText*) override {
      ++*Words;
      return true;
    }
    Boolean OnSpace(TOXCTextLayoutBlockSpace*) override { return false; }
  };
  Integer Words = 0;
  Boolean Freed = false;
  auto* Exporter = new TStopAtSpace(Layout);
  Exporter->Words = &Words;
  Exporter->Freed = &Freed;
  // Passing true hands the exporter over, so the test must not delete it. The count stays at 1
  // although the text has three words: the space after "a" returns false and ends the walk.
  EXPECT_FALSE(Layout->Blocks()->Export(Exporter, true));
  EXPECT_EQ(Words, 1);
  EXPECT_TRUE(Freed);
}

TEST(TextLayoutModel, RowOwnedBlocksAndEnds) {
  auto Row = TOXCTextLayoutRow::Create();
  TFixedTextRender Render;
  // Runs the call and compares the message of the expected exception. An exception of another
  // class is not caught here and fails the test by leaving it.
  auto ExpectMessage = [](auto&& Call, const char16_t* Message) {
    try {
      Call();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  };
  const UnicodeString Text = u"abc\r\n";
  ExpectMessage([&] { Row->SetCharBroken(nullptr); }, u"Row: the CharBroken block must be specified");
  // The arguments after the text are position and length, so this block covers "bc". The row takes
  // over its position as the start, hence 1 below.
  Row->SetCharBroken(MakeOwned<TOXCTextLayoutBlockText>(&Text, 1, 2));
  EXPECT_EQ(Row->StartPosition, 1);
  ExpectMessage([&] { Row->SetCharBroken(MakeOwned<TOXCTextLayoutBlockText>(&Text, 1, 2)); },
                u"Row: the CharBroken block is already specified");
  ExpectMessage([&] { Row->SetEndEllipsis(&Render, 100, nullptr); },
                u"Row: the EndEllipsis block must be specified");
  Row->SetEndEllipsis(&Render, 100, MakeOwned<TOXCTextLayoutBlockText>(&Text, 0, 1));
  ExpectMessage([&] { Row->SetEndEllipsis(&Render, 100, MakeOwned<TOXCTextLayoutBlockText>(&Text, 0, 1)); },
                u"Row: the EndEllipsis block is already specified");

  // The line break is found from the end; the end with it lies past its two characters.
  auto Row2 = TOXCTextLayoutRow::Create();
  // Covers the CR LF at positions 3 and 4. With the row ending at 3, asking for the end with the
  // break gives 3 + 2 = 5.
  TOXCTextLayoutBlockLineBreak Break(&Text, 3, 2);
  TOXCTextLayoutBlockText Word(&Text, 0, 3);
  Row2->Add(&Word);
  // No layout calculates this row, so the text and the range have to be filled in by hand before
  // the positions and ToString can be read.
  Row2->Text = &Text;
  Row2->StartPosition = 0;
  Row2->EndPosition = 3;
  EXPECT_EQ(Row2->GetLineBreak(), nullptr);
  EXPECT_EQ(Row2->GetEndPosition(true), 3);
  Row2->Add(&Break);
  EXPECT_EQ(Row2->GetLineBreak(), &Break);
  EXPECT_EQ(Row2->GetEndPosition(true), 5);
  EXPECT_EQ(Row2->GetEndPosition(false), 3);
  EXPECT_EQ(Row2->ToString(), u"abc");
  // The two blocks live on the stack and are declared after the row, so they are destroyed first.
  // Clearing takes them out of the row while they still exist.
  Row2->Clear();
}

// ---------------------------------------------------------------------------------------------

TEST(TextLayoutFonts, ShadowSettersNotifyOnlyOnChange) {
  auto Shadow = TOXCFontShadow::Create();
  EXPECT_EQ(Shadow->GetDirection(), 7);
  EXPECT_EQ(Shadow->GetSize(), 1);
  EXPECT_EQ(Shadow->GetColor(), 0u);
  std::vector<std::string> Log;
  // Logs the state at the time of each notification, which makes both the number and the order of
  // the changes visible.
  Shadow->SetOnChange([&](TObject*) {
    Log.push_back("c" + std::to_string(Shadow->GetColor()) + " d" + std::to_string(Shadow->GetDirection()) +
                  " s" + std::to_string(Shadow->GetSize()) + " b" + std::to_string(Shadow->GetBlur()));
  });
  Shadow->SetBlur(60);  // clamped to 50
  EXPECT_EQ(Shadow->GetBlur(), 50);
  // BlurSize is a tenth of the blur rounded up: 50 gives 5 and 21 gives 3.
  EXPECT_EQ(Shadow->BlurSize(), 5);
  Shadow->SetBlur(50);
  Shadow->SetBlur(21);
  EXPECT_EQ(Shadow->BlurSize(), 3);
  Shadow->SetSize(0);  // clamped to 1, unchanged: no notification
  Shadow->SetSize(9);
  EXPECT_EQ(Shadow->GetSize(), 3);
  // The three entries come from the blur going to 50, the blur going to 21 and the size going to
  // 3. Setting 50 again and the size clamped to 1 leave the values as they were.
  EXPECT_EQ(Log.size(), 3u);

  // Assign in the order colour, direction, size, blur.
  auto Source = TOXCFontShadow::Create();
  Source->SetColor(0xFF112233);
  Source->SetDirection(2);
  Source->SetSize(2);
  Source->SetBlur(5);
  Log.clear();
  Shadow->Assign(Source.get());
  EXPECT_EQ(Log, (std::vector<std::string>{"c4279312947 d7 s3 b21", "c4279312947 d2 s3 b21",
                                           "c4279312947 d2 s2 b21", "c4279312947 d2 s2 b5"}));
  EXPECT_TRUE(Shadow->Equals(Source.get()));
  Log.clear();
  // Several values return to their defaults here, yet there is one notification for the whole
  // reset, unlike Assign, which reports each value.
  Shadow->Reset();
  EXPECT_EQ(Log.size(), 1u);
  EXPECT_FALSE(Shadow->Equals(Source.get()));
}

TEST(TextLayoutFonts, ShadowMargins) {
  // The margins read left, top, right, bottom. Without blur the side the shadow falls on gets the
  // size, as direction 1 with size 3 gives 3 on the left. With blur that side gets size plus twice
  // BlurSize and the opposite side gets BlurSize: size 1 with blur 10 in direction 0 gives 1 + 1 +
  // 1 = 3 and 1. Direction 8 widens all four sides.
  const struct {
    Byte Direction;
    Integer Size, Blur;
    TAlphaColor Color;
    TRect Expected;
  } Cases[] = {
      {7, 1, 0, 0xFF000000, {0, 0, 1, 1}},
      {7, 2, 15, 0xFF000000, {2, 2, 6, 6}},  // BlurSize 2: E = 2 + 2 + 2
      {0, 1, 10, 0xFF000000, {3, 3, 1, 1}},
      {1, 3, 0, 0xFF000000, {3, 0, 0, 0}},
      {4, 1, 0, 0xFF000000, {0, 0, 0, 1}},
      {6, 1, 0, 0xFF000000, {0, 1, 1, 0}},
      {8, 1, 0, 0xFF000000, {1, 1, 1, 1}},
      {8, 2, 0, 0, {0, 0, 0, 0}},           // no colour: not visible
      {8, 2, 0, 0x00010203, {0, 0, 0, 0}},  // Default: not visible
  };
  for (const auto& C : Cases) {
    TOXCFontShadow Shadow;
    Shadow.SetDirection(C.Direction);
    Shadow.SetSize(C.Size);
    Shadow.SetBlur(C.Blur);
    Shadow.SetColor(C.Color);
    EXPECT_EQ(Shadow.GetMargins(), C.Expected) << int(C.Direction) << " " << C.Size << " " << C.Blur;
  }
}

TEST(TextLayoutFonts, ApplyBlurTakesTheNearestRadiusHalvesToEven) {
  // The radius is the blur divided by ten and rounded to the nearest whole number, with halves
  // going to the even one: 1.5 becomes 2, 2.5 also becomes 2, and 3.5 becomes 4. BlurSize rounds
  // up instead, so the two can differ for the same blur.
  const struct { Integer Blur, Radius; } Cases[] = {{14, 1}, {15, 2}, {25, 2}, {26, 3}, {35, 4}, {50, 5}};
  for (const auto& C : Cases) {
    auto Make = [] {
      auto Dib = TOXCDib::Create(9, 9);
      // Index 40 is row 4, column 4 of the 9 by 9 image, its centre, so the blur can spread in
      // every direction.
      Dib->Colors()[40] = {255, 255, 255, 255};
      return Dib;
    };
    auto Got = Make();
    auto Expected = Make();
    TOXCFontShadow Shadow;
    Shadow.SetBlur(C.Blur);
    Shadow.ApplyBlur(Got.get());
    TOXCBlurFilter Filter;
    Filter.SetRadius(C.Radius);
    Filter.Apply(Expected.get());
    // Compares 81 pixels of four bytes each with the result of the plain filter, so a wrong radius
    // shows up in the bytes.
    EXPECT_EQ(0, std::memcmp(Got->Colors(), Expected->Colors(), 81 * 4)) << C.Blur;
  }
  // Blur 0 leaves the pixels.
  auto Dib = TOXCDib::Create(3, 3);
  Dib->Colors()[4] = {255, 255, 255, 255};
  TOXCFontShadow Shadow;
  Shadow.ApplyBlur(Dib.get());
  // Pixel 3 is the left neighbour of the white centre. It would take some alpha if a blur had run.
  EXPECT_EQ(Dib->Colors()[3].A, 0);
}

TEST(TextLayoutFonts, FontAlphaShadowAndAssign) {
  TOXCFont Font;
  EXPECT_EQ(Font.ColorAlpha(), 255);
  Integer Changes = 0;
  Font.SetOnChange([&](TObject*) { ++Changes; });
  Font.SetColorAlpha(255);
  EXPECT_EQ(Changes, 0);
  Font.SetColorAlpha(100);
  EXPECT_EQ(Changes, 1);
  Font.Shadow()->SetSize(3);  // the shadow's change is the font's
  EXPECT_EQ(Changes, 2);

  TOXCFont Copy;
  Copy.Assign(&Font);
  EXPECT_EQ(Copy.ColorAlpha(), 100);
  EXPECT_EQ(Copy.Shadow()->GetSize(), 3);
  TFont Plain;
  Plain.SetColor(clRed);
  Copy.Assign(&Plain);  // a plain font brings no alpha and no shadow
  EXPECT_EQ(Copy.ColorAlpha(), 100);
  EXPECT_EQ(Copy.Color(), clRed);

  // The shadow needs a visible colour before it counts. Its size is still 3 from the earlier
  // assignment, since the plain font did not touch it, so direction 7 adds 3 to the right and 3 to
  // the bottom: 10 by 5 becomes 13 by 8. An extent with zero width is returned unchanged.
  Copy.Shadow()->SetColor(0xFF000000);
  Copy.Shadow()->SetDirection(7);
  EXPECT_EQ(Copy.AddShadowMargins({10, 5}), TSize(13, 8));
  EXPECT_EQ(Copy.AddShadowMargins({0, 5}), TSize(0, 5));
}

// ---------------------------------------------------------------------------------------------

TEST(TextLayoutModel, SettersMarkForCalculationOnlyOnChange) {
  TFixedLayout F;
  F.Calc(u"a", {0, 0, 100, 20}, {tloWordWrap});
  ASSERT_FALSE(F.Layout->NeedsCalculation());
  // These calls repeat the current values, so none of them may mark the layout again.
  F.Layout->SetBounds({0, 0, 100, 20});
  F.Layout->SetOptions({tloWordWrap});
  F.Layout->SetOption(tloWordWrap, true);
  F.Layout->SetHorzAlignment(taLeftJustify);
  F.Layout->SetVertAlignment(taAlignTop);
  EXPECT_FALSE(F.Layout->NeedsCalculation());
  // Invalidate has to stay the last entry, because the width check after the loop looks at the
  // state it leaves behind.
  const std::function<void(TOXCTextLayout*)> Changes[] = {
      [](TOXCTextLayout* L) {
        L->SetBounds({0, 0, 100, 21});
      },
      [](TOXCTextLayout* L) {
        L->SetOptions({tloWordWrap, tloCharBreak});
      },
      [](TOXCTextLayout* L) { L->SetOption(tloWordWrap, false); },
      [](TOXCTextLayout* L) { L->SetHorzAlignment(taCenter); },
      [](TOXCTextLayout* L) { L->SetVertAlignment(taAlignBottom); },
      [](TOXCTextLayout* L) { L->Invalidate(); },
  };
  for (const auto& Change : Changes) {
    // Each round starts from the same calculated state. The alignments are put back by hand as an
    // earlier change may have altered them, and that can mark the layout again, so it is
    // calculated once more before the change under test.
    F.Calc(u"a", {0, 0, 100, 20}, {tloWordWrap});
    F.Layout->SetHorzAlignment(taLeftJustify);
    F.Layout->SetVertAlignment(taAlignTop);
    F.Layout->CalculateCore(F.Render.get());
    Change(F.Layout.get());
    EXPECT_TRUE(F.Layout->NeedsCalculation());
  }
  // Invalidate forgets the measurements.
  EXPECT_EQ(static_cast<TOXCTextLayoutBlockText*>(F.Layout->Blocks()->GetItem(0))->Width, 0);
}

TEST(TextLayoutModel, HyperlinkColour) {
  const TColor Colors[] = {clBlack, clWhite, clRed, 0x404040, 0x8080C0};
  for (TColor Color : Colors) {
    TFont Font;
    Font.SetColor(Color);
    auto Layout = TOXCTextLayout::Create(&Font);
    // The link colour has a fixed hue of 154, a saturation of at least 154 and a lightness held
    // between 100 and 200; the font's colour decides the rest. Black has lightness 0 and is raised
    // to 100, white is lowered to 200.
    Byte H, S, L;
    TOXCColors::ColorToHSLByte(Color, H, S, L);
    const TColor Expected =
        TOXCColors::HSLtoColorByte(154, std::max<Byte>(S, 154), std::clamp<Byte>(L, 100, 200));
    EXPECT_EQ(Layout->GetHyperlinkColor(), Expected) << std::hex << Color;
  }
  // Black text: the darkest link allowed, white text: the lightest.
  TFont Black;
  Black.SetColor(clBlack);
  Byte H, S, L;
  TOXCColors::ColorToHSLByte(TOXCTextLayout::Create(&Black)->GetHyperlinkColor(), H, S, L);
  // Going from HSL bytes to a colour and back loses a little through rounding, so the components
  // are compared with a tolerance.
  EXPECT_NEAR(H, 154, 2);
  EXPECT_NEAR(L, 100, 2);
  EXPECT_GE(S, 150);
}

}  // namespace
