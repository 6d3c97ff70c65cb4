// The process-wide registry by which one object learns that another is being destroyed,
// without the two holding each other.
#pragma once

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.h"

// IOXCObjectLinksSupport, the marker of objects that release their own links, lives with the
// base classes that carry it (OXC.Classes.h).

// Told when a watched object is being destroyed. The object is still allocated, so the
// listener may compare it with the reference it holds and drop that; it must not use it
// further, and must not raise.
class IOXCObjectRemoveNotify : public virtual IInterface {
  OXC_INTERFACE("{05A1E546-86A9-4CDB-9D3F-9608A7B58034}")
 public:
  virtual void Removing(TObject* AObject) = 0;

 protected:
  ~IOXCObjectRemoveNotify() = default;
};

inline constexpr const char16_t* SObjectLinksSupportRequired =
    u"Object must implement the IOXCObjectLinksSupport interface";

// The listeners of one watched object. Freeing the link tells them, last registered first.
class TOXCObjectLink : public TObject {
  OXC_CLASS(TOXCObjectLink, TObject)
 public:
  explicit TOXCObjectLink(TObject* AObject) : FObject(AObject) {}
  TOXCObjectLink(const TOXCObjectLink&) = delete;
  TOXCObjectLink& operator=(const TOXCObjectLink&) = delete;

  // Tells the listeners that are still registered, then frees the object.
  void BeforeDestruction() override;

  // Appends Listener; the same listener may be added more than once.
  void AddRemoveListener(IOXCObjectRemoveNotify* Listener);
  // Removes Listener's first entry, if any.
  void RemoveRemoveListener(IOXCObjectRemoveNotify* Listener);
  // Tells every listener, from the last to the first, clearing each entry as it goes, then
  // drops the list. Every listener is told even when one raises; the first exception is raised
  // once all were told.
  void NotifyRemoving();

  TObject* Object() const noexcept { return FObject; }
  // Nil until the first listener; entries hold counted references.
  TOXCInterfaceList* RemoveListeners() const noexcept { return FRemoveListeners.get(); }

 private:
  TObject* FObject;
  TOwned<TOXCInterfaceList> FRemoveListeners;
};

// The registry itself: class operations over process-wide state that module start creates.
class TOXCObjectLinks : public TObject {
  OXC_CLASS(TOXCObjectLinks, TObject)
 public:
  TOXCObjectLinks() = delete;

  // Listener hears when AObject is destroyed. AObject must carry IOXCObjectLinksSupport or be
  // a component (watched through free notification); any other object raises Exception with
  // SObjectLinksSupportRequired and nothing is registered.
  static void RegisterRemoveListener(TObject* AObject, IOXCObjectRemoveNotify* Listener);
  // Removes Listener's first entry for AObject, or with nil for every watched object. Links
  // left without listeners stay until their objects die.
  static void UnregisterRemoveListener(IOXCObjectRemoveNotify* Listener, TObject* AObject = nullptr);
  // Forgets AObject, which is being destroyed, and tells its listeners outside the lock. An
  // object never watched, a second call, or a call after module end does nothing.
  static void Release(TObject* AObject);

  // Whether AObject is watched (has a link, with or without listeners).
  static Boolean IsRegistered(TObject* AObject);

 private:
  // With the lock held: the registered link, or a new one.
  static TOXCObjectLink* GetLink(TObject* AObject);
};

// Module start and end (OXC.Startup): the lock, the map and the notifier.
void InitializeObjectLinks();
void FinalizeObjectLinks();
