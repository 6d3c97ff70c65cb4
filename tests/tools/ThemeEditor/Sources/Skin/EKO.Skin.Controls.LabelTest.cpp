// The skinned label and button: start values, the setters' reports (the text's binder after its
// notice), what a label paints on a recording render (state drawable, text and its colour, the
// glyph's rectangle, the shadow's picture of a huge label), auto size and its notices, the
// button's state arithmetic and mouse, and the attributes read and written (each rule as a table,
// the filer's parts, the layout read before the text parameters) in views that survive a save and
// reload.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::ColorOf;
using skincontrols_test::Element;
using skincontrols_test::MakeControl;
using skincontrols_test::Note;
using skincontrols_test::THook;
using skincontrols_test::TRecordingDesigner;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// Stands in for the activity's controller and logs just the binder calls. Its notes go into the
// same event list as the designer's notices, so a test can assert the order of the two kinds of
// event with one comparison.
class TSpyController : public TEKOActivityController {
 public:
  // Rebinding and renaming leave no trace, so they cannot disturb the expected event lists.
  void Rebind(const UnicodeString&, const UnicodeString&, Byte, TEKOBaseControl*) override {}
  void RenameInteract(const UnicodeString&, const UnicodeString&) override {}
  // The note holds the binder's name and then the control's ID, as in "apply TrackTitle l".
  void ApplyBinder(const UnicodeString& Binder, TEKOBaseControl* Control) override {
    Note("apply " + Utf8(Binder) + " " + Utf8(Control->ID()));
  }
};

// Attribute fragments start with a space, so callers can join several of them by plain
// concatenation. Inner takes the child elements.
std::string Label(const std::string& Attributes, const std::string& Inner = "") {
  return Element("SkinnedLabel", Attributes, Inner);
}

std::string Button(const std::string& Attributes) {
  return Element("SkinnedButton", Attributes);
}

// The drawing calls of a render's log.
std::vector<std::string> DrawCalls(const TRecordingRender& Render) {
  // Clip calls are dropped because they depend on how the painting is nested. What remains keeps
  // its order, so tests may address the calls by index or take the last one.
  std::vector<std::string> Lines;
  for (const std::string& Line : Render.Drawn())
    if (!Line.starts_with("IntersectClipRect")) Lines.push_back(Line);
  return Lines;
}

// Fixture for the label and button tests. Controls made or loaded in a test are locals and die
// before TearDown runs, while the skin and the files outlive them. The designer is not installed
// by SetUp: a test installs it after its own preparation, so that the preparation leaves no events
// in the list.
class SkinnedLabel : public ::testing::Test, protected TViewFiles {
 protected:
  // The test support logs through a global pointer, so it has to point at this fixture's list
  // before a control or controller can write a note.
  void SetUp() override { skincontrols_test::GEvents = &Events; }
  void TearDown() override {
    // Both globals point into this fixture object, which is destroyed after the test. Left set,
    // they would dangle in the next test.
    SetEKODesigner(nullptr);
    skincontrols_test::GEvents = nullptr;
  }

  // Creates a control directly, without reading a view. It therefore has the constructor's start
  // values, which differ from those of an element read without attributes: the text size is 24
  // here but 0 after reading.
  template <class T = TEKOSkinnedLabel>
  TOwned<T> Make(const UnicodeString& ID, TEKOActivityController* Controller = nullptr) {
    return MakeControl<T>(&Skin, ID, Controller);
  }
  // Loads a view and returns its root as T. The static_cast checks nothing, so T must be the class
  // of the view's root element or a base of it. Ownership passes from the released base pointer to
  // the returned one.
  template <class T = TEKOSkinnedLabel>
  TOwned<T> LoadAs(const std::string& View) {
    // Each call stores its view under the same name, so a later load in one test replaces the view
    // of an earlier one.
    PutView(u"x", View);
    TOwned<TEKOBaseControl> Root = Load(u"x");
    return TOwned<T>(static_cast<T*>(Root.release()));
  }
  TOwned<TEKOSkinnedLabel> LoadLabel(const std::string& Attributes) { return LoadAs(Label(Attributes)); }

  std::vector<std::string> Events;
  // Records notices once a test passes it to SetEKODesigner; until then changes to a control leave
  // no "changed" lines.
  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedLabel, StartValuesOfTheLabelAndTheButton) {
  auto L = Make(u"l");
  EXPECT_TRUE(L->AnimateGlyphs());
  EXPECT_TRUE(L->ClipToTextPadding());
  EXPECT_TRUE(L->HitTestByText());
  EXPECT_FALSE(L->AutoSize());
  EXPECT_TRUE(L->TextVisible());
  EXPECT_EQ(L->Layout(), TEKOSkinnedLabelLayout::SingleLine);
  EXPECT_EQ(L->GlyphAlign(), TEKOTextHorzAlignment::Center);
  EXPECT_EQ(L->GlyphAlignVert(), TEKOTextVertAlignment::Center);
  EXPECT_EQ(L->TextAlign(), TEKOTextHorzAlignment::Left);
  EXPECT_EQ(L->TextSize(), 24);
  // A new label has a preview text while a new button has none. That is why an empty label still
  // paints something and an empty button does not.
  EXPECT_EQ(L->PreviewText(), u"Some long text in the label");
  EXPECT_FALSE(L->UsePreviewText());
  // The highest state index is the length of the longest list minus one, so with all lists empty
  // it is -1, and there is no current glyph to return.
  EXPECT_EQ(L->GetMaxStateIndex(), -1);
  EXPECT_EQ(L->CurrentGlyph(), nullptr);
  auto B = Make<TEKOSkinnedButton>(u"b");
  EXPECT_TRUE(B->PreviewText().empty());
  EXPECT_FALSE(B->Pressed());
  EXPECT_FALSE(B->Highlighted());
}

TEST_F(SkinnedLabel, DisplayTextIsTheOwnTextUnlessItIsEmptyOrThePreviewIsAskedFor) {
  // The preview text is shown if Use is set or the own text is empty; otherwise the own text is
  // shown. In the last row the preview is asked for and is empty, so nothing is shown although the
  // label has a text.
  struct TCase {
    const char* Text;
    const char* Preview;
    Boolean Use;
    const char* Shown;
  };
  const TCase Cases[] = {
      {"", "p", false, "p"}, {"own", "p", false, "own"}, {"own", "p", true, "p"},
      {"", "p", true, "p"},  {"own", "", true, ""},
  };
  auto L = Make(u"l");
  // One label serves all rows, so each row sets both texts and the flag and inherits nothing from
  // the row before.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Text) + "/" + Case.Preview + "/" + (Case.Use ? "use" : "own"));
    L->SetText(UTF8ToString(Case.Text));
    L->SetPreviewText(UTF8ToString(Case.Preview), Case.Use);
    EXPECT_EQ(Utf8(L->DisplayText()), Case.Shown);
  }
}

