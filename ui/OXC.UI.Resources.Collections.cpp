// The collections of OXC.UI.Resources: items with their ID dictionary, collections with masters,
// the root theme collection and the registry of resource classes.
#include <algorithm>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Cursors.h"
#include "platform/win/Resources.h"
#include "ui/OXC.UI.Application.h"
#include "ui/OXC.UI.Core.Impl.Win32.h"
#include "ui/OXC.UI.Resources.Tables.h"
#include "ui/OXC.UI.Resources.h"

namespace {

// Null while no class is registered: the first Register makes the list and the Unregister that
// empties it frees it.
std::vector<TClass>* RegisteredClasses = nullptr;

void DefaultLoader(TOXCCustomResourceCollection* Collection, HINSTANCE Instance, const UnicodeString& Name) {
  // A program without the theme tables (a tool, some tests) gets an empty collection.
  if (!FindResourceW(Instance, Name.c_str(), RT_RCDATA)) return;
  TResourceStream Stream(Instance, Name, RT_RCDATA);
  Collection->LoadFromStream(&Stream);
}

// The loader finds a named resource and the reader parses its stream. The loader is never null, so
// LoadFromResource calls it without a test; the reader may be null, which LoadFromStream checks.
TOXCResourceCollectionLoader Loader = &DefaultLoader;
TOXCResourceCollectionReader Reader = nullptr;

}  // namespace

TOXCResourceCollectionLoader oxSetResourceCollectionLoader(TOXCResourceCollectionLoader Value) {
  // Hands back the previous loader so that a caller can restore it later; null brings the default
  // one back.
  return std::exchange(Loader, Value ? Value : &DefaultLoader);
}

TOXCResourceCollectionReader oxSetResourceCollectionReader(TOXCResourceCollectionReader Value) {
  // Null is kept as it is: until another reader is set, LoadFromStream throws.
  return std::exchange(Reader, Value);
}

// =============================================================================================
// Published properties

OXC_PUBLISHED(TOXCResourceCollectionItem,
              OXC_PROPERTY(ID, &TOXCResourceCollectionItem::ID, &TOXCResourceCollectionItem::SetID),
              OXC_PROPERTY(Description, &TOXCResourceCollectionItem::Description,
                           &TOXCResourceCollectionItem::SetDescription),
              OXC_PROPERTY(ResourceClassName, &TOXCResourceCollectionItem::ResourceClassName,
                           &TOXCResourceCollectionItem::SetResourceClassName),
              OXC_PROPERTY(Resource, &TOXCResourceCollectionItem::Resource,
                           &TOXCResourceCollectionItem::SetResource))

OXC_PUBLISHED(TOXCCustomResourceCollection, OXC_PROPERTY(Items, &TOXCCustomResourceCollection::Items,
                                                         &TOXCCustomResourceCollection::SetItems))

OXC_PUBLISHED(TOXCResourceCollection,
              OXC_PROPERTY(MasterCollection, &TOXCResourceCollection::MasterCollection,
                           &TOXCResourceCollection::SetMasterCollection))

// =============================================================================================
// TOXCResourceClassRepository

void TOXCResourceClassRepository::Register(TClass AClass) {
  // The class registry is what lets SetResourceClassName find the class by name; the list beside
  // it only serves Classes(). Registering a class twice adds it to the list once.
  RegisterClass(AClass);
  if (!RegisteredClasses) RegisteredClasses = new std::vector<TClass>();
  if (std::find(RegisteredClasses->begin(), RegisteredClasses->end(), AClass) == RegisteredClasses->end())
    RegisteredClasses->push_back(AClass);
}

void TOXCResourceClassRepository::Unregister(TClass AClass) {
  UnRegisterClass(AClass);
  if (!RegisteredClasses) return;
  std::erase(*RegisteredClasses, AClass);
  if (RegisteredClasses->empty()) {
    delete RegisteredClasses;
    RegisteredClasses = nullptr;
  }
}

