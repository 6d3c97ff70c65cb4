// Skins made from the new-project template: the template's members (the files of its folder in
// the source tree) stamped with an accepted format version, in either layout of "skin.xml", as an
// older skin that a user made from our template would be. A skin of an older version holds what
// that version's skins hold: the views the upgrade steps from its version on look at (those of
// SkinGenVersions.h) in place of the template's views of the same names, none of the views those
// steps make, and, like every versioned skin, members no step and no save changes. (The main view
// of the versions before 2800 stays the template's: the step view there holds controls where a
// main view names its pages' view files.)
//
// A themed skin's default theme gets a preview when the template's has none (the pictures a save
// with the PNG tools treats differently). The root layout keeps only the default theme: its colours go into
// "skin.xml" and its atlas and logo to the archive's root, as older skins held them; the template's other
// themes are left out (that layout has no room for them).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/skingen/SkinGenVersions.h"

namespace skingen {

// Every file under Folder as a member named by its path below Folder with "/", sorted by name.
// An unreadable folder raises std::runtime_error.
std::vector<TMember> FolderMembers(const std::filesystem::path& Folder);

struct TTemplateSkin {
  std::string Name;  // "template-v2500-themed", ...
  int Version = 0;
  TSkinLayout Layout = TSkinLayout::Themed;
  std::vector<TMember> Members;
  // Members whose bytes no upgrade step and no save (with the PNG tools off) changes.
  std::vector<std::string> Untouched;
  // XML members no step changes, as the name in the archive and the name after an open and a
  // save (see TVersionedSkin).
  std::vector<std::pair<std::string, std::string>> UnchangedViews;
  // The themes' pictures (the default theme's alone in the root layout): the name in the archive
  // and the name after an open.
  std::vector<std::pair<std::string, std::string>> ThemeImages;
};

// Template's members (FolderMembers of the template's folder) as a skin of Version in Layout.
// A template without "skin.xml", without a default theme or without its colour file raises
// std::invalid_argument.
TTemplateSkin TemplateSkin(const std::vector<TMember>& Template, int Version, TSkinLayout Layout);

}  // namespace skingen
