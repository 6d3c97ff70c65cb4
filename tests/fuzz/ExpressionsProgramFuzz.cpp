// A math expression evaluates through its flat program; the tree walk it was made from is the
// reference. For every text that compiles, both must give the same kind and value (NaN equals
// NaN, and -0 differs from 0) or raise the same class with the same message.
//
// The first byte picks the case: bit 0 whether the tree is folded first. The rest is the text, as
// UTF-8. Besides the dialect's own names the text may use variables that read a context: d
// (Double), i (the largest Integer), n (a large Int64), s (a text that is a number), t (a text
// that is none), b (Boolean) and e (a call that writes nothing).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.Expressions.Math.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

constexpr size_t MaxInput = 1 + 4096;

class TValues : public TObject {
  OXC_CLASS(TValues, TObject)
 public:
  Variant D = Variant(2.5);
  Variant I = Variant(2147483647);
  Variant N = Variant(static_cast<Int64>(3) << 61);
  Variant S = Variant(UnicodeString(u"-7"));
  Variant T = Variant(UnicodeString(u"file9"));
  Variant B = Variant(true);
};

class TFuzzFactory : public TOXCMathExpressionFactory {
  OXC_CLASS(TFuzzFactory, TOXCMathExpressionFactory)
 public:
  void AfterConstruction() override {
    inherited::AfterConstruction();
    RegisterFunction(u"d", 0, Read<&TValues::D>, false);
    RegisterFunction(u"i", 0, Read<&TValues::I>, false);
    RegisterFunction(u"n", 0, Read<&TValues::N>, false);
    RegisterFunction(u"s", 0, Read<&TValues::S>, false);
    RegisterFunction(u"t", 0, Read<&TValues::T>, false);
    RegisterFunction(u"b", 0, Read<&TValues::B>, false);
    RegisterFunction(
        u"e", 0, [](TObject*, const TOXCExpressionElements&, Variant&) {}, false);
  }

 private:
  template <Variant TValues::*Field>
  static void Read(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
    Result = static_cast<TValues*>(Context)->*Field;
  }
};

struct TOutcome {
  bool Raised = false;
  std::u16string Error;  // class and message
  Variant Value;
};

template <class F>
TOutcome Run(F&& Evaluate) {
  TOutcome R;
  try {
    R.Value = Evaluate();
  } catch (const Exception& E) {
    R.Raised = true;
    R.Error = E.ClassName() + u": " + E.Message();
  }
  return R;
}

bool Same(const TOutcome& A, const TOutcome& B) {
  if (A.Raised || B.Raised) return A.Raised == B.Raised && A.Error == B.Error;
  if (A.Value.VType() != B.Value.VType()) return false;
  if (A.Value.VType() == varDouble) {
    const Double X = A.Value.AsDouble(), Y = B.Value.AsDouble();
    if (std::isnan(X) || std::isnan(Y)) return std::isnan(X) && std::isnan(Y);
    return std::memcmp(&X, &Y, sizeof X) == 0;
  }
  return VarToStr(A.Value, oxInvariantFormatSettings()) == VarToStr(B.Value, oxInvariantFormatSettings());
}

TFuzzFactory* GFactory = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  GFactory = CreateObject<TFuzzFactory>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > MaxInput) return 0;
  const bool Fold = (Data[0] & 1) != 0;
  const UnicodeString Text =
      UTF8ToString(std::string_view(reinterpret_cast<const char*>(Data + 1), Size - 1));
  // Two draws of the generator differ.
  if (oxPos(u"RANDOM", Text, true) > 0) return 0;
  TOwned<TOXCExpression> E;
  try {
    E = GFactory->Compile(Text, Fold);
  } catch (const Exception&) {
    return 0;
  }
  auto* M = dynamic_cast<TOXCMathExpression*>(E.get());
  if (!M) std::abort();
  TValues Context;
  const TOutcome Program = Run([&] { return M->Evaluate(&Context); });
  const TOutcome Tree = Run([&] { return M->EvaluateTree(&Context); });
  if (!Same(Program, Tree)) std::abort();
  return 0;
}
