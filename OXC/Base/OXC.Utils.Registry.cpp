/*
 * Opens a registry key for reading, fetches typed values from it and closes it, turning failures
 * into false, a default or an empty string. The readers and the close accept the nil key that a
 * failed open leaves, so a caller can open, read and close without a test in between.
 */
#include "OXC/Base/OXC.Utils.Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

Boolean oxRegOpenKeyReadOnly(HKEY Parent, const UnicodeString& Path, HKEY& Key) {
  Key = nullptr;
  if (RegOpenKeyExW(Parent, Path.c_str(), 0, KEY_READ, &Key) == ERROR_SUCCESS) return true;
  Key = nullptr;
  return false;
}

Cardinal oxRegReadInteger(HKEY Key, const UnicodeString& Name, Cardinal Default) {
  if (!Key) return Default;
  Byte Data[sizeof(Cardinal)] = {};
  Cardinal Size = sizeof(Data);
  Cardinal Type = REG_NONE;
  // The type counts as much as the size: a short string of at most four bytes would also fit Data,
  // and its characters would come back as a number.
  if (RegQueryValueExW(Key, Name.c_str(), nullptr, &Type, Data, &Size) != ERROR_SUCCESS || Type != REG_DWORD)
    return Default;
  Cardinal Value;
  std::memcpy(&Value, Data, sizeof(Value));  // a shorter value keeps zeros in its missing bytes
  return Value;
}

UnicodeString oxRegReadString(HKEY Key, const UnicodeString& Name) {
  if (!Key) return {};
  Cardinal Type = REG_NONE;
  Cardinal Size = 0;
  if (RegQueryValueExW(Key, Name.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) return {};
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) return {};
  std::vector<Byte> Data(Size);
  if (Size > 0 && RegQueryValueExW(Key, Name.c_str(), nullptr, &Type, Data.data(), &Size) != ERROR_SUCCESS)
    return {};
  // The value can be replaced between the two calls, so its type is tested again. One that has
  // outgrown Data makes the second call fail and reads as empty.
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) return {};
  // The size the second call reports bounds the text: a stored string need not end with its zero.
  UnicodeString Text(std::min<std::size_t>(Size, Data.size()) / sizeof(Char), u'\0');
  std::memcpy(Text.data(), Data.data(), Text.size() * sizeof(Char));
  if (const auto Zero = Text.find(u'\0'); Zero != UnicodeString::npos) Text.resize(Zero);
  return Text;
}

void oxRegCloseKey(HKEY Key) {
  if (Key) RegCloseKey(Key);
}
