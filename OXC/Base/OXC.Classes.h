// The roots from which almost every object of the system descends: interface support without
// reference counting, update locks with accumulated change flags, deferred collection updates
// and destruction hooks.
#pragma once

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.h"

// Batches the changes of a lockable object or collection into one notification.
class IOXCUpdateLock : public virtual IInterface {
  OXC_INTERFACE("{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}")
 public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

 protected:
  ~IOXCUpdateLock() = default;
};

// The weak-link release step of the destruction hooks. The object-link registry sets it while
// it exists; until then it stays nil and the step does nothing.
using TOXCObjectLinksReleaseProc = void (*)(TObject* Obj);
extern TOXCObjectLinksReleaseProc OXCObjectLinksRelease;
inline void oxReleaseObjectLinks(TObject* Obj) {
  if (OXCObjectLinksRelease) OXCObjectLinksRelease(Obj);
}

// Marks an object that calls the object-link registry's Release itself, as the last step of its
// destruction hook, so that the registry need not watch it (OXC.ObjectLinks).
class IOXCObjectLinksSupport : public virtual IInterface {
  OXC_INTERFACE("{D42C92DE-D79D-42F0-9D1D-0301F0DD0F16}")
 protected:
  ~IOXCObjectLinksSupport() = default;
};

// Answers interface queries by its class's ancestry; interface references never own it.
class TOXCUnknownObject : public TObject, public virtual IInterface {
  OXC_CLASS(TOXCUnknownObject, TObject)
 public:
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};

// The persistent form of TOXCUnknownObject, which knows when it is dying.
class TOXCUnknownPersistent : public TPersistent, public virtual IInterface {
  OXC_CLASS(TOXCUnknownPersistent, TPersistent)
 public:
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // Set first thing in BeforeDestruction, so that the object's own code can skip
  // notifications while it dies.
  void BeforeDestruction() override;
  bool IsDestroying() const noexcept { return FIsDestroying; }

 private:
  bool FIsDestroying = false;
};

// Change flags of a lockable object: a bit mask whose bits the derived class names (the
// system's classes use 1, 2 and 4). 0 is the empty set.
using TOXCChanges = Byte;

// A persistent object whose changes, made between BeginUpdate and EndUpdate, are accumulated
// and reported once through DoChanged.
class TOXCLockablePersistent : public TOXCUnknownPersistent, public IOXCUpdateLock {
  OXC_CLASS(TOXCLockablePersistent, TOXCUnknownPersistent)
 public:
  // Copies Source inside one update lock (DoAssign); the lock is closed even when DoAssign
  // raises. Assigning the object to itself does nothing at all.
  void Assign(TPersistent* Source) override;

  void BeginUpdate() override;
  // Drops the changes accumulated so far, then ends the update.
  virtual void CancelUpdate();
  // At depth 0 reports the pending changes, when there are any.
  void EndUpdate() override;

  // Adds Flags to the pending changes; unlocked, reports them at once (even an empty set),
  // clearing them before DoChanged runs.
  void Changed(TOXCChanges Flags);

  TOXCChanges Changes() const noexcept { return FChanges; }
  Integer LockCount() const noexcept { return FLockCount; }

 protected:
  // Copies Source; the default hands over to Source's AssignTo, and does nothing for nil.
  virtual void DoAssign(TPersistent* Source);
  // Reacts to the reported changes. Every concrete derived class supplies it; this one raises
  // EAbstractError.
  virtual void DoChanged(TOXCChanges Changes);

 private:
  TOXCChanges FChanges = 0;
  Integer FLockCount = 0;
};

