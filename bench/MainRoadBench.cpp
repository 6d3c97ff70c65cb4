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

struct TRawMember {
  std::string Name;
  std::vector<uint8_t> Data;
};

struct TPicture {
  std::vector<uint8_t> Bgra;
  png_uint_32 Width = 0, Height = 0;
};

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

// The controls shown, counted only when asked.
int ShowScreens(bool Count) {
  int Controls = 0;
  TEKOSkin* Skin = Inputs->Project->Skin();
  for (TEKOWindowInfoClass Info : Inputs->Screens) {
    TEKOActivityController Controller;
    TEKOSkinFiler Filer(Skin, Phone);
    TEKOViewTarget Loaded = Phone;
    TOwned<TEKOBaseControl> Root = Info->CreateView(&Filer, &Controller, Loaded);
    Paint(Root.get());
    if (Count) Controls += CountControls(Root.get());
  }
  return Controls;
}

int LoadViews(bool Count) {
  int Controls = 0;
  TEKOSkin* Skin = Inputs->Project->Skin();
  for (TEKOWindowInfoClass Info : Inputs->Screens) {
    TEKOActivityController Controller;
    TEKOSkinFiler Filer(Skin, Phone);
    TEKOViewTarget Loaded = Phone;
    TOwned<TEKOBaseControl> Root = Info->LoadView(&Filer, &Controller, Loaded);
    Paint(Root.get());
    if (Count) Controls += CountControls(Root.get());
  }
  return Controls;
}

// ---------------------------------------------------------------------------------------------
// The libraries' side of the open and the save

bool LibzipReadAll(const std::vector<uint8_t>& Archive, std::vector<TRawMember>& Members) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(Archive.data(), Archive.size(), 0, &Error);
  zip_t* Zip = Source ? zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error) : nullptr;
  zip_error_fini(&Error);
  if (!Zip) {
    if (Source) zip_source_free(Source);
    return false;
  }
  bool Ok = true;
  const zip_int64_t N = zip_get_num_entries(Zip, 0);
  Members.clear();
  Members.reserve(size_t(N));
  for (zip_int64_t I = 0; I < N && Ok; ++I) {
    zip_stat_t St;
    zip_stat_index(Zip, zip_uint64_t(I), 0, &St);
    TRawMember& M = Members.emplace_back();
    M.Name = St.name;
    M.Data.resize(size_t(St.size));
    zip_file_t* File = zip_fopen_index(Zip, zip_uint64_t(I), 0);
    Ok = File && zip_fread(File, M.Data.data(), M.Data.size()) == zip_int64_t(M.Data.size());
    if (File) zip_fclose(File);
  }
  zip_discard(Zip);
  return Ok;
}

// The members deflated into an archive in memory; its size, 0 on failure.
size_t LibzipWriteAll(const std::vector<TRawMember>& Members) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_error_fini(&Error);
  if (!Memory) return 0;
  zip_source_keep(Memory);
  zip_t* Archive = zip_open_from_source(Memory, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  if (!Archive) {
    zip_source_free(Memory);
    return 0;
  }
  for (const TRawMember& M : Members) {
    zip_source_t* Data = zip_source_buffer(Archive, M.Data.data(), M.Data.size(), 0);
    const zip_int64_t Index = zip_file_add(Archive, M.Name.c_str(), Data, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(Archive, zip_uint64_t(Index), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(Archive) != 0) {
    zip_discard(Archive);
    zip_source_free(Memory);
    return 0;
  }
  // The bytes taken out, as our writer hands them to its target.
  zip_source_open(Memory);
  zip_source_seek(Memory, 0, SEEK_END);
  std::vector<uint8_t> Bytes(size_t(zip_source_tell(Memory)));
  zip_source_seek(Memory, 0, SEEK_SET);
  zip_source_read(Memory, Bytes.data(), Bytes.size());
  zip_source_close(Memory);
  zip_source_free(Memory);
  benchmark::DoNotOptimize(Bytes.data());
  return Bytes.size();
}

bool LibpngDecode(const std::vector<uint8_t>& File, TPicture& Out) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Png, File.data(), File.size())) return false;
  Png.format = PNG_FORMAT_BGRA;
  Out.Bgra.resize(PNG_IMAGE_SIZE(Png));
  Out.Width = Png.width;
  Out.Height = Png.height;
  return png_image_finish_read(&Png, nullptr, Out.Bgra.data(), 0, nullptr) != 0;
}

bool LibpngEncode(const TPicture& Picture, std::vector<uint8_t>& File) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = Picture.Width;
  Png.height = Picture.Height;
  Png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Png);
  File.resize(Size);
  if (!png_image_write_to_memory(&Png, File.data(), &Size, 0, Picture.Bgra.data(),
                                 png_int_32(Picture.Width * 4), nullptr))
    return false;
  File.resize(Size);
  return true;
}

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
      TPicture Picture;
      if (!LibpngDecode(M.Data, Picture) || !LibpngEncode(Picture, M.Data)) return false;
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
