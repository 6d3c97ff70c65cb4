/*
 * Cuts a range of text into layout blocks and hands them to Output. Run offers the current
 * position to the tokenizers in the order the constructor listed them, and the first one that
 * accepts moves the position on. Words and tags wait in Pending, so that a tag inside a word does
 * not split it; a break, space, lone delimiter or the end of the range flushes them. Words outside
 * URL tags first pass through the link detectors, which put out a link in place of a plain word.
 */
#include <algorithm>
#include <cmath>

#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "graphics/OXC.Graphics.TextLayout.h"

namespace {

constexpr Char CR = 13;
constexpr Char LF = 10;
constexpr Char TAB = 9;

// The characters that end a word; each one that no other tokenizer takes is a one-character word
// of its own and a place where a row may break.
constexpr Char Delimiters[] = {u'[',   u']',   u'(',   u')',   u'\\',  0x200B, 0x201C, 0x201D, 0x2018,
                               0x2019, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F, 0x060C, 0x3000,
                               0x3001, 0x3002, 0x300C, 0x300D, 0x300E, 0x300F, 0x300A, 0x300B, 0x3008,
                               0x3009, 0x3014, 0x3015, u' ',   CR,     LF,     TAB,    0};
static_assert(std::size(Delimiters) == 35);

Boolean IsDelimiter(Char C) noexcept {
  // Holds only while the table has no entry between these two bounds; a new delimiter in that gap
  // needs this test changed as well. The table's closing zero is a real entry, so a zero character
  // ends a word too.
  if (C > u']' && C < 0x060C) return false;  // the common case: most letters
  return std::find(std::begin(Delimiters), std::end(Delimiters), C) != std::end(Delimiters);
}

Boolean IsAsciiLetterOrDigit(Char C) noexcept {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9');
}

// Whole names, ASCII letters compared without case.
Boolean SameName(const Char* Name, Integer Length, const char* Expected) noexcept {
  Integer I = 0;
  for (; I < Length && Expected[I]; ++I) {
    Char C = Name[I];
    // Only Name is folded, so Expected has to be in capitals: 'b' (98) becomes 'B' (66).
    if (C >= u'a' && C <= u'z') C = static_cast<Char>(C - 32);
    if (C != static_cast<Char>(Expected[I])) return false;
  }
  // Both must end together, or "S" would also match the start of "SIZE".
  return I == Length && Expected[I] == 0;
}

}  // namespace

// The state of one importer. A tokenizer that returns true has moved P past what it took; one that
// returns false leaves P alone for the next. A detector that returns true has already put the word
// out, and its caller moves P.
struct TOXCTextImporter::TContext {
  using TTokenizer = Boolean (TContext::*)(Integer& P);
  using TDetector = Boolean (TContext::*)(Integer Start, Integer Length);

  TOXCTextImportSettings Settings;
  // URL tags now open; above zero, Words skips the detectors so that links do not nest. Run does
  // not reset it.
  Integer HyperlinkDepth = 0;
  std::vector<TTokenizer> Tokenizers;
  std::vector<TDetector> LinkDetectors;
  TOXCTextLayoutBlockList* Output = nullptr;
  // Word pieces and tags not yet placed; owned here until flushed.
  std::vector<TOXCTextLayoutBlock*> Pending;
  // Not owned. The blocks are built with this pointer, and the hit test compares a block's Text
  // with the address of the layout's own string.
  const UnicodeString* Text = nullptr;
  const Char* Chars = nullptr;
  // An index into the whole text, one past the range, not a length.
  Integer End = 0;

  // Frees what is still waiting when an exception ends Run before its last Flush.
  ~TContext() {
    for (TOXCTextLayoutBlock* Block : Pending)
      Block->Free();
  }

  void Emit(TOwned<TOXCTextLayoutBlock> Block) { Output->Add(std::move(Block)); }

  void Defer(TOwned<TOXCTextLayoutBlock> Block) {
    // Room is made while Block still owns the object, so a failed allocation leaks nothing and the
    // push after release cannot throw.
    Pending.reserve(Pending.size() + 1);
    Pending.push_back(Block.release());
  }

