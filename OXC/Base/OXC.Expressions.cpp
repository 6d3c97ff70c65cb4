/*
 * Turns expression text into an element tree and evaluates it. A factory's Compile makes a
 * compiler, whose operand and operator stacks order the tokens into one root element; the root can
 * then be folded and is wrapped in an expression that evaluates it on request. Argument lists are
 * cut out of the text and compiled by nested compilers with stacks of their own. Elements own
 * their children but only point to the infos in the factory's lists, so names must be registered
 * before compiling. Factories shared by the process are kept in a locked list until
 * FinalizeExpressions.
 */
#include "OXC/Base/OXC.Expressions.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

using namespace OXCExpressionsConst;

// ---------------------------------------------------------------------------------------------
// Infos

TOXCExpressionFunctionInfo::TOXCExpressionFunctionInfo(const UnicodeString& AName, Integer AParamCount,
                                                       Boolean ADeterministic, TOXCExpressionEvalProc AProc,
                                                       Byte ACategory)
    : FCategory(ACategory),
      FDeterministic(ADeterministic),
      FName(AName),
      FParamCount(AParamCount),
      FProc(std::move(AProc)),
      FFunction(FProc.Function()) {}

// A negative count gives "(..)", zero gives the bare name, and a positive count gives one letter
// per parameter, counted up from 'A'.
UnicodeString TOXCExpressionFunctionInfo::ToString() const {
  auto Builder = TOXCStringBuilder::Lease(32);
  Builder->Append(FName);
  if (FParamCount < 0) {
    Builder->Append(u"(..)");
  } else if (FParamCount > 0) {
    Builder->Append(u'(');
    for (Integer I = 0; I < FParamCount; ++I) {
      if (I > 0) Builder->Append(u',');
      Builder->Append(static_cast<Char>(u'A' + I));
    }
    Builder->Append(u')');
  }
  return Builder->ToString();
}

// Operators are passed on as deterministic with category 0, so one with constant operands can
// always be tried by Fold.
TOXCExpressionOperatorInfo::TOXCExpressionOperatorInfo(const UnicodeString& AName, Integer AParamCount,
                                                       TOXCExpressionEvalProc AProc, Integer APriority,
                                                       Byte AAssociativity)
    : TOXCExpressionFunctionInfo(AName, AParamCount, true, std::move(AProc), 0),
      FAssociativity(AAssociativity),
      FPriority(APriority) {}

UnicodeString TOXCExpressionOperatorInfo::ToString() const {
  if (ParamCount() == 1) return Name() + u"A";
  return u"A " + Name() + u" B";
}

// The count must match exactly. An entry registered with -1 is found only by asking for -1, not by
// asking for 3, which is why ProcessFunction keeps such an entry without searching for an
// overload. Info is set to null when nothing matches.
Boolean TOXCExpressionFunctionInfoList::Find(const Char* Name, Integer Length, Integer ParamCount,
                                             TOXCExpressionFunctionInfo*& Info) const {
  // Names of another length never match; checked here, before the call.
  for (Integer I = 0; I < Count(); ++I) {
    TOXCExpressionFunctionInfo* Item = List()[I];
    if (Item->ParamCount() == ParamCount && static_cast<Integer>(Item->Name().size()) == Length &&
        oxCompareTokenText(Item->Name().data(), Name, Length, Length)) {
      Info = Item;
      return true;
    }
  }
  Info = nullptr;
  return false;
}

