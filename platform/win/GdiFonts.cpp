// Fonts: HFONT objects, their faces (fontconfig's choice, opened by FreeType), metrics and
// measuring. Faces are shared by every font of the same file, index and size and live while a
// font holds them.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace gdi_detail {

class TFace {
 public:
  ~TFace() {
    if (FFace) {
      std::lock_guard G(LibraryLock());
      FT_Done_Face(FFace);
    }
  }

  // FreeType's library: FT_New_Face and FT_Done_Face are made under its lock, as FreeType asks.
  static std::mutex& LibraryLock() {
    static auto* Lock = new std::mutex;
    return *Lock;
  }
  static FT_Library Library() {
    static FT_Library Lib = [] {
      FT_Library L = nullptr;
      if (FT_Init_FreeType(&L) != 0) L = nullptr;
      return L;
    }();
    return Lib;
  }

  FT_Face FFace = nullptr;
  std::mutex Lock;  // guards FFace's glyph slot and the cache
  std::unordered_map<char32_t, Integer> Advances;
  // Rendered glyphs, up to GlyphBudget bytes of coverage: a face at a large size or a text of
  // many different characters renders the rest on every use instead of growing without end.
  static constexpr size_t GlyphBudget = size_t(4) << 20;
  std::unordered_map<char32_t, std::shared_ptr<const TGlyphImage>> Glyphs;
  size_t GlyphBytes = 0;
  TFaceMetrics Metrics;
  std::u16string Family;
};

std::u16string FromUtf8(const char* Text) {
  std::u16string Result;
  for (const auto* P = reinterpret_cast<const unsigned char*>(Text); P && *P;) {
    char32_t C = *P++;
    Integer More = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
    if (More) C &= 0x3F >> More;
    for (; More > 0 && (*P & 0xC0) == 0x80; --More)
      C = (C << 6) | (*P++ & 0x3F);
    if (C >= 0x10000) {
      C -= 0x10000;
      Result += char16_t(0xD800 + (C >> 10));
      Result += char16_t(0xDC00 + (C & 0x3FF));
    } else {
      Result += char16_t(C);
    }
  }
  return Result;
}

std::mutex& ConfigLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}

}  // namespace gdi_detail

namespace {

std::string ToUtf8(const std::u16string& Text) {
  std::string Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    char32_t C = Text[I];
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000)
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[++I] - 0xDC00);
    if (C < 0x80) {
      Result += char(C);
    } else if (C < 0x800) {
      Result += char(0xC0 | (C >> 6));
      Result += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      Result += char(0xE0 | (C >> 12));
      Result += char(0x80 | ((C >> 6) & 0x3F));
      Result += char(0x80 | (C & 0x3F));
    } else {
      Result += char(0xF0 | (C >> 18));
      Result += char(0x80 | ((C >> 12) & 0x3F));
      Result += char(0x80 | ((C >> 6) & 0x3F));
      Result += char(0x80 | (C & 0x3F));
    }
  }
  return Result;
}

std::u16string FaceName(const LOGFONTW& Log) {
  size_t N = 0;
  while (N < size_t(LF_FACESIZE) && Log.lfFaceName[N])
    ++N;
  return std::u16string(Log.lfFaceName, N);
}

// fontconfig's answer for a font: the file, its index and the family it names first.
struct TMatch {
  std::string File;
  Integer Index = 0;
  std::u16string Family;
};

TMatch MatchNow(const std::string& Family, Integer Weight, Boolean Italic, Boolean Fixed);

// What fontconfig answers for a request, kept: matching costs far more than drawing a word, and
// rich text asks for the same few fonts over and over as its styles switch. The configuration
// does not change while the program runs; the cache is dropped whole when it grows large.
using TMatchKey = std::tuple<std::string, Integer, Boolean, Boolean>;
constexpr size_t MatchCacheLimit = 256;

