// Texts of hints, labels and menus come from language files and skins: the rich-text layout must
// import any marked-up text with any settings, calculate it in any bounds with any options and
// take any ReplaceText edit, without crashing, hanging or running out of memory. After every
// import and every edit the blocks cover the layout's text exactly: their characters, in order and
// without gaps, give the text back. A calculation leaves rows within the bounds' limits: no more
// rows than blocks plus one, and every row's text range inside the text. Each calculated layout
// is then painted into a small DIB and hit-tested at points of the input: every answer lies in
// the text, and the character lookups answer within it. The text is also drawn once through the
// DrawText-style entry with flags of the input.
//
// The input: byte 0 the import settings (bits 0-4 in their order); byte 1 the layout options
// (bit I is option I); byte 2 bits 0-1 the horizontal and bits 2-3 the vertical alignment, bit 4
// the GDI render on a small DIB instead of the fixed-advance one, bit 5 a font with a visible
// shadow, bit 6 the 32-bit render for the GDI one, bit 7 markup for the DrawText-style entry; bytes 3-6 the
// bounds' width and height (signed 16-bit); byte 7 the number of edits (0..7), each taking four bytes from
// the end (start and length as bytes scaled to the text, and a snippet to insert); the rest the text: bytes
// below 0x80 are ASCII, each other byte pair one UTF-16 unit.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.TextLayout.HitTest.h"
#include "graphics/OXC.Graphics.TextLayout.Paint.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "graphics/TextLayoutTestSupport.h"

