// Run-time loading over the in-process table: names folded, load counts and stale handles,
// entry points by exact name, and the test interface that takes modules and entry points out.
#include "platform/win/Libraries.h"

#include <gtest/gtest.h>

#include "platform/rtl/System.Events.h"

namespace {

// The bodies stay empty because no test calls them: only their addresses are compared, to tell
// which entry point a lookup answered.
void EntryA() {}
void EntryB() {}

const FARPROC ProcA = &EntryA;
const FARPROC ProcB = &EntryB;

// Each test registers modules of its own name, so no test sees another's counts.
void RegisterSample(const char16_t* Name) {
  // CreateThing is always ProcA here and DestroyThing ProcB, so a lookup that answers the wrong
  // entry shows as the wrong address.
  RegisterLibrary(Name, {{"CreateThing", ProcA}, {"DestroyThing", ProcB}});
}

struct TLoadCase {
  const char* Why;
  const char16_t* Name;
  Boolean Found;
  // Compared only for a row that must miss; the rows that load leave it 0.
  Cardinal Error;
};

TEST(LibrariesTest, LoadsByNameWithoutRegardToAsciiCaseAndNamesEachMiss) {
  RegisterSample(u"sample.dll");
  const TLoadCase Cases[] = {
      {"as registered", u"sample.dll", true, 0},
      {"upper case", u"SAMPLE.DLL", true, 0},
      {"mixed case", u"SaMpLe.DlL", true, 0},
      {"without its extension", u"sample", false, ERROR_MOD_NOT_FOUND},
      {"another name", u"sample2.dll", false, ERROR_MOD_NOT_FOUND},
      {"an empty name", u"", false, ERROR_INVALID_PARAMETER},
      {"no name", nullptr, false, ERROR_INVALID_PARAMETER},
  };
  // Set by the first row that loads; the later rows that load must answer the same handle.
  HMODULE First = nullptr;
  for (const TLoadCase& C : Cases) {
    // Cleared for each row, so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    const HMODULE M = LoadLibraryW(C.Name);
    EXPECT_EQ(M != nullptr, C.Found) << C.Why;
    if (C.Found) {
      if (!First) First = M;
      EXPECT_EQ(M, First) << C.Why << ": every load of one module answers one handle";
      EXPECT_EQ(GetProcAddress(M, "CreateThing"), ProcA) << C.Why;
    } else {
      EXPECT_EQ(GetLastError(), C.Error) << C.Why;
    }
  }
  // Three rows load and nothing frees them, so the count is 3; the four misses add nothing. The
  // count is asked for in yet another case, so this lookup must fold names too.
  EXPECT_EQ(LibraryTesting::LoadCount(u"Sample.dll"), 3);
}

TEST(LibrariesTest, LoadCountsKeepTheModuleUntilTheLastFreeAndLeaveItsHandleStale) {
  RegisterSample(u"counted.dll");
  const HMODULE A = LoadLibraryW(u"counted.dll");
  const HMODULE B = LoadLibraryW(u"COUNTED.DLL");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A, B);
  EXPECT_EQ(LibraryTesting::LoadCount(u"counted.dll"), 2);

  // The count goes from 2 to 1 here and to 0 at the next free; the handle must keep answering in
  // between.
  EXPECT_TRUE(FreeLibrary(A));
  EXPECT_EQ(GetProcAddress(A, "DestroyThing"), ProcB) << "one load is left";
  EXPECT_TRUE(FreeLibrary(A));
  EXPECT_EQ(LibraryTesting::LoadCount(u"counted.dll"), 0);

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(A, "CreateThing"), nullptr) << "unloaded";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(A)) << "a free too many";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LibraryTesting::LoadCount(u"counted.dll"), 0) << "the count never goes below 0";

  // Loaded again, the module has a new handle: the old one stays stale.
  const HMODULE C = LoadLibraryW(u"counted.dll");
  ASSERT_NE(C, nullptr);
  // A reused handle would let a caller holding the old one reach the newly loaded module
  // unnoticed.
  EXPECT_NE(C, A);
  EXPECT_EQ(GetProcAddress(A, "CreateThing"), nullptr);
  EXPECT_EQ(GetProcAddress(C, "CreateThing"), ProcA);
  EXPECT_TRUE(FreeLibrary(C));

  // Null, the program's own HInstance and an arbitrary number: none came from LoadLibraryW, so
  // lookup and free must both refuse them.
  const HMODULE NotModules[] = {nullptr, HInstance, reinterpret_cast<HMODULE>(NativeUInt(0x1234))};
  for (const HMODULE M : NotModules) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(M, "CreateThing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(M));
  }
}

