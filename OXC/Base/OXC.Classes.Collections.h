// The library's generic containers: the enumerable base, the dynamic-array list and its owning
// variant, the per-type element movers and the list enumerator.
#pragma once

#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

template <class T>
class IOXCEnumerator : public virtual IInterface {
  OXC_GENERIC_INTERFACE(IOXCEnumerator<T>)
  virtual T GetCurrent() = 0;
  virtual Boolean MoveNext() = 0;
};

template <class T>
class IOXCEnumerable : public virtual IInterface {
  OXC_GENERIC_INTERFACE(IOXCEnumerable<T>)
  virtual TIntfPtr<IOXCEnumerator<T>> GetEnumerator() = 0;
};

// For callers that sort with a closure; wrap it with TComparer<T>::Construct.
template <class T>
using TOXCListCompareProc = std::function<Integer(const T& Left, const T& Right)>;

// ---------------------------------------------------------------------------------------------
// The enumerable base. Interface references never own it: an enumerable handed out as
// IOXCEnumerable<T> stays owned by whoever created it.
template <class T>
class TOXCEnumerable : public TOXCUnknownObject, public IOXCEnumerable<T> {
  OXC_CLASS_NAMED(TOXCEnumerable, u"TOXCEnumerable", TOXCUnknownObject)
 public:
  // Queries by id answer for the interface as they do for non-generic ones.
  TOXCEnumerable() { RegisterInterface<IOXCEnumerable<T>>(); }
  TIntfPtr<IOXCEnumerator<T>> GetEnumerator() override = 0;
  // The enumerated items, in enumeration order.
  virtual std::vector<T> ToArray();
};

// ---------------------------------------------------------------------------------------------
// Element movers. Indices and counts are in elements; the caller guarantees the ranges.
template <class T>
class TOXCArrayManager : public TObject {
  OXC_CLASS_NAMED(TOXCArrayManager, u"TOXCArrayManager", TObject)
 public:
  // Moves a range within one array; the ranges may overlap.
  virtual void Move(T* Items, Integer FromIndex, Integer ToIndex, Integer Count) = 0;
  // Copies a range from one array into another.
  virtual void Copy(const T* Source, T* Dest, Integer SourceIndex, Integer DestIndex, Integer Count) = 0;
  // Releases what the range holds and leaves it at the default value.
  virtual void Finalize(T* Items, Integer Index, Integer Count) = 0;
};

// For types that hold nothing managed: raw memory moves and zero fills.
template <class T>
class TOXCMoveArrayManager : public TOXCArrayManager<T> {
  OXC_CLASS_NAMED(TOXCMoveArrayManager, u"TOXCMoveArrayManager", TOXCArrayManager<T>)
  static_assert(!IsManagedType<T>, "managed types need TOXCManagedArrayManager");

 public:
  void Move(T* Items, Integer FromIndex, Integer ToIndex, Integer Count) override;
  void Copy(const T* Source, T* Dest, Integer SourceIndex, Integer DestIndex, Integer Count) override;
  void Finalize(T* Items, Integer Index, Integer Count) override;
};

// For types with managed parts: element-wise assignment keeps their references right. The slots
// that Move leaves behind hold moved-from values until the caller finalizes them.
template <class T>
class TOXCManagedArrayManager : public TOXCArrayManager<T> {
  OXC_CLASS_NAMED(TOXCManagedArrayManager, u"TOXCManagedArrayManager", TOXCArrayManager<T>)
 public:
  void Move(T* Items, Integer FromIndex, Integer ToIndex, Integer Count) override;
  void Copy(const T* Source, T* Dest, Integer SourceIndex, Integer DestIndex, Integer Count) override;
  void Finalize(T* Items, Integer Index, Integer Count) override;
};

namespace ox_detail {
[[noreturn]] void RaiseListArgumentOutOfRange();
[[noreturn]] void RaiseListRangeError(Integer Index, Integer Count, Integer ListCount);
[[noreturn]] void RaiseListOutOfMemory();
// The capacity that Grow picks for at least Needed items: Needed itself from 0, else doubling.
Integer ListGrowCapacity(Integer Capacity, Int64 Needed);
}  // namespace ox_detail

