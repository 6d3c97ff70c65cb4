// The text parameters and their shadow: the shadow's clamping, reports and activity, the state
// colour and the paddings, what DrawText hands the render (the font, the box, the line breaks,
// where the shadow's picture goes and how big it is), the shadow's pixels when only the visible
// part of it is made, and MeasureText against the render's own measure.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/RecordingRender.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.TextParams.h"

namespace {

// Alpha sits in the top byte, so opaque black is 0xFF000000 and differs from 0, the value the
// tests below use for a colour that draws nothing.
constexpr TAlphaColor Black = 0xFF000000u;
constexpr TAlphaColor Red = 0xFFFF0000u;

// A recording render that also writes down the font each text is drawn with.
class TFontRecordingRender : public TRecordingRender {
 public:
  // Notes the font first and then hands the call on, so the base still logs the text and each
  // drawn text adds one entry to Fonts. A text of height -13 in bold and underline gives "-13 BU";
  // a plain one gives the height alone, with no trailing space.
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override {
    // The letters are added in the fixed order B, I, U, so the expected strings don't depend on
    // the order in which a case names its styles.
    std::string Style;
    if (Font->Style().Contains(fsBold)) Style += "B";
    if (Font->Style().Contains(fsItalic)) Style += "I";
    if (Font->Style().Contains(fsUnderline)) Style += "U";
    Fonts.push_back(std::to_string(Font->Height()) + (Style.empty() ? "" : " " + Style));
    TRecordingRender::DrawText(Text, R, Color, Font, HorzAlign, VertAlign, WordWrap);
  }
  std::vector<std::string> Fonts;
};

// The four setters run outside an update block, so parameters with a change handler would report
// them one by one. The callers here use parameters without a handler, where this makes no
// difference.
void SetShadow(TEKOTextParams& P, TAlphaColor Color, Integer X, Integer Y, Integer Radius) {
  P.TextShadow()->Color()->SetColor(Color);
  P.TextShadow()->SetOffsetX(X);
  P.TextShadow()->SetOffsetY(Y);
  P.TextShadow()->SetRadius(Radius);
}

// A DIB painted through a GDI+ render made on it.
TOwned<TOXCDib> Painted(Integer Width, Integer Height, const std::function<void(TOXC2DRender*)>& Paint) {
  TOwned<TOXCDib> Dib = TOXCDib::Create(Width, Height);
  {
    // The inner block ends the render's life before the DIB is returned, so the drawing is
    // finished and the device context released by the time a caller reads the pixels.
    TOwned<TOXCGdiplusRender> Render = TOXCGdiplusRender::CreateForDC(Dib->Handle());
    Paint(Render.get());
  }
  return Dib;
}

// The alpha-weighted mean column and row of a DIB's pixels.
struct TCentre {
  // Mass is the sum of the alphas. It stays 0 for a DIB with nothing drawn on it, and X and Y then
  // mean nothing, so callers check Mass before they compare centres.
  Double X = 0, Y = 0, Mass = 0;
};

// Sums position times alpha and divides by the total alpha. Two pixels in one row, alpha 255 at
// column 2 and alpha 85 at column 6, give (510 + 510) / 340 = column 3: the stronger pixel pulls
// the centre towards itself. Soft blurred edges therefore count by how strongly they show.
TCentre CentreOf(const TOXCDib& Dib) {
  TCentre C;
  for (Integer Y = 0; Y < Dib.Height(); ++Y)
    for (Integer X = 0; X < Dib.Width(); ++X) {
      const Double A = Dib.Colors()[static_cast<size_t>(Y) * Dib.Width() + X].A;
      C.X += A * X;
      C.Y += A * Y;
      C.Mass += A;
    }
  // An empty DIB would divide 0 by 0 and give NaN; the guard leaves the centre at 0, 0 instead.
  if (C.Mass > 0) {
    C.X /= C.Mass;
    C.Y /= C.Mass;
  }
  return C;
}

// Packs a pixel in the layout of the colour constants, so A=FF, R=20, G=40, B=A0 becomes
// 0xFF2040A0, and a pixel nothing was drawn on compares equal to 0. The coordinates are not
// checked; the caller keeps them inside the DIB.
uint32_t PixelAt(const TOXCDib& Dib, Integer X, Integer Y) {
  const TOXCPixel32& P = Dib.Colors()[static_cast<size_t>(Y) * Dib.Width() + X];
  // The casts come before the shifts because a byte would otherwise be promoted to a signed int,
  // and 255 shifted left by 24 does not fit in a positive one.
  return static_cast<uint32_t>(P.A) << 24 | static_cast<uint32_t>(P.R) << 16 |
         static_cast<uint32_t>(P.G) << 8 | P.B;
}

// ---------------------------------------------------------------------------------------------
TEST(TextShadow, SettersClampAndReportEachRealChangeOnce) {
  Integer Reports = 0;
  std::function<void(TObject*)> Count = [&](TObject*) { ++Reports; };
  TEKOTextShadow Shadow{TNotifyEvent(Count)};
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    Integer Reports;
  };
  // The cases act on one shared shadow, so their order matters: each expected count depends on the
  // value the case before it left. The radius goes from 4 to 0 when -7 is clamped, which is one
  // change; -1 is then clamped to the same 0, which is none.
  const TCase Cases[] = {
      {"offset x", [&] { Shadow.SetOffsetX(3); }, 1},
      {"same offset x", [&] { Shadow.SetOffsetX(3); }, 0},
      {"offset y", [&] { Shadow.SetOffsetY(-2); }, 1},
      {"radius", [&] { Shadow.SetRadius(4); }, 1},
      {"negative radius is 0", [&] { Shadow.SetRadius(-7); }, 1},
      {"negative radius again", [&] { Shadow.SetRadius(-1); }, 0},
      {"colour", [&] { Shadow.Color()->SetColor(Red); }, 1},
      {"four values in one update",
       [&] {
         // Each value set in this block differs from the one the earlier cases left, so there are
         // four real changes, one of them made through the owned colour object. They must still
         // come out as a single report after EndUpdate.
         Shadow.BeginUpdate();
         Shadow.SetOffsetX(9);
         Shadow.SetOffsetY(9);
         Shadow.SetRadius(9);
         Shadow.Color()->SetReference(u"shade");
         Shadow.EndUpdate();
       },
       1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Cleared for each case so that the count covers this action alone and not the reports of the
    // cases before it.
    Reports = 0;
    Case.Act();
    EXPECT_EQ(Reports, Case.Reports);
  }
  // The single report alone would not prove that the batch took effect, so two of its values are
  // read back.
  EXPECT_EQ(Shadow.Radius(), 9);
  EXPECT_EQ(Shadow.Color()->ReferenceName(), u"shade");
}

TEST(TextShadow, AssignCopiesTheFourValuesWithOneReportAndIgnoresOtherSources) {
  TEKOTextShadow Source;
  Source.Color()->SetColor(Red);
  Source.SetOffsetX(1);
  Source.SetOffsetY(2);
  Source.SetRadius(3);
  Integer Reports = 0;
  std::function<void(TObject*)> Count = [&](TObject*) { ++Reports; };
  TEKOTextShadow Target{TNotifyEvent(Count)};
  Target.Assign(&Source);
  EXPECT_EQ(Reports, 1);
  EXPECT_EQ(Target.Color()->Resolve(), Red);
  // This compares the two pointers, not the colours: the target must keep its own colour object
  // and take over the value. With a shared object, a later change to the source would also change
  // the target.
  EXPECT_NE(Target.Color(), Source.Color());
  EXPECT_EQ(Target.OffsetX(), 1);
  EXPECT_EQ(Target.OffsetY(), 2);
  EXPECT_EQ(Target.Radius(), 3);
  TEKOSkinColor Other;
  Other.SetColor(Black);
  // A bare colour is not a shadow, so nothing may be taken from it. Its black would show at once
  // if Assign picked up the colour, since the target holds red.
  Target.Assign(&Other);
  EXPECT_EQ(Target.Color()->Resolve(), Red);
  EXPECT_EQ(Target.Radius(), 3);
}

TEST(TextShadow, IsActiveNeedsARadiusAndAColourThatDraws) {
  struct TCase {
    const char* Title;
    std::function<void(TEKOSkinColor*)> Color;
    Integer Radius;
    Boolean Active;
  };
  // The colour cases use a radius above 0, so the colour alone decides their result, and the
  // radius cases use a colour that draws. The neighbour of the switched-off colour is active,
  // which shows that the match is with that exact value and not with a range.
  const TCase Cases[] = {
      {"radius 1", [](TEKOSkinColor* C) { C->SetColor(Red); }, 1, true},
      {"radius 0", [](TEKOSkinColor* C) { C->SetColor(Red); }, 0, false},
      {"colour 0", [](TEKOSkinColor* C) { C->SetColor(0); }, 5, false},
      {"unset colour", [](TEKOSkinColor* C) { C->Clear(); }, 5, false},
      {"the switched-off colour", [](TEKOSkinColor* C) { C->SetColor(EKOShadowOffColor); }, 5, false},
      {"its neighbour", [](TEKOSkinColor* C) { C->SetColor(EKOShadowOffColor + 1); }, 5, true},
      // A name no palette holds resolves to 0.
      {"missing reference", [](TEKOSkinColor* C) { C->SetReference(u"nowhere"); }, 5, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOTextShadow Shadow;
    Case.Color(Shadow.Color());
    Shadow.SetRadius(Case.Radius);
    EXPECT_EQ(Shadow.IsActive(), Case.Active);
  }
}

// ---------------------------------------------------------------------------------------------
TEST(TextParams, StartValuesAndTheStateColourClampedToTheList) {
  Integer Reports = 0;
  std::function<void(TObject*)> Count = [&](TObject*) { ++Reports; };
  TEKOTextParams P{nullptr, TNotifyEvent(Count)};
  EXPECT_EQ(P.TextAlign(), TEKOTextHorzAlignment::Left);
  EXPECT_EQ(P.TextSize(), 24);
  EXPECT_TRUE(P.TypefaceStyle().Empty());
  // With no colour in the list there is nothing to clamp an index to, so a state gives 0 whether
  // it is 0 or negative.
  EXPECT_EQ(P.TextColor(0), 0u);
  EXPECT_EQ(P.TextColor(-3), 0u);

  P.TextColors()->Add(MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(Red)));
  P.TextColors()->Add(MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(Black)));
  // With two colours in the list the valid indices are 0 and 1: state -1 is raised to 0 and gives
  // red, state 7 is lowered to 1 and gives black.
  const std::pair<Integer, TAlphaColor> States[] = {{-1, Red}, {0, Red}, {1, Black}, {7, Black}};
  for (const auto& [State, Color] : States)
    EXPECT_EQ(P.TextColor(State), Color) << State;

