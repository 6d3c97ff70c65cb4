// The skin archive in memory: every member of the ZIP file as a named memory stream that the
// container owns. Names use "\" in memory and "/" in the archive and compare exactly (case
// included). The archive is touched only by LoadFromZip and SaveToZip; everything else reads and
// writes members here.
//
// The members keep the order in which they were added: saving, hashing and converting walk that
// order, so it must not depend on a hash table's layout. A name index sits beside the ordered list;
// a member rewritten through OpenWrite keeps its place, a removed and re-added one goes to the end.
#pragma once

#include <list>
#include <unordered_map>
#include <vector>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

struct TZipLimits;

// A member asked for by name is not in the container: "The %s was not found".
class EEKONotFoundException : public Exception {
  OXC_CLASS(EEKONotFoundException, Exception)
 public:
  EEKONotFoundException() = default;
  explicit EEKONotFoundException(const UnicodeString& Name);
};

class TEKOSkinFiles : public TObject {
  OXC_CLASS(TEKOSkinFiles, TObject)
 public:
  TEKOSkinFiles();
  ~TEKOSkinFiles() override;
  TEKOSkinFiles(const TEKOSkinFiles&) = delete;
  TEKOSkinFiles& operator=(const TEKOSkinFiles&) = delete;

  // The member's stream at position 0. A missing member raises EEKONotFoundException and changes
  // nothing, unless CreateIfMissing adds it empty.
  TMemoryStream* OpenRead(const UnicodeString& Name, bool CreateIfMissing = false);
  // The member's stream emptied (created at the end when missing), so at position 0.
  TMemoryStream* OpenWrite(const UnicodeString& Name);
  // An empty name is never contained.
  bool Contains(const UnicodeString& Name) const;
  // The member's stream, borrowed, without moving its position; false for a missing member.
  bool TryGetValue(const UnicodeString& Name, TMemoryStream*& Stream) const;
  // False, with no target made, for a missing source; else the target (through OpenWrite) becomes
  // a byte copy of the whole source. A member copied onto itself keeps its bytes.
  bool Copy(const UnicodeString& SourceName, const UnicodeString& TargetName);
  // Frees the member's stream; a missing name is ignored.
  void Remove(const UnicodeString& Name);
  void Clear();

  Integer Count() const noexcept { return static_cast<Integer>(FMembers.size()); }
  // The member names in container order.
  std::vector<UnicodeString> Names() const;
  // "[" + "name; " per member in container order + "]".
  UnicodeString ToString() const override;

  // Replaces the members with the archive's files in archive order; folder entries and empty
  // files are dropped. What the central directory shows to be wrong (not an archive, limits,
  // unsafe or duplicate names after "/" becomes "\", methods, encryption) raises EZipError before
  // anything changes; damage found while inflating raises after the clear, leaving the members
  // read so far. Limits null means the ZIP layer's defaults.
  void LoadFromZip(TStream* Stream, const TZipLimits* Limits = nullptr);
  // Writes every member in container order as a Deflate entry, "\" turned into "/". The names are
  // checked first; the target gets bytes only once the archive is complete, so a refused or failed
  // save leaves it as it was. The container is never changed by a save (positions aside).
  void SaveToZip(TStream* Stream) const;

  // Folds the portrait and landscape view files of each device into the device's general folder
  // where they agree, and moves a portrait file that has a landscape partner up to that folder.
  void NormalizeViewFolders();
  // NormalizeViewFolders, then the save-time optimisation of the members.
  void Optimize();

 private:
  struct TMember {
    UnicodeString Name;
    TOwned<TMemoryStream> Stream;
  };
  using TMemberList = std::list<TMember>;

  TMemoryStream* Add(const UnicodeString& Name, TOwned<TMemoryStream> Stream);
  TMemoryStream* Add(const UnicodeString& Name) { return Add(Name, MakeOwned<TMemoryStream>()); }
  // One optimisation task per member (EKO.Skin.Optimize), run together; returns when all are done.
  void OptimizeMembers();

  TMemberList FMembers;
  std::unordered_map<UnicodeString, TMemberList::iterator> FIndex;
};
