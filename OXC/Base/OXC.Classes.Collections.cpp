/*
 * Backs the container templates with code that needs no type parameter: helpers that raise the
 * errors, and helpers that work out array and slot sizes without touching a container. The pointer
 * lists send item changes through Notify to OnChange, and the owning list frees deleted objects on
 * that path. The listener list guards an interface list with one lock. It shares FEnumItem with
 * its enumerators, so that removing the listener being called does not make them skip the next
 * one.
 */
#include "OXC/Base/OXC.Classes.Collections.h"

#include "OXC/Base/OXC.Threading.Lock.h"
#include "platform/rtl/System.Scope.h"

void ox_detail::RaiseListArgumentOutOfRange() {
  throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
}

void ox_detail::RaiseListRangeError(Integer Index, Integer Count, Integer ListCount) {
  // The second number is the count, not an end index.
  throw EArgumentOutOfRangeException(
      Format(u"Argument out of range [%d-%d] in %d", {Index, Count, ListCount}));
}

void ox_detail::RaiseListOutOfMemory() {
  throw EOutOfMemory(SysConst::SOutOfMemory);
}

// From capacity 4, a need of 9 gives 16. The doubling runs in Int64, so passing the Integer range
// is seen, not wrapped; from 2^30 any larger need raises.
Integer ox_detail::ListGrowCapacity(Integer Capacity, Int64 Needed) {
  constexpr Int64 Max = std::numeric_limits<Integer>::max();
  if (Needed < 0 || Needed > Max) RaiseListOutOfMemory();
  if (Capacity <= 0) return static_cast<Integer>(Needed);
  Int64 NewCapacity = Capacity;
  while (NewCapacity < Needed) {
    NewCapacity *= 2;
    if (NewCapacity > Max) RaiseListOutOfMemory();
  }
  return static_cast<Integer>(NewCapacity);
}

// ---------------------------------------------------------------------------------------------
// Hash containers.

void ox_detail::RaiseDuplicates() {
  throw EListError(SysConst::SDuplicateItem);
}

void ox_detail::RaiseItemNotFound() {
  throw EListError(SysConst::SItemNotFound);
}

void ox_detail::RaiseInvalidCast() {
  throw EInvalidCast(SysConst::SInvalidCast);
}

namespace {
// The largest power of two an Integer holds.
constexpr Integer MaxSlotCount = 1 << 30;
}  // namespace

// Capacity 5 with 3 items gives 8 slots; capacity 4 with 4 items also gives 8, as 4 would leave
// none empty.
Integer ox_detail::HashSlotCountFor(Integer Capacity, Integer Count) {
  if (Capacity < Count) RaiseListArgumentOutOfRange();
  if (Capacity == 0) return 0;
  if (Capacity > MaxSlotCount) RaiseListOutOfMemory();
  Integer SlotCount = 4;
  while (SlotCount < Capacity)
    SlotCount *= 2;
  // A full table would make every miss probe forever: one slot always stays empty.
  if (SlotCount <= Count) {
    if (SlotCount == MaxSlotCount) RaiseListOutOfMemory();
    SlotCount *= 2;
  }
  return SlotCount;
}

Integer ox_detail::HashGrownSlotCount(Integer SlotCount) {
  // Tested before doubling, since twice 2^30 no longer fits an Integer. An empty table starts at 4
  // slots.
  if (SlotCount >= MaxSlotCount) RaiseListOutOfMemory();
  const Integer Grown = SlotCount * 2;
  return Grown < 5 ? 4 : Grown;
}

// ---------------------------------------------------------------------------------------------
// Collections without type parameters.

void TOXCList::Notify(Pointer Ptr, TListNotification Action) {
  TList::Notify(Ptr, Action);
  if (FOnChange) FOnChange(this);
}

