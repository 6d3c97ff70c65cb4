/*
 * Supplies the default behaviour that screen descriptors inherit, the map of standard elements,
 * the registry that finds a descriptor by its view name, and a helper that adds a control a view
 * lacks. CreateView is the fixed sequence that turns a view file into a ready preview, and
 * descriptors change its steps by overriding the virtual methods it calls. GetStandardElements
 * lets those same overrides fill a map, then can drop whatever the view already has. The
 * descriptors are stateless, so the only data shared between calls is the registry's list.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"

#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Messages.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

// ---------------------------------------------------------------------------------------------
// TEKOElementMap

void TEKOElementMap::Add(const UnicodeString& ID, TClass ControlClass) {
  Add(ID, ControlClass, nullptr, {});
}

void TEKOElementMap::Add(const UnicodeString& ID, TClass ControlClass, TInitializer Initializer,
                         std::vector<UnicodeString> SubElements) {
  FItems[ID] = TElementInfo{ControlClass, std::move(SubElements), std::move(Initializer)};
}

Boolean TEKOElementMap::Contains(const UnicodeString& ID) const {
  return FItems.count(ID) != 0;
}

void TEKOElementMap::Remove(const UnicodeString& ID) {
  FItems.erase(ID);
}

Boolean TEKOElementMap::TryGetInfo(const UnicodeString& ID, TElementInfo& Info) const {
  const auto It = FItems.find(ID);
  if (It == FItems.end()) {
    // Info is reset on a miss, so a caller that reuses one record for several lookups doesn't keep
    // the previous element's class or initializer.
    Info = TElementInfo{};
    return false;
  }
  Info = It->second;
  return true;
}

Integer TEKOElementMap::Count() const noexcept {
  return static_cast<Integer>(FItems.size());
}

TOwned<TOXCStringList> TEKOElementMap::ToStrings() const {
  auto List = MakeOwned<TOXCStringList>();
  for (const auto& Item : FItems)
    List->Add(Item.first);
  List->Sort();
  return List;
}

// ---------------------------------------------------------------------------------------------
// TEKOWindowInfo

TOwned<TEKOBaseControl> TEKOWindowInfo::LoadView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                                 TEKOViewTarget& Target) const {
  return TOwned<TEKOBaseControl>(
      TEKOBaseControl::LoadView(Filer, GetFileName(), Controller, nullptr, Target));
}

void TEKOWindowInfo::Setup(TEKOSkinFiler*, TEKOBaseControl*, TEKOActivityController*) const {}

void TEKOWindowInfo::PopulateElements(TEKOElementMap*) const {}

void TEKOWindowInfo::PopulateItemElements(const UnicodeString&, TEKOElementMap*) const {}

void TEKOWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  Callback(u"dialogs.action.menu");
}

void TEKOWindowInfo::PopulateLinks(const TEKONameCallback&) const {}

void TEKOWindowInfo::PopulateValues(const TEKONameCallback&) const {}

void TEKOWindowInfo::Validate(TEKOBaseControl*, const TEKOValidateCallback&) const {}

void TEKOWindowInfo::FillDemoData(TEKOBaseControl* Root, TEKOActivityController* Controller) const {
  Controller->AttachInteractControllers(Root);
}

void TEKOWindowInfo::SaveView(TEKOSkinFiler* Filer, const TEKOBaseControl* Root) const {
  TEKOBaseControl::SaveView(Filer, GetFileName(), Root);
}

Boolean TEKOWindowInfo::SupportsMode(Integer Mode) const {
  return Mode == EKOPreviewModeDefault;
}

void TEKOWindowInfo::AfterLoad(TEKOBaseControl*, Integer) const {}

TOwned<TEKOBaseControl> TEKOWindowInfo::CreateView(TEKOSkinFiler* Filer, TEKOActivityController* Controller,
                                                   TEKOViewTarget& Target) const {
  // From here the returned owner holds the root, so an exception in a later step frees the
  // half-prepared view.
  TOwned<TEKOBaseControl> Root = LoadView(Filer, Controller, Target);
  // The screen's root carries the screen's name, whatever its file says, so that the descriptor
  // and the design surface find it again; a built-in ID from the file would make SetID refuse.
  Root->InitBuiltInID(GetFileName());
  // Setup comes before the other two steps because they work on the tree it completes: a list
  // screen loads its sample rows here, and AfterLoad then chooses which of them the mode shows.
  Setup(Filer, Root.get(), Controller);
  FillDemoData(Root.get(), Controller);
  AfterLoad(Root.get(), EKOPreviewModeDefault);
  return Root;
}

namespace {
// Depth first, the control before its subtree.
template <typename F>
void ForEachInTree(TEKOBaseControl* Control, const F& Visit) {
  Visit(Control);
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    ForEachInTree(Control->Controls(I), Visit);
}
}  // namespace

// Works in three steps: find the scope Control belongs to, let the descriptor's overrides fill the
// map for it, then optionally remove what is present. A null Control gives an empty map, not a
// null result.
TOwned<TEKOElementMap> TEKOWindowInfo::GetStandardElements(TEKOBaseControl* Control,
                                                           Boolean MissingOnly) const {
  auto Map = MakeOwned<TEKOElementMap>();
  if (!Control) return Map;
  TEKOBaseControl* Scope = Control;
  TEKOBaseControl* Item = nullptr;
  // Climbs from Control itself towards the root and stops at the nearest list item. Without one,
  // Scope ends as the topmost ancestor, so the answer is the same for every control outside a list
  // item.
  for (TEKOBaseControl* C = Control; C; C = C->Parent()) {
    Scope = C;
    if (C->InheritsFrom(TEKOSkinnedListViewItem::StaticClass())) {
      Item = C;
      break;
    }
  }
  if (Item) {
    // The item's ID serves as the item view name, which overrides use to tell one kind of row from
    // another.
    PopulateItemElements(Item->ID(), Map.get());
  } else {
    PopulateElements(Map.get());
    ForEachInTree(Scope, [&](TEKOBaseControl* C) {
      // The class must match exactly; a descendant of the paginated container gets no tab buttons.
      // The leading underscore marks a custom ID.
      if (C->ClassType() != TEKOSkinnedPaginatedContainer::StaticClass() || !C->ID().starts_with(u"_"))
        return;
      // Each direct child counts as a page, numbered from 1: a container "_pages" with three
      // children adds "_pages_tab1", "_pages_tab2" and "_pages_tab3".
      for (Integer N = 1; N <= C->ControlCount(); ++N)
        Map->Add(C->ID() + u"_tab" + IntToStr(N), TEKOSkinnedButton::StaticClass());
    });
  }
  if (MissingOnly) {
    // The loop runs over a separate list of IDs, so removing entries from the map can't disturb
    // it.
    const TOwned<TOXCStringList> IDs = Map->ToStrings();
    for (Integer I = 0; I < IDs->Count(); ++I) {
      const UnicodeString ID = IDs->GetString(I);
      // The search covers Scope only: inside a list item, an element with the same ID elsewhere on
      // the screen doesn't count as present. Scope's own ID is compared too, ignoring case, while
      // Remove gets the map's own spelling, which its exact keys need.
      if (Scope->FindControl(ID) || SameText(Scope->ID(), ID)) Map->Remove(ID);
    }
  }
  return Map;
}

void TEKOWindowInfo::CheckElement(TEKOBaseControl* Root, const UnicodeString& ID,
                                  const TEKOValidateCallback& Callback) const {
  if (Root->FindControl(ID) || SameText(Root->ID(), ID)) return;
  // The text comes from a language file translators edit: one with another specifier than a
  // single "%s" must not make every validation of the view raise.
  const UnicodeString Text = sWarningStandardElementNeeded();
  UnicodeString Warning;
  try {
    // With the text "Add %s" and the ID "dialogs.title" the warning is "Add dialogs.title". With
    // "Add %s to %s" the second argument is missing, Format raises, and the handler reports "Add
    // %s to %s dialogs.title".
    Warning = Format(Text, {ID});
  } catch (const Exception&) {
    Warning = Text + u" " + ID;
  }
  Callback(Warning, EKOSeverityCriticalWarning);
}

// ---------------------------------------------------------------------------------------------
// TEKOCustomDialogWindowInfo

TEKOWindowInfoClass TEKOCustomDialogWindowInfo::Class() noexcept {
  // Built on the first call and kept until the program ends, so the pointer stays valid and can be
  // compared to identify the class.
  static const TEKOCustomDialogWindowInfo Instance;
  return &Instance;
}

// A descriptor that still inherits this must not be registered: Find asks each entry for its file
// name in turn, so the exception would break the lookup of any screen registered after it.
UnicodeString TEKOCustomDialogWindowInfo::GetFileName() const {
  throw EAbstractError(u"Abstract Error");
}

void TEKOCustomDialogWindowInfo::PopulateElements(TEKOElementMap* Map) const {
  TEKOWindowInfo::PopulateElements(Map);
  Map->Add(u"dialogs.title", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"dialogs.description", TEKOSkinnedLabel::StaticClass());
  Map->Add(u"dialogs.action.back", TEKOSkinnedButton::StaticClass());
}

void TEKOCustomDialogWindowInfo::PopulateActions(const TEKONameCallback& Callback) const {
  TEKOWindowInfo::PopulateActions(Callback);
  Callback(u"dialogs.value.info");
}

// ---------------------------------------------------------------------------------------------
// TEKOWindowInfoRepository

namespace {
// A local static exists from the first call on, so registration works even during the start-up of
// other units. The reference lets callers change the one shared list.
std::vector<TEKOWindowInfoClass>& Registry() {
  static std::vector<TEKOWindowInfoClass> Items;
  return Items;
}
}  // namespace

// Duplicates are not rejected. If two descriptors share a file name, Find returns the one
// registered first.
void TEKOWindowInfoRepository::Register(TEKOWindowInfoClass AClass) {
  Registry().push_back(AClass);
}

Integer TEKOWindowInfoRepository::Count() noexcept {
  return static_cast<Integer>(Registry().size());
}

TEKOWindowInfoClass TEKOWindowInfoRepository::Items(Integer Index) {
  // With five entries the valid indexes are 0 to 4; with an empty registry every index raises.
  if (Index < 0 || Index >= Count())
    throw EArgumentOutOfRangeException(Format(u"Index out of bounds (%d/%d)", {Index, Count()}));
  return Registry()[size_t(Index)];
}

Boolean TEKOWindowInfoRepository::Find(const UnicodeString& ViewName, TEKOWindowInfoClass& AClass) {
  for (TEKOWindowInfoClass C : Registry())
    if (SameText(C->GetFileName(), ViewName)) {
      AClass = C;
      return true;
    }
  // A failed search overwrites AClass with null, so callers must check the result before using it.
  AClass = nullptr;
  return false;
}

// Drops only the pointers; the list doesn't own the descriptors.
void TEKOWindowInfoRepository::Clear() noexcept {
  Registry().clear();
}

// ---------------------------------------------------------------------------------------------
// TEKOConvertView

void TEKOConvertView::EnsureElement(TEKOBaseControl* Root, TClass AClass, const UnicodeString& VisibilityLink,
                                    const UnicodeString& BinderID) {
  Boolean Found = false;
  ForEachInTree(Root, [&](TEKOBaseControl* C) {
    // One control must meet both conditions: a control with the right binder but an unrelated
    // class doesn't count, and a new one is still added. The added control meets both, so
    // repeating the call adds nothing.
    Found = Found || (C->InheritsFrom(AClass) && SameText(C->Bindings()->Binder(), BinderID));
  });
  if (Found) return;
  TEKOBaseControl* Control = TEKOBaseControl::CreateChild(AClass, Root, UnicodeString());
  Control->Bindings()->SetBinder(BinderID);
  Control->Bindings()->SetLinkVisibility(VisibilityLink);
  Control->PlaceInfo()->Size()->SetSize(TSize{80, 80});
}
