// The built-in resources as this program carries them (tests/CMakeLists.txt compiles them from
// the fixtures): found by text and by id, names and types folded, the errors of each way to miss,
// the bytes and sizes equal to the files (bitmaps without their file header), bitmaps read whole
// by LoadBitmapW, and the resource stream.
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "GdiTestSupport.h"
#include "TestSupport.h"
#include "platform/win/BmpCodec.h"

namespace {

// Opened in binary mode so that line ends are not translated and the sizes match. A missing file
// is reported but yields an empty string, and the caller carries on with that.
std::string FixtureBytes(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// What the program holds of a file: bitmaps lose the 14-byte file header.
std::string Kept(const std::string& Name, Boolean Bitmap) {
  // The file must have at least 14 bytes, as substr throws when it starts past the end.
  const std::string Bytes = FixtureBytes(Name);
  return Bitmap ? Bytes.substr(14) : Bytes;
}

// Takes the length from SizeofResource, so zero bytes inside the data are kept and no terminator
// is needed. The text for a null pointer differs from an empty string: the empty file must give a
// real pointer with size 0, and a failed load cannot pass for it.
std::string ResourceBytes(HMODULE Module, HRSRC Info) {
  const auto* P = static_cast<const char*>(LockResource(LoadResource(Module, Info)));
  return P ? std::string(P, SizeofResource(Module, Info)) : std::string("(no bytes)");
}

// One lookup and the fixture file it must match. Name and Type may hold an integer id in place of
// a pointer, as MAKEINTRESOURCEW makes them, so they must not be read or printed as text; Where
// names the case in a failure instead.
struct TFound {
  const char* Where;
  HMODULE Module;
  const char16_t* Name;
  const char16_t* Type;
  const char* File;
  Boolean Bitmap;
};

TEST(ResourcesTest, FindsEachResourceByTextOrIdWhateverTheCaseWithTheFilesBytes) {
  // Type #2 is the number behind RT_BITMAP, so the last case reaches the same bitmap as the one
  // before it, with both parts written as text.
  const TFound Cases[] = {
      {"a text name and a standard type", HInstance, u"BLOB", RT_RCDATA, "resources/blob.bin", false},
      {"the name in another case", HInstance, u"bLoB", RT_RCDATA, "resources/blob.bin", false},
      {"a null module is the program's", nullptr, u"blob", RT_RCDATA, "resources/blob.bin", false},
      {"an integer id", HInstance, MAKEINTRESOURCEW(101), RT_RCDATA, "resources/blob.bin", false},
      {"an id written as #text", HInstance, u"#101", RT_RCDATA, "resources/blob.bin", false},
      {"a text type, folded", HInstance, u"logo", u"Png", "images/rgba8.png", false},
      {"an empty file", HInstance, u"EMPTY", RT_RCDATA, "resources/empty.bin", false},
      // One name under two types: each its own bytes, the bitmap's without the file header.
      {"a bitmap", HInstance, u"index8", RT_BITMAP, "bmp/index8.bmp", true},
      {"the same name as raw data", HInstance, u"INDEX8", RT_RCDATA, "bmp/index8.bmp", false},
      {"a bitmap by id", HInstance, MAKEINTRESOURCEW(7), RT_BITMAP, "bmp/rgb32_alpha_v4.bmp", true},
      {"id and type as #text", HInstance, u"#7", u"#2", "bmp/rgb32_alpha_v4.bmp", true},
  };
  for (const TFound& C : Cases) {
    SCOPED_TRACE(C.Where);
    HRSRC Info = FindResourceW(C.Module, C.Name, C.Type);
    ASSERT_NE(Info, nullptr);
    const std::string Expected = Kept(C.File, C.Bitmap);
    EXPECT_EQ(SizeofResource(C.Module, Info), DWORD(Expected.size()));
    // Compared inside EXPECT_TRUE, so a mismatch does not pour the binary contents of both strings
    // into the test output.
    EXPECT_TRUE(ResourceBytes(C.Module, Info) == Expected);
  }
}

TEST(ResourcesTest, AMissingResourceAnswersNullWithTheReasonInTheLastError) {
  int Other = 0;
  // The address of a local variable serves as a module handle that is neither null nor the
  // program's own.
  const HMODULE Elsewhere = reinterpret_cast<HMODULE>(&Other);
  struct TCase {
    const char* Where;
    HMODULE Module;
    const char16_t* Name;
    const char16_t* Type;
    // The error tells how far the search came: the module is checked first, then the type, then
    // the name within that type. BLOB under RT_BITMAP is a missing name because other bitmaps
    // exist, while under JPEG the type itself is missing. The id 65637 is 65536 + 101, so cutting
    // it to 16 bits would wrongly find resource 101.
    Cardinal Error;
  } Cases[] = {
      {"an unknown text name", HInstance, u"NOPE", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"an unknown id", HInstance, MAKEINTRESOURCEW(102), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a prefix of a name", HInstance, u"BLO", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a longer name", HInstance, u"BLOBS", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"#text that is no number", HInstance, u"#10x", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"an id beyond 16 bits", HInstance, u"#65637", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"the id as plain text", HInstance, u"101", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a name under another type", HInstance, u"BLOB", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a type nobody has", HInstance, u"BLOB", u"JPEG", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a type id nobody has", HInstance, u"BLOB", MAKEINTRESOURCEW(23), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"another module", Elsewhere, u"BLOB", RT_RCDATA, ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    // Reset for each case, so that an error left by the case before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(C.Module, C.Name, C.Type), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
}

TEST(ResourcesTest, HandlesOfNoResourceOrOfAnotherModuleAreRefused) {
  int Other = 0;
  const HMODULE Elsewhere = reinterpret_cast<HMODULE>(&Other);
  HRSRC Info = FindResourceW(HInstance, u"BLOB", RT_RCDATA);
  ASSERT_NE(Info, nullptr);
  // Points at memory that is certainly no resource entry, so the functions have to recognise their
  // own handles and not just test for null.
  const HRSRC MadeUp = reinterpret_cast<HRSRC>(&Other);
  // The last case pairs a handle that is good by itself with the wrong module: both arguments have
  // to fit together.
  const struct {
    const char* Where;
    HMODULE Module;
    HRSRC Info;
  } Cases[] = {{"no handle", HInstance, nullptr},
               {"a made-up handle", HInstance, MadeUp},
               {"a handle of the program under another module", Elsewhere, Info}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    SetLastError(0);
    EXPECT_EQ(LoadResource(C.Module, C.Info), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Cleared a second time because LoadResource has just set the very error expected here. A size
    // of 0 alone proves nothing, as an empty resource has that size too; the error makes the
    // difference.
    SetLastError(0);
    EXPECT_EQ(SizeofResource(C.Module, C.Info), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // Lets LockResource take the result of a failed LoadResource directly, as ResourceBytes() does.
  EXPECT_EQ(LockResource(nullptr), nullptr);
  // The bytes stay where they are: a second look finds the same memory.
  EXPECT_EQ(LockResource(LoadResource(nullptr, Info)), LockResource(LoadResource(HInstance, Info)));
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

using ResourceBitmapTest = TGdiTest;

// The expected pixels come from ReadBmp on the complete fixture file, so the resource, which has
// lost its file header, must still lead to the same picture.
TEST_F(ResourceBitmapTest, LoadBitmapReadsTheWholeBitmapAsItsFileReads) {
  const struct {
    const char* Where;
    const char16_t* Name;
    const char* File;
  } Cases[] = {{"a palette bitmap by name", u"Index8", "bmp/index8.bmp"},
               {"a 32-bit bitmap with alpha by id", MAKEINTRESOURCEW(7), "bmp/rgb32_alpha_v4.bmp"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    TOwned<TMemoryStream> File = StreamOf(FixtureBytes(C.File));
    const TBmpImage Expected = ReadBmp(*File);
    HBITMAP Bitmap = LoadBitmapW(HInstance, C.Name);
    ASSERT_NE(Bitmap, nullptr);
    BITMAP Info;
    // GetObject returns the number of bytes it filled in, so equality with the structure's size
    // means that each field read below is set.
    ASSERT_EQ(GetObject(Bitmap, sizeof Info, &Info), Integer(sizeof Info));
    EXPECT_EQ(Info.bmWidth, Expected.Width);
    EXPECT_EQ(Info.bmHeight, Expected.Height);
    // The result has 32 bits per pixel for the palette bitmap as well: its indexes have been
    // turned into colours by the time the handle exists.
    EXPECT_EQ(Info.bmBitsPixel, 32);
    const std::vector<DWORD> Words = WordsOf(Bitmap);
    // Each word is one 4-byte pixel. The sizes must agree before the memcmp, which would otherwise
    // read past the shorter buffer; the comparison then covers row order and alpha as well.
    ASSERT_EQ(Words.size() * 4, Expected.Pixels.size());
    EXPECT_EQ(std::memcmp(Words.data(), Expected.Pixels.data(), Expected.Pixels.size()), 0);
    DeleteObject(Bitmap);
  }
}

TEST_F(ResourceBitmapTest, LoadBitmapOfAMissingOrDamagedBitmapAnswersNull) {
  // BLOB does exist, but as RT_RCDATA, and LoadBitmapW searches among the bitmaps, so it fails
  // like an unknown name. DAMAGED is found and fails later, when its bits are read, hence the
  // different error.
  const struct {
    const char* Where;
    const char16_t* Name;
    Cardinal Error;
  } Cases[] = {{"no such bitmap", u"NOPE", ERROR_RESOURCE_NAME_NOT_FOUND},
               {"raw data is no bitmap resource", u"BLOB", ERROR_RESOURCE_NAME_NOT_FOUND},
               {"bits cut short", u"DAMAGED", ERROR_INVALID_DATA}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Where);
    SetLastError(0);
    EXPECT_EQ(LoadBitmapW(HInstance, C.Name), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
}

// ---------------------------------------------------------------------------------------------
// The resource stream

TEST(ResourceStreamTest, ReadsTheResourceByNameOrIdAndRefusesToWrite) {
  const std::string Blob = FixtureBytes("resources/blob.bin");
  TResourceStream ByName(HInstance, u"blob", RT_RCDATA);
  // An id goes in as a plain integer here, without MAKEINTRESOURCEW, and must lead to the same
  // bytes as the name.
  TResourceStream ById(HInstance, 101, RT_RCDATA);
  for (TResourceStream* S : {&ByName, &ById}) {
    ASSERT_EQ(S->Size(), Int64(Blob.size()));
    // Reads 10 bytes from the middle, which must leave the position at 260. The fixture needs at
    // least that many bytes for the comparison to hold.
    S->SetPosition(250);
    char Tail[10];
    S->ReadBuffer(Tail, 10);
    EXPECT_EQ(std::string(Tail, 10), Blob.substr(250, 10));
    EXPECT_EQ(S->Position(), 260);
    // The refused write is followed by a look at the whole memory, so a write that raised only
    // after changing bytes would be caught.
    ExpectRaises([&] { S->Write("x", 1); }, u"EStreamError", u"Can't write to a read-only resource stream");
    EXPECT_EQ(std::memcmp(S->Memory(), Blob.data(), Blob.size()), 0);
  }
  // An empty resource is not a missing one: the constructor must not raise, and the size is simply
  // 0. The null module stands for the program here too.
  TResourceStream Empty(nullptr, u"EMPTY", RT_RCDATA);
  EXPECT_EQ(Empty.Size(), 0);
}

TEST(ResourceStreamTest, AMissingResourceRaisesResNotFoundWithItsName) {
  // The message repeats the name as the caller wrote it, and an id as its decimal number. The type
  // is not mentioned, so BLOB asked for as a bitmap reads just like a name that exists nowhere.
  ExpectRaises([] { TResourceStream S(HInstance, u"Nope", RT_RCDATA); }, u"EResNotFound",
               u"Resource Nope not found");
  ExpectRaises([] { TResourceStream S(HInstance, u"BLOB", RT_BITMAP); }, u"EResNotFound",
               u"Resource BLOB not found");
  ExpectRaises([] { TResourceStream S(HInstance, 102, RT_RCDATA); }, u"EResNotFound",
               u"Resource 102 not found");
}

}  // namespace
