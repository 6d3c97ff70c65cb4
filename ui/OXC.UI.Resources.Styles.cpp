// The styles of OXC.UI.Resources: the resource maps per kind, the style base with its provider
// chain, refresh, DPI and colour-schema passes, and the property walks over styles.
#include <unordered_set>
#include <vector>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "ui/OXC.UI.Resources.h"

// Writes through the property run SetCollection, so a collection set by streaming also moves the
// listener and refreshes the style.
OXC_PUBLISHED(TOXCStyle, OXC_PROPERTY(Collection, &TOXCStyle::Collection, &TOXCStyle::SetCollection))

// =============================================================================================
// TOXCStyleMap

template <class T>
TOXCStyleMap<T>::TOXCStyleMap(TOXCStyle* AStyle)
    : TBase(TDictionaryOwnerships{doOwnsValues}), FStyle(AStyle) {}

// Looks without making anything: nullptr means that nobody has asked GetResource for this index
// yet. The cast relies on each value of the map being a T, as those added by GetResource are.
template <class T>
T* TOXCStyleMap<T>::Find(Integer Index) const {
  TOXCResource* Resource = nullptr;
  return TryGetValue(Index, Resource) ? static_cast<T*>(Resource) : nullptr;
}

template <class T>
T* TOXCStyleMap<T>::GetResource(Integer Index) {
  // A resource comes into being on the first request for its index, and later requests return the
  // same object.
  if (T* Found = Find(Index)) return Found;
  auto Made = MakeOwned<T>(FStyle);
  // Made later than a DPI change, it is still at the style's DPI.
  Made->SetTargetDPI(FStyle->TargetDPI());
  // The map owns its values, so ownership passes in two steps: Made still frees the resource if
  // Add throws, and lets go only once the map holds it.
  Add(Index, Made.get());
  return Made.release();
}

template <class T>
void TOXCStyleMap<T>::Assign(const TOXCStyleMap& Source) {
  // Without this test Clear would empty the source as well, and nothing would be left to copy.
  if (&Source == this) return;
  // Frees the resources held so far; pointers that GetResource or Find handed out earlier are dead
  // after an Assign.
  Clear();
  for (const auto& Item : Source) {
    auto* From = static_cast<T*>(Item.Value);
    T* To = GetResource(Item.Key);
    TUpdateScope Update(*To);
    // The defaults first: a resource that follows its default ID, or falls back to its default
    // value, must keep doing so in the copy.
    if constexpr (requires(T * Resource) { Resource->DefaultValue(); })
      To->InitializeDefaults(From->DefaultID(), From->DefaultValue());
    else
      To->SetDefaultID(From->DefaultID());
    // Compiled for colour maps only, so the other kinds need no such member.
    if constexpr (std::is_base_of_v<TOXCResourceColor, T>) To->SetAlphaSupported(From->AlphaSupported());
    To->Assign(From);
  }
}

template <class T>
void TOXCStyleMap<T>::EnumResources(const std::function<void(TOXCResource* Resource)>& Proc) const {
  // A procedure may make or free resources: it walks a copy.
  std::vector<TOXCResource*> Resources;
  Resources.reserve(static_cast<size_t>(Count()));
  for (const auto& Item : *this)
    Resources.push_back(Item.Value);
  for (TOXCResource* Resource : Resources)
    Proc(Resource);
}

template <class T>
void TOXCStyleMap<T>::RefreshResources() {
  // Resolving asks collections only; no resource of the map comes or goes meanwhile.
  for (const auto& Item : *this) {
    TOXCResource* Resource = Item.Value;
    TUpdateScope Update(*Resource);
    // The cache goes before the resolving below, which could otherwise be answered with what was
    // found earlier.
    Resource->ClearCache();
    // Nil: resolve everything again (a font also resolves its colour's ID).
    Resource->ResourceChanged(FStyle, nullptr);
  }
}

template <class T>
void TOXCStyleMap<T>::SetTargetDPI(Integer Value) {
  for (const auto& Item : *this)
    Item.Value->SetTargetDPI(Value);
}

// The member bodies stand in this source file, so other units can link only against the kinds
// instantiated here. A new kind of resource needs its own line.
template class TOXCStyleMap<TOXCResourceColor>;
template class TOXCStyleMap<TOXCResourceFont>;
template class TOXCStyleMap<TOXCResourceInteger>;
template class TOXCStyleMap<TOXCResourceMargins>;
template class TOXCStyleMap<TOXCResourceTexture>;

// =============================================================================================
// TOXCStyle

