// Rich-text layout: a string with optional bracket markup ([B], [I], [U], [S], [COLOR=],
// [BACKCOLOR=], [BIG], [SMALL], [SIZE=], [URL=]) and detected links (e-mail and web addresses,
// time codes) is imported into one flat list of blocks (words, white space, line breaks, style and
// link switches, spans of word pieces that wrap as one unit). The calculator lays the blocks out
// into rows inside the layout's bounds (word wrap, character breaks, end ellipsis, alignment,
// right-to-left runs) through a text render, which does all measuring and drawing; painters and
// the hit test walk the rows afterwards.
//
// Blocks refer to the layout's text by character index, never by address, so a text that grows
// or moves in memory keeps every block valid. Lengths, widths and heights are 32-bit: the memo
// keeps its whole text in one layout, and a pasted line without blanks easily runs past 65,535
// units or pixels.
//
// The fonts with a text shadow (TOXCFont, TOXCFontShadow) live here as well, since the layout is
// what draws the shadow. Everything belongs to the UI thread.
#pragma once

#include <array>
#include <limits>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Graphics.h"

class TOXCBaseDib;
class TOXCDib;
class TOXCTextLayout;
class TOXCTextLayoutExporter;
class TOXCTextLayoutRender;

namespace OXCTextLayoutConst {
inline constexpr const char16_t* SStackIsEmpty = u"Stack is empty";
inline constexpr const char16_t* SNotYetCalculated = u" is not yet calculated";
inline constexpr const char16_t* SBadReplaceIndexes = u": bad indexes in ReplaceText";
inline constexpr const char16_t* SCharBrokenMissing = u"Row: the CharBroken block must be specified";
inline constexpr const char16_t* SCharBrokenTwice = u"Row: the CharBroken block is already specified";
inline constexpr const char16_t* SEndEllipsisMissing = u"Row: the EndEllipsis block must be specified";
inline constexpr const char16_t* SEndEllipsisTwice = u"Row: the EndEllipsis block is already specified";
// The ellipsis that ends a truncated row.
inline constexpr const char16_t* SEllipsis = u"\u2026";
}  // namespace OXCTextLayoutConst

// The largest integer: the limit of an automatic width or height, and the extent limit of
// measuring.
inline constexpr Integer oxTextLayoutMaxInt = std::numeric_limits<Integer>::max();

// ---------------------------------------------------------------------------------------------
// The text shadow: copies of the text drawn at offsets in one direction (or all around), blurred
// and coloured.
class TOXCFontShadow : public TPersistent {
  OXC_CLASS(TOXCFontShadow, TPersistent)
 public:
  static constexpr Integer MaxBlur = 50;
  static constexpr Integer MinSize = 1;
  static constexpr Integer MaxSize = 3;
  // Direction 8 spreads the shadow all around the text.
  static constexpr Byte AllAround = 8;

  // Reset runs before OnChange is set, so construction notifies nobody.
  TOXCFontShadow();
  static TOwned<TOXCFontShadow> Create() { return MakeOwned<TOXCFontShadow>(); }

  // From another shadow: SetColor, SetDirection, SetSize, SetBlur in that order; any other source
  // is ignored.
  void Assign(TPersistent* Source) override;
  // Calls OnChange when set.
  virtual void Changed();
  virtual Integer GetBlur() const { return FBlur; }
  virtual TAlphaColor GetColor() const { return FColor; }
  virtual Byte GetDirection() const { return FDirection; }
  virtual Integer GetSize() const { return FSize; }
  // Clamped to 0..MaxBlur; BlurSize follows (Blur div 10, plus 1 for a remainder).
  virtual void SetBlur(Integer Value);
  virtual void SetColor(TAlphaColor Value);
  // Values above AllAround are taken as AllAround.
  virtual void SetDirection(Byte Value);
  // Clamped to MinSize..MaxSize.
  virtual void SetSize(Integer Value);
  // Colour None, direction 7, blur 0, size 1, then Changed.
  virtual void Reset();

  Integer BlurSize() const noexcept { return FBlurSize; }
  // Another shadow with equal blur, colour, size and direction.
  Boolean Equals(const TObject* Other) const;
  // Size at least 1 and a valid colour.
  Boolean IsVisible() const;
  // The room the shadow needs around the text, as four margins; all 0 when it is not visible.
  TRect GetMargins() const;
  // Blurs the DIB when Blur is above 0 through the one shared blur filter, at the radius nearest
  // to Blur / 10 (a half going to the even neighbour).
  void ApplyBlur(TOXCBaseDib* Dib) const;
  // The step (dx, dy) of a direction; (0, 0) for AllAround.
  static TPoint DirectionStep(Byte Direction) noexcept;

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  Integer FBlur = 0;
  Integer FBlurSize = 0;
  TAlphaColor FColor = 0;
  Byte FDirection = 7;
  Integer FSize = 1;
  TNotifyEvent FOnChange;
};

// A font with the opacity of its colour and a text shadow.
class TOXCFont : public TFont {
  OXC_CLASS(TOXCFont, TFont)
 public:
  TOXCFont();
  static TOwned<TOXCFont> Create() { return MakeOwned<TOXCFont>(); }

  // The font's description; from another TOXCFont also ColorAlpha and the shadow.
  void Assign(TPersistent* Source) override;