// ---------------------------------------------------------------------------------------------
// The dynamic-array list. Indices start at 0. Notifications are sent only while enabled (an
// OnNotify handler, or ownership in the object list), and only once the list is consistent.
template <class T>
class TOXCListOf : public TOXCEnumerable<T> {
  OXC_CLASS_NAMED(TOXCListOf, u"TOXCListOf", TOXCEnumerable<T>)
 public:
  using TListItems = std::vector<T>;

  // A nil comparer means TComparer<T>::Default().
  explicit TOXCListOf(TIntfPtr<IComparer<T>> AComparer = nullptr);
  ~TOXCListOf() override = default;
  void AfterConstruction() override;
  // Clears with notifications while the derived Notify is still reachable.
  void BeforeDestruction() override;

  Integer Add(const T& Item);
  void AddRange(const TOXCListOf& Other);
  void Insert(Integer Index, const T& Item);
  // Inserts the first ACount of Values at Index.
  void InsertRange(Integer Index, std::span<const T> Values, Integer ACount);
  void InsertRange(Integer Index, std::initializer_list<T> Values) {
    InsertRange(Index, std::span<const T>(Values.begin(), Values.size()),
                static_cast<Integer>(Values.size()));
  }

  const T& GetItem(Integer Index) const {
    if (static_cast<Cardinal>(Index) >= static_cast<Cardinal>(FCount))
      ox_detail::RaiseListArgumentOutOfRange();
    return FItems[Index];
  }
  const T& operator[](Integer Index) const { return GetItem(Index); }
  void SetItem(Integer Index, const T& Item);

  // The first (Reverse: the last) live item that the comparer finds equal, or -1.
  virtual Integer IndexOf(const T& Item, Boolean Reverse = false) const;
  Boolean Contains(const T& Item) const { return IndexOf(Item) >= 0; }
  // The index the item had, or -1 when it is not there.
  Integer Remove(const T& Item);
  void Delete(Integer Index) { DoDeleteRange(Index, 1, cnRemoved); }
  void DeleteRange(Integer Index, Integer ACount) { DoDeleteRange(Index, ACount, cnRemoved); }
  // Takes the item out without freeing it; the default value when it is not there.
  T Extract(const T& Item);
  T ExtractAt(Integer Index);
  void Clear() { SetCapacity(0); }
  // Moves one item; those between shift by one place. No notification.
  void Move(Integer CurIndex, Integer NewIndex);
  // Drops every item equal to the default value, keeping the order. No notification.
  void Pack();
  // Sorts the live items with the given comparer (required); the plain form uses the list's.
  void Sort(const TIntfPtr<IComparer<T>>& AComparer) {
    TArray::Sort(FItems.data(), Capacity(), AComparer, 0, FCount);
  }
  void Sort() { Sort(FComparer); }

  Integer Count() const noexcept { return FCount; }
  void SetCount(Integer Value);
  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  void SetCapacity(Integer Value);
  const TIntfPtr<IComparer<T>>& Comparer() const noexcept { return FComparer; }
  const TCollectionNotifyEvent<T>& OnNotify() const noexcept { return FOnNotify; }
  void SetOnNotify(TCollectionNotifyEvent<T> Value);
  Boolean NotificationsEnabled() const noexcept { return FNotificationsEnabled; }
  // The whole item array; its length is the capacity, slots from Count on hold the default.
  const TListItems& List() const noexcept { return FItems; }

  TIntfPtr<IOXCEnumerator<T>> GetEnumerator() override;
  std::vector<T> ToArray() override { return std::vector<T>(FItems.begin(), FItems.begin() + FCount); }

  // Range-for over the live list, with the enumerator's rules: appended items are visited.
  struct TSentinel {};
  class TIterator {
   public:
    explicit TIterator(const TOXCListOf* AList) : FList(AList) {}
    const T& operator*() const { return FList->GetItem(FIndex); }
    TIterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator!=(TSentinel) const { return FIndex < FList->Count(); }

   private:
    const TOXCListOf* FList;
    Integer FIndex = 0;
  };
  TIterator begin() const { return TIterator(this); }
  TSentinel end() const { return {}; }

