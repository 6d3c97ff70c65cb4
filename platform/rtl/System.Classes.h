// The run-time's persistent, collection and component bases: assignment between persistent
// objects, owned lists of collection items, and components with owners, names and free
// notifications.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

class TStream;
class TFiler;
class TReader;
class TWriter;

// ---------------------------------------------------------------------------------------------
// A persistent object can copy itself from another through Assign and name itself by a path.
class TPersistent : public TObject {
  OXC_CLASS(TPersistent, TObject)
 public:
  // Copies Source into this object by asking Source to assign itself here; a nil source
  // raises the assign error.
  virtual void Assign(TPersistent* Source);
  // Copies this object into Dest. The base knows no pairs and raises EConvertError
  // ("Cannot assign a %s to a %s"). Public, so that derived Assign code can hand over to it.
  virtual void AssignTo(TPersistent* Dest);
  // The owner's path, a dot, then the class name; only the class name without an owner path.
  virtual UnicodeString GetNamePath();

 protected:
  // Declares unpublished data for the filer; nothing here.
  virtual void DefineProperties(TFiler* Filer);
  virtual TPersistent* GetOwner() { return nullptr; }
  // Raises the assign error for Source (nil allowed) to this object.
  [[noreturn]] void AssignError(TPersistent* Source);

  friend class TFiler;
  friend class TReader;
  friend class TWriter;
};

// ---------------------------------------------------------------------------------------------
// The base of the readers and writers of stored objects. A persistent object declares what it
// stores beyond its published properties in DefineProperties, through the filer's
// DefineBinaryProperty: a reader calls ReadData for a named block it meets, a writer calls
// WriteData when HasData. The filers themselves (for example the theme tables) derive from it.
class TFiler : public TObject {
  OXC_CLASS(TFiler, TObject)
 public:
  using TStreamProc = std::function<void(TStream* Stream)>;
  virtual void DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;

 protected:
  // Asks Instance for its own data (DefineProperties is protected in TPersistent).
  static void DefineProperties(TPersistent* Instance, TFiler* Filer) { Instance->DefineProperties(Filer); }
};

// ---------------------------------------------------------------------------------------------
// Collections. A collection owns its items; an item belongs to at most one collection, and
// freeing an item takes it out of its collection.
class TCollection;
class TCollectionItem;

// How a collection makes its items: the item class record and a creator that builds an item of
// that class for a given collection.
struct TCollectionItemClass {
  TClass Class = nullptr;
  TCollectionItem* (*Create)(TCollection* Collection) = nullptr;
};

// The item class record of T; T must be constructible from the collection.
template <class T>
TCollectionItemClass ItemClassOf() {
  return {T::StaticClass(),
          [](TCollection* Collection) -> TCollectionItem* { return CreateObject<T>(Collection); }};
}

class TCollectionItem : public TPersistent {
  OXC_CLASS(TCollectionItem, TPersistent)
 public:
  // The item joins ACollection in AfterConstruction, when it is whole, so that the collection's
  // Notify and Update see the derived item; create items with CreateObject or the collection's
  // Add. A derived constructor receives the collection as its argument.
  explicit TCollectionItem(TCollection* ACollection = nullptr) : FPendingCollection(ACollection) {}
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;
  ~TCollectionItem() override;

  void AfterConstruction() override;
  // Leaves the collection while the item is whole.
  void BeforeDestruction() override;

  TCollection* Collection() const noexcept { return FCollection; }
  // Moves the item to another collection (nil: out of any collection). The new collection
  // must accept the item's class; on refusal the item stays where it was.
  void SetCollection(TCollection* Value);
  // Unique within the collection, given on insertion and never reused there.
  Integer ID() const noexcept { return FID; }
  // Position in the collection, -1 without one.
  Integer Index() const;
  // Moves the item to Value (0 to Count - 1).
  virtual void SetIndex(Integer Value);
  virtual UnicodeString DisplayName() { return ClassName(); }
  virtual void SetDisplayName(const UnicodeString& Value);
  // "<collection path>[<index>]", or the class name outside a collection.
  UnicodeString GetNamePath() override;

 protected:
  // Tells the collection: with AllItems the whole collection changed (Update with nil), else
  // this item. Silent while the collection's own update counter is raised.
  void Changed(bool AllItems);
  TPersistent* GetOwner() override;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  TCollection* FPendingCollection = nullptr;
  Integer FID = 0;
};

class TCollection : public TPersistent {
  OXC_CLASS(TCollection, TPersistent)
 public:
  // Without a creator the collection makes plain TCollectionItem objects.
  explicit TCollection(TCollectionItemClass AItemClass = {}, TPersistent* AOwner = nullptr);
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;
  ~TCollection() override;

