/*
 * Exercises the lockable, collection and component base classes through small recording
 * subclasses. These override virtual hooks such as DoChanged, UpdateCore and Notification and
 * store what they are told; the tests drive the objects and then compare the records. Change flags
 * gather while a lock is held and come out when its count returns to zero. The destruction tests
 * swap the global OXCObjectLinksRelease hook for a recorder that writes to namespace-level
 * variables, so a TReleaseHook has to exist before the objects under test are freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// Records every report, and copies Value between instances with two change flags.
class TFlags : public TOXCLockablePersistent {
  OXC_CLASS(TFlags, TOXCLockablePersistent)
 public:
  void BeginUpdate() override {
    ++Begins;
    inherited::BeginUpdate();
  }
  void SetValue(int V, TOXCChanges Flag) {
    Value = V;
    Changed(Flag);
  }
  // Raises flags 1 and 2 in separate calls on the destination. Under the lock taken by Assign they
  // merge into one report of 3; without a lock they would come out as 1 and then 2. A destination
  // of another class goes to the inherited version.
  void AssignTo(TPersistent* Dest) override {
    if (auto* D = dynamic_cast<TFlags*>(Dest)) {
      D->SetValue(Value, 1);
      D->Changed(2);
      return;
    }
    inherited::AssignTo(Dest);
  }

  std::vector<int> Reports;
  std::function<void(TOXCChanges)> OnChanged;
  int Begins = 0;
  int Value = 0;
  bool FailInAssign = false;

 protected:
  void DoAssign(TPersistent* Source) override {
    if (FailInAssign) {
      Changed(4);
      throw EConvertError(u"copy failed");
    }
    inherited::DoAssign(Source);
  }
  // Records before calling OnChanged, so a change made inside the handler is listed after the
  // report that caused it.
  void DoChanged(TOXCChanges Changes) override {
    Reports.push_back(Changes);
    if (OnChanged) OnChanged(Changes);
  }
};

// Supplies no DoChanged.
class TNoDoChanged : public TOXCLockablePersistent {
  OXC_CLASS(TNoDoChanged, TOXCLockablePersistent)
};

class TRecItem : public TOXCCollectionItem {
  OXC_CLASS(TRecItem, TOXCCollectionItem)
 public:
  using TOXCCollectionItem::TOXCCollectionItem;
  void Touch() { Changed(false); }
};

// Records UpdateCore calls and whether an extracted item already knew it was dying.
class TRecCollection : public TOXCCollection {
  OXC_CLASS(TRecCollection, TOXCCollection)
 public:
  // Keeps a reference to the caller's vector, not a copy, so the records can still be read once
  // the collection is gone. The vector must therefore be declared before the collection.
  explicit TRecCollection(std::vector<TCollectionItem*>& ACores)
      : TOXCCollection(ItemClassOf<TRecItem>()), Cores(ACores) {}
  std::vector<TCollectionItem*>& Cores;
  std::vector<bool> ExtractedWhileDying;

 protected:
  // The static_cast relies on the constructor having set TRecItem as the item class. The dying
  // flag has to be sampled here, while the item is still alive.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    if (Action == cnExtracting) ExtractedWhileDying.push_back(static_cast<TRecItem*>(Item)->IsDestroying());
  }
  void UpdateCore(TCollectionItem* Item) override { Cores.push_back(Item); }
};

// Runs the steps of a script: B BeginUpdate, E EndUpdate, X CancelUpdate, C<n> Changed(n).
void RunScript(TOXCLockablePersistent& Obj, const std::string& Script) {
  // Steps are split at whitespace and chosen by their first character; for C the rest is the flag
  // value, so "C4" calls Changed(4).
  std::istringstream In(Script);
  std::string Step;
  while (In >> Step) {
    switch (Step[0]) {
      case 'B':
        Obj.BeginUpdate();
        break;
      case 'E':
        Obj.EndUpdate();
        break;
      case 'X':
        Obj.CancelUpdate();
        break;
      case 'C':
        Obj.Changed(static_cast<TOXCChanges>(std::stoi(Step.substr(1))));
        break;
      default:
        FAIL() << Step;
    }
  }
}

// What the weak-link release step saw, in order.
struct TReleaseRecord {
  TObject* Obj;
  bool ItemDying;
  bool ItemInCollection;
  TComponentState State;
  int PeerHeard;
};
std::vector<TReleaseRecord> Released;
int PeerHeardCount = 0;

// Copies the state at the moment of the call, since the object cannot be asked afterwards. For an
// object that is neither an item nor a component the flags stay false and the state empty.
void RecordRelease(TObject* Obj) {
  TReleaseRecord R{Obj, false, false, {}, PeerHeardCount};
  if (auto* Item = dynamic_cast<TOXCCollectionItem*>(Obj)) {
    R.ItemDying = Item->IsDestroying();
    R.ItemInCollection = Item->Collection() != nullptr;
  }
  if (auto* C = dynamic_cast<TComponent*>(Obj)) R.State = C->ComponentState();
  Released.push_back(R);
}

// Installs the recorder for one test.
// Records the release step for one test and puts the registry's own hook back after it.
struct TReleaseHook {
  // Saved is filled before the body replaces the hook. As the destructor restores it, a test left
  // early by a failed ASSERT does not leak the recorder into the next one.
  TReleaseHook() : Saved(OXCObjectLinksRelease) {
    Released.clear();
    PeerHeardCount = 0;
    OXCObjectLinksRelease = RecordRelease;
  }
  ~TReleaseHook() { OXCObjectLinksRelease = Saved; }
  TOXCObjectLinksReleaseProc Saved;
};

class TPeer : public TComponent {
  OXC_CLASS(TPeer, TComponent)
 public:
  using TComponent::TComponent;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove) ++PeerHeardCount;
    inherited::Notification(AComponent, Operation);
  }
};

class TDyingProbe : public TOXCUnknownPersistent {
  OXC_CLASS(TDyingProbe, TOXCUnknownPersistent)
 public:
  explicit TDyingProbe(bool& ASeen) : Seen(ASeen) {}
  // Reads the flag in the derived destructor's body, which runs before the base destructors, so
  // true means the flag was set before destruction reached the base class. The result goes to the
  // caller's variable because the object itself disappears.
  ~TDyingProbe() override { Seen = IsDestroying(); }
  bool& Seen;
};

class TFreeListener : public TObject {
 public:
  void FreeNotify(TComponent* C) { Seen.push_back(C); }
  std::vector<TComponent*> Seen;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface support

TEST(TOXCUnknownObjectTest, ReferenceCountingDoesNothing) {
  TOXCUnknownObject Obj;
  EXPECT_EQ(Obj._AddRef(), -1);
  EXPECT_EQ(Obj._Release(), -1);
  EXPECT_EQ(Obj._Release(), -1);
  // Out starts non-null so that the later check proves a failed query clears it. The identifier
  // belongs to IOXCUpdateLock, which this class does not offer, and 0x80004002 is E_NOINTERFACE.
  void* Out = &Obj;
  EXPECT_EQ(Obj.QueryInterface(TGUID::Parse("{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}"), &Out),
            static_cast<HRESULT>(0x80004002u));
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(Obj.ClassName(), u"TOXCUnknownObject");
}

TEST(OXCClassesInterfaceTest, QueriesAnswerByAncestryAndNeverCount) {
  std::vector<TCollectionItem*> Cores;
  TOwned<TOXCUnknownObject> Unknown(CreateObject<TOXCUnknownObject>());
  TOwned<TOXCUnknownPersistent> Persistent(CreateObject<TOXCUnknownPersistent>());
  TOwned<TFlags> Lockable(CreateObject<TFlags>());
  TOwned<TRecItem> Item(CreateObject<TRecItem>());
  TOwned<TRecCollection> Coll(CreateObject<TRecCollection>(Cores));
  TOwned<TOXCComponent> Component(CreateObject<TOXCComponent>());
  struct TCase {
    const char* Name;
    IInterface* Intf;
    bool HasUpdateLock;
  } Cases[] = {
      {"unknown object", Unknown.get(), false}, {"unknown persistent", Persistent.get(), false},
      {"lockable", Lockable.get(), true},       {"collection item", Item.get(), false},
      {"collection", Coll.get(), true},         {"component", Component.get(), false},
  };
  EXPECT_EQ(IOXCUpdateLock::IID, TGUID::Parse("{7D4A7E68-7D1A-4D48-915D-287DC1D0EE9C}"));
  for (const TCase& C : Cases) {
    void* Out = reinterpret_cast<void*>(1);
    HRESULT R = C.Intf->QueryInterface(IOXCUpdateLock::IID, &Out);
    EXPECT_EQ(R, C.HasUpdateLock ? S_OK : E_NOINTERFACE) << C.Name;
    EXPECT_EQ(Out != nullptr, C.HasUpdateLock) << C.Name;
    if (C.HasUpdateLock) {
      // The interface's methods reach the object's own (overridable) lock.
      auto* Lock = static_cast<IOXCUpdateLock*>(Out);
      Lock->BeginUpdate();
      Lock->EndUpdate();
    }
    EXPECT_EQ(C.Intf->QueryInterface(IInterface::IID, &Out), S_OK) << C.Name;
    EXPECT_EQ(C.Intf->_AddRef(), -1) << C.Name;
    EXPECT_EQ(C.Intf->_Release(), -1) << C.Name;
    // Dropping the last interface reference leaves the object alive; it is freed by its owner.
    { TIntfPtr<IInterface> Ref(C.Intf); }
  }
  EXPECT_EQ(Lockable->Begins, 1);
  EXPECT_EQ(Lockable->LockCount(), 0);
  EXPECT_EQ(Coll->LockCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// TOXCLockablePersistent

TEST(TOXCLockablePersistentTest, ChangesAreAccumulatedAndReportedOnce) {
  // Flags combine by bitwise or: in "B C1 C4 E" 1 and 4 leave as 5. "B B C2 E" still holds one
  // lock, so 2 stays pending. In "E C1 B B E" the count runs -1, 0, 1, 0 and flag 1 is reported
  // once. "B E" has gathered nothing and stays silent, unlike the unlocked C0.
  struct TCase {
    const char* Script;
    std::vector<int> Reports;
    TOXCChanges Changes;
    Integer LockCount;
  } Cases[] = {
      {"B C1 C4 E", {5}, 0, 0},
      {"B B C2 E", {}, 2, 1},
      {"B B C2 E E", {2}, 0, 0},
      {"B C1 X", {}, 0, 0},
      {"B B C1 X C2 E", {2}, 0, 0},  // cancelled flags never come back
      {"B E", {}, 0, 0},
      {"C0", {0}, 0, 0},  // unlocked, even an empty set is reported
      {"C1 C2", {1, 2}, 0, 0},
      {"E C1", {}, 1, -1},  // unbalanced: flags wait for the count to reach 0
      {"E C1 B B E", {1}, 0, 0},
  };
  for (const TCase& C : Cases) {
    TFlags Obj;
    RunScript(Obj, C.Script);
    EXPECT_EQ(Obj.Reports, C.Reports) << C.Script;
    EXPECT_EQ(Obj.Changes(), C.Changes) << C.Script;
    EXPECT_EQ(Obj.LockCount(), C.LockCount) << C.Script;
  }
}

TEST(TOXCLockablePersistentTest, ChangesMadeWhileReportingStartANewCycle) {
  for (const char* Script : {"C1", "B C1 E"}) {
    TFlags Obj;
    // Makes a change from inside a report. The second report reads 2, not 3, so flag 1 must have
    // been cleared before DoChanged was called. Testing for 1 keeps the handler from calling
    // itself without end.
    Obj.OnChanged = [&](TOXCChanges C) {
      if (C == 1) Obj.Changed(2);
    };
    RunScript(Obj, Script);
    EXPECT_EQ(Obj.Reports, (std::vector<int>{1, 2})) << Script;
    EXPECT_EQ(Obj.Changes(), 0) << Script;
  }
}

TEST(TOXCLockablePersistentTest, MissingDoChangedIsAnAbstractError) {
  // One object serves both scripts and the final "B E". That last run would raise again if a
  // failed report had left its flags pending, and the zero count shows that the lock is given back
  // although EndUpdate raised.
  TNoDoChanged Obj;
  for (const char* Script : {"C1", "B C2 E"}) {
    try {
      RunScript(Obj, Script);
      ADD_FAILURE() << Script;
    } catch (const EAbstractError& E) {
      EXPECT_EQ(E.Message(), u"Abstract Error");
    }
    EXPECT_EQ(Obj.LockCount(), 0) << Script;
  }
  RunScript(Obj, "B E");  // nothing to report, nothing raised
}

TEST(TOXCLockablePersistentTest, AssignRunsInsideOneLock) {
  TFlags Source;
  Source.Value = 9;
  TFlags Dest;
  Dest.Assign(&Source);
  EXPECT_EQ(Dest.Value, 9);
  EXPECT_EQ(Dest.Reports, (std::vector<int>{3}));
  EXPECT_EQ(Dest.Begins, 1);

  // Itself: nothing at all, not even a lock cycle.
  TFlags Self;
  Self.Assign(&Self);
  EXPECT_EQ(Self.Begins, 0);
  EXPECT_TRUE(Self.Reports.empty());

  // Nil with the default copy: a lock cycle and nothing else.
  TFlags Nil;
  Nil.Assign(nullptr);
  EXPECT_EQ(Nil.Begins, 1);
  EXPECT_TRUE(Nil.Reports.empty());
  EXPECT_EQ(Nil.LockCount(), 0);
}

TEST(TOXCLockablePersistentTest, AssignClosesTheLockWhenCopyingRaises) {
  TFlags Dest;
  TOXCUnknownPersistent Unsupported;
  try {
    Dest.Assign(&Unsupported);
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Cannot assign a TOXCUnknownPersistent to a TFlags");
  }
  EXPECT_EQ(Dest.LockCount(), 0);
  EXPECT_TRUE(Dest.Reports.empty());

  // Changes flagged before the failure are still reported by the closing EndUpdate.
  TFlags Failing;
  Failing.FailInAssign = true;
  TFlags Source;
  try {
    Failing.Assign(&Source);
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"copy failed");
  }
  EXPECT_EQ(Failing.LockCount(), 0);
  EXPECT_EQ(Failing.Reports, (std::vector<int>{4}));
}

// ---------------------------------------------------------------------------------------------
// TOXCCollection

TEST(TOXCCollectionTest, LockedChangesCollapseIntoOneUpdateWithNil) {
  std::vector<TCollectionItem*> Cores;
  TOwned<TRecCollection> C(CreateObject<TRecCollection>(Cores));
  // Without a lock a change calls UpdateCore at once: adding an item reports null for the whole
  // collection, touching it reports the item.
  auto* First = static_cast<TRecItem*>(C->Add());
  First->Touch();
  EXPECT_EQ(Cores, (std::vector<TCollectionItem*>{nullptr, First}));

  Cores.clear();
  C->BeginUpdate();
  // Takes a second lock through the interface. It must raise the same count as the direct call, as
  // the first EndUpdate below is expected to report nothing.
  IOXCUpdateLock* Lock = Supports<IOXCUpdateLock>(static_cast<TObject*>(C.get()));
  ASSERT_NE(Lock, nullptr);
  Lock->BeginUpdate();
  // Three additions, one touch and one deletion, five changes in all, end up as a single null.
  // Delete(1) removes the first of the new items and leaves First at index 0.
  for (int I = 0; I < 3; ++I)
    C->Add();
  First->Touch();
  C->Delete(1);
  EXPECT_TRUE(C->UpdatePending());
  EXPECT_EQ(C->UpdateCount(), 0);  // the platform counter is never raised
  Lock->EndUpdate();
  EXPECT_TRUE(Cores.empty());
  C->EndUpdate();
  EXPECT_EQ(Cores, (std::vector<TCollectionItem*>{nullptr}));
  EXPECT_FALSE(C->UpdatePending());

  // A lock without changes calls nothing.
  Cores.clear();
  C->BeginUpdate();
  C->EndUpdate();
  EXPECT_TRUE(Cores.empty());

  // Clear runs inside the collection's own lock: one call.
  C->Clear();
  EXPECT_EQ(Cores, (std::vector<TCollectionItem*>{nullptr}));

  // The dying collection reports nothing.
  C->Add();
  // Cleared after the addition has reported, so that an entry found after reset could only come
  // from destruction. The collection still holds an item then, which gives it something to remove.
  Cores.clear();
  C.reset();
  EXPECT_TRUE(Cores.empty());
}

// ---------------------------------------------------------------------------------------------
// Destruction hooks

TEST(OXCDestructionHooksTest, ItemsKnowTheyAreDyingBeforeTheyLeave) {
  // Declared first and so destroyed last: the collection and the loose item are freed while the
  // recorder is still installed.
  TReleaseHook Hook;
  std::vector<TCollectionItem*> Cores;
  TOwned<TRecCollection> C(CreateObject<TRecCollection>(Cores));
  auto* Item = static_cast<TRecItem*>(C->Add());
  TOwned<TCollectionItem> Loose(C->Add());
  Loose->SetCollection(nullptr);  // leaving alive is not dying
  EXPECT_FALSE(Item->IsDestroying());
  Item->Free();
  EXPECT_EQ(C->ExtractedWhileDying, (std::vector<bool>{false, true}));
  ASSERT_EQ(Released.size(), 1u);
  EXPECT_EQ(Released[0].Obj, Item);
  EXPECT_TRUE(Released[0].ItemDying);
  EXPECT_FALSE(Released[0].ItemInCollection);  // the release step comes last

  bool Seen = false;
  CreateObject<TDyingProbe>(Seen)->Free();
  EXPECT_TRUE(Seen);
}

TEST(OXCDestructionHooksTest, ComponentsLeaveEveryRelationBeforeReleasingLinks) {
  TReleaseHook Hook;
  TOwned<TPeer> Peer(CreateObject<TPeer>());
  TOwned<TPeer> Owner(CreateObject<TPeer>());
  auto* Component = CreateObject<TOXCComponent>(Owner.get());
  Component->FreeNotification(Peer.get());
  EXPECT_TRUE(Component->ComponentState().Contains(csFreeNotification));
  Component->Free();
  ASSERT_EQ(Released.size(), 1u);
  EXPECT_EQ(Released[0].Obj, Component);
  // The component is already marked as dying, yet its free-notification state is gone: the peer
  // has been told before the links are released.
  EXPECT_TRUE(Released[0].State.Contains(csDestroying));
  EXPECT_FALSE(Released[0].State.Contains(csFreeNotification));
  EXPECT_EQ(Released[0].PeerHeard, 2);  // the peer, and the owner when the component left it
  EXPECT_EQ(Owner->ComponentCount(), 0);
}

TEST(TOXCComponentFreeNotifierTest, RaisesTheEventForRemovalsOnly) {
  TFreeListener Listener;
  auto* Notifier = CreateObject<TOXCComponentFreeNotifier>();
  Notifier->SetOnFreeNotify(TOXCFreeNotifyEvent(&Listener, &TFreeListener::FreeNotify));
  EXPECT_TRUE(Notifier->OnFreeNotify() == TOXCFreeNotifyEvent(&Listener, &TFreeListener::FreeNotify));

  TComponent* Watched = CreateObject<TComponent>();
  // Watched reaches the notifier through explicit registration, Child through ownership. Both
  // removals must raise the event, in the order of the Free calls.
  Watched->FreeNotification(Notifier);
  TComponent* Child = CreateObject<TComponent>(Notifier);  // opInsert: no event
  EXPECT_TRUE(Listener.Seen.empty());
  Watched->Free();
  Child->Free();
  EXPECT_EQ(Listener.Seen, (std::vector<TComponent*>{Watched, Child}));

  // Without a handler nothing is called.
  Notifier->SetOnFreeNotify(nullptr);
  TComponent* Unheard = CreateObject<TComponent>();
  Unheard->FreeNotification(Notifier);
  Unheard->Free();
  // A notifier that goes first is told by nobody later.
  Notifier->SetOnFreeNotify(TOXCFreeNotifyEvent(&Listener, &TFreeListener::FreeNotify));
  TComponent* Survivor = CreateObject<TComponent>();
  Survivor->FreeNotification(Notifier);
  // Freeing the notifier has to unregister it from Survivor; otherwise freeing Survivor would call
  // into a destroyed object. The total stays at two, from Watched and Child.
  Notifier->Free();
  Survivor->Free();
  EXPECT_EQ(Listener.Seen.size(), 2u);
}