TOXCStyle::TOXCStyle(TObject* AOwner)
    : FColors(MakeOwned<TOXCStyleColorsMap>(this)),
      FFonts(MakeOwned<TOXCStyleFontsMap>(this)),
      FIntegers(MakeOwned<TOXCStyleIntegersMap>(this)),
      FMargins(MakeOwned<TOXCStyleMarginsMap>(this)),
      FOwner(AOwner),
      FTextures(MakeOwned<TOXCStyleTexturesMap>(this)) {}

TOXCStyle::~TOXCStyle() = default;

// Pairs with BeforeDestruction: the root collection holds this style as a listener from here until
// that call takes it off again.
void TOXCStyle::AfterConstruction() {
  inherited::AfterConstruction();
  TOXCRootResourceCollection::AddListener(this);
  BeginUpdate();
  // The defaults are no change the owner hears of.
  TScopeExit Cancel([this] { CancelUpdate(); });
  InitializeResources();
}

void TOXCStyle::BeforeDestruction() {
  inherited::BeforeDestruction();
  // Never ended: nothing is reported any more.
  BeginUpdate();
  // Both listeners go before the maps are emptied, so no collection calls into a style that is
  // half taken down.
  TOXCRootResourceCollection::RemoveListener(this);
  if (FCollection) FCollection->RemoveListener(this);
  FCollection = nullptr;
  // Freed while the style is whole, since they may still ask it questions on their way out.
  FColors->Clear();
  FFonts->Clear();
  FIntegers->Clear();
  FMargins->Clear();
  FTextures->Clear();
}

void TOXCStyle::SetCollection(TOXCCustomResourceCollection* Value) {
  // Setting the same collection again must not add the style as a listener twice, nor resolve
  // everything for nothing.
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveListener(this);
  FCollection = Value;
  if (FCollection) FCollection->AddListener(this);
  // The IDs may lead to other resources in the new collection, or through the owner or root when
  // Value is nullptr, so all of them are resolved again.
  Refresh(nullptr);
}

// Two cases: a change in one of the style's own resources is merely reported, while a change
// elsewhere, or nullptr, makes each map resolve its IDs again.
void TOXCStyle::Refresh(TOXCResource* Resource) {
  if (IsDestroying()) return;
  if (Resource && Resource->Owner() == this) {
    Changed(ChangeResources);
    return;
  }
  TUpdateScope Update(*this);
  RefreshResources(Resource);
}

// Changed is called outright, so a reset counts as a change even where the defaults equal the
// values before.
void TOXCStyle::Reset() {
  TUpdateScope Update(*this);
  DoReset();
  Changed(ChangeResources);
}

// Goes one level deep: a style held by an object that is itself a property value is not reached,
// unlike in oxApplyColorSchemaToProperties.
void TOXCStyle::RefreshStyles(TObject* AObject) {
  if (!AObject) return;
  for (PPropInfo Prop : GetPropList(AObject, TTypeKinds{tkClass})) {
    // Components are other controls with styles of their own, which they refresh themselves.
    if (GetTypeData(Prop->PropType())->IsComponent || !Prop->HasGetter()) continue;
    if (auto* Style = dynamic_cast<TOXCStyle*>(GetObjectProp(AObject, Prop))) Style->Refresh(nullptr);
  }
}

void TOXCStyle::SetTargetDPI(Integer Value) {
  if (Value == FTargetDPI) return;
  TUpdateScope Update(*this);
  // Stored before the resources are told, so code that asks the style for its DPI during the pass
  // gets the new value.
  FTargetDPI = Value;
  SetTargetDPIOfResources(Value);
  Changed(ChangeTargetDPI);
}

void TOXCStyle::EnumResources(const std::function<void(TOXCResource* Resource)>& Proc) const {
  FColors->EnumResources(Proc);
  FFonts->EnumResources(Proc);
  FIntegers->EnumResources(Proc);
  FMargins->EnumResources(Proc);
  FTextures->EnumResources(Proc);
}

// One source answers alone: the style's own collection, else the owner's, else the root. The root
// is not asked here when a chosen collection lacks the ID.
TOXCResource* TOXCStyle::GetResource(const UnicodeString& ID, TClass ResourceClass, TOXCResource* Sender) {
  if (TOXCCustomResourceCollection* Source = GetCollection())
    return Source->GetResource(ID, ResourceClass, Sender);
  return TOXCRootResourceCollection::GetResource(ID, ResourceClass, Sender);
}

TOXCCustomResourceCollection* TOXCStyle::GetCollection() {
  // The style's own collection wins over the owner's. A nullptr result is no failure; GetResource
  // then turns to the root collection.
  if (FCollection) return FCollection;
  auto* Source = Supports<IOXCResourceCollection>(FOwner);
  return Source ? Source->GetCollection() : nullptr;
}

