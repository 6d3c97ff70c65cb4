// Views painted through the GDI+ and the cairo back ends against their golden images
// (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), and the fonts those views ask for,
// which must all be DejaVu faces of the tests' font configuration so that the goldens hold on
// every machine.
#include <cairo-ft.h>
#include <cairo.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControlsTestSupport.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

using skincontrols_test::Element;
using skincontrols_test::TViewFiles;
using skincontrols_test::Utf8;

// A child placed by its left-top corner and size.
std::string At(Integer X, Integer Y, Integer W, Integer H) {
  return " placement_anchors=\"1 1 0 0\" placement_margins=\"" + std::to_string(X) + " " + std::to_string(Y) +
         " 0 0\" placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
}

class SkinGolden : public ::testing::Test, protected TViewFiles {
 protected:
  void SetUp() override {
    // The skinned control's base is no element of the player's views; the view names it as if
    // it were.
    RegisterClasses({TEKOSkinnedControl::StaticClass()});
  }
  void TearDown() override { UnRegisterClass(TEKOSkinnedControl::StaticClass()); }

  // The view laid out over Width x Height.
  TOwned<TEKOBaseControl> LoadLaidOut(const std::string& Text, Integer Width, Integer Height) {
    PutView(u"golden", Text);
    TOwned<TEKOBaseControl> Root = Load(u"golden");
    Root->SetBounds(TRect(0, 0, Width, Height));
    Root->Realign();
    return Root;
  }
  static TEKOBaseControl* Find(TEKOBaseControl* Root, const UnicodeString& ID) {
    if (Root->ID() == ID) return Root;
    for (Integer I = 0; I < Root->ControlCount(); ++I)
      if (TEKOBaseControl* Found = Find(Root->Controls(I), ID)) return Found;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------------------------
// Containers with colour drawables (a half-transparent child over its parent, a child that leaves
// its parent and is clipped to it), a skinned control in its two states and one beyond them, and
// edits: one without a binder shows only its background, one given a preview text by hand shows
// it in its colour and alignments.
TEST_F(SkinGolden, ContainersStatesAndEdits) {
  const std::string States = " background_color0=\"255 40 120 200\" background_color1=\"255 230 140 30\"";
  const std::string View = Element(
      "SkinnedContainer", " name=\"_root\" background_color=\"255 255 255 255\"",
      Element("SkinnedContainer", " name=\"_blue\" background_color=\"255 30 60 160\"" + At(8, 8, 60, 40),
              Element("SkinnedContainer",
                      " name=\"_half\" background_color=\"128 255 0 0\"" + At(10, 10, 30, 20)) +
                  Element("SkinnedContainer",
                          " name=\"_out\" background_color=\"255 0 200 0\"" + At(44, 24, 40, 30))) +
          Element("SkinnedControl", " name=\"_state0\"" + States + At(80, 8, 24, 24)) +
          Element("SkinnedControl", " name=\"_state1\"" + States + At(108, 8, 24, 24)) +
          Element("SkinnedControl", " name=\"_state2\"" + States + At(136, 8, 24, 24)) +
          Element("SkinnedEdit",
                  " name=\"_bare\" background_color=\"255 220 220 220\" text_color=\"255 0 0 0\" "
                  "text_size=\"12\"" +
                      At(8, 60, 72, 20)) +
          Element("SkinnedEdit",
                  " name=\"_text\" background_color=\"255 250 250 210\" text_color=\"255 20 20 120\""
                  " text_size=\"14\" text_align=\"2\" text_padding=\"4 0 4 0\"" +
                      At(88, 60, 80, 22)));
  TOwned<TEKOBaseControl> Root = LoadLaidOut(View, 176, 96);
  static_cast<TEKOSkinnedControl*>(Find(Root.get(), u"_state1"))->SetStateIndex(1);
  static_cast<TEKOSkinnedControl*>(Find(Root.get(), u"_state2"))->SetStateIndex(2);
  static_cast<TEKOSkinnedEdit*>(Find(Root.get(), u"_text"))->SetPreviewText(u"Edit text");
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_containers_states_edits", 176, 96,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

// ---------------------------------------------------------------------------------------------
// Labels and buttons. The skin's atlas holds two glyphs of 12 x 12: a dark square with a light
// cross at (0, 0) and an orange diamond at (12, 0) (places are left, top, right, bottom).
class SkinLabelGolden : public SkinGolden {
 protected:
  void SetUp() override {
    SkinGolden::SetUp();
    std::vector<TOXCPixel32> Atlas(24 * 12);
    for (Integer Y = 0; Y < 12; ++Y)
      for (Integer X = 0; X < 12; ++X) {
        const bool Cross = X == 5 || X == 6 || Y == 5 || Y == 6;
        Atlas[size_t(Y * 24 + X)] = Cross ? TOXCPixel32{230, 230, 230, 255} : TOXCPixel32{60, 40, 40, 255};
        const bool Diamond = std::abs(X - 6) + std::abs(Y - 6) <= 5;
        Atlas[size_t(Y * 24 + 12 + X)] = Diamond ? TOXCPixel32{0, 140, 255, 255} : TOXCPixel32{0, 0, 0, 0};
      }
    Skin.Texture()->LoadFromBits(Atlas.data(), 24, 12, afPremultiplied);
  }
};

// Single-line labels in the nine alignments over a grey state drawable, a multi-line label, a
// disabled label in its disabled colour beside an enabled one, a label with a glyph at its left
// (its glyph padding all 0, the glyph centred vertically, a text beside it in its padding), a glyph alone in
// the middle of a label without text, and buttons of three states normal, pressed (mouse down) and
// highlighted, each with its own background and text colour, the glyph of the second state on the highlighted
// one.
TEST_F(SkinLabelGolden, LabelsAndButtonsInTheirStates) {
  const std::string Grey =
      " background_color0=\"255 215 215 215\" text_color=\"255 20 20 20\" text_size=\"12\"";
  std::string Children;
  for (Integer I = 0; I < 9; ++I)
    Children += Element("SkinnedLabel", " name=\"_a" + std::to_string(I) + "\"" + Grey + " text=\"Ab" +
                                            std::to_string(I) + "\" text_align=\"" + std::to_string(I % 3) +
                                            "\" text_align_vert=\"" + std::to_string(I / 3) + "\"" +
                                            At(4 + (I % 3) * 54, 4 + (I / 3) * 26, 50, 22));
  Children += Element("SkinnedLabel", " name=\"_multi\"" + Grey +
                                          " wordwrap=\"1\" text=\"A label of three short lines of text\"" +
                                          At(168, 4, 84, 48));
  Children += Element("SkinnedLabel",
                      " name=\"_enabled\" text=\"Enabled\" text_size=\"12\""
                      " text_color=\"255 0 90 0\" text_color_disabled=\"255 160 160 160\"" +
                          At(168, 56, 84, 18));
  Children += Element("SkinnedLabel",
                      " name=\"_disabled\" enabled=\"0\" text=\"Disabled\" text_size=\"12\""
                      " text_color=\"255 0 90 0\" text_color_disabled=\"255 160 160 160\"" +
                          At(168, 76, 84, 18));
  Children += Element("SkinnedLabel", " name=\"_glyphtext\"" + Grey +
                                          " text=\"Glyph\" text_padding=\"18 0 0 0\" glyph=\"0 0 12 12\"" +
                                          At(4, 84, 76, 22));
  Children += Element("SkinnedLabel", " name=\"_glyphonly\"" + Grey +
                                          " text_visible=\"0\" glyph=\"0 0 12 12\"" + At(84, 84, 30, 22));
  const std::string States =
      " background_color0=\"255 60 90 160\" background_color1=\"255 30 45 90\" background_color2=\"255 120 "
      "170 "
      "240\" text_color0=\"255 255 255 255\" text_color1=\"255 200 200 200\" text_color2=\"255 20 20 60\""
      " text_size=\"13\" text_align=\"1\" text_align_vert=\"1\"";
  Children +=
      Element("SkinnedButton", " name=\"_normal\"" + States + " text=\"Normal\"" + At(4, 112, 76, 24));
  Children +=
      Element("SkinnedButton", " name=\"_pressed\"" + States + " text=\"Pressed\"" + At(88, 112, 76, 24));
  Children +=
      Element("SkinnedButton", " name=\"_highlighted\"" + States +
                                   " text=\"Lit\" glyph0=\"0 0 12 12\" glyph1=\"0 0 12 12\""
                                   " glyph2=\"12 0 24 12\" glyph_padding=\"4,0,0,0\" glyph_align=\"0\"" +
                                   At(172, 112, 76, 24));
  TOwned<TEKOBaseControl> Root = LoadLaidOut(
      Element("SkinnedContainer", " name=\"_root\" background_color=\"255 255 255 255\"", Children), 256,
      140);
  static_cast<TEKOSkinnedButton*>(Find(Root.get(), u"_pressed"))->MouseDown(3, 3);
  static_cast<TEKOSkinnedButton*>(Find(Root.get(), u"_highlighted"))->SetHighlighted(true);
  EXPECT_TRUE(static_cast<TEKOSkinnedButton*>(Find(Root.get(), u"_pressed"))->Pressed());
  EXPECT_FALSE(Find(Root.get(), u"_disabled")->Enabled());
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_labels_buttons", 256, 140,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

// Shadows: several radii, offsets and colours, a half-transparent one, a shadow that is not active
// (radius 0) and one of a label wider than its parent, whose shadow is made only for the part
// the parent shows.
TEST_F(SkinLabelGolden, LabelsWithShadows) {
  auto Label = [](const std::string& ID, const std::string& Shadow, Integer Y) {
    return Element("SkinnedLabel", " name=\"" + ID + "\" text=\"Shadow " + ID.substr(1) +
                                       "\" text_size=\"16\" text_color=\"255 250 250 250\"" + Shadow +
                                       At(6, Y, 150, 26));
  };
  std::string Children =
      Label("_r1", " shadow=\"255 0 0 0\" shadowX=\"1\" shadowY=\"1\" shadowR=\"1\"", 4) +
      Label("_r3", " shadow=\"255 0 0 0\" shadowX=\"2\" shadowY=\"2\" shadowR=\"3\"", 32) +
      Label("_red", " shadow=\"255 200 0 0\" shadowX=\"0\" shadowY=\"0\" shadowR=\"4\"", 60) +
      Label("_half", " shadow=\"128 0 0 160\" shadowX=\"3\" shadowY=\"-2\" shadowR=\"2\"", 88) +
      Label("_none", " shadow=\"255 0 0 0\" shadowX=\"2\" shadowY=\"2\" shadowR=\"0\"", 116);
  Children +=
      Element("SkinnedContainer", " name=\"_clip\" background_color=\"255 90 110 130\"" + At(160, 4, 90, 60),
              Element("SkinnedLabel",
                      " name=\"_wide\" text=\"A wide label clipped\" text_size=\"16\""
                      " text_color=\"255 255 255 255\" shadow=\"255 0 0 0\" shadowX=\"2\" shadowY=\"2\""
                      " shadowR=\"3\"" +
                          At(4, 16, 100000, 26)));
  TOwned<TEKOBaseControl> Root = LoadLaidOut(
      Element("SkinnedContainer", " name=\"_root\" background_color=\"255 120 150 190\"", Children), 256,
      146);
  EXPECT_TRUE(golden::PaintMatchesGoldens("skin_label_shadows", 256, 146,
                                          [&](TOXC2DRender* Render) { Root->Draw(Render); }));
}

// ---------------------------------------------------------------------------------------------
// The families a preview asks for resolve to DejaVu faces, both through the GDI text stand-in
// (which the GDI+ back end draws with) and through cairo's own font selection (the cairo back
// end's): the default font, the stock GUI font, GDI+'s fallback face and no name, each plain,
// bold and italic.

std::string CairoFamily(const std::string& Family, bool Bold, bool Italic) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* Context = cairo_create(Surface);
  cairo_select_font_face(Context, Family.c_str(), Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Context, 12);
  cairo_scaled_font_t* Font = cairo_get_scaled_font(Context);
  std::string Result;
  if (cairo_scaled_font_get_type(Font) == CAIRO_FONT_TYPE_FT)
    if (FT_Face Face = cairo_ft_scaled_font_lock_face(Font)) {
      Result = Face->family_name ? Face->family_name : "";
      cairo_ft_scaled_font_unlock_face(Font);
    }
  cairo_destroy(Context);
  cairo_surface_destroy(Surface);
  return Result;
}

std::string GdiFamily(const UnicodeString& Family, bool Bold, bool Italic) {
  LOGFONTW Log{};
  Log.lfHeight = -12;
  Log.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
  Log.lfItalic = Italic ? 1 : 0;
  for (size_t I = 0; I < Family.size() && I + 1 < std::size(Log.lfFaceName); ++I)
    Log.lfFaceName[I] = Family[I];
  HFONT Font = CreateFontIndirectW(&Log);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font);
  char16_t Face[LF_FACESIZE] = {};
  GetTextFaceW(DC, LF_FACESIZE, Face);
  SelectObject(DC, Old);
  DeleteDC(DC);
  DeleteObject(Font);
  return Utf8(UnicodeString(Face));
}

TEST(SkinGoldenFonts, EveryFamilyAPreviewAsksForIsADejaVuFace) {
  LOGFONTW Stock{};
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof Stock, &Stock), Integer(sizeof Stock));
  const std::vector<UnicodeString> Families = {TFont::DefaultName, UnicodeString(Stock.lfFaceName),
                                               OXCGdiplusConst::SFallbackFace, u""};
  // A label's typeface style asks for bold and italic faces of the same family.
  for (const UnicodeString& Family : Families)
    for (const auto& [Bold, Italic] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
      SCOPED_TRACE(Utf8(Family) + (Bold ? " bold" : "") + (Italic ? " italic" : ""));
      const std::string Gdi = GdiFamily(Family, Bold, Italic);
      const std::string Cairo = CairoFamily(Utf8(Family), Bold, Italic);
      EXPECT_TRUE(Gdi.starts_with("DejaVu ")) << Gdi;
      EXPECT_TRUE(Cairo.starts_with("DejaVu ")) << Cairo;
    }
}

}  // namespace
