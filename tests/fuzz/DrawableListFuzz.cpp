// The drawable list's stream form comes back from the undo history and the clipboard, which other
// programs may have filled. Any stream loads into a list or raises an Exception (the document
// reader's, the class registry's, the list's own for a class that is no drawable, or the stream
// error for a document without root), and a failed load leaves only whole drawables of the two
// kinds in the list. What is in the list, loaded or left, clones equal, saves in the binary form
// and loads back to the same count and classes; a second save of that gives the very same bytes
// and loads equal to it.
//
// The input is the stream, in any document form, read whole or in small uneven pieces.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

namespace {

std::string BytesOf(TMemoryStream& Stream) {
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  TEKODrawableList List;
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Hash);
    List.LoadFromStream(&Input);
  } catch (const Exception&) {
    // What was read before the error stays, each item whole.
  }
  for (const TEKODrawable* Item : List)
    if (!Item ||
        (Item->ClassType() != TEKOTexture::StaticClass() && Item->ClassType() != TEKOColor::StaticClass()))
      std::abort();
  if (!List.Clone()->Equals(&List)) std::abort();

  TMemoryStream First;
  List.SaveToStream(&First);
  First.SetPosition(0);
  TEKODrawableList Back;
  Back.LoadFromStream(&First);
  if (Back.Count() != List.Count()) std::abort();
  for (Integer I = 0; I < List.Count(); ++I)
    if (Back[I]->ClassType() != List[I]->ClassType()) std::abort();

  // A colour number is written without its opacity, so the first pass may lose that; from then on
  // nothing changes.
  TMemoryStream Second;
  Back.SaveToStream(&Second);
  Second.SetPosition(0);
  TEKODrawableList Again;
  Again.LoadFromStream(&Second);
  if (!Again.Equals(&Back)) std::abort();
  TMemoryStream Third;
  Again.SaveToStream(&Third);
  if (BytesOf(Second) != BytesOf(Third)) std::abort();
  return 0;
}
