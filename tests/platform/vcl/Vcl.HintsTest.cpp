// Hints on virtual time: the application's hint logic driven by pointer moves, keys and presses
// through a loop that shows it every message (as the application's does), the record a control
// edits before its hint shows, the hint window itself, and the short and long hint texts.
#include "platform/vcl/Vcl.Hints.h"

#include <gtest/gtest.h>

#include "platform/rtl/System.Clock.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/SystemSettings.h"
#include "tests/platform/vcl/Vcl.ControlsTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using namespace ctltest;

// A hint window class that counts the windows made of it.
class TCountedHintWindow : public THintWindow {
  OXC_CLASS(TCountedHintWindow, THintWindow)
 public:
  // Counts constructions and is not lowered when a window goes. The count is static and lasts
  // across tests, so a test sets it to 0 before it counts.
  explicit TCountedHintWindow(TComponent* AOwner = nullptr) : THintWindow(AOwner) { ++Made; }
  static inline Integer Made = 0;
};

// Four controls on one form, each with a role: A has a short and a long hint, B a single text for
// both, Refusing turns its hint down when asked, and Plain has none. Time moves only through Wait,
// so pauses can be checked to the millisecond.
class Hints : public Controls {
 public:
  TTestGraphic *A = nullptr, *B = nullptr, *Refusing = nullptr, *Plain = nullptr;

 protected:
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(100000);
  // Declared after Clock because it is initialised from it. Both exist before SetUp makes the
  // monitor, so the monitor runs on virtual time from the start.
  TClockOverride Override{Clock};
  std::unique_ptr<THintMonitor> Monitor;
  Integer HintShows = 0;  // CM_HINTSHOW seen by A

  void SetUp() override {
    Controls::SetUp();
    Monitor = std::make_unique<THintMonitor>();
    A = Make<TTestGraphic>(Form.get(), u"A", {10, 10, 60, 30});
    A->SetHint(u"Alpha|Long alpha");
    A->SetShowHint(true);
    // Counts and returns false without setting a result, which lets the hint show as usual. Tests
    // that need another answer replace this handler, and the counting goes with it.
    A->Answer = [this](TMessage& M) {
      if (M.Msg == CM_HINTSHOW) ++HintShows;
      return false;
    };
    B = Make<TTestGraphic>(Form.get(), u"B", {80, 10, 130, 30});
    B->SetHint(u"Beta");
    B->SetShowHint(true);
    Refusing = Make<TTestGraphic>(Form.get(), u"Refusing", {10, 50, 60, 90});
    Refusing->SetHint(u"Gamma");
    Refusing->SetShowHint(true);
    // A result of 1 for CM_HINTSHOW refuses the hint. Other messages are passed over.
    Refusing->Answer = [](TMessage& M) {
      if (M.Msg != CM_HINTSHOW) return false;
      M.Result = 1;
      return true;
    };
    Plain = Make<TTestGraphic>(Form.get(), u"Plain", {140, 50, 190, 90});
    ShowForm();
    // The keys go to the form.
    SetActiveWindow(Form->Handle());
    SetFocus(Form->Handle());
    // Works off the messages left from showing and focusing the form, so a test begins with an
    // empty queue.
    Loop();
  }
  void TearDown() override {
    // The monitor goes first, while the form and the controls it may refer to still exist.
    Monitor.reset();
    Controls::TearDown();
  }

