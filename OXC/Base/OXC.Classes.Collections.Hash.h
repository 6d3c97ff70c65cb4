// Template code of the hash containers declared in OXC.Classes.Collections.h: the dictionary,
// the hash set, the two-way and class maps and the value cache.
#pragma once

#include "OXC/Base/OXC.Classes.Collections.h"
#include "platform/rtl/System.Scope.h"

namespace ox_detail {
// These do not return. DoAdd relies on that: its amAdd case has no break before the next label.
[[noreturn]] void RaiseDuplicates();
[[noreturn]] void RaiseItemNotFound();
[[noreturn]] void RaiseInvalidCast();
// The slot count for a requested capacity: 0, 4, or the next power of two, doubled further
// until a slot stays empty. Below Count raises EArgumentOutOfRangeException.
Integer HashSlotCountFor(Integer Capacity, Integer Count);
// The slot count after growth: twice as many, at least 4.
Integer HashGrownSlotCount(Integer SlotCount);

// Three quarters of the slots: 4 gives 3, 8 gives 6, 16 gives 12. Keeping the count at or below
// this leaves empty slots, and the probe loops stop only at an empty slot or a match. For 0 slots
// the result is 0, so the first addition grows the table.
constexpr Integer HashGrowThreshold(Integer SlotCount) noexcept {
  return SlotCount / 2 + SlotCount / 4;
}

// A comparer's hash as stored in a slot: 0 to 0x7FFFFFFF, never the empty mark -1.
constexpr Integer HashOfCode(Integer Code) noexcept {
  // Adding 1 after dropping the sign bit, then masking again, keeps the result non-negative: 5
  // becomes 6, while -1 and 0x7FFFFFFF both become 0. The arithmetic is unsigned so that the
  // addition cannot overflow a signed value.
  return static_cast<Integer>(((static_cast<uint32_t>(Code) & 0x7FFFFFFFu) + 1u) & 0x7FFFFFFFu);
}

// The vector default-constructs its items. The probing code relies on such an item having Hash -1,
// the mark of an empty slot.
template <class TItem>
std::vector<TItem> NewHashSlots(Integer SlotCount) {
  try {
    return std::vector<TItem>(static_cast<size_t>(SlotCount));
  } catch (const std::bad_alloc&) {
    RaiseListOutOfMemory();
  }
}

// Moves the occupied slots into a fresh array of NewSlotCount slots (stored hashes kept).
template <class TItem>
void HashRehash(std::vector<TItem>& Items, Integer NewSlotCount) {
  // Allocated before any item is moved, so a failure here leaves Items as it was.
  std::vector<TItem> NewItems = NewHashSlots<TItem>(NewSlotCount);
  if (NewSlotCount > 0) {
    // Masking replaces a modulo and is right only for a power of two: with 8 slots the mask is 7,
    // and hash 13 has its home in slot 5.
    const Integer Mask = NewSlotCount - 1;
    for (TItem& Old : Items) {
      if (Old.Hash == -1) continue;
      Integer I = Old.Hash & Mask;
      // The items are already known to differ, so no keys are compared; the first empty slot from
      // home onward will do. NewSlotCount must therefore exceed the number of items.
      while (NewItems[I].Hash != -1)
        I = (I + 1) & Mask;
      NewItems[I] = std::move(Old);
    }
  }
  Items.swap(NewItems);
}

// Empties the slot at Index and shifts the following cluster back over the gap, so that every
// remaining item stays reachable from its home slot. Returns the removed item.
template <class TItem>
TItem HashRemoveAt(std::vector<TItem>& Items, Integer Index) {
  // Find reports a missing item as a negative index, which may thus be passed on directly.
  if (Index < 0) RaiseItemNotFound();
  const Integer Mask = static_cast<Integer>(Items.size()) - 1;
  TItem Removed = std::move(Items[Index]);
  Items[Index].Hash = -1;
  Integer Gap = Index;
  // The gap is always empty, so the walk ends at the latest when it comes round to it.
  for (Integer I = (Gap + 1) & Mask; Items[I].Hash != -1; I = (I + 1) & Mask) {
    // Example with 4 slots: hashes 1, 5 and 2 sit in slots 1, 2 and 3, and slot 1 is removed. Hash
    // 5 has home 1, so it moves to slot 1 and the gap becomes 2; hash 2 has home 2, so it moves to
    // slot 2 and the gap becomes 3. Slot 0 is empty and ends the walk. Without the moves, a search
    // for hash 5 would stop at the empty slot 1.
    const Integer Home = Items[I].Hash & Mask;
    // The item stays when its home lies cyclically after the gap, up to its own slot.
    const bool Stays = Gap < I ? (Gap < Home && Home <= I) : (Home > Gap || Home <= I);
    if (Stays) continue;
    Items[Gap] = std::move(Items[I]);
    Items[I].Hash = -1;
    Gap = I;
  }
  // The last gap may still hold a moved-from key or value; a fresh item resets all its fields.
  Items[Gap] = TItem();
  return Removed;
}

// Does nothing for types that are not object pointers, so the callers can be compiled for any key
// or value type. The casts remove const because freeing needs a mutable object.
template <class T>
void FreeOwned(const T& Item) {
  if constexpr (IsObjectPointer<T>) FreeObject(const_cast<TObject*>(static_cast<const TObject*>(Item)));
}
}  // namespace ox_detail

