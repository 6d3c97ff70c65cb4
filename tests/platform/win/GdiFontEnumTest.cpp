// The font enumeration of the raster stand-in: the tests' own fonts (the DejaVu faces and our
// bitmap font "OXC Test Bitmap") as fontconfig lists them, and a source of the test's own.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"
#include "platform/win/GdiTestSupport.h"

namespace {

const std::u16string BitmapFamily = u"OXC Test Bitmap";

// A copy of what one callback was given. The structures are read during the call and their strings
// copied, so nothing here points into them afterwards.
struct TReported {
  std::u16string Family;
  Byte CharSet = 0;
  DWORD FontType = 0;
  LONG Height = 0;
  Byte Pitch = 0;
  LONG Weight = 0;
  Byte Italic = 0;
  std::u16string Style;
  std::u16string FullName;
  std::u16string Script;
  Byte TmCharSet = 0;
  Byte TmPitchAndFamily = 0;
};

// The state of one enumeration, which Collect reaches through the LPARAM.
struct TCollector {
  std::vector<TReported> Reports;
  Integer StopAt = -1;  // the report answered with 0, counted from 1
  Integer Answer = 1;   // the answer to every other report
};

Integer Collect(const LOGFONTW* Font, const TEXTMETRICW* Metrics, DWORD FontType, LPARAM Param) {
  auto& C = *reinterpret_cast<TCollector*>(Param);
  // EnumFontFamiliesExW passes an ENUMLOGFONTEXW whose first member is the LOGFONTW, so the
  // pointer may be widened to reach the style, full name and script.
  const auto& Ex = *reinterpret_cast<const ENUMLOGFONTEXW*>(Font);
  // The values are matched to TReported's fields by position, so a field added or moved there has
  // to be changed here too.
  C.Reports.push_back({Font->lfFaceName, Font->lfCharSet, FontType, Font->lfHeight, Font->lfPitchAndFamily,
                       Font->lfWeight, Font->lfItalic, Ex.elfStyle, Ex.elfFullName, Ex.elfScript,
                       Metrics->tmCharSet, Metrics->tmPitchAndFamily});
  // The size already includes this report, so StopAt 1 ends the enumeration at the first one. The
  // default of -1 equals no size and never stops it.
  return Integer(C.Reports.size()) == C.StopAt ? 0 : C.Answer;
}

// DEFAULT_CHARSET and an empty face each mean no limit, so Filter(DEFAULT_CHARSET) asks for
// everything. The name is cut to the array's length to keep the copy inside it.
LOGFONTW Filter(Byte CharSet, const std::u16string& Face = u"") {
  LOGFONTW F;
  F.lfCharSet = CharSet;
  std::copy(Face.begin(), Face.begin() + std::min<size_t>(Face.size(), LF_FACESIZE), F.lfFaceName);
  return F;
}

// A memory DC for the enumeration, gone at the end.
class TEnumDC {
 public:
  TEnumDC() : DC(CreateCompatibleDC(nullptr)) {}
  ~TEnumDC() { DeleteDC(DC); }
  // A copy would delete the same DC a second time.
  TEnumDC(const TEnumDC&) = delete;
  TEnumDC& operator=(const TEnumDC&) = delete;

  // The reports for the filter, and in Answer what the enumeration answered.
  std::vector<TReported> Enumerate(LOGFONTW F, Integer* Answer = nullptr, TCollector C = {}) const {
    // F and C are this call's own copies. Their addresses hold for the whole enumeration, and the
    // caller's collector stays empty; the reports come back as the result.
    const Integer Result = EnumFontFamiliesExW(DC, &F, Collect, reinterpret_cast<LPARAM>(&C), 0);
    if (Answer) *Answer = Result;
    return C.Reports;
  }

