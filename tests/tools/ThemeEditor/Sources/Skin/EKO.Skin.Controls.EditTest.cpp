// The skinned edit: its start values and setters' reports, what it paints on a recording render,
// its attributes read and written (with the filer's parts, the order of the layout attributes
// and the fixed size of an element without "text_size", whatever the screen's DPI), and whole
// views of edits that survive a save and reload.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/win/Gdi.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::MakeControl;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// Stands in for the designer and keeps a log of the change reports, which tests compare as plain
// strings. Its reference count methods return a constant, so no interface reference can free it:
// the fixture that holds it decides how long it lives.
class TRecordingDesigner : public IEKODesigner {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void Changed(TEKOBaseControl* Control, TEKOChangeKind Kind) override {
    // The kind is logged as its number, so "changed e 2" depends on the order of the values in
    // TEKOChangeKind. Reordering them changes the expected texts.
    Events.push_back("changed " + Utf8(Control->ID()) + " " + std::to_string(Kind));
  }
  Boolean IsCurrent(TEKOBaseControl*) override { return false; }
  std::vector<std::string> Events;
};

// Wraps the attributes in one edit element. Callers start a non-empty string with a blank, and
// pass an empty one for an element without attributes.
std::string Edit(const std::string& Attributes) {
  return Element("SkinnedEdit", Attributes);
}

// The screen's DPI for one scope, back at the default afterwards.
class TScreenDpiScope {
 public:
  // Only the DPI differs from the default surface. The destructor sets the default again rather
  // than the surface found on entry, so these scopes do not nest: leaving an inner one would also
  // end the outer one's DPI.
  explicit TScreenDpiScope(Integer Dpi) { SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, Dpi); }
  ~TScreenDpiScope() { SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi); }
  // A copy would reset the screen a second time, possibly while another scope still needs its DPI.
  TScreenDpiScope(const TScreenDpiScope&) = delete;
  TScreenDpiScope& operator=(const TScreenDpiScope&) = delete;
};

class SkinnedEdit : public ::testing::Test, protected TViewFiles {
 protected:
  // Runs after the test body, even when an assertion has failed, and before the fixture's members
  // are destroyed. The global designer pointer is therefore cleared while Designer still exists.
  void TearDown() override { SetEKODesigner(nullptr); }

  // Builds an edit without reading any attributes, so it shows the start values. These can differ
  // from what a view gives: the text size starts at 0, while an element without "text_size" reads
  // as 12.
  TOwned<TEKOSkinnedEdit> Make(const UnicodeString& ID) { return MakeControl<TEKOSkinnedEdit>(&Skin, ID); }
  // Stores a one-element view as "x", replacing the last one, and loads it back. The cast is
  // unchecked and holds because Edit makes the root element an edit; release hands the ownership
  // over to the typed pointer.
  TOwned<TEKOSkinnedEdit> LoadEdit(const std::string& Attributes) {
    PutView(u"x", Edit(Attributes));
    TOwned<TEKOBaseControl> Root = Load(u"x");
    return TOwned<TEKOSkinnedEdit>(static_cast<TEKOSkinnedEdit*>(Root.release()));
  }

