// Path routines and the thin layer over the file system: attributes, sizes, times, deletion,
// temporary files, enumeration with extension masks, and the file streams every loader and saver
// uses.
//
// Paths are UTF-16. Routines that take a path accept "/" and "\" as delimiters; routines that build
// a path for the system use "/". The long-path rule ("\\?\" in front of names of 260 characters or
// more) is kept as a text rule for names that travel between machines; the prefix is taken off
// again before a name reaches the system, so it never does.
//
// Attributes are those of Windows, made from POSIX: directory; read-only when the owner may not
// write; hidden for names that start with "."; system never. File times are local, with the DOS
// conversion's 2-second steps and range (1980 to 2107, 0 outside); the creation time is the birth
// time where the file system keeps one, else the modification time.
//
// Failures are reported by the results (false, INVALID_HANDLE_VALUE, INVALID_FILE_ATTRIBUTES) with
// GetLastError holding the system's reason; nothing raises unless its comment says so. No routine
// keeps shared state, so every one may be called from any thread.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "OXC/Base/OXC.Utils.Stream.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

class TOXCStringList;
struct TOXCDirectorySearch;

// ---------------------------------------------------------------------------------------------
// The file attributes callers test, with the values of Windows.
inline constexpr Cardinal FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr Cardinal FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr Cardinal FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr Cardinal FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr Cardinal FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr Cardinal INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Names of this many characters or more get the long-path prefix.
inline constexpr Integer oxMaxShortPath = 260;
// What a path buffer holds, in UTF-16 units.
inline constexpr Integer oxPathBufferLength = 65535;
using TOXCPathBuffer = std::array<Char, oxPathBufferLength>;

// ---------------------------------------------------------------------------------------------
// What oxFileGetInfo reports. Cleared: all zero, Attributes INVALID_FILE_ATTRIBUTES.
struct TOXCFileInfo {
  Cardinal Attributes = INVALID_FILE_ATTRIBUTES;
  TDateTime CreationTime = 0;
  TDateTime LastAccessTime = 0;
  TDateTime LastWriteTime = 0;
  Int64 Size = 0;

  void Clear() { *this = TOXCFileInfo(); }
};

// The file system's report of one entry. Times are seconds since 1970-01-01 UTC.
struct TOXCFindData {
  Cardinal Attributes = 0;
  Int64 CreationTime = 0;
  Int64 LastAccessTime = 0;
  Int64 LastWriteTime = 0;
  Int64 Size = 0;
  // A symbolic link: reported as what it points to, but never entered by a recursive walk.
  Boolean IsLink = false;
  UnicodeString Name;
};

enum class TOXCFileKind : uint8_t { fkFile = 0, fkFolder = 1 };
using enum TOXCFileKind;
using TOXCFileKinds = TSet<TOXCFileKind, 7>;
inline constexpr TOXCFileKinds oxAllFileKinds{fkFile, fkFolder};

// One running search (oxFindFirst, oxFindNext, oxFindClose).
class TOXCFindFileInfo : public TObject {
  OXC_CLASS(TOXCFindFileInfo, TObject)
 public:
  TOXCFindFileInfo();
  // Closes the search when it is open.
  ~TOXCFindFileInfo() override;
  TOXCFindFileInfo(const TOXCFindFileInfo&) = delete;
  TOXCFindFileInfo& operator=(const TOXCFindFileInfo&) = delete;

  UnicodeString FullFileName() const { return Path + FileName; }
  Int64 FileSize() const noexcept { return FindData.Size; }
  Boolean IsOpen() const noexcept { return FHandle != nullptr; }

  UnicodeString FileName;  // the current entry's name, without its folder
  TOXCFileKind Kind = fkFile;
  UnicodeString Path;  // the searched folder, with its trailing "/"
  TOXCFindData FindData;
  UnicodeString Masks;  // extension masks ("*.lng;*.ini;"), or empty for all files
  TOXCFileKinds Kinds;

 private:
  friend struct TOXCFindAccess;
  std::unique_ptr<TOXCDirectorySearch> FHandle;
};

// ---------------------------------------------------------------------------------------------
// The long-path rule: a name of fewer than 260 characters, or one that starts with "\\?\"
// (ignoring case), stays; a UNC name ("\\server\...") becomes "\\?\UNC\server\...", any other
// "\\?\" followed by the name.
UnicodeString oxIncludeLongPathPrefix(const UnicodeString& Path);
// Undoes the rule: "\\?\UNC\rest" (ignoring case) becomes "\\rest", "\\?\rest" becomes "rest".
UnicodeString oxExcludeLongPathPrefix(const UnicodeString& Path);
// The name as the system takes it: the long-path rule applied and undone (so a "\\?\" the caller
// gave is gone), then every "\" turned into "/".
UnicodeString oxSystemPath(const UnicodeString& Path);

