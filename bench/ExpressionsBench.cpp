// Placement-like formulas in the math dialect against muparser and a native C++ lambda (the
// floor), compile and evaluation timed apart. The dialect gets three non-deterministic names w, h
// and m that read a context, so nothing folds away; muparser has them as variables. The formulas
// use only what both languages share: + - * /, brackets and numbers.
#include "BenchMain.h"

#include <functional>

#include "OXC/Base/OXC.Expressions.Math.h"

#ifdef OX_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

// The values the formulas read; w-m*2 gives 1080 - 32 = 1048 with these defaults.
class TPlacementContext : public TObject {
  OXC_CLASS(TPlacementContext, TObject)
 public:
  Double W = 1080, H = 1920, M = 16;
};

class TPlacementFactory : public TOXCMathExpressionFactory {
  OXC_CLASS(TPlacementFactory, TOXCMathExpressionFactory)
 public:
  void AfterConstruction() override {
    inherited::AfterConstruction();
    // Each name is a function of no parameters. The last argument, false, marks it
    // non-deterministic, so its value is fetched at evaluation instead of being folded at compile
    // time.
    RegisterFunction(u"w", 0, Read<&TPlacementContext::W>, false);
    RegisterFunction(u"h", 0, Read<&TPlacementContext::H>, false);
    RegisterFunction(u"m", 0, Read<&TPlacementContext::M>, false);
  }

 private:
  // The field is a template argument, so each name gets its own plain static function and needs no
  // captured state.
  template <Double TPlacementContext::*Field>
  static void Read(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
    // The cast is unchecked: the object given to Evaluate must be a TPlacementContext.
    Result = Variant(static_cast<TPlacementContext*>(Context)->*Field);
  }
};

// One formula in three forms: UTF-16 for the dialect, narrow text for muparser and the label, and
// a lambda. Nothing compares their results, so an edit to one must be made in all three.
struct TFormula {
  const char16_t* Text;
  const char* Ascii;
  std::function<double(const TPlacementContext&)> Native;
};

const TFormula Formulas[] = {
    {u"w-m*2", "w-m*2", [](const TPlacementContext& C) { return C.W - C.M * 2; }},
    {u"(w-m*3)/2", "(w-m*3)/2", [](const TPlacementContext& C) { return (C.W - C.M * 3) / 2; }},
    {u"w/2-h/4+m", "w/2-h/4+m", [](const TPlacementContext& C) { return C.W / 2 - C.H / 4 + C.M; }},
    {u"(w+h)*0.5-(m+8)/2", "(w+h)*0.5-(m+8)/2",
     [](const TPlacementContext& C) { return (C.W + C.H) * 0.5 - (C.M + 8) / 2; }},
    {u"((w-2*m)/3-m)*2+h/10-(w-h)/(m+1)", "((w-2*m)/3-m)*2+h/10-(w-h)/(m+1)",
     [](const TPlacementContext& C) {
       // With the defaults: (1048 / 3 - 16) * 2 = 666.67, plus 192, minus -840 / 17, makes about
       // 908.08.
       return ((C.W - 2 * C.M) / 3 - C.M) * 2 + C.H / 10 - (C.W - C.H) / (C.M + 1);
     }},
};

// Starts the platform, then the foundation, and only then creates the factory, which relies on
// both.
struct TRuntime {
  TRuntime() {
    InitializePlatform();
    InitializeFoundation();
    Factory = CreateObject<TPlacementFactory>();
  }
  TPlacementFactory* Factory;
};

// The function-local static runs the start-up once, on the first call; later calls return the same
// factory.
TPlacementFactory& Factory() {
  static TRuntime Runtime;
  return *Runtime.Factory;
}

// The benchmark argument is an index into Formulas, and the label shows that formula's text beside
// the timing.
void SetLabel(benchmark::State& State) {
  State.SetLabel(Formulas[State.range(0)].Ascii);
}

void BM_OxCompile(benchmark::State& State) {
  const TFormula& F = Formulas[State.range(0)];
  for (auto _ : State)
    benchmark::DoNotOptimize(Factory().Compile(F.Text, true));
  SetLabel(State);
}

void BM_OxEvaluate(benchmark::State& State) {
  const TFormula& F = Formulas[State.range(0)];
  TPlacementContext Context;
  // Compiled once before the loop, so the passes time evaluation alone.
  auto E = Factory().Compile(F.Text, true);
  for (auto _ : State) {
    // Tells the compiler that W may have changed, so the evaluation cannot be moved out of the
    // loop as a constant.
    benchmark::DoNotOptimize(Context.W);
    Variant V = E->Evaluate(&Context);
    benchmark::DoNotOptimize(V);
  }
  SetLabel(State);
}

void BM_Native(benchmark::State& State) {
  const TFormula& F = Formulas[State.range(0)];
  TPlacementContext Context;
  for (auto _ : State) {
    // Without this the lambda's inputs would be known constants to an optimizer that sees through
    // the call.
    benchmark::DoNotOptimize(Context.W);
    benchmark::DoNotOptimize(F.Native(Context));
  }
  SetLabel(State);
}

#ifdef OX_BENCH_MUPARSER
// muparser translates to byte code on the first Eval after SetExpr; its compile includes that one
// evaluation.
void BM_MuParserCompile(benchmark::State& State) {
  const TFormula& F = Formulas[State.range(0)];
  TPlacementContext Context;
  mu::Parser P;
  // DefineVar stores the address, not the value, so Context is declared before P and outlives it.
  P.DefineVar("w", &Context.W);
  P.DefineVar("h", &Context.H);
  P.DefineVar("m", &Context.M);
  for (auto _ : State) {
    P.SetExpr(F.Ascii);
    benchmark::DoNotOptimize(P.Eval());
  }
  SetLabel(State);
}

void BM_MuParserEvaluate(benchmark::State& State) {
  const TFormula& F = Formulas[State.range(0)];
  TPlacementContext Context;
  mu::Parser P;
  P.DefineVar("w", &Context.W);
  P.DefineVar("h", &Context.H);
  P.DefineVar("m", &Context.M);
  P.SetExpr(F.Ascii);
  // Makes the byte code ahead of the loop, which keeps the translation out of the evaluation time.
  P.Eval();
  for (auto _ : State) {
    benchmark::DoNotOptimize(Context.W);
    benchmark::DoNotOptimize(P.Eval());
  }
  SetLabel(State);
}
#endif

// Taken from the table, so a new formula joins every benchmark without further edits.
constexpr int FormulaCount = static_cast<int>(std::size(Formulas));

}  // namespace

// DenseRange includes both ends, hence the - 1: five formulas run as arguments 0 to 4.
BENCHMARK(BM_OxCompile)->DenseRange(0, FormulaCount - 1);
BENCHMARK(BM_OxEvaluate)->DenseRange(0, FormulaCount - 1);
BENCHMARK(BM_Native)->DenseRange(0, FormulaCount - 1);
#ifdef OX_BENCH_MUPARSER
BENCHMARK(BM_MuParserCompile)->DenseRange(0, FormulaCount - 1);
BENCHMARK(BM_MuParserEvaluate)->DenseRange(0, FormulaCount - 1);
#endif

// The runtime starts with the first benchmark that needs it (Factory).
int main(int argc, char** argv) {
  // Takes the address of argc because recognized flags are removed from the arguments; whatever
  // remains is reported below and ends the program with 1 before any benchmark runs.
  oxBenchInitialize(&argc, argv, "muparser (where found) and a native C++ lambda");
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