 protected:
  virtual void Notify(const T& Item, TCollectionNotification Action);
  virtual void UpdateNotificationFlag() { FNotificationsEnabled = FOnNotify.Assigned(); }
  void SetNotificationsEnabled(Boolean Value) noexcept { FNotificationsEnabled = Value; }
  TOXCArrayManager<T>& ArrayManager() const noexcept { return *FArrayManager; }
  // Removes ACount items from Index on, telling Action for each.
  void DoDeleteRange(Integer Index, Integer ACount, TCollectionNotification Action);

 private:
  void EnsureCapacity(Int64 Needed);
  bool Aliases(const T* P) const noexcept {
    std::less<const T*> Less;
    return !FItems.empty() && !Less(P, FItems.data()) && Less(P, FItems.data() + FItems.size());
  }
  // Notifies every item even when a handler raises, so that an owning list frees them all; the
  // first exception is raised afterwards.
  void NotifyAll(std::span<const T> Items, TCollectionNotification Action);

  TIntfPtr<IComparer<T>> FComparer;
  Integer FCount = 0;
  TListItems FItems;
  TOwned<TOXCArrayManager<T>> FArrayManager;
  TCollectionNotifyEvent<T> FOnNotify;
  Boolean FNotificationsEnabled = false;
};

// ---------------------------------------------------------------------------------------------
// A list of objects that frees an item when it is removed (cnRemoved) while it owns its
// objects; extraction hands the item out alive.
template <class T>
class TOXCObjectListOf : public TOXCListOf<T*> {
  OXC_CLASS_NAMED(TOXCObjectListOf, u"TOXCObjectListOf", TOXCListOf<T*>)
 public:
  explicit TOXCObjectListOf(Boolean AOwnsObjects = true) { SetOwnsObjects(AOwnsObjects); }
  // Reached without BeforeDestruction, it frees what it owns without notifying.
  ~TOXCObjectListOf() override;

  Boolean OwnsObjects() const noexcept { return FOwnsObjects; }
  void SetOwnsObjects(Boolean Value) {
    FOwnsObjects = Value;
    UpdateNotificationFlag();
  }

 protected:
  void Notify(T* const& Item, TCollectionNotification Action) override;
  void UpdateNotificationFlag() override {
    this->SetNotificationsEnabled(this->OnNotify().Assigned() || FOwnsObjects);
  }

 private:
  Boolean FOwnsObjects = false;
};

// ---------------------------------------------------------------------------------------------
// Reads the live list: items appended during an enumeration are visited, a deletion shifts the
// remaining items under it. It holds no reference to the list and must not outlive it.
template <class T>
class TOXCListEnumerator : public TInterfacedObject, public IOXCEnumerator<T> {
  OXC_CLASS_NAMED(TOXCListEnumerator, u"TOXCListEnumerator", TInterfacedObject)
 public:
  explicit TOXCListEnumerator(const TOXCListOf<T>* AList) : FList(AList) {
    RegisterInterface<IOXCEnumerator<T>>();
  }
  T GetCurrent() override { return FList->GetItem(FIndex); }
  Boolean MoveNext() override {
    if (FIndex < FList->Count()) ++FIndex;
    return FIndex < FList->Count();
  }

 private:
  const TOXCListOf<T>* FList;
  Integer FIndex = -1;
};

// =============================================================================================
// Template code.

template <class T>
std::vector<T> TOXCEnumerable<T>::ToArray() {
  std::vector<T> Result;
  Integer Capacity = 0;
  Integer Count = 0;
  TIntfPtr<IOXCEnumerator<T>> E = GetEnumerator();
  while (E->MoveNext()) {
    if (Count >= Capacity) {
      if (Count == std::numeric_limits<Integer>::max()) ox_detail::RaiseListOutOfMemory();
      Capacity = GrowCollection(Capacity, Count + 1);
      Result.resize(static_cast<size_t>(Capacity));
    }
    Result[Count] = E->GetCurrent();
    ++Count;
  }
  Result.resize(static_cast<size_t>(Count));
  return Result;
}

template <class T>
void TOXCMoveArrayManager<T>::Move(T* Items, Integer FromIndex, Integer ToIndex, Integer Count) {
  if (Count > 0) std::memmove(Items + ToIndex, Items + FromIndex, static_cast<size_t>(Count) * sizeof(T));
}

