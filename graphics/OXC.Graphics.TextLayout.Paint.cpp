/*
 * Paints a calculated text layout and draws text with alpha. oxTextLayoutPaint sends exporters
 * over the rows, and the blocks call back into a painter that keeps the colour stacks and hands
 * words and spaces to a text render. With a visible font shadow there are three walks, and their
 * order matters because each paints over the one before. The 32-bit render turns white text in one
 * shared DIB into coloured pixels with alpha, and the shadow runs the same conversion on its own
 * DIB. oxDrawRichText joins import, options, calculation and drawing in one call.
 */
#include "graphics/OXC.Graphics.TextLayout.Paint.h"

#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

namespace {

// What painting may reach when the render knows no clip box.
constexpr TRect Unbounded{INT_MIN, INT_MIN, INT_MAX, INT_MAX};

// The shadow is drawn only by a TOXCFont whose shadow shows.
TOXCFont* ShadowFont(TOXCTextLayout* Layout) {
  // A plain TFont makes the cast give null, which selects the single-pass painting. The shadow
  // painter's static_cast relies on this test having passed.
  auto* Font = dynamic_cast<TOXCFont*>(Layout->Font());
  return Font && Font->Shadow()->IsVisible() ? Font : nullptr;
}

// The rows' walk with one painter, freed when the walk ends.
void ExportRows(TOXCTextLayout* Layout, TOwned<TOXCTextLayoutVisualExporter> Exporter) {
  // Export takes the painter over and frees it however the walk ends, also when OnText stops it
  // early. For the shadow pass that freeing puts the shadow on the target, so it is there when
  // this returns.
  Layout->Layout()->Export(Exporter.release(), true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The painter

TOXCTextLayoutPainter::TOXCTextLayoutPainter(TOXCTextLayout* AOwner, Boolean ADrawContent,
                                             Boolean ADrawBackground, TOXCTextLayoutRender* ARender)
    : TOXCTextLayoutVisualExporter(AOwner, ARender),
      FDrawBackground(ADrawBackground),
      FDrawContent(ADrawContent),
      FFillColorStack(MakeOwned<TOXCTextLayoutValueStack<TColor>>()),
      FFontColorStack(MakeOwned<TOXCTextLayoutValueStack<TColor>>()) {}

void TOXCTextLayoutPainter::AfterConstruction() {
  TOXCTextLayoutVisualExporter::AfterConstruction();
  if (!FRender->GetClipBox(FClipBox)) FClipBox = Unbounded;
  FDefaultTextColor = FOwner->GetDefaultTextColor();
  UpdateTextColor();
  FRender->SetFillColor(clNone);
}

void TOXCTextLayoutPainter::UpdateTextColor() {
  // A clDefault on top of the stack means the default text colour, not the colour of the switch
  // beneath it.
  TColor Color = FFontColorStack->Count() > 0 ? FFontColorStack->Peek() : clDefault;
  if (Color == clDefault) Color = FDefaultTextColor;
  FFont->SetColor(Color);
}

Boolean TOXCTextLayoutPainter::OnFillColor(TOXCTextLayoutBlockFillColor* Block) {
  if (Block->Include)
    FFillColorStack->Push(Block->Color, Block->Kind());
  else
    FFillColorStack->Pop(Block->Kind());
  // The stack is kept up in a content-only pass too, but there FHasFillColor stays false and the
  // fill stays clNone, so words do not cover the shadow already on the target. With red open and
  // yellow opened inside it, closing yellow brings red back and closing red gives clNone.
  if (FDrawBackground) {
    FHasFillColor = FFillColorStack->Count() > 0;
    FRender->SetFillColor(FHasFillColor ? FFillColorStack->Peek() : clNone);
  }
  return true;
}

Boolean TOXCTextLayoutPainter::OnFontColor(TOXCTextLayoutBlockFontColor* Block) {
  if (Block->Include)
    FFontColorStack->Push(Block->Color, Block->Kind());
  else
    FFontColorStack->Pop(Block->Kind());
  UpdateTextColor();
  return true;
}

Boolean TOXCTextLayoutPainter::OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) {
  ChangeFontStyle(Block);
  // The link's colour is owned by the link kind: a colour switch opened inside the link stays on
  // top until it closes, and closing the link leaves it alone.
  if (Block->Include)
    FFontColorStack->Push(FOwner->GetHyperlinkColor(), Block->Kind());
  else
    FFontColorStack->Pop(Block->Kind());
  UpdateTextColor();
  return true;
}

// In a background-only pass an underlined space takes the fill branch, and its line comes with the
// later content pass. In a content-only pass a space without underline draws nothing, as
// FHasFillColor is false there.
Boolean TOXCTextLayoutPainter::OnSpace(TOXCTextLayoutBlockSpace* Block) {
  if (Block->Width <= 0) return true;
  const TRect Bounds = Block->GetBounds();
  if (!Bounds.IntersectsWith(FClipBox)) return true;
  // An underline across the space joins the underlines of the words on both sides.
  if (FDrawContent && FFont->Style().Contains(fsUnderline))
    FRender->DrawUnderline(Bounds);
  else if (FHasFillColor)
    FRender->FillBackground(Bounds);
  return true;
}

Boolean TOXCTextLayoutPainter::OnText(TOXCTextLayoutBlockText* Block) {
  if (Block->VisibleLength > 0) {
    const TRect Bounds = Block->GetBounds();
    if (Bounds.IntersectsWith(FClipBox)) {
      if (FDrawContent)
        FRender->DrawText(Block, Block->Position.X, Block->Position.Y);
      else if (FHasFillColor)
        FRender->FillBackground(Bounds);
    }
  }
  // False stops the export of the remaining rows too, which relies on rows running from top to
  // bottom. With a clip bottom of 100, a word at Y 99 lets the walk go on and one at Y 100 ends
  // it.
  return Block->Position.Y < FClipBox.Bottom;
}

void oxTextLayoutPaint(TOXCTextLayout* Layout, TOXCTextLayoutRender* Render,
                       TOXCTextLayoutPainterFactory Factory) {
  if (ShadowFont(Layout)) {
    // Each pass starts from the layout's font again; the shadow pass blends its DIB when it is
    // freed, before the text goes over it.
    ExportRows(Layout, Factory(Layout, false, true, Render));
    // The backgrounds must be down already, or their fills would cover the shadow.
    ExportRows(Layout, TOXCTextLayoutShadowPainter::Create(Layout, Render));
    ExportRows(Layout, Factory(Layout, true, false, Render));
  } else {
    ExportRows(Layout, Factory(Layout, true, true, Render));
  }
}

// ---------------------------------------------------------------------------------------------
// The shadow painter

TOXCTextLayoutShadowPainter::TOXCTextLayoutShadowPainter(TOXCTextLayout* AOwner,
                                                         TOXCTextLayoutRender* ATargetRender)
    : TOXCTextLayoutVisualExporter(AOwner, nullptr), FTargetRender(ATargetRender) {
  auto* Font = static_cast<TOXCFont*>(AOwner->Font());
  FShadow = Font->Shadow();
  const TRect Margins = FShadow->GetMargins();
  TRect R = AOwner->Layout()->GetBoundingRect();
  R.Inflate(Margins.Left, Margins.Top, Margins.Right, Margins.Bottom);
  TRect Clip;
  if (ATargetRender->GetClipBox(Clip)) R = TRect::Intersect(R, Clip);
  // Rows wholly outside the clip box still get a DIB of 1 x 1, so the rest of the pass needs no
  // special case for an empty one.
  if (R.IsEmpty()) R = TRect(R.Left, R.Top, R.Left + 1, R.Top + 1);
  // The DIB's pixel (0, 0) stands for this point of the target: OnText subtracts it and the final
  // blend adds it back.
  FOrigin = R.TopLeft();
  FDib = TOXCDib::Create(R.Width(), R.Height());
  FDibRender = ATargetRender->CreateForDib(FDib.get());
  // The base was given a null render because the DIB's render exists only from here on.
  // AfterConstruction uses FRender, so it must be set before the constructor ends.
  FRender = FDibRender.get();
  FStep = TOXCFontShadow::DirectionStep(FShadow->GetDirection());
  FAllAround = FStep.X == 0 && FStep.Y == 0;
  FSize = FShadow->GetSize();
}

TOXCTextLayoutShadowPainter::~TOXCTextLayoutShadowPainter() = default;

void TOXCTextLayoutShadowPainter::AfterConstruction() {
  TOXCTextLayoutVisualExporter::AfterConstruction();
  // White on black is what oxColorizeTextMask reads as full coverage. The clear fill keeps a
  // word's cell out of the mask.
  FFont->SetColor(TColor(0xFFFFFF));
  FRender->SetFillColor(clNone);
}

// The order is fixed: the DIB's render goes before the pixels are worked on, the blur softens the
// white mask, and only then does brightness become colour and alpha, so soft edges turn into
// partial transparency. Resetting FDib at the end keeps a second call from blending twice.
void TOXCTextLayoutShadowPainter::BeforeDestruction() {
  if (FDib) {
    FDibRender.reset();
    FRender = nullptr;
    FShadow->ApplyBlur(FDib.get());
    const TAlphaColor Color = FShadow->GetColor();
    TOXCPixel32 Pixel = oxAlphaColorToPixel(Color);
    if (oxAlphaColorIsDefault(Color)) Pixel.A = 255;
    oxColorizeTextMask(FDib.get(), Pixel);
    FTargetRender->DrawDibBlended(
        FDib.get(), TRect(FOrigin.X, FOrigin.Y, FOrigin.X + FDib->Width(), FOrigin.Y + FDib->Height()));
    FDib.reset();
  }
  TOXCTextLayoutVisualExporter::BeforeDestruction();
}

Boolean TOXCTextLayoutShadowPainter::OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) {
  ChangeFontStyle(Block);
  return true;
}

Boolean TOXCTextLayoutShadowPainter::OnText(TOXCTextLayoutBlockText* Block) {
  if (Block->Width <= 0 || !FRender) return true;
  const Integer X = Block->Position.X - FOrigin.X;
  const Integer Y = Block->Position.Y - FOrigin.Y;
  // Direction 7 with size 3 draws the word at (1, 1), (2, 2) and (3, 3), a trail without gaps. All
  // around, size 1 draws 3 * 3 - 3 = 6 copies and size 2 draws 5 * 5 - 5 = 20, so the cost grows
  // with the square of the size.
  if (!FAllAround) {
    for (Integer K = 1; K <= FSize; ++K)
      FRender->DrawText(Block, X + K * FStep.X, Y + K * FStep.Y);
    return true;
  }
  // All around leaves out the whole diagonal from top-left to bottom-right, the centre with it.
  for (Integer I = -FSize; I <= FSize; ++I)
    for (Integer J = -FSize; J <= FSize; ++J)
      if (J != I) FRender->DrawText(Block, X + I, Y + J);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The layout's painting

void TOXCTextLayout::DrawCore(TOXCTextLayoutRender* Render) {
  CalculateCore(Render);
  oxTextLayoutPaint(this, Render);
}

void TOXCTextLayout::Draw(TCanvas* Canvas) {
  if (FOptions.Contains(tloNoClip)) {
    auto Render = GetRenderClass().Create(Canvas);
    DrawCore(Render.get());
  } else {
    DrawClipped(Canvas, FBounds);
  }
}

void TOXCTextLayout::DrawClipped(TCanvas* Canvas, const TRect& Rect) {
  HRGN Saved = nullptr;
  if (!oxCanvasIntersectClip(Canvas, Rect, Saved)) return;
  // Declared before Render, so on leaving the render is destroyed first and the clip goes back
  // after it. If the clip call above answers false, nothing is calculated, drawn or restored.
  TScopeExit Restore([&] { oxCanvasRestoreClip(Canvas, Saved); });
  auto Render = GetRenderClass().Create(Canvas);
  DrawCore(Render.get());
}

// ---------------------------------------------------------------------------------------------
// 32-bit text

namespace {

// Entry I: the integer part of 255 * (I / 255)^(10 / 7), which darkens the coverage slightly.
const Byte* GammaTable() {
  // Built once, on the first call. The ends stay fixed, 0 to 0 and 255 to 255, while a middle
  // value such as 128 becomes 95.
  static const auto Table = [] {
    std::array<Byte, 256> T{};
    for (Integer I = 0; I < 256; ++I)
      T[size_t(I)] = Byte(std::floor(255.0 * std::pow(I / 255.0, 10.0 / 7.0)));
    return T;
  }();
  return Table.data();
}

// The weighted sum's largest value: 255 * (77 + 151 + 28) + 128.
constexpr Cardinal FullCoverage = 65408;

// Whether the canvas font already draws as Font does, its colour aside. A font assignment always
// drops the font's handle, and making the next one costs far more than a word's drawing.
Boolean SameGlyphs(const TFont* Target, const TFont* Font) {
  return Target->Height() == Font->Height() && Target->Style() == Font->Style() &&
         Target->Name() == Font->Name() && Target->Charset() == Font->Charset() &&
         Target->Pitch() == Font->Pitch() && Target->Orientation() == Font->Orientation();
}

TOwned<TOXCDib>& SharedTextDib() {
  static TOwned<TOXCDib> Dib;
  return Dib;
}

}  // namespace

void oxColorizeTextMask(TOXCBaseDib* Dib, TOXCPixel32 Color) {
  if (!Dib || Dib->Empty()) return;
  const Byte* Gamma = GammaTable();
  TOXCPixel32* P = Dib->Colors();
  for (Integer I = 0, N = Dib->ColorCount(); I < N; ++I, ++P) {
    if (P->B == 0 && P->G == 0 && P->R == 0) {
      P->A = 0;
      continue;
    }
    // The weights add up to 256 and fold the three channels, which differ under ClearType, into
    // one coverage. White gives 65408 and so Color.A itself; grey 128 gives 95 * 256 + 128 =
    // 24448, which with a Color.A of 255 yields alpha 95. The product stays far below the 32-bit
    // limit.
    const Cardinal Sum =
        Cardinal(Gamma[P->R]) * 77 + 128 + Cardinal(Gamma[P->G]) * 151 + Cardinal(Gamma[P->B]) * 28;
    const Byte A = Byte(Sum * Color.A / FullCoverage);
    // A already holds both the coverage and the colour's own alpha, so one multiplication
    // premultiplies for both.
    P->B = TOXCColors::Mul(Color.B, A);
    P->G = TOXCColors::Mul(Color.G, A);
    P->R = TOXCColors::Mul(Color.R, A);
    P->A = A;
  }
}

void oxDrawTextAlpha(const Char* Text, Integer Length, Integer Width, Integer Height, TOXCFont* Font,
                     const TPoint& Origin, const std::function<void(TOXCDib*)>& Proc) {
  if (Width < 1 || Height < 1 || !Font) return;
  TOwned<TOXCDib>& Dib = SharedTextDib();
  if (!Dib) Dib = TOXCDib::CreateEmpty();
  Dib->Resize(Width, Height);
  TCanvas* Canvas = Dib->Canvas();
  if (!SameGlyphs(Canvas->Font(), Font)) oxAssignCanvasFont(Canvas, Font);
  Canvas->Font()->SetColor(TColor(0xFFFFFF));
  Canvas->Brush()->SetStyle(bsClear);
  const TColor FontColor = Font->Color() == clDefault ? clBlack : Font->Color();
  const TOXCPixel32 Color = oxAlphaColorToPixel(oxAlphaColorFromColor(FontColor, Font->ColorAlpha()));
  if (Color.A == 0) return;
  // The DIB is shared, so the previous text has to go before this one is drawn, or both would
  // count as coverage.
  Dib->Reset();
  if (Length > 0) {
    HDC DC = Canvas->Handle();
    ExtTextOutW(DC, Origin.X, Origin.Y, 0, nullptr, Text, UINT(Length), nullptr);
  }
  oxColorizeTextMask(Dib.get(), Color);
  // Proc must use the pixels before it returns and must not draw text through this function
  // itself: the next call resizes and overwrites the same DIB.
  Proc(Dib.get());
}

void oxFreeSharedTextDib() noexcept {
  SharedTextDib().reset();
}

TOXCTextLayoutCanvasRender32::TOXCTextLayoutCanvasRender32(TCanvas* ACanvas)
    : TOXCTextLayoutCanvasRender(ACanvas) {}

TOXCTextLayoutCanvasRender32::~TOXCTextLayoutCanvasRender32() = default;

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender32::Create(TCanvas* Canvas) {
  return MakeOwned<TOXCTextLayoutCanvasRender32>(Canvas);
}

const TOXCTextLayoutRenderClass& TOXCTextLayoutCanvasRender32::RenderClass() {
  static const TOXCTextLayoutRenderClass Class{StaticClass(), &TOXCTextLayoutCanvasRender32::Create,
                                               &TOXCTextLayoutCanvasRender::GetCharAtOffset,
                                               &TOXCTextLayoutCanvasRender::GetCharBounds};
  return Class;
}

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender32::CreateForDib(TOXCDib* Dib) {
  return Create(Dib->Canvas());
}

void TOXCTextLayoutCanvasRender32::SetFont(TFont* Font) {
  TOXCTextLayoutCanvasRender::SetFont(Font);
  // The copy is a TOXCFont so that it can hold ColorAlpha, which oxDrawTextAlpha needs. Assign
  // brings that alpha along only when the source is a TOXCFont too.
  if (!FFont) FFont = TOXCFont::Create();
  FFont->Assign(Font);
  // The shadow is the painters' work; this render draws text alone.
  FFont->Shadow()->Reset();
}

void TOXCTextLayoutCanvasRender32::DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) {
  // GDI text would fill the word's cell with an opaque background; the blended DIB cannot, so
  // the cell is filled first.
  FillBackground(TRect(X, Y, X + Block->Width, Y + Block->Height));
  if (!Block->HasText()) return;
  oxDrawTextAlpha(Block->Chars(), Block->VisibleLength, Block->Width, Block->Height, FFont.get(),
                  TPoint(0, 0), [&](TOXCDib* Dib) { Dib->DrawBlendAt(FCanvas, TPoint(X, Y), 255); });
}

void TOXCTextLayoutCanvasRender32::DrawUnderline(const TRect& Rect) {
  FillBackground(Rect);
  static const Char Space = u' ';
  oxDrawTextAlpha(&Space, 1, Rect.Width(), Rect.Height(), FFont.get(), TPoint(0, 0),
                  [&](TOXCDib* Dib) { Dib->DrawBlendAt(FCanvas, Rect.TopLeft(), 255); });
}

// Alpha 255 makes the filled pixels opaque, where a plain GDI fill would leave the alpha channel
// at 0.
void TOXCTextLayoutCanvasRender32::FillBackground(const TRect& Rect) {
  if (FCanvas->Brush()->Style() == bsSolid)
    oxFillRectAlpha(FCanvas, Rect, oxAlphaColorFromColor(FCanvas->Brush()->Color(), 255));
}

// ---------------------------------------------------------------------------------------------
// Rich text

void oxTextAccelToTags(UnicodeString& Text, TOXCRichTextOptions& Options, Boolean HidePrefix) {
  if (Text.find(u'&') == UnicodeString::npos) return;
  UnicodeString Result;
  Result.reserve(Text.size() + 8);
  // Pending means that the last character was an unmatched "&". "S&ave &as" becomes "S[u]a[/u]ve
  // as", and "A&&B" becomes "A&B": the second mark finds Pending set, writes one ampersand and
  // clears it.
  Boolean Pending = false;
  Boolean Done = HidePrefix;
  const size_t Count = Text.size();
  for (size_t I = 0; I < Count; ++I) {
    const Char C = Text[I];
    if (C == u'&') {
      if (Pending) Result += u'&';
      Pending = !Pending;
      continue;
    }
    if (!Pending || Done) {
      Result += C;
    } else {
      Options.Include(rtoMarkup);
      Result += u"[u]";
      Result += C;
      // A surrogate pair is one character to the reader, so both halves go inside the tags.
      if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Count && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF)
        Result += Text[++I];
      Result += u"[/u]";
      Done = true;
    }
    Pending = false;
  }
  Text = std::move(Result);
}

