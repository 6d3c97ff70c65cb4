#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "OXC/Base/OXC.MUI.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr const char16_t* SElementPrefix = u"com.orvo.skinengine.controls.";
constexpr const char16_t* SDragSortListView = u"com.orvo.skinengine.controls.SkinnedDragSortListView";

IEKODesigner*& Designer() noexcept {
  static IEKODesigner* Value = nullptr;
  return Value;
}

Boolean IsIdentifier(const UnicodeString& S) {
  if (S.empty()) return false;
  auto Letter = [](Char C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'_'; };
  if (!Letter(S[0])) return false;
  return std::all_of(S.begin() + 1, S.end(), [&](Char C) { return Letter(C) || (C >= u'0' && C <= u'9'); });
}

// "enabled" and its kind: an integer text is true when not zero, any other text when it is "true".
Boolean BooleanText(const UnicodeString& S) {
  Integer Value = 0;
  if (TryStrToInt(S, Value)) return Value != 0;
  return SameText(S, u"true");
}

UnicodeString AttributeOf(const TOXCXMLNode* Node, const UnicodeString& Name) {
  return Node->Attributes()->GetValue(Name);
}

// The views being loaded, outermost first, each with the level its root will hang below: a pager
// loading its pages' views while its own view loads adds to the chain.
struct TViewLoad {
  UnicodeString Name;
  Integer BaseLevel;
};

std::vector<TViewLoad>& ViewsLoading() {
  thread_local std::vector<TViewLoad> Chain;
  return Chain;
}

class TViewLoadScope {
 public:
  TViewLoadScope(const UnicodeString& Name, Integer BaseLevel) {
    ViewsLoading().push_back({Name, BaseLevel});
  }
  ~TViewLoadScope() { ViewsLoading().pop_back(); }
  TViewLoadScope(const TViewLoadScope&) = delete;
  TViewLoadScope& operator=(const TViewLoadScope&) = delete;
};

Integer LoadingBaseLevel() {
  return ViewsLoading().empty() ? 0 : ViewsLoading().back().BaseLevel;
}

// Placement expressions look controls up by ID at every evaluation, so one layout of a view asks
// FindInView once per reference; a walk over the whole tree each time makes that layout grow
// with the square of the view. The look-ups go through an index of the last tree asked instead,
// kept as long as no tree changes in a way that could change an answer: every new, moved,
// reordered, renamed or freed control moves the generation on, and the next look-up makes the
// index again.
thread_local UInt64 GTreeGeneration = 0;

void TreeChanged() noexcept {
  ++GTreeGeneration;
}

UnicodeString FoldedID(const UnicodeString& ID) {
  UnicodeString Folded = ID;
  // SameText folds ASCII letters only.
  for (Char& C : Folded)
    if (C >= u'a' && C <= u'z') C = static_cast<Char>(C - (u'a' - u'A'));
  return Folded;
}

struct TViewIndex {
  const TEKOBaseControl* Root = nullptr;  // only compared, never followed
  UInt64 Generation = 0;
  // The first control with each folded ID in FindControl's order.
  std::unordered_map<UnicodeString, TEKOBaseControl*> Controls;
};

TViewIndex& ViewIndex() {
  thread_local TViewIndex Index;
  return Index;
}

// A child before its own subtree, siblings in order: the first one met keeps the ID.
void IndexSubtree(TViewIndex& Index, const TEKOBaseControl* Control) {
  for (Integer I = 0; I < Control->ControlCount(); ++I) {
    TEKOBaseControl* Child = Control->Controls(I);
    Index.Controls.try_emplace(FoldedID(Child->ID()), Child);
    IndexSubtree(Index, Child);
  }
}

}  // namespace

IEKODesigner* EKODesigner() noexcept {
  return Designer();
}

void SetEKODesigner(IEKODesigner* Value) noexcept {
  Designer() = Value;
}

UnicodeString EKOViewRefersToItselfText() {
  return oxLangGet(u"Common", u"ViewRefersToItself", u"The view \"%s\" refers to itself");
}