TEST(LibrariesTest, EntryPointsAreFoundByTheirExactNameOnly) {
  RegisterSample(u"entries.dll");
  const HMODULE M = LoadLibraryW(u"entries.dll");
  ASSERT_NE(M, nullptr);
  // A null name is answered like an unknown one, with ERROR_PROC_NOT_FOUND, unlike LoadLibraryW,
  // which answers a null name with ERROR_INVALID_PARAMETER.
  const struct {
    const char* Name;
    FARPROC Expected;
  } Cases[] = {
      {"CreateThing", ProcA}, {"DestroyThing", ProcB}, {"creatething", nullptr}, {"CreateThing2", nullptr},
      {"Create", nullptr},    {"", nullptr},           {nullptr, nullptr},
  };
  for (const auto& C : Cases) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(M, C.Name), C.Expected) << (C.Name ? C.Name : "(null)");
    if (!C.Expected) {
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << (C.Name ? C.Name : "(null)");
    }
  }
  // Registering again replaces the entry points but keeps the loaded module and its handle.
  RegisterLibrary(u"ENTRIES.DLL", {{"CreateThing", ProcB}});
  EXPECT_EQ(GetProcAddress(M, "CreateThing"), ProcB);
  // The second list has no DestroyThing, so it is gone: the new list replaces the old one whole
  // and is not merged into it.
  EXPECT_EQ(GetProcAddress(M, "DestroyThing"), nullptr);
  // Still the single load from the start of the test; registering neither adds a load nor resets
  // the count.
  EXPECT_EQ(LibraryTesting::LoadCount(u"entries.dll"), 1);
  EXPECT_TRUE(FreeLibrary(M));
}

TEST(LibrariesTest, TestsTakeModulesAndEntryPointsOutAndPutThemBack) {
  RegisterSample(u"removable.dll");
  // Kept through the whole test, to show what removal does to a handle given out before it.
  const HMODULE Held = LoadLibraryW(u"removable.dll");
  ASSERT_NE(Held, nullptr);

  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"REMOVABLE.dll", true));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"removable.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(Held, "CreateThing"), ProcA) << "a handle already given keeps working";
  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"removable.dll", false));
  // The second load that succeeds; the one refused while the module was out does not count.
  EXPECT_EQ(LoadLibraryW(u"removable.dll"), Held);

  ASSERT_TRUE(LibraryTesting::SetEntryRemoved(u"removable.dll", "CreateThing", true));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(Held, "CreateThing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(Held, "DestroyThing"), ProcB) << "only that entry is taken out";

  // Now an entry and the module are both out, so the one RestoreAll has to bring back both kinds
  // of removal.
  ASSERT_TRUE(LibraryTesting::SetModuleRemoved(u"removable.dll", true));
  LibraryTesting::RestoreAll();
  EXPECT_EQ(GetProcAddress(Held, "CreateThing"), ProcA);
  const HMODULE Again = LoadLibraryW(u"removable.dll");
  EXPECT_EQ(Again, Held);

  // Nothing registered matches these names, so each call answers false; a misspelt name in a test
  // therefore shows up at once when its result is asserted.
  EXPECT_FALSE(LibraryTesting::SetModuleRemoved(u"never.dll", true));
  EXPECT_FALSE(LibraryTesting::SetEntryRemoved(u"never.dll", "CreateThing", true));
  EXPECT_FALSE(LibraryTesting::SetEntryRemoved(u"removable.dll", "NoSuchEntry", true));
  EXPECT_FALSE(LibraryTesting::SetEntryRemoved(u"removable.dll", nullptr, true));
  // One free for each load that succeeded: Held, the load after the module was put back, and
  // Again. A fourth would fail on a stale handle.
  for (Integer I = 0; I < 3; ++I)
    EXPECT_TRUE(FreeLibrary(Held));
}

}  // namespace
