// The equalizer display: its start values and setters' reports, the frequency labels under two
// locales, what the four layers paint on a recording render (the layout worked out only after a
// change of bounds or orientation, the labels left out where they would crowd, the bars only on
// sides with room for a label), its attributes read and written back, and goldens both ways.
//
// The labels are measured on the shared paint canvas; the tests put a recording render there,
// which measures eight pixels a character on a sixteen-pixel line, so "22.0k" is 40 x 16.
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "SharedPaintRender.h"
#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestLocale.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// The recording render, noting the font height of every measure.
class TMeasuringRender : public TRecordingRender {
 public:
  void MeasureText(const UnicodeString& Text, TFont* Font, TRect& R, Boolean WordWrap) override {
    Heights.push_back(Font->Height());
    TRecordingRender::MeasureText(Text, Font, R, WordWrap);
  }
  std::vector<Integer> Heights;
};

// A measuring render on the shared paint canvas for one scope, the one before back afterwards.
class TMeasuringScope {
 public:
  TMeasuringScope() {
    auto Render = MakeOwned<TMeasuringRender>();
    FRender = Render.get();
    FPrevious = skin_test::SetSharedPaintRender(std::move(Render));
  }
  ~TMeasuringScope() { skin_test::SetSharedPaintRender(std::move(FPrevious)); }
  TMeasuringScope(const TMeasuringScope&) = delete;
  TMeasuringScope& operator=(const TMeasuringScope&) = delete;
  const std::vector<Integer>& Heights() const { return FRender->Heights; }

 private:
  TMeasuringRender* FRender;
  TOwned<TOXC2DRender> FPrevious;
};

std::vector<std::string> Starting(const std::vector<std::string>& Lines, const std::string& Prefix) {
  std::vector<std::string> Result;
  for (const std::string& Line : Lines)
    if (Line.starts_with(Prefix)) Result.push_back(Line);
  return Result;
}

std::vector<std::string> Painted(TEKOBaseControl* Control) {
  TRecordingRender Render;
  Control->DrawContent(&Render);
  return Render.Drawn();
}

