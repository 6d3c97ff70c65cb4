#include "platform/vcl/Vcl.Forms.h"

#include <algorithm>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(TForm, OXC_PROPERTY(Caption, &TForm::Caption, &TForm::SetCaption))

TScreen* Screen() {
  static TScreen Instance;
  return &Instance;
}

TApplication* Application() {
  static TApplication Instance;
  return &Instance;
}

TForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  while (Control->Parent())
    Control = Control->Parent();
  return dynamic_cast<TForm*>(Control);
}

TForm* ValidParentForm(TControl* Control) {
  TForm* Form = GetParentForm(Control);
  if (!Form)
    throw EInvalidOperation(u"Control '" + (Control ? Control->Name() : UnicodeString()) +
                            u"' has no parent form");
  return Form;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  InitVisible(false);
  Screen()->FForms.push_back(this);
}

TForm::~TForm() {
  auto& Forms = Screen()->FForms;
  Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
  if (Application()->FMainForm == this) Application()->FMainForm = nullptr;
}

LRESULT TForm::Perform(UINT Msg, WPARAM wParam, LPARAM lParam) {
  HandleNeeded();
  return TWinControl::Perform(Msg, wParam, lParam);
}

void TForm::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  if (FOnMessage && !ComponentState().Contains(csDestroying)) FOnMessage(Message);
}

void TForm::Dispatch(TMessage& Message) {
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

void TForm::FocusControl(TWinControl* Control) {
  if (Control && !ContainsControl(Control)) return;
  FActiveControl = Control;
  if (Control && HandleAllocated() && Showing()) ::SetFocus(Control->Handle());
}

Boolean TForm::SetFocusedControl(TWinControl* Control) {
  if (FFocusedControl == Control) return true;
  TWinControl* Old = FFocusedControl;
  FFocusedControl = Control;
  FActiveControl = Control;
  if (Old) Old->Perform(CM_EXIT);
  if (Control && FFocusedControl == Control) Control->Perform(CM_ENTER);
  Perform(CM_FOCUSCHANGED, 0, LPARAM(Control));
  return true;
}

void TForm::DefocusControl(TControl* Control) {
  auto Inside = [Control](TWinControl* C) {
    if (!C) return false;
    auto* W = dynamic_cast<TWinControl*>(Control);
    return C == Control || (W && W->ContainsControl(C));
  };
  if (Inside(FActiveControl)) FActiveControl = nullptr;
  if (Inside(FFocusedControl)) FFocusedControl = nullptr;
}

Boolean TForm::IsShortCut(TMessage& Message) {
  Boolean Handled = false;
  if (FOnShortCut) FOnShortCut(Message, Handled);
  return Handled;
}
