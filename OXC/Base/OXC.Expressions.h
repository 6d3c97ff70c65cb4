// A small framework for expression languages (dialects): a registry of named functions and
// operators, a shunting-yard compiler on the tokenizer, element trees that fold their constant
// parts and evaluate against a context object the caller supplies. Every value is a Variant. The
// framework defines no function or operator of its own; each dialect derives a factory that
// registers them and a compiler whose tokenizer classifies words, operators and numbers.
//
// Factories are made in two phases (CreateObject / MakeOwned): the base AfterConstruction makes
// the registry lists, a dialect's AfterConstruction then registers its names. A compiled
// expression refers to its factory and to the infos inside it, so the factory must outlive it.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Parsers.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"

class TOXCStringBuilder;
class TOXCCustomExpressionFactory;
class TOXCExpressionCompiler;
class TOXCExpressionElements;

OXC_EXCEPTION(EOXCExpression, Exception)
OXC_EXCEPTION(EOXCExpressionCompiler, Exception)

namespace OXCExpressionsConst {
inline constexpr const char16_t* SFunctionAlreadyRegistered =
    u"The \"%s\" function with %d arguments already registered";
inline constexpr const char16_t* SOperatorArguments = u"Operator must have 1 or 2 arguments";
inline constexpr const char16_t* SFunctionNotFound = u"The \"%s\" function was not found";
inline constexpr const char16_t* SInfoIsNil = u"Info cannot be nil";
inline constexpr const char16_t* SUnexpectedToken = u"Syntax Error: unexpected token";
inline constexpr const char16_t* SExpressionInvalid = u"Syntax Error: expression is invalid";
inline constexpr const char16_t* SUnequalBrackets = u"Syntax Error: unequal brackets";
inline constexpr const char16_t* STooSmallArguments =
    u"Syntax Error: function \"%s\" has too small arguments";
inline constexpr const char16_t* STooManyArguments = u"Syntax Error: function \"%s\" has too many arguments";
inline constexpr const char16_t* SErrorSuffix = u"Token: \"%s\", Scan Cursor: \"%s\"";
inline constexpr const char16_t* SStackIsEmpty = u"Stack is empty";
inline constexpr const char16_t* SNotCompiled = u"Expression was not compiled";
inline constexpr const char16_t* SUnsupported = u"Unsupported!";
// Limits against hostile text (see TOXCExpressionCompiler::MaxTextLength and MaxDepth).
inline constexpr const char16_t* STextTooLong = u"Syntax Error: expression text is too long";
inline constexpr const char16_t* STooDeep = u"Syntax Error: expression is nested too deeply";
}  // namespace OXCExpressionsConst

// Token kinds set by dialect tokenizers, after those of the plain tokenizer (OXC.Parsers.h).
inline constexpr Integer tkFunction = 6;
inline constexpr Integer tkOperator = 7;
inline constexpr Integer tkRealNumber = 8;
inline constexpr Integer tkIntegerNumber = 9;
inline constexpr Integer tkReverseMacro = -1;
// Kinds from here on are free for dialects; ProcessToken rejects them.
inline constexpr Integer tkFirstDialectKind = 10;

// PrevTokenClass: what the last token was, so that a tokenizer can tell unary from binary.
inline constexpr Byte ptcNone = 0;
inline constexpr Byte ptcOperand = 1;
inline constexpr Byte ptcOperator = 2;

// The evaluation procedure of a function or operator. It evaluates the arguments it needs itself,
// in the order it chooses, with the context it received; the others are never evaluated.
using TOXCExpressionEvalProc =
    TEvent<void(TObject* Context, const TOXCExpressionElements& Params, Variant& Result)>;

// ---------------------------------------------------------------------------------------------
// Registry entries.

class TOXCExpressionFunctionInfo : public TObject {
  OXC_CLASS(TOXCExpressionFunctionInfo, TObject)
 public:
  // Category 255 marks an alias.
  static constexpr Byte AliasCategory = 255;

  TOXCExpressionFunctionInfo(const UnicodeString& AName, Integer AParamCount, Boolean ADeterministic,
                             TOXCExpressionEvalProc AProc, Byte ACategory);