// ---------------------------------------------------------------------------------------------
// Path routines: pure text. Positions count from 1.

// A scheme of ASCII letters and digits followed by "://" or ":\\" (so a drive letter with ":\\"
// counts), in a text of at least 4 characters.
Boolean oxIsURL(const Char* Chars, Integer Length) noexcept;
inline Boolean oxIsURL(const UnicodeString& Text) noexcept {
  return oxIsURL(Text.data(), static_cast<Integer>(Text.size()));
}
// The path starts with two backslashes.
Boolean oxIsUNCPath(const UnicodeString& Path) noexcept;
// Relative parts (".\" or "./") resolved against the current folder; a name with "~" keeps its
// form, which on this system is already the long one.
UnicodeString oxExpandFileName(const UnicodeString& FileName);
// A name that any file system takes: '"' becomes "'", each of \ < > * : ? | / becomes Replacement
// (or goes, for Replacement 0), characters below U+0020 go; leading blanks and dots and trailing
// blanks go; at most 260 characters.
UnicodeString oxValidateFileName(const UnicodeString& FileName, Char Replacement);
UnicodeString oxPathToBackslashes(const UnicodeString& Path);
UnicodeString oxPathToSlashes(const UnicodeString& Path);

// The extension's first and last position, its dot included. In a URL with a query, only the part
// before the last "?" counts. With DoubleExt a dot directly before the previous part joins it
// (".tar.gz").
Boolean oxFindFileExt(const UnicodeString& FileName, Integer& Start, Integer& End, Boolean DoubleExt);
UnicodeString oxExtractFileExt(const UnicodeString& FileName, Boolean DoubleExt = false);
// The single extension without its dot, upper-cased ("MP3").
UnicodeString oxExtractFileFormat(const UnicodeString& FileName);
// The extension replaced; a name without one gets NewExt at its end, before a URL's query.
UnicodeString oxChangeFileExt(const UnicodeString& FileName, const UnicodeString& NewExt,
                              Boolean DoubleExt = false);
UnicodeString oxExtractFileNameWithoutExt(const UnicodeString& FileName);
// After the last ":", "\" or "/".
UnicodeString oxExtractFileName(const UnicodeString& Path);
// Up to and with the last ":", "\" or "/".
UnicodeString oxExtractFilePath(const UnicodeString& Path);
// oxExtractFilePath without its final "\" or "/", unless that delimiter is the first character or
// follows ":", "\" or "/" ("C:\", "\\", "/" stay whole).
UnicodeString oxExtractFileDir(const UnicodeString& Path);
// The last Count components, without leading or trailing delimiters.
UnicodeString oxExtractLastPathParts(const UnicodeString& Path, Integer Count);
// Empty stays empty; "/" is appended unless the path already ends with "/" or "\".
UnicodeString oxIncludeTrailingPathDelimiter(const UnicodeString& Path);
// Masks is a list like "*.lng;*.ini;" (every mask ends with ";"); Ext has its dot. Case is ignored.
Boolean oxFileExtInMasks(const UnicodeString& Masks, const UnicodeString& Ext);
// The last position (at or before UpTo) holding one of Delimiters, or 0.
Integer oxLastDelimiter(const UnicodeString& Delimiters, const UnicodeString& Text);
Integer oxLastDelimiter(const UnicodeString& Delimiters, const UnicodeString& Text, Integer UpTo);

// ---------------------------------------------------------------------------------------------
// The process's program file and folders.
UnicodeString oxSelfFileName();
// The program's folder, with its trailing "/".
UnicodeString oxSelfPath();
// With its trailing "/".
UnicodeString oxGetCurrentDir();
Boolean oxSetCurrentDir(const UnicodeString& Path);
// TMPDIR when set, else /tmp, with its trailing "/".
UnicodeString oxGetTempPath();
// Creates a new empty file in the temporary folder whose name starts with Prefix, goes on with six
// random characters and ends with ".tmp", readable and writable by its owner only (0600), and
// returns its name. Raises EOSError when no file can be made there.
UnicodeString oxGetTempFileName(const UnicodeString& Prefix);

// ---------------------------------------------------------------------------------------------
// Files.

// How oxFileCreate opens, in Windows' terms: access, sharing and disposition.
struct TOXCFileCreateParams {
  static constexpr Cardinal GenericRead = 0x80000000;
  static constexpr Cardinal GenericWrite = 0x40000000;
  static constexpr Cardinal ShareRead = 1;
  static constexpr Cardinal ShareWrite = 2;
  static constexpr Cardinal CreateAlways = 2;
  static constexpr Cardinal OpenExisting = 3;
  static constexpr Cardinal OpenAlways = 4;

