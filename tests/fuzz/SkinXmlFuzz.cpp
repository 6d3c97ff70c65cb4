// "skin.xml" and the themes' colour files come from outside with every skin. Whatever their
// text, reading "skin.xml" ends in the skin's details, themes, glyphs and variables or in the
// reader's error, and activating each theme in turn (which stores the one before it: its images
// encoded again, equal ones dropped, its colours written) ends in the theme or in the error the
// document names (a missing member, no default theme, a damaged colour file), never in a crash,
// a hang or a leak. What was read writes a "skin.xml" that reads back to the same details, themes,
// glyphs and variables.
//
// The input is the texts apart (what skingen_cli skin-texts writes): "skin.xml", then each colour
// file after a NUL byte, handed to the themes in list order under their colour paths. The images
// are small pictures of the generator: an atlas, another atlas, a logo and a damaged preview,
// placed under the themes' paths as bits of the input's hash say, so that the same input always
// meets the same members.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "platform/rtl/System.Zip.h"
#include "support/skingen/SkinGenPng.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// Themes activated at most, so that one input stays cheap.
constexpr Integer MaxThemes = 8;

struct TPictures {
  skingen::TBytes Atlas, OtherAtlas, Logo, Preview;
};

const TPictures* Pictures = nullptr;

void Put(TEKOSkinFiles* Files, const UnicodeString& Name, const uint8_t* Data, size_t Size) {
  // A path the archive could not hold never reaches the container from a real skin.
  if (Name.empty() || !IsSafeZipMemberName(Name)) return;
  TMemoryStream* Member = Files->OpenWrite(Name);
  if (Size > 0) Member->WriteBuffer(Data, Int64(Size));
}

void Put(TEKOSkinFiles* Files, const UnicodeString& Name, const skingen::TBytes& Data) {
  Put(Files, Name, Data.data(), Data.size());
}

struct TPart {
  const uint8_t* Data;
  size_t Size;
};

std::vector<TPart> Split(const uint8_t* Data, size_t Size) {
  std::vector<TPart> Parts;
  size_t Start = 0;
  for (size_t I = 0; I <= Size; ++I)
    if (I == Size || Data[I] == 0) {
      Parts.push_back({Data + Start, I - Start});
      Start = I + 1;
    }
  return Parts;
}

UnicodeString Backslashed(UnicodeString Path) {
  std::replace(Path.begin(), Path.end(), u'/', u'\\');
  return Path;
}

// A theme as its element reads back: a "/" of a path comes back as "\" (a theme named "a/b"
// stores its members under "themes\a/b\", which the archive and skin.xml both turn into folders).
bool SameTheme(const TEKOSkinTheme* Stored, const TEKOSkinTheme* Read) {
  TOwned<TEKOSkinTheme> Expected = Stored->Clone();
  Expected->SetLogo(Backslashed(Expected->Logo()));
  Expected->SetSkin(Backslashed(Expected->Skin()));
  Expected->SetPreview(Backslashed(Expected->Preview()));
  Expected->SetXml(Backslashed(Expected->Xml()));
  return Expected->Equals(Read);
}

// Details, themes, glyphs (the empty ones are not written) and variables alike.
bool SameDocument(TEKOSkin& A, TEKOSkin& B) {
  if (!A.Details()->Equals(B.Details())) return false;
  if (A.Themes()->Count() != B.Themes()->Count()) return false;
  for (Integer I = 0; I < A.Themes()->Count(); ++I)
    if (!SameTheme(A.Themes()->Items(I), B.Themes()->Items(I))) return false;
  Integer Glyphs = 0;
  for (const auto& Item : *A.Glyphs()) {
    if (Item.Value->IsEmpty()) continue;
    ++Glyphs;
    TEKOTexture* Other = nullptr;
    if (!B.Glyphs()->TryGetValue(Item.Key, Other) || !Item.Value->Equals(Other)) return false;
  }
  if (Glyphs != B.Glyphs()->Count()) return false;
  if (A.Variables()->Count() != B.Variables()->Count()) return false;
  for (const auto& Item : *A.Variables()) {
    Integer Value = 0;
    if (!B.Variables()->TryGetValue(Item.Key, Value) || Value != Item.Value) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  static const TPictures Made{skingen::WritePng(skingen::AtlasPicture(16, 16, 1)),
                              skingen::WritePng(skingen::AtlasPicture(16, 16, 2)),
                              skingen::WritePng(skingen::LogoPicture(8, 8, 1)),
                              skingen::Truncate(skingen::WritePng(skingen::PreviewPicture(8, 8, 1)), 40)};
  Pictures = &Made;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Hash = OxFuzzHash(Data, Size);
  const std::vector<TPart> Parts = Split(Data, Size);
  TEKOSkin Skin;
  TEKOSkinFiles* Files = Skin.Files();
  Put(Files, u"skin.xml", Parts[0].Data, Parts[0].Size);
  try {
    Skin.ReadSkinXml();
  } catch (const Exception&) {
    return 0;
  }
  TEKOSkinThemes* Themes = Skin.Themes();
  const Integer Count = std::min(Themes->Count(), MaxThemes);
  for (Integer I = 0; I < Count; ++I) {
    const TEKOSkinTheme* Theme = Themes->Items(I);
    const unsigned Bits = unsigned(Hash >> (I * 4)) & 0xF;
    if (size_t(I) + 1 < Parts.size() && Theme->Xml() != u"skin.xml")
      Put(Files, Theme->Xml(), Parts[size_t(I) + 1].Data, Parts[size_t(I) + 1].Size);
    // The default theme's atlas is there unless the hash says otherwise; the others have their
    // own, the default's pixels, or none.
    if (Theme->IsDefault() ? (Bits & 3) != 0 : (Bits & 3) == 1) Put(Files, Theme->Skin(), Pictures->Atlas);
    if (!Theme->IsDefault() && (Bits & 3) == 2) Put(Files, Theme->Skin(), Pictures->OtherAtlas);
    if (Bits & 4) Put(Files, Theme->Logo(), Pictures->Logo);
    if (Bits & 8) Put(Files, Theme->Preview(), Pictures->Preview);
  }
  for (Integer I = 0; I < Count; ++I) {
    try {
      Skin.ActivateTheme(Themes->Items(I));
    } catch (const Exception&) {
    }
  }
  try {
    Skin.Flush();
  } catch (const Exception&) {
    // Storing the active theme may fail as activation does; skin.xml is written on its own below.
    Skin.WriteSkinXml();
  }
  // What was written reads back the same.
  TEKOSkin Again;
  TMemoryStream* Written = nullptr;
  Files->TryGetValue(u"skin.xml", Written);
  Written->SetPosition(0);
  Again.Files()->OpenWrite(u"skin.xml")->CopyFrom(Written, 0);
  Again.ReadSkinXml();
  if (!SameDocument(Skin, Again)) std::abort();
  return 0;
}