TMatch Match(const LOGFONTW& Log) {
  TMatch Result;
  std::lock_guard G(ConfigLock());
  std::u16string Face = FaceName(Log);
  Boolean Fixed = (Log.lfPitchAndFamily & 3) == FIXED_PITCH;
  std::string Family = Face.empty() ? (Fixed ? "monospace" : "sans-serif") : ToUtf8(Face);
  Integer Weight = Log.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<Integer>(Log.lfWeight, 1, 1000);
  static auto* Known = new std::map<TMatchKey, TMatch>;
  const TMatchKey Key{Family, Weight, Log.lfItalic != 0, Fixed};
  if (auto It = Known->find(Key); It != Known->end()) return It->second;
  Result = MatchNow(Family, Weight, Log.lfItalic != 0, Fixed);
  if (Known->size() >= MatchCacheLimit) Known->clear();
  Known->emplace(Key, Result);
  return Result;
}

// Asks fontconfig, under ConfigLock.
TMatch MatchNow(const std::string& Family, Integer Weight, Boolean Italic, Boolean Fixed) {
  TMatch Result;
  FcPattern* Pattern = FcPatternCreate();
  if (!Pattern) return Result;
  FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(Pattern, FC_WEIGHT, FcWeightFromOpenType(Weight));
  FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (Fixed) FcPatternAddInteger(Pattern, FC_SPACING, FC_MONO);
  FcPatternAddBool(Pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Outcome = FcResultNoMatch;
  FcPattern* Found = FcFontMatch(nullptr, Pattern, &Outcome);
  FcPatternDestroy(Pattern);
  if (!Found) return Result;
  FcChar8* File = nullptr;
  FcChar8* Name = nullptr;
  int Index = 0;
  if (FcPatternGetString(Found, FC_FILE, 0, &File) == FcResultMatch)
    Result.File = reinterpret_cast<char*>(File);
  if (FcPatternGetInteger(Found, FC_INDEX, 0, &Index) == FcResultMatch) Result.Index = Index;
  if (FcPatternGetString(Found, FC_FAMILY, 0, &Name) == FcResultMatch)
    Result.Family = FromUtf8(reinterpret_cast<char*>(Name));
  FcPatternDestroy(Found);
  return Result;
}

Integer RoundUp(FT_Long Units, FT_Long Scale26, FT_UShort UnitsPerEm) {
  // Units * Scale26 / (64 * UnitsPerEm), rounded up.
  const Int64 Den = Int64(UnitsPerEm) * 64;
  const Int64 Num = Int64(Units) * Scale26;
  return Integer(Num >= 0 ? (Num + Den - 1) / Den : -((-Num) / Den));
}

Integer Rounded(FT_Long Units, FT_Long Scale26, FT_UShort UnitsPerEm) {
  const Int64 Den = Int64(UnitsPerEm) * 64;
  const Int64 Num = Int64(Units) * Scale26;
  return Integer(Num >= 0 ? (Num + Den / 2) / Den : -((-Num + Den / 2) / Den));
}

// Opens the face and sets its size and metrics; false when FreeType cannot.
Boolean Open(TFace& Face, const TMatch& M, const LOGFONTW& Log) {
  FT_Library Lib = TFace::Library();
  if (!Lib || M.File.empty()) return false;
  {
    std::lock_guard G(TFace::LibraryLock());
    if (FT_New_Face(Lib, M.File.c_str(), M.Index, &Face.FFace) != 0) {
      Face.FFace = nullptr;
      return false;
    }
  }
  FT_Face F = Face.FFace;
  if (!FT_IS_SCALABLE(F) || F->units_per_EM == 0) return false;
  const auto* OS2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(F, FT_SFNT_OS2));
  FT_Long Asc = OS2 && OS2->version != 0xFFFF ? FT_Long(OS2->usWinAscent) : F->ascender;
  FT_Long Desc = OS2 && OS2->version != 0xFFFF ? FT_Long(OS2->usWinDescent) : -F->descender;
  if (Asc + Desc <= 0) {
    Asc = F->units_per_EM;
    Desc = 0;
  }
  TFaceMetrics& Mx = Face.Metrics;
  // The em in 26.6 pixels: a cell height is spread over the ascent and descent.
  FT_Long Em26;
  const Int64 Height =
      Log.lfHeight == std::numeric_limits<LONG>::min() ? Int64(1) << 31 : Int64(Log.lfHeight);
  const Int64 Limit = 2000;  // pixels; beyond it a height is held there
  if (Height > 0) {
    const Int64 H = std::min(Height, Limit);
    Em26 = FT_Long(H * 64 * F->units_per_EM / (Asc + Desc));
    if (Em26 < 1) Em26 = 1;
    Mx.Ascent = std::min<Integer>(Integer(H), Rounded(Asc, Em26, F->units_per_EM));
    Mx.Descent = Integer(H) - Mx.Ascent;
  } else {
    const Int64 E = Height == 0 ? 12 : std::min(-Height, Limit);
    Em26 = FT_Long(E * 64);
    Mx.Ascent = RoundUp(Asc, Em26, F->units_per_EM);
    Mx.Descent = RoundUp(Desc, Em26, F->units_per_EM);
  }
  if (FT_Set_Char_Size(F, 0, Em26, 72, 72) != 0) return false;
  Mx.Em = Integer((Em26 + 32) / 64);
  Mx.Weight = Log.lfWeight == FW_DONTCARE ? FW_NORMAL : Log.lfWeight;
  Mx.Fixed = FT_IS_FIXED_WIDTH(F);
  // The widths are held at 1 pixel at least: callers divide by the average.
  const auto* HHea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(F, FT_SFNT_HHEA));
  Mx.MaxCharWidth = HHea ? Rounded(HHea->advance_Width_Max, Em26, F->units_per_EM) : Mx.Em;
  if (OS2 && OS2->version != 0xFFFF && OS2->xAvgCharWidth > 0) {
    Mx.AveCharWidth = Rounded(OS2->xAvgCharWidth, Em26, F->units_per_EM);
  } else {
    Integer X = 0;
    AdvancesOf(Face, u"x", 1, &X);
    Mx.AveCharWidth = X;
  }
  // post's underline position is the line's centre below the baseline; OS/2's strike-out
  // position its bottom above it.
  Mx.AveCharWidth = std::max(1, Mx.AveCharWidth);
  Mx.MaxCharWidth = std::max(Mx.AveCharWidth, Mx.MaxCharWidth);
  Mx.UnderlineSize = std::max(1, Rounded(F->underline_thickness, Em26, F->units_per_EM));
  Mx.UnderlineTop =
      std::max(1, Rounded(-F->underline_position, Em26, F->units_per_EM) - Mx.UnderlineSize / 2);
  if (OS2 && OS2->version != 0xFFFF && OS2->yStrikeoutSize > 0) {
    Mx.StrikeSize = std::max(1, Rounded(OS2->yStrikeoutSize, Em26, F->units_per_EM));
    Mx.StrikeTop = Rounded(OS2->yStrikeoutPosition, Em26, F->units_per_EM) + Mx.StrikeSize;
  } else {
    Mx.StrikeSize = Mx.UnderlineSize;
    Mx.StrikeTop = Mx.Ascent / 3 + Mx.StrikeSize;
  }
  Mx.UnderlineTop = std::min(Mx.UnderlineTop, std::max(0, Mx.Descent - Mx.UnderlineSize));
  return true;
}

