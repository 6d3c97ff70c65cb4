// The image display: its start values and the setters' reports, the geometry of the picture's
// area, what it paints on a recording render (directly, or through its composition), the
// composition cache and what drops it, the composition's pixels when ancestors clip the display
// against those of a display drawn whole, a display 100,000 pixels square painting in bounded
// memory, its attributes read and written back, and a golden view of displays.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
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
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skin_test::FlatPng;
using skin_test::ImageOf;
using skincontrols_test::Element;
using skincontrols_test::MakeControl;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;
using TAutoAdjust = TEKOSkinnedImageDisplayAutoAdjustMode;

std::string Display(const std::string& Attributes) {
  return Element("SkinnedImageDisplay", Attributes);
}

// A picture whose every pixel differs from its neighbours, so that a blur or a misplaced draw
// shows.
TOwned<TOXCImage> Pattern(Integer Width, Integer Height) {
  return ImageOf(Width, Height, [](Integer X, Integer Y) {
    const Cardinal R = (X * 37 + Y * 11) & 0xFF, G = (X * 5 + Y * 53) & 0xFF, B = ((X ^ Y) * 29) & 0xFF;
    return TAlphaColor(0xFF000000u | (R << 16) | (G << 8) | B);
  });
}

// The pixels a render leaves on a DIB of Width x Height painted by Paint.
template <class TRender>
TOwned<TOXCDib> PaintedBy(Integer Width, Integer Height, const std::function<void(TOXC2DRender*)>& Paint) {
  TOwned<TOXCDib> Target = TOXCDib::Create(Width, Height);
  TRender Render;
  Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
  Paint(&Render);
  Render.EndPaint();
  return Target;
}

struct TBackEnd {
  const char* Name;
  TOwned<TOXCDib> (*Paint)(Integer, Integer, const std::function<void(TOXC2DRender*)>&);
};

const TBackEnd BackEnds[] = {{"GDI+", PaintedBy<TOXCGdiplusRender>}, {"cairo", PaintedBy<TOXCCairoRender>}};

// The largest step by which a byte of one DIB differs from the same byte of the other; 256 for
// DIBs of different sizes.
Integer LargestDifference(const TOXCDib* A, const TOXCDib* B) {
  if (A->Width() != B->Width() || A->Height() != B->Height()) return 256;
  Integer Largest = 0;
  for (Integer I = 0; I < A->ColorCount(); ++I) {
    const TOXCPixel32 P = A->Colors()[I], Q = B->Colors()[I];
    Largest = std::max(
        {Largest, std::abs(P.B - Q.B), std::abs(P.G - Q.G), std::abs(P.R - Q.R), std::abs(P.A - Q.A)});
  }
  return Largest;
}

class SkinnedImageDisplay : public ::testing::Test, protected TViewFiles {
 protected:
  void TearDown() override {
    SetEKODesigner(nullptr);
    skincontrols_test::GEvents = nullptr;
  }

