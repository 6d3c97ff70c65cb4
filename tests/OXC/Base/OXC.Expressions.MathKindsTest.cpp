// Arithmetic and comparison operators of the math dialect on operands of every numeric kind it
// produces, against the platform's Variant operators and comparison applied to the same values:
// the dialect computes common pairs inline and must not differ from the general path anywhere.
#include <gtest/gtest.h>

#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "TestLocale.h"

#include "OXC.Expressions.MathSupport.h"
#include "TestSupport.h"

namespace {

class MathKinds : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    Factory = MakeOwned<TOXCMathExpressionFactory>();
  }
  // Compiles unfolded, so the operators run during evaluation rather than while compiling. A null
  // context is enough because the operands are built from constants and the dialect's own
  // functions.
  Variant Evaluate(const UnicodeString& Text) { return Factory->Compile(Text, false)->Evaluate(nullptr); }
  TOwned<TOXCMathExpressionFactory> Factory;
};

// Operands and the kind each gives.
const struct {
  // Compound operands carry their own parentheses because the tests paste two texts around an
  // operator: 7*(0-0.5) stays one product, while 7*0-0.5 would subtract last. The smallest Integer
  // is built by subtraction since 2147483648 is not accepted as a literal.
  const char16_t* Text;
  TVarType Kind;
} Operands[] = {
    {u"7", varInteger},          {u"0", varInteger},
    {u"2147483647", varInteger}, {u"(-2147483647-1)", varInteger},
    {u"2.5", varDouble},         {u"(0-0.5)", varDouble},
    {u"(1/0)", varDouble},       {u"(0/0)", varDouble},
    {u"(3>1)", varShortInt},     {u"(3<1)", varShortInt},
    {u"(0 and 5)", varByte},     {u"Round(2.5)", varInt64},
    {u"Trunc(1E10)", varInt64},  {u"(not 'x')", varBoolean},
    {u"(not '')", varBoolean},
};

}  // namespace

// 15 operands on each side and four operators give 900 formulas.
TEST_F(MathKinds, ArithmeticOnEveryPairOfKindsMatchesTheVariantOperators) {
  const struct {
    const char16_t* Name;
    Variant (*Apply)(const Variant&, const Variant&);
  } Operators[] = {
      {u"+", [](const Variant& A, const Variant& B) { return A + B; }},
      {u"-", [](const Variant& A, const Variant& B) { return A - B; }},
      {u"*", [](const Variant& A, const Variant& B) { return A * B; }},
      {u"/", [](const Variant& A, const Variant& B) { return A / B; }},
  };
  for (const auto& L : Operands) {
    const Variant X = Evaluate(L.Text);
    // Stops the test when an operand no longer has its listed kind; otherwise pairs could match
    // while a kind went untested.
    ASSERT_EQ(X.VType(), L.Kind) << U8(L.Text);
    for (const auto& R : Operands) {
      const Variant Y = Evaluate(R.Text);
      for (const auto& Op : Operators) {
        const UnicodeString Text = UnicodeString(L.Text) + Op.Name + R.Text;
        SCOPED_TRACE(U8(Text));
        // Kind, text and error are compared as one string, so a pair that raises must raise the
        // same class and message, and NaN matches NaN, which a numeric comparison would reject.
        EXPECT_EQ(Outcome([&] { return Evaluate(Text); }), Outcome([&] { return Op.Apply(X, Y); }));
      }
    }
  }
  // Inline results that leave 32 bits.
  EXPECT_EQ(Outcome([&] { return Evaluate(u"2147483647+1"); }), "Int64 2147483648");
  // The smallest Integer negated is one above the largest, so the product has to widen.
  EXPECT_EQ(Outcome([&] { return Evaluate(u"(-2147483647-1)*(0-1)"); }), "Int64 2147483648");
  EXPECT_EQ(Outcome([&] { return Evaluate(u"65536*65536"); }), "Int64 4294967296");
}

TEST_F(MathKinds, ComparisonsOnEveryPairOfKindsMatchTheVariantComparison) {
  const struct {
    const char16_t* Name;
    bool (*Holds)(TVariantRelationship);
  } Comparisons[] = {
      {u"=", [](TVariantRelationship R) { return R == vrEqual; }},
      {u"<>", [](TVariantRelationship R) { return R != vrEqual; }},
      {u"<", [](TVariantRelationship R) { return R == vrLessThan; }},
      {u">=", [](TVariantRelationship R) { return R == vrGreaterThan || R == vrEqual; }},
  };
  for (const auto& L : Operands) {
    const Variant X = Evaluate(L.Text);
    for (const auto& R : Operands) {
      const Variant Y = Evaluate(R.Text);
      TVariantRelationship General = vrNotEqual;
      // When the general comparison raises, the dialect is expected to answer as for unordered
      // values instead of raising: only <> gives 1.
      if (RaisedBy([&] { General = VarCompareValue(X, Y); }) != "") General = vrNotEqual;
      for (const auto& C : Comparisons) {
        const UnicodeString Text = UnicodeString(L.Text) + C.Name + R.Text;
        SCOPED_TRACE(U8(Text));
        const Variant V = Evaluate(Text);
        EXPECT_EQ(V.VType(), varShortInt);
        EXPECT_EQ(V.AsInteger(), C.Holds(General) ? 1 : 0);
      }
    }
  }
}
