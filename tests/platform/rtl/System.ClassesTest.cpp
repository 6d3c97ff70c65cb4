#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/System.Classes.h"

namespace {

using TLog = std::vector<std::string>;

std::string ActionName(TCollectionNotification A) {
  switch (A) {
    case cnAdded:
      return "added";
    case cnExtracting:
      return "extracting";
    case cnDeleting:
      return "deleting";
    default:
      return "other";
  }
}

// An item whose constructor sets Value, so that a notification that reads it shows whether the
// item was whole when the collection heard of it.
class TTestItem : public TCollectionItem {
  OXC_CLASS(TTestItem, TCollectionItem)
 public:
  explicit TTestItem(TCollection* C = nullptr) : TCollectionItem(C) {}
  ~TTestItem() override { ++Destroyed; }
  void AssignTo(TPersistent* Dest) override {
    if (auto* D = dynamic_cast<TTestItem*>(Dest)) {
      D->Value = Value;
      return;
    }
    inherited::AssignTo(Dest);
  }
  void Touch(bool AllItems) { Changed(AllItems); }
  int Value = 7;
  static inline int Destroyed = 0;
};

class TOtherItem : public TCollectionItem {
  OXC_CLASS(TOtherItem, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
};

class TTestCollection : public TCollection {
  OXC_CLASS(TTestCollection, TCollection)
 public:
  explicit TTestCollection(TLog& ALog, TPersistent* AOwner = nullptr)
      : TCollection(ItemClassOf<TTestItem>(), AOwner), Log(ALog) {}
  TTestItem* At(Integer I) const { return static_cast<TTestItem*>(Items(I)); }
  TTestItem* AddItem(int Value) {
    auto* Item = static_cast<TTestItem*>(Add());
    Item->Value = Value;
    return Item;
  }
  TLog& Log;

 protected:
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    auto* T = dynamic_cast<TTestItem*>(Item);
    Log.push_back(ActionName(Action) + " " + (T ? std::to_string(T->Value) : "?"));
  }
  void Update(TCollectionItem* Item) override {
    Log.push_back(Item ? "update " + std::to_string(static_cast<TTestItem*>(Item)->Value) : "update nil");
  }
};

std::vector<int> Values(const TTestCollection& C) {
  std::vector<int> R;
  for (Integer I = 0; I < C.Count(); ++I)
    R.push_back(C.At(I)->Value);
  return R;
}

// A component that logs what it hears as "<receiver> +<subject>" or "<receiver> -<subject>",
// and its destruction as "~<name>"; OnNotify runs after the inherited notification.
class TProbe : public TComponent {
  OXC_CLASS(TProbe, TComponent)
 public:
  TProbe(TComponent* AOwner, TLog& ALog, const char16_t* AName) : TComponent(AOwner), Log(ALog) {
    SetName(AName);
  }
  ~TProbe() override {
    Log.push_back("~" + StringToUTF8(Name()) +
                  (ComponentState().Contains(csDestroying) ? "" : " (not marked)"));
  }
  void CallLoaded() { Loaded(); }
  void SetState(TComponentStateItem S) { FComponentState.Include(S); }

  TLog& Log;
  std::function<void(TComponent*, TOperation)> OnNotify;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    auto* P = dynamic_cast<TProbe*>(AComponent);
    Log.push_back(StringToUTF8(Name()) + (Operation == opInsert ? " +" : " -") +
                  (P ? StringToUTF8(P->Name()) : "?"));
    inherited::Notification(AComponent, Operation);
    // A copy, since the handler may free this component.
    if (auto Handler = OnNotify) Handler(AComponent, Operation);
  }
};

// A peer whose override forgets the inherited step.
class TDeaf : public TComponent {
  OXC_CLASS(TDeaf, TComponent)
 public:
  using TComponent::TComponent;
  int Heard = 0;

 protected:
  void Notification(TComponent*, TOperation) override { ++Heard; }
};

class IProbeMarker : public virtual IInterface {
  OXC_INTERFACE("{3E0C1B6A-58F1-4D7A-9C3B-2A61D8E4F0B7}")
 public:
  virtual int Marker() = 0;
};

class TMarkedComponent : public TComponent, public IProbeMarker {
  OXC_CLASS(TMarkedComponent, TComponent)
 public:
  using TComponent::TComponent;
  int Marker() override { return 5; }
};

