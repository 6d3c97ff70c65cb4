/*
 * Checks that what is set on a TForm reaches its window, and that what happens to the window comes
 * back to the form. The tests set properties or send messages as the system would, then compare
 * the form's own answers with those of Win32 calls such as GetWindowRect and GetWindow. Expected
 * rectangles are worked out for an 800 by 600 screen at 96 DPI unless a test sets up its own
 * monitors. Effects that travel through the message queue, such as a release or a repaint, need a
 * Pump before they can be checked.
 */
#include "Vcl.FormsTestSupport.h"

using namespace formtest;

namespace {

TRect ToTRect(const RECT& R) {
  return TRect(R.left, R.top, R.right, R.bottom);
}

// Asking for Handle() makes the window if there is none yet, so this works for a form that was
// never shown.
DWORD StyleOf(TWinControl* C) {
  return DWORD(GetWindowLongPtrW(C->Handle(), GWL_STYLE));
}

DWORD ExStyleOf(TWinControl* C) {
  return DWORD(GetWindowLongPtrW(C->Handle(), GWL_EXSTYLE));
}

TEST_F(Forms, BorderStylesAndIconsBecomeWindowStylesAndChangesRestyleTheWindow) {
  // The masks limit the comparison to the bits that border style and icons decide; others, such as
  // WS_VISIBLE, may differ freely.
  constexpr DWORD Frame =
      WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  constexpr DWORD ExFrame = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP;
  struct Row {
    TFormBorderStyle Border;
    TBorderIcons Icons;
    DWORD Style, Ex;
  };
  const TBorderIcons All{biSystemMenu, biMinimize, biMaximize};
  // The icons count only where the border allows them. Without biSystemMenu the minimise and
  // maximise boxes go too, and bsDialog and the tool windows ignore both boxes. In these rows
  // biHelp shows as WS_EX_CONTEXTHELP, and the boxes are left out beside it.
  const Row Rows[] = {
      {bsNone, All, WS_POPUP, 0},
      {bsSingle, All, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
      {bsSizeable, All, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
      {bsSizeable, {biSystemMenu, biMaximize}, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MAXIMIZEBOX, 0},
      {bsSizeable, {biMinimize, biMaximize}, WS_CAPTION | WS_THICKFRAME, 0},
      {bsSingle, {biSystemMenu, biHelp}, WS_CAPTION | WS_SYSMENU, WS_EX_CONTEXTHELP},
      {bsDialog, All, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE},
      {bsDialog,
       {biSystemMenu, biHelp},
       WS_POPUP | WS_CAPTION | WS_SYSMENU,
       WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTEXTHELP},
      {bsToolWindow, All, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
      {bsSizeToolWin, All, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW},
  };
  TForm* F = CreateObject<TForm>(Application());
  // Taken before the loop, so that every row restyles an existing window and the last check can
  // tell whether it was replaced.
  const HWND Wnd = F->Handle();
  for (const Row& R : Rows) {
    SCOPED_TRACE(Integer(R.Border));
    F->SetBorderStyle(R.Border);
    F->SetBorderIcons(R.Icons);
    // F still carries the styles of the row before, so this also proves that old bits are cleared:
    // going from bsSizeable to bsSingle, for instance, must drop WS_THICKFRAME.
    EXPECT_EQ(StyleOf(F) & Frame, R.Style);
    EXPECT_EQ(ExStyleOf(F) & ExFrame, R.Ex);
    // The same made anew.
    TForm* Fresh = CreateObject<TForm>(Application());
    // Here the properties are set before the handle is first asked for, so the styles must come
    // out the same through creation as through a change.
    Fresh->SetBorderStyle(R.Border);
    Fresh->SetBorderIcons(R.Icons);
    EXPECT_EQ(StyleOf(Fresh) & Frame, R.Style);
    EXPECT_EQ(ExStyleOf(Fresh) & ExFrame, R.Ex);
    Fresh->Free();
  }
  EXPECT_EQ(F->Handle(), Wnd) << "a new style keeps the window";
  EXPECT_EQ(CreateObject<TForm>(Application())->BorderStyle(), bsSizeable);
}

TEST_F(Forms, StackingAlphaAndTheTaskBarReachTheWindow) {
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  F->Show();
  F->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(ExStyleOf(F) & WS_EX_TOPMOST);
  F->SetFormStyle(fsNormal);
  EXPECT_FALSE(ExStyleOf(F) & WS_EX_TOPMOST);

  // The value is only stored while AlphaBlend is off; switching that on makes the window layered
  // and applies the stored 128. Later values go straight to the window.
  F->SetAlphaBlendValue(128);
  EXPECT_FALSE(ExStyleOf(F) & WS_EX_LAYERED) << "AlphaBlend off";
  F->SetAlphaBlend(true);
  Byte Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(ExStyleOf(F) & WS_EX_LAYERED);
  ASSERT_TRUE(GetLayeredWindowAttributes(F->Handle(), nullptr, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 128);
  EXPECT_EQ(Flags, LWA_ALPHA);
  F->SetAlphaBlendValue(40);
  GetLayeredWindowAttributes(F->Handle(), nullptr, &Alpha, &Flags);
  EXPECT_EQ(Alpha, 40);
  Pump();
  F->SetColor(clWhite);
  F->Invalidate();
  Pump();
  // White at 40 of 255 over black gives about 40 in each channel. The bound of 128 leaves room for
  // rounding but fails if the form were drawn opaque or still at the earlier 128.
  const Cardinal P = Headless::Screenshot(RECT{0, 0, 800, 600}).Pixel(50, 50);
  EXPECT_LT(P & 0xFF, 128u) << "white over the black desktop at 40 of 255";

  // With this set the main form stands in the task bar itself: it has WS_EX_APPWINDOW and no owner
  // window, and the other forms are owned by it.
  Application()->SetMainFormOnTaskBar(true);
  TForm* Main = MakeForm(Application(), u"Main", {0, 0, 100, 100});
  Application()->SetMainForm(Main);
  EXPECT_TRUE(ExStyleOf(Main) & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(Main->Handle(), GW_OWNER), nullptr);
  TForm* Other = MakeForm(Application(), u"Other", {0, 0, 100, 100});
  EXPECT_FALSE(ExStyleOf(Other) & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(Other->Handle(), GW_OWNER), Main->Handle()) << "pmNone: the main form owns it";
}

TEST_F(Forms, PopupModeAndParentDecideTheOwnerWindow) {
  TForm* Main = MakeForm(Application(), u"Main", {0, 0, 100, 100});
  Application()->SetMainForm(Main);
  TForm* A = MakeForm(Application(), u"A", {100, 0, 200, 100});
  TForm* B = MakeForm(Application(), u"B", {200, 0, 300, 100});
  A->Show();
  Pump();
  // pmAuto below picks the active form, so A has to be active for its answer to differ from
  // pmNone's, which is Main.
  ASSERT_EQ(GetActiveWindow(), A->Handle());
  EXPECT_EQ(GetWindow(B->Handle(), GW_OWNER), Main->Handle()) << "pmNone";
  B->SetPopupMode(pmAuto);
  EXPECT_EQ(GetWindow(B->Handle(), GW_OWNER), A->Handle()) << "pmAuto: the active form";
  // Naming a popup parent switches the mode to pmExplicit by itself, and the existing window
  // changes its owner from A to Main.
  B->SetPopupParent(Main);
  EXPECT_EQ(B->PopupMode(), pmExplicit);
  EXPECT_EQ(GetWindow(B->Handle(), GW_OWNER), Main->Handle());
  TForm* C = MakeForm(Application(), u"C", {300, 0, 400, 100});
  C->SetPopupParent(A);
  EXPECT_EQ(GetWindow(C->Handle(), GW_OWNER), A->Handle());
  // C must not keep a pointer to the freed form: its popup parent becomes null and its mode falls
  // back to pmNone.
  A->Free();
  EXPECT_EQ(C->PopupParent(), nullptr) << "a freed popup parent is forgotten";
  EXPECT_EQ(C->PopupMode(), pmNone);
  EXPECT_EQ(GetWindow(Main->Handle(), GW_OWNER), nullptr) << "the main form has no owner";
}

TEST_F(Forms, PositionsPlaceTheFormWhenItShows) {
  TForm* Main = MakeForm(Application(), u"Main", {20, 30, 220, 130});
  Application()->SetMainForm(Main);
  Main->Show();
  TForm* Owner = MakeForm(Application(), u"Owner", {500, 400, 700, 500});
  Owner->Show();
  struct Row {
    TPosition Position;
    TComponent* Owner;
    TRect Expected;  // empty: the system's cascade
  };
  // The form is 100 by 50. Centred on the screen its left is (800 - 100) / 2 = 350 and its top
  // (600 - 50) / 2 = 275. Main's centre is (120, 80), which gives (70, 55); the owner form's is
  // (600, 450), which gives (550, 425).
  const Row Rows[] = {
      {poDesigned, Application(), {1, 2, 101, 52}},
      {poScreenCenter, Application(), {350, 275, 450, 325}},
      {poDesktopCenter, Application(), {350, 275, 450, 325}},
      {poMainFormCenter, Application(), {70, 55, 170, 105}},
      {poOwnerFormCenter, Owner, {550, 425, 650, 475}},
      {poOwnerFormCenter, Application(), {70, 55, 170, 105}},  // no owner form: the main form
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(Integer(R.Position));
    TForm* F = MakeForm(R.Owner, u"F", {1, 2, 101, 52});
    F->SetPosition(R.Position);
    F->Show();
    EXPECT_EQ(RectText(F->BoundsRect()), RectText(R.Expected));
    // The window is asked as well, since the form's stored bounds could be right while the window
    // stands elsewhere.
    RECT W;
    GetWindowRect(F->Handle(), &W);
    EXPECT_EQ(RectText(ToTRect(W)), RectText(R.Expected));
    F->Free();
  }
  {
    SCOPED_TRACE("poDefaultPosOnly and poDefault");
    TForm* P = MakeForm(Application(), u"P", {1, 2, 101, 52});
    // poDefaultPosOnly leaves the size of 100 by 50 alone and lets the system choose the place;
    // poDefault lets it choose both.
    P->SetPosition(poDefaultPosOnly);
    P->Show();
    EXPECT_EQ(P->Width(), 100);
    EXPECT_NE(P->Left(), 1) << "placed by the system";
    TForm* D = MakeForm(Application(), u"D", {1, 2, 101, 52});
    D->SetPosition(poDefault);
    D->Show();
    EXPECT_NE(D->Width(), 100) << "sized by the system";
    EXPECT_NE(D->Height(), 50);
    const TRect Placed = D->BoundsRect();
    // The position is applied only at the first showing. The new window takes the bounds the form
    // has by now, or the form would jump each time its window is made again.
    D->RecreateWnd();
    EXPECT_EQ(RectText(D->BoundsRect()), RectText(Placed)) << "made again, it stays";
  }
}

TEST_F(Forms, DefaultMonitorAndMakeFullyVisibleUseTheWorkAreas) {
  // Two monitors side by side. The work area of the left one ends 40 above its bottom edge, that
  // of the right one starts 40 below its top, so a mix-up of monitor and work area shows in the
  // results.
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true},
                                     {{800, 0, 1600, 600}, {800, 40, 1600, 600}, 96, false}}));
  // Puts the monitors back even when an assertion leaves the test early.
  TScopeExit Back([] { Headless::SetMonitors({}); });
  TForm* F = MakeForm(Application(), u"F", {900, 100, 1000, 200});
  F->SetDefaultMonitor(dmPrimary);
  F->Show();
  // The form keeps its distance from the corner of the work area. On the right monitor that is 900
  // - 800 = 100 across and 100 - 40 = 60 down, which the primary monitor's work area, starting at
  // (0, 0), turns into (100, 60).
  EXPECT_EQ(RectText(F->BoundsRect()), "100,60,200,160") << "moved onto the primary monitor";
  F->Hide();
  F->SetPosition(poScreenCenter);
  F->SetDefaultMonitor(dmDesktop);
  F->SetBoundsRect(TRect(900, 100, 1000, 200));
  F->Show();
  // The work area is 800 by 560 from (800, 40): left is 800 + (800 - 100) / 2 = 1150, top 40 +
  // (560 - 100) / 2 = 270.
  EXPECT_EQ(RectText(F->BoundsRect()), "1150,270,1250,370") << "the centre of its own monitor's work area";

  struct Row {
    TRect From;
    const char* Expected;
  };
  // The form is moved by as little as needed and keeps its size if it fits. In the first row the
  // right edge goes from 1650 to 1600 and the bottom from 650 to 600. The last form lies mostly on
  // the primary monitor and is 1020 wide, so it is cut to that monitor's 800.
  const Row Rows[] = {
      {{1550, 500, 1650, 650}, "1500,450,1600,600"},  // past the right and bottom edges
      {{700, -50, 790, 50}, "700,0,790,100"},         // above the primary monitor
      {{100, 100, 200, 200}, "100,100,200,200"},      // inside already
      {{-20, 0, 1000, 100}, "0,0,800,100"},           // wider than the monitor: cut
  };
  for (const Row& R : Rows) {
    F->SetBoundsRect(R.From);
    F->MakeFullyVisible();
    EXPECT_EQ(RectText(F->BoundsRect()), R.Expected) << RectText(R.From);
  }
}

TEST_F(Forms, APlacementRoundTripOfAMaximisedFormKeepsItsNormalRectangle) {
  TForm* F = MakeForm(Application(), u"F", {50, 60, 350, 260});
  F->SetBorderStyle(bsSizeable);
  F->Show();
  F->SetWindowState(wsMaximized);
  EXPECT_TRUE(IsZoomed(F->Handle()));
  EXPECT_EQ(F->Width(), 800);
  WINDOWPLACEMENT P;
  // GetWindowPlacement requires the length to be filled in before the call.
  P.length = sizeof(P);
  ASSERT_TRUE(GetWindowPlacement(F->Handle(), &P));
  EXPECT_EQ(P.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(RectText(ToTRect(P.rcNormalPosition)), "50,60,350,260");

  TForm* G = MakeForm(Application(), u"G", {0, 0, 10, 10});
  G->SetBorderStyle(bsSizeable);
  G->Show();
  // G takes over F's placement whole: it becomes maximised, and its normal rectangle is now F's,
  // not the 10 by 10 it was made with. Going back to wsNormal brings that rectangle out.
  ASSERT_TRUE(SetWindowPlacement(G->Handle(), &P));
  EXPECT_EQ(G->WindowState(), wsMaximized) << "the state follows the window";
  G->SetWindowState(wsNormal);
  EXPECT_EQ(RectText(G->BoundsRect()), "50,60,350,260");

  F->SetWindowState(wsMinimized);
  EXPECT_TRUE(IsIconic(F->Handle()));
  ASSERT_TRUE(GetWindowPlacement(F->Handle(), &P));
  // The window remembers that it was maximised before it was minimised. The first wsNormal
  // therefore only undoes the minimising, and the form's state has to follow to wsMaximized; it
  // takes a second one to reach the normal rectangle.
  EXPECT_TRUE(P.flags & WPF_RESTORETOMAXIMIZED);
  F->SetWindowState(wsNormal);
  EXPECT_TRUE(IsZoomed(F->Handle())) << "restored, it comes back maximised";
  EXPECT_EQ(F->WindowState(), wsMaximized);
  F->SetWindowState(wsNormal);
  EXPECT_EQ(RectText(F->BoundsRect()), "50,60,350,260");
  TForm* H = MakeForm(Application(), u"H", {5, 5, 105, 105});
  H->SetWindowState(wsMaximized);
  H->Show();
  EXPECT_TRUE(IsZoomed(H->Handle())) << "a state set before showing applies when it shows";
}

TEST_F(Forms, CloseGoesThroughTheQuestionAndTheCloseAction) {
  struct Row {
    Boolean CanClose;
    TCloseAction Action;
    const char* Expected;  // what the form is after Close
  };
  const Row Rows[] = {
      {false, caHide, "shown"},        {true, caNone, "shown"}, {true, caHide, "hidden"},
      {true, caMinimize, "minimised"}, {true, caFree, "freed"},
  };
  for (const Row& R : Rows) {
    // Gives each row its own number, since caHide occurs with both answers of the query.
    SCOPED_TRACE(Integer(R.Action) * 2 + R.CanClose);
    TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
    Boolean Freed = false;
    std::string L;
    F->SetOnDestroy([&Freed](TObject*) { Freed = true; });
    F->SetOnCloseQuery([&](TObject*, Boolean& C) {
      L += "query ";
      C = R.CanClose;
    });
    F->SetOnClose([&](TObject*, TCloseAction& A) {
      // Logs the action as proposed, before the row's own replaces it. A refused query must stop
      // the close before OnClose, so that row logs "query " alone.
      L += A == caHide ? "close(hide) " : "close ";
      A = R.Action;
    });
    F->Show();
    // The way the frame's close button asks.
    SendMessageW(F->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(L, R.CanClose ? "query close(hide) " : "query ");
    // SendMessageW has returned, so even with caFree the form outlives the whole close; the Pump
    // below carries out the release.
    EXPECT_FALSE(Freed) << "not inside the handler";
    Pump();
    // The order of the questions matters. Freed comes first because F is dangling once it is true,
    // and IsIconic comes before IsWindowVisible because a minimised window still counts as
    // visible.
    const char* State = Freed                          ? "freed"
                        : IsIconic(F->Handle())        ? "minimised"
                        : IsWindowVisible(F->Handle()) ? "shown"
                                                       : "hidden";
    EXPECT_STREQ(State, R.Expected);
    if (!Freed) F->Free();
  }
  TForm* Main = MakeForm(Application(), u"Main", {10, 10, 110, 110});
  Application()->SetMainForm(Main);
  Main->Show();
  Main->Close();
  // Closing the main form asks the application to quit, and Terminated turns true only when that
  // message has been handled. The form itself isn't hidden by the close.
  Application()->HandleMessage();
  EXPECT_TRUE(Application()->Terminated()) << "closing the main form ends the program";
  EXPECT_TRUE(Main->Visible());
}

TEST_F(Forms, ReleaseFreesTheFormAfterTheHandlerThatAskedForIt) {
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  Boolean Freed = false;
  F->SetOnDestroy([&Freed](TObject*) { Freed = true; });
  F->SetOnMessage([&](TMessage& M) {
    if (M.Msg != WM_USER + 3) return;
    // Release only posts the request, so F and this handler stay valid until the handler returns;
    // the form goes in a later round of the same Pump.
    F->Release();
    EXPECT_FALSE(Freed);
  });
  PostMessageW(F->Handle(), WM_USER + 3, 0, 0);
  Pump();
  EXPECT_TRUE(Freed);
}

TEST_F(Forms, TheFormsEventsInTheirOrder) {
  std::string L;
  // The name is captured by value, because N ends with this call while the handlers run later.
  auto Track = [&L](TForm* F) {
    const std::string N = StringToUTF8(F->Name());
    F->SetOnShow([&L, N](TObject*) { L += N + ":show "; });
    F->SetOnHide([&L, N](TObject*) { L += N + ":hide "; });
    F->SetOnActivate([&L, N](TObject*) { L += N + ":activate "; });
    F->SetOnDeactivate([&L, N](TObject*) { L += N + ":deactivate "; });
    F->SetOnDestroy([&L, N](TObject*) { L += N + ":destroy "; });
  };
  TForm* A = MakeForm(Application(), u"A", {10, 10, 110, 110});
  TForm* B = MakeForm(Application(), u"B", {200, 10, 300, 110});
  Track(A);
  Track(B);
  Screen()->SetOnActiveFormChange([&L](TObject*) {
    L += "screen:" +
         (Screen()->ActiveForm() ? StringToUTF8(Screen()->ActiveForm()->Name()) : std::string("-")) + " ";
  });
  // The handler refers to L, but Screen() outlives the test, so it is removed however the test
  // ends.
  TScopeExit NoScreenEvent([] { Screen()->SetOnActiveFormChange(nullptr); });
  A->Show();
  Pump();
  EXPECT_EQ(Screen()->ActiveCustomForm(), A);
  B->Show();
  Pump();
  EXPECT_EQ(Screen()->ActiveCustomForm(), B);
  B->Hide();
  Pump();
  A->Free();
  B->Free();
  // B shows before A is deactivated, and B hides before it is deactivated itself. No A:activate
  // follows when B hides, and freeing the forms logs nothing but their destroy events.
  const std::string Expected =
      "A:show A:activate B:show A:deactivate B:activate B:hide B:deactivate A:destroy B:destroy ";
  // The screen's own event comes from the screen; only the form's events are checked here.
  std::string FormsOnly;
  // Splits the log at its spaces. Each entry ends with one, so find succeeds every time and the
  // last step lands exactly on the end of the string.
  for (size_t I = 0, J; I < L.size(); I = J + 1) {
    J = L.find(' ', I);
    const std::string W = L.substr(I, J - I);
    if (W.rfind("screen:", 0) != 0) FormsOnly += W + " ";
  }
  EXPECT_EQ(FormsOnly, Expected);
}

TEST_F(Forms, CreateAndCreateNewInitializeTheFormAndRunOnCreate) {
  class TMadeForm : public TForm {
   public:
    using TForm::TForm;
    std::string Log;
    // Runs during creation, ahead of OnCreate. Setting the handler here lets the form hear its own
    // OnCreate, which would be over before a test could set it from outside. The logged size shows
    // that the inherited call has already given the form its default bounds.
    void InitializeNewForm() override {
      TForm::InitializeNewForm();
      Log += "init(" + std::to_string(Width()) + "x" + std::to_string(Height()) + ") ";
      SetOnCreate([this](TObject*) { Log += "create "; });
    }
  };
  auto* Created = CreateObject<TMadeForm>(Application());
  // The extra argument selects the CreateNew way of making a form, which must initialise it and
  // run OnCreate just the same.
  auto* New = CreateObject<TMadeForm>(Application(), 0);
  EXPECT_EQ(Created->Log, "init(320x240) create ");
  EXPECT_EQ(New->Log, "init(320x240) create ");
  EXPECT_FALSE(Created->Visible());
  EXPECT_EQ(Created->Position(), poDefaultPosOnly);
  EXPECT_EQ(Created->BorderIcons(), TBorderIcons({biSystemMenu, biMinimize, biMaximize}));

  // A form freed by its owner hears OnDestroy too, after the owner's own.
  TForm* Owner = MakeForm(Application(), u"Owner", {0, 0, 10, 10});
  TForm* Owned = MakeForm(Owner, u"Owned", {0, 0, 10, 10});
  std::string L;
  Owner->SetOnDestroy([&L](TObject*) { L += "owner "; });
  Owned->SetOnDestroy([&L](TObject*) { L += "owned "; });
  Owner->Free();
  EXPECT_EQ(L, "owner owned ");
}

TEST_F(Forms, WmDpiChangedScalesTheFormAndItsControlsOnceAndTakesTheSuggestedRectangle) {
  TForm* F = MakeForm(Application(), u"F", {10, 20, 410, 320});
  auto* W = Make<TTestWindowed>(F, u"W", {8, 12, 108, 52});
  // W gets a font of its own, so its height is scaled for W itself and not taken over from the
  // form.
  W->SetParentFont(false);
  W->Font()->SetHeight(-12);
  W->Margins()->SetBounds(2, 4, 6, 8);
  W->Constraints()->SetMinWidth(40);
  F->Show();
  std::string L;
  F->SetOnBeforeMonitorDpiChanged([&L](TObject*, Integer O, Integer N) {
    L += "before " + std::to_string(O) + ">" + std::to_string(N) + " ";
  });
  F->SetOnAfterMonitorDpiChanged([&L, F](TObject*, Integer O, Integer N) {
    L += "after " + std::to_string(O) + ">" + std::to_string(N) + " ppi " + std::to_string(F->CurrentPPI()) +
         " ";
  });
  RECT Suggested{0, 10, 600, 460};
  // The low word holds the horizontal DPI and the high word the vertical. From 96 to 144 is a
  // factor of 1.5: W's (8, 12, 108, 52) becomes (12, 18, 162, 78), the font height -12 becomes -18
  // and the minimum width 40 becomes 60. The form takes the suggested rectangle as it is, without
  // scaling it again.
  EXPECT_EQ(SendMessageW(F->Handle(), WM_DPICHANGED, WPARAM(144 | (144 << 16)), LPARAM(&Suggested)), 0);
  EXPECT_EQ(L, "before 96>144 after 96>144 ppi 144 ");
  EXPECT_EQ(RectText(F->BoundsRect()), "0,10,600,460");
  EXPECT_EQ(RectText(W->BoundsRect()), "12,18,162,78");
  EXPECT_EQ(W->Font()->Height(), -18);
  EXPECT_EQ(W->Margins()->Left(), 3);
  EXPECT_EQ(W->Margins()->Bottom(), 12);
  EXPECT_EQ(W->Constraints()->MinWidth(), 60);
  EXPECT_EQ(F->PixelsPerInch(), 144);
  L.clear();
  EXPECT_EQ(SendMessageW(F->Handle(), WM_DPICHANGED, WPARAM(144 | (144 << 16)), LPARAM(&Suggested)), 0);
  EXPECT_EQ(L, "") << "the same DPI again changes nothing";
  EXPECT_EQ(RectText(W->BoundsRect()), "12,18,162,78");
  F->SetScaled(false);
  RECT Back{0, 0, 400, 300};
  EXPECT_EQ(SendMessageW(F->Handle(), WM_DPICHANGED, WPARAM(96 | (96 << 16)), LPARAM(&Back)), 0);
  EXPECT_EQ(L, "") << "an unscaled form stays";
}

TEST_F(Forms, ScaleForPPIScalesTheClientAreaAndKeepsThePlace) {
  TForm* F = MakeForm(Application(), u"F", {10, 20, 210, 120});
  auto* W = Make<TTestWindowed>(F, u"W", {10, 10, 50, 30});
  F->Show();
  F->ScaleForPPI(40);
  EXPECT_EQ(F->CurrentPPI(), 96) << "below 48: nothing";
  // A factor of 2: the form grows from 200 by 100 to 400 by 200 but stays at (10, 20), while its
  // child's position doubles along with its size.
  F->ScaleForPPI(192);
  EXPECT_EQ(RectText(F->BoundsRect()), "10,20,410,220");
  EXPECT_EQ(RectText(W->BoundsRect()), "20,20,100,60");
  EXPECT_EQ(F->CurrentPPI(), 192);
  F->SetWindowState(wsMaximized);
  const TRect Zoomed = F->BoundsRect();
  // The bounds of a maximised form belong to the screen, so only the contents shrink back to their
  // size at 96.
  F->ScaleForPPI(96);
  EXPECT_EQ(RectText(F->BoundsRect()), RectText(Zoomed)) << "a maximised form keeps its bounds";
  EXPECT_EQ(RectText(W->BoundsRect()), "10,10,50,30");
}

TEST_F(Forms, MenuLoopMessagesAreCountedAndLanguageMessagesReachTheWindow) {
  TForm* F = MakeForm(Application(), u"F", {10, 10, 110, 110});
  EXPECT_EQ(WM_ENTERMENULOOP, 0x0211u);
  EXPECT_EQ(WM_EXITMENULOOP, 0x0212u);
  SendMessageW(F->Handle(), WM_ENTERMENULOOP, 0, 0);
  SendMessageW(F->Handle(), WM_ENTERMENULOOP, 0, 0);
  EXPECT_EQ(F->MenuLoopLevel(), 2);
  SendMessageW(F->Handle(), WM_EXITMENULOOP, 0, 0);
  SendMessageW(F->Handle(), WM_EXITMENULOOP, 0, 0);
  // One exit more than there were entries: the count must stop at 0 and not go negative.
  SendMessageW(F->Handle(), WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(F->MenuLoopLevel(), 0);
  TForm* G = MakeForm(Application(), u"G", {10, 10, 110, 110});
  UINT Seen = 0;
  G->SetOnMessage([&Seen](TMessage& M) {
    if (M.Msg == 1125) Seen = M.Msg;
  });
  ASSERT_FALSE(G->HandleAllocated());
  // Perform needs no window of its own accord, yet the form has none before this call and must
  // have one after it, with the message seen by OnMessage.
  G->Perform(1125, 0, 0);
  EXPECT_EQ(Seen, 1125u);
  EXPECT_TRUE(G->HandleAllocated());
}

TEST_F(Forms, SendCancelModeTellsTheActiveControlAndLetsTheMouseGo) {
  TForm* F = MakeForm(Application(), u"F", {10, 10, 210, 110});
  auto* W = Make<TTestWindowed>(F, u"W", {10, 10, 50, 30});
  W->SetTabStop(true);
  std::string L;
  W->Answer = [&L](TMessage& M) {
    if (M.Msg == CM_CANCELMODE) L += "cancel ";
    // False lets the message go on to the control's own handling; the hook only listens.
    return false;
  };
  F->Show();
  Pump();
  F->SetActiveControl(W);
  // The capture gives SendCancelMode something to release. The call must both tell the active
  // control and end the capture, even with no sender given.
  SetCapture(W->Handle());
  F->SendCancelMode(nullptr);
  EXPECT_EQ(L, "cancel ");
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
