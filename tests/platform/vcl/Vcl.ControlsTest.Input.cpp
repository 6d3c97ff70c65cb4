/*
 * Simulates pointer, wheel and key input through Headless and checks which control answers, in
 * what order and with which coordinates. The tests build controls on the fixture's form, attach
 * handlers that append to the shared Log text, show the form, inject input and compare the text.
 * Injected input needs a Pump before its effects can be checked, and the log is cleared between
 * the stages of a test so that each comparison covers one stage. ControlKeys adds a row of
 * focusable controls for the keyboard tests. The later tests free controls inside their own
 * handlers and send context menu requests straight to the form's window.
 */
#include "Vcl.ControlsTestSupport.h"

using namespace ctltest;

namespace {

// Logs the mouse calls of a control as "Name:Down(x,y) ", "Name:Up(x,y) ", "Name:Click ",
// "Name:Move(x,y) ".
void TrackMouse(TControl* C, Boolean Moves = false) {
  // The name is copied into each handler, so logging does not read the control again.
  const std::string N = StringToUTF8(C->Name());
  C->SetOnMouseDown([N](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    Log() += N + ":Down(" + std::to_string(X) + "," + std::to_string(Y) + ") ";
  });
  C->SetOnMouseUp([N](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    Log() += N + ":Up(" + std::to_string(X) + "," + std::to_string(Y) + ") ";
  });
  C->SetOnClick([N](TObject*) { Log() += N + ":Click "; });
  if (Moves)
    C->SetOnMouseMove([N](TObject*, TShiftState, Integer X, Integer Y) {
      Log() += N + ":Move(" + std::to_string(X) + "," + std::to_string(Y) + ") ";
    });
}

// Pumps after each step, so that the move is handled before the press and the press before the
// release. A test that needs to look between press and release has to spell the steps out itself.
void ClickAt(Integer X, Integer Y) {
  Headless::MovePointer(X, Y);
  Pump();
  Headless::Button(0, true);
  Pump();
  Headless::Button(0, false);
  Pump();
}

TEST_F(Controls, AWindowlessControlGetsItsPressReleaseAndClickInItsCoordinates) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {10, 10, 60, 40});
  TrackMouse(G);
  TrackMouse(Form.get());
  ShowForm();
  // G starts at (10,10), so the form's point (20,25) is (10,15) for G. The expected text also
  // fixes the order: the click comes before the mouse-up.
  ClickAt(20, 25);
  EXPECT_EQ(Log(), "G:Down(10,15) G:Click G:Up(10,15) ");
  Log().clear();
  ClickAt(100, 50);
  EXPECT_EQ(Log(), "Form:Down(100,50) Form:Click Form:Up(100,50) ") << "beside it the form takes the mouse";
}

TEST_F(Controls, ACapturingControlKeepsTheMovesOutsideItsBounds) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {10, 10, 60, 40});
  TrackMouse(G, true);
  ShowForm();
  // Capture on a press depends on this style, so without it the rest of the test would prove
  // nothing.
  ASSERT_TRUE(G->ControlStyle().Contains(csCaptureMouse));
  Headless::MovePointer(20, 20);
  Pump();
  Headless::Button(0, true);
  Pump();
  EXPECT_TRUE(G->MouseCapture());
  // Drops the first move and the press, leaving the captured part alone to compare.
  Log().clear();
  // Positions stay relative to G even far outside it: 150-10 and 80-10 give (140,70), and later
  // 250-10 and 150-10 give (240,140).
  Headless::MovePointer(150, 80);
  Pump();
  Headless::MovePointer(250, 150);  // outside the form as well
  Pump();
  // The release still goes to G because it holds the capture, and it also ends that capture.
  Headless::Button(0, false);
  Pump();
  EXPECT_EQ(Log(), "G:Move(140,70) G:Move(240,140) G:Up(240,140) ") << "no click: released outside";
  EXPECT_FALSE(G->MouseCapture());
  EXPECT_EQ(Form->CaptureControl(), nullptr);
}

