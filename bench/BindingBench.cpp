// The preview binding's SetLink against a native C++ evaluation of the same Boolean formulas:
// 1,000 skinned controls under one root, each with one binding link (every other one a highlight
// link, the rest visibility links) over 20 named links, in five shapes of formula ("a and b or c",
// "not a xor b", "!a", "a or b and c", "not (a and b) or c").
// - Ours_SetLink: TEKOActivityController::SetLink of one link after another, each switching its
//   value, which evaluates all 1,000 compiled expressions and applies them to their controls;
// - Peer_SetLink: the same switch in an array of Booleans, then the five formulas written in C++
//   over that array for the 1,000 controls, each result stored where it differs, as the binding
//   stores a state index or a visibility.
// Before timing the program runs both through the same switches and ends if any control's state
// or visibility differs from the native result. Report the ratio of the Ours_ median to the
// Peer_ median, with the spread of the repetitions (goal: at most 30 times).
#include <cstdio>
#include <string>
#include <vector>

#include "SkinBenchSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"

namespace {

constexpr int ControlCount = 1000;
constexpr int LinkCount = 20;
constexpr int ShapeCount = 5;

UnicodeString LinkName(int I) {
  return u"dialogs.player.links.flag" + IntToStr(I);
}

struct TFormula {
  int Shape;
  int A, B, C;
  bool Highlight;
};

bool EvaluateNative(const TFormula& F, const bool* Links) {
  const bool a = Links[F.A], b = Links[F.B], c = Links[F.C];
  switch (F.Shape) {
    case 0:
      return (a && b) || c;
    case 1:
      return !a != b;
    case 2:
      return !a;
    case 3:
      return a || (b && c);
    default:
      return !(a && b) || c;
  }
}

UnicodeString TextOf(const TFormula& F) {
  const UnicodeString a = LinkName(F.A), b = LinkName(F.B), c = LinkName(F.C);
  switch (F.Shape) {
    case 0:
      return a + u" and " + b + u" or " + c;
    case 1:
      return u"not " + a + u" xor " + b;
    case 2:
      return u"!" + a;
    case 3:
      return a + u" or " + b + u" and " + c;
    default:
      return u"not (" + a + u" and " + b + u") or " + c;
  }
}

struct TNativeControl {
  int StateIndex = 0;
  bool Visible = true;
};

struct TScene {
  std::vector<TFormula> Formulas;
  // Ours.
  TOwned<TEKOActivityController> Controller;
  TOwned<TEKOBaseControl> Root;
  std::vector<TEKOSkinnedControl*> Controls;
  // The peer's.
  bool Links[LinkCount] = {};
  std::vector<TNativeControl> Native;
  int Next = 0;
  int NativeNext = 0;
};

TScene* GScene = nullptr;

void NativeSetLink(TScene& S, int Link, bool Value) {
  S.Links[Link] = Value;
  for (size_t I = 0; I < S.Formulas.size(); ++I) {
    const TFormula& F = S.Formulas[I];
    const bool V = EvaluateNative(F, S.Links);
    TNativeControl& C = S.Native[I];
    if (F.Highlight) {
      if (C.StateIndex != (V ? 1 : 0)) C.StateIndex = V ? 1 : 0;
    } else if (C.Visible != V) {
      C.Visible = V;
    }
  }
}

bool Same(const TScene& S) {
  for (size_t I = 0; I < S.Formulas.size(); ++I) {
    const TEKOSkinnedControl* C = S.Controls[I];
    if (S.Formulas[I].Highlight ? C->StateIndex() != S.Native[I].StateIndex
                                : C->Visible() != S.Native[I].Visible)
      return false;
  }
  return true;
}

int Prepare() {
  GScene = new TScene;
  TScene& S = *GScene;
  uint32_t Random = 12345;
  auto Next = [&Random](int N) {
    Random = Random * 1664525u + 1013904223u;
    return static_cast<int>((Random >> 8) % static_cast<uint32_t>(N));
  };
  S.Controller = MakeOwned<TEKOActivityController>();
  S.Root = TEKOBaseControl::CreateOfClass(TEKOSkinnedContainer::StaticClass(), nullptr, S.Controller.get());
  for (int L = 0; L < LinkCount; ++L)
    S.Controller->SetLink(LinkName(L), false);
  for (int I = 0; I < ControlCount; ++I) {
    const TFormula F{I % ShapeCount, Next(LinkCount), Next(LinkCount), Next(LinkCount), I % 2 == 0};
    S.Formulas.push_back(F);
    auto* C = static_cast<TEKOSkinnedControl*>(
        TEKOBaseControl::CreateChild(TEKOSkinnedControl::StaticClass(), S.Root.get(), u"_c" + IntToStr(I)));
    S.Controls.push_back(C);
    if (F.Highlight)
      C->Bindings()->SetLinkHighlight(TextOf(F));
    else
      C->Bindings()->SetLinkVisibility(TextOf(F));
  }
  S.Native.resize(S.Formulas.size());
  NativeSetLink(S, 0, false);
  for (int Round = 0; Round < 3 * LinkCount; ++Round) {
    const int L = Next(LinkCount);
    const bool V = Next(2) == 1;
    S.Controller->SetLink(LinkName(L), V);
    NativeSetLink(S, L, V);
    if (!Same(S)) {
      std::fprintf(stderr, "the binding and the native formulas disagree after round %d\n", Round);
      return 1;
    }
  }
  return 0;
}

void Finish() {
  if (!GScene) return;
  // The controls go before their controller.
  GScene->Root.reset();
  delete GScene;
  GScene = nullptr;
}

void BM_Ours_SetLink(benchmark::State& State) {
  TScene& S = *GScene;
  std::vector<UnicodeString> Names;
  for (int L = 0; L < LinkCount; ++L)
    Names.push_back(LinkName(L));
  for (auto _ : State) {
    const int L = S.Next++ % LinkCount;
    S.Controller->SetLink(Names[static_cast<size_t>(L)],
                          !S.Controller->GetLink(Names[static_cast<size_t>(L)]));
  }
  State.SetItemsProcessed(State.iterations() * ControlCount);
}

void BM_Peer_SetLink(benchmark::State& State) {
  TScene& S = *GScene;
  for (auto _ : State) {
    const int L = S.NativeNext++ % LinkCount;
    NativeSetLink(S, L, !S.Links[L]);
    benchmark::DoNotOptimize(S.Native.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * ControlCount);
}

BENCHMARK(BM_Ours_SetLink)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Peer_SetLink)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return oxSkinAudioBenchMain(argc, argv,
                              "a native C++ evaluation of the same Boolean formulas over an array of links",
                              Prepare, Finish);
}
