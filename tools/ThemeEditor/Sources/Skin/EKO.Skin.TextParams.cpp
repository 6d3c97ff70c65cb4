#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.TextParams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

constexpr TOXCChanges ShadowChanged = 1;

// A view file may give any numbers: sides and sizes are worked out in 64 bits and brought back
// within Integer only where a rectangle is handed on.
Integer Narrow(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

struct TBox {
  Int64 Left = 0, Top = 0, Right = 0, Bottom = 0;

  static TBox Of(const TRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }
  Int64 Width() const { return Right - Left; }
  Int64 Height() const { return Bottom - Top; }
  Boolean IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TBox Moved(Int64 DX, Int64 DY) const { return {Left + DX, Top + DY, Right + DX, Bottom + DY}; }
  TBox Grown(Int64 By) const { return {Left - By, Top - By, Right + By, Bottom + By}; }
  TBox Intersect(const TBox& B) const {
    return {std::max(Left, B.Left), std::max(Top, B.Top), std::min(Right, B.Right),
            std::min(Bottom, B.Bottom)};
  }
  TRect ToRect() const { return TRect(Narrow(Left), Narrow(Top), Narrow(Right), Narrow(Bottom)); }
  // At most MaxTextExtent wide and high, the sides the text is aligned to kept (both moved alike
  // for a centred text), so that the text lands where it would in the whole box and every
  // render can take the box's width and height as an Integer.
  TBox Trimmed(TEKOTextHorzAlignment Horz, TEKOTextVertAlignment Vert) const {
    TBox B = *this;
    TrimAxis(B.Left, B.Right, static_cast<Integer>(Horz));
    TrimAxis(B.Top, B.Bottom, static_cast<Integer>(Vert));
    return B;
  }
  friend bool operator==(const TBox&, const TBox&) = default;

 private:
  static constexpr Int64 MaxTextExtent = Int64(1) << 30;
  // Alignment 0 keeps Lo, 2 keeps Hi, 1 the centre.
  static void TrimAxis(Int64& Lo, Int64& Hi, Integer Alignment) {
    const Int64 Excess = Hi - Lo - MaxTextExtent;
    if (Excess <= 0) return;
    if (Alignment == 0) {
      Hi = Lo + MaxTextExtent;
    } else if (Alignment == 2) {
      Lo = Hi - MaxTextExtent;
    } else {
      Lo += (Excess + 1) / 2;
      Hi -= (Excess + 1) / 2;
    }
  }
};

TBox WithoutPadding(const TRect& R, const TRect& P) {
  return {static_cast<Int64>(R.Left) + P.Left, static_cast<Int64>(R.Top) + P.Top,
          static_cast<Int64>(R.Right) - P.Right, static_cast<Int64>(R.Bottom) - P.Bottom};
}

// CR LF, CR and LF all go; the lines are joined without a separator.
UnicodeString WithoutLineBreaks(const UnicodeString& Text) {
  if (Text.find_first_of(u"\r\n") == UnicodeString::npos) return Text;
  UnicodeString Result;
  Result.reserve(Text.size());
  for (Char C : Text)
    if (C != u'\r' && C != u'\n') Result.push_back(C);
  return Result;
}

UnicodeString Indexed(const char16_t* Name, Integer Index) {
  return Name + IntToStr(Index);
}

// The pixels of Part (inside Source) as a DIB of their own.
TOwned<TOXCDib> CopyPart(const TOXCDib* Source, const TRect& Part) {
  TOwned<TOXCDib> Result = TOXCDib::Create(Part.Width(), Part.Height());
  for (Integer Y = 0; Y < Part.Height(); ++Y)
    std::memcpy(Result->Colors() + static_cast<size_t>(Y) * Part.Width(),
                Source->Colors() + static_cast<size_t>(Part.Top + Y) * Source->Width() + Part.Left,
                static_cast<size_t>(Part.Width()) * sizeof(TOXCPixel32));
  return Result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOTextShadow, OXC_PROPERTY(Color, &TEKOTextShadow::Color, &TEKOTextShadow::SetColor),
              OXC_PROPERTY(OffsetX, &TEKOTextShadow::OffsetX, &TEKOTextShadow::SetOffsetX).Default(0),
              OXC_PROPERTY(OffsetY, &TEKOTextShadow::OffsetY, &TEKOTextShadow::SetOffsetY).Default(0),
              OXC_PROPERTY(Radius, &TEKOTextShadow::Radius, &TEKOTextShadow::SetRadius).Default(0))

TEKOTextShadow::TEKOTextShadow(TNotifyEvent AOnChange)
    : FColor(CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOTextShadow::ColorChanged))),
      FOnChange(std::move(AOnChange)) {}

