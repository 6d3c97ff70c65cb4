// What the project's tests share: a listener that writes down what it hears (with the project's
// state at that moment), a replaceable program folder holding a template of the test's own, and
// archive files from the generator's skins; and what the round trips of whole skins compare.
#pragma once

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "SkinFilesTestSupport.h"
#include "TestSupport.h"
#include "support/skingen/SkinGenPng.h"
#include "support/skingen/SkinGenVersions.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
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

// ---------------------------------------------------------------------------------------------
// What the round trips of whole skins compare

// The archive's "/" names as the container holds them.
inline UnicodeString MemberName(const std::string& ArchiveName) {
  UnicodeString Name = U16(ArchiveName);
  for (Char& C : Name)
    if (C == u'/') C = u'\\';
  return Name;
}

inline std::map<UnicodeString, std::string> AsMap(const skinfiles_test::TContent& Content) {
  return {Content.begin(), Content.end()};
}

inline skinfiles_test::TContent LoadArchive(const std::filesystem::path& Path) {
  TEKOSkinFiles Files;
  auto Stream = StreamOf(FileBytes(Path));
  Files.LoadFromZip(Stream.get());
  return skinfiles_test::ContentOf(Files);
}

inline bool SameDocument(const std::string& A, const std::string& B) {
  auto First = MakeOwned<TOXCXMLDocument>();
  auto Second = MakeOwned<TOXCXMLDocument>();
  auto StreamA = StreamOf(A);
  auto StreamB = StreamOf(B);
  First->LoadFromStream(StreamA.get());
  Second->LoadFromStream(StreamB.get());
  return First->Equals(Second.get());
}

inline skingen::TPixels PixelsOf(const std::string& Png) {
  return skingen::ReadPng(skingen::TBytes(Png.begin(), Png.end()));
}

// The peak signal-to-noise ratio of B against A over all four channels, in dB (1000 for equal
// pictures); 0 for pictures of different sizes.
inline double Psnr(const skingen::TPixels& A, const skingen::TPixels& B) {
  if (A.Width != B.Width || A.Height != B.Height) return 0;
  double Sum = 0;
  for (size_t I = 0; I < A.Rgba.size(); ++I) {
    const double D = double(A.Rgba[I]) - double(B.Rgba[I]);
    Sum += D * D;
  }
  if (Sum == 0) return 1000;
  return 10 * std::log10(255.0 * 255.0 / (Sum / double(A.Rgba.size())));
}

// The switch for the time of a test, put back afterwards; switched on, it also uses the machine's
// optipng and pngquant (from PATH), which the test program otherwise leaves out.
class TOptimizePNGScope {
 public:
  explicit TOptimizePNGScope(Boolean Value) : FOld(OptimizePNG.exchange(Value)) {
    if (Value) {
      const char* Path = std::getenv("PATH");
      FindOptimizeTools(u"", U16(Path ? Path : ""));
    }
  }
  ~TOptimizePNGScope() {
    OptimizePNG = FOld;
    ClearOptimizeTools();
  }
  TOptimizePNGScope(const TOptimizePNGScope&) = delete;
  TOptimizePNGScope& operator=(const TOptimizePNGScope&) = delete;

 private:
  Boolean FOld;
};

}  // namespace skinproject_test
