/*
 * Checks registry-style reads of the desktop theme, whose answers are built from the settings an
 * installed provider returns. The fixture removes the current provider before a test and restores
 * it afterwards, because the provider is shared by the whole process. Small helpers open a key,
 * read one value and close the key again, with fallbacks chosen so that a stored value can be told
 * from a missing one. The last two tests use handles and the raw API directly, to cover handle
 * lifetime, refused write access and buffer sizes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "OXC/Base/OXC.Utils.Registry.h"

namespace {

constexpr const char16_t* Personalize = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const char16_t* HighContrast = u"Control Panel\\Accessibility\\HighContrast";
constexpr const char16_t* DWM = u"Software\\Microsoft\\Windows\\DWM\\";

// Installs a provider for the test and puts the previous one back.
class OXCRegistry : public testing::Test {
 protected:
  // The setter returns the provider it replaces, and that is what TearDown puts back. An empty
  // provider selects the built-in defaults.
  void SetUp() override { FSaved = SetSystemThemeProvider({}); }
  void TearDown() override { SetSystemThemeProvider(FSaved); }

  static void Provide(const TSystemThemeSettings& Settings) {
    // Settings is captured by value, since the caller passes a temporary that is gone by the time
    // a key is read.
    SetSystemThemeProvider([Settings] { return Settings; });
  }

  // What a caller reads: the value of a key, or Default when the key does not open.
  static Cardinal ReadDWord(const char16_t* Path, const char16_t* Name, Cardinal Default) {
    HKEY Key = nullptr;
    if (!oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, Path, Key)) return Default;
    const Cardinal Value = oxRegReadInteger(Key, Name, Default);
    oxRegCloseKey(Key);
    return Value;
  }
  static UnicodeString ReadString(const char16_t* Path, const char16_t* Name) {
    HKEY Key = nullptr;
    // The marker keeps a key that does not open apart from a value that reads as an empty string.
    if (!oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, Path, Key)) return u"<no key>";
    UnicodeString Value = oxRegReadString(Key, Name);
    oxRegCloseKey(Key);
    return Value;
  }
  static bool Opens(HKEY Root, const char16_t* Path) {
    // Starts from a junk non-null handle, so the check below proves that a failed open resets it.
    // After a failure the close is called with nil.
    HKEY Key = reinterpret_cast<HKEY>(NativeUInt(0x1234));
    const bool Opened = oxRegOpenKeyReadOnly(Root, Path, Key);
    EXPECT_EQ(Key == nullptr, !Opened) << "a key that does not open is nil";
    oxRegCloseKey(Key);
    return Opened;
  }

 private:
  TSystemThemeProvider FSaved;
};

TEST_F(OXCRegistry, WithoutAProviderTheDesktopIsLightWithoutAccentOrHighContrast) {
  // 7 is neither 0 nor 1, so a result of 1 must come from the key and not from the fallback.
  EXPECT_EQ(ReadDWord(Personalize, u"AppsUseLightTheme", 7), 1u);
  EXPECT_EQ(ReadDWord(Personalize, u"SystemUsesLightTheme", 7), 1u);
  // Windows' default flags: bit 0 (high contrast on) clear.
  EXPECT_EQ(ReadString(HighContrast, u"Flags"), u"126");
  // No accent: the key that would hold it is missing, so callers take their default colour.
  EXPECT_FALSE(Opens(HKEY_CURRENT_USER, DWM));
}

TEST_F(OXCRegistry, AnInstalledProviderIsAnsweredInWindowsForm) {
  Provide({.AppsUseLightTheme = false,
           .SystemUsesLightTheme = true,
           .AccentColor = 0xFF332211u,
           .HighContrast = true});
  EXPECT_EQ(ReadDWord(Personalize, u"AppsUseLightTheme", 7), 0u);
  EXPECT_EQ(ReadDWord(Personalize, u"SystemUsesLightTheme", 7), 1u);
  // The default flags 126 with bit 0 set give 127.
  EXPECT_EQ(ReadString(HighContrast, u"Flags"), u"127");
  EXPECT_EQ(ReadDWord(DWM, u"AccentColor", 0), 0xFF332211u);

  // A provider that fails answers the defaults instead of raising through the reader.
  SetSystemThemeProvider([]() -> TSystemThemeSettings { throw std::runtime_error("desktop gone"); });
  EXPECT_EQ(ReadDWord(Personalize, u"AppsUseLightTheme", 7), 1u);
  EXPECT_FALSE(Opens(HKEY_CURRENT_USER, DWM));
}

TEST_F(OXCRegistry, ValuesOfAnotherTypeOrMissingGiveTheDefault) {
  // The accent colour is set so that the DWM key exists; without it the read of its unnamed value
  // would fail at the open instead.
  Provide({.AccentColor = 0x00010203u});
  // Flags is REG_SZ: never read as a number.
  EXPECT_EQ(ReadDWord(HighContrast, u"Flags", 42), 42u);
  EXPECT_EQ(ReadDWord(Personalize, u"NoSuchValue", 42), 42u);
  EXPECT_EQ(ReadDWord(DWM, u"", 42), 42u);  // the default value: none
  EXPECT_EQ(ReadString(Personalize, u"AppsUseLightTheme"), u"");
  EXPECT_EQ(ReadString(HighContrast, u"Missing"), u"");
  EXPECT_EQ(oxRegReadInteger(nullptr, u"AppsUseLightTheme", 9), 9u);
  EXPECT_EQ(oxRegReadString(nullptr, u"Flags"), u"");
}

TEST_F(OXCRegistry, OnlyTheThemeKeysAndTheirParentsExist) {
  // An accent is needed here too, or the two DWM rows expected to open would fail.
  Provide({.AccentColor = 1u});
  // Key names match in any case but only as whole components, so "Micro" does not find
  // "Microsoft". An empty path opens the root itself, while a leading or doubled backslash is
  // refused.
  struct TRow {
    HKEY Root;
    const char16_t* Path;
    bool Opens;
  } Rows[] = {
      {HKEY_CURRENT_USER, u"SOFTWARE\\microsoft\\Windows\\currentversion\\THEMES\\personalize", true},
      {HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\DWM", true},
      {HKEY_CURRENT_USER, u"Software\\Microsoft", true},
      {HKEY_CURRENT_USER, u"", true},
      {HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\DWM\\Sub", false},
      {HKEY_CURRENT_USER, u"Software\\Micro", false},
      {HKEY_CURRENT_USER, u"Software\\\\Microsoft", false},
      {HKEY_CURRENT_USER, u"\\Software", false},
      {HKEY_CURRENT_USER, u"Software\\Other", false},
      {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\DWM", false},
      {nullptr, u"Software", false},
  };
  for (const TRow& R : Rows)
    EXPECT_EQ(Opens(R.Root, R.Path), R.Opens) << StringToUTF8(R.Path);
}

TEST_F(OXCRegistry, KeysOpenBelowOpenKeysAndClosedHandlesAreRefused) {
  HKEY Parent = nullptr;
  ASSERT_TRUE(oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, u"Software\\Microsoft", Parent));
  HKEY Child = nullptr;
  ASSERT_TRUE(oxRegOpenKeyReadOnly(Parent, u"Windows\\CurrentVersion\\Themes\\Personalize", Child));
  // Value names ignore case as well.
  EXPECT_EQ(oxRegReadInteger(Child, u"appsuselighttheme", 7), 1u);
  EXPECT_EQ(RegCloseKey(Child), ERROR_SUCCESS);
  // The variable still holds the old handle value, yet a second close, a read and an open through
  // it are all refused. The open passes Child as both root and result, and its failure leaves nil
  // there.
  EXPECT_EQ(RegCloseKey(Child), ERROR_INVALID_HANDLE);
  EXPECT_EQ(oxRegReadInteger(Child, u"AppsUseLightTheme", 7), 7u);
  EXPECT_FALSE(oxRegOpenKeyReadOnly(Child, u"", Child));
  EXPECT_EQ(Child, nullptr);
  oxRegCloseKey(Parent);
  // Nothing may be changed: a request for write access is refused.
  HKEY Key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Personalize, 0, KEY_WRITE, &Key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Key, nullptr);
}

TEST_F(OXCRegistry, QueryingAValueAsksForItsSizeFirst) {
  HKEY Key = nullptr;
  ASSERT_TRUE(oxRegOpenKeyReadOnly(HKEY_CURRENT_USER, HighContrast, Key));
  // 99 is a type the call has to overwrite. The null buffer makes it a pure size query, which
  // succeeds and reports 4 UTF-16 units of 2 bytes, so 8.
  Cardinal Type = 99, Size = 0;
  EXPECT_EQ(RegQueryValueExW(Key, u"Flags", nullptr, &Type, nullptr, &Size), ERROR_SUCCESS);
  EXPECT_EQ(Type, REG_SZ);
  EXPECT_EQ(Size, 8u) << "three characters and the terminating zero";
  // Four bytes hold two of the four units. The call fails but still reports the 8 bytes needed, so
  // a caller can allocate and ask again.
  Byte Small[4] = {};
  Size = sizeof(Small);
  EXPECT_EQ(RegQueryValueExW(Key, u"Flags", nullptr, &Type, Small, &Size), ERROR_MORE_DATA);
  EXPECT_EQ(Size, 8u);
  oxRegCloseKey(Key);
}

}  // namespace
