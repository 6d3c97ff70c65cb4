// The library's containers: the enumerable base, the dynamic-array list and its owning variant,
// the per-type element movers and the list enumerator; the hash dictionary, hash set, two-way
// and class maps and the value cache (their template code is in OXC.Classes.Collections.Hash.h);
// the pointer lists, the named list instances, the locked enumerable and the listener list.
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
#include "OXC/Base/OXC.Threading.Lock.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"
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
  // Grows the array to hold Needed items; raises before anything changes when it cannot.
  void EnsureCapacity(Int64 Needed);

 private:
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

  using TOXCListOf<T*>::Add;
  // Hands an item over to a list that owns its objects. The room is made first, so the item is
  // freed when the list cannot grow and belongs to the list once stored, also when a handler of
  // the notification raises.
  Integer Add(TOwned<T> Item) {
    this->EnsureCapacity(static_cast<Int64>(this->Count()) + 1);
    return TOXCListOf<T*>::Add(Item.release());
  }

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

// ---------------------------------------------------------------------------------------------
// Range-for over an enumerable held by an interface reference, for example
//   for (IFooListener* L : Listeners->GetEnumerator<IFooListener>()) L->Changed();
// The loop keeps the enumerator alive and releases it when it ends, also on an exception.
struct TOXCEnumeratorSentinel {};

template <class T>
class TOXCEnumeratorIterator {
 public:
  explicit TOXCEnumeratorIterator(TIntfPtr<IOXCEnumerator<T>> AEnumerator)
      : FEnumerator(std::move(AEnumerator)) {
    Advance();
  }
  T operator*() const { return FEnumerator->GetCurrent(); }
  TOXCEnumeratorIterator& operator++() {
    Advance();
    return *this;
  }
  bool operator!=(TOXCEnumeratorSentinel) const { return FValid; }

 private:
  void Advance() { FValid = FEnumerator && FEnumerator->MoveNext(); }
  TIntfPtr<IOXCEnumerator<T>> FEnumerator;
  bool FValid = false;
};

template <class T>
TOXCEnumeratorIterator<T> begin(const TIntfPtr<IOXCEnumerable<T>>& Enumerable) {
  return TOXCEnumeratorIterator<T>(Enumerable ? Enumerable->GetEnumerator() : nullptr);
}
template <class T>
TOXCEnumeratorSentinel end(const TIntfPtr<IOXCEnumerable<T>>&) {
  return {};
}

// =============================================================================================
// Hash containers: open addressing with linear probing over a power-of-two slot array. Each
// slot stores the key's 31-bit hash (-1: empty), so that unrelated keys are told apart without
// the comparer; the table grows at three quarters full and always keeps at least one slot empty;
// removal shifts the following cluster back, so no tombstones accumulate.

namespace ox_detail {
// Whether T is a pointer to an object, the only kind of item a container can own.
template <class T>
inline constexpr bool IsObjectPointer =
    std::is_pointer_v<T>&& std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>;
}  // namespace ox_detail

// A hash dictionary that may own its keys, its values or both: an owned item is freed when it
// leaves through removal, replacement, clearing or destruction (cnRemoved), never on extraction.
template <class TKey, class TValue>
class TOXCDictionary : public TOXCEnumerable<TPair<TKey, TValue>> {
  using TBase = TOXCEnumerable<TPair<TKey, TValue>>;
  OXC_CLASS_NAMED(TOXCDictionary, u"TOXCDictionary", TBase)
 public:
  using TPairType = TPair<TKey, TValue>;
  struct TItem {
    Integer Hash = -1;
    TKey Key{};
    TValue Value{};
  };
  using TItemArray = std::vector<TItem>;
  using TEnumProc = std::function<void(const TKey& Key, const TValue& Value)>;
  class TCustomEnumerator;
  class TPairEnumerator;
  class TKeyEnumerator;
  class TValueEnumerator;

