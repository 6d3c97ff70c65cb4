// The progress bar, the sliders and the waveform slider: what each paints on a recording render
// (the halves shown through clips, the track shrunk by the thumb, the waveform's bars and the
// path kept between paints), their start values and setters' reports, their attributes read and
// written back, and a waveform slider far wider than its view, which builds only the bars that
// can be seen and paints the same pixels through both back ends as one built in full.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::MakeControl;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;

// The waveform's random source for one scope, the one before back afterwards.
class TRandomScope {
 public:
  explicit TRandomScope(TEKOWaveformRandomSource Source)
      : FPrevious(SetEKOWaveformRandomSource(std::move(Source))) {}
  ~TRandomScope() { SetEKOWaveformRandomSource(std::move(FPrevious)); }
  TRandomScope(const TRandomScope&) = delete;
  TRandomScope& operator=(const TRandomScope&) = delete;

 private:
  TEKOWaveformRandomSource FPrevious;
};

// A source answering the values in turn, from the first again after the last.
TEKOWaveformRandomSource Sequence(std::vector<Integer> Values) {
  auto Next = std::make_shared<size_t>(0);
  return [Values = std::move(Values), Next](Integer) { return Values[(*Next)++ % Values.size()]; };
}

std::vector<Integer> Ramp() {
  std::vector<Integer> Values;
  for (Integer I = 0; I < EKOWaveformSampleCount; ++I)
    Values.push_back(I);
  return Values;
}

// The clips and what was drawn, in order: what a control shows.
std::vector<std::string> Painted(const TRecordingRender& Render) {
  std::vector<std::string> Lines;
  for (const TRecordedCall& Call : Render.Calls())
    if (Call.Drawn || Call.Text.starts_with("IntersectClipRect") ||
        Call.Text.starts_with("RestoreClipRegion"))
      Lines.push_back(Call.Text);
  return Lines;
}

// What a control with the bounds shows when it paints Inside within the clip of its bounds.
std::vector<std::string> InOwnClip(const TRect& Bounds, const std::vector<std::string>& Inside) {
  std::vector<std::string> Lines = {"IntersectClipRect " + RecordingText::Rect(Bounds) + " True"};
  Lines.insert(Lines.end(), Inside.begin(), Inside.end());
  Lines.push_back("RestoreClipRegion");
  return Lines;
}

std::vector<std::string> Count(const TRecordingRender& Render, const std::string& Prefix) {
  std::vector<std::string> Lines;
  for (const TRecordedCall& Call : Render.Calls())
    if (Call.Text.starts_with(Prefix)) Lines.push_back(Call.Text);
  return Lines;
}

// The bars of a recorded path made without corner radius: each a figure of a start, three lines
// and a close, read back as "left top right bottom".
std::vector<std::string> Bars(const TOXC2DRenderPath* Path) {
  const auto* Recorded = dynamic_cast<const TRecordingRenderPath*>(Path);
  if (!Recorded) return {"(no recorded path)"};
  std::vector<std::string> Result;
  const std::vector<std::string>& Steps = Recorded->Steps;
  for (size_t I = 0; I + 5 <= Steps.size(); I += 5) {
    if (Steps[I] != "FigureStart") return {"(not a plain bar: " + Steps[I] + ")"};
    double L, T, R, B, Ignored;
    std::istringstream First(Steps[I + 1].substr(8));
    First >> L >> T >> R >> Ignored;
    std::istringstream Second(Steps[I + 2].substr(8));
    Second >> Ignored >> Ignored >> Ignored >> B;
    Result.push_back(RecordingText::Numbers({L, T, R, B}));
  }
  return Result;
}

// The control placed at R inside its parent (its placement written for it), so that every layout
// of the parent puts it there again.
void PlaceAt(TEKOBaseControl* Control, const TRect& R) {
  Control->PlaceInfo()->SetBounds(R, Control->Parent()->Bounds());
  ASSERT_EQ(Control->Bounds(), R);
}

constexpr Integer AtlasSide = 64;

