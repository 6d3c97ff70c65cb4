// Theme tables are read from the program's resources, and any collection can be read from a file
// of the same form: reading any bytes as a table must end in a filled collection or in the
// reader's own error, with the collection empty then. A table that loaded writes a text that reads
// back to the same IDs and classes. The image sets inside are read under small caps, as the other
// image targets read theirs.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.ZLib.h"
#include "ui/OXC.UI.Resources.Tables.h"
#include "ui/OXC.UI.Resources.h"

namespace {

constexpr Integer MaxSide = 256;
constexpr Int64 MaxPixels = 256 * 256;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  oxSetSkinImageStreamCaps(MaxSide, MaxPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  auto Collection = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    oxReadThemeTable(Collection.get(), &Input);
  } catch (const EOXCThemeTableError&) {
    if (Collection->Items()->Count() != 0) std::abort();
    return 0;
  }
  if (Collection->Items()->Count() > OXCThemeTable::MaxItems) std::abort();

  TMemoryStream Written;
  try {
    oxWriteThemeTable(Collection.get(), &Written);
  } catch (const EOXCSkinImageException&) {
    // Dormant pixels of an image that were never unpacked may turn out broken only now.
    return 0;
  } catch (const EZLibError&) {
    return 0;
  }
  Written.SetPosition(0);
  auto Again = MakeOwned<TOXCCustomResourceCollection>(nullptr);
  oxReadThemeTable(Again.get(), &Written);
  if (Again->Items()->Count() != Collection->Items()->Count()) std::abort();
  for (Integer I = 0; I < Collection->Items()->Count(); ++I) {
    TOXCResourceCollectionItem* A = Collection->Items()->Items(I);
    TOXCResourceCollectionItem* B = Again->Items()->Items(I);
    if (A->ID() != B->ID() || A->ResourceClassName() != B->ResourceClassName()) std::abort();
  }
  return 0;
}
