// The main road on our template (Data/Template.oxsm beside the program, opened as a new project):
// - Screens: the eight registered screens shown as the design desktop shows them on a phone
//   (1080 x 1920): CreateView (the view read, Setup, demo data, the default mode), the root laid
//   out over the screen and painted through the cairo back end scaled by one half into a DIB of
//   540 x 960; against the descriptors' LoadView of the same view files (the main screen's makes
//   its main view) without Setup, demo data and mode, laid out and painted alike (goal: at most
//   1.5 times);
// - OpenSave: the template's archive opened as a skin and saved again with the PNG tools off
//   (TEKOSkin.LoadFromStream, SaveToStream: every XML member written again, the theme's images
//   encoded again, the archive written); against libzip reading and writing the same members,
//   TOXCXMLDocument loading and saving its XML members and libpng decoding and encoding the
//   theme's images (goal: at most 1.3 times).
// Before timing, the program checks that both sides show all eight screens (Setup adds the list
// rows, so ours holds more controls; both counts are printed) and that both sides of the open and
// the save run through. Report the ratio of each Ours_ median to its peer's,
// with the spread of the repetitions.
#include <png.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "LibraryPeers.h"
#include "SkinBenchSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr Integer ScreenWidth = 1080, ScreenHeight = 1920;
constexpr Single PaintScale = 0.5f;
const TEKOViewTarget Phone = TEKOViewTarget::Create(1, 1);

struct TInputs {
  TOwned<TEKOSkinProject> Project;  // the template, for the screens
  std::vector<TEKOWindowInfoClass> Screens;
  TOwned<TOXCDib> Dib;
  // One render for every paint, as the design surface keeps its own: the skin's images keep the
  // render images made for it.
  std::unique_ptr<TOXCCairoRender> Render;
  std::vector<uint8_t> Archive;  // the template's archive
  TOwned<TMemoryStream> ArchiveStream;
};

std::unique_ptr<TInputs> Inputs;

// ---------------------------------------------------------------------------------------------
// The screens

void Paint(TEKOBaseControl* Root) {
  Root->SetBounds(TRect(0, 0, ScreenWidth, ScreenHeight));
  Root->Realign();
  TOXCCairoRender& Render = *Inputs->Render;
  Render.BeginPaintDC(Inputs->Dib->Handle(), Inputs->Dib->ClientRect());
  Render.ScaleWorldTransformUniform(PaintScale);
  Root->Draw(&Render);
  Render.EndPaint();
}

int CountControls(const TEKOBaseControl* Control) {
  int Count = 1;
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    Count += CountControls(Control->Controls(I));
  return Count;
}

// Every screen made, laid out and painted: as the design desktop makes it (CreateView), or only
// its file read by the descriptor (LoadView); the controls shown, counted only when asked.
int ShowEach(bool AsDesktop, bool Count) {
  int Controls = 0;
  TEKOSkin* Skin = Inputs->Project->Skin();
  for (TEKOWindowInfoClass Info : Inputs->Screens) {
    TEKOActivityController Controller;
    TEKOSkinFiler Filer(Skin, Phone);
    TEKOViewTarget Loaded = Phone;
    TOwned<TEKOBaseControl> Root = AsDesktop ? Info->CreateView(&Filer, &Controller, Loaded)
                                             : Info->LoadView(&Filer, &Controller, Loaded);
    Paint(Root.get());
    if (Count) Controls += CountControls(Root.get());
  }
  return Controls;
}

int ShowScreens(bool Count) {
  return ShowEach(true, Count);
}

int LoadViews(bool Count) {
  return ShowEach(false, Count);
}

// ---------------------------------------------------------------------------------------------
// The libraries' side of the open and the save

// The document read and written again in the save's form, the member taking the new bytes.
void RewriteXml(std::vector<uint8_t>& Data) {
  TMemoryStream In;
  In.WriteBuffer(Data.data(), Int64(Data.size()));
  In.SetPosition(0);
  TOXCXMLDocument Document;
  Document.LoadFromStream(&In);
  TMemoryStream Out;
  Document.SaveToStream(&Out, GetXMLSaveSettings());
  Data.assign(static_cast<const uint8_t*>(Out.Memory()),
              static_cast<const uint8_t*>(Out.Memory()) + Out.Size());
}

