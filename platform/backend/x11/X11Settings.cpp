// The XSETTINGS reader and the resource database's DPI line; see the header for what is refused.
#include "platform/backend/x11/X11Settings.h"

#include <charconv>

#include "platform/rtl/System.Events.h"

namespace win_detail {

namespace {

// The byte orders of the X protocol.
constexpr Byte LSBFirst = 0;
constexpr Byte MSBFirst = 1;

enum : Byte { SettingInteger = 0, SettingString = 1, SettingColor = 2 };

constexpr std::size_t Padded(std::size_t Length) {
  return (Length + 3) & ~std::size_t(3);
}

// A cursor over the property's bytes in its byte order; every read checks the room left first.
class TReader {
 public:
  TReader(const Byte* Data, std::size_t Size, Boolean BigEndian)
      : FData(Data), FSize(Size), FBig(BigEndian) {}
  std::size_t Left() const { return FSize - FAt; }
  Boolean Skip(std::size_t Count) {
    if (Count > Left()) return false;
    FAt += Count;
    return true;
  }
  Boolean Card8(Byte& Value) {
    if (Left() < 1) return false;
    Value = FData[FAt++];
    return true;
  }
  Boolean Card16(Word& Value) {
    if (Left() < 2) return false;
    const Byte* P = FData + FAt;
    Value = FBig ? Word(P[0] << 8 | P[1]) : Word(P[1] << 8 | P[0]);
    FAt += 2;
    return true;
  }
  Boolean Card32(Cardinal& Value) {
    if (Left() < 4) return false;
    const Byte* P = FData + FAt;
    Value = FBig ? Cardinal(P[0]) << 24 | Cardinal(P[1]) << 16 | Cardinal(P[2]) << 8 | P[3]
                 : Cardinal(P[3]) << 24 | Cardinal(P[2]) << 16 | Cardinal(P[1]) << 8 | P[0];
    FAt += 4;
    return true;
  }
  // Length bytes followed by their padding to four.
  Boolean Bytes(std::size_t Length, std::string& Out) {
    if (Padded(Length) > Left()) return false;
    Out.assign(reinterpret_cast<const char*>(FData + FAt), Length);
    FAt += Padded(Length);
    return true;
  }