  // The owned parts report through the handler given.
  P.TextPadding()->SetLeft(2);
  P.TextColorDisabled()->SetColor(Red);
  P.TextShadow()->SetRadius(1);
  // Reports is not reset in this test, so 3 is the total since the parameters were made: one each
  // for the padding, the disabled colour and the shadow, and none for the two colours added to the
  // list.
  EXPECT_EQ(Reports, 3);
}

TEST(TextParams, ThePaddingsGrowByAnActiveShadow) {
  struct TCase {
    const char* Title;
    TAlphaColor ShadowColor;
    Integer X, Y, Radius;
    Integer Horz, Vert;
  };
  // Padding 1, 2, 3, 4 throughout.
  const TCase Cases[] = {
      {"no shadow", 0, 0, 0, 0, 4, 6},
      {"radius 2, offset 3", Black, 3, 0, 2, 4 + 3 + 4 + 1, 6 + 0 + 4 + 1},
      {"negative offsets", Black, -2, -5, 1, 4 - 2 + 2 + 1, 6 - 5 + 2 + 1},
      {"inactive: radius 0", Black, 3, 3, 0, 4, 6},
      {"inactive: colour 0", 0, 3, 3, 2, 4, 6},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOTextParams P;
    P.TextPadding()->SetRect(TRect(1, 2, 3, 4));
    SetShadow(P, Case.ShadowColor, Case.X, Case.Y, Case.Radius);
    // An active shadow adds its offset, twice its radius and 1 to the sum of the two sides. Radius
    // 2 with offset 3 makes the width 1 + 3 + 3 + 4 + 1 = 12. The offset keeps its sign, so -5
    // with radius 1 takes 2 off the height: 2 + 4 - 5 + 2 + 1 = 4.
    EXPECT_EQ(P.HorzPadding(), Case.Horz);
    EXPECT_EQ(P.VertPadding(), Case.Vert);
  }
  // Sides a file may give at the limits add up without wrapping.
  TEKOTextParams Huge;
  // Left and right are both the largest Integer and top and bottom both the smallest, so each sum
  // leaves the range and has to stop at the limit. A wrapped sum would give -2 across and 0 down.
  Huge.TextPadding()->SetRect(TRect(std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::min(),
                                    std::numeric_limits<Integer>::max(),
                                    std::numeric_limits<Integer>::min()));
  EXPECT_EQ(Huge.HorzPadding(), std::numeric_limits<Integer>::max());
  EXPECT_EQ(Huge.VertPadding(), std::numeric_limits<Integer>::min());
}

