#include "platform/vcl/Vcl.Forms.h"

#include <algorithm>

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

TForm::TForm(TComponent* AOwner) : TComponent(AOwner) {
  Screen()->FForms.push_back(this);
}

TForm::~TForm() {
  auto& Forms = Screen()->FForms;
  Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
  if (Application()->FMainForm == this) Application()->FMainForm = nullptr;
}

LRESULT TForm::Perform(UINT Msg, WPARAM wParam, LPARAM lParam) {
  HandleNeeded();
  TMessage Message{};
  Message.Msg = Msg;
  Message.WParam = wParam;
  Message.LParam = lParam;
  WndProc(Message);
  return Message.Result;
}

void TForm::WndProc(TMessage& Message) {
  if (FOnMessage) FOnMessage(Message);
}
