#include "graphics/OXC.Graphics.Startup.h"

#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Colors.h"

void InitializeGraphics() {
  InitializeColors();  // every other graphics module computes through the colour tables
}

void FinalizeGraphics() {
  // The shared canvases hold GDI objects, which must go before the GDI's own end. The colour
  // tables are plain memory that lives as long as the program.
  FinalizeCanvas();
}