  // Frees the items (each one told as extracting) while the collection is whole; no Update.
  void BeforeDestruction() override;

  // A new item of the item class at the end.
  TCollectionItem* Add();
  // A new item at Index (0 to Count); an index out of range raises before anything is added.
  TCollectionItem* Insert(Integer Index);
  // Frees the item at Index after telling cnDeleting.
  void Delete(Integer Index);
  // Frees every item, last first, inside one update.
  void Clear();
  // Replaces the items with copies of another collection's items; other sources go to the
  // inherited rule. Assigning the collection to itself keeps it as it is.
  void Assign(TPersistent* Source) override;

  virtual void BeginUpdate();
  virtual void EndUpdate();

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Raises EArgumentOutOfRangeException outside 0 to Count - 1.
  TCollectionItem* Items(Integer Index) const;
  // Assigns Value to the item at Index.
  void SetItem(Integer Index, TCollectionItem* Value);
  TCollectionItem* FindItemID(Integer ID) const;
  const TCollectionItemClass& ItemClass() const noexcept { return FItemClass; }
  TPersistent* Owner() { return GetOwner(); }
  Integer UpdateCount() const noexcept { return FUpdateCount; }
  // The name under which the owner publishes the collection; the class name when empty.
  const UnicodeString& PropName() const noexcept { return FPropName; }
  void SetPropName(const UnicodeString& Value) { FPropName = Value; }
  // "<owner path>.<property name>", or the class name without an owner path.
  UnicodeString GetNamePath() override;

 protected:
  // Update with nil unless the own update counter is raised.
  void Changed();
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  // Item changed, or nil for a change of the whole collection.
  virtual void Update(TCollectionItem* Item);
  TPersistent* GetOwner() override { return FOwner; }

 private:
  friend class TCollectionItem;
  void CheckItemClass(TCollectionItem* Item) const;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void CheckIndex(Integer Index) const;

  TCollectionItemClass FItemClass;
  TPersistent* FOwner = nullptr;
  std::vector<TCollectionItem*> FItems;
  Integer FNextID = 0;
  Integer FUpdateCount = 0;
  UnicodeString FPropName;
};

// ---------------------------------------------------------------------------------------------
// How text sits in its rectangle, across and down.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;
enum class TVerticalAlignment : uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };
using enum TVerticalAlignment;

// ---------------------------------------------------------------------------------------------
// The pointer list. Notify is told of every non-nil item that enters or leaves the list, once
// the list is consistent again. Index errors raise EListError.
enum class TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };
using enum TListNotification;

class TList : public TObject {
  OXC_CLASS(TList, TObject)
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  // Clears while the derived Notify is still reachable.
  void BeforeDestruction() override;

  Integer Add(Pointer Item);
  void Insert(Integer Index, Pointer Item);
  void Delete(Integer Index);
  // The index the item had, or -1.
  Integer Remove(Pointer Item);
  // Takes the first occurrence out (told as lnExtracted); nil when it is not there.
  Pointer Extract(Pointer Item);
  Integer IndexOf(Pointer Item) const;
  void Clear();

  Pointer Get(Integer Index) const;
  void Put(Integer Index, Pointer Item);
  Integer Count() const noexcept { return FCount; }
  void SetCount(Integer Value);
  Integer Capacity() const noexcept { return static_cast<Integer>(FList.size()); }
  void SetCapacity(Integer Value);
  // The item array itself; its length is the capacity.
  Pointer* List() noexcept { return FList.data(); }

 protected:
  virtual void Notify(Pointer Ptr, TListNotification Action);

 private:
  std::vector<Pointer> FList;
  Integer FCount = 0;
};

// ---------------------------------------------------------------------------------------------
// A pointer list shared between threads. LockList hands the list out with the lock held (it is
// recursive) until the matching UnlockList; the other operations take the lock themselves.
class TThreadList : public TObject {
  OXC_CLASS(TThreadList, TObject)
 public:
  TThreadList();
  TThreadList(const TThreadList&) = delete;
  TThreadList& operator=(const TThreadList&) = delete;

  // Appends the item unless it is already in the list.
  void Add(Pointer Item);
  void Remove(Pointer Item);
  void Clear();
  TList* LockList();
  void UnlockList();

 private:
  std::recursive_mutex FLock;
  TOwned<TList> FList;
};

