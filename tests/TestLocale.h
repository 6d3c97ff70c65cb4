// Tests whose results depend on the user's locale (collation, case mapping, format settings) pin
// it through the environment and put it back afterwards, so that no test depends on the machine
// or on another test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/System.SysUtils.h"

class TPinnedLocale {
 public:
  explicit TPinnedLocale(const char* Locale = "en_US.UTF-8") {
    for (const char* Name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* V = std::getenv(Name);
      FSaved.push_back({Name, V ? std::optional<std::string>(V) : std::nullopt});
    }
    setenv("LC_ALL", Locale, 1);
    InitializeSysUtils();
  }
  ~TPinnedLocale() {
    for (auto& [Name, Value] : FSaved)
      Value ? setenv(Name, Value->c_str(), 1) : unsetenv(Name);
    InitializeSysUtils();
  }
  // Sets the three variables as given (nullptr unsets one) and reads the settings again.
  void Use(const char* LcAll, const char* LcNumeric, const char* Lang) {
    auto Set = [](const char* Name, const char* V) { V ? setenv(Name, V, 1) : unsetenv(Name); };
    Set("LC_ALL", LcAll);
    Set("LC_NUMERIC", LcNumeric);
    Set("LANG", Lang);
    InitializeSysUtils();
  }
  TPinnedLocale(const TPinnedLocale&) = delete;
  TPinnedLocale& operator=(const TPinnedLocale&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// A fixture that runs every test under the en_US locale.
class TEnglishLocaleTest : public testing::Test {
 protected:
  void SetUp() override { FLocale.emplace(); }
  void TearDown() override { FLocale.reset(); }

 private:
  std::optional<TPinnedLocale> FLocale;
};
