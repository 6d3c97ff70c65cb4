// Painting for the golden-image check (GoldenImage.h): a scene (a view, a control tree, any calls
// on a render) is painted into a DIB of fixed size through the GDI+ render back end and again
// through the cairo one, each over the same opaque backdrop, and each result is compared with
// its golden.
//
// The two back ends share one golden, tests/golden/<Name>.png, while they paint alike within the
// check's tolerance; where their text or anti-aliasing differs more, each has its own,
// <Name>.gdiplus.png and <Name>.cairo.png, and a back end's own golden is used whenever it is
// there. Rewriting (OX_UPDATE_GOLDENS=1) decides which form a scene takes: the shared golden
// when the two images match each other, else one per back end; the form not taken is deleted.
//
//   EXPECT_TRUE(golden::PaintMatchesGoldens("containers", 120, 80,
//                                           [&](TOXC2DRender* Render) { Root->Draw(Render); }));
//
// Header-only over the graphics library, for the test programs that link it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.Render.h"
#include "support/GoldenImage.h"

namespace golden {

using TGoldenScene = std::function<void(TOXC2DRender* Render)>;

// An opaque light grey: a transparent or white paint shows against it.
inline constexpr uint32_t GoldenBackdrop = 0xFFF0F0F0u;

// The scene painted by Render in one session over a Width x Height DIB filled with Backdrop
// (opaque, so the DIB's premultiplied pixels are plain colours).
inline TGoldenImage PaintScene(TOXC2DRender& Render, int Width, int Height, const TGoldenScene& Scene,
                               uint32_t Backdrop = GoldenBackdrop) {
  TOwned<TOXCDib> Dib = TOXCDib::Create(Width, Height);
  TOXCPixel32* Pixels = Dib->Colors();
  const TOXCPixel32 Fill{Byte(Backdrop), Byte(Backdrop >> 8), Byte(Backdrop >> 16), Byte(Backdrop >> 24)};
  for (size_t I = 0; I < size_t(Width) * size_t(Height); ++I)
    Pixels[I] = Fill;
  Render.BeginPaintDC(Dib->Handle(), Dib->ClientRect());
  Scene(&Render);
  Render.EndPaint();
  TGoldenImage Image(Width, Height);
  for (size_t I = 0; I < Image.Pixels.size(); ++I) {
    const TOXCPixel32 P = Pixels[I];
    Image.Pixels[I] = uint32_t(P.B) | uint32_t(P.G) << 8 | uint32_t(P.R) << 16 | uint32_t(P.A) << 24;
  }
  return Image;
}

struct TGoldenBackEnd {
  const char* Name;  // the file name's mark of a golden of its own
  TGoldenImage Image;
};

// The scene through the GDI+ back end, then through the cairo one.
inline std::vector<TGoldenBackEnd> PaintSceneTwice(int Width, int Height, const TGoldenScene& Scene,
                                                   uint32_t Backdrop = GoldenBackdrop) {
  TOXCGdiplusRender Gdiplus;
  TOXCCairoRender Cairo;
  std::vector<TGoldenBackEnd> Result;
  Result.push_back({"gdiplus", PaintScene(Gdiplus, Width, Height, Scene, Backdrop)});
  Result.push_back({"cairo", PaintScene(Cairo, Width, Height, Scene, Backdrop)});
  return Result;
}

// Both back ends' images against their goldens (see the top of this file), or both written.
inline testing::AssertionResult PaintMatchesGoldens(const std::string& Name, int Width, int Height,
                                                    const TGoldenScene& Scene,
                                                    uint32_t Backdrop = GoldenBackdrop) {
  const std::vector<TGoldenBackEnd> Painted = PaintSceneTwice(Width, Height, Scene, Backdrop);
  auto Own = [&](const TGoldenBackEnd& B) { return Name + "." + B.Name; };
  std::error_code Error;
  if (UpdatingGoldens()) {
    const bool Shared = CompareImages(Painted[0].Image, Painted[1].Image).Matches;
    if (Shared) {
      for (const TGoldenBackEnd& B : Painted)
        std::filesystem::remove(GoldenPath(Own(B)), Error);
      return MatchesGolden(Name, Painted[0].Image);
    }
    std::filesystem::remove(GoldenPath(Name), Error);
    for (const TGoldenBackEnd& B : Painted)
      if (testing::AssertionResult Written = MatchesGolden(Own(B), B.Image); !Written) return Written;
    return testing::AssertionSuccess();
  }
  testing::AssertionResult Result = testing::AssertionSuccess();
  bool Failed = false;
  for (const TGoldenBackEnd& B : Painted) {
    const std::string Golden = std::filesystem::exists(GoldenPath(Own(B)), Error) ? Own(B) : Name;
    // The actual image is named after the back end, whichever golden it was compared with.
    testing::AssertionResult One = MatchesGolden(Golden, B.Image, GoldenTolerance, Own(B));
    if (One) continue;
    if (!Failed) Result = testing::AssertionFailure();
    Failed = true;
    Result << "[" << B.Name << "] " << One.message() << "\n";
  }
  return Result;
}

}  // namespace golden
