// Start-up and shutdown of the graphics library's modules, after the foundation library's
// (InitializeFoundation); shutdown runs before the foundation's end, in the reverse order.
#pragma once

void InitializeGraphics();
void FinalizeGraphics();