// Faces in use, by file, index and em size.
using TFaceKey = std::tuple<std::string, Integer, Integer, Integer>;

// Text that switches styles word by word (rich text: bold, a link, back) deletes its last font
// before it makes the next one; the faces most recently asked for are kept open a while longer,
// so that such a switch finds its face with the glyphs it has rendered and hinted already.
constexpr size_t RecentFaceCount = 4;

void KeepRecent(std::deque<std::shared_ptr<TFace>>& Recent, const std::shared_ptr<TFace>& Face) {
  if (!Recent.empty() && Recent.back() == Face) return;
  Recent.push_back(Face);
  if (Recent.size() > RecentFaceCount) Recent.pop_front();
}

std::shared_ptr<TFace> OpenFace(const LOGFONTW& Log) {
  static auto* Lock = new std::mutex;
  static auto* Faces = new std::map<TFaceKey, std::weak_ptr<TFace>>;
  static auto* Recent = new std::deque<std::shared_ptr<TFace>>;
  TMatch M = Match(Log);
  // The key holds the height as asked: a cell height and an em size differ.
  TFaceKey Key{M.File, M.Index, Log.lfHeight, Log.lfWeight == FW_DONTCARE ? FW_NORMAL : Log.lfWeight};
  std::lock_guard G(*Lock);
  if (auto Known = (*Faces)[Key].lock()) {
    KeepRecent(*Recent, Known);
    return Known;
  }
  auto Face = std::make_shared<TFace>();
  if (!Open(*Face, M, Log)) {
    if (Face->FFace) {
      std::lock_guard L(TFace::LibraryLock());
      FT_Done_Face(Face->FFace);
      Face->FFace = nullptr;
    }
    Face->Metrics = {};
    Face->Metrics.Em = 12;
    Face->Metrics.Ascent = 10;
    Face->Metrics.Descent = 2;
    return Face;
  }
  Face->Family = M.Family;
  (*Faces)[Key] = Face;
  KeepRecent(*Recent, Face);
  return Face;
}

}  // namespace

