#include "OXC/Base/OXC.Classes.Collections.Strings.h"

#include <gtest/gtest.h>

#include "TestLocale.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"

#include "TestSupport.h"

namespace {

// Pins the user's locale to en_US, so that the collation does not depend on the machine.
class StringComparerTest : public TEnglishLocaleTest {
 protected:
  void SetUp() override { TEnglishLocaleTest::SetUp(); }
  void TearDown() override { TEnglishLocaleTest::TearDown(); }

  static TIntfPtr<TOXCStringComparer> Make(Boolean IgnoreCase) {
    return CreateObject<TOXCStringComparer>(IgnoreCase);
  }
};

TEST_F(StringComparerTest, EqualsAndHashAgreeWithAndWithoutCase) {
  struct TCase {
    const char16_t* Left;
    const char16_t* Right;
    bool EqualIgnoringCase;
    bool EqualExactly;
  };
  const TCase Cases[] = {
      {u"", u"", true, true},
      {u"abc", u"abc", true, true},
      {u"abc", u"ABC", true, false},
      {u"Hello World", u"hELLO wORLD", true, false},
      {u"abc", u"abd", false, false},
      {u"abc", u"abcd", false, false},
      // The locale calls these equal, but the lengths differ.
      {u"stra\u00DFe", u"STRASSE", false, false},
      {u"a", u"a\u00AD", false, false},
      // Same length, equal to the comparison ignoring case though upper-casing keeps them apart:
      // ß and capital ẞ, a fullwidth letter, a control character the locale ignores, the Kelvin
      // sign. Their hashes must still agree.
      {u"stra\u00DFe", u"STRA\u1E9EE", true, false},
      {u"\uFF21BC", u"abc", true, false},
      {u"a\u0001b", u"a\u0002b", true, false},
      {u"\u212A", u"k", true, false},
      {u"\u03C2", u"\u03A3", true, false},
      // Accents are not case.
      {u"\u00E9", u"E", false, false},
  };
  auto IgnoringCase = Make(true);
  auto Exactly = Make(false);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Left) + " / " + U8(C.Right));
    EXPECT_EQ(IgnoringCase->Equals(C.Left, C.Right), C.EqualIgnoringCase);
    EXPECT_EQ(IgnoringCase->Equals(C.Right, C.Left), C.EqualIgnoringCase);
    EXPECT_EQ(Exactly->Equals(C.Left, C.Right), C.EqualExactly);
    if (C.EqualIgnoringCase) {
      EXPECT_EQ(IgnoringCase->GetHashCode(C.Left), IgnoringCase->GetHashCode(C.Right));
    }
    if (C.EqualExactly) {
      EXPECT_EQ(Exactly->GetHashCode(C.Left), Exactly->GetHashCode(C.Right));
    }
  }
}

TEST_F(StringComparerTest, CaseSensitiveHashIsLookup3OverTheUnits) {
  auto Exactly = Make(false);
  for (const char16_t* Text : {u"", u"a", u"Hello World", u"\u00E9t\u00E9 \U0001F600"}) {
    SCOPED_TRACE(U8(Text));
    const Variant Expected = TOXCHashBobJenkins().Calculate(Text);
    EXPECT_EQ(Exactly->GetHashCode(Text), static_cast<Integer>(Expected));
  }
  EXPECT_NE(Exactly->GetHashCode(u"abc"), Exactly->GetHashCode(u"ABC"));
}

TEST_F(StringComparerTest, CompareFollowsTheLocale) {
  auto IgnoringCase = Make(true);
  auto Exactly = Make(false);
  struct TCase {
    const char16_t* Left;
    const char16_t* Right;
    Integer IgnoringCase;
    Integer Exactly;
  };
  const TCase Cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"ABC", u"ABC", 0, 0},
      {u"abc", u"ABC", 0, -1},
      {u"ABC", u"abc", 0, 1},
      // The locale's order, not the code units' ('B' < 'a' by code).
      {u"a", u"B", -1, -1},
      {u"B", u"a", 1, 1},
      {u"e", u"\u00E9", -1, -1},
      {u"", u"a", -1, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Left) + " / " + U8(C.Right));
    EXPECT_EQ(IgnoringCase->Compare(C.Left, C.Right), C.IgnoringCase);
    EXPECT_EQ(Exactly->Compare(C.Left, C.Right), C.Exactly);
  }
}