  TOwned<TEKOSkinnedImageDisplay> Make(const UnicodeString& ID) {
    return MakeControl<TEKOSkinnedImageDisplay>(&Skin, ID);
  }
  TOwned<TEKOSkinnedImageDisplay> LoadDisplay(const std::string& Attributes) {
    PutView(u"x", Display(Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    return TOwned<TEKOSkinnedImageDisplay>(static_cast<TEKOSkinnedImageDisplay*>(Root.release()));
  }
  // An atlas of 100 x 100 whose alpha falls from the top-left corner: a mask under "mask" cuts
  // a picture into a soft shape.
  void GiveAtlas() {
    auto Atlas = ImageOf(100, 100, [](Integer X, Integer Y) {
      const Cardinal A = 255 - (X * 3 + Y * 2) / 2;
      return TAlphaColor((A << 24) | 0x00FFFFFFu);
    });
    Skin.Texture()->Assign(Atlas.get());
  }
  // A view of a container with the display as its one child; both get their bounds as given.
  TOwned<TEKOBaseControl> Tree(const std::string& DisplayAttributes, const TRect& RootBounds,
                               const TRect& DisplayBounds) {
    PutView(u"t", Element("SkinnedContainer", "", Display(R"( name="_d")" + DisplayAttributes)));
    TOwned<TEKOBaseControl> Root = Load(u"t");
    Root->SetBounds(RootBounds);
    Root->Controls(0)->SetBounds(DisplayBounds);
    return Root;
  }
  static TEKOSkinnedImageDisplay* DisplayOf(TEKOBaseControl* Root) {
    return static_cast<TEKOSkinnedImageDisplay*>(Root->Controls(0));
  }

  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedImageDisplay, StartValuesAndTheSettersReports) {
  auto Control = Make(u"d");
  EXPECT_EQ(Control->AutoAdjustMode(), TAutoAdjust::KeepSquareAspectRatio);
  EXPECT_EQ(Control->GestureDetectionMode(), TEKOSkinnedImageDisplayGestureDetectionMode::KeepActiveEdges);
  EXPECT_EQ(Control->AnimationMode(), TEKOSkinnedImageDisplayAnimationMode::None);
  EXPECT_EQ(Control->AlignHorz(), TEKOTextHorzAlignment::Center);
  EXPECT_EQ(Control->AlignVert(), TEKOTextVertAlignment::Center);
  EXPECT_EQ(Control->Blur(), 0);
  EXPECT_EQ(Control->Picture(), nullptr);
  ASSERT_NE(Control->SkinImageMask(), nullptr);
  EXPECT_TRUE(Control->SkinImageMask()->IsEmpty());

  std::vector<std::string> Events;
  skincontrols_test::GEvents = &Events;
  SetEKODesigner(&Designer);
  const std::vector<std::string> Property = {"changed d 0"};
  // A placement change reaches the designer as the base reports one.
  const std::vector<std::string> Placement = {"changed d 0", "changed d 2"};
  auto Picture = Pattern(4, 4);
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    std::vector<std::string> Report;
  };
  const TCase Cases[] = {
      {"align horz", [&] { Control->SetAlignHorz(TEKOTextHorzAlignment::Left); }, Property},
      {"same align horz", [&] { Control->SetAlignHorz(TEKOTextHorzAlignment::Left); }, {}},
      {"unknown align", [&] { Control->SetAlignVert(static_cast<TEKOTextVertAlignment>(3)); }, {}},
      {"align vert", [&] { Control->SetAlignVert(TEKOTextVertAlignment::Top); }, Property},
      {"blur", [&] { Control->SetBlur(5); }, Property},
      {"negative blur", [&] { Control->SetBlur(-5); }, Property},
      {"negative blur again", [&] { Control->SetBlur(-1); }, {}},
      {"auto adjust", [&] { Control->SetAutoAdjustMode(TAutoAdjust::None); }, Placement},
      {"same auto adjust", [&] { Control->SetAutoAdjustMode(TAutoAdjust::None); }, {}},
      {"picture", [&] { Control->SetPicture(Picture.get()); }, Property},
      {"same picture", [&] { Control->SetPicture(Picture.get()); }, {}},
      // Kept for the player alone.
      {"animation", [&] { Control->SetAnimationMode(TEKOSkinnedImageDisplayAnimationMode::Sliding); }, {}},
      {"gesture",
       [&] { Control->SetGestureDetectionMode(TEKOSkinnedImageDisplayGestureDetectionMode::TakeAll); },
       {}},
      {"padding", [&] { Control->ImagePadding()->SetLeft(3); }, Placement},
      {"accent colour", [&] { Control->AccentColor()->SetReference(u"accent"); }, Placement},
      {"cover", [&] { Control->SetSkinCoverGlass(new TEKOColor(&Skin, 0x80FFFFFF)); }, Placement},
      {"inside the mask", [&] { Control->SkinImageMask()->Place()->SetRight(8); }, Placement},
      {"no mask", [&] { Control->SetSkinImageMask(nullptr); }, Placement},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Events.clear();
    Case.Act();
    EXPECT_EQ(Events, Case.Report);
  }
  EXPECT_EQ(Control->Blur(), 0);
  EXPECT_EQ(Control->AlignVert(), TEKOTextVertAlignment::Top);
  EXPECT_EQ(Control->AnimationMode(), TEKOSkinnedImageDisplayAnimationMode::Sliding);
  // Without a mask of its own the display holds an empty one again.
  ASSERT_NE(Control->SkinImageMask(), nullptr);
  EXPECT_TRUE(Control->SkinImageMask()->IsEmpty());
  Control->SetPicture(nullptr);
}

TEST_F(SkinnedImageDisplay, PublishedPropertiesGoThroughTheSetters) {
  auto Control = Make(u"d");
  EXPECT_EQ(GetEnumProp(Control.get(), u"AutoAdjustMode"), u"KeepSquareAspectRatio");
  EXPECT_EQ(GetEnumProp(Control.get(), u"GestureDetectionMode"), u"KeepActiveEdges");
  SetEnumProp(Control.get(), u"AlignHorz", u"Right");
  EXPECT_EQ(Control->AlignHorz(), TEKOTextHorzAlignment::Right);
  SetOrdProp(Control.get(), u"Blur", -4);
  EXPECT_EQ(Control->Blur(), 0);
  EXPECT_EQ(GetObjectProp(Control.get(), u"ImagePadding"), Control->ImagePadding());
  EXPECT_EQ(GetObjectProp(Control.get(), u"SkinImageMask"), Control->SkinImageMask());
  TEKOSkinColor Blue;
  Blue.SetColor(0xFF0000FFu);
  SetObjectProp(Control.get(), u"AccentColor", &Blue);
  EXPECT_EQ(Control->AccentColor()->Resolve(), 0xFF0000FFu);
  EXPECT_NE(Control->AccentColor(), &Blue);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedImageDisplay, ThePicturesAreaFollowsTheAspectRuleTheAlignmentsAndThePadding) {
  auto Wide = Pattern(300, 100);
  struct TCase {
    const char* Title;
    TRect Bounds;
    TAutoAdjust Mode;
    TEKOTextHorzAlignment Horz;
    TEKOTextVertAlignment Vert;
    TRect Padding;
    TOXCImage* Picture;
    TRect B, C, P;
  };
  const auto Center = TEKOTextHorzAlignment::Center;
  const auto Middle = TEKOTextVertAlignment::Center;
  const TCase Cases[] = {
      // Square in 200 x 100: the area is 100 x 100 from x 50 to 150, and the wide picture fills it
      // 300 x 100, centred, its sides outside.
      {"square", TRect(0, 0, 200, 100), TAutoAdjust::KeepSquareAspectRatio, Center, Middle, TRect(),
       Wide.get(), TRect(50, 0, 150, 100), TRect(50, 0, 150, 100), TRect(-50, 0, 250, 100)},
      {"square, right and bottom", TRect(10, 20, 110, 220), TAutoAdjust::KeepSquareAspectRatio,
       TEKOTextHorzAlignment::Right, TEKOTextVertAlignment::Bottom, TRect(), Wide.get(),
       TRect(10, 120, 110, 220), TRect(10, 120, 110, 220), TRect(-90, 120, 210, 220)},
      // The picture's aspect: 300 x 100 into 200 x 101 is 200 x 67 (66.67 rounded), centred down
      // by (101 - 67) div 2; filling that takes 201 x 67, the odd pixel out on the left.
      {"image aspect", TRect(0, 0, 200, 101), TAutoAdjust::KeepImageAspectRatio, Center, Middle, TRect(),
       Wide.get(), TRect(0, 17, 200, 84), TRect(0, 17, 200, 84), TRect(-1, 17, 200, 84)},
      // Centring truncates: (101 - 100) div 2 is 0.
      {"odd pixel", TRect(0, 0, 101, 101), TAutoAdjust::None, Center, Middle, TRect(), Wide.get(),
       TRect(0, 0, 101, 101), TRect(0, 0, 101, 101), TRect(-101, 0, 202, 101)},
      // The padding shrinks A and grows B back into C.
      {"padding", TRect(0, 0, 100, 60), TAutoAdjust::KeepSquareAspectRatio, TEKOTextHorzAlignment::Left,
       Middle, TRect(4, 5, 6, 7), Wide.get(), TRect(4, 5, 52, 53), TRect(0, 0, 58, 60),
       TRect(-44, 5, 100, 53)},
      // Without any picture, not even a logo, the image aspect leaves an empty area in the middle.
      {"no picture", TRect(0, 0, 100, 60), TAutoAdjust::KeepImageAspectRatio, Center, Middle, TRect(),
       nullptr, TRect(50, 30, 50, 30), TRect(50, 30, 50, 30), TRect()},
      // A padding larger than the bounds leaves no area either, and nothing overflows: the sides
      // stop at 2^30.
      {"huge padding", TRect(0, 0, 100, 60), TAutoAdjust::None, Center, Middle,
       TRect(2147483647, 5, 2147483647, 5), Wide.get(), TRect(1073741824, 5, 1073741824, 55),
       TRect(0, 0, 1073741824, 60), TRect()},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Control = Make(u"d");
    Control->SetAutoAdjustMode(Case.Mode);
    Control->SetAlignHorz(Case.Horz);
    Control->SetAlignVert(Case.Vert);
    Control->ImagePadding()->SetRect(Case.Padding);
    Control->SetPicture(Case.Picture);
    Control->SetBounds(Case.Bounds);
    const auto G = Control->Geometry();
    EXPECT_EQ(G.B, Case.B);
    EXPECT_EQ(G.C, Case.C);
    EXPECT_EQ(G.P, Case.P);
    Control->SetPicture(nullptr);
  }
}

TEST_F(SkinnedImageDisplay, PaintsBackgroundPictureOverlayAndCoversInTheirPlaces) {
  auto Wide = Pattern(300, 100);
  auto Control = LoadDisplay(R"( background_color="255 0 0 9" overlay_color="128 0 9 0")"
                             R"( cover_color="64 1 1 1" cover2_color="32 2 2 2" image_padding="5 0 5 0")");
  Control->SetPicture(Wide.get());
  Control->SetBounds(TRect(0, 0, 210, 100));
  TRecordingRender Render;
  Control->Draw(&Render);
  // Drawn directly: no composition without blur and mask.
  EXPECT_EQ(Render.Log(), (std::vector<std::string>{
                              "IntersectClipRect (0,0,210,100) True",
                              "FillRectangle 50 0 160 100 FF000009",
                              "IntersectClipRect (55,0,155,100) True",
                              "CreateImage image1 300x100 afDefined suCopy",
                              "DrawImage image1 (-45,0,255,100) (0,0,300,100) 255",
                              "FillRectangle -45 0 255 100 80000900",
                              "RestoreClipRegion",
                              "FillRectangle 50 0 160 100 40010101",
                              "FillRectangle 50 0 160 100 20020202",
                              "RestoreClipRegion",
                          }));
  EXPECT_EQ(Control->CompositionsMade(), 0);
  Control->SetPicture(nullptr);
}

TEST_F(SkinnedImageDisplay, WithoutAPictureTheLogoShowsInARedDottedFrame) {
  Skin.Logo()->Assign(Pattern(20, 10).get());
  auto Control = Make(u"d");
  Control->SetBounds(TRect(0, 0, 40, 40));
  TRecordingRender Render;
  Control->Draw(&Render);
  const std::vector<std::string> Drawn = Render.Drawn();
  ASSERT_EQ(Drawn.size(), 2u);
  EXPECT_EQ(Drawn[0], "DrawImageAttributes image1 (-20,0,60,40) (0,0,20,10) 255 None");
  EXPECT_EQ(Drawn[1], "DrawRectangle 0 0 40 40 FFFF0000 1 ssDot");
  // A picture of its own takes the frame away.
  auto Picture = Pattern(20, 10);
  Control->SetPicture(Picture.get());
  TRecordingRender Again;
  Control->Draw(&Again);
  for (const std::string& Line : Again.Drawn())
    EXPECT_EQ(Line.find("DrawRectangle"), std::string::npos) << Line;
  Control->SetPicture(nullptr);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedImageDisplay, BlurOrMaskComposeOnceAndTheCacheFollowsReportsStampAndSize) {
  GiveAtlas();
  skin_test::Put(*Skin.Files(), u"skin.png", FlatPng(16, 16, 0xFFFFFFFF));
  skin_test::Put(*Skin.Files(), u"logo.png", FlatPng(4, 4, 0xFF00FF00));
  Skin.ActivateTheme(Skin.Themes()->Default());
  GiveAtlas();
  TEKOSkinTheme* Night = Skin.Themes()->Add(u"Night");
  auto Picture = Pattern(30, 30);
  struct TCase {
    const char* Title;
    std::string Attributes;
    Integer Made;
  };
  const TCase Kinds[] = {
      {"blur 0, empty mask", "", 0},
      {"blur", R"( blur="3")", 1},
      {"mask", R"( mask="0 0 16 16")", 1},
  };
  for (const TCase& Kind : Kinds) {
    SCOPED_TRACE(Kind.Title);
    auto Control = LoadDisplay(Kind.Attributes);
    Control->SetPicture(Picture.get());
    Control->SetBounds(TRect(0, 0, 30, 30));
    TRecordingRender Render;
    Control->Draw(&Render);
    Control->Draw(&Render);
    EXPECT_EQ(Control->CompositionsMade(), Kind.Made);
    EXPECT_EQ(Control->Composition() != nullptr, Kind.Made > 0);
    Control->SetPicture(nullptr);
  }

  auto Control = LoadDisplay(R"( blur="2")");
  Control->SetPicture(Picture.get());
  Control->SetBounds(TRect(0, 0, 30, 30));
  struct TStep {
    const char* Title;
    std::function<void()> Act;
    Integer Made;  // after the step and a paint
  };
  const TStep Steps[] = {
      {"first paint", [] {}, 1},
      {"paint again", [] {}, 1},
      // Moved, same size: the same pixels.
      {"moved", [&] { Control->SetBounds(TRect(5, 5, 35, 35)); }, 1},
      {"any report", [&] { Control->SetDescription(u"album art"); }, 2},
      {"new theme", [&] { Skin.ActivateTheme(Night); }, 3},
      {"same theme again", [&] { Skin.ActivateTheme(Night); }, 3},
      {"new size", [&] { Control->SetBounds(TRect(5, 5, 45, 45)); }, 4},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Title);
    Step.Act();
    TRecordingRender Render;
    Control->Draw(&Render);
    EXPECT_EQ(Control->CompositionsMade(), Step.Made);
  }
  // A report frees the composition at once, not at the next paint.
  Control->SetEnabled(false);
  EXPECT_EQ(Control->Composition(), nullptr);
  Control->SetPicture(nullptr);
}

