/*
 * Checks the compiler for text templates, in which %Name(arguments) calls stand among literal
 * text. A table row gives a template with its expected result type, value, printed form and error,
 * and Check runs it through the four combinations of raising or tolerating syntax errors and
 * folding constants or not. The other tests look at the compiled tree, at the order in which
 * arguments are evaluated, at the context passed to macros, at integer conversion and at the
 * limits on length and depth. The fixture builds a new factory for each test, so settings and logs
 * do not carry over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OXC/Base/OXC.Expressions.FormatString.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "TestLocale.h"

#include "TestSupport.h"

namespace {

// Templates with three test names: Spy logs its argument (or "-" without one) and returns it, Boom
// raises, and Track is a macro that reads the context.
class TTestTemplates : public TOXCFormatStringFactory {
  OXC_CLASS(TTestTemplates, TOXCFormatStringFactory)
 public:
  std::vector<UnicodeString> Log;

 protected:
  void RegisterFunctions() override {
    inherited::RegisterFunctions();
    RegisterFunction(
        u"Spy", -1,
        [this](TObject* C, const TOXCExpressionElements& P, Variant& R) {
          // The argument is evaluated before the call is logged, so a nested Spy appears ahead of
          // its outer one. Without an argument the result is an empty string, which %IF and %Case
          // treat as not set.
          R = P.Count() > 0 ? P.Evaluate(0, C) : Variant(UnicodeString());
          Log.push_back(P.Count() > 0 ? VarToStr(R) : UnicodeString(u"-"));
        },
        false);
    RegisterFunction(
        u"Boom", 0, [](TObject*, const TOXCExpressionElements&, Variant&) { throw EOXCExpression(u"boom"); });
    RegisterMacro(u"Track", 0, [](TObject* Context, UnicodeString& Value) {
      Value = Context ? Context->ClassName() : UnicodeString(u"none");
    });
  }
};

struct TRow {
  UnicodeString Text;
  // Compared separately from Value, since VarToStr makes the integer 3 and the text "3" look
  // alike.
  TVarType Kind;
  UnicodeString Value;       // with syntax errors off; also with them on unless Error is given
  UnicodeString Form;        // text form of the compiled template (with syntax errors off)
  UnicodeString Error = {};  // the EOXCExpressionCompiler message raised with syntax errors on
};

class Templates : public TEnglishLocaleTest {
 protected:
  void SetUp() override {
    TEnglishLocaleTest::SetUp();
    Factory = MakeOwned<TTestTemplates>();
  }

  void Check(const TRow& R) {
    // Quiet mode runs last, so the shared factory is left with syntax errors off after a row.
    for (const bool Raise : {true, false})
      for (const bool Fold : {false, true}) {
        SCOPED_TRACE(U8(R.Text) + (Raise ? " raising" : " quiet") + (Fold ? " folded" : ""));
        Factory->SetRaiseSyntaxErrors(Raise);
        TOwned<TOXCExpression> E;
        const std::string Error = RaisedBy([&] { E = Factory->Compile(R.Text, Fold); });
        if (Raise && !R.Error.empty()) {
          EXPECT_EQ(Error, "EOXCExpressionCompiler: " + U8(R.Error));
          continue;
        }
        ASSERT_EQ(Error, "");
        // Folding replaces constant calls by their results, for instance %Up(b) by B, so the
        // printed form is compared for the unfolded tree.
        if (!Fold) {
          EXPECT_EQ(U8(E->ToString()), U8(R.Form));
        }
        Variant V;
        ASSERT_EQ(RaisedBy([&] { V = E->Evaluate(nullptr); }), "");
        EXPECT_EQ(V.VType(), R.Kind);
        EXPECT_EQ(U8(VarToStr(V)), U8(R.Value));
      }
  }

  TOwned<TTestTemplates> Factory;
};

TEST_F(Templates, Syntax) {
  // Names are found without regard to case and printed as registered, so %up comes back as %Up.
  // Quotes do not protect a comma: %Up('a,b') is read as two arguments. A percent sign at the very
  // end is plain text, and %! yields nothing but survives in the printed form.
  const TVarType S = varUString;
  // With errors off, the compiler keeps what came before the bad call at the outer level: "100%
  // sure" gives "100" and "a%Up(%Zzz)b" gives "a". If nothing came before it, the whole text
  // stands for itself, as with "%Up(abc". A nested call that merely lacks arguments is dropped
  // alone, so a%Up(x%Low)b becomes a%Up(x)b.
  const TRow Rows[] = {
      {u"abc", S, u"abc", u"abc"},
      {u"a b", S, u"a b", u"a b"},
      {u"(a,b) 'q' \"", S, u"(a,b) 'q' \"", u"(a,b) 'q' \""},
      {u"%Up(abc)", S, u"ABC", u"%Up(abc)"},
      {u"%up(abc)", S, u"ABC", u"%Up(abc)"},
      {u"%Up(a)%", S, u"A%", u"%Up(a)%"},
      {u"100%", S, u"100%", u"100%"},
      {u"x%!y", S, u"xy", u"x%!y"},
      {u"%Track", S, u"none", u"%Track"},
      {u"", S, u"", u""},
      {u"100% sure", S, u"100", u"100",
       u"Syntax Error: Unknown function(Token: \" \", Scan Cursor: \"sure\")"},
      {u"%%", S, u"%%", u"%%", u"Syntax Error: Unknown function"},
      {u"%Up(abc", S, u"%Up(abc", u"%Up(abc", u"Syntax Error: function \"Up\" has too small arguments"},
      {u"%Up('a,b')", S, u"%Up('a,b')", u"%Up('a,b')",
       u"Syntax Error: function \"Up\" has too many arguments"},
      {u"a%Up(x%Low)b", S, u"aXb", u"a%Up(x)b", u"Syntax Error: function \"Low\" has too small arguments"},
      {u"a%Up(%Low)b", S, u"ab", u"a%Up()b", u"Syntax Error: function \"Low\" has too small arguments"},
      {u"a%Up(%Zzz)b", S, u"a", u"a", u"Syntax Error: Unknown function(Token: \"Zzz\", Scan Cursor: \")b\")"},
      {u"a%Up((b", S, u"a", u"a", u"Syntax Error: unequal brackets"},
      {u"x%StrLeft(abc)y", S, u"x", u"x",
       u"Syntax Error: function \"StrLeft\" has too small arguments(Token: \")\", Scan Cursor: \"y\")"},
  };
  for (const TRow& R : Rows)
    Check(R);
}

TEST_F(Templates, Functions) {
  // Conditions on text test for emptiness: "0" selects the yes branch of %IF, while the integer 0
  // from %Dec(1,1) is passed over by %Case. Blanks in arguments are kept, so "%IF(x, yes, no)"
  // gives " yes". Ordering compares digit runs as numbers, which puts file10 after file9. A value
  // passed through unchanged keeps its type, so %Remove(%Length(ab)) stays an integer.
  const TVarType S = varUString, I = varInteger;
  // %Replace works left to right without rereading its output: "aaa" with aa to b gives "ba".
  // %ReplaceEx feeds each pair the previous result, so "ab" becomes "bb" and then "cc", and a
  // fourth argument without a partner is ignored. A number given to %StrLeft or %StrRight is a
  // length, other text is a delimiter. %Inc wraps at 32 bits, 2147483647 plus 1 giving
  // -2147483648, and an operand that is no integer counts as 0, as in %Dec(x,1).
  const TRow Rows[] = {
      {u"%Caps(hELLO wORLD)", S, u"Hello World", u"%Caps(hELLO wORLD)"},
      {u"%Caps2(hELLO wORLD)", S, u"HELLO WORLD", u"%Caps2(hELLO wORLD)"},
      {u"%Low(\u00C4BC)", S, u"\u00E4bc", u"%Low(\u00C4BC)"},
      {u"%Up(stra\u00DFe)", S, u"STRA\u00DFE", u"%Up(stra\u00DFe)"},  // per unit: the length stays
      {u"%Case(,,c,d)", S, u"c", u"%Case(,,c,d)"},
      {u"%Case(,)", S, u"", u"%Case(,)"},
      {u"%Case()", S, u"", u"%Case"},
      {u"%Case(%Dec(1,1),,%Length(ab))", I, u"2", u"%Case(%Dec(1,1),,%Length(ab))"},
      {u"%IF(,yes,no)", S, u"no", u"%IF(,yes,no)"},
      {u"%IF(0,yes,no)", S, u"yes", u"%IF(0,yes,no)"},
      {u"%IF(x, yes, no)", S, u" yes", u"%IF(x, yes, no)"},
      {u"%IF(x,(y),z)", S, u"(y)", u"%IF(x,(y),z)"},
      {u"%IFEqual(a,a,y,n)", S, u"y", u"%IFEqual(a,a,y,n)"},
      {u"%IFEqual(a,A,y,n)", S, u"n", u"%IFEqual(a,A,y,n)"},
      {u"%IFGreater(file10,file9,y,n)", S, u"y", u"%IFGreater(file10,file9,y,n)"},
      {u"%IFGreater(2,2,y,n)", S, u"n", u"%IFGreater(2,2,y,n)"},
      {u"%IFGreaterOrEqual(2,2,y,n)", S, u"y", u"%IFGreaterOrEqual(2,2,y,n)"},
      {u"%IFGreaterOrEqual(1,2,y,n)", S, u"n", u"%IFGreaterOrEqual(1,2,y,n)"},
      {u"%Char(65)", S, u"A", u"%Char(65)"},
      {u"%Char( 66 )", S, u"B", u"%Char( 66 )"},
      {u"%Char(65601)", S, u"A", u"%Char(65601)"},  // the low 16 bits
      {u"%Char(x)", S, u"x", u"%Char(x)"},
      {u"%Char(%Length(abc))", S, u"\u0003", u"%Char(%Length(abc))"},
      {u"%Format(0.00,3.14159)", S, u"3.14", u"%Format(0.00,3.14159)"},
      {u"%Format(0.00,abc)", S, u"abc", u"%Format(0.00,abc)"},
      {u"%Format(0.0,%Length(abc))", S, u"3.0", u"%Format(0.0,%Length(abc))"},
      {u"%Length(abc)", I, u"3", u"%Length(abc)"},
      {u"%Length( )", I, u"1", u"%Length( )"},
      {u"%Remove()", S, u"", u"%Remove"},
      {u"%Remove(%Length(ab))", I, u"2", u"%Remove(%Length(ab))"},
      {u"%Remove(aXbYaX,X,Y)", S, u"aba", u"%Remove(aXbYaX,X,Y)"},
      {u"%Replace(aXbX,X,12)", S, u"a12b12", u"%Replace(aXbX,X,12)"},
      {u"%Replace(aaa,aa,b)", S, u"ba", u"%Replace(aaa,aa,b)"},
      {u"%Replace(abc,,z)", S, u"abc", u"%Replace(abc,,z)"},
      {u"%Replace(abc,B,z)", S, u"abc", u"%Replace(abc,B,z)"},
      {u"%ReplaceEx()", S, u"", u"%ReplaceEx"},
      {u"%ReplaceEx(%Length(a))", I, u"1", u"%ReplaceEx(%Length(a))"},
      {u"%ReplaceEx(aXb,X)", S, u"ab", u"%ReplaceEx(aXb,X)"},
      {u"%ReplaceEx(aXb,X,Z)", S, u"aZb", u"%ReplaceEx(aXb,X,Z)"},
      {u"%ReplaceEx(aXbY,X,1,Y)", S, u"a1bY", u"%ReplaceEx(aXbY,X,1,Y)"},
      {u"%ReplaceEx(aXbY,X,1,Y,2)", S, u"a1b2", u"%ReplaceEx(aXbY,X,1,Y,2)"},
      {u"%ReplaceEx(ab,a,b,b,c)", S, u"cc", u"%ReplaceEx(ab,a,b,b,c)"},  // applied in order
      {u"%StrCopy(abcdef,2,3)", S, u"bcd", u"%StrCopy(abcdef,2,3)"},
      {u"%StrCopy(abcdef,0,2)", S, u"ab", u"%StrCopy(abcdef,0,2)"},
      {u"%StrCopy(abcdef,3,-1)", S, u"cdef", u"%StrCopy(abcdef,3,-1)"},
      {u"%StrCopy(abc,9,1)", S, u"", u"%StrCopy(abc,9,1)"},
      {u"%StrCopy(abcdef,x,2)", S, u"abcdef", u"%StrCopy(abcdef,x,2)"},
      {u"%StrCopy(%Length(abcd),1,x)", I, u"4", u"%StrCopy(%Length(abcd),1,x)"},
      {u"%StrLeft(abc.def,.)", S, u"abc", u"%StrLeft(abc.def,.)"},
      {u"%StrLeft(abcdef,2)", S, u"ab", u"%StrLeft(abcdef,2)"},
      {u"%StrLeft(abc,-1)", S, u"", u"%StrLeft(abc,-1)"},
      {u"%StrLeft(abc,x)", S, u"abc", u"%StrLeft(abc,x)"},
      {u"%StrRight(abc.def,.)", S, u"def", u"%StrRight(abc.def,.)"},
      {u"%StrRight(abcdef,2)", S, u"ef", u"%StrRight(abcdef,2)"},
      {u"%StrRight(abc,9)", S, u"abc", u"%StrRight(abc,9)"},
      {u"%StrRight(abc,0)", S, u"", u"%StrRight(abc,0)"},
      {u"%StrRight(abc,x)", S, u"abc", u"%StrRight(abc,x)"},
      {u"%StrPart(a-b-c,-,2)", S, u"b", u"%StrPart(a-b-c,-,2)"},
      {u"%StrPart(a-b-c,-,3)", S, u"c", u"%StrPart(a-b-c,-,3)"},
      {u"%StrPart(a-b-c,-,5)", S, u"", u"%StrPart(a-b-c,-,5)"},
      {u"%StrPart(a-b-c,-,0)", S, u"a", u"%StrPart(a-b-c,-,0)"},
      {u"%StrPart(a-b-c,-,x)", S, u"a", u"%StrPart(a-b-c,-,x)"},
      {u"%StrPart(a-b-c,+,2)", S, u"a-b-c", u"%StrPart(a-b-c,+,2)"},
      {u"%StrPart(a::b,::,2)", S, u"b", u"%StrPart(a::b,::,2)"},
      {u"%StrPos(c,abc)", I, u"3", u"%StrPos(c,abc)"},
      {u"%StrPos(z,abc)", I, u"0", u"%StrPos(z,abc)"},
      {u"%StrTrim( \ta b )", S, u"a b", u"%StrTrim( \ta b )"},
      {u"%StrTrimDiacritic(Cr\u00E8me br\u00FBl\u00E9e)", S, u"Creme brulee",
       u"%StrTrimDiacritic(Cr\u00E8me br\u00FBl\u00E9e)"},
      {u"%Transliterate(\u041C\u0438\u0440)", S, u"Mir", u"%Transliterate(\u041C\u0438\u0440)"},
      {u"%Detransliterate(Mir)", S, u"\u041C\u0438\u0440", u"%Detransliterate(Mir)"},
      {u"%Inc(5,-2)", I, u"3", u"%Inc(5,-2)"},
      {u"%Inc(%Length(abc),1)", I, u"4", u"%Inc(%Length(abc),1)"},
      {u"%Inc(2147483647,1)", I, u"-2147483648", u"%Inc(2147483647,1)"},
      {u"%Dec(x,1)", I, u"-1", u"%Dec(x,1)"},
      {u"%Dec( 7 ,2)", I, u"5", u"%Dec( 7 ,2)"},
  };
  for (const TRow& R : Rows)
    Check(R);
}

TEST_F(Templates, FoldingMergesAdjacentConstants) {
  auto Single = Factory->Compile(u"abc", false);
  EXPECT_TRUE(Single->Root()->Is<TOXCExpressionElementConstant>());
  auto Pieces = Factory->Compile(u"a b", false);
  ASSERT_TRUE(Pieces->Root()->Is<TOXCFormatStringConcatenateFunction>());
  EXPECT_EQ(static_cast<TOXCFormatStringConcatenateFunction*>(Pieces->Root())->Params().Count(), 3);
  EXPECT_TRUE(Factory->Compile(u"a b", true)->Root()->Is<TOXCExpressionElementConstant>());

  // A part that is never constant keeps the runs around it apart.
  auto Mixed = Factory->Compile(u"a %Up(b) c%!d e%Track", true);
  auto* Root = dynamic_cast<TOXCFormatStringConcatenateFunction*>(Mixed->Root());
  ASSERT_TRUE(Root);
  ASSERT_EQ(Root->Params().Count(), 4);
  EXPECT_EQ(VarToStr(static_cast<TOXCExpressionElementConstant*>(Root->Params().Items(0))->Value()),
            u"a B c");
  EXPECT_TRUE(Root->Params().Items(1)->Is<TOXCFormatStringReverseMacro>());
  EXPECT_EQ(VarToStr(static_cast<TOXCExpressionElementConstant*>(Root->Params().Items(2))->Value()), u"d e");
  EXPECT_EQ(Mixed->ToString(), u"a B c%!d e%Track");
  EXPECT_EQ(VarToStr(Mixed->Evaluate(nullptr)), u"a B cd enone");

  // An error while folding stays for the evaluation.
  auto Raising = Factory->Compile(u"x%Boom y", true);
  // Compiling with folding did not throw although Boom raises; the call is left in the tree and
  // fails when evaluated.
  EXPECT_EQ(RaisedBy([&] { Raising->Evaluate(nullptr); }), "EOXCExpression: boom");
  EXPECT_EQ(RaisedBy([&] { Factory->Evaluate(u"%Format(0,%Boom)", nullptr); }), "EOXCExpression: boom")
      << "the value's own error passes on";
}

TEST_F(Templates, ArgumentEvaluationOrder) {
  // The log shows which arguments run and when. Comparisons evaluate the right operand first, then
  // just the chosen branch. %ReplaceEx goes from right to left with up to three arguments; from
  // four on it takes the text first, then each pair with the replacement ahead of the search text,
  // so five arguments run a, c, b, e, d. An unpaired fourth argument is not evaluated. %StrPart
  // leaves out the index when the delimiter is absent, and %StrCopy stops once the start is no
  // integer.
  struct TCase {
    UnicodeString Text;
    std::vector<UnicodeString> Log;
  } Cases[] = {
      {u"%IFEqual(%Spy(a),%Spy(b),%Spy(t),%Spy(f))", {u"b", u"a", u"f"}},
      {u"%IFGreater(%Spy(b),%Spy(a),%Spy(t),%Spy(f))", {u"a", u"b", u"t"}},
      {u"%IFGreaterOrEqual(%Spy(a),%Spy(b),%Spy(t),%Spy(f))", {u"b", u"a", u"f"}},
      {u"%IF(%Spy(1),%Spy(a),%Spy(b))", {u"1", u"a"}},
      {u"%IF(%Spy,%Spy(a),%Spy(b))", {u"-", u"b"}},
      {u"%Case(%Spy,%Spy(x),%Spy(y))", {u"-", u"x"}},
      {u"%Replace(%Spy(a),%Spy(b),%Spy(c))", {u"c", u"b", u"a"}},
      {u"%ReplaceEx(%Spy(a),%Spy(b))", {u"b", u"a"}},
      {u"%ReplaceEx(%Spy(a),%Spy(b),%Spy(c))", {u"c", u"b", u"a"}},
      {u"%ReplaceEx(%Spy(a),%Spy(b),%Spy(c),%Spy(d))", {u"a", u"c", u"b"}},
      {u"%ReplaceEx(%Spy(a),%Spy(b),%Spy(c),%Spy(d),%Spy(e))", {u"a", u"c", u"b", u"e", u"d"}},
      {u"%Remove(%Spy(a),%Spy(b),%Spy(c))", {u"a", u"b", u"c"}},
      {u"%StrPart(%Spy(ab),%Spy(+),%Spy(2))", {u"ab", u"+"}},
      {u"%StrPart(%Spy(a+b),%Spy(+),%Spy(2))", {u"a+b", u"+", u"2"}},
      {u"%StrCopy(%Spy(abc),%Spy(x),%Spy(2))", {u"abc", u"x"}},
      {u"%Format(%Spy(0.0),%Spy(x))", {u"0.0", u"x"}},  // the value once, also when formatting fails
      {u"%Inc(%Spy(1),%Spy(2))", {u"1", u"2"}},
      {u"%Spy(a)%Spy(b)", {u"a", u"b"}},
  };
  for (const TCase& C : Cases) {
    Factory->Log.clear();
    Factory->Evaluate(C.Text, nullptr);
    EXPECT_EQ(Factory->Log, C.Log) << U8(C.Text);
  }
}

TEST_F(Templates, MacroReadsTheContext) {
  TObject Context;
  // Compiled with folding and without a context, so %Track must not be turned into a constant;
  // otherwise the later context would have no effect.
  auto E = Factory->Compile(u"[%Track]", true);
  EXPECT_EQ(VarToStr(E->Evaluate(&Context)), u"[TObject]");
  TOXCExpressionFunctionInfo* Info;
  ASSERT_TRUE(Factory->Functions()->FindByName(u"track", Info));
  EXPECT_TRUE(Info->Is<TOXCFormatStringMacroEvalFunction>());
  EXPECT_FALSE(Info->Deterministic());
  EXPECT_EQ(Info->ParamCount(), 0);
}

TEST_F(Templates, TryGetInteger) {
  // Fractions are rounded, 2.6 to 3, and blanks or tabs around a number are ignored, but not
  // inside it. An empty Variant, an empty string and a value beyond 32 bits such as 1e12 are
  // refused.
  struct TCase {
    Variant Value;
    bool Ok;
    Integer Want;
  } Cases[] = {{Variant(7), true, 7},       {Variant(2.6), true, 3},   {Variant(u" 12\t"), true, 12},
               {Variant(u"1 2"), false, 0}, {Variant(), false, 0},     {Variant(u""), false, 0},
               {Variant(1e12), false, 0},   {Variant(u"-5"), true, -5}};
  for (const TCase& C : Cases) {
    Integer V = 0;
    EXPECT_EQ(TOXCFormatStringFactory::TryGetInteger(C.Value, V), C.Ok) << U8(VarToStr(C.Value));
    if (C.Ok) {
      EXPECT_EQ(V, C.Want);
    }
  }
}

TEST_F(Templates, LimitsStopHostileText) {
  // Each level multiplies the text by ten.
  UnicodeString Text = u"aaaaaaaaaa";
  // Six levels on ten characters would give 10 times 10^6, ten million characters, from a template
  // of under two hundred.
  for (int I = 0; I < 6; ++I)
    Text = u"%Replace(" + Text + u",a,aaaaaaaaaa)";
  for (const bool Fold : {false, true}) {
    auto E = Factory->Compile(Text, Fold);
    EXPECT_EQ(RaisedBy([&] { E->Evaluate(nullptr); }),
              "EOXCExpression: The result of the template is too long");
  }
  UnicodeString Long(TOXCExpressionCompiler::MaxTextLength + 1, u'x');
  EXPECT_EQ(RaisedBy([&] { Factory->Compile(Long, false); }),
            "EOXCExpressionCompiler: Syntax Error: expression text is too long");
  Factory->SetRaiseSyntaxErrors(false);
  EXPECT_EQ(VarToStr(Factory->Evaluate(Long, nullptr)), Long) << "quietly, the text stands for itself";
  // Nested calls beyond the cap: quietly the outermost call is too deep, so nothing is kept.
  UnicodeString Deep;
  for (int I = 0; I < 2 * TOXCExpressionCompiler::MaxDepth; ++I)
    Deep = u"%Up(" + Deep + u")";
  // Each level puts the four characters "%Up(" in front, so 4 * 2 * MaxDepth is the position right
  // behind the last opening bracket.
  Deep.insert(4 * 2 * TOXCExpressionCompiler::MaxDepth, u"x");  // between the innermost brackets
  EXPECT_EQ(VarToStr(Factory->Evaluate(Deep, nullptr)), Deep);
  Factory->SetRaiseSyntaxErrors(true);
  const std::string TooDeep = "EOXCExpressionCompiler: Syntax Error: expression is nested too deeply";
  // Compared by prefix, because the message may go on with the token and scan cursor, as in the
  // Syntax rows.
  EXPECT_EQ(RaisedBy([&] { Factory->Compile(Deep, false); }).substr(0, TooDeep.size()), TooDeep);
}

}  // namespace
