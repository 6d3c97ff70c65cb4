#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/rtl/System.Zip.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"

EEKONotFoundException::EEKONotFoundException(const UnicodeString& Name)
    : Exception(Format(u"The %s was not found", {Name})) {}

TEKOSkinFiles::TEKOSkinFiles() = default;

TEKOSkinFiles::~TEKOSkinFiles() = default;

TMemoryStream* TEKOSkinFiles::Add(const UnicodeString& Name, TOwned<TMemoryStream> Stream) {
  FMembers.push_back(TMember{Name, std::move(Stream)});
  const auto Last = std::prev(FMembers.end());
  try {
    FIndex.emplace(Name, Last);
  } catch (...) {
    FMembers.pop_back();
    throw;
  }
  return Last->Stream.get();
}

TMemoryStream* TEKOSkinFiles::OpenRead(const UnicodeString& Name, bool CreateIfMissing) {
  TMemoryStream* Stream = nullptr;
  if (!TryGetValue(Name, Stream)) {
    if (!CreateIfMissing) throw EEKONotFoundException(Name);
    Stream = Add(Name);
  }
  Stream->SetPosition(0);
  return Stream;
}

TMemoryStream* TEKOSkinFiles::OpenWrite(const UnicodeString& Name) {
  TMemoryStream* Stream = nullptr;
  if (!TryGetValue(Name, Stream)) return Add(Name);
  Stream->Clear();
  return Stream;
}

bool TEKOSkinFiles::Contains(const UnicodeString& Name) const {
  return !Name.empty() && FIndex.contains(Name);
}

bool TEKOSkinFiles::TryGetValue(const UnicodeString& Name, TMemoryStream*& Stream) const {
  const auto Found = FIndex.find(Name);
  if (Found == FIndex.end()) return false;
  Stream = Found->second->Stream.get();
  return true;
}

bool TEKOSkinFiles::Copy(const UnicodeString& SourceName, const UnicodeString& TargetName) {
  TMemoryStream* Source = nullptr;
  if (!TryGetValue(SourceName, Source)) return false;
  // OpenWrite empties the target first, which for a copy onto itself would empty the source.
  if (SourceName == TargetName) return true;
  TMemoryStream* Target = OpenWrite(TargetName);
  if (Source->Size() > 0) {
    Source->SetPosition(0);
    Target->CopyFrom(Source, Source->Size());
  }
  Target->SetPosition(0);
  return true;
}

void TEKOSkinFiles::Remove(const UnicodeString& Name) {
  const auto Found = FIndex.find(Name);
  if (Found == FIndex.end()) return;
  const auto Member = Found->second;
  FIndex.erase(Found);
  FMembers.erase(Member);
}

void TEKOSkinFiles::Clear() {
  FIndex.clear();
  FMembers.clear();
}

std::vector<UnicodeString> TEKOSkinFiles::Names() const {
  std::vector<UnicodeString> Result;
  Result.reserve(FMembers.size());
  for (const TMember& Member : FMembers)
    Result.push_back(Member.Name);
  return Result;
}

UnicodeString TEKOSkinFiles::ToString() const {
  UnicodeString Result = u"[";
  for (const TMember& Member : FMembers)
    Result += Member.Name + u"; ";
  return Result + u"]";
}

namespace {

// The folder part of a member name: everything up to and including the last "\", "/" or ":".
size_t FolderLength(const UnicodeString& Name) {
  const size_t Last = Name.find_last_of(u"\\/:");
  return Last == UnicodeString::npos ? 0 : Last + 1;
}

Char AsciiLower(Char C) {
  return C >= u'A' && C <= u'Z' ? static_cast<Char>(C + (u'a' - u'A')) : C;
}

// Equal length, ASCII letters compared without regard to case, everything else exactly.
bool SameFolder(const UnicodeString& Name, size_t Length, const UnicodeString& Folder) {
  if (Length != Folder.size()) return false;
  for (size_t I = 0; I < Length; ++I)
    if (AsciiLower(Name[I]) != AsciiLower(Folder[I])) return false;
  return true;
}

bool SameBytes(TMemoryStream* A, TMemoryStream* B) {
  const Int64 Size = A->Size();
  if (Size != B->Size()) return false;
  return Size == 0 || std::memcmp(A->Memory(), B->Memory(), static_cast<size_t>(Size)) == 0;
}

}  // namespace

