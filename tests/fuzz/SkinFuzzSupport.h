// What the skin model's fuzz targets share: two file containers compared as a save must keep them.
#pragma once

#include <cstring>
#include <vector>

#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

// Names, order and bytes.
inline bool SameMembers(const TEKOSkinFiles& A, const TEKOSkinFiles& B) {
  const std::vector<UnicodeString> Names = A.Names();
  if (Names != B.Names()) return false;
  for (const UnicodeString& Name : Names) {
    TMemoryStream* First = nullptr;
    TMemoryStream* Second = nullptr;
    if (!A.TryGetValue(Name, First) || !B.TryGetValue(Name, Second)) return false;
    if (First->Size() != Second->Size()) return false;
    if (First->Size() > 0 &&
        std::memcmp(First->Memory(), Second->Memory(), static_cast<size_t>(First->Size())) != 0)
      return false;
  }
  return true;
}

// Whether Action raised one of the model's exceptions (the readers', the upgrade's and the version
// check's documented errors all are); anything else passes on to the fuzzer.
template <class F>
bool Raises(F&& Action) {
  try {
    Action();
  } catch (const Exception&) {
    return true;
  }
  return false;
}