class Equalizer : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override { GEvents = &Events; }
  void TearDown() override {
    SetEKODesigner(nullptr);
    GEvents = nullptr;
  }

  TOwned<TEKOSkinnedEqualizerDisplay> Make() {
    TOwned<TEKOBaseControl> Control =
        TEKOBaseControl::CreateOfClass(TEKOSkinnedEqualizerDisplay::StaticClass(), &Skin, nullptr);
    IgnoreIDRules = true;
    Control->SetID(u"e");
    IgnoreIDRules = false;
    return TOwned<TEKOSkinnedEqualizerDisplay>(static_cast<TEKOSkinnedEqualizerDisplay*>(Control.release()));
  }
  TOwned<TEKOSkinnedEqualizerDisplay> LoadOne(const std::string& Attributes) {
    PutView(u"x", Element("SkinnedEqualizerDisplay", Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    EXPECT_EQ(Root->ClassType(), TEKOSkinnedEqualizerDisplay::StaticClass());
    return TOwned<TEKOSkinnedEqualizerDisplay>(static_cast<TEKOSkinnedEqualizerDisplay*>(Root.release()));
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(Equalizer, StartValuesAndTheBackgroundsAttributeNames) {
  auto E = Make();
  EXPECT_DOUBLE_EQ(E->LegendLineSpacing(), 1.1);
  EXPECT_DOUBLE_EQ(E->LineThickness(), 1.0);
  EXPECT_DOUBLE_EQ(E->ContentFrameSize(), 0);
  EXPECT_DOUBLE_EQ(E->CurveKnobSize(), 0);
  EXPECT_EQ(E->LegendTextSize(), 0);
  EXPECT_EQ(E->PreampColor()->Color(), 0xFF808080u);
  EXPECT_TRUE(E->CurveColor()->IsEmpty());
  EXPECT_FALSE(E->Vertical());
  EXPECT_TRUE(E->NeedsLayout());
  EXPECT_EQ(Utf8(E->GetColorAttributeName()), "background_color0");
  EXPECT_EQ(Utf8(E->GetTextureAttributeName()), "skin0");
  // The background drawable goes by those names.
  auto Loaded = LoadOne(R"( background_color0="255 1 2 3")");
  ASSERT_NE(Loaded->Skin(), nullptr);
  EXPECT_NE(dynamic_cast<TEKOColor*>(Loaded->Skin()), nullptr);
}

TEST_F(Equalizer, SettersClampAndReportEvenWithoutAChangeButVerticalOnlyOnOne) {
  auto E = Make();
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    std::function<double()> Get;
    double Expected;
  };
  const std::vector<TCase> Cases = {
      {"frame size", [&] { E->SetContentFrameSize(-3); }, [&] { return E->ContentFrameSize(); }, 0},
      {"frame size again", [&] { E->SetContentFrameSize(0); }, [&] { return E->ContentFrameSize(); }, 0},
      {"frame size", [&] { E->SetContentFrameSize(2.5); }, [&] { return E->ContentFrameSize(); }, 2.5},
      {"knob size", [&] { E->SetCurveKnobSize(-1); }, [&] { return E->CurveKnobSize(); }, 0},
      {"thickness", [&] { E->SetLineThickness(0.25); }, [&] { return E->LineThickness(); }, 1},
      {"thickness", [&] { E->SetLineThickness(3); }, [&] { return E->LineThickness(); }, 3},
      {"spacing below", [&] { E->SetLegendLineSpacing(0); }, [&] { return E->LegendLineSpacing(); }, 1},
      {"spacing above", [&] { E->SetLegendLineSpacing(7); }, [&] { return E->LegendLineSpacing(); }, 2},
      {"spacing within", [&] { E->SetLegendLineSpacing(1.5); }, [&] { return E->LegendLineSpacing(); }, 1.5},
      {"offset", [&] { E->SetLegendOffset(-4); }, [&] { return E->LegendOffset(); }, -4},
      {"text size", [&] { E->SetLegendTextSize(0); }, [&] { return E->LegendTextSize(); }, 1},
      {"text size", [&] { E->SetLegendTextSize(12); }, [&] { return E->LegendTextSize(); }, 12},
  };
  SetEKODesigner(&Designer);
  for (const TCase& Case : Cases) {
    Events.clear();
    Case.Set();
    EXPECT_DOUBLE_EQ(Case.Get(), Case.Expected) << Case.Name;
    EXPECT_EQ(Events, std::vector<std::string>{"changed e 0"}) << Case.Name;
  }
  // A float that is no number keeps the display drawable.
  E->SetLineThickness(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(E->LineThickness(), 1);

  E->SetBounds(TRect(0, 0, 100, 100));
  Painted(E.get());
  ASSERT_FALSE(E->NeedsLayout());
  Events.clear();
  E->SetVertical(false);
  EXPECT_TRUE(Events.empty());
  EXPECT_FALSE(E->NeedsLayout());
  E->SetVertical(true);
  EXPECT_EQ(Events, std::vector<std::string>{"changed e 0"});
  EXPECT_TRUE(E->NeedsLayout());
  // Only the bounds and the orientation ask for a layout.
  Painted(E.get());
  E->SetLegendTextSize(30);
  E->SetContentFrameSize(4);
  EXPECT_FALSE(E->NeedsLayout());
  Events.clear();
  E->SetBounds(TRect(0, 0, 100, 100));
  EXPECT_EQ(Events, std::vector<std::string>{"changed e 0"});
  EXPECT_TRUE(E->NeedsLayout());
}

TEST_F(Equalizer, GainToFractionRunsDownwardAcrossAndUpwardWhenVertical) {
  auto E = Make();
  for (const auto& [Gain, Across, Up] : std::vector<std::tuple<Single, Single, Single>>{
           {15, 1, 0}, {-15, 0, 1}, {0, 0.5f, 0.5f}, {7.5f, 0.75f, 0.25f}, {30, 1.5f, -0.5f}}) {
    E->SetVertical(false);
    EXPECT_FLOAT_EQ(E->GainToFraction(Gain), Across) << Gain;
    E->SetVertical(true);
    EXPECT_FLOAT_EQ(E->GainToFraction(Gain), Up) << Gain;
  }
}

TEST(EqualizerLabels, FrequencyLabelsFollowTheUsersDecimalSeparator) {
  const std::vector<std::string> English = {
      "31",    "40",  "50",  "63",    "80",  "100",  "125",    "160",   "200", "250",
      "315",   "400", "500", "630",   "800", "1 k",  "1.3 k",  "1.6 k", "2 k", "2.5 k",
      "3.2 k", "4 k", "5 k", "6.3 k", "8 k", "10 k", "12.5 k", "16 k",  "20 k"};
  for (const char* Locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    TPinnedLocale Pinned(Locale);
    const bool Comma = std::string(Locale).starts_with("de");
    for (Integer I = 0; I < EKOEqualizerBandCount; ++I) {
      std::string Expected = English[static_cast<size_t>(I)];
      if (Comma)
        for (char& C : Expected)
          if (C == '.') C = ',';
      EXPECT_EQ(Utf8(EKOEqualizerFrequencyLabel(I)), Expected) << Locale << " band " << I;
    }
    // The gains are fixed texts.
    TEKOSkinnedEqualizerDisplay::TGainBar Gain(taCenter, 0);
    EXPECT_EQ(Utf8(Gain.GetText(0)), "+15.0") << Locale;
    EXPECT_EQ(Utf8(Gain.GetText(1)), "-15.0") << Locale;
  }
  EXPECT_EQ(Utf8(EKOEqualizerFrequencyLabel(-1)), "");
  EXPECT_EQ(Utf8(EKOEqualizerFrequencyLabel(29)), "");
}

// ---------------------------------------------------------------------------------------------
// 300 x 200 at (10, 20) with offsets 20 on top and bottom: content (10,40,310,200), inner
// (42,72,278,168), 236 x 96.
TEST_F(Equalizer, TheLayersPaintPreampFrameCurveAndKnobsInOrder) {
  TMeasuringScope Measuring;
  auto E = LoadOne(R"( content_offsets="0 20 0 20" content_frame_size="2" knob_size="3" thickness="1.5")"
                   R"( color_curve="255 0 0 255" color_preamp="255 0 255 0" content_frame_color="255 9 9 9")"
                   R"( knob_color="255 255 0 0" legend_text_color="255 1 1 1" legend_text_size="10")");
  E->SetBounds(TRect(10, 20, 310, 220));
  const std::vector<std::string> Drawn = Painted(E.get());
  EXPECT_EQ(E->ContentRect(), TRect(10, 40, 310, 200));
  EXPECT_EQ(E->InnerRect(), TRect(42, 72, 278, 168));
  ASSERT_GE(Drawn.size(), 2u);
  EXPECT_EQ(Drawn[0], "DrawLine 10 120 310 120 FF00FF00 1.5 ssSolid");
  EXPECT_EQ(Drawn[1], "DrawRectangle 8 38 312 202 FF090909 2 ssSolid");
  const auto Lines = Starting(Drawn, "DrawLine");
  ASSERT_EQ(Lines.size(), 1u + 28u);
  // x(i) = 42 + i * 237 / 28; the even points (+15) at the inner bottom, the odd ones at its top.
  EXPECT_EQ(Lines[1], "DrawLine 42 168 50.4643 72 FF0000FF 1.5 ssSolid");
  EXPECT_EQ(Lines[28], "DrawLine 270.536 72 279 168 FF0000FF 1.5 ssSolid");
  const auto Knobs = Starting(Drawn, "FillEllipse");
  ASSERT_EQ(Knobs.size(), 29u);
  EXPECT_EQ(Knobs[0], "FillEllipse 39 165 45 171 FFFF0000");
  EXPECT_EQ(Knobs[1], "FillEllipse 47.4643 69 53.4643 75 FFFF0000");
  // The layers come in order: the knobs before the labels.
  const auto FirstText =
      std::find_if(Drawn.begin(), Drawn.end(), [](auto& L) { return L.starts_with("DrawText"); });
  const auto LastKnob = std::find(Drawn.begin(), Drawn.end(), Knobs.back());
  EXPECT_LT(LastKnob, FirstText);

  // Up and down: the preamp line runs from the content's top to its bottom, the bands downward,
  // +15 at the inner left.
  E->SetVertical(true);
  const std::vector<std::string> Up = Painted(E.get());
  EXPECT_EQ(Up[0], "DrawLine 160 40 160 200 FF00FF00 1.5 ssSolid");
  const auto UpLines = Starting(Up, "DrawLine");
  EXPECT_EQ(UpLines[1], "DrawLine 42 72 278 75.4643 FF0000FF 1.5 ssSolid");
}

TEST_F(Equalizer, WithoutKnobSizeOrOnAZeroContentAreaTheCurveIsStillDrawn) {
  TMeasuringScope Measuring;
  // Offsets that eat the whole bounds: the inner rectangle is 64 pixels inside out.
  auto E = LoadOne(R"( knob_size="0" content_offsets="50 50 50 50" legend_text_size="10")"
                   R"( color_curve="255 0 0 255" color_preamp="255 0 255 0" legend_text_color="255 0 0 0")");
  E->SetBounds(TRect(0, 0, 100, 100));
  const std::vector<std::string> Drawn = Painted(E.get());
  EXPECT_EQ(E->InnerRect(), TRect(82, 82, 18, 18));
  const auto Lines = Starting(Drawn, "DrawLine");
  ASSERT_EQ(Lines.size(), 29u);
  EXPECT_EQ(Lines[1], "DrawLine 82 18 79.75 82 FF0000FF 1 ssSolid");
  EXPECT_TRUE(Starting(Drawn, "FillEllipse").empty());
  // The offsets hold a label, but the bands all fall on the first: one frequency, one gain.
  EXPECT_EQ(Starting(Drawn, "DrawText").size(), 2u);
  ASSERT_TRUE(E->LabelPositions()[0].has_value());
  for (Integer I = 1; I < EKOEqualizerBandCount; ++I)
    EXPECT_FALSE(E->LabelPositions()[static_cast<size_t>(I)].has_value()) << I;
}

TEST_F(Equalizer, ContentOffsetsBelowTheLabelSizeDrawNoLabels) {
  TMeasuringScope Measuring;
  struct TCase {
    const char* Offsets;
    Boolean Vertical;
    size_t Bars;
  };
  // "22.0k" measures 40 x 16: across, the top and bottom offsets must hold 16; up and down the
  // left and right ones 40.
  for (const TCase& Case : std::vector<TCase>{{"0 15 0 15", false, 0},
                                              {"0 16 0 15", false, 1},
                                              {"0 16 0 16", false, 2},
                                              {"39 0 39 0", true, 0},
                                              {"40 99 39 99", true, 1},
                                              {"40 0 40 0", true, 2}}) {
    auto E = LoadOne(
        std::string(R"( legend_text_size="12" legend_text_color="255 0 0 0" color_curve="255 0 0 9")") +
        R"( content_frame_size="1" content_frame_color="255 9 0 0" color_preamp="255 0 9 0" content_offsets=")" +
        Case.Offsets + "\"" + (Case.Vertical ? R"( vertical="1")" : ""));
    E->SetBounds(TRect(0, 0, 300, 300));
    const std::vector<std::string> Drawn = Painted(E.get());
    EXPECT_EQ(E->LabelSize(), TSize(40, 16));
    EXPECT_EQ(E->Bars().size(), Case.Bars) << Case.Offsets;
    EXPECT_EQ(Starting(Drawn, "DrawText").empty(), Case.Bars == 0) << Case.Offsets;
    // Frame, preamp and curve all the same.
    EXPECT_EQ(Starting(Drawn, "DrawLine").size(), 29u) << Case.Offsets;
    EXPECT_EQ(Starting(Drawn, "DrawRectangle").size(), 1u) << Case.Offsets;
    EXPECT_EQ(Starting(Drawn, "FillEllipse").size(), 29u) << Case.Offsets;
  }
}

// The skip rule with a 40 x 16 label over an inner width of 236: p(i) = MulDiv(i, 236, 28), the
// gap 40 + round((spacing - 1) * 40).
TEST_F(Equalizer, LabelsThatWouldCrowdThePreviousOneAreLeftOut) {
  TMeasuringScope Measuring;
  struct TCase {
    const char* Spacing;
    std::vector<Integer> Shown;
    std::vector<Integer> Positions;
  };
  for (const TCase& Case : std::vector<TCase>{
           {"1", {0, 5, 10, 15, 20, 25}, {12, 54, 96, 138, 181, 223}},
           {"1.1", {0, 6, 12, 18, 24}, {12, 63, 113, 164, 214}},
           {"2", {0, 10, 20}, {12, 96, 181}},
       }) {
    auto E =
        LoadOne(std::string(R"( legend_text_size="12" content_offsets="0 20 0 20" legend_line_spacing=")") +
                Case.Spacing + "\"");
    E->SetBounds(TRect(0, 0, 300, 200));
    Painted(E.get());
    std::vector<Integer> Shown, Positions;
    for (Integer I = 0; I < EKOEqualizerBandCount; ++I)
      if (const auto& P = E->LabelPositions()[static_cast<size_t>(I)]) {
        Shown.push_back(I);
        Positions.push_back(*P);
      }
    EXPECT_EQ(Shown, Case.Shown) << Case.Spacing;
    EXPECT_EQ(Positions, Case.Positions) << Case.Spacing;
  }
}

TEST_F(Equalizer, LabelBoxesStandBesideTheContentWithTheBarsAlignment) {
  TMeasuringScope Measuring;
  auto E = LoadOne(R"( legend_text_size="12" legend_text_color="255 0 0 0" legend_offset="2")"
                   R"( content_offsets="0 20 0 20" legend_line_spacing="1.1")");
  E->SetBounds(TRect(0, 0, 300, 200));
  const auto Texts = Starting(Painted(E.get()), "DrawText");
  // Five bands, a frequency above (y 20 - 2 - 8) and a gain below (180 + 2 + 8) for each.
  ASSERT_EQ(Texts.size(), 10u);
  EXPECT_EQ(Texts[0], R"(DrawText "31" (12,2,52,18) FF000000 taCenter taVerticalCenter)");
  EXPECT_EQ(Texts[1], R"(DrawText "+15.0" (12,182,52,198) FF000000 taCenter taVerticalCenter)");
  EXPECT_EQ(Texts[2], R"(DrawText "125" (63,2,103,18) FF000000 taCenter taVerticalCenter)");

  // Up and down: frequencies right-aligned left of the content, gains left-aligned right of it,
  // each box centred on its band.
  auto V = LoadOne(R"( vertical="1" legend_text_size="12" legend_text_color="255 0 0 0" legend_offset="2")"
                   R"( content_offsets="50 0 40 0")");
  V->SetBounds(TRect(0, 0, 200, 300));
  const auto Up = Starting(Painted(V.get()), "DrawText");
  ASSERT_GE(Up.size(), 4u);
  // Content (50,0,160,300), inner (82,32,128,268); the file gives no spacing, so the gap is
  // 16: band 1 (MulDiv 8) is left out and band 2 (17) stands at 32 + 17.
  EXPECT_EQ(Up[0], R"(DrawText "31" (8,24,48,40) FF000000 taRightJustify taVerticalCenter)");
  EXPECT_EQ(Up[1], R"(DrawText "+15.0" (162,24,202,40) FF000000 taLeftJustify taVerticalCenter)");
  EXPECT_FALSE(V->LabelPositions()[1].has_value());
  EXPECT_EQ(V->LabelPositions()[2], std::optional<Integer>(49));
  EXPECT_EQ(Up[2], R"(DrawText "50" (8,41,48,57) FF000000 taRightJustify taVerticalCenter)");
  EXPECT_EQ(Up[3], R"(DrawText "+15.0" (162,41,202,57) FF000000 taLeftJustify taVerticalCenter)");
}

TEST_F(Equalizer, TheLabelSizeIsMeasuredWithTheTextSizeOnlyWhenTheBoundsChange) {
  TMeasuringScope Measuring;
  // No "legend_text_size": size 1, measured in a font 1 pixel high.
  auto E = LoadOne(R"( content_offsets="0 20 0 20")");
  EXPECT_EQ(E->LegendTextSize(), 1);
  E->SetBounds(TRect(0, 0, 300, 200));
  Painted(E.get());
  EXPECT_EQ(Measuring.Heights(), std::vector<Integer>{-1});
  Painted(E.get());
  E->SetLegendTextSize(20);
  Painted(E.get());
  EXPECT_EQ(Measuring.Heights(), std::vector<Integer>{-1});
  E->SetBounds(TRect(0, 0, 300, 200));
  Painted(E.get());
  EXPECT_EQ(Measuring.Heights(), (std::vector<Integer>{-1, -20}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(Equalizer, AttributesAreReadWithTheirDefaultsAndWrittenInOrder) {
  struct TCase {
    std::string Attributes;
    std::vector<std::string> Written;
  };
  const std::vector<TCase> Cases = {
      {"",
       {"name=e", "vertical=0", "thickness=1", "content_frame_size=0", "knob_size=10",
        "legend_line_spacing=1", "legend_offset=0", "legend_text_size=1"}},
      // The knob takes the curve's colour when it has none of its own.
      {R"( color_curve="@accent")",
       {"name=e", "vertical=0", "thickness=1", "content_frame_size=0", "knob_size=10",
        "legend_line_spacing=1", "legend_offset=0", "color_curve=@accent", "knob_color=@accent",
        "legend_text_size=1"}},
      {R"( legend_text_size="14" knob_color="255 1 2 3" legend_text_color="255 4 5 6" color_preamp="@pre")"
       R"( content_frame_color="255 7 8 9" color_curve="255 10 11 12" legend_line_spacing="1.25")"
       R"( legend_offset="-3" thickness="2.5" knob_size="4.5" content_frame_size="1.5" vertical="1")"
       R"( content_offsets="1 2 3 4")",
       {"name=e", "content_offsets=1 2 3 4", "vertical=1", "thickness=2.5", "content_frame_size=1.5",
        "knob_size=4.5", "legend_line_spacing=1.25", "legend_offset=-3", "content_frame_color=255 7 8 9",
        "color_preamp=@pre", "color_curve=255 10 11 12", "knob_color=255 1 2 3",
        "legend_text_color=255 4 5 6", "legend_text_size=14"}},
      // Clamped through the setters; a float that is no number reads as its default.
      {R"( thickness="0.5" legend_line_spacing="9" knob_size="-2" content_frame_size="x")",
       {"name=e", "vertical=0", "thickness=1", "content_frame_size=0", "knob_size=0", "legend_line_spacing=2",
        "legend_offset=0", "legend_text_size=1"}},
  };
  // Floats are invariant whatever the user's decimal separator.
  TPinnedLocale German("de_DE.UTF-8");
  for (const TCase& Case : Cases) {
    auto E = LoadOne(R"( name="e")" + Case.Attributes);
    EXPECT_EQ(SavedAttributes(E.get()), Case.Written) << Case.Attributes;
    // Saved, read back and saved again: the same document.
    TEKOBaseControl::SaveView(&Filer, u"saved", E.get());
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get())) << Case.Attributes;
  }
}

// Numbers at the ends of their ranges lay out and paint through both back ends without overflow
// (the sanitizers watch), and floats that are no numbers read as their defaults.
TEST_F(Equalizer, ExtremeNumbersLayOutAndPaintWithoutOverflow) {
  TPinnedLocale English;
  for (
      const std::string& Attributes : std::vector<std::string>{
          R"( content_offsets="-2147483648 2147483647 -2147483648 2147483647" legend_offset="2147483647")"
          R"( legend_text_size="2147483647" knob_size="1e308" thickness="1e308" content_frame_size="1e308")",
          R"( content_offsets="2147483647 -2147483648 2147483647 -2147483648" legend_offset="-2147483648")"
          R"( vertical="1" legend_line_spacing="nan" knob_size="inf" thickness="-inf" legend_text_size="-5")",
      }) {
    auto E = LoadOne(Attributes + R"( color_curve="255 0 0 255" legend_text_color="255 0 0 0")");
    for (const TRect& Bounds :
         {TRect(0, 0, 200, 100), TRect(-1000000000, -1000000000, 1000000000, 1000000000)}) {
      E->SetBounds(Bounds);
      EXPECT_FALSE(Painted(E.get()).empty()) << Attributes;
      E->SetBounds(Bounds);
      for (const auto& BackEnd :
           golden::PaintSceneTwice(40, 30, [&](TOXC2DRender* Render) { E->Draw(Render); }))
        EXPECT_EQ(BackEnd.Image.Pixels.size(), 40u * 30u) << BackEnd.Name;
    }
  }
  auto Bad = LoadOne(R"( knob_size="nan" legend_line_spacing="inf" thickness="1,5")");
  EXPECT_DOUBLE_EQ(Bad->CurveKnobSize(), 10);
  EXPECT_DOUBLE_EQ(Bad->LegendLineSpacing(), 1);
  EXPECT_DOUBLE_EQ(Bad->LineThickness(), 1);
}

// ---------------------------------------------------------------------------------------------
// Goldens (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), through both back ends,
// with the labels measured by the real shared canvas.
std::string At(Integer X, Integer Y, Integer W, Integer H) {
  return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " + std::to_string(Y) +
         " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
}

class EqualizerGolden : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override { Skin.Details()->SetDensity(1.0f); }
};

// Across with labels above and below, knobs and a thick frame; up and down with labels on both
// sides and a wider line spacing; a small one whose offsets hold no label.
TEST_F(EqualizerGolden, EqualizerDisplaysBothWays) {
  TPinnedLocale English;
  const std::string Colours =
      R"( background_color0="255 250 250 255" content_frame_color="255 90 100 130" color_preamp="255 160 160 160")"
      R"( color_curve="255 30 110 220" knob_color="255 230 90 40" legend_text_color="255 40 40 40")";
  const std::string View = Element(
      "SkinnedContainer", R"( name="_root" background_color="255 255 255 255")",
      Element("SkinnedEqualizerDisplay",
              Colours +
                  R"( content_offsets="8 18 8 18" content_frame_size="1" knob_size="3" thickness="1.5")" +
                  R"( legend_text_size="10" legend_offset="2")" + At(10, 10, 280, 180)) +
          Element("SkinnedEqualizerDisplay",
                  Colours +
                      R"( vertical="1" content_offsets="40 6 40 6" knob_size="2" legend_text_size="9")" +
                      R"( legend_line_spacing="1.5" legend_offset="3")" + At(300, 10, 170, 260)) +
          Element("SkinnedEqualizerDisplay",
                  Colours + R"( content_offsets="4 4 4 4" knob_size="0" legend_text_size="10")" +
                      At(10, 200, 140, 70)));
  PutView(u"golden", View);
  TOwned<TEKOBaseControl> Root = Load(u"golden");
  Root->SetBounds(TRect(0, 0, 480, 280));
  Root->Realign();
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_equalizer_displays", 480, 280,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
