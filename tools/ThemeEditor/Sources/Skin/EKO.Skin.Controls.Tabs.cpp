/*
 * Draws a sample strip of three tabs, lets a mouse press and release choose the active one, and
 * reads and writes the strip's look as XML attributes. The text parameters hold the captions'
 * typeface, size and colours, while the drawable list holds one background per tab state. Painting
 * and hit testing both step by one shared tab size, measured on demand and kept until a change
 * report other than a property report drops it. The parts built in AfterConstruction must exist
 * before the strip is loaded, drawn or asked for its text settings.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"

namespace {

// Builds numbered attribute names: "tab_skin" with 2 gives "tab_skin2". Loading and saving both go
// through here, so their names agree.
UnicodeString Indexed(const char16_t* Name, Integer Index) {
  return Name + IntToStr(Index);
}

// Geometry from a view file may say anything: sums are worked out in 64 bits and kept within
// Integer.
Integer Clamped(Int64 Value) {
  // A right edge of 2147483647 less an offset of -10 is 2147483657 in 64 bits and comes back as
  // 2147483647 instead of wrapping to a negative edge.
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// A typeface in files: Bold 1, Italic 2, Underline 4; other bits mean nothing.
TEKOFontStyles TypefaceOf(Integer Mask) {
  // The cast to unsigned makes the masking well defined for negative input too: 13 keeps 5 (Bold
  // and Underline), -1 keeps 7 (all three).
  return TEKOFontStyles::FromMask(static_cast<uint32_t>(Mask) & 7u);
}

// Every tab is captioned so, and measured by the first caption.
UnicodeString Caption(Integer Index) {
  return u"Tab " + IntToStr(Index + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOSkinnedTabs,
    OXC_PROPERTY(ContentOffset, &TEKOSkinnedTabs::ContentOffset, &TEKOSkinnedTabs::SetContentOffset),
    OXC_PROPERTY(SkinTabs, &TEKOSkinnedTabs::SkinTabs, &TEKOSkinnedTabs::SetSkinTabs),
    OXC_PROPERTY(TabsIndent, &TEKOSkinnedTabs::TabsIndent, &TEKOSkinnedTabs::SetTabsIndent).Default(0),
    OXC_PROPERTY(TextColors, &TEKOSkinnedTabs::TextColors, &TEKOSkinnedTabs::SetTextColors),
    OXC_PROPERTY(TextPadding, &TEKOSkinnedTabs::TextPadding, &TEKOSkinnedTabs::SetTextPadding),
    OXC_PROPERTY(TextShadow, &TEKOSkinnedTabs::TextShadow, &TEKOSkinnedTabs::SetTextShadow),
    OXC_PROPERTY(TextSize, &TEKOSkinnedTabs::TextSize, &TEKOSkinnedTabs::SetTextSize),
    OXC_PROPERTY(TypefaceStyle, &TEKOSkinnedTabs::TypefaceStyle, &TEKOSkinnedTabs::SetTypefaceStyle)
        .Default(TEKOFontStyles{}),
    OXC_PROPERTY(TypefaceStyleActive, &TEKOSkinnedTabs::TypefaceStyleActive,
                 &TEKOSkinnedTabs::SetTypefaceStyleActive)
        .Default(TEKOFontStyles{}),
    OXC_PROPERTY(TypefaceStylePlaying, &TEKOSkinnedTabs::TypefaceStylePlaying,
                 &TEKOSkinnedTabs::SetTypefaceStylePlaying)
        .Default(TEKOFontStyles{}),
    OXC_PROPERTY(Vertical, &TEKOSkinnedTabs::Vertical, &TEKOSkinnedTabs::SetVertical).Default(false))

TEKOSkinnedTabs::TEKOSkinnedTabs()
    : FContentOffset(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedTabs::PartChanged))) {}

// The text parameters and the offset rectangle hold an event bound to this control, so they must
// not outlive it.
TEKOSkinnedTabs::~TEKOSkinnedTabs() {
  FreeAndNil(FTextParams);
  FreeAndNil(FSkinTabs);
  FreeAndNil(FContentOffset);
}

void TEKOSkinnedTabs::AfterConstruction() {
  TEKOSkinnedSimpleControl::AfterConstruction();
  FSkinTabs = CreateObject<TEKODrawableList>(TEKOBaseControl::Skin());
  FTextParams = CreateObject<TEKOTextParams>(TEKOBaseControl::Skin(),
                                             TNotifyEvent(this, &TEKOSkinnedTabs::PartChanged));
}

// The size is dropped before the report is passed on, so that anything measuring in response
// starts afresh. Property reports keep it: pressing or activating a tab does not change what the
// first caption measures.
void TEKOSkinnedTabs::Changed(TEKOChangeKind Kind) {
  if (Kind != ckProperty) FTabSize = TSize(0, 0);
  TEKOSkinnedSimpleControl::Changed(Kind);
}

// Picks the item for a state from a list that may be short: the state itself, else the fallback,
// else the last item. With 3 items, state 4 and fallback 1 give 1; with 2 items, state 4 and
// fallback 3 give 1. An empty list gives -1, which callers must test before indexing.
Integer TEKOSkinnedTabs::FallbackIndex(Integer State, Integer Fallback, Integer Count) noexcept {
  if (State < Count) return State;
  if (Fallback < Count) return Fallback;
  return Count - 1;
}

void TEKOSkinnedTabs::DrawContent(TOXC2DRender* Render) {
  TEKOSkinnedSimpleControl::DrawContent(Render);
  const TRect& B = Bounds();
  const TRect& O = FContentOffset->Value();
  TRect R(Clamped(Int64(B.Left) + O.Left), Clamped(Int64(B.Top) + O.Top), Clamped(Int64(B.Right) - O.Right),
          Clamped(Int64(B.Bottom) - O.Bottom));
  const TSize Size = TabSize();
  // Only the extent along the strip's axis comes from the measured size; across it a tab fills the
  // bounds less the offsets.
  if (FVertical)
    R.Bottom = Clamped(Int64(R.Top) + Size.cy);
  else
    R.Right = Clamped(Int64(R.Left) + Size.cx);
  FTextParams->SetTextAlignVert(TEKOTextVertAlignment::Center);
  FTextParams->SetTextAlign(FVertical ? TEKOTextHorzAlignment::Left : TEKOTextHorzAlignment::Center);
  const TRect Visible = EKOVisibleArea(this);
  // The text parameters draw with their own typeface: each tab's is put in for its caption, and
  // the strip's own is back afterwards whatever happens.
  const TEKOFontStyles Own = FTextParams->TypefaceStyle();
  TScopeExit Restore([this, Own] { FTextParams->SetTypefaceStyle(Own); });
  for (Integer I = 0; I < 3; ++I) {
    Integer S, T;
    // With no tab pressed FPressedTab is -1 and matches none. Pressed wins over active and
    // playing, and has no other state to fall back to.
    if (I == FPressedTab) {
      S = T = EKOTabPressed;
    } else {
      T = I == FActiveTab ? EKOTabActive : EKOTabNormal;
      // The third tab stands for the playing one. Its fallback T is the plain active or normal
      // state, so a skin without playing items still shows whether the tab is active.
      S = I == 2 ? (FActiveTab == 2 ? EKOTabPlayingActive : EKOTabPlaying) : T;
    }
    // Active wins over playing here, so the third tab takes the playing typeface only while it is
    // not active. A pressed tab keeps the typeface it had.
    FTextParams->SetTypefaceStyle(I == FActiveTab ? FTypefaceStyleActive
                                  : I == 2        ? FTypefaceStylePlaying
                                                  : Own);
    const Integer Skin = FallbackIndex(S, T, FSkinTabs->Count());
    if (Skin >= 0) FSkinTabs->GetItem(Skin)->Draw(Render, R);
    TEKOTextColorList* Colors = FTextParams->TextColors();
    const Integer Color = FallbackIndex(S, T, Colors->Count());
    FTextParams->DrawText(Render, R, Caption(I), Color >= 0 ? FTextParams->TextColor(Color) : 0, false,
                          Visible);
    if (FVertical) {
      // R moves by its own extent plus the indent: a tab at 10 to 60 with an indent of 5 is
      // followed by one at 65 to 115. A negative indent makes tabs overlap, the later one drawn on
      // top.
      const Int64 Step = Int64(R.Height()) + FTabsIndent;
      R.Top = Clamped(R.Top + Step);
      R.Bottom = Clamped(R.Bottom + Step);
    } else {
      const Int64 Step = Int64(R.Width()) + FTabsIndent;
      R.Left = Clamped(R.Left + Step);
      R.Right = Clamped(R.Right + Step);
    }
  }
}

void TEKOSkinnedTabs::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    // Sides start at 0, so one that the parser does not fill means no offset.
    Integer Sides[4] = {};
    EKOParseIntegers(A->GetValue(u"content_offsets"), Sides);
    FContentOffset->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
    SetVertical(A->GetValueAsBoolean(u"vertical", false));
  }
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  // Written straight to the field, as are the two typefaces below, so no change report comes from
  // here; that is why the tab size is dropped by hand at the end.
  if (Parts.Contains(sfpOther)) FTabsIndent = A->GetValueAsInteger(u"tabs_indent", 0);
  FTextParams->LoadFromXML(Filer, Node, false);
  if (Parts.Contains(sfpFonts)) {
    FTypefaceStyleActive = TypefaceOf(A->GetValueAsInteger(u"typeface1", 0));
    FTypefaceStylePlaying = TypefaceOf(A->GetValueAsInteger(u"typeface2", 0));
  }
  if (Parts.Contains(sfpGraphics)) {
    // Without this a second load would append to the items of the first.
    FSkinTabs->Clear();
    // The indices run without a gap: the first missing one ends the list.
    for (Integer N = 0;; ++N) {
      TOwned<TEKODrawable> Item = LoadDrawable(Node, Indexed(u"tab_skin", N), Indexed(u"tab_bgcolor", N));
      if (!Item) break;
      FSkinTabs->Add(std::move(Item));
    }
  }
  // What was read may measure otherwise.
  FTabSize = TSize(0, 0);
}

void TEKOSkinnedTabs::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    // Values equal to what loading assumes for a missing attribute are left out, here and below.
    if (FVertical) A->Add(u"vertical", u"1");
    const TRect& O = FContentOffset->Value();
    if (O.Left != 0 || O.Top != 0 || O.Right != 0 || O.Bottom != 0)
      A->Add(u"content_offsets", Format(u"%d %d %d %d", {O.Left, O.Top, O.Right, O.Bottom}));
    if (FTabsIndent != 0) A->Add(u"tabs_indent", FTabsIndent);
  }
  // Empty items are written too, so that the states after them keep their indices.
  if (Parts.Contains(sfpGraphics))
    for (Integer N = 0; N < FSkinTabs->Count(); ++N)
      SaveDrawable(Node, Indexed(u"tab_skin", N), false, FSkinTabs->GetItem(N), Indexed(u"tab_bgcolor", N));
  FTextParams->SaveToXML(Filer, Node);
  if (Parts.Contains(sfpFonts)) {
    if (!FTypefaceStyleActive.Empty())
      A->Add(u"typeface1", static_cast<Integer>(FTypefaceStyleActive.Mask()));
    if (!FTypefaceStylePlaying.Empty())
      A->Add(u"typeface2", static_cast<Integer>(FTypefaceStylePlaying.Mask()));
  }
}

// A press outside the tabs stores -1. Pressing the same tab again reports nothing.
void TEKOSkinnedTabs::MouseDown(Integer X, Integer Y) {
  const Integer Tab = TabAt(X, Y);
  if (Tab == FPressedTab) return;
  FPressedTab = Tab;
  Changed(ckProperty);
}

// The release position plays no part: the tab that was pressed becomes active. The first report
// goes out while the tab still counts as pressed, the second once it no longer does; releasing the
// already active tab sends only the second.
void TEKOSkinnedTabs::MouseUp() {
  if (FPressedTab >= 0 && FPressedTab != FActiveTab) {
    FActiveTab = FPressedTab;
    Changed(ckProperty);
  }
  if (FPressedTab != -1) {
    FPressedTab = -1;
    Changed(ckProperty);
  }
}

Integer TEKOSkinnedTabs::TabAt(Integer X, Integer Y) const {
  Int64 Value = FVertical ? Y : X;
  if (Value < 1) return -1;
  const TSize Size = TabSize();
  const Int64 Step = Int64(FVertical ? Size.cy : Size.cx) + FTabsIndent;
  // Past the third tab every answer is none: stopping there also ends the walk over tabs that
  // take no room (a step of 0 or less would never bring the value down).
  Integer I = -1;
  while (Value > 0 && I < 3) {
    ++I;
    Value -= Step;
  }
  return I >= 0 && I <= 2 ? I : -1;
}

TSize TEKOSkinnedTabs::TabSize() const {
  // A size of 0 by 0 means not measured yet, so a caption that really measures so is measured at
  // every call. One size serves all three tabs, whatever typeface each is drawn in.
  if (FTabSize == TSize(0, 0)) FTabSize = FTextParams->MeasureText(Caption(0), Bounds(), false);
  return FTabSize;
}

void TEKOSkinnedTabs::SetSkinTabs(TEKODrawableList* Value) {
  FSkinTabs->Assign(Value);
}

void TEKOSkinnedTabs::SetTabsIndent(Integer Value) {
  if (Value == FTabsIndent) return;
  FTabsIndent = Value;
  Changed(ckPlacement);
}

TEKOTextColorList* TEKOSkinnedTabs::TextColors() const noexcept {
  return FTextParams->TextColors();
}

void TEKOSkinnedTabs::SetTextColors(TEKOTextColorList* Value) {
  FTextParams->TextColors()->Assign(Value);
  Changed(ckPlacement);
}

TOXCRect* TEKOSkinnedTabs::TextPadding() const noexcept {
  return FTextParams->TextPadding();
}

void TEKOSkinnedTabs::SetTextPadding(TOXCRect* Value) {
  FTextParams->TextPadding()->Assign(Value);
}

TEKOTextShadow* TEKOSkinnedTabs::TextShadow() const noexcept {
  return FTextParams->TextShadow();
}

void TEKOSkinnedTabs::SetTextShadow(TEKOTextShadow* Value) {
  FTextParams->TextShadow()->Assign(Value);
}

Integer TEKOSkinnedTabs::TextSize() const {
  return FTextParams->TextSize();
}

void TEKOSkinnedTabs::SetTextSize(Integer Value) {
  if (Value == FTextParams->TextSize()) return;
  FTextParams->SetTextSize(Value);
  Changed(ckPlacement);
}

TEKOFontStyles TEKOSkinnedTabs::TypefaceStyle() const noexcept {
  // While DrawContent is in its loop this answers the typeface of the tab being drawn, not the
  // strip's own.
  return FTextParams->TypefaceStyle();
}

void TEKOSkinnedTabs::SetTypefaceStyle(TEKOFontStyles Value) {
  if (Value == FTextParams->TypefaceStyle()) return;
  FTextParams->SetTypefaceStyle(Value);
  Changed(ckPlacement);
}

void TEKOSkinnedTabs::SetTypefaceStyleActive(TEKOFontStyles Value) {
  if (Value == FTypefaceStyleActive) return;
  FTypefaceStyleActive = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedTabs::SetTypefaceStylePlaying(TEKOFontStyles Value) {
  if (Value == FTypefaceStylePlaying) return;
  FTypefaceStylePlaying = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedTabs::SetVertical(Boolean Value) {
  if (Value == FVertical) return;
  FVertical = Value;
  Changed(ckPlacement);
}

// Handler for the offset rectangle and the text parameters: their reports become placement
// changes, which also drop the measured tab size.
void TEKOSkinnedTabs::PartChanged(TObject*) {
  Changed(ckPlacement);
}