// With several overloads of a name, registration order decides which one is returned;
// ProcessFunction corrects the choice once it knows the number of arguments.
Boolean TOXCExpressionFunctionInfoList::Find(const Char* Name, Integer Length,
                                             TOXCExpressionFunctionInfo*& Info) const {
  for (Integer I = 0; I < Count(); ++I) {
    TOXCExpressionFunctionInfo* Item = List()[I];
    if (static_cast<Integer>(Item->Name().size()) == Length &&
        oxCompareTokenText(Item->Name().data(), Name, Length, Length)) {
      Info = Item;
      return true;
    }
  }
  Info = nullptr;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Elements

void TOXCExpressionElement::ToString(TOXCStringBuilder& Builder, TOXCCustomExpressionFactory* Factory) const {
  // Pieces still to write, the next one last; an element piece is replaced by its own pieces.
  std::vector<TOXCExpressionTextWriter::TPart> Pending;
  // Pending works as a stack, so nesting costs heap memory and not call frames.
  Pending.push_back({this, {}});
  TOXCExpressionTextWriter Writer;
  while (!Pending.empty()) {
    TOXCExpressionTextWriter::TPart Part = std::move(Pending.back());
    Pending.pop_back();
    // A part without an element is literal text and can go out at once, because everything before
    // it has already been written.
    if (!Part.Element) {
      Builder.Append(Part.Text);
      continue;
    }
    // One writer serves all elements, so the parts of the previous one must go first.
    Writer.Parts().clear();
    Part.Element->WriteText(Writer, Factory);
    auto& Parts = Writer.Parts();
    // Pushed in reverse so that the first part ends on top. For 1 + 2 the parts "1", " + ", "2"
    // are pushed as "2", " + ", "1" and popped in reading order.
    for (auto It = Parts.rbegin(); It != Parts.rend(); ++It)
      Pending.push_back(std::move(*It));
  }
}

// Children are folded first, through Optimize, so constant parts shrink even when the whole is not
// constant: for x + 2 * 3 with a variable x, the product becomes 6 and the sum stays an operator.
void TOXCExpressionElement::Fold(TOwned<TOXCExpressionElement>& Element) {
  if (!Element) return;
  Element->Optimize();
  if (!Element->IsConstant() || Element->Is<TOXCExpressionElementConstant>()) return;
  Variant Value;
  try {
    // No context is needed, since a call reports itself constant only when its info is
    // deterministic and all its arguments are constant.
    Element->Evaluate(nullptr, Value);
  } catch (const Exception&) {
    return;  // raised again when the expression is evaluated
  }
  // The new element copies the value, and the assignment frees the sub-tree it replaces.
  Element = MakeOwned<TOXCExpressionElementConstant>(Value);
}

void TOXCExpressionElementConstant::Evaluate(TObject* Context, Variant& Value) const {
  (void)Context;
  Value = FValue;
}

void TOXCExpressionElementConstant::WriteText(TOXCExpressionTextWriter& Writer,
                                              TOXCCustomExpressionFactory* Factory) const {
  (void)Factory;
  Writer.Text(VarToStr(FValue));
}

// ---------------------------------------------------------------------------------------------
// TOXCExpressionElements

TOXCExpressionElements::~TOXCExpressionElements() {
  std::vector<TOwned<TOXCExpressionElement>> Pending;
  ExtractAll(Pending);
  while (!Pending.empty()) {
    // Freed at the end of the step, once its children wait in Pending.
    TOwned<TOXCExpressionElement> E = std::move(Pending.back());
    Pending.pop_back();
    if (E) E->ExtractChildren(Pending);
  }
}

// Items casts its index to size_t, so a negative index becomes a huge one and ends here too.
void TOXCExpressionElements::RaiseIndexError() {
  throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
}

void TOXCExpressionElements::Add(TOwned<TOXCExpressionElement> Element) {
  // Read before the move below, which leaves Element null. A null element is accepted and counts
  // as depth 0.
  const Integer Depth = Element ? Element->Depth() : 0;
  FItems.push_back(std::move(Element));
  FMaxDepth = std::max(FMaxDepth, Depth);
}

void TOXCExpressionElements::AddFromStack(TOXCExpressionOperandStack& Stack, Integer N) {
  if (N <= 0) return;
  // Checked before the list or the stack is touched, so a failure leaves both as they were.
  // OutputOperator turns this exception into a syntax error.
  if (Stack.Count() < N) throw Exception(SStackIsEmpty);
  const size_t Base = FItems.size();
  FItems.resize(Base + static_cast<size_t>(N));
  // The last operand is on top, so the slots are filled from the back. For 5 - 3 the first pop
  // gives 3 for slot 1 and the second gives 5 for slot 0.
  for (Integer I = N - 1; I >= 0; --I) {
    TOwned<TOXCExpressionElement>& Slot = FItems[Base + static_cast<size_t>(I)];
    Slot.reset(Stack.Pop());  // the owning stack hands its element over
    if (Slot) FMaxDepth = std::max(FMaxDepth, Slot->Depth());
  }
}

// The list shrinks by Count - 1. Replacing 2 entries at index 1 of a, b, c, d gives a, Element, d.
void TOXCExpressionElements::ReplaceRange(Integer Index, Integer Count,
                                          TOwned<TOXCExpressionElement> Element) {
  // The sum is taken in size_t, so a very large Count cannot overflow Integer and slip past the
  // check.
  if (Index < 0 || Count < 1 || static_cast<size_t>(Index) + static_cast<size_t>(Count) > FItems.size())
    throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  // Freed through a list of their own, so that their sub-trees go without recursion as well.
  TOXCExpressionElements Garbage;
  Garbage.FItems.reserve(static_cast<size_t>(Count));
  const auto First = FItems.begin() + Index;
  Garbage.FItems.insert(Garbage.FItems.end(), std::make_move_iterator(First),
                        std::make_move_iterator(First + Count));
  // The slot at Index stays to receive the new element; the other slots of the range were emptied
  // by the move and are only removed.
  FItems.erase(First + 1, First + Count);
  FItems[static_cast<size_t>(Index)] = std::move(Element);
}

// A null entry makes the list non-constant. Fold would otherwise evaluate a call whose procedure
// may reach for the missing argument.
Boolean TOXCExpressionElements::IsConstant() const {
  for (const TOwned<TOXCExpressionElement>& E : FItems)
    if (!E || !E->IsConstant()) return false;
  return true;
}

// Fold gets a reference to each slot and can therefore swap in a constant without changing the
// number or order of the entries.
void TOXCExpressionElements::Optimize() {
  for (TOwned<TOXCExpressionElement>& E : FItems)
    TOXCExpressionElement::Fold(E);
}

// A null entry adds no text but keeps its separator, so a, null, b with a comma gives "a,,b".
void TOXCExpressionElements::ToString(TOXCStringBuilder& Builder, TOXCCustomExpressionFactory* Factory,
                                      const UnicodeString& Separator) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (I > 0) Builder.Append(Separator);
    if (FItems[I]) FItems[I]->ToString(Builder, Factory);
  }
}

