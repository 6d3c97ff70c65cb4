/*
 * Holds the text model behind painting: the font with its shadow, the blocks a text is imported
 * into, the rows that arrange them and the layout that owns it all. Blocks do not copy their
 * characters; they point at the layout's string with a position and a length, so an edit must keep
 * string and blocks in step. Rows point at the blocks and are cleared before blocks are freed.
 * Exporters walk rows and blocks until a callback answers false. The layout's setters only mark it
 * as uncalculated, and a later calculation fills the rows again.
 */
#include "graphics/OXC.Graphics.TextLayout.h"

#include <algorithm>

#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Dib.h"

namespace {

// The one blur filter of every text shadow, made on first use.
TOwned<TOXCBlurFilter>& SharedShadowBlur() {
  static TOwned<TOXCBlurFilter> Filter;
  return Filter;
}

// Blocks read their characters by index; a span's blocks move with it.
void ShiftBlock(TOXCTextLayoutBlock* Block, Integer Delta) {
  // A negative position marks a switch that covers no characters; it stays negative so that
  // FindBlockIndex keeps stepping over it.
  if (Block->PositionInText >= 0) Block->PositionInText += Delta;
  if (Block->Kind() == bkSpan) {
    auto* List = static_cast<TOXCTextLayoutBlockSpan*>(Block)->Blocks();
    for (Integer I = 0; I < List->Count(); ++I)
      ShiftBlock(List->GetItem(I), Delta);
  }
}

void RebaseBlock(TOXCTextLayoutBlock* Block, const UnicodeString* OldText, const UnicodeString* NewText) {
  // Only the pointer changes and the positions stay, so the new string must hold the same
  // characters at the same indexes.
  if (Block->Text == OldText) Block->Text = NewText;
  if (Block->Kind() == bkSpan)
    static_cast<TOXCTextLayoutBlockSpan*>(Block)->Blocks()->Rebase(OldText, NewText);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCFontShadow

TOXCFontShadow::TOXCFontShadow() {
  Reset();
}

void TOXCFontShadow::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TOXCFontShadow*>(Source);
  // Null and foreign sources are ignored. Each setter sends its own notice when its value differs,
  // so one assignment can send up to four.
  if (!Other) return;
  SetColor(Other->GetColor());
  SetDirection(Other->GetDirection());
  SetSize(Other->GetSize());
  SetBlur(Other->GetBlur());
}

void TOXCFontShadow::Changed() {
  if (FOnChange) FOnChange(this);
}

void TOXCFontShadow::SetBlur(Integer Value) {
  Value = std::clamp(Value, 0, MaxBlur);
  if (Value == FBlur) return;
  FBlur = Value;
  // Tenths rounded up: 20 gives 2, while 21 and 25 give 3. ApplyBlur rounds to the nearest
  // instead, so the margins built from this are never smaller than the blur's radius.
  FBlurSize = Value / 10 + (Value % 10 != 0 ? 1 : 0);
  Changed();
}

void TOXCFontShadow::SetColor(TAlphaColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TOXCFontShadow::SetDirection(Byte Value) {
  Value = std::min(Value, AllAround);
  if (Value == FDirection) return;
  FDirection = Value;
  Changed();
}

void TOXCFontShadow::SetSize(Integer Value) {
  Value = std::clamp(Value, MinSize, MaxSize);
  if (Value == FSize) return;
  FSize = Value;
  Changed();
}

// The fields are written directly, so a listener hears of it once, and also when nothing changed.
// Direction 7 is down and to the right.
void TOXCFontShadow::Reset() {
  FColor = 0;
  FDirection = 7;
  FBlur = 0;
  FBlurSize = 0;
  FSize = 1;
  Changed();
}

Boolean TOXCFontShadow::Equals(const TObject* Other) const {
  if (!Other || Other->ClassType() != ClassType()) return false;
  auto* S = static_cast<const TOXCFontShadow*>(Other);
  return S->GetBlur() == GetBlur() && S->GetColor() == GetColor() && S->GetSize() == GetSize() &&
         S->GetDirection() == GetDirection();
}

Boolean TOXCFontShadow::IsVisible() const {
  return GetSize() >= 1 && oxAlphaColorIsValid(GetColor());
}

TPoint TOXCFontShadow::DirectionStep(Byte Direction) noexcept {
  // The index is the direction number: 0 to 2 go left, 5 to 7 go right, 3 and 4 go straight up and
  // down, and AllAround has no step. GetMargins lists the same numbers by side, so the two must
  // change together.
  static constexpr TPoint Steps[9] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},
                                      {1, 0},   {1, -1}, {1, 1},  {0, 0}};
  return Steps[std::min(Direction, AllAround)];
}

