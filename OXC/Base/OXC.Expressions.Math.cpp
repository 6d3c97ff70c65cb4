#include "OXC/Base/OXC.Expressions.Math.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

using TParams = TOXCExpressionElements;

const TFormatSettings& Invariant() {
  return oxInvariantFormatSettings();
}

Extended Real(const TParams& Params, Integer Index, TObject* Context) {
  return Params.Evaluate(Index, Context).AsExtended(Invariant());
}

Integer Int32(const Variant& V) {
  Variant Temp;
  return ox_detail::MathNumericOperand(V, Temp).AsInteger(Invariant());
}

// Round and Trunc have no integer for these; a garbage value would be a wrong result.
Int64 CheckedInt64(long double V) {
  if (!std::isfinite(V) || V < -9223372036854775808.0L || V >= 9223372036854775808.0L)
    throw EInvalidOp(u"Invalid floating point operation");
  return static_cast<Int64>(V);
}

// The process-wide generator: a 32-bit linear congruential sequence, seeded once from the clock.
std::atomic<uint32_t>& RandSeed() {
  static std::atomic<uint32_t> Seed{static_cast<uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count() * 2654435761u)};
  return Seed;
}

uint32_t NextRandom() {
  std::atomic<uint32_t>& Seed = RandSeed();
  uint32_t Old = Seed.load(std::memory_order_relaxed), New;
  do {
    New = Old * 134775813u + 1u;
  } while (!Seed.compare_exchange_weak(Old, New, std::memory_order_relaxed));
  return New;
}

// --- functions
//
// Each function is a value-level routine shared by the tree's procedure and the program's step,
// so that both compute exactly the same thing.

Double AbsOf(Extended X) {
  return static_cast<Double>(std::fabs(X));
}
Double CosOf(Extended X) {
  return static_cast<Double>(std::cos(X));
}
Double ExpOf(Extended X) {
  return static_cast<Double>(std::exp(X));
}
Double LnOf(Extended X) {
  return static_cast<Double>(std::log(X));
}
Double Log10Of(Extended X) {
  return static_cast<Double>(std::log10(X));
}
Double SinOf(Extended X) {
  return static_cast<Double>(std::sin(X));
}
Double LogNOf(Extended Base, Extended X) {
  return static_cast<Double>(std::log2(X) / std::log2(Base));
}
Double MaxOf(Extended A, Extended B) {
  return static_cast<Double>(A > B ? A : B);
}
Double MinOf(Extended A, Extended B) {
  return static_cast<Double>(A < B ? A : B);
}
Double PowerOf(Extended A, Extended B) {
  return static_cast<Double>(std::pow(A, B));
}
Int64 RoundOf(Extended X) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  return CheckedInt64(std::nearbyint(X));
}
Int64 TruncOf(Extended X) {
  return CheckedInt64(std::trunc(X));
}

template <Double (*F)(Extended)>
void Fn1(TObject* C, const TParams& P, Variant& R) {
  R = Variant(F(Real(P, 0, C)));
}
template <Double (*F)(Extended, Extended)>
void Fn2(TObject* C, const TParams& P, Variant& R) {
  const Extended A = Real(P, 0, C);
  const Extended B = Real(P, 1, C);
  R = Variant(F(A, B));
}
template <Int64 (*F)(Extended)>
void FnInt(TObject* C, const TParams& P, Variant& R) {
  R = Variant(F(Real(P, 0, C)));
}

void FnIf(TObject* C, const TParams& P, Variant& R) {
  P.Items(P.Evaluate(0, C).AsBoolean(Invariant()) ? 1 : 2)->Evaluate(C, R);
}
void FnRandom(TObject*, const TParams&, Variant& R) {
  R = Variant(static_cast<Double>(NextRandom()) * (1.0 / 4294967296.0));
}

// --- operators

// Integers of up to 32 bits that fit an Integer, and Doubles: by far the most common operands in
// placement formulas (comparisons give 8-bit integers). They are computed inline with the
// Variant's own results: two integers give an Integer while it fits and an Int64 beyond, a Double
// operand gives a Double, and division is always real. False for any other pair.
bool IsSmallInteger(TVarType T) {
  switch (T) {
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
      return true;
    default:
      return false;
  }
}

template <Char Op>
bool FastArithmetic(const Variant& L, const Variant& R, Variant& Result) {
  const TVarType A = L.VType(), B = R.VType();
  const bool IntA = IsSmallInteger(A), IntB = IsSmallInteger(B);
  if ((!IntA && A != varDouble) || (!IntB && B != varDouble)) return false;
  if constexpr (Op != u'/') {
    if (IntA && IntB) {
      const Int64 X = L.AsInteger(), Y = R.AsInteger();
      const Int64 Z = Op == u'+' ? X + Y : Op == u'-' ? X - Y : X * Y;
      if (Z >= std::numeric_limits<Integer>::min() && Z <= std::numeric_limits<Integer>::max())
        Result = Variant(static_cast<Integer>(Z));
      else
        Result = Variant(Z);
      return true;
    }
  }
  const Double X = L.AsDouble(), Y = R.AsDouble();
  Result = Variant(Op == u'+' ? X + Y : Op == u'-' ? X - Y : Op == u'*' ? X * Y : X / Y);
  return true;
}

// The general path, kept out of the operators' frames: texts are read as numbers, then the Variant
// operator applies.
template <Variant (*Op)(const Variant&, const Variant&)>
[[gnu::noinline]] void GeneralArithmetic(const Variant& L, const Variant& R, Variant& Result) {
  Variant T1, T2;
  Result = Op(ox_detail::MathNumericOperand(L, T1), ox_detail::MathNumericOperand(R, T2));
}

Variant Add(const Variant& A, const Variant& B) {
  return A + B;
}
Variant Mul(const Variant& A, const Variant& B) {
  return A * B;
}
Variant Div(const Variant& A, const Variant& B) {
  return A / B;
}
Variant Sub(const Variant& A, const Variant& B) {
  return A - B;
}

