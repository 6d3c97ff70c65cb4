/*
 * Keeps the links between objects and the notices sent when those links change, for persistent
 * objects, collections and their items, components, and pointer lists. An item and its collection
 * point at each other, and InsertItem and RemoveItem change both sides together. Components form a
 * tree through their owner, and components under different owners can also watch each other's
 * removal. Links are undone in BeforeDestruction, while derived overrides can still hear of it,
 * with the destructors as a fallback. An update counter holds back a collection's change reports
 * until it returns to zero. The pointer lists report what enters and leaves them through Notify,
 * and the thread list puts a lock around one of them.
 */
#include "platform/rtl/System.Classes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <new>

#include "platform/rtl/System.Scope.h"

namespace {

constexpr const char16_t* SInvalidProperty = u"Invalid property value";
constexpr const char16_t* SOwnershipCycle = u"A component cannot own itself or its owner";

[[noreturn]] void RaiseAssignError(TPersistent* Source, TPersistent* Dest) {
  UnicodeString SourceName = Source ? Source->ClassName() : UnicodeString(u"nil");
  UnicodeString DestName = Dest ? Dest->ClassName() : UnicodeString(u"nil");
  throw EConvertError(SysConst::SAssignError, {SourceName, DestName});
}

[[noreturn]] void RaiseOutOfRange() {
  throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
}

// A letter or underscore, then letters, digits or underscores; letters and digits by their
// Unicode category, one UTF-16 unit at a time.
bool IsValidIdent(const UnicodeString& S) {
  // "Edit1" and "_x" pass, while "1Edit", "My Edit" and the empty string fail. SetName lets an
  // empty name through before asking here.
  if (S.empty()) return false;
  if (S[0] != u'_' && !u_isalpha(S[0])) return false;
  for (size_t I = 1; I < S.size(); ++I)
    if (S[I] != u'_' && !u_isalpha(S[I]) && !u_isdigit(S[I])) return false;
  return true;
}

template <class T>
void EraseFirst(std::vector<T*>& List, T* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  // An item that is not in the list is ignored, so unlinking the same pair twice does no harm.
  if (It != List.end()) List.erase(It);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  // The copy is handed to the source, which may know how to write itself into this class. A class
  // overrides either side; when neither does, the base AssignTo raises EConvertError naming both
  // classes.
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  RaiseAssignError(this, Dest);
}

void TPersistent::AssignError(TPersistent* Source) {
  RaiseAssignError(Source, this);
}

void TPersistent::DefineProperties(TFiler*) {}

// Joins the owner's path and the class name: an owner whose path is "Form1" and a class TFont give
// "Form1.TFont". With no owner, or an owner with an empty path, the class name stands alone.
UnicodeString TPersistent::GetNamePath() {
  UnicodeString Result = ClassName();
  if (TPersistent* Owner = GetOwner()) {
    UnicodeString S = Owner->GetNamePath();
    if (!S.empty()) Result = S + u"." + Result;
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::~TCollectionItem() {
  // Only reached with the item still in place when it was deleted without Free.
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::AfterConstruction() {
  inherited::AfterConstruction();
  // The item joins its collection only now, so Notify and Update receive a fully built object. The
  // exchange clears the pending pointer, so this happens once.
  if (TCollection* C = std::exchange(FPendingCollection, nullptr)) SetCollection(C);
}

void TCollectionItem::BeforeDestruction() {
  // Leaves the collection while the item is still whole, since RemoveItem hands it to Notify.
  SetCollection(nullptr);
  inherited::BeforeDestruction();
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  // Checked before the item leaves its old collection, so an item of the wrong class raises and
  // stays where it was.
  if (Value) Value->CheckItemClass(this);
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

Integer TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& Items = FCollection->FItems;
  auto It = std::find(Items.begin(), Items.end(), this);
  return It == Items.end() ? -1 : static_cast<Integer>(It - Items.begin());
}

void TCollectionItem::SetIndex(Integer Value) {
  Integer Current = Index();
  if (Current < 0 || Current == Value) return;
  // Checked before the erase, so a bad index raises with the list unchanged.
  FCollection->CheckIndex(Value);
  auto& Items = FCollection->FItems;
  Items.erase(Items.begin() + Current);
  // Value is the final position, counted after the erase: moving A to 2 in A, B, C, D leaves B, C,
  // D, and inserting at 2 gives B, C, A, D.
  Items.insert(Items.begin() + Value, this);
  Changed(true);
}

// The base keeps no display name. It drops the text and only reports this item as changed.
void TCollectionItem::SetDisplayName(const UnicodeString&) {
  Changed(false);
}

UnicodeString TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  // For the third item of a collection whose path is "Grid1.Columns" this gives
  // "Grid1.Columns[2]".
  return FCollection->GetNamePath() + u"[" + IntToStr(Index()) + u"]";
}

// Update receives the one changed item, or null when the change concerns the whole collection, as
// after a reorder.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() {
  return FCollection;
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass AItemClass, TPersistent* AOwner)
    : FItemClass(AItemClass.Create ? AItemClass : ItemClassOf<TCollectionItem>()), FOwner(AOwner) {}

TCollection::~TCollection() {
  // Items left here were not cleared by BeforeDestruction (the collection was deleted without
  // Free); they go without notifications, since the derived collection is gone.
  while (!FItems.empty()) {
    TCollectionItem* Item = FItems.back();
    FItems.pop_back();
    // Cleared before Free, so that the item's BeforeDestruction finds no collection and does not
    // call back into this one.
    Item->FCollection = nullptr;
    Item->Free();
  }
}

void TCollection::BeforeDestruction() {
  // A raised counter keeps the dying collection from reporting updates.
  FUpdateCount = 1;
  // Done here and not in the destructor so that a derived Notify still hears of the items leaving.
  Clear();
  inherited::BeforeDestruction();
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* Item = FItemClass.Create(this);
  // An item class whose AfterConstruction skipped the inherited step still lands here.
  if (Item->FCollection != this) Item->SetCollection(this);
  return Item;
}

TCollectionItem* TCollection::Insert(Integer Index) {
  // An Index equal to Count is allowed and appends. The check comes before Add, so a bad index
  // creates no item.
  if (Index < 0 || Index > Count()) RaiseOutOfRange();
  TCollectionItem* Item = Add();
  Item->SetIndex(Index);
  return Item;
}

void TCollection::Delete(Integer Index) {
  CheckIndex(Index);
  TCollectionItem* Item = FItems[Index];
  // A deletion is told twice: cnDeleting here, then cnExtracting when Free makes the item leave
  // through RemoveItem. An item that only moves to another collection gives the second alone.
  Notify(Item, cnDeleting);
  Item->Free();
}

void TCollection::Clear() {
  // Clearing an empty collection reports no change.
  if (FItems.empty()) return;
  TUpdateScope Update(*this);
  // Free takes the item out of FItems by way of RemoveItem, and that is what ends the loop.
  while (!FItems.empty())
    FItems.back()->Free();
}

void TCollection::Assign(TPersistent* Source) {
  // Without this test, assigning a collection to itself would clear the items it is about to copy.
  if (Source == this) return;
  if (Source && Source->Is<TCollection>()) {
    auto* From = static_cast<TCollection*>(Source);
    TUpdateScope Update(*this);
    Clear();
    for (Integer I = 0; I < From->Count(); ++I)
      Add()->Assign(From->Items(I));
    return;
  }
  inherited::Assign(Source);
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

// Each call must match a BeginUpdate. With two open, the first EndUpdate goes from 2 to 1 and
// stays quiet, and the second reaches 0 and calls Update with null.
void TCollection::EndUpdate() {
  --FUpdateCount;
  Changed();
}

TCollectionItem* TCollection::Items(Integer Index) const {
  CheckIndex(Index);
  return FItems[Index];
}

void TCollection::SetItem(Integer Index, TCollectionItem* Value) {
  // Copies the contents of Value into the existing item. The list keeps its own object, and Value
  // still belongs to the caller.
  Items(Index)->Assign(Value);
}

TCollectionItem* TCollection::FindItemID(Integer ID) const {
  for (TCollectionItem* Item : FItems)
    if (Item->FID == ID) return Item;
  return nullptr;
}

UnicodeString TCollection::GetNamePath() {
  UnicodeString Result = ClassName();
  TPersistent* Owner = GetOwner();
  if (!Owner) return Result;
  UnicodeString S = Owner->GetNamePath();
  if (S.empty()) return Result;
  // With an owner path of "Grid1" and FPropName "Columns" the result is "Grid1.Columns". Without a
  // property name the class name takes its place.
  return S + u"." + (FPropName.empty() ? Result : FPropName);
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Update(TCollectionItem*) {}

void TCollection::CheckItemClass(TCollectionItem* Item) const {
  if (!Item->InheritsFrom(FItemClass.Class)) throw EListError(SInvalidProperty);
}

void TCollection::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= Count()) RaiseOutOfRange();
}

void TCollection::InsertItem(TCollectionItem* Item) {
  CheckItemClass(Item);
  FItems.push_back(Item);
  Item->FCollection = this;
  // The ID follows the order of arrival, not the position. Reordering keeps it, and RemoveItem
  // does not hand it back for reuse.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Told before the unlinking, so a handler can still read the item's index and collection. The
  // item is not freed here.
  Notify(Item, cnExtracting);
  EraseFirst(FItems, Item);
  Item->FCollection = nullptr;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (!AOwner) return;
  AOwner->Insert(this);
  if (AOwner->FComponentState.Contains(csDesigning)) SetDesigning(true);
  // The owner's opInsert notice waits for AfterConstruction, because at this point the derived
  // constructors have not run yet.
  FInsertPending = true;
}

TComponent::~TComponent() {
  // Only reached untouched when the component was deleted without Free, or its constructor
  // failed: the same steps, without the derived overrides.
  Teardown();
}

void TComponent::AfterConstruction() {
  inherited::AfterConstruction();
  if (std::exchange(FInsertPending, false) && FOwner) FOwner->Notification(this, opInsert);
}

void TComponent::BeforeDestruction() {
  Teardown();
  inherited::BeforeDestruction();
}

// Runs once, whether BeforeDestruction or the destructor comes first. The order matters: the
// subtree is marked as dying so it takes no new watchers, then the watchers are told, then the
// children go, and last the component leaves its owner.
void TComponent::Teardown() {
  if (std::exchange(FTornDown, true)) return;
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (!FOwner) return;
  // An owner that never heard of the component's arrival hears nothing of its leaving.
  if (FInsertPending)
    FOwner->Remove(this);
  else
    FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(Integer Index) const {
  if (Index < 0 || Index >= ComponentCount()) RaiseOutOfRange();
  return FComponents[Index];
}

Integer TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& List = FOwner->FComponents;
  auto It = std::find(List.begin(), List.end(), this);
  return It == List.end() ? -1 : static_cast<Integer>(It - List.begin());
}

void TComponent::SetComponentIndex(Integer Value) {
  Integer Current = ComponentIndex();
  if (Current < 0) return;
  auto& List = FOwner->FComponents;
  // Out-of-range values are clamped, where a collection item's SetIndex would raise: among three
  // components 10 becomes 2 and -4 becomes 0.
  Value = std::clamp(Value, 0, static_cast<Integer>(List.size()) - 1);
  if (Value == Current) return;
  List.erase(List.begin() + Current);
  List.insert(List.begin() + Value, this);
}

TComponent* TComponent::FindComponent(const UnicodeString& AName) const {
  // An empty name matches nothing, so an owner may hold many unnamed components. Only direct
  // children are searched.
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  // Walks up the chain of owners, starting with this component itself, so that neither it nor
  // anything above it can become its own child. Such a ring would make the walks over owners and
  // children endless.
  for (TComponent* C = this; C; C = C->FOwner)
    if (C == AComponent) throw EComponentError(SOwnershipCycle);
  // Raises on a name clash while the old owner still holds the component, so a refused insert
  // changes nothing.
  ValidateRename(AComponent, u"", AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  // The notice is sent below, so a component still under construction must not have
  // AfterConstruction send it again.
  AComponent->FInsertPending = false;
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  ValidateRename(AComponent, AComponent->FName, u"");
  Notification(AComponent, opRemove);
  // Told while still linked, and a handler may already have removed the component, so the owner is
  // checked again. The component is not freed.
  if (AComponent->FOwner == this) Remove(AComponent);
}

// The bare link, as Remove is the bare unlink: no name check and no notices. InsertComponent and
// RemoveComponent add those.
void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  EraseFirst(FComponents, AComponent);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    // Only a component that others watch needs the owner's removal notice; the rest go quietly.
    if (Instance->FComponentState.Contains(csFreeNotification)) RemoveComponent(Instance);
    // Unlinked before Free, so the child's Teardown finds no owner to report to. This also
    // shortens the list, which ends the loop.
    if (Instance->FOwner == this) Remove(Instance);
    Instance->Free();
  }
}

void TComponent::Destroying() {
  // Stops the walk at a component already marked, whose children were marked with it.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents)
    C->Destroying();
}

void TComponent::SetName(const UnicodeString& NewName) {
  // An exact comparison, so changing "Button1" to "button1" is stored, while ValidateRename
  // compares without case and sees no new name to check.
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName)) throw EComponentError(SysConst::SInvalidName, {NewName});
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const UnicodeString& CurName,
                                const UnicodeString& NewName) {
  if (!AComponent || SameText(CurName, NewName)) return;
  TComponent* Found = FindComponent(NewName);
  if (Found && Found != AComponent) throw EComponentError(SysConst::SDuplicateName, {NewName});
}

