// What the UI framework's tests share: the main thread's queue handled now, a desktop theme of the
// test's own as the registry answers it, a recorder of the application's notifications, and a
// fixture on virtual time that puts the application's settings back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Registry.h"
#include "ui/OXC.UI.Application.h"

// Handles everything the main thread's queue holds now: sent and posted messages and the ticks
// of due window timers.
inline void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

// Lets a reading of the system that setting messages have asked for happen now, on virtual time.
inline void SettlePendingReading(TVirtualClock& Clock) {
  Clock.Advance(100);
  Pump();
}

// The desktop's theme as the registry answers it while the object lives; the provider before it
// comes back at the end. Reads counts the keys opened, each of which asks the provider once.
class TFakeSystemTheme {
 public:
  TFakeSystemTheme()
      : FPrevious(SetSystemThemeProvider([this] {
          ++Reads;
          if (OnRead) OnRead(Theme);
          return Theme;
        })) {}
  ~TFakeSystemTheme() { SetSystemThemeProvider(std::move(FPrevious)); }
  TFakeSystemTheme(const TFakeSystemTheme&) = delete;
  TFakeSystemTheme& operator=(const TFakeSystemTheme&) = delete;

  TSystemThemeSettings Theme;
  Integer Reads = 0;
  // Called before each answer; may change the theme it answers.
  std::function<void(TSystemThemeSettings&)> OnRead;

 private:
  TSystemThemeProvider FPrevious;
};

// Records every Changed of the application's listeners; OnChanged runs inside the notification.
class TApplicationListenerLog : public TOXCUnknownObject, public IOXCApplicationListener {
  OXC_CLASS(TApplicationListenerLog, TOXCUnknownObject)
 public:
  void Changed(TOXCApplicationChanges Flags) override {
    Calls.push_back(Flags);
    if (OnChanged) OnChanged(Flags);
  }
  std::vector<TOXCApplicationChanges> Calls;
  std::function<void(TOXCApplicationChanges)> OnChanged;
};

// Virtual time, a theme of the test's own (light, no accent colour, no high contrast), the
// application's settings at their defaults and read from that theme. At the end the settings go
// back to their defaults, read from the desktop's theme again.
class TApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    Pump();
    ResetSettings();
  }
  void TearDown() override {
    SettlePendingReading(*Clock);
    ResetSettings();
  }
  static void ResetSettings() {
    TOXCApplication::SetColorSchema(TOXCColorSchema::Default());
    TOXCApplication::SetUseNativeColorSchema(false);
    TOXCApplication::SetDarkMode(TOXCBoolean::Default);
    TOXCApplication::SetTargetDPI(0);
    TOXCApplication::SetCatchExceptions(true);
    TOXCApplication::UpdateSettings();
  }

  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(100000);
  TClockOverride ClockOverride{Clock};
  TFakeSystemTheme System;
};