  Cardinal Access = 0;
  Cardinal Sharing = 0;
  Cardinal Disposition = OpenExisting;
};
// fmCreate (all of the bits 0xFF00): create or truncate, read-write, never shared. Otherwise access
// from the low two bits, sharing from bits 4 to 7, and an existing file unless OpenAlways.
TOXCFileCreateParams oxFileCreateParams(Cardinal Mode, Boolean OpenAlways) noexcept;

// Opens or creates a file as oxFileCreateParams says; INVALID_HANDLE_VALUE on failure (also for a
// folder, or an access of 3). The system has no share modes, so sharing is not enforced; Flags
// (Windows' FILE_FLAG_* values) ask for nothing here.
THandle oxFileCreate(const UnicodeString& FileName, Cardinal Mode, Cardinal Flags, Boolean OpenAlways);
// INVALID_FILE_ATTRIBUTES for an empty name or a name that does not exist.
Cardinal oxFileGetAttr(const UnicodeString& FileName);
Boolean oxFileGetAttr(const UnicodeString& FileName, Cardinal& Attributes);
// Exists and is no folder.
Boolean oxFileExists(const UnicodeString& FileName);
// Only FILE_ATTRIBUTE_READONLY changes anything: it takes the write permission away, and its
// absence gives the owner's back.
Boolean oxFileSetAttr(const UnicodeString& FileName, Cardinal Attributes);
// A file's size, 0 for a folder; else the size of the first file oxFindFile finds; else 0.
Int64 oxFileSize(const UnicodeString& FileName);
// Files only, never folders.
Boolean oxFileDelete(const UnicodeString& FileName);
// Tries every item, also after a failure; true when all went.
Boolean oxDeleteFiles(const TOXCStringList* FileNames);
// The record cleared, then filled from the first entry the name finds (it may hold wildcards).
Boolean oxFileGetInfo(const UnicodeString& FileName, TOXCFileInfo& Info);
// The first file in the name's folder that matches its file part (wildcards "*" and "?", which
// ignore case): its folder + name, and its size.
Boolean oxFindFile(const UnicodeString& FileName, UnicodeString& FullName, Int64& Size);
// Zero-fills the whole buffer.
void oxClearPathBuffer(TOXCPathBuffer& Buffer) noexcept;

// Seconds since 1970-01-01 UTC as the local date-time value of the DOS conversion: 2-second steps
// (odd seconds and fractions fall to the step below), 0 outside 1980-01-01 to 2107-12-31.
TDateTime oxFileTimeToDateTime(Int64 UnixTime);

// ---------------------------------------------------------------------------------------------
// Enumeration.

// Starts a search of Folder (with its trailing delimiter) for Pattern ("*", "*.txt", or a name)
// and moves to the first accepted entry: never "." or "..", only the kinds asked for, and files
// only when their extension is in Masks (or Masks is empty). False, with no search left, when
// there is none or Kinds is empty.
Boolean oxFindFirst(const UnicodeString& Folder, const UnicodeString& Masks, const UnicodeString& Pattern,
                    TOwned<TOXCFindFileInfo>& Search, TOXCFileKinds Kinds);
// The next accepted entry; at the end the search is freed and false returned.
Boolean oxFindNext(TOwned<TOXCFindFileInfo>& Search);
void oxFindClose(TOwned<TOXCFindFileInfo>& Search);

using TOXCEnumFilesProc = std::function<void(const UnicodeString& FileName, Pointer Data)>;
using TOXCWalkFilesProc = std::function<void(const TOXCFindFileInfo& Entry)>;
// Every file (no folder) of Folder that passes Masks, with its full path, in the system's order;
// sub-folders are not entered.
void oxEnumFiles(const UnicodeString& Folder, const UnicodeString& Masks, const TOXCEnumFilesProc& Proc,
                 Pointer Data);
// Every accepted entry of Folder. Recursive walks each sub-folder first (depth first, same masks and
// kinds), then reports the folder's own entries; linked folders are reported but not entered.
void oxWalkFiles(const UnicodeString& Folder, const UnicodeString& Masks, TOXCFileKinds Kinds,
                 Boolean Recursive, const TOXCWalkFilesProc& Proc);

// ---------------------------------------------------------------------------------------------
// File streams.

// A stream over a file handle that it owns and closes. Its size is the file's.
class TOXCFileStream : public THandleStream {
  OXC_CLASS(TOXCFileStream, THandleStream)
 public:
  // Takes over an open handle. INVALID_HANDLE_VALUE raises EFOpenError "Cannot open file "%s". %s"
  // with the name and the system's text for the last error.
  TOXCFileStream(THandle AHandle, const UnicodeString& AFileName);
  // oxFileCreate(name, mode, no flags, an existing file), then as above.
  TOXCFileStream(const UnicodeString& AFileName, Word Mode);
  ~TOXCFileStream() override;