  void Flush() {
    if (Pending.empty()) return;
    Integer Words = 0;
    for (TOXCTextLayoutBlock* Block : Pending)
      if (Block->Kind() == bkText) ++Words;
    // Two or more words make a span: "ab[B]cd" becomes one span of three blocks. A single word
    // with its tags, as in "[B]ab[/B]", goes out block by block.
    if (Pending.size() > 1 && Words > 1) {
      std::vector<TOXCTextLayoutBlock*> Blocks;
      Blocks.swap(Pending);
      Emit(MakeOwned<TOXCTextLayoutBlockSpan>(std::move(Blocks)));
      return;
    }
    std::vector<TOXCTextLayoutBlock*> Blocks;
    Blocks.swap(Pending);
    for (size_t I = 0; I < Blocks.size(); ++I) {
      TOwned<TOXCTextLayoutBlock> Block(Blocks[I]);
      Blocks[I] = nullptr;
      try {
        Emit(std::move(Block));
      } catch (...) {
        for (size_t J = I + 1; J < Blocks.size(); ++J)
          Blocks[J]->Free();
        throw;
      }
    }
  }

  // A detected link: the switches cover no characters.
  void EmitLink(Integer Start, Integer Length, UnicodeString Target) {
    // Does not flush. Callers must leave Pending empty first, or earlier pieces would land after
    // the link.
    Emit(MakeOwned<TOXCTextLayoutBlockHyperlink>(Text, -1, 0, true, std::move(Target)));
    Emit(MakeOwned<TOXCTextLayoutBlockText>(Text, Start, Length));
    Emit(MakeOwned<TOXCTextLayoutBlockHyperlink>(Text, -1, 0, false, UnicodeString()));
  }

  Boolean TimeCodes(Integer& P) {
    const Char* Scan = Chars + P;
    Single Seconds = 0;
    if (!TOXCTimeFormat::Parse(Scan, Chars + End, Seconds)) return false;
    const Integer Count = static_cast<Integer>(Scan - (Chars + P));
    // An empty match would put out a link with no text and leave P where it was.
    if (Count <= 0) return false;
    Flush();
    // The clamp keeps the conversion to Int64 in range; fractions are dropped, so 65.9 seconds
    // gives "time:65".
    const Double Whole = std::trunc(std::clamp<Double>(Seconds, 0, 1e15));
    EmitLink(P, Count, u"time:" + IntToStr(static_cast<Int64>(Whole)));
    P += Count;
    return true;
  }

  Boolean Tags(Integer& P) {
    if (Chars[P] != u'[') return false;
    Integer Q = P + 1;
    // A second '[' stops the scan, so in "[a[B]" the first bracket and the "a" become words and
    // "[B]" is still read as a tag.
    while (Q < End) {
      const Char C = Chars[Q];
      if (C == u'[' || C == u']' || C == CR || C == LF || C == TAB || C == 0) break;
      ++Q;
    }
    if (Q >= End || Chars[Q] != u']') return false;
    // The length test keeps "[]" from counting as a closing tag. Both "[]" and "[/]" end with an
    // empty name, which matches no tag.
    const Boolean Closing = Q > P + 1 && Chars[P + 1] == u'/';
    const Integer NameStart = Closing ? P + 2 : P + 1;
    Integer NameEnd = Q;
    UnicodeString Value;
    if (!Closing) {
      // The first '=' splits name from value, so later ones stay in the value: "[URL=a=b]" gives
      // "a=b". Closing tags are not split.
      for (Integer I = NameStart; I < Q; ++I)
        if (Chars[I] == u'=') {
          NameEnd = I;
          Value.assign(Chars + I + 1, static_cast<size_t>(Q - I - 1));
          break;
        }
    }
    const Char* Name = Chars + NameStart;
    const Integer NameLength = NameEnd - NameStart;
    const Boolean Include = !Closing;
    // The block covers the tag's own characters, brackets included: "[B]" has length 3.
    const Integer Length = Q - P + 1;
    TOwned<TOXCTextLayoutBlock> Block;
    auto Style = [&](TFontStyle S) {
      return MakeOwned<TOXCTextLayoutBlockFontStyle>(Text, P, Length, Include, S);
    };
    if (SameName(Name, NameLength, "B"))
      Block = Style(fsBold);
    else if (SameName(Name, NameLength, "U"))
      Block = Style(fsUnderline);
    else if (SameName(Name, NameLength, "I"))
      Block = Style(fsItalic);
    else if (SameName(Name, NameLength, "S"))
      Block = Style(fsStrikeOut);
    else if (SameName(Name, NameLength, "COLOR"))
      Block = MakeOwned<TOXCTextLayoutBlockFontColor>(Text, P, Length, Include,
                                                      Include ? oxTextToColor(Value) : clNone);
    else if (SameName(Name, NameLength, "BACKCOLOR"))
      Block = MakeOwned<TOXCTextLayoutBlockFillColor>(Text, P, Length, Include,
                                                      Include ? oxTextToColor(Value) : clNone);
    else if (SameName(Name, NameLength, "BIG"))
      Block = MakeOwned<TOXCTextLayoutBlockFontSize>(Text, P, Length, Include,
                                                     TOXCTextLayoutFontSize::FromFactor(1.1));
    else if (SameName(Name, NameLength, "SMALL"))
      Block = MakeOwned<TOXCTextLayoutBlockFontSize>(Text, P, Length, Include,
                                                     TOXCTextLayoutFontSize::FromFactor(0.9));
    else if (SameName(Name, NameLength, "SIZE"))
      Block = MakeOwned<TOXCTextLayoutBlockFontSize>(Text, P, Length, Include,
                                                     TOXCTextLayoutFontSize::FromText(Value));
    else if (SameName(Name, NameLength, "URL")) {
      Block = MakeOwned<TOXCTextLayoutBlockHyperlink>(Text, P, Length, Include, std::move(Value));
      // A stray closing tag does not make the depth negative, which would silence detection
      // after the next real link.
      HyperlinkDepth = Include ? HyperlinkDepth + 1 : std::max(HyperlinkDepth - 1, 0);
    } else
      return false;
    // An unknown name has returned by now with P unmoved, so its '[' falls through to the later
    // tokenizers and shows as text.
    Defer(std::move(Block));
    P = Q + 1;
    return true;
  }

