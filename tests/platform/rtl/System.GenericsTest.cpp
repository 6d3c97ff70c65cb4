/*
 * Exercises default and constructed comparers, array sorting, the growth rule for collections, and
 * pairs. Compile-time checks come first and fix which element types count as managed, that is, may
 * not be moved as raw memory. The comparer tests go from the order of each kind of type to
 * equality with matching hashes, then to lifetime and interface ids. The sort tests build on those
 * comparers, including some whose answers contradict each other. The growth hook is a global, so
 * the test that sets it also puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "platform/rtl/System.Generics.h"

namespace {

constexpr Integer MaxInt = std::numeric_limits<Integer>::max();
constexpr Integer MinInt = std::numeric_limits<Integer>::min();

// An Integer followed by a Double usually leaves padding between the two, and for that reason the
// default comparers refuse this type when they are used.
struct TPlain {
  Integer A;
  Double B;
};
// Two Integers leave no padding, so equal values have equal bytes and can be compared and hashed
// as raw memory.
struct TBytesOnly {
  Integer A;
  Integer B;
};
struct TWithDefaults {
  Integer A = 7;
};
// Only Key takes part in the order. Records with the same Key and different names count as equal,
// which lets the tests tell this operator from a comparison of all members.
struct TOrdered {
  Integer Key;
  UnicodeString Name;
  friend bool operator<(const TOrdered& L, const TOrdered& R) { return L.Key < R.Key; }
};

// Which element types may be moved as raw memory.
static_assert(!IsManagedType<Integer> && !IsManagedType<Double> && !IsManagedType<TObject*>);
static_assert(!IsManagedType<TPlain> && !IsManagedType<TPair<Integer, Double>>);
static_assert(IsManagedType<UnicodeString> && IsManagedType<TIntfPtr<IInterface>>);
static_assert(IsManagedType<TNotifyEvent> && IsManagedType<TOrdered>);
// Zero bytes are not this type's default value, so it must not be reset by a zero fill.
static_assert(IsManagedType<TWithDefaults>);

class TCounted : public TInterfacedObject {
 public:
  // The counter belongs to the caller and has to outlive the object, since the destructor writes
  // to it.
  explicit TCounted(int* ADestroyed) : FDestroyed(ADestroyed) {}
  ~TCounted() override { ++*FDestroyed; }

 private:
  int* FDestroyed;
};

template <class T>
Integer Cmp(const T& L, const T& R) {
  return TComparer<T>::Default()->Compare(L, R);
}

TEST(ComparerTest, DefaultOrdersByTheTypesOwnOrder) {
  // Integers compare without subtraction, which would overflow at the extremes.
  EXPECT_EQ(Cmp<Integer>(MinInt, MaxInt), -1);
  EXPECT_EQ(Cmp<Integer>(MaxInt, MinInt), 1);
  EXPECT_EQ(Cmp<Integer>(-5, -5), 0);
  EXPECT_EQ(Cmp<Int64>(std::numeric_limits<Int64>::min(), 1), -1);
  // Read as signed numbers these would be -1 and 1, and the result would be reversed.
  EXPECT_EQ(Cmp<Cardinal>(0xFFFFFFFFu, 1u), 1);
  // The two zeros differ in their bits, so a comparison by bytes would not give 0 here.
  EXPECT_EQ(Cmp<Double>(-0.0, 0.0), 0);
  EXPECT_EQ(Cmp<Double>(1.5, 2.5), -1);
  EXPECT_EQ(Cmp<Double>(-1e300, -2e300), 1);

  // Strings compare ordinally, by UTF-16 code unit: no case folding, and a surrogate (D800)
  // sorts below U+FFFF although its code point is higher.
  struct {
    const char16_t* L;
    const char16_t* R;
    Integer Expected;
  } Strings[] = {
      {u"B", u"a", -1}, {u"a", u"ab", -1}, {u"", u"", 0}, {u"abc", u"abc", 0}, {u"\U00010000", u"\uFFFF", -1},
      {u"z", u"Z", 1},
  };
  for (const auto& C : Strings)
    EXPECT_EQ(Cmp<UnicodeString>(C.L, C.R), C.Expected) << StringToUTF8(C.L) << " ? " << StringToUTF8(C.R);
  // Bytes of 8-bit strings are unsigned.
  EXPECT_EQ(Cmp<AnsiString>("\x80", "a"), 1);

  // A type with its own operator< is ordered by it.
  EXPECT_EQ(Cmp<TOrdered>({1, u"z"}, {2, u"a"}), -1);
  EXPECT_EQ(Cmp<TOrdered>({2, u"z"}, {2, u"a"}), 0);
  // Plain data without padding or operators compares by bytes.
  EXPECT_EQ(Cmp<TBytesOnly>({1, 2}, {1, 2}), 0);
  EXPECT_NE(Cmp<TBytesOnly>({1, 2}, {2, 2}), 0);
  EXPECT_EQ(TEqualityComparer<TBytesOnly>::Default()->GetHashCode({1, 2}),
            TEqualityComparer<TBytesOnly>::Default()->GetHashCode({1, 2}));
}

TEST(ComparerTest, PointersObjectsAndInterfacesCompareByIdentity) {
  TObject Objects[2];
  EXPECT_EQ(Cmp<TObject*>(&Objects[0], &Objects[0]), 0);
  // Elements of one array have ascending addresses, so the sign is known. The interface objects
  // below are created separately and may lie in either order, so for them the test only asks that
  // swapping the arguments flips the sign.
  EXPECT_EQ(Cmp<TObject*>(&Objects[0], &Objects[1]), -1);
  EXPECT_EQ(Cmp<TObject*>(nullptr, &Objects[0]), -1);

  int Destroyed = 0;
  TIntfPtr<IInterface> A(CreateObject<TCounted>(&Destroyed));
  TIntfPtr<IInterface> A2 = A;
  TIntfPtr<IInterface> B(CreateObject<TCounted>(&Destroyed));
  EXPECT_EQ(Cmp(A, A2), 0);
  EXPECT_NE(Cmp(A, B), 0);
  EXPECT_EQ(Cmp(A, B), -Cmp(B, A));
  EXPECT_NE(Cmp(A, TIntfPtr<IInterface>()), 0);

  auto Eq = TEqualityComparer<TIntfPtr<IInterface>>::Default();
  EXPECT_TRUE(Eq->Equals(A, A2));
  EXPECT_FALSE(Eq->Equals(A, B));
  EXPECT_EQ(Eq->GetHashCode(A), Eq->GetHashCode(A2));
  // A and A2 hold two references and this call adds the third; a reference kept by a comparer
  // would show as 4 or more. The release takes the extra one back, or the object would outlive its
  // smart pointers.
  EXPECT_EQ(A->_AddRef(), 3);  // the comparers took no references of their own
  A->_Release();
}

TEST(ComparerTest, DefaultEqualityAgreesWithItsHash) {
  auto Str = TEqualityComparer<UnicodeString>::Default();
  UnicodeString S1 = u"a text long enough to live on the heap";
  UnicodeString S2 = S1;
  S2[0] = u'a';  // a separate buffer with the same text
  EXPECT_TRUE(Str->Equals(S1, S2));
  EXPECT_EQ(Str->GetHashCode(S1), Str->GetHashCode(S2));
  EXPECT_FALSE(Str->Equals(u"abc", u"ABC"));
  EXPECT_NE(Str->GetHashCode(u"abc"), Str->GetHashCode(u"abd"));

  auto Dbl = TEqualityComparer<Double>::Default();
  EXPECT_TRUE(Dbl->Equals(0.0, -0.0));
  EXPECT_EQ(Dbl->GetHashCode(0.0), Dbl->GetHashCode(-0.0));

  // Consecutive integers must spread over the low bits, which pick a hash table's slots.
  auto Int = TEqualityComparer<Integer>::Default();
  // Multiples of 1024 share their ten low bits, so a hash that returned the value itself would put
  // all 64 into slot 0. More than half of the slots have to be hit.
  std::vector<bool> Seen(64);
  for (Integer I = 0; I < 64; ++I)
    Seen[static_cast<uint32_t>(Int->GetHashCode(I * 1024)) % 64] = true;
  EXPECT_GT(std::count(Seen.begin(), Seen.end(), true), 32);

  auto Ord = TEqualityComparer<TOrdered>::Default();
  // The operator ranks neither record before the other, so they are equal and must hash alike. If
  // the name went into the hash, a hash table could miss a key that it holds.
  EXPECT_TRUE(Ord->Equals({3, u"x"}, {3, u"y"}));
  EXPECT_EQ(Ord->GetHashCode({3, u"x"}), Ord->GetHashCode({3, u"y"}));

  auto Ev = TEqualityComparer<TNotifyEvent>::Default();
  TNotifyEvent E1 = [](TObject*) {};
  TNotifyEvent E2 = E1;
  EXPECT_TRUE(Ev->Equals(E1, E2));
  // Each lambda expression has a type of its own, so an identical empty body does not make the
  // events equal.
  EXPECT_FALSE(Ev->Equals(E1, [](TObject*) {}));
}

TEST(ComparerTest, ConstructedComparersAreCountedAndCallTheFunction) {
  int Calls = 0;
  {
    // The function passes its arguments on swapped, which turns the default order round:
    // Compare(1, 2) asks for Cmp(2, 1) and gives 1.
    TIntfPtr<IComparer<Integer>> Desc =
        TComparer<Integer>::Construct([&](const Integer& L, const Integer& R) {
          ++Calls;
          return Cmp(R, L);
        });
    EXPECT_EQ(Desc->Compare(1, 2), 1);
    TIntfPtr<IComparer<Integer>> Copy = Desc;
    // Desc and Copy share one object with two references, and this call adds a third. The release
    // below is needed for the object to be freed at the end of the block.
    EXPECT_EQ(Copy->_AddRef(), 3);
    Copy->_Release();
  }  // the last reference frees it; the leak checker sees it otherwise
  EXPECT_EQ(Calls, 1);

  // Equality and hash both rest on the length alone, so they agree with each other: strings of
  // three letters are equal, and one of four hashes to 4.
  auto Eq = TEqualityComparer<UnicodeString>::Construct(
      [](const UnicodeString& L, const UnicodeString& R) { return L.size() == R.size(); },
      [](const UnicodeString& V) { return static_cast<Integer>(V.size()); });
  EXPECT_TRUE(Eq->Equals(u"abc", u"xyz"));
  EXPECT_EQ(Eq->GetHashCode(u"abcd"), 4);

  // A missing function is refused when the comparer is made, not at the first comparison.
  EXPECT_THROW(TComparer<Integer>::Construct(nullptr), EArgumentNilException);
  EXPECT_THROW(TEqualityComparer<Integer>::Construct(nullptr, nullptr), EArgumentNilException);
}

TEST(ComparerTest, DefaultIsOneUncountedInstancePerType) {
  // The raw pointer stays usable without holding a reference, because the default instance is not
  // counted: _AddRef and _Release answer -1, and a surplus release does not destroy it.
  IComparer<Integer>* D = TComparer<Integer>::Default().Get();
  EXPECT_EQ(D, TComparer<Integer>::Default().Get());
  EXPECT_EQ(D->_AddRef(), -1);
  EXPECT_EQ(D->_Release(), -1);
  EXPECT_EQ(TEqualityComparer<Integer>::Default()->_Release(), -1);
}

TEST(ComparerTest, EachGenericInstanceHasItsOwnInterfaceId) {
  EXPECT_FALSE(IComparer<Integer>::IID == IComparer<Int64>::IID);
  EXPECT_FALSE(IComparer<Integer>::IID == IEqualityComparer<Integer>::IID);
  EXPECT_FALSE(IComparer<UnicodeString>::IID == IInterface::IID);

  // Queries by id find exactly the instance that the object implements.
  TIntfPtr<IComparer<Integer>> C =
      TComparer<Integer>::Construct([](const Integer&, const Integer&) { return 0; });
  IInterface* Base = C.Get();
  EXPECT_EQ(Supports<IComparer<Int64>>(Base), nullptr);
  void* Out = nullptr;
  EXPECT_EQ(Base->QueryInterface(IComparer<Integer>::IID, &Out), S_OK);
  EXPECT_EQ(Out, static_cast<void*>(C.Get()));
  EXPECT_EQ(Base->QueryInterface(IComparer<Int64>::IID, &Out), E_NOINTERFACE);
  // The base interface's own id is not taken over by a generic instance.
  EXPECT_EQ(Base->QueryInterface(IInterface::IID, &Out), S_OK);
  EXPECT_NE(Out, nullptr);
}

TEST(ComparerTest, TypesWithoutAnyComparisonRaiseWhenCompared) {
  // The string member rules out a comparison by bytes, and without an operator there is nothing
  // else to go by. Default() still hands out a comparer; the exception comes only when it is used.
  struct TOpaque {
    UnicodeString S;
  };
  auto C = TComparer<TOpaque>::Default();
  EXPECT_THROW(C->Compare({}, {}), ENotSupportedException);
  EXPECT_THROW(TEqualityComparer<TOpaque>::Default()->GetHashCode({}), ENotSupportedException);

  // Padding bytes hold anything, so two equal values of such a record would differ by bytes.
  TPlain A, B;
  // The two fills differ on purpose. After the members are set to equal values, any padding
  // between them can still hold 0x00 in one record and 0xFF in the other.
  std::memset(&A, 0x00, sizeof(A));
  std::memset(&B, 0xFF, sizeof(B));
  A.A = B.A = 1;
  A.B = B.B = 2.0;
  EXPECT_THROW(TComparer<TPlain>::Default()->Compare(A, B), ENotSupportedException);
  EXPECT_THROW(TEqualityComparer<TPlain>::Default()->Equals(A, B), ENotSupportedException);
}

// ---------------------------------------------------------------------------------------------
TEST(ArraySortTest, SortsEveryShapeOfInput) {
  // The fixed seed gives the same input in each run, so a failure can be repeated.
  std::mt19937 Rng(17);
  std::vector<std::vector<Integer>> Cases = {
      {},
      {1},
      {2, 1},
      {1, 2, 3, 4, 5},
      {5, 4, 3, 2, 1},
      {7, 7, 7, 7},
      {3, 1, 3, 1, 3, 1, 2},
      {MaxInt, MinInt, 0, -1, 1},
  };
  std::vector<Integer> Random(1000);
  for (Integer& V : Random)
    V = static_cast<Integer>(Rng() % 50);  // many duplicates
  Cases.push_back(Random);
  std::vector<Integer> Organ(999);
  // The first 500 places rise from 0 to 499; the other 499 are filled from the back and fall from
  // 498 to 0. A peak in the middle is a hard input for a quicksort that picks its pivot badly.
  std::iota(Organ.begin(), Organ.begin() + 500, 0);
  std::iota(Organ.rbegin(), Organ.rbegin() + 499, 0);
  Cases.push_back(Organ);

  // Values is a copy, so the sort under test and std::sort start from the same input.
  for (auto Values : Cases) {
    auto Expected = Values;
    std::sort(Expected.begin(), Expected.end());
    TArray::Sort(Values);
    EXPECT_EQ(Values, Expected);
  }

  std::vector<UnicodeString> Words = {u"pear", u"Apple", u"apple", u"fig", u""};
  TArray::Sort(Words, TComparer<UnicodeString>::Default());
  EXPECT_EQ(Words, (std::vector<UnicodeString>{u"", u"Apple", u"apple", u"fig", u"pear"}));
}

TEST(ArraySortTest, SortsOnlyTheGivenRangeAndChecksIt) {
  std::vector<Integer> V = {9, 8, 7, 6, 5, 4};
  // Index 1 and count 3 cover 8, 7, 6, which become 6, 7, 8. The items on both sides stay where
  // they are.
  TArray::Sort(V, TComparer<Integer>::Default(), 1, 3);
  EXPECT_EQ(V, (std::vector<Integer>{9, 6, 7, 8, 5, 4}));
  TArray::Sort(V, TComparer<Integer>::Default(), 6, 0);  // empty range at the end

  // With six items, {5, 2} reaches one too far. For {MaxInt, 1} the sum of index and count does
  // not fit an Integer, so a check that simply adds them could let it through.
  struct {
    Integer Index, Count;
  } Bad[] = {{-1, 2}, {0, -1}, {0, 7}, {5, 2}, {MaxInt, 1}};
  for (auto B : Bad) {
    EXPECT_THROW(TArray::Sort(V, TComparer<Integer>::Default(), B.Index, B.Count),
                 EArgumentOutOfRangeException)
        << B.Index << "," << B.Count;
  }
  // The refused calls must not have moved an item before they raised.
  EXPECT_EQ(V, (std::vector<Integer>{9, 6, 7, 8, 5, 4}));
  EXPECT_THROW(TArray::Sort(V, nullptr), EArgumentNilException);
}

TEST(ArraySortTest, ContradictoryComparerStaysInsideTheArray) {
  // A comparer that answers at random must still leave a permutation of the input, read only
  // inside the range (the sanitizers watch) and end.
  std::mt19937 Rng(5);
  auto Chaos = TComparer<Integer>::Construct(
      [&](const Integer&, const Integer&) { return static_cast<Integer>(Rng() % 3) - 1; });
  std::vector<Integer> V(2000);
  std::iota(V.begin(), V.end(), 0);
  // Each round sorts what the round before left. The sorted copy has to be 0 to 1999 again, which
  // shows that no item was lost or doubled, and the 100 items in front of the range must not have
  // moved.
  for (int Round = 0; Round < 5; ++Round) {
    TArray::Sort(V, Chaos, 100, 1800);
    auto Check = V;
    std::sort(Check.begin(), Check.end());
    for (Integer I = 0; I < 2000; ++I)
      ASSERT_EQ(Check[I], I);
    for (Integer I = 0; I < 100; ++I)
      ASSERT_EQ(V[I], I);
  }
  // A constant answer claims that an item is smaller, or larger, than itself. A scan that relies
  // on the pivot to stop it would then run past an end of the array.
  auto AlwaysLess = TComparer<Integer>::Construct([](const Integer&, const Integer&) { return -1; });
  auto AlwaysMore = TComparer<Integer>::Construct([](const Integer&, const Integer&) { return 1; });
  TArray::Sort(V, AlwaysLess);
  TArray::Sort(V, AlwaysMore);
  EXPECT_EQ(V.size(), 2000u);
}

// ---------------------------------------------------------------------------------------------
TEST(GrowCollectionTest, FollowsTheGrowthRule) {
  // The rows fit steps of 4 up to a capacity of 8, of 16 up to 64, and of half the old capacity
  // above that, repeated until the count fits. From 0 for 100 items: 4, 8, 12, 28, 44, 60, 76,
  // 114.
  struct {
    Integer Old, NewCount, Expected;
  } Cases[] = {
      {0, 1, 4},    {4, 5, 8},     {8, 9, 12},    {12, 13, 28},
      {64, 65, 80}, {80, 81, 120}, {0, 100, 114}, {10, 5, 26},  // always grows at least once
  };
  for (auto C : Cases)
    EXPECT_EQ(GrowCollection(C.Old, C.NewCount), C.Expected) << C.Old << " for " << C.NewCount;

  // Two billion grown by half is beyond the Integer range, so the call raises instead of returning
  // a wrapped number. A negative count ends the same way.
  EXPECT_THROW(GrowCollection(2000000000, 2100000000), EOutOfMemory);
  EXPECT_THROW(GrowCollection(4, -1), EOutOfMemory);
}

TEST(GrowCollectionTest, HookReplacesTheRule) {
  // Clears the global hook when the test is left by any path, an exception included, so that later
  // tests get the built-in rule.
  struct THookGuard {
    ~THookGuard() { GrowCollectionFunc = nullptr; }
  } Guard;
  GrowCollectionFunc = [](Integer Old, Integer NewCount) { return Old + NewCount + 100; };
  EXPECT_EQ(GrowCollection(4, 5), 109);
  // An answer too small for the items would let the caller write past its array.
  GrowCollectionFunc = [](Integer, Integer) { return 0; };
  // The hook answers 0, and the result is raised to the 5 items asked for.
  EXPECT_EQ(GrowCollection(4, 5), 5);
}

TEST(PairTest, HoldsKeyAndValue) {
  TPair<UnicodeString, Integer> P(u"k", 3);
  EXPECT_EQ(P.Key, u"k");
  EXPECT_EQ(P.Value, 3);
  EXPECT_TRUE(P == (TPair<UnicodeString, Integer>(u"k", 3)));
  EXPECT_FALSE(P == (TPair<UnicodeString, Integer>(u"k", 4)));
  // Empty braces give zero values, so a pointer in a pair does not start out undefined.
  TPair<Integer, TObject*> Zero{};
  EXPECT_EQ(Zero.Key, 0);
  EXPECT_EQ(Zero.Value, nullptr);
}

}  // namespace
