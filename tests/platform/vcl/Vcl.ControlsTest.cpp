/*
 * Checks layout, messages, parents, window handles, scaling and look-ups by calling methods
 * directly instead of simulating input. Layout tests build children in a windowless container,
 * change a size or alignment and compare bounds as "left,top,right,bottom" text. The others use
 * the fixture's form and compare the message log, counters or return values. Where several
 * children are aligned, alignment is switched off during setup and one pass runs when it is
 * switched on again, so the result does not depend on the order of the setup calls.
 */
#include <thread>

#include "Vcl.ControlsTestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"

using namespace ctltest;

namespace {

// A container without a window: its client area is its bounds.
TOwned<TWinControl> Container(Integer W, Integer H) {
  auto P = MakeOwned<TWinControl>();
  P->SetBounds(0, 0, W, H);
  return P;
}

// Padding leaves 5,5,295,195. The tops use up 30 and 20, down to 55, and the bottoms 15 and 25, up
// to 155. E then starts at 5+2 and 55+3 and ends at 155-5, keeping its width of 40. Its right
// margin puts F at 47+4 = 51, where F would reach 295 but stops at 151 because of MaxWidth.
TEST_F(Controls, AlignRowsFollowTheKindOrderMarginsPaddingAndConstraints) {
  auto P = Container(300, 200);
  P->Padding()->SetBounds(5, 5, 5, 5);
  struct Row {
    const char16_t* Name;
    TAlign Align;
    TRect Start;
    const char* Expected;
  } Rows[] = {
      // Two alTop in reverse Top order: B (Top 10) goes above A (Top 50).
      {u"A", alTop, {0, 50, 10, 70}, "5,35,295,55"},
      {u"B", alTop, {0, 10, 10, 40}, "5,5,295,35"},
      // alBottom by Top from the bottom: D (lower) is placed first, at the very bottom.
      {u"C", alBottom, {0, 150, 10, 175}, "5,155,295,180"},
      {u"D", alBottom, {0, 180, 10, 195}, "5,180,295,195"},
      // Margins 2, 3, 4, 5 around the control; the next one starts after the right margin.
      {u"E", alLeft, {0, 0, 40, 10}, "7,58,47,150"},
      // The rest, held to MaxWidth 100.
      {u"F", alClient, {0, 0, 10, 10}, "51,55,151,155"},
  };
  {
    P->DisableAlign();
    // Alignment comes back at the end of the block, however it is left. Everything that affects
    // the layout must be set before then.
    TScopeExit Enable([&] { P->EnableAlign(); });
    for (const Row& R : Rows) {
      TControl* C = Make<TTestGraphic>(P.get(), R.Name, R.Start);
      C->SetAlign(R.Align);
    }
    auto* E = P->FindChildControl(u"E");
    E->Margins()->SetBounds(2, 3, 4, 5);
    // The margins count only with this switched on.
    E->SetAlignWithMargins(true);
    P->FindChildControl(u"F")->Constraints()->SetMaxWidth(100);
    EXPECT_EQ(P->FindChildControl(u"A")->Top(), 50) << "nothing moves while alignment is off";
  }
  for (const Row& R : Rows)
    EXPECT_EQ(RectText(P->FindChildControl(R.Name)->BoundsRect()), R.Expected) << StringToUTF8(R.Name);
}

TEST_F(Controls, FarSideKindsComeByPositionWhetherReversedTiedOrInOrder) {
  // Three children of one kind, A, B, C in creation order, at the given positions; the names in
  // the order they are placed from the far side, ties in creation order.
  struct Row {
    const char* Case;
    TAlign Align;
    Integer At[3];
    const char* FromFarSide;
  } Rows[] = {
      {"bottom, creation order reversed", alBottom, {10, 20, 30}, "CBA"},
      {"bottom, a tie", alBottom, {10, 10, 30}, "CAB"},
      {"bottom, already in order", alBottom, {30, 20, 10}, "ABC"},
      {"right, creation order reversed", alRight, {10, 20, 30}, "CBA"},
      {"right, a tie", alRight, {30, 10, 10}, "ABC"},
      {"right, mixed", alRight, {20, 30, 10}, "BAC"},
  };
  for (const Row& R : Rows) {
    auto P = Container(300, 200);
    const char16_t* Names[] = {u"A", u"B", u"C"};
    {
      P->DisableAlign();
      TScopeExit Enable([&] { P->EnableAlign(); });
      for (size_t I = 0; I < 3; ++I) {
        const Integer At = R.At[I];
        // Only the coordinate that decides the order varies: Top for alBottom, Left for alRight.
        // Each child is 10 by 10, so places are multiples of 10 from the far edge.
        TControl* C = Make<TTestGraphic>(
            P.get(), Names[I], R.Align == alBottom ? TRect(0, At, 10, At + 10) : TRect(At, 0, At + 10, 10));
        C->SetAlign(R.Align);
      }
    }
    // For the row {10, 20, 30} at the bottom, C lands at 190, B at 180 and A at 170. Tied children
    // have distinct positions after the first pass, so the second must read the same order from
    // them.
    for (Integer Pass = 0; Pass < 2; ++Pass) {
      // The second pass finds the children placed and must keep them where they are.
      if (Pass == 1) P->Realign();
      for (size_t I = 0; I < 3; ++I) {
        TControl* C = P->FindChildControl(UnicodeString(1, char16_t(R.FromFarSide[I])));
        const Integer Far = R.Align == alBottom ? 200 : 300;
        const Integer Start = Far - 10 * Integer(I + 1);
        EXPECT_EQ(R.Align == alBottom ? C->Top() : C->Left(), Start)
            << R.Case << ", pass " << Pass << ", " << I;
      }
    }
  }
}

// A refused size leaves the width alone and does not call OnResize, so the count reaches 1 with
// the first accepted change. Clearing OnResize keeps it there although the width changes once
// more.
TEST_F(Controls, ResizeHandlersStopWhenCleared) {
  auto P = Container(100, 100);
  auto* C = Make<TTestGraphic>(P.get(), u"C", {0, 0, 10, 10});
  Integer Resizes = 0;
  C->SetOnResize([&](TObject*) { ++Resizes; });
  C->SetOnCanResize([](TObject*, Integer&, Integer&, Boolean& Resize) { Resize = false; });
  C->SetWidth(20);
  EXPECT_EQ(C->Width(), 10) << "refused";
  C->SetOnCanResize(nullptr);
  C->SetWidth(20);
  EXPECT_EQ(C->Width(), 20);
  EXPECT_EQ(Resizes, 1);
  C->SetOnResize(nullptr);
  C->SetWidth(30);
  EXPECT_EQ(Resizes, 1);
  EXPECT_FALSE(C->OnResize());
}

// The parent grows by 100 and 60. Right and bottom anchors move a control by that much, and left
// with right stretches it, 290 to 390. With no anchors the size stays 20 by 20 and the centre goes
// from (150,100) to (200,130).
TEST_F(Controls, AnchorsKeepDistancesStretchOrCentreOnAParentResize) {
  auto P = Container(300, 200);
  struct Row {
    const char16_t* Name;
    TAnchors Anchors;
    TRect Start;
    const char* Grown;
  } Rows[] = {
      {u"RightBottom",
       {TAnchorKind::akRight, TAnchorKind::akBottom},
       {250, 150, 290, 180},
       "350,210,390,240"},
      {u"LeftRight",
       {TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight},
       {10, 10, 290, 30},
       "10,10,390,30"},
      // No anchors: the centre keeps its proportional place (150 of 300 -> 200 of 400).
      {u"None", {}, {140, 90, 160, 110}, "190,120,210,140"},
      {u"LeftTop", {TAnchorKind::akLeft, TAnchorKind::akTop}, {20, 40, 60, 60}, "20,40,60,60"},
  };
  for (const Row& R : Rows)
    Make<TTestGraphic>(P.get(), R.Name, R.Start)->SetAnchors(R.Anchors);
  P->SetBounds(0, 0, 400, 260);
  for (const Row& R : Rows) {
    TControl* C = P->FindChildControl(R.Name);
    EXPECT_EQ(RectText(C->BoundsRect()), R.Grown) << StringToUTF8(R.Name);
    // Anchoring works from the original bounds, not from the last result.
    EXPECT_EQ(RectText(C->AnchorOrigin()), RectText(R.Start))
        << "the reference stays: " << StringToUTF8(R.Name);
  }
  // Shrinking back must restore the starting bounds exactly, with no rounding left over from the
  // larger size.
  P->SetBounds(0, 0, 300, 200);
  for (const Row& R : Rows)
    EXPECT_EQ(RectText(P->FindChildControl(R.Name)->BoundsRect()), RectText(R.Start)) << StringToUTF8(R.Name);
}

TEST_F(Controls, AutoSizeFollowsTheChildWithinTheConstraints) {
  auto P = Container(10, 10);
  // The braces hold edges, so C ends at 60 and 50, and the parent takes that size.
  auto* C = Make<TTestGraphic>(P.get(), u"C", {10, 10, 60, 50});
  P->SetAutoSize(true);
  EXPECT_EQ(RectText(P->BoundsRect()), "0,0,60,50");
  // SetBounds takes a width and height instead: 10+80 and 10+60 give the parent 90 by 70.
  C->SetBounds(10, 10, 80, 60);
  EXPECT_EQ(RectText(P->BoundsRect()), "0,0,90,70") << "the parent grows to the child";
  P->Constraints()->SetMaxWidth(70);
  // C now ends at 110, but MaxWidth holds the parent at 70. The height is not limited and stays
  // 70.
  C->SetBounds(10, 10, 100, 60);
  EXPECT_EQ(RectText(P->BoundsRect()), "0,0,70,70") << "held to MaxWidth";
}

TEST_F(Controls, AlignmentThatAsksForItselfStopsAfterThreePasses) {
  auto P = Container(100, 100);
  auto* C = Make<TTestGraphic>(P.get(), u"C", {0, 0, 10, 10});
  Integer Resizes = 0;
  // Each pass gives it the parent's width; it takes another one, which asks for a new pass.
  C->SetOnResize([&](TObject*) {
    ++Resizes;
    // The check for 100 ends the nesting: the call made by SetWidth(50) sees 50 and changes
    // nothing.
    if (C->Width() == 100) C->SetWidth(50);
  });
  // Capturing has to start before SetAlign, which runs the passes and writes the message.
  testing::internal::CaptureStderr();
  C->SetAlign(alTop);
  const std::string Err = testing::internal::GetCapturedStderr();
  // Each pass can resize C twice, to 100 and back to 50, so three passes give at most 6 calls.
  EXPECT_LE(Resizes, 6);
  EXPECT_NE(Err.find("alignment"), std::string::npos) << Err;
  testing::internal::CaptureStderr();
  P->Realign();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "logged once";
}

TEST_F(Controls, SettersSendTheirControlMessagesInOrderOnce) {
  struct Row {
    const char* Name;
    // The actions get the form, its windowed child and its windowless child. Each row leaves
    // unnamed the ones it does not use.
    std::function<void(TWinControl* P, TWinControl* W, TControl* G)> Act;
    const char* Expected;
  } Rows[] = {
      {"Font", [](auto* P, auto*, auto*) { P->Font()->SetHeight(-20); },
       "Form:Font W:PFont W:Font G:PFont G:Font "},
      {"ParentFont on a child",
       [](auto*, auto* W, auto*) {
         // Giving W a font of its own ends its following of the parent. The log is then cleared,
         // so that the row shows only what turning ParentFont back on sends.
         W->Font()->SetHeight(-30);
         Log().clear();
         W->SetParentFont(true);
       },
       "W:PFont W:Font "},
      {"Enabled", [](auto* P, auto*, auto*) { P->SetEnabled(false); }, "Form:Enabled "},
      {"Visible of a windowed parent", [](auto* P, auto*, auto*) { P->Hide(); },
       "Form:Visible Form:Showing W:Showing "},
      {"Text", [](auto*, auto* W, auto*) { W->SetText(u"x"); }, "W:Text "},
      {"Color", [](auto* P, auto*, auto*) { P->SetColor(clRed); },
       "Form:Color W:PColor W:Color G:PColor G:Color "},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // Each row gets a new form, since the actions disable, hide or recolour it and would affect
    // the next row.
    Form = MakePlainForm();
    Form->SetName(u"Form");
    Form->SetBounds(0, 0, 200, 100);
    auto* W = Make<TTestWindowed>(Form.get(), u"W", {0, 0, 50, 50});
    auto* G = Make<TTestGraphic>(Form.get(), u"G", {60, 0, 90, 30});
    ShowForm();
    // Tracking starts after the form is shown, and the log is cleared, so messages from setup do
    // not count.
    for (TControl* C :
         {static_cast<TControl*>(Form.get()), static_cast<TControl*>(W), static_cast<TControl*>(G)})
      Track(C);
    Log().clear();
    R.Act(Form.get(), W, G);
    EXPECT_EQ(Log(), R.Expected);
    EXPECT_EQ(W->Font()->Height(), Form->Font()->Height()) << "the children follow the parent's font";
  }
}

// Tries W itself and then its own child as W's parent. Both must raise the error and leave W where
// it was.
TEST_F(Controls, ParentsAreRefusedForCyclesAndHandlesOffTheMainThread) {
  auto* W = Make<TTestWindowed>(Form.get(), u"W", {0, 0, 50, 50});
  auto* Inner = Make<TTestWindowed>(W, u"Inner", {0, 0, 10, 10});
  for (TWinControl* Bad : {static_cast<TWinControl*>(W), static_cast<TWinControl*>(Inner)}) {
    try {
      W->SetParent(Bad);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(E.Message(), u"A control cannot have itself or a descendant as its parent");
    }
  }
  EXPECT_EQ(W->Parent(), Form.get());
  auto Orphan = MakeOwned<TTestWindowed>();
  Boolean Raised = false;
  // The exception is caught inside the thread, because one that escapes a thread's function ends
  // the program. Raised needs no lock, as it is read after the join.
  std::thread T([&] {
    try {
      Orphan->HandleNeeded();
    } catch (const EInvalidOperation&) {
      Raised = true;
    }
  });
  T.join();
  EXPECT_TRUE(Raised);
  EXPECT_FALSE(Orphan->HandleAllocated());
}

// Asking for W's handle creates the form's window first, since a child window needs its parent's.
// The window's width is 50-5 = 45, because the braces in Make hold edges.
TEST_F(Controls, HandlesAreMadeOnDemandAndRecreatedOutsideTheirOwnHandler) {
  auto* W = Make<TTestWindowed>(Form.get(), u"W", {5, 6, 50, 40});
  EXPECT_FALSE(W->HandleAllocated());
  const HWND H = W->Handle();
  EXPECT_TRUE(Form->HandleAllocated()) << "the parent's window comes first";
  EXPECT_EQ(FindControl(H), W);
  EXPECT_EQ(GetParent(H), Form->Handle());
  RECT R;
  GetWindowRect(H, &R);
  EXPECT_EQ(R.right - R.left, 45);
  // Asked inside its own handler, the window is made again only once that handler returned.
  HWND During = nullptr;
  // Asks for a new window while the old one is still handling a message. The handle read right
  // afterwards must still be the old one.
  W->Answer = [&](TMessage& M) {
    if (M.Msg != WM_USER) return false;
    W->RecreateWnd();
    During = W->Handle();
    return true;
  };
  SendMessageW(H, WM_USER, 0, 0);
  EXPECT_EQ(During, H);
  EXPECT_TRUE(IsWindow(H));
  // The postponed recreation happens here. H then no longer names a window or leads to a control,
  // while W has a new handle.
  Pump();
  EXPECT_FALSE(IsWindow(H));
  ASSERT_TRUE(W->HandleAllocated());
  EXPECT_EQ(FindControl(W->Handle()), W);
  EXPECT_EQ(FindControl(H), nullptr);
  W->DestroyHandle();
  EXPECT_FALSE(W->HandleAllocated());
}

// Going to 144 multiplies lengths by 1.5, and halves round away from zero: the width 101 gives
// 151.5 and so 152, MaxWidth 201 gives 302 and MinHeight 10.5 gives 11. The font height keeps its
// sign, -14 to -21.
TEST_F(Controls, ScaleForPPIScalesEveryLengthWithMulDivRounding) {
  auto* W = Make<TTestWindowed>(Form.get(), u"W", {10, 21, 111, 71});
  W->Font()->SetHeight(-14);
  W->Margins()->SetBounds(3, 1, 0, 5);
  W->Padding()->SetBounds(1, 2, 3, 4);
  W->Constraints()->SetMaxWidth(201);
  W->Constraints()->SetMinHeight(7);
  W->ScaleForPPI(144);
  struct Row {
    const char* Name;
    Integer Got, Expected;
  } Rows[] = {
      {"Left", W->Left(), 15},  // 10 * 1.5
      {"Top", W->Top(), 32},    // 31.5 rounds away from zero
      {"Width", W->Width(), 152},
      {"Height", W->Height(), 75},
      {"Font.Height", W->Font()->Height(), -21},
      {"Margins.Left", W->Margins()->Left(), 5},  // 4.5
      {"Margins.Top", W->Margins()->Top(), 2},    // 1.5
      {"Margins.Bottom", W->Margins()->Bottom(), 8},
      {"Padding.Left", W->Padding()->Left(), 2},
      {"Padding.Right", W->Padding()->Right(), 5},
      {"Padding.Bottom", W->Padding()->Bottom(), 6},
      {"MaxWidth", W->Constraints()->MaxWidth(), 302},
      {"MinHeight", W->Constraints()->MinHeight(), 11},
      {"CurrentPPI", W->CurrentPPI(), 144},
  };
  for (const Row& R : Rows)
    EXPECT_EQ(R.Got, R.Expected) << R.Name;
}

TEST_F(Controls, ScalingByZeroDoesNothingAndSizesAreHeldToTheirRange) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {1, 2, 31, 42});
  // The second argument is the divisor; zero must leave the bounds alone.
  G->ChangeScale(2, 0);
  EXPECT_EQ(RectText(G->BoundsRect()), "1,2,31,42");
  // A width above 32767 is cut to it and a negative height becomes 0.
  G->SetBounds(0, 0, 40000, -5);
  EXPECT_EQ(G->Width(), 32767);
  EXPECT_EQ(G->Height(), 0);
  // 4.5 rounds away from zero on both sides, to 5 and -5. A zero divisor gives -1 instead of a
  // fault.
  EXPECT_EQ(MulDiv(3, 3, 2), 5);
  EXPECT_EQ(MulDiv(-3, 3, 2), -5);
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

