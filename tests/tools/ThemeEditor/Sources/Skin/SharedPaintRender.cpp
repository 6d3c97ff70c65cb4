/*
 * Hands the render's ownership on to oxSetPaintRender, keeping the canvas header in here.
 */
#include "SharedPaintRender.h"

#include "graphics/OXC.Graphics.Canvas.h"

namespace skin_test {

TOwned<TOXC2DRender> SetSharedPaintRender(TOwned<TOXC2DRender> Render) {
  return oxSetPaintRender(std::move(Render));
}

}  // namespace skin_test
