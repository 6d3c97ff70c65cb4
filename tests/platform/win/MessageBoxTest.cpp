// The message box, driven from inside its own loop: a timer of a message-only window runs the
// steps of a case one tick at a time once the box shows, and each step injects input as the
// devices give it, so that the box's answer comes from its keys and buttons as a user's would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/backend/headless/Headless.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Monitors.h"
#include "support/GoldenImage.h"

namespace {

using wintest::TLogWindow;

// The box's window class, by which the driver finds a box left open and the tests check that none
// remains.
constexpr const char16_t* BoxClass = u"OXCMessageBox";

// A step of a case, given the box (the active window when it runs).
using TStep = std::function<void(HWND Box)>;

// Runs the steps, one a timer tick, inside whatever loop takes the thread's messages; ticks come
// after the input an earlier step injected. When a box is still open well after the last step,
// it is destroyed, so that a case that fails cannot hang the run.
class TBoxDriver {
 public:
  // Must be built before MessageBoxW is called, since that call returns only when the box has
  // ended; from then on the box's own loop delivers the ticks that run the steps.
  explicit TBoxDriver(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
    FHelper.OnMessage([this](HWND Wnd, TMessage& M) {
      if (M.Msg != WM_TIMER) return false;
      if (FNext < FSteps.size()) {
        // FNext moves on before the step runs, because a step may itself open a box whose loop
        // delivers further ticks. Were it moved afterwards, the next tick would enter the same
        // step again.
        const size_t I = FNext++;
        // The active window is looked up at each tick, so with nested boxes a step is given the
        // inner one while that is open.
        FSteps[I](GetActiveWindow());
      } else if (++FIdle > 200) {
        // Idle ticks count only once the steps have run out. At 10 ms a tick, the 201st comes
        // about two seconds later; the timer stops first, so the box is destroyed once.
        KillTimer(Wnd, 1);
        if (HWND Box = FindWindowW(BoxClass, nullptr)) {
          FTimedOut = true;
          DestroyWindow(Box);
        }
      }
      return true;
    });
    // With no callback the ticks arrive as WM_TIMER at the helper window, where the handler above
    // takes them.
    SetTimer(FHelper, 1, 10, nullptr);
  }
  ~TBoxDriver() { KillTimer(FHelper, 1); }
  // The box outlasted the steps and was destroyed.
  Boolean TimedOut() const { return FTimedOut; }

 private:
  // Message-only, so it is not among the top-level windows and cannot become the active window in
  // the box's place.
  TLogWindow FHelper{0, HWND_MESSAGE, {0, 0, 0, 0}};
  std::vector<TStep> FSteps;
  // Index of the next step to run; equal to the number of steps once all have been started.
  size_t FNext = 0;
  // Ticks since the steps ran out.
  Integer FIdle = 0;
  Boolean FTimedOut = false;
};

// The box's buttons, left to right.
struct TButton {
  HWND Wnd;
  std::u16string Caption;
  Integer Id;
  RECT Bounds;  // in the box's client coordinates
};
// Walks the box's children and sorts them by their left edge, so that the result follows what is
// seen on screen and not the order in which the buttons were created.
std::vector<TButton> ButtonsOf(HWND Box) {
  std::vector<TButton> R;
  for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
    char16_t Text[64] = {};
    GetWindowTextW(C, Text, 64);
    RECT B;
    GetWindowRect(C, &B);
    // GetWindowRect gives screen coordinates; both corners are converted, so that the tests can
    // measure against the box's client rectangle.
    POINT TopLeft{B.left, B.top}, BottomRight{B.right, B.bottom};
    ScreenToClient(Box, &TopLeft);
    ScreenToClient(Box, &BottomRight);
    R.push_back({C,
                 Text,
                 Integer(GetWindowLongPtrW(C, GWLP_ID)),
                 {TopLeft.x, TopLeft.y, BottomRight.x, BottomRight.y}});
  }
  std::sort(R.begin(), R.end(),
            [](const TButton& A, const TButton& B) { return A.Bounds.left < B.Bounds.left; });
  return R;
}

// The caption is matched whole, with its ampersand: u"&No" finds the button, u"No" does not.
// Answers null when no button has it.
HWND ButtonNamed(HWND Box, const std::u16string& Caption) {
  for (const TButton& B : ButtonsOf(Box))
    if (B.Caption == Caption) return B.Wnd;
  return nullptr;
}

