/*
 * Tests the hash containers of the collections unit: the dictionary with its probed slot table,
 * the hash set, the two-way map, the class map and the ring-based value cache. Comparers from
 * IdentityHash let a test choose the slot of a key and SlotHashes reads the table back, so growth,
 * probing and back-shifting removal can be checked slot by slot. TTracked objects keep their Id in
 * a shared set while they live, which turns ownership rules into comparisons of sets. Steps within
 * a test often build on the same container, so their order decides the expected counts and
 * capacities.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "OXC/Base/OXC.Classes.Collections.h"

#include "TestSupport.h"

namespace {

// An object that tells when it dies; Id also serves as its identity under TByIdComparer.
class TTracked : public TObject {
  OXC_CLASS(TTracked, TObject)
 public:
  // The set holds plain ids, so two living objects that share a set need different ids: the second
  // insert would change nothing and the first death would erase the id of both. The set must also
  // outlive the object, whose destructor writes to it.
  TTracked(std::set<int>* AAlive, int AId) : Alive(AAlive), Id(AId) { Alive->insert(Id); }
  ~TTracked() override { Alive->erase(Id); }
  std::set<int>* Alive;
  int Id;
};

// Integer keys whose comparer hash is the key itself, so that tests place keys in chosen
// slots: the stored hash of a small key k is k + 1, its home slot (k + 1) AND (slots - 1).
TIntfPtr<IEqualityComparer<Integer>> IdentityHash(int* Calls = nullptr) {
  // Both lambdas add to the same counter, so a count of zero proves that neither a hash nor a
  // comparison was asked for. The counter is held by pointer and must outlive the comparer.
  return TEqualityComparer<Integer>::Construct(
      [Calls](const Integer& L, const Integer& R) {
        if (Calls) ++*Calls;
        return L == R;
      },
      [Calls](const Integer& V) {
        if (Calls) ++*Calls;
        return V;
      });
}

template <class K, class V>
std::vector<Integer> SlotHashes(const TOXCDictionary<K, V>& D) {
  // Items() yields the raw slots in index order, the empty ones included. These show up as -1 in
  // the expected tables, so a result tells both which keys are left and where they lie.
  std::vector<Integer> R;
  for (const auto& Item : D.Items())
    R.push_back(Item.Hash);
  return R;
}

using TIntDict = TOXCDictionary<Integer, Integer>;

// ---------------------------------------------------------------------------------------------
TEST(TOXCDictionaryTest, StoredHashKeepsLow31BitsPlusOneAndNeverMarksEmpty) {
  // The stored value is Code + 1 with the sign bit masked off: -1 gives 0, the smallest Integer
  // gives 0x80000001 and so 1, and 0x7FFFFFFF gives 0x80000000 and so 0. The result is never
  // negative, which keeps it apart from the -1 of an empty slot.
  struct {
    Integer Code;
    Integer Stored;
  } Cases[] = {
      {0x7FFFFFFF, 0},          {-1, 0}, {0, 1}, {5, 6}, {std::numeric_limits<Integer>::min(), 1},
      {0x7FFFFFFE, 0x7FFFFFFF},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Code);
    auto D = MakeOwned<TIntDict>(0, IdentityHash());
    D->Add(C.Code, 1);
    std::vector<Integer> Stored;
    for (const auto& Item : *D)
      Stored.push_back(Item.Hash);
    EXPECT_EQ(Stored, std::vector<Integer>{C.Stored});
    EXPECT_TRUE(D->ContainsKey(C.Code));
  }
  // Two keys with the same stored hash stay apart through the comparer.
  auto D = MakeOwned<TIntDict>(0, IdentityHash());
  // Both keys are stored with hash 0 and so share a home slot. Only the equality function can tell
  // them apart, and a lookup that trusted the hash alone would return the value of the wrong key.
  D->Add(0x7FFFFFFF, 1);
  D->Add(-1, 2);
  Integer V = 0;
  EXPECT_TRUE(D->TryGetValue(-1, V));
  EXPECT_EQ(V, 2);
  EXPECT_TRUE(D->TryGetValue(0x7FFFFFFF, V));
  EXPECT_EQ(V, 1);
}

TEST(TOXCDictionaryTest, EmptyTableAndGrowthPoints) {
  int Calls = 0;
  auto D = MakeOwned<TIntDict>(0, IdentityHash(&Calls));
  EXPECT_EQ(D->Capacity(), 0);
  EXPECT_EQ(D->GrowThreshold(), 0);
  // The start value differs from the default, so the check for 0 below proves that a failed lookup
  // resets its output instead of leaving it alone.
  Integer V = 42;
  EXPECT_FALSE(D->TryGetValue(7, V));
  EXPECT_EQ(V, 0);
  EXPECT_FALSE(D->ContainsKey(7));
  D->Remove(7);
  EXPECT_FALSE(D->Extract(7, V));
  EXPECT_EQ(Calls, 0) << "an empty table never asks the comparer";

  // Slot count and threshold after each addition: the table grows when Count has reached
  // three quarters before the addition.
  struct {
    // Four slots have threshold 3, so the fourth addition finds Count at 3 and doubles the table
    // to eight slots with threshold 6. The seventh finds Count at 6 and doubles it to sixteen with
    // threshold 12.
    Integer Slots, Threshold;
  } After[] = {{4, 3}, {4, 3}, {4, 3}, {8, 6}, {8, 6}, {8, 6}, {16, 12}};
  for (Integer I = 0; I < 7; ++I) {
    D->Add(I * 100, I);
    EXPECT_EQ(D->Capacity(), After[I].Slots) << "after addition " << I + 1;
    EXPECT_EQ(D->GrowThreshold(), After[I].Threshold) << "after addition " << I + 1;
  }
  // Growth changes the slot mask and with it the home slots, so the entries must be placed anew.
  // These lookups, after two doublings, show that no key was lost on the way.
  for (Integer I = 0; I < 7; ++I) {
    EXPECT_TRUE(D->TryGetValue(I * 100, V));
    EXPECT_EQ(V, I);
  }
}

TEST(TOXCDictionaryTest, SetCapacityRoundsToPowersOfTwoAndAlwaysLeavesASlotEmpty) {
  struct {
    // Request is rounded up to a power of two of at least 4, while 0 on an empty table stays 0. If
    // Count would fill the result, it doubles once more: 4 items with request 4 get 8 slots, but 7
    // items with request 7 fit into 8 because one slot stays empty.
    Integer Count, Request, Slots;
  } Cases[] = {
      {0, 0, 0}, {0, 1, 4},  {0, 4, 4},   {0, 5, 8},  {0, 17, 32}, {3, 3, 4},
      {5, 8, 8}, {6, 6, 8},  {7, 7, 8},   {8, 8, 16},  // a full table would make a miss probe forever
      {4, 4, 8}, {9, 9, 16}, {3, 64, 64},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Count << " items, capacity " << C.Request);
    auto D = MakeOwned<TIntDict>();
    for (Integer I = 0; I < C.Count; ++I)
      D->Add(I, I);
    D->SetCapacity(C.Request);
    ASSERT_EQ(D->Capacity(), C.Slots);  // before any probe: a full table would never answer
    // Halves and quarters are added in integers: 8 slots give 4 + 2 = 6, and 0 slots give 0.
    EXPECT_EQ(D->GrowThreshold(), C.Slots / 2 + C.Slots / 4);
    EXPECT_FALSE(D->ContainsKey(1000));  // ends, also on a table shrunk to its count
    for (Integer I = 0; I < C.Count; ++I)
      EXPECT_TRUE(D->ContainsKey(I));
    // The next addition grows again when three quarters are reached.
    D->Add(1000, 0);
    EXPECT_TRUE(D->ContainsKey(1000));
    // Seven items in eight slots already exceed the threshold of 6. Growth must therefore trigger
    // on reaching or passing the threshold; a test for equality alone would let the eighth item
    // take the last empty slot.
    EXPECT_LT(D->Count(), D->Capacity());
  }

  auto D = MakeOwned<TIntDict>();
  D->Add(1, 1);
  D->Add(2, 2);
  try {
    // A capacity below Count is refused before anything changes, as the unchanged capacity of 4
    // and count of 2 show afterwards.
    D->SetCapacity(1);
    ADD_FAILURE() << "no exception";
  } catch (const EArgumentOutOfRangeException& E) {
    EXPECT_EQ(E.Message(), u"Argument out of range");
  }
  EXPECT_EQ(D->Capacity(), 4);
  EXPECT_EQ(D->Count(), 2);
  EXPECT_THROW(MakeOwned<TIntDict>(-1), EArgumentOutOfRangeException);
  EXPECT_THROW((MakeOwned<TOXCHashSet<Integer>>(nullptr, -1)), EArgumentOutOfRangeException);
}

// A lookup walks from the home slot and stops at the first empty one, so a removal may not leave a
// hole in front of entries that were pushed past their home. The entries behind the gap are
// therefore moved back where their home allows it.
TEST(TOXCDictionaryTest, RemovalShiftsTheClusterBackAcrossSlotZero) {
  // Eight slots and identity hashes: key k has home (k + 1) AND 7, so keys 5, 13 and 21 have
  // home 6, keys 6 and 14 home 7, keys 7 and 15 home 0. Each fixture, added in its order, makes
  // one cluster that wraps from slot 7 to slot 0.
  const std::vector<Integer> Mixed = {5, 13, 21, 6, 7};  // slots 6, 7, 0, 1, 2
  const std::vector<Integer> Homed = {5, 13, 7, 15, 6};  // slots 6, 7, 0, 1, 2
  const std::vector<Integer> Short = {5, 6, 14};         // slots 6, 7, 0
  struct {
    const std::vector<Integer>* Keys;
    Integer Removed;
    // An entry stays only if its home lies cyclically after the gap and up to its own slot;
    // otherwise it fills the gap, and its old slot becomes the new gap. The walk goes on past
    // entries that stay: removing 5 from Homed moves 13 to slot 6, leaves 7 and 15 where they are,
    // and still brings 6 from slot 2 to slot 7.
    std::vector<Integer> Slots;  // stored hashes afterwards
  } Cases[] = {
      // 13 and 21 move back to their home 6 in turn, 6 follows to its home 7, 7 to slot 0.
      {&Mixed, 5, {7, 8, -1, -1, -1, -1, 14, 22}},
      {&Mixed, 13, {7, 8, -1, -1, -1, -1, 6, 22}},
      // 6 (home 7) at slot 1 moves back into slot 0; 7 (home 0) then fills slot 1.
      {&Mixed, 21, {7, 8, -1, -1, -1, -1, 6, 14}},
      // 7 (home 0) does not lie after the gap at 1 up to its own slot: it moves into slot 1.
      {&Mixed, 6, {22, 8, -1, -1, -1, -1, 6, 14}},
      {&Mixed, 7, {22, 7, -1, -1, -1, -1, 6, 14}},
      // Past the wrap, 7 and 15 sit at or after their home 0 and stay; 6 (home 7) moves back.
      {&Homed, 13, {8, 16, -1, -1, -1, -1, 6, 7}},
      {&Homed, 5, {8, 16, -1, -1, -1, -1, 14, 7}},
      // 14 at slot 0 has home 7, after the gap at 6 cyclically: it stays.
      {&Short, 5, {15, -1, -1, -1, -1, -1, -1, 7}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "removing " << C.Removed << " of " << C.Keys->size());
    // Eight slots grow only once Count has reached 6, so the fixtures of at most five keys keep
    // the layout on which the slot numbers rest.
    auto D = MakeOwned<TIntDict>(8, IdentityHash());
    for (Integer K : *C.Keys)
      D->Add(K, K * 10);
    D->Remove(C.Removed);
    EXPECT_EQ(SlotHashes(*D), C.Slots);
    EXPECT_EQ(D->Count(), static_cast<Integer>(C.Keys->size()) - 1);
    EXPECT_FALSE(D->ContainsKey(C.Removed));
    for (Integer K : *C.Keys) {
      if (K == C.Removed) continue;
      Integer V = 0;
      EXPECT_TRUE(D->TryGetValue(K, V)) << K;
      EXPECT_EQ(V, K * 10);
    }
  }
}

TEST(TOXCDictionaryTest, MatchesAReferenceMapUnderClusteredHashes) {
  // Few distinct hashes make long clusters: the negative ones have their homes in the last
  // slots, so their clusters wrap to slot 0. Every removal must keep the rest findable.
  auto Clustered =
      TEqualityComparer<Integer>::Construct([](const Integer& L, const Integer& R) { return L == R; },
                                            [](const Integer& V) { return V % 26 - 13; });
  // Keys 0 to 199 map to 26 hash codes from -13 to 12, so up to eight keys share one code. Both
  // containers start without slots, so the run also passes through growth while clusters exist.
  auto D = MakeOwned<TIntDict>(0, Clustered);
  auto S = MakeOwned<TOXCHashSet<Integer>>(Clustered);
  std::map<Integer, Integer> Reference;
  // The fixed seed gives the same sequence on each run, so a step number in a failure message can
  // be reproduced.
  std::mt19937 Random(7);
  for (int Step = 0; Step < 3000; ++Step) {
    const Integer Key = static_cast<Integer>(Random() % 200);
    // Two of the four outcomes add or replace, one removes and one looks up. Additions outweigh
    // removals, which keeps the table well filled while its clusters keep changing.
    switch (Random() % 4) {
      case 0:
      case 1: {
        // Had must be read before Reference is updated; afterwards the key would be present in any
        // case and the expected result of the set's Add would be wrong.
        const bool Had = Reference.count(Key) == 1;
        D->AddOrSetValue(Key, Step);
        Reference[Key] = Step;
        ASSERT_EQ(S->Add(Key), !Had) << "step " << Step;
        break;
      }
      case 2:
        D->Remove(Key);
        ASSERT_EQ(S->Remove(Key), Reference.erase(Key) == 1) << "step " << Step;
        break;
      default: {
        Integer V = -1;
        const bool Found = D->TryGetValue(Key, V);
        ASSERT_EQ(Found, Reference.count(Key) == 1) << "step " << Step;
        if (Found) {
          ASSERT_EQ(V, Reference[Key]) << "step " << Step;
        }
        ASSERT_EQ(S->Contains(Key), Found) << "step " << Step;
      }
    }
    ASSERT_EQ(D->Count(), static_cast<Integer>(Reference.size()));
    ASSERT_EQ(S->GetCount(), D->Count());
    // A table that has not been written to has Count 0 and Capacity 0, so the bound is raised to 1
    // for it. From the first addition on, the check demands at least one empty slot.
    ASSERT_LT(D->Count(), std::max(D->Capacity(), 1));
  }
  std::map<Integer, Integer> Seen;
  for (const auto& Item : *D)
    Seen[Item.Key] = Item.Value;
  EXPECT_EQ(Seen, Reference);
}

TEST(TOXCDictionaryTest, OwnedValuesAreFreedOnEveryRemovalButExtraction) {
  std::set<int> Alive;
  auto D = MakeOwned<TOXCDictionary<Integer, TTracked*>>(TDictionaryOwnerships{doOwnsValues});
  for (int I = 1; I <= 4; ++I)
    D->Add(I, new TTracked(&Alive, I));

  // The new object carries Id 10 under key 1, so the set can tell the replacement from the object
  // it replaces.
  D->AddOrSetValue(1, new TTracked(&Alive, 10));
  EXPECT_EQ(Alive, (std::set<int>{2, 3, 4, 10})) << "the replaced value is freed";
  TTracked* Same = nullptr;
  ASSERT_TRUE(D->TryGetValue(1, Same));
  // Old and new value are the same pointer here. Freeing the old value without comparing the two
  // would leave the dictionary holding a dead object.
  D->AddOrSetValue(1, Same);
  EXPECT_EQ(Alive.count(10), 1u) << "setting the stored object again keeps it";

  TTracked* Out = nullptr;
  // Extraction ends the dictionary's ownership, so the caller has to free the object, as done
  // below.
  EXPECT_TRUE(D->Extract(2, Out));
  ASSERT_NE(Out, nullptr);
  EXPECT_EQ(Out->Id, 2);
  EXPECT_EQ(Alive.count(2), 1u) << "extraction hands the value out alive";
  Out->Free();

  D->Remove(3);
  EXPECT_EQ(Alive, (std::set<int>{4, 10}));
  D->Remove(3);  // a missing key does nothing

  D->Add(5, new TTracked(&Alive, 5));
  // The argument true keeps the slots while the pairs are freed. The table has eight because the
  // fourth addition at the top of the test doubled it; the plain Clear further down gives the
  // slots back and resets the threshold to 0.
  D->Clear(true);
  EXPECT_TRUE(Alive.empty());
  EXPECT_EQ(D->Count(), 0);
  EXPECT_EQ(D->Capacity(), 8) << "kept";
  D->Add(6, new TTracked(&Alive, 6));
  D->Clear();
  EXPECT_EQ(D->Capacity(), 0);
  EXPECT_EQ(D->GrowThreshold(), 0);

  D->Add(7, new TTracked(&Alive, 7));
  D.reset();
  EXPECT_TRUE(Alive.empty()) << "destruction frees what is owned";
}

TEST(TOXCDictionaryTest, OwnedKeysFreeTheStoredKeyNotTheProbe) {
  std::set<int> Alive;
  auto ById = TEqualityComparer<TTracked*>::Construct(
      [](TTracked* const& L, TTracked* const& R) { return L->Id == R->Id; },
      [](TTracked* const& V) { return V->Id; });
  std::vector<TTracked*> Notified;
  // The set and the vector are declared before the dictionary and so outlive it. That matters
  // because key 2 is still owned at the end of the test, and its destructor erases its id from
  // Alive.
  auto D = MakeOwned<TOXCDictionary<TTracked*, Integer>>(TDictionaryOwnerships{doOwnsKeys}, 0, ById);
  D->Add(new TTracked(&Alive, 1), 100);
  D->Add(new TTracked(&Alive, 2), 200);
  // The probe has the same Id as the stored key, so it needs a set of its own; in a shared one the
  // death of either object would look like the death of both.
  std::set<int> ProbeAlive;
  TTracked Probe(&ProbeAlive, 1);  // equal to the stored key 1, but another object
  D->SetOnKeyNotify([&](TObject*, TTracked* const& Key, TCollectionNotification Action) {
    if (Action == cnRemoved) Notified.push_back(Key);
  });
  D->Remove(&Probe);
  // The recorded pointer belongs to a key that has been freed by now. It may only be compared with
  // other addresses, not followed.
  ASSERT_EQ(Notified.size(), 1u);
  EXPECT_NE(Notified[0], &Probe);
  EXPECT_EQ(Alive, std::set<int>{2}) << "the stored key 1 is gone";
  EXPECT_EQ(ProbeAlive, std::set<int>{1}) << "the probe lives on";
  EXPECT_EQ(D->Count(), 1);
}

TEST(TOXCDictionaryTest, ErrorsTellThePlatformTextsAndChangeNothing) {
  auto D = MakeOwned<TOXCStringsDictionary>();
  D->Add(u"key", u"first");
  EXPECT_EQ(MessageOf<EListError>([&] { D->Add(u"key", u"second"); }), u"Duplicates not allowed");
  UnicodeString V;
  EXPECT_TRUE(D->TryGetValue(u"key", V));
  EXPECT_EQ(V, u"first");
  EXPECT_EQ(D->Count(), 1);

  // Only internal misuse reaches the removal core with a negative index.
  std::vector<TIntDict::TItem> Slots(4);
  EXPECT_EQ(MessageOf<EListError>([&] { ox_detail::HashRemoveAt(Slots, -1); }), u"Item not found");

  // Ownership needs an object type on the owned side, and the constructor itself raises the error
  // when the type does not fit. The second and third entries show that each side is judged by its
  // own type: object keys do not help integer values.
  std::pair<const char*, std::function<void()>> Casts[] = {
      {"owned keys of a plain type", [] { MakeOwned<TIntDict>(TDictionaryOwnerships{doOwnsKeys}); }},
      {"owned values of a plain type",
       [] { MakeOwned<TOXCDictionary<TObject*, Integer>>(TDictionaryOwnerships{doOwnsValues}); }},
      {"owned string values", [] { MakeOwned<TOXCStringsDictionary>(TDictionaryOwnerships{doOwnsValues}); }},
      {"map owning integer keys",
       [] { MakeOwned<TOXCMap<Integer, TObject*>>(TDictionaryOwnerships{doOwnsKeys}); }},
      {"cache owning integers", [] { MakeOwned<TOXCValueCacheManager<Integer, Integer>>(4, true, nullptr); }},
  };
  for (auto& [Name, F] : Casts) {
    SCOPED_TRACE(Name);
    try {
      F();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidCast& E) {
      EXPECT_EQ(E.Message(), u"Invalid class typecast");
    }
  }
  // Objects on both sides may be owned.
  EXPECT_NO_THROW((MakeOwned<TOXCObjectDictionary>(TDictionaryOwnerships{doOwnsKeys, doOwnsValues})));
}

TEST(TOXCDictionaryTest, NotificationsKeyThenValueAfterTheTableIsConsistent) {
  struct TEntry {
    char Side;
    UnicodeString Item;
    TCollectionNotification Action;
    // Count as the handler sees it shows whether the table was already updated when the event ran:
    // an addition reports the new count, a removal the reduced one.
    Integer CountThen;
    bool operator==(const TEntry&) const = default;
  };
  std::vector<TEntry> Log;
  auto D = MakeOwned<TOXCStringsDictionary>();
  D->SetOnKeyNotify([&](TObject* Sender, const UnicodeString& K, TCollectionNotification A) {
    Log.push_back({'k', K, A, static_cast<TOXCStringsDictionary*>(Sender)->Count()});
  });
  D->SetOnValueNotify([&](TObject* Sender, const UnicodeString& V, TCollectionNotification A) {
    Log.push_back({'v', V, A, static_cast<TOXCStringsDictionary*>(Sender)->Count()});
  });
  // The steps share one dictionary, so each relies on the state left by the one before. Replacing
  // the value of an existing key tells only the value side, first cnRemoved for the old value and
  // then cnAdded for the new one.
  struct {
    const char* Name;
    std::function<void()> Call;
    std::vector<TEntry> Expected;
  } Steps[] = {
      {"Add", [&] { D->Add(u"a", u"1"); }, {{'k', u"a", cnAdded, 1}, {'v', u"1", cnAdded, 1}}},
      {"AddOrSetValue new",
       [&] { D->AddOrSetValue(u"b", u"2"); },
       {{'k', u"b", cnAdded, 2}, {'v', u"2", cnAdded, 2}}},
      {"AddOrSetValue existing",
       [&] { D->AddOrSetValue(u"a", u"3"); },
       {{'v', u"1", cnRemoved, 2}, {'v', u"3", cnAdded, 2}}},
      {"Extract",
       [&] {
         UnicodeString V;
         D->Extract(u"b", V);
       },
       {{'k', u"b", cnExtracted, 1}, {'v', u"2", cnExtracted, 1}}},
      {"Remove", [&] { D->Remove(u"a"); }, {{'k', u"a", cnRemoved, 0}, {'v', u"3", cnRemoved, 0}}},
      {"Remove missing", [&] { D->Remove(u"a"); }, {}},
      {"Clear",
       [&] {
         D->Add(u"c", u"4");
         // Drops the events of the addition, so that only those of Clear are compared. Both of
         // these see Count 0, since the table is emptied before the handlers run.
         Log.clear();
         D->Clear();
       },
       {{'k', u"c", cnRemoved, 0}, {'v', u"4", cnRemoved, 0}}},
  };
  for (auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    Log.clear();
    S.Call();
    EXPECT_EQ(Log, S.Expected);
  }
}

TEST(TOXCDictionaryTest, AFailingHandlerPropagatesAfterTheOwnedValueIsFreed) {
  std::set<int> Alive;
  auto D = MakeOwned<TOXCDictionary<Integer, TTracked*>>(TDictionaryOwnerships{doOwnsValues});
  for (int I = 1; I <= 3; ++I)
    D->Add(I, new TTracked(&Alive, I));
  // Key 3 is let through, so the later Clear meets one pair whose handler throws and one whose
  // handler does not. Both values must be freed whichever comes first.
  D->SetOnKeyNotify([](TObject*, const Integer& K, TCollectionNotification A) {
    if (A == cnRemoved && K != 3) throw EAbort(u"refused");
  });
  EXPECT_THROW(D->Remove(1), EAbort);
  // The removal stands although its handler threw: the pair has left the table and its value is
  // freed. A caller that catches the error must not expect to find the key again.
  EXPECT_EQ(D->Count(), 2);
  EXPECT_FALSE(D->ContainsKey(1));
  EXPECT_EQ(Alive, (std::set<int>{2, 3}));
  // Clearing goes through every pair before it raises the first error.
  EXPECT_THROW(D->Clear(), EAbort);
  EXPECT_TRUE(Alive.empty());
  EXPECT_EQ(D->Count(), 0);
}

TEST(TOXCDictionaryTest, EnumeratorsWalkTheSlotsInOrder) {
  auto D = MakeOwned<TIntDict>(8, IdentityHash());
  // Stored hashes 6, 3 and 8: slots 6, 3 and 0 of eight.
  D->Add(5, 50);
  // The keys are added in an order that differs from their slot order, so the expected 7, 2, 5 can
  // only come from walking the slots.
  D->Add(2, 20);
  D->Add(7, 70);
  const std::vector<Integer> Keys = {7, 2, 5};
  const std::vector<Integer> Values = {70, 20, 50};

  std::vector<Integer> K, V, EnumK, EnumV;
  for (Integer Key : D->GetKeys())
    K.push_back(Key);
  TIntfPtr<IOXCEnumerable<Integer>> ValuesEnum = D->GetValues();
  TIntfPtr<IOXCEnumerator<Integer>> E = ValuesEnum->GetEnumerator();
  // The two pointers have different interface types, so both are converted to IInterface before
  // their identity is compared.
  EXPECT_EQ(static_cast<IInterface*>(E.Get()), static_cast<IInterface*>(ValuesEnum.Get()))
      << "the values enumerate themselves";
  while (E->MoveNext())
    V.push_back(E->GetCurrent());
  // Asking again after the end must keep answering false and must not start a new walk.
  EXPECT_FALSE(E->MoveNext());
  EXPECT_THROW(E->GetCurrent(), EArgumentOutOfRangeException) << "past the end";
  D->Enum([&](const Integer& Key, const Integer& Value) {
    EnumK.push_back(Key);
    EnumV.push_back(Value);
  });
  EXPECT_EQ(K, Keys);
  EXPECT_EQ(V, Values);
  EXPECT_EQ(EnumK, Keys);
  EXPECT_EQ(EnumV, Values);
  EXPECT_EQ(D->ToArray(), (std::vector<TPair<Integer, Integer>>{{7, 70}, {2, 20}, {5, 50}}));

  auto Empty = MakeOwned<TIntDict>();
  EXPECT_TRUE(Empty->ToArray().empty());
  EXPECT_FALSE(Empty->GetEnumerator()->MoveNext());
  for (Integer Key : Empty->GetKeys())
    ADD_FAILURE() << Key;
}

// ---------------------------------------------------------------------------------------------
TEST(TOXCHashSetTest, AddRemoveAndContainsReportThroughTheirResults) {
  auto S = MakeOwned<TOXCHashSet<UnicodeString>>();
  struct {
    char Op;
    const char16_t* Item;
    bool Result;
  } Steps[] = {
      {'+', u"a", true},  {'+', u"a", false}, {'+', u"b", true},  {'?', u"a", true},  {'?', u"c", false},
      {'-', u"c", false}, {'-', u"a", true},  {'-', u"a", false}, {'?', u"a", false}, {'+', u"a", true},
  };
  // The operations run in order on one set: the second '+' of "a" fails because the first one
  // stored it, and the last one succeeds because "a" was removed in between.
  for (const auto& St : Steps) {
    SCOPED_TRACE(testing::Message() << St.Op << StringToUTF8(St.Item));
    bool R = St.Op == '+' ? S->Add(St.Item) : St.Op == '-' ? S->Remove(St.Item) : S->Contains(St.Item);
    EXPECT_EQ(R, St.Result);
  }
  EXPECT_EQ(S->GetCount(), 2);
  auto Items = S->ToArray();
  // The array comes in slot order, which depends on the string hashes, so it is sorted before the
  // comparison.
  std::sort(Items.begin(), Items.end());
  EXPECT_EQ(Items, (std::vector<UnicodeString>{u"a", u"b"}));

  // Growth as in the dictionary; Clear releases the slots.
  for (Integer I = 0; I < 4; ++I)
    S->Add(UnicodeString(1, static_cast<Char>(u'p' + I)));
  // Six items are stored now. The fourth found Count at 3 of 4 slots and doubled the table; the
  // sixth found 5, still below the threshold of 6.
  EXPECT_EQ(S->Capacity(), 8);
  S->Clear();
  EXPECT_EQ(S->GetCount(), 0);
  EXPECT_EQ(S->Capacity(), 0);
  EXPECT_FALSE(S->Contains(u"a"));
  EXPECT_TRUE(S->ToArray().empty());
}

// ---------------------------------------------------------------------------------------------
TEST(TOXCMapTest, ADuplicateOnEitherSideRaisesAndLeavesNothingOfTheSecondPair) {
  std::set<int> Alive;
  auto M = MakeOwned<TOXCMap<UnicodeString, TTracked*>>(TDictionaryOwnerships{doOwnsValues});
  auto* First = new TTracked(&Alive, 1);
  M->Add(u"one", First);

  auto* Second = new TTracked(&Alive, 2);
  // The key is new but the value is not, so the pair must be refused as a whole. If "two" had
  // already entered the key side, both directions would disagree from then on.
  EXPECT_EQ(MessageOf<EListError>([&] { M->Add(u"two", First); }), u"Duplicates not allowed")
      << "value again";
  EXPECT_EQ(MessageOf<EListError>([&] { M->Add(u"one", Second); }), u"Duplicates not allowed") << "key again";

  EXPECT_EQ(M->KeyToValue().Count(), 1);
  EXPECT_EQ(M->ValueToKey().Count(), 1);
  TTracked* V = nullptr;
  EXPECT_TRUE(M->KeyToValue().TryGetValue(u"one", V));
  EXPECT_EQ(V, First);
  UnicodeString K;
  EXPECT_TRUE(M->ValueToKey().TryGetValue(First, K));
  EXPECT_EQ(K, u"one");
  EXPECT_FALSE(M->KeyToValue().ContainsKey(u"two"));
  EXPECT_FALSE(M->ValueToKey().ContainsKey(Second));
  EXPECT_EQ(Alive, (std::set<int>{1, 2})) << "a failed addition frees nothing";

  // The same key and object that took part in failed additions are now accepted, so neither
  // failure left a trace. Until this call succeeds, Second does not belong to the map.
  M->Add(u"two", Second);
  EXPECT_TRUE(M->ValueToKey().TryGetValue(Second, K));
  EXPECT_EQ(K, u"two");
  M->Clear();
  EXPECT_TRUE(Alive.empty());
  EXPECT_EQ(M->ValueToKey().Count(), 0);

  M->Add(u"three", new TTracked(&Alive, 3));
  M.reset();
  EXPECT_TRUE(Alive.empty());

  auto Strings = MakeOwned<TOXCStringsMap>();
  Strings->Add(u"en", u"English");
  EXPECT_EQ(MessageOf<EListError>([&] { Strings->Add(u"uk", u"English"); }), u"Duplicates not allowed");
  EXPECT_FALSE(Strings->KeyToValue().ContainsKey(u"uk"));
}

// ---------------------------------------------------------------------------------------------
class TShape : public TObject {
  OXC_CLASS(TShape, TObject)
};
class TPolygon : public TShape {
  OXC_CLASS(TPolygon, TShape)
};
class TSquare : public TPolygon {
  OXC_CLASS(TSquare, TPolygon)
};

TEST(TOXCClassMapTest, AnswersWithTheNearestRegisteredAncestor) {
  auto M = MakeOwned<TOXCClassMap<UnicodeString>>();
  M->Add(TShape::StaticClass(), u"shape");
  // TPolygon, between the two registered classes, is left out on purpose: its lookup has to climb
  // to TShape. TObject lies above both and finds nothing.
  M->Add(TSquare::StaticClass(), u"square");
  EXPECT_EQ(MessageOf<EListError>([&] { M->Add(TShape::StaticClass(), u"again"); }),
            u"Duplicates not allowed");

  struct {
    TClass Class;
    bool Found;
    const char16_t* Value;
  } Cases[] = {
      {TSquare::StaticClass(), true, u"square"},
      {TPolygon::StaticClass(), true, u"shape"},
      {TShape::StaticClass(), true, u"shape"},
      {TObject::StaticClass(), false, u""},
      {nullptr, false, u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Class ? StringToUTF8(C.Class->Name) : "nil");
    // The preset text shows that a miss overwrites the output with an empty string.
    UnicodeString V = u"stale";
    EXPECT_EQ(M->TryGetValue(C.Class, V), C.Found);
    EXPECT_EQ(V, C.Value);
  }
  TSquare Square;
  TPolygon Polygon;
  UnicodeString V;
  // The cast selects the overload that takes an object. The static type is then only TObject, so
  // the answer "square" must come from the class of the object at run time.
  EXPECT_TRUE(M->TryGetValue(static_cast<TObject*>(&Square), V));
  EXPECT_EQ(V, u"square");
  EXPECT_TRUE(M->TryGetValue(static_cast<TObject*>(&Polygon), V));
  EXPECT_EQ(V, u"shape");
  // A nil object is looked up like a nil class: it is not found at first, and it gets a value of
  // its own once nil has been registered below.
  EXPECT_FALSE(M->TryGetValue(static_cast<TObject*>(nullptr), V));
  M->Add(nullptr, u"nil");
  EXPECT_TRUE(M->TryGetValue(static_cast<TObject*>(nullptr), V));
  EXPECT_EQ(V, u"nil");
}

// ---------------------------------------------------------------------------------------------
// A cache that records what leaves it, in order.
class TRecordingCache : public TOXCValueCacheManager<Integer, UnicodeString> {
  using TBase = TOXCValueCacheManager<Integer, UnicodeString>;
  // The alias TBase is needed for this macro, because the comma between the template arguments
  // would otherwise split them into two macro arguments.
  OXC_CLASS(TRecordingCache, TBase)
 public:
  TRecordingCache(Integer ACapacity, std::vector<UnicodeString>* ARemoved)
      : TBase(ACapacity), Removed(ARemoved) {}
  std::vector<UnicodeString>* Removed;

 protected:
  void DoRemove(const UnicodeString& Value) override { Removed->push_back(Value); }
};

TEST(TOXCValueCacheTest, EvictsTheOldestAdditionOnceTheRingIsFull) {
  std::vector<UnicodeString> Removed;
  auto C = MakeOwned<TRecordingCache>(2, &Removed);
  EXPECT_EQ(C->Capacity(), 4) << "at least four ring slots";
  for (Integer K = 1; K <= 4; ++K)
    C->Add(K, u"v" + ASCIIToString(std::to_string(K)));
  EXPECT_TRUE(Removed.empty());
  UnicodeString V;
  EXPECT_TRUE(C->Get(1, V));  // a lookup does not save the key from eviction
  // The four additions filled the ring, so the fifth comes back to the first slot and pushes out
  // key 1, even though that key was read just before.
  C->Add(5, u"v5");
  EXPECT_EQ(Removed, std::vector<UnicodeString>{u"v1"});
  V = u"stale";
  EXPECT_FALSE(C->Get(1, V));
  EXPECT_EQ(V, u"");
  for (Integer K = 2; K <= 5; ++K)
    EXPECT_TRUE(C->Get(K, V)) << K;

  // Destruction passes every cached value through DoRemove once.
  Removed.clear();
  C.reset();
  std::sort(Removed.begin(), Removed.end());
  EXPECT_EQ(Removed, (std::vector<UnicodeString>{u"v2", u"v3", u"v4", u"v5"}));
}

TEST(TOXCValueCacheTest, ARepeatedKeyTakesASecondRingSlot) {
  std::vector<UnicodeString> Removed;
  auto C = MakeOwned<TRecordingCache>(4, &Removed);
  // The ring slots receive the keys 1, 2, 1, 3 and the cursor wraps to 0. Replacing a value does
  // not reuse the slot of its key, so key 1 sits in slots 0 and 2 while the dictionary holds it
  // once.
  C->Add(1, u"a");
  C->Add(2, u"b");
  C->Add(1, u"a2");  // replaces: the old value leaves at once
  EXPECT_EQ(Removed, std::vector<UnicodeString>{u"a"});
  C->Add(3, u"c");
  EXPECT_EQ(C->Cursor(), 0);
  Removed.clear();
  // The cursor reaches the older slot of key 1: the key goes with its current value.
  C->Add(4, u"d");
  EXPECT_EQ(Removed, std::vector<UnicodeString>{u"a2"});
  UnicodeString V;
  EXPECT_FALSE(C->Get(1, V));
  // The newer slot of key 1 evicts nothing when its turn comes.
  C->Add(5, u"e");  // evicts 2
  Removed.clear();
  // Slot 2 still names key 1, but that key left the dictionary with the addition of 4, so nothing
  // is evicted. Keys 3, 4, 5 and 6 remain, one for each ring slot.
  C->Add(6, u"f");  // slot of the second 1
  EXPECT_TRUE(Removed.empty());
  EXPECT_EQ(C->Data().Count(), 4);
}

TEST(TOXCValueCacheTest, OnRemoveTakesOverFromOwnership) {
  std::set<int> Alive;
  std::vector<TTracked*> Handed;
  // The second argument asks the cache to own its values. The capacity of 0 goes to the dictionary
  // unchanged, while the ring is raised to its minimum of four slots.
  auto C = MakeOwned<TOXCValueCacheManager<Integer, TTracked*>>(0, true, nullptr);
  EXPECT_EQ(C->Data().Capacity(), 0) << "the dictionary gets the capacity as asked";
  EXPECT_EQ(C->Capacity(), 4);
  C->SetOnRemove([&](TObject* Sender, TTracked* const& Value) {
    EXPECT_EQ(Sender, C.get());
    Handed.push_back(Value);
  });
  for (int I = 1; I <= 5; ++I)
    C->Add(I, new TTracked(&Alive, I));
  ASSERT_EQ(Handed.size(), 1u);
  EXPECT_EQ(Handed[0]->Id, 1);
  EXPECT_EQ(Alive.count(1), 1u) << "the event, not the cache, disposes of it";
  // With the event set, the evicted object is handed over alive even by an owning cache, so the
  // handler's side has to free it.
  Handed[0]->Free();
  Handed.clear();

  // Without the event an owning cache frees what leaves it.
  C->SetOnRemove(nullptr);
  C->Add(6, new TTracked(&Alive, 6));
  EXPECT_EQ(Alive, (std::set<int>{3, 4, 5, 6}));
  C.reset();
  EXPECT_TRUE(Alive.empty());
}

}  // namespace