bool TComponent::HasFreeNotify(TComponent* AComponent) const {
  return std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // A dying component takes no new relation: nobody would tell the peer later.
  if ((FComponentState + AComponent->FComponentState).Contains(csDestroying)) return;
  // Components with the same owner need no entry for each other, as the owner's Notification
  // reaches all its children. They only get the flag, which makes DestroyComponents send that
  // notice.
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (!HasFreeNotify(AComponent)) {
      // The entry is added before the peer is called, which ends the recursion: A lists B, B lists
      // A and calls A back, and A then finds B already listed.
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
}

// Links are mutual, so both ends are dropped. Leaving one would keep a pointer to a component that
// may be freed.
void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  if (FFreeNotifies.empty()) return;
  EraseFirst(FFreeNotifies, AComponent);
  if (FFreeNotifies.empty()) FComponentState.Exclude(csFreeNotification);
}

void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* Peer = FFreeNotifies.back();
    // The base Notification removes the link at both ends, which normally shortens this list.
    Peer->Notification(this, opRemove);
    // A peer whose override skipped the inherited step (or that was freed meanwhile, which took
    // it out of the list) must not keep the loop going; only the address is compared here.
    if (HasFreeNotify(Peer)) RemoveFreeNotification(Peer);
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  Integer I = ComponentCount() - 1;
  while (I >= 0) {
    FComponents[I]->Notification(AComponent, Operation);
    --I;
    // A handler may have removed components; go on from the end of what is left.
    if (I >= ComponentCount()) I = ComponentCount() - 1;
  }
}

