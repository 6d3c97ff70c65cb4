// The palette's component infos: the entries in the designer's order with their control classes,
// glyph names and glyphs (compiled into this program by eko_skin_add_resources), the glyph name's
// rule and its error, the first look each entry gives a control just made, the refusal of a
// control of another class, and a golden of the thirteen glyphs side by side.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.Classes.h"
#include "platform/win/Resources.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.ComponentInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

namespace {

using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// Classes whose names the glyph rule has to judge: one of another family, one whose "TEKO" is in
// lower case, one too short to hold the prefix at all.
class TForeignKnob : public TObject {
  // The second argument is the class name seen at run time, and the glyph rule works on that text
  // rather than on the C++ identifier.
  OXC_CLASS_NAMED(TForeignKnob, u"TOrvoKnob", TObject)
};
class TLowerCaseDial : public TObject {
  OXC_CLASS_NAMED(TLowerCaseDial, u"tekoSkinnedDial", TObject)
};
class TShortName : public TObject {
  OXC_CLASS_NAMED(TShortName, u"TEK", TObject)
};

// An entry over any class, for the rule of the glyph name.
class TTestComponentInfo : public TEKOComponentInfoBaseControl {
 public:
  explicit TTestComponentInfo(TClass AClass) : FClass(AClass) {}
  // A fixed name, so that the error raised for an unsuitable control class can be recognised by
  // it.
  UnicodeString ClassName() const override { return u"TTestComponentInfo"; }
  TClass GetControlClass() const override { return FClass; }
  // Does nothing, as this entry is only asked for glyph names and glyphs and never has to set up a
  // control.
  void Initialize(TEKOBaseControl*) const override {}