UnicodeString EKOViewNestedTooDeeplyText() {
  return oxLangGet(u"Common", u"ViewNestedTooDeeply", u"The view \"%s\" is nested too deeply");
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOBindings, OXC_PROPERTY(Binder, &TEKOBindings::Binder, &TEKOBindings::SetBinder),
              OXC_PROPERTY(LinkHighlight, &TEKOBindings::LinkHighlight, &TEKOBindings::SetLinkHighlight),
              OXC_PROPERTY(LinkVisibility, &TEKOBindings::LinkVisibility, &TEKOBindings::SetLinkVisibility))

void TEKOBindings::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TEKOBindings*>(Source);
  if (!Other) return TPersistent::Assign(Source);
  SetBinder(Other->FBinder);
  SetLinkHighlight(Other->FLinkHighlight);
  SetLinkVisibility(Other->FLinkVisibility);
}

UnicodeString TEKOBindings::ToString() const {
  return FBinder.empty() ? ClassName() : FBinder;
}

void TEKOBindings::SetText(UnicodeString& Field, const UnicodeString& Value, Byte Kind) {
  if (Field == Value) return;
  // The controller finds the binding under the old text, so it hears before the text changes.
  if (FOwner && FOwner->Controller()) FOwner->Controller()->Rebind(Value, Field, Kind, FOwner);
  Field = Value;
}

void TEKOBindings::SetBinder(const UnicodeString& Value) {
  SetText(FBinder, Value, 0);
}

void TEKOBindings::SetLinkHighlight(const UnicodeString& Value) {
  SetText(FLinkHighlight, Value, 1);
}

void TEKOBindings::SetLinkVisibility(const UnicodeString& Value) {
  const Boolean Differs = FLinkVisibility != Value;
  SetText(FLinkVisibility, Value, 2);
  // Nothing drives the visibility any more: the control must not stay hidden by the old link.
  if (Differs && Value.empty() && FOwner) FOwner->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOBaseControl,
              OXC_PROPERTY(Bindings, &TEKOBaseControl::Bindings, &TEKOBaseControl::SetBindings),
              OXC_PROPERTY(Description, &TEKOBaseControl::Description, &TEKOBaseControl::SetDescription),
              OXC_PROPERTY(Enabled, &TEKOBaseControl::Enabled, &TEKOBaseControl::SetEnabled).Default(true),
              OXC_PROPERTY(ID, &TEKOBaseControl::ID, &TEKOBaseControl::SetID),
              OXC_PROPERTY(PlaceInfo, &TEKOBaseControl::PlaceInfo, &TEKOBaseControl::SetPlaceInfo),
              OXC_PROPERTY(ZOrder, &TEKOBaseControl::ZOrder, &TEKOBaseControl::SetZOrder).Stored(false))

TEKOBaseControl::TEKOBaseControl()
    : TOXCComponent(nullptr),
      FBindings(CreateObject<TEKOBindings>(this)),
      FPlaceInfo(MakeOwned<TEKOPlaceInfo>(
          this, TEKOPlaceInfo::TChangeEvent(this, &TEKOBaseControl::PlacementChanged))) {
  // A new control may take the place of a freed root that an index was made for.
  TreeChanged();
}

TEKOBaseControl::~TEKOBaseControl() {
  FPlaceInfo.reset();
  FreeAndNil(FBindings);
}

void TEKOBaseControl::BeforeDestruction() {
  Destroying();
  TreeChanged();
  // The controller holds the control only through its binder and binding links: they go first,
  // without a report, as an emptied binding text would take them.
  if (FController) FController->Unbind(this);
  SetParent(nullptr);
  // Each child leaves through SetParent as well, so that no Children list ever holds a freed
  // control and this control's reaction to a leaving child runs while both are whole.
  while (!FChildren.empty())
    FreeObject(FChildren.back());
  TOXCComponent::BeforeDestruction();
}

