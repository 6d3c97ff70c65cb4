// Read-only access to registry values: the application object reads the desktop's theme settings
// through these (platform/win/Registry.h says what the registry holds here). Every routine may be
// called from any thread and reports failure by its result.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Registry.h"

// Opens Path below Parent for reading (KEY_READ); false, and Key nil, when it does not open.
Boolean oxRegOpenKeyReadOnly(HKEY Parent, const UnicodeString& Path, HKEY& Key);
// A REG_DWORD value; the default for a nil key, a missing value, or a value of another type.
Cardinal oxRegReadInteger(HKEY Key, const UnicodeString& Name, Cardinal Default);
// A REG_SZ or REG_EXPAND_SZ value up to its first zero (or its end, when it has none); references
// to the environment stay as they are. Empty for a nil key, a missing value or another type.
UnicodeString oxRegReadString(HKEY Key, const UnicodeString& Name);
// Closes a key that is not nil.
void oxRegCloseKey(HKEY Key);
