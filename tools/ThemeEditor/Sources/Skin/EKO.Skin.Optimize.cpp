#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"

std::atomic<Boolean> OptimizePNG{true};
std::atomic<Boolean> OptimizeXML{true};

TOXCXMLDocumentFormatSettings GetXMLSaveSettings() noexcept {
  const Boolean Readable = !OptimizeXML.load();
  return TOXCXMLDocumentFormatSettings::Text(Readable ? 1 : 0, Readable, Readable);
}