Boolean TOXCList::MoveItem(Integer FromIndex, Integer ToIndex) {
  if (FromIndex < 0 || FromIndex >= Count() || ToIndex < 0 || ToIndex >= Count()) return false;
  if (FromIndex != ToIndex) {
    Pointer* Items = List();
    // Saved first, because the shift overwrites its slot. Moving 0 to 2 in A B C D shifts B and C
    // down and gives B C A D.
    Pointer Item = Items[FromIndex];
    if (FromIndex > ToIndex)
      std::memmove(Items + ToIndex + 1, Items + ToIndex,
                   static_cast<size_t>(FromIndex - ToIndex) * sizeof(Pointer));
    else
      std::memmove(Items + FromIndex, Items + FromIndex + 1,
                   static_cast<size_t>(ToIndex - FromIndex) * sizeof(Pointer));
    Items[ToIndex] = Item;
  }
  // The shift bypasses Notify, so the event is fired here.
  if (FOnChange) FOnChange(this);
  return true;
}

TOXCObjectList::~TOXCObjectList() {
  // Base destructors can no longer reach this class's Notify, so owned objects must be freed now.
  if (!FOwnsObjects) return;
  for (Integer I = 0; I < Count(); ++I)
    FreeObject(static_cast<TObject*>(List()[I]));
}

TObject* TOXCObjectList::ExtractAt(Integer Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  auto* Obj = static_cast<TObject*>(List()[Index]);
  List()[Index] = nullptr;  // the deletion then frees nothing
  Delete(Index);
  // Sent by hand because the slot was already nil when deleted; Notify frees only on lnDeleted.
  if (Obj) Notify(Obj, lnExtracted);
  return Obj;
}

void TOXCObjectList::Notify(Pointer Ptr, TListNotification Action) {
  if (Action == lnDeleted && FOwnsObjects && Ptr) FreeObject(static_cast<TObject*>(Ptr));
  TOXCList::Notify(Ptr, Action);
}

Integer TOXCObjectOrdinalComparer::GetHashCode(TObject* const& Value) {
  // Alignment leaves the lowest address bits mostly constant, so higher bits are mixed in: 0x1230
  // gives 0x1313.
  const auto Address = reinterpret_cast<uintptr_t>(Value);
  return static_cast<Integer>(static_cast<uint32_t>(Address ^ (Address >> 4)));
}

// ---------------------------------------------------------------------------------------------
TOXCListenerList::TOXCListenerList(Integer ACapacity) : FList(CreateObject<TOXCInterfaceList>()) {
  AttachListNotify();
  if (ACapacity > 0) FList->SetCapacity(ACapacity);
  FLock.reset(CreateObject<TOXCCriticalSection>(this, u"ListenerList"));
}

TOXCListenerList::~TOXCListenerList() {
  // Detached so that emptying the list does not fire OnChange during destruction.
  FList->SetOnNotify(nullptr);
  // The list goes first, while the lock still exists for listeners that leave as they die.
  FList.reset();
  FLock.reset();
}

void TOXCListenerList::AttachListNotify() {
  FList->SetOnNotify(TCollectionNotifyEvent<TIntfPtr<IInterface>>(this, &TOXCListenerList::ListNotify));
}

void TOXCListenerList::ListNotify(TObject*, const TIntfPtr<IInterface>&, TCollectionNotification) {
  if (FOnChange) FOnChange(this);
}

// Compares pointers, not through the list's comparer. Call it with the lock held.
Integer TOXCListenerList::IndexOf(IInterface* Listener) const {
  for (Integer I = 0; I < FList->Count(); ++I)
    if (FList->GetItem(I).Get() == Listener) return I;
  return -1;
}

void TOXCListenerList::Add(IInterface* Listener) {
  TOXCLockGuard Guard(*FLock);
  FList->Add(TIntfPtr<IInterface>(Listener));
}

void TOXCListenerList::Remove(IInterface* Listener) {
  TOXCLockGuard Guard(*FLock);
  // Tells the running enumeration to stay at its index: if B of A B C removes itself, C moves to
  // index 1 and is visited next.
  if (FEnumItem.Get() == Listener) FEnumItem = nullptr;
  // By identity, without taking a reference: a counted listener that is not in the list must
  // not be released here.
  const Integer Index = IndexOf(Listener);
  if (Index >= 0) FList->Delete(Index);
}

void TOXCListenerList::Clear() {
  TOXCLockGuard Guard(*FLock);
  if (FList->Count() == 0) return;
  FList->SetOnNotify(nullptr);
  {
    // Reattaches before OnChange fires, and also when clearing raises.
    TScopeExit Reattach([this] { AttachListNotify(); });
    FList->Clear();
  }
  if (FOnChange) FOnChange(this);
}