// =============================================================================================
template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::TOXCDictionary(Integer ACapacity, TIntfPtr<IEqualityComparer<TKey>> AComparer)
    : FComparer(AComparer ? std::move(AComparer) : TEqualityComparer<TKey>::Default()) {
  // Recognising the shared default comparer by identity lets HashOf and Find call the direct
  // helpers instead of going through the interface. Both must follow the same flag, or equal keys
  // could be hashed one way and compared another.
  FDefaultComparer = FComparer.Get() == TEqualityComparer<TKey>::Default().Get();
  if (ACapacity < 0) ox_detail::RaiseListArgumentOutOfRange();
  SetCapacity(ACapacity);
}

template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::TOXCDictionary(TDictionaryOwnerships AOwnerships, Integer ACapacity,
                                             TIntfPtr<IEqualityComparer<TKey>> AComparer)
    : TOXCDictionary(ACapacity, std::move(AComparer)) {
  // Only object pointers can be owned, since owning means FreeObject on removal. The delegated
  // constructor has already finished, so raising here still runs the destructor, on an empty
  // dictionary.
  if ((AOwnerships.Contains(doOwnsKeys) && !ox_detail::IsObjectPointer<TKey>) ||
      (AOwnerships.Contains(doOwnsValues) && !ox_detail::IsObjectPointer<TValue>))
    ox_detail::RaiseInvalidCast();
  FOwnerships = AOwnerships;
}

