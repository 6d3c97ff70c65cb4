#include "platform/vcl/Vcl.Menus.h"

#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(TMenuItem, OXC_PROPERTY(Action, &TMenuItem::Action, &TMenuItem::SetAction),
              OXC_PROPERTY(Caption, &TMenuItem::Caption, &TMenuItem::SetCaption),
              OXC_PROPERTY(Hint, &TMenuItem::Hint, &TMenuItem::SetHint))

OXC_PUBLISHED(TPopupMenu)

void TPopupMenu::Popup(Integer X, Integer Y) {
  FPopupPoint = TPoint(X, Y);
  if (FOnPopup) FOnPopup(this);
}
