// Settings properties come from whichever program owns the desktop's settings selection: any
// bytes must end in a set of settings or be ignored whole, never in a crash; what was read must
// survive being written again unchanged; and turning it into our record must hold every value to
// its range. The same bytes are also read as a resource database for its DPI line.
#include <cstdlib>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/backend/x11/X11Settings.h"
#include "xpeer/XSettingsBytes.h"

using namespace win_detail;

namespace {

std::vector<uint8_t> Written(const TXSettings& Settings, bool Big) {
  xsettings_bytes::TWriter W(Big, Settings.Serial);
  for (const auto& [Name, Value] : Settings.Values) {
    if (const Integer* I = std::get_if<Integer>(&Value))
      W.Integer(Name, *I);
    else if (const std::string* S = std::get_if<std::string>(&Value))
      W.String(Name, *S);
    else {
      const TXSettingColor& C = std::get<TXSettingColor>(Value);
      W.Color(Name, C.Red, C.Green, C.Blue, C.Alpha);
    }
  }
  return W.Bytes();
}

void CheckRanges(const TDesktopSettings& D) {
  if (D.Dpi < 24 || D.Dpi > 2400) std::abort();
  if (D.Record.DoubleClickTime < 1 || D.Record.DoubleClickTime > 5000) std::abort();
  if (D.Record.CursorSize < 16 || D.Record.CursorSize > 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  if (auto Dpi = ResourceDpi(Text); Dpi && (*Dpi < 24 || *Dpi > 2400)) std::abort();
  const std::optional<TXSettings> Settings = ParseXSettings(Data, Size);
  CheckRanges(DesktopSettings(Settings ? &*Settings : nullptr, Text));
  if (!Settings) return 0;
  // Entries passed over and names written twice are gone from the set, so its own bytes may be
  // shorter than the input, but read back they give the same set in either byte order.
  for (bool Big : {false, true}) {
    const std::vector<uint8_t> Again = Written(*Settings, Big);
    if (Again.size() > Size) std::abort();
    const std::optional<TXSettings> Reread = ParseXSettings(Again.data(), Again.size());
    if (!Reread || Reread->Serial != Settings->Serial || Reread->Values != Settings->Values) std::abort();
  }
  return 0;
}
