#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.ObjectLinks.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

struct TTold {
  std::string Listener;
  TObject* Object;
  bool operator==(const TTold&) const = default;
};

std::vector<TTold> Told;

// A listener that records every call; Action, when set, runs inside Removing.
class TListener : public TOXCUnknownObject, public IOXCObjectRemoveNotify {
  OXC_CLASS(TListener, TOXCUnknownObject)
 public:
  explicit TListener(std::string AName = {}) : Name(std::move(AName)) {}
  void Removing(TObject* AObject) override {
    Told.push_back({Name, AObject});
    if (Action) Action(AObject);
  }
  std::string Name;
  std::function<void(TObject*)> Action;
};

// A counted listener: the link's entry is what keeps it alive.
class TCountedListener : public TInterfacedObject, public IOXCObjectRemoveNotify {
  OXC_CLASS(TCountedListener, TInterfacedObject)
 public:
  explicit TCountedListener(bool* AFreed) : Freed(AFreed) {}
  ~TCountedListener() override { *Freed = true; }
  void Removing(TObject* AObject) override { Told.push_back({"counted", AObject}); }
  bool* Freed;
};

// A plain object that keeps the marker's contract by hand.
class TSupporting : public TOXCUnknownObject, public IOXCObjectLinksSupport {
  OXC_CLASS(TSupporting, TOXCUnknownObject)
 public:
  void BeforeDestruction() override {
    inherited::BeforeDestruction();
    TOXCObjectLinks::Release(this);
  }
};

class TItem : public TOXCCollectionItem {
  OXC_CLASS(TItem, TOXCCollectionItem)
 public:
  using TOXCCollectionItem::TOXCCollectionItem;
};

class TObjectLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Told.clear();
    // Other tests may leave the destruction hook set to a recorder of their own.
    OXCObjectLinksRelease = &TOXCObjectLinks::Release;
  }
};

TEST_F(TObjectLinksTest, ListenersAreToldInReverseOrderOncePerRegistration) {
  TListener A("A"), B("B"), C("C");
  auto* Watched = CreateObject<TOXCComponent>();
  for (TListener* L : {&A, &B, &C, &A})
    TOXCObjectLinks::RegisterRemoveListener(Watched, L);
  ASSERT_TRUE(TOXCObjectLinks::IsRegistered(Watched));
  Watched->Free();
  EXPECT_EQ(Told, (std::vector<TTold>{{"A", Watched}, {"C", Watched}, {"B", Watched}, {"A", Watched}}));
  EXPECT_FALSE(TOXCObjectLinks::IsRegistered(Watched));
}

TEST_F(TObjectLinksTest, UnregisteringRemovesTheFirstEntryOnly) {
  TListener A("A"), B("B");
  TOwned<TSupporting> One(CreateObject<TSupporting>());
  TOwned<TSupporting> Two(CreateObject<TSupporting>());
  // One: A, B, A. Two: A.
  TOXCObjectLinks::RegisterRemoveListener(One.get(), &A);
  TOXCObjectLinks::RegisterRemoveListener(One.get(), &B);
  TOXCObjectLinks::RegisterRemoveListener(One.get(), &A);
  TOXCObjectLinks::RegisterRemoveListener(Two.get(), &A);

  // For one object: the first A of One goes, Two keeps its A.
  TOXCObjectLinks::UnregisterRemoveListener(&A, One.get());
  // A listener or an object the registry does not know changes nothing.
  TListener Stranger("X");
  TOXCObjectLinks::UnregisterRemoveListener(&Stranger, One.get());
  TSupporting Unwatched;
  TOXCObjectLinks::UnregisterRemoveListener(&A, &Unwatched);
  // With nil: the first A of every link goes. One keeps B; Two keeps none but stays registered.
  TOXCObjectLinks::UnregisterRemoveListener(&A, nullptr);
  EXPECT_TRUE(TOXCObjectLinks::IsRegistered(Two.get()));

  TObject* OneAddr = One.get();
  One.reset();
  EXPECT_EQ(Told, (std::vector<TTold>{{"B", OneAddr}}));
  Told.clear();
  TObject* TwoAddr = Two.get();
  Two.reset();
  EXPECT_TRUE(Told.empty());
  EXPECT_FALSE(TOXCObjectLinks::IsRegistered(TwoAddr));
}

TEST_F(TObjectLinksTest, ReleaseOfAnUnknownObjectOrASecondReleaseDoesNothing) {
  TListener A("A");
  TOwned<TSupporting> Watched(CreateObject<TSupporting>());
  TOXCObjectLinks::Release(Watched.get());  // never registered
  TOXCObjectLinks::Release(nullptr);
  TOXCObjectLinks::RegisterRemoveListener(Watched.get(), &A);
  TOXCObjectLinks::Release(Watched.get());
  TOXCObjectLinks::Release(Watched.get());
  Watched.reset();  // its own Release finds nothing either
  EXPECT_EQ(Told.size(), 1u);
}

