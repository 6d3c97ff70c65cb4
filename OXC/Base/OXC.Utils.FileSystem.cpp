#include "OXC/Base/OXC.Utils.FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.Events.h"

namespace {

constexpr Char LongPathPrefix[] = u"\\\\?\\";
constexpr Char LongUNCPrefix[] = u"\\\\?\\UNC\\";

bool IsPathDelimiter(Char C) noexcept {
  return C == u'\\' || C == u'/';
}

// Delimiters that end a drive or folder part.
bool IsNameDelimiter(Char C) noexcept {
  return C == u'\\' || C == u'/' || C == u':';
}

Char AsciiUpper(Char C) noexcept {
  return C >= u'a' && C <= u'z' ? static_cast<Char>(C - 32) : C;
}

bool StartsWithAsciiText(const UnicodeString& Text, std::u16string_view Prefix) noexcept {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t I = 0; I < Prefix.size(); ++I)
    if (AsciiUpper(Text[I]) != AsciiUpper(Prefix[I])) return false;
  return true;
}

// Keeps the reason where GetLastError finds it, as the system's own calls would.
void KeepError(int Error) noexcept {
  SetLastError(static_cast<Cardinal>(Error));
}

// The UTF-8 name for the system; false (ENOENT) for names it cannot take.
bool ToSystemName(const UnicodeString& FileName, std::string& Name) {
  const UnicodeString Path = oxSystemPath(FileName);
  if (Path.empty() || Path.find(u'\0') != UnicodeString::npos) {
    KeepError(ENOENT);
    return false;
  }
  Name = StringToUTF8(Path);
  return true;
}

// The entry's own name: the last component, trailing delimiters left out.
UnicodeString LastComponent(const UnicodeString& Path) {
  std::size_t End = Path.size();
  while (End > 1 && IsPathDelimiter(Path[End - 1]))
    --End;
  std::size_t Start = End;
  while (Start > 0 && !IsPathDelimiter(Path[Start - 1]))
    --Start;
  return Path.substr(Start, End - Start);
}

Cardinal AttributesOf(const struct statx& St, const UnicodeString& Name) {
  Cardinal A = 0;
  if (S_ISDIR(St.stx_mode)) A |= FILE_ATTRIBUTE_DIRECTORY;
  if ((St.stx_mode & S_IWUSR) == 0) A |= FILE_ATTRIBUTE_READONLY;
  if (!Name.empty() && Name[0] == u'.' && Name != u"." && Name != u"..") A |= FILE_ATTRIBUTE_HIDDEN;
  return A ? A : FILE_ATTRIBUTE_NORMAL;
}

// The entry's record. A link reports what it points to; a dangling one reports itself. Folders have
// size 0, as the system of the stored formats reports them.
bool StatEntry(int DirFd, const char* Name, const UnicodeString& EntryName, TOXCFindData& Data) {
  constexpr unsigned Mask = STATX_BASIC_STATS | STATX_BTIME;
  struct statx St;
  if (::statx(DirFd, Name, AT_SYMLINK_NOFOLLOW, Mask, &St) != 0) {
    KeepError(errno);
    return false;
  }
  Data.IsLink = S_ISLNK(St.stx_mode);
  if (Data.IsLink) {
    struct statx Target;
    if (::statx(DirFd, Name, 0, Mask, &Target) == 0) St = Target;
  }
  Data.Name = EntryName;
  Data.Attributes = AttributesOf(St, EntryName);
  Data.Size = S_ISDIR(St.stx_mode) ? 0 : static_cast<Int64>(St.stx_size);
  Data.LastAccessTime = St.stx_atime.tv_sec;
  Data.LastWriteTime = St.stx_mtime.tv_sec;
  Data.CreationTime = (St.stx_mask & STATX_BTIME) ? St.stx_btime.tv_sec : St.stx_mtime.tv_sec;
  return true;
}

bool HasWildcards(const UnicodeString& Pattern) noexcept {
  return Pattern.find_first_of(u"*?") != UnicodeString::npos;
}

// "*" any run, "?" any one character, case ignored; "*.*" matches every name, as the stored
// patterns expect.
bool MatchesPattern(const UnicodeString& Pattern, const UnicodeString& Name) {
  if (Pattern == u"*" || Pattern == u"*.*") return true;
  std::size_t P = 0, N = 0, StarP = UnicodeString::npos, StarN = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && Pattern[P] == u'*') {
      StarP = P++;
      StarN = N;
    } else if (P < Pattern.size() &&
               (Pattern[P] == u'?' || oxUpperCaseChar(Pattern[P]) == oxUpperCaseChar(Name[N]))) {
      ++P;
      ++N;
    } else if (StarP != UnicodeString::npos) {
      P = StarP + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == u'*')
    ++P;
  return P == Pattern.size();
}

