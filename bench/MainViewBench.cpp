// A main view of six pages, each page a view file of its own, against loading the same six files
// one by one with TEKOBaseControl::LoadView. Each page is a skinned container holding 50
// containers of 9 containers each (501 controls), placed by plain numbers, with a background
// colour; the main view's own element lists the six pages by name.
// - Ours_MainView: the main view's element read through the filer, a main view made and loaded
//   from it (the six pages through LoadView, each joining the main view through SetParent), then
//   freed;
// - Peer_SixLoadViews: LoadView of the six files without parent, each root freed again.
// Goal: Ours at most 1.1 times the peer: the main view adds only its own element and the joining
// of its pages. Before timing, the program checks that both sides build the same number of
// controls. Report the ratio of the medians with the spread of the repetitions.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/rtl/System.Classes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr const char* SElement = "com.orvo.skinengine.controls.SkinnedContainer";
constexpr int PageCount = 6;
constexpr int Groups = 50;
constexpr int GroupSize = 9;
constexpr int ControlsPerPage = 1 + Groups * (1 + GroupSize);

TOwned<TEKOSkin> GSkin;

UnicodeString PageName(int I) {
  return u"page" + IntToStr(I);
}

void Put(const UnicodeString& Name, const std::string& Text) {
  TMemoryStream* Member =
      GSkin->Files()->OpenWrite(TEKOViewTarget::GetFileName(Name, TEKOViewTarget::Default()));
  Member->WriteBuffer(Text.data(), Int64(Text.size()));
  Member->SetPosition(0);
}

std::string Control(int I, const std::string& Inner) {
  std::string Out = std::string("<") + SElement + " name=\"_c" + std::to_string(I) +
                    "\" background_color=\"255 " + std::to_string(I % 256) + " 40 60\"" +
                    " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(I % 7) + " " +
                    std::to_string(I % 5) + " 0 0\" placement_size=\"" + std::to_string(20 + I % 40) + " " +
                    std::to_string(10 + I % 20) + "\"";
  if (Inner.empty()) return Out + "/>\r\n";
  return Out + ">\r\n" + Inner + "</" + SElement + ">\r\n";
}

std::string GeneratePage(int Page) {
  int Next = Page * ControlsPerPage;
  std::string GroupsText;
  for (int G = 0; G < Groups; ++G) {
    const int Group = ++Next;
    std::string Leaves;
    for (int L = 0; L < GroupSize; ++L)
      Leaves += Control(++Next, "");
    GroupsText += Control(Group, Leaves);
  }
  // The page's root has no ID: it takes the name of its file.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<" + std::string(SElement) +
         " background_color=\"255 10 10 10\">\r\n" + GroupsText + "</" + SElement + ">\r\n";
}

int CountControls(const TEKOBaseControl* Control) {
  int Count = 1;
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    Count += CountControls(Control->Controls(I));
  return Count;
}

TOwned<TEKOMainView> LoadMain() {
  TEKOSkinFiler Filer(GSkin.get(), TEKOViewTarget::Default());
  TEKOViewTarget Target = Filer.Target();
  TOwned<TOXCXMLDocument> Document = Filer.Load(u"main", Target);
  TOwned<TEKOBaseControl> Main =
      TEKOBaseControl::CreateOfClass(TEKOMainView::StaticClass(), GSkin.get(), nullptr);
  Main->Load(&Filer, Document->GetSubNode(0));
  return TOwned<TEKOMainView>(static_cast<TEKOMainView*>(Main.release()));
}

// The controls built, counted only when asked, so that the timed loads do nothing else.
int LoadSix(bool Count) {
  TEKOSkinFiler Filer(GSkin.get(), TEKOViewTarget::Default());
  int Controls = 0;
  for (int I = 0; I < PageCount; ++I) {
    TEKOViewTarget Target = Filer.Target();
    TOwned<TEKOBaseControl> Root(TEKOBaseControl::LoadView(&Filer, PageName(I), nullptr, nullptr, Target));
    benchmark::DoNotOptimize(Root.get());
    if (Count) Controls += CountControls(Root.get());
  }
  return Controls;
}

int Prepare() {
  try {
    GSkin = MakeOwned<TEKOSkin>();
    std::string Main = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<main name=\"_main\">\r\n";
    for (int I = 0; I < PageCount; ++I) {
      Put(PageName(I), GeneratePage(I));
      Main += "\t<view name=\"" + StringToUTF8(PageName(I)) + "\"/>\r\n";
    }
    Put(u"main", Main + "</main>\r\n");
    const TOwned<TEKOMainView> View = LoadMain();
    const int Ours = CountControls(View.get()) - 1;
    const int Peer = LoadSix(true);
    if (View->PageCount() != PageCount || Ours != PageCount * ControlsPerPage || Peer != Ours) {
      std::fprintf(stderr, "the main view built %d pages of %d controls, the six loads %d controls\n",
                   View->PageCount(), Ours, Peer);
      return 1;
    }
    std::fprintf(stderr, "%d pages of %d controls each\n", PageCount, ControlsPerPage);
    return 0;
  } catch (const Exception& E) {
    std::fprintf(stderr, "the generated views did not load: %s\n", StringToUTF8(E.Message()).c_str());
    return 1;
  }
}

void BM_Ours_MainView(benchmark::State& State) {
  for (auto _ : State) {
    TOwned<TEKOMainView> View = LoadMain();
    benchmark::DoNotOptimize(View.get());
  }
  State.SetItemsProcessed(State.iterations() * PageCount * ControlsPerPage);
}

void BM_Peer_SixLoadViews(benchmark::State& State) {
  for (auto _ : State)
    benchmark::DoNotOptimize(LoadSix(false));
  State.SetItemsProcessed(State.iterations() * PageCount * ControlsPerPage);
}

BENCHMARK(BM_Ours_MainView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_SixLoadViews)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return oxBenchMain(
      argc, argv, "the same six view files loaded one by one with LoadView",
      [] {
        InitializeGraphics();
        InitializeSkinModel();
        return Prepare();
      },
      [] {
        GSkin.reset();
        FinalizeSkinModel();
        FinalizeGraphics();
      });
}