std::vector<TClass> TOXCResourceClassRepository::Classes() {
  // Returns a copy, so a caller may register or unregister classes while walking the result.
  return RegisteredClasses ? *RegisteredClasses : std::vector<TClass>{};
}

// =============================================================================================
// TOXCResourceCollectionItem

TOXCResourceCollectionItem::~TOXCResourceCollectionItem() = default;

void TOXCResourceCollectionItem::BeforeDestruction() {
  // The dictionary entry is looked up by FID, so it must go before FID is cleared. Once it is
  // gone, no lookup can hand out the resource that is freed next.
  if (auto* Owner = Items()) Owner->DictionaryRemove(FID, this);
  FID.clear();
  FResource.reset();
  inherited::BeforeDestruction();
}

TOXCResourceCollectionItems* TOXCResourceCollectionItem::Items() const {
  return static_cast<TOXCResourceCollectionItems*>(Collection());
}

void TOXCResourceCollectionItem::SetID(const UnicodeString& Value) {
  if (Value == FID) return;
  // The old entry has to go while FID still holds the old ID. Renaming "A" to "B" removes "A" only
  // if that entry points to this item, then points "B" here. The change is reported for the whole
  // collection, because links to either ID may now lead elsewhere.
  if (auto* Owner = Items()) Owner->DictionaryRemove(FID, this);
  FID = Value;
  if (auto* Owner = Items()) Owner->DictionaryAdd(FID, this);
  Changed(true);
}

void TOXCResourceCollectionItem::SetResourceClassName(const UnicodeString& Value) {
  // Accepts the full class name or its short form: "TOXCResourceColor" is found at once, "Color"
  // through the prefix. A registered class that is no resource is refused, and an empty name
  // leaves the item without a resource.
  TClass Class = nullptr;
  if (!Value.empty()) {
    Class = GetClass(Value);
    if (!Class) Class = GetClass(u"TOXCResource" + Value);
    if (!Class || !Class->InheritsFrom(TOXCResource::StaticClass()))
      throw EInvalidCast(Format(u"The %s is not valid resource", {Value}));
  }
  // The new resource is made before any field changes, so an exception leaves the item with its
  // former class name and resource.
  TOwned<TOXCResource> Made;
  if (Class) {
    Made.reset(TOXCResource::CreateOfClass(Class, this));
    if (!Made) throw EInvalidCast(Format(u"The %s is not valid resource", {Value}));
  }
  // The name is kept as it was given, short or full. There is no test for an equal name: setting
  // the same one again replaces the resource with a fresh one and drops its values.
  FResourceClassName = Value;
  FResource = std::move(Made);
  Changed(true);
}

void TOXCResourceCollectionItem::SetResource(TOXCResource* Value) {
  // The item keeps its own resource object and only assigns from Value, so Value stays the
  // caller's. Without a resource the call does nothing, which is why ResourceClassName has to be
  // set first; it also precedes Resource in the published properties.
  if (FResource) FResource->Assign(Value);
}

UnicodeString TOXCResourceCollectionItem::DisplayName() {
  if (!FResource) return u"<empty>";
  return FDescription.empty() ? FID : FDescription;
}

void TOXCResourceCollectionItem::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  (void)Sender;
  // Listens only to the resource held now, and reports this one item instead of the whole
  // collection. Reports that arrive while the item is being destroyed are dropped.
  if (Resource && Resource == FResource.get() && !IsDestroying()) Changed(false);
}

TOXCCustomResourceCollection* TOXCResourceCollectionItem::GetCollection() {
  auto* Owner = Items();
  return Owner ? Owner->Collection() : nullptr;
}

TOXCResource* TOXCResourceCollectionItem::GetResource(const UnicodeString& AID, TClass ResourceClass,
                                                      TOXCResource* Sender) {
  // Lets a resource in this item resolve an ID starting from the item's own collection. Sender
  // goes along so that the search can pass over the resource that asks. An item outside a
  // collection finds nothing.
  auto* Owner = GetCollection();
  return Owner ? Owner->GetResource(AID, ResourceClass, Sender) : nullptr;
}