template <class T>
void TOXCMoveArrayManager<T>::Copy(const T* Source, T* Dest, Integer SourceIndex, Integer DestIndex,
                                   Integer Count) {
  if (Count > 0) std::memmove(Dest + DestIndex, Source + SourceIndex, static_cast<size_t>(Count) * sizeof(T));
}

template <class T>
void TOXCMoveArrayManager<T>::Finalize(T* Items, Integer Index, Integer Count) {
  if (Count > 0) std::memset(static_cast<void*>(Items + Index), 0, static_cast<size_t>(Count) * sizeof(T));
}

template <class T>
void TOXCManagedArrayManager<T>::Move(T* Items, Integer FromIndex, Integer ToIndex, Integer Count) {
  if (FromIndex < ToIndex) {
    for (Integer I = Count - 1; I >= 0; --I)
      Items[ToIndex + I] = std::move(Items[FromIndex + I]);
  } else if (FromIndex > ToIndex) {
    for (Integer I = 0; I < Count; ++I)
      Items[ToIndex + I] = std::move(Items[FromIndex + I]);
  }
}

template <class T>
void TOXCManagedArrayManager<T>::Copy(const T* Source, T* Dest, Integer SourceIndex, Integer DestIndex,
                                      Integer Count) {
  for (Integer I = 0; I < Count; ++I)
    Dest[DestIndex + I] = Source[SourceIndex + I];
}

template <class T>
void TOXCManagedArrayManager<T>::Finalize(T* Items, Integer Index, Integer Count) {
  for (Integer I = 0; I < Count; ++I)
    Items[Index + I] = T();
}

// ---------------------------------------------------------------------------------------------
template <class T>
TOXCListOf<T>::TOXCListOf(TIntfPtr<IComparer<T>> AComparer)
    : FComparer(AComparer ? std::move(AComparer) : TComparer<T>::Default()) {
  if constexpr (IsManagedType<T>)
    FArrayManager.reset(CreateObject<TOXCManagedArrayManager<T>>());
  else
    FArrayManager.reset(CreateObject<TOXCMoveArrayManager<T>>());
}

template <class T>
void TOXCListOf<T>::AfterConstruction() {
  TOXCEnumerable<T>::AfterConstruction();
  // Constructors do not reach overrides; here a derived rule takes effect from the start.
  UpdateNotificationFlag();
}

template <class T>
void TOXCListOf<T>::BeforeDestruction() {
  Clear();
  TOXCEnumerable<T>::BeforeDestruction();
}

template <class T>
void TOXCListOf<T>::Notify(const T& Item, TCollectionNotification Action) {
  if (FOnNotify) FOnNotify(this, Item, Action);
}