// The theme's pictures: the PNG members of the theme folders.
bool IsThemeImage(const std::string& Name) {
  return Name.starts_with("themes/") && Name.ends_with(".png");
}

bool PeerOpenSave() {
  std::vector<TRawMember> Members;
  if (!LibzipReadAll(Inputs->Archive, Members)) return false;
  for (TRawMember& M : Members)
    if (M.Name.ends_with(".xml")) {
      RewriteXml(M.Data);
    } else if (IsThemeImage(M.Name)) {
      TBgraPicture Picture;
      if (!LibpngDecode(M.Data, Picture)) return false;
      const size_t Size = LibpngEncode(Picture, M.Data);
      if (Size == 0) return false;
      M.Data.resize(Size);
    }
  return LibzipWriteAll(Members) > 0;
}

Int64 OursOpenSave() {
  TEKOSkin Skin;
  Inputs->ArchiveStream->SetPosition(0);
  Skin.LoadFromStream(Inputs->ArchiveStream.get());
  TMemoryStream Out;
  Skin.SaveToStream(&Out);
  return Out.Size();
}

// ---------------------------------------------------------------------------------------------

int PrepareInputs() {
  Inputs = std::make_unique<TInputs>();
  TInputs& In = *Inputs;
  OptimizePNG = false;
  In.Project = MakeOwned<TEKOSkinProject>(nullptr);
  In.Project->New();
  for (Integer I = 0; I < TEKOWindowInfoRepository::Count(); ++I)
    In.Screens.push_back(TEKOWindowInfoRepository::Items(I));
  In.Render = std::make_unique<TOXCCairoRender>();
  In.Dib =
      TOXCDib::Create(Integer(Single(ScreenWidth) * PaintScale), Integer(Single(ScreenHeight) * PaintScale));
  const int Ours = ShowScreens(true);
  const int Peer = LoadViews(true);
  if (In.Screens.size() != 8 || Ours < Peer) {
    std::fprintf(stderr, "%zu screens; the screens built %d controls, the plain loads %d\n",
                 In.Screens.size(), Ours, Peer);
    return 1;
  }

  std::ifstream File(StringToUTF8(TEKOSkinProject::TemplateFileName()), std::ios::binary);
  In.Archive.assign(std::istreambuf_iterator<char>(File), {});
  In.ArchiveStream = MakeOwned<TMemoryStream>();
  In.ArchiveStream->WriteBuffer(In.Archive.data(), Int64(In.Archive.size()));
  std::vector<TRawMember> Members;
  if (In.Archive.empty() || !LibzipReadAll(In.Archive, Members) || !PeerOpenSave() || OursOpenSave() == 0) {
    std::fprintf(stderr, "the template's archive did not open on both sides\n");
    return 1;
  }
  std::fprintf(stderr,
               "8 screens: %d controls shown, %d loaded plainly; the template: %zu bytes, %zu members\n",
               Ours, Peer, In.Archive.size(), Members.size());
  return 0;
}

int Prepare() {
  try {
    return PrepareInputs();
  } catch (const Exception& E) {
    std::fprintf(stderr, "the template did not show: %s\n", StringToUTF8(E.Message()).c_str());
    return 1;
  }
}

void Finish() {
  Inputs.reset();
}

void BM_Ours_Screens(benchmark::State& State) {
  for (auto _ : State)
    benchmark::DoNotOptimize(ShowScreens(false));
}

void BM_Peer_Screens(benchmark::State& State) {
  for (auto _ : State)
    benchmark::DoNotOptimize(LoadViews(false));
}

void BM_Ours_OpenSave(benchmark::State& State) {
  for (auto _ : State)
    benchmark::DoNotOptimize(OursOpenSave());
  State.SetBytesProcessed(State.iterations() * Int64(Inputs->Archive.size()));
}

void BM_Peer_OpenSave(benchmark::State& State) {
  for (auto _ : State)
    if (!PeerOpenSave()) State.SkipWithError("the libraries did not open and save the template");
  State.SetBytesProcessed(State.iterations() * Int64(Inputs->Archive.size()));
}

BENCHMARK(BM_Ours_Screens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_Screens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_OpenSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_OpenSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("the descriptors' LoadView of the same view files; libzip ") +
                           zip_libzip_version() + ", TOXCXMLDocument and libpng " +
                           png_get_libpng_ver(nullptr) + " on the same members";
  return oxSkinAudioBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
