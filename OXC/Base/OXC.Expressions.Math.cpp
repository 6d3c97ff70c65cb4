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

void FnAbs(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::fabs(Real(P, 0, C))));
}
void FnCos(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::cos(Real(P, 0, C))));
}
void FnExp(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::exp(Real(P, 0, C))));
}
void FnIf(TObject* C, const TParams& P, Variant& R) {
  P.Items(P.Evaluate(0, C).AsBoolean(Invariant()) ? 1 : 2)->Evaluate(C, R);
}
void FnLn(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::log(Real(P, 0, C))));
}
void FnLog10(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::log10(Real(P, 0, C))));
}
void FnLogN(TObject* C, const TParams& P, Variant& R) {
  const Extended Base = Real(P, 0, C);
  const Extended X = Real(P, 1, C);
  R = Variant(static_cast<Double>(std::log2(X) / std::log2(Base)));
}
void FnMax(TObject* C, const TParams& P, Variant& R) {
  const Extended A = Real(P, 0, C), B = Real(P, 1, C);
  R = Variant(static_cast<Double>(A > B ? A : B));
}
void FnMin(TObject* C, const TParams& P, Variant& R) {
  const Extended A = Real(P, 0, C), B = Real(P, 1, C);
  R = Variant(static_cast<Double>(A < B ? A : B));
}
void FnPower(TObject* C, const TParams& P, Variant& R) {
  const Extended A = Real(P, 0, C), B = Real(P, 1, C);
  R = Variant(static_cast<Double>(std::pow(A, B)));
}
void FnRandom(TObject*, const TParams&, Variant& R) {
  R = Variant(static_cast<Double>(NextRandom()) * (1.0 / 4294967296.0));
}
void FnRound(TObject* C, const TParams& P, Variant& R) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  R = Variant(CheckedInt64(std::nearbyint(Real(P, 0, C))));
}
void FnSin(TObject* C, const TParams& P, Variant& R) {
  R = Variant(static_cast<Double>(std::sin(Real(P, 0, C))));
}
void FnTrunc(TObject* C, const TParams& P, Variant& R) {
  R = Variant(CheckedInt64(std::trunc(Real(P, 0, C))));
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

template <Char OpChar, Variant (*Op)(const Variant&, const Variant&)>
void Arithmetic(TObject* C, const TParams& P, Variant& R) {
  Variant L, Rt;
  P.Items(0)->Evaluate(C, L);
  P.Items(1)->Evaluate(C, Rt);
  if (!FastArithmetic<OpChar>(L, Rt, R)) GeneralArithmetic<Op>(L, Rt, R);
}

[[gnu::noinline]] void GeneralAdd(const Variant& L, const Variant& R, Variant& Result) {
  // Two texts (or a text and nothing) are joined; otherwise texts are read as numbers.
  const bool Join = (VarIsStr(L) || VarIsEmpty(L)) && (VarIsStr(R) || VarIsEmpty(R));
  if (Join)
    Result = L + R;
  else
    GeneralArithmetic<Add>(L, R, Result);
}

void OpAdd(TObject* C, const TParams& P, Variant& R) {
  Variant L, Rt;
  P.Items(0)->Evaluate(C, L);
  P.Items(1)->Evaluate(C, Rt);
  if (!FastArithmetic<u'+'>(L, Rt, R)) GeneralAdd(L, Rt, R);
}

void OpPower(TObject* C, const TParams& P, Variant& R) {
  FnPower(C, P, R);
}

void OpIntDiv(TObject* C, const TParams& P, Variant& R) {
  const Variant L = P.Evaluate(0, C);
  const Variant Rt = P.Evaluate(1, C);
  Variant T1, T2;
  R = VarIntDiv(ox_detail::MathNumericOperand(L, T1), ox_detail::MathNumericOperand(Rt, T2));
}

void OpMod(TObject* C, const TParams& P, Variant& R) {
  const Variant L = P.Evaluate(0, C);
  const Variant Rt = P.Evaluate(1, C);
  Variant T1, T2;
  R = VarMod(ox_detail::MathNumericOperand(L, T1), ox_detail::MathNumericOperand(Rt, T2));
}

void OpNegate(TObject* C, const TParams& P, Variant& R) {
  const Variant V = P.Evaluate(0, C);
  Variant T;
  R = -ox_detail::MathNumericOperand(V, T);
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
  if (VarIsStr(V)) {
    R = Variant(V.AsString().empty());
    return;
  }
  R = Variant(static_cast<signed char>(Int32(V) == 0 ? 1 : 0));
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
  RegisterFunction(u"Abs", 1, FnAbs);
  RegisterFunction(u"Cos", 1, FnCos);
  RegisterFunction(u"Exp", 1, FnExp);
  RegisterFunction(u"If", 3, FnIf);
  RegisterFunction(u"Ln", 1, FnLn);
  RegisterFunction(u"Log10", 1, FnLog10);
  RegisterFunction(u"LogN", 2, FnLogN);
  RegisterFunction(u"Max", 2, FnMax);
  RegisterFunction(u"Min", 2, FnMin);
  RegisterFunction(u"Power", 2, FnPower);
  RegisterFunction(u"Random", 0, FnRandom, false);
  RegisterFunction(u"Round", 1, FnRound);
  RegisterFunction(u"Sin", 1, FnSin);
  RegisterFunction(u"Trunc", 1, FnTrunc);

  RegisterOperator(u"*", 2, Arithmetic<u'*', Mul>, 10);
  RegisterOperator(u"/", 2, Arithmetic<u'/', Div>, 10);
  RegisterOperator(u"^", 2, OpPower, 10);
  RegisterOperator(u"div", 2, OpIntDiv, 10);
  RegisterOperator(u"mod", 2, OpMod, 10);
  RegisterOperator(u"-", 1, OpNegate, 9);
  RegisterOperator(u"-", 2, Arithmetic<u'-', Sub>, 9);
  RegisterOperator(u"+", 2, OpAdd, 9);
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
