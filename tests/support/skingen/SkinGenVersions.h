// Skins of every format version the project accepts, in both layouts of "skin.xml" (themed, and
// the older root layout with the colours in "skin.xml" and the atlas and logo at the root: which
// version brought themes is nowhere said, so every version comes in both), and skins of versions
// the project refuses. Each accepted skin holds what the upgrade steps from its version on look
// at: the named controls, views and colours of each step's rules, so that opening it runs every
// rule of its chain at least once. Besides those views every skin holds members no upgrade step
// and no save changes: a view without named elements, view variants the folder normalisation
// folds or keeps, a text file and a picture no theme names.
//
// The step views go only into the skins whose chain runs the step: a 4200 skin carries no
// 2700-era names. Which members a reader may expect unchanged is listed with each skin.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/skingen/SkinGenSkin.h"

namespace skingen {

enum class TSkinLayout : uint8_t { Themed, Root };

// 2500, 2600, 2700, 2800, 2850, 2900, 3000, 3200, 4000, 4200, 4300.
const std::vector<int>& AcceptedSkinVersions();
// The texts of "version" the project refuses: "3100", "0", "4400", and none (std::nullopt: the
// attribute is left out, which reads as 0).
const std::vector<std::optional<std::string>>& RejectedSkinVersions();

// The members no step and no save rewrites: a text file and a PNG that no theme names (a save
// with the PNG optimisers on may shrink the PNG; with them off it keeps its bytes too).
inline constexpr const char* PlainTextMember = "notes/readme.txt";
inline constexpr const char* UnknownPngMember = "images/unknown.png";

struct TVersionedSkin {
  std::string Name;  // "skin-v2500-themed", ...
  int Version = 0;
  TSkinLayout Layout = TSkinLayout::Themed;
  TSkinSpec Spec;
  // XML members that no upgrade step changes, as pairs of the name in the archive and the name
  // they have after an open and a save (the folder normalisation moves a portrait variant whose
  // landscape partner exists up to its device's folder): equal to the original as documents.
  std::vector<std::pair<std::string, std::string>> UnchangedViews;
  // Members gone after an open and a save, and members new then: those the folder normalisation
  // folds and makes, and those the upgrade steps remove and add (copies, the built-in view).
  std::vector<std::string> Removed, Added;
  std::vector<std::string> RemovedByUpgrade, AddedByUpgrade;
};

// The skin of an accepted Version in Layout. Small makes every picture a few pixels a side, for
// fuzz seeds.
TVersionedSkin VersionedSkin(int Version, TSkinLayout Layout, bool Small = false);
// Every accepted version in both layouts, the themed one first for each version.
std::vector<TVersionedSkin> VersionedSkins(bool Small = false);
// A themed skin whose "version" is Version (none: no attribute), otherwise like the 4300 skin.
TSkinSpec RejectedSkin(const std::optional<std::string>& Version, bool Small = false);

// The members of an archive as plain records, for a fuzz target that packs the archive itself (so
// that a mutation reaches a member's content instead of failing the archive's checks): per
// member a 16-bit name length, the name, a 32-bit data length and the data, little-endian.
// ReadMemberRecords takes the records up to the first that does not fit.
TBytes MemberRecords(const std::vector<TMember>& Members);
std::vector<TMember> ReadMemberRecords(const uint8_t* Data, size_t Size);

}  // namespace skingen
