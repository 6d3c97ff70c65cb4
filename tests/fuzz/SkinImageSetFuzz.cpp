// Image set streams come from theme resources and skins: loading any bytes into a
// TOXCSkinImageSet must end in a set or in an item's stream error; either way
// the set keeps at least one item, sorted by DPI, every DPI within 48..480, and every reference
// count at one. A set that loaded writes a stream that loads back to the same densities, and
// small items can be unpacked, tinted and looked up.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/OXC.Graphics.SkinImageSet.h"
#include "platform/rtl/System.ZLib.h"

namespace {

// What the target unpacks and tints: far below the readers' own caps, so that a run stays fast
// and small while the readers still meet every size.
constexpr Integer MaxTouchedPixels = 64 * 64;

void CheckSet(const TOXCSkinImageSet& Set) {
  if (Set.Count() < 1) std::abort();
  for (Integer I = 0; I < Set.Count(); ++I) {
    const TOXCSkinImageSetItem* Item = Set.Items(I);
    if (Item->Dpi() < 48 || Item->Dpi() > 480) std::abort();
    if (I > 0 && Set.Items(I - 1)->Dpi() > Item->Dpi()) std::abort();
    if (Item->RefCount() != 1) std::abort();
  }
}

// Errors the pixels may raise once they are used: corrupted dormant data, a broken zlib stream.
template <class F>
void Tolerant(F&& Action) {
  try {
    Action();
  } catch (const EOXCSkinImageException&) {
  } catch (const EZLibError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TOXCSkinImageSet Set;
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  Boolean Loaded = false;
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    Set.LoadFromStream(&Input);
    Loaded = true;
    if (Input.Position() > Int64(Size)) std::abort();
  } catch (const Exception&) {
    // An item's stream error of any kind (a picture that is none, among them) ends the load; the
    // set keeps what it read.
  }
  CheckSet(Set);

  const TOXCColorSchema Schema = TOXCColorSchema::Create(Byte(1 + Hash % 254), 200, 120);
  for (Integer I = 0; I < Set.Count(); ++I) {
    TOXCSkinImageSetItem* Item = Set.Items(I);
    if (Item->PixelCount() > MaxTouchedPixels) continue;
    Tolerant([&] {
      TOXCSkinImageSetItem* Tinted = Set.GetTinted(Item->Dpi(), Schema);
      if (!Tinted || Tinted->Dpi() != Item->Dpi()) std::abort();
    });
  }
  if (!Loaded) return 0;

  // Written again (dormant pixels as they are) and read back: the same densities in the same order.
  TMemoryStream Saved;
  Boolean Written = false;
  Tolerant([&] {
    Set.SaveToStream(&Saved);
    Written = true;
  });
  if (!Written) return 0;
  Saved.SetPosition(0);
  TOXCSkinImageSet Again;
  Again.LoadFromStream(&Saved);
  if (Saved.Position() != Saved.Size() || Again.Count() != Set.Count()) std::abort();
  for (Integer I = 0; I < Set.Count(); ++I)
    if (Again.Items(I)->Dpi() != Set.Items(I)->Dpi() || Again.Items(I)->Width() != Set.Items(I)->Width())
      std::abort();
  return 0;
}
