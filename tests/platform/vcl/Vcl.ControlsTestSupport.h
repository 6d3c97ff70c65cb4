// What the control-tree tests share: a log of the control messages each control gets (through a
// replaced WindowProc, as controls of other modules replace it), a windowless and a windowed
// test control with hooks for their answers, a form on the small test screen, and the message loop
// that the application runs (the key order first, then translation and dispatch).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/backend/headless/Headless.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"

namespace ctltest {

// The end of a test that pressed keys: none is left down.
inline void ExpectNoKeyDown() {
  Byte Keys[256];
  GetKeyboardState(Keys);
  for (Integer K = 0; K < 256; ++K)
    EXPECT_EQ(Keys[K] & 0x80, 0) << "key left down: " << K;
}

inline std::string& Log() {
  static std::string L;
  return L;
}

inline const char* ControlMessageName(UINT Msg) {
  static const std::map<UINT, const char*> Names = {{CM_ENABLEDCHANGED, "Enabled"},
                                                    {CM_VISIBLECHANGED, "Visible"},
                                                    {CM_SHOWINGCHANGED, "Showing"},
                                                    {CM_FONTCHANGED, "Font"},
                                                    {CM_PARENTFONTCHANGED, "PFont"},
                                                    {CM_COLORCHANGED, "Color"},
                                                    {CM_PARENTCOLORCHANGED, "PColor"},
                                                    {CM_TEXTCHANGED, "Text"},
                                                    {CM_DIALOGKEY, "DialogKey"},
                                                    {CM_DIALOGCHAR, "DialogChar"},
                                                    {CM_ENTER, "Enter"},
                                                    {CM_EXIT, "Exit"},
                                                    {CM_MOUSEWHEEL, "Wheel"}};
  auto It = Names.find(Msg);
  return It == Names.end() ? nullptr : It->second;
}

// Replaces the control's WindowProc by one that logs "Name:Message " for the control messages and
// then hands the message on to the control's own WndProc.
inline void Track(TControl* C) {
  TWndMethod Old = C->WindowProc();
  C->SetWindowProc([C, Old](TMessage& M) {
    if (const char* N = ControlMessageName(M.Msg)) Log() += StringToUTF8(C->Name()) + ":" + N + " ";
    Old(M);
  });
}

using TAnswer = std::function<bool(TMessage&)>;

// A windowless control that paints a colour (clNone: nothing) and whose messages a test may answer
// first.
class TTestGraphic : public TGraphicControl {
  OXC_CLASS(TTestGraphic, TGraphicControl)
 public:
  using TGraphicControl::TGraphicControl;
  TColor Fill = clNone;
  TRect FillRect{0, 0, 0, 0};  // empty: the whole control
  TAnswer Answer;
  void Dispatch(TMessage& M) override {
    if (Answer && Answer(M)) return;
    TGraphicControl::Dispatch(M);
  }
  using TControl::ChangeScale;

 protected:
  void Paint() override {
    if (Fill == clNone) return;
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(FillRect.IsEmpty() ? TRect(0, 0, Width(), Height()) : FillRect);
  }
};

// A windowed control with the same hooks; it fills its client area with Fill unless clNone.
class TTestWindowed : public TCustomControl {
  OXC_CLASS(TTestWindowed, TCustomControl)
 public:
  using TCustomControl::TCustomControl;
  TColor Fill = clNone;
  LRESULT DialogCode = 0;
  TAnswer Answer;
  void Dispatch(TMessage& M) override {
    if (Answer && Answer(M)) return;
    if (M.Msg == WM_GETDLGCODE) {
      M.Result = DialogCode;
      return;
    }
    TCustomControl::Dispatch(M);
  }
  using TWinControl::ChangeScale;

 protected:
  void Paint() override {
    if (Fill == clNone) return;
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
  }
};

template <class T>
T* Make(TWinControl* Parent, const char16_t* Name, TRect R) {
  T* C = CreateObject<T>(Parent);
  C->SetName(Name);
  C->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  C->SetParent(Parent);
  return C;
}

// The application's loop: each message passes the key order, then translation and dispatch.
inline Integer Pump(Integer Limit = 1000) {
  MSG M;
  Integer N = 0;
  while (N < Limit && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsKeyMsg(M)) {
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    ++N;
  }
  return N;
}

inline void Press(UINT VK) {
  Headless::Key(VK, true);
  Pump();
  Headless::Key(VK, false);
  Pump();
}

// A form without a frame, placed where its bounds say: the control-tree tests look at its client
// area at known screen points.
inline TOwned<TForm> MakePlainForm() {
  auto F = MakeOwned<TForm>();
  F->SetBorderStyle(bsNone);
  F->SetPosition(poDesigned);
  return F;
}

// The fixture: a small screen with the pointer away, and a form on it at (0, 0).
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    SetScreenSurface(320, 200, 96);
    Headless::MovePointer(-5000, -5000);
    Pump();
    Form = MakePlainForm();
    Form->SetName(u"Form");
    Form->SetBounds(0, 0, 200, 100);
  }
  void TearDown() override {
    Form.reset();
    Pump();
    ExpectNoKeyDown();
    SetScreenSurface(DefaultScreenWidth, DefaultScreenHeight, DefaultScreenDpi);
  }
  void ShowForm() {
    Form->Show();
    Pump();
  }

  TOwned<TForm> Form;
};

inline std::string RectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

}  // namespace ctltest
