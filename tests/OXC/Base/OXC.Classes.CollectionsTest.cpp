/*
 * Checks the generic list TOXCListOf, its object-owning variant, the array building of the
 * enumerable base class and the element movers that shift items in storage. Many tests fill a
 * list, hook a TNotifyLog handler to it, run operations, and then compare the contents, the logged
 * notifications and the spare slots behind Count. TTracked and TCounted report their own
 * destruction into state owned by the test, which shows who frees what and when. Because a list
 * can notify while it is being destroyed, whatever a handler writes to must outlive the list, or
 * the handler must be cleared first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <set>

#include "OXC/Base/OXC.Classes.Collections.h"

#include "TestSupport.h"

namespace {

constexpr Integer MaxInt = std::numeric_limits<Integer>::max();

// Records every notification together with what the list looked like when it arrived, so that
// tests can tell whether the list was consistent by then.
template <class T>
struct TNotifyLog {
  // CountThen is the list's Count at the moment the handler ran, or -1 when the sender is not a
  // TOXCListOf<T>. The defaulted comparison lets a whole log be checked against a literal vector,
  // so item, action, order and timing are tested in one go.
  struct TEntry {
    T Item;
    TCollectionNotification Action;
    Integer CountThen;
    bool operator==(const TEntry&) const = default;
  };
  std::vector<TEntry> Entries;

  // The returned closure keeps a pointer to this log, so the log must stay at its address for as
  // long as the list may call the handler.
  TCollectionNotifyEvent<T> Handler() {
    return [this](TObject* Sender, const T& Item, TCollectionNotification Action) {
      auto* List = dynamic_cast<TOXCListOf<T>*>(Sender);
      Entries.push_back({Item, Action, List ? List->Count() : -1});
    };
  }
  std::vector<T> Items(TCollectionNotification Action) const {
    std::vector<T> R;
    for (const auto& E : Entries)
      if (E.Action == Action) R.push_back(E.Item);
    return R;
  }
};

template <class T>
std::vector<T> Contents(const TOXCListOf<T>& L) {
  std::vector<T> R;
  for (Integer I = 0; I < L.Count(); ++I)
    R.push_back(L[I]);
  return R;
}

// The invariant behind every operation: the slots from Count on hold the default value.
template <class T>
bool TailIsDefault(const TOXCListOf<T>& L) {
  // List() exposes the storage including the spare slots, unlike Contents, which stops at Count. A
  // list with no spare slots passes without a single comparison.
  for (size_t I = static_cast<size_t>(L.Count()); I < L.List().size(); ++I)
    if (!(L.List()[I] == T())) return false;
  return true;
}

// The arguments go on to the list's constructor, which is how IndexOfUsesTheComparer supplies its
// own comparer.
template <class T, class... A>
TOwned<TOXCListOf<T>> NewList(A&&... Args) {
  return MakeOwned<TOXCListOf<T>>(std::forward<A>(Args)...);
}

// Long enough to live on the heap, so that a slot copied as raw memory or read after it was
// released shows up under the sanitizers.
UnicodeString Long(const char16_t* Tag) {
  // Two calls with the same tag give equal texts in separate strings, so a search that finds one
  // by the other must be comparing contents.
  return UnicodeString(Tag) + u" - a text that does not fit the short-string buffer";
}

// An object that tells when it dies.
class TTracked : public TObject {
  OXC_CLASS(TTracked, TObject)
 public:
  // Ids must differ among objects alive at the same time. The set keeps one entry per id, so the
  // death of one of two objects sharing an id would look like the death of both.
  TTracked(std::set<int>* AAlive, int AId) : Alive(AAlive), Id(AId) { Alive->insert(Id); }
  ~TTracked() override { Alive->erase(Id); }
  std::set<int>* Alive;
  int Id;
};

// Reference-counted counterpart of TTracked: it adds one to the test's counter when the last
// reference goes. The counter must outlive every instance.
class TCounted : public TInterfacedObject {
  OXC_CLASS(TCounted, TInterfacedObject)
 public:
  explicit TCounted(int* ADestroyed) : FDestroyed(ADestroyed) {}
  ~TCounted() override { ++*FDestroyed; }

 private:
  int* FDestroyed;
};

// ---------------------------------------------------------------------------------------------
TEST(TOXCListOfTest, CapacityGrowsExactlyThenByDoubling) {
  TNotifyLog<Integer> Log;
  auto L = NewList<Integer>();
  L->SetOnNotify(Log.Handler());
  std::vector<Integer> Capacities;
  for (Integer I = 0; I < 5; ++I) {
    L->Add(I * 10);
    Capacities.push_back(L->Capacity());
  }
  // An empty list grows to exactly the one slot needed, then doubles: 1, 2, 4. The fourth item
  // still fits in 4, and the fifth takes the capacity to 8.
  EXPECT_EQ(Capacities, (std::vector<Integer>{1, 2, 4, 4, 8}));

  // Shrinking the capacity below Count deletes the tail first, with notifications.
  Log.Entries.clear();
  L->SetCapacity(3);
  EXPECT_EQ(L->Capacity(), 3);
  EXPECT_EQ(Contents(*L), (std::vector<Integer>{0, 10, 20}));
  EXPECT_EQ(Log.Items(cnRemoved), (std::vector<Integer>{30, 40}));

  // A first growth from a filled, odd capacity doubles until the request fits.
  L->InsertRange(0, {1, 2, 3, 4, 5, 6});
  // Three items plus six need nine slots: 3 doubles to 6, which is too small, and then to 12.
  EXPECT_EQ(L->Capacity(), 12);
  // Growing through Count gives exactly the count asked for, with default slots.
  L->SetCount(20);
  EXPECT_EQ(L->Capacity(), 20);
  EXPECT_EQ(L->Count(), 20);
  EXPECT_EQ((*L)[19], 0);
  EXPECT_TRUE(TailIsDefault(*L));

  L->Clear();
  EXPECT_EQ(L->Count(), 0);
  EXPECT_EQ(L->Capacity(), 0);
  EXPECT_EQ(L->List().size(), 0u);
}

TEST(TOXCListOfTest, GrowthArithmeticOverflowRaisesOutOfMemory) {
  // A capacity of 0 takes the need as it is, so 5 gives 5. Otherwise the capacity doubles until it
  // fits: 1 goes over 2 and 4 to 8 for a need of 5, and 8 stays 8 when 8 are needed. The last row
  // reaches 2^30 in one doubling, which an Integer still holds.
  struct {
    Integer Capacity;
    Int64 Needed;
    Integer Expected;
  } Fits[] = {{0, 5, 5}, {1, 5, 8}, {3, 9, 12}, {8, 8, 8}, {1 << 29, 1 << 30, 1 << 30}};
  for (const auto& F : Fits)
    EXPECT_EQ(ox_detail::ListGrowCapacity(F.Capacity, F.Needed), F.Expected)
        << F.Capacity << " for " << F.Needed;
  // 2^29 doubles twice to 2^31, which no longer fits an Integer.
  EXPECT_THROW(ox_detail::ListGrowCapacity(1 << 29, (1 << 30) + 1), EOutOfMemory);
  // From a capacity of 0 there is no doubling to overflow. Here the need itself is one more than
  // an Integer can hold, which is why it is passed as an Int64.
  EXPECT_THROW(ox_detail::ListGrowCapacity(0, Int64(MaxInt) + 1), EOutOfMemory);
  // A negative need must be refused before the test for an adequate capacity, or 4 would count as
  // enough for -1.
  EXPECT_THROW(ox_detail::ListGrowCapacity(4, -1), EOutOfMemory);
}

TEST(TOXCListOfTest, RangeRemovalNamesIndexCountAndSize) {
  // The list holds four items, so 2 + 3 = 5 runs past the end, and index 4 is accepted only with a
  // count of 0. In the third message the second minus belongs to the count of -1.
  struct {
    Integer Index, Count;
    const char16_t* Message;
  } Cases[] = {
      {2, 3, u"Argument out of range [2-3] in 4"},
      {-1, 1, u"Argument out of range [-1-1] in 4"},
      {0, -1, u"Argument out of range [0--1] in 4"},
      {0, 5, u"Argument out of range [0-5] in 4"},
      {4, 1, u"Argument out of range [4-1] in 4"},
      {MaxInt, 2, u"Argument out of range [2147483647-2] in 4"},  // index + count overflows
  };
  TNotifyLog<Integer> Log;
  auto L = NewList<Integer>();
  L->InsertRange(0, {1, 2, 3, 4});
  L->SetOnNotify(Log.Handler());
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Message));
    ExpectRaises<EArgumentOutOfRangeException>([&] { L->DeleteRange(C.Index, C.Count); }, C.Message);
    // Delete reports its index as a range of one item, so the rows with a count of 1 must give the
    // same message through both calls.
    if (C.Count == 1) ExpectRaises<EArgumentOutOfRangeException>([&] { L->Delete(C.Index); }, C.Message);
  }
  EXPECT_EQ(Contents(*L), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_TRUE(Log.Entries.empty());

  // A count of 0 at the end is valid and does nothing.
  L->DeleteRange(4, 0);
  EXPECT_EQ(L->Count(), 4);
}

TEST(TOXCListOfTest, BadIndicesRaiseAndLeaveTheListAlone) {
  TNotifyLog<UnicodeString> Log;
  auto L = NewList<UnicodeString>();
  L->InsertRange(0, {Long(u"A"), Long(u"B"), Long(u"C")});
  L->SetOnNotify(Log.Handler());
  std::vector<UnicodeString> Values = {u"x", u"y"};
  // The list holds three items. Reading, setting and moving reject index 3, while an insertion
  // accepts it as an append and first fails at 4. Values holds two texts, so a count of 3 asks for
  // more than the source has.
  std::pair<const char*, std::function<void()>> Cases[] = {
      {"GetItem -1", [&] { (void)L->GetItem(-1); }},
      {"GetItem Count", [&] { (void)(*L)[3]; }},
      {"SetItem Count", [&] { L->SetItem(3, u"x"); }},
      {"SetItem -1", [&] { L->SetItem(-1, u"x"); }},
      {"Insert Count + 1", [&] { L->Insert(4, u"x"); }},
      {"Insert -1", [&] { L->Insert(-1, u"x"); }},
      {"InsertRange index above Count", [&] { L->InsertRange(4, Values, 1); }},
      {"InsertRange negative index", [&] { L->InsertRange(-1, Values, 1); }},
      {"InsertRange negative count", [&] { L->InsertRange(0, Values, -1); }},
      {"InsertRange count above length", [&] { L->InsertRange(0, Values, 3); }},
      {"Move to Count", [&] { L->Move(0, 3); }},
      {"Move to -1", [&] { L->Move(1, -1); }},
      {"Move from Count", [&] { L->Move(3, 0); }},
      {"Move from -1", [&] { L->Move(-1, 0); }},
      {"negative Count", [&] { L->SetCount(-1); }},
      {"negative Capacity", [&] { L->SetCapacity(-1); }},
  };
  for (auto& [Name, F] : Cases) {
    SCOPED_TRACE(Name);
    ExpectRaises<EArgumentOutOfRangeException>(F, u"Argument out of range");
  }
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{Long(u"A"), Long(u"B"), Long(u"C")}));
  // The first InsertRange sized the storage to exactly three. A rejected insertion that grew the
  // storage before checking its arguments would leave a larger capacity behind.
  EXPECT_EQ(L->Capacity(), 3);
  EXPECT_TRUE(Log.Entries.empty());
}

TEST(TOXCListOfTest, InsertAtEveryPosition) {
  TNotifyLog<UnicodeString> Log;
  auto L = NewList<UnicodeString>();
  L->SetOnNotify(Log.Handler());
  L->Insert(0, Long(u"B"));
  L->Insert(1, Long(u"D"));  // at Count: appends
  L->Insert(0, Long(u"A"));
  L->Insert(2, Long(u"C"));
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{Long(u"A"), Long(u"B"), Long(u"C"), Long(u"D")}));
  EXPECT_EQ(L->Add(Long(u"E")), 4);

  std::vector<UnicodeString> Values = {u"x", u"y", u"not inserted"};
  // The count of 2 takes only the first two values, so the third must never show up in the list.
  L->InsertRange(1, Values, 2);
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{Long(u"A"), u"x", u"y", Long(u"B"), Long(u"C"),
                                                      Long(u"D"), Long(u"E")}));
  // Each insertion is told once the item is in place, the range items in order.
  std::vector<Integer> CountsThen;
  for (const auto& E : Log.Entries)
    CountsThen.push_back(E.CountThen);
  // The five single insertions report 1 to 5. The range raises Count from 5 to 7 before either of
  // its items is announced, so both entries say 7.
  EXPECT_EQ(CountsThen, (std::vector<Integer>{1, 2, 3, 4, 5, 7, 7}));
  EXPECT_EQ(Log.Items(cnAdded).back(), u"y");
  EXPECT_TRUE(TailIsDefault(*L));
}

TEST(TOXCListOfTest, ItemsOfTheListItselfCanBeAddedAgain) {
  // The argument refers into the list's own storage, which growing reallocates.
  auto L = NewList<UnicodeString>();
  L->Add(Long(u"A"));
  L->Add(Long(u"B"));
  // With no spare slot left, the next Add has to reallocate while its argument still refers to the
  // old storage.
  ASSERT_EQ(L->Capacity(), L->Count());
  L->Add((*L)[0]);
  // Count is 3 and the capacity 4, so nothing is reallocated here, but the shift to the right
  // moves the very slot the argument was read from. The list goes from A, B, A to A, A, B, A.
  L->Insert(0, (*L)[2]);
  L->AddRange(*L);
  // The source is the first two slots of the list itself, and index 1 lies inside that span. The
  // eight items A, A, B, A, A, A, B, A get two more A behind the first one.
  L->InsertRange(1, std::span<const UnicodeString>(L->List().data(), 2), 2);
  EXPECT_EQ(Contents(*L),
            (std::vector<UnicodeString>{Long(u"A"), Long(u"A"), Long(u"A"), Long(u"A"), Long(u"B"),
                                        Long(u"A"), Long(u"A"), Long(u"A"), Long(u"B"), Long(u"A")}));
  L->SetItem(0, (*L)[4]);
  EXPECT_EQ((*L)[0], Long(u"B"));
}

TEST(TOXCListOfTest, MissingItemsAreReportedByResults) {
  TNotifyLog<UnicodeString> Log;
  auto L = NewList<UnicodeString>();
  L->InsertRange(0, {u"a", u"b", u"c"});
  L->SetOnNotify(Log.Handler());
  EXPECT_EQ(L->Remove(u"zz"), -1);
  // ExtractAt answers a bad index with the default value, where Delete raises. A caller therefore
  // cannot tell a bad index from an item that is itself empty.
  EXPECT_EQ(L->ExtractAt(-1), u"");
  EXPECT_EQ(L->ExtractAt(3), u"");
  EXPECT_EQ(L->Extract(u"zz"), u"");
  EXPECT_FALSE(L->Contains(u"zz"));
  EXPECT_EQ(L->IndexOf(u"zz", true), -1);
  EXPECT_TRUE(Log.Entries.empty());
  EXPECT_EQ(L->Count(), 3);

  EXPECT_EQ(L->Remove(u"b"), 1);
  EXPECT_EQ(L->Extract(u"c"), u"c");
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{u"a"}));
  EXPECT_EQ(Log.Entries,
            (std::vector<TNotifyLog<UnicodeString>::TEntry>{{u"b", cnRemoved, 2}, {u"c", cnExtracted, 1}}));
  EXPECT_TRUE(TailIsDefault(*L));
}

TEST(TOXCListOfTest, NotificationsFollowTheOperations) {
  TNotifyLog<Integer> Log;
  auto L = NewList<Integer>();
  EXPECT_FALSE(L->NotificationsEnabled());
  L->SetOnNotify(Log.Handler());
  EXPECT_TRUE(L->NotificationsEnabled());

  L->InsertRange(0, {1, 2, 3, 4, 5, 6});
  Log.Entries.clear();
  L->SetItem(1, 20);                       // removed old, then added new
  L->DeleteRange(2, 3);                    // in index order, after the list shrank
  // Turns 1, 20, 6 into 20, 6, 1. The Sort below brings it back to 1, 6, 20, which is why
  // SetCount(1) then removes 6 before 20.
  L->Move(0, 2);                           // nothing
  L->Pack();                               // nothing
  L->Sort(TComparer<Integer>::Default());  // nothing
  L->SetCount(1);                          // tail removed
  using E = TNotifyLog<Integer>::TEntry;
  // Replacing an item keeps Count at 6 for both of its entries. The deleted range is told with the
  // Count of 3 left after all three items went, and the cut tail with a Count of 1.
  EXPECT_EQ(Log.Entries, (std::vector<E>{{2, cnRemoved, 6},
                                         {20, cnAdded, 6},
                                         {3, cnRemoved, 3},
                                         {4, cnRemoved, 3},
                                         {5, cnRemoved, 3},
                                         {6, cnRemoved, 1},
                                         {20, cnRemoved, 1}}));

  // Clearing the handler turns notifications off again.
  L->SetOnNotify(nullptr);
  EXPECT_FALSE(L->NotificationsEnabled());
  L->Add(7);
  L->Delete(0);
  EXPECT_EQ(Log.Entries.size(), 7u);
}

TEST(TOXCListOfTest, ExceptionFromAHandlerPropagatesAfterTheListIsConsistent) {
  auto L = NewList<Integer>();
  L->InsertRange(0, {1, 2, 3, 4});
  std::vector<Integer> Seen;
  L->SetOnNotify([&](TObject*, const Integer& Item, TCollectionNotification) {
    // The item is recorded before the raise, so Seen includes the 2 that caused it. The 3 behind
    // it shows that the exception is held back until the whole range has been told.
    Seen.push_back(Item);
    if (Item == 2) throw EAbort(u"stop");
  });
  EXPECT_THROW(L->DeleteRange(0, 3), EAbort);
  EXPECT_EQ(Contents(*L), (std::vector<Integer>{4}));
  EXPECT_EQ(Seen, (std::vector<Integer>{1, 2, 3}));  // the others were still told
  EXPECT_TRUE(TailIsDefault(*L));
  // Seen is declared after the list and so dies before it. Destroying the list would tell the
  // handler about the remaining 4, which would then write to a dead vector.
  L->SetOnNotify(nullptr);
}

TEST(TOXCListOfTest, ListOfInterfacesKeepsReferencesRight) {
  int Destroyed = 0;
  std::vector<TIntfPtr<IInterface>> Made;
  for (int I = 0; I < 4; ++I)
    Made.emplace_back(CreateObject<TCounted>(&Destroyed));
  // The handles in Made are interface pointers, so the cast goes back to the object to read its
  // count.
  auto Refs = [&](int I) { return dynamic_cast<TCounted*>(Made[I].Get())->RefCount(); };
  {
    std::vector<TIntfPtr<IInterface>> Notified;
    auto L = NewList<TIntfPtr<IInterface>>();
    L->SetOnNotify([&](TObject*, const TIntfPtr<IInterface>& Item, TCollectionNotification Action) {
      if (Action == cnRemoved) Notified.push_back(Item);
    });
    for (auto& M : Made)
      L->Insert(0, M);
    // Inserting at 0 reversed the order to 3, 2, 1, 0. This move gives 2, 1, 0, 3 and the next one
    // 2, 3, 1, 0, so objects 2 and 3 are the ones deleted below.
    L->Move(0, 3);
    L->Move(3, 1);
    // A move that duplicated a reference would show here as 3, and one that dropped a reference as
    // 1.
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(Refs(I), 2) << I;  // ours and the list's, whatever moved

    // Deleting the range at 0 tells the removed interfaces themselves, not nil.
    TIntfPtr<IInterface> First = (*L)[0], Second = (*L)[1];
    L->DeleteRange(0, 2);
    ASSERT_EQ(Notified.size(), 2u);
    EXPECT_TRUE(Notified[0] == First);
    EXPECT_TRUE(Notified[1] == Second);
    EXPECT_EQ(L->Count(), 2);
    EXPECT_TRUE(TailIsDefault(*L));
    L->SetOnNotify(nullptr);

    // Found by identity: exactly the two that were not deleted.
    for (auto& M : Made)
      EXPECT_EQ(L->Contains(M), !(M == First) && !(M == Second));
    L->SetItem(0, nullptr);
    L->Pack();
    EXPECT_EQ(L->Count(), 1);
  }
  // Notified, First and Second held references too and ended with the block, so the single one
  // left is that of Made.
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Refs(I), 1) << I;  // the list released all it held
  EXPECT_EQ(Destroyed, 0);
  Made.clear();
  EXPECT_EQ(Destroyed, 4);
}

TEST(TOXCListOfTest, IndexOfUsesTheComparer) {
  auto IgnoreCase = TComparer<UnicodeString>::Construct([](const UnicodeString& L, const UnicodeString& R) {
    auto Lower = [](UnicodeString S) {
      for (auto& C : S)
        if (C >= u'A' && C <= u'Z') C = static_cast<Char>(C + 32);
      return S;
    };
    return TComparer<UnicodeString>::Default()->Compare(Lower(L), Lower(R));
  });
  auto L = NewList<UnicodeString>(IgnoreCase);
  L->InsertRange(0, {u"x", u"abc", u"y", u"Abc", u"z"});
  // Both abc at 1 and Abc at 3 match. The plain search returns the first match, and passing true
  // returns the last.
  EXPECT_EQ(L->IndexOf(u"ABC"), 1);
  EXPECT_EQ(L->IndexOf(u"ABC", true), 3);
  EXPECT_TRUE(L->Contains(u"ABC"));
  EXPECT_EQ(L->Remove(u"aBC"), 1);

  // The default comparer finds equal texts, not the same buffer.
  auto D = NewList<UnicodeString>();
  D->Add(Long(u"t"));
  EXPECT_EQ(D->IndexOf(Long(u"t")), 0);
  EXPECT_EQ(D->IndexOf(Long(u"T")), -1);
}

TEST(TOXCListOfTest, MoveShiftsTheItemsBetween) {
  struct {
    // New is the position the item has once the move is done. Moving 0 to 2 takes A out, leaving
    // BCD, and puts it back at index 2: BCAD.
    Integer Cur, New;
    const char* Expected;
  } Cases[] = {{2, 0, "CABD"}, {0, 2, "BCAD"}, {1, 1, "ABCD"},
               {3, 0, "DABC"}, {0, 3, "BCDA"}, {2, 3, "ABDC"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expected);
    // Both element movers: raw memory for integers, element-wise for strings.
    auto Ints = NewList<Integer>();
    auto Strs = NewList<UnicodeString>();
    for (char Ch : std::string("ABCD")) {
      Ints->Add(Ch);
      Strs->Add(Long(UnicodeString(1, Char(Ch)).c_str()));
    }
    TNotifyLog<Integer> Log;
    Ints->SetOnNotify(Log.Handler());
    Ints->Move(C.Cur, C.New);
    Strs->Move(C.Cur, C.New);
    for (Integer I = 0; I < 4; ++I) {
      EXPECT_EQ((*Ints)[I], C.Expected[I]);
      EXPECT_EQ((*Strs)[I], Long(UnicodeString(1, Char(C.Expected[I])).c_str()));
    }
    EXPECT_TRUE(Log.Entries.empty());
    // Log was declared after Ints and dies first, so the handler must go before the list's
    // destruction can call it.
    Ints->SetOnNotify(nullptr);
  }
}

TEST(TOXCListOfTest, PackDropsDefaultValuesSilently) {
  std::set<int> Alive;
  TTracked A(&Alive, 1), B(&Alive, 2), C(&Alive, 3);
  TNotifyLog<TTracked*> Log;
  auto L = MakeOwned<TOXCObjectListOf<TTracked>>(false);
  for (TTracked* P :
       {(TTracked*)nullptr, &A, (TTracked*)nullptr, (TTracked*)nullptr, &B, &C, (TTracked*)nullptr})
    L->Add(P);
  L->SetOnNotify(Log.Handler());
  L->Pack();
  EXPECT_EQ(Contents<TTracked*>(*L), (std::vector<TTracked*>{&A, &B, &C}));
  // Seven additions took the capacity over 1, 2 and 4 to 8. Pack lowers Count to 3 but keeps the
  // storage.
  EXPECT_EQ(L->Capacity(), 8);
  EXPECT_TRUE(TailIsDefault<TTracked*>(*L));
  EXPECT_TRUE(Log.Entries.empty());
  L->SetOnNotify(nullptr);

  struct {
    std::vector<UnicodeString> Input, Expected;
  } Cases[] = {
      {{}, {}},
      {{u"", u""}, {}},
      {{Long(u"a"), Long(u"b")}, {Long(u"a"), Long(u"b")}},
      {{u"", Long(u"a"), u"", Long(u"b"), Long(u"c"), u""}, {Long(u"a"), Long(u"b"), Long(u"c")}},
  };
  for (auto& Case : Cases) {
    auto S = NewList<UnicodeString>();
    S->InsertRange(0, Case.Input, static_cast<Integer>(Case.Input.size()));
    S->Pack();
    EXPECT_EQ(Contents(*S), Case.Expected);
    // After packing six slots down to three texts, the slots they came from must be default again,
    // or stale copies would sit behind Count.
    EXPECT_TRUE(TailIsDefault(*S));
  }
}

TEST(TOXCListOfTest, SortOrdersTheLiveItemsOnly) {
  auto L = NewList<UnicodeString>();
  L->InsertRange(0, {u"pear", u"fig", u"apple", u"kiwi"});
  // Leaves six spare slots holding empty texts. If the sort ran over the whole storage, the
  // ascending order below would bring them to the front.
  L->SetCapacity(10);
  L->Sort(TComparer<UnicodeString>::Construct([](const UnicodeString& A, const UnicodeString& B) {
    return TComparer<UnicodeString>::Default()->Compare(B, A);
  }));
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{u"pear", u"kiwi", u"fig", u"apple"}));
  L->Sort();
  EXPECT_EQ(Contents(*L), (std::vector<UnicodeString>{u"apple", u"fig", u"kiwi", u"pear"}));
  EXPECT_TRUE(TailIsDefault(*L));
  // Passing a nil comparer raises, whereas leaving the argument out sorts by the default one.
  EXPECT_THROW(L->Sort(nullptr), EArgumentNilException);
}

TEST(TOXCListOfTest, ToArrayAndEnumeratorReadTheLiveList) {
  auto L = NewList<Integer>();
  TIntfPtr<IOXCEnumerator<Integer>> E = L->GetEnumerator();
  EXPECT_FALSE(E->MoveNext());

  L->InsertRange(0, {1, 2, 3});
  L->SetCapacity(10);
  EXPECT_EQ(L->ToArray(), (std::vector<Integer>{1, 2, 3}));

  // Appended items are visited; a deletion shifts the rest under the enumerator.
  E = L->GetEnumerator();
  std::vector<Integer> Seen;
  // The enumerator keeps an index. At 1 the list becomes 1, 2, 3, 4; at 2, on index 1, the
  // deletion leaves 2, 3, 4, so the next index, 2, holds 4.
  while (E->MoveNext()) {
    Integer V = E->GetCurrent();
    Seen.push_back(V);
    if (V == 1) L->Add(4);
    if (V == 2) L->Delete(0);  // 3 moves to the place just visited and is skipped
  }
  EXPECT_EQ(Seen, (std::vector<Integer>{1, 2, 4}));
  EXPECT_FALSE(E->MoveNext());
  // Reading past the shrunken list raises instead of reading a stale slot.
  L->Clear();
  EXPECT_THROW(E->GetCurrent(), EArgumentOutOfRangeException);

  L->InsertRange(0, {5, 6});
  Seen.clear();
  // A range-based for evaluates its end only once, so the loop condition has to consult the live
  // Count for the appended 7 to be seen.
  for (Integer V : *L) {
    Seen.push_back(V);
    if (V == 5) L->Add(7);
  }
  EXPECT_EQ(Seen, (std::vector<Integer>{5, 6, 7}));

  // The enumerable interface answers queries by its own id.
  IOXCEnumerable<Integer>* Enumerable = Supports<IOXCEnumerable<Integer>>(static_cast<TObject*>(L.get()));
  EXPECT_EQ(Enumerable, static_cast<IOXCEnumerable<Integer>*>(L.get()));
  EXPECT_EQ(Supports<IOXCEnumerable<UnicodeString>>(static_cast<TObject*>(L.get())), nullptr);
  void* Out = nullptr;
  EXPECT_EQ(E->QueryInterface(IOXCEnumerator<Integer>::IID, &Out), S_OK);
}

// An enumerable of its own, to test the base class's ToArray.
class TCountUp : public TOXCEnumerable<Integer> {
 public:
  // Enumerates 0 to N - 1 with no list behind it. The index starts at -1, so MoveNext must be
  // called before the first GetCurrent, and with N = 0 the first call already returns false.
  explicit TCountUp(Integer AN) : N(AN) {}
  class TEnum : public TInterfacedObject, public IOXCEnumerator<Integer> {
   public:
    explicit TEnum(Integer AN) : N(AN) {}
    Integer GetCurrent() override { return I; }
    Boolean MoveNext() override { return ++I < N; }
    Integer N, I = -1;
  };
  TIntfPtr<IOXCEnumerator<Integer>> GetEnumerator() override { return CreateObject<TEnum>(N); }
  Integer N;
};

TEST(TOXCEnumerableTest, ToArrayHoldsExactlyTheEnumeratedItems) {
  for (Integer N : {0, 1, 4, 5, 9, 100, 1000}) {
    auto E = MakeOwned<TCountUp>(N);
    std::vector<Integer> Expected(static_cast<size_t>(N));
    std::iota(Expected.begin(), Expected.end(), 0);
    EXPECT_EQ(E->ToArray(), Expected) << N;
  }
  // A replaced growth rule is followed, and its answer never lets the array overflow.
  struct THookGuard {
    // The growth rule is global. Resetting it when the guard goes out of scope keeps it from
    // reaching later tests, even if an exception ends this one.
    ~THookGuard() { GrowCollectionFunc = nullptr; }
  } Guard;
  static int Calls;
  // A static keeps its value between runs, so a test repeated in the same process would otherwise
  // go on counting from 10.
  Calls = 0;
  GrowCollectionFunc = [](Integer, Integer) {
    ++Calls;
    return 1;
  };
  EXPECT_EQ(MakeOwned<TCountUp>(10)->ToArray().size(), 10u);
  // An answer of 1 never leaves room for a further item, so the rule is asked again for each of
  // the ten.
  EXPECT_EQ(Calls, 10);
}

// ---------------------------------------------------------------------------------------------
template <class T>
class TManagerProbe : public TOXCListOf<T> {
 public:
  TOXCArrayManager<T>* Manager() { return &this->ArrayManager(); }
};

template <class T>
TOXCArrayManager<T>* ManagerOf() {
  // One probe list per element type, kept for the rest of the program so that the returned manager
  // stays valid after this function ends.
  static TOwned<TManagerProbe<T>> Probe = MakeOwned<TManagerProbe<T>>();
  return Probe->Manager();
}

struct TWithDefaults {
  Integer A = 3;
  bool operator==(const TWithDefaults&) const = default;
};
// Without member initializers a default TPoint is all zeros, so unlike TWithDefaults it can be
// moved and cleared as raw memory.
struct TPoint {
  Integer X, Y;
  bool operator==(const TPoint&) const = default;
};

TEST(TOXCArrayManagerTest, ChosenPerElementType) {
  EXPECT_NE(dynamic_cast<TOXCMoveArrayManager<Integer>*>(ManagerOf<Integer>()), nullptr);
  EXPECT_NE(dynamic_cast<TOXCMoveArrayManager<TObject*>*>(ManagerOf<TObject*>()), nullptr);
  EXPECT_NE(dynamic_cast<TOXCMoveArrayManager<TPoint>*>(ManagerOf<TPoint>()), nullptr);
  EXPECT_NE(dynamic_cast<TOXCManagedArrayManager<UnicodeString>*>(ManagerOf<UnicodeString>()), nullptr);
  EXPECT_NE(dynamic_cast<TOXCManagedArrayManager<TIntfPtr<IInterface>>*>(ManagerOf<TIntfPtr<IInterface>>()),
            nullptr);
  EXPECT_NE(dynamic_cast<TOXCManagedArrayManager<TNotifyEvent>*>(ManagerOf<TNotifyEvent>()), nullptr);
  // Zero bytes are not this record's default, so it is moved element by element and freed slots
  // get its real default.
  EXPECT_NE(dynamic_cast<TOXCManagedArrayManager<TWithDefaults>*>(ManagerOf<TWithDefaults>()), nullptr);
  auto L = MakeOwned<TOXCListOf<TWithDefaults>>();
  L->Add({7});
  L->Add({8});
  L->Delete(0);
  L->SetCount(3);
  // Deleting the 7 leaves one item, and SetCount opens two slots. They show 3, the record's own
  // default, where zero-filled memory would show 0.
  EXPECT_EQ(Contents(*L), (std::vector<TWithDefaults>{{8}, {3}, {3}}));
  EXPECT_TRUE(TailIsDefault(*L));
}

TEST(TOXCArrayManagerTest, MovesOverlappingRangesBothWays) {
  TOXCMoveArrayManager<Integer> Raw;
  TOXCManagedArrayManager<Integer> Managed;
  for (TOXCArrayManager<Integer>* M : std::initializer_list<TOXCArrayManager<Integer>*>{&Raw, &Managed}) {
    SCOPED_TRACE(StringToUTF8(M->ClassName()));
    std::vector<Integer> A = {0, 1, 2, 3, 4, 5};
    // The arguments are source index, target index and count. Copying front to back would
    // overwrite slot 2 before reading it and end in 0, 1, 0 instead of 0, 1, 2, so a move to the
    // right must start from the back.
    M->Move(A.data(), 0, 2, 3);
    EXPECT_EQ(A, (std::vector<Integer>{0, 1, 0, 1, 2, 5}));
    A = {0, 1, 2, 3, 4, 5};
    // In the other direction the copy must start from the front: going backwards would overwrite
    // slot 2 with 4 before it is read for slot 0.
    M->Move(A.data(), 2, 0, 3);
    EXPECT_EQ(A, (std::vector<Integer>{2, 3, 4, 3, 4, 5}));
    M->Move(A.data(), 1, 1, 3);
    EXPECT_EQ(A, (std::vector<Integer>{2, 3, 4, 3, 4, 5}));
    std::vector<Integer> B(4);
    M->Copy(A.data(), B.data(), 1, 2, 2);
    EXPECT_EQ(B, (std::vector<Integer>{0, 0, 3, 4}));
    M->Finalize(A.data(), 1, 3);
    EXPECT_EQ(A, (std::vector<Integer>{2, 0, 0, 0, 4, 5}));
  }
  // Strings: the moved-to slots hold the texts; the slots left behind are the caller's to finalize.
  TOXCManagedArrayManager<UnicodeString> S;
  std::vector<UnicodeString> T = {Long(u"0"), Long(u"1"), Long(u"2"), Long(u"3")};
  S.Move(T.data(), 0, 1, 3);
  // The comparison starts at slot 1 because the content of the vacated slot 0 is not fixed until
  // Finalize resets it to the default.
  EXPECT_EQ(std::vector<UnicodeString>(T.begin() + 1, T.end()),
            (std::vector<UnicodeString>{Long(u"0"), Long(u"1"), Long(u"2")}));
  S.Finalize(T.data(), 0, 1);
  EXPECT_EQ(T[0], u"");
}

// ---------------------------------------------------------------------------------------------
class TOXCObjectListOfTest : public testing::Test {
 protected:
  // Belongs to the fixture, so it outlives the lists and objects local to a test body, whose
  // destructors still erase their ids from it.
  std::set<int> Alive;
  TOwned<TOXCObjectListOf<TTracked>> Owning(int N, bool Owns = true) {
    auto L = MakeOwned<TOXCObjectListOf<TTracked>>(Owns);
    for (int I = 0; I < N; ++I)
      L->Add(new TTracked(&Alive, I));
    return L;
  }
  std::set<int> Ids(std::initializer_list<int> I) { return std::set<int>(I); }
};

TEST_F(TOXCObjectListOfTest, FreesOnEveryRemovalPath) {
  auto L = Owning(10);
  EXPECT_TRUE(L->NotificationsEnabled());  // ownership alone turns them on
  L->Delete(0);
  EXPECT_EQ(Alive.count(0), 0u);
  L->DeleteRange(0, 2);                      // 1, 2
  EXPECT_EQ(L->Remove((*L)[0]), 0);          // 3
  // The list is now 4 to 9, and 100 takes the place of 4. SetCount(4) then leaves 100, 5, 6, 7,
  // and SetCapacity(3) drops the 7.
  L->SetItem(0, new TTracked(&Alive, 100));  // replaces 4
  L->SetCount(4);                            // 8, 9
  L->SetCapacity(3);                         // 7
  EXPECT_EQ(Alive, Ids({5, 6, 100}));
  // Freeing the old item without checking that the new one is the same object would leave a
  // dangling pointer in the slot.
  L->SetItem(0, (*L)[0]);  // the same object again stays alive
  EXPECT_EQ(Alive, Ids({5, 6, 100}));
  L->Clear();
  EXPECT_TRUE(Alive.empty());
  EXPECT_EQ(L->Count(), 0);
}

TEST_F(TOXCObjectListOfTest, ExtractionHandsObjectsOutAlive) {
  TNotifyLog<TTracked*> Log;
  auto L = Owning(3);
  L->SetOnNotify(Log.Handler());
  TTracked* Second = (*L)[1];
  // Extraction ends the list's ownership without freeing, so the result goes straight into an
  // owning handle.
  TOwned<TTracked> A(L->Extract(Second));
  TOwned<TTracked> B(L->ExtractAt(0));
  EXPECT_EQ(A.get(), Second);
  EXPECT_EQ(B->Id, 0);
  EXPECT_EQ(Alive, Ids({0, 1, 2}));
  EXPECT_EQ(Log.Items(cnExtracted), (std::vector<TTracked*>{A.get(), B.get()}));
  EXPECT_EQ(L->ExtractAt(5), nullptr);
  EXPECT_EQ(L->Extract(A.get()), nullptr);
  L.reset();  // destruction frees only what the list still owns
  EXPECT_EQ(Alive, Ids({0, 1}));
}

TEST_F(TOXCObjectListOfTest, AnOwnedItemHandedOverIsFreedOnce) {
  // A handler that raises on cnAdded comes after the item is stored: the list owns it then, and
  // the caller's handle must not free it a second time.
  auto L = Owning(1);
  L->SetOnNotify([](TObject*, TTracked* const&, TCollectionNotification Action) {
    if (Action == cnAdded) throw EAbort(u"refused");
  });
  EXPECT_THROW(L->Add(MakeOwned<TTracked>(&Alive, 7)), EAbort);
  // The raise does not undo the Add: object 7 stays at index 1 and the list frees it later.
  EXPECT_EQ(L->Count(), 2);
  EXPECT_EQ((*L)[1]->Id, 7);
  L->SetOnNotify(nullptr);
  EXPECT_EQ(L->Add(MakeOwned<TTracked>(&Alive, 8)), 2);
  L.reset();
  EXPECT_TRUE(Alive.empty());
}

TEST_F(TOXCObjectListOfTest, DestructionNotifiesAndFrees) {
  auto L = Owning(3);
  std::vector<std::pair<int, bool>> Heard;  // id, and whether it was still alive when told
  L->SetOnNotify([&](TObject*, TTracked* const& Item, TCollectionNotification Action) {
    if (Action == cnRemoved) Heard.push_back({Item->Id, Alive.count(Item->Id) > 0});
  });
  L.reset();
  // Each object is told before it is freed, so a handler may still read the item it is given.
  EXPECT_EQ(Heard, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}}));
  EXPECT_TRUE(Alive.empty());
}

TEST_F(TOXCObjectListOfTest, WithoutOwnershipNothingIsFreed) {
  std::vector<TOwned<TTracked>> Keep;
  for (int I = 0; I < 3; ++I)
    Keep.emplace_back(new TTracked(&Alive, I));
  auto L = MakeOwned<TOXCObjectListOf<TTracked>>(false);
  EXPECT_FALSE(L->NotificationsEnabled());
  for (auto& K : Keep)
    L->Add(K.get());
  L->Delete(0);
  L->SetItem(0, Keep[0].get());
  L->Add(nullptr);
  L->SetOwnsObjects(true);  // from now on it owns: a nil item is ignored when removed
  EXPECT_TRUE(L->NotificationsEnabled());
  L->Delete(2);
  // Keep owns the objects still in the list, 0 and 2, so ownership must be off again before the
  // list goes, or they would be freed twice.
  L->SetOwnsObjects(false);
  L.reset();
  EXPECT_EQ(Alive, Ids({0, 1, 2}));
}

TEST_F(TOXCObjectListOfTest, DestructorWithoutFreeStillReleasesWhatItOwns) {
  // A list reached by its destructor alone (a member, or a half-made object) tells nobody but
  // frees what it owns.
  bool Told = false;
  {
    TOXCObjectListOf<TTracked> L(true);
    L.Add(new TTracked(&Alive, 1));
    L.Add(new TTracked(&Alive, 2));
    L.SetOnNotify([&](TObject*, TTracked* const&, TCollectionNotification) { Told = true; });
  }
  EXPECT_TRUE(Alive.empty());
  EXPECT_FALSE(Told);
  {
    TOXCObjectListOf<TTracked> L(false);
    // Declared after the list, so it dies first and the list's destructor runs with a pointer to a
    // dead object, which a list without ownership must not touch.
    TTracked Kept(&Alive, 3);
    L.Add(&Kept);
  }
  EXPECT_TRUE(Alive.empty());
}

TEST_F(TOXCObjectListOfTest, FailingHandlerLeaksNothing) {
  auto L = Owning(4);
  L->SetOnNotify([](TObject*, TTracked* const& Item, TCollectionNotification Action) {
    // Objects 0 and 2 both raise within one Clear. The caller gets a single EAbort, and all four
    // objects are still freed.
    if (Action == cnRemoved && Item->Id % 2 == 0) throw EAbort(u"refused");
  });
  EXPECT_THROW(L->Clear(), EAbort);
  EXPECT_TRUE(Alive.empty());
  EXPECT_EQ(L->Count(), 0);
  L->SetOnNotify(nullptr);
}

// A derived list whose own Notify keeps books: destruction must still reach it.
class TBookkeepingList : public TOXCListOf<Integer> {
 public:
  explicit TBookkeepingList(std::vector<Integer>* ALog) : Log(ALog) {}
  std::vector<Integer>* Log;

 protected:
  void Notify(const Integer& Item, TCollectionNotification Action) override {
    TOXCListOf<Integer>::Notify(Item, Action);
    Log->push_back(Action == cnAdded ? Item : -Item);
  }
  // With neither a handler nor ownership, notifications would stay off and Notify would not be
  // reached, so this class switches them on itself.
  void UpdateNotificationFlag() override { SetNotificationsEnabled(true); }
};

TEST(TOXCListOfTest, DerivedNotifyIsReachedFromCreationToDestruction) {
  std::vector<Integer> Log;
  {
    auto L = MakeOwned<TBookkeepingList>(&Log);
    L->Add(1);
    L->Add(2);
  }
  // In C++ a virtual call made from a base destructor no longer reaches a derived override. The -1
  // and -2 therefore show that the removals are told before destruction gets to the base class.
  EXPECT_EQ(Log, (std::vector<Integer>{1, 2, -1, -2}));
}

}  // namespace
