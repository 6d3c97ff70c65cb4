// The desktop's settings as an X11 desktop publishes them, read without Xlib: the XSETTINGS
// property (_XSETTINGS_SETTINGS on the window of the settings manager), the Xft.dpi line of the
// server's resource database (RESOURCE_MANAGER), and what the two make of our settings record.
//
// Both come from other programs, so the reader trusts nothing: a settings property larger than
// 64 KiB, with a byte order that is neither LSBFirst nor MSBFirst, a count its bytes cannot hold,
// an entry or its padding running past the end, or a type we do not know is ignored whole (an
// entry of an unknown type has no length we could step over). Within a sound property a single
// entry with a malformed name or a string that is not UTF-8 is passed over alone. Values that make
// no sense for the setting (a negative time, a DPI beyond 24..2400) keep the default.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/win/SystemSettings.h"

namespace win_detail {

// The largest settings property we read.
inline constexpr std::size_t XSettingsMaxBytes = 64 * 1024;

struct TXSettingColor {
  Word Red = 0;
  Word Green = 0;
  Word Blue = 0;
  Word Alpha = 0;
  friend bool operator==(const TXSettingColor&, const TXSettingColor&) = default;
};

// An integer, a UTF-8 string or a colour.
using TXSettingValue = std::variant<Integer, std::string, TXSettingColor>;

struct TXSettings {
  Cardinal Serial = 0;
  // By name; of two entries with one name the later wins, as the later write would.
  std::map<std::string, TXSettingValue, std::less<>> Values;
};

// The property's bytes as they came from the server; nullopt when it is ignored whole (above).
std::optional<TXSettings> ParseXSettings(const Byte* Data, std::size_t Size);

// The DPI of the last "Xft.dpi" line of a resource database's text (a number, its fraction
// rounded), nullopt when there is none or it lies outside 24..2400.
std::optional<Integer> ResourceDpi(std::string_view Resources);

// What the desktop says, turned into our terms.
struct TDesktopSettings {
  TSystemSettings Record;   // the headless defaults where the desktop says nothing
  Integer Dpi = 96;         // Xft/DPI, else Xft.dpi of the resources, else 96
  std::string CursorTheme;  // Gtk/CursorThemeName; empty: the library's own choice
  friend bool operator==(const TDesktopSettings&, const TDesktopSettings&) = default;
};

// Settings: the parsed property, nullptr when there is none (or it was ignored); Resources: the
// resource database's text, empty when there is none.
TDesktopSettings DesktopSettings(const TXSettings* Settings, std::string_view Resources);

}  // namespace win_detail
