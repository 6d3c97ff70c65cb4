// The screen: its forms and the active and focused ones, the numbered cursors and the screen
// cursor over every control's, the fonts, the geometry and the monitor list as the system changes
// it; and the mouse.
#include "platform/vcl/Vcl.Screen.h"

#include <gtest/gtest.h>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Cursors.h"
#include "platform/win/SystemSettings.h"
#include "tests/TestSupport.h"
#include "tests/platform/vcl/Vcl.ControlsTestSupport.h"

// The forms' side of the screen's bookkeeping, as the forms call it.
struct TScreenTestAccess {
  // Each function passes straight on to Screen(), so a test can report activation and focus in the
  // order it chooses, without the window messages that would otherwise lead to them.
  static void SetActive(TCustomForm* F) { Screen()->SetActiveCustomForm(F); }
  static void SetFocused(TCustomForm* F) { Screen()->SetFocusedForm(F); }
  static void UpdateActiveControl() { Screen()->UpdateActiveControl(); }
};

namespace {

using namespace ctltest;
using Access = TScreenTestAccess;

// A form that is no TForm: among CustomForms, not among Forms.
class TPlainForm : public TCustomForm {
  OXC_CLASS(TPlainForm, TCustomForm)
 public:
  using TCustomForm::TCustomForm;
};

// The screen outlives a single test, so TearDown puts back what the tests change on it. Cursors
// registered with SetCursors are not among these; the test that adds them takes them back itself.
class ScreenTest : public Controls {
 protected:
  void TearDown() override {
    Screen()->SetCursor(crDefault);
    // The handlers hold references to a test's local Events, which is gone by now. They must go
    // before SetActive(nullptr), which would call the form handler if a form is still active.
    Screen()->SetOnActiveFormChange(nullptr);
    Screen()->SetOnActiveControlChange(nullptr);
    Access::SetActive(nullptr);
    Access::SetFocused(nullptr);
    Headless::SetMonitors({});
    Controls::TearDown();
  }
  // Takes screen coordinates, so callers convert client points first. Pump handles the messages
  // that follow the move, so the cursor can be checked on return.
  void MoveTo(TPoint ScreenPoint) {
    Headless::MovePointer(ScreenPoint.X, ScreenPoint.Y);
    Pump();
  }
};

// With no module given, LoadCursorW answers a shared system cursor: equal names give equal handles
// to compare, and nothing has to be destroyed.
HCURSOR SystemCursor(const char16_t* Name) {
  return LoadCursorW(nullptr, Name);
}

// ---------------------------------------------------------------------------------------------
// Forms

TEST_F(ScreenTest, FormsCountTheFormsAndCustomFormsEveryFormInCreationOrder) {
  // The fixture's own form is already listed, so the test counts from here. A count taken before
  // is also the index of the next form added: if both are 1, Second becomes Forms(1), while Plain
  // and Second become CustomForms(1) and CustomForms(2).
  const Integer Forms = Screen()->FormCount(), Custom = Screen()->CustomFormCount();
  TOwned<TPlainForm> Plain = MakeOwned<TPlainForm>();
  TOwned<TForm> Second = MakeOwned<TForm>();
  EXPECT_EQ(Screen()->FormCount(), Forms + 1);
  EXPECT_EQ(Screen()->CustomFormCount(), Custom + 2);
  EXPECT_EQ(Screen()->Forms(Forms), Second.get());
  EXPECT_EQ(Screen()->CustomForms(Custom), Plain.get());
  EXPECT_EQ(Screen()->CustomForms(Custom + 1), Second.get());
  // Forms + 1 is now the count itself, the first index past the end.
  ExpectRaises<EListError>([&] { Screen()->Forms(Forms + 1); },
                           u"List index out of bounds (" + IntToStr(Forms + 1) + u")");
  ExpectRaises<EListError>([&] { Screen()->CustomForms(-1); }, u"List index out of bounds (-1)");
  // Only the custom list shrinks, as Plain was never in the other one.
  Plain.reset();
  EXPECT_EQ(Screen()->CustomFormCount(), Custom + 1);
  EXPECT_EQ(Screen()->FormCount(), Forms + 1);
}

TEST_F(ScreenTest, ActiveFormFocusedFormAndTheirEventsFollowTheForms) {
  TOwned<TPlainForm> Plain = MakeOwned<TPlainForm>();
  auto* Edit = Make<TTestWindowed>(Form.get(), u"Edit", {10, 10, 60, 30});
  // Set before the form becomes active, so that SetActive finds a control to report along with the
  // form.
  Form->SetActiveControl(Edit);
  std::vector<std::string> Events;
  // Both handlers write to one list, which checks their order as well as their number: the form is
  // reported before its control.
  Screen()->SetOnActiveFormChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, Screen());
    Events.push_back("form");
  });
  Screen()->SetOnActiveControlChange([&](TObject*) { Events.push_back("control"); });

  Access::SetActive(Form.get());
  EXPECT_EQ(Screen()->ActiveForm(), Form.get());
  EXPECT_EQ(Screen()->ActiveCustomForm(), Form.get());
  EXPECT_EQ(Screen()->ActiveControl(), Edit);
  EXPECT_EQ(Events, (std::vector<std::string>{"form", "control"}));

  Events.clear();
  Access::SetActive(Form.get());  // no change, no event
  Access::UpdateActiveControl();
  EXPECT_TRUE(Events.empty());

  // The active control freed: never answered, though the forms have not reported it yet.
  FreeAndNil(Edit);
  EXPECT_EQ(Screen()->ActiveControl(), nullptr);
  // The last control reported was Edit, so its loss is a change and raises one control event,
  // although ActiveControl() already answered nullptr before this call.
  Access::UpdateActiveControl();
  EXPECT_EQ(Screen()->ActiveControl(), nullptr);
  EXPECT_EQ(Events, (std::vector<std::string>{"control"}));

  // A form that is no TForm is the active custom form, but no active form.
  Events.clear();
  Access::SetActive(Plain.get());
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  EXPECT_EQ(Screen()->ActiveCustomForm(), Plain.get());
  // No control event: there was no active control before the switch, and Plain has none either.
  EXPECT_EQ(Events, (std::vector<std::string>{"form"}));

  // The focused form is kept apart from the active one and set by its own call. Both point to
  // Plain now, so freeing it has to clear both.
  Access::SetFocused(Plain.get());
  EXPECT_EQ(Screen()->FocusedForm(), Plain.get());

  // The active and focused form freed: the screen forgets it without an event.
  Events.clear();
  Plain.reset();
  EXPECT_EQ(Screen()->ActiveCustomForm(), nullptr);
  EXPECT_EQ(Screen()->FocusedForm(), nullptr);
  EXPECT_TRUE(Events.empty());

  // The application deactivated: none is active.
  Access::SetActive(Form.get());
  // Drops the event of the activation just above, leaving only that of the deactivation. Edit is
  // gone, so no control event joins it.
  Events.clear();
  Access::SetActive(nullptr);
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  EXPECT_EQ(Events, (std::vector<std::string>{"form"}));
}

