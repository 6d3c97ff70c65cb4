/*
 * Supplies the functions, compiler and elements of format strings, which mix literal text with
 * calls led by a macro character. The factory registers the functions after construction and
 * creates the compiler, which turns literal tokens into constants and names after the macro
 * character into calls; two or more resulting operands are joined by a concatenation element. At
 * evaluation the context travels down through the elements, and functions evaluate their own
 * parameters, so a condition leaves the branch it rejects unevaluated. Replacement and
 * concatenation check their length against MaxResultLength before building the text.
 */
#include "OXC/Base/OXC.Expressions.FormatString.h"

#include "OXC/Base/OXC.Utils.Strings.h"

using namespace OXCExpressionsConst;

namespace {

using TParams = TOXCExpressionElements;

// A nil factory, or one of another class, gives the percent sign, so elements can be written out
// without a format-string factory.
Char MacroCharOf(const TOXCCustomExpressionFactory* Factory) {
  if (const auto* F = dynamic_cast<const TOXCFormatStringFactory*>(Factory)) return F->MacroChar();
  return u'%';
}

// Takes Int64 so that callers can add up lengths without wrapping at 32 bits before the test.
void CheckResultLength(Int64 Length) {
  if (Length > TOXCFormatStringFactory::MaxResultLength) throw EOXCExpression(SResultTooLong);
}

// Evaluates the parameter anew on each call, so callers fetch a parameter once and keep the text.
UnicodeString Text(const TParams& P, Integer Index, TObject* C) {
  return VarToStr(P.Evaluate(Index, C));
}

// A string other than the empty one, or a non-string different from 0.
bool IsFilled(const Variant& V) {
  // The text "0" is filled, while the number 0 is not.
  if (VarIsStr(V)) return !V.AsString().empty();
  if (VarIsEmpty(V) || VarIsNull(V)) return false;
  try {
    return VarCompareValue(V, Variant(0)) != vrEqual;
  } catch (const Exception&) {
    // A value that cannot be compared with 0 counts as filled.
    return true;
  }
}

// Every occurrence of Pattern, case-sensitive, left to right; an empty pattern changes nothing.
UnicodeString ReplaceAll(const UnicodeString& S, const UnicodeString& Pattern,
                         const UnicodeString& Replacement) {
  if (Pattern.empty() || S.size() < Pattern.size()) return S;
  Int64 Count = 0;
  // Matches do not overlap: "aa" is counted once in "aaa".
  for (size_t At = S.find(Pattern); At != UnicodeString::npos; At = S.find(Pattern, At + Pattern.size()))
    ++Count;
  if (Count == 0) return S;
  // Tested before anything is built. For 10 characters, 3 matches of length 1 and a replacement of
  // length 4 the result has 10 + 3 * (4 - 1) = 19.
  CheckResultLength(static_cast<Int64>(S.size()) +
                    Count * (static_cast<Int64>(Replacement.size()) - static_cast<Int64>(Pattern.size())));
  UnicodeString R;
  // An upper bound that ignores the removed pattern text: 10 + 3 * 4 = 22 for the same numbers.
  R.reserve(S.size() +
            static_cast<size_t>(std::max<Int64>(0, Count * static_cast<Int64>(Replacement.size()))));
  // The search runs over S, not over R, so inserted text is not searched again and replacing "a"
  // with "aa" comes to an end.
  size_t From = 0;
  for (size_t At = S.find(Pattern); At != UnicodeString::npos; At = S.find(Pattern, From)) {
    R.append(S, From, At - From);
    R += Replacement;
    From = At + Pattern.size();
  }
  R.append(S, From, UnicodeString::npos);
  return R;
}

// 1-based position of Sub in S, 0 when absent or empty.
Integer PosOf(const UnicodeString& Sub, const UnicodeString& S) {
  // A search for an empty string would succeed at offset 0 and be reported as position 1.
  if (Sub.empty()) return 0;
  const size_t At = S.find(Sub);
  return At == UnicodeString::npos ? 0 : static_cast<Integer>(At) + 1;
}

// --- case

void FnCaps(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxCapitalizeWords(Text(P, 0, C), false));
}
void FnCaps2(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxCapitalizeWords(Text(P, 0, C), true));
}
void FnLow(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxLowerCase(Text(P, 0, C)));
}
void FnUp(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxUpperCase(Text(P, 0, C)));
}