void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  // Children follow only when SetChildren asks for it, and they then pass the value on to their
  // own children.
  if (SetChildren)
    for (TComponent* C : FComponents)
      C->SetDesigning(Value, true);
}

void TComponent::SetInline(bool Value) {
  if (Value)
    FComponentState.Include(csInline);
  else
    FComponentState.Exclude(csInline);
}

void TComponent::SetDesignInstance(bool Value) {
  if (Value)
    FComponentState.Include(csDesignInstance);
  else
    FComponentState.Exclude(csDesignInstance);
}

void TComponent::SetAncestor(bool Value) {
  if (Value)
    FComponentState.Include(csAncestor);
  else
    FComponentState.Exclude(csAncestor);
  for (TComponent* C : FComponents)
    C->SetAncestor(Value);
}

HRESULT TComponent::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseListError(const char16_t* Fmt, Integer Value) {
  throw EListError(Fmt, {Value});
}

}  // namespace

void TList::BeforeDestruction() {
  // Cleared here so that a derived Notify still hears lnDeleted for each remaining item.
  Clear();
  TObject::BeforeDestruction();
}

Integer TList::Add(Pointer Item) {
  Integer Index = FCount;
  // The vector's size serves as the capacity, and FCount tells how many slots are used. Slots past
  // FCount hold null, which Delete and SetCapacity keep up. A null item takes a slot but is not
  // notified.
  if (Index == Capacity()) SetCapacity(GrowCollection(Capacity(), FCount + 1));
  FList[Index] = Item;
  ++FCount;
  if (Item) Notify(Item, lnAdded);
  return Index;
}

