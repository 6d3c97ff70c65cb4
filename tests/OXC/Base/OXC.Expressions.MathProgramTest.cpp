// A compiled math expression evaluates through its flat program; the tree walk is the reference.
// Every formula here runs both ways, unfolded and folded, and both must give the expected kind and
// value or raise the expected class and message. Variables read a context through registered
// calls without arguments, so their kinds reach the steps unfolded.
#include <gtest/gtest.h>

#include <limits>

#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "TestLocale.h"

#include "OXC.Expressions.MathSupport.h"
#include "TestSupport.h"

namespace {

class TValues : public TObject {
  OXC_CLASS(TValues, TObject)
 public:
  Variant D = Variant(2.5);
  Variant I = Variant(std::numeric_limits<Integer>::max());
  Variant N = Variant(static_cast<Int64>(1) << 62);
  Variant S = Variant(UnicodeString(u"1.5"));
  Variant B = Variant(true);
  Variant W = Variant(1080.0);
  std::vector<UnicodeString> Log;
};

// d, i, n, s, b, w read the context; e leaves its output as it found it (so it must get an empty
// one every time); Spy(x) logs and returns x; Boom raises.
class TProgramFactory : public TOXCMathExpressionFactory {
  OXC_CLASS(TProgramFactory, TOXCMathExpressionFactory)
 public:
  void AfterConstruction() override {
    inherited::AfterConstruction();
    RegisterFunction(u"d", 0, Read<&TValues::D>, false);
    RegisterFunction(u"i", 0, Read<&TValues::I>, false);
    RegisterFunction(u"n", 0, Read<&TValues::N>, false);
    RegisterFunction(u"s", 0, Read<&TValues::S>, false);
    RegisterFunction(u"b", 0, Read<&TValues::B>, false);
    RegisterFunction(u"w", 0, Read<&TValues::W>, false);
    RegisterFunction(
        u"e", 0, [](TObject*, const TOXCExpressionElements&, Variant&) {}, false);
    RegisterFunction(
        u"Spy", 1,
        [](TObject* C, const TOXCExpressionElements& P, Variant& R) {
          R = P.Evaluate(0, C);
          static_cast<TValues*>(C)->Log.push_back(VarToStr(R, oxInvariantFormatSettings()));
        },
        false);
    RegisterFunction(
        u"Boom", 0, [](TObject*, const TOXCExpressionElements&, Variant&) { throw EOXCExpression(u"boom"); },
        false);
  }

 private:
  template <Variant TValues::*Field>
  static void Read(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
    Result = static_cast<TValues*>(Context)->*Field;
  }
};

class MathProgram : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    Factory = MakeOwned<TProgramFactory>();
  }
  TOwned<TOXCMathExpression> Compile(const UnicodeString& Text, bool Fold) {
    TOwned<TOXCExpression> E = Factory->Compile(Text, Fold);
    EXPECT_TRUE(E->Is<TOXCMathExpression>());
    return TOwned<TOXCMathExpression>(static_cast<TOXCMathExpression*>(E.release()));
  }
  TOwned<TProgramFactory> Factory;
};

const std::string NotANumber =
    "EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type (Double)";