// --- conditions

void FnCase(TObject* C, const TParams& P, Variant& R) {
  // Gives the first filled parameter; those after it are not evaluated.
  if (P.Count() == 0) {
    R = Variant(UnicodeString());
    return;
  }
  for (Integer I = 0; I < P.Count(); ++I) {
    P.Items(I)->Evaluate(C, R);
    if (IsFilled(R)) return;
  }
  // None qualifies: the last value stays.
}

void FnIF(TObject* C, const TParams& P, Variant& R) {
  // Parameter 0 is the condition, 1 the result when it is filled and 2 the result otherwise. Only
  // the chosen one is evaluated.
  P.Items(IsFilled(P.Evaluate(0, C)) ? 1 : 2)->Evaluate(C, R);
}

// Compares parameters 0 and 1, then evaluates parameter 2 when Test accepts the relation and
// parameter 3 otherwise. A relation that Test does not name, such as one between values that have
// no order, takes parameter 3.
template <bool (*Test)(TVariantRelationship)>
void FnIFCompare(TObject* C, const TParams& P, Variant& R) {
  // Parameter 1 is evaluated before parameter 0, which decides whose error surfaces when both
  // would raise.
  const Variant B = P.Evaluate(1, C);
  const Variant A = P.Evaluate(0, C);
  P.Items(Test(TOXCCustomExpressionFactory::CompareValues(A, B)) ? 2 : 3)->Evaluate(C, R);
}
bool IsEqual(TVariantRelationship R) {
  return R == vrEqual;
}
bool IsGreater(TVariantRelationship R) {
  return R == vrGreaterThan;
}
bool IsGreaterOrEqual(TVariantRelationship R) {
  return R == vrGreaterThan || R == vrEqual;
}

// --- strings

void FnChar(TObject* C, const TParams& P, Variant& R) {
  P.Items(0)->Evaluate(C, R);
  Integer Code;
  // Only the low 16 bits count, so 65 and 65601 give the same character. A value that is not an
  // integer stays in R as it was.
  if (TOXCFormatStringFactory::TryGetInteger(R, Code)) R = Variant(static_cast<Char>(Code & 0xFFFF));
}

void FnFormat(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString Pattern = Text(P, 0, C);
  // Evaluated once: its own errors pass on, a failed conversion or format gives the value itself.
  P.Items(1)->Evaluate(C, R);
  try {
    // R is overwritten only after both the conversion and the formatting have succeeded, so on an
    // exception it still holds the evaluated value.
    R = Variant(FormatFloat(Pattern, R.AsExtended()));
  } catch (const Exception&) {
  }
}

void FnLength(TObject* C, const TParams& P, Variant& R) {
  // Counts UTF-16 code units: a character stored as a surrogate pair counts as 2.
  R = Variant(static_cast<Integer>(Text(P, 0, C).size()));
}

void FnRemove(TObject* C, const TParams& P, Variant& R) {
  if (P.Count() == 0) {
    R = Variant(UnicodeString());
    return;
  }
  P.Items(0)->Evaluate(C, R);
  // With nothing to remove the value keeps its own type instead of becoming a string.
  if (P.Count() == 1) return;
  UnicodeString S = VarToStr(R);
  // Each removal works on the result of the one before: "aXbc" without "X" is "abc", and then
  // without "ab" is "c".
  for (Integer I = 1; I < P.Count(); ++I)
    S = ReplaceAll(S, Text(P, I, C), UnicodeString());
  R = Variant(std::move(S));
}

void FnReplace(TObject* C, const TParams& P, Variant& R) {
  // The locals fix the order of evaluation, last parameter first; inside a single call C++ leaves
  // the order of the arguments open.
  const UnicodeString With = Text(P, 2, C);
  const UnicodeString What = Text(P, 1, C);
  R = Variant(ReplaceAll(Text(P, 0, C), What, With));
}

