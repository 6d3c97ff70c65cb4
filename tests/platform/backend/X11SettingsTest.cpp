// The desktop's settings read without a server: the XSETTINGS reader against well-formed and
// hostile properties, the resource database's DPI line, and the record the two make.
#include <gtest/gtest.h>

#include "platform/backend/x11/X11Settings.h"
#include "platform/rtl/System.Events.h"
#include "xpeer/XSettingsBytes.h"

using namespace win_detail;
using xsettings_bytes::TWriter;

namespace {

// Hands over the bytes and their count, so the reader learns the property's length from the
// caller. An empty vector has length 0, and its pointer may be null.
std::optional<TXSettings> Parse(const std::vector<uint8_t>& Bytes) {
  return ParseXSettings(Bytes.data(), Bytes.size());
}

// One property with an integer, a string and a colour, plus a negative integer to show that values
// are signed. The 7 is the serial the test reads back. Big selects the byte order of the writer.
TWriter EveryKind(bool Big) {
  TWriter W(Big, 7);
  W.Integer("Net/DoubleClickTime", 300).String("Net/ThemeName", "Example-dark");
  W.Color("Gtk/Color", 0x1122, 0x3344, 0x5566, 0xFFFF).Integer("Xft/DPI", -1);
  return W;
}

TEST(X11Settings, BothByteOrdersReadEveryKindOfValue) {
  for (bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "MSBFirst" : "LSBFirst");
    const auto S = Parse(EveryKind(Big).Bytes());
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Serial, 7u);
    ASSERT_EQ(S->Values.size(), 4u);
    EXPECT_EQ(std::get<Integer>(S->Values.at("Net/DoubleClickTime")), 300);
    EXPECT_EQ(std::get<Integer>(S->Values.at("Xft/DPI")), -1) << "signed";
    EXPECT_EQ(std::get<std::string>(S->Values.at("Net/ThemeName")), "Example-dark");
    EXPECT_EQ(std::get<TXSettingColor>(S->Values.at("Gtk/Color")),
              (TXSettingColor{0x1122, 0x3344, 0x5566, 0xFFFF}));
  }
}

TEST(X11Settings, AMalformedPropertyIsIgnoredWhole) {
  // Each starts from a sound property whose first entry alone would give a value.
  const std::vector<uint8_t> Good =
      TWriter().Integer("Xft/DPI", 144 * 1024).String("Net/ThemeName", "abc").Bytes();
  // The unedited property has to parse, or the refusals below would prove nothing about the edits.
  ASSERT_TRUE(Parse(Good));
  auto Changed = [&Good](auto Edit) {
    std::vector<uint8_t> B = Good;
    Edit(B);
    return B;
  };
  // The second entry's name length sits after the first entry (12 + 4 + 8 + 4 + 4 bytes) and 2 on.
  constexpr std::size_t SecondEntry = 12 + 4 + 8 + 4 + 4;
  // SecondEntry is 32: a header of 12, an entry head of 4, the seven letters of Xft/DPI padded to
  // 8, a serial of 4 and a value of 4. Byte 32 is the second entry's type and byte 34 starts its
  // name length. The property ends with a string length of 4 bytes and "abc" padded to 4, so
  // B.size() - 8 is the start of that length; a 5 there asks for more text than is left.
  const struct {
    const char* Why;
    std::vector<uint8_t> Bytes;
  } Cases[] = {
      {"byte order neither 0 nor 1", Changed([](auto& B) { B[0] = 'l'; })},
      {"count beyond the data", TWriter().Integer("Xft/DPI", 144 * 1024).Bytes(2)},
      {"count far beyond the data", TWriter().Integer("Xft/DPI", 144 * 1024).Bytes(0xFFFFFFFFu)},
      {"a name past the end", Changed([](auto& B) { B[SecondEntry + 2] = 0xF0; })},
      {"a string past the end", Changed([](auto& B) { B[B.size() - 8] = 5; })},
      {"a string's padding cut off", Changed([](auto& B) { B.pop_back(); })},
      {"an entry cut short", Changed([](auto& B) { B.resize(SecondEntry + 6); })},
      {"a type we do not know", Changed([](auto& B) { B[SecondEntry] = 3; })},
      {"a header cut short", std::vector<uint8_t>(Good.begin(), Good.begin() + 11)},
      {"nothing at all", {}},
  };
  // The Xft/DPI entry is sound in the edited properties, so a reader that kept what it had read
  // before the error would return a value here and fail.
  for (const auto& C : Cases)
    EXPECT_FALSE(Parse(C.Bytes)) << C.Why;
}

