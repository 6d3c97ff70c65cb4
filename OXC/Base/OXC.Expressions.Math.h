// The arithmetic and logic dialect: numbers, the usual operators with fixed priorities,
// comparisons, bitwise logic and fourteen functions. The object inspector evaluates numeric input
// with the shared instance; the placement dialect derives its factory and compiler from it.
//
// The dialect's own conversions (function arguments, string operands of arithmetic and logic)
// read texts with the invariant format settings, so that a view evaluates alike on every machine.
#pragma once

#include <atomic>
#include <memory>

#include "OXC/Base/OXC.Expressions.h"

class TOXCMathExpressionFactory : public TOXCCustomExpressionFactory {
  OXC_CLASS(TOXCMathExpressionFactory, TOXCCustomExpressionFactory)
 public:
  // Registers the functions and operators after the base has made the lists.
  void AfterConstruction() override;
  TOwned<TOXCExpressionCompiler> CreateCompiler() override;
  // A TOXCMathExpression.
  TOwned<TOXCExpression> CreateExpression(const UnicodeString& Text,
                                          TOwned<TOXCExpressionElement> Root) override;

  // The process-wide instance, made on first use and freed by FinalizeExpressions.
  static TOXCMathExpressionFactory* Instance();
};

// A compiled math expression. Besides its tree it keeps the tree translated into a flat program of
// postfix steps over a value stack, which Evaluate runs: numbers stay unboxed between the steps,
// constants are taken once, and calls without arguments (the dialects' variables) write into one
// reused Variant. Functions and elements without a step of their own run their own evaluation
// for their sub-tree. The program refers to the tree, which must not change afterwards.
class TOXCMathExpression : public TOXCExpression {
  OXC_CLASS(TOXCMathExpression, TOXCExpression)
 public:
  struct TProgram;

  TOXCMathExpression(TOXCCustomExpressionFactory* AFactory, TOwned<TOXCExpressionElement> ARoot);
  ~TOXCMathExpression() override;

  // Runs the program; the same kind, value and error as EvaluateTree.
  Variant Evaluate(TObject* Context) const override;
  // Walks the tree, each element evaluating its arguments.
  Variant EvaluateTree(TObject* Context) const { return inherited::Evaluate(Context); }
  // Steps that run an element's own evaluation (0 when every call has a step of its own).
  Integer ElementSteps() const noexcept;

 private:
  std::unique_ptr<TProgram> FProgram;
};

// Reads numbers and picks operators by the arity the previous token calls for.
class TOXCMathExpressionCompiler : public TOXCExpressionCompiler {
  OXC_CLASS(TOXCMathExpressionCompiler, TOXCExpressionCompiler)
 public:
  TOXCMathExpressionCompiler(TOXCCustomExpressionFactory* AFactory, const UnicodeString& ADelimiters,
                             const UnicodeString& AQuotes, const UnicodeString& ASpaces);

  Boolean GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) override;

 protected:
  // A number at P: digits, an optional fraction and an exponent after an upper-case 'E'. A
  // character that cannot continue it raises "Syntax Error: unexpected token" with an empty token
  // and the cursor on that character.
  void ScanNumber(const Char*& P, Integer& Remaining, TOXCParserToken& Token);

 private:
  Integer FMaxOperatorLength = 0;
};

namespace ox_detail {
// The number a string operand stands for, read with the invariant settings (an integer text as an
// integer, else a float); other values are returned as they are. Raises the platform's conversion
// error for a text that is no number.
const Variant& MathNumericOperand(const Variant& V, Variant& Temp);
}  // namespace ox_detail