// The number of parameters picks the form: none gives the empty string, one its value unchanged,
// two remove the second from the first, three act as Replace, and more are read as pairs.
void FnReplaceEx(TObject* C, const TParams& P, Variant& R) {
  switch (P.Count()) {
    case 0:
      R = Variant(UnicodeString());
      return;
    case 1:
      P.Items(0)->Evaluate(C, R);
      return;
    case 2: {
      const UnicodeString What = Text(P, 1, C);
      R = Variant(ReplaceAll(Text(P, 0, C), What, UnicodeString()));
      return;
    }
    case 3:
      FnReplace(C, P, R);
      return;
    default:
      break;
  }
  // Later pairs see the output of earlier ones: "a" with the pairs ("a", "b") and ("b", "c") ends
  // as "c".
  UnicodeString S = Text(P, 0, C);
  // Pairs (searched, replacement); an unpaired last argument is ignored.
  for (Integer I = 1; I + 1 < P.Count(); I += 2) {
    // With 6 parameters the pairs are (1, 2) and (3, 4), and parameter 5 is not evaluated.
    const UnicodeString With = Text(P, I + 1, C);
    const UnicodeString What = Text(P, I, C);
    S = ReplaceAll(S, What, With);
  }
  R = Variant(std::move(S));
}

void FnStrCopy(TObject* C, const TParams& P, Variant& R) {
  P.Items(0)->Evaluate(C, R);
  Integer Start, Count;
  // When either number is unusable the value is returned whole, with its own type. An unusable
  // start also leaves the count unevaluated.
  if (!TOXCFormatStringFactory::TryGetInteger(P.Evaluate(1, C), Start) ||
      !TOXCFormatStringFactory::TryGetInteger(P.Evaluate(2, C), Count))
    return;
  const UnicodeString S = VarToStr(R);
  // Positions count from 1 and a lower start is raised to 1 without shortening the count: start 0
  // and count 2 on "abcdef" give "ab".
  const size_t From = static_cast<size_t>(std::max(Start, 1) - 1);
  // Must come before substr, which raises when the offset lies beyond the end.
  if (From >= S.size()) {
    R = Variant(UnicodeString());
    return;
  }
  // A negative count means up to the end. Start 2 and count 3 on "abcdef" give From = 1 and the
  // text "bcd".
  R = Variant(Count < 0 ? S.substr(From) : S.substr(From, static_cast<size_t>(Count)));
}

void FnStrLeft(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString S = Text(P, 0, C);
  const Variant Second = P.Evaluate(1, C);
  Integer N;
  // Whatever reads as an integer is a length, even as text: "12" asks for 12 characters and is not
  // searched for as a separator.
  if (TOXCFormatStringFactory::TryGetInteger(Second, N)) {
    R = Variant(N <= 0 ? UnicodeString() : S.substr(0, static_cast<size_t>(N)));
    return;
  }
  const Integer At = PosOf(VarToStr(Second), S);
  // For "key=value" and "=" the position is 4, so the first 3 characters, "key", are taken.
  // Without the separator the whole text is returned.
  R = Variant(At > 0 ? S.substr(0, static_cast<size_t>(At - 1)) : S);
}

void FnStrRight(TObject* C, const TParams& P, Variant& R) {
  const UnicodeString S = Text(P, 0, C);
  const Variant Second = P.Evaluate(1, C);
  Integer N;
  if (TOXCFormatStringFactory::TryGetInteger(Second, N)) {
    // N is compared with the size before the subtraction, because the unsigned difference would
    // wrap for a larger N. With N = 3, "abcdef" gives "def" from offset 3.
    if (N <= 0)
      R = Variant(UnicodeString());
    else
      R = Variant(static_cast<size_t>(N) >= S.size() ? S : S.substr(S.size() - static_cast<size_t>(N)));
    return;
  }
  const UnicodeString Sep = VarToStr(Second);
  const Integer At = PosOf(Sep, S);
  // Splits at the first separator: in "key=value" it is at position 4, so the rest starts at
  // offset 3 + 1 and is "value". Without a separator the whole text is returned.
  R = Variant(At > 0 ? S.substr(static_cast<size_t>(At - 1) + Sep.size()) : S);
}