TEST_F(SkinnedImageDisplay, TheCompositionGoesIntoTheAreaThroughTheClipOnce) {
  auto Picture = Pattern(40, 20);
  auto Control = LoadDisplay(R"( blur="1")");
  Control->SetPicture(Picture.get());
  Control->SetBounds(TRect(10, 10, 50, 30));
  TRecordingRender Render;
  Control->Draw(&Render);
  Control->Draw(&Render);
  // The DIB of B's 20 x 20, read into one render image that the next paint uses again.
  EXPECT_EQ(Render.Log(), (std::vector<std::string>{
                              "IntersectClipRect (10,10,50,30) True",
                              "IntersectClipRect (20,10,40,30) True",
                              "CreateImage image1 20x20 afPremultiplied suReference",
                              "DrawImage image1 (20,10,40,30) (0,0,20,20) 255",
                              "RestoreClipRegion",
                              "RestoreClipRegion",
                              "IntersectClipRect (10,10,50,30) True",
                              "IntersectClipRect (20,10,40,30) True",
                              "DrawImage image1 (20,10,40,30) (0,0,20,20) 255",
                              "RestoreClipRegion",
                              "RestoreClipRegion",
                          }));
  Control->SetPicture(nullptr);
}

// A composition made again after a report starts from clear pixels, whatever the last one left in
// the memory it takes over: the mask is taken from the mask alone, and a clear picture shows clear.
TEST_F(SkinnedImageDisplay, AComposedAgainDisplayShowsNothingOfTheLastComposition) {
  GiveAtlas();
  auto Opaque = Pattern(30, 30);
  auto Clear = ImageOf(30, 30, [](Integer, Integer) { return TAlphaColor(0); });
  auto Control = LoadDisplay(R"( blur="2" mask="0 0 100 100" overlay_color="40 0 0 255")");
  Control->SetPicture(Opaque.get());
  Control->SetBounds(TRect(0, 0, 30, 30));
  const auto Paint = [&] {
    return PaintedBy<TOXCCairoRender>(30, 30, [&](TOXC2DRender* R) { Control->Draw(R); });
  };
  auto First = Paint();
  Control->SetDescription(u"again");
  auto Again = Paint();
  EXPECT_EQ(Control->CompositionsMade(), 2);
  EXPECT_EQ(LargestDifference(First.get(), Again.get()), 0);
  Control->SetPicture(Clear.get());
  Control->SetSkinImageOverlay(nullptr);
  auto Cleared = Paint();
  for (Integer I = 0; I < Cleared->ColorCount(); ++I)
    ASSERT_EQ(Cleared->Colors()[I].A, 0) << I;
  Control->SetPicture(nullptr);
}