// Only queues pieces for the writer and does not descend into the elements; the loop in
// TOXCExpressionElement::ToString expands them later.
void TOXCExpressionElements::WriteText(TOXCExpressionTextWriter& Writer,
                                       const UnicodeString& Separator) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (I > 0 && !Separator.empty()) Writer.Text(Separator);
    if (FItems[I]) Writer.Element(FItems[I].get());
  }
}

// Appends to Children, whose earlier entries stay. Null entries are moved as well, so the receiver
// must test for them.
void TOXCExpressionElements::ExtractAll(std::vector<TOwned<TOXCExpressionElement>>& Children) {
  Children.insert(Children.end(), std::make_move_iterator(FItems.begin()),
                  std::make_move_iterator(FItems.end()));
  FItems.clear();
  FMaxDepth = 0;
}

// ---------------------------------------------------------------------------------------------
// Calls and operators

TOXCExpressionElementFunction::TOXCExpressionElementFunction(TOXCExpressionFunctionInfo* AInfo)
    : FInfo(AInfo) {
  if (!AInfo) throw EOXCExpressionCompiler(SInfoIsNil);
}

// A call without arguments is written without brackets even if the source had "F()", since
// ParseArguments adds nothing for an empty list.
void TOXCExpressionElementFunction::WriteText(TOXCExpressionTextWriter& Writer,
                                              TOXCCustomExpressionFactory* Factory) const {
  (void)Factory;
  Writer.Text(FInfo->Name());
  if (FParams.Count() == 0) return;
  Writer.Text(u"(");
  FParams.WriteText(Writer, u",");
  Writer.Text(u")");
}