void oxDrawRichText(TCanvas* Canvas, const UnicodeString& Text, TRect& Rect, Cardinal Flags,
                    TOXCRichTextOptions Options) {
  // The painters put their fonts on the canvas; the layout reads a copy of the canvas's font so
  // that each pass starts from it, and the canvas gets it back at the end.
  TOwned<TFont> Font = oxCloneFont(Canvas->Font());
  // Font is declared first and Layout last, so on leaving the layout goes first, then the canvas
  // gets its font back, and the copy that both use is freed last.
  TScopeExit RestoreFont([&] { oxAssignCanvasFont(Canvas, Font.get()); });
  TOwned<TOXCTextLayout> Layout = Options.Contains(rtoLayered)
                                      ? TOwned<TOXCTextLayout>(TOXCTextLayout32::Create(Font.get()))
                                      : TOXCTextLayout::Create(Font.get());
  UnicodeString Marked = Text;
  // This may switch rtoMarkup on, so it must run before the options choose the import settings.
  if (!(Flags & DT_NOPREFIX)) oxTextAccelToTags(Marked, Options, (Flags & DT_HIDEPREFIX) != 0);
  Layout->SetText(Marked, Options.Contains(rtoMarkup) ? TOXCTextImportSettings::WithTags()
                                                      : TOXCTextImportSettings::Plain());
  if (!(Flags & DT_CALCRECT)) {
    Layout->SetHorzAlignment((Flags & DT_CENTER)  ? taCenter
                             : (Flags & DT_RIGHT) ? taRightJustify
                                                  : taLeftJustify);
    Layout->SetVertAlignment((Flags & DT_VCENTER)  ? taVerticalCenter
                             : (Flags & DT_BOTTOM) ? taAlignBottom
                                                   : taAlignTop);
  }
  const Boolean EditControl = (Flags & DT_EDITCONTROL) != 0;
  const Boolean EndEllipsis = (Flags & DT_END_ELLIPSIS) != 0;
  const Boolean WordBreak = (Flags & DT_WORDBREAK) != 0;
  TOXCTextLayoutOptions LayoutOptions;
  // An ellipsis or a cut at whole rows needs the height of Rect as its limit, so automatic height
  // is chosen only when neither is asked for.
  if (!EditControl && !EndEllipsis) LayoutOptions.Include(tloAutoHeight);
  if (EditControl) LayoutOptions.Include(tloNoPartialRow);
  if (EndEllipsis) LayoutOptions.Include(tloEndEllipsis);
  if (EditControl && WordBreak) LayoutOptions.Include(tloCharBreak);
  if (Flags & DT_NOCLIP) LayoutOptions.Include(tloNoClip);
  if (Flags & DT_SINGLELINE) LayoutOptions.Include(tloSingleLine);
  if (WordBreak) LayoutOptions.Include(tloWordWrap);
  Layout->SetOptions(LayoutOptions);
  Layout->SetBounds(Rect);
  if (Flags & DT_CALCRECT) {
    Layout->Calculate(Canvas);
    TSize Size;
    Layout->MeasureSize(Size);
    Rect.Right = Rect.Left + Size.cx;
    Rect.Bottom = Rect.Top + Size.cy;
  } else {
    Layout->Draw(Canvas);
  }
}