TEST(X11Settings, PropertiesAbove64KiBAreIgnored) {
  // Header 12, entry head 4 + name 4 + serial 4, string length 4: the rest is the string.
  const std::size_t Fixed = 12 + 4 + 4 + 4 + 4;
  // "Name" needs no padding, and neither does the string when Total is a multiple of 4, so the
  // property comes out at exactly Total bytes. The refused case adds 4 instead of 1 to keep it
  // well formed, which leaves its size as the one thing wrong.
  const auto Sized = [&](std::size_t Total) {
    return TWriter().String("Name", std::string(Total - Fixed, 'x')).Bytes();
  };
  EXPECT_TRUE(Parse(Sized(XSettingsMaxBytes)));
  EXPECT_FALSE(Parse(Sized(XSettingsMaxBytes + 4)));
}

TEST(X11Settings, AnEntryWithABadNameOrTextIsPassedOverAlone) {
  // Bad entries sit before the good ones, so the reader must step over each by its full padded
  // length to find the next. The names break the rules with nothing in them, a leading digit, an
  // empty part, a slash at either end, a space and a letter outside ASCII.
  TWriter W;
  for (const char* Bad : {"", "1st", "a//b", "trailing/", "/lead", "sp ace", "\xC3\xA4"})
    W.Integer(Bad, 1);
  // Three kinds of invalid UTF-8: a lead byte without its continuation, an encoded surrogate, and
  // a slash written in two bytes instead of one. The good text below has valid sequences of two
  // and four bytes.
  W.String("Bad/Text", "\xC3\x28").String("Bad/Surrogate", "\xED\xA0\x80").String("Bad/Overlong", "\xC0\xAF");
  W.String("Good/Text", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5").Integer("Good/Int", 2).Integer("Good/Int", 3);
  const auto S = Parse(W.Bytes());
  ASSERT_TRUE(S);
  // Ten bad entries are dropped, and three good ones share two names, which leaves two values.
  ASSERT_EQ(S->Values.size(), 2u);
  EXPECT_EQ(std::get<std::string>(S->Values.at("Good/Text")), "gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5");
  EXPECT_EQ(std::get<Integer>(S->Values.at("Good/Int")), 3) << "the later of two entries wins";
}

TEST(X11Settings, ResourceDatabaseDpiLine) {
  // Fractions are rounded to the nearest whole DPI: 96.5 gives 97 and 144.4 gives 144. Blanks
  // around the name and after the colon do not matter, but the name has to be exactly Xft.dpi with
  // a colon after it.
  const struct {
    const char* Text;
    std::optional<Integer> Dpi;
  } Cases[] = {
      {"Xft.dpi:\t120\n", 120},
      {"Xft.antialias:\t1\n  Xft.dpi :  96.5\nXft.hinting: 1", 97},
      {"Xft.dpi: 144.4", 144},
      {"Xft.dpi: 100\nXft.dpi: 110\n", 110},   // the later line wins, as in the server's database
      {"Xft.dpi: 100\nXft.dpi: 9000\n", 100},  // a value beyond any screen is passed over
      {"Xft.dpix: 200\n*dpi: 200\nXft.dpi 200\n", std::nullopt},
      {"Xft.dpi: -120\nXft.dpi: many\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ResourceDpi(C.Text), C.Dpi) << C.Text;
}

TEST(X11Settings, TheDesktopSettingsFillTheRecordAndTheDpi) {
  const TSystemSettings Defaults;
  const TDesktopSettings None = DesktopSettings(nullptr, "");
  EXPECT_EQ(None.Record, Defaults);
  EXPECT_EQ(None.Dpi, 96);
  EXPECT_EQ(None.CursorTheme, "");

  TWriter W;
  // Xft/DPI counts in 1024ths of a DPI, so 144 * 1024 means 144. The resource text passed below
  // says 120, to show which source wins.
  W.Integer("Xft/DPI", 144 * 1024).Integer("Net/DoubleClickTime", 300).Integer("Net/DoubleClickDistance", 6);
  W.Integer("Net/DndDragThreshold", 9)
      .Integer("Net/CursorBlinkTime", 1200)
      .String("Net/ThemeName", "Example-dark");
  W.String("Gtk/CursorThemeName", "Hand").Integer("Gtk/CursorThemeSize", 48);
  const auto S = Parse(W.Bytes());
  ASSERT_TRUE(S);
  const TDesktopSettings D = DesktopSettings(&*S, "Xft.dpi: 120\n");
  EXPECT_EQ(D.Dpi, 144) << "the settings manager's DPI before the resources'";
  EXPECT_EQ(D.Record.DoubleClickTime, 300u);
  EXPECT_EQ(D.Record.DoubleClickWidth, 6);
  EXPECT_EQ(D.Record.DoubleClickHeight, 6);
  EXPECT_EQ(D.Record.DragWidth, 9);
  EXPECT_EQ(D.Record.DragHeight, 9);
  // A whole blink of 1200 ms is the caret shown and then hidden, while the record holds the time
  // of one half: 1200 / 2 = 600.
  EXPECT_EQ(D.Record.CaretBlinkTime, 600u) << "the desktop times a whole blink";
  EXPECT_TRUE(D.Record.Dark);
  EXPECT_FALSE(D.Record.HighContrast);
  EXPECT_EQ(D.CursorTheme, "Hand");
  EXPECT_EQ(D.Record.CursorSize, 48);
  EXPECT_EQ(D.Record.MenuShowDelay, Defaults.MenuShowDelay) << "the desktop says nothing of it";
}

TEST(X11Settings, ValuesOutOfSenseKeepTheDefaults) {
  const TSystemSettings Defaults;
  TWriter W;
  W.Integer("Net/DoubleClickTime", -5)
      .Integer("Net/DoubleClickDistance", 0)
      .Integer("Net/DndDragThreshold", 100000);
  // Here the DPI is a string, not an integer, so it counts as not given and the resource line
  // decides. A Net/CursorBlink of 0 does not fall back to a default: it sets the blink time to
  // INFINITE.
  W.String("Xft/DPI", "144").Integer("Gtk/CursorThemeSize", 0).Integer("Net/CursorBlink", 0);
  const auto S = Parse(W.Bytes());
  ASSERT_TRUE(S);
  const TDesktopSettings D = DesktopSettings(&*S, "Xft.dpi: 120\n");
  EXPECT_EQ(D.Dpi, 120) << "a DPI of the wrong type leaves it to the resources";
  EXPECT_EQ(D.Record.DoubleClickTime, Defaults.DoubleClickTime);
  EXPECT_EQ(D.Record.DoubleClickWidth, Defaults.DoubleClickWidth);
  EXPECT_EQ(D.Record.DragWidth, Defaults.DragWidth);
  EXPECT_EQ(D.Record.CursorSize, Defaults.CursorSize);
  EXPECT_EQ(D.Record.CaretBlinkTime, INFINITE) << "blinking switched off";
  // -1, 23 DPI and 2401 DPI are all refused, and with no resource text to turn to the result is
  // the default of 96.
  for (Integer Dpi : {-1, 23 * 1024, 2401 * 1024}) {
    const auto Unset = Parse(TWriter().Integer("Xft/DPI", Dpi).Bytes());
    ASSERT_TRUE(Unset);
    EXPECT_EQ(DesktopSettings(&*Unset, "").Dpi, 96) << Dpi;
  }
  // 600 / 1024 is about 0.59, so 120.59 rounds up to 121.
  const auto Rounded = Parse(TWriter().Integer("Xft/DPI", 120 * 1024 + 600).Bytes());
  EXPECT_EQ(DesktopSettings(&*Rounded, "").Dpi, 121);
}

TEST(X11Settings, TheThemeNameSaysDarkAndHighContrast) {
  // "dark" counts in any case, as the whole name or after a hyphen, but not as the start of a
  // longer word such as Darkness. HighContrast is matched with its capitals, so "highcontrast"
  // sets nothing.
  const struct {
    const char* Name;
    Boolean Dark, HighContrast;
  } Cases[] = {
      {"Example-dark", true, false},     {"Adwaita-DARK", true, false},  {"dark", true, false},
      {"Darkness", false, false},        {"Adwaita", false, false},      {"HighContrast", false, true},
      {"HighContrast-Dark", true, true}, {"highcontrast", false, false}, {"", false, false},
  };
  for (const auto& C : Cases) {
    const auto S = Parse(TWriter().String("Net/ThemeName", C.Name).Bytes());
    ASSERT_TRUE(S);
    const TDesktopSettings D = DesktopSettings(&*S, "");
    EXPECT_EQ(D.Record.Dark, C.Dark) << C.Name;
    EXPECT_EQ(D.Record.HighContrast, C.HighContrast) << C.Name;
  }
}

}  // namespace