[[gnu::noinline]] void GeneralAdd(const Variant& L, const Variant& R, Variant& Result) {
  // Two texts (or a text and nothing) are joined; otherwise texts are read as numbers.
  const bool Join = (VarIsStr(L) || VarIsEmpty(L)) && (VarIsStr(R) || VarIsEmpty(R));
  if (Join)
    Result = L + R;
  else
    GeneralArithmetic<Add>(L, R, Result);
}

// The value-level operators on evaluated operands, shared by the procedures and the program.
template <Char OpChar, Variant (*Op)(const Variant&, const Variant&)>
void ArithmeticValues(const Variant& L, const Variant& R, Variant& Result) {
  if (!FastArithmetic<OpChar>(L, R, Result)) GeneralArithmetic<Op>(L, R, Result);
}
void AddValues(const Variant& L, const Variant& R, Variant& Result) {
  if (!FastArithmetic<u'+'>(L, R, Result)) GeneralAdd(L, R, Result);
}
void IntDivValues(const Variant& L, const Variant& R, Variant& Result) {
  Variant T1, T2;
  Result = VarIntDiv(ox_detail::MathNumericOperand(L, T1), ox_detail::MathNumericOperand(R, T2));
}
void ModValues(const Variant& L, const Variant& R, Variant& Result) {
  Variant T1, T2;
  Result = VarMod(ox_detail::MathNumericOperand(L, T1), ox_detail::MathNumericOperand(R, T2));
}
void NegateValue(const Variant& V, Variant& Result) {
  Variant T;
  Result = -ox_detail::MathNumericOperand(V, T);
}
void NotValue(const Variant& V, Variant& Result) {
  if (VarIsStr(V)) {
    Result = Variant(V.AsString().empty());
    return;
  }
  Result = Variant(static_cast<signed char>(Int32(V) == 0 ? 1 : 0));
}

using TBinaryValues = void (*)(const Variant&, const Variant&, Variant&);

// Both operands first, left to right, then the operator.
template <TBinaryValues Op>
void Binary(TObject* C, const TParams& P, Variant& R) {
  Variant L, Rt;
  P.Items(0)->Evaluate(C, L);
  P.Items(1)->Evaluate(C, Rt);
  Op(L, Rt, R);
}

void OpNegate(TObject* C, const TParams& P, Variant& R) {
  const Variant V = P.Evaluate(0, C);
  NegateValue(V, R);
}

// Comparisons evaluate the right operand first and give an 8-bit 0 or 1.
template <bool (*Test)(TVariantRelationship)>
void Compare(TObject* C, const TParams& P, Variant& R) {
  const Variant Rt = P.Evaluate(1, C);
  const Variant L = P.Evaluate(0, C);
  R = Variant(static_cast<signed char>(Test(TOXCCustomExpressionFactory::CompareValues(L, Rt)) ? 1 : 0));
}

bool IsGreater(TVariantRelationship R) {
  return R == vrGreaterThan;
}
bool IsGreaterOrEqual(TVariantRelationship R) {
  return R == vrGreaterThan || R == vrEqual;
}
bool IsLess(TVariantRelationship R) {
  return R == vrLessThan;
}
bool IsLessOrEqual(TVariantRelationship R) {
  return R == vrLessThan || R == vrEqual;
}
bool IsNotEqual(TVariantRelationship R) {
  return R != vrEqual;
}
bool IsEqual(TVariantRelationship R) {
  return R == vrEqual;
}

void OpNot(TObject* C, const TParams& P, Variant& R) {
  const Variant V = P.Evaluate(0, C);
  NotValue(V, R);
}

void OpAnd(TObject* C, const TParams& P, Variant& R) {
  const Integer A = Int32(P.Evaluate(0, C));
  if (A == 0) {
    R = Variant(static_cast<unsigned char>(0));
    return;
  }
  R = Variant(A & Int32(P.Evaluate(1, C)));
}

void OpOr(TObject* C, const TParams& P, Variant& R) {
  const Integer A = Int32(P.Evaluate(0, C));
  R = Variant(A | Int32(P.Evaluate(1, C)));
}

void OpXor(TObject* C, const TParams& P, Variant& R) {
  const Integer A = Int32(P.Evaluate(0, C));
  R = Variant(A ^ Int32(P.Evaluate(1, C)));
}

// ---------------------------------------------------------------------------------------------
// The flat program
//
// A math tree is translated once into postfix steps over a value stack. A stack slot carries the
// numbers the dialect computes with (integers of up to 32 bits with their exact kind, Int64,
// Double) unboxed; any other value (texts, Booleans, Empty, other kinds) lives in a Variant box
// beside the slot. Each step has an inline path for unboxed operands that mirrors the value-level
// routine above and otherwise calls that very routine on Variants, so both evaluators agree on
// kinds, values and errors. Operands are evaluated in the order the procedures evaluate them
// (comparisons right first; conversions of function arguments before the next argument). A call
// the program has no step for (functions of other dialects, elements of other classes) runs the
// element's own evaluation, which walks that sub-tree.

// The slot holds its value in Boxes.
constexpr TVarType kBoxed = varVariant;

struct TSlot {
  TVarType Type;
  union {
    Int64 I;
    Double D;
  };
};

enum class TStepOp : uint8_t {
  Constant,       // push Value
  BoxedConstant,  // push a copy of Element's value
  Variable,       // push the value of a call of Info without arguments (Params: its empty list)
  Call,           // push the value of Element
  Add,
  Sub,
  Mul,
  Div,
  AddConstant,  // the same with Value as the right operand, which had been a Constant step
  SubConstant,
  MulConstant,
  DivConstant,
  AddVariable,  // the same with a Variable's value as the right operand (Info, Params, Function)
  SubVariable,
  MulVariable,
  DivVariable,
  VariableAddConstant,  // a Variable, then its XxxConstant
  VariableSubConstant,
  VariableMulConstant,
  VariableDivConstant,
  IntDiv,
  Mod,
  Negate,
  Compare,  // top: left operand, below it: right operand; Test tells the relationship wanted
  Not,
  ToReal,   // the top converted to a real in place
  ToInt32,  // the top converted to a 32-bit integer in place
  Real1,    // Real1(top)
  Real2,    // Real2(below, top); top converted first
  Int1,     // Int1(top)
  AndSkip,  // top 0: becomes Byte 0 and jumps to Target
  And,
  Or,
  Xor,
  JumpIfFalse,  // pops the top; jumps when it converts to false
  Jump,
  End,  // the last step: the top is the result
};

