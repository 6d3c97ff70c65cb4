// Placement expressions and templates come from view files: compiling any text must end in a tree
// or in one of the documented exceptions, and evaluating, folding and writing that tree must be
// safe. Folding must not change a result: a folded tree evaluates to the same text, or raises the
// same exception, as the tree it came from.
//
// The first byte picks the case: bit 0 the dialect (math, template), bit 1 whether templates
// raise syntax errors. The rest is the text, as UTF-8.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.Expressions.FormatString.h"
#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Expressions.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

// The case byte and a text one unit past the longest the compiler takes, so that its refusal of
// longer texts is reached too.
constexpr size_t MaxInput = 1 + TOXCExpressionCompiler::MaxTextLength + 1;

struct TOutcome {
  bool Compiled = false;
  std::u16string Form;
  std::u16string Value;  // the value as invariant text, or the class name of what was raised
};

TOutcome Run(TOXCCustomExpressionFactory& Factory, const UnicodeString& Text, bool Fold) {
  TOutcome R;
  TOwned<TOXCExpression> E;
  try {
    E = Factory.Compile(Text, Fold);
  } catch (const Exception&) {
    return R;
  }
  R.Compiled = true;
  R.Form = E->ToString();
  try {
    R.Value = VarToStr(E->Evaluate(nullptr), oxInvariantFormatSettings());
  } catch (const Exception& Error) {
    R.Value = u"raised " + Error.ClassName();
  }
  return R;
}

bool MentionsRandom(const UnicodeString& Text) {
  return oxPos(u"RANDOM", Text, true) > 0;
}

TOXCMathExpressionFactory* GMath = nullptr;
TOXCFormatStringFactory* GTemplates = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  GMath = TOXCMathExpressionFactory::Instance();
  GTemplates = CreateObject<TOXCFormatStringFactory>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > MaxInput) return 0;
  const uint8_t Mode = Data[0];
  const UnicodeString Text =
      UTF8ToString(std::string_view(reinterpret_cast<const char*>(Data + 1), Size - 1));

  TOXCCustomExpressionFactory* Factory = GMath;
  if (Mode & 1) {
    GTemplates->SetRaiseSyntaxErrors((Mode & 2) != 0);
    Factory = GTemplates;
  }
  const TOutcome Plain = Run(*Factory, Text, false);
  const TOutcome Folded = Run(*Factory, Text, true);
  if (Plain.Compiled != Folded.Compiled) std::abort();
  if (Plain.Compiled && !MentionsRandom(Text) && Plain.Value != Folded.Value) std::abort();
  return 0;
}