TEST_F(Controls, AHitTestAnswerOfZeroPassesTheClickBelow) {
  auto* Below = Make<TTestGraphic>(Form.get(), u"Below", {10, 10, 60, 40});
  auto* Above = Make<TTestGraphic>(Form.get(), u"Above", {10, 10, 60, 40});
  TrackMouse(Below);
  TrackMouse(Above);
  // Returning false leaves a message to the control's own handling; returning true means M.Result
  // is the answer.
  Above->Answer = [](TMessage& M) {
    if (M.Msg != CM_HITTEST) return false;
    const TCMHitTest H(M);
    M.Result = H.Pos().X < 20 ? 0 : 1;  // its left part lets the mouse through
    return true;
  };
  ShowForm();
  // Both controls have the same bounds and Above, made later, lies on top. At X 15 it answers 0
  // and Below gets the whole click; at X 40 it answers 1 and keeps it.
  ClickAt(15, 15);
  ClickAt(40, 15);
  EXPECT_EQ(Log(), "Below:Down(5,5) Below:Click Below:Up(5,5) Above:Down(30,5) Above:Click Above:Up(30,5) ");
  // The Answer function declines this message, so the zero is the control's own reply.
  EXPECT_EQ(Above->Perform(CM_DESIGNHITTEST), 0);
}

TEST_F(Controls, TheWheelGoesUnderThePointerAndClimbsToTheParentThatTakesIt) {
  auto* Panel = Make<TTestWindowed>(Form.get(), u"Panel", {0, 0, 100, 100});
  auto* G = Make<TTestGraphic>(Panel, u"G", {10, 10, 40, 40});
  auto* Focus = Make<TTestWindowed>(Form.get(), u"Focus", {120, 0, 180, 60});
  Focus->SetTabStop(true);
  // Builds a handler that logs the delta and reports whether it took the wheel. Handled decides if
  // the parent is asked next.
  auto Wheel = [](const char* N, Boolean Takes) {
    return [N, Takes](TObject*, TShiftState, Integer Delta, TPoint, Boolean& Handled) {
      Log() += std::string(N) + ":" + std::to_string(Delta) + " ";
      Handled = Takes;
    };
  };
  G->SetOnMouseWheel(Wheel("G", false));
  Panel->SetOnMouseWheel(Wheel("Panel", true));
  Form->SetOnMouseWheel(Wheel("Form", true));
  Focus->SetOnMouseWheel(Wheel("Focus", true));
  ShowForm();
  // Focus sits on a control away from the pointer, so its absence from the log shows that the
  // pointer decides, not the focus.
  Focus->SetFocus();
  ASSERT_TRUE(Focus->Focused());
  Headless::MovePointer(20, 20);
  Pump();
  Headless::Wheel(-120);
  Pump();
  // G declines, Panel takes it, and so the form's handler does not run.
  EXPECT_EQ(Log(), "G:-120 Panel:-120 ");
  // The down and up events take what the wheel event left.
  Log().clear();
  // With the general handler gone, a positive delta reaches the handler for the up direction. G
  // still sees the wheel first and declines.
  Panel->SetOnMouseWheel(nullptr);
  Panel->SetOnMouseWheelUp([](TObject*, TShiftState, TPoint, Boolean& Handled) {
    Log() += "Panel:Up ";
    Handled = true;
  });
  Headless::Wheel(120);
  Pump();
  EXPECT_EQ(Log(), "G:120 Panel:Up ");
}

TEST_F(Controls, FindDragTargetFindsTheWindowlessChildSkippingDisabledOnes) {
  auto* Panel = Make<TTestWindowed>(Form.get(), u"Panel", {20, 10, 120, 90});
  auto* G = Make<TTestGraphic>(Panel, u"G", {10, 10, 40, 40});
  ShowForm();
  // Panel starts at (20,10), so this point is (15,15) inside it, which lies within G's 10 to 40
  // range.
  const TPoint OnG{35, 25};
  // This look-up deals in windows, so it gives the panel although G is drawn there.
  EXPECT_EQ(FindVCLWindow(OnG), Panel);
  EXPECT_EQ(FindDragTarget(OnG, false), G);
  // A disabled G is passed over in favour of the panel behind it, unless the second argument
  // admits disabled controls.
  G->SetEnabled(false);
  EXPECT_EQ(FindDragTarget(OnG, false), Panel);
  EXPECT_EQ(FindDragTarget(OnG, true), G);
  EXPECT_EQ(FindDragTarget(TPoint{150, 50}, false), Form.get());
  EXPECT_EQ(FindDragTarget(TPoint{300, 190}, false), nullptr) << "no window of ours";
  EXPECT_EQ(FindControl(nullptr), nullptr);
}

// ---- Keys