  Byte ColorAlpha() const noexcept { return FColorAlpha; }
  // A different value notifies the font's change.
  void SetColorAlpha(Byte Value);
  // Owned; its change notifies the font's change.
  TOXCFontShadow* Shadow() const noexcept { return FShadow.get(); }
  // Assigns the given shadow's values.
  void SetShadow(TOXCFontShadow* Value);

  TRect GetShadowMargins() const { return FShadow->GetMargins(); }
  // When both sides are above 0, the size grown by the margins; otherwise unchanged.
  TSize AddShadowMargins(const TSize& Size) const;

 private:
  TOwned<TOXCFontShadow> FShadow;
  Byte FColorAlpha = 255;
};

// ---------------------------------------------------------------------------------------------
// Blocks

// The kind of a block: the type tag that exact-class counts and value stacks compare.
enum class TOXCTextLayoutBlockKind : uint8_t {
  bkBlock,
  bkText,
  bkSpace,
  bkLineBreak,
  bkStyle,
  bkFillColor,
  bkFontColor,
  bkFontSize,
  bkFontStyle,
  bkHyperlink,
  bkSpan
};
using enum TOXCTextLayoutBlockKind;

// One element of imported text. Text is the string the block's index reads (the layout's own
// text, or a block's private text such as the ellipsis); PositionInText is -1 for the link switches
// that detection adds, which cover no characters.
class TOXCTextLayoutBlock : public TObject {
  OXC_CLASS(TOXCTextLayoutBlock, TObject)
 public:
  TOXCTextLayoutBlock() = default;
  TOXCTextLayoutBlock(const UnicodeString* AText, Integer APositionInText, Integer ALength)
      : Text(AText), PositionInText(APositionInText), Length(ALength) {}

  virtual TOXCTextLayoutBlockKind Kind() const noexcept { return bkBlock; }
  // At Position with the block's width (0 here) and Height.
  virtual TRect GetBounds() const;
  // Hands the block to the exporter's operation for its kind; true here without calling anything.
  virtual Boolean Export(TOXCTextLayoutExporter* Exporter);
  // Forgets measured metrics.
  virtual void Flush() {}
  // Cuts the block so that it ends at MaxRight; here Position.X moves to MaxRight when right of it.
  virtual void Shrink(TOXCTextLayoutRender* Render, Integer MaxRight);
  // The block's characters; empty without a position or a length.
  UnicodeString ToString() const override;

  Boolean HasText() const noexcept { return Text && PositionInText >= 0 && Length > 0; }
  // The index just past the block's characters.
  Integer EndInText() const noexcept { return PositionInText + Length; }
  // Whether the block's characters hold the index.
  Boolean ContainsIndex(Integer Index) const noexcept {
    return PositionInText >= 0 && Index >= PositionInText && Index < PositionInText + Length;
  }
  // The block's first character; valid only with HasText.
  const Char* Chars() const noexcept { return Text->data() + PositionInText; }

  TPoint Position;
  const UnicodeString* Text = nullptr;
  Integer PositionInText = -1;
  Integer Height = 0;
  Integer Length = 0;
};

// A word. CharWidths element 0 is the number of measured characters still counted, elements 1
// on their advances; empty until measured.
class TOXCTextLayoutBlockText : public TOXCTextLayoutBlock {
  OXC_CLASS(TOXCTextLayoutBlockText, TOXCTextLayoutBlock)
 public:
  TOXCTextLayoutBlockText() = default;
  TOXCTextLayoutBlockText(const UnicodeString* AText, Integer APositionInText, Integer ALength)
      : TOXCTextLayoutBlock(AText, APositionInText, ALength) {}

  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkText; }
  TRect GetBounds() const override;
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;
  // Clears VisibleLength, Height and Width.
  void Flush() override;
  // Below one pixel of room the word shows nothing; narrower than its width, the render truncates
  // it; then the base.
  void Shrink(TOXCTextLayoutRender* Render, Integer MaxRight) override;
  // The first VisibleLength characters.
  UnicodeString ToString() const override;

  // The counted characters (CharWidths element 0), 0 before measuring.
  Integer CountedChars() const noexcept { return CharWidths.empty() ? 0 : CharWidths[0]; }

  std::vector<Integer> CharWidths;
  Integer VisibleLength = 0;
  Integer Width = 0;
};

// One white-space character.
class TOXCTextLayoutBlockSpace : public TOXCTextLayoutBlock {
  OXC_CLASS(TOXCTextLayoutBlockSpace, TOXCTextLayoutBlock)
 public:
  using TOXCTextLayoutBlock::TOXCTextLayoutBlock;
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkSpace; }
  TRect GetBounds() const override;
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;
  // Width becomes MaxRight - Position.X when smaller, never below 0; then the base.
  void Shrink(TOXCTextLayoutRender* Render, Integer MaxRight) override;

  Integer Width = 0;
};

// A line break of one or two characters.
class TOXCTextLayoutBlockLineBreak : public TOXCTextLayoutBlock {
  OXC_CLASS(TOXCTextLayoutBlockLineBreak, TOXCTextLayoutBlock)
 public:
  using TOXCTextLayoutBlock::TOXCTextLayoutBlock;
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkLineBreak; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;
};