  // The application's loop: the monitor sees each message before the key order and dispatch.
  void Loop() {
    MSG M;
    // PeekMessageW does not wait, so the loop ends when the queue is empty. The limit of 1000
    // keeps a message that posts itself again from hanging the test.
    for (Integer N = 0; N < 1000 && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE); ++N) {
      Monitor->MessageSeen(M);
      // A message the key order has taken is finished and must not be dispatched as well.
      if (!IsKeyMsg(M)) {
        TranslateMessage(&M);
        DispatchMessageW(&M);
      }
    }
  }
  void Wait(Integer Milliseconds) {
    // The clock jumps the whole way in one step before the messages are handled. Work that repeats
    // in between is therefore not played through period by period; a test that needs an exact edge
    // waits in two parts, such as 499 and 1.
    Clock->Advance(UInt64(Milliseconds));
    Loop();
  }
  // To a point of the form's client area, or within a control.
  void MoveTo(TPoint P) {
    // Headless input takes screen coordinates, so the form's client point is converted first.
    const TPoint S = Form->ClientToScreen(P);
    Headless::MovePointer(S.X, S.Y);
    Loop();
  }
  // Left and Top can be added directly because the controls sit on the form itself, whose client
  // area MoveTo works in.
  void MoveOver(TControl* C, TPoint Within = {5, 5}) { MoveTo({C->Left() + Within.X, C->Top() + Within.Y}); }
  // The hint that shows now; "" for none.
  std::string Shown() const {
    if (!Monitor->HintShowing()) return "";
    return StringToUTF8(Monitor->HintWindow()->Caption());
  }
};

// ---------------------------------------------------------------------------------------------
// The states, as scripts of pointer moves, waits and input with the hint expected after each

enum class TAct { Over, Away, Wait, Key, Press, Wheel, Cancel, Hide };
struct TStep {
  TAct Act;
  Integer Value = 0;                        // Wait: milliseconds
  // A pointer to a member of the fixture, not to an object. It is followed when the step runs.
  TTestGraphic* Hints::*Control = nullptr;  // Over
  const char* Expected = "";
};

