#include <gtest/gtest.h>

#include "ResourcesTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "support/GoldenImage.h"
#include "ui/OXC.UI.Controls.Base.h"

namespace {

using BasicStyleTest = RootThemeTest;

// The pixel's colour as $RRGGBB (plain GDI leaves the alpha byte alone).
Cardinal PixelAt(TOXCDib& Dib, Integer X, Integer Y) {
  const TOXCPixel32 P = Dib.Colors()[Y * Dib.Width() + X];
  return (Cardinal(P.R) << 16) | (Cardinal(P.G) << 8) | P.B;
}

// A collection that gives the hatch colours, as the dark theme does.
TOwned<TOXCResourceCollection> HatchCollection() {
  auto Collection = MakeOwned<TOXCResourceCollection>(nullptr);
  AddColor(*Collection, u"Common.Colors.Hatch1", 0xFF252525);
  AddColor(*Collection, u"Common.Colors.Hatch2", 0xFF646464);
  AddColor(*Collection, u"Common.Colors.Border1", 0xFF505050);
  return Collection;
}

TEST_F(BasicStyleTest, DefaultIDsOfTheBasicStyles) {
  auto Background = MakeOwned<TOXCStyleBackground>();
  auto Content = MakeOwned<TOXCStyleContent>();
  auto Hatch = MakeOwned<TOXCStyleHatch>();
  const struct {
    TOXCStyle* Style;
    const char16_t* Property;
    const char16_t* ID;
    Boolean AlphaSupported;
    TAlphaColor Default;  // the value without any theme
  } Cases[] = {
      {Background.get(), u"ColorBorder1", u"Common.Colors.Border1", true, oxAlphaColorDefault},
      {Background.get(), u"ColorBorder2", u"Common.Colors.Border2", true, oxAlphaColorDefault},
      {Background.get(), u"ColorContent1", u"Common.Colors.Background1", true, oxAlphaColorDefault},
      {Background.get(), u"ColorContent2", u"Common.Colors.Background2", true, oxAlphaColorDefault},
      {Content.get(), u"ColorBorder1", u"Common.Colors.Border1", true, oxAlphaColorDefault},
      {Content.get(), u"ColorContent2", u"Common.Colors.Background2", true, oxAlphaColorDefault},
      {Content.get(), u"ColorText", u"Common.Colors.Text", false, oxAlphaColorDefault},
      {Content.get(), u"ColorTextDisabled", u"Common.Colors.TextDisabled", false, oxAlphaColorDefault},
      {Hatch.get(), u"ColorBorder", u"Common.Colors.Border1", false, oxAlphaColorDefault},
      {Hatch.get(), u"ColorContent1", u"Common.Colors.Hatch1", false, 0xFFFFFFFF},
      {Hatch.get(), u"ColorContent2", u"Common.Colors.Hatch2", false, 0xFFBFBFBF},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.Style->ClassName() + u"." + C.Property));
    auto* Color = dynamic_cast<TOXCResourceColor*>(GetObjectProp(C.Style, C.Property));
    ASSERT_NE(Color, nullptr);
    EXPECT_EQ(Color->ID(), C.ID);
    EXPECT_EQ(Color->DefaultID(), C.ID);
    EXPECT_EQ(Color->AlphaSupported(), C.AlphaSupported);
    EXPECT_EQ(Color->DefaultValue(), C.Default);
    EXPECT_FALSE(IsStoredProp(C.Style, C.Property));
  }
}

