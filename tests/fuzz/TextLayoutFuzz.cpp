// Texts of hints, labels and menus come from language files and skins: the rich-text layout must
// import any marked-up text with any settings, calculate it in any bounds with any options and
// take any ReplaceText edit, without crashing, hanging or running out of memory. After every
// import and every edit the blocks cover the layout's text exactly: their characters, in order and
// without gaps, give the text back. A calculation leaves rows within the bounds' limits: no more
// rows than blocks plus one, and every row's text range inside the text.
//
// The input: byte 0 the import settings (bits 0-4 in their order); byte 1 the layout options
// (bit I is option I); byte 2 bits 0-1 the horizontal and bits 2-3 the vertical alignment, bit 4
// the GDI render on a small DIB instead of the fixed-advance one, bit 5 a font with a visible
// shadow; bytes 3-6 the bounds' width and height (signed 16-bit); byte 7 the number of edits
// (0..7), each taking four bytes from the end (start and length as bytes scaled to the text, and a
// snippet to insert); the rest the text: bytes below 0x80 are ASCII, each other byte pair one
// UTF-16 unit.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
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
    At += B->Length;
    Joined += B->TOXCTextLayoutBlock::ToString();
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
  TOwned<TOXCTextLayoutRender> Gdi;
  TOXCTextLayoutRender* Render = &Fixed;
  if (Mode & 16) {
    Gdi = TOXCTextLayoutCanvasRender::Create(Dib->Canvas());
    Render = Gdi.get();
  }

  Layout->SetText(Text, Settings);
  CheckCover(Layout.get());
  Layout->CalculateCore(Render);
  CheckRows(Layout.get());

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
  }
  return 0;
}
