/*
 * Exercises the file layer against a real POSIX file system: pure path-text rules first, then
 * opening, attributes, times, searching, streams, the process's folders and replacing whole files.
 * The path tests run tables of input and expected text through the routines, while the tests that
 * touch files build on a fixture that owns a temporary folder and converts its names to the UTF-16
 * text the routines take. Files are prepared and checked with the standard library or system
 * calls, so that a fault in a routine under test cannot hide itself. Environment, umask, current
 * folder and process limits are shared by the whole process, so tests that change them put them
 * back. Failures are checked for their reason as well, mostly through the last error or the step
 * and error number of a result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Scope.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

// Sets an environment variable for a scope and puts the old value back.
class TEnvGuard {
 public:
  // The old value is copied before the change, because the text getenv points to may not survive
  // setenv. A null Value removes the variable. tzset then makes the C library reread TZ, so a new
  // zone counts from the next conversion on.
  TEnvGuard(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    ::tzset();
  }
  // An empty optional means the variable was not set before, which is not the same as being set to
  // an empty text, so it is removed again instead of being set to "".
  ~TEnvGuard() {
    FOld ? ::setenv(FName, FOld->c_str(), 1) : ::unsetenv(FName);
    ::tzset();
  }

 private:
  // Kept as a pointer and used again in the destructor, so the name has to outlive the guard.
  // String literals do.
  const char* FName;
  std::optional<std::string> FOld;
};

// A folder of its own for every test, removed afterwards.
class FileSystemTest : public testing::Test {
 protected:
  // The fixture's path of a relative name, as text for the routines under test.
  UnicodeString Path(const std::string& Name = {}) const { return U16((FRoot / Name).string()); }
  // Ends in "/", so tests can append a name directly. Path() without a name joins an empty path,
  // which gives a trailing "/" too.
  UnicodeString Folder() const { return U16(FRoot.string()) + u"/"; }
  // Makes the parent folders first, so "sub/only.dat" works in one call. The stream is a temporary
  // that closes at the end of its statement, so the bytes are in the file before the next line of
  // a test runs. An existing file is overwritten.
  void MakeFile(const std::string& Name, const std::string& Bytes = {}) const {
    fs::create_directories((FRoot / Name).parent_path());
    std::ofstream(FRoot / Name, std::ios::binary) << Bytes;
  }
  void MakeFolder(const std::string& Name) const { fs::create_directories(FRoot / Name); }
  // A missing file also reads as an empty string, so a comparison with "" does not prove that the
  // file exists.
  std::string Read(const std::string& Name) const {
    std::ifstream In(FRoot / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // Looks at the name itself and does not follow links, so a dangling link counts as existing.
  bool Exists(const std::string& Name) const { return fs::exists(fs::symlink_status(FRoot / Name)); }

  // Has to stay declared before FRoot: members are initialised in declaration order, and FRoot
  // takes its value from this one.
  TTempFolder FFolder{"oxfs"};
  const fs::path FRoot = FFolder.Path();
};

// Unix time of a UTC date and time.
Int64 UnixOf(int Year, int Month, int Day, int Hour, int Min, int Sec) {
  struct tm T = {};
  // struct tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
  T.tm_year = Year - 1900;
  T.tm_mon = Month - 1;
  T.tm_mday = Day;
  T.tm_hour = Hour;
  T.tm_min = Min;
  T.tm_sec = Sec;
  // Reads the fields as UTC whatever TZ says, so results do not change inside a TEnvGuard that
  // sets another zone.
  return ::timegm(&T);
}

// ---------------------------------------------------------------------------------------------
// The long-path rule

TEST(FileSystemPaths, LongPathRuleByLengthAndForm) {
  // Three characters of "C:\" and 256 letters make 259, the longest name left without a prefix.
  // Local260 is one longer and is the first to get it.
  const UnicodeString Local259 = u"C:\\" + UnicodeString(256, u'a');
  const UnicodeString Local260 = Local259 + u"b";
  // The lead "\\server\share\" has 15 characters, and 285 more make 300.
  const UnicodeString UNC300 = u"\\\\server\\share\\" + UnicodeString(285, u'c');
  ASSERT_EQ(Local259.size(), 259u);
  ASSERT_EQ(UNC300.size(), 300u);
  // At 264 characters this is over the limit, so only the check for an existing prefix keeps it
  // from getting a second one.
  const UnicodeString Prefixed = u"\\\\?\\" + Local260;
  const UnicodeString LowerUNC = u"\\\\?\\unc\\" + UnicodeString(300, u'd');
  // A long UNC name does not get the prefix put in front as it is: "\\?\UNC\" takes the place of
  // its two leading backslashes. Short and empty names come back unchanged.
  struct {
    UnicodeString In, Out;
  } Cases[] = {
      {Local259, Local259},
      {Local260, u"\\\\?\\" + Local260},
      {UNC300, u"\\\\?\\UNC\\server\\share\\" + UnicodeString(285, u'c')},
      {Prefixed, Prefixed},  // never twice
      {LowerUNC, LowerUNC},  // the prefix compared ignoring case
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"", u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxIncludeLongPathPrefix(C.In), C.Out) << U8(C.In);

  // Removing the prefix turns the UNC form back into two backslashes and drops four characters
  // from the drive form. "\\?" lacks the closing backslash, so it is no prefix and stays.
  struct {
    const char16_t *In, *Out;
  } Back[] = {
      {u"\\\\?\\UNC\\server\\share\\x", u"\\\\server\\share\\x"},
      {u"\\\\?\\unc\\server", u"\\\\server"},
      {u"\\\\?\\C:\\x", u"C:\\x"},
      {u"C:\\x", u"C:\\x"},
      {u"\\\\server\\x", u"\\\\server\\x"},
      {u"\\\\?", u"\\\\?"},
  };
  for (const auto& C : Back)
    EXPECT_EQ(oxExcludeLongPathPrefix(C.In), C.Out) << U8(C.In);
  // Adding and then removing the prefix has to give the same name back, also for the UNC form,
  // where characters are replaced and not just added.
  EXPECT_EQ(oxExcludeLongPathPrefix(oxIncludeLongPathPrefix(UNC300)), UNC300);

  // What reaches the system: no prefix, and "/" throughout.
  EXPECT_EQ(oxSystemPath(u"\\\\?\\/tmp\\a\\b"), u"/tmp/a/b");
  // Length plays no part here: 305 characters pass without a prefix being added.
  EXPECT_EQ(oxSystemPath(u"/tmp/" + UnicodeString(300, u'e')), u"/tmp/" + UnicodeString(300, u'e'));
}

// ---------------------------------------------------------------------------------------------
// Names, folders and extensions

TEST(FileSystemPaths, FolderAndNameParts) {
  // Path and Name split the input after the last delimiter or drive colon, so in these rows Path +
  // Name gives the input back. Dir is Path without its closing delimiter, except where that
  // delimiter is the root, follows a drive colon or follows another delimiter: "C:\a\b" gives
  // "C:\a", but "C:\a" gives "C:\".
  struct {
    const char16_t *In, *Dir, *Path, *Name;
  } Cases[] = {
      {u"C:\\", u"C:\\", u"C:\\", u""},
      {u"C:\\a", u"C:\\", u"C:\\", u"a"},
      {u"C:\\a\\b", u"C:\\a", u"C:\\a\\", u"b"},
      {u"C:\\a\\", u"C:\\a", u"C:\\a\\", u""},
      {u"\\\\", u"\\\\", u"\\\\", u""},
      {u"/", u"/", u"/", u""},
      {u"/a", u"/", u"/", u"a"},
      {u"/a/b.txt", u"/a", u"/a/", u"b.txt"},
      {u"a//b", u"a//", u"a//", u"b"},  // a delimiter after a delimiter stays
      {u"C:name", u"C:", u"C:", u"name"},
      {u"name", u"", u"", u"name"},
      {u"", u"", u"", u""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(oxExtractFileDir(C.In), C.Dir) << U8(C.In);
    EXPECT_EQ(oxExtractFilePath(C.In), C.Path) << U8(C.In);
    EXPECT_EQ(oxExtractFileName(C.In), C.Name) << U8(C.In);
  }
}

TEST(FileSystemPaths, ExtensionsOfNamesAndURLs) {
  struct {
    const char16_t* Name;
    bool Double;
    const char16_t* Ext;
  } Cases[] = {
      {u"x.tar.gz", false, u".gz"},
      {u"x.tar.gz", true, u".tar.gz"},
      {u"dir\\x.tar.gz", true, u".tar.gz"},
      {u"d.x/a.tar", true, u".tar"},  // the part before is a folder, not an extension
      {u"http://host/a.mp3?x=1.2", false, u".mp3"},
      {u"http://host/a.mp3?x=1.2", true, u".mp3"},
      {u"http://host/a.ogg", false, u".ogg"},
      {u"http://host/x.y/file?q=1.2", false, u""},
      {u"a?b.txt", false, u".txt"},  // "?" is special in URLs only
      {u"a.b c", false, u""},        // a blank after the last dot
      {u"noext", false, u""},
      {u"dir.d/file", false, u""},
      {u"C:\\dir.d\\file", false, u""},
      {u"C:.x", false, u".x"},
      {u".hidden", false, u".hidden"},
      {u"a.", false, u"."},
      {u"", false, u""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(oxExtractFileExt(C.Name, C.Double), C.Ext) << U8(C.Name) << " double " << C.Double;
    Integer Start = -1, End = -1;
    // Found and non-empty text must agree: the search reports true exactly for the rows whose
    // expected extension has at least one character.
    EXPECT_EQ(oxFindFileExt(C.Name, Start, End, C.Double), *C.Ext != 0) << U8(C.Name);
  }
  Integer Start, End;
  ASSERT_TRUE(oxFindFileExt(u"http://h/a.mp3?x=1.2", Start, End, false));
  EXPECT_EQ(Start, 11);
  EXPECT_EQ(End, 14);

  // The format is the last extension in upper case without its dot, and empty for a name that has
  // none.
  EXPECT_EQ(oxExtractFileFormat(u"C:\\Music\\song.mp3"), u"MP3");
  EXPECT_EQ(oxExtractFileFormat(u"archive.tar.gz"), u"GZ");
  EXPECT_EQ(oxExtractFileFormat(u"README"), u"");
}

TEST(FileSystemPaths, ChangeExtensionKeepsTheQuery) {
  // The new extension replaces what the extension search finds, and is added at the end of the
  // name if it finds nothing. That is why "a.b c" becomes "a.b c.d": the blank after the dot means
  // there is no extension to replace. An empty new extension just removes the old one.
  struct {
    const char16_t *Name, *NewExt;
    bool Double;
    const char16_t* Out;
  } Cases[] = {
      {u"a", u".txt", false, u"a.txt"},
      {u"a.b", u".c", false, u"a.c"},
      {u"a.b", u"", false, u"a"},
      {u"x.tar.gz", u".zip", false, u"x.tar.zip"},
      {u"x.tar.gz", u".zip", true, u"x.zip"},
      {u"d.x\\file", u".y", false, u"d.x\\file.y"},
      {u"a.b c", u".d", false, u"a.b c.d"},
      {u"http://host/a.mp3?x=1.2", u".ogg", false, u"http://host/a.ogg?x=1.2"},
      // Without an extension the query still stays behind the new one.
      {u"http://host/a?x=1", u".ogg", false, u"http://host/a.ogg?x=1"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxChangeFileExt(C.Name, C.NewExt, C.Double), C.Out) << U8(C.Name);

  EXPECT_EQ(oxExtractFileNameWithoutExt(u"C:\\d.x\\song.mp3"), u"song");
  EXPECT_EQ(oxExtractFileNameWithoutExt(u"/a/b"), u"b");
  // Only the last extension goes, so ".tar" stays part of the name.
  EXPECT_EQ(oxExtractFileNameWithoutExt(u"/a/x.tar.gz"), u"x.tar");
}

TEST(FileSystemPaths, URLsAndUNCNames) {
  // A URL needs a colon followed by two equal delimiters, "//" or "\\"; the mixed pair in "a:/\b"
  // fails. What stands before the colon may be digits or nothing at all, as in "://abc", but a
  // hyphen there fails. The bare "://" is not enough. By this rule "C:\\" counts as a URL too.
  struct {
    const char16_t* Text;
    bool URL;
  } Cases[] = {
      {u"http://x", true},   {u"ftp:\\\\x", true}, {u"C:\\\\", true}, {u"x://", true},
      {u"C:\\a", false},     {u"a:/\\b", false},   {u"ab:/", false},  {u"://", false},
      {u"ht-tp://x", false}, {u"http", false},     {u"http:", false}, {u"", false},
      {u"://abc", true},     {u"99://a", true},    {u"/a/b", false},  {u"a:b//", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxIsURL(UnicodeString(C.Text)), C.URL) << U8(C.Text);
  // The length given is the end: nothing after it is read.
  const UnicodeString Text = u"http://x";
  // Five characters show just "http:", which is no URL, although the slashes follow in memory. A
  // null pointer gives false even with a length of 10.
  EXPECT_FALSE(oxIsURL(Text.data(), 5));
  EXPECT_FALSE(oxIsURL(nullptr, 10));

  EXPECT_TRUE(oxIsUNCPath(u"\\\\server\\share"));
  EXPECT_FALSE(oxIsUNCPath(u"\\server"));
  // Only backslashes introduce a UNC name, since "//server" is an ordinary absolute path on this
  // system.
  EXPECT_FALSE(oxIsUNCPath(u"//server"));
  EXPECT_FALSE(oxIsUNCPath(u""));
}

TEST(FileSystemPaths, ValidateFileName) {
  // Forbidden characters become the replacement, double quotes become single ones, and control
  // characters vanish even when a replacement is given. Blanks at both ends and leading dots are
  // stripped, so "  .a:b? " ends as "a_b_" and " . " as nothing. One literal is split after "\x01"
  // because the following "c" is a hex digit and would otherwise join the escape.
  struct {
    UnicodeString In;
    // Zero means that forbidden characters are dropped instead of replaced.
    Char Replacement;
    // Results stop at 260 units. 259 letters and one two-unit character make 261, and a cut at 260
    // would leave half of the pair, so the whole character goes and 259 units remain.
    UnicodeString Out;
  } Cases[] = {
      {u"  .a:b? ", u'_', u"a_b_"},
      {u"\"quoted\"", u'_', u"'quoted'"},
      {u"a\\b<c>d*e:f?g|h/i", u'-', u"a-b-c-d-e-f-g-h-i"},
      {u"a\\b<c>d*e:f?g|h/i", 0, u"abcdefghi"},
      {u"a\tb\x01"
       u"c\x1f",
       u'_', u"abc"},
      {u"..name..", u'_', u"name.."},  // trailing dots stay
      {u" . ", u'_', u""},
      {u"", u'_', u""},
      {UnicodeString(300, u'a'), u'_', UnicodeString(260, u'a')},
      {UnicodeString(260, u'a'), u'_', UnicodeString(260, u'a')},
      // A character of two units is never cut in half at the limit.
      {UnicodeString(259, u'a') + u"\U0001F600", u'_', UnicodeString(259, u'a')},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxValidateFileName(C.In, C.Replacement), C.Out) << U8(C.In);
}

TEST(FileSystemPaths, LastPathPartsAndTrailingDelimiter) {
  // Parts are counted from the end, and a trailing delimiter does not open an empty part: "/a/b/"
  // with 1 gives "b". A run of delimiters separates just once, so "a//b" has two parts and is
  // returned with both slashes. A count larger than the number of parts gives all of them without
  // the leading delimiters.
  struct {
    const char16_t* Path;
    Integer Count;
    const char16_t* Out;
  } Cases[] = {
      {u"C:\\a\\b\\c.txt", 2, u"b\\c.txt"},
      {u"C:\\a\\b\\c.txt", 1, u"c.txt"},
      {u"/a/b/", 1, u"b"},
      {u"/a/b", 5, u"a/b"},
      {u"\\\\srv\\share", 9, u"srv\\share"},
      {u"a//b", 1, u"b"},
      {u"a//b", 2, u"a//b"},
      {u"///", 1, u""},
      {u"a/b", 0, u""},
      {u"", 1, u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxExtractLastPathParts(C.Path, C.Count), C.Out) << U8(C.Path) << " " << C.Count;

  // An empty name stays empty, because a "/" added to it would turn it into the root folder.
  // Either delimiter at the end counts as present; one that has to be added is "/".
  struct {
    const char16_t *In, *Out;
  } Trailing[] = {{u"", u""}, {u"/a", u"/a/"}, {u"/a/", u"/a/"}, {u"C:\\a\\", u"C:\\a\\"}, {u"a", u"a/"}};
  for (const auto& C : Trailing)
    EXPECT_EQ(oxIncludeTrailingPathDelimiter(C.In), C.Out) << U8(C.In);

  EXPECT_EQ(oxPathToBackslashes(u"/a/b\\c"), u"\\a\\b\\c");
  EXPECT_EQ(oxPathToSlashes(u"\\a\\b/c"), u"/a/b/c");
}

TEST(FileSystemPaths, ExtensionMasksAndDelimiters) {
  // The rows fit a search for "*", the extension and ";" as one piece of text, ignoring case. So a
  // list needs a ";" after its last mask: "*.lng" without one does not match ".lng". The "*" must
  // stand directly before the extension, which keeps ".ng" from matching inside "*.lng;", and "*;"
  // is no wildcard for everything.
  struct {
    const char16_t *Masks, *Ext;
    bool In;
  } Cases[] = {
      {u"*.lng;", u".LNG", true},
      {u"*.lng;", u".lng", true},
      {u"*.lng;", u".ln", false},
      {u"*.lng;", u".lngx", false},
      {u"*.ini;*.lng;", u".lng", true},
      {u"*.ini;*.lng;", u".ng", false},
      {u"*.lng;", u"", false},
      {u"*;", u".x", false},
      {u"*.lng", u".lng", false},
      {u"*.lng;", u".lng;", false},  // not shorter than the list
      {u"", u".lng", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxFileExtInMasks(C.Masks, C.Ext), C.In) << U8(C.Masks) << " " << U8(C.Ext);

  // Positions count from 1 and 0 means none found. In "a/b\c" the delimiters are characters 2 and
  // 4. The third argument is the last position looked at: 3 hides the backslash, 99 is limited to
  // the length, and 0 or less finds nothing.
  EXPECT_EQ(oxLastDelimiter(u"\\/", u"a/b\\c"), 4);
  EXPECT_EQ(oxLastDelimiter(u"\\/", u"a/b\\c", 3), 2);
  EXPECT_EQ(oxLastDelimiter(u"\\/", u"a/b\\c", 99), 4);
  EXPECT_EQ(oxLastDelimiter(u"\\/", u"a/b\\c", 0), 0);
  EXPECT_EQ(oxLastDelimiter(u"\\/", u"a/b\\c", -5), 0);
  EXPECT_EQ(oxLastDelimiter(u":", u"abc"), 0);
  EXPECT_EQ(oxLastDelimiter(u"", u"abc"), 0);
}

TEST(FileSystemPaths, ExpandResolvesRelativeParts) {
  // The expected texts below append names straight to this, so they also rely on its ending in
  // "/".
  const UnicodeString Current = oxGetCurrentDir();
  ASSERT_FALSE(Current.empty());
  // A name is rebuilt only if it holds a "." or ".." part. In "./a/../b" the ".." cancels "a",
  // leaving "b" under the current folder. "a/b" is relative as well but has no such part, so it
  // does not get the current folder in front. "~" has no special meaning.
  struct {
    UnicodeString In, Out;
  } Cases[] = {
      {u"./a/../b", Current + u"b"},
      {u".\\x\\.\\y", Current + u"x/y"},
      {u"./", Current},
      {u"/r/./s/", u"/r/s/"},
      {u"/../x/./", u"/x/"},  // ".." stops at the root
      {u"\\\\?\\/r/./s", u"/r/s"},
      {u"a/b", u"a/b"},  // nothing relative in it: as given
      {u"~x/y", u"~x/y"},
      {u"", u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxExpandFileName(C.In), C.Out) << U8(C.In);
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST(FileSystemFiles, CreateParamsFromModes) {
  using P = TOXCFileCreateParams;
  constexpr Cardinal RW = P::GenericRead | P::GenericWrite;
  // Sharing lists what others may still do, so denying writes yields ShareRead and denying reads
  // yields ShareWrite. No sharing bits in the mode means no sharing. The access 0x0003 gives no
  // access at all, and the sharing 0x00F0 gives none either.
  struct {
    Cardinal Mode;
    bool OpenAlways;
    Cardinal Access, Sharing, Disposition;
  } Cases[] = {
      // A created file is never shared, whatever the mode asks.
      {fmCreate | fmShareDenyNone, false, RW, 0, P::CreateAlways},
      {fmCreate, true, RW, 0, P::CreateAlways},
      {fmOpenRead, false, P::GenericRead, 0, P::OpenExisting},
      {fmOpenRead | fmShareExclusive, false, P::GenericRead, 0, P::OpenExisting},
      {fmOpenWrite | fmShareDenyWrite, false, P::GenericWrite, P::ShareRead, P::OpenExisting},
      {fmOpenReadWrite | fmShareDenyRead, true, RW, P::ShareWrite, P::OpenAlways},
      {fmOpenReadWrite | fmShareDenyNone, false, RW, P::ShareRead | P::ShareWrite, P::OpenExisting},
      {0x0003, false, 0, 0, P::OpenExisting},
      {0x00F0, false, P::GenericRead, 0, P::OpenExisting},
  };
  for (const auto& C : Cases) {
    // OpenAlways changes nothing but the disposition of a mode that opens. With fmCreate the
    // result stays CreateAlways.
    const TOXCFileCreateParams R = oxFileCreateParams(C.Mode, C.OpenAlways);
    EXPECT_EQ(R.Access, C.Access) << std::hex << C.Mode;
    EXPECT_EQ(R.Sharing, C.Sharing) << std::hex << C.Mode;
    EXPECT_EQ(R.Disposition, C.Disposition) << std::hex << C.Mode;
  }
}

TEST_F(FileSystemTest, FileCreateDispositions) {
  MakeFile("old", "12345");
  MakeFolder("dir");
  // Open-existing fails for a missing file and keeps the reason.
  EXPECT_EQ(oxFileCreate(Path("missing"), fmOpenRead, 0, false), INVALID_HANDLE_VALUE);
  // Has to be read straight after the failing call, since a later system call may overwrite the
  // last error.
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ENOENT));
  EXPECT_FALSE(Exists("missing"));
  // Open-always makes it, and leaves an existing one as it is.
  THandle H = oxFileCreate(Path("new"), fmOpenReadWrite, 0, true);
  // An assertion and not an expectation, because the handle is closed on the next line.
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FileClose(H);
  EXPECT_TRUE(Exists("new"));
  H = oxFileCreate(Path("old"), fmOpenReadWrite | fmShareDenyWrite, 0, true);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FileClose(H);
  // The five bytes written at the start show that opening did not truncate the file.
  EXPECT_EQ(Read("old"), "12345");
  // Create truncates.
  H = oxFileCreate(Path("old"), fmCreate, 0, false);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FileClose(H);
  EXPECT_EQ(Read("old"), "");
  // A folder is no file; neither is an access of 3.
  EXPECT_EQ(oxFileCreate(Path("dir"), fmOpenRead, 0, false), INVALID_HANDLE_VALUE);
  // On POSIX a plain open of a folder for reading succeeds, so this error requires an explicit
  // refusal of folders.
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(EISDIR));
  EXPECT_EQ(oxFileCreate(Path("old"), 3, 0, false), INVALID_HANDLE_VALUE);
  EXPECT_EQ(oxFileCreate(u"", fmOpenRead, 0, false), INVALID_HANDLE_VALUE);
}

TEST_F(FileSystemTest, LongAndBackslashNamesReachTheFile) {
  // A name well past 260 characters, written with the long-path prefix and with backslashes.
  const std::string Deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  // Each part has 100 characters and is valid by itself. Only the whole path, 302 characters
  // before the root and file name are added, goes over the limit.
  MakeFolder(Deep);
  const UnicodeString Name = Path(Deep + "/file.txt");
  ASSERT_GT(Name.size(), 300u);
  const UnicodeString Long = oxIncludeLongPathPrefix(Name);
  // Makes sure that the name really carries the prefix, as otherwise the steps below would prove
  // nothing about it.
  ASSERT_EQ(Long.substr(0, 4), u"\\\\?\\");

  TOwned<TOXCFileStream> Stream;
  ASSERT_TRUE(TOXCFileStream::TryCreate(Long, fmCreate, Stream));
  Stream->WriteBuffer("xyz", 3);
  // Closes the file, so the checks below see it finished and by name alone.
  Stream.reset();
  EXPECT_TRUE(oxFileExists(Long));
  EXPECT_TRUE(oxFileExists(oxPathToBackslashes(Name)));
  EXPECT_EQ(oxFileSize(Long), 3);
  EXPECT_TRUE(oxFileDelete(Long));
  // The deletion used the prefixed name and this check uses the plain one, so both must lead to
  // the same file.
  EXPECT_FALSE(oxFileExists(Name));
}

// ---------------------------------------------------------------------------------------------
// Attributes, sizes, deletion

TEST_F(FileSystemTest, AttributesFromTheFileSystem) {
  MakeFile("plain.txt", "x");
  MakeFile(".hidden", "x");
  MakeFile("locked.txt", "x");
  MakeFolder("dir");
  // No write permission is left for anyone, which is what shows as the read-only attribute.
  fs::permissions(FRoot / "locked.txt", fs::perms::owner_read | fs::perms::group_read);

  // NORMAL stands alone and means that no other attribute applies. Hidden follows from the leading
  // dot of the name. A trailing "/" does not change the answer for a folder.
  struct {
    std::string Name;
    Cardinal Attributes;
  } Cases[] = {
      {"plain.txt", FILE_ATTRIBUTE_NORMAL},    {".hidden", FILE_ATTRIBUTE_HIDDEN},
      {"locked.txt", FILE_ATTRIBUTE_READONLY}, {"dir", FILE_ATTRIBUTE_DIRECTORY},
      {"dir/", FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(oxFileGetAttr(Path(C.Name)), C.Attributes) << C.Name;
    // A folder has attributes but does not count as an existing file.
    EXPECT_EQ(oxFileExists(Path(C.Name)), (C.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) << C.Name;
  }
  // Either delimiter, and the long-path prefix.
  EXPECT_EQ(oxFileGetAttr(oxPathToBackslashes(Path("plain.txt"))), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(oxFileGetAttr(u"\\\\?\\" + Path("dir")), FILE_ATTRIBUTE_DIRECTORY);

  Cardinal Attributes = 0;
  EXPECT_FALSE(oxFileGetAttr(Path("missing"), Attributes));
  // The variable started at 0, so this shows that a failed query writes the invalid value into it.
  EXPECT_EQ(Attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ENOENT));
  EXPECT_EQ(oxFileGetAttr(u""), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(oxFileExists(Path("missing")));
  EXPECT_TRUE(oxFileGetAttr(Path("dir"), Attributes));
  EXPECT_EQ(Attributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileSystemTest, SetAttrTogglesTheWritePermission) {
  MakeFile("f", "x");
  // Starts with write permission for the group as well, so the two steps can be told apart:
  // read-only clears every write bit, 0664 to 0444, and normal gives back only the owner's, 0444
  // to 0644. The original 0664 is not restored. The hidden flag has no effect, as it depends on
  // the name.
  fs::permissions(FRoot / "f", fs::perms(0664));
  ASSERT_TRUE(oxFileSetAttr(Path("f"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(fs::status(FRoot / "f").permissions(), fs::perms(0444));
  EXPECT_EQ(oxFileGetAttr(Path("f")), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(oxFileSetAttr(Path("f"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(fs::status(FRoot / "f").permissions(), fs::perms(0644));
  EXPECT_EQ(oxFileGetAttr(Path("f")), FILE_ATTRIBUTE_NORMAL);

  EXPECT_FALSE(oxFileSetAttr(Path("missing"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(oxFileSetAttr(Path("f"), INVALID_FILE_ATTRIBUTES));
  // The invalid value is refused as a bad argument instead of being applied as a set of flags.
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(EINVAL));
}

TEST_F(FileSystemTest, SizesOfFilesFoldersAndPatterns) {
  MakeFile("data.bin", std::string(1234, 'x'));
  MakeFile("sub/only.dat", std::string(77, 'y'));
  EXPECT_EQ(oxFileSize(Path("data.bin")), 1234);
  // Folders, missing files and an empty name give 0 like an empty file does, so a size of 0 does
  // not tell whether a file exists.
  EXPECT_EQ(oxFileSize(Path("sub")), 0);
  EXPECT_EQ(oxFileSize(Path("missing")), 0);
  EXPECT_EQ(oxFileSize(u""), 0);
  // A name that is no file falls back to the search, wildcards and all.
  EXPECT_EQ(oxFileSize(Path("sub/*.DAT")), 77);
  EXPECT_EQ(oxFileSize(Path("sub/*.none")), 0);
}

TEST_F(FileSystemTest, DeleteFilesButNoFolders) {
  MakeFile("a");
  MakeFile("b");
  MakeFile("c");
  MakeFolder("dir");
  EXPECT_TRUE(oxFileDelete(Path("c")));
  EXPECT_FALSE(Exists("c"));
  // The file is already gone, and deleting a missing file counts as a failure.
  EXPECT_FALSE(oxFileDelete(Path("c")));
  EXPECT_FALSE(oxFileDelete(Path("dir")));
  EXPECT_TRUE(Exists("dir"));

  // Every name is tried, also after one that fails.
  auto Names = MakeOwned<TOXCStringList>();
  Names->Add(Path("a"));
  // Stands between two files that exist, so "b" is deleted only if the loop goes on after this
  // failure.
  Names->Add(Path("missing"));
  Names->Add(Path("b"));
  // One failure makes the whole result false, although both existing files are gone afterwards.
  EXPECT_FALSE(oxDeleteFiles(Names.get()));
  EXPECT_FALSE(Exists("a"));
  EXPECT_FALSE(Exists("b"));
  Names->Clear();
  // With nothing to delete nothing can fail, so an empty list succeeds.
  EXPECT_TRUE(oxDeleteFiles(Names.get()));
}

// ---------------------------------------------------------------------------------------------
// Times

TEST(FileSystemTimes, DOSConversionSteps) {
  // The conversion gives local time. With UTC as the zone, the expected values are the same dates
  // that go in.
  TEnvGuard Zone("TZ", "UTC");
  // DOS times run from 1980 to 2107 in steps of two seconds. Seconds are rounded down to an even
  // number, 3 to 2 and 59 to 58, and a time outside the range gives 0. INT64_MAX checks a value
  // whose year cannot be represented at all.
  struct {
    Int64 Unix;
    TDateTime Out;
  } Cases[] = {
      {UnixOf(1979, 12, 31, 23, 59, 59), 0},
      {UnixOf(1980, 1, 1, 0, 0, 0), EncodeDateTime(1980, 1, 1, 0, 0, 0, 0)},
      {UnixOf(2024, 5, 1, 13, 2, 3), EncodeDateTime(2024, 5, 1, 13, 2, 2, 0)},  // odd second falls
      {UnixOf(2024, 5, 1, 13, 2, 4), EncodeDateTime(2024, 5, 1, 13, 2, 4, 0)},
      {UnixOf(2107, 12, 31, 23, 59, 59), EncodeDateTime(2107, 12, 31, 23, 59, 58, 0)},
      {UnixOf(2108, 1, 1, 0, 0, 0), 0},
      {-1, 0},
      {INT64_MAX, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxFileTimeToDateTime(C.Unix), C.Out) << C.Unix;
}

TEST(FileSystemTimes, ConversionIsToLocalTime) {
  // Two hours east of UTC: the last second of 1979 in UTC is already 1980 locally.
  TEnvGuard Zone("TZ", "XST-2");
  // In a POSIX zone text the sign is reversed, so "-2" lies east of UTC. 23:00 UTC on the last day
  // of 1979 is 01:00 on 1 January 1980 locally and in range. 21:59:59 UTC is still 23:59:59 in
  // 1979, one second too early.
  EXPECT_EQ(oxFileTimeToDateTime(UnixOf(1979, 12, 31, 23, 0, 0)), EncodeDateTime(1980, 1, 1, 1, 0, 0, 0));
  EXPECT_EQ(oxFileTimeToDateTime(UnixOf(1979, 12, 31, 21, 59, 59)), 0);
}

TEST_F(FileSystemTest, FileInfoFromTheFirstEntry) {
  TEnvGuard Zone("TZ", "UTC");
  MakeFile("song.mp3", std::string(500, 'x'));
  const std::string Name = (FRoot / "song.mp3").string();
  // The first entry sets the access time and the second the write time. Odd seconds and a
  // half-second fraction are chosen to show the rounding down: 7 becomes 6 and 9.5 becomes 8.
  const struct timespec Times[2] = {{UnixOf(2020, 2, 3, 4, 5, 7), 0},
                                    {UnixOf(2021, 3, 4, 5, 6, 9), 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Name.c_str(), Times, 0), 0);

  TOXCFileInfo Info;
  ASSERT_TRUE(oxFileGetInfo(Path("song.mp3"), Info));
  EXPECT_EQ(Info.Attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Info.Size, 500);
  EXPECT_EQ(Info.LastAccessTime, EncodeDateTime(2020, 2, 3, 4, 5, 6, 0));
  EXPECT_EQ(Info.LastWriteTime, EncodeDateTime(2021, 3, 4, 5, 6, 8, 0));
  // The birth time is today's where the file system keeps it, else the write time.
  EXPECT_TRUE(Info.CreationTime == Info.LastWriteTime || Info.CreationTime > EncodeDate(2022, 1, 1));
  // A pattern finds the same file.
  TOXCFileInfo ByPattern;
  // The pattern is in upper case and the file name in lower case, so matching ignores case.
  ASSERT_TRUE(oxFileGetInfo(Path("*.MP3"), ByPattern));
  EXPECT_EQ(ByPattern.Size, 500);

  // A miss clears the record.
  EXPECT_FALSE(oxFileGetInfo(Path("missing"), Info));
  // Info still held the values of song.mp3 from the first call, so these checks show that old data
  // does not survive a miss.
  EXPECT_EQ(Info.Attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Info.Size, 0);
  EXPECT_EQ(Info.LastWriteTime, 0);
}

// ---------------------------------------------------------------------------------------------
// Searching and enumeration

TEST_F(FileSystemTest, FindFileMatchesFilesOnly) {
  MakeFile("Track.BIN", std::string(9, 'x'));
  // Fits "*.bin" just as the file does, so the search has to pass over it whichever entry the
  // system lists first.
  MakeFolder("folder.bin");
  UnicodeString Full;
  Int64 Size = -1;
  ASSERT_TRUE(oxFindFile(Path("*.bin"), Full, Size));
  EXPECT_EQ(Full, Path("Track.BIN"));
  EXPECT_EQ(Size, 9);
  ASSERT_TRUE(oxFindFile(Path("tr?ck.*"), Full, Size));
  EXPECT_EQ(Full, Path("Track.BIN"));
  // A name without wildcards takes the same search and finds the exact file.
  ASSERT_TRUE(oxFindFile(Path("Track.BIN"), Full, Size));
  EXPECT_FALSE(oxFindFile(Path("folder.bin"), Full, Size));
  EXPECT_FALSE(oxFindFile(Path("*.none"), Full, Size));
  EXPECT_FALSE(oxFindFile(Path("nowhere/*"), Full, Size));
  // The folder text ends in "/", so there is no name part to look for and nothing is found.
  EXPECT_FALSE(oxFindFile(Folder(), Full, Size));
}

TEST_F(FileSystemTest, EnumFilesHonoursMasks) {
  MakeFile("a.lng");
  MakeFile("b.LNG");
  MakeFile("c.txt");
  MakeFile("noext");
  MakeFile(".hidden.lng");
  MakeFile("sub.lng/d.lng");  // a folder whose name fits the mask, with a file inside
  // Collects the full names for a mask list and sorts them, because the system lists a folder in
  // no fixed order.
  auto Collect = [&](const UnicodeString& Masks) {
    std::vector<UnicodeString> Names;
    // Its address goes in as the user data, and the callback checks that the same pointer comes
    // out again.
    int Tag = 42;
    oxEnumFiles(
        Path(), Masks,
        [&](const UnicodeString& FileName, Pointer Data) {
          EXPECT_EQ(Data, &Tag);
          Names.push_back(FileName);
        },
        &Tag);
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  // "sub.lng" is missing as it is a folder, and "d.lng" inside it because sub-folders are not
  // entered. Sorting puts the leading dot before the letters.
  EXPECT_EQ(Collect(u"*.lng;"), (std::vector<UnicodeString>{Folder() + u".hidden.lng", Folder() + u"a.lng",
                                                            Folder() + u"b.LNG"}));
  // An empty mask list accepts every file, also one without an extension.
  EXPECT_EQ(Collect(u""),
            (std::vector<UnicodeString>{Folder() + u".hidden.lng", Folder() + u"a.lng", Folder() + u"b.LNG",
                                        Folder() + u"c.txt", Folder() + u"noext"}));
  // One text file and three files of the other kind, counting the hidden one and the one in upper
  // case.
  EXPECT_EQ(Collect(u"*.txt;*.lng;").size(), 4u);
  EXPECT_TRUE(Collect(u"*.ini;").empty());
}

TEST_F(FileSystemTest, FindFirstNextAndKinds) {
  MakeFile("one.txt", "12345");
  MakeFolder("sub");
  // Owns the running search. It is set when an entry is found and null again once the search has
  // ended, so the same variable serves for several searches in a row.
  TOwned<TOXCFindFileInfo> Search;

  // Folders pass whatever the masks say.
  ASSERT_TRUE(oxFindFirst(Folder(), u"*.lng;", u"*", Search, {fkFolder}));
  EXPECT_EQ(Search->FileName, u"sub");
  EXPECT_EQ(Search->Kind, fkFolder);
  EXPECT_EQ(Search->Path, Folder());
  EXPECT_EQ(Search->FullFileName(), Folder() + u"sub");
  EXPECT_EQ(Search->FileSize(), 0);
  EXPECT_FALSE(oxFindNext(Search));
  // Running out of entries closes the search by itself, so no oxFindClose is needed after a
  // complete loop.
  EXPECT_EQ(Search, nullptr);

  ASSERT_TRUE(oxFindFirst(Folder(), u"", u"*.TXT", Search, {fkFile}));
  EXPECT_EQ(Search->FileName, u"one.txt");
  EXPECT_EQ(Search->Kind, fkFile);
  EXPECT_EQ(Search->FileSize(), 5);
  EXPECT_TRUE(Search->IsOpen());
  // This search is left before its end and has to be closed by hand.
  oxFindClose(Search);
  EXPECT_EQ(Search, nullptr);
  // Asking for the next entry of a closed search just gives false.
  EXPECT_FALSE(oxFindNext(Search));

  // Both kinds: every entry once, never "." or "..".
  std::vector<UnicodeString> Names;
  ASSERT_TRUE(oxFindFirst(Folder(), u"", u"*", Search, oxAllFileKinds));
  // oxFindFirst already holds the first entry, so the body has to run once before oxFindNext is
  // called. A plain while loop would lose that entry.
  do
    Names.push_back(Search->FileName);
  while (oxFindNext(Search));
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<UnicodeString>{u"one.txt", u"sub"}));

  // A backslash folder is searched as the same folder, and Path is built with "/".
  ASSERT_TRUE(oxFindFirst(oxPathToBackslashes(Folder()), u"", u"one.txt", Search, {fkFile}));
  EXPECT_EQ(Search->FullFileName(), Folder() + u"one.txt");
  oxFindClose(Search);

  // With no kind requested nothing can match, although the folder has entries.
  EXPECT_FALSE(oxFindFirst(Folder(), u"", u"*", Search, {}));
  EXPECT_EQ(Search, nullptr);
  // "one.txt" passes the "*" pattern but not the extension masks. A file has to satisfy both.
  EXPECT_FALSE(oxFindFirst(Folder(), u"*.lng;", u"*", Search, {fkFile}));
  EXPECT_EQ(Search, nullptr);
  EXPECT_FALSE(oxFindFirst(Path("nowhere") + u"/", u"", u"*", Search, oxAllFileKinds));
}

TEST_F(FileSystemTest, RecursiveWalkGoesDepthFirstAndNeverIntoLinks) {
  MakeFile("x.lng");
  MakeFile("s1/y.lng");
  MakeFile("s1/s2/z.lng");
  MakeFile("s1/s2/skip.txt");
  // Points back to the root of the tree, so a walk that followed it would meet the same entries
  // again and again.
  fs::create_directory_symlink(FRoot, FRoot / "s1" / "loop");

  std::vector<UnicodeString> Seen;
  // Cuts the root folder off the full name, so the expected names are relative ones such as
  // "s1/y.lng".
  oxWalkFiles(Path(), u"*.lng;", oxAllFileKinds, true,
              [&](const TOXCFindFileInfo& E) { Seen.push_back(E.FullFileName().substr(Folder().size())); });
  // Every entry once; the link is reported as a folder but never walked into.
  std::vector<UnicodeString> Sorted = Seen;
  std::sort(Sorted.begin(), Sorted.end());
  ASSERT_EQ(Sorted,
            (std::vector<UnicodeString>{u"s1", u"s1/loop", u"s1/s2", u"s1/s2/z.lng", u"s1/y.lng", u"x.lng"}));
  // A folder's sub-folders are walked before its own entries are reported.
  auto At = [&](const UnicodeString& Name) {
    // Position in the order of reporting. A name that was not reported would give the size of the
    // list, but the comparison above has already shown that all of them are there.
    return std::find(Seen.begin(), Seen.end(), Name) - Seen.begin();
  };
  // "s1/s2" comes out only after its contents, as a folder is reported among its parent's entries
  // and those follow the walk through the sub-folders. For the same reason everything below "s1"
  // precedes "x.lng".
  EXPECT_LT(At(u"s1/s2/z.lng"), At(u"s1/s2"));
  EXPECT_LT(At(u"s1/s2/z.lng"), At(u"s1/y.lng"));
  EXPECT_LT(At(u"s1/y.lng"), At(u"s1"));
  EXPECT_LT(At(u"s1/loop"), At(u"x.lng"));

  // Without recursion only the folder's own files.
  Seen.clear();
  oxWalkFiles(Path(), u"", {fkFile}, false, [&](const TOXCFindFileInfo& E) { Seen.push_back(E.FileName); });
  EXPECT_EQ(Seen, (std::vector<UnicodeString>{u"x.lng"}));
}

// ---------------------------------------------------------------------------------------------
// File streams

TEST_F(FileSystemTest, FileStreamOpenErrors) {
  MakeFolder("dir");
  const UnicodeString Missing = Path("missing.txt");
  // Caught by hand and not with EXPECT_THROW, because the text of the message is checked too: the
  // quoted name and then the system's reason.
  try {
    TOXCFileStream Stream(Missing, fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), u"Cannot open file \"" + Missing + u"\". " + SysErrorMessage(ENOENT));
  }
  EXPECT_THROW(TOXCFileStream(Path("dir"), fmOpenRead), EFOpenError);

  // A handle that is no handle names the last error's reason.
  SetLastError(EACCES);
  try {
    TOXCFileStream Stream(INVALID_HANDLE_VALUE, u"name");
    ADD_FAILURE() << "took an invalid handle";
  } catch (const EFOpenError& E) {
    // The constructor got just a handle and a name, so the reason can come only from the last
    // error set above.
    EXPECT_EQ(E.Message(), u"Cannot open file \"name\". " + SysErrorMessage(EACCES));
  }

  TOwned<TOXCFileStream> Stream;
  // TryCreate reports the same failure by its result instead of an exception, and leaves the
  // pointer null.
  EXPECT_FALSE(TOXCFileStream::TryCreate(Missing, fmOpenRead, Stream));
  EXPECT_EQ(Stream, nullptr);
  TOwned<TOXCBufferedFileStream> Buffered;
  EXPECT_FALSE(TOXCBufferedFileStream::TryCreate(Missing, fmOpenRead | fmShareDenyNone, Buffered));
  EXPECT_EQ(Buffered, nullptr);
  EXPECT_FALSE(Exists("missing.txt"));
  EXPECT_THROW(TOXCBufferedFileStream(Missing, fmOpenRead), EFOpenError);
}

TEST_F(FileSystemTest, FileStreamCreatesReadsAndSizes) {
  {
    // The block ends the stream's life, so the file is closed before its contents are read back.
    TOXCFileStream Stream(Path("f.bin"), fmCreate);
    EXPECT_EQ(Stream.FileName(), Path("f.bin"));
    Stream.WriteBuffer("hello world", 11);
    EXPECT_EQ(Stream.Size(), 11);
  }
  EXPECT_EQ(Read("f.bin"), "hello world");
  {
    TOXCFileStream Stream(Path("f.bin"), fmOpenRead);
    char Buffer[5] = {};
    // "world" starts at offset 6 of "hello world".
    Stream.Seek(6, soBeginning);
    EXPECT_EQ(Stream.Read(Buffer, 5), 5);
    EXPECT_EQ(std::string(Buffer, 5), "world");
    // Write reports the number of bytes written, so a refused write shows as 0 and raises nothing.
    EXPECT_EQ(Stream.Write("x", 1), 0);  // opened for reading only
  }
  TOwned<TOXCFileStream> Stream;
  ASSERT_TRUE(TOXCFileStream::TryCreate(Path("f.bin"), fmCreate | fmShareDenyNone, Stream));
  // The file held 11 bytes, so a size of 0 shows that fmCreate emptied it.
  EXPECT_EQ(Stream->Size(), 0);
}

TEST_F(FileSystemTest, BufferedFileStreamRoundTrip) {
  // The bytes repeat every 251. That does not divide the block of 1000 or the buffer sizes, so a
  // block that is lost, repeated or misplaced changes the contents.
  std::string Bytes(300000, '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I)
    Bytes[I] = static_cast<char>(I % 251);

  TOwned<TOXCBufferedFileStream> Stream;
  ASSERT_TRUE(TOXCBufferedFileStream::TryCreate(Path("b.bin"), fmCreate | fmShareDenyNone, Stream));
  EXPECT_TRUE(Exists("b.bin"));
  // The default buffer is smaller than the 300000 bytes written below, so some of them have to
  // leave it before the stream is closed.
  EXPECT_EQ(Stream->Buffer().Size(), 262144);
  for (std::size_t I = 0; I < Bytes.size(); I += 1000)
    Stream->WriteBuffer(Bytes.data() + I, 1000);
  EXPECT_EQ(Stream->Size(), 300000);  // pending bytes count
  // A seek to ten bytes past the end stops at the end.
  EXPECT_EQ(Stream->Seek(10, soEnd), 300000);
  // Destroying the stream writes out what is still in its buffer. The comparison on the next line
  // needs that.
  Stream.reset();
  EXPECT_EQ(Read("b.bin"), Bytes);

  // With a buffer of 4096 bytes, each read of 5000 below needs more than one buffer holds.
  TOXCBufferedFileStream Reader(Path("b.bin"), fmOpenRead, 4096);
  EXPECT_EQ(Reader.Buffer().Size(), 4096);
  std::string Part(5000, '\0');
  Reader.Seek(123456, soBeginning);
  Reader.ReadBuffer(Part.data(), 5000);
  EXPECT_EQ(Part, Bytes.substr(123456, 5000));
  EXPECT_EQ(Reader.Read(Part.data(), 5000), 5000);
  // Start 123456 and two reads of 5000 give 133456. Position counts the bytes handed out, not how
  // far the buffer has read ahead.
  EXPECT_EQ(Reader.Position(), 133456);

  // A stream handed over is owned: the leak check sees it freed.
  TOXCBufferedFileStream Wrapped(CreateObject<TOXCFileStream>(Path("b.bin"), fmOpenRead), 2048);
  EXPECT_EQ(Wrapped.Size(), 300000);
  EXPECT_TRUE(Wrapped.OwnsStream());
}

// ---------------------------------------------------------------------------------------------
// The process's folders

TEST_F(FileSystemTest, ProgramAndCurrentFolders) {
  const UnicodeString Self = oxSelfFileName();
  ASSERT_TRUE(oxFileExists(Self)) << U8(Self);
  // The folder part ends in "/", so joining it to the name has to give the full name exactly.
  EXPECT_EQ(oxSelfPath() + oxExtractFileName(Self), Self);
  EXPECT_EQ(oxSelfPath().back(), u'/');

  const UnicodeString Before = oxGetCurrentDir();
  ASSERT_EQ(Before.back(), u'/');
  ASSERT_TRUE(oxSetCurrentDir(Path()));
  // Only stored here and compared after the old folder is back. A check that failed in between
  // could leave the process in a folder that the fixture is about to remove.
  const UnicodeString Inside = oxGetCurrentDir();
  ASSERT_TRUE(oxSetCurrentDir(Before));
  // The system reports the current folder with links resolved, so the expected path has to be
  // resolved as well.
  EXPECT_EQ(Inside, U16(fs::canonical(FRoot).string()) + u"/");
  EXPECT_FALSE(oxSetCurrentDir(Path("missing")));
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ENOENT));
  // A failed change leaves the current folder as it was.
  EXPECT_EQ(oxGetCurrentDir(), Before);
}

TEST_F(FileSystemTest, TemporaryFolderAndFiles) {
  {
    // The value has no trailing "/", while the expected folder has one, so the routine must add
    // it.
    TEnvGuard Tmp("TMPDIR", FRoot.c_str());
    // A mask that would let everyone read a file made with the usual mode.
    const mode_t OldMask = ::umask(0);
    // Runs at the end of the block, also when a failed assertion leaves the test early. A mask of
    // 0 would otherwise stay for later tests.
    TScopeExit RestoreMask([OldMask] { ::umask(OldMask); });
    EXPECT_EQ(oxGetTempPath(), Folder());
    const UnicodeString A = oxGetTempFileName(u"oxc");
    const UnicodeString B = oxGetTempFileName(u"oxc");
    EXPECT_NE(A, B);
    for (const UnicodeString& Name : {A, B}) {
      EXPECT_EQ(oxExtractFilePath(Name), Folder());
      EXPECT_EQ(oxExtractFileName(Name).substr(0, 3), u"oxc");
      // Three characters of prefix, six in the middle and four for ".tmp" make 13.
      EXPECT_EQ(oxExtractFileName(Name).size(), 3u + 6u + 4u);
      // Not ".png": a tool told to rewrite its file in place keeps that name only for this ending.
      EXPECT_TRUE(oxExtractFileName(Name).ends_with(u".tmp")) << U8(Name);
      // The file is created together with its name, empty, which reserves the name: the second
      // call cannot return the same one.
      EXPECT_TRUE(oxFileExists(Name));
      EXPECT_EQ(oxFileSize(Name), 0);
      // Only its owner may read what goes into it, whatever the process's mask allows.
      struct stat Info {};
      ASSERT_EQ(::stat(U8(Name).c_str(), &Info), 0);
      // The mask 07777 drops the file type and leaves the permission bits.
      EXPECT_EQ(Info.st_mode & 07777, 0600u) << U8(Name);
    }
  }
  {
    TEnvGuard Tmp("TMPDIR", (FRoot / "missing").c_str());
    // As a name comes with a file, a folder that does not exist raises an error instead of giving
    // a name that cannot be used.
    EXPECT_THROW(oxGetTempFileName(u"oxc"), EOSError);
  }
  // Null removes the variable, so the fallback "/tmp/" is what remains.
  TEnvGuard Tmp("TMPDIR", nullptr);
  EXPECT_EQ(oxGetTempPath(), u"/tmp/");
}

// ---------------------------------------------------------------------------------------------
// Reading and replacing whole files

// Writes Text through a save of Name.
TOXCFileResult SaveText(const UnicodeString& Name, const std::string& Text) {
  return oxReplaceFile(Name, [&](TStream& Stream) { Stream.WriteBuffer(Text.data(), Text.size()); });
}

// A process id that was just in use and no longer is.
pid_t EndedProcess() {
  const pid_t Child = ::fork();
  // _exit skips exit handlers and the flushing of buffers copied from the parent, so test output
  // is not printed twice.
  if (Child == 0) ::_exit(0);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // Waiting has reaped the child. Without that it would remain as a zombie, and its id would still
  // count as a living process.
  return Child;
}

TEST_F(FileSystemTest, OpenForReadTellsWhyItFailed) {
  MakeFile("a.txt", "abc");
  MakeFolder("dir");
  // Missing covers more than ENOENT: "a.txt/x.txt" uses a file as a folder and gives ENOTDIR, and
  // there is no such file either. A folder is there but cannot be read as a file, so it is a
  // failure without being missing.
  struct TCase {
    const char* Name;
    TOXCFileResult::TStep Step;
    int Error;
    bool Missing;
  } Cases[] = {
      {"a.txt", TOXCFileResult::Done, 0, false},
      {"missing.txt", TOXCFileResult::Open, ENOENT, true},
      {"nofolder/x.txt", TOXCFileResult::Open, ENOENT, true},
      {"a.txt/x.txt", TOXCFileResult::Open, ENOTDIR, true},
      {"dir", TOXCFileResult::Open, EISDIR, false},
  };
  for (const auto& C : Cases) {
    TOwned<TOXCBufferedFileStream> Stream;
    const TOXCFileResult R = oxOpenFileForRead(Path(C.Name), Stream);
    EXPECT_EQ(R.Step, C.Step) << C.Name;
    EXPECT_EQ(R.Error, C.Error) << C.Name;
    EXPECT_EQ(R.Missing(), C.Missing) << C.Name;
    // The stream is set exactly when the step is Done, so a caller may test either.
    EXPECT_EQ(Stream != nullptr, C.Step == TOXCFileResult::Done) << C.Name;
  }
  TOwned<TOXCBufferedFileStream> Stream;
  const TOXCFileResult NoName = oxOpenFileForRead(u"", Stream);
  EXPECT_EQ(NoName.Step, TOXCFileResult::Name);
  // An empty name fails before anything is opened, has a step of its own and counts as missing.
  EXPECT_TRUE(NoName.Missing());

  ASSERT_TRUE(oxOpenFileForRead(Path("a.txt"), Stream));
  char Text[3];
  Stream->ReadBuffer(Text, 3);
  EXPECT_EQ(std::string(Text, 3), "abc");
  EXPECT_EQ(Stream->FileError(), 0);
}

TEST_F(FileSystemTest, ReplaceWritesThroughLinksAndRefusesWhatItMayNotReplace) {
  MakeFile("target.txt", "old");
  ::chmod((FRoot / "target.txt").c_str(), 0640);
  // A relative target is resolved from the folder of the link, the next one is absolute, so
  // following "far" has to handle both forms.
  fs::create_symlink("target.txt", FRoot / "near");
  fs::create_symlink(FRoot / "near", FRoot / "far");  // a chain of two links
  fs::create_symlink("nowhere.txt", FRoot / "dangling");
  // The two links point to each other, and resolving them must end with ELOOP instead of running
  // on.
  fs::create_symlink("loop2", FRoot / "loop1");
  fs::create_symlink("loop1", FRoot / "loop2");
  MakeFile("ro.txt", "read-only");
  ::chmod((FRoot / "ro.txt").c_str(), 0444);
  MakeFolder("dir");
  // Opening a pipe for writing can block until a reader appears, so it has to be refused by its
  // type before any open.
  ASSERT_EQ(::mkfifo((FRoot / "fifo").c_str(), 0644), 0);
  const auto Listing = [&] {
    std::vector<std::string> R;
    for (const auto& E : fs::directory_iterator(FRoot))
      R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  };
  // Taken before the saves and compared after each of them, so a stray temporary file shows up
  // with the case that left it.
  const std::vector<std::string> Names = Listing();

  // The step tells how far a save came: Resolve for links that lead nowhere, Check for a target
  // that may not be replaced. "ro.txt" needs that check, because on POSIX renaming over a file
  // does not ask for write permission on the file itself.
  struct TCase {
    const char* Name;
    TOXCFileResult::TStep Step;
    int Error;
  } Cases[] = {
      {"far", TOXCFileResult::Done, 0},          {"dangling", TOXCFileResult::Resolve, ENOENT},
      {"loop1", TOXCFileResult::Resolve, ELOOP}, {"ro.txt", TOXCFileResult::Check, EACCES},
      {"dir", TOXCFileResult::Check, EISDIR},    {"fifo", TOXCFileResult::Check, EINVAL},
  };
  for (const auto& C : Cases) {
    const TOXCFileResult R = SaveText(Path(C.Name), "new");
    EXPECT_EQ(R.Step, C.Step) << C.Name;
    EXPECT_EQ(R.Error, C.Error) << C.Name;
    EXPECT_EQ(Listing(), Names) << C.Name;  // no file made, none left behind
  }
  // The chain's final target got the text and kept its mode; the links are still links.
  EXPECT_EQ(Read("target.txt"), "new");
  struct stat St;
  ASSERT_EQ(::stat((FRoot / "target.txt").c_str(), &St), 0);
  // The old mode 0640 carries over, so a save does not open a file to more users or close it to
  // its group.
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  for (const char* Link : {"near", "far", "dangling", "loop1", "loop2"})
    EXPECT_TRUE(fs::is_symlink(FRoot / Link)) << Link;
  EXPECT_EQ(Read("ro.txt"), "read-only");
  ASSERT_EQ(::stat((FRoot / "ro.txt").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0444u);
}

TEST_F(FileSystemTest, ReplaceSavesNamesUpToTheSystemsLimit) {
  // 250 and 255 bytes of ASCII, and 252 bytes of three-byte characters (a temporary name is cut
  // before a character, never inside one).
  std::string Euros;
  for (int I = 0; I < 84; ++I)
    Euros += "\xE2\x82\xAC";
  // A temporary name made by adding a suffix would exceed NAME_MAX for names this long, which is
  // why it has to be shortened. 84 characters of three bytes make 252.
  const std::string Names[] = {std::string(250, 'n'), std::string(NAME_MAX, 'm'), Euros};
  for (const std::string& Name : Names) {
    EXPECT_TRUE(SaveText(Path(Name), "one")) << Name.size();
    EXPECT_TRUE(SaveText(Path(Name), "two")) << Name.size();  // now replacing a file
    EXPECT_EQ(Read(Name), "two");
  }
  // Three names were saved twice each, and three entries remain, so neither save left a temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), fs::directory_iterator()), 3);
}

TEST_F(FileSystemTest, ReplaceLeavesNothingOfAnInterruptedSave) {
  MakeFile("t.ini", "old");
  // A process that dies in the middle of writing, with bytes already on their way to the disk.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The writer ends the child inside the callback, so the save never gets to its finishing
    // steps.
    oxReplaceFile(Path("t.ini"), [](TStream& Stream) {
      // More than the buffer holds, so that bytes reach the new file before the end.
      Stream.WriteBuffer(std::string(1 << 20, 'y').data(), 1 << 20);
      ::_exit(0);
    });
    ::_exit(1);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  // Status 0 comes from the exit inside the writer. The exit after the call uses 1, so a save that
  // returned without reaching it would be noticed.
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_EQ(Read("t.ini"), "old");
  // Where the file system has unnamed files nothing is left; elsewhere the next save removes it.
  EXPECT_LE(std::distance(fs::directory_iterator(FRoot), fs::directory_iterator()), 2);

  // Leftovers of processes that ended go; those of running processes, of a process that still holds
  // its file (one in another pid namespace), and of other files stay.
  const std::string Dead = std::to_string(EndedProcess());
  // A leftover is named after the file, then ".~", the process id, "." and a number. This id
  // belongs to the running test, so its file must stay.
  const std::string Self = std::to_string(::getpid());
  MakeFile("t.ini.~" + Dead + ".7", "dead");
  MakeFile("t.ini.~" + Self + ".8", "running");
  // Process 1 is running whenever the test is.
  MakeFile("t.ini.~1.9", "running");
  MakeFile("t.ini.~" + Dead + ".x", "not a leftover name");
  MakeFile("u.ini.~" + Dead + ".1", "another file's");
  MakeFile("t.ini.~" + Dead + ".2", "held");
  const int Held = ::open((FRoot / ("t.ini.~" + Dead + ".2")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Held, 0);
  // flock belongs to the opened file and not to the process, so the lock conflicts with a second
  // open of it even though the save below runs in the same process.
  ASSERT_EQ(::flock(Held, LOCK_EX), 0);

  // The lock is still held during the save and is released only afterwards.
  ASSERT_TRUE(SaveText(Path("t.ini"), "new"));
  ::close(Held);
  EXPECT_EQ(Read("t.ini"), "new");
  std::vector<std::string> Left;
  for (const auto& E : fs::directory_iterator(FRoot))
    Left.push_back(E.path().filename().string());
  std::sort(Left.begin(), Left.end());
  // Of the files made above only the one numbered 7 is gone: its process has ended, nobody locks
  // it and its name has the full form. Whatever the interrupted child left must be gone too.
  std::vector<std::string> Expected = {
      "t.ini",      "t.ini.~" + Dead + ".2", "t.ini.~" + Dead + ".x", "t.ini.~" + Self + ".8",
      "t.ini.~1.9", "u.ini.~" + Dead + ".1"};
  // The process ids differ from run to run, and with them the order of the names, so the expected
  // list is sorted as well.
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Left, Expected);
}

TEST_F(FileSystemTest, ReplaceReportsWriteFailuresWithTheSystemsReason) {
  MakeFile("t.ini", "old");
  // The file-size limit makes the writes fail, as a full disk does.
  struct sigaction Ignore {
  }, Previous{};
  // By default this signal ends the process when a write goes over the limit. Once ignored, the
  // write fails with EFBIG instead.
  Ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &Ignore, &Previous);
  rlimit Saved{};
  ::getrlimit(RLIMIT_FSIZE, &Saved);
  rlimit Limit = Saved;
  // Only the soft limit is lowered, as a process may raise that again up to its hard limit without
  // special rights.
  Limit.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &Limit);
  // The result is stored, and checks wait until the limit and signal are restored, since the
  // test's own output could run into the limit too. 300000 bytes are far above 4096.
  const TOXCFileResult R = SaveText(Path("t.ini"), std::string(300000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  ::sigaction(SIGXFSZ, &Previous, nullptr);
  EXPECT_EQ(R.Step, TOXCFileResult::Write);
  EXPECT_EQ(R.Error, EFBIG);
  EXPECT_EQ(Read("t.ini"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), fs::directory_iterator()), 1);

  // Other exceptions of the writer pass on unchanged, and nothing is left either.
  EXPECT_THROW(oxReplaceFile(Path("t.ini"),
                             [](TStream& Stream) {
                               Stream.WriteBuffer("abc", 3);
                               // An exception of the callback's own, not one of the file's writes,
                               // so it must reach the caller as it is and not become a result.
                               throw EReadError(u"not the file's");
                             }),
               EReadError);
  EXPECT_EQ(Read("t.ini"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), fs::directory_iterator()), 1);

  // A handle stream keeps the reason that its read and write errors cannot carry.
  const int Full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  // Each write to this device fails as if the disk were full, so the error needs no preparation.
  ASSERT_GE(Full, 0);
  TFileDescriptor Owner(Full);
  THandleStream Stream(static_cast<THandle>(Full));
  EXPECT_EQ(Stream.LastError(), 0);
  EXPECT_THROW(Stream.WriteBuffer("x", 1), EWriteError);
  // The exception says just that writing failed. The system's reason is kept in the stream and is
  // still there after the exception.
  EXPECT_EQ(Stream.LastError(), ENOSPC);
}

TEST(FileSystemErrors, MessagesNameTheFileTheStepAndTheReason) {
  // The message consists of the lead with the file name filled in, a phrase for the step and the
  // system's text for the error number. The same lead serves for different steps: Check reads as
  // "Replacing failed" and Resolve as "Resolving the link failed".
  struct TCase {
    UnicodeString Lead;
    TOXCFileResult Failure;
    UnicodeString Expected;
  } Cases[] = {
      {SysConst::SWriteError,
       {TOXCFileResult::Write, ENOSPC},
       u"Stream write error: \"/d/a.ini\". Writing failed: " + SysErrorMessage(ENOSPC)},
      {SysConst::SFCreateErrorEx,
       {TOXCFileResult::Check, EACCES},
       u"Cannot create file \"/d/a.ini\". Replacing failed: " + SysErrorMessage(EACCES)},
      {SysConst::SFCreateErrorEx,
       {TOXCFileResult::Resolve, ELOOP},
       u"Cannot create file \"/d/a.ini\". Resolving the link failed: " + SysErrorMessage(ELOOP)},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(oxFileErrorMessage(C.Lead, u"/d/a.ini", C.Failure), C.Expected);
  try {
    // The template argument picks the exception class, so the caller decides what is raised while
    // the text is built the same way.
    oxRaiseFileError<EReadError>(SysConst::SReadError, u"x", {TOXCFileResult::Read, EIO});
    ADD_FAILURE() << "did not raise";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), u"Stream read error: \"x\". Reading failed: " + SysErrorMessage(EIO));
  }
}

}  // namespace
