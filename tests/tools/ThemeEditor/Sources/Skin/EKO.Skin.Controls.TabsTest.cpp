// The tab strip: start values and the reports of its setters (each clearing the measured tab
// size, a property report keeping it), the tab under a point (with strips whose tabs take no room
// or whose indent eats them), pressing and releasing, what the three tabs paint on a recording
// render (the drawable, colour and typeface fallbacks by state, the captions and their
// alignments, horizontal and vertical), the attributes read and written back in their order, and
// goldens of strips in their states.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

std::string Tabs(const std::string& Attributes) {
  return Element("SkinnedTabs", Attributes);
}

// A recording render that also notes the style of the font each text is drawn with.
class TStyleRecordingRender : public TRecordingRender {
 public:
  void DrawText(const UnicodeString& Text, const TRect& R, TAlphaColor Color, TFont* Font,
                TAlignment HorzAlign, TVerticalAlignment VertAlign, Boolean WordWrap) override {
    const TFontStyles S = Font->Style();
    Styles.push_back(std::string(S.Contains(fsBold) ? "B" : "") + (S.Contains(fsItalic) ? "I" : "") +
                     (S.Contains(fsUnderline) ? "U" : ""));
    TRecordingRender::DrawText(Text, R, Color, Font, HorzAlign, VertAlign, WordWrap);
  }
  std::vector<std::string> Styles;
};

// The drawing calls of a render's log.
std::vector<std::string> DrawCalls(const TRecordingRender& Render) {
  std::vector<std::string> Lines;
  for (const std::string& Line : Render.Drawn())
    if (!Line.starts_with("IntersectClipRect")) Lines.push_back(Line);
  return Lines;
}

std::string Fill(const TRect& R, const char* Color) {
  return "FillRectangle " + std::to_string(R.Left) + " " + std::to_string(R.Top) + " " +
         std::to_string(R.Right) + " " + std::to_string(R.Bottom) + " " + Color;
}

// Five tab drawables, one colour per state: 0 normal ... 4 playing and active.
const std::string FiveSkins =
    R"( tab_bgcolor0="255 0 0 10" tab_bgcolor1="255 0 0 11" tab_bgcolor2="255 0 0 12")"
    R"( tab_bgcolor3="255 0 0 13" tab_bgcolor4="255 0 0 14")";
const char* const SkinColor[] = {"FF00000A", "FF00000B", "FF00000C", "FF00000D", "FF00000E"};