TRect TOXCFontShadow::GetMargins() const {
  if (!IsVisible()) return {};
  const Integer B = FBlurSize;
  // A side the shadow falls to needs its offset plus the blur, and the size once more when there
  // is a blur; the other sides need the blur alone. Size 2, blur 25 and direction 7 give B = 3 and
  // E = 2 + 3 + 2 = 7, so the margins are 3, 3, 7, 7; without blur they are 0, 0, 2, 2.
  const Integer E = FSize + B + (B > 0 ? FSize : 0);
  const Byte D = FDirection;
  auto Side = [&](std::initializer_list<Byte> Directions) {
    return std::find(Directions.begin(), Directions.end(), D) != Directions.end() ? E : B;
  };
  return {Side({0, 1, 2, 8}), Side({0, 3, 6, 8}), Side({5, 6, 7, 8}), Side({2, 4, 7, 8})};
}

void TOXCFontShadow::ApplyBlur(TOXCBaseDib* Dib) const {
  if (GetBlur() <= 0) return;
  auto& Filter = SharedShadowBlur();
  if (!Filter) Filter = TOXCBlurFilter::Create();
  // The nearest integer to Blur / 10, a half going to the even neighbour.
  Integer Radius = GetBlur() / 10;
  const Integer Rest = GetBlur() % 10;
  // 25 gives 2, 26 gives 3 and 35 gives 4. Blur values from 1 to 5 end at radius 0.
  if (Rest > 5 || (Rest == 5 && Radius % 2 != 0)) ++Radius;
  Filter->SetRadius(Radius);
  Filter->Apply(Dib);
}

// ---------------------------------------------------------------------------------------------
// TOXCFont

TOXCFont::TOXCFont() : FShadow(TOXCFontShadow::Create()) {
  FShadow->SetOnChange([this](TObject*) { Changed(); });
}

void TOXCFont::Assign(TPersistent* Source) {
  TFont::Assign(Source);
  // A plain TFont has no alpha or shadow to give, so this font keeps the ones it had.
  if (auto* Other = dynamic_cast<TOXCFont*>(Source)) {
    SetColorAlpha(Other->ColorAlpha());
    SetShadow(Other->Shadow());
  }
}

void TOXCFont::SetColorAlpha(Byte Value) {
  if (Value == FColorAlpha) return;
  FColorAlpha = Value;
  Changed();
}

void TOXCFont::SetShadow(TOXCFontShadow* Value) {
  // The values are copied and the shadow object stays the same, so pointers handed out by Shadow()
  // and the change handler remain valid.
  FShadow->Assign(Value);
}

TSize TOXCFont::AddShadowMargins(const TSize& Size) const {
  if (Size.cx <= 0 || Size.cy <= 0) return Size;
  const TRect M = GetShadowMargins();
  return {Size.cx + M.Left + M.Right, Size.cy + M.Top + M.Bottom};
}

// ---------------------------------------------------------------------------------------------
// Blocks

TRect TOXCTextLayoutBlock::GetBounds() const {
  return {Position.X, Position.Y, Position.X, Position.Y + Height};
}

Boolean TOXCTextLayoutBlock::Export(TOXCTextLayoutExporter*) {
  return true;
}

void TOXCTextLayoutBlock::Shrink(TOXCTextLayoutRender*, Integer MaxRight) {
  if (Position.X > MaxRight) Position.X = MaxRight;
}