// The base of the switches: Include for an opening tag, not for a closing one.
class TOXCTextLayoutBlockStyle : public TOXCTextLayoutBlock {
  OXC_CLASS(TOXCTextLayoutBlockStyle, TOXCTextLayoutBlock)
 public:
  TOXCTextLayoutBlockStyle() = default;
  TOXCTextLayoutBlockStyle(const UnicodeString* AText, Integer APositionInText, Integer ALength,
                           Boolean AInclude)
      : TOXCTextLayoutBlock(AText, APositionInText, ALength), Include(AInclude) {}
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkStyle; }

  Boolean Include = false;
};

// The background colour ("BACKCOLOR").
class TOXCTextLayoutBlockFillColor : public TOXCTextLayoutBlockStyle {
  OXC_CLASS(TOXCTextLayoutBlockFillColor, TOXCTextLayoutBlockStyle)
 public:
  TOXCTextLayoutBlockFillColor() = default;
  TOXCTextLayoutBlockFillColor(const UnicodeString* AText, Integer APositionInText, Integer ALength,
                               Boolean AInclude, TColor AColor)
      : TOXCTextLayoutBlockStyle(AText, APositionInText, ALength, AInclude), Color(AColor) {}
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkFillColor; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;

  TColor Color = clNone;
};

// The text colour ("COLOR").
class TOXCTextLayoutBlockFontColor : public TOXCTextLayoutBlockFillColor {
  OXC_CLASS(TOXCTextLayoutBlockFontColor, TOXCTextLayoutBlockFillColor)
 public:
  using TOXCTextLayoutBlockFillColor::TOXCTextLayoutBlockFillColor;
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkFontColor; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;
};

// The value of a size switch: a size in points, or a factor on the current size.
struct TOXCTextLayoutFontSize {
  Boolean IsFactor = true;
  Integer Points = 0;
  Double Factor = 1.0;

  static TOXCTextLayoutFontSize FromPoints(Integer Value) noexcept { return {false, Value, 1.0}; }
  static TOXCTextLayoutFontSize FromFactor(Double Value) noexcept { return {true, 0, Value}; }
  // Points when the text is an integer, a factor when it is a decimal number in the user's
  // locale, else the factor 1.0.
  static TOXCTextLayoutFontSize FromText(const UnicodeString& Value);
  friend bool operator==(const TOXCTextLayoutFontSize&, const TOXCTextLayoutFontSize&) noexcept = default;
};

// "BIG", "SMALL", "SIZE".
class TOXCTextLayoutBlockFontSize : public TOXCTextLayoutBlockStyle {
  OXC_CLASS(TOXCTextLayoutBlockFontSize, TOXCTextLayoutBlockStyle)
 public:
  TOXCTextLayoutBlockFontSize() = default;
  TOXCTextLayoutBlockFontSize(const UnicodeString* AText, Integer APositionInText, Integer ALength,
                              Boolean AInclude, TOXCTextLayoutFontSize AValue)
      : TOXCTextLayoutBlockStyle(AText, APositionInText, ALength, AInclude), Value(AValue) {}
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkFontSize; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;

  TOXCTextLayoutFontSize Value;
};

// "B", "I", "U", "S".
class TOXCTextLayoutBlockFontStyle : public TOXCTextLayoutBlockStyle {
  OXC_CLASS(TOXCTextLayoutBlockFontStyle, TOXCTextLayoutBlockStyle)
 public:
  TOXCTextLayoutBlockFontStyle() = default;
  TOXCTextLayoutBlockFontStyle(const UnicodeString* AText, Integer APositionInText, Integer ALength,
                               Boolean AInclude, TFontStyle AStyle)
      : TOXCTextLayoutBlockStyle(AText, APositionInText, ALength, AInclude), Style(AStyle) {}
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkFontStyle; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;

  TFontStyle Style = fsBold;
};

// "URL" and detected links: an underline switch with a target; the closing switch has none.
class TOXCTextLayoutBlockHyperlink : public TOXCTextLayoutBlockFontStyle {
  OXC_CLASS(TOXCTextLayoutBlockHyperlink, TOXCTextLayoutBlockFontStyle)
 public:
  TOXCTextLayoutBlockHyperlink() { Style = fsUnderline; }
  TOXCTextLayoutBlockHyperlink(const UnicodeString* AText, Integer APositionInText, Integer ALength,
                               Boolean AInclude, UnicodeString AHyperlink)
      : TOXCTextLayoutBlockFontStyle(AText, APositionInText, ALength, AInclude, fsUnderline),
        Hyperlink(std::move(AHyperlink)) {}
  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkHyperlink; }
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;

  UnicodeString Hyperlink;
};

class TOXCTextLayoutBlockList;

// Several blocks that wrap as one unit; owns them.
class TOXCTextLayoutBlockSpan : public TOXCTextLayoutBlock {
  OXC_CLASS(TOXCTextLayoutBlockSpan, TOXCTextLayoutBlock)
 public:
  // Takes the blocks over; PositionInText is the first one's, Length reaches to the end of the
  // last one.
  explicit TOXCTextLayoutBlockSpan(std::vector<TOXCTextLayoutBlock*> ABlocks);
  ~TOXCTextLayoutBlockSpan() override;

  TOXCTextLayoutBlockKind Kind() const noexcept override { return bkSpan; }
  // The union of the blocks' bounds.
  TRect GetBounds() const override;
  Boolean Export(TOXCTextLayoutExporter* Exporter) override;
  // Every block, then itself.
  void Flush() override;

  TOXCTextLayoutBlockList* Blocks() const noexcept { return FBlocks.get(); }