// =============================================================================================
// TOXCResourceCollectionItems

TOXCResourceCollectionItems::TOXCResourceCollectionItems(TOXCCustomResourceCollection* ACollection)
    : TOXCCollection(ItemClassOf<TOXCResourceCollectionItem>(), ACollection), FCollection(ACollection) {}

TOXCResourceCollectionItem* TOXCResourceCollectionItems::Add(const UnicodeString& ID,
                                                             const UnicodeString& ResourceClassName) {
  // Setting the ID and the class each report a change; the scope joins them into one.
  TUpdateScope Update(*this);
  TOXCResourceCollectionItem* Item = Add();
  Item->SetID(ID);
  Item->SetResourceClassName(ResourceClassName);
  return Item;
}

TOXCResourceCollectionItem* TOXCResourceCollectionItems::FindItem(const UnicodeString& ID) const {
  TOXCResourceCollectionItem* Item = nullptr;
  return FDictionary.TryGetValue(ID, Item) ? Item : nullptr;
}

TOXCResource* TOXCResourceCollectionItems::Find(const UnicodeString& ID, TClass ResourceClass) const {
  TOXCResourceCollectionItem* Item = FindItem(ID);
  // A resource of another class counts as not found. If a collection holds an integer under an ID
  // and a colour is asked for, GetResource therefore goes on to the master instead of returning
  // the wrong type.
  if (!Item || !Item->Resource()) return nullptr;
  return Item->Resource()->InheritsFrom(ResourceClass) ? Item->Resource() : nullptr;
}

void TOXCResourceCollectionItems::DictionaryRemove(const UnicodeString& ID,
                                                   TOXCResourceCollectionItem* Item) {
  // Only the entry the item holds: a later item of the same ID may have taken it over.
  if (FindItem(ID) == Item) FDictionary.Remove(ID);
}

void TOXCResourceCollectionItems::DictionaryAdd(const UnicodeString& ID, TOXCResourceCollectionItem* Item) {
  // A duplicate ID is not an error: the item that took the ID last is the one found.
  FDictionary.AddOrSetValue(ID, Item);
}

void TOXCResourceCollectionItems::UpdateCore(TCollectionItem* Item) {
  // A null Item stands for a change of the whole collection and is passed on as a null resource.
  // Nothing is reported during destruction, when the items are being cleared.
  if (!FCollection || FCollection->ComponentState().Contains(csDestroying)) return;
  auto* ResourceItem = static_cast<TOXCResourceCollectionItem*>(Item);
  FCollection->ResourceChanged(ResourceItem ? ResourceItem->Resource() : nullptr);
}

// =============================================================================================
// TOXCCustomResourceCollection

TOXCCustomResourceCollection::TOXCCustomResourceCollection(TComponent* AOwner)
    : TOXCComponent(AOwner),
      FItems(MakeOwned<TOXCResourceCollectionItems>(this)),
      FListeners(MakeOwned<TOXCResourceListenerList>()) {}

TOXCCustomResourceCollection::~TOXCCustomResourceCollection() = default;

void TOXCCustomResourceCollection::BeforeDestruction() {
  // The inherited call comes first because it sets csDestroying, which keeps UpdateCore silent
  // while the items are cleared below. The listeners are told before that, while the resources
  // they may hold still exist.
  inherited::BeforeDestruction();
  for (IOXCObjectRemoveNotify* Listener : FListeners->GetEnumerator<IOXCObjectRemoveNotify>())
    Listener->Removing(this);
  FListeners->Clear();
  FItems->Clear();
}

TOXCResource* TOXCCustomResourceCollection::GetResource(const UnicodeString& ID, TClass ResourceClass,
                                                        TOXCResource* Sender) {
  TOXCResource* Found = FItems->Find(ID, ResourceClass);
  // A resource must not resolve to itself. If a colour with the ID "Common.Colors.Text" follows
  // that same ID, the lookup finds the colour itself, equal to Sender, and goes on to the master,
  // so the colour follows the master's entry.
  if (Found && Found != Sender) return Found;
  return GetResourceFromMaster(ID, ResourceClass, Sender);
}