  HDC DC;
};

// The order of the reports is kept, since one test checks the order of a family's character sets.
std::vector<Byte> CharSetsOf(const std::vector<TReported>& Reports, const std::u16string& Family) {
  std::vector<Byte> Result;
  for (const TReported& R : Reports)
    if (R.Family == Family) Result.push_back(R.CharSet);
  return Result;
}

Boolean Has(const std::vector<Byte>& CharSets, Byte CharSet) {
  return std::find(CharSets.begin(), CharSets.end(), CharSet) != CharSets.end();
}

class GdiFontEnum : public TGdiTest {};

TEST_F(GdiFontEnum, TheTestFontsAreListedOncePerCharacterSetWithTheirTypes) {
  TEnumDC E;
  Integer Answer = 0;
  const std::vector<TReported> All = E.Enumerate(Filter(DEFAULT_CHARSET), &Answer);
  EXPECT_EQ(Answer, 1);
  ASSERT_FALSE(All.empty());

  // Families by name, each one's reports together, and every character set of a family once.
  std::set<std::pair<std::u16string, Byte>> Seen;
  // Names that never decrease from one report to the next also keep each family's reports
  // together. The set catches a repeated pair even if the two are far apart.
  for (size_t I = 0; I < All.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "report " << I);
    EXPECT_TRUE(Seen.insert({All[I].Family, All[I].CharSet}).second) << "a family and character set twice";
    if (I > 0) {
      EXPECT_LE(All[I - 1].Family, All[I].Family);
    }
    EXPECT_EQ(All[I].TmCharSet, All[I].CharSet);
  }

  // Our bitmap font has the Western sample but for its "ß": no character set, so a symbol font.
  const std::vector<TReported>::const_iterator Bitmap =
      std::find_if(All.begin(), All.end(), [](const TReported& R) { return R.Family == BitmapFamily; });
  ASSERT_NE(Bitmap, All.end());
  // Comparing the whole list shows that the symbol set is reported once and that no other set
  // comes with it.
  EXPECT_EQ(CharSetsOf(All, BitmapFamily), std::vector<Byte>{SYMBOL_CHARSET});
  EXPECT_EQ(Bitmap->FontType, RASTER_FONTTYPE);
  EXPECT_EQ(Bitmap->Height, 8) << "a raster face tells its cell height";
  EXPECT_EQ(Bitmap->Pitch, FIXED_PITCH);
  // In tmPitchAndFamily the lowest bit is set for variable pitch, the reverse of what its name
  // TMPF_FIXED_PITCH says, so 0 does mean a fixed pitch.
  EXPECT_EQ(Bitmap->TmPitchAndFamily, 0) << "fixed pitch, neither vector nor TrueType";
  EXPECT_EQ(Bitmap->Script, u"Symbol");
  EXPECT_EQ(Bitmap->FullName, BitmapFamily + u" Regular");

  // Covered and NotCovered are samples, not the family's full list, so a set named in neither is
  // not checked.
  struct TCase {
    std::u16string Family;
    Byte Pitch;
    std::vector<Byte> Covered;
    std::vector<Byte> NotCovered;
  };
  const TCase Cases[] = {
      {u"DejaVu Sans",
       VARIABLE_PITCH,
       {ANSI_CHARSET, EASTEUROPE_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET, HEBREW_CHARSET},
       {HANGUL_CHARSET, SHIFTJIS_CHARSET, SYMBOL_CHARSET}},
      {u"DejaVu Serif", VARIABLE_PITCH, {ANSI_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET}, {HEBREW_CHARSET}},
      {u"DejaVu Sans Mono", FIXED_PITCH, {ANSI_CHARSET, RUSSIAN_CHARSET}, {GB2312_CHARSET}},
  };
  for (const TCase& C : Cases) {
    // The names are ASCII, so narrowing them unit by unit loses nothing.
    SCOPED_TRACE(testing::Message() << std::string(C.Family.begin(), C.Family.end()));
    const std::vector<Byte> CharSets = CharSetsOf(All, C.Family);
    for (Byte CharSet : C.Covered)
      EXPECT_TRUE(Has(CharSets, CharSet)) << "character set " << Integer(CharSet);
    for (Byte CharSet : C.NotCovered)
      EXPECT_FALSE(Has(CharSets, CharSet)) << "character set " << Integer(CharSet);
    for (const TReported& R : All) {
      if (R.Family != C.Family) continue;
      EXPECT_EQ(R.FontType, TRUETYPE_FONTTYPE);
      // Outline faces have no size of their own and report height 0, unlike the bitmap font with
      // its 8.
      EXPECT_EQ(R.Height, 0);
      EXPECT_EQ(R.Pitch, C.Pitch);
      // The family speaks through its upright regular face.
      EXPECT_EQ(R.Weight, FW_NORMAL);
      EXPECT_EQ(R.Italic, 0);
      // The mask picks out the two bits that mark an outline font; pitch and family bits may be
      // anything here.
      EXPECT_EQ(R.TmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE), TMPF_VECTOR | TMPF_TRUETYPE);
    }
  }
  // A family's character sets come in the rule's order.
  const std::vector<Byte> Sans = CharSetsOf(All, u"DejaVu Sans");
  ASSERT_GE(Sans.size(), 3u);
  EXPECT_EQ(std::vector<Byte>(Sans.begin(), Sans.begin() + 3),
            (std::vector<Byte>{ANSI_CHARSET, EASTEUROPE_CHARSET, RUSSIAN_CHARSET}));
}