 private:
  TOwned<TOXCTextLayoutBlockList> FBlocks;
};

// ---------------------------------------------------------------------------------------------
// Block lists and rows

class TOXCTextLayoutBlockList : public TOXCObjectListOf<TOXCTextLayoutBlock> {
  OXC_CLASS(TOXCTextLayoutBlockList, TOXCObjectListOf<TOXCTextLayoutBlock>)
 public:
  explicit TOXCTextLayoutBlockList(Boolean AOwnsObjects = true) : TOXCObjectListOf(AOwnsObjects) {}
  static TOwned<TOXCTextLayoutBlockList> Create(Boolean AOwnsObjects = true) {
    return MakeOwned<TOXCTextLayoutBlockList>(AOwnsObjects);
  }

  // The union of the blocks' bounds; the zero rectangle for an empty list.
  virtual TRect GetBoundingRect() const;
  // Exports the blocks in order, stopping at the first that answers false; frees the exporter
  // afterwards when asked (also when an operation raises). False when stopped.
  virtual Boolean Export(TOXCTextLayoutExporter* Exporter, Boolean FreeExporter = false);
  virtual void Offset(Integer DX, Integer DY);
  // Blocks reading OldText read NewText from now on, at the same character index.
  virtual void Rebase(const UnicodeString* OldText, const UnicodeString* NewText);

  // The first block whose characters hold the index; nil when none.
  TOXCTextLayoutBlock* FindBlock(Integer Index) const;
  // The blocks of exactly that kind.
  Integer CountOf(TOXCTextLayoutBlockKind Kind) const;
  UnicodeString ToString() const override;
};

// One laid-out row; owns none of its blocks except CharBroken and EndEllipsis. StartPosition and
// EndPosition are character indexes into the layout's text, -1 while unset.
class TOXCTextLayoutRow : public TOXCTextLayoutBlockList {
  OXC_CLASS(TOXCTextLayoutRow, TOXCTextLayoutBlockList)
 public:
  TOXCTextLayoutRow() : TOXCTextLayoutBlockList(false) {}
  static TOwned<TOXCTextLayoutRow> Create() { return MakeOwned<TOXCTextLayoutRow>(); }

  // Also moves Bounds.
  void Offset(Integer DX, Integer DY) override;
  void Rebase(const UnicodeString* OldText, const UnicodeString* NewText) override;

  // Moves every block down by Value minus the old baseline.
  void SetBaseline(Integer Value);
  // Takes the block over (EInvalidOperation for nil or a second one); the row starts and ends at
  // its position.
  void SetCharBroken(TOwned<TOXCTextLayoutBlockText> Block);
  // Takes the ellipsis over (EInvalidOperation for nil or a second one) and places it at the end,
  // shrinking the row's last blocks to make room within MaxRight.
  void SetEndEllipsis(TOXCTextLayoutRender* Render, Integer MaxRight,
                      TOwned<TOXCTextLayoutBlockText> Ellipsis);
  // The last line break of the row; nil when none.
  TOXCTextLayoutBlockLineBreak* GetLineBreak() const;
  // EndPosition; with IncludeLineBreak and a line break in the row, the index just past it.
  Integer GetEndPosition(Boolean IncludeLineBreak) const;
  // Empty without a start; the blocks' text with an ellipsis; else the text of the row's range.
  UnicodeString ToString() const override;

  TOXCTextLayoutBlockText* CharBroken() const noexcept { return FCharBroken.get(); }
  TOXCTextLayoutBlockText* EndEllipsis() const noexcept { return FEndEllipsis.get(); }

  // The layout's text the positions read; set by the calculator.
  const UnicodeString* Text = nullptr;
  Integer Baseline = 0;
  TRect Bounds;
  Integer StartPosition = -1;
  Integer EndPosition = -1;

 private:
  TOwned<TOXCTextLayoutBlockText> FCharBroken;
  TOwned<TOXCTextLayoutBlockText> FEndEllipsis;
};

// The layout's rows, owned.
class TOXCTextLayoutRows : public TOXCObjectListOf<TOXCTextLayoutRow> {
  OXC_CLASS(TOXCTextLayoutRows, TOXCObjectListOf<TOXCTextLayoutRow>)
 public:
  TOXCTextLayoutRows() : TOXCObjectListOf(true) {}
  static TOwned<TOXCTextLayoutRows> Create() { return MakeOwned<TOXCTextLayoutRows>(); }

  // The union of the rows' bounds; zero when empty.
  TRect GetBoundingRect() const;
  // Over all rows with the block list's stop rule.
  Boolean Export(TOXCTextLayoutExporter* Exporter, Boolean FreeExporter = false);
};

// ---------------------------------------------------------------------------------------------
// The stack that lets switches nest and overlap. Each value is pushed with the kind of the block
// that pushed it, so that a closing switch removes the value its own kind pushed, even when
// switches of another kind feeding the same stack were opened after it.
template <class T>
class TOXCTextLayoutValueStack : public TObject {
  OXC_CLASS_NAMED(TOXCTextLayoutValueStack, u"TOXCTextLayoutValueStack", TObject)
 public:
  static constexpr Integer InitialCapacity = 16;

  struct TItem {
    T Value{};
    TOXCTextLayoutBlockKind Owner = bkBlock;
  };

  TOXCTextLayoutValueStack() : FItems(InitialCapacity) {}