TOwned<TEKOBaseControl> TEKOBaseControl::CreateOfClass(TClass AClass, TEKOSkin* ASkin,
                                                       TEKOActivityController* AController) {
  if (!AClass || !AClass->InheritsFrom(TEKOBaseControl::StaticClass()) || !AClass->Factory)
    throw EInvalidArgument(Format(u"Class \"%s\" is not valid class", {AClass ? AClass->ClassName() : u""}));
  // The skin and the controller are in place before AfterConstruction, so that derived parts made
  // there (drawables of the skin, a pager's registration) see them.
  auto* Control = static_cast<TEKOBaseControl*>(AClass->Factory());
  Control->FSkin = ASkin;
  Control->FController = AController;
  ox_detail::CompleteCreation(Control);
  return TOwned<TEKOBaseControl>(Control);
}

TEKOBaseControl* TEKOBaseControl::CreateChild(TClass AClass, TEKOBaseControl* AParent,
                                              const UnicodeString& AID) {
  TOwned<TEKOBaseControl> Child =
      CreateOfClass(AClass, AParent ? AParent->FSkin : nullptr, AParent ? AParent->FController : nullptr);
  Child->FID = AID;
  TreeChanged();
  Child->SetParent(AParent);
  // From here on the parent owns it as a component.
  return Child.release();
}

// ---------------------------------------------------------------------------------------------
void TEKOBaseControl::AlignChildren() {
  for (size_t I = 0; I < FChildren.size(); ++I)
    FChildren[I]->Align(FBounds);
}

void TEKOBaseControl::Changed(TEKOChangeKind Kind) {
  if (Kind == ckPlacement) {
    if (Designer()) Designer()->Changed(this, ckProperty);
    // A control reading its element reports each placement value it sets, but its tree has no
    // bounds yet and is laid out by its caller once it is whole: laying the siblings out at every
    // value would place every subtree read so far again, and the view's loading would grow with
    // the square of its width.
    TEKOBaseControl* P = Parent();
    if (P && !ComponentState().Contains(csLoading)) P->AlignChildren();
  }
  if (Designer()) Designer()->Changed(this, Kind);
}

void TEKOBaseControl::DrawChildren(TOXC2DRender* Render) {
  for (TEKOBaseControl* Child : FChildren)
    if (Child->IsVisible()) Child->Draw(Render);
}

void TEKOBaseControl::BeforeLoadChildren(TEKOSkinFiler*, const TOXCXMLNode*) {}

void TEKOBaseControl::LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  for (const TOXCXMLNode* Element : Node->SubNodes()) {
    TClass Class = FindControlClass(Element->NodeName());
    CheckChildLevel();
    CreateChild(Class, this, UnicodeString())->Load(Filer, Element);
  }
}

void TEKOBaseControl::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpName)) {
    FID = AttributeOf(Node, u"name");
    TreeChanged();
  }
  if (Parts.Contains(sfpOther)) {
    SetDescription(AttributeOf(Node, u"description"));
    const TOXCXMLAttributes* A = Node->Attributes();
    SetEnabled(A->Contains(u"enabled") ? BooleanText(A->GetValue(u"enabled")) : true);
  }
  if (Parts.Contains(sfpPlacement)) FPlaceInfo->LoadFromXML(Node);
  if (Parts.Contains(sfpBindings)) {
    FBindings->SetBinder(AttributeOf(Node, u"binder"));
    FBindings->SetLinkHighlight(AttributeOf(Node, u"bHighlight"));
    FBindings->SetLinkVisibility(AttributeOf(Node, u"bVisibility"));
  }
}

void TEKOBaseControl::SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  Node->ReserveSubNodes(Node->Count() + ControlCount());
  // Siblings are mostly of one class: its element name is made once for a run of them.
  TClass NameClass = nullptr;
  UnicodeString Name;
  for (const TEKOBaseControl* Child : FChildren) {
    if (Child->ClassType() != NameClass) {
      Name = GetElementName(Child->ClassType());
      NameClass = Child->ClassType();
    }
    Child->Save(Filer, Node->Add(Name));
  }
}