// Three times run through the scripts: 500 ms of rest before a first hint, 50 ms when the pointer
// goes straight from a showing hint to another hinted control, and 2500 ms until a hint hides by
// itself. The short pause is lost once the hint has been hidden in another way or the pointer has
// stopped over a control without a hint.
TEST_F(Hints, TheHintShowsAfterARestMovesOnQuicklyAndHidesByTimeKeyPressWheelOrCancel) {
  using S = TStep;
  // A move expects no hint unless told otherwise, since entering a control hides the old hint and
  // starts a pause.
  const auto Over = [](TTestGraphic* Hints::*C, const char* E = "") { return S{TAct::Over, 0, C, E}; };
  const auto After = [](Integer Ms, const char* E) { return S{TAct::Wait, Ms, nullptr, E}; };
  const auto Do = [](TAct A) { return S{A, 0, nullptr, ""}; };
  // Each wait adds to the ones before it. In the hide case 500 shows the hint, 2499 more still has
  // it, and 1 more completes the 2500 that hide it. An Over step with the value 1 moves within the
  // same control rather than into it.
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
  } Cases[] = {
      {"a rest of 499 ms shows none, 500 ms the short hint",
       {Over(&Hints::A), After(499, ""), After(1, "Alpha"), After(1000, "Alpha")}},
      {"to a second hinted control while one shows: its hint after 50 ms",
       {Over(&Hints::A), After(500, "Alpha"), Over(&Hints::B), After(49, ""), After(1, "Beta")}},
      {"the hide pause hides it, and it stays hidden while the pointer stays",
       {Over(&Hints::A), After(500, "Alpha"), After(2499, "Alpha"), After(1, ""), After(5000, ""),
        S{TAct::Over, 1, &Hints::A}, After(5000, "")}},
      {"after the hide pause the next control waits the whole pause",
       {Over(&Hints::A), After(500, "Alpha"), After(2500, ""), Over(&Hints::B), After(50, ""),
        After(450, "Beta")}},
      {"CM_HINTSHOW answering 1 shows none", {Over(&Hints::Refusing), After(500, ""), After(5000, "")}},
      {"a key hides it; a move starts the whole pause again",
       {Over(&Hints::A), After(500, "Alpha"), Do(TAct::Key), After(500, ""), S{TAct::Over, 1, &Hints::A},
        After(499, ""), After(1, "Alpha")}},
      {"a press hides it", {Over(&Hints::A), After(500, "Alpha"), Do(TAct::Press), After(2000, "")}},
      {"the wheel hides it", {Over(&Hints::A), After(500, "Alpha"), Do(TAct::Wheel), After(2000, "")}},
      {"the application's deactivation (CancelHint) hides it",
       {Over(&Hints::A), After(500, "Alpha"), Do(TAct::Cancel), After(2000, "")}},
      {"a control without a hint in between: the next waits the whole pause",
       {Over(&Hints::A), After(500, "Alpha"), Over(&Hints::Plain), After(500, ""), Over(&Hints::B),
        After(50, ""), After(450, "Beta")}},
      {"the pointer off our windows before the pause ends: none",
       {Over(&Hints::A), After(300, ""), Do(TAct::Away), After(200, ""), After(5000, "")}},
      {"HideHint hides it until the pointer leaves the control",
       {Over(&Hints::A), After(500, "Alpha"), Do(TAct::Hide), After(500, ""), S{TAct::Over, 1, &Hints::A},
        After(5000, ""), Over(&Hints::B), After(500, "Beta")}},
      {"the pointer must rest: a move restarts the pause",
       {Over(&Hints::A), After(300, ""), S{TAct::Over, 1, &Hints::A}, After(300, ""), After(200, "Alpha")}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The cases share one monitor and one clock. Cancelling and moving to a bare spot of the form
    // clears what the last case left, so the first Over is a true entry with the whole pause
    // ahead.
    Monitor->CancelHint();
    MoveTo({195, 95});  // the form, no hint
    Integer Index = 0;
    for (const TStep& St : C.Steps) {
      switch (St.Act) {
        case TAct::Over:
          // The value shifts the point: 0 gives (5, 5) and 1 gives (8, 6), still inside a control
          // 50 wide and 20 high.
          MoveOver(this->*St.Control, {5 + St.Value * 3, 5 + St.Value});
          break;
        case TAct::Wait:
          Wait(St.Value);
          break;
        case TAct::Key:
          // Press and release each go through the loop, so the monitor sees both.
          Headless::Key('X', true);
          Loop();
          Headless::Key('X', false);
          Loop();
          break;
        case TAct::Press:
          Headless::Click(0);
          Loop();
          break;
        case TAct::Wheel:
          Headless::Wheel(120);
          Loop();
          break;
        case TAct::Cancel:
          // No loop follows: the hint must be gone when the call returns.
          Monitor->CancelHint();
          break;
        case TAct::Hide:
          // Unlike a key press, this keeps the hint away even after a move within the control.
          // Only going to another control brings hints back, and then after the whole pause.
          Monitor->HideHint();
          break;
        case TAct::Away:
          Headless::MovePointer(250, 150);  // the bare desktop
          Loop();
          break;
      }
      EXPECT_EQ(Shown(), St.Expected) << "after step " << Index;
      ++Index;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// What the control edits

TEST_F(Hints, CmHintShowHandsTheRecordToTheControlWhichEditsIt) {
  THintInfo Seen;
  A->Answer = [&](TMessage& M) {
    if (M.Msg != CM_HINTSHOW) return false;
    auto* Info = reinterpret_cast<THintInfo*>(M.LParam);
    // Copies the record before editing it, so the checks below see what the monitor filled in and
    // not the control's changes.
    Seen = *Info;
    Info->HintStr = u"Left half";
    // In client coordinates of A, which is 50 by 20, so this is its left half.
    Info->CursorRect = TRect(0, 0, 25, 20);
    Info->HideTimeout = 100;
    Info->HintColor = clYellow;
    Info->HintPos = TPoint(150, 150);
    // The edits are made in the monitor's own record through the pointer, so they count even
    // though the handler does not claim the message.
    return false;
  };
  // Shows that the monitor's colour reaches the record as the default, before the control
  // overrides it with yellow.
  Monitor->SetHintColor(clAqua);
  MoveOver(A, {5, 6});
  Wait(500);
  EXPECT_EQ(Seen.HintControl, A);
  EXPECT_EQ(Seen.HintStr, u"Alpha");
  EXPECT_EQ(Seen.HintColor, clAqua);
  EXPECT_EQ(Seen.HideTimeout, 2500);
  EXPECT_EQ(Seen.ReshowTimeout, 0);
  EXPECT_EQ(Seen.CursorRect, TRect(0, 0, 50, 20));
  EXPECT_EQ(Seen.CursorPos, TPoint(5, 6));
  EXPECT_EQ(Seen.HintMaxWidth, Screen()->Width());
  EXPECT_EQ(Seen.HintWindowClass, Monitor->HintWindowClass());
  const TPoint Cursor = A->ClientToScreen({5, 6});
  // The proposed place is straight below the pointer, one cursor height down, in screen
  // coordinates.
  EXPECT_EQ(Seen.HintPos, TPoint(Cursor.X, Cursor.Y + GetSystemMetrics(SM_CYCURSOR)));

  ASSERT_EQ(Shown(), "Left half");
  EXPECT_EQ(Monitor->HintWindow()->Color(), clYellow);
  EXPECT_EQ(Monitor->HintWindow()->Left(), 150);
  EXPECT_EQ(Monitor->HintWindow()->Top(), 150);
  // Within the cursor rectangle it stays; out of it it hides, and the rest of the control gets
  // its own hint after the short pause.
  MoveOver(A, {20, 10});
  EXPECT_EQ(Shown(), "Left half");
  // X is 30, beyond the rectangle's right edge of 25, so the hint hides although the pointer is
  // still on A.
  MoveOver(A, {30, 10});
  EXPECT_EQ(Shown(), "");
  // The control is asked again and makes the same edits, so the same text returns after the short
  // pause of 50 ms.
  Wait(50);
  EXPECT_EQ(Shown(), "Left half");
  // Its own hide timeout.
  Wait(99);
  // The 100 ms count from the second showing: 99 keeps the hint, 1 more hides it.
  EXPECT_EQ(Shown(), "Left half");
  Wait(1);
  EXPECT_EQ(Shown(), "");
}

TEST_F(Hints, CmHintShowPauseChangesThePauseAndReshowTimeoutAsksAgain) {
  std::vector<WPARAM> ActiveFlags;
  A->Answer = [&](TMessage& M) {
    // LParam points to the pause, which the control overwrites: 200 ms instead of 500. The flags
    // are kept to see how often, and in which state, the control is asked.
    if (M.Msg == CM_HINTSHOWPAUSE) {
      ActiveFlags.push_back(M.WParam);
      *reinterpret_cast<Integer*>(M.LParam) = 200;
      return true;
    }
    if (M.Msg == CM_HINTSHOW) {
      auto* Info = reinterpret_cast<THintInfo*>(M.LParam);
      // The number in the text tells which asking produced the hint on screen, so a reshow is
      // visible as a new caption.
      Info->HintStr = u"Shown " + IntToStr(++HintShows);
      Info->ReshowTimeout = 300;
      Info->HideTimeout = 0;  // never by itself
      return true;
    }
    return false;
  };
  MoveOver(A);
  Wait(199);
  EXPECT_EQ(Shown(), "");
  Wait(1);
  EXPECT_EQ(Shown(), "Shown 1");
  Wait(300);
  EXPECT_EQ(Shown(), "Shown 2");
  // Many periods of 300 ms pass here, but in a single jump of the clock, so the control is asked
  // just once more.
  Wait(10000);
  EXPECT_EQ(Shown(), "Shown 3");  // one more each period it is looked at
  // One entry of 0: the pause was asked for once, with no hint showing, and the two reshows did
  // not ask for it again.
  EXPECT_EQ(ActiveFlags, (std::vector<WPARAM>{0}));
}

TEST_F(Hints, ActivateHintShowsTheHintAtAPointAtOnce) {
  // Takes a screen point and skips the pause, so the clock is not moved in this test.
  Monitor->ActivateHint(A->ClientToScreen({5, 5}));
  EXPECT_EQ(Shown(), "Alpha");
  EXPECT_EQ(Monitor->HintControl(), A);
  // Activating over a control without a hint takes down the one that shows and forgets its
  // control.
  Monitor->ActivateHint(Plain->ClientToScreen({5, 5}));
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Monitor->HintControl(), nullptr);
  // The control's refusal holds here too.
  Monitor->ActivateHint(Refusing->ClientToScreen({5, 5}));
  EXPECT_EQ(Shown(), "");
}

TEST_F(Hints, AHintControlFreedWhileItsHintShowsIsForgotten) {
  MoveOver(A);
  Wait(500);
  ASSERT_EQ(Shown(), "Alpha");
  // The monitor still refers to A at this moment and has to let go of it, along with the window
  // showing its text.
  FreeAndNil(A);
  EXPECT_EQ(Monitor->HintControl(), nullptr);
  EXPECT_EQ(Shown(), "");
  Wait(5000);
  // The spot where A used to be, now bare form: neither the long wait nor a rest there may bring
  // its hint back.
  MoveTo({30, 20});
  Wait(500);
  EXPECT_EQ(Shown(), "");

  // Freed while its pause runs.
  MoveOver(B);
  Wait(100);
  // Only 100 of the 500 ms have passed, so the pause is still running. The next wait goes well
  // past its end, and no hint may come for the freed control.
  FreeAndNil(B);
  Wait(1000);
  EXPECT_EQ(Monitor->HintControl(), nullptr);
  EXPECT_EQ(Shown(), "");
}

TEST_F(Hints, TheLongHintOfTheControlUnderThePointerIsTheHintWithItsEvent) {
  std::vector<std::string> Heard;
  // Records the text at every event. No time passes in this test, so the long hint follows the
  // pointer without a pause.
  Monitor->SetOnHintChanged([&] { Heard.push_back(StringToUTF8(Monitor->Hint())); });
  Form->SetHint(u"Form|The form");
  MoveOver(A);
  MoveOver(A, {7, 7});  // the same hint: no event
  MoveOver(B);
  MoveOver(Plain);  // no hint of its own: its parent's
  // With the parent's hint empty as well, Plain has nothing to fall back on, and the last text
  // heard is empty.
  Form->SetHint(u"");
  MoveOver(Plain, {7, 7});
  EXPECT_EQ(Heard, (std::vector<std::string>{"Long alpha", "Beta", "The form", ""}));
}

TEST_F(Hints, ShowHintOffShowsNoneAndANewWindowClassMakesTheNextWindow) {
  Monitor->SetShowHint(false);
  MoveOver(A);
  Wait(5000);
  EXPECT_EQ(Shown(), "");
  // No window has been made yet, because none was needed to show a hint.
  EXPECT_EQ(Monitor->HintWindow(), nullptr);
  EXPECT_EQ(Monitor->Hint(), u"Long alpha");  // the long hint goes on
  Monitor->SetShowHint(true);

  // Cleared here so that the count at the end covers this test alone.
  TCountedHintWindow::Made = 0;
  MoveOver(B);
  Wait(500);
  ASSERT_EQ(Shown(), "Beta");
  THintWindow* First = Monitor->HintWindow();
  EXPECT_EQ(First->ClassName(), u"THintWindow");
  Monitor->SetHintWindowClass(HintWindowClassOf<TCountedHintWindow>);
  EXPECT_EQ(Shown(), "Beta");  // the shown one stays until the next hint
  // A hint was showing, so the short pause applies, and this next hint is the first to use the new
  // class.
  MoveOver(A);
  Wait(50);
  ASSERT_EQ(Shown(), "Alpha");
  EXPECT_EQ(Monitor->HintWindow()->ClassName(), u"TCountedHintWindow");
  MoveOver(B);
  Wait(50);
  EXPECT_EQ(Shown(), "Beta");
  // Two hints have shown since the class was changed, but the window is kept between them, so only
  // one was made.
  EXPECT_EQ(TCountedHintWindow::Made, 1);
}

// ---------------------------------------------------------------------------------------------
// The hint window

TEST_F(Hints, TheHintWindowIsATopmostToolTipThatNeverTakesTheActivationNorTheClicks) {
  const HWND Active = GetActiveWindow();
  ASSERT_EQ(Active, Form->Handle());
  TOwned<THintWindow> W = MakeOwned<THintWindow>();
  EXPECT_FALSE(W->Visible());
  EXPECT_EQ(W->Color(), clInfoBk);
  EXPECT_EQ(W->Font()->Name(), Screen()->HintFont()->Name());
  EXPECT_EQ(W->Font()->Size(), Screen()->HintFont()->Size());
  // The rectangle starts at (0, 0), so it gives a size; the window's place is added in the call
  // below.
  const TRect Size = W->CalcHintRect(300, u"Over A", nullptr);
  // Just inside A, so that the window covers part of it and the click further down has something
  // to pass through to.
  const TPoint At = A->ClientToScreen({2, 2});
  W->ActivateHint(TRect(At.X, At.Y, At.X + Size.Width(), At.Y + Size.Height()), u"Over A");
  const HWND Wnd = W->Handle();
  EXPECT_TRUE(IsWindowVisible(Wnd));
  // Masking the three styles shows that it is a pop-up and neither a child nor a captioned window.
  EXPECT_EQ(DWORD(GetWindowLongPtrW(Wnd, GWL_STYLE)) & (WS_POPUP | WS_CHILD | WS_CAPTION), WS_POPUP);
  const DWORD Ex = DWORD(GetWindowLongPtrW(Wnd, GWL_EXSTYLE));
  EXPECT_EQ(Ex & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE),
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  EXPECT_EQ(GetWindowTypeHint(Wnd), TWindowTypeHint::Tooltip);
  EXPECT_EQ(GetActiveWindow(), Active);
  EXPECT_EQ(W->Caption(), u"Over A");

  // A click on it reaches the control below.
  Integer Clicks = 0;
  A->SetOnClick([&](TObject*) { ++Clicks; });
  // Three pixels inside the hint window, which is still over A.
  Headless::MovePointer(At.X + 3, At.Y + 3);
  Loop();
  Headless::Click(0);
  Loop();
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(GetActiveWindow(), Active);

  W->ReleaseHandle();
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_FALSE(W->HandleAllocated());
  // The handle was destroyed above, so activating must make a new window for the same object.
  W->ActivateHint(TRect(At.X, At.Y, At.X + Size.Width(), At.Y + Size.Height()), u"Again");
  EXPECT_TRUE(W->HintShowing());
  W->HideHint();
  EXPECT_FALSE(W->HintShowing());
}

TEST_F(Hints, CalcHintRectBreaksTheTextWithinTheWidthAndActivateKeepsItOnItsMonitor) {
  TOwned<THintWindow> W = MakeOwned<THintWindow>();
  const TRect One = W->CalcHintRect(1000, u"Word", nullptr);
  const TRect Two = W->CalcHintRect(1000, u"Word Word", nullptr);
  EXPECT_EQ(One.TopLeft(), TPoint(0, 0));
  EXPECT_GT(Two.Width(), One.Width());
  EXPECT_EQ(Two.Height(), One.Height());
  // Four pixels more than one word needs: room for "Word" but not for "Word Word", so the text has
  // to go onto a second line.
  const TRect Broken = W->CalcHintRect(One.Width() + 4, u"Word Word", nullptr);
  EXPECT_LE(Broken.Width(), One.Width() + 4);
  // More than one and a half heights tells two lines from one without demanding exactly double.
  EXPECT_GT(Broken.Height(), One.Height() * 3 / 2);
  // A line break in the text gives the same height as breaking it by width.
  EXPECT_EQ(W->CalcHintRect(1000, u"Line\r\nLine", nullptr).Height(), Broken.Height());

  // Moved onto the 320 x 200 screen, never resized.
  const Integer Wd = One.Width(), Ht = One.Height();
  // Each axis is corrected by itself. At (315, 10) the window would run past 320, so only its left
  // edge moves back to 320 - Wd; beyond both edges, as at (400, 400), both move.
  const struct {
    TPoint At;
    TPoint Expected;
  } Cases[] = {
      {{10, 10}, {10, 10}}, {{315, 10}, {320 - Wd, 10}},        {{10, 195}, {10, 200 - Ht}},
      {{-30, -30}, {0, 0}}, {{400, 400}, {320 - Wd, 200 - Ht}},
  };
  for (const auto& C : Cases) {
    W->ActivateHint(TRect(C.At.X, C.At.Y, C.At.X + Wd, C.At.Y + Ht), u"Word");
    RECT R;
    GetWindowRect(W->Handle(), &R);
    EXPECT_EQ(TPoint(R.left, R.top), C.Expected) << C.At.X << "," << C.At.Y;
    EXPECT_EQ(R.right - R.left, Wd);
    EXPECT_EQ(R.bottom - R.top, Ht);
  }
}

TEST_F(Hints, AShownHintEqualsItsGoldenImage) {
  TOwned<THintWindow> W = MakeOwned<THintWindow>();
  const UnicodeString Text = u"Plays the track|Long";
  // The text is cut at the bar before it is measured, and the same cut text is shown, so the size
  // fits what is drawn.
  const TRect Size = W->CalcHintRect(120, GetShortHint(Text), nullptr);
  // Over the bare desktop, away from the form.
  W->ActivateHint(TRect(215, 130, 215 + Size.Width(), 130 + Size.Height()), GetShortHint(Text));
  // Paints the window at once, then handles what is queued, so the picture is complete before the
  // screenshot.
  W->Update();
  Loop();
  RECT R;
  GetWindowRect(W->Handle(), &R);
  // Two pixels more on every side, so the golden image also holds the window's edge against the
  // desktop.
  const Headless::TImage Shot = Headless::Screenshot(RECT{R.left - 2, R.top - 2, R.right + 2, R.bottom + 2});
  golden::TGoldenImage Image(Shot.Width, Shot.Height);
  for (Integer Y = 0; Y < Shot.Height; ++Y)
    for (Integer X = 0; X < Shot.Width; ++X)
      Image.At(X, Y) = Shot.Pixel(X, Y) | 0xFF000000u;
  // The tolerance is exact, so a change of one pixel fails. The top byte was set in every pixel
  // above, which leaves just the colours to differ.
  EXPECT_TRUE(golden::MatchesGolden("hint_window", Image, golden::ExactTolerance));
}

// ---------------------------------------------------------------------------------------------
// The texts

TEST(HintTexts, TheShortHintIsBeforeTheBarAndTheLongOneAfterIt) {
  // The first bar divides the text, so "a|b|c" gives "a" and "b|c". Without a bar both are the
  // whole text, but a bar with nothing on one side gives an empty text there, not the other half.
  const struct {
    const char16_t* Hint;
    const char16_t* Short;
    const char16_t* Long;
  } Cases[] = {
      {u"Open|Opens a file", u"Open", u"Opens a file"},
      {u"Plain", u"Plain", u"Plain"},
      {u"", u"", u""},
      {u"|Only long", u"", u"Only long"},
      {u"Only short|", u"Only short", u""},
      {u"a|b|c", u"a", u"b|c"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(GetShortHint(C.Hint), C.Short) << StringToUTF8(C.Hint);
    EXPECT_EQ(GetLongHint(C.Hint), C.Long) << StringToUTF8(C.Hint);
  }
}

}  // namespace