// In screen coordinates, as MovePointer is given them.
POINT CentreOf(HWND Wnd) {
  RECT R;
  GetWindowRect(Wnd, &R);
  return {(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

// Steps.
TStep Key(UINT VirtualKey) {
  // Down and up are injected in the same tick; the box's loop handles both after the step has
  // returned.
  return [VirtualKey](HWND) {
    Headless::Key(VirtualKey, true);
    Headless::Key(VirtualKey, false);
  };
}
// The modifier goes down first and up last, so that the key is both pressed and released while it
// is held.
TStep With(UINT Modifier, UINT VirtualKey) {
  return [Modifier, VirtualKey](HWND) {
    Headless::Key(Modifier, true);
    Headless::Key(VirtualKey, true);
    Headless::Key(VirtualKey, false);
    Headless::Key(Modifier, false);
  };
}
// Half a key press, so that other steps can come between it and KeyUp; the case that moves the
// focus while Space is held needs this.
TStep KeyDown(UINT VirtualKey) {
  return [VirtualKey](HWND) { Headless::Key(VirtualKey, true); };
}
TStep KeyUp(UINT VirtualKey) {
  return [VirtualKey](HWND) { Headless::Key(VirtualKey, false); };
}
// The pointer's events take the pointer where the last move that was handled left it, so a
// press comes a step after the move.
TStep PointAt(std::u16string Caption) {
  // The button is looked up when the step runs, not when it is made: the case tables are built
  // before any box exists. The caption is captured by value to last until then.
  return [Caption](HWND Box) {
    const POINT P = CentreOf(ButtonNamed(Box, Caption));
    Headless::MovePointer(P.x, P.y);
  };
}
// A point 20 pixels left of and above the box's window rectangle, so outside both its frame and
// its buttons.
TStep PointBeside() {
  return [](HWND Box) {
    RECT R;
    GetWindowRect(Box, &R);
    Headless::MovePointer(R.left - 20, R.top - 20);
  };
}
// One half of a click, so that the pointer can move between press and release.
TStep LeftButton(Boolean Down) {
  return [Down](HWND) { Headless::Button(0, Down); };
}
TStep ClickHere() {
  return [](HWND) { Headless::Click(); };
}
// Asks the box to close as a user would with the close box, unlike DestroyWindow, which the box
// cannot turn down.
TStep CloseBox() {
  return [](HWND Box) { Headless::RequestClose(Box); };
}

// A screen large enough for every box, an owner window that is active at the start, and the
// beeps heard.
class TMessageBoxTest : public wintest::WindowCore {
 protected:
  void SetUp() override {
    WindowCore::SetUp();
    SetScreenSurface(1280, 800, 96);
    // Far outside the 1280 by 800 screen, so the pointer rests over no button until a step moves
    // it there.
    Headless::MovePointer(-5000, -5000);
    // Replaces the sink for the length of one test; the earlier one is kept and put back in
    // TearDown.
    FOldSink = SetMessageBeepSink([this](UINT Type) { Beeps.push_back(Type); });
    Owner =
        std::make_unique<TLogWindow>(WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, RECT{100, 100, 700, 500});
    SetActiveWindow(*Owner);
    // Handles the messages that creating and activating the owner set off, so that the log,
    // cleared next, starts without them.
    wintest::Pump();
    wintest::Log().clear();
  }
  void TearDown() override {
    // The owner goes before the base class tears down. The sink is put back too, because the one
    // set in SetUp captures this fixture and must not outlive it.
    Owner.reset();
    SetMessageBeepSink(FOldSink);
    WindowCore::TearDown();
  }

  // The box's answer to the steps.
  Integer Run(UINT Type, std::vector<TStep> Steps, const char16_t* Text = u"Text", HWND BoxOwner = nullptr,
              const char16_t* Caption = u"Caption") {
    // The driver lives for this one box, and its destructor stops the timer. A null BoxOwner
    // stands for the fixture's Owner, so a box without any owner cannot be run from here; tests
    // that need one call MessageBoxW themselves.
    TBoxDriver Driver(std::move(Steps));
    const Integer Answer = MessageBoxW(BoxOwner ? BoxOwner : Owner->Handle(), Text, Caption, Type);
    // The answer alone would not show a time-out: an MB_OKCANCEL box that the driver destroys
    // answers IDCANCEL, which several cases expect anyway.
    EXPECT_FALSE(Driver.TimedOut()) << "the box was still open after the steps, type " << Type;
    return Answer;
  }

  std::unique_ptr<TLogWindow> Owner;
  // The beep types in the order they were heard, filled by the sink.
  std::vector<UINT> Beeps;

 private:
  TBeepSink FOldSink;
};

TEST_F(TMessageBoxTest, AnswersTheButtonChosenByKeyOrClick) {
  // Where a case shows that something does nothing, its last step ends the box with an answer that
  // differs from the wrong one. Example: Space goes down on Yes, Tab moves to No, and Space goes
  // up. If that pressed No, the answer would be IDNO; instead 'Y' still finds the box open and
  // gives IDYES.
  struct TCase {
    const char* What;
    UINT Type;
    std::vector<TStep> Steps;
    Integer Expected;
  };
  // A trace of moving back: with three buttons and MB_DEFBUTTON3 the focus starts on Ignore, Left
  // takes it to Retry, Up to Abort, and Enter answers IDABORT. Moving wraps at both ends.
  const TCase Cases[] = {
      {"Enter presses the only button", MB_OK, {Key(VK_RETURN)}, IDOK},
      {"Space presses it as it goes up", MB_OK, {Key(VK_SPACE)}, IDOK},
      {"Enter presses the first by default", MB_OKCANCEL, {Key(VK_RETURN)}, IDOK},
      {"the second made default", MB_OKCANCEL | MB_DEFBUTTON2, {Key(VK_RETURN)}, IDCANCEL},
      {"the third made default", MB_YESNOCANCEL | MB_DEFBUTTON3, {Key(VK_RETURN)}, IDCANCEL},
      {"Retry is the second of three", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {Key(VK_RETURN)}, IDRETRY},
      {"a default past the buttons is the first", MB_OKCANCEL | MB_DEFBUTTON3, {Key(VK_RETURN)}, IDOK},
      {"Tab moves the focus on", MB_RETRYCANCEL, {Key(VK_TAB), Key(VK_RETURN)}, IDCANCEL},
      {"Shift+Tab from the first wraps to the last",
       MB_YESNOCANCEL,
       {With(VK_SHIFT, VK_TAB), Key(VK_RETURN)},
       IDCANCEL},
      {"Right moves on", MB_YESNO, {Key(VK_RIGHT), Key(VK_SPACE)}, IDNO},
      {"Down past the last wraps to the first",
       MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
       {Key(VK_DOWN), Key(VK_RETURN)},
       IDABORT},
      {"Left and Up move back",
       MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
       {Key(VK_LEFT), Key(VK_UP), Key(VK_RETURN)},
       IDABORT},
      {"a button's letter", MB_YESNOCANCEL, {Key('N')}, IDNO},
      {"a letter with Alt", MB_YESNO | MB_DEFBUTTON2, {With(VK_MENU, 'Y')}, IDYES},
      {"Ignore's letter", MB_ABORTRETRYIGNORE, {Key('I')}, IDIGNORE},
      {"a letter no button has does nothing", MB_YESNO, {Key('Q'), Key('N')}, IDNO},
      {"Space let go after the focus moved presses nothing",
       MB_YESNO,
       {KeyDown(VK_SPACE), Key(VK_TAB), KeyUp(VK_SPACE), Key('Y')},
       IDYES},
      {"a click on OK", MB_OK, {PointAt(u"OK"), ClickHere()}, IDOK},
      {"a click on No", MB_YESNOCANCEL, {PointAt(u"&No"), ClickHere()}, IDNO},
      {"a click on Retry", MB_ABORTRETRYIGNORE, {PointAt(u"&Retry"), ClickHere()}, IDRETRY},
      {"a click on Cancel", MB_RETRYCANCEL, {PointAt(u"Cancel"), ClickHere()}, IDCANCEL},
      {"a press let go off the button is no click",
       MB_YESNO,
       {PointAt(u"&Yes"), LeftButton(true), PointBeside(), LeftButton(false), Key('N')},
       IDNO},
      {"a press slid off and back on clicks",
       MB_YESNO,
       {PointAt(u"&No"), LeftButton(true), PointBeside(), PointAt(u"&No"), LeftButton(false)},
       IDNO},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Run(C.Type, C.Steps), C.Expected) << C.What;
}

TEST_F(TMessageBoxTest, EscapeAndTheCloseBoxGiveCancelOrOkAloneAndNothingElse) {
  struct TCase {
    UINT Type;
    Integer Answer;  // of Escape and of the close box; 0 when they do nothing
    Integer Letter;  // pressed afterwards, to end a box they leave open
    // What the letter answers; used only where Answer is 0.
    Integer Otherwise;
  };
  const TCase Cases[] = {
      {MB_OK, IDOK, 0, 0},
      {MB_OKCANCEL, IDCANCEL, 0, 0},
      {MB_YESNOCANCEL, IDCANCEL, 0, 0},
      {MB_RETRYCANCEL | MB_DEFBUTTON1, IDCANCEL, 0, 0},
      {MB_YESNO, 0, 'Y', IDYES},
      {MB_ABORTRETRYIGNORE, 0, 'A', IDABORT},
  };
  for (const TCase& C : Cases) {
    const Integer Expected = C.Answer ? C.Answer : C.Otherwise;
    // Each way out gets its own run. Where it must do nothing, the letter follows: had Escape
    // closed an MB_YESNO box, the answer would not be IDYES.
    std::vector<TStep> ByEscape{Key(VK_ESCAPE)}, ByClose{CloseBox()};
    if (!C.Answer) {
      ByEscape.push_back(Key(UINT(C.Letter)));
      ByClose.push_back(Key(UINT(C.Letter)));
    }
    EXPECT_EQ(Run(C.Type, ByEscape), Expected) << "Escape, type " << C.Type;
    EXPECT_EQ(Run(C.Type, ByClose), Expected) << "close box, type " << C.Type;
    // The close box is offered where it does something: the system menu carries it.
    DWORD Style = 0;
    // A third run only reads the style. Escape ends the types that have an Answer, so their last
    // step is not needed; the other two stay open until their letter.
    Run(C.Type, {[&Style](HWND Box) { Style = DWORD(GetWindowLongPtrW(Box, GWL_STYLE)); }, Key(VK_ESCAPE),
                 Key(UINT(C.Letter ? C.Letter : VK_ESCAPE))});
    EXPECT_EQ((Style & 0x00080000u) != 0, C.Answer != 0) << "type " << C.Type;
    // WS_CAPTION is made of more than one bit, so the whole mask is compared; a test for non-zero
    // would pass with only a border.
    EXPECT_EQ(Style & WS_CAPTION, WS_CAPTION);
  }
}

TEST_F(TMessageBoxTest, TheDefaultButtonHasTheFocus) {
  // The last two rows ask for a default past the last button and get the first: MB_YESNO has two
  // buttons, so MB_DEFBUTTON3 falls back to Yes.
  struct {
    UINT Type;
    const char16_t* Focused;
  } const Cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON1, u"&Yes"},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, u"&No"},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, u"Cancel"},
      {MB_YESNO | MB_DEFBUTTON3, u"&Yes"},
      {MB_OK | MB_DEFBUTTON2, u"OK"},
  };
  for (const auto& C : Cases) {
    std::u16string Focused;
    // The focus has to be read while the box is open. Escape then ends the types with Cancel or OK
    // alone, and 'Y' ends MB_YESNO, which ignores Escape. If no button had the focus, Focused
    // would stay empty and the comparison fail.
    Run(C.Type, {[&Focused](HWND Box) {
                   for (const TButton& B : ButtonsOf(Box))
                     if (B.Wnd == GetFocus()) Focused = B.Caption;
                 },
                 Key(VK_ESCAPE), Key('Y')});
    EXPECT_EQ(Focused, C.Focused) << C.Type;
  }
}