void TEKOBaseControl::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpBindings)) {
    if (!FBindings->Binder().empty()) A->Add(u"binder", FBindings->Binder());
    if (!FBindings->LinkHighlight().empty()) A->Add(u"bHighlight", FBindings->LinkHighlight());
    if (!FBindings->LinkVisibility().empty()) A->Add(u"bVisibility", FBindings->LinkVisibility());
  }
  if (Parts.Contains(sfpPlacement)) FPlaceInfo->SaveToXML(Node);
  if (Parts.Contains(sfpName) && !FID.empty()) A->Add(u"name", FID);
  if (Parts.Contains(sfpOther)) {
    if (!FDescription.empty()) A->Add(u"description", FDescription);
    if (!FEnabled) A->Add(u"enabled", u"0");
  }
}

void TEKOBaseControl::SetBounds(const TRect& R) {
  FBounds = R;
  AlignChildren();
}

void TEKOBaseControl::GetLinkedViews(TOXCStringList* List) {
  for (TEKOBaseControl* Child : FChildren)
    Child->GetLinkedViews(List);
}

TEKOBaseControl* TEKOBaseControl::HitTest(const TPoint& P) {
  if (P.X < FBounds.Left || P.Y < FBounds.Top || P.X >= FBounds.Right || P.Y >= FBounds.Bottom)
    return nullptr;
  TEKOBaseControl* Hit = ControlAtPos(P);
  return Hit ? Hit : this;
}

TEKOBaseControl* TEKOBaseControl::ControlAtPos(const TPoint& P) {
  for (auto It = FChildren.rbegin(); It != FChildren.rend(); ++It)
    if ((*It)->IsVisible())
      if (TEKOBaseControl* Hit = (*It)->HitTest(P)) return Hit;
  return nullptr;
}

Boolean TEKOBaseControl::IsAutoHidden() const {
  return FAutoHidden;
}

void TEKOBaseControl::Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  FComponentState.Include(csLoading);
  TScopeExit EndLoading([this] { FComponentState.Exclude(csLoading); });
  LoadProperties(Filer, Node);
  BeforeLoadChildren(Filer, Node);
  LoadChildren(Filer, Node);
}

void TEKOBaseControl::Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  SaveProperties(Filer, Node);
  SaveChildren(Filer, Node);
}

void TEKOBaseControl::InsertCheck(TEKOBaseControl*) {}

void TEKOBaseControl::ChildrenChanged() {}

// ---------------------------------------------------------------------------------------------
TEKOBaseControl* TEKOBaseControl::Parent() const noexcept {
  return static_cast<TEKOBaseControl*>(Owner());
}

TEKOBaseControl* TEKOBaseControl::Controls(Integer Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EInvalidArgument(
        Format(u"Index out of bounds (%d/%d), (%s.%s)", {Index, ControlCount(), ClassName(), FID}));
  return FChildren[static_cast<size_t>(Index)];
}

Boolean TEKOBaseControl::ContainsControl(const TEKOBaseControl* AControl) const {
  // Climbing from AControl is bounded by its level; the tree below this one may be wide.
  for (const TEKOBaseControl* P = AControl ? AControl->Parent() : nullptr; P; P = P->Parent())
    if (P == this) return true;
  return false;
}

Boolean TEKOBaseControl::CanSetParent(const TEKOBaseControl* AParent) const {
  return !AParent || (AParent != this && !ContainsControl(AParent));
}

void TEKOBaseControl::SetParent(TEKOBaseControl* AParent) {
  TEKOBaseControl* Old = Parent();
  if (AParent == Old || !CanSetParent(AParent)) return;
  if (AParent) {
    AParent->InsertCheck(this);
    if (AParent->Level() + Height() > EKOMaxViewDepth) {
      const TEKOBaseControl* Root = AParent;
      while (Root->Parent())
        Root = Root->Parent();
      throw EInvalidInsert(Format(EKOViewNestedTooDeeplyText(), {Root->FID}));
    }
  }
  if (Old) {
    Old->FChildren.erase(std::find(Old->FChildren.begin(), Old->FChildren.end(), this));
    Old->RemoveComponent(this);
  }
  if (AParent) {
    AParent->InsertComponent(this);
    AParent->FChildren.push_back(this);
  }
  TreeChanged();
  if (Old) Old->ChildrenChanged();
  if (AParent) AParent->ChildrenChanged();
  Changed(ckStructure);
}

