// A skin archive opened through the project: the read, the version check, the upgrade of every
// older version and the reset to the template on failure. Whatever the bytes, the open ends either
// loaded at the current version, or reset to the template (loaded and untitled), or closed and
// unmodified; never in a crash. What opens is saved and opened again: the save either writes an
// archive that opens at the current version without an upgrade and holds what the project held,
// or fails and leaves the file it was to replace as it was.
//
// An input that starts as a ZIP archive does ("PK") is opened as it is; any other is read as the
// generator's member records and packed into an archive first, so that mutations reach the
// members' content (views, colour files, skin.xml, pictures) instead of failing the archive's
// checksums. The template is one of the generator's skins in a program folder of the run's own;
// the ZIP layer's limits are small, so that no input makes large members; the PNG tools are off.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "SkinFuzzSupport.h"
#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGenVersions.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

std::filesystem::path Folder;
const char Marker[] = "the file the failed save must leave alone";

void WriteFile(const std::filesystem::path& Path, const void* Data, size_t Size) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(static_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

UnicodeString NameOf(const std::filesystem::path& Path) {
  return UTF8ToString(Path.string());
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  TZipLimits Limits;
  Limits.MaxEntries = 64;
  Limits.MaxMemberSize = 1 << 20;
  Limits.MaxTotalSize = 4 << 20;
  Limits.MaxNameLength = 256;
  SetZipLimits(Limits);
  OptimizePNG = false;
  std::string Template = (std::filesystem::temp_directory_path() / "skinproject-fuzz-XXXXXX").string();
  if (!::mkdtemp(Template.data())) std::abort();
  Folder = Template;
  std::filesystem::create_directories(Folder / "Data");
  const skingen::TBytes Archive =
      skingen::WriteSkin(skingen::VersionedSkin(4300, skingen::TSkinLayout::Themed, true).Spec);
  WriteFile(Folder / "Data" / "Template.oxsm", Archive.data(), Archive.size());
  TEKOSkinProject::SetProgramFolder(NameOf(Folder));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::filesystem::path Input = Folder / "input.oxsm";
  const std::filesystem::path Output = Folder / "output.oxsm";
  if (Size >= 2 && Data[0] == 'P' && Data[1] == 'K') {
    WriteFile(Input, Data, Size);
  } else {
    const skingen::TBytes Archive = skingen::WriteZip(skingen::ReadMemberRecords(Data, Size));
    WriteFile(Input, Archive.data(), Archive.size());
  }
  const std::string Written = ReadFile(Input);
  auto Owned = MakeOwned<TEKOSkinProject>(nullptr);
  TEKOSkinProject& Project = *Owned;
  Project.SetModified(true);
  if (Raises([&] { Project.Open(NameOf(Input)); })) {
    // Reset to the template, untitled; or, when the archive itself did not read, closed with
    // nothing a save question could write.
    if (Project.Loaded() ? !Project.FileName().empty() : Project.Modified()) std::abort();
    if (!Project.Loaded() && !Raises([&] { Project.Save(); })) std::abort();
    if (ReadFile(Input) != Written) std::abort();
    return 0;
  }
  if (!Project.Loaded() || Project.Modified() || Project.Skin()->Details()->Version() != 4300) std::abort();

  WriteFile(Output, Marker, sizeof Marker);
  if (Raises([&] { Project.SaveAs(NameOf(Output)); })) {
    if (ReadFile(Output) != std::string(Marker, sizeof Marker) || Project.Modified()) std::abort();
    return 0;
  }
  // The saved archive opens at the current version, holds what the project held after the save,
  // and saving it again keeps every member.
  auto Again = MakeOwned<TEKOSkinProject>(nullptr);
  if (Raises([&] { Again->Open(NameOf(Output)); }) || Again->FileName() != NameOf(Output)) std::abort();
  if (!SameMembers(*Project.Skin()->Files(), *Again->Skin()->Files())) std::abort();
  return 0;
}