  // A nil comparer means TEqualityComparer<TKey>::Default(). A negative capacity raises
  // EArgumentOutOfRangeException.
  explicit TOXCDictionary(Integer ACapacity = 0, TIntfPtr<IEqualityComparer<TKey>> AComparer = nullptr);
  // Ownership of keys or values needs object pointers there, else EInvalidCast.
  TOXCDictionary(TDictionaryOwnerships AOwnerships, Integer ACapacity = 0,
                 TIntfPtr<IEqualityComparer<TKey>> AComparer = nullptr);
  TOXCDictionary(const TOXCDictionary&) = delete;
  TOXCDictionary& operator=(const TOXCDictionary&) = delete;
  // Reached without BeforeDestruction, it still frees what it owns (no overrides take part).
  ~TOXCDictionary() override;
  // Clears with notifications while the derived notifications are still reachable.
  void BeforeDestruction() override;

  // An existing key raises EListError ("Duplicates not allowed") and changes nothing.
  void Add(const TKey& Key, const TValue& Value) { DoAdd(Key, Value, TAddMode::amAdd); }
  // Replaces the value of an existing key; the old one leaves as cnRemoved.
  void AddOrSetValue(const TKey& Key, const TValue& Value) { DoAdd(Key, Value, TAddMode::amSetValue); }
  // On a miss Value becomes the default value.
  Boolean TryGetValue(const TKey& Key, TValue& Value) const;
  Boolean ContainsKey(const TKey& Key) const { return FCount > 0 && Find(Key, HashOf(Key)) >= 0; }
  // A missing key does nothing.
  void Remove(const TKey& Key);
  // Takes the pair out (cnExtracted) and hands out its value; false and the default value when
  // the key is missing.
  Boolean Extract(const TKey& Key, TValue& Value);
  virtual void Clear(Boolean KeepCapacity = false);
  // Calls Proc for every pair, in slot order.
  virtual void Enum(const TEnumProc& Proc);
  // Enumerables over the live slots; they must not outlive the dictionary.
  virtual TIntfPtr<IOXCEnumerable<TKey>> GetKeys();
  virtual TIntfPtr<IOXCEnumerable<TValue>> GetValues();
  TIntfPtr<IOXCEnumerator<TPairType>> GetEnumerator() override;

  Integer Count() const noexcept { return FCount; }
  // The slot count: 0 or a power of two, at least 4.
  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Rounds up to a power of two (0 stays 0) that leaves a slot empty; below Count raises
  // EArgumentOutOfRangeException.
  virtual void SetCapacity(Integer Value);
  Integer GrowThreshold() const noexcept { return FGrowThreshold; }
  TDictionaryOwnerships Ownerships() const noexcept { return FOwnerships; }
  const TIntfPtr<IEqualityComparer<TKey>>& Comparer() const noexcept { return FComparer; }
  // The slot array itself.
  const TItemArray& Items() const noexcept { return FItems; }

  const TCollectionNotifyEvent<TKey>& OnKeyNotify() const noexcept { return FOnKeyNotify; }
  void SetOnKeyNotify(TCollectionNotifyEvent<TKey> Value) { FOnKeyNotify = std::move(Value); }
  const TCollectionNotifyEvent<TValue>& OnValueNotify() const noexcept { return FOnValueNotify; }
  void SetOnValueNotify(TCollectionNotifyEvent<TValue> Value) { FOnValueNotify = std::move(Value); }

  // Range-for over the occupied slots (each a TItem with Key and Value), in slot order.
  class TIterator {
   public:
    TIterator(const TItemArray& AItems, size_t AIndex) : FItems(AItems), FIndex(AIndex) { Skip(); }
    const TItem& operator*() const { return FItems[FIndex]; }
    TIterator& operator++() {
      ++FIndex;
      Skip();
      return *this;
    }
    bool operator!=(const TIterator& Other) const { return FIndex != Other.FIndex; }

   private:
    void Skip() {
      while (FIndex < FItems.size() && FItems[FIndex].Hash == -1)
        ++FIndex;
    }
    const TItemArray& FItems;
    size_t FIndex;
  };
  TIterator begin() const { return TIterator(FItems, 0); }
  TIterator end() const { return TIterator(FItems, FItems.size()); }