// The composition covers only what can show, grown by the blur's radius: the pixels that show are
// those of a composition of the whole area, on both back ends. A picture or mask drawn at its own
// size lands on the same pixels exactly; a scaled draw samples its source in fixed point from the
// first pixel of each row of its target, so where the target starts elsewhere a bilinear weight
// may fall one step apart: a byte or two at a few pixels, never more.
TEST_F(SkinnedImageDisplay, AClippedCompositionShowsThePixelsOfAWholeOne) {
  GiveAtlas();
  auto Unscaled = Pattern(100, 100);
  auto Scaled = Pattern(37, 23);
  struct TCase {
    const char* Title;
    std::string Attributes;
    TOXCImage* Picture;
    TSize Part;  // of the clipped display's DIB
    Integer Tolerance;
  };
  const TCase Cases[] = {
      {"mask alone", R"( mask="0 0 100 100")", Unscaled.get(), TSize(40, 30), 0},
      {"blur", R"( blur="4")", Unscaled.get(), TSize(48, 38), 0},
      {"blur, mask and overlay", R"( blur="6" mask="0 0 100 100" overlay_color="100 200 10 10")",
       Unscaled.get(), TSize(52, 42), 0},
      // The stack blur reads 32 pixels at most, whatever the view file says.
      {"blur above the most", R"( blur="90")", Unscaled.get(), TSize(100, 82), 0},
      {"scaled, mask alone", R"( mask="0 0 16 16" mask_sizing_margins="4 4 4 4")", Scaled.get(),
       TSize(40, 30), 2},
      {"scaled, blur, mask and overlay", R"( blur="6" mask="0 0 16 16" overlay_color="100 200 10 10")",
       Scaled.get(), TSize(52, 42), 2},
  };
  // The root shows 40 x 30 pixels of a display of 100 x 100 that starts above and to the left.
  const TRect Visible(0, 0, 40, 30), Bounds(-30, -20, 70, 80);
  for (const TBackEnd& BackEnd : BackEnds)
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(BackEnd.Name) + ", " + Case.Title);
      auto Clipped = Tree(Case.Attributes, Visible, Bounds);
      auto Whole = Tree(Case.Attributes, Bounds, Bounds);
      DisplayOf(Clipped.get())->SetPicture(Case.Picture);
      DisplayOf(Whole.get())->SetPicture(Case.Picture);
      auto Shown = BackEnd.Paint(40, 30, [&](TOXC2DRender* R) { Clipped->Draw(R); });
      auto Expected = BackEnd.Paint(40, 30, [&](TOXC2DRender* R) { Whole->Draw(R); });
      EXPECT_EQ(DisplayOf(Clipped.get())->Composition()->Size(), Case.Part);
      EXPECT_EQ(DisplayOf(Whole.get())->Composition()->Size(), TSize(100, 100));
      EXPECT_LE(LargestDifference(Shown.get(), Expected.get()), Case.Tolerance);
      // Not a picture that shows nothing at all.
      EXPECT_NE(Shown->Colors()[15 * 40 + 20].A, 0);
      DisplayOf(Clipped.get())->SetPicture(nullptr);
      DisplayOf(Whole.get())->SetPicture(nullptr);
    }
}

