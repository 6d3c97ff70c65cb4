// The application's settings come from the user's settings file: any text of its "General"
// section must load without raising, leave the target DPI at 0 or within 48..480 and the dark
// mode within its three values, and a save afterwards must write only values that load back to
// the same settings.
#include <cstdlib>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.FileFormats.INI.h"
#include "platform/vcl/Vcl.Forms.h"
#include "ui/OXC.UI.Application.h"

namespace {

constexpr const char16_t* Section = u"General";

struct TSettings {
  Integer TargetDPI;
  TOXCBoolean DarkMode;
  Integer ColorSchema;  // unassigned schemas are all the same setting
  Boolean UseNativeColorSchema;
  Boolean CatchExceptions;
  Integer HideHintPause;
  friend bool operator==(const TSettings&, const TSettings&) = default;
};

TSettings Current() {
  return {TOXCApplication::TargetDPI(),
          TOXCApplication::DarkMode(),
          TOXCApplication::ColorSchema().ToValue(),
          TOXCApplication::UseNativeColorSchema(),
          TOXCApplication::CatchExceptions(),
          Application()->HintHidePause()};
}

void Load(const TOXCIniFile& Ini) {
  try {
    TOXCApplication::ConfigLoad(Ini, Section);
  } catch (...) {
    std::abort();  // reading settings never raises
  }
  const Integer Dpi = TOXCApplication::TargetDPI();
  if (Dpi != 0 && (Dpi < 48 || Dpi > 480)) std::abort();
  if (Byte(TOXCApplication::DarkMode()) > Byte(TOXCBoolean::True)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto Ini = TOXCIniFile::CreateEmpty();
  try {
    TFuzzInputStream Input(Data, Size);
    Ini->LoadFromStream(&Input);
  } catch (const Exception&) {
    return 0;  // no settings file: the INI reader's own fuzz target covers that
  }
  Load(*Ini);
  const TSettings Loaded = Current();

  auto Saved = TOXCIniFile::CreateEmpty();
  TOXCApplication::ConfigSave(*Saved, Section);
  // From the defaults (an empty section), the saved text must give the same settings again.
  Load(*TOXCIniFile::CreateEmpty());
  Load(*Saved);
  if (!(Current() == Loaded)) std::abort();
  return 0;
}