// ---------------------------------------------------------------------------------------------
// Cursors

TEST_F(ScreenTest, CursorsAnswerTheSystemCursorOfEachNumberAndTheProgramsOwnOnes) {
  // Several numbers share a system cursor: crHSplit looks like crSizeWE, crVSplit like crSizeNS,
  // and crSQLWait like crHourGlass.
  const struct {
    TCursor Number;
    const char16_t* Name;
  } Cases[] = {
      {crArrow, IDC_ARROW},       {crCross, IDC_CROSS},     {crIBeam, IDC_IBEAM},
      {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},   {crSizeNWSE, IDC_SIZENWSE},
      {crSizeWE, IDC_SIZEWE},     {crUpArrow, IDC_UPARROW}, {crHourGlass, IDC_WAIT},
      {crNoDrop, IDC_NO},         {crHSplit, IDC_SIZEWE},   {crVSplit, IDC_SIZENS},
      {crSQLWait, IDC_WAIT},      {crNo, IDC_NO},           {crAppStart, IDC_APPSTARTING},
      {crHelp, IDC_HELP},         {crHandPoint, IDC_HAND},  {crSizeAll, IDC_SIZEALL},
      {crDefault, IDC_ARROW},     {crDrag, IDC_ARROW},      {7, IDC_ARROW},  // unknown: the default
      {-31, IDC_ARROW},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Screen()->Cursors(C.Number), SystemCursor(C.Name)) << C.Number;
  // crNone means no cursor at all, unlike an unknown number, which gets the arrow.
  EXPECT_EQ(Screen()->Cursors(crNone), nullptr);
  // Guards the comparisons above: if every name loaded the same handle, they would pass whatever
  // number was mapped to what.
  EXPECT_NE(SystemCursor(IDC_HAND), SystemCursor(IDC_ARROW));

  // The program adds its own numbers and replaces built-in ones; nullptr takes them back.
  Screen()->SetCursors(-31, SystemCursor(IDC_HELP));
  Screen()->SetCursors(-32, SystemCursor(IDC_CROSS));
  Screen()->SetCursors(crDrag, SystemCursor(IDC_HAND));
  EXPECT_EQ(Screen()->Cursors(-31), SystemCursor(IDC_HELP));
  EXPECT_EQ(Screen()->Cursors(-32), SystemCursor(IDC_CROSS));
  EXPECT_EQ(Screen()->Cursors(crDrag), SystemCursor(IDC_HAND));
  // A number already set takes the new cursor in place of the first.
  Screen()->SetCursors(-31, SystemCursor(IDC_NO));
  EXPECT_EQ(Screen()->Cursors(-31), SystemCursor(IDC_NO));
  // After this, the unknown number -31 and the built-in crDrag both answer the arrow again, as in
  // the table above.
  for (Integer N : {-31, -32, Integer(crDrag)})
    Screen()->SetCursors(N, nullptr);
  EXPECT_EQ(Screen()->Cursors(-31), SystemCursor(IDC_ARROW));
  EXPECT_EQ(Screen()->Cursors(crDrag), SystemCursor(IDC_ARROW));
}