TEST_F(MathProgram, FormulasGiveTheTreesKindValueAndError) {
  const struct {
    const char16_t* Text;
    std::string Want;
  } Rows[] = {
      // integers stay Integer while they fit, then Int64; Int64 goes on by the Variant rules
      {u"2147483647+1", "Int64 2147483648"},
      {u"i+1", "Int64 2147483648"},
      {u"i*i", "Int64 4611686014132420609"},
      {u"0-i-1", "Integer -2147483648"},
      {u"0-i-2", "Int64 -2147483649"},
      {u"-(0-i-1)", "Int64 2147483648"},
      {u"65536*65536", "Int64 4294967296"},
      {u"n+n", "UInt64 9223372036854775808"},
      {u"n*4", "EVariantOverflowError: Arithmetic overflow"},
      {u"n-n", "Int64 0"},
      {u"(3>1)+(3>1)", "Integer 2"},
      {u"(0 and 5)*1", "Integer 0"},
      // division
      {u"7/2", "Double 3.5"},
      {u"6/2", "Double 3"},
      {u"7/0", "Double INF"},
      {u"-7/0", "Double -INF"},
      {u"0/0", "Double NAN"},
      {u"w/(i-i)", "Double INF"},
      {u"7 div 2", "Integer 3"},
      {u"-7 mod 2", "Integer -1"},
      {u"7 div 0", "EDivByZero: Division by zero"},
      {u"i mod (w-w)", "EDivByZero: Division by zero"},
      {u"(0-i-1) div (-1)", "Int64 2147483648"},
      // mixed kinds and texts
      {u"1+0.5", "Double 1.5"},
      {u"i+d", "Double 2147483649.5"},
      {u"n+d", "Double 4.61168601842739E18"},
      {u"s*2", "Double 3"},
      {u"'2'+3", "Integer 5"},
      {u"'a'+'b'", "UnicodeString ab"},
      {u"s+''", "UnicodeString 1.5"},
      {u"'a'+1", NotANumber},
      {u"d+e", "Double 2.5"},
      {u"e", "Empty "},
      {u"e+e", "Integer 0"},
      {u"b", "Boolean True"},
      {u"b+1", "Integer 0"},
      {u"-s", "Double -1.5"},
      {u"-d", "Double -2.5"},
      {u"-0.0*1", "Double -0"},
      // comparisons and logic
      {u"d>2", "ShortInt 1"},
      {u"w>=1080", "ShortInt 1"},
      {u"n>i", "ShortInt 1"},
      {u"0/0=0/0", "ShortInt 0"},
      {u"0/0<>0/0", "ShortInt 1"},
      {u"'file10'>'file9'", "ShortInt 1"},
      {u"s=1.5", "ShortInt 1"},
      {u"Round(2.5)=2", "ShortInt 1"},
      {u"e=0", "ShortInt 0"},
      {u"b=b", "ShortInt 1"},
      {u"not 0", "ShortInt 1"},
      {u"not d", "ShortInt 0"},
      {u"not s", "Boolean False"},
      {u"not ''", "Boolean True"},
      {u"not 'x'", "Boolean False"},
      {u"'x' or 1", NotANumber},
      {u"3 and 1", "Integer 1"},
      {u"0 and Boom", "Byte 0"},
      {u"1 and Boom", "EOXCExpression: boom"},
      {u"d or 4", "Integer 6"},
      {u"5 xor 1", "Integer 4"},
      {u"n or 1", "EVariantOverflowError: Arithmetic overflow"},
      // functions, nested, and If keeping the kind of the branch it takes
      {u"Max(Abs(-3), Min(2, w))", "Double 3"},
      {u"Power(2, 10)+2^3", "Double 1032"},
      {u"LogN(2, 8)", "Double 3"},
      {u"Round(w/7)", "Int64 154"},
      {u"Trunc(-2.7)", "Int64 -2"},
      {u"Trunc(1E30)", "EInvalidOp: Invalid floating point operation"},
      {u"Ln(0)+Exp(0)", "Double -INF"},
      {u"Sqrt(4)", ""},  // not a function of the dialect: compiling fails for both
      {u"If(w>1000, Round(w/7), 'small')", "Int64 154"},
      {u"If(w<1000, Round(w/7), 'small')", "UnicodeString small"},
      {u"If(s, 1, 2)", "Integer 1"},
      {u"If(0, Boom, 2)+If(1, 3, Boom)", "Integer 5"},
      // an operand whose If ends in a constant or a variable: the then branch jumps to the operator
      {u"w+If(b, 1, 2)", "Double 1081"},
      {u"w*If(b, 2, d)", "Double 2160"},
      {u"w-If(b, w, 2)*2", "Double -1080"},
      {u"If(If(d, 0, 1), 1/0, Max(If(b, s, 0), 1))", "Double 1.5"},
      {u"If('x', 1, 2)",
       "EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       "(Boolean)"},
      {u"Sin('x')", NotANumber},
      // errors come in the tree's order: arguments are converted before the next is evaluated,
      // arithmetic evaluates both operands first, comparisons the right one first
      {u"Max('x', Boom)", NotANumber},
      {u"'x'*Boom", "EOXCExpression: boom"},
      {u"('x'*1)+Boom", NotANumber},
      {u"Boom > Trunc(1E30)", "EInvalidOp: Invalid floating point operation"},
      {u"Trunc(1E30) > Boom", "EOXCExpression: boom"},
  };
  for (const auto& R : Rows) {
    for (const bool Fold : {false, true}) {
      SCOPED_TRACE(U8(R.Text) + (Fold ? " (folded)" : ""));
      TOwned<TOXCMathExpression> E;
      const std::string CompileError = RaisedBy([&] { E = Compile(R.Text, Fold); });
      if (R.Want.empty()) {
        EXPECT_NE(CompileError, "");
        continue;
      }
      ASSERT_EQ(CompileError, "");
      TValues Context;
      const std::string Program = Outcome([&] { return E->Evaluate(&Context); });
      const std::string Tree = Outcome([&] { return E->EvaluateTree(&Context); });
      EXPECT_EQ(Program, R.Want);
      EXPECT_EQ(Tree, R.Want);
    }
  }
}

TEST_F(MathProgram, OperandsAreEvaluatedInTheTreesOrder) {
  const struct {
    const char16_t* Text;
    const char16_t* Log;
  } Rows[] = {
      {u"Spy(1) > Spy(2)", u"2,1"},
      {u"Spy(1) - Spy(2) * Spy(3)", u"1,2,3"},
      {u"Max(Spy(1), Spy(2)) + LogN(Spy(3), Spy(4))", u"1,2,3,4"},
      {u"If(Spy(0), Spy(1), Spy(2))", u"0,2"},
      {u"Spy(0) and Spy(1)", u"0"},
      {u"Spy(2) or Spy(1)", u"2,1"},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(U8(R.Text));
    TOwned<TOXCMathExpression> E = Compile(R.Text, true);
    TValues Program, Tree;
    E->Evaluate(&Program);
    E->EvaluateTree(&Tree);
    UnicodeString Log;
    for (const UnicodeString& L : Program.Log)
      Log += (Log.empty() ? u"" : u",") + L;
    EXPECT_EQ(U8(Log), U8(R.Log));
    EXPECT_EQ(Program.Log, Tree.Log);
  }
}

TEST_F(MathProgram, ArithmeticAndVariablesNeedNoElementSteps) {
  // Placement formulas run entirely on the program's own steps; a function of another dialect
  // (Spy) runs its element, with its arguments through the tree.
  EXPECT_EQ(Compile(u"((w-2*d)/3-d)*2+i/10-(w-i)/(d+1)", false)->ElementSteps(), 0);
  EXPECT_EQ(Compile(u"If(w > 2, Max(1, 2), Round(3.5)) and not 0 or Random*0", false)->ElementSteps(), 0);
  EXPECT_EQ(Compile(u"Spy(1+2)*2", false)->ElementSteps(), 1);
}

TEST_F(MathProgram, DeepFormulasAndLongArgumentListsRun) {
  // Deeper than the inline stack: the right-nested chain keeps every operand waiting.
  UnicodeString Text;
  for (int I = 0; I < 100; ++I)
    Text += u"1+(";
  Text += u"d";
  for (int I = 0; I < 100; ++I)
    Text += u")";
  TOwned<TOXCMathExpression> E = Compile(Text, false);
  TValues Context;
  EXPECT_EQ(Outcome([&] { return E->Evaluate(&Context); }), "Double 102.5");
  EXPECT_EQ(Outcome([&] { return E->EvaluateTree(&Context); }), "Double 102.5");
  // Texts deep in the stack sit in their own boxes.
  Text.clear();
  for (int I = 0; I < 40; ++I)
    Text += u"s+(";
  Text += u"'!'";
  for (int I = 0; I < 40; ++I)
    Text += u")";
  E = Compile(Text, false);
  UnicodeString Want;
  for (int I = 0; I < 40; ++I)
    Want += u"1.5";
  EXPECT_EQ(E->Evaluate(&Context).AsString(), Want + u"!");
}

}  // namespace