bool IsDotEntry(const UnicodeString& Name) noexcept {
  return Name == u"." || Name == u"..";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One search of a folder for a pattern: the folder's entries matched one by one, or, for a pattern
// without wildcards, the one entry of that name.
struct TOXCDirectorySearch {
  DIR* Dir = nullptr;
  UnicodeString Pattern;
  std::string Single;  // the full UTF-8 name, for a pattern without wildcards
  bool SingleDone = false;

  ~TOXCDirectorySearch() {
    if (Dir) ::closedir(Dir);
  }

  // Starts on the system form of folder + pattern; Folder receives its folder with "/".
  bool Open(const UnicodeString& Joined, UnicodeString& Folder) {
    const std::size_t Slash = Joined.rfind(u'/');
    Folder = Slash == UnicodeString::npos ? UnicodeString() : Joined.substr(0, Slash + 1);
    Pattern = Joined.substr(Folder.size());
    if (Pattern.empty() || Joined.find(u'\0') != UnicodeString::npos) {
      KeepError(ENOENT);
      return false;
    }
    if (!HasWildcards(Pattern)) {
      Single = StringToUTF8(Joined);
      return true;
    }
    Dir = ::opendir(Folder.empty() ? "." : StringToUTF8(Folder).c_str());
    if (!Dir) KeepError(errno);
    return Dir != nullptr;
  }

  // The next entry that matches the pattern, whatever its kind.
  bool Next(TOXCFindData& Data) {
    if (!Dir) {
      if (SingleDone) return false;
      SingleDone = true;
      return StatEntry(AT_FDCWD, Single.c_str(), Pattern, Data);
    }
    for (;;) {
      errno = 0;
      const dirent* Entry = ::readdir(Dir);
      if (!Entry) {
        KeepError(errno ? errno : ENOENT);
        return false;
      }
      const UnicodeString Name = UTF8ToString(Entry->d_name);
      // An entry that went between listing and asking is passed over.
      if (MatchesPattern(Pattern, Name) && StatEntry(::dirfd(Dir), Entry->d_name, Name, Data)) return true;
    }
  }
};

struct TOXCFindAccess {
  static TOXCDirectorySearch* Search(TOXCFindFileInfo& Info) { return Info.FHandle.get(); }
  static bool Open(TOXCFindFileInfo& Info, const UnicodeString& Folder, const UnicodeString& Pattern) {
    Info.FHandle = std::make_unique<TOXCDirectorySearch>();
    if (Info.FHandle->Open(oxSystemPath(Folder + Pattern), Info.Path)) return true;
    Info.FHandle.reset();
    return false;
  }
};

TOXCFindFileInfo::TOXCFindFileInfo() = default;
TOXCFindFileInfo::~TOXCFindFileInfo() = default;

namespace {

// Moves the search to its next accepted entry.
bool AdvanceSearch(TOXCFindFileInfo& Info) {
  TOXCDirectorySearch* Search = TOXCFindAccess::Search(Info);
  if (!Search) return false;
  while (Search->Next(Info.FindData)) {
    Info.FileName = Info.FindData.Name;
    Info.Kind = (Info.FindData.Attributes & FILE_ATTRIBUTE_DIRECTORY) ? fkFolder : fkFile;
    if (IsDotEntry(Info.FileName) || (Info.FindData.Attributes & FILE_ATTRIBUTE_SYSTEM)) continue;
    if (!Info.Kinds.Contains(Info.Kind)) continue;
    if (Info.Kind == fkFolder || Info.Masks.empty() ||
        oxFileExtInMasks(Info.Masks, oxExtractFileExt(Info.FileName, false)))
      return true;
  }
  return false;
}

// The first entry of a raw search other than "." and "..", with the folder it was found in.
bool FirstEntry(const UnicodeString& FileName, bool FilesOnly, TOXCFindData& Data, UnicodeString& Folder) {
  TOXCDirectorySearch Search;
  if (!Search.Open(oxSystemPath(FileName), Folder)) return false;
  while (Search.Next(Data))
    if (!IsDotEntry(Data.Name) && !(FilesOnly && (Data.Attributes & FILE_ATTRIBUTE_DIRECTORY))) return true;
  return false;
}

bool StatPath(const UnicodeString& FileName, TOXCFindData& Data) {
  std::string Name;
  return ToSystemName(FileName, Name) &&
         StatEntry(AT_FDCWD, Name.c_str(), LastComponent(oxSystemPath(FileName)), Data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The long-path rule

UnicodeString oxIncludeLongPathPrefix(const UnicodeString& Path) {
  if (static_cast<Integer>(Path.size()) < oxMaxShortPath || StartsWithAsciiText(Path, LongPathPrefix))
    return Path;
  if (oxIsUNCPath(Path)) return LongUNCPrefix + Path.substr(2);
  return LongPathPrefix + Path;
}

UnicodeString oxExcludeLongPathPrefix(const UnicodeString& Path) {
  if (StartsWithAsciiText(Path, LongUNCPrefix)) return u"\\\\" + Path.substr(8);
  if (StartsWithAsciiText(Path, LongPathPrefix)) return Path.substr(4);
  return Path;
}

UnicodeString oxSystemPath(const UnicodeString& Path) {
  // The rule and its undoing leave every name as it came, except that a prefix the caller wrote
  // goes: the system here takes names of any length without one.
  return oxPathToSlashes(oxExcludeLongPathPrefix(oxIncludeLongPathPrefix(Path)));
}

// ---------------------------------------------------------------------------------------------
// Path routines

Boolean oxIsURL(const Char* Chars, Integer Length) noexcept {
  if (!Chars || Length < 4) return false;
  Integer I = 0;
  while (I < Length && ((Chars[I] >= u'a' && Chars[I] <= u'z') || (Chars[I] >= u'A' && Chars[I] <= u'Z') ||
                        (Chars[I] >= u'0' && Chars[I] <= u'9')))
    ++I;
  return I + 2 < Length && Chars[I] == u':' && Chars[I + 1] == Chars[I + 2] && IsPathDelimiter(Chars[I + 1]);
}

Boolean oxIsUNCPath(const UnicodeString& Path) noexcept {
  return Path.size() >= 2 && Path[0] == u'\\' && Path[1] == u'\\';
}

UnicodeString oxExpandFileName(const UnicodeString& FileName) {
  UnicodeString R = FileName;
  if (R.find(u".\\") != UnicodeString::npos || R.find(u"./") != UnicodeString::npos) {
    UnicodeString Path = oxSystemPath(FileName);
    if (Path.empty() || Path[0] != u'/') {
      const UnicodeString Current = oxGetCurrentDir();
      if (Current.empty()) return R;
      Path = Current + Path;
    }
    // "." and ".." resolved by text, as the system's full-name query does; ".." stops at the root.
    std::vector<UnicodeString> Parts;
    std::size_t I = 0;
    while (I <= Path.size()) {
      std::size_t J = Path.find(u'/', I);
      if (J == UnicodeString::npos) J = Path.size();
      UnicodeString Part = Path.substr(I, J - I);
      if (Part == u"..") {
        if (!Parts.empty()) Parts.pop_back();
      } else if (!Part.empty() && Part != u".") {
        Parts.push_back(std::move(Part));
      }
      I = J + 1;
    }
    R.clear();
    for (const UnicodeString& Part : Parts)
      R += u'/' + Part;
    if (R.empty() || IsPathDelimiter(FileName.back())) R += u'/';
  }
  // A "~" marks a short 8.3 name elsewhere; here every existing name is already its long form.
  return R;
}

UnicodeString oxValidateFileName(const UnicodeString& FileName, Char Replacement) {
  UnicodeString R;
  R.reserve(FileName.size());
  for (Char C : FileName) {
    if (C == u'"')
      R += u'\'';
    else if (std::u16string_view(u"\\<>*:?|/").find(C) != std::u16string_view::npos) {
      if (Replacement != 0) R += Replacement;
    } else if (C >= 0x20)
      R += C;
  }
  std::size_t Start = 0;
  while (Start < R.size() && (R[Start] == u' ' || R[Start] == u'.'))
    ++Start;
  std::size_t End = R.size();
  while (End > Start && R[End - 1] == u' ')
    --End;
  R = R.substr(Start, End - Start);
  if (static_cast<Integer>(R.size()) >= oxMaxShortPath) {
    R.resize(oxMaxShortPath);
    // Half a character is no character: a pair cut in two loses its first half too.
    if (oxIsHighSurrogate(R.back())) R.pop_back();
  }
  return R;
}

UnicodeString oxPathToBackslashes(const UnicodeString& Path) {
  UnicodeString R = Path;
  for (Char& C : R)
    if (C == u'/') C = u'\\';
  return R;
}

UnicodeString oxPathToSlashes(const UnicodeString& Path) {
  UnicodeString R = Path;
  for (Char& C : R)
    if (C == u'\\') C = u'/';
  return R;
}

namespace {

// Where the part that can hold an extension ends: before a URL's query, else at the name's end.
Integer ExtensionEnd(const UnicodeString& FileName) {
  Integer End = static_cast<Integer>(FileName.size());
  if (oxIsURL(FileName)) {
    const std::size_t Query = FileName.rfind(u'?');
    if (Query != UnicodeString::npos) End = static_cast<Integer>(Query);
  }
  return End;
}

constexpr const Char* ExtensionDelimiters = u" .\\/:";

}  // namespace

Boolean oxFindFileExt(const UnicodeString& FileName, Integer& Start, Integer& End, Boolean DoubleExt) {
  End = ExtensionEnd(FileName);
  const Integer P = oxLastDelimiter(ExtensionDelimiters, FileName, End);
  if (P == 0 || FileName[P - 1] != u'.') {
    Start = 0;
    return false;
  }
  Start = P;
  if (DoubleExt) {
    const Integer Q = oxLastDelimiter(ExtensionDelimiters, FileName, P - 1);
    if (Q > 0 && FileName[Q - 1] == u'.') Start = Q;
  }
  return true;
}

UnicodeString oxExtractFileExt(const UnicodeString& FileName, Boolean DoubleExt) {
  Integer Start, End;
  if (!oxFindFileExt(FileName, Start, End, DoubleExt)) return {};
  return FileName.substr(Start - 1, End - Start + 1);
}

UnicodeString oxExtractFileFormat(const UnicodeString& FileName) {
  const UnicodeString Ext = oxExtractFileExt(FileName, false);
  return Ext.empty() ? UnicodeString() : oxUpperCase(Ext.substr(1));
}

UnicodeString oxChangeFileExt(const UnicodeString& FileName, const UnicodeString& NewExt, Boolean DoubleExt) {
  Integer Start, End;
  if (oxFindFileExt(FileName, Start, End, DoubleExt))
    return FileName.substr(0, Start - 1) + NewExt + FileName.substr(End);
  // Without an extension the new one goes where an extension would end, so a URL keeps its query
  // behind it.
  return FileName.substr(0, End) + NewExt + FileName.substr(End);
}

UnicodeString oxExtractFileNameWithoutExt(const UnicodeString& FileName) {
  return oxChangeFileExt(oxExtractFileName(FileName), UnicodeString(), false);
}

UnicodeString oxExtractFileName(const UnicodeString& Path) {
  return Path.substr(oxLastDelimiter(u":\\/", Path));
}

UnicodeString oxExtractFilePath(const UnicodeString& Path) {
  return Path.substr(0, oxLastDelimiter(u":\\/", Path));
}

UnicodeString oxExtractFileDir(const UnicodeString& Path) {
  const Integer P = oxLastDelimiter(u":\\/", Path);
  if (P > 1 && IsPathDelimiter(Path[P - 1]) && !IsNameDelimiter(Path[P - 2])) return Path.substr(0, P - 1);
  return Path.substr(0, P);
}

UnicodeString oxExtractLastPathParts(const UnicodeString& Path, Integer Count) {
  if (Path.empty() || Count <= 0) return {};
  std::size_t End = Path.size();
  while (End > 0 && IsPathDelimiter(Path[End - 1]))
    --End;
  std::size_t Start = End;
  Integer Parts = 0;
  while (Start > 0) {
    while (Start > 0 && !IsPathDelimiter(Path[Start - 1]))
      --Start;
    if (++Parts == Count) break;
    std::size_t Before = Start;
    while (Before > 0 && IsPathDelimiter(Path[Before - 1]))
      --Before;
    if (Before == 0) break;  // only leading delimiters are left
    Start = Before;
  }
  return Path.substr(Start, End - Start);
}

UnicodeString oxIncludeTrailingPathDelimiter(const UnicodeString& Path) {
  if (Path.empty() || IsPathDelimiter(Path.back())) return Path;
  return Path + u'/';
}

Boolean oxFileExtInMasks(const UnicodeString& Masks, const UnicodeString& Ext) {
  if (Masks.size() < 3 || Ext.empty() || Ext.size() >= Masks.size()) return false;
  return oxPos(u"*" + Ext + u";", Masks, true) > 0;
}

Integer oxLastDelimiter(const UnicodeString& Delimiters, const UnicodeString& Text) {
  return oxLastDelimiter(Delimiters, Text, static_cast<Integer>(Text.size()));
}

Integer oxLastDelimiter(const UnicodeString& Delimiters, const UnicodeString& Text, Integer UpTo) {
  for (Integer I = std::min<Integer>(UpTo, static_cast<Integer>(Text.size())); I >= 1; --I)
    if (Delimiters.find(Text[I - 1]) != UnicodeString::npos) return I;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The process's folders

UnicodeString oxSelfFileName() {
  std::vector<char> Buffer(4096);
  for (;;) {
    const ssize_t N = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) {
      KeepError(errno);
      return {};
    }
    if (static_cast<std::size_t>(N) < Buffer.size()) return UTF8ToString(std::string_view(Buffer.data(), N));
    Buffer.resize(Buffer.size() * 2);
  }
}

UnicodeString oxSelfPath() {
  return oxIncludeTrailingPathDelimiter(oxExtractFilePath(oxSelfFileName()));
}

UnicodeString oxGetCurrentDir() {
  std::vector<char> Buffer(4096);
  while (!::getcwd(Buffer.data(), Buffer.size())) {
    if (errno != ERANGE) {
      KeepError(errno);
      return {};
    }
    Buffer.resize(Buffer.size() * 2);
  }
  return oxIncludeTrailingPathDelimiter(UTF8ToString(Buffer.data()));
}

Boolean oxSetCurrentDir(const UnicodeString& Path) {
  std::string Name;
  if (!ToSystemName(Path, Name)) return false;
  if (::chdir(Name.c_str()) == 0) return true;
  KeepError(errno);
  return false;
}

UnicodeString oxGetTempPath() {
  const char* Dir = std::getenv("TMPDIR");
  return oxIncludeTrailingPathDelimiter(UTF8ToString(Dir && *Dir ? Dir : "/tmp"));
}

UnicodeString oxGetTempFileName(const UnicodeString& Prefix) {
  std::string Template = StringToUTF8(oxSystemPath(oxGetTempPath() + Prefix)) + "XXXXXX.tmp";
  const int Fd = ::mkstemps(Template.data(), 4);
  if (Fd < 0) RaiseLastOSError(errno);
  ::close(Fd);
  return UTF8ToString(Template);
}

// ---------------------------------------------------------------------------------------------
// Files

TOXCFileCreateParams oxFileCreateParams(Cardinal Mode, Boolean OpenAlways) noexcept {
  using P = TOXCFileCreateParams;
  TOXCFileCreateParams R;
  if ((Mode & fmCreate) == fmCreate) {
    // A created file is never shared, whatever sharing the mode names.
    R.Access = P::GenericRead | P::GenericWrite;
    R.Sharing = 0;
    R.Disposition = P::CreateAlways;
    return R;
  }
  static constexpr Cardinal Access[4] = {P::GenericRead, P::GenericWrite, P::GenericRead | P::GenericWrite,
                                         0};
  static constexpr Cardinal Sharing[16] = {0, 0, P::ShareRead, P::ShareWrite, P::ShareRead | P::ShareWrite};
  R.Access = Access[Mode & 3];
  R.Sharing = Sharing[(Mode >> 4) & 0xF];
  R.Disposition = OpenAlways ? P::OpenAlways : P::OpenExisting;
  return R;
}

THandle oxFileCreate(const UnicodeString& FileName, Cardinal Mode, Cardinal Flags, Boolean OpenAlways) {
  (void)Flags;
  using P = TOXCFileCreateParams;
  const TOXCFileCreateParams Params = oxFileCreateParams(Mode, OpenAlways);
  int OpenFlags = O_CLOEXEC;
  switch (Params.Access) {
    case P::GenericRead:
      OpenFlags |= O_RDONLY;
      break;
    case P::GenericWrite:
      OpenFlags |= O_WRONLY;
      break;
    case P::GenericRead | P::GenericWrite:
      OpenFlags |= O_RDWR;
      break;
    default:
      KeepError(EINVAL);
      return INVALID_HANDLE_VALUE;
  }
  if (Params.Disposition == P::CreateAlways) OpenFlags |= O_CREAT | O_TRUNC;
  if (Params.Disposition == P::OpenAlways) OpenFlags |= O_CREAT;
  std::string Name;
  if (!ToSystemName(FileName, Name)) return INVALID_HANDLE_VALUE;
  int Fd;
  do
    Fd = ::open(Name.c_str(), OpenFlags, static_cast<mode_t>(DefaultFileRights));
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    KeepError(errno);
    return INVALID_HANDLE_VALUE;
  }
  // A folder opens for reading here; as a file it is of no use.
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
    ::close(Fd);
    KeepError(EISDIR);
    return INVALID_HANDLE_VALUE;
  }
  return static_cast<THandle>(Fd);
}

Cardinal oxFileGetAttr(const UnicodeString& FileName) {
  TOXCFindData Data;
  return StatPath(FileName, Data) ? Data.Attributes : INVALID_FILE_ATTRIBUTES;
}

Boolean oxFileGetAttr(const UnicodeString& FileName, Cardinal& Attributes) {
  Attributes = oxFileGetAttr(FileName);
  return Attributes != INVALID_FILE_ATTRIBUTES;
}

Boolean oxFileExists(const UnicodeString& FileName) {
  const Cardinal A = oxFileGetAttr(FileName);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Boolean oxFileSetAttr(const UnicodeString& FileName, Cardinal Attributes) {
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    KeepError(EINVAL);
    return false;
  }
  std::string Name;
  struct stat St;
  if (!ToSystemName(FileName, Name)) return false;
  if (::stat(Name.c_str(), &St) != 0) {
    KeepError(errno);
    return false;
  }
  mode_t Mode = St.st_mode & 07777;
  Mode = (Attributes & FILE_ATTRIBUTE_READONLY) ? (Mode & ~mode_t(0222)) : (Mode | S_IWUSR);
  if (::chmod(Name.c_str(), Mode) == 0) return true;
  KeepError(errno);
  return false;
}

Int64 oxFileSize(const UnicodeString& FileName) {
  TOXCFindData Data;
  if (StatPath(FileName, Data)) return Data.Size;
  UnicodeString FullName;
  Int64 Size = 0;
  return oxFindFile(FileName, FullName, Size) ? Size : 0;
}

Boolean oxFileDelete(const UnicodeString& FileName) {
  std::string Name;
  if (!ToSystemName(FileName, Name)) return false;
  if (::unlink(Name.c_str()) == 0) return true;
  KeepError(errno);
  return false;
}

Boolean oxDeleteFiles(const TOXCStringList* FileNames) {
  Boolean All = true;
  if (!FileNames) return All;
  for (Integer I = 0; I < FileNames->Count(); ++I)
    if (!oxFileDelete(FileNames->GetString(I))) All = false;
  return All;
}

Boolean oxFileGetInfo(const UnicodeString& FileName, TOXCFileInfo& Info) {
  Info.Clear();
  TOXCFindData Data;
  UnicodeString Folder;
  if (!FirstEntry(FileName, false, Data, Folder)) return false;
  Info.Attributes = Data.Attributes;
  Info.CreationTime = oxFileTimeToDateTime(Data.CreationTime);
  Info.LastAccessTime = oxFileTimeToDateTime(Data.LastAccessTime);
  Info.LastWriteTime = oxFileTimeToDateTime(Data.LastWriteTime);
  Info.Size = Data.Size;
  return true;
}

Boolean oxFindFile(const UnicodeString& FileName, UnicodeString& FullName, Int64& Size) {
  TOXCFindData Data;
  UnicodeString Folder;
  if (!FirstEntry(FileName, true, Data, Folder)) return false;
  FullName = Folder + Data.Name;
  Size = Data.Size;
  return true;
}

void oxClearPathBuffer(TOXCPathBuffer& Buffer) noexcept {
  Buffer.fill(0);
}

TDateTime oxFileTimeToDateTime(Int64 UnixTime) {
  const time_t T = static_cast<time_t>(UnixTime);
  struct tm Local;
  if (static_cast<Int64>(T) != UnixTime || !::localtime_r(&T, &Local)) return 0;
  const Integer Year = Local.tm_year + 1900;
  if (Year < 1980 || Year > 2107) return 0;
  // The DOS form keeps seconds halved: 0 to 58 in steps of 2.
  const Word Sec = static_cast<Word>(std::min(Local.tm_sec / 2 * 2, 58));
  TDateTime Day, Clock;
  if (!TryEncodeDate(static_cast<Word>(Year), static_cast<Word>(Local.tm_mon + 1),
                     static_cast<Word>(Local.tm_mday), Day) ||
      !TryEncodeTime(static_cast<Word>(Local.tm_hour), static_cast<Word>(Local.tm_min), Sec, 0, Clock))
    return 0;
  return Day + Clock;
}

// ---------------------------------------------------------------------------------------------
// Enumeration

Boolean oxFindFirst(const UnicodeString& Folder, const UnicodeString& Masks, const UnicodeString& Pattern,
                    TOwned<TOXCFindFileInfo>& Search, TOXCFileKinds Kinds) {
  Search.reset();
  if (Kinds.Empty()) return false;
  auto Info = MakeOwned<TOXCFindFileInfo>();
  Info->Masks = Masks;
  Info->Kinds = Kinds;
  if (!TOXCFindAccess::Open(*Info, Folder, Pattern) || !AdvanceSearch(*Info)) return false;
  Search = std::move(Info);
  return true;
}

Boolean oxFindNext(TOwned<TOXCFindFileInfo>& Search) {
  if (!Search) return false;
  if (AdvanceSearch(*Search)) return true;
  Search.reset();
  return false;
}

void oxFindClose(TOwned<TOXCFindFileInfo>& Search) {
  Search.reset();
}

void oxWalkFiles(const UnicodeString& Folder, const UnicodeString& Masks, TOXCFileKinds Kinds,
                 Boolean Recursive, const TOXCWalkFilesProc& Proc) {
  const UnicodeString Path = oxIncludeTrailingPathDelimiter(Folder);
  TOwned<TOXCFindFileInfo> Search;
  if (Recursive && oxFindFirst(Path, {}, u"*", Search, {fkFolder})) {
    // A linked folder may lead back up the tree: it is reported, never entered.
    do
      if (!Search->FindData.IsLink) oxWalkFiles(Search->FullFileName(), Masks, Kinds, true, Proc);
    while (oxFindNext(Search));
  }
  if (oxFindFirst(Path, Masks, u"*", Search, Kinds)) {
    do
      Proc(*Search);
    while (oxFindNext(Search));
  }
}

void oxEnumFiles(const UnicodeString& Folder, const UnicodeString& Masks, const TOXCEnumFilesProc& Proc,
                 Pointer Data) {
  oxWalkFiles(Folder, Masks, {fkFile}, false,
              [&](const TOXCFindFileInfo& Entry) { Proc(Entry.FullFileName(), Data); });
}

// ---------------------------------------------------------------------------------------------
// File streams

TOXCFileStream::TOXCFileStream(THandle AHandle, const UnicodeString& AFileName)
    : THandleStream(AHandle), FFileName(AFileName) {
  if (FHandle == INVALID_HANDLE_VALUE)
    throw EFOpenError(SysConst::SFOpenErrorEx,
                      {AFileName, SysErrorMessage(static_cast<Integer>(GetLastError()))});
}

TOXCFileStream::TOXCFileStream(const UnicodeString& AFileName, Word Mode)
    : TOXCFileStream(oxFileCreate(AFileName, Mode, 0, false), AFileName) {}

TOXCFileStream::~TOXCFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) FileClose(FHandle);
}

