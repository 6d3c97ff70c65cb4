// Font enumeration: the families of the faces fontconfig knows, each reported once per character
// set it covers, or the faces of a source the tests put in fontconfig's place. The rules are in
// Gdi.h.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

// A character set, the name the enumeration gives its script and the characters a face must
// have to cover it: letters the set's code page has and its neighbours mostly lack.
struct TCharSetSample {
  Byte CharSet;
  const char16_t* Script;
  const char32_t* Sample;
};

constexpr TCharSetSample CharSets[] = {
    {ANSI_CHARSET, u"Western", U"Az\u00E9\u00FC\u00DF"},
    {EASTEUROPE_CHARSET, u"Central European", U"\u010C\u010D\u0150\u0151\u0141\u0142"},
    {RUSSIAN_CHARSET, u"Cyrillic", U"\u0410\u042F\u0430\u044F"},
    {GREEK_CHARSET, u"Greek", U"\u0391\u03A9\u03B1\u03C9"},
    {TURKISH_CHARSET, u"Turkish", U"\u011E\u011F\u0130\u0131\u015E\u015F"},
    {HEBREW_CHARSET, u"Hebrew", U"\u05D0\u05EA"},
    {ARABIC_CHARSET, u"Arabic", U"\u0627\u064A"},
    {BALTIC_CHARSET, u"Baltic", U"\u0100\u0101\u0112\u0113\u012A\u012B\u016A\u016B\u0172\u0173"},
    {VIETNAMESE_CHARSET, u"Vietnamese", U"\u01A0\u01A1\u01AF\u01B0\u0111\u20AB"},
    {THAI_CHARSET, u"Thai", U"\u0E01\u0E2E"},
    {SHIFTJIS_CHARSET, u"Japanese", U"\u3042\u30A2\u65E5"},
    {HANGUL_CHARSET, u"Hangul", U"\uAC00\uD7A3"},
    {GB2312_CHARSET, u"CHINESE_GB2312", U"\u4EEC\u8FD9"},
    {CHINESEBIG5_CHARSET, u"CHINESE_BIG5", U"\u5011\u9019"},
};
constexpr size_t CharSetCount = std::size(CharSets);
static_assert(CharSetCount <= 32, "coverage is kept as bits");

const char16_t* ScriptOf(Byte CharSet) {
  for (const TCharSetSample& S : CharSets)
    if (S.CharSet == CharSet) return S.Script;
  return CharSet == SYMBOL_CHARSET ? u"Symbol" : u"";
}

// What the faces of one family name add up to, and the face that speaks for the family.
struct TFamily {
  uint32_t Coverage = 0;  // bit i: CharSets[i]
  Boolean Outline = false;
  Integer Distance = INT_MAX;  // of the speaking face from an upright regular one
  TFontFamilyFace Face;
};

uint32_t CoverageOf(FcCharSet* Chars) {
  uint32_t Result = 0;
  if (!Chars) return Result;
  for (size_t I = 0; I < CharSetCount; ++I) {
    Boolean All = true;
    for (const char32_t* C = CharSets[I].Sample; *C && All; ++C)
      All = FcCharSetHasChar(Chars, *C) != FcFalse;
    if (All) Result |= uint32_t(1) << I;
  }
  return Result;
}

// Every family of fontconfig's faces, one record per family and character set, by family name.
// Made under fontconfig's lock; the records are offered after it is left.
std::vector<TFontFamilyFace> FontconfigFaces() {
  std::map<std::u16string, TFamily> Families;
  {
    std::lock_guard G(ConfigLock());
    FcPattern* Pattern = FcPatternCreate();
    FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_SCALABLE, FC_CHARSET, FC_WEIGHT, FC_SLANT,
                                            FC_SPACING, FC_PIXEL_SIZE, nullptr);
    FcFontSet* Set = Pattern && Objects ? FcFontList(nullptr, Pattern, Objects) : nullptr;
    for (int I = 0; Set && I < Set->nfont; ++I) {
      FcPattern* Font = Set->fonts[I];
      FcCharSet* Chars = nullptr;
      FcPatternGetCharSet(Font, FC_CHARSET, 0, &Chars);
      const uint32_t Coverage = CoverageOf(Chars);
      FcBool Scalable = FcFalse;
      FcPatternGetBool(Font, FC_SCALABLE, 0, &Scalable);
      int Weight = FC_WEIGHT_REGULAR;
      FcPatternGetInteger(Font, FC_WEIGHT, 0, &Weight);
      int Slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(Font, FC_SLANT, 0, &Slant);
      int Spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(Font, FC_SPACING, 0, &Spacing);
      double Pixels = 0;
      FcPatternGetDouble(Font, FC_PIXEL_SIZE, 0, &Pixels);
      FcChar8* Style = nullptr;
      FcPatternGetString(Font, FC_STYLE, 0, &Style);

      TFontFamilyFace Face;
      Face.Style = Style ? FromUtf8(reinterpret_cast<const char*>(Style)) : u"";
      Face.Weight = FcWeightToOpenType(Weight);
      Face.Italic = Slant != FC_SLANT_ROMAN;
      Face.FixedPitch = Spacing == FC_MONO || Spacing == FC_CHARCELL;
      Face.Height = Scalable ? 0 : LONG(Pixels + 0.5);
      const Integer Distance = std::abs(Weight - FC_WEIGHT_REGULAR) + (Face.Italic ? 1000 : 0);
      FcChar8* Name = nullptr;
      for (int N = 0; FcPatternGetString(Font, FC_FAMILY, N, &Name) == FcResultMatch; ++N) {
        Face.Family = FromUtf8(reinterpret_cast<const char*>(Name));
        TFamily& Family = Families[Face.Family];
        Family.Coverage |= Coverage;
        Family.Outline = Family.Outline || Scalable;
        // Ties go to the style name first in order, so that fontconfig's own order never shows.
        if (Distance < Family.Distance || (Distance == Family.Distance && Face.Style < Family.Face.Style)) {
          Family.Distance = Distance;
          Family.Face = Face;
        }
      }
    }
    if (Set) FcFontSetDestroy(Set);
    if (Objects) FcObjectSetDestroy(Objects);
    if (Pattern) FcPatternDestroy(Pattern);
  }
  std::vector<TFontFamilyFace> Result;
  for (auto& [Name, Family] : Families) {
    TFontFamilyFace Face = Family.Face;
    Face.FontType = Family.Outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    if (Family.Outline) Face.Height = 0;
    if (Family.Coverage == 0) {
      Face.CharSet = SYMBOL_CHARSET;
      Result.push_back(Face);
    }
    for (size_t I = 0; I < CharSetCount; ++I) {
      if (!(Family.Coverage & (uint32_t(1) << I))) continue;
      Face.CharSet = CharSets[I].CharSet;
      Result.push_back(Face);
    }
  }
  return Result;
}

