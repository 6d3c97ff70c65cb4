// Colour and texture attribute texts come from every view file and from "skin.xml", and the
// drawable stream form from the clipboard. Reading an attribute set never fails, whatever its
// text: a colour and a texture read from it hold values in their ranges (a colour's opacity
// 0..255, a texture's scaling 1..500), write their attribute set and read it back equal. Any
// stream loads into a drawable or raises the document reader's error or the drawable stream's
// own ("no root element"); what loaded saves in the stream form and loads back equal.
//
// One input serves both. Its lines (split at "\n", at most seven) are the texts of "v",
// "v_opacity", "v_sizing_margins", "v_sizing_mode", "v_stretch_mode", "v_tint" and "v_scaling"
// on one element, as UTF-8; attributes past the last line are missing. The whole input is also
// the stream, in any document form, read whole or in small uneven pieces.
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "FuzzSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

namespace {

const char16_t* const AttributeNames[] = {
    u"v", u"v_opacity", u"v_sizing_margins", u"v_sizing_mode", u"v_stretch_mode", u"v_tint", u"v_scaling"};

// What a set read back must equal: a texture exactly; an empty colour (unset, a reference
// without a name, the number 0) something empty; a reference the same name and opacity; a number
// the same number at full opacity, since a number is written without its opacity.
bool SameColor(const TEKOSkinColor* Read, const TEKOSkinColor* Again) {
  if (Read->IsEmpty()) return Again->IsEmpty();
  if (Read->IsReference()) return Read->Equals(Again);
  return Again->Kind() == TEKOSkinColor::TKind::Number && Again->Color() == Read->Color() &&
         Again->Opacity() == 255;
}

void CheckAttributes(const uint8_t* Data, size_t Size) {
  TOXCXMLDocument Document;
  TOXCXMLNode* Element = Document.Add(u"e");
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  size_t Start = 0;
  for (const char16_t* Name : AttributeNames) {
    if (Start > Text.size()) break;
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    Element->Attributes()->Add(Name, UTF8ToString(Text.substr(Start, End - Start)));
    Start = End + 1;
  }

  TEKOSkinColor Color;
  Color.LoadFromXML(Element, u"v");
  if (Color.Opacity() < 0 || Color.Opacity() > 255) std::abort();
  for (const Boolean Skip : {false, true}) {
    TOXCXMLDocument Written;
    TOXCXMLNode* Target = Written.Add(u"e");
    Color.SaveToXML(Target, u"v", Skip);
    TEKOSkinColor Again;
    Again.LoadFromXML(Target, u"v");
    if (!SameColor(&Color, &Again)) std::abort();
  }

  TEKOTexture Texture;
  Texture.LoadFromXML(Element, u"v");
  if (Texture.Scaling() < 1 || Texture.Scaling() > 500) std::abort();
  for (const Boolean Skip : {false, true}) {
    TOXCXMLDocument Written;
    TOXCXMLNode* Target = Written.Add(u"e");
    Texture.SaveToXML(Target, u"v", Skip);
    TEKOTexture Again;
    Again.LoadFromXML(Target, u"v");
    if (!(Skip && Texture.IsEmpty() ? Again.IsEmpty() : Texture.Equals(&Again))) std::abort();
  }
}

template <class TKind>
void CheckStream(const uint8_t* Data, size_t Size, uint32_t MaxRead, uint64_t Seed) {
  TKind Drawable;
  try {
    TFuzzInputStream Input(Data, Size, MaxRead, Seed);
    Drawable.LoadFromStream(&Input);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream Saved;
  Drawable.SaveToStream(&Saved);
  Saved.SetPosition(0);
  TKind Again;
  Again.LoadFromStream(&Saved);
  // The stream form skips empty values: an empty drawable comes back empty.
  if constexpr (std::is_same_v<TKind, TEKOColor>) {
    if (!SameColor(Drawable.Value(), Again.Value())) std::abort();
  } else if (!(Drawable.IsEmpty() ? Again.IsEmpty() : Drawable.Equals(&Again))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const uint32_t MaxRead = (Hash & 1) ? 0 : uint32_t(1 + (Hash >> 1) % 61);
  CheckAttributes(Data, Size);
  CheckStream<TEKOTexture>(Data, Size, MaxRead, Hash);
  CheckStream<TEKOColor>(Data, Size, MaxRead, Hash);
  return 0;
}
