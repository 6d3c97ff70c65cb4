#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

// The file container and the view targets register nothing; the modules that do come with the
// skin document and the control tree.
void InitializeSkinModel() {}

void FinalizeSkinModel() {}