TEST_F(BasicStyleTest, IsTransparentBackground) {
  const struct {
    TAlphaColor Content1;
    TAlphaColor Content2;
    Boolean Transparent;
  } Cases[] = {
      {oxAlphaColorDefault, oxAlphaColorDefault, false},  // unset
      {0, 0, false},                                      // no colour at all
      {0xFFFAFAFA, 0, false},                             // the light theme's pair
      {0xFFFAFAFA, 0xFF191919, false},                    // both opaque
      {0x80FAFAFA, 0, true},                              // translucent first colour
      {0xFFFAFAFA, 0x01191919, true},                     // translucent second colour
      {oxAlphaColorDefault, 0xFE191919, true},
  };
  auto Style = MakeOwned<TOXCStyleBackground>();
  for (const auto& C : Cases) {
    Style->ColorContent1()->SetValue(C.Content1);
    Style->ColorContent2()->SetValue(C.Content2);
    EXPECT_EQ(Style->IsTransparentBackground(), C.Transparent) << std::hex << C.Content1 << " " << C.Content2;
  }
}

TEST_F(BasicStyleTest, BackgroundDrawsItsContentAndItsDoubleBorder) {
  auto Style = MakeOwned<TOXCStyleBackground>();
  Style->ColorBorder1()->SetValue(0xFF102030);
  Style->ColorBorder2()->SetValue(0xFF405060);
  Style->ColorContent1()->SetValue(0xFFA0B0C0);
  Style->ColorContent2()->SetValue(0xFF000000);  // opaque: plays no part

  auto Dib = MakeOwned<TOXCDib>(10, 10);
  Style->Draw(Dib->Canvas(), TRect{0, 0, 10, 10}, oxAllBorders);
  EXPECT_EQ(PixelAt(*Dib, 0, 5), 0x102030u);
  EXPECT_EQ(PixelAt(*Dib, 1, 5), 0x405060u);
  EXPECT_EQ(PixelAt(*Dib, 9, 9), 0x102030u);
  EXPECT_EQ(PixelAt(*Dib, 5, 5), 0xA0B0C0u);
  EXPECT_EQ(PixelAt(*Dib, 5, 8), 0x405060u);
  EXPECT_EQ(PixelAt(*Dib, 5, 7), 0xA0B0C0u);

  // Only the left side, and no content when transparent.
  auto Left = MakeOwned<TOXCDib>(10, 10);
  Style->Draw(Left->Canvas(), TRect{0, 0, 10, 10}, TOXCBorders{mLeft}, true);
  EXPECT_EQ(PixelAt(*Left, 0, 5), 0x102030u);
  EXPECT_EQ(PixelAt(*Left, 1, 5), 0x405060u);
  EXPECT_EQ(PixelAt(*Left, 9, 5), 0u);
  EXPECT_EQ(PixelAt(*Left, 5, 0), 0u);

  // See-through contents: a vertical gradient from the first colour to the second.
  Style->ColorContent1()->SetValue(0xFFFF0000);
  Style->ColorContent2()->SetValue(0x800000FF);
  auto Gradient = MakeOwned<TOXCDib>(4, 32);
  Style->DrawContent(Gradient->Canvas(), TRect{0, 0, 4, 32});
  const TOXCPixel32 Top = Gradient->Colors()[0];
  const TOXCPixel32 Bottom = Gradient->Colors()[31 * 4];
  EXPECT_GT(Top.R, 200);
  EXPECT_GT(Top.A, 240);
  EXPECT_LT(Bottom.R, 40);
  EXPECT_GT(Bottom.B, 100);
  EXPECT_LT(Bottom.A, 160);
}

TEST_F(BasicStyleTest, ContentAnswersItsTextColours) {
  auto Style = MakeOwned<TOXCStyleContent>();
  EXPECT_EQ(Style->GetTextColor(true), oxAlphaColorToColor(LightText));
  Style->ColorTextDisabled()->SetValue(0xFF808080);
  EXPECT_EQ(Style->GetTextColor(false), TColor(0x808080));
  TOXCApplication::SetDarkMode(TOXCBoolean::True);
  EXPECT_EQ(Style->GetTextColor(true), oxAlphaColorToColor(DarkText));
}