void TOXCExpressionElementOperator::WriteText(TOXCExpressionTextWriter& Writer,
                                              TOXCCustomExpressionFactory* Factory) const {
  (void)Factory;
  // Brackets depend on the operand being an operator and not on priorities, so the text shows the
  // shape of the tree: 1+2+3 is written as "(1 + 2) + 3".
  auto Operand = [&Writer](const TOXCExpressionElement* E) {
    if (E && E->Is<TOXCExpressionElementOperator>()) {
      Writer.Text(u"(");
      Writer.Element(E);
      Writer.Text(u")");
    } else if (E) {
      Writer.Element(E);
    }
  };
  if (Params().Count() == 1) {
    Writer.Text(Info()->Name() + u" ");
    Operand(Params().Items(0));
  } else if (Params().Count() >= 2) {
    Operand(Params().Items(0));
    Writer.Text(u" " + Info()->Name() + u" ");
    Operand(Params().Items(1));
  } else {
    Writer.Text(Info()->Name());
  }
}

// ---------------------------------------------------------------------------------------------
// TOXCExpression

Variant TOXCExpression::Evaluate(TObject* Context) const {
  if (!FRoot) throw EOXCExpression(SNotCompiled);
  Variant V;
  FRoot->Evaluate(Context, V);
  return V;
}

UnicodeString TOXCExpression::ToString() const {
  if (!FRoot) return UnicodeString();
  auto Builder = TOXCStringBuilder::Lease(256);
  FRoot->ToString(*Builder, FFactory);
  return Builder->ToString();
}

// ---------------------------------------------------------------------------------------------
// TOXCCustomExpressionFactory

TOXCCustomExpressionFactory::~TOXCCustomExpressionFactory() {
  FOperators.reset();
  FFunctions.reset();
}

// The lists are made here and not in the constructor, where a virtual call to CreateFunctionList
// would not reach an override in a derived factory. A dialect must call this before it registers
// anything.
void TOXCCustomExpressionFactory::AfterConstruction() {
  inherited::AfterConstruction();
  FFunctions = CreateFunctionList();
  FOperators = CreateFunctionList();
}

UnicodeString TOXCCustomExpressionFactory::DefaultDelimiters() {
  static const UnicodeString Chars = [] {
    UnicodeString S = u"%=:+-\\/*;,|(){}<>[].@#$^&?!\"' \r\n\t";
    // Appended as a single character, because a string literal read up to its terminator would end
    // at the zero.
    S += u'\0';
    S += u"\u00AB\u00BB\u201C\u201D_";
    return S;
  }();
  return Chars;
}

UnicodeString TOXCCustomExpressionFactory::DefaultQuotes() {
  return u"\"'";
}

UnicodeString TOXCCustomExpressionFactory::DefaultSpaces() {
  UnicodeString S = u" \r\n\t";
  S += u'\0';
  return S;
}

TOwned<TOXCExpressionCompiler> TOXCCustomExpressionFactory::CreateCompiler() {
  return TOwned<TOXCExpressionCompiler>(
      new TOXCExpressionCompiler(this, DefaultDelimiters(), DefaultQuotes(), DefaultSpaces()));
}

TOwned<TOXCExpression> TOXCCustomExpressionFactory::CreateExpression(const UnicodeString& Text,
                                                                     TOwned<TOXCExpressionElement> Root) {
  (void)Text;
  return MakeOwned<TOXCExpression>(this, std::move(Root));
}

TOwned<TOXCExpressionFunctionInfoList> TOXCCustomExpressionFactory::CreateFunctionList() {
  return MakeOwned<TOXCExpressionFunctionInfoList>();
}

// Names are compared without regard to ASCII case, so "max" and "Max" with the same count collide.
// Different counts do not, and -1 is a count of its own: a variadic entry may stand beside fixed
// ones.
void TOXCCustomExpressionFactory::RegisterFunction(const UnicodeString& Name, Integer ParamCount,
                                                   TOXCExpressionEvalProc Proc, Boolean Deterministic,
                                                   Byte Category) {
  TOXCExpressionFunctionInfo* Existing;
  if (FFunctions->FindByCount(Name, ParamCount, Existing))
    throw EOXCExpression(SFunctionAlreadyRegistered, {Name, ParamCount});
  FFunctions->Add(
      MakeOwned<TOXCExpressionFunctionInfo>(Name, ParamCount, Deterministic, std::move(Proc), Category));
}

