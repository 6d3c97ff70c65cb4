// The shared paint render swapped from tests that also see the skin model's placement names,
// which the canvas routines' header cannot share a translation unit with.
#pragma once

#include "graphics/OXC.Graphics.Render.h"

namespace skin_test {

// Installs Render (nil for none) as the shared paint render and hands back the one it replaces.
TOwned<TOXC2DRender> SetSharedPaintRender(TOwned<TOXC2DRender> Render);

}  // namespace skin_test