struct TStep {
  TStepOp Op;
  TSlot Value{};  // Constant
  const TOXCExpressionElement* Element = nullptr;
  const TOXCExpressionFunctionInfo* Info = nullptr;
  const TOXCExpressionElements* Params = nullptr;
  // Info's plain procedure, when it is one: called without the event's indirection.
  void (*Function)(TObject*, const TOXCExpressionElements&, Variant&) = nullptr;
  bool (*Test)(TVariantRelationship) = nullptr;
  Double (*Real1)(Extended) = nullptr;
  Double (*Real2)(Extended, Extended) = nullptr;
  Int64 (*Int1)(Extended) = nullptr;
  Integer Target = 0;
};

bool IsUnboxed(TVarType T) {
  return IsSmallInteger(T) || T == varInt64 || T == varDouble;
}

// Stack positions past this use the heap.
constexpr Integer InlineStackSize = 32;

}  // namespace

struct TOXCMathExpression::TProgram {
  std::vector<TStep> Steps;
  Integer StackSize = 0;
  Integer ElementSteps = 0;
};

namespace {

class TProgramBuilder {
 public:
  explicit TProgramBuilder(TOXCMathExpression::TProgram& AProgram) : FProgram(AProgram) {}

  void EmitProgram(const TOXCExpressionElement* Root) {
    Emit(Root);
    Op(TStepOp::End, 0);
  }

  void Emit(const TOXCExpressionElement* E) {
    const TClass Class = E->ClassType();
    if (Class == TOXCExpressionElementConstant::StaticClass()) {
      const Variant& V = static_cast<const TOXCExpressionElementConstant*>(E)->Value();
      TStep S{IsUnboxed(V.VType()) ? TStepOp::Constant : TStepOp::BoxedConstant};
      S.Element = E;
      if (S.Op == TStepOp::Constant) {
        S.Value.Type = V.VType();
        if (V.VType() == varDouble)
          S.Value.D = V.AsDouble();
        else if (V.VType() == varInt64)
          S.Value.I = V.AsInt64();
        else
          S.Value.I = V.AsInteger();
      }
      Push(S, 1);
      return;
    }
    if (Class == TOXCExpressionElementFunction::StaticClass() ||
        Class == TOXCExpressionElementOperator::StaticClass()) {
      if (EmitCall(static_cast<const TOXCExpressionElementFunction*>(E))) return;
    }
    TStep S{TStepOp::Call};
    S.Element = E;
    ++FProgram.ElementSteps;
    Push(S, 1);
  }

 private:
  using TProc = void (*)(TObject*, const TParams&, Variant&);

  void Push(const TStep& S, Integer Effect) {
    FProgram.Steps.push_back(S);
    FDepth += Effect;
    FProgram.StackSize = std::max(FProgram.StackSize, FDepth);
  }
  void Op(TStepOp O, Integer Effect) { Push(TStep{O}, Effect); }

  // Where a jump lands, the next step is pushed.
  void SetTarget(size_t Jump) {
    FProgram.Steps[Jump].Target = static_cast<Integer>(FProgram.Steps.size());
    FLastTarget = FProgram.Steps.size();
  }

  // "x op constant", "x op variable" and "variable op constant" are the commonest shapes of a
  // placement formula ("w/2", "w-m", "m*3"): the two steps become one. Not where a jump lands on
  // the second step (the end of an If whose else branch is the operand): the jump must still
  // find the operator.
  bool CanMergeLast() const {
    const size_t N = FProgram.Steps.size();
    return N >= 2 && FLastTarget != N - 1;
  }

  void FuseOperand() {
    FuseConstantOperand();
    FuseVariableOperand();
  }

  void FuseConstantOperand() {
    std::vector<TStep>& Steps = FProgram.Steps;
    const size_t N = Steps.size();
    if (!CanMergeLast() || Steps[N - 2].Op != TStepOp::Constant) return;
    TStepOp Fused;
    switch (Steps[N - 1].Op) {
      case TStepOp::Add:
        Fused = TStepOp::AddConstant;
        break;
      case TStepOp::Sub:
        Fused = TStepOp::SubConstant;
        break;
      case TStepOp::Mul:
        Fused = TStepOp::MulConstant;
        break;
      case TStepOp::Div:
        Fused = TStepOp::DivConstant;
        break;
      default:
        return;
    }
    Steps[N - 2].Op = Fused;
    Steps.pop_back();
  }

  void FuseVariableOperand() {
    std::vector<TStep>& Steps = FProgram.Steps;
    const size_t N = Steps.size();
    if (!CanMergeLast() || Steps[N - 2].Op != TStepOp::Variable) return;
    TStep& Variable = Steps[N - 2];
    const TStep& Last = Steps[N - 1];
    switch (Last.Op) {
      case TStepOp::Add:
        Variable.Op = TStepOp::AddVariable;
        break;
      case TStepOp::Sub:
        Variable.Op = TStepOp::SubVariable;
        break;
      case TStepOp::Mul:
        Variable.Op = TStepOp::MulVariable;
        break;
      case TStepOp::Div:
        Variable.Op = TStepOp::DivVariable;
        break;
      case TStepOp::AddConstant:
        Variable.Op = TStepOp::VariableAddConstant;
        break;
      case TStepOp::SubConstant:
        Variable.Op = TStepOp::VariableSubConstant;
        break;
      case TStepOp::MulConstant:
        Variable.Op = TStepOp::VariableMulConstant;
        break;
      case TStepOp::DivConstant:
        Variable.Op = TStepOp::VariableDivConstant;
        break;
      default:
        return;
    }
    Variable.Value = Last.Value;
    Steps.pop_back();
  }