TEST_F(TObjectLinksTest, PlainComponentsAreWatchedThroughTheNotifierOwnComponentsAreNot) {
  TListener A("A");
  // A plain component: watched by free notification, told exactly once, also when its owner
  // frees it.
  auto* Owner = CreateObject<TComponent>(nullptr);
  auto* Plain = CreateObject<TComponent>(Owner);
  TOXCObjectLinks::RegisterRemoveListener(Plain, &A);
  TOXCObjectLinks::RegisterRemoveListener(Plain, &A);  // the link exists: no second request
  EXPECT_TRUE(Plain->ComponentState().Contains(csFreeNotification));
  Owner->Free();
  EXPECT_EQ(Told, (std::vector<TTold>{{"A", Plain}, {"A", Plain}}));
  EXPECT_FALSE(TOXCObjectLinks::IsRegistered(Plain));

  // A TOXCComponent releases its links itself: no free-notification relation is made.
  Told.clear();
  auto* Own = CreateObject<TOXCComponent>();
  TOXCObjectLinks::RegisterRemoveListener(Own, &A);
  EXPECT_FALSE(Own->ComponentState().Contains(csFreeNotification));
  Own->Free();
  EXPECT_EQ(Told, (std::vector<TTold>{{"A", Own}}));
}

TEST_F(TObjectLinksTest, ListenersSeeTheDyingStateOfTheBaseClasses) {
  // A component: marked as destroying, and out of every free-notification relation.
  auto* Peer = CreateObject<TComponent>();
  auto* Watched = CreateObject<TOXCComponent>();
  Watched->FreeNotification(Peer);
  TComponentState Seen;
  TListener A("A");
  A.Action = [&](TObject* O) { Seen = static_cast<TComponent*>(O)->ComponentState(); };
  TOXCObjectLinks::RegisterRemoveListener(Watched, &A);
  Watched->Free();
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_TRUE(Seen.Contains(csDestroying));
  EXPECT_FALSE(Seen.Contains(csFreeNotification));
  EXPECT_FALSE(Peer->ComponentState().Contains(csFreeNotification));
  Peer->Free();

  // A collection item: IsDestroying set, the item already out of its collection; both through
  // Delete and through the collection's own destruction.
  Told.clear();
  TOwned<TCollection> Items(CreateObject<TCollection>(ItemClassOf<TItem>()));
  auto* First = static_cast<TItem*>(Items->Add());
  auto* Second = static_cast<TItem*>(Items->Add());
  std::vector<std::pair<bool, bool>> States;
  TListener B("B");
  B.Action = [&](TObject* O) {
    auto* Item = static_cast<TItem*>(O);
    States.push_back({Item->IsDestroying(), Item->Collection() == nullptr});
  };
  TOXCObjectLinks::RegisterRemoveListener(First, &B);
  TOXCObjectLinks::RegisterRemoveListener(Second, &B);
  Items->Delete(0);
  Items.reset();
  EXPECT_EQ(Told, (std::vector<TTold>{{"B", First}, {"B", Second}}));
  EXPECT_EQ(States, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
}

TEST_F(TObjectLinksTest, BaseClassesCarryTheMarker) {
  TOwned<TCollection> Items(CreateObject<TCollection>(ItemClassOf<TItem>()));
  TOwned<TOXCComponent> Component(CreateObject<TOXCComponent>());
  for (IInterface* Intf : {static_cast<IInterface*>(static_cast<TItem*>(Items->Add())),
                           static_cast<IInterface*>(Component.get())}) {
    void* Out = nullptr;
    EXPECT_EQ(Intf->QueryInterface(IOXCObjectLinksSupport::IID, &Out), S_OK);
    EXPECT_NE(Out, nullptr);
  }
}

TEST_F(TObjectLinksTest, ObjectsWithoutSupportAreRefused) {
  TListener A("A");
  TOwned<TOXCUnknownObject> Plain(CreateObject<TOXCUnknownObject>());
  try {
    TOXCObjectLinks::RegisterRemoveListener(Plain.get(), &A);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.ClassType(), Exception::StaticClass());
    EXPECT_EQ(E.Message(), u"Object must implement the IOXCObjectLinksSupport interface");
  }
  EXPECT_FALSE(TOXCObjectLinks::IsRegistered(Plain.get()));

  // The lock was left: another thread gets through at once.
  auto Done = std::make_shared<std::atomic<bool>>(false);
  std::thread Other([Done] {
    TSupporting S;
    TListener L;
    TOXCObjectLinks::RegisterRemoveListener(&S, &L);
    TOXCObjectLinks::Release(&S);
    *Done = true;
  });
  auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!*Done && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(*Done) << "the registry's lock is still held";
  if (*Done)
    Other.join();
  else
    Other.detach();
}