Boolean TOXCFileStream::TryCreate(const UnicodeString& AFileName, Word Mode, TOwned<TOXCFileStream>& Stream) {
  Stream.reset();
  const THandle Handle = oxFileCreate(AFileName, Mode, 0, false);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  // The descriptor closes again when making the stream fails.
  TFileDescriptor Owner(static_cast<int>(Handle));
  Stream = MakeOwned<TOXCFileStream>(Handle, AFileName);
  Owner.Release();
  return true;
}

TOXCBufferedFileStream::TOXCBufferedFileStream(const UnicodeString& AFileName, Word Mode, Integer BufferSize)
    : TOXCBufferedStream(CreateObject<TOXCFileStream>(AFileName, Mode), true, BufferSize) {}

TOXCBufferedFileStream::TOXCBufferedFileStream(TStream* AStream, Integer BufferSize)
    : TOXCBufferedStream(AStream, true, BufferSize) {}

// The parameter is made after the object's memory, so a failed allocation leaves the stream with
// the caller's owner; from here the wrapper owns it, also when the rest of its making fails.
TOXCBufferedFileStream::TOXCBufferedFileStream(TOwned<TStream> AStream, Integer BufferSize)
    : TOXCBufferedStream(AStream.release(), true, BufferSize) {}

Boolean TOXCBufferedFileStream::TryCreate(const UnicodeString& AFileName, Word Mode,
                                          TOwned<TOXCBufferedFileStream>& Stream) {
  Stream.reset();
  TOwned<TOXCFileStream> File;
  if (!TOXCFileStream::TryCreate(AFileName, Mode, File)) return false;
  Stream = MakeOwned<TOXCBufferedFileStream>(TOwned<TStream>(std::move(File)), DefaultBufferSize);
  return true;
}