void FontconfigSource(const TFontFaceOffer& Offer) {
  for (const TFontFamilyFace& Face : FontconfigFaces())
    if (!Offer(Face)) return;
}

std::mutex& SourceLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}

TFontEnumerationSource& SourceSlot() {
  static auto* Source = new TFontEnumerationSource;
  return *Source;
}

// Up to Size - 1 units and a zero.
template <size_t Size>
void CopyName(char16_t (&Dest)[Size], const std::u16string& Text) {
  const size_t N = std::min(Size - 1, Text.size());
  std::copy_n(Text.begin(), N, Dest);
  std::fill(Dest + N, Dest + Size, u'\0');
}

char16_t AsciiLower(char16_t C) {
  return C >= u'A' && C <= u'Z' ? char16_t(C - u'A' + u'a') : C;
}

Boolean SameAsciiText(const std::u16string& A, const std::u16string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char16_t L, char16_t R) {
           return AsciiLower(L) == AsciiLower(R);
         });
}

}  // namespace

void SetFontEnumerationSource(TFontEnumerationSource Source) {
  std::lock_guard G(SourceLock());
  SourceSlot() = std::move(Source);
}

Integer EnumFontFamiliesExW(HDC DC, LOGFONTW* Font, FONTENUMPROCW Proc, LPARAM Param, DWORD /*Flags*/) {
  if (!FindDC(DC)) return 0;
  if (!Font || !Proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Byte Wanted = Font->lfCharSet;
  std::u16string Face;
  for (size_t I = 0; I < size_t(LF_FACESIZE) - 1 && Font->lfFaceName[I]; ++I)
    Face += Font->lfFaceName[I];
  TFontEnumerationSource Source;
  {
    std::lock_guard G(SourceLock());
    Source = SourceSlot();
  }
  Integer Answer = 1;
  const TFontFaceOffer Offer = [&](const TFontFamilyFace& Offered) -> Boolean {
    if (Wanted != DEFAULT_CHARSET && Offered.CharSet != Wanted) return true;
    const std::u16string Family = Offered.Family.substr(0, LF_FACESIZE - 1);
    if (!Face.empty() && !SameAsciiText(Face, Family)) return true;
    ENUMLOGFONTEXW Log;
    LOGFONTW& L = Log.elfLogFont;
    L.lfHeight = Offered.Height;
    L.lfWeight = Offered.Weight;
    L.lfItalic = Offered.Italic ? 1 : 0;
    L.lfCharSet = Offered.CharSet;
    L.lfPitchAndFamily = Offered.FixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    CopyName(L.lfFaceName, Family);
    CopyName(Log.elfFullName, Offered.Style.empty() ? Offered.Family : Offered.Family + u" " + Offered.Style);
    CopyName(Log.elfStyle, Offered.Style);
    CopyName(Log.elfScript, ScriptOf(Offered.CharSet));
    TEXTMETRICW Metrics;
    Metrics.tmHeight = Offered.Height;
    Metrics.tmWeight = Offered.Weight;
    Metrics.tmItalic = L.lfItalic;
    Metrics.tmCharSet = Offered.CharSet;
    // As on the platform, TMPF_FIXED_PITCH set means a variable pitch.
    Metrics.tmPitchAndFamily = Byte((Offered.FixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                    (Offered.FontType & TRUETYPE_FONTTYPE ? TMPF_VECTOR | TMPF_TRUETYPE : 0));
    Answer = Proc(&L, &Metrics, Offered.FontType, Param);
    return Answer != 0;
  };
  if (Source)
    Source(Offer);
  else
    FontconfigSource(Offer);
  return Answer;
}