  TRecordingDesigner Designer;
};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedEdit, StartValuesAndTheSettersReportsOnlyRealChanges) {
  auto Control = Make(u"e");
  EXPECT_EQ(Control->TextAlign(), TEKOTextHorzAlignment::Left);
  EXPECT_EQ(Control->TextAlignVert(), TEKOTextVertAlignment::Center);
  EXPECT_FALSE(Control->GetWordWrap());
  EXPECT_TRUE(Control->PreviewText().empty());
  EXPECT_TRUE(Control->TextColor()->IsEmpty());
  EXPECT_EQ(Control->TextPadding()->Value(), TRect(0, 0, 0, 0));

  SetEKODesigner(&Designer);
  // A placement change reaches the designer as the base reports one.
  const std::vector<std::string> Once = {"changed e 0", "changed e 2"};
  // One step on the shared control, with the exact reports it must cause. An empty list means the
  // designer hears nothing.
  struct TCase {
    const char* Title;
    std::function<void()> Act;
    std::vector<std::string> Report;
  };
  TEKOSkinColor Red;
  Red.SetColor(0xFFFF0000u);
  TOXCRect Padding;
  Padding.SetRect(TRect(1, 2, 3, 4));
  // The rows run in order on one control and build on each other. "same align" is silent only
  // because the row before it set Right. The size goes from 20 to 0 for -3, which is a change, but
  // -8 also becomes 0 and reports nothing. The selection colour and the last row change an object
  // the control owns, without calling a setter of the control, and must still be reported.
  const TCase Cases[] = {
      {"align", [&] { Control->SetTextAlign(TEKOTextHorzAlignment::Right); }, Once},
      {"same align", [&] { Control->SetTextAlign(TEKOTextHorzAlignment::Right); }, {}},
      {"align vert", [&] { Control->SetTextAlignVert(TEKOTextVertAlignment::Bottom); }, Once},
      {"same align vert", [&] { Control->SetTextAlignVert(TEKOTextVertAlignment::Bottom); }, {}},
      {"unknown ordinal", [&] { Control->SetTextAlign(static_cast<TEKOTextHorzAlignment>(5)); }, {}},
      {"size", [&] { Control->SetTextSize(20); }, Once},
      {"negative size", [&] { Control->SetTextSize(-3); }, Once},
      {"negative size again", [&] { Control->SetTextSize(-8); }, {}},
      {"preview text", [&] { Control->SetPreviewText(u"abc"); }, Once},
      {"same preview text", [&] { Control->SetPreviewText(u"abc"); }, {}},
      {"text colour", [&] { Control->SetTextColor(&Red); }, Once},
      {"disabled colour", [&] { Control->SetTextColorDisabled(&Red); }, Once},
      {"selection colour", [&] { Control->SelectionColor()->SetReference(u"accent"); }, Once},
      {"padding", [&] { Control->SetTextPadding(&Padding); }, Once},
      {"padding side", [&] { Control->TextPadding()->SetLeft(9); }, Once},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // Drops the reports of the row before, so that the comparison sees this step alone.
    Designer.Events.clear();
    Case.Act();
    EXPECT_EQ(Designer.Events, Case.Report);
  }
  // The out-of-range ordinal 5 left Right in place, and both negative sizes ended at 0.
  EXPECT_EQ(Control->TextAlign(), TEKOTextHorzAlignment::Right);
  EXPECT_EQ(Control->TextSize(), 0);
  EXPECT_EQ(Control->TextColor()->Resolve(), 0xFFFF0000u);
  // The colours and the padding are copied: the control keeps its own objects.
  EXPECT_NE(Control->TextColor(), &Red);
  // The setter copied (1, 2, 3, 4), then SetLeft(9) on the control's own padding replaced the
  // first side only.
  EXPECT_EQ(Control->TextPadding()->Value(), TRect(9, 2, 3, 4));
}