template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::~TOXCDictionary() {
  if (FCount == 0) return;
  try {
    // Normally BeforeDestruction has emptied the dictionary already and the count is 0. The
    // qualified name fixes the call to this class's own Clear, as derived parts are gone by now.
    TOXCDictionary::Clear(false);
  } catch (...) {
    // A handler's error cannot leave a destructor; everything owned is freed all the same.
  }
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::BeforeDestruction() {
  // Runs before any destructor starts, so that notification handlers still receive a whole object
  // as sender.
  Clear(false);
  TOXCEnumerable<TPairType>::BeforeDestruction();
}

template <class TKey, class TValue>
Integer TOXCDictionary<TKey, TValue>::HashOf(const TKey& Key) const {
  return ox_detail::HashOfCode(FDefaultComparer ? ox_detail::DefaultHash(Key) : FComparer->GetHashCode(Key));
}

// Linear probing from the home slot, wrapping at the end. A match returns its index; a miss
// returns the complement of the empty slot where the key belongs, so slot 0 gives -1 and slot 5
// gives -6. DoAdd turns it back with ~. With no slots at all the result is also negative but names
// no usable slot, so an insertion must grow the table first.
template <class TKey, class TValue>
Integer TOXCDictionary<TKey, TValue>::Find(const TKey& Key, Integer Hash) const {
  if (FItems.empty()) return std::numeric_limits<Integer>::min();
  const Integer Mask = Capacity() - 1;
  const TItem* Items = FItems.data();
  for (Integer I = Hash & Mask;; I = (I + 1) & Mask) {
    const Integer H = Items[I].Hash;
    if (H == -1) return ~I;
    // Comparing the stored hashes first spares most calls of the comparer; equal hashes alone do
    // not prove equal keys.
    if (H == Hash) {
      if (FDefaultComparer ? ox_detail::DefaultEquals(Items[I].Key, Key)
                           : FComparer->Equals(Items[I].Key, Key))
        return I;
    }
  }
}

// True when P points into the slot array, as a reference to a stored key or value does. The range
// is half-open, and std::less gives a defined order even for pointers outside the array.
template <class TKey, class TValue>
bool TOXCDictionary<TKey, TValue>::Aliases(const void* P) const noexcept {
  std::less<const void*> Less;
  return !FItems.empty() && !Less(P, FItems.data()) && Less(P, FItems.data() + FItems.size());
}

// Moves the pairs to another array, which invalidates slot indexes and references into FItems. The
// growth threshold has to change together with the slot count.
template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::Rehash(Integer NewSlotCount) {
  if (NewSlotCount == Capacity()) return;
  ox_detail::HashRehash(FItems, NewSlotCount);
  FGrowThreshold = ox_detail::HashGrowThreshold(NewSlotCount);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::SetCapacity(Integer Value) {
  Rehash(ox_detail::HashSlotCountFor(Value, FCount));
}

// Adds a pair, or lets Mode decide when the key exists: amSetValue replaces the value, amAdd
// raises and amKeep leaves the pair alone. The result is true when the pair was added or the value
// set. For an existing key the stored key stays and no key notification is sent.
template <class TKey, class TValue>
Boolean TOXCDictionary<TKey, TValue>::DoAdd(const TKey& Key, const TValue& Value, TAddMode Mode) {
  if (Aliases(&Key) || Aliases(&Value)) {
    // Growing would move the slot away under the reference.
    const TKey KeyCopy = Key;
    const TValue ValueCopy = Value;
    return DoAdd(KeyCopy, ValueCopy, Mode);
  }
  // Growth comes before the search because it would invalidate the index Find returns. With 4
  // slots and 3 pairs the next call goes to 8 slots first, even if the key turns out to be
  // present.
  if (FCount >= FGrowThreshold) Rehash(ox_detail::HashGrownSlotCount(Capacity()));
  const Integer Hash = HashOf(Key);
  const Integer Index = Find(Key, Hash);
  if (Index < 0) {
    TItem& Slot = FItems[~Index];
    Slot.Key = Key;
    Slot.Value = Value;
    // Written last: until then the slot counts as empty, so an exception while copying the key or
    // value adds no pair.
    Slot.Hash = Hash;
    ++FCount;
    // The pair is already stored and counted, so a handler can look it up. The caller's references
    // are passed rather than Slot, which a handler that adds pairs could make stale.
    KeyNotify(Key, cnAdded);
    ValueNotify(Value, cnAdded);
    return true;
  }
  switch (Mode) {
    case TAddMode::amSetValue: {
      TItem& Slot = FItems[Index];
      if constexpr (std::is_pointer_v<TValue>) {
        // The same object again changes nothing; an owning dictionary must not free what it keeps.
        if (Slot.Value == Value) return true;
      }
      TValue Old = std::move(Slot.Value);
      Slot.Value = Value;
      // Runs after the removal notice below, on leaving the scope, so the new value is announced
      // even when the handler for the old one raises.
      TScopeExit Added([&] { ValueNotify(Value, cnAdded); });
      // The new value is in the slot by now, so a handler looking up the key does not meet the
      // value being removed. With owned values this call also frees Old.
      ValueNotify(Old, cnRemoved);
      return true;
    }
    case TAddMode::amAdd:
      ox_detail::RaiseDuplicates();
    case TAddMode::amKeep:
      break;
  }
  return false;
}

template <class TKey, class TValue>
Boolean TOXCDictionary<TKey, TValue>::TryGetValue(const TKey& Key, TValue& Value) const {
  // An empty dictionary skips hashing; -1 stands for any miss, since only the sign is tested.
  const Integer Index = FCount > 0 ? Find(Key, HashOf(Key)) : -1;
  if (Index < 0) {
    Value = TValue();
    return false;
  }
  Value = FItems[Index].Value;
  return true;
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::Remove(const TKey& Key) {
  if (FCount == 0) return;
  const Integer Index = Find(Key, HashOf(Key));
  if (Index >= 0) DoRemove(Index, cnRemoved);
}

// Hands the value over without freeing anything: cnExtracted bypasses the ownership test in the
// notify methods. An owned key is not freed either.
template <class TKey, class TValue>
Boolean TOXCDictionary<TKey, TValue>::Extract(const TKey& Key, TValue& Value) {
  const Integer Index = FCount > 0 ? Find(Key, HashOf(Key)) : -1;
  if (Index < 0) {
    Value = TValue();
    return false;
  }
  Value = DoRemove(Index, cnExtracted);
  return true;
}

// The pair leaves the table and the count drops before anyone is notified, so handlers see the
// dictionary without it. Under cnRemoved with owned values, the returned pointer refers to an
// object already freed; Remove discards it.
template <class TKey, class TValue>
TValue TOXCDictionary<TKey, TValue>::DoRemove(Integer Index, TCollectionNotification Action) {
  TItem Removed = ox_detail::HashRemoveAt(FItems, Index);
  --FCount;
  // The stored key, not the caller's probe (equal under the comparer): with owned keys that
  // is the object to free.
  NotifyPair(Removed.Key, Removed.Value, Action);
  return std::move(Removed.Value);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::NotifyPair(const TKey& Key, const TValue& Value,
                                              TCollectionNotification Action) {
  // The scope exit sends the value notice after the key notice, and does so even if the key
  // handler raises, so an owned value is not leaked.
  TScopeExit ThenValue([&] { ValueNotify(Value, Action); });
  KeyNotify(Key, Action);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::KeyNotify(const TKey& Key, TCollectionNotification Action) {
  // Decided before the handler runs, so a change of ownership inside it does not affect this item.
  const bool Frees = Action == cnRemoved && FOwnerships.Contains(doOwnsKeys);
  // Freeing waits until the handler has finished, so it still sees a live object, and happens even
  // if the handler raises.
  TScopeExit FreeAfter([&] {
    if (Frees) ox_detail::FreeOwned(Key);
  });
  if (FOnKeyNotify) FOnKeyNotify(this, Key, Action);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::ValueNotify(const TValue& Value, TCollectionNotification Action) {
  const bool Frees = Action == cnRemoved && FOwnerships.Contains(doOwnsValues);
  TScopeExit FreeAfter([&] {
    if (Frees) ox_detail::FreeOwned(Value);
  });
  if (FOnValueNotify) FOnValueNotify(this, Value, Action);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::Clear(Boolean KeepCapacity) {
  // Zeroed before the notifications, so TryGetValue, Remove and Extract called from a handler find
  // nothing, and pairs a handler adds are counted from 0.
  FCount = 0;
  std::exception_ptr First;
  for (TItem& Slot : FItems) {
    if (Slot.Hash == -1) continue;
    // Taken out of the slot first: a handler may look at the dictionary meanwhile.
    TItem Item = std::move(Slot);
    Slot = TItem();
    try {
      NotifyPair(Item.Key, Item.Value, cnRemoved);
    } catch (...) {
      // The first error is kept and the loop goes on, so that each remaining pair is still
      // notified and freed; it is raised again at the end.
      if (!First) First = std::current_exception();
    }
  }
  // A handler may have added pairs meanwhile; the slots are only released when none are left.
  if (!KeepCapacity && FCount == 0) {
    // Swapping with an empty array really gives the memory back, which clear() would not promise.
    // The threshold of 0 makes the next addition allocate slots again.
    TItemArray().swap(FItems);
    FGrowThreshold = 0;
  }
  if (First) std::rethrow_exception(First);
}

template <class TKey, class TValue>
void TOXCDictionary<TKey, TValue>::Enum(const TEnumProc& Proc) {
  // Pairs come in slot order, which follows the hashes and not the order of insertion. Proc
  // receives references into the slots, valid only until the table is rehashed or changed.
  for (Integer I = 0; I < Capacity(); ++I)
    if (FItems[I].Hash != -1) Proc(FItems[I].Key, FItems[I].Value);
}

template <class TKey, class TValue>
TIntfPtr<IOXCEnumerable<TKey>> TOXCDictionary<TKey, TValue>::GetKeys() {
  // The key enumerator serves as the collection as well: its constructor registers both the
  // enumerable and the enumerator interface.
  return TIntfPtr<IOXCEnumerable<TKey>>(CreateObject<TKeyEnumerator>(this));
}

template <class TKey, class TValue>
TIntfPtr<IOXCEnumerable<TValue>> TOXCDictionary<TKey, TValue>::GetValues() {
  return TIntfPtr<IOXCEnumerable<TValue>>(CreateObject<TValueEnumerator>(this));
}

template <class TKey, class TValue>
TIntfPtr<IOXCEnumerator<TPair<TKey, TValue>>> TOXCDictionary<TKey, TValue>::GetEnumerator() {
  return TIntfPtr<IOXCEnumerator<TPairType>>(CreateObject<TPairEnumerator>(this));
}

// ---------------------------------------------------------------------------------------------
template <class TKey, class TValue>
Boolean TOXCDictionary<TKey, TValue>::TCustomEnumerator::MoveNext() {
  const Integer SlotCount = FDictionary->Capacity();
  while (FIndex < SlotCount - 1) {
    ++FIndex;
    if (FDictionary->FItems[FIndex].Hash != -1) return true;
  }
  // Parks the index past the last slot, so that CurrentItem raises and further calls keep
  // returning false at this capacity.
  FIndex = SlotCount;
  return false;
}

template <class TKey, class TValue>
auto TOXCDictionary<TKey, TValue>::TCustomEnumerator::CurrentItem() const -> const TItem& {
  // Before the first MoveNext, after the last, or once a shrinking rehash left the index behind.
  if (static_cast<Cardinal>(FIndex) >= static_cast<Cardinal>(FDictionary->Capacity()))
    ox_detail::RaiseListArgumentOutOfRange();
  // The range check does not test whether the slot is occupied; only MoveNext does that.
  return FDictionary->FItems[FIndex];
}

template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::TPairEnumerator::TPairEnumerator(const TOXCDictionary* ADictionary)
    : TCustomEnumerator(ADictionary) {
  RegisterInterface<IOXCEnumerator<TPairType>>();
}

template <class TKey, class TValue>
auto TOXCDictionary<TKey, TValue>::TPairEnumerator::GetCurrent() -> TPairType {
  const TItem& Item = this->CurrentItem();
  return TPairType(Item.Key, Item.Value);
}

template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::TKeyEnumerator::TKeyEnumerator(const TOXCDictionary* ADictionary)
    : TCustomEnumerator(ADictionary) {
  RegisterInterface<IOXCEnumerator<TKey>>();
  RegisterInterface<IOXCEnumerable<TKey>>();
}

template <class TKey, class TValue>
TOXCDictionary<TKey, TValue>::TValueEnumerator::TValueEnumerator(const TOXCDictionary* ADictionary)
    : TCustomEnumerator(ADictionary) {
  RegisterInterface<IOXCEnumerator<TValue>>();
  RegisterInterface<IOXCEnumerable<TValue>>();
}

// =============================================================================================
template <class T>
std::vector<T> TOXCCustomHashSet<T>::ToArray() {
  // Sized from the count beforehand; the loop also stops at that size, so an enumerator that
  // yields more items cannot write past the end. If it yields fewer, the rest keep default values.
  std::vector<T> Result(static_cast<size_t>(GetCount()));
  size_t I = 0;
  TIntfPtr<IOXCEnumerator<T>> E = this->GetEnumerator();
  while (I < Result.size() && E->MoveNext())
    Result[I++] = E->GetCurrent();
  return Result;
}

template <class T>
TOXCHashSet<T>::TOXCHashSet(TIntfPtr<IEqualityComparer<T>> AComparer, Integer ACapacity)
    : FComparer(AComparer ? std::move(AComparer) : TEqualityComparer<T>::Default()) {
  FDefaultComparer = FComparer.Get() == TEqualityComparer<T>::Default().Get();
  // A negative capacity needs no test here: it lies below the count of 0, which HashSlotCountFor
  // rejects.
  SetCapacity(ACapacity);
}

template <class T>
Integer TOXCHashSet<T>::HashOf(const T& Item) const {
  return ox_detail::HashOfCode(FDefaultComparer ? ox_detail::DefaultHash(Item)
                                                : FComparer->GetHashCode(Item));
}

// Same contract as the dictionary's Find: the index of a match, or the complement of the free slot
// for a miss.
template <class T>
Integer TOXCHashSet<T>::Find(const T& Item, Integer Hash) const {
  if (FItems.empty()) return std::numeric_limits<Integer>::min();
  const Integer Mask = Capacity() - 1;
  for (Integer I = Hash & Mask;; I = (I + 1) & Mask) {
    const Integer H = FItems[I].Hash;
    if (H == -1) return ~I;
    if (H == Hash) {
      const T& Stored = FItems[I].Value;
      if (FDefaultComparer ? ox_detail::DefaultEquals(Stored, Item) : FComparer->Equals(Stored, Item))
        return I;
    }
  }
}

template <class T>
void TOXCHashSet<T>::Rehash(Integer NewSlotCount) {
  if (NewSlotCount == Capacity()) return;
  ox_detail::HashRehash(FItems, NewSlotCount);
  FGrowThreshold = ox_detail::HashGrowThreshold(NewSlotCount);
}

template <class T>
void TOXCHashSet<T>::SetCapacity(Integer Value) {
  Rehash(ox_detail::HashSlotCountFor(Value, FCount));
}

// Returns false for an item equal to a stored one and keeps the stored one, which matters when the
// comparer treats different values as equal.
template <class T>
Boolean TOXCHashSet<T>::Add(const T& Item) {
  std::less<const void*> Less;
  if (!FItems.empty() && !Less(&Item, FItems.data()) && Less(&Item, FItems.data() + FItems.size())) {
    const T Copy = Item;  // growing would move the slot away under the reference
    return Add(Copy);
  }
  // Must precede Find, as the complement it returns is an index into the current array.
  if (FCount >= FGrowThreshold) Rehash(ox_detail::HashGrownSlotCount(Capacity()));
  const Integer Hash = HashOf(Item);
  const Integer Index = Find(Item, Hash);
  if (Index >= 0) return false;
  TItem& Slot = FItems[~Index];
  Slot.Value = Item;
  // Marks the slot as occupied only after the item has been copied successfully.
  Slot.Hash = Hash;
  ++FCount;
  return true;
}

template <class T>
Boolean TOXCHashSet<T>::Remove(const T& Item) {
  if (FCount == 0) return false;
  const Integer Index = Find(Item, HashOf(Item));
  if (Index < 0) return false;
  // Shifts later items of the cluster back, so an index or enumerator position held across a
  // removal may now name another item.
  ox_detail::HashRemoveAt(FItems, Index);
  --FCount;
  return true;
}

// Releases the slots as well; the zero threshold makes the next Add allocate.
template <class T>
void TOXCHashSet<T>::Clear() {
  FCount = 0;
  FGrowThreshold = 0;
  TItemArray().swap(FItems);
}

template <class T>
TIntfPtr<IOXCEnumerator<T>> TOXCHashSet<T>::GetEnumerator() {
  return TIntfPtr<IOXCEnumerator<T>>(CreateObject<TEnumerator>(this));
}

template <class T>
TOXCHashSet<T>::TEnumerator::TEnumerator(const TOXCHashSet* AHashSet) : FHashSet(AHashSet) {
  RegisterInterface<IOXCEnumerator<T>>();
}

template <class T>
T TOXCHashSet<T>::TEnumerator::GetCurrent() {
  // The unsigned comparison catches a negative index too: -1 becomes the largest Cardinal.
  if (static_cast<Cardinal>(FIndex) >= static_cast<Cardinal>(FHashSet->Capacity()))
    ox_detail::RaiseListArgumentOutOfRange();
  return FHashSet->FItems[FIndex].Value;
}

template <class T>
Boolean TOXCHashSet<T>::TEnumerator::MoveNext() {
  const Integer SlotCount = FHashSet->Capacity();
  while (FIndex < SlotCount - 1) {
    ++FIndex;
    if (FHashSet->FItems[FIndex].Hash != -1) return true;
  }
  FIndex = SlotCount;
  return false;
}

// =============================================================================================
template <class TKey, class TValue>
TOXCMap<TKey, TValue>::TOXCMap(TDictionaryOwnerships AOwnerships, Integer ACapacity,
                               TIntfPtr<IEqualityComparer<TKey>> AKeyComparer,
                               TIntfPtr<IEqualityComparer<TValue>> AValueComparer)
    : FKeyToValue(
          CreateObject<TOXCDictionary<TKey, TValue>>(AOwnerships, ACapacity, std::move(AKeyComparer))),
      FValueToKey(CreateObject<TOXCDictionary<TValue, TKey>>(ACapacity, std::move(AValueComparer))) {}

template <class TKey, class TValue>
TOXCMap<TKey, TValue>::~TOXCMap() {
  // The value side first: it only refers to what the key side may free.
  FValueToKey.reset();
  FKeyToValue.reset();
}

template <class TKey, class TValue>
void TOXCMap<TKey, TValue>::Add(const TKey& Key, const TValue& Value) {
  // Recorded before any change so that the rollback undoes only this call's work. If "a" is
  // already mapped to key 1 and Add(2, "a") fails on the value side, ValueWasThere keeps the old
  // entry for "a", while key 2, just added, is extracted again.
  const Boolean KeyWasThere = FKeyToValue->ContainsKey(Key);
  const Boolean ValueWasThere = FValueToKey->ContainsKey(Value);
  try {
    FKeyToValue->Add(Key, Value);
    FValueToKey->Add(Value, Key);
  } catch (...) {
    // Extracted, not removed: a failed addition leaves what was passed to the caller.
    if (!ValueWasThere && FValueToKey->ContainsKey(Value)) {
      TKey Dropped;
      FValueToKey->Extract(Value, Dropped);
    }
    if (!KeyWasThere && FKeyToValue->ContainsKey(Key)) {
      TValue Dropped;
      FKeyToValue->Extract(Key, Dropped);
    }
    throw;
  }
}

template <class TKey, class TValue>
void TOXCMap<TKey, TValue>::Clear() {
  // The key side may own and free its objects, so the value side has to drop its references to
  // them first.
  FValueToKey->Clear();
  FKeyToValue->Clear();
}

// =============================================================================================
template <class T>
TOXCClassMap<T>::TOXCClassMap() : FData(CreateObject<TOXCDictionary<TClass, T>>(0)) {}

template <class T>
Boolean TOXCClassMap<T>::TryGetValue(TClass AClass, T& Value) const {
  // Looks for the class itself and then each ancestor, so the nearest registered class wins. A nil
  // class is looked up once as a key of its own before the walk ends. After a failure Value holds
  // the default, set by the last lookup.
  for (TClass C = AClass;; C = C->Parent) {
    if (FData->TryGetValue(C, Value)) return true;
    if (!C || !C->Parent) return false;
  }
}

// =============================================================================================
template <class TKey, class TValue>
TOXCValueCacheManager<TKey, TValue>::TOXCValueCacheManager(Integer ACapacity, Boolean AOwnsValues,
                                                           TIntfPtr<IEqualityComparer<TKey>> AComparer)
    : FCapacity(ACapacity < 4 ? 4 : ACapacity),
      FComparer(AComparer ? AComparer : TEqualityComparer<TKey>::Default()),
      FOwnsValues(AOwnsValues) {
  if (AOwnsValues && !ox_detail::IsObjectPointer<TValue>) ox_detail::RaiseInvalidCast();
  // The requested capacity, not the raised one; a nil comparer becomes the default there too.
  FData.reset(CreateObject<TOXCDictionary<TKey, TValue>>(ACapacity, std::move(AComparer)));
  // The dictionary is created without ownerships; removed values come back through this event, and
  // DoRemove decides about freeing them.
  FData->SetOnValueNotify(TCollectionNotifyEvent<TValue>(this, &TOXCValueCacheManager::DataValueNotify));
  // One key slot per cached entry, used as a ring whose next position is FCursor.
  FKeys.resize(static_cast<size_t>(FCapacity));
}

template <class TKey, class TValue>
TOXCValueCacheManager<TKey, TValue>::~TOXCValueCacheManager() {
  // Reached without BeforeDestruction: the values still leave through this class's DoRemove,
  // while the members it uses are alive.
  if (FData && FData->Count() > 0) {
    try {
      FData->Clear();
    } catch (...) {
      // A handler's error cannot leave a destructor.
    }
  }
}

template <class TKey, class TValue>
void TOXCValueCacheManager<TKey, TValue>::BeforeDestruction() {
  // Emptied while the cache object is still whole, because each removal calls back into it.
  FData->Clear();
  TObject::BeforeDestruction();
}

// Eviction follows the order of additions: with a capacity of 4, the fifth Add comes back to slot
// 0 and removes the key stored there by the first.
template <class TKey, class TValue>
void TOXCValueCacheManager<TKey, TValue>::Add(const TKey& Key, const TValue& Value) {
  TKeySlot& Slot = FKeys[static_cast<size_t>(FCursor)];
  if (Slot.Assigned) {
    // The key is taken out and the slot marked free before Remove, so an exception from the
    // removal handler does not leave a slot naming an evicted key. Remove does nothing if that key
    // has already gone.
    const TKey Evicted = std::move(Slot.Key);
    Slot.Key = TKey();
    Slot.Assigned = false;
    FData->Remove(Evicted);
  }
  // Comes before the slot is filled: if it raises, the slot stays free and the cursor does not
  // advance. Replacing the value of a known key reports the old value to DataValueNotify as
  // removed.
  FData->AddOrSetValue(Key, Value);
  Slot.Key = Key;
  Slot.Assigned = true;
  FCursor = (FCursor + 1) % FCapacity;
}

template <class TKey, class TValue>
void TOXCValueCacheManager<TKey, TValue>::DataValueNotify(TObject*, const TValue& Value,
                                                          TCollectionNotification Action) {
  // Added and extracted values are passed over; only a removal ends the cache's responsibility for
  // a value.
  if (Action == cnRemoved) DoRemove(Value);
}

template <class TKey, class TValue>
void TOXCValueCacheManager<TKey, TValue>::DoRemove(const TValue& Value) {
  // A handler takes the place of the freeing: while one is set, owned values are not freed here
  // and their disposal is up to the handler.
  if (FOnRemove)
    FOnRemove(this, Value);
  else if (FOwnsValues)
    ox_detail::FreeOwned(Value);
}