class SkinnedTabs : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override { skincontrols_test::GEvents = &Events; }
  void TearDown() override {
    SetEKODesigner(nullptr);
    skincontrols_test::GEvents = nullptr;
  }

  TOwned<TEKOSkinnedTabs> LoadTabs(const std::string& Attributes) {
    PutView(u"x", Tabs(R"( name="_t")" + Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    EXPECT_TRUE(Root->InheritsFrom(TEKOSkinnedTabs::StaticClass()));
    return TOwned<TEKOSkinnedTabs>(static_cast<TEKOSkinnedTabs*>(Root.release()));
  }

  std::vector<std::string> Events;
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedTabs, StartValuesAndTheMouseInterface) {
  TOwned<TEKOBaseControl> Control =
      TEKOBaseControl::CreateOfClass(TEKOSkinnedTabs::StaticClass(), &Skin, nullptr);
  auto* T = static_cast<TEKOSkinnedTabs*>(Control.get());
  EXPECT_EQ(T->ActiveTab(), 0);
  EXPECT_EQ(T->PressedTab(), -1);
  EXPECT_EQ(T->TabsIndent(), 0);
  EXPECT_FALSE(T->Vertical());
  EXPECT_EQ(T->SkinTabs()->Count(), 0);
  EXPECT_TRUE(T->TypefaceStyleActive().Empty());
  EXPECT_TRUE(T->TypefaceStylePlaying().Empty());
  EXPECT_EQ(T->ContentOffset()->Value(), TRect());
  EXPECT_NE(Supports<IEKOMouseAction>(static_cast<TObject*>(T)), nullptr);
}

// What the inspector and the history commands reach: the published properties go through the
// setters (and their reports), the owned parts are the strip's own, the indices are not published.
TEST_F(SkinnedTabs, PublishedPropertiesGoThroughTheSetters) {
  auto T = LoadTabs("");
  SetEKODesigner(&Designer);
  SetOrdProp(T.get(), u"TabsIndent", 6);
  EXPECT_EQ(T->TabsIndent(), 6);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _t 0", "changed _t 2"}));
  SetOrdProp(T.get(), u"Vertical", 1);
  EXPECT_TRUE(T->Vertical());
  SetOrdProp(T.get(), u"TextSize", 15);
  EXPECT_EQ(T->TextParams()->TextSize(), 15);
  SetOrdProp(T.get(), u"TypefaceStyleActive", 1);
  EXPECT_EQ(T->TypefaceStyleActive(), TEKOFontStyles{TEKOFontStyle::Bold});
  SetOrdProp(T.get(), u"TypefaceStylePlaying", 2);
  EXPECT_EQ(T->TypefaceStylePlaying(), TEKOFontStyles{TEKOFontStyle::Italic});
  EXPECT_EQ(GetObjectProp(T.get(), u"SkinTabs"), T->SkinTabs());
  EXPECT_EQ(GetObjectProp(T.get(), u"ContentOffset"), T->ContentOffset());
  EXPECT_EQ(GetObjectProp(T.get(), u"TextColors"), T->TextColors());
  EXPECT_EQ(GetObjectProp(T.get(), u"TextPadding"), T->TextPadding());
  EXPECT_EQ(GetObjectProp(T.get(), u"TextShadow"), T->TextShadow());
  for (const char16_t* Hidden : {u"ActiveTab", u"PressedTab", u"TextParams"})
    EXPECT_EQ(GetPropInfo(T.get(), Hidden), nullptr) << Utf8(Hidden);
}

// Each setter reports a placement change only for a different value; every such report (and
// one of the text parameters' parts) drops the measured size, a property report does not.
TEST_F(SkinnedTabs, SettersReportPlacementAndDropTheMeasuredSize) {
  auto T = LoadTabs(R"( text_padding="3 0 3 0")");
  TOXCRect Padding;
  Padding.SetRect(TRect(5, 1, 5, 1));
  struct TCase {
    const char* Title;
    std::function<void()> Set;
    std::function<void()> SetAgain;
  };
  const TCase Cases[] = {
      {"indent", [&] { T->SetTabsIndent(4); }, [&] { T->SetTabsIndent(4); }},
      {"text size", [&] { T->SetTextSize(12); }, [&] { T->SetTextSize(12); }},
      {"typeface", [&] { T->SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Bold}); },
       [&] { T->SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Bold}); }},
      {"active typeface", [&] { T->SetTypefaceStyleActive(TEKOFontStyles{TEKOFontStyle::Italic}); },
       [&] { T->SetTypefaceStyleActive(TEKOFontStyles{TEKOFontStyle::Italic}); }},
      {"playing typeface", [&] { T->SetTypefaceStylePlaying(TEKOFontStyles{TEKOFontStyle::Underline}); },
       [&] { T->SetTypefaceStylePlaying(TEKOFontStyles{TEKOFontStyle::Underline}); }},
      {"vertical", [&] { T->SetVertical(true); }, [&] { T->SetVertical(true); }},
      {"padding (a part of the text parameters)", [&] { T->SetTextPadding(&Padding); },
       [&] { T->SetTextPadding(&Padding); }},
  };
  SetEKODesigner(&Designer);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    T->TabSize();
    Events.clear();
    Case.Set();
    EXPECT_EQ(Events, (std::vector<std::string>{"changed _t 0", "changed _t 2"}));
    Events.clear();
    Case.SetAgain();
    EXPECT_TRUE(Events.empty());
  }
  // The padding's new sides show at once: the old size was dropped.
  T->SetTextSize(0);
  EXPECT_EQ(T->TabSize(), TSize(10, 2));
  // A property report keeps the measured size, even one that would measure otherwise.
  T->TextParams()->SetTextSize(40);
  T->Changed(ckProperty);
  EXPECT_EQ(T->TabSize(), TSize(10, 2));
  T->Changed(ckState);
  EXPECT_NE(T->TabSize(), TSize(10, 2));
}