void FnStrPart(TObject* C, const TParams& P, Variant& R) {
  P.Items(0)->Evaluate(C, R);
  const UnicodeString Sep = Text(P, 1, C);
  const UnicodeString S = VarToStr(R);
  // An absent or empty separator returns the value untouched, whatever part was asked for; this
  // also keeps an empty separator out of the loop below, where it would never advance.
  if (PosOf(Sep, S) == 0) return;
  Integer Part;
  // A part number that is unusable or below 1 selects the first part.
  if (!TOXCFormatStringFactory::TryGetInteger(P.Evaluate(2, C), Part) || Part < 1) Part = 1;
  size_t From = 0;
  // Skips Part - 1 separators. For "a;b;c" and part 2, From becomes 2 and the next separator is at
  // 3, which gives "b"; part 4 runs out of separators and gives the empty string.
  for (Integer I = 1; I < Part; ++I) {
    const size_t At = S.find(Sep, From);
    if (At == UnicodeString::npos) {
      R = Variant(UnicodeString());
      return;
    }
    From = At + Sep.size();
  }
  const size_t End = S.find(Sep, From);
  R = Variant(S.substr(From, End == UnicodeString::npos ? UnicodeString::npos : End - From));
}

void FnStrPos(TObject* C, const TParams& P, Variant& R) {
  // The searched text is parameter 0 and the text to search is parameter 1; the local makes sure
  // parameter 0 is evaluated first.
  const UnicodeString Sub = Text(P, 0, C);
  R = Variant(PosOf(Sub, Text(P, 1, C)));
}

void FnStrTrim(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxTrim(Text(P, 0, C)));
}
void FnStrTrimDiacritic(TObject* C, const TParams& P, Variant& R) {
  R = Variant(oxRemoveDiacritics(Text(P, 0, C)));
}
void FnDetransliterate(TObject* C, const TParams& P, Variant& R) {
  R = Variant(TOXCTranslit::FromLatin(Text(P, 0, C)));
}
void FnTransliterate(TObject* C, const TParams& P, Variant& R) {
  R = Variant(TOXCTranslit::ToLatin(Text(P, 0, C)));
}

// --- arithmetic, wrapping at 32 bits

