#pragma once
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Hints.h"
#include "platform/vcl/Vcl.Screen.h"
#include "platform/win/Messages.h"

// A form: a top-level windowed control, hidden until shown, with the focus bookkeeping of its
// controls (the active control, CM_ENTER and CM_EXIT, CM_FOCUSCHANGED), the dialog keys that move
// the focus (Tab, Shift+Tab, the arrows within a group), key preview and the short-cut test that
// the menus and action lists hook into. Its window is made on first need, and at the latest when
// it is sent a message through Perform.
class TCustomForm : public TWinControl {
  OXC_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* AOwner = nullptr);
  ~TCustomForm() override;
  // Delivers a message synchronously to WindowProc, making the window first.
  LRESULT Perform(UINT Msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  // Sees every message the form's window procedure took, after its handling.
  const TEvent<void(TMessage&)>& OnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TEvent<void(TMessage&)> Value) { FOnMessage = std::move(Value); }

  // ---- Focus
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TWinControl* Control) { FocusControl(Control); }
  // Makes the control the active one and, while the form shows, gives its window the focus.
  void FocusControl(TWinControl* Control);
  // The focus moved to Control: CM_EXIT to the control that had it, CM_ENTER to Control, then
  // CM_FOCUSCHANGED to the form's controls.
  Boolean SetFocusedControl(TWinControl* Control);
  // Forgets a control (or one inside it) that leaves the form.
  void DefocusControl(TControl* Control);

  // ---- Keys
  Boolean KeyPreview() const noexcept { return FKeyPreview; }
  void SetKeyPreview(Boolean Value) { FKeyPreview = Value; }
  // The short-cut test before a key reaches the focused control; true when taken. OnShortCut is
  // the hook of the menus and action lists.
  virtual Boolean IsShortCut(TMessage& Message);
  using TShortCutEvent = TEvent<void(TMessage& Message, Boolean& Handled)>;
  const TShortCutEvent& OnShortCut() const noexcept { return FOnShortCut; }
  void SetOnShortCut(TShortCutEvent Value) { FOnShortCut = std::move(Value); }

 private:
  friend class TWinControl;
  TEvent<void(TMessage&)> FOnMessage;
  TShortCutEvent FOnShortCut;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  Boolean FKeyPreview = false;
};

// The form the program's windows derive from: TCustomForm with its properties published.
class TForm : public TCustomForm {
  OXC_PUBLISHED_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* AOwner = nullptr) : TCustomForm(AOwner) {}
};

// The form at the top of the control's parent chain (the control itself when it is one); nullptr
// when there is none. ValidParentForm raises EInvalidOperation instead.
TCustomForm* GetParentForm(TControl* Control);
TCustomForm* ValidParentForm(TControl* Control);

class TApplication {
 public:
  TForm* MainForm() const noexcept { return FMainForm; }
  void SetMainForm(TForm* Value) { FMainForm = Value; }

 private:
  friend class TCustomForm;
  TForm* FMainForm = nullptr;
};

TApplication* Application();