 protected:
  // Tells OnKeyNotify, then frees an owned key that is removed.
  virtual void KeyNotify(const TKey& Key, TCollectionNotification Action);
  virtual void ValueNotify(const TValue& Value, TCollectionNotification Action);

 private:
  // amKeep (leave an existing pair and report false) completes the core; no operation uses it.
  enum class TAddMode { amSetValue = 1, amAdd = 2, amKeep = 3 };
  Boolean DoAdd(const TKey& Key, const TValue& Value, TAddMode Mode);
  // Takes the pair at Index out by backward shift and notifies it; returns its value.
  TValue DoRemove(Integer Index, TCollectionNotification Action);
  // Notifies both halves of a pair that left, even when the first handler raises.
  void NotifyPair(const TKey& Key, const TValue& Value, TCollectionNotification Action);
  Integer HashOf(const TKey& Key) const;
  // The slot of the key, or the complement of the free slot where it would go; the lowest
  // Integer for an empty slot array.
  Integer Find(const TKey& Key, Integer Hash) const;
  void Rehash(Integer NewSlotCount);
  bool Aliases(const void* P) const noexcept;

  TIntfPtr<IEqualityComparer<TKey>> FComparer;
  Integer FCount = 0;
  Integer FGrowThreshold = 0;
  TItemArray FItems;
  TDictionaryOwnerships FOwnerships;
  TCollectionNotifyEvent<TKey> FOnKeyNotify;
  TCollectionNotifyEvent<TValue> FOnValueNotify;
  // The default comparer is called directly, which spares two indirect calls per lookup.
  bool FDefaultComparer = false;
};

// The enumerators read the live slot array from index -1 on; they hold a plain pointer to the
// dictionary.
template <class TKey, class TValue>
class TOXCDictionary<TKey, TValue>::TCustomEnumerator : public TInterfacedObject {
  OXC_CLASS_NAMED(TCustomEnumerator, u"TCustomEnumerator", TInterfacedObject)
 public:
  explicit TCustomEnumerator(const TOXCDictionary* ADictionary) : FDictionary(ADictionary) {}
  Boolean MoveNext();

 protected:
  const TItem& CurrentItem() const;
  Integer FIndex = -1;
  const TOXCDictionary* FDictionary;
};

template <class TKey, class TValue>
class TOXCDictionary<TKey, TValue>::TPairEnumerator : public TCustomEnumerator,
                                                      public IOXCEnumerator<TPairType> {
  OXC_CLASS_NAMED(TPairEnumerator, u"TPairEnumerator", TCustomEnumerator)
 public:
  explicit TPairEnumerator(const TOXCDictionary* ADictionary);
  TPairType GetCurrent() override;
  Boolean MoveNext() override { return TCustomEnumerator::MoveNext(); }
};

template <class TKey, class TValue>
class TOXCDictionary<TKey, TValue>::TKeyEnumerator : public TCustomEnumerator,
                                                     public IOXCEnumerator<TKey>,
                                                     public IOXCEnumerable<TKey> {
  OXC_CLASS_NAMED(TKeyEnumerator, u"TKeyEnumerator", TCustomEnumerator)
 public:
  explicit TKeyEnumerator(const TOXCDictionary* ADictionary);
  TKey GetCurrent() override { return this->CurrentItem().Key; }
  Boolean MoveNext() override { return TCustomEnumerator::MoveNext(); }
  // The object enumerates itself.
  TIntfPtr<IOXCEnumerator<TKey>> GetEnumerator() override { return this; }
};

template <class TKey, class TValue>
class TOXCDictionary<TKey, TValue>::TValueEnumerator : public TCustomEnumerator,
                                                       public IOXCEnumerator<TValue>,
                                                       public IOXCEnumerable<TValue> {
  OXC_CLASS_NAMED(TValueEnumerator, u"TValueEnumerator", TCustomEnumerator)
 public:
  explicit TValueEnumerator(const TOXCDictionary* ADictionary);
  TValue GetCurrent() override { return this->CurrentItem().Value; }
  Boolean MoveNext() override { return TCustomEnumerator::MoveNext(); }
  TIntfPtr<IOXCEnumerator<TValue>> GetEnumerator() override { return this; }
};

