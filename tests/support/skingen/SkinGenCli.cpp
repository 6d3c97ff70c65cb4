// The generator's command line: writes the catalogue's archives to files, for looking at them
// with other tools and for seeding the fuzz targets.
//
//   skingen_cli list                 the forms, one a line: name, well-formed or hostile, what it is
//   skingen_cli all FOLDER [MAX]     every form as FOLDER/<name>.zip; with MAX only those of at most
//                                    MAX bytes (fuzz seeds want small inputs)
//   skingen_cli FORM FILE            one form into FILE
//   skingen_cli skin-big FILE        the benchmarks' skin of about 60 MB, which "all" leaves out
//   skingen_cli skin-texts FOLDER    the texts of each skin preset (skin.xml and its colour files,
//                                    NUL between them) as FOLDER/<name>.txt: the skin.xml fuzz seeds
//   skingen_cli skin-versions FOLDER [small]
//                                    a skin of every accepted version in both layouts and one of
//                                    each refused version as FOLDER/<name>.oxsm; "small" shrinks
//                                    their pictures to a few pixels and adds the accepted ones'
//                                    members as records, FOLDER/<name>.records (the project's
//                                    fuzz seeds)
//   skingen_cli template-skins TEMPLATE FOLDER
//                                    the template folder TEMPLATE stamped as a skin of the oldest,
//                                    of 3200 and of the current version, themed, and of 3200 in
//                                    the root layout, as members records, FOLDER/<name>.records
//                                    (the main road's fuzz seeds)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/skingen/SkinGen.h"
#include "support/skingen/SkinGenSkin.h"
#include "support/skingen/SkinGenTemplate.h"
#include "support/skingen/SkinGenVersions.h"

namespace {

bool WriteFile(const std::filesystem::path& Path, const skingen::TBytes& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  Out.close();
  if (!Out) std::fprintf(stderr, "skingen_cli: cannot write %s\n", Path.c_str());
  return static_cast<bool>(Out);
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: skingen_cli list | all FOLDER [MAXBYTES] | FORM FILE | skin-big FILE | skin-texts FOLDER |\n"
      "       skin-versions FOLDER [small] | template-skins TEMPLATE FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string Command = argv[1];
  if (Command == "skin-big" && argc == 3)
    return WriteFile(argv[2], skingen::WriteSkin(skingen::BigSkin())) ? 0 : 1;
  if (Command == "skin-texts" && argc == 3) {
    const std::filesystem::path Folder = argv[2];
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    for (const auto& Skin : skingen::SkinPresets())
      if (!WriteFile(Folder / (Skin.Name + ".txt"), skingen::SkinTexts(Skin.Spec))) return 1;
    return 0;
  }
  if (Command == "skin-versions" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "small") == 0))) {
    const bool Small = argc == 4;
    const std::filesystem::path Folder = argv[2];
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    for (const auto& Skin : skingen::VersionedSkins(Small)) {
      if (!WriteFile(Folder / (Skin.Name + ".oxsm"), skingen::WriteSkin(Skin.Spec))) return 1;
      // The same members as records, which the project's fuzz target packs into an archive itself.
      if (Small && !WriteFile(Folder / (Skin.Name + ".records"),
                              skingen::MemberRecords(skingen::SkinMembers(Skin.Spec))))
        return 1;
    }
    for (const auto& Version : skingen::RejectedSkinVersions()) {
      const std::string Name = "skin-refused-" + (Version ? *Version : std::string("none")) + ".oxsm";
      if (!WriteFile(Folder / Name, skingen::WriteSkin(skingen::RejectedSkin(Version, Small)))) return 1;
    }
    return 0;
  }
  if (Command == "template-skins" && argc == 4) {
    const std::filesystem::path Folder = argv[3];
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    const auto Template = skingen::FolderMembers(argv[2]);
    const std::pair<int, skingen::TSkinLayout> Forms[] = {{2500, skingen::TSkinLayout::Themed},
                                                          {3200, skingen::TSkinLayout::Themed},
                                                          {3200, skingen::TSkinLayout::Root},
                                                          {4300, skingen::TSkinLayout::Themed}};
    for (const auto& [Version, Layout] : Forms) {
      const skingen::TTemplateSkin Skin = skingen::TemplateSkin(Template, Version, Layout);
      if (!WriteFile(Folder / (Skin.Name + ".records"), skingen::MemberRecords(Skin.Members))) return 1;
    }
    return 0;
  }
  const auto Forms = skingen::Catalogue();
  if (Command == "list" && argc == 2) {
    for (const auto& Form : Forms)
      std::printf("%s\t%s\t%s\n", Form.Name.c_str(), Form.WellFormed ? "well-formed" : "hostile",
                  Form.Description.c_str());
    std::printf("skin-big\twell-formed\tthe benchmarks' skin of about 60 MB (by name only, not in all)\n");
    return 0;
  }
  if (Command == "all" && (argc == 3 || argc == 4)) {
    size_t Max = SIZE_MAX;
    if (argc == 4) {
      char* End = nullptr;
      Max = std::strtoull(argv[3], &End, 10);
      if (End == argv[3] || *End != 0) return Usage();
    }
    const std::filesystem::path Folder = argv[2];
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    if (Error) {
      std::fprintf(stderr, "skingen_cli: cannot make %s: %s\n", Folder.c_str(), Error.message().c_str());
      return 1;
    }
    for (const auto& Form : Forms)
      if (Form.Archive.size() <= Max && !WriteFile(Folder / (Form.Name + ".zip"), Form.Archive)) return 1;
    return 0;
  }
  if (argc != 3) return Usage();
  for (const auto& Form : Forms)
    if (Form.Name == Command) return WriteFile(argv[2], Form.Archive) ? 0 : 1;
  std::fprintf(stderr, "skingen_cli: no form %s (see skingen_cli list)\n", Command.c_str());
  return 1;
}