void TOXCStyle::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  (void)Sender;
  Refresh(Resource);
}

void TOXCStyle::ApplyColorSchema(const TOXCColorSchema& Schema) {
  // One update spans the whole pass, so recolouring many resources does not count as many separate
  // changes.
  TUpdateScope Update(*this);
  EnumResources([&](TOXCResource* Resource) {
    if (auto* Target = Supports<IOXCColorSchema>(static_cast<TObject*>(Resource)))
      Target->ApplyColorSchema(Schema);
  });
}

// The style does not own its collection. When that one goes, the style drops the pointer and
// resolves its IDs through the owner or the root.
void TOXCStyle::Removing(TObject* AObject) {
  if (AObject && AObject == FCollection) SetCollection(nullptr);
}

void TOXCStyle::DoAssign(TPersistent* Source) {
  auto* Other = dynamic_cast<TOXCStyle*>(Source);
  if (!Other) {
    inherited::DoAssign(Source);
    return;
  }
  // Taken first, so the copied resources find their IDs in the right place. The field is copied,
  // not GetCollection's result: a source that borrows its owner's collection leaves this style to
  // use its own owner's.
  SetCollection(Other->FCollection);
  DoAssignResources(Other);
  // The DPI is not copied. A style at 96 that takes over one at 144 stays at 96, and its new
  // resources are brought back to that.
  SetTargetDPIOfResources(FTargetDPI);
  Changed(ChangeResources);
}

void TOXCStyle::DoChanged(TOXCChanges Changes) {
  (void)Changes;
  // Whatever the owner changes in the style during the call is cancelled instead of reported, so
  // the notice cannot set off another one.
  BeginUpdate();
  TScopeExit Cancel([this] { CancelUpdate(); });
  if (auto* Listener = Supports<IOXCResourceChangeListener>(FOwner)) Listener->ResourceChanged(this, nullptr);
}

void TOXCStyle::DoAssignResources(TOXCStyle* Source) {
  FColors->Assign(*Source->FColors);
  FMargins->Assign(*Source->FMargins);
  FTextures->Assign(*Source->FTextures);
  FFonts->Assign(*Source->FFonts);
  FIntegers->Assign(*Source->FIntegers);
}

void TOXCStyle::DoReset() {
  // All resources are freed, not set back, so pointers to them must not be kept across a reset.
  // InitializeResources then starts from empty maps.
  FColors->Clear();
  FFonts->Clear();
  FIntegers->Clear();
  FMargins->Clear();
  FTextures->Clear();
  InitializeResources();
}

// One changed resource still refreshes every map, as the style does not track which of its
// resources depend on it.
void TOXCStyle::RefreshResources(TOXCResource* Resource) {
  (void)Resource;
  FColors->RefreshResources();
  FFonts->RefreshResources();
  FIntegers->RefreshResources();
  FMargins->RefreshResources();
  FTextures->RefreshResources();
}

void TOXCStyle::SetTargetDPIOfResources(Integer Value) {
  FColors->SetTargetDPI(Value);
  FFonts->SetTargetDPI(Value);
  FIntegers->SetTargetDPI(Value);
  FMargins->SetTargetDPI(Value);
  FTextures->SetTargetDPI(Value);
}

// =============================================================================================

namespace {

// Walks the object graph through class properties. An object that takes the schema itself is not
// entered further; one that does not is searched for objects that do.
void ApplyColorSchemaTo(TObject* AObject, const TOXCColorSchema& Schema,
                        std::unordered_set<TObject*>& Visited) {
  for (PPropInfo Prop : GetPropList(AObject, TTypeKinds{tkClass})) {
    if (GetTypeData(Prop->PropType())->IsComponent || !Prop->HasGetter()) continue;
    TObject* Value = GetObjectProp(AObject, Prop);
    // The insert stands last, so only objects to be handled are recorded. It ends cycles and keeps
    // an object reachable by two properties from being recoloured twice.
    if (!Value || dynamic_cast<TComponent*>(Value) || !Visited.insert(Value).second) continue;
    if (auto* Target = Supports<IOXCColorSchema>(Value))
      Target->ApplyColorSchema(Schema);
    else
      ApplyColorSchemaTo(Value, Schema, Visited);
  }
}

}  // namespace

void oxApplyColorSchemaToProperties(TObject* AObject, const TOXCColorSchema& Schema) {
  if (!AObject) return;
  // The start counts as visited, so a property leading back to it is skipped. The start itself is
  // not asked for the schema, only what its properties hold.
  std::unordered_set<TObject*> Visited{AObject};
  ApplyColorSchemaTo(AObject, Schema, Visited);
}