TEST_F(TMessageBoxTest, TheButtonsStandInARowOfEqualWidthsAtTheRight) {
  struct {
    UINT Type;
    std::vector<std::u16string> Captions;
    std::vector<Integer> Ids;
  } const Cases[] = {
      {MB_OK, {u"OK"}, {IDOK}},
      {MB_OKCANCEL, {u"OK", u"Cancel"}, {IDOK, IDCANCEL}},
      {MB_ABORTRETRYIGNORE, {u"&Abort", u"&Retry", u"&Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
      {MB_YESNOCANCEL, {u"&Yes", u"&No", u"Cancel"}, {IDYES, IDNO, IDCANCEL}},
      {MB_YESNO, {u"&Yes", u"&No"}, {IDYES, IDNO}},
      {MB_RETRYCANCEL, {u"&Retry", u"Cancel"}, {IDRETRY, IDCANCEL}},
  };
  for (const auto& C : Cases) {
    // Copied out by the first step, because the windows no longer exist when Run returns.
    std::vector<TButton> Buttons;
    RECT Client{};
    Run(C.Type, {[&](HWND Box) {
                   Buttons = ButtonsOf(Box);
                   GetClientRect(Box, &Client);
                 },
                 Key(VK_RETURN)});
    // Stops the test on a wrong count, since the loop below indexes the expected captions and ids
    // by button.
    ASSERT_EQ(Buttons.size(), C.Captions.size()) << C.Type;
    for (size_t I = 0; I < Buttons.size(); ++I) {
      const RECT& B = Buttons[I].Bounds;
      EXPECT_EQ(Buttons[I].Caption, C.Captions[I]) << C.Type;
      EXPECT_EQ(Buttons[I].Id, C.Ids[I]) << C.Type;
      // Measured against the first button, so no width is fixed here, only that they are all
      // alike.
      EXPECT_EQ(B.right - B.left, Buttons[0].Bounds.right - Buttons[0].Bounds.left) << "equal widths";
      EXPECT_EQ(B.top, Buttons[0].Bounds.top) << "one row";
      EXPECT_EQ(B.bottom - B.top, 24);
      if (I > 0) {
        EXPECT_EQ(B.left - Buttons[I - 1].Bounds.right, 8) << "the gap";
      }
    }
    // The row is anchored at the right. In a client area W wide with buttons w wide, the last
    // spans W - 12 - w to W - 12 and the one before it ends at W - 20 - w.
    EXPECT_EQ(Client.right - Buttons.back().Bounds.right, 12) << "at the right";
    EXPECT_EQ(Client.bottom - Buttons.back().Bounds.bottom, 11) << "at the bottom";
  }
}

TEST_F(TMessageBoxTest, TheOwnerIsDisabledDuringTheBoxAndEnabledAndActiveAfter) {
  // A second top-level window that is neither the box's owner nor owned by it, to show that
  // disabling reaches past the owner.
  TLogWindow Other(WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, {800, 100, 1000, 300});
  // Creating Other visibly may have activated it; the owner has to be active again for the check
  // after the box to mean something.
  SetActiveWindow(*Owner);
  wintest::Pump();
  // Both start as the opposite of what is expected, so a step that did not run fails the test.
  Boolean OwnerEnabled = true, OtherEnabled = true;
  HWND Active = nullptr, BoxOwner = nullptr, Box = nullptr;
  const Integer Answer = Run(MB_OKCANCEL, {[&](HWND B) {
                                             Box = B;
                                             OwnerEnabled = IsWindowEnabled(*Owner);
                                             OtherEnabled = IsWindowEnabled(Other);
                                             Active = GetActiveWindow();
                                             BoxOwner = GetWindow(B, GW_OWNER);
                                             // From here the log holds only what arrives while the
                                             // box is up. The point 120, 450 lies in the owner's
                                             // rectangle of 100, 100 to 700, 500, near its lower
                                             // left corner and away from its middle, where the box
                                             // stands.
                                             wintest::Log().clear();
                                             // A click and a key at the owner reach nothing there.
                                             Headless::MovePointer(120, 450);
                                           },
                                           ClickHere(), Key('Q'), Key(VK_ESCAPE)});
  EXPECT_EQ(Answer, IDCANCEL);
  EXPECT_FALSE(OwnerEnabled);
  EXPECT_FALSE(OtherEnabled) << "every top-level window of the thread";
  EXPECT_EQ(BoxOwner, Owner->Handle());
  EXPECT_EQ(Active, Box);
  // WM_NCLBUTTONDOWN is included so that a click taken by the owner's frame would count as well.
  EXPECT_EQ(wintest::MessagesOf(*Owner, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_NCLBUTTONDOWN}).size(),
            0u);
  EXPECT_TRUE(IsWindowEnabled(*Owner));
  EXPECT_TRUE(IsWindowEnabled(Other));
  EXPECT_EQ(GetActiveWindow(), Owner->Handle());
  EXPECT_FALSE(IsWindow(Box)) << "the box is gone";
}

TEST_F(TMessageBoxTest, BoxesNestAndEachGivesTheOneBelowBack) {
  // The driver's ticks go on inside the inner box's loop, so the steps after the one that opens
  // it answer the inner box first.
  HWND Outer = nullptr;
  // No button has the id -1 and a failed box answers 0, so the value tells whether the inner box
  // returned at all.
  Integer Inner = -1;
  Boolean OuterEnabledDuring = true, OuterEnabledAfter = false;
  HWND ActiveAfter = nullptr;
  // Tick 1 opens the inner box and stays inside that call. Tick 2 finds the outer box disabled,
  // and tick 3 answers No to the inner one. The first step then finishes, and the outer box gets
  // Tab and Enter, which answer Cancel.
  const Integer Answer = Run(MB_OKCANCEL, {[&](HWND Box) {
                                             Outer = Box;
                                             Inner = MessageBoxW(Box, u"Inner", u"Inner", MB_YESNO);
                                             OuterEnabledAfter = IsWindowEnabled(Outer);
                                             ActiveAfter = GetActiveWindow();
                                           },
                                           [&](HWND) { OuterEnabledDuring = IsWindowEnabled(Outer); },
                                           Key('N'), Key(VK_TAB), Key(VK_RETURN)});
  EXPECT_EQ(Inner, IDNO);
  EXPECT_FALSE(OuterEnabledDuring);
  EXPECT_TRUE(OuterEnabledAfter);
  EXPECT_EQ(ActiveAfter, Outer);
  EXPECT_EQ(Answer, IDCANCEL) << "the outer box took the keys after the inner one";
  EXPECT_TRUE(IsWindowEnabled(*Owner));
  EXPECT_EQ(GetActiveWindow(), Owner->Handle());
}

TEST_F(TMessageBoxTest, AQuitInsideEndsTheBoxAndIsPostedAgain) {
  // A quit is answered like Escape: Cancel where there is one, OK where it stands alone, and 0
  // where the box offers neither way out.
  struct {
    UINT Type;
    Integer Expected;
  } const Cases[] = {{MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK}, {MB_YESNO, 0}, {MB_ABORTRETRYIGNORE, 0}};
  for (const auto& C : Cases) {
    EXPECT_EQ(Run(C.Type, {[](HWND) { PostQuitMessage(7); }}), C.Expected) << C.Type;
    EXPECT_TRUE(IsWindowEnabled(*Owner));
    MSG M;
    // Taking the message out is part of the test's working: a quit left in the queue would end the
    // next row's box before its step could run.
    ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) << "the quit is there again";
    EXPECT_EQ(M.message, WM_QUIT);
    // The exit code given to PostQuitMessage must survive being posted again.
    EXPECT_EQ(M.wParam, 7u);
  }
}