UnicodeString TOXCTextLayoutBlock::ToString() const {
  if (!HasText()) return {};
  return Text->substr(static_cast<size_t>(PositionInText), static_cast<size_t>(Length));
}

TRect TOXCTextLayoutBlockText::GetBounds() const {
  return {Position.X, Position.Y, Position.X + Width, Position.Y + Height};
}

Boolean TOXCTextLayoutBlockText::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnText(this);
}

// Drops what measuring produced; PositionInText and Length stay, so the block can be measured
// again from the same text.
void TOXCTextLayoutBlockText::Flush() {
  VisibleLength = 0;
  Height = 0;
  Width = 0;
}

void TOXCTextLayoutBlockText::Shrink(TOXCTextLayoutRender* Render, Integer MaxRight) {
  // With MaxRight 100, a word at X 80 and 30 wide has 20 left and is truncated, one at X 100 or
  // beyond loses all its visible characters, and one that fits is left alone.
  const Integer Available = MaxRight - Position.X;
  if (Available < 1) {
    VisibleLength = 0;
    Width = 0;
  } else if (Available < Width) {
    Render->TruncateText(this, Available);
  }
  TOXCTextLayoutBlock::Shrink(Render, MaxRight);
}

UnicodeString TOXCTextLayoutBlockText::ToString() const {
  if (!Text || PositionInText < 0 || VisibleLength <= 0) return {};
  return Text->substr(static_cast<size_t>(PositionInText),
                      static_cast<size_t>(std::min(VisibleLength, Length)));
}

TRect TOXCTextLayoutBlockSpace::GetBounds() const {
  return {Position.X, Position.Y, Position.X + Width, Position.Y + Height};
}

Boolean TOXCTextLayoutBlockSpace::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnSpace(this);
}

void TOXCTextLayoutBlockSpace::Shrink(TOXCTextLayoutRender* Render, Integer MaxRight) {
  const Integer Available = MaxRight - Position.X;
  if (Available < Width) Width = std::max(Available, 0);
  TOXCTextLayoutBlock::Shrink(Render, MaxRight);
}

Boolean TOXCTextLayoutBlockLineBreak::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnLineBreak(this);
}

Boolean TOXCTextLayoutBlockFillColor::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnFillColor(this);
}

Boolean TOXCTextLayoutBlockFontColor::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnFontColor(this);
}

TOXCTextLayoutFontSize TOXCTextLayoutFontSize::FromText(const UnicodeString& Value) {
  Integer Points = 0;
  // Whole numbers are tried first because they would also parse as factors: "12" is 12 points,
  // while "1.5" is a factor of 1.5. Text that is neither becomes the neutral factor 1.0.
  if (TryStrToInt(Value, Points)) return FromPoints(Points);
  Double Factor = 0;
  if (TryStrToFloat(Value, Factor, FormatSettings)) return FromFactor(Factor);
  return FromFactor(1.0);
}

Boolean TOXCTextLayoutBlockFontSize::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnFontSize(this);
}

Boolean TOXCTextLayoutBlockFontStyle::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnFontStyle(this);
}

Boolean TOXCTextLayoutBlockHyperlink::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnHyperlink(this);
}

TOXCTextLayoutBlockSpan::TOXCTextLayoutBlockSpan(std::vector<TOXCTextLayoutBlock*> ABlocks)
    : FBlocks(TOXCTextLayoutBlockList::Create(true)) {
  for (TOXCTextLayoutBlock* Block : ABlocks)
    FBlocks->Add(TOwned<TOXCTextLayoutBlock>(Block));
  if (FBlocks->Count() > 0) {
    TOXCTextLayoutBlock* First = FBlocks->GetItem(0);
    TOXCTextLayoutBlock* Last = FBlocks->GetItem(FBlocks->Count() - 1);
    Text = First->Text;
    PositionInText = First->PositionInText;
    // A first block at 5 and a last one ending at 12 make a length of 7. A first block that covers
    // no characters gives 0.
    Length = First->PositionInText >= 0 ? Last->EndInText() - First->PositionInText : 0;
  }
}