class Sliders : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    std::vector<TOXCPixel32> Pixels(size_t(AtlasSide) * AtlasSide, TOXCPixel32{10, 20, 30, 255});
    Skin.Texture()->LoadFromBits(Pixels.data(), AtlasSide, AtlasSide, afPremultiplied);
    GEvents = &Events;
  }
  void TearDown() override {
    SetEKODesigner(nullptr);
    GEvents = nullptr;
  }

  template <class T>
  TOwned<T> Make(const UnicodeString& ID = u"s") {
    return MakeControl<T>(&Skin, ID);
  }
  template <class T>
  TOwned<T> LoadOne(const char* Class, const std::string& Attributes) {
    PutView(u"x", Element(Class, Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    EXPECT_EQ(Root->ClassType(), T::StaticClass());
    return TOwned<T>(static_cast<T*>(Root.release()));
  }
  // The control's view saved, read back and saved again gives the same document.
  void ExpectSavedViewReadsBack(const TEKOBaseControl* Control) {
    TEKOBaseControl::SaveView(&Filer, u"saved", Control);
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(Sliders, AProgressBarShowsHalfOfItsProgressThroughAClip) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    TRect Bounds;
    std::vector<std::string> Painted;  // after the control's own clip
  };
  const TCase Cases[] = {
      {"left half",
       R"( background_color="255 0 0 1" progress_color="255 0 0 2")",
       TRect(10, 20, 110, 60),
       {"FillRectangle 10 20 110 60 FF000001", "IntersectClipRect (10,20,60,60) True",
        "FillRectangle 10 20 110 60 FF000002", "RestoreClipRegion"}},
      {"bottom half",
       R"( background_color="255 0 0 1" progress_color="255 0 0 2" vertical="1")",
       TRect(10, 20, 110, 60),
       {"FillRectangle 10 20 110 60 FF000001", "IntersectClipRect (10,40,110,60) True",
        "FillRectangle 10 20 110 60 FF000002", "RestoreClipRegion"}},
      // Odd sizes: the half is the size div 2, at the left or at the bottom.
      {"odd width",
       R"( progress_color="255 0 0 2")",
       TRect(0, 0, 7, 5),
       {"IntersectClipRect (0,0,3,5) True", "FillRectangle 0 0 7 5 FF000002", "RestoreClipRegion"}},
      {"odd height",
       R"( progress_color="255 0 0 2" vertical="true")",
       TRect(0, 0, 7, 5),
       {"IntersectClipRect (0,3,7,5) True", "FillRectangle 0 0 7 5 FF000002", "RestoreClipRegion"}},
      {"texture",
       R"( skin_progress="0 0 8 8")",
       TRect(0, 0, 40, 8),
       {"IntersectClipRect (0,0,20,8) True", "DrawImageAttributes image1 (0,0,40,8) (0,0,8,8) 255 None",
        "RestoreClipRegion"}},
      // Without a progress drawable only the background shows.
      {"no progress",
       R"( background_color="255 0 0 1")",
       TRect(0, 0, 40, 8),
       {"FillRectangle 0 0 40 8 FF000001"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Progress = LoadOne<TEKOSkinnedProgress>("SkinnedProgress", Case.Attributes);
    Progress->SetBounds(Case.Bounds);
    TRecordingRender Render;
    Progress->Draw(&Render);
    EXPECT_EQ(Painted(Render), InOwnClip(Case.Bounds, Case.Painted));
  }
}

TEST_F(Sliders, ASliderShrinksItsTrackByHalfTheThumbAndCentresTheThumb) {
  const std::string Colours = R"( background_color="255 0 0 1" progress_color="255 0 0 2")";
  struct TCase {
    const char* Title;
    std::string Attributes;
    TRect Bounds;
    std::vector<std::string> Painted;
  };
  const TCase Cases[] = {
      // A 20 x 20 thumb takes 10 off each end of the track.
      {"horizontal",
       Colours + R"( skin_thumb="0 0 20 20")",
       TRect(0, 0, 200, 30),
       {"FillRectangle 10 0 190 30 FF000001", "IntersectClipRect (10,0,100,30) True",
        "FillRectangle 10 0 190 30 FF000002", "RestoreClipRegion",
        "DrawImageAttributes image1 (90,5,110,25) (0,0,20,20) 255 None"}},
      {"vertical",
       Colours + R"( skin_thumb="0 0 20 20" vertical="1")",
       TRect(0, 0, 30, 200),
       {"FillRectangle 0 10 30 190 FF000001", "IntersectClipRect (0,100,30,190) True",
        "FillRectangle 0 10 30 190 FF000002", "RestoreClipRegion",
        "DrawImageAttributes image1 (5,90,25,110) (0,0,20,20) 255 None"}},
      // The region's own size counts, not the size its scaling draws it at; an odd side gives its
      // half rounded down.
      {"scaled odd thumb",
       Colours + R"( skin_thumb="0 0 21 9" skin_thumb_scaling="200")",
       TRect(0, 0, 100, 20),
       {"FillRectangle 10 0 90 20 FF000001", "IntersectClipRect (10,0,50,20) True",
        "FillRectangle 10 0 90 20 FF000002", "RestoreClipRegion",
        "DrawImageAttributes image1 (39,5,60,14) (0,0,21,9) 255 None"}},
      // An empty thumb leaves the track whole and draws nothing.
      {"no thumb",
       Colours,
       TRect(0, 0, 100, 20),
       {"FillRectangle 0 0 100 20 FF000001", "IntersectClipRect (0,0,50,20) True",
        "FillRectangle 0 0 100 20 FF000002", "RestoreClipRegion"}},
      {"thumb only",
       R"( skin_thumb="8 8 16 16")",
       TRect(0, 0, 100, 20),
       {"DrawImageAttributes image1 (46,6,54,14) (8,8,16,16) 255 None"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Slider = LoadOne<TEKOSkinnedSlider>("SkinnedSlider", Case.Attributes);
    Slider->SetBounds(Case.Bounds);
    TRecordingRender Render;
    Slider->Draw(&Render);
    EXPECT_EQ(Painted(Render), InOwnClip(Case.Bounds, Case.Painted));
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(Sliders, StartValuesAndWhatAnElementWithoutDrawablesLeaves) {
  auto Slider = Make<TEKOSkinnedSlider>();
  for (TEKODrawable* Part : {Slider->SkinBackground(), Slider->SkinProgress()}) {
    ASSERT_NE(dynamic_cast<TEKOTexture*>(Part), nullptr);
    EXPECT_TRUE(Part->IsEmpty());
    EXPECT_EQ(Part->Skin(), &Skin);
  }
  ASSERT_NE(Slider->SkinThumb(), nullptr);
  EXPECT_TRUE(Slider->SkinThumb()->IsEmpty());
  EXPECT_FALSE(Slider->Vertical());

  auto Wave = Make<TEKOSkinnedWaveformSlider>();
  EXPECT_EQ(Wave->Gap(), 0);
  EXPECT_EQ(Wave->Radius(), 0);
  EXPECT_EQ(Wave->Thickness(), 1);
  EXPECT_EQ(Wave->WaveformColor()->Value()->Resolve(), 0xFF000000u);
  EXPECT_EQ(Wave->WaveformColorProgress()->Value()->Resolve(), 0xFF000000u);
  EXPECT_EQ(Wave->WaveformContentOffsets()->Value(), TRect(0, 0, 0, 0));
  EXPECT_EQ(Wave->Path(), nullptr);

  // An element that names neither drawable leaves none at all; the thumb stays, empty.
  auto Loaded = LoadOne<TEKOSkinnedSlider>("SkinnedSlider", "");
  EXPECT_EQ(Loaded->SkinBackground(), nullptr);
  EXPECT_EQ(Loaded->SkinProgress(), nullptr);
  ASSERT_NE(Loaded->SkinThumb(), nullptr);
  EXPECT_TRUE(Loaded->SkinThumb()->IsEmpty());
  // A missing gap reads as the attribute's default, not the start value.
  EXPECT_EQ(LoadOne<TEKOSkinnedWaveformSlider>("SkinnedWaveformSlider", "")->Gap(), 1);
  // Handing the thumb none puts an empty one in its place.
  Slider->SetSkinThumb(nullptr);
  ASSERT_NE(Slider->SkinThumb(), nullptr);
  EXPECT_TRUE(Slider->SkinThumb()->IsEmpty());
}

TEST_F(Sliders, SettersClampAndReportOnlyRealChanges) {
  auto Progress = Make<TEKOSkinnedProgress>(u"p");
  auto Slider = Make<TEKOSkinnedSlider>(u"s");
  auto Wave = Make<TEKOSkinnedWaveformSlider>(u"w");
  SetEKODesigner(&Designer);
  auto Once = [](const char* ID) {
    return std::vector<std::string>{std::string("changed ") + ID + " 0", std::string("changed ") + ID + " 2"};
  };
  TOXCRect Offsets;
  Offsets.SetRect(TRect(1, 2, 3, 4));
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    std::vector<std::string> Report;
  };
  const TCase Cases[] = {
      {"progress vertical", [&] { Progress->SetVertical(true); }, Once("p")},
      {"progress same vertical", [&] { Progress->SetVertical(true); }, {}},
      {"progress drawable", [&] { Progress->SetSkinProgress(new TEKOColor(&Skin, 0x7F000000)); }, Once("p")},
      {"inside the progress drawable",
       [&] { static_cast<TEKOColor*>(Progress->SkinProgress())->Value()->SetColor(0xFF0000FFu); }, Once("p")},
      {"slider vertical", [&] { Slider->SetVertical(true); }, Once("s")},
      {"slider same vertical", [&] { Slider->SetVertical(true); }, {}},
      {"inside the start background", [&] { Slider->SkinBackground()->Changed(); }, Once("s")},
      {"inside the thumb", [&] { Slider->SkinThumb()->SetOpacity(9); }, Once("s")},
      {"gap", [&] { Wave->SetGap(3); }, Once("w")},
      {"negative gap", [&] { Wave->SetGap(-2); }, Once("w")},
      {"negative gap again", [&] { Wave->SetGap(-9); }, {}},
      {"radius", [&] { Wave->SetRadius(4); }, Once("w")},
      {"negative radius", [&] { Wave->SetRadius(-1); }, Once("w")},
      {"thickness", [&] { Wave->SetThickness(5); }, Once("w")},
      {"thickness 0", [&] { Wave->SetThickness(0); }, Once("w")},
      {"thickness -3", [&] { Wave->SetThickness(-3); }, {}},
      {"offsets", [&] { Wave->SetWaveformContentOffsets(&Offsets); }, Once("w")},
      {"same offsets", [&] { Wave->SetWaveformContentOffsets(&Offsets); }, {}},
      {"inside a waveform colour", [&] { Wave->WaveformColor()->Value()->SetReference(u"accent"); },
       Once("w")},
      // Handing over the held drawable again still reports, as every drawable setter does.
      {"same waveform colour", [&] { Wave->SetWaveformColorProgress(Wave->WaveformColorProgress()); },
       Once("w")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Events.clear();
    Case.Act();
    EXPECT_EQ(Events, Case.Report);
  }
  EXPECT_EQ(Wave->Gap(), 0);
  EXPECT_EQ(Wave->Radius(), 0);
  EXPECT_EQ(Wave->Thickness(), 1);
  EXPECT_EQ(Wave->WaveformContentOffsets()->Value(), TRect(1, 2, 3, 4));
  EXPECT_NE(Wave->WaveformContentOffsets(), &Offsets);
  // Published properties go through the same setters.
  SetOrdProp(Wave.get(), u"Thickness", -4);
  EXPECT_EQ(Wave->Thickness(), 1);
  EXPECT_EQ(GetObjectProp(Wave.get(), u"WaveformColor"), Wave->WaveformColor());
  EXPECT_EQ(GetObjectProp(Slider.get(), u"SkinThumb"), Slider->SkinThumb());
}

// ---------------------------------------------------------------------------------------------
TEST_F(Sliders, AttributesAreReadWithTheirDefaultsAndWrittenInOrder) {
  struct TCase {
    const char* Title;
    const char* Class;
    std::string Attributes;
    std::vector<std::string> Written;  // after the name
  };
  const TCase Cases[] = {
      {"plain progress", "SkinnedProgress", "", {"vertical=0"}},
      {"full progress",
       "SkinnedProgress",
       R"( vertical="true" progress_color="255 1 2 3" skin="1 2 3 4")",
       {"skin=1 2 3 4", "progress_color=255 1 2 3", "vertical=1"}},
      {"progress texture, bad vertical",
       "SkinnedProgress",
       R"( skin_progress="5 6 7 8" vertical="yes")",
       {"skin_progress=5 6 7 8", "vertical=0"}},
      {"plain slider", "SkinnedSlider", "", {"vertical=0"}},
      {"full slider",
       "SkinnedSlider",
       R"( skin_thumb="0 0 20 20" skin_progress="1 1 2 2" background_color="@bg" vertical="1")",
       {"background_color=@bg", "skin_progress=1 1 2 2", "vertical=1", "skin_thumb=0 0 20 20"}},
      // Empty drawables are not written.
      {"empty slider parts",
       "SkinnedSlider",
       R"( skin="0 0 0 0" progress_color="0 0 0 0" skin_thumb="0 0 0 0")",
       {"vertical=0"}},
      {"plain waveform", "SkinnedWaveformSlider", "", {"wave_radius=0", "wave_thickness=1", "wave_gap=1"}},
      {"full waveform",
       "SkinnedWaveformSlider",
       R"( wave_gap="5" wave_radius="2" wave_thickness="3" wave_content_offsets="1 2 3 4")"
       R"( wave_progress_color="255 1 2 3" wave_background_color="@accent" skin="4 4 8 8")",
       {"skin=4 4 8 8", "wave_background_color=@accent", "wave_progress_color=255 1 2 3",
        "wave_content_offsets=1 2 3 4", "wave_radius=2", "wave_thickness=3", "wave_gap=5"}},
      {"bad waveform numbers",
       "SkinnedWaveformSlider",
       R"( wave_gap="x" wave_radius="-3" wave_thickness="0" wave_content_offsets="a 5")",
       {"wave_content_offsets=0 5 0 0", "wave_radius=0", "wave_thickness=1", "wave_gap=1"}},
      {"zero offsets, negative gap",
       "SkinnedWaveformSlider",
       R"( wave_content_offsets="0 0 0 0" wave_gap="-7" wave_background_color="0 0 0 0")",
       {"wave_radius=0", "wave_thickness=1", "wave_gap=0"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    PutView(u"x", Element(Case.Class, R"( name="_s")" + Case.Attributes));
    auto Control = Load(u"x");
    std::vector<std::string> Expected = {"name=_s"};
    Expected.insert(Expected.end(), Case.Written.begin(), Case.Written.end());
    EXPECT_EQ(SavedAttributes(Control.get()), Expected);
    ExpectSavedViewReadsBack(Control.get());
  }
}

TEST_F(Sliders, TheFilerPartsChooseTheAttributeGroups) {
  const std::string Attributes =
      R"( skin="1 1 2 2" skin_thumb="0 0 4 4" vertical="1" wave_background_color="255 1 1 1")"
      R"( wave_content_offsets="1 1 1 1" wave_thickness="2" wave_radius="3" wave_gap="4")";
  struct TCase {
    const char* Title;
    const char* Class;
    TEKOSkinFilerParts Parts;
    std::vector<std::string> Written;
  };
  const TCase Cases[] = {
      {"slider graphics",
       "SkinnedSlider",
       TEKOSkinFilerParts{sfpGraphics},
       {"skin=1 1 2 2", "skin_thumb=0 0 4 4"}},
      {"slider other", "SkinnedSlider", TEKOSkinFilerParts{sfpOther}, {"vertical=1"}},
      {"slider colours", "SkinnedSlider", TEKOSkinFilerParts{sfpColors}, {}},
      {"waveform colours",
       "SkinnedWaveformSlider",
       TEKOSkinFilerParts{sfpColors},
       {"wave_background_color=255 1 1 1"}},
      {"waveform other",
       "SkinnedWaveformSlider",
       TEKOSkinFilerParts{sfpOther},
       {"wave_content_offsets=1 1 1 1", "wave_radius=3", "wave_thickness=2", "wave_gap=4"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Filer.SetParts(EKOAllSkinFilerParts);
    PutView(u"x", Element(Case.Class, Attributes));
    auto Control = Load(u"x");
    Filer.SetParts(Case.Parts);
    EXPECT_EQ(SavedAttributes(Control.get()), Case.Written);
  }
  // Reading with the colours only leaves the other groups at their start values.
  Filer.SetParts(TEKOSkinFilerParts{sfpColors});
  PutView(u"x", Element("SkinnedWaveformSlider", Attributes));
  auto Narrow = Load(u"x");
  auto* Wave = static_cast<TEKOSkinnedWaveformSlider*>(Narrow.get());
  EXPECT_EQ(Wave->WaveformColor()->Value()->Resolve(), 0xFF010101u);
  EXPECT_EQ(Wave->Gap(), 0);
  EXPECT_EQ(Wave->Thickness(), 1);
  EXPECT_NE(Wave->SkinBackground(), nullptr);
  EXPECT_TRUE(Wave->SkinBackground()->IsEmpty());
  Filer.SetParts(EKOAllSkinFilerParts);
}

// ---------------------------------------------------------------------------------------------
TEST_F(Sliders, WaveformBarsFollowThicknessAndGapUpToTheContentsRightEdge) {
  TRandomScope Random(Sequence({50}));
  struct TCase {
    Integer Thickness;
    Integer Gap;
    TRect Bounds;
    TRect Offsets;
    size_t Bars;
    std::string First;
    std::string Last;
  };
  // Samples of 0.5 over a content 20 high: every bar reaches 5 above and below the middle.
  const TCase Cases[] = {
      {1, 1, TRect(0, 0, 200, 20), TRect(), 100, "0 5 1 15", "198 5 199 15"},
      // The last of 67 bars reaches past the content's right edge by 1.
      {3, 0, TRect(0, 0, 200, 20), TRect(), 67, "0 5 3 15", "198 5 201 15"},
      {2, 3, TRect(0, 0, 10, 20), TRect(), 2, "0 5 2 15", "5 5 7 15"},
      {50, 5, TRect(0, 0, 4, 20), TRect(), 1, "0 5 50 15", "0 5 50 15"},
      // The offsets take their share of the bounds first.
      {1, 1, TRect(100, 0, 120, 40), TRect(4, 10, 6, 10), 5, "104 15 105 25", "112 15 113 25"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Thickness << " " << Case.Gap << " "
                                    << RecordingText::Rect(Case.Bounds));
    auto Wave = Make<TEKOSkinnedWaveformSlider>();
    Wave->SetThickness(Case.Thickness);
    Wave->SetGap(Case.Gap);
    TOXCRect Offsets;
    Offsets.SetRect(Case.Offsets);
    Wave->SetWaveformContentOffsets(&Offsets);
    Wave->SetBounds(Case.Bounds);
    TRecordingRender Render;
    Wave->Draw(&Render);
    const std::vector<std::string> Shown = Bars(Wave->Path());
    ASSERT_EQ(Shown.size(), Case.Bars);
    EXPECT_EQ(Shown.front(), Case.First);
    EXPECT_EQ(Shown.back(), Case.Last);
  }
}

TEST_F(Sliders, WaveformHeightsComeFromTheSampleByMultiplyDivideAndRoundHalvesToEven) {
  struct TCase {
    const char* Title;
    std::vector<Integer> Values;
    Integer Gap;
    std::vector<std::string> FirstBars;
  };
  const TCase Cases[] = {
      // Bars at 0, 5, 10 of 200: the indices are 0, round(1.575) = 2 (not 1) and round(3.15) = 3;
      // half the content (50) times 0.02 is 1, times 0.01 would give 0.
      {"index", Ramp(), 4, {"0 50 1 50", "5 49 6 51", "10 49 11 51"}},
      // 50 x 0.25 = 12.5 and 50 x 0.75 = 37.5: halves go to the even neighbour.
      {"quarter", {25}, 1, {"0 38 1 62", "2 38 3 62"}},
      {"three quarters", {75}, 1, {"0 12 1 88", "2 12 3 88"}},
      // A replaced source that answers outside 0..99 is held to 99 and 0.
      {"out of range", {250, -3}, 1, {"0 0 1 100", "2 50 3 50"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TRandomScope Random(Sequence(Case.Values));
    auto Wave = Make<TEKOSkinnedWaveformSlider>();
    Wave->SetGap(Case.Gap);
    Wave->SetBounds(TRect(0, 0, 200, 100));
    TRecordingRender Render;
    Wave->Draw(&Render);
    std::vector<std::string> Shown = Bars(Wave->Path());
    Shown.resize(Case.FirstBars.size());
    EXPECT_EQ(Shown, Case.FirstBars);
  }
}

TEST_F(Sliders, EachWaveformSliderHasItsOwnWaveformForItsWholeLife) {
  // The default source: two sliders differ; every sample is a whole percent below 1.
  auto A = Make<TEKOSkinnedWaveformSlider>();
  auto B = Make<TEKOSkinnedWaveformSlider>();
  EXPECT_NE(A->Samples(), B->Samples());
  for (Single Sample : A->Samples()) {
    EXPECT_GE(Sample, 0.0f);
    EXPECT_LE(Sample, 0.99f);
    EXPECT_EQ(Sample, static_cast<Single>(std::nearbyint(Sample * 100.0) / 100.0));
  }
  // A replaced source gives exactly its values, drawn once: changes and paints keep them.
  TRandomScope Random(Sequence(Ramp()));
  auto Wave = Make<TEKOSkinnedWaveformSlider>();
  for (Integer I = 0; I < EKOWaveformSampleCount; ++I)
    EXPECT_EQ(Wave->Samples()[size_t(I)], static_cast<Single>(I / 100.0));
  const auto Before = Wave->Samples();
  Wave->SetBounds(TRect(0, 0, 200, 100));
  TRecordingRender Render;
  Wave->Draw(&Render);
  const std::vector<std::string> First = Bars(Wave->Path());
  Wave->SetThickness(2);
  Wave->SetThickness(1);
  Wave->SetBounds(TRect(0, 0, 300, 100));
  Wave->SetBounds(TRect(0, 0, 200, 100));
  Wave->Draw(&Render);
  EXPECT_EQ(Wave->Samples(), Before);
  EXPECT_EQ(Bars(Wave->Path()), First);
}

// ---------------------------------------------------------------------------------------------
TEST_F(Sliders, TheWaveformPaintsTheRightPartOverTheBackgroundAndTheLeftOverTheProgress) {
  struct TCase {
    const char* Title;
    TRect Bounds;
    Boolean Drawables;
    std::vector<std::string> Painted;  // after the control's own clip
  };
  const TCase Cases[] = {
      {"both parts",
       TRect(0, 0, 100, 10),
       true,
       {"IntersectClipRect (50,0,100,10) True", "FillRectangle 0 0 100 10 FF000001",
        "FillPath path1 FF0000AA", "RestoreClipRegion", "IntersectClipRect (0,0,50,10) True",
        "FillRectangle 0 0 100 10 FF000002", "FillPath path1 FF0000BB", "RestoreClipRegion"}},
      // The middle of -201 and 0 is -100: the division truncates toward zero.
      {"negative middle",
       TRect(-201, 0, 0, 10),
       true,
       {"IntersectClipRect (-100,0,0,10) True", "FillRectangle -201 0 0 10 FF000001",
        "FillPath path1 FF0000AA", "RestoreClipRegion", "IntersectClipRect (-201,0,-100,10) True",
        "FillRectangle -201 0 0 10 FF000002", "FillPath path1 FF0000BB", "RestoreClipRegion"}},
      {"no drawables",
       TRect(0, 0, 100, 10),
       false,
       {"IntersectClipRect (50,0,100,10) True", "RestoreClipRegion", "IntersectClipRect (0,0,50,10) True",
        "RestoreClipRegion"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Wave = Make<TEKOSkinnedWaveformSlider>();
    if (Case.Drawables) {
      Wave->SetSkinBackground(new TEKOColor(&Skin, static_cast<Integer>(0xFF000001u)));
      Wave->SetSkinProgress(new TEKOColor(&Skin, static_cast<Integer>(0xFF000002u)));
      Wave->WaveformColor()->Value()->SetColor(0xFF0000AAu);
      Wave->WaveformColorProgress()->Value()->SetColor(0xFF0000BBu);
    } else {
      Wave->SetSkinBackground(nullptr);
      Wave->SetSkinProgress(nullptr);
      Wave->SetWaveformColor(nullptr);
      Wave->SetWaveformColorProgress(nullptr);
    }
    Wave->SetBounds(Case.Bounds);
    TRecordingRender Render;
    Wave->Draw(&Render);
    EXPECT_EQ(Painted(Render), InOwnClip(Case.Bounds, Case.Painted));
  }
}

TEST_F(Sliders, TheWaveformPathIsKeptUntilARectangleTheRenderOrAReportChangesIt) {
  auto Root = Make<TEKOSkinnedContainer>(u"r");
  auto* Wave = static_cast<TEKOSkinnedWaveformSlider*>(
      TEKOBaseControl::CreateChild(TEKOSkinnedWaveformSlider::StaticClass(), Root.get(), u"_w"));
  Root->SetBounds(TRect(0, 0, 300, 50));
  PlaceAt(Wave, TRect(0, 0, 200, 40));
  TRecordingRender Render;
  TRecordingRender Other;
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    TRecordingRender* PaintOn;
    Boolean Built;
  };
  const TCase Cases[] = {
      {"first paint", [] {}, &Render, true},
      {"second paint", [] {}, &Render, false},
      {"property report", [&] { Wave->SetEnabled(false); }, &Render, false},
      {"placement report", [&] { Wave->SetGap(2); }, &Render, true},
      {"structure report", [&] { Wave->SetID(u"_x"); }, &Render, true},
      {"description report", [&] { Wave->SetDescription(u"d"); }, &Render, true},
      {"state report",
       [&] {
         Wave->SetVisible(false);
         Wave->SetVisible(true);
       },
       &Render, true},
      {"colour edit", [&] { Wave->WaveformColor()->Value()->SetColor(0xFF123456u); }, &Render, true},
      {"unchanged again", [] {}, &Render, false},
      {"new bounds", [&] { PlaceAt(Wave, TRect(0, 0, 210, 40)); }, &Render, true},
      {"another render", [] {}, &Other, true},
      {"back to the first render", [] {}, &Render, true},
      // The visible part is in the key: a parent that shows less of the control.
      {"narrower parent", [&] { Root->SetBounds(TRect(0, 0, 150, 50)); }, &Render, true},
      {"same parent", [] {}, &Render, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Case.Act();
    Case.PaintOn->ClearLog();
    Root->Draw(Case.PaintOn);
    EXPECT_EQ(Count(*Case.PaintOn, "CreatePath").size(), Case.Built ? 1u : 0u);
    EXPECT_EQ(Count(*Case.PaintOn, "FillPath").size(), 2u);
    EXPECT_TRUE(Case.PaintOn->IsValidResource(Wave->Path()));
  }
}

// ---------------------------------------------------------------------------------------------
// A waveform slider far wider than the view it sits in builds only the bars of its visible part.
TEST_F(Sliders, AHugeWaveformBuildsOnlyTheBarsItsAncestorsLeaveVisible) {
  struct TCase {
    const char* Title;
    TRect Bounds;
    Integer Thickness, Gap;
    size_t Bars;
  };
  const TCase Cases[] = {
      {"100,000 wide", TRect(-49900, 0, 50100, 40), 3, 7, 20},
      // Bars start at -10^9 + 10k: those from -2 to 199 can be seen.
      {"2,000,000,000 wide", TRect(-1000000000, 0, 1000000000, 40), 1, 1, 100},
      // Starting inside the view: from its left edge to the root's right.
      {"starting inside", TRect(150, 0, 1000150, 40), 1, 1, 25},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Root = Make<TEKOSkinnedContainer>(u"r");
    auto* Middle = TEKOBaseControl::CreateChild(TEKOSkinnedContainer::StaticClass(), Root.get(), u"m");
    auto* Wave = static_cast<TEKOSkinnedWaveformSlider*>(
        TEKOBaseControl::CreateChild(TEKOSkinnedWaveformSlider::StaticClass(), Middle, u"w"));
    Wave->SetThickness(Case.Thickness);
    Wave->SetGap(Case.Gap);
    Root->SetBounds(TRect(0, 0, 200, 40));
    // The middle container is wider than the root: the root's bounds limit what shows.
    PlaceAt(Middle, TRect(-1000, 0, 1000, 40));
    PlaceAt(Wave, Case.Bounds);
    TRecordingRender Render;
    Root->Draw(&Render);
    const std::vector<std::string> Shown = Bars(Wave->Path());
    EXPECT_EQ(Shown.size(), Case.Bars);
    for (const std::string& Bar : Shown) {
      double L, T, R, B;
      std::istringstream(Bar) >> L >> T >> R >> B;
      EXPECT_GT(R, 0) << Bar;
      EXPECT_LT(L, 200) << Bar;
    }
  }
}

using TRenderMaker = std::function<TOwned<TOXC2DRender>()>;

// What the control paints into a DIB of the size, through the render with smoothing. Without it
// the GDI+ back end decides a pixel whose centre lies exactly on a bar's corner by its scan
// converter's tie rule, which the other figures of the path can tip either way.
std::vector<TOXCPixel32> PixelsOf(TOXC2DRender* Render, TSize Size, TEKOBaseControl* Control) {
  TOwned<TOXCDib> Target = TOXCDib::Create(Size.cx, Size.cy);
  Render->BeginPaintDC(Target->Handle(), Target->ClientRect());
  Render->SetGeometrySmoothing(TOXCBoolean::True);
  Control->Draw(Render);
  Render->EndPaint();
  return std::vector<TOXCPixel32>(Target->Colors(), Target->Colors() + size_t(Size.cx) * size_t(Size.cy));
}

// The mend's pixels: the slider inside a small view, with only its visible bars, shows what the
// same slider standing alone shows with every one of its 10,000 bars.
TEST_F(Sliders, AHugeWaveformShowsThePixelsOfItsWholePathThroughBothBackEnds) {
  const struct {
    const char* Name;
    TRenderMaker Make;
  } Renders[] = {
      {"cairo", [] { return TOwned<TOXC2DRender>(MakeOwned<TOXCCairoRender>().release()); }},
      {"gdiplus", [] { return TOwned<TOXC2DRender>(MakeOwned<TOXCGdiplusRender>().release()); }},
  };
  const std::vector<Integer> Values = {10, 95, 40, 0, 73, 55, 99, 21};
  // Bars at -1 and 199 cross the view's edges.
  const TRect Bounds(-49901, 0, 50099, 40);
  auto Dress = [&](TEKOSkinnedWaveformSlider* Wave) {
    Wave->SetThickness(3);
    Wave->SetGap(7);
    Wave->SetRadius(1);
    Wave->SetSkinBackground(new TEKOColor(&Skin, static_cast<Integer>(0x80203040u)));
    Wave->SetSkinProgress(nullptr);
    Wave->WaveformColorProgress()->Value()->SetColor(0xFFE01010u);
  };
  for (const auto& Maker : Renders) {
    SCOPED_TRACE(Maker.Name);
    auto Root = Make<TEKOSkinnedContainer>(u"r");
    TEKOSkinnedWaveformSlider* Inside = nullptr;
    {
      TRandomScope Random(Sequence(Values));
      Inside = static_cast<TEKOSkinnedWaveformSlider*>(
          TEKOBaseControl::CreateChild(TEKOSkinnedWaveformSlider::StaticClass(), Root.get(), u"w"));
    }
    TOwned<TEKOSkinnedWaveformSlider> Alone;
    {
      TRandomScope Random(Sequence(Values));
      Alone = Make<TEKOSkinnedWaveformSlider>(u"a");
    }
    Dress(Inside);
    Dress(Alone.get());
    Root->SetBounds(TRect(0, 0, 200, 40));
    PlaceAt(Inside, Bounds);
    Alone->SetBounds(Bounds);
    TOwned<TOXC2DRender> Render = Maker.Make();
    const std::vector<TOXCPixel32> Shown = PixelsOf(Render.get(), TSize(200, 40), Root.get());
    const std::vector<TOXCPixel32> Whole = PixelsOf(Render.get(), TSize(200, 40), Alone.get());
    ASSERT_EQ(Shown.size(), Whole.size());
    size_t Differ = 0, Red = 0;
    for (size_t I = 0; I < Shown.size(); ++I) {
      if (std::memcmp(&Shown[I], &Whole[I], sizeof(TOXCPixel32)) != 0 && Differ++ == 0)
        ADD_FAILURE() << "first difference at " << I % 200 << "," << I / 200;
      if (Shown[I].R > 200 && Shown[I].A == 255) ++Red;
    }
    EXPECT_EQ(Differ, 0u);
    // Not an empty match: the progress half shows its red bars.
    EXPECT_GT(Red, 100u);
  }
}

// ---------------------------------------------------------------------------------------------
// Goldens (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), through both back ends.

// A child placed by its left-top corner and size.
std::string At(Integer X, Integer Y, Integer W, Integer H) {
  return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " + std::to_string(Y) +
         " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
}

// The atlas: a 20 x 20 round thumb (dark blue, a light ring) at 0,0 and a striped track at 32,0.
class SliderGolden : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    std::vector<TOXCPixel32> Pixels(size_t(AtlasSide) * AtlasSide, TOXCPixel32{0, 0, 0, 0});
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 20; ++X) {
        const double D = std::hypot(X - 9.5, Y - 9.5);
        if (D <= 9.5)
          Pixels[size_t(Y) * AtlasSide + X] =
              D > 7 ? TOXCPixel32{250, 230, 220, 255} : TOXCPixel32{120, 40, 20, 255};
      }
    for (Integer Y = 0; Y < 8; ++Y)
      for (Integer X = 32; X < 40; ++X)
        Pixels[size_t(Y) * AtlasSide + X] =
            (X + Y) % 4 < 2 ? TOXCPixel32{60, 160, 60, 255} : TOXCPixel32{30, 110, 30, 255};
    Skin.Texture()->LoadFromBits(Pixels.data(), AtlasSide, AtlasSide, afPremultiplied);
    Skin.Details()->SetDensity(1.0f);
  }

  TOwned<TEKOBaseControl> LoadLaidOut(const std::string& Text, Integer Width, Integer Height) {
    PutView(u"golden", Text);
    TOwned<TEKOBaseControl> Root = Load(u"golden");
    Root->SetBounds(TRect(0, 0, Width, Height));
    Root->Realign();
    return Root;
  }
};

// Progress bars across and up, one without a progress drawable; sliders across and up with the
// round thumb, one with a textured progress, one without a thumb.
TEST_F(SliderGolden, ProgressBarsAndSliders) {
  const std::string Track = R"( background_color="255 200 200 210" progress_color="255 40 150 60")";
  const std::string View = Element(
      "SkinnedContainer", R"( name="_root" background_color="255 255 255 255")",
      Element("SkinnedProgress", Track + At(10, 10, 140, 12)) +
          Element("SkinnedProgress", Track + R"( vertical="1")" + At(10, 30, 12, 90)) +
          Element("SkinnedProgress", R"( background_color="255 200 200 210")" + At(30, 30, 120, 12)) +
          Element("SkinnedSlider", Track + R"( skin_thumb="0 0 20 20")" + At(30, 50, 150, 20)) +
          Element("SkinnedSlider", Track + R"( skin_thumb="0 0 20 20" vertical="1")" + At(190, 10, 20, 110)) +
          Element("SkinnedSlider",
                  R"( background_color="255 200 200 210" skin_progress="32 0 40 8" skin_thumb="0 0 20 20")" +
                      At(30, 76, 150, 20)) +
          Element("SkinnedSlider", Track + At(30, 102, 150, 8)));
  auto Root = LoadLaidOut(View, 220, 130);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_progress_sliders", 220, 130,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

// Waveforms of fixed samples: thin bars without gaps taken from the file's defaults, wide round
// bars inside content offsets over their own background and progress, no waveform colours (only
// the background shows), and a slider 100,000 pixels wide in a container 200 wide, of which
// only the bars in view are built.
TEST_F(SliderGolden, WaveformSliders) {
  TRandomScope Random(Sequence({10, 95, 40, 0, 73, 55, 99, 21, 62, 33, 87, 5}));
  const std::string Colours =
      R"( wave_background_color="255 150 160 180" wave_progress_color="255 230 80 30")";
  const std::string View = Element(
      "SkinnedContainer", R"( name="_root" background_color="255 255 255 255")",
      Element("SkinnedWaveformSlider", Colours + At(10, 10, 200, 30)) +
          Element("SkinnedWaveformSlider",
                  Colours + R"( background_color="255 230 235 245" progress_color="255 255 230 200")" +
                      R"( wave_thickness="4" wave_gap="2" wave_radius="2" wave_content_offsets="6 4 6 4")" +
                      At(10, 46, 200, 34)) +
          Element("SkinnedWaveformSlider", R"( background_color="255 220 220 220")" + At(10, 86, 60, 14)) +
          Element("SkinnedContainer",
                  R"( name="_view" background_color="255 245 245 230")" + At(10, 106, 200, 30),
                  Element("SkinnedWaveformSlider", Colours +
                                                       R"( wave_thickness="3" wave_gap="2" wave_radius="1")" +
                                                       At(-49900, 0, 100000, 30))));
  auto Root = LoadLaidOut(View, 220, 146);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_waveform_sliders", 220, 146,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