TEST_F(BasicStyleTest, HatchPaintsItsDefaultCellsWithoutThemeColoursAndTheThemesWithThem) {
  auto Style = MakeOwned<TOXCStyleHatch>();
  auto Paint = [&](TOXCStyleHatch& Hatch) {
    auto Dib = MakeOwned<TOXCDib>(16, 16);
    Hatch.Draw(Dib->Canvas(), TRect{0, 0, 16, 16}, 4);
    return Dib;
  };
  // The test themes have no hatch colours: white and $BFBFBF, the second in the corner cell.
  auto Light = Paint(*Style);
  EXPECT_EQ(PixelAt(*Light, 0, 0), 0xBFBFBFu);
  EXPECT_EQ(PixelAt(*Light, 4, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(*Light, 3, 4), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(*Light, 4, 4), 0xBFBFBFu);

  auto Collection = HatchCollection();
  Style->SetCollection(Collection.get());
  auto Themed = Paint(*Style);
  EXPECT_EQ(PixelAt(*Themed, 0, 0), 0x646464u);
  EXPECT_EQ(PixelAt(*Themed, 4, 0), 0x252525u);

  // A copy keeps falling back to the same defaults.
  auto Copy = MakeOwned<TOXCStyleHatch>();
  Style->SetCollection(nullptr);
  Copy->Assign(Style.get());
  auto Copied = Paint(*Copy);
  EXPECT_EQ(PixelAt(*Copied, 0, 0), 0xBFBFBFu);
  EXPECT_EQ(PixelAt(*Copied, 4, 0), 0xFFFFFFu);
}

TEST_F(BasicStyleTest, HatchFramesAndPreviewsAColour) {
  auto Style = MakeOwned<TOXCStyleHatch>();
  auto Collection = HatchCollection();
  Style->SetCollection(Collection.get());

  auto Framed = MakeOwned<TOXCDib>(16, 16);
  Style->DrawFramed(Framed->Canvas(), TRect{0, 0, 16, 16}, 4, TOXCBorders{mTop, mBottom});
  EXPECT_EQ(PixelAt(*Framed, 8, 0), 0x505050u);
  EXPECT_EQ(PixelAt(*Framed, 8, 15), 0x505050u);
  EXPECT_EQ(PixelAt(*Framed, 0, 8), 0x646464u);  // no frame on the left: the cells show

  // The swatch: frame in the border colour, inner frame in the first hatch colour, and an opaque
  // colour covering the cells.
  auto Preview = MakeOwned<TOXCDib>(16, 16);
  Style->DrawColorPreview(Preview->Canvas(), TRect{0, 0, 16, 16}, 0xFFFF0000);
  EXPECT_EQ(PixelAt(*Preview, 0, 8), 0x505050u);
  EXPECT_EQ(PixelAt(*Preview, 1, 8), 0x252525u);
  EXPECT_EQ(PixelAt(*Preview, 8, 8), 0xFF0000u);
}

// ---------------------------------------------------------------------------------------------
// With the program's own theme tables

class BuiltInStyleTest : public RootThemeTest {
 protected:
  // The default loader reads the tables the program carries; the base puts the one before back.
  void SetUp() override {
    RootThemeTest::SetUp();
    oxSetResourceCollectionLoader(nullptr);
    FinalizeResources();
    InitializeResources();
  }
  static void SetDark(Boolean Dark) {
    TOXCApplication::SetDarkMode(Dark ? TOXCBoolean::True : TOXCBoolean::False);
    ASSERT_EQ(TOXCApplication::IsDarkMode(), Dark);
  }
};

TEST_F(BuiltInStyleTest, TheHatchPaintsItsDefaultsInTheLightThemeAndTheTablesColoursInTheDarkOne) {
  const struct {
    Boolean Dark;
    Cardinal Corner;  // ColorContent2
    Cardinal Next;    // ColorContent1
    Cardinal Frame;   // Common.Colors.Border1
  } Cases[] = {
      {false, 0xBFBFBF, 0xFFFFFF, 0xBCBCBC},
      {true, 0x646464, 0x252525, 0x505050},
  };
  auto Style = MakeOwned<TOXCStyleHatch>();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Dark ? "dark" : "light");
    SetDark(C.Dark);
    auto Dib = MakeOwned<TOXCDib>(16, 16);
    Style->DrawFramed(Dib->Canvas(), TRect{0, 0, 16, 16}, 4, TOXCBorders{mTop});
    EXPECT_EQ(PixelAt(*Dib, 0, 0), C.Frame);
    EXPECT_EQ(PixelAt(*Dib, 0, 1), C.Corner);
    EXPECT_EQ(PixelAt(*Dib, 4, 1), C.Next);
    EXPECT_EQ(PixelAt(*Dib, 4, 4), C.Corner);
    EXPECT_EQ(PixelAt(*Dib, 3, 15), C.Next);
  }
}