void TList::Insert(Integer Index, Pointer Item) {
  if (Index < 0 || Index > FCount) RaiseListError(SysConst::SListIndexError, Index);
  if (FCount == Capacity()) SetCapacity(GrowCollection(Capacity(), FCount + 1));
  // Shifts the tail up by one, from its end, so no pointer is overwritten before it is moved:
  // inserting at 1 in A, B, C moves C and then B. It needs the spare slot secured above.
  std::move_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
  FList[Index] = Item;
  ++FCount;
  if (Item) Notify(Item, lnAdded);
}

void TList::Delete(Integer Index) {
  if (Index < 0 || Index >= FCount) RaiseListError(SysConst::SListIndexError, Index);
  Pointer Temp = FList[Index];
  std::move(FList.begin() + Index + 1, FList.begin() + FCount, FList.begin() + Index);
  --FCount;
  // The vacated slot is cleared because SetCount grows into such slots and expects them to be
  // null.
  FList[FCount] = nullptr;
  if (Temp) Notify(Temp, lnDeleted);
}

Integer TList::Remove(Pointer Item) {
  Integer Index = IndexOf(Item);
  if (Index >= 0) Delete(Index);
  return Index;
}

Pointer TList::Extract(Pointer Item) {
  Integer Index = IndexOf(Item);
  if (Index < 0) return nullptr;
  FList[Index] = nullptr;  // the deletion then tells nothing
  Delete(Index);
  // The caller takes the item over, so a derived Notify hears lnExtracted in place of lnDeleted.
  if (Item) Notify(Item, lnExtracted);
  return Item;
}