namespace {

constexpr size_t Header = 8;
constexpr size_t MaxUnits = 4096;

const char16_t* const Snippets[] = {u"",      u"x",       u" ",      u"\n", u"\r\n", u"[b]",
                                    u"[/b]",  u"[URL=a]", u"[/URL]", u"[",  u"]",    u"1:05",
                                    u"a@b.c", u"www.a.b", u"\xD800", u"\\n"};

TOXCDib* Dib = nullptr;

void Check(bool Condition) {
  if (!Condition) std::abort();
}

// The blocks' characters, in order and without gaps, are the text.
void CheckCover(const TOXCTextLayout* Layout) {
  Integer At = 0;
  UnicodeString Joined;
  for (Integer I = 0; I < Layout->Blocks()->Count(); ++I) {
    TOXCTextLayoutBlock* B = Layout->Blocks()->GetItem(I);
    if (B->PositionInText < 0) continue;
    Check(B->PositionInText == At && B->Length > 0);
    Check(B->Text == &Layout->Text());
    Joined += B->TOXCTextLayoutBlock::ToString();
    At += B->Length;
  }
  Check(At == static_cast<Integer>(Layout->Text().size()));
  Check(Joined == Layout->Text());
}

void CheckRows(const TOXCTextLayout* Layout) {
  const Integer Size = static_cast<Integer>(Layout->Text().size());
  Check(Layout->GetRowCount() <= Size + 1);
  for (Integer R = 0; R < Layout->GetRowCount(); ++R) {
    const TOXCTextLayoutRow* Row = Layout->Layout()->GetItem(R);
    Check(Row->StartPosition <= Size && Row->EndPosition <= Size);
    (void)Row->ToString();
  }
  TSize Extent;
  Layout->MeasureSize(Extent);
}

// Paints the layout, then asks where points lie and where characters are.
void PaintAndHitTest(TOXCTextLayout* Layout, TOXCTextLayoutRender* Render, const uint8_t* Points,
                     size_t Count) {
  Layout->DrawCore(Render);
  const Integer Size = static_cast<Integer>(Layout->Text().size());
  const Integer Rows = Layout->GetRowCount();
  auto Hit = TOXCTextLayoutHitTest::Create(Layout);
  const TRect Bounds = Layout->Layout()->GetBoundingRect();
  for (size_t I = 0; I + 1 < Count; I += 2) {
    // Around the rows, a little beyond them on every side.
    const TPoint P(Bounds.Left - 8 + Integer(Points[I]) * (Bounds.Width() + 16) / 255,
                   Bounds.Top - 8 + Integer(Points[I + 1]) * (Bounds.Height() + 16) / 255);
    for (const Boolean Nearest : {false, true}) {
      Hit->Calculate(P, Nearest);
      Check(Hit->HitPosition >= -1 && Hit->HitPosition <= Size);
      Check(Hit->HitCharIndex == Hit->HitPosition);
      Check(Hit->HitBlock || Nearest || Hit->HitPosition == -1);
      const Integer Row = Hit->HitBlock || Hit->RowIndex >= 0 ? Hit->GetRowIndex() : -1;
      Check(Row >= -1 && Row < std::max(Rows, 1));
      if (TOXCTextLayoutBlockHyperlink* Link = Hit->GetHyperlink()) Check(Link->Kind() == bkHyperlink);
    }
    TRect R;
    const Integer Index = Integer(Points[I]) * (Size + 2) / 255 - 1;
    const Boolean Found = Layout->FindCharBounds(Index, R);
    Check(!Found || (Index >= 0 && Index < Size));
    TOXCTextLayoutBlock* Block = nullptr;
    if (Layout->FindCharBlock(Index, Block, false)) Check(Block->ContainsIndex(Index));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  Dib = TOXCDib::Create(64, 48).release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < Header) return 0;
  const Byte S = Data[0];
  const TOXCTextImportSettings Settings{(S & 1) != 0, (S & 2) != 0, (S & 4) != 0, (S & 8) != 0,
                                        (S & 16) != 0};
  const TOXCTextLayoutOptions Options = TOXCTextLayoutOptions::FromMask(Data[1]);
  const Byte Mode = Data[2];
  const Integer W = int16_t(Data[3] | Data[4] << 8);
  const Integer H = int16_t(Data[5] | Data[6] << 8);
  const size_t Edits = std::min<size_t>(Data[7] & 7, (Size - Header) / 4);
  const uint8_t* EditData = Data + Size - Edits * 4;

  std::u16string Text;
  for (const uint8_t* P = Data + Header; P < EditData && Text.size() < MaxUnits;) {
    if (*P < 0x80) {
      Text += char16_t(*P++);
    } else if (P + 1 < EditData) {
      Text += char16_t((P[0] & 0x7F) << 8 | P[1]);
      P += 2;
    } else {
      break;
    }
  }

  auto Font = TOXCFont::Create();
  Font->SetName(u"DejaVu Sans");
  Font->SetHeight(-11);
  if (Mode & 32) {
    Font->Shadow()->SetColor(0xFF000000);
    Font->Shadow()->SetDirection(Mode & 7);
    Font->Shadow()->SetBlur(15);
  }
  auto Layout = TOXCTextLayout::Create(Font.get());
  Layout->SetHorzAlignment(static_cast<TAlignment>(std::min(Mode & 3, 2)));
  Layout->SetVertAlignment(static_cast<TVerticalAlignment>(std::min((Mode >> 2) & 3, 2)));
  Layout->SetBounds({3, -2, 3 + W, -2 + H});
  Layout->SetOptions(Options);

  TFixedTextRender Fixed;
  // A surface's clip, as every canvas has one: the shadow's DIB is cut to it.
  Fixed.HasClip = true;
  Fixed.Clip = Dib->ClientRect();
  TOwned<TOXCTextLayoutRender> Gdi;
  TOXCTextLayoutRender* Render = &Fixed;
  if (Mode & 16) {
    Gdi = Mode & 64 ? TOXCTextLayoutCanvasRender32::Create(Dib->Canvas())
                    : TOXCTextLayoutCanvasRender::Create(Dib->Canvas());
    Render = Gdi.get();
  }

  Layout->SetText(Text, Settings);
  CheckCover(Layout.get());
  Layout->CalculateCore(Render);
  CheckRows(Layout.get());
  PaintAndHitTest(Layout.get(), Render, Data + Header, std::min<size_t>(EditData - Data - Header, 16));

  for (size_t E = 0; E < Edits; ++E) {
    const uint8_t* P = EditData + E * 4;
    const Integer Length = static_cast<Integer>(Layout->Text().size());
    // Mostly inside the text, sometimes past either end.
    const Integer Start = (Integer(P[0]) * (Length + 2)) / 255 - 1;
    const Integer Count = Integer(P[1] % 16) - 1;
    UnicodeString New = Snippets[P[2] % std::size(Snippets)];
    if (P[3] & 1) New += Snippets[(P[3] >> 1) % std::size(Snippets)];
    Layout->ReplaceText(Start, Count, New, Settings);
    CheckCover(Layout.get());
    if (P[3] & 0x80) Layout->Invalidate();
    Layout->CalculateCore(Render);
    CheckRows(Layout.get());
    PaintAndHitTest(Layout.get(), Render, P, 4);
  }

  // The DrawText-style entry: the flags from the options byte, the canvas's font as it was after.
  static constexpr Cardinal FlagOfBit[8] = {DT_CENTER,      DT_VCENTER,  DT_WORDBREAK,    DT_SINGLELINE,
                                            DT_EDITCONTROL, DT_NOPREFIX, DT_END_ELLIPSIS, DT_HIDEPREFIX};
  Cardinal Flags = Mode & 8 ? DT_CALCRECT : 0;
  for (Integer Bit = 0; Bit < 8; ++Bit)
    if (Data[1] & (1 << Bit)) Flags |= FlagOfBit[Bit];
  TOXCRichTextOptions RichOptions;
  if (Mode & 64) RichOptions.Include(rtoLayered);
  if (Mode & 128) RichOptions.Include(rtoMarkup);
  TCanvas* Canvas = Dib->Canvas();
  Canvas->Font()->Assign(Font.get());
  const Integer Height = Canvas->Font()->Height();
  TRect Rect{3, -2, 3 + W, -2 + H};
  oxDrawRichText(Canvas, Text, Rect, Flags, RichOptions);
  Check(Canvas->Font()->Height() == Height);
  if (Flags & DT_CALCRECT) Check(Rect.Left == 3 && Rect.Top == -2 && Rect.Width() >= 0 && Rect.Height() >= 0);
  return 0;
}
