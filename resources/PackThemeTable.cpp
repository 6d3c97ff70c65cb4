// ox_pack_theme_table SOURCE TARGET: the build step of the theme tables. It reads a table as it is
// kept in the source tree, whose textures name art folders (relative to the table), packs each
// folder into the image-set stream (one PNG strip of frames per DPI size, and image.txt with the
// frame count, layout, margins at 96 DPI and the DPI sizes), and writes the table with the packed
// bytes, which is what the programs carry as a built-in resource.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Startup.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.SkinImageSet.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Startup.h"
#include "ui/OXC.UI.Resources.Tables.h"
#include "ui/OXC.UI.Resources.h"

namespace fs = std::filesystem;

namespace {

std::vector<Integer> Numbers(const std::string& List) {
  std::vector<Integer> Result;
  std::stringstream Stream(List);
  for (std::string Item; std::getline(Stream, Item, ',');)
    Result.push_back(std::stoi(Item));
  return Result;
}

// image.txt: "name = value" lines.
std::map<std::string, std::string> ReadGeometry(const fs::path& File) {
  TFileStream Stream(UTF8ToString(File.string()), fmOpenRead);
  std::string Text(std::size_t(Stream.Size()), '\0');
  Stream.ReadBuffer(Text.data(), Integer(Text.size()));
  std::istringstream Input(Text);
  std::map<std::string, std::string> Result;
  for (std::string Line; std::getline(Input, Line);) {
    const size_t Equals = Line.find('=');
    if (Equals == std::string::npos) continue;
    auto Trim = [](std::string S) {
      S.erase(0, S.find_first_not_of(" \t"));
      S.erase(S.find_last_not_of(" \t\r") + 1);
      return S;
    };
    Result[Trim(Line.substr(0, Equals))] = Trim(Line.substr(Equals + 1));
  }
  return Result;
}

void PackArt(const fs::path& Base, const UnicodeString& Folder, TStream* Output) {
  const fs::path Dir = Base / StringToUTF8(Folder);
  auto Geometry = ReadGeometry(Dir / "image.txt");
  const Integer Frames = std::stoi(Geometry.at("frames"));
  const auto Layout =
      Geometry.at("layout") == "horizontal" ? TOXCSkinImageLayout::Horizontal : TOXCSkinImageLayout::Vertical;
  const std::vector<Integer> M = Numbers(Geometry.at("margins"));
  if (M.size() != 4) throw EReadError(UTF8ToString("four margins expected in " + Dir.string()));
  TOXCSkinImageSet Set;
  for (Integer Dpi : Numbers(Geometry.at("dpis"))) {
    TOXCSkinImageSetItem* Item = Dpi == 96 ? Set.Items(0) : Set.Add(Dpi);
    TFileStream Picture(UTF8ToString((Dir / (std::to_string(Dpi) + ".png")).string()), fmOpenRead);
    Item->LoadFromStream(&Picture);
    Item->SetLayout(Layout);
    Item->SetFrameCount(Frames);
    Item->SetMargins(TRect(oxMulDiv(M[0], Dpi, 96), oxMulDiv(M[1], Dpi, 96), oxMulDiv(M[2], Dpi, 96),
                           oxMulDiv(M[3], Dpi, 96)));
  }
  Set.SaveToStream(Output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ox_pack_theme_table SOURCE-TABLE TARGET-TABLE\n");
    return 1;
  }
  // Only what reading and writing a table needs: the resource classes by name. Nothing is shut
  // down; the registries stay reachable until the process ends.
  InitializePlatform();
  InitializeFoundation();
  InitializeGraphics();
  InitializeResources();
  try {
    const fs::path Source = argv[1];
    const fs::path Base = Source.parent_path();
    TOwned<TOXCCustomResourceCollection> Collection = MakeOwned<TOXCCustomResourceCollection>();
    {
      TFileStream Input(UTF8ToString(Source.string()), fmOpenRead);
      TOXCThemeTableReader Reader(
          [&Base](const UnicodeString& Folder, TStream* Output) { PackArt(Base, Folder, Output); });
      Reader.Read(Collection.get(), &Input);
    }
    TFileStream Output(UTF8ToString(argv[2]), fmCreate);
    oxWriteThemeTable(Collection.get(), &Output);
  } catch (const Exception& E) {
    std::fprintf(stderr, "ox_pack_theme_table: %s: %s\n", argv[1], StringToUTF8(E.Message()).c_str());
    return 1;
  } catch (const std::exception& E) {
    // A number in image.txt that is none, a key that is missing.
    std::fprintf(stderr, "ox_pack_theme_table: %s: a damaged image.txt (%s)\n", argv[1], E.what());
    return 1;
  }
  return 0;
}