// A display 100,000 pixels square in a view of 300 x 200 composes 320 x 220 pixels (the view
// grown by the radius, within the display), and what shows is what a display of a size that can
// be composed whole shows of the same picture.
TEST_F(SkinnedImageDisplay, AHugeDisplayPaintsInMemoryBoundedByTheView) {
  // Four flat quarters: the view shows the inside of the top-left one, far from the edges that a
  // scaled draw blends.
  auto Quarters = ImageOf(2, 2, [](Integer X, Integer Y) { return X + Y == 0 ? 0xFF2080C0u : 0xFFC08020u; });
  const std::string Attributes = R"( blur="20" background_color="255 9 9 9" overlay_color="60 255 255 255")";
  for (const TBackEnd& BackEnd : BackEnds) {
    SCOPED_TRACE(BackEnd.Name);
    auto Huge = Tree(Attributes, TRect(0, 0, 300, 200), TRect(0, 0, 100000, 100000));
    auto Small = Tree(Attributes, TRect(0, 0, 1600, 1600), TRect(0, 0, 1600, 1600));
    DisplayOf(Huge.get())->SetPicture(Quarters.get());
    DisplayOf(Small.get())->SetPicture(Quarters.get());
    auto Shown = BackEnd.Paint(300, 200, [&](TOXC2DRender* R) { Huge->Draw(R); });
    auto Expected = BackEnd.Paint(300, 200, [&](TOXC2DRender* R) { Small->Draw(R); });
    EXPECT_EQ(DisplayOf(Huge.get())->Composition()->Size(), TSize(320, 220));
    EXPECT_EQ(DisplayOf(Small.get())->Composition()->Size(), TSize(1600, 1600));
    EXPECT_EQ(LargestDifference(Shown.get(), Expected.get()), 0);
    // Seen from a view that ends inside it, even the plain path draws only what shows.
    DisplayOf(Huge.get())->SetBlur(0);
    auto Plain = BackEnd.Paint(300, 200, [&](TOXC2DRender* R) { Huge->Draw(R); });
    EXPECT_EQ(DisplayOf(Huge.get())->Composition(), nullptr);
    EXPECT_EQ(Plain->Colors()[100 * 300 + 150].A, 255);
    DisplayOf(Huge.get())->SetPicture(nullptr);
    DisplayOf(Small.get())->SetPicture(nullptr);
  }
}