TEST_F(SkinnedEdit, PublishedPropertiesGoThroughTheSetters) {
  auto Control = Make(u"e");
  EXPECT_EQ(GetEnumProp(Control.get(), u"TextAlignVert"), u"Center");
  SetEnumProp(Control.get(), u"TextAlign", u"Center");
  EXPECT_EQ(Control->TextAlign(), TEKOTextHorzAlignment::Center);
  // The vertical ordinals are 0 to 2, so 3 is one past the end. Through the property this throws
  // and leaves Center, whereas the horizontal setter called directly ignores a bad ordinal without
  // an exception.
  EXPECT_THROW(SetOrdProp(Control.get(), u"TextAlignVert", 3), Exception);
  EXPECT_EQ(Control->TextAlignVert(), TEKOTextVertAlignment::Center);
  // A raw write to the field would leave -1; the 0 shows that the property goes through the
  // clamping setter.
  SetOrdProp(Control.get(), u"TextSize", -1);
  EXPECT_EQ(Control->TextSize(), 0);
  // Reading an object property gives the control's own object, not a copy, so changes made through
  // it reach the control.
  EXPECT_EQ(GetObjectProp(Control.get(), u"TextPadding"), Control->TextPadding());
  EXPECT_EQ(GetObjectProp(Control.get(), u"SelectionColor"), Control->SelectionColor());
  TEKOSkinColor Blue;
  Blue.SetColor(0xFF0000FFu);
  SetObjectProp(Control.get(), u"TextColorDisabled", &Blue);
  EXPECT_EQ(Control->TextColorDisabled()->Resolve(), 0xFF0000FFu);
  EXPECT_NE(Control->TextColorDisabled(), &Blue);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedEdit, PaintsTheBackgroundThenThePreviewTextInsideThePadding) {
  // Colours are written as alpha, red, green, blue: "255 1 2 3" is painted as FF010203. The
  // disabled colour would show as FF090909, so a paint that used it could not pass unnoticed.
  auto Control =
      LoadEdit(R"( background_color="255 0 0 9" text_color="255 1 2 3" text_color_disabled="255 9 9 9")"
               R"( text_padding="2 3 4 5" text_size="14")");
  // The padding 2 3 4 5 is taken off left, top, right and bottom: 10 + 2, 20 + 3, 110 - 4 and 60 -
  // 5 give the text box (12,23,106,55). The background still fills the whole bounds.
  Control->SetBounds(TRect(10, 20, 110, 60));
  struct TCase {
    const char* Title;
    TEKOTextHorzAlignment Horz;
    TEKOTextVertAlignment Vert;
    Boolean Enabled;
    const char* Alignments;
  };
  const TCase Cases[] = {
      {"left centre", TEKOTextHorzAlignment::Left, TEKOTextVertAlignment::Center, true,
       "taLeftJustify taVerticalCenter"},
      {"centre top", TEKOTextHorzAlignment::Center, TEKOTextVertAlignment::Top, true, "taCenter taAlignTop"},
      {"right bottom", TEKOTextHorzAlignment::Right, TEKOTextVertAlignment::Bottom, true,
       "taRightJustify taAlignBottom"},
      // A disabled edit still paints with TextColor.
      {"disabled", TEKOTextHorzAlignment::Left, TEKOTextVertAlignment::Center, false,
       "taLeftJustify taVerticalCenter"},
  };
  Control->SetPreviewText(u"Hello");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    Control->SetTextAlign(Case.Horz);
    Control->SetTextAlignVert(Case.Vert);
    Control->SetEnabled(Case.Enabled);
    // A new render for each row, so the list holds one paint only. Comparing the whole list also
    // fixes the order, background first, and rules out extra drawing.
    TRecordingRender Render;
    Control->Draw(&Render);
    EXPECT_EQ(Render.Drawn(),
              (std::vector<std::string>{
                  "FillRectangle 10 20 110 60 FF000009",
                  std::string("DrawText \"Hello\" (12,23,106,55) FF010203 ") + Case.Alignments}));
  }
}