  Byte Category() const noexcept { return FCategory; }
  // True when the result depends only on the arguments, which allows folding.
  Boolean Deterministic() const noexcept { return FDeterministic; }
  const UnicodeString& Name() const noexcept { return FName; }
  // -1 for any number of arguments.
  Integer ParamCount() const noexcept { return FParamCount; }
  const TOXCExpressionEvalProc& Proc() const noexcept { return FProc; }
  // Runs Proc; a plain function is called directly, which is what evaluation does per node.
  void Call(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) const {
    if (FFunction)
      FFunction(Context, Params, Result);
    else
      FProc(Context, Params, Result);
  }

  // The signature for lists in editors: "Random", "Max(A,B)", "Case(..)".
  UnicodeString ToString() const override;

 protected:
  void SetProc(TOXCExpressionEvalProc Value) {
    FProc = std::move(Value);
    FFunction = FProc.Function();
  }

 private:
  Byte FCategory;
  Boolean FDeterministic;
  UnicodeString FName;
  Integer FParamCount;
  TOXCExpressionEvalProc FProc;
  // FProc's plain function, when it is one.
  void (*FFunction)(TObject*, const TOXCExpressionElements&, Variant&) = nullptr;
};

inline constexpr Byte oaLeft = 0;   // every binary operator
inline constexpr Byte oaRight = 1;  // every unary (prefix) operator

class TOXCExpressionOperatorInfo : public TOXCExpressionFunctionInfo {
  OXC_CLASS(TOXCExpressionOperatorInfo, TOXCExpressionFunctionInfo)
 public:
  TOXCExpressionOperatorInfo(const UnicodeString& AName, Integer AParamCount, TOXCExpressionEvalProc AProc,
                             Integer APriority, Byte AAssociativity);

  Byte Associativity() const noexcept { return FAssociativity; }
  // A larger number binds tighter.
  Integer Priority() const noexcept { return FPriority; }

  // "-A", "notA", "A + B".
  UnicodeString ToString() const override;

 private:
  Byte FAssociativity;
  Integer FPriority;
};

// Entries in registration order; names match by oxCompareTokenText (ASCII case folded).
class TOXCExpressionFunctionInfoList : public TOXCObjectListOf<TOXCExpressionFunctionInfo> {
  OXC_CLASS(TOXCExpressionFunctionInfoList, TOXCObjectListOf<TOXCExpressionFunctionInfo>)
 public:
  TOXCExpressionFunctionInfoList() : TOXCObjectListOf<TOXCExpressionFunctionInfo>(true) {}

  // The first entry of that name and parameter count.
  virtual Boolean Find(const Char* Name, Integer Length, Integer ParamCount,
                       TOXCExpressionFunctionInfo*& Info) const;
  // The first entry of that name, whatever its parameter count.
  virtual Boolean Find(const Char* Name, Integer Length, TOXCExpressionFunctionInfo*& Info) const;

  // The same for whole strings (named apart, so that a literal never picks the wrong Find).
  Boolean FindByCount(const UnicodeString& Name, Integer ParamCount,
                      TOXCExpressionFunctionInfo*& Info) const {
    return Find(Name.data(), static_cast<Integer>(Name.size()), ParamCount, Info);
  }
  Boolean FindByName(const UnicodeString& Name, TOXCExpressionFunctionInfo*& Info) const {
    return Find(Name.data(), static_cast<Integer>(Name.size()), Info);
  }
};

// ---------------------------------------------------------------------------------------------
// Element trees.

class TOXCExpressionElement;

// Collects the pieces of an element's text form: literal text and child elements, which the
// iterative writer expands in turn, so that deep trees never recurse.
class TOXCExpressionTextWriter {
 public:
  struct TPart {
    const TOXCExpressionElement* Element = nullptr;
    UnicodeString Text;
  };

  void Text(UnicodeString AText) { FParts.push_back({nullptr, std::move(AText)}); }
  void Element(const TOXCExpressionElement* AElement) { FParts.push_back({AElement, {}}); }
  std::vector<TPart>& Parts() noexcept { return FParts; }

 private:
  std::vector<TPart> FParts;
};