// A collection item that answers interface queries without counting and knows when it is
// dying.
class TOXCCollectionItem : public TCollectionItem, public virtual IInterface, public IOXCObjectLinksSupport {
  OXC_CLASS(TOXCCollectionItem, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // Marks the item as dying, leaves the collection, then releases the item's weak links.
  void BeforeDestruction() override;
  bool IsDestroying() const noexcept { return FIsDestroying; }

 private:
  bool FIsDestroying = false;
};

// A collection with an update lock of its own: while locked, every change collapses into one
// pending mark, and the last EndUpdate reports it once, through UpdateCore with nil. The
// platform collection's own update counter is never raised here, so every change reaches
// Update.
class TOXCCollection : public TCollection, public IOXCUpdateLock {
  OXC_CLASS(TOXCCollection, TCollection)
 public:
  using TCollection::TCollection;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  void BeginUpdate() override;
  void EndUpdate() override;

  Integer LockCount() const noexcept { return FLockCount; }
  bool UpdatePending() const noexcept { return FUpdatePending; }

 protected:
  void Update(TCollectionItem* Item) override;
  // The derived collection's reaction to a change of Item, or of the whole collection (nil).
  virtual void UpdateCore(TCollectionItem* Item);

 private:
  bool FUpdatePending = false;
  Integer FLockCount = 0;
};

// The component base of the control tree: on destruction it leaves every free-notification
// relation and releases its weak links, so that nothing keeps a dangling reference to it.
class TOXCComponent : public TComponent, public IOXCObjectLinksSupport {
  OXC_CLASS(TOXCComponent, TComponent)
 public:
  using TComponent::TComponent;

  void BeforeDestruction() override;
};

using TOXCFreeNotifyEvent = TEvent<void(TComponent* AComponent)>;

// Watches other components (through their FreeNotification) and raises OnFreeNotify when one
// of them is destroyed.
class TOXCComponentFreeNotifier : public TComponent {
  OXC_CLASS(TOXCComponentFreeNotifier, TComponent)
 public:
  using TComponent::TComponent;

  const TOXCFreeNotifyEvent& OnFreeNotify() const noexcept { return FOnFreeNotify; }
  void SetOnFreeNotify(TOXCFreeNotifyEvent Value) { FOnFreeNotify = std::move(Value); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TOXCFreeNotifyEvent FOnFreeNotify;
};

// =============================================================================================
// Component helpers (OXC.Classes.Components.cpp)

// Keeps a component reference field and the free notification in step: the old component
// stops telling Notifier of its removal, the new one starts. False, with nothing done, when
// Value is what the field already holds.
Boolean oxComponentFieldSet(TComponent*& Field, TComponent* Notifier, TComponent* Value);

// The same for a field of a derived component type.
template <class T>
Boolean oxComponentFieldSet(T*& Field, TComponent* Notifier, std::type_identity_t<T>* Value) {
  static_assert(std::is_base_of_v<TComponent, T>, "the field must refer to a component");
  TComponent* Current = Field;
  Boolean Changed = oxComponentFieldSet(Current, Notifier, static_cast<TComponent*>(Value));
  Field = static_cast<T*>(Current);
  return Changed;
}

// A name that no component below AComponent's topmost owner carries (ignoring case): the base
// name without the characters a name cannot hold, led by the class name (less APrefix, or less
// a leading 'T') when that leaves nothing or a leading digit, then the first free number. An
// empty base name starts numbering at 1, any other tries the bare stem first. AComponent's own
// name counts as taken. Never raises; when every number is taken the last candidate comes back.
UnicodeString oxGenerateUniqueComponentName(TComponent* AComponent, const UnicodeString& APrefix,
                                            const UnicodeString& ABaseName);

// Names AComponent with oxGenerateUniqueComponentName.
void oxSetUniqueComponentName(TComponent* AComponent, const UnicodeString& APrefix,
                              const UnicodeString& ABaseName = {});

namespace ox_detail {
// The base name of a component name with every character dropped that is not an ASCII letter,
// digit or underscore; a dropped character that is a lead byte of the multi-byte code page
// CodePage takes the character after it along.
UnicodeString CleanComponentBaseName(const UnicodeString& ABaseName, Cardinal CodePage);
}  // namespace ox_detail
