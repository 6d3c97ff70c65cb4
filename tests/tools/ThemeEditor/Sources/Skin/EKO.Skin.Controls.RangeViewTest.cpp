// The waveform range view: its fixed picture on a recording render at two densities, nothing but
// transparent pixels without colours, its five colours as indexed properties with their reports,
// and their attributes, read and written in their order and only with the filer's colours.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.RangeView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::GEvents;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;

// The five colours differ only in their last channel, 1 to 5, so a logged value such as FF000003
// tells which attribute a part was painted with: "255 0 0 3" is the selection.
const std::string Colours =
    R"( axis="255 0 0 1" axisLabel="255 0 0 2" selection="255 0 0 3" waveform="255 0 0 4")"
    R"( waveformSelection="255 0 0 5")";

// Loads a range view from a view file for each check. The recorder and its list are members that
// globals point to while a test runs, so TearDown has to unhook them before the fixture goes.
class RangeView : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    GEvents = &Events;
    // Density 1 is the base that the pixel numbers of the tests without their own density rely on.
    Skin.Details()->SetDensity(1.0f);
  }
  void TearDown() override {
    // The designer is a member of this fixture, so the global must let go of it before the member
    // is destroyed.
    SetEKODesigner(nullptr);
    GEvents = nullptr;
  }

  // Puts one element into the view "x" and loads it. The result is checked to be a range view,
  // then ownership moves by release() from the base pointer to the typed one, so there is one
  // owner throughout.
  TOwned<TEKOSkinnedWaveformRangeView> LoadView(const std::string& Attributes) {
    PutView(u"x", Element("SkinnedWaveformRangeView", Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    EXPECT_EQ(Root->ClassType(), TEKOSkinnedWaveformRangeView::StaticClass());
    return TOwned<TEKOSkinnedWaveformRangeView>(static_cast<TEKOSkinnedWaveformRangeView*>(Root.release()));
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

TEST_F(RangeView, PaintsTheAxisTheBandsAndTheMarkersAtEachDensity) {
  struct TCase {
    Single Density;
    std::vector<std::string> Drawn;
  };
  // The markers stand at floor((300 + 80 - 1) / 2) = 189 and floor((300 - 80 - 1) / 2) = 109. At
  // density 2 the 80 becomes 160, which gives 229 and 69, while the bands stay at 80..120. The
  // handles double from 40 x 20 to 80 x 40, their offsets from the middle line at 100 growing
  // alike.
  const TCase Cases[] = {
      // 300 x 200: the bands at y 80..120, the markers at 189 and 109 with their handles below and
      // above the middle.
      {1.0f,
       {"DrawText \"0:00\" (0,0,300,30) FF000002 taLeftJustify taVerticalCenter",
        "DrawLine 0 30 300 30 FF000001 1 ssSolid", "FillRectangle 0 80 150 120 FF000005",
        "FillRectangle 150 80 300 120 FF000004", "DrawLine 189 0 189 200 FF000003 1 ssSolid",
        "FillRectangle 170 140 210 160 FF000003", "DrawLine 109 0 109 200 FF000003 1 ssSolid",
        "FillRectangle 90 60 130 80 FF000003"}},
      // The axis keeps its 30 pixels and its font; the markers, their line and handles scale.
      {2.0f,
       {"DrawText \"0:00\" (0,0,300,30) FF000002 taLeftJustify taVerticalCenter",
        "DrawLine 0 30 300 30 FF000001 2 ssSolid", "FillRectangle 0 80 150 120 FF000005",
        "FillRectangle 150 80 300 120 FF000004", "DrawLine 229 0 229 200 FF000003 2 ssSolid",
        "FillRectangle 190 180 270 220 FF000003", "DrawLine 69 0 69 200 FF000003 2 ssSolid",
        "FillRectangle 30 20 110 60 FF000003"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Density);
    // Set before the view is loaded and drawn, so loading, layout and painting all see the density
    // of the case.
    Skin.Details()->SetDensity(Case.Density);
    auto View = LoadView(Colours);
    View->SetBounds(TRect(0, 0, 300, 200));
    TRecordingRender Render;
    View->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
  }
}

TEST_F(RangeView, BoundsAwayFromTheOriginAndOddSizesMoveEveryPart) {
  auto View = LoadView(Colours);
  // A negative left edge and odd sides show whether halves are rounded down and offsets added.
  // Each band half is 301 / 2 = 150 wide, so the second ends at -11 + 300 = 289 and the last
  // column before 290 stays unpainted.
  View->SetBounds(TRect(-11, 7, 290, 208));
  TRecordingRender Render;
  View->Draw(&Render);
  // W 301, H 201: bands 40 high from floor((7 + 208 - 40) / 2) = 87, halves of 150; the markers
  // at floor((-11 + 290 + 80 - 1) / 2) = 179 and floor(198 / 2) = 99, handles from 7 + 40 + 100.
  EXPECT_EQ(Render.Drawn(),
            (std::vector<std::string>{
                "DrawText \"0:00\" (-11,7,290,37) FF000002 taLeftJustify taVerticalCenter",
                "DrawLine -11 37 290 37 FF000001 1 ssSolid", "FillRectangle -11 87 139 127 FF000005",
                "FillRectangle 139 87 289 127 FF000004", "DrawLine 179 7 179 208 FF000003 1 ssSolid",
                "FillRectangle 159 147 199 167 FF000003", "DrawLine 99 7 99 208 FF000003 1 ssSolid",
                "FillRectangle 79 67 119 87 FF000003"}));
}

TEST_F(RangeView, WithoutColoursOnlyTransparentPixelsResult) {
  auto View = LoadView("");
  View->SetBounds(TRect(0, 0, 300, 200));
  TRecordingRender Recording;
  View->Draw(&Recording);
  // Parts without a colour issue no call at all, rather than calls with a transparent colour.
  EXPECT_TRUE(Recording.Drawn().empty());
  // Through cairo every pixel of the target stays 0.
  TOwned<TOXCDib> Target = TOXCDib::Create(300, 200);
  TOXCCairoRender Render;
  Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
  View->Draw(&Render);
  Render.EndPaint();
  // Counted over all 60000 pixels and checked once, so a failure gives one number instead of a
  // message for each pixel.
  size_t Touched = 0;
  for (Integer I = 0; I < 300 * 200; ++I) {
    const TOXCPixel32& P = Target->Colors()[I];
    if (P.A || P.R || P.G || P.B) ++Touched;
  }
  EXPECT_EQ(Touched, 0u);
}

// ---------------------------------------------------------------------------------------------
TEST_F(RangeView, TheColoursAreIndexedPropertiesAndReportPlacementChanges) {
  auto View = LoadView(R"( name="_v")");
  // The index order is that of the property names, not of the attributes: index 0 is AxisLabel,
  // although "axis" is written before "axisLabel". AxisSeparator is the colour that the "axis"
  // attribute fills.
  const char* const Names[] = {"AxisLabel", "AxisSeparator", "Selection", "Waveform", "WaveformSelection"};
  TEKOSkinColor* const Own[] = {View->AxisLabel(), View->AxisSeparator(), View->Selection(), View->Waveform(),
                                View->WaveformSelection()};
  SetEKODesigner(&Designer);
  for (Integer I = 0; I < TEKOSkinnedWaveformRangeView::ColorCount; ++I) {
    SCOPED_TRACE(Names[I]);
    EXPECT_EQ(View->GetColor(I), Own[I]);
    EXPECT_EQ(GetObjectProp(View.get(), UTF8ToString(Names[I])), Own[I]);
    // A local on the stack, so the property write has to copy its value; a setter that kept or
    // freed the pointer would break here.
    TEKOSkinColor Value;
    Value.SetColor(0xFF000000u + static_cast<TAlphaColor>(I));
    Events.clear();
    SetObjectProp(View.get(), UTF8ToString(Names[I]), &Value);
    // Assigned into the owned colour, which stays the control's.
    EXPECT_EQ(View->GetColor(I), Own[I]);
    EXPECT_EQ(Own[I]->Resolve(), Value.Resolve());
    // One colour write arrives as two reports under the view's name, 0 before 2.
    EXPECT_EQ(Events, (std::vector<std::string>{"changed _v 0", "changed _v 2"}));
  }
  Events.clear();
  // Changing the owned colour directly, without the property setter, gives the same two reports,
  // so they come from the colour's own change.
  View->Waveform()->SetReference(u"accent");
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _v 0", "changed _v 2"}));
  // The valid indices are 0 to 4; these are the first ones outside at either end, and both getter
  // and setter refuse them.
  for (const Integer Bad : {-1, 5}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(View->GetColor(Bad), EInvalidArgument);
    EXPECT_THROW(View->SetColor(Bad, View->Waveform()), EInvalidArgument);
  }
}

TEST_F(RangeView, ColourAttributesAreReadAndWrittenInOrderOnlyWithTheColoursPart) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    TEKOSkinFilerParts Parts;
    std::vector<std::string> Written;
  };
  // The first case reads the attributes in reverse and expects them in the fixed order, so the
  // order written doesn't depend on the source.
  const TCase Cases[] = {
      {"all, shuffled",
       R"( waveformSelection="@sel" waveform="128 1 2 3" selection="255 9 9 9" axisLabel="@text" axis="255 1 1 1")",
       EKOAllSkinFilerParts,
       {"name=_v", "axis=255 1 1 1", "axisLabel=@text", "selection=255 9 9 9", "waveform=128 1 2 3",
        "waveformSelection=@sel"}},
      // Missing colours are unset and empty ones are not written.
      {"some", R"( selection="0 0 0 0" waveform="@w")", EKOAllSkinFilerParts, {"name=_v", "waveform=@w"}},
      {"none", "", EKOAllSkinFilerParts, {"name=_v"}},
      {"without the colours part", Colours, TEKOSkinFilerParts{sfpName, sfpOther}, {"name=_v"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Set before loading, so the same parts govern the reading, the saving and the reload below.
    Filer.SetParts(Case.Parts);
    auto View = LoadView(R"( name="_v")" + Case.Attributes);
    EXPECT_EQ(SavedAttributes(View.get()), Case.Written);
    // Empty colours here show that the attributes were skipped on reading as well; the list above
    // alone would only prove that they weren't written.
    if (!Case.Parts.Contains(sfpColors)) {
      for (Integer I = 0; I < TEKOSkinnedWaveformRangeView::ColorCount; ++I)
        EXPECT_TRUE(View->GetColor(I)->IsEmpty());
    }
    // What was written reads back to the same element.
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
  // The last case left only sfpName and sfpOther in force.
  Filer.SetParts(EKOAllSkinFilerParts);
}

// ---------------------------------------------------------------------------------------------
// The golden (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites it), through both back ends: a
// range view with its five colours, and one without colours beside it, which leaves nothing but
// the backdrop.
TEST_F(RangeView, Golden) {
  // Pins an element at X, Y with the size W x H: the first two anchors are on, and the first two
  // margins carry the position.
  auto Place = [](Integer X, Integer Y, Integer W, Integer H) {
    return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " +
           std::to_string(Y) + " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) +
           "\"";
  };
  // The coloured view covers x 0..300 and the one without colours 310..410, so they don't overlap
  // within the 420 wide root.
  const std::string View =
      Element("SkinnedContainer", R"( name="_root")",
              Element("SkinnedWaveformRangeView",
                      R"( axis="255 90 90 90" axisLabel="255 30 30 30" selection="255 220 40 40")"
                      R"( waveform="255 120 150 200" waveformSelection="255 40 90 200")" +
                          Place(0, 0, 300, 200)) +
                  Element("SkinnedWaveformRangeView", Place(310, 0, 100, 200)));
  PutView(u"golden", View);
  auto Root = Load(u"golden");
  Root->SetBounds(TRect(0, 0, 420, 200));
  // Turns the placement attributes into bounds within the root; without it the children wouldn't
  // have their places when the picture is drawn.
  Root->Realign();
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_range_view", 420, 200,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