TOXCResource* TOXCCustomResourceCollection::GetResourceFromMaster(const UnicodeString& ID,
                                                                  TClass ResourceClass,
                                                                  TOXCResource* Sender) {
  (void)ID;
  (void)ResourceClass;
  (void)Sender;
  // The search ends here for a collection without a master, such as the root.
  return nullptr;
}

void TOXCCustomResourceCollection::ResourceChanged(TOXCResource* Resource) {
  // Links are refreshed before the listeners hear of the change, so a listener that asks for a
  // resource gets one resolved against the new state. The scope holds back the reports that the
  // relinking itself causes.
  TUpdateScope Update(*this);
  for (Integer I = 0; I < FItems->Count(); ++I)
    if (TOXCResource* R = FItems->Items(I)->Resource()) R->UpdateLink();
  for (IOXCResourceChangeListener* Listener : FListeners->GetEnumerator<IOXCResourceChangeListener>())
    Listener->ResourceChanged(this, Resource);
}

void TOXCCustomResourceCollection::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  (void)Sender;
  (void)Resource;
  // A master or the root can still report while this collection is going away; its resources must
  // not be relinked then.
  if (ComponentState().Contains(csDestroying)) return;
  // Whatever changed above us may change what our IDs resolve to.
  ResourceChanged(static_cast<TOXCResource*>(nullptr));
}

void TOXCCustomResourceCollection::ApplyColorSchema(const TOXCColorSchema& Schema) {
  TUpdateScope Update(*this);
  EnumResources([&](TOXCResource* Resource) {
    // Resources that do not support IOXCColorSchema are passed over and keep their values.
    if (auto* Target = Supports<IOXCColorSchema>(static_cast<TObject*>(Resource)))
      Target->ApplyColorSchema(Schema);
  });
}

void TOXCCustomResourceCollection::EnumResources(
    const std::function<void(TOXCResource* Resource)>& Proc) const {
  // Walks by index and skips items without a resource. Proc must not delete items: the next one
  // would move into the freed place and be missed.
  for (Integer I = 0; I < FItems->Count(); ++I)
    if (TOXCResource* R = FItems->Items(I)->Resource()) Proc(R);
}

void TOXCCustomResourceCollection::BeginUpdate() {
  // Only the outermost call puts the resources on hold, while the listeners and the items are
  // locked at every level, as EndUpdate unlocks them at every level. FHeldByCollection marks the
  // resources that owe an EndUpdate.
  if (FUpdateCount++ == 0) {
    // The resources present now keep their reports until the batch ends; the ones made during
    // the batch report as usual, and the ones freed during it take their hold along.
    for (Integer I = 0; I < FItems->Count(); ++I)
      if (TOXCResource* R = FItems->Items(I)->Resource(); R && !R->FHeldByCollection) {
        R->FHeldByCollection = true;
        R->BeginUpdate();
      }
  }
  for (IOXCUpdateLock* Listener : FListeners->GetEnumerator<IOXCUpdateLock>())
    Listener->BeginUpdate();
  FItems->BeginUpdate();
}

void TOXCCustomResourceCollection::EndUpdate() {
  {
    // Scope guards run in reverse order: the items' batch closes first and sends its change, then
    // the listeners are unlocked. The listeners thus receive that change while still locked and
    // can refresh once.
    TScopeExit Listeners([this] {
      for (IOXCUpdateLock* Listener : FListeners->GetEnumerator<IOXCUpdateLock>())
        Listener->EndUpdate();
    });
    TScopeExit Batch([this] { FItems->EndUpdate(); });
    // The resources are released while the count is still 1. A batch opened by one of their
    // reports then raises it to 2, so it neither takes new holds nor starts a second release.
    if (FUpdateCount == 1) ReleaseResources();
    --FUpdateCount;
  }
}

