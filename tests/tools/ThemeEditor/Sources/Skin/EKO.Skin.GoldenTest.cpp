// Views painted through the GDI+ and the cairo back ends against their golden images
// (support/GoldenPaint.h; OX_UPDATE_GOLDENS=1 rewrites them), and the fonts those views ask for,
// which must all be DejaVu faces of the tests' font configuration so that the goldens hold on
// every machine.
#include <cairo-ft.h>
#include <cairo.h>

#include <string>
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
// The families a preview asks for resolve to DejaVu faces, both through the GDI text stand-in
// (which the GDI+ back end draws with) and through cairo's own font selection (the cairo back
// end's): the default font, the stock GUI font and GDI+'s fallback face.

std::string CairoFamily(const std::string& Family) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* Context = cairo_create(Surface);
  cairo_select_font_face(Context, Family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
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

std::string GdiFamily(const UnicodeString& Family) {
  LOGFONTW Log{};
  Log.lfHeight = -12;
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
  for (const UnicodeString& Family : Families) {
    SCOPED_TRACE(Utf8(Family));
    EXPECT_TRUE(GdiFamily(Family).starts_with("DejaVu ")) << GdiFamily(Family);
    EXPECT_TRUE(CairoFamily(Utf8(Family)).starts_with("DejaVu ")) << CairoFamily(Utf8(Family));
  }
}

}  // namespace