void TOXCCustomExpressionFactory::RegisterOperator(const UnicodeString& Name, Integer ParamCount,
                                                   TOXCExpressionEvalProc Proc, Integer Priority) {
  // OutputOperator takes exactly this many operands off the stack, and the count also decides the
  // associativity below. A sign such as "-" can be registered twice, once as unary and once as
  // binary.
  if (ParamCount != 1 && ParamCount != 2) throw EOXCExpression(SOperatorArguments);
  TOXCExpressionFunctionInfo* Existing;
  if (FOperators->FindByCount(Name, ParamCount, Existing))
    throw EOXCExpression(SFunctionAlreadyRegistered, {Name, ParamCount});
  FOperators->Add(MakeOwned<TOXCExpressionOperatorInfo>(Name, ParamCount, std::move(Proc), Priority,
                                                        ParamCount == 1 ? oaRight : oaLeft));
}

// Name must be registered already. Only its first entry is copied, so further overloads need
// aliases of their own, and the alias itself is subject to the duplicate check of
// RegisterFunction.
void TOXCCustomExpressionFactory::RegisterAlias(const UnicodeString& Alias, const UnicodeString& Name) {
  TOXCExpressionFunctionInfo* Info;
  if (!FFunctions->FindByName(Name, Info)) throw EOXCExpression(SFunctionNotFound, {Name});
  RegisterFunction(Alias, Info->ParamCount(), Info->Proc(), Info->Deterministic(),
                   TOXCExpressionFunctionInfo::AliasCategory);
}

// The inner block frees the compiler before folding starts; the tree needs only the infos, which
// belong to the factory.
TOwned<TOXCExpression> TOXCCustomExpressionFactory::Compile(const UnicodeString& Text, Boolean Fold) {
  TOwned<TOXCExpressionElement> Root;
  {
    TOwned<TOXCExpressionCompiler> Compiler = CreateCompiler();
    Compiler->SetText(Text);
    Root = Compiler->Compile();
  }
  if (Fold) TOXCExpressionElement::Fold(Root);
  return CreateExpression(Text, std::move(Root));
}

// The tree is run once and dropped, so folding it first would save no work.
Variant TOXCCustomExpressionFactory::Evaluate(const UnicodeString& Text, TObject* Context) {
  return Compile(Text, false)->Evaluate(Context);
}

namespace {
// Integers of up to 32 bits that fit an Integer, and Doubles: all exact as doubles, so such pairs
// compare inline with the result of the general comparison (NaN is not equal to anything).
bool IsPlainNumber(TVarType T) noexcept {
  switch (T) {
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varDouble:
      return true;
    // 64-bit integers belong here as well: a Double is exact only up to 2^53, so 9007199254740993
    // and 9007199254740992 would compare as equal.
    default:
      return false;
  }
}
}  // namespace

// The order of the tests matters: two plain numbers never become text, whereas a number beside a
// string does, so 10 against "9" is decided by the logical text comparison.
TVariantRelationship TOXCCustomExpressionFactory::CompareValues(const Variant& A, const Variant& B) {
  if (IsPlainNumber(A.VType()) && IsPlainNumber(B.VType())) {
    const Double X = A.AsDouble(), Y = B.AsDouble();
    // When either side is NaN all three tests fail and the result is vrNotEqual.
    return X < Y ? vrLessThan : X > Y ? vrGreaterThan : X == Y ? vrEqual : vrNotEqual;
  }
  if (VarIsStr(A) || VarIsStr(B)) {
    // Numbers become text the same way on every machine, so that a comparison never depends on
    // the user's locale.
    const TFormatSettings& Invariant = oxInvariantFormatSettings();
    const Integer R = oxLogicalCompare(VarToStr(A, Invariant), VarToStr(B, Invariant), false);
    return R < 0 ? vrLessThan : R > 0 ? vrGreaterThan : vrEqual;
  }
  // Values the platform cannot compare raise there; the caller gets vrNotEqual, which is neither
  // less nor greater.
  try {
    return VarCompareValue(A, B);
  } catch (const Exception&) {
    return vrNotEqual;
  }
}

UnicodeString TOXCCustomExpressionFactory::ToString() const {
  throw Exception(SUnsupported);
}

// ---------------------------------------------------------------------------------------------
// Shared factories