namespace gdi_detail {

TFace& FaceOf(TGdiFont& Font) {
  std::call_once(Font.Opened, [&Font] { Font.Face = OpenFace(Font.Log); });
  return *Font.Face;
}

const TFaceMetrics& MetricsOf(const TFace& Face) {
  return Face.Metrics;
}

const std::u16string& FamilyOf(const TFace& Face) {
  return Face.Family;
}

Boolean HasOutlines(const TFace& Face) {
  return Face.FFace && FT_IS_SCALABLE(Face.FFace);
}

Boolean OnlyRasterFaces(const LOGFONTW& Log) {
  const std::u16string Face = FaceName(Log);
  if (Face.empty()) return false;
  const std::string Family = ToUtf8(Face);
  std::lock_guard G(ConfigLock());
  // Listing, unlike matching, applies no substitution and does not leave out the raster faces:
  // it answers the installed faces of exactly this family (any of their names, ignoring case).
  FcPattern* Pattern = FcPatternCreate();
  FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_OUTLINE, nullptr);
  FcFontSet* Set = nullptr;
  if (Pattern && Objects &&
      FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str())))
    Set = FcFontList(nullptr, Pattern, Objects);
  Boolean Found = false;
  Boolean Outlines = false;
  for (int I = 0; Set && I < Set->nfont; ++I) {
    FcBool Scalable = FcFalse;
    FcBool Outline = FcFalse;
    FcPatternGetBool(Set->fonts[I], FC_SCALABLE, 0, &Scalable);
    FcPatternGetBool(Set->fonts[I], FC_OUTLINE, 0, &Outline);
    Found = true;
    if (Scalable || Outline) Outlines = true;
  }
  if (Set) FcFontSetDestroy(Set);
  if (Objects) FcObjectSetDestroy(Objects);
  if (Pattern) FcPatternDestroy(Pattern);
  return Found && !Outlines;
}

char32_t CodePointAt(const char16_t* Text, Integer Count, Integer I, Boolean& Pair) {
  char32_t C = Text[I];
  Pair = C >= 0xD800 && C < 0xDC00 && I + 1 < Count && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000;
  if (Pair) C = 0x10000 + ((C - 0xD800) << 10) + (char32_t(Text[I + 1]) - 0xDC00);
  return C;
}

void AdvancesOf(TFace& Face, const char16_t* Text, Integer Count, Integer* Advances) {
  std::lock_guard G(Face.Lock);
  for (Integer I = 0; I < Count; ++I) {
    Boolean Pair = false;
    char32_t C = CodePointAt(Text, Count, I, Pair);
    Integer Advance = 0;
    auto It = Face.Advances.find(C);
    if (It != Face.Advances.end()) {
      Advance = It->second;
    } else {
      if (Face.FFace && FT_Load_Glyph(Face.FFace, FT_Get_Char_Index(Face.FFace, C), FT_LOAD_DEFAULT) == 0)
        Advance = Integer((Face.FFace->glyph->advance.x + 32) >> 6);
      Face.Advances.emplace(C, Advance);
    }
    Advances[I] = Advance;
    if (Pair) Advances[++I] = 0;
  }
}

