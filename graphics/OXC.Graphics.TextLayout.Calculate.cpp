/*
 * Lays the blocks of a text out into rows, measuring them through a render on a canvas.
 * CalculateCore sends a calculator over the block list as a visitor; it places blocks at the
 * running position FX, FY and hands finished rows to the layout. The visual visitor beneath it
 * keeps a private font in step with the size and style marks, and a change of that font reaches
 * the render, from which the calculator then reads its metrics again. Rows are built from 0,0 and
 * shifted into the bounds while the calculator is being destroyed, so the layout is complete only
 * after that.
 */
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "platform/win/Gdi.h"

namespace {

// Heights of switched sizes stay within what a screen can show, so that markup such as
// [SIZE=2000000000] cannot make the font layer build glyphs of unbounded size.
constexpr Integer MaxFontHeight = 1000;

// Heights may be negative, so the limit works on both sides. Clamping comes before the cast
// because converting an out-of-range Double to an integer is undefined.
Integer ClampHeight(Double Value) {
  // NaN is the one value that differs from itself; std::clamp would let it through to the cast.
  if (!(Value == Value)) return -1;  // NaN
  return static_cast<Integer>(std::clamp(Value, Double(-MaxFontHeight), Double(MaxFontHeight)));
}

// Coordinates saturate instead of wrapping around on texts of absurd widths.
Integer AddClamped(Integer A, Integer B) {
  // The sum is formed in 64 bits, so it cannot overflow before it is clamped.
  return static_cast<Integer>(
      std::clamp<Int64>(Int64(A) + B, std::numeric_limits<Integer>::min(), oxTextLayoutMaxInt));
}

// Ellipsis blocks keep a pointer to this string, so it has to outlive them; hence a static rather
// than a temporary.
const UnicodeString& EllipsisText() {
  static const UnicodeString Text = OXCTextLayoutConst::SEllipsis;
  return Text;
}

// A copy of the layout's font of the same kind, so that a TOXCFont keeps its alpha and shadow.
TOwned<TFont> CloneLayoutFont(TFont* Font) {
  // The height is set once more after Assign, so the copy ends with the source's height whatever
  // the assignment made of it.
  if (auto* Ox = dynamic_cast<TOXCFont*>(Font)) {
    auto Clone = TOXCFont::Create();
    Clone->SetPixelsPerInch(Ox->PixelsPerInch());
    Clone->Assign(Ox);
    Clone->SetHeight(Ox->Height());
    return Clone;
  }
  // A layout without a font still gets a default one, so the visitor can use FFont without a null
  // check.
  if (!Font) return MakeOwned<TFont>();
  return oxCloneFont(Font);
}

// The sum of the first Count advances of a measured word.
Integer SumAdvances(const TOXCTextLayoutBlockText* Word, Integer Count) {
  // Entry 0 of CharWidths is a count, not an advance, so the sum starts at 1. It also stops at the
  // end of the array when Count asks for more than was measured.
  Int64 Sum = 0;
  for (Integer I = 1; I <= Count && I < static_cast<Integer>(Word->CharWidths.size()); ++I)
    Sum += Word->CharWidths[static_cast<size_t>(I)];
  return static_cast<Integer>(std::clamp<Int64>(Sum, 0, oxTextLayoutMaxInt));
}

}  // namespace