TOXCTextLayoutBlockSpan::~TOXCTextLayoutBlockSpan() = default;

TRect TOXCTextLayoutBlockSpan::GetBounds() const {
  return FBlocks->GetBoundingRect();
}

Boolean TOXCTextLayoutBlockSpan::Export(TOXCTextLayoutExporter* Exporter) {
  return Exporter->OnSpan(this);
}

void TOXCTextLayoutBlockSpan::Flush() {
  for (Integer I = 0; I < FBlocks->Count(); ++I)
    FBlocks->GetItem(I)->Flush();
  TOXCTextLayoutBlock::Flush();
}

// ---------------------------------------------------------------------------------------------
// Block lists and rows

TRect TOXCTextLayoutBlockList::GetBoundingRect() const {
  if (Count() == 0) return {};
  TRect R = GetItem(0)->GetBounds();
  for (Integer I = 1; I < Count(); ++I)
    oxRectUnion(R, GetItem(I)->GetBounds());
  return R;
}

Boolean TOXCTextLayoutBlockList::Export(TOXCTextLayoutExporter* Exporter, Boolean FreeExporter) {
  // With FreeExporter the exporter is owned from the first line on, so it is freed after a full
  // walk, an early stop or an exception.
  TOwned<TOXCTextLayoutExporter> Owned(FreeExporter ? Exporter : nullptr);
  for (Integer I = 0; I < Count(); ++I)
    if (!GetItem(I)->Export(Exporter)) return false;
  return true;
}

void TOXCTextLayoutBlockList::Offset(Integer DX, Integer DY) {
  for (Integer I = 0; I < Count(); ++I) {
    TOXCTextLayoutBlock* Block = GetItem(I);
    Block->Position.X += DX;
    Block->Position.Y += DY;
  }
}

void TOXCTextLayoutBlockList::Rebase(const UnicodeString* OldText, const UnicodeString* NewText) {
  for (Integer I = 0; I < Count(); ++I)
    RebaseBlock(GetItem(I), OldText, NewText);
}

TOXCTextLayoutBlock* TOXCTextLayoutBlockList::FindBlock(Integer Index) const {
  for (Integer I = 0; I < Count(); ++I) {
    TOXCTextLayoutBlock* Block = GetItem(I);
    if (Block->ContainsIndex(Index)) return Block;
  }
  return nullptr;
}

Integer TOXCTextLayoutBlockList::CountOf(TOXCTextLayoutBlockKind Kind) const {
  Integer N = 0;
  for (Integer I = 0; I < Count(); ++I)
    if (GetItem(I)->Kind() == Kind) ++N;
  return N;
}

UnicodeString TOXCTextLayoutBlockList::ToString() const {
  UnicodeString S;
  for (Integer I = 0; I < Count(); ++I)
    S += GetItem(I)->ToString();
  return S;
}

void TOXCTextLayoutRow::Offset(Integer DX, Integer DY) {
  TOXCTextLayoutBlockList::Offset(DX, DY);
  Bounds.Offset(DX, DY);
}

void TOXCTextLayoutRow::Rebase(const UnicodeString* OldText, const UnicodeString* NewText) {
  TOXCTextLayoutBlockList::Rebase(OldText, NewText);
  if (Text == OldText) Text = NewText;
}

void TOXCTextLayoutRow::SetBaseline(Integer Value) {
  // Blocks move by the difference, so a change from 10 to 14 lowers each one by 4; the row's
  // Bounds are not touched.
  const Integer DY = Value - Baseline;
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->Position.Y += DY;
  Baseline = Value;
}

void TOXCTextLayoutRow::SetCharBroken(TOwned<TOXCTextLayoutBlockText> Block) {
  if (!Block) throw EInvalidOperation(OXCTextLayoutConst::SCharBrokenMissing);
  // A row takes one such block at most, and owns it. Start and end both become its position, so at
  // this point the row spans no characters.
  if (FCharBroken) throw EInvalidOperation(OXCTextLayoutConst::SCharBrokenTwice);
  FCharBroken = std::move(Block);
  StartPosition = FCharBroken->PositionInText;
  EndPosition = FCharBroken->PositionInText;
}