// The pointer over each part of a form: a windowless child with a cursor, one without (its
// parent's shows), a disabled one (its parent's shows), a windowed child, and the form itself.
TEST_F(ScreenTest, TheControlUnderThePointerChoosesTheCursorUntilTheScreenCursorOverridesIt) {
  Form->SetCursor(crCross);
  auto* Hand = Make<TTestGraphic>(Form.get(), u"Hand", {10, 10, 40, 30});
  Hand->SetCursor(crHandPoint);
  Make<TTestGraphic>(Form.get(), u"Plain", {50, 10, 80, 30});
  auto* Off = Make<TTestGraphic>(Form.get(), u"Off", {90, 10, 120, 30});
  // Off gets a cursor of its own, so the form's cross showing over it proves that being disabled
  // is what rules it out.
  Off->SetCursor(crSizeAll);
  Off->SetEnabled(false);
  auto* Edit = Make<TTestWindowed>(Form.get(), u"Edit", {130, 10, 190, 40});
  Edit->SetCursor(crIBeam);
  // Bounds are relative to Edit, so Inner covers 135 to 150 across and 15 to 30 down in the form.
  // The right and bottom edges are outside, which is why the point {150, 30} below still belongs
  // to Edit.
  auto* Inner = Make<TTestGraphic>(Edit, u"Inner", {5, 5, 20, 20});
  Inner->SetCursor(crSizeNS);
  // Unlike the windowless Plain, a windowed child without a cursor does not show the form's.
  auto* Bare = Make<TTestWindowed>(Form.get(), u"Bare", {10, 50, 60, 90});
  ShowForm();
  Form->SetCursor(crCross);

  const struct {
    TPoint At;  // form client coordinates
    const char16_t* Expected;
    const char* What;
  } Cases[] = {
      {{20, 20}, IDC_HAND, "windowless child"},
      {{60, 20}, IDC_CROSS, "windowless child without a cursor: the form's"},
      {{100, 20}, IDC_CROSS, "disabled windowless child: the form's"},
      {{150, 30}, IDC_IBEAM, "windowed child"},
      {{140, 20}, IDC_SIZENS, "windowless child of the windowed child"},
      {{30, 70}, IDC_ARROW, "windowed child without a cursor: the window default"},
      {{100, 70}, IDC_CROSS, "the form"},
  };
  // With nullptr each point must show its own control's cursor; with a name, that one cursor must
  // show at every point.
  auto Check = [&](const char16_t* Override) {
    for (const auto& C : Cases) {
      MoveTo(Form->ClientToScreen(C.At));
      EXPECT_EQ(Headless::ShownCursor(), SystemCursor(Override ? Override : C.Expected)) << C.What;
    }
  };
  Check(nullptr);
  (void)Bare;

  // The hourglass shows at once and everywhere, until crDefault gives the controls theirs back,
  // also at once.
  MoveTo(Form->ClientToScreen({20, 20}));
  // No move or Pump comes between this and the check of the shown cursor, so SetCursor itself has
  // to change it.
  Screen()->SetCursor(crHourGlass);
  EXPECT_EQ(Screen()->Cursor(), crHourGlass);
  EXPECT_EQ(Headless::ShownCursor(), SystemCursor(IDC_WAIT));
  Check(IDC_WAIT);
  // Back over Hand, whose cursor differs from both the hourglass and the form's cross, so the
  // check after crDefault shows whose cursor returned.
  MoveTo(Form->ClientToScreen({20, 20}));
  Screen()->SetCursor(crDefault);
  EXPECT_EQ(Headless::ShownCursor(), SystemCursor(IDC_HAND));
  Check(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Fonts and geometry

TEST_F(ScreenTest, TheFontsAreTheDefaultFamilyAtNinePoints) {
  for (TFont* F :
       {Screen()->HintFont(), Screen()->MenuFont(), Screen()->MessageFont(), Screen()->IconFont()}) {
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->Name(), TFont::DefaultName);
    EXPECT_EQ(F->Size(), 9);
  }
}

TEST_F(ScreenTest, TheGeometryIsTheSystemsAndTheMonitorListFollowsItsChanges) {
  // A first reading at 144, so that the 96 below is seen to follow a change.
  SetScreenSurface(320, 200, 144);
  EXPECT_EQ(Screen()->PixelsPerInch(), 144);
  SetScreenSurface(320, 200, 96);
  EXPECT_EQ(Screen()->Width(), 320);
  EXPECT_EQ(Screen()->Height(), 200);
  EXPECT_EQ(Screen()->PixelsPerInch(), 96);
  ASSERT_EQ(Screen()->MonitorCount(), 1);
  EXPECT_EQ(Screen()->DesktopRect(), TRect(0, 0, 320, 200));
  EXPECT_EQ(Screen()->WorkAreaRect(), TRect(0, 0, 320, 200));

  // A second monitor right of the first, at another DPI; the primary one has a taskbar.
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 320, 200}, {0, 0, 320, 180}, 96, true},
                                     {{320, -40, 960, 440}, {320, -40, 960, 440}, 144, false}}));
  // The smallest rectangle around both monitors: top is the lesser of 0 and -40, bottom the
  // greater of 200 and 440. The work area is the primary monitor's alone, 20 rows short for the
  // taskbar.
  EXPECT_EQ(Screen()->DesktopRect(), TRect(0, -40, 960, 440));
  EXPECT_EQ(Screen()->WorkAreaRect(), TRect(0, 0, 320, 180));
  ASSERT_EQ(Screen()->MonitorCount(), 2);
  // Both pointers are kept past the next change of monitors, where the old objects are read again.
  TMonitor* Primary = Screen()->Monitors(0);
  TMonitor* Side = Screen()->Monitors(1);
  EXPECT_EQ(Screen()->PrimaryMonitor(), Primary);
  EXPECT_TRUE(Primary->Primary());
  EXPECT_FALSE(Side->Primary());
  EXPECT_EQ(Side->MonitorNum(), 1);
  EXPECT_EQ(Side->BoundsRect(), TRect(320, -40, 960, 440));
  EXPECT_EQ(Side->WorkareaRect(), TRect(320, -40, 960, 440));
  EXPECT_EQ(Primary->WorkareaRect(), TRect(0, 0, 320, 180));
  EXPECT_EQ(Side->PixelsPerInch(), 144);
  EXPECT_EQ(Side->Left(), 320);
  EXPECT_EQ(Side->Width(), 640);
  ExpectRaises<EListError>([] { Screen()->Monitors(2); }, u"List index out of bounds (2)");

  // The default counts only for a point on no monitor: {-50, 10} is left of both, {2000, 100}
  // right of both and nearest to Side, which ends at 960.
  const struct {
    TPoint At;
    TMonitorDefaultTo Default;
    TMonitor* Expected;
  } Points[] = {
      {{10, 10}, mdNull, Primary},     {{400, 300}, mdNull, Side},     {{-50, 10}, mdNull, nullptr},
      {{-50, 10}, mdPrimary, Primary}, {{2000, 100}, mdNearest, Side}, {{2000, 100}, mdPrimary, Primary},
  };
  for (const auto& P : Points)
    EXPECT_EQ(Screen()->MonitorFromPoint(P.At, P.Default), P.Expected) << P.At.X << "," << P.At.Y;
  // The rectangle has 20 of its 100 columns on the primary monitor, which ends at 320, and 80 on
  // the side one.
  EXPECT_EQ(Screen()->MonitorFromRect(TRect(300, 0, 400, 50)), Side);  // more of it on the side
  EXPECT_EQ(Screen()->MonitorFromRect(TRect(-500, -500, -400, -400), mdNull), nullptr);
  // Placed from x = 340, right of the border between the monitors at 320.
  Form->SetBounds(340, 10, 100, 50);
  EXPECT_EQ(Screen()->MonitorFromWindow(Form->Handle()), Side);
  EXPECT_EQ(Screen()->MonitorFromWindow(nullptr, mdNull), nullptr);
  EXPECT_EQ(Screen()->MonitorFromWindow(nullptr, mdPrimary), Primary);

  // The side monitor unplugged: a new list; what a caller kept still answers what it held.
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 320, 200}, {0, 0, 320, 180}, 96, true}}));
  ASSERT_EQ(Screen()->MonitorCount(), 1);
  // The primary monitor is described just as before, yet its handle is new: the list is made
  // afresh, not trimmed.
  EXPECT_NE(Screen()->Monitors(0)->Handle(), Primary->Handle());
  EXPECT_EQ(Side->BoundsRect(), TRect(320, -40, 960, 440));
  // This point was on Side and is now on no monitor, so the default of the omitted argument
  // decides.
  EXPECT_EQ(Screen()->MonitorFromPoint({400, 300}), Screen()->PrimaryMonitor());
  EXPECT_EQ(Screen()->DesktopRect(), TRect(0, 0, 320, 200));
}