Integer TEKOBaseControl::ZOrder() const {
  const TEKOBaseControl* P = Parent();
  if (!P) return 0;
  return static_cast<Integer>(std::find(P->FChildren.begin(), P->FChildren.end(), this) -
                              P->FChildren.begin());
}

void TEKOBaseControl::SetZOrder(Integer Value) {
  TEKOBaseControl* P = Parent();
  if (!P || Value < 0 || Value >= P->ControlCount()) return;
  const Integer Current = ZOrder();
  if (Value == Current) return;
  P->FChildren.erase(P->FChildren.begin() + Current);
  P->FChildren.insert(P->FChildren.begin() + Value, this);
  TreeChanged();
  Changed(ckStructure);
}

TEKOBaseControl* TEKOBaseControl::FindControl(const UnicodeString& AID) const {
  for (TEKOBaseControl* Child : FChildren) {
    if (Child->FID.size() == AID.size() && SameText(Child->FID, AID)) return Child;
    if (TEKOBaseControl* Hit = Child->FindControl(AID)) return Hit;
  }
  return nullptr;
}

TEKOBaseControl* TEKOBaseControl::FindInView(const TObject* Context, const UnicodeString& AID) {
  auto* Control = dynamic_cast<const TEKOBaseControl*>(Context);
  return Control ? FindInTree(Control, AID) : nullptr;
}

TEKOBaseControl* TEKOBaseControl::FindInTree(const TEKOBaseControl* Control, const UnicodeString& AID) {
  while (Control->Parent())
    Control = Control->Parent();
  TViewIndex& Index = ViewIndex();
  if (Index.Root != Control || Index.Generation != GTreeGeneration) {
    Index.Controls.clear();
    Index.Root = Control;
    Index.Generation = GTreeGeneration;
    IndexSubtree(Index, Control);
  }
  const auto Found = Index.Controls.find(FoldedID(AID));
  return Found == Index.Controls.end() ? nullptr : Found->second;
}

Integer TEKOBaseControl::Level() const noexcept {
  Integer Result = 1;
  for (const TEKOBaseControl* P = Parent(); P; P = P->Parent())
    ++Result;
  return Result;
}

Integer TEKOBaseControl::Height() const {
  Integer Below = 0;
  for (const TEKOBaseControl* Child : FChildren)
    Below = std::max(Below, Child->Height());
  return Below + 1;
}

Boolean TEKOBaseControl::IsBuiltInID() const {
  return !FID.empty() && !FID.starts_with(u"id/custom:") && !FID.starts_with(u"_");
}