TEST_F(StringComparerTest, HashesAgreeAcrossThreads) {
  // Each thread hashes through a collator of its own; they must all give the same keys.
  auto IgnoringCase = Make(true);
  const std::vector<UnicodeString> Texts{u"Alpha", u"STRA\u1E9EE", u"\uFF21BC", u"Zeta 42"};
  std::vector<Integer> Expected;
  for (const auto& T : Texts)
    Expected.push_back(IgnoringCase->GetHashCode(T));
  std::vector<std::vector<Integer>> Results(4);
  std::vector<std::thread> Threads;
  for (auto& R : Results)
    Threads.emplace_back([&, Out = &R] {
      for (const auto& T : Texts)
        Out->push_back(IgnoringCase->GetHashCode(oxUpperCase(T)));
    });
  for (auto& T : Threads)
    T.join();
  for (const auto& R : Results)
    EXPECT_EQ(R, Expected);
}

TEST_F(StringComparerTest, ComparerIsCountedAndAnswersForBothSides) {
  TIntfPtr<IEqualityComparer<UnicodeString>> Equality = CreateObject<TOXCStringComparer>(true);
  TIntfPtr<IComparer<UnicodeString>> Order = Supports<IComparer<UnicodeString>>(Equality.Get());
  ASSERT_TRUE(Order);
  EXPECT_EQ(static_cast<TOXCStringComparer*>(Order.Get())->RefCount(), 2);
  EXPECT_EQ(Order->Compare(u"x", u"X"), 0);
  Equality = nullptr;
  // Still alive through the other reference; freeing it is left to the sanitizer to check.
  EXPECT_EQ(static_cast<TOXCStringComparer*>(Order.Get())->RefCount(), 1);
  EXPECT_TRUE(static_cast<TOXCStringComparer*>(Order.Get())->IgnoreCase());
}

TEST_F(StringComparerTest, DictionaryWithTheComparerFindsKeysIgnoringCase) {
  TOXCDictionary<UnicodeString, Integer> Handlers(0, CreateObject<TOXCStringComparer>(true));
  Handlers.AddOrSetValue(u"Open", 1);
  Handlers.AddOrSetValue(u"OPEN", 2);  // replaces: the same name
  EXPECT_EQ(Handlers.Count(), 1);
  Integer Value = 0;
  EXPECT_TRUE(Handlers.TryGetValue(u"open", Value));
  EXPECT_EQ(Value, 2);
  EXPECT_FALSE(Handlers.TryGetValue(u"opens", Value));
}

// ---------------------------------------------------------------------------------------------
// TOXCStringSet

TEST_F(StringComparerTest, StringSetKeepsOneEntryPerTextAsItsComparerSees) {
  TOXCStringSet IgnoringCase(true, 0);
  EXPECT_TRUE(IgnoringCase.Add(u"Hello"));
  EXPECT_FALSE(IgnoringCase.Add(u"HELLO"));
  EXPECT_EQ(IgnoringCase.GetCount(), 1);
  EXPECT_TRUE(IgnoringCase.Contains(u"hello"));
  EXPECT_TRUE(IgnoringCase.Remove(u"hELLO"));
  EXPECT_EQ(IgnoringCase.GetCount(), 0);

  TOXCStringSet Exactly(false, 4);
  EXPECT_TRUE(Exactly.Add(u"Hello"));
  EXPECT_TRUE(Exactly.Add(u"HELLO"));
  EXPECT_FALSE(Exactly.Add(u"Hello"));
  EXPECT_EQ(Exactly.GetCount(), 2);
  EXPECT_FALSE(Exactly.Contains(u"hello"));
}

TEST_F(StringComparerTest, StringSetFindsCaseVariantsThroughGrowth) {
  // Growth rehashes by the stored hashes: a case variant is found only when its hash agrees.
  TOXCStringSet Set(true, 0);
  for (Integer I = 0; I < 1000; ++I)
    ASSERT_TRUE(Set.Add(u"item\u00E4\u00DF" + IntToStr(I)));
  for (Integer I = 0; I < 1000; ++I)
    ASSERT_FALSE(Set.Add(u"ITEM\u00C4\u1E9E" + IntToStr(I))) << I;
  EXPECT_EQ(Set.GetCount(), 1000);
  EXPECT_FALSE(Set.Contains(u"item1000"));
  // The enumeration hands out the first spelling of each.
  for (const UnicodeString& Text : Set.ToArray())
    EXPECT_EQ(Text.substr(0, 4), u"item");
}

TEST_F(StringComparerTest, StringSetRejectsNegativeCapacity) {
  EXPECT_THROW(TOXCStringSet(true, -1), EArgumentOutOfRangeException);
}

}  // namespace