class ControlKeys : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    // Tab orders 2, 0, 1, then a disabled and an invisible control.
    const char16_t* Names[] = {u"A", u"B", u"C", u"Off", u"Hidden"};
    Integer X = 0;
    for (const char16_t* N : Names) {
      auto* W = Make<TTestWindowed>(Form.get(), N, {X, 0, X + 30, 30});
      W->SetTabStop(true);
      W->SetOnEnter([W](TObject*) { Log() += StringToUTF8(W->Name()) + ":Enter "; });
      W->SetOnKeyDown([W](TObject*, Word& Key, TShiftState) {
        Log() += StringToUTF8(W->Name()) + ":Key" + std::to_string(Key) + " ";
      });
      X += 35;
    }
    // These calls leave the order B, C, A, which differs from both creation order and position on
    // the form. A test can therefore tell tab order from the other two.
    Ctl(u"A")->SetTabOrder(2);
    Ctl(u"B")->SetTabOrder(0);
    Ctl(u"C")->SetTabOrder(1);
    Ctl(u"Off")->SetEnabled(false);
    Ctl(u"Hidden")->Hide();
    // The previous procedure is kept and called after logging; without that call the form would
    // stop handling its messages. The log line thus comes before whatever the key causes, such as
    // a focus change.
    TWndMethod Old = Form->WindowProc();
    Form->SetWindowProc([Old](TMessage& M) {
      if (M.Msg == CM_DIALOGKEY) Log() += "Form:DialogKey" + std::to_string(M.WParam) + " ";
      Old(M);
    });
    ShowForm();
  }
  TTestWindowed* Ctl(const char16_t* Name) {
    return static_cast<TTestWindowed*>(Form->FindChildControl(Name));
  }
  // Asks the system for the focused window and maps it back to a control. With no focus
  // FindControl gets null and returns null, which gives "none".
  std::string FocusedName() {
    TWinControl* F = FindControl(GetFocus());
    return F ? StringToUTF8(F->Name()) : "none";
  }
};

TEST_F(ControlKeys, TabAndShiftTabFollowTheTabOrderPastDisabledAndHiddenControls) {
  Ctl(u"B")->SetFocus();
  ASSERT_EQ(FocusedName(), "B");
  std::string Order;
  // Four steps from B go round the ring of three once and one further: C, A, B, C.
  for (Integer I = 0; I < 4; ++I) {
    Press(VK_TAB);
    Order += FocusedName() + " ";
  }
  EXPECT_EQ(Order, "C A B C ");
  EXPECT_EQ(Form->ActiveControl(), Ctl(u"C"));
  Order.clear();
  // Shift stays down across the presses, so the ring runs backwards from C: B, A, C.
  Headless::Key(VK_SHIFT, true);
  Pump();
  for (Integer I = 0; I < 3; ++I) {
    Press(VK_TAB);
    Order += FocusedName() + " ";
  }
  Headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Order, "B A C ");
  // The colon matters: the form's own "Form:DialogKey9" does not contain ":Key9", so only a
  // key-down entry of a control could match.
  EXPECT_EQ(Log().find(":Key9"), std::string::npos) << "no control saw the Tab itself: " << Log();
}

