/*
 * Starts programs and opens files or addresses, finds the user's folders, and checks and measures
 * ID lists. An open passes from OpenArguments, which chooses the argument vector, to Start, which
 * calls the installed starter or else oxShellStartProcess, where the vector becomes one command
 * line. Folder lookups read their variables through a function passed in, and consult
 * user-dirs.dirs before the matching variable and the default name. The ID-list array decoder
 * relies on TPIDLHelper to find where each list ends. The installed starter is the state that
 * threads share, and StarterLock guards it.
 */
#include "OXC/Base/OXC.Utils.Shell.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Starting programs.

std::mutex StarterLock;
// Allocated once and not deleted, so code that runs during static destruction still finds a live
// object. Hold StarterLock for as long as the returned reference is in use.
TOXCShellProcessStarter& CurrentStarter() {
  static TOXCShellProcessStarter& S = *new TOXCShellProcessStarter;
  return S;
}

Boolean Start(const std::vector<UnicodeString>& Arguments) {
  TOXCShellProcessStarter Starter;
  {
    // The starter is copied under the lock but called after its release. A slow starter then holds
    // up no other thread, and one that calls oxShellSetProcessStarter does not deadlock on this
    // non-recursive mutex.
    std::lock_guard G(StarterLock);
    Starter = CurrentStarter();
  }
  return Starter ? Starter(Arguments) : oxShellStartProcess(Arguments);
}

bool HasBlank(const UnicodeString& S) {
  return S.find_first_of(u" \t") != UnicodeString::npos;
}

bool IsMailAddress(const UnicodeString& S) {
  return oxBeginsWith(S, u"mailto:", true);
}