TEST_F(SkinnedLabel, TheSettersReportOnlyRealChangesAndTheTextAppliesItsBinderAfterItsNotice) {
  // Declared before the label, so that it outlives the control that holds a pointer to it.
  TSpyController Controller;
  auto L = Make(u"l", &Controller);
  // The binder is set before the designer is installed, so this step adds nothing to the events.
  // Without a binder name the text row would have no "apply" line to check.
  L->Bindings()->SetBinder(u"TrackTitle");
  SetEKODesigner(&Designer);
  // The pair of notices that most setters send, in this order. Changing the text's visibility
  // sends just the first of them.
  const std::vector<std::string> Placement = {"changed l 0", "changed l 2"};
  // Red, Padding and Shadow are sources for the setters that take an object. The lambdas below
  // capture them by reference, so they must stay alive until the loop has run.
  TEKOSkinColor Red;
  Red.SetColor(0xFFFF0000u);
  TOXCRect Padding;
  Padding.SetRect(TRect(1, 2, 3, 4));
  TEKOTextShadow Shadow;
  Shadow.SetRadius(2);
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    std::vector<std::string> Report;
  };
  // The rows run in order on one label and build on each other: a "same ..." row is silent because
  // the row before has already set that value. Auto size is switched off again at once, since
  // later rows that change the text's size would otherwise report a second pair. Enum values
  // outside their range, such as 4 for an alignment or 3 for the layout, are ignored without a
  // notice.
  const TCase Cases[] = {
      {"text", [&] { L->SetText(u"%title%"); }, {"changed l 0", "changed l 2", "apply TrackTitle l"}},
      {"same text", [&] { L->SetText(u"%title%"); }, {}},
      {"preview text", [&] { L->SetPreviewText(u"Song", true); }, Placement},
      {"same preview text", [&] { L->SetPreviewText(u"Song", true); }, {}},
      {"only the flag", [&] { L->SetPreviewText(u"Song", false); }, Placement},
      // The first notice with auto size on sizes the placement to the text: a second notice.
      {"auto size",
       [&] { L->SetAutoSize(true); },
       {"changed l 0", "changed l 2", "changed l 0", "changed l 2"}},
      {"auto size off", [&] { L->SetAutoSize(false); }, Placement},
      {"glyph align", [&] { L->SetGlyphAlign(TEKOTextHorzAlignment::Right); }, Placement},
      {"same glyph align", [&] { L->SetGlyphAlign(TEKOTextHorzAlignment::Right); }, {}},
      {"unknown glyph align", [&] { L->SetGlyphAlignVert(static_cast<TEKOTextVertAlignment>(4)); }, {}},
      {"glyph align vert", [&] { L->SetGlyphAlignVert(TEKOTextVertAlignment::Top); }, Placement},
      {"layout", [&] { L->SetLayout(TEKOSkinnedLabelLayout::Marquee); }, Placement},
      {"unknown layout", [&] { L->SetLayout(static_cast<TEKOSkinnedLabelLayout>(3)); }, {}},
      {"text align", [&] { L->SetTextAlign(TEKOTextHorzAlignment::Center); }, Placement},
      {"text align vert", [&] { L->SetTextAlignVert(TEKOTextVertAlignment::Bottom); }, Placement},
      {"text size", [&] { L->SetTextSize(11); }, Placement},
      {"same text size", [&] { L->SetTextSize(11); }, {}},
      {"style", [&] { L->SetTypefaceStyle(TEKOFontStyles{TEKOFontStyle::Bold}); }, Placement},
      {"text visible", [&] { L->SetTextVisible(false); }, {"changed l 0"}},
      {"disabled colour", [&] { L->SetTextColorDisabled(&Red); }, Placement},
      {"padding", [&] { L->SetTextPadding(&Padding); }, Placement},
      {"shadow", [&] { L->SetTextShadow(&Shadow); }, Placement},
      {"a shadow's own setter", [&] { L->TextShadow()->SetOffsetX(4); }, Placement},
      {"glyph padding", [&] { L->GlyphPadding()->SetTop(3); }, Placement},
      // Stored only: the preview does nothing with them.
      {"animate glyphs", [&] { L->SetAnimateGlyphs(false); }, {}},
      {"clip to padding", [&] { L->SetClipToTextPadding(false); }, {}},
      {"hit test by text", [&] { L->SetHitTestByText(false); }, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Cleared before the action, so each row sees just its own notices.
    Events.clear();
    Case.Act();
    EXPECT_EQ(Events, Case.Report);
  }
  // The setter copied the shadow's values into the label's own object and did not keep the
  // pointer. The radius of 2 has arrived while the two addresses differ, so later changes to the
  // source do not reach the label.
  EXPECT_EQ(L->TextShadow()->Radius(), 2);
  EXPECT_NE(L->TextShadow(), &Shadow);
  EXPECT_EQ(L->TextPadding()->Value(), TRect(1, 2, 3, 4));
}

TEST_F(SkinnedLabel, PublishedPropertiesGoThroughTheSettersAndTheButtonAloneShowsTextVisible) {
  auto L = Make(u"l");
  // Access by name goes through the class's published type information, as an object inspector
  // would do it. Renaming a property or an enum value breaks these strings without a compile
  // error.
  SetEnumProp(L.get(), u"Layout", u"Multiline");
  EXPECT_EQ(L->Layout(), TEKOSkinnedLabelLayout::Multiline);
  SetEnumProp(L.get(), u"TextAlignVert", u"Bottom");
  EXPECT_EQ(L->TextAlignVert(), TEKOTextVertAlignment::Bottom);
  SetOrdProp(L.get(), u"TextSize", 17);
  // Read back through the text parameters, which shows that the label's own property and the
  // parameters object share one value.
  EXPECT_EQ(L->TextParams()->TextSize(), 17);
  SetStrProp(L.get(), u"Text", u"abc");
  EXPECT_EQ(L->Text(), u"abc");
  // The object properties return the label's own sub-objects and not copies, so an edit made
  // through them changes the label.
  EXPECT_EQ(GetObjectProp(L.get(), u"TextShadow"), L->TextShadow());
  EXPECT_EQ(GetObjectProp(L.get(), u"TextColors"), L->TextColors());
  EXPECT_EQ(GetObjectProp(L.get(), u"Glyphs"), L->Glyphs());
  // The label has the TextVisible getter and setter in code but does not publish the property, so
  // the lookup by name finds nothing.
  EXPECT_EQ(GetPropInfo(L.get(), u"TextVisible"), nullptr);
  auto B = Make<TEKOSkinnedButton>(u"b");
  // An assertion rather than an expectation, because the next step sets the property by name and
  // needs it to exist.
  ASSERT_NE(GetPropInfo(B.get(), u"TextVisible"), nullptr);
  SetOrdProp(B.get(), u"TextVisible", 0);
  EXPECT_FALSE(B->TextVisible());
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedLabel, PaintsTheStateDrawableThenTheTextThenTheGlyph) {
  // Colours are written as alpha, red, green and blue in decimal, so "255 1 2 3" is drawn as
  // FF010203. The text rectangle is the bounds less the padding: 10+2, 20+3, 110-4 and 60-5 give
  // (12,23,106,55).
  auto L = LoadLabel(R"( background_color0="255 0 0 9" background_color1="255 0 0 8" text_color0="255 1 2 3")"
                     R"( text_color1="255 4 5 6" text_size="14" text="Hello" text_padding="2 3 4 5")");
  L->Glyphs()->Add(ColorOf(0xFF00FF00u));
  // Padding of 1 on each side keeps the glyph in the middle; a centred glyph without padding would
  // move left of the text. The box is (11,21,109,59), so a 16 x 16 glyph starts at 11+(98-16)/2 =
  // 52 and 21+(38-16)/2 = 32.
  L->GlyphPadding()->SetRect(TRect(1, 1, 1, 1));
  L->SetBounds(TRect(10, 20, 110, 60));
  TRecordingRender Render;
  L->Draw(&Render);
  EXPECT_EQ(
      DrawCalls(Render),
      (std::vector<std::string>{"FillRectangle 10 20 110 60 FF000009",
                                "DrawText \"Hello\" (12,23,106,55) FF010203 taLeftJustify taVerticalCenter",
                                "FillRectangle 52 32 68 48 FF00FF00"}));
  // The state picks the drawable and the colour.
  L->SetStateIndex(1);
  // Without clearing, indexes 0 and 1 below would still name the calls of the first painting.
  Render.ClearLog();
  L->Draw(&Render);
  EXPECT_EQ(DrawCalls(Render)[0], "FillRectangle 10 20 110 60 FF000008");
  EXPECT_EQ(DrawCalls(Render)[1],
            "DrawText \"Hello\" (12,23,106,55) FF040506 taLeftJustify taVerticalCenter");
}