Integer TEKOBaseControl::Scale(Integer Value) const {
  const Single Density = FSkin ? FSkin->Details()->Density() : 1.0f;
  // The default rounding mode rounds halves to even. A density from a file may be anything: the
  // product stops at the Integer range (and a product that is no number counts as 0), so that no
  // conversion leaves it.
  const double Scaled = std::nearbyint(static_cast<double>(static_cast<Single>(Value) * Density));
  if (!(Scaled == Scaled)) return 0;
  return static_cast<Integer>(
      std::clamp<double>(Scaled, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// ---------------------------------------------------------------------------------------------
void TEKOBaseControl::SetDescription(const UnicodeString& Value) {
  if (FDescription == Value) return;
  FDescription = Value;
  Changed(ckDescription);
}

void TEKOBaseControl::SetEnabled(Boolean Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed(ckProperty);
}

void TEKOBaseControl::SetID(const UnicodeString& Value) {
  if (FID == Value) return;
  if (IsBuiltInID()) throw EInvalidInsert(u"You cannot change an ID of built-in object");
  if (!Value.empty() && !IgnoreIDRules) {
    if (!Value.starts_with(u"_")) throw EInvalidInsert(u"Custom ID must start with \"_\" character");
    if (!IsIdentifier(Value)) throw EInvalidInsert(Format(u"The \"%s\" is invalid for ID", {Value}));
  }
  // The interact controllers know controls by ID; the binders know them by their Binder text,
  // which a new ID leaves as it is.
  if (FController && !Value.empty()) FController->RenameInteract(FID, Value);
  FID = Value;
  TreeChanged();
  Changed(ckStructure);
}

void TEKOBaseControl::InitBuiltInID(const UnicodeString& Value) {
  FID = Value;
  TreeChanged();
}

void TEKOBaseControl::SetVisible(Boolean Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed(ckState);
}

void TEKOBaseControl::SetAutoHidden(Boolean Value) {
  if (FAutoHidden == Value) return;
  FAutoHidden = Value;
  Changed(ckState);
}

void TEKOBaseControl::ApplyBinder() {
  if (FController && !FBindings->Binder().empty()) FController->ApplyBinder(FBindings->Binder(), this);
}

void TEKOBaseControl::NotifyInteract() {
  if (ComponentState().Contains(csDestroying)) return;
  if (FInteractEvent) FInteractEvent->Interact(this);
}

// ---------------------------------------------------------------------------------------------
void TEKOBaseControl::PlacementChanged(TPersistent*) {
  Changed(ckPlacement);
}

void TEKOBaseControl::DrawableChanged(TObject*) {
  Changed(ckPlacement);
}

void TEKOBaseControl::SetOwnedDrawable(TEKODrawable*& Field, TEKODrawable* Value) {
  if (Value != Field) {
    TEKODrawable* Old = Field;
    Field = Value;
    if (Value) Value->SetOnChange(TNotifyEvent(this, &TEKOBaseControl::DrawableChanged));
    FreeObject(Old);
  }
  Changed(ckPlacement);
}

void TEKOBaseControl::Align(const TRect& ParentRect) {
  SetBounds(FPlaceInfo->CalcBounds(ParentRect));
  Boolean Hidden = false;
  try {
    Hidden = FPlaceInfo->EvaluateAutoHide();
  } catch (const Exception&) {
    // A condition that cannot be evaluated (a division by a width of 0, a width plus a text)
    // leaves the control shown; raising here would stop every layout of the view.
    Hidden = false;
  }
  SetAutoHidden(Hidden);
}

void TEKOBaseControl::Realign() {
  AlignChildren();
  for (TEKOBaseControl* Child : FChildren)
    Child->Realign();
}

void TEKOBaseControl::Draw(TOXC2DRender* Render) {
  TEKOClipGuard Clip(Render, FBounds);
  if (!Clip.Active()) return;
  DrawContent(Render);
  DrawChildren(Render);
}

// ---------------------------------------------------------------------------------------------
TOwned<TEKODrawable> TEKOBaseControl::LoadDrawable(const TOXCXMLNode* Node, const UnicodeString& TextureAttr,
                                                   const UnicodeString& ColorAttr) const {
  if (Node->Attributes()->Contains(TextureAttr)) {
    auto Texture = MakeOwned<TEKOTexture>(FSkin);
    Texture->LoadFromXML(Node, TextureAttr);
    return Texture;
  }
  if (Node->Attributes()->Contains(ColorAttr)) {
    auto Color = MakeOwned<TEKOColor>(FSkin);
    Color->LoadFromXML(Node, ColorAttr);
    return Color;
  }
  return nullptr;
}

TOwned<TEKODrawable> TEKOBaseControl::LoadDrawable(const TOXCXMLNode* Node, const UnicodeString& Name) const {
  return LoadDrawable(Node, Name, Name + u"_color");
}

void TEKOBaseControl::SaveDrawable(TOXCXMLNode* Node, const UnicodeString& TextureAttr, Boolean SkipEmpty,
                                   const TEKODrawable* Drawable, const UnicodeString& ColorAttr) {
  if (!Drawable) return;
  if (dynamic_cast<const TEKOColor*>(Drawable))
    Drawable->SaveToXML(Node, ColorAttr, SkipEmpty);
  else if (dynamic_cast<const TEKOTexture*>(Drawable))
    Drawable->SaveToXML(Node, TextureAttr, SkipEmpty);
  else
    throw ENotSupportedException(Format(u"The %s was not supported", {Drawable->ClassName()}));
}

void TEKOBaseControl::SaveDrawable(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipEmpty,
                                   const TEKODrawable* Drawable) {
  SaveDrawable(Node, Name, SkipEmpty, Drawable, Name + u"_color");
}

// ---------------------------------------------------------------------------------------------
TClass TEKOBaseControl::FindControlClass(const UnicodeString& ElementName) {
  if (ElementName == SDragSortListView)
    if (TClass ListView = GetClass(u"TEKOSkinnedListView")) return ListView;
  const size_t Dot = ElementName.rfind(u'.');
  const UnicodeString Short = Dot == UnicodeString::npos ? ElementName : ElementName.substr(Dot + 1);
  TClass Class = GetClass(u"TEKO" + Short);
  if (!Class) throw EInvalidArgument(Format(u"Class \"%s\" was not found", {ElementName}));
  if (!Class->InheritsFrom(TEKOBaseControl::StaticClass()))
    throw EInvalidArgument(Format(u"Class \"%s\" is not valid class", {ElementName}));
  return Class;
}

UnicodeString TEKOBaseControl::GetElementName(TClass AClass) {
  const UnicodeString Name = AClass ? AClass->ClassName() : UnicodeString();
  if (!Name.starts_with(u"TEKO")) throw EInvalidArgument(Format(u"The %s is incorrect class name", {Name}));
  return SElementPrefix + Name.substr(4);
}

void TEKOBaseControl::CheckChildLevel() const {
  if (LoadingBaseLevel() + Level() + 1 <= EKOMaxViewDepth) return;
  const TEKOBaseControl* Root = this;
  while (Root->Parent())
    Root = Root->Parent();
  throw EInvalidArgument(Format(EKOViewNestedTooDeeplyText(),
                                {ViewsLoading().empty() ? Root->FID : ViewsLoading().back().Name}));
}

TEKOBaseControl* TEKOBaseControl::LoadView(TEKOSkinFiler* Filer, const UnicodeString& ViewName,
                                           TEKOActivityController* AController, TEKOBaseControl* AParent,
                                           TEKOViewTarget& Target) {
  for (const TViewLoad& Outer : ViewsLoading())
    if (SameText(Outer.Name, ViewName))
      throw EInvalidArgument(Format(EKOViewRefersToItselfText(), {ViewName}));
  // The parent may itself belong to a tree still being read, which hangs at the outer base level.
  const Integer BaseLevel = AParent ? LoadingBaseLevel() + AParent->Level() : 0;
  if (BaseLevel + 1 > EKOMaxViewDepth)
    throw EInvalidArgument(Format(EKOViewNestedTooDeeplyText(), {ViewName}));
  TViewLoadScope Scope(ViewName, BaseLevel);
  TOwned<TOXCXMLDocument> Document = Filer->Load(ViewName, Target);
  const TOXCXMLNode* Element = Document->GetSubNode(0);
  if (!Element) throw EInvalidArgument(Format(u"Unable to load %s view. XML is empty", {ViewName}));
  // Until it is placed under the parent, the partly read tree is freed with Root on any error.
  TOwned<TEKOBaseControl> Root =
      CreateOfClass(FindControlClass(Element->NodeName()), Filer->Skin(), AController);
  Root->Load(Filer, Element);
  if (Root->FID.empty()) {
    Root->FID = ViewName;
    TreeChanged();
  }
  Root->SetParent(AParent);
  return Root.release();
}

void TEKOBaseControl::SaveView(TEKOSkinFiler* Filer, const UnicodeString& ViewName,
                               const TEKOBaseControl* Root) {
  if (ViewName.empty()) throw EInvalidArgument(u"ViewName is not specified");
  TOXCXMLDocument Document;
  Root->Save(Filer, Document.Add(GetElementName(Root->ClassType())));
  Filer->Save(ViewName, &Document, Filer->Target());
}