TEST_F(TMessageBoxTest, ABoxOrOwnerDestroyedMeanwhileEndsNoWorse) {
  // The box destroyed from outside answers what Escape would.
  EXPECT_EQ(Run(MB_OKCANCEL, {[](HWND Box) { DestroyWindow(Box); }}), IDCANCEL);
  // Yes and No offer no way to cancel, so there is no button to answer with and the result is 0.
  EXPECT_EQ(Run(MB_YESNO, {[](HWND Box) { DestroyWindow(Box); }}), 0);
  EXPECT_TRUE(IsWindowEnabled(*Owner));
  // The owner going leaves the box running.
  HWND OwnerWnd = *Owner;
  // Comes last, because the fixture's owner window is gone afterwards. The step destroys it by the
  // copied handle, which also serves for the check below, and the box must still take 'N'.
  EXPECT_EQ(Run(MB_YESNO, {[OwnerWnd](HWND) { DestroyWindow(OwnerWnd); }, Key('N')}), IDNO);
  EXPECT_FALSE(IsWindow(OwnerWnd));
}

TEST_F(TMessageBoxTest, AnExceptionOfAHandlerInsideLeavesTheOwnerAsItWas) {
  // The driver is used directly, because the exception leaves MessageBoxW and there is no answer
  // for Run to compare. It is thrown in the timer's handler, so it passes through the box's own
  // loop on its way out.
  TBoxDriver Driver({[](HWND) { throw std::runtime_error("from a handler"); }});
  EXPECT_THROW(MessageBoxW(*Owner, u"Text", u"Caption", MB_OKCANCEL), std::runtime_error);
  EXPECT_EQ(FindWindowW(BoxClass, nullptr), nullptr) << "the box is gone";
  EXPECT_TRUE(IsWindowEnabled(*Owner));
  EXPECT_EQ(GetActiveWindow(), Owner->Handle());
  // The fixture checks that the box's font went too.
}

