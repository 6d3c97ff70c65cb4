/*
 * Tests the application object: its message loop and idle work, the periodic update of actions,
 * error reporting, how Run ends, and activation, hints and minimizing. A posted message is offered
 * to the application's handlers and to the TApplicationEvents components before the form sees it,
 * and one marked as handled goes no further. Delays are measured on a virtual clock, so those
 * tests advance time themselves instead of waiting. TIdleScript steps act from inside a running
 * loop, where the test body itself cannot. Application() is shared, and many handlers set on it
 * capture locals of a test by reference.
 */
#include <thread>

#include "Vcl.FormsTestSupport.h"
#include "platform/rtl/System.Clock.h"

using namespace formtest;

namespace {

// A form that counts the CM_UPDATEACTIONS it gets.
class TActionsForm : public TForm {
  OXC_CLASS(TActionsForm, TForm)
 public:
  using TForm::TForm;
  Integer Updates = 0;
  // Counts the message before passing it on, so the number shows what arrived, whatever the base
  // class does with it.
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_UPDATEACTIONS) ++Updates;
    TForm::Dispatch(M);
  }
};

// The handler the application installed for a lost display, as the window core calls it.
void LoseTheDisplay() {
  // The setter returns the previous handler, so reading it takes a swap out and a swap back.
  // Without the second call a further loss would find no handler.
  const TDisplayLostHandler H = SetDisplayLostHandler(nullptr);
  SetDisplayLostHandler(H);
  // A failed ASSERT returns from this function only, not from the test that called it; it also
  // keeps a null handler from being called.
  ASSERT_NE(H, nullptr);
  H();
}

TEST_F(Forms, ProcessMessagesRunsPostedMessagesTimersAndQueuedCalls) {
  auto Clock = std::make_shared<TVirtualClock>(1000);
  TClockOverride Override{Clock};
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  std::string L;
  F->SetOnMessage([&L](TMessage& M) {
    if (M.Msg == WM_USER + 1) L += "posted" + std::to_string(M.WParam) + " ";
    if (M.Msg == WM_TIMER && M.WParam == 5) L += "timer ";
  });
  SetTimer(F->Handle(), 5, 50, nullptr);
  PostMessageW(F->Handle(), WM_USER + 1, 1, 0);
  PostMessageW(F->Handle(), WM_USER + 1, 2, 0);
  // ForceQueue puts the call in the queue even on the main thread, where Queue would run it at
  // once and before ProcessMessages.
  TThread::ForceQueue(nullptr, TThreadProcedure([&L] { L += "queued "; }));
  Application()->ProcessMessages();
  // The clock still stands at 1000, so the timer of 50 is not due. The queued call runs ahead of
  // the posted messages, which keep their order.
  EXPECT_EQ(L, "queued posted1 posted2 ");
  L.clear();
  Clock->Advance(50);
  Application()->ProcessMessages();
  EXPECT_EQ(L, "timer ");
  KillTimer(F->Handle(), 5);
  L.clear();
  Application()->ProcessMessages();
  EXPECT_EQ(L, "") << "nothing waits: it returns at once";
}

TEST_F(Forms, IdleWorkWaitsOnlyWhenDone) {
  Integer Passes = 0;
  Application()->SetOnIdle([&Passes](TObject*, Boolean& Done) {
    ++Passes;
    // Passes 1 and 2 report more work, so HandleMessage returns without waiting. Pass 3 is done
    // and waits.
    Done = Passes >= 3;
  });
  auto* Events = CreateObject<TApplicationEvents>(Application());
  std::string L;
  Events->SetOnIdle([&L](TObject*, Boolean&) { L += "e "; });
  // Three passes that are not done return at once; the third is done and waits until a call of
  // another thread wakes it.
  Application()->HandleMessage();
  Application()->HandleMessage();
  // The third HandleMessage below would block with nothing to wake it. The empty queued call does
  // so, and the short sleep gives the main thread time to start waiting first.
  std::thread Waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TThread::Queue(nullptr, TThreadProcedure([] {}));
  });
  Application()->HandleMessage();
  Waker.join();
  EXPECT_EQ(Passes, 3);
  EXPECT_EQ(L, "e e e ");
  // The handler refers to the local Passes, so it must not stay on the shared application after
  // the test.
  Application()->SetOnIdle(nullptr);
}