// ---------------------------------------------------------------------------------------------
template <class T>
class TOXCCustomHashSet : public TOXCEnumerable<T> {
  OXC_CLASS_NAMED(TOXCCustomHashSet, u"TOXCCustomHashSet", TOXCEnumerable<T>)
 public:
  // GetCount items, in enumeration order.
  std::vector<T> ToArray() override;
  virtual Integer GetCount() const = 0;
  virtual void Clear() = 0;
  virtual Boolean Contains(const T& Item) const = 0;
  // True when the item was there and has been removed.
  virtual Boolean Remove(const T& Item) = 0;
  // True when the item was not there and has been added.
  virtual Boolean Add(const T& Item) = 0;
};

template <class T>
class TOXCHashSet : public TOXCCustomHashSet<T> {
  OXC_CLASS_NAMED(TOXCHashSet, u"TOXCHashSet", TOXCCustomHashSet<T>)
 public:
  struct TItem {
    Integer Hash = -1;
    T Value{};
  };
  using TItemArray = std::vector<TItem>;
  class TEnumerator;

  // A nil comparer means TEqualityComparer<T>::Default(); a negative capacity raises.
  explicit TOXCHashSet(TIntfPtr<IEqualityComparer<T>> AComparer = nullptr, Integer ACapacity = 0);
  TOXCHashSet(const TOXCHashSet&) = delete;
  TOXCHashSet& operator=(const TOXCHashSet&) = delete;
  ~TOXCHashSet() override { TOXCHashSet::Clear(); }

  Boolean Add(const T& Item) override;
  Boolean Remove(const T& Item) override;
  Boolean Contains(const T& Item) const override { return FCount > 0 && Find(Item, HashOf(Item)) >= 0; }
  Integer GetCount() const override { return FCount; }
  void Clear() override;
  TIntfPtr<IOXCEnumerator<T>> GetEnumerator() override;

  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Rounds like the dictionary's; below the count raises EArgumentOutOfRangeException.
  void SetCapacity(Integer Value);
  Integer GrowThreshold() const noexcept { return FGrowThreshold; }
  const TIntfPtr<IEqualityComparer<T>>& Comparer() const noexcept { return FComparer; }
  const TItemArray& Items() const noexcept { return FItems; }

 private:
  Integer HashOf(const T& Item) const;
  Integer Find(const T& Item, Integer Hash) const;
  void Rehash(Integer NewSlotCount);

  TIntfPtr<IEqualityComparer<T>> FComparer;
  Integer FCount = 0;
  Integer FGrowThreshold = 0;
  TItemArray FItems;
  bool FDefaultComparer = false;
};

template <class T>
class TOXCHashSet<T>::TEnumerator : public TInterfacedObject, public IOXCEnumerator<T> {
  OXC_CLASS_NAMED(TEnumerator, u"TEnumerator", TInterfacedObject)
 public:
  explicit TEnumerator(const TOXCHashSet* AHashSet);
  T GetCurrent() override;
  Boolean MoveNext() override;

 private:
  Integer FIndex = -1;
  const TOXCHashSet* FHashSet;
};

// ---------------------------------------------------------------------------------------------
// A map in both directions. Keys and values are each unique; the key side carries the
// ownerships, the value side owns nothing.
template <class TKey, class TValue>
class TOXCMap : public TOXCUnknownObject {
  OXC_CLASS_NAMED(TOXCMap, u"TOXCMap", TOXCUnknownObject)
 public:
  explicit TOXCMap(TDictionaryOwnerships AOwnerships = {}, Integer ACapacity = 0,
                   TIntfPtr<IEqualityComparer<TKey>> AKeyComparer = nullptr,
                   TIntfPtr<IEqualityComparer<TValue>> AValueComparer = nullptr);
  ~TOXCMap() override;

  // A duplicate key or value raises EListError ("Duplicates not allowed"); what this call added
  // is taken back (without freeing: the caller still owns what it passed).
  void Add(const TKey& Key, const TValue& Value);
  void Clear();