// ---------------------------------------------------------------------------------------------
TEST(TextParams, DrawTextHandsTheRenderTheFontTheBoxAndTheText) {
  struct TCase {
    const char* Title;
    std::function<void(TEKOTextParams&)> Set;
    const char* Text;
    Boolean WordWrap;
    std::vector<std::string> Drawn;
    std::vector<std::string> Fonts;
  };
  const TCase Cases[] = {
      {"defaults",
       [](TEKOTextParams&) {},
       "Hi",
       false,
       {"DrawText \"Hi\" (10,20,110,60) FFFF0000 taLeftJustify taAlignTop"},
       {"-24"}},
      {"size 0 draws nothing", [](TEKOTextParams& P) { P.SetTextSize(0); }, "Hi", false, {}, {}},
      {"negative size draws nothing", [](TEKOTextParams& P) { P.SetTextSize(-4); }, "Hi", false, {}, {}},
      {"padding, alignments, style",
       [](TEKOTextParams& P) {
         P.SetTextSize(13);
         // The sides are left, top, right, bottom and move the box's edges inwards: (10,20,110,60)
         // becomes (10 + 1, 20 + 2, 110 - 3, 60 - 4) = (11,22,107,56).
         P.TextPadding()->SetRect(TRect(1, 2, 3, 4));
         P.SetTextAlign(TEKOTextHorzAlignment::Right);
         P.SetTextAlignVert(TEKOTextVertAlignment::Bottom);
         P.SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Bold, TEKOFontStyle::Underline});
       },
       "Hi",
       false,
       {"DrawText \"Hi\" (11,22,107,56) FFFF0000 taRightJustify taAlignBottom"},
       {"-13 BU"}},
      {"centre, italic",
       [](TEKOTextParams& P) {
         P.SetTextAlign(TEKOTextHorzAlignment::Center);
         P.SetTextAlignVert(TEKOTextVertAlignment::Center);
         P.SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Italic});
       },
       "Hi",
       false,
       {"DrawText \"Hi\" (10,20,110,60) FFFF0000 taCenter taVerticalCenter"},
       {"-24 I"}},
      {"line breaks go on one line",
       [](TEKOTextParams&) {},
       "a\r\nb\rc\nd",
       false,
       {"DrawText \"abcd\" (10,20,110,60) FFFF0000 taLeftJustify taAlignTop"},
       {"-24"}},
      {"line breaks stay with word wrap",
       [](TEKOTextParams&) {},
       "a\r\nb",
       true,
       {"DrawText \"a\r\nb\" (10,20,110,60) FFFF0000 taLeftJustify taAlignTop WordWrap"},
       {"-24"}},
      // A shadow that is not active makes no picture.
      {"inactive shadow",
       [](TEKOTextParams& P) { SetShadow(P, EKOShadowOffColor, 3, 3, 2); },
       "Hi",
       false,
       {"DrawText \"Hi\" (10,20,110,60) FFFF0000 taLeftJustify taAlignTop"},
       {"-24"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOTextParams P;
    Case.Set(P);
    TFontRecordingRender Render;
    // The text colour is the argument, not one of the parameters' own colours, which is why each
    // expected line shows FFFF0000. A text size of 13 reaches the render as height -13; in Windows
    // fonts a negative height means the character height without the internal leading.
    P.DrawText(&Render, TRect(10, 20, 110, 60), UTF8ToString(Case.Text), Red, Case.WordWrap);
    EXPECT_EQ(Render.Drawn(), Case.Drawn);
    // Checked beside the log because the log line does not show the font. For sizes of 0 and below
    // both lists must be empty: no text call reaches the render.
    EXPECT_EQ(Render.Fonts, Case.Fonts);
  }
}