void TOXCCustomResourceCollection::ReleaseResources() {
  // Released while the items' batch is still open, so that all their reports make one collection
  // change; and the resources a link leads to before the ones that follow them, so that a
  // follower hears its link while it still holds its own report, and reports once.
  std::vector<std::pair<Integer, TOXCResource*>> Held;
  for (Integer I = 0; I < FItems->Count(); ++I)
    if (TOXCResource* R = FItems->Items(I)->Resource(); R && R->FHeldByCollection) {
      Integer Depth = 0;
      // The depth is the number of links followed to the end. If C follows B and B follows A, the
      // depths are A 0, B 1 and C 2, and they are released in that order wherever their items
      // stand. The loop ends only at a null link, so links must not form a circle.
      for (TOXCResource* L = R->Link(); L; L = L->Link())
        ++Depth;
      Held.emplace_back(Depth, R);
    }
  // The stable sort keeps resources of equal depth in item order.
  std::stable_sort(Held.begin(), Held.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [Depth, R] : Held) {
    // The mark goes before EndUpdate, whose report can run other code that looks at it. The list
    // holds plain pointers, so no resource in it may be freed by those reports.
    R->FHeldByCollection = false;
    R->EndUpdate();
  }
}

void TOXCCustomResourceCollection::LoadFromStream(TStream* Stream) {
  // Checked before anything is cleared, so a missing reader leaves the contents as they were.
  if (!Reader) throw EInvalidOperation(u"No reader for resource collections is installed");
  // Clearing and reading count as one change, so listeners do not see the empty collection in
  // between.
  TUpdateScope Update(*this);
  FItems->Clear();
  Reader(this, Stream);
}

void TOXCCustomResourceCollection::LoadFromResource(HINSTANCE Instance, const UnicodeString& Name) {
  // The old contents are not cleared here but in LoadFromStream. With the default loader, a name
  // that does not exist leaves the collection unchanged.
  TUpdateScope Update(*this);
  Loader(this, Instance, Name);
}

void TOXCCustomResourceCollection::AddListener(IOXCResourceChangeListener* Listener) {
  FListeners->Add(Listener);
}

void TOXCCustomResourceCollection::RemoveListener(IOXCResourceChangeListener* Listener) {
  FListeners->Remove(Listener);
}

// =============================================================================================
// TOXCResourceCollection

void TOXCResourceCollection::AfterConstruction() {
  inherited::AfterConstruction();
  // A new collection has no master yet and so falls back on the root. This may be the call that
  // creates the root.
  TOXCRootResourceCollection::AddListener(this);
}

void TOXCResourceCollection::BeforeDestruction() {
  TOXCRootResourceCollection::RemoveListener(this);
  if (FMasterCollection) {
    FMasterCollection->RemoveListener(this);
    // The field is cleared directly. SetMasterCollection would report a change and, if
    // csDestroying is not set yet, make this collection a listener of the root again.
    oxComponentFieldSet(FMasterCollection, this, nullptr);
  }
  inherited::BeforeDestruction();
}

void TOXCResourceCollection::SetMasterCollection(TOXCCustomResourceCollection* Value) {
  if (Value == FMasterCollection) return;
  // Walks up from the new master and throws before anything is changed. If A has B as master,
  // giving B the master A visits A, then B, which is this collection. Passing the collection
  // itself fails at the first step. A collection that cannot have a master ends the walk.
  for (TOXCCustomResourceCollection* C = Value; C;) {
    if (C == this) throw EInvalidOperation(u"Circular master collection");
    auto* Chained = dynamic_cast<TOXCResourceCollection*>(C);
    C = Chained ? Chained->FMasterCollection : nullptr;
  }
  // A collection listens to one source: its master, or the root when it has none. It leaves both
  // here and joins the new one below; listening to both would bring every change of the root
  // twice, once directly and once through the master.
  TOXCRootResourceCollection::RemoveListener(this);
  if (FMasterCollection) FMasterCollection->RemoveListener(this);
  oxComponentFieldSet(FMasterCollection, this, Value);
  if (FMasterCollection) FMasterCollection->AddListener(this);
  // Any ID may now resolve differently, so all links are refreshed and the listeners are told with
  // a null resource.
  ResourceChanged(static_cast<TOXCResource*>(nullptr));
  if (!FMasterCollection && !ComponentState().Contains(csDestroying))
    TOXCRootResourceCollection::AddListener(this);
}

