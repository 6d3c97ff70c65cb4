#include <gtest/gtest.h>

#include "graphics/OXC.Graphics.Fonts.h"

namespace {

// A font descriptor with a text part, compared by family ignoring ASCII case and by size.
struct TFace {
  UnicodeString Family;
  Integer Size = 0;
  bool operator==(const TFace&) const = default;
};

Char Lower(Char C) {
  return C >= u'A' && C <= u'Z' ? static_cast<Char>(C - u'A' + u'a') : C;
}

TIntfPtr<IEqualityComparer<TFace>> FaceComparer() {
  return TEqualityComparer<TFace>::Construct(
      [](const TFace& L, const TFace& R) {
        if (L.Size != R.Size || L.Family.size() != R.Family.size()) return false;
        for (size_t I = 0; I < L.Family.size(); ++I)
          if (Lower(L.Family[I]) != Lower(R.Family[I])) return false;
        return true;
      },
      [](const TFace& F) {
        Integer H = F.Size;
        for (Char C : F.Family)
          H = H * 31 + Lower(C);
        return H;
      });
}

using TTable = TOXCFontSubstitutions<TFace>;

const TFace Sans{u"Sans", 12}, Serif{u"Serif", 12}, Symbols{u"Symbols", 12}, Emoji{u"Emoji", 12};

TEST(TOXCFontSubstitutionsTest, AnswersPerFontAndCode) {
  auto T = MakeOwned<TTable>(FaceComparer());
  T->Add(Sans, 0x2603, 7, Symbols);
  T->Add(Sans, 0x1F600, 0, Emoji);  // no substitute draws it: recorded as 0
  T->Add(Serif, 0x2603, 9, Symbols);

  struct {
    TFace Font;
    Integer Code;
    bool Found;
    Cardinal Value;
    TFace Substitute;
  } Cases[] = {
      {Sans, 0x2603, true, 7, Symbols},
      {{u"SANS", 12}, 0x2603, true, 7, Symbols},  // the comparer decides what is the same font
      {Sans, 0x1F600, true, 0, Emoji},
      {Serif, 0x2603, true, 9, Symbols},
      {Sans, 0x2604, false, 12345, {}},           // same font, another code
      {{u"Sans", 14}, 0x2603, false, 12345, {}},  // another font, same code
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << StringToUTF8(C.Font.Family) << C.Font.Size << " U+" << std::hex
                                    << C.Code);
    Cardinal Value = 12345;
    TFace Substitute{u"stale", 1};
    EXPECT_EQ(T->TryGetValue(C.Font, C.Code, Value, Substitute), C.Found);
    EXPECT_EQ(Value, C.Value) << "a miss leaves the value alone";
    EXPECT_EQ(Substitute, C.Substitute) << "the substitute is reset even on a miss";
  }
}

TEST(TOXCFontSubstitutionsTest, SubstitutesAreStoredOnceAndTheFirstAnswerStays) {
  auto T = MakeOwned<TTable>(FaceComparer());
  EXPECT_EQ(T->Fonts().Capacity(), 16);
  T->Add(Sans, 0x41, 1, Symbols);
  T->Add(Serif, 0x42, 2, {u"SYMBOLS", 12});  // equal under the comparer: the same entry
  T->Add(Sans, 0x43, 3, Emoji);
  T->Add(Sans, 0x41, 4, Emoji);  // again for the same font and code
  ASSERT_EQ(T->Fonts().Count(), 2);
  EXPECT_EQ(T->Fonts()[0], Symbols) << "the first form is kept";
  EXPECT_EQ(T->Fonts()[1], Emoji);

  Cardinal Value = 0;
  TFace Substitute;
  EXPECT_TRUE(T->TryGetValue(Sans, 0x41, Value, Substitute));
  EXPECT_EQ(Value, 1u);
  EXPECT_EQ(Substitute, Symbols);
  EXPECT_TRUE(T->TryGetValue(Serif, 0x42, Value, Substitute));
  EXPECT_EQ(Value, 2u);
  EXPECT_EQ(Substitute, Symbols);
  // A long chain for one font keeps its order and frees cleanly.
  for (Integer Code = 0x100; Code < 0x500; ++Code)
    T->Add(Serif, Code, static_cast<Cardinal>(Code), Emoji);
  EXPECT_TRUE(T->TryGetValue(Serif, 0x4FF, Value, Substitute));
  EXPECT_EQ(Value, 0x4FFu);
  EXPECT_EQ(T->Fonts().Count(), 2);
}

TEST(TOXCFontSubstitutionsTest, NeedsAComparer) {
  try {
    MakeOwned<TTable>(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EArgumentNilException& E) {
    EXPECT_EQ(E.Message(), u"Argument must not be nil");
  }
}

}  // namespace
