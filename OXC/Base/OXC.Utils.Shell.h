// Opening files and addresses with the desktop (xdg-open), the user's special folders (the XDG
// folders), shell links and the shell's ID-list arrays.
//
// Programs are started from an argument vector, never through a shell: a path or an address is
// always one argument of xdg-open and can never change what command runs. Every open is logged
// under "Shell". There is no shell namespace on this system: links do not resolve and ID lists
// name no files, but an ID-list array is still checked in full before anything is read from it.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

inline constexpr const char16_t* CShellLogTag = u"Shell";

// ---------------------------------------------------------------------------------------------
// Opening.

// Starts a program from its arguments (the program first) without waiting for it; true when it
// runs. Replaceable, so that tests see what would be started.
using TOXCShellProcessStarter = std::function<Boolean(const std::vector<UnicodeString>& Arguments)>;
// Installs a starter (an empty one restores oxShellStartProcess) and returns the previous one.
TOXCShellProcessStarter oxShellSetProcessStarter(TOXCShellProcessStarter Starter);
// The default starter: TOXCProcess, with a command line that splits back into exactly the
// arguments; false when none can (an argument holding a zero character, a quote in the program).
Boolean oxShellStartProcess(const std::vector<UnicodeString>& Arguments);
// That command line, or empty when there is none.
UnicodeString oxShellQuoteCommandLine(const std::vector<UnicodeString>& Arguments);

// Opens a file or an address: "xdg-open" and the target, where a path (not a URL or "mailto:")
// is taken as the system takes it and "./" goes before one that starts with "-". With Parameters,
// a file that is a program (an executable file, or a name found on PATH) is run with them, split
// as a command line is; other files ignore them. False for an empty name. Always logs
// "ShellOpen(%s,%s)=%s" with the file, the parameters and -1 or 0.
Boolean oxShellOpen(const UnicodeString& FileName, const UnicodeString& Parameters);
// Under Wine through "winebrowser", else oxShellOpen of the address; logs "ShellOpenUrl(%s)=%s".
Boolean oxShellOpenUrl(const UnicodeString& Address);
// False, without logging, for an empty path; a URL or a "mailto:" address (any case) goes to
// oxShellOpenUrl, anything else to oxShellOpen.
Boolean oxShellExecuteNow(const UnicodeString& Path, const UnicodeString& Parameters);
// Hands oxShellExecuteNow of the path to the main thread and returns at once; any thread may call.
void ShellExecute(const UnicodeString& Path);

// ---------------------------------------------------------------------------------------------
// Special folders.
inline constexpr Integer CSIDL_DESKTOP = 0x0000;
inline constexpr Integer CSIDL_PERSONAL = 0x0005;
inline constexpr Integer CSIDL_MYMUSIC = 0x000D;
inline constexpr Integer CSIDL_MYVIDEO = 0x000E;
inline constexpr Integer CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr Integer CSIDL_TEMPLATES = 0x0015;
inline constexpr Integer CSIDL_APPDATA = 0x001A;
inline constexpr Integer CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr Integer CSIDL_MYPICTURES = 0x0027;
inline constexpr Integer CSIDL_PROFILE = 0x0028;

// A variable of the environment; empty when unset. Replaceable in the routines below for tests.
using TOXCShellEnvironment = std::function<UnicodeString(const UnicodeString& Name)>;
// The process's environment; HOME falls back to the user's entry in the password database.
UnicodeString oxShellGetEnvironmentVariable(const UnicodeString& Name);