TEST_F(TObjectLinksTest, ListenersRunOutsideTheLockAndMayChangeTheRegistry) {
  TOwned<TSupporting> Watched(CreateObject<TSupporting>());
  TOwned<TSupporting> Next(CreateObject<TSupporting>());
  TListener Late("late"), Self("self"), Last("last");
  // Unregistering itself for the dying object finds no link; registering elsewhere works; and
  // another thread can take the lock meanwhile.
  bool OtherThreadGotIn = false;
  Self.Action = [&](TObject* O) {
    TOXCObjectLinks::UnregisterRemoveListener(&Self, O);
    TOXCObjectLinks::RegisterRemoveListener(Next.get(), &Late);
    auto Done = std::make_shared<std::atomic<bool>>(false);
    std::thread Other([Done] {
      TOXCObjectLinks::IsRegistered(nullptr);
      *Done = true;
    });
    auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!*Done && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OtherThreadGotIn = *Done;
    if (*Done)
      Other.join();
    else
      Other.detach();
  };
  TOXCObjectLinks::RegisterRemoveListener(Watched.get(), &Last);
  TOXCObjectLinks::RegisterRemoveListener(Watched.get(), &Self);
  TObject* WatchedAddr = Watched.get();
  Watched.reset();
  EXPECT_TRUE(OtherThreadGotIn);
  EXPECT_EQ(Told, (std::vector<TTold>{{"self", WatchedAddr}, {"last", WatchedAddr}}));
  Told.clear();
  TObject* NextAddr = Next.get();
  Next.reset();
  EXPECT_EQ(Told, (std::vector<TTold>{{"late", NextAddr}}));
}

TEST_F(TObjectLinksTest, ARaisingListenerDoesNotSilenceTheOthers) {
  TListener A("A"), B("B"), C("C");
  B.Action = [](TObject*) { throw EInvalidOperation(u"listener failed"); };
  TOwned<TSupporting> Watched(CreateObject<TSupporting>());
  for (TListener* L : {&A, &B, &C})
    TOXCObjectLinks::RegisterRemoveListener(Watched.get(), L);
  EXPECT_THROW(TOXCObjectLinks::Release(Watched.get()), EInvalidOperation);
  EXPECT_EQ(Told.size(), 3u);
  EXPECT_EQ(Told.back().Listener, "A");
  EXPECT_FALSE(TOXCObjectLinks::IsRegistered(Watched.get()));
}

TEST_F(TObjectLinksTest, EntriesHoldCountedReferences) {
  bool Freed = false;
  TOwned<TSupporting> Watched(CreateObject<TSupporting>());
  {
    TIntfPtr<IOXCObjectRemoveNotify> Listener(CreateObject<TCountedListener>(&Freed));
    TOXCObjectLinks::RegisterRemoveListener(Watched.get(), Listener.Get());
  }
  EXPECT_FALSE(Freed);  // the entry keeps it
  TObject* Addr = Watched.get();
  Watched.reset();
  EXPECT_EQ(Told, (std::vector<TTold>{{"counted", Addr}}));
  EXPECT_TRUE(Freed);  // the cleared entry let it go
}

TEST_F(TObjectLinksTest, ModuleEndTellsWhatIsLeftAndLeavesReleaseANoOp) {
  TListener A("A");
  TOwned<TSupporting> Watched(CreateObject<TSupporting>());
  TOwned<TComponent> Plain(CreateObject<TComponent>());
  TOXCObjectLinks::RegisterRemoveListener(Watched.get(), &A);
  TOXCObjectLinks::RegisterRemoveListener(Plain.get(), &A);
  FinalizeObjectLinks();
  const size_t ToldAtEnd = Told.size();
  const bool PlainStillWatched = Plain->ComponentState().Contains(csFreeNotification);
  Watched.reset();  // Release after module end
  Plain.reset();
  TOXCObjectLinks::UnregisterRemoveListener(&A);
  InitializeObjectLinks();
  EXPECT_EQ(ToldAtEnd, 2u);
  EXPECT_EQ(Told.size(), 2u);
  EXPECT_FALSE(PlainStillWatched);
  EXPECT_EQ(OXCObjectLinksRelease, &TOXCObjectLinks::Release);
}

}  // namespace