template <class T>
void TOXCListOf<T>::NotifyAll(std::span<const T> Items, TCollectionNotification Action) {
  std::exception_ptr First;
  for (const T& Item : Items) {
    try {
      Notify(Item, Action);
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  if (First) std::rethrow_exception(First);
}

template <class T>
void TOXCListOf<T>::SetOnNotify(TCollectionNotifyEvent<T> Value) {
  FOnNotify = std::move(Value);
  UpdateNotificationFlag();
}

template <class T>
void TOXCListOf<T>::EnsureCapacity(Int64 Needed) {
  if (Needed < 0 || Needed > std::numeric_limits<Integer>::max()) ox_detail::RaiseListOutOfMemory();
  if (Capacity() < Needed) SetCapacity(ox_detail::ListGrowCapacity(Capacity(), Needed));
}

template <class T>
void TOXCListOf<T>::SetCapacity(Integer Value) {
  if (Value < FCount) SetCount(Value);
  // A handler may have added items while the tail was deleted; live items are never dropped.
  if (Value < FCount) Value = FCount;
  if (Value == Capacity()) return;
  try {
    TListItems NewItems(static_cast<size_t>(Value));
    for (Integer I = 0; I < FCount; ++I)
      NewItems[I] = std::move(FItems[I]);
    FItems.swap(NewItems);
  } catch (const std::bad_alloc&) {
    ox_detail::RaiseListOutOfMemory();
  } catch (const std::length_error&) {
    ox_detail::RaiseListOutOfMemory();
  }
}

template <class T>
void TOXCListOf<T>::SetCount(Integer Value) {
  if (Value < 0) ox_detail::RaiseListArgumentOutOfRange();
  if (Value > Capacity()) SetCapacity(Value);
  if (Value < FCount)
    DoDeleteRange(Value, FCount - Value, cnRemoved);
  else
    FCount = Value;  // the slots that become live already hold the default value
}

template <class T>
Integer TOXCListOf<T>::Add(const T& Item) {
  if (Aliases(&Item)) {
    const T Copy = Item;  // growing would move the item away under the reference
    return Add(Copy);
  }
  EnsureCapacity(static_cast<Int64>(FCount) + 1);
  FItems[FCount] = Item;
  Integer Index = FCount++;
  if (FNotificationsEnabled) Notify(Item, cnAdded);
  return Index;
}

template <class T>
void TOXCListOf<T>::AddRange(const TOXCListOf& Other) {
  InsertRange(FCount, std::span<const T>(Other.FItems.data(), Other.FCount), Other.FCount);
}

template <class T>
void TOXCListOf<T>::Insert(Integer Index, const T& Item) {
  if (Index < 0 || Index > FCount) ox_detail::RaiseListArgumentOutOfRange();
  if (Aliases(&Item)) {
    const T Copy = Item;
    return Insert(Index, Copy);
  }
  EnsureCapacity(static_cast<Int64>(FCount) + 1);
  if (Index < FCount) {
    FArrayManager->Move(FItems.data(), Index, Index + 1, FCount - Index);
    FArrayManager->Finalize(FItems.data(), Index, 1);
  }
  FItems[Index] = Item;
  ++FCount;
  if (FNotificationsEnabled) Notify(Item, cnAdded);
}

template <class T>
void TOXCListOf<T>::InsertRange(Integer Index, std::span<const T> Values, Integer ACount) {
  if (Index < 0 || Index > FCount || ACount < 0 || static_cast<size_t>(ACount) > Values.size())
    ox_detail::RaiseListArgumentOutOfRange();
  if (ACount == 0) return;
  if (!Values.empty() && Aliases(Values.data())) {
    const TListItems Copy(Values.begin(), Values.begin() + ACount);
    return InsertRange(Index, std::span<const T>(Copy), ACount);
  }
  EnsureCapacity(static_cast<Int64>(FCount) + ACount);
  if (Index != FCount) {
    FArrayManager->Move(FItems.data(), Index, Index + ACount, FCount - Index);
    FArrayManager->Finalize(FItems.data(), Index, ACount);
  }
  FArrayManager->Copy(Values.data(), FItems.data(), 0, Index, ACount);
  FCount += ACount;
  if (FNotificationsEnabled) NotifyAll(Values.first(static_cast<size_t>(ACount)), cnAdded);
}

template <class T>
void TOXCListOf<T>::SetItem(Integer Index, const T& Item) {
  if (static_cast<Cardinal>(Index) >= static_cast<Cardinal>(FCount)) ox_detail::RaiseListArgumentOutOfRange();
  if constexpr (std::is_pointer_v<T>) {
    // The same pointer again changes nothing; an owning list must not free what it keeps.
    if (FItems[Index] == Item) return;
  }
  if (FNotificationsEnabled) {
    const T New = Item;  // handlers may change the list under the references
    T Old = std::move(FItems[Index]);
    FItems[Index] = New;
    try {
      Notify(Old, cnRemoved);
    } catch (...) {
      Notify(New, cnAdded);
      throw;
    }
    Notify(New, cnAdded);
  } else {
    FItems[Index] = Item;
  }
}

template <class T>
Integer TOXCListOf<T>::IndexOf(const T& Item, Boolean Reverse) const {
  IComparer<T>* C = FComparer.Get();
  if (Reverse) {
    for (Integer I = FCount - 1; I >= 0; --I)
      if (C->Compare(FItems[I], Item) == 0) return I;
  } else {
    for (Integer I = 0; I < FCount; ++I)
      if (C->Compare(FItems[I], Item) == 0) return I;
  }
  return -1;
}

template <class T>
Integer TOXCListOf<T>::Remove(const T& Item) {
  Integer Index = IndexOf(Item);
  if (Index >= 0) Delete(Index);
  return Index;
}

template <class T>
T TOXCListOf<T>::Extract(const T& Item) {
  return ExtractAt(IndexOf(Item));
}

template <class T>
T TOXCListOf<T>::ExtractAt(Integer Index) {
  if (static_cast<Cardinal>(Index) >= static_cast<Cardinal>(FCount)) return T();
  T Result = FItems[Index];
  DoDeleteRange(Index, 1, cnExtracted);
  return Result;
}

template <class T>
void TOXCListOf<T>::DoDeleteRange(Integer Index, Integer ACount, TCollectionNotification Action) {
  if (Index < 0 || ACount < 0 || static_cast<Int64>(Index) + ACount > FCount)
    ox_detail::RaiseListRangeError(Index, ACount, FCount);
  if (ACount == 0) return;
  TListItems Removed;
  if (FNotificationsEnabled) {
    Removed.resize(static_cast<size_t>(ACount));
    FArrayManager->Copy(FItems.data(), Removed.data(), Index, 0, ACount);
  }
  Integer Following = FCount - Index - ACount;
  if (Following == 0) {
    FArrayManager->Finalize(FItems.data(), Index, ACount);
  } else {
    FArrayManager->Move(FItems.data(), Index + ACount, Index, Following);
    FArrayManager->Finalize(FItems.data(), FCount - ACount, ACount);
  }
  FCount -= ACount;
  if (FNotificationsEnabled) NotifyAll(Removed, Action);
}

template <class T>
void TOXCListOf<T>::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  if (static_cast<Cardinal>(NewIndex) >= static_cast<Cardinal>(FCount) ||
      static_cast<Cardinal>(CurIndex) >= static_cast<Cardinal>(FCount))
    ox_detail::RaiseListArgumentOutOfRange();
  T Temp = std::move(FItems[CurIndex]);
  FArrayManager->Finalize(FItems.data(), CurIndex, 1);
  if (NewIndex > CurIndex)
    FArrayManager->Move(FItems.data(), CurIndex + 1, CurIndex, NewIndex - CurIndex);
  else
    FArrayManager->Move(FItems.data(), NewIndex, NewIndex + 1, CurIndex - NewIndex);
  FArrayManager->Finalize(FItems.data(), NewIndex, 1);
  FItems[NewIndex] = std::move(Temp);
}

template <class T>
void TOXCListOf<T>::Pack() {
  if (FCount == 0) return;
  const T Default{};
  IComparer<T>* C = FComparer.Get();
  Integer Packed = 0;
  Integer I = 0;
  while (I < FCount) {
    while (I < FCount && C->Compare(FItems[I], Default) == 0)
      ++I;
    Integer Start = I;
    while (I < FCount && C->Compare(FItems[I], Default) != 0)
      ++I;
    if (I == Start) break;
    if (Start > Packed) FArrayManager->Move(FItems.data(), Start, Packed, I - Start);
    Packed += I - Start;
  }
  FArrayManager->Finalize(FItems.data(), Packed, FCount - Packed);
  FCount = Packed;
}

template <class T>
TIntfPtr<IOXCEnumerator<T>> TOXCListOf<T>::GetEnumerator() {
  return TIntfPtr<IOXCEnumerator<T>>(CreateObject<TOXCListEnumerator<T>>(this));
}

// ---------------------------------------------------------------------------------------------
template <class T>
TOXCObjectListOf<T>::~TOXCObjectListOf() {
  if (!FOwnsObjects) return;
  for (Integer I = 0; I < this->Count(); ++I)
    FreeObject(this->List()[I]);
}

template <class T>
void TOXCObjectListOf<T>::Notify(T* const& Item, TCollectionNotification Action) {
  static_assert(std::is_base_of_v<TObject, T>, "the object list holds objects");
  if (Action != cnRemoved || !FOwnsObjects || !Item) return TOXCListOf<T*>::Notify(Item, Action);
  T* Obj = Item;
  try {
    TOXCListOf<T*>::Notify(Obj, Action);
  } catch (...) {
    FreeObject(Obj);  // the list no longer holds it; a failing handler must not leak it
    throw;
  }
  FreeObject(Obj);
}