  // False, raising nothing, when the file cannot be opened.
  static Boolean TryCreate(const UnicodeString& AFileName, Word Mode, TOwned<TOXCFileStream>& Stream);

  const UnicodeString& FileName() const noexcept { return FFileName; }

 private:
  UnicodeString FFileName;
};

// A buffered stream that owns its file stream (or the stream it is given).
class TOXCBufferedFileStream : public TOXCBufferedStream {
  OXC_CLASS(TOXCBufferedFileStream, TOXCBufferedStream)
 public:
  // A TOXCFileStream opened as TOXCFileStream(name, mode) does, raising as it does.
  TOXCBufferedFileStream(const UnicodeString& AFileName, Word Mode, Integer BufferSize = DefaultBufferSize);
  TOXCBufferedFileStream(TStream* AStream, Integer BufferSize = DefaultBufferSize);
  // Takes the stream only once its own memory is there, so that a failed making frees it.
  TOXCBufferedFileStream(TOwned<TStream> AStream, Integer BufferSize);

  // TOXCFileStream::TryCreate, then a buffer of 256 KiB.
  static Boolean TryCreate(const UnicodeString& AFileName, Word Mode, TOwned<TOXCBufferedFileStream>& Stream);

  // The system's error of the last failed read or write of the file (THandleStream::LastError): 0
  // while none has failed, or when the wrapped stream is not over a handle.
  int FileError() const noexcept;
};

// ---------------------------------------------------------------------------------------------
// Reading and replacing whole files, and their errors.

// Where a file operation stopped, with the system's reason (an errno value). Done and 0 when it
// went through.
struct TOXCFileResult {
  enum TStep : uint8_t {
    Done,
    Name,     // a name the system cannot take (empty, or holding U+0000): ENOENT
    Resolve,  // a link that leads nowhere (dangling: ENOENT) or round in a loop (ELOOP)
    Check,    // the file is not one to replace: a folder (EISDIR), no regular file (EINVAL), read-only
              // (EACCES, EROFS)
    Open,
    Create,
    Read,
    Write,
    Sync,
    Rename,
  };
  TStep Step = Done;
  int Error = 0;

  explicit operator bool() const noexcept { return Step == Done; }
  // No file behind the name (nothing there, a folder of the path missing, or no name at all):
  // there is nothing a load could keep.
  Boolean Missing() const noexcept;
};

// The text of a file error: Lead, the file's name, the step that failed and the system's reason
// (SysErrorMessage). Lead is the exception's own text; a plain one (SysConst::SWriteError) is
// followed by the rest, as in
//   Stream write error: "/home/u/a.ini". Writing failed: No space left on device
// while one that names the file itself takes the name and the rest for its two %s
// (SysConst::SFCreateErrorEx: Cannot create file "/home/u/a.xml". Writing failed: ...).
UnicodeString oxFileErrorMessage(const UnicodeString& Lead, const UnicodeString& FileName,
                                 const TOXCFileResult& Failure);
// Raises E with oxFileErrorMessage; every loader and saver reports its file errors through it, each
// with the exception class and text that it has always raised.
template <class E>
[[noreturn]] void oxRaiseFileError(const UnicodeString& Lead, const UnicodeString& FileName,
                                   const TOXCFileResult& Failure) {
  throw E(oxFileErrorMessage(Lead, FileName, Failure));
}

// Opens an existing file for reading, shared with others, through a buffer of 256 KiB. On failure
// Stream stays empty and the result tells why (Missing, or Open with the system's reason: EISDIR
// for a folder); no caller needs errno or GetLastError.
TOXCFileResult oxOpenFileForRead(const UnicodeString& FileName, TOwned<TOXCBufferedFileStream>& Stream);

// Saves a whole file safely: Write fills a buffered stream over a new file in the target's folder,
// which takes the old file's mode and, where the system lets us, its owner; it is synced and then
// takes the target's place in one rename, and the folder is synced. On any failure the old file
// stays as it was and nothing of the new one is left.
//  - A link is followed to its final target, which is replaced; the link stays. A link that leads
//    nowhere or round in a loop fails (Resolve) and changes nothing.
//  - A folder, a device or any other file that is not a regular one is never replaced (Check). Nor
//    is a read-only file (Check, EACCES): one without its owner's write permission (the read-only
//    attribute, which holds for every user, root too, as on the platform the files come from), or
//    one the process may not write.
//  - Where the file system allows, the new file has no name until it is complete, so a save killed
//    half-way leaves nothing. Elsewhere it is written under a short temporary name that carries the
//    process id; a later save of the same file removes those of processes that have ended.
//  - A failing read or write of the new file itself ends the save with Write and the system's reason;
//    any other exception of Write passes on unchanged.
TOXCFileResult oxReplaceFile(const UnicodeString& FileName, const std::function<void(TStream&)>& Write);
