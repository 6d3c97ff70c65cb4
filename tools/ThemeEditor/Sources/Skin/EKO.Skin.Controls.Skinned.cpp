/*
 * Implements the controls that paint themselves from drawables of the skin, either one out of a
 * list picked by a state index or a single background, and the containers built on the latter. The
 * drawables and the animation are read and written only when the filer's parts include them. The
 * paginated container keeps its active page and row count within the pages it has, clamping them
 * again whenever children come or go, and sends the drawing and hit testing of children to the
 * active page alone. Its pages have to be in place before its own attributes are read.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"

namespace {

// Joins a name and a number, so "skin" and 2 give "skin2".
UnicodeString Indexed(const char16_t* Name, Integer Index) {
  return Name + IntToStr(Index);
}

// Halves to even, as the default rounding mode does.
Integer RoundEven(Double Value) {
  // Value must already lie within Integer, because converting a larger Double is undefined; the
  // Fit lambda in the paginated DrawContent clamps before it calls this. 2.5 gives 2 and 3.5 gives
  // 4.
  return static_cast<Integer>(std::nearbyint(Value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedControl,
              OXC_PROPERTY(Animation, &TEKOSkinnedControl::Animation, &TEKOSkinnedControl::SetAnimation)
                  .Default(TEKOAnimation::Fading),
              OXC_PROPERTY(Skins, &TEKOSkinnedControl::Skins, &TEKOSkinnedControl::SetSkins),
              OXC_PROPERTY(StateIndex, &TEKOSkinnedControl::StateIndex, &TEKOSkinnedControl::SetStateIndex)
                  .Stored(false))

TEKOSkinnedControl::TEKOSkinnedControl() = default;

TEKOSkinnedControl::~TEKOSkinnedControl() {
  FreeAndNil(FSkins);
}

// FSkins is null until this has run, and drawing, loading, saving and GetMaxStateIndex all use it
// without a test.
void TEKOSkinnedControl::AfterConstruction() {
  TEKOBaseControl::AfterConstruction();
  FSkins = CreateObject<TEKODrawableList>(TEKOBaseControl::Skin());
}

// Asks the virtual GetStateIndex, not the field, so a descendant can show another state than the
// one set. The range test is needed because SetStateIndex has no upper limit: index 5 with three
// skins draws nothing.
void TEKOSkinnedControl::DrawContent(TOXC2DRender* Render) {
  const Integer I = GetStateIndex();
  if (I >= 0 && I < FSkins->Count()) FSkins->GetItem(I)->Draw(Render, Bounds());
}

void TEKOSkinnedControl::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOBaseControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    // "animation" wins over "allow_animation", which is looked at only when the former is absent.
    // 2 reads as Ripple, 3 or -1 as Fading; with neither attribute the result is Fading as well.
    if (A->Contains(u"animation")) {
      // A number the player does not know reads as the default.
      const Integer Value = A->GetValueAsInteger(u"animation", static_cast<Integer>(TEKOAnimation::Fading));
      FAnimation = Value >= 0 && Value <= static_cast<Integer>(TEKOAnimation::Ripple)
                       ? static_cast<TEKOAnimation>(Value)
                       : TEKOAnimation::Fading;
    } else {
      FAnimation =
          A->GetValueAsBoolean(u"allow_animation", true) ? TEKOAnimation::Fading : TEKOAnimation::None;
    }
  }
  if (Parts.Contains(sfpGraphics)) {
    // Cleared first, so that loading again replaces the skins and does not append to them.
    FSkins->Clear();
    // The indices run without a gap: the first missing one ends the list.
    for (Integer N = 0;; ++N) {
      TOwned<TEKODrawable> Item = LoadDrawable(Node, Indexed(u"skin", N), Indexed(u"background_color", N));
      if (!Item) break;
      FSkins->Add(std::move(Item));
    }
  }
}

void TEKOSkinnedControl::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  // Fading is left out because loading falls back to it; None is written as 0.
  if (Parts.Contains(sfpOther) && FAnimation != TEKOAnimation::Fading)
    Node->Attributes()->Add(u"animation", static_cast<Integer>(FAnimation));
  // Empty items are written too, so that the indices after them keep their places.
  if (Parts.Contains(sfpGraphics))
    for (Integer N = 0; N < FSkins->Count(); ++N)
      SaveDrawable(Node, Indexed(u"skin", N), false, FSkins->GetItem(N), Indexed(u"background_color", N));
}

Integer TEKOSkinnedControl::GetStateIndex() const {
  return FStateIndex;
}

// Gives -1 for an empty list, the same value that stands for no state shown.
Integer TEKOSkinnedControl::GetMaxStateIndex() const {
  return FSkins->Count() - 1;
}

void TEKOSkinnedControl::MouseDown(Integer, Integer) {}

void TEKOSkinnedControl::MouseUp() {
  if (FOnClick) FOnClick(this);
}

void TEKOSkinnedControl::SetAnimation(TEKOAnimation Value) {
  // The enumeration is stored in a Byte and cannot be negative, so one upper test is enough here,
  // unlike for the Integer read in LoadProperties.
  if (static_cast<Integer>(Value) <= static_cast<Integer>(TEKOAnimation::Ripple)) FAnimation = Value;
}

void TEKOSkinnedControl::SetSkins(TEKODrawableList* Value) {
  FSkins->Assign(Value);
}

void TEKOSkinnedControl::SetStateIndex(Integer Value) {
  // -1 is the one value kept for "no state", so -7 and -1 compare equal below and setting one
  // after the other notifies nobody.
  Value = std::max(Value, -1);
  if (Value == FStateIndex) return;
  // Stored before the two notifications, so that whoever reacts to them reads the new state.
  FStateIndex = Value;
  NotifyInteract();
  Changed(ckProperty);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedSimpleControl,
              OXC_PROPERTY(Skin, &TEKOSkinnedSimpleControl::Skin, &TEKOSkinnedSimpleControl::SetSkin))

TEKOSkinnedSimpleControl::~TEKOSkinnedSimpleControl() {
  FreeAndNil(FSkin);
}

void TEKOSkinnedSimpleControl::DrawContent(TOXC2DRender* Render) {
  if (FSkin) FSkin->Draw(Render, Bounds());
}

// The attribute names come from virtual methods that saving asks too, so a descendant renames an
// attribute for both directions with one override. The loaded drawable is released into SetSkin,
// which takes it over; when none is found, the previous skin is dropped.
void TEKOSkinnedSimpleControl::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOBaseControl::LoadProperties(Filer, Node);
  if (Filer->Parts().Contains(sfpGraphics))
    SetSkin(LoadDrawable(Node, GetTextureAttributeName(), GetColorAttributeName()).release());
}

void TEKOSkinnedSimpleControl::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::SaveProperties(Filer, Node);
  if (Filer->Parts().Contains(sfpGraphics))
    SaveDrawable(Node, GetTextureAttributeName(), true, FSkin, GetColorAttributeName());
}

UnicodeString TEKOSkinnedSimpleControl::GetColorAttributeName() const {
  return u"background_color";
}

UnicodeString TEKOSkinnedSimpleControl::GetTextureAttributeName() const {
  return u"skin";
}

// ---------------------------------------------------------------------------------------------
TEKOSkinnedFloatContainer::TEKOSkinnedFloatContainer() {
  // A start value, not an edit: nobody hears of it.
  TEKOPlaceInfo* Place = PlaceInfo();
  // The handler is taken off for the one assignment and then put back; without that last step
  // later edits of the placement would go unheard.
  const TEKOPlaceInfo::TChangeEvent Handler = Place->OnChange();
  Place->SetOnChange(nullptr);
  Place->SetAnchors(akLeft | akTop | akRight);
  Place->SetOnChange(Handler);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedPaginatedContainer,
              OXC_PROPERTY(ActivePageIndex, &TEKOSkinnedPaginatedContainer::ActivePageIndex,
                           &TEKOSkinnedPaginatedContainer::SetActivePageIndex)
                  .Stored(false),
              OXC_PROPERTY(DefaultPageIndex, &TEKOSkinnedPaginatedContainer::DefaultPageIndex,
                           &TEKOSkinnedPaginatedContainer::SetDefaultPageIndex)
                  .Default(0),
              OXC_PROPERTY(RowCount, &TEKOSkinnedPaginatedContainer::RowCount,
                           &TEKOSkinnedPaginatedContainer::SetRowCount))

void TEKOSkinnedPaginatedContainer::AlignChildren() {
  // Hidden pages get the bounds too, so a page that becomes active already has its place.
  for (Integer I = 0; I < ControlCount(); ++I)
    Controls(I)->SetBounds(Bounds());
}

// Scales the background to cover the enlarged area with its proportions kept, then shifts it by
// the active page. For bounds of 1000 x 500 at 0,0, three pages in one row and an image of 1000 x
// 500, the area is 1200 x 500, the factors are 1.2 and 1.0, and the image is drawn 1200 x 600.
// Page 0 puts its left edge at 0, page 1 at -100 and page 2 at -200, where its right edge meets
// the container's.
void TEKOSkinnedPaginatedContainer::DrawContent(TOXC2DRender* Render) {
  TEKODrawable* Background = Skin();
  if (!Background) return;
  const TRect& R = Bounds();
  const TSize Image = Background->GetDefaultSize();
  // An image without a usable size has no proportions to keep and would make the divisions below
  // divide by zero, so it simply fills the bounds.
  if (Image.cx < 1 || Image.cy < 1) {
    Background->Draw(Render, R);
    return;
  }
  // 64-bit throughout: a view file may give any size, and the products below must not wrap.
  const Int64 W = static_cast<Int64>(R.Right) - R.Left;
  const Int64 H = static_cast<Int64>(R.Bottom) - R.Top;
  const Int64 Cols = ColumnCount();
  const Int64 Rows = FRowCount;
  // Each further column or row adds a tenth of the container to the area to cover.
  const Int64 CoverW = W + (W / 10) * (Cols - 1);
  const Int64 CoverH = H + (H / 10) * (Rows - 1);
  const Double KX = static_cast<Double>(CoverW) / Image.cx;
  const Double KY = static_cast<Double>(CoverH) / Image.cy;
  Double BW, BH;
  // The larger factor wins, so the other side comes out at least as long as needed and no strip
  // stays uncovered.
  if (KX >= KY) {
    BW = static_cast<Double>(CoverW);
    BH = std::nearbyint(Image.cy * KX);
  } else {
    BH = static_cast<Double>(CoverH);
    BW = std::nearbyint(Image.cx * KY);
  }
  // Without an active page the index is -1; the background then stands as for the first page.
  const Int64 Page = std::max(FActivePageIndex, 0);
  // A single column has no further page to slide to, and the test also keeps Cols - 1 from being a
  // zero divisor.
  const Double DX = Cols >= 2 ? std::trunc((BW - static_cast<Double>(W)) * Page / (Cols - 1)) : 0;
  const Double DY = Rows >= 2 ? std::trunc((BH - static_cast<Double>(H)) * Page / (Rows - 1)) : 0;
  auto Fit = [](Double V) {
    return RoundEven(std::clamp(V, static_cast<Double>(std::numeric_limits<Integer>::min()),
                                static_cast<Double>(std::numeric_limits<Integer>::max())));
  };
  // The right and bottom edges are counted from these rounded ones, so the image keeps its size
  // while it slides.
  const Integer Left = Fit(R.Left - DX);
  const Integer Top = Fit(R.Top - DY);
  Background->Draw(Render, TRect(Left, Top, Fit(Left + BW), Fit(Top + BH)));
}

void TEKOSkinnedPaginatedContainer::DrawChildren(TOXC2DRender* Render) {
  if (TEKOSkinnedContainer* Page = ActivePage()) Page->Draw(Render);
}

TEKOBaseControl* TEKOSkinnedPaginatedContainer::ControlAtPos(const TPoint& P) {
  TEKOSkinnedContainer* Page = ActivePage();
  return Page ? Page->HitTest(P) : nullptr;
}

void TEKOSkinnedPaginatedContainer::Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedContainer::Load(Filer, Node);
  // Read after the pages, so that the clamping sees them all.
  const TOXCXMLAttributes* A = Node->Attributes();
  // With three pages, a row count of 8 becomes 3 and a default page of 5 becomes 2. Before the
  // pages exist both would be clamped away.
  SetRowCount(A->GetValueAsInteger(u"row_count", 1));
  SetDefaultPageIndex(A->GetValueAsInteger(u"default_page_index", 0));
  // The ID is the name the pager is registered under, so a pager without one is not attached.
  if (Controller() && !ID().empty()) Controller()->AttachPager(this, ID(), nullptr, nullptr);
}

void TEKOSkinnedPaginatedContainer::Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedContainer::Save(Filer, Node);
  TOXCXMLAttributes* A = Node->Attributes();
  A->Add(u"row_count", FRowCount);
  // 0 is what loading assumes for a missing attribute, and -1 only means that there were no pages.
  if (FDefaultPageIndex > 0) A->Add(u"default_page_index", FDefaultPageIndex);
}

void TEKOSkinnedPaginatedContainer::InsertCheck(TEKOBaseControl* AControl) {
  // ActivePage casts its child to TEKOSkinnedContainer without a check and relies on this rule.
  if (!AControl->InheritsFrom(TEKOSkinnedContainer::StaticClass()))
    throw EInvalidInsert(
        Format(u"Only %s can be placed here", {TEKOSkinnedContainer::StaticClass()->ClassName()}));
}

void TEKOSkinnedPaginatedContainer::ChildrenChanged() {
  // While the container itself goes, its pages leave one by one: nobody is to hear of that.
  if (ComponentState().Contains(csDestroying)) return;
  // Setting the current value again runs it through the clamp: the first page added turns -1 into
  // 0, and removing one of three pages while index 2 is active gives 1.
  SetActivePageIndex(FActivePageIndex);
  SetRowCount(FRowCount);
}

TEKOSkinnedContainer* TEKOSkinnedPaginatedContainer::ActivePage() const {
  // The index can be out of date while the container is being destroyed, as ChildrenChanged then
  // no longer adjusts it.
  if (FActivePageIndex < 0 || FActivePageIndex >= ControlCount()) return nullptr;
  return static_cast<TEKOSkinnedContainer*>(Controls(FActivePageIndex));
}

// Seven pages in two rows give 3. The lower limit of 1 covers an empty container, so Cols - 1 in
// DrawContent does not go below 0.
Integer TEKOSkinnedPaginatedContainer::ColumnCount() const noexcept {
  return std::max(PageCount() / std::max(FRowCount, 1), 1);
}

// The empty case is split off because std::clamp needs its lower limit not to exceed the upper
// one, and here the limits would be 0 and -1.
Integer TEKOSkinnedPaginatedContainer::ClampPage(Integer Value) const noexcept {
  // No pages give -1.
  return PageCount() == 0 ? -1 : std::clamp(Value, 0, PageCount() - 1);
}

void TEKOSkinnedPaginatedContainer::SetActivePageIndex(Integer Value) {
  Value = ClampPage(Value);
  if (Value == FActivePageIndex) return;
  FActivePageIndex = Value;
  NotifyInteract();
  Changed(ckState);
}

void TEKOSkinnedPaginatedContainer::SetDefaultPageIndex(Integer Value) {
  Value = ClampPage(Value);
  // An unchanged default leaves the active page alone, so setting it again does not bring the view
  // back to that page.
  if (Value == FDefaultPageIndex) return;
  FDefaultPageIndex = Value;
  SetActivePageIndex(Value);
}

void TEKOSkinnedPaginatedContainer::SetRowCount(Integer Value) {
  // The minimum is taken first and the limit of 1 last, so that without pages the result is 1 and
  // not 0.
  FRowCount = std::max(std::min(Value, PageCount()), 1);
}