void TOXCTextLayoutRow::SetEndEllipsis(TOXCTextLayoutRender* Render, Integer MaxRight,
                                       TOwned<TOXCTextLayoutBlockText> Ellipsis) {
  if (!Ellipsis) throw EInvalidOperation(OXCTextLayoutConst::SEndEllipsisMissing);
  if (FEndEllipsis) throw EInvalidOperation(OXCTextLayoutConst::SEndEllipsisTwice);
  FEndEllipsis = std::move(Ellipsis);
  TOXCTextLayoutBlockText* E = FEndEllipsis.get();
  // With MaxRight 100 and an ellipsis 10 wide the limit is 90. Going back from the last block, one
  // at X 95 is pulled to 90 and the search goes on; one at X 60 and 40 wide is cut to the 30
  // available, and the ellipsis follows its right edge.
  const Integer Limit = MaxRight - E->Width;
  E->Position.X = Bounds.Right;
  for (Integer I = Count() - 1; I >= 0; --I) {
    TOXCTextLayoutBlock* Block = GetItem(I);
    Block->Shrink(Render, Limit);
    if (Block->Position.X < Limit) {
      E->Position.X = Block->GetBounds().Right + 1;
      break;
    }
  }
  // Read before Add, after which the last item would be the ellipsis itself.
  E->Position.Y = Count() > 0 ? GetItem(Count() - 1)->Position.Y : Bounds.Top;
  Add(E);
  Bounds.Right = E->GetBounds().Right;
}

TOXCTextLayoutBlockLineBreak* TOXCTextLayoutRow::GetLineBreak() const {
  for (Integer I = Count() - 1; I >= 0; --I)
    if (GetItem(I)->Kind() == bkLineBreak) return static_cast<TOXCTextLayoutBlockLineBreak*>(GetItem(I));
  return nullptr;
}

Integer TOXCTextLayoutRow::GetEndPosition(Boolean IncludeLineBreak) const {
  if (IncludeLineBreak)
    if (TOXCTextLayoutBlockLineBreak* Break = GetLineBreak()) return Break->EndInText();
  return EndPosition;
}

UnicodeString TOXCTextLayoutRow::ToString() const {
  if (StartPosition < 0) return {};
  // The ellipsis is not part of Text, so the row's string is put together from its blocks.
  if (FEndEllipsis) return TOXCTextLayoutBlockList::ToString();
  if (!Text || EndPosition <= StartPosition) return {};
  // substr throws for a start past the end, so both positions are cut to the string's size.
  const Integer Size = static_cast<Integer>(Text->size());
  const Integer S = std::min(StartPosition, Size);
  const Integer E = std::min(EndPosition, Size);
  return Text->substr(static_cast<size_t>(S), static_cast<size_t>(E - S));
}

TRect TOXCTextLayoutRows::GetBoundingRect() const {
  if (Count() == 0) return {};
  TRect R = GetItem(0)->Bounds;
  for (Integer I = 1; I < Count(); ++I)
    oxRectUnion(R, GetItem(I)->Bounds);
  return R;
}

