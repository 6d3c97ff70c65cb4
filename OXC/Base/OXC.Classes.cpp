/*
 * Gives the root classes interface queries without reference counting, nested update locks and
 * destruction hooks. Changes made under a lock collect in a flag mask or a pending mark, and the
 * EndUpdate that brings the depth back to 0 passes them to DoChanged or UpdateCore. A BeginUpdate
 * therefore needs exactly one closing call: EndUpdate or, for lockable objects, CancelUpdate.
 * Items and components release their weak links as the last step of destruction.
 */
#include "OXC/Base/OXC.Classes.h"

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

TOXCObjectLinksReleaseProc OXCObjectLinksRelease = nullptr;

namespace {

// The answer of every class here: the interfaces its class (or an ancestor) declares. The
// module's own interfaces are made known first, so that a query by its id alone finds it.
HRESULT QueryByAncestry(TObject* Self, const TGUID& IID, void** Obj) {
  RegisterInterface<IOXCUpdateLock>();
  RegisterInterface<IOXCObjectLinksSupport>();
  return Self->GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HRESULT TOXCUnknownObject::QueryInterface(const TGUID& IID, void** Obj) {
  return QueryByAncestry(this, IID, Obj);
}

HRESULT TOXCUnknownPersistent::QueryInterface(const TGUID& IID, void** Obj) {
  return QueryByAncestry(this, IID, Obj);
}

void TOXCUnknownPersistent::BeforeDestruction() {
  FIsDestroying = true;
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------------------------
// TOXCLockablePersistent

void TOXCLockablePersistent::Assign(TPersistent* Source) {
  if (Source == this) return;
  TUpdateScope Update(*this);
  DoAssign(Source);
}

void TOXCLockablePersistent::DoAssign(TPersistent* Source) {
  if (Source) Source->AssignTo(this);
}

void TOXCLockablePersistent::DoChanged(TOXCChanges) {
  throw EAbstractError(SysConst::SAbstractError);
}

void TOXCLockablePersistent::BeginUpdate() {
  ++FLockCount;
}

void TOXCLockablePersistent::CancelUpdate() {
  // The mask is shared by all nesting levels, so an inner cancel also drops the flags gathered by
  // the outer ones.
  FChanges = 0;
  EndUpdate();
}

void TOXCLockablePersistent::EndUpdate() {
  --FLockCount;
  if (FLockCount == 0 && FChanges != 0) Changed(FChanges);
}

void TOXCLockablePersistent::Changed(TOXCChanges Flags) {
  // Under a lock, Changed(1) and then Changed(4) leave 5, which is reported as one DoChanged(5).
  FChanges |= Flags;
  if (FLockCount != 0) return;
  // Cleared before the report, so that changes made while reacting start a cycle of their own.
  TOXCChanges Pending = FChanges;
  FChanges = 0;
  DoChanged(Pending);
}

// ---------------------------------------------------------------------------------------------
// TOXCCollectionItem

HRESULT TOXCCollectionItem::QueryInterface(const TGUID& IID, void** Obj) {
  return QueryByAncestry(this, IID, Obj);
}

void TOXCCollectionItem::BeforeDestruction() {
  // Set before the inherited step, so that code running during that step already sees the item as
  // dying.
  FIsDestroying = true;
  inherited::BeforeDestruction();
  oxReleaseObjectLinks(this);
}

// ---------------------------------------------------------------------------------------------
// TOXCCollection

HRESULT TOXCCollection::QueryInterface(const TGUID& IID, void** Obj) {
  return QueryByAncestry(this, IID, Obj);
}

void TOXCCollection::BeginUpdate() {
  ++FLockCount;
}

void TOXCCollection::EndUpdate() {
  --FLockCount;
  // Goes through Update, not straight to UpdateCore, because Update also clears the pending mark.
  if (FLockCount == 0 && FUpdatePending) Update(nullptr);
}

void TOXCCollection::Update(TCollectionItem* Item) {
  FUpdatePending = true;
  if (FLockCount != 0) return;
  // Cleared before UpdateCore runs; otherwise a BeginUpdate and EndUpdate pair inside the reaction
  // would find the mark still set and report again.
  FUpdatePending = false;
  UpdateCore(Item);
}

void TOXCCollection::UpdateCore(TCollectionItem*) {}

// ---------------------------------------------------------------------------------------------
// Components

void TOXCComponent::BeforeDestruction() {
  inherited::BeforeDestruction();
  RemoveFreeNotifications();
  oxReleaseObjectLinks(this);
}

void TOXCComponentFreeNotifier::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && FOnFreeNotify) FOnFreeNotify(AComponent);
}