TEST_F(SkinnedLabel, TheDisabledColourServesOnlyADisabledLabelThatHasOne) {
  // The disabled colour is used if the label is disabled and that colour is not empty. In the
  // other rows the label falls back to the state's normal colour.
  struct TCase {
    const char* Title;
    Boolean Enabled;
    const char* Disabled;
    const char* Color;
  };
  const TCase Cases[] = {
      {"enabled with a disabled colour", true, R"( text_color_disabled="255 9 9 9")", "FF010203"},
      {"disabled with one", false, R"( text_color_disabled="255 9 9 9")", "FF090909"},
      {"disabled without one", false, "", "FF010203"},
      {"disabled, colour 0 counts as none", false, R"( text_color_disabled="0 0 0 0")", "FF010203"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Each row loads a new label, so a disabled colour from one row cannot carry over to the next.
    // With no text padding the text rectangle equals the bounds.
    auto L = LoadLabel(std::string(R"( text_color="255 1 2 3" text_size="10" text="t")") + Case.Disabled);
    L->SetEnabled(Case.Enabled);
    L->SetBounds(TRect(0, 0, 50, 20));
    TRecordingRender Render;
    L->Draw(&Render);
    // The whole list is compared, so this also proves that a label without a drawable or glyph
    // paints nothing besides its text.
    EXPECT_EQ(DrawCalls(Render), (std::vector<std::string>{std::string("DrawText \"t\" (0,0,50,20) ") +
                                                           Case.Color + " taLeftJustify taVerticalCenter"}));
  }
}

TEST_F(SkinnedLabel, TheTextsALabelAndAButtonShow) {
  // The text rows work together with the reading rules. An absent text_size reads as 0, which
  // hides the text. On one line the breaks are removed without a space in their place, so "a", "b"
  // and "c" become "abc". A multi-line label keeps its breaks and, with no vertical alignment
  // given, starts at the top.
  struct TCase {
    const char* Title;
    std::string View;
    std::vector<std::string> Drawn;
  };
  const std::string Colour = R"( text_color="255 1 2 3")";
  const TCase Cases[] = {
      {"no text_size: no text", Label(Colour + R"( text="Hi")"), {}},
      {"empty text: the preview text",
       Label(Colour + R"( text_size="9")"),
       {"DrawText \"Some long text in the label\" (0,0,80,30) FF010203 taLeftJustify taVerticalCenter"}},
      {"empty button text: nothing", Button(Colour + R"( text_size="9")"), {}},
      {"line breaks on one line",
       Label(Colour + R"( text_size="9" text="a&#13;&#10;b&#10;c")"),
       {"DrawText \"abc\" (0,0,80,30) FF010203 taLeftJustify taVerticalCenter"}},
      {"multi-line: word wrap, top",
       Label(Colour + R"( text_size="9" text="a&#10;b" wordwrap="1")"),
       {"DrawText \"a\nb\" (0,0,80,30) FF010203 taLeftJustify taAlignTop WordWrap"}},
      {"marquee: one line",
       Label(Colour + R"( text_size="9" text="a" marquee="1")"),
       {"DrawText \"a\" (0,0,80,30) FF010203 taLeftJustify taVerticalCenter"}},
      {"text hidden", Button(Colour + R"( text_size="9" text="a" text_visible="0")"), {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Buttons are loaded through the label type as well, as the test uses nothing beyond what the
    // label offers.
    auto L = LoadAs(Case.View);
    L->SetBounds(TRect(0, 0, 80, 30));
    TRecordingRender Render;
    L->Draw(&Render);
    EXPECT_EQ(DrawCalls(Render), Case.Drawn);
  }
  // Without a size the label measures to its padding only.
  auto L = LoadLabel(R"( text="Hi" text_padding="1 2 3 4")");
  // Left and right padding add up to 1+3 = 4, top and bottom to 2+4 = 6; the text itself adds
  // nothing.
  EXPECT_EQ(L->TextParams()->MeasureText(L->DisplayText(), TRect(0, 0, 80, 30), false), TSize(4, 6));
}

TEST_F(SkinnedLabel, TheGlyphRectangleFollowsTheAlignmentsAndSitsLeftOfAShownText) {
  // The glyph is aligned within the bounds less the glyph padding. A separate rule puts it at the
  // left edge, and it needs everything at once: both alignments centred, no padding at all and a
  // text that shows. The rows break one of these conditions at a time.
  struct TCase {
    const char* Title;
    TEKOTextHorzAlignment Horz;
    TEKOTextVertAlignment Vert;
    TRect Padding;
    Boolean TextVisible;
    const char* Text;
    TRect Glyph;  // the glyph is 16 x 16; bounds (10,20,110,60)
  };
  using H = TEKOTextHorzAlignment;
  using V = TEKOTextVertAlignment;
  // For "right, centre" the padded box is (12,23,106,55): the left edge is 106-16 = 90 and the top
  // is 23+(32-16)/2 = 31. In the odd box of 99 x 39 the halves of 83 and 23 are rounded down to 41
  // and 11, which gives (51,31).
  const TCase Cases[] = {
      {"centred, no text", H::Center, V::Center, TRect(), true, "", TRect(52, 32, 68, 48)},
      // A centred glyph with no padding goes left of a text that shows.
      {"centred beside a text", H::Center, V::Center, TRect(), true, "t", TRect(10, 32, 26, 48)},
      {"centred, text hidden", H::Center, V::Center, TRect(), false, "t", TRect(52, 32, 68, 48)},
      {"centred with padding", H::Center, V::Center, TRect(0, 0, 1, 0), true, "t", TRect(51, 32, 67, 48)},
      {"centred, top", H::Center, V::Top, TRect(), true, "t", TRect(52, 20, 68, 36)},
      {"left, bottom, padding", H::Left, V::Bottom, TRect(2, 3, 4, 5), true, "t", TRect(12, 39, 28, 55)},
      {"right, centre", H::Right, V::Center, TRect(2, 3, 4, 5), true, "t", TRect(90, 31, 106, 47)},
      // An odd remainder stays on the far side.
      {"centred in an odd box", H::Center, V::Center, TRect(0, 0, 1, 1), false, "", TRect(51, 31, 67, 47)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // The size is given because an absent one reads as 0, and then no text would be drawn.
    auto L = LoadLabel(R"( text_size="9")");
    // The text comes in as a forced preview. Setting an empty own text instead would bring up the
    // label's default preview text, and the rows without a text could not be built.
    L->SetPreviewText(UTF8ToString(Case.Text), true);
    L->Glyphs()->Add(ColorOf(0xFF00FF00u));
    L->SetGlyphAlign(Case.Horz);
    L->SetGlyphAlignVert(Case.Vert);
    L->GlyphPadding()->SetRect(Case.Padding);
    L->SetTextVisible(Case.TextVisible);
    L->SetBounds(TRect(10, 20, 110, 60));
    // The rectangle is checked twice, as calculated and as painted, so that the public calculation
    // and the drawing cannot drift apart.
    EXPECT_EQ(L->GlyphRect(L->Bounds()), Case.Glyph);
    TRecordingRender Render;
    L->Draw(&Render);
    // The glyph is painted last, after the text where there is one, so the last call is the
    // glyph's in each row.
    EXPECT_EQ(DrawCalls(Render).back(), "FillRectangle " + std::to_string(Case.Glyph.Left) + " " +
                                            std::to_string(Case.Glyph.Top) + " " +
                                            std::to_string(Case.Glyph.Right) + " " +
                                            std::to_string(Case.Glyph.Bottom) + " FF00FF00");
  }
}

TEST_F(SkinnedLabel, TheStatePicksTheGlyphClampedToTheList) {
  auto L = Make(u"l");
  L->Glyphs()->Add(ColorOf(0xFF000001u));
  L->Glyphs()->Add(ColorOf(0xFF000002u));
  // State 5 is past the end of a list of two, so the last glyph is used. A label with fewer glyphs
  // than states therefore still shows one.
  const std::pair<Integer, TAlphaColor> States[] = {{0, 0xFF000001u}, {1, 0xFF000002u}, {5, 0xFF000002u}};
  for (const auto& [State, Color] : States) {
    L->SetStateIndex(State);
    // The cast is valid because the glyphs added above are plain colours; glyphs read from a view
    // are textures.
    EXPECT_EQ(static_cast<TEKOColor*>(L->CurrentGlyph())->Value()->Resolve(), Color) << State;
  }
  // The largest of the three lists counts.
  EXPECT_EQ(L->GetMaxStateIndex(), 1);
  // Three text colours now outnumber the two glyphs and raise the highest index from 1 to 2. The
  // single skin added afterwards is the shortest list and does not lower it.
  L->TextColors()->Add(ColorOf(1));
  L->TextColors()->Add(ColorOf(2));
  L->TextColors()->Add(ColorOf(3));
  EXPECT_EQ(L->GetMaxStateIndex(), 2);
  L->Skins()->Add(ColorOf(1));
  EXPECT_EQ(L->GetMaxStateIndex(), 2);
}

TEST_F(SkinnedLabel, AHugeLabelWithAShadowPaintsOnlyWhatItsParentShows) {
  // The horizontal alignment is set to centre and the vertical one is centre by default. With
  // bounds symmetrical around zero the text is therefore placed around the parent's top left
  // corner, where part of it can be seen.
  auto Root = LoadAs<TEKOBaseControl>(Element(
      "SkinnedContainer", "",
      Label(R"( name="_l" text="Hi" text_size="12" text_color="255 1 1 1" shadow="255 0 0 0" shadowR="3")"
            R"( shadowX="1" shadowY="1" text_align="1")")));
  Root->SetBounds(TRect(0, 0, 200, 100));
  TEKOBaseControl* L = Root->Controls(0);
  // Each side is 2,000,000,000 long, which still fits a 32-bit integer. A shadow picture of that
  // size could not be allocated, so its extent has to come from the visible part.
  L->SetBounds(TRect(-1000000000, -1000000000, 1000000000, 1000000000));
  TRecordingRender Render;
  // Painting starts at the parent, because its area is what limits the child's picture.
  Root->Draw(&Render);
  // Just the picture's creation and drawing are kept: the first shows how much memory is asked
  // for, the second where the result lands.
  std::vector<std::string> Images;
  for (const std::string& Line : Render.Log())
    if (Line.starts_with("CreateImage") || Line.starts_with("DrawImage")) Images.push_back(Line);
  // The picture covers the parent's 200 x 100 pixels and lands on them.
  EXPECT_EQ(Images, (std::vector<std::string>{"CreateImage image1 200x100 afPremultiplied suReference",
                                              "DrawImage image1 (0,0,200,100) (0,0,200,100) 255"}));
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedLabel, AutoSizeWritesTheMeasuredSizeWithASecondNoticeOnlyWhenItChanged) {
  // The placement starts at 10 x 10, a size the text does not have, so that switching auto size on
  // must change it.
  auto L =
      LoadLabel(R"( name="_l" text="Hello" text_size="12" text_padding="1 2 3 4" placement_size="10 10")");
  L->SetBounds(TRect(0, 0, 10, 10));
  // The expected size comes from the same measuring routine instead of fixed numbers, so the test
  // does not depend on a font's metrics.
  const TSize Measured = L->TextParams()->MeasureText(u"Hello", L->Bounds(), false);
  // If the text happened to measure 10 x 10, the placement would not change and the second pair of
  // notices expected below would be absent.
  ASSERT_NE(Measured, TSize(10, 10));
  SetEKODesigner(&Designer);
  // The first notice sizes the placement: the size's own notice comes first, then the setter's.
  L->SetAutoSize(true);
  EXPECT_EQ(L->PlaceInfo()->Size()->GetSize(), Measured);
  EXPECT_EQ(Events,
            (std::vector<std::string>{"changed _l 0", "changed _l 2", "changed _l 0", "changed _l 2"}));
  // The same size again: one notice.
  Events.clear();
  // The horizontal alignment moves the text but does not change its measured size, so nothing is
  // written to the placement and no further pair follows.
  L->SetTextAlign(TEKOTextHorzAlignment::Right);
  EXPECT_EQ(Events, (std::vector<std::string>{"changed _l 0", "changed _l 2"}));
  // A new text: a new size, two notices, then the binder (none here).
  Events.clear();
  L->SetText(u"Hello, world");
  EXPECT_EQ(L->PlaceInfo()->Size()->GetSize(),
            L->TextParams()->MeasureText(u"Hello, world", L->Bounds(), false));
  // Two pairs of notices: one from the size that was written and one from the text setter.
  EXPECT_EQ(Events.size(), 4u);
  // Bottom-aligned text keeps the placement's height; only the width follows the text.
  L->SetTextAlignVert(TEKOTextVertAlignment::Bottom);
  // Changing the placement is itself a change that runs auto size. The height of 50 survives
  // because of the bottom alignment; otherwise the measured height would overwrite it at once.
  L->PlaceInfo()->Size()->SetHeight(50);
  EXPECT_EQ(L->PlaceInfo()->Size()->GetSize(),
            TSize(L->TextParams()->MeasureText(u"Hello, world", L->Bounds(), false).cx, 50));
  // Without auto size the placement is left alone.
  L->SetAutoSize(false);
  // With auto size still on, this size would be replaced by the measured one.
  L->PlaceInfo()->Size()->SetSize(TSize(7, 8));
  EXPECT_EQ(L->PlaceInfo()->Size()->GetSize(), TSize(7, 8));
}

TEST_F(SkinnedLabel, AutoSizeMeasuresWithWordWrapForAMultiLineLabel) {
  auto L = LoadLabel(R"( name="_l" text="one two three four five six" text_size="12" wordwrap="1")");
  // The width of 60 is what the words wrap at; the height of 10 does not limit the result.
  L->SetBounds(TRect(0, 0, 60, 10));
  L->SetAutoSize(true);
  const TSize S = L->PlaceInfo()->Size()->GetSize();
  EXPECT_EQ(S, L->TextParams()->MeasureText(L->Text(), TRect(0, 0, 60, 10), true));
  // Guards the test itself: wrapped text must be taller than the same text on one line. If both
  // heights were equal, the check above could not tell whether word wrap was used.
  EXPECT_GT(S.cy, L->TextParams()->MeasureText(L->Text(), TRect(0, 0, 60, 10), false).cy);
}

// While an element is read the label has no bounds: its auto size waits for the first change.
TEST_F(SkinnedLabel, ReadingAnAutoSizedLabelKeepsTheSizeOfTheFile) {
  auto L = LoadLabel(R"( name="_l" text="Hello" text_size="12" autosize="1" placement_size="33 44")");
  EXPECT_TRUE(L->AutoSize());
  // Measuring "Hello" during the load would replace the 33 x 44 from the view, and a view that is
  // just opened and saved would come out changed.
  EXPECT_EQ(L->PlaceInfo()->Size()->GetSize(), TSize(33, 44));
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedLabel, TheButtonsStateFollowsPressedHighlightedAndTheGroups) {
  // The last three columns are the drawable's index when the button is at rest, when it is pressed
  // and when it is highlighted.
  struct TCase {
    Integer Skins;
    Integer StateIndex;
    Integer Normal, Pressed, Highlighted;
  };
  // A group starts at group * stride; pressed adds 1, highlighted adds 2, and the result is capped
  // at n, the last index. The state index picks the group and is limited to the existing ones.
  // With nine skins n is 8, so 8 / 3 gives two groups: state 2 falls back to group 1, which starts
  // at 3. With two skins highlighted would be 2 and is capped at 1. A negative state such as -4
  // uses group 0.
  const TCase Cases[] = {
      // Nothing to show; then the result never passes n.
      {0, 0, -1, -1, -1},
      {1, 0, 0, 0, 0},
      {2, 0, 0, 1, 1},
      {3, 0, 0, 1, 2},
      // Four skins: n = 3, stride 3.
      {4, 0, 0, 1, 2},
      {4, 5, 0, 1, 2},
      // Five skins: n = 4, stride 2, two groups.
      {5, 0, 0, 1, 2},
      {5, 1, 2, 3, 4},
      {5, 9, 2, 3, 4},
      {5, -4, 0, 1, 2},
      // Six skins: n = 5, one group of five.
      {6, 1, 0, 1, 2},
      // Seven skins and more: stride 3, one group per three.
      {7, 1, 3, 4, 5},
      {7, 2, 3, 4, 5},
      {10, 2, 6, 7, 8},
      {9, 2, 3, 4, 5},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Skins) + " skins, state " + std::to_string(Case.StateIndex));
    auto B = Make<TEKOSkinnedButton>(u"b");
    // The text colours and glyphs stay empty, so the number of skins alone decides n.
    for (Integer I = 0; I < Case.Skins; ++I)
      B->Skins()->Add(ColorOf(0xFF000000u + I));
    B->SetStateIndex(Case.StateIndex);
    EXPECT_EQ(B->GetStateIndex(), Case.Normal);
    // Highlighting comes first and stays on during the press, so the pressed index below shows
    // that pressed wins over highlighted.
    B->SetHighlighted(true);
    EXPECT_EQ(B->GetStateIndex(), Case.Highlighted);
    B->MouseDown(1, 1);
    EXPECT_EQ(B->GetStateIndex(), Case.Pressed);
    // Moving the highlight away while the button is held must not change what it shows. After the
    // release neither flag is set, and the index is that of rest.
    B->SetHighlighted(false);
    EXPECT_EQ(B->GetStateIndex(), Case.Pressed);
    B->MouseUp();
    EXPECT_EQ(B->GetStateIndex(), Case.Normal);
  }
}

TEST_F(SkinnedLabel, TheButtonsMouseRunsTheClickFirstAndReportsEachStep) {
  auto B = Make<TEKOSkinnedButton>(u"b");
  THook Hook;
  B->SetInteractEvent(&Hook);
  // The handler logs the pressed flag at the moment it runs, which reveals whether the click comes
  // before or after the button is released.
  B->SetOnClick(
      TNotifyEvent([&](TObject*) { Note(std::string("click ") + (B->Pressed() ? "pressed" : "up")); }));
  SetEKODesigner(&Designer);
  B->MouseDown(3, 4);
  EXPECT_TRUE(B->Pressed());
  // Pressing down does not click. The interact event comes before the designer's notice, and the
  // flag is already set.
  EXPECT_EQ(Events, (std::vector<std::string>{"interact b", "changed b 0"}));
  Events.clear();
  B->MouseUp();
  EXPECT_FALSE(B->Pressed());
  // "click pressed" shows that the click handler runs while the button still counts as pressed.
  // The flag is dropped after that, and then the release is reported like the press.
  EXPECT_EQ(Events, (std::vector<std::string>{"click pressed", "interact b", "changed b 0"}));
  Events.clear();
  B->SetHighlighted(true);
  // The same value again is not a change, so the two calls together leave one pair of events.
  B->SetHighlighted(true);
  EXPECT_TRUE(B->Highlighted());
  EXPECT_EQ(Events, (std::vector<std::string>{"interact b", "changed b 0"}));
  // The button answers the mouse through the interface the design desktop asks for.
  EXPECT_NE(Supports<IEKOMouseAction>(static_cast<TObject*>(B.get())), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The label's own attributes, after the inherited ones and the text parameters.
TEST_F(SkinnedLabel, EachOwnAttributeIsReadWithItsDefaultAndWrittenByItsRule) {
  // Each row gives the attributes read and the lines expected after saving. Values outside their
  // range or equal to the default disappear on the way.
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Written;  // the label's own, in their order
  };
  // These two are written even at their default value; the label's other attributes appear when
  // they differ from it.
  const std::vector<std::string> Plain = {"autosize=0", "wordwrap=0"};
  // The order of the expected lines is the writer's, whatever order the attributes had when read.
  // A short glyph padding is filled with zeros, so "-1,2,-3" becomes "-1,2,-3,0". In the row with
  // a gap, glyph3 is lost because reading stops at the absent glyph2. An alignment of 7 is out of
  // range and reads as centre, which is not written.
  const TCase Cases[] = {
      {"nothing", "", Plain},
      {"the stored-only flags off",
       R"( animate_glyphs="0" clip_to_padding="0" hittest_by_text="0" text_visible="0")",
       {"animate_glyphs=0", "clip_to_padding=0", "autosize=0", "hittest_by_text=0", "text_visible=0",
        "wordwrap=0"}},
      {"the flags on as by default", R"( animate_glyphs="1" clip_to_padding="1" text_visible="1")", Plain},
      {"auto size and text",
       R"( autosize="1" text="Hi %artist%")",
       {"autosize=1", "text=Hi %artist%", "wordwrap=0"}},
      {"multi-line", R"( wordwrap="1")", {"autosize=0", "wordwrap=1"}},
      {"marquee", R"( marquee="1")", {"autosize=0", "wordwrap=0", "marquee=1"}},
      {"word wrap wins", R"( wordwrap="1" marquee="1")", {"autosize=0", "wordwrap=1"}},
      {"glyph alignments",
       R"( glyph_align="0" glyph_align_vert="2")",
       {"autosize=0", "wordwrap=0", "glyph_align=0", "glyph_align_vert=2"}},
      {"centred glyphs and bad ones", R"( glyph_align="1" glyph_align_vert="7")", Plain},
      {"glyph padding", R"( glyph_padding="1,2,3,4")", {"autosize=0", "wordwrap=0", "glyph_padding=1,2,3,4"}},
      {"zero glyph padding", R"( glyph_padding="0,0,0,0")", Plain},
      {"negative glyph padding, short",
       R"( glyph_padding="-1,2,-3")",
       {"autosize=0", "wordwrap=0", "glyph_padding=-1,2,-3,0"}},
      {"glyphs up to the first gap",
       R"( glyph0="0 0 4 4" glyph1="4 0 4 4" glyph1_opacity="128" glyph3="8 0 4 4")",
       {"autosize=0", "wordwrap=0", "glyph0=0 0 4 4", "glyph1=4 0 4 4", "glyph1_opacity=128"}},
      {"one glyph without index", R"( glyph="0 0 4 4")", {"autosize=0", "wordwrap=0", "glyph0=0 0 4 4"}},
      // An empty glyph is written, so that the ones after it keep their places.
      {"an empty glyph kept",
       R"( glyph0="0 0 0 0" glyph1="1 1 2 2")",
       {"autosize=0", "wordwrap=0", "glyph0=0 0 0 0", "glyph1=1 1 2 2"}},
      // Glyphs are textures only: a colour under a glyph's name is no glyph.
      {"no colour glyphs", R"( glyph0_color="255 1 2 3" glyph_color="255 1 2 3")", Plain},
  };
  // Prefixes that pick out the label's own lines. "text=" includes the equals sign so that
  // text_size, text_align and the other text parameters do not match, while "glyph" covers the
  // alignments, the padding and the indexed glyphs with their opacity.
  static const char* const Own[] = {"animate_glyphs",  "clip_to_padding", "autosize",
                                    "hittest_by_text", "text_visible",    "text=",
                                    "wordwrap",        "marquee",         "glyph"};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto L = LoadLabel(R"( name="_l")" + Case.Attributes);
    std::vector<std::string> Written;
    for (const std::string& Line : SavedAttributes(L.get()))
      for (const char* Name : Own)
        if (Line.starts_with(Name)) {
          // Taken once and then left, so a line cannot be counted twice if it matches two
          // prefixes.
          Written.push_back(Line);
          break;
        }
    EXPECT_EQ(Written, Case.Written);
    // Relies on the save made by SavedAttributes above, which leaves its result under this name;
    // the order of the two steps matters.
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    // Compares the whole documents, so a change in an inherited attribute or a text parameter,
    // which the prefix filter drops, is found too.
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
}

TEST_F(SkinnedLabel, TheOwnValuesReadReachTheLabelWithoutANotice) {
  TSpyController Controller;
  PutView(u"x",
          Label(R"( name="_l" binder="TrackTitle" text="%title%" autosize="1" glyph_align="2")"
                R"( glyph_align_vert="0" glyph_padding="1,2,3,4" hittest_by_text="0" glyph0="0 0 4 4")"));
  // Installed before the load, unlike in most tests here, so that what happens during reading is
  // recorded.
  SetEKODesigner(&Designer);
  // Loaded directly because the shared helper passes no controller, and without one there would be
  // nobody to apply a binder.
  auto L = TOwned<TEKOSkinnedLabel>(static_cast<TEKOSkinnedLabel*>(Load(u"x", &Controller).release()));
  // The text is stored as read: its binder is not applied.
  for (const std::string& Event : Events)
    EXPECT_FALSE(Event.starts_with("apply")) << Event;
  EXPECT_EQ(L->Text(), u"%title%");
  EXPECT_TRUE(L->AutoSize());
  EXPECT_FALSE(L->HitTestByText());
  EXPECT_EQ(L->GlyphAlign(), TEKOTextHorzAlignment::Right);
  EXPECT_EQ(L->GlyphAlignVert(), TEKOTextVertAlignment::Top);
  EXPECT_EQ(L->GlyphPadding()->Value(), TRect(1, 2, 3, 4));
  // An assertion, because the next line takes the first item and would be out of range on an empty
  // list.
  ASSERT_EQ(L->Glyphs()->Count(), 1);
  EXPECT_EQ(L->Glyphs()->GetItem(0)->ClassType(), TEKOTexture::StaticClass());
  // A text set afterwards is one the binder formats.
  Events.clear();
  L->SetText(u"%artist%");
  // The binder's call comes after all notices, including those of the resize that auto size makes
  // here, so it is the last event.
  EXPECT_EQ(Events.back(), "apply TrackTitle _l");
}

// The inherited attributes first, then the text parameters, then the label's own.
TEST_F(SkinnedLabel, TheTextParametersAreWrittenBetweenTheInheritedAttributesAndTheLabelsOwn) {
  // The animation attribute is given after the skin but saved before it, so the order is fixed by
  // the writer and not by the source. The vertical alignment is saved as 0, top, because a
  // word-wrapped label without one reads that way.
  auto L = LoadLabel(R"( name="_l" skin0="0 0 8 8" animation="0" text="t" text_size="10" wordwrap="1")");
  EXPECT_EQ(SavedAttributes(L.get()),
            (std::vector<std::string>{"name=_l", "animation=0", "skin0=0 0 8 8", "text_size=10",
                                      "text_align=0", "text_padding=0 0 0 0", "text_align_vert=0",
                                      "autosize=0", "text=t", "wordwrap=1"}));
}

TEST_F(SkinnedLabel, ViewsOfLabelsAndButtonsSurviveASaveAndReload) {
  // The first view covers named controls with many attributes, among them a colour by reference
  // and a glyph. The second covers nesting and elements with few or no attributes, where defaults
  // could creep into the saved form.
  const std::string Views[] = {
      Element(
          "SkinnedContainer", R"( name="_r" background_color="255 1 1 1")",
          Label(R"( name="_a" text="%title%" text_size="16" text_color0="@fg" text_color1="255 2 2 2")"
                R"( shadow="255 0 0 0" shadowR="2" shadowX="1" wordwrap="1" glyph0="0 0 8 8")") +
              Button(
                  R"( name="_b" skin0="0 0 8 8" skin1="8 0 8 8" text_visible="0" glyph_padding="1,1,1,1")")),
      Element(
          "SkinnedFloatContainer", "",
          Element("SkinnedContainer", "", Label(R"( marquee="1" typeface="3" autosize="1")")) + Button("")),
  };
  for (const std::string& View : Views) {
    SCOPED_TRACE(View);
    ExpectSavedAgainAlike(View);
  }
  // The element names are the player's.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedLabel"),
            TEKOSkinnedLabel::StaticClass());
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedButton"),
            TEKOSkinnedButton::StaticClass());
}

// Numbers at the limits from a view file paint and measure without overflow and in bounded memory.
TEST_F(SkinnedLabel, NumbersAtTheLimitsPaintAndMeasureWithoutHarm) {
  // The values are the largest and smallest 32-bit integers. Adding a padding or an offset of that
  // size to a coordinate would overflow, and the smallest one cannot even be negated. The first
  // row strains the text size and the shadow, the second the two paddings.
  const std::string Cases[] = {
      R"( text="Hi" text_size="2147483647" shadow="255 0 0 0" shadowR="2147483647" shadowX="2147483647")"
      R"( shadowY="-2147483648")",
      R"( text="Hi" text_size="30" text_padding="2147483647 -2147483648 2147483647 -2147483648" shadow="255 0 0 0")"
      R"( shadowR="3" glyph_padding="-2147483648,2147483647,-2147483648,2147483647")",
  };
  for (const std::string& Attributes : Cases) {
    SCOPED_TRACE(Attributes);
    auto L = LoadLabel(Attributes);
    L->Glyphs()->Add(ColorOf(0xFF00FF00u));
    L->SetBounds(TRect(0, 0, 120, 40));
    TRecordingRender Render;
    L->Draw(&Render);
    // Measures the text on one line; the change to multi-line below measures it again with word
    // wrap, because auto size is on by then.
    L->SetAutoSize(true);
    L->SetLayout(TEKOSkinnedLabelLayout::Multiline);
    // Each clip that was pushed has been popped again, even where the rectangles came out empty or
    // inverted. Beyond this the test asks that the calls return normally.
    EXPECT_EQ(Render.ClipDepth(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The text attributes, read and written through the label that holds them.
class TextParamsAttributes : public ::testing::Test, protected TViewFiles {
 protected:
  // Loads without a controller, and this fixture neither installs a designer nor sets up an event
  // list: it checks values and saved text, not notices.
  TOwned<TEKOSkinnedLabel> LoadLabel(const std::string& Attributes) {
    PutView(u"x", Element("SkinnedLabel", Attributes));
    return TOwned<TEKOSkinnedLabel>(static_cast<TEKOSkinnedLabel*>(Load(u"x").release()));
  }
  // The saved text attributes, in their order.
  std::vector<std::string> TextAttributes(const TEKOSkinnedLabel* Label) {
    // Prefixes, so "shadow" also covers its offsets and radius, "text_align" the vertical
    // alignment, and "text_color" the indexed colours and the disabled one. The label's own text
    // and text_visible match none of them.
    static const char* const Names[] = {"shadow",     "text_size",    "typeface",
                                        "text_align", "text_padding", "text_color"};
    std::vector<std::string> Result;
    for (const std::string& Line : SavedAttributes(Label))
      for (const char* Name : Names)
        if (Line.starts_with(Name)) {
          Result.push_back(Line);
          break;
        }
    return Result;
  }
  // What was saved reads back to an element that saves the same.
  void ExpectSavedReadsBackTheSame() {
    // Needs a save made beforehand, which TextAttributes does; calling this first would find no
    // saved view.
    auto Again = Load(u"saved");
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
};

TEST_F(TextParamsAttributes, EachAttributeIsReadWithItsDefaultAndWrittenByItsRule) {
  // The four lines written for every label, even at their defaults. The style, the colours and the
  // shadow are added when they hold something.
  const std::vector<std::string> Plain = {"text_size=0", "text_align=0", "text_padding=0 0 0 0",
                                          "text_align_vert=1"};
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Written;
  };
  // Texts that are not numbers and values out of range read as the default. A typeface of 9 is
  // 8+1, and since just the bits 1, 2 and 4 are known, 1 remains. A shadow counts as active with a
  // radius above 0 and a colour whose alpha is not 0; if it is not active, its offsets are dropped
  // along with it.
  const TCase Cases[] = {
      // A missing size reads as 0 and is written.
      {"nothing", "", Plain},
      {"bad texts", R"( text_size="x" typeface="q" text_align="5" text_padding="a" text_align_vert="-1")",
       Plain},
      {"layout and style",
       R"( text_size="14" typeface="7" text_align="2" text_padding="1 -2 3 4" text_align_vert="0")",
       {"text_size=14", "typeface=7", "text_align=2", "text_padding=1 -2 3 4", "text_align_vert=0"}},
      {"unknown style bits",
       R"( typeface="9")",
       {"text_size=0", "typeface=1", "text_align=0", "text_padding=0 0 0 0", "text_align_vert=1"}},
      {"short padding",
       R"( text_padding="5 6")",
       {"text_size=0", "text_align=0", "text_padding=5 6 0 0", "text_align_vert=1"}},
      // Indexed colours until the first gap.
      {"colours",
       R"( text_color0="255 1 1 1" text_color1="@fg" text_color3="255 3 3 3")",
       {"text_size=0", "text_align=0", "text_padding=0 0 0 0", "text_align_vert=1", "text_color0=255 1 1 1",
        "text_color1=@fg"}},
      // "text_color" alone is read as the one colour, and written indexed.
      {"one colour",
       R"( text_color="255 2 2 2")",
       {"text_size=0", "text_align=0", "text_padding=0 0 0 0", "text_align_vert=1", "text_color0=255 2 2 2"}},
      {"indexed ones win",
       R"( text_color="255 2 2 2" text_color0="255 4 4 4")",
       {"text_size=0", "text_align=0", "text_padding=0 0 0 0", "text_align_vert=1", "text_color0=255 4 4 4"}},
      {"disabled colour",
       R"( text_color_disabled="@dim")",
       {"text_size=0", "text_align=0", "text_padding=0 0 0 0", "text_align_vert=1",
        "text_color_disabled=@dim"}},
      {"empty disabled colour", R"( text_color_disabled="0 0 0 0")", Plain},
      // Only an active shadow is written.
      {"shadow",
       R"( shadow="255 0 0 0" shadowX="3" shadowY="-1" shadowR="2")",
       {"shadow=255 0 0 0", "shadowX=3", "shadowY=-1", "shadowR=2", "text_size=0", "text_align=0",
        "text_padding=0 0 0 0", "text_align_vert=1"}},
      {"shadow without radius", R"( shadow="255 0 0 0" shadowX="3")", Plain},
      {"negative radius", R"( shadow="255 0 0 0" shadowR="-4")", Plain},
      {"switched-off shadow colour", R"( shadow="0 1 2 3" shadowR="2")", Plain},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto L = LoadLabel(R"( name="_l")" + Case.Attributes);
    EXPECT_EQ(TextAttributes(L.get()), Case.Written);
    ExpectSavedReadsBackTheSame();
  }
}

// Empty colours at the end of the list are left out; one before a colour that is written is
// written as 0, so that every colour reads back at its own index (the list is read up to the
// first missing one) and a second save writes the same.
TEST_F(TextParamsAttributes, EmptyColoursAreLeftOutOnlyAtTheEndOfTheList) {
  // ReadBack is the number of colours in the list after loading what was saved.
  struct TCase {
    const char* Title;
    std::string Attributes;
    std::vector<std::string> Written;
    Integer ReadBack;
  };
  // In the second row three colours are read, but the two empty ones at the end are not saved, so
  // one comes back. In the first row the empty colour stays: without it, reading would stop at
  // index 0 and the real colour at index 1 would be lost.
  const TCase Cases[] = {
      {"a gap kept",
       R"( text_color0="0 0 0 0" text_color1="255 1 1 1")",
       {"text_color0=0 0 0 0", "text_color1=255 1 1 1"},
       2},
      {"trailing ones left out",
       R"( text_color0="255 1 1 1" text_color1="0 0 0 0" text_color2="0 0 0 0")",
       {"text_color0=255 1 1 1"},
       1},
      {"only empty ones", R"( text_color0="0 0 0 0")", {}, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto L = LoadLabel(R"( name="_l")" + Case.Attributes);
    std::vector<std::string> Colours;
    // The prefix would also match the disabled colour, but none of the rows sets one.
    for (const std::string& Line : TextAttributes(L.get()))
      if (Line.starts_with("text_color")) Colours.push_back(Line);
    EXPECT_EQ(Colours, Case.Written);
    auto Again = Load(u"saved");
    // Counted on the reloaded label, as the saved lines alone do not prove that reading stops
    // where it should.
    EXPECT_EQ(static_cast<TEKOSkinnedLabel*>(Again.get())->TextColors()->Count(), Case.ReadBack);
    ExpectSavedReadsBackTheSame();
  }
}

TEST_F(TextParamsAttributes, TheValuesReadReachTheParameters) {
  // Nearly every value differs from its default and from its neighbours, so an attribute that is
  // skipped or stored in the wrong place shows up.
  auto L =
      LoadLabel(R"( text_size="14" typeface="6" text_align="1" text_padding="1 2 3 4" text_align_vert="2")"
                R"( text_color0="255 1 1 1" text_color1="255 2 2 2" text_color_disabled="255 9 9 9")"
                R"( shadow="@shade" shadow_opacity="128" shadowX="-2" shadowY="5" shadowR="7")");
  TEKOTextParams* P = L->TextParams();
  EXPECT_EQ(P->TextSize(), 14);
  // A typeface of 6 is 2+4, which gives italic and underline together.
  EXPECT_EQ(P->TypefaceStyle(), (TEKOFontStyles{TEKOFontStyle::Italic, TEKOFontStyle::Underline}));
  EXPECT_EQ(P->TextAlign(), TEKOTextHorzAlignment::Center);
  EXPECT_EQ(P->TextAlignVert(), TEKOTextVertAlignment::Bottom);
  EXPECT_EQ(P->TextPadding()->Value(), TRect(1, 2, 3, 4));
  EXPECT_EQ(P->TextColor(1), 0xFF020202u);
  EXPECT_EQ(P->TextColorDisabled()->Resolve(), 0xFF090909u);
  // The "@" marks a colour by reference; it is removed on reading, and the name is kept beside an
  // opacity of its own.
  EXPECT_EQ(P->TextShadow()->Color()->ReferenceName(), u"shade");
  EXPECT_EQ(P->TextShadow()->Color()->Opacity(), 128);
  EXPECT_EQ(P->TextShadow()->OffsetX(), -2);
  EXPECT_EQ(P->TextShadow()->OffsetY(), 5);
  EXPECT_EQ(P->TextShadow()->Radius(), 7);
}

TEST_F(TextParamsAttributes, FilerPartsNarrowedToColoursReadAndWriteOnlyTheColours) {
  // Holds something for each kind of attribute, so each part that must be left out has a value
  // that could slip through.
  const std::string All =
      R"( name="_l" text_size="14" typeface="1" text_align="2" text_padding="1 1 1 1")"
      R"( text_color0="255 1 1 1" text_color_disabled="255 9 9 9" shadow="255 0 0 0" shadowR="2")"
      R"( text="Hi" wordwrap="1" glyph0="0 0 4 4")";
  // Set before the load, because the filer's parts decide during reading which attributes are
  // looked at.
  Filer.SetParts(TEKOSkinFilerParts{sfpColors});
  auto L = LoadLabel(All);
  // Everything else keeps the values of a new label.
  EXPECT_EQ(L->TextColors()->Count(), 1);
  EXPECT_FALSE(L->TextColorDisabled()->IsEmpty());
  // The start value of 24 and not 0: a part that is switched off is not read at all, so the rule
  // that an absent size becomes 0 does not apply either.
  EXPECT_EQ(L->TextSize(), 24);
  EXPECT_TRUE(L->TypefaceStyle().Empty());
  EXPECT_EQ(L->TextAlign(), TEKOTextHorzAlignment::Left);
  EXPECT_EQ(L->TextShadow()->Radius(), 0);
  EXPECT_TRUE(L->Text().empty());
  EXPECT_EQ(L->Layout(), TEKOSkinnedLabelLayout::SingleLine);
  EXPECT_EQ(L->Glyphs()->Count(), 0);

  Filer.SetParts(EKOAllSkinFilerParts);
  // Loaded with all parts on, so that the label really holds the values which the narrowed save
  // has to leave out.
  auto Full = LoadLabel(All);
  Filer.SetParts(TEKOSkinFilerParts{sfpColors});
  // Even the name is left out. The shadow is missing as well although it has a colour, so it does
  // not belong to the colours part.
  EXPECT_EQ(SavedAttributes(Full.get()),
            (std::vector<std::string>{"text_color0=255 1 1 1", "text_color_disabled=255 9 9 9"}));
  Filer.SetParts(EKOAllSkinFilerParts);
}

TEST_F(TextParamsAttributes, TheLayoutIsReadFirstAndDecidesWhereATextWithoutAVerticalAlignmentSits) {
  // The default vertical alignment depends on the layout: top for multi-line, centre for the other
  // two. The text parameters can therefore be read just after the layout is known; in the reverse
  // order a word-wrapped text would be centred.
  struct TCase {
    const char* Title;
    std::string Attributes;
    TEKOSkinnedLabelLayout Layout;
    TEKOTextVertAlignment Vert;
  };
  using L = TEKOSkinnedLabelLayout;
  using V = TEKOTextVertAlignment;
  // An alignment given in the view wins over that default: value 1 centres a multi-line label and
  // value 2 puts a marquee at the bottom. A word wrap of 0 counts as off and leaves the marquee in
  // force.
  const TCase Cases[] = {
      {"single line", "", L::SingleLine, V::Center},
      {"multi-line sits at the top", R"( wordwrap="1")", L::Multiline, V::Top},
      {"multi-line as the file says", R"( wordwrap="1" text_align_vert="1")", L::Multiline, V::Center},
      {"marquee", R"( marquee="1")", L::Marquee, V::Center},
      {"word wrap wins over marquee", R"( wordwrap="1" marquee="1")", L::Multiline, V::Top},
      {"no word wrap", R"( wordwrap="0" marquee="1" text_align_vert="2")", L::Marquee, V::Bottom},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Label = LoadLabel(Case.Attributes);
    EXPECT_EQ(Label->Layout(), Case.Layout);
    EXPECT_EQ(Label->TextAlignVert(), Case.Vert);
  }
}

}  // namespace
