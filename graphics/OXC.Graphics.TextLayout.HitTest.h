// The hit test of a calculated text layout: which block, character position and hyperlink lie
// under a point, for link cursors and clicks in labels and hints and for placing the memo's caret
// with the mouse. It is a visitor walked over the rows that stops at the first block hit; asked
// for the nearest position, a point beside, above or below the text answers a row's start or end,
// or the text's. Positions are 0-based character indexes into the layout's text.
#pragma once

#include <vector>

#include "graphics/OXC.Graphics.TextLayout.h"

class TOXCTextLayoutHitTest : public TOXCTextLayoutExporter {
  OXC_CLASS(TOXCTextLayoutHitTest, TOXCTextLayoutExporter)
 public:
  explicit TOXCTextLayoutHitTest(TOXCTextLayout* AOwner) : TOXCTextLayoutExporter(AOwner) {}
  static TOwned<TOXCTextLayoutHitTest> Create(TOXCTextLayout* AOwner) {
    return MakeOwned<TOXCTextLayoutHitTest>(AOwner);
  }

  // No block, span, position, row or links.
  void Reset();
  // Nearest asks for the nearest text position when the point is on no block. A nearest point
  // below the text raises EInvalidOperation "<class> is not yet calculated" while the layout needs
  // calculation.
  void Calculate(const TPoint& Point, Boolean Nearest);
  // The innermost link open at the hit block; nil when none.
  TOXCTextLayoutBlockHyperlink* GetHyperlink() const;
  // The row of the hit, found on first use; raises as FindRowIndex.
  Integer GetRowIndex();

  Boolean OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) override;
  Boolean OnSpace(TOXCTextLayoutBlockSpace* Block) override;
  Boolean OnSpan(TOXCTextLayoutBlockSpan* Block) override;
  Boolean OnText(TOXCTextLayoutBlockText* Block) override;

  TOXCTextLayoutBlock* HitBlock = nullptr;
  // The outermost span that holds HitBlock.
  TOXCTextLayoutBlockSpan* HitSpan = nullptr;
  // The point asked about; on a word its x moves to the nearest character boundary.
  TPoint HitPoint;
  // The hit position, -1 when none.
  Integer HitPosition = -1;
  // The position is the end of a row that continues in the next one, or the end of the hit
  // block's row.
  Boolean HitAtRowEnd = false;
  // HitPosition as a character index, -1 when none.
  Integer HitCharIndex = -1;
  Integer RowIndex = -1;

 private:
  // Block and row as given; the position only when it lies in the text, its end included.
  void SetHit(TOXCTextLayoutBlock* Block, Integer Position, Integer Row);

  // The link switches open at the hit block, innermost last; emptied after a miss.
  std::vector<TOXCTextLayoutBlockHyperlink*> FHyperlinks;
};