TEKOTextShadow::~TEKOTextShadow() {
  FreeAndNil(FColor);
}

Boolean TEKOTextShadow::IsActive() const {
  if (FRadius < 1) return false;
  const TAlphaColor C = FColor->Resolve();
  return C != 0 && C != EKOShadowOffColor;
}

void TEKOTextShadow::SetOffsetX(Integer Value) {
  if (Value == FOffsetX) return;
  FOffsetX = Value;
  Changed(ShadowChanged);
}

void TEKOTextShadow::SetOffsetY(Integer Value) {
  if (Value == FOffsetY) return;
  FOffsetY = Value;
  Changed(ShadowChanged);
}

void TEKOTextShadow::SetRadius(Integer Value) {
  Value = std::max(Value, 0);
  if (Value == FRadius) return;
  FRadius = Value;
  Changed(ShadowChanged);
}

void TEKOTextShadow::DoAssign(TPersistent* Source) {
  const TEKOTextShadow* S = dynamic_cast<const TEKOTextShadow*>(Source);
  if (!S) return;
  FColor->Assign(S->FColor);
  SetOffsetX(S->FOffsetX);
  SetOffsetY(S->FOffsetY);
  SetRadius(S->FRadius);
}

void TEKOTextShadow::DoChanged(TOXCChanges) {
  if (FOnChange) FOnChange(this);
}

void TEKOTextShadow::ColorChanged(TEKOSkinColor*) {
  Changed(ShadowChanged);
}

// ---------------------------------------------------------------------------------------------
TEKOTextParams::TEKOTextParams(TEKOSkin* ASkin, TNotifyEvent AOnChange)
    : FSkin(ASkin),
      FOnChange(std::move(AOnChange)),
      FTextColorDisabled(
          CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOTextParams::ColorChanged))),
      FTextColors(CreateObject<TEKOTextColorList>(ASkin)),
      FTextPadding(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOTextParams::PartChanged))),
      FTextShadow(CreateObject<TEKOTextShadow>(TNotifyEvent(this, &TEKOTextParams::PartChanged))) {}

TEKOTextParams::~TEKOTextParams() {
  FreeAndNil(FTextShadow);
  FreeAndNil(FTextPadding);
  FreeAndNil(FTextColors);
  FreeAndNil(FTextColorDisabled);
}

TAlphaColor TEKOTextParams::TextColor(Integer State) const {
  const Integer Count = FTextColors->Count();
  if (Count == 0) return 0;
  const TEKODrawable* Item = FTextColors->GetItem(std::clamp(State, 0, Count - 1));
  const TEKOColor* Color = dynamic_cast<const TEKOColor*>(Item);
  return Color ? Color->Value()->Resolve() : 0;
}

Integer TEKOTextParams::HorzPadding() const {
  const TRect& P = FTextPadding->Value();
  Int64 Result = static_cast<Int64>(P.Left) + P.Right;
  if (FTextShadow->IsActive())
    Result += static_cast<Int64>(FTextShadow->OffsetX()) + 2 * Int64(FTextShadow->Radius()) + 1;
  return Narrow(Result);
}

Integer TEKOTextParams::VertPadding() const {
  const TRect& P = FTextPadding->Value();
  Int64 Result = static_cast<Int64>(P.Top) + P.Bottom;
  if (FTextShadow->IsActive())
    Result += static_cast<Int64>(FTextShadow->OffsetY()) + 2 * Int64(FTextShadow->Radius()) + 1;
  return Narrow(Result);
}

void TEKOTextParams::AssignFont(TFont* Font) const {
  Font->SetHeight(-FTextSize);
  TFontStyles Style;
  if (FTypefaceStyle.Contains(TEKOFontStyle::Bold)) Style.Include(fsBold);
  if (FTypefaceStyle.Contains(TEKOFontStyle::Italic)) Style.Include(fsItalic);
  if (FTypefaceStyle.Contains(TEKOFontStyle::Underline)) Style.Include(fsUnderline);
  Font->SetStyle(Style);
}

void TEKOTextParams::DrawText(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text,
                              TAlphaColor Color, Boolean WordWrap) {
  DrawText(Render, R, Text, Color, WordWrap,
           TRect(std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::min(),
                 std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::max()));
}