// Each row sets what C claims through its dialog code. A claimed key goes straight to C's key-down
// handler. An unclaimed one is first offered to the form, which moves the focus for arrows: right
// goes from C to A, the next in tab order, although A lies to the left. Enter finds no taker in
// the form and so comes back to C.
TEST_F(ControlKeys, SpecialKeysGoToTheControlThatWantsThemElseToTheForm) {
  struct Row {
    const char* Name;
    UINT Key;
    LRESULT Code;
    const char* Expected;
    const char* FocusAfter;
  } Rows[] = {
      {"arrow wanted", VK_RIGHT, DLGC_WANTARROWS, "C:Key39 ", "C"},
      {"arrow not wanted", VK_RIGHT, 0, "Form:DialogKey39 A:Enter ", "A"},
      {"arrow with the Tab alone wanted", VK_LEFT, DLGC_WANTTAB, "Form:DialogKey37 B:Enter ", "B"},
      {"Enter wanted", VK_RETURN, DLGC_WANTALLKEYS, "C:Key13 ", "C"},
      {"Enter not wanted", VK_RETURN, DLGC_WANTARROWS, "Form:DialogKey13 C:Key13 ", "C"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // Focus is set before the log is cleared, because the previous row may have moved it and
    // returning would log an Enter.
    Ctl(u"C")->SetFocus();
    Ctl(u"C")->DialogCode = R.Code;
    Log().clear();
    Press(R.Key);
    EXPECT_EQ(Log(), R.Expected);
    EXPECT_EQ(FocusedName(), R.FocusAfter);
  }
}

TEST_F(ControlKeys, AltWithALetterReachesTheAcceleratorOfAChild) {
  auto* Label = Make<TTestGraphic>(Form.get(), u"Label", {0, 40, 50, 60});
  Label->SetCaption(u"&Label");
  // Stands in for a label: it claims the character if its caption marks that letter, and a result
  // of 1 keeps the character from the focused control.
  Label->Answer = [Label](TMessage& M) {
    if (M.Msg != CM_DIALOGCHAR) return false;
    Log() += "Label:DialogChar" + std::to_string(M.WParam) + " ";
    M.Result = IsAccel(Word(M.WParam), Label->Caption()) ? 1 : 0;
    return true;
  };
  Ctl(u"A")->SetFocus();
  Ctl(u"A")->SetOnKeyPress([](TObject*, char16_t& Key) { Log() += "A:Char" + std::to_string(Key) + " "; });
  Log().clear();
  Headless::Key(VK_MENU, true);
  Pump();
  Press('L');
  Headless::Key(VK_MENU, false);
  Pump();
  // The character arrives as 108, a lower case l, and still matches the capital in "&Label".
  EXPECT_NE(Log().find("Label:DialogChar108"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("A:Char"), std::string::npos);
  // Typed without Alt into a control that does not ask for characters, it is offered too.
  Log().clear();
  Press('L');
  // 76 is the key code of L and 108 the character made from it. A sees the key, but the label
  // takes the character before A's key-press handler can.
  EXPECT_EQ(Log(), "A:Key76 Label:DialogChar108 ");
  Log().clear();
  // Once A asks for characters, they go to it without being offered to the label.
  Ctl(u"A")->DialogCode = DLGC_WANTCHARS;
  Press('L');
  EXPECT_EQ(Log(), "A:Key76 A:Char108 ");
  EXPECT_TRUE(IsAccel(u'l', u"&Label"));
  // A doubled ampersand stands for a literal one and marks no accelerator.
  EXPECT_FALSE(IsAccel(u'a', u"L&&abel"));
}

TEST_F(ControlKeys, TheShortCutTestAndKeyPreviewComeBeforeTheFocusedControl) {
  Ctl(u"A")->SetFocus();
  Form->SetOnShortCut([](TMessage& M, Boolean& Handled) {
    // VK_F1 is 112, so the three keys pressed below are 113, 114 and 115. The short cut takes 113
    // in both halves of the test, so A does not log it.
    Handled = M.WParam == (VK_F1 + 1);
    if (Handled) Log() += "Form:ShortCut ";
  });
  Form->SetOnKeyDown([](TObject*, Word& Key, TShiftState) {
    Log() += "Form:Key" + std::to_string(Key) + " ";
    if (Key == (VK_F1 + 2)) Key = 0;  // the preview keeps it
  });
  Log().clear();
  Press((VK_F1 + 1));
  Press((VK_F1 + 2));
  Press((VK_F1 + 3));
  EXPECT_EQ(Log(), "Form:ShortCut A:Key114 A:Key115 ")
      << "without key preview the form sees only its short cuts";
  Log().clear();
  Form->SetKeyPreview(true);
  Press((VK_F1 + 1));
  Press((VK_F1 + 2));
  Press((VK_F1 + 3));
  // With preview on, the form sees 114 and 115 first. It sets 114 to zero, which ends that key,
  // and lets 115 go on to A.
  EXPECT_EQ(Log(), "Form:ShortCut Form:Key114 Form:Key115 A:Key115 ");
}

TEST_F(ControlKeys, EnterAndExitFollowTheFocusOnce) {
  Ctl(u"A")->SetOnExit([](TObject*) { Log() += "A:Exit "; });
  Ctl(u"A")->SetFocus();
  Ctl(u"B")->SetFocus();
  // Focusing the control that already has the focus must add nothing to the log.
  Ctl(u"B")->SetFocus();
  EXPECT_EQ(Log(), "A:Enter A:Exit B:Enter ");
  EXPECT_FALSE(Ctl(u"Off")->CanFocus());
  EXPECT_FALSE(Ctl(u"Hidden")->CanFocus());
  EXPECT_TRUE(Ctl(u"B")->Focused());
}

// ---- Freed inside their own handlers

TEST_F(Controls, AButtonFreedFromItsOwnClickStopsItsDispatch) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {10, 10, 60, 40});
  TrackMouse(G);
  // Replaces the click handler from TrackMouse. Free comes last because the handler belongs to G
  // and must not use its captures afterwards.
  G->SetOnClick([G](TObject*) {
    Log() += "G:Click ";
    G->Free();
  });
  ShowForm();
  ClickAt(20, 20);
  // The mouse-up that normally follows the click is missing, since G is gone by then.
  EXPECT_EQ(Log(), "G:Down(10,10) G:Click ") << "nothing runs on it after its handler";
  EXPECT_EQ(Form->ControlCount(), 0);
  EXPECT_EQ(Form->FindChildControl(u"G"), nullptr);
}