namespace {
// Instance is owned by the list entry. Reset clears the variable through which callers find it.
struct TSharedFactory {
  TObject* Instance;
  std::function<void()> Reset;
};

// A local static is built on first use, so a factory requested during static initialization finds
// the lock ready whatever the order of the modules.
std::mutex& SharedLock() {
  static std::mutex Lock;
  return Lock;
}

std::vector<TSharedFactory>& SharedFactories() {
  static std::vector<TSharedFactory> Items;
  return Items;
}
}  // namespace

void ox_detail::KeepSharedExpressionFactory(TObject* Instance, std::function<void()> Reset) {
  std::lock_guard<std::mutex> Guard(SharedLock());
  SharedFactories().push_back({Instance, std::move(Reset)});
}

// Nothing here waits for users of the factories, so their expressions and compilers must be gone
// before the call.
void FinalizeExpressions() {
  std::vector<TSharedFactory> Items;
  {
    std::lock_guard<std::mutex> Guard(SharedLock());
    // The entries are taken out under the lock but freed outside it. A destructor that registers
    // or requests a shared factory would otherwise block on a mutex its own thread holds.
    Items.swap(SharedFactories());
  }
  // Newest first, so a factory goes before those that were registered earlier.
  for (auto It = Items.rbegin(); It != Items.rend(); ++It) {
    // The variable is cleared before the instance is freed, so it never holds a dangling pointer,
    // and a later first use makes a new instance.
    It->Reset();
    It->Instance->Free();
  }
}

// ---------------------------------------------------------------------------------------------
// TOXCExpressionCompiler

TOXCExpressionCompiler::TOXCExpressionCompiler(TOXCCustomExpressionFactory* AFactory,
                                               const UnicodeString& ADelimiters, const UnicodeString& AQuotes,
                                               const UnicodeString& ASpaces)
    : TOXCParser(ADelimiters, AQuotes, ASpaces),
      FFactory(AFactory),
      FFunctions(AFactory->Functions()),
      FOperators(AFactory->Operators()) {
  // These settings are part of the grammar: brackets and commas must arrive as tokens for
  // ProcessDelimiter and ParseArguments, and quoted text must be one token so that a comma or
  // bracket inside it does not split an argument list.
  QuotedTextAsSingleToken = true;
  QuotedTextWithoutQuotes = true;
  SkipDelimiters = false;
  SkipSpaces = true;
  SkipQuotes = false;
}

// Both stacks live in this call. The operand stack owns its elements, so an exception frees all
// that was built so far; the operator stack does not, because infos belong to the factory. Reset
// clears the member pointers on every way out, before the stacks are destroyed.
TOwned<TOXCExpressionElement> TOXCExpressionCompiler::Compile() {
  TOXCExpressionOperandStack Operands(true);
  TOXCExpressionOperatorStack Operators(false);
  FOperandStack = &Operands;
  FOperatorStack = &Operators;
  struct TReset {
    TOXCExpressionCompiler* Self;
    ~TReset() {
      Self->FOperandStack = nullptr;
      Self->FOperatorStack = nullptr;
    }
  } Reset{this};
  return CompileCore();
}

void TOXCExpressionCompiler::CheckTextLength() {
  // Thrown directly and not through Error: no token has been read yet that the message could
  // quote.
  if (FRemaining > MaxTextLength) throw EOXCExpressionCompiler(STextTooLong);
}

// Operands are pushed as they come, while operators wait until one of lower or equal priority, a
// closing bracket or the end releases them. In 1+2*3, with "*" binding tighter, "+" waits below
// "*"; at the end "*" takes 2 and 3, then "+" takes 1 and the product, which leaves one root.
TOwned<TOXCExpressionElement> TOXCExpressionCompiler::CompileCore() {
  CheckTextLength();
  FPrevTokenClass = ptcNone;
  while (GetToken(FToken))
    if (!ProcessToken()) Error(SUnexpectedToken);
  // An opening bracket never closed is still here as a null mark, which OutputOperator reports as
  // unequal brackets.
  while (FOperatorStack->Count() > 0)
    OutputOperator(FOperatorStack->Pop());
  // Empty text leaves no operand, and two values without an operator between them leave two; both
  // are invalid.
  if (FOperandStack->Count() != 1) Error(SExpressionInvalid);
  return TOwned<TOXCExpressionElement>(FOperandStack->Pop());
}

