/*
 * Tests the lists with change events, the comparer by object identity, the enumerable that holds a
 * lock, and the listener list. The listener tests let TFoo objects write their names into a shared
 * log while NotifyFoo walks the list, so the order of calls becomes a string to compare. A hook
 * run from within a call then changes the list, starts an inner round, throws or brings in a
 * second thread. Calling NotifyFoo again with the hooks used up shows which listeners are left.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "platform/rtl/System.Thread.h"

namespace {

class TTracked : public TObject {
  OXC_CLASS(TTracked, TObject)
 public:
  TTracked(std::set<int>* AAlive, int AId) : Alive(AAlive), Id(AId) { Alive->insert(Id); }
  ~TTracked() override { Alive->erase(Id); }
  std::set<int>* Alive;
  int Id;
};

// Each item must point to a character, since the list stores untyped pointers and the cast is not
// checked.
std::string Letters(TList& L) {
  std::string R;
  for (Integer I = 0; I < L.Count(); ++I)
    R += *static_cast<const char*>(L.Get(I));
  return R;
}

// ---------------------------------------------------------------------------------------------
TEST(TOXCListTest, MoveItemShiftsTheItemsBetweenAndFiresOnChange) {
  static const char Items[] = "ABCD";
  struct {
    // To is the index the item has after the move: taking A from 0 to 2 shifts B and C down and
    // gives BCA. An index outside 0 to 2 returns false, raises nothing and fires no event.
    Integer From, To;
    bool Result;
    const char* After;
  } Cases[] = {
      {2, 0, true, "CAB"},  {0, 2, true, "BCA"},  {1, 1, true, "ABC"},   {0, 1, true, "BAC"},
      {0, 3, false, "ABC"}, {3, 0, false, "ABC"}, {-1, 0, false, "ABC"}, {0, -1, false, "ABC"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.From << " to " << C.To);
    auto L = MakeOwned<TOXCList>();
    for (int I = 0; I < 3; ++I)
      L->Add(const_cast<char*>(Items + I));
    int Changes = 0;
    L->SetOnChange([&](TObject* Sender) {
      EXPECT_EQ(Sender, L.get());
      ++Changes;
    });
    EXPECT_EQ(L->MoveItem(C.From, C.To), C.Result);
    EXPECT_EQ(Letters(*L), C.After);
    EXPECT_EQ(Changes, C.Result ? 1 : 0) << "once per move, also onto itself";
  }
}

TEST(TOXCListTest, OnChangeFollowsEveryItemAddedExtractedOrDeleted) {
  static char Items[] = "ABC";
  auto L = MakeOwned<TOXCList>();
  std::string Log;
  L->SetOnChange([&](TObject* Sender) { Log += std::to_string(static_cast<TList*>(Sender)->Count()); });
  L->Add(Items);
  L->Add(Items + 1);
  L->Insert(0, Items + 2);
  EXPECT_EQ(Log, "123");
  EXPECT_EQ(Letters(*L), "CAB");
  Log.clear();
  // The list is C, A, B. Extracting A logs 2, deleting C logs 1, and removing C again finds
  // nothing and logs nothing. Clear then drops B and the nil item but logs a single 0, for B.
  EXPECT_EQ(L->Extract(Items), Items);
  L->Delete(0);
  EXPECT_EQ(L->Remove(Items + 2), -1);
  L->Add(nullptr);  // nil items are not told
  L->Clear();
  EXPECT_EQ(Log, "210") << "once per item; nil items are not told";
  EXPECT_THROW(L->Get(0), EListError);
  try {
    L->Delete(3);
    ADD_FAILURE() << "no exception";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"List index out of bounds (3)");
  }
}

TEST(TOXCObjectListTest, AnOwningListFreesWhatItDeletesAndHandsOutWhatItExtracts) {
  std::set<int> Alive;
  auto L = MakeOwned<TOXCObjectList>(true);
  TTracked* Objects[5];
  for (int I = 0; I < 5; ++I)
    L->Add(Objects[I] = new TTracked(&Alive, I));
  int Changes = 0;
  L->SetOnChange([&](TObject*) {
    ++Changes;
    EXPECT_EQ(Alive.count(0), 0u) << "a deleted object is already gone when OnChange runs";
  });
  EXPECT_EQ(L->Remove(Objects[0]), 0);
  EXPECT_EQ(Alive.count(0), 0u);

  EXPECT_EQ(L->Extract(Objects[1]), Objects[1]);
  // Objects 0 and 1 are gone, so index 0 now holds object 2. Two items remain afterwards, and
  // index 2 is out of range: ExtractAt answers with nullptr there, while GetItem raises an error.
  EXPECT_EQ(L->ExtractAt(0), Objects[2]);
  EXPECT_EQ(Alive, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(L->ExtractAt(2), nullptr);
  EXPECT_EQ(L->ExtractAt(-1), nullptr);
  EXPECT_EQ(L->Extract(Objects[1]), nullptr) << "no longer in the list";
  EXPECT_EQ(L->Count(), 2);
  EXPECT_EQ(L->GetItem(1), Objects[4]);
  EXPECT_THROW(L->GetItem(2), EListError);
  Objects[1]->Free();
  Objects[2]->Free();

  L->Delete(0);
  EXPECT_EQ(Alive, std::set<int>{4});
  // One event each for Remove, Extract, the successful ExtractAt and Delete. The extractions that
  // found nothing fired none, and the additions came before the handler was set.
  EXPECT_EQ(Changes, 4);
  L.reset();
  EXPECT_TRUE(Alive.empty());

  // Without ownership nothing is freed.
  auto Plain = MakeOwned<TOXCObjectList>(false);
  // This object lives on the stack, so a list that freed it would cause it to be destroyed twice.
  TTracked Kept(&Alive, 9);
  Plain->Add(&Kept);
  Plain->Remove(&Kept);
  Plain->Add(&Kept);
  Plain.reset();
  EXPECT_EQ(Alive, std::set<int>{9});
}

TEST(TOXCObjectOrdinalComparerTest, ComparesByIdentityAndHashesTheAddress) {
  TIntfPtr<IEqualityComparer<TObject*>> C(CreateObject<TOXCObjectOrdinalComparer>());
  TObject A, B;
  EXPECT_TRUE(C->Equals(&A, &A));
  EXPECT_FALSE(C->Equals(&A, &B));
  const auto Address = reinterpret_cast<uintptr_t>(&A);
  // The address is folded with itself shifted by four bits and cut to 32 bits: 0x1230 gives 0x1230
  // XOR 0x123 = 0x1313. The low bits of aligned addresses are alike, and the shift brings
  // differing ones down to where a slot index is taken.
  EXPECT_EQ(C->GetHashCode(&A), static_cast<Integer>(static_cast<uint32_t>(Address ^ (Address >> 4))));
  EXPECT_EQ(C->GetHashCode(nullptr), 0);
  // Serves a dictionary of objects.
  auto D = MakeOwned<TOXCObjectDictionary>(0, C);
  D->Add(&A, &B);
  TObject* V = nullptr;
  EXPECT_TRUE(D->TryGetValue(&A, V));
  EXPECT_EQ(V, &B);
}

// ---------------------------------------------------------------------------------------------
TEST(TOXCLockedEnumerableTest, HoldsTheLockExactlyAsLongAsTheEnumeratorLives) {
  auto Source = MakeOwned<TOXCListOfString>();
  Source->InsertRange(0, {u"a", u"b"});
  auto Lock = MakeOwned<TOXCCriticalSection>();
  TIntfPtr<IOXCEnumerable<UnicodeString>> Locked(CreateObject<TOXCLockedEnumerable<UnicodeString>>(
      TIntfPtr<IOXCEnumerable<UnicodeString>>(Source.get()), *Lock));
  EXPECT_EQ(Lock->RecursionCount(), 0);
  UnicodeString Seen;
  // The loop keeps its enumerator in a hidden variable until it ends, so the lock is held in the
  // body and is free again on the line after the loop.
  for (const UnicodeString& S : Locked) {
    EXPECT_EQ(Lock->RecursionCount(), 1);
    EXPECT_EQ(Lock->OwnerThread(), CurrentThreadId());
    Seen += S;
  }
  EXPECT_EQ(Seen, u"ab");
  EXPECT_EQ(Lock->RecursionCount(), 0);

  // Another thread waits for the enumeration to end.
  std::atomic<bool> Entered{false};
  {
    TIntfPtr<IOXCEnumerator<UnicodeString>> E = Locked->GetEnumerator();
    std::thread Other([&] {
      TOXCLockGuard Guard(*Lock);
      Entered = true;
    });
    // The pause gives the other thread time to reach the lock before the flag is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(Entered.load());
    // Dropping the enumerator releases the lock and must come before the join: this thread would
    // otherwise wait for one that is itself waiting for the lock.
    E = nullptr;
    Other.join();
  }
  EXPECT_TRUE(Entered.load());
}

// ---------------------------------------------------------------------------------------------
class IFooListener : public virtual IInterface {
  OXC_INTERFACE("{4C7B2D0E-9A51-4F3B-8E21-6D0F3A9C5B11}")
 public:
  virtual void Changed() = 0;
};

class IBarListener : public virtual IInterface {
  OXC_INTERFACE("{0B9E6A52-3C74-4D8F-A1E6-52C8D7F3E922}")
 public:
  virtual void Moved() = 0;
};

// A listener that writes its name into a log when called, then runs its hook once.
class TFoo : public TOXCUnknownObject, public IFooListener {
  OXC_CLASS(TFoo, TOXCUnknownObject)
 public:
  TFoo(char AName, std::string* ALog) : Name(AName), Log(ALog) {}
  void Changed() override {
    *Log += Name;
    if (Once) {
      // The hook is moved out and the member emptied before the call, so a hook that starts
      // another round does not run itself again. The assignment is needed because a moved-from
      // std::function is not guaranteed to be empty.
      auto Hook = std::move(Once);
      Once = nullptr;
      Hook();
    }
  }
  char Name;
  std::string* Log;
  std::function<void()> Once;
};

class TFooBar : public TFoo, public IBarListener {
  OXC_CLASS(TFooBar, TFoo)
 public:
  using TFoo::TFoo;
  // Logs the name in lower case, 'B' as 'b', so one log can tell Moved from Changed.
  void Moved() override { *Log += static_cast<char>(Name - 'A' + 'a'); }
};

// Calls every listener of one interface once.
void NotifyFoo(TOXCListenerList& L) {
  // The enumerator lives as long as the loop and holds the list's lock for that time. It is also
  // destroyed when a listener throws, which frees the lock.
  for (IFooListener* F : L.GetEnumerator<IFooListener>())
    F->Changed();
}

TEST(TOXCListenerListTest, ListenersChangingTheListWhileTheyAreCalled) {
  struct {
    const char* Name;
    // What the listener at the index does in its call; the others only log.
    int Actor;
    // The array also holds D, at index 3, which is not in the list at the start. Action runs
    // inside the actor's call, in the middle of the round.
    std::function<void(TOXCListenerList&, TFoo* Abc[4])> Action;
    const char* Calls;
    const char* Left;
  } Cases[] = {
      {"B removes itself", 1, [](TOXCListenerList& L, TFoo* F[4]) { L.Remove(F[1]); }, "ABC", "AC"},
      {"C, the last, removes itself", 2, [](TOXCListenerList& L, TFoo* F[4]) { L.Remove(F[2]); }, "ABC",
       "AB"},
      {"A removes B", 0, [](TOXCListenerList& L, TFoo* F[4]) { L.Remove(F[1]); }, "AC", "AC"},
      // A listener before the current one goes: the list shifts and the next one is skipped.
      {"B removes A", 1, [](TOXCListenerList& L, TFoo* F[4]) { L.Remove(F[0]); }, "AB", "BC"},
      {"A adds D", 0, [](TOXCListenerList& L, TFoo* F[4]) { L.Add(F[3]); }, "ABCD", "ABCD"},
      {"B clears the list", 1, [](TOXCListenerList& L, TFoo* [4]) { L.Clear(); }, "AB", ""},
      {"B removes everything one by one", 1,
       [](TOXCListenerList& L, TFoo* F[4]) {
         for (int I = 0; I < 3; ++I)
           L.Remove(F[I]);
       },
       "AB", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Log;
    TFoo A('A', &Log), B('B', &Log), Cc('C', &Log), D('D', &Log);
    TFoo* Abc[4] = {&A, &B, &Cc, &D};
    // The list is declared after the listeners and so is destroyed before them; the pointers it
    // holds stay valid to its end.
    auto L = MakeOwned<TOXCListenerList>();
    for (int I = 0; I < 3; ++I)
      L->Add(Abc[I]);
    Abc[C.Actor]->Once = [&, Action = C.Action] { Action(*L, Abc); };
    NotifyFoo(*L);
    EXPECT_EQ(Log, C.Calls);
    Log.clear();
    // The hook is used up after the first round, so this one only logs and thereby shows the
    // contents of the list.
    NotifyFoo(*L);
    EXPECT_EQ(Log, C.Left) << "the listeners left, in order";
  }
}

TEST(TOXCListenerListTest, EnumeratesOnlyTheListenersOfTheAskedInterface) {
  std::string Log;
  TFoo A('A', &Log), C('C', &Log);
  TFooBar B('B', &Log), D('D', &Log);
  auto L = MakeOwned<TOXCListenerList>(8);
  for (TFoo* F :
       {static_cast<TFoo*>(&A), static_cast<TFoo*>(&B), static_cast<TFoo*>(&C), static_cast<TFoo*>(&D)})
    L->Add(static_cast<IFooListener*>(F));
  L->Add(static_cast<IFooListener*>(&B));  // duplicates are kept
  for (IBarListener* Bar : L->GetEnumerator<IBarListener>())
    Bar->Moved();
  // The list is A, B, C, D, B. Only B and D implement IBarListener, and the B that was added twice
  // is called twice.
  EXPECT_EQ(Log, "bdb");
  Log.clear();
  NotifyFoo(*L);
  EXPECT_EQ(Log, "ABCDB");
  // The base interface hands out every listener without a query.
  int All = 0;
  for (IInterface* Listener : L->GetEnumerator<IInterface>()) {
    EXPECT_NE(Listener, nullptr);
    ++All;
  }
  EXPECT_EQ(All, 5);
  L->Remove(static_cast<IFooListener*>(&B));
  Log.clear();
  NotifyFoo(*L);
  EXPECT_EQ(Log, "ACDB") << "the first occurrence goes";
}

TEST(TOXCListenerListTest, NestedEnumerationsKeepTheirOwnPositions) {
  std::string Log;
  TFoo A('A', &Log), B('B', &Log), C('C', &Log);
  auto L = MakeOwned<TOXCListenerList>();
  L->Add(&A);
  L->Add(&B);
  L->Add(&C);
  // B runs a whole inner round, then removes itself: the outer loop goes on with C.
  B.Once = [&] {
    Log += '(';
    // The inner round visits A, B and C from the start while the outer one stands at B. B's hook
    // is already emptied, so its second call only logs.
    NotifyFoo(*L);
    Log += ')';
    L->Remove(&B);
  };
  NotifyFoo(*L);
  EXPECT_EQ(Log, "AB(ABC)C");
}

TEST(TOXCListenerListTest, OnChangeFollowsTheSetOfListeners) {
  std::string Log;
  TFoo A('A', &Log), B('B', &Log);
  auto L = MakeOwned<TOXCListenerList>();
  int Changes = 0;
  L->SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, L.get());
    ++Changes;
  });
  L->Clear();
  EXPECT_EQ(Changes, 0) << "clearing an empty list";
  L->Add(&A);
  L->Add(&B);
  L->Add(&A);
  EXPECT_EQ(Changes, 3);
  L->Remove(&B);
  L->Remove(&B);  // not there any more
  EXPECT_EQ(Changes, 4);
  L->Clear();
  // The list held A twice, yet clearing it fires once, unlike the TOXCList test above, where each
  // item that is not nil fires.
  EXPECT_EQ(Changes, 5) << "one event for the whole clearing";
  EXPECT_EQ(L->Count(), 0);
  TOXCListenerList::RemoveFrom(nullptr, &A);  // through a nil list: nothing
  TOXCListenerList::RemoveFrom(L.get(), &A);
  EXPECT_EQ(Changes, 5);
}

TEST(TOXCListenerListTest, AListenerErrorLeavesTheListUsable) {
  std::string Log;
  TFoo A('A', &Log), B('B', &Log);
  auto L = MakeOwned<TOXCListenerList>();
  L->Add(&A);
  L->Add(&B);
  A.Once = [] { throw EAbort(u"stop"); };
  EXPECT_THROW(NotifyFoo(*L), EAbort);
  // The lock is free again for another thread, and a new round starts at the beginning.
  std::atomic<bool> Removed{false};
  // The check needs a second thread: the list can be changed by the thread that enumerates it, so
  // a lock left behind would not stop this one.
  std::thread Other([&] {
    L->Remove(&A);
    Removed = true;
  });
  if (!WaitUntil([&] { return Removed.load(); })) {
    // Joining here would block for as long as the lock is held, so the thread is let go and the
    // test fails instead of hanging.
    Other.detach();
    FAIL() << "the lock is still held";
  }
  Other.join();
  Log.clear();
  NotifyFoo(*L);
  EXPECT_EQ(Log, "B");
}

TEST(TOXCListenerListTest, AnotherThreadWaitsForTheRunningEnumeration) {
  std::string Log;
  TFoo A('A', &Log), B('B', &Log), C('C', &Log);
  auto L = MakeOwned<TOXCListenerList>();
  L->Add(&A);
  std::atomic<bool> Started{false}, Added{false};
  std::thread Other;
  A.Once = [&] {
    Other = std::thread([&] {
      Started = true;
      L->Add(&B);
      Added = true;
    });
    // The pause below is only meaningful once the other thread runs, so its start is awaited
    // first.
    ASSERT_TRUE(WaitUntil([&] { return Started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(Added.load()) << "the other thread's Add waits for the loop";
    // The enumerating thread itself changes the list freely.
    L->Add(&C);
    L->Remove(&C);
  };
  NotifyFoo(*L);
  // The join has to wait until the loop is over. Inside the hook it would deadlock, since the
  // other thread's Add needs the lock that the loop holds.
  Other.join();
  EXPECT_TRUE(Added.load());
  Log.clear();
  NotifyFoo(*L);
  EXPECT_EQ(Log, "AB");
}

// A counted listener: the list's reference may be the last one.
class TCountedFoo : public TInterfacedObject, public IFooListener {
  OXC_CLASS(TCountedFoo, TInterfacedObject)
 public:
  TCountedFoo(TOXCListenerList* AList, int* ADestroyed) : List(AList), Destroyed(ADestroyed) {}
  ~TCountedFoo() override { ++*Destroyed; }
  void Changed() override {
    // This may drop the last reference held by the list. The write to Calls on the next line then
    // relies on the reference that the enumerator keeps.
    List->Remove(this);
    Calls++;  // still alive: the enumerator holds the listener through its call
  }
  TOXCListenerList* List;
  int* Destroyed;
  int Calls = 0;
};

TEST(TOXCListenerListTest, ACountedListenerRemovingItselfLivesThroughItsCall) {
  int Destroyed = 0;
  auto L = MakeOwned<TOXCListenerList>();
  // No pointer is kept here, so after this line the list holds the only reference to the listener.
  L->Add(static_cast<IFooListener*>(CreateObject<TCountedFoo>(L.get(), &Destroyed)));
  NotifyFoo(*L);
  EXPECT_EQ(Destroyed, 1) << "released once the loop lets go";
  EXPECT_EQ(L->Count(), 0);

  // Removing a counted object that is not in the list does not release it.
  TIntfPtr<IFooListener> Held(CreateObject<TCountedFoo>(L.get(), &Destroyed));
  // Held owns the only reference. If Remove released an object it did not find, the listener would
  // die here and Destroyed would become 2.
  L->Remove(Held.Get());
  EXPECT_EQ(Destroyed, 1);
}

}  // namespace