TEST_F(Forms, ActionsAreUpdatedEveryActionUpdateDelayWhileIdle) {
  auto Clock = std::make_shared<TVirtualClock>(1000);
  TClockOverride Override{Clock};
  auto* Shown = CreateObject<TActionsForm>(Application());
  Shown->SetBorderStyle(bsNone);
  Shown->Show();
  auto* Hidden = CreateObject<TActionsForm>(Application());
  // Gives the hidden form a window without showing it, so a missing handle cannot be the reason
  // why it gets no update.
  Hidden->HandleNeeded();
  // A done idle pass that does not wait long: the thread message it posts ends the wait at once,
  // and is taken before the next pass.
  Application()->SetOnIdle([](TObject*, Boolean& Done) {
    Done = true;
    PostMessageW(nullptr, WM_USER + 50, 0, 0);
  });
  Application()->SetActionUpdateDelay(0);
  auto IdlePass = [] {
    Application()->HandleMessage();
    Application()->HandleMessage();
  };
  IdlePass();
  IdlePass();
  EXPECT_EQ(Shown->Updates, 2) << "delay 0: every idle pass";
  EXPECT_EQ(Hidden->Updates, 0) << "a hidden form has nothing to update";
  Shown->Updates = 0;
  Application()->SetActionUpdateDelay(100);
  // This pass starts the delay at time 1000. The passes at 1099 neither update nor start it anew,
  // so the update falls due at 1100.
  IdlePass();
  Clock->Advance(99);
  IdlePass();
  IdlePass();
  Application()->ProcessMessages();
  EXPECT_EQ(Shown->Updates, 0);
  Clock->Advance(1);
  Application()->ProcessMessages();
  EXPECT_EQ(Shown->Updates, 1) << "once the delay passed";
  // The time is now 1200, but no idle pass has started another delay since the last update. The
  // next pass does, and the second update comes at 1300.
  Clock->Advance(100);
  Application()->ProcessMessages();
  EXPECT_EQ(Shown->Updates, 1) << "the next round waits for the next idle pass";
  IdlePass();
  Clock->Advance(100);
  Application()->ProcessMessages();
  EXPECT_EQ(Shown->Updates, 2);
}

TEST_F(Forms, ALostDisplayDuringAModalDialogEndsTheLoopsAndDestroysTheFormsWithoutAsking) {
  TForm* Main = nullptr;
  Application()->CreateForm(Main);
  ASSERT_EQ(Application()->MainForm(), Main);
  TForm* Second = nullptr;
  Application()->CreateForm(Second);
  EXPECT_EQ(Application()->MainForm(), Main) << "the first form made is the main form";
  std::string L;
  Integer Lost = 0;
  Application()->SetOnDisplayLost([&Lost](TObject*) { ++Lost; });
  for (TForm* F : {Main, Second}) {
    F->SetBorderStyle(bsNone);
    F->SetPosition(poDesigned);
    // Captured by value below, because the handlers run long after this turn of the loop has
    // ended.
    const std::string N = F == Main ? "main" : "second";
    F->SetOnCloseQuery([&L, N](TObject*, Boolean&) { L += N + ":query "; });
    F->SetOnDestroy([&L, N](TObject*) { L += N + ":destroy "; });
  }
  // A value ShowModal is not expected to give, so mrCancel below must come from the dialog's end.
  TModalResult Result = -1;
  TIdleScript S;
  // The dialog opens from inside Run, so two loops are nested when the display is lost, and both
  // have to end. The inner script is needed because this step stays in ShowModal until then.
  S.Then([&] {
    TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
    D->SetOnCloseQuery([&L](TObject*, Boolean&) { L += "dialog:query "; });
    D->SetOnDestroy([&L](TObject*) { L += "dialog:destroy "; });
    TIdleScript Inner;
    Inner.Then([] {
      LoseTheDisplay();
      // A second report must change nothing: Lost is expected to be 1.
      LoseTheDisplay();
    });
    Result = D->ShowModal();
  });
  Application()->Run();
  L += "run-returned ";
  EXPECT_EQ(Result, mrCancel);
  EXPECT_EQ(Lost, 1);
  EXPECT_EQ(Application()->ExitCode(), 1);
  Application()->DestroyComponents();  // the program's end
  // No query entry appears, so nobody was asked. The forms outlive Run and are destroyed by
  // DestroyComponents in the reverse order of their creation.
  EXPECT_EQ(L, "run-returned dialog:destroy second:destroy main:destroy ");
}

