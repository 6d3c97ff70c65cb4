// Link expressions come from every view file and from the link editor. Compiling any text ends in
// a tree or in the platform's base exception (the compiler's error, a bracket without partner),
// in both modes: a strict compilation compiles exactly when the plain one does and every name is
// a link, and then gives the same values. Evaluation never raises. The text form compiles back to
// a tree that reads the same links, writes the same text form and gives the same value for every
// assignment tried.
//
// The first byte gives the links that exist ("a", "b", "c", "on" and "x.y" by its low five bits);
// the next eight bytes are eight assignments of random values to them, a bit per link. The rest is
// the text, as UTF-8.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/rtl/System.Encoding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"

namespace {

constexpr size_t Header = 9;
// One unit past the longest text the compiler takes, so that its refusal is reached too.
constexpr size_t MaxInput = Header + TOXCExpressionCompiler::MaxTextLength + 1;

const char16_t* const Names[] = {u"a", u"b", u"c", u"on", u"x.y"};

// The controller of the current run.
TEKOActivityController* GController = nullptr;

TOwned<TOXCExpression> TryCompile(TEKOBindingLinkExpressionFactory* Factory, const UnicodeString& Text,
                                  Boolean Fold) {
  try {
    return Factory->Compile(Text, Fold);
  } catch (const Exception&) {
    return nullptr;
  }
}

Boolean Value(const TOXCExpression* Expression) {
  return Expression->Evaluate(nullptr).AsBoolean();
}

// Every variable a tree reads is a link of the controller.
bool ReadsOnlyLinks(const TOXCExpressionElement* E) {
  auto* F = dynamic_cast<const TOXCExpressionElementFunction*>(E);
  if (!F) return true;
  if (F->Info()->Is<TEKOBindingLinkVariable>() && !GController->FindLink(F->Info()->Name())) return false;
  for (Integer I = 0; I < F->Params().Count(); ++I)
    if (!ReadsOnlyLinks(F->Params().Items(I))) return false;
  return true;
}

void TreeNames(const TOXCExpressionElement* E, std::u16string& Out) {
  auto* F = dynamic_cast<const TOXCExpressionElementFunction*>(E);
  if (!F) return;
  Out += F->Info()->Name();
  Out += u'|';
  for (Integer I = 0; I < F->Params().Count(); ++I)
    TreeNames(F->Params().Items(I), Out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < Header || Size > MaxInput) return 0;
  const UnicodeString Text =
      UTF8ToString(std::string_view(reinterpret_cast<const char*>(Data + Header), Size - Header));
  // A fresh controller each run: the variables its factory made go with it.
  TOwned<TEKOActivityController> Controller = MakeOwned<TEKOActivityController>();
  GController = Controller.get();
  for (int I = 0; I < 5; ++I)
    if (Data[0] & (1 << I)) GController->SetLink(Names[I], false);

  TOwned<TEKOBindingLinkExpressionFactory> Editor = MakeOwned<TEKOBindingLinkExpressionFactory>(GController);
  Editor->SetStrict(true);
  TOwned<TOXCExpression> Plain = TryCompile(GController->LinkFactory(), Text, false);
  TOwned<TOXCExpression> Strict = TryCompile(Editor.get(), Text, true);
  if (!Plain) {
    if (Strict) std::abort();
    return 0;
  }
  if (static_cast<bool>(Strict) != ReadsOnlyLinks(Plain->Root())) std::abort();

  TOwned<TOXCExpression> Back = TryCompile(GController->LinkFactory(), Plain->ToString(), true);
  if (!Back) std::abort();
  if (Back->ToString() != Plain->ToString()) std::abort();
  std::u16string A, B;
  TreeNames(Plain->Root(), A);
  TreeNames(Back->Root(), B);
  if (A != B) std::abort();

  for (size_t Round = 1; Round < Header; ++Round) {
    for (int I = 0; I < 5; ++I)
      if (GController->FindLink(Names[I])) GController->SetLink(Names[I], (Data[Round] >> I) & 1);
    const Boolean V = Value(Plain.get());
    if (Value(Back.get()) != V) std::abort();
    if (Strict && Value(Strict.get()) != V) std::abort();
  }
  // The expressions go before the factories they refer to.
  Plain.reset();
  Strict.reset();
  Back.reset();
  return 0;
}
