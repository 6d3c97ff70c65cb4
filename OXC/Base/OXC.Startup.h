// Start-up and shutdown of the foundation library's modules, in their dependency order, after the
// platform's own (InitializePlatform). Shutdown runs in the reverse order.
#pragma once

void InitializeFoundation();
void FinalizeFoundation();