TOXCResource* TOXCResourceCollection::GetResourceFromMaster(const UnicodeString& ID, TClass ResourceClass,
                                                            TOXCResource* Sender) {
  // The master searches its own items and then its own master, so a lookup climbs the chain and
  // reaches the root from the last collection that has no master.
  if (FMasterCollection) return FMasterCollection->GetResource(ID, ResourceClass, Sender);
  return TOXCRootResourceCollection::GetResource(ID, ResourceClass, Sender);
}

void TOXCResourceCollection::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // When the master is freed first, the setter drops the pointer and relinks the resources against
  // the root.
  if (Operation == opRemove && AComponent == FMasterCollection) SetMasterCollection(nullptr);
}

// =============================================================================================
// The root

namespace {

// The single root: it follows the application's light or dark mode and colour schema.
class TOXCRootResourceCollectionImpl : public TOXCCustomResourceCollection, public IOXCApplicationListener {
  OXC_CLASS(TOXCRootResourceCollectionImpl, TOXCCustomResourceCollection)
 public:
  TOXCRootResourceCollectionImpl() : TOXCCustomResourceCollection(nullptr) {}

  void AfterConstruction() override {
    inherited::AfterConstruction();
    // The root is still being created here: the global Root is set only after this method returns,
    // so GetInstance gives null while the first theme loads.
    TOXCApplication::AddListener(this);
    LoadTheme();
  }

  void BeforeDestruction() override {
    TOXCApplication::RemoveListener(this);
    inherited::BeforeDestruction();
  }

  void LoadTheme() {
    TUpdateScope Update(*this);
    // The loader leaves the contents alone when the theme table is missing, so without this a
    // switch to dark mode could keep the light theme's resources.
    Items()->Clear();
    UnicodeString Name = SResourceDefaultSkin;
    if (TOXCApplication::IsDarkMode()) Name += SResourceDarkSuffix;
    LoadFromResource(HInstance, Name);
    // Freshly read tables carry no tint, so an assigned schema has to be applied after every load,
    // within the same batch.
    if (TOXCApplication::ColorSchema().IsAssigned()) ApplyColorSchema(TOXCApplication::ColorSchema());
  }

  // IOXCApplicationListener
  void Changed(TOXCApplicationChanges Flags) override {
    // Dark mode is tested first because LoadTheme applies the schema too. A dark mode switch with
    // a schema assigned arrives as 1 + 8 = 9 and needs just the reload; 8 alone tints the
    // resources already loaded. Other flags do not concern the theme.
    if (Flags & acDarkMode)
      LoadTheme();
    else if (Flags & acColorSchema)
      ApplyColorSchema(TOXCApplication::ColorSchema());
  }
};

// Root is made on first use by GetInstance and freed by FinalizeResources. RootFinalized forbids
// making another until InitializeResources clears it, and RootCreating is set only during the
// creation.
TOXCRootResourceCollectionImpl* Root = nullptr;
Boolean RootFinalized = false;
Boolean RootCreating = false;

void LoadRootCursors() {
  // A cursor missing from the module's resources leaves the screen's entry as it was.
  if (HCURSOR Cursor = LoadCursorW(HInstance, u"CR_DRAGREMOVE")) Screen()->SetCursors(crDragRemove, Cursor);
  if (HCURSOR Cursor = LoadCursorW(HInstance, u"CR_DRAGLINK")) Screen()->SetCursors(crDragLink, Cursor);
  InstallSystemCursors();
}

}  // namespace

