/*
 * Connects two kinds of container to the skin's XML: scroll views, which keep one owned accent
 * colour as an attribute, and a pager, whose pages are separate view files listed by name in its
 * element. Loading walks numbered attributes and pulls in one view per name; saving walks the
 * pages in the same order, so their order survives a round trip. The ID is what links a page to
 * its file, which is why insertion insists on one.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

namespace {

// Gives "view0" for 0 and "view1" for 1. Loading and saving both build their names here, so a
// saved page is found again.
UnicodeString ViewAttribute(Integer Index) {
  return u"view" + IntToStr(Index);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedCustomScrollView,
              OXC_PROPERTY(AccentColor, &TEKOSkinnedCustomScrollView::AccentColor,
                           &TEKOSkinnedCustomScrollView::SetAccentColor))

TEKOSkinnedCustomScrollView::TEKOSkinnedCustomScrollView()
    : FAccentColor(CreateObject<TEKOSkinColor>(
          TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedCustomScrollView::AccentColorChanged))) {}

TEKOSkinnedCustomScrollView::~TEKOSkinnedCustomScrollView() {
  FreeAndNil(FAccentColor);
}

void TEKOSkinnedCustomScrollView::SetAccentColor(TEKOSkinColor* Value) {
  FAccentColor->Assign(Value);
}

// Bound to the colour in the constructor, so an edit inside the colour is reported without going
// through SetAccentColor.
void TEKOSkinnedCustomScrollView::AccentColorChanged(TEKOSkinColor*) {
  Changed(ckPlacement);
}

void TEKOSkinnedCustomScrollView::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedContainer::LoadProperties(Filer, Node);
  if (Filer->Parts().Contains(sfpColors)) FAccentColor->LoadFromXML(Node, u"accent_color");
}

void TEKOSkinnedCustomScrollView::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedContainer::SaveProperties(Filer, Node);
  if (Filer->Parts().Contains(sfpColors)) FAccentColor->SaveToXML(Node, u"accent_color", true);
}

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedPager::LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  const TOXCXMLAttributes* A = Node->Attributes();
  for (Integer N = 0;; ++N) {
    const UnicodeString Name = ViewAttribute(N);
    // With "view0", "view1" and "view3" present, the loop stops at N = 2 and "view3" is not read.
    if (!A->Contains(Name)) break;
    // Where each page was found matters to nobody here: the pager's own view decides the target.
    TEKOViewTarget Found = Filer->Target();
    LoadView(Filer, A->GetValue(Name), Controller(), this, Found);
  }
}

void TEKOSkinnedPager::SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TOXCXMLAttributes* A = Node->Attributes();
  for (Integer I = 0; I < ControlCount(); ++I) {
    const TEKOBaseControl* Page = Controls(I);
    A->Add(ViewAttribute(I), Page->ID());
    SaveView(Filer, Page->ID(), Page);
  }
}

void TEKOSkinnedPager::GetLinkedViews(TOXCStringList* List) {
  for (Integer I = 0; I < ControlCount(); ++I)
    if (!Controls(I)->ID().empty()) List->Add(Controls(I)->ID());
  TEKOSkinnedPaginatedContainer::GetLinkedViews(List);
}

void TEKOSkinnedPager::InsertCheck(TEKOBaseControl* AControl) {
  // The inherited rule runs first, so a control of the wrong class gets that error and not the one
  // about the ID.
  TEKOSkinnedPaginatedContainer::InsertCheck(AControl);
  if (AControl->ID().empty()) throw EInvalidInsert(u"Custom containers cannot be placed here.");
}