  // Doubles the room when full, then appends.
  void Push(const T& Value, TOXCTextLayoutBlockKind Owner) {
    if (FCount == Capacity()) FItems.resize(FItems.size() * 2);
    FItems[FCount++] = TItem{Value, Owner};
  }
  // Removes the topmost value of that owner, moving the ones above it down; nothing when none.
  void Pop(TOXCTextLayoutBlockKind Owner) {
    for (Integer I = FCount - 1; I >= 0; --I)
      if (FItems[I].Owner == Owner) {
        for (Integer J = I; J < FCount - 1; ++J)
          FItems[J] = FItems[J + 1];
        --FCount;
        return;
      }
  }
  // The top value; Exception "Stack is empty" when there is none.
  const T& Peek() const {
    if (FCount == 0) throw Exception(OXCTextLayoutConst::SStackIsEmpty);
    return FItems[FCount - 1].Value;
  }
  void Assign(const TOXCTextLayoutValueStack& Source) {
    FItems = Source.FItems;
    FCount = Source.FCount;
  }

  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  const TItem& Item(Integer Index) const { return FItems.at(Index); }

 private:
  std::vector<TItem> FItems;
  Integer FCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Import settings and layout options

struct TOXCTextImportSettings {
  Boolean DetectEmails = false;
  Boolean DetectTimeCodes = false;
  Boolean DetectURLs = false;
  Boolean LineBreakEscapes = false;
  Boolean Tags = false;

  static constexpr TOXCTextImportSettings WithTags() noexcept { return {false, false, false, false, true}; }
  static constexpr TOXCTextImportSettings Plain() noexcept { return {}; }
  friend constexpr bool operator==(const TOXCTextImportSettings&,
                                   const TOXCTextImportSettings&) noexcept = default;
  friend constexpr bool NotEqual(const TOXCTextImportSettings& A, const TOXCTextImportSettings& B) noexcept {
    return !(A == B);
  }
};

// The flags' ordinals are the bits of the option byte: tloAutoHeight 1 ... tloCharBreak 128.
enum class TOXCTextLayoutOption : uint8_t {
  tloAutoHeight,    // no height limit
  tloAutoWidth,     // no width limit
  tloNoPartialRow,  // a row that does not fit wholly within the height is not kept
  tloEndEllipsis,   // truncated text ends with an ellipsis
  tloNoClip,        // painting is not clipped to the bounds
  tloSingleLine,    // one row; line breaks count as spaces
  tloWordWrap,      // words move to the next row when they do not fit
  tloCharBreak      // with word wrap, a word wider than the row breaks between characters
};
using enum TOXCTextLayoutOption;
using TOXCTextLayoutOptions = TSet<TOXCTextLayoutOption, 7>;

// ---------------------------------------------------------------------------------------------
// The importer: tokenizers (time codes, tags, line-break escapes when set; then always line
// breaks, white space, words) and link detectors (e-mail, web address) over a range of a text.
class TOXCTextImporter : public TObject {
  OXC_CLASS(TOXCTextImporter, TObject)
 public:
  struct TContext;

  // The blocks go to Output, which the importer does not own.
  TOXCTextImporter(const TOXCTextImportSettings& Settings, TOXCTextLayoutBlockList* Output);
  ~TOXCTextImporter() override;
  static TOwned<TOXCTextImporter> Create(const TOXCTextImportSettings& Settings,
                                         TOXCTextLayoutBlockList* Output) {
    return MakeOwned<TOXCTextImporter>(Settings, Output);
  }

  // Imports Length characters of Text from Start; the blocks read Text.
  void Run(const UnicodeString* Text, Integer Start, Integer Length);

 private:
  std::unique_ptr<TContext> FContext;
};

// Whether the characters form an e-mail address.
Boolean oxIsEmailAddress(const Char* Text, Integer Length) noexcept;
inline Boolean oxIsEmailAddress(const UnicodeString& Text) noexcept {
  return oxIsEmailAddress(Text.data(), static_cast<Integer>(Text.size()));
}

// 1 for a strong left-to-right code unit (L, LRE, LRO), 2 for a strong right-to-left one (R, AL,
// RLE, RLO), 0 otherwise; a surrogate is looked up by itself.
Integer oxCharDirection(Char Character) noexcept;

// ---------------------------------------------------------------------------------------------
// Visitors over blocks

// Each operation answers true to go on and false to stop the walk; all answer true here, except
// OnSpan, which exports the span's blocks and stops with the first that answers false.
class TOXCTextLayoutExporter : public TObject {
  OXC_CLASS(TOXCTextLayoutExporter, TObject)
 public:
  explicit TOXCTextLayoutExporter(TOXCTextLayout* AOwner) : FOwner(AOwner) {}

  virtual Boolean OnFillColor(TOXCTextLayoutBlockFillColor* Block);
  virtual Boolean OnFontColor(TOXCTextLayoutBlockFontColor* Block);
  virtual Boolean OnFontSize(TOXCTextLayoutBlockFontSize* Block);
  virtual Boolean OnFontStyle(TOXCTextLayoutBlockFontStyle* Block);
  virtual Boolean OnHyperlink(TOXCTextLayoutBlockHyperlink* Block);
  // Nil when the calculator wraps a row.
  virtual Boolean OnLineBreak(TOXCTextLayoutBlockLineBreak* Block);
  virtual Boolean OnSpace(TOXCTextLayoutBlockSpace* Block);
  virtual Boolean OnSpan(TOXCTextLayoutBlockSpan* Block);
  virtual Boolean OnText(TOXCTextLayoutBlockText* Block);