TEST_F(TMessageBoxTest, SystemModalStandsAboveTheTopmostWindows) {
  // Already topmost before the box opens: the system modal box must not only be topmost itself but
  // stand above this one.
  TLogWindow Topmost(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 50, 50}, WS_EX_TOPMOST);
  SetActiveWindow(*Owner);
  wintest::Pump();
  struct {
    UINT Type;
    Boolean Topmost;
  } const Cases[] = {{MB_OK | MB_SYSTEMMODAL, true}, {MB_OK | MB_APPLMODAL, false}};
  for (const auto& C : Cases) {
    DWORD ExStyle = 0;
    HWND Top = nullptr, Foreground = nullptr, Box = nullptr;
    EXPECT_EQ(Run(C.Type, {[&](HWND B) {
                             Box = B;
                             ExStyle = DWORD(GetWindowLongPtrW(B, GWL_EXSTYLE));
                             Top = GetTopWindow(nullptr);
                             Foreground = GetForegroundWindow();
                           },
                           Key(VK_RETURN)}),
              IDOK);
    EXPECT_EQ((ExStyle & WS_EX_TOPMOST) != 0, C.Topmost) << C.Type;
    // GetTopWindow(nullptr) gives the first top-level window in z-order. For the plain box that
    // must not be the box, as the topmost window stays above it.
    EXPECT_EQ(Top == Box, C.Topmost) << "above the other topmost window, " << C.Type;
    EXPECT_EQ(Foreground, Box) << C.Type;
  }
}

