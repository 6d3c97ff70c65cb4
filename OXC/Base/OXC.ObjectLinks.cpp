#include "OXC/Base/OXC.ObjectLinks.h"

#include <exception>
#include <utility>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// The free-notification peer of every watched component that does not release its own links.
class TFreeNotifier : public TComponent {
  OXC_CLASS(TFreeNotifier, TComponent)
 public:
  TFreeNotifier() : TComponent(nullptr) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove) TOXCObjectLinks::Release(AComponent);
  }
};

struct TLinksState {
  TOwned<TOXCCriticalSection> Lock;
  // Nil before module start and after module end, which makes Release a no-op.
  TOwned<TOXCObjectDictionary> Map;
  TOwned<TFreeNotifier> Notifier;
};

TLinksState& State() {
  static TLinksState S;
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCObjectLink

void TOXCObjectLink::BeforeDestruction() {
  inherited::BeforeDestruction();
  NotifyRemoving();
}

void TOXCObjectLink::AddRemoveListener(IOXCObjectRemoveNotify* Listener) {
  if (!FRemoveListeners) FRemoveListeners = MakeOwned<TOXCInterfaceList>();
  FRemoveListeners->Add(TIntfPtr<IInterface>(Listener));
}

void TOXCObjectLink::RemoveRemoveListener(IOXCObjectRemoveNotify* Listener) {
  if (!FRemoveListeners || !Listener) return;
  IInterface* Target = Listener;
  for (Integer I = 0; I < FRemoveListeners->Count(); ++I)
    if (FRemoveListeners->GetItem(I).Get() == Target) {
      FRemoveListeners->Delete(I);
      return;
    }
}

void TOXCObjectLink::NotifyRemoving() {
  if (!FRemoveListeners) return;
  std::exception_ptr First;
  for (Integer I = FRemoveListeners->Count() - 1; I >= 0; --I) {
    // Held while it runs: the entry is cleared right after, which may drop the last reference.
    TIntfPtr<IInterface> Entry = FRemoveListeners->GetItem(I);
    try {
      if (auto* Listener = Supports<IOXCObjectRemoveNotify>(Entry.Get())) Listener->Removing(FObject);
    } catch (...) {
      // The remaining listeners would keep a dangling reference if they were not told.
      if (!First) First = std::current_exception();
    }
    FRemoveListeners->SetItem(I, nullptr);
  }
  FRemoveListeners.reset();
  if (First) std::rethrow_exception(First);
}

// ---------------------------------------------------------------------------------------------
// TOXCObjectLinks

TOXCObjectLink* TOXCObjectLinks::GetLink(TObject* AObject) {
  TLinksState& S = State();
  TObject* Found = nullptr;
  if (S.Map->TryGetValue(AObject, Found)) return static_cast<TOXCObjectLink*>(Found);
  if (!Supports<IOXCObjectLinksSupport>(AObject)) {
    if (auto* Component = dynamic_cast<TComponent*>(AObject))
      S.Notifier->FreeNotification(Component);  // mutual: the notifier hears of its death
    else
      throw Exception(SObjectLinksSupportRequired);
  }
  TOwned<TOXCObjectLink> Link = MakeOwned<TOXCObjectLink>(AObject);
  S.Map->Add(AObject, Link.get());
  return Link.release();
}

void TOXCObjectLinks::RegisterRemoveListener(TObject* AObject, IOXCObjectRemoveNotify* Listener) {
  TLinksState& S = State();
  if (!S.Lock) return;
  TOXCLockGuard Guard(*S.Lock);
  if (!S.Map) return;
  GetLink(AObject)->AddRemoveListener(Listener);
}

void TOXCObjectLinks::UnregisterRemoveListener(IOXCObjectRemoveNotify* Listener, TObject* AObject) {
  TLinksState& S = State();
  if (!S.Lock) return;
  TOXCLockGuard Guard(*S.Lock);
  if (!S.Map) return;
  if (AObject) {
    TObject* Found = nullptr;
    if (S.Map->TryGetValue(AObject, Found))
      static_cast<TOXCObjectLink*>(Found)->RemoveRemoveListener(Listener);
    return;
  }
  for (const auto& Item : *S.Map)
    static_cast<TOXCObjectLink*>(Item.Value)->RemoveRemoveListener(Listener);
}

void TOXCObjectLinks::Release(TObject* AObject) {
  TLinksState& S = State();
  if (!S.Map || !AObject) return;
  TObject* Extracted = nullptr;
  {
    TOXCLockGuard Guard(*S.Lock);
    if (!S.Map || !S.Map->Extract(AObject, Extracted)) return;
  }
  // Outside the lock, so that listeners may register and unregister; the link is freed even
  // when a listener raises.
  TOwned<TOXCObjectLink> Link(static_cast<TOXCObjectLink*>(Extracted));
  Link->NotifyRemoving();
}

Boolean TOXCObjectLinks::IsRegistered(TObject* AObject) {
  TLinksState& S = State();
  if (!S.Lock) return false;
  TOXCLockGuard Guard(*S.Lock);
  return S.Map && S.Map->ContainsKey(AObject);
}

// ---------------------------------------------------------------------------------------------

void InitializeObjectLinks() {
  TLinksState& S = State();
  if (S.Lock) return;
  RegisterInterface<IOXCObjectLinksSupport>();
  RegisterInterface<IOXCObjectRemoveNotify>();
  S.Lock = MakeOwned<TOXCCriticalSection>(nullptr, u"TOXCObjectLinks");
  S.Map = MakeOwned<TOXCObjectDictionary>(
      TDictionaryOwnerships{doOwnsValues}, 0,
      TIntfPtr<IEqualityComparer<TObject*>>(CreateObject<TOXCObjectOrdinalComparer>()));
  S.Notifier = MakeOwned<TFreeNotifier>();
  OXCObjectLinksRelease = &TOXCObjectLinks::Release;
}

void FinalizeObjectLinks() {
  TLinksState& S = State();
  if (!S.Lock) return;
  // The platform takes the notifier out of every component it watched.
  S.Notifier.reset();
  // Taken out under the lock first, so that listeners told while it is freed find no map.
  TOwned<TOXCObjectDictionary> Map;
  {
    TOXCLockGuard Guard(*S.Lock);
    Map = std::move(S.Map);
  }
  OXCObjectLinksRelease = nullptr;
  Map.reset();
  S.Lock.reset();
}