void TEKOSkinFiles::NormalizeViewFolders() {
  for (Byte Device = 1; Device <= 3; ++Device) {
    const UnicodeString Portrait = TEKOViewTarget::ToPath(TEKOViewTarget::Create(Device, 1));
    const UnicodeString Landscape = TEKOViewTarget::ToPath(TEKOViewTarget::Create(Device, 2));
    const UnicodeString General = TEKOViewTarget::ToPath(TEKOViewTarget::Create(Device, 0));
    // A snapshot of the names: the walk below adds and removes members. A name that is gone by
    // the time the walk reaches it is skipped.
    for (const UnicodeString& Name : Names()) {
      const size_t Folder = FolderLength(Name);
      if (!SameFolder(Name, Folder, Portrait)) continue;
      TMemoryStream* Member = nullptr;
      if (!TryGetValue(Name, Member)) continue;
      const UnicodeString FileName = Name.substr(Folder);
      TMemoryStream* Partner = nullptr;
      if (!TryGetValue(Landscape + FileName, Partner)) continue;
      const bool Equal = SameBytes(Member, Partner);
      // The portrait content moves to the general folder before anything is removed; the
      // exact-name removal below may miss a mixed-case member, which then simply stays.
      TMemoryStream* Target = OpenWrite(General + FileName);
      if (Member->Size() > 0) Target->WriteBuffer(Member->Memory(), Member->Size());
      Target->SetPosition(0);
      Remove(Portrait + FileName);
      if (Equal) Remove(Landscape + FileName);
    }
  }
}

void TEKOSkinFiles::LoadFromZip(TStream* Stream, const TZipLimits* Limits) {
  // Opening the reader checks the directory against the limits; what else the directory shows
  // is checked here, all of it before the clear, so a refused archive leaves the members alone.
  // libzip takes an empty source (nothing from the position on) for an empty archive; for a skin
  // it is no archive at all, and loading it must not throw the members away.
  if (Stream->Size() - Stream->Position() <= 0) throw EZipError(zcNotAnArchive, UnicodeString());
  TZipReader Reader(Stream, Limits ? *Limits : ZipLimits());
  std::vector<std::pair<Integer, UnicodeString>> Kept;
  std::unordered_set<UnicodeString> Seen;
  for (Integer Index = 0; Index < Reader.Count(); ++Index) {
    const TZipEntry& Entry = Reader.Entry(Index);
    // Folder entries and empty files carry nothing and are dropped unread.
    if (Entry.Size <= 0 || Entry.IsFolder) continue;
    UnicodeString Name = Entry.Name;
    for (Char& C : Name)
      if (C == u'/') C = u'\\';
    CheckZipMemberName(Name);
    Reader.CheckReadable(Index);
    if (!Seen.insert(Name).second) throw EZipError(zcDuplicateName, Name);
    Kept.emplace_back(Index, std::move(Name));
  }
  Clear();
  // Damage that only inflating shows raises from here on, leaving the members read so far.
  for (auto& [Index, Name] : Kept)
    Add(Name, Reader.ReadEntry(Index));
}

void TEKOSkinFiles::SaveToZip(TStream* Stream) const {
  // The writer takes every member's bytes and checks every name before the target sees a byte.
  TZipWriter Writer;
  for (const TMember& Member : FMembers) {
    UnicodeString Name = Member.Name;
    for (Char& C : Name)
      if (C == u'\\') C = u'/';
    Writer.Add(Name, Member.Stream.get());
  }
  Writer.SaveToStream(Stream);
}

void TEKOSkinFiles::Optimize() {
  NormalizeViewFolders();
  OptimizeMembers();
}

void TEKOSkinFiles::OptimizeMembers() {
  if (FMembers.empty()) return;
  // Each task has its member's stream alone; nothing adds or removes a member until all are done.
  auto Group = MakeOwned<TOXCTaskGroup>();
  Group->Initialize();
  for (TMember& Member : FMembers)
    Group->Add(CreateObject<TEKOOptimizeStream>(Member.Stream.get(), Member.Name));
  Group->Run(true);
}