TEST_F(GdiFontEnum, ACharacterSetOrAFaceNameLimitsTheReports) {
  TEnumDC E;
  // The expectations are picked from the unlimited listing, so a filter has to give the same pairs
  // in the same order as that listing does.
  const std::vector<TReported> All = E.Enumerate(Filter(DEFAULT_CHARSET));
  struct TCase {
    const char* Name;
    LOGFONTW Given;
    std::vector<std::pair<std::u16string, Byte>> Expected;  // empty: compared with All below
  };
  std::vector<std::pair<std::u16string, Byte>> SerifAll;
  for (const TReported& R : All)
    if (R.Family == u"DejaVu Serif") SerifAll.push_back({R.Family, R.CharSet});
  std::vector<std::pair<std::u16string, Byte>> Hebrew;
  for (const TReported& R : All)
    if (R.CharSet == HEBREW_CHARSET) Hebrew.push_back({R.Family, R.CharSet});
  // With no Hebrew font the first case would compare two empty lists and prove nothing.
  ASSERT_FALSE(Hebrew.empty());
  const TCase Cases[] = {
      {"one character set", Filter(HEBREW_CHARSET), Hebrew},
      {"one family, ASCII case ignored", Filter(DEFAULT_CHARSET, u"dejavu SERIF"), SerifAll},
      {"one family in one character set",
       Filter(RUSSIAN_CHARSET, u"DejaVu Serif"),
       {{u"DejaVu Serif", RUSSIAN_CHARSET}}},
      {"the bitmap family", Filter(DEFAULT_CHARSET, BitmapFamily), {{BitmapFamily, SYMBOL_CHARSET}}},
      {"a sample not wholly there", Filter(ANSI_CHARSET, BitmapFamily), {}},
      {"a character set the family lacks", Filter(HEBREW_CHARSET, u"DejaVu Serif"), {}},
      {"a character set nobody covers", Filter(HANGUL_CHARSET), {}},
      {"an unknown family", Filter(DEFAULT_CHARSET, u"No Such Face"), {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Integer Answer = 0;
    std::vector<std::pair<std::u16string, Byte>> Got;
    for (const TReported& R : E.Enumerate(C.Given, &Answer))
      Got.push_back({R.Family, R.CharSet});
    EXPECT_EQ(Got, C.Expected);
    // The answer is 1 even where no font matched: with no callback made there was no 0 to pass on.
    EXPECT_EQ(Answer, 1) << "nothing stopped it";
  }
  // Confirms from the full listing that DejaVu Serif has no Hebrew, which the case of the lacking
  // family relies on.
  EXPECT_TRUE(
      std::none_of(Hebrew.begin(), Hebrew.end(), [](const auto& P) { return P.first == u"DejaVu Serif"; }));
}

TEST_F(GdiFontEnum, ZeroStopsTheEnumerationAndIsItsAnswer) {
  TEnumDC E;
  const size_t Total = E.Enumerate(Filter(DEFAULT_CHARSET)).size();
  // More than 3 reports are needed, or stopping at the third would look like reaching the end.
  ASSERT_GT(Total, 3u);
  struct TCase {
    Integer StopAt;
    Integer Answer;
    size_t Reports;
    Integer Expected;
  };
  // With StopAt 3 there are exactly 3 reports and the answer is 0, so the report answered with 0
  // still counts. Without a stop the callback's last answer, 7, comes back.
  const TCase Cases[] = {
      {1, 1, 1, 0}, {3, 1, 3, 0}, {-1, 7, Total, 7},  // never stopped: the last answer
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "stop at " << C.StopAt);
    TCollector Collector;
    Collector.StopAt = C.StopAt;
    Collector.Answer = C.Answer;
    // A start value that no case expects, so an answer that was never written would show.
    Integer Answer = -1;
    EXPECT_EQ(E.Enumerate(Filter(DEFAULT_CHARSET), &Answer, Collector).size(), C.Reports);
    EXPECT_EQ(Answer, C.Expected);
  }
  // Refused calls report nothing and answer 0.
  LOGFONTW F = Filter(DEFAULT_CHARSET);
  TCollector Collector;
  // The refused calls share one collector, so a single report from any of them would make the last
  // check fail.
  const auto Param = reinterpret_cast<LPARAM>(&Collector);
  HDC Gone = CreateCompatibleDC(nullptr);
  DeleteDC(Gone);
  EXPECT_EQ(EnumFontFamiliesExW(Gone, &F, Collect, Param, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(EnumFontFamiliesExW(E.DC, nullptr, Collect, Param, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(EnumFontFamiliesExW(E.DC, &F, nullptr, Param, 0), 0);
  EXPECT_TRUE(Collector.Reports.empty());
}

TEST_F(GdiFontEnum, AReplacedSourceIsReportedAsItOffersAndToldToStop) {
  // A failed ASSERT returns early, and the source set below refers to locals of this test. Putting
  // the default back on every way out keeps later enumerations from calling it.
  TScopeExit Restore([] { SetFontEnumerationSource(nullptr); });
  TFontFamilyFace Alpha{u"Alpha"};
  TFontFamilyFace AlphaGreek = Alpha;
  AlphaGreek.CharSet = GREEK_CHARSET;
  TFontFamilyFace Vertical{u"@Alpha"};
  TFontFamilyFace Raster{u"Pixel"};
  Raster.FontType = RASTER_FONTTYPE;
  Raster.Height = 13;
  Raster.FixedPitch = true;
  // 40 units: reported cut to 31.
  TFontFamilyFace Long{u"A family name far longer than 31"};
  Long.Family += u" units";
  const std::vector<TFontFamilyFace> Faces = {Alpha, AlphaGreek, Alpha, Vertical, Raster, Long};
  // Counts the faces handed over, including those a filter then drops. This tells a source that
  // was stopped from one whose faces were merely left out.
  std::atomic<Integer> Offered{0};
  SetFontEnumerationSource([&](const TFontFaceOffer& Offer) {
    for (const TFontFamilyFace& F : Faces) {
      ++Offered;
      // A false answer from the offer asks the source to stop, and the source has to obey by
      // returning.
      if (!Offer(F)) return;
    }
  });

  TEnumDC E;
  struct TCase {
    const char* Name;
    LOGFONTW Given;
    Integer StopAt;
    std::vector<std::pair<std::u16string, Byte>> Expected;
    Integer Offered;
  };
  // A face name field holds 32 units with its terminating zero, so 31 are left for the name. The
  // reports and the filter both use this cut form.
  const std::u16string Cut = Long.Family.substr(0, 31);
  // A filter does not shorten the source's run: it still offers its 6 faces and one is reported.
  // Only the callback's 0 ends it early, after 2 offers.
  const TCase Cases[] = {
      {"everything as offered, repeats too",
       Filter(DEFAULT_CHARSET),
       -1,
       {{u"Alpha", ANSI_CHARSET},
        {u"Alpha", GREEK_CHARSET},
        {u"Alpha", ANSI_CHARSET},
        {u"@Alpha", ANSI_CHARSET},
        {u"Pixel", ANSI_CHARSET},
        {Cut, ANSI_CHARSET}},
       6},
      {"filtered by character set", Filter(GREEK_CHARSET), -1, {{u"Alpha", GREEK_CHARSET}}, 6},
      {"filtered by the cut name", Filter(DEFAULT_CHARSET, Cut), -1, {{Cut, ANSI_CHARSET}}, 6},
      {"the source stops with the callback",
       Filter(DEFAULT_CHARSET),
       2,
       {{u"Alpha", ANSI_CHARSET}, {u"Alpha", GREEK_CHARSET}},
       2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The counter outlives a case, so it starts again from 0 for each one.
    Offered = 0;
    TCollector Collector;
    Collector.StopAt = C.StopAt;
    std::vector<std::pair<std::u16string, Byte>> Got;
    const std::vector<TReported> Reports = E.Enumerate(C.Given, nullptr, Collector);
    for (const TReported& R : Reports)
      Got.push_back({R.Family, R.CharSet});
    EXPECT_EQ(Got, C.Expected);
    EXPECT_EQ(Offered.load(), C.Offered);
  }
  const std::vector<TReported> Reports = E.Enumerate(Filter(DEFAULT_CHARSET, u"Pixel"));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].FontType, RASTER_FONTTYPE);
  EXPECT_EQ(Reports[0].Height, 13);
  EXPECT_EQ(Reports[0].Pitch, FIXED_PITCH);
  // The test gave this face no style, so the word comes from a default.
  EXPECT_EQ(Reports[0].Style, u"Regular");

  // An empty source puts fontconfig's faces back.
  SetFontEnumerationSource(nullptr);
  // Alpha existed in the test's source alone, so finding none shows that the source is gone.
  EXPECT_EQ(E.Enumerate(Filter(DEFAULT_CHARSET, u"Alpha")).size(), 0u);
  EXPECT_FALSE(E.Enumerate(Filter(ANSI_CHARSET, u"DejaVu Sans")).empty());
}

// The callback runs outside every lock of the fonts, so it may make and measure fonts, and
// enumerations on several threads at once answer alike.
TEST_F(GdiFontEnum, CallbacksMayUseFontsAndThreadsMayEnumerateAtOnce) {
  struct TFaceCheck {
    std::vector<std::u16string> Used;
  };
  // The lambda captures nothing, as a plain callback pointer requires, so its results travel
  // through the LPARAM.
  auto UseFont = [](const LOGFONTW* Font, const TEXTMETRICW*, DWORD FontType, LPARAM Param) -> Integer {
    // Answering 1 passes over a face without ending the enumeration.
    if (FontType != TRUETYPE_FONTTYPE) return 1;
    HDC DC = CreateCompatibleDC(nullptr);
    LOGFONTW Log = *Font;
    // The reported height of an outline face is 0, so a real one is set before the font is made.
    Log.lfHeight = -12;
    HFONT F = CreateFontIndirectW(&Log);
    HGDIOBJ Old = SelectObject(DC, F);
    char16_t Face[LF_FACESIZE] = {};
    // GetTextFaceW names the face that was really selected, so a match shows that an enumerated
    // LOGFONTW leads back to its own font.
    GetTextFaceW(DC, LF_FACESIZE, Face);
    reinterpret_cast<TFaceCheck*>(Param)->Used.push_back(Face);
    // The font leaves the DC before it is deleted, and the DC goes last.
    SelectObject(DC, Old);
    DeleteObject(F);
    DeleteDC(DC);
    return 1;
  };
  TEnumDC E;
  TFaceCheck Check;
  LOGFONTW F = Filter(ANSI_CHARSET, u"DejaVu Sans Mono");
  // One family in one character set gives one report, so exactly one face name is expected.
  EXPECT_EQ(EnumFontFamiliesExW(E.DC, &F, UseFont, reinterpret_cast<LPARAM>(&Check), 0), 1);
  EXPECT_EQ(Check.Used, std::vector<std::u16string>{u"DejaVu Sans Mono"});

  // Built on this thread before the others start, as the answer each of them must reach.
  std::vector<std::pair<std::u16string, Byte>> Expected;
  for (const TReported& R : E.Enumerate(Filter(DEFAULT_CHARSET)))
    Expected.push_back({R.Family, R.CharSet});
  constexpr Integer ThreadCount = 4;
  // The outer vector gets its full size here and does not grow later. Each thread writes only to
  // the element with its own number, so no lock is needed.
  std::vector<std::vector<std::pair<std::u16string, Byte>>> Got(ThreadCount);
  std::vector<std::thread> Threads;
  // T is captured by value because the loop changes it while the threads run; Got is shared by
  // reference and outlives them.
  for (Integer T = 0; T < ThreadCount; ++T)
    Threads.emplace_back([&Got, T] {
      // Each thread has its own DC, so what they share is the font code and not a handle.
      TEnumDC Own;
      for (Integer Round = 0; Round < 3; ++Round) {
        // Each round starts over, so the lists compared at the end are those of the third round;
        // the first two add overlap between the threads.
        Got[size_t(T)].clear();
        for (const TReported& R : Own.Enumerate(Filter(DEFAULT_CHARSET)))
          Got[size_t(T)].push_back({R.Family, R.CharSet});
      }
    });
  // Got may be read only once the threads have ended, and a std::thread destroyed without being
  // joined would end the program.
  for (std::thread& T : Threads)
    T.join();
  for (const auto& G : Got)
    EXPECT_EQ(G, Expected);
}

}  // namespace
