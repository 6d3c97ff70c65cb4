#include "graphics/OXC.Graphics.TextLayout.h"

// Finding rows, blocks and characters; these bodies hold the place of the hit test.

Integer TOXCTextLayout::FindRowIndex(const TOXCTextLayoutBlock* Block) const {
  CheckCalculated();
  for (Integer I = 0; I < FLayout->Count(); ++I)
    if (FLayout->GetItem(I)->Contains(const_cast<TOXCTextLayoutBlock*>(Block))) return I;
  return -1;
}

Boolean TOXCTextLayout::FindCharBlock(Integer Index, TOXCTextLayoutBlock*& Block, Boolean) const {
  Block = nullptr;
  if (Index < 0 || Index >= static_cast<Integer>(FText.size())) return false;
  Block = FBlocks->FindBlock(Index);
  return Block != nullptr;
}

Boolean TOXCTextLayout::FindCharBounds(Integer Index, TRect& Rect) const {
  TOXCTextLayoutBlock* Block = nullptr;
  if (!FindCharBlock(Index, Block, true)) return false;
  GetRenderClass().GetCharBounds(Block, Index - Block->PositionInText, Rect);
  return true;
}

Integer TOXCTextLayoutCanvasRender::GetCharAtOffset(const TOXCTextLayoutBlockText* Block, Integer&) {
  return Block->PositionInText;
}

void TOXCTextLayoutCanvasRender::GetCharBounds(const TOXCTextLayoutBlock* Block, Integer, TRect& Rect) {
  Rect = Block->GetBounds();
}
