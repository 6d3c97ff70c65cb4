#include "support/skingen/SkinGenTemplate.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace skingen {

namespace {

std::string TextOf(const TBytes& Data) {
  return std::string(Data.begin(), Data.end());
}

// The value of Name="..." inside the element text Element; empty when it is not there.
std::string AttributeOf(const std::string& Element, const std::string& Name) {
  const std::string Key = " " + Name + "=\"";
  const size_t At = Element.find(Key);
  if (At == std::string::npos) return {};
  const size_t From = At + Key.size();
  const size_t To = Element.find('"', From);
  return To == std::string::npos ? std::string() : Element.substr(From, To - From);
}

// The text of the first element Tag of Text from its "<" to its ">", and where it begins.
std::pair<size_t, std::string> ElementText(const std::string& Text, const std::string& Tag, size_t From = 0) {
  const size_t At = Text.find("<" + Tag, From);
  if (At == std::string::npos) return {std::string::npos, {}};
  const size_t End = Text.find('>', At);
  if (End == std::string::npos) return {std::string::npos, {}};
  return {At, Text.substr(At, End - At + 1)};
}

struct TThemePaths {
  std::string Logo, Skin, Xml, Preview;
};

// The default theme of "skin.xml" (the first one when none is marked).
TThemePaths DefaultThemePaths(const std::string& SkinXml) {
  std::string Chosen;
  for (size_t From = 0;;) {
    auto [At, Element] = ElementText(SkinXml, "theme ", From);
    if (At == std::string::npos) break;
    if (Chosen.empty() || AttributeOf(Element, "isDefault") == "1") Chosen = Element;
    if (AttributeOf(Element, "isDefault") == "1") break;
    From = At + Element.size();
  }
  if (Chosen.empty()) throw std::invalid_argument("skingen: the template has no theme");
  return {AttributeOf(Chosen, "logo"), AttributeOf(Chosen, "skin"), AttributeOf(Chosen, "xml"),
          AttributeOf(Chosen, "preview")};
}

// "skin.xml" with the version attribute of its root set to Version.
std::string Stamped(std::string SkinXml, int Version) {
  auto [At, Root] = ElementText(SkinXml, "skin");
  if (At == std::string::npos) throw std::invalid_argument("skingen: the template's skin.xml has no root");
  const std::string Key = " version=\"";
  const size_t Found = Root.find(Key);
  const std::string Value = std::to_string(Version);
  if (Found == std::string::npos) {
    const size_t Close =
        Root.back() == '>' && Root[Root.size() - 2] == '/' ? Root.size() - 2 : Root.size() - 1;
    SkinXml.insert(At + Close, " version=\"" + Value + "\"");
    return SkinXml;
  }
  const size_t From = At + Found + Key.size();
  const size_t To = SkinXml.find('"', From);
  SkinXml.replace(From, To - From, Value);
  return SkinXml;
}

// The older layout's "skin.xml": no "themes" element, the default theme's colours in "colors"
// right after the root's start.
std::string RootLayout(std::string SkinXml, const std::string& ColorFile) {
  const size_t Themes = SkinXml.find("<themes>");
  const size_t ThemesEnd = SkinXml.find("</themes>");
  if (Themes != std::string::npos && ThemesEnd != std::string::npos) {
    size_t From = SkinXml.rfind('\n', Themes);
    From = From == std::string::npos ? Themes : From;
    SkinXml.erase(From, ThemesEnd + std::string("</themes>").size() - From);
  }
  const size_t Colors = ColorFile.find("<colors>");
  const size_t ColorsEnd = ColorFile.find("</colors>");
  if (Colors == std::string::npos || ColorsEnd == std::string::npos)
    throw std::invalid_argument("skingen: the default theme's colour file has no colours");
  const std::string Block =
      "\n  " + ColorFile.substr(Colors, ColorsEnd + std::string("</colors>").size() - Colors);
  auto [At, Root] = ElementText(SkinXml, "skin");
  SkinXml.insert(At + Root.size(), Block);
  return SkinXml;
}

}  // namespace

