// Start-up and shutdown of the foundation library's modules, in their dependency order, after the
// run-time's own (InitializeRuntime). Shutdown runs in the reverse order.
#pragma once

void InitializeFoundation();
void FinalizeFoundation();
