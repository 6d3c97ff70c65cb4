/*
 * Draws a text and one glyph chosen by the control's state, and can size itself to the text.
 * Alignment, colours, shadow, size and style of the text live in an owned TEKOTextParams that the
 * accessors forward to. Its notices and the setters here meet in Changed, which does the automatic
 * sizing before it passes the report on. The button adds pressed and highlighted flags and turns
 * them into an index for the state-dependent lists. AfterConstruction makes the text parameters
 * and the glyph list, so it has to run before drawing, loading or the forwarding accessors.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

namespace {

// Indexed(u"glyph", 3) gives "glyph3", the attribute name used for both loading and saving.
UnicodeString Indexed(const char16_t* Name, Integer Index) {
  return Name + IntToStr(Index);
}

// Clamped before the cast, so 4000000000 becomes 2147483647 instead of wrapping to a negative
// edge.
Integer Narrow(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// Halves rounded down, also below 0, as an unanchored placement centres.
Int64 FloorHalf(Int64 Value) {
  // 5 gives 2 and -5 gives -3, where a plain division would give -2. The added 1 does nothing to
  // even values: -4 still gives -2.
  return Value >= 0 ? Value / 2 : -((-Value + 1) / 2);
}

// What a label's glyphs are read with: textures only, under a colour name no skin file holds.
constexpr const char16_t* SGlyphColorAttribute = u"_xxx";

}  // namespace

// Control must not be null. Each ancestor's bounds narrow the result without any shift, as they
// share one coordinate system: a control spanning 0..500 in a parent spanning 100..300 gives
// 100..300. DrawContent hands the result to the text drawing.
TRect EKOVisibleArea(const TEKOBaseControl* Control) {
  TRect R = Control->Bounds();
  for (const TEKOBaseControl* P = Control->Parent(); P; P = P->Parent())
    R = TRect::Intersect(R, P->Bounds());
  return R;
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOSkinnedLabel,
    OXC_PROPERTY(AnimateGlyphs, &TEKOSkinnedLabel::AnimateGlyphs, &TEKOSkinnedLabel::SetAnimateGlyphs)
        .Default(true),
    OXC_PROPERTY(AutoSize, &TEKOSkinnedLabel::AutoSize, &TEKOSkinnedLabel::SetAutoSize).Default(false),
    OXC_PROPERTY(ClipToTextPadding, &TEKOSkinnedLabel::ClipToTextPadding,
                 &TEKOSkinnedLabel::SetClipToTextPadding)
        .Default(true),
    OXC_PROPERTY(GlyphAlign, &TEKOSkinnedLabel::GlyphAlign, &TEKOSkinnedLabel::SetGlyphAlign)
        .Default(TEKOTextHorzAlignment::Center),
    OXC_PROPERTY(GlyphAlignVert, &TEKOSkinnedLabel::GlyphAlignVert, &TEKOSkinnedLabel::SetGlyphAlignVert)
        .Default(TEKOTextVertAlignment::Center),
    OXC_PROPERTY(GlyphPadding, &TEKOSkinnedLabel::GlyphPadding, &TEKOSkinnedLabel::SetGlyphPadding),
    OXC_PROPERTY(Glyphs, &TEKOSkinnedLabel::Glyphs, &TEKOSkinnedLabel::SetGlyphs),
    OXC_PROPERTY(HitTestByText, &TEKOSkinnedLabel::HitTestByText, &TEKOSkinnedLabel::SetHitTestByText)
        .Default(true),
    OXC_PROPERTY(Layout, &TEKOSkinnedLabel::Layout, &TEKOSkinnedLabel::SetLayout)
        .Default(TEKOSkinnedLabelLayout::SingleLine),
    OXC_PROPERTY(Text, &TEKOSkinnedLabel::Text, &TEKOSkinnedLabel::SetText),
    OXC_PROPERTY(TextAlign, &TEKOSkinnedLabel::TextAlign, &TEKOSkinnedLabel::SetTextAlign)
        .Default(TEKOTextHorzAlignment::Left),
    OXC_PROPERTY(TextAlignVert, &TEKOSkinnedLabel::TextAlignVert, &TEKOSkinnedLabel::SetTextAlignVert),
    OXC_PROPERTY(TextColors, &TEKOSkinnedLabel::TextColors, &TEKOSkinnedLabel::SetTextColors),
    OXC_PROPERTY(TextColorDisabled, &TEKOSkinnedLabel::TextColorDisabled,
                 &TEKOSkinnedLabel::SetTextColorDisabled),
    OXC_PROPERTY(TextPadding, &TEKOSkinnedLabel::TextPadding, &TEKOSkinnedLabel::SetTextPadding),
    OXC_PROPERTY(TextShadow, &TEKOSkinnedLabel::TextShadow, &TEKOSkinnedLabel::SetTextShadow),
    OXC_PROPERTY(TextSize, &TEKOSkinnedLabel::TextSize, &TEKOSkinnedLabel::SetTextSize),
    OXC_PROPERTY(TypefaceStyle, &TEKOSkinnedLabel::TypefaceStyle, &TEKOSkinnedLabel::SetTypefaceStyle)
        .Default(TEKOFontStyles{}))

TEKOSkinnedLabel::TEKOSkinnedLabel()
    : FGlyphPadding(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedLabel::ParamsChanged))) {}

TEKOSkinnedLabel::~TEKOSkinnedLabel() {
  FreeAndNil(FGlyphs);
  FreeAndNil(FTextParams);
  FreeAndNil(FGlyphPadding);
}

void TEKOSkinnedLabel::AfterConstruction() {
  TEKOSkinnedControl::AfterConstruction();
  // Made here because it needs the skin. The glyph padding exists since the constructor and can
  // report earlier, which is why Changed tests FTextParams before measuring.
  FTextParams = CreateObject<TEKOTextParams>(TEKOBaseControl::Skin(),
                                             TNotifyEvent(this, &TEKOSkinnedLabel::ParamsChanged));
  // The list gets no change handler, so SetGlyphs has to report by itself.
  FGlyphs = CreateObject<TEKOTextureList>(TEKOBaseControl::Skin());
}

void TEKOSkinnedLabel::Changed(TEKOChangeKind Kind) {
  // While the element is read its bounds are not known yet: sizing then would write a measure of
  // nothing over the size the file gives.
  if (Kind == ckPlacement && FAutoSize && !FAutoSizing && FTextParams &&
      !ComponentState().Contains(csLoading)) {
    Boolean Resized = false;
    {
      // Writing the size can come back into Changed as a placement report. The flag lets the
      // branch below swallow it, which prevents both an endless round of sizing and a report with
      // only one of the two values written. The scope exit clears it even when measuring throws.
      FAutoSizing = true;
      TScopeExit Done([this] { FAutoSizing = false; });
      const TSize S = CalcAutoSize();
      TEKOPlaceSize* Size = PlaceInfo()->Size();
      // An unchanged size is not written again, so a placement report that does not alter the
      // measure causes no extra one.
      if (Size->GetSize() != S) {
        Size->SetSize(S);
        Resized = true;
      }
    }
    // Sent after the inner block, when the flag is down again, so a placement change made in
    // answer to it is not swallowed. The caller's own report still follows below.
    if (Resized) TEKOSkinnedControl::Changed(ckPlacement);
  } else if (Kind == ckPlacement && FAutoSizing) {
    // The size just written: reported once, above, after both of its values are in.
    return;
  }
  TEKOSkinnedControl::Changed(Kind);
}

void TEKOSkinnedLabel::DrawContent(TOXC2DRender* Render) {
  TEKOSkinnedControl::DrawContent(Render);
  // Hiding the text leaves the glyph in place. The glyph is drawn after the text and so lies on
  // top where they meet.
  if (FTextVisible)
    FTextParams->DrawText(Render, Bounds(), DisplayText(), CurrentTextColor(),
                          FLayout == TEKOSkinnedLabelLayout::Multiline, EKOVisibleArea(this));
  if (TEKODrawable* Glyph = CurrentGlyph()) Glyph->Draw(Render, GlyphRect(Bounds()));
}

void TEKOSkinnedLabel::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  // The layout decides where a text without "text_align_vert" sits, so it comes first.
  if (Parts.Contains(sfpOther)) {
    // "wordwrap" wins when both attributes are set, and "marquee" is looked at only without it.
    if (A->GetValueAsBoolean(u"wordwrap", false))
      FLayout = TEKOSkinnedLabelLayout::Multiline;
    else if (A->GetValueAsBoolean(u"marquee", false))
      FLayout = TEKOSkinnedLabelLayout::Marquee;
    else
      FLayout = TEKOSkinnedLabelLayout::SingleLine;
  }
  // When the filer does not ask for sfpOther, the layout held so far decides.
  FTextParams->LoadFromXML(Filer, Node, FLayout == TEKOSkinnedLabelLayout::Multiline);
  if (Parts.Contains(sfpOther)) {
    // These go straight into the fields and not through the setters, so reading them raises no
    // reports of their own and FText is set without ApplyBinder.
    FAnimateGlyphs = A->GetValueAsBoolean(u"animate_glyphs", true);
    FClipToTextPadding = A->GetValueAsBoolean(u"clip_to_padding", true);
    FAutoSize = A->GetValueAsBoolean(u"autosize", false);
    FHitTestByText = A->GetValueAsBoolean(u"hittest_by_text", true);
    FTextVisible = A->GetValueAsBoolean(u"text_visible", true);
    FText = A->GetValue(u"text");
    FGlyphAlign = AlignmentOf(A, u"glyph_align", TEKOTextHorzAlignment::Center);
    FGlyphAlignVert = AlignmentOf(A, u"glyph_align_vert", TEKOTextVertAlignment::Center);
    FGlyphPadding->SetRect(A->GetValueAsRect(u"glyph_padding"));
  }
  if (Parts.Contains(sfpGraphics)) {
    // Loading replaces the list; without this a second load would append to the glyphs of the
    // first.
    FGlyphs->Clear();
    // The indices run without a gap: the first missing one ends the list.
    for (Integer N = 0;; ++N) {
      TOwned<TEKODrawable> Item = LoadDrawable(Node, Indexed(u"glyph", N), SGlyphColorAttribute);
      if (!Item) break;
      FGlyphs->Add(std::move(Item));
    }
    // A plain "glyph" counts only when there is no "glyph0". It becomes item 0, so SaveProperties
    // writes it back as "glyph0".
    if (FGlyphs->Count() == 0)
      if (TOwned<TEKODrawable> Item = LoadDrawable(Node, u"glyph", SGlyphColorAttribute))
        FGlyphs->Add(std::move(Item));
  }
}

void TEKOSkinnedLabel::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedControl::SaveProperties(Filer, Node);
  FTextParams->SaveToXML(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    if (!FAnimateGlyphs) A->Add(u"animate_glyphs", u"0");
    if (!FClipToTextPadding) A->Add(u"clip_to_padding", u"0");
    // Written in both states, unlike the flags around it, which appear only when they differ from
    // what LoadProperties assumes.
    A->Add(u"autosize", FAutoSize ? u"1" : u"0");
    if (!FHitTestByText) A->Add(u"hittest_by_text", u"0");
    if (!FTextVisible) A->Add(u"text_visible", u"0");
    if (!FText.empty()) A->Add(u"text", FText);
    // The layout takes two attributes: Multiline is wordwrap 1, Marquee is wordwrap 0 with marquee
    // 1, and SingleLine is wordwrap 0 alone. This matches the order of the tests in
    // LoadProperties.
    A->Add(u"wordwrap", FLayout == TEKOSkinnedLabelLayout::Multiline ? u"1" : u"0");
    if (FLayout == TEKOSkinnedLabelLayout::Marquee) A->Add(u"marquee", u"1");
  }
  // Empty glyphs are written too, so that the indices after them keep their places.
  if (Parts.Contains(sfpGraphics))
    for (Integer N = 0; N < FGlyphs->Count(); ++N)
      SaveDrawable(Node, Indexed(u"glyph", N), false, FGlyphs->GetItem(N), SGlyphColorAttribute);
  // A second block for the same filer part, so that the glyph placement follows the glyphs
  // themselves in the attribute order.
  if (Parts.Contains(sfpOther)) {
    if (FGlyphAlign != TEKOTextHorzAlignment::Center)
      A->Add(u"glyph_align", static_cast<Integer>(FGlyphAlign));
    if (FGlyphAlignVert != TEKOTextVertAlignment::Center)
      A->Add(u"glyph_align_vert", static_cast<Integer>(FGlyphAlignVert));
    const TRect& P = FGlyphPadding->Value();
    if (P != TRect()) A->Add(u"glyph_padding", Format(u"%d,%d,%d,%d", {P.Left, P.Top, P.Right, P.Bottom}));
  }
}

Integer TEKOSkinnedLabel::GetMaxStateIndex() const {
  // The longest list sets the limit: 4 skins, 1 glyph and 2 colours give 3. With all three empty
  // the result is -1, which callers have to expect.
  return std::max({Skins()->Count(), FGlyphs->Count(), FTextParams->TextColors()->Count()}) - 1;
}

TSize TEKOSkinnedLabel::CalcAutoSize() {
  TSize S = FTextParams->MeasureText(DisplayText(), Bounds(), FLayout == TEKOSkinnedLabelLayout::Multiline);
  // A text aligned to the bottom takes only its width from the measure. Measured at 80 x 20 with a
  // placed height of 50, the label becomes 80 x 50.
  if (FTextParams->TextAlignVert() == TEKOTextVertAlignment::Bottom) S.cy = PlaceInfo()->Size()->GetSize().cy;
  return S;
}

UnicodeString TEKOSkinnedLabel::DisplayText() const {
  // The preview text shows when it is asked for and also when the label has no text of its own.
  // The result is empty only if the text chosen that way is.
  return !FUsePreviewText && !FText.empty() ? FText : FPreviewText;
}

TEKODrawable* TEKOSkinnedLabel::CurrentGlyph() const {
  const Integer Count = FGlyphs->Count();
  // Needed before the clamp, whose upper bound would otherwise be -1 and lie below the lower one,
  // which std::clamp does not allow.
  if (Count == 0) return nullptr;
  // A state beyond the list shows the last glyph, so one glyph can serve all states; an index of
  // -1 shows the first.
  return FGlyphs->GetItem(std::clamp(GetStateIndex(), 0, Count - 1));
}

TRect TEKOSkinnedLabel::GlyphRect(const TRect& B) const {
  const TRect& P = FGlyphPadding->Value();
  // Starts from the padded bounds; each alignment below then moves one or both edges until they
  // lie a glyph's size apart. For a 16 x 16 glyph in 0,0,200,40 without padding, centring gives
  // 92,12,108,28, and beside a shown text it gives 0,12,16,28.
  Int64 L = static_cast<Int64>(B.Left) + P.Left, T = static_cast<Int64>(B.Top) + P.Top;
  Int64 R = static_cast<Int64>(B.Right) - P.Right, Bt = static_cast<Int64>(B.Bottom) - P.Bottom;
  const TEKODrawable* Glyph = CurrentGlyph();
  // Without a glyph the size is 0 x 0, so the rectangle has no extent but still marks the aligned
  // position.
  const TSize G = Glyph ? Glyph->GetDefaultSize() : TSize(0, 0);
  // A centred glyph beside a shown text without padding of its own goes to the text's left.
  const Boolean BesideText = P == TRect() && FGlyphAlignVert == TEKOTextVertAlignment::Center &&
                             FTextVisible && !DisplayText().empty();
  switch (FGlyphAlign) {
    case TEKOTextHorzAlignment::Left:
      R = L + G.cx;
      break;
    case TEKOTextHorzAlignment::Center:
      if (BesideText) {
        R = L + G.cx;
      } else {
        // L is overwritten first and R then derived from it, so the width stays exactly that of
        // the glyph whichever way the half was rounded.
        L = FloorHalf(L + R - G.cx);
        R = L + G.cx;
      }
      break;
    case TEKOTextHorzAlignment::Right:
      L = R - G.cx;
      break;
  }
  switch (FGlyphAlignVert) {
    case TEKOTextVertAlignment::Top:
      Bt = T + G.cy;
      break;
    case TEKOTextVertAlignment::Center:
      // A glyph taller than the area sticks out on both sides: 15 in a height of 10 starts at -3
      // and ends at 12.
      T = FloorHalf(T + Bt - G.cy);
      Bt = T + G.cy;
      break;
    case TEKOTextVertAlignment::Bottom:
      T = Bt - G.cy;
      break;
  }
  return TRect(Narrow(L), Narrow(T), Narrow(R), Narrow(Bt));
}

TAlphaColor TEKOSkinnedLabel::CurrentTextColor() const {
  const TEKOSkinColor* Disabled = FTextParams->TextColorDisabled();
  // The disabled colour counts only when it is set; a disabled label without one keeps the colour
  // of its state.
  if (!Enabled() && !Disabled->IsEmpty()) return Disabled->Resolve();
  return FTextParams->TextColor(GetStateIndex());
}

void TEKOSkinnedLabel::SetPreviewText(const UnicodeString& Text, Boolean UsePreview) {
  // Both values are compared and stored together, so a call that changes both leads to a single
  // report. FText is left alone, so the preview text does not get into a saved file.
  if (Text == FPreviewText && UsePreview == FUsePreviewText) return;
  FPreviewText = Text;
  FUsePreviewText = UsePreview;
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetAutoSize(Boolean Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Switching the option on sizes the label at once, as Changed already sees the new value.
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetGlyphAlign(TEKOTextHorzAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextHorzAlignment::Right) ||
      Value == FGlyphAlign)
    return;
  FGlyphAlign = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetGlyphAlignVert(TEKOTextVertAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextVertAlignment::Bottom) ||
      Value == FGlyphAlignVert)
    return;
  FGlyphAlignVert = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetGlyphs(TEKOTextureList* Value) {
  FGlyphs->Assign(Value);
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetLayout(TEKOSkinnedLabelLayout Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOSkinnedLabelLayout::Marquee) || Value == FLayout)
    return;
  FLayout = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetText(const UnicodeString& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(ckPlacement);
  // Called last, when the new text is stored and reported. An equal text returns above and does
  // not get this far.
  ApplyBinder();
}

TEKOTextHorzAlignment TEKOSkinnedLabel::TextAlign() const noexcept {
  return FTextParams->TextAlign();
}

void TEKOSkinnedLabel::SetTextAlign(TEKOTextHorzAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextHorzAlignment::Right) ||
      Value == FTextParams->TextAlign())
    return;
  FTextParams->SetTextAlign(Value);
  Changed(ckPlacement);
}

TEKOTextVertAlignment TEKOSkinnedLabel::TextAlignVert() const noexcept {
  return FTextParams->TextAlignVert();
}

void TEKOSkinnedLabel::SetTextAlignVert(TEKOTextVertAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextVertAlignment::Bottom) ||
      Value == FTextParams->TextAlignVert())
    return;
  FTextParams->SetTextAlignVert(Value);
  Changed(ckPlacement);
}

TEKOTextColorList* TEKOSkinnedLabel::TextColors() const noexcept {
  return FTextParams->TextColors();
}

void TEKOSkinnedLabel::SetTextColors(TEKOTextColorList* Value) {
  FTextParams->TextColors()->Assign(Value);
  Changed(ckPlacement);
}

TEKOSkinColor* TEKOSkinnedLabel::TextColorDisabled() const noexcept {
  return FTextParams->TextColorDisabled();
}

void TEKOSkinnedLabel::SetTextColorDisabled(TEKOSkinColor* Value) {
  // Nothing is reported here directly, so a report can come only through the handler given to
  // FTextParams. The same holds for the text padding and the shadow.
  FTextParams->TextColorDisabled()->Assign(Value);
}

TOXCRect* TEKOSkinnedLabel::TextPadding() const noexcept {
  return FTextParams->TextPadding();
}

void TEKOSkinnedLabel::SetTextPadding(TOXCRect* Value) {
  FTextParams->TextPadding()->Assign(Value);
}

TEKOTextShadow* TEKOSkinnedLabel::TextShadow() const noexcept {
  return FTextParams->TextShadow();
}

void TEKOSkinnedLabel::SetTextShadow(TEKOTextShadow* Value) {
  FTextParams->TextShadow()->Assign(Value);
}

Integer TEKOSkinnedLabel::TextSize() const {
  return FTextParams->TextSize();
}

void TEKOSkinnedLabel::SetTextSize(Integer Value) {
  if (Value == FTextParams->TextSize()) return;
  FTextParams->SetTextSize(Value);
  Changed(ckPlacement);
}

TEKOFontStyles TEKOSkinnedLabel::TypefaceStyle() const noexcept {
  return FTextParams->TypefaceStyle();
}

void TEKOSkinnedLabel::SetTypefaceStyle(TEKOFontStyles Value) {
  if (Value == FTextParams->TypefaceStyle()) return;
  FTextParams->SetTypefaceStyle(Value);
  Changed(ckPlacement);
}

void TEKOSkinnedLabel::SetTextVisible(Boolean Value) {
  if (Value == FTextVisible) return;
  FTextVisible = Value;
  // Not a placement report, so the label is not sized again. CalcAutoSize measures the text
  // whether it is shown or not, so hiding it would not alter the size.
  Changed(ckProperty);
}

void TEKOSkinnedLabel::ParamsChanged(TObject*) {
  // Both the glyph padding and the text parameters report here, and the placement kind is what
  // lets Changed size the label to the new values.
  Changed(ckPlacement);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedButton,
              OXC_PROPERTY(TextVisible, &TEKOSkinnedButton::TextVisible, &TEKOSkinnedButton::SetTextVisible)
                  .Default(true))

TEKOSkinnedButton::TEKOSkinnedButton() {
  // DisplayText falls back on the preview text, so with an empty one a button without a text of
  // its own shows none.
  InitPreviewText(UnicodeString());
}

Integer TEKOSkinnedButton::GetStateIndex() const {
  const Integer N = GetMaxStateIndex();
  // N is the highest index, not a count. From 6 up the images form groups of three, an N of 4
  // makes groups of two, and any other N is a single group.
  const Integer Stride = N >= 6 ? 3 : N == 4 ? 2 : N;
  // An N of 0 or -1 would make the stride useless as a divisor. One group is assumed then, which
  // also keeps the bounds of the clamp below in order.
  const Integer Groups = N >= 1 && Stride >= 1 ? N / Stride : 1;
  // Pressed wins over highlighted, since a pressed button usually has the mouse over it as well.
  const Integer Sub = FPressed ? 1 : FHighlighted ? 2 : 0;
  // With N = 6 and StateIndex 1 the normal image is 3, the pressed one 4 and the highlighted one
  // 5. With N = 1 a highlighted button would ask for 2 and gets 1. With no images at all the
  // result is -1, which CurrentGlyph limits to its first item.
  return std::min(N, Sub + Stride * std::clamp(StateIndex(), 0, Groups - 1));
}

void TEKOSkinnedButton::MouseDown(Integer, Integer) {
  // Set before the two calls, so whatever they set off already gets the pressed state from
  // GetStateIndex. There is no test for an equal value, so each call reports.
  FPressed = true;
  NotifyInteract();
  Changed(ckProperty);
}

void TEKOSkinnedButton::MouseUp() {
  // The inherited handling runs while FPressed is still true; the release becomes visible only
  // with the reports after it.
  TEKOSkinnedLabel::MouseUp();
  FPressed = false;
  NotifyInteract();
  Changed(ckProperty);
}

void TEKOSkinnedButton::SetHighlighted(Boolean Value) {
  // Repeating the same value reports nothing, so a caller may pass the state on every mouse move.
  if (Value == FHighlighted) return;
  FHighlighted = Value;
  NotifyInteract();
  Changed(ckProperty);
}