std::vector<TMember> FolderMembers(const std::filesystem::path& Folder) {
  std::vector<TMember> Members;
  std::error_code Error;
  for (auto It = std::filesystem::recursive_directory_iterator(Folder, Error);
       !Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error)) {
    if (!It->is_regular_file()) continue;
    std::ifstream In(It->path(), std::ios::binary);
    TBytes Data((std::istreambuf_iterator<char>(In)), {});
    Members.push_back(
        Member(std::filesystem::relative(It->path(), Folder).generic_string(), std::move(Data)));
  }
  if (Error) throw std::runtime_error("skingen: cannot read " + Folder.string() + ": " + Error.message());
  std::sort(Members.begin(), Members.end(),
            [](const TMember& A, const TMember& B) { return A.Name < B.Name; });
  return Members;
}

TTemplateSkin TemplateSkin(const std::vector<TMember>& Template, int Version, TSkinLayout Layout) {
  TTemplateSkin Result;
  Result.Version = Version;
  Result.Layout = Layout;
  Result.Name =
      "template-v" + std::to_string(Version) + (Layout == TSkinLayout::Themed ? "-themed" : "-root");

  std::map<std::string, TBytes> Members;
  for (const TMember& M : Template)
    Members[M.Name] = M.Data;
  const auto SkinXml = Members.find("skin.xml");
  if (SkinXml == Members.end()) throw std::invalid_argument("skingen: the template has no skin.xml");
  std::string Root = Stamped(TextOf(SkinXml->second), Version);
  const TThemePaths Theme = DefaultThemePaths(Root);

  if (Layout == TSkinLayout::Root) {
    const auto Colors = Members.find(Theme.Xml);
    if (Colors == Members.end()) throw std::invalid_argument("skingen: the template has no " + Theme.Xml);
    Root = RootLayout(Root, TextOf(Colors->second));
    std::map<std::string, TBytes> Moved;
    if (Members.contains(Theme.Skin)) Moved["skin.png"] = Members[Theme.Skin];
    if (Members.contains(Theme.Logo)) Moved["logo.png"] = Members[Theme.Logo];
    std::erase_if(Members, [](const auto& M) { return M.first.starts_with("themes/"); });
    Members.merge(Moved);
    for (const char* Name : {"skin.png", "logo.png"})
      if (Members.contains(Name)) Result.ThemeImages.push_back({Name, std::string("themes/default/") + Name});
  } else {
    // Our template's themes have no preview; the default theme gets one here, so that a save with
    // the PNG tools quantises a preview as it does in the users' skins.
    if (Theme.Preview.empty()) {
      const std::string Preview = Theme.Skin.substr(0, Theme.Skin.rfind('/') + 1) + "preview.png";
      auto [At, Element] = ElementText(Root, "theme ");
      for (size_t From = 0; At != std::string::npos && AttributeOf(Element, "isDefault") != "1";) {
        From = At + Element.size();
        std::tie(At, Element) = ElementText(Root, "theme ", From);
      }
      if (At == std::string::npos) std::tie(At, Element) = ElementText(Root, "theme ");
      const size_t Close = Element.ends_with("/>") ? Element.size() - 2 : Element.size() - 1;
      Root.insert(At + Close, " preview=\"" + Preview + "\"");
      Members[Preview] = WritePng(PreviewPicture(90, 160, 1));
    }
    for (const auto& [Name, Data] : Members)
      if (Name.starts_with("themes/") && Name.ends_with(".png")) Result.ThemeImages.push_back({Name, Name});
  }
  Members["skin.xml"] = Bytes(Root);

  // An older skin holds its own views where the steps look, and none of those the steps make.
  const TVersionedSkin Versioned = VersionedSkin(Version, Layout);
  for (const std::string& Name : Versioned.AddedByUpgrade)
    Members.erase(Name);
  // But for the main view of the versions before 2800: its step view holds controls where a main
  // view lists the view files of its pages, so the template's own stands in for it.
  for (const TMember& M : Versioned.Spec.Extra)
    if (Version >= 2800 || M.Name != "views/main.xml" || !Members.contains(M.Name)) Members[M.Name] = M.Data;
  Result.Untouched = {PlainTextMember, UnknownPngMember};
  Result.UnchangedViews = Versioned.UnchangedViews;

  Result.Members.push_back(Member("skin.xml", TextOf(Members["skin.xml"])));
  for (auto& [Name, Data] : Members)
    if (Name != "skin.xml") Result.Members.push_back(Member(Name, std::move(Data)));
  return Result;
}

}  // namespace skingen