void TEKOTextParams::DrawText(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text,
                              TAlphaColor Color, Boolean WordWrap, const TRect& VisibleArea) {
  if (FTextSize <= 0) return;
  TFont Font;
  AssignFont(&Font);
  const TBox Box = WithoutPadding(R, FTextPadding->Value());
  // The shadow shows the very text drawn over it, so the line breaks go before either.
  const UnicodeString Shown = WordWrap ? Text : WithoutLineBreaks(Text);
  if (FTextShadow->IsActive() && !Box.IsEmpty() && !Shown.empty())
    DrawShadow(Render, Box.ToRect(), Shown, &Font, WordWrap, VisibleArea);
  Render->DrawText(Shown, Box.Trimmed(FTextAlign, FTextAlignVert).ToRect(), Color, &Font,
                   RenderAlignment(FTextAlign), RenderAlignment(FTextAlignVert), WordWrap);
}

void TEKOTextParams::DrawShadow(TOXC2DRender* Render, const TRect& R, const UnicodeString& Text, TFont* Font,
                                Boolean WordWrap, const TRect& VisibleArea) {
  const Int64 Radius = FTextShadow->Radius();
  const TBox Box = TBox::Of(R);
  // Where the whole shadow would land: a picture the size of R with the text moved right and
  // down by Radius inside it, put down moved by the offset less Radius.
  const TBox Target = Box.Moved(FTextShadow->OffsetX() - Radius, FTextShadow->OffsetY() - Radius);
  const TBox Shown = Target.Intersect(TBox::Of(VisibleArea));
  if (Shown.IsEmpty()) return;
  // Only the shown part is made, grown by what the blur reaches so that its pixels come out as
  // those of the whole picture; at the picture's own edges nothing is grown.
  const TBox Whole{0, 0, Box.Width(), Box.Height()};
  const TBox ShownPart = Shown.Moved(-Target.Left, -Target.Top);
  const TBox Made = ShownPart.Grown(std::min<Int64>(Radius, TOXCBlurFilter::MaxRadius)).Intersect(Whole);
  // Bounded by the visible area; without one, a picture too big for memory raises the DIB's own
  // error.
  TOwned<TOXCDib> Dib = TOXCDib::Create(Narrow(Made.Width()), Narrow(Made.Height()));
  {
    TOwned<TOXCGdiplusRender> DibRender = TOXCGdiplusRender::CreateForDC(Dib->Handle());
    const TBox TextBox =
        Whole.Trimmed(FTextAlign, FTextAlignVert).Moved(Radius - Made.Left, Radius - Made.Top);
    DibRender->DrawText(Text, TextBox.ToRect(), FTextShadow->Color()->Resolve(), Font,
                        RenderAlignment(FTextAlign), RenderAlignment(FTextAlignVert), WordWrap);
  }
  Dib->Blur(static_cast<Integer>(std::min<Int64>(Radius, std::numeric_limits<Integer>::max())));
  if (Made == ShownPart) {
    Render->DrawDib(Dib.get(), Shown.ToRect());
    return;
  }
  // The grown margin is not the whole picture's: only the shown part is put down.
  const TBox Inner = ShownPart.Moved(-Made.Left, -Made.Top);
  TOwned<TOXCDib> Part = CopyPart(Dib.get(), Inner.ToRect());
  Render->DrawDib(Part.get(), Shown.ToRect());
}

TSize TEKOTextParams::MeasureText(const UnicodeString& Text, const TRect& R, Boolean WordWrap) const {
  // No text is drawn, but the box keeps its padding, as an auto-sized label without a size shows.
  if (FTextSize <= 0) return TSize(HorzPadding(), VertPadding());
  TFont Font;
  AssignFont(&Font);
  // Only R's size counts: the box is laid out from the origin, so that sides far out in a view
  // file cannot wrap the limits below.
  const TBox Box = WithoutPadding(R, FTextPadding->Value());
  TRect M(0, 0, Narrow(Box.Width()), Narrow(Box.Height()));
  if (WordWrap) {
    M.Bottom = 65535;
  } else {
    M.Right = 65535;
    M.Bottom = FontTextHeight(&Font);
  }
  TOXC2DRender* Canvas = oxPaintRender();
  if (Canvas) {
    Canvas->BeginPaintCanvas(oxMeasureCanvas());
    TScopeExit End([Canvas] { Canvas->EndPaint(); });
    Canvas->MeasureText(Text, &Font, M, WordWrap);
  } else {
    // Before the graphics' start-up installs the shared canvas, an idle GDI+ render measures on
    // the measuring canvas all the same.
    TOXCGdiplusRender Idle;
    Idle.MeasureText(Text, &Font, M, WordWrap);
  }
  return TSize(Narrow(static_cast<Int64>(M.Width()) + HorzPadding()),
               Narrow(static_cast<Int64>(M.Height()) + VertPadding()));
}