  Boolean LineBreakEscapes(Integer& P) {
    // The backslash is a delimiter, so a word stops before it and the escape is found in "ab\ncd"
    // too. Only a small n counts.
    if (Chars[P] != u'\\' || P + 1 >= End || Chars[P + 1] != u'n') return false;
    Flush();
    Emit(MakeOwned<TOXCTextLayoutBlockLineBreak>(Text, P, 2));
    P += 2;
    return true;
  }

  Boolean LineBreaks(Integer& P) {
    const Char C = Chars[P];
    if (C != LF && C != CR) return false;
    // CR LF is one break of length 2, while LF CR makes two. A CR that ends the range stands
    // alone.
    const Integer Length = C == CR && P + 1 < End && Chars[P + 1] == LF ? 2 : 1;
    Flush();
    Emit(MakeOwned<TOXCTextLayoutBlockLineBreak>(Text, P, Length));
    P += Length;
    return true;
  }

  Boolean WhiteSpace(Integer& P) {
    const Char C = Chars[P];
    if (C != u' ' && C != TAB && C != 0) return false;
    Flush();
    // One block for each character; the hit test relies on this when it adds 1 for the right half
    // of a space.
    Emit(MakeOwned<TOXCTextLayoutBlockSpace>(Text, P, 1));
    ++P;
    return true;
  }

  Boolean Words(Integer& P) {
    Integer Q = P;
    while (Q < End && !IsDelimiter(Chars[Q]))
      ++Q;
    // A delimiter that no earlier tokenizer took. It goes out alone, and taking it here is what
    // keeps Run moving forward.
    if (Q == P) {
      Flush();
      Emit(MakeOwned<TOXCTextLayoutBlockText>(Text, P, 1));
      ++P;
      return true;
    }
    if (HyperlinkDepth < 1)
      for (TDetector Detector : LinkDetectors)
        if ((this->*Detector)(P, Q - P)) {
          P = Q;
          return true;
        }
    Defer(MakeOwned<TOXCTextLayoutBlockText>(Text, P, Q - P));
    P = Q;
    return true;
  }

  Boolean DetectEmail(Integer Start, Integer Length) {
    const Char* Word = Chars + Start;
    if (std::find(Word, Word + Length, u'@') == Word + Length || !oxIsEmailAddress(Word, Length))
      return false;
    // Pieces already waiting, such as a tag just before the word, must go out ahead of the link.
    Flush();
    EmitLink(Start, Length, u"mailto:" + UnicodeString(Word, static_cast<size_t>(Length)));
    return true;
  }