TEST_F(Forms, ExceptionsGoToOnExceptionOrElseTheErrorBoxAndTheLog) {
  struct TBox {
    std::string Text, Caption;
    UINT Type = 0;
    Integer Calls = 0;
  };
  // The replacement box below captures nothing, so what it records needs static storage. It is
  // reset because a static would keep its values if the test ran again in the same process.
  static TBox Box;
  Box = TBox{};
  const TApplication::TErrorBox Before = Application()->ErrorBox;
  Application()->ErrorBox = [](HWND, const char16_t* Text, const char16_t* Caption, UINT Type) {
    Box.Text = StringToUTF8(Text);
    Box.Caption = StringToUTF8(Caption);
    Box.Type = Type;
    ++Box.Calls;
    return 1;
  };
  TScopeExit Restore([Before] { Application()->ErrorBox = Before; });
  Application()->SetTitle(u"Editor");
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  F->SetOnMessage([](TMessage& M) {
    if (M.Msg == WM_USER + 1) throw EConvertError(u"Not a number");
    if (M.Msg == WM_USER + 2) throw EAbort(u"quiet");
    if (M.Msg == WM_USER + 3) throw std::runtime_error("foreign");
  });
  // Throws from within message handling, so the exception has to be caught by the application
  // rather than by the test.
  auto Raise = [F](UINT Msg) {
    PostMessageW(F->Handle(), Msg, 0, 0);
    Application()->HandleMessage();
  };
  Raise(WM_USER + 1);
  EXPECT_EQ(Box.Calls, 1);
  // The box adds a full stop to the message; the OnException handlers further down get the text
  // without it.
  EXPECT_EQ(Box.Text, "Not a number.");
  EXPECT_EQ(Box.Caption, "Editor");
  EXPECT_EQ(Box.Type, MB_OK | MB_ICONERROR);
  Raise(WM_USER + 2);
  EXPECT_EQ(Box.Calls, 1) << "EAbort is silent";
  Raise(WM_USER + 3);
  EXPECT_EQ(Box.Calls, 2);
  EXPECT_EQ(Box.Text, "foreign.");

  std::string L;
  Application()->SetOnException(
      [&L](TObject*, const Exception& E) { L += "app:" + StringToUTF8(E.Message()) + " "; });
  auto* A = CreateObject<TApplicationEvents>(Application());
  auto* B = CreateObject<TApplicationEvents>(Application());
  A->SetOnException([&L](TObject*, const Exception&) { L += "a "; });
  B->SetOnException([&L](TObject*, const Exception&) { L += "b "; });
  Raise(WM_USER + 1);
  // The application's own handler is called first, then the components in the order they were
  // created. One of them is enough to keep the box away.
  EXPECT_EQ(L, "app:Not a number a b ");
  EXPECT_EQ(Box.Calls, 2) << "heard: no box";
  L.clear();
  A->Free();
  Application()->SetOnException(nullptr);
  Raise(WM_USER + 1);
  EXPECT_EQ(L, "b ") << "a freed events component hears nothing";
  // With the last listener gone the error falls back to the box, so the count goes from 2 to 3.
  B->Free();
  Raise(WM_USER + 1);
  EXPECT_EQ(Box.Calls, 3);
}

TEST_F(Forms, MessagesPassOnMessageAndTheShortCutTestBeforeTheyAreDispatched) {
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  F->Show();
  Pump();
  std::string L;
  F->SetOnMessage([&L](TMessage& M) {
    if (M.Msg >= WM_USER && M.Msg < WM_USER + 10) L += "dispatched" + std::to_string(M.Msg - WM_USER) + " ";
  });
  // Lets the form see keys ahead of its controls, so a key that no short cut took shows up in the
  // log.
  F->SetKeyPreview(true);
  F->SetOnKeyDown([&L](TObject*, Word& Key, TShiftState) { L += "key" + std::to_string(Key) + " "; });
  Application()->SetOnMessage([&L](MSG& M, Boolean& Handled) {
    if (M.message == WM_USER + 1) {
      L += "app ";
      Handled = true;
    }
  });
  auto* E = CreateObject<TApplicationEvents>(Application());
  E->SetOnMessage([&L](MSG& M, Boolean& Handled) {
    if (M.message == WM_USER + 2) {
      L += "events ";
      Handled = true;
    }
  });
  E->SetOnShortCut([&L](MSG& M, Boolean& Handled) {
    if (M.wParam == 'S') {
      L += "shortcut ";
      Handled = true;
    }
  });
  // The application's handler stops the first message and the component's handler the second. The
  // third is handled by neither and is dispatched to the form.
  for (UINT M : {WM_USER + 1, WM_USER + 2, WM_USER + 3})
    PostMessageW(F->Handle(), M, 0, 0);
  Application()->ProcessMessages();
  EXPECT_EQ(L, "app events dispatched3 ");
  L.clear();
  for (UINT K : {UINT('S'), UINT('T')}) {
    Headless::Key(K, true);
    Application()->ProcessMessages();
    Headless::Key(K, false);
    Application()->ProcessMessages();
  }
  // 'S' ends at the short-cut handler and never becomes a key event. 'T' passes it and arrives as
  // key 84.
  EXPECT_EQ(L, "shortcut key84 ");
}