TEST_F(Controls, ZOrderTabOrderAndLookUpsFollowTheLists) {
  auto* A = Make<TTestWindowed>(Form.get(), u"A", {0, 0, 10, 10});
  auto* B = Make<TTestWindowed>(Form.get(), u"B", {0, 0, 10, 10});
  auto* Inner = Make<TTestWindowed>(A, u"Inner", {0, 0, 5, 5});
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {0, 0, 10, 10});
  EXPECT_EQ(Form->Controls(0), A);
  // The end of the control list is the front and index 0 the back.
  A->BringToFront();
  EXPECT_EQ(Form->Controls(Form->ControlCount() - 1), A);
  G->SendToBack();
  EXPECT_EQ(Form->Controls(0), G);
  // Tab order is separate from the list order: A is in front, yet B comes first here. G has no
  // window and does not appear in the list.
  B->SetTabOrder(0);
  std::vector<TWinControl*> Order;
  Form->GetTabOrderList(Order);
  ASSERT_EQ(Order.size(), 3u);
  EXPECT_EQ(Order[0], B);
  EXPECT_EQ(Order[1], A);
  EXPECT_EQ(Order[2], Inner) << "a control's children follow it";
  // Inner is a child of A, so the form's direct children do not include it. With the second
  // argument true the search goes deeper, and it ignores case.
  EXPECT_EQ(Form->FindChildControl(u"inner"), nullptr);
  EXPECT_EQ(Form->FindChildControl(u"inner", true), Inner);
  EXPECT_TRUE(Form->ContainsControl(Inner));
  EXPECT_FALSE(A->ContainsControl(B));
  EXPECT_EQ(RectText(TRect(Inner->ClientToParent(TPoint{1, 2}, Form.get()), TPoint{0, 0})), "1,2,0,0");
  // B is not among A's parents, so there is no path along which to convert the point.
  EXPECT_THROW(A->ClientToParent(TPoint{0, 0}, B), EInvalidOperation);
}