Boolean TOXCExpressionCompiler::ProcessToken() {
  switch (FToken.Kind) {
    case tkDelimiter:
      return ProcessDelimiter();
    case tkQuotedText:
      PushConstant(Variant(FToken.ToString()));
      return true;
    case tkFunction:
      return ProcessFunction();
    case tkOperator:
      return ProcessOperator();
    case tkRealNumber: {
      Double V;
      if (!TryStrToFloat(FToken.ToString(), V, oxInvariantFormatSettings())) return false;
      PushConstant(Variant(V));
      return true;
    }
    case tkIntegerNumber: {
      Integer V;
      // A number outside the range of Integer is not retried as a float; the false result becomes
      // "unexpected token".
      if (!TryStrToInt(FToken.ToString(), V)) return false;
      PushConstant(Variant(V));
      return true;
    }
    default:
      return false;
  }
}

// Commas of argument lists are consumed by ParseArguments, so one that arrives here stands outside
// a call and is refused. Brackets leave FPrevTokenClass alone: in 2*(-3) it is still ptcOperator
// when "-" is read, so the sign can be taken as unary.
Boolean TOXCExpressionCompiler::ProcessDelimiter() {
  if (FToken.Length != 1) return false;
  switch (FToken.Start[0]) {
    case u'(':
      FOperatorStack->Push(nullptr);  // the bracket mark
      return true;
    case u')':
      // Raises "Stack is empty" for a closing bracket without an opening one.
      while (TOXCExpressionOperatorInfo* Info = FOperatorStack->Pop())
        OutputOperator(Info);
      return true;
    default:
      return false;
  }
}

Boolean TOXCExpressionCompiler::ProcessOperator() {
  auto* N = static_cast<TOXCExpressionOperatorInfo*>(TokenInfo());
  while (FOperatorStack->Count() > 0) {
    TOXCExpressionOperatorInfo* T = FOperatorStack->Peek();
    // A bracket mark shields the operators below it until its closing bracket arrives.
    if (!T) break;
    // On equal priority a binary operator releases the waiting one, so 8-4-2 becomes (8-4)-2. A
    // unary one must not: in "- - 1" the first sign has no operand yet and has to wait for the
    // second.
    const Boolean PopIt =
        N->Associativity() == oaRight ? N->Priority() < T->Priority() : N->Priority() <= T->Priority();
    if (!PopIt) break;
    FOperatorStack->Pop();
    OutputOperator(T);
  }
  FOperatorStack->Push(N);
  FPrevTokenClass = ptcOperator;
  return true;
}

void TOXCExpressionCompiler::OutputOperator(TOXCExpressionOperatorInfo* Info) {
  if (!Info) Error(SUnequalBrackets);
  TOwned<TOXCExpressionElementFunction> E(FOperatorElementClass(Info));
  try {
    // The operands now belong to E, so they are freed with it if a later check raises.
    E->Params().AddFromStack(*FOperandStack, Info->ParamCount());
  } catch (const Exception&) {
    E.reset();
    ErrorFmt(STooSmallArguments, {Info->Name()});
  }
  // Checked for each node as it is built, since a chain such as 1+1+1 gains one level per operator
  // without any brackets.
  if (E->Depth() > MaxDepth) Error(STooDeep);
  // Released once the stack holds it: a stack that cannot grow leaves it here to be freed.
  FOperandStack->Push(E.get());
  E.release();
}

// The tokenizer supplies an info before the arguments are known, so the overload is settled only
// after they have been parsed. If the info takes one argument and the text has two, the entry with
// two is looked up; if there is none, the first info stays and the count check raises.
Boolean TOXCExpressionCompiler::ProcessFunction() {
  TOXCExpressionFunctionInfo* F = TokenInfo();
  TOwned<TOXCExpressionElementFunction> E(FFunctionElementClass(F));
  // Without an opening bracket right at the cursor the call has no arguments, which is how
  // variables are written.
  if (FRemaining > 0 && FScan && *FScan == u'(') ParseArguments(E.get());
  const Integer Args = E->Params().Count();
  TOXCExpressionFunctionInfo* Overload;
  if (F->ParamCount() != -1 && F->ParamCount() != Args && FFunctions->FindByCount(F->Name(), Args, Overload))
    E->SetInfo(Overload);
  TOXCExpressionFunctionInfo* I = E->Info();
  if (I->ParamCount() != -1) {
    if (I->ParamCount() > Args) ErrorFmt(STooSmallArguments, {I->Name()});
    if (I->ParamCount() < Args) ErrorFmt(STooManyArguments, {I->Name()});
  }
  PushOperand(std::move(E));
  return true;
}