void BreakLines(const char16_t* Text, Integer Count, const Integer* Advances, Boolean Wrap, double MaxWidth,
                const std::function<void(Integer Start, Integer End)>& Line) {
  const auto Space = [](char16_t C) { return C == u' ' || C == u'\t'; };
  Integer I = 0;
  while (I <= Count) {
    // One paragraph: I .. End.
    Integer End = I;
    while (End < Count && Text[End] != u'\n' && Text[End] != u'\r')
      ++End;
    Integer Start = I;
    double Run = 0;
    for (Integer J = I; Wrap && J < End;) {
      // The word at J: its units up to the next space, then its spaces.
      Integer WordEnd = J;
      double Ink = 0;
      while (WordEnd < End && !Space(Text[WordEnd]))
        Ink += Advances[WordEnd++];
      Integer SpaceEnd = WordEnd;
      double Gap = 0;
      while (SpaceEnd < End && Space(Text[SpaceEnd]))
        Gap += Advances[SpaceEnd++];
      if (J > Start && Run + Ink > MaxWidth) {
        Line(Start, J);
        Start = J;
        Run = 0;
      }
      // A word too wide for a line of its own is cut between units.
      while (J == Start && Ink > MaxWidth && WordEnd - J > 1) {
        Integer Cut = J;
        double W = 0;
        while (Cut < WordEnd - 1 && W + Advances[Cut] <= MaxWidth)
          W += Advances[Cut++];
        if (Cut == J) W += Advances[Cut++];
        Line(J, Cut);
        Ink -= W;
        J = Start = Cut;
      }
      Run += Ink + Gap;
      J = SpaceEnd;
    }
    Line(Start, End);
    if (End >= Count) break;
    I = End + (Text[End] == u'\r' && End + 1 < Count && Text[End + 1] == u'\n' ? 2 : 1);
  }
}