  TOXCDictionary<TKey, TValue>& KeyToValue() const noexcept { return *FKeyToValue; }
  TOXCDictionary<TValue, TKey>& ValueToKey() const noexcept { return *FValueToKey; }

 private:
  TOwned<TOXCDictionary<TKey, TValue>> FKeyToValue;
  TOwned<TOXCDictionary<TValue, TKey>> FValueToKey;
};

// Values by class; a lookup answers with the registration of the nearest ancestor.
template <class T>
class TOXCClassMap : public TOXCUnknownObject {
  OXC_CLASS_NAMED(TOXCClassMap, u"TOXCClassMap", TOXCUnknownObject)
 public:
  TOXCClassMap();

  // A class registered twice raises EListError ("Duplicates not allowed").
  void Add(TClass AClass, const T& Value) { FData->Add(AClass, Value); }
  Boolean TryGetValue(TClass AClass, T& Value) const;
  // The object's class; a nil object looks up the nil class.
  Boolean TryGetValue(const TObject* Obj, T& Value) const {
    return TryGetValue(Obj ? Obj->ClassType() : TClass(nullptr), Value);
  }
  TOXCDictionary<TClass, T>& Data() const noexcept { return *FData; }

 private:
  TOwned<TOXCDictionary<TClass, T>> FData;
};

// ---------------------------------------------------------------------------------------------
// A cache of at most Capacity values by key, first in first out over additions: a ring of keys
// beside a dictionary. A value leaves through DoRemove: to OnRemove when assigned, else freed
// when the cache owns its values.
template <class TKey, class TValue>
class TOXCValueCacheManager : public TObject {
  OXC_CLASS_NAMED(TOXCValueCacheManager, u"TOXCValueCacheManager", TObject)
 public:
  using TRemoveEvent = TEvent<void(TObject* Sender, const TValue& Value)>;

  explicit TOXCValueCacheManager(Integer ACapacity) : TOXCValueCacheManager(ACapacity, false, nullptr) {}
  // The ring has at least 4 slots; the dictionary gets the capacity as asked. Owning values
  // needs object pointers, else EInvalidCast.
  TOXCValueCacheManager(Integer ACapacity, Boolean AOwnsValues, TIntfPtr<IEqualityComparer<TKey>> AComparer);
  ~TOXCValueCacheManager() override;
  // Lets every cached value pass through DoRemove while overrides are reachable.
  void BeforeDestruction() override;

  // On a miss Value becomes the default value.
  Boolean Get(const TKey& Key, TValue& Value) const { return FData->TryGetValue(Key, Value); }
  // Stores the pair in the next ring slot, evicting that slot's previous key.
  void Add(const TKey& Key, const TValue& Value);

  Integer Capacity() const noexcept { return FCapacity; }
  Boolean OwnsValues() const noexcept { return FOwnsValues; }
  Integer Cursor() const noexcept { return FCursor; }
  const TIntfPtr<IEqualityComparer<TKey>>& Comparer() const noexcept { return FComparer; }
  const TOXCDictionary<TKey, TValue>& Data() const noexcept { return *FData; }
  const TRemoveEvent& OnRemove() const noexcept { return FOnRemove; }
  void SetOnRemove(TRemoveEvent Value) { FOnRemove = std::move(Value); }

 protected:
  virtual void DoRemove(const TValue& Value);

 private:
  struct TKeySlot {
    TKey Key{};
    Boolean Assigned = false;
  };
  void DataValueNotify(TObject* Sender, const TValue& Value, TCollectionNotification Action);

  Integer FCapacity = 0;
  TIntfPtr<IEqualityComparer<TKey>> FComparer;
  TOwned<TOXCDictionary<TKey, TValue>> FData;
  Boolean FOwnsValues = false;
  std::vector<TKeySlot> FKeys;
  Integer FCursor = 0;
  TRemoveEvent FOnRemove;
};