TEST_F(BuiltInStyleTest, TheContentStyleFollowsTheTablesText) {
  TReportCounter Owner;
  auto Style = MakeOwned<TOXCStyleContent>(&Owner);
  EXPECT_EQ(Owner.Total(), 0);
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFF000000u);
  EXPECT_EQ(Style->GetTextColor(false), TColor(0x808080));
  // Background2 is "no colour at all": the light background is opaque.
  EXPECT_FALSE(Style->IsTransparentBackground());
  auto Dib = MakeOwned<TOXCDib>(8, 8);
  Style->DrawContent(Dib->Canvas(), TRect{0, 0, 8, 8});
  EXPECT_EQ(PixelAt(*Dib, 4, 4), 0xFAFAFAu);

  SetDark(true);
  EXPECT_EQ(Style->ColorText()->GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(Owner.Of(Style.get()), 1);
  Style->DrawContent(Dib->Canvas(), TRect{0, 0, 8, 8});
  EXPECT_EQ(PixelAt(*Dib, 4, 4), 0x191919u);
}

// The three basic styles as the built-in themes paint them, side by side over a purple backdrop
// that no theme colour matches: the background with its double border, the content with bars
// in its enabled and disabled text colours, and the framed hatch under a half-transparent red
// swatch.
TEST_F(BuiltInStyleTest, TheBasicStylesLookAsTheirGoldensInBothThemes) {
  const struct {
    Boolean Dark;
    const char* Golden;
  } Cases[] = {{false, "ui_basic_styles_light"}, {true, "ui_basic_styles_dark"}};
  auto Background = MakeOwned<TOXCStyleBackground>();
  auto Content = MakeOwned<TOXCStyleContent>();
  auto Hatch = MakeOwned<TOXCStyleHatch>();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Golden);
    SetDark(C.Dark);
    auto Dib = MakeOwned<TOXCDib>(240, 80);
    TCanvas* Canvas = Dib->Canvas();
    oxFillRect(Canvas, Dib->ClientRect(), TColor(0x7F307F));
    Background->Draw(Canvas, TRect{4, 4, 76, 76}, oxAllBorders);
    Content->Draw(Canvas, TRect{84, 4, 156, 76}, oxAllBorders);
    oxFillRect(Canvas, TRect{92, 20, 148, 28}, Content->GetTextColor(true));
    oxFillRect(Canvas, TRect{92, 44, 148, 52}, Content->GetTextColor(false));
    Hatch->DrawFramed(Canvas, TRect{164, 4, 236, 76}, 8, oxAllBorders);
    Hatch->DrawColorPreview(Canvas, TRect{184, 24, 216, 56}, 0x80FF0000);

    golden::TGoldenImage Image(Dib->Width(), Dib->Height());
    for (Integer Y = 0; Y < Dib->Height(); ++Y)
      for (Integer X = 0; X < Dib->Width(); ++X)
        Image.At(X, Y) = 0xFF000000u | PixelAt(*Dib, X, Y);  // GDI's fills leave alpha alone
    EXPECT_TRUE(golden::MatchesGolden(C.Golden, Image, golden::ExactTolerance));
  }
  SetDark(false);
}

}  // namespace