TProbe* NewProbe(TComponent* Owner, TLog& Log, const char16_t* Name) {
  return CreateObject<TProbe>(Owner, Log, Name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPersistent

TEST(TPersistentTest, AssignErrorsNameBothClasses) {
  TLog Log;
  TTestItem Item;
  TTestCollection Coll(Log);
  TPersistent Plain;
  struct TCase {
    TPersistent* Dest;
    TPersistent* Source;
    const char16_t* Message;
  } Cases[] = {
      {&Plain, nullptr, u"Cannot assign a nil to a TPersistent"},
      {&Item, &Coll, u"Cannot assign a TTestCollection to a TTestItem"},
      {&Coll, &Item, u"Cannot assign a TTestItem to a TTestCollection"},
      {&Plain, &Item, u"Cannot assign a TTestItem to a TPersistent"},
  };
  for (const TCase& C : Cases) {
    try {
      C.Dest->Assign(C.Source);
      ADD_FAILURE() << StringToUTF8(C.Message);
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  TTestItem Other;
  Other.Value = 42;
  Item.Assign(&Other);  // a supported pair goes through the source's AssignTo
  EXPECT_EQ(Item.Value, 42);
}

// ---------------------------------------------------------------------------------------------
// Collections

TEST(TCollectionTest, AddInsertDeleteAndIds) {
  TLog Log;
  TOwned<TTestCollection> C(CreateObject<TTestCollection>(Log));
  C->AddItem(1);
  C->AddItem(2);
  auto* Third = static_cast<TTestItem*>(C->Insert(1));
  Third->Value = 3;
  // The collection hears of a new item when it is whole (the constructor's 7 is there).
  EXPECT_EQ(Log,
            (TLog{"added 7", "update nil", "added 7", "update nil", "added 7", "update nil", "update nil"}));
  EXPECT_EQ(Values(*C), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(Third->ID(), 2);
  EXPECT_EQ(Third->Index(), 1);
  EXPECT_EQ(Third->Collection(), C.get());
  EXPECT_EQ(C->FindItemID(2), Third);
  EXPECT_EQ(C->FindItemID(9), nullptr);

  Log.clear();
  TTestItem::Destroyed = 0;
  C->Delete(0);
  EXPECT_EQ(Log, (TLog{"deleting 1", "extracting 1", "update nil"}));
  EXPECT_EQ(TTestItem::Destroyed, 1);
  EXPECT_EQ(Values(*C), (std::vector<int>{3, 2}));
  // IDs are never reused within the collection.
  EXPECT_EQ(C->AddItem(4)->ID(), 3);
}

TEST(TCollectionTest, IndexesOutOfRangeRaiseAndChangeNothing) {
  TLog Log;
  TOwned<TTestCollection> C(CreateObject<TTestCollection>(Log));
  C->AddItem(1);
  C->AddItem(2);
  Log.clear();
  const std::vector<std::pair<const char*, std::function<void()>>> Cases = {
      {"Items(-1)", [&] { C->Items(-1); }},
      {"Items(Count)", [&] { C->Items(2); }},
      {"Delete(Count)", [&] { C->Delete(2); }},
      {"Insert(-1)", [&] { C->Insert(-1); }},
      {"Insert(Count + 1)", [&] { C->Insert(3); }},
      {"SetIndex(Count)", [&] { C->At(0)->SetIndex(2); }},
      {"SetIndex(-1)", [&] { C->At(0)->SetIndex(-1); }},
  };
  for (const auto& [Name, Call] : Cases) {
    try {
      Call();
      ADD_FAILURE() << Name;
    } catch (const EArgumentOutOfRangeException& E) {
      EXPECT_EQ(E.Message(), u"Argument out of range") << Name;
    }
  }
  EXPECT_EQ(Values(*C), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Log.empty());
  // Insert at Count appends.
  static_cast<TTestItem*>(C->Insert(2))->Value = 3;
  EXPECT_EQ(Values(*C), (std::vector<int>{1, 2, 3}));
}

TEST(TCollectionTest, IndexAndCollectionSettersMoveItems) {
  TLog LogA, LogB;
  TOwned<TTestCollection> A(CreateObject<TTestCollection>(LogA));
  TOwned<TTestCollection> B(CreateObject<TTestCollection>(LogB));
  for (int V : {1, 2, 3})
    A->AddItem(V);
  B->AddItem(9);
  LogA.clear();
  LogB.clear();

  A->At(0)->SetIndex(2);
  EXPECT_EQ(Values(*A), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(LogA, (TLog{"update nil"}));

  TTestItem* Moved = A->At(1);
  Moved->SetCollection(B.get());
  EXPECT_EQ(Values(*A), (std::vector<int>{2, 1}));
  EXPECT_EQ(Values(*B), (std::vector<int>{9, 3}));
  EXPECT_EQ(Moved->ID(), 1);  // the new collection's next ID
  EXPECT_EQ(LogA, (TLog{"update nil", "extracting 3", "update nil"}));
  EXPECT_EQ(LogB, (TLog{"added 3", "update nil"}));

  // A collection of another item class refuses the item; it stays where it was.
  TCollection Others(ItemClassOf<TOtherItem>());
  try {
    Moved->SetCollection(&Others);
    ADD_FAILURE();
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"Invalid property value");
  }
  EXPECT_EQ(Moved->Collection(), B.get());
  EXPECT_EQ(B->Count(), 2);

  // Out of any collection, and back.
  Moved->SetCollection(nullptr);
  EXPECT_EQ(Moved->Index(), -1);
  EXPECT_EQ(B->Count(), 1);
  Moved->SetCollection(A.get());
  EXPECT_EQ(Values(*A), (std::vector<int>{2, 1, 3}));
}

TEST(TCollectionTest, ItemChangesAndUpdateCounter) {
  TLog Log;
  TOwned<TTestCollection> C(CreateObject<TTestCollection>(Log));
  TTestItem* Item = C->AddItem(5);
  Log.clear();
  Item->Touch(false);
  Item->Touch(true);
  Item->SetDisplayName(u"x");
  EXPECT_EQ(Log, (TLog{"update 5", "update nil", "update 5"}));
  EXPECT_EQ(Item->DisplayName(), u"TTestItem");

  Log.clear();
  C->BeginUpdate();
  C->BeginUpdate();
  EXPECT_EQ(C->UpdateCount(), 2);
  Item->Touch(false);
  C->AddItem(6);
  C->EndUpdate();
  EXPECT_EQ(Log, (TLog{"added 7"}));
  C->EndUpdate();
  EXPECT_EQ(Log, (TLog{"added 7", "update nil"}));
  EXPECT_EQ(C->UpdateCount(), 0);
}

TEST(TCollectionTest, FreeingItemsAndTheCollection) {
  TLog Log;
  auto* C = CreateObject<TTestCollection>(Log);
  for (int V : {1, 2, 3})
    C->AddItem(V);
  TTestItem::Destroyed = 0;
  Log.clear();

  // Freeing an item takes it out of its collection.
  C->At(1)->Free();
  EXPECT_EQ(Values(*C), (std::vector<int>{1, 3}));
  EXPECT_EQ(Log, (TLog{"extracting 2", "update nil"}));

  // Clear frees last first inside one update.
  C->AddItem(4);
  Log.clear();
  C->Clear();
  EXPECT_EQ(Log, (TLog{"extracting 4", "extracting 3", "extracting 1", "update nil"}));
  EXPECT_EQ(TTestItem::Destroyed, 4);

  // The dying collection tells each item's extraction while it is whole, but reports no update.
  C->AddItem(8);
  C->AddItem(9);
  Log.clear();
  C->Free();
  EXPECT_EQ(Log, (TLog{"extracting 9", "extracting 8"}));
  EXPECT_EQ(TTestItem::Destroyed, 6);
}

TEST(TCollectionTest, AssignCopiesItems) {
  TLog LogA, LogB;
  TOwned<TTestCollection> A(CreateObject<TTestCollection>(LogA));
  TOwned<TTestCollection> B(CreateObject<TTestCollection>(LogB));
  A->AddItem(1);
  A->AddItem(2);
  B->AddItem(9);
  LogB.clear();
  B->Assign(A.get());
  EXPECT_EQ(Values(*B), (std::vector<int>{1, 2}));
  EXPECT_EQ(LogB, (TLog{"extracting 9", "added 7", "added 7", "update nil"}));
  EXPECT_EQ(B->UpdateCount(), 0);

  // Assigning a collection to itself keeps its items.
  B->Assign(B.get());
  EXPECT_EQ(Values(*B), (std::vector<int>{1, 2}));

  // An item that cannot copy raises, and the update is still closed.
  TCollection Others(ItemClassOf<TOtherItem>());
  Others.Add();
  EXPECT_THROW(B->Assign(&Others), EConvertError);
  EXPECT_EQ(B->UpdateCount(), 0);
}

TEST(TCollectionTest, NamePaths) {
  TLog Log;
  TComponent Form;
  Form.SetName(u"Form1");
  TTestCollection Owned(Log, &Form);
  Owned.SetPropName(u"Items");
  Owned.AddItem(1);
  Owned.AddItem(2);
  EXPECT_EQ(Owned.Owner(), &Form);
  EXPECT_EQ(Owned.GetNamePath(), u"Form1.Items");
  EXPECT_EQ(Owned.Items(1)->GetNamePath(), u"Form1.Items[1]");

  TTestCollection Loose(Log);
  Loose.AddItem(1);
  EXPECT_EQ(Loose.GetNamePath(), u"TTestCollection");
  EXPECT_EQ(Loose.Items(0)->GetNamePath(), u"TTestCollection[0]");
  EXPECT_EQ(TTestItem().GetNamePath(), u"TTestItem");
}

// ---------------------------------------------------------------------------------------------
// Components: ownership and names

TEST(TComponentTest, OwnerAndOwnedComponentsHearInsertionsAndRemovals) {
  TLog Log;
  TProbe* O = NewProbe(nullptr, Log, u"O");
  TProbe* A = NewProbe(O, Log, u"A");
  NewProbe(O, Log, u"B");
  // The news goes to the owner, then to every owned component from the last one.
  EXPECT_EQ(Log, (TLog{"O +A", "A +A", "O +B", "B +B", "A +B"}));
  EXPECT_EQ(O->ComponentCount(), 2);
  EXPECT_EQ(O->Components(0), A);
  EXPECT_EQ(A->Owner(), O);
  EXPECT_THROW(O->Components(2), EArgumentOutOfRangeException);

  Log.clear();
  A->Free();
  EXPECT_EQ(Log, (TLog{"O -A", "B -A", "A -A", "~A"}));

  // The owner frees what it owns, marked as destroying; no list is needed for that.
  NewProbe(O, Log, u"C");
  Log.clear();
  O->Free();
  EXPECT_EQ(Log, (TLog{"~C", "~B", "~O"}));
}

TEST(TComponentTest, InsertComponentTakesOverAndRejectsCycles) {
  TLog Log;
  TOwned<TProbe> P(NewProbe(nullptr, Log, u"P"));
  TOwned<TProbe> Q(NewProbe(nullptr, Log, u"Q"));
  TProbe* X = NewProbe(P.get(), Log, u"X");
  Log.clear();
  Q->InsertComponent(X);
  EXPECT_EQ(Log, (TLog{"P -X", "X -X", "Q +X", "X +X"}));
  EXPECT_EQ(X->Owner(), Q.get());
  EXPECT_EQ(P->ComponentCount(), 0);
  EXPECT_EQ(X->ComponentIndex(), 0);

  // Giving up a component that someone else owns changes nothing.
  Log.clear();
  P->RemoveComponent(X);
  EXPECT_EQ(X->Owner(), Q.get());
  EXPECT_TRUE(Log.empty());

  TProbe* Y = NewProbe(X, Log, u"Y");
  const std::vector<std::pair<TComponent*, TComponent*>> Cycles = {{Y, Q.get()}, {X, X}, {Y, X}};
  for (auto [Owner, Owned] : Cycles) {
    try {
      Owner->InsertComponent(Owned);
      ADD_FAILURE();
    } catch (const EComponentError&) {
    }
  }
  EXPECT_EQ(Y->Owner(), X);
  EXPECT_EQ(X->Owner(), Q.get());

  // Removed but not freed: the component is the caller's again.
  Q->RemoveComponent(X);
  EXPECT_EQ(X->Owner(), nullptr);
  X->Free();
}

TEST(TComponentTest, NamesAreValidatedAmongTheOwnersComponents) {
  TLog Log;
  TOwned<TProbe> O(NewProbe(nullptr, Log, u"O"));
  TProbe* A = NewProbe(O.get(), Log, u"Edit1");
  TProbe* B = NewProbe(O.get(), Log, u"");

  struct TCase {
    const char16_t* Name;
    const char16_t* Error;  // nullptr: accepted
  } Cases[] = {
      {u"Button_2", nullptr},
      {u"_x", nullptr},
      {u"\u00C4pfel", nullptr},
      {u"", nullptr},
      {u"1abc", u"''1abc'' is not a valid component name"},
      {u"a b", u"''a b'' is not a valid component name"},
      {u"a.b", u"''a.b'' is not a valid component name"},
      {u"EDIT1", u"A component named EDIT1 already exists"},
      {u"Edit1", u"A component named Edit1 already exists"},
  };
  for (const TCase& C : Cases) {
    B->SetName(u"Start");
    try {
      B->SetName(C.Name);
      EXPECT_EQ(C.Error, nullptr) << StringToUTF8(C.Name);
      EXPECT_EQ(B->Name(), C.Name);
    } catch (const EComponentError& E) {
      ASSERT_NE(C.Error, nullptr) << StringToUTF8(C.Name);
      EXPECT_EQ(E.Message(), C.Error);
      EXPECT_EQ(B->Name(), u"Start");
    }
  }
  // A component may change the case of its own name; another owner may reuse it.
  A->SetName(u"EDIT1");
  TOwned<TProbe> Loose(NewProbe(nullptr, Log, u"Edit1"));
  EXPECT_EQ(O->FindComponent(u"edit1"), A);
  EXPECT_EQ(O->FindComponent(u""), nullptr);
  EXPECT_EQ(O->FindComponent(u"Nobody"), nullptr);

  // Taking over a component whose name is taken raises and leaves it where it was.
  EXPECT_THROW(O->InsertComponent(Loose.get()), EComponentError);
  EXPECT_EQ(Loose->Owner(), nullptr);
}

TEST(TComponentTest, ComponentIndexIsClipped) {
  TLog Log;
  TOwned<TProbe> O(NewProbe(nullptr, Log, u"O"));
  TProbe* A = NewProbe(O.get(), Log, u"A");
  TProbe* B = NewProbe(O.get(), Log, u"B");
  TProbe* C = NewProbe(O.get(), Log, u"C");
  A->SetComponentIndex(99);
  EXPECT_EQ((std::vector<TComponent*>{O->Components(0), O->Components(1), O->Components(2)}),
            (std::vector<TComponent*>{B, C, A}));
  A->SetComponentIndex(-5);
  EXPECT_EQ(A->ComponentIndex(), 0);
  EXPECT_EQ(O->ComponentIndex(), -1);
  O->SetComponentIndex(3);  // without owner: nothing
}

TEST(TComponentTest, StateTagAndInterfaces) {
  TLog Log;
  TOwned<TProbe> O(NewProbe(nullptr, Log, u"O"));
  TProbe* A = NewProbe(O.get(), Log, u"A");
  O->SetState(csLoading);
  O->CallLoaded();
  EXPECT_FALSE(O->ComponentState().Contains(csLoading));

  O->SetDesigning(true);
  EXPECT_TRUE(A->ComponentState().Contains(csDesigning));
  TProbe* B = NewProbe(O.get(), Log, u"B");  // joins a designing owner
  EXPECT_TRUE(B->ComponentState().Contains(csDesigning));
  O->SetDesigning(false, false);
  EXPECT_FALSE(O->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(A->ComponentState().Contains(csDesigning));
  O->SetAncestor(true);
  EXPECT_TRUE(B->ComponentState().Contains(csAncestor));

  A->SetTag(-3);
  EXPECT_EQ(A->Tag(), -3);

  TMarkedComponent M;
  RegisterInterface<IProbeMarker>();  // known by its id alone from here on
  void* Out = nullptr;
  EXPECT_EQ(M.QueryInterface(IProbeMarker::IID, &Out), S_OK);
  EXPECT_EQ(static_cast<IProbeMarker*>(Out)->Marker(), 5);
  Out = &M;
  EXPECT_EQ(A->QueryInterface(IProbeMarker::IID, &Out), E_NOINTERFACE);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(M._AddRef(), -1);
  EXPECT_EQ(M._Release(), -1);
  EXPECT_EQ(A->GetNamePath(), u"A");
}

// ---------------------------------------------------------------------------------------------
// Components: free notification

TEST(TFreeNotificationTest, EitherSideMayDieFirst) {
  struct TCase {
    bool FreeWatchedFirst;
    TLog Expected;
  } Cases[] = {
      {true, {"B -A", "~A", "~B"}},
      {false, {"A -B", "~B", "~A"}},
  };
  for (const TCase& C : Cases) {
    TLog Log;
    TProbe* A = NewProbe(nullptr, Log, u"A");
    TProbe* B = NewProbe(nullptr, Log, u"B");
    A->FreeNotification(B);
    A->FreeNotification(B);  // once is enough
    EXPECT_TRUE(A->ComponentState().Contains(csFreeNotification));
    EXPECT_TRUE(B->ComponentState().Contains(csFreeNotification));
    if (C.FreeWatchedFirst) {
      A->Free();
      B->Free();
    } else {
      B->Free();
      A->Free();
    }
    EXPECT_EQ(Log, C.Expected) << C.FreeWatchedFirst;
  }
}

TEST(TFreeNotificationTest, RemovedRelationsAreSilent) {
  TLog Log;
  TProbe* A = NewProbe(nullptr, Log, u"A");
  TProbe* B = NewProbe(nullptr, Log, u"B");
  A->FreeNotification(B);
  B->RemoveFreeNotification(A);  // mutual: either side may end it
  EXPECT_FALSE(A->ComponentState().Contains(csFreeNotification));
  A->Free();
  B->Free();
  EXPECT_EQ(Log, (TLog{"~A", "~B"}));
}

TEST(TFreeNotificationTest, OwnerThatIsAlsoAPeer) {
  struct TCase {
    bool FreeOwnerFirst;
    TLog Expected;
  } Cases[] = {
      {true, {"C -O", "~C", "~O"}},
      // The owner hears twice: as peer, then as owner; each time it passes the news on.
      {false, {"O -C", "C -C", "O -C", "C -C", "~C", "~O"}},
  };
  for (const TCase& Case : Cases) {
    TLog Log;
    TProbe* O = NewProbe(nullptr, Log, u"O");
    TProbe* C = NewProbe(O, Log, u"C");
    C->FreeNotification(O);
    Log.clear();
    if (Case.FreeOwnerFirst) {
      O->Free();
    } else {
      C->Free();
      O->Free();
    }
    EXPECT_EQ(Log, Case.Expected) << Case.FreeOwnerFirst;
  }
}

TEST(TFreeNotificationTest, SiblingsHearThroughTheirOwner) {
  TLog Log;
  TProbe* O = NewProbe(nullptr, Log, u"O");
  TProbe* A = NewProbe(O, Log, u"A");
  TProbe* B = NewProbe(O, Log, u"B");
  B->FreeNotification(A);  // same owner: no list, but B is marked as watched
  Log.clear();
  O->Free();
  // B goes first and is announced, so that A can drop it; A goes quietly.
  EXPECT_EQ(Log, (TLog{"O -B", "B -B", "A -B", "~B", "~A", "~O"}));
}

TEST(TFreeNotificationTest, PeersMayActInsideTheirNotification) {
  // A is watched by B and C (told in that order from the end: C first).
  struct TCase {
    const char* Name;
    std::function<void(TProbe* A, TProbe*& B, TProbe*& C)> Act;  // run by C when told of A
    TLog Expected;
  } Cases[] = {
      {"frees another peer",
       [](TProbe*, TProbe*& B, TProbe*&) { FreeAndNil(B); },
       {"C -A", "A -B", "~B", "~A"}},
      {"frees itself", [](TProbe*, TProbe*&, TProbe*& C) { FreeAndNil(C); }, {"C -A", "~C", "B -A", "~A"}},
      {"asks the dying component again",
       [](TProbe* A, TProbe*&, TProbe*& C) { A->FreeNotification(C); },
       {"C -A", "B -A", "~A"}},
  };
  for (const TCase& Case : Cases) {
    TLog Log;
    TProbe* A = NewProbe(nullptr, Log, u"A");
    TProbe* B = NewProbe(nullptr, Log, u"B");
    TProbe* C = NewProbe(nullptr, Log, u"C");
    A->FreeNotification(B);
    A->FreeNotification(C);
    C->OnNotify = [&](TComponent* Subject, TOperation Op) {
      if (Subject == A && Op == opRemove) Case.Act(A, B, C);
    };
    A->Free();
    EXPECT_EQ(Log, Case.Expected) << Case.Name;
    // The survivors carry no reference to A any more: freeing them tells nobody.
    Log.clear();
    FreeAndNil(B);
    FreeAndNil(C);
    for (const std::string& Line : Log)
      EXPECT_EQ(Line[0], '~') << Case.Name << ": " << Line;
  }
}

TEST(TFreeNotificationTest, PeerThatSkipsTheInheritedStepDoesNotStopDestruction) {
  TLog Log;
  TProbe* A = NewProbe(nullptr, Log, u"A");
  TDeaf* D = CreateObject<TDeaf>();
  A->FreeNotification(D);
  A->Free();
  EXPECT_EQ(D->Heard, 1);
  D->Free();  // holds no reference to A
}