std::shared_ptr<const TGlyphImage> GlyphOf(TFace& Face, char32_t CodePoint) {
  std::lock_guard G(Face.Lock);
  if (auto Known = Face.Glyphs.find(CodePoint); Known != Face.Glyphs.end()) return Known->second;
  auto Image = std::make_shared<TGlyphImage>();
  if (Face.FFace &&
      FT_Load_Glyph(Face.FFace, FT_Get_Char_Index(Face.FFace, CodePoint), FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(Face.FFace->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_GlyphSlot Slot = Face.FFace->glyph;
    const FT_Bitmap& B = Slot->bitmap;
    if (B.pixel_mode == FT_PIXEL_MODE_GRAY && B.width > 0 && B.rows > 0) {
      Image->Left = Slot->bitmap_left;
      Image->Top = Slot->bitmap_top;
      Image->Width = Integer(B.width);
      Image->Height = Integer(B.rows);
      Image->Pitch = Image->Width;
      Image->Coverage.resize(size_t(Image->Width) * size_t(Image->Height));
      for (Integer Y = 0; Y < Image->Height; ++Y) {
        const unsigned char* Row = B.buffer + Int64(Y) * B.pitch;
        std::memcpy(Image->Coverage.data() + size_t(Y) * size_t(Image->Pitch), Row, size_t(Image->Width));
      }
    }
  }
  const size_t Bytes = Image->Coverage.size() + sizeof(TGlyphImage);
  if (Face.GlyphBytes + Bytes <= TFace::GlyphBudget) {
    Face.GlyphBytes += Bytes;
    Face.Glyphs.emplace(CodePoint, Image);
  }
  return Image;
}

std::shared_ptr<TGdiFont> FindFont(HFONT Font) {
  return Find<TGdiFont>(Font, TGdiKind::Font);
}

}  // namespace gdi_detail

namespace {

// The DC's font, or nullptr with the last error set.
std::shared_ptr<TGdiFont> SelectedFont(HDC DC) {
  auto Object = FindDC(DC);
  if (!Object) return nullptr;
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  return Object->State.Font;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* Font) {
  if (!Font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Object = std::make_shared<TGdiFont>();
  Object->Log = *Font;
  // The face ends at its first zero, and at the latest after 31 units.
  std::u16string Face = FaceName(*Font).substr(0, LF_FACESIZE - 1);
  std::fill(std::begin(Object->Log.lfFaceName), std::end(Object->Log.lfFaceName), u'\0');
  std::copy(Face.begin(), Face.end(), Object->Log.lfFaceName);
  return HandleOf<HFONT>(*AddObject(Object));
}

Integer GetObjectW(HGDIOBJ Object, Integer Size, void* Buffer) {
  TGdiRef Found;
  {
    TGdiTable& T = GdiTable();
    std::lock_guard G(T.Lock);
    Found = FindLocked(T, Object);
  }
  if (!Found || Found->Kind != TGdiKind::Font) return GetObject(Object, Size, Buffer);
  auto& Font = static_cast<TGdiFont&>(*Found);
  if (!Buffer) return sizeof(LOGFONTW);
  if (Size < Integer(sizeof(LOGFONTW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LOGFONTW Log = Font.Log;
  if (Font.Stock) {
    std::u16string Face = FamilyOf(FaceOf(Font)).substr(0, LF_FACESIZE - 1);
    std::copy(Face.begin(), Face.end(), Log.lfFaceName);
  }
  std::memcpy(Buffer, &Log, sizeof Log);
  return sizeof(LOGFONTW);
}

Integer GetTextFaceW(HDC DC, Integer Count, char16_t* Face) {
  auto Font = SelectedFont(DC);
  if (!Font) return 0;
  const std::u16string& Name = FamilyOf(FaceOf(*Font));
  if (!Face) return Integer(Name.size()) + 1;
  if (Count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Integer N = std::min<Integer>(Count - 1, Integer(Name.size()));
  std::copy(Name.begin(), Name.begin() + N, Face);
  Face[N] = 0;
  return N;
}

Boolean GetTextMetricsW(HDC DC, TEXTMETRICW* Metrics) {
  auto Font = SelectedFont(DC);
  if (!Font || !RectOk(Metrics)) return false;
  const TFaceMetrics& M = MetricsOf(FaceOf(*Font));
  TEXTMETRICW TM;
  TM.tmAscent = M.Ascent;
  TM.tmDescent = M.Descent;
  TM.tmHeight = M.Ascent + M.Descent;
  TM.tmInternalLeading = std::max(0, TM.tmHeight - M.Em);
  TM.tmAveCharWidth = M.AveCharWidth;
  TM.tmMaxCharWidth = M.MaxCharWidth;
  TM.tmWeight = M.Weight;
  TM.tmDigitizedAspectX = 96;
  TM.tmDigitizedAspectY = 96;
  TM.tmFirstChar = 0x20;
  TM.tmLastChar = 0xFFFC;
  TM.tmDefaultChar = 0x1F;
  TM.tmBreakChar = 0x20;
  TM.tmItalic = Font->Log.lfItalic ? 1 : 0;
  TM.tmUnderlined = Font->Log.lfUnderline ? 1 : 0;
  TM.tmStruckOut = Font->Log.lfStrikeOut ? 1 : 0;
  TM.tmPitchAndFamily = Byte(TMPF_VECTOR | TMPF_TRUETYPE | (M.Fixed ? 0 : TMPF_FIXED_PITCH));
  TM.tmCharSet = Font->Log.lfCharSet;
  *Metrics = TM;
  return true;
}

Boolean GetTextExtentExPointW(HDC DC, const char16_t* Text, Integer Count, Integer MaxExtent, Integer* Fit,
                              Integer* Extents, SIZE* Size) {
  auto Font = SelectedFont(DC);
  if (!Font) return false;
  if (Count < 0 || (Count > 0 && !Text) || !Size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TFace& Face = FaceOf(*Font);
  std::vector<Integer> Advances(static_cast<size_t>(Count));
  AdvancesOf(Face, Text, Count, Advances.data());
  Int64 Sum = 0;
  Integer Fitting = 0;
  for (Integer I = 0; I < Count; ++I) {
    Sum += Advances[size_t(I)];
    const LONG Running = Clamped(Sum);
    if (Extents) Extents[I] = Running;
    if (Running <= MaxExtent && Fitting == I) Fitting = I + 1;
  }
  if (Fit) *Fit = Fitting;
  const TFaceMetrics& M = MetricsOf(Face);
  *Size = {Clamped(Sum), M.Ascent + M.Descent};
  return true;
}

Boolean GetTextExtentPoint32W(HDC DC, const char16_t* Text, Integer Count, SIZE* Size) {
  return GetTextExtentExPointW(DC, Text, Count, 0, nullptr, nullptr, Size);
}
