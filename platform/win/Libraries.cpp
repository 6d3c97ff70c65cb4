// Run-time loading: the table of in-process modules, their load counts and handles.
#include "platform/win/Libraries.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/System.Events.h"

namespace {

char16_t FoldCase(char16_t C) noexcept {
  return C >= u'a' && C <= u'z' ? char16_t(C - (u'a' - u'A')) : C;
}

// Only a to z change, so u"User32.dll" becomes u"USER32.DLL"; letters outside ASCII stay as they
// are, and names that differ in the case of those are different modules.
UnicodeString Folded(const char16_t* Name) {
  UnicodeString S(Name);
  for (char16_t& C : S)
    C = FoldCase(C);
  return S;
}

struct TLibraryEntry {
  std::string Name;
  FARPROC Proc = nullptr;
  Boolean Removed = false;
};

struct TLibraryModule {
  UnicodeString Key;  // folded
  std::vector<TLibraryEntry> Entries;
  Boolean Removed = false;
  Integer LoadCount = 0;
  // Nonzero exactly while LoadCount is above 0; LoadLibraryW and FreeLibrary change the two
  // together under the lock.
  NativeUInt Handle = 0;  // while loaded
};

// Handles are fresh keys from each load at count 0, so a handle kept past its module's unload
// stays stale even when the module is loaded again.
struct TLibraryTable {
  std::mutex Lock;
  // Held by pointer so that a TLibraryModule* stays valid when the vector grows.
  std::vector<std::unique_ptr<TLibraryModule>> Modules;
  NativeUInt LastHandle = 0x10000;  // above the integer-id range, away from HInstance
};

// Built on the first call, so a registration made during static initialisation finds a ready
// table.
TLibraryTable& Table() {
  static TLibraryTable T;
  return T;
}

// The caller holds T.Lock. Modules marked Removed are found too: LoadLibraryW has to test the mark
// itself, and SetModuleRemoved needs them to clear it.
TLibraryModule* ByName(TLibraryTable& T, const char16_t* Name) {
  if (!Name) return nullptr;
  const UnicodeString Key = Folded(Name);
  for (auto& M : T.Modules)
    if (M->Key == Key) return M.get();
  return nullptr;
}

// The caller holds T.Lock, which is not recursive, so neither lookup may take it.
TLibraryModule* ByHandle(TLibraryTable& T, HMODULE Module) {
  const auto Key = reinterpret_cast<NativeUInt>(Module);
  if (!Key) return nullptr;
  for (auto& M : T.Modules)
    if (M->LoadCount > 0 && M->Handle == Key) return M.get();
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryW(const char16_t* FileName) {
  if (!FileName || !*FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByName(T, FileName);
  if (!M || M->Removed) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The first load ever takes the count from 0 to 1 and gives 0x10001; a second load of that
  // module makes it 2 and gives 0x10001 again.
  if (M->LoadCount++ == 0) M->Handle = ++T.LastHandle;
  return reinterpret_cast<HMODULE>(M->Handle);
}

FARPROC GetProcAddress(HMODULE Module, const char* ProcName) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByHandle(T, Module);
  if (!M) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An entry that is marked Removed or has no Proc is passed over, and the search goes on to a
  // later one of the same name.
  if (ProcName)
    for (const TLibraryEntry& E : M->Entries)
      if (E.Name == ProcName && !E.Removed && E.Proc) return E.Proc;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

Boolean FreeLibrary(HMODULE Module) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByHandle(T, Module);
  if (!M) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The count cannot fall below 0, since ByHandle matches only modules whose count is above 0.
  if (--M->LoadCount == 0) M->Handle = 0;
  return true;
}

Boolean IsLoadedModule(HMODULE Module, const char16_t* Name) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  const TLibraryModule* M = ByHandle(T, Module);
  // Both lookups answer pointers into the same table, so equal pointers mean the same module; a
  // null Name finds nothing and gives false.
  return M && M == ByName(T, Name);
}

void RegisterLibrary(const char16_t* Name, std::initializer_list<TLibraryExport> Exports) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByName(T, Name);
  if (!M) {
    T.Modules.push_back(std::make_unique<TLibraryModule>());
    M = T.Modules.back().get();
    M->Key = Folded(Name);
  }
  // The Removed marks of the old entries go with them, while the module's own mark stays.
  M->Entries.clear();
  for (const TLibraryExport& E : Exports)
    M->Entries.push_back({E.Name, E.Proc, false});
}

namespace LibraryTesting {

Integer LoadCount(const char16_t* Name) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  const TLibraryModule* M = ByName(T, Name);
  return M ? M->LoadCount : 0;
}

Boolean SetModuleRemoved(const char16_t* Name, Boolean Removed) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByName(T, Name);
  if (!M) return false;
  M->Removed = Removed;
  return true;
}

Boolean SetEntryRemoved(const char16_t* Name, const char* ProcName, Boolean Removed) {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  TLibraryModule* M = ByName(T, Name);
  if (!M || !ProcName) return false;
  for (TLibraryEntry& E : M->Entries)
    if (E.Name == ProcName) {
      E.Removed = Removed;
      return true;
    }
  return false;
}

void RestoreAll() {
  TLibraryTable& T = Table();
  std::lock_guard Guard(T.Lock);
  // Only the marks are cleared; load counts and handles stay as they are.
  for (auto& M : T.Modules) {
    M->Removed = false;
    for (TLibraryEntry& E : M->Entries)
      E.Removed = false;
  }
}

}  // namespace LibraryTesting