// Tokens are read only to find the commas and the closing bracket of this list; the text between
// them goes to CompileArgument. In Max(1,Min(2,3)) the inner bracket raises Depth to 1, so its
// comma is passed over and the arguments are "1" and "Min(2,3)". On return the cursor is behind
// the closing bracket.
void TOXCExpressionCompiler::ParseArguments(TOXCExpressionElementFunction* Element) {
  // Skip the "(".
  ++FScan;
  --FRemaining;
  const Char* Start = FScan;
  Integer Depth = 0;
  while (GetToken(FToken)) {
    if (FToken.Kind != tkDelimiter || FToken.Length != 1) continue;
    const Char C = FToken.Start[0];
    if (C == u'(') {
      ++Depth;
    } else if (C == u')') {
      if (Depth > 0) {
        --Depth;
        continue;
      }
      // Tells "F()", which has no arguments, from "F(1,)", whose second argument is empty but
      // counts.
      if (FToken.Start > Start || Element->Params().Count() > 0)
        Element->Params().Add(CompileArgument(Start, FToken.Start));
      return;
    } else if (C == u',' && Depth == 0) {
      Element->Params().Add(CompileArgument(Start, FToken.Start));
      Start = FToken.Start + 1;
    }
  }
  // The text ended first; what follows the last comma is not used.
  if (Depth > 0) Error(SUnequalBrackets);
}

// A compiler of its own keeps operators from reaching across a comma, and making it through the
// factory keeps the dialect. Text inside n argument lists is tokenized n + 1 times, once by each
// enclosing compiler. An empty argument becomes an empty string constant.
TOwned<TOXCExpressionElement> TOXCExpressionCompiler::CompileArgument(const Char* Start, const Char* End) {
  TOwned<TOXCExpressionElement> Result;
  if (End > Start) {
    // Each nested argument list costs a compiler and stack frames; cap them like tree depth.
    if (FNestingLevel >= MaxDepth) Error(STooDeep);
    TOwned<TOXCExpressionCompiler> Compiler = FFactory->CreateCompiler();
    Compiler->FNestingLevel = FNestingLevel + 1;
    Compiler->SetBuffer(Start, static_cast<Integer>(End - Start));
    Result = Compiler->Compile();
  }
  if (!Result) Result = MakeOwned<TOXCExpressionElementConstant>(Variant(UnicodeString()));
  return Result;
}

// Every finished value passes through here, which keeps the depth limit and tells the tokenizer
// that an operator met next follows an operand.
void TOXCExpressionCompiler::PushOperand(TOwned<TOXCExpressionElement> Element) {
  if (Element && Element->Depth() > MaxDepth) Error(STooDeep);
  FOperandStack->Push(Element.get());
  Element.release();
  FPrevTokenClass = ptcOperand;
}

void TOXCExpressionCompiler::PushConstant(const Variant& Value) {
  PushOperand(MakeOwned<TOXCExpressionElementConstant>(Value));
}

void TOXCExpressionCompiler::Error(const UnicodeString& Message) {
  if (FRemaining > 0 && FScan) {
    // Quotes at most 16 characters of the remaining text, starting at the cursor and not at the
    // token.
    const UnicodeString Cursor(FScan, static_cast<size_t>(std::min<Integer>(FRemaining, 16)));
    throw EOXCExpressionCompiler(Message + u"(" + Format(SErrorSuffix, {FToken.ToString(), Cursor}) + u")");
  }
  throw EOXCExpressionCompiler(Message);
}

void TOXCExpressionCompiler::ErrorFmt(const UnicodeString& Fmt, TVarRecs Args) {
  Error(Format(Fmt, Args));
}