// Named instances.
class TOXCObjectDictionary : public TOXCDictionary<TObject*, TObject*> {
  using TBase = TOXCDictionary<TObject*, TObject*>;
  OXC_CLASS(TOXCObjectDictionary, TBase)
 public:
  using TOXCDictionary<TObject*, TObject*>::TOXCDictionary;
};

class TOXCStringsDictionary : public TOXCDictionary<UnicodeString, UnicodeString> {
  using TBase = TOXCDictionary<UnicodeString, UnicodeString>;
  OXC_CLASS(TOXCStringsDictionary, TBase)
 public:
  using TOXCDictionary<UnicodeString, UnicodeString>::TOXCDictionary;
};

class TOXCStringIndexes : public TOXCDictionary<UnicodeString, Integer> {
  using TBase = TOXCDictionary<UnicodeString, Integer>;
  OXC_CLASS(TOXCStringIndexes, TBase)
 public:
  using TOXCDictionary<UnicodeString, Integer>::TOXCDictionary;
};

class TOXCStringsMap : public TOXCMap<UnicodeString, UnicodeString> {
  using TBase = TOXCMap<UnicodeString, UnicodeString>;
  OXC_CLASS(TOXCStringsMap, TBase)
 public:
  using TOXCMap<UnicodeString, UnicodeString>::TOXCMap;
};

// =============================================================================================
// Collections without type parameters.

// The pointer list with a change event: OnChange follows every item added, extracted or
// deleted, and every move.
class TOXCList : public TList {
  OXC_CLASS(TOXCList, TList)
 public:
  // Moves the item at FromIndex to ToIndex, those between shift by one; false (and nothing
  // done) when an index lies outside the list. Fires OnChange, even for a move onto itself.
  Boolean MoveItem(Integer FromIndex, Integer ToIndex);

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void Notify(Pointer Ptr, TListNotification Action) override;

 private:
  TNotifyEvent FOnChange;
};

// A list of objects that frees a deleted object while it owns its objects.
class TOXCObjectList : public TOXCList {
  OXC_CLASS(TOXCObjectList, TOXCList)
 public:
  explicit TOXCObjectList(Boolean AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  // Reached without BeforeDestruction, it still frees what it owns.
  ~TOXCObjectList() override;

  Integer Add(TObject* Obj) { return TList::Add(Obj); }
  // Raises EListError for an index outside the list.
  TObject* GetItem(Integer Index) const { return static_cast<TObject*>(Get(Index)); }
  Integer Remove(TObject* Obj) { return TList::Remove(Obj); }
  // Hands the object out alive, or nil when it is not there.
  TObject* Extract(TObject* Obj) { return ExtractAt(IndexOf(Obj)); }
  // Nil for an index outside the list.
  TObject* ExtractAt(Integer Index);

  Boolean OwnsObjects() const noexcept { return FOwnsObjects; }
  void SetOwnsObjects(Boolean Value) noexcept { FOwnsObjects = Value; }

 protected:
  void Notify(Pointer Ptr, TListNotification Action) override;

 private:
  Boolean FOwnsObjects;
};

class TOXCListOfInteger : public TOXCListOf<Integer> {
  OXC_CLASS(TOXCListOfInteger, TOXCListOf<Integer>)
 public:
  using TOXCListOf<Integer>::TOXCListOf;
};

class TOXCListOfString : public TOXCListOf<UnicodeString> {
  OXC_CLASS(TOXCListOfString, TOXCListOf<UnicodeString>)
 public:
  using TOXCListOf<UnicodeString>::TOXCListOf;
};

class TOXCVariantList : public TOXCListOf<Variant> {
  OXC_CLASS(TOXCVariantList, TOXCListOf<Variant>)
 public:
  using TOXCListOf<Variant>::TOXCListOf;
};

class TOXCInterfaceList : public TOXCListOf<TIntfPtr<IInterface>> {
  OXC_CLASS(TOXCInterfaceList, TOXCListOf<TIntfPtr<IInterface>>)
 public:
  using TOXCListOf<TIntfPtr<IInterface>>::TOXCListOf;
};

// Objects by address.
class TOXCObjectOrdinalComparer : public TInterfacedObject, public IEqualityComparer<TObject*> {
  OXC_CLASS(TOXCObjectOrdinalComparer, TInterfacedObject)
 public:
  TOXCObjectOrdinalComparer() { RegisterInterface<IEqualityComparer<TObject*>>(); }
  Boolean Equals(TObject* const& Left, TObject* const& Right) override { return Left == Right; }
  // The address XOR the address shifted right by 4, as 32 bits.
  Integer GetHashCode(TObject* const& Value) override;
};

// ---------------------------------------------------------------------------------------------
// An enumerable whose enumerations hold a lock: from GetEnumerator until the enumerator is
// released. The source's owner takes the same lock around its changes.
template <class T>
class TOXCLockedEnumerable : public TInterfacedObject, public IOXCEnumerable<T> {
  OXC_CLASS_NAMED(TOXCLockedEnumerable, u"TOXCLockedEnumerable", TInterfacedObject)
 public:
  TOXCLockedEnumerable(TIntfPtr<IOXCEnumerable<T>> ASource, TOXCCriticalSection& ALock)
      : FLock(ALock), FSource(std::move(ASource)) {
    RegisterInterface<IOXCEnumerable<T>>();
  }
  TIntfPtr<IOXCEnumerator<T>> GetEnumerator() override;