// A node of a tree. Freeing one frees its sub-tree without recursion.
class TOXCExpressionElement : public TObject {
  OXC_CLASS(TOXCExpressionElement, TObject)
 public:
  // Folds inside the element.
  virtual void Optimize() {}
  virtual void Evaluate(TObject* Context, Variant& Value) const = 0;
  virtual Boolean IsConstant() const { return false; }

  // Appends the element's text form; iterative over the tree.
  void ToString(TOXCStringBuilder& Builder, TOXCCustomExpressionFactory* Factory) const;
  using TObject::ToString;

  // Levels of the sub-tree (1 for a leaf); the compiler caps it, since evaluation recurses.
  virtual Integer Depth() const { return 1; }
  // Hands the owned children over to Children and forgets them; destruction uses it to free a
  // tree without recursion.
  virtual void ExtractChildren(std::vector<TOwned<TOXCExpressionElement>>& Children) { (void)Children; }

  // The folding routine on a variable holding an element: Optimize, then a constant sub-tree
  // that is not yet a constant element is evaluated without context and replaced by its value.
  // An evaluation that raises leaves the element as it was, so the error surfaces when the
  // expression is evaluated.
  static void Fold(TOwned<TOXCExpressionElement>& Element);

 protected:
  // Gives the pieces of the text form in order.
  virtual void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const = 0;
};

class TOXCExpressionElementConstant : public TOXCExpressionElement {
  OXC_CLASS(TOXCExpressionElementConstant, TOXCExpressionElement)
 public:
  explicit TOXCExpressionElementConstant(const Variant& AValue) : FValue(AValue) {}

  const Variant& Value() const noexcept { return FValue; }
  void Evaluate(TObject* Context, Variant& Value) const override;
  Boolean IsConstant() const override { return true; }

 protected:
  // The value as text, without quotes or escaping.
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;

 private:
  Variant FValue;
};

// A fixed-size array stack; the compiler keeps its operands and operators on two of them.
template <class T>
class TOXCExpressionFastStack : public TObject {
  OXC_CLASS_NAMED(TOXCExpressionFastStack, u"TOXCExpressionFastStack", TObject)
 public:
  explicit TOXCExpressionFastStack(Boolean AOwnsObjects) : FOwnsObjects(AOwnsObjects) { FItems.resize(16); }
  ~TOXCExpressionFastStack() override {
    if constexpr (std::is_pointer_v<T>)
      if (FOwnsObjects)
        while (FCount > 0)
          FreeObject(FItems[--FCount]);
  }
  TOXCExpressionFastStack(const TOXCExpressionFastStack&) = delete;
  TOXCExpressionFastStack& operator=(const TOXCExpressionFastStack&) = delete;

  void Push(T Item) {
    if (FCount == Capacity()) FItems.resize(FItems.size() * 2);
    FItems[FCount++] = Item;
  }
  // Both raise the platform's base exception "Stack is empty" on an empty stack.
  T Pop() {
    if (FCount == 0) throw Exception(OXCExpressionsConst::SStackIsEmpty);
    return FItems[--FCount];
  }
  T Peek() const {
    if (FCount == 0) throw Exception(OXCExpressionsConst::SStackIsEmpty);
    return FItems[FCount - 1];
  }
  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  Boolean OwnsObjects() const noexcept { return FOwnsObjects; }

 private:
  std::vector<T> FItems;
  Integer FCount = 0;
  Boolean FOwnsObjects;
};

using TOXCExpressionOperandStack = TOXCExpressionFastStack<TOXCExpressionElement*>;
using TOXCExpressionOperatorStack = TOXCExpressionFastStack<TOXCExpressionOperatorInfo*>;

