/*
 * Exercises the expression engine from registration through compiling, folding, evaluation and
 * printing back to text. Fixture tests get their own factory: text goes through Compile into an
 * element tree, which is then inspected, printed or evaluated, or the raised error is compared as
 * one string of class name and message. Names registered by the test factory make folding,
 * overload choice and evaluation order visible from outside. The last test leaves the fixture and
 * races threads for the shared factory instances.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Expressions.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "TestLocale.h"

#include "TestSupport.h"

namespace {

// The math dialect with a few test names: Spy records the values it is given and returns the first,
// Boom raises, Clock is non-deterministic, and f/g are overloaded by argument count.
class TTestFactory : public TOXCMathExpressionFactory {
  OXC_CLASS(TTestFactory, TOXCMathExpressionFactory)
 public:
  // Texts of the values in the order Spy was called. It grows across evaluations, so a test that
  // runs several cases on one factory clears it before each.
  std::vector<UnicodeString> Log;

  void AfterConstruction() override {
    inherited::AfterConstruction();
    // The trailing false marks Spy as non-deterministic. Otherwise folding could call it at
    // compile time and add entries to Log that no evaluation caused.
    RegisterFunction(
        u"Spy", 1,
        [this](TObject* C, const TOXCExpressionElements& P, Variant& R) {
          R = P.Evaluate(0, C);
          Log.push_back(VarToStr(R));
        },
        false);
    // Boom keeps the default flag, so folding does try to call it; the Folding test needs that to
    // show that an error raised there is swallowed.
    RegisterFunction(
        u"Boom", 0, [](TObject*, const TOXCExpressionElements&, Variant&) { throw EOXCExpression(u"boom"); });
    RegisterFunction(
        u"Clock", 0, [](TObject*, const TOXCExpressionElements&, Variant& R) { R = Variant(42); }, false);
    // The order of the two f entries matters: lookup by name alone finds the one registered first,
    // and both the alias test and the overload test count on that being the one-argument form.
    RegisterFunction(u"f", 1, [](TObject*, const TOXCExpressionElements&, Variant& R) { R = Variant(1); });
    RegisterFunction(u"f", 2, [](TObject*, const TOXCExpressionElements&, Variant& R) { R = Variant(2); });
    // g has no one-argument or bare form, so a g without arguments is a syntax error.
    RegisterFunction(u"g", 2, [](TObject*, const TOXCExpressionElements&, Variant& R) { R = Variant(2); });
  }
};

class ExpressionEngine : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    // A new factory per test keeps the functions, operators and aliases that one test registers
    // from showing up in the next.
    Factory = MakeOwned<TTestFactory>();
  }
  // Returns "Class: message" of the error, or an empty string if the text compiles. The false
  // turns folding off, so no function is run on the way.
  std::string CompileError(const UnicodeString& Text) {
    return RaisedBy([&] { Factory->Compile(Text, false); });
  }
  TOwned<TTestFactory> Factory;
};

// ---------------------------------------------------------------------------------------------

TEST_F(ExpressionEngine, RegistrationErrors) {
  // Does nothing, which is enough because these cases only register and never evaluate.
  auto Noop = [](TObject*, const TOXCExpressionElements&, Variant&) {};
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterFunction(u"MAX", 2, Noop); }),
            "EOXCExpression: The \"MAX\" function with 2 arguments already registered")
      << "names match ignoring ASCII case";
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterFunction(u"Max", 3, Noop); }), "")
      << "another count is an overload";
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterOperator(u"%", 3, Noop, 1); }),
            "EOXCExpression: Operator must have 1 or 2 arguments");
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterOperator(u"%", 0, Noop, 1); }),
            "EOXCExpression: Operator must have 1 or 2 arguments");
  // The count is part of an operator's identity too: the dialect already has a unary minus, so a
  // second one is refused.
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterOperator(u"-", 1, Noop, 1); }),
            "EOXCExpression: The \"-\" function with 1 arguments already registered");
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterOperator(u"Max", 2, Noop, 1); }), "")
      << "operators and functions live in separate lists";
  EXPECT_EQ(RaisedBy([&] { Factory->RegisterAlias(u"Biggest", u"Nope"); }),
            "EOXCExpression: The \"Nope\" function was not found");
}

TEST_F(ExpressionEngine, AliasCopiesTheFirstEntryOfTheName) {
  Factory->RegisterAlias(u"Fn", u"f");
  Factory->RegisterAlias(u"Tick", u"Clock");
  TOXCExpressionFunctionInfo* Info;
  ASSERT_TRUE(Factory->Functions()->FindByName(u"fn", Info));
  EXPECT_EQ(Info->ParamCount(), 1);
  EXPECT_EQ(Info->Category(), TOXCExpressionFunctionInfo::AliasCategory);
  // Fn took over f with one argument only, so asking for two finds nothing although f itself has
  // such an overload.
  EXPECT_FALSE(Factory->Functions()->FindByCount(u"Fn", 2, Info)) << "only the first entry of the name";
  EXPECT_EQ(Factory->Evaluate(u"Fn(7)", nullptr).AsInteger(), 1);
  ASSERT_TRUE(Factory->Functions()->FindByName(u"Tick", Info));
  // The alias must carry the flag over from Clock; if it were lost, Tick would be folded into a
  // constant.
  EXPECT_FALSE(Info->Deterministic());
}

// Covers how an entry prints itself: a count of -1 gives "(..)", a count of 0 gives the bare name,
// and a unary operator is joined to its operand without a blank, hence "notA".
TEST_F(ExpressionEngine, Signatures) {
  struct TCase {
    UnicodeString Name;
    bool Operator;
    Integer Count;
    UnicodeString Want;
  } Cases[] = {{u"Random", false, 0, u"Random"}, {u"Max", false, 2, u"Max(A,B)"},
               {u"Sum", false, -1, u"Sum(..)"},  {u"-", true, 1, u"-A"},
               {u"not", true, 1, u"notA"},       {u"+", true, 2, u"A + B"}};
  for (const TCase& C : Cases) {
    TOXCExpressionFunctionInfo* Info;
    if (C.Operator) {
      ASSERT_TRUE(Factory->Operators()->FindByCount(C.Name, C.Count, Info)) << U8(C.Name);
    } else if (!Factory->Functions()->FindByCount(C.Name, C.Count, Info)) {
      // A name the dialect lacks is added here with a null procedure. That is enough because the
      // entry is only printed, never called.
      Factory->RegisterFunction(C.Name, C.Count, nullptr);
      ASSERT_TRUE(Factory->Functions()->FindByCount(C.Name, C.Count, Info));
    }
    EXPECT_EQ(U8(Info->ToString()), U8(C.Want));
  }
}

TEST_F(ExpressionEngine, BaseExceptionsOfThePlatform) {
  EXPECT_EQ(CompileError(u"1)"), "Exception: Stack is empty") << "a closing bracket without an opening one";
  EXPECT_EQ(RaisedBy([&] { Factory->ToString(); }), "Exception: Unsupported!");
  // The true makes the stack the owner of its elements, so those still on it at the end of the
  // test are not leaked.
  TOXCExpressionFastStack<TOXCExpressionElement*> Stack(true);
  EXPECT_EQ(RaisedBy([&] { Stack.Pop(); }), "Exception: Stack is empty");
  EXPECT_EQ(RaisedBy([&] { Stack.Peek(); }), "Exception: Stack is empty");
  for (int I = 0; I < 40; ++I)
    Stack.Push(new TOXCExpressionElementConstant(Variant(I)));  // grows past 16; freed by the stack
  EXPECT_EQ(Stack.Count(), 40);
  EXPECT_EQ(RaisedBy([] { TOXCExpressionElementFunction E(nullptr); }),
            "EOXCExpressionCompiler: Info cannot be nil");
  // An expression without a root can exist: evaluating it raises, while its text form is just
  // empty.
  TOXCExpression Empty(Factory.get(), nullptr);
  EXPECT_EQ(RaisedBy([&] { Empty.Evaluate(nullptr); }), "EOXCExpression: Expression was not compiled");
  EXPECT_EQ(Empty.ToString(), u"");
}

// Errors tied to a token carry a suffix with that token and the text after it, cut to 16
// characters. After "$" in the long case, that is the blank and the digits 1 to 9 and 0 to 5.
// Errors found elsewhere, such as unequal brackets, have no suffix.
TEST_F(ExpressionEngine, SyntaxErrorsAndTheirSuffix) {
  struct TCase {
    UnicodeString Text;
    std::string Want;
  } Cases[] = {
      {u"", "EOXCExpressionCompiler: Syntax Error: expression is invalid"},
      {u"  \t ", "EOXCExpressionCompiler: Syntax Error: expression is invalid"},
      {u"1 2", "EOXCExpressionCompiler: Syntax Error: expression is invalid"},
      {u"(1", "EOXCExpressionCompiler: Syntax Error: unequal brackets"},
      {u"Max((1,2", "EOXCExpressionCompiler: Syntax Error: unequal brackets"},
      {u"Max((1,2)", "EOXCExpressionCompiler: Syntax Error: function \"Max\" has too small arguments"},
      {u"1 $ 2", "EOXCExpressionCompiler: Syntax Error: unexpected token(Token: \"$\", Scan Cursor: \" 2\")"},
      {u"1 $ 12345678901234567890",
       "EOXCExpressionCompiler: Syntax Error: unexpected token(Token: \"$\", Scan Cursor: \" "
       "123456789012345\")"},
      {u"Max(1,2", "EOXCExpressionCompiler: Syntax Error: function \"Max\" has too small arguments"},
      {u"g + 1",
       "EOXCExpressionCompiler: Syntax Error: function \"g\" has too small arguments(Token: \"g\", Scan "
       "Cursor: \" + 1\")"},
      {u"f(1,2,3)", "EOXCExpressionCompiler: Syntax Error: function \"f\" has too many arguments"},
      {u"Abs( )", "EOXCExpressionCompiler: Syntax Error: expression is invalid"},
      {u"Abs(1,)", "EOXCExpressionCompiler: Syntax Error: function \"Abs\" has too many arguments"},
      {u"'abc", "EOXCExpressionCompiler: Syntax Error: unexpected token(Token: \"'\", Scan Cursor: \"abc\")"},
      {u"nosuch + 1",
       "EOXCExpressionCompiler: Syntax Error: unexpected token(Token: \"nosuch\", Scan Cursor: \" + 1\")"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(CompileError(C.Text), C.Want) << U8(C.Text);
}

TEST_F(ExpressionEngine, OverloadChosenByArgumentCount) {
  auto Root = [&](const UnicodeString& Text) {
    auto E = Factory->Compile(Text, false);
    // The cast holds only because folding is off and these texts have a call at the root; folded,
    // f(1,2) would be a constant element. The count is read while E still owns the tree.
    return static_cast<TOXCExpressionElementFunction*>(E->Root())->Info()->ParamCount();
  };
  EXPECT_EQ(Root(u"f(1,2)"), 2) << "the tokenizer found f/1 first";
  EXPECT_EQ(Root(u"F(1)"), 1);
  EXPECT_EQ(Factory->Evaluate(u"f(1,2)", nullptr).AsInteger(), 2);
  EXPECT_EQ(Factory->Evaluate(u"Random()", nullptr).VType(), varDouble) << "count 0 may be written with ()";
}

TEST_F(ExpressionEngine, Folding) {
  struct TCase {
    UnicodeString Text;
    bool Constant;  // the folded root is one constant element
    UnicodeString Form;
  } Cases[] = {
      {u"Max(1,2)+3", true, u"5"},
      {u"Clock", false, u"Clock"},
      {u"Clock+(1+2)", false, u"Clock + 3"},  // the constant part below still folds
      {u"Max(Clock,1+1)", false, u"Max(Clock,2)"},
      {u"Boom+1", false, u"Boom + 1"},  // raising while folding leaves the call
      {u"1 div 0", false, u"1 div 0"},
  };
  for (const TCase& C : Cases) {
    // With true, parts whose inputs are constant are computed at compile time: Max(1,2)+3 becomes
    // 2+3 and then the single constant 5.
    auto E = Factory->Compile(C.Text, true);
    EXPECT_EQ(E->Root()->Is<TOXCExpressionElementConstant>(), C.Constant) << U8(C.Text);
    EXPECT_EQ(U8(E->ToString()), U8(C.Form)) << U8(C.Text);
  }
  // The error swallowed while folding is not lost: the call stays in the tree and raises when the
  // expression is evaluated.
  auto Raising = Factory->Compile(u"Boom+1", true);
  EXPECT_EQ(RaisedBy([&] { Raising->Evaluate(nullptr); }), "EOXCExpression: boom");
}

// A procedure receives its arguments unevaluated and asks for them itself. That is why If runs
// only the chosen branch and "0 and Spy(1)" leaves the log empty, while "or" still evaluates its
// right side here.
TEST_F(ExpressionEngine, ArgumentsEvaluatedInTheOrderTheProcedureChooses) {
  struct TCase {
    UnicodeString Text;
    std::vector<UnicodeString> Log;
  } Cases[] = {
      {u"Spy(1) > Spy(2)", {u"2", u"1"}},  // comparisons take the right operand first
      {u"Spy(1) - Spy(2)", {u"1", u"2"}},
      {u"If(Spy(1), Spy(2), Spy(3))", {u"1", u"2"}},
      {u"If(Spy(0), Spy(2), Spy(3))", {u"0", u"3"}},
      {u"0 and Spy(1)", {}},  // and stops at 0
      {u"2 and Spy(3)", {u"3"}},
      {u"0 or Spy(1)", {u"1"}},
  };
  for (const TCase& C : Cases) {
    Factory->Log.clear();
    Factory->Evaluate(C.Text, nullptr);
    EXPECT_EQ(Factory->Log, C.Log) << U8(C.Text);
  }
}

TEST_F(ExpressionEngine, CompareValues) {
  using F = TOXCCustomExpressionFactory;
  // Runs of digits compare as numbers, so 10 beats 9; character by character, "1" would sort
  // before "9" and give the opposite result.
  EXPECT_EQ(F::CompareValues(Variant(u"file10"), Variant(u"file9")), vrGreaterThan);
  EXPECT_EQ(F::CompareValues(Variant(10), Variant(u"9")), vrGreaterThan) << "texts, logically";
  EXPECT_EQ(F::CompareValues(Variant(u"a"), Variant(u"a")), vrEqual);
  EXPECT_EQ(F::CompareValues(Variant(2), Variant(2.5)), vrLessThan);
  EXPECT_EQ(F::CompareValues(VarArrayOf({Variant(1)}), Variant(1)), vrNotEqual) << "incomparable";
  // An empty variant is not taken for zero.
  EXPECT_EQ(F::CompareValues(Variant(), Variant(0)), vrNotEqual);
}

TEST_F(ExpressionEngine, LimitsStopHostileText) {
  // Builds Head, then N copies of Step, then Tail: "1", "+1", 3 and an empty tail give "1+1+1+1".
  auto Chain = [](const UnicodeString& Head, const UnicodeString& Step, int N, const UnicodeString& Tail) {
    UnicodeString S = Head;
    for (int I = 0; I < N; ++I)
      S += Step;
    return S + Tail;
  };
  auto Nested = [](const UnicodeString& Open, int N, const UnicodeString& Inner, const UnicodeString& Close) {
    UnicodeString S;
    for (int I = 0; I < N; ++I)
      S += Open;
    S += Inner;
    for (int I = 0; I < N; ++I)
      S += Close;
    return S;
  };
  const std::string TooDeep = "EOXCExpressionCompiler: Syntax Error: expression is nested too deeply";
  const int Max = TOXCExpressionCompiler::MaxDepth;
  // A chain of N binary operators is N + 1 levels deep.
  EXPECT_EQ(Factory->Evaluate(Chain(u"1", u"+1", Max - 1, u""), nullptr).AsInteger(), Max);
  // One step more than the accepted chain above. Only the start of the message is compared, since
  // a token suffix may follow it.
  EXPECT_EQ(CompileError(Chain(u"1", u"+1", Max, u"")).substr(0, TooDeep.size()), TooDeep);
  // Max - 1 signs in front of 1 yield -1 only when their number is odd, so this expectation also
  // relies on MaxDepth being even.
  EXPECT_EQ(Factory->Evaluate(Chain(u"", u"-", Max - 1, u"1"), nullptr).AsInteger(), -1);
  EXPECT_EQ(CompileError(Chain(u"", u"-", Max, u"1")).substr(0, TooDeep.size()), TooDeep);
  EXPECT_EQ(CompileError(Nested(u"1+(", Max, u"1", u")")).substr(0, TooDeep.size()), TooDeep);
  EXPECT_EQ(CompileError(Nested(u"Abs(", Max + 5, u"1", u")")).substr(0, TooDeep.size()), TooDeep);
  EXPECT_EQ(Factory->Evaluate(Nested(u"(", 5000, u"7", u")"), nullptr).AsInteger(), 7)
      << "brackets alone do not deepen the tree";
  // The text has 1 + 2 * 100000 = 200001 characters. It is far too deep as well, but the length
  // error is the one reported.
  EXPECT_EQ(CompileError(Chain(u"1", u"+1", 100000, u"")),
            "EOXCExpressionCompiler: Syntax Error: expression text is too long");
}

TEST_F(ExpressionEngine, TextFormAndDestructionOfDeepTreesDoNotRecurse) {
  // Built by hand, far beyond what the compiler accepts.
  TOXCExpressionFunctionInfo* Negate;
  // Negate points to an entry held by the factory, and all the operators built below share it.
  ASSERT_TRUE(Factory->Operators()->FindByCount(u"-", 1, Negate));
  TOwned<TOXCExpressionElement> Tree = MakeOwned<TOXCExpressionElementConstant>(Variant(1));
  const int Levels = 200000;
  for (int I = 0; I < Levels; ++I) {
    auto E = MakeOwned<TOXCExpressionElementOperator>(Negate);
    // The tree so far moves into the new operator before that operator becomes the tree, so each
    // level owns the one below and the constant ends up innermost.
    E->Params().Add(std::move(Tree));
    Tree = std::move(E);
  }
  TOXCExpression Expression(Factory.get(), std::move(Tree));
  const UnicodeString Text = Expression.ToString();
  // Each level adds "- ", each level but the innermost adds a pair of brackets, and the constant
  // adds one character: 2L + 2(L - 1) + 1 = 4L - 1. Two levels give "- (- 1)", which is 7
  // characters.
  EXPECT_EQ(Text.size(), static_cast<size_t>(Levels) * 4 - 1);  // "- (" ... "- 1" ... ")"
  EXPECT_EQ(Text.substr(0, 8), u"- (- (- ");
}

// The text is rebuilt from the tree, not kept from the source: 1+2*3 gains brackets around the
// product, and quoted texts lose their quotes.
TEST_F(ExpressionEngine, TextForms) {
  struct TCase {
    UnicodeString Text, Form;
  } Cases[] = {{u"(1+2)*3", u"(1 + 2) * 3"}, {u"Max(1,2)", u"Max(1,2)"},
               {u"1+2*3", u"1 + (2 * 3)"},   {u"-3", u"- 3"},
               {u"'a' + 'b'", u"a + b"},     {u"If(1,Clock,f(2))", u"If(1,Clock,f(2))"}};
  for (const TCase& C : Cases)
    EXPECT_EQ(U8(Factory->Compile(C.Text, false)->ToString()), U8(C.Form));
  EXPECT_EQ(VarToStr(Factory->Evaluate(u"'a' + ''", nullptr)), u"a") << "an empty quoted text is a constant";
}

// ---------------------------------------------------------------------------------------------

class TCountedFactory : public TOXCCustomExpressionFactory {
  OXC_CLASS(TCountedFactory, TOXCCustomExpressionFactory)
 public:
  // Atomic because several threads may construct and free instances at the same time.
  static inline std::atomic<int> Made{0};
  static inline std::atomic<int> Freed{0};
  TCountedFactory() { ++Made; }
  ~TCountedFactory() override { ++Freed; }
};

// Shared variables live as long as the program: they are cleared when the instances are freed.
std::atomic<TCountedFactory*> GCounted{nullptr};

TEST(ExpressionShared, OneInstanceUnderConcurrentFirstUse) {
  constexpr int Threads = 8;
  // Holds the workers until all eight have arrived, so that their first calls overlap as closely
  // as possible.
  std::barrier Start(Threads);
  // Sized beforehand, so each worker writes only its own slot and no lock is needed.
  std::vector<TCountedFactory*> Seen(Threads);
  std::vector<TOXCMathExpressionFactory*> Math(Threads);
  {
    // The jthreads join when this block ends, so the slots are complete before they are read
    // below.
    std::vector<std::jthread> Workers;
    for (int I = 0; I < Threads; ++I)
      Workers.emplace_back([&, I] {
        Start.arrive_and_wait();
        Seen[I] = TOXCCustomExpressionFactory::CreateShared(GCounted);
        Math[I] = TOXCMathExpressionFactory::Instance();
      });
  }
  for (int I = 0; I < Threads; ++I) {
    EXPECT_EQ(Seen[I], GCounted.load());
    EXPECT_EQ(Math[I], Math[0]);
  }
  EXPECT_GE(TCountedFactory::Made.load(), 1);
  // How many are made depends on timing, but exactly one survives: if three threads each made one,
  // two must have been freed.
  EXPECT_EQ(TCountedFactory::Made.load() - TCountedFactory::Freed.load(), 1) << "the losers freed theirs";
  EXPECT_EQ(Math[0]->Evaluate(u"1+1", nullptr).AsInteger(), 2);
}

}  // namespace