 private:
  TOXCCriticalSection& FLock;
  TIntfPtr<IOXCEnumerable<T>> FSource;
};

template <class T>
class TOXCLockedEnumerator : public TInterfacedObject, public IOXCEnumerator<T> {
  OXC_CLASS_NAMED(TOXCLockedEnumerator, u"TOXCLockedEnumerator", TInterfacedObject)
 public:
  // Enters the lock.
  TOXCLockedEnumerator(TIntfPtr<IOXCEnumerator<T>> ASource, TOXCCriticalSection& ALock);
  // Leaves the lock.
  ~TOXCLockedEnumerator() override;
  T GetCurrent() override { return FSource->GetCurrent(); }
  Boolean MoveNext() override { return FSource->MoveNext(); }

 private:
  TOXCCriticalSection& FLock;
  TIntfPtr<IOXCEnumerator<T>> FSource;
};

// ---------------------------------------------------------------------------------------------
// The observer registry: a thread-safe list of listener interfaces (in registration order,
// duplicates allowed), enumerated per interface type. A listener may remove itself, or add
// others, while it is being called; enumerations may nest on one thread. Add, Remove, Clear and
// every enumeration hold the list's recursive lock.
class TOXCListenerList : public TObject {
  OXC_CLASS(TOXCListenerList, TObject)
 public:
  template <class T>
  class TEnumerator;

  // ACapacity > 0 reserves room for that many listeners.
  explicit TOXCListenerList(Integer ACapacity = 0);
  ~TOXCListenerList() override;

  void Add(IInterface* Listener);
  // Removes the first occurrence, found by identity.
  void Remove(IInterface* Listener);
  // Remove through a list that may be nil; nil does nothing.
  static void RemoveFrom(TOXCListenerList* List, IInterface* Listener) {
    if (List) List->Remove(Listener);
  }
  // One OnChange when there were listeners.
  void Clear();
  // Read without the lock.
  Integer Count() const noexcept { return FList->Count(); }
  // The listeners that support T, in order; the lock is held while the enumerator lives.
  template <class T>
  TIntfPtr<IOXCEnumerable<T*>> GetEnumerator();

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  void ListNotify(TObject* Sender, const TIntfPtr<IInterface>& Item, TCollectionNotification Action);
  void AttachListNotify();
  Integer IndexOf(IInterface* Listener) const;