// Tabs of 10 x 6 (text size 0: the padding only), 2 apart, unless the case says otherwise.
TEST_F(SkinnedTabs, TheTabUnderAPoint) {
  const std::string Plain = R"( tabs_indent="2" text_padding="4 3 6 3")";
  struct TCase {
    const char* Title;
    std::string Attributes;
    Integer X, Y;
    Integer Tab;
  };
  const TCase Cases[] = {
      {"x = 0 is no tab", Plain, 0, 3, -1},
      {"a negative x", Plain, -5, 3, -1},
      {"the first pixel", Plain, 1, 3, 0},
      {"the first tab's last pixel and the gap after it", Plain, 12, 3, 0},
      {"the second tab", Plain, 13, 3, 1},
      {"the third tab's end", Plain, 36, 3, 2},
      {"beyond the third tab", Plain, 37, 3, -1},
      {"far beyond", Plain, 2147483647, 3, -1},
      // The content offset is not taken into account.
      {"the offset is ignored", Plain + R"( content_offsets="50 0 0 0")", 5, 3, 0},
      {"vertical: along y", Plain + R"( vertical="1")", 100, 9, 1},
      {"vertical: y = 0", Plain + R"( vertical="1")", 5, 0, -1},
      {"vertical: beyond", Plain + R"( vertical="1")", 5, 25, -1},
      {"no indent", R"( text_padding="4 3 6 3")", 11, 0, 1},
      // Tabs that take no room, or an indent that eats them, never bring the value down: the walk
      // ends after the third tab all the same.
      {"zero extent, no indent", R"( text_padding="0 3 0 3")", 1, 0, -1},
      {"zero extent, far", R"( text_padding="0 3 0 3")", 2147483647, 0, -1},
      {"a negative indent eats the tab", R"( tabs_indent="-10" text_padding="4 3 6 3")", 1, 0, -1},
      {"a negative indent beyond the tab", R"( tabs_indent="-1000" text_padding="4 3 6 3")", 2147483647, 0,
       -1},
      {"zero extent, vertical", R"( vertical="1" text_padding="5 0 5 0")", 0, 7, -1},
      {"zero extent with a positive indent", R"( tabs_indent="4" text_padding="0 3 0 3")", 5, 0, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto T = LoadTabs(Case.Attributes);
    T->SetBounds(TRect(0, 0, 200, 200));
    EXPECT_EQ(T->TabAt(Case.X, Case.Y), Case.Tab);
  }
}

TEST_F(SkinnedTabs, PressAndReleaseMakeTheTabActive) {
  auto T = LoadTabs(R"( text_padding="5 3 5 3")");
  SetEKODesigner(&Designer);
  T->MouseDown(15, 2);
  EXPECT_EQ(T->PressedTab(), 1);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _t 0"}));
  Events.clear();
  T->MouseUp();
  EXPECT_EQ(T->ActiveTab(), 1);
  EXPECT_EQ(T->PressedTab(), -1);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _t 0", "changed _t 0"}));
  // A press on no tab changes nothing, and its release leaves the active tab.
  Events.clear();
  T->MouseDown(0, 2);
  T->MouseUp();
  EXPECT_EQ(T->ActiveTab(), 1);
  EXPECT_TRUE(Events.empty());
  // Pressing the active tab again only presses and releases.
  T->MouseDown(12, 0);
  T->MouseUp();
  EXPECT_EQ(T->ActiveTab(), 1);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _t 0", "changed _t 0"}));
  // A press beyond the third tab is none either.
  Events.clear();
  T->MouseDown(31, 0);
  EXPECT_EQ(T->PressedTab(), -1);
  T->MouseUp();
  EXPECT_EQ(T->ActiveTab(), 1);
  EXPECT_TRUE(Events.empty());
}

// The drawable of each tab by the state rules, with every item, with two and with none; tabs 10
// wide from (3, 4), the content offset's corner, 2 apart, as high as the bounds less the offset.
TEST_F(SkinnedTabs, EachTabDrawsTheDrawableOfItsStateOrTheFallback) {
  const std::string Two = R"( tab_bgcolor0="255 0 0 10" tab_bgcolor1="255 0 0 11")";
  struct TCase {
    const char* Title;
    std::string Skins;
    Integer Active, Pressed;
    std::vector<Integer> Drawn;  // the item each tab shows
  };
  const TCase Cases[] = {
      {"five: the first active", FiveSkins, 0, -1, {1, 0, 3}},
      {"five: the playing tab active", FiveSkins, 2, -1, {0, 0, 4}},
      {"five: the second pressed", FiveSkins, 0, 1, {1, 2, 3}},
      {"five: the active tab pressed", FiveSkins, 2, 2, {0, 0, 2}},
      // Pressed (2) falls back to the last item, playing (3) to normal, state 4 to active.
      {"two: the first active", Two, 0, -1, {1, 0, 0}},
      {"two: the playing tab active", Two, 2, -1, {0, 0, 1}},
      {"two: the second pressed", Two, 0, 1, {1, 1, 0}},
      {"two: the playing tab pressed", Two, 1, 2, {0, 1, 1}},
      {"one item for all", R"( tab_bgcolor0="255 0 0 10")", 2, 0, {0, 0, 0}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto T = LoadTabs(R"( content_offsets="3 4 0 0" tabs_indent="2" text_padding="4 3 6 3")" + Case.Skins);
    T->SetBounds(TRect(0, 0, 100, 40));
    // Make the active tab by a click: the press leaves its pressed state only where the case says.
    const Integer Centres[] = {5, 17, 29};
    T->MouseDown(Centres[Case.Active], 0);
    T->MouseUp();
    if (Case.Pressed >= 0) T->MouseDown(Centres[Case.Pressed], 0);
    ASSERT_EQ(T->ActiveTab(), Case.Active);
    TRecordingRender Render;
    T->Draw(&Render);
    std::vector<std::string> Expected;
    for (Integer I = 0; I < 3; ++I)
      Expected.push_back(Fill(TRect(3 + 12 * I, 4, 13 + 12 * I, 40), SkinColor[Case.Drawn[size_t(I)]]));
    EXPECT_EQ(DrawCalls(Render), Expected);
  }
  // Without items the tabs draw nothing of their own; the background still shows.
  auto T = LoadTabs(R"( background_color="255 1 1 1" text_padding="4 3 6 3")");
  T->SetBounds(TRect(0, 0, 100, 40));
  TRecordingRender Render;
  T->Draw(&Render);
  EXPECT_EQ(DrawCalls(Render), (std::vector<std::string>{"FillRectangle 0 0 100 40 FF010101"}));
}

// Captions with their colour and typeface by state, centred on each tab of a horizontal strip and
// left-aligned on a vertical one, whatever alignment the file gave.
TEST_F(SkinnedTabs, CaptionsTakeTheirColourAndTypefaceByState) {
  const std::string Colours =
      R"( text_size="12" text_color0="255 1 0 0" text_color1="255 2 0 0" text_align="2" text_align_vert="0")"
      R"( typeface="4" typeface1="1" typeface2="2")";
  struct TCase {
    const char* Title;
    std::string Extra;
    Integer Active;
    std::vector<std::string> Colors;
    std::vector<std::string> Styles;
  };
  const TCase Cases[] = {
      // The playing tab (3) falls back to normal, state 4 to active; the typeface is the active
      // one on the active tab, else the playing one on the third.
      {"first active", "", 0, {"FF020000", "FF010000", "FF010000"}, {"B", "U", "I"}},
      {"playing tab active", "", 2, {"FF010000", "FF010000", "FF020000"}, {"U", "U", "B"}},
      {"vertical", R"( vertical="1")", 1, {"FF010000", "FF020000", "FF010000"}, {"U", "B", "I"}},
      {"no colours", "", 0, {}, {"B", "U", "I"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    std::string Attributes = Colours;
    if (Case.Colors.empty())
      Attributes = R"( text_size="12" text_align="2" typeface="4" typeface1="1" typeface2="2")";
    auto T = LoadTabs(Attributes + Case.Extra + R"( tabs_indent="3")");
    T->SetBounds(TRect(0, 0, 300, 200));
    T->MouseDown(T->Vertical() ? 1 : 1 + (T->TabSize().cx + 3) * Case.Active,
                 T->Vertical() ? 1 + (T->TabSize().cy + 3) * Case.Active : 1);
    T->MouseUp();
    const TSize S = T->TabSize();
    ASSERT_GT(S.cx, 0);
    TStyleRecordingRender Render;
    T->Draw(&Render);
    std::vector<std::string> Expected;
    for (Integer I = 0; I < 3; ++I) {
      const TRect R = T->Vertical() ? TRect(0, (S.cy + 3) * I, 300, (S.cy + 3) * I + S.cy)
                                    : TRect((S.cx + 3) * I, 0, (S.cx + 3) * I + S.cx, 200);
      const std::string Color = Case.Colors.empty() ? "None" : Case.Colors[size_t(I)];
      Expected.push_back("DrawText \"Tab " + std::to_string(I + 1) + "\" " + RecordingText::Rect(R) + " " +
                         Color + (T->Vertical() ? " taLeftJustify" : " taCenter") + " taVerticalCenter");
    }
    std::vector<std::string> Texts;
    for (const std::string& Line : Render.Log())
      if (Line.starts_with("DrawText")) Texts.push_back(Line);
    EXPECT_EQ(Texts, Expected);
    EXPECT_EQ(Render.Styles, Case.Styles);
    // The strip's own typeface is back after the paint.
    EXPECT_EQ(T->TypefaceStyle(), TEKOFontStyles{TEKOFontStyle::Underline});
  }
}

TEST_F(SkinnedTabs, TextSizeZeroMeasuresThePaddingAndDrawsNoCaptions) {
  // Without "text_size" the size is 0.
  auto T = LoadTabs(R"( text_padding="2 3 4 5" text_color="255 1 2 3" tab_bgcolor0="255 0 0 10")");
  T->SetBounds(TRect(0, 0, 100, 40));
  EXPECT_EQ(T->TextSize(), 0);
  EXPECT_EQ(T->TabSize(), TSize(6, 8));
  TRecordingRender Render;
  T->Draw(&Render);
  for (const std::string& Line : Render.Log())
    EXPECT_FALSE(Line.starts_with("DrawText")) << Line;
  EXPECT_EQ(DrawCalls(Render), (std::vector<std::string>{Fill(TRect(0, 0, 6, 40), "FF00000A"),
                                                         Fill(TRect(6, 0, 12, 40), "FF00000A"),
                                                         Fill(TRect(12, 0, 18, 40), "FF00000A")}));
}

TEST_F(SkinnedTabs, ATextSizeChangeReMeasuresAtTheNextPaint) {
  auto T = LoadTabs(R"( text_size="10" tab_bgcolor0="255 0 0 10")");
  T->SetBounds(TRect(0, 0, 400, 100));
  TRecordingRender Render;
  T->Draw(&Render);
  const TSize Small = T->TabSize();
  EXPECT_EQ(DrawCalls(Render)[0], Fill(TRect(0, 0, Small.cx, 100), "FF00000A"));
  T->SetTextSize(30);
  Render.ClearLog();
  T->Draw(&Render);
  const TSize Large = T->TabSize();
  EXPECT_GT(Large.cx, Small.cx);
  EXPECT_GT(Large.cy, Small.cy);
  EXPECT_EQ(DrawCalls(Render)[0], Fill(TRect(0, 0, Large.cx, 100), "FF00000A"));
}

// ---------------------------------------------------------------------------------------------
// Each attribute as read, and what is written for it (the strip's own attributes and the text
// parameters'), in a view that reads back to the same document.
TEST_F(SkinnedTabs, AttributesReadAndWrittenBack) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Written;
  };
  const std::vector<std::string> Text = {"text_size=0", "text_align=0", "text_padding=0 0 0 0",
                                         "text_align_vert=1"};
  auto With = [&](std::vector<std::string> Before, std::vector<std::string> After = {}) {
    Before.insert(Before.end(), Text.begin(), Text.end());
    Before.insert(Before.end(), After.begin(), After.end());
    return Before;
  };
  const TCase Cases[] = {
      {"nothing: the text parameters only, centred vertically", "", With({})},
      {"vertical", R"( vertical="1")", With({"vertical=1"})},
      {"vertical 0 is not written", R"( vertical="0")", With({})},
      {"content offsets", R"( content_offsets="1 2 3 4")", With({"content_offsets=1 2 3 4"})},
      {"zero offsets are not written", R"( content_offsets="0 0 0 0")", With({})},
      {"indent", R"( tabs_indent="-3")", With({"tabs_indent=-3"})},
      {"typefaces", R"( typeface1="3" typeface2="12")", With({}, {"typeface1=3", "typeface2=4"})},
      {"tab drawables, an empty one kept",
       R"( tab_bgcolor0="255 1 2 3" tab_skin1="0 0 4 4" tab_bgcolor2="0 0 0 0")",
       With({"tab_bgcolor0=255 1 2 3", "tab_skin1=0 0 4 4", "tab_bgcolor2=0 0 0 0"})},
      {"the list stops at the first gap", R"( tab_bgcolor0="255 1 2 3" tab_bgcolor2="255 1 2 3")",
       With({"tab_bgcolor0=255 1 2 3"})},
      {"all in their order",
       R"( typeface2="1" tabs_indent="5" tab_bgcolor0="255 9 9 9" content_offsets="1 1 1 1" vertical="1")"
       R"( text_size="11" text_align_vert="0")",
       {"vertical=1", "content_offsets=1 1 1 1", "tabs_indent=5", "tab_bgcolor0=255 9 9 9", "text_size=11",
        "text_align=0", "text_padding=0 0 0 0", "text_align_vert=0", "typeface2=1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto T = LoadTabs(Case.Attributes);
    std::vector<std::string> Written = SavedAttributes(T.get());
    ASSERT_FALSE(Written.empty());
    EXPECT_EQ(Written.front(), "name=_t");
    Written.erase(Written.begin());
    EXPECT_EQ(Written, Case.Written);
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
  // The values reach the strip.
  auto T = LoadTabs(R"( vertical="1" content_offsets="1 2 3 4" tabs_indent="7" typeface1="5" typeface2="2")"
                    R"( tab_bgcolor0="255 1 2 3" tab_bgcolor1="255 1 2 4")");
  EXPECT_TRUE(T->Vertical());
  EXPECT_EQ(T->ContentOffset()->Value(), TRect(1, 2, 3, 4));
  EXPECT_EQ(T->TabsIndent(), 7);
  EXPECT_EQ(T->TypefaceStyleActive(), (TEKOFontStyles{TEKOFontStyle::Bold, TEKOFontStyle::Underline}));
  EXPECT_EQ(T->TypefaceStylePlaying(), TEKOFontStyles{TEKOFontStyle::Italic});
  EXPECT_EQ(T->SkinTabs()->Count(), 2);
  EXPECT_EQ(T->TextParams()->TextAlignVert(), TEKOTextVertAlignment::Center);
}

// ---------------------------------------------------------------------------------------------
// Goldens (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), through both back ends: on
// top a horizontal strip with its first tab active, below it the same with the second pressed and
// the playing tab active; on the right a vertical strip with the playing tab active and the first
// pressed. Every state has its own drawable and the active and playing tabs their own colours and
// typefaces.
TEST_F(SkinnedTabs, GoldenStripsInTheirStates) {
  const std::string Look =
      R"( background_color="255 40 44 52" content_offsets="4 4 4 4" tabs_indent="4" text_size="13")"
      R"( text_padding="8 4 8 4" text_color0="255 200 200 200" text_color1="255 255 255 255")"
      R"( text_color2="255 255 220 120" text_color3="255 120 220 255" text_color4="255 160 255 160")"
      R"( typeface1="1" typeface2="2" tab_bgcolor0="255 70 76 90" tab_bgcolor1="255 0 110 200")"
      R"( tab_bgcolor2="255 200 80 40" tab_bgcolor3="255 60 90 70" tab_bgcolor4="255 40 150 90")";
  const std::string At =
      R"( placement_anchors="1 1 0 0" placement_size="%W %H" placement_margins="%X %Y 0 0")";
  auto Placed = [&](Integer X, Integer Y, Integer W, Integer H) {
    std::string Text = At;
    for (const auto& [Key, Value] :
         {std::pair<std::string, Integer>{"%W", W}, {"%H", H}, {"%X", X}, {"%Y", Y}})
      Text.replace(Text.find(Key), Key.size(), std::to_string(Value));
    return Text;
  };
  PutView(u"golden", Element("SkinnedContainer", R"( name="_root" background_color="255 255 255 255")",
                             Tabs(R"( name="_top")" + Look + Placed(4, 4, 200, 34)) +
                                 Tabs(R"( name="_bottom")" + Look + Placed(4, 44, 200, 34)) +
                                 Tabs(R"( name="_side" vertical="1")" + Look + Placed(212, 4, 84, 110))));
  auto Root = Load(u"golden");
  Root->SetBounds(TRect(0, 0, 300, 118));
  Root->Realign();
  auto* Bottom = static_cast<TEKOSkinnedTabs*>(Root->FindControl(u"_bottom"));
  auto* Side = static_cast<TEKOSkinnedTabs*>(Root->FindControl(u"_side"));
  auto Along = [](TEKOSkinnedTabs* T, Integer Tab) {
    const TSize S = T->TabSize();
    return 1 + (T->Vertical() ? S.cy : S.cx) * Tab + T->TabsIndent() * Tab;
  };
  Bottom->MouseDown(Along(Bottom, 2), 1);
  Bottom->MouseUp();
  Bottom->MouseDown(Along(Bottom, 1), 1);
  Side->MouseDown(1, Along(Side, 2));
  Side->MouseUp();
  Side->MouseDown(1, Along(Side, 0));
  ASSERT_EQ(Bottom->ActiveTab(), 2);
  ASSERT_EQ(Bottom->PressedTab(), 1);
  ASSERT_EQ(Side->ActiveTab(), 2);
  ASSERT_EQ(Side->PressedTab(), 0);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_tab_strips", 300, 118,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

}  // namespace