TEST_F(TMessageBoxTest, TheBoxStandsCentredOnItsOwnerOrTheWorkArea) {
  // The work area ends 40 pixels above the monitor's bottom edge, so placing by the whole monitor
  // would give different numbers from placing by the work area.
  Headless::SetMonitors({{{0, 0, 1280, 800}, {0, 0, 1280, 760}, 96, true}});
  // Opens a plain OK box and gives back its centre and window rectangle, both read while it is
  // open. A null argument means the fixture's Owner, as in Run.
  auto CentreDuring = [this](HWND BoxOwner) {
    POINT Centre{};
    RECT Box{};
    Run(MB_OK,
        {[&](HWND B) {
           Centre = CentreOf(B);
           GetWindowRect(B, &Box);
         },
         Key(VK_RETURN)},
        u"Text", BoxOwner);
    return std::pair{Centre, Box};
  };
  auto [OnOwner, BoxOnOwner] = CentreDuring(nullptr);
  // The owner spans 100 to 700 across and 100 to 500 down, so its middle is 400, 300. The
  // tolerance of 1 allows for halving odd sizes.
  EXPECT_NEAR(OnOwner.x, 400, 1);
  EXPECT_NEAR(OnOwner.y, 300, 1);
  // An owner hanging off the work area: the box is kept inside it.
  SetWindowPos(*Owner, nullptr, -500, 600, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  // The owner now spans -500 to 100 across and 600 to 1000 down, with its middle at -200, 800. A
  // box centred there would pass the left and bottom edges, so it is moved to touch both, at 0 and
  // 760.
  auto [Off, BoxOff] = CentreDuring(nullptr);
  EXPECT_EQ(BoxOff.left, 0);
  EXPECT_EQ(BoxOff.bottom, 760);
  // A hidden owner: the middle of the primary work area.
  ShowWindow(*Owner, SW_HIDE);
  auto [OnWork, BoxOnWork] = CentreDuring(nullptr);
  EXPECT_NEAR(OnWork.x, 640, 1);
  // Half of the work area's 760; the middle of the whole monitor would be 400.
  EXPECT_NEAR(OnWork.y, 380, 1);
  Headless::SetMonitors({});
}

TEST_F(TMessageBoxTest, WithoutOwnerItStandsOnThePrimaryWorkArea) {
  POINT Centre{};
  // Starts as a real window, so the null expected below can only come from the step.
  HWND BoxOwner = Owner->Handle();
  // Run would put the fixture's Owner in place of a null one, so the driver and the call are
  // written out here.
  TBoxDriver Steps({[&](HWND B) {
                      Centre = CentreOf(B);
                      BoxOwner = GetWindow(B, GW_OWNER);
                    },
                    Key(VK_RETURN)});
  EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", MB_OK), IDOK);
  EXPECT_FALSE(Steps.TimedOut());
  EXPECT_NEAR(Centre.x, 640, 1);
  EXPECT_NEAR(Centre.y, 400, 1);
  EXPECT_EQ(BoxOwner, nullptr);
  EXPECT_TRUE(IsWindowEnabled(*Owner)) << "enabled again";
}

TEST_F(TMessageBoxTest, BeepsTheIconsKindWhenItShows) {
  struct {
    UINT Type;
    UINT Beep;
  } const Cases[] = {
      {MB_OK | MB_ICONERROR, MB_ICONHAND},
      {MB_OK | MB_ICONSTOP, MB_ICONHAND},
      {MB_YESNO | MB_ICONQUESTION, MB_ICONQUESTION},
      {MB_OK | MB_ICONWARNING, MB_ICONEXCLAMATION},
      {MB_OK | MB_ICONINFORMATION, MB_ICONASTERISK},
      {MB_OK, MB_OK},
      {MB_OK | 0x50u, MB_OK},  // icon bits that name no kind: no icon
  };
  for (const auto& C : Cases) {
    Beeps.clear();
    std::vector<UINT> Heard;
    // The beeps are copied in the first step, before any key, so the sound must already have been
    // made and later ones do not count. 'Y' ends the MB_YESNO row; the others have no such letter
    // and wait for Enter.
    Run(C.Type, {[&](HWND) { Heard = Beeps; }, Key('Y'), Key(VK_RETURN)});
    EXPECT_EQ(Heard, std::vector<UINT>{C.Beep}) << "once, as it shows, type " << C.Type;
  }
}

TEST_F(TMessageBoxTest, RefusesABadTypeOrOwner) {
  Beeps.clear();
  // The highest button kind the other tests use is MB_RETRYCANCEL, 5, so 6 is the first value past
  // it. The last entry shows that a valid icon does not make a bad button kind acceptable. No
  // driver is needed, as a refused call runs no loop.
  for (UINT Type : {6u, 7u, 0xFu, 0xFu | MB_ICONERROR}) {
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(*Owner, u"Text", u"Caption", Type), 0) << Type;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Keeps the handle of a window destroyed at the end of the inner block, so it once named a
  // window and no longer does.
  HWND Gone;
  {
    TLogWindow W(WS_POPUP, nullptr, {0, 0, 10, 10});
    Gone = W;
  }
  SetLastError(0);
  EXPECT_EQ(MessageBoxW(Gone, u"Text", u"Caption", MB_OK), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(Beeps.empty()) << "no box showed";
  EXPECT_EQ(FindWindowW(BoxClass, nullptr), nullptr);
}

TEST_F(TMessageBoxTest, NullOrEmptyTextsAndAMissingCaption) {
  struct {
    const char16_t* Text;
    const char16_t* Caption;
    // A null caption is replaced by Error, while an empty one is taken as it is and leaves the
    // title empty.
    std::u16string Shown;
  } const Cases[] = {
      {nullptr, nullptr, u"Error"},
      {u"", u"", u""},
      {u"", u"Title", u"Title"},
  };
  for (const auto& C : Cases) {
    char16_t Title[64] = {};
    RECT Client{};
    const Integer Answer = Run(MB_OKCANCEL | MB_ICONINFORMATION,
                               {[&](HWND Box) {
                                  GetWindowTextW(Box, Title, 64);
                                  GetClientRect(Box, &Client);
                                },
                                Key(VK_RETURN)},
                               C.Text, nullptr, C.Caption);
    EXPECT_EQ(Answer, IDOK);
    EXPECT_EQ(std::u16string(Title), C.Shown);
    // The icon and the buttons still have their room.
    EXPECT_EQ(Client.bottom, 20 + 32 + 20 + 46);
  }
}

TEST_F(TMessageBoxTest, AHugeTextIsCutToTheWorkArea) {
  // Smaller than the fixture's screen, so the limits below are 640 and 480. The owner, 100 to 700
  // across, now reaches past the right edge as well.
  SetScreenSurface(640, 480, 96);
  std::u16string Huge;
  for (Integer I = 0; I < 400; ++I)
    Huge += u"A line of the long story, " + std::u16string(1, char16_t(u'a' + I % 26)) + u".\n";
  Huge += std::u16string(3000, u'W');  // one word wider than any screen
  RECT Window{};
  const Integer Answer =
      Run(MB_OKCANCEL | MB_ICONWARNING,
          {[&](HWND Box) { GetWindowRect(Box, &Window); }, Key(VK_TAB), Key(VK_RETURN)}, Huge.c_str());
  // Tab and Enter must still reach Cancel, so cutting the text may not cost the box its buttons.
  EXPECT_EQ(Answer, IDCANCEL) << "the buttons still work";
  EXPECT_GE(Window.left, 0);
  EXPECT_GE(Window.top, 0);
  EXPECT_LE(Window.right, 640);
  EXPECT_LE(Window.bottom, 480);
  // Sets a lower bound too: a box that dropped the text and stayed small would meet the four
  // limits above.
  EXPECT_GT(Window.bottom - Window.top, 400) << "as tall as it may be";
}

TEST_F(TMessageBoxTest, LaysOutAtTheOwnersDpi) {
  Headless::SetMonitors({{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 96, true},
                         {{1280, 0, 2560, 800}, {1280, 0, 2560, 800}, 144, false}});
  // Puts the owner wholly on the second monitor, at 1380 to 1980 across, so its middle is 1680.
  SetWindowPos(*Owner, nullptr, 1380, 100, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  wintest::Pump();
  // Everything below depends on the owner really having taken the monitor's DPI, so the test stops
  // here if it has not.
  ASSERT_EQ(GetDpiForWindow(*Owner), 144u);
  std::vector<TButton> Buttons;
  POINT Centre{};
  Run(MB_OKCANCEL | MB_ICONQUESTION, {[&](HWND Box) {
                                        Buttons = ButtonsOf(Box);
                                        Centre = CentreOf(Box);
                                      },
                                      Key(VK_RETURN)});
  ASSERT_EQ(Buttons.size(), 2u);
  // At 144 DPI sizes grow by 144 / 96 = 1.5, so the height of 24 becomes 36; the width of 132 is
  // 88 at 96 DPI.
  EXPECT_EQ(Buttons[0].Bounds.bottom - Buttons[0].Bounds.top, 36);
  EXPECT_EQ(Buttons[0].Bounds.right - Buttons[0].Bounds.left, 132);
  EXPECT_NEAR(Centre.x, 1680, 1);

  // A box moved onto a monitor of another DPI lays itself out again there.
  SetWindowPos(*Owner, nullptr, 100, 100, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  wintest::Pump();
  ASSERT_EQ(GetDpiForWindow(*Owner), 96u);
  Integer Before = 0, After = 0;
  UINT BoxDpi = 0;
  Run(MB_OKCANCEL | MB_ICONQUESTION,
      {[&](HWND Box) {
         Before = ButtonsOf(Box)[0].Bounds.bottom - ButtonsOf(Box)[0].Bounds.top;
         // The owner stays on the first monitor and only the box moves. The size is measured in
         // the next step, after the loop has had a chance to handle what the move set off.
         SetWindowPos(Box, nullptr, 1500, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       [&](HWND Box) {
         After = ButtonsOf(Box)[0].Bounds.bottom - ButtonsOf(Box)[0].Bounds.top;
         BoxDpi = GetDpiForWindow(Box);
       },
       Key(VK_RETURN)});
  EXPECT_EQ(Before, 24);
  EXPECT_EQ(BoxDpi, 144u);
  EXPECT_EQ(After, 36);
  Headless::SetMonitors({});
}

// ---------------------------------------------------------------------------------------------
// The goldens: the client area only (the frame is the window manager's).

golden::TGoldenImage ClientImage(HWND Box) {
  // Paints the open box into a surface of its client size and copies that to an image. It has to
  // be called from a step, while the window exists.
  RECT Client, Window;
  GetClientRect(Box, &Client);
  GetWindowRect(Box, &Window);
  POINT Origin{0, 0};
  // Origin becomes the client corner on the screen; less the window's corner, it is the thickness
  // of the frame. With a frame 3 wide at the left and 25 high at the top, the point 3, 25 would
  // land on 0, 0 of the surface.
  ClientToScreen(Box, &Origin);
  TSurface S(Client.right, Client.bottom);
  S.Fill(0xFFFF00FFu);  // what nothing painted shows as magenta
  // WM_PRINT draws the client area where it lies in the window: moved to the surface's corner.
  SetWindowOrgEx(S.DC, Origin.x - Window.left, Origin.y - Window.top, nullptr);
  // PRF_CHILDREN makes the buttons paint as well; without it their places would stay magenta.
  SendMessageW(Box, WM_PRINT, reinterpret_cast<WPARAM>(S.DC), PRF_CLIENT | PRF_CHILDREN);
  golden::TGoldenImage Image(Client.right, Client.bottom);
  for (Integer Y = 0; Y < Client.bottom; ++Y)
    for (Integer X = 0; X < Client.right; ++X)
      Image.At(X, Y) = 0xFF000000u | S.Word(X, Y);  // GDI's text and fills leave alpha 0
  return Image;
}

TEST_F(TMessageBoxTest, LooksAsItsGoldens) {
  struct {
    const char* Name;
    // Given to the screen before the box opens; a box without an owner has no window to take a DPI
    // from.
    Integer Dpi;
    UINT Type;
    const char16_t* Text;
    const char16_t* Caption;
  } const Cases[] = {
      {"message_box_question", 96, MB_YESNOCANCEL | MB_ICONQUESTION,
       u"Do you want to save the changes to \"Night.oxsm\"?\nYour changes will be lost if you close the "
       u"project without saving them.",
       u"Skin editor"},
      {"message_box_error", 96, MB_OK | MB_ICONERROR, u"The file \"Night.oxsm\" could not be opened.",
       nullptr},
      {"message_box_information", 96, MB_ABORTRETRYIGNORE | MB_ICONINFORMATION | MB_DEFBUTTON2,
       u"The device \"Phone\" was not found while the previews of the skin were exported. Try it again, "
       u"skip the device, or stop the export here.",
       u"Export"},
      {"message_box_warning_144dpi", 144, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2,
       u"The skin has 3 pictures that no view uses. Remove them?", u"Clean up"},
  };
  for (const auto& C : Cases) {
    SetScreenSurface(1280, 800, C.Dpi);
    golden::TGoldenImage Image;
    {
      // No owner: the box takes the system's DPI.
      TBoxDriver Driver({[&](HWND Box) { Image = ClientImage(Box); }, Key(VK_ESCAPE), Key('A')});
      // The picture is taken in the first step, before a key can change the focus or a button's
      // look. Escape then ends the boxes with Cancel or OK alone, and 'A' ends the Abort, Retry,
      // Ignore one.
      MessageBoxW(nullptr, C.Text, C.Caption, C.Type);
      EXPECT_FALSE(Driver.TimedOut()) << C.Name;
    }
    // If the step had not run, the image would still be empty and would not match.
    EXPECT_TRUE(golden::MatchesGolden(C.Name, Image, golden::ExactTolerance)) << C.Name;
  }
}

}  // namespace