int TOXCBufferedFileStream::FileError() const noexcept {
  const auto* File = dynamic_cast<const THandleStream*>(Stream());
  return File ? File->LastError() : 0;
}

// ---------------------------------------------------------------------------------------------
// Reading and replacing whole files, and their errors.

Boolean TOXCFileResult::Missing() const noexcept {
  return Step == Name || (Step == Open && (Error == ENOENT || Error == ENOTDIR));
}

namespace {

UnicodeString StepText(TOXCFileResult::TStep Step) {
  using R = TOXCFileResult;
  switch (Step) {
    case R::Done:
      break;
    case R::Name:
      return u"The name";
    case R::Resolve:
      return u"Resolving the link";
    case R::Check:
      return u"Replacing";
    case R::Open:
      return u"Opening";
    case R::Create:
      return u"Creating";
    case R::Read:
      return u"Reading";
    case R::Write:
      return u"Writing";
    case R::Sync:
      return u"Syncing";
    case R::Rename:
      return u"Renaming";
  }
  return u"The operation";
}

}  // namespace

UnicodeString oxFileErrorMessage(const UnicodeString& Lead, const UnicodeString& FileName,
                                 const TOXCFileResult& Failure) {
  const UnicodeString Detail = StepText(Failure.Step) + u" failed: " + SysErrorMessage(Failure.Error);
  if (Lead.find(u"%s") != UnicodeString::npos) return Format(Lead, {FileName, Detail});
  return Lead + u": \"" + FileName + u"\". " + Detail;
}