TOXCCustomResourceCollection* TOXCRootResourceCollection::GetInstance() {
  if (!Root && !RootFinalized && !RootCreating) {
    // While the root loads its first theme, questions that reach for the root again find none
    // instead of making a second one.
    RootCreating = true;
    // The guard clears the mark even if the creation throws, so a later call can try again.
    TScopeExit Done([] { RootCreating = false; });
    Root = CreateObject<TOXCRootResourceCollectionImpl>();
    LoadRootCursors();
  }
  // Null during the creation and after the module's end, so callers have to test it.
  return Root;
}

TOXCCustomResourceCollection* TOXCRootResourceCollection::Existing() noexcept {
  return Root;
}

Boolean TOXCRootResourceCollection::Finalized() noexcept {
  return RootFinalized;
}

TOXCResource* TOXCRootResourceCollection::GetResource(const UnicodeString& ID, TClass ResourceClass,
                                                      TOXCResource* Sender) {
  // FinalizeResources sets the mark before it frees the root, so in between a root exists but no
  // longer answers lookups.
  if (RootFinalized) return nullptr;
  TOXCCustomResourceCollection* Instance = GetInstance();
  return Instance ? Instance->GetResource(ID, ResourceClass, Sender) : nullptr;
}

void TOXCRootResourceCollection::AddListener(IOXCResourceChangeListener* Listener) {
  // When there is no root to be had, the listener is simply not added.
  if (TOXCCustomResourceCollection* Instance = GetInstance()) Instance->AddListener(Listener);
}

void TOXCRootResourceCollection::RemoveListener(IOXCResourceChangeListener* Listener) {
  // Uses Root and not GetInstance, so that removing a listener never creates the root.
  if (Root) Root->RemoveListener(Listener);
}

// =============================================================================================

Boolean oxLinkResourceCollection(TOXCCustomResourceCollection*& Field, TComponent* Owner,
                                 IOXCResourceChangeListener* Listener,
                                 TOXCCustomResourceCollection* NewValue) {
  // False tells the caller that nothing changed and no refresh is needed.
  if (Field == NewValue) return false;
  // The listener leaves the old collection while Field still points to it, and joins the new one
  // after the switch. A null Listener changes only the field.
  if (Field && Listener) Field->RemoveListener(Listener);
  oxComponentFieldSet(Field, Owner, NewValue);
  if (Field && Listener) Field->AddListener(Listener);
  return true;
}

void InitializeResources() {
  // Lets a root be made again after an earlier FinalizeResources. A reader that was installed
  // before this call is kept.
  RootFinalized = false;
  // The root's themes are theme tables.
  if (!Reader) Reader = &oxReadThemeTable;
  // SetResourceClassName looks classes up by name, so they have to be registered before the first
  // theme is read.
  TOXCResourceClassRepository::Register(TOXCResourceColor::StaticClass());
  TOXCResourceClassRepository::Register(TOXCResourceFont::StaticClass());
  TOXCResourceClassRepository::Register(TOXCResourceMargins::StaticClass());
  TOXCResourceClassRepository::Register(TOXCResourceTexture::StaticClass());
  TOXCResourceClassRepository::Register(TOXCResourceInteger::StaticClass());
}

void FinalizeResources() {
  // Set before the hint window is renewed, because its lookups must already be refused while the
  // root still exists.
  RootFinalized = true;
  // The hint window takes its colours from the root: a new one asks again, and finds none.
  if (Application()->ShowHint()) {
    Application()->SetShowHint(false);
    Application()->SetShowHint(true);
  }
  // Root becomes null before the object is destroyed, so calls made during its destruction find no
  // root instead of a half-destroyed one.
  FreeObject(std::exchange(Root, nullptr));
  // Classes go after the root, whose resources are instances of them. If no others were
  // registered, the last call also frees the list.
  TOXCResourceClassRepository::Unregister(TOXCResourceInteger::StaticClass());
  TOXCResourceClassRepository::Unregister(TOXCResourceTexture::StaticClass());
  TOXCResourceClassRepository::Unregister(TOXCResourceMargins::StaticClass());
  TOXCResourceClassRepository::Unregister(TOXCResourceFont::StaticClass());
  TOXCResourceClassRepository::Unregister(TOXCResourceColor::StaticClass());
}