// ---------------------------------------------------------------------------------------------
// The mouse

TEST_F(ScreenTest, TheMouseReportsThePointerTheCaptureAndTheSystemsSettings) {
  MoveTo({30, 40});
  EXPECT_EQ(Mouse()->CursorPos(), TPoint(30, 40));
  Mouse()->SetCursorPos({70, 20});
  EXPECT_EQ(Mouse()->CursorPos(), TPoint(70, 20));

  ShowForm();
  Mouse()->SetCapture(Form->Handle());
  EXPECT_EQ(Mouse()->Capture(), Form->Handle());
  Mouse()->SetCapture(nullptr);
  EXPECT_EQ(Mouse()->Capture(), nullptr);

  // The settings belong to the whole process, so they are put back when the scope ends, however
  // the test leaves it.
  const TSystemSettings Saved = Headless::Settings();
  TScopeExit Restore([&] { Headless::SetSettings(Saved); });
  TSystemSettings S = Saved;
  S.DragWidth = 7;
  S.WheelScrollLines = 5;
  Headless::SetSettings(S);
  Pump();
  // Made after the settings changed, so it reads the new ones. The threshold is then set on this
  // object and not on the shared Mouse().
  TMouse Fresh;
  EXPECT_EQ(Fresh.DragThreshold(), 7);
  EXPECT_EQ(Fresh.WheelScrollLines(), 5);
  EXPECT_TRUE(Fresh.WheelPresent());
  EXPECT_TRUE(Fresh.DragImmediate());
  Fresh.SetDragThreshold(12);
  EXPECT_EQ(Fresh.DragThreshold(), 12);
}

}  // namespace