TEST_F(Forms, RunEndsWhenTheMainFormClosesAndWithoutOneAtOnce) {
  Application()->Run();
  EXPECT_FALSE(Application()->Terminated()) << "no main form: nothing to run";
  TForm* Main = nullptr;
  Application()->CreateForm(Main);
  Main->SetBorderStyle(bsNone);
  Main->SetPosition(poDesigned);
  Boolean ShownInRun = false;
  TIdleScript S;
  // The test never calls Show itself, so a visible main form at this point was shown by Run. The
  // second step then closes the form, which ends the loop with exit code 0.
  S.Then([&] { ShownInRun = Main->Visible() && IsWindowVisible(Main->Handle()); }).Then([&] {
    Headless::RequestClose(Main->Handle());
  });
  Application()->Run();
  EXPECT_TRUE(ShownInRun);
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(Application()->ExitCode(), 0);
}

TEST_F(Forms, TheApplicationFollowsTheActivationOfItsWindows) {
  std::string L;
  Application()->SetOnActivate([&L](TObject*) { L += "activate "; });
  Application()->SetOnDeactivate([&L](TObject*) { L += "deactivate "; });
  auto* E = CreateObject<TApplicationEvents>(Application());
  E->SetOnActivate([&L](TObject*) { L += "e-activate "; });
  E->SetOnDeactivate([&L](TObject*) { L += "e-deactivate "; });
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  F->Show();
  Pump();
  EXPECT_TRUE(Application()->Active());
  EXPECT_EQ(Screen()->ActiveCustomForm(), F);
  // Drops the entries of the first activation, so the comparison below covers just the loss and
  // the return of the focus.
  L.clear();
  Headless::OtherProgramTakesFocus();
  Pump();
  EXPECT_FALSE(Application()->Active());
  EXPECT_EQ(Screen()->ActiveCustomForm(), nullptr);
  Headless::OtherProgramGivesFocusBack();
  Pump();
  EXPECT_TRUE(Application()->Active());
  EXPECT_EQ(L, "deactivate e-deactivate activate e-activate ");
  // The form that was active before the switch becomes the active one again.
  EXPECT_EQ(Screen()->ActiveCustomForm(), F);
}

TEST_F(Forms, TheApplicationsWindowTitleAndHintSettings) {
  const HWND Wnd = Application()->Handle();
  ASSERT_TRUE(IsWindow(Wnd));
  EXPECT_FALSE(IsWindowVisible(Wnd));
  // Asking again must return the same window, not create another.
  EXPECT_EQ(Application()->Handle(), Wnd);
  Application()->SetTitle(u"Skin editor");
  char16_t Text[32] = {};
  GetWindowTextW(Wnd, Text, 32);
  EXPECT_EQ(UnicodeString(Text), u"Skin editor");

  EXPECT_EQ(Application()->HintPause(), 500);
  EXPECT_EQ(Application()->HintShortPause(), 50);
  EXPECT_EQ(Application()->HintHidePause(), 2500);
  Application()->SetHintHidePause(10000);
  EXPECT_EQ(Application()->HintMonitor()->HintHidePause(), 10000);
  // Puts the default back, because the setting lives on the shared application and its hint
  // monitor.
  Application()->SetHintHidePause(2500);
  std::string L;
  Application()->SetOnHint([&L](TObject*) { L += "app:" + StringToUTF8(Application()->Hint()) + " "; });
  auto* E = CreateObject<TApplicationEvents>(Application());
  E->SetOnHint([&L](TObject*) { L += "e "; });
  Application()->SetHint(u"Opens a skin");
  EXPECT_EQ(L, "app:Opens a skin e ");
  // Removed before the hint is cleared, so the application's handler does not run for that change.
  Application()->SetOnHint(nullptr);
  Application()->SetHint(u"");
  Application()->SetSingleBufferingInRemoteSessions(false);
  EXPECT_FALSE(Application()->SingleBufferingInRemoteSessions());
  Application()->SetSingleBufferingInRemoteSessions(true);
}

TEST_F(Forms, MinimizeAndRestoreActOnTheMainForm) {
  TForm* Main = MakeForm(Application(), u"Main", {10, 10, 110, 110});
  // MakeForm does not go through CreateForm, so the main form has to be named explicitly for
  // Minimize and Restore to find it.
  Application()->SetMainForm(Main);
  Main->Show();
  Application()->Minimize();
  EXPECT_TRUE(IsIconic(Main->Handle()));
  EXPECT_EQ(Main->WindowState(), wsMinimized);
  Application()->Restore();
  EXPECT_FALSE(IsIconic(Main->Handle()));
  // Restoring must bring back exactly the bounds from before, not the place of the minimized
  // window.
  EXPECT_EQ(RectText(Main->BoundsRect()), "10,10,110,110");
  Application()->BringToFront();
  EXPECT_EQ(GetActiveWindow(), Main->Handle());
}

}  // namespace