  TOwned<TOXCInterfaceList> FList;
  // The listener the running enumeration has reached; nil outside one, or once it was removed.
  TIntfPtr<IInterface> FEnumItem;
  TOwned<TOXCCriticalSection> FLock;
  TNotifyEvent FOnChange;
};

template <class T>
class TOXCListenerList::TEnumerator : public TInterfacedObject,
                                      public IOXCEnumerator<T*>,
                                      public IOXCEnumerable<T*> {
  OXC_CLASS_NAMED(TEnumerator, u"TEnumerator", TInterfacedObject)
 public:
  // Enters the owner's lock and starts a position marker of its own.
  explicit TEnumerator(TOXCListenerList* AOwner);
  // Restores the enclosing enumeration's marker, then leaves the lock.
  ~TEnumerator() override;

  T* GetCurrent() override { return FCurrent.Get(); }
  Boolean MoveNext() override;
  TIntfPtr<IOXCEnumerator<T*>> GetEnumerator() override { return this; }

 private:
  // Holds the listener handed out last, so that it lives through its call even when it removes
  // itself.
  TIntfPtr<T> FCurrent;
  TGUID FInterfaceID = T::IID;
  // Without a query every listener is handed out as it is.
  Boolean FNeedsQuery = !(T::IID == IInterface::IID);
  Integer FIndex = 0;
  TOXCListenerList* FOwner;
  TIntfPtr<IInterface> FSavedEnumItem;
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
    TScopeExit Added([&] { Notify(New, cnAdded); });
    Notify(Old, cnRemoved);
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
  // The list no longer holds it; a failing handler must not leak it.
  TScopeExit FreeAfter([Obj] { FreeObject(Obj); });
  TOXCListOf<T*>::Notify(Obj, Action);
}

// ---------------------------------------------------------------------------------------------
template <class T>
TIntfPtr<IOXCEnumerator<T>> TOXCLockedEnumerable<T>::GetEnumerator() {
  return TIntfPtr<IOXCEnumerator<T>>(CreateObject<TOXCLockedEnumerator<T>>(FSource->GetEnumerator(), FLock));
}

template <class T>
TOXCLockedEnumerator<T>::TOXCLockedEnumerator(TIntfPtr<IOXCEnumerator<T>> ASource, TOXCCriticalSection& ALock)
    : FLock(ALock), FSource(std::move(ASource)) {
  RegisterInterface<IOXCEnumerator<T>>();
  FLock.Enter();
}

template <class T>
TOXCLockedEnumerator<T>::~TOXCLockedEnumerator() {
  try {
    FLock.Leave();
  } catch (...) {
    // Only a release on another thread than the one that entered gets here; a destructor
    // cannot pass the error on.
  }
}

// ---------------------------------------------------------------------------------------------
template <class T>
TIntfPtr<IOXCEnumerable<T*>> TOXCListenerList::GetEnumerator() {
  return TIntfPtr<IOXCEnumerable<T*>>(CreateObject<TEnumerator<T>>(this));
}

template <class T>
TOXCListenerList::TEnumerator<T>::TEnumerator(TOXCListenerList* AOwner) : FOwner(AOwner) {
  RegisterInterface<IOXCEnumerator<T*>>();
  RegisterInterface<IOXCEnumerable<T*>>();
  FOwner->FLock->Enter();
  FSavedEnumItem = std::move(FOwner->FEnumItem);
  FOwner->FEnumItem = nullptr;
}

template <class T>
TOXCListenerList::TEnumerator<T>::~TEnumerator() {
  FOwner->FEnumItem = std::move(FSavedEnumItem);
  try {
    FOwner->FLock->Leave();
  } catch (...) {
    // Only a release on another thread than the one that entered gets here.
  }
}

template <class T>
Boolean TOXCListenerList::TEnumerator<T>::MoveNext() {
  for (;;) {
    // The listener reached last is still in place: move past it. Once it was removed, the
    // next one has shifted into its place.
    if (FOwner->FEnumItem) ++FIndex;
    if (FIndex >= FOwner->FList->Count()) return false;
    FOwner->FEnumItem = FOwner->FList->GetItem(FIndex);
    if constexpr (std::is_same_v<T, IInterface>) {
      if (!FNeedsQuery) {
        FCurrent = FOwner->FEnumItem.Get();
        return true;
      }
    }
    FCurrent = nullptr;
    if (T* Listener = Supports<T>(FOwner->FEnumItem.Get())) {
      FCurrent = Listener;
      return true;
    }
  }
}

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "OXC/Base/OXC.Classes.Collections.Strings.h"