// An owned list of elements: the arguments of a call or the parts of a template.
class TOXCExpressionElements : public TObject {
  OXC_CLASS(TOXCExpressionElements, TObject)
 public:
  TOXCExpressionElements() = default;
  // Frees the elements and their sub-trees without recursion.
  ~TOXCExpressionElements() override;
  TOXCExpressionElements(const TOXCExpressionElements&) = delete;
  TOXCExpressionElements& operator=(const TOXCExpressionElements&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TOXCExpressionElement* Items(Integer Index) const {
    if (static_cast<size_t>(Index) >= FItems.size()) RaiseIndexError();
    return FItems[static_cast<size_t>(Index)].get();
  }
  void Add(TOwned<TOXCExpressionElement> Element);
  // Moves N elements off the stack; the list keeps the order in which they were pushed. Raises
  // "Stack is empty", taking nothing, when the stack holds fewer.
  void AddFromStack(TOXCExpressionOperandStack& Stack, Integer N);
  // Frees Count elements from Index on and puts Element in their place.
  void ReplaceRange(Integer Index, Integer Count, TOwned<TOXCExpressionElement> Element);

  // True for an empty list.
  Boolean IsConstant() const;
  // Runs the folding routine on each entry in place.
  void Optimize();
  // The texts of the elements with Separator between them.
  void ToString(TOXCStringBuilder& Builder, TOXCCustomExpressionFactory* Factory,
                const UnicodeString& Separator) const;
  using TObject::ToString;
  // The same as pieces of an enclosing text form.
  void WriteText(TOXCExpressionTextWriter& Writer, const UnicodeString& Separator) const;

  // The value of the element at Index.
  Variant Evaluate(Integer Index, TObject* Context) const {
    Variant V;
    Items(Index)->Evaluate(Context, V);
    return V;
  }
  // The largest depth among the elements, 0 for an empty list.
  Integer MaxDepth() const noexcept { return FMaxDepth; }
  // Hands every element over to Children and leaves the list empty.
  void ExtractAll(std::vector<TOwned<TOXCExpressionElement>>& Children);

 private:
  // Raises EArgumentOutOfRangeException.
  [[noreturn]] static void RaiseIndexError();

  std::vector<TOwned<TOXCExpressionElement>> FItems;
  Integer FMaxDepth = 0;
};

// A call of a registered function.
class TOXCExpressionElementFunction : public TOXCExpressionElement {
  OXC_CLASS(TOXCExpressionElementFunction, TOXCExpressionElement)
 public:
  // Raises EOXCExpressionCompiler "Info cannot be nil" without an info.
  explicit TOXCExpressionElementFunction(TOXCExpressionFunctionInfo* AInfo);

  // Not owned; it belongs to the factory.
  TOXCExpressionFunctionInfo* Info() const noexcept { return FInfo; }
  void SetInfo(TOXCExpressionFunctionInfo* Value) noexcept { FInfo = Value; }
  TOXCExpressionElements& Params() noexcept { return FParams; }
  const TOXCExpressionElements& Params() const noexcept { return FParams; }

  void Optimize() override { FParams.Optimize(); }
  void Evaluate(TObject* Context, Variant& Value) const override { FInfo->Call(Context, FParams, Value); }
  // Deterministic with constant arguments (a call without arguments qualifies).
  Boolean IsConstant() const override { return FInfo->Deterministic() && FParams.IsConstant(); }
  Integer Depth() const override { return 1 + FParams.MaxDepth(); }
  void ExtractChildren(std::vector<TOwned<TOXCExpressionElement>>& Children) override {
    FParams.ExtractAll(Children);
  }

 protected:
  // "Name", or "Name(a,b)" with arguments.
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;

 private:
  TOXCExpressionFunctionInfo* FInfo;
  TOXCExpressionElements FParams;
};

// An operator: "- 3", "1 + (2 * 3)"; only operands that are operators are bracketed.
class TOXCExpressionElementOperator : public TOXCExpressionElementFunction {
  OXC_CLASS(TOXCExpressionElementOperator, TOXCExpressionElementFunction)
 public:
  using TOXCExpressionElementFunction::TOXCExpressionElementFunction;

 protected:
  void WriteText(TOXCExpressionTextWriter& Writer, TOXCCustomExpressionFactory* Factory) const override;
};

// The element "classes" of a compiler: creators of a function or operator element for an info.
using TOXCExpressionElementFunctionClass =
    TOwned<TOXCExpressionElementFunction> (*)(TOXCExpressionFunctionInfo* Info);

template <class T>
TOwned<TOXCExpressionElementFunction> oxCreateFunctionElement(TOXCExpressionFunctionInfo* Info) {
  static_assert(std::is_base_of_v<TOXCExpressionElementFunction, T>);
  return MakeOwned<T>(Info);
}

// ---------------------------------------------------------------------------------------------
// A compiled expression. It owns its tree; the factory must outlive it.
class TOXCExpression : public TObject {
  OXC_CLASS(TOXCExpression, TObject)
 public:
  TOXCExpression(TOXCCustomExpressionFactory* AFactory, TOwned<TOXCExpressionElement> ARoot)
      : FFactory(AFactory), FRoot(std::move(ARoot)) {}