// ---------------------------------------------------------------------------------------------
// The platform's abstract list of strings, each with an object: the part that lists of other
// kinds copy to and from (count, strings with their objects, clearing, capacity, adding and the
// update brackets). Concrete lists supply the storage.
class TStrings : public TPersistent {
  OXC_CLASS(TStrings, TPersistent)
 public:
  virtual Integer Count() const = 0;
  // Index checks are the concrete list's.
  virtual UnicodeString Get(Integer Index) const = 0;
  virtual TObject* GetObject(Integer Index) const = 0;
  virtual void Clear() = 0;
  // Returns the index the string got.
  virtual Integer AddObject(const UnicodeString& S, TObject* AObject) = 0;
  Integer Add(const UnicodeString& S) { return AddObject(S, nullptr); }
  // A hint: lists without a capacity of their own ignore it.
  virtual Integer Capacity() const { return Count(); }
  virtual void SetCapacity(Integer NewCapacity) { (void)NewCapacity; }

  // Brackets nest; SetUpdateState hears the outermost ones only.
  void BeginUpdate() {
    if (FUpdateCount++ == 0) SetUpdateState(true);
  }
  void EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
  }
  Integer UpdateCount() const noexcept { return FUpdateCount; }

 protected:
  virtual void SetUpdateState(bool Updating) { (void)Updating; }

 private:
  Integer FUpdateCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Components: an owner frees the components it owns; free notification tells a component that
// another one, which it refers to, goes away.
enum class TOperation : uint8_t { opInsert, opRemove };
using enum TOperation;

enum class TComponentStateItem : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using enum TComponentStateItem;
using TComponentState = TSet<TComponentStateItem, 15>;

class TComponent : public TPersistent, public virtual IInterface {
  OXC_CLASS(TComponent, TPersistent)
 public:
  // Takes its place among AOwner's components at once; the owner's opInsert notification
  // follows in AfterConstruction, when the component is whole.
  explicit TComponent(TComponent* AOwner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  void AfterConstruction() override;
  // Marks the component and the ones it owns as destroying, tells every free-notification peer,
  // frees the owned components and leaves the owner, all while the object is whole.
  void BeforeDestruction() override;

  TComponent* Owner() const noexcept { return FOwner; }
  Integer ComponentCount() const noexcept { return static_cast<Integer>(FComponents.size()); }
  // Raises EArgumentOutOfRangeException outside 0 to ComponentCount - 1.
  TComponent* Components(Integer Index) const;
  // Position among the owner's components, -1 without owner.
  Integer ComponentIndex() const;
  // Moves the component among its owner's; the value is clipped to the owner's range.
  void SetComponentIndex(Integer Value);
  // First owned component with the name, ignoring ASCII case; nil for an empty name.
  TComponent* FindComponent(const UnicodeString& AName) const;
  // Takes AComponent over from its previous owner. Raises EComponentError for a duplicate name
  // and for an ownership cycle.
  void InsertComponent(TComponent* AComponent);
  // Gives up an owned component (others are ignored); it is not freed.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last first.
  void DestroyComponents();
  // Marks the component and, once, the ones it owns as destroying.
  void Destroying();

  const UnicodeString& Name() const noexcept { return FName; }
  // Raises EComponentError for a name that is not an identifier, or that another component of
  // the same owner carries (ignoring case).
  virtual void SetName(const UnicodeString& NewName);
  NativeInt Tag() const noexcept { return FTag; }
  void SetTag(NativeInt Value) { FTag = Value; }
  TComponentState ComponentState() const noexcept { return FComponentState; }

  // AComponent hears opRemove when this component is freed, and the other way round. Between
  // components of the same owner no list is kept: the owner tells its components anyway.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Sets or clears csDesigning, also on the owned components when SetChildren.
  void SetDesigning(bool Value, bool SetChildren = true);
  void SetInline(bool Value);
  void SetDesignInstance(bool Value);
  void SetAncestor(bool Value);

  UnicodeString GetNamePath() override { return FName; }

  // Answers by the class's ancestry; references are not counted.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

 protected:
  // Told about insertions and removals of the owned components and about the death of
  // free-notification peers. The base drops a removed peer and passes the news on to every
  // owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Leaves every free-notification relation, telling each peer with opRemove.
  void RemoveFreeNotifications();
  // Raises EComponentError when AComponent, owned here, may not go from CurName to NewName.
  virtual void ValidateRename(TComponent* AComponent, const UnicodeString& CurName,
                              const UnicodeString& NewName);
  // End of loading: clears csLoading.
  virtual void Loaded();
  virtual void Updating() { FComponentState.Include(csUpdating); }
  virtual void Updated() { FComponentState.Exclude(csUpdating); }
  TPersistent* GetOwner() override { return FOwner; }

  TComponentState FComponentState;

  friend class TFiler;
  friend class TReader;
  friend class TWriter;

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  bool HasFreeNotify(TComponent* AComponent) const;
  void Teardown();

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  UnicodeString FName;
  NativeInt FTag = 0;
  bool FInsertPending = false;
  bool FTornDown = false;
};