Integer TList::IndexOf(Pointer Item) const {
  for (Integer I = 0; I < FCount; ++I)
    if (FList[I] == Item) return I;
  return -1;
}

void TList::Clear() {
  // The count must drop first, since SetCapacity refuses a value below it.
  SetCount(0);
  SetCapacity(0);
}

Pointer TList::Get(Integer Index) const {
  if (Index < 0 || Index >= FCount) RaiseListError(SysConst::SListIndexError, Index);
  return FList[Index];
}

void TList::Put(Integer Index, Pointer Item) {
  if (Index < 0 || Index >= FCount) RaiseListError(SysConst::SListIndexError, Index);
  Pointer Old = FList[Index];
  if (Old == Item) return;
  // Stored before the notices, so a handler that reads the list sees the new item in place.
  // Putting the same pointer again tells nothing.
  FList[Index] = Item;
  if (Old) Notify(Old, lnDeleted);
  if (Item) Notify(Item, lnAdded);
}

void TList::SetCount(Integer Value) {
  if (Value < 0) RaiseListError(SysConst::SListCountError, Value);
  if (Value > Capacity()) SetCapacity(Value);
  // When shrinking, each item goes through Delete so that it is notified. A handler may itself
  // shorten the list, so the index is checked against FCount again.
  if (Value > FCount) {
    FCount = Value;  // the new slots already hold nil
  } else {
    // From the end, so that each deletion moves nothing.
    for (Integer I = FCount - 1; I >= Value; --I)
      if (I < FCount) Delete(I);
  }
}

void TList::SetCapacity(Integer Value) {
  if (Value < FCount) RaiseListError(SysConst::SListCapacityError, Value);
  if (Value == Capacity()) return;
  try {
    // Swapping with an empty vector releases the storage, which resizing to zero would not do.
    if (Value == 0)
      std::vector<Pointer>().swap(FList);
    else
      FList.resize(static_cast<size_t>(Value), nullptr);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SysConst::SOutOfMemory);
  }
}

void TList::Notify(Pointer, TListNotification) {}

// ---------------------------------------------------------------------------------------------
// TThreadList

TThreadList::TThreadList() : FList(CreateObject<TList>()) {}

void TThreadList::Add(Pointer Item) {
  std::lock_guard G(FLock);
  // An item already in the list is skipped without an error, so each pointer is added through here
  // at most once.
  if (FList->IndexOf(Item) < 0) FList->Add(Item);
}

void TThreadList::Remove(Pointer Item) {
  std::lock_guard G(FLock);
  FList->Remove(Item);
}

void TThreadList::Clear() {
  std::lock_guard G(FLock);
  FList->Clear();
}

// Returns with the lock held. The caller must call UnlockList on the same thread when done, on
// exceptions too, and must not use the list after that.
TList* TThreadList::LockList() {
  FLock.lock();
  return FList.get();
}

void TThreadList::UnlockList() {
  FLock.unlock();
}