TEST_F(Controls, TypeRecordsNameTheEnumerationsAndSets) {
  EXPECT_EQ(GetEnumName(TypeInfo<TAlign>(), Integer(alClient)), u"alClient");
  EXPECT_EQ(GetEnumName(TypeInfo<TAnchorKind>(), Integer(TAnchorKind::akBottom)), u"akBottom");
  EXPECT_EQ(TypeInfo<TAnchors>()->Name, u"TAnchors");
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {0, 0, 10, 10});
  // Setting the property by name has the same effect as calling its setter.
  SetOrdProp(G, u"Width", 33);
  EXPECT_EQ(G->Width(), 33);
  // A new control's left margin is 3 without being set.
  EXPECT_EQ(GetOrdProp(G->Margins(), u"Left"), 3);
}

}  // namespace

namespace {

TEST_F(Controls, ScrollNotificationsGoBackToTheScrollBarAndBufferingFollowsTheParent) {
  auto* Panel = Make<TTestWindowed>(Form.get(), u"Panel", {0, 0, 100, 80});
  auto* Bar = Make<TTestWindowed>(Panel, u"Bar", {0, 60, 100, 80});
  UINT Reflected = 0;
  // Both scroll messages are accepted, and Reflected shows which one came. The result 5 must
  // travel back through the panel to the sender.
  Bar->Answer = [&](TMessage& M) {
    if (M.Msg != CN_HSCROLL && M.Msg != CN_VSCROLL) return false;
    Reflected = M.Msg;
    M.Result = 5;
    return true;
  };
  // The last parameter carries the bar's handle, which tells the panel where to send the
  // notification back.
  EXPECT_EQ(SendMessageW(Panel->Handle(), WM_VSCROLL, SB_LINEDOWN, LPARAM(Bar->Handle())), 5);
  EXPECT_EQ(Reflected, CN_VSCROLL);
  EXPECT_EQ(TScrollCode(SB_ENDSCROLL), scEndScroll);
  Form->SetDoubleBuffered(true);
  EXPECT_TRUE(Bar->DoubleBuffered()) << "through the panel, which follows its parent too";
  // Setting the panel's own value stops it following the form. The bar still follows the panel, so
  // it turns false as well.
  Panel->SetDoubleBuffered(false);
  EXPECT_FALSE(Bar->DoubleBuffered());
  EXPECT_FALSE(Panel->ParentDoubleBuffered());
  // The bar has no setting of its own, so moving it to the form makes it true again.
  Bar->SetParent(Form.get());
  EXPECT_TRUE(Bar->DoubleBuffered()) << "a new parent's setting";
}

}  // namespace

namespace {

TEST_F(Controls, AReplacedWindowProcSeesEveryMessageUntilItIsPutBack) {
  auto* G = Make<TTestGraphic>(Form.get(), u"G", {0, 0, 10, 10});
  std::vector<UINT> Seen;
  // The original procedure is kept so that the replacement can hand messages on. Without the call
  // to Own the control would not answer the hit test.
  const TWndMethod Own = G->WindowProc();
  G->SetWindowProc([&Seen, Own](TMessage& M) {
    Seen.push_back(M.Msg);
    if (M.Msg == WM_USER) {
      M.Result = 9;  // taken here: the control never sees it
      return;
    }
    Own(M);
  });
  EXPECT_EQ(G->Perform(WM_USER), 9);
  EXPECT_EQ(G->Perform(CM_HITTEST), 1) << "handed on, the control's own handler answers";
  // Null brings back the control's own procedure: WM_USER now gives 0, and Seen gets no third
  // entry.
  G->SetWindowProc(nullptr);
  EXPECT_EQ(G->Perform(WM_USER), 0);
  EXPECT_EQ(Seen, (std::vector<UINT>{WM_USER, CM_HITTEST}));
}

}  // namespace
