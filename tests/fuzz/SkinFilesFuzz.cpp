// A skin archive comes from outside: loading any bytes into the file container must end in its
// members or in the ZIP layer's error, never in a crash, a read out of bounds or an allocation the
// input does not pay for. Whatever loads is saved and loaded again, and must come back with the
// same names, order and bytes. Reads are cut unevenly, as from a file read in pieces.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "SkinFuzzSupport.h"
#include "platform/rtl/System.Zip.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Files.h"

namespace {

// Small limits keep every archive the fuzzer finds cheap to list and to inflate.
TZipLimits FuzzLimits() {
  TZipLimits Limits;
  Limits.MaxEntries = 64;
  Limits.MaxMemberSize = 1 << 20;
  Limits.MaxTotalSize = 4 << 20;
  Limits.MaxNameLength = 256;
  return Limits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  const TZipLimits Limits = FuzzLimits();
  TEKOSkinFiles Files;
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    Files.LoadFromZip(&Input, &Limits);
  } catch (const EZipError&) {
    return 0;
  }
  // What loaded holds only safe names, so it must save, and load again unchanged.
  TMemoryStream Saved;
  Files.SaveToZip(&Saved);
  Saved.SetPosition(0);
  TEKOSkinFiles Again;
  Again.LoadFromZip(&Saved, &Limits);
  if (!SameMembers(Files, Again)) std::abort();
  return 0;
}