// 1 is left-to-right, 2 right-to-left and 0 everything else, such as digits, spaces and
// punctuation. The calculator lets a 0 continue a right-to-left run that is already open.
Integer oxCharDirection(Char Character) noexcept {
  switch (u_charDirection(static_cast<UChar32>(Character))) {
    case U_LEFT_TO_RIGHT:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
      return 1;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
      return 2;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Exporters

Boolean TOXCTextLayoutExporter::OnFillColor(TOXCTextLayoutBlockFillColor*) {
  // The base visitor ignores a block and answers true; descendants override what they need. The
  // calculator answers false once it has no row left to fill.
  return true;
}
Boolean TOXCTextLayoutExporter::OnFontColor(TOXCTextLayoutBlockFontColor*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnFontSize(TOXCTextLayoutBlockFontSize*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnFontStyle(TOXCTextLayoutBlockFontStyle*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnHyperlink(TOXCTextLayoutBlockHyperlink*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnLineBreak(TOXCTextLayoutBlockLineBreak*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnSpace(TOXCTextLayoutBlockSpace*) {
  return true;
}
Boolean TOXCTextLayoutExporter::OnSpan(TOXCTextLayoutBlockSpan* Block) {
  // A span is visited by sending the same visitor through its inner blocks. The false leaves the
  // visitor alive afterwards, since the outer walk is still using it.
  return Block->Blocks()->Export(this, false);
}
Boolean TOXCTextLayoutExporter::OnText(TOXCTextLayoutBlockText*) {
  return true;
}

TOXCTextLayoutVisualExporter::TOXCTextLayoutVisualExporter(TOXCTextLayout* AOwner,
                                                           TOXCTextLayoutRender* ARender)
    : TOXCTextLayoutExporter(AOwner),
      FFont(CloneLayoutFont(AOwner->Font())),
      FFontSizeStack(MakeOwned<TOXCTextLayoutValueStack<Integer>>()),
      FRender(ARender) {
  // The base height lies at the bottom of the stack, so closing the outermost size mark finds it
  // again. The notification is hooked up last, when the members it uses exist.
  FFontSizeStack->Push(FFont->Height(), bkBlock);
  FFont->SetOnChange([this](TObject*) { FontChanged(); });
}

TOXCTextLayoutVisualExporter::~TOXCTextLayoutVisualExporter() {
  // The font's notification must not reach a half-destroyed visitor.
  FFont->SetOnChange(TNotifyEvent{});
}

// The first font goes to the render here and not in the constructor, where a virtual call would
// not yet reach the calculator's override that reads the metrics.
void TOXCTextLayoutVisualExporter::AfterConstruction() {
  TOXCTextLayoutExporter::AfterConstruction();
  FontChanged();
}

// Takes over the running state in the middle of a text: font, open size marks and open style
// marks. A measuring calculator needs all three to measure a span as it will be placed.
void TOXCTextLayoutVisualExporter::Assign(TOXCTextLayoutVisualExporter* Source) {
  FFont->Assign(Source->Font());
  FFont->SetHeight(Source->Font()->Height());
  FFontSizeStack->Assign(*Source->FFontSizeStack);
  FStyleCounters = Source->FStyleCounters;
}

void TOXCTextLayoutVisualExporter::FontChanged() {
  if (FRender) FRender->SetFont(FFont.get());
}

Boolean TOXCTextLayoutVisualExporter::OnFontSize(TOXCTextLayoutBlockFontSize* Block) {
  if (Block->Include) {
    // Points are clamped before the conversion as well as after it, so that the conversion itself
    // starts from a bounded number. A factor of 1.25 on -10 gives -12.5, which rounds to -12.
    Integer Height;
    if (Block->Value.IsFactor)
      // nearbyint rounds a half to the even neighbour in the default rounding mode.
      Height = ClampHeight(std::nearbyint(Double(FFont->Height()) * Block->Value.Factor));
    else
      Height = ClampHeight(oxFontSizeToHeight(std::clamp(Block->Value.Points, -MaxFontHeight, MaxFontHeight),
                                              FOwner->TargetDPI()));
    FFontSizeStack->Push(Height, bkFontSize);
  } else {
    FFontSizeStack->Pop(bkFontSize);
  }
  FFont->SetHeight(FFontSizeStack->Peek());
  return true;
}

// Counts the open marks of each style, so that in bold within bold the inner closing mark leaves
// the text bold. A closing mark without an opening one leaves the counter at 0. The font is
// touched only when its style really changes, which spares a needless round through the render and
// its metrics.
void TOXCTextLayoutVisualExporter::ChangeFontStyle(TOXCTextLayoutBlockFontStyle* Block) {
  Integer& Counter = FStyleCounters[static_cast<size_t>(Block->Style)];
  if (Block->Include)
    ++Counter;
  else if (Counter > 0)
    --Counter;
  TFontStyles Styles = FFont->Style();
  if (Counter > 0)
    Styles.Include(Block->Style);
  else
    Styles.Exclude(Block->Style);
  if (Styles != FFont->Style()) FFont->SetStyle(Styles);
}

Boolean TOXCTextLayoutVisualExporter::OnFontStyle(TOXCTextLayoutBlockFontStyle* Block) {
  ChangeFontStyle(Block);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The canvas render

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender::Create(TCanvas* Canvas) {
  return MakeOwned<TOXCTextLayoutCanvasRender>(Canvas);
}

const TOXCTextLayoutRenderClass& TOXCTextLayoutCanvasRender::RenderClass() {
  // The creation function and the character look-ups as plain pointers, so that a caller holding
  // this record needs no render instance to use them.
  static const TOXCTextLayoutRenderClass Class{StaticClass(), &TOXCTextLayoutCanvasRender::Create,
                                               &TOXCTextLayoutCanvasRender::GetCharAtOffset,
                                               &TOXCTextLayoutCanvasRender::GetCharBounds};
  return Class;
}

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender::CreateForDib(TOXCDib* Dib) {
  return Create(Dib->Canvas());
}

void TOXCTextLayoutCanvasRender::DrawDibBlended(TOXCDib* Dib, const TRect& Rect) {
  Dib->DrawBlend(FCanvas, Rect, 255, false);
}

void TOXCTextLayoutCanvasRender::DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) {
  // A truncated word draws just its visible prefix. The count must also stay within the measured
  // advances, because ExtTextOutW reads one advance for each character.
  const Integer Count = std::min({Block->VisibleLength, Block->Length, Block->CountedChars()});
  if (Count <= 0 || !Block->HasText()) return;
  HDC DC = FCanvas->Handle();
  // The word's cell takes the brush: opaque in its colour when solid, nothing when clear.
  TBrush* Brush = FCanvas->Brush();
  if (Brush->Style() == bsClear) {
    SetBkMode(DC, TRANSPARENT);
  } else {
    SetBkMode(DC, OPAQUE);
    SetBkColor(DC, COLORREF(ColorToRGB(Brush->Color())));
  }
  // The measured advances are passed on, from entry 1, so that the glyphs stand where the layout
  // put them.
  ExtTextOutW(DC, X, Y, 0, nullptr, Block->Chars(), UINT(Count), Block->CharWidths.data() + 1);
}

// Draws a single space whose advance is the whole width of the rectangle: with an underlined font
// selected, GDI then draws the line along all of it, in the font's own thickness and position.
void TOXCTextLayoutCanvasRender::DrawUnderline(const TRect& Rect) {
  const Integer Advance = Rect.Width();
  const RECT Clip{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  ExtTextOutW(FCanvas->Handle(), Rect.Left, Rect.Top, ETO_CLIPPED, &Clip, u" ", 1, &Advance);
}

void TOXCTextLayoutCanvasRender::FillBackground(const TRect& Rect) {
  if (FCanvas->Brush()->Style() != bsClear) FCanvas->FillRect(Rect);
}

Boolean TOXCTextLayoutCanvasRender::GetClipBox(TRect& Rect) {
  RECT Box{};
  // On an error Rect stays as it was. An empty clip region is no error: the answer is true with an
  // empty rectangle.
  if (::GetClipBox(FCanvas->Handle(), &Box) == ERROR) return false;
  Rect = {Integer(Box.left), Integer(Box.top), Integer(Box.right), Integer(Box.bottom)};
  return true;
}

void TOXCTextLayoutCanvasRender::GetMetrics(Integer& Baseline, Integer& LineHeight, Integer& SpaceWidth) {
  HDC DC = FCanvas->Handle();
  TEXTMETRICW Metrics{};
  GetTextMetricsW(DC, &Metrics);
  // The baseline is the distance from the top of the cell. A height of 16 with a descent of 3 and
  // an external leading of 1 gives a baseline of 13 and a line height of 17.
  Baseline = Metrics.tmHeight - Metrics.tmDescent;
  LineHeight = Metrics.tmHeight + Metrics.tmExternalLeading;
  SIZE Space{};
  GetTextExtentPoint32W(DC, u" ", 1, &Space);
  SpaceWidth = Space.cx;
}

// Fills CharWidths as the other methods expect it: entry 0 holds the number of counted characters,
// entries 1 and up one advance each. The array only grows, so it may be longer than the word
// needs.
void TOXCTextLayoutCanvasRender::Measure(TOXCTextLayoutBlockText* Block) {
  const Integer Count = Block->HasText() ? Block->Length : 0;
  if (static_cast<Integer>(Block->CharWidths.size()) < Count + 1)
    Block->CharWidths.assign(static_cast<size_t>(Count) + 1, 0);
  if (Count == 0) {
    Block->CharWidths[0] = 0;
    Block->VisibleLength = 0;
    Block->Width = 0;
    Block->Height = 0;
    return;
  }
  Integer Fit = 0;
  SIZE Size{};
  Integer* Extents = Block->CharWidths.data() + 1;
  GetTextExtentExPointW(FCanvas->Handle(), Block->Chars(), Count, oxTextLayoutMaxInt, &Fit, Extents, &Size);
  Block->CharWidths[0] = std::clamp(Fit, 0, Count);
  Block->VisibleLength = Count;
  Block->Height = Size.cy;
  Block->Width = Size.cx;
  // GDI returns running totals, which are turned into single advances: 7, 15, 20 becomes 7, 8, 5.
  // The loop runs backwards because each step needs the total before it still unchanged.
  for (Integer I = Count - 1; I > 0; --I)
    Extents[I] -= Extents[I - 1];
}

void TOXCTextLayoutCanvasRender::TruncateMeasured(TOXCTextLayoutBlockText* Block, Integer MaxWidth) {
  // Without measured advances there is nothing to cut by: the width is limited and no character
  // stays visible.
  if (Block->CharWidths.empty()) {
    Block->Width = std::max(std::min(Block->Width, MaxWidth), 0);
    Block->VisibleLength = 0;
    return;
  }
  // Dropping the last counted advance until the rest fits keeps the longest prefix whose width is
  // at most MaxWidth; walking from the front finds it without touching the characters beyond, which
  // matters for the rows of a long word broken at characters.
  const Integer Counted = std::min(Block->CharWidths[0], static_cast<Integer>(Block->CharWidths.size()) - 1);
  Int64 Width = Block->Width;
  Integer Kept = Counted;
  // A word that fits keeps all its counted characters. Otherwise advances of 7, 8 and 5 with a
  // MaxWidth of 16 keep two characters and a width of 15. A first character that is already too
  // wide leaves none, so callers that must make progress have to see to it themselves.
  if (Width > MaxWidth) {
    Int64 Sum = 0;
    Kept = 0;
    while (Kept < Counted && Sum + Block->CharWidths[static_cast<size_t>(Kept) + 1] <= MaxWidth) {
      Sum += Block->CharWidths[static_cast<size_t>(Kept) + 1];
      ++Kept;
    }
    Width = Sum;
  }
  Block->CharWidths[0] = Kept;
  Block->Width = static_cast<Integer>(std::max<Int64>(Width, 0));
  Block->VisibleLength = Kept;
}

void TOXCTextLayoutCanvasRender::TruncateText(TOXCTextLayoutBlockText* Block, Integer MaxWidth) {
  TruncateMeasured(Block, MaxWidth);
}

void TOXCTextLayoutCanvasRender::SetFillColor(TColor Color) {
  // Both colours stand for no background; the cleared brush makes DrawText transparent and
  // FillBackground do nothing.
  if (Color == clNone || Color == clDefault) {
    FCanvas->Brush()->SetStyle(bsClear);
  } else {
    FCanvas->Brush()->SetColor(Color);
    FCanvas->Brush()->SetStyle(bsSolid);
  }
}

void TOXCTextLayoutCanvasRender::SetFont(TFont* Font) {
  oxAssignCanvasFont(FCanvas, Font);
}

// ---------------------------------------------------------------------------------------------
// The layout's calculation

void TOXCTextLayout::Calculate(TCanvas* Canvas) {
  // Checked here too, so that an up-to-date layout does not create a render for nothing.
  if (!FNeedsCalculation) return;
  auto Render = GetRenderClass().Create(Canvas);
  CalculateCore(Render.get());
}

void TOXCTextLayout::CalculateCore(TOXCTextLayoutRender* Render) {
  if (!FNeedsCalculation) return;
  FIsTruncated = false;
  FLayout->Clear();
  FNeedsCalculation = false;
  if (FBlocks->Count() == 0) return;
  // The true hands the calculator over to Export, which destroys it after the walk. That
  // destruction closes the last row and aligns them all, so it has to happen while Render still
  // exists.
  FBlocks->Export(TOXCTextLayoutCalculator::Create(this, Render).release(), true);
}

Integer TOXCTextLayout::GetRowCount() const {
  CheckCalculated();
  return FLayout->Count();
}

void TOXCTextLayout::MeasureSize(TSize& Size) const {
  CheckCalculated();
  const TRect R = FLayout->GetBoundingRect();
  Size = {R.Width(), R.Height()};
  // Gives back the shadow margins that the calculator took off the bounds before laying out.
  if (auto* Ox = dynamic_cast<TOXCFont*>(FFont)) Size = Ox->AddShadowMargins(Size);
}

// ---------------------------------------------------------------------------------------------
// The calculator

TOXCTextLayoutCalculator::TOXCTextLayoutCalculator(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ARender)
    : TOXCTextLayoutVisualExporter(AOwner, ARender) {
  const TOXCTextLayoutOptions O = AOwner->Options();
  // The options depend on each other: a single line rules out word wrap, and breaking at
  // characters works only together with word wrap.
  FSingleLine = O.Contains(tloSingleLine);
  FWordWrap = O.Contains(tloWordWrap) && !FSingleLine;
  FCharBreak = O.Contains(tloCharBreak) && FWordWrap;
  FHidePartialRow = O.Contains(tloNoPartialRow);
  FUseEllipsis = O.Contains(tloEndEllipsis);
  FBounds = AOwner->Bounds();
  if (auto* Ox = dynamic_cast<TOXCFont*>(AOwner->Font())) oxRectContent(FBounds, Ox->GetShadowMargins());
  // An automatic size lifts the limit in that direction, so nothing wraps or is cut there. FBounds
  // keeps its real size for the alignment.
  FMaxWidth = O.Contains(tloAutoWidth) ? oxTextLayoutMaxInt : FBounds.Width();
  FMaxHeight = O.Contains(tloAutoHeight) ? oxTextLayoutMaxInt : FBounds.Height();
  FRows = AOwner->Layout();
  NewRow(0);
  FRightToLeftRanges.reserve(8);
}

// Works like its parent but without limits and without a row list: nothing wraps, and no row
// reaches the layout. What remains of its work is the positions and sizes in the blocks
// themselves.
TOXCTextLayoutCalculator::TOXCTextLayoutCalculator(TMeasuring, TOXCTextLayoutCalculator* Parent)
    : TOXCTextLayoutCalculator(Parent->Owner(), Parent->Render()) {
  FMeasuring = true;
  FRows = nullptr;
  FMaxWidth = oxTextLayoutMaxInt;
  FMaxHeight = oxTextLayoutMaxInt;
}

TOXCTextLayoutCalculator::~TOXCTextLayoutCalculator() = default;

TOwned<TOXCTextLayoutCalculator> TOXCTextLayoutCalculator::CreateMeasuring(TOXCTextLayoutCalculator* Parent) {
  auto Calculator = MakeOwned<TOXCTextLayoutCalculator>(TMeasuring{}, Parent);
  Calculator->Assign(Parent);
  // Called outright, so that the metrics match the font even if the assignment raised no
  // notification.
  Calculator->FontChanged();
  return Calculator;
}

// The open row has to be finished first, since the alignment works on the complete list. A
// measuring calculator has no list and skips the alignment.
void TOXCTextLayoutCalculator::BeforeDestruction() {
  FinishRow();
  if (FRows) AlignRows();
  FPendingEllipsis.reset();
  TOXCTextLayoutVisualExporter::BeforeDestruction();
}

void TOXCTextLayoutCalculator::FontChanged() {
  TOXCTextLayoutVisualExporter::FontChanged();
  // The metrics come from the font selected in the render, so the inherited call that selects it
  // must go first.
  if (FRender) FRender->GetMetrics(FBaseline, FLineHeight, FSpaceWidth);
}

// A negative Start means not known yet: Place then takes the position of the first block. The
// bounds, one line high and without width, hold for a row that stays empty. FX and FY are expected
// to be set already; FinishRow does that.
void TOXCTextLayoutCalculator::NewRow(Integer Start) {
  FRow = TOXCTextLayoutRow::Create();
  FRow->Text = &FOwner->Text();
  FRow->StartPosition = Start;
  FRow->EndPosition = Start;
  FRow->Bounds = {FX, FY, FX, AddClamped(FY, FLineHeight)};
  FRowTruncated = false;
}

TOwned<TOXCTextLayoutBlockText> TOXCTextLayoutCalculator::MakeEllipsis() {
  auto Ellipsis = MakeOwned<TOXCTextLayoutBlockText>(&EllipsisText(), 0, 1);
  FRender->Measure(Ellipsis.get());
  return Ellipsis;
}

Boolean TOXCTextLayoutCalculator::Place(TOXCTextLayoutBlock* Block, Integer Advance) {
  if (!FRow) return false;
  if (FRow->StartPosition < 0) FRow->StartPosition = Block->PositionInText;
  if (Block->HasText() && Block->Text == FRow->Text) FRow->EndPosition = Block->EndInText();
  // The row's baseline rises to that of the tallest font so far, and each block is lowered to meet
  // it. With a row baseline of 20, a block whose font has a baseline of 12 starts 8 below the top
  // of the row.
  if (FBaseline > FRow->Baseline) FRow->SetBaseline(FBaseline);
  Block->Position = {FX, FY + FRow->Baseline - FBaseline};
  Block->Height = FLineHeight;
  FRow->Add(Block);
  FX = AddClamped(FX, Advance);
  return true;
}

Boolean TOXCTextLayoutCalculator::PlaceWrapped(TOXCTextLayoutBlockText* Block, Integer Advance) {
  if (!FWordWrap) {
    // Without wrapping, a word starting at or beyond the right edge truncates the row. After an
    // ellipsis the answer is false for a single line, where nothing more can appear, but true
    // otherwise, because a later line break may open a new row.
    if (FX >= FMaxWidth) TruncateRow();
    if (FRowTruncated) return !FSingleLine;
  } else if (FX > 0) {
    // At 80 of 100, a word of 30 would reach 110 and so starts a new row. At the start of a row it
    // is placed however wide it is, since another row would offer no more room.
    const Boolean Fits = !FRowTruncated && Int64(FX) + Advance <= FMaxWidth;
    if (!Fits && !OnLineBreak(nullptr)) return false;
  }
  if (FRowTruncated) return true;
  if (!FRow) return false;
  // Right-to-left runs, as indexes of the row's blocks.
  const Integer Direction = Block->HasText() ? oxCharDirection(Block->Chars()[0]) : 0;
  // The index this block is about to get. Right-to-left word, space, number, space, right-to-left
  // word give one run 0 to 4: the number extends the open run, and the spaces, placed elsewhere,
  // fall inside it. A left-to-right word ends the run without changing its finish.
  const Integer Index = FRow->Count();
  if (Direction == 1)
    FInRightToLeft = false;
  else if (FInRightToLeft)
    FRightToLeftRanges.back().Finish = Index;
  else if (Direction == 2) {
    FRightToLeftRanges.push_back(TOXCRange::Create(Index, Index));
    FInRightToLeft = true;
  }
  const Boolean Result = Place(Block, Advance);
  // With character breaking an overlong word is not truncated here, because OnText splits it over
  // several rows.
  if (FX > FMaxWidth && !FCharBreak) TruncateRow();
  return Result;
}

Boolean TOXCTextLayoutCalculator::OnText(TOXCTextLayoutBlockText* Block) {
  if (!FRow) return false;
  TOXCTextLayoutBlockText* Word = Block;
  // A word broken at characters continues in as many rows as it needs; a loop rather than the
  // recursion of one call per row, since a pasted line may need thousands of them.
  for (;;) {
    // Words with complete measurements are reused; a word cut short by an earlier layout is
    // measured afresh to regain its full length.
    if (Word->Width == 0 || Word->VisibleLength < Word->Length) FRender->Measure(Word);
    const Boolean Result = PlaceWrapped(Word, Word->Width);
    if (!(FCharBreak && Word->Width > FMaxWidth)) return Result;
    // The whole word is already in the row at this point; it is now cut down to the part that
    // fits, and the remainder goes on below.
    Word->Shrink(FRender, FMaxWidth);
    const Integer Counted = static_cast<Integer>(Word->CharWidths.size()) - 1;
    // At least one character goes on each row, even in a width too small for it; otherwise the
    // loop would not advance.
    Integer Visible = std::max(Word->VisibleLength, 1);
    // A surrogate pair stays whole on one row.
    if (Word->HasText() && Visible < Word->Length) {
      const Char* C = Word->Chars();
      // A cut after 5 units that would split a pair moves back to 4. After 1 unit it moves on to
      // 2, since going back would leave nothing on the row.
      if (C[Visible - 1] >= 0xD800 && C[Visible - 1] <= 0xDBFF && C[Visible] >= 0xDC00 &&
          C[Visible] <= 0xDFFF)
        Visible += Visible > 1 ? -1 : 1;
    }
    if (Visible != Word->VisibleLength && Counted >= Visible) {
      Word->VisibleLength = Visible;
      Word->CharWidths[0] = Visible;
      Word->Width = SumAdvances(Word, Visible);
    }
    if (!FRow || Word->VisibleLength >= Word->Length) return Result;
    // Place recorded the end of the whole word; the row really ends at the cut.
    FRow->EndPosition = Word->PositionInText + Word->VisibleLength;
    if (!OnLineBreak(nullptr) || !FRow) return Result;
    const Integer Visible2 = Word->VisibleLength;
    auto Rest = MakeOwned<TOXCTextLayoutBlockText>(Word->Text, Word->PositionInText + Visible2,
                                                   Word->Length - Visible2);
    // The rest keeps the advances already measured, so that it is not measured again.
    if (Counted >= Word->Length) {
      // Of a word of 10 characters cut after 4, the rest takes entries 5 to 10, preceded by its
      // own count of 6.
      Rest->CharWidths.reserve(static_cast<size_t>(Rest->Length) + 1);
      Rest->CharWidths.push_back(Rest->Length);
      Rest->CharWidths.insert(Rest->CharWidths.end(), Word->CharWidths.begin() + 1 + Visible2,
                              Word->CharWidths.begin() + 1 + Word->Length);
      Rest->VisibleLength = Rest->Length;
      Rest->Width = SumAdvances(Rest.get(), Rest->Length);
      Rest->Height = Word->Height;
    }
    // The new row takes ownership of the rest; the plain pointer stays valid for the next turn of
    // the loop.
    TOXCTextLayoutBlockText* Next = Rest.get();
    FRow->SetCharBroken(std::move(Rest));
    Word = Next;
  }
}

// Called with a block for a break in the text and with null for a wrap. In single-line mode a
// break is merely as wide as a space. False means that no further row can be filled.
Boolean TOXCTextLayoutCalculator::OnLineBreak(TOXCTextLayoutBlockLineBreak* Block) {
  if (!FRow) return false;
  if (Block) {
    Place(Block, FSingleLine ? FSpaceWidth : 0);
    if (FSingleLine) return true;
    FRow->EndPosition = Block->PositionInText;
  }
  FinishRow();
  if (FStopped) return false;
  if (FY < FMaxHeight) {
    // After a break in the text the new row starts right behind it. After a wrap the start is left
    // open until the first block is placed.
    NewRow(Block ? Block->EndInText() : -1);
    return true;
  }
  FRow.reset();
  StopCalculation();
  return false;
}

Boolean TOXCTextLayoutCalculator::OnSpace(TOXCTextLayoutBlockSpace* Block) {
  if (!FRow) return false;
  if (FRowTruncated) return true;
  Block->Height = FLineHeight;
  // A space that would cross the right edge is kept with no width: at 98 of 100 a space of 4
  // neither widens the row nor starts a new one, and the next word wraps.
  if (FWordWrap && Int64(FX) + FSpaceWidth > FMaxWidth) {
    Block->Width = 0;
    return Place(Block, 0);
  }
  Block->Width = FSpaceWidth;
  return Place(Block, FSpaceWidth);
}

// Keeps a span together on one row. Its blocks are first measured by a temporary calculator, then
// the span moves to a new row as a whole if it does not fit, and only then are the blocks really
// placed.
Boolean TOXCTextLayoutCalculator::OnSpan(TOXCTextLayoutBlockSpan* Block) {
  if (!FRow) return false;
  if (!FWordWrap) return TOXCTextLayoutExporter::OnSpan(Block);
  {
    auto Measuring = CreateMeasuring(this);
    Block->Blocks()->Export(Measuring.get(), false);
  }
  // The measuring calculator used the same render and may have left another font in it, so this
  // one's font and metrics are put back.
  FontChanged();
  const Integer Width = Block->GetBounds().Width();
  if (FX > 0) {
    const Boolean Fits = !FRowTruncated && Int64(FX) + Width <= FMaxWidth;
    if (!Fits && !OnLineBreak(nullptr)) return false;
  }
  // Wrapping is off while the span is placed, so that its words stay together, except for a span
  // wider than a full row when characters may be broken. Setting it to true afterwards is right
  // because this point is reached only with wrapping on; the exception path restores it too.
  FWordWrap = FCharBreak && Width > FMaxWidth;
  Boolean Result = false;
  try {
    Result = TOXCTextLayoutExporter::OnSpan(Block);
  } catch (...) {
    FWordWrap = true;
    throw;
  }
  FWordWrap = true;
  return Result;
}

Boolean TOXCTextLayoutCalculator::OnFillColor(TOXCTextLayoutBlockFillColor* Block) {
  return Place(Block, 0);
}

Boolean TOXCTextLayoutCalculator::OnFontColor(TOXCTextLayoutBlockFontColor* Block) {
  return Place(Block, 0);
}

Boolean TOXCTextLayoutCalculator::OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) {
  return Place(Block, 0);
}

Boolean TOXCTextLayoutCalculator::OnFontStyle(TOXCTextLayoutBlockFontStyle* Block) {
  // The style changes before the block is placed, so that the block takes the metrics of the new
  // font.
  ChangeFontStyle(Block);
  return Place(Block, 0);
}

// The opening mark is placed after the switch and the closing mark before the switch back, so both
// carry the baseline and line height of the size they enclose.
Boolean TOXCTextLayoutCalculator::OnFontSize(TOXCTextLayoutBlockFontSize* Block) {
  if (Block->Include) {
    TOXCTextLayoutVisualExporter::OnFontSize(Block);
    return Place(Block, 0);
  }
  const Boolean Result = Place(Block, 0);
  TOXCTextLayoutVisualExporter::OnFontSize(Block);
  return Result;
}

// The layout counts as truncated even without an ellipsis. Only an ellipsis closes the row to
// further words; FX then goes back to where it stands.
void TOXCTextLayoutCalculator::TruncateRow() {
  FOwner->FIsTruncated = true;
  if (!FUseEllipsis || !FRow || FRow->EndEllipsis()) return;
  FRow->SetEndEllipsis(FRender, FMaxWidth, MakeEllipsis());
  FX = FRow->EndEllipsis()->Position.X;
  FRowTruncated = true;
}

namespace {

// Reverses the order of a run within the space it occupies: blocks at 0-30, 30-35 and 35-55 move
// to 25-55, 20-25 and 0-20. A run of a single block stays where it is.
void MirrorRange(TOXCTextLayoutRow* Row, Integer Start, Integer Finish) {
  Finish = std::min(Finish, Row->Count() - 1);
  if (Start < 0 || Start >= Finish) return;
  TRect Union = Row->GetItem(Start)->GetBounds();
  for (Integer I = Start + 1; I <= Finish; ++I)
    oxRectUnion(Union, Row->GetItem(I)->GetBounds());
  for (Integer I = Start; I <= Finish; ++I) {
    TOXCTextLayoutBlock* Block = Row->GetItem(I);
    TRect Bounds = Block->GetBounds();
    oxRectMirror(Bounds, Union);
    Block->Position = Bounds.TopLeft();
  }
}

}  // namespace

void TOXCTextLayoutCalculator::FinishRow() {
  if (!FRow) return;
  if (FRow->Count() > 0) FRow->Bounds = FRow->GetBoundingRect();
  // Measuring wants only the positions left in the blocks, so the row itself is dropped.
  if (FMeasuring) {
    FRow.reset();
    return;
  }
  const TRect Bounds = FRow->Bounds;
  // With a height of 50, a row from 40 to 56 is kept unless partial rows are hidden; one starting
  // at 51 is dropped in either case.
  if (FMaxHeight >= Bounds.Top && (FMaxHeight >= Bounds.Bottom || !FHidePartialRow)) {
    FX = 0;
    FY = Bounds.Bottom;
    // The ranges are indexes into this row, so they are applied before it is handed over and
    // cleared for the next one.
    for (const TOXCRange& Range : FRightToLeftRanges)
      MirrorRange(FRow.get(), Range.Start, Range.Finish);
    FRightToLeftRanges.clear();
    FInRightToLeft = false;
    if (FRows) FRows->Add(std::move(FRow));
    FRow.reset();
    // Made in advance, in the font current when the first row ends, for StopCalculation to put on
    // the last kept row.
    if (FUseEllipsis && !FPendingEllipsis) FPendingEllipsis = MakeEllipsis();
  } else {
    // A row that does not fit ends the calculation, so no later and lower row can be kept
    // after a dropped one.
    StopCalculation();
  }
}

void TOXCTextLayoutCalculator::StopCalculation() {
  FOwner->FIsTruncated = true;
  FRow.reset();
  // A second call does no more than drop the row, so the ellipsis is handed out once.
  if (FStopped) return;
  FStopped = true;
  if (FUseEllipsis && FPendingEllipsis && FRows && FRows->Count() > 0) {
    TOXCTextLayoutRow* Last = FRows->GetItem(FRows->Count() - 1);
    if (!Last->EndEllipsis()) Last->SetEndEllipsis(FRender, FMaxWidth, std::move(FPendingEllipsis));
  }
}

// Moves the rows from 0,0 into the bounds. Shifts for centre, right and bottom are limited to 0
// from below, so text larger than the bounds keeps its start. In a height of 100, text ending at
// 40 moves down by 60 at the bottom and by 30 in the centre.
void TOXCTextLayoutCalculator::AlignRows() {
  if (FRows->Count() == 0) return;
  const TRect R = FRows->GetBoundingRect();
  Integer DY = FBounds.Top;
  const Integer Height = FBounds.Height();
  switch (FOwner->VertAlignment()) {
    case taAlignBottom:
      DY += std::max(Height - R.Bottom, 0);
      break;
    case taVerticalCenter:
      DY += std::max((Height - R.Bottom) / 2, 0);
      break;
    case taAlignTop:
      break;
  }
  // If a row is wider than the bounds, the rows align to the widest one: with bounds of 100 and a
  // widest row of 150, a row ending at 90 moves by 60 to the right edge or by 30 to the centre.
  const Integer W = std::max(FBounds.Width(), R.Width());
  for (Integer I = 0; I < FRows->Count(); ++I) {
    TOXCTextLayoutRow* Row = FRows->GetItem(I);
    Integer DX = 0;
    switch (FOwner->HorzAlignment()) {
      case taRightJustify:
        DX = FBounds.Left + std::max(W - Row->Bounds.Right, 0);
        break;
      case taCenter:
        DX = FBounds.Left + std::max((W - Row->Bounds.Right) / 2, 0);
        break;
      case taLeftJustify:
        DX = FBounds.Left - Row->Bounds.Left;
        break;
    }
    Row->Offset(DX, DY);
  }
}
