// What the form and application tests share: a fixture that leaves the process-wide application
// and screen as it found them (no form, no main form, not terminated, nothing queued), forms placed
// where their bounds say, and a script of steps that the application's idle work runs one a pass,
// so that a modal loop is driven from inside once its form shows.
#pragma once

#include <functional>
#include <vector>

#include "Vcl.ControlsTestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/MessageBox.h"

namespace formtest {

using namespace ctltest;

// A form of the test screen: no frame, at its bounds.
inline TForm* MakeForm(TComponent* Owner, const char16_t* Name, TRect R) {
  auto* F = CreateObject<TForm>(Owner);
  if (Name) F->SetName(Name);
  F->SetBorderStyle(bsNone);
  F->SetPosition(poDesigned);
  F->SetBoundsRect(R);
  return F;
}

// Steps run one an idle pass of the application (the queue is empty then, so the input and the
// messages of the step before have all been handled). While steps are left the idle work does not
// wait. A loop still running long after the last step is ended with WM_QUIT, so that a fault
// fails the test instead of hanging it.
class TIdleScript {
 public:
  TIdleScript() {
    Application()->SetOnIdle([this](TObject*, Boolean& Done) {
      Done = false;
      if (FNext < FSteps.size()) {
        auto Step = FSteps[FNext++];
        Step();
        return;
      }
      if (++FSpare == 1000) {
        ADD_FAILURE() << "a loop still runs after the script";
        PostQuitMessage(99);
      }
    });
  }
  ~TIdleScript() { Application()->SetOnIdle(nullptr); }
  TIdleScript& Then(std::function<void()> Step) {
    FSteps.push_back(std::move(Step));
    return *this;
  }
  size_t Ran() const noexcept { return FNext; }

 private:
  std::vector<std::function<void()>> FSteps;
  size_t FNext = 0;
  Integer FSpare = 0;
};

// The texts the error box was asked to show since the test began.
inline std::vector<UnicodeString>& ErrorBoxTexts() {
  static std::vector<UnicodeString> Texts;
  return Texts;
}

class Forms : public testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    SetScreenSurface(800, 600, 96);
    Headless::MovePointer(-5000, -5000);
    Pump();
    Application()->ResetState();
    Application()->Initialize();
    // A modal error box would wait for an answer nobody gives: it is recorded instead.
    ErrorBoxBefore = Application()->ErrorBox;
    Application()->ErrorBox = [](HWND, const char16_t* Text, const char16_t*, UINT) {
      ErrorBoxTexts().push_back(Text);
      return Integer(IDOK);
    };
    ErrorBoxTexts().clear();
    FormsBefore = Screen()->CustomFormCount();
  }
  void TearDown() override {
    Application()->DestroyComponents();
    Application()->SetOnIdle(nullptr);
    Application()->SetOnException(nullptr);
    Application()->SetOnMessage(nullptr);
    Application()->SetOnModalBegin(nullptr);
    Application()->SetOnModalEnd(nullptr);
    Application()->SetOnDisplayLost(nullptr);
    Application()->SetOnActivate(nullptr);
    Application()->SetOnDeactivate(nullptr);
    Application()->SetActionUpdateDelay(0);
    Application()->SetMainFormOnTaskBar(false);
    Application()->ErrorBox = ErrorBoxBefore;
    Pump();  // what is left, a WM_QUIT handed on included
    Application()->ResetState();
    EXPECT_EQ(Screen()->CustomFormCount(), FormsBefore) << "a form was left";
    ExpectNoKeyDown();
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
  }

  Integer FormsBefore = 0;
  TApplication::TErrorBox ErrorBoxBefore = nullptr;
};

}  // namespace formtest