TEST_F(Controls, AParentFreedFromItsChildsMouseUpGoesWithItsChildren) {
  auto* Panel = Make<TTestWindowed>(Form.get(), u"Panel", {0, 0, 100, 80});
  auto* G = Make<TTestGraphic>(Panel, u"G", {10, 10, 60, 40});
  auto* Windowed = Make<TTestWindowed>(Panel, u"Inner", {70, 0, 90, 20});
  // The handles are fetched now because the controls can no longer be asked for them once the
  // panel is freed.
  const HWND PanelWnd = Panel->Handle();
  const HWND InnerWnd = Windowed->Handle();
  Boolean Told = false;
  // Records the removal notice for one component. Told is declared before the watcher, so it
  // outlives it and the pointer stays valid.
  struct TWatcher : TComponent {
    Boolean* Told;
    TComponent* Watched;
    void Notification(TComponent* C, TOperation Op) override {
      if (C == Watched && Op == opRemove) *Told = true;
      TComponent::Notification(C, Op);
    }
  };
  auto Watcher = MakeOwned<TWatcher>();
  Watcher->Told = &Told;
  Watcher->Watched = G;
  // Registers the watcher with G, so that it hears of G's end although it does not own G.
  G->FreeNotification(Watcher.get());
  TrackMouse(G);
  // Frees the parent while a child's event is still being dispatched, so G, the panel and both
  // windows go from under the running handler.
  G->SetOnMouseUp([Panel](TObject*, TMouseButton, TShiftState, Integer, Integer) {
    Log() += "G:Up ";
    Panel->Free();
  });
  ShowForm();
  ClickAt(20, 20);
  EXPECT_EQ(Log(), "G:Down(10,10) G:Click G:Up ");
  EXPECT_TRUE(Told) << "free notifications were sent at once";
  EXPECT_FALSE(IsWindow(PanelWnd));
  EXPECT_FALSE(IsWindow(InnerWnd));
  EXPECT_EQ(FindControl(PanelWnd), nullptr);
  EXPECT_EQ(Form->ControlCount(), 0);
}

}  // namespace

namespace {

TEST_F(Controls, AContextMenuRequestAsksTheControlUnderThePointThenShowsItsPopupMenu) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {10, 10, 60, 40});
  auto* FormMenu = CreateObject<TPopupMenu>(Form.get());
  auto* GMenu = CreateObject<TPopupMenu>(Form.get());
  Form->SetPopupMenu(FormMenu);
  G->SetPopupMenu(GMenu);
  // Both menus share one handler body that logs which menu opened and where, so a wrong choice of
  // menu shows up in the text.
  for (TPopupMenu* M : {FormMenu, GMenu})
    M->SetOnPopup([M, FormMenu](TObject*) {
      Log() += std::string(M == FormMenu ? "FormMenu" : "GMenu") + "(" + std::to_string(M->PopupPoint().X) +
               "," + std::to_string(M->PopupPoint().Y) + ") ";
    });
  Boolean Take = false;
  // Take is captured by reference, so the test can change the answer between requests without
  // setting a new handler.
  G->SetOnContextPopup([&Take](TObject*, TPoint P, Boolean& Handled) {
    Log() += "G:Context(" + std::to_string(P.X) + "," + std::to_string(P.Y) + ") ";
    Handled = Take;
  });
  ShowForm();
  const HWND Wnd = Form->Handle();
  // SendMessageW returns after the request is handled, so no Pump is needed. The context handler
  // gets the point relative to G, (10,15), while the menu keeps the point as sent, (20,25).
  SendMessageW(Wnd, WM_CONTEXTMENU, WPARAM(Wnd), MAKELPARAM(20, 25));
  EXPECT_EQ(Log(), "G:Context(10,15) GMenu(20,25) ");
  EXPECT_EQ(GMenu->PopupComponent(), G);
  Log().clear();
  Take = true;
  SendMessageW(Wnd, WM_CONTEXTMENU, WPARAM(Wnd), MAKELPARAM(20, 25));
  EXPECT_EQ(Log(), "G:Context(10,15) ") << "the handler took it";
  Log().clear();
  // This point is outside G, so the form's menu opens.
  SendMessageW(Wnd, WM_CONTEXTMENU, WPARAM(Wnd), MAKELPARAM(150, 80));
  EXPECT_EQ(Log(), "FormMenu(150,80) ");
  GMenu->Free();
  EXPECT_EQ(G->PopupMenu(), nullptr) << "a freed menu is forgotten";
}

}  // namespace
