// The main road on mutated skins: an archive opened through the project (read, version check,
// upgrade), then every registered screen made as the design desktop makes it, laid out over a
// phone's screen, painted into a small DIB and validated, saved back through the filer when its
// saved form changed; then the skin saved to memory with the PNG tools off and read again.
//
// Whatever the bytes: a screen whose view cannot be read raises, and is not made; a view that
// lacks elements gives warnings, never an exception; what was saved reads again and holds exactly
// what the project held after the save. Anything else raised, or any crash, is a fault.
//
// As the project's target, an input that starts as a ZIP archive does ("PK") is opened as it is;
// any other is read as the generator's member records and packed first, so that mutations reach
// the views' content. The seeds are our template stamped with accepted versions (skingen_cli
// template-skins); the template of the run's program folder is our template itself.
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "SkinFuzzSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGenTemplate.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

std::filesystem::path Folder;
// The phone's screen, painted at a tenth: the layout sees the real size, the DIB stays small.
constexpr Integer ScreenWidth = 1080, ScreenHeight = 1920;
constexpr Single PaintScale = 0.1f;

void WriteFile(const std::filesystem::path& Path, const void* Data, size_t Size) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(static_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

UnicodeString NameOf(const std::filesystem::path& Path) {
  return UTF8ToString(Path.string());
}


UnicodeString SavedFormHash(TEKOWindowInfoClass Info, const TEKOBaseControl* Root, TEKOViewTarget Target) {
  TEKOSkin Scratch;
  TEKOSkinFiler Filer(&Scratch, Target);
  Info->SaveView(&Filer, Root);
  return Scratch.GetHash();
}

// One screen shown, painted, validated and saved back; false when its view did not read.
bool ShowScreen(TEKOSkin* Skin, TEKOWindowInfoClass Info, TOXC2DRender& Render) {
  const TEKOViewTarget Target = TEKOViewTarget::Create(1, 1);
  TEKOActivityController Controller;
  TOwned<TEKOBaseControl> Root;
  {
    TEKOSkinFiler Filer(Skin, Target);
    TEKOViewTarget Loaded = Target;
    if (Raises([&] { Root = Info->CreateView(&Filer, &Controller, Loaded); })) return false;
  }
  if (!Root) std::abort();
  const UnicodeString Hash = SavedFormHash(Info, Root.get(), Target);
  Root->SetBounds(TRect(0, 0, ScreenWidth, ScreenHeight));
  Root->Realign();
  TOwned<TOXCDib> Dib =
      TOXCDib::Create(Integer(Single(ScreenWidth) * PaintScale), Integer(Single(ScreenHeight) * PaintScale));
  Render.BeginPaintDC(Dib->Handle(), Dib->ClientRect());
  Render.ScaleWorldTransformUniform(PaintScale);
  Root->Draw(&Render);
  Render.EndPaint();
  Info->Validate(Root.get(), [](const UnicodeString&, Integer) {});
  if (SavedFormHash(Info, Root.get(), Target) != Hash) {
    TEKOSkinFiler Filer(Skin, Target);
    Info->SaveView(&Filer, Root.get());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  TZipLimits Limits;
  Limits.MaxEntries = 96;
  Limits.MaxMemberSize = 1 << 20;
  Limits.MaxTotalSize = 4 << 20;
  Limits.MaxNameLength = 256;
  SetZipLimits(Limits);
  OptimizePNG = false;
  std::string Template = (std::filesystem::temp_directory_path() / "mainroad-fuzz-XXXXXX").string();
  if (!::mkdtemp(Template.data())) std::abort();
  Folder = Template;
  std::filesystem::create_directories(Folder / "Data");
  const skingen::TBytes Archive = skingen::WriteZip(skingen::FolderMembers(
      std::filesystem::path(OX_FIXTURES_DIR) / ".." / ".." / "resources" / "Data" / "Template"));
  WriteFile(Folder / "Data" / "Template.oxsm", Archive.data(), Archive.size());
  TEKOSkinProject::SetProgramFolder(NameOf(Folder));
  // The template's screens shown once: the font caches fontconfig fills on first use hold blocks
  // the leak check cannot see referenced, and the check is to find what the road itself leaves.
  auto Project = MakeOwned<TEKOSkinProject>(nullptr);
  Project->New();
  TOXCCairoRender Render;
  for (Integer I = 0; I < TEKOWindowInfoRepository::Count(); ++I)
    if (!ShowScreen(Project->Skin(), TEKOWindowInfoRepository::Items(I), Render)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Each input leaves cairo's font caches as it found them, once everything below is gone: a size
  // or face the template does not use would stay there, holding fontconfig patterns the leak check
  // counts.
  struct TFontCacheReset {
    ~TFontCacheReset() { cairo_debug_reset_static_data(); }
  } FontCacheReset;
  const std::filesystem::path Input = Folder / "input.oxsm";
  if (Size >= 2 && Data[0] == 'P' && Data[1] == 'K') {
    WriteFile(Input, Data, Size);
  } else {
    const skingen::TBytes Archive = skingen::WriteZip(skingen::ReadMemberRecords(Data, Size));
    WriteFile(Input, Archive.data(), Archive.size());
  }
  auto Project = MakeOwned<TEKOSkinProject>(nullptr);
  if (Raises([&] { Project->Open(NameOf(Input)); })) return 0;
  TEKOSkin* Skin = Project->Skin();

  TOXCCairoRender Render;
  for (Integer I = 0; I < TEKOWindowInfoRepository::Count(); ++I)
    ShowScreen(Skin, TEKOWindowInfoRepository::Items(I), Render);

  // Saved to memory and read again: the same members, in the same order.
  TMemoryStream Saved;
  if (Raises([&] { Skin->SaveToStream(&Saved); })) return 0;
  Saved.SetPosition(0);
  TEKOSkin Again;
  if (Raises([&] { Again.LoadFromStream(&Saved); })) std::abort();
  if (!SameMembers(*Skin->Files(), *Again.Files())) std::abort();
  return 0;
}