// A name without a folder is looked up on PATH, as the starter will look it up.
bool IsProgram(const UnicodeString& FileName) {
  const auto IsExecutableFile = [](const std::string& Path) {
    Cardinal Attributes = INVALID_FILE_ATTRIBUTES;
    // access with X_OK also succeeds for a folder that may be searched, so the attributes have to
    // rule folders out.
    return ::access(Path.c_str(), X_OK) == 0 && oxFileGetAttr(UTF8ToString(Path), Attributes) &&
           (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  const UnicodeString Name = oxSystemPath(FileName);
  if (Name.empty()) return false;
  // A name with a slash is tested where it points and PATH is not consulted.
  if (Name.find(u'/') != UnicodeString::npos) return IsExecutableFile(StringToUTF8(Name));
  const char* Path = std::getenv("PATH");
  std::string Folders = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
  size_t Start = 0;
  for (;;) {
    const size_t End = Folders.find(':', Start);
    std::string Folder = Folders.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    // An empty entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".", then
    // /bin. A PATH that is set but empty tries just ".".
    if (Folder.empty()) Folder = ".";
    if (IsExecutableFile(Folder + "/" + StringToUTF8(Name))) return true;
    if (End == std::string::npos) return false;
    Start = End + 1;
  }
}

// What xdg-open is handed: an address as it is, a path as the system takes it and never in a form
// that xdg-open could read as one of its options.
UnicodeString OpenTarget(const UnicodeString& FileName) {
  if (oxIsURL(FileName) || IsMailAddress(FileName)) return FileName;
  UnicodeString Path = oxSystemPath(FileName);
  if (!Path.empty() && Path[0] == u'-') Path.insert(0, u"./");
  return Path;
}

// Running FileName itself takes three things: parameters that are not blank, no URL, and a
// program. Everything else goes to xdg-open without the parameters, even a program when it has
// none. The empty vector for an empty name tells oxShellOpen to fail without starting anything.
std::vector<UnicodeString> OpenArguments(const UnicodeString& FileName, const UnicodeString& Parameters) {
  if (FileName.empty()) return {};
  if (!oxTrim(Parameters).empty() && !oxIsURL(FileName) && IsProgram(FileName)) {
    // The parameters reach the program as a Windows program would split them.
    std::vector<UnicodeString> Arguments = TOXCProcess::SplitCommandLine(u"x " + Parameters);
    // The x only held the program's place, so that Parameters was split wholly as arguments. The
    // real path goes in unsplit and may hold blanks: "/opt/my tool" with a "b c" gives three
    // arguments, /opt/my tool, a and b c.
    Arguments[0] = oxSystemPath(FileName);
    return Arguments;
  }
  return {u"xdg-open", OpenTarget(FileName)};
}

// ---------------------------------------------------------------------------------------------
// XDG folders.

struct TUserDir {
  Integer FolderId;
  const char16_t* Name;     // as in XDG_<Name>_DIR
  const char16_t* Default;  // below HOME when nothing names the folder
};

// Both desktop ids lead to the same XDG folder. oxShellXDGFolder uses the first row whose id
// matches.
constexpr TUserDir UserDirs[] = {
    {CSIDL_DESKTOP, u"DESKTOP", u"Desktop"},       {CSIDL_DESKTOPDIRECTORY, u"DESKTOP", u"Desktop"},
    {CSIDL_PERSONAL, u"DOCUMENTS", u"Documents"},  {CSIDL_MYMUSIC, u"MUSIC", u"Music"},
    {CSIDL_MYVIDEO, u"VIDEOS", u"Videos"},         {CSIDL_MYPICTURES, u"PICTURES", u"Pictures"},
    {CSIDL_TEMPLATES, u"TEMPLATES", u"Templates"},
};

// user-dirs.dirs is a few lines; anything larger is not that file.
constexpr std::streamsize MaxUserDirsFile = 64 * 1024;

bool IsAbsolute(const UnicodeString& Path) {
  return !Path.empty() && Path[0] == u'/';
}

// A relative value counts as unset, as the XDG base directory rules ask, so callers go on to their
// fallback instead of a path that depends on the current folder.
UnicodeString AbsoluteVariable(const TOXCShellEnvironment& Environment, const UnicodeString& Name) {
  UnicodeString Value = Environment(Name);
  return IsAbsolute(Value) ? Value : UnicodeString();
}

UnicodeString ConfigHome(const TOXCShellEnvironment& Environment, const UnicodeString& Home) {
  UnicodeString Folder = AbsoluteVariable(Environment, u"XDG_CONFIG_HOME");
  return Folder.empty() ? Home + u"/.config" : Folder;
}

// The value of the last line XDG_<Name>_DIR="..." of user-dirs.dirs, with "$HOME" replaced; lines
// of any other form are skipped, as the file's readers skip them.
UnicodeString ReadUserDirsEntry(const UnicodeString& FileName, const UnicodeString& Name,
                                const UnicodeString& Home) {
  std::ifstream In(StringToUTF8(FileName), std::ios::binary);
  if (!In) return {};
  std::string Bytes(static_cast<size_t>(MaxUserDirsFile), '\0');
  In.read(Bytes.data(), MaxUserDirsFile);
  // A file shorter than the limit puts the stream in a failed state, yet gcount still tells how
  // many bytes arrived. Text past the limit is not looked at.
  Bytes.resize(static_cast<size_t>(In.gcount()));
  const UnicodeString Text = UTF8ToString(Bytes);
  const UnicodeString Key = u"XDG_" + Name + u"_DIR";

  UnicodeString Found;
  size_t LineStart = 0;
  while (LineStart < Text.size()) {
    size_t LineEnd = Text.find(u'\n', LineStart);
    if (LineEnd == UnicodeString::npos) LineEnd = Text.size();
    const UnicodeString Line = Text.substr(LineStart, LineEnd - LineStart);
    // Moved on before the line is parsed, so that each continue below goes to the next line
    // instead of repeating this one.
    LineStart = LineEnd + 1;

    size_t P = Line.find_first_not_of(u" \t");
    // A comment line starting with # fails here. A longer name such as XDG_MUSIC_DIRS passes this
    // test but is stopped by the one for the equals sign.
    if (P == UnicodeString::npos || Line.compare(P, Key.size(), Key) != 0) continue;
    P = Line.find_first_not_of(u" \t", P + Key.size());
    if (P == UnicodeString::npos || Line[P] != u'=') continue;
    P = Line.find_first_not_of(u" \t", P + 1);
    if (P == UnicodeString::npos || Line[P] != u'"') continue;
    ++P;
    UnicodeString Value;
    bool Relative = false;
    // $HOME must end at a slash, the closing quote or the line's end, so "$HOMEWORK/x" is not
    // taken for the home folder and the line is skipped. With a home of /home/u, "$HOME/Music"
    // leaves /Music in Value and yields /home/u/Music.
    if (Line.compare(P, 5, u"$HOME") == 0 &&
        (P + 5 == Line.size() || Line[P + 5] == u'/' || Line[P + 5] == u'"')) {
      Relative = true;
      P += 5;
    } else if (P >= Line.size() || Line[P] != u'/') {
      continue;  // neither "$HOME..." nor an absolute path
    }
    bool Closed = false;
    for (; P < Line.size(); ++P) {
      if (Line[P] == u'"') {
        Closed = true;
        break;
      }
      // A backslash makes the next character literal, so an escaped quote does not end the value.
      if (Line[P] == u'\\' && P + 1 < Line.size()) ++P;
      Value += Line[P];
    }
    // Without its closing quote the line is dropped, and a value found on an earlier line stands.
    if (!Closed) continue;
    Found = Relative ? Home + Value : Value;
  }
  return Found;
}

UnicodeString WithoutTrailingDelimiter(UnicodeString Path) {
  // The size test keeps the root folder: "/" stays as it is, while "/home/u//" becomes "/home/u".
  while (Path.size() > 1 && Path.back() == u'/')
    Path.pop_back();
  return Path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TOXCShellProcessStarter oxShellSetProcessStarter(TOXCShellProcessStarter Starter) {
  // One lock covers both moves, so Start cannot copy the moved-from slot between them.
  std::lock_guard G(StarterLock);
  TOXCShellProcessStarter Old = std::move(CurrentStarter());
  CurrentStarter() = std::move(Starter);
  return Old;
}

UnicodeString oxShellQuoteCommandLine(const std::vector<UnicodeString>& Arguments) {
  if (Arguments.empty() || Arguments[0].empty()) return {};
  for (const UnicodeString& A : Arguments)
    if (A.find(u'\0') != UnicodeString::npos) return {};  // it would end the argument early
  const UnicodeString& Program = Arguments[0];
  // The splitting rules give the program's name no way to escape a quote, unlike the arguments
  // after it.
  if (Program.find(u'"') != UnicodeString::npos) return {};
  UnicodeString Line = HasBlank(Program) ? u"\"" + Program + u"\"" : Program;
  for (size_t I = 1; I < Arguments.size(); ++I) {
    const UnicodeString& A = Arguments[I];
    Line += u' ';
    // An empty argument needs quotes too, or it would vanish from the line and shift those after
    // it.
    if (!A.empty() && !HasBlank(A) && A.find(u'"') == UnicodeString::npos) {
      Line += A;  // backslashes not before a quote are literal
      continue;
    }
    Line += u'"';
    size_t Backslashes = 0;
    for (Char C : A) {
      if (C == u'\\') {
        ++Backslashes;
        continue;
      }
      if (C == u'"')
        Line.append(Backslashes * 2 + 1, u'\\');
      else
        Line.append(Backslashes, u'\\');
      Line += C;
      Backslashes = 0;
    }
    // The closing quote comes next, so trailing backslashes are doubled; a single one would escape
    // that quote and leave the argument open.
    Line.append(Backslashes * 2, u'\\');
    Line += u'"';
  }
  // The rules are the splitter's; the proof is the round trip.
  return TOXCProcess::SplitCommandLine(Line) == Arguments ? Line : UnicodeString();
}

Boolean oxShellStartProcess(const std::vector<UnicodeString>& Arguments) {
  const UnicodeString Line = oxShellQuoteCommandLine(Arguments);
  return !Line.empty() && TOXCProcess::Execute(Line, 0);
}

Boolean oxShellOpen(const UnicodeString& FileName, const UnicodeString& Parameters) {
  const std::vector<UnicodeString> Arguments = OpenArguments(FileName, Parameters);
  // An empty vector skips Start, but the attempt is still logged below.
  const Boolean Result = !Arguments.empty() && Start(Arguments);
  TOXCLogFile::WriteFormat(LogFileName(), CShellLogTag, u"ShellOpen(%s,%s)=%s",
                           {FileName, Parameters, BoolToStr(Result)});
  return Result;
}

Boolean oxShellOpenUrl(const UnicodeString& Address) {
  // Both branches go through oxShellOpen, which logs its own entry before the one written here.
  const Boolean Result = oxIsWine() ? oxShellOpen(u"winebrowser", Address) : oxShellOpen(Address, u"");
  TOXCLogFile::WriteFormat(LogFileName(), CShellLogTag, u"ShellOpenUrl(%s)=%s", {Address, BoolToStr(Result)});
  return Result;
}

Boolean oxShellExecuteNow(const UnicodeString& Path, const UnicodeString& Parameters) {
  if (Path.empty()) return false;
  // Parameters are dropped for an address.
  if (oxIsURL(Path) || IsMailAddress(Path)) return oxShellOpenUrl(Path);
  return oxShellOpen(Path, Parameters);
}

void ShellExecute(const UnicodeString& Path) {
  // Path is captured by value because the caller's string may be gone when the procedure runs. The
  // result is discarded, so a failure can be seen only in the log.
  TOXCMainThread::RunAsyncProc([Path] { oxShellExecuteNow(Path, u""); });
}

// ---------------------------------------------------------------------------------------------
UnicodeString oxShellGetEnvironmentVariable(const UnicodeString& Name) {
  // A variable that is set but empty counts as unset, which for HOME leads on to the password
  // database.
  if (const char* Value = std::getenv(StringToUTF8(Name).c_str()); Value && *Value)
    return UTF8ToString(Value);
  if (Name != u"HOME") return {};
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // The entry's strings lie in Buffer, so pw_dir must be converted before Buffer goes. A zero
  // return with Found nil means that the user has no entry; an entry too large for Buffer is an
  // error. Both give an empty result.
  if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || !Found || !Found->pw_dir)
    return {};
  return UTF8ToString(Found->pw_dir);
}

UnicodeString oxShellXDGFolder(Integer FolderId, const TOXCShellEnvironment& Environment) {
  const UnicodeString Home = WithoutTrailingDelimiter(AbsoluteVariable(Environment, u"HOME"));
  // HOME is needed for every id: without an absolute one even the application data folder is
  // empty, although XDG_CONFIG_HOME may name it.
  if (Home.empty()) return {};
  switch (FolderId) {
    case CSIDL_PROFILE:
      return Home;
    case CSIDL_APPDATA:
      return WithoutTrailingDelimiter(ConfigHome(Environment, Home));
    case CSIDL_LOCAL_APPDATA: {
      const UnicodeString Data = AbsoluteVariable(Environment, u"XDG_DATA_HOME");
      return WithoutTrailingDelimiter(Data.empty() ? Home + u"/.local/share" : Data);
    }
    default:
      break;
  }
  for (const TUserDir& Dir : UserDirs) {
    if (Dir.FolderId != FolderId) continue;
    UnicodeString Path =
        ReadUserDirsEntry(ConfigHome(Environment, Home) + u"/user-dirs.dirs", Dir.Name, Home);
    if (Path.empty()) Path = AbsoluteVariable(Environment, u"XDG_" + UnicodeString(Dir.Name) + u"_DIR");
    if (Path.empty()) Path = Home + u"/" + Dir.Default;
    return WithoutTrailingDelimiter(Path);
  }
  return {};
}

UnicodeString oxShellGetSpecialFolderPath(Integer FolderId, const TOXCShellEnvironment& Environment) {
  const UnicodeString Folder = oxShellXDGFolder(FolderId, Environment);
  Cardinal Attributes = INVALID_FILE_ATTRIBUTES;
  // A missing folder and an unknown id both end in the temporary folder, which the caller cannot
  // tell from a real match. Use oxShellXDGFolder where that matters.
  if (!Folder.empty() && oxFileGetAttr(Folder, Attributes) && (Attributes & FILE_ATTRIBUTE_DIRECTORY))
    return oxIncludeTrailingPathDelimiter(Folder);
  return oxGetTempPath();
}

UnicodeString oxShellGetSpecialFolderPath(Integer FolderId) {
  return oxShellGetSpecialFolderPath(FolderId, oxShellGetEnvironmentVariable);
}

UnicodeString oxShellGetMyMusicPath() {
  return oxShellGetSpecialFolderPath(CSIDL_MYMUSIC);
}

// ---------------------------------------------------------------------------------------------
Boolean oxShellCreateLink(TIntfPtr<IShellLinkW>& Link, TIntfPtr<IPersistFile>& Persist) {
  Link = nullptr;
  Persist = nullptr;
  return false;
}

Boolean oxShellResolveLink(const UnicodeString& FileName, UnicodeString& Target) {
  // Cleared before the first test, so no failing path leaves an old target behind.
  Target.clear();
  if (!oxEndsWith(FileName, u".lnk", true)) return false;
  // Only the shell's link object reads a link, and it cannot be made here.
  TIntfPtr<IShellLinkW> Link;
  TIntfPtr<IPersistFile> Persist;
  oxShellCreateLink(Link, Persist);
  return false;
}

// ---------------------------------------------------------------------------------------------
namespace {

// The size is copied out because an item may start at an odd address. A view too short for the
// size word gives 0, the same as a terminator, so TotalSize checks for room itself.
Word ItemSize(TOXCIDListView IDList) noexcept {
  if (IDList.size() < sizeof(Word)) return 0;
  Word Size;
  std::memcpy(&Size, IDList.data(), sizeof(Size));
  return Size;
}

}  // namespace

TOXCIDListView TPIDLHelper::NextItem(TOXCIDListView IDList) noexcept {
  const Word Size = ItemSize(IDList);
  // After the last item the result is the two-byte terminator, not an empty view; the next call
  // then finds size 0 and returns empty.
  if (Size < sizeof(Word) || Size > IDList.size()) return {};
  return IDList.subspan(Size);
}

Cardinal TPIDLHelper::TotalSize(TOXCIDListView IDList) noexcept {
  size_t Total = 0;
  for (;;) {
    // Total cannot pass the view's end, because each size added was checked against Rest, and it
    // grows by at least 2 a round, so the loop ends. For the bytes 04 00 AA BB 00 00 the first
    // round adds 4 and the second finds the zero and returns 6.
    const TOXCIDListView Rest = IDList.subspan(Total);
    if (Rest.size() < sizeof(Word)) return 0;  // no room for the terminating zero
    const Word Size = ItemSize(Rest);
    if (Size == 0) return static_cast<Cardinal>(Total + sizeof(Word));
    if (Size < sizeof(Word) || Size > Rest.size()) return 0;
    Total += Size;
  }
}

TBytes TPIDLHelper::Copy(TOXCIDListView IDList) {
  const Cardinal Size = TotalSize(IDList);
  return Size ? TBytes(IDList.begin(), IDList.begin() + Size) : TBytes();
}

UnicodeString TPIDLHelper::StrRetToString(const STRRET& Value, TOXCIDListView Item) {
  UnicodeString Text;
  switch (Value.uType) {
    case STRRET_WSTR:
      if (Value.pOleStr) Text = Value.pOleStr;
      break;
    case STRRET_OFFSET: {
      // The item's own size may claim more than the view holds, so the smaller one is the limit.
      // With a size of 10, a view of 8 and an offset of 6, at most 2 bytes are read.
      const size_t End = std::min<size_t>(ItemSize(Item), Item.size());
      if (Value.uOffset < End) {
        const Byte* Start = Item.data() + Value.uOffset;
        const void* Zero = std::memchr(Start, 0, End - Value.uOffset);
        const size_t Length = Zero ? static_cast<const Byte*>(Zero) - Start : End - Value.uOffset;
        Text = oxAnsiToString(Start, static_cast<Integer>(Length), DefaultSystemCodePage);
      }
      break;
    }
    case STRRET_CSTR: {
      const void* Zero = std::memchr(Value.cStr, 0, sizeof(Value.cStr));
      // A text that fills the whole array has no zero, and then the array's size is its length.
      const size_t Length = Zero ? static_cast<const AnsiChar*>(Zero) - Value.cStr : sizeof(Value.cStr);
      Text = oxAnsiToString(Value.cStr, static_cast<Integer>(Length), DefaultSystemCodePage);
      break;
    }
    default:
      break;
  }
  // "?1?0" becomes "10", while "?" alone and "?abc" stay as they are.
  if (Text.size() > 1 && Text[0] == u'?' && oxIsDigit(Text[1])) Text = oxRemoveChar(Text, u'?');
  return Text;
}

// The views in Result point into Data and copy nothing, so the block must outlive them;
// TPIDLHelper::Copy makes a list that stands alone.
Boolean oxShellDecodeIDListArray(const void* Data, Int64 Size, TOXCShellIDListArray& Result) {
  Result = TOXCShellIDListArray();
  if (!Data || Size < static_cast<Int64>(sizeof(Integer))) return false;
  const auto* Block = static_cast<const Byte*>(Data);
  const TOXCIDListView Whole(Block, static_cast<size_t>(Size));
  Integer Count;
  std::memcpy(&Count, Block, sizeof(Count));
  // The offsets must fit: the count is the block's word, not the memory's.
  if (Count <= 0 || static_cast<Int64>(Count) + 1 > (Size - 4) / 4) return false;

  // Lists are gathered here and moved to Result at the end, so a bad offset halfway through leaves
  // Result cleared and not half filled.
  TOXCShellIDListArray Decoded;
  // The test above has tied Count to the block's size, so a false count cannot cause a huge
  // reservation. A 16-byte block has room for (16 - 4) / 4 = 3 offsets, the parent's and two
  // items'.
  Decoded.Items.reserve(static_cast<size_t>(Count));
  // The loop includes Count itself because offset 0 belongs to the parent and the items follow
  // from 1.
  for (Integer I = 0; I <= Count; ++I) {
    Cardinal Offset;
    std::memcpy(&Offset, Block + 4 + 4 * static_cast<size_t>(I), sizeof(Offset));
    if (Offset >= Whole.size()) return false;
    const TOXCIDListView List = Whole.subspan(Offset);
    const Cardinal ListSize = TPIDLHelper::TotalSize(List);
    if (ListSize == 0) return false;
    if (I == 0)
      Decoded.Parent = List.first(ListSize);
    else
      Decoded.Items.push_back(List.first(ListSize));
  }
  Result = std::move(Decoded);
  return true;
}

Boolean oxShellParseIDList(HWND, TCustomMemoryStream* Stream, TOwned<TOXCStringList>& List) {
  // Emptied before any test, so a list from an earlier call does not survive a failure.
  List.reset();
  if (!Stream) return false;
  TOXCShellIDListArray IDLists;
  if (!oxShellDecodeIDListArray(Stream->Memory(), Stream->Size(), IDLists)) return false;
  // The items would be named by the parent's shell folder; there is none to bind to here.
  return false;
}