// The folder a CSIDL stands for, without a trailing delimiter; empty when there is none (no HOME,
// or a CSIDL without an XDG counterpart). The profile is HOME; application data XDG_CONFIG_HOME
// (else HOME/.config) and local application data XDG_DATA_HOME (else HOME/.local/share); desktop,
// documents, music, videos, pictures and templates are the user's XDG folders: the last entry of
// user-dirs.dirs in the configuration folder ("$HOME/..." or an absolute path), else the
// XDG_<NAME>_DIR variable when it is an absolute path, else the usual name below HOME ("Music").
UnicodeString oxShellXDGFolder(Integer FolderId, const TOXCShellEnvironment& Environment);
// That folder with a trailing delimiter when it exists (none is created), else the temporary folder.
UnicodeString oxShellGetSpecialFolderPath(Integer FolderId, const TOXCShellEnvironment& Environment);
UnicodeString oxShellGetSpecialFolderPath(Integer FolderId);
UnicodeString oxShellGetMyMusicPath();

// ---------------------------------------------------------------------------------------------
// Shell links. No shell link object exists here, so none is ever made.
class IShellLinkW : public virtual IInterface {
 public:
  OXC_INTERFACE("{000214F9-0000-0000-C000-000000000046}")
};
class IPersistFile : public virtual IInterface {
 public:
  OXC_INTERFACE("{0000010B-0000-0000-C000-000000000046}")
};
// Both stay nil; false.
Boolean oxShellCreateLink(TIntfPtr<IShellLinkW>& Link, TIntfPtr<IPersistFile>& Persist);
// Target becomes empty; false, for a name ending in ".lnk" (any case) because no link object can
// be made, and for any other name without trying.
Boolean oxShellResolveLink(const UnicodeString& FileName, UnicodeString& Target);

// ---------------------------------------------------------------------------------------------
// ID lists: items of a 16-bit size (which counts itself) and their data, ended by a size of 0.
inline constexpr Cardinal STRRET_WSTR = 0;
inline constexpr Cardinal STRRET_OFFSET = 1;
inline constexpr Cardinal STRRET_CSTR = 2;

// A display name as a shell folder returns it.
struct STRRET {
  Cardinal uType = STRRET_WSTR;
  const Char* pOleStr = nullptr;  // STRRET_WSTR
  Cardinal uOffset = 0;           // STRRET_OFFSET: into the item's ID list
  AnsiChar cStr[260] = {};        // STRRET_CSTR
};

using TOXCIDListView = std::span<const Byte>;

class TPIDLHelper {
 public:
  TPIDLHelper() = delete;
  // The list after its first item; empty at the end or when the first item does not fit.
  static TOXCIDListView NextItem(TOXCIDListView IDList) noexcept;
  // The items' sizes and 2 for the terminating zero; 0 when the list does not end inside the view
  // or an item's size is 1.
  static Cardinal TotalSize(TOXCIDListView IDList) noexcept;
  // A copy of the whole list with its end; empty for a list TotalSize refuses.
  static TBytes Copy(TOXCIDListView IDList);
  // WSTR: the string (empty for nil); OFFSET: the 8-bit text at the offset inside the first item of
  // Item, up to its zero or the item's end; CSTR: the record's 8-bit text up to its zero. 8-bit texts
  // are in the system ANSI code page. A text of two or more characters that starts with "?" and a
  // digit then loses every "?".
  static UnicodeString StrRetToString(const STRRET& Value, TOXCIDListView Item);
};

// A shell ID-list array: a 32-bit count n, then n + 1 32-bit offsets from the block's start, of the
// parent folder's ID list and of the n items' ID lists.
struct TOXCShellIDListArray {
  TOXCIDListView Parent;
  std::vector<TOXCIDListView> Items;
};
// False, with Result cleared, unless n >= 1, every offset lies inside the block and every ID list
// ends inside it.
Boolean oxShellDecodeIDListArray(const void* Data, Int64 Size, TOXCShellIDListArray& Result);
// The file paths of the array in the stream's memory: after the array is decoded, the shell folder
// would name each item; without a shell namespace none is named, so the result is always false
// and List stays nil.
Boolean oxShellParseIDList(HWND Owner, TCustomMemoryStream* Stream, TOwned<TOXCStringList>& List);