  TOXCCustomExpressionFactory* Factory() const noexcept { return FFactory; }
  TOXCExpressionElement* Root() const noexcept { return FRoot.get(); }

  // Raises EOXCExpression "Expression was not compiled" without a root.
  virtual Variant Evaluate(TObject* Context) const;
  // The text form of the tree; empty without a root.
  UnicodeString ToString() const override;

 private:
  TOXCCustomExpressionFactory* FFactory;
  TOwned<TOXCExpressionElement> FRoot;
};

// ---------------------------------------------------------------------------------------------
// The registry and entry point of a dialect.
class TOXCCustomExpressionFactory : public TOXCUnknownObject {
  OXC_CLASS(TOXCCustomExpressionFactory, TOXCUnknownObject)
 public:
  TOXCCustomExpressionFactory() = default;
  // Destroys Operators, then Functions.
  ~TOXCCustomExpressionFactory() override;
  TOXCCustomExpressionFactory(const TOXCCustomExpressionFactory&) = delete;
  TOXCCustomExpressionFactory& operator=(const TOXCCustomExpressionFactory&) = delete;

  // Makes Functions and then Operators through CreateFunctionList; dialects register after it.
  void AfterConstruction() override;

  // A new compiler of the dialect.
  virtual TOwned<TOXCExpressionCompiler> CreateCompiler();
  // Wraps a compiled root (owned) into a new expression; the text is kept by dialects that need it.
  virtual TOwned<TOXCExpression> CreateExpression(const UnicodeString& Text,
                                                  TOwned<TOXCExpressionElement> Root);
  // A new, owning list.
  virtual TOwned<TOXCExpressionFunctionInfoList> CreateFunctionList();

  // One name may be registered once per parameter count (overloads by count); EOXCExpression
  // "The \"%s\" function with %d arguments already registered" otherwise.
  void RegisterFunction(const UnicodeString& Name, Integer ParamCount, TOXCExpressionEvalProc Proc,
                        Boolean Deterministic = true, Byte Category = 0);
  // ParamCount 1 (unary, prefix, right-associative) or 2 (binary, left-associative).
  void RegisterOperator(const UnicodeString& Name, Integer ParamCount, TOXCExpressionEvalProc Proc,
                        Integer Priority);
  // A second function with the procedure of the first entry named Name, category 255.
  void RegisterAlias(const UnicodeString& Alias, const UnicodeString& Name);

  // Raises EOXCExpressionCompiler on a syntax error; the compiler is freed in every case.
  TOwned<TOXCExpression> Compile(const UnicodeString& Text, Boolean Fold);
  // Compiles without folding, evaluates and discards.
  Variant Evaluate(const UnicodeString& Text, TObject* Context);

  // The relationship of two values: texts compare logically ("file9" < "file10") as soon as one
  // of them is a string; other values by the Variant comparison, not equal when incomparable.
  static TVariantRelationship CompareValues(const Variant& A, const Variant& B);

  // Fills Variable with one instance of T, also under concurrent first use: the loser of the
  // race frees its instance. Callers read the variable first. Shared instances live until
  // FinalizeExpressions.
  template <class T>
  static T* CreateShared(std::atomic<T*>& Variable);

  // The platform's text form is not supported: raises "Unsupported!".
  UnicodeString ToString() const override;

  TOXCExpressionFunctionInfoList* Functions() const noexcept { return FFunctions.get(); }
  TOXCExpressionFunctionInfoList* Operators() const noexcept { return FOperators.get(); }

  // The character sets of the base compiler and the math dialect.
  static UnicodeString DefaultDelimiters();
  static UnicodeString DefaultQuotes();
  static UnicodeString DefaultSpaces();