  TOXCTextLayout* Owner() const noexcept { return FOwner; }

 protected:
  TOXCTextLayout* FOwner = nullptr;
};

// A visitor with a font state: its own copy of the layout's font (a TOXCFont when the layout's
// is one), the stack of sizes and a counter per style. Made through MakeOwned: FontChanged runs
// once after construction, where overrides take part.
class TOXCTextLayoutVisualExporter : public TOXCTextLayoutExporter {
  OXC_CLASS(TOXCTextLayoutVisualExporter, TOXCTextLayoutExporter)
 public:
  TOXCTextLayoutVisualExporter(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ARender);
  ~TOXCTextLayoutVisualExporter() override;
  void AfterConstruction() override;

  // Copies the font, the size stack and the style counters.
  virtual void Assign(TOXCTextLayoutVisualExporter* Source);
  // Render.SetFont (Font).
  virtual void FontChanged();

  // An opening switch pushes the new height (a factor on the current height, halves to even, or
  // points at the layout's DPI), a closing one pops its kind; the font takes the top.
  Boolean OnFontSize(TOXCTextLayoutBlockFontSize* Block) override;
  // The style change, counted per style.
  Boolean OnFontStyle(TOXCTextLayoutBlockFontStyle* Block) override;

  TFont* Font() const noexcept { return FFont.get(); }
  TOXCTextLayoutRender* Render() const noexcept { return FRender; }
  TOXCTextLayoutValueStack<Integer>* FontSizeStack() const noexcept { return FFontSizeStack.get(); }
  Integer StyleCounter(TFontStyle Style) const noexcept { return FStyleCounters[static_cast<int>(Style)]; }

 protected:
  // The counting style change alone, for the operations that add to it.
  void ChangeFontStyle(TOXCTextLayoutBlockFontStyle* Block);

  TOwned<TFont> FFont;
  TOwned<TOXCTextLayoutValueStack<Integer>> FFontSizeStack;
  std::array<Integer, 4> FStyleCounters{};
  TOXCTextLayoutRender* FRender = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Text renders: all measuring and drawing of the layout goes through one.

class TOXCTextLayoutRender : public TObject {
  OXC_CLASS(TOXCTextLayoutRender, TObject)
 public:
  // A new render of the same kind drawing on the DIB's canvas.
  virtual TOwned<TOXCTextLayoutRender> CreateForDib(TOXCDib* Dib) = 0;
  // Draws a 32-bit DIB with its per-pixel alpha into the rectangle.
  virtual void DrawDibBlended(TOXCDib* Dib, const TRect& Rect) = 0;
  // The block's first VisibleLength characters, top-left at (X, Y), spaced by its CharWidths.
  virtual void DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) = 0;
  // The current font's underline and strike-out across the rectangle.
  virtual void DrawUnderline(const TRect& Rect) = 0;
  // Fills with the current fill colour when one is set.
  virtual void FillBackground(const TRect& Rect) = 0;
  // False when no clip box is known.
  virtual Boolean GetClipBox(TRect& Rect) = 0;
  virtual void GetMetrics(Integer& Baseline, Integer& LineHeight, Integer& SpaceWidth) = 0;
  // Fills CharWidths, VisibleLength, Height and Width of a word.
  virtual void Measure(TOXCTextLayoutBlockText* Block) = 0;
  // Drops characters from the end of a measured word until it fits in MaxWidth.
  virtual void TruncateText(TOXCTextLayoutBlockText* Block, Integer MaxWidth) = 0;
  virtual void SetFillColor(TColor Color) = 0;
  virtual void SetFont(TFont* Font) = 0;
};

// What a layout knows of its kind of render: the factory over a canvas and the two lookups that
// need no render object.
struct TOXCTextLayoutRenderClass {
  TClass Class = nullptr;
  TOwned<TOXCTextLayoutRender> (*Create)(TCanvas* Canvas) = nullptr;
  // The character boundary nearest to an x offset inside a word: answers the character index in
  // the word's text and moves Offset to the boundary (relative to the word's left edge).
  Integer (*GetCharAtOffset)(const TOXCTextLayoutBlockText* Block, Integer& Offset) = nullptr;
  // The rectangle of the character CharIndex (0-based within the block).
  void (*GetCharBounds)(const TOXCTextLayoutBlock* Block, Integer CharIndex, TRect& Rect) = nullptr;

  friend bool operator==(const TOXCTextLayoutRenderClass& A, const TOXCTextLayoutRenderClass& B) noexcept {
    return A.Class == B.Class;
  }
};

// The render on GDI: ExtTextOutW with the measured advances on the canvas's DC.
class TOXCTextLayoutCanvasRender : public TOXCTextLayoutRender {
  OXC_CLASS(TOXCTextLayoutCanvasRender, TOXCTextLayoutRender)
 public:
  explicit TOXCTextLayoutCanvasRender(TCanvas* ACanvas) : FCanvas(ACanvas) {}
  static TOwned<TOXCTextLayoutRender> Create(TCanvas* Canvas);
  static const TOXCTextLayoutRenderClass& RenderClass();

