#include "graphics/OXC.Graphics.TextLayout.HitTest.h"

#include <algorithm>

#include "OXC/Base/OXC.Utils.Common.h"

namespace {

Boolean IsHighSurrogate(Char C) noexcept {
  return C >= 0xD800 && C <= 0xDBFF;
}
Boolean IsLowSurrogate(Char C) noexcept {
  return C >= 0xDC00 && C <= 0xDFFF;
}

// The block of the list that holds the character, by a binary search over the blocks' first
// characters (they follow the text's order); the link switches that detection adds hold none and
// are stepped over. Nil when none holds it.
TOXCTextLayoutBlock* BlockHolding(const TOXCTextLayoutBlockList* Blocks, Integer Index) {
  Integer Low = 0, High = Blocks->Count() - 1;
  while (Low <= High) {
    const Integer Middle = Low + (High - Low) / 2;
    Integer Probe = Middle;
    while (Probe >= Low && Blocks->GetItem(Probe)->PositionInText < 0)
      --Probe;
    if (Probe < Low) {
      Low = Middle + 1;
      continue;
    }
    TOXCTextLayoutBlock* Block = Blocks->GetItem(Probe);
    if (Block->ContainsIndex(Index)) return Block;
    if (Index < Block->PositionInText)
      High = Probe - 1;
    else
      Low = Middle + 1;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The hit test

void TOXCTextLayoutHitTest::Reset() {
  HitBlock = nullptr;
  HitSpan = nullptr;
  RowIndex = -1;
  HitAtRowEnd = false;
  HitCharIndex = -1;
  HitPosition = -1;
  FHyperlinks.clear();
}

void TOXCTextLayoutHitTest::SetHit(TOXCTextLayoutBlock* Block, Integer Position, Integer Row) {
  HitBlock = Block;
  RowIndex = Row;
  if (Position >= 0 && Position <= static_cast<Integer>(FOwner->Text().size())) {
    HitPosition = Position;
    HitCharIndex = Position;
  } else {
    HitPosition = -1;
    HitCharIndex = -1;
  }
}

void TOXCTextLayoutHitTest::Calculate(const TPoint& Point, Boolean Nearest) {
  Reset();
  HitPoint = Point;
  TOXCTextLayoutRows* Rows = FOwner->Layout();
  if (Rows) Rows->Export(this, false);
  if (!HitBlock) {
    FHyperlinks.clear();
    if (!Nearest) return;
    const TRect R = Rows ? Rows->GetBoundingRect() : TRect();
    if (Point.Y < R.Top) {
      SetHit(nullptr, 0, 0);
    } else if (Point.Y <= R.Bottom) {
      for (Integer I = 0; I < Rows->Count(); ++I) {
        TOXCTextLayoutRow* Row = Rows->GetItem(I);
        if (Point.Y < Row->Bounds.Top || Point.Y >= Row->Bounds.Bottom) continue;
        if (Point.X >= Row->Bounds.Left) {
          SetHit(nullptr, Row->GetEndPosition(false), I);
          HitAtRowEnd = Row->Count() > 0 && !Row->GetLineBreak();
        } else {
          SetHit(nullptr, Row->StartPosition, I);
        }
        break;
      }
    } else {
      // Also the check that the rows are the text's own.
      const Integer Count = FOwner->GetRowCount();
      SetHit(nullptr, static_cast<Integer>(FOwner->Text().size()), Count - 1);
    }
    return;
  }
  // Rows hold a span's pieces, not the span itself, so the span comes from the block list.
  if (!HitSpan && HitBlock->Text == &FOwner->Text() && HitBlock->PositionInText >= 0)
    if (TOXCTextLayoutBlock* Outer = BlockHolding(FOwner->Blocks(), HitBlock->PositionInText);
        Outer && Outer->Kind() == bkSpan)
      HitSpan = static_cast<TOXCTextLayoutBlockSpan*>(Outer);
  const Integer Row = GetRowIndex();
  if (Row < 0) return;
  // A point on trailing spaces or on the ellipsis gives the row's end. The ellipsis reads a text
  // of its own, so its positions say nothing about the layout's.
  const Integer End = Rows->GetItem(Row)->GetEndPosition(false);
  if (End <= HitPosition || HitBlock->Text != &FOwner->Text()) {
    SetHit(HitBlock, End, Row);
    HitAtRowEnd = true;
  }
}

TOXCTextLayoutBlockHyperlink* TOXCTextLayoutHitTest::GetHyperlink() const {
  return FHyperlinks.empty() ? nullptr : FHyperlinks.back();
}

Integer TOXCTextLayoutHitTest::GetRowIndex() {
  if (RowIndex < 0) RowIndex = FOwner->FindRowIndex(HitBlock);
  return RowIndex;
}

Boolean TOXCTextLayoutHitTest::OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) {
  if (Block->Include)
    FHyperlinks.push_back(Block);
  else if (!FHyperlinks.empty())
    FHyperlinks.pop_back();
  return true;
}

Boolean TOXCTextLayoutHitTest::OnSpace(TOXCTextLayoutBlockSpace* Block) {
  const TRect Bounds = Block->GetBounds();
  if (!Bounds.Contains(HitPoint)) return true;
  // The right half of the space is the position after it.
  const Integer After = oxMulDiv(1, HitPoint.X - Bounds.Left, Block->Width) == 1 ? 1 : 0;
  SetHit(Block, Block->PositionInText + After, -1);
  return false;
}

Boolean TOXCTextLayoutHitTest::OnSpan(TOXCTextLayoutBlockSpan* Block) {
  if (HitSpan) return TOXCTextLayoutExporter::OnSpan(Block);
  HitSpan = Block;
  const Boolean Missed = TOXCTextLayoutExporter::OnSpan(Block);
  if (Missed) HitSpan = nullptr;
  return Missed;
}

Boolean TOXCTextLayoutHitTest::OnText(TOXCTextLayoutBlockText* Block) {
  const TRect Bounds = Block->GetBounds();
  if (!Bounds.Contains(HitPoint)) return true;
  Integer Offset = HitPoint.X - Bounds.Left;
  const Integer Position = FOwner->GetRenderClass().GetCharAtOffset(Block, Offset);
  SetHit(Block, Position, -1);
  HitPoint.X = Bounds.Left + Offset;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Rows, blocks and characters of the layout

Integer TOXCTextLayout::FindRowIndex(const TOXCTextLayoutBlock* Block) const {
  CheckCalculated();
  if (!Block) return -1;
  auto* Wanted = const_cast<TOXCTextLayoutBlock*>(Block);
  for (Integer I = 0; I < FLayout->Count(); ++I)
    if (FLayout->GetItem(I)->Contains(Wanted)) return I;
  return -1;
}

Boolean TOXCTextLayout::FindCharBlock(Integer Index, TOXCTextLayoutBlock*& Block, Boolean InRows) const {
  Block = nullptr;
  if (Index < 0 || Index >= static_cast<Integer>(FText.size())) return false;
  if (!InRows) {
    Block = FBlocks->FindBlock(Index);
    return Block != nullptr;
  }
  // A word broken over rows keeps its whole length in its first row, whose range ends where the
  // break is; the range check sends a later character to the remainder in the next row.
  for (Integer I = 0; I < FLayout->Count(); ++I) {
    TOXCTextLayoutRow* Row = FLayout->GetItem(I);
    if (Row->StartPosition < 0 || Index < Row->StartPosition || Index >= Row->GetEndPosition(true)) continue;
    if (TOXCTextLayoutBlock* Found = Row->FindBlock(Index)) {
      Block = Found;
      return true;
    }
  }
  return false;
}

Boolean TOXCTextLayout::FindCharBounds(Integer Index, TRect& Rect) const {
  TOXCTextLayoutBlock* Block = nullptr;
  if (!FindCharBlock(Index, Block, true)) return false;
  GetRenderClass().GetCharBounds(Block, Index - Block->PositionInText, Rect);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Character lookup of the canvas render: from the word's measurement alone

Integer TOXCTextLayoutCanvasRender::GetCharAtOffset(const TOXCTextLayoutBlockText* Block, Integer& Offset) {
  if (Block->CharWidths.empty()) return Block->PositionInText;
  const Integer Counted =
      std::min<Integer>(Block->CountedChars(), static_cast<Integer>(Block->CharWidths.size()) - 1);
  const Char* Chars = Block->HasText() ? Block->Chars() : nullptr;
  Integer X = 0;
  Integer I = 0;
  for (; I < Counted; ++I) {
    const Integer Advance = Block->CharWidths[size_t(I) + 1];
    // A low surrogate never starts a position: the caret goes before or after the whole pair.
    if (Offset < Advance / 2 && !(Chars && I < Block->Length && IsLowSurrogate(Chars[I]))) break;
    Offset -= Advance;
    X += Advance;
  }
  Offset = X;
  return Block->PositionInText + I;
}

void TOXCTextLayoutCanvasRender::GetCharBounds(const TOXCTextLayoutBlock* Block, Integer CharIndex,
                                               TRect& Rect) {
  Rect = Block->GetBounds();
  const auto* Word = dynamic_cast<const TOXCTextLayoutBlockText*>(Block);
  if (!Word || Word->CharWidths.empty()) return;
  const Integer Counted =
      std::min<Integer>(Word->CountedChars(), static_cast<Integer>(Word->CharWidths.size()) - 1);
  const Integer Before = std::clamp<Integer>(CharIndex, 0, Counted);
  for (Integer I = 0; I < Before; ++I)
    Rect.Left += Word->CharWidths[size_t(I) + 1];
  if (CharIndex < 0 || CharIndex >= Counted) return;
  Rect.Right = Rect.Left + Word->CharWidths[size_t(CharIndex) + 1];
  if (!Word->HasText() || CharIndex >= Word->Length) return;
  const Char C = Word->Chars()[CharIndex];
  if (IsLowSurrogate(C)) {
    Rect.Left = Rect.Right;
  } else if (IsHighSurrogate(C) && CharIndex + 1 < Counted) {
    // The pair is one character.
    Rect.Right += Word->CharWidths[size_t(CharIndex) + 2];
  }
}
