/*
 * Tests TForm::ShowModal and the loops of the application from the inside. Because ShowModal and
 * Application()->Run() block until something ends them, a test queues its steps in a TIdleScript
 * beforehand, and the running loop carries them out one after another against the open dialog.
 * Handlers and steps append words to a string, so that after the loop one comparison checks both
 * what happened and in which order. A step that itself calls ShowModal stays on the stack while
 * the following steps run in the inner loop; the nesting tests rest on this.
 */
#include "Vcl.FormsTestSupport.h"

using namespace formtest;

namespace {

// A button-like windowed control that sets its form's ModalResult when clicked.
class TResultButton : public TTestWindowed {
  OXC_CLASS(TResultButton, TTestWindowed)
 public:
  using TTestWindowed::TTestWindowed;
  // While this is mrNone a click leaves the form's result alone, so the loop goes on.
  TModalResult Result = mrNone;
  void Click() override {
    TTestWindowed::Click();
    if (Result != mrNone) ValidParentForm(this)->SetModalResult(Result);
  }
};

// A click as the script's steps: the pointer moves, then the button goes down, then up, each
// handled before the next.
TIdleScript& ClickAt(TIdleScript& S, Integer X, Integer Y) {
  // The coordinates are screen points, not client ones. The script is returned so that a caller
  // can chain further steps after the click.
  return S.Then([X, Y] { Headless::MovePointer(X, Y); }).Then([] { Headless::Button(0, true); }).Then([] {
    Headless::Button(0, false);
  });
}

// Each row gets a new dialog. Drive only queues steps and sets handlers; nothing in the script
// runs until ShowModal starts the loop, so Drive may return before the dialog shows.
TEST_F(Forms, TheWaysAModalLoopEndsAndWhatItAnswers) {
  struct Row {
    const char* Name;
    // Sets the dialog up; the script's steps act on it once it shows.
    std::function<void(TForm* Dialog, TIdleScript& Script, std::string& Log)> Drive;
    TModalResult Expected;
    const char* ExpectedLog;
  };
  const Row Rows[] = {
      {"ModalResult set in OnClick",
       [](TForm* D, TIdleScript& S, std::string&) {
         auto* B = Make<TResultButton>(D, u"Ok", {10, 10, 60, 40});
         B->Result = mrOk;
         // The button starts at client (10, 10) of a dialog placed at (310, 310), so screen point
         // (320, 320) is its top left pixel.
         ClickAt(S, 320, 320);
       },
       mrOk, ""},
      {"Close",
       [](TForm* D, TIdleScript& S, std::string& L) {
         // The log records the action the handler is offered: a closing modal form proposes
         // caHide. Close gives the loop mrCancel as its answer.
         D->SetOnClose([&L](TObject*, TCloseAction& A) { L += A == caHide ? "close(hide) " : "close "; });
         S.Then([D] { D->Close(); });
       },
       mrCancel, "close(hide) "},
      {"OnCloseQuery False, then True",
       [](TForm* D, TIdleScript& S, std::string& L) {
         // Shared, because Drive has returned by the time the handler and the steps use it; a
         // captured reference to a local would dangle. L may be captured by reference, as it
         // belongs to the caller's loop body.
         auto Answer = std::make_shared<Boolean>(false);
         D->SetOnCloseQuery([&L, Answer](TObject*, Boolean& CanClose) {
           CanClose = *Answer;
           L += CanClose ? "yes " : "no ";
         });
         // The refused mrYes logs "no " and is reset to mrNone with the window still visible,
         // hence "open ". The second attempt logs "yes " and ends the loop with mrNo, so the
         // refused result leaves no trace in the answer.
         S.Then([D] { D->SetModalResult(mrYes); }).Then([D, &L, Answer] {
           L += D->ModalResult() == mrNone && IsWindowVisible(D->Handle()) ? "open " : "gone ";
           *Answer = true;
           D->SetModalResult(mrNo);
         });
       },
       mrNo, "no open yes "},
      {"OnClose caNone keeps it open",
       [](TForm* D, TIdleScript& S, std::string& L) {
         auto Keep = std::make_shared<Boolean>(true);
         D->SetOnClose([Keep](TObject*, TCloseAction& A) {
           // Once Keep is false the action is left as offered, and the form closes with mrRetry.
           // While it is true, caNone throws away the mrAbort, which the next step sees as mrNone.
           if (*Keep) A = caNone;
         });
         S.Then([D] { D->SetModalResult(mrAbort); }).Then([D, &L, Keep] {
           L += D->ModalResult() == mrNone ? "kept " : "ended ";
           *Keep = false;
           D->SetModalResult(mrRetry);
         });
       },
       mrRetry, "kept "},
      {"Escape through key preview",
       [](TForm* D, TIdleScript& S, std::string&) {
         D->SetKeyPreview(true);
         D->SetOnKeyDown([D](TObject*, Word& Key, TShiftState) {
           if (Key != VK_ESCAPE) return;
           D->SetModalResult(mrCancel);
           Headless::Key(VK_ESCAPE, false);  // let go; the key-up comes after the loop
         });
         auto* W = Make<TTestWindowed>(D, u"Edit", {10, 10, 60, 40});
         W->SetTabStop(true);
         // Focus goes to the child, so that Escape reaches the form's handler only through key
         // preview. The handler ends the loop, perhaps before the last step runs, which is why it
         // releases the key itself.
         S.Then([W] { W->SetFocus(); }).Then([] { Headless::Key(VK_ESCAPE, true); }).Then([] {
           Headless::Key(VK_ESCAPE, false);
         });
       },
       mrCancel, ""},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    Application()->ResetState();
    std::string L;
    TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
    {
      // The block ends the script before D is freed, since the script's steps hold D.
      TIdleScript S;
      R.Drive(D, S, L);
      EXPECT_EQ(D->ShowModal(), R.Expected);
    }
    EXPECT_EQ(L, R.ExpectedLog);
    // The loop hides the form but doesn't free it: the caller still owns that decision and may
    // read the form's properties first.
    EXPECT_FALSE(D->Visible());
    EXPECT_FALSE(IsWindowVisible(D->Handle()));
    EXPECT_FALSE(D->FormState().Contains(fsModal));
    D->Free();
  }
}

TEST_F(Forms, CaFreeReleasesTheModalFormAfterItsLoop) {
  TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
  Boolean Destroyed = false;
  D->SetOnDestroy([&Destroyed](TObject*) { Destroyed = true; });
  // The action replaces the default caHide, and the release it asks for waits in the message
  // queue. ShowModal can therefore still read its result from a living form.
  D->SetOnClose([](TObject*, TCloseAction& A) { A = caFree; });
  TIdleScript S;
  S.Then([D] { D->SetModalResult(mrOk); });
  EXPECT_EQ(D->ShowModal(), mrOk);
  EXPECT_FALSE(Destroyed) << "the form lives while ShowModal returns";
  // Delivers the waiting release. D is dangling from here on, so the last check asks only the
  // application, whose component list must have dropped the form.
  Pump();
  EXPECT_TRUE(Destroyed) << "CM_RELEASE frees it";
  EXPECT_EQ(Application()->ComponentCount(), 0);
}

TEST_F(Forms, TheOwnerHearsNoInputDuringTheDialogAndIsActiveAgainAfterIt) {
  TForm* Main = MakeForm(Application(), u"Main", {0, 0, 200, 100});
  Application()->SetMainForm(Main);
  Main->SetKeyPreview(true);
  std::string L;
  Main->SetOnMouseDown([&L](TObject*, TMouseButton, TShiftState, Integer, Integer) { L += "main-click "; });
  Main->SetOnKeyDown([&L](TObject*, Word&, TShiftState) { L += "main-key "; });
  Main->Show();
  Pump();
  // The dialog takes the window active at the call as its owner, so Main has to be active before
  // ShowModal.
  ASSERT_EQ(GetActiveWindow(), Main->Handle());

  TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
  D->SetOnMouseDown([&L](TObject*, TMouseButton, TShiftState, Integer, Integer) { L += "dialog-click "; });
  TIdleScript S;
  S.Then([&] {
    L += IsWindowEnabled(Main->Handle()) ? "enabled " : "disabled ";
    L += GetActiveWindow() == D->Handle() ? "dialog-active " : "other-active ";
  });
  // Point (50, 50) lies on Main, outside the dialog: a disabled window gets no mouse input, so
  // nothing is logged. The key goes to the active dialog and must not reach Main's key preview
  // either.
  ClickAt(S, 50, 50).Then([] { Headless::Key('A', true); }).Then([] { Headless::Key('A', false); });
  ClickAt(S, 320, 320).Then([D] { D->SetModalResult(mrOk); });
  EXPECT_EQ(D->ShowModal(), mrOk);
  EXPECT_EQ(L, "disabled dialog-active dialog-click ");
  EXPECT_TRUE(IsWindowEnabled(Main->Handle()));
  EXPECT_EQ(GetActiveWindow(), Main->Handle());
  EXPECT_EQ(GetWindow(D->Handle(), GW_OWNER), Main->Handle())
      << "a modal form is owned by the window before it";
}

TEST_F(Forms, AQuitInAModalLoopEndsItAndThenTheMainLoop) {
  TForm* Main = MakeForm(Application(), u"Main", {0, 0, 200, 100});
  Application()->SetMainForm(Main);
  // Not mrNone, so a ShowModal that never returned can't be mistaken for one that did.
  TModalResult Result = -1;
  TIdleScript S;
  // This step runs from the main loop and stays inside ShowModal; the next step runs in the
  // dialog's loop. The quit is met there first, ends the dialog with mrCancel, and must still
  // reach Run, which takes 3 as the exit code.
  S.Then([&] {
     TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
     Result = D->ShowModal();
   }).Then([] { PostQuitMessage(3); });
  Application()->Run();
  EXPECT_EQ(Result, mrCancel);
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(Application()->ExitCode(), 3);
  EXPECT_EQ(Application()->ModalLevel(), 0);
}

TEST_F(Forms, ModalLoopsNestAndTellTheirBeginAndEndInOrder) {
  std::string L;
  // The level is raised before OnModalBegin and lowered before OnModalEnd. The outer loop thus
  // reports 1 at its begin and 0 at its end, the inner one 2 and 1.
  Application()->SetOnModalBegin(
      [&L](TObject*) { L += "begin" + std::to_string(Application()->ModalLevel()) + " "; });
  Application()->SetOnModalEnd(
      [&L](TObject*) { L += "end" + std::to_string(Application()->ModalLevel()) + " "; });
  // Its handlers run after the application's own, so "b" follows each "begin" and "e" each "end".
  auto* Events = CreateObject<TApplicationEvents>(Application());
  Events->SetOnModalBegin([&L](TObject*) { L += "b "; });
  Events->SetOnModalEnd([&L](TObject*) { L += "e "; });
  TForm* Outer = MakeForm(Application(), u"Outer", {310, 310, 510, 410});
  TForm* Inner = MakeForm(Application(), u"Inner", {350, 350, 450, 400});
  TIdleScript S;
  S.Then([&] {
     // The text is appended only after ShowModal has returned, so "begin2 b end1 e" stands before
     // "inner=7" (mrNo). Only then does this step give the outer dialog its mrYes, 6.
     L += "inner=" + std::to_string(Inner->ShowModal()) + " ";
     Outer->SetModalResult(mrYes);
   }).Then([&] {
    EXPECT_FALSE(IsWindowEnabled(Outer->Handle())) << "the outer dialog waits for the inner one";
    Inner->SetModalResult(mrNo);
  });
  L += "outer=" + std::to_string(Outer->ShowModal());
  EXPECT_EQ(L, "begin1 b begin2 b end1 e inner=7 end0 e outer=6");
}

TEST_F(Forms, TheFaultsOfAModalLoop) {
  TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
  {
    SCOPED_TRACE("a visible form");
    D->Show();
    try {
      D->ShowModal();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(E.Message(), u"A visible form cannot be shown modally");
    }
    // The blocks below show D modally, which needs it hidden again.
    D->Hide();
  }
  {
    SCOPED_TRACE("an exception from a handler goes to HandleException, the loop goes on");
    std::string L;
    Application()->SetOnException(
        [&L](TObject*, const Exception& E) { L += StringToUTF8(E.Message()) + " "; });
    D->SetOnMessage([](TMessage& M) {
      if (M.Msg == WM_USER + 7) throw EConvertError(u"bad");
    });
    TIdleScript S;
    // Posted rather than sent, so that the modal loop itself dispatches the message and meets the
    // exception. The second step proves that the loop survived it.
    S.Then([D] { PostMessageW(D->Handle(), WM_USER + 7, 0, 0); }).Then([D] { D->SetModalResult(mrIgnore); });
    EXPECT_EQ(D->ShowModal(), mrIgnore);
    EXPECT_EQ(L, "bad ");
    D->SetOnMessage(nullptr);
    // The handler refers to L, which ends with this block, while the application lives on.
    Application()->SetOnException(nullptr);
  }
  {
    SCOPED_TRACE("more than 64 nested loops");
    std::vector<TForm*> Chain;
    for (Integer I = 0; I < 65; ++I)
      Chain.push_back(MakeForm(Application(), nullptr, {300 + I, 300, 400 + I, 350}));
    std::string Raised;
    std::function<void(size_t)> Open = [&](size_t I) {
      // Form 64 has set its idle handler before its ShowModal raises. Should that handler still
      // run, it asks for form 65, which doesn't exist.
      if (I == Chain.size()) return;
      Application()->SetOnIdle([&, I](TObject*, Boolean& Done) {
        // Asks for further idle calls instead of a wait for the next message; no input arrives
        // here to wake the loop.
        Done = false;
        Application()->SetOnIdle(nullptr);
        try {
          Open(I + 1);
        } catch (const EInvalidOperation& E) {
          Raised = StringToUTF8(E.Message()) + " at " + std::to_string(Application()->ModalLevel());
        }
        Chain[I]->SetModalResult(mrOk);
      });
      Chain[I]->ShowModal();
    };
    Open(0);
    EXPECT_EQ(Raised, "More than 64 modal loops nested at 64");
    EXPECT_EQ(Application()->ModalLevel(), 0);
  }
  {
    SCOPED_TRACE("while terminating");
    Application()->Terminate();
    // Terminate alone isn't enough: Terminated turns true once the quit has been taken from the
    // queue. This block comes last because a terminated application ends every later ShowModal at
    // once.
    Application()->HandleMessage();
    ASSERT_TRUE(Application()->Terminated());
    EXPECT_EQ(D->ShowModal(), mrCancel);
    EXPECT_FALSE(D->Visible());
  }
}

TEST_F(Forms, TheOwnerFreedDuringTheLoopLeavesTheFormWithoutOwner) {
  TForm* Owner = MakeForm(Application(), u"Owner", {0, 0, 200, 100});
  Owner->Show();
  TForm* D = MakeForm(Owner, u"Dialog", {310, 310, 510, 410});
  Boolean DialogDestroyed = false;
  D->SetOnDestroy([&](TObject*) { DialogDestroyed = true; });
  TIdleScript S;
  // Freeing an owner normally frees what it owns. During the loop the dialog is exempt, or
  // ShowModal would return into a destroyed form; afterwards it has no owner and the test must
  // free it.
  S.Then([&] { Owner->Free(); }).Then([&] {
    EXPECT_FALSE(DialogDestroyed);
    D->SetModalResult(mrOk);
  });
  EXPECT_EQ(D->ShowModal(), mrOk);
  EXPECT_EQ(D->Owner(), nullptr);
  EXPECT_FALSE(DialogDestroyed);
  D->Free();
  EXPECT_TRUE(DialogDestroyed);
}

TEST_F(Forms, AnOwnerThatStaysGetsItsFormBackInItsPlace) {
  TForm* Owner = MakeForm(Application(), u"Owner", {0, 0, 200, 100});
  CreateObject<TComponent>(Owner)->SetName(u"Before");
  TForm* D = MakeForm(Owner, u"Dialog", {310, 310, 510, 410});
  CreateObject<TComponent>(Owner)->SetName(u"After");
  TIdleScript S;
  S.Then([&] { D->SetModalResult(mrOk); });
  D->ShowModal();
  EXPECT_EQ(D->Owner(), Owner);
  // Before has index 0, Dialog 1 and After 2. Adding the form back at the end of the list would
  // give 2 instead.
  EXPECT_EQ(D->ComponentIndex(), 1);
}

TEST_F(Forms, TheMainFormClosedFromAModalDialogEndsBothLoopsInOrder) {
  TForm* Main = MakeForm(Application(), u"Main", {0, 0, 200, 100});
  Application()->SetMainForm(Main);
  std::string L;
  Main->SetOnClose([&L](TObject*, TCloseAction&) { L += "main-close "; });
  TIdleScript S;
  // As the dialog's loop is the inner one, Main->Close() runs inside it. Closing the main form
  // terminates the application, so the dialog hides and answers mrCancel, 2, before Run can
  // return.
  S.Then([&] {
     TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
     D->SetOnHide([&L](TObject*) { L += "dialog-hidden "; });
     L += "dialog=" + std::to_string(D->ShowModal()) + " ";
   }).Then([&] { Main->Close(); });
  Application()->Run();
  L += "run-returned";
  EXPECT_EQ(L, "main-close dialog-hidden dialog=2 run-returned");
  EXPECT_TRUE(Application()->Terminated());
}

TEST_F(Forms, AFormFreedInItsOwnHandlerIsGoneAtOnce) {
  TForm* D = MakeForm(Application(), u"Dialog", {310, 310, 510, 410});
  Boolean Destroyed = false;
  D->SetOnDestroy([&](TObject*) { Destroyed = true; });
  TIdleScript S;
  S.Then([&] { PostMessageW(D->Handle(), WM_USER + 1, 0, 0); });
  // Free, unlike caFree or Release, destroys the form inside its own message handler. ShowModal
  // must then leave the loop without touching the form, answer mrCancel and still bring the modal
  // level back to 0.
  D->SetOnMessage([D](TMessage& M) {
    if (M.Msg == WM_USER + 1) D->Free();
  });
  EXPECT_EQ(D->ShowModal(), mrCancel);
  EXPECT_TRUE(Destroyed);
  EXPECT_EQ(Application()->ModalLevel(), 0);
}

}  // namespace