  TOwned<TOXCTextLayoutRender> CreateForDib(TOXCDib* Dib) override;
  void DrawDibBlended(TOXCDib* Dib, const TRect& Rect) override;
  void DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) override;
  void DrawUnderline(const TRect& Rect) override;
  void FillBackground(const TRect& Rect) override;
  Boolean GetClipBox(TRect& Rect) override;
  void GetMetrics(Integer& Baseline, Integer& LineHeight, Integer& SpaceWidth) override;
  void Measure(TOXCTextLayoutBlockText* Block) override;
  void TruncateText(TOXCTextLayoutBlockText* Block, Integer MaxWidth) override;
  void SetFillColor(TColor Color) override;
  void SetFont(TFont* Font) override;

  // The class operations every render shares (they read only the block's measurement).
  static Integer GetCharAtOffset(const TOXCTextLayoutBlockText* Block, Integer& Offset);
  static void GetCharBounds(const TOXCTextLayoutBlock* Block, Integer CharIndex, TRect& Rect);
  // TruncateText on the measurement alone; every render truncates so.
  static void TruncateMeasured(TOXCTextLayoutBlockText* Block, Integer MaxWidth);

  TCanvas* Canvas() const noexcept { return FCanvas; }

 protected:
  TCanvas* FCanvas = nullptr;
};

// The render for 32-bit surfaces with alpha: words and underlines go through the shared text DIB,
// backgrounds through an alpha fill.
class TOXCTextLayoutCanvasRender32 : public TOXCTextLayoutCanvasRender {
  OXC_CLASS(TOXCTextLayoutCanvasRender32, TOXCTextLayoutCanvasRender)
 public:
  explicit TOXCTextLayoutCanvasRender32(TCanvas* ACanvas);
  ~TOXCTextLayoutCanvasRender32() override;
  static TOwned<TOXCTextLayoutRender> Create(TCanvas* Canvas);
  static const TOXCTextLayoutRenderClass& RenderClass();

  TOwned<TOXCTextLayoutRender> CreateForDib(TOXCDib* Dib) override;
  void DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) override;
  void DrawUnderline(const TRect& Rect) override;
  void FillBackground(const TRect& Rect) override;
  void SetFont(TFont* Font) override;

  TOXCFont* Font() const noexcept { return FFont.get(); }

 protected:
  TOwned<TOXCFont> FFont;
};

// ---------------------------------------------------------------------------------------------
// The layout

class TOXCTextLayoutCalculator;

class TOXCTextLayout : public TObject {
  OXC_CLASS(TOXCTextLayout, TObject)
 public:
  // The font is borrowed and must outlive the layout; TargetDPI is its pixels per inch.
  explicit TOXCTextLayout(TFont* AFont);
  ~TOXCTextLayout() override;
  static TOwned<TOXCTextLayout> Create(TFont* AFont) { return MakeOwned<TOXCTextLayout>(AFont); }

  // Hue 154, saturation at least 154 and lightness clamped to 100..200, from the default text
  // colour.
  virtual TColor GetHyperlinkColor();
  virtual const TOXCTextLayoutRenderClass& GetRenderClass() const;
  // The font's colour.
  virtual TColor GetDefaultTextColor();
  // Calculates when needed, then paints the rows.
  virtual void DrawCore(TOXCTextLayoutRender* Render);

  // Drops the rows and blocks, stores the text and imports it whole.
  void SetText(const UnicodeString& AText, const TOXCTextImportSettings& Settings);
  // Replaces ALength characters from the 0-based index Start (both first cut to the text) and
  // imports again only the blocks around the change.
  void ReplaceText(Integer Start, Integer ALength, const UnicodeString& NewText,
                   const TOXCTextImportSettings& Settings);
  // Each marks the layout for calculation only when the value changes.
  void SetBounds(const TRect& Value);
  void SetOptions(TOXCTextLayoutOptions Value);
  void SetOption(TOXCTextLayoutOption Option, Boolean On);
  void SetHorzAlignment(TAlignment Value);
  void SetVertAlignment(TVerticalAlignment Value);
  // Forgets every block's measurement and marks the layout for calculation: after a font change.
  void Invalidate();

  // With a render of GetRenderClass on the canvas, when calculation is needed.
  void Calculate(TCanvas* Canvas);
  // Rebuilds the rows when calculation is needed.
  void CalculateCore(TOXCTextLayoutRender* Render);
  // EInvalidOperation "<class> is not yet calculated" while calculation is needed.
  Integer GetRowCount() const;
  // The rows' size, grown by a TOXCFont's shadow margins; raises as GetRowCount.
  void MeasureSize(TSize& Size) const;

  void Draw(TCanvas* Canvas);
  void DrawClipped(TCanvas* Canvas, const TRect& Rect);

  // The index of the first row holding the block, -1 when none; raises as GetRowCount.
  Integer FindRowIndex(const TOXCTextLayoutBlock* Block) const;
  // The block holding the character; false for an index outside the text.
  Boolean FindCharBlock(Integer Index, TOXCTextLayoutBlock*& Block, Boolean InRows) const;
  Boolean FindCharBounds(Integer Index, TRect& Rect) const;

