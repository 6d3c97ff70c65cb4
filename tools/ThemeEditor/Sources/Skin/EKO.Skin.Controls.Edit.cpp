/*
 * Shows an edit control's preview text within its padding and carries its colours, alignment,
 * padding and text size to and from a view file. Loading and saving follow the parts the filer
 * names, so one group can be handled without touching the others. The setters here and the events
 * of the owned colour and padding objects all end in Changed(ckPlacement). DrawContent reads the
 * current values each time and resolves the text colour only then.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

// A side moved by a padding from the view file, which may say anything: the sum is worked out
// in 64 bits and kept within Integer.
Integer Moved(Integer Side, Int64 By) {
  // With a 32-bit Integer, side 2147483640 moved by 100 stops at 2147483647 instead of wrapping to
  // a negative position.
  return static_cast<Integer>(
      std::clamp<Int64>(Side + By, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

}  // namespace

// The two alignment defaults are the same values LoadProperties falls back on, so change them in
// both places together.
OXC_PUBLISHED(TEKOSkinnedEdit,
              OXC_PROPERTY(SelectionColor, &TEKOSkinnedEdit::SelectionColor,
                           &TEKOSkinnedEdit::SetSelectionColor),
              OXC_PROPERTY(TextAlign, &TEKOSkinnedEdit::TextAlign, &TEKOSkinnedEdit::SetTextAlign)
                  .Default(TEKOTextHorzAlignment::Left),
              OXC_PROPERTY(TextAlignVert, &TEKOSkinnedEdit::TextAlignVert, &TEKOSkinnedEdit::SetTextAlignVert)
                  .Default(TEKOTextVertAlignment::Center),
              OXC_PROPERTY(TextColor, &TEKOSkinnedEdit::TextColor, &TEKOSkinnedEdit::SetTextColor),
              OXC_PROPERTY(TextColorDisabled, &TEKOSkinnedEdit::TextColorDisabled,
                           &TEKOSkinnedEdit::SetTextColorDisabled),
              OXC_PROPERTY(TextPadding, &TEKOSkinnedEdit::TextPadding, &TEKOSkinnedEdit::SetTextPadding),
              OXC_PROPERTY(TextSize, &TEKOSkinnedEdit::TextSize, &TEKOSkinnedEdit::SetTextSize))

TEKOSkinnedEdit::TEKOSkinnedEdit()
    : FSelectionColor(
          CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedEdit::ColorChanged))),
      FTextColor(
          CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedEdit::ColorChanged))),
      FTextColorDisabled(
          CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedEdit::ColorChanged))),
      FTextPadding(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedEdit::PaddingChanged))) {}

// The owned objects hold events bound to this control, so they are freed in the body, before the
// base class is torn down, in the reverse order of their making.
TEKOSkinnedEdit::~TEKOSkinnedEdit() {
  FreeAndNil(FTextPadding);
  FreeAndNil(FTextColorDisabled);
  FreeAndNil(FTextColor);
  FreeAndNil(FSelectionColor);
}

void TEKOSkinnedEdit::DrawContent(TOXC2DRender* Render) {
  // The inherited content is drawn first, so the text lies on top of it.
  TEKOSkinnedSimpleControl::DrawContent(Render);
  // Without a binder there is no text: nothing to lay out, and no font is made for it.
  if (FTextSize <= 0 || FPreviewText.empty()) return;
  const TRect& B = Bounds();
  const TRect& P = FTextPadding->Value();
  // Positive padding moves each side inwards: bounds from 0 to 200 with 8 on the left and 10 on
  // the right leave 8 to 190. Right and bottom are widened before the sign changes, because the
  // lowest Integer has no positive counterpart.
  const TRect R(Moved(B.Left, P.Left), Moved(B.Top, P.Top), Moved(B.Right, -static_cast<Int64>(P.Right)),
                Moved(B.Bottom, -static_cast<Int64>(P.Bottom)));
  TFont Font;
  // A negative font height means the height of the characters themselves, without the internal
  // leading a positive one includes.
  Font.SetHeight(-FTextSize);
  Render->DrawText(FPreviewText, R, FTextColor->Resolve(), &Font, RenderAlignment(FTextAlign),
                   RenderAlignment(FTextAlignVert), GetWordWrap());
}

void TEKOSkinnedEdit::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  // A part the filer does not name leaves its fields as they are, with no reset to defaults.
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors)) {
    FTextColor->LoadFromXML(Node, u"text_color");
    FTextColorDisabled->LoadFromXML(Node, u"text_color_disabled");
    FSelectionColor->LoadFromXML(Node, u"selection_color");
  }
  if (Parts.Contains(sfpOther)) {
    // Goes through the setters, so a value outside the enumeration is dropped and the current
    // alignment stays.
    SetTextAlign(AlignmentOf(A, u"text_align", TEKOTextHorzAlignment::Left));
    SetTextAlignVert(AlignmentOf(A, u"text_align_vert", TEKOTextVertAlignment::Center));
    Integer Sides[4] = {};
    // Numbers missing at the end count as 0: "4 2" gives left 4, top 2, right 0 and bottom 0.
    EKOParseIntegers(A->GetValue(u"text_padding"), Sides);
    FTextPadding->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
  }
  // A fixed size, not the default font's height on this machine: a file saved anywhere must say
  // the same.
  if (Parts.Contains(sfpFonts)) SetTextSize(A->GetValueAsInteger(u"text_size", EKODefaultEditTextSize));
}

void TEKOSkinnedEdit::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors)) {
    // The last argument leaves empty colours out of the file.
    FTextColor->SaveToXML(Node, u"text_color", true);
    FTextColorDisabled->SaveToXML(Node, u"text_color_disabled", true);
    FSelectionColor->SaveToXML(Node, u"selection_color", true);
  }
  if (Parts.Contains(sfpOther)) {
    const TRect& P = FTextPadding->Value();
    // The order left, top, right, bottom must match the one LoadProperties reads.
    A->Add(u"text_padding", Format(u"%d %d %d %d", {P.Left, P.Top, P.Right, P.Bottom}));
    // Alignments are stored as ordinals, so reordering the enumeration would change the meaning of
    // files already saved.
    A->Add(u"text_align", static_cast<Integer>(FTextAlign));
    A->Add(u"text_align_vert", static_cast<Integer>(FTextAlignVert));
  }
  // Written even when it equals the default, so a saved file does not depend on that constant.
  if (Parts.Contains(sfpFonts)) A->Add(u"text_size", FTextSize);
}

Boolean TEKOSkinnedEdit::GetWordWrap() const {
  // DrawContent passes this on to DrawText, which keeps the preview text from wrapping.
  return false;
}

void TEKOSkinnedEdit::SetPreviewText(const UnicodeString& Value) {
  if (Value == FPreviewText) return;
  FPreviewText = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedEdit::SetTextAlign(TEKOTextHorzAlignment Value) {
  // The upper limit is the last member, so a member added after Right would be ignored until this
  // test is changed.
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextHorzAlignment::Right) || Value == FTextAlign)
    return;
  FTextAlign = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedEdit::SetTextAlignVert(TEKOTextVertAlignment Value) {
  if (static_cast<Integer>(Value) > static_cast<Integer>(TEKOTextVertAlignment::Bottom) ||
      Value == FTextAlignVert)
    return;
  FTextAlignVert = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedEdit::SetTextSize(Integer Value) {
  // A negative size becomes 0, which DrawContent takes as no text to draw.
  Value = std::max(Value, 0);
  if (Value == FTextSize) return;
  FTextSize = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedEdit::ColorChanged(TEKOSkinColor*) {
  Changed(ckPlacement);
}

void TEKOSkinnedEdit::PaddingChanged(TObject*) {
  // The padding object's event leads here, so LoadProperties need not report the change after
  // SetRect.
  Changed(ckPlacement);
}