 private:
  TOwned<TOXCExpressionFunctionInfoList> FFunctions;
  TOwned<TOXCExpressionFunctionInfoList> FOperators;
};

namespace ox_detail {
// Keeps a shared factory until FinalizeExpressions, which frees it and runs Reset.
void KeepSharedExpressionFactory(TObject* Instance, std::function<void()> Reset);
}  // namespace ox_detail

template <class T>
T* TOXCCustomExpressionFactory::CreateShared(std::atomic<T*>& Variable) {
  TOwned<T> Instance = MakeOwned<T>();
  T* Expected = nullptr;
  if (!Variable.compare_exchange_strong(Expected, Instance.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
    return Expected;  // another thread won; ours is freed here
  T* Shared = Instance.release();
  ox_detail::KeepSharedExpressionFactory(Shared,
                                         [&Variable] { Variable.store(nullptr, std::memory_order_release); });
  return Shared;
}

// Frees the shared factories (module end).
void FinalizeExpressions();

// ---------------------------------------------------------------------------------------------
// One compilation of the text given with SetText or SetBuffer.
class TOXCExpressionCompiler : public TOXCParser {
  OXC_CLASS(TOXCExpressionCompiler, TOXCParser)
 public:
  // Longest source text, in UTF-16 units.
  static constexpr Integer MaxTextLength = 65536;
  // Deepest tree (operator chains such as "1+1+...", "---1", nested brackets and calls);
  // evaluation and folding recurse once per level.
  static constexpr Integer MaxDepth = 256;

  TOXCExpressionCompiler(TOXCCustomExpressionFactory* AFactory, const UnicodeString& ADelimiters,
                         const UnicodeString& AQuotes, const UnicodeString& ASpaces);

  // The root of the text; the caller owns it. Raises EOXCExpressionCompiler on a syntax error.
  TOwned<TOXCExpressionElement> Compile();

  TOXCCustomExpressionFactory* Factory() const noexcept { return FFactory; }
  Byte PrevTokenClass() const noexcept { return FPrevTokenClass; }
  const TOXCParserToken& Token() const noexcept { return FToken; }

 protected:
  virtual TOwned<TOXCExpressionElement> CompileCore();
  // False for a token of a kind it does not take.
  virtual Boolean ProcessToken();

  Boolean ProcessDelimiter();
  Boolean ProcessFunction();
  Boolean ProcessOperator();
  // Sets PrevTokenClass to an operand.
  void PushOperand(TOwned<TOXCExpressionElement> Element);
  void PushConstant(const Variant& Value);
  void OutputOperator(TOXCExpressionOperatorInfo* Info);
  void ParseArguments(TOXCExpressionElementFunction* Element);
  TOwned<TOXCExpressionElement> CompileArgument(const Char* Start, const Char* End);
  // Raises EOXCExpressionCompiler with the message, followed by the token and cursor while text
  // remains.
  [[noreturn]] void Error(const UnicodeString& Message);
  [[noreturn]] void ErrorFmt(const UnicodeString& Fmt, TVarRecs Args);

  // The info a dialect tokenizer put into the current token.
  TOXCExpressionFunctionInfo* TokenInfo() const noexcept {
    return static_cast<TOXCExpressionFunctionInfo*>(FToken.Data);
  }
  static void SetTokenInfo(TOXCParserToken& AToken, TOXCExpressionFunctionInfo* Info) noexcept {
    AToken.Data = Info;
  }
  // Raises through Error when the text is too long.
  void CheckTextLength();

  TOXCCustomExpressionFactory* FFactory;
  // Exist only while Compile runs.
  TOXCExpressionOperatorStack* FOperatorStack = nullptr;
  TOXCExpressionOperandStack* FOperandStack = nullptr;
  TOXCExpressionFunctionInfoList* FFunctions;
  TOXCExpressionFunctionInfoList* FOperators;
  TOXCExpressionElementFunctionClass FFunctionElementClass =
      &oxCreateFunctionElement<TOXCExpressionElementFunction>;
  TOXCExpressionElementFunctionClass FOperatorElementClass =
      &oxCreateFunctionElement<TOXCExpressionElementOperator>;
  Byte FPrevTokenClass = ptcNone;
  TOXCParserToken FToken;
  // How deep this compiler's text lies inside argument lists of enclosing compilers.
  Integer FNestingLevel = 0;
};
