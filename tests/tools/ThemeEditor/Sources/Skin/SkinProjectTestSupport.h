// What the project's tests share: a listener that writes down what it hears (with the project's
// state at that moment), a replaceable program folder holding a template of the test's own, and
// archive files from the generator's skins.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "support/skingen/SkinGenVersions.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Project.h"

namespace skinproject_test {

class TRecordingListener : public IEKOSkinProjectListener {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // "Loaded", "Modified 1", "Closed", "Upgraded 4200 4300"; Loaded also says whether the project
  // was loaded and untitled then ("Loaded untitled" / "Loaded titled" / "Loaded closed").
  void Loaded() override {
    std::string State = !Project                      ? ""
                        : !Project->Loaded()          ? " closed"
                        : Project->FileName().empty() ? " untitled"
                                                      : " titled";
    Events.push_back("Loaded" + State);
  }
  void ModifiedChanged() override {
    Events.push_back(std::string("Modified ") + (Project && Project->Modified() ? "1" : "0"));
  }
  void Closed() override { Events.push_back("Closed"); }
  void VersionUpgraded(Integer OldVersion, Integer NewVersion) override {
    Events.push_back("Upgraded " + std::to_string(OldVersion) + " " + std::to_string(NewVersion));
  }

  std::vector<std::string> Take() { return std::exchange(Events, {}); }

  TEKOSkinProject* Project = nullptr;
  std::vector<std::string> Events;
};

// Puts Folder in as the program's folder while it lives; the template is then Folder's
// Data/Template.oxsm.
class TProgramFolderScope {
 public:
  explicit TProgramFolderScope(const TTempFolder& Folder) {
    TEKOSkinProject::SetProgramFolder(Folder.Name());
    std::filesystem::create_directories(Folder / "Data");
  }
  ~TProgramFolderScope() { TEKOSkinProject::SetProgramFolder(UnicodeString()); }
  TProgramFolderScope(const TProgramFolderScope&) = delete;
  TProgramFolderScope& operator=(const TProgramFolderScope&) = delete;
};

inline std::string Text(const skingen::TBytes& Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}

inline std::string ArchiveOf(const skingen::TSkinSpec& Spec) {
  return Text(skingen::WriteSkin(Spec));
}

// The file's bytes, "(missing)" or "(folder)".
inline std::string FileBytes(const std::filesystem::path& Path) {
  if (!std::filesystem::exists(Path)) return "(missing)";
  if (std::filesystem::is_directory(Path)) return "(folder)";
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace skinproject_test