TOXCFileResult oxOpenFileForRead(const UnicodeString& FileName, TOwned<TOXCBufferedFileStream>& Stream) {
  Stream.reset();
  std::string Name;
  if (!ToSystemName(FileName, Name)) return {TOXCFileResult::Name, ENOENT};
  if (!TOXCBufferedFileStream::TryCreate(FileName, fmOpenRead | fmShareDenyNone, Stream))
    return {TOXCFileResult::Open, static_cast<int>(GetLastError())};
  return {};
}

namespace {

bool IsDigits(std::string_view Text) noexcept {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

std::string FolderOf(const std::string& Name) {
  const size_t P = Name.rfind('/');
  if (P == std::string::npos) return ".";
  return P == 0 ? "/" : Name.substr(0, P);
}

// The start of the temporary names of a target: "<name>.~", the name cut to 32 bytes (never inside
// a UTF-8 sequence), so that "<start><pid>.<n>" stays far below the 255 bytes a name may have.
std::string TempStart(const std::string& Target) {
  constexpr size_t Kept = 32;
  std::string Base = Target.substr(Target.rfind('/') + 1);
  if (Base.size() > Kept) {
    size_t Cut = Kept;
    while (Cut > 0 && (static_cast<unsigned char>(Base[Cut]) & 0xC0) == 0x80)
      --Cut;
    Base.resize(Cut);
  }
  return Base + ".~";
}

// Removes the temporary files that saves of the target left when their process ended half-way:
// "<start><pid>.<n>" whose process is gone. The writer holds a lock on its file, so one of a process
// that is alive in another pid namespace (where its id means nothing here) stays too.
void RemoveLeftovers(const std::string& Folder, const std::string& Start) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return;
  const pid_t Self = ::getpid();
  while (const dirent* Entry = ::readdir(Dir)) {
    const std::string_view Name(Entry->d_name);
    if (!Name.starts_with(Start)) continue;
    const std::string_view Rest = Name.substr(Start.size());
    const size_t Dot = Rest.find('.');
    if (Dot == std::string_view::npos || !IsDigits(Rest.substr(0, Dot)) || !IsDigits(Rest.substr(Dot + 1)) ||
        Dot > 9)
      continue;
    const pid_t Pid = static_cast<pid_t>(std::stol(std::string(Rest.substr(0, Dot))));
    if (Pid <= 0 || Pid == Self || ::kill(Pid, 0) == 0 || errno != ESRCH) continue;
    TFileDescriptor Fd(::openat(::dirfd(Dir), Entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat St;
    if (Fd.Get() < 0 || ::fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) ||
        ::flock(Fd.Get(), LOCK_EX | LOCK_NB) != 0)
      continue;
    ::unlinkat(::dirfd(Dir), Entry->d_name, 0);
  }
  ::closedir(Dir);
}

// "<folder>/<start><pid>.<n>", n counting the saves of this process.
std::string NextTempName(const std::string& Folder, const std::string& Start) {
  static std::atomic<unsigned> Counter{0};
  return Folder + "/" + Start + std::to_string(::getpid()) + "." + std::to_string(Counter.fetch_add(1));
}

// A new file beside the target, made exclusively so that no other file is ever touched.
int CreateNamedTemp(const std::string& Folder, const std::string& Start, std::string& TempName) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempName = NextTempName(Folder, Start);
    int Fd;
    do
      Fd = ::open(TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

// Gives the unnamed file of Fd a temporary name in Folder, through the descriptor's entry in /proc,
// which every process may link; linkat with AT_EMPTY_PATH, which needs a privilege most processes
// lack, serves where /proc is not mounted.
int NameTemp(int Fd, const std::string& Folder, const std::string& Start, std::string& TempName) {
  const std::string Proc = "/proc/self/fd/" + std::to_string(Fd);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempName = NextTempName(Folder, Start);
    if (::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, TempName.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && ::linkat(Fd, "", AT_FDCWD, TempName.c_str(), AT_EMPTY_PATH) == 0))
      return 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Flushes the folder's entry of a renamed file; a folder that refuses it is no error.
void SyncFolder(const std::string& Folder) {
  TFileDescriptor Dir(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Dir.Get() >= 0) ::fsync(Dir.Get());
}

// The name a save replaces: a link's final target. realpath resolves the whole chain and fails for
// a dangling link (ENOENT) or a loop (ELOOP); a name that is no link stays as it is.
bool ResolveTarget(std::string& Name, int& Error) {
  struct stat St;
  if (::lstat(Name.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return true;
  char* Resolved = ::realpath(Name.c_str(), nullptr);
  if (!Resolved) {
    Error = errno;
    return false;
  }
  Name = Resolved;
  std::free(Resolved);
  return true;
}

// Whether a save may replace the existing file: EACCES for a read-only one, as the platform's saves
// refuse it too. The owner's write bit is what the read-only attribute shows (oxFileGetAttr); it is
// checked on its own because root passes access() whatever the bits say.
int ReplaceCheck(const std::string& Name, const struct stat& Old) {
  if (S_ISDIR(Old.st_mode)) return EISDIR;
  if (!S_ISREG(Old.st_mode)) return EINVAL;
  if ((Old.st_mode & S_IWUSR) == 0) return EACCES;
  if (::faccessat(AT_FDCWD, Name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

TOXCFileResult oxReplaceFile(const UnicodeString& FileName, const std::function<void(TStream&)>& Write) {
  using R = TOXCFileResult;
  std::string Name;
  if (!ToSystemName(FileName, Name)) return {R::Name, ENOENT};
  int Error = 0;
  if (!ResolveTarget(Name, Error)) return {R::Resolve, Error};
  struct stat Old;
  const bool HadFile = ::stat(Name.c_str(), &Old) == 0;
  if (HadFile && (Error = ReplaceCheck(Name, Old)) != 0) return {R::Check, Error};

  const std::string Folder = FolderOf(Name);
  const std::string Start = TempStart(Name);
  RemoveLeftovers(Folder, Start);

  // The new content goes into a file without a name (O_TMPFILE) where the file system has them, so
  // that a save killed half-way leaves nothing behind. linkat cannot replace an existing name, so
  // the complete file is linked under a temporary name and renamed over the target: only a kill
  // between those two steps leaves a named file, which the next save removes. File systems without
  // unnamed files get a named one from the start.
  // Read-write: the buffered stream reads each window before it writes it, and a failing read would
  // look like a failure of the file.
  std::string TempName;
  TFileDescriptor Fd;
  bool Unnamed = true;
  do
    Fd.Reset(::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  while (Fd.Get() < 0 && errno == EINTR);
  if (Fd.Get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    Unnamed = false;
    Fd.Reset(CreateNamedTemp(Folder, Start, TempName));
  }
  if (Fd.Get() < 0) return {R::Create, errno};
  // Tells a later save that this file is in use, whatever its process id means there.
  ::flock(Fd.Get(), LOCK_EX | LOCK_NB);

  R Result;
  try {
    if (HadFile) {
      if (::fchown(Fd.Get(), Old.st_uid, Old.st_gid) != 0) {
        // Not ours to give away: the file stays with the saving user.
      }
      // After the owner: a change of owner clears the set-id bits.
      ::fchmod(Fd.Get(), Old.st_mode & 07777);
    }
    {
      THandleStream File(static_cast<THandle>(Fd.Get()));
      TOXCBufferedStream Stream(&File, false, TOXCBufferedStream::DefaultBufferSize);
      try {
        Write(Stream);
        Stream.Flush();
      } catch (const EStreamError&) {
        if (File.LastError() == 0) throw;
        Result = {R::Write, File.LastError()};
      }
    }
    if (!Result) {
      // The write failed: nothing more to do with the file.
    } else if (::fsync(Fd.Get()) != 0) {
      Result = {R::Sync, errno};
    } else if (Unnamed && NameTemp(Fd.Get(), Folder, Start, TempName) != 0) {
      Result = {R::Rename, errno};
    } else if (Fd.Close() != 0) {
      Result = {R::Sync, errno};
    } else if (::rename(TempName.c_str(), Name.c_str()) != 0) {
      Result = {R::Rename, errno};
    }
  } catch (...) {
    Fd.Close();
    if (!TempName.empty()) ::unlink(TempName.c_str());
    throw;
  }
  if (!Result) {
    Fd.Close();
    if (!TempName.empty()) ::unlink(TempName.c_str());
    return Result;
  }
  SyncFolder(Folder);
  return Result;
}