// Bounds whose width does not fit an Integer: the area and the composed part are worked out
// without overflow, and the part is still the view grown by the radius.
TEST_F(SkinnedImageDisplay, ADisplayWiderThanAnIntegerComposesTheViewsPart) {
  auto Picture = Pattern(2, 2);
  auto Root = Tree(R"( blur="3" keepSquareAspectRatio="0")", TRect(0, 0, 300, 200),
                   TRect(-2000000000, -2000000000, 2000000000, 2000000000));
  DisplayOf(Root.get())->SetPicture(Picture.get());
  TRecordingRender Render;
  Root->Draw(&Render);
  ASSERT_NE(DisplayOf(Root.get())->Composition(), nullptr);
  EXPECT_EQ(DisplayOf(Root.get())->Composition()->Size(), TSize(306, 206));
  DisplayOf(Root.get())->SetPicture(nullptr);
}

TEST_F(SkinnedImageDisplay, ADisplayOutsideItsViewComposesNothing) {
  auto Picture = Pattern(10, 10);
  auto Root = Tree(R"( blur="5")", TRect(0, 0, 50, 50), TRect(100, 100, 150, 150));
  DisplayOf(Root.get())->SetPicture(Picture.get());
  TRecordingRender Render;
  // Drawn on its own, as if the root's clip did not hold it back.
  DisplayOf(Root.get())->Draw(&Render);
  EXPECT_EQ(DisplayOf(Root.get())->CompositionsMade(), 0);
  DisplayOf(Root.get())->SetPicture(nullptr);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedImageDisplay, AttributesAreReadWithTheirDefaultsAndWrittenBackInOrder) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Written;  // after the name
  };
  const TCase Cases[] = {
      {"nothing", "", {"keepSquareAspectRatio=1"}},
      // Read in any order, written in the display's.
      {"everything",
       R"( accent_color="@accent" mask="0 0 8 8" overlay_color="128 1 2 3" cover2="1 1 2 2" cover="0 0 4 4")"
       R"( keepSquareAspectRatio="2" gesture_detection_mode="2" image_padding="1 -2 3 4" alignVert="0")"
       R"( alignHorz="2" animation="1" blur="7")",
       {"blur=7", "animation=1", "alignHorz=2", "alignVert=0", "image_padding=1 -2 3 4",
        "gesture_detection_mode=2", "keepSquareAspectRatio=2", "cover=0 0 4 4", "cover2=1 1 2 2",
        "overlay_color=128 1 2 3", "mask=0 0 8 8", "accent_color=@accent"}},
      {"defaults written out",
       R"( blur="0" animation="0" alignHorz="1" alignVert="1" image_padding="0 0 0 0")"
       R"( gesture_detection_mode="1" keepSquareAspectRatio="0")",
       {"keepSquareAspectRatio=0"}},
      {"bad texts",
       R"( blur="-5" animation="9" alignHorz="x" alignVert="-1" image_padding="a b")"
       R"( gesture_detection_mode="7" keepSquareAspectRatio="3")",
       {"keepSquareAspectRatio=1"}},
      {"short padding", R"( image_padding="6")", {"image_padding=6 0 0 0", "keepSquareAspectRatio=1"}},
      {"background first",
       R"( background_color="255 1 1 1" blur="2")",
       {"background_color=255 1 1 1", "blur=2", "keepSquareAspectRatio=1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Control = LoadDisplay(R"( name="_d")" + Case.Attributes);
    std::vector<std::string> Expected = {"name=_d"};
    Expected.insert(Expected.end(), Case.Written.begin(), Case.Written.end());
    EXPECT_EQ(SavedAttributes(Control.get()), Expected);
    // What was written reads back to the same element.
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
  // What the attributes stand for.
  auto Control = LoadDisplay(R"( blur="7" animation="2" gesture_detection_mode="0" keepSquareAspectRatio="2")"
                             R"( alignHorz="0" cover_color="255 1 2 3" mask="0 0 8 8")");
  EXPECT_EQ(Control->Blur(), 7);
  EXPECT_EQ(Control->AnimationMode(), TEKOSkinnedImageDisplayAnimationMode::Sliding);
  EXPECT_EQ(Control->GestureDetectionMode(), TEKOSkinnedImageDisplayGestureDetectionMode::DontCare);
  EXPECT_EQ(Control->AutoAdjustMode(), TAutoAdjust::KeepImageAspectRatio);
  EXPECT_EQ(Control->AlignHorz(), TEKOTextHorzAlignment::Left);
  ASSERT_NE(dynamic_cast<TEKOColor*>(Control->SkinCoverGlass()), nullptr);
  EXPECT_EQ(Control->SkinImageMask()->Place()->Value(), TRect(0, 0, 8, 8));
  EXPECT_EQ(Control->SkinImageOverlay(), nullptr);
}

TEST_F(SkinnedImageDisplay, TheFilerPartsChooseTheAttributeGroups) {
  const std::string Attributes =
      R"( name="_d" blur="3" cover="0 0 4 4" mask="0 0 8 8" accent_color="@accent")";
  struct TCase {
    const char* Title;
    TEKOSkinFilerParts Parts;
    std::vector<std::string> Written;
  };
  const TCase Cases[] = {
      {"colours", TEKOSkinFilerParts{sfpColors}, {"accent_color=@accent"}},
      {"graphics", TEKOSkinFilerParts{sfpGraphics}, {"cover=0 0 4 4", "mask=0 0 8 8"}},
      {"other", TEKOSkinFilerParts{sfpOther}, {"blur=3", "keepSquareAspectRatio=1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Filer.SetParts(EKOAllSkinFilerParts);
    auto Control = LoadDisplay(Attributes);
    Filer.SetParts(Case.Parts);
    EXPECT_EQ(SavedAttributes(Control.get()), Case.Written);
    auto Narrow = LoadDisplay(Attributes);
    EXPECT_EQ(Narrow->AccentColor()->IsEmpty(), !Case.Parts.Contains(sfpColors));
    EXPECT_EQ(Narrow->SkinImageMask()->IsEmpty(), !Case.Parts.Contains(sfpGraphics));
    EXPECT_EQ(Narrow->Blur(), Case.Parts.Contains(sfpOther) ? 3 : 0);
  }
  Filer.SetParts(EKOAllSkinFilerParts);
  // The element name is the player's.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedImageDisplay"),
            TEKOSkinnedImageDisplay::StaticClass());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Goldens: one small view of image displays through the GDI+ and the cairo back ends: a padded
// square picture on its background, the same blurred and cut by a round mask under an overlay, the
// logo in its red dotted frame where no picture is set, the picture's own aspect at the bottom
// right under two covers, and a blurred display larger than its parent, which clips it.
namespace {

std::string At(Integer X, Integer Y, Integer W, Integer H) {
  return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " + std::to_string(Y) +
         " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
}

// A soft picture: a sky over a field with a sun, so that scaling, blur and mask show as the eye
// expects them.
TOwned<TOXCImage> Landscape() {
  return ImageOf(48, 32, [](Integer X, Integer Y) {
    const Integer DX = X - 34, DY = Y - 9;
    if (DX * DX + DY * DY < 30) return TAlphaColor(0xFFFFD040u);
    if (Y > 20) return TAlphaColor(0xFF000000u | Cardinal(40 + X) << 16 | Cardinal(140 + Y * 2) << 8 | 40u);
    return TAlphaColor(0xFF000000u | Cardinal(90 + Y * 3) << 16 | Cardinal(150 + Y * 3) << 8 | 235u);
  });
}

}  // namespace

TEST_F(SkinnedImageDisplay, GoldenViewOfImageDisplays) {
  // A disc of full alpha with a soft rim, for the mask.
  auto Atlas = ImageOf(32, 32, [](Integer X, Integer Y) {
    const Double D = std::hypot(X - 15.5, Y - 15.5);
    const Cardinal A = D < 13 ? 255 : D < 16 ? Cardinal(255 * (16 - D) / 3) : 0;
    return TAlphaColor((A << 24) | 0x00FFFFFFu);
  });
  Skin.Texture()->Assign(Atlas.get());
  Skin.Logo()->Assign(ImageOf(16, 16, [](Integer X, Integer Y) {
                        return (X / 4 + Y / 4) % 2 ? TAlphaColor(0xFF303030u) : TAlphaColor(0xFFE0E0E0u);
                      }).get());
  const std::string View = Element(
      "SkinnedContainer", " name=\"_root\" background_color=\"255 255 255 255\"",
      Display(" name=\"_plain\" background_color=\"255 60 60 70\" image_padding=\"4 4 4 4\"" +
              At(4, 4, 64, 56)) +
          Display(" name=\"_soft\" blur=\"3\" mask=\"0 0 32 32\" overlay_color=\"60 255 255 255\"" +
                  At(72, 4, 56, 56)) +
          Display(" name=\"_logo\" background_color=\"255 200 220 240\"" + At(132, 4, 48, 40)) +
          Display(
              " name=\"_wide\" keepSquareAspectRatio=\"2\" alignHorz=\"2\" alignVert=\"2\""
              " background_color=\"255 230 230 200\" cover_color=\"40 0 0 0\" cover2_color=\"30 255 0 0\"" +
              At(184, 4, 52, 56)) +
          Element("SkinnedContainer",
                  " name=\"_clip\" background_color=\"255 20 20 20\"" + At(4, 64, 232, 28),
                  Display(" name=\"_big\" blur=\"4\" keepSquareAspectRatio=\"0\"" + At(-20, -30, 160, 90))));
  PutView(u"golden", View);
  TOwned<TEKOBaseControl> Root = Load(u"golden");
  Root->SetBounds(TRect(0, 0, 240, 96));
  Root->Realign();
  auto Picture = Landscape();
  for (const char16_t* ID : {u"_plain", u"_soft", u"_wide", u"_big"})
    static_cast<TEKOSkinnedImageDisplay*>(Root->FindControl(ID))->SetPicture(Picture.get());
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_image_displays", 240, 96,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
  for (const char16_t* ID : {u"_plain", u"_soft", u"_wide", u"_big"})
    static_cast<TEKOSkinnedImageDisplay*>(Root->FindControl(ID))->SetPicture(nullptr);
}