  bool EmitCall(const TOXCExpressionElementFunction* E) {
    const TParams& P = E->Params();
    const Integer N = P.Count();
    for (Integer I = 0; I < N; ++I)
      if (!P.Items(I)) return false;
    const TProc Proc = E->Info()->Proc().Function();
    auto Args = [&](std::initializer_list<Integer> Order) {
      for (Integer I : Order)
        Emit(P.Items(I));
    };
    if (N == 2) {
      struct TBinary {
        TProc Proc;
        TStepOp Op;
      };
      static const TBinary Binaries[] = {
          {Binary<AddValues>, TStepOp::Add},
          {Binary<ArithmeticValues<u'-', Sub>>, TStepOp::Sub},
          {Binary<ArithmeticValues<u'*', Mul>>, TStepOp::Mul},
          {Binary<ArithmeticValues<u'/', Div>>, TStepOp::Div},
          {Binary<IntDivValues>, TStepOp::IntDiv},
          {Binary<ModValues>, TStepOp::Mod},
      };
      for (const TBinary& B : Binaries)
        if (Proc == B.Proc) {
          Args({0, 1});
          Op(B.Op, -1);
          FuseOperand();
          return true;
        }
      struct TComparison {
        TProc Proc;
        bool (*Test)(TVariantRelationship);
      };
      static const TComparison Comparisons[] = {
          {Compare<IsGreater>, IsGreater},   {Compare<IsGreaterOrEqual>, IsGreaterOrEqual},
          {Compare<IsLess>, IsLess},         {Compare<IsLessOrEqual>, IsLessOrEqual},
          {Compare<IsNotEqual>, IsNotEqual}, {Compare<IsEqual>, IsEqual},
      };
      for (const TComparison& C : Comparisons)
        if (Proc == C.Proc) {
          Args({1, 0});
          TStep S{TStepOp::Compare};
          S.Test = C.Test;
          Push(S, -1);
          return true;
        }
      struct TReal2 {
        TProc Proc;
        Double (*F)(Extended, Extended);
      };
      static const TReal2 Reals[] = {
          {Fn2<LogNOf>, LogNOf}, {Fn2<MaxOf>, MaxOf}, {Fn2<MinOf>, MinOf}, {Fn2<PowerOf>, PowerOf}};
      for (const TReal2& R : Reals)
        if (Proc == R.Proc) {
          Emit(P.Items(0));
          Op(TStepOp::ToReal, 0);
          Emit(P.Items(1));
          TStep S{TStepOp::Real2};
          S.Real2 = R.F;
          Push(S, -1);
          return true;
        }
      if (Proc == OpAnd) {
        Emit(P.Items(0));
        Op(TStepOp::ToInt32, 0);
        const size_t Skip = FProgram.Steps.size();
        Op(TStepOp::AndSkip, 0);
        Emit(P.Items(1));
        Op(TStepOp::And, -1);
        SetTarget(Skip);
        return true;
      }
      if (Proc == OpOr || Proc == OpXor) {
        Emit(P.Items(0));
        Op(TStepOp::ToInt32, 0);
        Emit(P.Items(1));
        Op(Proc == OpOr ? TStepOp::Or : TStepOp::Xor, -1);
        return true;
      }
      return false;
    }
    if (N == 1) {
      struct TReal1 {
        TProc Proc;
        Double (*F)(Extended);
      };
      static const TReal1 Reals[] = {{Fn1<AbsOf>, AbsOf}, {Fn1<CosOf>, CosOf},     {Fn1<ExpOf>, ExpOf},
                                     {Fn1<LnOf>, LnOf},   {Fn1<Log10Of>, Log10Of}, {Fn1<SinOf>, SinOf}};
      for (const TReal1& R : Reals)
        if (Proc == R.Proc) {
          Emit(P.Items(0));
          TStep S{TStepOp::Real1};
          S.Real1 = R.F;
          Push(S, 0);
          return true;
        }
      if (Proc == FnInt<RoundOf> || Proc == FnInt<TruncOf>) {
        Emit(P.Items(0));
        TStep S{TStepOp::Int1};
        S.Int1 = Proc == FnInt<RoundOf> ? RoundOf : TruncOf;
        Push(S, 0);
        return true;
      }
      if (Proc == OpNegate || Proc == OpNot) {
        Emit(P.Items(0));
        Op(Proc == OpNegate ? TStepOp::Negate : TStepOp::Not, 0);
        return true;
      }
      return false;
    }
    if (N == 0) {
      // A variable of the dialect (or Random): its procedure writes one reused Variant.
      TStep S{TStepOp::Variable};
      S.Info = E->Info();
      S.Params = &P;
      S.Function = Proc;
      Push(S, 1);
      return true;
    }
    if (N == 3 && Proc == FnIf) {
      Emit(P.Items(0));
      const size_t ToElse = FProgram.Steps.size();
      Op(TStepOp::JumpIfFalse, -1);
      Emit(P.Items(1));
      const size_t ToEnd = FProgram.Steps.size();
      Op(TStepOp::Jump, -1);  // only one branch leaves its value
      SetTarget(ToElse);
      Emit(P.Items(2));
      SetTarget(ToEnd);
      return true;
    }
    return false;
  }

  TOXCMathExpression::TProgram& FProgram;
  Integer FDepth = 0;
  size_t FLastTarget = SIZE_MAX;  // the latest place a jump lands on
};

// One run of a program: the stack and the boxes live in the run, so that one expression may be
// evaluated by several threads at once.
class TProgramRun {
 public:
  TProgramRun(const TOXCMathExpression::TProgram& AProgram, TObject* AContext)
      : FProgram(AProgram), FContext(AContext) {
    if (FProgram.StackSize > InlineStackSize) {
      FHeap.resize(static_cast<size_t>(FProgram.StackSize));
      FStack = FHeap.data();
    }
  }