 private:
  const Byte* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
  Boolean FBig;
};

// Names are ASCII: a letter first, then letters, digits, '_' and '/', with no '/' at the end and
// never two in a row.
Boolean ValidName(std::string_view Name) {
  if (Name.empty()) return false;
  auto Letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (!Letter(Name.front()) || Name.back() == '/') return false;
  char Previous = 0;
  for (char C : Name) {
    if (!Letter(C) && !(C >= '0' && C <= '9') && C != '_' && C != '/') return false;
    if (C == '/' && Previous == '/') return false;
    Previous = C;
  }
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Boolean ValidUtf8(std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size()) {
    const Byte Lead = Byte(Text[I]);
    std::size_t Count;
    Cardinal Code, Least;
    if (Lead < 0x80) {
      ++I;
      continue;
    } else if ((Lead & 0xE0) == 0xC0) {
      Count = 1, Code = Lead & 0x1F, Least = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Count = 2, Code = Lead & 0x0F, Least = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Count = 3, Code = Lead & 0x07, Least = 0x10000;
    } else {
      return false;
    }
    if (Count >= Text.size() - I) return false;
    for (std::size_t K = 1; K <= Count; ++K) {
      const Byte Next = Byte(Text[I + K]);
      if ((Next & 0xC0) != 0x80) return false;
      Code = Code << 6 | (Next & 0x3F);
    }
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    I += Count + 1;
  }
  return true;
}

// The smallest entry: type, unused byte, name length, an empty name, its serial, a 4-byte value.
constexpr std::size_t SmallestEntry = 12;

Boolean EndsWithDark(std::string_view Name) {
  if (Name.size() < 4) return false;
  const std::string_view Tail = Name.substr(Name.size() - 4);
  for (std::size_t I = 0; I < 4; ++I)
    if ((Tail[I] | 0x20) != "dark"[I]) return false;
  return true;
}

template <typename T>
const T* Find(const TXSettings& Settings, std::string_view Name) {
  const auto Found = Settings.Values.find(Name);
  return Found == Settings.Values.end() ? nullptr : std::get_if<T>(&Found->second);
}

// An integer setting within Low..High, else nothing.
std::optional<Integer> Ranged(const TXSettings& Settings, std::string_view Name, Integer Low, Integer High) {
  const Integer* Value = Find<Integer>(Settings, Name);
  if (!Value || *Value < Low || *Value > High) return std::nullopt;
  return *Value;
}

constexpr Integer LowestDpi = 24;
constexpr Integer HighestDpi = 2400;

}  // namespace

std::optional<TXSettings> ParseXSettings(const Byte* Data, std::size_t Size) {
  if (!Data || Size > XSettingsMaxBytes) return std::nullopt;
  if (Size < 1 || (Data[0] != LSBFirst && Data[0] != MSBFirst)) return std::nullopt;
  TReader In(Data, Size, Data[0] == MSBFirst);
  TXSettings Out;
  Cardinal Count = 0;
  if (!In.Skip(4) || !In.Card32(Out.Serial) || !In.Card32(Count)) return std::nullopt;
  // A count the bytes cannot hold is refused before any entry is looked at.
  if (Count > In.Left() / SmallestEntry) return std::nullopt;
  for (Cardinal I = 0; I < Count; ++I) {
    Byte Type = 0;
    Word NameLength = 0;
    Cardinal LastChange = 0;
    std::string Name;
    if (!In.Card8(Type) || !In.Skip(1) || !In.Card16(NameLength) || !In.Bytes(NameLength, Name) ||
        !In.Card32(LastChange))
      return std::nullopt;
    TXSettingValue Value;
    Boolean Usable = ValidName(Name);
    switch (Type) {
      case SettingInteger: {
        Cardinal V = 0;
        if (!In.Card32(V)) return std::nullopt;
        Value = Integer(V);
        break;
      }
      case SettingString: {
        Cardinal Length = 0;
        std::string Text;
        if (!In.Card32(Length) || !In.Bytes(Length, Text)) return std::nullopt;
        Usable = Usable && ValidUtf8(Text);
        Value = std::move(Text);
        break;
      }
      case SettingColor: {
        // Red, blue, green, alpha: the format's own order.
        TXSettingColor C;
        if (!In.Card16(C.Red) || !In.Card16(C.Blue) || !In.Card16(C.Green) || !In.Card16(C.Alpha))
          return std::nullopt;
        Value = C;
        break;
      }
      default:
        return std::nullopt;
    }
    if (Usable) Out.Values.insert_or_assign(std::move(Name), std::move(Value));
  }
  return Out;
}

std::optional<Integer> ResourceDpi(std::string_view Resources) {
  std::optional<Integer> Found;
  constexpr std::string_view Key = "Xft.dpi";
  while (!Resources.empty()) {
    const std::size_t End = Resources.find('\n');
    std::string_view Line = Resources.substr(0, End);
    Resources = End == std::string_view::npos ? std::string_view() : Resources.substr(End + 1);
    auto SkipBlanks = [&Line] {
      while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
        Line.remove_prefix(1);
    };
    SkipBlanks();
    if (!Line.starts_with(Key)) continue;
    Line.remove_prefix(Key.size());
    SkipBlanks();
    if (!Line.starts_with(':')) continue;
    Line.remove_prefix(1);
    SkipBlanks();
    // A whole number with an optional fraction, rounded half up.
    Integer Whole = 0;
    const auto [Next, Error] = std::from_chars(Line.data(), Line.data() + Line.size(), Whole);
    if (Error != std::errc() || Whole < 0) continue;
    std::string_view Rest(Next, std::size_t(Line.data() + Line.size() - Next));
    if (Rest.starts_with('.') && Rest.size() > 1 && Rest[1] >= '5' && Rest[1] <= '9') ++Whole;
    if (Whole < LowestDpi || Whole > HighestDpi) continue;
    Found = Whole;
  }
  return Found;
}

TDesktopSettings DesktopSettings(const TXSettings* Settings, std::string_view Resources) {
  TDesktopSettings Out;
  if (Settings) {
    TSystemSettings& R = Out.Record;
    if (auto V = Ranged(*Settings, "Net/DoubleClickTime", 1, 5000)) R.DoubleClickTime = UINT(*V);
    // The distance two clicks may lie apart, and how far a press may move before it drags, in
    // pixels either way: the sides of our boxes.
    if (auto V = Ranged(*Settings, "Net/DoubleClickDistance", 1, 256))
      R.DoubleClickWidth = R.DoubleClickHeight = *V;
    if (auto V = Ranged(*Settings, "Net/DndDragThreshold", 1, 256)) R.DragWidth = R.DragHeight = *V;
    // The desktop times a whole blink, on and off; our caret flips once per blink time.
    if (auto V = Ranged(*Settings, "Net/CursorBlinkTime", 100, 20000)) R.CaretBlinkTime = UINT(*V / 2);
    if (auto V = Ranged(*Settings, "Net/CursorBlink", 0, 1); V && *V == 0) R.CaretBlinkTime = INFINITE;
    if (const std::string* Theme = Find<std::string>(*Settings, "Net/ThemeName")) {
      R.Dark = EndsWithDark(*Theme);
      R.HighContrast = Theme->find("HighContrast") != std::string::npos;
    }
    if (const std::string* Cursors = Find<std::string>(*Settings, "Gtk/CursorThemeName"))
      Out.CursorTheme = *Cursors;
    if (auto V = Ranged(*Settings, "Gtk/CursorThemeSize", 16, 256)) R.CursorSize = *V;
    // 1/1024 dots per inch; the desktop writes -1 for "not set".
    if (auto V = Ranged(*Settings, "Xft/DPI", LowestDpi * 1024 - 512, HighestDpi * 1024 + 511)) {
      Out.Dpi = (*V + 512) / 1024;
      return Out;
    }
  }
  if (auto Dpi = ResourceDpi(Resources)) Out.Dpi = *Dpi;
  return Out;
}

}  // namespace win_detail
