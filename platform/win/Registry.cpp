#include "platform/win/Registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/System.SysUtils.h"

namespace {

struct TValue {
  Cardinal Type = REG_NONE;
  TBytes Data;
};

// An open key: its path below HKEY_CURRENT_USER (upper-case, "\" between the parts) and the values
// it had when it was opened.
struct TOpenKey {
  bool UnderUser = false;  // below HKEY_CURRENT_USER; the other roots hold nothing
  UnicodeString Path;
  std::map<UnicodeString, TValue> Values;
};

struct TKeyTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, TOpenKey> Keys;
  uintptr_t LastHandle = 0x20000000;  // apart from the other handle tables' ranges
};

// Never destroyed: keys may still be closed while the process ends.
TKeyTable& Table() {
  static TKeyTable& T = *new TKeyTable;
  return T;
}

std::mutex ProviderLock;
TSystemThemeProvider& Provider() {
  static TSystemThemeProvider& P = *new TSystemThemeProvider;
  return P;
}

TSystemThemeSettings CurrentSettings() {
  TSystemThemeProvider P;
  {
    std::lock_guard G(ProviderLock);
    P = Provider();
  }
  if (!P) return {};
  try {
    return P();
  } catch (...) {
    return {};  // reading the registry never raises: a failing provider answers the defaults
  }
}

constexpr const char16_t* HighContrastKey = u"CONTROL PANEL\\ACCESSIBILITY\\HIGHCONTRAST";
constexpr const char16_t* PersonalizeKey =
    u"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\THEMES\\PERSONALIZE";
constexpr const char16_t* DWMKey = u"SOFTWARE\\MICROSOFT\\WINDOWS\\DWM";

TValue DWordValue(Cardinal V) {
  TValue R{REG_DWORD, TBytes(sizeof(V))};
  std::memcpy(R.Data.data(), &V, sizeof(V));
  return R;
}

TValue StringValue(const UnicodeString& S) {
  TValue R{REG_SZ, TBytes((S.size() + 1) * sizeof(Char))};
  std::memcpy(R.Data.data(), S.c_str(), R.Data.size());
  return R;
}

// The keys that exist, with their values, for the given settings.
std::map<UnicodeString, std::map<UnicodeString, TValue>> ThemeKeys(const TSystemThemeSettings& S) {
  std::map<UnicodeString, std::map<UnicodeString, TValue>> Keys;
  // Windows' default flags (126) with "high contrast on" (bit 0) as asked.
  Keys[HighContrastKey][u"FLAGS"] = StringValue(S.HighContrast ? u"127" : u"126");
  Keys[PersonalizeKey][u"APPSUSELIGHTTHEME"] = DWordValue(S.AppsUseLightTheme ? 1 : 0);
  Keys[PersonalizeKey][u"SYSTEMUSESLIGHTTHEME"] = DWordValue(S.SystemUsesLightTheme ? 1 : 0);
  if (S.AccentColor) Keys[DWMKey][u"ACCENTCOLOR"] = DWordValue(*S.AccentColor);
  return Keys;
}

// Appends SubKey to Path; false for an empty part inside it ("a\\b"). Trailing "\" are dropped.
bool JoinPath(UnicodeString& Path, const Char* SubKey) {
  if (!SubKey) return true;
  UnicodeString Sub = UpperCase(SubKey);
  while (!Sub.empty() && Sub.back() == u'\\')
    Sub.pop_back();
  if (Sub.empty()) return true;
  if (Sub.front() == u'\\' || Sub.find(u"\\\\") != UnicodeString::npos) return false;
  if (!Path.empty()) Path += u'\\';
  Path += Sub;
  return true;
}

bool IsRoot(HKEY Key) {
  const auto K = reinterpret_cast<uintptr_t>(Key);
  return K >= 0x80000000u && K <= 0x80000006u;
}

}  // namespace

TSystemThemeProvider SetSystemThemeProvider(TSystemThemeProvider NewProvider) {
  std::lock_guard G(ProviderLock);
  TSystemThemeProvider Old = std::move(Provider());
  Provider() = std::move(NewProvider);
  return Old;
}

LONG RegOpenKeyExW(HKEY Key, const Char* SubKey, Cardinal, Cardinal Desired, HKEY* Result) {
  if (!Result) return EINVAL;
  *Result = nullptr;
  if ((Desired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)) != 0) return ERROR_ACCESS_DENIED;

  UnicodeString Path;
  bool UnderUser = Key == HKEY_CURRENT_USER;
  if (!IsRoot(Key)) {
    TKeyTable& T = Table();
    std::lock_guard G(T.Lock);
    auto It = T.Keys.find(reinterpret_cast<uintptr_t>(Key));
    if (It == T.Keys.end()) return ERROR_INVALID_HANDLE;
    Path = It->second.Path;
    UnderUser = It->second.UnderUser;
  }
  if (!UnderUser) {
    // The other roots hold nothing the system reads; opening a root itself still succeeds.
    if (SubKey && *SubKey) return ERROR_FILE_NOT_FOUND;
  }
  if (!JoinPath(Path, SubKey)) return ERROR_FILE_NOT_FOUND;

  TOpenKey Opened;
  Opened.UnderUser = UnderUser;
  Opened.Path = Path;
  if (UnderUser && !Path.empty()) {
    const auto Keys = ThemeKeys(CurrentSettings());
    bool Found = false;
    for (const auto& [Name, Values] : Keys) {
      if (Name == Path) {
        Opened.Values = Values;
        Found = true;
      } else if (Name.size() > Path.size() && Name.compare(0, Path.size(), Path) == 0 &&
                 Name[Path.size()] == u'\\') {
        Found = true;  // a key above one the theme fills
      }
    }
    if (!Found) return ERROR_FILE_NOT_FOUND;
  }

  TKeyTable& T = Table();
  std::lock_guard G(T.Lock);
  T.LastHandle += 4;
  T.Keys.emplace(T.LastHandle, std::move(Opened));
  *Result = reinterpret_cast<HKEY>(T.LastHandle);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY Key, const Char* ValueName, Cardinal*, Cardinal* Type, Byte* Data,
                      Cardinal* DataSize) {
  if (Data && !DataSize) return EINVAL;
  if (IsRoot(Key)) return ERROR_FILE_NOT_FOUND;
  TKeyTable& T = Table();
  std::lock_guard G(T.Lock);
  auto It = T.Keys.find(reinterpret_cast<uintptr_t>(Key));
  if (It == T.Keys.end()) return ERROR_INVALID_HANDLE;
  const auto Value = It->second.Values.find(UpperCase(ValueName ? ValueName : u""));
  if (Value == It->second.Values.end()) return ERROR_FILE_NOT_FOUND;
  const TValue& V = Value->second;
  const auto Size = static_cast<Cardinal>(V.Data.size());
  if (Type) *Type = V.Type;
  if (!Data) {
    if (DataSize) *DataSize = Size;
    return ERROR_SUCCESS;
  }
  if (*DataSize < Size) {
    *DataSize = Size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(Data, V.Data.data(), Size);
  *DataSize = Size;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY Key) {
  if (IsRoot(Key)) return ERROR_SUCCESS;
  TKeyTable& T = Table();
  std::lock_guard G(T.Lock);
  return T.Keys.erase(reinterpret_cast<uintptr_t>(Key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