Integer IntOrZero(const Variant& V) {
  // Text that is not a number counts as 0 instead of raising.
  Integer I;
  return TOXCFormatStringFactory::TryGetInteger(V, I) ? I : 0;
}
void FnDec(TObject* C, const TParams& P, Variant& R) {
  const Integer A = IntOrZero(P.Evaluate(0, C));
  const Integer B = IntOrZero(P.Evaluate(1, C));
  // Done on unsigned values, where wrapping is defined, since signed overflow is not: -2147483648
  // less 1 gives 2147483647.
  R = Variant(static_cast<Integer>(static_cast<uint32_t>(A) - static_cast<uint32_t>(B)));
}
void FnInc(TObject* C, const TParams& P, Variant& R) {
  const Integer A = IntOrZero(P.Evaluate(0, C));
  const Integer B = IntOrZero(P.Evaluate(1, C));
  R = Variant(static_cast<Integer>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCFormatStringFactory

void TOXCFormatStringFactory::AfterConstruction() {
  inherited::AfterConstruction();
  RegisterFunctions();
}

// The number after the name is the parameter count, with -1 for functions that look at Count
// themselves. The others index their parameters without a test, so the count must cover the
// highest index used: IFEqual reads parameters 0 to 3 and is registered with 4.
void TOXCFormatStringFactory::RegisterFunctions() {
  RegisterFunction(u"Caps", 1, FnCaps, true, fcCase);
  RegisterFunction(u"Caps2", 1, FnCaps2, true, fcCase);
  RegisterFunction(u"Low", 1, FnLow, true, fcCase);
  RegisterFunction(u"Up", 1, FnUp, true, fcCase);
  RegisterFunction(u"Case", -1, FnCase, true, fcConditions);
  RegisterFunction(u"IF", 3, FnIF, true, fcConditions);
  RegisterFunction(u"IFEqual", 4, FnIFCompare<IsEqual>, true, fcConditions);
  RegisterFunction(u"IFGreater", 4, FnIFCompare<IsGreater>, true, fcConditions);
  RegisterFunction(u"IFGreaterOrEqual", 4, FnIFCompare<IsGreaterOrEqual>, true, fcConditions);
  RegisterFunction(u"Char", 1, FnChar, true, fcStrings);
  RegisterFunction(u"Format", 2, FnFormat, true, fcStrings);
  RegisterFunction(u"Length", 1, FnLength, true, fcStrings);
  RegisterFunction(u"Remove", -1, FnRemove, true, fcStrings);
  RegisterFunction(u"Replace", 3, FnReplace, true, fcStrings);
  RegisterFunction(u"ReplaceEx", -1, FnReplaceEx, true, fcStrings);
  RegisterFunction(u"StrCopy", 3, FnStrCopy, true, fcStrings);
  RegisterFunction(u"StrLeft", 2, FnStrLeft, true, fcStrings);
  RegisterFunction(u"StrPart", 3, FnStrPart, true, fcStrings);
  RegisterFunction(u"StrPos", 2, FnStrPos, true, fcStrings);
  RegisterFunction(u"StrRight", 2, FnStrRight, true, fcStrings);
  RegisterFunction(u"StrTrim", 1, FnStrTrim, true, fcStrings);
  RegisterFunction(u"StrTrimDiacritic", 1, FnStrTrimDiacritic, true, fcStrings);
  RegisterFunction(u"Detransliterate", 1, FnDetransliterate, true, fcStrings);
  RegisterFunction(u"Transliterate", 1, FnTransliterate, true, fcStrings);
  RegisterFunction(u"Dec", 2, FnDec, true, fcArithmetic);
  RegisterFunction(u"Inc", 2, FnInc, true, fcArithmetic);
}

TOwned<TOXCExpressionCompiler> TOXCFormatStringFactory::CreateCompiler() {
  UnicodeString Delimiters = DefaultDelimiters();
  // The underscore stops being a delimiter, so that it can be part of a function name. This relies
  // on the default set containing it.
  Delimiters.erase(Delimiters.find(u'_'), 1);
  // The macro character must be a delimiter, because GetTokenCore recognises it only as a
  // delimiter token of length 1.
  Delimiters += FMacroChar;
  return TOwned<TOXCExpressionCompiler>(
      new TOXCFormatStringCompiler(this, Delimiters, DefaultQuotes(), DefaultSpaces()));
}

TOwned<TOXCExpression> TOXCFormatStringFactory::CreateExpression(const UnicodeString& Text,
                                                                 TOwned<TOXCExpressionElement> Root) {
  return MakeOwned<TOXCFormatString>(this, std::move(Root), Text);
}

TOwned<TOXCExpressionFunctionInfo> TOXCFormatStringFactory::CreateMacroInfo(
    const UnicodeString& Name, Byte Category, TOXCFormatStringMacroProc MacroProc) {
  return MakeOwned<TOXCFormatStringMacroEvalFunction>(Name, Category, std::move(MacroProc));
}

void TOXCFormatStringFactory::RegisterMacro(const UnicodeString& Name, Byte Category,
                                            TOXCFormatStringMacroProc MacroProc) {
  Functions()->Add(CreateMacroInfo(Name, Category, std::move(MacroProc)));
}

// Numeric values are converted directly, others through their trimmed text, so " 12 " gives 12.
// Failed conversions answer false, and callers use Result only after true.
Boolean TOXCFormatStringFactory::TryGetInteger(const Variant& Value, Integer& Result) {
  if (VarIsNumeric(Value)) {
    try {
      Result = Value.AsInteger();
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  if (VarIsNull(Value) || VarIsArray(Value)) return false;
  try {
    return TryStrToInt(oxTrim(VarToStr(Value)), Result);
  } catch (const Exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Infos and elements

TOXCFormatStringMacroEvalFunction::TOXCFormatStringMacroEvalFunction(const UnicodeString& AName,
                                                                     Byte ACategory,
                                                                     TOXCFormatStringMacroProc AMacroProc)
    : TOXCExpressionFunctionInfo(AName, 0, false, nullptr, ACategory), FMacroProc(std::move(AMacroProc)) {
  // The procedure is bound to this object, so it must not be called after the object is gone.
  SetProc(TOXCExpressionEvalProc(this, &TOXCFormatStringMacroEvalFunction::Evaluate));
}

void TOXCFormatStringMacroEvalFunction::Evaluate(TObject* Context, const TOXCExpressionElements& Params,
                                                 Variant& Value) {
  (void)Params;
  UnicodeString S;
  // A macro without a procedure gives the empty string.
  if (FMacroProc) FMacroProc(Context, S);
  Value = Variant(std::move(S));
}

Variant TOXCFormatString::Evaluate(TObject* Context) const {
  // There is no root when compiling produced no operand; the source text then stands for itself,
  // here and in ToString.
  if (!Root()) return Variant(FText);
  return TOXCExpression::Evaluate(Context);
}

UnicodeString TOXCFormatString::ToString() const {
  if (!Root()) return FText;
  return TOXCExpression::ToString();
}

void TOXCFormatStringFunction::WriteText(TOXCExpressionTextWriter& Writer,
                                         TOXCCustomExpressionFactory* Factory) const {
  // The base class writes the call without the macro character, which is needed for the text to be
  // read back as a call.
  Writer.Text(UnicodeString(1, MacroCharOf(Factory)));
  TOXCExpressionElementFunction::WriteText(Writer, Factory);
}

void TOXCFormatStringReverseMacro::Evaluate(TObject* Context, Variant& Value) const {
  (void)Context;
  // The mark adds nothing to the result; it shows only when the expression is written out as text.
  Value = Variant(UnicodeString());
}

void TOXCFormatStringReverseMacro::WriteText(TOXCExpressionTextWriter& Writer,
                                             TOXCCustomExpressionFactory* Factory) const {
  Writer.Text(UnicodeString(1, MacroCharOf(Factory)) + u"!");
}

TOXCFormatStringConcatenateFunction::TOXCFormatStringConcatenateFunction(TOXCExpressionOperandStack& Stack) {
  FParams.AddFromStack(Stack, Stack.Count());
}

void TOXCFormatStringConcatenateFunction::Optimize() {
  // The parts are folded first, so that calls which become constants can join a run below.
  FParams.Optimize();
  // Only parts that folded into constant elements are merged: a constant part that is still a call
  // raised while folding, and must raise again at evaluation, not here.
  Integer I = 0;
  while (I < FParams.Count()) {
    Integer J = I;
    Int64 Length = 0;
    while (J < FParams.Count() && FParams.Items(J)->Is<TOXCExpressionElementConstant>()) {
      const Int64 Next =
          Length +
          static_cast<Int64>(
              VarToStr(static_cast<TOXCExpressionElementConstant*>(FParams.Items(J))->Value()).size());
      // Ends the run instead of raising, which leaves a text that is too long to be reported by
      // Evaluate.
      if (Next > TOXCFormatStringFactory::MaxResultLength) break;
      Length = Next;
      ++J;
    }
    if (J - I >= 2) {
      UnicodeString S;
      S.reserve(static_cast<size_t>(Length));
      for (Integer K = I; K < J; ++K)
        S += VarToStr(static_cast<TOXCExpressionElementConstant*>(FParams.Items(K))->Value());
      FParams.ReplaceRange(I, J - I, MakeOwned<TOXCExpressionElementConstant>(Variant(std::move(S))));
    }
    // Steps past the merged element, which now stands at I, or past a part that was left as it
    // was.
    ++I;
  }
}

void TOXCFormatStringConcatenateFunction::Evaluate(TObject* Context, Variant& Value) const {
  if (FParams.Count() == 0) {
    Value = Variant(UnicodeString());
    return;
  }
  // A single part passes its value on with its own type, without conversion to text.
  if (FParams.Count() == 1) {
    FParams.Items(0)->Evaluate(Context, Value);
    return;
  }
  auto Builder = TOXCStringBuilder::Lease(256);
  Variant Part;
  for (Integer I = 0; I < FParams.Count(); ++I) {
    FParams.Items(I)->Evaluate(Context, Part);
    const UnicodeString S = VarToStr(Part);
    // Checked before appending, so the builder does not grow past the limit.
    CheckResultLength(static_cast<Int64>(Builder->Length()) + static_cast<Int64>(S.size()));
    Builder->Append(S);
  }
  Value = Variant(Builder->ToString());
}

void TOXCFormatStringConcatenateFunction::WriteText(TOXCExpressionTextWriter& Writer,
                                                    TOXCCustomExpressionFactory* Factory) const {
  (void)Factory;
  // The empty separator writes the parts back to back, as they stand in a format string.
  FParams.WriteText(Writer, UnicodeString());
}

// ---------------------------------------------------------------------------------------------
// TOXCFormatStringCompiler

TOXCFormatStringCompiler::TOXCFormatStringCompiler(TOXCFormatStringFactory* AFactory,
                                                   const UnicodeString& ADelimiters,
                                                   const UnicodeString& AQuotes, const UnicodeString& ASpaces)
    : TOXCExpressionCompiler(AFactory, ADelimiters, AQuotes, ASpaces), FFormatFactory(AFactory) {
  // Calls are built as the element class that writes the macro character before the name.
  FFunctionElementClass = &oxCreateFunctionElement<TOXCFormatStringFunction>;
  QuotedTextAsSingleToken = false;
  // Spaces belong to the literal text here; skipping them would lose them from the result.
  SkipSpaces = false;
}

// Joins the macro character with the token after it: an exclamation mark makes a reverse macro, a
// registered name a function. Without the macro character a name stays the plain token the parser
// delivers, so ordinary words are not taken for calls.
Boolean TOXCFormatStringCompiler::GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) {
  if (!TOXCParser::GetTokenCore(P, Remaining, Token)) return false;
  if (Token.Kind != tkDelimiter || Token.Length != 1 || Token.Start[0] != FFormatFactory->MacroChar())
    return true;
  TOXCParserToken Next;
  // The look-ahead works on copies; P and Remaining move only once a following token has been
  // found.
  const Char* Q = P;
  Integer Left = Remaining;
  // A macro character at the very end stays literal.
  if (!TOXCParser::GetTokenCore(Q, Left, Next)) return true;
  P = Q;
  Remaining = Left;
  if (Next.Length == 1 && Next.Start[0] == u'!') {
    Token.Kind = tkReverseMacro;
    // Start still points at the macro character, so a length of 2 covers it and the exclamation
    // mark.
    Token.Length = 2;
    return true;
  }
  TOXCExpressionFunctionInfo* Info;
  const Boolean Found = FFunctions->Find(Next.Start, Next.Length, Info);
  // Assigned before the error is raised, so that the token by then denotes the unknown name and
  // not the macro character.
  Token = Next;
  if (!Found) Error(SUnknownFunction);
  Token.Kind = tkFunction;
  SetTokenInfo(Token, Info);
  return true;
}

Boolean TOXCFormatStringCompiler::ProcessToken() {
  switch (FToken.Kind) {
    case tkDelimiter:
      // A delimiter arriving here is literal text. With the percent sign as macro character,
      // "100%" ends in such a token, and the sign is kept.
      PushConstant(Variant(FToken.ToString()));
      return true;
    case tkReverseMacro:
      PushOperand(MakeOwned<TOXCFormatStringReverseMacro>());
      return true;
    default:
      return TOXCExpressionCompiler::ProcessToken();
  }
}

TOwned<TOXCExpressionElement> TOXCFormatStringCompiler::CompileCore() {
  try {
    CheckTextLength();
    FPrevTokenClass = ptcNone;
    // Tokens that ProcessToken does not accept are kept as literal text.
    while (GetToken(FToken))
      if (!ProcessToken()) PushConstant(Variant(FToken.ToString()));
    while (FOperatorStack->Count() > 0)
      OutputOperator(FOperatorStack->Pop());
  } catch (const Exception&) {
    // Quietly, the parts built so far are kept and the rest of the text is dropped.
    if (FFormatFactory->RaiseSyntaxErrors()) throw;
  }
  // Also reached after a swallowed error. With the percent sign as macro character and no function
  // Foo, "abc%Foo" keeps only "abc", while "%Foo" alone leaves no operand, so the expression shows
  // its whole source text.
  if (FOperandStack->Count() >= 2) return MakeOwned<TOXCFormatStringConcatenateFunction>(*FOperandStack);
  // A lone operand becomes the root itself, and its ownership passes from the stack to the caller.
  if (FOperandStack->Count() == 1) return TOwned<TOXCExpressionElement>(FOperandStack->Pop());
  return nullptr;
}
