#include "platform/vcl/Vcl.Forms.h"

#include <algorithm>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(TForm, OXC_PROPERTY(Caption, &TCustomForm::Caption, &TCustomForm::SetCaption))

TApplication* Application() {
  static TApplication Instance;
  return &Instance;
}

TCustomForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  while (Control->Parent())
    Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

TCustomForm* ValidParentForm(TControl* Control) {
  TCustomForm* Form = GetParentForm(Control);
  if (!Form)
    throw EInvalidOperation(u"Control '" + (Control ? Control->Name() : UnicodeString()) +
                            u"' has no parent form");
  return Form;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  InitVisible(false);
  Screen()->AddForm(this);
}

TCustomForm::~TCustomForm() {
  Screen()->RemoveForm(this);
  if (Application()->FMainForm == this) Application()->FMainForm = nullptr;
}

LRESULT TCustomForm::Perform(UINT Msg, WPARAM wParam, LPARAM lParam) {
  HandleNeeded();
  return TWinControl::Perform(Msg, wParam, lParam);
}

void TCustomForm::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  if (FOnMessage && !ComponentState().Contains(csDestroying)) FOnMessage(Message);
}

void TCustomForm::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGKEY) {
    const Word Key = Word(Message.WParam);
    const TShiftState Shift = KeyDataToShiftState(Message.LParam);
    if (!Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
      switch (Key) {
        case VK_TAB:
          SelectNext(FActiveControl, !Shift.Contains(ssShift), true);
          Message.Result = 1;
          return;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (FActiveControl) {
            // The arrows move within the active control's group: its siblings.
            if (TWinControl* Next =
                    FindNextControl(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false, true))
              Next->SetFocus();
            Message.Result = 1;
            return;
          }
          break;
        default:
          break;
      }
    }
  }
  TWinControl::Dispatch(Message);
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (Control && !ContainsControl(Control)) return;
  FActiveControl = Control;
  if (Control && HandleAllocated() && Showing()) ::SetFocus(Control->Handle());
}

Boolean TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (FFocusedControl == Control) return true;
  TWinControl* Old = FFocusedControl;
  FFocusedControl = Control;
  FActiveControl = Control;
  if (Old) Old->Perform(CM_EXIT);
  if (Control && FFocusedControl == Control) Control->Perform(CM_ENTER);
  Perform(CM_FOCUSCHANGED, 0, LPARAM(Control));
  return true;
}

void TCustomForm::DefocusControl(TControl* Control) {
  auto Inside = [Control](TWinControl* C) {
    if (!C) return false;
    auto* W = dynamic_cast<TWinControl*>(Control);
    return C == Control || (W && W->ContainsControl(C));
  };
  if (Inside(FActiveControl)) FActiveControl = nullptr;
  if (Inside(FFocusedControl)) FFocusedControl = nullptr;
}

Boolean TCustomForm::IsShortCut(TMessage& Message) {
  Boolean Handled = false;
  if (FOnShortCut) FOnShortCut(Message, Handled);
  return Handled;
}