Integer TEKOTextParams::FontTextHeight(TFont* Font) const {
  if (FHeightSize != FTextSize || FHeightStyle != FTypefaceStyle) {
    FHeight = oxFontTextHeight(Font);
    FHeightSize = FTextSize;
    FHeightStyle = FTypefaceStyle;
  }
  return FHeight;
}

void TEKOTextParams::LoadFromXML(TEKOSkinFiler* Filer, const TOXCXMLNode* Node, Boolean TopByDefault) {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpFonts)) {
    {
      TUpdateScope Update(*FTextShadow);
      FTextShadow->Color()->LoadFromXML(Node, u"shadow");
      FTextShadow->SetOffsetX(A->GetValueAsInteger(u"shadowX", 0));
      FTextShadow->SetOffsetY(A->GetValueAsInteger(u"shadowY", 0));
      FTextShadow->SetRadius(A->GetValueAsInteger(u"shadowR", 0));
    }
    FTextSize = A->GetValueAsInteger(u"text_size", 0);
    FTypefaceStyle =
        TEKOFontStyles::FromMask(static_cast<uint32_t>(A->GetValueAsInteger(u"typeface", 0)) & 7u);
  }
  if (Parts.Contains(sfpOther)) {
    SetTextAlign(AlignmentOf(A, u"text_align", TEKOTextHorzAlignment::Left));
    Integer Sides[4] = {};
    EKOParseIntegers(A->GetValue(u"text_padding"), Sides);
    FTextPadding->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
    SetTextAlignVert(AlignmentOf(A, u"text_align_vert",
                                 TopByDefault ? TEKOTextVertAlignment::Top : TEKOTextVertAlignment::Center));
  }
  if (Parts.Contains(sfpColors)) {
    FTextColors->Clear();
    // The indices run without a gap: the first missing one ends the list.
    for (Integer N = 0; A->Contains(Indexed(u"text_color", N)); ++N) {
      auto Item = MakeOwned<TEKOColor>(FSkin);
      Item->LoadFromXML(Node, Indexed(u"text_color", N));
      FTextColors->Add(std::move(Item));
    }
    if (FTextColors->Count() == 0 && A->Contains(u"text_color")) {
      auto Item = MakeOwned<TEKOColor>(FSkin);
      Item->LoadFromXML(Node, u"text_color");
      FTextColors->Add(std::move(Item));
    }
    FTextColorDisabled->LoadFromXML(Node, u"text_color_disabled");
  }
}

void TEKOTextParams::SaveToXML(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpFonts)) {
    if (FTextShadow->IsActive()) {
      FTextShadow->Color()->SaveToXML(Node, u"shadow", false);
      A->Add(u"shadowX", FTextShadow->OffsetX());
      A->Add(u"shadowY", FTextShadow->OffsetY());
      A->Add(u"shadowR", FTextShadow->Radius());
    }
    A->Add(u"text_size", FTextSize);
    if (!FTypefaceStyle.Empty()) A->Add(u"typeface", static_cast<Integer>(FTypefaceStyle.Mask()));
  }
  if (Parts.Contains(sfpOther)) {
    A->Add(u"text_align", static_cast<Integer>(FTextAlign));
    const TRect& P = FTextPadding->Value();
    A->Add(u"text_padding", Format(u"%d %d %d %d", {P.Left, P.Top, P.Right, P.Bottom}));
    A->Add(u"text_align_vert", static_cast<Integer>(FTextAlignVert));
  }
  if (Parts.Contains(sfpColors)) {
    // Empty colours at the end are left out. One before a colour that is written is written too
    // (as 0): the list is read up to the first missing index, so a gap would lose every colour
    // after it and the states they belong to.
    Integer Last = FTextColors->Count() - 1;
    while (Last >= 0 && FTextColors->GetItem(Last)->IsEmpty())
      --Last;
    for (Integer N = 0; N <= Last; ++N)
      FTextColors->GetItem(N)->SaveToXML(Node, Indexed(u"text_color", N), false);
    FTextColorDisabled->SaveToXML(Node, u"text_color_disabled", true);
  }
}

void TEKOTextParams::SetTextAlign(TEKOTextHorzAlignment Value) {
  if (static_cast<Integer>(Value) <= static_cast<Integer>(TEKOTextHorzAlignment::Right)) FTextAlign = Value;
}

void TEKOTextParams::SetTextAlignVert(TEKOTextVertAlignment Value) {
  if (static_cast<Integer>(Value) <= static_cast<Integer>(TEKOTextVertAlignment::Bottom))
    FTextAlignVert = Value;
}

void TEKOTextParams::PartChanged(TObject*) {
  if (FOnChange) FOnChange(this);
}

void TEKOTextParams::ColorChanged(TEKOSkinColor*) {
  if (FOnChange) FOnChange(this);
}