  const TRect& Bounds() const noexcept { return FBounds; }
  TFont* Font() const noexcept { return FFont; }
  TOXCTextLayoutOptions Options() const noexcept { return FOptions; }
  TAlignment HorzAlignment() const noexcept { return FHorzAlignment; }
  TVerticalAlignment VertAlignment() const noexcept { return FVertAlignment; }
  Integer TargetDPI() const noexcept { return FTargetDPI; }
  void SetTargetDPI(Integer Value) noexcept { FTargetDPI = Value; }
  const UnicodeString& Text() const noexcept { return FText; }
  TOXCTextLayoutBlockList* Blocks() const noexcept { return FBlocks.get(); }
  TOXCTextLayoutRows* Layout() const noexcept { return FLayout.get(); }
  Boolean NeedsCalculation() const noexcept { return FNeedsCalculation; }
  Boolean IsTruncated() const noexcept { return FIsTruncated; }

 protected:
  friend class TOXCTextLayoutCalculator;
  // EInvalidOperation while calculation is needed.
  void CheckCalculated() const;
  // The index in Blocks of the block holding the character; -1 when none.
  Integer FindBlockIndex(Integer Index) const;

  TRect FBounds;
  TFont* FFont = nullptr;
  TOXCTextLayoutOptions FOptions;
  TAlignment FHorzAlignment = taLeftJustify;
  TVerticalAlignment FVertAlignment = taAlignTop;
  Integer FTargetDPI = 96;
  UnicodeString FText;
  TOwned<TOXCTextLayoutBlockList> FBlocks;
  TOwned<TOXCTextLayoutRows> FLayout;
  Boolean FNeedsCalculation = false;
  Boolean FIsTruncated = false;
};

// A layout for 32-bit surfaces with alpha: only its render differs.
class TOXCTextLayout32 : public TOXCTextLayout {
  OXC_CLASS(TOXCTextLayout32, TOXCTextLayout)
 public:
  using TOXCTextLayout::TOXCTextLayout;
  static TOwned<TOXCTextLayout32> Create(TFont* AFont) { return MakeOwned<TOXCTextLayout32>(AFont); }
  const TOXCTextLayoutRenderClass& GetRenderClass() const override;
};

// ---------------------------------------------------------------------------------------------
// The calculator: lays the blocks out into the layout's rows while it walks them, and completes
// the rows (the last one, the ellipsis, the alignment) when it is freed.
class TOXCTextLayoutCalculator : public TOXCTextLayoutVisualExporter {
  OXC_CLASS(TOXCTextLayoutCalculator, TOXCTextLayoutVisualExporter)
 public:
  TOXCTextLayoutCalculator(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ARender);
  ~TOXCTextLayoutCalculator() override;
  static TOwned<TOXCTextLayoutCalculator> Create(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ARender) {
    return MakeOwned<TOXCTextLayoutCalculator>(AOwner, ARender);
  }
  // A calculator that only measures: the parent's owner, render and font state, a row of its own,
  // no rows list and no limits.
  static TOwned<TOXCTextLayoutCalculator> CreateMeasuring(TOXCTextLayoutCalculator* Parent);
  struct TMeasuring {};
  TOXCTextLayoutCalculator(TMeasuring, TOXCTextLayoutCalculator* Parent);
  void BeforeDestruction() override;

  // SetFont, then the metrics of the new font.
  void FontChanged() override;

  Boolean OnFillColor(TOXCTextLayoutBlockFillColor* Block) override;
  Boolean OnFontColor(TOXCTextLayoutBlockFontColor* Block) override;
  Boolean OnFontSize(TOXCTextLayoutBlockFontSize* Block) override;
  Boolean OnFontStyle(TOXCTextLayoutBlockFontStyle* Block) override;
  Boolean OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) override;
  Boolean OnLineBreak(TOXCTextLayoutBlockLineBreak* Block) override;
  Boolean OnSpace(TOXCTextLayoutBlockSpace* Block) override;
  Boolean OnSpan(TOXCTextLayoutBlockSpan* Block) override;
  Boolean OnText(TOXCTextLayoutBlockText* Block) override;

  TOXCTextLayoutRow* Row() const noexcept { return FRow.get(); }
  Integer X() const noexcept { return FX; }
  Integer Y() const noexcept { return FY; }

 protected:
  Boolean Place(TOXCTextLayoutBlock* Block, Integer Advance);
  Boolean PlaceWrapped(TOXCTextLayoutBlockText* Block, Integer Advance);
  void TruncateRow();
  void FinishRow();
  void StopCalculation();
  void AlignRows();
  void NewRow(Integer Start);
  TOwned<TOXCTextLayoutBlockText> MakeEllipsis();

  Boolean FCharBreak = false;
  Boolean FHidePartialRow = false;
  Boolean FUseEllipsis = false;
  Boolean FSingleLine = false;
  Boolean FWordWrap = false;
  Boolean FMeasuring = false;
  Boolean FRowTruncated = false;
  Boolean FInRightToLeft = false;
  Boolean FStopped = false;
  Integer FMaxHeight = 0;
  Integer FMaxWidth = 0;
  Integer FBaseline = 0;
  Integer FLineHeight = 0;
  Integer FSpaceWidth = 0;
  Integer FX = 0;
  Integer FY = 0;
  TRect FBounds;
  TOwned<TOXCTextLayoutRow> FRow;
  std::vector<TOXCRange> FRightToLeftRanges;
  TOXCTextLayoutRows* FRows = nullptr;
  TOwned<TOXCTextLayoutBlockText> FPendingEllipsis;
};

// ---------------------------------------------------------------------------------------------
// Module end: frees the shadow's shared blur filter (and the shared text DIB of the 32-bit
// render). The graphics shutdown runs it.
void FinalizeTextLayout();
