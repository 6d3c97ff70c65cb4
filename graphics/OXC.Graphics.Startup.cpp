#include "graphics/OXC.Graphics.Startup.h"

#include "graphics/OXC.Graphics.Colors.h"

void InitializeGraphics() {
  InitializeColors();  // every other graphics module computes through the colour tables
}

void FinalizeGraphics() {
  // Nothing to release yet: the colour tables are plain memory that lives as long as the program.
}
