// Packs a folder into a ZIP archive through the run-time's own ZIP layer, for the archives the
// programs carry beside them (Data/Template.oxsm). Every regular file below the folder becomes a
// Deflate member named by its path relative to the folder, with "/" between folders; the members
// are sorted by name (byte order of their UTF-8 form), so that the archive's member order never
// depends on how the file system lists a folder.
//
//   ox_pack_archive SOURCE-FOLDER TARGET-FILE
//
// The target is written only once the archive is complete, under a temporary name that is then
// renamed over it, so that an interrupted build never leaves a half archive behind.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.Zip.h"
#include "platform/rtl/System.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& What) {
  std::fprintf(stderr, "ox_pack_archive: %s\n", What.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: ox_pack_archive SOURCE-FOLDER TARGET-FILE");
  const fs::path Source = argv[1];
  const fs::path Target = argv[2];
  std::error_code Error;
  std::vector<std::string> Names;
  for (fs::recursive_directory_iterator It(Source, Error), End; !Error && It != End; It.increment(Error))
    if (It->is_regular_file()) Names.push_back(fs::relative(It->path(), Source).generic_string());
  if (Error) return Fail("cannot list " + Source.string() + ": " + Error.message());
  if (Names.empty()) return Fail(Source.string() + " holds no files");
  std::sort(Names.begin(), Names.end());

  try {
    TZipWriter Writer;
    for (const std::string& Name : Names) {
      std::ifstream In(Source / Name, std::ios::binary);
      const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      if (!In.good() && !In.eof()) return Fail("cannot read " + (Source / Name).string());
      TMemoryStream Member;
      if (!Bytes.empty()) Member.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
      Writer.Add(UTF8ToString(Name), &Member);
    }
    TMemoryStream Archive;
    Writer.SaveToStream(&Archive);

    fs::create_directories(Target.parent_path(), Error);
    if (Error) return Fail("cannot make " + Target.parent_path().string() + ": " + Error.message());
    const fs::path Temporary = Target.string() + ".part";
    {
      std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
      Out.write(static_cast<const char*>(Archive.Memory()), static_cast<std::streamsize>(Archive.Size()));
      Out.close();
      if (!Out) return Fail("cannot write " + Temporary.string());
    }
    fs::rename(Temporary, Target, Error);
    if (Error) return Fail("cannot put " + Target.string() + " in place: " + Error.message());
  } catch (const Exception& E) {
    return Fail(E.what());
  }
  return 0;
}