TEST_F(SkinnedEdit, WithoutTextOrSizeOnlyTheBackgroundShows) {
  struct TCase {
    const char* Title;
    const char* Preview;
    std::string Attributes;
  };
  // Each row takes away one condition for the text and keeps the other: an empty text with a size
  // of 14, then "Hello" with a size of 0 or one that is clamped to 0.
  const TCase Cases[] = {
      // No binder has given it a text.
      {"no binder", "", R"( text_size="14")"},
      {"size 0", "Hello", R"( text_size="0")"},
      {"negative size", "Hello", R"( text_size="-5")"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Control = LoadEdit(R"( background_color="255 0 0 9" text_color="255 1 2 3")" + Case.Attributes);
    Control->SetPreviewText(UTF8ToString(Case.Preview));
    Control->SetBounds(TRect(0, 0, 50, 20));
    TRecordingRender Render;
    Control->Draw(&Render);
    EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 0 0 50 20 FF000009"}));
  }
}

TEST_F(SkinnedEdit, AHugePaddingPaintsNothingAndDoesNotOverflow) {
  // Horizontally the box runs from 2147483647 to 50 - 2147483647, so right lies far left of left.
  // The bottom, 20 + 2147483648, does not fit a 32-bit integer and would overflow in plain
  // arithmetic. No background colour is given, so anything drawn would be the text.
  auto Control = LoadEdit(R"( text_padding="2147483647 -2147483648 2147483647 -2147483648" text_size="12")");
  Control->SetPreviewText(u"x");
  Control->SetBounds(TRect(0, 0, 50, 20));
  TRecordingRender Render;
  Control->Draw(&Render);
  // The text box is turned inside out: the render is asked, and draws nothing.
  EXPECT_TRUE(Render.Drawn().empty());
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedEdit, AttributesAreReadWithTheirDefaultsAndWrittenBack) {
  struct TCase {
    const char* Title;
    std::string Attributes;
    TEKOTextHorzAlignment Horz;
    TEKOTextVertAlignment Vert;
    TRect Padding;
    Integer Size;
    std::vector<std::string> Written;  // after the name
  };
  // The layout attributes are written even at their defaults, in this order. Only the colours are
  // left out when empty.
  const std::vector<std::string> Plain = {"text_padding=0 0 0 0", "text_align=0", "text_align_vert=1",
                                          "text_size=12"};
  // Bad input is handled in two ways. An alignment out of range falls back to its default instead
  // of the nearest value: "-1" for the vertical one gives Center, not Top. A negative size is a
  // readable number and becomes 0, while "big" is not a number and gives 12. Sides missing from a
  // short padding are 0.
  const TCase Cases[] = {
      {"nothing", "", TEKOTextHorzAlignment::Left, TEKOTextVertAlignment::Center, TRect(), 12, Plain},
      {"bad texts", R"( text_align="x" text_align_vert="7" text_padding="a b" text_size="big")",
       TEKOTextHorzAlignment::Left, TEKOTextVertAlignment::Center, TRect(), 12, Plain},
      {"negative alignment", R"( text_align="-1" text_align_vert="-1")", TEKOTextHorzAlignment::Left,
       TEKOTextVertAlignment::Center, TRect(), 12, Plain},
      {"all layout",
       R"( text_align="2" text_align_vert="0" text_padding="1 -2 3 4" text_size="30")",
       TEKOTextHorzAlignment::Right,
       TEKOTextVertAlignment::Top,
       TRect(1, -2, 3, 4),
       30,
       {"text_padding=1 -2 3 4", "text_align=2", "text_align_vert=0", "text_size=30"}},
      {"short padding, size 0",
       R"( text_padding="5 6" text_size="0" text_align_vert="2")",
       TEKOTextHorzAlignment::Left,
       TEKOTextVertAlignment::Bottom,
       TRect(5, 6, 0, 0),
       0,
       {"text_padding=5 6 0 0", "text_align=0", "text_align_vert=2", "text_size=0"}},
      {"negative size",
       R"( text_size="-4")",
       TEKOTextHorzAlignment::Left,
       TEKOTextVertAlignment::Center,
       TRect(),
       0,
       {"text_padding=0 0 0 0", "text_align=0", "text_align_vert=1", "text_size=0"}},
      // The colours come first and only when not empty; an empty one is left out.
      {"colours",
       R"( text_color="255 1 2 3" text_color_disabled="@dim" selection_color="0 0 0 0")",
       TEKOTextHorzAlignment::Left,
       TEKOTextVertAlignment::Center,
       TRect(),
       12,
       {"text_color=255 1 2 3", "text_color_disabled=@dim", "text_padding=0 0 0 0", "text_align=0",
        "text_align_vert=1", "text_size=12"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    auto Control = LoadEdit(R"( name="_e")" + Case.Attributes);
    EXPECT_EQ(Control->TextAlign(), Case.Horz);
    EXPECT_EQ(Control->TextAlignVert(), Case.Vert);
    EXPECT_EQ(Control->TextPadding()->Value(), Case.Padding);
    EXPECT_EQ(Control->TextSize(), Case.Size);
    std::vector<std::string> Expected = {"name=_e"};
    Expected.insert(Expected.end(), Case.Written.begin(), Case.Written.end());
    EXPECT_EQ(SavedAttributes(Control.get()), Expected);
    // What was written reads back to the same element.
    auto Again = Load(u"saved");
    // Saving the reloaded element must give an equal document, so values that were clamped or
    // defaulted on the first read do not shift again.
    TEKOBaseControl::SaveView(&Filer, u"again", Again.get());
    EXPECT_TRUE(Document(u"saved")->Equals(Document(u"again").get()));
  }
}

TEST_F(SkinnedEdit, TheFilerPartsChooseTheAttributeGroups) {
  const std::string Attributes =
      R"( name="_e" text_color="255 1 2 3" text_align="1" text_padding="1 1 1 1" text_size="20")";
  struct TCase {
    const char* Title;
    TEKOSkinFilerParts Parts;
    std::vector<std::string> Written;
  };
  // Each row allows one group. The name is in none of the lists although the element has one, so a
  // partial save does not write it.
  const TCase Cases[] = {
      {"colours", TEKOSkinFilerParts{sfpColors}, {"text_color=255 1 2 3"}},
      {"fonts", TEKOSkinFilerParts{sfpFonts}, {"text_size=20"}},
      {"other", TEKOSkinFilerParts{sfpOther}, {"text_padding=1 1 1 1", "text_align=1", "text_align_vert=1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    // The row before left the filer narrowed. Loading with all parts first gives the edit every
    // value, so what is missing from the save was held back by the save itself.
    Filer.SetParts(EKOAllSkinFilerParts);
    auto Control = LoadEdit(Attributes);
    Filer.SetParts(Case.Parts);
    EXPECT_EQ(SavedAttributes(Control.get()), Case.Written);
    // Reading with the same parts leaves the other groups at their start values.
    auto Narrow = LoadEdit(Attributes);
    EXPECT_EQ(Narrow->TextColor()->IsEmpty(), !Case.Parts.Contains(sfpColors));
    // Without the fonts part the size is 0, not 12: the attribute is not read at all, so its
    // default for a missing value does not apply either.
    EXPECT_EQ(Narrow->TextSize(), Case.Parts.Contains(sfpFonts) ? 20 : 0);
    EXPECT_EQ(Narrow->TextAlign(),
              Case.Parts.Contains(sfpOther) ? TEKOTextHorzAlignment::Center : TEKOTextHorzAlignment::Left);
  }
  Filer.SetParts(EKOAllSkinFilerParts);
}

// A missing size is a fixed 12 pixels, not the default font's height on the machine that reads
// it: a screen of 144 DPI would otherwise write 18.
TEST_F(SkinnedEdit, AMissingTextSizeReadsAndWritesTwelveAtEveryScreenDpi) {
  // At 96 DPI alone a scaled size would go unnoticed, as it would be 12 there too; at 144 and 192
  // it would be 18 and 24.
  for (const Integer Dpi : {96, 144, 192}) {
    SCOPED_TRACE(Dpi);
    // Set before the load and kept until after the save, since neither may depend on the DPI.
    TScreenDpiScope Screen(Dpi);
    auto Control = LoadEdit(R"( name="_e")");
    EXPECT_EQ(Control->TextSize(), 12);
    // The size is the last attribute written, so back() picks it out.
    EXPECT_EQ(SavedAttributes(Control.get()).back(), "text_size=12");
  }
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinnedEdit, ViewsWithEditsSurviveASaveAndReload) {
  // The first view has named edits side by side. The second nests one edit a level deeper and adds
  // one without attributes, all unnamed.
  const std::string Views[] = {
      Element("SkinnedContainer", R"( name="_r" background_color="255 1 1 1")",
              Edit(R"( name="_a" skin="0 0 8 8" text_color="@text" text_align="1" text_size="16")") +
                  Edit(R"( name="_b" text_padding="1 2 3 4" selection_color="255 0 0 255")")),
      Element(
          "SkinnedFloatContainer", "",
          Element("SkinnedContainer", "", Edit(R"( text_align_vert="2" text_color_disabled="128 5 5 5")")) +
              Edit("")),
  };
  for (const std::string& View : Views) {
    SCOPED_TRACE(View);
    ExpectSavedAgainAlike(View);
    // Counts the direct children of the root element, two in both views, so an edit dropped there
    // is noticed. The edit inside the inner container is not part of this count.
    EXPECT_EQ(Document(u"y")->GetSubNode(0)->Count(), Document(u"x")->GetSubNode(0)->Count());
  }
  // The edit's element name is the player's.
  EXPECT_EQ(TEKOBaseControl::FindControlClass(u"com.orvo.skinengine.controls.SkinnedEdit"),
            TEKOSkinnedEdit::StaticClass());
}

}  // namespace
