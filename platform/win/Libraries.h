// Run-time loading of libraries: LoadLibraryW, GetProcAddress and FreeLibrary over an
// in-process table of modules. Nothing is read from disk: each module is a name (compared
// without regard to ASCII case) with its named entry points, registered by the stand-in that
// implements it at the platform's start-up. A loaded module has a load count; LoadLibraryW
// raises it and answers the same handle, FreeLibrary lowers it, and at 0 the handle is stale.
//
// Tests take a module or one of its entry points out of the table to see how callers meet a
// missing library, and put it back afterwards (LibraryTesting below). A module taken out is no
// longer found by LoadLibraryW; handles already given keep working, except for entry points
// taken out, which GetProcAddress then misses.
#pragma once

#include <cerrno>
#include <initializer_list>

#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

// A module handle names a loaded module (or HInstance, the program's own); it is a key into the
// table, never followed.
using HMODULE = HINSTANCE;
// An entry point as GetProcAddress answers it: the caller casts it to the entry's own type.
using FARPROC = void (*)();

// What the loading routines leave in GetLastError (errno values, like every platform error).
// No module of that name in the table.
inline constexpr Cardinal ERROR_MOD_NOT_FOUND = ENOENT;
// The module has no entry point of that name.
inline constexpr Cardinal ERROR_PROC_NOT_FOUND = ENOSYS;

// The module's handle, its load count raised; nullptr (ERROR_MOD_NOT_FOUND) when the table has
// no such module, or ERROR_INVALID_PARAMETER for nullptr or an empty name.
HMODULE LoadLibraryW(const char16_t* FileName);
// The entry point, or nullptr: ERROR_INVALID_HANDLE for a module that is not loaded,
// ERROR_PROC_NOT_FOUND for a name the module lacks or nullptr. Entry names are exact.
FARPROC GetProcAddress(HMODULE Module, const char* ProcName);
// Lowers the load count; at 0 the module is unloaded and its handle stale. False
// (ERROR_INVALID_HANDLE) for a handle that is not a loaded module's.
Boolean FreeLibrary(HMODULE Module);

// Whether the handle names the loaded module of that name (folded as for LoadLibraryW).
Boolean IsLoadedModule(HMODULE Module, const char16_t* Name);

struct TLibraryExport {
  const char* Name = nullptr;
  FARPROC Proc = nullptr;
};

// Enters a module with its entry points into the table, or replaces the entry points of a module
// of that name (its load count and handle stay). Stand-ins call it at start-up.
void RegisterLibrary(const char16_t* Name, std::initializer_list<TLibraryExport> Exports);

namespace LibraryTesting {
// The module's load count: 0 when not loaded or not in the table.
Integer LoadCount(const char16_t* Name);
// Takes the module out of the table, or puts it back; the name is folded as for LoadLibraryW.
// False for a name never registered.
Boolean SetModuleRemoved(const char16_t* Name, Boolean Removed);
// Takes one entry point of the module out, or puts it back. False for an unknown module or
// entry.
Boolean SetEntryRemoved(const char16_t* Name, const char* ProcName, Boolean Removed);
// Puts back every module and entry point taken out.
void RestoreAll();
}  // namespace LibraryTesting
