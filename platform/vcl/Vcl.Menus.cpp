#include "platform/vcl/Vcl.Menus.h"

#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(TMenuItem, OXC_PROPERTY(Action, &TMenuItem::Action, &TMenuItem::SetAction),
              OXC_PROPERTY(Caption, &TMenuItem::Caption, &TMenuItem::SetCaption),
              OXC_PROPERTY(Hint, &TMenuItem::Hint, &TMenuItem::SetHint))
