// Read-only registry keys. This system has no registry of its own: the keys and values that the
// system reads describe the desktop's theme (light or dark, accent colour, high contrast) and are
// answered from a replaceable system-theme provider, as Windows would hold those settings. Every
// other key is missing. Key handles name entries of a process-wide table; a closed or made-up
// handle is refused. All routines may be called from any thread.
#pragma once

#include <cerrno>
#include <functional>
#include <optional>

#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(NativeUInt(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(NativeUInt(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(NativeUInt(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(NativeUInt(0x80000003u));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(NativeUInt(0x80000005u));

// Access rights.
inline constexpr Cardinal KEY_QUERY_VALUE = 0x0001;
inline constexpr Cardinal KEY_SET_VALUE = 0x0002;
inline constexpr Cardinal KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr Cardinal KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr Cardinal KEY_NOTIFY = 0x0010;
inline constexpr Cardinal KEY_CREATE_LINK = 0x0020;
inline constexpr Cardinal KEY_WOW64_64KEY = 0x0100;
inline constexpr Cardinal KEY_WOW64_32KEY = 0x0200;
inline constexpr Cardinal READ_CONTROL = 0x00020000;
inline constexpr Cardinal KEY_READ = 0x00020019;
inline constexpr Cardinal KEY_WRITE = 0x00020006;

// Value types.
inline constexpr Cardinal REG_NONE = 0;
inline constexpr Cardinal REG_SZ = 1;
inline constexpr Cardinal REG_EXPAND_SZ = 2;
inline constexpr Cardinal REG_BINARY = 3;
inline constexpr Cardinal REG_DWORD = 4;
inline constexpr Cardinal REG_MULTI_SZ = 7;
inline constexpr Cardinal REG_QWORD = 11;

// Results of the registry routines. Like every platform error they are the C library's errno
// values (ERROR_ACCESS_DENIED is the window routines' one).
inline constexpr Cardinal ERROR_SUCCESS = 0;
inline constexpr Cardinal ERROR_FILE_NOT_FOUND = ENOENT;
inline constexpr Cardinal ERROR_MORE_DATA = EOVERFLOW;

// The desktop's theme, as the registry answers it.
struct TSystemThemeSettings {
  Boolean AppsUseLightTheme = true;
  Boolean SystemUsesLightTheme = true;
  // As the registry holds it: alpha, blue, green, red from the high byte down. None: the key that
  // holds it is missing, as on a system that never chose one.
  std::optional<Cardinal> AccentColor;
  Boolean HighContrast = false;
};

// Asked once for every key that opens. None installed gives the defaults: light, no accent colour,
// no high contrast.
using TSystemThemeProvider = std::function<TSystemThemeSettings()>;
// Installs a provider (an empty one restores the defaults) and returns the previous one.
TSystemThemeProvider SetSystemThemeProvider(TSystemThemeProvider Provider);

// Opens a key below a root key or an open key; a nil or empty SubKey opens the key itself again.
// ERROR_ACCESS_DENIED for any right to change the registry, ERROR_FILE_NOT_FOUND for a key
// that is not there, ERROR_INVALID_HANDLE for a parent that is not open. Key names ignore case and
// may end with "\".
LONG RegOpenKeyExW(HKEY Key, const Char* SubKey, Cardinal Options, Cardinal Desired, HKEY* Result);
// A value of an open key (nil or empty name: the key's default value, which none has). Type and
// size are stored when asked for; Data nil asks for the size only; a buffer too small gives
// ERROR_MORE_DATA with the size needed. Strings are stored with their terminating zero.
LONG RegQueryValueExW(HKEY Key, const Char* ValueName, Cardinal* Reserved, Cardinal* Type, Byte* Data,
                      Cardinal* DataSize);
LONG RegCloseKey(HKEY Key);