  Boolean DetectURL(Integer Start, Integer Length) {
    // Unlike the e-mail detector this one does not flush, so a URL directly after a tag or word
    // piece stays plain text.
    if (!Pending.empty()) return false;
    const Char* Word = Chars + Start;
    UnicodeString Target;
    if (oxIsURL(Word, Length)) {
      Target.assign(Word, static_cast<size_t>(Length));
    } else if (Length > 4 && Word[0] == u'w' && Word[1] == u'w' && Word[2] == u'w' && Word[3] == u'.' &&
               std::find(Word + 4, Word + Length, u'.') != Word + Length) {
      // Only the target gains the scheme; the block still shows the word as written. The prefix
      // must be in small letters with another dot after it.
      Target = u"https://" + UnicodeString(Word, static_cast<size_t>(Length));
    } else {
      return false;
    }
    EmitLink(Start, Length, std::move(Target));
    return true;
  }
};

TOXCTextImporter::TOXCTextImporter(const TOXCTextImportSettings& Settings, TOXCTextLayoutBlockList* Output)
    : FContext(std::make_unique<TContext>()) {
  TContext& C = *FContext;
  C.Settings = Settings;
  C.Output = Output;
  if (Settings.DetectTimeCodes) C.Tokenizers.push_back(&TContext::TimeCodes);
  if (Settings.Tags) C.Tokenizers.push_back(&TContext::Tags);
  if (Settings.LineBreakEscapes) C.Tokenizers.push_back(&TContext::LineBreakEscapes);
  C.Tokenizers.push_back(&TContext::LineBreaks);
  C.Tokenizers.push_back(&TContext::WhiteSpace);
  // Must stay last: it accepts whatever it is given, and would turn spaces and line breaks into
  // one-character words.
  C.Tokenizers.push_back(&TContext::Words);
  if (Settings.DetectEmails) C.LinkDetectors.push_back(&TContext::DetectEmail);
  if (Settings.DetectURLs) C.LinkDetectors.push_back(&TContext::DetectURL);
}

// Defined here because the unique_ptr needs the complete TContext to destroy it.
TOXCTextImporter::~TOXCTextImporter() = default;

void TOXCTextImporter::Run(const UnicodeString* Text, Integer Start, Integer Length) {
  TContext& C = *FContext;
  if (!Text) return;
  const Integer Size = static_cast<Integer>(Text->size());
  Start = std::clamp(Start, 0, Size);
  // Limited to what is left after Start: with 12 characters, Start 10 and Length 5 give End 12.
  Length = std::clamp(Length, 0, Size - Start);
  C.Text = Text;
  C.Chars = Text->data();
  C.End = Start + Length;
  Integer P = Start;
  while (P < C.End) {
    const Integer Before = P;
    for (TContext::TTokenizer Tokenizer : C.Tokenizers)
      if ((C.*Tokenizer)(P)) break;
    if (P <= Before) ++P;  // the word tokenizer always consumes; this only guards the loop
  }
  // The last word has no delimiter after it to flush it.
  C.Flush();
}

Boolean oxIsEmailAddress(const Char* Text, Integer Length) noexcept {
  if (!Text || Length <= 0) return false;
  Integer Local = 0;
  Integer Domain = 0;
  Boolean InDomain = false;
  Char Previous = 0;
  Boolean HasPrevious = false;
  for (Integer I = 0; I < Length; ++I) {
    const Char C = Text[I];
    if (C == u'@') {
      // The end test comes before the look at the next character, which keeps that read inside the
      // word. An '@' in first place passes here and fails later on Local.
      if (InDomain || (HasPrevious && Previous == u'.') || I == Length - 1 ||
          !IsAsciiLetterOrDigit(Text[I + 1]))
        return false;
      InDomain = true;
    } else if (C == u'.') {
      if (!HasPrevious || Previous == u'@' || Previous == u'.') return false;
    } else if (C > 0xFF) {
      return false;
    } else if (!InDomain) {
      static constexpr char16_t LocalMarks[] = u"!#$%&*+-/=?^_`{|}~";
      if (!IsAsciiLetterOrDigit(C) &&
          std::find(std::begin(LocalMarks), std::end(LocalMarks) - 1, C) == std::end(LocalMarks) - 1)
        return false;
    } else if (!IsAsciiLetterOrDigit(C) && C != u'-') {
      return false;
    }
    // InDomain is already set at the '@', so that counts towards Domain: two letters, '@' and two
    // letters give Local 2 and Domain 3. Without an '@' Domain stays 0 and the last test fails.
    if (InDomain)
      ++Domain;
    else
      ++Local;
    Previous = C;
    HasPrevious = true;
  }
  if (Text[Length - 1] == u'-') return false;
  return Local >= 1 && Local <= 63 && Domain >= 1 && Domain <= 63;
}
