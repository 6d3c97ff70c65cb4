/*
 * Compiles formula texts of the math dialect and compares the text form of the tree, the kind and
 * value of the result, or the error raised. Most cases are rows of one table, which Check takes
 * through compiling, printing and evaluating, stopping at the stage where the row expects an
 * error. The other tests cover what a row cannot state: number conversion under a comma locale,
 * folding around a random value, and the shared factory. Formulas are evaluated with a null
 * context, so they use only constants and the dialect's own functions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "TestLocale.h"

#include "TestSupport.h"

namespace {

// Stands in Kind for a row that expects an error. Form then tells the stage: empty means compiling
// fails, as for 2*-3; filled means the tree compiles and prints but evaluating it fails, as for 1
// div 0.
constexpr TVarType Raises = 0xFFFF;

struct TRow {
  UnicodeString Text;
  // Folding replaces constant parts by their value, which shows in Form: (2+3)*4 prints as 20 when
  // folded and as (2 + 3) * 4 when not.
  bool Fold;
  TVarType Kind;        // of the value, or Raises
  UnicodeString Value;  // the value as invariant text, or "Class: message" of what is raised
  UnicodeString Form;   // the text form of the compiled tree; empty when compiling raises
};

void Check(TOXCCustomExpressionFactory& Factory, const TRow& R) {
  SCOPED_TRACE(U8(R.Text) + (R.Fold ? " (folded)" : ""));
  TOwned<TOXCExpression> E;
  const std::string CompileError = RaisedBy([&] { E = Factory.Compile(R.Text, R.Fold); });
  if (R.Kind == Raises && R.Form.empty()) {
    EXPECT_EQ(CompileError, U8(R.Value));
    return;
  }
  // A fatal failure leaves only this function, before E is used, and the caller's loop goes on
  // with the next row.
  ASSERT_EQ(CompileError, "");
  EXPECT_EQ(U8(E->ToString()), U8(R.Form));
  Variant V;
  const std::string EvalError = RaisedBy([&] { V = E->Evaluate(nullptr); });
  if (R.Kind == Raises) {
    EXPECT_EQ(EvalError, U8(R.Value));
    return;
  }
  ASSERT_EQ(EvalError, "");
  // The kind needs its own check because the text hides it: Integer 2 and the Double from ABS(-2)
  // both print as 2.
  EXPECT_EQ(V.VType(), R.Kind);
  EXPECT_EQ(U8(VarToStr(V, oxInvariantFormatSettings())), U8(R.Value));
}

// Expected message when an operator or function lacks an operand. Cursor is the text left after
// Token with its spaces kept, so 2*-3 gives Token - and Cursor 3.
UnicodeString TooSmall(const char16_t* Name, const char16_t* Token, const char16_t* Cursor) {
  // One side of the first + has to be a UnicodeString, since two character pointers cannot be
  // added.
  return u"EOXCExpressionCompiler: Syntax Error: function \"" + UnicodeString(Name) +
         u"\" has too small arguments(Token: \"" + Token + u"\", Scan Cursor: \"" + Cursor + u"\")";
}

UnicodeString Unexpected(const char16_t* Token, const char16_t* Cursor) {
  return u"EOXCExpressionCompiler: Syntax Error: unexpected token(Token: \"" + UnicodeString(Token) +
         u"\", Scan Cursor: \"" + Cursor + u"\")";
}

// Rows using this fill Form as well, since a text that is no number is found only on evaluation.
const UnicodeString NotANumber =
    u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type (Double)";

class MathExpressions : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    Factory = MakeOwned<TOXCMathExpressionFactory>();
  }
  TOwned<TOXCMathExpressionFactory> Factory;
};

// 1 div 0 appears with folding on and off: folding must not raise while compiling but keep the
// failing part, so the error comes on evaluation both times.
TEST_F(MathExpressions, Table) {
  // Comparisons rank with + and - and group from the left, so 2>1+1 is (2>1)+1, which is 2. A
  // leading minus takes the whole product after it: -2*3 is -(2*3). Powers also group from the
  // left, so 2^3^2 is 8^2, or 64. Forms print texts without their quotes.
  const TRow Rows[] = {
      // priorities and associativity
      {u"2+3*4", false, varInteger, u"14", u"2 + (3 * 4)"},
      {u"(2+3)*4", false, varInteger, u"20", u"(2 + 3) * 4"},
      {u"(2+3)*4", true, varInteger, u"20", u"20"},
      {u"2^3^2", false, varDouble, u"64", u"(2 ^ 3) ^ 2"},
      {u"8-2-1", false, varInteger, u"5", u"(8 - 2) - 1"},
      {u"7 div 2", false, varInteger, u"3", u"7 div 2"},
      {u"7 mod 2", false, varInteger, u"1", u"7 mod 2"},
      {u"7/2", false, varDouble, u"3.5", u"7 / 2"},
      {u"1+2>2", false, varShortInt, u"1", u"(1 + 2) > 2"},
      {u"2>1+1", false, varInteger, u"2", u"(2 > 1) + 1"},
      // unary operators and what they may follow
      {u"-2*3", false, varInteger, u"-6", u"- (2 * 3)"},
      {u"2*(-3)", false, varInteger, u"-6", u"2 * (- 3)"},
      {u"2+-3", false, varInteger, u"-1", u"2 + (- 3)"},
      {u"2--3", false, varInteger, u"5", u"2 - (- 3)"},
      {u"- - 1", false, varInteger, u"1", u"- (- 1)"},
      {u"2*-3", false, Raises, TooSmall(u"*", u"-", u"3"), u""},
      {u"2/-3", false, Raises, TooSmall(u"/", u"-", u"3"), u""},
      {u"2^-3", false, Raises, TooSmall(u"^", u"-", u"3"), u""},
      {u"2 div -3", false, Raises, TooSmall(u"div", u"-", u"3"), u""},
      {u"2 mod -3", false, Raises, TooSmall(u"mod", u"-", u"3"), u""},
      {u"1 = not 0", false, Raises, TooSmall(u"=", u"not", u" 0"), u""},
      {u"1 + !0", false, Raises, TooSmall(u"+", u"!", u"0"), u""},
      {u"- not 1", false, Raises, TooSmall(u"-", u"not", u" 1"), u""},
      {u"1 and not 0", false, varInteger, u"1", u"1 and (not 0)"},
      {u"not 0 = 1", false, varShortInt, u"1", u"not (0 = 1)"},
      // comparisons
      {u"1 != 2", false, varShortInt, u"1", u"1 != 2"},
      {u"1 <> 1", false, varShortInt, u"0", u"1 <> 1"},
      {u"!0", false, varShortInt, u"1", u"! 0"},
      {u"2 >= 2", false, varShortInt, u"1", u"2 >= 2"},
      {u"3 <= 2", false, varShortInt, u"0", u"3 <= 2"},
      {u"2 < 2.5", false, varShortInt, u"1", u"2 < 2.5"},
      {u"1 = 1", false, varShortInt, u"1", u"1 = 1"},
      {u"10 > 9", false, varShortInt, u"1", u"10 > 9"},
      {u"'10' > '9'", false, varShortInt, u"1", u"10 > 9"},  // logical text order
      // logic
      {u"3 and 1", false, varInteger, u"1", u"3 and 1"},
      {u"1 and 2", false, varInteger, u"0", u"1 and 2"},
      {u"0 and 5", false, varByte, u"0", u"0 and 5"},
      {u"5 or 2", false, varInteger, u"7", u"5 or 2"},
      {u"5 xor 1", false, varInteger, u"4", u"5 xor 1"},
      {u"not 7", false, varShortInt, u"0", u"not 7"},
      {u"not ''", false, varBoolean, u"True", u"not "},
      {u"NOT 0", false, varShortInt, u"1", u"not 0"},
      // functions
      {u"If(1>0, 10, 1/0)", false, varInteger, u"10", u"If(1 > 0,10,1 / 0)"},
      {u"If(0, 10, 'x')", false, varUString, u"x", u"If(0,10,x)"},
      {u"Round(2.5)", false, varInt64, u"2", u"Round(2.5)"},
      {u"Round(-2.5)", false, varInt64, u"-2", u"Round(- 2.5)"},
      {u"Round(3.5)", false, varInt64, u"4", u"Round(3.5)"},
      {u"Trunc(-2.7)", false, varInt64, u"-2", u"Trunc(- 2.7)"},
      {u"Round(1/0)", false, Raises, u"EInvalidOp: Invalid floating point operation", u"Round(1 / 0)"},
      {u"abs(-3)", false, varDouble, u"3", u"Abs(- 3)"},
      {u"ABS(-2)", true, varDouble, u"2", u"2"},
      {u"LogN(2, 8)", false, varDouble, u"3", u"LogN(2,8)"},
      {u"Max(1, 2.5)", false, varDouble, u"2.5", u"Max(1,2.5)"},
      {u"Min(3, -1)", false, varDouble, u"-1", u"Min(3,- 1)"},
      {u"Power(2, 10)", false, varDouble, u"1024", u"Power(2,10)"},
      {u"Exp(0)+Cos(0)+Sin(0)", false, varDouble, u"2", u"(Exp(0) + Cos(0)) + Sin(0)"},
      {u"Log10(1000)", false, varDouble, u"3", u"Log10(1000)"},
      {u"Ln(0)", false, varDouble, u"-INF", u"Ln(0)"},
      {u"Ln(-1)", false, varDouble, u"NAN", u"Ln(- 1)"},
      {u"Abs -3", false, Raises, TooSmall(u"Abs", u"Abs", u" -3"), u""},
      {u"Sin('x')", false, Raises, NotANumber, u"Sin(x)"},
      // numbers
      {u"1.5E3", false, varDouble, u"1500", u"1500"},
      {u"2.5E-1", false, varDouble, u"0.25", u"0.25"},
      {u"1.5e3", false, Raises, Unexpected(u"", u"e3"), u""},
      {u"2x", false, Raises, Unexpected(u"", u"x"), u""},
      {u"1.2.3", false, Raises, Unexpected(u"", u".3"), u""},
      {u"1E5E", false, Raises, Unexpected(u"", u"E"), u""},
      {u".5", false, Raises, Unexpected(u".", u"5"), u""},
      {u"1E", false, Raises, u"EOXCExpressionCompiler: Syntax Error: unexpected token", u""},
      {u"1E+", false, Raises, u"EOXCExpressionCompiler: Syntax Error: unexpected token", u""},
      {u"2147483648", false, Raises, u"EOXCExpressionCompiler: Syntax Error: unexpected token", u""},
      {u"2147483647+1", false, varInt64, u"2147483648", u"2147483647 + 1"},
      // arithmetic of the Variant kinds
      {u"1 div 0", false, Raises, u"EDivByZero: Division by zero", u"1 div 0"},
      {u"1 div 0", true, Raises, u"EDivByZero: Division by zero", u"1 div 0"},
      {u"5 mod 0", false, Raises, u"EDivByZero: Division by zero", u"5 mod 0"},
      {u"(-2147483647-1) div (-1)", false, varInt64, u"2147483648", u"((- 2147483647) - 1) div (- 1)"},
      {u"1/0", false, varDouble, u"INF", u"1 / 0"},
      {u"'a' + 'b'", false, varUString, u"ab", u"a + b"},
      {u"'a' + ''", false, varUString, u"a", u"a + "},
      {u"'2' * 3", false, varInteger, u"6", u"2 * 3"},
      {u"'a' + 1", false, Raises, NotANumber, u"a + 1"},
  };
  for (const TRow& R : Rows)
    Check(*Factory, R);
}

TEST_F(MathExpressions, OwnConversionsIgnoreTheUserLocale) {
  TPinnedLocale German("de_DE.UTF-8");
  // Without a comma as separator the cases would pass with a locale-dependent conversion too, so
  // the test stops if the locale did not take effect.
  ASSERT_EQ(FormatSettings.DecimalSeparator, u',');
  // The dot in each quoted number must be read as the decimal point despite the comma locale; 2.5
  // * 2 checks the same for a literal in the formula.
  struct TCase {
    UnicodeString Text;
    Double Want;
  } Cases[] = {{u"'2.5' * 2", 5},
               {u"'2.5' + 1", 3.5},
               {u"- '2.5'", -2.5},
               {u"Abs('-2.5')", 2.5},
               {u"Max('1.5', 1)", 1.5},
               {u"2.5 * 2", 5},
               {u"If('0.5', 1, 0) + 0.5", 1.5}};
  for (const TCase& C : Cases)
    EXPECT_DOUBLE_EQ(Factory->Evaluate(C.Text, nullptr).AsDouble(), C.Want) << U8(C.Text);
  EXPECT_EQ(Factory->Evaluate(u"'2.5' > 10", nullptr).AsInteger(), 0) << "texts compare logically";
}

TEST_F(MathExpressions, RandomIsNeverFolded) {
  auto E = Factory->Compile(u"Random*0+Random", true);
  // Both calls must still stand in the tree; a folded one would print as a number and repeat it on
  // each evaluation.
  EXPECT_EQ(E->ToString(), u"(Random * 0) + Random");
  for (int I = 0; I < 100; ++I) {
    // Random*0 contributes 0, so the sum stays in the range of the second call.
    const Double V = E->Evaluate(nullptr).AsDouble();
    EXPECT_TRUE(V >= 0 && V < 1) << V;
  }
  EXPECT_NE(Factory->Evaluate(u"Random", nullptr).AsDouble(),
            Factory->Evaluate(u"Random", nullptr).AsDouble());
}

TEST_F(MathExpressions, SharedInstance) {
  TOXCMathExpressionFactory* Shared = TOXCMathExpressionFactory::Instance();
  EXPECT_EQ(Shared, TOXCMathExpressionFactory::Instance());
  // Max yields the Double 7, which div still takes, giving the whole quotient 3.
  EXPECT_EQ(Shared->Evaluate(u"Max(2, 7) div 2", nullptr).AsInteger(), 3);
}

}  // namespace
