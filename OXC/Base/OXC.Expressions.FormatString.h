// Text templates: ordinary text in which a macro character ('%') introduces a call, "%Name" or
// "%Name(argument,...)", each argument itself a template. Everything else is literal text; a
// macro has no closing character. A template evaluates to a string, or, when it is one call,
// to that call's value.
#pragma once

#include "OXC/Base/OXC.Expressions.h"

namespace OXCExpressionsConst {
inline constexpr const char16_t* SUnknownFunction = u"Syntax Error: Unknown function";
inline constexpr const char16_t* SResultTooLong = u"The result of the template is too long";
}  // namespace OXCExpressionsConst

// The procedure of a macro: the context and the text it gives.
using TOXCFormatStringMacroProc = TEvent<void(TObject* Context, UnicodeString& Value)>;

// Function categories of the templates.
inline constexpr Byte fcArithmetic = 0;
inline constexpr Byte fcCase = 1;
inline constexpr Byte fcConditions = 2;
inline constexpr Byte fcStrings = 3;

class TOXCFormatStringFactory : public TOXCCustomExpressionFactory {
  OXC_CLASS(TOXCFormatStringFactory, TOXCCustomExpressionFactory)
 public:
  // Longest text a template call or concatenation may give, in UTF-16 units; longer results raise
  // EOXCExpression, so that nested replacements cannot blow up.
  static constexpr Integer MaxResultLength = 1 << 18;

  // Registers the functions (RegisterFunctions).
  void AfterConstruction() override;
  TOwned<TOXCExpressionCompiler> CreateCompiler() override;
  // A TOXCFormatString that keeps the source text.
  TOwned<TOXCExpression> CreateExpression(const UnicodeString& Text,
                                          TOwned<TOXCExpressionElement> Root) override;

  // A new TOXCFormatStringMacroEvalFunction.
  virtual TOwned<TOXCExpressionFunctionInfo> CreateMacroInfo(const UnicodeString& Name, Byte Category,
                                                             TOXCFormatStringMacroProc MacroProc);
  // Appends a macro (no arguments, not deterministic); names are not checked for duplicates.
  void RegisterMacro(const UnicodeString& Name, Byte Category, TOXCFormatStringMacroProc MacroProc);

  // A number converts to a 32-bit integer; anything else is taken as text, trimmed and parsed.
  // False when that fails.
  static Boolean TryGetInteger(const Variant& Value, Integer& Result);

  Char MacroChar() const noexcept { return FMacroChar; }
  // When off, a syntax error ends the compilation quietly and keeps what was built before it.
  Boolean RaiseSyntaxErrors() const noexcept { return FRaiseSyntaxErrors; }
  void SetRaiseSyntaxErrors(Boolean Value) noexcept { FRaiseSyntaxErrors = Value; }

 protected:
  virtual void RegisterFunctions();

 private:
  Char FMacroChar = u'%';
  Boolean FRaiseSyntaxErrors = true;
};

// The info of a macro; its procedure is its own Evaluate.
class TOXCFormatStringMacroEvalFunction : public TOXCExpressionFunctionInfo {
  OXC_CLASS(TOXCFormatStringMacroEvalFunction, TOXCExpressionFunctionInfo)
 public:
  TOXCFormatStringMacroEvalFunction(const UnicodeString& AName, Byte ACategory,
                                    TOXCFormatStringMacroProc AMacroProc);

  const TOXCFormatStringMacroProc& MacroProc() const noexcept { return FMacroProc; }
  // The macro's text as a string value.
  virtual void Evaluate(TObject* Context, const TOXCExpressionElements& Params, Variant& Value);

 private:
  TOXCFormatStringMacroProc FMacroProc;
};

// A compiled template; without a root it stands for its source text.
class TOXCFormatString : public TOXCExpression {
  OXC_CLASS(TOXCFormatString, TOXCExpression)
 public:
  TOXCFormatString(TOXCCustomExpressionFactory* AFactory, TOwned<TOXCExpressionElement> ARoot,
                   UnicodeString AText)
      : TOXCExpression(AFactory, std::move(ARoot)), FText(std::move(AText)) {}

  const UnicodeString& Text() const noexcept { return FText; }
  Variant Evaluate(TObject* Context) const override;
  UnicodeString ToString() const override;

 private:
  UnicodeString FText;
};

// A call in a template: "%Name" or "%Name(arg,arg)".
class TOXCFormatStringFunction : public TOXCExpressionElementFunction {
  OXC_CLASS(TOXCFormatStringFunction, TOXCExpressionElementFunction)
 public:
  using TOXCExpressionElementFunction::TOXCExpressionElementFunction;

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;
};

// "%!": evaluates to the empty string and is never constant.
class TOXCFormatStringReverseMacro : public TOXCExpressionElement {
  OXC_CLASS(TOXCFormatStringReverseMacro, TOXCExpressionElement)
 public:
  void Evaluate(TObject* Context, Variant& Value) const override;

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;
};

// The parts of a template in order.
class TOXCFormatStringConcatenateFunction : public TOXCExpressionElement {
  OXC_CLASS(TOXCFormatStringConcatenateFunction, TOXCExpressionElement)
 public:
  // Takes every element off the stack, in the order they were pushed.
  explicit TOXCFormatStringConcatenateFunction(TOXCExpressionOperandStack& Stack);

  TOXCExpressionElements& Params() noexcept { return FParams; }
  const TOXCExpressionElements& Params() const noexcept { return FParams; }

  // Folds the parts, then merges each run of adjacent constants into one string constant.
  void Optimize() override;
  // One part gives its value unchanged; more give the parts' texts joined.
  void Evaluate(TObject* Context, Variant& Value) const override;
  Boolean IsConstant() const override { return FParams.IsConstant(); }
  Integer Depth() const override { return 1 + FParams.MaxDepth(); }
  void ExtractChildren(std::vector<TOwned<TOXCExpressionElement>>& Children) override {
    FParams.ExtractAll(Children);
  }

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;

 private:
  TOXCExpressionElements FParams;
};

class TOXCFormatStringCompiler : public TOXCExpressionCompiler {
  OXC_CLASS(TOXCFormatStringCompiler, TOXCExpressionCompiler)
 public:
  TOXCFormatStringCompiler(TOXCFormatStringFactory* AFactory, const UnicodeString& ADelimiters,
                           const UnicodeString& AQuotes, const UnicodeString& ASpaces);

  // A macro character followed by "!" or by a registered name becomes one token.
  Boolean GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) override;

 protected:
  TOwned<TOXCExpressionElement> CompileCore() override;
  Boolean ProcessToken() override;

 private:
  TOXCFormatStringFactory* FFormatFactory;
};