  // Threaded dispatch: each step ends in a jump of its own to the next step's code (GCC's labels
  // as values), which the processor predicts far better than one shared switch. The slow paths
  // are calls out of line, so the step pointer and the stack top stay in registers.
  Variant Run() {
    static const void* const Labels[] = {
        &&Constant,    &&BoxedConstant, &&Variable,    &&Call,        &&Add,         &&Sub,
        &&Mul,         &&Div,           &&AddConstant, &&SubConstant, &&MulConstant, &&DivConstant,
        &&AddVariable, &&SubVariable,   &&MulVariable, &&DivVariable, &&VarAddConst, &&VarSubConst,
        &&VarMulConst, &&VarDivConst,   &&IntDiv,      &&Mod,         &&Negate,      &&Compare,
        &&Not,         &&ToReal,        &&ToInt32,     &&Real1,       &&Real2,       &&Int1,
        &&AndSkip,     &&And,           &&Or,          &&Xor,         &&JumpIfFalse, &&Jump,
        &&End};
    static_assert(std::size(Labels) == static_cast<size_t>(TStepOp::End) + 1);
    const TStep* const Steps = FProgram.Steps.data();
    const TStep* Step = Steps;
    TSlot* const S = FStack;
    Integer Top = 0;  // slots in use
#define OX_NEXT_STEP goto* Labels[static_cast<size_t>((++Step)->Op)]
#define OX_JUMP(To)    \
  Step = Steps + (To); \
  goto* Labels[static_cast<size_t>(Step->Op)]
    goto* Labels[static_cast<size_t>(Step->Op)];

  Constant:
    S[Top++] = Step->Value;
    OX_NEXT_STEP;
  BoxedConstant:
    Box(Top) = static_cast<const TOXCExpressionElementConstant*>(Step->Element)->Value();
    S[Top++].Type = kBoxed;
    OX_NEXT_STEP;
  Variable:
    ReadVariable(*Step, Top++);
    OX_NEXT_STEP;
  Call:
    // A fresh output for every call, as the tree gives one; the Variant itself is reused.
    FScratch.Clear();
    Step->Element->Evaluate(FContext, FScratch);
    Store(Top++, FScratch);
    OX_NEXT_STEP;
  Add:
    --Top;
    if (!FastArithmetic<u'+'>(S[Top - 1], S[Top])) General(AddValues, Top - 1);
    OX_NEXT_STEP;
  Sub:
    --Top;
    if (!FastArithmetic<u'-'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'-', Sub>, Top - 1);
    OX_NEXT_STEP;
  Mul:
    --Top;
    if (!FastArithmetic<u'*'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'*', Mul>, Top - 1);
    OX_NEXT_STEP;
  Div:
    --Top;
    if (!FastArithmetic<u'/'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'/', Div>, Top - 1);
    OX_NEXT_STEP;
  AddConstant:
    if (!FastArithmetic<u'+'>(S[Top - 1], Step->Value)) GeneralConstant(AddValues, Top - 1, Step->Value);
    OX_NEXT_STEP;
  SubConstant:
    if (!FastArithmetic<u'-'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'-', Sub>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  MulConstant:
    if (!FastArithmetic<u'*'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'*', Mul>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  DivConstant:
    if (!FastArithmetic<u'/'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'/', Div>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  // The variable's value goes where its own step would have pushed it.
  AddVariable:
    ReadVariable(*Step, Top);
    if (!FastArithmetic<u'+'>(S[Top - 1], S[Top])) General(AddValues, Top - 1);
    OX_NEXT_STEP;
  SubVariable:
    ReadVariable(*Step, Top);
    if (!FastArithmetic<u'-'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'-', Sub>, Top - 1);
    OX_NEXT_STEP;
  MulVariable:
    ReadVariable(*Step, Top);
    if (!FastArithmetic<u'*'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'*', Mul>, Top - 1);
    OX_NEXT_STEP;
  DivVariable:
    ReadVariable(*Step, Top);
    if (!FastArithmetic<u'/'>(S[Top - 1], S[Top])) General(ArithmeticValues<u'/', Div>, Top - 1);
    OX_NEXT_STEP;
  VarAddConst:
    ReadVariable(*Step, Top++);
    if (!FastArithmetic<u'+'>(S[Top - 1], Step->Value)) GeneralConstant(AddValues, Top - 1, Step->Value);
    OX_NEXT_STEP;
  VarSubConst:
    ReadVariable(*Step, Top++);
    if (!FastArithmetic<u'-'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'-', Sub>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  VarMulConst:
    ReadVariable(*Step, Top++);
    if (!FastArithmetic<u'*'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'*', Mul>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  VarDivConst:
    ReadVariable(*Step, Top++);
    if (!FastArithmetic<u'/'>(S[Top - 1], Step->Value))
      GeneralConstant(ArithmeticValues<u'/', Div>, Top - 1, Step->Value);
    OX_NEXT_STEP;
  IntDiv:
    --Top;
    General(IntDivValues, Top - 1);
    OX_NEXT_STEP;
  Mod:
    --Top;
    General(ModValues, Top - 1);
    OX_NEXT_STEP;
  Negate:
    if (S[Top - 1].Type == varDouble)
      S[Top - 1].D = -S[Top - 1].D;
    else
      GeneralNegate(Top - 1);
    OX_NEXT_STEP;
  Compare : {
    // The left operand is on top: it was evaluated after the right one.
    --Top;
    TSlot& Right = S[Top - 1];
    const TSlot& Left = S[Top];
    TVariantRelationship Rel;
    if (IsPlainNumber(Left.Type) && IsPlainNumber(Right.Type)) {
      const Double X = AsDouble(Left), Y = AsDouble(Right);
      Rel = X < Y ? vrLessThan : X > Y ? vrGreaterThan : X == Y ? vrEqual : vrNotEqual;
    } else {
      Rel = GeneralCompare(Top);
    }
    Right.Type = varShortInt;
    Right.I = Step->Test(Rel) ? 1 : 0;
    OX_NEXT_STEP;
  }
  Not:
    if (IsSmallInteger(S[Top - 1].Type)) {
      S[Top - 1].I = S[Top - 1].I == 0 ? 1 : 0;
      S[Top - 1].Type = varShortInt;
    } else {
      GeneralNot(Top - 1);
    }
    OX_NEXT_STEP;
  ToReal:
    ToReal(Top - 1);
    OX_NEXT_STEP;
  ToInt32:
    ToInt32(Top - 1);
    OX_NEXT_STEP;
  Real1:
    ToReal(Top - 1);
    S[Top - 1].D = Step->Real1(S[Top - 1].D);
    OX_NEXT_STEP;
  Real2:
    ToReal(Top - 1);
    --Top;
    S[Top - 1].D = Step->Real2(S[Top - 1].D, S[Top].D);
    OX_NEXT_STEP;
  Int1:
    ToReal(Top - 1);
    S[Top - 1].I = Step->Int1(S[Top - 1].D);
    S[Top - 1].Type = varInt64;
    OX_NEXT_STEP;
  AndSkip:
    if (S[Top - 1].I == 0) {
      S[Top - 1].Type = varByte;
      OX_JUMP(Step->Target);
    }
    OX_NEXT_STEP;
  And:
    ToInt32(Top - 1);
    --Top;
    S[Top - 1].I = static_cast<Integer>(S[Top - 1].I & S[Top].I);
    OX_NEXT_STEP;
  Or:
    ToInt32(Top - 1);
    --Top;
    S[Top - 1].I = static_cast<Integer>(S[Top - 1].I | S[Top].I);
    OX_NEXT_STEP;
  Xor:
    ToInt32(Top - 1);
    --Top;
    S[Top - 1].I = static_cast<Integer>(S[Top - 1].I ^ S[Top].I);
    OX_NEXT_STEP;
  JumpIfFalse:
    --Top;
    if (!AsBoolean(Top)) {
      OX_JUMP(Step->Target);
    }
    OX_NEXT_STEP;
  Jump:
    OX_JUMP(Step->Target);
  End:
#undef OX_NEXT_STEP
#undef OX_JUMP
    // A Double, the commonest result, without the general conversion.
    if (S[0].Type == varDouble) return Variant(S[0].D);
    if (S[0].Type == kBoxed) return std::move(FBoxes[0]);
    return ToVariant(S[0]);
  }

 private:
  static bool IsPlainNumber(TVarType T) {
    return IsSmallInteger(T) || T == varDouble;
  }
  static Double AsDouble(const TSlot& V) {
    return V.Type == varDouble ? V.D : static_cast<Double>(V.I);
  }

  // The inline half of the value-level FastArithmetic, on slots.
  template <Char Op>
  [[gnu::always_inline]] static bool FastArithmetic(TSlot& L, const TSlot& R) {
    const bool IntA = IsSmallInteger(L.Type), IntB = IsSmallInteger(R.Type);
    if ((!IntA && L.Type != varDouble) || (!IntB && R.Type != varDouble)) return false;
    if constexpr (Op != u'/') {
      if (IntA && IntB) {
        const Int64 X = L.I, Y = R.I;
        const Int64 Z = Op == u'+' ? X + Y : Op == u'-' ? X - Y : X * Y;
        L.Type = Z >= std::numeric_limits<Integer>::min() && Z <= std::numeric_limits<Integer>::max()
                     ? varInteger
                     : varInt64;
        L.I = Z;
        return true;
      }
    }
    const Double X = IntA ? static_cast<Double>(L.I) : L.D, Y = IntB ? static_cast<Double>(R.I) : R.D;
    L.D = Op == u'+' ? X + Y : Op == u'-' ? X - Y : Op == u'*' ? X * Y : X / Y;
    L.Type = varDouble;
    return true;
  }

  static Variant ToVariant(const TSlot& V) {
    switch (V.Type) {
      case varShortInt:
        return Variant(static_cast<signed char>(V.I));
      case varByte:
        return Variant(static_cast<unsigned char>(V.I));
      case varSmallint:
        return Variant(static_cast<short>(V.I));
      case varWord:
        return Variant(static_cast<unsigned short>(V.I));
      case varInteger:
        return Variant(static_cast<int>(V.I));
      case varInt64:
        return Variant(static_cast<long long>(V.I));
      default:
        return Variant(V.D);
    }
  }

  Variant& Box(Integer Index) {
    if (!FBoxes) MakeBoxes();
    return FBoxes[static_cast<size_t>(Index)];
  }
  [[gnu::noinline]] void MakeBoxes() {
    FBoxes = std::make_unique<Variant[]>(static_cast<size_t>(std::max(FProgram.StackSize, 1)));
  }

  // The slot's value as a Variant: its box, or Temp made from it.
  const Variant& AsVariant(Integer Index, Variant& Temp) {
    const TSlot& V = FStack[Index];
    if (V.Type == kBoxed) return FBoxes[static_cast<size_t>(Index)];
    Temp = ToVariant(V);
    return Temp;
  }

  // Flattened: the Variant's conversions come inline, down to the one tag test for a Double.
  [[gnu::always_inline, gnu::flatten]] void Store(Integer Index, Variant& V) {
    TSlot& S = FStack[Index];
    const TVarType T = V.VType();
    if (T == varDouble) {
      S.D = V.AsDouble();
    } else if (IsSmallInteger(T)) {
      S.I = V.AsInteger();
    } else if (T == varInt64) {
      S.I = V.AsInt64();
    } else {
      Box(Index) = std::move(V);
      S.Type = kBoxed;
      return;
    }
    S.Type = T;
  }

  // A call without arguments into the slot at Index. The reused output is cleared first, as the
  // tree gives a fresh one (a procedure may leave it as it is); a Double comes straight out.
  [[gnu::always_inline]] void ReadVariable(const TStep& Step, Integer Index) {
    FScratch.Clear();
    if (Step.Function)
      Step.Function(FContext, *Step.Params, FScratch);
    else
      Step.Info->Call(FContext, *Step.Params, FScratch);
    Store(Index, FScratch);
  }

  [[gnu::noinline]] void GeneralNegate(Integer Index) {
    Variant T, R;
    NegateValue(AsVariant(Index, T), R);
    Store(Index, R);
  }

  [[gnu::noinline]] void GeneralNot(Integer Index) {
    Variant T, R;
    NotValue(AsVariant(Index, T), R);
    Store(Index, R);
  }

  // Left at Index, right below it.
  [[gnu::noinline]] TVariantRelationship GeneralCompare(Integer Index) {
    Variant T1, T2;
    return TOXCCustomExpressionFactory::CompareValues(AsVariant(Index, T1), AsVariant(Index - 1, T2));
  }

  [[gnu::noinline]] void General(TBinaryValues Op, Integer Index) {
    Variant T1, T2, R;
    Op(AsVariant(Index, T1), AsVariant(Index + 1, T2), R);
    Store(Index, R);
  }

  // The right operand goes to the place above, where its own step would have pushed it.
  [[gnu::noinline]] void GeneralConstant(TBinaryValues Op, Integer Index, const TSlot& Right) {
    FStack[Index + 1] = Right;
    General(Op, Index);
  }

  void ToReal(Integer Index) {
    TSlot& V = FStack[Index];
    if (V.Type == varDouble) return;
    if (V.Type == kBoxed)
      V.D = FBoxes[static_cast<size_t>(Index)].AsDouble(Invariant());
    else
      V.D = static_cast<Double>(V.I);
    V.Type = varDouble;
  }

  void ToInt32(Integer Index) {
    TSlot& V = FStack[Index];
    if (!IsSmallInteger(V.Type)) {
      Variant T;
      V.I = Int32(AsVariant(Index, T));
    }
    V.Type = varInteger;
  }

  bool AsBoolean(Integer Index) {
    const TSlot& V = FStack[Index];
    if (V.Type == kBoxed) return FBoxes[static_cast<size_t>(Index)].AsBoolean(Invariant());
    return V.Type == varDouble ? V.D != 0 : V.I != 0;
  }

  const TOXCMathExpression::TProgram& FProgram;
  TObject* FContext;
  TSlot FInline[InlineStackSize];
  std::vector<TSlot> FHeap;
  TSlot* FStack = FInline;
  std::unique_ptr<Variant[]> FBoxes;  // made at the first value that needs one
  Variant FScratch;
};

std::atomic<TOXCMathExpressionFactory*> GMathFactory{nullptr};

}  // namespace

const Variant& ox_detail::MathNumericOperand(const Variant& V, Variant& Temp) {
  if (!VarIsStr(V)) return V;
  const UnicodeString S = oxTrim(V.AsString());
  Int64 I;
  if (TryStrToInt64(S, I)) {
    if (I >= std::numeric_limits<Integer>::min() && I <= std::numeric_limits<Integer>::max())
      Temp = Variant(static_cast<Integer>(I));
    else
      Temp = Variant(I);
  } else {
    Temp = Variant(V.AsDouble(oxInvariantFormatSettings()));
  }
  return Temp;
}

// ---------------------------------------------------------------------------------------------
// TOXCMathExpressionFactory

void TOXCMathExpressionFactory::AfterConstruction() {
  inherited::AfterConstruction();
  RegisterFunction(u"Abs", 1, Fn1<AbsOf>);
  RegisterFunction(u"Cos", 1, Fn1<CosOf>);
  RegisterFunction(u"Exp", 1, Fn1<ExpOf>);
  RegisterFunction(u"If", 3, FnIf);
  RegisterFunction(u"Ln", 1, Fn1<LnOf>);
  RegisterFunction(u"Log10", 1, Fn1<Log10Of>);
  RegisterFunction(u"LogN", 2, Fn2<LogNOf>);
  RegisterFunction(u"Max", 2, Fn2<MaxOf>);
  RegisterFunction(u"Min", 2, Fn2<MinOf>);
  RegisterFunction(u"Power", 2, Fn2<PowerOf>);
  RegisterFunction(u"Random", 0, FnRandom, false);
  RegisterFunction(u"Round", 1, FnInt<RoundOf>);
  RegisterFunction(u"Sin", 1, Fn1<SinOf>);
  RegisterFunction(u"Trunc", 1, FnInt<TruncOf>);

  RegisterOperator(u"*", 2, Binary<ArithmeticValues<u'*', Mul>>, 10);
  RegisterOperator(u"/", 2, Binary<ArithmeticValues<u'/', Div>>, 10);
  // The same procedure as Power: one registration, one routine.
  RegisterOperator(u"^", 2, Fn2<PowerOf>, 10);
  RegisterOperator(u"div", 2, Binary<IntDivValues>, 10);
  RegisterOperator(u"mod", 2, Binary<ModValues>, 10);
  RegisterOperator(u"-", 1, OpNegate, 9);
  RegisterOperator(u"-", 2, Binary<ArithmeticValues<u'-', Sub>>, 9);
  RegisterOperator(u"+", 2, Binary<AddValues>, 9);
  RegisterOperator(u">", 2, Compare<IsGreater>, 9);
  RegisterOperator(u">=", 2, Compare<IsGreaterOrEqual>, 9);
  RegisterOperator(u"<", 2, Compare<IsLess>, 9);
  RegisterOperator(u"<=", 2, Compare<IsLessOrEqual>, 9);
  RegisterOperator(u"<>", 2, Compare<IsNotEqual>, 9);
  RegisterOperator(u"!=", 2, Compare<IsNotEqual>, 9);
  RegisterOperator(u"=", 2, Compare<IsEqual>, 9);
  RegisterOperator(u"not", 1, OpNot, 8);
  RegisterOperator(u"!", 1, OpNot, 8);
  RegisterOperator(u"and", 2, OpAnd, 7);
  RegisterOperator(u"or", 2, OpOr, 6);
  RegisterOperator(u"xor", 2, OpXor, 6);
}

TOwned<TOXCExpression> TOXCMathExpressionFactory::CreateExpression(const UnicodeString& Text,
                                                                   TOwned<TOXCExpressionElement> Root) {
  (void)Text;
  return MakeOwned<TOXCMathExpression>(this, std::move(Root));
}

TOwned<TOXCExpressionCompiler> TOXCMathExpressionFactory::CreateCompiler() {
  return TOwned<TOXCExpressionCompiler>(
      new TOXCMathExpressionCompiler(this, DefaultDelimiters(), DefaultQuotes(), DefaultSpaces()));
}

TOXCMathExpressionFactory* TOXCMathExpressionFactory::Instance() {
  if (TOXCMathExpressionFactory* F = GMathFactory.load(std::memory_order_acquire)) return F;
  return CreateShared(GMathFactory);
}

// ---------------------------------------------------------------------------------------------
// TOXCMathExpressionCompiler

TOXCMathExpressionCompiler::TOXCMathExpressionCompiler(TOXCCustomExpressionFactory* AFactory,
                                                       const UnicodeString& ADelimiters,
                                                       const UnicodeString& AQuotes,
                                                       const UnicodeString& ASpaces)
    : TOXCExpressionCompiler(AFactory, ADelimiters, AQuotes, ASpaces) {
  for (Integer I = 0; I < FOperators->Count(); ++I)
    FMaxOperatorLength =
        std::max(FMaxOperatorLength, static_cast<Integer>(FOperators->List()[I]->Name().size()));
}

Boolean TOXCMathExpressionCompiler::GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) {
  if (Remaining <= 0 || !P) return false;
  const Char C = *P;
  if (C >= u'0' && C <= u'9') {
    ScanNumber(P, Remaining, Token);
    return true;
  }
  if (FDelimiters.Contains(C)) {
    const Integer Arity = FPrevTokenClass == ptcOperand ? 2 : 1;
    TOXCExpressionFunctionInfo* Best = nullptr;
    Integer BestLength = 0;
    const Integer Longest = std::min(FMaxOperatorLength, Remaining);
    for (Integer L = 1; L <= Longest; ++L) {
      TOXCExpressionFunctionInfo* Info;
      if (FOperators->Find(P, L, Arity, Info)) {
        Best = Info;
        BestLength = L;
      }
    }
    if (Best) {
      Token.Start = P;
      Token.Length = BestLength;
      Token.Kind = tkOperator;
      SetTokenInfo(Token, Best);
      P += BestLength;
      Remaining -= BestLength;
      return true;
    }
  }
  if (!TOXCParser::GetTokenCore(P, Remaining, Token)) return false;
  if (Token.Kind == tkWord) {
    TOXCExpressionFunctionInfo* Info;
    if (FFunctions->Find(Token.Start, Token.Length, Info)) {
      Token.Kind = tkFunction;
      SetTokenInfo(Token, Info);
    } else if (FOperators->Find(Token.Start, Token.Length, Info)) {
      Token.Kind = tkOperator;
      SetTokenInfo(Token, Info);
    }
  }
  return true;
}

void TOXCMathExpressionCompiler::ScanNumber(const Char*& P, Integer& Remaining, TOXCParserToken& Token) {
  enum TClass { ccDigit, ccPlus, ccMinus, ccDot, ccE, ccDelimiter, ccOther };
  constexpr int End = -1, Err = -2;
  static constexpr int Next[4][7] = {
      /* 0 integer  */ {0, End, End, 1, 2, End, Err},
      /* 1 fraction */ {1, End, End, Err, 2, End, Err},
      /* 2 after E  */ {3, 3, 3, Err, Err, End, Err},
      /* 3 exponent */ {3, End, End, Err, Err, End, Err},
  };
  auto ClassOf = [this](Char C) {
    if (C >= u'0' && C <= u'9') return ccDigit;
    if (C == u'+') return ccPlus;
    if (C == u'-') return ccMinus;
    if (C == u'.') return ccDot;
    if (C == u'E') return ccE;
    return FDelimiters.Contains(C) ? ccDelimiter : ccOther;
  };
  int State = 0;
  Integer N = 0;
  while (N < Remaining) {
    const int To = Next[State][ClassOf(P[N])];
    if (To == End) break;
    if (To == Err) {
      // The token has no text yet; the cursor stands on the offending character.
      P += N;
      Remaining -= N;
      Token.Start = P;
      Token.Length = 0;
      Error(OXCExpressionsConst::SUnexpectedToken);
    }
    State = To;
    ++N;
  }
  Token.Start = P;
  Token.Length = N;
  Token.Kind = State == 0 ? tkIntegerNumber : tkRealNumber;
  P += N;
  Remaining -= N;
}

// ---------------------------------------------------------------------------------------------
// TOXCMathExpression

TOXCMathExpression::TOXCMathExpression(TOXCCustomExpressionFactory* AFactory,
                                       TOwned<TOXCExpressionElement> ARoot)
    : TOXCExpression(AFactory, std::move(ARoot)) {
  if (!Root()) return;
  auto Program = std::make_unique<TProgram>();
  TProgramBuilder(*Program).EmitProgram(Root());
  FProgram = std::move(Program);
}

TOXCMathExpression::~TOXCMathExpression() = default;

Variant TOXCMathExpression::Evaluate(TObject* Context) const {
  if (!FProgram) return inherited::Evaluate(Context);
  return TProgramRun(*FProgram, Context).Run();
}

Integer TOXCMathExpression::ElementSteps() const noexcept {
  return FProgram ? FProgram->ElementSteps : 0;
}