 private:
  TClass FClass;
};

class ComponentInfos : public ::testing::Test, protected TViewFiles {
 protected:
  // A control of the entry's class as the designer makes it, initialised by the entry.
  TOwned<TEKOBaseControl> NewControl(TEKOComponentInfoClass Info) {
    // Created from the class reference alone and without a parent, so the result has exactly the
    // type the entry names and the caller is its only owner.
    TOwned<TEKOBaseControl> Control = TEKOBaseControl::CreateOfClass(Info->GetControlClass(), &Skin, nullptr);
    Info->Initialize(Control.get());
    return Control;
  }
  template <class T>
  TOwned<T> NewControlAs(TEKOComponentInfoClass Info) {
    // Creates through the base type, checks that the control really is a T, or derived from it,
    // and then moves the ownership into a typed owner. The release hands the object over, so it is
    // never held by two owners.
    TOwned<TEKOBaseControl> Control = NewControl(Info);
    EXPECT_NE(dynamic_cast<T*>(Control.get()), nullptr);
    return TOwned<T>(static_cast<T*>(Control.release()));
  }
};

// The literal colour of a drawable, or a note of what it is instead.
std::string LiteralColor(const TEKODrawable* Drawable) {
  // Anything unexpected is returned as text instead of failing here, so the comparison in the
  // calling test prints what was found, for instance a reference where a literal colour was
  // wanted.
  const auto* Color = dynamic_cast<const TEKOColor*>(Drawable);
  if (!Color) return "not a colour";
  if (Color->Value()->Kind() != TEKOSkinColor::TKind::Number)
    return "not literal: " + Utf8(Color->Value()->ToString());
  return RecordingText::Color(Color->Value()->Color());
}

// The order of the list is kept, because a position in it is the index of the state that the
// drawable belongs to.
std::vector<std::string> LiteralColors(const TEKODrawableList* List) {
  std::vector<std::string> Result;
  for (Integer I = 0; I < List->Count(); ++I)
    Result.push_back(LiteralColor(List->GetItem(I)));
  return Result;
}

// ---------------------------------------------------------------------------------------------
TEST_F(ComponentInfos, TheEntriesComeInTheDesignersOrderEachWithItsClassAndGlyph) {
  // One row for each entry, in the order the palette shows them, so moving, adding or dropping an
  // entry means changing this table too.
  struct TCase {
    const char16_t* Info;
    TClass ControlClass;
    const char16_t* Glyph;
  };
  const TCase Cases[] = {
      {u"TEKOComponentInfoSkinnedButton", TEKOSkinnedButton::StaticClass(), u"GLYPH_SKINNEDBUTTON"},
      {u"TEKOComponentInfoSkinnedContainer", TEKOSkinnedContainer::StaticClass(), u"GLYPH_SKINNEDCONTAINER"},
      {u"TEKOComponentInfoSkinnedScrollView", TEKOSkinnedScrollView::StaticClass(),
       u"GLYPH_SKINNEDSCROLLVIEW"},
      {u"TEKOComponentInfoSkinnedHorizontalScrollView", TEKOSkinnedHorizontalScrollView::StaticClass(),
       u"GLYPH_SKINNEDHORIZONTALSCROLLVIEW"},
      {u"TEKOComponentInfoSkinnedPaginatedContainer", TEKOSkinnedPaginatedContainer::StaticClass(),
       u"GLYPH_SKINNEDPAGINATEDCONTAINER"},
      {u"TEKOComponentInfoSkinnedControl", TEKOSkinnedControl::StaticClass(), u"GLYPH_SKINNEDCONTROL"},
      {u"TEKOComponentInfoSkinnedImageDisplay", TEKOSkinnedImageDisplay::StaticClass(),
       u"GLYPH_SKINNEDIMAGEDISPLAY"},
      {u"TEKOComponentInfoSkinnedEqualizerDisplay", TEKOSkinnedEqualizerDisplay::StaticClass(),
       u"GLYPH_SKINNEDEQUALIZERDISPLAY"},
      {u"TEKOComponentInfoSkinnedLabel", TEKOSkinnedLabel::StaticClass(), u"GLYPH_SKINNEDLABEL"},
      {u"TEKOComponentInfoSkinnedSlider", TEKOSkinnedSlider::StaticClass(), u"GLYPH_SKINNEDSLIDER"},
      {u"TEKOComponentInfoSkinnedWaveformSlider", TEKOSkinnedWaveformSlider::StaticClass(),
       u"GLYPH_SKINNEDWAVEFORMSLIDER"},
      {u"TEKOComponentInfoSkinnedTabs", TEKOSkinnedTabs::StaticClass(), u"GLYPH_SKINNEDTABS"},
      {u"TEKOComponentInfoSkinnedEdit", TEKOSkinnedEdit::StaticClass(), u"GLYPH_SKINNEDEDIT"},
  };
  const auto& Infos = EKOComponentInfoClasses();
  // Stops the test when the lengths differ, since the loop below uses one index for both lists and
  // would otherwise run past the end of the table.
  ASSERT_EQ(std::size(Cases), Infos.size());
  // Holds the raw pixels of the glyphs seen so far, to notice two entries that share a picture.
  std::set<std::vector<Byte>> Glyphs;
  for (size_t I = 0; I < Infos.size(); ++I) {
    const TCase& Case = Cases[I];
    SCOPED_TRACE(Utf8(Case.Info));
    TEKOComponentInfoClass Info = Infos[I];
    EXPECT_EQ(Info->ClassName(), Case.Info);
    EXPECT_EQ(Info->GetControlClass(), Case.ControlClass);
    EXPECT_EQ(Info->GetGlyphName(), Case.Glyph);

    // The glyph: 22 x 22, each pixel either the magenta ground read as transparent (the corner
    // among them) or opaque.
    TOXCSkinImage Glyph;
    Info->LoadGlyph(&Glyph);
    ASSERT_EQ(Glyph.Width(), 22);
    ASSERT_EQ(Glyph.Height(), 22);
    // Checked with an assert because the following lines read through this pointer.
    ASSERT_NE(Glyph.Pixels(), nullptr);
    EXPECT_EQ(Glyph.Pixels()[0].A, 0);
    Integer Opaque = 0;
    for (Integer P = 0; P < Glyph.PixelCount(); ++P) {
      const Byte A = Glyph.Pixels()[P].A;
      // A half-transparent pixel would mean that the magenta ground had been blended into the
      // picture instead of being replaced.
      EXPECT_TRUE(A == 0 || A == 255) << P;
      Opaque += A == 255;
    }
    // Guards against a glyph that is nothing but ground, which the check of the single pixels
    // would accept.
    EXPECT_GT(Opaque, 0);
    // Each entry shows a picture of its own.
    const auto* Bytes = reinterpret_cast<const Byte*>(Glyph.Pixels());
    // The set refuses a duplicate, and second is then false. At four bytes a pixel, a 22 x 22
    // glyph makes a key of 1936 bytes.
    EXPECT_TRUE(Glyphs.insert(std::vector<Byte>(Bytes, Bytes + Glyph.PixelCount() * 4)).second);
  }
  // One instance per class: the class reference is stable.
  EXPECT_EQ(Infos[10], TEKOComponentInfoSkinnedWaveformSlider::Class());
}

// The name is "GLYPH_" followed by the class name without its first four letters, in upper case:
// "tekoSkinnedDial" gives GLYPH_SKINNEDDIAL. "TOrvoKnob" is long enough but begins differently,
// "TEK" is shorter than the prefix, and a null class has no name at all, so these three raise.
TEST_F(ComponentInfos, TheGlyphNameTakesAnyCaseOfTheTEKOPrefixAndRefusesOtherNames) {
  struct TCase {
    TClass ControlClass;
    const char16_t* Glyph;  // nullptr: EInvalidArgument with the info class's name
  };
  const TCase Cases[] = {
      {TEKOSkinnedButton::StaticClass(), u"GLYPH_SKINNEDBUTTON"},
      {TLowerCaseDial::StaticClass(), u"GLYPH_SKINNEDDIAL"},
      {TForeignKnob::StaticClass(), nullptr},
      {TShortName::StaticClass(), nullptr},
      {nullptr, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.ControlClass ? Utf8(Case.ControlClass->ClassName()) : "none");
    const TTestComponentInfo Info(Case.ControlClass);
    if (Case.Glyph)
      EXPECT_EQ(Info.GetGlyphName(), Case.Glyph);
    else
      ExpectRaises<EInvalidArgument>([&] { Info.GetGlyphName(); }, u"TTestComponentInfo");
  }
}

// The dial's class name passes the naming rule, but no resource exists under the result. The
// failure therefore comes from the lookup, and it must come before the target image is touched.
TEST_F(ComponentInfos, AMissingGlyphRaisesAndLeavesTheImageAsItWas) {
  TOXCSkinImage Glyph;
  // Loads a real glyph first, so that there is content that a failed load could destroy.
  TEKOComponentInfoSkinnedTabs::Class()->LoadGlyph(&Glyph);
  const auto* Bytes = reinterpret_cast<const Byte*>(Glyph.Pixels());
  const std::vector<Byte> Before(Bytes, Bytes + Glyph.PixelCount() * 4);
  const TTestComponentInfo Dial(TLowerCaseDial::StaticClass());
  ExpectRaises<EResNotFound>([&] { Dial.LoadGlyph(&Glyph); }, u"Resource GLYPH_SKINNEDDIAL not found");
  ASSERT_EQ(Glyph.Width(), 22);
  // Asked for again rather than reusing the earlier pointer, since a load may have given the image
  // a new pixel buffer.
  Bytes = reinterpret_cast<const Byte*>(Glyph.Pixels());
  EXPECT_EQ(std::vector<Byte>(Bytes, Bytes + Glyph.PixelCount() * 4), Before);
}

// ---------------------------------------------------------------------------------------------
TEST_F(ComponentInfos, ANewSkinnedControlHasTwoStateColoursAndShowsTheFirst) {
  // Two colours give the control two states to switch between, and index 0 selects the dark one.
  auto Control = NewControlAs<TEKOSkinnedControl>(TEKOComponentInfoSkinnedControl::Class());
  EXPECT_EQ(LiteralColors(Control->Skins()), (std::vector<std::string>{"FF343434", "FF2886DC"}));
  EXPECT_EQ(Control->StateIndex(), 0);
  // A control has to have an area before drawing can show anything; the recorded rectangle below
  // is exactly these bounds.
  Control->SetBounds(TRect(0, 0, 80, 80));
  TRecordingRender Render;
  Control->Draw(&Render);
  EXPECT_EQ(Render.Drawn(), (std::vector<std::string>{"FillRectangle 0 0 80 80 FF343434"}));
}

// The button is read through the label type as well, which works because it is a label by
// inheritance. The exact class is then compared separately, since the typed creation would also
// accept a derived one.
TEST_F(ComponentInfos, ANewLabelOrButtonHasNoBackgroundAndOneLightTextColour) {
  for (TEKOComponentInfoClass Info :
       {TEKOComponentInfoSkinnedLabel::Class(), TEKOComponentInfoSkinnedButton::Class()}) {
    SCOPED_TRACE(Utf8(Info->ClassName()));
    auto Label = NewControlAs<TEKOSkinnedLabel>(Info);
    EXPECT_EQ(Label->ClassType(), Info->GetControlClass());
    EXPECT_EQ(Label->Skins()->Count(), 0);
    EXPECT_EQ(LiteralColors(Label->TextColors()), (std::vector<std::string>{"FFF0F0F0"}));
    EXPECT_EQ(Label->TextSize(), 24);
    EXPECT_EQ(Label->StateIndex(), 0);
  }
}

// The selection colour is kept as a name, so it follows the palette in use, while the text colour
// is a fixed number that no palette changes.
TEST_F(ComponentInfos, ANewEditSelectsInThePalettesAccentAndWritesInLiteralLight) {
  auto Edit = NewControlAs<TEKOSkinnedEdit>(TEKOComponentInfoSkinnedEdit::Class());
  EXPECT_TRUE(Edit->SelectionColor()->IsReference());
  EXPECT_EQ(Edit->SelectionColor()->ReferenceName(), u"accent");
  EXPECT_EQ(Edit->TextColor()->Kind(), TEKOSkinColor::TKind::Number);
  EXPECT_EQ(Edit->TextColor()->Color(), 0xFFF0F0F0u);
  EXPECT_EQ(Edit->TextSize(), 24);
}

// Both scroll views are containers by inheritance, so one loop covers all three. Unlike a pager,
// they start without children.
TEST_F(ComponentInfos, ANewContainerOrScrollViewHasADarkBackground) {
  for (TEKOComponentInfoClass Info :
       {TEKOComponentInfoSkinnedContainer::Class(), TEKOComponentInfoSkinnedScrollView::Class(),
        TEKOComponentInfoSkinnedHorizontalScrollView::Class()}) {
    SCOPED_TRACE(Utf8(Info->ClassName()));
    auto Container = NewControlAs<TEKOSkinnedContainer>(Info);
    EXPECT_EQ(Container->ClassType(), Info->GetControlClass());
    EXPECT_EQ(LiteralColor(Container->Skin()), "FF343434");
    EXPECT_EQ(Container->ControlCount(), 0);
  }
}

TEST_F(ComponentInfos, ANewPaginatedContainerAlreadyHasTwoPages) {
  // The pages are ordinary child containers, reached through the same index as any control, and
  // their descriptions count from 1 while the index counts from 0.
  auto Pager =
      NewControlAs<TEKOSkinnedPaginatedContainer>(TEKOComponentInfoSkinnedPaginatedContainer::Class());
  ASSERT_EQ(Pager->PageCount(), 2);
  for (Integer I = 0; I < 2; ++I) {
    EXPECT_EQ(Pager->Controls(I)->ClassType(), TEKOSkinnedContainer::StaticClass());
    EXPECT_EQ(Pager->Controls(I)->Description(), u"Page " + IntToStr(I + 1));
  }
  EXPECT_EQ(Pager->ActivePageIndex(), 0);
  // The pager itself has no background, in contrast to a plain container made by its own entry.
  EXPECT_EQ(Pager->Skin(), nullptr);
}

// The entries that give only a size, or nothing: the new control saves as a control made without
// the entry would with that size, so nothing else was touched.
TEST_F(ComponentInfos, SlidersAndTheEqualizerAreOnlySizedAndTheImageDisplayAndTabsLeftAlone) {
  // Compares the control set up by the entry with one of the same class that no entry touched.
  // Looking at the saved attributes covers whatever the control stores, without naming the
  // properties one by one.
  struct TCase {
    TEKOComponentInfoClass Info;
    Integer Width, Height;  // 0 x 0: no size set
  };
  const TCase Cases[] = {
      {TEKOComponentInfoSkinnedSlider::Class(), 260, 40},
      {TEKOComponentInfoSkinnedWaveformSlider::Class(), 260, 40},
      {TEKOComponentInfoSkinnedEqualizerDisplay::Class(), 260, 260},
      {TEKOComponentInfoSkinnedImageDisplay::Class(), 0, 0},
      {TEKOComponentInfoSkinnedTabs::Class(), 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Utf8(Case.Info->ClassName()));
    TOwned<TEKOBaseControl> Control = NewControl(Case.Info);
    TOwned<TEKOBaseControl> Plain =
        TEKOBaseControl::CreateOfClass(Case.Info->GetControlClass(), &Skin, nullptr);
    if (Case.Width != 0) {
      // Shows that the size does reach the saved attributes. If it did not, the equality further
      // down would hold even for an entry that set no size.
      EXPECT_NE(SavedAttributes(Control.get()), SavedAttributes(Plain.get()));
      // Gives the plain control the expected size by hand, after which no difference may remain.
      Plain->PlaceInfo()->Size()->SetSize(TSize(Case.Width, Case.Height));
    }
    EXPECT_EQ(Control->PlaceInfo()->Size()->GetSize(), Plain->PlaceInfo()->Size()->GetSize());
    EXPECT_EQ(SavedAttributes(Control.get()), SavedAttributes(Plain.get()));
    EXPECT_EQ(Control->ControlCount(), 0);
  }
}

// The class check has to come first: a label's entry run on a plain skinned control could
// otherwise add colours and then fail halfway, leaving a control that is partly set up.
TEST_F(ComponentInfos, AControlOfAnotherClassIsRefusedBeforeAnythingChanges) {
  TOwned<TEKOBaseControl> Plain =
      TEKOBaseControl::CreateOfClass(TEKOSkinnedControl::StaticClass(), &Skin, nullptr);
  auto* Skinned = static_cast<TEKOSkinnedControl*>(Plain.get());
  // A label's entry would add the state colours before reaching the label's own fields.
  ExpectRaises<EInvalidArgument>([&] { TEKOComponentInfoSkinnedLabel::Class()->Initialize(Skinned); },
                                 u"TEKOComponentInfoSkinnedLabel cannot initialize TEKOSkinnedControl");
  // Still empty, so the refusal came before the first colour was added.
  EXPECT_EQ(Skinned->Skins()->Count(), 0);
  ExpectRaises<EInvalidArgument>([&] { TEKOComponentInfoSkinnedEdit::Class()->Initialize(Skinned); },
                                 u"TEKOComponentInfoSkinnedEdit cannot initialize TEKOSkinnedControl");
  // A null control is refused with the same kind of error, with "nil" in the place of the class
  // name.
  ExpectRaises<EInvalidArgument>([&] { TEKOComponentInfoSkinnedContainer::Class()->Initialize(nullptr); },
                                 u"TEKOComponentInfoSkinnedContainer cannot initialize nil");
}

// ---------------------------------------------------------------------------------------------
// Golden (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites it): the glyphs in the designer's
// order, as the palette shows them.
TEST_F(ComponentInfos, TheGlyphsSideBySideMatchTheirGolden) {
  const auto& Infos = EKOComponentInfoClasses();
  // Owns the images for the length of the test, because the paint callback captures this list by
  // reference.
  std::vector<TOwned<TOXCSkinImage>> Glyphs;
  for (TEKOComponentInfoClass Info : Infos) {
    Glyphs.push_back(MakeOwned<TOXCSkinImage>());
    Info->LoadGlyph(Glyphs.back().get());
  }
  // The 22 pixels of a glyph plus a gap of 4. Thirteen glyphs make a picture 4 + 26 * 13 = 342
  // wide, and the height of 30 is 22 with a margin of 4 above and below.
  constexpr Integer Step = 26;
  EXPECT_TRUE(golden::PaintMatchesGoldens(
      "skin_palette_glyphs", 4 + Step * Integer(Infos.size()), 30, [&](TOXC2DRender* Render) {
        for (size_t I = 0; I < Glyphs.size(); ++I) {
          TOXCSkinImage* Glyph = Glyphs[I].get();
          // Created inside the callback because the image belongs to the render passed in. The
          // pixels are copied, so the glyph stays the owner of its own buffer.
          TOwned<TOXC2DRenderImage> Image =
              Render->CreateImage(Glyph->Pixels(), Glyph->Width(), Glyph->Height(), afPremultiplied,
                                  TOXC2DRenderSourceUsage::suCopy);
          // The first glyph starts at 4 and the last, at index 12, at 316. It ends at 338, which
          // leaves the same margin of 4 on the right.
          const Integer Left = 4 + Step * Integer(I);
          Render->DrawImageWhole(Image.get(), TRect(Left, 4, Left + 22, 26));
        }
      }));
}

}  // namespace