TEST(TextParams, TheShadowsPictureIsTheTextBoxPutDownByTheOffsetLessTheRadius) {
  struct TCase {
    const char* Title;
    Integer X, Y, Radius;
    std::vector<std::string> Drawn;
  };
  const TCase Cases[] = {
      // The text box is (11,22,107,56): 96 x 34.
      {"radius 2, offset 3",
       3,
       0,
       2,
       {"CreateImage image1 96x34 afPremultiplied suReference",
        "DrawImage image1 (12,20,108,54) (0,0,96,34) 255",
        "DrawText \"Hi\" (11,22,107,56) FFFF0000 taLeftJustify taAlignTop"}},
      {"radius 5, negative offsets",
       -1,
       -2,
       5,
       {"CreateImage image1 96x34 afPremultiplied suReference",
        "DrawImage image1 (5,15,101,49) (0,0,96,34) 255",
        "DrawText \"Hi\" (11,22,107,56) FFFF0000 taLeftJustify taAlignTop"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOTextParams P;
    P.TextPadding()->SetRect(TRect(1, 2, 3, 4));
    // The picture's corner is the text box's corner plus the offset less the radius: 11 + 3 - 2 =
    // 12 and 22 + 0 - 2 = 20 in the first case, 11 - 1 - 5 = 5 and 22 - 2 - 5 = 15 in the second.
    // Its size stays that of the text box, 96 x 34, whatever the radius.
    SetShadow(P, Black, Case.X, Case.Y, Case.Radius);
    TRecordingRender Render;
    P.DrawText(&Render, TRect(10, 20, 110, 60), u"Hi", Red, false);
    std::vector<std::string> Drawn;
    // Keeps the log's order while dropping its other lines, so the comparison also proves that the
    // shadow is drawn before the text and lies under it.
    for (const std::string& Line : Render.Log())
      if (Line.starts_with("CreateImage") || Line.starts_with("Draw")) Drawn.push_back(Line);
    EXPECT_EQ(Drawn, Case.Drawn);
  }
}

TEST(TextParams, TheBlurredShadowTextLiesOffsetFromTheText) {
  // Radius 2 and offset 3: the picture goes 1 pixel right of the text box, and the text inside it
  // 2 more, so the shadow's mass sits 3 pixels right of the text's; the blur keeps its centre.
  TEKOTextParams P;
  P.SetTextSize(20);
  const TRect Box(4, 4, 120, 40);
  // Painted before the shadow is set, so this DIB holds the bare text; setting the shadow first
  // would mix its pixels into the centre used as the reference.
  auto Text = Painted(128, 48, [&](TOXC2DRender* R) { P.DrawText(R, Box, u"Shadow", Black, false); });
  SetShadow(P, Black, 3, 0, 2);
  // The text itself in a colour that draws nothing, so that only the shadow is left.
  auto Shadow = Painted(128, 48, [&](TOXC2DRender* R) { P.DrawText(R, Box, u"Shadow", 0, false); });
  const TCentre T = CentreOf(*Text);
  const TCentre S = CentreOf(*Shadow);
  // Two empty pictures would both have their centre at 0, 0 and pass the vertical check without
  // showing anything, so the test stops here if either has no pixels.
  ASSERT_GT(T.Mass, 0);
  ASSERT_GT(S.Mass, 0);
  // The tolerance leaves room for rounding in the blur and the smoothed glyph edges but stays well
  // under a pixel, so a picture put down one pixel off fails.
  EXPECT_NEAR(S.X - T.X, 3.0, 0.35);
  EXPECT_NEAR(S.Y - T.Y, 0.0, 0.35);
}

// The shadow's picture made only for the visible part (grown by the blur's reach) shows the
// pixels of the whole picture there, and nothing outside.
TEST(TextParams, AShadowMadeForTheVisibleAreaShowsThePixelsOfTheWholePicture) {
  struct TCase {
    const char* Title;
    TRect Area;
    Integer X, Y, Radius;
    TEKOTextHorzAlignment Align;
  };
  // The shadow's text starts near (6 + X, 6 + Y) whatever the radius.
  const TCase Cases[] = {
      {"inside, away from every edge", TRect(20, 8, 50, 24), 2, 1, 3, TEKOTextHorzAlignment::Left},
      {"left part", TRect(0, 0, 25, 120), 1, 1, 2, TEKOTextHorzAlignment::Left},
      {"right part", TRect(120, 0, 160, 120), 3, 0, 4, TEKOTextHorzAlignment::Right},
      {"top strip", TRect(0, 0, 160, 14), 0, 2, 3, TEKOTextHorzAlignment::Center},
      {"bottom corner", TRect(60, 16, 160, 120), -2, -1, 2, TEKOTextHorzAlignment::Center},
      {"one pixel", TRect(30, 12, 31, 13), 1, 1, 3, TEKOTextHorzAlignment::Left},
      {"a radius beyond the blur's", TRect(16, 10, 60, 34), 1, 1, 40, TEKOTextHorzAlignment::Left},
      {"the whole target", TRect(0, 0, 160, 120), 2, 2, 2, TEKOTextHorzAlignment::Left},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TEKOTextParams P;
    P.SetTextSize(18);
    P.SetTextAlign(Case.Align);
    P.TextPadding()->SetRect(TRect(2, 2, 2, 2));
    SetShadow(P, 0xFF2040A0u, Case.X, Case.Y, Case.Radius);
    const TRect Box(4, 4, 156, 116);
    // The text itself in a colour that draws nothing, so that only the shadow is compared.
    auto Whole = Painted(160, 120, [&](TOXC2DRender* R) { P.DrawText(R, Box, u"Wg|ab", 0, false); });
    auto Part =
        Painted(160, 120, [&](TOXC2DRender* R) { P.DrawText(R, Box, u"Wg|ab", 0, false, Case.Area); });
    // Different counts pixels inside the area that are not exactly equal, with no tolerance.
    // Outside counts pixels drawn beyond the area. Inked counts reference pixels inside it that
    // are not blank, since two blank areas would also agree.
    Integer Different = 0, Outside = 0, Inked = 0;
    for (Integer Y = 0; Y < 120; ++Y)
      for (Integer X = 0; X < 160; ++X) {
        const Boolean In = Case.Area.Contains(TPoint(X, Y));
        if (In && PixelAt(*Whole, X, Y) != PixelAt(*Part, X, Y)) ++Different;
        if (In && PixelAt(*Whole, X, Y) != 0) ++Inked;
        if (!In && PixelAt(*Part, X, Y) != 0) ++Outside;
      }
    EXPECT_EQ(Different, 0);
    EXPECT_EQ(Outside, 0);
    // Each larger area shows some of the shadow, so that the comparison means something.
    if (Case.Area.Width() > 1) {
      EXPECT_GT(Inked, 0);
    }
  }
}

TEST(TextParams, AHugeBoxMakesAShadowPictureOnlyOfTheVisibleArea) {
  TEKOTextParams P;
  SetShadow(P, Black, 3, 3, 4);
  struct TCase {
    const char* Title;
    TRect Box;
    TRect Area;
    std::string Image;
  };
  const TCase Cases[] = {
      // The picture lands 1 up and left of the box: its last row is cut off.
      {"wide", TRect(0, 0, 100000, 100), TRect(0, 0, 200, 100), "CreateImage image1 200x99"},
      {"both ways, far out", TRect(-2000000000, -2000000000, 2000000000, 2000000000), TRect(10, 10, 210, 110),
       "CreateImage image1 200x100"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TRecordingRender Render;
    // Offset 3 less radius 4 moves the picture by -1 both ways. In the wide case it covers rows -1
    // to 98, of which rows 0 to 98 lie in the area, hence 200x99. In the far-out case the box is
    // 4000000000 wide, more than a 32-bit Integer holds, yet the picture must come out as the
    // area's own 200 x 100.
    P.DrawText(&Render, Case.Box, u"Hi", Red, false, Case.Area);
    std::vector<std::string> Images;
    for (const std::string& Line : Render.Log())
      if (Line.starts_with("CreateImage")) Images.push_back(Line.substr(0, Line.find(' ', 19)));
    EXPECT_EQ(Images, std::vector<std::string>{Case.Image});
  }
  // A visible area the shadow does not reach makes no picture at all.
  TRecordingRender Render;
  P.DrawText(&Render, TRect(0, 0, 100, 20), u"Hi", Red, false, TRect(500, 500, 600, 600));
  for (const std::string& Line : Render.Log())
    EXPECT_FALSE(Line.starts_with("CreateImage")) << Line;
}

// ---------------------------------------------------------------------------------------------
// The render's own measure on the measuring canvas.
TSize RenderMeasure(const UnicodeString& Text, Integer Size, TRect R, Boolean WordWrap) {
  // R is taken by value because MeasureText writes the measured size back into it, and the
  // caller's rectangle must stay as it was.
  TFont Font;
  Font.SetHeight(-Size);
  if (WordWrap) {
    // Wrapped text keeps the width it has to wrap in and gets ample height. Unwrapped text gets
    // ample width and the height of one line, so the box does not limit the measured width.
    R.Bottom = 65535;
  } else {
    R.Right = 65535;
    R.Bottom = R.Top + oxFontTextHeight(&Font);
  }
  TOXCGdiplusRender Idle;
  Idle.MeasureText(Text, &Font, R, WordWrap);
  return TSize(R.Width(), R.Height());
}

TEST(TextParams, MeasureTextIsTheRendersMeasurePlusThePaddings) {
  TEKOTextParams P;
  P.SetTextSize(16);
  P.TextPadding()->SetRect(TRect(1, 2, 3, 4));
  const TSize Plain = RenderMeasure(u"Hello world", 16, TRect(0, 0, 200, 30), false);
  ASSERT_GT(Plain.cx, 0);
  ASSERT_GT(Plain.cy, 0);
  // The paddings add 1 + 3 = 4 across and 2 + 4 = 6 down. This box is 200 x 30 like the one
  // measured above but starts at 5, 5, so the origin must not enter the result.
  EXPECT_EQ(P.MeasureText(u"Hello world", TRect(5, 5, 205, 35), false), TSize(Plain.cx + 4, Plain.cy + 6));
  // Far-out sides change nothing: only the box's size counts.
  EXPECT_EQ(P.MeasureText(u"Hello world", TRect(2147483000, 0, 2147483600, 30), false),
            TSize(Plain.cx + 4, Plain.cy + 6));

  // With word wrap the width is the box's less the padding.
  const TSize Wrapped = RenderMeasure(u"Hello world and more words", 16, TRect(0, 0, 60, 30), true);
  // Makes sure the longer text really breaks into more than one line at this width; otherwise the
  // next check would not test wrapping.
  EXPECT_GT(Wrapped.cy, Plain.cy);
  // The box is 64 x 36 so that, less the padding of 4 and 6, it leaves the 60 x 30 given to the
  // render's own measure.
  EXPECT_EQ(P.MeasureText(u"Hello world and more words", TRect(0, 0, 64, 36), true),
            TSize(Wrapped.cx + 4, Wrapped.cy + 6));

  // Radius 2 and offset 3 grow the width by 3 + 4 + 1.
  SetShadow(P, Black, 3, 0, 2);
  EXPECT_EQ(P.MeasureText(u"Hello world", TRect(5, 5, 205, 35), false),
            TSize(Plain.cx + 4 + 8, Plain.cy + 6 + 5));

  // Without a size nothing is measured, but the box keeps its padding.
  P.SetTextSize(0);
  // The shadow set above is still active, so its 8 and 5 stay in the result beside the padding: 12
  // x 11 in all.
  EXPECT_EQ(P.MeasureText(u"Hello world", TRect(5, 5, 205, 35), false), TSize(4 + 8, 6 + 5));
}

}  // namespace
