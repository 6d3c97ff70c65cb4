#include "graphics/OXC.Graphics.TextLayout.h"

struct TOXCTextImporter::TContext {
  TOXCTextImportSettings Settings;
  TOXCTextLayoutBlockList* Output = nullptr;
};

TOXCTextImporter::TOXCTextImporter(const TOXCTextImportSettings& Settings, TOXCTextLayoutBlockList* Output)
    : FContext(std::make_unique<TContext>()) {
  FContext->Settings = Settings;
  FContext->Output = Output;
}

TOXCTextImporter::~TOXCTextImporter() = default;

void TOXCTextImporter::Run(const UnicodeString* Text, Integer Start, Integer Length) {
  if (Length > 0) FContext->Output->Add(MakeOwned<TOXCTextLayoutBlockText>(Text, Start, Length));
}

Boolean oxIsEmailAddress(const Char*, Integer) noexcept {
  return false;
}