Boolean TOXCTextLayoutRows::Export(TOXCTextLayoutExporter* Exporter, Boolean FreeExporter) {
  TOwned<TOXCTextLayoutExporter> Owned(FreeExporter ? Exporter : nullptr);
  // The rows are told not to free the exporter, or it would be gone after the first one.
  for (Integer I = 0; I < Count(); ++I)
    if (!GetItem(I)->Export(Exporter, false)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The layout

TOXCTextLayout::TOXCTextLayout(TFont* AFont)
    : FFont(AFont),
      FTargetDPI(AFont ? AFont->PixelsPerInch() : 96),
      FBlocks(TOXCTextLayoutBlockList::Create(true)),
      FLayout(TOXCTextLayoutRows::Create()) {}

TOXCTextLayout::~TOXCTextLayout() {
  // Rows point at the blocks: they go first.
  FLayout.reset();
  FBlocks.reset();
}

TColor TOXCTextLayout::GetHyperlinkColor() {
  Byte H = 0, S = 0, L = 0;
  TOXCColors::ColorToHSLByte(GetDefaultTextColor(), H, S, L);
  // The hue is fixed, while saturation is at least 154 and lightness is kept between 100 and 200.
  // Black text, with lightness 0, thus gives links of lightness 100 that still stand out from it.
  return TOXCColors::HSLtoColorByte(154, std::max<Byte>(S, 154), std::clamp<Byte>(L, 100, 200));
}

TColor TOXCTextLayout::GetDefaultTextColor() {
  return FFont ? FFont->Color() : clWindowText;
}

const TOXCTextLayoutRenderClass& TOXCTextLayout::GetRenderClass() const {
  return TOXCTextLayoutCanvasRender::RenderClass();
}

const TOXCTextLayoutRenderClass& TOXCTextLayout32::GetRenderClass() const {
  return TOXCTextLayoutCanvasRender32::RenderClass();
}

void TOXCTextLayout::SetText(const UnicodeString& AText, const TOXCTextImportSettings& Settings) {
  FNeedsCalculation = true;
  // Rows go before the blocks they point at. The importer then gets the address of FText itself,
  // since the blocks keep it; a pointer to AText could outlive its string.
  FLayout->Clear();
  FBlocks->Clear();
  FText = AText;
  TOXCTextImporter::Create(Settings, FBlocks.get())->Run(&FText, 0, static_cast<Integer>(FText.size()));
}

void TOXCTextLayout::ReplaceText(Integer Start, Integer ALength, const UnicodeString& NewText,
                                 const TOXCTextImportSettings& Settings) {
  const Integer Size = static_cast<Integer>(FText.size());
  Start = std::clamp(Start, 0, Size);
  ALength = std::clamp(ALength, 0, Size - Start);
  // The search starts one character before the edit, because new characters may join the word
  // there. Inserting "x" at 3 in "abc def" takes the word "abc" and the space after it, and "abcx
  // " is imported anew.
  Integer I1 = FindBlockIndex(Start > 0 ? Start - 1 : 0);
  Integer I2 = I1 >= 0 ? FindBlockIndex(Start + ALength) : -1;
  // No block contains the position just past the text, so an edit that reaches the end, or one in
  // an empty layout, imports the whole text again.
  if (I1 < 0 || I2 < 0) {
    UnicodeString Full = FText;
    Full.replace(static_cast<size_t>(Start), static_cast<size_t>(ALength), NewText);
    SetText(Full, Settings);
    return;
  }
  if (I2 < I1) throw EInvalidOperation(ClassName() + OXCTextLayoutConst::SBadReplaceIndexes);
  TOXCTextLayoutBlock* First = FBlocks->GetItem(I1);
  TOXCTextLayoutBlock* Last = FBlocks->GetItem(I2);
  // A detected link's switches cover no characters: the opening one before the first word and
  // the closing one after the last go with their words, or the import would add a second pair.
  auto IsDetectedSwitch = [&](Integer I, Boolean Opening) {
    TOXCTextLayoutBlock* B = FBlocks->GetItem(I);
    return B->PositionInText < 0 && B->Kind() == bkHyperlink &&
           static_cast<TOXCTextLayoutBlockHyperlink*>(B)->Include == Opening;
  };
  while (I1 > 0 && IsDetectedSwitch(I1 - 1, true))
    --I1;
  while (I2 + 1 < FBlocks->Count() && IsDetectedSwitch(I2 + 1, false))
    ++I2;
  const Integer Delta = static_cast<Integer>(NewText.size()) - ALength;
  // First and Last were picked before the range grew over detected switches, whose positions are
  // negative. For the "abc def" insertion the old range of 4 characters and a Delta of 1 give a
  // Count of 5.
  const Integer From = First->PositionInText;
  const Integer Count = Last->EndInText() - From + Delta;

  FNeedsCalculation = true;
  FLayout->Clear();
  // In place: the blocks keep reading this very string, and an edit in the middle of a long text
  // moves only the characters after it.
  FText.replace(static_cast<size_t>(Start), static_cast<size_t>(ALength), NewText);
  // This list does not own its blocks, because they move on to FBlocks; until then a failed import
  // must free them by hand.
  auto Imported = TOXCTextLayoutBlockList::Create(false);
  try {
    TOXCTextImporter::Create(Settings, Imported.get())->Run(&FText, From, Count);
  } catch (...) {
    for (Integer I = 0; I < Imported->Count(); ++I)
      Imported->GetItem(I)->Free();
    throw;
  }
  FBlocks->DeleteRange(I1, I2 - I1 + 1);
  // After the deletion, the items from I1 on are the old blocks behind the edit. They are shifted
  // before the insertion, since the imported blocks already carry their new positions.
  if (Delta != 0)
    for (Integer I = I1; I < FBlocks->Count(); ++I)
      ShiftBlock(FBlocks->GetItem(I), Delta);
  std::vector<TOXCTextLayoutBlock*> Items(static_cast<size_t>(Imported->Count()));
  for (Integer I = 0; I < Imported->Count(); ++I)
    Items[static_cast<size_t>(I)] = Imported->GetItem(I);
  Imported->Clear();
  FBlocks->InsertRange(I1, std::span<TOXCTextLayoutBlock* const>(Items.data(), Items.size()),
                       static_cast<Integer>(Items.size()));
}

Integer TOXCTextLayout::FindBlockIndex(Integer Index) const {
  // The imported blocks lie in text order without gaps; only the switches of detected links,
  // which cover no characters, sit between them. So a binary search finds the block, stepping
  // over such a switch where it lands on one.
  const Integer Count = FBlocks->Count();
  Integer Low = 0, High = Count - 1;
  while (Low <= High) {
    const Integer Middle = Low + (High - Low) / 2;
    Integer Probe = Middle;
    while (Probe <= High && FBlocks->GetItem(Probe)->PositionInText < 0)
      ++Probe;
    // Only switches lie from Middle to High, so the block can only be before Middle.
    if (Probe > High) {
      High = Middle - 1;
      continue;
    }
    TOXCTextLayoutBlock* Block = FBlocks->GetItem(Probe);
    if (Index < Block->PositionInText)
      High = Middle - 1;
    else if (Index >= Block->EndInText())
      Low = Probe + 1;
    else
      return Probe;
  }
  return -1;
}

void TOXCTextLayout::SetBounds(const TRect& Value) {
  // An equal value keeps the rows that are already calculated; the setters below work the same
  // way.
  if (Value == FBounds) return;
  FBounds = Value;
  FNeedsCalculation = true;
}

void TOXCTextLayout::SetOptions(TOXCTextLayoutOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  FNeedsCalculation = true;
}

void TOXCTextLayout::SetOption(TOXCTextLayoutOption Option, Boolean On) {
  TOXCTextLayoutOptions Value = FOptions;
  if (On)
    Value.Include(Option);
  else
    Value.Exclude(Option);
  SetOptions(Value);
}

void TOXCTextLayout::SetHorzAlignment(TAlignment Value) {
  if (Value == FHorzAlignment) return;
  FHorzAlignment = Value;
  FNeedsCalculation = true;
}

void TOXCTextLayout::SetVertAlignment(TVerticalAlignment Value) {
  if (Value == FVertAlignment) return;
  FVertAlignment = Value;
  FNeedsCalculation = true;
}

// Also drops the measured block sizes, which the setters leave alone, so the next calculation
// cannot build on old ones.
void TOXCTextLayout::Invalidate() {
  for (Integer I = 0; I < FBlocks->Count(); ++I)
    FBlocks->GetItem(I)->Flush();
  FNeedsCalculation = true;
}

void TOXCTextLayout::CheckCalculated() const {
  if (FNeedsCalculation) throw EInvalidOperation(ClassName() + OXCTextLayoutConst::SNotYetCalculated);
}

// ---------------------------------------------------------------------------------------------

void FinalizeTextLayout() {
  // ApplyBlur makes a new filter if a shadow is drawn after this.
  SharedShadowBlur().reset();
}
